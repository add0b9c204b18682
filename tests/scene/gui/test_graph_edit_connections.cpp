// GraphEdit: port hit tests, dragging connections through the engine's input, and the
// connection curves.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scene/gui/graph_edit_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// An owner that answers a disconnection by freeing a node of its graph.
class FreeingOwner : public Object {
	ZARVO_CLASS(FreeingOwner, Object);

public:
	Node *victim = nullptr;
	void _on_disconnection(const String &p_from, int p_from_port, const String &p_to, int p_to_port) {
		(void)p_from;
		(void)p_from_port;
		(void)p_to;
		(void)p_to_port;
		if (victim) {
			victim->get_parent()->remove_child(victim);
			free_object(victim);
			victim = nullptr;
		}
	}

protected:
	static void register_methods() { ClassDB::bind_method("_on_disconnection", &FreeingOwner::_on_disconnection); }
};

class GraphEditConnectionsTest : public GraphEditFixture {
protected:
	static void SetUpTestSuite() {
		GraphEditFixture::SetUpTestSuite();
		FreeingOwner::register_class_entry();
	}

	GraphEdit *e = nullptr;
	GraphNode *a = nullptr;
	GraphNode *b = nullptr;

	// A's output at (100, 110) and B's input at (300, 110), at zoom 1.
	void two_nodes(const Size2 &p_editor = Size2(800, 600)) {
		e = editor(p_editor);
		a = port_node(e, "A", Vector2(0, 76), false, true);
		b = port_node(e, "B", Vector2(300, 76), true, false);
		queue->flush();
		watch_requests(e);
	}
	void zoom_to(float p_zoom) {
		e->set_zoom(p_zoom);
		e->set_scroll_ofs(Vector2());
		queue->flush();
	}
	std::vector<CanvasItemCallLog::Polyline> drawn_polylines(const CanvasItem *p_item) {
		log->polylines.clear();
		draw();
		std::vector<CanvasItemCallLog::Polyline> out;
		for (const CanvasItemCallLog::Polyline &p : log->polylines) {
			if (p.item == p_item->get_canvas_item()) {
				out.push_back(p);
			}
		}
		return out;
	}
	static std::string text(const Vector2 &p_v) { return String(Variant(p_v)).utf8().get_data(); }
	static std::string text(float p_v) { return std::to_string(p_v); }
};

TEST_F(GraphEditConnectionsTest, PortPositionsOfTheFixture) {
	two_nodes();
	EXPECT_EQ(output_at(a), Vector2(100, 110));
	EXPECT_EQ(input_at(b), Vector2(300, 110));
	// The bars lie along the bottom and right edges, not over the graph.
	EXPECT_EQ(e->get_h_scroll()->get_rect(), Rect2(0, 584, 784, 16));
	EXPECT_EQ(e->get_v_scroll()->get_rect(), Rect2(784, 0, 16, 584));
	// The grab rectangle: left and top edges inside, right and bottom outside.
	struct Case {
		Vector2 at;
		bool on_port;
	};
	const Case cases[] = {
		{ Vector2(100, 110), true }, { Vector2(124, 110), false }, { Vector2(123.9f, 115.9f), true },
		{ Vector2(100, 104), true }, { Vector2(100, 116), false }, { Vector2(300 - 24, 110), true },
		// Inside A's row, which takes clicks: the port is covered there.
		{ Vector2(83, 110), false }, { Vector2(85, 110), true },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(e->is_point_on_any_port(c.at), c.on_port) << text(c.at);
		EXPECT_EQ(e->get_top_layer()->has_point(c.at), c.on_port) << text(c.at);
	}
}

TEST_F(GraphEditConnectionsTest, DragRequestsTheConnectionBothWays) {
	two_nodes();
	drag(Vector2(100, 110), Vector2(300, 112));
	drag(Vector2(302, 108), Vector2(98, 110));
	// The output always comes first; the list is the owner's and stays as it was.
	EXPECT_EQ(signals->entries, (Strings{ "connection_request A 0 B 0", "connection_request A 0 B 0" }));
	EXPECT_TRUE(e->get_connections().empty());
	EXPECT_FALSE(e->is_drag_active());

	// A press and release on a port without moving asks for nothing.
	signals->entries.clear();
	press(Vector2(100, 110));
	EXPECT_TRUE(e->is_drag_active());
	release(Vector2(100, 110));
	EXPECT_TRUE(signals->entries.empty());
}

