/*
 * Builds and frees one table of interned names that the rest of the scene layer reads through a
 * single static pointer. create() allocates raw memory, zeroes it, constructs the table in place
 * and only then sets the pointer; release() undoes those steps in reverse. The constructor does
 * the interning, one static_string_name() call per StringName field, while the one NodePath field
 * is built straight from its text. The pointer doubles as the state flag: null means there is no
 * table, which create() requires and release() checks for.
 */
#include "scene/scene_string_names.h"

#include <cstring>
#include <new>

#include "core/os/memory.h"

// Null before create(), after release(), and also after a create() whose allocation failed. It is
// a plain pointer with no lock or atomic around it, so create() and release() have to run while no
// other thread is reading the table.
SceneStringNames *SceneStringNames::singleton = nullptr;

// Fields are initialized in the order the class declares them, whatever the order written here, so
// the list keeps the declaration order. A new name needs both a field and an entry here; a field
// left out of the list would still compile but would not hold its text. A misspelt literal
// compiles too, and gives a name that matches no signal, method or property. Where the text cannot
// be a C++ identifier the field has a name of its own: shader_unshaded holds "shader/unshaded",
// and _default holds "default" because that word is a keyword. Pairs such as gui_input and
// _gui_input are two distinct names.
SceneStringNames::SceneStringNames() :
		_estimate_cost(static_string_name("_estimate_cost")),
		_compute_cost(static_string_name("_compute_cost")),
		resized(static_string_name("resized")),
		dot(static_string_name(".")),
		doubledot(static_string_name("..")),
		draw(static_string_name("draw")),
		hide(static_string_name("hide")),
		visibility_changed(static_string_name("visibility_changed")),
		input_event(static_string_name("input_event")),
		_input_event(static_string_name("_input_event")),
		gui_input(static_string_name("gui_input")),
		_gui_input(static_string_name("_gui_input")),
		item_rect_changed(static_string_name("item_rect_changed")),
		shader(static_string_name("shader")),
		shader_unshaded(static_string_name("shader/unshaded")),
		shader_shading_mode(static_string_name("shader/shading_mode")),
		tree_entered(static_string_name("tree_entered")),
		tree_exiting(static_string_name("tree_exiting")),
		tree_exited(static_string_name("tree_exited")),
		ready(static_string_name("ready")),
		size_flags_changed(static_string_name("size_flags_changed")),
		minimum_size_changed(static_string_name("minimum_size_changed")),
		sleeping_state_changed(static_string_name("sleeping_state_changed")),
		idle(static_string_name("idle")),
		iteration(static_string_name("iteration")),
		update(static_string_name("update")),
		updated(static_string_name("updated")),
		line_separation(static_string_name("line_separation")),
		mouse_entered(static_string_name("mouse_entered")),
		mouse_exited(static_string_name("mouse_exited")),
		focus_entered(static_string_name("focus_entered")),
		focus_exited(static_string_name("focus_exited")),
		sort_children(static_string_name("sort_children")),
		finished(static_string_name("finished")),
		emission_finished(static_string_name("emission_finished")),
		animation_finished(static_string_name("animation_finished")),
		animation_changed(static_string_name("animation_changed")),
		animation_started(static_string_name("animation_started")),
		body_shape_entered(static_string_name("body_shape_entered")),
		body_entered(static_string_name("body_entered")),
		body_shape_exited(static_string_name("body_shape_exited")),
		body_exited(static_string_name("body_exited")),
		area_shape_entered(static_string_name("area_shape_entered")),
		area_shape_exited(static_string_name("area_shape_exited")),
		_body_inout(static_string_name("_body_inout")),
		_area_inout(static_string_name("_area_inout")),
		_get_gizmo_geometry(static_string_name("_get_gizmo_geometry")),
		_can_gizmo_scale(static_string_name("_can_gizmo_scale")),
		_physics_process(static_string_name("_physics_process")),
		_process(static_string_name("_process")),
		_enter_world(static_string_name("_enter_world")),
		_exit_world(static_string_name("_exit_world")),
		_enter_tree(static_string_name("_enter_tree")),
		_exit_tree(static_string_name("_exit_tree")),
		_draw(static_string_name("_draw")),
		_input(static_string_name("_input")),
		_ready(static_string_name("_ready")),
		_unhandled_input(static_string_name("_unhandled_input")),
		_unhandled_key_input(static_string_name("_unhandled_key_input")),
		_pressed(static_string_name("_pressed")),
		_toggled(static_string_name("_toggled")),
		_update_scroll(static_string_name("_update_scroll")),
		_update_xform(static_string_name("_update_xform")),
		_clips_input(static_string_name("_clips_input")),
		_proxgroup_add(static_string_name("_proxgroup_add")),
		_proxgroup_remove(static_string_name("_proxgroup_remove")),
		grouped(static_string_name("grouped")),
		ungrouped(static_string_name("ungrouped")),
		has_point(static_string_name("has_point")),
		get_drag_data(static_string_name("get_drag_data")),
		can_drop_data(static_string_name("can_drop_data")),
		drop_data(static_string_name("drop_data")),
		screen_entered(static_string_name("screen_entered")),
		screen_exited(static_string_name("screen_exited")),
		viewport_entered(static_string_name("viewport_entered")),
		viewport_exited(static_string_name("viewport_exited")),
		camera_entered(static_string_name("camera_entered")),
		camera_exited(static_string_name("camera_exited")),
		_body_enter_tree(static_string_name("_body_enter_tree")),
		_body_exit_tree(static_string_name("_body_exit_tree")),
		_area_enter_tree(static_string_name("_area_enter_tree")),
		_area_exit_tree(static_string_name("_area_exit_tree")),
		changed(static_string_name("changed")),
		_shader_changed(static_string_name("_shader_changed")),
		_spatial_editor_group(static_string_name("_spatial_editor_group")),
		_request_gizmo(static_string_name("_request_gizmo")),
		offset(static_string_name("offset")),
		unit_offset(static_string_name("unit_offset")),
		rotation_mode(static_string_name("rotation_mode")),
		rotate(static_string_name("rotate")),
		v_offset(static_string_name("v_offset")),
		h_offset(static_string_name("h_offset")),
		position(static_string_name("position")),
		rotation_degrees(static_string_name("rotation_degrees")),
		scale(static_string_name("scale")),
		_update_remote(static_string_name("_update_remote")),
		_update_pairs(static_string_name("_update_pairs")),
		area_entered(static_string_name("area_entered")),
		area_exited(static_string_name("area_exited")),
		_get_minimum_size(static_string_name("_get_minimum_size")),
		_im_update(static_string_name("_im_update")),
		_queue_update(static_string_name("_queue_update")),
		baked_light_changed(static_string_name("baked_light_changed")),
		_baked_light_changed(static_string_name("_baked_light_changed")),
		_mouse_enter(static_string_name("_mouse_enter")),
		_mouse_exit(static_string_name("_mouse_exit")),
		frame_changed(static_string_name("frame_changed")),
		playback_speed(static_string_name("playback/speed")),
		playback_active(static_string_name("playback/active")),
		autoplay(static_string_name("autoplay")),
		blend_times(static_string_name("blend_times")),
		speed(static_string_name("speed")),
		path_pp(".."),
		_default(static_string_name("default")),
		node_configuration_warning_changed(static_string_name("node_configuration_warning_changed")),
		output(static_string_name("output")),
		parameters_base_path(static_string_name("parameters/")),
		tracks_changed(static_string_name("tracks_changed")),
		_mesh_changed(static_string_name("_mesh_changed")) {
}

