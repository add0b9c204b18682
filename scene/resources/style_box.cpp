/*
 * Turns style settings into canvas draw commands and into the margins that layout reads. The base
 * class resolves a margin by taking the content margin, or the subclass's own style margin when
 * that is negative, and derives the minimum size and offset from the result. The three subclasses
 * draw a nine-patch texture, a plain line rectangle, and a triangle mesh for filled, bordered,
 * rounded and shadowed boxes. Setters store a value and call _changed(), some of them only when
 * the value differs, while drawing only reads the settings.
 */
#include "scene/resources/style_box.h"

#include <climits>
#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "scene/2d/canvas_item.h"
#include "servers/visual_server.h"

namespace {

// Truncation toward zero that stays defined for values no int holds: those saturate and
// NaN gives 0.
int truncate_to_int(double p_value) {
	// NaN is the one value that differs from itself. It has to be caught first, because both range
	// tests below are false for it and the final cast would be undefined.
	if (!(p_value == p_value)) {
		return 0;
	}
	if (p_value >= double(INT_MAX)) {
		return INT_MAX;
	}
	if (p_value <= double(INT_MIN)) {
		return INT_MIN;
	}
	// Only values strictly between the two limits get here, so the cast just drops the fraction:
	// 2.7 gives 2 and -2.7 gives -2.
	return int(p_value);
}

// Registers four indexed properties under one prefix, so "margin_" yields margin_left through
// margin_bottom. They share a setter and a getter, which receive the index to tell the sides
// apart.
void add_margin_properties(const StringName &p_class, const char *p_prefix, Variant::Type p_type,
		const char *p_range, const char *p_setter, const char *p_getter) {
	// Listed left, right, top, bottom; the index is the side.
	static const char *const sides[4] = { "left", "right", "top", "bottom" };
	// Must stay in the same order as the names above, or a property would edit another side.
	static const int indices[4] = { MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM };
	for (int i = 0; i < 4; i++) {
		ClassDB::add_property(p_class, PropertyInfo(p_type, String(p_prefix) + sides[i], PROPERTY_HINT_RANGE, p_range),
				p_setter, p_getter, indices[i]);
	}
}

} // namespace

// ---- StyleBox ----

void StyleBox::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("test_mask", &StyleBox::test_mask);
	ClassDB::bind_method("set_default_margin", &StyleBox::set_default_margin);
	ClassDB::bind_method("get_default_margin", &StyleBox::get_default_margin);
	ClassDB::bind_method("get_margin", &StyleBox::get_margin);
	ClassDB::bind_method("get_minimum_size", &StyleBox::get_minimum_size);
	ClassDB::bind_method("get_center_size", &StyleBox::get_center_size);
	ClassDB::bind_method("get_offset", &StyleBox::get_offset);
	ClassDB::bind_method("get_current_item_drawn", &StyleBox::get_current_item_drawn);
	ClassDB::bind_method("draw", &StyleBox::draw);

	ClassDB::add_property_group(cls, "Content Margin", "content_margin_");
	// The range starts at -1, unlike that of the other margins, so that the fallback to the style
	// margin can be chosen.
	add_margin_properties(cls, "content_margin_", Variant::REAL, "-1,2048,1", "set_default_margin", "get_default_margin");
}

void StyleBox::register_base_extension() {
	ClassDB::register_resource_extension(StringName("stylebox"), StringName("StyleBox"));
}

// Accepts every point, so a box counts as hit over its whole rectangle unless a subclass decides
// otherwise.
bool StyleBox::test_mask(const Point2 &p_point, const Rect2 &p_rect) const {
	(void)p_point;
	(void)p_rect;
	return true;
}

Size2 StyleBox::get_center_size() const {
	return Size2();
}

// The texture and flat boxes override this to add their expand margins, and the flat box adds its
// shadow too.
Rect2 StyleBox::draw_area(const Rect2 &p_rect) const {
	return p_rect;
}

// The setters here and in the subclasses end with this call, so a new setter must do the same or
// users of the resource would not hear of the change.
void StyleBox::_changed() {
	emit_changed();
}

void StyleBox::set_default_margin(Margin p_margin, float p_value) {
	// The side is used as a raw array index, so it is checked first. A bad side changes nothing
	// and emits nothing.
	ERR_FAIL_INDEX((int)p_margin, 4);
	content_margin[p_margin] = p_value;
	_changed();
}

// Returns the stored value as it was set, negative included; get_margin() is the one that resolves
// the fallback.
float StyleBox::get_default_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0f);
	return content_margin[p_margin];
}

// With a style margin of 6, a stored -1 resolves to 6, a stored 0 to 0 and a stored 10 to 10.
float StyleBox::get_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0f);
	// Only a negative value falls back: 0 is a margin of its own.
	if (content_margin[p_margin] < 0) {
		return get_style_margin(p_margin);
	}
	return content_margin[p_margin];
}

// The room the margins take with no content at all: resolved margins of 4 on the left and 6 on the
// right need a width of 10.
Size2 StyleBox::get_minimum_size() const {
	return Size2(get_margin(MARGIN_LEFT) + get_margin(MARGIN_RIGHT), get_margin(MARGIN_TOP) + get_margin(MARGIN_BOTTOM));
}

Point2 StyleBox::get_offset() const {
	return Point2(get_margin(MARGIN_LEFT), get_margin(MARGIN_TOP));
}

CanvasItem *StyleBox::get_current_item_drawn() const {
	return CanvasItem::get_current_item_drawn();
}

// ---- StyleBoxTexture ----

void StyleBoxTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_texture", &StyleBoxTexture::set_texture);
	ClassDB::bind_method("get_texture", &StyleBoxTexture::get_texture);
	ClassDB::bind_method("set_normal_map", &StyleBoxTexture::set_normal_map);
	ClassDB::bind_method("get_normal_map", &StyleBoxTexture::get_normal_map);
	ClassDB::bind_method("set_margin_size", &StyleBoxTexture::set_margin_size);
	ClassDB::bind_method("get_margin_size", &StyleBoxTexture::get_margin_size);
	ClassDB::bind_method("set_expand_margin_size", &StyleBoxTexture::set_expand_margin_size);
	ClassDB::bind_method("set_expand_margin_all", &StyleBoxTexture::set_expand_margin_size_all);
	ClassDB::bind_method("set_expand_margin_individual", &StyleBoxTexture::set_expand_margin_size_individual);
	ClassDB::bind_method("get_expand_margin_size", &StyleBoxTexture::get_expand_margin_size);
	ClassDB::bind_method("set_region_rect", &StyleBoxTexture::set_region_rect);
	ClassDB::bind_method("get_region_rect", &StyleBoxTexture::get_region_rect);
	ClassDB::bind_method("set_draw_center", &StyleBoxTexture::set_draw_center);
	ClassDB::bind_method("is_draw_center_enabled", &StyleBoxTexture::is_draw_center_enabled);
	ClassDB::bind_method("set_modulate", &StyleBoxTexture::set_modulate);
	ClassDB::bind_method("get_modulate", &StyleBoxTexture::get_modulate);
	ClassDB::bind_method("set_h_axis_stretch_mode", &StyleBoxTexture::set_h_axis_stretch_mode);
	ClassDB::bind_method("get_h_axis_stretch_mode", &StyleBoxTexture::get_h_axis_stretch_mode);
	ClassDB::bind_method("set_v_axis_stretch_mode", &StyleBoxTexture::set_v_axis_stretch_mode);
	ClassDB::bind_method("get_v_axis_stretch_mode", &StyleBoxTexture::get_v_axis_stretch_mode);

	ClassDB::add_signal(cls, MethodSignature("texture_changed"));

	// The texture is listed before region_rect because set_texture() resets the region. Code that
	// sets both must keep that order too, or its region is lost.
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_normal_map", "get_normal_map");
	ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
	ClassDB::add_property_group(cls, "Margin", "margin_");
	add_margin_properties(cls, "margin_", Variant::REAL, "0,2048,1", "set_margin_size", "get_margin_size");
	ClassDB::add_property_group(cls, "Expand Margin", "expand_margin_");
	add_margin_properties(cls, "expand_margin_", Variant::REAL, "0,2048,1", "set_expand_margin_size",
			"get_expand_margin_size");
	ClassDB::add_property_group(cls, "Axis Stretch", "axis_stretch_");
	// The names in the hint must stay in the order of the AxisStretchMode constants bound below,
	// since the property stores the number.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "axis_stretch_horizontal", PROPERTY_HINT_ENUM, "Stretch,Tile,Tile Fit"),
			"set_h_axis_stretch_mode", "get_h_axis_stretch_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "axis_stretch_vertical", PROPERTY_HINT_ENUM, "Stretch,Tile,Tile Fit"),
			"set_v_axis_stretch_mode", "get_v_axis_stretch_mode");
	ClassDB::add_property_group(cls, "Modulate", "modulate_");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate_color"), "set_modulate", "get_modulate");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center", "is_draw_center_enabled");

	ClassDB::bind_integer_constant(cls, "AxisStretchMode", "AXIS_STRETCH_MODE_STRETCH", AXIS_STRETCH_MODE_STRETCH);
	ClassDB::bind_integer_constant(cls, "AxisStretchMode", "AXIS_STRETCH_MODE_TILE", AXIS_STRETCH_MODE_TILE);
	ClassDB::bind_integer_constant(cls, "AxisStretchMode", "AXIS_STRETCH_MODE_TILE_FIT", AXIS_STRETCH_MODE_TILE_FIT);
}

StyleBoxTexture::~StyleBoxTexture() {
	// The normal map goes first, then the texture.
	normal_map.unref();
	texture.unref();
}

// The nine-patch border doubles as the style margin, so content without a margin of its own starts
// where the stretched center does.
float StyleBoxTexture::get_style_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0f);
	return margin[p_margin];
}

// What is left of the source region once the resolved margins are removed. Content margins count
// here as well: a 64 by 64 region with resolved margins of 10 on each side gives 44 by 44.
Size2 StyleBoxTexture::get_center_size() const {
	if (texture.is_null()) {
		return Size2();
	}
	return region_rect.size - get_minimum_size();
}

Rect2 StyleBoxTexture::draw_area(const Rect2 &p_rect) const {
	return p_rect.grow_individual(expand_margin[MARGIN_LEFT], expand_margin[MARGIN_TOP], expand_margin[MARGIN_RIGHT],
			expand_margin[MARGIN_BOTTOM]);
}

void StyleBoxTexture::draw(RID p_canvas_item, const Rect2 &p_rect) const {
	if (texture.is_null()) {
		return;
	}
	// Working copies, because the mapping below takes the same two variables as input and output.
	Rect2 rect = p_rect;
	Rect2 src_rect = region_rect;
	// A texture that declines the mapping leaves both rectangles as they were.
	texture->map_rect_region(rect, src_rect, rect, src_rect);
	// The expansion comes after the mapping, so it widens only the area drawn on the canvas and
	// has no influence on which part of the texture is chosen.
	rect = rect.grow_individual(expand_margin[MARGIN_LEFT], expand_margin[MARGIN_TOP], expand_margin[MARGIN_RIGHT],
			expand_margin[MARGIN_BOTTOM]);
	const RID normal_rid = normal_map.is_valid() ? normal_map->get_rid() : RID();
	// The margins go in as two corner offsets, left with top and right with bottom. The casts
	// carry the axis modes over by number, so both enums have to agree value for value.
	VisualServer::get_singleton()->canvas_item_add_nine_patch(p_canvas_item, rect, src_rect, texture->get_rid(),
			Vector2(margin[MARGIN_LEFT], margin[MARGIN_TOP]), Vector2(margin[MARGIN_RIGHT], margin[MARGIN_BOTTOM]),
			VS::NinePatchAxisMode(axis_h), VS::NinePatchAxisMode(axis_v), draw_center, modulate, normal_rid);
}

