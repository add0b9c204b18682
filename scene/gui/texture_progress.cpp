/*
 * Draws a progress display from up to three textures, back to front, of which the middle one is
 * filled according to the current ratio. With nine-patch stretching and a linear fill, all three
 * layers go through _draw_nine_patch. Otherwise the outer two are drawn at their own size, while
 * the middle one is cropped to a rectangle or, for radial fills, cut out as a polygon. For that
 * polygon get_radial_fill collects turns around a circle, and _edge_point places each on the
 * border of a unit square as seen from _relative_center. The setters store a value and ask for a
 * redraw.
 */
#include "scene/gui/texture_progress.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

TextureProgress::TextureProgress() {
	set_mouse_filter(MOUSE_FILTER_PASS);
}

TextureProgress::~TextureProgress() {
	under.unref();
	progress.unref();
	over.unref();
}

void TextureProgress::set_under_texture(const Ref<Texture> &p_texture) {
	under = p_texture;
	update();
	minimum_size_changed();
}

void TextureProgress::set_progress_texture(const Ref<Texture> &p_texture) {
	progress = p_texture;
	update();
	minimum_size_changed();
}

// This texture can decide the minimum size only while there is no under texture, which
// get_minimum_size prefers.
void TextureProgress::set_over_texture(const Ref<Texture> &p_texture) {
	over = p_texture;
	update();
	if (under.is_null()) {
		minimum_size_changed();
	}
}

// Accepts 0 to 8, the nine constants registered below; any other value is reported and leaves the
// mode as it was.
void TextureProgress::set_fill_mode(int p_fill) {
	ERR_FAIL_INDEX(p_fill, 9);
	fill_mode = p_fill;
	update();
}

void TextureProgress::set_tint_under(const Color &p_tint) {
	tint_under = p_tint;
	update();
}

void TextureProgress::set_tint_progress(const Color &p_tint) {
	tint_progress = p_tint;
	update();
}

void TextureProgress::set_tint_over(const Color &p_tint) {
	tint_over = p_tint;
	update();
}

void TextureProgress::set_radial_initial_angle(float p_angle) {
	// Not a number would never leave the loops below.
	ERR_FAIL_COND_MSG(!std::isfinite(p_angle), "The initial angle must be a finite number.");
	// Whole turns at a time would take long for a huge angle: fold it first, keeping the
	// result the repeated subtraction gives for ordinary angles.
	if (p_angle > 360 * 1024.0f || p_angle < -360 * 1024.0f) {
		// The remainder keeps the sign, so negative angles still need the second loop: -400000
		// becomes -40 here and 320 there.
		p_angle = std::fmod(p_angle, 360.0f);
	}
	// The loops leave a value from 0 to 360 with both ends possible: 360 stays 360, 725 becomes 5
	// and -90 becomes 270. _edge_point depends on this range, since it folds by a single turn.
	while (p_angle > 360) {
		p_angle -= 360;
	}
	while (p_angle < 0) {
		p_angle += 360;
	}
	radial_initial_angle = p_angle;
	update();
}

void TextureProgress::set_fill_degrees(float p_degrees) {
	radial_fill_degrees = CLAMP(p_degrees, 0.0f, 360.0f);
	update();
}

void TextureProgress::set_radial_center_offset(const Vector2 &p_offset) {
	radial_center_offset = p_offset;
	update();
}

void TextureProgress::set_nine_patch_stretch(bool p_stretch) {
	nine_patch_stretch = p_stretch;
	update();
	minimum_size_changed();
}

void TextureProgress::set_stretch_margin(Margin p_margin, int p_size) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	stretch_margin[p_margin] = p_size;
	update();
	minimum_size_changed();
}

int TextureProgress::get_stretch_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return stretch_margin[p_margin];
}

// With nine-patch stretching only the margins need room, as the part between them can shrink to
// nothing; the 64-bit sum keeps two large margins from overflowing. Otherwise the first texture
// present decides, in the order under, over, progress, and with none the size is 1 by 1.
Size2 TextureProgress::get_minimum_size() const {
	if (nine_patch_stretch) {
		return Size2(float(int64_t(stretch_margin[MARGIN_LEFT]) + stretch_margin[MARGIN_RIGHT]),
				float(int64_t(stretch_margin[MARGIN_TOP]) + stretch_margin[MARGIN_BOTTOM]));
	}
	if (under.is_valid()) {
		return under->get_size();
	}
	if (over.is_valid()) {
		return over->get_size();
	}
	if (progress.is_valid()) {
		return progress->get_size();
	}
	return Size2(1, 1);
}

