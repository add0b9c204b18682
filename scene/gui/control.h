#ifndef ZARVO_CONTROL_H
#define ZARVO_CONTROL_H

// The base of the GUI nodes. A control lays its rectangle out inside the rectangle of its
// parent canvas item (or its viewport's visible rectangle) by four anchors and four
// margins, grown to a cached minimum size; it takes the keyboard focus and the mouse
// through its viewport's routing, can open as a modal subwindow, and finds its theme
// items through local overrides, the themes of its theme owners, the project theme and
// the default theme.
//
// The code is split by concern: control.cpp (registration with the viewport, the
// notification steps, layout and minimum size), control_focus.cpp (input hooks, focus,
// modals, drag and drop), control_theme.cpp (lookup, overrides, theme propagation) and
// control_bind.cpp (what scripts and scene files see).

#include "core/hash_map.h"
#include "core/list.h"
#include "core/local_vector.h"
#include "core/math/math_defs.h"
#include "core/node_path.h"
#include "scene/2d/canvas_item.h"

class Font;
class Shader;
class StyleBox;
class Texture;
class Theme;
class Viewport;

class Control : public CanvasItem {
	ZARVO_CLASS(Control, CanvasItem);

public:
	enum Anchor : int32_t {
		ANCHOR_BEGIN = 0,
		ANCHOR_END = 1
	};
	enum GrowDirection : int32_t {
		GROW_DIRECTION_BEGIN,
		GROW_DIRECTION_END,
		GROW_DIRECTION_BOTH
	};
	enum FocusMode : int32_t {
		FOCUS_NONE,
		FOCUS_CLICK,
		FOCUS_ALL
	};
	enum SizeFlags : int32_t {
		SIZE_FILL = 1,
		SIZE_EXPAND = 2,
		SIZE_EXPAND_FILL = SIZE_EXPAND | SIZE_FILL,
		SIZE_SHRINK_CENTER = 4,
		SIZE_SHRINK_END = 8
	};
	enum MouseFilter : int32_t {
		MOUSE_FILTER_STOP,
		MOUSE_FILTER_PASS,
		MOUSE_FILTER_IGNORE
	};
	enum CursorShape : int32_t {
		CURSOR_ARROW,
		CURSOR_IBEAM,
		CURSOR_POINTING_HAND,
		CURSOR_CROSS,
		CURSOR_WAIT,
		CURSOR_BUSY,
		CURSOR_DRAG,
		CURSOR_CAN_DROP,
		CURSOR_FORBIDDEN,
		CURSOR_VSIZE,
		CURSOR_HSIZE,
		CURSOR_BDIAGSIZE,
		CURSOR_FDIAGSIZE,
		CURSOR_MOVE,
		CURSOR_VSPLIT,
		CURSOR_HSPLIT,
		CURSOR_HELP,
		CURSOR_MAX
	};
	enum LayoutPreset : int32_t {
		PRESET_TOP_LEFT,
		PRESET_TOP_RIGHT,
		PRESET_BOTTOM_LEFT,
		PRESET_BOTTOM_RIGHT,
		PRESET_CENTER_LEFT,
		PRESET_CENTER_TOP,
		PRESET_CENTER_RIGHT,
		PRESET_CENTER_BOTTOM,
		PRESET_CENTER,
		PRESET_LEFT_WIDE,
		PRESET_TOP_WIDE,
		PRESET_RIGHT_WIDE,
		PRESET_BOTTOM_WIDE,
		PRESET_VCENTER_WIDE,
		PRESET_HCENTER_WIDE,
		PRESET_WIDE
	};
	enum LayoutPresetMode : int32_t {
		PRESET_MODE_MINSIZE,
		PRESET_MODE_KEEP_WIDTH,
		PRESET_MODE_KEEP_HEIGHT,
		PRESET_MODE_KEEP_SIZE
	};
	enum {
		NOTIFICATION_RESIZED = 40,
		NOTIFICATION_MOUSE_ENTER = 41,
		NOTIFICATION_MOUSE_EXIT = 42,
		NOTIFICATION_FOCUS_ENTER = 43,
		NOTIFICATION_FOCUS_EXIT = 44,
		NOTIFICATION_THEME_CHANGED = 45,
		NOTIFICATION_MODAL_CLOSE = 46,
		NOTIFICATION_SCROLL_BEGIN = 47,
		NOTIFICATION_SCROLL_END = 48,
	};

private:
	friend class Viewport;
	friend struct ControlThemeAccess;

