/*
 * Keeps the connections between ports of named nodes, places the GraphNode children by zoom and
 * scroll, and draws the background and grid. The constructor builds the layers, bars, buttons and
 * minimap, whose signals come back to methods bound by name in register_methods. The scroll
 * position lives in the two bars: when one moves, _scroll_moved queues a single deferred
 * _update_scroll_offset, which places the nodes and the connections layer. A new zoom or size goes
 * through update_scroll_range first, so that the bars have their new limits before placement.
 * Methods look the parts up afresh and must expect null, as scripts can free them.
 */
#include "scene/gui/graph_edit.h"

#include <cmath>

#include "core/class_db.h"
#include "core/translation.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/tool_button.h"
#include "scene/resources/style_box.h"
#include "scene/scene_string_names.h"

namespace {

// The zoom limits are 1.2 to the third power and its inverse: three steps from 1.
const double zoom_min_limit = 0.5787037037037038;
const double zoom_max_limit = 1.728;
// A zoom is compared with the limits in double, and one past a limit is replaced by these floats.
// The zoom buttons are then disabled by exact equality with them, so the clamped value must be
// exactly this constant.
const float zoom_min = 0.5787037f;
const float zoom_max = 1.728f;

// The most grid lines drawn along one axis: far more than any screen shows.
const int32_t grid_line_limit = 65536;

// A child of the editor, ready for its signals to be connected.
template <class T>
T *make_part() {
	// The part has no parent yet; the caller records it in its handle and adds it to the editor or
	// to the top layer.
	T *part = new_object<T>();
	part->post_initialize();
	return part;
}

} // namespace

// The top layer is stretched over the whole editor, so it claims a point only where there is a
// port. Elsewhere the mouse is left to the nodes beneath it. Without an editor behind ge it claims
// nothing.
bool GraphEditFilter::has_point(const Point2 &p_point) const {
	const GraphEdit *editor = ge.get();
	return editor && editor->is_point_on_any_port(p_point);
}

// Layers are added to the editor itself; bars, buttons and the minimap go under the top layer, so
// they stay above the graph nodes together with it. Each handle is set before its part is added to
// the tree of children.
GraphEdit::GraphEdit() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	set_focus_mode(FOCUS_ALL);

	GraphEditFilter *top_layer = make_part<GraphEditFilter>();
	// Recorded before add_child, because child_added_notify looks this handle up to queue the
	// raise that keeps the layer last.
	top_layer_part = top_layer;
	top_layer->ge = this;
	add_child(top_layer);
	top_layer->set_anchors_and_margins_preset(PRESET_WIDE);
	top_layer->set_mouse_filter(MOUSE_FILTER_PASS);
	top_layer->connect(sn->draw, this, "_top_layer_draw");
	top_layer->connect(sn->gui_input, this, "_top_layer_input");

	Control *connections_layer = make_part<Control>();
	connections_layer_part = connections_layer;
	add_child(connections_layer);
	connections_layer->set_name("CLAYER");
	// _update_scroll_offset shifts this layer by the negative scroll and nothing here gives it a
	// size, so its own rectangle does not tell where the connection lines are.
	connections_layer->set_disable_visibility_clip(true);
	connections_layer->set_mouse_filter(MOUSE_FILTER_IGNORE);
	connections_layer->connect(sn->draw, this, "_connections_layer_draw");

	HScrollBar *h_scroll = make_part<HScrollBar>();
	h_scroll_part = h_scroll;
	h_scroll->set_name("_h_scroll");
	top_layer->add_child(h_scroll);
	VScrollBar *v_scroll = make_part<VScrollBar>();
	v_scroll_part = v_scroll;
	v_scroll->set_name("_v_scroll");
	top_layer->add_child(v_scroll);
	for (ScrollBar *bar : { static_cast<ScrollBar *>(h_scroll), static_cast<ScrollBar *>(v_scroll) }) {
		// A wide provisional range, set before the signal is connected; update_scroll_range
		// replaces it with limits taken from the nodes and the editor's size. Both bars share one
		// handler, which reads the two values itself.
		bar->set_min(-10000);
		bar->set_max(10000);
		bar->connect("value_changed", this, "_scroll_moved");
	}

	HBoxContainer *zoom_hbox = make_part<HBoxContainer>();
	zoom_hbox_part = zoom_hbox;
	top_layer->add_child(zoom_hbox);
	zoom_hbox->set_position(Vector2(10, 10));

	// Makes a button that calls a method of the editor by name, so p_method must be bound in
	// register_methods. The button takes no focus, which leaves the keyboard with the editor when
	// it is clicked.
	auto tool = [this, zoom_hbox](const char *p_tooltip, const char *p_method) {
		ToolButton *b = make_part<ToolButton>();
		zoom_hbox->add_child(b);
		b->set_tooltip(tool_tr(p_tooltip));
		b->connect("pressed", this, p_method);
		b->set_focus_mode(FOCUS_NONE);
		return b;
	};
	zoom_minus_part = tool("Zoom Out", "_zoom_minus");
	zoom_reset_part = tool("Zoom Reset", "_zoom_reset");
	zoom_plus_part = tool("Zoom In", "_zoom_plus");

	ToolButton *snap_button = make_part<ToolButton>();
	snap_button_part = snap_button;
	snap_button->set_toggle_mode(true);
	snap_button->set_tooltip(tool_tr("Enable snap and show grid."));
	snap_button->connect("pressed", this, "_snap_toggled");
	// is_using_snap reads this button while it exists, so pressing it here is what turns snapping
	// and the grid on at the start.
	snap_button->set_pressed(true);
	snap_button->set_focus_mode(FOCUS_NONE);
	zoom_hbox->add_child(snap_button);

	SpinBox *snap_amount = make_part<SpinBox>();
	snap_amount_part = snap_amount;
	snap_amount->set_min(5);
	snap_amount->set_max(100);
	snap_amount->set_step(1);
	// The limits come first so that 20 falls inside them, and the signal is connected afterwards,
	// so _snap_value_changed does not run for this value. get_snap reads it from the box.
	snap_amount->set_value(20);
	snap_amount->connect("value_changed", this, "_snap_value_changed");
	zoom_hbox->add_child(snap_amount);

	Button *minimap_button = make_part<Button>();
	minimap_button_part = minimap_button;
	minimap_button->set_flat(true);
	minimap_button->set_toggle_mode(true);
	minimap_button->set_tooltip(tool_tr("Enable grid minimap."));
	minimap_button->connect("pressed", this, "_minimap_toggled");
	minimap_button->set_pressed(true);
	minimap_button->set_focus_mode(FOCUS_NONE);
	zoom_hbox->add_child(minimap_button);

	GraphEditMinimap *minimap = make_part<GraphEditMinimap>();
	minimap_part = minimap;
	// Set before the minimap is added, so it has its editor from the moment it is a child.
	minimap->ge = this;
	top_layer->add_child(minimap);
	minimap->set_name("_minimap");
	minimap->set_modulate(Color(1, 1, 1, 0.65f));
	minimap->set_mouse_filter(MOUSE_FILTER_PASS);
	minimap->set_custom_minimum_size(Vector2(50, 50));
	minimap->set_size(Vector2(240, 160));
	// With all anchors at the bottom right corner the margins count back from it: -252 to -12
	// gives a width of 240, -172 to -12 a height of 160, and 12 pixels stay free at both edges.
	// set_minimap_size repeats this sum for other sizes.
	minimap->set_anchors_preset(PRESET_BOTTOM_RIGHT);
	minimap->set_margin(MARGIN_LEFT, -240 - 12);
	minimap->set_margin(MARGIN_TOP, -160 - 12);
	minimap->set_margin(MARGIN_RIGHT, -12);
	minimap->set_margin(MARGIN_BOTTOM, -12);
	minimap->connect(sn->draw, this, "_minimap_draw");

	// Nodes are placed by scroll and may lie partly or wholly outside the editor; without clipping
	// they would be drawn over its neighbours.
	set_clip_contents(true);
}

