/*
 * Implements a scalar curve sampled by offset, a texture that holds such a curve as one row of
 * floats, and Bezier paths in two and three dimensions. Point edits mark a baked table stale, and
 * the baked readers rebuild it on the next read, so a run of edits costs one bake. The texture
 * listens to its curve's change signal and uploads its row again in the handler. The two path
 * classes share templates for baking, offset lookup, nearest-point search and tessellation. Those
 * lookups rely on neighbouring baked points lying one bake interval apart, except for the last
 * pair, which takes up the remainder.
 */
#include "scene/resources/curve.h"

#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/map.h"
#include "core/math/math_funcs.h"
#include "core/math/saturating_int.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

namespace {

// CurveTexture tests the result before each use, so a texture object can exist without a server.
VisualServer *vs() {
	return VisualServer::get_singleton();
}

// The slope of the straight line from p_to to p_from.
real_t slope(const Vector2 &p_from, const Vector2 &p_to) {
	// Swapping the points flips the sign of both components, so callers may pass them in either
	// order: (0, 0) and (0.5, 1) give 2 both ways.
	const Vector2 v = (p_from - p_to).normalized();
	return v.y / v.x;
}

// The cubic Bezier of one segment: each product in 32-bit floats, the factors 3 and
// the sum in double.
real_t bezier(real_t p_start, real_t p_control_1, real_t p_control_2, real_t p_end, real_t p_t) {
	// At p_t 0 only the p_start term is left and at 1 only the p_end term, so neighbouring
	// segments meet at their shared point. The inputs 0, 0, 1, 1 at 0.5 give 0.375 + 0.125 = 0.5.
	const real_t omt = real_t(1.0 - p_t);
	const real_t omt2 = omt * omt;
	const real_t omt3 = omt2 * omt;
	const real_t t2 = p_t * p_t;
	const real_t t3 = t2 * p_t;
	const double sum = double(p_control_1 * omt2 * p_t) * 3.0 + double(p_start * omt3) +
			double(p_control_2 * omt * t2) * 3.0 + double(p_end * t3);
	return real_t(sum);
}

} // namespace

// Reports under the stored-data setter's name with the condition as written.
#define CURVE_DATA_CHECK(m_cond, m_text)                                                       \
	do {                                                                                       \
		if (unlikely(m_cond)) {                                                                \
			report_error("set_data", __FILE__, __LINE__, "Condition \"" m_text "\" is true."); \
			return false;                                                                      \
		}                                                                                      \
	} while (0)

// ---- Curve ----

void Curve::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_point_count", &Curve::get_point_count);
	// The trailing arguments are defaults for the last four parameters: flat tangents that stay
	// free.
	ClassDB::bind_method("add_point", &Curve::add_point, real_t(0), real_t(0), int(TANGENT_FREE), int(TANGENT_FREE));
	ClassDB::bind_method("remove_point", &Curve::remove_point);
	ClassDB::bind_method("clear_points", &Curve::clear_points);
	ClassDB::bind_method("get_point_position", &Curve::get_point_position);
	ClassDB::bind_method("set_point_value", &Curve::set_point_value);
	ClassDB::bind_method("set_point_offset", &Curve::set_point_offset);
	ClassDB::bind_method("interpolate", &Curve::interpolate);
	ClassDB::bind_method("interpolate_baked", &Curve::interpolate_baked);
	ClassDB::bind_method("get_point_left_tangent", &Curve::get_point_left_tangent);
	ClassDB::bind_method("get_point_right_tangent", &Curve::get_point_right_tangent);
	ClassDB::bind_method("get_point_left_mode", &Curve::get_point_left_mode);
	ClassDB::bind_method("get_point_right_mode", &Curve::get_point_right_mode);
	ClassDB::bind_method("set_point_left_tangent", &Curve::set_point_left_tangent);
	ClassDB::bind_method("set_point_right_tangent", &Curve::set_point_right_tangent);
	ClassDB::bind_method("set_point_left_mode", &Curve::set_point_left_mode);
	ClassDB::bind_method("set_point_right_mode", &Curve::set_point_right_mode);
	ClassDB::bind_method("get_min_value", &Curve::get_min_value);
	ClassDB::bind_method("set_min_value", &Curve::set_min_value);
	ClassDB::bind_method("get_max_value", &Curve::get_max_value);
	ClassDB::bind_method("set_max_value", &Curve::set_max_value);
	ClassDB::bind_method("clean_dupes", &Curve::clean_dupes);
	ClassDB::bind_method("bake", &Curve::bake);
	ClassDB::bind_method("get_bake_resolution", &Curve::get_bake_resolution);
	ClassDB::bind_method("set_bake_resolution", &Curve::set_bake_resolution);
	ClassDB::bind_method("_get_data", &Curve::_get_data);
	ClassDB::bind_method("_set_data", &Curve::_set_data);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "min_value", PROPERTY_HINT_RANGE, "-1024,1024,0.01"), "set_min_value", "get_min_value");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "max_value", PROPERTY_HINT_RANGE, "-1024,1024,0.01"), "set_max_value", "get_max_value");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "bake_resolution", PROPERTY_HINT_RANGE, "1,1000,1"), "set_bake_resolution", "get_bake_resolution");
	// Carries the whole point list through saving and loading, while NOEDITOR keeps the raw list
	// out of the inspector.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_data", "_get_data");

	ClassDB::add_signal(cls, MethodSignature("range_changed"));

	ClassDB::bind_integer_constant(cls, StringName(), "TANGENT_FREE", TANGENT_FREE);
	ClassDB::bind_integer_constant(cls, StringName(), "TANGENT_LINEAR", TANGENT_LINEAR);
	ClassDB::bind_integer_constant(cls, StringName(), "TANGENT_MODE_COUNT", TANGENT_MODE_COUNT);
}

// The order matters: a listener such as CurveTexture::_update reads the baked table inside the
// signal handler, so the table must be stale before the signal goes out, or the handler would
// sample the old one.
void Curve::mark_dirty() {
	_baked_cache_state.mark_stale();
	emit_changed();
}

// Binary search for the segment that holds p_offset; returns the index of its left point. The list
// must be sorted by offset and hold at least one point. With points at 0, 0.25, 0.5 and 1, offset
// 0.6 first tries index 1, whose segment ends too early, then index 2, whose segment fits. Offsets
// before the first point give 0.
int Curve::get_index(real_t p_offset) const {
	int imin = 0;
	int imax = _points.size() - 1;
	while (imax - imin > 1) {
		const int m = (imin + imax) / 2;
		const real_t a = _points[m].pos.x;
		const real_t b = _points[m + 1].pos.x;
		if (a < p_offset && b < p_offset) {
			imin = m;
		} else if (a > p_offset) {
			imax = m;
		} else {
			return m;
		}
	}
	// Inside the loop imax moves only to points beyond p_offset, so this test can succeed only for
	// the last point. An offset exactly on the last point still yields the segment that ends
	// there.
	if (p_offset > _points[imax].pos.x) {
		return imax;
	}
	return imin;
}

// Inserts the point so that the list stays sorted by offset, and returns the index it landed on.
// The offset is clamped to 0..1; the value is not limited.
int Curve::add_point(Vector2 p_pos, real_t left_tangent, real_t right_tangent, int left_mode, int right_mode) {
	if (p_pos.x > 1.0f) {
		p_pos.x = 1.0f;
	} else if (p_pos.x < 0.0f) {
		p_pos.x = 0.0f;
	}
	Point p;
	p.pos = p_pos;
	p.left_tangent = left_tangent;
	p.right_tangent = right_tangent;
	p.left_mode = TangentMode(left_mode);
	p.right_mode = TangentMode(right_mode);

	int ret = -1;
	if (_points.empty()) {
		_points.push_back(p);
		ret = 0;
	} else if (_points.size() == 1) {
		// A lone point has no segment to search. A new point at the same offset goes in front of
		// it.
		if (p_pos.x - _points[0].pos.x > 0) {
			_points.push_back(p);
			ret = 1;
		} else {
			_points.insert(0, p);
			ret = 0;
		}
	} else {
		// get_index gives the left neighbour, so the new point goes right after it, unless it lies
		// before the first point. With points at 0 and 1, a second point at 1 finds segment 0 and
		// lands at index 1, ahead of the old end point.
		const int i = get_index(p_pos.x);
		if (i == 0 && p_pos.x < _points[0].pos.x) {
			_points.insert(0, p);
			ret = 0;
		} else {
			ret = i + 1;
			_points.insert(ret, p);
		}
	}
	// Runs after the insertion, because the linear tangents of both neighbours depend on the new
	// point, and before mark_dirty, so that listeners see finished tangents.
	update_auto_tangents(ret);
	mark_dirty();
	return ret;
}

