// The tree's drawing, read back from the canvas calls: text positions and indentation,
// the texts of number and option cells, buttons, backgrounds, the focus rectangle
// metadata and the pass that ends below the view.

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "tests/scene/gui/tree_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// With the default theme: the frame's offset is (4, 4), rows drawn 24 high (font 16,
// ascent 12, "vseparation" 4 twice), "item_margin" 12 and "hseparation" 4. Four columns
// share 392 pixels: 98 each.
class TreeDrawTest : public TreeFixture {
protected:
	// The pens of the glyphs drawn in p_color, one per text run: the first glyph of
	// each run, and the run's characters.
	std::vector<std::pair<Vector2, std::string>> runs(const Color &p_color) const {
		std::vector<std::pair<Vector2, std::string>> out;
		float next_x = -1e9f;
		float last_y = -1e9f;
		for (const DrawnGlyph &g : log->glyphs) {
			if (g.color != p_color) {
				continue;
			}
			if (out.empty() || g.pen.x != next_x || g.pen.y != last_y) {
				out.push_back({ g.pen, "" });
			}
			out.back().second += String::chr(g.character).utf8().get_data();
			next_x = g.pen.x + 8;
			last_y = g.pen.y;
		}
		return out;
	}
	static std::string run_str(const std::vector<std::pair<Vector2, std::string>> &p_runs) {
		std::string s;
		for (const auto &r : p_runs) {
			s += (s.empty() ? "" : " | ") + std::to_string(int(r.first.x)) + "," + std::to_string(int(r.first.y)) + " " +
					r.second;
		}
		return s;
	}
	const Color red = Color(1, 0, 0, 1);
};

TEST_F(TreeDrawTest, TextPositionsAndIndentation) {
	ClockedTree *t = add_tree();
	TreeItem *r = item(t, nullptr, "r");
	TreeItem *a = item(t, r, "a");
	TreeItem *a1 = item(t, a, "a1");
	for (TreeItem *it : { r, a, a1 }) {
		it->set_custom_color(0, red);
	}
	draw();
	// Each level indents by "item_margin"; the fold zone comes first.
	EXPECT_EQ(run_str(runs(red)), "16,20 r | 28,44 a | 40,68 a1");

	// A hidden root: its children start at the top, with no indentation for the root.
	t->set_hide_root(true);
	draw();
	EXPECT_EQ(run_str(runs(red)), "16,20 a | 28,44 a1");

	// Folding disabled on an item: "hseparation" instead of the fold zone.
	a->set_disable_folding(true);
	draw();
	EXPECT_EQ(run_str(runs(red)), "8,20 a | 28,44 a1");
}

TEST_F(TreeDrawTest, NumberAndOptionTexts) {
	ClockedTree *t = add_tree();
	t->set_columns(4);
	TreeItem *r = t->create_item();
	for (int i = 0; i < 4; i++) {
		r->set_cell_mode(i, TreeItem::CELL_MODE_RANGE);
		r->set_custom_color(i, Color(0, 0, float(i + 1) / 4, 1));
	}
	r->set_range_config(0, 0, 10, 0.25);
	r->set_range(0, 2.5);
	r->set_suffix(0, "kg");
	r->set_text(1, "Low,Medium:5,High");
	r->set_range(1, 5); // non-editable: the chosen option still shows
	r->set_text(2, "A,B");
	r->set_editable(2, true);
	r->set_range_config(2, 0, 10, 0);
	r->set_range(2, 7); // no option has 7
	r->set_text(3, "");
	r->set_suffix(3, "u"); // a number: the value with its suffix
	draw();
	const std::string shown = run_str(runs(Color(0, 0, 0.25f, 1))) + " / " + run_str(runs(Color(0, 0, 0.5f, 1))) + " / " +
			run_str(runs(Color(0, 0, 0.75f, 1))) + " / " + run_str(runs(Color(0, 0, 1, 1)));
	EXPECT_EQ(shown, "16,20 2.5 kg / 106,20 Medium / 204,20 (Other) / 302,20 0 u");
}

