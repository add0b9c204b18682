#ifndef ZARVO_SHAPE_SW_H
#define ZARVO_SHAPE_SW_H

// The collision shapes of the built-in 3D physics engine. Every query works in the shape's
// local frame except project_range, which is given the shape-to-world transform; every
// query is const and allocates nothing, because the narrow phase calls them in its
// innermost loops.

#include <cmath>
#include <cstdint>

#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/convex_mesh_data.h"
#include "core/math/transform.h"
#include "core/pool_vector.h"
#include "core/rid.h"
#include "core/variant.h"
#include "servers/physics_server.h"

class ShapeSW;

// What a shape calls back: the collision objects that hold it in their shape entries.
class ShapeOwnerSW : public RID_Data {
public:
	// The shape's geometry changed.
	virtual void shape_changed() = 0;
	// Drops every shape entry that holds p_shape.
	virtual void remove_shape(ShapeSW *p_shape) = 0;

	~ShapeOwnerSW() override {}
};

// The kind of feature get_supports describes. The contact generation indexes a 4 by 4
// table by two kinds, so the values are fixed.
enum SupportKind : int32_t {
	SUPPORT_POINT, // One extreme point.
	SUPPORT_EDGE, // A segment: both end points.
	SUPPORT_FACE, // A planar polygon, three or more corners in order around it.
	SUPPORT_CIRCLE // A disk: centre, centre + radius along X, centre + radius along Z.
};

class ShapeSW : public RID_Data {
	RID self;
	AABB aabb;
	bool configured = false;
	real_t custom_solver_bias = 0;

	// Each owner with the number of its shape entries that hold this shape, in pointer
	// order: configure tells them in that order.
	Map<ShapeOwnerSW *, int> owners;

protected:
	// Stores the local box and tells every owner once, on every call.
	void configure(const AABB &p_aabb);

public:
	// The shape's volume; the base takes its bounding box's.
	virtual real_t get_area() const { return aabb.get_area(); }

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	virtual PhysicsServer::ShapeType get_type() const = 0;

	_FORCE_INLINE_ AABB get_aabb() const { return aabb; }
	_FORCE_INLINE_ bool is_configured() const { return configured; }

	virtual bool is_concave() const { return false; }

	// The interval of dot(p_normal, x) over the shape placed by p_transform.
	virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const = 0;
	// A point of the shape farthest along p_normal; the base asks get_supports for one.
	virtual Vector3 get_support(const Vector3 &p_normal) const;
	// The feature facing p_normal, into room for p_max points; r_amount 0 means none (then
	// r_type is not written).
	virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const = 0;
	// The nearest point of the solid shape; p_point itself when it lies inside.
	virtual Vector3 get_closest_point_to(const Vector3 &p_point) const = 0;
	// On a hit, the first hit point and the surface normal there; on a miss the outputs are
	// left as they were.
	virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const = 0;
	// Whether p_point lies strictly inside.
	virtual bool intersect_point(const Vector3 &p_point) const = 0;
	virtual Vector3 get_moment_of_inertia(real_t p_mass) const = 0;

	virtual void set_data(const Variant &p_data) = 0;
	virtual Variant get_data() const = 0;

	_FORCE_INLINE_ void set_custom_bias(real_t p_bias) { custom_solver_bias = p_bias; }
	_FORCE_INLINE_ real_t get_custom_bias() const { return custom_solver_bias; }

	void add_owner(ShapeOwnerSW *p_owner);
	void remove_owner(ShapeOwnerSW *p_owner);
	bool is_owner(ShapeOwnerSW *p_owner) const;
	const Map<ShapeOwnerSW *, int> &get_owners() const;

	ShapeSW() {}
	ShapeSW(const ShapeSW &) = delete;
	ShapeSW &operator=(const ShapeSW &) = delete;
	~ShapeSW() override;
};

// A shape never tested whole: cull splits it into convex pieces on demand.
class ConcaveShapeSW : public ShapeSW {
public:
	// p_convex is a temporary piece, valid only during the call.
	typedef void (*Callback)(void *p_userdata, ShapeSW *p_convex);

