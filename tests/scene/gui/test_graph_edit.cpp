// GraphEdit: the connection list and type sets, snapping, the child layers, the scroll
// range and placement, zoom steps, raising nodes and the grid.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/gui/box_container.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/tool_button.h"
#include "tests/scene/gui/graph_edit_test_support.h"

namespace {

using Strings = std::vector<std::string>;

class GraphEditTest : public GraphEditFixture {
protected:
	static Strings child_names(Node *p_parent) {
		Strings out;
		for (int i = 0; i < p_parent->get_child_count(); i++) {
			const Node *c = p_parent->get_child(i);
			out.push_back(Object::cast_to<GraphEditFilter>(c) ? "<top>" : String(c->get_name()).utf8().get_data());
		}
		return out;
	}
};

TEST_F(GraphEditTest, DefaultsAndLayers) {
	GraphEdit *e = editor();
	EXPECT_EQ(e->get_zoom(), 1.0f);
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(0, 0));
	EXPECT_EQ(e->get_snap(), 20);
	EXPECT_TRUE(e->is_using_snap());
	EXPECT_FALSE(e->is_right_disconnects_enabled());
	EXPECT_TRUE(e->is_minimap_enabled());
	EXPECT_EQ(e->get_minimap_size(), Vector2(240, 160));
	EXPECT_EQ(e->get_minimap_opacity(), 0.65f);
	EXPECT_EQ(e->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_TRUE(e->is_clipping_contents());
	EXPECT_EQ(e->get_port_grab_distance_horizontal(), 24.0f);
	EXPECT_EQ(e->get_port_grab_distance_vertical(), 6.0f);

	// The top layer ends last; the minimap hangs 12 px from the lower right corner.
	EXPECT_EQ(child_names(e), (Strings{ "CLAYER", "<top>" }));
	EXPECT_EQ(e->get_top_layer()->get_rect(), Rect2(0, 0, 400, 300));
	EXPECT_EQ(e->get_minimap()->get_rect(), Rect2(400 - 252, 300 - 172, 240, 160));
	EXPECT_EQ(e->get_connections_layer()->get_mouse_filter(), Control::MOUSE_FILTER_IGNORE);
	EXPECT_EQ(e->get_zoom_hbox()->get_position(), Vector2(10, 10));
	EXPECT_EQ(e->get_zoom_hbox()->get_child_count(), 6);
	EXPECT_EQ(e->get_zoom_minus_button()->get_tooltip(), "Zoom Out");
	EXPECT_EQ(e->get_zoom_minus_button()->get_focus_mode(), Control::FOCUS_NONE);
	EXPECT_EQ(e->get_h_scroll()->get_name(), StringName("_h_scroll"));

	// The layers are known classes, but only the editor can make them.
	EXPECT_TRUE(ClassDB::class_exists("GraphEditFilter"));
	EXPECT_FALSE(ClassDB::can_instance("GraphEditFilter"));
	EXPECT_EQ(ClassDB::get_parent_class("GraphEditMinimap"), StringName("Control"));

	// A node added later still ends below the top layer.
	GraphNode *n = graph_node(e, "a", Vector2(), Size2(10, 10));
	queue->flush();
	EXPECT_EQ(child_names(e), (Strings{ "CLAYER", "a", "<top>" }));
	EXPECT_EQ(n->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
}

TEST_F(GraphEditTest, ConnectionListAndActivity) {
	GraphEdit *e = editor();
	EXPECT_TRUE(e->get_connection_list().empty());
	EXPECT_EQ(e->connect_node("A", 0, "B", 1), OK);
	EXPECT_EQ(e->connect_node("A", 0, "B", 1), OK);
	EXPECT_EQ(e->connect_node("C", 2, "D", 3), OK);
	EXPECT_EQ(e->get_connections().size(), 2u);
	const Array list = e->get_connection_list();
	ASSERT_EQ(list.size(), 2);
	Dictionary first = list[0];
	EXPECT_EQ(first.keys().size(), 4);
	EXPECT_EQ(String(first.keys()[0]), "from");
	EXPECT_EQ(String(first.keys()[1]), "from_port");
	EXPECT_EQ(String(first.keys()[2]), "to");
	EXPECT_EQ(String(first.keys()[3]), "to_port");
	EXPECT_EQ(first["from"], Variant("A"));
	EXPECT_EQ(first["to_port"], Variant(1));
	EXPECT_EQ(Dictionary(list[1])["from"], Variant("C"));
	EXPECT_TRUE(e->is_node_connected("C", 2, "D", 3));
	EXPECT_FALSE(e->is_node_connected("C", 2, "D", 4));

	// Activity redraws the connections only when it changes beyond the tolerance.
	signals->watch(e->get_connections_layer(), "draw", 0);
	draw();
	signals->entries.clear();
	struct Case {
		float activity;
		bool redraw;
	};
	const Case cases[] = {
		{ 0.000005f, false }, { 0.5f, true }, { 0.500004f, false }, { 1000.0f, true }, { 1000.009f, false },
		{ 1000.02f, true },
	};
	for (const Case &c : cases) {
		e->set_connection_activity("A", 0, "B", 1, c.activity);
		draw();
		EXPECT_EQ(signals->count("draw"), c.redraw ? 1 : 0) << c.activity;
		EXPECT_EQ(e->get_connections()[0].activity, c.activity);
		signals->entries.clear();
	}
	// Missing records change nothing and report nothing.
	ReportCapture capture;
	e->set_connection_activity("A", 1, "B", 1, 3);
	e->disconnect_node("X", 0, "Y", 0);
	draw();
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(signals->entries.empty());

	e->disconnect_node("A", 0, "B", 1);
	EXPECT_EQ(Dictionary(e->get_connection_list()[0])["from"], Variant("C"));
	e->clear_connections();
	EXPECT_TRUE(e->get_connection_list().empty());
}

TEST_F(GraphEditTest, TypeSetsAndSnap) {
	GraphEdit *e = editor();
	e->add_valid_connection_type(1, 2);
	e->add_valid_connection_type(1, 2);
	EXPECT_TRUE(e->is_valid_connection_type(1, 2));
	EXPECT_FALSE(e->is_valid_connection_type(2, 1));
	e->remove_valid_connection_type(2, 1);
	e->remove_valid_connection_type(1, 2);
	EXPECT_FALSE(e->is_valid_connection_type(1, 2));
	const GraphEdit::PortTypePair pair{ 1, 2 };
	EXPECT_EQ(pair.key(), (uint64_t(2) << 32) | 1u);
	EXPECT_TRUE((GraphEdit::PortTypePair{ 7, 0 } < GraphEdit::PortTypePair{ 0, 1 }));
	EXPECT_EQ(GraphEdit::PortTypePair({ -1, 0 }).key(), 0xFFFFFFFFull);
	e->add_valid_left_disconnect_type(4);
	e->remove_valid_right_disconnect_type(4);
	EXPECT_TRUE(e->is_valid_left_disconnect_type(4));
	EXPECT_FALSE(e->is_valid_right_disconnect_type(4));

	struct Case {
		int requested;
		int stored;
		bool reported;
	};
	const Case cases[] = { { 4, 20, true }, { 5, 5, false }, { 250, 100, false }, { -3, 100, true }, { 37, 37, false } };
	for (const Case &c : cases) {
		ReportCapture capture;
		e->set_snap(c.requested);
		EXPECT_EQ(e->get_snap(), c.stored) << c.requested;
		EXPECT_EQ(capture.count(), c.reported ? 1u : 0u) << c.requested;
		if (c.reported) {
			EXPECT_EQ(capture.last().condition, "Condition \"p_snap < 5\" is true.");
		}
	}
}

// A script may call the snap box's handler with any number: it is kept saturated at the
// int range (no number as 0), and read back once the box is gone.
TEST_F(GraphEditTest, SnapValuesPastTheIntRangeSaturate) {
	GraphEdit *e = editor();
	HBoxContainer *bar = e->get_zoom_hbox();
	for (int i = bar->get_child_count() - 1; i >= 0; i--) {
		if (SpinBox *box = Object::cast_to<SpinBox>(bar->get_child(i))) {
			bar->remove_child(box);
			free_object(box);
		}
	}
	const struct {
		double value;
		int snap;
	} cases[] = { { 1e19, INT32_MAX }, { -1e19, INT32_MIN }, { NAN, 0 }, { 37.9, 37 } };
	for (const auto &c : cases) {
		e->call("_snap_value_changed", c.value);
		EXPECT_EQ(e->get_snap(), c.snap) << c.value;
	}
}

TEST_F(GraphEditTest, EmptyEditorRanges) {
	GraphEdit *e = editor();
	signals->watch(e, "scroll_offset_changed", 1);
	HScrollBar *h = e->get_h_scroll();
	VScrollBar *v = e->get_v_scroll();
	EXPECT_EQ(h->get_min(), -400);
	EXPECT_EQ(h->get_max(), 400);
	EXPECT_EQ(h->get_page(), 400);
	EXPECT_EQ(v->get_min(), -300);
	EXPECT_EQ(v->get_max(), 300);
	EXPECT_EQ(v->get_page(), 300);
	EXPECT_TRUE(h->is_visible());
	EXPECT_TRUE(v->is_visible());

	e->set_scroll_ofs(Vector2(1000, 1000));
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(0, 0));
	e->set_scroll_ofs(Vector2(-1000, -1000));
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(-400, -300));
	EXPECT_TRUE(signals->entries.empty());

