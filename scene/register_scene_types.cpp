/*
 * Starts and stops the scene layer of the engine. register_scene_types fills tables that live in
 * other classes: the node hooks of the multiplayer layer, the list of engine-only notifications,
 * the resource loaders and savers, the ClassDB entries, the project settings and the themes. It
 * goes from names and hooks through formats and classes to the themes, because loading a custom
 * font or theme needs the formats and classes before it. unregister_scene_types releases the
 * themes first and the shared string names last. The two share the file-level references to the
 * format objects, which are filled at start and used to take the same objects out again at the
 * end.
 */
#include "scene/register_scene_types.h"

#include "core/os/os.h"
#include "scene/scene_string_names.h"

#include "core/class_db.h"
#include "core/engine_notifications.h"
#include "scene/gui/container.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/base_button.h"
#include "scene/gui/button.h"
#include "scene/gui/button_group.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/link_button.h"
#include "scene/gui/shortcut.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/tool_button.h"
#include "scene/gui/color_rect.h"
#include "scene/gui/container_types.h"
#include "scene/gui/aspect_ratio_container.h"
#include "scene/gui/box_container.h"
#include "scene/gui/center_container.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/panel.h"
#include "scene/gui/split_container.h"
#include "scene/gui/control.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/item_list.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/nine_patch_rect.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/range.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/gui/reference_rect.h"
#include "scene/gui/rich_text_effect.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/separator.h"
#include "scene/gui/text_edit.h"
#include "scene/gui/texture_progress.h"
#include "scene/gui/texture_rect.h"
#include "scene/gui/tree.h"
#include "scene/gui/video_player.h"
#include "scene/gui/viewport_container.h"
#include "scene/main/http_request.h"
#include "scene/main/tooltip_panel.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/project_settings.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_blend_space_1d.h"
#include "scene/animation/animation_blend_space_2d.h"
#include "scene/animation/animation_node_state_machine.h"
#include "scene/animation/animation_tree.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/animation/root_motion_view.h"
#include "scene/animation/skeleton_ik.h"
#include "scene/animation/tween.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/main/resource_preloader.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/animation.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/curve.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/environment.h"
#include "scene/resources/font.h"
#include "scene/resources/gradient.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/primitive_meshes.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/particles_material.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/shader.h"
#include "scene/resources/sky.h"
#include "scene/resources/style_box.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/texture.h"
#include "scene/resources/video_stream.h"
#include "scene/resources/visual_shader.h"
#include "scene/resources/visual_shader_nodes.h"
#include "scene/resources/theme.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "scene/resources/audio_stream_sample.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/cpu_particles_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/parallax_layer.h"
#include "scene/2d/remote_transform_2d.h"
#include "scene/2d/touch_screen_button.h"
#include "scene/2d/visibility_enabler_2d.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/joints_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/2d/audio_stream_player_2d.h"
#include "scene/2d/back_buffer_copy.h"
#include "scene/2d/canvas_item.h"
#include "scene/2d/canvas_item_material.h"
#include "scene/2d/canvas_modulate.h"
#include "scene/2d/light_2d.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/mesh_instance_2d.h"
#include "scene/2d/multi_mesh_instance_2d.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/position_2d.h"
#include "scene/2d/y_sort.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/line_2d.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/2d/tile_map.h"
#include "scene/resources/tile_set.h"
#include "scene/2d/navigation_polygon_instance.h"
#include "scene/2d/path_2d.h"
#include "scene/2d/polygon_2d.h"
#include "scene/2d/skeleton_2d.h"
#include "scene/2d/sprite.h"
#include "scene/3d/area.h"
#include "scene/3d/arvr_nodes.h"
#include "scene/3d/audio_stream_player_3d.h"
#include "scene/3d/bone_attachment.h"
#include "scene/3d/camera.h"
#include "scene/3d/interpolated_camera.h"
#include "scene/3d/path.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/collision_polygon.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/immediate_geometry.h"
#include "scene/3d/listener.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/particles.h"
#include "scene/3d/cpu_particles.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "scene/3d/proximity_group.h"
#include "scene/3d/navigation.h"
#include "scene/3d/navigation_mesh_instance.h"
#include "scene/3d/position_3d.h"
#include "scene/3d/ray_cast.h"
#include "scene/3d/remote_transform.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/soft_body.h"
#include "scene/3d/spatial.h"
#include "scene/3d/spatial_velocity_tracker.h"
#include "scene/3d/spring_arm.h"
#include "scene/3d/physical_bone.h"
#include "scene/3d/vehicle_body.h"
#include "scene/3d/sprite_3d.h"
#include "scene/3d/visual_instance.h"
#include "scene/3d/world_environment.h"
// Lights and probes.
#include "scene/3d/baked_lightmap.h"
#include "scene/3d/gi_probe.h"
#include "scene/3d/light.h"
#include "scene/3d/reflection_probe.h"
#include "scene/resources/world_2d.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/segment_shape_2d.h"
#include "scene/resources/ray_shape_2d.h"
#include "scene/resources/line_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/polygon_path_finder.h"
#include "scene/resources/text_file.h"
#include "scene/resources/shape.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/cylinder_shape.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/height_map_shape.h"
#include "scene/resources/physics_material.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/skin.h"
#include "scene/resources/navigation_mesh.h"

namespace {

// Held here so that the very objects handed to ResourceLoader and ResourceSaver can be named again
// when they are removed. Each is null until register_scene_formats has run, and null again after
// remove_loader or remove_saver has released it.
Ref<ResourceFormatLoaderText> resource_loader_text;
Ref<ResourceFormatSaverText> resource_saver_text;
Ref<ResourceFormatSaverShader> resource_saver_shader;
Ref<ResourceFormatLoaderShader> resource_loader_shader;
Ref<ResourceFormatLoaderStreamTexture> resource_loader_stream_texture;
Ref<ResourceFormatLoaderBMFont> resource_loader_bmfont;
Ref<ResourceFormatLoaderDynamicFont> resource_loader_dynamic_font;
Ref<ResourceFormatLoaderTextureLayered> resource_loader_texture_layered;

} // namespace