void Curve::remove_point(int p_index) {
	ERR_FAIL_INDEX(p_index, _points.size());
	_points.remove(p_index);
	mark_dirty();
}

void Curve::clear_points() {
	_points.clear();
	mark_dirty();
}

Vector2 Curve::get_point_position(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, _points.size(), Vector2(0, 0));
	return _points[p_index].pos;
}

void Curve::set_point_value(int p_index, real_t p_position) {
	ERR_FAIL_INDEX(p_index, _points.size());
	// Only the value changes, so the order by offset holds and p_index stays valid.
	_points.write_access[p_index].pos.y = p_position;
	update_auto_tangents(p_index);
	mark_dirty();
}

// Moves a point by removing it and adding it again, which lets add_point clamp the offset and find
// the sorted place. The index can change, so callers must go on with the returned one: with points
// at 0, 0.5 and 1, moving index 0 to 0.7 returns 1. A bad index returns -1.
int Curve::set_point_offset(int p_index, float p_offset) {
	ERR_FAIL_INDEX_V(p_index, _points.size(), -1);
	// A copy, not a reference, because remove_point takes the element out of the list.
	const Point p = _points[p_index];
	remove_point(p_index);
	const int i = add_point(Vector2(p_offset, p.pos.y));
	// add_point received only the position, so tangents and modes hold their defaults until they
	// are restored here.
	Point &moved = _points.write_access[i];
	moved.left_tangent = p.left_tangent;
	moved.right_tangent = p.right_tangent;
	moved.left_mode = p.left_mode;
	moved.right_mode = p.right_mode;
	// Another point now sits at the old index beside a new neighbour, so linear tangents there
	// need the new slope. The index is still in range, as one point was removed and one added.
	if (p_index != i) {
		update_auto_tangents(p_index);
	}
	update_auto_tangents(i);
	return i;
}

// Recomputes the linear tangents on the two segments that touch p_index: both tangents of the
// point itself and the facing one of each neighbour. Free tangents stay untouched. The index is
// not checked here, so callers must pass a valid one.
void Curve::update_auto_tangents(int p_index) {
	Point *pts = _points.ptrw();
	const int count = _points.size();
	Point &p = pts[p_index];
	if (p_index > 0) {
		// Both ends of the segment share one slope; with both linear, the cubic becomes the
		// straight line. From (0, 0) to (1, 2) the slope is 2 and the control values are about
		// 0.67 and 1.33, evenly spaced.
		const real_t s = slope(pts[p_index - 1].pos, p.pos);
		if (p.left_mode == TANGENT_LINEAR) {
			p.left_tangent = s;
		}
		if (pts[p_index - 1].right_mode == TANGENT_LINEAR) {
			pts[p_index - 1].right_tangent = s;
		}
	}
	if (p_index + 1 < count) {
		const real_t s = slope(pts[p_index + 1].pos, p.pos);
		if (p.right_mode == TANGENT_LINEAR) {
			p.right_tangent = s;
		}
		if (pts[p_index + 1].left_mode == TANGENT_LINEAR) {
			pts[p_index + 1].left_tangent = s;
		}
	}
}

real_t Curve::get_point_left_tangent(int i) const {
	ERR_FAIL_INDEX_V(i, _points.size(), 0);
	return _points[i].left_tangent;
}

real_t Curve::get_point_right_tangent(int i) const {
	ERR_FAIL_INDEX_V(i, _points.size(), 0);
	return _points[i].right_tangent;
}

int Curve::get_point_left_mode(int i) const {
	ERR_FAIL_INDEX_V(i, _points.size(), TANGENT_FREE);
	return _points[i].left_mode;
}

int Curve::get_point_right_mode(int i) const {
	ERR_FAIL_INDEX_V(i, _points.size(), TANGENT_FREE);
	return _points[i].right_mode;
}

void Curve::set_point_left_tangent(int i, real_t p_tangent) {
	ERR_FAIL_INDEX(i, _points.size());
	_points.write_access[i].left_tangent = p_tangent;
	// A tangent given by hand has to leave linear mode, or the next update_auto_tangents on this
	// segment would overwrite it.
	_points.write_access[i].left_mode = TANGENT_FREE;
	mark_dirty();
}

void Curve::set_point_right_tangent(int i, real_t p_tangent) {
	ERR_FAIL_INDEX(i, _points.size());
	_points.write_access[i].right_tangent = p_tangent;
	_points.write_access[i].right_mode = TANGENT_FREE;
	mark_dirty();
}

// Switching to linear computes the slope at once. The first point has no left neighbour and keeps
// its tangent value, and switching back to free keeps the last computed slope.
void Curve::set_point_left_mode(int i, int p_mode) {
	ERR_FAIL_INDEX(i, _points.size());
	Point *pts = _points.ptrw();
	pts[i].left_mode = TangentMode(p_mode);
	if (i > 0 && p_mode == TANGENT_LINEAR) {
		pts[i].left_tangent = slope(pts[i - 1].pos, pts[i].pos);
	}
	mark_dirty();
}

void Curve::set_point_right_mode(int i, int p_mode) {
	ERR_FAIL_INDEX(i, _points.size());
	Point *pts = _points.ptrw();
	pts[i].right_mode = TangentMode(p_mode);
	// The last point has no segment to its right, so its tangent value stays.
	if (i + 1 < _points.size() && p_mode == TANGENT_LINEAR) {
		pts[i].right_tangent = slope(pts[i + 1].pos, pts[i].pos);
	}
	mark_dirty();
}

// Keeps the minimum at least 0.01 below the maximum once either bound has been set: with a maximum
// of 1, asking for 3 stores 0.99. While neither bit is set the value is taken as given, because
// the other bound has not been chosen yet. Bit 0b10 stands for the minimum and 0b01 for the
// maximum.
void Curve::set_min_value(float p_min) {
	if ((_minmax_set_once & 0b11) && double(p_min) > double(_max_value) - 0.01) {
		_min_value = float(double(_max_value) - 0.01);
	} else {
		_minmax_set_once |= 0b10;
		_min_value = p_min;
	}
	// The bounds play no part in interpolate, so the baked table stays valid and only this
	// separate signal is sent.
	emit_signal("range_changed");
}

void Curve::set_max_value(float p_max) {
	// Mirror of set_min_value: a maximum too close to the minimum is raised to 0.01 above it.
	if ((_minmax_set_once & 0b11) && double(_min_value) + 0.01 > double(p_max)) {
		_max_value = float(double(_min_value) + 0.01);
	} else {
		_minmax_set_once |= 0b01;
		_max_value = p_max;
	}
	emit_signal("range_changed");
}

// Evaluates the curve directly from its points, without the table. Outside the range of the points
// the value of the nearest end is held, and an empty curve gives 0.
real_t Curve::interpolate(real_t p_offset) const {
	if (_points.empty()) {
		return 0;
	}
	if (_points.size() == 1) {
		return _points[0].pos.y;
	}
	const int i = get_index(p_offset);
	// get_index returns the last index only for offsets beyond the last point, where no segment
	// follows.
	if (i == _points.size() - 1) {
		return _points[i].pos.y;
	}
	const real_t local = p_offset - _points[i].pos.x;
	// At or before the first point the local offset is zero or negative; evaluating the cubic
	// there would run it backwards past its start.
	if (i == 0 && local <= 0) {
		return _points[0].pos.y;
	}
	return interpolate_local_nocheck(i, local);
}

