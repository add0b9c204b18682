/*
 * Measures and paints a button from its text, icon, theme and content inset. Setters store a value
 * and ask for a redraw, and those whose value enters the minimum size announce that as well.
 * get_minimum_size adds up text, icon and style margins, and minimum_size_with_indicator widens
 * the result for derived buttons that draw a mark of their own. _draw picks style and colours from
 * the draw state, places the icon first because the text position depends on its width, and then
 * paints the text before the icon.
 */
#include "scene/gui/button.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/gui/gui_int.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

namespace {

// This and the helpers below turn a missing style box or font into zero, so the layout sums can
// use them without testing for null.
Size2 style_minimum(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

Point2 style_offset(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_offset() : Point2();
}

float style_margin(const Ref<StyleBox> &p_style, Margin p_margin) {
	return p_style.is_valid() ? p_style->get_margin(p_margin) : 0.0f;
}

Size2 text_size(const Ref<Font> &p_font, const String &p_text) {
	return p_font.is_valid() ? p_font->get_string_size(p_text) : Size2();
}

} // namespace

Button::Button(const String &p_text) {
	set_mouse_filter(MOUSE_FILTER_STOP);
	set_text(p_text);
}

Button::~Button() {
	icon.unref();
}

void Button::set_text(const String &p_text) {
	if (text == p_text) {
		// Setting the same text again does not translate it anew; a change of language reaches
		// display_text through the translation notification instead.
		return;
	}
	text = p_text;
	display_text = tr(StringName(p_text));
	update();
	minimum_size_changed();
}

void Button::set_button_icon(const Ref<Texture> &p_icon) {
	if (icon == p_icon) {
		return;
	}
	icon = p_icon;
	update();
	minimum_size_changed();
}

Ref<Texture> Button::get_button_icon() const {
	return icon;
}

// The result is a null reference when neither the button nor the theme has an icon, so callers
// test it before use.
Ref<Texture> Button::get_shown_icon() const {
	if (icon.is_valid()) {
		return icon;
	}
	const StringName &name = names().icon;
	return has_icon(name) ? get_icon(name) : Ref<Texture>();
}

void Button::set_expand_icon(bool p_expand) {
	expand_icon = p_expand;
	update();
	// An expanding icon is left out of the minimum size, so the switch changes that size as well
	// as the picture.
	minimum_size_changed();
}

void Button::set_flat(bool p_flat) {
	flat = p_flat;
	// A redraw is enough: a flat button drops its style box from the painting, but its minimum
	// size still includes the style's margins.
	update();
}

void Button::set_clip_text(bool p_clip) {
	clip_text = p_clip;
	update();
	minimum_size_changed();
}

void Button::set_text_align(TextAlign p_align) {
	align = p_align;
	update();
}

// Text of 40x14, an icon of 16x16, separation 4 and a style minimum of 12x8 give 40 + 16 + 4 + 12
// = 72 by 16 + 8 = 24. With clip_text the text's 40 drops out and the width is 32, while the
// text's height still counts.
Size2 Button::get_minimum_size() const {
	const Names &n = names();
	Size2 m = text_size(get_font(n.font), display_text);
	if (clip_text) {
		m.width = 0;
	}
	if (!expand_icon) {
		const Ref<Texture> shown = get_shown_icon();
		if (shown.is_valid()) {
			m.height = MAX(m.height, float(shown->get_height()));
			m.width += float(shown->get_width());
			if (!display_text.empty()) {
				m.width += float(get_constant(n.hseparation));
			}
		}
	}
	// "normal" whatever the look: the size must not change with the state.
	return style_minimum(get_stylebox(n.normal)) + m;
}

// Width and height are taken separately, so the result may match no single icon: 16x20 and 24x10
// give 24x20. Names the theme lacks are skipped, and with none present the size is zero.
Size2 Button::largest_theme_icon(const StringName *const *p_names, int p_count) const {
	Size2 largest;
	for (int i = 0; i < p_count; i++) {
		if (has_icon(*p_names[i])) {
			const Ref<Texture> t = get_icon(*p_names[i]);
			if (t.is_valid()) {
				largest = Size2(MAX(largest.width, float(t->get_width())), MAX(largest.height, float(t->get_height())));
			}
		}
	}
	return largest;
}

Size2 Button::minimum_size_with_indicator(const Size2 &p_indicator) const {
	const Names &n = names();
	// The call is qualified to bypass the virtual override. CheckBox and CheckButton call this
	// method from their own get_minimum_size, so a virtual call would recurse without end.
	Size2 minimum = Button::get_minimum_size();
	minimum.width += p_indicator.width;
	// The text as set: whether a separation is needed does not follow the translation.
	if (!text.empty()) {
		minimum.width += float(get_constant(n.hseparation));
	}
	const Ref<StyleBox> normal = get_stylebox(n.normal);
	// The indicator sits beside the text, so it adds to the width but only competes for the
	// height. A 20x20 indicator with top and bottom margins of 4 raises a height of 24 to 28.
	minimum.height = MAX(minimum.height,
			p_indicator.height + style_margin(normal, MARGIN_TOP) + style_margin(normal, MARGIN_BOTTOM));
	return minimum;
}

void Button::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_TRANSLATION_CHANGED:
			display_text = tr(StringName(text));
			minimum_size_changed();
			update();
			break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
		default:
			break;
	}
}

