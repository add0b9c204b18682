// CheckBox: toggle mode and left alignment from the start, the room kept for the largest
// enabled mark, the marks by "%s%s" (radio in a group, "_disabled"), their position, the
// text after them and the minimum size. Boxes have margins 4, 2, 6, 2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/gui/button_test_support.h"

namespace {

class CheckBoxTest : public ButtonFixture {
protected:
	void SetUp() override {
		ButtonFixture::SetUp();
		// The sizes tell the marks apart; the largest enabled one is 14 x 14.
		const struct {
			const char *name;
			int w, h;
		} marks[] = {
			{ "checked", 12, 12 },
			{ "unchecked", 11, 11 },
			{ "radio_checked", 14, 10 },
			{ "radio_unchecked", 10, 14 },
			{ "checked_disabled", 21, 21 },
			{ "unchecked_disabled", 22, 22 },
			{ "radio_checked_disabled", 23, 23 },
			{ "radio_unchecked_disabled", 24, 24 },
		};
		for (const auto &m : marks) {
			theme->set_icon(m.name, "CheckBox", texture(m.w, m.h));
		}
		theme->set_constant("check_vadjust", "CheckBox", 1);
	}
	// The size of the mark drawn last.
	std::string mark() {
		const std::vector<std::string> rects = drawn("texture_rect ");
		return rects.empty() ? "-" : rects.back();
	}
};

} // namespace

TEST_F(CheckBoxTest, ConstructedAsAToggleWithRoomForTheMark) {
	CheckBox *c = add_button<CheckBox>("c", Rect2(0, 0, 60, 20));
	EXPECT_TRUE(c->is_toggle_mode());
	EXPECT_EQ(c->get_text_align(), Button::ALIGN_LEFT);
	EXPECT_FALSE(c->is_flat());
	EXPECT_EQ(c->get_check_icon_size(), Size2(14, 14));
	c->set_text("Hi");
	take_log();
	click(c);
	EXPECT_TRUE(c->is_pressed());
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "c button_down", "c toggled true", "c pressed", "c button_up" }));
	// Mark at the left margin of "normal", int((20 - 14) / 2) + 1 down; the text after the
	// pressed box's margin 5 and 14 + 3.
	EXPECT_EQ(mark(), "texture_rect [(4 4) (12 12)] tile=false (1 1 1 1)");
	EXPECT_EQ(log->glyphs.at(0).pen, Vector2(22, 14));
}

TEST_F(CheckBoxTest, MarksByGroupAndState) {
	Ref<ButtonGroup> group;
	group.create_new();
	const struct {
		bool grouped;
		bool pressed;
		bool disabled;
		Size2 size;
	} cases[] = {
		{ false, false, false, Size2(11, 11) },
		{ false, true, false, Size2(12, 12) },
		{ true, false, false, Size2(10, 14) },
		{ true, true, false, Size2(14, 10) },
		{ false, true, true, Size2(21, 21) },
		{ false, false, true, Size2(22, 22) },
		{ true, true, true, Size2(23, 23) },
		{ true, false, true, Size2(24, 24) },
	};
	CheckBox *c = add_button<CheckBox>("c", Rect2(0, 0, 60, 20));
	for (const auto &k : cases) {
		SCOPED_TRACE(testing::Message() << k.grouped << k.pressed << k.disabled);
		c->set_disabled(false);
		c->set_button_group(k.grouped ? group : Ref<ButtonGroup>());
		c->set_pressed(k.pressed);
		c->set_disabled(k.disabled);
		const std::string m = mark();
		EXPECT_NE(m.find(CanvasItemCallLog::str(k.size)), std::string::npos) << m;
	}
}

TEST_F(CheckBoxTest, MinimumSizeAndThemeChange) {
	CheckBox *c = add_button<CheckBox>("c", Rect2(0, 0, 10, 10));
	// The button's 10 x 20 with the mark's 14: no separation without text.
	EXPECT_EQ(c->get_minimum_size(), Size2(24, 20));
	c->set_text("Hi");
	EXPECT_EQ(c->get_minimum_size(), Size2(43, 20));
	// A tall mark sets the height with the box's top and bottom margins.
	theme->set_icon("checked", "CheckBox", texture(30, 30));
	c->notification(Control::NOTIFICATION_THEME_CHANGED);
	EXPECT_EQ(c->get_minimum_size(), Size2(59, 34));
	draw();
	EXPECT_EQ(log->glyphs.at(0).pen.x, 37.0f) << "the text moves after the new room";
}
