/*
 * Gives each 2D collision shape its geometry: bounds, projection onto an axis, support points,
 * point and segment tests, and moment of inertia. Data enters through set_data, which checks the
 * Variant, fills the shape's own fields and finishes with configure, which stores the local bounds
 * and tells the owners. The queries then work on those fields in the shape's local space; the
 * projections take a transform as well. The concave polygon also builds a tree of bounding boxes
 * over its segments, and both its segment test and cull walk that tree, so set_data must have
 * rebuilt it before either one runs.
 */
#include "servers/physics_2d/shape_2d_sw.h"

#include "core/array.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/math/geometry.h"
#include "core/pool_arrays.h"
#include "core/sort_array.h"

// The ray-circle test of the circle and of the capsule's end circles: the first crossing
// of the circle's boundary, for a segment that starts outside.
static bool _segment_hits_circle(const Vector2 &p_begin, const Vector2 &p_end, real_t p_radius, Vector2 &r_point) {
	// Solves |p_begin + t * line_vec|² = p_radius² for t, with the circle centred on the origin.
	// From (-20, 0) to (0, 0) with radius 10: a = 400, b = -800, c = 300, the square root is 400,
	// t = (800 - 400) / 800 = 0.5 and the hit is (-10, 0).
	Vector2 line_vec = p_end - p_begin;
	real_t a = line_vec.dot(line_vec);
	real_t b = 2 * p_begin.dot(line_vec);
	real_t c = p_begin.dot(p_begin) - p_radius * p_radius;
	real_t sqrtterm = b * b - 4 * a * c;
	// A negative discriminant means that even the endless line through the segment misses the
	// circle.
	if (sqrtterm < 0) {
		return false;
	}
	sqrtterm = Math::sqrt(sqrtterm);
	// Only the smaller root is tried, which is where the line enters the circle. For a start
	// inside the circle that root is negative, so the test below reports no hit.
	real_t res = (-b - sqrtterm) / (2 * a);
	// Written to fail on NaN: a segment of length zero has no first crossing.
	if (!(res >= 0 && res <= 1.00001f)) {
		return false;
	}
	r_point = p_begin + line_vec * res;
	return true;
}

// The union of the intervals at the transform and at the transform moved by the cast.
static void _project_range_swept(const Shape2DSW *p_shape, const Vector2 &p_cast, const Vector2 &p_normal,
		const Transform2D &p_transform, real_t &r_min, real_t &r_max) {
	// The call is virtual, so each shape that sweeps this way supplies only its project_range at a
	// fixed transform.
	p_shape->project_range(p_normal, p_transform, r_min, r_max);
	Transform2D moved = p_transform;
	// Only the origin moves; the cast is a plain translation in the space the transform maps to,
	// and is not turned or scaled by it.
	moved.elements[2] += p_cast;
	real_t mina, maxa;
	p_shape->project_range(p_normal, moved, mina, maxa);
	shape_2d_merge_swept(r_min, r_max, mina, maxa);
}

// ---- Shape2DSW ----

void Shape2DSW::configure(const Rect2 &p_aabb) {
	// The bounds are stored before the owners are told, so an owner that reads them from
	// shape_changed gets the new ones. For the same reason each set_data fills its fields first
	// and calls configure last.
	aabb = p_aabb;
	configured = true;
	for (Map<ShapeOwner2DSW *, int>::Element *E = owners.front(); E; E = E->next()) {
		// The owner must not remove itself from the shape during this call, because the loop reads
		// E->next() afterwards.
		E->key()->shape_changed();
	}
}

Vector2 Shape2DSW::get_support(const Vector2 &p_normal) const {
	// Room for two points, the most a get_supports called from here may write. When it yields
	// none, as for the line, the result is the zero vector that res[0] starts with.
	Vector2 res[2];
	int amnt = 0;
	get_supports(p_normal, res, amnt);
	return res[0];
}

void Shape2DSW::add_owner(ShapeOwner2DSW *p_owner) {
	// Owners are counted, since one owner may use the same shape several times. Two adds need two
	// removes before the entry goes, yet configure tells that owner just once per change.
	Map<ShapeOwner2DSW *, int>::Element *E = owners.find(p_owner);
	if (E) {
		E->value()++;
	} else {
		owners.insert(p_owner, 1);
	}
}