void Button::_draw() {
	const Names &n = names();
	const Size2 size = get_size();
	Color color(0, 0, 0, 1);
	Color icon_color(1, 1, 1, 1);

	const StringName *style_name = &n.normal;
	const StringName *icon_color_name = &n.icon_color_normal;
	DrawMode mode = get_draw_mode();
	// A "hover_pressed" box counts only as an override of this button.
	if (mode == DRAW_HOVER_PRESSED && !has_stylebox_override(n.hover_pressed)) {
		// From here the button counts as pressed for its colours too, not just for its style box.
		mode = DRAW_PRESSED;
	}
	switch (mode) {
		case DRAW_NORMAL:
			color = get_color(n.font_color);
			break;
		case DRAW_HOVER:
			style_name = &n.hover;
			color = get_color(n.font_color_hover);
			icon_color_name = &n.icon_color_hover;
			break;
		case DRAW_PRESSED:
			style_name = &n.pressed_style;
			// The pressed colours are optional in a theme and fall back to the normal font colour.
			color = get_color(has_color(n.font_color_pressed) ? n.font_color_pressed : n.font_color);
			icon_color_name = &n.icon_color_pressed;
			break;
		case DRAW_HOVER_PRESSED:
			style_name = &n.hover_pressed;
			color = get_color(has_color(n.font_color_hover_pressed) ? n.font_color_hover_pressed : n.font_color);
			icon_color_name = &n.icon_color_hover_pressed;
			break;
		case DRAW_DISABLED:
			style_name = &n.disabled;
			color = get_color(n.font_color_disabled);
			icon_color_name = &n.icon_color_disabled;
			break;
	}
	const Ref<StyleBox> style = get_stylebox(*style_name);
	// Without such a colour in the theme the icon keeps the opaque white set above.
	if (has_color(*icon_color_name)) {
		icon_color = get_color(*icon_color_name);
	}

	const Rect2 whole(Point2(), size);
	if (!flat && style.is_valid()) {
		draw_style_box(style, whole);
	}
	// The focus box is painted over the style box, and on flat buttons too.
	if (has_focus()) {
		const Ref<StyleBox> focus = get_stylebox(n.focus);
		if (focus.is_valid()) {
			draw_style_box(focus, whole);
		}
	}

	const Ref<Font> font = get_font(n.font);
	// The own icon is read in place; only a theme's is held here.
	Ref<Texture> theme_icon;
	if (icon.is_null()) {
		theme_icon = get_shown_icon();
	}
	// Binds to one of the two references without copying it, so theme_icon has to live until the
	// end of the drawing.
	const Ref<Texture> &shown = icon.is_valid() ? icon : theme_icon;
	const Size2 min = style_minimum(style);
	const Point2 offset = style_offset(style);
	const float hseparation = float(get_constant(n.hseparation));
	const float inset_left = content_inset[MARGIN_LEFT];
	const float inset_right = content_inset[MARGIN_RIGHT];

	Rect2 icon_rect;
	if (shown.is_valid()) {
		const int inner_height = gui_int(size.height - min.height);
		if (is_disabled()) {
			// Replaces the alpha of whichever icon colour was chosen, the theme's disabled colour
			// included.
			icon_color.a = 0.4f;
		}
		float icon_shift = 0;
		if (inset_left > 0) {
			icon_shift = inset_left + hseparation;
		}
		const float tex_w = float(shown->get_width());
		const float tex_h = float(shown->get_height());
		if (expand_icon) {
			Size2 available = size - offset * 2;
			available.width -= hseparation + icon_shift;
			if (!clip_text) {
				available.width -= text_size(font, display_text).width;
			}
			// The icon is fitted to the height first and then limited by the width, keeping its
			// proportions. A 32x16 texture in a room of 40x40 would be 80 wide, so it becomes
			// 40x20 and starts 10 down.
			float w = tex_w * available.height / tex_h;
			float h = available.height;
			if (w > available.width) {
				w = available.width;
				h = tex_h * w / tex_w;
			}
			icon_rect = Rect2(offset.x + icon_shift, offset.y + (available.height - h) / 2, w, h);
		} else {
			// Rounds down even when the icon is taller than the room: 10 - 15 halves to -2.5 and
			// gives -3, where a cast would give -2.
			const double top = std::floor((double(inner_height) - double(tex_h)) / 2);
			icon_rect = Rect2(offset.x + icon_shift, offset.y + float(top), tex_w, tex_h);
		}
	}
	const float icon_advance = shown.is_valid() ? icon_rect.size.width + hseparation : 0.0f;

	// The width left for clipped text, after the style margins, the icon and each inset with its
	// separation: 100 - 12 - 20 = 68, and a left inset of 16 with separation 4 leaves 48.
	int clip_width = gui_int(size.width - min.width - icon_advance);
	if (inset_left > 0) {
		clip_width = gui_int(float(clip_width) - (inset_left + hseparation));
	}
	if (inset_right > 0) {
		clip_width = gui_int(float(clip_width) - (inset_right + hseparation));
	}

	// From here on this local size hides the member of the same name; the string drawn is
	// display_text.
	const Size2 text = text_size(font, display_text);
	// Half the spare room, moved by half the difference of the insets. For width 100, margins 12
	// in all, text 40, no icon and a left inset of 16 it is (100 - 12 - 40 + 16) / 2 = 32, before
	// the style offset is added.
	Point2 text_pos((size.width - min.width - icon_advance - text.width - (inset_right - inset_left)) / 2,
			(size.height - min.height - text.height) / 2);
	switch (align) {
		case ALIGN_LEFT:
			text_pos.x = style_margin(style, MARGIN_LEFT) + icon_advance;
			if (inset_left > 0) {
				text_pos.x += inset_left + hseparation;
			}
			text_pos.y += offset.y;
			break;
		case ALIGN_CENTER:
			// A text wider than the room starts at its left edge, never before the icon.
			text_pos.x = MAX(text_pos.x, 0.0f) + icon_advance + offset.x;
			text_pos.y += offset.y;
			break;
		case ALIGN_RIGHT:
			// The icon stays at the left, so its advance plays no part here.
			text_pos.x = size.width - style_margin(style, MARGIN_RIGHT) - text.width;
			if (inset_right > 0) {
				text_pos.x -= inset_right + hseparation;
			}
			text_pos.y += offset.y;
			break;
		default:
			break;
	}
	if (font.is_valid()) {
		// The position so far is the top of the text, while draw_string expects the baseline.
		text_pos.y += font->get_ascent();
		draw_string(font, Point2(std::floor(text_pos.x), std::floor(text_pos.y)), display_text, color,
				clip_text ? clip_width : -1);
	}

	// An expanding icon may be left with no width or a negative one, and is then not drawn.
	if (shown.is_valid() && icon_rect.size.width > 0) {
		draw_texture_rect_region(shown, icon_rect, Rect2(Point2(), shown->get_size()), icon_color, false, Ref<Texture>(),
				false);
	}
}

