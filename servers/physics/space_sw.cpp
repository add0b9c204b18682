/*
 * Holds a space's set of collision objects, turns broad phase overlaps into pair constraints, and
 * answers spatial queries and body movement tests. The queries share one path: the broad phase
 * culls candidates into the space's two parallel arrays, a filter drops the unwanted ones, and the
 * narrow solver tests the rest shape by shape. Those arrays are shared state, so each new cull
 * overwrites the last result. Contact points come back through callbacks that either collect the
 * deepest pairs or keep the single deepest contact. The body tests build on the same pieces and
 * move a trial transform, leaving the body itself where it is.
 */
#include "servers/physics/space_sw.h"

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/physics/area_pair_sw.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/server_lock.h"

// Membership is a set, so adding an object twice is reported and changes nothing. It only records
// the object; pairing is driven separately by the broad phase callbacks.
void SpaceSW::add_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(objects.has(p_object));
	objects.insert(p_object);
}

void SpaceSW::remove_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(!objects.has(p_object));
	objects.erase(p_object);
}

// Called by the broad phase when two shapes start to overlap; the returned constraint is the data
// later handed to _broadphase_unpair. One matching direction is enough: with A's mask 1 and B's
// layer 1 the pair is kept even if B's mask is 0. Null means the pair was filtered out and is not
// counted.
void *SpaceSW::_broadphase_pair(CollisionObjectSW *p_object_A, int p_subindex_A, CollisionObjectSW *p_object_B,
		int p_subindex_B, void *p_self) {
	if (!(p_object_A->get_collision_mask() & p_object_B->get_collision_layer()) &&
			!(p_object_A->get_collision_layer() & p_object_B->get_collision_mask())) {
		return nullptr;
	}
	// Areas first: a body pair keeps the broad phase's order.
	if (p_object_A->get_type() > p_object_B->get_type()) {
		SWAP(p_object_A, p_object_B);
		// The shape indices must be swapped along with the objects, or each index would select a
		// shape of the wrong object.
		SWAP(p_subindex_A, p_subindex_B);
	}
	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	self->collision_pairs++;

	// After the ordering above, a body in A means that B is a body too. The remaining cases have
	// an area in A, so only B's type still needs checking.
	if (p_object_A->get_type() == CollisionObjectSW::TYPE_BODY) {
		return new_object<BodyPairSW>(static_cast<BodySW *>(p_object_A), p_subindex_A, static_cast<BodySW *>(p_object_B),
				p_subindex_B);
	}
	if (p_object_B->get_type() == CollisionObjectSW::TYPE_BODY) {
		return new_object<AreaPairSW>(static_cast<BodySW *>(p_object_B), p_subindex_B, static_cast<AreaSW *>(p_object_A),
				p_subindex_A);
	}
	return new_object<Area2PairSW>(static_cast<AreaSW *>(p_object_B), p_subindex_B, static_cast<AreaSW *>(p_object_A),
			p_subindex_A);
}

void SpaceSW::_broadphase_unpair(CollisionObjectSW *p_object_A, int p_subindex_A, CollisionObjectSW *p_object_B,
		int p_subindex_B, void *p_data, void *p_self) {
	(void)p_object_A;
	(void)p_subindex_A;
	(void)p_object_B;
	(void)p_subindex_B;
	// Pairs that were filtered out carry null and were never added to collision_pairs. Leaving
	// here keeps the counter equal to the number of live constraints.
	if (!p_data) {
		return;
	}
	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	self->collision_pairs--;
	free_object(static_cast<ConstraintSW *>(p_data));
}

// Values are stored as given, without a range check, and a parameter without a case is ignored. A
// new parameter needs a case both here and in get_param, which otherwise answers 0 for it.
void SpaceSW::set_param(PhysicsServer::SpaceParameter p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			contact_recycle_radius = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			contact_max_separation = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			contact_max_allowed_penetration = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			body_linear_velocity_sleep_threshold = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			body_angular_velocity_sleep_threshold = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			body_time_to_sleep = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO:
			body_angular_velocity_damp_ratio = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			constraint_bias = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH:
			test_motion_min_contact_depth = p_value;
			break;
	}
}

real_t SpaceSW::get_param(PhysicsServer::SpaceParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			return contact_recycle_radius;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			return contact_max_separation;
		case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			return contact_max_allowed_penetration;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			return body_linear_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			return body_angular_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			return body_time_to_sleep;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO:
			return body_angular_velocity_damp_ratio;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			return constraint_bias;
		case PhysicsServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH:
			return test_motion_min_contact_depth;
	}
	return 0;
}

// Read as the space is made, so a changed setting reaches the spaces made after it.
static real_t sleep_setting(const char *p_name, double p_default) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	// Without project settings the built-in default is used, so a space can still be constructed.
	if (!settings) {
		return real_t(p_default);
	}
	return real_t(double(settings->define_setting_default(p_name, p_default)));
}

SpaceSW::SpaceSW() {
	body_linear_velocity_sleep_threshold = sleep_setting("physics/3d/sleep_threshold_linear", 0.1);
	body_angular_velocity_sleep_threshold = sleep_setting("physics/3d/sleep_threshold_angular", 0.13962634015954636);
	body_time_to_sleep = sleep_setting("physics/3d/time_before_sleep", 0.5);
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		settings->set_custom_property_info("physics/3d/time_before_sleep",
				PropertyInfo(Variant::REAL, "physics/3d/time_before_sleep", PROPERTY_HINT_RANGE, "0,5,0.01,or_greater"));
	}
	direct_access = new_object<PhysicsDirectSpaceStateSW>();
	// The query object reaches the broad phase and the result arrays through this pointer, so it
	// has to be set before the first query.
	direct_access->space = this;
	broadphase = BroadPhaseSW::create_function();
	// Passing this as the user data is what lets the static callbacks cast p_self back to the
	// space whose counter they change.
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);
}