void Shape2DSW::remove_owner(ShapeOwner2DSW *p_owner) {
	Map<ShapeOwner2DSW *, int>::Element *E = owners.find(p_owner);
	ERR_FAIL_COND(!E);
	E->value()--;
	if (E->value() == 0) {
		owners.erase(E);
	}
}

Shape2DSW::~Shape2DSW() {
	// Owners have to let go of the shape before it is destroyed. This check only reports those
	// that remain; it does not detach them.
	ERR_FAIL_COND(owners.size());
}

// ---- Line ----

bool LineShape2DSW::contains_point(const Vector2 &p_point) const {
	// The solid side is the half-plane against the normal. A point exactly on the boundary counts
	// as outside.
	return normal.dot(p_point) < d;
}

void LineShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const {
	(void)p_normal;
	(void)p_transform;
	// A half-plane has no end along an axis, so whatever the normal or transform it covers a range
	// wide enough to overlap ordinary ones. Sweeping it changes nothing, which is why
	// project_range_cast drops the cast.
	r_min = -1e10;
	r_max = 1e10;
}

void LineShape2DSW::project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform,
		real_t &r_min, real_t &r_max) const {
	(void)p_cast;
	project_range(p_normal, p_transform, r_min, r_max);
}

void LineShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	(void)p_normal;
	(void)r_supports;
	// A half-plane has no furthest point, so callers must read the amount before they touch
	// r_supports.
	r_amount = 0;
}

bool LineShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	Vector2 segment = p_begin - p_end;
	real_t den = normal.dot(segment);
	// The segment runs almost parallel to the boundary; this also guards the division below.
	if (Math::abs(den) <= 0.00001f) {
		return false;
	}
	// The fraction of the way from p_begin to p_end. With normal (0, -1), d = 0, begin (0, -10)
	// and end (0, 10): segment = (0, -20), den = 20, dist = 10 / 20 = 0.5 and the point is (0, 0).
	real_t dist = (normal.dot(p_begin) - d) / den;
	if (dist < -0.00001f || dist > 1.00001f) {
		return false;
	}
	// segment points from the end back to the beginning, hence the minus sign.
	r_point = p_begin + segment * -dist;
	// The normal is the line's own from whichever side the segment comes; it is not turned towards
	// p_begin as in the segment and polygon shapes.
	r_normal = normal;
	return true;
}

real_t LineShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	(void)p_mass;
	(void)p_scale;
	return 0;
}

void LineShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type() != Variant::ARRAY);
	Array arr = p_data;
	ERR_FAIL_COND(arr.size() != 2);
	normal = arr[0];
	d = arr[1];
	// The half-plane has no finite bounds of its own, so it gets a fixed box from -10000 to 10000
	// on both axes.
	configure(Rect2(Vector2(-1e4, -1e4), Vector2(1e4 * 2, 1e4 * 2)));
}

Variant LineShape2DSW::get_data() const {
	Array arr;
	arr.resize(2);
	arr[0] = normal;
	arr[1] = d;
	return arr;
}

// ---- Ray ----

bool RayShape2DSW::contains_point(const Vector2 &p_point) const {
	(void)p_point;
	return false;
}

void RayShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const {
	// The ray runs from the local origin to (0, length), so its range is spanned by the
	// projections of those two ends. Which one is larger depends on the normal and the transform,
	// hence the swap.
	r_max = p_normal.dot(p_transform.get_origin());
	r_min = p_normal.dot(p_transform.xform(Vector2(0, length)));
	if (r_max < r_min) {
		SWAP(r_max, r_min);
	}
}

void RayShape2DSW::project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform,
		real_t &r_min, real_t &r_max) const {
	_project_range_swept(this, p_cast, p_normal, p_transform, r_min, r_max);
}

void RayShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	// One end is returned, never both: the tip when the normal has a positive y, otherwise the
	// origin, which also serves a level normal.
	r_amount = 1;
	if (p_normal.y > 0) {
		*r_supports = Vector2(0, length);
	} else {
		*r_supports = Vector2();
	}
}

bool RayShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	(void)p_begin;
	(void)p_end;
	(void)r_point;
	(void)r_normal;
	return false;
}

real_t RayShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	(void)p_mass;
	(void)p_scale;
	return 0;
}

void RayShape2DSW::set_data(const Variant &p_data) {
	Dictionary d = p_data;
	// A missing key yields a null Variant, which converts to a length of 0 or to false for the
	// flag below.
	length = d.get("length", Variant());
	slips_on_slope = d.get("slips_on_slope", Variant());
	// The ray has no width; the sliver of 0.001 keeps the box from having zero area.
	configure(Rect2(0, 0, 0.001, length));
}

