#ifndef ZARVO_SHAPE_2D_SW_H
#define ZARVO_SHAPE_2D_SW_H

// The collision shapes of the built-in 2D physics server. Each keeps its parameters in its
// own local space and answers what the solver, the queries and the bodies ask of it:
// bounds, the interval of a placed shape on an axis, support points, a segment hit, point
// containment and the moment of inertia. Owners (collision objects) are counted, not
// owned, and are told whenever the parameters change.

#include "core/map.h"
#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/rid.h"
#include "core/variant.h"
#include "core/vector.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d_server.h"

// The interval of a shape swept along a cast: the union of its interval at rest (r_min,
// r_max) and the one moved to the cast's end.
_FORCE_INLINE_ void shape_2d_merge_swept(real_t &r_min, real_t &r_max, real_t p_min_moved, real_t p_max_moved) {
	r_min = MIN(r_min, p_min_moved);
	r_max = MAX(r_max, p_max_moved);
}

// p_v divided by its length p_length, as Vector2::normalized divides it: the zero vector
// stays as it is. For callers that already hold the length.
_FORCE_INLINE_ Vector2 shape_2d_unit(const Vector2 &p_v, real_t p_length) {
	Vector2 v = p_v;
	if (p_length != 0) {
		v.x /= p_length;
		v.y /= p_length;
	}
	return v;
}

// The interval of a circle or capsule S placed by p_transform, and when p_moved_origin is
// given the union with the one moved there: the normal is taken into local space and
// measured once for both. Returns that local length.
template <class S>
_FORCE_INLINE_ real_t shape_2d_project_rounded(const S &p_shape, const Vector2 &p_normal, const Transform2D &p_transform,
		const Vector2 *p_moved_origin, real_t &r_min, real_t &r_max) {
	Vector2 local = p_transform.basis_xform_inv(p_normal);
	real_t length = local.length();
	p_shape.project_range_local(p_normal, local, length, p_transform, p_transform.get_origin(), r_min, r_max);
	if (p_moved_origin) {
		real_t mina, maxa;
		p_shape.project_range_local(p_normal, local, length, p_transform, *p_moved_origin, mina, maxa);
		shape_2d_merge_swept(r_min, r_max, mina, maxa);
	}
	return length;
}

// The support tests' limit as a double; they compare in float with the two limits below,
// which decide every float alike.
constexpr double SHAPE_2D_SUPPORT_THRESHOLD = 0.99998;
// The same tests in float. For a float x, double(x) > c is x > the largest float not above
// c, and double(x) < c is x < the smallest float not below c (NaN fails both alike).
constexpr real_t SHAPE_2D_SUPPORT_ABOVE = 0x1.fffd6p-1f; // for > 0.99998
constexpr real_t SHAPE_2D_SUPPORT_BELOW = 0x1.fffd62p-1f; // for < 0.99998
constexpr real_t SHAPE_2D_ACROSS_BELOW = 0x1.4f8b5ap-16f; // for < 1 - 0.99998

class Shape2DSW : public RID_Data {
	RID self;
	Rect2 aabb;
	bool configured = false;
	real_t custom_bias = 0;
	Map<ShapeOwner2DSW *, int> owners;

protected:
	// Stores the bounds and tells every owner, in the owner map's order.
	void configure(const Rect2 &p_aabb);

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ Rect2 get_aabb() const { return aabb; }
	_FORCE_INLINE_ bool is_configured() const { return configured; }
	_FORCE_INLINE_ void set_custom_bias(real_t p_bias) { custom_bias = p_bias; }
	_FORCE_INLINE_ real_t get_custom_bias() const { return custom_bias; }

	void add_owner(ShapeOwner2DSW *p_owner);
	void remove_owner(ShapeOwner2DSW *p_owner);
	bool is_owner(ShapeOwner2DSW *p_owner) const { return owners.has(p_owner); }
	const Map<ShapeOwner2DSW *, int> &get_owners() const { return owners; }

	virtual Physics2DServer::ShapeType get_type() const = 0;
	virtual bool is_concave() const { return false; }
	// p_point in local space.
	virtual bool contains_point(const Vector2 &p_point) const = 0;
	// The interval of p_normal · x over the shape placed by p_transform.
	virtual void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const = 0;
	// The same interval over the shape swept along p_cast.
	virtual void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform,
			real_t &r_min, real_t &r_max) const = 0;
	// The first of get_supports' points, zero when there is none.
	virtual Vector2 get_support(const Vector2 &p_normal) const;
	// Up to two local points farthest along the local unit direction p_normal.
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const = 0;
	// The first hit of the local segment, with the surface normal there.
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const = 0;
	virtual real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const = 0;
	// A refused value is reported and leaves the shape as it was.
	virtual void set_data(const Variant &p_data) = 0;
	virtual Variant get_data() const = 0;

	Shape2DSW() {}
	~Shape2DSW() override;
};

