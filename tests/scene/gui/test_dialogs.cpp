#include <gtest/gtest.h>

#include <algorithm>

#include "core/project_settings.h"
#include "core/translation.h"
#include "scene/gui/box_container.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "tests/scene/gui/popup_test_support.h"

namespace {

using Log = std::vector<std::string>;

// A confirmation dialog that logs its three hooks beside the signals.
class HookedDialog : public ConfirmationDialog {
	ZARVO_CLASS(HookedDialog, ConfirmationDialog);

protected:
	void ok_hook() override { button_log().push_back("ok_hook"); }
	void cancel_hook() override { button_log().push_back("cancel_hook"); }
	void custom_action_hook(const String &p_action) override {
		button_log().push_back(std::string("custom_action_hook ") + p_action.utf8().get_data());
	}
};

class DialogTest : public PopupFixture {
protected:
	static void SetUpTestSuite() {
		PopupFixture::SetUpTestSuite();
		ClassDB::register_virtual_class<Container>();
		ClassDB::register_class<BoxContainer>();
		ClassDB::register_class<HBoxContainer>();
		ClassDB::register_class<Label>();
		ClassDB::register_class<LineEdit>();
		ClassDB::register_class<WindowDialog>();
		ClassDB::register_class<AcceptDialog>();
		ClassDB::register_class<ConfirmationDialog>();
		HookedDialog::register_class_entry();
	}

	void SetUp() override {
		PopupFixture::SetUp();
		close_icon = texture(15, 15);
		theme->set_icon("close", "WindowDialog", close_icon);
		theme->set_icon("close_highlight", "WindowDialog", close_icon);
		theme->set_constant("close_h_ofs", "WindowDialog", 18);
		theme->set_constant("close_v_ofs", "WindowDialog", 18);
		theme->set_constant("title_height", "WindowDialog", 24);
		theme->set_constant("scaleborder_size", "WindowDialog", 4);
		theme->set_font("title_font", "WindowDialog", font);
		theme->set_color("title_color", "WindowDialog", Color(1, 1, 1, 1));
		theme->set_stylebox("panel", "WindowDialog", MarkedStyleBox::make("panel", 0, 0, 0, 0));
		theme->set_constant("margin", "Dialogs", 8);
		theme->set_constant("button_margin", "Dialogs", 32);
		// Message lines 14 high; buttons 16 + 2 + 2 = 20 high.
		small_font = load_label_font();
		small_font->add_texture(font_page);
		small_font->set_height(14);
		theme->set_font("font", "Label", small_font);
		theme->set_stylebox("normal", "Label", MarkedStyleBox::make("label", 0, 0, 0, 0));
		AcceptDialog::set_swap_ok_cancel(false);
	}

	void TearDown() override {
		PopupFixture::TearDown();
		close_icon.unref();
		small_font.unref();
		AcceptDialog::set_swap_ok_cancel(false);
	}

	// The dialog's button row as texts: "|" for a spacer, else the button's text.
	static std::string row(AcceptDialog *p_dialog) {
		std::string out;
		HBoxContainer *r = p_dialog->get_button_row();
		for (int i = 0; i < r->get_child_count(); i++) {
			const Button *b = Object::cast_to<Button>(r->get_child(i));
			out += b ? std::string(b->get_text().utf8().get_data()) : "|";
			out += " ";
		}
		return out;
	}