Variant RayShape2DSW::get_data() const {
	Dictionary d;
	d["length"] = length;
	d["slips_on_slope"] = slips_on_slope;
	return d;
}

// ---- Segment ----

bool SegmentShape2DSW::contains_point(const Vector2 &p_point) const {
	(void)p_point;
	return false;
}

void SegmentShape2DSW::project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform,
		real_t &r_min, real_t &r_max) const {
	_project_range_swept(this, p_cast, p_normal, p_transform, r_min, r_max);
}

bool SegmentShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, a, b, &r_point)) {
		return false;
	}
	// Turns the normal to the side of the segment on which p_begin lies. Only the sign of the
	// comparison matters, so the unnormalised-or-not scale of n cancels out of the choice.
	r_normal = n.dot(p_begin) > n.dot(a) ? n : -n;
	return true;
}

real_t SegmentShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	real_t dx = a.x - b.x;
	real_t dy = a.y - b.y;
	// The thin rod about its centre, mass * length² / 12, with the length taken after scaling. A
	// segment 12 long with mass 1 gives 144 / 12 = 12.
	return p_mass * (dx * dx * p_scale.x * p_scale.x + dy * dy * p_scale.y * p_scale.y) / 12;
}

void SegmentShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type() != Variant::RECT2);
	Rect2 r = p_data;
	a = r.position;
	// The rectangle is just a carrier for two points: its size field holds the second end point,
	// not an extent. get_data packs it the same way.
	b = r.size;
	// tangent() turns (x, y) into (y, -x), so from (0, 0) to (10, 0) n is (0, -10) and unit_n is
	// (0, -1). Swapping the end points flips both.
	n = (b - a).tangent();
	unit_n = n.normalized();

	Rect2 aabb;
	aabb.position = a;
	aabb.expand_to(b);
	// A flat segment still gets a little area, so rectangle tests can meet it.
	if (aabb.size.x == 0) {
		aabb.size.x = 0.001;
	}
	if (aabb.size.y == 0) {
		aabb.size.y = 0.001;
	}
	configure(aabb);
}

Variant SegmentShape2DSW::get_data() const {
	Rect2 r;
	r.position = a;
	r.size = b;
	return r;
}

// ---- Circle ----

bool CircleShape2DSW::contains_point(const Vector2 &p_point) const {
	// Comparing squares avoids a root; a point exactly on the circle is outside.
	return p_point.length_squared() < radius * radius;
}

bool CircleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	if (!_segment_hits_circle(p_begin, p_end, radius, r_point)) {
		return false;
	}
	// The circle is centred on the local origin, so the hit point itself gives the outward
	// direction.
	r_normal = r_point.normalized();
	return true;
}

real_t CircleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	real_t rx = radius * p_scale.x;
	real_t ry = radius * p_scale.y;
	// With equal scales this is the solid disc's mass * r² / 2: radius 10 and mass 1 give (100 +
	// 100) * 0.25 = 50. Unequal scales give the matching ellipse.
	return p_mass * (rx * rx + ry * ry) * 0.25f;
}

void CircleShape2DSW::set_data(const Variant &p_data) {
	bool is_num = p_data.get_type() == Variant::INT || p_data.get_type() == Variant::REAL;
	if (unlikely(!is_num)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!p_data.is_num()\" is true.");
		return;
	}
	radius = p_data;
	configure(Rect2(-radius, -radius, radius * 2, radius * 2));
}

Variant CircleShape2DSW::get_data() const {
	return radius;
}

// ---- Rectangle ----

bool RectangleShape2DSW::contains_point(const Vector2 &p_point) const {
	real_t x = p_point.x;
	real_t y = p_point.y;
	real_t edge_x = half_extents.x;
	real_t edge_y = half_extents.y;
	// Half-open on both axes: the lower edges belong to the rectangle and the upper ones do not.
	return (x >= -edge_x) && (x < edge_x) && (y >= -edge_y) && (y < edge_y);
}

void RectangleShape2DSW::project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform,
		real_t &r_min, real_t &r_max) const {
	_project_range_swept(this, p_cast, p_normal, p_transform, r_min, r_max);
}

bool RectangleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
		Vector2 &r_normal) const {
	// The local bounds are exactly the rectangle, because set_data configures them from
	// half_extents; padding that box would also change what segments hit.
	return get_aabb().intersects_segment(p_begin, p_end, &r_point, &r_normal);
}

