#ifndef ZARVO_TESTS_LINE_EDIT_TEST_SUPPORT_H
#define ZARVO_TESTS_LINE_EDIT_TEST_SUPPORT_H

// What the text field tests share: the popup fixture with the text fields registered, a
// "LineEdit" theme whose style boxes have margins 4, 2, 6, 2 (so the text starts at x 4
// and a 100-pixel field has 90 pixels for 8-pixel characters; six spaces of minimum width
// keep the field at the size it is given), a 10 x 10 clear icon, the
// events as the input singleton delivers them, and the signals of a field logged.

#include "core/math/expression.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/spin_box.h"
#include "tests/scene/gui/popup_test_support.h"

namespace line_edit_keys {
constexpr uint32_t BACKSPACE = SPKEY | 0x04;
constexpr uint32_t DELETE = SPKEY | 0x08;
constexpr uint32_t KP_4 = SPKEY | 0x8A;
} // namespace line_edit_keys

class LineEditFixture : public PopupFixture {
protected:
	static void SetUpTestSuite() {
		PopupFixture::SetUpTestSuite();
		ClassDB::register_class<LineEdit>();
		ClassDB::register_class<SpinBox>();
		// The spin box evaluates through it; registered here rather than by its first use.
		ClassDB::register_class<Expression>();
	}

	Ref<ImageTexture> clear_icon;

	void SetUp() override {
		PopupFixture::SetUp();
		root->set_attach_to_screen_rect(Rect2(0, 0, 200, 100));
		root->set_size(Size2(200, 100));
		for (const char *box : { "normal", "read_only", "focus" }) {
			theme->set_stylebox(box, "LineEdit", MarkedStyleBox::make(box, 4, 2, 6, 2));
		}
		theme->set_font("font", "LineEdit", font);
		theme->set_color("font_color", "LineEdit", Color(1, 1, 1, 1));
		theme->set_color("font_color_uneditable", "LineEdit", Color(0.5, 0.5, 0.5, 1));
		theme->set_color("font_color_selected", "LineEdit", Color(0, 0, 0, 1));
		theme->set_color("selection_color", "LineEdit", Color(0, 0, 1, 1));
		theme->set_color("cursor_color", "LineEdit", Color(1, 0, 0, 1));
		theme->set_color("clear_button_color", "LineEdit", Color(0, 1, 0, 1));
		theme->set_color("clear_button_color_pressed", "LineEdit", Color(0, 0.5, 0, 1));
		theme->set_constant("minimum_spaces", "LineEdit", 6);
		clear_icon = texture(10, 10);
		theme->set_icon("clear", "LineEdit", clear_icon);
		theme->set_icon("updown", "SpinBox", texture(16, 16));
		services.input->set_main_loop(tree);
		OS::get_singleton()->set_clipboard(String());
	}

	void TearDown() override {
		services.input->set_main_loop(nullptr);
		OS::get_singleton()->set_clipboard(String());
		clear_icon.unref();
		PopupFixture::TearDown();
	}

	// A field 100 x 20 at the origin, its signals logged as "<name> <signal>[ text]".
	LineEdit *add_field(const char *p_name = "le", const Rect2 &p_rect = Rect2(0, 0, 100, 20)) {
		LineEdit *le = add<LineEdit>(p_rect, p_name);
		watch_field(le);
		return le;
	}
	void watch_field(LineEdit *p_field) {
		const std::string name = node_name(p_field);
		p_field->connect("text_changed", recorder, "_on1", SignalRecorder::bound(name + " text_changed"));
		p_field->connect("text_entered", recorder, "_on1", SignalRecorder::bound(name + " text_entered"));
		p_field->connect("text_change_rejected", recorder, "_on0", SignalRecorder::bound(name + " rejected"));
	}

	// A key press through the input singleton, delivered at the next flush.
	void press(uint32_t p_scancode, CharType p_unicode = 0, bool p_control = false, bool p_shift = false, bool p_alt = false) {
		Ref<InputEventKey> k = key(p_scancode, true, false, p_control);
		k->set_unicode(p_unicode);
		k->set_shift(p_shift);
		k->set_alt(p_alt);
		Input::get_singleton()->parse_input_event(k);
		queue->flush();
	}
	void type(const char *p_text) {
		for (const char *c = p_text; *c; c++) {
			const CharType ch = CharType(*c);
			press(ch >= 'a' && ch <= 'z' ? ch - 32 : ch, ch);
		}
	}
	void ctrl(char p_key, bool p_shift = false) { press(uint32_t(p_key), 0, true, p_shift); }

	// Whether the focused field consumed the event, routed by the tree.
	bool consumed(LineEdit *p_field, const Ref<InputEvent> &p_event) {
		p_field->grab_focus();
		tree->input_event(p_event);
		return tree->is_input_handled();
	}
	static Ref<InputEventKey> key_event(uint32_t p_scancode, CharType p_unicode = 0, bool p_control = false, bool p_shift = false,
			bool p_alt = false) {
		Ref<InputEventKey> k = key(p_scancode, true, false, p_control);
		k->set_unicode(p_unicode);
		k->set_shift(p_shift);
		k->set_alt(p_alt);
		return k;
	}
	static Ref<InputEventMouseButton> mouse(int p_button, bool p_pressed, const Vector2 &p_at, bool p_double = false) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(p_button);
		mb->set_pressed(p_pressed);
		mb->set_position(p_at);
		mb->set_global_position(p_at);
		mb->set_doubleclick(p_double);
		return mb;
	}
	static Ref<InputEventMouseMotion> drag_motion(const Vector2 &p_at, const Vector2 &p_relative = Vector2()) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		mm->set_relative(p_relative);
		mm->set_button_mask(BUTTON_MASK_LEFT);
		return mm;
	}
};

#endif // ZARVO_TESTS_LINE_EDIT_TEST_SUPPORT_H