// Gives the centre as a fraction of the progress texture: a width of 64 with an offset of 16 gives
// (32 + 16) / 64 = 0.75. Clamping to 0..1 keeps it within the square whose border _edge_point
// looks for.
Point2 TextureProgress::_relative_center() const {
	if (progress.is_null()) {
		return Point2();
	}
	const Size2 s = progress->get_size();
	Point2 c((s.x * 0.5f + radial_center_offset.x) / float(progress->get_width()),
			(s.y * 0.5f + radial_center_offset.y) / float(progress->get_height()));
	c.x = c.x < 0 ? 0 : (c.x > 1 ? 1 : c.x);
	c.y = c.y < 0 ? 0 : (c.y > 1 ? 1 : c.y);
	return c;
}

// Follows a ray from the centre to the border of the unit square. Turn 0 points up and turns grow
// clockwise, because y runs downwards; -0.25 and 0.75 are the same turn.
Point2 TextureProgress::_edge_point(double p_turn) const {
	if (progress.is_null()) {
		return Point2();
	}
	if (p_turn < 0) {
		p_turn += 1;
	}
	if (p_turn > 1) {
		p_turn -= 1;
	}
	const Point2 p = _relative_center();
	const float angle = float(p_turn * Math_TAU - Math_PI / 2);
	Vector2 d(std::cos(angle), std::sin(angle));
	float t = 1;
	// A direction with no part along an axis divides by zero; the infinity or non-number that
	// results never replaces t.
	const auto clip = [&t](float p_candidate) {
		if (p_candidate >= 0) {
			t = MIN(t, p_candidate);
		}
	};
	// Each side scales the direction by twice its distance from the centre, so a diagonal turn
	// meets a corner wherever the centre lies: turn 0.125 ends at (1, 0). This is what lets
	// get_radial_fill use fixed turns for the corners. With the centre at (0.75, 0.5), turn 0.25
	// gives d.x = 0.5, t = 0.5 and the point (1, 0.5).
	if (!(d.x > 0)) {
		const float q = p.x;
		d.x = float(double(d.x) * 2 * q);
		clip(-p.x / d.x);
	}
	if (!(d.x < 0)) {
		const float q = float(1.0 - p.x);
		d.x = float(double(d.x) * 2 * q);
		clip(q / d.x);
	}
	if (!(d.y > 0)) {
		const float q = p.y;
		d.y = float(double(d.y) * 2 * q);
		clip(-p.y / d.y);
	}
	if (!(d.y < 0)) {
		const float q = float(1.0 - p.y);
		d.y = float(double(d.y) * 2 * q);
		clip(q / d.y);
	}
	return p + d * t;
}

// Builds the outline of the filled sector, with r_points in units of p_size and r_uvs as fractions
// of the texture, matched by index. Both lists stay empty unless the result is RADIAL_POLYGON.
int TextureProgress::get_radial_fill(const Size2 &p_size, double p_ratio, Vector<Point2> &r_points,
		Vector<Point2> &r_uvs) const {
	r_points.clear();
	r_uvs.clear();
	// The filled share of a whole turn: 180 degrees at a ratio of 0.5 gives 0.25. Exactly 1 and 0
	// leave early, since neither needs an outline.
	const float val = float(double(radial_fill_degrees) * p_ratio / 360);
	if (val == 1) {
		return RADIAL_FULL;
	}
	if (val == 0 || progress.is_null()) {
		return RADIAL_EMPTY;
	}
	float start = float(double(radial_initial_angle) / 360);
	if (fill_mode == FILL_CLOCKWISE_AND_COUNTER_CLOCKWISE) {
		// Backs up by half the share so that the fill grows evenly on both sides of the initial
		// angle: 0.25 with a share of 0.5 covers 0 to 0.5.
		start -= 0.5f * val;
	}
	const float end = fill_mode == FILL_COUNTER_CLOCKWISE ? start - val : start + val;
	double angles[14];
	int count = 0;
	angles[count++] = start;
	angles[count++] = end;
	const double lo = MIN(start, end);
	const double hi = MAX(start, end);
	// The turns that land on the corners: the rim keeps them.
	static const double corners[12] = { -0.125, -0.375, -0.625, -0.875, 0.125, 0.375, 0.625, 0.875, 1.125, 1.375, 1.625,
		1.875 };
	for (double c : corners) {
		// Without the corners between the two ends, the outline would cut straight across them. An
		// end lying on a corner is in the list already, hence the strict test. A fill from 0 to
		// 0.5 adds 0.125 and 0.375.
		if (c > lo && c < hi) {
			angles[count++] = c;
		}
	}
	// At most fourteen turns: an insertion sort.
	for (int i = 1; i < count; i++) {
		// The corners were appended after both ends, so sorting is what puts the rim points in
		// order around the centre; otherwise the outline would cross itself.
		const double a = angles[i];
		int j = i;
		for (; j > 0 && angles[j - 1] > a; j--) {
			angles[j] = angles[j - 1];
		}
		angles[j] = a;
	}

	const Point2 center = _relative_center();
	r_uvs.push_back(center);
	r_points.push_back(Point2(p_size.x * center.x, p_size.y * center.y));
	for (int i = 0; i < count; i++) {
		const Point2 uv = _edge_point(angles[i]);
		// A centre clamped to a side can turn up again as a rim point. A repeat is left out of
		// both lists, so they stay matched.
		if (r_uvs.find(uv) >= 0) {
			continue;
		}
		r_uvs.push_back(uv);
		r_points.push_back(Point2(uv.x * p_size.x, uv.y * p_size.y));
	}
	return RADIAL_POLYGON;
}

