/*
 * Builds the theme that controls fall back on, turning image and glyph tables into styles, icons,
 * fonts, colours and constants. create_default_theme picks the font and the scale, has
 * populate_default_theme fill a new Theme, then installs it with its fallbacks. During a fill,
 * populate_default_theme sets a file-wide scale and points two caches at maps on its own stack;
 * the builders read these, and the fill functions store the results through Filler. The scale must
 * be set before a builder runs, because sizes are multiplied at once. These globals have no lock,
 * so one fill has to end before another starts.
 */
#include "scene/resources/default_theme/default_theme.h"

#include <cstring>
#include <map>

#include "core/color.h"
#include "core/image.h"
#include "core/os/memory.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"

#include "scene/resources/default_theme/default_theme_images.gen.h"

namespace {

// Factor applied to margins, scaled constants and image sizes. It keeps the last fill's value
// after that fill ends, so a builder called later still multiplies by it and
// get_default_theme_scale reports it.
float theme_scale = 1.0f;

// Image data address to the texture made from it, while a theme is being filled: style
// boxes cut from one image share its texture. Icons never look here.
std::map<const uint8_t *, Ref<ImageTexture>> *image_texture_cache = nullptr;

// A constant written n× in the tables: truncated after a single-precision product.
int scaled(int p_value) {
	// At scale 2, 18 gives 36. At 1.5, 3 gives 4.5 and is cut to 4, so small constants lose their
	// fraction instead of rounding up.
	return int(float(p_value) * theme_scale);
}

// The length goes with the bytes, so that a decoder never reads past them.
Ref<Image> decode(const DefaultThemeImage &p_image) {
	return Ref<Image>(new_object<Image>(p_image.data, p_image.size));
}

// Above 1: the pixel-art doubling, then a resample unless the scale is exactly 2.
// Below 1: the resample alone. At 1 the image stays as decoded.
void scale_image(const Ref<Image> &p_image) {
	if (p_image->is_empty()) {
		return; // A failed decode is refused by the texture with its own report.
	}
	// The size is read before the doubling, because the final resize is measured from the source
	// and not from the doubled image: 10 by 7 at scale 1.5 is doubled to 20 by 14, then resized to
	// 15 by 10.
	const int width = p_image->get_width();
	const int height = p_image->get_height();
	if (theme_scale > 1.0f) {
		// Converted first, so that the doubling and the resample work on one known pixel format
		// whatever format the decode gave.
		p_image->convert(Image::FORMAT_RGBA8);
		p_image->expand_x2_hq2x();
		// The exact comparison works because 2 has an exact float value and create_default_theme
		// passes the literal 2.0f. The doubled image then already has the final size, and a
		// resample would only cost time.
		if (theme_scale != 2.0f) {
			p_image->resize(int(float(width) * theme_scale), int(float(height) * theme_scale), Image::INTERPOLATE_BILINEAR);
		}
	} else if (theme_scale < 1.0f) {
		p_image->convert(Image::FORMAT_RGBA8);
		p_image->resize(int(float(width) * theme_scale), int(float(height) * theme_scale), Image::INTERPOLATE_BILINEAR);
	}
}

// Image data address to the image decoded and scaled from it, while a theme is being
// filled. Icons of one image are textures of their own, but decoding (and at hidpi the
// pixel-art scaling) is the bulk of the work, so each image is decoded once. A texture
// takes its pixels from the image it is made from and keeps no hold on that image, so
// every texture of one image is made from the one result, read-only.
std::map<const uint8_t *, Ref<Image>> *scaled_image_cache = nullptr;

// Looks the image up by its data address during a fill and does the decoding and scaling on a
// miss. With no cache set, each call repeats the whole work and returns an image of its own. The
// key holds no scale, so a cache may serve one scale only.
Ref<Image> scaled_image(const DefaultThemeImage &p_image) {
	if (scaled_image_cache) {
		auto found = scaled_image_cache->find(p_image.data);
		if (found != scaled_image_cache->end()) {
			return found->second;
		}
	}
	Ref<Image> image = decode(p_image);
	scale_image(image);
	// An empty image from a failed decode is not stored, so the next request for the same data
	// tries the decode again. The empty result is still returned, and the caller hands it on to
	// the texture.
	if (scaled_image_cache && !image->is_empty()) {
		(*scaled_image_cache)[p_image.data] = image;
	}
	return image;
}

// Makes a new texture object on each call, even when the pixels come from the image cache. Sharing
// one texture between several users is decided by texture_style_from_image, not here.
Ref<ImageTexture> texture_from_image(const DefaultThemeImage &p_image) {
	Ref<ImageTexture> texture;
	texture.create_new();
	texture->create_from_image(scaled_image(p_image), Texture::FLAG_FILTER);
	return texture;
}

// The four content margins of a box, set left, right, bottom, top.
void set_content_margins(StyleBox *p_box, float p_left, float p_top, float p_right, float p_bottom) {
	// The parameters come in the order left, top, right, bottom, as in the item tables, which is
	// not the order of these calls. Mixing the two up would swap the margins of three sides
	// without a compile error.
	p_box->set_default_margin(MARGIN_LEFT, p_left);
	p_box->set_default_margin(MARGIN_RIGHT, p_right);
	p_box->set_default_margin(MARGIN_BOTTOM, p_bottom);
	p_box->set_default_margin(MARGIN_TOP, p_top);
}

} // namespace

int default_theme_image_count() {
	// The count comes from the array's type at compile time, so it follows the generated table
	// when images are added or removed.
	return int(sizeof(default_theme_images) / sizeof(default_theme_images[0]));
}

// There is no bounds check: p_index has to lie between 0 and default_theme_image_count() - 1. The
// table holds pointers, hence the dereference.
const DefaultThemeImage &default_theme_image(int p_index) {
	return *default_theme_images[p_index];
}

// Searches the table from the start for an exact, case-sensitive match and returns null when there
// is none, so the result has to be tested before use. p_name must not be null, because strcmp
// reads it straight away.
const DefaultThemeImage *find_default_theme_image(const char *p_name) {
	for (const DefaultThemeImage *image : default_theme_images) {
		if (strcmp(image->name, p_name) == 0) {
			return image;
		}
	}
	return nullptr;
}

const DefaultThemeFont &default_theme_font(bool p_hidpi) {
	return p_hidpi ? font_hidpi : font_normal;
}

float get_default_theme_scale() {
	return theme_scale;
}

// ---- Builders ----

Ref<StyleBoxTexture> texture_style_from_image(const DefaultThemeImage &p_image, float p_left, float p_top, float p_right,
		float p_bottom, float p_margin_left, float p_margin_top, float p_margin_right, float p_margin_bottom) {
	// Outside a fill there is no cache to share through: the box gets a texture of its own.
	Ref<ImageTexture> texture;
	// Sharing goes by data address, not by margins: the "hover" box of PopupMenu and the
	// "selected_focus" box of Tree cut popup_menu_hover differently, yet hold one texture.
	if (image_texture_cache) {
		auto found = image_texture_cache->find(p_image.data);
		if (found != image_texture_cache->end()) {
			texture = found->second;
		}
	}
	if (texture.is_null()) {
		texture = texture_from_image(p_image);
		if (image_texture_cache) {
			(*image_texture_cache)[p_image.data] = texture;
		}
	}

	// The box itself is new on each call, even when its texture is shared, so its margins can be
	// changed without touching other boxes cut from the same image.
	Ref<StyleBoxTexture> style;
	style.create_new();
	style->set_texture(texture);
	// Margins are passed on as float products and are not truncated here, unlike the constants
	// that go through scaled(): at scale 1.5 a margin of 5 is passed as 7.5.
	style->set_margin_size(MARGIN_LEFT, p_left * theme_scale);
	style->set_margin_size(MARGIN_RIGHT, p_right * theme_scale);
	style->set_margin_size(MARGIN_BOTTOM, p_bottom * theme_scale);
	style->set_margin_size(MARGIN_TOP, p_top * theme_scale);
	// -1 stays negative when scaled: the side still has no content margin of its own.
	set_content_margins(style.ptr(), p_margin_left * theme_scale, p_margin_top * theme_scale,
			p_margin_right * theme_scale, p_margin_bottom * theme_scale);
	style->set_draw_center(true);
	style->emit_changed();
	return style;
}

