// CheckButton: the switch at the right from the larger of "on" and "off" (or their disabled
// forms), its position, the minimum size, and the room at the right worked out again when
// the button is disabled or enabled, so that the text never runs under a larger switch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/gui/button_test_support.h"

namespace {

class CheckButtonTest : public ButtonFixture {
protected:
	void SetUp() override {
		ButtonFixture::SetUp();
		theme->set_icon("on", "CheckButton", texture(30, 16));
		theme->set_icon("off", "CheckButton", texture(24, 18));
		theme->set_icon("on_disabled", "CheckButton", texture(40, 10));
		theme->set_icon("off_disabled", "CheckButton", texture(38, 12));
		theme->set_constant("check_vadjust", "CheckButton", 1);
	}
};

} // namespace

TEST_F(CheckButtonTest, SwitchPositionAndMinimumSize) {
	CheckButton *c = add_button<CheckButton>("c", Rect2(0, 0, 100, 30));
	EXPECT_TRUE(c->is_toggle_mode());
	EXPECT_EQ(c->get_text_align(), Button::ALIGN_LEFT);
	EXPECT_EQ(c->get_switch_icon_size(), Size2(30, 18));
	c->set_text("Hi");
	// 26 of the button, 30 of the switch and 3; 18 + 2 + 2 is not above 20.
	EXPECT_EQ(c->get_minimum_size(), Size2(59, 22));
	// 100 - (30 + 6) across, (30 - 18) / 2 + 1 down, unrounded.
	EXPECT_EQ(drawn("texture_rect "), (std::vector<std::string>{ "texture_rect [(64 7) (24 18)] tile=false (1 1 1 1)" }));
	c->set_pressed(true);
	EXPECT_EQ(drawn("texture_rect "), (std::vector<std::string>{ "texture_rect [(64 7) (30 16)] tile=false (1 1 1 1)" }));

	c->set_disabled(true);
	EXPECT_EQ(c->get_switch_icon_size(), Size2(40, 12));
	EXPECT_EQ(c->get_minimum_size(), Size2(69, 20));
	EXPECT_EQ(drawn("texture_rect "), (std::vector<std::string>{ "texture_rect [(54 10) (40 10)] tile=false (1 1 1 1)" }));
}

TEST_F(CheckButtonTest, DisablingMovesTheTextRoom) {
	CheckButton *c = add_button<CheckButton>("c", Rect2(0, 0, 100, 30));
	c->set_clip_text(true);
	c->set_text("ABCDEFGHIJKL");
	// Enabled: 100 - 10 - (30 + 3) leaves 57, seven glyphs.
	draw();
	EXPECT_EQ(log->glyph_text(), "ABCDEFG");
	// Disabled: the 40-wide switch starts at 54, and the text keeps clear of it.
	c->set_disabled(true);
	draw();
	EXPECT_EQ(log->glyph_text(), "ABCDE");
	const float text_end = log->glyphs.back().pen.x + 8;
	EXPECT_LE(text_end, 54.0f);
	c->set_disabled(false);
	draw();
	EXPECT_EQ(log->glyph_text(), "ABCDEFG");
}
