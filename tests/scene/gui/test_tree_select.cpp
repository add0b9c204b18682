// The tree's selection: the signal orders of the three modes, reselection, folded
// subtrees, multi mode's silent select, and the cursor moves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/gui/tree_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// r
//   a (two columns)
//     a1
//   b
//   c
class TreeSelectTest : public TreeFixture {
protected:
	ClockedTree *t = nullptr;
	TreeItem *r = nullptr, *a = nullptr, *a1 = nullptr, *b = nullptr, *c = nullptr;

	void SetUp() override {
		TreeFixture::SetUp();
		t = add_tree();
		t->set_columns(2);
		r = item(t, nullptr, "r");
		a = item(t, r, "a");
		a1 = item(t, a, "a1");
		b = item(t, r, "b");
		c = item(t, r, "c");
		draw();
	}
	std::vector<std::string> selected_cells() const {
		std::vector<std::string> out;
		for (TreeItem *it = r; it; it = it->get_next_visible()) {
			for (int i = 0; i < 2; i++) {
				if (it->is_selected(i)) {
					out.push_back(std::string(it->get_text(0).utf8().get_data()) + ":" + std::to_string(i));
				}
			}
		}
		// The folded ones too.
		for (int i = 0; i < 2; i++) {
			if (a->is_collapsed() && a1->is_selected(i)) {
				out.push_back("a1:" + std::to_string(i));
			}
		}
		return out;
	}
};

TEST_F(TreeSelectTest, SignalOrdersPerMode) {
	const struct {
		Tree::SelectMode mode;
		Strings first, again, reselect;
		Strings cells;
	} cases[] = {
		{ Tree::SELECT_SINGLE, { "cell_selected", "item_selected" }, {}, { "cell_selected", "item_selected" }, { "b:1" } },
		{ Tree::SELECT_ROW, { "item_selected" }, {}, { "item_selected" }, { "b:0", "b:1" } },
		{ Tree::SELECT_MULTI, {}, {}, {}, { "b:1" } },
	};
	for (const auto &k : cases) {
		t->set_select_mode(k.mode);
		t->set_allow_reselect(false);
		for (TreeItem *it : { r, a, a1, b, c }) {
			for (int i = 0; i < 2; i++) {
				it->deselect(i);
			}
		}
		take_signals();
		b->select(1);
		EXPECT_EQ(take_signals(), k.first) << int(k.mode);
		b->select(1);
		EXPECT_EQ(take_signals(), k.again) << int(k.mode);
		t->set_allow_reselect(true);
		b->select(1);
		EXPECT_EQ(take_signals(), k.reselect) << int(k.mode);
		EXPECT_EQ(selected_cells(), k.cells) << int(k.mode);
		EXPECT_EQ(t->get_selected(), b);
		EXPECT_EQ(t->get_selected_column(), k.mode == Tree::SELECT_ROW ? 0 : 1);
	}
}

TEST_F(TreeSelectTest, ExclusiveSelectionClearsTheRestIncludingFoldedOnes) {
	a1->select(0);
	a->set_collapsed(true); // the cursor moves to a
	a->set_collapsed(false);
	t->set_select_mode(Tree::SELECT_MULTI);
	take_signals();
	a1->select(1); // silent in multi mode, and the cursor stays
	EXPECT_EQ(t->get_selected(), a);
	EXPECT_TRUE(a1->is_selected(1));
	EXPECT_TRUE(take_signals().empty());
	a->set_collapsed(true);
	take_signals();
	t->set_select_mode(Tree::SELECT_SINGLE);
	c->select(0);
	// In multi mode the exclusive walk reports each cell it clears; in single mode silently.
	EXPECT_EQ(take_signals(), (Strings{ "cell_selected", "item_selected" }));
	EXPECT_EQ(selected_cells(), Strings{ "c:0" });
	EXPECT_FALSE(a1->is_selected(1));
}