// Evaluates the segment from p_index to the next point, which must exist; interpolate makes sure
// of that.
real_t Curve::interpolate_local_nocheck(int p_index, real_t p_local_offset) const {
	const Point a = _points[p_index];
	const Point b = _points[p_index + 1];
	const real_t d = b.pos.x - a.pos.x;
	// A segment this narrow is treated as a step to its right value, which avoids dividing by a
	// width near zero.
	if (double(Math::abs(d)) <= 1e-5) {
		return b.pos.y;
	}
	const real_t t = p_local_offset / d;
	// The control points sit a third of the width in from each end, which makes the offset linear
	// in the parameter, so t is simply the fraction of the width. From (0, 0) to (1, 1) with flat
	// tangents the control values are 0 and 1, and t 0.25 gives about 0.156.
	const real_t d3 = d / 3.0f;
	const real_t c1 = a.pos.y + d3 * a.right_tangent;
	const real_t c2 = b.pos.y - d3 * b.left_tangent;
	return bezier(a.pos.y, c1, c2, b.pos.y, t);
}

// Drops the later of two neighbours whose offsets differ by 1e-5 or less, and signals once at the
// end instead of for each removal.
void Curve::clean_dupes() {
	bool dirty = false;
	for (int i = 1; i < _points.size(); ++i) {
		const real_t diff = _points[i].pos.x - _points[i - 1].pos.x;
		if (double(diff) <= 1e-5) {
			_points.remove(i);
			// The next point has moved into this index; stepping back compares it with the same
			// survivor, so a run of three equal offsets shrinks to one point.
			--i;
			dirty = true;
		}
	}
	if (dirty) {
		mark_dirty();
	}
}

// Accepts 1 to 1000 entries and leaves the old size in place otherwise. It marks the table stale
// without going through mark_dirty, so no change signal is sent.
void Curve::set_bake_resolution(int p_resolution) {
	ERR_FAIL_COND(p_resolution < 1);
	ERR_FAIL_COND(p_resolution > 1000);
	_bake_resolution = p_resolution;
	_baked_cache_state.mark_stale();
}

// Builds the table on request. Callers of interpolate_baked need not call this, since that method
// builds a stale table itself.
void Curve::bake() {
	_baked_cache_state.rebuild([this]() {
		_bake_table();
		return true;
	});
}

// Entry i holds the value at offset i / resolution, except the last, which holds the final point's
// value. With resolution 4 the entries stand for offsets 0, 0.25 and 0.5, then the end. An empty
// curve leaves zeros.
void Curve::_bake_table() {
	_baked_cache.clear();
	_baked_cache.resize(_bake_resolution);
	real_t *cache = _baked_cache.ptrw();
	for (int i = 0; i < _bake_resolution; ++i) {
		cache[i] = 0;
	}
	for (int i = 1; i < _bake_resolution - 1; ++i) {
		cache[i] = interpolate(real_t(i) / real_t(_bake_resolution));
	}
	// With resolution 1 both writes hit the same entry, and the last point's value remains.
	if (!_points.empty()) {
		cache[0] = _points[0].pos.y;
		cache[_bake_resolution - 1] = _points[_points.size() - 1].pos.y;
	}
}

// Linear interpolation in the table, much cheaper than a search and a cubic for each sample. It is
// not const, because it may have to rebuild the table first.
real_t Curve::interpolate_baked(real_t p_offset) {
	_baked_cache_state.build_if_stale([this]() {
		_bake_table();
		return true;
	});
	if (_baked_cache.empty()) {
		return _points.empty() ? 0 : _points[0].pos.y;
	}
	const int n = _baked_cache.size();
	const real_t *cache = _baked_cache.ptr();
	if (n == 1) {
		return cache[0];
	}
	// Scales by n, not n - 1, to match the i / n spacing used when baking. With 100 entries,
	// offset 0.255 becomes 25.5, halfway between entries 25 and 26.
	const real_t fi = p_offset * real_t(n);
	// NaN and offsets far outside the table stay inside it: no float-to-int overflow.
	if (std::isnan(fi)) {
		return cache[0];
	}
	const real_t fl = Math::floor(fi);
	if (fl < 0) {
		return cache[0];
	}
	// The last entry has no right neighbour to blend with. With 100 entries, offsets from 0.99
	// upwards therefore give the end value.
	if (fl >= real_t(n - 1)) {
		return cache[n - 1];
	}
	const int i = int(fl);
	return cache[i] + (cache[i + 1] - cache[i]) * (fi - real_t(i));
}

Array Curve::_get_data() const {
	Array output;
	// Flat layout of ELEMS values for each point: position, left and right tangent, left and right
	// mode. set_data reads the same order, so the two must change together. The points go out in
	// list order, which get_index needs to be sorted by offset.
	output.resize(_points.size() * ELEMS);
	for (int j = 0; j < _points.size(); ++j) {
		const Point &p = _points[j];
		const int i = j * ELEMS;
		output[i] = p.pos;
		output[i + 1] = p.left_tangent;
		output[i + 2] = p.right_tangent;
		output[i + 3] = int(p.left_mode);
		output[i + 4] = int(p.right_mode);
	}
	return output;
}

bool Curve::set_data(const Array &input) {
	// The whole array is checked in a first pass and written in a second, so a bad record near the
	// end is found before the first point is overwritten.
	CURVE_DATA_CHECK(input.size() % ELEMS != 0, "input.size() % ELEMS != 0");
	for (int i = 0; i < input.size(); i += ELEMS) {
		CURVE_DATA_CHECK(input[i].get_type() != Variant::VECTOR2, "input[i].get_type() != Variant::VECTOR2");
		const Variant::Type left_type = input[i + 1].get_type();
		CURVE_DATA_CHECK(left_type != Variant::INT && left_type != Variant::REAL, "!input[i + 1].is_num()");
		CURVE_DATA_CHECK(input[i + 2].get_type() != Variant::REAL, "input[i + 2].get_type() != Variant::REAL");
		CURVE_DATA_CHECK(input[i + 3].get_type() != Variant::INT, "input[i + 3].get_type() != Variant::INT");
		// Kept in 64 bits for the range test: 4294967296 would turn into 0 if it were narrowed to
		// int first, and would pass.
		const int64_t left_mode = input[i + 3];
		CURVE_DATA_CHECK(left_mode < 0 || left_mode >= TANGENT_MODE_COUNT, "left_mode < 0 || left_mode >= TANGENT_MODE_COUNT");
		CURVE_DATA_CHECK(input[i + 4].get_type() != Variant::INT, "input[i + 4].get_type() != Variant::INT");
		const int64_t right_mode = input[i + 4];
		CURVE_DATA_CHECK(right_mode < 0 || right_mode >= TANGENT_MODE_COUNT, "right_mode < 0 || right_mode >= TANGENT_MODE_COUNT");
	}

	_points.resize(input.size() / ELEMS);
	Point *pts = _points.ptrw();
	for (int j = 0; j < _points.size(); ++j) {
		const int i = j * ELEMS;
		Point &p = pts[j];
		p.pos = input[i];
		p.left_tangent = input[i + 1];
		p.right_tangent = input[i + 2];
		p.left_mode = TangentMode(int(input[i + 3]));
		p.right_mode = TangentMode(int(input[i + 4]));
	}
	mark_dirty();
	return true;
}

void Curve::_set_data(const Array &p_data) {
	// A refused array leaves the points, the table and its dirty flag as they were.
	set_data(p_data);
}

// ---- CurveTexture ----

void CurveTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_width", &CurveTexture::set_width);
	ClassDB::bind_method("set_curve", &CurveTexture::set_curve);
	ClassDB::bind_method("get_curve", &CurveTexture::get_curve);
	// Bound by name because set_curve connects the curve's signal to the string "_update".
	ClassDB::bind_method("_update", &CurveTexture::_update);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "width", PROPERTY_HINT_RANGE, "32,4096"), "set_width", "get_width");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve"), "set_curve", "get_curve");

	ClassDB::register_resource_extension("curvetex", cls);
}

