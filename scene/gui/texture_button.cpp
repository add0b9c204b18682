/*
 * Picks one texture for the button's current look, draws it scaled, tiled or cropped, and decides
 * whether a point hits the button. Drawing records where the texture went, which part of it was
 * used and whether it was tiled; has_point runs that mapping backwards to find a cell of the click
 * mask. After a setter call, hits are therefore still judged by the recorded geometry until the
 * next draw.
 */
#include "scene/gui/texture_button.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/gui/gui_int.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/texture.h"

TextureButton::TextureButton() {}

TextureButton::~TextureButton() {
	texture_click_mask.unref();
	texture_normal.unref();
	texture_pressed.unref();
	texture_hover.unref();
	texture_disabled.unref();
	texture_focused.unref();
}

void TextureButton::set_normal_texture(const Ref<Texture> &p_texture) {
	texture_normal = p_texture;
	update();
	minimum_size_changed();
}

void TextureButton::set_pressed_texture(const Ref<Texture> &p_texture) {
	texture_pressed = p_texture;
	update();
}

void TextureButton::set_hover_texture(const Ref<Texture> &p_texture) {
	texture_hover = p_texture;
	update();
}

void TextureButton::set_disabled_texture(const Ref<Texture> &p_texture) {
	texture_disabled = p_texture;
	update();
}

void TextureButton::set_focused_texture(const Ref<Texture> &p_texture) {
	texture_focused = p_texture;
}

void TextureButton::set_click_mask(const Ref<BitMap> &p_mask) {
	texture_click_mask = p_mask;
	update();
}

void TextureButton::set_expand(bool p_expand) {
	expand = p_expand;
	minimum_size_changed();
	update();
}

void TextureButton::set_stretch_mode(StretchMode p_mode) {
	stretch_mode = p_mode;
	update();
}

Ref<Texture> TextureButton::get_normal_texture() const {
	return texture_normal;
}

Ref<Texture> TextureButton::get_pressed_texture() const {
	return texture_pressed;
}

Ref<Texture> TextureButton::get_hover_texture() const {
	return texture_hover;
}

Ref<Texture> TextureButton::get_disabled_texture() const {
	return texture_disabled;
}

Ref<Texture> TextureButton::get_focused_texture() const {
	return texture_focused;
}

Ref<BitMap> TextureButton::get_click_mask() const {
	return texture_click_mask;
}

// Without expand, the first one present of normal, pressed, hover and click mask sets the size in
// place of the inherited minimum; with none it is zero. With expand the inherited minimum stands,
// so the button may become smaller than its textures.
Size2 TextureButton::get_minimum_size() const {
	Size2 minimum = Control::get_minimum_size();
	if (!expand) {
		if (texture_normal.is_valid()) {
			minimum = texture_normal->get_size();
		} else if (texture_pressed.is_valid()) {
			minimum = texture_pressed->get_size();
		} else if (texture_hover.is_valid()) {
			minimum = texture_hover->get_size();
		} else if (texture_click_mask.is_valid()) {
			minimum = texture_click_mask->get_size();
		} else {
			minimum = Size2();
		}
	}
	return minimum.abs();
}