GraphEdit::~GraphEdit() {}

// ---- Connections ----

int GraphEdit::find_connection(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) const {
	// All four values must match, so direction counts: a connection from A port 0 to B port 1 is
	// not found when asked for as B port 1 to A port 0. The first match is enough because
	// connect_node adds no duplicate.
	for (size_t i = 0; i < connections.size(); i++) {
		const GraphConnection &c = connections[i];
		if (c.from == p_from && c.from_port == p_from_port && c.to == p_to && c.to_port == p_to_port) {
			return int(i);
		}
	}
	return -1;
}

// For changes that can show in several layers at once. It asks for redraws and moves nothing;
// placing the nodes is the work of _update_scroll_offset.
void GraphEdit::redraw_all_layers() {
	GraphEditFilter *top_layer = top_layer_part.get();
	Control *connections_layer = connections_layer_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	if (top_layer) {
		top_layer->update();
	}
	if (minimap) {
		minimap->update();
	}
	update();
	if (connections_layer) {
		connections_layer->update();
	}
}

Error GraphEdit::connect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) {
	// An existing connection also gives OK, without a redraw, so the result does not tell whether
	// one was added. The names and ports are stored as given and are not looked up among the
	// children, so a connection may be made before its nodes are added.
	if (find_connection(p_from, p_from_port, p_to, p_to_port) >= 0) {
		return OK;
	}
	GraphConnection c;
	c.from = p_from;
	c.from_port = p_from_port;
	c.to = p_to;
	c.to_port = p_to_port;
	connections.push_back(c);
	redraw_all_layers();
	return OK;
}

bool GraphEdit::is_node_connected(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) const {
	return find_connection(p_from, p_from_port, p_to, p_to_port) >= 0;
}

void GraphEdit::disconnect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) {
	const int i = find_connection(p_from, p_from_port, p_to, p_to_port);
	if (i < 0) {
		return;
	}
	// The others keep their order, but those behind i move down by one. An index from
	// find_connection must not be kept across this call.
	connections.erase(connections.begin() + i);
	redraw_all_layers();
}

void GraphEdit::set_connection_activity(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port,
		float p_activity) {
	GraphEditFilter *top_layer = top_layer_part.get();
	Control *connections_layer = connections_layer_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	const int i = find_connection(p_from, p_from_port, p_to, p_to_port);
	if (i < 0) {
		return;
	}
	GraphConnection &c = connections[size_t(i)];
	// The tolerance grows with the stored value: at 0.5 it is 0.00001, at 100 it is 0.001, so
	// going from 100 to 100.0005 asks for no redraw. The equality test comes first because the
	// difference of two equal infinities is not a number and would fail the second test.
	const float tolerance = MAX(0.00001f, 0.00001f * std::fabs(c.activity));
	const bool same = c.activity == p_activity || std::fabs(c.activity - p_activity) < tolerance;
	if (!same) {
		if (top_layer) {
			top_layer->update();
		}
		if (minimap) {
			minimap->update();
		}
		if (connections_layer) {
			connections_layer->update();
		}
	}
	// Stored even when the change was too small for a redraw, so the field holds the last value
	// given.
	c.activity = p_activity;
}

