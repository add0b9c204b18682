/*
 * Serves as the front end of the 2D simulation: it resolves RIDs to shapes, spaces, areas, bodies
 * and joints, and drives their stepping. Each kind has its own owner table, and an unknown RID
 * usually makes a call report an error and return a fallback value. Shape edits may wait in a
 * queue, which step, free_rid and several body calls flush before they go on. step simulates the
 * active spaces and leaves lists of bodies and areas with news, which flush_queries later turns
 * into callbacks. A space's lock and the flags doing_sync and flushing_queries decide which calls
 * are accepted at a given moment.
 */
#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/array.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_bvh.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/contact_collector_2d_sw.h"
#include "servers/physics_2d/joints_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/server_lock.h"

// Points to the server constructed last; a destructor clears it only if it still points to the
// server being destroyed.
Physics2DServerSW *Physics2DServerSW::singletonsw = nullptr;

// The parts of the server that other work builds on: each report names what is missing
// and the operation returns its failure value.
#define ERR_NOT_AVAILABLE_V(m_what, m_retval) \
	ERR_FAIL_V_MSG(m_retval, m_what " is not available in this 2D physics server yet.")
#define ERR_NOT_AVAILABLE(m_what) ERR_FAIL_MSG(m_what " is not available in this 2D physics server yet.")

// ---- Shapes ----

RID Physics2DServerSW::_shape_create(Shape2DSW *p_shape) {
	// The shape keeps a copy of its RID, because calls such as body_get_shape start from a pointer
	// and have to hand back a handle.
	RID rid = shape_owner.make_rid(p_shape);
	p_shape->set_self(rid);
	return rid;
}

// The factories from here on differ only in the class they build. The geometry comes later through
// shape_set_data, and area_set_shape, body_set_shape and shape_get_data refuse a shape that is not
// configured yet.
RID Physics2DServerSW::line_shape_create() {
	return _shape_create(new_object<LineShape2DSW>());
}

RID Physics2DServerSW::ray_shape_create() {
	return _shape_create(new_object<RayShape2DSW>());
}

RID Physics2DServerSW::segment_shape_create() {
	return _shape_create(new_object<SegmentShape2DSW>());
}

RID Physics2DServerSW::circle_shape_create() {
	return _shape_create(new_object<CircleShape2DSW>());
}

RID Physics2DServerSW::rectangle_shape_create() {
	return _shape_create(new_object<RectangleShape2DSW>());
}

RID Physics2DServerSW::capsule_shape_create() {
	return _shape_create(new_object<CapsuleShape2DSW>());
}

RID Physics2DServerSW::convex_polygon_shape_create() {
	return _shape_create(new_object<ConvexPolygonShape2DSW>());
}

RID Physics2DServerSW::concave_polygon_shape_create() {
	return _shape_create(new_object<ConcavePolygonShape2DSW>());
}

void Physics2DServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_data(p_data);
}

void Physics2DServerSW::shape_set_custom_solver_bias(RID p_shape, real_t p_bias) {
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_custom_bias(p_bias);
}

Physics2DServer::ShapeType Physics2DServerSW::shape_get_type(RID p_shape) const {
	const Shape2DSW *shape = shape_owner.get(p_shape);
	// SHAPE_CUSTOM doubles as the failure value, so a caller cannot tell an unknown RID from a
	// custom shape by the result alone.
	ERR_FAIL_COND_V(!shape, SHAPE_CUSTOM);
	return shape->get_type();
}

Variant Physics2DServerSW::shape_get_data(RID p_shape) const {
	const Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, Variant());
	ERR_FAIL_COND_V(!shape->is_configured(), Variant());
	return shape->get_data();
}

real_t Physics2DServerSW::shape_get_custom_solver_bias(RID p_shape) const {
	const Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	return shape->get_custom_bias();
}

// Tests two shapes at the given transforms, each with its own motion, and writes up to
// p_result_max contact pairs. A pair takes two points, so a limit of 4 needs room for 8 vectors in
// r_results. r_result_count receives pairs, not points, and is written only when p_result_max is
// positive and both shapes exist.
bool Physics2DServerSW::shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B,
		const Transform2D &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) {
	const Shape2DSW *shape_A = shape_owner.get(p_shape_A);
	ERR_FAIL_COND_V(!shape_A, false);
	const Shape2DSW *shape_B = shape_owner.get(p_shape_B);
	ERR_FAIL_COND_V(!shape_B, false);

	// No room (a negative count included): only the answer; the collector would take a
	// negative room for a full one and overwrite the caller's first pair.
	if (p_result_max <= 0) {
		return CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, nullptr, nullptr);
	}

	// valid_dir keeps its zero default, so the direction filter is off and the contacts compete
	// for the available places by depth alone.
	ContactCollector collector;
	collector.max_pairs = p_result_max;
	collector.pairs = r_results;
	const bool res = CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B,
			collect_contact_pair, &collector);
	r_result_count = collector.amount;
	return res;
}

// ---- Spaces ----

RID Physics2DServerSW::space_create() {
	// A new space is not put into active_spaces, so step passes over it until space_set_active is
	// called.
	Space2DSW *space = new_object<Space2DSW>();
	RID id = space_owner.make_rid(space);
	space->set_self(id);

	// Through the interface, so a derived server's areas serve as well.
	RID area_id = area_create();
	Area2DSW *area = area_owner.get(area_id);
	if (unlikely(!area)) {
		// A space without its default area would be stepped without gravity or damping.
		space_owner.free(id);
		free_object(space);
	}
	ERR_FAIL_COND_V(!area, RID());

	// From here on the area can also be reached through the space's own RID, by way of
	// _get_area_or_default, and freeing the space frees this area too.
	space->set_default_area(area);
	area->set_space(space);
	area->set_priority(-1);
	return id;
}

// active_spaces is a set, so repeating a call changes nothing. step and flush_queries visit only
// its members: an inactive space keeps its objects, but they neither move nor report.
void Physics2DServerSW::space_set_active(RID p_space, bool p_active) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	if (p_active) {
		active_spaces.insert(space);
	} else {
		active_spaces.erase(space);
	}
}

bool Physics2DServerSW::space_is_active(RID p_space) const {
	const Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, false);
	return active_spaces.has(space);
}

void Physics2DServerSW::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_param(p_param, p_value);
}

real_t Physics2DServerSW::space_get_param(RID p_space, SpaceParameter p_param) const {
	const Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_param(p_param);
}

Physics2DDirectSpaceState *Physics2DServerSW::space_get_direct_state(RID p_space) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, nullptr);
	// The direct state gives immediate access to the space. When the server has a thread of its
	// own it is handed out only between sync and end_sync, and in either case not while
	// _step_space holds the space's lock.
	ERR_FAIL_COND_V((using_threads && !doing_sync) || space->is_locked(), nullptr);
	return space->get_direct_state();
}