// Turns a point in the control's space into a position on the mask and reads the bit there. With
// no mask the inherited test decides.
bool TextureButton::has_point(const Point2 &p_point) const {
	if (texture_click_mask.is_null()) {
		return Control::has_point(p_point);
	}
	const Size2 mask = texture_click_mask->get_size();
	// A mask without cells has nowhere to be hit; a drawn rectangle of no finite extent
	// maps nothing onto it (and would take a modulo by zero or the integer of infinity).
	if (!(mask.x > 0) || !(mask.y > 0) || !std::isfinite(position_rect.size.x) || !std::isfinite(position_rect.size.y)) {
		return false;
	}
	Point2 p = p_point;
	Rect2 test(Point2(), mask);
	// While position_rect is empty, as when no texture was drawn, the point is taken directly as
	// mask pixels, with the mask laid at the control's origin.
	if (position_rect.size.x > 0 && position_rect.size.y > 0) {
		if (tiled) {
			const Point2 from = position_rect.position;
			const Point2 to = from + position_rect.size;
			if (p.x >= from.x && p.y >= from.y && p.x < to.x && p.y < to.y) {
				// Brings the point back into the first tile. A mask 32 wide in a rectangle 100
				// wide makes 4 columns; x = 70 is in column 2 and becomes 70 - 64 = 6. The lower
				// limit of 1 keeps the modulo from dividing by zero.
				const int cols = MAX(gui_int(std::ceil(position_rect.size.x / mask.x)), 1);
				const int rows = MAX(gui_int(std::ceil(position_rect.size.y / mask.y)), 1);
				const int col = gui_int(p.x / mask.x) % cols;
				const int row = gui_int(p.y / mask.y) % rows;
				p.x -= float(col) * mask.x;
				p.y -= float(row) * mask.y;
			}
		} else {
			Point2 ofs = position_rect.position;
			// Mask pixels per drawn pixel: a mask 64 wide drawn 128 wide from x = 10 has scale
			// 0.5, so x = 74 becomes 32.
			Vector2 scale(mask.x / position_rect.size.x, mask.y / position_rect.size.y);
			// The covering draw scales both axes alike and crops the texture, so the inverse takes
			// one scale too and shifts by the cropped part. A 100x50 texture and mask on a 100x100
			// button give m = 0.5 and a shift of 50, so x = 0 lands on mask column 25.
			if (stretch_mode == STRETCH_KEEP_ASPECT_COVERED) {
				const float m = MIN(scale.x, scale.y);
				scale = Vector2(m, m);
				ofs -= texture_region.position / m;
			}
			p = Point2((p.x - ofs.x) * scale.x, (p.y - ofs.y) * scale.y);
			test = Rect2(MAX(0.0f, texture_region.position.x), MAX(0.0f, texture_region.position.y),
					MIN(mask.x, texture_region.size.x), MIN(mask.y, texture_region.size.y));
		}
	}
	// Written as a negated inside test so that a coordinate that is not a number is rejected too.
	if (!(p.x >= test.position.x && p.y >= test.position.y && p.x < test.position.x + test.size.x &&
				p.y < test.position.y + test.size.y)) {
		return false;
	}
	return texture_click_mask->get_bit(Point2(std::trunc(p.x), std::trunc(p.y)));
}

// A look whose texture is missing falls back to normal, and pressed tries hover before that. The
// result is null when normal is needed but absent.
Ref<Texture> TextureButton::_chosen_texture() const {
	switch (get_draw_mode()) {
		case DRAW_NORMAL:
			return texture_normal;
		case DRAW_PRESSED:
		case DRAW_HOVER_PRESSED:
			if (texture_pressed.is_valid()) {
				return texture_pressed;
			}
			return texture_hover.is_valid() ? texture_hover : texture_normal;
		case DRAW_HOVER:
			return texture_hover.is_valid() ? texture_hover : texture_normal;
		case DRAW_DISABLED:
			return texture_disabled.is_valid() ? texture_disabled : texture_normal;
	}
	return Ref<Texture>();
}

void TextureButton::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		_draw();
	}
}

void TextureButton::_draw() {
	const Ref<Texture> shown = _chosen_texture();
	if (shown.is_null()) {
		// The empty rectangle makes has_point ignore texture_region and tiled, so both may keep
		// their earlier values.
		position_rect = Rect2();
	} else {
		const Size2 s = get_size();
		const Size2 t = shown->get_size();
		Point2 offset;
		Size2 size = t;
		// This and tiled are reset at each draw, because a single mode below changes each of them.
		texture_region = Rect2(Point2(), t);
		tiled = false;
		if (expand) {
			switch (stretch_mode) {
				case STRETCH_SCALE:
					size = s;
					break;
				case STRETCH_TILE:
					size = s;
					tiled = true;
					break;
				case STRETCH_KEEP:
					size = t;
					break;
				case STRETCH_KEEP_CENTERED:
					offset = Point2((s.x - t.x) * 0.5f, (s.y - t.y) * 0.5f);
					size = t;
					break;
				case STRETCH_KEEP_ASPECT:
				case STRETCH_KEEP_ASPECT_CENTERED: {
					const float w = float(shown->get_width());
					const float h = float(shown->get_height());
					// Fits the height first, then the width if that came out too wide. A 200x100
					// texture on a 100x100 button would be 200 wide, so it becomes 100x50, and
					// centring moves it down by 25.
					float tw = w * s.y / h;
					float th = s.y;
					if (tw > s.x) {
						tw = s.x;
						th = h * s.x / w;
					}
					if (stretch_mode == STRETCH_KEEP_ASPECT_CENTERED) {
						offset = Point2((s.x - tw) * 0.5f, (s.y - th) * 0.5f);
					}
					size = Size2(tw, th);
				} break;
				case STRETCH_KEEP_ASPECT_COVERED: {
					size = s;
					const float sx = s.x / t.x;
					const float sy = s.y / t.y;
					// The larger factor leaves no gap, and the region is the middle part that
					// still shows, in texture pixels. For 100x50 on 100x100 the factor is 2, and
					// the region starts at x = 25 and measures 50x50.
					const float scale = sx > sy ? sx : sy;
					texture_region = Rect2(std::abs(t.x * scale - s.x) / scale * 0.5f, std::abs(t.y * scale - s.y) / scale * 0.5f,
							s.x / scale, s.y / scale);
				} break;
				default:
					break;
			}
		}
		position_rect = Rect2(offset, size);
		if (tiled) {
			draw_texture_rect(shown, position_rect, true);
		} else {
			draw_texture_rect_region(shown, position_rect, texture_region, Color(1, 1, 1, 1), false, Ref<Texture>(), false);
		}
	}
	// Comes last to lie on top, fitted to the rectangle of the look below it, whatever the focus
	// texture's own size.
	if (has_focus() && texture_focused.is_valid()) {
		draw_texture_rect(texture_focused, position_rect, false);
	}
}

