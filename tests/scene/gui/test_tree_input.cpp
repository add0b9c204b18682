// The tree's input through the input object: folding, selection by clicks in each mode,
// cell buttons, checks, number arrows with their repeat over tree steps, range drags with
// the mouse captured, the typed search, titles, empty space and handlers that free the
// clicked item.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "tests/scene/gui/tree_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// 400 x 300 at the origin, one column 392 wide from x 4: item k of display order has its
// row from y 4 + 24 k (20 high, 24 apart), its fold zone from x 4 + 12 * depth.
class TreeInputTest : public TreeFixture {
protected:
	ClockedTree *t = nullptr;
	TreeItem *r = nullptr;

	void SetUp() override {
		TreeFixture::SetUp();
		t = add_tree();
		r = item(t, nullptr, "r");
	}
	void TearDown() override {
		if (Input *input = Input::get_singleton()) {
			input->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
		}
		TreeFixture::TearDown();
	}
	// A point inside row p_row, p_x pixels from the left of the content.
	static Vector2 at(int p_row, float p_x = 60, float p_dy = 10) { return Vector2(4 + p_x, 4 + 24 * float(p_row) + p_dy); }
	void press(const Vector2 &p_at, int p_button = BUTTON_LEFT, bool p_shift = false, bool p_control = false,
			bool p_double = false) {
		services.input->parse_input_event(mouse(p_button, true, p_at, p_shift, p_control, p_double));
	}
	void release(const Vector2 &p_at, int p_button = BUTTON_LEFT) {
		services.input->parse_input_event(mouse(p_button, false, p_at));
	}
	void motion_to(const Vector2 &p_at, const Vector2 &p_relative) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		mm->set_relative(p_relative);
		mm->set_button_mask(1);
		services.input->parse_input_event(mm);
	}
	void type(CharType p_char) {
		Ref<InputEventKey> k = key(0, true);
		k->set_unicode(p_char);
		services.input->parse_input_event(k);
		Ref<InputEventKey> up = key(0, false);
		up->set_unicode(p_char);
		services.input->parse_input_event(up);
	}
	void frame(float p_delta) { tree->idle(p_delta); }
};

TEST_F(TreeInputTest, FoldZoneSelectionAndEmptySpace) {
	TreeItem *a = item(t, r, "a");
	item(t, a, "a1");
	TreeItem *b = item(t, r, "b");
	draw();
	click_at(at(1, 16)); // a's fold zone: x 16 to 28 in the control
	EXPECT_TRUE(a->is_collapsed());
	EXPECT_EQ(take_signals(), Strings{ "item_collapsed a" });
	click_at(at(2)); // b, now in the third row
	EXPECT_EQ(t->get_selected(), b);
	EXPECT_EQ(take_signals(), (Strings{ "cell_selected", "item_selected" }));
	click_at(Vector2(60, 250)); // below the rows
	EXPECT_EQ(take_signals(), Strings{ "nothing_selected" });
	click_at(Vector2(60, 250), BUTTON_RIGHT);
	EXPECT_EQ(take_signals(), Strings{ "empty_rmb (60, 250)" });

	// Right presses select only when allowed.
	click_at(at(0), BUTTON_RIGHT);
	EXPECT_EQ(t->get_selected(), b);
	t->set_allow_rmb_select(true);
	click_at(at(0), BUTTON_RIGHT);
	EXPECT_EQ(t->get_selected(), r);
	EXPECT_EQ(take_signals(), (Strings{ "cell_selected", "item_selected", "item_rmb_selected (64, 14)" }));

	// A tree without items tells a right press only with rmb select on.
	ClockedTree *empty = add_tree(Rect2(500, 0, 100, 100), "empty");
	draw();
	click_at(Vector2(550, 50), BUTTON_RIGHT);
	EXPECT_TRUE(take_signals().empty());
	empty->set_allow_rmb_select(true);
	click_at(Vector2(550, 50), BUTTON_RIGHT);
	EXPECT_EQ(take_signals(), Strings{ "empty_tree_rmb_selected (50, 50)" });
	empty->set_allow_rmb_select(false);
	click_at(Vector2(550, 50), BUTTON_RIGHT);
	EXPECT_TRUE(take_signals().empty());
}

