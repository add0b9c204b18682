// GraphEdit: finding the port under the mouse, dragging connections from port to port,
// and drawing the connection curves.

#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/os/input_event.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/scroll_bar.h"

namespace {

// The free end must travel this far on screen before a drag counts.
const double drag_threshold = 20.0;

// The cubic Bezier from p_a to p_b with inner control points p_c1 and p_c2, in 32-bit
// floats per component.
Vector2 bezier_at(const Vector2 &p_a, const Vector2 &p_c1, const Vector2 &p_c2, const Vector2 &p_b, float p_t) {
	const float omt = 1.0f - p_t;
	const float w0 = omt * omt * omt;
	const float w1 = 3.0f * omt * omt * p_t;
	const float w2 = 3.0f * omt * p_t * p_t;
	const float w3 = p_t * p_t * p_t;
	return Vector2(w0 * p_a.x + w1 * p_c1.x + w2 * p_c2.x + w3 * p_b.x, w0 * p_a.y + w1 * p_c1.y + w2 * p_c2.y + w3 * p_b.y);
}

// The graph nodes among the editor's children by name, built once for a draw that
// looks up every record.
class GraphChildIndex {
	std::unordered_map<const void *, GraphNode *> nodes;

public:
	explicit GraphChildIndex(const Node *p_editor) {
		nodes.reserve(size_t(p_editor->get_child_count()));
		for (int i = 0; i < p_editor->get_child_count(); i++) {
			if (GraphNode *gn = Object::cast_to<GraphNode>(p_editor->get_child(i))) {
				nodes.emplace(gn->get_name().data_unique_pointer(), gn);
			}
		}
	}
	GraphNode *find(const StringName &p_name) const {
		const auto it = nodes.find(p_name.data_unique_pointer());
		return it == nodes.end() ? nullptr : it->second;
	}
};

// Whether p_at lies in the grab rectangle around p_port (both divided by the zoom): the
// left and top edges inside, the right and bottom ones outside.
inline bool in_grab_rect(const Vector2 &p_port, const Vector2 &p_at, float p_h, float p_v) {
	const float left = p_port.x - p_h;
	const float top = p_port.y - p_v;
	return p_at.x >= left && p_at.y >= top && p_at.x < left + p_h * 2 && p_at.y < top + p_v * 2;
}

Color toward(const Color &p_color, const Color &p_activity_color, float p_activity) {
	return p_activity > 0 ? p_color.linear_interpolate(p_activity_color, p_activity) : p_color;
}

} // namespace

// ---- Ports under the mouse ----

GraphNode *GraphEdit::graph_child(const StringName &p_name) const {
	// Records name direct children only: a name with "/", ":" or ".." never reaches
	// another node, and a missing one is no fault worth a report.
	for (int i = 0; i < get_child_count(); i++) {
		GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (gn && gn->get_name() == p_name) {
			return gn;
		}
	}
	return nullptr;
}

bool GraphEdit::has_clickable_descendant(const Control *p_parent, const Vector2 &p_point) {
	for (int i = 0; i < p_parent->get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(p_parent->get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel()) {
			continue;
		}
		const Vector2 local = p_point - c->get_position();
		if (c->has_point(local) && c->get_mouse_filter() != MOUSE_FILTER_IGNORE) {
			return true;
		}
		if (has_clickable_descendant(c, local)) {
			return true;
		}
	}
	return false;
}

bool GraphEdit::is_over_clickable_control(const Vector2 &p_point) const {
	// Each child is tested in its own space: graph nodes are drawn scaled by the zoom,
	// the layers are not, so the point is brought into the child's coordinates by its
	// position and scale.
	for (int i = 0; i < get_child_count(); i++) {
		const Control *parent = Object::cast_to<Control>(get_child(i));
		if (!parent) {
			continue;
		}
		const Vector2 scale = parent->get_scale();
		if (scale.x == 0 || scale.y == 0) {
			continue;
		}
		const Vector2 local = (p_point - parent->get_position()) / scale;
		if (!Rect2(Point2(), parent->get_size()).has_point(local)) {
			continue;
		}
		if (has_clickable_descendant(parent, local)) {
			return true;
		}
	}
	return false;
}