TEST_F(GraphEditConnectionsTest, DragThresholdIsInScreenPixelsAtEveryZoom) {
	two_nodes();
	for (float z : { 1.0f, 1.728f, 0.5787037f }) {
		zoom_to(z);
		const Vector2 out = output_at(a);
		const Vector2 in = input_at(b);
		signals->entries.clear();
		drag(out, out + Vector2(0, 15));
		drag(in, in + Vector2(-15, 0));
		EXPECT_TRUE(signals->entries.empty()) << z;

		drag(out, out + Vector2(25, 0));
		drag(in, in + Vector2(0, 25));
		EXPECT_EQ(signals->entries, (Strings{ "connection_to_empty A 0 " + text(out + Vector2(25, 0)),
											"connection_from_empty B 0 " + text(in + Vector2(0, 25)) }))
				<< z;

		signals->entries.clear();
		drag(out, in + Vector2(2, -2));
		EXPECT_EQ(signals->entries, (Strings{ "connection_request A 0 B 0" })) << z;
	}
}

TEST_F(GraphEditConnectionsTest, CandidateTypeComesFirstInTheValidPairs) {
	e = editor(Size2(800, 600));
	a = port_node(e, "A", Vector2(0, 76), false, true, 0, 1);
	b = port_node(e, "B", Vector2(300, 76), true, false, 2, 0);
	queue->flush();
	watch_requests(e);

	drag(Vector2(100, 110), Vector2(300, 110));
	e->add_valid_connection_type(1, 2);
	drag(Vector2(100, 110), Vector2(300, 110));
	EXPECT_EQ(signals->entries, (Strings{ "connection_to_empty A 0 (300, 110)", "connection_to_empty A 0 (300, 110)" }));

	signals->entries.clear();
	e->add_valid_connection_type(2, 1);
	drag(Vector2(100, 110), Vector2(300, 110));
	// From the input the candidate is the output: (1, 2), already valid.
	drag(Vector2(300, 110), Vector2(100, 110));
	e->remove_valid_connection_type(1, 2);
	drag(Vector2(300, 110), Vector2(100, 110));
	EXPECT_EQ(signals->entries, (Strings{ "connection_request A 0 B 0", "connection_request A 0 B 0",
										"connection_from_empty B 0 (100, 110)" }));
}

TEST_F(GraphEditConnectionsTest, PullingAConnectionOffAPort) {
	two_nodes();
	GraphNode *c = port_node(e, "C", Vector2(300, 176), true, false);
	queue->flush();
	// The owner acts on the requests, as an editor of graphs would.
	e->connect("disconnection_request", e, "disconnect_node");
	e->connect("connection_request", e, "connect_node");
	e->connect_node("A", 0, "B", 0);
	e->connect_node("A", 0, "C", 0);
	EXPECT_EQ(input_at(c), Vector2(300, 210));

	// Without a disconnect type the input starts a new drag.
	drag(Vector2(300, 110), Vector2(300, 400));
	EXPECT_EQ(signals->entries, (Strings{ "connection_from_empty B 0 (300, 400)" }));

	// Pulled off B's input, the connection hangs from A's output; dropped on C it asks
	// for A to C, dropped in the empty it asks for nothing more.
	signals->entries.clear();
	e->set_right_disconnects(true);
	press(Vector2(300, 110));
	EXPECT_EQ(signals->entries, (Strings{ "disconnection_request A 0 B 0" }));
	EXPECT_TRUE(e->is_drag_active());
	move(Vector2(302, 210), Vector2(2, 100));
	release(Vector2(302, 210));
	press(Vector2(300, 210));
	move(Vector2(500, 500), Vector2(200, 290));
	release(Vector2(500, 500));
	EXPECT_EQ(signals->entries, (Strings{ "disconnection_request A 0 B 0", "connection_request A 0 C 0",
										"disconnection_request A 0 C 0" }));
	EXPECT_TRUE(e->get_connections().empty());

	// From an output, a left-disconnect type pulls the first record off, keeping its input.
	e->set_right_disconnects(false);
	e->connect_node("A", 0, "C", 0);
	e->connect_node("A", 0, "B", 0);
	e->add_valid_left_disconnect_type(0);
	signals->entries.clear();
	press(Vector2(100, 110));
	move(Vector2(500, 300), Vector2(400, 190));
	release(Vector2(500, 300));
	EXPECT_EQ(signals->entries, (Strings{ "disconnection_request A 0 C 0" }));
	ASSERT_EQ(e->get_connections().size(), 1u);
	EXPECT_EQ(e->get_connections()[0].to, StringName("B"));

	// An owner that frees the end the drag would keep leaves no drag behind, and the
	// pressed node's own end may go too.
	FreeingOwner *owner = new_object<FreeingOwner>();
	owner->victim = b;
	e->connect("disconnection_request", owner, "_on_disconnection");
	signals->entries.clear();
	press(Vector2(100, 110));
	EXPECT_EQ(signals->entries, (Strings{ "disconnection_request A 0 B 0" }));
	EXPECT_FALSE(e->is_drag_active());
	move(Vector2(500, 300), Vector2(400, 190));
	release(Vector2(500, 300));
	EXPECT_EQ(signals->entries.size(), 1u);
	e->connect_node("A", 0, "C", 0);
	owner->victim = a;
	press(Vector2(100, 110));
	EXPECT_TRUE(e->is_drag_active());
	release(Vector2(100, 110));
	free_object(owner);
}