// Bounds of a shape that is a whole half-plane: large, but finite.
class LineShape2DSW : public Shape2DSW {
	Vector2 normal;
	real_t d = 0;

public:
	_FORCE_INLINE_ Vector2 get_normal() const { return normal; }
	_FORCE_INLINE_ real_t get_d() const { return d; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_LINE; }
	bool contains_point(const Vector2 &p_point) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const override;
	void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
			real_t &r_max) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// From the local origin along +y for length.
class RayShape2DSW : public Shape2DSW {
	real_t length = 0;
	bool slips_on_slope = false;

public:
	_FORCE_INLINE_ real_t get_length() const { return length; }
	_FORCE_INLINE_ bool get_slips_on_slope() const { return slips_on_slope; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_RAY; }
	bool contains_point(const Vector2 &p_point) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const override;
	void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
			real_t &r_max) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

class SegmentShape2DSW : public Shape2DSW {
	Vector2 a;
	Vector2 b;
	// b − a turned a quarter; set_data leaves it unnormalised (its length is the
	// segment's), the concave polygon's temporary segments normalise it.
	Vector2 n;
	// n of length 1: whether a direction lies along the normal is judged on it, since on
	// n itself a segment longer than 1 would give both ends far off the normal, and a
	// rounded shape beyond an end would get a contact on the segment's middle.
	Vector2 unit_n;

public:
	_FORCE_INLINE_ const Vector2 &get_a() const { return a; }
	_FORCE_INLINE_ const Vector2 &get_b() const { return b; }
	_FORCE_INLINE_ const Vector2 &get_normal() const { return n; }
	_FORCE_INLINE_ const Vector2 &get_unit_normal() const { return unit_n; }

	// The interval of the segment whose ends a and b are placed at p_a and p_b.
	static _FORCE_INLINE_ void project_placed(const Vector2 &p_normal, const Vector2 &p_a, const Vector2 &p_b, real_t &r_min,
			real_t &r_max) {
		r_max = p_normal.dot(p_a);
		r_min = p_normal.dot(p_b);
		if (r_max < r_min) {
			SWAP(r_max, r_min);
		}
	}

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_SEGMENT; }
	bool contains_point(const Vector2 &p_point) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const override {
		project_placed(p_normal, p_transform.xform(a), p_transform.xform(b), r_min, r_max);
	}
	void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
			real_t &r_max) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override {
		if (Math::abs(p_normal.dot(unit_n)) > SHAPE_2D_SUPPORT_ABOVE) {
			r_supports[0] = a;
			r_supports[1] = b;
			r_amount = 2;
			return;
		}
		real_t dp = p_normal.dot(b - a);
		r_supports[0] = dp > 0 ? b : a;
		r_amount = 1;
	}
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	SegmentShape2DSW() {}
	// An unconfigured segment with a unit normal, as the concave polygon's cull hands out.
	SegmentShape2DSW(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_n) :
			a(p_a), b(p_b), n(p_n), unit_n(p_n) {}
};

class CircleShape2DSW : public Shape2DSW {
	real_t radius = 0;

public:
	_FORCE_INLINE_ real_t get_radius() const { return radius; }

	// The interval with the centre at p_origin, where p_local is p_normal taken into local
	// space by the transposed basis and p_length its length. The basis may scale: the radius
	// is measured along p_local.
	_FORCE_INLINE_ void project_range_local(const Vector2 &p_normal, const Vector2 &p_local, real_t p_length,
			const Transform2D &p_transform, const Vector2 &p_origin, real_t &r_min, real_t &r_max) const {
		(void)p_local;
		(void)p_transform;
		real_t d = p_normal.dot(p_origin);
		r_min = d - radius * p_length;
		r_max = d + radius * p_length;
	}

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CIRCLE; }
	bool contains_point(const Vector2 &p_point) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const override {
		shape_2d_project_rounded(*this, p_normal, p_transform, nullptr, r_min, r_max);
	}
	void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
			real_t &r_max) const override {
		Vector2 moved_origin = p_transform.get_origin() + p_cast;
		shape_2d_project_rounded(*this, p_normal, p_transform, &moved_origin, r_min, r_max);
	}
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override {
		r_amount = 1;
		*r_supports = p_normal * radius;
	}
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// Centred on the origin.
class RectangleShape2DSW : public Shape2DSW {
	Vector2 half_extents;

public:
	_FORCE_INLINE_ const Vector2 &get_half_extents() const { return half_extents; }