Array GraphEdit::get_connection_list() const {
	// Builds new dictionaries on each call, so changing them does not change the connections. The
	// activity is not part of the result.
	Array out;
	for (const GraphConnection &c : connections) {
		Dictionary d;
		d["from"] = String(c.from);
		d["from_port"] = c.from_port;
		d["to"] = String(c.to);
		d["to_port"] = c.to_port;
		out.push_back(d);
	}
	return out;
}

void GraphEdit::clear_connections() {
	Control *connections_layer = connections_layer_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	connections.clear();
	if (minimap) {
		minimap->update();
	}
	update();
	if (connections_layer) {
		connections_layer->update();
	}
}

void GraphEdit::add_valid_connection_type(int p_type, int p_with_type) {
	// The pair is entered in the order given, and is_valid_connection_type asks in that same
	// order.
	valid_connection_types.insert(PortTypePair{ p_type, p_with_type });
}

void GraphEdit::remove_valid_connection_type(int p_type, int p_with_type) {
	valid_connection_types.erase(PortTypePair{ p_type, p_with_type });
}

bool GraphEdit::is_valid_connection_type(int p_type, int p_with_type) const {
	return valid_connection_types.count(PortTypePair{ p_type, p_with_type }) != 0;
}

// ---- Snapping, selection and the minimap settings ----

void GraphEdit::set_snap(int p_snap) {
	ERR_FAIL_COND(p_snap < 5);
	// Kept for the case that the box is gone. Otherwise the value is read back, since the box
	// holds it to its own limits of 5 to 100: set_snap(150) ends with 100. Values below 5 are
	// refused above and change nothing.
	snap_distance = p_snap;
	if (SpinBox *snap_amount = snap_amount_part.get()) {
		snap_amount->set_value(p_snap);
		snap_distance = int(snap_amount->get_value());
	}
	update();
}

int GraphEdit::get_snap() const {
	// The box has the say while it exists, and the field stands in for it afterwards.
	const SpinBox *snap_amount = snap_amount_part.get();
	return snap_amount ? int(snap_amount->get_value()) : snap_distance;
}

void GraphEdit::set_use_snap(bool p_enable) {
	// Field and button are set together, so that is_using_snap gives the same answer if the button
	// is later freed.
	use_snap = p_enable;
	if (ToolButton *snap_button = snap_button_part.get()) {
		snap_button->set_pressed(p_enable);
	}
	update();
}

bool GraphEdit::is_using_snap() const {
	const ToolButton *snap_button = snap_button_part.get();
	return snap_button ? snap_button->is_pressed() : use_snap;
}

void GraphEdit::set_selected(Node *p_child) {
	// Every graph node is set, not just the one chosen, so exactly one ends up selected. If
	// p_child is null or is not a graph node child of this editor, all of them are deselected.
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (gn) {
			gn->set_selected(gn == p_child);
			gn->update();
		}
	}
}

void GraphEdit::set_minimap_size(const Vector2 &p_size) {
	GraphEditMinimap *minimap = minimap_part.get();
	if (minimap) {
		minimap->set_size(p_size);
		// The size is read back because the minimum of 50 by 50 can enlarge it: a request for 10
		// by 10 gives 50 by 50, and the left and top margins become -62. Margins computed from
		// p_size would not match the real size.
		const Vector2 sz = minimap->get_size();
		minimap->set_anchors_preset(PRESET_BOTTOM_RIGHT, true);
		minimap->set_margin(MARGIN_LEFT, -sz.x - 12);
		minimap->set_margin(MARGIN_TOP, -sz.y - 12);
		minimap->set_margin(MARGIN_RIGHT, -12);
		minimap->set_margin(MARGIN_BOTTOM, -12);
		minimap->update();
	}
}

Vector2 GraphEdit::get_minimap_size() const {
	const GraphEditMinimap *minimap = minimap_part.get();
	return minimap ? minimap->get_size() : Vector2();
}

void GraphEdit::set_minimap_opacity(float p_opacity) {
	GraphEditMinimap *minimap = minimap_part.get();
	if (minimap) {
		// The opacity is kept only as the alpha of the minimap's modulate colour. With the minimap
		// gone the value is dropped and the getter gives 0.
		minimap->set_modulate(Color(1, 1, 1, p_opacity));
		minimap->update();
	}
}

float GraphEdit::get_minimap_opacity() const {
	const GraphEditMinimap *minimap = minimap_part.get();
	return minimap ? minimap->get_modulate().a : 0.0f;
}

void GraphEdit::set_minimap_enabled(bool p_enable) {
	Button *minimap_button = minimap_button_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	// Recorded before _minimap_toggled is called, which falls back on this field when the button
	// no longer exists.
	minimap_enabled = p_enable;
	if (minimap_button) {
		minimap_button->set_pressed(p_enable);
	}
	// The button's setter does not emit "pressed"; without this a disabled minimap would
	// stay on screen, empty, and keep the ports under it from being grabbed.
	_minimap_toggled();
	if (minimap) {
		minimap->update();
	}
}

bool GraphEdit::is_minimap_enabled() const {
	const Button *minimap_button = minimap_button_part.get();
	return minimap_button ? minimap_button->is_pressed() : minimap_enabled;
}

void GraphEdit::_minimap_toggled() {
	// The button's press toggled it; a call from the setter finds the two agreeing.
	if (const Button *minimap_button = minimap_button_part.get()) {
		minimap_enabled = minimap_button->is_pressed();
	}
	GraphEditMinimap *minimap = minimap_part.get();
	if (!minimap) {
		return;
	}
	if (minimap_enabled) {
		if (!minimap->is_visible()) {
			minimap->show();
		}
		minimap->update();
	} else if (minimap->is_visible()) {
		minimap->hide();
	}
}

