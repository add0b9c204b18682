#include "servers/physics_2d/area_pair_2d_sw.h"

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"

// Whether entry p_shape_A of A overlaps entry p_shape_B of B, both enabled and on layers
// that meet.
static bool _test_overlap(const CollisionObject2DSW *p_A, int p_shape_A, const CollisionObject2DSW *p_B, int p_shape_B) {
	if (p_A->is_shape_set_as_disabled(p_shape_A) || p_B->is_shape_set_as_disabled(p_shape_B) ||
			!p_A->test_collision_mask(p_B)) {
		return false;
	}
	return CollisionSolver2DSW::solve(p_A->get_shape(p_shape_A), p_A->get_transform() * p_A->get_shape_transform(p_shape_A),
			Vector2(), p_B->get_shape(p_shape_B), p_B->get_transform() * p_B->get_shape_transform(p_shape_B), Vector2(),
			nullptr, nullptr);
}

void AreaPair2DSW::_leave() {
	if (area->get_space_override_mode() != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED) {
		body->remove_area(area);
	}
	if (area->has_monitor_callback()) {
		area->remove_body_from_query(body, body_shape, area_shape);
	}
	colliding = false;
}

bool AreaPair2DSW::setup(real_t p_step) {
	(void)p_step;
	const bool result = _test_overlap(body, body_shape, area, area_shape);
	if (result && !colliding) {
		if (area->get_space_override_mode() != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED) {
			body->add_area(area);
		}
		if (area->has_monitor_callback()) {
			area->add_body_to_query(body, body_shape, area_shape);
		}
		colliding = true;
	} else if (!result && colliding) {
		_leave();
	}
	return false;
}

void AreaPair2DSW::solve(real_t p_step) {
	(void)p_step;
}

AreaPair2DSW::AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape) :
		body(p_body), area(p_area), body_shape(p_body_shape), area_shape(p_area_shape) {
	set_order_key_pair(ConstraintOrderKey::KIND_AREA_PAIR, p_body->get_creation_serial(), p_body_shape,
			p_area->get_creation_serial(), p_area_shape);
	body->add_constraint(this, 0);
	area->add_constraint(this);
	// The overlap may have begun with the last move of a body that moves no more: the
	// pair is looked at in the next step even if the body is asleep by then.
	area->queue_overlap_check();
	if (body->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC) {
		// A kinematic body sleeps unless something needs it: the area does.
		body->activate();
	}
}

AreaPair2DSW::~AreaPair2DSW() {
	if (colliding) {
		_leave();
	}
	body->remove_constraint(this);
	area->remove_constraint(this);
}

void Area2Pair2DSW::_leave() {
	if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
		area_b->remove_area_from_query(area_a, shape_a, shape_b);
	}
	if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
		area_a->remove_area_from_query(area_b, shape_b, shape_a);
	}
	colliding = false;
}

bool Area2Pair2DSW::setup(real_t p_step) {
	(void)p_step;
	const bool result = _test_overlap(area_a, shape_a, area_b, shape_b);
	if (result && !colliding) {
		if (area_b->has_area_monitor_callback() && area_a->is_monitorable()) {
			area_b->add_area_to_query(area_a, shape_a, shape_b);
		}
		if (area_a->has_area_monitor_callback() && area_b->is_monitorable()) {
			area_a->add_area_to_query(area_b, shape_b, shape_a);
		}
		colliding = true;
	} else if (!result && colliding) {
		_leave();
	}
	return false;
}

void Area2Pair2DSW::solve(real_t p_step) {
	(void)p_step;
}

Area2Pair2DSW::Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b) :
		area_a(p_area_a), area_b(p_area_b), shape_a(p_shape_a), shape_b(p_shape_b) {
	set_order_key_pair(ConstraintOrderKey::KIND_AREA_AREA_PAIR, p_area_a->get_creation_serial(), p_shape_a,
			p_area_b->get_creation_serial(), p_shape_b);
	area_a->add_constraint(this);
	area_b->add_constraint(this);
	// Looked at in the next step, though neither area moves again.
	area_a->queue_overlap_check();
}

Area2Pair2DSW::~Area2Pair2DSW() {
	if (colliding) {
		_leave();
	}
	area_a->remove_constraint(this);
	area_b->remove_constraint(this);
}
