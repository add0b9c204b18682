/*
 * Works out which texels of a texture a sprite shows and where they land, and answers geometry
 * questions from the same numbers. get_draw_rects combines region, frame grid, offset, centring
 * and flips into a source and a destination rectangle; the draw notification passes them to the
 * texture, and is_pixel_opaque runs the same mapping backwards from a point to a texel. Setters
 * store their value and ask for a redraw, a rectangle update or both. Frames are numbered row by
 * row, and both frame setters check against the hframes x vframes grid.
 */
#include "scene/2d/sprite.h"

#include <cmath>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/math/saturating_int.h"
#include "scene/scene_string_names.h"

namespace {

// Passed to the object model as it is; the runtime gives it no meaning of its own.
const uint32_t USAGE_BIT_25 = 1u << 25;

// The engine singleton is tested first, so snapping counts as off when there is none.
bool pixel_snap() {
	return Engine::get_singleton() && Engine::get_singleton()->get_use_gpu_pixel_snap();
}

} // namespace

Sprite::~Sprite() = default;

void Sprite::get_draw_rects(Rect2 &r_src_rect, Rect2 &r_dst_rect, bool &r_filter_clip) const {
	Rect2 base;
	// A region is used as given, without consulting the texture; otherwise the texture's size is
	// read, so callers must have checked that a texture is set. Both callers here do.
	if (region_enabled) {
		base = region_rect;
		r_filter_clip = region_filter_clip;
	} else {
		base = Rect2(0, 0, float(texture->get_width()), float(texture->get_height()));
		r_filter_clip = false;
	}
	const Size2 frame_size = base.size / Size2(float(hframes), float(vframes));
	r_src_rect.size = frame_size;
	// The remainder gives the column and the quotient the row. With a 128x64 sheet cut into 4 x 2
	// frames, a frame is 32x32 and frame 5 is column 1, row 1, so the source starts at (32, 32).
	r_src_rect.position = base.position + Vector2(float(frame % hframes), float(frame / hframes)) * frame_size;

	Point2 dst = offset;
	if (centered) {
		dst -= frame_size / 2;
	}
	if (pixel_snap()) {
		// Centring an odd size gives half units, for example -16.5 for a width of 33; with
		// snapping on this becomes -17.
		dst = dst.floor();
	}
	r_dst_rect = Rect2(dst, frame_size);
	if (flip_h) {
		// A flip is expressed as a negative size while the position stays the same.
		// is_pixel_opaque undoes this with abs() before testing a point.
		r_dst_rect.size.x = -r_dst_rect.size.x;
	}
	if (flip_v) {
		r_dst_rect.size.y = -r_dst_rect.size.y;
	}
}

void Sprite::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || texture.is_null()) {
		return;
	}
	Rect2 src;
	Rect2 dst;
	bool filter_clip = false;
	get_draw_rects(src, dst, filter_clip);
	texture->draw_rect_region(get_canvas_item(), dst, src, Color(1, 1, 1, 1), false, normal_map, filter_clip);
}

void Sprite::set_texture(const Ref<Texture> &p_texture) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Setting the same texture again returns early, so the signal is not connected a second time.
	if (p_texture == texture) {
		return;
	}
	if (texture.is_valid()) {
		// The old texture has to be disconnected before the reference is replaced, or its changes
		// would still reach this sprite.
		texture->disconnect(sn->changed, this, "_texture_changed");
	}
	texture = p_texture;
	if (texture.is_valid()) {
		texture->connect(sn->changed, this, "_texture_changed");
	}
	update();
	emit_signal("texture_changed");
	notify_item_rect_changed();
}

void Sprite::_texture_changed() {
	if (texture.is_valid()) {
		update();
	}
}

void Sprite::set_normal_map(const Ref<Texture> &p_texture) {
	normal_map = p_texture;
	update();
}

void Sprite::set_centered(bool p_center) {
	centered = p_center;
	update();
	notify_item_rect_changed();
}

void Sprite::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	update();
	notify_item_rect_changed();
}

void Sprite::set_flip_h(bool p_flip) {
	flip_h = p_flip;
	update();
}

void Sprite::set_flip_v(bool p_flip) {
	flip_v = p_flip;
	update();
}

void Sprite::set_region(bool p_region) {
	if (p_region == region_enabled) {
		return;
	}
	region_enabled = p_region;
	update();
}

void Sprite::set_region_rect(const Rect2 &p_rect) {
	if (region_rect == p_rect) {
		return;
	}
	region_rect = p_rect;
	if (region_enabled) {
		notify_item_rect_changed();
	}
}

void Sprite::set_region_filter_clip(bool p_enable) {
	region_filter_clip = p_enable;
	update();
}