// Setting the same texture again returns early, which also preserves a region chosen by hand. A
// null texture is accepted: it empties the region, and draw() then does nothing.
void StyleBoxTexture::set_texture(const Ref<Texture> &p_texture) {
	if (texture == p_texture) {
		return;
	}
	texture = p_texture;
	// A region chosen for the old image means nothing for the new one.
	region_rect = texture.is_valid() ? Rect2(Point2(), texture->get_size()) : Rect2();
	// Emitted after the region is reset, so a listener that reads region_rect sees the one that
	// belongs to the new texture.
	emit_signal("texture_changed");
	_changed();
}

void StyleBoxTexture::set_normal_map(const Ref<Texture> &p_normal_map) {
	if (normal_map == p_normal_map) {
		return;
	}
	normal_map = p_normal_map;
	_changed();
}

// Stores without comparing, so setting the same size again still announces a change.
void StyleBoxTexture::set_margin_size(Margin p_margin, float p_size) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	margin[p_margin] = p_size;
	_changed();
}

float StyleBoxTexture::get_margin_size(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0f);
	return margin[p_margin];
}

void StyleBoxTexture::set_expand_margin_size(Margin p_expand_margin, float p_size) {
	ERR_FAIL_INDEX((int)p_expand_margin, 4);
	expand_margin[p_expand_margin] = p_size;
	_changed();
}

void StyleBoxTexture::set_expand_margin_size_all(float p_size) {
	for (int i = 0; i < 4; i++) {
		expand_margin[i] = p_size;
	}
	_changed();
}

// The order is left, top, right, bottom, which differs from the order in which the side properties
// are registered.
void StyleBoxTexture::set_expand_margin_size_individual(float p_left, float p_top, float p_right, float p_bottom) {
	expand_margin[MARGIN_LEFT] = p_left;
	expand_margin[MARGIN_TOP] = p_top;
	expand_margin[MARGIN_RIGHT] = p_right;
	expand_margin[MARGIN_BOTTOM] = p_bottom;
	_changed();
}

float StyleBoxTexture::get_expand_margin_size(Margin p_expand_margin) const {
	ERR_FAIL_INDEX_V((int)p_expand_margin, 4, 0.0f);
	return expand_margin[p_expand_margin];
}

void StyleBoxTexture::set_region_rect(const Rect2 &p_region_rect) {
	// Compared component by component with exact equality, so even a tiny difference is stored and
	// announced.
	const Rect2 &r = region_rect;
	if (r.position.x == p_region_rect.position.x && r.position.y == p_region_rect.position.y &&
			r.size.x == p_region_rect.size.x && r.size.y == p_region_rect.size.y) {
		return;
	}
	region_rect = p_region_rect;
	_changed();
}

void StyleBoxTexture::set_draw_center(bool p_enabled) {
	draw_center = p_enabled;
	_changed();
}

void StyleBoxTexture::set_modulate(const Color &p_modulate) {
	if (modulate == p_modulate) {
		return;
	}
	modulate = p_modulate;
	_changed();
}

void StyleBoxTexture::set_h_axis_stretch_mode(AxisStretchMode p_mode) {
	// Three modes exist, so 0 to 2 pass. draw() casts the value without checking it again.
	ERR_FAIL_INDEX((int)p_mode, 3);
	axis_h = p_mode;
	_changed();
}

void StyleBoxTexture::set_v_axis_stretch_mode(AxisStretchMode p_mode) {
	ERR_FAIL_INDEX((int)p_mode, 3);
	axis_v = p_mode;
	_changed();
}

// ---- StyleBoxLine ----

void StyleBoxLine::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_color", &StyleBoxLine::set_color);
	ClassDB::bind_method("get_color", &StyleBoxLine::get_color);
	ClassDB::bind_method("set_thickness", &StyleBoxLine::set_thickness);
	ClassDB::bind_method("get_thickness", &StyleBoxLine::get_thickness);
	ClassDB::bind_method("set_grow_begin", &StyleBoxLine::set_grow_begin);
	ClassDB::bind_method("get_grow_begin", &StyleBoxLine::get_grow_begin);
	ClassDB::bind_method("set_grow_end", &StyleBoxLine::set_grow_end);
	ClassDB::bind_method("get_grow_end", &StyleBoxLine::get_grow_end);
	ClassDB::bind_method("set_vertical", &StyleBoxLine::set_vertical);
	ClassDB::bind_method("is_vertical", &StyleBoxLine::is_vertical);

	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "grow_begin", PROPERTY_HINT_RANGE, "-300,300,1"),
			"set_grow_begin", "get_grow_begin");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "grow_end", PROPERTY_HINT_RANGE, "-300,300,1"),
			"set_grow_end", "get_grow_end");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "thickness", PROPERTY_HINT_RANGE, "0,10"), "set_thickness",
			"get_thickness");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "vertical"), "set_vertical", "is_vertical");
}

// A thickness of 3 gives 1.5 on each side across the line and 0 along it, so the minimum size
// across the line adds up to 3 again.
float StyleBoxLine::get_style_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0f);
	// The thickness is split between the two sides across the line.
	const bool across = vertical ? (p_margin == MARGIN_LEFT || p_margin == MARGIN_RIGHT)
								 : (p_margin == MARGIN_TOP || p_margin == MARGIN_BOTTOM);
	return across ? float(thickness * 0.5) : 0.0f;
}

// Snaps the rectangle to whole units before applying the grow values, then truncates again because
// those may have fractions. The line lies along the left or top edge of the rectangle and is not
// centered in it.
void StyleBoxLine::draw(RID p_canvas_item, const Rect2 &p_rect) const {
	const int xi = truncate_to_int(p_rect.position.x);
	const int yi = truncate_to_int(p_rect.position.y);
	const int wi = truncate_to_int(p_rect.size.x);
	const int hi = truncate_to_int(p_rect.size.y);
	Rect2 line;
	if (vertical) {
		line.position.x = float(xi);
		// Growing at the beginning moves the start back, so the length must take both grow values
		// to keep the far end right. With y 10, height 100 and both values 5, the line starts at 5
		// and is 110 long, ending at 115. Negative values shorten it.
		line.position.y = float(truncate_to_int(float(yi) - grow_begin));
		line.size.x = float(thickness);
		line.size.y = float(truncate_to_int(float(hi) + (grow_begin + grow_end)));
	} else {
		line.position.x = float(truncate_to_int(float(xi) - grow_begin));
		line.position.y = float(yi);
		line.size.x = float(truncate_to_int(float(wi) + (grow_begin + grow_end)));
		line.size.y = float(thickness);
	}
	VisualServer::get_singleton()->canvas_item_add_rect(p_canvas_item, line, color);
}

