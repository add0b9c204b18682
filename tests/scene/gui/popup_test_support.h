/*
 * Sets up a themed window in which popups and menus can be shown, and logs what they do. SetUp and
 * TearDown wrap those of the button fixture, on whose theme, font, root and recorder the code here
 * relies. add_popup and add_menu put a node in the tree and connect its signals to the recorder
 * with the node's name bound in, so that several popups can be told apart; the static helpers
 * build events for a test to send.
 */
#ifndef ZARVO_TESTS_POPUP_TEST_SUPPORT_H
#define ZARVO_TESTS_POPUP_TEST_SUPPORT_H

// What the popup tests share: the button fixture in a 1024 x 600 window with the popup
// classes registered, a popup that logs its hooks and notifications beside the signals,
// and a recorder for the popup and menu signals.

#include <string>
#include <vector>

#include "scene/gui/menu_button.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup.h"
#include "scene/gui/popup_menu.h"
#include "tests/scene/gui/button_test_support.h"
#include "tests/test_utils.h"

// Logs post_popup, the post-popup and popup-hide notifications, and the viewport fit.
class LoggedPopup : public Popup {
	ZARVO_CLASS(LoggedPopup, Popup);

protected:
	void post_popup() override { button_log().push_back("post_popup"); }
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_POST_POPUP) {
			// Fixed text, not formatted from p_what: the entries keep these numbers whatever
			// values the constants have.
			button_log().push_back("notification 80");
		} else if (p_what == NOTIFICATION_POPUP_HIDE) {
			button_log().push_back("notification 81");
		}
	}

public:
	void fit_to_viewport() override {
		button_log().push_back("fit");
		Popup::fit_to_viewport();
	}
};

class PopupFixture : public ButtonFixture {
protected:
	static void SetUpTestSuite() {
		ButtonFixture::SetUpTestSuite();
		ClassDB::register_class<Popup>();
		ClassDB::register_class<PopupPanel>();
		ClassDB::register_class<PopupDialog>();
		LoggedPopup::register_class_entry();
		ClassDB::register_class<PopupMenu>();
		ClassDB::register_class<MenuButton>();
		ClassDB::register_class<OptionButton>();
	}

	void SetUp() override {
		ButtonFixture::SetUp();
		root->set_attach_to_screen_rect(Rect2(0, 0, 1024, 600));
		root->set_size(Size2(1024, 600));
		// Panel margins 4, 2, 6, 8; rows 16 high (the font) with 4 between them.
		theme->set_stylebox("panel", "PopupMenu", MarkedStyleBox::make("panel", 4, 2, 6, 8));
		theme->set_stylebox("hover", "PopupMenu", MarkedStyleBox::make("hover", 0, 0, 0, 0));
		theme->set_stylebox("separator", "PopupMenu", MarkedStyleBox::make("separator", 0, 1, 0, 1));
		theme->set_stylebox("labeled_separator_left", "PopupMenu", MarkedStyleBox::make("left", 0, 1, 0, 1));
		theme->set_stylebox("labeled_separator_right", "PopupMenu", MarkedStyleBox::make("right", 0, 1, 0, 1));
		theme->set_font("font", "PopupMenu", font);
		// Icons 10 and 8 px high are lower than the 16 px font, so they do not make a row taller.
		// One texture serves the four check states, so switching between them moves nothing.
		check_icon = texture(10, 10);
		for (const char *icon : { "checked", "unchecked", "radio_checked", "radio_unchecked" }) {
			theme->set_icon(icon, "PopupMenu", check_icon);
		}
		submenu_icon = texture(6, 8);
		theme->set_icon("submenu", "PopupMenu", submenu_icon);
		theme->set_constant("vseparation", "PopupMenu", 4);
		theme->set_constant("hseparation", "PopupMenu", 4);
		// Five different colours, so the colour of a drawn text tells which kind of text or state
		// it was drawn for.
		theme->set_color("font_color", "PopupMenu", Color(1, 1, 1, 1));
		theme->set_color("font_color_disabled", "PopupMenu", Color(0.5, 0.5, 0.5, 1));
		theme->set_color("font_color_hover", "PopupMenu", Color(0, 1, 0, 1));
		theme->set_color("font_color_accel", "PopupMenu", Color(0, 0, 1, 1));
		theme->set_color("font_color_separator", "PopupMenu", Color(1, 0, 0, 1));
		theme_button("MenuButton");
		theme_button("OptionButton");
	}

	void TearDown() override {
		// The fixture object outlives TearDown, so its references have to be dropped here, before
		// the base takes down what the textures depend on.
		check_icon.unref();
		submenu_icon.unref();
		ButtonFixture::TearDown();
	}

	Ref<ImageTexture> check_icon;
	Ref<ImageTexture> submenu_icon;

	// Logs "<name> id_pressed <id>", "<name> index_pressed <index>", "<name> id_focused <index>"
	// and the popup signals.
	void watch_menu(PopupMenu *p_menu) {
		watch_popup(p_menu);
		// Read once, here: renaming the node later does not change its log lines.
		const std::string name = node_name(p_menu);
		for (const char *s : { "id_pressed", "index_pressed", "id_focused" }) {
			p_menu->connect(s, recorder, "_on1", SignalRecorder::bound(name + " " + s));
		}
	}
	PopupMenu *add_menu(const char *p_name = "m", Node *p_parent = nullptr) {
		PopupMenu *m = make_node<PopupMenu>(p_name);
		(p_parent ? p_parent : root)->add_child(m);
		// Comes after add_child, so that the log carries the name the node has among its siblings.
		// This covers the popup signals too, so the menu needs no watch_popup of its own.
		watch_menu(m);
		return m;
	}
	static Ref<InputEvent> action(const char *p_action, bool p_pressed = true) {
		Ref<InputEventAction> a(new_object<InputEventAction>());
		a->set_action(p_action);
		a->set_pressed(p_pressed);
		return a;
	}
	static Ref<InputEvent> typed(CharType p_char) {
		Ref<InputEventKey> k = key(0, true);
		k->set_unicode(p_char);
		return k;
	}
	static Ref<InputEvent> moved(const Vector2 &p_at, const Vector2 &p_relative) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		// Not worked out from the position: for a move from (10, 10) to (10, 30) the caller passes
		// (0, 20). No button mask is set, so this is no drag.
		mm->set_relative(p_relative);
		return mm;
	}

	// Logs "<name> about_to_show" and "<name> popup_hide".
	void watch_popup(Popup *p_popup) {
		const std::string name = node_name(p_popup);
		p_popup->connect("about_to_show", recorder, "_on0", SignalRecorder::bound(name + " about_to_show"));
		p_popup->connect("popup_hide", recorder, "_on0", SignalRecorder::bound(name + " popup_hide"));
	}

	// T has to derive from Popup, as watch_popup takes one. add_popup<PopupMenu>("m") gives a menu
	// whose id and index signals go unlogged, unlike one from add_menu.
	template <class T = LoggedPopup>
	T *add_popup(const char *p_name, const Rect2 &p_rect = Rect2(0, 0, 100, 50)) {
		T *p = add<T>(p_rect, p_name);
		watch_popup(p);
		return p;
	}
};

#endif // ZARVO_TESTS_POPUP_TEST_SUPPORT_H