void TextureProgress::_draw_radial(const Size2 &p_size, double p_ratio) {
	Vector<Point2> points;
	Vector<Point2> uvs;
	switch (get_radial_fill(p_size, p_ratio, points, uvs)) {
		case RADIAL_FULL: {
			draw_texture_rect_region(progress, Rect2(Point2(), p_size), Rect2(Point2(), p_size), tint_progress, false,
					Ref<Texture>(), false);
		} break;
		case RADIAL_POLYGON: {
			Vector<Color> colors;
			colors.push_back(tint_progress);
			draw_polygon(points, colors, uvs, progress);
		} break;
		default:
			break;
	}
}

// A ratio of 1 uses the whole texture. A smaller one shortens source and destination along the
// fill axis, and the margins with them, so that the borders are uncovered rather than squeezed.
void TextureProgress::_draw_nine_patch(const Ref<Texture> &p_texture, double p_ratio, const Color &p_modulate) {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs) {
		return;
	}
	const Size2 T = p_texture->get_size();
	const Size2 S = get_size();
	Vector2 top_left = Vector2(float(stretch_margin[MARGIN_LEFT]), float(stretch_margin[MARGIN_TOP]));
	Vector2 bottom_right = Vector2(float(stretch_margin[MARGIN_RIGHT]), float(stretch_margin[MARGIN_BOTTOM]));
	Rect2 source(Point2(), T);
	Rect2 dest(Point2(), S);

	if (p_ratio < 1.0 && _is_linear()) {
		const bool horizontal = fill_mode == FILL_LEFT_TO_RIGHT || fill_mode == FILL_RIGHT_TO_LEFT;
		const double total = horizontal ? S.x : S.y;
		const double tex = horizontal ? T.x : T.y;
		const double first = horizontal ? stretch_margin[MARGIN_LEFT] : stretch_margin[MARGIN_TOP];
		const double last = horizontal ? stretch_margin[MARGIN_RIGHT] : stretch_margin[MARGIN_BOTTOM];
		const double filled = total * p_ratio;
		// Take a texture 30 wide with margins of 10, a control 100 wide and a left-to-right fill.
		// At ratio 0.5, 50 pixels are filled: the first margin shows in full, half of the middle
		// and none of the last, so 15 texture pixels cover them. At 0.95 the whole middle and 5
		// pixels of the last margin show, 25 in total.
		double middle = MAX(0.0, tex - first - last);
		// The divisor is kept at 1 or more for a control no larger than its two margins, and the
		// share stops at 1 once the fill enters the last margin.
		middle = middle * MIN(1.0, MAX(0.0, filled - first) / MAX(1.0, total - first - last));
		const double last_cut = MAX(0.0, last - (total - filled));
		const double first_cut = MIN(first, filled);
		const double tex_cut = MIN(tex, first_cut + middle + last_cut);
		switch (fill_mode) {
			case FILL_LEFT_TO_RIGHT: {
				source.size.x = float(tex_cut);
				dest.size.x = float(filled);
				top_left.x = float(first_cut);
				bottom_right.x = float(last_cut);
			} break;
			case FILL_RIGHT_TO_LEFT: {
				// Both rectangles start later by what is cut off, so their right edges stay at the
				// texture's and the control's right edge.
				source.position.x = float(T.x - tex_cut);
				source.size.x = float(tex_cut);
				dest.position.x = float(total - filled);
				dest.size.x = float(filled);
				top_left.x = float(last_cut);
				bottom_right.x = float(first_cut);
			} break;
			case FILL_TOP_TO_BOTTOM: {
				source.size.y = float(tex_cut);
				dest.size.y = float(filled);
				top_left.y = float(first_cut);
				bottom_right.y = float(last_cut);
			} break;
			default: { // FILL_BOTTOM_TO_TOP
				source.position.y = float(T.y - tex_cut);
				source.size.y = float(tex_cut);
				dest.position.y = float(total - filled);
				dest.size.y = float(filled);
				top_left.y = float(last_cut);
				bottom_right.y = float(first_cut);
			} break;
		}
	}

	Rect2 mapped_dest = dest;
	Rect2 mapped_source = source;
	p_texture->map_rect_region(dest, source, mapped_dest, mapped_source);
	vs->canvas_item_add_nine_patch(get_canvas_item(), mapped_dest, mapped_source, p_texture->get_rid(), top_left, bottom_right,
			VS::NINE_PATCH_STRETCH, VS::NINE_PATCH_STRETCH, true, p_modulate, RID());
}

