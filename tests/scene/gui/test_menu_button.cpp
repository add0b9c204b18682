/*
 * Checks how a button and the popup menu it owns act as one: a press opens the menu below the
 * button, and closing the menu releases the button. Key events given to the button are passed on
 * to the menu's shortcut search, even while the menu is closed, unless the button's state or
 * another modal forbids it. The tests record signals in a shared log, and take_log() empties it,
 * so an expectation covers what happened since the previous call.
 */
#include <gtest/gtest.h>

#include "core/os/keyboard.h"
#include "tests/scene/gui/popup_test_support.h"

namespace {

using Log = std::vector<std::string>;

class MenuButtonTest : public PopupFixture {
protected:
	MenuButton *menu_button(const char *p_name = "mb", const Rect2 &p_rect = Rect2(40, 30, 60, 20)) {
		MenuButton *b = add<MenuButton>(p_rect, p_name);
		// The button's name starts its log line, and the popup is named "menu" before it is
		// watched because the expected lines start with that name.
		b->connect("about_to_show", recorder, "_on0", SignalRecorder::bound(std::string(p_name) + " about_to_show"));
		b->get_popup()->set_name("menu");
		watch_menu(b->get_popup());
		return b;
	}
	static Ref<InputEvent> ctrl_s() { return key('S', true, false, true); }
};

// The button is 20 high at y 30 with a vertical scale of 2, so its lower edge, and the menu's
// origin, is at 30 + 20 * 2 = 70.
TEST_F(MenuButtonTest, APressOpensTheMenuUnderTheScaledButton) {
	MenuButton *b = menu_button();
	PopupMenu *m = b->get_popup();
	// Items added by a handler of the button's signal count for the size.
	b->connect("about_to_show", m, "add_item", [] {
		Vector<Variant> binds;
		binds.push_back(String("A fairly long entry"));
		return binds;
	}());
	b->set_scale(Vector2(1, 2));
	input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
	EXPECT_TRUE(m->is_visible());
	EXPECT_TRUE(b->is_pressed());
	EXPECT_EQ(m->get_global_transform().get_origin(), Point2(40, 70));
	EXPECT_EQ(m->get_scale(), Vector2(1, 2));
	// The 19 characters at 8 each plus 10 of panel give 162; one row of 16 plus 10 gives 26.
	EXPECT_EQ(m->get_size(), Size2(19 * 8 + 10, 26));
	// The button's own area counts as the menu's.
	EXPECT_TRUE(m->has_point(Point2(5, -30)));

	m->hide();
	EXPECT_FALSE(b->is_pressed());
	// Without the handler and the row, the second opening shows the lower bounds: the button's
	// width of 60 and the bare panel's height of 10.
	b->disconnect("about_to_show", m, "add_item");
	m->clear();
	input(b, button(BUTTON_LEFT, false, Vector2(5, 5)));
	input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
	EXPECT_EQ(m->get_size(), Size2(60, 10));
	b->hide();
	EXPECT_FALSE(m->is_visible());
	EXPECT_FALSE(b->is_pressed());
}

TEST_F(MenuButtonTest, ShortcutsReachTheClosedMenuThroughTheTree) {
	MenuButton *b = menu_button();
	PopupMenu *m = b->get_popup();
	m->add_item("Save", 5, KEY_MASK_CTRL | 'S');
	take_log();
	send(ctrl_s());
	EXPECT_EQ(take_log(), (Log{ "menu id_pressed 5", "menu index_pressed 0" }));

	const struct {
		const char *what;
		void (*setup)(MenuButton *);
		Ref<InputEvent> event;
	} ignored[] = {
		{ "released", [](MenuButton *) {}, key('S', false, false, true) },
		{ "echo", [](MenuButton *) {}, key('S', true, true, true) },
		{ "mouse", [](MenuButton *) {}, button(1, true, Vector2(500, 500)) },
		{ "hidden", [](MenuButton *p) { p->hide(); }, ctrl_s() },
		{ "disabled", [](MenuButton *p) { p->set_disabled(true); }, ctrl_s() },
		{ "shortcuts off", [](MenuButton *p) { p->set_disable_shortcuts(true); }, ctrl_s() },
	};
	for (const auto &c : ignored) {
		SCOPED_TRACE(c.what);
		// Each case changes at most one thing on the button, and the lines after the check undo
		// it, so a case cannot pass because of an earlier one.
		c.setup(b);
		b->call("_unhandled_key_input", c.event);
		EXPECT_EQ(take_log(), Log{});
		b->show();
		b->set_disabled(false);
		b->set_disable_shortcuts(false);
	}
	ReportCapture capture;
	b->_unhandled_key_input(Ref<InputEvent>());
	EXPECT_EQ(capture.last().condition, "Condition \"p_event.is_null()\" is true.");
}

TEST_F(MenuButtonTest, BehindAnotherModalOnlyGlobalShortcutsFire) {
	MenuButton *b = menu_button();
	PopupMenu *m = b->get_popup();
	m->add_shortcut(shortcut_of(ctrl_s(), "Save"), 5);
	m->add_item("Quit", 9, KEY_MASK_CTRL | 'Q');
	LoggedPopup *dialog = add_popup("dialog", Rect2(300, 300, 100, 100));
	dialog->popup();
	take_log();
	b->_unhandled_key_input(ctrl_s());
	EXPECT_EQ(take_log(), Log{});
	// An accelerator is no shortcut resource: it still fires the row.
	b->_unhandled_key_input(key('Q', true, false, true));
	EXPECT_EQ(take_log(), (Log{ "menu id_pressed 9", "menu index_pressed 1" }));
	// Setting the same shortcut again with the last argument true makes it global, the one change
	// that lets Ctrl+S through.
	m->set_item_shortcut(0, m->get_item_shortcut(0), true);
	b->_unhandled_key_input(ctrl_s());
	EXPECT_EQ(take_log(), (Log{ "menu id_pressed 5", "menu index_pressed 0" }));

	// A modal that holds the button does not restrict it.
	m->set_item_shortcut(0, m->get_item_shortcut(0), false);
	MenuButton *inner = make_node<MenuButton>("inner");
	dialog->add_child(inner);
	inner->get_popup()->add_shortcut(shortcut_of(ctrl_s(), "Save"), 3);
	watch_menu(inner->get_popup());
	take_log();
	inner->_unhandled_key_input(ctrl_s());
	Log log = take_log();
	ASSERT_FALSE(log.empty());
	// The inner popup was given no name, so the test looks for the signal and id without the
	// prefix.
	EXPECT_NE(log[0].find("id_pressed 3"), std::string::npos);
}

TEST_F(MenuButtonTest, ItemsAreThePopupsOwn) {
	MenuButton *b = menu_button();
	Array items;
	for (const Variant &v : { Variant("A"), Variant(), Variant(0), Variant(false), Variant(false), Variant(-1), Variant(0),
				 Variant(), Variant(""), Variant(false) }) {
		items.push_back(v);
	}
	b->_set_items(items);
	EXPECT_EQ(b->get_popup()->get_item_count(), 1);
	// The sixth value is the id. Loading keeps -1 as given, whereas add_item would have replaced
	// it with the index 0.
	EXPECT_EQ(b->get_popup()->get_item_id(0), -1);
	const Array back = b->_get_items();
	ASSERT_EQ(back.size(), 10);
	EXPECT_EQ(String(back[8]), String());
}

} // namespace