void Physics2DServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_debug_contacts(p_max_contacts);
}

Vector<Vector2> Physics2DServerSW::space_get_contacts(RID p_space) const {
	const Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, Vector<Vector2>());
	return space->get_debug_contacts();
}

int Physics2DServerSW::space_get_contact_count(RID p_space) const {
	const Space2DSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

// ---- Areas ----

Area2DSW *Physics2DServerSW::_get_area_or_default(RID p_area) const {
	// Lets a space's RID stand for that space's default area, which has no public handle from
	// space_create. The detour through area_owner turns the const pointer obtained from the space
	// into a mutable one. A RID that names no space is looked up as an ordinary area.
	if (const Space2DSW *space = space_owner.get(p_area)) {
		const Area2DSW *area = space->get_default_area();
		return area ? area_owner.get(area->get_self()) : nullptr;
	}
	return area_owner.get(p_area);
}

RID Physics2DServerSW::area_create() {
	Area2DSW *area = new_object<Area2DSW>();
	RID rid = area_owner.make_rid(area);
	area->set_self(rid);
	return rid;
}

// An invalid RID takes the area out of its space. A valid RID that names no space is an error and
// leaves the area where it was.
void Physics2DServerSW::area_set_space(RID p_area, RID p_space) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Space2DSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	// Setting the same space again must not disturb the area's existing constraints, so it ends
	// here.
	if (area->get_space() == space) {
		return;
	}
	// The constraints were made in the old space, so they are dropped before the area moves to the
	// new one.
	area->clear_constraints();
	area->set_space(space);
}

RID Physics2DServerSW::area_get_space(RID p_area) const {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	const Space2DSW *space = area->get_space();
	return space ? space->get_self() : RID();
}

void Physics2DServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_space_override_mode(p_mode);
}

Physics2DServer::AreaSpaceOverrideMode Physics2DServerSW::area_get_space_override_mode(RID p_area) const {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
	return area->get_space_override_mode();
}

// Unlike area_set_shape, this call does not itself insist on a configured shape.
void Physics2DServerSW::area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform, bool p_disabled) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	area->append_shape(shape, p_transform, p_disabled);
}

void Physics2DServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	ERR_FAIL_COND(!shape->is_configured());
	area->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_shape_transform(p_shape_idx, p_transform);
}

int Physics2DServerSW::area_get_shape_count(RID p_area) const {
	const Area2DSW *area = area_owner.get(p_area);
	// −1 marks an unknown area, since 0 is a real count.
	ERR_FAIL_COND_V(!area, -1);
	return area->get_shape_count();
}

RID Physics2DServerSW::area_get_shape(RID p_area, int p_shape_idx) const {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	// An index out of range gives an empty RID and does not reach get_shape.
	if (!area->check_shape_index(p_shape_idx)) {
		return RID();
	}
	const Shape2DSW *shape = area->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

Transform2D Physics2DServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Transform2D());
	if (!area->check_shape_index(p_shape_idx)) {
		return Transform2D();
	}
	return area->get_shape_transform(p_shape_idx);
}

void Physics2DServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->remove_shape(p_shape_idx);
}

void Physics2DServerSW::area_clear_shapes(RID p_area) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	// Removing index 0 until nothing remains avoids tracking the indices, which shift down after
	// each removal.
	while (area->get_shape_count()) {
		area->remove_shape(0);
	}
}

void Physics2DServerSW::area_set_shape_disabled(RID p_area, int p_shape, bool p_disabled) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_INDEX(p_shape, area->get_shape_count());
	// While flush_queries delivers callbacks, an area inside a space cannot have a shape switched
	// on or off; a callback has to defer the change until the flush has ended. An area outside any
	// space is not restricted.
	ERR_FAIL_COND(area->get_space() && flushing_queries);
	area->set_shape_as_disabled(p_shape, p_disabled);
}

void Physics2DServerSW::area_attach_object_instance_id(RID p_area, ObjectID p_id) {
	// p_area may be a space's RID here, as in the other instance ID calls and in the parameter
	// calls. The transform, shape and mask calls look in area_owner alone and so need a real area.
	Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND(!area);
	area->set_instance_id(p_id);
}

ObjectID Physics2DServerSW::area_get_object_instance_id(RID p_area) const {
	const Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND_V(!area, 0);
	return area->get_instance_id();
}

void Physics2DServerSW::area_attach_canvas_instance_id(RID p_area, ObjectID p_id) {
	Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND(!area);
	area->set_canvas_instance_id(p_id);
}

ObjectID Physics2DServerSW::area_get_canvas_instance_id(RID p_area) const {
	const Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND_V(!area, 0);
	return area->get_canvas_instance_id();
}

void Physics2DServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND(!area);
	area->set_param(p_param, p_value);
}

void Physics2DServerSW::area_set_transform(RID p_area, const Transform2D &p_transform) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_transform(p_transform);
}

Variant Physics2DServerSW::area_get_param(RID p_area, AreaParameter p_param) const {
	const Area2DSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND_V(!area, Variant());
	return area->get_param(p_param);
}

Transform2D Physics2DServerSW::area_get_transform(RID p_area) const {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Transform2D());
	return area->get_transform();
}

void Physics2DServerSW::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_collision_mask(p_mask);
	// This is the same refresh that flush_shape_updates gives an edited object, but done at once
	// and not through the queue. The layer setter and both body counterparts do likewise.
	area->shape_changed();
}

void Physics2DServerSW::area_set_collision_layer(RID p_area, uint32_t p_layer) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_collision_layer(p_layer);
	area->shape_changed();
}

void Physics2DServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_COND(area->get_space() && flushing_queries);
	area->set_monitorable(p_monitorable);
}

void Physics2DServerSW::area_set_pickable(RID p_area, bool p_pickable) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_pickable(p_pickable);
}

void Physics2DServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	// The receiver is kept as an instance ID and not as a pointer, so that flush_queries can
	// notice when it has been freed. A null receiver is stored as 0.
	area->set_monitor_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

void Physics2DServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

// ---- Bodies ----

RID Physics2DServerSW::body_create() {
	Body2DSW *body = new_object<Body2DSW>();
	RID rid = body_owner.make_rid(body);
	body->set_self(rid);
	return rid;
}

// Follows the same rules as area_set_space: an invalid RID takes the body out of its space, and an
// unknown one changes nothing.
void Physics2DServerSW::body_set_space(RID p_body, RID p_space) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Space2DSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	if (body->get_space() == space) {
		return;
	}
	// The constraint map is emptied before the move, so that no entry from the old space follows
	// the body into the new one.
	body->clear_constraint_map();
	body->set_space(space);
}

