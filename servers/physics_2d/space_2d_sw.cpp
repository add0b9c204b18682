/*
 * Runs one 2D physics space: it turns overlaps reported by the broadphase into pair constraints,
 * keeps the set of member objects and the tunable parameters, and answers point, ray, shape and
 * motion queries. A query culls candidates into the result arrays held by the space, filters them,
 * and hands each survivor to its shape or to CollisionSolver2DSW. Those arrays are shared by the
 * direct-state queries and the two body motion tests, so a new cull overwrites the previous
 * candidates and must not happen while they are still being read. The motion tests go further and
 * move a copy of the body's transform: they first push it out of overlaps, then measure from where
 * it ended up.
 */
#include "servers/physics_2d/space_2d_sw.h"

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/contact_collector_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/server_lock.h"

// Reads a project setting as real_t, registering p_default for it through define_setting_default.
// With no ProjectSettings singleton the default is used directly, so a space can still be built
// without project settings.
static real_t _define_real_setting(const char *p_name, double p_default) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return real_t(p_default);
	}
	return real_t(double(settings->define_setting_default(p_name, p_default)));
}

Space2DSW::Space2DSW() {
	body_linear_velocity_sleep_threshold = _define_real_setting("physics/2d/sleep_threshold_linear", 2.0);
	body_angular_velocity_sleep_threshold = _define_real_setting("physics/2d/sleep_threshold_angular", 0.13962634015954636);
	body_time_to_sleep = _define_real_setting("physics/2d/time_before_sleep", 0.5);
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		settings->set_custom_property_info("physics/2d/time_before_sleep",
				PropertyInfo(Variant::REAL, "physics/2d/time_before_sleep", PROPERTY_HINT_RANGE, "0,5,0.01,or_greater"));
	}

	// The callbacks receive this space as their user pointer and are set before any object can
	// enter the broadphase, so no overlap can begin without its constraint being made.
	broadphase = BroadPhase2DSW::create_func();
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);

	direct_access = new_object<Physics2DDirectSpaceStateSW>();
	// Every query reaches the broadphase and the result arrays through this back pointer, so the
	// direct state is usable only while the space lives.
	direct_access->space = this;
}

Space2DSW::~Space2DSW() {
	// Both objects were created by the constructor and are freed here with the space.
	free_object(broadphase);
	free_object(direct_access);
	// The server took every object out before; the lists report anything left linked.
}

// Called when two shape entries start to overlap. The constraint returned here comes back as
// p_data in _broadphase_unpair, which frees it, so the broadphase entry is what keeps the
// constraint alive.
void *Space2DSW::_broadphase_pair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B,
		int p_subindex_B, void *p_self) {
	// This test comes before the counter is raised. A null return marks a pair that was never
	// counted, and the unpair callback relies on that to leave collision_pairs alone.
	if (!p_object_A->test_collision_mask(p_object_B)) {
		return nullptr;
	}

	CollisionObject2DSW::Type type_A = p_object_A->get_type();
	CollisionObject2DSW::Type type_B = p_object_B->get_type();
	// Sorts the two sides by type so that an area meeting a body is always side A, which relies on
	// TYPE_AREA being the smaller value. The subindices must be swapped along with the objects, or
	// each shape index would be used on the wrong object. After this, a side A that is not an area
	// means two bodies.
	if (type_A > type_B) {
		SWAP(p_object_A, p_object_B);
		SWAP(p_subindex_A, p_subindex_B);
		SWAP(type_A, type_B);
	}

	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs++;

	if (type_A == CollisionObject2DSW::TYPE_AREA) {
		Area2DSW *area = static_cast<Area2DSW *>(p_object_A);
		if (type_B == CollisionObject2DSW::TYPE_AREA) {
			Area2DSW *area_b = static_cast<Area2DSW *>(p_object_B);
			return new_object<Area2Pair2DSW>(area_b, p_subindex_B, area, p_subindex_A);
		}
		Body2DSW *body = static_cast<Body2DSW *>(p_object_B);
		return new_object<AreaPair2DSW>(body, p_subindex_B, area, p_subindex_A);
	}

	return new_object<BodyPair2DSW>(static_cast<Body2DSW *>(p_object_A), p_subindex_A, static_cast<Body2DSW *>(p_object_B),
			p_subindex_B);
}

void Space2DSW::_broadphase_unpair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B,
		int p_subindex_B, void *p_data, void *p_self) {
	(void)p_object_A;
	(void)p_subindex_A;
	(void)p_object_B;
	(void)p_subindex_B;
	if (!p_data) {
		// The layers did not meet when the overlap began: nothing was made or counted.
		return;
	}
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	// Balances the increment made when the pair was created; only pairs that got a constraint
	// reach this line.
	self->collision_pairs--;
	// The pointer travelled as void*, so this cast relies on the Constraint2DSW base sitting at
	// the start of every pair class made in _broadphase_pair.
	free_object(static_cast<Constraint2DSW *>(p_data));
}

// Records membership only: the object is neither owned nor put in the broadphase here. Adding it
// twice is reported and changes nothing.
void Space2DSW::add_object(CollisionObject2DSW *p_object) {
	ERR_FAIL_COND(objects.has(p_object));
	objects.insert(p_object);
}

// The counterpart of add_object. Removing an object that is not a member is reported, and the
// object itself is not freed.
void Space2DSW::remove_object(CollisionObject2DSW *p_object) {
	ERR_FAIL_COND(!objects.has(p_object));
	objects.erase(p_object);
}

// Stores the value as given, with no range check. The new value is seen by the next code that
// reads the field; for example, rest_info and test_body_motion read test_motion_min_contact_depth
// at each call.
void Space2DSW::set_param(Physics2DServer::SpaceParameter p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			contact_recycle_radius = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			contact_max_separation = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			contact_max_allowed_penetration = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			body_linear_velocity_sleep_threshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			body_angular_velocity_sleep_threshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			body_time_to_sleep = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			constraint_bias = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH:
			test_motion_min_contact_depth = p_value;
			break;
	}
}

real_t Space2DSW::get_param(Physics2DServer::SpaceParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			return contact_recycle_radius;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			return contact_max_separation;
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			return contact_max_allowed_penetration;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			return body_linear_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			return body_angular_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			return body_time_to_sleep;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			return constraint_bias;
		case Physics2DServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH:
			return test_motion_min_contact_depth;
	}
	// Reached only for a parameter that none of the cases above handles.
	return 0;
}

