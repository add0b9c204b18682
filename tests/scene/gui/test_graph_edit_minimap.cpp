// GraphEdit's minimap: the mapping of the scroll area, what it draws on its canvas item,
// and scrolling and resizing by mouse.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/scene/gui/graph_edit_test_support.h"

namespace {

using Strings = std::vector<std::string>;

class GraphEditMinimapTest : public GraphEditFixture {
protected:
	const Color comment_bg = Color(0.1f, 0.2f, 0.3f, 1);
	const Color frame_border = Color(0.4f, 0.5f, 0.6f, 1);
	const Color selected_border = Color(0.7f, 0.8f, 0.9f, 1);

	void SetUp() override {
		GraphEditFixture::SetUp();
		theme->set_stylebox("bg", "GraphEditMinimap", logged(Color(0, 0, 0, 1)));
		theme->set_stylebox("node", "GraphEditMinimap", logged(Color(1, 1, 1, 1)));
		theme->set_stylebox("camera", "GraphEditMinimap", logged(Color(0, 1, 0, 1)));
		theme->set_icon("resizer", "GraphEditMinimap", texture(10, 10));
		theme->set_color("resizer_color", "GraphEditMinimap", Color(1, 1, 1, 0.5f));
		// Flat frames with the margins of the graph fixture's empty ones.
		theme->set_stylebox("frame", "GraphNode", flat(Color(0, 0, 0, 1), frame_border, 16, 24, 16, 6));
		theme->set_stylebox("selectedframe", "GraphNode", flat(Color(0, 0, 0, 1), selected_border, 2, 2, 2, 2));
		theme->set_stylebox("comment", "GraphNode", flat(comment_bg, Color(0, 0, 0, 1), 16, 30, 16, 6));
	}

	static Ref<StyleBox> logged(const Color &p_color) {
		Ref<LoggedFlatBox> s;
		s.create_new();
		s->set_bg_color(p_color);
		return s;
	}
	static Ref<StyleBox> flat(const Color &p_bg, const Color &p_border, float p_left, float p_top, float p_right,
			float p_bottom) {
		Ref<StyleBoxFlat> s;
		s.create_new();
		s->set_bg_color(p_bg);
		s->set_border_color(p_border);
		s->set_default_margin(MARGIN_LEFT, p_left);
		s->set_default_margin(MARGIN_TOP, p_top);
		s->set_default_margin(MARGIN_RIGHT, p_right);
		s->set_default_margin(MARGIN_BOTTOM, p_bottom);
		return s;
	}

	// What the minimap's canvas item received from the logged style boxes.
	std::vector<LoggedFlatBox::Drawing> minimap_drawings(const GraphEdit *p_editor) {
		LoggedFlatBox::drawings().clear();
		log->polylines.clear();
		draw();
		std::vector<LoggedFlatBox::Drawing> out;
		for (const LoggedFlatBox::Drawing &d : LoggedFlatBox::drawings()) {
			if (d.item == p_editor->get_minimap()->get_canvas_item()) {
				out.push_back(d);
			}
		}
		return out;
	}

