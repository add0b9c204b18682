#include "servers/physics/area_pair_sw.h"

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/collision_solver_sw.h"

static bool layers_meet(const CollisionObjectSW *p_a, const CollisionObjectSW *p_b) {
	return (p_a->get_collision_layer() & p_b->get_collision_mask()) || (p_b->get_collision_layer() & p_a->get_collision_mask());
}

static bool shapes_overlap(const CollisionObjectSW *p_a, int p_shape_a, const CollisionObjectSW *p_b, int p_shape_b) {
	return CollisionSolverSW::solve_static(p_a->get_shape(p_shape_a), p_a->get_transform() * p_a->get_shape_transform(p_shape_a),
			p_b->get_shape(p_shape_b), p_b->get_transform() * p_b->get_shape_transform(p_shape_b), nullptr, nullptr, nullptr, 0);
}

static _FORCE_INLINE_ bool overrides(const AreaSW *p_area) {
	return p_area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
}

bool AreaPairSW::setup(real_t p_step) {
	(void)p_step;
	bool result = false;
	if (!area->is_shape_set_as_disabled(area_shape) && !body->is_shape_set_as_disabled(body_shape) &&
			layers_meet(area, body)) {
		result = shapes_overlap(body, body_shape, area, area_shape);
	}

	if (result != colliding) {
		if (result) {
			if (overrides(area)) {
				body->add_area(area);
			}
			if (area->has_monitor_callback()) {
				area->add_body_to_query(body, body_shape, area_shape);
			}
		} else {
			if (overrides(area)) {
				body->remove_area(area);
			}
			if (area->has_monitor_callback()) {
				area->remove_body_from_query(body, body_shape, area_shape);
			}
		}
		colliding = result;
	}
	return false;
}

AreaPairSW::AreaPairSW(BodySW *p_body, int p_body_shape, AreaSW *p_area, int p_area_shape) :
		body(p_body), area(p_area), body_shape(p_body_shape), area_shape(p_area_shape) {
	set_order_key_pair(ConstraintOrderKey::KIND_AREA_PAIR, p_body->get_creation_serial(), p_body_shape,
			p_area->get_creation_serial(), p_area_shape);
	body->add_constraint(this, 0);
	area->add_constraint(this);
	// The overlap may have begun with the last move of a body that moves no more: the
	// pair is looked at in the next step even if the body is asleep by then.
	area->queue_overlap_check();
	if (body->get_mode() == PhysicsServer::BODY_MODE_KINEMATIC) {
		body->set_active(true);
	}
}

AreaPairSW::~AreaPairSW() {
	if (colliding) {
		if (overrides(area)) {
			body->remove_area(area);
		}
		if (area->has_monitor_callback()) {
			area->remove_body_from_query(body, body_shape, area_shape);
		}
	}
	body->remove_constraint(this);
	area->remove_constraint(this);
}

bool Area2PairSW::setup(real_t p_step) {
	(void)p_step;
	bool result = false;
	if (!area_a->is_shape_set_as_disabled(shape_a) && !area_b->is_shape_set_as_disabled(shape_b) &&
			layers_meet(area_a, area_b)) {
		result = shapes_overlap(area_a, shape_a, area_b, shape_b);
	}

	if (result != colliding) {
		// An area reports another only when it monitors areas and the other may be seen.
		if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
			if (result) {
				area_b->add_area_to_query(area_a, shape_a, shape_b);
			} else {
				area_b->remove_area_from_query(area_a, shape_a, shape_b);
			}
		}
		if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
			if (result) {
				area_a->add_area_to_query(area_b, shape_b, shape_a);
			} else {
				area_a->remove_area_from_query(area_b, shape_b, shape_a);
			}
		}
		colliding = result;
	}
	return false;
}

Area2PairSW::Area2PairSW(AreaSW *p_area_a, int p_shape_a, AreaSW *p_area_b, int p_shape_b) :
		area_a(p_area_a), area_b(p_area_b), shape_a(p_shape_a), shape_b(p_shape_b) {
	set_order_key_pair(ConstraintOrderKey::KIND_AREA_AREA_PAIR, p_area_a->get_creation_serial(), p_shape_a,
			p_area_b->get_creation_serial(), p_shape_b);
	area_a->add_constraint(this);
	area_b->add_constraint(this);
	// Looked at in the next step, though neither area moves again.
	area_a->queue_overlap_check();
}

Area2PairSW::~Area2PairSW() {
	// The same tests as the exit in setup: an entry that was never counted is not taken
	// away, so no removal is reported for an area that was never reported added.
	if (colliding) {
		if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
			area_b->remove_area_from_query(area_a, shape_a, shape_b);
		}
		if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
			area_a->remove_area_from_query(area_b, shape_b, shape_a);
		}
	}
	area_a->remove_constraint(this);
	area_b->remove_constraint(this);
}