TEST_F(GraphEditConnectionsTest, ClickableControlsCoverPortsAtEveryZoom) {
	two_nodes();
	// A's row ends 16 short of its right edge (84 at zoom 1), inside the grab rectangle.
	for (float z : { 1.0f, 1.728f, 0.5787037f }) {
		zoom_to(z);
		const Vector2 out = output_at(a);
		const Vector2 covered(out.x - 20 * z, out.y);
		const Vector2 free(out.x - 12 * z, out.y);
		EXPECT_FALSE(e->is_point_on_any_port(covered)) << z;
		EXPECT_TRUE(e->is_point_on_any_port(free)) << z;
		signals->entries.clear();
		drag(covered, covered + Vector2(0, 200));
		drag(free, free + Vector2(0, 200));
		EXPECT_EQ(signals->entries.size(), 1u) << z;
	}

	// A row that ignores the mouse covers nothing.
	zoom_to(1);
	Control *row = Object::cast_to<Control>(a->get_child(0));
	row->set_mouse_filter(Control::MOUSE_FILTER_IGNORE);
	EXPECT_TRUE(e->is_point_on_any_port(Vector2(80, 110)));
}

TEST_F(GraphEditConnectionsTest, MinimapCoversPortsOnlyWhileEnabled) {
	e = editor(Size2(400, 300));
	// The minimap spans (148, 128) to (388, 288).
	GraphNode *under = port_node(e, "U", Vector2(200, 166), true, false);
	queue->flush();
	const Vector2 port = input_at(under);
	EXPECT_EQ(port, Vector2(200, 200));
	EXPECT_FALSE(e->is_point_on_any_port(port));
	e->set_minimap_enabled(false);
	EXPECT_FALSE(e->get_minimap()->is_visible());
	EXPECT_TRUE(e->is_point_on_any_port(port));
	e->set_minimap_enabled(true);
	EXPECT_TRUE(e->get_minimap()->is_visible());
	EXPECT_FALSE(e->is_point_on_any_port(port));
}