TEST_F(TreeInputTest, DoubleClickActivatesAfterRouting) {
	TreeItem *a = item(t, r, "a");
	draw();
	TreeItem *made = nullptr;
	signals->on_signal = [&](const std::string &p_line) {
		if (p_line == "item_activated") {
			made = t->create_item(r); // the routing is over: not blocked
		}
	};
	press(at(1));
	release(at(1));
	press(at(1), BUTTON_LEFT, false, false, true);
	release(at(1));
	signals->on_signal = nullptr;
	EXPECT_NE(made, nullptr);
	EXPECT_EQ(take_signals(), (Strings{ "cell_selected", "item_selected", "item_activated" }));
	EXPECT_EQ(t->get_selected(), a);
}

TEST_F(TreeInputTest, CellButtonsSignalOnRelease) {
	const Ref<Texture> icon = texture(12, 12);
	r->add_button(0, icon, 7);
	r->add_button(0, icon, 9, true);
	draw();
	// Column 0 ends at x 396; the disabled button takes 376 to 396, the other 352 to 372.
	press(at(0, 360));
	EXPECT_EQ(t->get_pressed_button(), 0);
	EXPECT_TRUE(take_signals().empty());
	release(at(0, 360));
	EXPECT_EQ(take_signals(), Strings{ "button_pressed r 0 7" });
	click_at(at(0, 385));
	EXPECT_EQ(t->get_pressed_button(), -1);
	EXPECT_TRUE(take_signals().empty());
}

TEST_F(TreeInputTest, ChecksToggleAndReport) {
	r->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
	r->set_editable(0, true);
	draw();
	click_at(at(0));
	EXPECT_TRUE(r->is_checked(0));
	EXPECT_EQ(take_signals(), (Strings{ "cell_selected", "item_selected", "item_edited" }));
	EXPECT_EQ(t->get_edited(), r);
	EXPECT_EQ(t->get_edited_column(), 0);
	click_at(at(0));
	EXPECT_FALSE(r->is_checked(0));
}

TEST_F(TreeInputTest, NumberArrowsRepeatWhileHeld) {
	r->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	r->set_editable(0, true);
	r->set_range_config(0, 0, 100, 1);
	draw();
	// The arrows take the row's right half-height square: x from 396 - 12 within the column.
	const Vector2 up = at(0, 385, 4);
	const Vector2 down = at(0, 385, 18);
	press(up);
	EXPECT_EQ(r->get_range(0), 1.0);
	frame(0.5f);
	EXPECT_EQ(r->get_range(0), 1.0);
	frame(0.11f); // 0.6 s held: the second step
	EXPECT_EQ(r->get_range(0), 2.0);
	frame(0.051f);
	EXPECT_EQ(r->get_range(0), 3.0);
	// Moving to the other arrow while held does not reverse.
	motion_to(down, Vector2(0, 14));
	frame(0.051f);
	EXPECT_EQ(r->get_range(0), 3.0);
	release(down);
	frame(1.0f);
	EXPECT_EQ(r->get_range(0), 3.0);
	EXPECT_EQ(t->get_range_click_timer()->get_time_left(), 0.0f);
	// The right button jumps to the bounds.
	click_at(up, BUTTON_RIGHT);
	EXPECT_EQ(r->get_range(0), 100.0);
	click_at(down, BUTTON_RIGHT);
	EXPECT_EQ(r->get_range(0), 0.0);
}

TEST_F(TreeInputTest, RangeDragCapturesTheMouse) {
	r->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	r->set_editable(0, true);
	r->set_range_config(0, 0, 1000, 1);
	r->set_range(0, 500);
	draw();
	const Vector2 on_value = at(0, 60);
	press(on_value);
	motion_to(on_value + Vector2(0, -2), Vector2(0, -2)); // not past 2 pixels yet
	EXPECT_FALSE(t->is_range_drag_active());
	motion_to(on_value + Vector2(0, -3), Vector2(0, -1)); // past 2 pixels: the drag starts
	EXPECT_TRUE(t->is_range_drag_active());
	EXPECT_EQ(r->get_range(0), 500.0);
	take_signals();
	motion_to(on_value + Vector2(0, -13), Vector2(0, -10)); // up 10: 500 + 0.1 * 10^1.8
	const double expected = std::floor(500.0 + double(float(std::pow(10.0f, 1.8f)) * 0.1f) + 0.5);
	EXPECT_EQ(r->get_range(0), expected);
	EXPECT_EQ(take_signals(), Strings{ "item_edited" });
	// Presses are ignored while dragging; the release ends it without an editor.
	press(on_value, BUTTON_RIGHT);
	release(on_value);
	EXPECT_FALSE(t->is_range_drag_active());
	EXPECT_FALSE(t->get_text_editor()->is_visible());
	EXPECT_TRUE(take_signals().empty());
}

