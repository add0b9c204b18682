/*
 * Checks a button that shows one chosen row of its popup list. Picks in the popup come back to the
 * button, which updates its text, icon and check mark and signals a new choice; changes made by
 * code move the selection without a signal. Other tests cover how the selection follows removed
 * rows, how rows are saved and loaded, and where the arrow and the list are placed. The fixture
 * supplies an 11 x 11 arrow through the theme, and the drawing numbers depend on it.
 */
#include <gtest/gtest.h>

#include "tests/scene/gui/popup_test_support.h"

namespace {

using Log = std::vector<std::string>;

class OptionButtonTest : public PopupFixture {
protected:
	Ref<ImageTexture> arrow;

	void SetUp() override {
		// The base goes first because the lines below write into its theme. TearDown runs the
		// other way round, dropping the arrow before the base is taken down.
		PopupFixture::SetUp();
		arrow = texture(11, 11);
		theme->set_icon("arrow", "OptionButton", arrow);
		theme->set_constant("arrow_margin", "OptionButton", 2);
		theme->set_constant("modulate_arrow", "OptionButton", 0);
	}
	void TearDown() override {
		arrow.unref();
		PopupFixture::TearDown();
	}

	OptionButton *option(const char *p_name = "ob", const Rect2 &p_rect = Rect2(40, 30, 80, 30)) {
		OptionButton *b = add<OptionButton>(p_rect, p_name);
		b->connect("item_selected", recorder, "_on1", SignalRecorder::bound(std::string(p_name) + " item_selected"));
		b->connect("item_focused", recorder, "_on1", SignalRecorder::bound(std::string(p_name) + " item_focused"));
		return b;
	}
};

TEST_F(OptionButtonTest, TheFirstItemIsSelectedSilently) {
	OptionButton *b = option();
	b->add_item("one");
	b->add_item("two");
	b->add_item("seven", 7);
	EXPECT_EQ(b->get_selected(), 0);
	EXPECT_EQ(b->get_text(), "one");
	EXPECT_EQ(take_log(), Log{});
	EXPECT_TRUE(b->get_popup()->is_item_checked(0));
	EXPECT_EQ(b->get_item_index(7), 2);

	// Choosing in the popup reports a new index once.
	b->get_popup()->activate_item(0);
	// Row 0 is already selected, so picking it again is no change and sends nothing.
	EXPECT_EQ(take_log(), Log{});
	b->get_popup()->activate_item(2);
	EXPECT_EQ(take_log(), Log{ "ob item_selected 2" });
	EXPECT_EQ(b->get_text(), "seven");
	EXPECT_FALSE(b->get_popup()->is_item_checked(0));
	EXPECT_TRUE(b->get_popup()->is_item_checked(2));
	EXPECT_EQ(b->get_selected_id(), 7);

	b->set_item_text(2, "SEVEN");
	// Renaming a row that is not selected must leave the button's text alone, so this comes after
	// the selected row's new name.
	b->set_item_text(1, "TWO");
	EXPECT_EQ(b->get_text(), "SEVEN");

	// The popup's keyboard focus reports the index.
	b->get_popup()->_gui_input(action("ui_down"));
	b->get_popup()->_gui_input(action("ui_down"));
	b->get_popup()->_gui_input(action("ui_down"));
	// Moving the focus reports rows but selects none: no item_selected appears among these lines.
	EXPECT_EQ(take_log(), (Log{ "ob item_focused 0", "ob item_focused 1", "ob item_focused 2" }));

	ReportCapture capture;
	b->select(5);
	b->select(-1);
	// The two calls add one report between them and leave the selection at 2; _select_int ignores
	// the same bad index without a report.
	EXPECT_EQ(capture.count(), 1u);
	b->_select_int(5);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(b->get_selected(), 2);
}

TEST_F(OptionButtonTest, OutsideTheTreeNothingIsSignalled) {
	OptionButton *b = make_node<OptionButton>("loose");
	b->connect("item_selected", recorder, "_on1", SignalRecorder::bound("loose item_selected"));
	b->add_item("a");
	b->add_item("b");
	// This is the path a pick takes. The selection still moves to 1, but the signal is left out
	// while the button is outside the tree.
	b->_selected(1);
	EXPECT_EQ(b->get_selected(), 1);
	EXPECT_EQ(take_log(), Log{});
	free_object(b);
}

TEST_F(OptionButtonTest, RemovingAndClearingKeepTheSelectionValid) {
	OptionButton *b = option();
	for (const char *t : { "a", "b", "c", "d" }) {
		b->add_item(t);
	}
	b->set_item_icon(2, arrow);
	b->select(2);
	EXPECT_EQ(b->get_button_icon(), Ref<Texture>(arrow));
	// Removing a row above the selected one shifts "c" from index 2 to 1, and the selection
	// follows it. Removing "d" below it changes nothing, and removing "c" itself leaves no
	// selection.
	b->remove_item(0);
	EXPECT_EQ(b->get_selected(), 1);
	EXPECT_EQ(b->get_text(), "c");
	b->remove_item(2);
	EXPECT_EQ(b->get_selected(), 1);
	b->remove_item(1);
	EXPECT_EQ(b->get_selected(), -1);
	EXPECT_EQ(b->get_text(), "");
	EXPECT_TRUE(b->get_button_icon().is_null());
	EXPECT_EQ(b->get_selected_id(), 0);
	EXPECT_EQ(b->get_selected_metadata().get_type(), Variant::NIL);
	// An index that went is chosen again by a pick.
	b->_selected(0);
	// The log has not been emptied since the start, so this one line also shows that select() and
	// the removals sent nothing.
	EXPECT_EQ(take_log(), Log{ "ob item_selected 0" });

	b->set_item_icon(0, arrow);
	b->clear();
	EXPECT_EQ(b->get_selected(), -1);
	EXPECT_TRUE(b->get_button_icon().is_null());
	EXPECT_EQ(b->get_item_count(), 0);
}

TEST_F(OptionButtonTest, ItemsRoundTripInGroupsOfFive) {
	OptionButton *b = option();
	b->add_icon_item(arrow, "a", 3);
	b->add_item("b", 9);
	b->set_item_disabled(1, true);
	b->set_item_metadata(1, "meta");
	b->select(1);
	const Array saved = b->_get_items();
	ASSERT_EQ(saved.size(), 10);
	OptionButton *copy = option("copy");
	copy->_set_items(saved);
	EXPECT_EQ(Variant(copy->_get_items()), Variant(saved));
	// The saved values do not hold the selection: the source had row 1 selected, while the copy
	// selects its first row as it loads.
	EXPECT_EQ(copy->get_selected(), 0);
	EXPECT_EQ(copy->get_button_icon(), Ref<Texture>(arrow));

	Array bad;
	for (int i = 0; i < 7; i++) {
		bad.push_back(i);
	}
	ReportCapture capture;
	// 7 % 5 is 2, so the array is refused before the existing rows are touched, and both remain.
	copy->_set_items(bad);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_items.size() % 5\" is true.");
	EXPECT_EQ(copy->get_item_count(), 2);
}

