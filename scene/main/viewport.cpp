#include "scene/main/viewport.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"

void Viewport::register_methods() {
	ClassDB::bind_method("set_size", &Viewport::set_size);
	ClassDB::bind_method("get_size", &Viewport::get_size);
	ClassDB::bind_method("set_world", &Viewport::set_world);
	ClassDB::bind_method("get_world", &Viewport::get_world);
	ClassDB::bind_method("set_attach_to_screen_rect", &Viewport::set_attach_to_screen_rect);
	ClassDB::bind_method("get_attach_to_screen_rect", &Viewport::get_attach_to_screen_rect);
	ClassDB::bind_method("set_size_override", &Viewport::set_size_override, Size2(-1, -1), Vector2());
	ClassDB::bind_method("get_size_override", &Viewport::get_size_override);
	ClassDB::bind_method("is_size_override_enabled", &Viewport::is_size_override_enabled);
	ClassDB::bind_method("set_size_override_stretch", &Viewport::set_size_override_stretch);
	ClassDB::bind_method("is_size_override_stretch_enabled", &Viewport::is_size_override_stretch_enabled);
	ClassDB::bind_method("set_handle_input_locally", &Viewport::set_handle_input_locally);
	ClassDB::bind_method("is_handling_input_locally", &Viewport::is_handling_input_locally);
	ClassDB::bind_method("set_as_audio_listener", &Viewport::set_as_audio_listener);
	ClassDB::bind_method("is_audio_listener", &Viewport::is_audio_listener);
	ClassDB::bind_method("set_as_audio_listener_2d", &Viewport::set_as_audio_listener_2d);
	ClassDB::bind_method("is_audio_listener_2d", &Viewport::is_audio_listener_2d);
	ClassDB::bind_method("set_msaa", &Viewport::set_msaa);
	ClassDB::bind_method("get_msaa", &Viewport::get_msaa);
	ClassDB::bind_method("set_use_fxaa", &Viewport::set_use_fxaa);
	ClassDB::bind_method("get_use_fxaa", &Viewport::get_use_fxaa);
	ClassDB::bind_method("set_use_debanding", &Viewport::set_use_debanding);
	ClassDB::bind_method("get_use_debanding", &Viewport::get_use_debanding);
	ClassDB::bind_method("set_hdr", &Viewport::set_hdr);
	ClassDB::bind_method("get_hdr", &Viewport::get_hdr);
	ClassDB::bind_method("set_physics_object_picking", &Viewport::set_physics_object_picking);
	ClassDB::bind_method("get_physics_object_picking", &Viewport::get_physics_object_picking);

	// Reached by name through the "_viewports" group.
	ClassDB::bind_method("_process_picking", &Viewport::_process_picking);
	ClassDB::bind_method("update_worlds", &Viewport::update_worlds);
	ClassDB::bind_method("_vp_input", &Viewport::_vp_input);
	ClassDB::bind_method("_vp_unhandled_input", &Viewport::_vp_unhandled_input);
	ClassDB::bind_method("_vp_input_text", &Viewport::_vp_input_text);
}

String Viewport::_input_group(const char *p_prefix) const {
	return String(p_prefix) + String::from_int64(int64_t(get_instance_id()));
}

void Viewport::set_size_override(bool p_enable, const Size2 &p_size, const Vector2 &p_margin) {
	size_override = p_enable;
	size_override_size = p_size;
	size_override_margin = p_margin;
}

void Viewport::set_shadow_atlas_quadrant_subdiv(int p_quadrant, int p_subdiv) {
	ERR_FAIL_INDEX(p_quadrant, 4);
	shadow_atlas_quadrant_subdiv[p_quadrant] = p_subdiv;
}

int Viewport::get_shadow_atlas_quadrant_subdiv(int p_quadrant) const {
	ERR_FAIL_INDEX_V(p_quadrant, 4, 0);
	return shadow_atlas_quadrant_subdiv[p_quadrant];
}

void Viewport::set_world(const Ref<World> &p_world) {
	world = p_world;
}

Ref<World> Viewport::get_world() const {
	return world;
}

void Viewport::_vp_input(const Ref<InputEvent> &p_event) {
	if (!is_inside_tree() || p_event.is_null()) {
		return;
	}
	get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, _input_group("_vp_input"), "_input", p_event);
}

void Viewport::_vp_unhandled_input(const Ref<InputEvent> &p_event) {
	if (!is_inside_tree() || p_event.is_null()) {
		return;
	}
	get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, _input_group("_vp_unhandled_input"),
			"_unhandled_input", p_event);
}

void Viewport::set_world_2d(const Ref<World2D> &p_world_2d) {
	if (world_2d == p_world_2d || p_world_2d.is_null()) {
		return;
	}
	if (is_inside_tree() && world_2d.is_valid()) {
		world_2d->_remove_viewport(this);
	}
	world_2d = p_world_2d;
	if (is_inside_tree()) {
		world_2d->_register_viewport(this);
	}
}

Ref<World2D> Viewport::get_world_2d() const {
	if (world_2d.is_null()) {
		world_2d.create_new();
		if (is_inside_tree()) {
			world_2d->_register_viewport(const_cast<Viewport *>(this));
		}
	}
	return world_2d;
}

Rect2 Viewport::get_visible_rect() const {
	Size2 visible = size;
	if (visible == Size2() && OS::get_singleton()) {
		visible = OS::get_singleton()->get_window_size();
	}
	if (size_override) {
		visible = size_override_size;
	}
	return Rect2(Point2(), visible);
}

void Viewport::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			if (world_2d.is_valid()) {
				world_2d->_register_viewport(this);
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			if (world_2d.is_valid()) {
				world_2d->_remove_viewport(this);
			}
			break;
		default:
			break;
	}
}

Viewport::Viewport() {
	add_to_group("_viewports");
}

Viewport::~Viewport() {
}