TEST_F(TreeDrawTest, ButtonsAndTheFocusRect) {
	ClockedTree *t = add_tree(Rect2(0, 0, 208, 100));
	TreeItem *r = t->create_item();
	const Ref<Texture> icon = texture(12, 12);
	r->add_button(0, icon, 1, true); // disabled: half opacity
	r->add_button(0, icon, 2);
	r->set_text(0, "r");
	r->select(0);
	const Strings calls = draw();
	Strings buttons;
	for (const std::string &c : calls) {
		if (c.rfind("texture_rect [", 0) == 0 && c.find("(12 12)") != std::string::npos) {
			buttons.push_back(c);
		}
	}
	ASSERT_EQ(buttons.size(), 2u);
	// Drawn from the rightmost: the enabled one at the right end, then the disabled one.
	EXPECT_NE(buttons[0].find("(1 1 1 1)"), std::string::npos) << buttons[0];
	EXPECT_NE(buttons[1].find("(1 1 1 0.5)"), std::string::npos) << buttons[1];
	// The selected cell stores its rectangle for the editors: from the fold zone to the
	// buttons (200 - 12 - two buttons of 20 + "button_margin" 4).
	const Rect2 focus = r->get_meta("__focus_rect");
	EXPECT_EQ(focus, Rect2(16, 4, 140, 24));
}

TEST_F(TreeDrawTest, CentredTextWiderThanTheCellStartsAtItsLeft) {
	ClockedTree *t = add_tree(Rect2(0, 0, 68, 100));
	TreeItem *r = t->create_item();
	r->set_custom_color(0, red);
	r->set_text_align(0, TreeItem::ALIGN_CENTER);
	r->set_text(0, "abcdefghijkl"); // 96 wide in a 48 wide cell
	draw();
	const auto drawn = runs(red);
	ASSERT_FALSE(drawn.empty());
	EXPECT_EQ(int(drawn[0].first.x), 16);
	r->set_text(0, "ab");
	draw();
	EXPECT_EQ(int(runs(red)[0].first.x), 16 + (48 - 16) / 2);
}

TEST_F(TreeDrawTest, BackgroundsAndDropLines) {
	ClockedTree *t = add_tree(Rect2(0, 0, 208, 100));
	TreeItem *r = t->create_item();
	r->set_custom_bg_color(0, Color(0, 1, 0, 1), true);
	Strings rects;
	for (const std::string &c : drawn("canvas_item_add_rect")) {
		rects.push_back(c);
	}
	EXPECT_EQ(rects.size(), 4u); // the outline: four 1-pixel sides
	r->set_custom_bg_color(0, Color(0, 1, 0, 1));
	EXPECT_EQ(drawn("canvas_item_add_rect").size(), 1u);
	r->clear_custom_bg_color(0);

	t->set_drop_mode_flags(Tree::DROP_MODE_ON_ITEM);
	t->_gui_input(mouse_motion(Vector2(50, 10)));
	EXPECT_EQ(drawn("canvas_item_add_rect").size(), 4u); // on the item: all four sides
}

// Columns may be as wide as an int holds (a script sets the widths): the places along a
// row saturate at the largest int rather than wrapping round to negative ones.
TEST_F(TreeDrawTest, ThemeDistancesOfAnyIntDrawEveryCell) {
	ClockedTree *t = add_tree(Rect2(0, 0, 208, 100));
	t->set_columns(2);
	TreeItem *r = item(t, nullptr, "r");
	TreeItem *c = item(t, r, "c");
	c->set_text(1, "d");
	for (int distance : { INT32_MIN, INT32_MAX }) {
		for (const char *name : { "hseparation", "vseparation", "item_margin", "button_margin", "scroll_border" }) {
			t->add_constant_override(name, distance);
		}
		draw();
		t->ensure_cursor_is_visible();
		// The rows sit within the distances' bound, not wrapped round.
		const Rect2 row = t->get_item_rect(c);
		EXPECT_LE(std::fabs(row.position.y), float(1 << 26)) << distance;
		t->get_item_at_position(Vector2(1, 1));
	}
}

