// A stack of boxes held by body pairs: the contacts each pair keeps from step to step must
// let it settle within the allowed penetration and go to sleep.

#include "tests/servers/physics_2d/physics_2d_server_fixture.h"

#include <vector>

namespace {

class Physics2DBodyPairStack : public Physics2DServerSWFixture {};

// Ten boxes, 20 px, stacked on a static ground under a game's usual gravity. Two flat faces
// clip to more contact points than a pair keeps: a rule that lets a new, equally deep
// point replace a kept one every step throws away the warm start, and such a stack sinks
// into itself and never sleeps.
TEST_F(Physics2DBodyPairStack, TenBoxesRestWithinTheAllowedPenetrationAndSleep) {
	RID space = active_space();
	ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 98.0f);
	ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	RID ground_shape = ps->rectangle_shape_create();
	ps->shape_set_data(ground_shape, Vector2(200, 10));
	RID ground = body_at(space, Vector2(0, 10), ground_shape);
	ps->body_set_mode(ground, Physics2DServer::BODY_MODE_STATIC);
	RID box = ps->rectangle_shape_create();
	ps->shape_set_data(box, Vector2(10, 10));
	std::vector<RID> boxes;
	for (int i = 0; i < 10; i++) {
		// Resting on each other, a little apart so that each lands.
		boxes.push_back(body_at(space, Vector2(0, -10.5f - 21.0f * i), box));
	}
	for (int step = 0; step < 900; step++) {
		ps->step(1.0f / 60);
	}
	const real_t allowed = space_of(space)->get_contact_max_allowed_penetration();
	real_t below = 0; // The top face of what the box rests on.
	for (int i = 0; i < 10; i++) {
		const Body2DSW *b = body_of(boxes[i]);
		const real_t bottom = b->get_transform().get_origin().y + 10;
		// Sunk into what holds it by no more than the solver leaves alone, and not fallen over.
		EXPECT_LT(bottom - below, allowed * 1.5f) << "box " << i;
		EXPECT_GT(bottom - below, -0.5f) << "box " << i;
		EXPECT_NEAR(b->get_transform().get_origin().x, 0, 1) << "box " << i;
		EXPECT_FALSE(b->is_active()) << "box " << i << " still awake";
		below = b->get_transform().get_origin().y - 10;
	}
	for (RID b : boxes) {
		ps->free_rid(b);
	}
	ps->free_rid(ground);
	ps->free_rid(box);
	ps->free_rid(ground_shape);
	ps->free_rid(space);
}

} // namespace