// ---- Scrolling, placement and zoom ----

Vector2 GraphEdit::get_scroll_ofs() const {
	// There is no separate field for the offset: whatever limits the bars apply are already in the
	// values read here, and placement, grid and zoom all work from them.
	return Vector2(float(bar_value(h_scroll_part.get())), float(bar_value(v_scroll_part.get())));
}

Vector2 GraphEdit::get_scroll_min() const {
	const HScrollBar *h_scroll = h_scroll_part.get();
	const VScrollBar *v_scroll = v_scroll_part.get();
	return Vector2(h_scroll ? float(h_scroll->get_min()) : 0.0f, v_scroll ? float(v_scroll->get_min()) : 0.0f);
}

void GraphEdit::set_scroll_ofs(const Vector2 &p_offset) {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	// While this is set, _scroll_moved still queues placement and redraws but does not emit
	// "scroll_offset_changed", so listeners are not told of a scroll made through this method. It
	// stays set across update_scroll_range because new limits can move the values as well.
	setting_scroll_ofs = true;
	if (h_scroll) {
		h_scroll->set_value(p_offset.x);
	}
	if (v_scroll) {
		v_scroll->set_value(p_offset.y);
	}
	update_scroll_range();
	setting_scroll_ofs = false;
}

void GraphEdit::queue_placement() {
	// Many requests collapse into one deferred run: moving both bars and then changing their range
	// in set_scroll_ofs places the nodes once. _update_scroll_offset clears the flag.
	if (!placement_pending) {
		queue_deferred_call("_update_scroll_offset");
		placement_pending = true;
	}
}

void GraphEdit::update_scroll_range() {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	// A call that arrives while the bars are being changed below is dropped instead of nested.
	if (updating_range) {
		return;
	}
	updating_range = true;
	set_block_minimum_size_adjust(true);

	// Both corners start at zero, so the graph's origin stays within reach even when every node
	// lies far from it or there are none.
	Vector2 lo;
	Vector2 hi;
	for (int i = 0; i < get_child_count(); i++) {
		const GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (!gn) {
			continue;
		}
		// Offsets and sizes are in graph units; the zoom is applied to the node as a scale and is
		// not part of get_size, so both are multiplied here.
		const Vector2 pos = gn->get_offset() * zoom;
		const Vector2 end = pos + gn->get_size() * zoom;
		lo = Vector2(MIN(lo.x, pos.x), MIN(lo.y, pos.y));
		hi = Vector2(MAX(hi.x, end.x), MAX(hi.y, end.y));
	}
	const Size2 size = get_size();
	// One editor size is added on each side so that the content can be scrolled right out of view.
	// For a node at x 100, 200 wide, in an editor 800 wide at zoom 1, the range runs from -800 to
	// 1100: at -800 the origin is at the right edge, and at 300, which is 1100 less the page of
	// 800, the node's right end is at the left edge.
	lo -= size;
	hi += size;

	// A bar a script freed no longer scrolls its axis, nor takes room from the other.
	if (h_scroll) {
		h_scroll->set_min(lo.x);
		h_scroll->set_max(hi.x);
		h_scroll->set_page(size.x);
		// In the example above the range is 1900 against a page of 800. As the range spans at
		// least two editor sizes, the bar is shown for any width above zero.
		h_scroll->set_visible(h_scroll->get_max() - h_scroll->get_min() > h_scroll->get_page());
	}
	if (v_scroll) {
		v_scroll->set_min(lo.y);
		v_scroll->set_max(hi.y);
		v_scroll->set_page(size.y);
		v_scroll->set_visible(v_scroll->get_max() - v_scroll->get_min() > v_scroll->get_page());
	}

	const Size2 hmin = h_scroll ? h_scroll->get_combined_minimum_size() : Size2();
	const Size2 vmin = v_scroll ? v_scroll->get_combined_minimum_size() : Size2();
	// Each bar stops short of the corner when the other is visible, so this has to follow the two
	// set_visible calls.
	if (h_scroll) {
		h_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, bar_visible(v_scroll) ? -vmin.x : 0);
	}
	if (v_scroll) {
		v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, bar_visible(h_scroll) ? -hmin.y : 0);
	}

	set_block_minimum_size_adjust(false);
	// Asked for explicitly, because the limits can change while both values stay the same, and
	// then no signal from the bars would bring the nodes to their new places.
	queue_placement();
	updating_range = false;
}

void GraphEdit::_update_scroll_offset() {
	// Positions are derived from the unscaled offset, which is left alone: offset (100, 50) at
	// zoom 1.2 with scroll (30, 10) gives position (90, 50). The connections layer is moved by the
	// scroll but not scaled, so what is drawn in it has to include the zoom already.
	Control *connections_layer = connections_layer_part.get();
	set_block_minimum_size_adjust(true);
	const Vector2 scroll = get_scroll_ofs();
	const Vector2 scale(zoom, zoom);
	for (int i = 0; i < get_child_count(); i++) {
		GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (!gn) {
			continue;
		}
		gn->set_position(gn->get_offset() * zoom - scroll);
		if (gn->get_scale() != scale) {
			gn->set_scale(scale);
		}
	}
	if (connections_layer) {
		connections_layer->set_position(-scroll);
	}
	set_block_minimum_size_adjust(false);
	// Cleared at the end, so during a deferred run a request caused by moving the nodes above does
	// not queue another run.
	placement_pending = false;
}