	bool is_concave() const override { return true; }
	// Calls p_callback for every piece whose bounds overlap p_local_aabb.
	virtual void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const = 0;
};

class PlaneShapeSW : public ShapeSW {
	Plane plane;

public:
	Plane get_plane() const { return plane; }

	real_t get_area() const override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_PLANE; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const override;
	Vector3 get_closest_point_to(const Vector3 &p_point) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &p_point) const override;
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// Runs from the origin along local +Z.
class RayShapeSW : public ShapeSW {
	real_t length = 1;
	bool slips_on_slope = false;

public:
	real_t get_length() const { return length; }
	bool get_slips_on_slope() const { return slips_on_slope; }

	real_t get_area() const override { return 0; }
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_RAY; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const override;
	Vector3 get_closest_point_to(const Vector3 &p_point) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &p_point) const override;
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

class SphereShapeSW : public ShapeSW {
	real_t radius = 0;

public:
	real_t get_radius() const { return radius; }

	real_t get_area() const override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_SPHERE; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const override;
	Vector3 get_closest_point_to(const Vector3 &p_point) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &p_point) const override;
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

class BoxShapeSW : public ShapeSW {
	Vector3 half_extents;

public:
	const Vector3 &get_half_extents() const { return half_extents; }

	real_t get_area() const override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_BOX; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const override;
	Vector3 get_closest_point_to(const Vector3 &p_point) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &p_point) const override;
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	// get_supports, inlined where a box pair places its contact points.
	_FORCE_INLINE_ void get_supports_in_line(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const {
		static constexpr int next[3] = { 1, 2, 0 };
		static constexpr int next2[3] = { 2, 0, 1 };

		for (int i = 0; i < 3; i++) {
			const real_t dot = p_normal[i];
			if (!(std::fabs(double(dot)) > 0.9998)) {
				continue;
			}
			if (p_max < 4) {
				single_support(p_normal, p_max, r_supports, r_amount, r_type);
				return;
			}
			r_amount = 4;
			r_type = SUPPORT_FACE;
			const int a = next[i];
			const int b = next2[i];
			static constexpr real_t signs_a[4] = { -1, 1, 1, -1 };
			static constexpr real_t signs_b[4] = { 1, 1, -1, -1 };
			// The far face is the near one negated, kept in order around it as seen from
			// outside: its corner k is the negated near corner 3 - k. Each corner is made in
			// registers and written once, in its place: a point written a coordinate at a
			// time, or negated once stored, waits for its stores when read whole.
			const bool far = dot < 0;
			const real_t h_i = far ? -half_extents[i] : half_extents[i];
			for (int k = 0; k < 4; k++) {
				const int q = far ? 3 - k : k;
				const real_t h_a = (signs_a[q] < 0) != far ? -half_extents[a] : half_extents[a];
				const real_t h_b = (signs_b[q] < 0) != far ? -half_extents[b] : half_extents[b];
				const auto coordinate = [&](int p_axis) { return p_axis == i ? h_i : (p_axis == a ? h_a : h_b); };
				r_supports[k] = Vector3(coordinate(0), coordinate(1), coordinate(2));
			}
			return;
		}

		for (int i = 0; i < 3; i++) {
			if (!(std::fabs(double(p_normal[i])) < 0.0002) || p_max < 2) {
				continue;
			}
			r_amount = 2;
			r_type = SUPPORT_EDGE;
			// The edge along axis i on the normal's side of the other two, by coordinate.
			const real_t x = i != 0 && p_normal.x < 0 ? -half_extents.x : half_extents.x;
			const real_t y = i != 1 && p_normal.y < 0 ? -half_extents.y : half_extents.y;
			const real_t z = i != 2 && p_normal.z < 0 ? -half_extents.z : half_extents.z;
			r_supports[0] = Vector3(x, y, z);
			r_supports[1] = Vector3(i == 0 ? -x : x, i == 1 ? -y : y, i == 2 ? -z : z);
			return;
		}

		single_support(p_normal, p_max, r_supports, r_amount, r_type);
	}

private:
	// A corner as the only support, for callers that leave no room for the whole feature.
	_FORCE_INLINE_ void single_support(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const {
		if (p_max < 1) {
			r_amount = 0;
			return;
		}
		r_supports[0] = Vector3(p_normal.x < 0 ? -half_extents.x : half_extents.x, p_normal.y < 0 ? -half_extents.y : half_extents.y,
				p_normal.z < 0 ? -half_extents.z : half_extents.z);
		r_amount = 1;
		r_type = SUPPORT_POINT;
	}
};

// The points within radius of the segment along local Z; height excludes the caps.
class CapsuleShapeSW : public ShapeSW {
	real_t height = 0;
	real_t radius = 0;

public:
	real_t get_height() const { return height; }
	real_t get_radius() const { return radius; }

	// get_support in line, for the solvers that ask for many supports a query.
	_FORCE_INLINE_ Vector3 support_point(const Vector3 &p_normal) const {
		Vector3 n = p_normal * radius;
		n.z += (p_normal.z > 0 ? height : -height) * 0.5f;
		return n;
	}

	real_t get_area() const override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CAPSULE; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const override;
	Vector3 get_closest_point_to(const Vector3 &p_point) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &p_point) const override;
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// The solid cylinder around local Y, from -height/2 to +height/2.
class CylinderShapeSW : public ShapeSW {
	real_t height = 0;
	real_t radius = 0;

public:
	real_t get_height() const { return height; }
	real_t get_radius() const { return radius; }

	// get_support in line, for the solvers that ask for many supports a query.
	_FORCE_INLINE_ Vector3 support_point(const Vector3 &p_normal) const {
		const real_t h = p_normal.y > 0 ? height : -height;
		const real_t s = Math::sqrt(p_normal.x * p_normal.x + p_normal.z * p_normal.z);
		if (std::fabs(double(s)) < 1e-5) {
			return Vector3(radius, h * 0.5f, 0);
		}
		return Vector3(p_normal.x * radius / s, h * 0.5f, p_normal.z * radius / s);
	}

	real_t get_area() const override;
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CYLINDER; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const override;
	Vector3 get_closest_point_to(const Vector3 &p_point) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &p_point) const override;
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// The convex hull of a set of points.
class ConvexPolygonShapeSW : public ShapeSW {
	ConvexMeshData mesh;

	void _setup(const Vector<Vector3> &p_vertices);

public:
	// More points are refused: the hull build would take too long to be a shape's data.
	static constexpr int MAX_POINTS = 1 << 16;

	const ConvexMeshData &get_mesh() const { return mesh; }

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONVEX_POLYGON; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const override;
	Vector3 get_closest_point_to(const Vector3 &p_point) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &p_point) const override;
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// Projections the narrow phase calls per candidate axis, inline so the calls it names
// directly cost nothing.

inline void SphereShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	const real_t d = p_normal.dot(p_transform.origin);
	// The scale of the placed sphere along the direction.
	const Vector3 local(p_normal.dot(p_transform.basis.get_axis(0)), p_normal.dot(p_transform.basis.get_axis(1)),
			p_normal.dot(p_transform.basis.get_axis(2)));
	const real_t scale = local.length();
	r_min = d - radius * scale;
	r_max = d + radius * scale;
}

