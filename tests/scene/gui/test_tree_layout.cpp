// The tree's measures and hit tests: row heights and pitch, icon and button heights,
// expanding column widths, item rectangles, the position queries with their drop
// sections, scrolling to an item and the tooltips.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/resources/theme.h"
#include "tests/scene/gui/tree_test_support.h"

namespace {

class TreeLayoutTest : public TreeFixture {
protected:
	// The default theme's "bg" frame of the tree: 4 left and right, 4 top, 5 bottom.
	static constexpr float BG_LEFT = 4;
	static constexpr float BG_TOP = 4;

	// A font 14.6 high: rows 14 + 4 = 18 high, 22 apart with "vseparation" 4.
	void use_short_font(Tree *p_tree) {
		Ref<BitmapFont> f = load_label_font();
		f->add_texture(font_page);
		f->set_height(14.6f);
		p_tree->add_font_override("font", f);
	}
};

TEST_F(TreeLayoutTest, RowHeightAndPitch) {
	ClockedTree *t = add_tree();
	use_short_font(t);
	TreeItem *r = item(t, nullptr, "r");
	TreeItem *a = item(t, r, "a");
	TreeItem *b = item(t, r, "b");
	draw();
	EXPECT_EQ(t->get_item_rect(r), Rect2(0, 0, 400, 18));
	EXPECT_EQ(t->get_item_rect(a), Rect2(0, 22, 400, 18));
	EXPECT_EQ(t->get_item_rect(b), Rect2(0, 44, 400, 18));

	// A hidden root takes no row: its first child starts at the top.
	t->set_hide_root(true);
	EXPECT_EQ(t->get_item_rect(a).position.y, 0);
	EXPECT_EQ(t->get_item_rect(b).position.y, 22);
	// Titles push the rows down by their height (font 14 + the title box's 8).
	t->set_column_titles_visible(true);
	EXPECT_EQ(t->get_item_rect(a).position.y, 22);

	// A custom minimum height raises the row.
	a->set_custom_minimum_height(30);
	EXPECT_EQ(t->get_item_rect(a).size.height, 34);
}

TEST_F(TreeLayoutTest, IconsAndButtonsRaiseRows) {
	ClockedTree *t = add_tree();
	TreeItem *r = t->create_item();
	const Ref<Texture> wide = texture(64, 32);
	const struct {
		TreeItem::TreeCellMode mode;
		int max_width;
		bool button;
		float height;
	} cases[] = {
		{ TreeItem::CELL_MODE_STRING, 16, false, 16 + 4 }, // 32 * 16 / 64 = 8: the font wins
		{ TreeItem::CELL_MODE_STRING, 0, false, 32 + 4 },
		{ TreeItem::CELL_MODE_ICON, 0, false, 32 + 4 },
		{ TreeItem::CELL_MODE_RANGE, 0, false, 16 + 4 }, // a range cell's icon does not count
		{ TreeItem::CELL_MODE_RANGE, 0, true, 32 + 4 }, // its buttons do
	};
	for (const auto &c : cases) {
		r->set_cell_mode(0, c.mode);
		r->set_icon(0, wide);
		r->set_icon_max_width(0, c.max_width);
		while (r->get_button_count(0) > 0) {
			r->erase_button(0, 0);
		}
		if (c.button) {
			r->add_button(0, wide);
		}
		EXPECT_EQ(t->get_item_rect(r).size.height, c.height) << int(c.mode) << " " << c.max_width;
	}
}

TEST_F(TreeLayoutTest, ExpandingColumnsShareTheFreeWidth) {
	// 402 free: the frame takes 8, and the vertical bar hides with this little content.
	ClockedTree *t = add_tree(Rect2(0, 0, 410, 300));
	t->set_columns(3);
	t->create_item();
	draw();
	const struct {
		int min0, min1, min2;
		bool expand2;
		int w0, w1, w2;
	} cases[] = {
		{ 1, 3, 1, false, 100, 300, 1 }, // 401 shared 1:3, remainders lost
		{ 1, 1, 1, true, 134, 134, 134 },
		{ 300, 200, 1, true, 300, 200, 1 }, // the minimums exceed the space: each its minimum
	};
	for (const auto &c : cases) {
		t->set_column_min_width(0, c.min0);
		t->set_column_min_width(1, c.min1);
		t->set_column_min_width(2, c.min2);
		t->set_column_expand(2, c.expand2);
		EXPECT_EQ(t->get_column_width(0), c.w0);
		EXPECT_EQ(t->get_column_width(1), c.w1);
		EXPECT_EQ(t->get_column_width(2), c.w2);
	}
	// The pair: 1 and 3 in 402.
	t->set_columns(2);
	t->set_column_expand(0, true);
	t->set_column_expand(1, true);
	t->set_column_min_width(0, 1);
	t->set_column_min_width(1, 3);
	EXPECT_EQ(t->get_column_width(0), 100);
	EXPECT_EQ(t->get_column_width(1), 301);
	ReportCapture capture;
	EXPECT_EQ(t->get_column_width(2), -1);
	EXPECT_TRUE(capture.has_condition("Index p_column = 2 is out of bounds (columns.size() = 2)."));
}

TEST_F(TreeLayoutTest, ColumnWidthsFollowWhatTheyDependOn) {
	// Each change below moves the free width; the answer after it must be the fresh one.
	ClockedTree *t = add_tree(Rect2(0, 0, 410, 300));
	t->set_columns(2);
	t->set_column_min_width(1, 3);
	TreeItem *r = t->create_item();
	draw();
	EXPECT_EQ(t->get_column_width(0), 100); // 402 shared 1:3
	EXPECT_EQ(t->get_column_width(1), 301);

	t->set_size(Size2(810, 300)); // 802 free
	EXPECT_EQ(t->get_column_width(0), 200);
	EXPECT_EQ(t->get_column_width(1), 601);

	Ref<StyleBoxTexture> frame;
	frame.create_new();
	frame->set_default_margin(MARGIN_LEFT, 21);
	frame->set_default_margin(MARGIN_RIGHT, 1);
	t->add_stylebox_override("bg", frame);
	draw();
	EXPECT_EQ(t->get_column_width(0), 197); // 788 free
	frame->set_default_margin(MARGIN_LEFT, 41); // the same frame changed in place: 768 free
	EXPECT_EQ(t->get_column_width(0), 192);
	EXPECT_EQ(t->get_column_width(1), 576);
	// A frame from the tree's theme, changed in place: the theme tells its controls only
	// at the next flush, the hit tests and widths must follow at once.
	Ref<StyleBoxTexture> themed;
	themed.create_new();
	themed->set_default_margin(MARGIN_LEFT, 21);
	themed->set_default_margin(MARGIN_RIGHT, 1);
	Ref<Theme> theme;
	theme.create_new();
	theme->set_stylebox("bg", "Tree", themed);
	t->add_stylebox_override("bg", Ref<StyleBox>());
	t->set_theme(theme);
	draw();
	EXPECT_EQ(t->get_column_width(0), 197);
	EXPECT_EQ(t->get_item_at_position(Vector2(50, 5)), r);
	themed->set_default_margin(MARGIN_TOP, 30);
	themed->set_default_margin(MARGIN_LEFT, 41);
	EXPECT_EQ(t->get_item_at_position(Vector2(50, 5)), nullptr);
	EXPECT_EQ(t->get_item_at_position(Vector2(50, 31)), r);
	EXPECT_EQ(t->get_column_width(0), 192);
	// The frame it no longer uses is no longer read.
	frame->set_default_margin(MARGIN_LEFT, 81);
	EXPECT_EQ(t->get_column_width(0), 192);
	t->set_theme(Ref<Theme>());
	t->add_stylebox_override("bg", frame);
	draw();
	EXPECT_EQ(t->get_column_width(0), 182); // 728 free
	frame->set_default_margin(MARGIN_LEFT, 41);
	frame->set_default_margin(MARGIN_TOP, 0);

	for (int i = 0; i < 40; i++) {
		item(t, r, "x");
	}
	draw();
	ASSERT_TRUE(t->get_v_scroll()->is_visible_in_tree());
	const int bar = int(t->get_v_scroll()->get_combined_minimum_size().width);
	ASSERT_GT(bar, 0);
	EXPECT_EQ(t->get_column_width(1), (768 - bar) * 3 / 4);
	t->get_v_scroll()->hide();
	EXPECT_EQ(t->get_column_width(1), 576);
	t->set_column_expand(0, false); // column 1 alone takes what column 0 leaves
	EXPECT_EQ(t->get_column_width(1), 767);
}

TEST_F(TreeLayoutTest, PositionQueriesAndDropSections) {
	ClockedTree *t = add_tree(Rect2(0, 0, 208, 300));
	t->set_columns(2);
	TreeItem *r = item(t, nullptr, "r");
	TreeItem *a = item(t, r, "a");
	TreeItem *b = item(t, r, "b");
	draw();
	// Rows 20 high, 24 apart; two columns of 100 from x 4.
	const float a_top = BG_TOP + 24;
	EXPECT_EQ(t->get_item_at_position(Vector2(10, a_top + 1)), a);
	EXPECT_EQ(t->get_column_at_position(Vector2(150, a_top + 1)), 1);
	EXPECT_EQ(t->get_item_at_position(Vector2(10, BG_TOP + 48 + 1)), b);
	EXPECT_EQ(t->get_item_at_position(Vector2(10, 290)), nullptr); // below the rows
	EXPECT_EQ(t->get_item_at_position(Vector2(205, a_top + 1)), nullptr); // right of the columns
	EXPECT_EQ(t->get_column_at_position(Vector2(205, a_top + 1)), -1);

	// The sections of a row 24 high (with the extra separation): quarters at 6 and 18.
	const struct {
		int flags;
		float dy;
		int section;
	} cases[] = {
		{ 0, 5, -1 },
		{ 0, 6, 0 },
		{ 0, 18, 1 },
		{ Tree::DROP_MODE_ON_ITEM, 1, 0 },
		{ Tree::DROP_MODE_INBETWEEN, 11, -1 },
		{ Tree::DROP_MODE_INBETWEEN, 12, 1 },
		{ Tree::DROP_MODE_ON_ITEM | Tree::DROP_MODE_INBETWEEN, 5, -1 }, // both: quarters, not halves
		{ Tree::DROP_MODE_ON_ITEM | Tree::DROP_MODE_INBETWEEN, 12, 0 },
	};
	for (const auto &c : cases) {
		t->set_drop_mode_flags(c.flags);
		EXPECT_EQ(t->get_drop_section_at_position(Vector2(10, a_top + c.dy)), c.section) << c.flags << " " << c.dy;
	}
	// Over the titles there is nothing.
	t->set_column_titles_visible(true);
	t->set_hide_root(true);
	EXPECT_EQ(t->get_item_at_position(Vector2(10, BG_TOP + 5)), nullptr);
	EXPECT_EQ(t->get_drop_section_at_position(Vector2(10, BG_TOP + 5)), -100);
	EXPECT_EQ(t->get_item_at_position(Vector2(10, BG_TOP + 24 + 1)), a); // right under the 24 high titles
}

TEST_F(TreeLayoutTest, ItemRectOfAnotherTreeAndScrolling) {
	ClockedTree *t = add_tree(Rect2(0, 0, 200, 100));
	ClockedTree *other = add_tree(Rect2(0, 0, 200, 100), "other");
	TreeItem *r = t->create_item();
	for (int i = 0; i < 20; i++) {
		item(t, r, "row");
	}
	TreeItem *foreign = other->create_item();
	TreeItem *last = r->get_children();
	while (last->get_next()) {
		last = last->get_next();
	}
	draw();
	t->scroll_to_item(last);
	// 21 rows 24 apart: the last starts at 480 and ends at 500; + 2 * 4 - 100.
	EXPECT_EQ(t->get_v_scroll()->get_value(), 408);
	{
		ReportCapture capture;
		EXPECT_EQ(t->get_item_rect(foreign), Rect2());
		EXPECT_TRUE(capture.has_condition("Condition \"p_item->tree != this\" is true. Returned: Rect2()"));
		t->scroll_to_item(foreign); // an empty rectangle: to the top
	}
	EXPECT_EQ(t->get_v_scroll()->get_value(), 0);
}

// A cell after columns as wide as an int holds starts past the int range: the widths before
// it are summed in 64 bits.
TEST_F(TreeLayoutTest, ItemRectsAfterColumnsAsWideAsAnIntHolds) {
	ClockedTree *t = add_tree(Rect2(0, 0, 200, 100));
	t->set_columns(3);
	TreeItem *r = t->create_item();
	for (int i = 0; i < 3; i++) {
		t->set_column_expand(i, false);
		t->set_column_min_width(i, INT32_MAX);
	}
	draw();
	const Rect2 rect = t->get_item_rect(r, 2);
	EXPECT_EQ(rect.position.x, float(2 * int64_t(INT32_MAX)));
	EXPECT_EQ(rect.size.x, float(INT32_MAX));
}

TEST_F(TreeLayoutTest, TooltipsOverButtons) {
	ClockedTree *t = add_tree(Rect2(0, 0, 208, 100));
	TreeItem *r = t->create_item();
	r->set_text(0, "text");
	const Ref<Texture> icon = texture(12, 12);
	r->add_button(0, icon, -1, false, "left");
	r->add_button(0, icon, -1, false, ""); // rightmost, without tooltip
	draw();
	// Column 0 is 200 wide; each button takes 12 + the pressed box's 8 = 20.
	const float y = BG_TOP + 5;
	EXPECT_EQ(t->get_tooltip(Vector2(BG_LEFT + 190, y)), String("text")); // the cell's, not the neighbour's
	EXPECT_EQ(t->get_tooltip(Vector2(BG_LEFT + 170, y)), String("left"));
	EXPECT_EQ(t->get_tooltip(Vector2(BG_LEFT + 50, y)), String("text"));
	r->set_tooltip(0, "cell tip");
	EXPECT_EQ(t->get_tooltip(Vector2(BG_LEFT + 190, y)), String("cell tip"));
	t->set_tooltip("own");
	EXPECT_EQ(t->get_tooltip(Vector2(BG_LEFT + 50, 90)), String("own"));
}

TEST_F(TreeLayoutTest, HitTestsAgreeWithTheRowsAfterChanges) {
	// Item i under item (i - 1) / 3, some folded, rows changed between the checks: every
	// point's item must be the one whose rectangle holds it.
	ClockedTree *t = add_tree(Rect2(0, 0, 208, 4000));
	std::vector<TreeItem *> items;
	for (int i = 0; i < 120; i++) {
		items.push_back(item(t, i == 0 ? nullptr : items[size_t((i - 1) / 3)], "x"));
	}
	const Ref<Texture> tall = texture(8, 40);
	for (int round = 0; round < 3; round++) {
		draw();
		for (float y = 4; y < 2000; y += 7) {
			TreeItem *hit = t->get_item_at_position(Vector2(100, y));
			TreeItem *expected = nullptr;
			for (TreeItem *it = items[0]; it; it = it->get_next_visible()) {
				const Rect2 r = t->get_item_rect(it);
				// The row and the separation below it.
				if (y - 4 >= r.position.y && y - 4 < r.position.y + r.size.height + 4) {
					expected = it;
					break;
				}
			}
			ASSERT_EQ(hit, expected) << "round " << round << " y " << y;
		}
		items[size_t(2 + round)]->set_collapsed(true);
		items[size_t(10 + round * 7)]->set_icon(0, tall);
		items[size_t(30 + round)]->set_custom_minimum_height(33);
		free_object(items[size_t(40 + round * 5)]);
		items[size_t(40 + round * 5)] = nullptr;
		for (int i = 40 + round * 5 + 1; i < 120; i++) {
			// The freed item's subtree went with it.
			bool gone = false;
			for (int k = i; k > 0; k = (k - 1) / 3) {
				if (items[size_t(k)] == nullptr) {
					gone = true;
					break;
				}
			}
			if (gone) {
				items[size_t(i)] = nullptr;
			}
		}
	}
}

TEST_F(TreeLayoutTest, HitTestsAnswerForChangesSinceTheLastDraw) {
	// Each change below comes after a draw, and the hits must already follow it: every
	// point's item is the one whose rectangle holds it.
	ClockedTree *t = add_tree(Rect2(0, 0, 208, 600));
	TreeItem *r = item(t, nullptr, "r");
	std::vector<TreeItem *> rows;
	for (int i = 0; i < 6; i++) {
		rows.push_back(item(t, r, "x"));
		item(t, rows.back(), "y");
	}
	const Ref<Texture> tall = texture(8, 40);
	auto check = [&](const char *p_change) {
		for (float y = 0; y < 600; y += 3) {
			TreeItem *expected = nullptr;
			for (TreeItem *it = t->get_root(); it; it = it->get_next_visible()) {
				const Rect2 rect = t->get_item_rect(it);
				if ((it != t->get_root() || !t->is_root_hidden()) && y - 4 >= rect.position.y && y - 4 < rect.position.y + rect.size.height + 4) {
					expected = it;
					break;
				}
			}
			ASSERT_EQ(t->get_item_at_position(Vector2(100, y)), expected) << p_change << " y " << y;
		}
	};
	const struct {
		const char *name;
		std::function<void()> change;
	} changes[] = {
		{ "nothing", [] {} },
		{ "fold", [&] { rows[1]->set_collapsed(true); } },
		{ "unfold", [&] { rows[1]->set_collapsed(false); } },
		{ "to the top", [&] { rows[3]->move_to_top(); } },
		{ "to the bottom", [&] { rows[3]->move_to_bottom(); } },
		{ "a taller row", [&] { rows[0]->set_icon(0, tall); } },
		{ "a minimum height", [&] { rows[2]->set_custom_minimum_height(50); } },
		{ "a new first child", [&] { t->create_item(r, 0); } },
		{ "a freed row", [&] {
			 free_object(rows[4]);
			 rows.erase(rows.begin() + 4);
		 } },
		{ "a removed row", [&] { r->remove_child(rows[4]); } },
		{ "the root hidden", [&] { t->set_hide_root(true); } },
	};
	for (const auto &c : changes) {
		draw();
		c.change();
		check(c.name);
	}
	free_object(rows[4]); // removed, not freed with the tree
}

} // namespace