void GraphEdit::_scroll_moved(double p_value) {
	// Serves both bars, so p_value could belong to either axis; it is ignored and the full offset
	// is read from the bars. The nodes follow in the deferred call, not here.
	GraphEditFilter *top_layer = top_layer_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	(void)p_value;
	queue_placement();
	if (top_layer) {
		top_layer->update();
	}
	if (minimap) {
		minimap->update();
	}
	update();
	if (!setting_scroll_ofs) {
		emit_signal("scroll_offset_changed", get_scroll_ofs());
	}
}

// Changes the zoom while the graph point under p_center, given in the editor's own coordinates,
// stays where it is on screen.
void GraphEdit::zoom_at_point(float p_zoom, const Vector2 &p_center) {
	GraphEditFilter *top_layer = top_layer_part.get();
	Control *connections_layer = connections_layer_part.get();
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	ToolButton *zoom_minus = zoom_minus_part.get();
	ToolButton *zoom_plus = zoom_plus_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	// Not a number passes both limits unclamped and would spread through every position.
	ERR_FAIL_COND(std::isnan(p_zoom));
	if (double(p_zoom) < zoom_min_limit) {
		p_zoom = zoom_min;
	} else if (double(p_zoom) > zoom_max_limit) {
		p_zoom = zoom_max;
	}
	// Tested after clamping, so a further step at either limit ends here without redrawing
	// anything or touching the bars.
	if (zoom == p_zoom) {
		return;
	}
	if (zoom_minus) {
		zoom_minus->set_disabled(p_zoom == zoom_min);
	}
	if (zoom_plus) {
		zoom_plus->set_disabled(p_zoom == zoom_max);
	}

	// Taken with the old zoom, so it must come before the assignment. With scroll 100, centre 400
	// and zoom 1 the anchor is 500; at zoom 1.2 the scroll becomes 500 * 1.2 - 400 = 200, and the
	// point is again drawn at 600 - 200 = 400.
	const Vector2 anchor = (get_scroll_ofs() + p_center) / zoom;
	zoom = p_zoom;
	if (top_layer) {
		top_layer->update();
	}
	// Needs the new zoom and must come before the bars get their values: they would otherwise be
	// held to the limits of the old zoom and the anchor would slip.
	update_scroll_range();
	if (minimap) {
		minimap->update();
	}
	if (connections_layer) {
		connections_layer->update();
	}
	// In a hidden editor the zoom changes but the scroll is not moved to keep the anchor.
	if (is_visible_in_tree()) {
		if (h_scroll) {
			h_scroll->set_value(anchor.x * zoom - p_center.x);
		}
		if (v_scroll) {
			v_scroll->set_value(anchor.y * zoom - p_center.y);
		}
	}
	update();
}

void GraphEdit::set_zoom(float p_zoom) {
	zoom_at_point(p_zoom, get_size() * 0.5f);
}

void GraphEdit::_zoom_minus() {
	// The inverse of the step in _zoom_plus: from 1 the zoom goes to about 0.833, 0.694 and 0.579,
	// where the lower limit stops it.
	zoom_at_point(float(double(zoom) / 1.2), get_size() * 0.5f);
}

void GraphEdit::_zoom_reset() {
	zoom_at_point(1.0f, get_size() * 0.5f);
}

void GraphEdit::_zoom_plus() {
	zoom_at_point(float(double(zoom) * 1.2), get_size() * 0.5f);
}

void GraphEdit::_snap_toggled() {
	// The button has already changed its state when "pressed" arrives, so the state is copied, not
	// inverted.
	if (const ToolButton *snap_button = snap_button_part.get()) {
		use_snap = snap_button->is_pressed();
	}
	update();
}

void GraphEdit::_snap_value_changed(double p_value) {
	// Scripts may call this with any number, not only the box's 5 to 100.
	snap_distance = gui_int(p_value);
	update();
}

// ---- Graph node children ----

void GraphEdit::child_added_notify(Node *p_child) {
	// Runs for each child added to the editor, its own layers included. Only a graph node gets
	// past the cast below, and each connection made for it has its counterpart in
	// child_removed_notify; the two must be changed together.
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	GraphEditFilter *top_layer = top_layer_part.get();
	Control *connections_layer = connections_layer_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	Control::child_added_notify(p_child);
	if (top_layer) {
		// Keeps the top layer last, above nodes the owner adds later.
		top_layer->queue_deferred_call("raise");
	}
	GraphNode *gn = Object::cast_to<GraphNode>(p_child);
	if (!gn) {
		return;
	}
	gn->set_scale(Vector2(zoom, zoom));
	// The node is bound as the last argument, after those of the signal itself, so one handler can
	// serve all nodes: _graph_node_slot_updated receives the slot index from the signal and the
	// node from here.
	Vector<Variant> binds;
	binds.push_back(gn);
	gn->connect("offset_changed", this, "_graph_node_moved", binds);
	gn->connect("slot_updated", this, "_graph_node_slot_updated", binds);
	gn->connect("raise_request", this, "_graph_node_raised", binds);
	if (connections_layer) {
		// A node that is moved or resized redraws the lines directly, without a handler in the
		// editor.
		gn->connect(sn->item_rect_changed, connections_layer, sn->update);
	}
	if (minimap) {
		gn->connect(sn->item_rect_changed, minimap, sn->update);
	}
	_graph_node_moved(gn);
	// Mouse events that the node does not use go on to the editor instead of stopping at the node.
	gn->set_mouse_filter(MOUSE_FILTER_PASS);
}