	// A 400 x 300 editor whose scroll area runs from (-400, -300) to (1200, 500), twice as
	// wide as high, shown in a 200 x 100 drawing area: one eighth of the size, no margin.
	GraphEdit *mapped_editor() {
		GraphEdit *e = editor(Size2(400, 300));
		e->set_minimap_size(Vector2(210, 110));
		GraphNode *r = port_node(e, "R", Vector2(700, 140), true, true);
		GraphNode *c = graph_node(e, "C", Vector2(0, 0), Size2(80, 40));
		c->set_comment(true);
		r->set_selected(true);
		queue->flush();
		e->update_scroll_range();
		return e;
	}
};

TEST_F(GraphEditMinimapTest, Mapping) {
	GraphEdit *e = editor();
	GraphEditMinimap *m = e->get_minimap();
	e->set_minimap_size(Vector2(210, 110));
	m->mapped_extent = Vector2(400, 200);
	EXPECT_EQ(m->graph_to_minimap(Vector2(100, 50)), Vector2(50, 25));
	EXPECT_EQ(m->minimap_to_graph(Vector2(50, 25)), Vector2(100, 50));

	// Twice as wide as high in a square area: the graph sits in the vertical middle.
	e->set_size(Size2(400, 200));
	e->update_scroll_range();
	e->set_minimap_size(Vector2(110, 110));
	m->refresh_mapping();
	EXPECT_EQ(m->mapped_extent, Vector2(800, 800));
	EXPECT_EQ(m->centring_margin, Vector2(0, 200));
	EXPECT_EQ(m->content_origin, Vector2(5, 30));
	EXPECT_EQ(m->view_size, Vector2(400, 200));

	// An empty scroll range counts as one unit.
	e->set_size(Size2());
	e->update_scroll_range();
	m->refresh_mapping();
	EXPECT_EQ(m->mapped_extent.y, 1.0f);
	EXPECT_TRUE(std::isfinite(m->mapped_extent.x));

	// Outside the tree there is no drawing area.
	root->remove_child(e);
	EXPECT_EQ(m->drawing_area(), Vector2());
	EXPECT_EQ(m->graph_to_minimap(Vector2(100, 50)), Vector2());
	root->add_child(e);
}

TEST_F(GraphEditMinimapTest, DrawsCommentsFirstThenNodesConnectionsAndCamera) {
	GraphEdit *e = mapped_editor();
	e->connect_node("R", 0, "R", 0);
	e->connect_node("R", 0, "missing", 0);
	ReportCapture capture;
	const std::vector<LoggedFlatBox::Drawing> d = minimap_drawings(e);
	ASSERT_EQ(d.size(), 4u);
	EXPECT_EQ(d[0].rect, Rect2(0, 0, 210, 110));
	// C is the later child but, a comment, comes first, in its "comment" background.
	EXPECT_EQ(d[1].rect, Rect2(55, 42.5f, 10, 5));
	EXPECT_EQ(d[1].color, comment_bg);
	// R, selected, in the border colour of its "selectedframe".
	EXPECT_EQ(d[2].rect, Rect2(142.5f, 60, 12.5f, 7.5f));
	EXPECT_EQ(d[2].color, selected_border);
	// The camera: the editor's view at the scroll (0, 0).
	EXPECT_EQ(d[3].rect, Rect2(55, 42.5f, 50, 37.5f));
	EXPECT_EQ(d[3].color, Color(0, 1, 0, 1));
	// The theme's own box is left as it was.
	EXPECT_EQ(Ref<StyleBoxFlat>(e->get_minimap()->get_stylebox("node"))->get_bg_color(), Color(1, 1, 1, 1));

	// One connection, from R's output to its input, thin, in the port colours; the record
	// to a missing node is skipped and kept.
	std::vector<CanvasItemCallLog::Polyline> lines;
	for (const CanvasItemCallLog::Polyline &p : log->polylines) {
		if (p.item == e->get_minimap()->get_canvas_item()) {
			lines.push_back(p);
		}
	}
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].points[0], Vector2(155, 64.25f));
	EXPECT_EQ(lines[0].points[lines[0].points.size() - 1], Vector2(142.5f, 64.25f));
	EXPECT_EQ(lines[0].width, 1.0f);
	EXPECT_EQ(lines[0].colors[0], Color(1, 0, 0, 1));
	EXPECT_EQ(lines[0].colors[lines[0].colors.size() - 1], Color(0, 0, 1, 1));
	EXPECT_EQ(e->get_connections().size(), 2u);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(log->with("texture_rect [(0 0) (10 10)]").size(), 1u);

	// Full activity draws the whole curve in the activity colour.
	e->set_connection_activity("R", 0, "R", 0, 1);
	minimap_drawings(e);
	for (const CanvasItemCallLog::Polyline &p : log->polylines) {
		if (p.item == e->get_minimap()->get_canvas_item()) {
			EXPECT_EQ(p.colors[0], Color(1, 1, 1, 1));
			EXPECT_EQ(p.colors[p.colors.size() - 1], Color(1, 1, 1, 1));
		}
	}

	// Disabled, it draws nothing at all.
	e->set_minimap_enabled(false);
	e->get_minimap()->update();
	EXPECT_TRUE(minimap_drawings(e).empty());
}

