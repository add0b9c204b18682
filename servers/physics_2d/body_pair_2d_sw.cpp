#include "servers/physics_2d/body_pair_2d_sw.h"

#include "servers/physics_2d/body_2d_sw.h"

bool BodyPair2DSW::setup(real_t p_step) {
	(void)p_step;
	return false;
}

void BodyPair2DSW::solve(real_t p_step) {
	(void)p_step;
}

BodyPair2DSW::BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B) :
		Constraint2DSW(bodies, 2), shape_A(p_shape_A), shape_B(p_shape_B), space(p_A->get_space()) {
	bodies[0] = p_A;
	bodies[1] = p_B;
	p_A->add_constraint(this, 0);
	p_B->add_constraint(this, 1);
}

BodyPair2DSW::~BodyPair2DSW() {
	bodies[0]->remove_constraint(this);
	bodies[1]->remove_constraint(this);
}
