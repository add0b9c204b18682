#ifndef ZARVO_TESTS_TABS_TEST_SUPPORT_H
#define ZARVO_TESTS_TABS_TEST_SUPPORT_H

// What the tab bar tests share: the popup fixture with the tab classes registered, a
// theme whose tab styles are empty, a bitmap font whose glyphs are 10 px wide and 10 high
// (ascent 8, so the canvas log tells the characters back), and 10 x 10 icons for the
// arrows, the close button and the menu button.

#include <string>
#include <vector>

#include "scene/gui/box_container.h"
#include "scene/gui/label.h"
#include "scene/gui/panel.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/gui/texture_rect.h"
#include "scene/main/timer.h"
#include "tests/scene/gui/popup_test_support.h"

class TabsFixture : public PopupFixture {
protected:
	Ref<BitmapFont> tab_font;
	Ref<ImageTexture> tab_font_page;
	Ref<ImageTexture> icon10;

	static void SetUpTestSuite() {
		PopupFixture::SetUpTestSuite();
		ClassDB::register_class<Container>();
		ClassDB::register_virtual_class<BoxContainer>();
		ClassDB::register_class<HBoxContainer>();
		ClassDB::register_class<Label>();
		ClassDB::register_class<TextureRect>();
		ClassDB::register_class<Panel>();
		ClassDB::register_class<Timer>();
		ClassDB::register_class<Tabs>();
		ClassDB::register_class<TabContainer>();
	}

	void SetUp() override {
		PopupFixture::SetUp();
		tab_font.create_new();
		tab_font->set_height(10);
		tab_font->set_ascent(8);
		tab_font_page = texture(888, 16);
		tab_font->add_texture(tab_font_page);
		// The glyph of character c comes from x (c - 32) * 8, as the canvas log reads it.
		for (CharType c = 32; c < 127; c++) {
			tab_font->add_char(c, 0, Rect2(float(c - 32) * 8, 0, 8, 10), Size2(), 10);
		}
		log->glyph_texture = tab_font_page->get_rid();
		log->glyph_ascent = 0;
		icon10 = texture(10, 10);
		services.input->set_main_loop(tree);

		Ref<StyleBoxEmpty> empty;
		empty.create_new();
		for (const char *type : { "Tabs", "TabContainer" }) {
			for (const char *box : { "tab_fg", "tab_bg", "tab_disabled", "button", "button_pressed", "panel" }) {
				theme->set_stylebox(box, type, empty);
			}
			theme->set_font("font", type, tab_font);
			theme->set_color("font_color_fg", type, Color(1, 1, 1, 1));
			theme->set_color("font_color_bg", type, Color(0.5, 0.5, 0.5, 1));
			theme->set_color("font_color_disabled", type, Color(0.25, 0.25, 0.25, 1));
			for (const char *icon : { "close", "increment", "decrement", "increment_highlight", "decrement_highlight", "menu",
						 "menu_highlight" }) {
				theme->set_icon(icon, type, icon10);
			}
			theme->set_constant("hseparation", type, 4);
			theme->set_constant("side_margin", type, 8);
		}
	}

	void TearDown() override {
		services.input->set_main_loop(nullptr);
		PopupFixture::TearDown();
		tab_font.unref();
		tab_font_page.unref();
		icon10.unref();
	}

	// Logs the signals as "<signal> <arg>", or "<prefix> <signal> <arg>".
	void watch_tabs(Object *p_bar, const std::vector<const char *> &p_signals, const char *p_prefix = "") {
		for (const char *s : p_signals) {
			const std::string what = *p_prefix ? std::string(p_prefix) + " " + s : std::string(s);
			p_bar->connect(s, recorder, "_on1", SignalRecorder::bound(what));
		}
	}

	// A left or right press and release at a point, through the engine's input.
	void click_at(const Vector2 &p_at, int p_button = 1) {
		Input::get_singleton()->parse_input_event(button(p_button, true, p_at));
		Input::get_singleton()->parse_input_event(button(p_button, false, p_at));
	}
	void move_to(const Vector2 &p_at, const Vector2 &p_relative = Vector2(), int p_mask = 0) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		mm->set_relative(p_relative);
		mm->set_button_mask(p_mask);
		Input::get_singleton()->parse_input_event(mm);
	}
	// Presses at p_from, drags past the threshold to p_to and releases there.
	void drag(const Vector2 &p_from, const Vector2 &p_to) {
		Input::get_singleton()->parse_input_event(button(1, true, p_from));
		move_to(p_to, p_to - p_from, 1);
		Input::get_singleton()->parse_input_event(button(1, false, p_to));
	}

	// The texture draws of the last redraw, without the glyphs.
	std::vector<std::string> textures() {
		draw();
		return log->with("texture_rect ");
	}
};

#endif // ZARVO_TESTS_TABS_TEST_SUPPORT_H