RID Physics2DServerSW::body_get_space(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	const Space2DSW *space = body->get_space();
	return space ? space->get_self() : RID();
}

void Physics2DServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// A mode change is refused during callback delivery only if the body is in a space; a body
	// outside can change its mode at any time.
	ERR_FAIL_COND(body->get_space() && flushing_queries);
	body->set_mode(p_mode);
}

Physics2DServer::BodyMode Physics2DServerSW::body_get_mode(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, BODY_MODE_STATIC);
	return body->get_mode();
}

void Physics2DServerSW::body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform, bool p_disabled) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	body->append_shape(shape, p_transform, p_disabled);
}

void Physics2DServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	// A replacement shape must have its data already, because it takes effect at an index that may
	// be in use.
	ERR_FAIL_COND(!shape->is_configured());
	body->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_shape_transform(p_shape_idx, p_transform);
}

void Physics2DServerSW::body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_shape_metadata(p_shape_idx, p_metadata);
}

int Physics2DServerSW::body_get_shape_count(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);
	return body->get_shape_count();
}

RID Physics2DServerSW::body_get_shape(RID p_body, int p_shape_idx) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	if (!body->check_shape_index(p_shape_idx)) {
		return RID();
	}
	const Shape2DSW *shape = body->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

Transform2D Physics2DServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Transform2D());
	// An index out of range gives the default transform, which looks like a real one, so a caller
	// in doubt should compare with body_get_shape_count first.
	if (!body->check_shape_index(p_shape_idx)) {
		return Transform2D();
	}
	return body->get_shape_transform(p_shape_idx);
}

Variant Physics2DServerSW::body_get_shape_metadata(RID p_body, int p_shape_idx) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Variant());
	if (!body->check_shape_index(p_shape_idx)) {
		return Variant();
	}
	return body->get_shape_metadata(p_shape_idx);
}

void Physics2DServerSW::body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// The index is checked here, before the body is touched, while body_set_shape and
	// body_remove_shape pass theirs on to the body unchecked.
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	ERR_FAIL_COND(body->get_space() && flushing_queries);
	body->set_shape_as_disabled(p_shape_idx, p_disabled);
}

void Physics2DServerSW::body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, float p_margin) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	// Like disabling a shape, a one-way change on a body in a space has to wait until
	// flush_queries has finished.
	ERR_FAIL_COND(body->get_space() && flushing_queries);
	body->set_shape_as_one_way_collision(p_shape_idx, p_enable, p_margin);
}

void Physics2DServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->remove_shape(p_shape_idx);
}

void Physics2DServerSW::body_clear_shapes(RID p_body) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	while (body->get_shape_count()) {
		body->remove_shape(0);
	}
}

void Physics2DServerSW::body_attach_object_instance_id(RID p_body, ObjectID p_id) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_instance_id(p_id);
}

ObjectID Physics2DServerSW::body_get_object_instance_id(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_instance_id();
}

void Physics2DServerSW::body_attach_canvas_instance_id(RID p_body, ObjectID p_id) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_canvas_instance_id(p_id);
}

ObjectID Physics2DServerSW::body_get_canvas_instance_id(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_canvas_instance_id();
}

void Physics2DServerSW::body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_continuous_collision_detection_mode(p_mode);
}

Physics2DServer::CCDMode Physics2DServerSW::body_get_continuous_collision_detection_mode(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, CCD_MODE_DISABLED);
	return body->get_continuous_collision_detection_mode();
}

void Physics2DServerSW::body_set_collision_layer(RID p_body, uint32_t p_layer) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_collision_layer(p_layer);
	body->shape_changed();
}

uint32_t Physics2DServerSW::body_get_collision_layer(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_collision_layer();
}

void Physics2DServerSW::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_collision_mask(p_mask);
	body->shape_changed();
}

uint32_t Physics2DServerSW::body_get_collision_mask(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_collision_mask();
}

void Physics2DServerSW::body_set_param(RID p_body, BodyParameter p_param, real_t p_value) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_param(p_param, p_value);
}

real_t Physics2DServerSW::body_get_param(RID p_body, BodyParameter p_param) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_param(p_param);
}

void Physics2DServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_state(p_state, p_variant);
}

Variant Physics2DServerSW::body_get_state(RID p_body, BodyState p_state) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Variant());
	return body->get_state(p_state);
}

void Physics2DServerSW::body_set_applied_force(RID p_body, const Vector2 &p_force) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_applied_force(p_force);
	// step integrates only the bodies in a space's active list, so a force given to a sleeping
	// body would have no effect until something else woke it. The other force, torque and impulse
	// calls wake the body for the same reason.
	body->wakeup();
}

Vector2 Physics2DServerSW::body_get_applied_force(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector2());
	return body->get_applied_force();
}

void Physics2DServerSW::body_set_applied_torque(RID p_body, real_t p_torque) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_applied_torque(p_torque);
	body->wakeup();
}

real_t Physics2DServerSW::body_get_applied_torque(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_applied_torque();
}

void Physics2DServerSW::body_add_central_force(RID p_body, const Vector2 &p_force) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->add_central_force(p_force);
	body->wakeup();
}

void Physics2DServerSW::body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->add_force(p_offset, p_force);
	body->wakeup();
}

void Physics2DServerSW::body_add_torque(RID p_body, real_t p_torque) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->add_torque(p_torque);
	body->wakeup();
}

void Physics2DServerSW::body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->apply_central_impulse(p_impulse);
	body->wakeup();
}

void Physics2DServerSW::body_apply_torque_impulse(RID p_body, real_t p_torque) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// Brings queued shape edits in first, so the impulse does not meet a body with changes still
	// pending. body_apply_impulse and body_set_axis_velocity do this as well; the central impulse
	// and the force calls do not.
	flush_shape_updates();
	body->apply_torque_impulse(p_torque);
	body->wakeup();
}

void Physics2DServerSW::body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	flush_shape_updates();
	body->apply_impulse(p_offset, p_impulse);
	body->wakeup();
}

void Physics2DServerSW::body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	flush_shape_updates();
	Vector2 v = body->get_linear_velocity();
	const Vector2 axis = p_axis_velocity.normalized();
	// Replaces the part of the velocity along the axis and leaves the perpendicular part alone: a
	// velocity of (3, 4) with an axis velocity of (10, 0) first becomes (0, 4) and then (10, 4).
	v -= axis * axis.dot(v);
	v += p_axis_velocity;
	body->set_linear_velocity(v);
	body->wakeup();
}

void Physics2DServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// The exception is stored on p_body alone, and p_body_b is not looked up. To record it on both
	// sides a caller makes two calls, as joint_disable_collisions_between_bodies does.
	body->add_exception(p_body_b);
	body->wakeup();
}