void Sprite::set_frame(int p_frame) {
	// Counted in 64 bits: two large counts make a grid of more frames than an int holds.
	const int64_t frame_count = int64_t(vframes) * hframes;
	// The frame is refused rather than clamped, so the current one stays and no signal goes out. A
	// 4 x 2 grid accepts 0 to 7.
	if (p_frame < 0 || p_frame >= frame_count) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_frame, frame_count, "p_frame", "vframes * hframes");
		return;
	}
	if (frame != p_frame) {
		notify_item_rect_changed();
	}
	frame = p_frame;
	// Sent for each accepted call, including one that sets the frame already shown.
	emit_signal(SceneStringNames::get_singleton()->frame_changed);
}

void Sprite::set_frame_coords(const Vector2 &p_coord) {
	// Truncated toward zero; NaN and values beyond the int range fail the checks below.
	const int x = saturating_int32(p_coord.x);
	const int y = saturating_int32(p_coord.y);
	// The column is checked on its own because an index alone would hide the mistake: with 4
	// columns, (5, 0) would silently become frame 5, which is (1, 1).
	if (x < 0 || x >= hframes) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, x, hframes, "int(p_coord.x)", "hframes");
		return;
	}
	if (y < 0 || y >= vframes) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, y, vframes, "int(p_coord.y)", "vframes");
		return;
	}
	// The reverse of get_frame_coords: with 4 columns, (2, 1) is 1 * 4 + 2 = 6. The product is
	// taken in 64 bits because 65536 columns and row 32768 already give 2^31, one more than an int
	// holds.
	const int64_t index = int64_t(y) * hframes + x;
	ERR_FAIL_COND_MSG(index > INT32_MAX, "The frame at these coordinates is beyond the largest frame index.");
	set_frame(int(index));
}

Vector2 Sprite::get_frame_coords() const {
	return Vector2(float(frame % hframes), float(frame / hframes));
}

void Sprite::set_vframes(int p_amount) {
	// Counts below 1 are refused since the frame size is divided by them and frame indices are
	// taken modulo hframes.
	ERR_FAIL_COND(p_amount < 1);
	vframes = p_amount;
	update();
	notify_item_rect_changed();
}

void Sprite::set_hframes(int p_amount) {
	ERR_FAIL_COND(p_amount < 1);
	hframes = p_amount;
	update();
	notify_item_rect_changed();
}

Rect2 Sprite::get_rect() const {
	if (texture.is_null()) {
		// Without a texture a unit rectangle stands in, so the sprite never reports an empty area.
		return Rect2(0, 0, 1, 1);
	}
	const Size2 raw = region_enabled ? region_rect.size : texture->get_size();
	// Sizes are whole numbers here: a width of 100 over 3 frames gives 33, where get_draw_rects
	// keeps the fraction.
	const int sx = saturating_int32(raw.x) / hframes;
	const int sy = saturating_int32(raw.y) / vframes;
	Point2 position = offset;
	if (centered) {
		position -= Size2(float(sx), float(sy)) / 2;
	}
	if (pixel_snap()) {
		position = position.floor();
	}
	if (sx == 0 && sy == 0) {
		return Rect2(position, Size2(1, 1));
	}
	return Rect2(position, Size2(float(sx), float(sy)));
}

bool Sprite::is_pixel_opaque(const Point2 &p_point) const {
	if (texture.is_null()) {
		return false;
	}
	const int w = texture->get_width();
	const int h = texture->get_height();
	if (w == 0 || h == 0) {
		return false;
	}
	Rect2 src;
	Rect2 dst;
	bool filter_clip = false;
	get_draw_rects(src, dst, filter_clip);
	dst.size = dst.size.abs();
	// The right and bottom edges are outside, so neighbouring sprites do not both claim a shared
	// edge. An empty rectangle fails this test for every point, which also keeps the division
	// below from dividing by zero.
	if (p_point.x < dst.position.x || p_point.y < dst.position.y || p_point.x >= dst.position.x + dst.size.x ||
			p_point.y >= dst.position.y + dst.size.y) {
		return false;
	}
	// The point becomes a fraction of the destination, is mirrored for flips and is then scaled
	// into the source. For a 32 wide frame drawn from -16, x = -8 is 0.25, or 0.75 when flipped,
	// which is texel 24 of the frame.
	Vector2 q = (p_point - dst.position) / dst.size;
	if (flip_h) {
		q.x = 1.0f - q.x;
	}
	if (flip_v) {
		q.y = 1.0f - q.y;
	}
	q = q * src.size + src.position;

	const uint32_t flags = texture->get_flags();
	if (flags & Texture::FLAG_REPEAT) {
		int mx = 0;
		int my = 0;
		const bool mirrored = flags & Texture::FLAG_MIRRORED_REPEAT;
		if (mirrored) {
			// The number of the repeat is taken before fmod discards it, since it decides whether
			// that copy is mirrored.
			mx = saturating_int32(q.x / float(w));
			my = saturating_int32(q.y / float(h));
		}
		q.x = std::fmod(q.x, float(w));
		q.y = std::fmod(q.y, float(h));
		if (mirrored) {
			if (mx % 2 == 1) {
				// Odd copies run backwards. In a 64 wide texture, x = 70 lies in copy 1 at 6 and
				// reads texel 64 - 6 - 1 = 57.
				q.x = float(w) - q.x - 1.0f;
			}
			if (my % 2 == 1) {
				q.y = float(h) - q.y - 1.0f;
			}
		}
	} else {
		q.x = MIN(q.x, float(w) - 1.0f);
		q.y = MIN(q.y, float(h) - 1.0f);
	}
	// A region reaching past the texture, or a negative repeat cell, would otherwise ask for
	// a texel outside it.
	const int px = CLAMP(saturating_int32(q.x), 0, w - 1);
	const int py = CLAMP(saturating_int32(q.y), 0, h - 1);
	return texture->is_pixel_opaque(px, py);
}

