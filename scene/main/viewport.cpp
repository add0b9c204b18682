/*
 * Implements a node that owns a render target on the visual server and routes input into the scene
 * below it. The render setters keep a local copy and pass it on when a server exists. Events enter
 * through input, which serves the input group and then the GUI; unhandled_input queues pointer and
 * key events in pick_events, and _process_picking drains that queue to find 2D and 3D objects
 * under the pointer. Worlds are looked up on the node first and then through parent, which tree
 * entry must set beforehand. Textures and viewports point at each other, and both destructors undo
 * that link.
 */
#include "scene/main/viewport.h"

#include <cmath>

#include "core/class_db.h"
#include "core/math/saturating_int.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/listener.h"
#include "scene/3d/spatial.h"
#include "scene/gui/control.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_direct_space_state.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_direct_space_state.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

namespace {

VisualServer *vs() {
	// The result may be null, so a caller has to test it or hold a handle that only the server
	// could have made.
	return VisualServer::get_singleton();
}

// The shadow count of each quadrant subdivision.
const int QUADRANT_SHADOWS[Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_MAX] = { 0, 1, 4, 16, 64, 256, 1024 };

// A camera node's server camera; the empty handle when there is no camera.
RID camera_rid(Camera *p_camera) {
	return p_camera ? p_camera->get_camera_rid() : RID();
}

} // namespace

// ---- ViewportTexture ----

void ViewportTexture::register_methods() {
	// The property below finds its accessors by these bound names, so a rename has to be made in
	// both places.
	ClassDB::bind_method("set_viewport_path_in_scene", &ViewportTexture::set_viewport_path_in_scene);
	ClassDB::bind_method("get_viewport_path_in_scene", &ViewportTexture::get_viewport_path_in_scene);
	ClassDB::add_property(get_class_static(),
			// The node-type hint of a path has no enumerator yet: the hint string says the type.
			PropertyInfo(Variant::NODE_PATH, "viewport_path", PROPERTY_HINT_NONE, "Viewport", 0x800007),
			"set_viewport_path_in_scene", "get_viewport_path_in_scene");
}

int ViewportTexture::get_width() const {
	ERR_FAIL_COND_V(!vp, 0);
	// The viewport keeps its size in floating point. The saturating conversion keeps a value
	// beyond the int range from overflowing in a plain cast.
	return saturating_int32(vp->size.width);
}

int ViewportTexture::get_height() const {
	ERR_FAIL_COND_V(!vp, 0);
	return saturating_int32(vp->size.height);
}

Size2 ViewportTexture::get_size() const {
	ERR_FAIL_COND_V(!vp, Size2());
	return vp->size;
}

bool ViewportTexture::is_pixel_opaque(int p_x, int p_y) const {
	(void)p_x, (void)p_y;
	// Each pixel counts as opaque, whatever the coordinates, so no image has to be fetched from
	// the server to answer.
	return true;
}

void ViewportTexture::set_flags(uint32_t p_flags) {
	// Stored even while no viewport is bound, because setup_local_to_scene hands the flags over
	// once it finds one.
	flags = p_flags;
	if (!vp) {
		return;
	}
	// Textures bound to the same viewport share its one server texture, so the flags set last
	// through one of them apply to all of them.
	vp->texture_flags = p_flags;
	if (vs()) {
		vs()->texture_set_flags(vp->texture_rid, p_flags);
	}
}

Ref<Image> ViewportTexture::get_data() const {
	ERR_FAIL_COND_V(!vp, Ref<Image>());
	return vs() ? vs()->texture_get_data(vp->texture_rid) : Ref<Image>();
}

void ViewportTexture::setup_local_to_scene() {
	// The old link is undone before the lookup. If a check below fails, the texture stays unbound
	// with vp null, and the old viewport keeps no pointer to it that its destructor would later
	// write through.
	if (vp) {
		vp->viewport_textures.erase(this);
	}
	vp = nullptr;
	Node *local_scene = get_local_scene();
	if (!local_scene) {
		return;
	}
	Node *vpn = local_scene->get_node(path);
	ERR_FAIL_COND(!vpn);
	vp = Object::cast_to<Viewport>(vpn);
	ERR_FAIL_COND(!vp);
	// Being in this set is what lets the viewport's destructor clear vp when the viewport is
	// destroyed before the texture.
	vp->viewport_textures.insert(this);
	if (vs()) {
		// The proxy handle made in the constructor stays the same and is merely pointed at another
		// server texture, so whoever holds it needs no new handle after a rebind.
		vs()->texture_set_proxy(proxy, vp->texture_rid);
	}
	// Binding replaces whatever flags the viewport's texture had with the ones stored here.
	vp->texture_flags = flags;
	if (vs()) {
		vs()->texture_set_flags(vp->texture_rid, flags);
	}
}

void ViewportTexture::set_viewport_path_in_scene(const NodePath &p_path) {
	if (path == p_path) {
		return;
	}
	path = p_path;
	// Without a local scene there is nothing to resolve the path against. It is just stored, and
	// setup_local_to_scene reads it when it runs.
	if (get_local_scene()) {
		setup_local_to_scene();
	}
}

ViewportTexture::ViewportTexture() {
	// The viewport path is resolved from the local scene, so the texture has to belong to one.
	set_local_to_scene(true);
	if (vs()) {
		proxy = vs()->texture_create();
	}
}

ViewportTexture::~ViewportTexture() {
	if (vp) {
		vp->viewport_textures.erase(this);
	}
	// The handle is valid only if a server existed at construction, and the server may be gone
	// again by now.
	if (proxy.is_valid() && vs()) {
		vs()->free(proxy);
	}
}

// ---- Viewport: registration ----

