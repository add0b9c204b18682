// RichTextLabel input through the engine's input: link clicks (not after a scroll, not
// for a double click, not beside the content), hover order, selection by dragging both
// ways and by double click, copying, wheel, pan and key scrolling, the cursor shape and
// scrolling to a line. The label is 200 x 100; glyphs are 8 wide and rows 16 high.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "main/input_default.h"
#include "tests/scene/gui/rich_text_markup_test_support.h"
#include "tests/test_utils.h"

namespace {

std::vector<std::string> &input_log() {
	static std::vector<std::string> log;
	return log;
}

class RichTextInputLog : public Object {
	ZARVO_CLASS(RichTextInputLog, Object);

public:
	void _on(const Variant &p_meta, const String &p_what) {
		input_log().push_back(std::string(p_what.utf8().get_data()) + " " + String(p_meta).utf8().get_data());
	}

protected:
	static void register_methods() { ClassDB::bind_method("_on", &RichTextInputLog::_on); }
};

class RichTextInputTest : public RichTextMarkupFixture {
protected:
	RichTextInputLog *watcher = nullptr;

	static void SetUpTestSuite() {
		RichTextMarkupFixture::SetUpTestSuite();
		RichTextInputLog::register_class_entry();
	}
	void SetUp() override {
		RichTextMarkupFixture::SetUp();
		root->set_attach_to_screen_rect(Rect2(0, 0, 200, 100));
		root->set_size(Size2(200, 100));
		services.input->set_main_loop(tree);
		watcher = new_object<RichTextInputLog>();
		input_log().clear();
		OS::get_singleton()->set_clipboard(String());
	}
	void TearDown() override {
		services.input->set_main_loop(nullptr);
		RichTextMarkupFixture::TearDown();
		free_object(watcher);
		OS::get_singleton()->set_clipboard(String());
	}

	RTL *ready(const char *p_markup) {
		RTL *l = label(Rect2(0, 0, 200, 100));
		for (const char *s : { "meta_clicked", "meta_hover_started", "meta_hover_ended" }) {
			Vector<Variant> binds;
			binds.push_back(String(s));
			l->connect(s, watcher, "_on", binds);
		}
		l->append_bbcode(String::utf8(p_markup));
		draw();
		return l;
	}
	static void send_event(const Ref<InputEvent> &p_event) { Input::get_singleton()->parse_input_event(p_event); }
	static void press(const Vector2 &p_at, bool p_pressed = true, bool p_double = false, int p_button = 1) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(p_button);
		mb->set_pressed(p_pressed);
		mb->set_doubleclick(p_double);
		mb->set_factor(1);
		mb->set_position(p_at);
		mb->set_global_position(p_at);
		send_event(mb);
	}
	static void release(const Vector2 &p_at, bool p_double = false) { press(p_at, false, p_double); }
	static void move(const Vector2 &p_at, int p_mask = 0) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		mm->set_button_mask(p_mask);
		send_event(mm);
	}
	static Ref<InputEventKey> key(uint32_t p_scancode, bool p_control = false, bool p_shift = false) {
		Ref<InputEventKey> k(new_object<InputEventKey>());
		k->set_scancode(p_scancode);
		k->set_pressed(true);
		k->set_control(p_control);
		k->set_shift(p_shift);
		return k;
	}
	std::string selection(RTL *p_label) const {
		const RTL::SelectionState &s = p_label->get_selection();
		if (!s.active) {
			return "none";
		}
		auto item = [](const RTL::Item *p) { return p->type == RTL::ITEM_TEXT ? str(static_cast<const RTL::ItemText *>(p)->text) : "?"; };
		return item(s.from_item) + ":" + std::to_string(s.from_char) + "-" + item(s.to_item) + ":" + std::to_string(s.to_char);
	}
};

} // namespace

TEST_F(RichTextInputTest, LinksClickOnReleaseOverTheirContentOnly) {
	ready("ab [url=one]link[/url] [url=two]next[/url]");
	// "link" lies at 24 to 64 (with its space), "next" at 64 to 96.
	press(Vector2(30, 8));
	release(Vector2(30, 8));
	EXPECT_EQ(input_log(), (std::vector<std::string>{ "meta_clicked one" }));
	input_log().clear();
	press(Vector2(150, 8)); // Right of the row's last piece: beside it, not on it.
	release(Vector2(150, 8));
	press(Vector2(10, 8)); // Plain text.
	release(Vector2(10, 8));
	press(Vector2(30, 8), true, true); // A double click's release never clicks.
	release(Vector2(30, 8), true);
	EXPECT_TRUE(input_log().empty());
}

