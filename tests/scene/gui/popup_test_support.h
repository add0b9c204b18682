#ifndef ZARVO_TESTS_POPUP_TEST_SUPPORT_H
#define ZARVO_TESTS_POPUP_TEST_SUPPORT_H

// What the popup tests share: the button fixture in a 1024 x 600 window with the popup
// classes registered, a popup that logs its hooks and notifications beside the signals,
// and a recorder for the popup and menu signals.

#include <string>
#include <vector>

#include "scene/gui/popup.h"
#include "tests/scene/gui/button_test_support.h"
#include "tests/test_utils.h"

// Logs post_popup, the post-popup and popup-hide notifications, and the viewport fit.
class LoggedPopup : public Popup {
	ZARVO_CLASS(LoggedPopup, Popup);

protected:
	void post_popup() override { button_log().push_back("post_popup"); }
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_POST_POPUP) {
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
	}

	void SetUp() override {
		ButtonFixture::SetUp();
		root->set_attach_to_screen_rect(Rect2(0, 0, 1024, 600));
		root->set_size(Size2(1024, 600));
	}

	// Logs "<name> about_to_show" and "<name> popup_hide".
	void watch_popup(Popup *p_popup) {
		const std::string name = node_name(p_popup);
		p_popup->connect("about_to_show", recorder, "_on0", SignalRecorder::bound(name + " about_to_show"));
		p_popup->connect("popup_hide", recorder, "_on0", SignalRecorder::bound(name + " popup_hide"));
	}

	template <class T = LoggedPopup>
	T *add_popup(const char *p_name, const Rect2 &p_rect = Rect2(0, 0, 100, 50)) {
		T *p = add<T>(p_rect, p_name);
		watch_popup(p);
		return p;
	}
};

#endif // ZARVO_TESTS_POPUP_TEST_SUPPORT_H
