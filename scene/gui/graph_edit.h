#ifndef ZARVO_GRAPH_EDIT_H
#define ZARVO_GRAPH_EDIT_H

// A scrollable, zoomable canvas of graph nodes and the connections between their ports.
// The editor keeps the owner's list of connections but never edits it on its own: what
// the user asks for (connect, disconnect, delete, copy, a popup) is reported as a
// "_request" signal for the owner to act on. Its children, in order: the graph nodes
// the owner adds, kept between the comment nodes (at the back) and the top layer (last,
// holding the scroll bars, the tool bar and the minimap), with the connections layer
// just before the first node that is not a comment.

#include <cstdint>
#include <set>
#include <vector>

#include "core/string_name.h"
#include "scene/gui/control.h"
#include "scene/main/node_part.h"

class Button;
class GraphEdit;
class GraphNode;
class HBoxContainer;
class HScrollBar;
class SpinBox;
class ToolButton;
class VScrollBar;

// The editor's top layer: it covers the editor and takes presses only near ports.
class GraphEditFilter : public Control {
	ZARVO_CLASS(GraphEditFilter, Control);

public:
	// The editor that made it, by id: a script may take the part out and free the editor.
	NodePart<GraphEdit> ge;
	bool has_point(const Point2 &p_point) const override;
};

// The small overview in the editor's lower-right corner; the editor draws it.
class GraphEditMinimap : public Control {
	ZARVO_CLASS(GraphEditMinimap, Control);

protected:
	static void register_methods();

public:
	// The editor that made it, by id: a script may take the part out and free the editor.
	NodePart<GraphEdit> ge;
	Vector2 inner_margin = Vector2(5, 5);
	Vector2 content_origin = Vector2(5, 5);
	Vector2 mapped_extent = Vector2(1, 1);
	Vector2 centring_margin;
	Vector2 view_position = Vector2(100, 50);
	Vector2 view_size = Vector2(200, 200);
	bool mouse_down = false;
	bool resize_held = false;

	// The drawing area: the size without the margins while in the tree, else nothing.
	Vector2 drawing_area() const;
	Vector2 graph_to_minimap(const Vector2 &p_graph) const;
	Vector2 minimap_to_graph(const Vector2 &p_minimap) const;
	// Fits the editor's scroll area into the drawing area, keeping its aspect.
	void refresh_mapping();
	// Scrolls the editor so that the graph point under p_point becomes the view's centre.
	void center_view_on(const Vector2 &p_point);
	void _gui_input(const Ref<InputEvent> &p_event);
};

struct GraphConnection {
	StringName from;
	StringName to;
	int32_t from_port = 0;
	int32_t to_port = 0;
	float activity = 0;
};

class GraphEdit : public Control {
	ZARVO_CLASS(GraphEdit, Control);

public:
	// Two port types; ordered by the first type in the low 32 bits, the second above.
	struct PortTypePair {
		int32_t first = 0;
		int32_t second = 0;
		uint64_t key() const { return uint64_t(uint32_t(first)) | (uint64_t(uint32_t(second)) << 32); }
		bool operator<(const PortTypePair &p_other) const { return key() < p_other.key(); }
	};

private:
	NodePart<GraphEditFilter> top_layer_part;
	NodePart<Control> connections_layer_part;
	NodePart<HScrollBar> h_scroll_part;
	NodePart<VScrollBar> v_scroll_part;
	NodePart<HBoxContainer> zoom_hbox_part;
	NodePart<ToolButton> zoom_minus_part;
	NodePart<ToolButton> zoom_reset_part;
	NodePart<ToolButton> zoom_plus_part;
	NodePart<ToolButton> snap_button_part;
	NodePart<SpinBox> snap_amount_part;
	NodePart<Button> minimap_button_part;
	NodePart<GraphEditMinimap> minimap_part;
	// Kept here as well as in the buttons and the snap box, which a script may free.
	bool use_snap = true;
	int snap_distance = 20;
	bool minimap_enabled = true;

	std::vector<GraphConnection> connections;
	std::set<PortTypePair> valid_connection_types;
	std::set<int32_t> valid_left_disconnect_types;
	std::set<int32_t> valid_right_disconnect_types;
	bool right_disconnects = false;

