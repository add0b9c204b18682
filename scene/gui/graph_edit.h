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
	GraphEdit *ge = nullptr;
	bool has_point(const Point2 &p_point) const override;
};

// The small overview in the editor's lower-right corner; the editor draws it.
class GraphEditMinimap : public Control {
	ZARVO_CLASS(GraphEditMinimap, Control);

public:
	GraphEdit *ge = nullptr;
	Vector2 inner_margin = Vector2(5, 5);
	Vector2 content_origin = Vector2(5, 5);
	Vector2 mapped_extent = Vector2(1, 1);
	Vector2 centring_margin;
	Vector2 view_position = Vector2(100, 50);
	Vector2 view_size = Vector2(200, 200);
	bool mouse_down = false;
	bool resize_held = false;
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
	GraphEditFilter *top_layer = nullptr;
	Control *connections_layer = nullptr;
	HScrollBar *h_scroll = nullptr;
	VScrollBar *v_scroll = nullptr;
	HBoxContainer *zoom_hbox = nullptr;
	ToolButton *zoom_minus = nullptr;
	ToolButton *zoom_reset = nullptr;
	ToolButton *zoom_plus = nullptr;
	ToolButton *snap_button = nullptr;
	SpinBox *snap_amount = nullptr;
	Button *minimap_button = nullptr;
	GraphEditMinimap *minimap = nullptr;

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

	int find_connection(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) const;
	void redraw_all_layers();
	void queue_placement();
	void draw_grid();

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
	HBoxContainer *get_zoom_hbox() const { return zoom_hbox; }
	void set_selected(Node *p_child);

	// Whether a point of the editor lies on a port of one of its graph nodes.
	bool is_point_on_any_port(const Vector2 &p_point) const;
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

	GraphEditFilter *get_top_layer() const { return top_layer; }
	Control *get_connections_layer() const { return connections_layer; }
	HScrollBar *get_h_scroll() const { return h_scroll; }
	VScrollBar *get_v_scroll() const { return v_scroll; }
	ToolButton *get_zoom_minus_button() const { return zoom_minus; }
	ToolButton *get_zoom_plus_button() const { return zoom_plus; }
	ToolButton *get_snap_button() const { return snap_button; }
	SpinBox *get_snap_box() const { return snap_amount; }
	Button *get_minimap_button() const { return minimap_button; }
	GraphEditMinimap *get_minimap() const { return minimap; }
	float get_port_grab_distance_horizontal() const { return port_grab_distance_horizontal; }
	float get_port_grab_distance_vertical() const { return port_grab_distance_vertical; }
	bool is_placement_pending() const { return placement_pending; }

	GraphEdit();
	~GraphEdit() override;
};

#endif // ZARVO_GRAPH_EDIT_H