// The handle made here is kept for the life of the object; _update only gives it new storage and
// pixels.
CurveTexture::CurveTexture() {
	if (vs()) {
		_texture = vs()->texture_create();
	}
}

CurveTexture::~CurveTexture() {
	// Either test can fail on its own: the server may already be gone, or it may not have existed
	// when the constructor ran, leaving no handle to free.
	if (vs() && _texture.is_valid()) {
		vs()->free(_texture);
	}
}

// Widths outside 32 to 4096 are refused and the old one stays. Each accepted call uploads the row
// again, even if the width is the same.
void CurveTexture::set_width(int p_width) {
	ERR_FAIL_COND(p_width < 32 || p_width > 4096);
	_width = p_width;
	_update();
}

void CurveTexture::set_curve(const Ref<Curve> &p_curve) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Returning early for the same curve avoids a second connection to its signal and a needless
	// upload.
	if (_curve == p_curve) {
		return;
	}
	if (_curve.is_valid()) {
		// Without this, edits to the replaced curve would go on triggering updates of this
		// texture.
		_curve->disconnect(sn->changed, this, "_update");
	}
	_curve = p_curve;
	if (_curve.is_valid()) {
		_curve->connect(sn->changed, this, "_update");
	}
	// Also runs when the curve was cleared, so the texture then shows zeros instead of the old
	// row.
	_update();
}

// Fills in a constant curve of value 1, but only when no curve is set, so it does not replace one
// chosen earlier.
void CurveTexture::set_up_default_curve(float p_min, float p_max) {
	if (_curve.is_valid()) {
		return;
	}
	Ref<Curve> curve;
	curve.create_new();
	curve->add_point(Vector2(0, 1));
	curve->add_point(Vector2(1, 1));
	// The minimum goes first; set_max_value then raises a maximum that lies less than 0.01 above
	// it.
	curve->set_min_value(p_min);
	curve->set_max_value(p_max);
	// Attached last, once the curve is complete, so its own setup signals do not cause extra
	// uploads.
	set_curve(curve);
}

// Samples the curve into one row of floats and uploads it; also the handler for the curve's change
// signal. Texel i stands for offset i / width, so with width 32 the last one samples 0.96875, not
// 1.
void CurveTexture::_update() {
	PoolVector<uint8_t> data;
	data.resize(_width * int(sizeof(float)));
	{
		// The inner scope ends the write access before the array is handed to the image.
		PoolVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < _width; ++i) {
			const float value = _curve.is_valid() ? float(_curve->interpolate_baked(real_t(i) / real_t(_width))) : 0.0f;
			// The pool holds bytes, so the float is copied in bytewise; writing through a cast
			// pointer would break the aliasing rules.
			memcpy(w.ptr() + i * sizeof(float), &value, sizeof(float));
		}
	}
	Ref<Image> image;
	image.create_new();
	image->create(_width, 1, false, Image::FORMAT_RF, data);
	if (vs()) {
		// Allocated on each update because the width may have changed. The single-channel float
		// format keeps values outside 0 to 1, and the filter flag blends between texels.
		vs()->texture_allocate(_texture, _width, 1, 0, Image::FORMAT_RF, VisualServer::TEXTURE_TYPE_2D, VisualServer::TEXTURE_FLAG_FILTER);
		vs()->texture_set_data(_texture, image, 0);
	}
	// Passes the change on, so users of the texture hear about edits to its curve.
	emit_changed();
}

// ---- Paths: what Curve2D and Curve3D share ----