	float zoom = 1.0f;
	float port_grab_distance_horizontal = 0;
	float port_grab_distance_vertical = 0;

	bool setting_scroll_ofs = false;
	bool updating_range = false;
	bool placement_pending = false;

	// The connection being dragged: from the port that stays attached (the origin) to
	// the mouse or to the compatible port it snaps to (the target).
	bool drag_active = false;
	StringName drag_origin_node;
	bool drag_origin_output = false;
	int32_t drag_origin_port = 0;
	int32_t drag_origin_type = 0;
	Color drag_color;
	bool drag_has_target = false;
	Vector2 drag_free_end;
	StringName drag_target_node;
	int32_t drag_target_port = 0;
	bool drag_detached = false;
	bool drag_valid = false;
	Vector2 press_point;

	// Moving the selected nodes, and the selection box.
	bool moving = false;
	bool press_consumed = false;
	bool move_announced = false;
	Vector2 move_distance;
	bool box_active = false;
	bool box_adds = false;
	Vector2 box_start;
	Vector2 box_end;
	Rect2 box_rect;
	std::vector<ObjectID> box_baseline;

	// Scratch of the curve flattening, reused from curve to curve.
	std::vector<Vector2> curve_points;
	std::vector<Color> curve_colors;

	int find_connection(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) const;
	void redraw_all_layers();
	void queue_placement();
	void draw_grid();
	GraphNode *graph_child(const StringName &p_name) const;
	bool takes_click_at(const Vector2 &p_point) const;
	bool drag_press(const Vector2 &p_position);
	bool start_detached_drag(const GraphConnection &p_record, bool p_keep_output, const Vector2 &p_port);
	void drag_motion(const Vector2 &p_position);
	void drag_release(const Vector2 &p_position);
	void set_selected_flag(GraphNode *p_node, bool p_selected);
	void restore_box_baseline();
	void move_selection(const Vector2 &p_relative);
	void update_box(const Vector2 &p_end);
	void editor_button(const InputEventMouseButton *p_button);
	// Every recorded connection whose two nodes exist, onto the connections layer or,
	// mapped, onto the minimap.
	void draw_connection_records(CanvasItem *p_item, const GraphEditMinimap *p_map, float p_width, float p_ratio);
	void redraw_overlays();

protected:
	static void register_methods();
	void _notification(int p_what);
	void child_added_notify(Node *p_child) override;
	void child_removed_notify(Node *p_child) override;

public:
	Error connect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
	bool is_node_connected(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) const;
	void disconnect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
	void set_connection_activity(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port,
			float p_activity);
	Array get_connection_list() const;
	void clear_connections();
	const std::vector<GraphConnection> &get_connections() const { return connections; }

	Vector2 get_scroll_ofs() const;
	// Where the scroll range starts: the bars' minima, 0 on an axis whose bar was freed.
	Vector2 get_scroll_min() const;
	void set_scroll_ofs(const Vector2 &p_offset);

	void add_valid_right_disconnect_type(int p_type) { valid_right_disconnect_types.insert(p_type); }
	void remove_valid_right_disconnect_type(int p_type) { valid_right_disconnect_types.erase(p_type); }
	void add_valid_left_disconnect_type(int p_type) { valid_left_disconnect_types.insert(p_type); }
	void remove_valid_left_disconnect_type(int p_type) { valid_left_disconnect_types.erase(p_type); }
	bool is_valid_right_disconnect_type(int p_type) const { return valid_right_disconnect_types.count(p_type) != 0; }
	bool is_valid_left_disconnect_type(int p_type) const { return valid_left_disconnect_types.count(p_type) != 0; }
	void add_valid_connection_type(int p_type, int p_with_type);
	void remove_valid_connection_type(int p_type, int p_with_type);
	bool is_valid_connection_type(int p_type, int p_with_type) const;

	void set_zoom(float p_zoom);
	float get_zoom() const { return zoom; }
	void zoom_at_point(float p_zoom, const Vector2 &p_center);
	void set_snap(int p_snap);
	int get_snap() const;
	void set_use_snap(bool p_enable);
	bool is_using_snap() const;

	void set_minimap_size(const Vector2 &p_size);
	Vector2 get_minimap_size() const;
	void set_minimap_opacity(float p_opacity);
	float get_minimap_opacity() const;
	void set_minimap_enabled(bool p_enable);
	bool is_minimap_enabled() const;