void Space2DSW::set_debug_contacts(int p_amount) {
	// The limit is checked before the resize, so a refused amount leaves the buffer at its former
	// size.
	ERR_FAIL_COND_MSG(p_amount > MAX_DEBUG_CONTACTS, "More debug contacts than a space keeps.");
	contact_debug.resize(p_amount);
}

// ---- Queries ----

namespace {

// The filter every query applies, in this order: the mask against the object's layer,
// the kind of object, the exclude set.
bool _can_collide_with(const CollisionObject2DSW *p_object, uint32_t p_collision_mask, bool p_collide_with_bodies,
		bool p_collide_with_areas) {
	// Only the object's layer is compared with the query's mask. The object's own mask plays no
	// part, unlike in test_collision_mask between two objects.
	if (!(p_object->get_collision_layer() & p_collision_mask)) {
		return false;
	}
	if (p_object->get_type() == CollisionObject2DSW::TYPE_AREA) {
		return p_collide_with_areas;
	}
	return p_collide_with_bodies;
}

bool _passes_filter(const CollisionObject2DSW *p_object, const Set<RID> &p_exclude, uint32_t p_collision_mask,
		bool p_collide_with_bodies, bool p_collide_with_areas) {
	// The lookup in the exclude set comes last and is skipped for an empty set, so the common
	// query without exclusions pays only for the bit test and the type test.
	return _can_collide_with(p_object, p_collision_mask, p_collide_with_bodies, p_collide_with_areas) &&
			(p_exclude.empty() || !p_exclude.has(p_object->get_self()));
}

// Takes a point from the shape's own space to the object's and then to the world. The order of the
// product matters: the shape transform is applied first.
_FORCE_INLINE_ Transform2D _entry_xform(const CollisionObject2DSW *p_object, int p_shape) {
	return p_object->get_transform() * p_object->get_shape_transform(p_shape);
}

template <class R>
void _fill_object_fields(R &r_result, const CollisionObject2DSW *p_object, int p_shape) {
	r_result.rid = p_object->get_self();
	r_result.collider_id = p_object->get_instance_id();
	// The collider pointer is looked up only for an object that has an instance id. With id 0 the
	// field keeps whatever the caller's result held.
	if (r_result.collider_id != 0) {
		r_result.collider = ObjectDB::get_instance(r_result.collider_id);
	}
	r_result.shape = p_shape;
	r_result.metadata = p_object->get_shape_metadata(p_shape);
}

// The velocity of the object's point p: zero for an area.
Vector2 _velocity_at(const CollisionObject2DSW *p_object, const Vector2 &p_point) {
	if (p_object->get_type() != CollisionObject2DSW::TYPE_BODY) {
		return Vector2();
	}
	const Body2DSW *body = static_cast<const Body2DSW *>(p_object);
	const Vector2 lv = body->get_linear_velocity();
	const real_t av = body->get_angular_velocity();
	const Vector2 origin = body->get_transform().get_origin();
	// Adds the turning part of the velocity, with the arm measured from the body's origin. For an
	// angular velocity of 2 and a point 3 units to the right of the origin, the added part is (0,
	// 6).
	return lv + Vector2(-av * (p_point.y - origin.y), av * (p_point.x - origin.x));
}

// Resolves a shape RID through the server's shape owner, and gives null when no server exists. The
// callers test for null before they use the shape.
const Shape2DSW *_get_shape(const RID &p_shape) {
	const Physics2DServerSW *server = Physics2DServerSW::singletonsw;
	return server ? server->get_shape_owner().get(p_shape) : nullptr;
}

// The shape's world bounds at p_xform.
_FORCE_INLINE_ Rect2 _shape_bounds(const Shape2DSW *p_shape, const Transform2D &p_xform) {
	return p_xform.xform(p_shape->get_aabb());
}

// The bounds merged with themselves moved by p_motion, grown by p_margin.
_FORCE_INLINE_ Rect2 _swept_bounds(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion,
		real_t p_margin) {
	Rect2 aabb = _shape_bounds(p_shape, p_xform);
	// Merging with the moved copy covers motion in either direction along both axes. Bounds from 0
	// to 10 on x with a motion of 20 and a margin of 1 become −1 to 31.
	aabb = aabb.merge(Rect2(aabb.position + p_motion, aabb.size));
	return aabb.grow(p_margin);
}

} // namespace

// Keeps the deepest acceptable contact over any number of solver calls that share one
// RestCallbackData2D. The caller must set object, shape, local_shape and valid_dir before each
// call, because this callback copies them when a contact wins.
void rest_callback_2d(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
	RestCallbackData2D *rd = static_cast<RestCallbackData2D *>(p_userdata);

	const Vector2 contact_rel = p_point_B - p_point_A;
	const real_t len = contact_rel.length();
	if (len < rd->min_allowed_depth) {
		return;
	}
	// Equal depths keep the earlier contact. As best_len only rises, one that starts at zero or
	// above also stops a zero-length contact here, before the division below.
	if (len <= rd->best_len) {
		return;
	}
	const Vector2 normal = contact_rel / len;

	// A zero valid_dir means no one-way filter. Otherwise the contact may be no deeper than
	// valid_depth and its normal must point against valid_dir: with valid_dir (0, 1), a normal of
	// (0, −1) gives −1 and passes, while a sideways normal gives 0 and is refused.
	if (rd->valid_dir != Vector2()) {
		if (len > rd->valid_depth) {
			return;
		}
		const real_t dot = rd->valid_dir.dot(normal);
		if (double(dot) > -0.00001) {
			return;
		}
	}

	rd->best_len = len;
	rd->best_contact = p_point_B;
	rd->best_normal = normal;
	rd->best_object = rd->object;
	rd->best_shape = rd->shape;
	rd->best_local_shape = rd->local_shape;
}