void StyleBoxLine::set_color(const Color &p_color) {
	color = p_color;
	_changed();
}

// Used twice: draw() takes it as the size across the line, and get_style_margin() splits it into
// margins.
void StyleBoxLine::set_thickness(int p_thickness) {
	thickness = p_thickness;
	_changed();
}

void StyleBoxLine::set_vertical(bool p_vertical) {
	vertical = p_vertical;
	_changed();
}

void StyleBoxLine::set_grow_begin(float p_grow) {
	grow_begin = p_grow;
	_changed();
}

void StyleBoxLine::set_grow_end(float p_grow) {
	grow_end = p_grow;
	_changed();
}


// ---- StyleBoxFlat ----

namespace {

// Callers subtract in 64 bits first. Border widths are not limited by their setters, so a large
// negative one could push the difference beyond what an int holds.
int clamp_to_int(int64_t p_value) {
	return int(CLAMP(p_value, int64_t(INT_MIN), int64_t(INT_MAX)));
}

// Fits two sizes of one extent (opposite borders, or the two corners of one edge) into
// it: sizes that do not fit together are scaled by one common factor, then each is held
// to its own limit. The fitted values only ever shrink.
void fit_pair(int p_a, int p_b, int p_extent, int p_limit_a, int p_limit_b, int &r_a, int &r_b) {
	// The sum is formed in 64 bits so two large sizes cannot overflow. The results are read as
	// well as written: they must arrive holding an upper bound, which lets a later call for the
	// other axis tighten them further.
	const float sum = float(int64_t(p_a) + int64_t(p_b));
	if (sum > float(p_extent)) {
		// The callers pass an extent of 0 or more, so a sum above it is positive and the division
		// is defined. Sizes 30 and 10 in an extent of 20 give a factor of 0.5 and become 15 and 5.
		const float factor = float(p_extent) / sum;
		r_a = MIN(r_a, truncate_to_int(p_a * factor));
		r_b = MIN(r_b, truncate_to_int(p_b * factor));
	} else {
		r_a = MIN(r_a, p_a);
		r_b = MIN(r_b, p_b);
	}
	r_a = MIN(r_a, p_limit_a);
	r_b = MIN(r_b, p_limit_b);
}

// The radii of a rectangle's corners when it sits inside the style rectangle: a ring
// further in has its radii reduced by its distance from the style's edges, one further
// out has them enlarged, so all rings stay concentric.
void ring_radii(const Rect2 &p_style, const int *p_corners, const Rect2 &p_rect, float *r_radii) {
	const int left = truncate_to_int(p_rect.position.x - p_style.position.x);
	const int top = truncate_to_int(p_rect.position.y - p_style.position.y);
	// The right inset is what remains of the width difference after the left one: a style 100 wide
	// and a ring 90 wide starting 4 in gives 6. The bottom works the same way.
	const int right = truncate_to_int(p_style.size.x - p_rect.size.x - float(left));
	const int bottom = truncate_to_int(p_style.size.y - p_rect.size.y - float(top));
	// A corner takes the smaller inset of its two edges, in the order top left, top right, bottom
	// right, bottom left. With a radius of 10, insets of 4 and 2 leave 8, while a ring 8 further
	// out gets 18. A ring deep inside ends at 0, never below.
	const int64_t insets[4] = { MIN(top, left), MIN(top, right), MIN(bottom, right), MIN(bottom, left) };
	for (int k = 0; k < 4; k++) {
		r_radii[k] = float(MAX(int64_t(p_corners[k]) - insets[k], int64_t(0)));
	}
}

// Each arc center lies one radius in from both edges that meet at its corner. With a radius of 0
// it is the corner point itself, and the whole arc collapses onto it.
void corner_centers(const Rect2 &p_rect, const float *p_radii, Vector2 *r_centers) {
	const Point2 &p = p_rect.position;
	const Size2 &s = p_rect.size;
	r_centers[CORNER_TOP_LEFT] = Vector2(p.x + p_radii[CORNER_TOP_LEFT], p.y + p_radii[CORNER_TOP_LEFT]);
	r_centers[CORNER_TOP_RIGHT] = Vector2(p.x + s.x - p_radii[CORNER_TOP_RIGHT], p.y + p_radii[CORNER_TOP_RIGHT]);
	r_centers[CORNER_BOTTOM_RIGHT] = Vector2(p.x + s.x - p_radii[CORNER_BOTTOM_RIGHT], p.y + s.y - p_radii[CORNER_BOTTOM_RIGHT]);
	r_centers[CORNER_BOTTOM_LEFT] = Vector2(p.x + p_radii[CORNER_BOTTOM_LEFT], p.y + s.y - p_radii[CORNER_BOTTOM_LEFT]);
}

// Appends one ring between p_inner and p_ring (both measured within p_style): inner and
// outer vertices alternate, clockwise from the left end of the top-left arc, joined by
// one strip of triangles; p_fill also covers the inside of the inner edge.
void build_ring(StyleBoxFlat::Triangles &r_out, const Rect2 &p_style, const int *p_corners, const Rect2 &p_ring,
		const Rect2 &p_inner, const Color &p_inner_color, const Color &p_outer_color, int p_detail, bool p_fill) {
	// Rings share one vertex list, so the indices written below must be offset by the vertices
	// that are already there.
	const int o = r_out.vertices.size();
	const bool rounded = p_corners[0] != 0 || p_corners[1] != 0 || p_corners[2] != 0 || p_corners[3] != 0;
	// Without rounding a corner needs only the two ends of its arc. These coincide when the ring's
	// radius is 0, but a ring further out has a radius even then, so a shadow around a square box
	// gets straight cut corners.
	const int detail = rounded ? p_detail : 1;

	float outer_radii[4];
	float inner_radii[4];
	Vector2 outer_centers[4];
	Vector2 inner_centers[4];
	ring_radii(p_style, p_corners, p_ring, outer_radii);
	corner_centers(p_ring, outer_radii, outer_centers);
	ring_radii(p_style, p_corners, p_inner, inner_radii);
	corner_centers(p_inner, inner_radii, inner_centers);

	const double quarter = Math_PI / 2.0;
	for (int k = 0; k < 4; k++) {
		for (int s = 0; s <= detail; s++) {
			// The y axis points down, so angles growing from pi run clockwise on screen: left to
			// top for the first corner, then a quarter turn more for each one after. Both ends of
			// an arc are included, giving 2 * (detail + 1) vertices per corner.
			const double angle = double(s) / double(detail) * quarter + double(k) * quarter + Math_PI;
			const float c = float(std::cos(angle));
			const float n = float(std::sin(angle));
			r_out.vertices.push_back(Vector2(inner_centers[k].x + inner_radii[k] * c, inner_centers[k].y + inner_radii[k] * n));
			r_out.colors.push_back(p_inner_color);
			r_out.vertices.push_back(Vector2(outer_centers[k].x + outer_radii[k] * c, outer_centers[k].y + outer_radii[k] * n));
			r_out.colors.push_back(p_outer_color);
		}
	}

	const int count = r_out.vertices.size() - o;
	// Every vertex starts one triangle with the next two, and the modulo closes the loop. With 16
	// vertices, the last two steps give 14, 0, 15 and 15, 1, 0, joining the last corner to the
	// first.
	for (int i = 0; i < count; i++) {
		r_out.indices.push_back(o + i % count);
		r_out.indices.push_back(o + (i + 2) % count);
		r_out.indices.push_back(o + (i + 1) % count);
	}
	if (p_fill && count > 1) {
		// Inner vertices sit at even offsets. The fill pairs them from both ends of the loop and
		// lays two triangles between neighboring pairs: with 16 vertices, the first pass gives 0,
		// 12, 2 and 0, 14, 12. This relies on the inner edge being convex.
		for (int i = 0; i < count / 2; i += 2) {
			r_out.indices.push_back(o + i);
			r_out.indices.push_back(o + count - 4 - i);
			r_out.indices.push_back(o + i + 2);
			r_out.indices.push_back(o + i);
			r_out.indices.push_back(o + count - 2 - i);
			r_out.indices.push_back(o + count - 4 - i);
		}
	}
}

// A sign of 1 moves the sides outward and -1 inward. The product is taken in floats, so negating
// the lowest int cannot overflow.
Rect2 grow_by(const Rect2 &p_rect, const int *p_sides, int p_sign) {
	return p_rect.grow_individual(float(p_sign) * float(p_sides[MARGIN_LEFT]), float(p_sign) * float(p_sides[MARGIN_TOP]),
			float(p_sign) * float(p_sides[MARGIN_RIGHT]), float(p_sign) * float(p_sides[MARGIN_BOTTOM]));
}

} // namespace