bool GraphEdit::is_over_port(const Vector2 &p_port, const Vector2 &p_point) const {
	return in_grab_rect(p_port / zoom, p_point / zoom, port_grab_distance_horizontal, port_grab_distance_vertical) &&
			!is_over_clickable_control(p_point);
}

bool GraphEdit::is_point_on_any_port(const Vector2 &p_point) const {
	const Vector2 at = p_point / zoom;
	const float h = port_grab_distance_horizontal;
	const float v = port_grab_distance_vertical;
	for (int i = get_child_count() - 1; i >= 0; i--) {
		const GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (!gn) {
			continue;
		}
		const Vector2 pos = gn->get_position();
		for (int side = 0; side < 2; side++) {
			const bool output = side == 0;
			const int count = output ? gn->get_connection_output_count() : gn->get_connection_input_count();
			for (int j = 0; j < count; j++) {
				const Vector2 port = (output ? gn->get_connection_output_position(j) : gn->get_connection_input_position(j)) + pos;
				if (in_grab_rect(port / zoom, at, h, v) && !is_over_clickable_control(p_point)) {
					return true;
				}
			}
		}
	}
	return false;
}

// ---- Dragging ----

void GraphEdit::redraw_overlays() {
	GraphEditFilter *top_layer = top_layer_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	if (top_layer) {
		top_layer->update();
	}
	if (minimap) {
		minimap->update();
	}
}

bool GraphEdit::start_detached_drag(const GraphConnection &p_record, bool p_keep_output, const Vector2 &p_port) {
	// The end that stays attached is the record's other end.
	const StringName kept = p_keep_output ? p_record.from : p_record.to;
	const int32_t kept_port = p_keep_output ? p_record.from_port : p_record.to_port;
	GraphNode *gn = graph_child(kept);
	if (!gn) {
		return false;
	}
	drag_origin_node = kept;
	drag_origin_port = kept_port;
	drag_origin_output = p_keep_output;
	drag_origin_type = p_keep_output ? gn->get_connection_output_type(kept_port) : gn->get_connection_input_type(kept_port);
	drag_color = p_keep_output ? gn->get_connection_output_color(kept_port) : gn->get_connection_input_color(kept_port);
	drag_has_target = false;
	drag_detached = true;
	drag_free_end = p_port;
	// The owner may change the list, or free nodes, while handling the request: the
	// arguments are copies.
	const GraphConnection copy = p_record;
	emit_signal("disconnection_request", String(copy.from), copy.from_port, String(copy.to), copy.to_port);
	if (graph_child(drag_origin_node)) {
		drag_active = true;
	}
	return true;
}

bool GraphEdit::drag_press(const Vector2 &p_position) {
	drag_valid = false;
	press_point = p_position / zoom;
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (!gn) {
			continue;
		}
		const Vector2 pos = gn->get_position();
		for (int side = 0; side < 2; side++) {
			const bool output = side == 0;
			const int count = output ? gn->get_connection_output_count() : gn->get_connection_input_count();
			for (int j = 0; j < count; j++) {
				const Vector2 port =
						(output ? gn->get_connection_output_position(j) : gn->get_connection_input_position(j)) + pos;
				if (!is_over_port(port, p_position)) {
					continue;
				}
				const int type = output ? gn->get_connection_output_type(j) : gn->get_connection_input_type(j);
				const bool detaches = output ? is_valid_left_disconnect_type(type) : (right_disconnects || is_valid_right_disconnect_type(type));
				if (detaches) {
					const StringName name = gn->get_name();
					for (size_t k = 0; k < connections.size(); k++) {
						const GraphConnection &c = connections[k];
						const bool matches = output ? (c.from == name && c.from_port == j) : (c.to == name && c.to_port == j);
						if (matches && start_detached_drag(c, !output, port)) {
							return true;
						}
					}
				}
				drag_active = true;
				drag_origin_node = gn->get_name();
				drag_origin_port = j;
				drag_origin_output = output;
				drag_origin_type = type;
				drag_color = output ? gn->get_connection_output_color(j) : gn->get_connection_input_color(j);
				drag_has_target = false;
				drag_detached = false;
				drag_free_end = port;
				return true;
			}
		}
	}
	return false;
}