// The multiplayer layer lives in core and reaches nodes through these.
void install_multiplayer_node_access() {
	// A reference to the shared table, not a copy, so each assignment below takes effect in core
	// at once. The lambdas capture nothing: they hold no node alive and depend only on their
	// arguments.
	MultiplayerAPI::NodeAccess &access = MultiplayerAPI::node_access;
	// The hooks take plain Object pointers and cast inside. cast_to gives null for a null pointer
	// and for an object that is not a Node, so each hook has an answer for that case; here it is
	// false, the same as for a node outside the tree.
	access.is_inside_tree = [](const Object *p_node) {
		const Node *node = Object::cast_to<Node>(p_node);
		return node && node->is_inside_tree();
	};
	// An object that is not a node has the empty path.
	access.get_path = [](const Object *p_node) {
		const Node *node = Object::cast_to<Node>(p_node);
		return node ? node->get_path() : NodePath();
	};
	// The path is resolved from p_from, so a relative path means something different for each
	// starting node. The return type is spelled out because the two branches, a Node pointer and
	// nullptr, must both become an Object pointer.
	access.get_node = [](Object *p_from, const NodePath &p_path) -> Object * {
		const Node *node = Object::cast_to<Node>(p_from);
		return node ? node->get_node(p_path) : nullptr;
	};
	// The result tells whether a mode was found, and r_mode carries it. When the object is not a
	// node the && stops before the call and r_mode keeps what the caller had in it, so a caller
	// must test the result before reading the mode.
	access.get_rpc_method_mode = [](const Object *p_node, const StringName &p_method, int *r_mode) {
		const Node *node = Object::cast_to<Node>(p_node);
		return node && node->get_rpc_method_mode(p_method, r_mode);
	};
	// The same contract as the method hook above, for properties: r_mode is left untouched when
	// p_node is not a node.
	access.get_rpc_property_mode = [](const Object *p_node, const StringName &p_property, int *r_mode) {
		const Node *node = Object::cast_to<Node>(p_node);
		return node && node->get_rpc_property_mode(p_property, r_mode);
	};
	access.is_network_master = [](const Object *p_node) {
		const Node *node = Object::cast_to<Node>(p_node);
		return node && node->is_network_master();
	};
	// Returns 0 when there is no node to ask, so a caller that must tell this case apart has to
	// check for 0.
	access.get_network_master = [](const Object *p_node) {
		const Node *node = Object::cast_to<Node>(p_node);
		return node ? node->get_network_master() : 0;
	};
}

// The type a resource file records for itself, as the first format that takes its path
// reads it without loading anything; empty when no format records one.
static String recorded_resource_type(const String &p_path) {
	// Loaders are asked in the order of the ResourceLoader's list. One that recognizes the path
	// but reports an empty type does not end the search: if loader 0 gives "" and loader 1 gives
	// "Theme", the result is "Theme". Null entries in the list are skipped.
	for (int i = 0; i < ResourceLoader::get_loader_count(); i++) {
		const Ref<ResourceFormatLoader> loader = ResourceLoader::get_loader(i);
		if (loader.is_valid() && loader->recognize_path(p_path)) {
			const String type = loader->get_resource_type(p_path);
			if (type != "") {
				return type;
			}
		}
	}
	// Reached when no loader recognizes the path, or when those that do report no type.
	// load_custom_resource takes this as "unknown", not as a refusal.
	return String();
}

// A custom theme or font named by the project. A file that records another type is refused
// before anything in it is made, so that a path set in the project (or an override file)
// cannot run what such a file would instance; null when refused or not loaded.
static Ref<Resource> load_custom_resource(const String &p_path, const char *p_type) {
	// This must stay ahead of the load call: the type is read from the file while nothing in it
	// has been built yet.
	const String recorded = recorded_resource_type(p_path);
	// The recorded type passes if it is p_type or derives from it. For p_type "Font", a file
	// recorded as "DynamicFont" goes on to the load, while one recorded as "PackedScene" ends here
	// with null. The test relies on ClassDB, so the classes must be registered before this runs.
	// An empty recorded type does not stop the load.
	if (recorded != "" && !ClassDB::is_parent_class(recorded, p_type)) {
		return Ref<Resource>();
	}
	const Ref<Resource> resource = ResourceLoader::load(p_path, p_type);
	// The second test looks at the object itself, not at what the file says, and so also covers a
	// file with no recorded type. A failed load skips this branch and falls to the last return,
	// which is then null too; callers need only one null test for all the cases.
	if (resource.is_valid() && !resource->is_class(p_type)) {
		return Ref<Resource>();
	}
	return resource;
}

// The theme settings, the custom font, the default theme and the custom theme, in that order.
// A custom font or theme that does not load is reported and the run goes on without it.
static void register_theme_settings_and_default_theme() {
	// Without project settings the three values below keep their defaults, false and two empty
	// paths, and the default theme is still created from them.
	ProjectSettings *settings = ProjectSettings::get_singleton();
	bool hidpi = false;
	String custom_theme_path;
	String custom_font_path;
	if (settings) {
		// One set of flags for all three settings, so that they are stored, shown in the editor
		// and marked as needing a restart alike.
		const uint32_t usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_RESTART_IF_CHANGED;
		// The theme is built once, at start: a change of any of the three needs a restart.
		hidpi = settings->define_setting_default("gui/theme/use_hidpi", false, true);
		// Each setting is first defined with its default and then given its property info. The
		// value that define_setting_default returns is the one used further down, so a value set
		// by the project takes the place of the default.
		settings->set_custom_property_info("gui/theme/use_hidpi",
				PropertyInfo(Variant::BOOL, "gui/theme/use_hidpi", PROPERTY_HINT_NONE, "", usage));
		custom_theme_path = settings->define_setting_default("gui/theme/custom", "", true);
		// The hint only guides the file chooser in the editor. It does not bind the stored string,
		// which may name any file; what the file holds is checked by load_custom_resource.
		settings->set_custom_property_info("gui/theme/custom",
				PropertyInfo(Variant::STRING, "gui/theme/custom", PROPERTY_HINT_FILE, "*.tres,*.res,*.theme", usage));
		custom_font_path = settings->define_setting_default("gui/theme/custom_font", "", true);
		settings->set_custom_property_info("gui/theme/custom_font",
				PropertyInfo(Variant::STRING, "gui/theme/custom_font", PROPERTY_HINT_FILE, "*.tres,*.res,*.font", usage));
	}

	// Declared out here because it is used twice: the default theme is built with it, and it
	// becomes the fallback font when a custom theme is set. It stays null when no font is named or
	// the named one is refused.
	Ref<Font> font;
	// An empty path is the default and means that no custom font is wanted, so it is passed over
	// without a report.
	if (custom_font_path != "") {
		font = load_custom_resource(custom_font_path, "Font");
		if (font.is_null()) {
			report_error("register_scene_types", "scene/register_scene_types", 755,
					"Error loading custom font '" + custom_font_path + "'");
		}
	}

	// Runs in every case, with a null font if need be. It has to follow the font, which it takes
	// as an argument, and it comes before the custom theme, so a custom theme that fails to load
	// still leaves the default theme in place.
	create_default_theme(hidpi, font);

	if (custom_theme_path != "") {
		const Ref<Theme> theme = load_custom_resource(custom_theme_path, "Theme");
		if (theme.is_valid()) {
			// Setting the theme is skipped when the same object is already the project theme.
			if (Theme::get_project_theme() != theme) {
				Theme::set_project_theme(theme);
			}
			// The font is made the fallback only together with a custom theme. When there is no
			// custom theme, or it was refused, the font has its effect through
			// create_default_theme alone.
			if (font.is_valid()) {
				Theme::set_fallback_font(font);
			}
		} else {
			report_error("register_scene_types", "scene/register_scene_types", 770,
					"Error loading custom theme '" + custom_theme_path + "'");
		}
	}
}

