/*
 * Checks a popup menu from its list of rows up to its submenus. Input goes one of two ways: mouse,
 * arrow and typed keys pick a current row, while a shortcut search goes through the rows and their
 * submenus; both end in activating a row, which sends the id, then the index, and then may close
 * the menu. Layout, drawing and hit tests share one geometry: rows 16 high with gaps of 4,
 * starting at y 2 inside a panel that adds 10 each way. Expected logs cover what happened since
 * the last take_log().
 */
#include <gtest/gtest.h>

#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "tests/scene/gui/popup_test_support.h"

namespace {

using Log = std::vector<std::string>;

// Letter keys are their upper-case character codes.
constexpr uint32_t KEY_F = 'F', KEY_G = 'G', KEY_H = 'H', KEY_S = 'S';
// The code is looked up by name when the program starts, so unlike the letters it cannot be
// constexpr.
const uint32_t KEY_F4 = find_keycode("F4");

class PopupMenuTest : public PopupFixture {
protected:
	// "Open" (id 5, Control+S), a separator, a checked "Grid", a disabled "Quit".
	PopupMenu *sample_menu() {
		// Rows 0 and 2 are the usable ones; the separator and the disabled row lie after each of
		// them, which the hit and arrow tests rely on.
		PopupMenu *m = add_menu();
		m->add_item("Open", 5, KEY_MASK_CTRL | KEY_S);
		m->add_separator();
		m->add_check_item("Grid");
		m->set_item_checked(2, true);
		m->add_item("Quit");
		m->set_item_disabled(3, true);
		return m;
	}
};

TEST_F(PopupMenuTest, IdsDefaultToTheIndexButNotForSeparators) {
	PopupMenu *m = add_menu();
	m->add_item("a");
	m->add_item("b");
	m->add_item("c", 7);
	m->add_separator();
	m->add_separator("labelled", 3);
	EXPECT_EQ(m->get_item_id(0), 0);
	EXPECT_EQ(m->get_item_id(1), 1);
	EXPECT_EQ(m->get_item_id(2), 7);
	EXPECT_EQ(m->get_item_id(3), -1);
	EXPECT_EQ(m->get_item_text(4), "labelled");
	EXPECT_EQ(m->get_item_index(7), 2);
	EXPECT_EQ(m->get_item_index(-1), 3);
	EXPECT_EQ(m->get_item_index(3), 4);
	// Now rows 0 and 2 both have id 7, and the lookup returns the first. The -1 set below stays as
	// it is: the index is filled in when a row is added, not by the setter.
	m->set_item_id(0, 7);
	EXPECT_EQ(m->get_item_index(7), 0);
	m->set_item_id(1, -1);
	EXPECT_EQ(m->get_item_id(1), -1);
}

TEST_F(PopupMenuTest, ItemChangesAndBadIndexes) {
	PopupMenu *m = add_menu();
	m->add_radio_check_item("r");
	m->add_multistate_item("s", 3);
	EXPECT_TRUE(m->is_item_radio_checkable(0));
	m->set_item_as_checkable(0, false);
	EXPECT_FALSE(m->is_item_checkable(0));
	std::vector<int> states;
	for (int i = 0; i < 3; i++) {
		// Three states count 0, 1, 2 and wrap back to 0.
		m->toggle_item_multistate(1);
		states.push_back(m->get_item_state(1));
	}
	EXPECT_EQ(states, (std::vector<int>{ 1, 2, 0 }));
	// Row 0 has no states to step through, so the call leaves it at 0.
	m->toggle_item_multistate(0);
	EXPECT_EQ(m->get_item_state(0), 0);

	ReportCapture capture;
	// A bad index makes one report per call: setters change nothing, and getters return an empty
	// value, such as 0 for an id.
	m->set_item_text(2, "x");
	EXPECT_EQ(m->get_item_text(-1), String());
	EXPECT_EQ(m->get_item_id(9), 0);
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_NE(capture.reports[0].condition.find("p_idx"), std::string::npos);
	EXPECT_NE(capture.reports[0].condition.find("items.size()"), std::string::npos);
	capture.reports.clear();
	m->add_shortcut(Ref<ShortCut>());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_shortcut.is_null()\" is true.");
	EXPECT_EQ(m->get_item_count(), 2);
}