void StyleBoxFlat::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_bg_color", &StyleBoxFlat::set_bg_color);
	ClassDB::bind_method("get_bg_color", &StyleBoxFlat::get_bg_color);
	ClassDB::bind_method("set_border_color", &StyleBoxFlat::set_border_color);
	ClassDB::bind_method("get_border_color", &StyleBoxFlat::get_border_color);
	ClassDB::bind_method("set_border_width_all", &StyleBoxFlat::set_border_width_all);
	ClassDB::bind_method("get_border_width_min", &StyleBoxFlat::get_border_width_min);
	ClassDB::bind_method("set_border_width", &StyleBoxFlat::set_border_width);
	ClassDB::bind_method("get_border_width", &StyleBoxFlat::get_border_width);
	ClassDB::bind_method("set_border_blend", &StyleBoxFlat::set_border_blend);
	ClassDB::bind_method("get_border_blend", &StyleBoxFlat::get_border_blend);
	ClassDB::bind_method("set_corner_radius_individual", &StyleBoxFlat::set_corner_radius_individual);
	ClassDB::bind_method("set_corner_radius_all", &StyleBoxFlat::set_corner_radius_all);
	ClassDB::bind_method("set_corner_radius", &StyleBoxFlat::set_corner_radius);
	ClassDB::bind_method("get_corner_radius", &StyleBoxFlat::get_corner_radius);
	// The properties below refer to the bound names, which here differ from the C++ ones:
	// set_expand_margin is bound to set_expand_margin_size(). Renaming one of these strings means
	// changing the property calls too.
	ClassDB::bind_method("set_expand_margin", &StyleBoxFlat::set_expand_margin_size);
	ClassDB::bind_method("set_expand_margin_all", &StyleBoxFlat::set_expand_margin_size_all);
	ClassDB::bind_method("set_expand_margin_individual", &StyleBoxFlat::set_expand_margin_size_individual);
	ClassDB::bind_method("get_expand_margin", &StyleBoxFlat::get_expand_margin_size);
	ClassDB::bind_method("set_draw_center", &StyleBoxFlat::set_draw_center);
	ClassDB::bind_method("is_draw_center_enabled", &StyleBoxFlat::is_draw_center_enabled);
	ClassDB::bind_method("set_shadow_color", &StyleBoxFlat::set_shadow_color);
	ClassDB::bind_method("get_shadow_color", &StyleBoxFlat::get_shadow_color);
	ClassDB::bind_method("set_shadow_size", &StyleBoxFlat::set_shadow_size);
	ClassDB::bind_method("get_shadow_size", &StyleBoxFlat::get_shadow_size);
	ClassDB::bind_method("set_shadow_offset", &StyleBoxFlat::set_shadow_offset);
	ClassDB::bind_method("get_shadow_offset", &StyleBoxFlat::get_shadow_offset);
	ClassDB::bind_method("set_anti_aliased", &StyleBoxFlat::set_anti_aliased);
	ClassDB::bind_method("is_anti_aliased", &StyleBoxFlat::is_anti_aliased);
	ClassDB::bind_method("set_aa_size", &StyleBoxFlat::set_aa_size);
	ClassDB::bind_method("get_aa_size", &StyleBoxFlat::get_aa_size);
	ClassDB::bind_method("set_corner_detail", &StyleBoxFlat::set_corner_detail);
	ClassDB::bind_method("get_corner_detail", &StyleBoxFlat::get_corner_detail);

	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "bg_color"), "set_bg_color", "get_bg_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center", "is_draw_center_enabled");
	ClassDB::add_property_group(cls, "Border Width", "border_width_");
	add_margin_properties(cls, "border_width_", Variant::INT, "0,1024,1", "set_border_width", "get_border_width");
	ClassDB::add_property_group(cls, "Border", "border_");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "border_color"), "set_border_color", "get_border_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "border_blend"), "set_border_blend", "get_border_blend");
	ClassDB::add_property_group(cls, "Corner Radius", "corner_radius_");
	// The position in this list is the index handed to set_corner_radius(), so the order must
	// match the Corner values.
	static const char *const corners[4] = { "corner_radius_top_left", "corner_radius_top_right",
		"corner_radius_bottom_right", "corner_radius_bottom_left" };
	for (int i = 0; i < 4; i++) {
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, corners[i], PROPERTY_HINT_RANGE, "0,1024,1"),
				"set_corner_radius", "get_corner_radius", i);
	}
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "corner_detail", PROPERTY_HINT_RANGE, "1,20,1"),
			"set_corner_detail", "get_corner_detail");
	ClassDB::add_property_group(cls, "Expand Margin", "expand_margin_");
	add_margin_properties(cls, "expand_margin_", Variant::REAL, "0,2048,1", "set_expand_margin", "get_expand_margin");
	ClassDB::add_property_group(cls, "Shadow", "shadow_");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "shadow_color"), "set_shadow_color", "get_shadow_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "shadow_size", PROPERTY_HINT_RANGE, "0,100,1,or_greater"),
			"set_shadow_size", "get_shadow_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "shadow_offset"), "set_shadow_offset", "get_shadow_offset");
	ClassDB::add_property_group(cls, "Anti Aliasing", "anti_aliasing_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "anti_aliasing"), "set_anti_aliased", "is_anti_aliased");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "anti_aliasing_size", PROPERTY_HINT_RANGE, "1,5,1"),
			"set_aa_size", "get_aa_size");
}