TEST_F(TreeDrawTest, ColumnsAsWideAsAnIntHoldsSaturateTheRow) {
	ClockedTree *t = add_tree(Rect2(0, 0, 208, 100));
	t->set_columns(3);
	t->set_column_titles_visible(true);
	t->set_select_mode(Tree::SELECT_MULTI);
	TreeItem *r = item(t, nullptr, "r");
	TreeItem *c = item(t, r, "c");
	for (int i = 0; i < 3; i++) {
		t->set_column_title(i, "T");
		t->set_column_expand(i, false);
		t->set_column_min_width(i, INT32_MAX);
		r->set_custom_color(i, red);
		c->set_custom_color(i, red);
	}
	r->set_text(1, "b");
	r->set_text_align(1, TreeItem::ALIGN_RIGHT);
	r->set_cell_mode(2, TreeItem::CELL_MODE_RANGE);
	r->set_editable(2, true);
	c->set_text(1, "d");
	c->set_custom_bg_color(1, Color(0, 1, 0, 1));
	c->set_expand_right(1, true);
	r->select(1);
	draw();
	// The first column's texts where a narrow one has them; every later cell at the
	// saturated place, none wrapped round to the left.
	const float far = float(INT32_MAX);
	const auto drawn = runs(red);
	ASSERT_EQ(drawn.size(), 4u);
	EXPECT_EQ(drawn[0], std::make_pair(Vector2(16, 44), std::string("r")));
	EXPECT_EQ(drawn[1], std::make_pair(Vector2(far, 44), std::string("b0")));
	EXPECT_EQ(drawn[2], std::make_pair(Vector2(28, 68), std::string("c")));
	EXPECT_EQ(drawn[3], std::make_pair(Vector2(far, 68), std::string("d")));
	for (const DrawnGlyph &g : log->glyphs) {
		EXPECT_GE(g.pen.x, 0) << char(g.character);
	}
	const Rect2 focus = r->get_meta("__focus_rect");
	EXPECT_EQ(focus, Rect2(far, 28, far, 24));
}

TEST_F(TreeDrawTest, EmptyTreeAndThePassBelowTheView) {
	ClockedTree *t = add_tree(Rect2(0, 0, 200, 100));
	t->set_column_titles_visible(true);
	t->set_column_title(0, "Name");
	draw();
	EXPECT_EQ(log->glyph_text(), "Name");

	TreeItem *r = t->create_item();
	r->set_custom_color(0, red);
	for (int i = 0; i < 50; i++) {
		item(t, r, "x")->set_custom_color(0, red);
	}
	draw();
	// 100 high, titles 24, frame 9: 67 for the rows. The root has no text; its children
	// at 24 and 48 show, the one at 72 ends the pass.
	EXPECT_EQ(runs(red).size(), 2u);
}

TEST_F(TreeDrawTest, RelationshipLinesReachBelowTheView) {
	ClockedTree *t = add_tree(Rect2(0, 0, 200, 100));
	t->add_constant_override("draw_guides", 0);
	t->add_constant_override("draw_relationship_lines", 1);
	TreeItem *r = t->create_item();
	for (int i = 0; i < 10; i++) {
		item(t, r, "x");
	}
	const Strings lines = drawn("canvas_item_add_line");
	// Two lines for each child up to the first one below the 91 high area (rows at 24, 48,
	// 72 and 96), then two more for the next sibling, placed at the bottom of the area:
	// the parent's vertical line runs on past the bottom of the view.
	ASSERT_EQ(lines.size(), 10u);
	EXPECT_EQ(lines.back(), "canvas_item_add_line (10 107) (10 112) 1 false");
	// With the root hidden its children get no lines to it.
	t->set_hide_root(true);
	EXPECT_TRUE(drawn("canvas_item_add_line").empty());
}

} // namespace