	// Moving a bar itself reports the new pair.
	h->set_value(-100);
	EXPECT_EQ(signals->entries, (Strings{ "scroll_offset_changed (-100, -300)" }));

	// A node widens the range by its zoomed rectangle; the origin stays inside.
	graph_node(e, "a", Vector2(500, 100), Size2(100, 50));
	e->update_scroll_range();
	EXPECT_EQ(h->get_min(), -400);
	EXPECT_EQ(h->get_max(), 1000);
	EXPECT_EQ(v->get_max(), 450);
}

TEST_F(GraphEditTest, OnePlacementPerBurst) {
	GraphEdit *e = editor();
	GraphNode *a = graph_node(e, "a", Vector2(100, 50), Size2(1000, 1000));
	queue->flush();
	EXPECT_FALSE(e->is_placement_pending());
	e->set_zoom(1.2f);
	e->set_scroll_ofs(Vector2(30, 40));
	e->get_h_scroll()->set_value(35);
	EXPECT_TRUE(e->is_placement_pending());
	EXPECT_EQ(a->get_position(), Vector2(100, 50));
	queue->flush();
	EXPECT_FALSE(e->is_placement_pending());
	EXPECT_EQ(a->get_position(), Vector2(100 * 1.2f - 35, 50 * 1.2f - 40));
	EXPECT_EQ(a->get_scale(), Vector2(1.2f, 1.2f));
	EXPECT_EQ(e->get_connections_layer()->get_position(), Vector2(-35, -40));
}

