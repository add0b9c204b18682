#ifndef ZARVO_TESTS_RANGE_TEST_SUPPORT_H
#define ZARVO_TESTS_RANGE_TEST_SUPPORT_H

// What the tests of the number-holding controls share: a log that records every signal
// connected to it as "<method> <args>", where the method name is chosen at connection
// (so "A value_changed" tells which range spoke).

#include <string>
#include <vector>

#include "core/object.h"
#include "core/os/input_event.h"
#include "scene/main/node.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/canvas_item_test_support.h"

class RangeSignalLog : public Object {
	ZARVO_CLASS(RangeSignalLog, Object);

public:
	std::vector<std::string> lines;

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		std::string line = String(p_method).utf8().get_data();
		for (int i = 0; i < p_argcount; i++) {
			line += " " + std::string(String(*p_args[i]).utf8().get_data());
		}
		lines.push_back(line);
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}

	// Connects each signal of p_source to "<p_tag> <signal>".
	void listen(Object *p_source, const char *p_tag, const std::vector<const char *> &p_signals) {
		for (const char *s : p_signals) {
			p_source->connect(StringName(s), this, StringName((std::string(p_tag) + " " + s).c_str()));
		}
	}
};

// A style box with chosen margins that logs "<tag> <rect>" for each rectangle drawn.
class DrawnStyle : public StyleBox {
	ZARVO_CLASS(DrawnStyle, StyleBox);

public:
	std::string tag;
	std::vector<std::string> *log = nullptr;

	float get_style_margin(Margin p_margin) const override {
		(void)p_margin;
		return 0.0f;
	}
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override {
		(void)p_canvas_item;
		if (log) {
			log->push_back(tag + " " + CanvasItemCallLog::str(p_rect));
		}
	}

	static Ref<DrawnStyle> make(const char *p_tag, std::vector<std::string> *p_log, float p_left = 0, float p_top = 0,
			float p_right = 0, float p_bottom = 0) {
		Ref<DrawnStyle> s;
		s.create_new();
		s->tag = p_tag;
		s->log = p_log;
		s->set_default_margin(MARGIN_LEFT, p_left);
		s->set_default_margin(MARGIN_TOP, p_top);
		s->set_default_margin(MARGIN_RIGHT, p_right);
		s->set_default_margin(MARGIN_BOTTOM, p_bottom);
		return s;
	}
};

// Input events as the controls receive them.
inline Ref<InputEvent> mouse_button(int p_button, bool p_pressed, const Vector2 &p_pos = Vector2(), float p_factor = 1.0f,
		bool p_shift = false) {
	Ref<InputEventMouseButton> e;
	e.create_new();
	e->set_button_index(p_button);
	e->set_pressed(p_pressed);
	e->set_position(p_pos);
	e->set_factor(p_factor);
	e->set_shift(p_shift);
	return e;
}

inline Ref<InputEvent> mouse_motion(const Vector2 &p_pos, const Vector2 &p_relative = Vector2()) {
	Ref<InputEventMouseMotion> e;
	e.create_new();
	e->set_position(p_pos);
	e->set_relative(p_relative);
	return e;
}

inline Ref<InputEvent> action(const char *p_action, bool p_pressed = true) {
	Ref<InputEventAction> e;
	e.create_new();
	e->set_action(p_action);
	e->set_pressed(p_pressed);
	return e;
}

inline Ref<InputEvent> pan(const Vector2 &p_delta) {
	Ref<InputEventPanGesture> e;
	e.create_new();
	e->set_delta(p_delta);
	return e;
}

#endif // ZARVO_TESTS_RANGE_TEST_SUPPORT_H