// Uses the width as configured, not the fitted one from build_triangles(), so the margins do not
// depend on the size of the rectangle drawn.
float StyleBoxFlat::get_style_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0f);
	return float(border_width[p_margin]);
}

// Merging keeps the box inside the area when the offset pushes the shadow away. A 100 by 40 box at
// the origin with a shadow of 5 offset by (10, 0) covers x from 0 to 115 and y from -5 to 45.
Rect2 StyleBoxFlat::draw_area(const Rect2 &p_rect) const {
	const Rect2 grown = grow_by(p_rect, expand_margin, 1);
	if (shadow_size <= 0) {
		return grown;
	}
	Rect2 shadow = grown.grow(float(shadow_size));
	shadow.position += shadow_offset;
	return grown.merge(shadow);
}

// Appends the whole box as concentric rings: first the shadow, then border and fill, then the
// feathers that soften the edges. The order matters, because later triangles paint over earlier
// ones. When nothing is to be drawn, r_out is left as it came.
void StyleBoxFlat::build_triangles(const Rect2 &p_rect, Triangles &r_out) const {
	const bool draw_border = border_width[0] > 0 || border_width[1] > 0 || border_width[2] > 0 || border_width[3] > 0;
	const bool draw_shadow = shadow_size > 0;
	if (!draw_border && !draw_center && !draw_shadow) {
		return;
	}
	const Rect2 style_rect = grow_by(p_rect, expand_margin, 1);
	// A box with no extent on one axis has no area, and its size is a divisor in the UV step at
	// the end.
	if (std::fabs(style_rect.size.x) < CMP_EPSILON || std::fabs(style_rect.size.y) < CMP_EPSILON) {
		return;
	}

	const bool rounded = corner_radius[0] > 0 || corner_radius[1] > 0 || corner_radius[2] > 0 || corner_radius[3] > 0;
	// Feathering is tied to rounding: a box with four square corners gets none, whatever
	// anti_aliased says.
	const bool aa_on = rounded && anti_aliased;
	// An aa_size of 1 gives a feather of 1, a size of 2 gives 1.5 and a size of 5 gives 3.
	const float feather = (aa_size + 1) * 0.5f;
	const bool blend_on = draw_border && blend_border;

	Color border_clear = border_color;
	border_clear.a = 0.0f;
	// A blended border runs into the background color, or fades out when no center is drawn. Only
	// the alpha is cleared, so the hue stays that of the border along the fade.
	const Color border_blend_color = draw_center ? bg_color : border_clear;
	const Color border_inner = blend_on ? border_blend_color : border_color;

	// A negative size counts as 0, which gives fit_pair() the non-negative extent it needs.
	const int width = style_rect.size.x > 0 ? truncate_to_int(style_rect.size.x) : 0;
	const int height = style_rect.size.y > 0 ? truncate_to_int(style_rect.size.y) : 0;

	// These are the upper bounds that fit_pair() starts from, the full extent of each side's axis.
	// The fitted widths of opposite borders therefore cannot overlap.
	int border[4] = { width, height, width, height };
	fit_pair(border_width[MARGIN_TOP], border_width[MARGIN_BOTTOM], height, height, height, border[MARGIN_TOP],
			border[MARGIN_BOTTOM]);
	fit_pair(border_width[MARGIN_LEFT], border_width[MARGIN_RIGHT], width, width, width, border[MARGIN_LEFT],
			border[MARGIN_RIGHT]);

	// Every ring below uses these radii, which keeps the rings' corners concentric.
	int corners[4] = { INT_MAX, INT_MAX, INT_MAX, INT_MAX };
	// How far a corner may reach before it meets the border on the opposite side. These use the
	// fitted widths, so the borders must be fitted first.
	const int below_top = clamp_to_int(int64_t(height) - border[MARGIN_TOP]);
	const int above_bottom = clamp_to_int(int64_t(height) - border[MARGIN_BOTTOM]);
	const int right_of_left = clamp_to_int(int64_t(width) - border[MARGIN_LEFT]);
	const int left_of_right = clamp_to_int(int64_t(width) - border[MARGIN_RIGHT]);
	// Each corner lies on two edges and is fitted along both, the smaller result winning. At
	// height 100, right-hand radii of 80 and 40 are scaled to 66 and 33; a bottom border of 50
	// would then hold the upper one to 50.
	fit_pair(corner_radius[CORNER_TOP_RIGHT], corner_radius[CORNER_BOTTOM_RIGHT], height, above_bottom, below_top,
			corners[CORNER_TOP_RIGHT], corners[CORNER_BOTTOM_RIGHT]);
	fit_pair(corner_radius[CORNER_TOP_LEFT], corner_radius[CORNER_BOTTOM_LEFT], height, above_bottom, below_top,
			corners[CORNER_TOP_LEFT], corners[CORNER_BOTTOM_LEFT]);
	fit_pair(corner_radius[CORNER_TOP_LEFT], corner_radius[CORNER_TOP_RIGHT], width, left_of_right, right_of_left,
			corners[CORNER_TOP_LEFT], corners[CORNER_TOP_RIGHT]);
	fit_pair(corner_radius[CORNER_BOTTOM_LEFT], corner_radius[CORNER_BOTTOM_RIGHT], width, left_of_right, right_of_left,
			corners[CORNER_BOTTOM_LEFT], corners[CORNER_BOTTOM_RIGHT]);

	// The area inside the border. It is taken from the full style rectangle, so the step inward
	// below narrows the border and leaves the fill where it is.
	const Rect2 infill = grow_by(style_rect, border, -1);
	Rect2 border_rect = style_rect;
	if (aa_on) {
		// The feathers are drawn outside the bordered edges, so the border itself steps in.
		if (border_width[MARGIN_LEFT] > 0) {
			// Moving the left or top edge inward takes a matching cut in size, otherwise the
			// opposite edge would move along. Right and bottom need only the cut.
			border_rect.position.x += feather;
			border_rect.size.x -= feather;
		}
		if (border_width[MARGIN_TOP] > 0) {
			border_rect.position.y += feather;
			border_rect.size.y -= feather;
		}
		if (border_width[MARGIN_RIGHT] > 0) {
			border_rect.size.x -= feather;
		}
		if (border_width[MARGIN_BOTTOM] > 0) {
			border_rect.size.y -= feather;
		}
	}

	if (draw_shadow) {
		Rect2 shadow_inner = style_rect;
		shadow_inner.position += shadow_offset;
		Rect2 shadow_rect = style_rect.grow(float(shadow_size));
		shadow_rect.position += shadow_offset;
		Color shadow_clear = shadow_color;
		shadow_clear.a = 0.0f;
		// The shadow fades from its full color at the box outline to transparent at its outer
		// edge. The offset moves both rectangles alike, so the ring keeps its width all round.
		build_ring(r_out, shadow_inner, corners, shadow_rect, shadow_inner, shadow_color, shadow_clear, corner_detail, false);
		// Without a center the middle of the shadow stays open too, as it would otherwise show
		// through the box.
		if (draw_center) {
			build_ring(r_out, shadow_inner, corners, shadow_inner, shadow_inner, shadow_color, shadow_color, corner_detail, true);
		}
	}

	if (draw_border) {
		// The inner edge takes border_inner, so a blended border is simply this same ring with two
		// different colors.
		build_ring(r_out, border_rect, corners, border_rect, infill, border_inner, border_color, corner_detail, false);
	}

	// Left out here is the feathered, unblended border, whose smaller fill is built further down.
	// The two conditions exclude each other, so the background is filled once. Passing infill as
	// both edges makes the strip itself flat, and only the inside is covered.
	if (draw_center && (!aa_on || blend_on || !draw_border)) {
		build_ring(r_out, border_rect, corners, infill, infill, bg_color, bg_color, corner_detail, true);
	}

	if (aa_on) {
		const int feather_px = truncate_to_int(feather);
		int border_feather[4];
		int fill_feather[4];
		for (int i = 0; i < 4; i++) {
			const bool bordered = draw_border && border_width[i] > 0;
			border_feather[i] = bordered ? feather_px : 0;
			fill_feather[i] = bordered ? 0 : feather_px;
		}
		// Every side gets one kind of feather. With a border on the left only and a feather of 1,
		// the fill is pulled in by 1 on the left to make room for the border's inner fade, and
		// grows its own fade by 1 outward on the other three sides.
		const Rect2 infill_inner = grow_by(infill, border_feather, -1);

		if (draw_center) {
			if (!blend_on && draw_border) {
				build_ring(r_out, border_rect, corners, infill_inner, infill_inner, bg_color, bg_color, corner_detail, true);
			}
			if (!blend_on || !draw_border) {
				Color bg_clear = bg_color;
				bg_clear.a = 0.0f;
				// On bordered sides fill_feather is 0, so this ring has no width there and the
				// fade appears only where the fill itself forms the outline.
				build_ring(r_out, style_rect, corners, grow_by(infill, fill_feather, 1), infill, bg_color, bg_clear,
						corner_detail, false);
			}
		}
		if (draw_border) {
			if (!blend_on) {
				// The inner fade, from the border color to the background, or to transparent
				// without a center. A blended border already makes that transition across its
				// whole width and needs none.
				build_ring(r_out, border_rect, corners, infill, infill_inner, border_blend_color, border_color,
						corner_detail, false);
			}
			// The outer fade fills the strip that border_rect gave up earlier, so the feathered
			// border still ends at the style rectangle.
			build_ring(r_out, border_rect, corners, style_rect, border_rect, border_color, border_clear, corner_detail, false);
		}
	}

	// Runs after the last ring, once the vertex list has stopped growing, because each vertex
	// needs a UV. They are relative to the box: without feathering, a vertex at x 60 in a style
	// that starts at 10 and is 200 wide gets 0.25. Shadow vertices can fall outside 0 to 1.
	const Rect2 uv_rect = aa_on ? style_rect.grow(feather) : style_rect;
	const int count = r_out.vertices.size();
	r_out.uvs.resize(count);
	const Vector2 *vertices = r_out.vertices.ptr();
	Vector2 *uvs = r_out.uvs.ptrw();
	for (int i = 0; i < count; i++) {
		uvs[i] = Vector2((vertices[i].x - uv_rect.position.x) / uv_rect.size.x,
				(vertices[i].y - uv_rect.position.y) / uv_rect.size.y);
	}
}