TEST_F(GraphEditTest, ZoomStepsAndButtons) {
	GraphEdit *e = editor();
	ToolButton *minus = e->get_zoom_minus_button();
	ToolButton *plus = e->get_zoom_plus_button();
	const float in_steps[] = { 1.2f, 1.44f, 1.728f, 1.728f };
	for (float expected : in_steps) {
		e->_zoom_plus();
		EXPECT_EQ(e->get_zoom(), expected);
	}
	EXPECT_TRUE(plus->is_disabled());
	EXPECT_FALSE(minus->is_disabled());
	e->_zoom_reset();
	EXPECT_EQ(e->get_zoom(), 1.0f);
	EXPECT_FALSE(plus->is_disabled());
	for (int i = 0; i < 3; i++) {
		e->_zoom_minus();
	}
	EXPECT_EQ(e->get_zoom(), 0.5787037f);
	EXPECT_TRUE(minus->is_disabled());

	e->set_zoom(10);
	EXPECT_EQ(e->get_zoom(), 1.728f);
	e->set_zoom(0);
	EXPECT_EQ(e->get_zoom(), 0.5787037f);
	EXPECT_EQ(float(e->get("zoom")), 0.5787037f);

	// Not a number is refused rather than stored past both limits.
	ReportCapture capture;
	e->set_zoom(NAN);
	EXPECT_EQ(e->get_zoom(), 0.5787037f);
	EXPECT_EQ(conditions(capture), (Strings{ "Condition \"std::isnan(p_zoom)\" is true." }));
}

