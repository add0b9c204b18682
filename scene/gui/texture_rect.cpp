#include "scene/gui/texture_rect.h"

#include "core/class_db.h"
#include "scene/gui/gui_int.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"

TextureRect::TextureRect() {
	set_mouse_filter(MOUSE_FILTER_PASS);
}

TextureRect::~TextureRect() {
	texture.unref();
}

void TextureRect::set_texture(const Ref<Texture> &p_texture) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_texture == texture) {
		return;
	}
	if (texture.is_valid()) {
		texture->disconnect(sn->changed, this, "_texture_changed");
	}
	texture = p_texture;
	if (texture.is_valid()) {
		texture->connect(sn->changed, this, "_texture_changed");
	}
	update();
	minimum_size_changed();
}

void TextureRect::_texture_changed() {
	if (texture.is_valid()) {
		update();
		minimum_size_changed();
	}
}

void TextureRect::set_expand(bool p_expand) {
	expand = p_expand;
	update();
	minimum_size_changed();
}

void TextureRect::set_flip_h(bool p_flip) {
	flip_h = p_flip;
	update();
}

void TextureRect::set_flip_v(bool p_flip) {
	flip_v = p_flip;
	update();
}

void TextureRect::set_stretch_mode(StretchMode p_mode) {
	stretch_mode = p_mode;
	update();
}

Size2 TextureRect::get_minimum_size() const {
	if (!expand && texture.is_valid()) {
		return texture->get_size();
	}
	return Size2();
}

void TextureRect::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		_draw();
	}
}

void TextureRect::_draw() {
	if (texture.is_null()) {
		return;
	}
	const Size2 s = get_size();
	const Size2 t = texture->get_size();
	const int tex_w = texture->get_width();
	const int tex_h = texture->get_height();

	Point2 offset;
	Size2 size;
	bool tile = false;
	Rect2 region;

	switch (stretch_mode) {
		case STRETCH_SCALE_ON_EXPAND:
			size = expand ? s : t;
			break;
		case STRETCH_SCALE:
			size = s;
			break;
		case STRETCH_TILE:
			size = s;
			tile = true;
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
			// An empty texture has no aspect to keep: nothing is drawn.
			if (tex_w <= 0 || tex_h <= 0) {
				return;
			}
			int tw = gui_int(float(tex_w) * s.y / float(tex_h));
			int th = gui_int(s.y);
			if (float(tw) > s.x) {
				tw = gui_int(s.x);
				th = int(int64_t(tex_h) * tw / tex_w);
			}
			if (stretch_mode == STRETCH_KEEP_ASPECT_CENTERED) {
				offset = Point2((s.x - float(tw)) * 0.5f, (s.y - float(th)) * 0.5f);
			}
			size = Size2(float(tw), float(th));
		} break;
		case STRETCH_KEEP_ASPECT_COVERED: {
			if (t.x <= 0 || t.y <= 0) {
				return;
			}
			size = s;
			const float sx = s.x / t.x;
			const float sy = s.y / t.y;
			const float scale = sx > sy ? sx : sy;
			// A control without area has no scale to cover it with.
			if (!(scale > 0)) {
				return;
			}
			region.position = Point2(std::abs(t.x * scale - s.x) / scale * 0.5f, std::abs(t.y * scale - s.y) / scale * 0.5f);
			region.size = Size2(s.x / scale, s.y / scale);
		} break;
		default:
			break;
	}

	const bool has_region = region.size.x > 0 && region.size.y > 0;
	if (!has_region) {
		if (const AtlasTexture *atlas = Object::cast_to<AtlasTexture>(texture.ptr())) {
			if (tex_w != 0 && tex_h != 0) {
				const Vector2 scale(size.x / float(tex_w), size.y / float(tex_h));
				if (flip_h) {
					offset.x += atlas->get_margin().position.x * scale.x * 2;
				}
				if (flip_v) {
					offset.y += atlas->get_margin().position.y * scale.y * 2;
				}
			}
		}
	}
	if (flip_h) {
		size.x = -size.x;
	}
	if (flip_v) {
		size.y = -size.y;
	}

	if (!has_region) {
		draw_texture_rect(texture, Rect2(offset, size), tile);
	} else {
		draw_texture_rect_region(texture, Rect2(offset, size), region, Color(1, 1, 1, 1), false, Ref<Texture>(), false);
	}
}

void TextureRect::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_texture", &TextureRect::set_texture);
	ClassDB::bind_method("get_texture", &TextureRect::get_texture);
	ClassDB::bind_method("set_expand", &TextureRect::set_expand);
	ClassDB::bind_method("has_expand", &TextureRect::has_expand);
	ClassDB::bind_method("set_flip_h", &TextureRect::set_flip_h);
	ClassDB::bind_method("is_flipped_h", &TextureRect::is_flipped_h);
	ClassDB::bind_method("set_flip_v", &TextureRect::set_flip_v);
	ClassDB::bind_method("is_flipped_v", &TextureRect::is_flipped_v);
	ClassDB::bind_method("set_stretch_mode", &TextureRect::set_stretch_mode);
	ClassDB::bind_method("get_stretch_mode", &TextureRect::get_stretch_mode);
	ClassDB::bind_method("_texture_changed", &TextureRect::_texture_changed);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture",
			"get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand"), "set_expand", "has_expand");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "stretch_mode", PROPERTY_HINT_ENUM,
					"Scale On Expand (Compat),Scale,Tile,Keep,Keep Centered,Keep Aspect,Keep Aspect Centered,Keep Aspect Covered"),
			"set_stretch_mode", "get_stretch_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");

	const char *const names[] = { "STRETCH_SCALE_ON_EXPAND", "STRETCH_SCALE", "STRETCH_TILE", "STRETCH_KEEP",
		"STRETCH_KEEP_CENTERED", "STRETCH_KEEP_ASPECT", "STRETCH_KEEP_ASPECT_CENTERED", "STRETCH_KEEP_ASPECT_COVERED" };
	for (int i = 0; i < 8; i++) {
		ClassDB::bind_integer_constant(cls, "StretchMode", names[i], i);
	}
}
