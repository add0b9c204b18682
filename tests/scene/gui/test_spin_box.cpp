#include <gtest/gtest.h>

#include "scene/main/timer.h"
#include "tests/scene/gui/line_edit_test_support.h"

namespace {

class SpinBoxTest : public LineEditFixture {
protected:
	// A box 100 x 20 with the range 0 to 100, step 1, value 50.
	SpinBox *add_box() {
		SpinBox *box = add<SpinBox>(Rect2(0, 0, 100, 20), "box");
		box->set_value(50);
		return box;
	}
	static String shown(SpinBox *p_box) { return p_box->get_line_edit()->get_text(); }
};

// Texts checked against python3: "%.*f" % (decimals, value), without trailing zeros as the
// engine's number writing drops them.
TEST_F(SpinBoxTest, TextShowsTheStepsDecimals) {
	struct Case {
		double step, value;
		int decimals;
		const char *text;
	};
	const Case cases[] = {
		{ 1, 5, 0, "5" },
		{ 0.5, 2.5, 1, "2.5" },
		{ 0.25, 1.25, 1, "1.2" },
		{ 0.01, 3.14, 2, "3.14" },
		{ 0, 0.1, 16, "0.1" },
		{ 10, 20, 0, "20" },
		{ 1.5, 3, 1, "3" },
	};
	SpinBox *box = add_box();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.step);
		EXPECT_EQ(SpinBox::step_decimals(c.step), c.decimals);
		box->set_step(c.step);
		box->set_value(c.value + 1);
		box->set_value(c.value);
		EXPECT_EQ(shown(box), c.text);
	}
}

TEST_F(SpinBoxTest, PrefixAndSuffix) {
	SpinBox *box = add_box();
	box->set_value(5);
	box->set_prefix("$");
	EXPECT_EQ(shown(box), "$ 5");
	box->set_suffix("kg");
	EXPECT_EQ(shown(box), "$ 5 kg");
	for (const char *typed : { "$ 7 kg", "7", "$ 7", "7 kg" }) {
		box->set_value(5);
		box->_text_entered(typed);
		EXPECT_EQ(box->get_value(), 7) << typed;
		EXPECT_EQ(shown(box), "$ 7 kg") << typed;
	}
}

TEST_F(SpinBoxTest, TypedTextIsEvaluated) {
	SpinBox *box = add_box();
	LineEdit *le = box->get_line_edit();
	box->_text_entered("2*3+1");
	EXPECT_EQ(box->get_value(), 7);
	EXPECT_EQ(shown(box), "7");
	// Not parsed: value and typed text stay.
	le->set_text("(");
	box->apply();
	EXPECT_EQ(box->get_value(), 7);
	EXPECT_EQ(shown(box), "(");
	// Parsed but failing: the value stays and its text comes back.
	{
		ReportCapture capture;
		box->_text_entered("[1][5]");
	}
	EXPECT_EQ(box->get_value(), 7);
	EXPECT_EQ(shown(box), "7");
	// Out of range: clamped by the range.
	box->_text_entered("1000");
	EXPECT_EQ(box->get_value(), 100);
}

// Only numbers set the value; printing and method references are not there to call.
TEST_F(SpinBoxTest, EvaluationIsArithmeticOnly) {
	SpinBox *box = add_box();
	for (const char *typed : { "'5'", "true", "Vector2(5, 5)" }) {
		box->_text_entered(typed);
		EXPECT_EQ(box->get_value(), 50) << typed;
		EXPECT_EQ(shown(box), "50") << typed;
	}
	for (const char *typed : { "print(5)", "printerr(5)", "printraw(5)", "funcref(null, 'free')" }) {
		box->get_line_edit()->set_text(typed);
		box->apply();
		EXPECT_EQ(box->get_value(), 50) << typed;
		EXPECT_EQ(shown(box), typed);
	}
}