void StyleBoxFlat::draw(RID p_canvas_item, const Rect2 &p_rect) const {
	// The mesh is rebuilt from the current settings on every call, so no setter has a cached copy
	// to invalidate.
	Triangles triangles;
	build_triangles(p_rect, triangles);
	if (triangles.vertices.empty()) {
		return;
	}
	VisualServer::get_singleton()->canvas_item_add_triangle_array(p_canvas_item, triangles.indices, triangles.vertices,
			triangles.colors, triangles.uvs, Vector<int>(), Vector<float>(), RID(), -1, RID(), false, false);
}

void StyleBoxFlat::set_bg_color(const Color &p_color) {
	bg_color = p_color;
	_changed();
}

void StyleBoxFlat::set_border_color(const Color &p_color) {
	border_color = p_color;
	_changed();
}

void StyleBoxFlat::set_border_width_all(int p_size) {
	for (int i = 0; i < 4; i++) {
		border_width[i] = p_size;
	}
	_changed();
}

// Returns 0 as soon as one side has no border, provided no width is negative, so it does not tell
// whether a border is drawn.
int StyleBoxFlat::get_border_width_min() const {
	return MIN(MIN(border_width[0], border_width[1]), MIN(border_width[2], border_width[3]));
}

void StyleBoxFlat::set_border_width(Margin p_margin, int p_width) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	border_width[p_margin] = p_width;
	_changed();
}

