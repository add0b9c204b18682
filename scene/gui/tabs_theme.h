#ifndef ZARVO_TABS_THEME_H
#define ZARVO_TABS_THEME_H

// Sizes of the theme items the tab bars read, (0, 0) or 0 for an item the theme lacks, so
// that a theme missing one of them lays the bar out instead of crashing it.

#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

namespace tabs_theme {

inline Size2 style_minimum(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

inline float style_margin(const Ref<StyleBox> &p_style, Margin p_margin) {
	return p_style.is_valid() ? p_style->get_margin(p_margin) : 0.0f;
}

inline int icon_width(const Ref<Texture> &p_icon) {
	return p_icon.is_valid() ? p_icon->get_width() : 0;
}

inline int icon_height(const Ref<Texture> &p_icon) {
	return p_icon.is_valid() ? p_icon->get_height() : 0;
}

inline float text_width(const Ref<Font> &p_font, const String &p_text) {
	return p_font.is_valid() ? p_font->get_string_size(p_text).width : 0.0f;
}

inline float font_height(const Ref<Font> &p_font) {
	return p_font.is_valid() ? p_font->get_height() : 0.0f;
}

inline float font_ascent(const Ref<Font> &p_font) {
	return p_font.is_valid() ? p_font->get_ascent() : 0.0f;
}

// The tallest minimum height of the three tab backgrounds.
inline float tab_style_height(const Ref<StyleBox> &p_bg, const Ref<StyleBox> &p_fg, const Ref<StyleBox> &p_disabled) {
	float h = style_minimum(p_bg).height;
	h = MAX(h, style_minimum(p_fg).height);
	return MAX(h, style_minimum(p_disabled).height);
}

} // namespace tabs_theme

#endif // ZARVO_TABS_THEME_H