inline void BoxShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	const Vector3 local(p_normal.dot(p_transform.basis.get_axis(0)), p_normal.dot(p_transform.basis.get_axis(1)),
			p_normal.dot(p_transform.basis.get_axis(2)));
	const real_t length = std::fabs(local.x) * half_extents.x + std::fabs(local.y) * half_extents.y +
			std::fabs(local.z) * half_extents.z;
	const real_t distance = p_normal.dot(p_transform.origin);
	r_min = distance - length;
	r_max = distance + length;
}

inline void CapsuleShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	const Vector3 local = Vector3(p_normal.dot(p_transform.basis.get_axis(0)), p_normal.dot(p_transform.basis.get_axis(1)),
			p_normal.dot(p_transform.basis.get_axis(2)))
								  .normalized();
	const real_t h = local.z > 0 ? height : -height;
	Vector3 n = local * radius;
	n.z += h * 0.5f;
	r_max = p_normal.dot(p_transform.xform(n));
	r_min = p_normal.dot(p_transform.xform(-n));
}

inline void ConvexPolygonShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	const int vertex_count = mesh.vertices.size();
	if (vertex_count == 0) {
		// No points: an empty range at the origin rather than whatever the caller held.
		r_min = 0;
		r_max = 0;
		return;
	}
	const Vector3 *vrts = mesh.vertices.ptr();
	for (int i = 0; i < vertex_count; i++) {
		const real_t d = p_normal.dot(p_transform.xform(vrts[i]));
		if (i == 0 || d > r_max) {
			r_max = d;
		}
		if (i == 0 || d < r_min) {
			r_min = d;
		}
	}
}

