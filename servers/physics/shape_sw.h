#ifndef ZARVO_SHAPE_SW_H
#define ZARVO_SHAPE_SW_H

// The collision shapes of the built-in 3D physics engine. Every query works in the shape's
// local frame except project_range, which is given the shape-to-world transform; every
// query is const and allocates nothing, because the narrow phase calls them in its
// innermost loops.

#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/transform.h"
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

#endif // ZARVO_SHAPE_SW_H
