/*
 * Shows a range's value as text in a line edit, with an up and down icon beside it, and changes it
 * by typing, clicks, the wheel, a held button or a vertical drag. Typed text is evaluated as an
 * expression, and value_changed_hook then rewrites it in the standard form. A left press takes one
 * step and arms both the repeat timer and a possible drag; once a drag is active the timer stops
 * repeating, and the release ends both. The line edit and the timer are child nodes held through
 * parts that can turn up empty, so their users check for null.
 */
#include "scene/gui/spin_box.h"

#include <cmath>

#include "core/class_db.h"
#include "core/math/expression.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/timer.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"

SpinBox::SpinBox() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	LineEdit *line_edit = new_object<LineEdit>();
	line_edit_part = line_edit;
	add_child(line_edit);
	line_edit->set_anchors_and_margins_preset(PRESET_WIDE);
	line_edit->set_mouse_filter(MOUSE_FILTER_PASS);
	// Deferred, so the handler runs after the line edit has finished with the signal and may
	// freely replace its text.
	line_edit->connect("text_entered", this, "_text_entered", Vector<Variant>(), CONNECT_DEFERRED);
	line_edit->connect(sn->focus_exited, this, "_line_edit_focus_exit", Vector<Variant>(), CONNECT_DEFERRED);
	line_edit->connect(sn->gui_input, this, "_line_edit_input");

	Timer *range_click_timer = new_object<Timer>();
	range_click_timer_part = range_click_timer;
	// Signals reach their handlers by name, so each handler named here must also be bound in
	// register_methods.
	range_click_timer->connect("timeout", this, "_range_click_timeout");
	add_child(range_click_timer);
}

SpinBox::~SpinBox() {}

// Gives the position of the first non-zero decimal of the step: 0.01 gives 2 and 5 gives 0. The
// thresholds lie just under the powers of ten, so a step stored slightly low still counts. A step
// under 1e-13, zero included, gives 16.
int SpinBox::step_decimals(double p_step) {
	static const double thresholds[10] = { 0.9999, 0.09999, 0.009999, 0.0009999, 0.00009999, 0.000009999, 0.0000009999,
		0.00000009999, 0.000000009999, 0.0000000009999 };
	if (p_step < 1e-13) {
		return 16;
	}
	const double a = std::fabs(p_step);
	const double f = a - std::floor(a);
	for (int k = 0; k < 10; k++) {
		if (f >= thresholds[k]) {
			return k;
		}
	}
	return 0;
}

// Reads the current value and ignores the argument, so callers pass 0 merely to refresh the text.
// With prefix "x", suffix "px", value 5 and step 1 the text becomes "x 5 px".
void SpinBox::value_changed_hook(double p_value) {
	(void)p_value;
	String value_text = String::num(get_value(), step_decimals(get_step()));
	if (!prefix.empty()) {
		value_text = prefix + " " + value_text;
	}
	if (!suffix.empty()) {
		value_text += " " + suffix;
	}
	if (LineEdit *line_edit = line_edit_part.get()) {
		line_edit->set_text(value_text);
	}
}

void SpinBox::_text_entered(const String &p_text) {
	Ref<Expression> expression;
	expression.create_new();
	// Typed text is arithmetic: objects stay refused (the default), and nothing typed may
	// print or reach methods by name.
	expression->set_builtin_disabled(Expression::TEXT_PRINT, true);
	expression->set_builtin_disabled(Expression::TEXT_PRINTERR, true);
	expression->set_builtin_disabled(Expression::TEXT_PRINTRAW, true);
	expression->set_builtin_disabled(Expression::FUNC_FUNCREF, true);

	String source = p_text;
	const String start = prefix + " ";
	const String end = " " + suffix;
	// Takes off what value_changed_hook added, space included, as it would not parse: "x 5 + 3 px"
	// becomes "5 + 3", which sets 8.
	if (source.begins_with(start)) {
		source = source.substr(start.length());
	}
	if (source.ends_with(end)) {
		source = source.left(source.length() - end.length());
	}
	if (expression->parse(source) != OK) {
		// Text that does not parse stays in the field as typed, and the value is kept.
		return;
	}
	const Variant result = expression->execute(Array(), nullptr, false);
	// A number only: other values would convert to some number the user never typed.
	if (result.get_type() == Variant::INT || result.get_type() == Variant::REAL) {
		set_value(double(result));
	}
	// Needed even when the value stays the same: "2 + 3" typed over a value of 5 must turn back
	// into "5", and a result that is no number must give way to the current value.
	value_changed_hook(0);
}

void SpinBox::_line_edit_focus_exit() {
	LineEdit *line_edit = line_edit_part.get();
	if (!line_edit) {
		return;
	}
	const PopupMenu *menu = line_edit->get_menu();
	if (menu && menu->is_visible()) {
		// Opening the line edit's own menu takes its focus too; applying now would rewrite the
		// text the menu is to act on.
		return;
	}
	_text_entered(line_edit->get_text());
}