void Viewport::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_use_arvr", &Viewport::set_use_arvr);
	ClassDB::bind_method("use_arvr", &Viewport::use_arvr);
	ClassDB::bind_method("set_size", &Viewport::set_size);
	ClassDB::bind_method("get_size", &Viewport::get_size);
	ClassDB::bind_method("set_world_2d", &Viewport::set_world_2d);
	ClassDB::bind_method("get_world_2d", &Viewport::get_world_2d);
	ClassDB::bind_method("find_world_2d", &Viewport::find_world_2d);
	ClassDB::bind_method("set_world", &Viewport::set_world);
	ClassDB::bind_method("get_world", &Viewport::get_world);
	ClassDB::bind_method("find_world", &Viewport::find_world);
	ClassDB::bind_method("set_canvas_transform", &Viewport::set_canvas_transform);
	ClassDB::bind_method("get_canvas_transform", &Viewport::get_canvas_transform);
	ClassDB::bind_method("set_global_canvas_transform", &Viewport::set_global_canvas_transform);
	ClassDB::bind_method("get_global_canvas_transform", &Viewport::get_global_canvas_transform);
	ClassDB::bind_method("get_visible_rect", &Viewport::get_visible_rect);
	ClassDB::bind_method("set_transparent_background", &Viewport::set_transparent_background);
	ClassDB::bind_method("has_transparent_background", &Viewport::has_transparent_background);
	ClassDB::bind_method("_vp_input", &Viewport::_vp_input);
	ClassDB::bind_method("_vp_input_text", &Viewport::_vp_input_text);
	ClassDB::bind_method("_vp_unhandled_input", &Viewport::_vp_unhandled_input);
	ClassDB::bind_method("input", &Viewport::input);
	ClassDB::bind_method("unhandled_input", &Viewport::unhandled_input);
	ClassDB::bind_method("set_input_as_handled", &Viewport::set_input_as_handled);
	ClassDB::bind_method("is_input_handled", &Viewport::is_input_handled);
	ClassDB::bind_method("get_final_transform", &Viewport::get_final_transform);
	ClassDB::bind_method("get_mouse_position", &Viewport::get_mouse_position);
	ClassDB::bind_method("warp_mouse", &Viewport::warp_mouse);
	ClassDB::bind_method("gui_has_modal_stack", &Viewport::gui_has_modal_stack);
	ClassDB::bind_method("get_modal_stack_top", &Viewport::get_modal_stack_top);
	ClassDB::bind_method("_gui_remove_focus", &Viewport::_gui_remove_focus);
	ClassDB::bind_method("_post_gui_grab_click_focus", &Viewport::_post_gui_grab_click_focus);
	ClassDB::bind_method("_subwindow_visibility_changed", &Viewport::_subwindow_visibility_changed);
	ClassDB::bind_method("_gui_show_tooltip", &Viewport::_gui_show_tooltip);
	ClassDB::bind_method("gui_get_drag_data", &Viewport::gui_get_drag_data);
	ClassDB::bind_method("gui_is_dragging", &Viewport::gui_is_dragging);
	ClassDB::bind_method("gui_get_focus_owner", &Viewport::gui_get_focus_owner);

	// The defaults belong to the last two parameters. A size of (-1, -1) leaves the stored
	// override size alone, so a script can switch the override on or off by passing just the flag.
	ClassDB::bind_method("set_size_override", &Viewport::set_size_override, Size2(-1, -1), Vector2());
	ClassDB::bind_method("get_size_override", &Viewport::get_size_override);
	ClassDB::bind_method("is_size_override_enabled", &Viewport::is_size_override_enabled);
	ClassDB::bind_method("set_size_override_stretch", &Viewport::set_size_override_stretch);
	ClassDB::bind_method("is_size_override_stretch_enabled", &Viewport::is_size_override_stretch_enabled);
	ClassDB::bind_method("set_vflip", &Viewport::set_vflip);
	ClassDB::bind_method("get_vflip", &Viewport::get_vflip);
	ClassDB::bind_method("set_clear_mode", &Viewport::set_clear_mode);
	ClassDB::bind_method("get_clear_mode", &Viewport::get_clear_mode);
	ClassDB::bind_method("set_update_mode", &Viewport::set_update_mode);
	ClassDB::bind_method("get_update_mode", &Viewport::get_update_mode);
	ClassDB::bind_method("set_msaa", &Viewport::set_msaa);
	ClassDB::bind_method("get_msaa", &Viewport::get_msaa);
	ClassDB::bind_method("set_use_fxaa", &Viewport::set_use_fxaa);
	ClassDB::bind_method("get_use_fxaa", &Viewport::get_use_fxaa);
	ClassDB::bind_method("set_use_debanding", &Viewport::set_use_debanding);
	ClassDB::bind_method("get_use_debanding", &Viewport::get_use_debanding);
	ClassDB::bind_method("set_hdr", &Viewport::set_hdr);
	ClassDB::bind_method("get_hdr", &Viewport::get_hdr);
	ClassDB::bind_method("set_usage", &Viewport::set_usage);
	ClassDB::bind_method("get_usage", &Viewport::get_usage);
	ClassDB::bind_method("set_debug_draw", &Viewport::set_debug_draw);
	ClassDB::bind_method("get_debug_draw", &Viewport::get_debug_draw);
	ClassDB::bind_method("get_render_info", &Viewport::get_render_info);
	ClassDB::bind_method("get_texture", &Viewport::get_texture);
	ClassDB::bind_method("set_physics_object_picking", &Viewport::set_physics_object_picking);
	ClassDB::bind_method("get_physics_object_picking", &Viewport::get_physics_object_picking);
	ClassDB::bind_method("get_viewport_rid", &Viewport::get_viewport_rid);
	ClassDB::bind_method("update_worlds", &Viewport::update_worlds);
	ClassDB::bind_method("set_use_own_world", &Viewport::set_use_own_world);
	ClassDB::bind_method("is_using_own_world", &Viewport::is_using_own_world);
	ClassDB::bind_method("get_camera", &Viewport::get_camera);
	ClassDB::bind_method("set_as_audio_listener", &Viewport::set_as_audio_listener);
	ClassDB::bind_method("is_audio_listener", &Viewport::is_audio_listener);
	ClassDB::bind_method("set_as_audio_listener_2d", &Viewport::set_as_audio_listener_2d);
	ClassDB::bind_method("is_audio_listener_2d", &Viewport::is_audio_listener_2d);
	ClassDB::bind_method("set_attach_to_screen_rect", &Viewport::set_attach_to_screen_rect);
	ClassDB::bind_method("set_use_render_direct_to_screen", &Viewport::set_use_render_direct_to_screen);
	ClassDB::bind_method("is_using_render_direct_to_screen", &Viewport::is_using_render_direct_to_screen);
	ClassDB::bind_method("set_disable_input", &Viewport::set_disable_input);
	ClassDB::bind_method("is_input_disabled", &Viewport::is_input_disabled);
	ClassDB::bind_method("set_disable_3d", &Viewport::set_disable_3d);
	ClassDB::bind_method("is_3d_disabled", &Viewport::is_3d_disabled);
	ClassDB::bind_method("set_keep_3d_linear", &Viewport::set_keep_3d_linear);
	ClassDB::bind_method("get_keep_3d_linear", &Viewport::get_keep_3d_linear);
	ClassDB::bind_method("set_shadow_atlas_size", &Viewport::set_shadow_atlas_size);
	ClassDB::bind_method("get_shadow_atlas_size", &Viewport::get_shadow_atlas_size);
	ClassDB::bind_method("set_snap_controls_to_pixels", &Viewport::set_snap_controls_to_pixels);
	ClassDB::bind_method("is_snap_controls_to_pixels_enabled", &Viewport::is_snap_controls_to_pixels_enabled);
	ClassDB::bind_method("set_shadow_atlas_quadrant_subdiv", &Viewport::set_shadow_atlas_quadrant_subdiv);
	ClassDB::bind_method("get_shadow_atlas_quadrant_subdiv", &Viewport::get_shadow_atlas_quadrant_subdiv);
	ClassDB::bind_method("set_handle_input_locally", &Viewport::set_handle_input_locally);
	ClassDB::bind_method("is_handling_input_locally", &Viewport::is_handling_input_locally);
	// Bound because the changed signal of the World is connected to it by this name in set_world
	// and set_use_own_world.
	ClassDB::bind_method("_own_world_changed", &Viewport::_own_world_changed);
	ClassDB::bind_method("_process_picking", &Viewport::_process_picking);
	// Kept from before the full interface: the screen rectangle is read back by tools.
	ClassDB::bind_method("get_attach_to_screen_rect", &Viewport::get_attach_to_screen_rect);

	ClassDB::add_signal(cls, MethodSignature("size_changed"));
	ClassDB::add_signal(cls, MethodSignature("gui_focus_changed", PropertyInfo(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Control")));

	// Shortens the property list below to the parts that differ. An index of -1 stands for an
	// accessor pair without an index argument; the shadow atlas quadrants are the ones that pass a
	// real index.
	auto prop = [&cls](Variant::Type p_type, const char *p_name, const char *p_setter, const char *p_getter,
						PropertyHint p_hint = PROPERTY_HINT_NONE, const char *p_hint_string = "",
						uint32_t p_usage = PROPERTY_USAGE_DEFAULT, int p_index = -1) {
		ClassDB::add_property(cls, PropertyInfo(p_type, p_name, p_hint, p_hint_string, p_usage), p_setter, p_getter,
				p_index);
	};
	prop(Variant::BOOL, "arvr", "set_use_arvr", "use_arvr");
	prop(Variant::VECTOR2, "size", "set_size", "get_size");
	prop(Variant::BOOL, "size_override_stretch", "set_size_override_stretch", "is_size_override_stretch_enabled");
	prop(Variant::BOOL, "own_world", "set_use_own_world", "is_using_own_world");
	prop(Variant::OBJECT, "world", "set_world", "get_world", PROPERTY_HINT_RESOURCE_TYPE, "World");
	// A usage of 0 sets none of the usage flags, unlike the default that most of the list takes.
	prop(Variant::OBJECT, "world_2d", "set_world_2d", "get_world_2d", PROPERTY_HINT_RESOURCE_TYPE, "World2D", 0);
	prop(Variant::BOOL, "transparent_bg", "set_transparent_background", "has_transparent_background");
	prop(Variant::BOOL, "handle_input_locally", "set_handle_input_locally", "is_handling_input_locally");
	ClassDB::add_property_group(cls, "Rendering", "");
	// The position of a name in the hint is the value it stands for. The seven names cover the
	// values 0 to 6 that set_msaa accepts.
	prop(Variant::INT, "msaa", "set_msaa", "get_msaa", PROPERTY_HINT_ENUM,
			"Disabled,2x,4x,8x,16x,AndroidVR 2x,AndroidVR 4x");
	prop(Variant::BOOL, "fxaa", "set_use_fxaa", "get_use_fxaa");
	prop(Variant::BOOL, "debanding", "set_use_debanding", "get_use_debanding");
	prop(Variant::BOOL, "hdr", "set_hdr", "get_hdr");
	prop(Variant::BOOL, "disable_3d", "set_disable_3d", "is_3d_disabled");
	prop(Variant::BOOL, "keep_3d_linear", "set_keep_3d_linear", "get_keep_3d_linear");
	prop(Variant::INT, "usage", "set_usage", "get_usage", PROPERTY_HINT_ENUM, "2D,2D No-Sampling,3D,3D No-Effects");
	prop(Variant::BOOL, "render_direct_to_screen", "set_use_render_direct_to_screen", "is_using_render_direct_to_screen");
	prop(Variant::INT, "debug_draw", "set_debug_draw", "get_debug_draw", PROPERTY_HINT_ENUM,
			"Disabled,Unshaded,Overdraw,Wireframe");
	ClassDB::add_property_group(cls, "Render Target", "render_target_");
	prop(Variant::BOOL, "render_target_v_flip", "set_vflip", "get_vflip");
	prop(Variant::INT, "render_target_clear_mode", "set_clear_mode", "get_clear_mode", PROPERTY_HINT_ENUM,
			"Always,Never,Next Frame");
	prop(Variant::INT, "render_target_update_mode", "set_update_mode", "get_update_mode", PROPERTY_HINT_ENUM,
			"Disabled,Once,When Visible,Always");
	ClassDB::add_property_group(cls, "Audio Listener", "audio_listener_");
	prop(Variant::BOOL, "audio_listener_enable_2d", "set_as_audio_listener_2d", "is_audio_listener_2d");
	prop(Variant::BOOL, "audio_listener_enable_3d", "set_as_audio_listener", "is_audio_listener");
	ClassDB::add_property_group(cls, "Physics", "physics_");
	prop(Variant::BOOL, "physics_object_picking", "set_physics_object_picking", "get_physics_object_picking");
	ClassDB::add_property_group(cls, "GUI", "gui_");
	prop(Variant::BOOL, "gui_disable_input", "set_disable_input", "is_input_disabled");
	prop(Variant::BOOL, "gui_snap_controls_to_pixels", "set_snap_controls_to_pixels",
			"is_snap_controls_to_pixels_enabled");
	ClassDB::add_property_group(cls, "Shadow Atlas", "shadow_atlas_");
	prop(Variant::INT, "shadow_atlas_size", "set_shadow_atlas_size", "get_shadow_atlas_size");
	const char *const quads[4] = { "shadow_atlas_quad_0", "shadow_atlas_quad_1", "shadow_atlas_quad_2",
		"shadow_atlas_quad_3" };
	// The four properties share one setter and one getter, and the index i arrives there as
	// p_quadrant. The position of a name in the hint is the p_subdiv value, so the list must keep
	// the order of QUADRANT_SHADOWS: position 3 is "16 Shadows" and the table holds 16 there.
	for (int i = 0; i < 4; i++) {
		prop(Variant::INT, quads[i], "set_shadow_atlas_quadrant_subdiv", "get_shadow_atlas_quadrant_subdiv",
				PROPERTY_HINT_ENUM, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows",
				PROPERTY_USAGE_DEFAULT, i);
	}
	prop(Variant::TRANSFORM2D, "canvas_transform", "set_canvas_transform", "get_canvas_transform", PROPERTY_HINT_NONE,
			"", 0);
	prop(Variant::TRANSFORM2D, "global_canvas_transform", "set_global_canvas_transform", "get_global_canvas_transform",
			PROPERTY_HINT_NONE, "", 0);

	struct Constant {
		const char *enum_name;
		const char *name;
		int32_t value;
	};
	// An int32_t value column lets enumerators of different enums share one table, and the first
	// column tells under which enum a constant is filed. A new enumerator needs a row here before
	// scripts can see it.
	static const Constant constants[] = {
		{ "UpdateMode", "UPDATE_DISABLED", UPDATE_DISABLED },
		{ "UpdateMode", "UPDATE_ONCE", UPDATE_ONCE },
		{ "UpdateMode", "UPDATE_WHEN_VISIBLE", UPDATE_WHEN_VISIBLE },
		{ "UpdateMode", "UPDATE_ALWAYS", UPDATE_ALWAYS },
		{ "ShadowAtlasQuadrantSubdiv", "SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED", SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED },
		{ "ShadowAtlasQuadrantSubdiv", "SHADOW_ATLAS_QUADRANT_SUBDIV_1", SHADOW_ATLAS_QUADRANT_SUBDIV_1 },
		{ "ShadowAtlasQuadrantSubdiv", "SHADOW_ATLAS_QUADRANT_SUBDIV_4", SHADOW_ATLAS_QUADRANT_SUBDIV_4 },
		{ "ShadowAtlasQuadrantSubdiv", "SHADOW_ATLAS_QUADRANT_SUBDIV_16", SHADOW_ATLAS_QUADRANT_SUBDIV_16 },
		{ "ShadowAtlasQuadrantSubdiv", "SHADOW_ATLAS_QUADRANT_SUBDIV_64", SHADOW_ATLAS_QUADRANT_SUBDIV_64 },
		{ "ShadowAtlasQuadrantSubdiv", "SHADOW_ATLAS_QUADRANT_SUBDIV_256", SHADOW_ATLAS_QUADRANT_SUBDIV_256 },
		{ "ShadowAtlasQuadrantSubdiv", "SHADOW_ATLAS_QUADRANT_SUBDIV_1024", SHADOW_ATLAS_QUADRANT_SUBDIV_1024 },
		{ "ShadowAtlasQuadrantSubdiv", "SHADOW_ATLAS_QUADRANT_SUBDIV_MAX", SHADOW_ATLAS_QUADRANT_SUBDIV_MAX },
		{ "RenderInfo", "RENDER_INFO_OBJECTS_IN_FRAME", RENDER_INFO_OBJECTS_IN_FRAME },
		{ "RenderInfo", "RENDER_INFO_VERTICES_IN_FRAME", RENDER_INFO_VERTICES_IN_FRAME },
		{ "RenderInfo", "RENDER_INFO_MATERIAL_CHANGES_IN_FRAME", RENDER_INFO_MATERIAL_CHANGES_IN_FRAME },
		{ "RenderInfo", "RENDER_INFO_SHADER_CHANGES_IN_FRAME", RENDER_INFO_SHADER_CHANGES_IN_FRAME },
		{ "RenderInfo", "RENDER_INFO_SURFACE_CHANGES_IN_FRAME", RENDER_INFO_SURFACE_CHANGES_IN_FRAME },
		{ "RenderInfo", "RENDER_INFO_DRAW_CALLS_IN_FRAME", RENDER_INFO_DRAW_CALLS_IN_FRAME },
		{ "RenderInfo", "RENDER_INFO_2D_ITEMS_IN_FRAME", RENDER_INFO_2D_ITEMS_IN_FRAME },
		{ "RenderInfo", "RENDER_INFO_2D_DRAW_CALLS_IN_FRAME", RENDER_INFO_2D_DRAW_CALLS_IN_FRAME },
		{ "RenderInfo", "RENDER_INFO_MAX", RENDER_INFO_MAX },
		{ "DebugDraw", "DEBUG_DRAW_DISABLED", DEBUG_DRAW_DISABLED },
		{ "DebugDraw", "DEBUG_DRAW_UNSHADED", DEBUG_DRAW_UNSHADED },
		{ "DebugDraw", "DEBUG_DRAW_OVERDRAW", DEBUG_DRAW_OVERDRAW },
		{ "DebugDraw", "DEBUG_DRAW_WIREFRAME", DEBUG_DRAW_WIREFRAME },
		{ "MSAA", "MSAA_DISABLED", MSAA_DISABLED },
		{ "MSAA", "MSAA_2X", MSAA_2X },
		{ "MSAA", "MSAA_4X", MSAA_4X },
		{ "MSAA", "MSAA_8X", MSAA_8X },
		{ "MSAA", "MSAA_16X", MSAA_16X },
		{ "Usage", "USAGE_2D", USAGE_2D },
		{ "Usage", "USAGE_2D_NO_SAMPLING", USAGE_2D_NO_SAMPLING },
		{ "Usage", "USAGE_3D", USAGE_3D },
		{ "Usage", "USAGE_3D_NO_EFFECTS", USAGE_3D_NO_EFFECTS },
		{ "ClearMode", "CLEAR_MODE_ALWAYS", CLEAR_MODE_ALWAYS },
		{ "ClearMode", "CLEAR_MODE_NEVER", CLEAR_MODE_NEVER },
		{ "ClearMode", "CLEAR_MODE_ONLY_NEXT_FRAME", CLEAR_MODE_ONLY_NEXT_FRAME },
	};
	for (const Constant &c : constants) {
		ClassDB::bind_integer_constant(cls, c.enum_name, c.name, c.value);
	}
}

void Viewport::validate_property(PropertyInfo &p_property) const {
	// The low-end renderer has no HDR buffers: the switch is kept but hidden from editors.
	if (p_property.name == "hdr" && vs() && vs()->is_reduced_backend()) {
		// The flags are assigned, not added, which is what takes the property out of the editor
		// while the storage flag still lets the value be saved.
		p_property.usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_INTERNAL;
	}
}

String Viewport::get_configuration_warning() const {
	String warning = Node::get_configuration_warning();
	if (size.x == 0 || size.y == 0) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		// The zero-size notice has no text of its own in a headless run.
	}
	return warning;
}

// ---- Tree entry and exit ----

void Viewport::_attach_canvas() {
	// Completes a change of 2D world for a node inside the tree. The canvas handle is remembered
	// in current_canvas so that a later removal names the canvas that was really attached, even if
	// the world has been replaced since.
	Ref<World2D> w2d = find_world_2d();
	current_canvas = w2d->get_canvas();
	if (vs()) {
		vs()->viewport_attach_canvas(viewport, current_canvas);
	}
	w2d->_add_viewport(this, Rect2());
}

void Viewport::_set_scenario_from_world() {
	// Has to run again after each change that can alter the answer of find_world, since the server
	// keeps the scenario it was last given.
	Ref<World> w = find_world();
	if (vs()) {
		// No World anywhere above: the viewport shows an empty scenario.
		vs()->viewport_set_scenario(viewport, w.is_valid() ? w->get_scenario() : RID());
	}
}

namespace {

// How far from the camera a pointer ray reaches.
constexpr real_t PICK_RAY_LENGTH = 10000;

// Asked by id after the object heard the event: its script may have freed it.
bool captures_on_drag(ObjectID p_id) {
	const CollisionObject *co = Object::cast_to<CollisionObject>(ObjectDB::get_instance(p_id));
	return co && co->get_capture_input_on_drag();
}

// Whether the event is the left mouse button going down (or, with false, coming up).
bool is_left_button(const Ref<InputEvent> &p_event, bool p_pressed) {
	// Button index 1 is the left button. An event of another type gives a null pointer and so
	// answers false for either value of p_pressed.
	const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
	return mb && mb->get_button_index() == 1 && mb->is_pressed() == p_pressed;
}

} // namespace

void Viewport::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Comes first because find_world and find_world_2d below fall back to parent. A root
			// viewport has no parent node and gets null here.
			parent = get_parent() ? get_parent()->get_viewport() : nullptr;
			if (vs()) {
				vs()->viewport_set_parent_viewport(viewport, parent ? parent->viewport : RID());
			}
			current_canvas = find_world_2d()->get_canvas();
			_set_scenario_from_world();
			if (vs()) {
				vs()->viewport_attach_canvas(viewport, current_canvas);
			}
			// The rectangle is empty for now; update_worlds supplies the visible one later.
			find_world_2d()->_add_viewport(this, Rect2());
			add_to_group("_viewports");
			if (vs()) {
				// Switched on last, when the parent, the scenario and the canvas are already in
				// place on the server.
				vs()->viewport_set_active(viewport, true);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			gui_clear_tooltip();
			// This is the world that tree entry registered with: the constructor creates world_2d
			// and set_world_2d puts a new one in place of null, so find_world_2d answers with the
			// node's own.
			if (world_2d.is_valid()) {
				world_2d->_remove_viewport(this);
			}
			if (vs()) {
				vs()->viewport_set_scenario(viewport, RID());
				vs()->viewport_remove_canvas(viewport, current_canvas);
			}
			remove_from_group("_viewports");
			if (vs()) {
				vs()->viewport_set_active(viewport, false);
			}
		} break;
		case NOTIFICATION_READY: {
			// Runs only if nothing became current before the node was ready. The set is ordered by
			// address, which says nothing about the scene, so the walk compares nodes with
			// is_greater_than and keeps the one that precedes the others.
			if (!listeners.empty() && !listener) {
				Listener *first = nullptr;
				for (Set<Listener *>::Element *E = listeners.front(); E; E = E->next()) {
					if (!first || first->is_greater_than(E->get())) {
						first = E->get();
					}
				}
				if (first->is_inside_tree()) {
					first->make_current();
				}
			}
			// The same choice for cameras: one that was made current earlier is kept, otherwise
			// the first by is_greater_than is taken if it is inside the tree.
			if (!cameras.empty() && !camera) {
				Camera *first = nullptr;
				for (Set<Camera *>::Element *E = cameras.front(); E; E = E->next()) {
					if (!first || first->is_greater_than(E->get())) {
						first = E->get();
					}
				}
				if (first->is_inside_tree()) {
					set_current_camera(first);
				}
			}
			// The idle callback runs the tooltip countdown and the physics callback runs picking,
			// so neither works before the node is ready.
			set_process_internal(true);
			set_physics_process_internal(true);
		} break;
		case NOTIFICATION_WM_MOUSE_EXIT: {
			_drop_pick_hover(false);
		} break;
		case NOTIFICATION_WM_FOCUS_OUT: {
			_drop_pick_hover(false);
			// Releases may go elsewhere once the window has lost the focus, so the pressed state
			// of the GUI is dropped along with the hover.
			_gui_drop_pressed_state();
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			// A negative countdown means that no tooltip is due. Starting from 0.5 with frames of
			// 0.2 seconds it goes 0.3, 0.1, -0.1 and the tooltip is shown on the third frame; the
			// outer test then keeps it from being shown again until the countdown is set anew.
			if (tooltip_countdown >= 0) {
				tooltip_countdown -= get_process_delta_time();
				if (tooltip_countdown < 0) {
					_gui_show_tooltip();
				}
			}
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			// A project without the setting has its default, false: the viewport picks.
			ProjectSettings *settings = ProjectSettings::get_singleton();
			const char *const pause_aware = "physics/common/enable_pause_aware_picking";
			// With the setting present and true, this step does not pick at all; a pass then has
			// to be started by a call to _process_picking.
			if (!settings || !settings->has_setting(pause_aware) || !bool(settings->get_setting(pause_aware))) {
				_process_picking(false);
			}
		} break;
		default:
			break;
	}
}