TEST_F(RichTextInputTest, HoverEndsTheOldLinkBeforeStartingTheNew) {
	RTL *l = ready("ab [url=one]link[/url][url=two]next[/url]");
	move(Vector2(30, 8));
	move(Vector2(34, 8)); // Still the same link: nothing new.
	move(Vector2(70, 8));
	move(Vector2(150, 8));
	move(Vector2(70, 8));
	EXPECT_EQ(input_log(), (std::vector<std::string>{ "meta_hover_started one", "meta_hover_ended one", "meta_hover_started two",
									 "meta_hover_ended two", "meta_hover_started two" }));
	input_log().clear();
	l->notification(Control::NOTIFICATION_MOUSE_EXIT);
	EXPECT_EQ(input_log(), (std::vector<std::string>{ "meta_hover_ended two" }));
}

TEST_F(RichTextInputTest, AScrollBetweenPressAndReleaseCancelsTheClick) {
	std::string text = "[url=top]link[/url]";
	for (int i = 0; i < 20; i++) {
		text += "\nline";
	}
	RTL *l = ready(text.c_str());
	ASSERT_TRUE(l->get_v_scroll()->is_visible());
	press(Vector2(10, 8));
	press(Vector2(10, 8), true, false, BUTTON_WHEEL_DOWN);
	press(Vector2(10, 8), true, false, BUTTON_WHEEL_UP);
	release(Vector2(10, 8));
	EXPECT_TRUE(input_log().empty());
	// A new press starts over.
	press(Vector2(10, 8));
	release(Vector2(10, 8));
	EXPECT_EQ(input_log(), (std::vector<std::string>{ "meta_clicked top" }));
}

TEST_F(RichTextInputTest, DraggingSelectsTheSameRangeBothWays) {
	RTL *l = ready("abcdef");
	l->set_selection_enabled(true);
	// A point picks the last character whose middle lies left of it.
	press(Vector2(13, 8));
	move(Vector2(37, 8), 1);
	EXPECT_EQ(selection(l), "abcdef:1-abcdef:4");
	release(Vector2(37, 8));
	EXPECT_EQ(selection(l), "abcdef:1-abcdef:4"); // The range stays after the release.
	press(Vector2(37, 8));
	EXPECT_EQ(selection(l), "none"); // A new press clears it.
	move(Vector2(13, 8), 1);
	EXPECT_EQ(selection(l), "abcdef:1-abcdef:4");
	move(Vector2(37, 8), 1); // Back on the start: nothing selected.
	EXPECT_EQ(selection(l), "none");
	release(Vector2(37, 8));

	// Without selecting enabled a drag selects nothing.
	l->set_selection_enabled(false);
	press(Vector2(13, 8));
	move(Vector2(37, 8), 1);
	release(Vector2(37, 8));
	EXPECT_EQ(selection(l), "none");
}

TEST_F(RichTextInputTest, DoubleClickSelectsTheWordOfTheItemFound) {
	RTL *l = ready("one two");
	press(Vector2(42, 8), true, true);
	EXPECT_EQ(selection(l), "none"); // Selecting is off.
	l->set_selection_enabled(true);
	press(Vector2(42, 8), true, true);
	EXPECT_EQ(selection(l), "one two:4-one two:6");

	// On an image the character found is no index into the text after it: nothing.
	l->clear();
	l->add_image(texture(16, 16));
	l->add_text("word");
	draw();
	press(Vector2(4, 8), true, true);
	EXPECT_EQ(selection(l), "none");
}

TEST_F(RichTextInputTest, CopyingTakesTheSelectedCharactersAndNewlines) {
	RTL *l = ready("abc\ndef");
	l->set_selection_enabled(true);
	l->grab_focus();
	press(Vector2(13, 8));
	move(Vector2(5, 24), 1); // To "d" on the second line.
	release(Vector2(5, 24));
	EXPECT_EQ(selection(l), "abc:1-def:0");
	send_event(key('C', true));
	EXPECT_EQ(str(OS::get_singleton()->get_clipboard()), "bc\nd");

	// Inside one item exactly the range, both ends included; Insert copies too.
	press(Vector2(5, 24));
	move(Vector2(13, 24), 1);
	release(Vector2(13, 24));
	send_event(key(SPKEY | 0x07, true));
	EXPECT_EQ(str(OS::get_singleton()->get_clipboard()), "de");

	// Without the command modifier, or with shift, nothing is copied.
	OS::get_singleton()->set_clipboard("keep");
	send_event(key('C'));
	send_event(key('C', true, true));
	EXPECT_EQ(str(OS::get_singleton()->get_clipboard()), "keep");
	l->set_selection_enabled(false);
	l->set_selection_enabled(true);
	l->grab_focus();
	send_event(key('C', true));
	EXPECT_EQ(str(OS::get_singleton()->get_clipboard()), "keep");
}