// Start-up is long: the platform gets a moment between the groups of classes.
static void pause() {
	// Does nothing when there is no OS singleton, so the registration below can call it at any
	// point without a check of its own.
	if (OS *os = OS::get_singleton()) {
		os->give_time_slice();
	}
}

// A list of idle work the scene tree runs after each step; the table outlives a
// registration, so each is added once per process.
static void add_idle_callback_once(void (*p_callback)()) {
	// Static, so it keeps its entries between calls and between registrations; empty slots are
	// null. Slots fill from the front and are never cleared, so the first null marks the end of
	// the used part. The first registration puts the canvas item, particles and spatial material
	// callbacks in slots 0, 1 and 2. A second registration finds each of them there and adds
	// nothing. There must be a slot for every distinct callback passed in, so the array has to
	// grow before a fifth one is added.
	static void (*added[4])() = {};
	// The loop variable is a reference to the slot, which is what lets the assignment below write
	// into the table.
	for (void (*&callback)() : added) {
		if (callback == p_callback) {
			return;
		}
		// An empty slot before any match proves the callback is new. It is noted in the table and
		// handed to the scene tree together; doing only one of the two would either lose the
		// callback or let it be added twice.
		if (!callback) {
			callback = p_callback;
			SceneTree::add_idle_callback(p_callback);
			return;
		}
	}
}

// Creates the format objects and enters them in the loader and saver lists. These three loaders go
// in without the flag that puts a format first. With the flagged ones below, the loaders are asked
// in this order: bitmap font, shader, text, then those registered before this function ran, then
// dynamic font, stream texture and layered texture. recorded_resource_type depends on this order
// when more than one loader accepts a path.
static void register_scene_formats() {
	resource_loader_dynamic_font.create_new();
	ResourceLoader::add_resource_format_loader(resource_loader_dynamic_font);
	resource_loader_stream_texture.create_new();
	ResourceLoader::add_resource_format_loader(resource_loader_stream_texture);
	resource_loader_texture_layered.create_new();
	ResourceLoader::add_resource_format_loader(resource_loader_texture_layered);
	// The formats below are asked before the ones registered earlier, the last one first.
	resource_saver_text.create_new();
	// A plain pointer that owns nothing: the object lives through resource_saver_text and the
	// saver list. unregister_scene_types therefore has to set it back to null when it lets the
	// object go.
	ResourceFormatSaverText::singleton = resource_saver_text.ptr();
	ResourceSaver::add_resource_format_saver(resource_saver_text, true);
	resource_loader_text.create_new();
	// Tied to the life of resource_loader_text in the same way as the saver's pointer above.
	ResourceFormatLoaderText::singleton = resource_loader_text.ptr();
	ResourceLoader::add_resource_format_loader(resource_loader_text, true);
	resource_saver_shader.create_new();
	ResourceSaver::add_resource_format_saver(resource_saver_shader, true);
	resource_loader_shader.create_new();
	ResourceLoader::add_resource_format_loader(resource_loader_shader, true);
	resource_loader_bmfont.create_new();
	ResourceLoader::add_resource_format_loader(resource_loader_bmfont, true);
}

// Takes a loader out of ResourceLoader and then drops our reference, in that order, since the
// reference is what tells ResourceLoader which object to remove. It is passed by reference so that
// the file-level variable itself becomes null; a second call, or a call for a loader never
// created, then does nothing.
template <class T>
static void remove_loader(Ref<T> &r_loader) {
	if (r_loader.is_valid()) {
		ResourceLoader::remove_resource_format_loader(r_loader);
		r_loader.unref();
	}
}

// The counterpart of remove_loader for savers, with the same order and the same result for a null
// reference.
template <class T>
static void remove_saver(Ref<T> &r_saver) {
	if (r_saver.is_valid()) {
		ResourceSaver::remove_resource_format_saver(r_saver);
		r_saver.unref();
	}
}