int StyleBoxFlat::get_border_width(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return border_width[p_margin];
}

void StyleBoxFlat::set_border_blend(bool p_blend) {
	blend_border = p_blend;
	_changed();
}

// Radii are given clockwise from the top left, and the change is announced once for all four.
void StyleBoxFlat::set_corner_radius_individual(int p_top_left, int p_top_right, int p_bottom_right, int p_bottom_left) {
	corner_radius[CORNER_TOP_LEFT] = p_top_left;
	corner_radius[CORNER_TOP_RIGHT] = p_top_right;
	corner_radius[CORNER_BOTTOM_RIGHT] = p_bottom_right;
	corner_radius[CORNER_BOTTOM_LEFT] = p_bottom_left;
	_changed();
}

void StyleBoxFlat::set_corner_radius_all(int p_radius) {
	for (int i = 0; i < 4; i++) {
		corner_radius[i] = p_radius;
	}
	_changed();
}

void StyleBoxFlat::set_corner_radius(Corner p_corner, int p_radius) {
	ERR_FAIL_INDEX((int)p_corner, 4);
	corner_radius[p_corner] = p_radius;
	_changed();
}

int StyleBoxFlat::get_corner_radius(Corner p_corner) const {
	ERR_FAIL_INDEX_V((int)p_corner, 4, 0);
	return corner_radius[p_corner];
}

// Margins are kept as whole numbers here, unlike in the texture box: 2.9 is stored as 2, and the
// getter returns 2.
void StyleBoxFlat::set_expand_margin_size(Margin p_expand_margin, float p_size) {
	ERR_FAIL_INDEX((int)p_expand_margin, 4);
	expand_margin[p_expand_margin] = truncate_to_int(p_size);
	_changed();
}

void StyleBoxFlat::set_expand_margin_size_all(float p_size) {
	for (int i = 0; i < 4; i++) {
		expand_margin[i] = truncate_to_int(p_size);
	}
	_changed();
}

void StyleBoxFlat::set_expand_margin_size_individual(float p_left, float p_top, float p_right, float p_bottom) {
	expand_margin[MARGIN_LEFT] = truncate_to_int(p_left);
	expand_margin[MARGIN_TOP] = truncate_to_int(p_top);
	expand_margin[MARGIN_RIGHT] = truncate_to_int(p_right);
	expand_margin[MARGIN_BOTTOM] = truncate_to_int(p_bottom);
	_changed();
}

float StyleBoxFlat::get_expand_margin_size(Margin p_expand_margin) const {
	ERR_FAIL_INDEX_V((int)p_expand_margin, 4, 0.0f);
	return float(expand_margin[p_expand_margin]);
}

// Also decides whether the shadow's middle is filled and what color a blended border runs into.
void StyleBoxFlat::set_draw_center(bool p_enabled) {
	draw_center = p_enabled;
	_changed();
}

void StyleBoxFlat::set_shadow_color(const Color &p_color) {
	shadow_color = p_color;
	_changed();
}

// Zero or less turns the shadow off, both in the mesh and in draw_area(), and the color and offset
// then have no effect.
void StyleBoxFlat::set_shadow_size(int p_size) {
	shadow_size = p_size;
	_changed();
}

void StyleBoxFlat::set_shadow_offset(const Point2 &p_offset) {
	shadow_offset = p_offset;
	_changed();
}

void StyleBoxFlat::set_anti_aliased(bool p_anti_aliased) {
	anti_aliased = p_anti_aliased;
	_changed();
}

void StyleBoxFlat::set_aa_size(int p_aa_size) {
	// The limits match the range of the property and keep the feather between 1 and 3.
	aa_size = CLAMP(p_aa_size, 1, 5);
	_changed();
}

void StyleBoxFlat::set_corner_detail(int p_corner_detail) {
	// build_ring() divides by this value, so it must not reach 0. The upper limit caps a ring at
	// 168 vertices.
	corner_detail = CLAMP(p_corner_detail, 1, 20);
	_changed();
}