real_t RectangleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	Vector2 he2 = half_extents * 2 * p_scale;
	return p_mass * he2.dot(he2) / 12;
}

void RectangleShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type() != Variant::VECTOR2);
	half_extents = p_data;
	configure(Rect2(-half_extents, half_extents * 2));
}

Variant RectangleShape2DSW::get_data() const {
	return half_extents;
}

// ---- Capsule ----

bool CapsuleShape2DSW::contains_point(const Vector2 &p_point) const {
	// Folds the lower half onto the upper, then measures the distance to the capsule's core line.
	// With height 20 and radius 10, the point (3, -15) becomes (3, 15), then (3, 5), and 34 < 100
	// puts it inside. Beside the straight part y is clamped to 0, so only x counts.
	Vector2 p = p_point;
	p.y = Math::abs(p.y);
	p.y -= height * 0.5f;
	if (p.y < 0) {
		p.y = 0;
	}
	return p.length_squared() < radius * radius;
}

bool CapsuleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	// The candidates are the two end circles and the middle rectangle. Projecting each hit onto
	// the segment's direction orders them along the segment, and the smallest projection wins.
	real_t d = 1e10;
	Vector2 n = (p_end - p_begin).normalized();
	bool collided = false;

	for (int i = 0; i < 2; i++) {
		// height is the distance between the end circles' centres, so they sit half of it above
		// and below the origin.
		Vector2 centre = Vector2(0, (i == 0 ? 0.5f : -0.5f) * height);
		Vector2 q;
		if (!_segment_hits_circle(p_begin - centre, p_end - centre, radius, q)) {
			continue;
		}
		// q is relative to the circle's centre, because the segment was shifted before the test.
		// It must be shifted back to give the hit point, while unshifted it gives the normal.
		Vector2 point = q + centre;
		real_t pd = n.dot(point);
		if (pd < d) {
			r_point = point;
			r_normal = q.normalized();
			d = pd;
			collided = true;
		}
	}

	Vector2 rpos, rnorm;
	if (Rect2(Point2(-radius, -height * 0.5f), Size2(radius * 2.0f, height)).intersects_segment(p_begin, p_end, &rpos, &rnorm)) {
		real_t pd = n.dot(rpos);
		if (pd < d) {
			r_point = rpos;
			r_normal = rnorm;
			d = pd;
			collided = true;
		}
	}
	return collided;
}

real_t CapsuleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	// Uses the box around the whole capsule, caps included: radius 10 and height 20 at scale 1
	// count as 20 by 40.
	Vector2 he2 = Vector2(radius * 2, height + radius * 2) * p_scale;
	return p_mass * he2.dot(he2) / 12;
}

void CapsuleShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type() != Variant::ARRAY && p_data.get_type() != Variant::VECTOR2);
	// The two accepted forms list their values in opposite orders: an array is (height, radius), a
	// vector is (radius, height).
	if (p_data.get_type() == Variant::ARRAY) {
		Array arr = p_data;
		ERR_FAIL_COND(arr.size() != 2);
		height = arr[0];
		radius = arr[1];
	} else {
		Point2 p = p_data;
		radius = p.x;
		height = p.y;
	}
	// The caps add one radius at each end: radius 10 and height 20 give half extents (10, 20), so
	// a box 20 wide and 40 high.
	Point2 he(radius, height * 0.5f + radius);
	configure(Rect2(-he, he * 2));
}

Variant CapsuleShape2DSW::get_data() const {
	// (height, radius): the reverse of the vector set_data takes.
	return Point2(height, radius);
}

// ---- Convex polygon ----

void ConvexPolygonShape2DSW::_free_points() {
	if (points) {
		free_array(points);
		points = nullptr;
	}
	// Reset along with the pointer, so that loops over the points run zero times once the outline
	// is gone.
	point_count = 0;
}

bool ConvexPolygonShape2DSW::contains_point(const Vector2 &p_point) const {
	bool out = false;
	bool in = false;
	for (int i = 0; i < point_count; i++) {
		// The signed distance of the point from this edge's line, along the edge's normal.
		real_t d = points[i].normal.dot(p_point) - points[i].normal.dot(points[i].pos);
		if (d > 0) {
			out = true;
		} else {
			in = true;
		}
	}
	// True when the point lies on the same side of every edge, so outlines wound either way work.
	// With no points both flags stay false and the result is false.
	return in != out;
}