TEST_F(RichTextInputTest, WheelPanAndKeysScroll) {
	std::string text = "x";
	for (int i = 0; i < 19; i++) {
		text += "\nline";
	}
	RTL *l = ready(text.c_str()); // 20 rows of 16: a range of 320 with a page of 100.
	l->set_focus_mode(Control::FOCUS_ALL);
	l->grab_focus();
	VScrollBar *bar = l->get_v_scroll();
	ASSERT_TRUE(bar->is_visible());
	EXPECT_EQ(bar->get_max(), 320);
	EXPECT_EQ(bar->get_page(), 100);
	// Press and release both scroll, by page * 0.5 * 0.125 each (6.25, stepped to 6).
	press(Vector2(10, 10), true, false, BUTTON_WHEEL_DOWN);
	EXPECT_EQ(bar->get_value(), 6);
	press(Vector2(10, 10), false, false, BUTTON_WHEEL_DOWN);
	EXPECT_EQ(bar->get_value(), 12);
	Ref<InputEventPanGesture> pan(new_object<InputEventPanGesture>());
	pan->set_position(Vector2(10, 10));
	pan->set_delta(Vector2(0, 2));
	send_event(pan);
	EXPECT_EQ(bar->get_value(), 25);

	struct Case {
		uint32_t key;
		double value;
	};
	const Case cases[] = {
		{ KEY_DOWN, 41 },
		{ KEY_UP, 25 },
		{ KEY_PAGEDOWN, 125 },
		{ KEY_END, 220 },
		{ KEY_PAGEUP, 120 },
		{ KEY_HOME, 0 },
	};
	for (const Case &c : cases) {
		send_event(key(c.key));
		EXPECT_EQ(bar->get_value(), c.value) << c.key;
	}

	l->set_scroll_active(false);
	press(Vector2(10, 10), true, false, BUTTON_WHEEL_DOWN);
	send_event(pan);
	EXPECT_EQ(bar->get_value(), 0);

	// Content that fits has no bar in the tree: keys scroll nothing.
	l->set_scroll_active(true);
	l->parse_bbcode("short");
	draw();
	EXPECT_FALSE(bar->is_visible());
	send_event(key(KEY_END));
	EXPECT_EQ(bar->get_value(), 0);
}

TEST_F(RichTextInputTest, CursorShapeFollowsLinksAndDrags) {
	RTL *l = ready("ab [url=one]link[/url]");
	EXPECT_EQ(l->get_cursor_shape(Vector2(30, 8)), Control::CURSOR_POINTING_HAND);
	EXPECT_EQ(l->get_cursor_shape(Vector2(10, 8)), Control::CURSOR_ARROW);
	EXPECT_EQ(l->get_cursor_shape(Vector2(150, 8)), Control::CURSOR_ARROW);
	l->set_selection_enabled(true);
	press(Vector2(10, 8));
	EXPECT_EQ(l->get_cursor_shape(Vector2(30, 8)), Control::CURSOR_IBEAM);
	release(Vector2(10, 8));
	l->set_meta_underline(false);
	EXPECT_EQ(l->get_cursor_shape(Vector2(30, 8)), Control::CURSOR_ARROW);
	press(Vector2(10, 8));
	EXPECT_EQ(l->get_cursor_shape(Vector2(30, 8)), Control::CURSOR_ARROW);
}

TEST_F(RichTextInputTest, NothingHappensWhileLinesAreDirty) {
	RTL *l = ready("[url=one]link[/url]");
	l->add_text("more");
	press(Vector2(10, 8));
	release(Vector2(10, 8));
	move(Vector2(10, 8));
	EXPECT_TRUE(input_log().empty());
	EXPECT_EQ(l->get_cursor_shape(Vector2(10, 8)), Control::CURSOR_ARROW);
}

TEST_F(RichTextInputTest, ScrollToLine) {
	std::string text = "x";
	for (int i = 0; i < 19; i++) {
		text += "\nline";
	}
	RTL *l = ready(text.c_str());
	l->scroll_to_line(3);
	EXPECT_EQ(l->get_v_scroll()->get_value(), 48);
	ReportCapture capture;
	l->scroll_to_line(20);
	l->scroll_to_line(-1);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].function, "scroll_to_line");
	EXPECT_NE(capture.reports[0].condition.find("p_line = 20 is out of bounds (main->lines.size() = 20)"), std::string::npos)
			<< capture.reports[0].condition;
	EXPECT_EQ(l->get_v_scroll()->get_value(), 48);
}