namespace {

// Below this the bake would place points closer than the editor lets anyone ask for,
// and zero or NaN would never finish a segment.
const float MIN_BAKE_INTERVAL = 0.01f;
// Each stage doubles the work of tessellate; 16 stages already test 131071 midpoints.
const int MAX_TESSELLATE_STAGES = 16;

// The finite test refuses NaN and infinity; an infinite interval would pass the comparison alone.
bool bake_interval_valid(float p_interval) {
	return std::isfinite(p_interval) && p_interval >= MIN_BAKE_INTERVAL;
}

// Halfway between two parameters: the difference in single precision, the rest in double.
float midpoint(float p_low, float p_high) {
	const float span = p_high - p_low;
	return float(double(p_low) + double(span) * 0.5);
}

// Takes absolute control points. At p_t 1 the factor s is 0 and only p_end is left.
template <class V>
V bezier_point(const V &p_start, const V &p_control_1, const V &p_control_2, const V &p_end, float p_t) {
	const float s = 1.0f - p_t;
	return p_start * (s * s * s) + p_control_1 * (3.0f * s * s * p_t) + p_control_2 * (3.0f * s * p_t * p_t) +
			p_end * (p_t * p_t * p_t);
}

// The in and out handles are stored relative to their point, so they are added to the position
// here. The point after p_index must exist. The deduced return type lets the 2D and 3D point types
// share this code.
template <class P>
auto segment_point(const Vector<P> &p_points, int p_index, float p_t) -> decltype(P().position) {
	const P &a = p_points[p_index];
	const P &b = p_points[p_index + 1];
	return bezier_point(a.position, a.position + a.out, b.position + b.in, b.position, p_t);
}

// Steps each segment in parameter steps of 0.1 and bisects where the chord from the
// last baked point first passes the interval. p_append receives every baked point but
// the first and the last with its segment and parameter. Returns the baked length.
template <class P, class V, class Append>
float bake_path(const Vector<P> &p_points, float p_interval, Append p_append, int &r_count) {
	const int pc = p_points.size();
	// The last baked point carries over from one segment to the next, so the spacing does not
	// restart at control points. The callers deal with lists of fewer than two points themselves.
	V pos = p_points[0].position;
	int count = 1;
	for (int i = 0; i < pc - 1; i++) {
		float p = 0.0f;
		float np = 0.1f;
		while (true) {
			V q = segment_point(p_points, i, np);
			float d = pos.distance_to(q);
			if (d > p_interval) {
				float low = p;
				float high = np;
				float mid = midpoint(low, high);
				// Ten halvings narrow a parameter step of 0.1 to about 0.0001.
				for (int j = 0; j < 10; j++) {
					q = segment_point(p_points, i, mid);
					d = pos.distance_to(q);
					if (d > p_interval) {
						high = mid;
					} else {
						low = mid;
					}
					mid = midpoint(low, high);
				}
				// Where positions are too coarse for the interval (huge coordinates), the
				// bisection can end where it began; the point then goes at the trial
				// parameter, so the segment always moves on.
				if (!(mid > p)) {
					mid = np;
					q = segment_point(p_points, i, np);
				}
				pos = q;
				p = mid;
				p_append(pos, i, mid);
				count++;
			} else {
				// The trial point is still within reach: move the parameter on without baking a
				// point.
				p = np;
			}
			if (p >= 1.0f) {
				break;
			}
			// Capped at 1 so that the exact end of the segment is tested before the loop leaves
			// it.
			np = MIN(p + 0.1f, 1.0f);
		}
	}
	const V last = p_points[pc - 1].position;
	const float rem = pos.distance_to(last);
	// count starts at 1 for the first point, and the final point is added here. A straight path of
	// length 10 with interval 3 bakes points near 0, 3, 6, 9 and 10, so r_count is 5 and the
	// length is 3 * 3 + 1 = 10.
	r_count = count + 1;
	return float(count - 1) * p_interval + rem;
}

// Where an offset falls in the baked polyline: false for the last baked value, else
// the interval and the fraction within it. The last, shorter interval scales its
// fraction by the remainder of the length, so the end is reached at the baked length.
bool baked_offset_lookup(float p_offset, float p_interval, float p_length, int p_count, int &r_index, float &r_frac) {
	// For interval 3, length 10 and 5 points, offset 4 gives index 1 and fraction 1/3. Offset 9.5
	// gives index 3, the last interval, where 0.5 is divided by the remainder 1, so the result
	// lies halfway between 9 and 10.
	const double index = Math::floor(double(p_offset) / double(p_interval));
	// Written as a negated comparison so that a NaN index also takes this exit instead of reaching
	// the cast to int.
	if (!(index < double(p_count - 1))) {
		return false;
	}
	r_index = int(index);
	float frac = Math::fmod(p_offset, p_interval);
	if (r_index == p_count - 2) {
		if (frac > 0) {
			frac /= Math::fmod(p_length, p_interval);
		}
	} else {
		frac /= p_interval;
	}
	r_frac = frac;
	return true;
}

template <class V>
V interpolate_baked_points(const PoolVector<V> &p_baked, float p_offset, bool p_cubic, float p_interval, float p_length) {
	// The baked list must not be empty; the callers report that case before they get here.
	const int pc = p_baked.size();
	typename PoolVector<V>::Read r = p_baked.read();
	if (pc == 1) {
		return r[0];
	}
	// NaN passes both end tests below; it gets the start of the path.
	if (std::isnan(p_offset) || p_offset < 0) {
		return r[0];
	}
	if (p_offset >= p_length) {
		return r[pc - 1];
	}
	int idx = 0;
	float frac = 0.0f;
	if (!baked_offset_lookup(p_offset, p_interval, p_length, pc, idx, frac)) {
		return r[pc - 1];
	}
	if (!p_cubic) {
		return r[idx] + (r[idx + 1] - r[idx]) * frac;
	}
	// Cubic interpolation needs a point on either side of the interval. At the ends of the path
	// the interval's own end point stands in for the missing one.
	const V pre = idx > 0 ? r[idx - 1] : r[idx];
	const V post = idx < pc - 2 ? r[idx + 2] : r[idx + 1];
	return r[idx].cubic_interpolate(r[idx + 1], pre, post, frac);
}

// The nearest point of the baked polyline to p_to (the earlier interval on a tie) and
// its offset along the path.
template <class V>
void closest_baked(const PoolVector<V> &p_baked, const V &p_to, float p_interval, V &r_point, float &r_offset) {
	const int pc = p_baked.size();
	typename PoolVector<V>::Read r = p_baked.read();
	if (pc == 1) {
		r_point = r[0];
		r_offset = 0.0f;
		return;
	}
	// Negative means that no candidate has been found yet, so the first interval is always taken.
	float nearest_dist = -1.0f;
	V nearest;
	float nearest_offset = 0.0f;
	float offset = 0.0f;
	for (int i = 0; i < pc - 1; i++) {
		const V origin = r[i];
		// Dividing by the interval gives a full interval a direction of about unit length, so d is
		// a distance along it, and the clamp keeps the projection between its ends. From (0, 0) to
		// (2, 0) with interval 2, the target (1.5, 3) gives d 1.5 and the point (1.5, 0).
		const V direction = (r[i + 1] - origin) / p_interval;
		float d = (p_to - origin).dot(direction);
		if (d < 0) {
			d = 0;
		} else if (d > p_interval) {
			d = p_interval;
		}
		const V proj = origin + direction * d;
		// Squared distances order the candidates just as well and save a square root.
		const float dist = proj.distance_squared_to(p_to);
		if (nearest_dist < 0.0f || dist < nearest_dist) {
			nearest = proj;
			nearest_dist = dist;
			nearest_offset = offset + d;
		}
		offset += p_interval;
	}
	r_point = nearest;
	r_offset = nearest_offset;
}

// Splits the parameter range in half and records the midpoint where the path turns by more than
// the tolerance. The dot product of the two unit directions is the cosine of the turn, so a
// sharper turn gives a smaller value.
template <class P, class V>
void subdivide_segment(const Vector<P> &p_points, int p_segment, Map<float, V> &r_map, float p_begin, float p_end, int p_depth,
		int p_max_depth, float p_limit) {
	const float mp = midpoint(p_begin, p_end);
	const V beg = segment_point(p_points, p_segment, p_begin);
	const V mid = segment_point(p_points, p_segment, mp);
	const V end = segment_point(p_points, p_segment, p_end);
	const V na = (mid - beg).normalized();
	const V nb = (end - mid).normalized();
	if (na.dot(nb) < p_limit) {
		r_map[mp] = mid;
	}
	// Both halves are searched even when this midpoint is not recorded: an S-shaped stretch can
	// have its start, middle and end on one line and still bend in between. A limit of 5 therefore
	// tests 63 midpoints a segment.
	if (p_depth < p_max_depth) {
		subdivide_segment(p_points, p_segment, r_map, p_begin, mp, p_depth + 1, p_max_depth, p_limit);
		subdivide_segment(p_points, p_segment, r_map, mp, p_end, p_depth + 1, p_max_depth, p_limit);
	}
}

template <class P, class V>
PoolVector<V> tessellate_path(const Vector<P> &p_points, int p_max_stages, float p_tolerance) {
	PoolVector<V> tess;
	const int pc = p_points.size();
	if (pc == 0) {
		return tess;
	}
	const int stages = MIN(p_max_stages, MAX_TESSELLATE_STAGES);
	// The tolerance is in degrees and is compared as a cosine: 4 degrees becomes about 0.9976.
	const float limit = Math::cos(float(double(p_tolerance) * Math_PI / 180.0));
	Vector<Map<float, V>> midpoints;
	midpoints.resize(pc - 1);
	// One for the first point; each segment then adds its recorded midpoints and its end point.
	// The fill loop below writes exactly this many, so the two must change together.
	int total = 1;
	for (int i = 0; i < pc - 1; i++) {
		subdivide_segment(p_points, i, midpoints.write_access[i], 0.0f, 1.0f, 0, stages, limit);
		total += 1 + midpoints[i].size();
	}
	tess.resize(total);
	typename PoolVector<V>::Write w = tess.write();
	w[0] = p_points[0].position;
	int k = 1;
	for (int i = 0; i < pc - 1; i++) {
		// The map is ordered by parameter, so the midpoints come out in path order although the
		// recursion found them in another.
		for (const typename Map<float, V>::Element *e = midpoints[i].front(); e; e = e->next()) {
			w[k++] = e->value();
		}
		w[k++] = p_points[i + 1].position;
	}
	return tess;
}

// The point at parameter p_offset of segment p_index; the end positions outside the
// segments. The list holds at least one point.
template <class V, class P>
V interpolate_point(const Vector<P> &p_points, int p_index, float p_offset) {
	const int pc = p_points.size();
	if (p_index >= pc - 1) {
		return p_points[pc - 1].position;
	} else if (p_index < 0) {
		return p_points[0].position;
	}
	return segment_point(p_points, p_index, p_offset);
}

// The upper limit is the point count, not the last index, because interpolate_point turns any
// index from the last one upwards into the final position. With 3 points, 7.5 becomes 3 and yields
// the last point.
float clamp_findex(float p_findex, int p_count) {
	if (p_findex < 0) {
		return 0;
	} else if (p_findex >= float(p_count)) {
		return float(p_count);
	}
	return p_findex;
}

// Any index outside the list appends, including the default of -1.
template <class P>
void insert_point(Vector<P> &r_points, const P &p_point, int p_atpos) {
	if (p_atpos >= 0 && p_atpos < r_points.size()) {
		r_points.insert(p_atpos, p_point);
	} else {
		r_points.push_back(p_point);
	}
}

} // namespace

// ---- Curve2D ----

