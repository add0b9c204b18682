/*
 * Sets up an editor inside a small scene tree and drives it with made-up key and mouse events,
 * while a recorder logs the signals it sends. SetUp fills the theme and connects the input
 * singleton to the tree; editor() then adds an editor and starts recording once its text is in
 * place. press(), type() and click() build events and pass them through route(), which flushes the
 * message queue before it returns, so a test can check the result straight away.
 */
#ifndef ZARVO_TESTS_TEXT_EDIT_TEST_SUPPORT_H
#define ZARVO_TESTS_TEXT_EDIT_TEST_SUPPORT_H

// What the text editor tests share: the widget fixture (8 x 16 bitmap font) with the
// editor's theme items, distinct colours for the colouring classes, and a recorder of
// the editor's signals that can run an edit of its own from inside a handler.

#include <functional>
#include <string>
#include <vector>

#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/popup.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/range.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/shortcut.h"
#include "scene/gui/text_edit.h"
#include "scene/main/timer.h"
#include "tests/scene/gui/widget_test_support.h"
#include "tests/test_utils.h"

// Keeps the signals in the order they arrive; toggled repeats the breakpoint rows as plain
// numbers.
class TextEditSignals : public Object {
	ZARVO_CLASS(TextEditSignals, Object);

public:
	std::vector<std::string> log;
	std::vector<int> toggled;
	std::function<void()> on_text_changed;
	std::function<void()> on_breakpoint_toggled;

	void _cursor_changed() { log.push_back("cursor_changed"); }
	void _text_changed() {
		// Logged before the hook runs, so signals caused by an edit inside the hook come after
		// this entry. A hook that changes the text can land here again and has to limit itself.
		log.push_back("text_changed");
		if (on_text_changed) {
			on_text_changed();
		}
	}
	void _breakpoint_toggled(int p_row) {
		log.push_back("breakpoint_toggled " + std::to_string(p_row));
		toggled.push_back(p_row);
		if (on_breakpoint_toggled) {
			on_breakpoint_toggled();
		}
	}
	// Connects by method name, so each name must match one bound in register_methods().
	void watch(TextEdit *p_edit) {
		p_edit->connect("cursor_changed", this, "_cursor_changed");
		p_edit->connect("text_changed", this, "_text_changed");
		p_edit->connect("breakpoint_toggled", this, "_breakpoint_toggled");
	}

protected:
	static void register_methods() {
		ClassDB::bind_method("_cursor_changed", &TextEditSignals::_cursor_changed);
		ClassDB::bind_method("_text_changed", &TextEditSignals::_text_changed);
		ClassDB::bind_method("_breakpoint_toggled", &TextEditSignals::_breakpoint_toggled);
	}
};