TEST_F(TreeInputTest, TypedSearch) {
	for (const char *name : { "apple", "banana", "avocado", "Apricot" }) {
		item(t, r, name);
	}
	draw();
	t->grab_focus();
	type('a');
	EXPECT_EQ(item_name(Variant(t->get_selected())), "apple");
	type('a'); // the same letter again steps to the next match
	EXPECT_EQ(item_name(Variant(t->get_selected())), "avocado");
	type('p'); // "ap": found without regard to case
	EXPECT_EQ(item_name(Variant(t->get_selected())), "Apricot");
	EXPECT_EQ(t->get_search_text(), String("ap"));
	// A pause past the interval starts a new text.
	ClockedTree::now += 2001;
	type('b');
	EXPECT_EQ(item_name(Variant(t->get_selected())), "banana");
	EXPECT_EQ(t->get_search_text(), String("b"));
	// While a search is on, down goes to the next match.
	ClockedTree::now += 10;
	type('a');
	EXPECT_EQ(t->get_search_text(), String("ba"));
	ClockedTree::now += 3000;
	type('a');
	EXPECT_EQ(item_name(Variant(t->get_selected())), "avocado");
	t->_gui_input(action("ui_down"));
	EXPECT_EQ(item_name(Variant(t->get_selected())), "Apricot");
	// Another key ends the search: down is an ordinary move again.
	services.input->parse_input_event(key(KEY_HOME, true));
	t->_gui_input(action("ui_up"));
	EXPECT_EQ(item_name(Variant(t->get_selected())), "avocado");
}

TEST_F(TreeInputTest, ColumnTitlesSignalOnRelease) {
	t->set_columns(2);
	t->set_column_titles_visible(true);
	draw();
	press(Vector2(300, 10));
	EXPECT_TRUE(take_signals().empty());
	EXPECT_EQ(t->get_cache().click_type, Tree::CLICK_TITLE);
	EXPECT_EQ(t->get_cache().click_index, 1);
	release(Vector2(300, 10));
	EXPECT_EQ(take_signals(), Strings{ "column_title_pressed 1" });
}

// Columns as wide as an int holds: a title scrolled past the first one and a cell that
// takes over the next column are still found by their sums, taken without wrapping round.
TEST_F(TreeInputTest, ClicksOnColumnsAsWideAsAnIntHolds) {
	t->set_columns(2);
	t->set_column_titles_visible(true);
	for (int i = 0; i < 2; i++) {
		t->set_column_expand(i, false);
		t->set_column_min_width(i, INT32_MAX);
	}
	TreeItem *c = item(t, r, "c");
	c->set_expand_right(0, true);
	draw();
	t->get_h_scroll()->set_value(3e9);
	draw();
	press(Vector2(300, 10));
	EXPECT_EQ(t->get_cache().click_type, Tree::CLICK_TITLE);
	EXPECT_EQ(t->get_cache().click_index, 1);
	release(Vector2(300, 10));
	take_signals();
	t->get_h_scroll()->set_value(0);
	draw();
	press(at(1) + Vector2(0, 20));
	EXPECT_EQ(t->get_selected(), c);
	EXPECT_EQ(t->get_selected_column(), 0);
}

TEST_F(TreeInputTest, MultiModeClicks) {
	t->set_select_mode(Tree::SELECT_MULTI);
	TreeItem *a = item(t, r, "a");
	TreeItem *b = item(t, r, "b");
	TreeItem *c = item(t, r, "c");
	draw();
	click_at(at(1));
	take_signals();
	click_at(at(3), BUTTON_LEFT, true); // shift: a to c
	EXPECT_EQ(take_signals(), (Strings{ "multi_selected b 0 True", "multi_selected c 0 True" }));
	for (TreeItem *it : { a, b, c }) {
		EXPECT_TRUE(it->is_selected(0));
	}
	click_at(at(2), BUTTON_LEFT, false, true); // control takes b away
	EXPECT_EQ(take_signals(), Strings{ "multi_selected b 0 False" });
	// A plain press on a selected cell with others selected waits for the release.
	press(at(3));
	EXPECT_TRUE(take_signals().empty());
	EXPECT_TRUE(a->is_selected(0));
	release(at(3));
	EXPECT_FALSE(a->is_selected(0));
	EXPECT_TRUE(c->is_selected(0));
	EXPECT_EQ(take_signals(), (Strings{ "multi_selected a 0 False", "cell_selected" }));
}