// The shared body of the two point queries. The canvas id is compared only when p_filter_by_canvas
// is set, so the plain query can pass 0 for it.
int Physics2DDirectSpaceStateSW::_intersect_point_common(const Vector2 &p_point, ShapeResult *r_results, int p_result_max,
		const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas,
		bool p_pick_point, bool p_filter_by_canvas, ObjectID p_canvas_instance_id) {
	// The lock is held until the query returns, because the candidates are read from the space's
	// shared arrays throughout the loop.
	ServerLock lock;
	if (p_result_max <= 0) {
		return 0;
	}

	Rect2 aabb;
	// The broadphase culls by rectangle, so the point is given a tiny box around it. The box only
	// gathers candidates; contains_point makes the exact decision.
	aabb.position = p_point - Vector2(0.00001f, 0.00001f);
	aabb.size = Vector2(0.00002f, 0.00002f);

	const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
			Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	int cc = 0;
	for (int i = 0; i < amount; i++) {
		const CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		if (p_pick_point && !col_obj->is_pickable()) {
			continue;
		}
		if (p_filter_by_canvas && col_obj->get_canvas_instance_id() != p_canvas_instance_id) {
			continue;
		}

		const int shape_idx = space->intersection_query_subindex_results[i];
		const Shape2DSW *shape = col_obj->get_shape(shape_idx);
		// A full affine inverse is used since the combined transform may scale, and contains_point
		// expects a point in the shape's own space.
		const Vector2 local_point = _entry_xform(col_obj, shape_idx).affine_inverse().xform(p_point);
		if (!shape->contains_point(local_point)) {
			continue;
		}
		if (cc >= p_result_max) {
			continue;
		}
		_fill_object_fields(r_results[cc], col_obj, shape_idx);
		cc++;
	}
	return cc;
}

int Physics2DDirectSpaceStateSW::intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max,
		const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas,
		bool p_pick_point) {
	return _intersect_point_common(p_point, r_results, p_result_max, p_exclude, p_collision_mask, p_collide_with_bodies,
			p_collide_with_areas, p_pick_point, false, 0);
}

int Physics2DDirectSpaceStateSW::intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id,
		ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_collision_mask,
		bool p_collide_with_bodies, bool p_collide_with_areas, bool p_pick_point) {
	return _intersect_point_common(p_point, r_results, p_result_max, p_exclude, p_collision_mask, p_collide_with_bodies,
			p_collide_with_areas, p_pick_point, true, p_canvas_instance_id);
}

bool Physics2DDirectSpaceStateSW::intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result,
		const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	ERR_FAIL_COND_V(space->locked, false);

	// For a ray of zero length this is the zero vector. Every hit then measures 0 below and the
	// first one found is kept.
	const Vector2 dir = (p_to - p_from).normalized();
	const int amount = space->broadphase->cull_segment(p_from, p_to, space->intersection_query_results,
			Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	bool collided = false;
	Vector2 res_point, res_shape_normal;
	Transform2D res_inv_xform;
	int res_shape = 0;
	const CollisionObject2DSW *res_obj = nullptr;
	real_t min_d = 1e10;

	for (int i = 0; i < amount; i++) {
		const CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}

		const int shape_idx = space->intersection_query_subindex_results[i];
		// The inverse of _entry_xform, built from the stored inverses and therefore multiplied in
		// the opposite order: the object is undone first, then the shape.
		const Transform2D inv_xform = col_obj->get_shape_inv_transform(shape_idx) * col_obj->get_inv_transform();
		const Vector2 local_from = inv_xform.xform(p_from);
		const Vector2 local_to = inv_xform.xform(p_to);
		const Shape2DSW *shape = col_obj->get_shape(shape_idx);

		Vector2 shape_point, shape_normal;
		if (!shape->intersect_segment(local_from, local_to, shape_point, shape_normal)) {
			continue;
		}
		shape_point = _entry_xform(col_obj, shape_idx).xform(shape_point);
		// Hits are ranked by their projection on the ray's direction. This differs from the
		// distance to p_from by the same constant for all of them, so the order is the same: for a
		// ray from x = 10 to x = 110, hits at 40 and 70 measure 40 and 70, and the first wins.
		const real_t ld = dir.dot(shape_point);
		if (ld < min_d) {
			min_d = ld;
			res_point = shape_point;
			// The world normal is made once, for the winner, from what it depends on.
			res_shape_normal = shape_normal;
			res_inv_xform = inv_xform;
			res_shape = shape_idx;
			res_obj = col_obj;
			collided = true;
		}
	}

	if (!collided) {
		return false;
	}

	r_result.position = res_point;
	// Applying the transposed basis of the inverse keeps the normal perpendicular to the surface
	// under uneven scale. With a scale of (2, 1), the local normal (0.6, 0.8) becomes (0.3, 0.8),
	// which is still at right angles to the local tangent (0.8, −0.6) once that is scaled to (1.6,
	// −0.6). The result is then brought back to length 1.
	r_result.normal = res_inv_xform.basis_xform_inv(res_shape_normal).normalized();
	_fill_object_fields(r_result, res_obj, res_shape);
	return true;
}

int Physics2DDirectSpaceStateSW::intersect_shape(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion,
		real_t p_margin, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_collision_mask,
		bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	if (p_result_max <= 0) {
		return 0;
	}
	const Shape2DSW *shape = _get_shape(p_shape);
	ERR_FAIL_COND_V(!shape, 0);

	// The box covers the motion: the solver below sweeps the shape along it, and an
	// object met only on the way would be missed by the box at p_xform alone.
	const Rect2 aabb = _swept_bounds(shape, p_xform, p_motion, p_margin);
	const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
			Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	int cc = 0;
	// The loop ends as soon as the results are full, so no solver call is spent on a hit that
	// could not be stored.
	for (int i = 0; i < amount && cc < p_result_max; i++) {
		const CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		// With no callback the solver only answers whether the swept shape meets this entry, which
		// is all that this query reports.
		if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, col_obj->get_shape(shape_idx),
					_entry_xform(col_obj, shape_idx), Vector2(), nullptr, nullptr, nullptr, p_margin)) {
			continue;
		}
		_fill_object_fields(r_results[cc], col_obj, shape_idx);
		cc++;
	}
	return cc;
}