void GraphEdit::child_removed_notify(Node *p_child) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	GraphEditFilter *top_layer = top_layer_part.get();
	Control *connections_layer = connections_layer_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	Control::child_removed_notify(p_child);
	if (p_child == top_layer) {
		top_layer = nullptr;
		minimap = nullptr;
	} else {
		if (p_child == connections_layer) {
			connections_layer = nullptr;
		}
		// Outside the tree the order of the layers is left as it is; the next child added queues a
		// raise again.
		if (top_layer && is_inside_tree()) {
			top_layer->queue_deferred_call("raise");
		}
	}
	GraphNode *gn = Object::cast_to<GraphNode>(p_child);
	if (!gn) {
		return;
	}
	// Undoes what child_added_notify connected, so a node that moves on to another parent no
	// longer calls back into this editor.
	gn->disconnect("offset_changed", this, "_graph_node_moved");
	gn->disconnect("slot_updated", this, "_graph_node_slot_updated");
	gn->disconnect("raise_request", this, "_graph_node_raised");
	// While the whole editor is torn down the layers may be gone already.
	if (connections_layer && connections_layer->is_inside_tree()) {
		gn->disconnect(sn->item_rect_changed, connections_layer, sn->update);
	}
	if (minimap && minimap->is_inside_tree()) {
		gn->disconnect(sn->item_rect_changed, minimap, sn->update);
	}
}

void GraphEdit::_graph_node_moved(Node *p_node) {
	GraphNode *gn = Object::cast_to<GraphNode>(p_node);
	// The method is bound for scripts as well, so the argument may be null or another kind of
	// node.
	ERR_FAIL_COND(!gn);
	redraw_all_layers();
}

void GraphEdit::_graph_node_slot_updated(int p_index, Node *p_node) {
	(void)p_index;
	GraphNode *gn = Object::cast_to<GraphNode>(p_node);
	ERR_FAIL_COND(!gn);
	redraw_all_layers();
}

void GraphEdit::_graph_node_raised(Node *p_node) {
	GraphEditFilter *top_layer = top_layer_part.get();
	Control *connections_layer = connections_layer_part.get();
	GraphNode *gn = Object::cast_to<GraphNode>(p_node);
	ERR_FAIL_COND(!gn);
	if (gn->is_comment()) {
		// Later children are drawn over earlier ones. A comment goes to the very back instead of
		// the front, so that it does not cover the nodes lying on it.
		move_child(gn, 0);
	} else {
		gn->raise();
	}
	// Searched only after the move above, since that move shifts the indexes. The connections
	// layer is moved to the index of the first node that is not a comment, or to 0 when there is
	// none.
	int first_node = 0;
	for (int i = 0; i < get_child_count(); i++) {
		const GraphNode *other = Object::cast_to<GraphNode>(get_child(i));
		if (other && !other->is_comment()) {
			first_node = i;
			break;
		}
	}
	if (connections_layer) {
		move_child(connections_layer, first_node);
	}
	if (top_layer) {
		// Done last, because raising a node puts it above this layer, which carries the bars,
		// buttons and minimap.
		top_layer->raise();
	}
	emit_signal("node_selected", p_node);
}

// ---- Drawing ----

void GraphEdit::_notification(int p_what) {
	GraphEditFilter *top_layer = top_layer_part.get();
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	ToolButton *zoom_minus = zoom_minus_part.get();
	ToolButton *zoom_reset = zoom_reset_part.get();
	ToolButton *zoom_plus = zoom_plus_part.get();
	ToolButton *snap_button = snap_button_part.get();
	Button *minimap_button = minimap_button_part.get();
	GraphEditMinimap *minimap = minimap_part.get();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED:
			// Theme values depend on where the editor is in the tree, so they are read again on
			// entering it as well as on a theme change. The two distances are cached in fields,
			// not looked up for each use.
			port_grab_distance_horizontal = float(get_constant("port_grab_distance_horizontal"));
			port_grab_distance_vertical = float(get_constant("port_grab_distance_vertical"));
			if (zoom_minus) {
				zoom_minus->set_button_icon(get_icon("minus"));
			}
			if (zoom_reset) {
				zoom_reset->set_button_icon(get_icon("reset"));
			}
			if (zoom_plus) {
				zoom_plus->set_button_icon(get_icon("more"));
			}
			if (snap_button) {
				snap_button->set_button_icon(get_icon("snap"));
			}
			if (minimap_button) {
				minimap_button->set_button_icon(get_icon("minimap"));
			}
			break;
		case NOTIFICATION_READY: {
			// Pins the bars to the bottom and right edges, as thick as their minimum size: if the
			// horizontal bar needs 12 pixels, its top lies 12 above the lower edge and its bottom
			// on it. The far ends are shortened for the corner in update_scroll_range.
			const Size2 hmin = h_scroll ? h_scroll->get_combined_minimum_size() : Size2();
			const Size2 vmin = v_scroll ? v_scroll->get_combined_minimum_size() : Size2();
			// The opposite anchors are pushed: a top edge anchored to the end must take the
			// bottom along, or it stays at the beginning and the bar covers the whole graph.
			if (h_scroll) {
				h_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_BEGIN, 0, true);
				h_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0, true);
				h_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_END, -hmin.y, true);
				h_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0, true);
			}
			if (v_scroll) {
				v_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, -vmin.x, true);
				v_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0, true);
				v_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0, true);
				v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0, true);
			}
		} break;
		case NOTIFICATION_DRAW: {
			const Ref<StyleBox> bg = get_stylebox("bg");
			if (bg.is_valid()) {
				draw_style_box(bg, Rect2(Point2(), get_size()));
			}
			// The grid is drawn after the background so that it lies over it, and it shows the
			// snapping distance, so it appears only while snapping is on.
			if (is_using_snap()) {
				draw_grid();
			}
		} break;
		case NOTIFICATION_RESIZED:
			// The editor's size is both the page of the bars and the room added around the
			// content, so the limits have to be computed again.
			update_scroll_range();
			if (top_layer) {
				top_layer->update();
			}
			if (minimap) {
				minimap->update();
			}
			break;
		default:
			break;
	}
}

