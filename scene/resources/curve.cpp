#include "scene/resources/curve.h"

#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "servers/visual_server.h"

namespace {

VisualServer *vs() {
	return VisualServer::get_singleton();
}

// The slope of the straight line from p_to to p_from.
real_t slope(const Vector2 &p_from, const Vector2 &p_to) {
	const Vector2 v = (p_from - p_to).normalized();
	return v.y / v.x;
}

// The cubic Bezier of one segment: each product in 32-bit floats, the factors 3 and
// the sum in double.
real_t bezier(real_t p_start, real_t p_control_1, real_t p_control_2, real_t p_end, real_t p_t) {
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
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_data", "_get_data");

	ClassDB::add_signal(cls, MethodSignature("range_changed"));

	ClassDB::bind_integer_constant(cls, StringName(), "TANGENT_FREE", TANGENT_FREE);
	ClassDB::bind_integer_constant(cls, StringName(), "TANGENT_LINEAR", TANGENT_LINEAR);
	ClassDB::bind_integer_constant(cls, StringName(), "TANGENT_MODE_COUNT", TANGENT_MODE_COUNT);
}

void Curve::mark_dirty() {
	_baked_cache_dirty = true;
	emit_changed();
}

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
	if (p_offset > _points[imax].pos.x) {
		return imax;
	}
	return imin;
}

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
		if (p_pos.x - _points[0].pos.x > 0) {
			_points.push_back(p);
			ret = 1;
		} else {
			_points.insert(0, p);
			ret = 0;
		}
	} else {
		const int i = get_index(p_pos.x);
		if (i == 0 && p_pos.x < _points[0].pos.x) {
			_points.insert(0, p);
			ret = 0;
		} else {
			ret = i + 1;
			_points.insert(ret, p);
		}
	}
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
	_points.write_access[p_index].pos.y = p_position;
	update_auto_tangents(p_index);
	mark_dirty();
}

int Curve::set_point_offset(int p_index, float p_offset) {
	ERR_FAIL_INDEX_V(p_index, _points.size(), -1);
	const Point p = _points[p_index];
	remove_point(p_index);
	const int i = add_point(Vector2(p_offset, p.pos.y));
	Point &moved = _points.write_access[i];
	moved.left_tangent = p.left_tangent;
	moved.right_tangent = p.right_tangent;
	moved.left_mode = p.left_mode;
	moved.right_mode = p.right_mode;
	if (p_index != i) {
		update_auto_tangents(p_index);
	}
	update_auto_tangents(i);
	return i;
}

void Curve::update_auto_tangents(int p_index) {
	Point *pts = _points.ptrw();
	const int count = _points.size();
	Point &p = pts[p_index];
	if (p_index > 0) {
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
	_points.write_access[i].left_mode = TANGENT_FREE;
	mark_dirty();
}

void Curve::set_point_right_tangent(int i, real_t p_tangent) {
	ERR_FAIL_INDEX(i, _points.size());
	_points.write_access[i].right_tangent = p_tangent;
	_points.write_access[i].right_mode = TANGENT_FREE;
	mark_dirty();
}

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
	if (i + 1 < _points.size() && p_mode == TANGENT_LINEAR) {
		pts[i].right_tangent = slope(pts[i + 1].pos, pts[i].pos);
	}
	mark_dirty();
}

void Curve::set_min_value(float p_min) {
	if ((_minmax_set_once & 0b11) && double(p_min) > double(_max_value) - 0.01) {
		_min_value = float(double(_max_value) - 0.01);
	} else {
		_minmax_set_once |= 0b10;
		_min_value = p_min;
	}
	emit_signal("range_changed");
}

void Curve::set_max_value(float p_max) {
	if ((_minmax_set_once & 0b11) && double(_min_value) + 0.01 > double(p_max)) {
		_max_value = float(double(_min_value) + 0.01);
	} else {
		_minmax_set_once |= 0b01;
		_max_value = p_max;
	}
	emit_signal("range_changed");
}

real_t Curve::interpolate(real_t p_offset) const {
	if (_points.empty()) {
		return 0;
	}
	if (_points.size() == 1) {
		return _points[0].pos.y;
	}
	const int i = get_index(p_offset);
	if (i == _points.size() - 1) {
		return _points[i].pos.y;
	}
	const real_t local = p_offset - _points[i].pos.x;
	if (i == 0 && local <= 0) {
		return _points[0].pos.y;
	}
	return interpolate_local_nocheck(i, local);
}

real_t Curve::interpolate_local_nocheck(int p_index, real_t p_local_offset) const {
	const Point a = _points[p_index];
	const Point b = _points[p_index + 1];
	const real_t d = b.pos.x - a.pos.x;
	if (double(Math::abs(d)) <= 1e-5) {
		return b.pos.y;
	}
	const real_t t = p_local_offset / d;
	const real_t d3 = d / 3.0f;
	const real_t c1 = a.pos.y + d3 * a.right_tangent;
	const real_t c2 = b.pos.y - d3 * b.left_tangent;
	return bezier(a.pos.y, c1, c2, b.pos.y, t);
}