// Finds how far the shape can travel as two fractions of p_motion: one still free and one already
// touching. It returns true even when nothing is in the way, with both fractions left at 1.
bool Physics2DDirectSpaceStateSW::cast_motion(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion,
		real_t p_margin, real_t &r_closest_safe, real_t &r_closest_unsafe, const Set<RID> &p_exclude,
		uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	const Shape2DSW *shape = _get_shape(p_shape);
	ERR_FAIL_COND_V(!shape, false);

	const Rect2 aabb = _swept_bounds(shape, p_xform, p_motion, p_margin);
	const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
			Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	real_t best_safe = 1;
	real_t best_unsafe = 1;
	const Vector2 motion_normal = p_motion.normalized();

	for (int i = 0; i < amount; i++) {
		const CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		const Shape2DSW *against = col_obj->get_shape(shape_idx);
		const Transform2D col_obj_xform = _entry_xform(col_obj, shape_idx);

		// A cheap rejection: an entry that the whole sweep misses cannot limit the motion and
		// needs no search.
		if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, against, col_obj_xform, Vector2(), nullptr, nullptr,
					nullptr, p_margin)) {
			continue;
		}
		// Already overlapping at the start: this object does not stop the motion.
		if (CollisionSolver2DSW::solve(shape, p_xform, Vector2(), against, col_obj_xform, Vector2(), nullptr, nullptr,
					nullptr, p_margin)) {
			continue;
		}

		// Bisects the fraction at which contact starts. Each step tests the sweep from the start
		// up to ofs, and a longer sweep contains the shorter ones, so a hit at one fraction means
		// a hit at all larger ones. Eight halvings leave a gap of 1/256: if contact starts at 0.3,
		// the search ends with low = 0.296875 and hi = 0.30078125.
		real_t low = 0;
		real_t hi = 1;
		for (int j = 0; j < 8; j++) {
			const real_t ofs = (low + hi) * 0.5f;
			// The solver takes this axis by pointer, so each step starts from a fresh copy of the
			// motion's direction.
			Vector2 sep = motion_normal;
			if (CollisionSolver2DSW::solve(shape, p_xform, p_motion * ofs, against, col_obj_xform, Vector2(), nullptr,
						nullptr, &sep, p_margin)) {
				hi = ofs;
			} else {
				low = ofs;
			}
		}

		// Both fractions are taken from the same entry, so the reported pair always brackets one
		// real contact. The largest low the search can give is 255/256, so any entry that reaches
		// this point beats the initial 1.
		if (low < best_safe) {
			best_safe = low;
			best_unsafe = hi;
		}
	}

	r_closest_safe = best_safe;
	r_closest_unsafe = best_unsafe;
	return true;
}

bool Physics2DDirectSpaceStateSW::collide_shape(const RID &p_shape, const Transform2D &p_shape_xform,
		const Vector2 &p_motion, real_t p_margin, Vector2 *r_results, int p_result_max, int &r_result_count,
		const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	if (p_result_max <= 0) {
		return false;
	}
	const Shape2DSW *shape = _get_shape(p_shape);
	ERR_FAIL_COND_V(!shape, 0);

	const Rect2 aabb = _swept_bounds(shape, p_shape_xform, p_motion, p_margin);
	const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
			Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	bool collided = false;
	r_result_count = 0;

	// One collector serves all the candidates, so their contacts gather in r_results up to
	// p_result_max pairs. A pair is two points, and the caller's array needs room for twice
	// p_result_max vectors.
	ContactCollector cbk;
	cbk.max_pairs = p_result_max;
	cbk.amount = 0;
	cbk.passed = 0;
	cbk.pairs = r_results;

	for (int i = 0; i < amount; i++) {
		const CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		// A zero direction switches the one-way filter off: this query reports contacts from
		// either side of a one-way shape.
		cbk.valid_dir = Vector2();
		cbk.valid_depth = 0;
		if (CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx),
					_entry_xform(col_obj, shape_idx), Vector2(), collect_contact_pair, &cbk, nullptr, p_margin)) {
			// Judged on the stored pairs and not on the solver's answer, so an overlap that
			// yielded no contact point does not count as a collision.
			collided = cbk.amount > 0;
		}
	}

	r_result_count = cbk.amount;
	return collided;
}

bool Physics2DDirectSpaceStateSW::rest_info(const RID &p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion,
		real_t p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_collision_mask,
		bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	const Shape2DSW *shape = _get_shape(p_shape);
	ERR_FAIL_COND_V(!shape, 0);

	const Rect2 aabb = _swept_bounds(shape, p_shape_xform, p_motion, p_margin);
	const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
			Space2DSW::INTERSECTION_QUERY_MAX, space->intersection_query_subindex_results);

	RestCallbackData2D rcd;
	// Contacts shallower than this parameter are dropped by rest_callback_2d, so a barely touching
	// shape can give no rest information.
	rcd.min_allowed_depth = space->test_motion_min_contact_depth;

	for (int i = 0; i < amount; i++) {
		const CollisionObject2DSW *col_obj = space->intersection_query_results[i];
		if (!_passes_filter(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
			continue;
		}
		const int shape_idx = space->intersection_query_subindex_results[i];
		// These fields must be current before the solver runs, since the callback copies them into
		// the best result during the call. The data is shared by the whole loop, which makes the
		// final result the deepest contact of all the candidates.
		rcd.object = col_obj;
		rcd.shape = shape_idx;
		rcd.local_shape = 0;
		rcd.valid_dir = Vector2();
		CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx),
				_entry_xform(col_obj, shape_idx), Vector2(), rest_callback_2d, &rcd, nullptr, p_margin);
	}

	// A best_len of 0 means that no contact was accepted. A null r_info is allowed and turns the
	// call into a yes or no question.
	if (rcd.best_len == 0 || !rcd.best_object) {
		return false;
	}

	if (r_info) {
		r_info->point = rcd.best_contact;
		r_info->normal = rcd.best_normal;
		r_info->rid = rcd.best_object->get_self();
		r_info->collider_id = rcd.best_object->get_instance_id();
		r_info->shape = rcd.best_shape;
		r_info->linear_velocity = _velocity_at(rcd.best_object, rcd.best_contact);
		r_info->metadata = rcd.best_object->get_shape_metadata(rcd.best_shape);
	}
	return true;
}

// ---- Body candidates and the motion tests ----

int Space2DSW::_cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb) {
	int amount = broadphase->cull_aabb(p_aabb, intersection_query_results, INTERSECTION_QUERY_MAX,
			intersection_query_subindex_results);

	int i = 0;
	while (i < amount) {
		CollisionObject2DSW *candidate = intersection_query_results[i];
		// The order of the tests matters: areas are dropped before the cast to Body2DSW. An
		// exception listed on either body is enough to drop the candidate.
		bool keep = true;
		if (candidate == p_body) {
			keep = false;
		} else if (candidate->get_type() == CollisionObject2DSW::TYPE_AREA) {
			keep = false;
		} else if (!p_body->test_collision_mask(candidate)) {
			keep = false;
		} else if (static_cast<Body2DSW *>(candidate)->has_exception(p_body->get_self())) {
			keep = false;
		} else if (p_body->has_exception(candidate->get_self())) {
			keep = false;
		} else {
			keep = !candidate->is_shape_set_as_disabled(intersection_query_subindex_results[i]);
		}

		if (keep) {
			i++;
			continue;
		}
		// The last valid entry takes the dropped one's place and is examined in turn.
		amount--;
		// With the entries A, B, C, D and B dropped, the list becomes A, D, C with D now at B's
		// index. The index does not advance, so D is tested next. The subindices move with their
		// objects to keep the two arrays in step.
		if (i < amount) {
			SWAP(intersection_query_results[i], intersection_query_results[amount]);
			SWAP(intersection_query_subindex_results[i], intersection_query_subindex_results[amount]);
		}
	}
	return amount;
}

