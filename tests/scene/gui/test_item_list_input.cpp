// The item list's input: clicks through the input object, the navigation actions, the
// typed search, the wheel, the hit test and the tooltips.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/gui/item_list_test_support.h"

namespace {

using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

class ItemListInputTest : public ItemListFixture {
protected:
	// 1000 x 400, four columns of "item0" ... "item9": each 44 x 18, 48 and 20 apart.
	ClockedItemList *grid(int p_count = 10) {
		ClockedItemList *l = add_list();
		l->set_max_columns(4);
		for (int i = 0; i < p_count; i++) {
			l->add_item(String("item") + String::num(i));
		}
		frame();
		return l;
	}
	// The middle of item p_index in control coordinates.
	Vector2 at(const ItemList *p_list, int p_index) const {
		return bg_offset(p_list) + Vector2(float(p_index % 4 * 48 + 20), float(p_index / 4 * 20 + 9));
	}
	void press(const Vector2 &p_at, int p_button = BUTTON_LEFT, bool p_shift = false, bool p_control = false,
			bool p_double = false) {
		services.input->parse_input_event(click(p_button, true, p_at, p_shift, p_control, p_double));
		services.input->parse_input_event(click(p_button, false, p_at, p_shift, p_control));
	}
};

TEST_F(ItemListInputTest, ClicksInSingleMode) {
	ItemList *l = grid();
	press(at(l, 1));
	press(at(l, 1)); // already selected: nothing
	press(at(l, 2));
	services.input->parse_input_event(click(BUTTON_LEFT, true, at(l, 2), false, false, true));
	services.input->parse_input_event(click(BUTTON_LEFT, false, at(l, 2)));
	press(at(l, 3), BUTTON_RIGHT); // right clicks need allow_rmb_select
	press(Vector2(500, 300)); // below the rows
	EXPECT_EQ(take_signals(), (Strings{ "l item_selected 1", "l item_selected 2", "l item_activated 2", "l nothing_selected" }));

	l->set_allow_rmb_select(true);
	press(at(l, 3), BUTTON_RIGHT);
	press(at(l, 3), BUTTON_RIGHT);
	press(Vector2(500, 300), BUTTON_RIGHT);
	const std::string local = String(Variant(at(l, 3))).utf8().get_data();
	EXPECT_EQ(take_signals(), (Strings{ "l item_selected 3", "l item_rmb_selected 3 " + local, "l item_rmb_selected 3 " + local,
									  "l rmb_clicked (500, 300)" }));

	l->set_allow_reselect(true);
	press(at(l, 3));
	// The last column reaches the right edge.
	press(Vector2(990, at(l, 0).y));
	EXPECT_EQ(take_signals(), (Strings{ "l item_selected 3", "l item_selected 3" }));
	EXPECT_EQ(l->get_current(), 3);
}

TEST_F(ItemListInputTest, ClicksInMultiModeWithModifiers) {
	ItemList *l = grid();
	l->set_select_mode(ItemList::SELECT_MULTI);
	l->set_item_disabled(4, true);
	press(at(l, 0));
	press(at(l, 2), BUTTON_LEFT, false, true); // control adds
	press(at(l, 5), BUTTON_LEFT, true); // shift: 0 to 5 from the cursor at 0
	EXPECT_EQ(take_signals(), (Strings{ "l multi_selected 0 True", "l multi_selected 2 True", "l multi_selected 1 True",
									  "l multi_selected 3 True", "l multi_selected 5 True" }));
	EXPECT_EQ(selected(l), (Ints{ 0, 1, 2, 3, 5 }));
	EXPECT_EQ(l->get_current(), 0);

	press(at(l, 3), BUTTON_LEFT, false, true); // control on a selected item takes it away
	EXPECT_EQ(take_signals(), Strings{ "l multi_selected 3 False" });

	// A plain click on a selected item waits for the release...
	services.input->parse_input_event(click(BUTTON_LEFT, true, at(l, 5)));
	EXPECT_EQ(l->get_defer_select_single(), 5);
	EXPECT_TRUE(take_signals().empty());
	services.input->parse_input_event(click(BUTTON_LEFT, false, at(l, 5)));
	EXPECT_EQ(take_signals(), Strings{ "l multi_selected 5 True" });
	EXPECT_EQ(selected(l), Ints{ 5 });

	// ... and a motion in between cancels it.
	l->select(2, false);
	l->_gui_input(click(BUTTON_LEFT, true, at(l, 2)));
	l->_gui_input(mouse_motion(at(l, 2) + Vector2(1, 0)));
	l->_gui_input(click(BUTTON_LEFT, false, at(l, 2)));
	EXPECT_TRUE(take_signals().empty());
	EXPECT_EQ(selected(l), (Ints{ 2, 5 }));
}

TEST_F(ItemListInputTest, RefusedItemsReportNothing) {
	ItemList *l = grid();
	l->set_item_disabled(1, true);
	l->set_item_selectable(2, false);
	press(at(l, 1));
	press(at(l, 2));
	// A double click still activates.
	l->_gui_input(click(BUTTON_LEFT, true, at(l, 1), false, false, true));
	EXPECT_EQ(take_signals(), Strings{ "l item_activated 1" });
	EXPECT_EQ(l->get_current(), -1);

	// A move onto a disabled item is refused quietly.
	l->select(5);
	l->_gui_input(action("ui_up"));
	EXPECT_EQ(l->get_current(), 5);
	EXPECT_TRUE(take_signals().empty());

	// Even the deferred selection of multi mode, when the item is disabled meanwhile.
	l->set_select_mode(ItemList::SELECT_MULTI);
	l->select(6);
	l->select(7, false);
	l->_gui_input(click(BUTTON_LEFT, true, at(l, 7)));
	l->set_item_disabled(7, true);
	l->_gui_input(click(BUTTON_LEFT, false, at(l, 7)));
	EXPECT_TRUE(take_signals().empty());
	EXPECT_EQ(selected(l), (Ints{ 6, 7 }));
}

TEST_F(ItemListInputTest, NavigationActions) {
	struct Case {
		int from;
		const char *action;
		int to;
	};
	const Case cases[] = {
		{ 5, "ui_up", 1 },
		{ 1, "ui_up", 1 },
		{ 5, "ui_down", 9 },
		{ 9, "ui_down", 9 },
		{ 9, "ui_page_up", 1 },
		{ 1, "ui_page_down", 9 },
		{ 4, "ui_left", 4 },
		{ 5, "ui_left", 4 },
		{ 7, "ui_right", 7 },
		{ 6, "ui_right", 7 },
		{ 9, "ui_right", 9 },
	};
	ItemList *l = grid();
	for (const Case &c : cases) {
		l->select(c.from);
		take_signals();
		l->_gui_input(action(c.action));
		EXPECT_EQ(l->get_current(), c.to) << c.from << " " << c.action;
		const Strings expected = c.to == c.from ? Strings{} : Strings{ "l item_selected " + std::to_string(c.to) };
		EXPECT_EQ(take_signals(), expected) << c.from << " " << c.action;
	}

	// Multi mode moves the cursor only; "ui_select" toggles, "ui_accept" activates.
	l->set_select_mode(ItemList::SELECT_MULTI);
	l->select(5);
	l->_gui_input(action("ui_down"));
	EXPECT_EQ(l->get_current(), 9);
	EXPECT_EQ(selected(l), Ints{ 5 });
	l->_gui_input(action("ui_select"));
	l->_gui_input(action("ui_select"));
	l->_gui_input(action("ui_accept"));
	EXPECT_EQ(take_signals(), (Strings{ "l multi_selected 9 True", "l multi_selected 9 False", "l item_activated 9" }));
	EXPECT_EQ(selected(l), Ints{ 5 });
}

TEST_F(ItemListInputTest, TypedSearch) {
	ClockedItemList *l = add_list();
	add_items(l, { "bat", "ant", "Bee", "cow" });
	frame();
	l->select(0);
	take_signals();
	// The same letter twice keeps a one-letter search and goes on to the next match.
	l->_gui_input(typed('b'));
	EXPECT_EQ(l->get_current(), 2);
	ClockedItemList::now += 100;
	l->_gui_input(typed('b'));
	EXPECT_EQ(l->get_current(), 0);
	EXPECT_EQ(l->get_search_string(), "b");
	EXPECT_EQ(take_signals(), (Strings{ "l item_selected 2", "l item_selected 0" }));

	// Within the interval the letters add up; after it a new search starts.
	ClockedItemList::now += 100;
	l->_gui_input(typed('e'));
	EXPECT_EQ(l->get_search_string(), "be");
	EXPECT_EQ(l->get_current(), 2);
	ClockedItemList::now += 2001;
	l->_gui_input(typed('c'));
	EXPECT_EQ(l->get_search_string(), "c");
	EXPECT_EQ(l->get_current(), 3);

	// From the last item the search wraps; the current item itself is never tested.
	l->_gui_input(typed('c'));
	EXPECT_EQ(l->get_current(), 3);
	l->select(1);
	ClockedItemList::now += 5000;
	l->_gui_input(typed('a'));
	EXPECT_EQ(l->get_current(), 1);
}

TEST_F(ItemListInputTest, UpAndDownFollowTheSearchTextCaseSensitively) {
	ClockedItemList *l = add_list();
	add_items(l, { "bat", "Bob", "bee", "Bx", "c" });
	frame();
	l->select(0);
	l->_gui_input(typed('B'));
	EXPECT_EQ(l->get_current(), 1);
	ClockedItemList::now += 3999; // still within twice the interval
	l->_gui_input(action("ui_down"));
	EXPECT_EQ(l->get_current(), 3);
	l->_gui_input(action("ui_up"));
	EXPECT_EQ(l->get_current(), 1);
	l->_gui_input(action("ui_up")); // nothing before: stays, but the event is taken
	EXPECT_EQ(l->get_current(), 1);
	ClockedItemList::now += 2;
	l->_gui_input(action("ui_down")); // too late: a row down
	EXPECT_EQ(l->get_current(), 2);
}

// The backward search began at current - 1 even when remove_item had left current past
// the end, and read an element that does not exist.
TEST_F(ItemListInputTest, BackwardSearchAfterRemovalStaysInsideTheList) {
	ClockedItemList *l = add_list();
	add_items(l, { "p", "q", "r", "s" });
	frame();
	l->select(3);
	l->_gui_input(typed('z')); // no match: current stays at 3
	EXPECT_EQ(l->get_search_string(), "z");
	l->set_item_text(0, "zed");
	l->remove_item(3);
	l->remove_item(2);
	ASSERT_EQ(l->get_current(), 3);
	take_signals();
	l->_gui_input(action("ui_up"));
	EXPECT_EQ(l->get_current(), 0);
	EXPECT_EQ(take_signals(), Strings{ "l item_selected 0" });

	// The typed search from a current past the end wraps once and ends.
	l->set_item_text(0, "p");
	l->add_item("r");
	l->add_item("s");
	l->select(2);
	l->remove_item(2);
	l->remove_item(1);
	l->_gui_input(typed('x'));
	EXPECT_EQ(l->get_current(), 2);
	ClockedItemList::now += 3000;
	l->_gui_input(typed('p'));
	EXPECT_EQ(l->get_current(), 0);
}

// Across the wrap of the 32-bit clock the interval is still measured right.
TEST_F(ItemListInputTest, TypedSearchAcrossTheClockWrap) {
	ClockedItemList *l = add_list();
	add_items(l, { "x", "bat", "ban" });
	frame();
	l->select(0);
	ClockedItemList::now = 0xFFFFFF00ull;
	l->_gui_input(typed('b'));
	ClockedItemList::now = 0x100000010ull; // 272 ms later
	l->_gui_input(typed('a'));
	EXPECT_EQ(l->get_search_string(), "ba");
	EXPECT_EQ(l->get_current(), 2);
	l->_gui_input(typed('n'));
	EXPECT_EQ(l->get_current(), 2);
	l->_gui_input(action("ui_up")); // within twice the interval: the search text leads
	EXPECT_EQ(l->get_current(), 2);
}

TEST_F(ItemListInputTest, WheelAndPanScrollByAnEighthOfAPage) {
	ItemList *l = add_list(Rect2(0, 0, 200, 100));
	l->set_size(Size2(200, 96 + bg_minimum(l).y)); // a page of 96: steps of 12, whole as the bar's step wants
	for (int i = 0; i < 40; i++) {
		l->add_item("x");
	}
	frame();
	VScrollBar *bar = l->get_v_scroll();
	ASSERT_EQ(bar->get_page(), 96);
	l->_gui_input(click(BUTTON_WHEEL_DOWN, true, Vector2(10, 10)));
	EXPECT_EQ(bar->get_value(), 12);
	l->_gui_input(pan(Vector2(0, 2)));
	EXPECT_EQ(bar->get_value(), 36);
	l->_gui_input(click(BUTTON_WHEEL_UP, true, Vector2(10, 10)));
	EXPECT_EQ(bar->get_value(), 24);
}

TEST_F(ItemListInputTest, ItemAtPositionTakesTheNearestBySide) {
	ItemList *empty = add_list(Rect2(0, 0, 100, 100), "e");
	frame();
	EXPECT_EQ(empty->get_item_at_position(Vector2(5, 5)), -1);

	ItemList *l = grid();
	const Point2 o = bg_offset(l);
	struct Case {
		Vector2 content;
		bool exact;
		int expected;
	};
	const Case cases[] = {
		{ Vector2(50, 25), false, 5 },
		{ Vector2(50, 25), true, 5 },
		{ Vector2(900, 5), true, 3 }, // the last column reaches the right edge
		// Below item 9, 5 under its bottom; item 8 is also 5 under (and 14 to the right),
		// comes first and keeps it, for the test is strictly less.
		{ Vector2(58, 63), false, 8 },
		{ Vector2(58, 63), true, -1 },
		// Left of item 0 by 30, but only 18 above item 4.
		{ Vector2(-30, 2), false, 4 },
		{ Vector2(46, 2), false, 0 }, // between 0 and 1: 2 from both
	};
	for (const Case &c : cases) {
		EXPECT_EQ(l->get_item_at_position(c.content + o, c.exact), c.expected) << c.content.x << " " << c.content.y;
	}
}

TEST_F(ItemListInputTest, TooltipsOfItemsAndOfTheList) {
	ItemList *l = grid(4);
	l->set_tooltip("list");
	l->set_item_tooltip(1, "one");
	l->set_item_tooltip_enabled(2, false);
	l->set_item_text(3, "");
	frame();
	EXPECT_EQ(l->get_tooltip(at(l, 0)), "item0");
	EXPECT_EQ(l->get_tooltip(at(l, 1)), "one");
	EXPECT_EQ(l->get_tooltip(at(l, 2)), "");
	EXPECT_EQ(l->get_tooltip(at(l, 3) - Vector2(15, 0)), "list"); // no text of its own
	EXPECT_EQ(l->get_tooltip(Vector2(500, 300)), "list");
}

} // namespace