TEST_F(SpinBoxTest, ClicksStepAndRepeat) {
	SpinBox *box = add_box();
	Timer *timer = box->get_range_click_timer();
	box->_gui_input(mouse(BUTTON_LEFT, true, Vector2(95, 4)));
	EXPECT_EQ(box->get_value(), 51);
	EXPECT_TRUE(box->get_line_edit()->has_focus());
	EXPECT_FLOAT_EQ(timer->get_wait_time(), 0.6f);
	EXPECT_TRUE(timer->is_one_shot());
	EXPECT_GT(timer->get_time_left(), 0);

	// The first timeout repeats the step and switches to the quick repetition. The held
	// button is told to the input state beside the box, at the height of its upper half.
	Input::get_singleton()->parse_input_event(mouse(BUTTON_LEFT, true, Vector2(150, 4)));
	box->_range_click_timeout();
	EXPECT_EQ(box->get_value(), 52);
	EXPECT_FLOAT_EQ(timer->get_wait_time(), 0.075f);
	EXPECT_FALSE(timer->is_one_shot());
	Input::get_singleton()->parse_input_event(mouse(BUTTON_LEFT, false, Vector2(150, 4)));
	box->_range_click_timeout();
	EXPECT_EQ(box->get_value(), 52);
	EXPECT_LE(timer->get_time_left(), 0);

	box->_gui_input(mouse(BUTTON_LEFT, false, Vector2(95, 4)));
	box->_gui_input(mouse(BUTTON_LEFT, true, Vector2(95, 15)));
	EXPECT_EQ(box->get_value(), 51);
	box->_gui_input(mouse(BUTTON_LEFT, false, Vector2(95, 15)));
	box->_gui_input(mouse(BUTTON_RIGHT, true, Vector2(95, 15)));
	EXPECT_EQ(box->get_value(), 0);
	box->_gui_input(mouse(BUTTON_RIGHT, true, Vector2(95, 4)));
	EXPECT_EQ(box->get_value(), 100);
}

TEST_F(SpinBoxTest, WheelOnlyWithFocus) {
	SpinBox *box = add_box();
	box->_gui_input(mouse(BUTTON_WHEEL_UP, true, Vector2(50, 5)));
	EXPECT_EQ(box->get_value(), 50);
	box->get_line_edit()->grab_focus();
	Ref<InputEventMouseButton> wheel = mouse(BUTTON_WHEEL_DOWN, true, Vector2(50, 5));
	wheel->set_factor(3);
	box->_gui_input(wheel);
	EXPECT_EQ(box->get_value(), 47);
}

// Up by 100 pixels: 0.01 x 100^1.8 in single precision is 39.810707 (numpy), rounded to
// the step.
TEST_F(SpinBoxTest, DragChangesTheValueContinuously) {
	SpinBox *box = add_box();
	box->_gui_input(mouse(BUTTON_LEFT, true, Vector2(50, 5)));
	EXPECT_EQ(box->get_value(), 51);
	box->_gui_input(drag_motion(Vector2(50, 4), Vector2(0, -1)));
	EXPECT_FALSE(box->is_drag_active());
	box->_gui_input(drag_motion(Vector2(50, 2), Vector2(0, -2)));
	ASSERT_TRUE(box->is_drag_active());
	box->_gui_input(drag_motion(Vector2(50, -98), Vector2(0, -100)));
	EXPECT_EQ(box->get_value(), 91);
	// Down past the start: 100 pixels below it, 51 - 39.81 rounds to 11.
	box->_gui_input(drag_motion(Vector2(50, 102), Vector2(0, 200)));
	EXPECT_EQ(box->get_value(), 11);
	box->_gui_input(mouse(BUTTON_LEFT, false, Vector2(50, 102)));
	EXPECT_FALSE(box->is_drag_active());
}

TEST_F(SpinBoxTest, ReadOnlyIgnoresTheMouseAndAlignGoesToTheField) {
	SpinBox *box = add_box();
	box->set_editable(false);
	EXPECT_FALSE(box->get_line_edit()->is_editable());
	box->_gui_input(mouse(BUTTON_LEFT, true, Vector2(95, 4)));
	box->_gui_input(mouse(BUTTON_RIGHT, true, Vector2(95, 4)));
	EXPECT_EQ(box->get_value(), 50);
	box->set_align(LineEdit::ALIGN_RIGHT);
	EXPECT_EQ(box->get_line_edit()->get_align(), LineEdit::ALIGN_RIGHT);
	ReportCapture capture;
	box->set_align(4);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "set_align");
	EXPECT_EQ(box->get_align(), LineEdit::ALIGN_RIGHT);
}

TEST_F(SpinBoxTest, ArrowsTakeTheirWidthOffTheField) {
	SpinBox *box = add_box();
	EXPECT_FLOAT_EQ(box->get_line_edit()->get_margin(MARGIN_RIGHT), -16);
	EXPECT_EQ(box->get_minimum_size().x, box->get_line_edit()->get_combined_minimum_size().x + 16);
	log->calls.clear();
	draw();
	bool arrows = false;
	for (const std::string &c : log->with("texture_rect")) {
		arrows = arrows || c.find("[(84 2) (16 16)]") != std::string::npos;
	}
	EXPECT_TRUE(arrows);
}

} // namespace