void GraphEdit::drag_motion(const Vector2 &p_position) {
	drag_has_target = false;
	drag_free_end = p_position;
	redraw_overlays();
	// Measured on screen, so that the same hand movement starts a drag at every zoom.
	const Vector2 from = press_point;
	const double dx = double(p_position.x / zoom) - double(from.x);
	const double dy = double(p_position.y / zoom) - double(from.y);
	drag_valid = drag_detached || std::sqrt(dx * dx + dy * dy) * double(zoom) > drag_threshold;
	if (!drag_valid) {
		return;
	}
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (!gn) {
			continue;
		}
		const Vector2 pos = gn->get_position();
		// The free end looks for ports of the other kind.
		const bool inputs = drag_origin_output;
		const int count = inputs ? gn->get_connection_input_count() : gn->get_connection_output_count();
		for (int j = 0; j < count; j++) {
			const int type = inputs ? gn->get_connection_input_type(j) : gn->get_connection_output_type(j);
			if (type != drag_origin_type && !is_valid_connection_type(type, drag_origin_type)) {
				continue;
			}
			const Vector2 port = (inputs ? gn->get_connection_input_position(j) : gn->get_connection_output_position(j)) + pos;
			if (is_over_port(port, p_position)) {
				drag_has_target = true;
				drag_free_end = port;
				drag_target_node = gn->get_name();
				drag_target_port = j;
				return;
			}
		}
	}
}

void GraphEdit::drag_release(const Vector2 &p_position) {
	if (drag_valid) {
		if (drag_active && drag_has_target) {
			// The output side always comes first.
			if (drag_origin_output) {
				emit_signal("connection_request", String(drag_origin_node), drag_origin_port, String(drag_target_node),
						drag_target_port);
			} else {
				emit_signal("connection_request", String(drag_target_node), drag_target_port, String(drag_origin_node),
						drag_origin_port);
			}
		} else if (!drag_detached) {
			emit_signal(drag_origin_output ? "connection_to_empty" : "connection_from_empty", String(drag_origin_node),
					drag_origin_port, p_position);
		}
	}
	drag_active = false;
	redraw_all_layers();
}

void GraphEdit::_top_layer_input(const Ref<InputEvent> &p_event) {
	if (p_event.is_null()) {
		return;
	}
	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		if (mb->get_button_index() != BUTTON_LEFT) {
			return;
		}
		if (mb->is_pressed()) {
			drag_press(mb->get_position());
		} else {
			drag_release(mb->get_position());
		}
		return;
	}
	if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (drag_active) {
			drag_motion(mm->get_position());
		}
	}
}

// ---- Curves ----

namespace {

// A piece is straight enough once the turn between its two halves is below 3 degrees.
// Not clamped: a dot product that rounds past 1 gives no angle, which is not "straight
// enough" and splits again.
bool turn_below_limit(float p_dot) {
	return std::acos(p_dot) * 180.0f / float(Math_PI) < 3.0f;
}

// The same decision made on the dot product alone. The angle falls as the dot product
// rises, so the dot products that pass are the floats from a lowest one up to 1: that
// one is found once by walking down from 1 with the angle test itself. The walk goes on
// well past the limit, and if any float there passed again (a math library whose arc
// cosine is not monotonic there), every test asks for the angle instead.
struct TurnLimit {
	float lowest_passing = 1.0f;
	bool interval = true;

	TurnLimit() {
		if (!turn_below_limit(1.0f)) {
			interval = false;
			return;
		}
		float x = 1.0f;
		while (turn_below_limit(std::nextafter(x, 0.0f))) {
			x = std::nextafter(x, 0.0f);
		}
		lowest_passing = x;
		// cos(3.62 degrees): far enough that the rounding of the angle test cannot reach 3.
		for (float y = std::nextafter(x, 0.0f); y >= 0.998f; y = std::nextafter(y, 0.0f)) {
			if (turn_below_limit(y)) {
				interval = false;
				break;
			}
		}
	}

