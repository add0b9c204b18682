/*
 * Colour points are kept in a list that is sorted lazily: changes that can break the order mark it
 * stale, and the next indexed access or interpolation sorts it. Interpolation finds the two points
 * around an offset and blends them linearly. The texture samples a gradient once per pixel into a
 * row one pixel high and uploads it to the visual server. It bakes again when its width changes or
 * when the gradient signals a change, and it joins repeated requests on the main thread into one.
 */
#include "scene/resources/gradient.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/message_queue.h"
#include "core/os/thread.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// ---- Gradient ----

void Gradient::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_point", &Gradient::add_point);
	ClassDB::bind_method("remove_point", &Gradient::remove_point);
	ClassDB::bind_method("set_offset", &Gradient::set_offset);
	ClassDB::bind_method("get_offset", &Gradient::get_offset);
	ClassDB::bind_method("set_color", &Gradient::set_color);
	ClassDB::bind_method("get_color", &Gradient::get_color);
	ClassDB::bind_method("interpolate", &Gradient::interpolate);
	ClassDB::bind_method("get_point_count", &Gradient::get_point_count);
	ClassDB::bind_method("set_offsets", &Gradient::set_offsets);
	ClassDB::bind_method("get_offsets", &Gradient::get_offsets);
	ClassDB::bind_method("set_colors", &Gradient::set_colors);
	ClassDB::bind_method("get_colors", &Gradient::get_colors);

	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_REAL_ARRAY, "offsets"), "set_offsets", "get_offsets");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_COLOR_ARRAY, "colors"), "set_colors", "get_colors");
}

// Starts as a ramp from opaque black to opaque white, already in order, so nothing needs marking
// as stale.
Gradient::Gradient() {
	points.resize(2);
	points.write_access[0].offset = 0.0f;
	points.write_access[0].color = Color(0, 0, 0, 1);
	points.write_access[1].offset = 1.0f;
	points.write_access[1].color = Color(1, 1, 1, 1);
}

void Gradient::_update_sorting() {
	sorting.build_if_stale([this]() {
		points.sort();
		return true;
	});
}

void Gradient::add_point(float p_offset, const Color &p_color) {
	Point p;
	p.offset = p_offset;
	p.color = p_color;
	sorting.mark_stale();
	points.push_back(p);
	emit_changed();
}

void Gradient::remove_point(int p_index) {
	ERR_FAIL_INDEX(p_index, points.size());
	// The last point cannot be removed. Taking one out leaves the others in order, so no new sort
	// is needed.
	ERR_FAIL_COND(points.size() <= 1);
	points.remove(p_index);
	emit_changed();
}

void Gradient::set_offset(int pos, float p_offset) {
	ERR_FAIL_INDEX(pos, points.size());
	// Sorting first makes pos an index in offset order. The new offset can move the point
	// afterwards: with 0, 0.5 and 1, setting index 0 to 0.7 makes it index 1 at the next access.
	// Look the index up again before using it further.
	_update_sorting();
	points.write_access[pos].offset = p_offset;
	sorting.mark_stale();
	emit_changed();
}

// Not const, because reading by index may have to sort the list first.
float Gradient::get_offset(int pos) {
	ERR_FAIL_INDEX_V(pos, points.size(), 0.0f);
	_update_sorting();
	return points[pos].offset;
}

void Gradient::set_color(int pos, const Color &p_color) {
	ERR_FAIL_INDEX(pos, points.size());
	_update_sorting();
	// Colour plays no part in the order, so the list stays sorted.
	points.write_access[pos].color = p_color;
	emit_changed();
}

Color Gradient::get_color(int pos) {
	ERR_FAIL_INDEX_V(pos, points.size(), Color(0, 0, 0, 1));
	_update_sorting();
	return points[pos].color;
}