TEST_F(PopupMenuTest, ItemsRoundTripInGroupsOfTen) {
	PopupMenu *m = add_menu();
	m->add_icon_check_item(check_icon, "a", 4, KEY_MASK_ALT | KEY_F4);
	m->set_item_checked(0, true);
	m->set_item_metadata(0, 42);
	m->set_item_tooltip(0, "tip");
	m->add_submenu_item("sub", "child");
	m->set_item_disabled(1, true);
	m->add_separator();
	m->add_multistate_item("multi", 4, 2);
	const Array saved = m->_get_items();
	// Four rows of ten values make 40; the seventh value of a row is its accelerator, hence
	// saved[6].
	ASSERT_EQ(saved.size(), 40);
	EXPECT_EQ(int64_t(saved[6]), int64_t(KEY_MASK_ALT | KEY_F4));

	PopupMenu *copy = add_menu("copy");
	copy->_set_items(saved);
	EXPECT_EQ(Variant(copy->_get_items()), Variant(saved));
	EXPECT_EQ(copy->get_item_icon(0), Ref<Texture>(check_icon));
	EXPECT_EQ(copy->get_item_id(2), -1);
	// Tooltips are not among the ten values, so the copy has none even though its saved form
	// equals the original's.
	EXPECT_EQ(copy->get_item_tooltip(0), String());
	EXPECT_EQ(copy->get_item_state(3), 0);

	Array bad;
	for (int i = 0; i < 15; i++) {
		bad.push_back(i);
	}
	ReportCapture capture;
	// 15 % 10 is 5, so the array is refused and the four rows stay. An empty array divides evenly
	// and simply clears the menu.
	copy->_set_items(bad);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_items.size() % 10\" is true.");
	EXPECT_EQ(copy->get_item_count(), 4);
	copy->_set_items(Array());
	EXPECT_EQ(copy->get_item_count(), 0);
}

TEST_F(PopupMenuTest, SubmenuDelayIsPositiveAndInherited) {
	PopupMenu *m = add_menu();
	EXPECT_FLOAT_EQ(m->get_submenu_popup_delay(), 0.3f);
	for (float delay : { 0.0f, -1.0f }) {
		m->set_submenu_popup_delay(delay);
		// Zero and negative delays are raised to 0.01, so the submenu timer has a positive time to
		// run.
		EXPECT_FLOAT_EQ(m->get_submenu_popup_delay(), 0.01f);
	}
	m->set_submenu_popup_delay(0.7f);
	PopupMenu *child = add_menu("child", m);
	EXPECT_FLOAT_EQ(child->get_submenu_popup_delay(), 0.7f);
}

TEST_F(PopupMenuTest, ActivationSignalsThenClosesByTheRowKind) {
	PopupMenu *m = add_menu();
	m->add_item("a");
	m->add_item("b", -5);
	m->add_check_item("c");
	m->add_multistate_item("d", 2);
	// Rows 0 and 1 now have negative ids. Activation reports the index in place of such an id,
	// hence id_pressed 0 and 1 below.
	m->set_item_id(0, -1);
	// A plain row obeys the first flag and a checkable row the second. The multistate row stays
	// open with both set, as neither of them governs it.
	struct Case {
		int row;
		bool hide_plain, hide_checkable;
		Log expected;
		bool open_after;
	} cases[] = {
		{ 0, true, true, { "m id_pressed 0", "m index_pressed 0", "notification 81", "m popup_hide" }, false },
		{ 1, false, true, { "m id_pressed 1", "m index_pressed 1" }, true },
		{ 2, true, false, { "m id_pressed 2", "m index_pressed 2" }, true },
		{ 3, true, true, { "m id_pressed 3", "m index_pressed 3" }, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.row);
		m->set_hide_on_item_selection(c.hide_plain);
		m->set_hide_on_checkable_item_selection(c.hide_checkable);
		m->popup();
		take_log();
		m->activate_item(c.row);
		Log log = take_log();
		// The number is taken out of both logs, so the comparison covers the signals and their
		// order but not this notification.
		log.erase(std::remove(log.begin(), log.end(), "notification 81"), log.end());
		Log expected = c.expected;
		expected.erase(std::remove(expected.begin(), expected.end(), "notification 81"), expected.end());
		EXPECT_EQ(log, expected);
		EXPECT_EQ(m->is_visible(), c.open_after);
		m->hide();
	}
	// Activating a check row only signals; ticking it is left to the receiver.
	EXPECT_FALSE(m->is_item_checked(2));
}

