#ifndef ZARVO_TESTS_BUTTON_TEST_SUPPORT_H
#define ZARVO_TESTS_BUTTON_TEST_SUPPORT_H

// What the button tests share: the widget fixture with every button class registered, a
// theme whose style boxes write their names into the canvas log, a recorder that logs
// the signals in the order they come, a button that logs its hooks, and the events the
// press machine reads (mouse buttons and motion, keys, "ui_accept").

#include <string>
#include <vector>

#include "scene/gui/base_button.h"
#include "scene/gui/button.h"
#include "scene/gui/button_group.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/link_button.h"
#include "scene/gui/shortcut.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/tool_button.h"
#include "scene/resources/bit_map.h"
#include "tests/scene/gui/widget_test_support.h"

inline std::vector<std::string> &button_log() {
	static std::vector<std::string> log;
	return log;
}

// A style box with margins that writes its name and rectangle into the canvas log.
class MarkedStyleBox : public StyleBox {
	ZARVO_CLASS(MarkedStyleBox, StyleBox);

public:
	static WidgetCallLog *target;
	std::string mark;

	float get_style_margin(Margin) const override { return 0; }
	void draw(RID, const Rect2 &p_rect) const override {
		if (target) {
			target->calls.push_back("style " + mark + " " + CanvasItemCallLog::str(p_rect));
		}
	}
	static Ref<MarkedStyleBox> make(const std::string &p_mark, float p_left, float p_top, float p_right, float p_bottom) {
		Ref<MarkedStyleBox> s;
		s.create_new();
		s->mark = p_mark;
		s->set_default_margin(MARGIN_LEFT, p_left);
		s->set_default_margin(MARGIN_TOP, p_top);
		s->set_default_margin(MARGIN_RIGHT, p_right);
		s->set_default_margin(MARGIN_BOTTOM, p_bottom);
		return s;
	}
};
inline WidgetCallLog *MarkedStyleBox::target = nullptr;

// Logs every signal it is connected to, with its argument, as "<source> <signal>[ arg]".
class SignalRecorder : public Object {
	ZARVO_CLASS(SignalRecorder, Object);

public:
	void _on0(const String &p_what) { button_log().push_back(p_what.utf8().get_data()); }
	void _on1(const Variant &p_arg, const String &p_what) {
		std::string arg;
		if (p_arg.get_type() == Variant::OBJECT) {
			const Node *n = Object::cast_to<Node>(p_arg.operator Object *());
			arg = n ? node_name(n) : "null";
		} else if (p_arg.get_type() == Variant::BOOL) {
			arg = p_arg.operator bool() ? "true" : "false";
		} else {
			arg = String(p_arg).utf8().get_data();
		}
		button_log().push_back(std::string(p_what.utf8().get_data()) + " " + arg);
	}

	static Vector<Variant> bound(const std::string &p_what) {
		Vector<Variant> binds;
		binds.push_back(String(p_what.c_str()));
		return binds;
	}
	void watch(BaseButton *p_button) {
		const std::string name = node_name(p_button);
		for (const char *s : { "button_down", "pressed", "button_up" }) {
			p_button->connect(s, this, "_on0", bound(name + " " + s));
		}
		p_button->connect("toggled", this, "_on1", bound(name + " toggled"));
	}
	void watch(const Ref<ButtonGroup> &p_group, const char *p_name) {
		p_group->connect("pressed", this, "_on1", bound(std::string(p_name) + " pressed"));
	}

protected:
	static void register_methods() {
		ClassDB::bind_method("_on0", &SignalRecorder::_on0);
		ClassDB::bind_method("_on1", &SignalRecorder::_on1);
	}
};

// A button that logs its activation and toggle hooks, before the signals they precede.
class HookButton : public Button {
	ZARVO_CLASS(HookButton, Button);

protected:
	void pressed_hook() override { button_log().push_back(node_name(this) + " hook"); }
	void toggled_hook(bool p_pressed) override {
		button_log().push_back(node_name(this) + " toggled_hook " + (p_pressed ? "true" : "false"));
	}
};