void Physics2DServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->remove_exception(p_body_b);
	body->wakeup();
}

void Physics2DServerSW::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_NULL(p_exceptions);
	const SortedVectorSet<RID> &exceptions = body->get_exceptions();
	// Appends to the caller's list without clearing it, so entries already there stay in front.
	for (int i = 0; i < exceptions.size(); i++) {
		p_exceptions->push_back(exceptions[i]);
	}
}

void Physics2DServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_max_contacts_reported(p_contacts);
}

int Physics2DServerSW::body_get_max_contacts_reported(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, -1);
	return body->get_max_contacts_reported();
}

void Physics2DServerSW::body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_contacts_reported_depth_threshold(p_threshold);
}

real_t Physics2DServerSW::body_get_contacts_reported_depth_threshold(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_contacts_reported_depth_threshold();
}

void Physics2DServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_omit_force_integration(p_omit);
}

bool Physics2DServerSW::body_is_omitting_force_integration(RID p_body) const {
	const Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return body->get_omit_force_integration();
}

void Physics2DServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
		const Variant &p_udata) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// Kept by instance ID like the area monitors. flush_queries calls the method with the body's
	// direct state and, unless p_udata is nil, with p_udata as a second argument.
	body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method, p_udata);
}

// Tests one shape of the body, standing still at its current place, against p_shape moving by
// p_motion. The body's shape is passed as A, so its point comes first in each result pair. The
// rules for r_results are those of shape_collide.
bool Physics2DServerSW::body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Transform2D &p_shape_xform,
		const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_INDEX_V(p_body_shape, body->get_shape_count(), false);
	// Through the interface, so a derived server's shape test answers.
	return shape_collide(body->get_shape(p_body_shape)->get_self(),
			body->get_transform() * body->get_shape_transform(p_body_shape), Vector2(), p_shape, p_shape_xform, p_motion,
			r_results, p_result_max, r_result_count);
}

void Physics2DServerSW::body_set_pickable(RID p_body, bool p_pickable) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_pickable(p_pickable);
}

Physics2DDirectBodyState *Physics2DServerSW::body_get_direct_state(RID p_body) {
	// The same window as for space_get_direct_state: with a server thread, only between sync and
	// end_sync.
	ERR_FAIL_COND_V((using_threads && !doing_sync), nullptr);
	// A RID that is not a body gives null without an error, while asking at the wrong moment or
	// for a body outside every space is reported.
	if (!body_owner.owns(p_body)) {
		return nullptr;
	}
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, nullptr);
	ERR_FAIL_COND_V(!body->get_space(), nullptr);
	ERR_FAIL_COND_V(body->get_space()->is_locked(), nullptr);
	return direct_body_states.point(body);
}

bool Physics2DServerSW::body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
		real_t p_margin, MotionResult *r_result, bool p_exclude_raycast_shapes) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_COND_V(!body->get_space(), false);
	// A locked space is in the middle of _step_space, where velocities and positions belong to
	// different phases, so the test is refused there.
	ERR_FAIL_COND_V(body->get_space()->is_locked(), false);
	// The test reads the entries' cached bounds: bring every queued edit in first.
	flush_shape_updates();
	return body->get_space()->test_body_motion(body, p_from, p_motion, p_infinite_inertia, p_margin, r_result,
			p_exclude_raycast_shapes);
}

// 0 is also the value for every refused call, and in those cases r_recover_motion and r_results
// are left as the caller passed them.
int Physics2DServerSW::body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia,
		Vector2 &r_recover_motion, SeparationResult *r_results, int p_result_max, real_t p_margin) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	ERR_FAIL_COND_V(!body->get_space(), 0);
	ERR_FAIL_COND_V(body->get_space()->is_locked(), 0);
	return body->get_space()->test_body_ray_separation(body, p_transform, p_infinite_inertia, r_recover_motion, r_results,
			p_result_max, p_margin);
}

// ---- Joints ----

void Physics2DServerSW::joint_set_param(RID p_joint, JointParam p_param, real_t p_value) {
	Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	// Which of these has an effect depends on the kind of joint: the pin reads only the bias, the
	// groove reads all three, and the spring reads none. Setting the bias to 0 returns the joint
	// to its space's constraint bias.
	switch (p_param) {
		case JOINT_PARAM_BIAS:
			joint->set_bias(p_value);
			break;
		case JOINT_PARAM_MAX_BIAS:
			joint->set_max_bias(p_value);
			break;
		case JOINT_PARAM_MAX_FORCE:
			joint->set_max_force(p_value);
			break;
	}
}

real_t Physics2DServerSW::joint_get_param(RID p_joint, JointParam p_param) const {
	const Joint2DSW *joint = joint_owner.get(p_joint);
	// −1 marks an unknown joint, while a parameter outside the switch gives 0.
	ERR_FAIL_COND_V(!joint, -1);
	switch (p_param) {
		case JOINT_PARAM_BIAS:
			return joint->get_bias();
		case JOINT_PARAM_MAX_BIAS:
			return joint->get_max_bias();
		case JOINT_PARAM_MAX_FORCE:
			return joint->get_max_force();
	}
	return 0;
}

void Physics2DServerSW::joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) {
	Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	joint->disable_collisions_between_bodies(p_disable);
	// A pin to the world has a single body and so no pair to exempt; for it only the flag is
	// stored.
	if (joint->get_body_count() != 2) {
		return;
	}
	Body2DSW *body_a = joint->get_body_ptr()[0];
	Body2DSW *body_b = joint->get_body_ptr()[1];
	// An exception is one-sided, so each body is told about the other. These calls also wake both
	// bodies, so a resting pair takes notice of the change.
	if (p_disable) {
		body_add_collision_exception(body_a->get_self(), body_b->get_self());
		body_add_collision_exception(body_b->get_self(), body_a->get_self());
	} else {
		body_remove_collision_exception(body_a->get_self(), body_b->get_self());
		body_remove_collision_exception(body_b->get_self(), body_a->get_self());
	}
}

bool Physics2DServerSW::joint_is_disabled_collisions_between_bodies(RID p_joint) const {
	const Joint2DSW *joint = joint_owner.get(p_joint);
	// An unknown joint answers true, the opposite of what a newly created joint reports.
	ERR_FAIL_COND_V(!joint, true);
	return joint->is_disabled_collisions_between_bodies();
}

RID Physics2DServerSW::_joint_create(Joint2DSW *p_joint) {
	// A new joint adds no exception between its bodies, so its flag says what is true:
	// they still collide until collisions are disabled.
	p_joint->disable_collisions_between_bodies(false);
	RID rid = joint_owner.make_rid(p_joint);
	p_joint->set_self(rid);
	return rid;
}