void TextureButton::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_normal_texture", &TextureButton::set_normal_texture);
	ClassDB::bind_method("set_pressed_texture", &TextureButton::set_pressed_texture);
	ClassDB::bind_method("set_hover_texture", &TextureButton::set_hover_texture);
	ClassDB::bind_method("set_disabled_texture", &TextureButton::set_disabled_texture);
	ClassDB::bind_method("set_focused_texture", &TextureButton::set_focused_texture);
	ClassDB::bind_method("set_click_mask", &TextureButton::set_click_mask);
	ClassDB::bind_method("set_expand", &TextureButton::set_expand);
	ClassDB::bind_method("set_stretch_mode", &TextureButton::set_stretch_mode);
	ClassDB::bind_method("get_normal_texture", &TextureButton::get_normal_texture);
	ClassDB::bind_method("get_pressed_texture", &TextureButton::get_pressed_texture);
	ClassDB::bind_method("get_hover_texture", &TextureButton::get_hover_texture);
	ClassDB::bind_method("get_disabled_texture", &TextureButton::get_disabled_texture);
	ClassDB::bind_method("get_focused_texture", &TextureButton::get_focused_texture);
	ClassDB::bind_method("get_click_mask", &TextureButton::get_click_mask);
	ClassDB::bind_method("get_expand", &TextureButton::get_expand);
	ClassDB::bind_method("get_stretch_mode", &TextureButton::get_stretch_mode);

	ClassDB::add_property_group(cls, "Textures", "texture_");
	const struct {
		const char *name;
		const char *type;
		const char *setter;
		const char *getter;
	} textures[] = {
		{ "texture_normal", "Texture", "set_normal_texture", "get_normal_texture" },
		{ "texture_pressed", "Texture", "set_pressed_texture", "get_pressed_texture" },
		{ "texture_hover", "Texture", "set_hover_texture", "get_hover_texture" },
		{ "texture_disabled", "Texture", "set_disabled_texture", "get_disabled_texture" },
		{ "texture_focused", "Texture", "set_focused_texture", "get_focused_texture" },
		{ "texture_click_mask", "BitMap", "set_click_mask", "get_click_mask" },
	};
	for (const auto &t : textures) {
		ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, t.name, PROPERTY_HINT_RESOURCE_TYPE, t.type), t.setter, t.getter);
	}
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand"), "set_expand", "get_expand");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "stretch_mode", PROPERTY_HINT_ENUM,
					"Scale,Tile,Keep,Keep Centered,Keep Aspect,Keep Aspect Centered,Keep Aspect Covered"),
			"set_stretch_mode", "get_stretch_mode");

	const char *const modes[] = { "STRETCH_SCALE", "STRETCH_TILE", "STRETCH_KEEP", "STRETCH_KEEP_CENTERED",
		"STRETCH_KEEP_ASPECT", "STRETCH_KEEP_ASPECT_CENTERED", "STRETCH_KEEP_ASPECT_COVERED" };
	// The position in the list becomes the constant's value, so this list, the enum in the header
	// and the hint string above need the same order, and the count of 7 has to grow with them.
	for (int i = 0; i < 7; i++) {
		ClassDB::bind_integer_constant(cls, "StretchMode", modes[i], i);
	}
}