void ConvexPolygonShape2DSW::project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform,
		real_t &r_min, real_t &r_max) const {
	// Without an outline there is nothing to project, so the range collapses to 0 here rather than
	// going on to project_range.
	if (!points || point_count <= 0) {
		r_min = r_max = 0;
		return;
	}
	_project_range_swept(this, p_cast, p_normal, p_transform, r_min, r_max);
}

bool ConvexPolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
		Vector2 &r_normal) const {
	Vector2 n = (p_end - p_begin).normalized();
	real_t d = 1e10;
	bool inters = false;

	for (int i = 0; i < point_count; i++) {
		Vector2 res;
		if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, points[i].pos, points[(i + 1) % point_count].pos, &res)) {
			continue;
		}
		// Distance along the segment's direction, up to a constant, so the smallest value is the
		// crossing nearest p_begin.
		real_t nd = n.dot(res);
		if (nd < d) {
			d = nd;
			r_point = res;
			r_normal = points[i].normal;
			inters = true;
		}
	}

	// The reported normal faces against the segment's direction, even when the segment leaves the
	// polygon from within.
	if (inters && n.dot(r_normal) > 0) {
		r_normal = -r_normal;
	}
	return inters;
}

real_t ConvexPolygonShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	ERR_FAIL_COND_V(point_count == 0, 0);
	Rect2 aabb;
	// Starts the box at a real point, so the origin is not drawn into it. The result is that of
	// the scaled points' bounding box, not of the outline itself.
	aabb.position = points[0].pos * p_scale;
	for (int i = 0; i < point_count; i++) {
		aabb.expand_to(points[i].pos * p_scale);
	}
	return p_mass * aabb.size.dot(aabb.size) / 12;
}

void ConvexPolygonShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type() != Variant::POOL_VECTOR2_ARRAY && p_data.get_type() != Variant::POOL_REAL_ARRAY);

	// Every refusal comes before the old outline is freed: a refused value leaves the
	// shape colliding as it did.
	if (p_data.get_type() == Variant::POOL_VECTOR2_ARRAY) {
		PoolVector<Vector2> arr = p_data;
		ERR_FAIL_COND(arr.size() == 0);
		int count = arr.size();
		ERR_FAIL_COND(count > MAX_POINTS);

		_free_points();
		points = new_array<Point>(size_t(count));
		point_count = count;
		PoolVector<Vector2>::Read r = arr.read();
		for (int i = 0; i < point_count; i++) {
			points[i].pos = r[i];
		}
		// A second pass, since each normal needs the next point, and the last edge wraps round to
		// the first. For the square (0, 0), (10, 0), (10, 10), (0, 10) the first normal is (0,
		// -1), pointing outwards; the reverse order makes the normals point inwards.
		for (int i = 0; i < point_count; i++) {
			Vector2 p = points[i].pos;
			Vector2 pn = points[(i + 1) % point_count].pos;
			points[i].normal = (pn - p).tangent().normalized();
		}
	} else {
		PoolVector<real_t> dvr = p_data;
		// Four reals per point: position x and y, then normal x and y. The normals are used as
		// given, and reals beyond the last full group of four are ignored.
		int count = dvr.size() / 4;
		if (unlikely(count == 0)) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"point_count == 0\" is true.");
			return;
		}
		ERR_FAIL_COND(count > MAX_POINTS);

		_free_points();
		points = new_array<Point>(size_t(count));
		point_count = count;
		PoolVector<real_t>::Read r = dvr.read();
		for (int i = 0; i < point_count; i++) {
			int idx = i << 2;
			points[i].pos.x = r[idx + 0];
			points[i].pos.y = r[idx + 1];
			points[i].normal.x = r[idx + 2];
			points[i].normal.y = r[idx + 3];
		}
	}

	Rect2 aabb;
	aabb.position = points[0].pos;
	for (int i = 1; i < point_count; i++) {
		aabb.expand_to(points[i].pos);
	}
	configure(aabb);
}

Variant ConvexPolygonShape2DSW::get_data() const {
	// Only the positions are returned. Feeding them back to set_data computes the normals afresh,
	// so normals supplied through a real array are not kept.
	PoolVector<Vector2> dvr;
	dvr.resize(point_count);
	{
		// The inner scope ends the write access before the array is returned.
		PoolVector<Vector2>::Write w = dvr.write();
		for (int i = 0; i < point_count; i++) {
			w[i] = points[i].pos;
		}
	}
	return dvr;
}