// The scene's lifecycle notifications that only the engine sends (see
// core/engine_notifications.h): each handler enters the node into a list the engine keeps
// or takes it out, or runs once in the node's life, so a second delivery from a script
// leaves a list naming a node that is gone or drops an entry that is still used.
static void register_engine_only_notifications() {
	// A number is listed together with the class that declares it. NOTIFICATION_ENTER_WORLD shows
	// why: Spatial and Viewport each have their own, and each needs its own row. A new
	// notification that moves a node in or out of an engine list needs only a row here.
	const struct {
		const void *class_tag;
		int what;
	} entries[] = {
		// The tree, the parent's child list, the groups, the processing lists.
		{ Node::get_class_tag_static(), Node::NOTIFICATION_ENTER_TREE },
		{ Node::get_class_tag_static(), Node::NOTIFICATION_EXIT_TREE },
		{ Node::get_class_tag_static(), Node::NOTIFICATION_PARENTED },
		{ Node::get_class_tag_static(), Node::NOTIFICATION_UNPARENTED },
		// Once in a node's life (or once after request_ready).
		{ Node::get_class_tag_static(), Node::NOTIFICATION_READY },
		{ Node::get_class_tag_static(), Node::NOTIFICATION_INSTANCED },
		// The canvas and the viewport's lists of controls and subwindows.
		{ CanvasItem::get_class_tag_static(), CanvasItem::NOTIFICATION_ENTER_CANVAS },
		{ CanvasItem::get_class_tag_static(), CanvasItem::NOTIFICATION_EXIT_CANVAS },
		// The world's scenario, physics space and notifier lists.
		{ Spatial::get_class_tag_static(), Spatial::NOTIFICATION_ENTER_WORLD },
		{ Spatial::get_class_tag_static(), Spatial::NOTIFICATION_EXIT_WORLD },
		{ Viewport::get_class_tag_static(), Viewport::NOTIFICATION_ENTER_WORLD },
		{ Viewport::get_class_tag_static(), Viewport::NOTIFICATION_EXIT_WORLD },
		// The world's camera list.
		{ Camera::get_class_tag_static(), Camera::NOTIFICATION_BECAME_CURRENT },
		{ Camera::get_class_tag_static(), Camera::NOTIFICATION_LOST_CURRENT },
	};
	// The list is built on every registration and thrown away afterwards; what lasts is what
	// engine_notifications::add keeps from each class tag and number.
	for (const auto &entry : entries) {
		engine_notifications::add(entry.class_tag, entry.what);
	}
}

