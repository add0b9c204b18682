#include "servers/physics_2d/area_pair_2d_sw.h"

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"

bool AreaPair2DSW::setup(real_t p_step) {
	(void)p_step;
	return false;
}

void AreaPair2DSW::solve(real_t p_step) {
	(void)p_step;
}

AreaPair2DSW::AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape) :
		body(p_body), area(p_area), body_shape(p_body_shape), area_shape(p_area_shape) {
	body->add_constraint(this, 0);
	area->add_constraint(this);
	if (body->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC) {
		// A kinematic body sleeps unless something needs it: the area does.
		body->activate();
	}
}

AreaPair2DSW::~AreaPair2DSW() {
	body->remove_constraint(this);
	area->remove_constraint(this);
}

bool Area2Pair2DSW::setup(real_t p_step) {
	(void)p_step;
	return false;
}

void Area2Pair2DSW::solve(real_t p_step) {
	(void)p_step;
}

Area2Pair2DSW::Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b) :
		area_a(p_area_a), area_b(p_area_b), shape_a(p_shape_a), shape_b(p_shape_b) {
	area_a->add_constraint(this);
	area_b->add_constraint(this);
}

Area2Pair2DSW::~Area2Pair2DSW() {
	area_a->remove_constraint(this);
	area_b->remove_constraint(this);
}