ConvexPolygonShape2DSW::~ConvexPolygonShape2DSW() {
	_free_points();
}

// ---- Concave polygon ----

namespace {

// Exact equality merges points; the order is by x, then by y.
struct PointLess {
	static _FORCE_INLINE_ bool less(const Vector2 &p_a, const Vector2 &p_b) {
		return p_a.x == p_b.x ? p_a.y < p_b.y : p_a.x < p_b.x;
	}
};

// The bounds' centres, compared in double.
struct BVHCmpX {
	bool operator()(const ConcavePolygonShape2DSW::BVH &p_a, const ConcavePolygonShape2DSW::BVH &p_b) const {
		return double(p_a.aabb.position.x) + double(p_a.aabb.size.x) * 0.5 <
				double(p_b.aabb.position.x) + double(p_b.aabb.size.x) * 0.5;
	}
};

struct BVHCmpY {
	bool operator()(const ConcavePolygonShape2DSW::BVH &p_a, const ConcavePolygonShape2DSW::BVH &p_b) const {
		return double(p_a.aabb.position.y) + double(p_a.aabb.size.y) * 0.5 <
				double(p_b.aabb.position.y) + double(p_b.aabb.size.y) * 0.5;
	}
};

// A tree built by halving has a depth of at most 33 for any count an int holds.
constexpr int MAX_TREE_DEPTH = 64;

// Layout of a stack entry: the low 29 bits hold the node index, so a tree may have at most
// 536870912 nodes, and the bits above hold the visit state.
enum {
	TEST_AABB_BIT = 0,
	VISIT_LEFT_BIT = 1,
	VISIT_RIGHT_BIT = 2,
	VISIT_DONE_BIT = 3,
	VISITED_BIT_SHIFT = 29,
	NODE_IDX_MASK = (1 << VISITED_BIT_SHIFT) - 1,
	VISITED_BIT_MASK = ~NODE_IDX_MASK,
};

// Depth first from the root, left before right, with an explicit stack of p_depth
// entries (a leaf at depth k sits at level k − 1): each entry is a node index in its low
// bits and its visit state in the top three. p_test decides whether a node's bounds are
// entered; p_leaf gets the segment index of each leaf entered.
template <class Test, class Leaf>
void _walk_tree(const ConcavePolygonShape2DSW::BVH *p_bvh, int p_depth, Test p_test, Leaf p_leaf) {
	uint32_t stack[MAX_TREE_DEPTH];
	CRASH_COND(p_depth > MAX_TREE_DEPTH);

	// The root must be node 0, which _generate_bvh ensures by adding a parent before its children.
	stack[0] = 0;
	int level = 0;
	while (true) {
		uint32_t node = stack[level] & NODE_IDX_MASK;
		const ConcavePolygonShape2DSW::BVH &b = p_bvh[node];

		switch (stack[level] >> VISITED_BIT_SHIFT) {
			case TEST_AABB_BIT: {
				if (!p_test(b.aabb)) {
					// A failed test marks the node done at once, which skips its whole subtree.
					stack[level] = (VISIT_DONE_BIT << VISITED_BIT_SHIFT) | node;
				} else if (b.left < 0) {
					p_leaf(b.right);
					stack[level] = (VISIT_DONE_BIT << VISITED_BIT_SHIFT) | node;
				} else {
					stack[level] = (VISIT_LEFT_BIT << VISITED_BIT_SHIFT) | node;
				}
			} break;
			case VISIT_LEFT_BIT: {
				// The parent's next state is written before the descent, so on return to this
				// level the walk goes on with the right child.
				stack[level] = (VISIT_RIGHT_BIT << VISITED_BIT_SHIFT) | node;
				stack[level + 1] = uint32_t(b.left) | (TEST_AABB_BIT << VISITED_BIT_SHIFT);
				level++;
			} break;
			case VISIT_RIGHT_BIT: {
				stack[level] = (VISIT_DONE_BIT << VISITED_BIT_SHIFT) | node;
				stack[level + 1] = uint32_t(b.right) | (TEST_AABB_BIT << VISITED_BIT_SHIFT);
				level++;
			} break;
			default: {
				// When the root is done the walk ends; any other finished node hands control back
				// to its parent one level up.
				if (level == 0) {
					return;
				}
				level--;
			} break;
		}
	}
}

} // namespace