// Brings the whole scene layer up, and is to be matched by unregister_scene_types. The steps are
// not free to move: names and hooks come first, the formats are in place before anything is
// loaded, and the themes come last because they need both the formats and the classes. Several
// init calls between the class entries have a finish call in unregister_scene_types; a new one
// needs its partner there.
void register_scene_types() {
	// Kept when it is already set up, as the core types keep their name table.
	if (!SceneStringNames::get_singleton()) {
		SceneStringNames::create();
	}
	pause();
	// Unique node names count from here on.
	Node::init_node_hrcr();
	// These hooks and the notification list are in place before the first class is entered in
	// ClassDB, and so before the registration below lets a node be created by its class name.
	install_multiplayer_node_access();
	register_engine_only_notifications();
	register_scene_formats();

	pause();
	// These three have their counterparts, finish_names and finish_theme_names, near the end of
	// unregister_scene_types.
	BaseButton::init_names();
	Label::init_theme_names();
	RichTextLabel::init_theme_names();
	// From here on a class is entered in one of two ways. register_class lets scripts and scene
	// files create it by name. register_virtual_class makes the type known, for inheritance and
	// for its methods, but not creatable by name; it suits abstract bases and objects that only
	// the engine hands out. Choosing the wrong one either breaks files that name the class or lets
	// an unusable base be created.
	ClassDB::register_class<Object>();
	ClassDB::register_class<Node>();
	ClassDB::register_virtual_class<InstancePlaceholder>();
	ClassDB::register_class<Viewport>();
	ClassDB::register_class<ViewportTexture>();
	ClassDB::register_class<HTTPRequest>();
	ClassDB::register_class<Timer>();
	ClassDB::register_class<CanvasLayer>();
	ClassDB::register_class<CanvasModulate>();
	ClassDB::register_class<ResourcePreloader>();
	ClassDB::register_class<ButtonGroup>();
	// The common base of the buttons is virtual, while Button, CheckBox, LinkButton and the other
	// concrete ones further down can be created.
	ClassDB::register_virtual_class<BaseButton>();

	pause();
	ClassDB::register_class<ShortCut>();
	ClassDB::register_class<Control>();
	ClassDB::register_class<Button>();
	ClassDB::register_class<Label>();
	// A pattern that comes back below: ScrollBar, Slider, Separator, BoxContainer and
	// SplitContainer are virtual, and only their H and V forms can be created, as an object of the
	// bare base would have no chosen direction.
	ClassDB::register_virtual_class<ScrollBar>();
	ClassDB::register_class<HScrollBar>();
	ClassDB::register_class<VScrollBar>();
	ClassDB::register_class<ProgressBar>();
	ClassDB::register_virtual_class<Slider>();
	ClassDB::register_class<HSlider>();
	ClassDB::register_class<VSlider>();
	ClassDB::register_class<Popup>();
	ClassDB::register_class<PopupPanel>();
	ClassDB::register_class<MenuButton>();
	ClassDB::register_class<CheckBox>();
	ClassDB::register_class<CheckButton>();
	ClassDB::register_class<ToolButton>();
	ClassDB::register_class<LinkButton>();
	ClassDB::register_class<Panel>();
	// The lists are not sorted with bases first: Range stands after ScrollBar, Slider and
	// ProgressBar, which derive from it. The place of a line says nothing about inheritance.
	ClassDB::register_virtual_class<Range>();
	ClassDB::register_class<TooltipPanel>();
	ClassDB::register_class<TooltipLabel>();

	pause();
	ClassDB::register_class<TextureRect>();
	ClassDB::register_class<ColorRect>();
	ClassDB::register_class<NinePatchRect>();
	ClassDB::register_class<ReferenceRect>();
	ClassDB::register_class<AspectRatioContainer>();
	ClassDB::register_class<TabContainer>();
	ClassDB::register_class<Tabs>();
	ClassDB::register_virtual_class<Separator>();
	ClassDB::register_class<HSeparator>();
	ClassDB::register_class<VSeparator>();
	ClassDB::register_class<TextureButton>();
	ClassDB::register_class<Container>();
	ClassDB::register_virtual_class<BoxContainer>();
	ClassDB::register_class<HBoxContainer>();
	ClassDB::register_class<VBoxContainer>();
	ClassDB::register_class<GridContainer>();
	ClassDB::register_class<CenterContainer>();
	ClassDB::register_class<ScrollContainer>();
	ClassDB::register_class<PanelContainer>();

	pause();
	ClassDB::register_class<TextureProgress>();
	ClassDB::register_class<ItemList>();
	ClassDB::register_class<LineEdit>();
	ClassDB::register_class<VideoPlayer>();
	ClassDB::register_class<FileDialog>();
	ClassDB::register_class<PopupMenu>();
	ClassDB::register_class<Tree>();
	ClassDB::register_class<TextEdit>();
	// Virtual because an item belongs to a Tree and is made through the tree's create_item, not on
	// its own.
	ClassDB::register_virtual_class<TreeItem>();
	ClassDB::register_class<OptionButton>();
	ClassDB::register_class<SpinBox>();
	ClassDB::register_class<ColorPicker>();
	ClassDB::register_class<ColorPickerButton>();
	ClassDB::register_class<RichTextLabel>();
	ClassDB::register_class<RichTextEffect>();
	ClassDB::register_class<CharFXTransform>();
	ClassDB::register_class<PopupDialog>();
	ClassDB::register_class<WindowDialog>();
	ClassDB::register_class<AcceptDialog>();
	ClassDB::register_class<ConfirmationDialog>();
	ClassDB::register_class<MarginContainer>();
	ClassDB::register_class<ViewportContainer>();
	ClassDB::register_virtual_class<SplitContainer>();
	ClassDB::register_class<HSplitContainer>();
	ClassDB::register_class<VSplitContainer>();
	ClassDB::register_class<GraphNode>();
	ClassDB::register_class<GraphEdit>();

	pause();
	ClassDB::register_class<Skin>();
	// Virtual because a reference of this kind comes from a Skeleton when a skin is registered
	// with it.
	ClassDB::register_virtual_class<SkinReference>();
	ClassDB::register_class<Spatial>();
	ClassDB::register_virtual_class<SpatialGizmo>();
	ClassDB::register_class<Skeleton>();
	ClassDB::register_class<AnimationPlayer>();
	ClassDB::register_class<Tween>();
	ClassDB::register_class<AnimationTreePlayer>();
	ClassDB::register_class<AnimationTree>();
	// AnimationNode and AnimationRootNode are bases of the blend nodes below and yet are
	// registered as creatable, unlike most bases in these lists.
	ClassDB::register_class<AnimationNode>();
	ClassDB::register_class<AnimationRootNode>();
	ClassDB::register_class<AnimationNodeBlendTree>();
	ClassDB::register_class<AnimationNodeBlendSpace1D>();
	ClassDB::register_class<AnimationNodeBlendSpace2D>();
	ClassDB::register_class<AnimationNodeStateMachine>();
	ClassDB::register_class<AnimationNodeStateMachinePlayback>();
	ClassDB::register_class<AnimationNodeStateMachineTransition>();
	ClassDB::register_class<AnimationNodeOutput>();
	ClassDB::register_class<AnimationNodeOneShot>();
	ClassDB::register_class<AnimationNodeAnimation>();
	ClassDB::register_class<AnimationNodeAdd2>();
	ClassDB::register_class<AnimationNodeAdd3>();
	ClassDB::register_class<AnimationNodeBlend2>();
	ClassDB::register_class<AnimationNodeBlend3>();
	ClassDB::register_class<AnimationNodeTimeScale>();
	ClassDB::register_class<AnimationNodeTimeSeek>();
	ClassDB::register_class<AnimationNodeTransition>();

	pause();
	// VisualInstance and GeometryInstance are bases only, as are SpriteBase3D and Light further
	// down; the sprites, lights, meshes and particles are what a scene can name.
	ClassDB::register_virtual_class<VisualInstance>();
	ClassDB::register_virtual_class<GeometryInstance>();
	ClassDB::register_class<Camera>();
	ClassDB::register_class<ClippedCamera>();
	ClassDB::register_class<Listener>();
	ClassDB::register_class<ARVRCamera>();
	ClassDB::register_class<ARVRController>();
	ClassDB::register_class<ARVRAnchor>();
	ClassDB::register_class<ARVROrigin>();
	ClassDB::register_class<InterpolatedCamera>();
	ClassDB::register_class<MeshInstance>();
	ClassDB::register_class<ImmediateGeometry>();
	ClassDB::register_virtual_class<SpriteBase3D>();
	ClassDB::register_class<Sprite3D>();
	ClassDB::register_class<AnimatedSprite3D>();
	ClassDB::register_virtual_class<Light>();
	ClassDB::register_class<DirectionalLight>();
	ClassDB::register_class<OmniLight>();
	ClassDB::register_class<SpotLight>();
	ClassDB::register_class<ReflectionProbe>();
	ClassDB::register_class<GIProbe>();
	ClassDB::register_class<GIProbeData>();
	ClassDB::register_class<BakedLightmap>();
	ClassDB::register_class<BakedLightmapData>();
	ClassDB::register_class<Particles>();
	ClassDB::register_class<CPUParticles>();
	ClassDB::register_class<Position3D>();
	ClassDB::register_class<NavigationMeshInstance>();
	ClassDB::register_class<NavigationMesh>();
	ClassDB::register_class<Navigation>();
	// Has to be registered before the call below can find it by name. Disabling a class leaves its
	// entry in ClassDB but stops it from being created by name until it is enabled again.
	ClassDB::register_class<RootMotionView>();
	// Shown only by the editor.
	ClassDB::set_class_enabled("RootMotionView", false);

	pause();
	// CollisionObject and PhysicsBody are virtual, and the bodies and areas built on them are
	// creatable. The 2D list further down makes the same split with CollisionObject2D and
	// PhysicsBody2D.
	ClassDB::register_virtual_class<CollisionObject>();
	ClassDB::register_virtual_class<PhysicsBody>();
	ClassDB::register_class<StaticBody>();
	ClassDB::register_class<RigidBody>();
	ClassDB::register_class<KinematicCollision>();
	ClassDB::register_class<KinematicBody>();
	ClassDB::register_class<SpringArm>();
	ClassDB::register_class<PhysicalBone>();
	ClassDB::register_class<SoftBody>();
	ClassDB::register_class<SkeletonIK>();
	ClassDB::register_class<BoneAttachment>();
	ClassDB::register_class<VehicleBody>();
	ClassDB::register_class<VehicleWheel>();
	ClassDB::register_class<Area>();
	ClassDB::register_class<ProximityGroup>();
	ClassDB::register_class<CollisionShape>();
	ClassDB::register_class<CollisionPolygon>();
	ClassDB::register_class<RayCast>();
	ClassDB::register_class<MultiMeshInstance>();
	ClassDB::register_class<Curve3D>();
	ClassDB::register_class<Path>();
	ClassDB::register_class<PathFollow>();
	ClassDB::register_class<VisibilityNotifier>();
	ClassDB::register_class<VisibilityEnabler>();
	ClassDB::register_class<WorldEnvironment>();
	ClassDB::register_class<RemoteTransform>();
	// The base is virtual, so a scene has to name one of the five concrete joints that follow.
	ClassDB::register_virtual_class<Joint>();
	ClassDB::register_class<PinJoint>();
	ClassDB::register_class<HingeJoint>();
	ClassDB::register_class<SliderJoint>();
	ClassDB::register_class<ConeTwistJoint>();
	ClassDB::register_class<Generic6DOFJoint>();

	pause();
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		// The test for the singleton comes first so that the method is not called on a null
		// pointer; without an OS the preference counts as false.
		const bool preference = OS::get_singleton() && OS::get_singleton()->swap_ok_cancel_preference();
		// The platform's preference serves only as the default, so a value set by the project
		// takes precedence over it. Without project settings this block is skipped and
		// AcceptDialog keeps its own state.
		AcceptDialog::set_swap_ok_cancel(settings->define_setting_default("gui/common/swap_ok_cancel", preference));
	}

	ClassDB::register_class<Shader>();
	ClassDB::register_class<VisualShader>();
	// VisualShaderNode, VisualShaderNodeOutput and VisualShaderNodeUniform are the virtual ones in
	// this group. The rest can be created by name, and that is how a saved visual shader gets its
	// nodes back, so removing a line would break the shaders that use that node.
	ClassDB::register_virtual_class<VisualShaderNode>();
	ClassDB::register_class<VisualShaderNodeCustom>();
	ClassDB::register_class<VisualShaderNodeInput>();
	ClassDB::register_virtual_class<VisualShaderNodeOutput>();
	ClassDB::register_class<VisualShaderNodeGroupBase>();
	ClassDB::register_class<VisualShaderNodeScalarConstant>();
	ClassDB::register_class<VisualShaderNodeBooleanConstant>();
	ClassDB::register_class<VisualShaderNodeColorConstant>();
	ClassDB::register_class<VisualShaderNodeVec3Constant>();
	ClassDB::register_class<VisualShaderNodeTransformConstant>();
	ClassDB::register_class<VisualShaderNodeScalarOp>();
	ClassDB::register_class<VisualShaderNodeVectorOp>();
	ClassDB::register_class<VisualShaderNodeColorOp>();
	ClassDB::register_class<VisualShaderNodeTransformMult>();
	ClassDB::register_class<VisualShaderNodeTransformVecMult>();
	ClassDB::register_class<VisualShaderNodeScalarFunc>();
	ClassDB::register_class<VisualShaderNodeVectorFunc>();
	ClassDB::register_class<VisualShaderNodeColorFunc>();
	ClassDB::register_class<VisualShaderNodeTransformFunc>();
	ClassDB::register_class<VisualShaderNodeDotProduct>();
	ClassDB::register_class<VisualShaderNodeVectorLen>();
	ClassDB::register_class<VisualShaderNodeDeterminant>();
	ClassDB::register_class<VisualShaderNodeScalarDerivativeFunc>();
	ClassDB::register_class<VisualShaderNodeVectorDerivativeFunc>();
	ClassDB::register_class<VisualShaderNodeScalarClamp>();
	ClassDB::register_class<VisualShaderNodeVectorClamp>();
	ClassDB::register_class<VisualShaderNodeFaceForward>();
	ClassDB::register_class<VisualShaderNodeOuterProduct>();
	ClassDB::register_class<VisualShaderNodeVectorScalarStep>();
	ClassDB::register_class<VisualShaderNodeScalarSmoothStep>();
	ClassDB::register_class<VisualShaderNodeVectorSmoothStep>();
	ClassDB::register_class<VisualShaderNodeVectorScalarSmoothStep>();
	ClassDB::register_class<VisualShaderNodeVectorDistance>();
	ClassDB::register_class<VisualShaderNodeVectorRefract>();
	ClassDB::register_class<VisualShaderNodeScalarInterp>();
	ClassDB::register_class<VisualShaderNodeVectorInterp>();
	ClassDB::register_class<VisualShaderNodeVectorScalarMix>();
	ClassDB::register_class<VisualShaderNodeVectorCompose>();
	ClassDB::register_class<VisualShaderNodeTransformCompose>();
	ClassDB::register_class<VisualShaderNodeVectorDecompose>();
	ClassDB::register_class<VisualShaderNodeTransformDecompose>();
	ClassDB::register_class<VisualShaderNodeTexture>();
	ClassDB::register_class<VisualShaderNodeCubeMap>();
	ClassDB::register_virtual_class<VisualShaderNodeUniform>();
	ClassDB::register_class<VisualShaderNodeUniformRef>();
	ClassDB::register_class<VisualShaderNodeScalarUniform>();
	ClassDB::register_class<VisualShaderNodeBooleanUniform>();
	ClassDB::register_class<VisualShaderNodeColorUniform>();
	ClassDB::register_class<VisualShaderNodeVec3Uniform>();
	ClassDB::register_class<VisualShaderNodeTransformUniform>();
	ClassDB::register_class<VisualShaderNodeTextureUniform>();
	ClassDB::register_class<VisualShaderNodeTextureUniformTriplanar>();
	ClassDB::register_class<VisualShaderNodeCubeMapUniform>();
	ClassDB::register_class<VisualShaderNodeIf>();
	ClassDB::register_class<VisualShaderNodeSwitch>();
	ClassDB::register_class<VisualShaderNodeScalarSwitch>();
	ClassDB::register_class<VisualShaderNodeFresnel>();
	ClassDB::register_class<VisualShaderNodeExpression>();
	ClassDB::register_class<VisualShaderNodeGlobalExpression>();
	ClassDB::register_class<VisualShaderNodeIs>();
	ClassDB::register_class<VisualShaderNodeCompare>();
	ClassDB::register_class<ShaderMaterial>();
	// Virtual: Node2D below and Control above are the creatable classes that draw on a canvas.
	ClassDB::register_virtual_class<CanvasItem>();
	ClassDB::register_class<CanvasItemMaterial>();
	// The callback stays in the scene tree's list for the life of the process, while the shared
	// state set up on the next line is made on each registration and ended by finish_shared_state.
	// That is why the two use different means: one guarded by a table, the other by a matching
	// call.
	add_idle_callback_once(CanvasItemMaterial::flush_pending_materials);
	CanvasItemMaterial::init_shared_state();

	ClassDB::register_class<Node2D>();
	ClassDB::register_class<CPUParticles2D>();
	ClassDB::register_class<Particles2D>();
	ClassDB::register_class<Sprite>();
	ClassDB::register_class<SpriteFrames>();
	ClassDB::register_class<AnimatedSprite>();
	ClassDB::register_class<Position2D>();
	ClassDB::register_class<Line2D>();
	ClassDB::register_class<MeshInstance2D>();
	ClassDB::register_class<MultiMeshInstance2D>();
	ClassDB::register_virtual_class<CollisionObject2D>();
	ClassDB::register_virtual_class<PhysicsBody2D>();
	ClassDB::register_class<StaticBody2D>();
	ClassDB::register_class<RigidBody2D>();
	ClassDB::register_class<KinematicBody2D>();
	ClassDB::register_class<KinematicCollision2D>();
	ClassDB::register_class<Area2D>();
	ClassDB::register_class<CollisionShape2D>();
	ClassDB::register_class<CollisionPolygon2D>();
	ClassDB::register_class<RayCast2D>();
	ClassDB::register_class<VisibilityNotifier2D>();
	ClassDB::register_class<VisibilityEnabler2D>();
	ClassDB::register_class<Polygon2D>();
	ClassDB::register_class<Skeleton2D>();
	ClassDB::register_class<Bone2D>();
	ClassDB::register_class<Light2D>();
	ClassDB::register_class<LightOccluder2D>();
	ClassDB::register_class<OccluderPolygon2D>();
	ClassDB::register_class<YSort>();
	ClassDB::register_class<BackBufferCopy>();

	pause();
	ClassDB::register_class<Camera2D>();
	ClassDB::register_virtual_class<Joint2D>();
	ClassDB::register_class<PinJoint2D>();
	ClassDB::register_class<GrooveJoint2D>();
	ClassDB::register_class<DampedSpringJoint2D>();
	ClassDB::register_class<TileSet>();
	ClassDB::register_class<TileMap>();
	ClassDB::register_class<ParallaxBackground>();
	ClassDB::register_class<ParallaxLayer>();
	ClassDB::register_class<TouchScreenButton>();
	ClassDB::register_class<RemoteTransform2D>();

	pause();
	ClassDB::register_class<ParticlesMaterial>();
	// The same pairing as for the canvas item material: the callback goes in once per process, and
	// the shader names are set up on each registration and ended by finish_shader_names.
	add_idle_callback_once(ParticlesMaterial::flush_dirty_materials);
	ParticlesMaterial::init_shader_names();

	// Mesh is virtual, with ArrayMesh as the general class that can be created; PrimitiveMesh is
	// likewise only the base of the ready-made forms below it. The name "Mesh" gets a second use
	// near the end, among the compatibility names.
	ClassDB::register_virtual_class<Mesh>();
	ClassDB::register_class<ArrayMesh>();
	ClassDB::register_class<MultiMesh>();
	ClassDB::register_class<SurfaceTool>();
	ClassDB::register_class<MeshDataTool>();
	ClassDB::register_virtual_class<PrimitiveMesh>();
	ClassDB::register_class<CapsuleMesh>();
	ClassDB::register_class<CubeMesh>();
	ClassDB::register_class<CylinderMesh>();
	ClassDB::register_class<PlaneMesh>();
	ClassDB::register_class<PrismMesh>();
	ClassDB::register_class<QuadMesh>();
	ClassDB::register_class<SphereMesh>();
	ClassDB::register_class<PointMesh>();

	ClassDB::register_virtual_class<Material>();
	ClassDB::register_class<SpatialMaterial>();
	// The third and last callback, which takes slot 2 of the table in add_idle_callback_once.
	add_idle_callback_once(SpatialMaterial::flush_dirty_materials);
	SpatialMaterial::init_shader_names();

	ClassDB::register_class<MeshLibrary>();

	pause();
	// The 3D shapes share this virtual base, so code that expects any shape can check against one
	// registered name. Shape2D plays the same part for the 2D shapes.
	ClassDB::register_virtual_class<Shape>();
	ClassDB::register_class<RayShape>();
	ClassDB::register_class<SphereShape>();
	ClassDB::register_class<BoxShape>();
	ClassDB::register_class<CapsuleShape>();
	ClassDB::register_class<CylinderShape>();
	ClassDB::register_class<HeightMapShape>();
	ClassDB::register_class<PlaneShape>();
	ClassDB::register_class<ConvexPolygonShape>();
	ClassDB::register_class<ConcavePolygonShape>();

	pause();
	ClassDB::register_class<SpatialVelocityTracker>();
	ClassDB::register_class<PhysicsMaterial>();
	ClassDB::register_class<World>();
	ClassDB::register_class<Environment>();
	ClassDB::register_class<World2D>();
	// Texture, Sky, TextureLayered, Font and StyleBox are the virtual bases in this group, each
	// with its concrete classes listed after it.
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_virtual_class<Sky>();
	ClassDB::register_class<PanoramaSky>();
	ClassDB::register_class<ProceduralSky>();
	ClassDB::register_class<StreamTexture>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_class<AtlasTexture>();
	ClassDB::register_class<MeshTexture>();
	ClassDB::register_class<LargeTexture>();
	ClassDB::register_class<CurveTexture>();
	ClassDB::register_class<GradientTexture>();
	ClassDB::register_class<ProxyTexture>();
	ClassDB::register_class<AnimatedTexture>();
	ClassDB::register_class<CameraTexture>();
	ClassDB::register_class<ExternalTexture>();
	ClassDB::register_class<CubeMap>();
	ClassDB::register_virtual_class<TextureLayered>();
	ClassDB::register_class<Texture3D>();
	ClassDB::register_class<TextureArray>();
	ClassDB::register_class<Animation>();
	// load_custom_resource checks a custom font against the name "Font" and follows the
	// inheritance in ClassDB. This entry and those of the concrete fonts therefore have to be made
	// before register_theme_settings_and_default_theme is called, or a file recorded as
	// "DynamicFont" could not be matched to "Font".
	ClassDB::register_virtual_class<Font>();
	ClassDB::register_class<BitmapFont>();
	ClassDB::register_class<Curve>();
	ClassDB::register_class<TextFile>();
	ClassDB::register_class<DynamicFontData>();
	ClassDB::register_class<DynamicFont>();
	// Entered through a method of its own and not through the templates used around it. The live
	// font state on the next line must be ready before the theme step at the end, which may load a
	// dynamic font; finish_live_fonts is its counterpart.
	DynamicFontAtSize::register_class_entry();
	DynamicFont::initialize_live_fonts();
	ClassDB::register_virtual_class<StyleBox>();
	ClassDB::register_class<StyleBoxEmpty>();
	ClassDB::register_class<StyleBoxTexture>();
	ClassDB::register_class<StyleBoxFlat>();
	ClassDB::register_class<StyleBoxLine>();
	// The name that a custom theme is checked against, so it too has to precede the theme step.
	ClassDB::register_class<Theme>();
	ClassDB::register_class<PolygonPathFinder>();
	ClassDB::register_class<BitMap>();
	ClassDB::register_class<Gradient>();

	pause();
	ClassDB::register_class<AudioStreamPlayer>();
	ClassDB::register_class<AudioStreamPlayer2D>();
	ClassDB::register_class<AudioStreamPlayer3D>();
	ClassDB::register_virtual_class<VideoStream>();
	ClassDB::register_class<AudioStreamSample>();
	// The two playback classes are virtual because a playback is made by its stream, not by name.
	ClassDB::register_virtual_class<VideoStreamPlayback>();
	ClassDB::register_virtual_class<AudioStreamPlaybackSample>();

	pause();
	ClassDB::register_virtual_class<Shape2D>();
	ClassDB::register_class<LineShape2D>();
	ClassDB::register_class<SegmentShape2D>();
	ClassDB::register_class<RayShape2D>();
	ClassDB::register_class<CircleShape2D>();
	ClassDB::register_class<RectangleShape2D>();
	ClassDB::register_class<CapsuleShape2D>();
	ClassDB::register_class<ConvexPolygonShape2D>();
	ClassDB::register_class<ConcavePolygonShape2D>();
	ClassDB::register_class<Curve2D>();
	ClassDB::register_class<Path2D>();
	ClassDB::register_class<PathFollow2D>();
	ClassDB::register_class<Navigation2D>();
	ClassDB::register_class<NavigationPolygon>();
	ClassDB::register_class<NavigationPolygonInstance>();

	pause();
	// SceneState is virtual since it is obtained from a PackedScene, and SceneTreeTimer since it
	// comes from the scene tree's create_timer.
	ClassDB::register_virtual_class<SceneState>();
	ClassDB::register_class<PackedScene>();
	ClassDB::register_class<SceneTree>();
	ClassDB::register_virtual_class<SceneTreeTimer>();
	// Old name first, the class that stands in for it second; this lets files saved under the old
	// names still load. All three targets are registered above. "Mesh" differs from the other two:
	// it is still a registered class, but a virtual one that cannot be created, so ArrayMesh is
	// made in its place.
	ClassDB::add_compatibility_name("ImageSkyBox", "PanoramaSky");
	ClassDB::add_compatibility_name("FixedSpatialMaterial", "SpatialMaterial");
	ClassDB::add_compatibility_name("Mesh", "ArrayMesh");

	pause();
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		// Interleaved: layer 1 of each group, then layer 2, and so on.
		static const char *const groups[] = { "2d_render", "2d_physics", "3d_render", "3d_physics" };
		// Defines 4 groups times 20 layers, 80 settings, each empty until the project names the
		// layer. The first four are layer_names/2d_render/layer_1, layer_names/2d_physics/layer_1,
		// layer_names/3d_render/layer_1 and layer_names/3d_physics/layer_1; the fifth is
		// layer_names/2d_render/layer_2.
		for (int i = 1; i <= 20; i++) {
			for (const char *group : groups) {
				// The first piece is wrapped in String so that + joins strings; two plain
				// character pointers cannot be added.
				settings->define_setting_default(String("layer_names/") + group + "/layer_" + String::from_int64(i), "");
			}
		}
	}

	// Kept as the last step: it may load a font and a theme from files, which calls on the format
	// loaders, the class entries and the live font state all set up above.
	register_theme_settings_and_default_theme();
}

