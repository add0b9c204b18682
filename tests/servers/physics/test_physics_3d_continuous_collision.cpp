// Continuous collision: a fast body never ends a step on the far side of a static wall,
// whatever its shape, its speed or the (stretched, skewed) transform of its shape.

#include "core/dictionary.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/shape_sw.h"
#include "tests/servers/physics/physics_server_3d_fixture.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

class Physics3DContinuousCollisionTest : public PhysicsServer3DTest {
protected:
	uint64_t seed = 0x9e3779b97f4a7c15ull;
	double uniform(double p_lo, double p_hi) {
		seed ^= seed << 13;
		seed ^= seed >> 7;
		seed ^= seed << 17;
		return p_lo + (p_hi - p_lo) * double(seed >> 11) / double(1ull << 53);
	}

	// A basis that turns, stretches and shears, with a determinant kept away from zero, or
	// one that only turns.
	Basis random_basis(bool p_turn_only) {
		for (;;) {
			Basis rotation(Vector3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)).normalized(), uniform(0, Math_PI * 2));
			if (p_turn_only) {
				return rotation;
			}
			Basis stretch;
			stretch.scale(Vector3(uniform(0.25, 4), uniform(0.25, 4), uniform(0.25, 4)));
			Basis shear(1, uniform(-2, 2), uniform(-2, 2), 0, 1, uniform(-2, 2), 0, 0, 1);
			Basis b = rotation * shear * stretch;
			if (std::fabs(b.determinant()) > 0.05f) {
				return b;
			}
		}
	}

	RID random_shape(int p_kind) {
		switch (p_kind) {
			case 0:
				return make_sphere(uniform(0.05, 1));
			case 1:
				return make_box(Vector3(uniform(0.02, 1), uniform(0.02, 1), uniform(0.02, 1)));
			default: {
				RID shape = server->shape_create(PhysicsServer::SHAPE_CAPSULE);
				Dictionary d;
				d["radius"] = uniform(0.05, 0.6);
				d["height"] = uniform(0, 2);
				server->shape_set_data(shape, d);
				return shape;
			}
		}
	}

	// The body's extent along x, from its shape as placed.
	void x_range(RID p_body, real_t &r_min, real_t &r_max) {
		BodySW *b = record(p_body);
		b->get_shape(0)->project_range(Vector3(1, 0, 0), b->get_transform() * b->get_shape_transform(0), r_min, r_max);
	}
};

// A thousand bodies with continuous detection fly at a wall (the face at x = 0, of
// thickness 0 to 0.1), most fast enough to cross it many times over in one step, their
// shapes turned, stretched and sheared or only turned. None may end a step with its centre
// past the wall's face.
TEST_F(Physics3DContinuousCollisionTest, NoFastBodyEndsAStepBehindAThinWall) {
	const float thicknesses[] = { 0.0f, 0.002f, 0.1f };
	const int BODIES = 1000;
	int behind = 0;
	std::ostringstream first_failures;
	for (bool turn_only : { false, true }) {
		for (float thickness : thicknesses) {
			RID space = make_space();
			server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
			server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0);
			server->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0);
			RID wall_shape = make_box(Vector3(thickness * 0.5f, 5000, 5000));
			RID wall = make_body(space, wall_shape, PhysicsServer::BODY_MODE_STATIC);
			server->body_set_state(wall, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(thickness * 0.5f, 0, 0)));
			server->body_set_collision_layer(wall, 1);
			server->body_set_collision_mask(wall, 2);

			std::vector<RID> shapes, bodies;
			for (int i = 0; i < BODIES; i++) {
				RID shape = random_shape(i % 3);
				shapes.push_back(shape);
				RID body = make_body(space);
				server->body_add_shape(body, shape, Transform(random_basis(turn_only), Vector3()));
				// They meet the wall only, never each other.
				server->body_set_collision_layer(body, 2);
				server->body_set_collision_mask(body, 1);
				server->body_set_enable_continuous_collision_detection(body, true);
				const double speed = std::pow(10.0, uniform(1, 4));
				const Vector3 direction = Vector3(1, uniform(-0.7, 0.7), uniform(-0.7, 0.7)).normalized();
				// Starting clear of the wall by up to half the step's travel.
				server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM,
						Transform(Basis(), Vector3(0, (i % 40) * 60.0f - 1200, (i / 40) * 60.0f - 750)));
				real_t lo, hi;
				x_range(body, lo, hi);
				const real_t gap = uniform(0.001, 0.5) * speed * STEP;
				server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM,
						Transform(Basis(), Vector3(-hi - gap, (i % 40) * 60.0f - 1200, (i / 40) * 60.0f - 750)));
				server->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, direction * real_t(speed));
				bodies.push_back(body);
			}
			for (int step = 0; step < 4; step++) {
				run(1);
				for (int i = 0; i < BODIES; i++) {
					// A body may sink into the wall's face, as a slow one does for a step or two
					// until contact pushes it out; its centre past that face has gone through.
					const real_t centre = transform(bodies[i]).origin.x;
					if (!(centre < 0)) {
						if (behind < 5) {
							first_failures << " [" << (turn_only ? "turned" : "sheared") << ", thickness " << thickness << ", body " << i << " kind " << i % 3 << ", step "
										   << step << ", centre " << centre << "]";
						}
						behind++;
					}
				}
			}
			for (RID body : bodies) {
				server->free_rid(body);
			}
			for (RID shape : shapes) {
				server->free_rid(shape);
			}
			server->free_rid(wall);
			server->free_rid(wall_shape);
			server->free_rid(space);
		}
	}
	EXPECT_EQ(behind, 0) << first_failures.str();
}

// A ball that moves less than 30% of its width a step is left to the discrete test: it
// bounces off the wall rather than being stopped short of it.
TEST_F(Physics3DContinuousCollisionTest, ASlowBallStillBouncesOffTheWall) {
	RID space = make_space();
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0);
	RID wall_shape = make_box(Vector3(0.5f, 50, 50));
	RID wall = make_body(space, wall_shape, PhysicsServer::BODY_MODE_STATIC);
	server->body_set_state(wall, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0.5f, 0, 0)));
	RID ball_shape = make_sphere(1);
	RID ball = make_body(space, ball_shape);
	server->body_set_state(ball, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(-3.2f, 0, 0)));
	server->body_set_param(ball, PhysicsServer::BODY_PARAM_BOUNCE, 1);
	server->body_set_enable_continuous_collision_detection(ball, true);
	// 0.5 a step against a width of 2.
	server->body_set_state(ball, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(30, 0, 0));
	run(20);
	EXPECT_LT(velocity(ball).x, -20) << transform(ball).origin.x;
	server->free_rid(ball);
	server->free_rid(ball_shape);
	server->free_rid(wall);
	server->free_rid(wall_shape);
	server->free_rid(space);
}

} // namespace
