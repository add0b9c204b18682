#ifndef ZARVO_DEFAULT_THEME_H
#define ZARVO_DEFAULT_THEME_H

// The default theme: built once at start-up from images, bitmap fonts and numbers held in
// the program, and installed as the process-wide default theme with the fallback icon,
// style box and font. Every size in it is multiplied by a scale of 1 or 2 (hidpi).

#include <cstdint>

#include "core/reference.h"

class Font;
class ImageTexture;
class StyleBox;
class StyleBoxEmpty;
class StyleBoxFlat;
class StyleBoxTexture;
class Texture;
class Theme;
struct Color;

// One embedded PNG file (8-bit RGBA), named after the first item that uses it.
struct DefaultThemeImage {
	const char *name;
	const uint8_t *data;
	int size;
	int width;
	int height;
};

// A built-in bitmap font: its atlas and one record per glyph of eight integers (code; x, y,
// width and height in the atlas; vertical offset; horizontal offset; advance).
struct DefaultThemeFont {
	int height;
	int ascent;
	DefaultThemeImage atlas;
	const int32_t (*glyphs)[8];
	int glyph_count;
};

// The embedded images, in the generator's order, and the two fonts.
int default_theme_image_count();
const DefaultThemeImage &default_theme_image(int p_index);
// Null for a name no image has.
const DefaultThemeImage *find_default_theme_image(const char *p_name);
const DefaultThemeFont &default_theme_font(bool p_hidpi);

// The scale every builder multiplies by; kept from the last construction.
float get_default_theme_scale();

void create_default_theme(bool p_hidpi, const Ref<Font> &p_font);
void populate_default_theme(const Ref<Theme> &p_theme, const Ref<Font> &p_default_font, const Ref<Font> &p_large_font,
		Ref<Texture> &r_fallback_icon, Ref<StyleBox> &r_fallback_style, float p_scale);

// The builders. Texture and content margins are given left, top, right, bottom, at scale 1;
// a content margin of -1 means the box has none of its own on that side.
Ref<StyleBoxTexture> texture_style_from_image(const DefaultThemeImage &p_image, float p_left, float p_top, float p_right,
		float p_bottom, float p_margin_left = -1, float p_margin_top = -1, float p_margin_right = -1,
		float p_margin_bottom = -1);
Ref<StyleBoxFlat> flat_style_from_color(const Color &p_color);
Ref<StyleBoxEmpty> empty_style_with_margins(float p_left, float p_top, float p_right, float p_bottom);
Ref<StyleBox> expand_style_margins(const Ref<StyleBoxTexture> &p_box, float p_left, float p_top, float p_right, float p_bottom);
Ref<ImageTexture> icon_from_image(const DefaultThemeImage &p_image);
Ref<Font> bitmap_font_from_tables(int p_height, int p_ascent, const int32_t (*p_glyphs)[8], int p_glyph_count,
		const DefaultThemeImage &p_atlas);

#endif // ZARVO_DEFAULT_THEME_H