	bool passes(float p_dot) const {
		if (!interval) {
			return turn_below_limit(p_dot);
		}
		// False for NaN, as the angle test is.
		return p_dot >= lowest_passing && p_dot <= 1.0f;
	}
};

const TurnLimit &turn_limit() {
	static const TurnLimit limit;
	return limit;
}

// p_u.normalized().dot(p_v.normalized()), with the same roundings: a zero length leaves
// a vector as it is, as a division by 1 does.
float unit_dot(const Vector2 &p_u, const Vector2 &p_v) {
	const float su = p_u.x * p_u.x + p_u.y * p_u.y;
	const float sv = p_v.x * p_v.x + p_v.y * p_v.y;
	const float lu = su != 0 ? std::sqrt(su) : 1.0f;
	const float lv = sv != 0 ? std::sqrt(sv) : 1.0f;
	const float q[4] = { p_u.x / lu, p_u.y / lu, p_v.x / lv, p_v.y / lv };
	return q[0] * q[2] + q[1] * q[3];
}

struct CurveBake {
	Vector2 a, c1, c2, b;
	Color from_color, to_color;
	std::vector<Vector2> *points;
	std::vector<Color> *colors;
	const TurnLimit &turn = turn_limit();
	// The colour blend of each point, as from_color.linear_interpolate(to_color, t), made
	// in place.
	const Color span = Color(to_color.r - from_color.r, to_color.g - from_color.g, to_color.b - from_color.b,
			to_color.a - from_color.a);

	// One piece over [p_t0, p_t1] whose curve points at the ends are known: each point of
	// the curve is evaluated once, and the turn only where it decides anything.
	void piece(float p_t0, float p_t1, const Vector2 &p_s, const Vector2 &p_e, int p_depth) const {
		const float tm = p_t0 + (p_t1 - p_t0) * 0.5f;
		if (p_depth >= 9) {
			emit(tm, p_s, p_e);
			return;
		}
		const Vector2 mid = bezier_at(a, c1, c2, b, tm);
		if (p_depth >= 3) {
			if (turn.passes(unit_dot(mid - p_s, p_e - mid))) {
				emit(tm, p_s, p_e);
				return;
			}
		}
		piece(p_t0, tm, p_s, mid, p_depth + 1);
		piece(tm, p_t1, mid, p_e, p_depth + 1);
	}
	void emit(float p_tm, const Vector2 &p_s, const Vector2 &p_e) const {
		points->push_back((p_s + p_e) * 0.5f);
		colors->emplace_back(span.r * p_tm + from_color.r, span.g * p_tm + from_color.g, span.b * p_tm + from_color.b,
				span.a * p_tm + from_color.a);
	}
	void run(float p_t0, float p_t1, int p_depth) const {
		piece(p_t0, p_t1, bezier_at(a, c1, c2, b, p_t0), bezier_at(a, c1, c2, b, p_t1), p_depth);
	}
};

template <class T>
void append(Vector<T> &r_to, const T *p_from, size_t p_count) {
	const int base = r_to.size();
	r_to.resize(base + int(p_count));
	T *to = r_to.ptrw() + base;
	for (size_t i = 0; i < p_count; i++) {
		to[i] = p_from[i];
	}
}

} // namespace

void GraphEdit::bake_curve_segment(Vector<Vector2> &r_points, Vector<Color> &r_colors, float p_t0, float p_t1,
		const Vector2 &p_a, const Vector2 &p_out, const Vector2 &p_b, const Vector2 &p_in, int p_depth,
		const Color &p_from_color, const Color &p_to_color, int &r_segments) {
	std::vector<Vector2> points;
	std::vector<Color> colors;
	const CurveBake bake{ p_a, p_a + p_out, p_b + p_in, p_b, p_from_color, p_to_color, &points, &colors };
	bake.run(p_t0, p_t1, p_depth);
	append(r_points, points.data(), points.size());
	append(r_colors, colors.data(), colors.size());
	r_segments += int(points.size());
}

GraphEdit::CurveLengths GraphEdit::curve_lengths(float p_ratio) const {
	CurveLengths lengths;
	lengths.positive = float(int(float(get_constant("bezier_len_pos")) * p_ratio));
	lengths.negative = float(int(float(get_constant("bezier_len_neg")) * p_ratio));
	return lengths;
}

float GraphEdit::control_distance(const Vector2 &p_from, const Vector2 &p_to, float p_ratio) const {
	return control_distance(p_from, p_to, curve_lengths(p_ratio));
}

float GraphEdit::control_distance(const Vector2 &p_from, const Vector2 &p_to, const CurveLengths &p_lengths) {
	const float diff = p_to.x - p_from.x;
	if (diff > 0) {
		return MIN(p_lengths.positive, diff * 0.5f);
	}
	return MAX(MIN(p_lengths.positive - diff, p_lengths.negative), -diff * 0.5f);
}