// ---- Worlds ----

Ref<World2D> Viewport::find_world_2d() const {
	// The node's own world wins, then the nearest viewport above that has one. The result is null
	// when the chain ends without a world.
	if (world_2d.is_valid()) {
		return world_2d;
	}
	return parent ? parent->find_world_2d() : Ref<World2D>();
}

Ref<World2D> Viewport::get_world_2d() const {
	return world_2d;
}

void Viewport::set_world_2d(const Ref<World2D> &p_world_2d) {
	if (world_2d == p_world_2d) {
		return;
	}
	// A world that the parent already resolves to is refused, and the current one stays in place.
	if (parent && parent->find_world_2d() == p_world_2d) {
		WARN_PRINT("Unable to use parent world as world_2d");
		return;
	}
	if (is_inside_tree()) {
		// Must happen before world_2d is replaced: find_world_2d still answers with the old world
		// here, and current_canvas still names its canvas.
		find_world_2d()->_remove_viewport(this);
		if (vs()) {
			vs()->viewport_remove_canvas(viewport, current_canvas);
		}
	}
	if (p_world_2d.is_valid()) {
		world_2d = p_world_2d;
	} else {
		WARN_PRINT("Invalid world");
		// A null argument gives a fresh world, so world_2d is valid when _attach_canvas uses it
		// below.
		world_2d.create_new();
	}
	if (is_inside_tree()) {
		_attach_canvas();
	}
}

