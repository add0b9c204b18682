/*
 * Exercises the TextEdit control from outside: what it registers with ClassDB, its property list
 * and project settings, its defaults and setters, its context menu, and its change signals and
 * undo steps. The fixture supplies the editors, the theme, the settings, the message queue and the
 * signal recorder. Change signals are not sent during the edit but wait in the message queue, so a
 * test has to call queue->flush() before it reads signals->log. Menu layouts are compared as whole
 * lists of strings, which fixes the order, ids and accelerators together.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/os/os.h"
#include "core/project_settings.h"
#include "tests/scene/gui/text_edit_test_support.h"

namespace {

class TextEditNode : public TextEditFixture {};

// Turns the context menu into one string per entry: "-" for a separator, otherwise the text, the
// id and the accelerator in hex. An item with id 5 and accelerator 0x1000005a reads "Undo 5
// 1000005a"; one without an accelerator ends in 0, as in "Clear 3 0".
std::vector<std::string> menu_items(const TextEdit *p_edit) {
	std::vector<std::string> items;
	const PopupMenu *m = p_edit->get_menu();
	for (int i = 0; i < m->get_item_count(); i++) {
		if (m->is_item_separator(i)) {
			items.push_back("-");
			continue;
		}
		// Eight hex digits and the terminator are the most a 32-bit accelerator needs, so 16 bytes
		// hold it.
		char accel[16];
		snprintf(accel, sizeof(accel), "%x", m->get_item_accelerator(i));
		items.push_back(std::string(m->get_item_text(i).utf8().get_data()) + " " + std::to_string(m->get_item_id(i)) + " " +
				accel);
	}
	return items;
}

TEST_F(TextEditNode, RegistersItsVocabularyInOrder) {
	List<MethodSignature> methods;
	// The last argument leaves out inherited methods, so the count below is of TextEdit's own.
	ClassDB::get_method_list("TextEdit", &methods, true);
	std::vector<std::string> names;
	for (const List<MethodSignature>::Element *E = methods.front(); E; E = E->next()) {
		names.push_back(String(E->get().name).utf8().get_data());
	}
	// An exact count: binding or dropping a method means changing it, while the loop below only
	// samples eleven names.
	ASSERT_EQ(names.size(), 114u);
	for (const char *name : { "_gui_input", "_push_current_op", "_update_wrap_at", "search", "cursor_set_line", "menu_option",
				 "get_breakpoints", "get_minimap_width", "cut", "copy", "select_all" }) {
		EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
	}

	List<MethodSignature> signals_listed;
	ClassDB::get_signal_list("TextEdit", &signals_listed, true);
	std::vector<std::string> signal_names;
	for (const List<MethodSignature>::Element *E = signals_listed.front(); E; E = E->next()) {
		signal_names.push_back(String(E->get().name).utf8().get_data());
	}
	// Sorted first, so the comparison does not depend on the order in which ClassDB lists signals.
	std::sort(signal_names.begin(), signal_names.end());
	EXPECT_EQ(signal_names, (std::vector<std::string>{ "breakpoint_toggled", "cursor_changed", "info_clicked",
									"request_completion", "symbol_lookup", "text_changed" }));

	List<String> constants;
	ClassDB::get_integer_constant_list("TextEdit", &constants, true);
	std::vector<std::string> constant_names;
	for (const List<String>::Element *E = constants.front(); E; E = E->next()) {
		constant_names.push_back(E->get().utf8().get_data());
	}
	EXPECT_EQ(constant_names.size(), 13u);
	bool ok = false;
	EXPECT_EQ(ClassDB::get_integer_constant("TextEdit", "SEARCH_BACKWARDS", &ok), 4);
	EXPECT_EQ(ClassDB::get_integer_constant("TextEdit", "MENU_MAX", &ok), 7);
}

TEST_F(TextEditNode, PropertyListHasTheGroupsBeforeTheirMembers) {
	TextEdit *te = add<TextEdit>(Rect2(0, 0, 100, 50));
	List<PropertyInfo> list;
	te->get_property_list(&list);
	std::vector<std::string> names;
	// The list also holds properties of the base classes. Names are collected only once the
	// "TextEdit" category entry has gone by, and that entry itself is skipped.
	bool after_category = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		if (p.name == "TextEdit" && (p.usage & PROPERTY_USAGE_CATEGORY)) {
			after_category = true;
			continue;
		}
		if (after_category) {
			names.push_back(p.name.utf8().get_data());
		}
	}
	const std::vector<std::string> expected = { "text", "readonly", "highlight_current_line", "syntax_highlighting",
		"show_line_numbers", "draw_tabs", "draw_spaces", "breakpoint_gutter", "fold_gutter", "highlight_all_occurrences",
		"override_selected_font_color", "context_menu_enabled", "shortcut_keys_enabled", "virtual_keyboard_enabled",
		"selecting_enabled", "smooth_scrolling", "v_scroll_speed", "hiding_enabled", "wrap_enabled", "scroll_vertical",
		"scroll_horizontal", "Minimap", "minimap_draw", "minimap_width", "Caret", "caret_block_mode", "caret_blink",
		"caret_blink_speed", "caret_moving_by_right_click" };
	// Stops the test before begin() + expected.size() could run past the end. Names after the
	// expected ones are allowed; only the leading part is compared.
	ASSERT_GE(names.size(), expected.size());
	EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + long(expected.size())), expected);
}

TEST_F(TextEditNode, DefinesTheTwoSettingsWithTheirHints) {
	TextEdit::define_settings();
	EXPECT_EQ(settings->get_setting("gui/timers/text_edit_idle_detect_sec"), Variant(3));
	EXPECT_EQ(settings->get_setting("gui/common/text_edit_undo_stack_max_size"), Variant(1024));
	List<PropertyInfo> listed;
	settings->get_property_list(&listed);
	// Counts the settings met in the list, because one that is absent would otherwise skip its
	// checks without failing.
	int found = 0;
	for (const List<PropertyInfo>::Element *E = listed.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		if (p.name == "gui/timers/text_edit_idle_detect_sec") {
			EXPECT_EQ(p.type, Variant::REAL);
			EXPECT_EQ(p.hint, PROPERTY_HINT_RANGE);
			EXPECT_EQ(p.hint_string, "0,10,0.01,or_greater");
			found++;
		} else if (p.name == "gui/common/text_edit_undo_stack_max_size") {
			EXPECT_EQ(p.type, Variant::INT);
			EXPECT_EQ(p.hint_string, "0,10000,1,or_greater");
			found++;
		}
	}
	EXPECT_EQ(found, 2);
}

TEST_F(TextEditNode, NewEditorDefaults) {
	TextEdit *te = add<TextEdit>(Rect2(0, 0, 100, 50));
	EXPECT_EQ(str(te->get_text()), "");
	EXPECT_EQ(te->get_line_count(), 1);
	EXPECT_EQ(te->cursor_get_line(), 0);
	EXPECT_EQ(te->cursor_get_column(), 0);
	EXPECT_FALSE(te->is_readonly());
	EXPECT_TRUE(te->is_selecting_enabled());
	EXPECT_TRUE(te->is_context_menu_enabled());
	EXPECT_TRUE(te->is_shortcut_keys_enabled());
	EXPECT_TRUE(te->is_virtual_keyboard_enabled());
	EXPECT_TRUE(te->is_right_click_moving_caret());
	EXPECT_FLOAT_EQ(te->get_v_scroll_speed(), 80);
	EXPECT_EQ(te->get_minimap_width(), 80);
	EXPECT_FLOAT_EQ(te->cursor_get_blink_speed(), 0.65f);
	EXPECT_EQ(te->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_EQ(te->get_default_cursor_shape(), Control::CURSOR_IBEAM);
	EXPECT_TRUE(te->is_text_input());
	// Two bars, three timers and the menu.
	EXPECT_EQ(te->get_child_count(), 6);
	EXPECT_EQ(te->get_class(), "TextEdit");
	EXPECT_TRUE(te->is_class("Control"));
}

// A minimap of negative width would end before it starts (and the strip's left edge, the
// text's right edge less the width, would leave the int range): the width is refused and
// the old one kept.
TEST_F(TextEditNode, ANegativeMinimapWidthIsRefused) {
	TextEdit *te = editor();
	te->draw_minimap(true);
	for (const int width : { -1, INT32_MIN }) {
		ReportCapture capture;
		te->set_minimap_width(width);
		ASSERT_EQ(capture.count(), 1u) << width;
		EXPECT_EQ(capture.reports[0].message, "The minimap width cannot be negative.");
		EXPECT_EQ(te->get_minimap_width(), 80);
		// With the width still 80, x 150 falls in the minimap strip and shows the arrow, while x
		// 1000 is beyond the strip and shows the text cursor. A width that had slipped through
		// would move the strip's left edge.
		EXPECT_EQ(te->get_cursor_shape(Vector2(1000, 0)), Control::CURSOR_IBEAM);
		EXPECT_EQ(te->get_cursor_shape(Vector2(150, 0)), Control::CURSOR_ARROW);
	}
	// Zero and INT32_MAX are the two ends of the accepted range, and both are stored unchanged.
	te->set_minimap_width(0);
	EXPECT_EQ(te->get_minimap_width(), 0);
	te->set_minimap_width(INT32_MAX);
	EXPECT_EQ(te->get_minimap_width(), INT32_MAX);
}

TEST_F(TextEditNode, SettersThatRefuseOrClamp) {
	TextEdit *te = editor();
	{
		ReportCapture capture;
		// Zero is refused along with negative speeds: one report, and the default of 0.65 stays.
		te->cursor_set_blink_speed(0);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"p_speed <= 0\" is true.");
	}
	EXPECT_FLOAT_EQ(te->cursor_get_blink_speed(), 0.65f);
	// A negative scroll speed is kept as given, unlike the horizontal scroll below, where -5
	// becomes 0.
	te->set_v_scroll_speed(-3);
	EXPECT_FLOAT_EQ(te->get_v_scroll_speed(), -3);
	te->set_h_scroll(-5);
	EXPECT_EQ(te->get_h_scroll(), 0);
	// Without the focus the blink timer stays stopped.
	te->cursor_set_blink_enabled(true);
	EXPECT_TRUE(te->cursor_get_blink_enabled());
	// Children are found by position: the two scroll bars are 0 and 1, and the blink timer comes
	// next. Adding the children in another order would break this lookup.
	const Timer *blink = Object::cast_to<Timer>(te->get_child(2));
	ASSERT_NE(blink, nullptr);
	EXPECT_TRUE(blink->is_stopped());
	te->grab_focus();
	// Enabling is repeated on purpose with the value it already has: now that the editor has the
	// focus, the call must leave the timer running.
	te->cursor_set_blink_enabled(true);
	EXPECT_FALSE(blink->is_stopped());
	te->set_tooltip("tip");
	EXPECT_EQ(str(te->get_tooltip(Point2(30, 40))), "tip");
}

TEST_F(TextEditNode, TheTwoMenuLayouts) {
	TextEdit *te = add<TextEdit>(Rect2(0, 0, 100, 50));
	EXPECT_EQ(menu_items(te), (std::vector<std::string>{ "Undo 5 1000005a", "Redo 6 1200005a", "-", "Cut 0 10000058",
									  "Copy 1 10000043", "Paste 2 10000056", "-", "Select All 4 10000041", "Clear 3 0" }));
	te->set_readonly(true);
	// Read-only leaves just the entries that do not change the text.
	EXPECT_EQ(menu_items(te), (std::vector<std::string>{ "Copy 1 10000043", "-", "Select All 4 10000041" }));
	// Setting the same value again must not append a second set of entries: the menu still has
	// three, separator included.
	te->set_readonly(true);
	EXPECT_EQ(menu_items(te).size(), 3u);
	te->set_readonly(false);
	te->set_shortcut_keys_enabled(false);
	// Undo and Redo now stand last instead of first, but the ids are the same as before, so
	// commands must be matched by id and not by position. With shortcut keys off, the accelerators
	// are all 0.
	EXPECT_EQ(menu_items(te), (std::vector<std::string>{ "Cut 0 0", "Copy 1 0", "Paste 2 0", "-", "Select All 4 0",
									  "Clear 3 0", "-", "Undo 5 0", "Redo 6 0" }));
	te->set_shortcut_keys_enabled(true);
	te->set_selecting_enabled(false);
	// Without selecting, "Select All" goes, while Cut and Copy remain and the accelerators are
	// back.
	EXPECT_EQ(menu_items(te), (std::vector<std::string>{ "Cut 0 10000058", "Copy 1 10000043", "Paste 2 10000056", "-",
									  "Clear 3 0", "-", "Undo 5 1000005a", "Redo 6 1200005a" }));
}

TEST_F(TextEditNode, MenuCommandsFollowTheirConditions) {
	TextEdit *te = editor("one\ntwo");
	te->set_selecting_enabled(false);
	// With selecting disabled the command does nothing, even when called directly and not through
	// the menu.
	te->menu_option(TextEdit::MENU_SELECT_ALL);
	EXPECT_FALSE(te->is_selection_active());
	te->set_selecting_enabled(true);
	te->menu_option(TextEdit::MENU_SELECT_ALL);
	EXPECT_EQ(str(te->get_selection_text()), "one\ntwo");
	te->menu_option(TextEdit::MENU_COPY);
	EXPECT_EQ(str(OS::get_singleton()->get_clipboard()), "one\ntwo");
	te->set_readonly(true);
	// The whole text is still selected here, so a cut or clear that got past the read-only state
	// would empty the editor.
	te->menu_option(TextEdit::MENU_CUT);
	te->menu_option(TextEdit::MENU_CLEAR);
	EXPECT_EQ(str(te->get_text()), "one\ntwo");
	// An id beyond MENU_MAX, which is 7, is ignored.
	te->menu_option(99);
	EXPECT_EQ(str(te->get_text()), "one\ntwo");
}

// Clearing from the menu is an edit: announced, and undone like any other.
TEST_F(TextEditNode, MenuClearIsOneUndoableStep) {
	TextEdit *te = editor("one\ntwo\nthree");
	te->menu_option(TextEdit::MENU_CLEAR);
	EXPECT_EQ(str(te->get_text()), "");
	EXPECT_EQ(te->get_line_count(), 1);
	EXPECT_EQ(te->cursor_get_line(), 0);
	EXPECT_EQ(te->cursor_get_column(), 0);
	queue->flush();
	// Searches the log instead of comparing all of it, since clearing also moves the cursor and
	// may log that too.
	EXPECT_NE(std::find(signals->log.begin(), signals->log.end(), "text_changed"), signals->log.end());
	te->undo();
	EXPECT_EQ(str(te->get_text()), "one\ntwo\nthree");
	te->redo();
	EXPECT_EQ(str(te->get_text()), "");
}

TEST_F(TextEditNode, ChangeSignalsCoalesceBetweenFlushes) {
	TextEdit *te = editor("abcdefghijkl");
	// Ten cursor moves and two insertions have to collapse into one signal of each kind, and a
	// second flush with no edit in between has to add nothing.
	for (int i = 1; i <= 10; i++) {
		te->cursor_set_column(i);
	}
	te->insert_text_at_cursor("x");
	te->insert_text_at_cursor("y");
	queue->flush();
	EXPECT_EQ(signals->log, (std::vector<std::string>{ "cursor_changed", "text_changed" }));
	signals->log.clear();
	queue->flush();
	EXPECT_TRUE(signals->log.empty());
}

TEST_F(TextEditNode, SetTextEmitsOneCursorChangedOnly) {
	TextEdit *te = editor("old");
	te->cursor_set_column(2);
	// Delivers what the setup and the cursor move queued, then drops it from the log, so that only
	// set_text() is measured.
	queue->flush();
	signals->log.clear();
	te->set_text("new\ntext");
	queue->flush();
	// Replacing the text from code sends no text_changed, unlike insert_text_at_cursor().
	EXPECT_EQ(signals->log, (std::vector<std::string>{ "cursor_changed" }));
	EXPECT_EQ(te->cursor_get_line(), 0);
	EXPECT_EQ(te->cursor_get_column(), 0);
	// The replacement is one undo step.
	te->undo();
	EXPECT_EQ(str(te->get_text()), "old");
}

TEST_F(TextEditNode, OutsideTheTreeTheSignalWaitsForEntering) {
	// Made without a parent, so the recorder is attached by hand before the first change.
	TextEdit *te = make_node<TextEdit>("outside");
	signals->watch(te);
	te->set_text("abc");
	te->cursor_set_column(2);
	te->insert_text_at_cursor("d");
	queue->flush();
	// Even a flush delivers nothing while the editor is outside the tree; the changes are
	// remembered and come out, once per kind, after add_child() and another flush.
	EXPECT_TRUE(signals->log.empty());
	root->add_child(te);
	queue->flush();
	EXPECT_EQ(signals->log, (std::vector<std::string>{ "cursor_changed", "text_changed" }));
}

// The pending flag is down while the handler runs, so its own edit is announced next.
TEST_F(TextEditNode, AnEditMadeByAHandlerIsAnnouncedAtTheNextFlush) {
	TextEdit *te = editor("a");
	int runs = 0;
	signals->on_text_changed = [&]() {
		// Only the first run edits. Without this condition every announcement would cause another
		// edit and so another announcement.
		if (runs++ == 0) {
			te->insert_text_at_cursor("b");
		}
	};
	te->insert_text_at_cursor("x");
	queue->flush();
	// A single flush accounts for both runs: the call queued by the handler's own edit is reached
	// before that flush ends.
	EXPECT_EQ(runs, 2);
	EXPECT_FALSE(te->is_text_changed_pending());
	// The handler captures locals by reference, so it must be dropped before they go out of scope.
	signals->on_text_changed = nullptr;
}

TEST_F(TextEditNode, RowHeightTruncatesFontHeightPlusSpacing) {
	Ref<BitmapFont> tall = load_label_font();
	// 13.6 plus a spacing of 4 gives 17.6, which is cut to 17; rounding would give 18. The theme
	// is filled in before the editor is added.
	tall->set_height(13.6f);
	theme->set_font("font", "TextEdit", tall);
	theme->set_constant("line_spacing", "TextEdit", 4);
	TextEdit *te = add<TextEdit>(Rect2(0, 0, 100, 50));
	EXPECT_EQ(te->get_theme_cache().row_height, 17);
	EXPECT_EQ(te->get_theme_cache().line_spacing, 4);
	EXPECT_EQ(te->get_line_store().get_font(), Ref<Font>(tall));
}

TEST_F(TextEditNode, ScriptSeesTheEditor) {
	TextEdit *te = editor("x");
	te->call("set_text", String("hello\nworld"));
	EXPECT_EQ(str(te->call("get_line", Variant(1)).operator String()), "world");
	EXPECT_EQ(int(te->call("get_line_count")), 2);
	// The f suffix matters: 0.65 as a float is not the same value as 0.65 as a double.
	EXPECT_EQ(te->get("caret_blink_speed"), Variant(0.65f));
}

} // namespace