Ref<StyleBoxFlat> flat_style_from_color(const Color &p_color) {
	Ref<StyleBoxFlat> style;
	style.create_new();
	style->set_bg_color(p_color);
	// Zero stays zero at any scale. Setting it still matters, because zero is a content margin of
	// the box's own, while a negative value means that the side has none.
	set_content_margins(style.ptr(), 0.0f * theme_scale, 0.0f * theme_scale, 0.0f * theme_scale, 0.0f * theme_scale);
	return style;
}

// Gives a box that draws nothing but still keeps room around the content. The margins 6, 4, 6, 4
// become 12, 8, 12, 8 at scale 2.
Ref<StyleBoxEmpty> empty_style_with_margins(float p_left, float p_top, float p_right, float p_bottom) {
	Ref<StyleBoxEmpty> style;
	style.create_new();
	set_content_margins(style.ptr(), p_left * theme_scale, p_top * theme_scale, p_right * theme_scale,
			p_bottom * theme_scale);
	return style;
}

// Changes the box it is given and returns that same object, which lets it wrap a builder call
// inside one table entry. Every holder of a shared box sees the change. Expand margins make the
// box draw beyond the rectangle it is given and leave the content margins alone.
Ref<StyleBox> expand_style_margins(const Ref<StyleBoxTexture> &p_box, float p_left, float p_top, float p_right,
		float p_bottom) {
	p_box->set_expand_margin_size(MARGIN_LEFT, p_left * theme_scale);
	p_box->set_expand_margin_size(MARGIN_TOP, p_top * theme_scale);
	p_box->set_expand_margin_size(MARGIN_RIGHT, p_right * theme_scale);
	p_box->set_expand_margin_size(MARGIN_BOTTOM, p_bottom * theme_scale);
	return p_box;
}

Ref<ImageTexture> icon_from_image(const DefaultThemeImage &p_image) {
	return texture_from_image(p_image);
}

Ref<Font> bitmap_font_from_tables(int p_height, int p_ascent, const int32_t (*p_glyphs)[8], int p_glyph_count,
		const DefaultThemeImage &p_atlas) {
	Ref<BitmapFont> font;
	font.create_new();
	// The atlas is never rescaled: each density has a font of its own.
	Ref<ImageTexture> atlas;
	atlas.create_new();
	// Calling decode directly goes round scaled_image, so the pixel rectangles in the glyph rows
	// still fit the atlas whatever theme_scale holds.
	atlas->create_from_image(decode(p_atlas), Texture::FLAGS_DEFAULT);
	// The atlas is the first texture of a new font, so the texture index 0 given to add_char below
	// means this one. It has to be added before the glyphs that refer to it.
	font->add_texture(atlas);
	for (int i = 0; i < p_glyph_count; i++) {
		// A row holds the character code, then x, y, width and height in the atlas, then the two
		// offsets and a last value for add_char. The offsets are stored vertical first, so g[6]
		// becomes the x of Size2 and g[5] the y.
		const int32_t *g = p_glyphs[i];
		font->add_char(CharType(g[0]), 0, Rect2(float(g[1]), float(g[2]), float(g[3]), float(g[4])),
				Size2(float(g[6]), float(g[5])), float(g[7]));
	}
	font->set_height(float(p_height));
	font->set_ascent(float(p_ascent));
	return font;
}

// ---- Construction ----

void create_default_theme(bool p_hidpi, const Ref<Font> &p_font) {
	// The theme is filled completely before set_default_theme below, so code that reads the
	// default theme does not meet a half-filled one.
	Ref<Theme> theme;
	theme.create_new();

	// A font from the caller is used as it is, at either density. Only a null one makes the tables
	// for p_hidpi be read and a bitmap font be built from them.
	Ref<Font> default_font = p_font;
	if (default_font.is_null()) {
		const DefaultThemeFont &tables = default_theme_font(p_hidpi);
		default_font = bitmap_font_from_tables(tables.height, tables.ascent, tables.glyphs, tables.glyph_count, tables.atlas);
	}
	// Both names hold the same font object, so items that ask for the large font, such as the
	// title of WindowDialog, get the ordinary size. populate_default_theme takes the two
	// separately, and another caller can pass different ones.
	const Ref<Font> large_font = default_font;
	// A custom font does not change the scale of everything else.
	const float scale = p_hidpi ? 2.0f : 1.0f;

	Ref<Texture> fallback_icon;
	Ref<StyleBox> fallback_style;
	// The scale is 1 or 2 here, so images are either kept as decoded or exactly doubled. The
	// resample in scale_image is reached only when populate_default_theme is called with some
	// other scale.
	populate_default_theme(theme, default_font, large_font, fallback_icon, fallback_style, scale);

	// The setters install only what differs from the value held.
	Theme::set_default_theme(theme);
	Theme::set_fallback_icon(fallback_icon);
	Theme::set_fallback_style(fallback_style);
	Theme::set_fallback_font(default_font);
}

namespace {

// Carries what the item tables need, the target theme and the two fonts, and keeps each table
// entry to one short call. t is a plain pointer that does not keep the theme alive, so the
// caller's Ref has to outlast the filler. populate_default_theme fills the members by position, so
// their order here matters.
struct Filler {
	Theme *t;
	Ref<Font> default_font;
	Ref<Font> large_font;

	// Items of one type come one after another: the type's name is made once for each run
	// of them (the texts are literals, so the same address is the same text).
	const char *type_text = nullptr;
	// Belongs to type_text: type() replaces the two together, and neither may be changed alone.
	StringName type_name;
	const StringName &type(const char *p_type) {
		// Compares addresses, not letters. The same text at another address only costs one more
		// StringName, but a buffer reused for a different text would get the old name back, so
		// callers have to pass literals. The returned reference is to a member that the next
		// change of type overwrites, so it is used at once and not kept.
		if (p_type != type_text) {
			type_name = StringName(p_type);
			type_text = p_type;
		}
		return type_name;
	}

	void style(const char *p_type, const char *p_name, const Ref<StyleBox> &p_style) {
		t->set_stylebox(p_name, type(p_type), p_style);
	}
	void icon(const char *p_type, const char *p_name, const Ref<Texture> &p_icon) { t->set_icon(p_name, type(p_type), p_icon); }
	void font(const char *p_type, const char *p_name, const Ref<Font> &p_font) { t->set_font(p_name, type(p_type), p_font); }
	void color(const char *p_type, const char *p_name, float p_r, float p_g, float p_b, float p_a) {
		t->set_color(p_name, type(p_type), Color(p_r, p_g, p_b, p_a));
	}
	// Stores the number as given; scaling is up to the caller. Distances mostly come through
	// scaled(), while counts and switches, such as "completion_lines" and "draw_guides", are
	// passed bare and keep their value at every scale.
	void constant(const char *p_type, const char *p_name, int p_value) { t->set_constant(p_name, type(p_type), p_value); }