// One triangle of a concave shape, refilled by its queries for each face in turn.
class FaceShapeSW : public ShapeSW {
public:
	Vector3 normal;
	Vector3 vertex[3];

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONCAVE_POLYGON; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const override;
	Vector3 get_closest_point_to(const Vector3 &p_point) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void set_data(const Variant &) override {}
	Variant get_data() const override { return Variant(); }

	FaceShapeSW();
};

// Another shape swept along a motion given in that shape's frame; only its supports and
// ranges are meaningful.
class MotionShapeSW : public ShapeSW {
public:
	ShapeSW *shape = nullptr;
	Vector3 motion;

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONVEX_POLYGON; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount, SupportKind &) const override {
		r_amount = 0;
	}
	Vector3 get_closest_point_to(const Vector3 &p_point) const override { return p_point; }
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override {
		return false;
	}
	bool intersect_point(const Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(real_t) const override { return Vector3(); }
	void set_data(const Variant &) override {}
	Variant get_data() const override { return Variant(); }

	MotionShapeSW() { configure(AABB()); }
};

// A static triangle soup with a tree of face boxes over it.
class ConcavePolygonShapeSW : public ConcaveShapeSW {
public:
	struct Face {
		Vector3 normal;
		int indices[3] = { 0, 0, 0 };
	};

	// The face tree, flattened in pre-order: a node's left child is the next entry.
	struct BVH {
		AABB aabb;
		int left = -1;
		int right = -1;
		int face_index = -1;
	};

	// More triangles are refused.
	static constexpr int MAX_FACES = 1 << 21;

private:
	PoolVector<Face> faces;
	PoolVector<Vector3> vertices;
	PoolVector<BVH> bvh;

	struct FaceCullQuery;
	struct SegmentCullQuery;
	void _cull(int p_idx, FaceCullQuery *p_params) const;
	void _cull_segment(int p_idx, SegmentCullQuery *p_params) const;
	void _setup(const PoolVector<Vector3> &p_faces);

public:
	const PoolVector<BVH> &get_bvh() const { return bvh; }
	int get_face_count() const { return faces.size(); }

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONCAVE_POLYGON; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount, SupportKind &) const override {
		r_amount = 0;
	}
	Vector3 get_closest_point_to(const Vector3 &) const override { return Vector3(); }
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// Terrain: a grid of heights one unit apart along x and z, centred on the origin.
class HeightMapShapeSW : public ConcaveShapeSW {
	PoolVector<real_t> heights;
	int width = 0;
	int depth = 0;
	Vector3 center_offset;

	_FORCE_INLINE_ Vector3 _get_point(const real_t *p_heights, int p_x, int p_z) const;
	void _get_cell(const real_t *p_heights, int p_x, int p_z, int p_triangle, FaceShapeSW &r_face) const;
	void _quantize_point(const Vector3 &p_point, int r_out[3]) const;
	bool _cell_segment_test(const real_t *p_heights, int p_x, int p_z, const Vector3 &p_begin, const Vector3 &p_end, FaceShapeSW &r_face,
			Vector3 &r_point, Vector3 &r_normal) const;

public:
	// Larger grids are refused.
	static constexpr int64_t MAX_SAMPLES = int64_t(1) << 26;

	int get_width() const { return width; }
	int get_depth() const { return depth; }

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_HEIGHTMAP; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount, SupportKind &) const override {
		r_amount = 0;
	}
	Vector3 get_closest_point_to(const Vector3 &) const override { return Vector3(); }
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const override;
	bool intersect_point(const Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(real_t p_mass) const override;
	void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

#endif // ZARVO_SHAPE_SW_H