void Sprite::validate_property(PropertyInfo &p_property) const {
	Node2D::validate_property(p_property);
	if (p_property.name == "frame") {
		p_property.hint = PROPERTY_HINT_RANGE;
		// The largest valid index is one less than the number of frames, so a 4 x 2 grid gives the
		// hint "0,7,1".
		p_property.hint_string = "0," + String::from_int64(int64_t(vframes) * hframes - 1) + ",1";
		p_property.usage |= USAGE_BIT_25;
	}
	if (p_property.name == "frame_coords") {
		p_property.usage |= USAGE_BIT_25;
	}
}

void Sprite::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_texture", &Sprite::set_texture);
	ClassDB::bind_method("get_texture", &Sprite::get_texture);
	ClassDB::bind_method("set_normal_map", &Sprite::set_normal_map);
	ClassDB::bind_method("get_normal_map", &Sprite::get_normal_map);
	ClassDB::bind_method("set_centered", &Sprite::set_centered);
	ClassDB::bind_method("is_centered", &Sprite::is_centered);
	ClassDB::bind_method("set_offset", &Sprite::set_offset);
	ClassDB::bind_method("get_offset", &Sprite::get_offset);
	ClassDB::bind_method("set_flip_h", &Sprite::set_flip_h);
	ClassDB::bind_method("is_flipped_h", &Sprite::is_flipped_h);
	ClassDB::bind_method("set_flip_v", &Sprite::set_flip_v);
	ClassDB::bind_method("is_flipped_v", &Sprite::is_flipped_v);
	ClassDB::bind_method("set_region", &Sprite::set_region);
	ClassDB::bind_method("is_region", &Sprite::is_region);
	ClassDB::bind_method("is_pixel_opaque", &Sprite::is_pixel_opaque);
	ClassDB::bind_method("set_region_rect", &Sprite::set_region_rect);
	ClassDB::bind_method("get_region_rect", &Sprite::get_region_rect);
	ClassDB::bind_method("set_region_filter_clip", &Sprite::set_region_filter_clip);
	ClassDB::bind_method("is_region_filter_clip_enabled", &Sprite::is_region_filter_clip_enabled);
	ClassDB::bind_method("set_frame", &Sprite::set_frame);
	ClassDB::bind_method("get_frame", &Sprite::get_frame);
	ClassDB::bind_method("set_frame_coords", &Sprite::set_frame_coords);
	ClassDB::bind_method("get_frame_coords", &Sprite::get_frame_coords);
	ClassDB::bind_method("set_vframes", &Sprite::set_vframes);
	ClassDB::bind_method("get_vframes", &Sprite::get_vframes);
	ClassDB::bind_method("set_hframes", &Sprite::set_hframes);
	ClassDB::bind_method("get_hframes", &Sprite::get_hframes);
	ClassDB::bind_method("get_rect", &Sprite::get_rect);
	// Bound because set_texture connects the texture's signal to this name.
	ClassDB::bind_method("_texture_changed", &Sprite::_texture_changed);

	ClassDB::add_signal(cls, MethodSignature("frame_changed"));
	ClassDB::add_signal(cls, MethodSignature("texture_changed"));

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_normal_map", "get_normal_map");
	ClassDB::add_property_group(cls, "Offset", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
	ClassDB::add_property_group(cls, "Animation", "");
	// The frame counts are registered ahead of frame: set_frame checks against them, so assigning
	// the properties in this order has the grid ready before the index is tested.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "hframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_hframes",
			"get_hframes");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "vframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_vframes",
			"get_vframes");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "frame"), "set_frame", "get_frame");
	// Given editor usage only, since it is a second view of frame, which already carries the
	// value.
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "frame_coords", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
			"set_frame_coords", "get_frame_coords");
	ClassDB::add_property_group(cls, "Region", "region_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "region_enabled"), "set_region", "is_region");
	ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "region_filter_clip"), "set_region_filter_clip",
			"is_region_filter_clip_enabled");
}