void GraphEdit::draw_grid() {
	// Scroll and size are divided by the zoom to work in graph units, in which the snapping
	// distance is given; each line is multiplied back when drawn.
	const Vector2 offset = get_scroll_ofs() / zoom;
	const Vector2 view = get_size() / zoom;
	const int snap = get_snap();
	const int32_t first_x = gui_int(std::floor(offset.x / float(snap)));
	const int32_t first_y = gui_int(std::floor(offset.y / float(snap)));
	// A size no screen has (from a broken scene) would ask for billions of lines: past
	// grid_line_limit the rest of the grid is left out rather than exhausting memory.
	const int32_t count_x = MIN(gui_int(std::floor(view.x / float(snap)) + 1), grid_line_limit);
	const int32_t count_y = MIN(gui_int(std::floor(view.y / float(snap)) + 1), grid_line_limit);
	const Color major = get_color("grid_major");
	const Color minor = get_color("grid_minor");
	const Size2 size = get_size();

	// Counted in 64 bits, since the first index may lie near the end of the 32-bit range, where
	// adding the count or multiplying by the distance would overflow.
	for (int64_t i = first_x; i < int64_t(first_x) + count_x; i++) {
		const float x = float(i * snap) * zoom - offset.x * zoom;
		// The index counts from the graph's origin, not from the edge of the view, so the major
		// lines stay on the same graph positions while scrolling: with a distance of 20 they are
		// at 0, 200, 400 and also at -200.
		draw_line(Vector2(x, 0), Vector2(x, size.y), i % 10 == 0 ? major : minor, 1.0f, false);
	}
	for (int64_t j = first_y; j < int64_t(first_y) + count_y; j++) {
		const float y = float(j * snap) * zoom - offset.y * zoom;
		draw_line(Vector2(0, y), Vector2(size.x, y), j % 10 == 0 ? major : minor, 1.0f, false);
	}
}

// ---- Registration ----