void SpinBox::apply() {
	// Without its line edit there is no typed text to apply.
	if (LineEdit *line_edit = line_edit_part.get()) {
		_text_entered(line_edit->get_text());
	}
}

// Shared by the button release and by leaving the tree, so the mouse does not stay captured after
// either.
void SpinBox::_end_drag() {
	drag_active = false;
	if (Input *input = Input::get_singleton()) {
		input->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
		input->warp_mouse_position(drag_origin);
	}
}

void SpinBox::_gui_input(const Ref<InputEvent> &p_event) {
	if (p_event.is_null() || !is_editable()) {
		return;
	}
	LineEdit *line_edit = line_edit_part.get();
	// The wheel steps a field that has focus; without the line edit the arrows still step.
	const bool focused = line_edit ? line_edit->has_focus() : has_focus();
	const auto take_focus = [&]() {
		if (line_edit) {
			line_edit->grab_focus();
		}
	};
	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		// The upper half of the control counts up, the lower half down.
		const bool upper = b->get_position().y < get_size().y / 2;
		if (b->is_pressed()) {
			switch (b->get_button_index()) {
				case BUTTON_LEFT:
					take_focus();
					set_value(get_value() + (upper ? get_step() : -get_step()));
					if (Timer *range_click_timer = range_click_timer_part.get()) {
						// The first repeat waits 0.6 seconds, so a short click makes a single
						// step. The wait is set again on each press because _range_click_timeout
						// shortens it.
						range_click_timer->set_wait_time(0.6f);
						range_click_timer->set_one_shot(true);
						range_click_timer->start();
					}
					// Only allows a drag; it begins once the pointer has moved more than 2 pixels
					// from here.
					drag_allowed = true;
					drag_origin = b->get_position();
					break;
				case BUTTON_RIGHT:
					take_focus();
					set_value(upper ? get_max() : get_min());
					break;
				case BUTTON_WHEEL_UP:
					// Without focus the wheel event is left unaccepted and the value untouched.
					if (focused) {
						set_value(get_value() + get_step() * b->get_factor());
						accept_event();
					}
					break;
				case BUTTON_WHEEL_DOWN:
					if (focused) {
						set_value(get_value() - get_step() * b->get_factor());
						accept_event();
					}
					break;
				default:
					break;
			}
		} else if (b->get_button_index() == BUTTON_LEFT) {
			if (Timer *range_click_timer = range_click_timer_part.get()) {
				range_click_timer->stop();
			}
			if (drag_active) {
				_end_drag();
			}
			drag_allowed = false;
		}
		return;
	}

	if (const InputEventMouseMotion *m = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (!(m->get_button_mask() & BUTTON_MASK_LEFT)) {
			return;
		}
		if (drag_active) {
			drag_distance += m->get_relative().y;
			// Grows faster than the distance, for fine control near the start and quick travel
			// further on. With a step of 1, dragging up 10 pixels adds about 0.63, and 100 pixels
			// about 39.8. Upward motion is negative, hence the change of sign.
			float d = -0.01f * std::pow(std::fabs(drag_distance), 1.8f);
			if (drag_distance < 0) {
				d = -d;
			}
			// Starts from the value at the drag's beginning, so fractions of a step add up over
			// many small motions and are not rounded away one by one.
			double v = double(drag_base_value) + get_step() * double(d);
			v = MAX(v, get_min());
			v = MIN(v, get_max());
			set_value(v);
		} else if (drag_allowed && drag_origin.distance_to(m->get_position()) > 2) {
			if (Input *input = Input::get_singleton()) {
				input->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
			}
			drag_active = true;
			drag_base_value = float(get_value());
			// The pixels that led up to the drag are not counted, so the value does not jump as it
			// starts.
			drag_distance = 0;
		}
	}
}

// Runs first after the 0.6 second wait, then every 0.075 seconds. A button held for one second
// makes 7 steps: one at the press, one at 0.6 and five more up to 0.975. It stops itself if a drag
// has begun or the button is no longer down.
void SpinBox::_range_click_timeout() {
	Timer *range_click_timer = range_click_timer_part.get();
	if (!range_click_timer) {
		return;
	}
	Input *input = Input::get_singleton();
	if (!drag_active && input && input->is_mouse_button_pressed(BUTTON_LEFT)) {
		const bool upper = get_local_mouse_position().y < get_size().y / 2;
		set_value(get_value() + (upper ? get_step() : -get_step()));
		if (range_click_timer->is_one_shot()) {
			range_click_timer->set_wait_time(0.075f);
			range_click_timer->set_one_shot(false);
			range_click_timer->start();
		}
	} else {
		range_click_timer->stop();
	}
}