Ref<World> Viewport::find_world() const {
	// The private copy hides world, and world hides whatever the parents have. get_world, by
	// contrast, returns the assigned world even while a private copy is in use.
	if (own_world.is_valid()) {
		return own_world;
	}
	if (world.is_valid()) {
		return world;
	}
	return parent ? parent->find_world() : Ref<World>();
}

Ref<World> Viewport::get_world() const {
	return world;
}

Ref<World> Viewport::_duplicate_world() const {
	// Needs a valid world. duplicate returns a plain Resource, which is cast back to the World it
	// was copied from.
	Ref<Resource> copy = world->duplicate();
	return Ref<World>(Object::cast_to<World>(copy.ptr()));
}

void Viewport::set_world(const Ref<World> &p_world) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (world == p_world) {
		return;
	}
	// Nodes below are told to leave while find_world still gives the old world; the matching entry
	// comes after the change, when it gives the new one.
	if (is_inside_tree()) {
		announce_world_exit(this);
	}
	// The signal is connected exactly while both own_world and world are valid. It has to be cut
	// here, as the pointer to the old world is overwritten on the next step.
	if (own_world.is_valid() && world.is_valid()) {
		world->disconnect(sn->changed, this, "_own_world_changed");
	}
	world = p_world;
	if (own_world.is_valid()) {
		if (world.is_valid()) {
			// The private copy follows the new world, and the connection makes later changes to
			// that world refresh the copy.
			own_world = _duplicate_world();
			world->connect(sn->changed, this, "_own_world_changed");
		} else {
			own_world.create_new();
		}
	}
	if (is_inside_tree()) {
		announce_world_enter(this);
		_set_scenario_from_world();
	}
}

void Viewport::set_use_own_world(bool p_enable) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// The validity of own_world is the on/off state itself; there is no separate flag.
	if (p_enable == own_world.is_valid()) {
		return;
	}
	if (is_inside_tree()) {
		announce_world_exit(this);
	}
	if (p_enable) {
		if (world.is_valid()) {
			own_world = _duplicate_world();
			world->connect(sn->changed, this, "_own_world_changed");
		} else {
			// There is no world to copy or to listen to, so the private one starts empty and no
			// signal is connected.
			own_world.create_new();
		}
	} else {
		// From here on find_world answers with world or a parent's world again, which is why the
		// entry and the scenario update follow after it.
		own_world.unref();
		if (world.is_valid()) {
			world->disconnect(sn->changed, this, "_own_world_changed");
		}
	}
	if (is_inside_tree()) {
		announce_world_enter(this);
		_set_scenario_from_world();
	}
}

void Viewport::_own_world_changed() {
	// Both references are valid whenever the signal is connected, so a failure here means that a
	// connection was left behind by one of the setters.
	ERR_FAIL_COND(world.is_null());
	ERR_FAIL_COND(own_world.is_null());
	if (is_inside_tree()) {
		announce_world_exit(this);
	}
	// The old copy is thrown away and made again from world. The connection stays as it is because
	// world itself has not changed.
	own_world = _duplicate_world();
	if (is_inside_tree()) {
		announce_world_enter(this);
		_set_scenario_from_world();
	}
}

void Viewport::_propagate_world(Node *p_node, int p_what) {
	// Walks the children depth first and notifies the nodes that depend on a World. The viewport
	// that starts the walk is exempt from the tests, because having a world of its own must not
	// stop its own announcement.
	if (p_node != this) {
		if (!p_node->is_inside_tree()) {
			return;
		}
		if (Object::cast_to<Spatial>(p_node) || p_node->is_class("WorldEnvironment")) {
			p_node->notification(p_what);
		} else {
			const Viewport *v = Object::cast_to<Viewport>(p_node);
			// find_world in such an inner viewport does not reach up to this one, so nothing
			// changes for its whole branch. An inner viewport without a world passes the walk on
			// to its children.
			if (v && (v->world.is_valid() || v->own_world.is_valid())) {
				return; // It has a world of its own.
			}
		}
	}
	for (int i = 0; i < p_node->get_child_count(); i++) {
		_propagate_world(p_node->get_child(i), p_what);
	}
}

// ---- Cameras and layers ----

void Viewport::set_current_camera(Camera *p_camera) {
	if (camera == p_camera) {
		return;
	}
	// The old camera hears of the loss while the member still points to it, and the new one is
	// told last, after the server has been updated.
	if (camera) {
		camera->notification(NOTIFICATION_CAMERA_LOST_CURRENT);
	}
	camera = p_camera;
	// While the debugger's camera is attached, the choice is merely remembered;
	// override_camera_3d_set attaches it when the override ends. A null camera sends the empty
	// handle.
	if (!camera_override.rid.is_valid() && vs()) {
		vs()->viewport_attach_camera(viewport, camera_rid(camera));
	}
	if (camera) {
		camera->notification(NOTIFICATION_CAMERA_BECAME_CURRENT);
	}
}

void Viewport::_canvas_layer_remove(CanvasLayer *p_layer) {
	// The null entry stands for the viewport's own canvas and stays.
	if (p_layer) {
		canvas_layers.erase(p_layer);
	}
}

// ---- Size and canvas transforms ----

void Viewport::set_size(const Size2 &p_size) {
	// No number or an infinity (a stretch shrink of 0 gives one) is no size: it would reach
	// every control laid out in the viewport.
	ERR_FAIL_COND_MSG(!std::isfinite(p_size.x) || !std::isfinite(p_size.y), "A viewport size must be finite.");
	// Sizes are kept in whole pixels: 640.7 by 360.2 becomes 640 by 360. Asking for 640.9
	// afterwards gives the same size and returns without a signal.
	const Size2 new_size(std::floor(p_size.x), std::floor(p_size.y));
	if (new_size.x == size.x && new_size.y == size.y) {
		return;
	}
	// The server refuses such a size; storing it would leave the two disagreeing and
	// announce a change that never happened.
	ERR_FAIL_COND(new_size.x < 0 && new_size.y < 0);
	size = new_size;
	if (vs()) {
		vs()->viewport_set_size(viewport, saturating_int32(size.width), saturating_int32(size.height));
	}
	// Reads the size stored above, and the signal goes out last so that its handlers find the new
	// stretch in place.
	update_stretch_transform();
	emit_signal("size_changed");
}

void Viewport::set_size_override(bool p_enable, const Size2 &p_size, const Vector2 &p_margin) {
	if (size_override == p_enable && p_size == size_override_size) {
		return;
	}
	size_override = p_enable;
	// Two negative components mean that no size was given, and the stored one is kept. One
	// component of 0 or more is enough to replace both.
	if (p_size.x >= 0 || p_size.y >= 0) {
		size_override_size = p_size;
	}
	size_override_margin = p_margin;
	update_stretch_transform();
	emit_signal("size_changed");
}