	// What the hit test reads of every control it passes, and what a layout pass reads
	// first, side by side: the rectangle, the placement and the mouse filter fill the
	// lines right after the canvas item's fields.
	CanvasItem *parent_canvas_item = nullptr;
	Point2 position;
	Size2 size;
	float rotation = 0;
	Vector2 scale = Vector2(1, 1);
	Vector2 pivot_offset;
	MouseFilter mouse_filter = MOUSE_FILTER_STOP;
	// With the placement: a redraw reads both.
	bool clip_contents = false;
	bool disable_visibility_clip = false;
	// The combined minimum size is asked for on every layout pass: it is cached, and the
	// cache is cleared upwards only while it is set, so a burst of changes walks once.
	mutable Size2 minimum_size_cache;
	mutable bool minimum_size_valid = false;
	Size2 last_minimum_size;
	bool minimum_size_update_queued = false;

	float margin[4] = { 0, 0, 0, 0 };
	float anchor[4] = { ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN };
	FocusMode focus_mode = FOCUS_NONE;
	GrowDirection h_grow_direction = GROW_DIRECTION_END;
	GrowDirection v_grow_direction = GROW_DIRECTION_END;

	int h_size_flags = SIZE_FILL;
	int v_size_flags = SIZE_FILL;
	float stretch_ratio = 1.0f;
	Size2 custom_minimum_size;

	bool pass_on_modal_close_click = true;
	bool block_min_size_adjust = false;

	Control *parent_control = nullptr;
	ObjectID drag_forward_target = 0;
	bool modal_exclusive = false;
	uint64_t modal_frame = 0;

	Ref<Theme> theme;
	Control *theme_owner = nullptr;
	// The class chain of this control's own class as theme lookups walk it, kept from the
	// first lookup that reaches a root class (control_theme.cpp).
	mutable LocalArray<StringName> theme_type_chain;

	String tooltip;
	CursorShape default_cursor_shape = CURSOR_ARROW;

	// Elements of the viewport's lists, valid exactly while registered there.
	List<Control *>::Element *MI = nullptr;
	List<Control *>::Element *SI = nullptr;
	List<Control *>::Element *root_element = nullptr;
	// Between registering with the viewport on entering the canvas and leaving it again.
	bool registered_in_canvas = false;

	ObjectID modal_prev_focus_owner = 0;
	// Whether this control counts among the holders of the names shared by the controls
	// in a canvas (control.cpp).
	bool holds_shared_names = false;

	NodePath focus_neighbour[4];
	NodePath focus_next;
	NodePath focus_previous;

	HashMap<StringName, Ref<Texture>> icon_overrides;
	HashMap<StringName, Ref<Shader>> shader_overrides;
	HashMap<StringName, Ref<StyleBox>> stylebox_overrides;
	HashMap<StringName, Ref<Font>> font_overrides;
	HashMap<StringName, Color> color_overrides;
	HashMap<StringName, int> constant_overrides;

	// ---- Registration (control.cpp) ----
	void _register_in_canvas();
	void _unregister_from_canvas();
	void _hold_shared_names();
	void _release_shared_names();
	// Emits one of the signals this class sends without arguments, by its shared name.
	void _emit_signal_named(int p_name);

	// ---- Layout (control.cpp) ----
	Rect2 _get_parent_rect() const;
	void _compute_margins(const Rect2 &p_rect, float r_margins[4]) const;
	void _compute_anchors(const Rect2 &p_rect, float r_anchors[4]) const;
	void _set_target_rect(const Rect2 &p_rect, bool p_keep_margins);

	// ---- Focus (control_focus.cpp) ----
	Control *_resolve_focus_path(const NodePath &p_path) const;
	Control *_get_focus_root() const;