RID Physics2DServerSW::pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	// Anything that is not a body of ours pins A to the world point.
	Body2DSW *B = body_owner.owns(p_body_b) ? body_owner.get(p_body_b) : nullptr;
	// The constructor enters the joint in its bodies' constraint maps, which is how it comes to be
	// found in the simulation; joint_owner only provides the handle.
	return _joint_create(new_object<PinJoint2DSW>(p_anchor, A, B));
}

RID Physics2DServerSW::groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor,
		RID p_body_a, RID p_body_b) {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	// Unlike the pin, the groove and the spring need both bodies, because their setup and solve
	// use B without checking for null.
	Body2DSW *B = body_owner.get(p_body_b);
	ERR_FAIL_COND_V(!B, RID());
	return _joint_create(new_object<GrooveJoint2DSW>(p_a_groove1, p_a_groove2, p_b_anchor, A, B));
}

RID Physics2DServerSW::damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a,
		RID p_body_b) {
	Body2DSW *A = body_owner.get(p_body_a);
	ERR_FAIL_COND_V(!A, RID());
	Body2DSW *B = body_owner.get(p_body_b);
	ERR_FAIL_COND_V(!B, RID());
	// Both anchors are world points, and the distance between them at this moment becomes the rest
	// length, so the spring starts without tension if the bodies have not moved.
	return _joint_create(new_object<DampedSpringJoint2DSW>(p_anchor_a, p_anchor_b, A, B));
}

void Physics2DServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	// All kinds of joint share one owner table, so this check is what makes the static_cast below
	// valid. The other calls for one kind of joint guard their casts in the same way.
	ERR_FAIL_COND(j->get_type() != JOINT_PIN);
	static_cast<PinJoint2DSW *>(j)->set_param(p_param, p_value);
}

real_t Physics2DServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
	const Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	ERR_FAIL_COND_V(j->get_type() != JOINT_PIN, 0);
	return static_cast<const PinJoint2DSW *>(j)->get_param(p_param);
}

void Physics2DServerSW::damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) {
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	ERR_FAIL_COND(j->get_type() != JOINT_DAMPED_SPRING);
	static_cast<DampedSpringJoint2DSW *>(j)->set_param(p_param, p_value);
}

real_t Physics2DServerSW::damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const {
	const Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	ERR_FAIL_COND_V(j->get_type() != JOINT_DAMPED_SPRING, 0);
	return static_cast<const DampedSpringJoint2DSW *>(j)->get_param(p_param);
}

Physics2DServer::JointType Physics2DServerSW::joint_get_type(RID p_joint) const {
	const Joint2DSW *joint = joint_owner.get(p_joint);
	// JOINT_PIN doubles as the failure value, so the result alone does not prove that the joint
	// exists.
	ERR_FAIL_COND_V(!joint, JOINT_PIN);
	return joint->get_type();
}

// ---- Freeing ----

void Physics2DServerSW::_free_shape(Shape2DSW *p_shape) {
	// Takes the shape out of every object that uses it, so that none is left holding a freed
	// pointer. The loop ends only because remove_shape also drops that object from the shape's
	// owners.
	while (p_shape->get_owners().size()) {
		ShapeOwner2DSW *owner = p_shape->get_owners().front()->key();
		owner->remove_shape(p_shape);
	}
	free_object(p_shape);
}

void Physics2DServerSW::_free_body(Body2DSW *p_body) {
	// A joint cannot outlive a body it holds: it would solve with a freed body. It goes
	// with the body, and its handle becomes stale.
	for (const ConstraintMap2DSW::Element *E = p_body->get_constraint_map().front(); E;) {
		Constraint2DSW *c = E->key();
		// The next element is fetched before anything is freed, because the joint's destructor
		// removes its entry from this very map and E would be left dangling.
		E = E->next();
		// Constraints that are not in joint_owner are passed over here; they end when the body
		// leaves its space below.
		if (c->get_self().is_valid() && joint_owner.owns(c->get_self())) {
			Joint2DSW *joint = joint_owner.get(c->get_self());
			joint_owner.free(c->get_self());
			free_object(joint);
		}
	}
	// The body leaves its space before its shapes are removed, so the removal works on a body that
	// the space no longer simulates.
	if (p_body->get_space()) {
		p_body->clear_constraint_map();
		p_body->set_space(nullptr);
	}
	while (p_body->get_shape_count()) {
		p_body->remove_shape(0);
	}
	free_object(p_body);
}

void Physics2DServerSW::_free_area(Area2DSW *p_area) {
	// As with bodies, the area leaves its space first and loses its shapes afterwards.
	p_area->set_space(nullptr);
	while (p_area->get_shape_count()) {
		p_area->remove_shape(0);
	}
	free_object(p_area);
}

void Physics2DServerSW::_free_space(Space2DSW *p_space) {
	// Puts the remaining objects outside any space but does not free them, so their RIDs stay
	// valid. The loop depends on set_space(nullptr) taking the object off the space's list.
	while (!p_space->get_objects().empty()) {
		p_space->get_objects().front()->get()->set_space(nullptr);
	}
	// step and flush_queries walk this set of raw pointers, so the space must be out of it before
	// it is freed.
	active_spaces.erase(p_space);
	free_object(p_space);
}

void Physics2DServerSW::free_rid(RID p_rid) {
	// The queue refers to objects directly, so it is emptied before one of them can be destroyed.
	flush_shape_updates();

	// The owner tables are tried in turn until one knows the RID. In every branch the handle is
	// released before the object is torn down, so a lookup made during the teardown cannot return
	// a half-destroyed object.
	if (Shape2DSW *shape = shape_owner.get(p_rid)) {
		shape_owner.free(p_rid);
		_free_shape(shape);
	} else if (Body2DSW *body = body_owner.get(p_rid)) {
		body_owner.free(p_rid);
		_free_body(body);
	} else if (Area2DSW *area = area_owner.get(p_rid)) {
		area_owner.free(p_rid);
		_free_area(area);
	} else if (Space2DSW *space = space_owner.get(p_rid)) {
		// Read now, because the space is already gone when its area is freed. The area has to live
		// that long, since _free_space still detaches it as one of the space's objects.
		Area2DSW *default_area = space->get_default_area();
		space_owner.free(p_rid);
		_free_space(space);
		if (default_area) {
			area_owner.free(default_area->get_self());
			_free_area(default_area);
		}
	} else if (Joint2DSW *joint = joint_owner.get(p_rid)) {
		joint_owner.free(p_rid);
		free_object(joint);
	} else {
		report_error("free", __FILE__, __LINE__, "Method failed.");
	}
}

// ---- The server as a whole ----

void Physics2DServerSW::flush_shape_updates() {
	// The queue is intrusive, so an object stands in it at most once and is refreshed once,
	// however many edits it has had since the last flush.
	while (IntrusiveList<CollisionObject2DSW> *e = shape_update_queue.first()) {
		e->self()->shape_changed();
		shape_update_queue.remove(e);
	}
}