TEST_F(PopupMenuTest, ParentsCloseWhenEveryLevelAgrees) {
	PopupMenu *m = add_menu();
	PopupMenu *sub = add_menu("sub", m);
	m->add_submenu_item("more", "sub");
	sub->add_item("x");
	for (bool parent_hides : { false, true }) {
		SCOPED_TRACE(parent_hides);
		// The submenu closes itself in both passes. The parent follows only when its own flag
		// allows it, so one level that refuses keeps itself open.
		m->set_hide_on_item_selection(parent_hides);
		m->popup();
		sub->popup();
		take_log();
		sub->activate_item(0);
		EXPECT_EQ(m->is_visible(), !parent_hides);
		EXPECT_FALSE(sub->is_visible());
		m->hide();
	}
	ReportCapture capture;
	// The parent has a single row, so 3 is out of range and makes the first report; the separator
	// makes the second.
	m->activate_item(3);
	sub->add_separator();
	sub->activate_item(1);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"items[p_item].separator\" is true.");
}

TEST_F(PopupMenuTest, ShortcutsAcceleratorsAndGlobalOnly) {
	PopupMenu *m = add_menu();
	PopupMenu *sub = add_menu("sub", m);
	Ref<ShortCut> save = shortcut_of(key(KEY_S, true, false, true), "Save");
	m->add_shortcut(save, 5);
	m->add_item("Find", -1, KEY_MASK_CTRL | KEY_F);
	// Row 1 carries both a shortcut that is not global and an accelerator for the same keys. In a
	// global-only search the shortcut is passed over, yet the accelerator still fires the row.
	m->set_item_shortcut(1, shortcut_of(key(KEY_F, true, false, true)), false);
	m->add_item("Gone", -1, KEY_G);
	m->set_item_disabled(2, true);
	m->add_submenu_item("More", "sub");
	sub->add_item("Help", -1, KEY_H);
	// The accelerator uses the character 'q' rather than a key code, to match the event below that
	// has no scancode and is compared by its unicode value.
	m->add_item("Typed", -1, KEY_MASK_CTRL | 'q');
	m->set_hide_on_item_selection(false);
	sub->set_hide_on_item_selection(false);
	take_log();

	struct Case {
		const char *what;
		Ref<InputEvent> event;
		bool global_only;
		bool fired;
		Log expected;
	} cases[] = {
		{ "Ctrl+S", key(KEY_S, true, false, true), false, true, { "m id_pressed 5", "m index_pressed 0" } },
		{ "S alone", key(KEY_S, true), false, false, {} },
		{ "Ctrl+S, global only", key(KEY_S, true, false, true), true, false, {} },
		{ "Ctrl+F, global only, by accelerator", key(KEY_F, true, false, true), true, true,
				{ "m id_pressed 1", "m index_pressed 1" } },
		{ "disabled row", key(KEY_G, true), false, false, {} },
		{ "in the submenu", key(KEY_H, true), false, true, { "sub id_pressed 0", "sub index_pressed 0" } },
		{ "unicode when no scancode", [] {
			 Ref<InputEventKey> k = key(0, true, false, true);
			 k->set_unicode('q');
			 return Ref<InputEvent>(k);
		 }(),
				false, true, { "m id_pressed 4", "m index_pressed 4" } },
		{ "mouse", button(1, true, Vector2()), false, false, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Neither menu has been opened: the search works on closed menus and goes down into "sub"
		// through the row that names it.
		EXPECT_EQ(m->activate_item_by_shortcut(c.event, c.global_only), c.fired);
		EXPECT_EQ(take_log(), c.expected);
	}
	m->set_item_shortcut(0, save, true);
	EXPECT_TRUE(m->activate_item_by_shortcut(key(KEY_S, true, false, true), true));
	EXPECT_EQ(m->get_item_text(0), "Save");
}

// A submenu that names its own menu, or the menu above it, is not searched again: a key
// that no row takes ends the search instead of recursing until the stack runs out.
TEST_F(PopupMenuTest, SubmenusNamingTheirOwnMenusEndTheCodeSearch) {
	PopupMenu *m = add_menu();
	PopupMenu *sub = add_menu("sub", m);
	// "." leads back to this menu, and ".." in the submenu leads up to it, so the search meets
	// both a direct and an indirect loop.
	m->add_submenu_item("Self", ".");
	m->add_submenu_item("More", "sub");
	sub->add_submenu_item("Up", "..");
	sub->add_item("Help", -1, KEY_H);
	take_log();
	EXPECT_FALSE(m->activate_item_by_shortcut(key(KEY_G, true), false));
	EXPECT_FALSE(sub->activate_item_by_shortcut(key(KEY_G, true), false));
	// Skipping menus already searched must not hide real matches: the submenu's own row is still
	// found after the loops.
	EXPECT_TRUE(m->activate_item_by_shortcut(key(KEY_H, true), false));
	EXPECT_EQ(take_log(), (Log{ "sub id_pressed 1", "sub index_pressed 1" }));
}

TEST_F(PopupMenuTest, SharedShortcutsAreCountedOnce) {
	PopupMenu *m = add_menu();
	Ref<ShortCut> s = shortcut_of(key(KEY_S, true));
	m->add_shortcut(s);
	// Two rows share one shortcut but only one connection to "changed". It has to outlive the
	// first removal, as the other row still needs the redraw, and end with the second.
	m->add_check_shortcut(s);
	EXPECT_TRUE(s->is_connected("changed", m, "update"));
	m->remove_item(0);
	EXPECT_TRUE(s->is_connected("changed", m, "update"));
	m->remove_item(0);
	EXPECT_FALSE(s->is_connected("changed", m, "update"));
	EXPECT_FALSE(m->is_shortcut_counted(s));
	m->add_shortcut(s);
	// Clearing must release the shortcuts as removal does, or the connection would remain without
	// a row.
	m->clear();
	EXPECT_FALSE(s->is_connected("changed", m, "update"));
}

TEST_F(PopupMenuTest, AcceleratorTexts) {
	PopupMenu *m = add_menu();
	m->add_item("plain");
	m->add_item("quit", -1, KEY_MASK_ALT | KEY_F4);
	m->add_item("both", -1, KEY_S);
	// A shortcut takes precedence over the accelerator even when it has no event, so the row shows
	// "None" and not "S".
	m->set_item_shortcut(2, shortcut_of(Ref<InputEvent>()));
	m->add_item("save", -1, KEY_MASK_SHIFT | KEY_MASK_CTRL | KEY_S);
	EXPECT_EQ(m->_get_accel_text(0), String());
	EXPECT_EQ(m->_get_accel_text(1), "Alt+F4");
	EXPECT_EQ(m->_get_accel_text(2), "None");
	EXPECT_EQ(m->_get_accel_text(3), "Shift+Control+S");
}

TEST_F(PopupMenuTest, MinimumSizeAndDrawnRows) {
	PopupMenu *m = add_menu();
	EXPECT_EQ(m->get_minimum_size(), Size2(10, 10));
	PopupMenu *s = sample_menu();
	// Text column 32, accelerator column 8 + "Control+S", check column 10 + 4, panel 10 x 10.
	EXPECT_EQ(s->get_minimum_size(), Size2(136, 86));
	// The tiny rectangle is grown to the minimum size, so the menu is measured and drawn at
	// exactly 136 x 86.
	s->popup(Rect2(0, 0, 1, 1));
	ASSERT_EQ(s->get_size(), Size2(136, 86));
	s->set_position(Point2());
	const Log commands = drawn_commands();
	// Row 1 starts at 2 + 20 = 22, and its line, 2 high, is centred at 22 + (16 - 2) / 2 = 29. The
	// check icon in row 2 is centred the same way: 42 + (16 - 10) / 2 = 45.
	EXPECT_EQ(commands, (Log{
								"style panel " + CanvasItemCallLog::str(Rect2(0, 0, 136, 86)),
								"style separator " + CanvasItemCallLog::str(Rect2(4, 29, 126, 2)),
								"texture_rect " + CanvasItemCallLog::str(Rect2(4, 45, 10, 10)) + " tile=false " + CanvasItemCallLog::str(Color(1, 1, 1, 1)),
						}));
	EXPECT_EQ(log->glyph_text(), "OpenControl+SGridQuit");
	// "Open" fills glyphs 0 to 3, "Control+S" 4 to 12, "Grid" 13 to 16 and "Quit" 17 to 20; the
	// indexes below are the first letters.
	ASSERT_EQ(log->glyphs.size(), 21u);
	EXPECT_EQ(log->glyphs[0], (DrawnGlyph{ 'O', Vector2(18, 14), Color(1, 1, 1, 1) }));
	// The accelerator ends at the panel's right margin.
	EXPECT_EQ(log->glyphs[4], (DrawnGlyph{ 'C', Vector2(58, 14), Color(0, 0, 1, 1) }));
	// Text starts at 4 + 14 = 18, after the check column, and the baseline is 12 below the row's
	// top: 42 + 12 = 54.
	EXPECT_EQ(log->glyphs[13], (DrawnGlyph{ 'G', Vector2(18, 54), Color(1, 1, 1, 1) }));
	EXPECT_EQ(log->glyphs[17], (DrawnGlyph{ 'Q', Vector2(18, 74), Color(0.5, 0.5, 0.5, 1) }));
}

TEST_F(PopupMenuTest, HoverSubmenuArrowAndLabelledSeparator) {
	PopupMenu *m = add_menu();
	m->add_submenu_item("Sub", "nowhere");
	m->add_separator("Ab");
	m->set_item_tooltip(0, "more");
	// "Sub" and the arrow: 24 + 6, in the panel's 10 x 10.
	EXPECT_EQ(m->get_minimum_size(), Size2(40, 46));
	m->popup(Rect2(0, 0, 100, 46));
	// The arrow key makes row 0 current, which brings in the hover style and the green text.
	m->_gui_input(action("ui_down"));
	const auto rect = [](float x, float y, float w, float h) { return CanvasItemCallLog::str(Rect2(x, y, w, h)); };
	// The arrow ends at the right margin: 100 - 6 - 6 = 88. The label is 16 wide and centred, from
	// 42 to 58; the lines fill what is left, from 4 to 42 and from 58 to 94.
	EXPECT_EQ(drawn_commands(), (Log{
										"style panel " + rect(0, 0, 100, 46),
										"style hover " + rect(0, 0, 98, 20),
										"texture_rect " + rect(88, 6, 6, 8) + " tile=false " + CanvasItemCallLog::str(Color(1, 1, 1, 1)),
										"style left " + rect(4, 29, 38, 2),
										"style right " + rect(58, 29, 36, 2),
								}));
	ASSERT_EQ(log->glyphs.size(), 5u);
	EXPECT_EQ(log->glyphs[0], (DrawnGlyph{ 'S', Vector2(4, 14), Color(0, 1, 0, 1) }));
	EXPECT_EQ(log->glyphs[3], (DrawnGlyph{ 'A', Vector2(42, 34), Color(1, 0, 0, 1) }));
	EXPECT_EQ(m->get_tooltip(Point2(10, 10)), "more");
	// This point is on the separator, which has no tooltip of its own, so row 0's text must not
	// show.
	EXPECT_EQ(m->get_tooltip(Point2(10, 30)), "");
}

// A script can give the menu a width of no number: the labelled separator's text then
// starts at the left edge and its lines, of no number, are left out.
TEST_F(PopupMenuTest, ALabelledSeparatorOfNoWidthStartsAtTheLeft) {
	PopupMenu *m = add_menu();
	m->add_separator("Ab");
	m->popup(Rect2(0, 0, 100, 26));
	// The margin is set after popup(), since opening fits the rectangle and would set a proper
	// width again.
	m->set_margin(MARGIN_RIGHT, NAN);
	for (const std::string &c : drawn_commands()) {
		EXPECT_EQ(c.compare(0, 12, "style panel "), 0) << c;
	}
	ASSERT_FALSE(log->glyphs.empty());
	EXPECT_EQ(log->glyphs[0], (DrawnGlyph{ 'A', Vector2(0, 14), Color(1, 0, 0, 1) }));
}

TEST_F(PopupMenuTest, HitRowsOwnTheGapBelowThem) {
	PopupMenu *m = sample_menu();
	m->set_size(Size2(136, 86));
	const struct {
		Point2 at;
		int row;
	} cases[] = {
		{ Point2(10, 1), -1 },
		{ Point2(10, 2), 0 },
		{ Point2(10, 21), 0 },
		{ Point2(10, 22), 1 },
		{ Point2(10, 61), 2 },
		{ Point2(10, 81), 3 },
		{ Point2(10, 82), -1 },
		{ Point2(-1, 10), -1 },
		{ Point2(136, 10), -1 },
	};
	// A row and its gap take 20, so row 0 answers from y 2 up to but not including 22. The last
	// row has a gap too and ends at 82. The width works alike: 0 is inside and 136 is outside.
	for (const auto &c : cases) {
		EXPECT_EQ(m->_item_at_position(c.at), c.row) << c.at.y;
	}
}

// Rows 16 high with 4 before each, from y 2: what a hit answers follows every change to
// the rows and the measures, also an icon whose size changes unannounced.
TEST_F(PopupMenuTest, HitTestsFollowChangedRowsAndMeasures) {
	PopupMenu *m = sample_menu();
	m->set_size(Size2(136, 200));
	auto at = [m](float p_y) { return m->_item_at_position(Point2(10, p_y)); };
	EXPECT_EQ(at(45), 2);
	m->add_constant_override("vseparation", 8);
	EXPECT_EQ(at(45), 1); // Row 1 ends at 2 + 2 * (8 + 16) = 50.
	m->add_item("Fifth");
	// Rows are now 24 apart, so the fifth runs from 2 + 4 * 24 = 98 to 122.
	EXPECT_EQ(at(121), 4);
	Ref<ImageTexture> tall = texture(10, 40);
	m->set_item_icon(1, tall);
	EXPECT_EQ(at(73), 1); // Row 1 now ends at 26 + 8 + 40 = 74...
	EXPECT_EQ(at(75), 2);
	tall->set_size_override(Size2(10, 60));
	EXPECT_EQ(at(90), 1); // ... and at 94 once the icon grows.
	EXPECT_EQ(at(100), 2);
	m->remove_item(0);
	// The row with the tall icon comes first now and runs from 2 to 2 + 8 + 60 = 70. Three rows of
	// 24 follow, the last from 118 to 142, so y 140 is row 3.
	EXPECT_EQ(at(20), 0);
	EXPECT_EQ(at(140), 3);
	m->clear();
	EXPECT_EQ(at(10), -1);
}

// The tables a shortcut search reads are made again after any change to the rows, and a
// submenu is found again when its node is renamed or replaced.
TEST_F(PopupMenuTest, ShortcutSearchFollowsChangedRowsAndSubmenus) {
	PopupMenu *m = add_menu();
	PopupMenu *sub = add_menu("sub", m);
	m->add_item("Find", -1, KEY_F);
	m->add_submenu_item("More", "sub");
	sub->add_item("Help", -1, KEY_H);
	m->set_hide_on_item_selection(false);
	sub->set_hide_on_item_selection(false);
	auto fires = [m](uint32_t p_code) { return m->activate_item_by_shortcut(key(p_code, true)); };
	// These first searches make the tables, so the changes below test that outdated ones are
	// dropped.
	EXPECT_TRUE(fires(KEY_F));
	EXPECT_TRUE(fires(KEY_H));
	take_log();

	m->set_item_disabled(0, true);
	EXPECT_FALSE(fires(KEY_F));
	m->set_item_disabled(0, false);
	m->set_item_accelerator(0, KEY_G);
	EXPECT_FALSE(fires(KEY_F));
	EXPECT_TRUE(fires(KEY_G));
	// Turning off shortcuts on the row that names the submenu closes off the whole submenu to the
	// search, though its own rows are unchanged.
	m->set_item_shortcut_disabled(1, true);
	EXPECT_FALSE(fires(KEY_H));
	m->set_item_shortcut_disabled(1, false);
	sub->add_item("Jump", 9, KEY_S);
	EXPECT_TRUE(fires(KEY_S));
	// The refused keys left no trace; the two lines per hit come from KEY_G and KEY_S alone.
	EXPECT_EQ(take_log(), (Log{ "m id_pressed 0", "m index_pressed 0", "sub id_pressed 9", "sub index_pressed 1" }));

	{
		ReportCapture capture;
		// Row 1 still names "sub", so the search finds no node there and reports it, rather than
		// using the menu it found before.
		sub->set_name("other");
		EXPECT_FALSE(fires(KEY_H));
		EXPECT_TRUE(capture.has_condition("Condition \"!node\" is true. Returned: nullptr"));
	}
	m->set_item_submenu(1, "other");
	EXPECT_TRUE(fires(KEY_H));

	// Another menu in the same place under the same name.
	m->remove_child(sub);
	free_object(sub);
	PopupMenu *replacement = add_menu("other", m);
	replacement->set_hide_on_item_selection(false);
	replacement->add_item("Home", 7, KEY_H);
	take_log();
	EXPECT_TRUE(fires(KEY_H));
	EXPECT_EQ(take_log(), (Log{ "other id_pressed 7", "other index_pressed 0" }));
}

TEST_F(PopupMenuTest, TheOpeningReleaseIsBlockedUntilTheMouseMoves) {
	PopupMenu *m = sample_menu();
	m->popup(Rect2(0, 0, 136, 86));
	take_log();
	// The mouse has not moved since the opening, so a press and release on a usable row are taken
	// as part of the opening click.
	m->_gui_input(button(1, true, Vector2(10, 10)));
	m->_gui_input(button(1, false, Vector2(10, 10)));
	EXPECT_EQ(take_log(), Log{});
	EXPECT_TRUE(m->is_visible());

	// Opening again sets the block again. Movement adds up over events: 3 + 1 = 4 is still
	// blocked, and 5 lifts it.
	m->popup(Rect2(0, 0, 136, 86));
	take_log();
	m->_gui_input(moved(Vector2(10, 10), Vector2(3, 0)));
	EXPECT_TRUE(m->is_release_blocked());
	m->_gui_input(moved(Vector2(10, 10), Vector2(1, 0)));
	EXPECT_TRUE(m->is_release_blocked());
	m->_gui_input(moved(Vector2(10, 10), Vector2(1, 0)));
	EXPECT_FALSE(m->is_release_blocked());
	// Separators, disabled rows and the wheel do nothing; a usable row fires.
	for (const Ref<InputEvent> &e : { button(1, false, Vector2(10, 25)), button(1, false, Vector2(10, 70)),
				 button(BUTTON_WHEEL_DOWN, false, Vector2(10, 10)) }) {
		m->_gui_input(e);
	}
	EXPECT_EQ(take_log(), Log{});
	m->_gui_input(button(1, false, Vector2(10, 10)));
	EXPECT_EQ(take_log(), (Log{ "m id_pressed 5", "m index_pressed 0", "m popup_hide" }));

	// Once unblocked, a release outside the rows closes the menu.
	m->popup(Rect2(0, 0, 136, 86));
	m->_gui_input(moved(Vector2(10, 10), Vector2(9, 0)));
	take_log();
	// y 84 is inside the 86 high panel but below the last row, which ends at 82.
	m->_gui_input(button(1, false, Vector2(10, 84)));
	EXPECT_EQ(take_log(), Log{ "m popup_hide" });
}

TEST_F(PopupMenuTest, TheReleaseEndingTheOpeningClickNeverCloses) {
	PopupMenu *m = sample_menu();
	// The left button is down while the menu opens.
	Input::get_singleton()->parse_input_event(button(BUTTON_LEFT, true, Vector2(500, 500)));
	ASSERT_EQ(Input::get_singleton()->get_mouse_button_mask(), 1);
	m->popup(Rect2(0, 0, 136, 86));
	Input::get_singleton()->parse_input_event(button(BUTTON_LEFT, false, Vector2(500, 500)));
	// A movement of 9 lifts the movement block, so the release that is skipped next is skipped
	// because of the held button alone.
	m->_gui_input(moved(Vector2(10, 10), Vector2(9, 0)));
	take_log();
	// Input has already seen the button go up, so the menu must rely on what it noted at opening.
	// That note covers one release; the second closes the menu.
	m->_gui_input(button(BUTTON_LEFT, false, Vector2(10, 84)));
	EXPECT_TRUE(m->is_visible());
	m->_gui_input(button(BUTTON_LEFT, false, Vector2(10, 84)));
	EXPECT_EQ(take_log(), Log{ "m popup_hide" });
}

TEST_F(PopupMenuTest, ArrowsSkipUnusableRowsAndWrap) {
	PopupMenu *m = sample_menu();
	m->add_item("Last", 42);
	std::vector<int> down;
	for (int i = 0; i < 4; i++) {
		m->_gui_input(action("ui_down"));
		down.push_back(m->get_current_index());
	}
	// Down passes over the separator at 1 and the disabled row at 3, then wraps from 4 to 0.
	EXPECT_EQ(down, (std::vector<int>{ 0, 2, 4, 0 }));
	m->_gui_input(action("ui_up"));
	EXPECT_EQ(m->get_current_index(), 4);
	Log log = take_log();
	// Despite its name, the signal carries the index 4 and not the id 42.
	EXPECT_EQ(log.back(), "m id_focused 4");

	PopupMenu *dead = add_menu("dead");
	dead->add_separator();
	dead->add_item("off");
	dead->set_item_disabled(1, true);
	// With no usable row the search must stop after one round and leave the index at -1.
	dead->_gui_input(action("ui_down"));
	dead->_gui_input(action("ui_up"));
	EXPECT_EQ(dead->get_current_index(), -1);
	EXPECT_EQ(take_log(), Log{});
}

TEST_F(PopupMenuTest, AcceptAndSearchNeverChooseDisabledRows) {
	PopupMenu *m = add_menu();
	m->set_allow_search(true);
	m->add_item("Bar");
	m->add_separator("Banner");
	m->add_item("Bay");
	m->set_item_disabled(2, true);
	m->add_item("Baz");
	m->add_item("beta");
	m->_gui_input(typed('b'));
	EXPECT_EQ(m->get_current_index(), 0);
	m->_gui_input(typed('a'));
	// The prefix is now "ba". The search starts after the current row, so it leaves "Bar", passes
	// the separator and the disabled "Bay", and takes "Baz".
	EXPECT_EQ(m->get_current_index(), 3);
	take_log();
	m->popup();
	m->set_item_disabled(3, true);
	// Row 3 was found by the search and has been disabled since; accepting checks this again, so
	// nothing fires and the menu stays open.
	m->_gui_input(action("ui_accept"));
	EXPECT_EQ(take_log(), Log{ "m about_to_show" });
	// A script still may.
	m->activate_item(3);
	EXPECT_EQ(take_log(), (Log{ "m id_pressed 3", "m index_pressed 3", "m popup_hide" }));
	// The prefix keeps growing while the typing goes on.
	m->set_item_disabled(3, false);
	m->_gui_input(typed('z'));
	EXPECT_EQ(m->get_current_index(), 3);
	// The prefix becomes "bazb", which matches nothing, so the current row stays. Had it started
	// anew with "b", the search would have gone on to "beta".
	m->_gui_input(typed('b'));
	EXPECT_EQ(m->get_current_index(), 3);

	PopupMenu *n = add_menu("n");
	n->set_allow_search(true);
	for (const char *t : { "bo", "Bu", "x", "be" }) {
		n->add_item(t);
	}
	std::vector<int> steps;
	for (int i = 0; i < 4; i++) {
		n->_gui_input(typed('b'));
		steps.push_back(n->get_current_index());
	}
	// Repeating one letter steps through the rows that start with it, in either case, instead of
	// searching for "bb"; after "be" it wraps to "bo".
	EXPECT_EQ(steps, (std::vector<int>{ 0, 1, 3, 0 }));
}

TEST_F(PopupMenuTest, SubmenuOpensAfterTheDelayBesideItsRow) {
	PopupMenu *m = add_menu();
	PopupMenu *sub = add_menu("sub", m);
	m->add_item("a");
	m->add_submenu_item("More", "sub");
	m->add_item("c");
	sub->add_item("inner");
	m->popup(Rect2(100, 100, 1, 1));
	draw();
	const Size2 size = m->get_size();
	// y 30 lies in row 1, which runs from 22 to 42, and the movement makes it current and starts
	// the delay of 0.3.
	m->_gui_input(moved(Vector2(10, 30), Vector2(9, 0)));
	EXPECT_EQ(m->get_current_index(), 1);
	tree->idle(0.1f);
	tree->idle(0.1f);
	EXPECT_FALSE(sub->is_visible());
	// The steps add up to 0.31, just past the delay, while the 0.2 before was not enough.
	tree->idle(0.11f);
	ASSERT_TRUE(sub->is_visible());
	EXPECT_EQ(sub->get_global_transform().get_origin(), Point2(100 + size.x, 100 + 20));
	const Vector<Rect2> &areas = sub->get_hide_areas();
	ASSERT_EQ(areas.size(), 2);
	// The areas are in the submenu's coordinates and cover the parent above and below the row that
	// opened it: up to its top at 22, and from its end at 42 to the parent's bottom. The row
	// itself is left out, so resting on it keeps the submenu open.
	EXPECT_EQ(areas[0], Rect2(-size.x, -20, size.x, 22));
	EXPECT_EQ(areas[1], Rect2(-size.x, -20 + 42, size.x, size.y - 42));
	EXPECT_TRUE(sub->has_point(Point2(-10, -10)));
	// Back over the parent's row above: the submenu goes once the queue runs.
	sub->_gui_input(moved(Vector2(-10, -10), Vector2(-3, 0)));
	EXPECT_TRUE(sub->is_visible());
	// The hiding is deferred, so the submenu is still visible until the message queue runs.
	queue->flush();
	EXPECT_FALSE(sub->is_visible());
	m->_gui_input(moved(Vector2(10, 30), Vector2(1, 0)));
	tree->idle(0.31f);
	ASSERT_TRUE(sub->is_visible());

	// Closing the menu closes its submenu; a submenu at the right edge opens to the left.
	m->hide();
	EXPECT_FALSE(sub->is_visible());
	// The menu's right edge is at 1000, leaving 24 of the 1024 wide viewport. The submenu needs 5
	// * 8 + 10 = 50, so it has to go to the left.
	m->popup(Rect2(1000 - size.x, 100, 1, 1));
	draw();
	m->_gui_input(action("ui_down"));
	m->_gui_input(action("ui_down"));
	// The key opens the submenu at once; no idle time passes before the check.
	m->_gui_input(action("ui_right"));
	ASSERT_TRUE(sub->is_visible());
	EXPECT_EQ(sub->get_global_transform().get_origin().x, 1000 - size.x - sub->get_size().x);
}

} // namespace