void TextureProgress::_draw() {
	const double r = get_as_ratio();
	// A progress texture without area has nothing to fill, and its size would divide
	// the radial centre by zero.
	const bool fill = progress.is_valid() && progress->get_width() > 0 && progress->get_height() > 0;

	if (nine_patch_stretch && _is_linear()) {
		if (under.is_valid()) {
			_draw_nine_patch(under, 1.0, tint_under);
		}
		if (fill) {
			_draw_nine_patch(progress, r, tint_progress);
		}
		if (over.is_valid()) {
			_draw_nine_patch(over, 1.0, tint_over);
		}
		return;
	}

	if (under.is_valid()) {
		draw_texture(under, Point2(), tint_under);
	}
	if (fill) {
		const Size2 s = progress->get_size();
		// The same rectangle serves as source and destination, so the texture is uncovered in
		// place. For a width of 200 at ratio 0.25, right to left gives x = 150 and the
		// left-and-right fill x = 75, both 50 wide.
		Rect2 region;
		bool linear = true;
		switch (fill_mode) {
			case FILL_LEFT_TO_RIGHT:
				region = Rect2(0, 0, float(s.x * r), s.y);
				break;
			case FILL_RIGHT_TO_LEFT:
				region = Rect2(float(s.x - s.x * r), 0, float(s.x * r), s.y);
				break;
			case FILL_TOP_TO_BOTTOM:
				region = Rect2(0, 0, s.x, float(s.y * r));
				break;
			case FILL_BOTTOM_TO_TOP:
				region = Rect2(0, float(s.y - s.y * r), s.x, float(s.y * r));
				break;
			case FILL_BILINEAR_LEFT_AND_RIGHT:
				region = Rect2(float(s.x * 0.5 - s.x * r * 0.5), 0, float(s.x * r), s.y);
				break;
			case FILL_BILINEAR_TOP_AND_BOTTOM:
				region = Rect2(0, float(s.y * 0.5 - s.y * r * 0.5), s.x, float(s.y * r));
				break;
			default:
				linear = false;
				break;
		}
		if (linear) {
			draw_texture_rect_region(progress, region, region, tint_progress, false, Ref<Texture>(), false);
		} else {
			// With nine-patch stretching on, a radial fill spans the whole control, while the
			// under and over textures keep their own size.
			_draw_radial(nine_patch_stretch ? get_size() : s, r);
		}
	}
	if (over.is_valid()) {
		draw_texture(over, Point2(), tint_over);
	}
}

void TextureProgress::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		_draw();
	}
}