void Physics2DServerSW::set_active(bool p_active) {
	// Stops step and flush_queries from doing anything; the objects can still be created and
	// edited.
	active = p_active;
}

// Has to run before the first step, which returns early while step_counter is null. finish
// releases the counter again.
void Physics2DServerSW::init() {
	doing_sync = false;
	last_step_delta = 0.001f;
	collision_iterations = 8;
	step_counter = new_object<StepCounter>();
}

static uint64_t _ticks_usec() {
	// Without an OS object every reading is 0, so the measured times come out as 0 and the
	// simulation itself is unaffected.
	const OS *os = OS::get_singleton();
	return os ? os->get_ticks_usec() : 0;
}

// Advances one space by p_delta. The order of the phases matters: forces change the velocities,
// the broad phase finds the pairs, the islands gather them, setup and solve correct the
// velocities, and only then do the corrected velocities move the bodies. Sleeping is decided last,
// from the final velocities.
void Physics2DServerSW::_step_space(Space2DSW *p_space, real_t p_delta, int p_iterations) {
	// Marks what this pass has visited. The counter goes up at the end of each space's step, so
	// marks left by earlier passes do not match and need no clearing.
	const uint64_t stamp = step_counter->value;

	// Until the matching unlock, calls for the direct state, motion tests and ray separation
	// refuse this space.
	p_space->lock();
	p_space->reset_debug_contact_count();

	IntrusiveList<Body2DSW>::List &inertia_list = p_space->get_inertia_update_list();
	// Mass data is brought up to date before anything reads the inverse inertia, as the setup of
	// the joints does. Each entry is removed once done, which is what ends the loop.
	while (IntrusiveList<Body2DSW> *e = inertia_list.first()) {
		e->self()->update_inertias();
		inertia_list.remove(e);
	}

	const uint64_t t0 = _ticks_usec();

	IntrusiveList<Body2DSW>::List &body_list = p_space->get_active_body_list();
	int active_count = 0;
	for (IntrusiveList<Body2DSW> *b = body_list.first(); b; b = b->next()) {
		b->self()->integrate_forces(p_delta);
		active_count++;
	}
	p_space->set_active_objects(active_count);

	// The broad phase pairs what phase 1 swept and moved before the constraints are set
	// up: a tree pairs only when updated, and pairing later would let a fast body with a
	// swept box pass through what it sweeps over.
	p_space->get_broadphase()->update();

	uint64_t t1 = _ticks_usec();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_FORCES, t1 - t0);

	// Islands: chains of bodies and constraints through the bodies themselves.
	Body2DSW *island_list = nullptr;
	Constraint2DSW *constraint_island_list = nullptr;
	int island_count = 0;
	Body2DSW::IslandStack island_stack;
	for (IntrusiveList<Body2DSW> *b = body_list.first(); b; b = b->next()) {
		Body2DSW *body = b->self();
		// This body was already gathered into an island that started from another body.
		if (body->get_island_step() == stamp) {
			continue;
		}
		Body2DSW *island = nullptr;
		Constraint2DSW *constraint_island = nullptr;
		// Collects what is connected to this body and marks it with the stamp. The out-pointers
		// become the heads of a chain of bodies and a chain of constraints. The body chain holds
		// at least this body, while the constraint chain stays null for a body that touches
		// nothing.
		body->populate_island(stamp, &island, &constraint_island, island_stack);
		island->set_island_list_next(island_list);
		island_list = island;
		// A body without constraints still enters island_list, so that it can fall asleep, but
		// only islands with something to solve are counted.
		if (constraint_island) {
			constraint_island->set_island_list_next(constraint_island_list);
			constraint_island_list = constraint_island;
			island_count++;
		}
	}
	p_space->set_island_count(island_count);

	// The pairs of areas that moved: each set up on its own, uncounted.
	IntrusiveList<Area2DSW>::List &moved_list = p_space->get_moved_area_list();
	while (IntrusiveList<Area2DSW> *e = moved_list.first()) {
		for (const ConstraintSet2DSW::Element *E = e->self()->get_constraints().front(); E; E = E->next()) {
			Constraint2DSW *c = E->get();
			// Skips a constraint already taken in this pass, for example one between two areas
			// that both moved, which is listed by each of them.
			if (c->get_island_step() == stamp) {
				continue;
			}
			c->set_island_step(stamp);
			// Makes the constraint an island of one. It joins the list to be set up and solved but
			// not island_list, so the sleep phase does not see it.
			c->set_island_next(nullptr);
			c->set_island_list_next(constraint_island_list);
			constraint_island_list = c;
		}
		moved_list.remove(e);
	}

	uint64_t t2 = _ticks_usec();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_GENERATE_ISLANDS, t2 - t1);

	// Set up, dropping the constraints that have nothing to solve.
	{
		Constraint2DSW *prev_island = nullptr;
		Constraint2DSW *island = constraint_island_list;
		while (island) {
			// Read before any relinking, so that the walk goes on correctly even when this island
			// is dropped from the list.
			Constraint2DSW *next_island = island->get_island_list_next();
			Constraint2DSW *prev = nullptr;
			bool first_out = false;
			// Unlinks the constraints whose setup returned false while walking the chain. A failed
			// head has no predecessor to unlink it from, so it stays in place as prev and
			// first_out records that it must go. For A, B, C with A and C failing, A becomes prev,
			// B succeeds and becomes prev, C is cut off behind B, and A is then replaced below,
			// leaving B alone.
			for (Constraint2DSW *c = island; c; c = c->get_island_next()) {
				if (c->setup(p_delta)) {
					prev = c;
				} else if (prev) {
					prev->set_island_next(c->get_island_next());
				} else {
					first_out = true;
					prev = c;
				}
			}
			if (!first_out) {
				prev_island = island;
			} else {
				// The first constraint that survived takes over the head's place in the list of
				// islands. If none did, n is null and the whole island drops out; prev_island then
				// stays where it is, because the next island now follows it directly.
				Constraint2DSW *n = island->get_island_next();
				Constraint2DSW *replacement = n ? n : next_island;
				if (n) {
					n->set_island_list_next(next_island);
				}
				if (prev_island) {
					prev_island->set_island_list_next(replacement);
				} else {
					constraint_island_list = replacement;
				}
				if (n) {
					prev_island = n;
				}
			}
			island = next_island;
		}
	}

	uint64_t t3 = _ticks_usec();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SETUP_CONSTRAINTS, t3 - t2);

	if (constraint_island_list && p_iterations > 0) {
		// Each island finishes all its iterations before the next one starts. The passes are
		// repeated because solving one constraint disturbs others on the same body, and the errors
		// shrink from pass to pass.
		for (Constraint2DSW *island = constraint_island_list; island; island = island->get_island_list_next()) {
			for (int i = 0; i < p_iterations; i++) {
				for (Constraint2DSW *c = island; c; c = c->get_island_next()) {
					c->solve(p_delta);
				}
			}
		}
	}

	uint64_t t4 = _ticks_usec();
	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_SOLVE_CONSTRAINTS, t4 - t3);

	for (IntrusiveList<Body2DSW> *b = body_list.first(); b;) {
		// The successor is read first, so the walk still works if integrate_velocities takes the
		// body off the active list.
		IntrusiveList<Body2DSW> *next = b->next();
		b->self()->integrate_velocities(p_delta);
		b = next;
	}

	// Sleep: an island sleeps only when every rigid body in it has been still long
	// enough; one moving body keeps the whole island awake.
	const real_t linear_threshold = p_space->get_body_linear_velocity_sleep_threshold();
	const real_t angular_threshold = p_space->get_body_angular_velocity_sleep_threshold();
	const real_t time_to_sleep = p_space->get_body_time_to_sleep();
	for (Body2DSW *island = island_list; island; island = island->get_island_list_next()) {
		bool can_sleep = true;
		for (Body2DSW *b = island; b; b = b->get_island_next()) {
			const BodyMode mode = b->get_mode();
			if (mode == BODY_MODE_STATIC || mode == BODY_MODE_KINEMATIC) {
				continue;
			}
			// A sleeping character has no say in whether the island may sleep, but the second loop
			// still wakes it if the island stays awake.
			if (mode == BODY_MODE_CHARACTER && !b->is_active()) {
				continue;
			}
			// A rigid body that may not sleep keeps the island awake whatever its speed, and its
			// still time is left as it was.
			if (mode == BODY_MODE_RIGID && !b->can_sleep_now()) {
				can_sleep = false;
				continue;
			}
			// The linear speed is compared squared, which spares a square root. The still time
			// must exceed the limit and not just reach it: starting from 0 with a limit of 0.5 and
			// a step of 0.25 it reads 0.25, 0.5, 0.75, so the body is ready in the third quiet
			// step.
			if (Math::abs(b->get_angular_velocity()) < angular_threshold &&
					b->get_linear_velocity().length_squared() < linear_threshold * linear_threshold) {
				b->set_still_time(b->get_still_time() + p_delta);
				if (!(b->get_still_time() > time_to_sleep)) {
					can_sleep = false;
				}
			} else {
				b->set_still_time(0);
				can_sleep = false;
			}
		}
		// Applies the verdict to the whole island in both directions. is_active() equals can_sleep
		// just for the bodies in the wrong state: awake in an island that may sleep, or asleep in
		// one that may not. One busy body thus wakes its sleeping neighbours.
		for (Body2DSW *b = island; b; b = b->get_island_next()) {
			const BodyMode mode = b->get_mode();
			if ((mode == BODY_MODE_RIGID || mode == BODY_MODE_CHARACTER) && b->is_active() == can_sleep) {
				b->set_active(!can_sleep);
			}
		}
	}

	p_space->set_elapsed_time(Space2DSW::ELAPSED_TIME_INTEGRATE_VELOCITIES, _ticks_usec() - t4);

	p_space->unlock();
	step_counter->value++;
}