TEST_F(TreeSelectTest, MultiModeExclusiveReportsEachClearedCell) {
	t->set_select_mode(Tree::SELECT_MULTI);
	a->select(0);
	b->select(1);
	take_signals();
	// A plain click in multi mode is the exclusive walk: route one through the input.
	t->set_select_mode(Tree::SELECT_MULTI);
	const Rect2 row = t->get_item_rect(c, 0);
	t->_gui_input(mouse(BUTTON_LEFT, true, Vector2(40, row.position.y + 4 + 10)));
	t->_gui_input(mouse(BUTTON_LEFT, false, Vector2(40, row.position.y + 4 + 10)));
	EXPECT_EQ(take_signals(), (Strings{ "multi_selected a 0 False", "multi_selected b 1 False", "cell_selected",
									  "multi_selected c 0 True" }));
	EXPECT_EQ(selected_cells(), Strings{ "c:0" });
}

TEST_F(TreeSelectTest, CursorMovesByKeys) {
	// Up without a cursor: the last visible item, not the one inside a folded parent.
	item(t, c, "c1");
	c->set_collapsed(true);
	t->_gui_input(action("ui_up"));
	EXPECT_EQ(t->get_selected(), c);
	EXPECT_EQ(t->get_selected_column(), 0);
	t->_gui_input(action("ui_up"));
	EXPECT_EQ(t->get_selected(), b);
	t->_gui_input(action("ui_down"));
	EXPECT_EQ(t->get_selected(), c);

	// Right in the last column of a folded parent unfolds it and keeps the cursor.
	t->_gui_input(action("ui_right"));
	EXPECT_EQ(t->get_selected_column(), 1);
	t->_gui_input(action("ui_right"));
	EXPECT_FALSE(c->is_collapsed());
	EXPECT_EQ(t->get_selected(), c);
	t->_gui_input(action("ui_right")); // now to the next row, column 0
	EXPECT_EQ(item_name(Variant(t->get_selected())), "c1");
	EXPECT_EQ(t->get_selected_column(), 0);
	t->_gui_input(action("ui_left")); // back to the previous row's last column
	EXPECT_EQ(t->get_selected(), c);
	EXPECT_EQ(t->get_selected_column(), 1);

	// Page moves go at most ten rows and stop at the last.
	a->select(0);
	t->_gui_input(action("ui_page_down"));
	EXPECT_EQ(item_name(Variant(t->get_selected())), "c1"); // a1, b, c, c1: four, not ten
	t->_gui_input(action("ui_page_up"));
	EXPECT_EQ(t->get_selected(), r);

	// Unselectable cells are stepped over.
	b->set_selectable(0, false);
	a1->select(0);
	t->_gui_input(action("ui_down"));
	EXPECT_EQ(t->get_selected(), c);

	// Multi mode: the cursor moves alone, with "cell_selected".
	t->set_select_mode(Tree::SELECT_MULTI);
	take_signals();
	t->_gui_input(action("ui_up"));
	EXPECT_EQ(t->get_selected(), b);
	EXPECT_FALSE(b->is_selected(0));
	EXPECT_EQ(take_signals(), Strings{ "cell_selected" });
	t->_gui_input(action("ui_select")); // b's cell cannot be selected
	EXPECT_TRUE(take_signals().empty());
	t->_gui_input(action("ui_down"));
	take_signals();
	t->_gui_input(action("ui_select")); // c is selected: the toggle takes it away, and the cursor
	EXPECT_EQ(take_signals(), Strings{ "multi_selected c 0 False" });
	EXPECT_EQ(t->get_selected(), nullptr);
}

TEST_F(TreeSelectTest, LeftWithOneColumnGoesToTheParent) {
	t->set_columns(1);
	a1->select(0);
	t->_gui_input(action("ui_left"));
	EXPECT_EQ(t->get_selected(), a);
	t->_gui_input(action("ui_left")); // a has children and is open: it folds
	EXPECT_TRUE(a->is_collapsed());
	EXPECT_EQ(t->get_selected(), a);
	t->set_hide_root(true);
	t->_gui_input(action("ui_left")); // the parent is the hidden root: nothing
	EXPECT_EQ(t->get_selected(), a);
}

} // namespace