void GraphEdit::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("connect_node", &GraphEdit::connect_node);
	ClassDB::bind_method("is_node_connected", &GraphEdit::is_node_connected);
	ClassDB::bind_method("disconnect_node", &GraphEdit::disconnect_node);
	ClassDB::bind_method("set_connection_activity", &GraphEdit::set_connection_activity);
	ClassDB::bind_method("get_connection_list", &GraphEdit::get_connection_list);
	ClassDB::bind_method("clear_connections", &GraphEdit::clear_connections);
	ClassDB::bind_method("get_scroll_ofs", &GraphEdit::get_scroll_ofs);
	ClassDB::bind_method("set_scroll_ofs", &GraphEdit::set_scroll_ofs);
	ClassDB::bind_method("add_valid_right_disconnect_type", &GraphEdit::add_valid_right_disconnect_type);
	ClassDB::bind_method("remove_valid_right_disconnect_type", &GraphEdit::remove_valid_right_disconnect_type);
	ClassDB::bind_method("add_valid_left_disconnect_type", &GraphEdit::add_valid_left_disconnect_type);
	ClassDB::bind_method("remove_valid_left_disconnect_type", &GraphEdit::remove_valid_left_disconnect_type);
	ClassDB::bind_method("add_valid_connection_type", &GraphEdit::add_valid_connection_type);
	ClassDB::bind_method("remove_valid_connection_type", &GraphEdit::remove_valid_connection_type);
	ClassDB::bind_method("is_valid_connection_type", &GraphEdit::is_valid_connection_type);
	ClassDB::bind_method("set_zoom", &GraphEdit::set_zoom);
	ClassDB::bind_method("get_zoom", &GraphEdit::get_zoom);
	ClassDB::bind_method("set_snap", &GraphEdit::set_snap);
	ClassDB::bind_method("get_snap", &GraphEdit::get_snap);
	ClassDB::bind_method("set_use_snap", &GraphEdit::set_use_snap);
	ClassDB::bind_method("is_using_snap", &GraphEdit::is_using_snap);
	ClassDB::bind_method("set_minimap_size", &GraphEdit::set_minimap_size);
	ClassDB::bind_method("get_minimap_size", &GraphEdit::get_minimap_size);
	ClassDB::bind_method("set_minimap_opacity", &GraphEdit::set_minimap_opacity);
	ClassDB::bind_method("get_minimap_opacity", &GraphEdit::get_minimap_opacity);
	ClassDB::bind_method("set_minimap_enabled", &GraphEdit::set_minimap_enabled);
	ClassDB::bind_method("is_minimap_enabled", &GraphEdit::is_minimap_enabled);
	ClassDB::bind_method("set_right_disconnects", &GraphEdit::set_right_disconnects);
	ClassDB::bind_method("is_right_disconnects_enabled", &GraphEdit::is_right_disconnects_enabled);
	ClassDB::bind_method("get_zoom_hbox", &GraphEdit::get_zoom_hbox);
	ClassDB::bind_method("set_selected", &GraphEdit::set_selected);

	// These are reached by name, from the connect calls and from queue_deferred_call, so each
	// string has to match the one used there. Renaming a method in one place alone would break the
	// call at run time, not when compiling.
	ClassDB::bind_method("_graph_node_moved", &GraphEdit::_graph_node_moved);
	ClassDB::bind_method("_graph_node_raised", &GraphEdit::_graph_node_raised);
	ClassDB::bind_method("_graph_node_slot_updated", &GraphEdit::_graph_node_slot_updated);
	ClassDB::bind_method("_top_layer_input", &GraphEdit::_top_layer_input);
	ClassDB::bind_method("_top_layer_draw", &GraphEdit::_top_layer_draw);
	ClassDB::bind_method("_connections_layer_draw", &GraphEdit::_connections_layer_draw);
	ClassDB::bind_method("_scroll_moved", &GraphEdit::_scroll_moved);
	ClassDB::bind_method("_update_scroll_offset", &GraphEdit::_update_scroll_offset);
	ClassDB::bind_method("_zoom_minus", &GraphEdit::_zoom_minus);
	ClassDB::bind_method("_zoom_reset", &GraphEdit::_zoom_reset);
	ClassDB::bind_method("_zoom_plus", &GraphEdit::_zoom_plus);
	ClassDB::bind_method("_snap_toggled", &GraphEdit::_snap_toggled);
	ClassDB::bind_method("_snap_value_changed", &GraphEdit::_snap_value_changed);
	ClassDB::bind_method("_minimap_toggled", &GraphEdit::_minimap_toggled);
	ClassDB::bind_method("_minimap_draw", &GraphEdit::_minimap_draw);
	ClassDB::bind_method("_gui_input", &GraphEdit::_gui_input);

	// Properties name their setter and getter by the strings bound above.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "right_disconnects"), "set_right_disconnects",
			"is_right_disconnects_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_offset"), "set_scroll_ofs", "get_scroll_ofs");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "snap_distance"), "set_snap", "get_snap");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_snap"), "set_use_snap", "is_using_snap");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "zoom"), "set_zoom", "get_zoom");
	ClassDB::add_property_group(cls, "Minimap", "minimap");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "minimap_enabled"), "set_minimap_enabled", "is_minimap_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "minimap_size"), "set_minimap_size", "get_minimap_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "minimap_opacity"), "set_minimap_opacity",
			"get_minimap_opacity");

	const PropertyInfo node_arg(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Node");
	ClassDB::add_signal(cls, MethodSignature("connection_request", PropertyInfo(Variant::STRING, "from"), PropertyInfo(Variant::INT, "from_slot"), PropertyInfo(Variant::STRING, "to"), PropertyInfo(Variant::INT, "to_slot")));
	ClassDB::add_signal(cls, MethodSignature("disconnection_request", PropertyInfo(Variant::STRING, "from"), PropertyInfo(Variant::INT, "from_slot"), PropertyInfo(Variant::STRING, "to"), PropertyInfo(Variant::INT, "to_slot")));
	ClassDB::add_signal(cls, MethodSignature("popup_request", PropertyInfo(Variant::VECTOR2, "position")));
	ClassDB::add_signal(cls, MethodSignature("duplicate_nodes_request"));
	ClassDB::add_signal(cls, MethodSignature("copy_nodes_request"));
	ClassDB::add_signal(cls, MethodSignature("paste_nodes_request"));
	ClassDB::add_signal(cls, MethodSignature("node_selected", node_arg));
	ClassDB::add_signal(cls, MethodSignature("node_unselected", node_arg));
	ClassDB::add_signal(cls, MethodSignature("connection_to_empty", PropertyInfo(Variant::STRING, "from"), PropertyInfo(Variant::INT, "from_slot"), PropertyInfo(Variant::VECTOR2, "release_position")));
	ClassDB::add_signal(cls, MethodSignature("connection_from_empty", PropertyInfo(Variant::STRING, "to"), PropertyInfo(Variant::INT, "to_slot"), PropertyInfo(Variant::VECTOR2, "release_position")));
	ClassDB::add_signal(cls, MethodSignature("delete_nodes_request"));
	ClassDB::add_signal(cls, MethodSignature("_begin_node_move"));
	ClassDB::add_signal(cls, MethodSignature("_end_node_move"));
	ClassDB::add_signal(cls, MethodSignature("scroll_offset_changed", PropertyInfo(Variant::VECTOR2, "ofs")));
}

// This accessor and those below give null once the part has been freed, so callers have to test
// the result.
HBoxContainer *GraphEdit::get_zoom_hbox() const {
	return zoom_hbox_part.get();
}

GraphEditFilter *GraphEdit::get_top_layer() const {
	return top_layer_part.get();
}

Control *GraphEdit::get_connections_layer() const {
	return connections_layer_part.get();
}

// Moving a bar through this pointer emits "scroll_offset_changed", as a user's scroll does;
// set_scroll_ofs moves it without the signal.
HScrollBar *GraphEdit::get_h_scroll() const {
	return h_scroll_part.get();
}

VScrollBar *GraphEdit::get_v_scroll() const {
	return v_scroll_part.get();
}

ToolButton *GraphEdit::get_zoom_minus_button() const {
	return zoom_minus_part.get();
}

ToolButton *GraphEdit::get_zoom_plus_button() const {
	return zoom_plus_part.get();
}

ToolButton *GraphEdit::get_snap_button() const {
	return snap_button_part.get();
}

// A value set in this box takes effect at once, as get_snap reads the box.
SpinBox *GraphEdit::get_snap_box() const {
	return snap_amount_part.get();
}

// Setting this button's pressed state directly does not show or hide the minimap, because no
// "pressed" follows; set_minimap_enabled does both.
Button *GraphEdit::get_minimap_button() const {
	return minimap_button_part.get();
}

GraphEditMinimap *GraphEdit::get_minimap() const {
	return minimap_part.get();
}