void Physics2DServerSW::step(float p_step) {
	if (!active) {
		return;
	}

	// Queued edits go in before the spaces are stepped, so that the simulation works with the
	// current shapes.
	flush_shape_updates();
	last_step_delta = p_step;
	// The direct states get the same step length, for the force integration callbacks that receive
	// them in flush_queries.
	direct_body_states.set_step(p_step);

	// Totals over the active spaces, read by get_process_info. They are zeroed before the check
	// below, so a server that cannot step reports zeros and not old figures.
	island_count = 0;
	active_object_count = 0;
	collision_pair_count = 0;
	if (!step_counter) {
		// Not initialised, or finished: nothing to step with.
		return;
	}
	for (const Set<const Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		Space2DSW *space = const_cast<Space2DSW *>(E->get());
		_step_space(space, p_step, collision_iterations);
		island_count += space->get_island_count();
		active_object_count += space->get_active_objects();
		collision_pair_count += space->get_collision_pairs();
	}
}

void Physics2DServerSW::sync() {
	// Opens the window, closed by end_sync, in which direct states are handed out although the
	// server runs on a thread of its own.
	doing_sync = true;
}

// Calls p_method on p_target with the arguments; the result and any call error are the
// receiver's business.
static void _call_receiver(Object *p_target, const StringName &p_method, const Variant **p_args, int p_argc) {
	Variant::CallError ce;
	ServerLock::call_unlocked(p_target, p_method, p_args, p_argc, ce);
}

// Delivers every entry of p_monitored to the receiver, erasing each before its call (a
// callback may change the map). False when the receiver is gone: its entries are dropped.
static bool _flush_monitor(Map<Area2DSW::MonitorKey, int> &p_monitored, ObjectID p_id, const StringName &p_method) {
	Object *target = ObjectDB::get_instance(p_id);
	if (!target) {
		p_monitored.clear();
		return false;
	}
	while (Map<Area2DSW::MonitorKey, int>::Element *E = p_monitored.front()) {
		const int state = E->get();
		// The sign of the state picks the event: above zero something was added, below zero it was
		// removed. Zero leaves no change to tell, so the entry goes without a call.
		if (state == 0) {
			p_monitored.erase(E);
			continue;
		}
		// The key's fields are copied out here because the entry is erased before the call. The
		// same two event constants serve both monitors, for bodies and for areas.
		const Variant res[5] = {
			Variant(int(state > 0 ? Physics2DServer::AREA_BODY_ADDED : Physics2DServer::AREA_BODY_REMOVED)),
			Variant(E->key().rid),
			Variant(uint64_t(E->key().instance_id)),
			Variant(int(E->key().body_shape)),
			Variant(int(E->key().area_shape)),
		};
		const Variant *args[5] = { &res[0], &res[1], &res[2], &res[3], &res[4] };
		p_monitored.erase(E);
		_call_receiver(target, p_method, args, 5);
		// The receiver may have freed itself.
		target = ObjectDB::get_instance(p_id);
		if (!target) {
			p_monitored.clear();
			return false;
		}
	}
	return true;
}