class TextEditFixture : public WidgetFixture {
protected:
	// The colouring classes, each told apart by its red component.
	const Color font_color = Color(0.1f, 0, 0, 1);
	const Color symbol_color = Color(0.2f, 0, 0, 1);
	const Color number_color = Color(0.3f, 0, 0, 1);
	const Color function_color = Color(0.4f, 0, 0, 1);
	const Color member_color = Color(0.5f, 0, 0, 1);
	TextEditSignals *signals = nullptr;

	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		ClassDB::register_class<ShortCut>();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<HScrollBar>();
		ClassDB::register_class<VScrollBar>();
		ClassDB::register_class<Timer>();
		ClassDB::register_class<Popup>();
		ClassDB::register_class<PopupMenu>();
		ClassDB::register_class<TextEdit>();
		TextEditSignals::register_class_entry();
	}

	void SetUp() override {
		WidgetFixture::SetUp();
		Ref<StyleBoxEmpty> empty;
		empty.create_new();
		// An empty box draws nothing of its own behind the text.
		theme->set_stylebox("normal", "TextEdit", empty);
		theme->set_font("font", "TextEdit", font);
		theme->set_color("font_color", "TextEdit", font_color);
		theme->set_color("symbol_color", "TextEdit", symbol_color);
		theme->set_color("number_color", "TextEdit", number_color);
		theme->set_color("function_color", "TextEdit", function_color);
		theme->set_color("member_variable_color", "TextEdit", member_color);
		// Without extra spacing a row is exactly the font's 16 pixels, so an editor 160 high shows
		// 160 / 16 = 10 rows. Tests that compute click positions rely on this.
		theme->set_constant("line_spacing", "TextEdit", 0);
		signals = new_object<TextEditSignals>();
		root->set_attach_to_screen_rect(Rect2(0, 0, 400, 300));
		root->set_size(Size2(400, 300));
		// The singleton passes parsed events to this main loop; route() depends on it.
		services.input->set_main_loop(tree);
	}

	void TearDown() override {
		// The clipboard outlives the test: leave it as empty as it was.
		OS::get_singleton()->set_clipboard(String());
		// The input singleton lets go of the tree before the base teardown, so it keeps no pointer
		// to it. The recorder is freed last, as editors may stay connected to it until then.
		services.input->set_main_loop(nullptr);
		WidgetFixture::TearDown();
		free_object(signals);
	}

	// An editor in the tree, 200 x 160: ten rows of 16 pixels.
	TextEdit *editor(const char *p_text = "", const Rect2 &p_rect = Rect2(0, 0, 200, 160)) {
		TextEdit *te = add<TextEdit>(p_rect, "edit");
		te->set_text(p_text);
		te->_update_scrollbars();
		queue->flush();
		// Connected only after the text is set and the queue flushed, so the signals from filling
		// the editor, deferred ones included, do not show up in the log.
		signals->watch(te);
		return te;
	}

	// The UTF-8 buffer is a temporary; the returned string copies it before it goes away.
	static std::string str(const String &p_text) { return p_text.utf8().get_data(); }

	// Keys the shared key list does not name.
	static constexpr uint32_t BACKSPACE = SPKEY | 0x04;
	static constexpr uint32_t INSERT = SPKEY | 0x07;
	static constexpr uint32_t DEL = SPKEY | 0x08;
	static constexpr uint32_t MENU_KEY = SPKEY | 0x2E;
	// Bit flags, to be combined with |: CTRL | SHIFT is 3. They are passed as int because such a
	// sum is not an enumerator.
	enum Mods {
		NONE = 0,
		CTRL = 1,
		SHIFT = 2,
		ALT = 4,
	};

	// Builds a key press; no release follows. A p_unicode of 0 stands for a key that types no
	// character.
	static Ref<InputEventKey> key_event(uint32_t p_scancode, int p_mods = NONE, CharType p_unicode = 0) {
		Ref<InputEventKey> k(new_object<InputEventKey>());
		k->set_scancode(p_scancode);
		k->set_unicode(p_unicode);
		k->set_pressed(true);
		k->set_control((p_mods & CTRL) != 0);
		k->set_shift((p_mods & SHIFT) != 0);
		k->set_alt((p_mods & ALT) != 0);
		return k;
	}
	static Ref<InputEventMouseButton> mouse(int p_button, bool p_pressed, const Vector2 &p_at, int p_mods = NONE,
			bool p_double = false, float p_factor = 1) {
		Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
		mb->set_button_index(p_button);
		mb->set_pressed(p_pressed);
		mb->set_position(p_at);
		// Local and global position are the same because the event enters at the root; for an
		// editor placed at (0, 0) they are also its own coordinates.
		mb->set_global_position(p_at);
		mb->set_doubleclick(p_double);
		mb->set_factor(p_factor);
		mb->set_control((p_mods & CTRL) != 0);
		mb->set_shift((p_mods & SHIFT) != 0);
		mb->set_alt((p_mods & ALT) != 0);
		// Only a left press sets the held-button mask, so a release arrives with no button held.
		if (p_pressed && p_button == BUTTON_LEFT) {
			mb->set_button_mask(BUTTON_MASK_LEFT);
		}
		return mb;
	}

	// A key through the input singleton to the focused editor.
	bool press(uint32_t p_scancode, int p_mods = NONE, CharType p_unicode = 0) {
		return route(key_event(p_scancode, p_mods, p_unicode));
	}
	void type(const char *p_text) {
		for (const char *c = p_text; *c; c++) {
			const CharType ch = CharType(*c);
			// Lower-case letters are sent with the scancode of their capital: 'a' is 97, so the
			// scancode is 65 and the character stays 97. Other characters use their own code for
			// both, and no Shift is set for capitals.
			press(ch >= 'a' && ch <= 'z' ? ch - 32 : ch, NONE, ch);
		}
	}
	// Sends press and release, but returns only whether the press was consumed. The double-click
	// flag goes on the press alone.
	bool click(const Vector2 &p_at, int p_mods = NONE, bool p_double = false) {
		const bool handled = route(mouse(BUTTON_LEFT, true, p_at, p_mods, p_double));
		route(mouse(BUTTON_LEFT, false, p_at, p_mods));
		return handled;
	}
	// Whether the tree's routing (to the focused editor, or the control under the mouse)
	// consumed the event.
	bool route(const Ref<InputEvent> &p_event) {
		Input::get_singleton()->parse_input_event(p_event);
		// Runs the deferred calls the event caused, so their effects are visible when the caller
		// goes on.
		queue->flush();
		return tree->is_input_handled();
	}
};

#endif // ZARVO_TESTS_TEXT_EDIT_TEST_SUPPORT_H