void Viewport::set_size_override_stretch(bool p_enable) {
	if (p_enable == size_override_stretch) {
		return;
	}
	size_override_stretch = p_enable;
	update_stretch_transform();
}

void Viewport::update_stretch_transform() {
	if (size_override_stretch && size_override) {
		// The margin counts on both sides of the override size. For a viewport of 800 by 600, an
		// override of 300 by 280 and a margin of (50, 10), the divisors are 400 and 300 and both
		// scales are 2. The origin is then (100, 20): override point (0, 0) lands on pixel (100,
		// 20) and (300, 280) lands on (700, 580).
		const float dx = size_override_size.x + 2 * size_override_margin.x;
		const float dy = size_override_size.y + 2 * size_override_margin.y;
		// An empty or inverted pretended size has nothing to stretch over: that axis keeps
		// scale 1 rather than sending infinities or NaNs to the server and the mapping.
		const float sx = dx > 0 ? size.x / dx : 1.0f;
		const float sy = dy > 0 ? size.y / dy : 1.0f;
		stretch_transform = Transform2D();
		stretch_transform.elements[0] = Vector2(sx, 0.0f * sy);
		stretch_transform.elements[1] = Vector2(0.0f * sx, sy);
		stretch_transform.elements[2] = Vector2(sx * size_override_margin.x, sy * size_override_margin.y);
	} else {
		stretch_transform = Transform2D();
	}
	_send_global_transform();
}

void Viewport::_send_global_transform() {
	if (vs()) {
		// The global canvas transform acts on a point first and the stretch second, the same
		// product that get_final_transform returns and input mapping inverts.
		vs()->viewport_set_global_canvas_transform(viewport, stretch_transform * global_canvas_transform);
	}
}

void Viewport::_send_canvas_transform(const Transform2D &p_transform) {
	if (vs()) {
		vs()->viewport_set_canvas_transform(viewport, find_world_2d()->get_canvas(), p_transform);
	}
}

void Viewport::set_global_canvas_transform(const Transform2D &p_transform) {
	global_canvas_transform = p_transform;
	_send_global_transform();
}

void Viewport::set_canvas_transform(const Transform2D &p_transform) {
	canvas_transform = p_transform;
	// While the override is on, the value is just stored; override_camera_2d_set(false) sends it
	// later.
	if (!override_canvas_transform) {
		_send_canvas_transform(canvas_transform);
	}
}

Rect2 Viewport::get_visible_rect() const {
	Size2 visible = size;
	// The window stands in only when both components are 0. An enabled size override replaces
	// either answer, even when the override is not stretched.
	if (visible.x == 0 && visible.y == 0 && OS::get_singleton()) {
		visible = OS::get_singleton()->get_window_size();
	}
	if (size_override) {
		visible = size_override_size;
	}
	return Rect2(Point2(), visible);
}

void Viewport::set_attach_to_screen_rect(const Rect2 &p_rect) {
	if (vs()) {
		vs()->viewport_attach_to_screen(viewport, p_rect);
	}
	// Also used for input: _get_input_pre_xform scales by this rectangle, and _vp_input ignores
	// events while it equals an empty Rect2.
	to_screen_rect = p_rect;
}

// ---- Render settings ----

void Viewport::set_use_arvr(bool p_use_arvr) {
	arvr = p_use_arvr;
	if (vs()) {
		vs()->viewport_set_use_arvr(viewport, arvr);
	}
}

void Viewport::set_transparent_background(bool p_enable) {
	transparent_bg = p_enable;
	if (vs()) {
		vs()->viewport_set_transparent_background(viewport, p_enable);
	}
}

void Viewport::set_vflip(bool p_enable) {
	vflip = p_enable;
	if (vs()) {
		vs()->viewport_set_vflip(viewport, p_enable);
	}
}

void Viewport::set_clear_mode(ClearMode p_mode) {
	clear_mode = p_mode;
	if (vs()) {
		// The cast passes the bare number, so the enumerators here and on the server must keep
		// equal values. The same holds for the other enum settings passed on in this section.
		vs()->viewport_set_clear_mode(viewport, VS::ViewportClearMode(p_mode));
	}
}

void Viewport::set_update_mode(UpdateMode p_mode) {
	update_mode = p_mode;
	if (vs()) {
		vs()->viewport_set_update_mode(viewport, VS::ViewportUpdateMode(p_mode));
	}
}

void Viewport::set_msaa(MSAA p_msaa) {
	// The argument can arrive from a script as any number, so the range is checked before it is
	// stored or cast for the server.
	if (p_msaa < 0 || p_msaa >= 7) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_msaa, 7, "p_msaa", "7");
		return;
	}
	if (msaa == p_msaa) {
		return;
	}
	msaa = p_msaa;
	if (vs()) {
		vs()->viewport_set_msaa(viewport, VS::ViewportMSAA(p_msaa));
	}
}

void Viewport::set_use_fxaa(bool p_fxaa) {
	if (p_fxaa == use_fxaa) {
		return;
	}
	use_fxaa = p_fxaa;
	if (vs()) {
		vs()->viewport_set_use_fxaa(viewport, p_fxaa);
	}
}

void Viewport::set_use_debanding(bool p_debanding) {
	if (p_debanding == use_debanding) {
		return;
	}
	use_debanding = p_debanding;
	if (vs()) {
		vs()->viewport_set_use_debanding(viewport, p_debanding);
	}
}

void Viewport::set_hdr(bool p_hdr) {
	if (p_hdr == hdr) {
		return;
	}
	hdr = p_hdr;
	if (vs()) {
		vs()->viewport_set_hdr(viewport, p_hdr);
	}
}

void Viewport::set_usage(Usage p_usage) {
	usage = p_usage;
	if (vs()) {
		vs()->viewport_set_usage(viewport, VS::ViewportUsage(p_usage));
	}
}

void Viewport::set_debug_draw(DebugDraw p_draw) {
	debug_draw = p_draw;
	if (vs()) {
		vs()->viewport_set_debug_draw(viewport, VS::ViewportDebugDraw(p_draw));
	}
}

void Viewport::set_use_render_direct_to_screen(bool p_enable) {
	if (p_enable == render_direct_to_screen) {
		return;
	}
	render_direct_to_screen = p_enable;
	if (vs()) {
		vs()->viewport_set_render_direct_to_screen(viewport, p_enable);
	}
}

void Viewport::set_disable_3d(bool p_disable) {
	disable_3d = p_disable;
	if (vs()) {
		vs()->viewport_set_disable_3d(viewport, p_disable);
	}
}

void Viewport::set_keep_3d_linear(bool p_keep) {
	keep_3d_linear = p_keep;
	if (vs()) {
		vs()->viewport_set_keep_3d_linear(viewport, p_keep);
	}
}

void Viewport::set_shadow_atlas_size(int p_size) {
	if (shadow_atlas_size == p_size) {
		return;
	}
	shadow_atlas_size = p_size;
	if (vs()) {
		vs()->viewport_set_shadow_atlas_size(viewport, p_size);
	}
}

void Viewport::set_shadow_atlas_quadrant_subdiv(int p_quadrant, int p_subdiv) {
	if (p_quadrant < 0 || p_quadrant >= 4) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_quadrant, 4, "p_quadrant", "4");
		return;
	}
	// Must come before the table lookup below, which has one entry for each value under
	// SHADOW_ATLAS_QUADRANT_SUBDIV_MAX.
	if (p_subdiv < 0 || p_subdiv >= SHADOW_ATLAS_QUADRANT_SUBDIV_MAX) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_subdiv, SHADOW_ATLAS_QUADRANT_SUBDIV_MAX, "p_subdiv",
				"SHADOW_ATLAS_QUADRANT_SUBDIV_MAX");
		return;
	}
	if (shadow_atlas_quadrant_subdiv[p_quadrant] == p_subdiv) {
		return;
	}
	shadow_atlas_quadrant_subdiv[p_quadrant] = ShadowAtlasQuadrantSubdiv(p_subdiv);
	if (vs()) {
		// The member keeps the enumerator while the server wants the number of shadows: index 2 is
		// sent as 4 and index 4 as 64.
		vs()->viewport_set_shadow_atlas_quadrant_subdivision(viewport, p_quadrant, QUADRANT_SHADOWS[p_subdiv]);
	}
}

Viewport::ShadowAtlasQuadrantSubdiv Viewport::get_shadow_atlas_quadrant_subdiv(int p_quadrant) const {
	if (p_quadrant < 0 || p_quadrant >= 4) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_quadrant, 4, "p_quadrant", "4");
		return SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED;
	}
	return shadow_atlas_quadrant_subdiv[p_quadrant];
}

int Viewport::get_render_info(RenderInfo p_info) {
	// Without a server nothing is drawn, and each counter reads 0.
	return vs() ? vs()->viewport_get_render_info(viewport, VS::ViewportRenderInfo(p_info)) : 0;
}

void Viewport::set_as_audio_listener(bool p_enable) {
	if (p_enable != audio_listener) {
		audio_listener = p_enable;
	}
}

void Viewport::set_as_audio_listener_2d(bool p_enable) {
	if (p_enable != audio_listener_2d) {
		audio_listener_2d = p_enable;
	}
}

// ---- The remote debugger's camera override ----

void Viewport::override_camera_2d_set(bool p_enable) {
	if (p_enable == override_canvas_transform) {
		return;
	}
	override_canvas_transform = p_enable;
	// canvas_transform is never overwritten by the override, so switching it off can send the
	// scene's own value back.
	_send_canvas_transform(p_enable ? canvas_transform_override : canvas_transform);
}