namespace {

constexpr int MOTION_RECOVER_PAIRS = 32;
constexpr int MOTION_RECOVER_ATTEMPTS = 4;
// The share of the remaining depth that one contact takes away. A lone contact of depth 1 that
// follows the push exactly leaves 0.6 after one attempt and about 0.13 after four, so deep
// overlaps may need further calls to clear.
constexpr real_t MOTION_RECOVER_FACTOR = 0.4f;
// Refused pairs beyond this count are not recorded, and the cast and the rest then treat them like
// other candidates.
constexpr int MOTION_MAX_EXCLUDED_PAIRS = 32;

// A candidate entry whose every contact with one of the body's shapes was refused by
// its one-way direction: the cast and the rest leave it alone.
struct ExcludedShapePair2D {
	const Shape2DSW *local_shape = nullptr;
	const CollisionObject2DSW *against_object = nullptr;
	int against_shape_index = 0;
};

// Decides which entries of the body count in test_body_motion. All its phases use this same test,
// so a ray shape left out of the bounds is also left out of the contacts.
_FORCE_INLINE_ bool _body_entry_takes_part(const Body2DSW *p_body, int p_index, bool p_exclude_raycast_shapes) {
	if (p_body->is_shape_set_as_disabled(p_index)) {
		return false;
	}
	return !p_exclude_raycast_shapes || p_body->get_shape(p_index)->get_type() != Physics2DServer::SHAPE_RAY;
}

_FORCE_INLINE_ bool _body_entry_is_ray(const Body2DSW *p_body, int p_index) {
	return !p_body->is_shape_set_as_disabled(p_index) &&
			p_body->get_shape(p_index)->get_type() == Physics2DServer::SHAPE_RAY;
}

// The union of the cached world bounds of the entries p_takes_part accepts, carried from
// the body's own transform to p_at and grown by p_margin; false when it accepts none.
template <class F>
bool _body_bounds_at(const Body2DSW *p_body, F p_takes_part, const Transform2D &p_at, real_t p_margin, Rect2 &r_aabb) {
	bool found = false;
	for (int i = 0; i < p_body->get_shape_count(); i++) {
		if (!p_takes_part(i)) {
			continue;
		}
		r_aabb = found ? r_aabb.merge(p_body->get_shape_aabb(i)) : p_body->get_shape_aabb(i);
		found = true;
	}
	if (found) {
		// The cached boxes belong to the body's own transform, so they are first taken back into
		// body space. A body at x = 100 with bounds 90 to 110, tested at x = 200 with a margin of
		// 1, gives 189 to 211.
		r_aabb = p_at.xform(p_body->get_inv_transform().xform(r_aabb)).grow(p_margin);
	}
	return found;
}

// With infinite inertia, rigid and character bodies are pushed aside, not obstacles.
_FORCE_INLINE_ bool _ignored_for_infinite_inertia(const CollisionObject2DSW *p_object, bool p_infinite_inertia) {
	if (!p_infinite_inertia || p_object->get_type() != CollisionObject2DSW::TYPE_BODY) {
		return false;
	}
	// The type test above makes this cast valid. Static and kinematic bodies stay obstacles even
	// with infinite inertia.
	const Physics2DServer::BodyMode mode = static_cast<const Body2DSW *>(p_object)->get_mode();
	return mode == Physics2DServer::BODY_MODE_RIGID || mode == Physics2DServer::BODY_MODE_CHARACTER;
}

bool _is_excluded(const ExcludedShapePair2D *p_excluded, int p_count, const Shape2DSW *p_local_shape,
		const CollisionObject2DSW *p_object, int p_shape) {
	for (int k = 0; k < p_count; k++) {
		if (p_excluded[k].local_shape == p_local_shape && p_excluded[k].against_object == p_object &&
				p_excluded[k].against_shape_index == p_shape) {
			return true;
		}
	}
	return false;
}

// The one-way filter of a candidate entry: the direction contacts must have and the
// depth they may reach. A moving platform widens the depth by what it travels against
// its direction in one step, so a body standing on it is not dropped through.
void _one_way_filter(const CollisionObject2DSW *p_object, int p_shape, const Transform2D &p_object_shape_xform,
		real_t p_margin, Vector2 &r_valid_dir, real_t &r_valid_depth) {
	if (!p_object->is_shape_set_as_one_way_collision(p_shape)) {
		// The zero direction is the signal that rest_callback_2d reads as no one-way filter; the
		// depth is then not looked at.
		r_valid_dir = Vector2();
		r_valid_depth = 0;
		return;
	}
	// The allowed direction is the shape's own y axis as placed in the world, so turning the
	// platform turns its one-way side with it.
	r_valid_dir = p_object_shape_xform.get_axis(1).normalized();
	r_valid_depth = MAX(p_object->get_shape_one_way_collision_margin(p_shape), p_margin);
	if (p_object->get_type() != CollisionObject2DSW::TYPE_BODY) {
		return;
	}
	const Body2DSW *body = static_cast<const Body2DSW *>(p_object);
	if (body->get_mode() != Physics2DServer::BODY_MODE_KINEMATIC && body->get_mode() != Physics2DServer::BODY_MODE_RIGID) {
		return;
	}
	const real_t step = DirectBodyStates<Physics2DDirectBodyStateSW>::get_latest_step();
	const Vector2 lv = body->get_linear_velocity() * step;
	const double motion_len = lv.length();
	const Vector2 motion_dir = lv.normalized();
	const double against = motion_dir.dot(-r_valid_dir);
	// Only the part of the travel that runs against the direction counts. With a direction of (0,
	// 1), a depth of 1 and a platform moving 2 units in the step, motion along (0, −1) gives a
	// depth of 3, while sideways motion or motion along (0, 1) leaves it at 1.
	r_valid_depth = real_t(double(r_valid_depth) + motion_len * MAX(against, 0.0));
}

} // namespace

