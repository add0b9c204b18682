/*
 * Draws the ratio of a Range as a bar: background, fill and, if wanted, the percentage as text.
 * Nothing is cached between draws, so a change only has to ask for a redraw, as the Range
 * notifications and set_percent_visible do through update(). The minimum size comes from the same
 * styles and font.
 */
#include "scene/gui/progress_bar.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/gui/gui_int.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

ProgressBar::ProgressBar() {
	set_v_size_flags(0);
	// Values snap to hundredths: 33.333 is kept as 33.33.
	set_step(0.01);
}

Size2 ProgressBar::get_minimum_size() const {
	const Size2 bg = style_minimum(get_stylebox("bg"));
	const Size2 fg = style_minimum(get_stylebox("fg"));
	Size2 m = bg;
	m.y = MAX(m.y, fg.y);
	m.x = MAX(m.x, fg.x);
	if (percent_visible) {
		const Ref<Font> font = get_font("font");
		m.y = MAX(m.y, bg.y + (font.is_valid() ? font->get_height() : 0.0f));
	} else {
		// Both at least one pixel, so that the bar can shrink that far.
		m.x = MAX(m.x, 1.0f);
		m.y = MAX(m.y, 1.0f);
	}
	return m;
}

String ProgressBar::get_percent_text() const {
	return String::from_int64(gui_int(get_as_ratio() * 100)) + "%";
}

void ProgressBar::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	const Ref<StyleBox> bg = get_stylebox("bg");
	const Ref<StyleBox> fg = get_stylebox("fg");
	const Size2 size = get_size();
	if (bg.is_valid()) {
		draw_style_box(bg, Rect2(Point2(), size));
	}
	const float r = float(get_as_ratio());
	const float fg_min = style_minimum(fg).x;
	const int mp = gui_int(fg_min);
	// The ratio scales only the width beyond the fill's own minimum, which is added back when
	// drawing: at 200 wide with a minimum of 10, half gives 95 and draws 105, full draws 200. At 0
	// no fill is drawn.
	const int p = gui_int((size.x - float(mp)) * r);
	if (p > 0 && fg.is_valid()) {
		draw_style_box(fg, Rect2(0, 0, float(p) + fg_min, size.y));
	}
	if (!percent_visible) {
		return;
	}
	const Ref<Font> font = get_font("font");
	if (font.is_null()) {
		return;
	}
	const String text = get_percent_text();
	const float text_width = font->get_string_size(text).x;
	// Text wider than the bar starts at the left edge, not at a negative x.
	const float x = text_width < size.x ? std::floor((size.x - text_width) / 2) : 0.0f;
	const float y = font->get_ascent() + (size.y - font->get_height()) / 2;
	draw_string(font, Point2(x, y), text, get_color("font_color"), gui_int(size.x));
}

void ProgressBar::set_percent_visible(bool p_visible) {
	percent_visible = p_visible;
	update();
}

void ProgressBar::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_percent_visible", &ProgressBar::set_percent_visible);
	ClassDB::bind_method("is_percent_visible", &ProgressBar::is_percent_visible);
	ClassDB::add_property_group(cls, "Percent", "percent_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "percent_visible"), "set_percent_visible", "is_percent_visible");
}