SpaceSW::~SpaceSW() {
	free_object(broadphase);
	free_object(direct_access);
}

// ---- Queries ----

static _FORCE_INLINE_ bool _can_collide_with(const CollisionObjectSW *p_object, uint32_t p_collision_mask,
		bool p_collide_with_bodies, bool p_collide_with_areas) {
	if (!(p_object->get_collision_layer() & p_collision_mask)) {
		return false;
	}
	if (p_object->get_type() == CollisionObjectSW::TYPE_AREA && !p_collide_with_areas) {
		return false;
	}
	if (p_object->get_type() == CollisionObjectSW::TYPE_BODY && !p_collide_with_bodies) {
		return false;
	}
	return true;
}

// The filter every query but the ray's applies, in its order.
static _FORCE_INLINE_ bool _passes_filter(const CollisionObjectSW *p_object, const Set<RID> &p_exclude,
		uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	// The bit and type tests run first, so the set lookup is made only for objects that pass them.
	return _can_collide_with(p_object, p_collision_mask, p_collide_with_bodies, p_collide_with_areas) &&
			!p_exclude.has(p_object->get_self());
}

// Maps shape coordinates to world coordinates: the shape's offset in its object applies first,
// then the object's own transform. Swapping the factors would place offset shapes wrongly as soon
// as the object is rotated.
static _FORCE_INLINE_ Transform _collider_xform(const CollisionObjectSW *p_object, int p_shape) {
	return p_object->get_transform() * p_object->get_shape_transform(p_shape);
}

// An object is held by id because it may be gone by now; the lookup then gives null instead of a
// dangling pointer. An id of 0 means no object was attached and skips the lookup.
static _FORCE_INLINE_ Object *_live_object(ObjectID p_id) {
	return p_id ? ObjectDB::get_instance(p_id) : nullptr;
}

static void _fill_shape_result(PhysicsDirectSpaceState::ShapeResult &r_result, const CollisionObjectSW *p_object,
		int p_shape) {
	r_result.rid = p_object->get_self();
	r_result.collider_id = p_object->get_instance_id();
	r_result.collider = _live_object(r_result.collider_id);
	r_result.shape = p_shape;
}

// The velocity of a body's surface at a world point; an area's is zero.
static Vector3 _surface_velocity(const CollisionObjectSW *p_object, const Vector3 &p_point) {
	if (p_object->get_type() != CollisionObjectSW::TYPE_BODY) {
		return Vector3();
	}
	const BodySW *body = static_cast<const BodySW *>(p_object);
	// A point off the centre of mass also moves with the spin, by the cross product of angular
	// velocity and offset. With linear velocity (1,0,0), angular (0,0,2) and offset (0,1,0), the
	// spin adds (-2,0,0) and the result is (-1,0,0).
	const Vector3 rel = p_point - (body->get_transform().origin + body->get_center_of_mass());
	return body->get_linear_velocity() + body->get_angular_velocity().cross(rel);
}

// Reports each shape containing the point, so an object with two such shapes fills two entries.
// The search ends once p_result_max entries are written, in the order the broad phase delivered
// them, which is not sorted by distance.
int PhysicsDirectSpaceStateSW::intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max,
		const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	if (space->is_locked()) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"space->locked\" is true. Returned: false");
		return false;
	}
	// Object and shape index sit at the same position in the two arrays, so entry i of one belongs
	// to entry i of the other.
	const int amount = space->get_broadphase()->cull_point(p_point, space->intersection_query_results,
			SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	int cc = 0;
	for (int i = 0; i < amount && cc < p_result_max; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		// The shape tests points in its own coordinates, so the world point is taken there. The
		// affine inverse also undoes scaling, which a plain transpose of the basis would not.
		const Transform inv_xform = (_collider_xform(col_obj, shape_idx)).affine_inverse();
		if (!col_obj->get_shape(shape_idx)->intersect_point(inv_xform.xform(p_point))) {
			continue;
		}
		_fill_shape_result(r_results[cc++], col_obj, shape_idx);
	}
	return cc;
}

