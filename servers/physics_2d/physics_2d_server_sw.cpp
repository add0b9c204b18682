#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_bvh.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/contact_collector_2d_sw.h"
#include "servers/physics_2d/joints_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

Physics2DServerSW *Physics2DServerSW::singletonsw = nullptr;

// The parts of the server that other work builds on: each report names what is missing
// and the operation returns its failure value.
#define ERR_NOT_AVAILABLE_V(m_what, m_retval) \
	ERR_FAIL_V_MSG(m_retval, m_what " is not available in this 2D physics server yet.")
#define ERR_NOT_AVAILABLE(m_what) ERR_FAIL_MSG(m_what " is not available in this 2D physics server yet.")

// ---- Shapes ----

RID Physics2DServerSW::_shape_create(Shape2DSW *p_shape) {
	RID rid = shape_owner.make_rid(p_shape);
	p_shape->set_self(rid);
	return rid;
}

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

bool Physics2DServerSW::shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B,
		const Transform2D &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) {
	const Shape2DSW *shape_A = shape_owner.get(p_shape_A);
	ERR_FAIL_COND_V(!shape_A, false);
	const Shape2DSW *shape_B = shape_owner.get(p_shape_B);
	ERR_FAIL_COND_V(!shape_B, false);

	if (p_result_max == 0) {
		return CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, nullptr, nullptr);
	}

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

	space->set_default_area(area);
	area->set_space(space);
	area->set_priority(-1);
	return id;
}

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

void Physics2DServerSW::area_set_space(RID p_area, RID p_space) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	Space2DSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	if (area->get_space() == space) {
		return;
	}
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
	ERR_FAIL_COND_V(!area, -1);
	return area->get_shape_count();
}

RID Physics2DServerSW::area_get_shape(RID p_area, int p_shape_idx) const {
	const Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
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
	while (area->get_shape_count()) {
		area->remove_shape(0);
	}
}

void Physics2DServerSW::area_set_shape_disabled(RID p_area, int p_shape, bool p_disabled) {
	Area2DSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_INDEX(p_shape, area->get_shape_count());
	ERR_FAIL_COND(area->get_space() && flushing_queries);
	area->set_shape_as_disabled(p_shape, p_disabled);
}

void Physics2DServerSW::area_attach_object_instance_id(RID p_area, ObjectID p_id) {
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
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	ERR_FAIL_COND(body->get_space() && flushing_queries);
	body->set_shape_as_disabled(p_shape_idx, p_disabled);
}

void Physics2DServerSW::body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, float p_margin) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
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
	v -= axis * axis.dot(v);
	v += p_axis_velocity;
	body->set_linear_velocity(v);
	body->wakeup();
}

void Physics2DServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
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
	body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method, p_udata);
}

bool Physics2DServerSW::body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Transform2D &p_shape_xform,
		const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) {
	(void)p_shape_xform;
	(void)p_motion;
	(void)r_results;
	(void)p_result_max;
	(void)r_result_count;
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_INDEX_V(p_body_shape, body->get_shape_count(), false);
	const Shape2DSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, false);
	ERR_NOT_AVAILABLE_V("Shape collision against a body", false);
}

void Physics2DServerSW::body_set_pickable(RID p_body, bool p_pickable) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_pickable(p_pickable);
}

Physics2DDirectBodyState *Physics2DServerSW::body_get_direct_state(RID p_body) {
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, nullptr);
	ERR_NOT_AVAILABLE_V("The direct state of a body", nullptr);
}

bool Physics2DServerSW::body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
		real_t p_margin, MotionResult *r_result, bool p_exclude_raycast_shapes) {
	(void)p_from;
	(void)p_motion;
	(void)p_infinite_inertia;
	(void)p_margin;
	(void)r_result;
	(void)p_exclude_raycast_shapes;
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_COND_V(!body->get_space(), false);
	ERR_FAIL_COND_V(body->get_space()->is_locked(), false);
	flush_shape_updates();
	ERR_NOT_AVAILABLE_V("The body motion test", false);
}

int Physics2DServerSW::body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia,
		Vector2 &r_recover_motion, SeparationResult *r_results, int p_result_max, real_t p_margin) {
	(void)p_transform;
	(void)p_infinite_inertia;
	(void)r_recover_motion;
	(void)r_results;
	(void)p_result_max;
	(void)p_margin;
	Body2DSW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	ERR_FAIL_COND_V(!body->get_space(), 0);
	ERR_FAIL_COND_V(body->get_space()->is_locked(), 0);
	ERR_NOT_AVAILABLE_V("The ray separation test", 0);
}

// ---- Joints ----

void Physics2DServerSW::joint_set_param(RID p_joint, JointParam p_param, real_t p_value) {
	Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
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
	(void)p_disable;
	Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_NOT_AVAILABLE("Joint collision exceptions");
}

bool Physics2DServerSW::joint_is_disabled_collisions_between_bodies(RID p_joint) const {
	const Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, true);
	return joint->is_disabled_collisions_between_bodies();
}

RID Physics2DServerSW::pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) {
	(void)p_anchor;
	(void)p_body_a;
	(void)p_body_b;
	ERR_NOT_AVAILABLE_V("The pin joint", RID());
}

RID Physics2DServerSW::groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor,
		RID p_body_a, RID p_body_b) {
	(void)p_a_groove1;
	(void)p_a_groove2;
	(void)p_b_anchor;
	(void)p_body_a;
	(void)p_body_b;
	ERR_NOT_AVAILABLE_V("The groove joint", RID());
}