void Curve2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_point_count", &Curve2D::get_point_count);
	ClassDB::bind_method("add_point", &Curve2D::add_point, Vector2(), Vector2(), -1);
	ClassDB::bind_method("set_point_position", &Curve2D::set_point_position);
	ClassDB::bind_method("get_point_position", &Curve2D::get_point_position);
	ClassDB::bind_method("set_point_in", &Curve2D::set_point_in);
	ClassDB::bind_method("get_point_in", &Curve2D::get_point_in);
	ClassDB::bind_method("set_point_out", &Curve2D::set_point_out);
	ClassDB::bind_method("get_point_out", &Curve2D::get_point_out);
	ClassDB::bind_method("remove_point", &Curve2D::remove_point);
	ClassDB::bind_method("clear_points", &Curve2D::clear_points);
	ClassDB::bind_method("interpolate", &Curve2D::interpolate);
	ClassDB::bind_method("interpolatef", &Curve2D::interpolatef);
	ClassDB::bind_method("set_bake_interval", &Curve2D::set_bake_interval);
	ClassDB::bind_method("get_bake_interval", &Curve2D::get_bake_interval);
	ClassDB::bind_method("get_baked_length", &Curve2D::get_baked_length);
	ClassDB::bind_method("interpolate_baked", &Curve2D::interpolate_baked, false);
	ClassDB::bind_method("get_baked_points", &Curve2D::get_baked_points);
	ClassDB::bind_method("get_closest_point", &Curve2D::get_closest_point);
	ClassDB::bind_method("get_closest_offset", &Curve2D::get_closest_offset);
	ClassDB::bind_method("tessellate", &Curve2D::tessellate, 5, 4.0f);
	ClassDB::bind_method("_get_data", &Curve2D::_get_data);
	ClassDB::bind_method("_set_data", &Curve2D::_set_data);

	// The lower bound repeats MIN_BAKE_INTERVAL, which the setter enforces; change both together.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bake_interval", PROPERTY_HINT_RANGE, "0.01,512,0.01"), "set_bake_interval", "get_bake_interval");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_data", "_get_data");
}

// Stale first, then the signal, so that a listener that reads baked data in its handler gets a new
// bake.
void Curve2D::_mark_changed() {
	baked_cache_state.mark_stale();
	emit_changed();
}

void Curve2D::add_point(const Vector2 &p_pos, const Vector2 &p_in, const Vector2 &p_out, int p_atpos) {
	Point n;
	n.position = p_pos;
	n.in = p_in;
	n.out = p_out;
	insert_point(points, n, p_atpos);
	_mark_changed();
}

void Curve2D::set_point_position(int p_index, const Vector2 &p_pos) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.write_access[p_index].position = p_pos;
	_mark_changed();
}

Vector2 Curve2D::get_point_position(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
	return points[p_index].position;
}

void Curve2D::set_point_in(int p_index, const Vector2 &p_in) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.write_access[p_index].in = p_in;
	_mark_changed();
}

Vector2 Curve2D::get_point_in(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
	return points[p_index].in;
}

void Curve2D::set_point_out(int p_index, const Vector2 &p_out) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.write_access[p_index].out = p_out;
	_mark_changed();
}

Vector2 Curve2D::get_point_out(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
	return points[p_index].out;
}

void Curve2D::remove_point(int p_index) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.remove(p_index);
	_mark_changed();
}

// Clearing an empty path changes nothing and sends no signal.
void Curve2D::clear_points() {
	if (!points.empty()) {
		points.clear();
		_mark_changed();
	}
}

Vector2 Curve2D::interpolate(int p_index, float p_offset) const {
	const int pc = points.size();
	ERR_FAIL_COND_V(pc == 0, Vector2());
	return interpolate_point<Vector2>(points, p_index, p_offset);
}

Vector2 Curve2D::interpolatef(real_t p_findex) const {
	const float f = clamp_findex(p_findex, points.size());
	// NaN passes the clamp; it takes the first segment rather than an undefined index.
	return interpolate(saturating_int32(f), Math::fmod(f, 1.0f));
}

// Refused values leave the old interval in place. The lookups divide by bake_interval, so it has
// to match the baked points; marking the cache stale here keeps the two in step.
void Curve2D::set_bake_interval(float p_tolerance) {
	ERR_FAIL_COND_MSG(!bake_interval_valid(p_tolerance), "The bake interval must be a number of at least 0.01.");
	bake_interval = p_tolerance;
	_mark_changed();
}

// The baked readers call this before touching baked fields. Those fields can be written from const
// methods, so reading a length may trigger a full bake.
void Curve2D::update_baked_cache() const {
	baked_cache_state.build_if_stale([this]() {
		_bake_cache();
		return true;
	});
}

void Curve2D::_bake_cache() const {
	// Reset first, because the early returns leave the length at 0 for paths of no points or one.
	baked_length = 0.0f;
	if (points.empty()) {
		baked_points.resize(0);
		return;
	}
	if (points.size() == 1) {
		baked_points.resize(1);
		baked_points.set(0, points[0].position);
		return;
	}
	// The number of baked points is known only after the walk, so they are gathered in a list and
	// copied to the pool array afterwards.
	Vector<Vector2> list;
	list.push_back(points[0].position);
	int count = 0;
	// bake_path hands out only the points between the ends, so the first and last are added before
	// and after it.
	baked_length = bake_path<Point, Vector2>(points, bake_interval, [&](const Vector2 &p_pos, int, float) { list.push_back(p_pos); }, count);
	list.push_back(points[points.size() - 1].position);
	baked_points.resize(list.size());
	PoolVector2Array::Write w = baked_points.write();
	for (int i = 0; i < list.size(); i++) {
		w[i] = list[i];
	}
}

float Curve2D::get_baked_length() const {
	update_baked_cache();
	return baked_length;
}

Vector2 Curve2D::interpolate_baked(float p_offset, bool p_cubic) const {
	update_baked_cache();
	const int pc = baked_points.size();
	ERR_FAIL_COND_V(pc == 0, Vector2());
	return interpolate_baked_points(baked_points, p_offset, p_cubic, bake_interval, baked_length);
}

PoolVector2Array Curve2D::get_baked_points() const {
	update_baked_cache();
	return baked_points;
}

Vector2 Curve2D::get_closest_point(const Vector2 &p_to_point) const {
	update_baked_cache();
	const int pc = baked_points.size();
	ERR_FAIL_COND_V(pc == 0, Vector2());
	Vector2 point;
	float offset = 0.0f;
	closest_baked(baked_points, p_to_point, bake_interval, point, offset);
	return point;
}

// Uses the same search as get_closest_point, so both answers describe the same spot on the path.
float Curve2D::get_closest_offset(const Vector2 &p_to_point) const {
	update_baked_cache();
	const int pc = baked_points.size();
	ERR_FAIL_COND_V(pc == 0, 0.0f);
	Vector2 point;
	float offset = 0.0f;
	closest_baked(baked_points, p_to_point, bake_interval, point, offset);
	return offset;
}

// Works on the control points and does not touch the baked cache; points gather where the path
// bends instead of lying at even distances.
PoolVector2Array Curve2D::tessellate(int p_max_stages, float p_tolerance) const {
	return tessellate_path<Point, Vector2>(points, p_max_stages, p_tolerance);
}

Dictionary Curve2D::_get_data() const {
	Dictionary dc;
	PoolVector2Array d;
	d.resize(points.size() * 3);
	PoolVector2Array::Write w = d.write();
	for (int i = 0; i < points.size(); i++) {
		w[i * 3 + 0] = points[i].in;
		w[i * 3 + 1] = points[i].out;
		w[i * 3 + 2] = points[i].position;
	}
	// Assigning an empty accessor ends the write access before the array goes into the dictionary.
	w = PoolVector2Array::Write();
	dc["points"] = d;
	return dc;
}

void Curve2D::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(!p_data.has("points"));
	const PoolVector2Array rp = p_data.get("points");
	const int pc = rp.size();
	// Each point takes three vectors: in, out, position. Both checks come before the resize, so
	// refused data leaves the path as it was.
	ERR_FAIL_COND(pc % 3 != 0);
	points.resize(pc / 3);
	PoolVector2Array::Read r = rp.read();
	for (int i = 0; i < points.size(); i++) {
		Point &p = points.write_access[i];
		p.in = r[i * 3 + 0];
		p.out = r[i * 3 + 1];
		p.position = r[i * 3 + 2];
	}
	// Unlike the setters, loading only marks the bake stale and sends no change signal.
	baked_cache_state.mark_stale();
}

// ---- Curve3D ----