TEST_F(GraphEditConnectionsTest, RecordsWithoutTheirNodesAreKeptAndSkipped) {
	e = editor(Size2(800, 600));
	// Connected before the nodes exist, and under names that are paths.
	e->connect_node("A", 0, "B", 0);
	e->connect_node("A", 0, "B/C", 0);
	e->connect_node("A", 0, "../graph", 0);
	e->connect_node(":A", 0, "B", 0);
	e->connect_node("A", 0, "./B", 0);
	ReportCapture capture;
	EXPECT_TRUE(drawn_polylines(e->get_connections_layer()).empty());
	EXPECT_EQ(e->get_connections().size(), 5u);

	a = port_node(e, "A", Vector2(0, 76), false, true);
	b = port_node(e, "B", Vector2(300, 76), true, false);
	GraphNode *inner = make_node<GraphNode>("C");
	inner->set_slot(0, true, 0, Color(1, 1, 1, 1), false, 0, Color(1, 1, 1, 1));
	row(inner, Size2(10, 10));
	b->add_child(inner);
	queue->flush();
	e->get_connections_layer()->update();
	std::vector<CanvasItemCallLog::Polyline> lines = drawn_polylines(e->get_connections_layer());
	ASSERT_EQ(lines.size(), 1u);
	// On the connections layer, which sits at minus the scroll.
	EXPECT_EQ(lines[0].points[0], Vector2(100, 110));
	EXPECT_EQ(lines[0].points[lines[0].points.size() - 1], Vector2(300, 110));
	EXPECT_EQ(lines[0].width, 2.0f);

	// Renamed, the record waits for the owner.
	b->set_name("Z");
	e->get_connections_layer()->update();
	EXPECT_TRUE(drawn_polylines(e->get_connections_layer()).empty());
	EXPECT_EQ(e->get_connections().size(), 5u);
	EXPECT_EQ(capture.count(), 0u);
}

TEST_F(GraphEditConnectionsTest, ActivityBlendsTowardTheActivityColour) {
	two_nodes();
	e->connect_node("A", 0, "B", 0);
	struct Case {
		float activity;
		Color start;
		Color end;
	};
	// Output red, input blue, activity white.
	const Case cases[] = {
		{ 0, Color(1, 0, 0, 1), Color(0, 0, 1, 1) },
		{ -1, Color(1, 0, 0, 1), Color(0, 0, 1, 1) },
		{ 0.5f, Color(1, 0.5f, 0.5f, 1), Color(0.5f, 0.5f, 1, 1) },
		{ 1, Color(1, 1, 1, 1), Color(1, 1, 1, 1) },
	};
	for (const Case &c : cases) {
		e->set_connection_activity("A", 0, "B", 0, c.activity);
		e->get_connections_layer()->update();
		std::vector<CanvasItemCallLog::Polyline> lines = drawn_polylines(e->get_connections_layer());
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_EQ(lines[0].colors[0], c.start) << c.activity;
		EXPECT_EQ(lines[0].colors[lines[0].colors.size() - 1], c.end) << c.activity;
	}
}

TEST_F(GraphEditConnectionsTest, DraggedCurveBrightensOverATarget) {
	two_nodes();
	press(Vector2(100, 110));
	move(Vector2(200, 200), Vector2(100, 90));
	std::vector<CanvasItemCallLog::Polyline> lines = drawn_polylines(e->get_top_layer());
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].points[0], Vector2(100, 110));
	EXPECT_EQ(lines[0].points[lines[0].points.size() - 1], Vector2(200, 200));
	EXPECT_EQ(lines[0].colors[0], Color(1, 0, 0, 1));

	// Snapped to B's input: the free end sits on the port, the colour brightened.
	move(Vector2(305, 112), Vector2(105, -88));
	lines = drawn_polylines(e->get_top_layer());
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].points[lines[0].points.size() - 1], Vector2(300, 110));
	EXPECT_EQ(lines[0].colors[0], Color(1.4f, 0.4f, 0.4f, 1));

	// A right press cancels the drag; neither it nor the left release asks for anything.
	press(Vector2(305, 112), BUTTON_RIGHT);
	EXPECT_FALSE(e->is_drag_active());
	release(Vector2(305, 112), BUTTON_RIGHT);
	release(Vector2(305, 112));
	EXPECT_TRUE(drawn_polylines(e->get_top_layer()).empty());
	EXPECT_TRUE(signals->entries.empty());

	// Dragging from an input draws from the free end to the port; the origin freed
	// mid-drag is reported at the draw and nothing is drawn until the release.
	press(Vector2(300, 110));
	move(Vector2(150, 300), Vector2(-150, 190));
	lines = drawn_polylines(e->get_top_layer());
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].points[0], Vector2(150, 300));
	EXPECT_EQ(lines[0].colors[0], Color(0, 0, 1, 1));
	e->remove_child(b);
	free_object(b);
	ReportCapture capture;
	move(Vector2(160, 300), Vector2(10, 0));
	EXPECT_TRUE(drawn_polylines(e->get_top_layer()).empty());
	EXPECT_EQ(conditions(capture), (Strings{ "Condition \"!fromn\" is true." }));
	release(Vector2(160, 300));
	EXPECT_FALSE(e->is_drag_active());
}

