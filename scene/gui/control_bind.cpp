// What scripts, scene files and the editor see of a control: its methods, properties,
// constants and signals, in the order they are registered.

#include "core/class_db.h"
#include "scene/gui/control.h"
#include "scene/resources/font.h"
#include "scene/resources/shader.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"

void Control::register_methods() {
	const StringName cls = get_class_static();

	ClassDB::bind_method("_size_changed", &Control::_size_changed);
	ClassDB::bind_method("_update_minimum_size", &Control::_update_minimum_size);
	ClassDB::bind_method("accept_event", &Control::accept_event);
	// Bound through the virtual functions: a subclass's own answer reaches scripts.
	ClassDB::bind_method("get_minimum_size", &Control::get_minimum_size);
	ClassDB::bind_method("get_combined_minimum_size", &Control::get_combined_minimum_size);
	ClassDB::bind_method("set_anchors_preset", &Control::set_anchors_preset, false);
	ClassDB::bind_method("set_margins_preset", &Control::set_margins_preset, int(PRESET_MODE_MINSIZE), 0);
	ClassDB::bind_method("set_anchors_and_margins_preset", &Control::set_anchors_and_margins_preset,
			int(PRESET_MODE_MINSIZE), 0);
	ClassDB::bind_method("_set_anchor", &Control::_set_anchor);
	ClassDB::bind_method("set_anchor", &Control::set_anchor, false, true);
	ClassDB::bind_method("get_anchor", &Control::get_anchor);
	ClassDB::bind_method("set_margin", &Control::set_margin);
	ClassDB::bind_method("set_anchor_and_margin", &Control::set_anchor_and_margin, false);
	ClassDB::bind_method("set_begin", &Control::set_begin);
	ClassDB::bind_method("set_end", &Control::set_end);
	ClassDB::bind_method("set_position", &Control::set_position, false);
	ClassDB::bind_method("_set_position", &Control::_set_position);
	ClassDB::bind_method("set_size", &Control::set_size, false);
	ClassDB::bind_method("_set_size", &Control::_set_size);
	ClassDB::bind_method("set_custom_minimum_size", &Control::set_custom_minimum_size);
	ClassDB::bind_method("set_global_position", &Control::set_global_position, false);
	ClassDB::bind_method("_set_global_position", &Control::_set_global_position);
	ClassDB::bind_method("set_rotation", &Control::set_rotation);
	ClassDB::bind_method("set_rotation_degrees", &Control::set_rotation_degrees);
	ClassDB::bind_method("set_scale", &Control::set_scale);
	ClassDB::bind_method("set_pivot_offset", &Control::set_pivot_offset);
	ClassDB::bind_method("get_margin", &Control::get_margin);
	ClassDB::bind_method("get_begin", &Control::get_begin);
	ClassDB::bind_method("get_end", &Control::get_end);
	ClassDB::bind_method("get_position", &Control::get_position);
	ClassDB::bind_method("get_size", &Control::get_size);
	ClassDB::bind_method("get_rotation", &Control::get_rotation);
	ClassDB::bind_method("get_rotation_degrees", &Control::get_rotation_degrees);
	ClassDB::bind_method("get_scale", &Control::get_scale);
	ClassDB::bind_method("get_pivot_offset", &Control::get_pivot_offset);
	ClassDB::bind_method("get_custom_minimum_size", &Control::get_custom_minimum_size);
	ClassDB::bind_method("get_parent_area_size", &Control::get_parent_area_size);
	ClassDB::bind_method("get_global_position", &Control::get_global_position);
	ClassDB::bind_method("get_rect", &Control::get_rect);
	ClassDB::bind_method("get_global_rect", &Control::get_global_rect);
	ClassDB::bind_method("show_modal", &Control::show_modal, false);
	ClassDB::bind_method("set_focus_mode", &Control::set_focus_mode);
	ClassDB::bind_method("get_focus_mode", &Control::get_focus_mode);
	ClassDB::bind_method("has_focus", &Control::has_focus);
	ClassDB::bind_method("grab_focus", &Control::grab_focus);
	ClassDB::bind_method("release_focus", &Control::release_focus);
	ClassDB::bind_method("find_prev_valid_focus", &Control::find_prev_valid_focus);
	ClassDB::bind_method("find_next_valid_focus", &Control::find_next_valid_focus);
	ClassDB::bind_method("get_focus_owner", &Control::get_focus_owner);
	ClassDB::bind_method("set_h_size_flags", &Control::set_h_size_flags);
	ClassDB::bind_method("get_h_size_flags", &Control::get_h_size_flags);
	ClassDB::bind_method("set_stretch_ratio", &Control::set_stretch_ratio);
	ClassDB::bind_method("get_stretch_ratio", &Control::get_stretch_ratio);
	ClassDB::bind_method("set_v_size_flags", &Control::set_v_size_flags);
	ClassDB::bind_method("get_v_size_flags", &Control::get_v_size_flags);
	ClassDB::bind_method("set_theme", &Control::set_theme);
	ClassDB::bind_method("get_theme", &Control::get_theme);
	ClassDB::bind_method("add_icon_override", &Control::add_icon_override);
	ClassDB::bind_method("add_shader_override", &Control::add_shader_override);
	ClassDB::bind_method("add_stylebox_override", &Control::add_stylebox_override);
	ClassDB::bind_method("add_font_override", &Control::add_font_override);
	ClassDB::bind_method("add_color_override", &Control::add_color_override);
	ClassDB::bind_method("add_constant_override", &Control::add_constant_override);
	ClassDB::bind_method("get_icon", &Control::get_icon, StringName());
	ClassDB::bind_method("get_stylebox", &Control::get_stylebox, StringName());
	ClassDB::bind_method("get_font", &Control::get_font, StringName());
	ClassDB::bind_method("get_color", &Control::get_color, StringName());
	ClassDB::bind_method("get_constant", &Control::get_constant, StringName());
	ClassDB::bind_method("has_icon_override", &Control::has_icon_override);
	ClassDB::bind_method("has_shader_override", &Control::has_shader_override);
	ClassDB::bind_method("has_stylebox_override", &Control::has_stylebox_override);
	ClassDB::bind_method("has_font_override", &Control::has_font_override);
	ClassDB::bind_method("has_color_override", &Control::has_color_override);
	ClassDB::bind_method("has_constant_override", &Control::has_constant_override);
	ClassDB::bind_method("has_icon", &Control::has_icon, StringName());
	ClassDB::bind_method("has_stylebox", &Control::has_stylebox, StringName());
	ClassDB::bind_method("has_font", &Control::has_font, StringName());
	ClassDB::bind_method("has_color", &Control::has_color, StringName());
	ClassDB::bind_method("has_constant", &Control::has_constant, StringName());
	ClassDB::bind_method("get_parent_control", &Control::get_parent_control);
	ClassDB::bind_method("set_h_grow_direction", &Control::set_h_grow_direction);
	ClassDB::bind_method("get_h_grow_direction", &Control::get_h_grow_direction);
	ClassDB::bind_method("set_v_grow_direction", &Control::set_v_grow_direction);
	ClassDB::bind_method("get_v_grow_direction", &Control::get_v_grow_direction);
	ClassDB::bind_method("set_tooltip", &Control::set_tooltip);
	ClassDB::bind_method("get_tooltip", &Control::get_tooltip, Point2());
	ClassDB::bind_method("_get_tooltip", &Control::_get_tooltip);
	ClassDB::bind_method("set_default_cursor_shape", &Control::set_default_cursor_shape);
	ClassDB::bind_method("get_default_cursor_shape", &Control::get_default_cursor_shape);
	ClassDB::bind_method("get_cursor_shape", &Control::get_cursor_shape, Point2());
	ClassDB::bind_method("set_focus_neighbour", &Control::set_focus_neighbour);
	ClassDB::bind_method("get_focus_neighbour", &Control::get_focus_neighbour);
	ClassDB::bind_method("set_focus_next", &Control::set_focus_next);
	ClassDB::bind_method("get_focus_next", &Control::get_focus_next);
	ClassDB::bind_method("set_focus_previous", &Control::set_focus_previous);
	ClassDB::bind_method("get_focus_previous", &Control::get_focus_previous);
	ClassDB::bind_method("force_drag", &Control::force_drag);
	ClassDB::bind_method("set_mouse_filter", &Control::set_mouse_filter);
	ClassDB::bind_method("get_mouse_filter", &Control::get_mouse_filter);
	ClassDB::bind_method("set_pass_on_modal_close_click", &Control::set_pass_on_modal_close_click);
	ClassDB::bind_method("get_pass_on_modal_close_click", &Control::get_pass_on_modal_close_click);
	ClassDB::bind_method("set_clip_contents", &Control::set_clip_contents);
	ClassDB::bind_method("is_clipping_contents", &Control::is_clipping_contents);
	ClassDB::bind_method("grab_click_focus", &Control::grab_click_focus);
	ClassDB::bind_method("set_drag_forwarding", &Control::set_drag_forwarding);
	ClassDB::bind_method("set_drag_preview", &Control::set_drag_preview);
	ClassDB::bind_method("warp_mouse", &Control::warp_mouse);
	ClassDB::bind_method("minimum_size_changed", &Control::minimum_size_changed);
	ClassDB::bind_method("_theme_changed", &Control::_theme_changed);
	ClassDB::bind_method("_override_changed", &Control::_override_changed);

	const char *const anchor_hint = "0,1,0.001,or_lesser,or_greater";
	ClassDB::add_property_group(cls, "Anchor", "anchor_");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "anchor_left", PROPERTY_HINT_RANGE, anchor_hint), "_set_anchor", "get_anchor", MARGIN_LEFT);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "anchor_top", PROPERTY_HINT_RANGE, anchor_hint), "_set_anchor", "get_anchor", MARGIN_TOP);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "anchor_right", PROPERTY_HINT_RANGE, anchor_hint), "_set_anchor", "get_anchor", MARGIN_RIGHT);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "anchor_bottom", PROPERTY_HINT_RANGE, anchor_hint), "_set_anchor", "get_anchor", MARGIN_BOTTOM);

	// Margins are stored as floats: an int property would drop the fractions of a
	// control placed by its anchors when the scene is saved.
	const char *const margin_hint = "-4096,4096";
	ClassDB::add_property_group(cls, "Margin", "margin_");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin_left", PROPERTY_HINT_RANGE, margin_hint), "set_margin", "get_margin", MARGIN_LEFT);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin_top", PROPERTY_HINT_RANGE, margin_hint), "set_margin", "get_margin", MARGIN_TOP);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin_right", PROPERTY_HINT_RANGE, margin_hint), "set_margin", "get_margin", MARGIN_RIGHT);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin_bottom", PROPERTY_HINT_RANGE, margin_hint), "set_margin", "get_margin", MARGIN_BOTTOM);

	ClassDB::add_property_group(cls, "Grow Direction", "grow_");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "grow_horizontal", PROPERTY_HINT_ENUM, "Begin,End,Both"), "set_h_grow_direction", "get_h_grow_direction");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "grow_vertical", PROPERTY_HINT_ENUM, "Begin,End,Both"), "set_v_grow_direction", "get_v_grow_direction");

	ClassDB::add_property_group(cls, "Rect", "rect_");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect_position", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "_set_position", "get_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect_global_position", PROPERTY_HINT_NONE, "", 0), "_set_global_position", "get_global_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect_size", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "_set_size", "get_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect_min_size"), "set_custom_minimum_size", "get_custom_minimum_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rect_rotation", PROPERTY_HINT_RANGE, "-360,360,0.1,or_lesser,or_greater"), "set_rotation_degrees", "get_rotation_degrees");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect_scale"), "set_scale", "get_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect_pivot_offset"), "set_pivot_offset", "get_pivot_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "rect_clip_content"), "set_clip_contents", "is_clipping_contents");

	ClassDB::add_property_group(cls, "Hint", "hint_");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "hint_tooltip", PROPERTY_HINT_MULTILINE_TEXT), "set_tooltip", "_get_tooltip");

	ClassDB::add_property_group(cls, "Focus", "focus_");
	const char *const neighbour_names[4] = { "focus_neighbour_left", "focus_neighbour_top", "focus_neighbour_right", "focus_neighbour_bottom" };
	for (int i = 0; i < 4; i++) {
		ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, neighbour_names[i], PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Control"), "set_focus_neighbour", "get_focus_neighbour", i);
	}
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "focus_next", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Control"), "set_focus_next", "get_focus_next");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "focus_previous", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Control"), "set_focus_previous", "get_focus_previous");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "focus_mode", PROPERTY_HINT_ENUM, "None,Click,All"), "set_focus_mode", "get_focus_mode");

	ClassDB::add_property_group(cls, "Mouse", "mouse_");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mouse_filter", PROPERTY_HINT_ENUM, "Stop,Pass,Ignore"), "set_mouse_filter", "get_mouse_filter");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "mouse_default_cursor_shape", PROPERTY_HINT_ENUM,
					"Arrow,Ibeam,Pointing hand,Cross,Wait,Busy,Drag,Can drop,Forbidden,Vertical resize,Horizontal resize,"
					"Secondary diagonal resize,Main diagonal resize,Move,Vertical split,Horizontal split,Help"),
			"set_default_cursor_shape", "get_default_cursor_shape");

	ClassDB::add_property_group(cls, "Input", "input_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "input_pass_on_modal_close_click"), "set_pass_on_modal_close_click", "get_pass_on_modal_close_click");

	ClassDB::add_property_group(cls, "Size Flags", "size_flags_");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "size_flags_horizontal", PROPERTY_HINT_FLAGS, "Fill,Expand,Shrink Center,Shrink End"), "set_h_size_flags", "get_h_size_flags");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "size_flags_vertical", PROPERTY_HINT_FLAGS, "Fill,Expand,Shrink Center,Shrink End"), "set_v_size_flags", "get_v_size_flags");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "size_flags_stretch_ratio", PROPERTY_HINT_RANGE, "0,20,0.01,or_greater"), "set_stretch_ratio", "get_stretch_ratio");

	ClassDB::add_property_group(cls, "Theme", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "theme", PROPERTY_HINT_RESOURCE_TYPE, "Theme"), "set_theme", "get_theme");
	ClassDB::add_property_group(cls, "", "");

	struct Constant {
		const char *name;
		int value;
	};
	const Constant constants[] = {
		{ "FOCUS_NONE", FOCUS_NONE },
		{ "FOCUS_CLICK", FOCUS_CLICK },
		{ "FOCUS_ALL", FOCUS_ALL },
		{ "NOTIFICATION_RESIZED", NOTIFICATION_RESIZED },
		{ "NOTIFICATION_MOUSE_ENTER", NOTIFICATION_MOUSE_ENTER },
		{ "NOTIFICATION_MOUSE_EXIT", NOTIFICATION_MOUSE_EXIT },
		{ "NOTIFICATION_FOCUS_ENTER", NOTIFICATION_FOCUS_ENTER },
		{ "NOTIFICATION_FOCUS_EXIT", NOTIFICATION_FOCUS_EXIT },
		{ "NOTIFICATION_THEME_CHANGED", NOTIFICATION_THEME_CHANGED },
		{ "NOTIFICATION_MODAL_CLOSE", NOTIFICATION_MODAL_CLOSE },
		{ "NOTIFICATION_SCROLL_BEGIN", NOTIFICATION_SCROLL_BEGIN },
		{ "NOTIFICATION_SCROLL_END", NOTIFICATION_SCROLL_END },
		{ "CURSOR_ARROW", CURSOR_ARROW },
		{ "CURSOR_IBEAM", CURSOR_IBEAM },
		{ "CURSOR_POINTING_HAND", CURSOR_POINTING_HAND },
		{ "CURSOR_CROSS", CURSOR_CROSS },
		{ "CURSOR_WAIT", CURSOR_WAIT },
		{ "CURSOR_BUSY", CURSOR_BUSY },
		{ "CURSOR_DRAG", CURSOR_DRAG },
		{ "CURSOR_CAN_DROP", CURSOR_CAN_DROP },
		{ "CURSOR_FORBIDDEN", CURSOR_FORBIDDEN },
		{ "CURSOR_VSIZE", CURSOR_VSIZE },
		{ "CURSOR_HSIZE", CURSOR_HSIZE },
		{ "CURSOR_BDIAGSIZE", CURSOR_BDIAGSIZE },
		{ "CURSOR_FDIAGSIZE", CURSOR_FDIAGSIZE },
		{ "CURSOR_MOVE", CURSOR_MOVE },
		{ "CURSOR_VSPLIT", CURSOR_VSPLIT },
		{ "CURSOR_HSPLIT", CURSOR_HSPLIT },
		{ "CURSOR_HELP", CURSOR_HELP },
		{ "PRESET_TOP_LEFT", PRESET_TOP_LEFT },
		{ "PRESET_TOP_RIGHT", PRESET_TOP_RIGHT },
		{ "PRESET_BOTTOM_LEFT", PRESET_BOTTOM_LEFT },
		{ "PRESET_BOTTOM_RIGHT", PRESET_BOTTOM_RIGHT },
		{ "PRESET_CENTER_LEFT", PRESET_CENTER_LEFT },
		{ "PRESET_CENTER_TOP", PRESET_CENTER_TOP },
		{ "PRESET_CENTER_RIGHT", PRESET_CENTER_RIGHT },
		{ "PRESET_CENTER_BOTTOM", PRESET_CENTER_BOTTOM },
		{ "PRESET_CENTER", PRESET_CENTER },
		{ "PRESET_LEFT_WIDE", PRESET_LEFT_WIDE },
		{ "PRESET_TOP_WIDE", PRESET_TOP_WIDE },
		{ "PRESET_RIGHT_WIDE", PRESET_RIGHT_WIDE },
		{ "PRESET_BOTTOM_WIDE", PRESET_BOTTOM_WIDE },
		{ "PRESET_VCENTER_WIDE", PRESET_VCENTER_WIDE },
		{ "PRESET_HCENTER_WIDE", PRESET_HCENTER_WIDE },
		{ "PRESET_WIDE", PRESET_WIDE },
		{ "PRESET_MODE_MINSIZE", PRESET_MODE_MINSIZE },
		{ "PRESET_MODE_KEEP_WIDTH", PRESET_MODE_KEEP_WIDTH },
		{ "PRESET_MODE_KEEP_HEIGHT", PRESET_MODE_KEEP_HEIGHT },
		{ "PRESET_MODE_KEEP_SIZE", PRESET_MODE_KEEP_SIZE },
		{ "SIZE_FILL", SIZE_FILL },
		{ "SIZE_EXPAND", SIZE_EXPAND },
		{ "SIZE_EXPAND_FILL", SIZE_EXPAND_FILL },
		{ "SIZE_SHRINK_CENTER", SIZE_SHRINK_CENTER },
		{ "SIZE_SHRINK_END", SIZE_SHRINK_END },
		{ "MOUSE_FILTER_STOP", MOUSE_FILTER_STOP },
		{ "MOUSE_FILTER_PASS", MOUSE_FILTER_PASS },
		{ "MOUSE_FILTER_IGNORE", MOUSE_FILTER_IGNORE },
		{ "GROW_DIRECTION_BEGIN", GROW_DIRECTION_BEGIN },
		{ "GROW_DIRECTION_END", GROW_DIRECTION_END },
		{ "GROW_DIRECTION_BOTH", GROW_DIRECTION_BOTH },
		{ "ANCHOR_BEGIN", ANCHOR_BEGIN },
		{ "ANCHOR_END", ANCHOR_END },
	};
	for (const Constant &c : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
	}

	ClassDB::add_signal(cls, MethodSignature("resized"));
	ClassDB::add_signal(cls, MethodSignature("gui_input", PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent")));
	ClassDB::add_signal(cls, MethodSignature("mouse_entered"));
	ClassDB::add_signal(cls, MethodSignature("mouse_exited"));
	ClassDB::add_signal(cls, MethodSignature("focus_entered"));
	ClassDB::add_signal(cls, MethodSignature("focus_exited"));
	ClassDB::add_signal(cls, MethodSignature("size_flags_changed"));
	ClassDB::add_signal(cls, MethodSignature("minimum_size_changed"));
	ClassDB::add_signal(cls, MethodSignature("modal_closed"));
}