int ConcavePolygonShape2DSW::_generate_bvh(BVH *p_items, int p_count, int p_depth) {
	// A single item is already a finished leaf and is copied as it is. The deepest level reached
	// is recorded, since _walk_tree checks it against its stack size.
	if (p_count == 1) {
		bvh_depth = MAX(p_depth, bvh_depth);
		bvh.push_back(*p_items);
		return bvh.size() - 1;
	}

	Rect2 aabb = p_items[0].aabb;
	for (int i = 1; i < p_count; i++) {
		aabb = aabb.merge(p_items[i].aabb);
	}

	// Sorts along the longer side of the joint bounds, so that the halves are split where the
	// items spread most. This reorders p_items in place, which is why each leaf carries its
	// segment index with it.
	if (aabb.size.x > aabb.size.y) {
		IntroSorter<BVH, BVHCmpX> sort;
		sort.sort(p_items, p_count);
	} else {
		IntroSorter<BVH, BVHCmpY> sort;
		sort.sort(p_items, p_count);
	}

	// Halving by count keeps the tree balanced whatever the layout: 5 items split into 2 and 3.
	// With at least two items neither half is empty, so the recursion ends.
	int median = p_count / 2;

	BVH node;
	node.aabb = aabb;
	node.left = 0;
	node.right = 0;
	// The parent takes its slot before the recursion and is reached by index afterwards, because
	// adding the children may move the vector's storage.
	int node_idx = bvh.size();
	bvh.push_back(node);

	int l = _generate_bvh(p_items, median, p_depth + 1);
	int r = _generate_bvh(&p_items[median], p_count - median, p_depth + 1);
	bvh.write_access[node_idx].left = l;
	bvh.write_access[node_idx].right = r;
	return node_idx;
}

bool ConcavePolygonShape2DSW::contains_point(const Vector2 &p_point) const {
	(void)p_point;
	// Segments alone enclose nothing, so no point is ever inside.
	return false;
}

void ConcavePolygonShape2DSW::project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
		real_t &r_max) const {
	// A soup of segments has no inside: the outputs stay as the caller left them.
	(void)p_normal;
	(void)p_transform;
	(void)r_min;
	(void)r_max;
}

void ConcavePolygonShape2DSW::project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform,
		real_t &r_min, real_t &r_max) const {
	project_range_cast_concave(p_cast, p_normal, p_transform, r_min, r_max);
	project_range_cast_concave(p_cast, p_normal, p_transform, r_min, r_max);
}

void ConcavePolygonShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	real_t d = -1e10;
	int idx = -1;
	for (int i = 0; i < points.size(); i++) {
		real_t ld = p_normal.dot(points[i]);
		if (ld > d) {
			d = ld;
			idx = i;
		}
	}
	// Set to 0 before the check, so that a shape without points reports an error and hands the
	// caller no supports.
	r_amount = 0;
	ERR_FAIL_COND(idx == -1);
	r_amount = 1;
	r_supports[0] = points[idx];
}

bool ConcavePolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
		Vector2 &r_normal) const {
	// An empty shape has no root node, so the walk must not start.
	if (segments.size() == 0 || points.size() == 0) {
		return false;
	}

	Vector2 n = (p_end - p_begin).normalized();
	real_t d = 1e10;
	bool inters = false;

	// The walk enters each box the segment crosses and does not stop at the first hit: leaves come
	// in tree order, not by distance, so the nearest crossing is known only at the end.
	_walk_tree(
			bvh.ptr(), bvh_depth, [&](const Rect2 &p_aabb) { return p_aabb.intersects_segment(p_begin, p_end); },
			[&](int p_segment) {
				const Segment &s = segments[p_segment];
				Vector2 a = points[s.points[0]];
				Vector2 b = points[s.points[1]];
				Vector2 res;
				if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, a, b, &res)) {
					return;
				}
				real_t nd = n.dot(res);
				if (nd < d) {
					d = nd;
					r_point = res;
					r_normal = (b - a).tangent().normalized();
					inters = true;
				}
			});

	// The order of a segment's end points decides which way its normal points, so it is turned to
	// face against the cast.
	if (inters && n.dot(r_normal) > 0) {
		r_normal = -r_normal;
	}
	return inters;
}

real_t ConcavePolygonShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
	(void)p_mass;
	(void)p_scale;
	return 0;
}