void TextureProgress::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_under_texture", &TextureProgress::set_under_texture);
	ClassDB::bind_method("get_under_texture", &TextureProgress::get_under_texture);
	ClassDB::bind_method("set_progress_texture", &TextureProgress::set_progress_texture);
	ClassDB::bind_method("get_progress_texture", &TextureProgress::get_progress_texture);
	ClassDB::bind_method("set_over_texture", &TextureProgress::set_over_texture);
	ClassDB::bind_method("get_over_texture", &TextureProgress::get_over_texture);
	ClassDB::bind_method("set_fill_mode", &TextureProgress::set_fill_mode);
	ClassDB::bind_method("get_fill_mode", &TextureProgress::get_fill_mode);
	ClassDB::bind_method("set_tint_under", &TextureProgress::set_tint_under);
	ClassDB::bind_method("get_tint_under", &TextureProgress::get_tint_under);
	ClassDB::bind_method("set_tint_progress", &TextureProgress::set_tint_progress);
	ClassDB::bind_method("get_tint_progress", &TextureProgress::get_tint_progress);
	ClassDB::bind_method("set_tint_over", &TextureProgress::set_tint_over);
	ClassDB::bind_method("get_tint_over", &TextureProgress::get_tint_over);
	ClassDB::bind_method("set_radial_initial_angle", &TextureProgress::set_radial_initial_angle);
	ClassDB::bind_method("get_radial_initial_angle", &TextureProgress::get_radial_initial_angle);
	ClassDB::bind_method("set_radial_center_offset", &TextureProgress::set_radial_center_offset);
	ClassDB::bind_method("get_radial_center_offset", &TextureProgress::get_radial_center_offset);
	ClassDB::bind_method("set_fill_degrees", &TextureProgress::set_fill_degrees);
	ClassDB::bind_method("get_fill_degrees", &TextureProgress::get_fill_degrees);
	ClassDB::bind_method("set_stretch_margin", &TextureProgress::set_stretch_margin);
	ClassDB::bind_method("get_stretch_margin", &TextureProgress::get_stretch_margin);
	ClassDB::bind_method("set_nine_patch_stretch", &TextureProgress::set_nine_patch_stretch);
	ClassDB::bind_method("get_nine_patch_stretch", &TextureProgress::get_nine_patch_stretch);

	ClassDB::add_property_group(cls, "Textures", "texture_");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture_under", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_under_texture", "get_under_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture_over", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_over_texture", "get_over_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture_progress", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_progress_texture", "get_progress_texture");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "fill_mode", PROPERTY_HINT_ENUM,
					"Left to Right,Right to Left,Top to Bottom,Bottom to Top,Clockwise,Counter Clockwise,Bilinear (Left and "
					"Right),Bilinear (Top and Bottom), Clockwise and Counter Clockwise"),
			"set_fill_mode", "get_fill_mode");
	ClassDB::add_property_group(cls, "Tint", "tint_");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "tint_under"), "set_tint_under", "get_tint_under");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "tint_over"), "set_tint_over", "get_tint_over");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "tint_progress"), "set_tint_progress", "get_tint_progress");
	ClassDB::add_property_group(cls, "Radial Fill", "radial_");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radial_initial_angle", PROPERTY_HINT_RANGE, "0.0,360.0,0.1,slider"),
			"set_radial_initial_angle", "get_radial_initial_angle");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radial_fill_degrees", PROPERTY_HINT_RANGE, "0.0,360.0,0.1,slider"),
			"set_fill_degrees", "get_fill_degrees");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "radial_center_offset"), "set_radial_center_offset",
			"get_radial_center_offset");
	ClassDB::add_property_group(cls, "Stretch", "stretch_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "nine_patch_stretch"), "set_nine_patch_stretch",
			"get_nine_patch_stretch");
	const char *const margins[] = { "stretch_margin_left", "stretch_margin_top", "stretch_margin_right",
		"stretch_margin_bottom" };
	// One setter and getter pair serves all four properties; i is handed to it as the margin, so
	// the names have to follow the order of Margin.
	for (int i = 0; i < 4; i++) {
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, margins[i], PROPERTY_HINT_RANGE, "0,16384,1"),
				"set_stretch_margin", "get_stretch_margin", i);
	}

	const char *const names[] = { "FILL_LEFT_TO_RIGHT", "FILL_RIGHT_TO_LEFT", "FILL_TOP_TO_BOTTOM", "FILL_BOTTOM_TO_TOP",
		"FILL_CLOCKWISE", "FILL_COUNTER_CLOCKWISE", "FILL_BILINEAR_LEFT_AND_RIGHT", "FILL_BILINEAR_TOP_AND_BOTTOM",
		"FILL_CLOCKWISE_AND_COUNTER_CLOCKWISE" };
	// The position in the list is the constant's value, so the order has to match the fill modes
	// and the hint string above, and 9 has to match the limit in set_fill_mode.
	for (int i = 0; i < 9; i++) {
		ClassDB::bind_integer_constant(cls, "FillMode", names[i], i);
	}
}