	// Corner i of four: x negative for even i, y negative for i below 2.
	_FORCE_INLINE_ Vector2 get_corner(int p_idx) const {
		return Vector2(((p_idx & 1) * 2 - 1) * half_extents.x, ((p_idx >> 1) * 2 - 1) * half_extents.y);
	}
	// The interval of the four corners placed at p_placed(i), in corner order.
	template <class Placed>
	static _FORCE_INLINE_ void project_placed(const Vector2 &p_normal, const Placed &p_placed, real_t &r_min, real_t &r_max) {
		r_max = -1e20;
		r_min = 1e20;
		for (int i = 0; i < 4; i++) {
			real_t d = p_normal.dot(p_placed(i));
			if (d > r_max) {
				r_max = d;
			}
			if (d < r_min) {
				r_min = d;
			}
		}
	}

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_RECTANGLE; }
	bool contains_point(const Vector2 &p_point) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const override {
		project_placed(
				p_normal, [&](int p_idx) { return p_transform.xform(get_corner(p_idx)); }, r_min, r_max);
	}
	void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
			real_t &r_max) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override {
		for (int i = 0; i < 2; i++) {
			Vector2 ag;
			ag[i] = 1.0;
			real_t dp = ag.dot(p_normal);
			if (Math::abs(dp) < SHAPE_2D_SUPPORT_BELOW) {
				continue;
			}
			real_t sgn = dp > 0 ? 1.0 : -1.0;
			r_amount = 2;
			r_supports[0][i] = half_extents[i] * sgn;
			r_supports[0][i ^ 1] = half_extents[i ^ 1];
			r_supports[1][i] = half_extents[i] * sgn;
			r_supports[1][i ^ 1] = -half_extents[i ^ 1];
			return;
		}
		r_amount = 1;
		r_supports[0] = Vector2(p_normal.x < 0 ? -half_extents.x : half_extents.x, p_normal.y < 0 ? -half_extents.y : half_extents.y);
	}
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// The rectangle of half size (radius, height / 2) with two circles of radius centred at
// (0, ±height / 2).
class CapsuleShape2DSW : public Shape2DSW {
	real_t radius = 0;
	real_t height = 0;

public:
	_FORCE_INLINE_ real_t get_radius() const { return radius; }
	_FORCE_INLINE_ real_t get_height() const { return height; }

	// The interval with p_transform's basis and the origin at p_origin, where p_local is
	// p_normal taken into local space by the transposed basis and p_length its length.
	_FORCE_INLINE_ void project_range_local(const Vector2 &p_normal, const Vector2 &p_local, real_t p_length,
			const Transform2D &p_transform, const Vector2 &p_origin, real_t &r_min, real_t &r_max) const {
		Vector2 n = shape_2d_unit(p_local, p_length);
		real_t h = (n.y > 0) ? height : -height;
		n *= radius;
		n.y += h * 0.5f;
		r_max = p_normal.dot(p_transform.basis_xform(n) + p_origin);
		r_min = p_normal.dot(p_transform.basis_xform(-n) + p_origin);
		if (r_max < r_min) {
			SWAP(r_max, r_min);
		}
	}

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CAPSULE; }
	bool contains_point(const Vector2 &p_point) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const override {
		shape_2d_project_rounded(*this, p_normal, p_transform, nullptr, r_min, r_max);
	}
	void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
			real_t &r_max) const override {
		Vector2 moved_origin = p_transform.get_origin() + p_cast;
		shape_2d_project_rounded(*this, p_normal, p_transform, &moved_origin, r_min, r_max);
	}
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override {
		Vector2 n = p_normal;
		real_t d = n.y;
		if (Math::abs(d) < SHAPE_2D_ACROSS_BELOW) {
			// Side: the flat direction picks the side, both ends of it are supports.
			n.y = 0;
			n = n.normalized();
			n *= radius;
			r_amount = 2;
			r_supports[0] = n;
			r_supports[0].y += height * 0.5f;
			r_supports[1] = n;
			r_supports[1].y -= height * 0.5f;
		} else {
			real_t h = (d > 0) ? height : -height;
			n *= radius;
			n.y += h * 0.5f;
			r_amount = 1;
			*r_supports = n;
		}
	}
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// A convex outline; each vertex carries the unit normal of the edge that starts at it.
class ConvexPolygonShape2DSW : public Shape2DSW {
public:
	struct Point {
		Vector2 pos;
		Vector2 normal;
	};
	// The solver's pair tests grow with the product of two polygons' vertex counts: an
	// outline past this is refused rather than stalling every pair it joins.
	static constexpr int MAX_POINTS = 8192;

private:
	Point *points = nullptr;
	int point_count = 0;