void ConcavePolygonShape2DSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type() != Variant::POOL_VECTOR2_ARRAY && p_data.get_type() != Variant::POOL_REAL_ARRAY);
	// A real array carries no end points: taking it would leave a shape that never
	// collides, without a word.
	ERR_FAIL_COND_MSG(p_data.get_type() == Variant::POOL_REAL_ARRAY,
			"A concave polygon takes its segments' end points as a PoolVector2Array.");

	PoolVector<Vector2> p2arr = p_data;
	int len = p2arr.size();
	// Points come in pairs, two for each segment, so an odd count is refused while the old data is
	// still whole.
	ERR_FAIL_COND(len % 2);

	segments.clear();
	points.clear();
	bvh.clear();
	// Has to be reset here, as _generate_bvh only ever raises it.
	bvh_depth = 1;

	if (len == 0) {
		// An empty list is valid: it clears the shape, and the owners are still told.
		configure(Rect2());
		return;
	}

	PoolVector<Vector2>::Read arr = p2arr.read();

	// Maps each distinct point to its index, so that segments share end points. The pairs A B and
	// B C give three points and the segments (0, 1) and (1, 2).
	Map<Vector2, int, PointLess> pointmap;
	for (int i = 0; i < len; i += 2) {
		Vector2 p1 = arr[i];
		Vector2 p2 = arr[i + 1];
		int idx_p1, idx_p2;

		Map<Vector2, int, PointLess>::Element *E = pointmap.find(p1);
		if (E) {
			idx_p1 = E->value();
		} else {
			idx_p1 = pointmap.size();
			pointmap.insert(p1, idx_p1);
		}
		E = pointmap.find(p2);
		if (E) {
			idx_p2 = E->value();
		} else {
			idx_p2 = pointmap.size();
			pointmap.insert(p2, idx_p2);
		}

		Segment s;
		s.points[0] = idx_p1;
		s.points[1] = idx_p2;
		segments.push_back(s);
	}

	points.resize(pointmap.size());
	Rect2 aabb;
	aabb.position = pointmap.front()->key();
	// The map runs in key order while the indices were given in order of first appearance, so each
	// point is stored at its value, not at the loop's position.
	for (Map<Vector2, int, PointLess>::Element *E = pointmap.front(); E; E = E->next()) {
		aabb.expand_to(E->key());
		points.write_access[E->value()] = E->key();
	}

	Vector<BVH> main_vbh;
	main_vbh.resize(segments.size());
	for (int i = 0; i < main_vbh.size(); i++) {
		main_vbh.write_access[i].aabb.position = points[segments[i].points[0]];
		main_vbh.write_access[i].aabb.size = Vector2();
		main_vbh.write_access[i].aabb.expand_to(points[segments[i].points[1]]);
		// Leaf form, as _walk_tree expects it: left is -1 and right is the segment's index.
		main_vbh.write_access[i].left = -1;
		main_vbh.write_access[i].right = i;
	}

	_generate_bvh(main_vbh.ptrw(), main_vbh.size(), 1);
	configure(aabb);
}

Variant ConcavePolygonShape2DSW::get_data() const {
	PoolVector<Vector2> rsegments;
	int len = segments.size();
	rsegments.resize(len * 2);
	PoolVector<Vector2>::Write w = rsegments.write();
	for (int i = 0; i < len; i++) {
		// Writes shared points out again for each segment, so the result has the paired form that
		// set_data takes.
		w[(i << 1) + 0] = points[segments[i].points[0]];
		w[(i << 1) + 1] = points[segments[i].points[1]];
	}
	// Ends the write access before the array is handed out.
	w = PoolVector<Vector2>::Write();
	return rsegments;
}

void ConcavePolygonShape2DSW::cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const {
	// p_local_aabb is in the shape's own space. Nothing is called for an empty shape.
	if (segments.size() == 0 || points.size() == 0 || bvh.size() == 0) {
		return;
	}
	// Only bounding boxes are compared, so the callback may also get a slanted segment that misses
	// p_local_aabb itself.
	_walk_tree(
			bvh.ptr(), bvh_depth, [&](const Rect2 &p_aabb) { return p_local_aabb.intersects(p_aabb); },
			[&](int p_segment) {
				const Segment &s = segments[p_segment];
				Vector2 a = points[s.points[0]];
				Vector2 b = points[s.points[1]];
				// Built on the stack for this one call: the callback must not keep the pointer
				// after it returns.
				SegmentShape2DSW ss(a, b, (b - a).tangent().normalized());
				p_callback(p_userdata, &ss);
			});
}