// Takes down what register_scene_types put into other classes. The ClassDB entries and the idle
// callbacks are not removed here; the callbacks staying behind is the reason
// add_idle_callback_once remembers what it has added.
void unregister_scene_types() {
	// Setting empty references makes Theme let go of the themes, icon, style and font it holds. It
	// is done first because these may be the last holders of fonts, and fonts have to be gone
	// before finish_live_fonts ends their shared state.
	Theme::set_project_theme(Ref<Theme>());
	Theme::set_default_theme(Ref<Theme>());
	Theme::set_fallback_icon(Ref<Texture>());
	Theme::set_fallback_style(Ref<StyleBox>());
	Theme::set_fallback_font(Ref<Font>());

	// Each loader is found by its own reference and not by its place in the list, so this order
	// need not mirror the one at start.
	remove_loader(resource_loader_dynamic_font);
	remove_loader(resource_loader_texture_layered);
	remove_loader(resource_loader_stream_texture);
	// Follows both the release of the theme fonts and the removal of the dynamic font loader, so
	// that neither of them still holds or makes a dynamic font through this code.
	DynamicFont::finish_live_fonts();

	remove_saver(resource_saver_text);
	ResourceFormatSaverText::singleton = nullptr;
	// The plain pointer is cleared while the loader still exists, because remove_loader below may
	// free it. If the loader was never created there is nothing to clear.
	if (resource_loader_text.is_valid()) {
		ResourceFormatLoaderText::singleton = nullptr;
	}
	remove_loader(resource_loader_text);
	remove_saver(resource_saver_shader);
	remove_loader(resource_loader_shader);
	remove_loader(resource_loader_bmfont);

	// From here on come the counterparts of the init calls made between the class entries, after
	// the themes and the format objects, which can themselves hold or create materials, have been
	// let go.
	SpatialMaterial::finish_shader_names();
	ParticlesMaterial::finish_shader_names();
	CanvasItemMaterial::finish_shared_state();

	Label::finish_theme_names();
	RichTextLabel::finish_theme_names();
	BaseButton::finish_names();
	// Replaces the whole table with a fresh one, so none of the hooks installed by
	// install_multiplayer_node_access stays behind in core. A hook added there later is covered
	// without a change here.
	MultiplayerAPI::node_access = MultiplayerAPI::NodeAccess();
	Node::finish_node_hrcr();

	// The names are created first at start and released last here, so they are there for every
	// finish call above.
	SceneStringNames::release();
}