	void _free_points();

public:
	_FORCE_INLINE_ int get_point_count() const { return point_count; }
	_FORCE_INLINE_ const Point *get_points() const { return points; }
	_FORCE_INLINE_ const Vector2 &get_point(int p_idx) const { return points[p_idx].pos; }
	_FORCE_INLINE_ const Vector2 &get_segment_normal(int p_idx) const { return points[p_idx].normal; }

	// The interval of p_count (at least one) vertices placed at p_placed(i), in stored order.
	template <class Placed>
	static _FORCE_INLINE_ void project_placed(const Vector2 &p_normal, int p_count, const Placed &p_placed, real_t &r_min,
			real_t &r_max) {
		r_min = r_max = p_normal.dot(p_placed(0));
		for (int i = 1; i < p_count; i++) {
			real_t d = p_normal.dot(p_placed(i));
			if (d > r_max) {
				r_max = d;
			}
			if (d < r_min) {
				r_min = d;
			}
		}
	}

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CONVEX_POLYGON; }
	bool contains_point(const Vector2 &p_point) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const override {
		if (!points || point_count <= 0) {
			r_min = r_max = 0;
			return;
		}
		project_placed(
				p_normal, point_count, [&](int p_idx) { return p_transform.xform(points[p_idx].pos); }, r_min, r_max);
	}
	void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
			real_t &r_max) const override;
	// Defined here so that the separating-axis routines, which know the type, have it in line.
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override {
		int support_idx = -1;
		real_t d = -1e10;
		r_amount = 0;

		for (int i = 0; i < point_count; i++) {
			// No absolute value: only the edge facing the direction is a two-point support.
			if (points[i].normal.dot(p_normal) > SHAPE_2D_SUPPORT_ABOVE) {
				r_amount = 2;
				r_supports[0] = points[i].pos;
				r_supports[1] = points[i + 1 < point_count ? i + 1 : 0].pos;
				return;
			}
			real_t ld = p_normal.dot(points[i].pos);
			if (ld > d) {
				support_idx = i;
				d = ld;
			}
		}

		ERR_FAIL_COND(support_idx == -1);
		r_amount = 1;
		r_supports[0] = points[support_idx].pos;
	}
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	ConvexPolygonShape2DSW() {}
	~ConvexPolygonShape2DSW() override;
};

class ConcaveShape2DSW : public Shape2DSW {
public:
	// Called with a temporary shape valid only during the call.
	typedef void (*Callback)(void *p_userdata, Shape2DSW *p_convex);

	bool is_concave() const override { return true; }
	// Every part whose bounds overlap the local rectangle, through p_callback.
	virtual void cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const = 0;
	// A concave shape defines no interval: nothing asks it for one.
	virtual void project_range_cast_concave(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform,
			real_t &r_min, real_t &r_max) const {
		(void)p_cast;
		(void)p_normal;
		(void)p_transform;
		(void)r_min;
		(void)r_max;
	}
};

// A soup of segments over its own bounding-rectangle tree.
class ConcavePolygonShape2DSW : public ConcaveShape2DSW {
public:
	struct Segment {
		int points[2];
	};
	struct BVH {
		Rect2 aabb;
		int left; // −1 at a leaf
		int right; // the segment index at a leaf
	};

private:
	Vector<Segment> segments;
	Vector<Vector2> points;
	Vector<BVH> bvh;
	int bvh_depth = 1;

	int _generate_bvh(BVH *p_items, int p_count, int p_depth);

public:
	_FORCE_INLINE_ int get_segment_count() const { return segments.size(); }
	_FORCE_INLINE_ const Vector<Segment> &get_segments() const { return segments; }
	_FORCE_INLINE_ const Vector<Vector2> &get_points() const { return points; }
	_FORCE_INLINE_ const Vector<BVH> &get_bvh() const { return bvh; }
	_FORCE_INLINE_ int get_bvh_depth() const { return bvh_depth; }

	Physics2DServer::ShapeType get_type() const override { return Physics2DServer::SHAPE_CONCAVE_POLYGON; }
	bool contains_point(const Vector2 &p_point) const override;
	void project_range(const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min, real_t &r_max) const override;
	void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Transform2D &p_transform, real_t &r_min,
			real_t &r_max) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	void cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const override;
};

#endif // ZARVO_SHAPE_2D_SW_H