// Works in three phases: recovery out of existing overlaps, a cast that finds how much of the
// motion is free, and a rest test for the contact at the stopping place. Each starts from the
// transform left by the one before. The body itself is not moved; the outcome is the return value,
// true when a contact was found, and r_result, which may be null.
bool Space2DSW::test_body_motion(Body2DSW *p_body, const Transform2D &p_from, const Vector2 &p_motion,
		bool p_infinite_inertia, real_t p_margin, Physics2DServer::MotionResult *r_result, bool p_exclude_raycast_shapes) {
	// Cleared up front because the exit without a contact writes only motion and remainder.
	if (r_result) {
		r_result->collider_id = 0;
		r_result->collider_shape = 0;
	}

	const int shape_count = p_body->get_shape_count();
	Rect2 body_aabb;
	const bool shapes_found = _body_bounds_at(
			p_body, [&](int p_index) { return _body_entry_takes_part(p_body, p_index, p_exclude_raycast_shapes); }, p_from,
			p_margin, body_aabb);
	// With no entry taking part nothing can stop the body: the whole motion is granted and no
	// collision is reported.
	if (!shapes_found) {
		if (r_result) {
			*r_result = Physics2DServer::MotionResult();
			r_result->motion = p_motion;
		}
		return false;
	}

	const real_t motion_length = p_motion.length();
	const Vector2 motion_normal = p_motion / motion_length;

	Transform2D body_transform = p_from;
	bool recovered = false;

	ExcludedShapePair2D excluded_shape_pairs[MOTION_MAX_EXCLUDED_PAIRS];
	int excluded_shape_pair_count = 0;

	{
		// Recovery: push the body out of what it already penetrates.
		Vector2 sr[MOTION_RECOVER_PAIRS * 2];
		for (int attempt = 0; attempt < MOTION_RECOVER_ATTEMPTS; attempt++) {
			ContactCollector cbk;
			cbk.max_pairs = MOTION_RECOVER_PAIRS;
			cbk.amount = 0;
			cbk.passed = 0;
			cbk.invalid_by_dir = 0;
			cbk.pairs = sr;
			// Only the last attempt's refusals are kept, since an earlier push may have changed
			// which side of a one-way shape the body is on.
			excluded_shape_pair_count = 0;
			bool collided = false;

			// Culled again in each attempt, because the previous push moved body_aabb and may have
			// brought other objects into reach.
			const int amount = _cull_aabb_for_body(p_body, body_aabb);
			for (int j = 0; j < shape_count; j++) {
				if (!_body_entry_takes_part(p_body, j, p_exclude_raycast_shapes)) {
					continue;
				}
				const Shape2DSW *body_shape = p_body->get_shape(j);
				const Transform2D body_shape_xform = body_transform * p_body->get_shape_transform(j);

				for (int i = 0; i < amount; i++) {
					const CollisionObject2DSW *col_obj = intersection_query_results[i];
					if (_ignored_for_infinite_inertia(col_obj, p_infinite_inertia)) {
						continue;
					}
					const int shape_idx = intersection_query_subindex_results[i];
					const Transform2D col_obj_shape_xform = _entry_xform(col_obj, shape_idx);
					_one_way_filter(col_obj, shape_idx, col_obj_shape_xform, p_margin, cbk.valid_dir, cbk.valid_depth);
					// The collector is shared by all pairs of the attempt. The count of refusals
					// is therefore reset for each pair, and the accepted contacts are compared
					// with the number before the call.
					cbk.invalid_by_dir = 0;

					const int current_passed = cbk.passed;
					bool did_collide = false;
					if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx),
								col_obj_shape_xform, Vector2(), collect_contact_pair, &cbk, nullptr, p_margin)) {
						did_collide = cbk.passed > current_passed;
					}
					// Recorded only when the direction filter refused contacts and nothing else
					// was accepted. A pair with even one accepted contact remains an obstacle.
					if (!did_collide && cbk.invalid_by_dir > 0 && excluded_shape_pair_count < MOTION_MAX_EXCLUDED_PAIRS) {
						ExcludedShapePair2D &pair = excluded_shape_pairs[excluded_shape_pair_count++];
						pair.local_shape = body_shape;
						pair.against_object = col_obj;
						pair.against_shape_index = shape_idx;
					}
					if (did_collide) {
						collided = true;
					}
				}
			}

			if (!collided || cbk.amount == 0) {
				break;
			}

			Vector2 recover_motion;
			for (int i = 0; i < cbk.amount; i++) {
				const Vector2 a = sr[i * 2 + 0];
				const Vector2 b = sr[i * 2 + 1];
				const Vector2 n = (a - b).normalized();
				// The depth still left once the pushes of earlier contacts are counted, so
				// contacts on the same side do not add up in full. Two equal contacts of depth 1
				// push 0.4 and then 0.4 × 0.6 = 0.24, for a total of 0.64 and not 0.8.
				const real_t d = n.dot(a + recover_motion) - n.dot(b);
				if (d > 0) {
					recover_motion -= n * d * MOTION_RECOVER_FACTOR;
				}
			}
			if (recover_motion == Vector2()) {
				break;
			}

			// The transform and the bounds have to move together: the next attempt, the cast and
			// the rest all cull with body_aabb and solve with body_transform.
			body_transform.elements[2] += recover_motion;
			body_aabb.position += recover_motion;
			recovered = true;
		}
	}

	real_t safe = 1;
	real_t unsafe = 1;
	int best_shape = -1;

	{
		// The cast: the largest free fraction of the motion, per body entry.
		Rect2 motion_aabb = body_aabb;
		motion_aabb.position += p_motion;
		// Covers the body at the start and at the end of the motion, so obstacles met on the way
		// are among the candidates.
		motion_aabb = motion_aabb.merge(body_aabb);

		const int amount = _cull_aabb_for_body(p_body, motion_aabb);

		for (int j = 0; j < shape_count; j++) {
			if (!_body_entry_takes_part(p_body, j, p_exclude_raycast_shapes)) {
				continue;
			}
			const Shape2DSW *body_shape = p_body->get_shape(j);
			const Transform2D body_shape_xform = body_transform * p_body->get_shape_transform(j);

			bool stuck = false;
			real_t best_safe = 1;
			real_t best_unsafe = 1;

			for (int i = 0; i < amount; i++) {
				const CollisionObject2DSW *col_obj = intersection_query_results[i];
				if (_ignored_for_infinite_inertia(col_obj, p_infinite_inertia)) {
					continue;
				}
				const int shape_idx = intersection_query_subindex_results[i];
				if (_is_excluded(excluded_shape_pairs, excluded_shape_pair_count, body_shape, col_obj, shape_idx)) {
					continue;
				}
				const Shape2DSW *against_shape = col_obj->get_shape(shape_idx);
				const Transform2D col_obj_shape_xform = _entry_xform(col_obj, shape_idx);

				// The cast uses a margin of 0, while recovery and rest use p_margin. A neighbour
				// that is only within the margin therefore does not stop the motion.
				if (!CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion, against_shape, col_obj_shape_xform,
							Vector2(), nullptr, nullptr, nullptr, 0)) {
					continue;
				}
				const bool one_way = col_obj->is_shape_set_as_one_way_collision(shape_idx);
				if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), against_shape, col_obj_shape_xform,
							Vector2(), nullptr, nullptr, nullptr, 0)) {
					// A body overlapping a one-way shape while moving against its direction is
					// passing through from behind, as with the axis (0, 1) and a motion of (0,
					// −1), and is let through. Any other overlap at the start holds the whole
					// body.
					if (one_way && motion_normal.dot(col_obj_shape_xform.get_axis(1).normalized()) < 0) {
						continue;
					}
					stuck = true;
					break;
				}

				// The same bisection as in cast_motion: low stays free, hi stays in contact, and
				// 1/256 of the motion separates them at the end.
				real_t low = 0;
				real_t hi = 1;
				for (int k = 0; k < 8; k++) {
					const real_t ofs = (low + hi) * 0.5f;
					Vector2 sep = motion_normal;
					if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion * ofs, against_shape,
								col_obj_shape_xform, Vector2(), nullptr, nullptr, &sep, 0)) {
						hi = ofs;
					} else {
						low = ofs;
					}
				}

				if (one_way) {
					// Only a contact in the platform's direction, just past the unsafe
					// point, makes it an obstacle.
					Vector2 cd[2];
					// Room for a single pair is enough, as only the existence of an accepted
					// contact matters. The huge valid_depth takes depth out of the decision and
					// leaves it to the direction alone.
					ContactCollector cbk;
					cbk.max_pairs = 1;
					cbk.amount = 0;
					cbk.passed = 0;
					cbk.pairs = cd;
					cbk.valid_dir = col_obj_shape_xform.get_axis(1).normalized();
					cbk.valid_depth = 1e21f;
					Vector2 sep = motion_normal;
					const bool collided = CollisionSolver2DSW::solve(body_shape, body_shape_xform,
							p_motion * (hi + contact_max_allowed_penetration), against_shape, col_obj_shape_xform, Vector2(),
							collect_contact_pair, &cbk, &sep, 0);
					if (!collided || cbk.amount == 0) {
						continue;
					}
				}

				if (low < best_safe) {
					best_safe = low;
					best_unsafe = hi;
				}
			}

			// An overlap at the start settles the result for the whole body, so the remaining
			// entries are not cast.
			if (stuck) {
				safe = 0;
				unsafe = 0;
				best_shape = j;
				break;
			}
			// The exact comparison is sound: 1 is the untouched initial value, and the bisection
			// gives at most 255/256.
			if (best_safe == 1.0f) {
				continue;
			}
			// The body can go only as far as its most restricted entry. The index is kept so that
			// the rest phase looks for the contact on that entry alone.
			if (best_safe < safe) {
				safe = best_safe;
				unsafe = best_unsafe;
				best_shape = j;
			}
		}
	}

	bool collided = false;
	// A recovery calls for the rest test even when the whole motion is free, since the body may
	// still be touching what it was pushed out of.
	if (recovered || safe < 1) {
		// The rest: the deepest contact where the body stops.
		if (safe >= 1) {
			best_shape = -1;
		}

		Transform2D ugt = body_transform;
		// The body is placed at the unsafe fraction, where the cast found contact; at the safe one
		// there might be nothing to report. The motion returned still uses the safe fraction.
		ugt.elements[2] += p_motion * unsafe;
		Rect2 rest_aabb = body_aabb;
		rest_aabb.position += p_motion * unsafe;

		RestCallbackData2D rcd;
		// A very short motion cannot sink deeper than its own length. With a threshold of 0.01 and
		// a motion of 0.004, contacts count from 0.004, so they are not all discarded as too
		// shallow.
		rcd.min_allowed_depth = MIN(motion_length, test_motion_min_contact_depth);

		// The entry that stopped the cast is tested alone. When only the recovery brought us here,
		// every entry is tested.
		const int from_shape = best_shape != -1 ? best_shape : 0;
		const int to_shape = best_shape != -1 ? best_shape + 1 : shape_count;

		for (int j = from_shape; j < to_shape; j++) {
			if (!_body_entry_takes_part(p_body, j, p_exclude_raycast_shapes)) {
				continue;
			}
			const Shape2DSW *body_shape = p_body->get_shape(j);
			const Transform2D body_shape_xform = ugt * p_body->get_shape_transform(j);

			const int amount = _cull_aabb_for_body(p_body, rest_aabb);
			for (int i = 0; i < amount; i++) {
				const CollisionObject2DSW *col_obj = intersection_query_results[i];
				if (_ignored_for_infinite_inertia(col_obj, p_infinite_inertia)) {
					continue;
				}
				const int shape_idx = intersection_query_subindex_results[i];
				if (_is_excluded(excluded_shape_pairs, excluded_shape_pair_count, body_shape, col_obj, shape_idx)) {
					continue;
				}
				const Transform2D col_obj_shape_xform = _entry_xform(col_obj, shape_idx);
				// Set anew for each candidate, because the direction and depth belong to that one
				// entry and rcd is shared by the whole loop.
				_one_way_filter(col_obj, shape_idx, col_obj_shape_xform, p_margin, rcd.valid_dir, rcd.valid_depth);
				rcd.object = col_obj;
				rcd.shape = shape_idx;
				rcd.local_shape = j;
				CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx),
						col_obj_shape_xform, Vector2(), rest_callback_2d, &rcd, nullptr, p_margin);
			}
		}

		if (rcd.best_len != 0) {
			if (r_result) {
				r_result->collider = rcd.best_object->get_self();
				r_result->collision_local_shape = rcd.best_local_shape;
				r_result->collider_id = rcd.best_object->get_instance_id();
				r_result->collision_normal = rcd.best_normal;
				r_result->collider_shape = rcd.best_shape;
				r_result->collision_point = rcd.best_contact;
				r_result->collider_metadata = rcd.best_object->get_shape_metadata(rcd.best_shape);
				r_result->collider_velocity = _velocity_at(rcd.best_object, rcd.best_contact);
				r_result->motion = safe * p_motion;
				r_result->remainder = p_motion - safe * p_motion;
				// The recovery is part of the reported motion but not of the remainder. For a
				// motion of (10, 0), a safe fraction of 0.25 and a recovery of (0, −1), motion is
				// (2.5, −1) and remainder (7.5, 0).
				r_result->motion += (body_transform.get_origin() - p_from.get_origin());
			}
			collided = true;
		}
	}

	if (!collided && r_result) {
		// Without a contact the full motion is granted, with the recovery added so that the caller
		// ends at the corrected place.
		r_result->motion = p_motion + (body_transform.get_origin() - p_from.get_origin());
		r_result->remainder = Vector2();
	}
	return collided;
}