// Binary search for the neighbours of p_offset, then a linear blend. With black at 0 and white at
// 1, the offset 0.25 ends between points 0 and 1 with t = 0.25, giving 0.25 in red, green and
// blue. Outside the points the nearest end's colour is returned, and an empty gradient gives
// opaque black.
Color Gradient::interpolate(float p_offset) {
	if (points.empty()) {
		return Color(0, 0, 0, 1);
	}
	_update_sorting();

	const Point *pts = points.ptr();
	const int count = points.size();
	int low = 0;
	int high = count - 1;
	int middle = 0;
	while (low <= high) {
		middle = (low + high) / 2;
		const Point &point = pts[middle];
		if (point.offset > p_offset) {
			high = middle - 1;
		} else if (point.offset < p_offset) {
			low = middle + 1;
		} else {
			// Equal, or a comparison with NaN: that point's colour as it is.
			return point.color;
		}
	}
	// After a miss, middle is next to p_offset but may be on either side. Stepping back when it
	// lies above makes it the last point below, or -1 when there is none.
	if (pts[middle].offset > p_offset) {
		middle--;
	}
	const int first = middle;
	const int second = middle + 1;
	if (second >= count) {
		return pts[count - 1].color;
	}
	if (first < 0) {
		return pts[0].color;
	}
	const Point &a = pts[first];
	const Point &b = pts[second];
	// An exact hit has already returned, so a.offset < p_offset < b.offset holds here and the
	// divisor is not zero, even if other points share an offset.
	const float t = (p_offset - a.offset) / (b.offset - a.offset);
	return Color(a.color.r + t * (b.color.r - a.color.r), a.color.g + t * (b.color.g - a.color.g),
			a.color.b + t * (b.color.b - a.color.b), a.color.a + t * (b.color.a - a.color.a));
}

// The array's length becomes the number of points. Points that stay keep their colours by
// position, surplus ones are dropped from the end, and added ones start from a default Point.
void Gradient::set_offsets(const PoolRealArray &p_offsets) {
	const int old_size = points.size();
	points.resize(p_offsets.size());
	for (int i = old_size; i < points.size(); i++) {
		points.write_access[i] = Point();
	}
	PoolRealArray::Read r = p_offsets.read();
	for (int i = 0; i < points.size(); i++) {
		points.write_access[i].offset = float(r[i]);
	}
	sorting.mark_stale();
	emit_changed();
}

// Being const, this gives the points in their present order without sorting. get_colors does the
// same, so entry i of both arrays belongs to one point as long as no sort happens in between.
PoolRealArray Gradient::get_offsets() const {
	PoolRealArray offsets;
	offsets.resize(points.size());
	PoolRealArray::Write w = offsets.write();
	for (int i = 0; i < points.size(); i++) {
		w[i] = points[i].offset;
	}
	return offsets;
}

void Gradient::set_colors(const PoolColorArray &p_colors) {
	// Only growth can break the order, since the new points get offset 0 at the end of the list;
	// shrinking cuts the end off a list and leaves its order alone.
	if (points.size() < p_colors.size()) {
		sorting.mark_stale();
	}
	const int old_size = points.size();
	points.resize(p_colors.size());
	// Points this call adds get offset 0 (their offsets are nobody's to give), so the
	// list always holds defined offsets.
	for (int i = old_size; i < points.size(); i++) {
		points.write_access[i] = Point();
	}
	PoolColorArray::Read r = p_colors.read();
	for (int i = 0; i < points.size(); i++) {
		points.write_access[i].color = r[i];
	}
	emit_changed();
}

PoolColorArray Gradient::get_colors() const {
	PoolColorArray colors;
	colors.resize(points.size());
	PoolColorArray::Write w = colors.write();
	for (int i = 0; i < points.size(); i++) {
		w[i] = points[i].color;
	}
	return colors;
}

// ---- GradientTexture ----

namespace {

VisualServer *vs() {
	return VisualServer::get_singleton();
}

uint8_t channel_byte(float p_value) {
	const double product = double(p_value) * 255.0;
	// Written as a negation so that NaN, which fails every comparison, gives 0 together with the
	// negatives. Converting it or an out-of-range value to uint8_t would be undefined. Inside the
	// range the fraction is dropped: 0.5 gives 127.
	if (!(product >= 0.0)) {
		return 0;
	}
	if (product > 255.0) {
		return 255;
	}
	return uint8_t(product);
}

} // namespace

void GradientTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_gradient", &GradientTexture::set_gradient);
	ClassDB::bind_method("get_gradient", &GradientTexture::get_gradient);
	ClassDB::bind_method("set_width", &GradientTexture::set_width);
	// The gradient's signal and the message queue both call _update by this name, so it must stay
	// bound.
	ClassDB::bind_method("_update", &GradientTexture::_update);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "gradient", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"),
			"set_gradient", "get_gradient");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "width", PROPERTY_HINT_RANGE, "1,2048,1,or_greater"),
			"set_width", "get_width");
}