// Each node's box has its own colour, whatever the node drawn before it had: a node whose
// frame is not flat keeps the "node" box's colour after a recoloured one.
TEST_F(GraphEditMinimapTest, EachNodeBoxHasItsOwnColour) {
	GraphEdit *e = mapped_editor();
	graph_node(e, "P", Vector2(300, 0), Size2(80, 40));
	GraphNode *q = graph_node(e, "Q", Vector2(500, 0), Size2(80, 40));
	Ref<StyleBoxEmpty> empty;
	empty.create_new();
	q->add_stylebox_override("frame", empty);
	// First of the children, so drawn last, after the selected R.
	e->move_child(q, 0);
	e->get_minimap()->update();
	const std::vector<LoggedFlatBox::Drawing> d = minimap_drawings(e);
	ASSERT_EQ(d.size(), 6u);
	const Color expected[] = { comment_bg, frame_border, selected_border, Color(1, 1, 1, 1) };
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(d[size_t(i) + 1].color, expected[i]) << i;
	}
}

TEST_F(GraphEditMinimapTest, OpacityKeepsTheModulateWhite) {
	GraphEdit *e = editor();
	e->set_minimap_opacity(0.3f);
	EXPECT_EQ(e->get_minimap_opacity(), 0.3f);
	EXPECT_EQ(e->get_minimap()->get_modulate(), Color(1, 1, 1, 0.3f));
	EXPECT_EQ(float(e->get("minimap_opacity")), 0.3f);
}

TEST_F(GraphEditMinimapTest, PressScrollsAtOnceAndTheResizerResizes) {
	GraphEdit *e = mapped_editor();
	minimap_drawings(e);
	signals->watch(e, "scroll_offset_changed", 1);
	GraphEditMinimap *m = e->get_minimap();
	ASSERT_EQ(m->get_rect(), Rect2(178, 178, 210, 110));

	// The middle of the drawing area is graph point (400, 100): the view centres on it.
	press(Vector2(178 + 105, 178 + 55));
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(200, -50));
	move(Vector2(178 + 105 + 8, 178 + 55), Vector2(8, 0));
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(264, -50));
	release(Vector2(178 + 105 + 8, 178 + 55));
	EXPECT_FALSE(m->mouse_down);
	EXPECT_TRUE(signals->entries.empty());

	// On the resizer the press does not scroll; dragging it up and left enlarges the
	// minimap up to the editor less the margins, down and right shrinks it to (50, 50).
	press(Vector2(178 + 3, 178 + 3));
	EXPECT_TRUE(m->resize_held);
	EXPECT_EQ(e->get_scroll_ofs(), Vector2(264, -50));
	move(Vector2(100, 100), Vector2(-1000, -1000));
	EXPECT_EQ(e->get_minimap_size(), Vector2(390, 290));
	EXPECT_EQ(m->get_rect(), Rect2(400 - 12 - 390, 300 - 12 - 290, 390, 290));
	move(Vector2(300, 300), Vector2(1000, 1000));
	EXPECT_EQ(e->get_minimap_size(), Vector2(50, 50));
	release(Vector2(300, 300));
	EXPECT_FALSE(m->resize_held);

	// Disabled, it ignores events and leaves them unaccepted.
	e->set_minimap_enabled(false);
	m->_gui_input(mouse_button(BUTTON_LEFT, true, Vector2(20, 20)));
	EXPECT_FALSE(m->mouse_down);
}

} // namespace