	// ---- Theme (control_theme.cpp) ----
	void _take_theme_owner_on_enter_canvas();

protected:
	static void register_methods();
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	void child_added_notify(Node *p_child) override;
	void child_removed_notify(Node *p_child) override;
	void child_moved_notify(Node *p_child) override;

public:
	String get_configuration_warning() const override;
	void list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	Transform2D get_transform() const override;
	Rect2 get_anchor_rect() const override { return Rect2(Point2(), size); }
	Rect2 get_local_rect() const override { return Rect2(Point2(), size); }

	// ---- Layout ----
	void _size_changed();
	void set_anchor(Margin p_margin, float p_anchor, bool p_keep_margin = false, bool p_push_opposite_anchor = true);
	void _set_anchor(Margin p_margin, float p_anchor);
	float get_anchor(Margin p_margin) const;
	void set_margin(Margin p_margin, float p_value);
	float get_margin(Margin p_margin) const;
	void set_anchor_and_margin(Margin p_margin, float p_anchor, float p_pos, bool p_push_opposite_anchor = false);
	void set_begin(const Point2 &p_point);
	void set_end(const Point2 &p_point);
	Point2 get_begin() const { return Point2(margin[0], margin[1]); }
	Point2 get_end() const { return Point2(margin[2], margin[3]); }
	void set_anchors_preset(LayoutPreset p_preset, bool p_keep_margins = false);
	void set_margins_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode = PRESET_MODE_MINSIZE, int p_margin = 0);
	void set_anchors_and_margins_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode = PRESET_MODE_MINSIZE,
			int p_margin = 0);

	void set_position(const Point2 &p_point, bool p_keep_margins = false);
	void _set_position(const Point2 &p_point) { set_position(p_point); }
	Point2 get_position() const { return position; }
	void set_size(const Size2 &p_size, bool p_keep_margins = false);
	void _set_size(const Size2 &p_size) { set_size(p_size); }
	Size2 get_size() const { return size; }
	void set_global_position(const Point2 &p_point, bool p_keep_margins = false);
	void _set_global_position(const Point2 &p_point) { set_global_position(p_point); }
	Point2 get_global_position() const;
	Rect2 get_rect() const { return Rect2(position, size); }
	Rect2 get_global_rect() const { return Rect2(get_global_position(), size); }
	Size2 get_parent_area_size() const;

	void set_h_grow_direction(GrowDirection p_direction);
	GrowDirection get_h_grow_direction() const { return h_grow_direction; }
	void set_v_grow_direction(GrowDirection p_direction);
	GrowDirection get_v_grow_direction() const { return v_grow_direction; }
	void set_h_size_flags(int p_flags);
	int get_h_size_flags() const { return h_size_flags; }
	void set_v_size_flags(int p_flags);
	int get_v_size_flags() const { return v_size_flags; }
	void set_stretch_ratio(float p_ratio);
	float get_stretch_ratio() const { return stretch_ratio; }

	void set_custom_minimum_size(const Size2 &p_size);
	Size2 get_custom_minimum_size() const { return custom_minimum_size; }
	virtual Size2 get_minimum_size() const;
	virtual Size2 get_combined_minimum_size() const;
	void minimum_size_changed();
	void _update_minimum_size();
	void set_block_minimum_size_adjust(bool p_block) { block_min_size_adjust = p_block; }
	bool is_minimum_size_adjust_blocked() const { return block_min_size_adjust; }
	void set_disable_visibility_clip(bool p_disable);
	bool is_visibility_clip_disabled() const { return disable_visibility_clip; }

	void set_rotation(float p_radians);
	void set_rotation_degrees(float p_degrees);
	float get_rotation() const { return rotation; }
	float get_rotation_degrees() const;
	void set_scale(const Vector2 &p_scale);
	Vector2 get_scale() const { return scale; }
	void set_pivot_offset(const Vector2 &p_pivot);
	Vector2 get_pivot_offset() const { return pivot_offset; }
	// The local transform to the canvas server, snapped to pixels where the viewport asks.
	void update_canvas_transform();

	void set_clip_contents(bool p_clip);
	bool is_clipping_contents() const { return clip_contents; }

	// The parent, when it is a control (null outside the canvas).
	Control *get_parent_control() const { return parent_control; }

	// ---- Input, focus and modals ----
	virtual bool has_point(const Point2 &p_point) const;
	virtual bool clips_input() const;
	virtual void set_drag_forwarding(Control *p_target);
	virtual Variant get_drag_data(const Point2 &p_point);
	virtual bool can_drop_data(const Point2 &p_point, const Variant &p_data) const;
	virtual void drop_data(const Point2 &p_point, const Variant &p_data);
	virtual String get_tooltip(const Point2 &p_point = Point2()) const;
	virtual Control *make_custom_tooltip(const String &p_text) const;
	virtual CursorShape get_cursor_shape(const Point2 &p_point = Point2()) const;
	virtual bool is_text_input() const { return false; }

	void set_tooltip(const String &p_tooltip) { tooltip = p_tooltip; }
	String _get_tooltip() const { return tooltip; }
	void set_default_cursor_shape(CursorShape p_shape);
	CursorShape get_default_cursor_shape() const { return default_cursor_shape; }
	void set_mouse_filter(MouseFilter p_filter);
	MouseFilter get_mouse_filter() const { return mouse_filter; }
	void set_pass_on_modal_close_click(bool p_pass) { pass_on_modal_close_click = p_pass; }
	bool get_pass_on_modal_close_click() const { return pass_on_modal_close_click; }
	bool is_modal_exclusive() const { return modal_exclusive; }
	bool is_on_modal_stack() const { return MI != nullptr; }
	uint64_t get_modal_frame() const { return modal_frame; }

	// Its own input: the "gui_input" hooks of every class level and the script.
	void call_gui_input(const Ref<InputEvent> &p_event);
	void accept_event();
	void warp_mouse(const Point2 &p_point);

	void set_focus_mode(FocusMode p_mode);
	FocusMode get_focus_mode() const { return focus_mode; }
	bool has_focus() const;
	void grab_focus();
	void release_focus();
	void grab_click_focus();
	Control *get_focus_owner() const;
	Control *find_next_valid_focus() const;
	Control *find_prev_valid_focus() const;
	Control *_get_focus_neighbour(Margin p_margin, int p_count = 0);
	void set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour);
	NodePath get_focus_neighbour(Margin p_margin) const;
	void set_focus_next(const NodePath &p_next) { focus_next = p_next; }
	NodePath get_focus_next() const { return focus_next; }
	void set_focus_previous(const NodePath &p_prev) { focus_previous = p_prev; }
	NodePath get_focus_previous() const { return focus_previous; }

	void show_modal(bool p_exclusive = false);
	void _modal_stack_remove();

	void force_drag(const Variant &p_data, Control *p_control);
	void set_drag_preview(Control *p_control);

	// ---- Theme ----
	void set_theme(const Ref<Theme> &p_theme);
	Ref<Theme> get_theme() const;
	Control *get_theme_owner() const { return theme_owner; }
	void _theme_changed();
	void _override_changed();
	void _propagate_theme_changed(CanvasItem *p_at, Control *p_owner, bool p_assign = true);

	void add_icon_override(const StringName &p_name, const Ref<Texture> &p_icon);
	void add_shader_override(const StringName &p_name, const Ref<Shader> &p_shader);
	void add_stylebox_override(const StringName &p_name, const Ref<StyleBox> &p_style);
	void add_font_override(const StringName &p_name, const Ref<Font> &p_font);
	void add_color_override(const StringName &p_name, const Color &p_color);
	void add_constant_override(const StringName &p_name, int p_constant);

	Ref<Texture> get_icon(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_type = StringName()) const;
	Ref<Font> get_font(const StringName &p_name, const StringName &p_type = StringName()) const;
	Color get_color(const StringName &p_name, const StringName &p_type = StringName()) const;
	int get_constant(const StringName &p_name, const StringName &p_type = StringName()) const;

	bool has_icon_override(const StringName &p_name) const;
	bool has_shader_override(const StringName &p_name) const;
	bool has_stylebox_override(const StringName &p_name) const;
	bool has_font_override(const StringName &p_name) const;
	bool has_color_override(const StringName &p_name) const;
	bool has_constant_override(const StringName &p_name) const;

	bool has_icon(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_stylebox(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_font(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_color(const StringName &p_name, const StringName &p_type = StringName()) const;
	bool has_constant(const StringName &p_name, const StringName &p_type = StringName()) const;

	Control();
	~Control() override;
};

#endif // ZARVO_CONTROL_H