void Curve3D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_point_count", &Curve3D::get_point_count);
	ClassDB::bind_method("add_point", &Curve3D::add_point, Vector3(), Vector3(), -1);
	ClassDB::bind_method("set_point_position", &Curve3D::set_point_position);
	ClassDB::bind_method("get_point_position", &Curve3D::get_point_position);
	ClassDB::bind_method("set_point_tilt", &Curve3D::set_point_tilt);
	ClassDB::bind_method("get_point_tilt", &Curve3D::get_point_tilt);
	ClassDB::bind_method("set_point_in", &Curve3D::set_point_in);
	ClassDB::bind_method("get_point_in", &Curve3D::get_point_in);
	ClassDB::bind_method("set_point_out", &Curve3D::set_point_out);
	ClassDB::bind_method("get_point_out", &Curve3D::get_point_out);
	ClassDB::bind_method("remove_point", &Curve3D::remove_point);
	ClassDB::bind_method("clear_points", &Curve3D::clear_points);
	ClassDB::bind_method("interpolate", &Curve3D::interpolate);
	ClassDB::bind_method("interpolatef", &Curve3D::interpolatef);
	ClassDB::bind_method("set_bake_interval", &Curve3D::set_bake_interval);
	ClassDB::bind_method("get_bake_interval", &Curve3D::get_bake_interval);
	ClassDB::bind_method("set_up_vector_enabled", &Curve3D::set_up_vector_enabled);
	ClassDB::bind_method("is_up_vector_enabled", &Curve3D::is_up_vector_enabled);
	ClassDB::bind_method("get_baked_length", &Curve3D::get_baked_length);
	ClassDB::bind_method("interpolate_baked", &Curve3D::interpolate_baked, false);
	ClassDB::bind_method("interpolate_baked_up_vector", &Curve3D::interpolate_baked_up_vector, false);
	ClassDB::bind_method("get_baked_points", &Curve3D::get_baked_points);
	ClassDB::bind_method("get_baked_tilts", &Curve3D::get_baked_tilts);
	ClassDB::bind_method("get_baked_up_vectors", &Curve3D::get_baked_up_vectors);
	ClassDB::bind_method("get_closest_point", &Curve3D::get_closest_point);
	ClassDB::bind_method("get_closest_offset", &Curve3D::get_closest_offset);
	ClassDB::bind_method("tessellate", &Curve3D::tessellate, 5, 4.0f);
	ClassDB::bind_method("_get_data", &Curve3D::_get_data);
	ClassDB::bind_method("_set_data", &Curve3D::_set_data);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bake_interval", PROPERTY_HINT_RANGE, "0.01,512,0.01"), "set_bake_interval", "get_bake_interval");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_data", "_get_data");
	ClassDB::add_property_group(cls, "Up Vector", "up_vector_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "up_vector_enabled"), "set_up_vector_enabled", "is_up_vector_enabled");
}

void Curve3D::_mark_changed() {
	baked_cache_state.mark_stale();
	emit_changed();
}

// Tilt is not a parameter: a new point starts with the default of Point, and set_point_tilt
// changes it afterwards.
void Curve3D::add_point(const Vector3 &p_pos, const Vector3 &p_in, const Vector3 &p_out, int p_atpos) {
	Point n;
	n.position = p_pos;
	n.in = p_in;
	n.out = p_out;
	insert_point(points, n, p_atpos);
	_mark_changed();
}

void Curve3D::set_point_position(int p_index, const Vector3 &p_pos) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.write_access[p_index].position = p_pos;
	_mark_changed();
}

Vector3 Curve3D::get_point_position(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector3());
	return points[p_index].position;
}

// The tilt is an angle in radians about the direction of travel; the bake blends it linearly
// between neighbouring points.
void Curve3D::set_point_tilt(int p_index, float p_tilt) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.write_access[p_index].tilt = p_tilt;
	_mark_changed();
}

float Curve3D::get_point_tilt(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), 0);
	return points[p_index].tilt;
}

void Curve3D::set_point_in(int p_index, const Vector3 &p_in) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.write_access[p_index].in = p_in;
	_mark_changed();
}

Vector3 Curve3D::get_point_in(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector3());
	return points[p_index].in;
}

void Curve3D::set_point_out(int p_index, const Vector3 &p_out) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.write_access[p_index].out = p_out;
	_mark_changed();
}

Vector3 Curve3D::get_point_out(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector3());
	return points[p_index].out;
}

void Curve3D::remove_point(int p_index) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.remove(p_index);
	_mark_changed();
}

void Curve3D::clear_points() {
	if (!points.empty()) {
		points.clear();
		_mark_changed();
	}
}

Vector3 Curve3D::interpolate(int p_index, float p_offset) const {
	const int pc = points.size();
	ERR_FAIL_COND_V(pc == 0, Vector3());
	return interpolate_point<Vector3>(points, p_index, p_offset);
}

Vector3 Curve3D::interpolatef(real_t p_findex) const {
	const float f = clamp_findex(p_findex, points.size());
	// NaN passes the clamp; it takes the first segment rather than an undefined index.
	return interpolate(saturating_int32(f), Math::fmod(f, 1.0f));
}

void Curve3D::set_bake_interval(float p_tolerance) {
	ERR_FAIL_COND_MSG(!bake_interval_valid(p_tolerance), "The bake interval must be a number of at least 0.01.");
	bake_interval = p_tolerance;
	_mark_changed();
}

// Up vectors are baked only while this is on, so switching it needs a new bake.
void Curve3D::set_up_vector_enabled(bool p_enable) {
	up_vector_enabled = p_enable;
	_mark_changed();
}

void Curve3D::update_baked_cache() const {
	baked_cache_state.build_if_stale([this]() {
		_bake_cache();
		return true;
	});
}

// Fills parallel arrays in which one index means the same baked point: positions, tilts and, if
// enabled, up vectors. With up vectors disabled the third array is empty, and readers use that to
// tell.
void Curve3D::_bake_cache() const {
	baked_length = 0.0f;
	if (points.empty()) {
		baked_points.resize(0);
		baked_tilts.resize(0);
		baked_up_vectors.resize(0);
		return;
	}
	if (points.size() == 1) {
		baked_points.resize(1);
		baked_points.set(0, points[0].position);
		baked_tilts.resize(1);
		baked_tilts.set(0, points[0].tilt);
		if (up_vector_enabled) {
			baked_up_vectors.resize(1);
			// A single point has no direction, so its up vector is plain +Y.
			baked_up_vectors.set(0, Vector3(0, 1, 0));
		} else {
			baked_up_vectors.resize(0);
		}
		return;
	}
	Vector<Vector3> list;
	Vector<float> tilts;
	list.push_back(points[0].position);
	tilts.push_back(points[0].tilt);
	int count = 0;
	baked_length = bake_path<Point, Vector3>(
			points, bake_interval,
			[&](const Vector3 &p_pos, int p_segment, float p_mid) {
				// The bisected parameter is also the blend weight: tilts 0 and 1 at parameter 0.25
				// give 0.25.
				const float a = points[p_segment].tilt;
				const float b = points[p_segment + 1].tilt;
				list.push_back(p_pos);
				tilts.push_back(a + (b - a) * p_mid);
			},
			count);
	list.push_back(points[points.size() - 1].position);
	tilts.push_back(points[points.size() - 1].tilt);

	const int n = list.size();
	baked_points.resize(n);
	baked_tilts.resize(n);
	baked_up_vectors.resize(up_vector_enabled ? n : 0);
	PoolVector3Array::Write wp = baked_points.write();
	PoolRealArray::Write wt = baked_tilts.write();
	PoolVector3Array::Write wu = baked_up_vectors.write();

	// Starting frame for the walk below: each up vector is derived from the one before it, so the
	// frame turns with the path instead of being pulled back to +Y at each point.
	Vector3 prev_forward(0, 0, 1);
	Vector3 prev_up(0, 1, 0);
	for (int k = 0; k < n; k++) {
		wp[k] = list[k];
		wt[k] = tilts[k];
		if (!up_vector_enabled) {
			continue;
		}
		const Vector3 forward = k > 0 ? (list[k] - list[k - 1]).normalized() : prev_forward;
		const float y = prev_up.dot(forward);
		Vector3 up;
		// When the path turns straight along the old up vector, the cross product below would
		// vanish, so the old forward supplies the new up. Turning from +Z to +Y gives up -Z, as if
		// the frame had pitched by 90 degrees.
		if (double(y) > 0.99999) {
			up = -prev_forward;
		} else if (double(y) < -0.99999) {
			up = prev_forward;
		} else {
			// Removes the part of the old up that points along the new direction: sideways is
			// perpendicular to both, and a second cross product gives an up at right angles to
			// forward.
			const Vector3 sideways = prev_up.cross(forward).normalized();
			up = forward.cross(sideways).normalized();
		}
		// The first point has no direction of its own: it takes the first interval's.
		if (k == 1) {
			wu[0] = up;
		}
		wu[k] = up;
		prev_up = up;
		prev_forward = forward;
	}
}