TEST_F(OptionButtonTest, ArrowSizeAndDrawing) {
	OptionButton *b = option();
	b->add_item("abc");
	// Button: "normal" 4 + 6 around 24 x 16; the arrow adds 11 + hseparation 3.
	EXPECT_EQ(b->get_minimum_size(), Size2(24 + 11 + 3 + 10, 16 + 4));
	const Log commands = drawn_commands();
	ASSERT_FALSE(commands.empty());
	// The arrow is drawn last, 2 from the right edge: 80 - 11 - 2 = 67. Its y is (30 - 11) / 2 =
	// 9.5, cut to 9.
	EXPECT_EQ(commands.back(), "texture_rect " + CanvasItemCallLog::str(Rect2(80 - 11 - 2, 9, 11, 11)) + " tile=false " + CanvasItemCallLog::str(Color(1, 1, 1, 1)));
	// With modulate_arrow on, the arrow is tinted with the colour of the button's state, blue when
	// disabled, instead of white.
	theme->set_constant("modulate_arrow", "OptionButton", 1);
	b->set_disabled(true);
	EXPECT_EQ(drawn_commands().back(), "texture_rect " + CanvasItemCallLog::str(Rect2(67, 9, 11, 11)) + " tile=false " + CanvasItemCallLog::str(Color(0, 0, 1, 1)));
}

// A script can give the button a height of no number: the arrow then sits at the top.
TEST_F(OptionButtonTest, TheArrowOfAButtonOfNoHeightSitsAtTheTop) {
	OptionButton *b = option();
	b->add_item("abc");
	b->set_margin(MARGIN_BOTTOM, NAN);
	const Log commands = drawn_commands();
	ASSERT_FALSE(commands.empty());
	EXPECT_EQ(commands.back(), "texture_rect " + CanvasItemCallLog::str(Rect2(80 - 11 - 2, 0, 11, 11)) + " tile=false " + CanvasItemCallLog::str(Color(1, 1, 1, 1)));
}

TEST_F(OptionButtonTest, APressOpensTheListUnderTheButton) {
	OptionButton *b = option();
	b->add_item("a");
	input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
	EXPECT_TRUE(b->get_popup()->is_visible());
	EXPECT_TRUE(b->is_pressed());
	// The button's lower edge is 30 + 30 = 60. The list is widened to the button's 80, although
	// "a" alone needs far less.
	EXPECT_EQ(b->get_popup()->get_global_transform().get_origin(), Point2(40, 60));
	EXPECT_EQ(b->get_popup()->get_size().x, 80);
	b->get_popup()->hide();
	EXPECT_FALSE(b->is_pressed());
}

} // namespace