void GraphEdit::draw_connection_curve(CanvasItem *p_item, const Vector2 &p_from, const Vector2 &p_to,
		const Color &p_from_color, const Color &p_to_color, float p_width, const CurveLengths &p_lengths) {
	const float d = control_distance(p_from, p_to, p_lengths);
	// The pieces gather in buffers kept from curve to curve; the polyline gets its
	// points and colours in one block each.
	curve_points.clear();
	curve_colors.clear();
	curve_points.push_back(p_from);
	curve_colors.push_back(p_from_color);
	const CurveBake bake{ p_from, p_from + Vector2(d * zoom, 0), p_to + Vector2(-d * zoom, 0), p_to, p_from_color, p_to_color,
		&curve_points, &curve_colors };
	bake.run(0, 1, 0);
	curve_points.push_back(p_to);
	curve_colors.push_back(p_to_color);
	Vector<Vector2> points;
	Vector<Color> colors;
	append(points, curve_points.data(), curve_points.size());
	append(colors, curve_colors.data(), curve_colors.size());
	p_item->draw_polyline_colors(points, colors, p_width, true);
}

void GraphEdit::draw_connection_records(CanvasItem *p_item, const GraphEditMinimap *p_map, float p_width, float p_ratio) {
	const Color activity_color = get_color("activity");
	const CurveLengths lengths = curve_lengths(p_ratio);
	const GraphChildIndex index(this);
	Vector2 origin;
	if (p_map) {
		origin = get_scroll_min();
	}
	// Records whose nodes are missing (not added yet, renamed, freed) are skipped and
	// kept: the list is the owner's to change.
	for (const GraphConnection &c : connections) {
		const GraphNode *from = index.find(c.from);
		const GraphNode *to = index.find(c.to);
		if (!from || !to) {
			continue;
		}
		Vector2 start = from->get_connection_output_position(c.from_port) + from->get_offset() * zoom;
		Vector2 end = to->get_connection_input_position(c.to_port) + to->get_offset() * zoom;
		if (p_map) {
			start = p_map->graph_to_minimap(start - origin) + p_map->content_origin;
			end = p_map->graph_to_minimap(end - origin) + p_map->content_origin;
		}
		const Color start_color = toward(from->get_connection_output_color(c.from_port), activity_color, c.activity);
		const Color end_color = toward(to->get_connection_input_color(c.to_port), activity_color, c.activity);
		draw_connection_curve(p_item, start, end, start_color, end_color, p_width, lengths);
	}
}

void GraphEdit::_connections_layer_draw() {
	Control *connections_layer = connections_layer_part.get();
	if (!connections_layer) {
		return;
	}
	draw_connection_records(connections_layer, nullptr, 2.0f, 1.0f);
}

void GraphEdit::_top_layer_draw() {
	update_scroll_range();
	GraphEditFilter *top_layer = top_layer_part.get();
	if (!top_layer) {
		return;
	}
	if (drag_active) {
		// The owner freed or renamed the node mid-drag: nothing to draw until the release.
		const Node *fromn = nullptr;
		for (int i = 0; i < get_child_count() && !fromn; i++) {
			if (get_child(i)->get_name() == drag_origin_node) {
				fromn = get_child(i);
			}
		}
		ERR_FAIL_COND(!fromn);
		const GraphNode *from = Object::cast_to<GraphNode>(fromn);
		ERR_FAIL_COND(!from);
		Vector2 start = (drag_origin_output ? from->get_connection_output_position(drag_origin_port) : from->get_connection_input_position(drag_origin_port)) +
				from->get_position();
		Vector2 end = drag_free_end;
		Color color = drag_color;
		if (drag_has_target) {
			color.r += 0.4f;
			color.g += 0.4f;
			color.b += 0.4f;
		}
		if (!drag_origin_output) {
			SWAP(start, end);
		}
		draw_connection_curve(top_layer, start, end, color, color, 2.0f, curve_lengths(1.0f));
	}
	if (box_active) {
		top_layer->draw_rect(box_rect, get_color("selection_fill"));
		top_layer->draw_rect(box_rect, get_color("selection_stroke"), false);
	}
}