// ---- Curves ----

TEST_F(GraphEditConnectionsTest, ControlDistance) {
	e = editor();
	struct Case {
		Vector2 from;
		Vector2 to;
		float ratio;
		float d;
	};
	const Case cases[] = {
		{ Vector2(0, 0), Vector2(200, 0), 1, 80 },
		{ Vector2(0, 0), Vector2(100, 0), 1, 50 },
		{ Vector2(0, 0), Vector2(101, 30), 1, 50.5f },
		{ Vector2(200, 0), Vector2(100, 0), 1, 160 },
		{ Vector2(200, 0), Vector2(150, 0), 1, 130 },
		{ Vector2(0, 0), Vector2(-400, 0), 1, 200 },
		{ Vector2(0, 0), Vector2(0, 50), 1, 80 },
		{ Vector2(0, 0), Vector2(200, 0), 0.5f, 40 },
		{ Vector2(0, 0), Vector2(0, 0), 0.5f, 40 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(e->control_distance(c.from, c.to, c.ratio), c.d) << text(c.from) << " " << text(c.to) << " " << c.ratio;
	}
}

TEST_F(GraphEditConnectionsTest, CurveBakingStraightAndCoincident) {
	Vector<Vector2> points;
	Vector<Color> colors;
	int segments = 0;
	GraphEdit::bake_curve_segment(points, colors, 0, 1, Vector2(0, 0), Vector2(), Vector2(100, 0), Vector2(), 0,
			Color(0, 0, 0, 0), Color(1, 1, 1, 1), segments);
	ASSERT_EQ(points.size(), 8);
	EXPECT_EQ(segments, 8);
	EXPECT_EQ(points[0], Vector2(2.1484375f, 0));
	EXPECT_EQ(points[1], Vector2(9.9609375f, 0));
	for (int i = 0; i < 8; i++) {
		const float t = float(2 * i + 1) / 16;
		EXPECT_EQ(colors[i], Color(t, t, t, t)) << i;
	}

	points.clear();
	colors.clear();
	segments = 0;
	GraphEdit::bake_curve_segment(points, colors, 0, 1, Vector2(), Vector2(), Vector2(), Vector2(), 0, Color(1, 0, 0, 1),
			Color(1, 0, 0, 1), segments);
	ASSERT_EQ(points.size(), 512);
	EXPECT_EQ(segments, 512);
	for (int i = 0; i < points.size(); i++) {
		ASSERT_EQ(points[i], Vector2()) << i;
	}
}

// The points of graph_curves.txt come from graph_curves.py, a numpy flattening of the
// same curves in 32-bit floats.
TEST_F(GraphEditConnectionsTest, CurveBakingMatchesTheNumpyFlattening) {
	std::ifstream in(ZARVO_SOURCE_DIR "/tests/scene/gui/fixtures/graph_curves.txt");
	ASSERT_TRUE(in.good());
	std::string line;
	int curves = 0;
	while (std::getline(in, line)) {
		std::istringstream head(line);
		std::string word;
		head >> word;
		ASSERT_EQ(word, "curve");
		float v[8];
		int count = 0;
		for (float &x : v) {
			head >> x;
		}
		head >> count;
		Vector<Vector2> points;
		Vector<Color> colors;
		int segments = 0;
		GraphEdit::bake_curve_segment(points, colors, 0, 1, Vector2(v[0], v[1]), Vector2(v[2], v[3]), Vector2(v[4], v[5]),
				Vector2(v[6], v[7]), 0, Color(), Color(), segments);
		ASSERT_EQ(points.size(), count) << line;
		for (int i = 0; i < count; i++) {
			ASSERT_TRUE(bool(std::getline(in, line)));
			std::istringstream p(line);
			std::string x, y;
			p >> x >> y;
			EXPECT_EQ(points[i], Vector2(std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr))) << curves << " " << i;
		}
		curves++;
	}
	EXPECT_EQ(curves, 6);
}

} // namespace
