#ifndef ZARVO_PHYSICS_2D_DIRECT_SPACE_STATE_H
#define ZARVO_PHYSICS_2D_DIRECT_SPACE_STATE_H

// The queries a 2D physics space answers directly, outside the physics step: what
// contains a point, what a ray hits first, what a shape overlaps, how far it can move,
// where it touches and where it would rest. Engine code calls the virtual operations with
// native records; scripts call the wrappers below, which build arrays and dictionaries.
// The operations of this base find nothing: a space's own state answers them. Worlds keep
// one of these as the state of a world without a space.

#include "core/array.h"
#include "core/dictionary.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"

class Physics2DShapeQueryParameters;

class Physics2DDirectSpaceState : public Object {
	ZARVO_CLASS(Physics2DDirectSpaceState, Object);

public:
	// The largest result buffer a script query asks for: a cull never yields more
	// candidates than this, so nothing a query could find is lost.
	static constexpr int MAX_SCRIPT_RESULTS = 2048;

	struct RayResult {
		Vector2 position;
		Vector2 normal;
		RID rid;
		ObjectID collider_id = 0;
		Object *collider = nullptr;
		int shape = 0;
		Variant metadata;
	};

	struct ShapeResult {
		RID rid;
		ObjectID collider_id = 0;
		Object *collider = nullptr;
		int shape = 0;
		Variant metadata;
	};

	struct ShapeRestInfo {
		Vector2 point;
		Vector2 normal;
		RID rid;
		ObjectID collider_id = 0;
		int shape = 0;
		Vector2 linear_velocity; // Of the object hit, at the point.
		Variant metadata;
	};

protected:
	static void register_methods();

	// The script wrappers: sizes arrive in 64 bits, a negative one gives an empty
	// result and a larger one than MAX_SCRIPT_RESULTS is clamped to it.
	Array _intersect_point_impl(const Vector2 &p_point, int64_t p_max_results, const Vector<RID> &p_exclude,
			uint32_t p_layers, bool p_collide_with_bodies, bool p_collide_with_areas, bool p_filter_by_canvas,
			ObjectID p_canvas_instance_id);

public:
	Array _intersect_point(const Vector2 &p_point, int64_t p_max_results, const Vector<RID> &p_exclude, uint32_t p_layers,
			bool p_collide_with_bodies, bool p_collide_with_areas);
	Array _intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id, int64_t p_max_results,
			const Vector<RID> &p_exclude, uint32_t p_layers, bool p_collide_with_bodies, bool p_collide_with_areas);
	Dictionary _intersect_ray(const Vector2 &p_from, const Vector2 &p_to, const Vector<RID> &p_exclude, uint32_t p_layers,
			bool p_collide_with_bodies, bool p_collide_with_areas);
	Array _intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int64_t p_max_results);
	Array _cast_motion(const Ref<Physics2DShapeQueryParameters> &p_shape_query);
	Array _collide_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int64_t p_max_results);
	Dictionary _get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_shape_query);

	// The first hit along the segment, nearest to p_from.
	virtual bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_layer = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false);

	// The shapes that contain p_point and pass the mask and the body and area choice, at
	// most p_result_max of them; returns how many were written.
	virtual int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_layer = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false, bool p_pick_point = false);
	// Only objects attached to the canvas p_canvas_instance_id.
	virtual int intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id, ShapeResult *r_results,
			int p_result_max, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_layer = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false, bool p_pick_point = false);

	virtual int intersect_shape(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
			ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude = Set<RID>(),
			uint32_t p_collision_layer = 0xFFFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false);

	// The fractions of p_motion at which the shape still meets nothing (safe) and first
	// meets something (unsafe); both 1 when nothing is in the way.
	virtual bool cast_motion(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
			real_t &r_closest_safe, real_t &r_closest_unsafe, const Set<RID> &p_exclude = Set<RID>(),
			uint32_t p_collision_layer = 0xFFFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false);

	// r_results has room for 2 × p_result_max points, written as (on the shape, on the
	// object) pairs.
	virtual bool collide_shape(const RID &p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion,
			real_t p_margin, Vector2 *r_results, int p_result_max, int &r_result_count,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_layer = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false);

	// The deepest contact of the shape.
	virtual bool rest_info(const RID &p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion, real_t p_margin,
			ShapeRestInfo *r_info, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_layer = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false);
};

// What a script shape query asks: the shape, where it is and how it moves, and the
// filter.
class Physics2DShapeQueryParameters : public Reference {
	ZARVO_CLASS(Physics2DShapeQueryParameters, Reference);

	friend class Physics2DDirectSpaceState;

	RID shape;
	Transform2D transform;
	Vector2 motion;
	real_t margin = 0;
	Set<RID> exclude;
	uint32_t collision_layer = 0x7FFFFFFF;
	bool collide_with_bodies = true;
	bool collide_with_areas = false;

protected:
	static void register_methods();

public:
	// Keeps the resource's handle, not the resource.
	void set_shape(const Ref<Resource> &p_shape);
	void set_shape_rid(const RID &p_shape) { shape = p_shape; }
	RID get_shape_rid() const { return shape; }
	void set_transform(const Transform2D &p_transform) { transform = p_transform; }
	Transform2D get_transform() const { return transform; }
	void set_motion(const Vector2 &p_motion) { motion = p_motion; }
	Vector2 get_motion() const { return motion; }
	void set_margin(float p_margin) { margin = p_margin; }
	float get_margin() const { return margin; }
	void set_collision_layer(int p_layer) { collision_layer = uint32_t(p_layer); }
	int get_collision_layer() const { return int(collision_layer); }
	// Duplicates collapse.
	void set_exclude(const Vector<RID> &p_exclude);
	// In the set's order.
	Array get_exclude() const;
	void set_collide_with_bodies(bool p_enable) { collide_with_bodies = p_enable; }
	bool is_collide_with_bodies_enabled() const { return collide_with_bodies; }
	void set_collide_with_areas(bool p_enable) { collide_with_areas = p_enable; }
	bool is_collide_with_areas_enabled() const { return collide_with_areas; }
};

// A read-only list of shape results. Nothing in the engine fills one; scripts can only
// read it.
class Physics2DShapeQueryResult : public Reference {
	ZARVO_CLASS(Physics2DShapeQueryResult, Reference);

	friend class Physics2DDirectSpaceState;

	Vector<Physics2DDirectSpaceState::ShapeResult> result;

	int size() const { return result.size(); }

protected:
	static void register_methods();

public:
	int get_result_count() const { return result.size(); }
	// A bad index is reported and gives an empty value.
	RID get_result_rid(int p_index) const;
	ObjectID get_result_object_id(int p_index) const;
	Object *get_result_object(int p_index) const;
	int get_result_object_shape(int p_index) const;
};

#endif // ZARVO_PHYSICS_2D_DIRECT_SPACE_STATE_H