RID Physics2DServerSW::damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a,
		RID p_body_b) {
	(void)p_anchor_a;
	(void)p_anchor_b;
	(void)p_body_a;
	(void)p_body_b;
	ERR_NOT_AVAILABLE_V("The damped spring joint", RID());
}

void Physics2DServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) {
	(void)p_param;
	(void)p_value;
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	ERR_NOT_AVAILABLE("The pin joint");
}

real_t Physics2DServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
	(void)p_param;
	const Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	ERR_NOT_AVAILABLE_V("The pin joint", 0);
}

void Physics2DServerSW::damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) {
	(void)p_param;
	(void)p_value;
	Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND(!j);
	ERR_NOT_AVAILABLE("The damped spring joint");
}

real_t Physics2DServerSW::damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const {
	(void)p_param;
	const Joint2DSW *j = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!j, 0);
	ERR_NOT_AVAILABLE_V("The damped spring joint", 0);
}

Physics2DServer::JointType Physics2DServerSW::joint_get_type(RID p_joint) const {
	const Joint2DSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, JOINT_PIN);
	return joint->get_type();
}

// ---- Freeing ----

void Physics2DServerSW::_free_shape(Shape2DSW *p_shape) {
	while (p_shape->get_owners().size()) {
		ShapeOwner2DSW *owner = p_shape->get_owners().front()->key();
		owner->remove_shape(p_shape);
	}
	free_object(p_shape);
}

void Physics2DServerSW::_free_body(Body2DSW *p_body) {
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
	p_area->set_space(nullptr);
	while (p_area->get_shape_count()) {
		p_area->remove_shape(0);
	}
	free_object(p_area);
}

void Physics2DServerSW::_free_space(Space2DSW *p_space) {
	while (!p_space->get_objects().empty()) {
		p_space->get_objects().front()->get()->set_space(nullptr);
	}
	active_spaces.erase(p_space);
	free_object(p_space);
}

void Physics2DServerSW::free_rid(RID p_rid) {
	flush_shape_updates();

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
	while (IntrusiveList<CollisionObject2DSW> *e = shape_update_queue.first()) {
		e->self()->shape_changed();
		shape_update_queue.remove(e);
	}
}

void Physics2DServerSW::set_active(bool p_active) {
	active = p_active;
}

void Physics2DServerSW::init() {
	doing_sync = false;
	last_step_delta = 0.001f;
	collision_iterations = 8;
	step_counter = new_object<StepCounter>();
	direct_body_state = new_object<Physics2DDirectBodyStateSW>();
}

void Physics2DServerSW::step(float p_step) {
	if (!active) {
		return;
	}

	flush_shape_updates();
	last_step_delta = p_step;
	if (direct_body_state) {
		direct_body_state->step = p_step;
	}

	// Integration, islands and solving join the step with the contact solver; until then
	// a step brings the broad phases up to date, which makes and ends the pairs, and
	// counts what it can truthfully count.
	island_count = 0;
	active_object_count = 0;
	collision_pair_count = 0;
	for (const Set<const Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		Space2DSW *space = const_cast<Space2DSW *>(E->get());
		space->lock();
		space->reset_debug_contact_count();
		space->get_broadphase()->update();
		int active_count = 0;
		for (const IntrusiveList<Body2DSW> *b = space->get_active_body_list().first(); b; b = b->next()) {
			active_count++;
		}
		space->set_active_objects(active_count);
		space->unlock();
		active_object_count += active_count;
		collision_pair_count += space->get_collision_pairs();
	}
}

void Physics2DServerSW::sync() {
	doing_sync = true;
}

void Physics2DServerSW::flush_queries() {
	if (!active) {
		return;
	}
	// The step queues no state or monitor reports yet, so there is nothing to deliver.
	flushing_queries = true;
	flushing_queries = false;
}

void Physics2DServerSW::end_sync() {
	doing_sync = false;
}

void Physics2DServerSW::finish() {
	free_object(step_counter);
	step_counter = nullptr;
	free_object(direct_body_state);
	direct_body_state = nullptr;
}

void Physics2DServerSW::set_collision_iterations(int p_iterations) {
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
		settings->define_setting_default("physics/2d/use_bvh", true);
		settings->define_setting_default("physics/2d/bp_hash_table_size", 4096);
		settings->define_setting_default("physics/2d/cell_size", 128);
		settings->define_setting_default("physics/2d/large_object_surface_threshold_in_cells", 512);
		// Read once: every space made afterwards takes the broad phase chosen here.
		use_bvh = settings->get_setting("physics/2d/use_bvh");
		if (settings->has_setting("physics/2d/thread_model")) {
			thread_model = settings->get_setting("physics/2d/thread_model");
		}
	}
	BroadPhase2DSW::create_func = use_bvh ? &BroadPhase2DBVH::_create : &BroadPhase2DHashGrid::_create;

	// Every model but 0 and 1 runs the server on a thread of its own, as the creation
	// callback builds it.
	using_threads = thread_model != 0 && thread_model != 1;
}

Physics2DServerSW::~Physics2DServerSW() {
	// Joints first: they hold their bodies. Then the objects leave their spaces, which
	// ends every pair while both sides are alive. No callback runs.
	joint_owner.free_all([](Joint2DSW *p_joint) { free_object(p_joint); });
	body_owner.free_all([this](Body2DSW *p_body) { _free_body(p_body); });
	area_owner.free_all([this](Area2DSW *p_area) { _free_area(p_area); });
	space_owner.free_all([this](Space2DSW *p_space) { _free_space(p_space); });
	shape_owner.free_all([this](Shape2DSW *p_shape) { _free_shape(p_shape); });
	if (singletonsw == this) {
		singletonsw = nullptr;
	}
}