void Viewport::override_camera_2d_transform(const Transform2D &p_transform) {
	const Transform2D &old = canvas_transform_override;
	bool same = true;
	for (int i = 0; i < 3; i++) {
		// Exact compares: a NaN component always counts as a change.
		same = same && old.elements[i].x == p_transform.elements[i].x && old.elements[i].y == p_transform.elements[i].y;
	}
	if (same) {
		return;
	}
	// Stored even while the override is off, so that enabling it later sends the latest transform.
	canvas_transform_override = p_transform;
	if (override_canvas_transform) {
		_send_canvas_transform(canvas_transform_override);
	}
}

void Viewport::override_camera_3d_set(bool p_enable) {
	// A valid handle is the sign that the override is on. Without a server it cannot be switched
	// on, as there is nothing to create the handle.
	if (p_enable == camera_override.rid.is_valid()) {
		return;
	}
	if (!vs()) {
		return;
	}
	if (p_enable) {
		camera_override.rid = vs()->camera_create();
		// The projection fields keep the values of an earlier override, but the new server camera
		// has received none of them. Without this reset an equal projection would be taken as
		// already sent.
		camera_override.projection_sent = false;
		vs()->viewport_attach_camera(viewport, camera_override.rid);
	} else {
		vs()->free(camera_override.rid);
		camera_override.rid = RID();
		// The scene's camera may have changed during the override, and set_current_camera did not
		// tell the server then, so it is attached again here.
		vs()->viewport_attach_camera(viewport, camera_rid(camera));
	}
}

void Viewport::override_camera_3d_transform(const Transform &p_transform) {
	if (!camera_override.rid.is_valid()) {
		return;
	}
	camera_override.transform = p_transform;
	// A valid handle can only come from camera_create, so this call relies on the server that made
	// it still being there.
	vs()->camera_set_transform(camera_override.rid, p_transform);
}

void Viewport::override_camera_3d_perspective(float p_fovy_degrees, float p_z_near, float p_z_far) {
	if (!camera_override.rid.is_valid()) {
		return;
	}
	CameraOverride &o = camera_override;
	// Repeated calls with equal values send nothing. A projection of 0 stands for perspective and
	// 1 for orthogonal, so a change of kind is sent even if the near and far planes stay equal.
	if (o.projection_sent && o.projection == 0 && o.fov == p_fovy_degrees && o.z_near == p_z_near &&
			o.z_far == p_z_far) {
		return;
	}
	o.projection = 0;
	o.fov = p_fovy_degrees;
	o.z_near = p_z_near;
	o.z_far = p_z_far;
	o.projection_sent = true;
	vs()->camera_set_perspective(o.rid, p_fovy_degrees, p_z_near, p_z_far);
}

void Viewport::override_camera_3d_orthogonal(float p_size, float p_z_near, float p_z_far) {
	if (!camera_override.rid.is_valid()) {
		return;
	}
	CameraOverride &o = camera_override;
	if (o.projection_sent && o.projection == 1 && o.size == p_size && o.z_near == p_z_near && o.z_far == p_z_far) {
		return;
	}
	o.projection = 1;
	// Kept apart from fov, so switching between the two kinds does not mix up a size and an angle.
	o.size = p_size;
	o.z_near = p_z_near;
	o.z_far = p_z_far;
	o.projection_sent = true;
	vs()->camera_set_orthogonal(o.rid, p_size, p_z_near, p_z_far);
}

// ---- Per frame ----

void Viewport::update_worlds() {
	if (!is_inside_tree()) {
		return;
	}
	const Size2 visible = get_visible_rect().size;
	// Maps the visible rectangle back into canvas coordinates. With 800 by 600 visible and a
	// combined scale of 2, the corners come back as (0, 0) to (400, 300). The stretch is left out
	// because, whenever it is in effect, get_visible_rect answers with the override size, which
	// lies before the stretch.
	const Transform2D xf = (global_canvas_transform * canvas_transform).affine_inverse();
	const Vector2 corners[4] = { xf.xform(Vector2(0, 0)), xf.xform(Vector2(visible.x, 0)),
		xf.xform(Vector2(0, visible.y)), xf.xform(Vector2(visible.x, visible.y)) };
	Vector2 lo = corners[0], hi = corners[0];
	// A rotated canvas turns the rectangle, so two corners are not enough; the smallest upright
	// box around all four is taken.
	for (int i = 1; i < 4; i++) {
		lo.x = MIN(lo.x, corners[i].x);
		lo.y = MIN(lo.y, corners[i].y);
		hi.x = MAX(hi.x, corners[i].x);
		hi.y = MAX(hi.y, corners[i].y);
	}
	Ref<World2D> w2d = find_world_2d();
	// The world is given the new rectangle before its pass runs, replacing the empty one from tree
	// entry.
	w2d->_update_viewport(this, Rect2(lo, hi - lo));
	w2d->_update_pass();

	// Without a World there is no 3D side to update.
	Ref<World> w = find_world();
	if (w.is_valid()) {
		w->_update_pass(uint64_t(get_tree()->get_frame()));
	}
}

// ---- Input ----

void Viewport::_vp_input(const Ref<InputEvent> &p_event) {
	// Events are dropped here when the viewport is not attached to a part of the screen. Calling
	// input directly bypasses this test, but then the event has to be in viewport coordinates
	// already, because localize_input runs only on this path.
	if (gui_disable_input || p_event.is_null() || to_screen_rect == Rect2()) {
		return;
	}
	input(localize_input(p_event));
}

void Viewport::_vp_unhandled_input(const Ref<InputEvent> &p_event) {
	if (gui_disable_input || p_event.is_null() || to_screen_rect == Rect2()) {
		return;
	}
	unhandled_input(localize_input(p_event));
}

void Viewport::input(const Ref<InputEvent> &p_event) {
	Object::WorkScope work(this);
	ERR_FAIL_COND(!is_inside_tree());
	// The local flag belongs to one event and is cleared for each. The tree's flag is not touched
	// here, so an event that the tree already counts as handled reaches neither the group nor the
	// GUI.
	local_input_handled = false;
	if (!is_input_handled()) {
		get_tree()->call_input_group(input_group, SceneStringNames::get_singleton()->_input, p_event);
	}
	// The group call stops on the tree's flag only: a locally handled event still reached
	// every `_input`, but it no longer reaches the GUI.
	if (!is_input_handled()) {
		_gui_input_event(p_event);
	}
}

void Viewport::unhandled_input(const Ref<InputEvent> &p_event) {
	Object::WorkScope work(this);
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_COND(!is_inside_tree());
	SceneTree *tree = get_tree();
	tree->call_input_group(unhandled_input_group, sn->_unhandled_input, p_event);
	// Keys get a second round in a group of their own, unless a handler in the first round has
	// marked the event on the tree.
	if (!tree->is_input_handled() && Object::cast_to<InputEventKey>(p_event.ptr())) {
		tree->call_input_group(unhandled_key_input_group, sn->_unhandled_key_input, p_event);
	}

	if (!physics_object_picking || tree->is_input_handled()) {
		return;
	}
	// A captured mouse has no pointer position to pick with.
	if (Input::get_singleton() && Input::get_singleton()->get_mouse_mode() == Input::MOUSE_MODE_CAPTURED) {
		return;
	}
	const InputEvent *event = p_event.ptr();
	// Queued here and picked later by _process_picking, which works during the physics step. Other
	// types are kept out because that pass reads no position from them and would pick at (0, 0).
	if (Object::cast_to<InputEventMouseButton>(event) || Object::cast_to<InputEventMouseMotion>(event) ||
			Object::cast_to<InputEventScreenDrag>(event) || Object::cast_to<InputEventScreenTouch>(event) ||
			Object::cast_to<InputEventKey>(event)) {
		pick_events.push_back(p_event);
	}
}

void Viewport::set_input_as_handled() {
	// A consumed event does not reach the objects behind the GUI, so they must not stay hovered.
	// This runs in both modes, before the flag is set.
	_drop_pick_hover(false);
	// Local handling marks the event for this viewport alone and needs no tree; otherwise the mark
	// goes to the tree.
	if (handle_input_locally) {
		local_input_handled = true;
		return;
	}
	ERR_FAIL_COND(!is_inside_tree());
	get_tree()->set_input_as_handled();
}

bool Viewport::is_input_handled() const {
	if (handle_input_locally) {
		return local_input_handled;
	}
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	return get_tree()->is_input_handled();
}

void Viewport::_vp_input_text(const String &p_text) {
	// Text goes to the focused node by method name, so the node need not be of a particular class.
	// Without a focus the text is dropped.
	if (Node *focus = gui.keyboard_focus) {
		const Variant text = p_text;
		const Variant *args[1] = { &text };
		Variant::CallError error;
		focus->call(StaticCString::create("set_text"), args, 1, error);
	}
}

Vector2 Viewport::get_host_offset() const {
	Node *host = get_parent();
	// A parent that has a global position shifts the viewport by that much. A parent without the
	// method, or no parent, means no shift.
	if (host && host->has_method(StaticCString::create("get_global_position"))) {
		return host->call(StaticCString::create("get_global_position"));
	}
	return Vector2();
}

Transform2D Viewport::get_final_transform() const {
	return stretch_transform * global_canvas_transform;
}

Transform2D Viewport::_get_input_pre_xform() const {
	Transform2D to_screen;
	// Maps screen positions to viewport pixels. For a size of 400 by 300 shown in a rectangle at
	// (100, 50) of 800 by 600, the scale is 0.5 and the origin is (-50, -25), so (500, 350)
	// becomes (200, 150). The inverse of the final transform then removes the stretch and the
	// global canvas transform.
	if (to_screen_rect != Rect2()) {
		const Vector2 scale = size / to_screen_rect.size;
		to_screen.elements[0] = Vector2(scale.x, 0);
		to_screen.elements[1] = Vector2(0, scale.y);
		to_screen.elements[2] = -to_screen_rect.position * scale;
	}
	return get_final_transform().affine_inverse() * to_screen;
}

