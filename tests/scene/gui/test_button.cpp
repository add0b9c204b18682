// Button: the look of each draw mode (style box and text colour, "hover_pressed" only as a
// local override), the drawing read back (state box unless flat, focus box, floored text
// position, icon rectangle and colour), the alignments, clipping, the minimum size and the
// translated text. The 8 x 16 font puts "Hi" in 16 x 16 with its baseline at 12; the boxes
// have margins 4, 2, 6, 2 ("pressed": 5, 3, 5, 3).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/translation.h"
#include "tests/scene/gui/button_test_support.h"

namespace {

using Calls = std::vector<std::string>;

class ButtonTest : public ButtonFixture {
protected:
	static void SetUpTestSuite() {
		ButtonFixture::SetUpTestSuite();
		ClassDB::register_class<Translation>();
	}
	Button *text_button(const char *p_text, const Rect2 &p_rect = Rect2(0, 0, 50, 20)) {
		Button *b = add_button("b", p_rect);
		b->set_text(p_text);
		return b;
	}
	// The pen of the first glyph and the glyph colour of the last draw.
	Vector2 pen() const { return log->glyphs.empty() ? Vector2(-1, -1) : log->glyphs[0].pen; }
	Color text_color() const { return log->glyphs.empty() ? Color(-1, -1, -1, -1) : log->glyphs[0].color; }
};

} // namespace

TEST_F(ButtonTest, LookByDrawMode) {
	const Color white(1, 1, 1, 1), green(0, 1, 0, 1), red(1, 0, 0, 1), blue(0, 0, 1, 1);
	const struct {
		const char *name;
		bool toggle_pressed;
		bool hovered;
		bool disabled;
		bool local_hover_pressed;
		const char *box;
		Color color;
	} cases[] = {
		{ "normal", false, false, false, false, "normal", white },
		{ "hover", false, true, false, false, "hover", green },
		{ "pressed", true, false, false, false, "pressed", red },
		{ "hover pressed, theme box only", true, true, false, false, "pressed", red },
		{ "hover pressed, local box", true, true, false, true, "local_hover_pressed", white },
		{ "disabled", true, true, true, true, "disabled", blue },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Button *b = text_button("Hi");
		b->set_toggle_mode(true);
		b->set_pressed(c.toggle_pressed);
		if (c.hovered) {
			b->notification(Control::NOTIFICATION_MOUSE_ENTER);
		}
		b->set_disabled(c.disabled);
		if (c.local_hover_pressed) {
			b->add_stylebox_override("hover_pressed", MarkedStyleBox::make("local_hover_pressed", 4, 2, 6, 2));
		}
		EXPECT_EQ(look(), c.box);
		EXPECT_EQ(text_color(), c.color);
		root->remove_child(b);
		free_object(b);
	}
}

TEST_F(ButtonTest, DrawingOrderAndFlooredTextPosition) {
	// 51 x 21: the centred text falls on (16.5, 14.5) and is drawn at (16, 14).
	Button *b = text_button("Hi", Rect2(0, 0, 51, 21));
	EXPECT_EQ(drawn_commands(), (Calls{ "style normal [(0 0) (51 21)]" }));
	EXPECT_EQ(pen(), Vector2(16, 14));
	EXPECT_EQ(log->glyph_text(), "Hi");

	// Focus draws its box over the state box; flat keeps only the focus box and the margins.
	b->grab_focus();
	EXPECT_EQ(drawn_commands(), (Calls{ "style hover [(0 0) (51 21)]", "style focus [(0 0) (51 21)]" }));
	b->set_flat(true);
	EXPECT_EQ(drawn_commands(), (Calls{ "style focus [(0 0) (51 21)]" }));
	EXPECT_EQ(pen(), Vector2(16, 14));

	// The chosen box sets the margins: "pressed" moves the text one to the right.
	b->set_flat(false);
	b->release_focus();
	input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
	EXPECT_EQ(look(), "pressed");
	EXPECT_EQ(pen(), Vector2(17, 14));
}