void Button::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_text", &Button::set_text);
	ClassDB::bind_method("get_text", &Button::get_text);
	ClassDB::bind_method("set_button_icon", &Button::set_button_icon);
	ClassDB::bind_method("get_button_icon", &Button::get_button_icon);
	ClassDB::bind_method("set_expand_icon", &Button::set_expand_icon);
	ClassDB::bind_method("is_expand_icon", &Button::is_expand_icon);
	ClassDB::bind_method("set_flat", &Button::set_flat);
	ClassDB::bind_method("set_clip_text", &Button::set_clip_text);
	ClassDB::bind_method("get_clip_text", &Button::get_clip_text);
	ClassDB::bind_method("set_text_align", &Button::set_text_align);
	ClassDB::bind_method("get_text_align", &Button::get_text_align);
	ClassDB::bind_method("is_flat", &Button::is_flat);

	// The property reads and writes the text as set, so the translation never replaces the source
	// string.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED),
			"set_text", "get_text");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_button_icon", "get_button_icon");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flat"), "set_flat", "is_flat");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "clip_text"), "set_clip_text", "get_clip_text");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right"),
			"set_text_align", "get_text_align");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand_icon"), "set_expand_icon", "is_expand_icon");

	ClassDB::bind_integer_constant(cls, "TextAlign", "ALIGN_LEFT", ALIGN_LEFT);
	ClassDB::bind_integer_constant(cls, "TextAlign", "ALIGN_CENTER", ALIGN_CENTER);
	ClassDB::bind_integer_constant(cls, "TextAlign", "ALIGN_RIGHT", ALIGN_RIGHT);
}