Ref<InputEvent> Viewport::localize_input(const Ref<InputEvent> &p_event) const {
	ERR_FAIL_COND_V(p_event.is_null(), p_event);
	// Uses the same transform and host offset as get_mouse_position. A null event is reported and
	// handed back as it is.
	return p_event->xformed_by(_get_input_pre_xform(), -get_host_offset());
}

Vector2 Viewport::get_mouse_position() const {
	const Vector2 mouse = Input::get_singleton() ? Input::get_singleton()->get_mouse_position() : Vector2();
	return _get_input_pre_xform().xform(mouse - get_host_offset());
}

void Viewport::warp_mouse(const Vector2 &p_position) {
	const Vector2 to = _get_input_pre_xform().affine_inverse().xform(p_position);
	if (Input::get_singleton()) {
		Input::get_singleton()->warp_mouse_position(to);
	}
}

// ---- Physics picking ----

void Viewport::set_physics_object_picking(bool p_enable) {
	physics_object_picking = p_enable;
	// _process_picking returns early while picking is off and would not drain the queue, so old
	// events would be delivered when it is switched on again.
	if (!p_enable) {
		pick_events.clear();
	}
}

void Viewport::_drop_pick_hover(bool p_paused_only) {
	// Stops _process_picking from making a motion at the old place until a real mouse event gives
	// a new position.
	pick_has_last_mouse_pos = false;

	// Keys are collected first and erased after the walk, since erasing an entry during the walk
	// would break the iteration. An entry whose object no longer exists is passed over here; the
	// sweep after a mouse event in _process_picking removes it.
	List<ObjectID> dropped;
	for (Map<ObjectID, uint64_t>::Element *E = pick_hover_2d.front(); E; E = E->next()) {
		CollisionObject2D *co = Object::cast_to<CollisionObject2D>(ObjectDB::get_instance(E->key()));
		if (!co || (p_paused_only && co->can_process())) {
			continue;
		}
		co->_mouse_exit();
		dropped.push_back(E->key());
	}
	for (const List<ObjectID>::Element *E = dropped.front(); E; E = E->next()) {
		pick_hover_2d.erase(E->get());
	}

	if (pick_hover_id != 0) {
		CollisionObject *co = Object::cast_to<CollisionObject>(ObjectDB::get_instance(pick_hover_id));
		// With p_paused_only set, an object that can still process keeps both its hover and its
		// capture. Otherwise the capture ends together with the hover, so a drag does not go on
		// after the pointer has gone.
		if (co && !(p_paused_only && co->can_process())) {
			co->mouse_exit_hook();
			pick_capture_id = 0;
			pick_hover_id = 0;
		}
	}
}

void Viewport::_process_picking(bool p_skip_paused) {
	if (!is_inside_tree() || !physics_object_picking) {
		return;
	}
	if (to_screen_rect != Rect2() && Input::get_singleton() &&
			Input::get_singleton()->get_mouse_mode() == Input::MOUSE_MODE_CAPTURED) {
		return;
	}
	// Objects that cannot process lose their hover before the events are looked at. The call also
	// forgets the last mouse position, so no motion is made up in a pass that skips paused
	// objects.
	if (p_skip_paused) {
		_drop_pick_hover(true);
	}

	// A still mouse over moving objects: a motion of our own keeps the hover state right.
	if (pick_has_last_mouse_pos) {
		bool has_mouse_event = false;
		for (const List<Ref<InputEvent>>::Element *E = pick_events.front(); E; E = E->next()) {
			if (Object::cast_to<InputEventMouse>(E->get().ptr())) {
				has_mouse_event = true;
				break;
			}
		}
		// A real mouse event in the queue refreshes the hover by itself. The special device number
		// marks the made-up motion so that it can be told apart below: objects already hovered in
		// 2D do not receive it, and a 3D object receives it only if something has moved.
		if (!has_mouse_event) {
			Ref<InputEventMouseMotion> motion;
			motion.create_new();
			motion->set_device(SYNTHETIC_PICK_DEVICE);
			motion->set_position(pick_last_mouse_pos);
			motion->set_global_position(pick_last_mouse_pos);
			motion->set_alt(pick_last_mouse_state.alt);
			motion->set_shift(pick_last_mouse_state.shift);
			motion->set_control(pick_last_mouse_state.control);
			motion->set_metakey(pick_last_mouse_state.meta);
			motion->set_button_mask(pick_last_mouse_state.button_mask);
			pick_events.push_back(motion);
		}
	}

	// No events (most physics frames of a server): nothing to pick, no space to ask.
	if (pick_events.empty()) {
		return;
	}

	Physics2DDirectSpaceState *space_2d = nullptr;
	Ref<World2D> w2d = find_world_2d();
	if (w2d.is_valid() && Physics2DServer::get_singleton()) {
		space_2d = Physics2DServer::get_singleton()->space_get_direct_state(w2d->get_space());
	}

	// Upper limit of shapes that one event can find on one canvas layer; the buffer is reused for
	// each layer and event.
	constexpr int MAX_POINT_RESULTS = 64;
	Physics2DDirectSpaceState::ShapeResult results[MAX_POINT_RESULTS];
	// What the pass remembers of its last ray: the first event always casts one.
	Vector2 last_pos(1e20, 1e20);
	ObjectID last_id = 0;
	PhysicsDirectSpaceState::RayResult ray_result;

	while (!pick_events.empty()) {
		const Ref<InputEvent> ev = pick_events.front()->get();
		// Taken off the queue before any handler runs. An event that a handler adds is appended
		// and dealt with in this same loop, while the reference in ev keeps the current one alive.
		pick_events.pop_front();

		Vector2 pos;
		bool is_mouse = false;
		if (InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(ev.ptr())) {
			pos = mm->get_position();
			is_mouse = true;
			pick_has_last_mouse_pos = true;
			pick_last_mouse_pos = pos;
			// This state is what a made-up motion carries later, so it looks like the last real
			// input.
			pick_last_mouse_state.alt = mm->get_alt();
			pick_last_mouse_state.shift = mm->get_shift();
			pick_last_mouse_state.control = mm->get_control();
			pick_last_mouse_state.meta = mm->get_metakey();
			pick_last_mouse_state.button_mask = mm->get_button_mask();
		} else if (InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(ev.ptr())) {
			pos = mb->get_position();
			is_mouse = true;
			pick_has_last_mouse_pos = true;
			pick_last_mouse_pos = pos;
			pick_last_mouse_state.alt = mb->get_alt();
			pick_last_mouse_state.shift = mb->get_shift();
			pick_last_mouse_state.control = mb->get_control();
			pick_last_mouse_state.meta = mb->get_metakey();
			// Button 1 is bit 1, button 2 is bit 2 and button 3 is bit 4. Pressing 1 and then 2
			// gives a mask of 3, and releasing 1 leaves 2.
			const int bit = 1 << (mb->get_button_index() - 1);
			if (mb->is_pressed()) {
				pick_last_mouse_state.button_mask |= bit;
			} else {
				pick_last_mouse_state.button_mask &= ~bit;
				// A touch lifted: there is no pointer left to stand still.
				if (mb->get_device() == -1) {
					pick_has_last_mouse_pos = false;
				}
			}
		} else if (InputEventKey *k = Object::cast_to<InputEventKey>(ev.ptr())) {
			// Keys are queued just to keep the modifiers current for made-up motions; they are not
			// sent to any object.
			pick_last_mouse_state.alt = k->get_alt();
			pick_last_mouse_state.shift = k->get_shift();
			pick_last_mouse_state.control = k->get_control();
			pick_last_mouse_state.meta = k->get_metakey();
			continue;
		} else if (InputEventScreenDrag *sd = Object::cast_to<InputEventScreenDrag>(ev.ptr())) {
			// Touch and drag events have a position but leave is_mouse false, so they reach the
			// objects under them without changing what is hovered.
			pos = sd->get_position();
		} else if (InputEventScreenTouch *st = Object::cast_to<InputEventScreenTouch>(ev.ptr())) {
			pos = st->get_position();
		}

		// Without a 2D space the 2D objects are skipped; 3D picking still runs.
		if (space_2d) {
			// The frame number is the stamp of a hover entry. Each object found under the mouse is
			// stamped with it, and the sweep after the layers ends the hover of entries that carry
			// another stamp.
			const uint64_t frame = uint64_t(get_tree()->get_frame());
			const bool synthetic = ev->get_device() == SYNTHETIC_PICK_DEVICE && Object::cast_to<InputEventMouseMotion>(ev.ptr());
			// Ordered by address, so the viewport's own canvas (the null entry) comes first.
			for (Set<CanvasLayer *>::Element *L = canvas_layers.front(); L; L = L->next()) {
				Transform2D xform = canvas_transform;
				ObjectID canvas_id = 0;
				if (L->get()) {
					xform = L->get()->get_transform();
					canvas_id = L->get()->get_instance_id();
				}
				// Brings the viewport position into the coordinates of the layer. If the canvas is
				// shifted by (-100, 0), as when the view has moved 100 to the right, position (50,
				// 20) becomes canvas point (150, 20).
				const Vector2 point = xform.affine_inverse().xform(pos);
				const int count = space_2d->intersect_point_on_canvas(point, canvas_id, results, MAX_POINT_RESULTS,
						Set<RID>(), 0xFFFFFFFF, true, true, true);
				for (int i = 0; i < count; i++) {
					// An id of 0 names no object, so there is nobody to notify.
					if (results[i].collider_id == 0) {
						continue;
					}
					// Looked up by id each time: a script called for an earlier result, or
					// by the enter just before, may have freed it.
					const ObjectID id = results[i].collider_id;
					CollisionObject2D *co = Object::cast_to<CollisionObject2D>(ObjectDB::get_instance(id));
					if (!co || (p_skip_paused && !co->can_process())) {
						continue;
					}
					bool send = true;
					if (is_mouse) {
						Map<ObjectID, uint64_t>::Element *H = pick_hover_2d.find(id);
						if (H) {
							H->get() = frame;
							// An object that is already hovered learns nothing from a motion
							// nobody made. One that is entered just now does receive it, right
							// after the enter.
							send = !synthetic;
						} else {
							// Recorded before the enter call, so a script that leads back to
							// _drop_pick_hover finds the object in the map.
							pick_hover_2d.insert(id, frame);
							co->_mouse_enter();
							co = Object::cast_to<CollisionObject2D>(ObjectDB::get_instance(id));
						}
					}
					if (send && co) {
						co->_input_event(this, ev, results[i].shape);
					}
				}
			}
			if (is_mouse) {
				// Erased after the walk for the same reason as in _drop_pick_hover. Objects that
				// no longer exist are collected as well, without an exit call, so the map does not
				// keep dead ids.
				List<ObjectID> gone;
				for (Map<ObjectID, uint64_t>::Element *H = pick_hover_2d.front(); H; H = H->next()) {
					if (H->get() == frame) {
						continue;
					}
					if (CollisionObject2D *co = Object::cast_to<CollisionObject2D>(ObjectDB::get_instance(H->key()))) {
						co->_mouse_exit();
					}
					gone.push_back(H->key());
				}
				for (const List<ObjectID>::Element *G = gone.front(); G; G = G->next()) {
					pick_hover_2d.erase(G->get());
				}
			}
		}

		// A 3D object holding the capture gets every event until the left button comes up;
		// the hover state stays as it was meanwhile.
		if (pick_capture_id != 0) {
			CollisionObject *co = Object::cast_to<CollisionObject>(ObjectDB::get_instance(pick_capture_id));
			// If the object or the camera is gone, the capture ends and this same event goes on to
			// normal picking below.
			if (!co || !camera) {
				pick_capture_id = 0;
			} else {
				// No ray is cast, so position, normal and shape are sent as zeros. The release
				// itself is still delivered before the capture ends, which lets the object finish
				// its drag.
				_send_input_event_3d(co, camera, ev, Vector3(), Vector3(), 0);
				if (is_left_button(ev, false)) {
					pick_capture_id = 0;
				}
				continue;
			}
		}

		// The same position as the previous event of this pass: the previous ray's answer
		// holds, so no ray is cast and the hover state stays.
		if (pos == last_pos) {
			// Typical for a button pressed right after a motion to the same place. A last_id of 0
			// means that the earlier ray hit nothing usable, and then nothing is sent. A press can
			// start a capture here just as it can after a new ray.
			CollisionObject *co = last_id != 0 ? Object::cast_to<CollisionObject>(ObjectDB::get_instance(last_id)) : nullptr;
			if (co && camera) {
				_send_input_event_3d(co, camera, ev, ray_result.position, ray_result.normal, ray_result.shape);
				if (is_left_button(ev, true) && captures_on_drag(last_id)) {
					pick_capture_id = last_id;
				}
			}
			continue;
		}
		// A ray needs a camera. The 2D objects have already had the event by now.
		if (!camera) {
			continue;
		}

		PhysicsDirectSpaceState *space_3d = nullptr;
		Ref<World> w3d = find_world();
		// A world made while there was no physics server has no space to ask.
		if (w3d.is_valid() && w3d->get_space().is_valid() && PhysicsServer::get_singleton()) {
			space_3d = PhysicsServer::get_singleton()->space_get_direct_state(w3d->get_space());
		}
		// A viewport of no size has no rays through it; the camera would report an error on
		// every pass.
		const Size2 view_size = get_size();
		ObjectID new_id = 0;
		// Forget the previous hit first: an event repeating a position that hit nothing must
		// not reach the object an earlier position hit.
		last_id = 0;
		if (space_3d && view_size.x != 0 && view_size.y != 0) {
			const Vector3 from = camera->project_ray_origin(pos);
			const Vector3 dir = camera->project_ray_normal(pos);
			// ray_result lives outside the loop because events at the same position reuse it.
			// Anything further away than PICK_RAY_LENGTH along the ray is not found.
			const bool hit = space_3d->intersect_ray(from, from + dir * PICK_RAY_LENGTH, ray_result, Set<RID>(),
					0xFFFFFFFF, true, true, true);
			CollisionObject *co = hit ? Object::cast_to<CollisionObject>(ray_result.collider) : nullptr;
			// An object skipped because it is paused counts as no hit: new_id stays 0, and a mouse
			// event then ends the hover of the previous object.
			if (co && (!p_skip_paused || co->can_process())) {
				_send_input_event_3d(co, camera, ev, ray_result.position, ray_result.normal, ray_result.shape);
				last_id = ray_result.collider_id;
				new_id = last_id;
				// Tested after the object has heard the press, so a handler can still change its
				// capture setting or free the object first.
				if (is_left_button(ev, true) && captures_on_drag(new_id)) {
					pick_capture_id = new_id;
				}
			}
		}
		// 3D hover is a single id, as a ray yields one object. The old object hears its exit
		// before the new one hears its enter, and a new_id of 0 enters nothing.
		if (is_mouse && new_id != pick_hover_id) {
			// A hovered object that no longer exists is simply replaced.
			if (CollisionObject *old = Object::cast_to<CollisionObject>(ObjectDB::get_instance(pick_hover_id))) {
				old->mouse_exit_hook();
			}
			if (CollisionObject *entered = Object::cast_to<CollisionObject>(ObjectDB::get_instance(new_id))) {
				entered->mouse_enter_hook();
			}
			pick_hover_id = new_id;
		}
		// Reached only by events that got as far as the ray step, so last_pos belongs with last_id
		// and ray_result.
		last_pos = pos;
	}
}