// Finds the nearest hit along the segment by testing each candidate and keeping the one with the
// smallest projection on the ray's direction. r_result is written only when something was hit.
bool PhysicsDirectSpaceStateSW::intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result,
		const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas,
		bool p_pick_ray) {
	ServerLock lock;
	if (space->is_locked()) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"space->locked\" is true. Returned: false");
		return false;
	}
	const Vector3 normal = (p_to - p_from).normalized();
	const int amount = space->get_broadphase()->cull_segment(p_from, p_to, space->intersection_query_results,
			SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	bool collided = false;
	Vector3 res_point, res_normal;
	int res_shape = 0;
	const CollisionObjectSW *res_obj = nullptr;
	real_t min_d = 1e10;

	for (int i = 0; i < amount; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_can_collide_with(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		if (p_pick_ray && !col_obj->is_ray_pickable()) {
			continue;
		}
		if (p_exclude.has(col_obj->get_self())) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		// The inverse of object times shape is the shape's inverse times the object's inverse, so
		// the order is reversed here. Both inverses are taken from the object instead of being
		// computed for each candidate.
		const Transform inv_xform = col_obj->get_shape_inv_transform(shape_idx) * col_obj->get_inv_transform();
		const Vector3 local_from = inv_xform.xform(p_from);
		const Vector3 local_to = inv_xform.xform(p_to);

		Vector3 shape_point, shape_normal;
		if (!col_obj->get_shape(shape_idx)->intersect_segment(local_from, local_to, shape_point, shape_normal)) {
			continue;
		}
		const Transform xform = _collider_xform(col_obj, shape_idx);
		shape_point = xform.xform(shape_point);
		// Projecting on the ray's direction orders the hits without subtracting p_from, since that
		// offset is the same for all of them. For a ray from x = 5 to x = 15 with hits at x = 8
		// and x = 12, the values are 8 and 12 and the first wins. On a tie the earlier candidate
		// stays.
		const real_t ld = normal.dot(shape_point);
		if (ld < min_d) {
			min_d = ld;
			res_point = shape_point;
			// Normals go back through the inverse's transpose, right under scaling too.
			res_normal = inv_xform.basis.transposed().xform(shape_normal).normalized();
			res_shape = shape_idx;
			res_obj = col_obj;
			collided = true;
		}
	}

	if (!collided) {
		return false;
	}
	r_result.collider_id = res_obj->get_instance_id();
	r_result.collider = _live_object(r_result.collider_id);
	r_result.normal = res_normal;
	r_result.position = res_point;
	r_result.rid = res_obj->get_self();
	r_result.shape = res_shape;
	return true;
}

// Counts the object shapes that overlap the query shape, up to p_result_max. r_results may be null
// when only the count matters; otherwise it needs room for p_result_max entries.
int PhysicsDirectSpaceStateSW::intersect_shape(const RID &p_shape, const Transform &p_xform, real_t p_margin,
		ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_collision_mask,
		bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	if (p_result_max <= 0) {
		return 0;
	}
	const ShapeSW *shape = shape_owner ? shape_owner->get(p_shape) : nullptr;
	ERR_FAIL_COND_V(!shape, 0);

	const AABB aabb = p_xform.xform(shape->get_aabb());
	const int amount = space->get_broadphase()->cull_aabb(aabb, space->intersection_query_results,
			SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);
	int cc = 0;
	for (int i = 0; i < amount && cc < p_result_max; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		// With no callback the solver only answers whether the shapes touch, which is all this
		// query needs.
		if (!CollisionSolverSW::solve_static(shape, p_xform, col_obj->get_shape(shape_idx),
					_collider_xform(col_obj, shape_idx), nullptr, nullptr, nullptr, p_margin)) {
			continue;
		}
		if (r_results) {
			_fill_shape_result(r_results[cc], col_obj, shape_idx);
		}
		cc++;
	}
	return cc;
}

// Finds how far the shape can travel along p_motion, as fractions from 0 to 1: r_closest_safe is
// still free and r_closest_unsafe already hits. Both are 1 when nothing limits the motion, and the
// return value is true in that case too; false means the shape was not found. r_info, if given, is
// written only when a collider limits the motion.
bool PhysicsDirectSpaceStateSW::cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion,
		real_t p_margin, real_t &r_closest_safe, real_t &r_closest_unsafe, const Set<RID> &p_exclude,
		uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas, ShapeRestInfo *r_info) {
	ServerLock lock;
	ShapeSW *shape = shape_owner ? shape_owner->get(p_shape) : nullptr;
	ERR_FAIL_COND_V(!shape, false);

	AABB aabb = p_xform.xform(shape->get_aabb());
	// The box joins the start and end positions, so the broad phase also returns what lies between
	// them and not just what is near either end.
	aabb = aabb.merge(AABB(aabb.position + p_motion, aabb.size));
	aabb = aabb.grow(p_margin);

	const int amount = space->get_broadphase()->cull_aabb(aabb, space->intersection_query_results,
			SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	real_t best_safe = 1;
	real_t best_unsafe = 1;
	if (amount == 0) {
		r_closest_safe = best_safe;
		r_closest_unsafe = best_unsafe;
		return true;
	}

	const Transform xform_inv = p_xform.affine_inverse();
	MotionShapeSW mshape;
	mshape.shape = shape;
	// The swept shape is placed with p_xform, so its motion has to be expressed in the query
	// shape's own axes. Only the basis is used because a motion is a direction and must not be
	// shifted by the origin.
	mshape.motion = xform_inv.basis.xform(p_motion);

	bool best_first = true;
	Vector3 closest_A, closest_B;

	for (int i = 0; i < amount; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		const Transform col_obj_xform = _collider_xform(col_obj, shape_idx);
		const ShapeSW *col_shape = col_obj->get_shape(shape_idx);

		Vector3 point_A, point_B;
		// Apart over the whole motion: nothing to limit.
		if (CollisionSolverSW::solve_distance(&mshape, p_xform, col_shape, col_obj_xform, point_A, point_B, aabb)) {
			continue;
		}
		// A concave query shape never limits the motion.
		if (shape->is_concave()) {
			continue;
		}
		// Already touching at the start: ignored.
		if (!CollisionSolverSW::solve_distance(shape, p_xform, col_shape, col_obj_xform, point_A, point_B, aabb)) {
			continue;
		}

		real_t low = 0;
		real_t hi = 1;
		// Eight halvings narrow the interval to 1/256 of the motion, with low always free and hi
		// always hitting. For a contact at 0.3, the first steps try 0.5 (hit), 0.25 (free) and
		// 0.375 (hit), and the search ends with low = 76/256 = 0.296875 and hi = 77/256 =
		// 0.30078125.
		for (int j = 0; j < 8; j++) {
			const real_t ofs = (low + hi) * 0.5f;
			mshape.motion = xform_inv.basis.xform(p_motion * ofs);
			Vector3 lA, lB;
			if (CollisionSolverSW::solve_distance(&mshape, p_xform, col_shape, col_obj_xform, lA, lB, aabb)) {
				low = ofs;
				// The closest points are copied only from free steps. If every step hits, low
				// stays 0 and the points remain those measured at the starting position.
				point_A = lA;
				point_B = lB;
			} else {
				hi = ofs;
			}
		}
		// The next candidate is first tested against the full sweep, so the shortened motion left
		// by the search has to be undone.
		mshape.motion = xform_inv.basis.xform(p_motion);

		// The search leaves low at 255/256 at most, so the first limiting collider always gets in
		// here. Safe and unsafe are taken together, so they bracket the same contact.
		if (low < best_safe) {
			best_first = true;
			best_safe = low;
			best_unsafe = hi;
		}
		// best_first is true right after a collider set a new shortest motion, and then the
		// details are replaced whatever the distance. Otherwise a collider must stop the motion at
		// the same fraction and lie closer to the shape to take over.
		if (r_info && (best_first || (point_A.distance_squared_to(point_B) < closest_A.distance_squared_to(closest_B) &&
											 low <= best_safe))) {
			closest_A = point_A;
			closest_B = point_B;
			r_info->collider_id = col_obj->get_instance_id();
			r_info->rid = col_obj->get_self();
			r_info->shape = shape_idx;
			r_info->point = closest_B;
			r_info->normal = (closest_A - closest_B).normalized();
			best_first = false;
			r_info->linear_velocity = _surface_velocity(col_obj, closest_B);
		}
	}

	r_closest_safe = best_safe;
	r_closest_unsafe = best_unsafe;
	return true;
}

// Stores contacts as consecutive points, A then B, so ptr must have room for 2 * max vectors.
// Squared distances are enough for ranking depths. With max 2 and squared depths 4 and 9 kept, a
// new 1 is dropped, while a new 5 takes the place of the 4. The result tells whether the pair was
// stored.
bool SpaceSW::pair_collect_callback_impl(const Vector3 &p_point_A, const Vector3 &p_point_B, PairCollectData &r_data) {
	if (r_data.amount < r_data.max) {
		r_data.ptr[r_data.amount * 2 + 0] = p_point_A;
		r_data.ptr[r_data.amount * 2 + 1] = p_point_B;
		r_data.amount++;
		return true;
	}
	// Full: the new pair replaces the shallowest kept one when it is at least as deep.
	int min_index = -1;
	real_t min_depth = 1e20;
	for (int i = 0; i < r_data.amount; i++) {
		const real_t d = r_data.ptr[i * 2 + 0].distance_squared_to(r_data.ptr[i * 2 + 1]);
		if (d < min_depth) {
			min_depth = d;
			min_index = i;
		}
	}
	const real_t d = p_point_A.distance_squared_to(p_point_B);
	// min_index stays negative when nothing is kept to replace, as with a max of 0; the test
	// avoids writing before the start of the buffer.
	if (min_index < 0 || d < min_depth) {
		return false;
	}
	r_data.ptr[min_index * 2 + 0] = p_point_A;
	r_data.ptr[min_index * 2 + 1] = p_point_B;
	return true;
}

void SpaceSW::pair_collect_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	pair_collect_callback_impl(p_point_A, p_point_B, *static_cast<PairCollectData *>(p_userdata));
}

