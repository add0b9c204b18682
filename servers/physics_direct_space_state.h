#ifndef ZARVO_PHYSICS_DIRECT_SPACE_STATE_H
#define ZARVO_PHYSICS_DIRECT_SPACE_STATE_H

// The queries a 3D physics space answers directly, outside the physics step. A server's
// space overrides them; this base answers for a world without one, where nothing exists
// to be found.

#include "core/math/transform.h"
#include "core/math/vector3.h"
#include "core/object.h"
#include "core/rid.h"
#include "core/set.h"

class PhysicsDirectSpaceState : public Object {
	ZARVO_CLASS(PhysicsDirectSpaceState, Object);

public:
	struct ShapeResult {
		RID rid;
		ObjectID collider_id = 0;
		Object *collider = nullptr;
		int shape = 0;
	};

	struct RayResult {
		Vector3 position;
		Vector3 normal;
		RID rid;
		ObjectID collider_id = 0;
		Object *collider = nullptr;
		int shape = 0;
	};

	struct ShapeRestInfo {
		Vector3 point;
		Vector3 normal;
		RID rid;
		ObjectID collider_id = 0;
		int shape = 0;
		Vector3 linear_velocity; // The collider's surface velocity at the point.
	};

	// The shapes that contain p_point and pass the mask and the body and area choice, at
	// most p_result_max of them; returns how many were written.
	virtual int intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false) {
		(void)p_point, (void)r_results, (void)p_result_max, (void)p_exclude, (void)p_collision_mask;
		(void)p_collide_with_bodies, (void)p_collide_with_areas;
		return 0;
	}

	// The first hit along the segment; r_result is written only on a hit.
	virtual bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false, bool p_pick_ray = false) {
		(void)p_from, (void)p_to, (void)r_result, (void)p_exclude, (void)p_collision_mask;
		(void)p_collide_with_bodies, (void)p_collide_with_areas, (void)p_pick_ray;
		return false;
	}

	// The shapes the given shape overlaps, at most p_result_max; r_results may be null
	// to count only.
	virtual int intersect_shape(const RID &p_shape, const Transform &p_xform, real_t p_margin, ShapeResult *r_results,
			int p_result_max, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false) {
		(void)p_shape, (void)p_xform, (void)p_margin, (void)r_results, (void)p_result_max, (void)p_exclude;
		(void)p_collision_mask, (void)p_collide_with_bodies, (void)p_collide_with_areas;
		return 0;
	}

	// How far along p_motion the shape moves freely (safe) and where it first touches
	// (unsafe), as fractions; shapes it already touches are ignored.
	virtual bool cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, real_t p_margin,
			real_t &r_closest_safe, real_t &r_closest_unsafe, const Set<RID> &p_exclude = Set<RID>(),
			uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false,
			ShapeRestInfo *r_info = nullptr) {
		(void)p_shape, (void)p_xform, (void)p_motion, (void)p_margin, (void)p_exclude, (void)p_collision_mask;
		(void)p_collide_with_bodies, (void)p_collide_with_areas, (void)r_info;
		r_closest_safe = 1;
		r_closest_unsafe = 1;
		return false;
	}

	// Contact points as pairs (on the shape, on the collider), the deepest p_result_max.
	virtual bool collide_shape(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin, Vector3 *r_results,
			int p_result_max, int &r_result_count, const Set<RID> &p_exclude = Set<RID>(),
			uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false) {
		(void)p_shape, (void)p_shape_xform, (void)p_margin, (void)r_results, (void)p_result_max, (void)p_exclude;
		(void)p_collision_mask, (void)p_collide_with_bodies, (void)p_collide_with_areas;
		r_result_count = 0;
		return false;
	}

	// The deepest contact of the shape, as the collider's point and normal.
	virtual bool rest_info(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin, ShapeRestInfo *r_info,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false) {
		(void)p_shape, (void)p_shape_xform, (void)p_margin, (void)r_info, (void)p_exclude, (void)p_collision_mask;
		(void)p_collide_with_bodies, (void)p_collide_with_areas;
		return false;
	}

	// The point of the object's shapes closest to p_point (p_point itself inside them).
	// Without shapes there is nothing closer than the point itself.
	virtual Vector3 get_closest_point_to_object_volume(const RID &p_object, const Vector3 &p_point) const {
		(void)p_object;
		return p_point;
	}

};

#endif // ZARVO_PHYSICS_DIRECT_SPACE_STATE_H