TEST_F(TreeInputTest, HandlerFreeingTheClickedItemEndsTheRouting) {
	TreeItem *a = item(t, r, "a");
	a->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
	a->set_editable(0, true);
	item(t, r, "b");
	draw();
	signals->on_signal = [&](const std::string &p_line) {
		if (p_line == "cell_selected" && a) {
			TreeItem *gone = a;
			a = nullptr;
			free_object(gone);
		}
	};
	click_at(at(1));
	signals->on_signal = nullptr;
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(t->get_selected(), nullptr);
	EXPECT_EQ(children(r), Strings{ "b" });
	// Neither the rest of the selection nor the check toggle ran on the freed item.
	EXPECT_EQ(take_signals(), Strings{ "cell_selected" });
	EXPECT_EQ(t->get_blocked(), 0);

	// Freeing the item whose arrow is held stops the repeat.
	TreeItem *n = item(t, r, "n");
	n->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
	n->set_editable(0, true);
	draw();
	press(at(2, 385, 4));
	EXPECT_GT(t->get_range_click_timer()->get_time_left(), 0.0f);
	free_object(n);
	EXPECT_EQ(t->get_range_click_timer()->get_time_left(), 0.0f);
	frame(1.0f);
	release(at(2, 385, 4));
}

TEST_F(TreeInputTest, AltArrowsFoldAWholeSubtree) {
	TreeItem *a = item(t, r, "a");
	TreeItem *a1 = item(t, a, "a1");
	item(t, a1, "a11");
	TreeItem *b = item(t, r, "b");
	item(t, b, "b1");
	for (TreeItem *it : { a, a1, b }) {
		it->set_collapsed(true);
	}
	draw();
	a->select(0);
	t->grab_focus();
	Ref<InputEventKey> right = key(KEY_RIGHT, true);
	right->set_alt(true);
	services.input->parse_input_event(right);
	EXPECT_FALSE(a->is_collapsed());
	EXPECT_FALSE(a1->is_collapsed());
	EXPECT_TRUE(b->is_collapsed()); // outside the subtree
	Ref<InputEventKey> left = key(KEY_LEFT, true);
	left->set_alt(true);
	services.input->parse_input_event(left);
	EXPECT_TRUE(a->is_collapsed());
	EXPECT_TRUE(a1->is_collapsed());
}

TEST_F(TreeInputTest, AButtonWhoseItemWasFreedReportsNothing) {
	TreeItem *a = item(t, r, "a");
	a->add_button(0, texture(12, 12), 4);
	draw();
	press(at(1, 385));
	EXPECT_EQ(t->get_cache().click_item, a);
	free_object(a);
	EXPECT_EQ(t->get_cache().click_item, nullptr);
	release(at(1, 385));
	EXPECT_TRUE(take_signals().empty());
}

TEST_F(TreeInputTest, DragAndDropScrollsAtTheEdges) {
	for (int i = 0; i < 40; i++) {
		item(t, r, "row");
	}
	draw();
	motion_to(Vector2(200, 298), Vector2()); // 2 pixels above the bottom edge
	t->notification(Node::NOTIFICATION_DRAG_BEGIN);
	tree->iteration(0.5f);
	// "scroll_border" 4, "scroll_speed" 12: (298 - (300 - 4)) * 12 * 0.5 = 12 pixels down.
	EXPECT_EQ(t->get_v_scroll()->get_value(), 12);
	motion_to(Vector2(200, 150), Vector2()); // the middle: no scrolling
	tree->iteration(0.5f);
	EXPECT_EQ(t->get_v_scroll()->get_value(), 12);
	t->set_drop_mode_flags(Tree::DROP_MODE_ON_ITEM);
	t->notification(Node::NOTIFICATION_DRAG_END);
	EXPECT_EQ(t->get_drop_mode_flags(), 0);
	motion_to(Vector2(200, 298), Vector2());
	tree->iteration(0.5f);
	EXPECT_EQ(t->get_v_scroll()->get_value(), 12);
}

TEST_F(TreeInputTest, WheelAndPanScrollByAnEighthOfAPage) {
	for (int i = 0; i < 40; i++) {
		item(t, r, "row");
	}
	draw();
	const double page = t->get_v_scroll()->get_page();
	services.input->parse_input_event(mouse(BUTTON_WHEEL_DOWN, true, Vector2(100, 100)));
	EXPECT_EQ(t->get_v_scroll()->get_value(), page / 8);
	services.input->parse_input_event(mouse(BUTTON_WHEEL_UP, true, Vector2(100, 100)));
	EXPECT_EQ(t->get_v_scroll()->get_value(), 0);
	t->_gui_input(pan(Vector2(0, 2)));
	EXPECT_EQ(t->get_v_scroll()->get_value(), page / 4);
}

} // namespace