void Curve::clean_dupes() {
	bool dirty = false;
	for (int i = 1; i < _points.size(); ++i) {
		const real_t diff = _points[i].pos.x - _points[i - 1].pos.x;
		if (double(diff) <= 1e-5) {
			_points.remove(i);
			--i;
			dirty = true;
		}
	}
	if (dirty) {
		mark_dirty();
	}
}

void Curve::set_bake_resolution(int p_resolution) {
	ERR_FAIL_COND(p_resolution < 1);
	ERR_FAIL_COND(p_resolution > 1000);
	_bake_resolution = p_resolution;
	_baked_cache_dirty = true;
}

void Curve::bake() {
	_baked_cache.clear();
	_baked_cache.resize(_bake_resolution);
	real_t *cache = _baked_cache.ptrw();
	for (int i = 0; i < _bake_resolution; ++i) {
		cache[i] = 0;
	}
	for (int i = 1; i < _bake_resolution - 1; ++i) {
		cache[i] = interpolate(real_t(i) / real_t(_bake_resolution));
	}
	if (!_points.empty()) {
		cache[0] = _points[0].pos.y;
		cache[_bake_resolution - 1] = _points[_points.size() - 1].pos.y;
	}
	_baked_cache_dirty = false;
}

real_t Curve::interpolate_baked(real_t p_offset) {
	if (_baked_cache_dirty) {
		bake();
	}
	if (_baked_cache.empty()) {
		return _points.empty() ? 0 : _points[0].pos.y;
	}
	const int n = _baked_cache.size();
	const real_t *cache = _baked_cache.ptr();
	if (n == 1) {
		return cache[0];
	}
	const real_t fi = p_offset * real_t(n);
	// NaN and offsets far outside the table stay inside it: no float-to-int overflow.
	if (std::isnan(fi)) {
		return cache[0];
	}
	const real_t fl = Math::floor(fi);
	if (fl < 0) {
		return cache[0];
	}
	if (fl >= real_t(n - 1)) {
		return cache[n - 1];
	}
	const int i = int(fl);
	return cache[i] + (cache[i + 1] - cache[i]) * (fi - real_t(i));
}

Array Curve::_get_data() const {
	Array output;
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
	CURVE_DATA_CHECK(input.size() % ELEMS != 0, "input.size() % ELEMS != 0");
	for (int i = 0; i < input.size(); i += ELEMS) {
		CURVE_DATA_CHECK(input[i].get_type() != Variant::VECTOR2, "input[i].get_type() != Variant::VECTOR2");
		const Variant::Type left_type = input[i + 1].get_type();
		CURVE_DATA_CHECK(left_type != Variant::INT && left_type != Variant::REAL, "!input[i + 1].is_num()");
		CURVE_DATA_CHECK(input[i + 2].get_type() != Variant::REAL, "input[i + 2].get_type() != Variant::REAL");
		CURVE_DATA_CHECK(input[i + 3].get_type() != Variant::INT, "input[i + 3].get_type() != Variant::INT");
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
	ClassDB::bind_method("_update", &CurveTexture::_update);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "width", PROPERTY_HINT_RANGE, "32,4096"), "set_width", "get_width");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve"), "set_curve", "get_curve");

	ClassDB::register_resource_extension("curvetex", cls);
}

CurveTexture::CurveTexture() {
	if (vs()) {
		_texture = vs()->texture_create();
	}
}

CurveTexture::~CurveTexture() {
	if (vs() && _texture.is_valid()) {
		vs()->free(_texture);
	}
}

void CurveTexture::set_width(int p_width) {
	ERR_FAIL_COND(p_width < 32 || p_width > 4096);
	_width = p_width;
	_update();
}

void CurveTexture::set_curve(const Ref<Curve> &p_curve) {
	if (_curve == p_curve) {
		return;
	}
	if (_curve.is_valid()) {
		_curve->disconnect("changed", this, "_update");
	}
	_curve = p_curve;
	if (_curve.is_valid()) {
		_curve->connect("changed", this, "_update");
	}
	_update();
}

void CurveTexture::set_up_default_curve(float p_min, float p_max) {
	if (_curve.is_valid()) {
		return;
	}
	Ref<Curve> curve;
	curve.create_new();
	curve->add_point(Vector2(0, 1));
	curve->add_point(Vector2(1, 1));
	curve->set_min_value(p_min);
	curve->set_max_value(p_max);
	set_curve(curve);
}

void CurveTexture::_update() {
	PoolVector<uint8_t> data;
	data.resize(_width * int(sizeof(float)));
	{
		PoolVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < _width; ++i) {
			const float value = _curve.is_valid() ? float(_curve->interpolate_baked(real_t(i) / real_t(_width))) : 0.0f;
			memcpy(w.ptr() + i * sizeof(float), &value, sizeof(float));
		}
	}
	Ref<Image> image;
	image.create_new();
	image->create(_width, 1, false, Image::FORMAT_RF, data);
	if (vs()) {
		vs()->texture_allocate(_texture, _width, 1, 0, Image::FORMAT_RF, VisualServer::TEXTURE_TYPE_2D, VisualServer::TEXTURE_FLAG_FILTER);
		vs()->texture_set_data(_texture, image, 0);
	}
	emit_changed();
}
