#ifndef ZARVO_GRAPH_NODE_H
#define ZARVO_GRAPH_NODE_H

// A titled frame that lives in a graph editor. Its child controls are stacked in rows
// under the title line; each row may show an input port on its left edge and an output
// port on its right edge, each with an integer type and a colour. The node caches the
// positions of its enabled ports for the editor, which connects outputs to inputs, and
// offers a close button, a resize corner, a selected look, a comment mode (only the
// title strip and the resize corner take clicks) and an overlay marker.

#include <map>

#include "core/color.h"
#include "core/vector.h"
#include "scene/gui/container.h"
#include "scene/resources/texture.h"

class GraphNode : public Container {
	ZARVO_CLASS(GraphNode, Container);

public:
	enum Overlay {
		OVERLAY_DISABLED = 0,
		OVERLAY_BREAKPOINT = 1,
		OVERLAY_POSITION = 2,
	};

	struct PortSlot {
		bool left_enabled = false;
		int32_t left_type = 0;
		Color left_color = Color(1, 1, 1, 1);
		bool right_enabled = false;
		int32_t right_type = 0;
		Color right_color = Color(1, 1, 1, 1);
		Ref<Texture> left_icon;
		Ref<Texture> right_icon;
	};

	struct PortCacheEntry {
		Vector2 position;
		int32_t type = 0;
		Color color;
	};

private:
	String title;
	bool show_close = false;
	Vector2 offset;
	bool comment = false;
	bool resizable = false;
	bool selected = false;
	int overlay = OVERLAY_DISABLED;
	std::map<int32_t, PortSlot> slots;
	Vector<int32_t> row_centers;
	mutable Vector<PortCacheEntry> conn_input_cache;
	mutable Vector<PortCacheEntry> conn_output_cache;
	mutable bool ports_dirty = true;
	Rect2 close_button_rect;
	bool resize_active = false;
	Vector2 resize_start_mouse;
	Vector2 resize_start_size;
	Vector2 drag_start_offset;

	// The row index of a "slot/N/key" name and its key; false for other names.
	static bool parse_slot_name(const String &p_name, int32_t &r_index, String &r_key);
	static bool is_eligible(const Node *p_child);
	const PortSlot &slot_or_default(int32_t p_idx) const;
	void layout_rows();
	void draw_node();
	void update_port_cache() const;

protected:
	static void register_methods();
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void set_title(const String &p_title);
	String get_title() const { return title; }
	void _gui_input(const Ref<InputEvent> &p_event);

	void set_slot(int p_idx, bool p_enable_left, int p_type_left, const Color &p_color_left, bool p_enable_right,
			int p_type_right, const Color &p_color_right, const Ref<Texture> &p_custom_left = Ref<Texture>(),
			const Ref<Texture> &p_custom_right = Ref<Texture>());
	void clear_slot(int p_idx);
	void clear_all_slots();
	bool is_slot_enabled_left(int p_idx) const { return slot_or_default(p_idx).left_enabled; }
	int get_slot_type_left(int p_idx) const { return slot_or_default(p_idx).left_type; }
	Color get_slot_color_left(int p_idx) const { return slot_or_default(p_idx).left_color; }
	bool is_slot_enabled_right(int p_idx) const { return slot_or_default(p_idx).right_enabled; }
	int get_slot_type_right(int p_idx) const { return slot_or_default(p_idx).right_type; }
	Color get_slot_color_right(int p_idx) const { return slot_or_default(p_idx).right_color; }
	Ref<Texture> get_slot_icon_left(int p_idx) const { return slot_or_default(p_idx).left_icon; }
	Ref<Texture> get_slot_icon_right(int p_idx) const { return slot_or_default(p_idx).right_icon; }
	int get_slot_entry_count() const { return int(slots.size()); }

	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }
	void set_comment(bool p_enable);
	bool is_comment() const { return comment; }
	void set_resizable(bool p_enable);
	bool is_resizable() const { return resizable; }
	void set_selected(bool p_selected);
	bool is_selected() const { return selected; }
	void set_show_close_button(bool p_enable);
	bool is_close_button_visible() const { return show_close; }
	void set_overlay(int p_overlay);
	int get_overlay() const { return overlay; }

	int get_connection_input_count() const;
	int get_connection_output_count() const;
	Vector2 get_connection_input_position(int p_idx) const;
	int get_connection_input_type(int p_idx) const;
	Color get_connection_input_color(int p_idx) const;
	Vector2 get_connection_output_position(int p_idx) const;
	int get_connection_output_type(int p_idx) const;
	Color get_connection_output_color(int p_idx) const;

	// Called by the graph editor when it starts (true) and ends (false) moving nodes.
	void set_dragging(bool p_drag);
	Vector2 get_drag_start_offset() const { return drag_start_offset; }

	const Vector<int32_t> &get_row_centers() const { return row_centers; }
	Rect2 get_close_button_rect() const { return close_button_rect; }
	bool is_resize_active() const { return resize_active; }
	bool are_ports_dirty() const { return ports_dirty; }

	Size2 get_minimum_size() const override;
	bool has_point(const Point2 &p_point) const override;

	GraphNode();
	~GraphNode() override;
};

#endif // ZARVO_GRAPH_NODE_H