// Has no return value, so success shows only in get_singleton() being non-null afterwards.
void SceneStringNames::create() {
	// A second call without a release() in between is reported as an error and leaves the existing
	// table in place, so pointers and names already handed out stay valid.
	ERR_FAIL_COND(singleton != nullptr);
	// The false passed here has to be matched by the one passed to free_static() in release().
	void *mem = Memory::alloc_static(sizeof(SceneStringNames), false);
	// The pointer has not been touched yet, so after a failed allocation it is still null and a
	// later release() returns at once.
	if (!mem) {
		return; // Reported by the allocator.
	}
	// Every field is an empty name until its constructor sets it.
	memset(mem, 0, sizeof(SceneStringNames));
	// The constructor finishes before the assignment, so code run while the names are being
	// interned still sees a null singleton and must not read names through it.
	singleton = new (mem) SceneStringNames;
}

// Does nothing when there is no table, so it can follow a failed create() or be called twice.
// Afterwards create() may build a new table. References to fields obtained earlier point into
// freed memory from here on.
void SceneStringNames::release() {
	if (!singleton) {
		return;
	}
	// The table was built with placement new, so its destructor is called by hand; this is what
	// drops each name and the path. A plain delete would hand the block to a different allocator
	// than the one it came from.
	singleton->~SceneStringNames();
	// Must come after the destructor, which still reads the fields in this block.
	Memory::free_static(singleton, false);
	// Cleared last because the two steps above need the address. Left set, it would make the next
	// create() fail and the next release() free the block again.
	singleton = nullptr;
}
