/*
 * Turns mouse, wheel and action input into changes of a range's value, and draws the result as a
 * track, a filled area, ticks and a grabber. Input and drawing share one geometry: the grabber's
 * travel is the slider's length less the grabber's, and the ratio from 0 to 1 is spread over that
 * travel. A press records where the grab began and the ratio at that moment, and later motion is
 * measured from that pair until the release. Vertical sliders run the ratio upwards, against the y
 * axis.
 */
#include "scene/gui/slider.h"

#include <cmath>

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "scene/gui/gui_int.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

Slider::Slider(int p_orientation) :
		orientation(p_orientation) {
	set_focus_mode(FOCUS_ALL);
}

HSlider::HSlider() :
		Slider(0) {
	// With no size flags across the track, a container is not asked to stretch the slider's
	// thickness.
	set_v_size_flags(0);
}

VSlider::VSlider() :
		Slider(1) {
	set_h_size_flags(0);
}

// Along the track only the style counts; across it the larger of style and grabber wins, so the
// grabber fits. With a 4 by 6 style and a 16 by 16 grabber, a horizontal slider asks for 4 by 16.
Size2 Slider::get_minimum_size() const {
	const Ref<StyleBox> style = get_stylebox("slider");
	const Size2 m = style_minimum(style) + style_center(style);
	const int wx = gui_int(m.x);
	const int wy = gui_int(m.y);
	const Size2 g = icon_size(get_icon("grabber"));
	const int gx = gui_int(g.x);
	const int gy = gui_int(g.y);
	if (orientation == 0) {
		return Size2(float(wx), float(MAX(wy, gy)));
	}
	return Size2(float(MAX(wx, gx)), float(wy));
}

void Slider::_gui_input(const Ref<InputEvent> &p_event) {
	if (!editable || p_event.is_null()) {
		return;
	}

	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		const int button = b->get_button_index();
		if (button == 1) {
			if (b->is_pressed()) {
				const bool highlighted = hovered || has_focus();
				const Size2 g = icon_size(get_icon(highlighted ? "grabber_highlight" : "grabber"));
				const Size2 size = get_size();
				grab_position = gui_int(orientation == 0 ? b->get_position().x : b->get_position().y);
				// A slider no longer than its grabber has no travel: the press leaves the value.
				if (orientation == 0 && size.x - g.x > 0) {
					// Half a grabber is taken off so that the grabber's centre lands under the
					// pointer. With a width of 116, a grabber of 16 and a press at 58, this gives
					// (58 - 8) / 100 = 0.5.
					set_as_ratio((grab_position - 0.5 * g.x) / (size.x - g.x));
				} else if (orientation == 1 && size.y - g.y > 0) {
					// Subtracted from 1 because y grows downwards while the value grows upwards.
					set_as_ratio(1 - (grab_position - 0.5 * g.y) / (size.y - g.y));
				}
				grab_active = true;
				// Read back after the press has set it, so a drag starts from the ratio the range
				// really holds, not the one asked for.
				grab_ratio_at_click = float(get_as_ratio());
			} else {
				grab_active = false;
			}
		} else if (scrollable && b->is_pressed() && (button == 4 || button == 5)) {
			// Button 4 adds a step and button 5 takes one away, in both orientations. The wheel
			// also takes the focus, which highlights the grabber.
			grab_focus();
			set_value(button == 4 ? get_value() + get_step() : get_value() - get_step());
		}
		return;
	}

	if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (grab_active) {
			const Size2 g = icon_size(get_icon("grabber"));
			const int width = gui_int(get_size().x);
			const int height = gui_int(get_size().y);
			double motion;
			double area;
			if (orientation == 0) {
				motion = double(mm->get_position().x) - grab_position;
				area = double(width) - g.x;
			} else {
				motion = -(double(mm->get_position().y) - grab_position);
				area = double(height) - g.y;
			}
			if (area > 0) {
				// Worked out from the click and not from the last motion, so what a step rounds
				// away is not lost from one event to the next. After a click at 58 with ratio 0.5
				// and a travel of 100, a pointer at 83 gives 0.5 + 25 / 100 = 0.75.
				set_as_ratio(grab_ratio_at_click + motion / area);
			}
		}
		return;
	}

	// The first matching action wins, even when the orientation then ignores it.
	if (p_event->is_action_pressed("ui_left", true)) {
		if (orientation != 0) {
			// Leaves before accept_event, so an arrow across the track stays unaccepted.
			return;
		}
		set_value(get_value() - get_step());
	} else if (p_event->is_action_pressed("ui_right", true)) {
		if (orientation != 0) {
			return;
		}
		set_value(get_value() + get_step());
	} else if (p_event->is_action_pressed("ui_up", true)) {
		if (orientation != 1) {
			return;
		}
		set_value(get_value() + get_step());
	} else if (p_event->is_action_pressed("ui_down", true)) {
		if (orientation != 1) {
			return;
		}
		set_value(get_value() - get_step());
	} else if (p_event->is_action("ui_home") && p_event->is_pressed()) {
		set_value(get_min());
	} else if (p_event->is_action("ui_end") && p_event->is_pressed()) {
		set_value(get_max());
	} else {
		return;
	}
	accept_event();
}