float Curve3D::get_baked_length() const {
	update_baked_cache();
	return baked_length;
}

Vector3 Curve3D::interpolate_baked(float p_offset, bool p_cubic) const {
	update_baked_cache();
	const int pc = baked_points.size();
	ERR_FAIL_COND_V(pc == 0, Vector3());
	return interpolate_baked_points(baked_points, p_offset, p_cubic, bake_interval, baked_length);
}

// Goes through the same offset lookup as the positions, including the scaled last interval, so
// tilt and position agree at a given offset.
float Curve3D::interpolate_baked_tilt(float p_offset) const {
	update_baked_cache();
	const int pc = baked_tilts.size();
	ERR_FAIL_COND_V(pc == 0, 0);
	PoolRealArray::Read r = baked_tilts.read();
	if (pc == 1) {
		return r[0];
	}
	if (std::isnan(p_offset) || p_offset < 0) {
		return r[0];
	}
	if (p_offset >= baked_length) {
		return r[pc - 1];
	}
	int idx = 0;
	float frac = 0.0f;
	if (!baked_offset_lookup(p_offset, bake_interval, baked_length, pc, idx, frac)) {
		return r[pc - 1];
	}
	return r[idx] + (r[idx + 1] - r[idx]) * frac;
}

Vector3 Curve3D::interpolate_baked_up_vector(float p_offset, bool p_apply_tilt) const {
	update_baked_cache();
	const int count = baked_up_vectors.size();
	// Empty either because the path has no points or because up vectors are disabled; both report
	// an error and give +Y.
	ERR_FAIL_COND_V(count == 0, Vector3(0, 1, 0));
	PoolVector3Array::Read r = baked_up_vectors.read();
	PoolVector3Array::Read rp = baked_points.read();
	PoolRealArray::Read rt = baked_tilts.read();
	if (count == 1) {
		return r[0];
	}
	float offset = p_offset;
	if (std::isnan(offset) || offset < 0) {
		offset = 0;
	} else if (offset > baked_length) {
		offset = baked_length;
	}
	const double index = Math::floor(double(offset) / double(bake_interval));
	// The fraction is never rescaled in the last interval, unlike the position lookup.
	const float frac = Math::fmod(offset, bake_interval) / bake_interval;
	// Capped at the last index, so the reads of idx + 1 further down happen only when a next point
	// exists.
	const int idx = index < double(count - 1) ? int(index) : count - 1;
	if (idx == count - 1) {
		if (!p_apply_tilt) {
			return r[idx];
		}
		// No interval starts at the last point, so it tilts about the direction of the one that
		// ends there.
		return r[idx].rotated((rp[idx] - rp[idx - 1]).normalized(), rt[idx]);
	}
	const Vector3 forward = (rp[idx + 1] - rp[idx]).normalized();
	Vector3 up = r[idx];
	Vector3 up1 = r[idx + 1];
	if (p_apply_tilt) {
		up.rotate_about_axis(forward, rt[idx]);
		// Each end is tilted about its own direction of travel; the last point borrows the
		// direction of the interval before it.
		up1.rotate_about_axis(idx + 2 < count ? (rp[idx + 2] - rp[idx + 1]).normalized() : forward, rt[idx + 1]);
	}
	const Vector3 cross = up.cross(up1);
	Vector3 axis;
	// Nearly parallel or opposite vectors give no usable cross product, so the turn is made about
	// the path direction instead. The limit applies to the squared length, so it means a length of
	// about 1e-5.
	if (double(cross.length_squared()) < 1.0000000000000002e-10) {
		axis = forward;
	} else {
		axis = cross.normalized();
	}
	// atan2 of the cross length and the dot product gives the angle from 0 to pi and stays
	// accurate for small ones. From +Y to +X it is 90 degrees, so a fraction of 0.5 turns the up
	// vector by 45.
	const float angle = Math::atan2(cross.length(), up.dot(up1));
	return up.rotated(axis, frac * angle);
}

PoolVector3Array Curve3D::get_baked_points() const {
	update_baked_cache();
	return baked_points;
}

PoolRealArray Curve3D::get_baked_tilts() const {
	update_baked_cache();
	return baked_tilts;
}

PoolVector3Array Curve3D::get_baked_up_vectors() const {
	update_baked_cache();
	return baked_up_vectors;
}

Vector3 Curve3D::get_closest_point(const Vector3 &p_to_point) const {
	update_baked_cache();
	const int pc = baked_points.size();
	ERR_FAIL_COND_V(pc == 0, Vector3());
	Vector3 point;
	float offset = 0.0f;
	closest_baked(baked_points, p_to_point, bake_interval, point, offset);
	return point;
}

float Curve3D::get_closest_offset(const Vector3 &p_to_point) const {
	update_baked_cache();
	const int pc = baked_points.size();
	ERR_FAIL_COND_V(pc == 0, 0.0f);
	Vector3 point;
	float offset = 0.0f;
	closest_baked(baked_points, p_to_point, bake_interval, point, offset);
	return offset;
}

PoolVector3Array Curve3D::tessellate(int p_max_stages, float p_tolerance) const {
	return tessellate_path<Point, Vector3>(points, p_max_stages, p_tolerance);
}

Dictionary Curve3D::_get_data() const {
	Dictionary dc;
	PoolVector3Array d;
	d.resize(points.size() * 3);
	PoolRealArray t;
	t.resize(points.size());
	{
		// The inner scope ends both write accesses before the arrays go into the dictionary.
		PoolVector3Array::Write w = d.write();
		PoolRealArray::Write wt = t.write();
		for (int i = 0; i < points.size(); i++) {
			w[i * 3 + 0] = points[i].in;
			w[i * 3 + 1] = points[i].out;
			w[i * 3 + 2] = points[i].position;
			wt[i] = points[i].tilt;
		}
	}
	dc["points"] = d;
	dc["tilts"] = t;
	return dc;
}

void Curve3D::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(!p_data.has("points"));
	ERR_FAIL_COND(!p_data.has("tilts"));
	const PoolVector3Array rp = p_data.get("points");
	const int pc = rp.size();
	// The remaining checks also come before the resize, so refused data changes no point. Tilts
	// beyond the point count are ignored: 6 vectors with 3 tilts make 2 points.
	ERR_FAIL_COND(pc % 3 != 0);
	const PoolRealArray rtl = p_data.get("tilts");
	// One tilt a point: a shorter array would leave points without one.
	ERR_FAIL_COND(rtl.size() < pc / 3);
	points.resize(pc / 3);
	PoolVector3Array::Read r = rp.read();
	PoolRealArray::Read rt = rtl.read();
	for (int i = 0; i < points.size(); i++) {
		Point &p = points.write_access[i];
		p.in = r[i * 3 + 0];
		p.out = r[i * 3 + 1];
		p.position = r[i * 3 + 2];
		p.tilt = rt[i];
	}
	// As in Curve2D, loading marks the bake stale without a change signal.
	baked_cache_state.mark_stale();
}