void Viewport::_send_input_event_3d(CollisionObject *p_object, Camera *p_camera, const Ref<InputEvent> &p_event,
		const Vector3 &p_pos, const Vector3 &p_normal, int p_shape) {
	// Transforms and id are read before the hook runs, because its script may move or free the
	// object. What is remembered is therefore the state that the event was sent for.
	const Transform object_xform = p_object->get_global_transform();
	const Transform camera_xform = p_camera->get_global_transform();
	const ObjectID id = p_object->get_instance_id();
	// A motion of our own that finds nothing moved tells the object nothing new.
	if (object_xform == pick_last_object_transform && camera_xform == pick_last_camera_transform &&
			id == pick_last_id && p_event->get_device() == SYNTHETIC_PICK_DEVICE &&
			Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		return;
	}
	p_object->input_event_hook(camera, p_event, p_pos, p_normal, p_shape);
	// Remembered for real events too, so a made-up motion is held back right after a real one if
	// neither the object nor the camera has moved.
	pick_last_object_transform = object_xform;
	pick_last_camera_transform = camera_xform;
	pick_last_id = id;
}

// ---- Construction ----

Viewport::Viewport() {
	world_2d.create_new();
	if (vs()) {
		viewport = vs()->viewport_create();
		texture_rid = vs()->viewport_get_texture(viewport);
	}
	default_texture.create_new();
	// The built-in texture is linked like one bound by path: a back pointer, a place in
	// viewport_textures and a proxy onto the viewport's texture. The destructor thus detaches it
	// together with the others.
	default_texture->vp = this;
	viewport_textures.insert(default_texture.ptr());
	if (vs()) {
		vs()->texture_set_proxy(default_texture->proxy, texture_rid);
	}
	// The null entry makes the picking loop visit the viewport's own canvas, with canvas_transform
	// and a canvas id of 0.
	canvas_layers.insert(nullptr);
	// No position has been seen yet; pick_has_last_mouse_pos tells when this one may be used.
	pick_last_mouse_pos = Vector2(INFINITY, INFINITY);

	for (int i = 0; i < 4; i++) {
		// Used as a marker that the setter itself refuses as an argument, so the setter's test for
		// an unchanged value cannot match below.
		shadow_atlas_quadrant_subdiv[i] = SHADOW_ATLAS_QUADRANT_SUBDIV_MAX;
	}
	// Each default differs from the stored value, so each reaches the server.
	set_shadow_atlas_quadrant_subdiv(0, SHADOW_ATLAS_QUADRANT_SUBDIV_4);
	set_shadow_atlas_quadrant_subdiv(1, SHADOW_ATLAS_QUADRANT_SUBDIV_4);
	set_shadow_atlas_quadrant_subdiv(2, SHADOW_ATLAS_QUADRANT_SUBDIV_16);
	set_shadow_atlas_quadrant_subdiv(3, SHADOW_ATLAS_QUADRANT_SUBDIV_64);

	// The instance id makes the group names unique to this viewport: with id 1234 the first is
	// "_vp_input1234". A call to the group therefore does not reach nodes that belong to another
	// viewport.
	const String id = String::from_int64(int64_t(get_instance_id()));
	input_group = "_vp_input" + id;
	gui_input_group = "_vp_gui_input" + id;
	unhandled_input_group = "_vp_unhandled_input" + id;
	unhandled_key_input_group = "_vp_unhandled_key_input" + id;

	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		// Registers 0.5 seconds as the default and reads the setting back. Without project
		// settings, tooltip_wait keeps the value it already had.
		tooltip_wait = float(settings->define_setting_default("gui/timers/tooltip_delay_sec", 0.5));
		settings->set_custom_property_info("gui/timers/tooltip_delay_sec",
				PropertyInfo(Variant::REAL, "gui/timers/tooltip_delay_sec", PROPERTY_HINT_RANGE, "0,5,0.01,or_greater"));
	}
}

Viewport::~Viewport() {
	// A texture can be held elsewhere and outlive the viewport. With vp cleared, its methods
	// report an error or return early, and its destructor does not reach into the destroyed set.
	for (Set<ViewportTexture *>::Element *E = viewport_textures.front(); E; E = E->next()) {
		E->get()->vp = nullptr;
	}
	if (viewport.is_valid() && vs()) {
		vs()->free(viewport);
	}
	// An override that is still on has a server camera of its own, which the viewport must free
	// here.
	if (camera_override.rid.is_valid() && vs()) {
		vs()->free(camera_override.rid);
	}
}