	Ref<ImageTexture> close_icon;
	Ref<BitmapFont> small_font;
};

TEST_F(DialogTest, TheCloseButtonSitsAboveTheRightEdge) {
	WindowDialog *d = add<WindowDialog>(Rect2(100, 100, 300, 200), "d");
	TextureButton *close = d->get_close_button();
	EXPECT_EQ(close->get_position(), Vector2(300 - 18, -18));
	EXPECT_EQ(close->get_size(), Vector2(18, 18));

	// The minimum width: the title and, on each side, the button and half of it again.
	d->set_title("twelve chars");
	EXPECT_EQ(d->get_minimum_size(), Size2(96 + 2 * (15 + 7), 1));
}

TEST_F(DialogTest, GripsAndCursorShapes) {
	WindowDialog *d = add<WindowDialog>(Rect2(100, 100, 300, 200), "d");
	struct Case {
		Vector2 at;
		int grip;
	};
	// Not resizable: the title bar moves, nothing else grips.
	for (const Case &c : { Case{ Vector2(2, -23), WindowDialog::GRIP_MOVE }, Case{ Vector2(150, -1), WindowDialog::GRIP_MOVE },
				 Case{ Vector2(2, 2), WindowDialog::GRIP_NONE }, Case{ Vector2(299, 199), WindowDialog::GRIP_NONE } }) {
		EXPECT_EQ(d->grip_at(c.at), c.grip) << c.at.x << "," << c.at.y;
	}
	d->set_resizable(true);
	const int T = WindowDialog::GRIP_TOP, B = WindowDialog::GRIP_BOTTOM, L = WindowDialog::GRIP_LEFT,
			  R = WindowDialog::GRIP_RIGHT;
	for (const Case &c : {
				 Case{ Vector2(2, -23), T | L },
				 Case{ Vector2(298, -23), T | R },
				 Case{ Vector2(150, -21), T },
				 Case{ Vector2(150, -20), WindowDialog::GRIP_MOVE },
				 Case{ Vector2(150, -10), WindowDialog::GRIP_MOVE },
				 Case{ Vector2(2, -10), L },
				 Case{ Vector2(3.9f, 100), L },
				 Case{ Vector2(4, 100), WindowDialog::GRIP_NONE },
				 Case{ Vector2(296, 100), R },
				 Case{ Vector2(150, 196), B },
				 Case{ Vector2(150, 195.9f), WindowDialog::GRIP_NONE },
				 Case{ Vector2(0, 199), B | L },
				 Case{ Vector2(299, 199), B | R },
		 }) {
		EXPECT_EQ(d->grip_at(c.at), c.grip) << c.at.x << "," << c.at.y;
	}

	// Hover without a grip shows the shape of the grip under the mouse.
	d->popup();
	struct Hover {
		Vector2 local;
		Control::CursorShape shape;
	};
	for (const Hover &h : { Hover{ Vector2(2, -23), Control::CURSOR_FDIAGSIZE }, Hover{ Vector2(298, -23), Control::CURSOR_BDIAGSIZE },
				 Hover{ Vector2(150, 198), Control::CURSOR_VSIZE }, Hover{ Vector2(1, 100), Control::CURSOR_HSIZE },
				 Hover{ Vector2(150, 100), Control::CURSOR_ARROW }, Hover{ Vector2(150, -10), Control::CURSOR_ARROW } }) {
		send(moved(Vector2(100, 100) + h.local, Vector2(1, 0)));
		EXPECT_EQ(d->get_default_cursor_shape(), h.shape) << h.local.x << "," << h.local.y;
	}
}

TEST_F(DialogTest, TheTitleBarAndBorderCountAsTheDialog) {
	WindowDialog *d = add<WindowDialog>(Rect2(100, 100, 300, 200), "d");
	EXPECT_TRUE(d->has_point(Vector2(0, -24)));
	EXPECT_FALSE(d->has_point(Vector2(0, -24.5f)));
	EXPECT_FALSE(d->has_point(Vector2(300, 0)));
	EXPECT_FALSE(d->has_point(Vector2(-1, 0)));
	d->set_resizable(true);
	EXPECT_TRUE(d->has_point(Vector2(-4, -28)));
	EXPECT_TRUE(d->has_point(Vector2(303, 203)));
	EXPECT_FALSE(d->has_point(Vector2(304, 100)));
	EXPECT_FALSE(d->has_point(Vector2(100, -28.5f)));
}

TEST_F(DialogTest, DraggingMovesAndResizesWithinTheMinimum) {
	WindowDialog *d = add<WindowDialog>(Rect2(100, 100, 300, 200), "d");
	d->set_resizable(true);
	d->popup();
	d->set_custom_minimum_size(Size2(0, 50));

	// The top edge follows the mouse, the bottom edge stays.
	send(button(1, true, Vector2(250, 100 - 23)));
	EXPECT_EQ(d->get_grip(), WindowDialog::GRIP_TOP);
	send(moved(Vector2(250, 120 - 23), Vector2(0, 20)));
	EXPECT_EQ(d->get_rect(), Rect2(100, 120, 300, 180));
	// Dragged past the bottom edge it stops at the minimum height.
	send(moved(Vector2(250, 500), Vector2(0, 400)));
	EXPECT_EQ(d->get_rect(), Rect2(100, 250, 300, 50));
	send(button(1, false, Vector2(250, 500)));
	EXPECT_EQ(d->get_grip(), WindowDialog::GRIP_NONE);

	// The right edge keeps the offset taken at the press.
	send(button(1, true, Vector2(398, 270)));
	EXPECT_EQ(d->get_grip(), WindowDialog::GRIP_RIGHT);
	send(moved(Vector2(448, 280), Vector2(50, 10)));
	EXPECT_EQ(d->get_rect(), Rect2(100, 250, 350, 50));
	send(button(1, false, Vector2(448, 280)));

	// Moving by the title bar: a mouse above the viewport counts as y = 0.
	send(button(1, true, Vector2(200, 250 - 10)));
	EXPECT_EQ(d->get_grip(), WindowDialog::GRIP_MOVE);
	send(moved(Vector2(230, 260 - 10), Vector2(30, 20)));
	EXPECT_EQ(d->get_position(), Vector2(130, 260));
	send(moved(Vector2(230, -40), Vector2(0, -290)));
	EXPECT_EQ(d->get_position(), Vector2(130, 10));
	send(button(1, false, Vector2(230, -40)));

	// Opening again drops a held grip.
	send(button(1, true, Vector2(200, 10 - 10)));
	EXPECT_EQ(d->get_grip(), WindowDialog::GRIP_MOVE);
	d->popup();
	EXPECT_EQ(d->get_grip(), WindowDialog::GRIP_NONE);
}

TEST_F(DialogTest, OpeningKeepsTheFrameInsideTheViewport) {
	Ref<StyleBoxFlat> frame;
	frame.create_new();
	frame->set_expand_margin_size_individual(8, 24, 8, 6);
	theme->set_stylebox("panel", "WindowDialog", frame);

	WindowDialog *d = add<WindowDialog>(Rect2(-50, -50, 300, 200), "d");
	d->popup();
	EXPECT_EQ(d->get_rect(), Rect2(8, 24, 300, 200));
	d->hide();
	d->set_position(Vector2(900, 500));
	d->popup();
	EXPECT_EQ(d->get_rect(), Rect2(1024 - 300 - 8, 600 - 200 - 6, 300, 200));
	d->hide();

	// A resizable dialog larger than the viewport shrinks to it, less the frame.
	d->set_resizable(true);
	d->set_size(Size2(2000, 1000));
	d->popup();
	EXPECT_EQ(d->get_rect(), Rect2(8, 24, 1024 - 16, 600 - 30));
}

// Sizes from a script that are no number, or past the int range, reach the dialog's fit to
// the viewport and its frame: every dialog class still opens at a whole-pixel place inside
// the viewport, a resizable one shrinks to it, and the frame draws.
TEST_F(DialogTest, OpeningAtSizesOfNoNumberOrPastTheIntRangeStaysInTheViewport) {
	enum Open {
		RATIO,
		NAN_MINIMUM,
		NAN_MARGIN,
	};
	struct Case {
		Open open;
		bool resizable;
		const char *rect;
	};
	const Case cases[] = {
		{ RATIO, false, "(0, 0, 2199023255552, 1288490188800)" },
		{ RATIO, true, "(0, 0, 1024, 600)" },
		{ NAN_MINIMUM, false, "(0, 0, nan, nan)" },
		{ NAN_MINIMUM, true, "(100, 100, nan, nan)" },
		{ NAN_MARGIN, false, "(100, 100, nan, nan)" },
	};
	for (int kind = 0; kind < 3; kind++) {
		for (const Case &c : cases) {
			const Rect2 at(100, 100, 300, 200);
			WindowDialog *d = kind == 0 ? add<WindowDialog>(at, "d") :
					kind == 1			? static_cast<WindowDialog *>(add<AcceptDialog>(at, "d")) :
										  static_cast<WindowDialog *>(add<ConfirmationDialog>(at, "d"));
			d->set_resizable(c.resizable);
			if (c.open == RATIO) {
				d->popup_centered_ratio(2147483647);
			} else if (c.open == NAN_MINIMUM) {
				d->popup_centered_minsize(Size2(NAN, NAN));
			} else {
				d->set_margin(MARGIN_RIGHT, NAN);
				d->set_margin(MARGIN_BOTTOM, NAN);
				d->popup();
			}
			const std::string where = std::string(d->get_class().utf8().get_data()) + " " + std::to_string(int(c.open)) +
					(c.resizable ? " resizable" : "");
			EXPECT_EQ(std::string(String(Variant(d->get_rect())).utf8().get_data()), c.rect) << where;
			const std::vector<std::string> calls = draw();
			const std::string panel = "style panel " + WidgetCallLog::str(Rect2(Point2(), d->get_size()));
			EXPECT_NE(std::find(calls.begin(), calls.end(), panel), calls.end()) << where;
			root->remove_child(d);
			free_object(d);
		}
	}
}

// The title of a dialog of no width is clipped away, and a close button sized by a script
// to no number counts as no width in the dialog's minimum.
TEST_F(DialogTest, AFrameOfNoNumberDrawsNoTitle) {
	WindowDialog *d = add<WindowDialog>(Rect2(100, 100, 300, 200), "d");
	d->set_title("twelve chars");
	d->popup();
	draw();
	EXPECT_EQ(log->glyph_text(), "twelve chars");
	d->set_margin(MARGIN_RIGHT, NAN);
	draw();
	EXPECT_EQ(log->glyph_text(), "");

	d->get_close_button()->set_custom_minimum_size(Size2(NAN, NAN));
	EXPECT_EQ(d->get_minimum_size(), Size2(96, 1));
	d->get_close_button()->set_custom_minimum_size(Size2(2e9f, 0));
	EXPECT_EQ(d->get_minimum_size(), Size2(float(96 + 2 * (INT64_C(2000000000) + 1000000000)), 1));
}

TEST_F(DialogTest, TitleHeightsOfAnyIntDrawTheTitle) {
	WindowDialog *d = add<WindowDialog>(Rect2(100, 100, 300, 200), "d");
	d->set_title("twelve chars");
	d->popup();
	for (int height : { INT32_MIN, INT32_MAX }) {
		d->add_constant_override("title_height", height);
		draw();
		EXPECT_EQ(log->glyph_text(), "twelve chars") << height;
	}
}

// A script may hand the dialog's input handler events itself: dragging the top left grip
// of a dialog whose size is no number keeps its edges at whole pixels. The far edges, of no
// number, count as 0, and the moving ones stop there less the minimum size (44 by 1).
TEST_F(DialogTest, GripsOfADialogOfNoNumber) {
	WindowDialog *d = add<WindowDialog>(Rect2(100, 100, 300, 200), "d");
	d->set_resizable(true);
	d->popup();
	d->set_margin(MARGIN_RIGHT, NAN);
	d->set_margin(MARGIN_BOTTOM, NAN);
	d->_gui_input(button(1, true, Vector2(2, -23)));
	ASSERT_EQ(d->get_grip(), WindowDialog::GRIP_TOP | WindowDialog::GRIP_LEFT);
	d->_gui_input(moved(Vector2(112, 110 - 23), Vector2(10, 10)));
	EXPECT_EQ(d->get_position(), Vector2(-44, -1));
	d->_gui_input(button(1, false, Vector2(112, 110 - 23)));
	EXPECT_EQ(d->get_grip(), WindowDialog::GRIP_NONE);
}

TEST_F(DialogTest, AcceptDialogLaysOutMessageContentAndButtons) {
	AcceptDialog *d = add<AcceptDialog>(Rect2(0, 0, 400, 200), "d");
	EXPECT_EQ(d->get_title(), "Alert!");
	EXPECT_EQ(d->get_ok()->get_text(), "OK");
	EXPECT_EQ(row(d), "| OK | ");
	Control *content = make_node<Control>("content");
	d->add_child(content);

	d->set_text("message");
	EXPECT_EQ(content->get_rect(), Rect2(8, 22, 384, 142));
	EXPECT_EQ(d->get_button_row()->get_rect(), Rect2(8, 172, 384, 20));

	// Without a message the content starts at the top margin.
	d->set_text("");
	EXPECT_EQ(content->get_rect(), Rect2(8, 8, 384, 156));

	// Minimum: the message and content by maximum, the row below, the window's width.
	d->set_text("twelve chars");
	content->set_custom_minimum_size(Size2(50, 100));
	const float row_width = d->get_button_row()->get_combined_minimum_size().x;
	ASSERT_LT(row_width, 96);
	EXPECT_EQ(d->get_minimum_size(), Size2(96 + 16, 100 + 20 + 24));
	// "Alert!" and the button: 48 + 44 stays below; a longer title wins.
	d->set_title("titles longer than the text");
	EXPECT_EQ(d->get_minimum_size().x, font->get_string_size("titles longer than the text").x + 44);
}

TEST_F(DialogTest, ButtonRowsFollowTheSwapSetting) {
	ConfirmationDialog *plain = add<ConfirmationDialog>(Rect2(0, 0, 400, 200), "plain");
	EXPECT_EQ(plain->get_title(), "Please Confirm...");
	EXPECT_EQ(row(plain), "| Cancel | OK | ");
	EXPECT_EQ(plain->get_cancel(), plain->get_cancel());
	EXPECT_EQ(plain->get_cancel()->get_text(), "Cancel");

	AcceptDialog::set_swap_ok_cancel(true);
	ConfirmationDialog *swapped = add<ConfirmationDialog>(Rect2(0, 0, 400, 200), "swapped");
	EXPECT_EQ(row(swapped), "| OK | Cancel | ");

	// Buttons added on the left go before the earlier ones.
	plain->add_button("A");
	plain->add_button("B");
	plain->add_button("C", true);
	EXPECT_EQ(row(plain), "| B | A | Cancel | OK | C | ");
}

TEST_F(DialogTest, SignalsAndHooksInOrder) {
	HookedDialog *d = add<HookedDialog>(Rect2(0, 0, 400, 200), "d");
	watch_popup(d);
	d->connect("confirmed", recorder, "_on0", SignalRecorder::bound("confirmed"));
	d->connect("custom_action", recorder, "_on1", SignalRecorder::bound("custom_action"));
	Button *action = d->add_button("Act", false, "act");
	Button *mute = d->add_button("Mute");

	d->popup_centered();
	take_log();
	d->get_ok()->emit_signal("pressed");
	EXPECT_EQ(take_log(), (Log{ "d popup_hide", "ok_hook", "confirmed" }));

	d->popup_centered();
	d->set_hide_on_ok(false);
	take_log();
	d->get_ok()->emit_signal("pressed");
	EXPECT_EQ(take_log(), (Log{ "ok_hook", "confirmed" }));
	EXPECT_TRUE(d->is_visible());

	action->emit_signal("pressed");
	mute->emit_signal("pressed");
	EXPECT_EQ(take_log(), (Log{ "custom_action act", "custom_action_hook act" }));
	EXPECT_TRUE(d->is_visible());

	d->get_cancel()->emit_signal("pressed");
	EXPECT_EQ(take_log(), (Log{ "cancel_hook", "d popup_hide" }));

	d->popup_centered();
	take_log();
	d->get_close_button()->emit_signal("pressed");
	EXPECT_EQ(take_log(), (Log{ "cancel_hook", "d popup_hide" }));

	// Enter in a registered line edit acts as OK; anything else is ignored.
	LineEdit *line = make_node<LineEdit>("line");
	d->add_child(line);
	d->register_text_enter(line);
	Control *other = make_node<Control>("other");
	d->add_child(other);
	d->register_text_enter(other);
	{
		ReportCapture capture;
		d->register_text_enter(nullptr);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_NE(capture.reports[0].condition.find("Parameter \"p_line_edit\" is null."), std::string::npos);
	}
	d->popup_centered();
	take_log();
	line->emit_signal("text_entered", String("typed"));
	EXPECT_EQ(take_log(), (Log{ "ok_hook", "confirmed" }));
}

TEST_F(DialogTest, OpeningFocusesOk) {
	AcceptDialog *d = add<AcceptDialog>(Rect2(0, 0, 400, 200), "d");
	Button *first = make_node<Button>("first");
	d->add_child(first);
	d->move_child(first, 0);
	d->popup_centered();
	EXPECT_TRUE(d->get_ok()->has_focus());
	EXPECT_FALSE(first->has_focus());
}

TEST_F(DialogTest, ScriptInterface) {
	for (const char *m : { "set_title", "get_title", "set_resizable", "get_resizable", "get_close_button", "_closed", "_gui_input" }) {
		EXPECT_TRUE(ClassDB::has_method("WindowDialog", m)) << m;
	}
	for (const char *m : { "_ok", "get_ok", "get_label", "set_hide_on_ok", "get_hide_on_ok", "add_button", "add_cancel",
				 "_builtin_text_entered", "register_text_enter", "_custom_action", "set_text", "get_text",
				 "set_autowrap", "has_autowrap" }) {
		EXPECT_TRUE(ClassDB::has_method("AcceptDialog", m)) << m;
	}
	EXPECT_TRUE(ClassDB::has_method("ConfirmationDialog", "get_cancel"));
	EXPECT_TRUE(ClassDB::has_signal("AcceptDialog", "confirmed"));
	EXPECT_TRUE(ClassDB::has_signal("AcceptDialog", "custom_action"));

	AcceptDialog *d = add<AcceptDialog>(Rect2(0, 0, 400, 200), "d");
	d->set("dialog_text", "hello");
	EXPECT_EQ(d->get_text(), "hello");
	d->set("window_title", "T");
	EXPECT_EQ(String(d->get("window_title")), "T");
	d->set("dialog_autowrap", true);
	EXPECT_TRUE(d->get_label()->has_autowrap());
	d->set("dialog_hide_on_ok", false);
	EXPECT_FALSE(d->get_hide_on_ok());
	const Variant added = d->call("add_button", String("X"));
	EXPECT_NE(Object::cast_to<Button>(added.operator Object *()), nullptr);
}

// The title alone, on the plain widget fixture: the window's theme items and a 15-pixel
// close button.
class WindowDialogTitleTest : public WidgetFixture {
protected:
	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		ClassDB::register_class<TextureButton>();
		ClassDB::register_class<Popup>();
		ClassDB::register_class<WindowDialog>();
		// The first translation a process makes registers the translation classes, records
		// that outlive any one test: made here, outside the test's leak check.
		TranslationServer *server = new_object<TranslationServer>();
		Ref<Translation> german;
		german.create_new();
		german->set_locale("de");
		german->add_message("Save", "Speichern");
		server->set_locale("de");
		server->add_translation(german);
		WindowDialog *d = new_object<WindowDialog>();
		d->set_title("Save");
		free_object(d);
		german.unref();
		free_object(server);
	}
	void SetUp() override {
		WidgetFixture::SetUp();
		close_icon = texture(15, 15);
		theme->set_icon("close", "WindowDialog", close_icon);
		theme->set_font("title_font", "WindowDialog", font);
		theme->set_constant("title_height", "WindowDialog", 24);
	}
	void TearDown() override {
		WidgetFixture::TearDown();
		close_icon.unref();
	}
	Ref<ImageTexture> close_icon;
};

TEST_F(WindowDialogTitleTest, TitlesAreTranslatedAndRedrawnOnALocaleChange) {
	TranslationServer *server = new_object<TranslationServer>();
	Ref<Translation> german;
	german.create_new();
	german->set_locale("de");
	german->add_message("Save", "Speichern");
	server->set_locale("de");
	server->add_translation(german);
	{
		WindowDialog *d = add<WindowDialog>(Rect2(100, 100, 300, 200), "d");
		d->popup();
		d->set_title("Save");
		EXPECT_EQ(d->get_title(), "Save");
		EXPECT_EQ(d->get_minimum_size().x, 9 * 8 + 44);
		draw();
		EXPECT_EQ(log->glyph_text(), "Speichern");
		server->set_locale("en");
		d->notification(Node::NOTIFICATION_TRANSLATION_CHANGED);
		EXPECT_EQ(d->get_minimum_size().x, 4 * 8 + 44);
		draw();
		EXPECT_EQ(log->glyph_text(), "Save");
		// The same title again changes nothing and asks for no redraw.
		d->set_title("Save");
		EXPECT_EQ(draw().size(), 0u);
		root->remove_child(d);
		free_object(d);
	}
	german.unref();
	free_object(server);
}

} // namespace
