#ifndef ZARVO_PHYSICS_DIRECT_SPACE_STATE_H
#define ZARVO_PHYSICS_DIRECT_SPACE_STATE_H

// The queries a 3D physics space answers directly, outside the physics step. A server's
// space overrides them; this base answers for a world without one, where nothing exists
// to be found.

#include "core/array.h"
#include "core/dictionary.h"
#include "core/math/transform.h"
#include "core/math/vector3.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/set.h"

class Resource;

// What a script's shape query is made of: the shape by handle, its placement and margin,
// and the filter. The record keeps only the shape's handle, never the resource, so one
// query can serve several spaces and outlive the shape (its handle then names nothing,
// and the query reports that when it is used).
class PhysicsShapeQueryParameters : public Reference {
	ZARVO_CLASS(PhysicsShapeQueryParameters, Reference);

	RID shape_rid;
	Transform transform;
	real_t margin = 0;
	Set<RID> exclude;
	uint32_t collision_mask = 0x7FFFFFFF;
	bool collide_with_bodies = true;
	bool collide_with_areas = false;

protected:
	static void register_methods();

public:
	void set_shape(const Ref<Resource> &p_shape);
	void set_shape_rid(const RID &p_shape) { shape_rid = p_shape; }
	RID get_shape_rid() const { return shape_rid; }
	void set_transform(const Transform &p_transform) { transform = p_transform; }
	Transform get_transform() const { return transform; }
	void set_margin(real_t p_margin) { margin = p_margin; }
	real_t get_margin() const { return margin; }
	void set_collision_mask(int p_collision_mask) { collision_mask = uint32_t(p_collision_mask); }
	int get_collision_mask() const { return int(collision_mask); }
	// Duplicates collapse; the getter lists the handles in ascending order.
	void set_exclude(const Vector<RID> &p_exclude);
	Array get_exclude() const;
	const Set<RID> &get_exclude_set() const { return exclude; }
	void set_collide_with_bodies(bool p_enable) { collide_with_bodies = p_enable; }
	bool is_collide_with_bodies_enabled() const { return collide_with_bodies; }
	void set_collide_with_areas(bool p_enable) { collide_with_areas = p_enable; }
	bool is_collide_with_areas_enabled() const { return collide_with_areas; }
	uint32_t get_collision_mask_bits() const { return collision_mask; }
};

class PhysicsDirectSpaceState : public Object {
	ZARVO_CLASS(PhysicsDirectSpaceState, Object);

	// The script forms of the queries: results as dictionaries and arrays.
	Dictionary _intersect_ray(const Vector3 &p_from, const Vector3 &p_to, const Vector<RID> &p_exclude, uint32_t p_collision_mask,
			bool p_collide_with_bodies, bool p_collide_with_areas);
	Array _intersect_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results);
	Array _cast_motion(const Ref<PhysicsShapeQueryParameters> &p_shape_query, const Vector3 &p_motion);
	Array _collide_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results);
	Dictionary _get_rest_info(const Ref<PhysicsShapeQueryParameters> &p_shape_query);

protected:
	static void register_methods();

public:
	// The most results one script query asks for; more is refused before any buffer is
	// made for them.
	static constexpr int MAX_SCRIPT_QUERY_RESULTS = 4096;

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

// A result list for scripts; nothing makes one, so scripts see the class only.
class PhysicsShapeQueryResult : public Reference {
	ZARVO_CLASS(PhysicsShapeQueryResult, Reference);

	Vector<PhysicsDirectSpaceState::ShapeResult> result;

protected:
	static void register_methods();

public:
	int get_result_count() const { return result.size(); }
	RID get_result_rid(int p_idx) const;
	ObjectID get_result_object_id(int p_idx) const;
	Object *get_result_object(int p_idx) const;
	int get_result_object_shape(int p_idx) const;
};

#endif // ZARVO_PHYSICS_DIRECT_SPACE_STATE_H