// Pushes the body out along the contacts of its ray shapes alone and reports the deepest contact
// of each ray. It returns the number of leading entries filled in r_results; the body is not
// moved, and the push is handed back in r_recover_motion.
int Space2DSW::test_body_ray_separation(Body2DSW *p_body, const Transform2D &p_transform, bool p_infinite_inertia,
		Vector2 &r_recover_motion, Physics2DServer::SeparationResult *r_results, int p_result_max, real_t p_margin) {
	const int shape_count = p_body->get_shape_count();
	Rect2 body_aabb;
	if (!_body_bounds_at(
				p_body, [&](int p_index) { return _body_entry_is_ray(p_body, p_index); }, p_transform, p_margin, body_aabb)) {
		return 0;
	}

	for (int i = 0; i < p_result_max; i++) {
		// The depth comparison below needs a zero start, and a slot still at zero at the end is
		// given up.
		r_results[i].collision_depth = 0;
	}

	Transform2D body_transform = p_transform;
	int rays_found = 0;

	{
		Vector2 sr[MOTION_RECOVER_PAIRS * 2];
		for (int attempt = 0; attempt < MOTION_RECOVER_ATTEMPTS; attempt++) {
			Vector2 recover_motion;
			bool collided = false;

			const int amount = _cull_aabb_for_body(p_body, body_aabb);
			for (int j = 0; j < shape_count; j++) {
				if (!_body_entry_is_ray(p_body, j)) {
					continue;
				}
				const Shape2DSW *body_shape = p_body->get_shape(j);
				const Transform2D body_shape_xform = body_transform * p_body->get_shape_transform(j);

				for (int i = 0; i < amount; i++) {
					const CollisionObject2DSW *col_obj = intersection_query_results[i];
					if (_ignored_for_infinite_inertia(col_obj, p_infinite_inertia)) {
						continue;
					}
					const int shape_idx = intersection_query_subindex_results[i];

					// A fresh collector for each pair, unlike in test_body_motion: the push is
					// averaged over this pair's own contacts, and sr is reused from its beginning.
					ContactCollector cbk;
					cbk.max_pairs = MOTION_RECOVER_PAIRS;
					cbk.amount = 0;
					cbk.passed = 0;
					cbk.invalid_by_dir = 0;
					cbk.valid_dir = Vector2();
					cbk.valid_depth = 0;
					cbk.pairs = sr;

					if (!CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx),
								_entry_xform(col_obj, shape_idx), Vector2(), collect_contact_pair, &cbk, nullptr,
								p_margin)) {
						continue;
					}
					if (cbk.amount > 0) {
						collided = true;
					}

					// The ray keeps the slot it found before; a new ray takes the next one.
					int ray_index = -1;
					for (int k = 0; k < rays_found; k++) {
						if (r_results[k].collision_local_shape == j) {
							ray_index = k;
						}
					}
					// Once p_result_max rays hold slots, a further ray gets none and is skipped
					// below, so it adds nothing to the push either.
					if (ray_index == -1 && rays_found < p_result_max) {
						ray_index = rays_found;
						rays_found++;
					}
					if (ray_index == -1) {
						continue;
					}

					Physics2DServer::SeparationResult &result = r_results[ray_index];
					for (int k = 0; k < cbk.amount; k++) {
						const Vector2 a = sr[k * 2 + 0];
						const Vector2 b = sr[k * 2 + 1];
						// Contacts of one pair are averaged, while different pairs add up. Two
						// contacts asking for (0, −2) and (0, −4) contribute (0, −3). The full
						// depth is taken, without the factor used in test_body_motion.
						recover_motion += (b - a) / real_t(cbk.amount);

						const real_t depth = a.distance_to(b);
						// The slots persist over all the attempts, so what remains is the deepest
						// contact seen in any of them, usually from before the body was pushed
						// out.
						if (depth > result.collision_depth) {
							result.collision_depth = depth;
							result.collision_point = b;
							result.collision_normal = (b - a).normalized();
							// This index is what lets the ray find its slot again, both for its
							// other candidates and in later attempts.
							result.collision_local_shape = j;
							result.collider_shape = shape_idx;
							result.collider = col_obj->get_self();
							result.collider_id = col_obj->get_instance_id();
							result.collider_metadata = col_obj->get_shape_metadata(shape_idx);
							if (col_obj->get_type() == CollisionObject2DSW::TYPE_BODY) {
								result.collider_velocity = _velocity_at(col_obj, b);
							}
						}
					}
				}
			}

			// Stops when no contact is left or when opposing pushes cancel out, since another
			// attempt from the same place would find the same contacts.
			if (!collided || recover_motion == Vector2()) {
				break;
			}
			body_transform.elements[2] += recover_motion;
			body_aabb.position += recover_motion;
		}
	}

	// Rays that found nothing deep give up their slots.
	int i = 0;
	while (i < rays_found) {
		// The last used slot is swapped into the gap and the index stays, so the moved slot is
		// checked too. The results may therefore come out in a different order from the body's
		// shapes.
		if (r_results[i].collision_depth == 0) {
			rays_found--;
			SWAP(r_results[i], r_results[rays_found]);
		} else {
			i++;
		}
	}

	// The total of all the attempts' pushes, as only the origin of the copy was changed.
	r_recover_motion = body_transform.elements[2] - p_transform.elements[2];
	return rays_found;
}