TEST_F(ButtonTest, Alignments) {
	const struct {
		Button::TextAlign align;
		const char *text;
		Vector2 pen;
	} cases[] = {
		{ Button::ALIGN_LEFT, "Hi", Vector2(4, 14) },
		{ Button::ALIGN_CENTER, "Hi", Vector2(16, 14) },
		{ Button::ALIGN_RIGHT, "Hi", Vector2(28, 14) },
		// Wider than the room: starts at its left edge, not before it.
		{ Button::ALIGN_CENTER, "ABCDEFG", Vector2(4, 14) },
		{ Button::TextAlign(7), "Hi", Vector2(12, 12) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		Button *b = text_button(c.text);
		b->set_text_align(c.align);
		draw();
		EXPECT_EQ(pen(), c.pen);
		root->remove_child(b);
		free_object(b);
	}
}

TEST_F(ButtonTest, IconRectangleColourAndAdvance) {
	Button *b = text_button("Hi");
	b->set_button_icon(texture(10, 8));
	theme->set_color("icon_color_normal", "Button", Color(0.5f, 0.5f, 0.5f, 1));
	theme->set_color("icon_color_disabled", "Button", Color(0.25f, 0.25f, 0.25f, 1));
	// Inner height 16: the icon sits at 2 + floor((16 - 8) / 2); the text after it and 3.
	EXPECT_EQ(log->with("texture_rect_region").size(), 0u);
	draw();
	EXPECT_EQ(log->with("texture_rect_region"),
			(Calls{ "texture_rect_region [(4 6) (10 8)] [(0 0) (10 8)] (0.5 0.5 0.5 1) clip_uv=false" }));
	EXPECT_EQ(pen(), Vector2(22, 14));

	b->set_disabled(true);
	draw();
	EXPECT_EQ(log->with("texture_rect_region"),
			(Calls{ "texture_rect_region [(4 6) (10 8)] [(0 0) (10 8)] (0.25 0.25 0.25 0.4) clip_uv=false" }));

	// Expanded: scaled to the available height 16 with its aspect, then limited by the width.
	b->set_disabled(false);
	b->set_expand_icon(true);
	draw();
	EXPECT_EQ(log->with("texture_rect_region"),
			(Calls{ "texture_rect_region [(4 2) (20 16)] [(0 0) (10 8)] (0.5 0.5 0.5 1) clip_uv=false" }));
	b->set_button_icon(texture(100, 10));
	draw();
	// 50 - 8 - 3 - 16 = 23 wide at most: 23 x 2.3, centred in 16.
	EXPECT_EQ(log->with("texture_rect_region"),
			(Calls{ "texture_rect_region [(4 8.85) (23 2.3)] [(0 0) (100 10)] (0.5 0.5 0.5 1) clip_uv=false" }));
}

TEST_F(ButtonTest, ClipTextCutsAtTheRoomLeft) {
	// Clipped before the text comes, so the button never grows to the text.
	Button *b = add_button("b");
	b->set_clip_text(true);
	b->set_text("ABCDEFGHIJ");
	EXPECT_EQ(b->get_minimum_size(), Size2(10, 20));
	draw();
	// 50 - 10 leaves 40: five glyphs of 8.
	EXPECT_EQ(log->glyph_text(), "ABCDE");
	EXPECT_EQ(b->get_size(), Size2(50, 20));
}

TEST_F(ButtonTest, MinimumSize) {
	Button *b = add_button("b");
	const Ref<ImageTexture> icon = texture(10, 8);
	const struct {
		const char *name;
		const char *text;
		bool icon;
		bool clip;
		bool expand;
		Size2 expected;
	} cases[] = {
		{ "text", "Hi", false, false, false, Size2(26, 20) },
		{ "icon without text: no separation", "", true, false, false, Size2(20, 20) },
		{ "icon and text", "Hi", true, false, false, Size2(39, 20) },
		{ "clipped text", "Hi", true, true, false, Size2(23, 20) },
		{ "expanded icon does not count", "Hi", true, false, true, Size2(26, 20) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		b->set_text(c.text);
		b->set_button_icon(c.icon ? icon : Ref<ImageTexture>());
		b->set_clip_text(c.clip);
		b->set_expand_icon(c.expand);
		EXPECT_EQ(b->get_minimum_size(), c.expected);
	}
	// "normal" whatever the look, and a theme icon counts like an own one.
	b->set_text("Hi");
	b->set_button_icon(Ref<Texture>());
	b->set_clip_text(false);
	b->set_expand_icon(false);
	input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
	theme->set_icon("icon", "Button", texture(6, 30));
	EXPECT_EQ(b->get_minimum_size(), Size2(35, 34));
	draw();
	EXPECT_EQ(log->with("texture_rect_region").size(), 1u);
}

TEST_F(ButtonTest, DisplayTextIsTheTranslation) {
	TranslationServer *server = new_object<TranslationServer>();
	Ref<Translation> german;
	german.create_new();
	german->set_locale("de");
	german->add_message("Yes", "Jawohl");
	server->set_locale("de");
	server->add_translation(german);
	{
		Button *b = text_button("Yes");
		EXPECT_EQ(b->get_text(), "Yes");
		EXPECT_EQ(b->get_display_text(), "Jawohl");
		EXPECT_EQ(b->get_minimum_size(), Size2(58, 20));
		server->set_locale("en");
		b->notification(Node::NOTIFICATION_TRANSLATION_CHANGED);
		EXPECT_EQ(b->get_display_text(), "Yes");
		draw();
		EXPECT_EQ(log->glyph_text(), "Yes");
		// The same text again changes nothing, also not the translation.
		server->set_locale("de");
		b->set_text("Yes");
		EXPECT_EQ(b->get_display_text(), "Yes");
		root->remove_child(b);
		free_object(b);
	}
	german.unref();
	free_object(server);
}

TEST_F(ButtonTest, ToolButtonStartsFlat) {
	ToolButton *t = add_button<ToolButton>("tool");
	t->set_text("Hi");
	EXPECT_TRUE(t->is_flat());
	EXPECT_FALSE(t->is_toggle_mode());
	EXPECT_EQ(t->get_text_align(), Button::ALIGN_CENTER);
	t->grab_focus();
	EXPECT_EQ(drawn_commands(), (Calls{ "style focus [(0 0) (50 20)]" }));
	EXPECT_EQ(pen(), Vector2(16, 14));
}

// A font changed behind the button's back (the theme's font, its fallback, or the theme's
// entry) is measured afresh by the next minimum size and the next draw.
TEST_F(ButtonTest, TextSizeFollowsFontChangesNobodyAnnounces) {
	const CharType snowman = 0x2603; // Not in the fixture font.
	Ref<BitmapFont> fallback;
	fallback.create_new();
	fallback->set_height(16);
	fallback->add_char(snowman, -1, Rect2(0, 0, 5, 16));
	Ref<BitmapFont> other;
	other.create_new();
	other->set_height(18);
	other->add_texture(font_page);
	other->add_char('H', 0, Rect2(0, 0, 3, 18));
	other->add_char('i', 0, Rect2(0, 0, 2, 18));

	Button *b = text_button("");
	b->set_text(String("Hi") + String(&snowman, 1));
	// Style margins 4 + 6 and 2 + 2 around the text; the snowman measures nothing yet.
	EXPECT_EQ(b->get_minimum_size(), Size2(26, 20));
	draw();
	EXPECT_EQ(pen(), Vector2(16, 14));

	const struct {
		const char *name;
		std::function<void()> change;
		Size2 minimum;
		float pen_x;
	} cases[] = {
		{ "a wider glyph", [&] { font->add_char('H', 0, Rect2(0, 0, 8, 16), Size2(), 14); }, Size2(32, 20), 13 },
		{ "a kerning pair", [&] { font->add_kerning_pair('H', 'i', 4); }, Size2(28, 20), 15 },
		{ "a fallback", [&] { font->set_fallback(fallback); }, Size2(33, 20), 12 },
		{ "the fallback's own glyph", [&] { fallback->add_char(snowman, -1, Rect2(0, 0, 9, 16)); }, Size2(37, 20), 10 },
		{ "a taller line", [&] { font->set_height(20); }, Size2(37, 24), 10 },
		{ "another font in the theme", [&] { theme->set_font("font", "Button", other); }, Size2(15, 22), 21 },
		{ "a wider glyph of that font", [&] { other->add_char('i', 0, Rect2(0, 0, 12, 18)); }, Size2(25, 22), 16 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		c.change();
		EXPECT_EQ(b->get_minimum_size(), c.minimum);
		// Nothing told the button: a redraw for another reason places the text anew.
		b->update();
		draw();
		EXPECT_EQ(pen().x, c.pen_x);
	}
}

// Every way a button's look can change is seen at the next draw: its own overrides added
// and removed, a theme set on an ancestor and that theme's own change, the owner moved
// under another owner (also when the button is its own owner), the button moved away, the
// default theme's change (an item replaced, then cleared), the default and project themes
// replaced, and the draw mode. Not every step queues a redraw by itself, so each step asks
// for one.
TEST_F(ButtonTest, LookFollowsEveryChangeOfThemesOverridesAndOwners) {
	const Color white(1, 1, 1, 1), grey(0.5f, 0.5f, 0.5f, 1), olive(0.5f, 0.5f, 0, 1), green(0, 1, 0, 1);
	Theme::set_fallback_style(MarkedStyleBox::make("fallback", 0, 0, 0, 0));
	Control *outer = add<Control>(Rect2(0, 0, 100, 50), "outer");
	Control *panel = add<Control>(Rect2(0, 0, 100, 50), "panel");
	Button *b = text_button("Hi");
	// With the 10-wide icon the separation moves the text: 0 puts it at 21, 3 at 22, 7 at 24,
	// 9 at 25.
	b->set_button_icon(texture(10, 8));
	Ref<Theme> panel_theme; // a box, and later a colour; no separation
	panel_theme.create_new();
	panel_theme->set_stylebox("normal", "Button", MarkedStyleBox::make("panel_normal", 4, 2, 6, 2));
	Ref<Theme> outer_theme; // only a separation
	outer_theme.create_new();
	outer_theme->set_constant("hseparation", "Button", 9);
	Ref<Theme> own_theme; // only a box
	own_theme.create_new();
	own_theme->set_stylebox("normal", "Button", MarkedStyleBox::make("own_theme", 4, 2, 6, 2));
	Ref<Theme> other_default;
	other_default.create_new();
	other_default->set_stylebox("normal", "Button", MarkedStyleBox::make("other_default", 4, 2, 6, 2));
	other_default->set_font("font", "Button", font);
	Ref<Theme> project;
	project.create_new();
	project->set_stylebox("normal", "Button", MarkedStyleBox::make("project", 4, 2, 6, 2));
	auto move = [](Node *p_node, Node *p_to) {
		p_node->get_parent()->remove_child(p_node);
		p_to->add_child(p_node);
	};

	const struct {
		const char *name;
		std::function<void()> change;
		const char *look;
		Color color;
		float pen_x;
	} steps[] = {
		{ "first draw", [] {}, "normal", white, 22 },
		{ "box override", [&] { b->add_stylebox_override("normal", MarkedStyleBox::make("own", 4, 2, 6, 2)); }, "own", white, 22 },
		{ "colour override", [&] { b->add_color_override("font_color", grey); }, "own", grey, 22 },
		{ "constant override", [&] { b->add_constant_override("hseparation", 7); }, "own", grey, 24 },
		{ "box override removed", [&] { b->set("custom_styles/normal", Variant()); }, "normal", grey, 24 },
		{ "colour override removed", [&] { b->set("custom_colors/font_color", Variant()); }, "normal", white, 24 },
		{ "constant override removed", [&] { b->set("custom_constants/hseparation", Variant()); }, "normal", white, 22 },
		{ "moved under a control", [&] { move(b, panel); }, "normal", white, 22 },
		{ "theme set on the parent", [&] { panel->set_theme(panel_theme); }, "panel_normal", white, 22 },
		{ "the owner's theme changes", [&] { panel_theme->set_color("font_color", "Button", olive); }, "panel_normal", olive, 22 },
		{ "the owner moved under another owner", [&] {
			 outer->set_theme(outer_theme);
			 move(panel, outer);
		 },
				"panel_normal", olive, 25 },
		{ "the owner moved out again", [&] { move(panel, root); }, "panel_normal", olive, 22 },
		{ "the parent's theme removed", [&] { panel->set_theme(Ref<Theme>()); }, "normal", white, 22 },
		{ "theme set on the parent again", [&] { panel->set_theme(panel_theme); }, "panel_normal", olive, 22 },
		{ "moved back under the root", [&] { move(b, root); }, "normal", white, 22 },
		// Its own theme's owner is the button itself, which stays its owner wherever it goes.
		{ "a theme of its own", [&] { b->set_theme(own_theme); }, "own_theme", white, 22 },
		{ "moved under an owner, with a theme of its own", [&] { move(b, outer); }, "own_theme", white, 25 },
		{ "moved out again, with a theme of its own", [&] { move(b, root); }, "own_theme", white, 22 },
		{ "its own theme removed", [&] { b->set_theme(Ref<Theme>()); }, "normal", white, 22 },
		{ "the default theme's box replaced", [&] { theme->set_stylebox("normal", "Button", MarkedStyleBox::make("new_normal", 4, 2, 6, 2)); }, "new_normal", white, 22 },
		// Margins 0: the text moves left by the box's offset and right by half its width.
		{ "the default theme's box cleared", [&] { theme->clear_stylebox("normal", "Button"); }, "fallback", white, 23 },
		{ "another default theme", [&] { Theme::set_default_theme(other_default); }, "other_default", Color(0, 0, 0, 1), 21 },
		{ "a project theme", [&] { Theme::set_project_theme(project); }, "project", Color(0, 0, 0, 1), 21 },
		{ "the project theme removed", [&] {
			 Theme::set_project_theme(Ref<Theme>());
			 Theme::set_default_theme(theme);
		 },
				"fallback", white, 23 },
		{ "hovered", [&] { b->notification(Control::NOTIFICATION_MOUSE_ENTER); }, "hover", green, 22 },
		{ "no longer hovered", [&] { b->notification(Control::NOTIFICATION_MOUSE_EXIT); }, "fallback", white, 23 },
	};
	for (const auto &s : steps) {
		SCOPED_TRACE(s.name);
		s.change();
		b->update();
		EXPECT_EQ(look(), s.look);
		EXPECT_EQ(text_color(), s.color);
		EXPECT_EQ(pen().x, s.pen_x);
	}
	Theme::set_project_theme(Ref<Theme>());
	Theme::set_default_theme(theme);
}