// Paints from back to front: track, filled area, ticks, grabber. A missing style or icon just
// skips its layer, and a missing grabber counts as the size icon_size gives for it.
void Slider::_draw() {
	const int W = gui_int(get_size().x);
	const int H = gui_int(get_size().y);
	const bool highlighted = hovered || has_focus();
	const Ref<StyleBox> style = get_stylebox("slider");
	const Ref<StyleBox> area_style = get_stylebox(highlighted ? "grabber_area_highlight" : "grabber_area");
	const Ref<Texture> grabber = get_icon(!editable ? "grabber_disabled" : (highlighted ? "grabber_highlight" : "grabber"));
	const Ref<Texture> tick = get_icon("tick");
	double ratio = get_as_ratio();
	if (std::isnan(ratio)) {
		// NaN would spread into the positions computed below.
		ratio = 0;
	}
	const Size2 g = icon_size(grabber);
	const int tw = gui_int(icon_size(tick).x);
	const int th = gui_int(icon_size(tick).y);
	const Size2 track = style_minimum(style) + style_center(style);
	// At least two ticks are needed, as the spacing divides by tick_count - 1.
	const bool ticks = tick_count > 1 && tick.is_valid();

	if (orientation == 1) {
		const int k = gui_int(track.x);
		const float A = float(H) - g.y;
		if (style.is_valid()) {
			draw_style_box(style, Rect2(float(W / 2 - k / 2), 0, float(k), float(H)));
		}
		if (area_style.is_valid()) {
			// The fill runs from the grabber's centre down to the bottom. With a height of 116, a
			// grabber of 16 and ratio 0.25, it starts at 116 - 25 - 8 = 83 and is 33 high, while
			// the grabber's top is at 75.
			draw_style_box(area_style, Rect2(float((W - k) / 2), float(gui_int(H - A * ratio - g.y * 0.5)), float(k),
											   float(gui_int(A * ratio + g.y * 0.5))));
		}
		if (ticks) {
			// Shifts the ticks so that their centres match the grabber's centre at both ends of
			// its travel.
			const int o = gui_int(g.y * 0.5f - float(th / 2));
			for (int i = 0; i < tick_count; i++) {
				if (!ticks_on_borders && (i == 0 || i + 1 == tick_count)) {
					continue;
				}
				draw_texture(tick, Point2(float((W - k) / 2), float(gui_int(double(i) * A / (tick_count - 1) + o))));
			}
		}
		if (grabber.is_valid()) {
			draw_texture(grabber, Point2(float(gui_int(W / 2 - g.x * 0.5f)), float(gui_int(H - ratio * A - g.y))));
		}
	} else {
		const int k = gui_int(track.y);
		const float A = float(W) - g.x;
		if (style.is_valid()) {
			draw_style_box(style, Rect2(0, float((H - k) / 2), float(W), float(k)));
		}
		if (area_style.is_valid()) {
			draw_style_box(area_style, Rect2(0, float((H - k) / 2), float(gui_int(A * ratio + g.x * 0.5)), float(k)));
		}
		if (ticks) {
			// With a grabber of 16 and a tick of 4 the shift is 8 - 2 = 6, so five ticks over a
			// travel of 100 start at 6, 31, 56, 81 and 106. Without ticks_on_borders the first and
			// last are left out and three remain.
			const int o = gui_int(g.x * 0.5f - float(tw / 2));
			for (int i = 0; i < tick_count; i++) {
				if (!ticks_on_borders && (i == 0 || i + 1 == tick_count)) {
					continue;
				}
				draw_texture(tick, Point2(float(gui_int(double(i) * A / (tick_count - 1) + o)), float((H - k) / 2)));
			}
		}
		if (grabber.is_valid()) {
			draw_texture(grabber, Point2(float(gui_int(ratio * A)), float(gui_int(H / 2 - g.y * 0.5f))));
		}
	}
}

void Slider::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_ENTER: {
			hovered = true;
			update();
		} break;
		case NOTIFICATION_MOUSE_EXIT: {
			hovered = false;
			update();
		} break;
		case NOTIFICATION_THEME_CHANGED: {
			// The minimum size comes from the theme's style and grabber, so it has to be asked for
			// again.
			minimum_size_changed();
			update();
		} break;
		case NOTIFICATION_EXIT_TREE:
		case NOTIFICATION_VISIBILITY_CHANGED: {
			// A slider that is hidden or leaves the tree may get neither the mouse exit nor the
			// release, so both states are dropped here.
			hovered = false;
			grab_active = false;
		} break;
		case NOTIFICATION_DRAW: {
			_draw();
		} break;
		default:
			break;
	}
}

// A count below 2 draws no ticks. The range in the property hint is not enforced here.
void Slider::set_ticks(int p_count) {
	tick_count = p_count;
	update();
}

void Slider::set_ticks_on_borders(bool p_enable) {
	ticks_on_borders = p_enable;
	update();
}

void Slider::set_editable(bool p_editable) {
	editable = p_editable;
	update();
}

void Slider::register_methods() {
	// The properties find their accessors by these names, so a renamed binding must be renamed in
	// its property too.
	const StringName cls = get_class_static();
	ClassDB::bind_method("_gui_input", &Slider::_gui_input);
	ClassDB::bind_method("set_ticks", &Slider::set_ticks);
	ClassDB::bind_method("get_ticks", &Slider::get_ticks);
	ClassDB::bind_method("get_ticks_on_borders", &Slider::get_ticks_on_borders);
	ClassDB::bind_method("set_ticks_on_borders", &Slider::set_ticks_on_borders);
	ClassDB::bind_method("set_editable", &Slider::set_editable);
	ClassDB::bind_method("is_editable", &Slider::is_editable);
	ClassDB::bind_method("set_scrollable", &Slider::set_scrollable);
	ClassDB::bind_method("is_scrollable", &Slider::is_scrollable);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scrollable"), "set_scrollable", "is_scrollable");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "tick_count", PROPERTY_HINT_RANGE, "0,4096,1"), "set_ticks", "get_ticks");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "ticks_on_borders"), "set_ticks_on_borders", "get_ticks_on_borders");
}
