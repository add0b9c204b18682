// LinkButton: no keyboard focus and the pointing hand, the colour and underline table, the
// text at the font's ascent, the 1-wide line at trunc(ascent + spacing), the minimum size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/gui/button_test_support.h"

namespace {

class LinkButtonTest : public ButtonFixture {};

} // namespace

TEST_F(LinkButtonTest, ConstructedWithoutFocusAndPointing) {
	LinkButton *l = add_button<LinkButton>("l");
	// The constructor leaves focus off but remembers FOCUS_ALL as the mode to use once focus is
	// enabled, so the two getters differ here.
	EXPECT_EQ(l->get_focus_mode(), Control::FOCUS_NONE);
	EXPECT_EQ(l->get_enabled_focus_mode(), Control::FOCUS_ALL);
	EXPECT_EQ(l->get_default_cursor_shape(), Control::CURSOR_POINTING_HAND);
	EXPECT_EQ(l->get_underline_mode(), LinkButton::UNDERLINE_MODE_ALWAYS);
	// Empty: no width, the font's height.
	EXPECT_EQ(l->get_minimum_size(), Size2(0, 16));
	// Each glyph is 8 wide, so "Hi" measures 2 * 8 = 16.
	l->set_text("Hi");
	EXPECT_EQ(l->get_minimum_size(), Size2(16, 16));
}

TEST_F(LinkButtonTest, ColourAndUnderlineTable) {
	const Color white(1, 1, 1, 1), green(0, 1, 0, 1), red(1, 0, 0, 1), blue(0, 0, 1, 1);
	enum State { NORMAL,
		HOVER,
		PRESSED,
		HOVER_PRESSED,
		DISABLED };
	// PRESSED and HOVER_PRESSED share red: hovering does not change the colour of a button that is
	// held down.
	const Color colors[5] = { white, green, red, red, blue };
	// Underlined, by state, for ALWAYS, ON_HOVER and NEVER.
	const bool underlined[5][3] = {
		{ true, false, false },
		{ true, true, false },
		{ true, true, false },
		{ true, true, false },
		{ true, false, false },
	};
	for (int state = NORMAL; state <= DISABLED; state++) {
		for (int mode = 0; mode < 3; mode++) {
			SCOPED_TRACE(testing::Message() << "state " << state << " mode " << mode);
			LinkButton *l = add_button<LinkButton>("l");
			l->set_text("Hi");
			l->set_underline_mode(LinkButton::UnderlineMode(mode));
			l->set_toggle_mode(true);
			l->set_pressed(state == PRESSED || state == HOVER_PRESSED);
			if (state == HOVER || state == HOVER_PRESSED) {
				l->notification(Control::NOTIFICATION_MOUSE_ENTER);
			}
			l->set_disabled(state == DISABLED);
			const std::vector<std::string> lines = drawn("canvas_item_add_line");
			// drawn() has just filled the glyph log; stop here unless it holds "H" and "i", since
			// glyphs[0] is read next.
			ASSERT_EQ(log->glyphs.size(), 2u);
			EXPECT_EQ(log->glyphs[0].pen, Vector2(0, 12));
			EXPECT_EQ(log->glyphs[0].color, colors[state]);
			if (underlined[state][mode]) {
				// The line spans the text, 0 to 16, not the button's width, and sits 2 below the
				// ascent of 12.
				EXPECT_EQ(lines, std::vector<std::string>{ "canvas_item_add_line (0 14) (16 14) 1 false" });
			} else {
				EXPECT_TRUE(lines.empty());
			}
			// The button has to leave before the next pass, or its two glyphs would be counted
			// with the new button's.
			root->remove_child(l);
			free_object(l);
		}
	}
}

TEST_F(LinkButtonTest, FocusBoxWhenFocused) {
	LinkButton *l = add_button<LinkButton>("l");
	l->set_text("Hi");
	// A link button starts with FOCUS_NONE, so focus is allowed before it is grabbed. The box then
	// covers the whole 50 x 20 button, not just the 16 x 16 text.
	l->set_focus_mode(Control::FOCUS_ALL);
	l->grab_focus();
	EXPECT_EQ(drawn("style"), std::vector<std::string>{ "style focus [(0 0) (50 20)]" });
}