// Keeps the deepest contact seen across all solver calls that share the same data. The caller must
// set object and shape before each call, since they are copied here when a contact wins. Contacts
// shallower than min_allowed_depth are dropped, and on equal depth the earlier one stays.
void SpaceSW::rest_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	RestCallbackData *rd = static_cast<RestCallbackData *>(p_userdata);
	const Vector3 contact_rel = p_point_B - p_point_A;
	const real_t len = contact_rel.length();
	if (len < rd->min_allowed_depth) {
		return;
	}
	if (len <= rd->best_len) {
		return;
	}
	rd->best_len = len;
	rd->best_contact = p_point_B;
	// The normal runs from point A to point B, the direction in which the query shape would have
	// to move to get out. Dividing by the length already computed makes it a unit vector.
	rd->best_normal = contact_rel / len;
	rd->best_object = rd->object;
	rd->best_shape = rd->shape;
}

// Gathers contact point pairs from every candidate into one buffer, so r_results must hold 2 *
// p_result_max vectors while r_result_count counts pairs. The loop does not stop when the buffer
// is full, because a later collider may bring deeper pairs that replace shallower ones.
bool PhysicsDirectSpaceStateSW::collide_shape(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin,
		Vector3 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_collision_mask,
		bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	if (p_result_max <= 0) {
		return false;
	}
	const ShapeSW *shape = shape_owner ? shape_owner->get(p_shape) : nullptr;
	ERR_FAIL_COND_V(!shape, 0);

	const AABB aabb = p_shape_xform.xform(shape->get_aabb()).grow(p_margin);
	const int amount = space->get_broadphase()->cull_aabb(aabb, space->intersection_query_results,
			SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	bool collided = false;
	r_result_count = 0;
	SpaceSW::PairCollectData data;
	data.ptr = r_results;
	data.max = p_result_max;
	for (int i = 0; i < amount; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		if (CollisionSolverSW::solve_static(shape, p_shape_xform, col_obj->get_shape(shape_idx),
					_collider_xform(col_obj, shape_idx), SpaceSW::pair_collect_callback,
					&data, nullptr, p_margin)) {
			collided = true;
		}
	}
	r_result_count = data.amount;
	return collided;
}

// Picks the single deepest contact over all candidates by passing one RestCallbackData through
// every solver call. Contacts below the space's minimum test depth do not count. r_info is filled
// only when true is returned.
bool PhysicsDirectSpaceStateSW::rest_info(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin,
		ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
		bool p_collide_with_areas) {
	ServerLock lock;
	const ShapeSW *shape = shape_owner ? shape_owner->get(p_shape) : nullptr;
	ERR_FAIL_COND_V(!shape, 0);

	const AABB aabb = p_shape_xform.xform(shape->get_aabb()).grow(p_margin);
	const int amount = space->get_broadphase()->cull_aabb(aabb, space->intersection_query_results,
			SpaceSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	SpaceSW::RestCallbackData rcd;
	rcd.min_allowed_depth = space->get_test_motion_min_contact_depth();
	for (int i = 0; i < amount; i++) {
		const CollisionObjectSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		rcd.object = col_obj;
		rcd.shape = shape_idx;
		CollisionSolverSW::solve_static(shape, p_shape_xform, col_obj->get_shape(shape_idx),
				_collider_xform(col_obj, shape_idx), SpaceSW::rest_callback, &rcd, nullptr,
				p_margin);
	}
	// A best_len of 0 means that rest_callback accepted no contact, so there is no object to
	// report.
	if (rcd.best_len == 0 || !rcd.best_object) {
		return false;
	}
	r_info->collider_id = rcd.best_object->get_instance_id();
	r_info->shape = rcd.best_shape;
	r_info->normal = rcd.best_normal;
	r_info->point = rcd.best_contact;
	r_info->rid = rcd.best_object->get_self();
	r_info->linear_velocity = _surface_velocity(rcd.best_object, rcd.best_contact);
	return true;
}

// Looks the id up among the bodies first and then among the areas. The nearest point is found per
// enabled shape in shape coordinates, but compared by distance in world space, so shapes with
// different transforms can be ranked together. Without an enabled shape the object's origin is
// returned; an unknown object or one from another space gives the zero vector.
Vector3 PhysicsDirectSpaceStateSW::get_closest_point_to_object_volume(const RID &p_object, const Vector3 &p_point) const {
	ServerLock lock;
	const CollisionObjectSW *obj = body_owner ? static_cast<const CollisionObjectSW *>(body_owner->get(p_object)) : nullptr;
	if (!obj && area_owner) {
		obj = area_owner->get(p_object);
	}
	ERR_FAIL_COND_V(!obj, Vector3());
	ERR_FAIL_COND_V(obj->get_space() != space, Vector3());

	real_t min_distance = 1e20;
	Vector3 min_point;
	bool shapes_found = false;
	for (int i = 0; i < obj->get_shape_count(); i++) {
		if (obj->is_shape_set_as_disabled(i)) {
			continue;
		}
		const Transform shape_xform = obj->get_transform() * obj->get_shape_transform(i);
		const Vector3 local_point = shape_xform.affine_inverse().xform(p_point);
		const Vector3 point = shape_xform.xform(obj->get_shape(i)->get_closest_point_to(local_point));
		const real_t dist = point.distance_to(p_point);
		if (dist < min_distance) {
			min_distance = dist;
			min_point = point;
		}
		shapes_found = true;
	}
	return shapes_found ? min_point : obj->get_transform().origin;
}

// ---- Body tests ----

int SpaceSW::query_aabb_for_body(const BodySW *p_body, const AABB &p_aabb) {
	int amount = broadphase->cull_aabb(p_aabb, intersection_query_results, INTERSECTION_QUERY_MAX,
			intersection_query_subindex_results);
	for (int i = 0; i < amount; i++) {
		const CollisionObjectSW *obj = intersection_query_results[i];
		bool keep = obj != p_body && obj->get_type() == CollisionObjectSW::TYPE_BODY &&
				((obj->get_collision_layer() & p_body->get_collision_mask()) ||
						(obj->get_collision_mask() & p_body->get_collision_layer())) &&
				!p_body->has_collision_exception(obj->get_self()) &&
				!static_cast<const BodySW *>(obj)->has_collision_exception(p_body->get_self()) &&
				!obj->is_shape_set_as_disabled(intersection_query_subindex_results[i]);
		if (!keep) {
			if (i < amount - 1) {
				// A rejected entry trades places with the last one, and i steps back so the entry
				// moved in is checked too. From [A, X, B, Y], rejecting X gives [A, Y, B, X] with
				// amount 3, and Y is tested next. Both arrays must be swapped, and the order of
				// the candidates is not kept.
				SWAP(intersection_query_results[i], intersection_query_results[amount - 1]);
				SWAP(intersection_query_subindex_results[i], intersection_query_subindex_results[amount - 1]);
			}
			amount--;
			i--;
		}
	}
	return amount;
}

// The enabled shapes' boxes, taken to p_transform and grown by p_margin; false without any.
static bool _body_box_at(const BodySW *p_body, const Transform &p_transform, real_t p_margin, AABB &r_aabb) {
	bool shapes_found = false;
	for (int i = 0; i < p_body->get_shape_count(); i++) {
		if (p_body->is_shape_set_as_disabled(i)) {
			continue;
		}
		if (!shapes_found) {
			r_aabb = p_body->get_shape_aabb(i);
			shapes_found = true;
		} else {
			r_aabb = r_aabb.merge(p_body->get_shape_aabb(i));
		}
	}
	if (shapes_found) {
		// The shapes' boxes are given where the body stands now, so the merged box goes back to
		// body space before being placed at p_transform. Boxing a rotated box can only enlarge it,
		// so the result may bring extra candidates but does not miss a shape.
		r_aabb = p_transform.xform(p_body->get_inv_transform().xform(r_aabb)).grow(p_margin);
	}
	return shapes_found;
}

static _FORCE_INLINE_ bool _skip_shape(const BodySW *p_body, int p_index, bool p_exclude_raycast_shapes) {
	return p_body->is_shape_set_as_disabled(p_index) ||
			(p_exclude_raycast_shapes && p_body->get_shape(p_index)->get_type() == PhysicsServer::SHAPE_RAY);
}

// Pushes the body out along its ray shapes in up to four passes and reports the deepest contact of
// each ray. Each pass queries around the trial position, sums the pushes and moves the trial
// transform. Other shapes are skipped in the tests, though they count towards the query box.
// Returns the number of filled results, and r_recover_motion gets the total shift.
int SpaceSW::body_ray_separation_test(BodySW *p_body, const Transform &p_transform, bool p_infinite_inertia,
		Vector3 &r_recover_motion, PhysicsServer::RaySeparationResult *r_results, int p_result_max, real_t p_margin) {
	AABB body_aabb;
	if (!_body_box_at(p_body, p_transform, p_margin, body_aabb)) {
		return 0;
	}
	for (int i = 0; i < p_result_max; i++) {
		// Zero serves twice: any real contact is deeper and replaces it, and the final sweep
		// recognises unused entries by it.
		r_results[i].collision_depth = 0;
	}
	int rays_found = 0;
	Transform body_transform = p_transform;

	enum {
		MAX_PAIRS = 32
	};
	Vector3 sr[MAX_PAIRS * 2];
	for (int pass = 0; pass < 4; pass++) {
		Vector3 recover_motion;
		bool collided = false;
		const int amount = query_aabb_for_body(p_body, body_aabb);
		for (int j = 0; j < p_body->get_shape_count(); j++) {
			if (p_body->is_shape_set_as_disabled(j)) {
				continue;
			}
			const ShapeSW *body_shape = p_body->get_shape(j);
			if (body_shape->get_type() != PhysicsServer::SHAPE_RAY) {
				continue;
			}
			const Transform body_shape_xform = body_transform * p_body->get_shape_transform(j);
			for (int i = 0; i < amount; i++) {
				const CollisionObjectSW *col_obj = intersection_query_results[i];
				const int shape_idx = intersection_query_subindex_results[i];
				PairCollectData cbk;
				cbk.ptr = sr;
				cbk.max = MAX_PAIRS;
				// With infinite inertia, rigid and character bodies do not push this body back.
				// The cast is valid because query_aabb_for_body leaves only bodies in the array.
				if (p_infinite_inertia) {
					const PhysicsServer::BodyMode mode = static_cast<const BodySW *>(col_obj)->get_mode();
					if (mode == PhysicsServer::BODY_MODE_RIGID || mode == PhysicsServer::BODY_MODE_CHARACTER) {
						continue;
					}
				}
				if (!CollisionSolverSW::solve_static(body_shape, body_shape_xform, col_obj->get_shape(shape_idx),
							_collider_xform(col_obj, shape_idx), pair_collect_callback, &cbk,
							nullptr, p_margin)) {
					continue;
				}
				if (cbk.amount > 0) {
					collided = true;
				}
				int ray_index = -1;
				// A ray keeps one entry over all colliders and passes, so its earlier entry is
				// looked up before a new one is taken.
				for (int k = 0; k < rays_found; k++) {
					if (r_results[k].collision_local_shape == j) {
						ray_index = k;
					}
				}
				if (ray_index == -1 && rays_found < p_result_max) {
					ray_index = rays_found++;
				}
				// Once the entries are used up, further rays are left out of the recovery as well
				// as the results.
				if (ray_index == -1) {
					continue;
				}
				PhysicsServer::RaySeparationResult &result = r_results[ray_index];
				for (int k = 0; k < cbk.amount; k++) {
					const Vector3 a = sr[k * 2 + 0];
					const Vector3 b = sr[k * 2 + 1];
					// The push is averaged over the pairs of one collider but summed over
					// colliders. Two pairs of depth 0.2 in the same direction from one collider
					// give 0.2 in all; one such pair from each of two colliders gives 0.4.
					recover_motion += (b - a) / real_t(cbk.amount);
					const real_t depth = a.distance_to(b);
					if (depth > result.collision_depth) {
						result.collision_depth = depth;
						result.collision_point = b;
						result.collision_normal = (b - a).normalized();
						result.collision_local_shape = j;
						result.collider_rid = col_obj->get_self();
						result.collider_id = col_obj->get_instance_id();
						result.collider_shape = shape_idx;
						result.collider_velocity = _surface_velocity(col_obj, b);
					}
				}
			}
		}
		// Stops early once no ray touches anything, or when opposing pushes cancel out and another
		// pass would repeat this one.
		if (!collided || recover_motion == Vector3()) {
			break;
		}
		body_transform.origin += recover_motion;
		// The query box moves with the trial transform, so the next pass finds the candidates
		// around the new position.
		body_aabb.position += recover_motion;
	}

	// Entries without a contact pair are not answers.
	for (int i = 0; i < rays_found; i++) {
		if (r_results[i].collision_depth == 0) {
			// The last entry moves into the gap and i steps back to check it, so the valid results
			// end up at the front.
			rays_found--;
			SWAP(r_results[i], r_results[rays_found]);
			i--;
		}
	}
	r_recover_motion = body_transform.origin - p_transform.origin;
	return rays_found;
}

// Tests a motion in three stages: recovery out of the starting overlap, a cast of each shape from
// the recovered position, and a search for the contact where the cast stops. Each stage makes its
// own query because the trial box has moved. Returns true only if a contact was found; r_result
// may be null.
bool SpaceSW::body_motion_test(BodySW *p_body, const Transform &p_from, const Vector3 &p_motion, real_t p_margin,
		PhysicsServer::MotionTestResult *r_result, bool p_exclude_raycast_shapes) {
	if (r_result) {
		r_result->collider_id = 0;
		r_result->collider_shape = 0;
	}
	AABB body_aabb;
	// A body without enabled shapes cannot hit anything, so the whole motion is reported as done.
	if (!_body_box_at(p_body, p_from, p_margin, body_aabb)) {
		if (r_result) {
			*r_result = PhysicsServer::MotionTestResult();
			r_result->motion = p_motion;
		}
		return false;
	}

	Transform body_transform = p_from;
	enum {
		MAX_PAIRS = 32
	};
	Vector3 sr[MAX_PAIRS * 2];

	// Recovery: push the body out of what it starts in, 0.4 of each depth a pass.
	bool recovered = false;
	for (int pass = 0; pass < 4; pass++) {
		// The buffer starts empty in each pass and is shared by all the body's shapes, so a pass
		// works with the 32 deepest pairs overall.
		PairCollectData cbk;
		cbk.ptr = sr;
		cbk.max = MAX_PAIRS;
		const int amount = query_aabb_for_body(p_body, body_aabb);
		for (int j = 0; j < p_body->get_shape_count(); j++) {
			if (_skip_shape(p_body, j, p_exclude_raycast_shapes)) {
				continue;
			}
			const Transform body_shape_xform = body_transform * p_body->get_shape_transform(j);
			const ShapeSW *body_shape = p_body->get_shape(j);
			for (int i = 0; i < amount; i++) {
				const CollisionObjectSW *col_obj = intersection_query_results[i];
				const int shape_idx = intersection_query_subindex_results[i];
				CollisionSolverSW::solve_static(body_shape, body_shape_xform, col_obj->get_shape(shape_idx),
						_collider_xform(col_obj, shape_idx), pair_collect_callback, &cbk,
						nullptr, p_margin);
			}
		}
		if (cbk.amount == 0) {
			break;
		}
		Vector3 recover_motion;
		for (int i = 0; i < cbk.amount; i++) {
			const Vector3 a = sr[i * 2 + 0];
			const Vector3 b = sr[i * 2 + 1];
			const Vector3 n = (a - b).normalized();
			// The depth is measured after the pushes already gathered in this pass, so contacts
			// with the same surface are not counted in full twice. Two equal contacts of depth 1
			// give 0.4 and then 0.4 * 0.6 = 0.24, a shift of 0.64. A single contact of depth 1
			// that keeps its direction is down to 0.6 after one pass and about 0.13 after four.
			const real_t depth = n.dot(a + recover_motion) - n.dot(b);
			if (depth > 0) {
				recover_motion -= n * depth * 0.4f;
			}
		}
		if (recover_motion == Vector3()) {
			break;
		}
		recovered = true;
		body_transform.origin += recover_motion;
		body_aabb.position += recover_motion;
	}

	// The cast, shape by shape, as a space's cast_motion does.
	real_t safe = 1;
	real_t unsafe = 1;
	int best_shape = -1;
	{
		const int amount = query_aabb_for_body(p_body, body_aabb.merge(AABB(body_aabb.position + p_motion, body_aabb.size)));
		for (int j = 0; j < p_body->get_shape_count(); j++) {
			if (_skip_shape(p_body, j, p_exclude_raycast_shapes)) {
				continue;
			}
			const Transform body_shape_xform = body_transform * p_body->get_shape_transform(j);
			ShapeSW *body_shape = p_body->get_shape(j);
			const Transform body_shape_xform_inv = body_shape_xform.affine_inverse();
			MotionShapeSW mshape;
			mshape.shape = body_shape;
			mshape.motion = body_shape_xform_inv.basis.xform(p_motion);

			bool stuck = false;
			real_t best_safe = 1;
			real_t best_unsafe = 1;
			for (int i = 0; i < amount; i++) {
				const CollisionObjectSW *col_obj = intersection_query_results[i];
				const int shape_idx = intersection_query_subindex_results[i];
				const Transform col_obj_xform = _collider_xform(col_obj, shape_idx);
				const ShapeSW *col_shape = col_obj->get_shape(shape_idx);
				Vector3 point_A, point_B;
				if (CollisionSolverSW::solve_distance(&mshape, body_shape_xform, col_shape, col_obj_xform, point_A, point_B,
							AABB())) {
					continue;
				}
				// Unlike cast_motion, which ignores such colliders, a contact that remains after
				// recovery blocks the motion entirely. A concave body shape that hits anything
				// during the sweep is treated the same way.
				if (body_shape->is_concave() ||
						!CollisionSolverSW::solve_distance(body_shape, body_shape_xform, col_shape, col_obj_xform, point_A,
								point_B, AABB())) {
					stuck = true;
					break;
				}
				real_t low = 0;
				real_t hi = 1;
				for (int k = 0; k < 8; k++) {
					const real_t ofs = (low + hi) * 0.5f;
					mshape.motion = body_shape_xform_inv.basis.xform(p_motion * ofs);
					Vector3 lA, lB;
					if (CollisionSolverSW::solve_distance(&mshape, body_shape_xform, col_shape, col_obj_xform, lA, lB,
								AABB())) {
						low = ofs;
					} else {
						hi = ofs;
					}
				}
				mshape.motion = body_shape_xform_inv.basis.xform(p_motion);
				if (low < best_safe) {
					best_safe = low;
					best_unsafe = hi;
				}
			}
			// No other shape can allow less than zero motion, so the remaining ones need no test.
			if (stuck) {
				safe = 0;
				unsafe = 0;
				best_shape = j;
				break;
			}
			// A limited search ends at 255/256 or lower, so exactly 1 means that no collider
			// restricted this shape.
			if (best_safe == 1) {
				continue;
			}
			if (best_safe < safe) {
				safe = best_safe;
				unsafe = best_unsafe;
				best_shape = j;
			}
		}
	}

	// The rest contact where the motion ends.
	bool collided = false;
	// A body that was pushed out can be resting against something even if its motion is free, so
	// recovery alone also leads to the contact search.
	if (recovered || safe < 1) {
		// The contact is looked for at the unsafe fraction because the shapes meet there, while at
		// the safe one they are still apart. With a motion of 10 along x, safe 0.296875 and unsafe
		// 0.30078125, the test is made at 3.0078125, but the reported motion is 2.96875 plus
		// recovery, leaving a remainder of 7.03125.
		const Transform ugt = Transform(body_transform.basis, body_transform.origin + p_motion * unsafe);
		RestCallbackData rcd;
		// A very short motion cannot sink in as far as the usual minimum depth, so the limit falls
		// to the motion's length. With a minimum of 0.01 and a motion of 0.001, a depth of 0.001
		// is enough.
		rcd.min_allowed_depth = MIN(real_t(p_motion.length()), test_motion_min_contact_depth);
		int local_shape = 0;
		// If the cast was limited, only the shape that limited it is examined. After recovery with
		// a free cast there is no such shape, so all of them are tried.
		const int from_shape = best_shape != -1 ? best_shape : 0;
		const int to_shape = best_shape != -1 ? best_shape + 1 : p_body->get_shape_count();
		const AABB rest_aabb = AABB(body_aabb.position + p_motion * unsafe, body_aabb.size);
		const int amount = query_aabb_for_body(p_body, rest_aabb);
		for (int j = from_shape; j < to_shape; j++) {
			if (_skip_shape(p_body, j, p_exclude_raycast_shapes)) {
				continue;
			}
			const Transform body_shape_xform = ugt * p_body->get_shape_transform(j);
			const ShapeSW *body_shape = p_body->get_shape(j);
			for (int i = 0; i < amount; i++) {
				const CollisionObjectSW *col_obj = intersection_query_results[i];
				const int shape_idx = intersection_query_subindex_results[i];
				rcd.object = col_obj;
				rcd.shape = shape_idx;
				const real_t best_before = rcd.best_len;
				CollisionSolverSW::solve_static(body_shape, body_shape_xform, col_obj->get_shape(shape_idx),
						_collider_xform(col_obj, shape_idx), rest_callback, &rcd, nullptr,
						p_margin);
				// rest_callback records the other object's shape but knows nothing of the body's
				// own. A rise in best_len shows that this call supplied the new deepest contact,
				// so j is the shape it belongs to.
				if (rcd.best_len > best_before) {
					local_shape = j;
				}
			}
		}
		if (rcd.best_len != 0 && rcd.best_object) {
			if (r_result) {
				r_result->collider_rid = rcd.best_object->get_self();
				r_result->collider_id = rcd.best_object->get_instance_id();
				r_result->collider_shape = rcd.best_shape;
				r_result->collision_local_shape = local_shape;
				r_result->collision_normal = rcd.best_normal;
				r_result->collision_point = rcd.best_contact;
				r_result->collider_velocity = _surface_velocity(rcd.best_object, rcd.best_contact);
				r_result->motion = safe * p_motion + (body_transform.origin - p_from.origin);
				r_result->remainder = p_motion - safe * p_motion;
			}
			collided = true;
		}
	}

	// Without a contact the motion counts as free: all of it is reported, together with the shift
	// made by recovery, and nothing remains.
	if (!collided && r_result) {
		r_result->motion = p_motion + (body_transform.origin - p_from.origin);
		r_result->remainder = Vector3();
	}
	return collided;
}