	void set_right_disconnects(bool p_enable) { right_disconnects = p_enable; }
	bool is_right_disconnects_enabled() const { return right_disconnects; }
	HBoxContainer *get_zoom_hbox() const;
	void set_selected(Node *p_child);

	// Whether a point of the editor lies on a port of one of its graph nodes.
	bool is_point_on_any_port(const Vector2 &p_point) const;
	// Whether p_point (editor coordinates) lies in the grab rectangle of the port at
	// p_port (editor coordinates) and no clickable control covers it there.
	bool is_over_port(const Vector2 &p_port, const Vector2 &p_point) const;
	// Whether a visible, clickable control inside one of the editor's children (a node's
	// button, a scroll bar, the tool bar, the minimap) lies under p_point, in editor
	// coordinates.
	bool is_over_clickable_control(const Vector2 &p_point) const;
	// Whether a visible, non-top-level descendant of p_parent that takes the mouse
	// contains p_point, given in p_parent's coordinates.
	static bool has_clickable_descendant(const Control *p_parent, const Vector2 &p_point);

	// A connection curve from p_from to p_to leaving and arriving horizontally, drawn on
	// p_item as one polyline with its colours blended along it.
	// The theme's control lengths for curves drawn at p_ratio (whole units), read once for
	// all the curves of a draw.
	struct CurveLengths {
		float positive = 0;
		float negative = 0;
	};
	CurveLengths curve_lengths(float p_ratio) const;
	void draw_connection_curve(CanvasItem *p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_from_color,
			const Color &p_to_color, float p_width, const CurveLengths &p_lengths);
	// The horizontal control distance of a curve from p_from to p_to.
	float control_distance(const Vector2 &p_from, const Vector2 &p_to, float p_ratio) const;
	static float control_distance(const Vector2 &p_from, const Vector2 &p_to, const CurveLengths &p_lengths);
	// Appends the inner points of the cubic Bezier from p_a (control p_a + p_out) to p_b
	// (control p_b + p_in) over [p_t0, p_t1]: pieces split in halves until they are
	// straight to 3 degrees (from depth 3 on) or depth 9 is reached, each giving its
	// chord's midpoint and the colour blended at its middle.
	static void bake_curve_segment(Vector<Vector2> &r_points, Vector<Color> &r_colors, float p_t0, float p_t1,
			const Vector2 &p_a, const Vector2 &p_out, const Vector2 &p_b, const Vector2 &p_in, int p_depth,
			const Color &p_from_color, const Color &p_to_color, int &r_segments);

	bool is_drag_active() const { return drag_active; }
	bool is_drag_valid() const { return drag_valid; }
	bool is_box_active() const { return box_active; }
	Rect2 get_box_rect() const { return box_rect; }
	void update_scroll_range();

	void _graph_node_moved(Node *p_node);
	void _graph_node_raised(Node *p_node);
	void _graph_node_slot_updated(int p_index, Node *p_node);
	void _top_layer_input(const Ref<InputEvent> &p_event);
	void _top_layer_draw();
	void _connections_layer_draw();
	void _scroll_moved(double p_value);
	void _update_scroll_offset();
	void _zoom_minus();
	void _zoom_reset();
	void _zoom_plus();
	void _snap_toggled();
	void _snap_value_changed(double p_value);
	void _minimap_toggled();
	void _minimap_draw();
	void _gui_input(const Ref<InputEvent> &p_event);

	GraphEditFilter *get_top_layer() const;
	Control *get_connections_layer() const;
	HScrollBar *get_h_scroll() const;
	VScrollBar *get_v_scroll() const;
	ToolButton *get_zoom_minus_button() const;
	ToolButton *get_zoom_plus_button() const;
	ToolButton *get_snap_button() const;
	SpinBox *get_snap_box() const;
	Button *get_minimap_button() const;
	GraphEditMinimap *get_minimap() const;
	float get_port_grab_distance_horizontal() const { return port_grab_distance_horizontal; }
	float get_port_grab_distance_vertical() const { return port_grab_distance_vertical; }
	bool is_placement_pending() const { return placement_pending; }

	GraphEdit();
	~GraphEdit() override;
};

#endif // ZARVO_GRAPH_EDIT_H
