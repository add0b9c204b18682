#ifndef ZARVO_TESTS_TEXT_EDIT_TEST_SUPPORT_H
#define ZARVO_TESTS_TEXT_EDIT_TEST_SUPPORT_H

// What the text editor tests share: the widget fixture (8 x 16 bitmap font) with the
// editor's theme items, distinct colours for the colouring classes, and a recorder of
// the editor's signals that can run an edit of its own from inside a handler.

#include <functional>
#include <string>
#include <vector>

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

class TextEditSignals : public Object {
	ZARVO_CLASS(TextEditSignals, Object);

public:
	std::vector<std::string> log;
	std::vector<int> toggled;
	std::function<void()> on_text_changed;
	std::function<void()> on_breakpoint_toggled;

	void _cursor_changed() { log.push_back("cursor_changed"); }
	void _text_changed() {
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
		theme->set_stylebox("normal", "TextEdit", empty);
		theme->set_font("font", "TextEdit", font);
		theme->set_color("font_color", "TextEdit", font_color);
		theme->set_color("symbol_color", "TextEdit", symbol_color);
		theme->set_color("number_color", "TextEdit", number_color);
		theme->set_color("function_color", "TextEdit", function_color);
		theme->set_color("member_variable_color", "TextEdit", member_color);
		theme->set_constant("line_spacing", "TextEdit", 0);
		signals = new_object<TextEditSignals>();
	}

	void TearDown() override {
		// The clipboard outlives the test: leave it as empty as it was.
		OS::get_singleton()->set_clipboard(String());
		WidgetFixture::TearDown();
		free_object(signals);
	}

	// An editor in the tree, 200 x 160: ten rows of 16 pixels.
	TextEdit *editor(const char *p_text = "", const Rect2 &p_rect = Rect2(0, 0, 200, 160)) {
		TextEdit *te = add<TextEdit>(p_rect, "edit");
		te->set_text(p_text);
		te->_update_scrollbars();
		queue->flush();
		signals->watch(te);
		return te;
	}

	static std::string str(const String &p_text) { return p_text.utf8().get_data(); }
};

#endif // ZARVO_TESTS_TEXT_EDIT_TEST_SUPPORT_H