class ButtonFixture : public WidgetFixture {
protected:
	SignalRecorder *recorder = nullptr;

	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		ClassDB::register_class<BitMap>();
		ClassDB::register_class<ShortCut>();
		ClassDB::register_class<ButtonGroup>();
		ClassDB::register_virtual_class<BaseButton>();
		ClassDB::register_class<Button>();
		ClassDB::register_class<ToolButton>();
		ClassDB::register_class<CheckBox>();
		ClassDB::register_class<CheckButton>();
		ClassDB::register_class<LinkButton>();
		ClassDB::register_class<TextureButton>();
		MarkedStyleBox::register_class_entry();
		SignalRecorder::register_class_entry();
		HookButton::register_class_entry();
	}

	void SetUp() override {
		WidgetFixture::SetUp();
		MarkedStyleBox::target = log;
		recorder = new_object<SignalRecorder>();
		button_log().clear();
		for (const char *type : { "Button", "HookButton", "ToolButton", "CheckBox", "CheckButton" }) {
			theme_button(type);
		}
		theme->set_font("font", "LinkButton", font);
		theme->set_stylebox("focus", "LinkButton", MarkedStyleBox::make("focus", 0, 0, 0, 0));
		theme->set_color("font_color", "LinkButton", Color(1, 1, 1, 1));
		theme->set_color("font_color_hover", "LinkButton", Color(0, 1, 0, 1));
		theme->set_color("font_color_pressed", "LinkButton", Color(1, 0, 0, 1));
		theme->set_color("font_color_disabled", "LinkButton", Color(0, 0, 1, 1));
		theme->set_constant("underline_spacing", "LinkButton", 2);
	}

	void TearDown() override {
		MarkedStyleBox::target = nullptr;
		WidgetFixture::TearDown();
		free_object(recorder);
		button_log().clear();
	}

	// Left 4, top 2, right 6, bottom 2 for every box but "pressed" (5, 3, 5, 3).
	void theme_button(const char *p_type) {
		for (const char *box : { "normal", "hover", "disabled", "focus" }) {
			theme->set_stylebox(box, p_type, MarkedStyleBox::make(box, 4, 2, 6, 2));
		}
		theme->set_stylebox("pressed", p_type, MarkedStyleBox::make("pressed", 5, 3, 5, 3));
		theme->set_stylebox("hover_pressed", p_type, MarkedStyleBox::make("themed_hover_pressed", 4, 2, 6, 2));
		theme->set_font("font", p_type, font);
		theme->set_color("font_color", p_type, Color(1, 1, 1, 1));
		theme->set_color("font_color_hover", p_type, Color(0, 1, 0, 1));
		theme->set_color("font_color_pressed", p_type, Color(1, 0, 0, 1));
		theme->set_color("font_color_disabled", p_type, Color(0, 0, 1, 1));
		theme->set_constant("hseparation", p_type, 3);
	}

	// What the last redraw drew: the commands but the canvas item's own settings.
	std::vector<std::string> drawn_commands() {
		std::vector<std::string> out;
		for (const std::string &c : draw()) {
			if (c.compare(0, 17, "canvas_item_clear") != 0 && c.compare(0, 16, "canvas_item_set_") != 0) {
				out.push_back(c);
			}
		}
		return out;
	}

	// The button's look as "<box>" of its first style draw, or "-" with none.
	std::string look() {
		for (const std::string &c : draw()) {
			if (c.compare(0, 6, "style ") == 0 && c.compare(0, 12, "style focus ") != 0) {
				return c.substr(6, c.find(' ', 6) - 6);
			}
		}
		return "-";
	}

	template <class T = Button>
	T *add_button(const char *p_name, const Rect2 &p_rect = Rect2(0, 0, 50, 20)) {
		T *b = add<T>(p_rect, p_name);
		recorder->watch(b);
		return b;
	}

	static Ref<InputEvent> motion(const Vector2 &p_at) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		return mm;
	}
	static Ref<InputEventKey> key(uint32_t p_scancode, bool p_pressed, bool p_echo = false, bool p_control = false) {
		Ref<InputEventKey> k(new_object<InputEventKey>());
		k->set_scancode(p_scancode);
		k->set_pressed(p_pressed);
		k->set_echo(p_echo);
		k->set_control(p_control);
		return k;
	}
	static Ref<ShortCut> shortcut_of(const Ref<InputEvent> &p_event, const char *p_name = "") {
		Ref<ShortCut> s;
		s.create_new();
		s->set_shortcut(p_event);
		s->set_name(p_name);
		return s;
	}
	// A press then a release inside, straight into the button's input handler.
	static void click(BaseButton *p_button, int p_index = 1, const Vector2 &p_at = Vector2(5, 5)) {
		p_button->call("_gui_input", button(p_index, true, p_at));
		p_button->call("_gui_input", button(p_index, false, p_at));
	}
	static void input(BaseButton *p_button, const Ref<InputEvent> &p_event) { p_button->call("_gui_input", p_event); }

	static std::vector<std::string> take_log() {
		std::vector<std::string> out = button_log();
		button_log().clear();
		return out;
	}
};

#endif // ZARVO_TESTS_BUTTON_TEST_SUPPORT_H