GradientTexture::GradientTexture() {
	// Without a visual server the texture handle stays empty, and the later uploads are skipped by
	// the same test.
	if (vs()) {
		texture = vs()->texture_create();
	}
	_queue_update();
}

GradientTexture::~GradientTexture() {
	if (vs() && texture.is_valid()) {
		vs()->free(texture);
	}
}

void GradientTexture::_queue_update() {
	// Changed on another thread (a texture loading on a worker), the texture updates at
	// once there: queued, the update would run on the main thread while that thread still
	// sets the texture up, or after it freed it.
	if (!Thread::is_main_thread()) {
		_update();
		return;
	}
	// One queued call bakes the latest state, so further changes before it runs need no call of
	// their own.
	if (update_pending) {
		return;
	}
	MessageQueue *queue = MessageQueue::get_singleton();
	ERR_FAIL_NULL(queue);
	update_pending = true;
	// A call the queue refused never runs: the next change must be free to ask again.
	if (queue->push_call(get_instance_id(), "_update", nullptr, 0) != OK) {
		update_pending = false;
	}
}

void GradientTexture::set_width(int p_width) {
	// The row is allocated at the bake: refuse a width no image can hold now, while the
	// old width and pixels are still good.
	ERR_FAIL_COND(p_width < 1 || p_width > MAX_WIDTH);
	width = p_width;
	_queue_update();
}

// The signal connection follows the gradient: the old one is disconnected, so that its later
// changes no longer bake this texture. Returning early for the same gradient avoids connecting it
// twice.
void GradientTexture::set_gradient(const Ref<Gradient> &p_gradient) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_gradient == gradient) {
		return;
	}
	if (gradient.is_valid()) {
		gradient->disconnect(sn->changed, this, "_update");
	}
	gradient = p_gradient;
	if (gradient.is_valid()) {
		gradient->connect(sn->changed, this, "_update");
	}
	// Bakes at once instead of queuing. With a null gradient _update returns before its own signal
	// and leaves the old pixels, so the signal below is what tells users of that change.
	_update();
	emit_changed();
}

void GradientTexture::_update() {
	// Cleared before any return, so that a later change can queue a new call even when there was
	// no gradient to bake.
	update_pending = false;
	if (gradient.is_null()) {
		return;
	}
	PoolVector<uint8_t> data;
	data.resize(width * 4);
	{
		// The inner scope ends the write access before the data is handed to the image.
		PoolVector<uint8_t>::Write w = data.write();
		Gradient &g = *gradient.ptr();
		// A one-pixel row has no step between pixels: it shows the start of the ramp.
		const float divisor = width > 1 ? float(width - 1) : 1.0f;
		for (int i = 0; i < width; i++) {
			// The first pixel samples 0 and the last exactly 1: a width of 5 gives 0, 0.25, 0.5,
			// 0.75 and 1.
			const float offset = float(i) / divisor;
			const Color c = g.interpolate(offset);
			w[i * 4 + 0] = channel_byte(c.r);
			w[i * 4 + 1] = channel_byte(c.g);
			w[i * 4 + 2] = channel_byte(c.b);
			w[i * 4 + 3] = channel_byte(c.a);
		}
	}
	Ref<Image> image;
	image.create_new();
	image->create(width, 1, false, Image::FORMAT_RGBA8, data);
	if (vs()) {
		// The storage is allocated for the current width before the pixels are set, since the
		// width may have changed since the last bake.
		vs()->texture_allocate(texture, width, 1, 0, Image::FORMAT_RGBA8, VisualServer::TEXTURE_TYPE_2D, VisualServer::TEXTURE_FLAG_FILTER);
		vs()->texture_set_data(texture, image, 0);
	}
	emit_changed();
}

// Reads the pixels back from the server, so a bake that is still queued does not show yet. Without
// a server the result is null.
Ref<Image> GradientTexture::get_data() const {
	if (!vs()) {
		return Ref<Image>();
	}
	return vs()->texture_get_data(texture, 0);
}