	// The default font and the light greys most buttons write their text in.
	void button_text(const char *p_type) {
		// The disabled colour is left to the callers because it differs between types: Button uses
		// a grey at alpha 0.2, MenuButton white at 0.3. Any caller that needs another value for a
		// colour set here has to write it after this call.
		font(p_type, "font", default_font);
		color(p_type, "font_color", 0.88f, 0.88f, 0.88f, 1);
		color(p_type, "font_color_pressed", 1, 1, 1, 1);
		color(p_type, "font_color_hover", 0.94f, 0.94f, 0.94f, 1);
	}
};

// Shorthands of the item tables.
#define IMG(m_name) img_##m_name
// The variable part lets an entry give the four texture margins alone or add four content margins;
// those left out take the defaults of the builder's declaration. TEX(button_pressed, 4, 4, 4, 4)
// becomes texture_style_from_image(img_button_pressed, 4, 4, 4, 4).
#define TEX(m_name, ...) texture_style_from_image(IMG(m_name), __VA_ARGS__)

void fill_buttons(Filler &f, const Ref<StyleBox> &p_focus, const Ref<StyleBox> p_button[5]) {
	// The order has to match the button array in populate_default_theme, since p_button[i] is
	// stored under button_items[i]: index 3 is the disabled box. Swapping two entries in one list
	// alone would show the wrong box for a state, with no error.
	static const char *const button_items[5] = { "normal", "pressed", "hover", "disabled", "focus" };

	// With zero texture margins the box has no fixed border, and the whole image is stretched over
	// the panel.
	f.style("Panel", "panel", TEX(panel_panel, 0, 0, 0, 0));

	// Only references are stored. ColorPickerButton and MenuButton below take the same five boxes,
	// so changing one of these objects later changes it for all three types.
	for (int i = 0; i < 5; i++) {
		f.style("Button", button_items[i], p_button[i]);
	}
	f.button_text("Button");
	f.color("Button", "font_color_disabled", 0.9f, 0.9f, 0.9f, 0.2f);
	f.constant("Button", "hseparation", scaled(2));

	f.style("LinkButton", "focus", p_focus);
	f.button_text("LinkButton");
	f.constant("LinkButton", "underline_spacing", scaled(2));

	for (int i = 0; i < 5; i++) {
		f.style("ColorPickerButton", button_items[i], p_button[i]);
	}
	f.font("ColorPickerButton", "font", f.default_font);
	// The text colours are written out because they differ from button_text: plain white that
	// darkens to 0.8 when pressed, where the other buttons brighten from 0.88 to 1.
	f.color("ColorPickerButton", "font_color", 1, 1, 1, 1);
	f.color("ColorPickerButton", "font_color_pressed", 0.8f, 0.8f, 0.8f, 1);
	f.color("ColorPickerButton", "font_color_hover", 1, 1, 1, 1);
	f.color("ColorPickerButton", "font_color_disabled", 0.9f, 0.9f, 0.9f, 0.3f);
	f.constant("ColorPickerButton", "hseparation", scaled(2));
	f.icon("ColorPickerButton", "bg", icon_from_image(IMG(color_picker_preset_bg)));

	// The empty boxes for normal and disabled have the same content margins as the pressed and
	// hover boxes, 6, 4, 6, 4, so the content stays in place when a background appears or goes.
	f.style("ToolButton", "normal", empty_style_with_margins(6, 4, 6, 4));
	f.style("ToolButton", "pressed", TEX(button_pressed, 4, 4, 4, 4, 6, 4, 6, 4));
	f.style("ToolButton", "hover", TEX(button_normal, 4, 4, 4, 4, 6, 4, 6, 4));
	f.style("ToolButton", "disabled", empty_style_with_margins(6, 4, 6, 4));
	f.style("ToolButton", "focus", p_focus);
	f.button_text("ToolButton");
	f.color("ToolButton", "font_color_disabled", 0.9f, 0.95f, 1, 0.3f);
	f.constant("ToolButton", "hseparation", 3);

	// The right texture margin of 21 keeps that strip of the image from being stretched sideways
	// while the middle grows with the button. At scale 2 it covers 42 pixels of the doubled image.
	f.style("OptionButton", "normal", expand_style_margins(TEX(option_button_normal, 4, 4, 21, 4, 6, 3, 9, 3), 2, 2, 2, 2));
	f.style("OptionButton", "pressed", expand_style_margins(TEX(option_button_pressed, 4, 4, 21, 4, 6, 3, 9, 3), 2, 2, 2, 2));
	f.style("OptionButton", "hover", expand_style_margins(TEX(option_button_hover, 4, 4, 21, 4, 6, 2, 9, 2), 2, 2, 2, 2));
	f.style("OptionButton", "disabled", expand_style_margins(TEX(option_button_disabled, 4, 4, 21, 4, 6, 2, 9, 2), 2, 2, 2, 2));
	// Has the same numbers as the shared focus box p_button[4] but is a separate object. The two
	// share the texture alone, so a change of margins in one does not reach the other.
	f.style("OptionButton", "focus", expand_style_margins(TEX(button_focus, 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2));
	f.icon("OptionButton", "arrow", icon_from_image(IMG(option_button_arrow)));
	f.button_text("OptionButton");
	f.color("OptionButton", "font_color_disabled", 0.9f, 0.9f, 0.9f, 0.2f);
	f.constant("OptionButton", "hseparation", scaled(2));
	f.constant("OptionButton", "arrow_margin", scaled(2));

	for (int i = 0; i < 5; i++) {
		f.style("MenuButton", button_items[i], p_button[i]);
	}
	f.button_text("MenuButton");
	f.color("MenuButton", "font_color_disabled", 1, 1, 1, 0.3f);
	f.constant("MenuButton", "hseparation", scaled(3));

	// The focus box gets its content margins here; it is one object, so the items stored
	// above that hold it show them too.
	{
		Ref<StyleBoxEmpty> empty;
		empty.create_new();
		empty->set_default_margin(MARGIN_LEFT, float(scaled(4)));
		empty->set_default_margin(MARGIN_RIGHT, float(scaled(4)));
		empty->set_default_margin(MARGIN_TOP, float(scaled(4)));
		empty->set_default_margin(MARGIN_BOTTOM, float(scaled(4)));
		// The const on p_focus covers the reference and not the box it points to, which is why the
		// margins can be set here. The five calls above and below use scaled(), so at 1.5 each
		// side gets 6.
		p_focus->set_default_margin(MARGIN_LEFT, float(scaled(4)));
		p_focus->set_default_margin(MARGIN_RIGHT, float(scaled(4)));
		p_focus->set_default_margin(MARGIN_TOP, float(scaled(4)));
		p_focus->set_default_margin(MARGIN_BOTTOM, float(scaled(4)));
		// One empty box stands behind all five states, so the content margins of a check box do
		// not depend on its state.
		static const char *const check_items[5] = { "normal", "pressed", "disabled", "hover", "hover_pressed" };
		for (const char *item : check_items) {
			f.style("CheckBox", item, empty);
		}
	}
	f.style("CheckBox", "focus", p_focus);
	f.icon("CheckBox", "checked", icon_from_image(IMG(check_box_checked)));
	f.icon("CheckBox", "checked_disabled", icon_from_image(IMG(check_box_checked_disabled)));
	f.icon("CheckBox", "unchecked", icon_from_image(IMG(check_box_unchecked)));
	f.icon("CheckBox", "unchecked_disabled", icon_from_image(IMG(check_box_unchecked_disabled)));
	f.icon("CheckBox", "radio_checked", icon_from_image(IMG(check_box_radio_checked)));
	f.icon("CheckBox", "radio_checked_disabled", icon_from_image(IMG(check_box_radio_checked_disabled)));
	f.icon("CheckBox", "radio_unchecked", icon_from_image(IMG(check_box_radio_unchecked)));
	f.icon("CheckBox", "radio_unchecked_disabled", icon_from_image(IMG(check_box_radio_unchecked_disabled)));
	f.button_text("CheckBox");
	// button_text has no colour for the state that is both hovered and pressed, so the two check
	// types add it themselves.
	f.color("CheckBox", "font_color_hover_pressed", 1, 1, 1, 1);
	f.color("CheckBox", "font_color_disabled", 0.9f, 0.9f, 0.9f, 0.2f);
	f.constant("CheckBox", "hseparation", scaled(4));
	f.constant("CheckBox", "check_vadjust", 0);

	{
		// A second empty box is needed because the side margins are 6 here and 4 for CheckBox;
		// changing the first one would move the contents of both types.
		Ref<StyleBoxEmpty> empty;
		empty.create_new();
		empty->set_default_margin(MARGIN_LEFT, float(scaled(6)));
		empty->set_default_margin(MARGIN_RIGHT, float(scaled(6)));
		empty->set_default_margin(MARGIN_TOP, float(scaled(4)));
		empty->set_default_margin(MARGIN_BOTTOM, float(scaled(4)));
		static const char *const check_items[5] = { "normal", "pressed", "disabled", "hover", "hover_pressed" };
		for (const char *item : check_items) {
			f.style("CheckButton", item, empty);
		}
	}
	f.style("CheckButton", "focus", p_focus);
	f.icon("CheckButton", "on", icon_from_image(IMG(check_button_on)));
	f.icon("CheckButton", "on_disabled", icon_from_image(IMG(check_button_on_disabled)));
	f.icon("CheckButton", "off", icon_from_image(IMG(check_button_off)));
	f.icon("CheckButton", "off_disabled", icon_from_image(IMG(check_button_off_disabled)));
	f.button_text("CheckButton");
	f.color("CheckButton", "font_color_hover_pressed", 1, 1, 1, 1);
	f.color("CheckButton", "font_color_disabled", 0.9f, 0.9f, 0.9f, 0.2f);
	f.constant("CheckButton", "hseparation", scaled(4));
	f.constant("CheckButton", "check_vadjust", 0);
}

void fill_text_and_ranges(Filler &f, const Ref<StyleBox> &p_focus) {
	{
		Ref<StyleBoxEmpty> empty;
		empty.create_new();
		f.style("Label", "normal", empty);
	}
	f.font("Label", "font", f.default_font);
	f.color("Label", "font_color", 1, 1, 1, 1);
	// Alpha 0 hides the shadow by default, although its offsets are set below. Giving this colour
	// some alpha is enough to make it show at one scaled unit right and down.
	f.color("Label", "font_color_shadow", 0, 0, 0, 0);
	f.color("Label", "font_outline_modulate", 1, 1, 1, 1);
	f.constant("Label", "shadow_offset_x", scaled(1));
	f.constant("Label", "shadow_offset_y", scaled(1));
	f.constant("Label", "shadow_as_outline", 0);
	f.constant("Label", "line_spacing", scaled(3));

	f.style("LineEdit", "normal", TEX(line_edit_normal, 5, 5, 5, 5));
	f.style("LineEdit", "focus", p_focus);
	f.style("LineEdit", "read_only", TEX(line_edit_read_only, 6, 6, 6, 6));
	f.font("LineEdit", "font", f.default_font);
	f.color("LineEdit", "font_color", 0.88f, 0.88f, 0.88f, 1);
	f.color("LineEdit", "font_color_selected", 0, 0, 0, 1);
	f.color("LineEdit", "font_color_uneditable", 0.88f, 0.88f, 0.88f, 0.5f);
	f.color("LineEdit", "cursor_color", 0.94f, 0.94f, 0.94f, 1);
	f.color("LineEdit", "selection_color", 0.49f, 0.49f, 0.49f, 1);
	f.color("LineEdit", "clear_button_color", 0.88f, 0.88f, 0.88f, 1);
	f.color("LineEdit", "clear_button_color_pressed", 1, 1, 1, 1);
	f.constant("LineEdit", "minimum_spaces", scaled(12));
	f.icon("LineEdit", "clear", icon_from_image(IMG(line_edit_clear)));

	// The four zeros at the end are real content margins, so the box claims no room inside the
	// bar. Leaving them out would hand the choice to the builder's defaults instead.
	f.style("ProgressBar", "bg", TEX(progress_bar_bg, 4, 4, 4, 4, 0, 0, 0, 0));
	f.style("ProgressBar", "fg", TEX(progress_bar_fg, 6, 6, 6, 6, 2, 1, 2, 1));
	f.font("ProgressBar", "font", f.default_font);
	f.color("ProgressBar", "font_color", 0.94f, 0.94f, 0.94f, 1);
	f.color("ProgressBar", "font_color_shadow", 0, 0, 0, 1);

	f.style("TextEdit", "normal", TEX(text_edit_normal, 3, 3, 3, 3, 0, 0, 0, 0));
	f.style("TextEdit", "focus", p_focus);
	f.style("TextEdit", "read_only", TEX(text_edit_read_only, 4, 4, 4, 4, 0, 0, 0, 0));
	// Cut exactly like the "normal" box, but as a second object over the same cached texture, so
	// either box can be changed without the other.
	f.style("TextEdit", "completion", TEX(text_edit_normal, 3, 3, 3, 3, 0, 0, 0, 0));
	f.icon("TextEdit", "tab", icon_from_image(IMG(text_edit_tab)));
	f.icon("TextEdit", "space", icon_from_image(IMG(text_edit_space)));
	f.icon("TextEdit", "folded", icon_from_image(IMG(text_edit_folded)));
	f.icon("TextEdit", "fold", icon_from_image(IMG(text_edit_fold)));
	f.font("TextEdit", "font", f.default_font);
	f.color("TextEdit", "background_color", 0, 0, 0, 0);
	f.color("TextEdit", "completion_background_color", 0.17f, 0.16f, 0.2f, 1);
	f.color("TextEdit", "completion_selected_color", 0.26f, 0.26f, 0.27f, 1);
	f.color("TextEdit", "completion_existing_color", 0.87f, 0.87f, 0.87f, 0.13f);
	f.color("TextEdit", "completion_scroll_color", 1, 1, 1, 1);
	f.color("TextEdit", "completion_font_color", 0.67f, 0.67f, 0.67f, 1);
	// These match LineEdit: text at 0.88, black on a 0.49 grey when selected, and half alpha when
	// it cannot be edited. Change both types together to keep them alike.
	f.color("TextEdit", "font_color", 0.88f, 0.88f, 0.88f, 1);
	f.color("TextEdit", "font_color_selected", 0, 0, 0, 1);
	f.color("TextEdit", "font_color_readonly", 0.88f, 0.88f, 0.88f, 0.5f);
	f.color("TextEdit", "selection_color", 0.49f, 0.49f, 0.49f, 1);
	f.color("TextEdit", "mark_color", 1, 0.4f, 0.4f, 0.4f);
	f.color("TextEdit", "bookmark_color", 0.08f, 0.49f, 0.98f, 1);
	f.color("TextEdit", "breakpoint_color", 0.8f, 0.8f, 0.4f, 0.2f);
	f.color("TextEdit", "executing_line_color", 0.2f, 0.8f, 0.2f, 0.4f);
	f.color("TextEdit", "code_folding_color", 0.8f, 0.8f, 0.8f, 0.8f);
	f.color("TextEdit", "current_line_color", 0.25f, 0.25f, 0.26f, 0.8f);
	f.color("TextEdit", "caret_color", 0.88f, 0.88f, 0.88f, 1);
	f.color("TextEdit", "caret_background_color", 0, 0, 0, 1);
	f.color("TextEdit", "symbol_color", 0.94f, 0.94f, 0.94f, 1);
	f.color("TextEdit", "brace_mismatch_color", 1, 0.2f, 0.2f, 1);
	f.color("TextEdit", "line_number_color", 0.67f, 0.67f, 0.67f, 0.4f);
	f.color("TextEdit", "safe_line_number_color", 0.67f, 0.78f, 0.67f, 0.6f);
	f.color("TextEdit", "function_color", 0.4f, 0.64f, 0.81f, 1);
	f.color("TextEdit", "member_variable_color", 0.9f, 0.31f, 0.35f, 1);
	f.color("TextEdit", "number_color", 0.92f, 0.58f, 0.2f, 1);
	f.color("TextEdit", "word_highlighted_color", 0.8f, 0.9f, 0.9f, 0.15f);
	f.constant("TextEdit", "completion_lines", 7);
	f.constant("TextEdit", "completion_max_width", 50);
	f.constant("TextEdit", "completion_scroll_width", 3);
	f.constant("TextEdit", "line_spacing", scaled(4));

	// One texture without an image for all eight arrows of the scroll bars.
	Ref<ImageTexture> arrow;
	// The object is created but gets no pixels, so the icon items hold a real texture object and
	// not a null reference.
	arrow.create_new();
	// Both directions are cut from the images named h_scroll_bar, with equal margins on all four
	// sides. Each pass makes new boxes, but the texture cache gives both passes the same textures.
	for (const char *type : { "HScrollBar", "VScrollBar" }) {
		f.style(type, "scroll", TEX(h_scroll_bar_scroll, 5, 5, 5, 5, 0, 0, 0, 0));
		f.style(type, "scroll_focus", TEX(h_scroll_bar_scroll, 5, 5, 5, 5, 0, 0, 0, 0));
		f.style(type, "grabber", TEX(h_scroll_bar_grabber, 5, 5, 5, 5, 2, 2, 2, 2));
		f.style(type, "grabber_highlight", TEX(h_scroll_bar_grabber_highlight, 5, 5, 5, 5, 2, 2, 2, 2));
		f.style(type, "grabber_pressed", TEX(h_scroll_bar_grabber_pressed, 5, 5, 5, 5, 2, 2, 2, 2));
		f.icon(type, "increment", arrow);
		f.icon(type, "increment_highlight", arrow);
		f.icon(type, "decrement", arrow);
		f.icon(type, "decrement_highlight", arrow);
	}

	// The track and both grabber areas use one image with the same margins, so the part up to the
	// grabber looks like the rest of the track until a theme replaces one of the boxes.
	f.style("HSlider", "slider", TEX(h_slider_slider, 4, 4, 4, 4));
	f.style("HSlider", "grabber_area", TEX(h_slider_slider, 4, 4, 4, 4));
	f.style("HSlider", "grabber_area_highlight", TEX(h_slider_slider, 4, 4, 4, 4));
	f.icon("HSlider", "grabber", icon_from_image(IMG(h_slider_grabber)));
	f.icon("HSlider", "grabber_highlight", icon_from_image(IMG(h_slider_grabber_highlight)));
	f.icon("HSlider", "grabber_disabled", icon_from_image(IMG(h_slider_grabber_disabled)));
	f.icon("HSlider", "tick", icon_from_image(IMG(h_slider_tick)));

	f.style("VSlider", "slider", TEX(v_slider_slider, 4, 4, 4, 4));
	f.style("VSlider", "grabber_area", TEX(v_slider_slider, 4, 4, 4, 4));
	f.style("VSlider", "grabber_area_highlight", TEX(v_slider_slider, 4, 4, 4, 4));
	f.icon("VSlider", "grabber", icon_from_image(IMG(v_slider_grabber)));
	f.icon("VSlider", "grabber_highlight", icon_from_image(IMG(v_slider_grabber_highlight)));
	f.icon("VSlider", "grabber_disabled", icon_from_image(IMG(v_slider_grabber_disabled)));
	f.icon("VSlider", "tick", icon_from_image(IMG(v_slider_tick)));

	f.icon("SpinBox", "updown", icon_from_image(IMG(spin_box_updown)));
}

void fill_windows_and_popups(Filler &f) {
	{
		Ref<StyleBoxEmpty> empty;
		empty.create_new();
		f.style("ScrollContainer", "bg", empty);
	}

	// The frame is drawn outside the dialog's rectangle, by 24 at the top, 8 at the sides and 6 at
	// the bottom. Each expand margin is 2 less than the texture margin of its side (26, 10, 8), so
	// the fixed border of the image reaches 2 units into the rectangle. Changing one set of
	// numbers means changing the other.
	f.style("WindowDialog", "panel", expand_style_margins(TEX(window_dialog_panel, 10, 26, 10, 8), 8, 24, 8, 6));
	f.constant("WindowDialog", "scaleborder_size", scaled(4));
	f.font("WindowDialog", "title_font", f.large_font);
	f.color("WindowDialog", "title_color", 0, 0, 0, 1);
	f.constant("WindowDialog", "title_height", scaled(20));
	f.icon("WindowDialog", "close", icon_from_image(IMG(window_dialog_close)));
	f.icon("WindowDialog", "close_highlight", icon_from_image(IMG(window_dialog_close_highlight)));
	f.constant("WindowDialog", "close_h_ofs", scaled(18));
	f.constant("WindowDialog", "close_v_ofs", scaled(18));

	f.icon("FileDialog", "parent_folder", icon_from_image(IMG(file_dialog_parent_folder)));
	f.icon("FileDialog", "reload", icon_from_image(IMG(file_dialog_reload)));
	f.icon("FileDialog", "toggle_hidden", icon_from_image(IMG(file_dialog_toggle_hidden)));
	f.icon("FileDialog", "folder", icon_from_image(IMG(file_dialog_folder)));
	f.icon("FileDialog", "file", icon_from_image(IMG(file_dialog_file)));
	// White leaves the icon's own colours as they are when multiplied in; another colour here
	// would tint the icons.
	f.color("FileDialog", "folder_icon_modulate", 1, 1, 1, 1);
	f.color("FileDialog", "file_icon_modulate", 1, 1, 1, 1);
	f.color("FileDialog", "files_disabled", 0, 0, 0, 0.7f);

	f.style("PopupPanel", "panel", expand_style_margins(TEX(popup_panel_panel, 5, 5, 5, 5, 4, 4, 4, 4), 2, 2, 2, 2));

	// One object serves both PopupDialog and PopupMenu, so a later change to its margins reaches
	// both. PopupPanel above cuts the same image with content margins of 4 instead of 10, and
	// therefore needs its own box.
	const Ref<StyleBox> popup_panel = TEX(popup_panel_panel, 4, 4, 4, 4, 10, 10, 10, 10);
	f.style("PopupDialog", "panel", popup_panel);

	f.style("PopupMenu", "panel", popup_panel);
	f.style("PopupMenu", "panel_disabled", TEX(popup_menu_panel_disabled, 4, 4, 4, 4));
	f.style("PopupMenu", "hover", expand_style_margins(TEX(popup_menu_hover, 6, 6, 6, 6), 2, 2, 2, 2));
	f.style("PopupMenu", "separator", TEX(popup_menu_separator, 3, 3, 3, 3));
	// The two halves beside a label have no fixed border, so the whole separator image is
	// stretched, while the plain separator above keeps 3 units at each edge.
	f.style("PopupMenu", "labeled_separator_left", TEX(popup_menu_separator, 0, 0, 0, 0));
	f.style("PopupMenu", "labeled_separator_right", TEX(popup_menu_separator, 0, 0, 0, 0));
	// These reuse the CheckBox images. Each call makes another texture for the menu, but the
	// pixels come from the image cache, so nothing is decoded a second time.
	f.icon("PopupMenu", "checked", icon_from_image(IMG(check_box_checked)));
	f.icon("PopupMenu", "unchecked", icon_from_image(IMG(check_box_unchecked)));
	f.icon("PopupMenu", "radio_checked", icon_from_image(IMG(check_box_radio_checked)));
	f.icon("PopupMenu", "radio_unchecked", icon_from_image(IMG(check_box_radio_unchecked)));
	f.icon("PopupMenu", "submenu", icon_from_image(IMG(popup_menu_submenu)));
	f.font("PopupMenu", "font", f.default_font);
	f.color("PopupMenu", "font_color", 0.88f, 0.88f, 0.88f, 1);
	f.color("PopupMenu", "font_color_accel", 0.7f, 0.7f, 0.7f, 0.8f);
	f.color("PopupMenu", "font_color_disabled", 0.4f, 0.4f, 0.4f, 0.8f);
	f.color("PopupMenu", "font_color_hover", 0.88f, 0.88f, 0.88f, 1);
	f.color("PopupMenu", "font_color_separator", 0.88f, 0.88f, 0.88f, 1);
	f.constant("PopupMenu", "hseparation", scaled(4));
	f.constant("PopupMenu", "vseparation", scaled(4));
}

void fill_graphs_and_lists(Filler &f, const Ref<StyleBox> &p_focus, const Ref<StyleBox> p_button[5]) {
	// The top texture margin of 24 keeps the title strip from being stretched, and the content
	// margin of 24 starts the content below it; at scale 2 both are 48. The six frames with a
	// title strip share these numbers, so a node's content does not move when its frame changes.
	// Only "defaultframe" and "defaultfocus" are cut differently.
	f.style("GraphNode", "frame", TEX(graph_node_frame, 6, 24, 6, 5, 16, 24, 16, 6));
	f.style("GraphNode", "selectedframe", TEX(graph_node_selectedframe, 6, 24, 6, 5, 16, 24, 16, 6));
	f.style("GraphNode", "defaultframe", TEX(graph_node_defaultframe, 4, 4, 4, 4, 6, 4, 4, 4));
	f.style("GraphNode", "defaultfocus", TEX(graph_node_defaultfocus, 4, 4, 4, 4, 6, 4, 4, 4));
	f.style("GraphNode", "comment", TEX(graph_node_comment, 6, 24, 6, 5, 16, 24, 16, 6));
	f.style("GraphNode", "commentfocus", TEX(graph_node_commentfocus, 6, 24, 6, 5, 16, 24, 16, 6));
	f.style("GraphNode", "breakpoint", TEX(graph_node_breakpoint, 6, 24, 6, 5, 16, 24, 16, 6));
	f.style("GraphNode", "position", TEX(graph_node_position, 6, 24, 6, 5, 16, 24, 16, 6));
	f.constant("GraphNode", "separation", scaled(1));
	f.icon("GraphNode", "port", icon_from_image(IMG(graph_node_port)));
	f.icon("GraphNode", "close", icon_from_image(IMG(graph_node_close)));
	f.icon("GraphNode", "resizer", icon_from_image(IMG(graph_node_resizer)));
	f.font("GraphNode", "title_font", f.default_font);
	f.color("GraphNode", "title_color", 0, 0, 0, 1);
	f.color("GraphNode", "close_color", 0, 0, 0, 1);
	f.color("GraphNode", "resizer_color", 0, 0, 0, 1);
	f.constant("GraphNode", "title_offset", scaled(20));
	f.constant("GraphNode", "close_offset", scaled(18));
	f.constant("GraphNode", "port_offset", scaled(3));

	// Takes the image of TextEdit with margins of its own, 5 at the bottom and 4 elsewhere.
	// ItemList and GraphEdit use the same cut for their backgrounds.
	f.style("Tree", "bg", TEX(text_edit_normal, 4, 4, 4, 5));
	f.style("Tree", "bg_focus", p_focus);
	f.style("Tree", "selected", TEX(tree_selected, 4, 4, 4, 4, 8, 0, 8, 0));
	f.style("Tree", "selected_focus", TEX(popup_menu_hover, 4, 4, 4, 4, 8, 0, 8, 0));
	// Both cursor items and "bg_focus" hold the shared focus box, so the cursor looks the same
	// with and without focus.
	f.style("Tree", "cursor", p_focus);
	f.style("Tree", "cursor_unfocused", p_focus);
	f.style("Tree", "button_pressed", TEX(button_pressed, 4, 4, 4, 4));
	f.style("Tree", "title_button_normal", TEX(tree_title_button_normal, 4, 4, 4, 4));
	f.style("Tree", "title_button_pressed", TEX(tree_title_button_pressed, 4, 4, 4, 4));
	// Hover takes the normal image on purpose of the table: the title button changes its look only
	// when pressed.
	f.style("Tree", "title_button_hover", TEX(tree_title_button_normal, 4, 4, 4, 4));
	// Indices 0, 1 and 2 are the normal, pressed and hover boxes of Button, as the same objects. A
	// new order of that array would have to be followed here as well.
	f.style("Tree", "custom_button", p_button[0]);
	f.style("Tree", "custom_button_pressed", p_button[1]);
	f.style("Tree", "custom_button_hover", p_button[2]);
	f.icon("Tree", "checked", icon_from_image(IMG(check_box_checked)));
	f.icon("Tree", "unchecked", icon_from_image(IMG(check_box_unchecked)));
	f.icon("Tree", "updown", icon_from_image(IMG(tree_updown)));
	f.icon("Tree", "select_arrow", icon_from_image(IMG(tree_select_arrow)));
	// The open and collapsed arrows are the fold and folded icons of TextEdit, as separate
	// textures made from the same images.
	f.icon("Tree", "arrow", icon_from_image(IMG(text_edit_fold)));
	f.icon("Tree", "arrow_collapsed", icon_from_image(IMG(text_edit_folded)));
	f.font("Tree", "title_button_font", f.default_font);
	f.font("Tree", "font", f.default_font);
	f.color("Tree", "title_button_color", 0.88f, 0.88f, 0.88f, 1);
	f.color("Tree", "font_color", 0.69f, 0.69f, 0.69f, 1);
	f.color("Tree", "font_color_selected", 1, 1, 1, 1);
	f.color("Tree", "guide_color", 0, 0, 0, 0.1f);
	f.color("Tree", "drop_position_color", 1, 0.3f, 0.2f, 1);
	f.color("Tree", "relationship_line_color", 0.27f, 0.27f, 0.27f, 1);
	f.color("Tree", "custom_button_font_highlight", 0.94f, 0.94f, 0.94f, 1);
	f.constant("Tree", "hseparation", scaled(4));
	f.constant("Tree", "vseparation", scaled(4));
	f.constant("Tree", "item_margin", scaled(12));
	f.constant("Tree", "button_margin", scaled(4));
	// These two are switches, off and on, and so do not go through scaled(), which at scale 0.5
	// would cut a 1 to 0.
	f.constant("Tree", "draw_relationship_lines", 0);
	f.constant("Tree", "draw_guides", 1);
	f.constant("Tree", "scroll_border", 4);
	f.constant("Tree", "scroll_speed", 12);

	f.style("ItemList", "bg", TEX(text_edit_normal, 4, 4, 4, 5));
	f.style("ItemList", "bg_focus", p_focus);
	f.constant("ItemList", "hseparation", 4);
	f.constant("ItemList", "vseparation", 2);
	f.constant("ItemList", "icon_margin", 4);
	f.constant("ItemList", "line_separation", scaled(2));
	f.font("ItemList", "font", f.default_font);
	f.color("ItemList", "font_color", 0.63f, 0.63f, 0.63f, 1);
	f.color("ItemList", "font_color_selected", 1, 1, 1, 1);
	f.color("ItemList", "guide_color", 0, 0, 0, 0.1f);
	// The images are those of the Tree selection, but with 2 units above and below the content
	// where Tree has 0. Content margins belong to the box, so the list needs boxes of its own over
	// the shared textures.
	f.style("ItemList", "selected", TEX(tree_selected, 4, 4, 4, 4, 8, 2, 8, 2));
	f.style("ItemList", "selected_focus", TEX(popup_menu_hover, 4, 4, 4, 4, 8, 2, 8, 2));
	f.style("ItemList", "cursor", p_focus);
	f.style("ItemList", "cursor_unfocused", p_focus);
}

void fill_tabs_and_containers(Filler &f, const Ref<StyleBox> &p_focus) {
	// The front tab expands by 2 at the top and the back tabs by 0, so with equal top edges the
	// front one stands 2 units higher. The back tabs also have a top content margin of 6 instead
	// of 4, which puts their text lower.
	f.style("TabContainer", "tab_fg", expand_style_margins(TEX(tab_container_tab_fg, 4, 4, 4, 1, 16, 4, 16, 4), 2, 2, 2, 2));
	f.style("TabContainer", "tab_bg", expand_style_margins(TEX(tab_container_tab_bg, 5, 5, 5, 1, 16, 6, 16, 4), 3, 0, 3, 3));
	f.style("TabContainer", "tab_disabled",
			expand_style_margins(TEX(tab_container_tab_disabled, 5, 5, 5, 1, 16, 6, 16, 4), 3, 0, 3, 3));
	{
		// Made with even margins, then the top ones raised.
		Ref<StyleBoxTexture> panel = TEX(tab_container_panel, 4, 4, 4, 4, 4, 4, 4, 4);
		// The returned reference can be dropped, because the call changes panel itself.
		expand_style_margins(panel, 3, 3, 3, 3);
		// These two lines have to follow the call above, which sets all four sides: the top expand
		// margin goes from 3 to 2 and the top content margin from 4 to 8.
		panel->set_expand_margin_size(MARGIN_TOP, float(scaled(2)));
		panel->set_default_margin(MARGIN_TOP, float(scaled(8)));
		f.style("TabContainer", "panel", panel);
	}
	f.icon("TabContainer", "increment", icon_from_image(IMG(tab_container_increment)));
	f.icon("TabContainer", "increment_highlight", icon_from_image(IMG(tab_container_increment_highlight)));
	f.icon("TabContainer", "decrement", icon_from_image(IMG(tab_container_decrement)));
	f.icon("TabContainer", "decrement_highlight", icon_from_image(IMG(tab_container_decrement_highlight)));
	f.icon("TabContainer", "menu", icon_from_image(IMG(tab_container_menu)));
	f.icon("TabContainer", "menu_highlight", icon_from_image(IMG(tab_container_menu_highlight)));
	f.font("TabContainer", "font", f.default_font);
	f.color("TabContainer", "font_color_fg", 0.94f, 0.94f, 0.94f, 1);
	f.color("TabContainer", "font_color_bg", 0.69f, 0.69f, 0.69f, 1);
	f.color("TabContainer", "font_color_disabled", 0.9f, 0.9f, 0.9f, 0.2f);
	f.constant("TabContainer", "side_margin", scaled(8));
	f.constant("TabContainer", "top_margin", scaled(24));
	f.constant("TabContainer", "label_valign_fg", 0);
	f.constant("TabContainer", "label_valign_bg", scaled(2));
	f.constant("TabContainer", "hseparation", scaled(4));

	// Cut from the TabContainer images again, with less room above and below the text: 3 and 2 for
	// the front tab, where TabContainer has 4 and 4. The disabled tab keeps the TabContainer
	// numbers.
	f.style("Tabs", "tab_fg", expand_style_margins(TEX(tab_container_tab_fg, 4, 3, 4, 1, 16, 3, 16, 2), 2, 2, 2, 2));
	f.style("Tabs", "tab_bg", expand_style_margins(TEX(tab_container_tab_bg, 5, 4, 5, 1, 16, 5, 16, 2), 3, 3, 3, 3));
	f.style("Tabs", "tab_disabled", expand_style_margins(TEX(tab_container_tab_disabled, 5, 5, 5, 1, 16, 6, 16, 4), 3, 0, 3, 3));
	f.style("Tabs", "button_pressed", TEX(button_pressed, 4, 4, 4, 4));
	f.style("Tabs", "button", TEX(button_normal, 4, 4, 4, 4));
	f.icon("Tabs", "increment", icon_from_image(IMG(tab_container_increment)));
	f.icon("Tabs", "increment_highlight", icon_from_image(IMG(tab_container_increment_highlight)));
	f.icon("Tabs", "decrement", icon_from_image(IMG(tab_container_decrement)));
	f.icon("Tabs", "decrement_highlight", icon_from_image(IMG(tab_container_decrement_highlight)));
	f.icon("Tabs", "close", icon_from_image(IMG(tabs_close)));
	f.font("Tabs", "font", f.default_font);
	f.color("Tabs", "font_color_fg", 0.94f, 0.94f, 0.94f, 1);
	f.color("Tabs", "font_color_bg", 0.69f, 0.69f, 0.69f, 1);
	f.color("Tabs", "font_color_disabled", 0.9f, 0.9f, 0.9f, 0.2f);
	f.constant("Tabs", "top_margin", scaled(24));
	f.constant("Tabs", "label_valign_fg", 0);
	f.constant("Tabs", "label_valign_bg", scaled(2));
	f.constant("Tabs", "hseparation", scaled(4));

	f.style("HSeparator", "separator", TEX(popup_menu_separator, 3, 3, 3, 3));
	f.constant("HSeparator", "separation", scaled(4));
	f.style("VSeparator", "separator", TEX(v_separator_separator, 3, 3, 3, 3));
	f.constant("VSeparator", "separation", scaled(4));

	f.icon("Icons", "close", icon_from_image(IMG(icons_close)));
	f.font("Fonts", "normal", f.default_font);
	f.font("Fonts", "large", f.large_font);
	f.constant("Dialogs", "margin", scaled(8));
	f.constant("Dialogs", "button_margin", scaled(32));

	f.constant("ColorPicker", "margin", scaled(4));
	f.constant("ColorPicker", "sv_width", scaled(256));
	f.constant("ColorPicker", "sv_height", scaled(256));
	f.constant("ColorPicker", "h_width", scaled(30));
	f.constant("ColorPicker", "label_width", scaled(10));
	f.icon("ColorPicker", "screen_picker", icon_from_image(IMG(color_picker_screen_picker)));
	f.icon("ColorPicker", "add_preset", icon_from_image(IMG(color_picker_add_preset)));
	f.icon("ColorPicker", "color_hue", icon_from_image(IMG(color_picker_color_hue)));
	f.icon("ColorPicker", "color_sample", icon_from_image(IMG(color_picker_color_sample)));
	f.icon("ColorPicker", "preset_bg", icon_from_image(IMG(color_picker_preset_bg)));
	f.icon("ColorPicker", "overbright_indicator", icon_from_image(IMG(color_picker_overbright_indicator)));

	f.style("TooltipPanel", "panel", expand_style_margins(TEX(tooltip_panel_panel, 4, 4, 4, 4), 4, 4, 4, 4));
	f.font("TooltipLabel", "font", f.default_font);
	f.color("TooltipLabel", "font_color", 0, 0, 0, 1);
	f.color("TooltipLabel", "font_color_shadow", 0, 0, 0, 0.1f);
	f.constant("TooltipLabel", "shadow_offset_x", 1);
	f.constant("TooltipLabel", "shadow_offset_y", 1);

	f.style("RichTextLabel", "focus", p_focus);
	f.style("RichTextLabel", "normal", empty_style_with_margins(0, 0, 0, 0));
	// All five font roles get the same font, so bold, italic and mono text looks like normal text
	// until a theme or control supplies other fonts.
	for (const char *item : { "normal_font", "bold_font", "italics_font", "bold_italics_font", "mono_font" }) {
		f.font("RichTextLabel", item, f.default_font);
	}
	f.color("RichTextLabel", "default_color", 1, 1, 1, 1);
	f.color("RichTextLabel", "font_color_selected", 0.49f, 0.49f, 0.49f, 1);
	f.color("RichTextLabel", "selection_color", 0.1f, 0.1f, 1, 0.8f);
	f.color("RichTextLabel", "font_color_shadow", 0, 0, 0, 0);
	f.constant("RichTextLabel", "shadow_offset_x", scaled(1));
	f.constant("RichTextLabel", "shadow_offset_y", scaled(1));
	f.constant("RichTextLabel", "shadow_as_outline", 0);
	f.constant("RichTextLabel", "line_separation", scaled(1));
	f.constant("RichTextLabel", "table_hseparation", scaled(3));
	f.constant("RichTextLabel", "table_vseparation", scaled(3));

	f.style("VSplitContainer", "bg", TEX(v_split_container_bg, 1, 1, 1, 1));
	f.icon("VSplitContainer", "grabber", icon_from_image(IMG(v_split_container_grabber)));
	f.constant("VSplitContainer", "separation", scaled(12));
	f.constant("VSplitContainer", "autohide", scaled(1));
	f.style("HSplitContainer", "bg", TEX(h_split_container_bg, 1, 1, 1, 1));
	f.icon("HSplitContainer", "grabber", icon_from_image(IMG(h_split_container_grabber)));
	f.constant("HSplitContainer", "separation", scaled(12));
	f.constant("HSplitContainer", "autohide", scaled(1));

	f.constant("HBoxContainer", "separation", scaled(4));
	f.constant("VBoxContainer", "separation", scaled(4));
	f.constant("MarginContainer", "margin_left", 0);
	f.constant("MarginContainer", "margin_top", 0);
	f.constant("MarginContainer", "margin_right", 0);
	f.constant("MarginContainer", "margin_bottom", 0);
	f.constant("GridContainer", "hseparation", scaled(4));
	f.constant("GridContainer", "vseparation", scaled(4));
	// Uses the image of the TabContainer panel, but in a box of its own: that panel's top margins
	// are changed after it is built, and this one has 7 on every side.
	f.style("PanelContainer", "panel", TEX(tab_container_panel, 4, 4, 4, 4, 7, 7, 7, 7));

	f.icon("GraphEdit", "minus", icon_from_image(IMG(graph_edit_minus)));
	f.icon("GraphEdit", "reset", icon_from_image(IMG(graph_edit_reset)));
	f.icon("GraphEdit", "more", icon_from_image(IMG(graph_edit_more)));
	f.icon("GraphEdit", "snap", icon_from_image(IMG(graph_edit_snap)));
	f.icon("GraphEdit", "minimap", icon_from_image(IMG(graph_edit_minimap)));
	f.style("GraphEdit", "bg", TEX(text_edit_normal, 4, 4, 4, 5));
	f.color("GraphEdit", "grid_minor", 1, 1, 1, 0.05f);
	f.color("GraphEdit", "grid_major", 1, 1, 1, 0.2f);
	f.color("GraphEdit", "selection_fill", 1, 1, 1, 0.3f);
	f.color("GraphEdit", "selection_stroke", 1, 1, 1, 0.8f);
	f.color("GraphEdit", "activity", 1, 1, 1, 1);
	f.constant("GraphEdit", "bezier_len_pos", scaled(80));
	f.constant("GraphEdit", "bezier_len_neg", scaled(160));
	f.constant("GraphEdit", "port_grab_distance_horizontal", scaled(48));
	f.constant("GraphEdit", "port_grab_distance_vertical", scaled(6));

	f.style("GraphEditMinimap", "bg", flat_style_from_color(Color(0.24f, 0.24f, 0.24f, 1)));
	{
		Ref<StyleBoxFlat> camera = flat_style_from_color(Color(0.65f, 0.65f, 0.65f, 0.2f));
		// The border has the fill's grey at alpha 0.45 against 0.2, so the outline of the camera
		// area stands out from its inside.
		camera->set_border_color(Color(0.65f, 0.65f, 0.65f, 0.45f));
		camera->set_border_width_all(1);
		f.style("GraphEditMinimap", "camera", camera);
		Ref<StyleBoxFlat> node = flat_style_from_color(Color(1, 1, 1, 1));
		node->set_corner_radius_all(2);
		f.style("GraphEditMinimap", "node", node);
	}
	{
		// The node resizer turned by half a turn, filtered and repeated like a plain texture.
		const Ref<ImageTexture> source = icon_from_image(IMG(graph_node_resizer));
		Ref<ImageTexture> resizer;
		resizer.create_new();
		// The pixels come back from a texture that icon_from_image has already scaled, so the copy
		// needs no scaling of its own.
		const Ref<Image> data = source->get_data();
		// A source that gives no image back leaves the resizer without one.
		if (data.is_valid()) {
			// The flips change an image in place. Working on a duplicate leaves the source image
			// as it was, whoever else may hold it.
			Ref<Image> copy = data->duplicate();
			// Mirroring both axes equals half a turn: in a 16 by 16 image, pixel (0, 0) ends at
			// (15, 15). The two flips can come in either order.
			copy->flip_y();
			copy->flip_x();
			resizer->create_from_image(copy, Texture::FLAGS_DEFAULT);
		}
		f.icon("GraphEditMinimap", "resizer", resizer);
	}
	f.color("GraphEditMinimap", "resizer_color", 1, 1, 1, 0.85f);
}

#undef TEX
#undef IMG

} // namespace

// Fills the given theme at p_scale and returns the fallback icon and box through the reference
// parameters. p_theme must hold a theme, because Filler writes through its raw pointer. It must
// not be entered again while it runs: an inner call would change the scale and leave the outer one
// without caches.
void populate_default_theme(const Ref<Theme> &p_theme, const Ref<Font> &p_default_font, const Ref<Font> &p_large_font,
		Ref<Texture> &r_fallback_icon, Ref<StyleBox> &r_fallback_style, float p_scale) {
	// Set before anything is built, because each builder multiplies its numbers at once; a later
	// change would not reach boxes already made.
	theme_scale = p_scale;
	std::map<const uint8_t *, Ref<ImageTexture>> cache;
	// The global points at a local map, so it has to be cleared on every way out of this function.
	// An early return added in between would leave the builders with a pointer to a destroyed map.
	image_texture_cache = &cache;
	std::map<const uint8_t *, Ref<Image>> images;
	scaled_image_cache = &images;

	// The shared boxes first: one object each behind every item that names it.
	const Ref<StyleBoxTexture> focus = texture_style_from_image(img_link_button_focus, 5, 5, 5, 5);
	// Lets the focus frame draw one scaled unit outside the control on each side. The content
	// margins follow in fill_buttons, through the same object.
	focus->set_expand_margin_size(MARGIN_LEFT, 1 * theme_scale);
	focus->set_expand_margin_size(MARGIN_TOP, 1 * theme_scale);
	focus->set_expand_margin_size(MARGIN_RIGHT, 1 * theme_scale);
	focus->set_expand_margin_size(MARGIN_BOTTOM, 1 * theme_scale);
	const Ref<StyleBox> button[5] = {
		expand_style_margins(texture_style_from_image(img_button_normal, 4, 4, 4, 4, 6, 3, 6, 3), 2, 2, 2, 2),
		expand_style_margins(texture_style_from_image(img_button_pressed, 4, 4, 4, 4, 6, 3, 6, 3), 2, 2, 2, 2),
		expand_style_margins(texture_style_from_image(img_button_hover, 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2),
		expand_style_margins(texture_style_from_image(img_button_disabled, 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2),
		expand_style_margins(texture_style_from_image(img_button_focus, 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2),
	};

	// The values go to the members in the order they are declared. The null type_text differs from
	// any literal, so the first call of type() makes a name instead of returning the empty one.
	Filler filler{ p_theme.ptr(), p_default_font, p_large_font, nullptr, StringName() };
	fill_buttons(filler, focus, button);
	fill_text_and_ranges(filler, focus);
	fill_windows_and_popups(filler);
	fill_graphs_and_lists(filler, focus, button);
	fill_tabs_and_containers(filler, focus);

	// The fallback image is used twice: the icon gets its own texture and the box one from the
	// texture cache, while the decoded pixels are shared.
	const Ref<Texture> icon = icon_from_image(img_fallback);
	const Ref<StyleBox> style = texture_style_from_image(img_fallback, 2, 2, 2, 2);
	// The caller's reference is replaced, and whatever it held before loses that hold.
	if (r_fallback_icon != icon) {
		r_fallback_icon = icon;
	}
	if (r_fallback_style != style) {
		r_fallback_style = style;
	}

	// The textures live on in the boxes that use them.
	image_texture_cache = nullptr;
	// After this a builder finds no cache and makes its own textures. Starting each fill with
	// empty maps also keeps images scaled for one fill out of the next, which may use another
	// scale.
	scaled_image_cache = nullptr;
}