void Physics2DServerSW::flush_queries() {
	if (!active) {
		return;
	}
	// While this is set, changes of mode, of monitorability, of one-way collision and of disabled
	// shapes are refused for objects that are in a space.
	flushing_queries = true;
	const uint64_t t0 = _ticks_usec();

	for (const Set<const Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		Space2DSW *space = const_cast<Space2DSW *>(E->get());

		IntrusiveList<Body2DSW>::List &state_list = space->get_state_query_list();
		while (IntrusiveList<Body2DSW> *e = state_list.first()) {
			Body2DSW *body = e->self();
			// Taken off the list before the callback runs, so that the loop advances and does not
			// touch e again, whatever the callback does to the body.
			state_list.remove(e);
			if (!body->has_force_integration_callback()) {
				continue;
			}
			Object *target = ObjectDB::get_instance(body->get_force_integration_callback_id());
			if (!target) {
				// The receiver has been freed, so the callback is cleared and the lookup is not
				// repeated in later flushes.
				body->set_force_integration_callback(0, StringName());
				continue;
			}
			const Variant state = Variant(static_cast<Object *>(direct_body_states.point(body)));
			// The user data and the method name are held as local copies, so they last through the
			// call even if the callback replaces the body's callback settings.
			const Variant udata = body->get_force_integration_callback_udata();
			const StringName method = body->get_force_integration_callback_method();
			const Variant *args[2] = { &state, &udata };
			// Nil user data is not passed on: the receiver's method then gets one argument, the
			// state, and otherwise two.
			_call_receiver(target, method, args, udata.get_type() == Variant::NIL ? 1 : 2);
		}

		IntrusiveList<Area2DSW>::List &monitor_list = space->get_monitor_query_list();
		while (IntrusiveList<Area2DSW> *e = monitor_list.first()) {
			Area2DSW *area = e->self();
			// As with the bodies, the area leaves the list before its receivers are called.
			monitor_list.remove(e);
			// A receiver that is gone loses only its own kind of events: the other
			// monitor of the same area is still served.
			if (area->has_monitor_callback() && !area->get_monitored_bodies().empty()) {
				if (!_flush_monitor(area->get_monitored_bodies_w(), area->get_monitor_callback_id(),
							area->get_monitor_callback_method())) {
					area->forget_monitor_callback();
				}
			}
			if (area->has_area_monitor_callback() && !area->get_monitored_areas().empty()) {
				if (!_flush_monitor(area->get_monitored_areas_w(), area->get_area_monitor_callback_id(),
							area->get_area_monitor_callback_method())) {
					area->forget_area_monitor_callback();
				}
			}
		}
	}

	// Cleared before the profiling part, which makes no callbacks.
	flushing_queries = false;

	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	// Only while profiling: sums the phase times over the active spaces and converts them from
	// microseconds to seconds. The array alternates names and seconds and closes with the duration
	// of this flush, so five phases give 5 × 2 + 2 = 12 entries.
	if (debugger && debugger->is_profiling()) {
		// The names must stand in the order of Space2DSW::ElapsedTime, because they share their
		// index with total.
		static const char *names[Space2DSW::ELAPSED_TIME_MAX] = { "integrate_forces", "generate_islands",
			"setup_constraints", "solve_constraints", "integrate_velocities" };
		uint64_t total[Space2DSW::ELAPSED_TIME_MAX] = {};
		for (const Set<const Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
			for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++) {
				total[i] += E->get()->get_elapsed_time(Space2DSW::ElapsedTime(i));
			}
		}
		Array values;
		values.resize(Space2DSW::ELAPSED_TIME_MAX * 2 + 2);
		for (int i = 0; i < Space2DSW::ELAPSED_TIME_MAX; i++) {
			values[i * 2 + 0] = names[i];
			values[i * 2 + 1] = total[i] / 1000000.0;
		}
		values[Space2DSW::ELAPSED_TIME_MAX * 2 + 0] = "flush_queries";
		values[Space2DSW::ELAPSED_TIME_MAX * 2 + 1] = (_ticks_usec() - t0) / 1000000.0;
		debugger->add_profiling_frame_data("physics_2d", values);
	}
}

void Physics2DServerSW::end_sync() {
	doing_sync = false;
}

void Physics2DServerSW::finish() {
	// With the counter null, a later step returns early. The objects and spaces remain until they
	// are freed one by one or by the destructor.
	free_object(step_counter);
	step_counter = nullptr;
	direct_body_states.clear();
}

void Physics2DServerSW::set_collision_iterations(int p_iterations) {
	// With zero or less, a step skips solving altogether, but the constraints are still set up,
	// including the impulses that the joints apply in their setup.
	collision_iterations = p_iterations;
}

int Physics2DServerSW::get_process_info(ProcessInfo p_info) {
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS:
			return active_object_count;
		case INFO_COLLISION_PAIRS:
			return collision_pair_count;
		case INFO_ISLAND_COUNT:
			return island_count;
	}
	return 0;
}

Physics2DServerSW::Physics2DServerSW() {
	singletonsw = this;

	bool use_bvh = true;
	int thread_model = 1;
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		// Registers the defaults; of these four settings, only the first is read in this
		// constructor.
		settings->define_setting_default("physics/2d/use_bvh", true);
		settings->define_setting_default("physics/2d/bp_hash_table_size", 4096);
		settings->define_setting_default("physics/2d/cell_size", 128);
		settings->define_setting_default("physics/2d/large_object_surface_threshold_in_cells", 512);
		// Read once: every space made afterwards takes the broad phase chosen here.
		use_bvh = settings->get_setting("physics/2d/use_bvh");
		// This setting gets no default here, so the initial 1, which means no separate thread,
		// stands unless the project defines it.
		if (settings->has_setting("physics/2d/thread_model")) {
			thread_model = settings->get_setting("physics/2d/thread_model");
		}
	}
	// create_func belongs to the class and not to a server, so the server constructed last decides
	// for the whole process.
	BroadPhase2DSW::create_func = use_bvh ? &BroadPhase2DBVH::_create : &BroadPhase2DHashGrid::_create;

	// Every model but 0 and 1 runs the server on a thread of its own, as the creation
	// callback builds it.
	using_threads = thread_model != 0 && thread_model != 1;
}

Physics2DServerSW::~Physics2DServerSW() {
	// Joints first: they hold their bodies. Then the objects leave their spaces, which
	// ends every pair while both sides are alive. No callback runs.
	joint_owner.free_all([](Joint2DSW *p_joint) { free_object(p_joint); });
	// With the joints already gone, _free_body finds none left to free.
	body_owner.free_all([this](Body2DSW *p_body) { _free_body(p_body); });
	area_owner.free_all([this](Area2DSW *p_area) { _free_area(p_area); });
	// free_rid also frees a space's default area, but here that step is not needed: the default
	// areas were in area_owner and went with the others above.
	space_owner.free_all([this](Space2DSW *p_space) { _free_space(p_space); });
	// Shapes come last, when the bodies and areas that used them have already let them go.
	shape_owner.free_all([this](Shape2DSW *p_shape) { _free_shape(p_shape); });
	if (singletonsw == this) {
		singletonsw = nullptr;
	}
}