TEST_F(GraphEditTest, ZoomKeepsTheCentreStill) {
	GraphEdit *e = editor();
	graph_node(e, "big", Vector2(0, 0), Size2(1000, 1000));
	queue->flush();
	signals->watch(e, "scroll_offset_changed", 1);
	e->set_zoom(1.2f);
	// The graph point (200, 150) under the centre stays there: scroll = p * z - c.
	const Vector2 zoomed = e->get_scroll_ofs();
	EXPECT_EQ(zoomed, Vector2(200 * 1.2f - 200, 150 * 1.2f - 150));
	EXPECT_EQ(signals->entries.size(), 2u);
	// An equal zoom changes nothing.
	e->set_zoom(1.2f);
	EXPECT_EQ(signals->entries.size(), 2u);

	// Hidden, the zoom keeps the scroll values.
	e->hide();
	e->set_zoom(1.0f);
	EXPECT_EQ(e->get_zoom(), 1.0f);
	EXPECT_EQ(e->get_scroll_ofs(), zoomed);
}

TEST_F(GraphEditTest, RaisingNodesReordersLayers) {
	GraphEdit *e = editor();
	GraphNode *a = graph_node(e, "a", Vector2(), Size2(10, 10));
	GraphNode *b = graph_node(e, "b", Vector2(), Size2(10, 10));
	GraphNode *c = graph_node(e, "c", Vector2(), Size2(10, 10));
	c->set_comment(true);
	queue->flush();
	EXPECT_EQ(child_names(e), (Strings{ "CLAYER", "a", "b", "c", "<top>" }));
	signals->watch(e, "node_selected", 1);

	// The connections layer goes before the first node that is not a comment.
	a->emit_signal("raise_request");
	EXPECT_EQ(child_names(e), (Strings{ "b", "CLAYER", "c", "a", "<top>" }));
	c->emit_signal("raise_request");
	EXPECT_EQ(child_names(e), (Strings{ "c", "CLAYER", "b", "a", "<top>" }));
	// Raised again while selected: reported again.
	c->emit_signal("raise_request");
	EXPECT_EQ(signals->entries, (Strings{ "node_selected a", "node_selected c", "node_selected c" }));

	ReportCapture capture;
	e->_graph_node_raised(e->get_connections_layer());
	e->_graph_node_moved(nullptr);
	EXPECT_EQ(conditions(capture), (Strings{ "Condition \"!gn\" is true.", "Condition \"!gn\" is true." }));
	EXPECT_EQ(capture.reports[0].function, "_graph_node_raised");
	EXPECT_EQ(signals->entries.size(), 3u);

	// Selecting one node deselects the others; a stranger deselects all, silently.
	e->set_selected(b);
	EXPECT_TRUE(b->is_selected());
	EXPECT_FALSE(a->is_selected());
	e->set_selected(root);
	EXPECT_FALSE(b->is_selected());

	// Removing a node lets go of its signals.
	e->remove_child(a);
	EXPECT_FALSE(a->is_connected("raise_request", e, "_graph_node_raised"));
	free_object(a);
}

TEST_F(GraphEditTest, GridLines) {
	GraphEdit *e = editor();
	draw();
	e->update();
	std::vector<std::string> calls = draw();
	int total = 0;
	for (const std::string &c : calls) {
		if (c.rfind("canvas_item_add_line", 0) == 0) {
			total++;
		}
	}
	EXPECT_EQ(total, 21 + 16);

	// At a scroll of (-30, -45) the first lines start one step before the view.
	e->set_scroll_ofs(Vector2(-30, -45));
	queue->flush();
	e->update();
	calls = draw();
	std::vector<std::string> line_calls;
	for (const std::string &c : calls) {
		if (c.rfind("canvas_item_add_line", 0) == 0) {
			line_calls.push_back(c);
		}
	}
	ASSERT_EQ(line_calls.size(), 21u + 16u);
	EXPECT_EQ(line_calls[0], "canvas_item_add_line (-10 0) (-10 300) 1 false");
	EXPECT_EQ(line_calls[21], "canvas_item_add_line (0 -15) (400 -15) 1 false");

	// A size no screen has draws a bounded number of lines instead of exhausting memory.
	e->set_scroll_ofs(Vector2());
	e->set_size(Size2(2e7f, 300));
	queue->flush();
	e->update();
	total = 0;
	for (const std::string &c : draw()) {
		total += c.rfind("canvas_item_add_line", 0) == 0;
	}
	EXPECT_EQ(total, 65536 + 16);

	e->set_use_snap(false);
	calls = draw();
	for (const std::string &c : calls) {
		EXPECT_NE(c.rfind("canvas_item_add_line", 0), 0u) << c;
	}
}

} // namespace