void SpinBox::_apply_icon_width() {
	const Ref<Texture> updown = get_icon("updown");
	const int w = updown.is_valid() ? updown->get_width() : 0;
	// Called on every draw, so the margin is touched only when the width differs. A 16 pixel icon
	// sets the right margin to -16, which keeps that strip free for the icon.
	if (w != icon_width) {
		if (LineEdit *line_edit = line_edit_part.get()) {
			line_edit->set_margin(MARGIN_RIGHT, float(-w));
		}
		icon_width = w;
	}
}

void SpinBox::_notification(int p_what) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_apply_icon_width();
			value_changed_hook(0);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (drag_active) {
				// The release may never arrive once the control is out of the tree.
				_end_drag();
			}
		} break;
		case NOTIFICATION_DRAW: {
			_apply_icon_width();
			const Ref<Texture> updown = get_icon("updown");
			if (updown.is_valid()) {
				const int w = gui_int(get_size().x);
				const int h = gui_int(get_size().y);
				// Right-aligned in the strip that _apply_icon_width keeps free, and centred
				// vertically.
				updown->draw(get_canvas_item(), Point2(float(w - updown->get_width()), float((h - updown->get_height()) / 2)));
			}
		} break;
		case NOTIFICATION_THEME_CHANGED: {
			call_deferred(sn->minimum_size_changed);
			if (LineEdit *line_edit = line_edit_part.get()) {
				line_edit->call_deferred(sn->minimum_size_changed);
			}
		} break;
		default:
			break;
	}
}

Size2 SpinBox::get_minimum_size() const {
	const LineEdit *line_edit = line_edit_part.get();
	Size2 ms = line_edit ? line_edit->get_combined_minimum_size() : Size2();
	// Uses the width last applied to the margin, so the two agree: a line edit of 58 with an icon
	// of 16 asks for 74.
	ms.x += float(icon_width);
	return ms;
}

void SpinBox::set_align(int p_align) {
	if (LineEdit *line_edit = line_edit_part.get()) {
		line_edit->set_align(LineEdit::Align(p_align));
		// Keeps what the line edit reports, not the argument, so get_align gives the same answer
		// if the line edit is gone later.
		align = int(line_edit->get_align());
	} else {
		align = p_align;
	}
}

int SpinBox::get_align() const {
	const LineEdit *line_edit = line_edit_part.get();
	return line_edit ? int(line_edit->get_align()) : align;
}

void SpinBox::set_suffix(const String &p_suffix) {
	suffix = p_suffix;
	value_changed_hook(0);
}

void SpinBox::set_prefix(const String &p_prefix) {
	prefix = p_prefix;
	value_changed_hook(0);
}

void SpinBox::set_editable(bool p_editable) {
	editable = p_editable;
	if (LineEdit *line_edit = line_edit_part.get()) {
		line_edit->set_editable(p_editable);
	}
}

bool SpinBox::is_editable() const {
	const LineEdit *line_edit = line_edit_part.get();
	// The line edit's own state comes first, so a change made directly on it also governs the
	// arrows and the wheel. The stored flag serves only when there is no line edit.
	return line_edit ? line_edit->is_editable() : editable;
}

void SpinBox::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_gui_input", &SpinBox::_gui_input);
	ClassDB::bind_method("_text_entered", &SpinBox::_text_entered);
	ClassDB::bind_method("set_align", &SpinBox::set_align);
	ClassDB::bind_method("get_align", &SpinBox::get_align);
	ClassDB::bind_method("set_suffix", &SpinBox::set_suffix);
	ClassDB::bind_method("get_suffix", &SpinBox::get_suffix);
	ClassDB::bind_method("set_prefix", &SpinBox::set_prefix);
	ClassDB::bind_method("get_prefix", &SpinBox::get_prefix);
	ClassDB::bind_method("set_editable", &SpinBox::set_editable);
	ClassDB::bind_method("is_editable", &SpinBox::is_editable);
	ClassDB::bind_method("apply", &SpinBox::apply);
	ClassDB::bind_method("_line_edit_focus_exit", &SpinBox::_line_edit_focus_exit);
	ClassDB::bind_method("get_line_edit", &SpinBox::get_line_edit);
	ClassDB::bind_method("_line_edit_input", &SpinBox::_line_edit_input);
	ClassDB::bind_method("_range_click_timeout", &SpinBox::_range_click_timeout);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"), "set_align",
			"get_align");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "prefix"), "set_prefix", "get_prefix");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "suffix"), "set_suffix", "get_suffix");
}

// Null when the line edit is gone. It remains a child of this control, so callers must not free it
// as their own.
LineEdit *SpinBox::get_line_edit() const {
	return line_edit_part.get();
}

Timer *SpinBox::get_range_click_timer() const {
	return range_click_timer_part.get();
}
