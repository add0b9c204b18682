// Continuous collision: a fast body never ends a step on the far side of a static wall,
// whichever of the two modes it uses, whatever its shape, its speed or the (stretched,
// skewed) transform of its shape.

#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/servers/physics_2d/physics_2d_server_fixture.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

class Physics2DContinuousCollisionTest : public Physics2DServerSWFixture {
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
	Transform2D random_basis(bool p_turn_only) {
		for (;;) {
			const Transform2D rotation(real_t(uniform(0, Math_PI * 2)), Vector2());
			if (p_turn_only) {
				return rotation;
			}
			const Transform2D stretch(real_t(uniform(0.25, 4)), 0, 0, real_t(uniform(0.25, 4)), 0, 0);
			const Transform2D shear(1, 0, real_t(uniform(-2, 2)), 1, 0, 0);
			const Transform2D b = rotation * shear * stretch;
			if (std::fabs(b.basis_determinant()) > 0.05f) {
				return b;
			}
		}
	}

	// Sizes in pixels, as 2D scenes have them: 1 to 40 across before the transform.
	RID random_shape(int p_kind) {
		switch (p_kind) {
			case 0:
				return circle(real_t(uniform(1, 20)));
			case 1: {
				RID shape = ps->rectangle_shape_create();
				ps->shape_set_data(shape, Vector2(real_t(uniform(0.4, 20)), real_t(uniform(0.4, 20))));
				return shape;
			}
			default: {
				RID shape = ps->capsule_shape_create();
				ps->shape_set_data(shape, Vector2(real_t(uniform(1, 12)), real_t(uniform(0, 40))));
				return shape;
			}
		}
	}

	void x_range(RID p_body, real_t &r_min, real_t &r_max) {
		Body2DSW *b = body_of(p_body);
		b->get_shape(0)->project_range(Vector2(1, 0), b->get_transform() * b->get_shape_transform(0), r_min, r_max);
	}
};

struct Wall {
	const char *name;
	float thickness; // Below zero: a segment.
};

// A thousand bodies a mode and a wall fly at the wall (its face at x = 0), most fast
// enough to cross it many times over in one step, their shapes turned, stretched and
// sheared or only turned. None may end a step with its centre past the face.
TEST_F(Physics2DContinuousCollisionTest, NoFastBodyEndsAStepBehindAThinWall) {
	const Wall walls[] = { { "segment", -1 }, { "rectangle", 0 }, { "rectangle", 0.002f }, { "rectangle", 0.1f } };
	const Physics2DServer::CCDMode modes[] = { Physics2DServer::CCD_MODE_CAST_RAY, Physics2DServer::CCD_MODE_CAST_SHAPE };
	const int BODIES = 1000;
	const float STEP = 1.0f / 60;
	int behind = 0;
	std::ostringstream first_failures;
	for (bool turn_only : { false, true }) {
		for (Physics2DServer::CCDMode mode : modes) {
			for (const Wall &w : walls) {
				RID space = active_space();
				ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 0.0f);
				ps->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
				ps->area_set_param(space, Physics2DServer::AREA_PARAM_ANGULAR_DAMP, 0.0f);
				RID wall_shape;
				Vector2 wall_origin;
				if (w.thickness < 0) {
					wall_shape = ps->segment_shape_create();
					ps->shape_set_data(wall_shape, Rect2(Vector2(0, -200000), Vector2(0, 200000)));
				} else {
					wall_shape = ps->rectangle_shape_create();
					ps->shape_set_data(wall_shape, Vector2(w.thickness * 0.5f, 200000));
					wall_origin = Vector2(w.thickness * 0.5f, 0);
				}
				RID wall = body_at(space, wall_origin, wall_shape);
				ps->body_set_mode(wall, Physics2DServer::BODY_MODE_STATIC);
				ps->body_set_collision_layer(wall, 1);
				ps->body_set_collision_mask(wall, 2);

				std::vector<RID> shapes, bodies;
				for (int i = 0; i < BODIES; i++) {
					RID shape = random_shape(i % 3);
					shapes.push_back(shape);
					const real_t y = i * 200.0f - 100000;
					RID body = ps->body_create();
					ps->body_add_shape(body, shape, random_basis(turn_only));
					// They meet the wall only, never each other.
					ps->body_set_collision_layer(body, 2);
					ps->body_set_collision_mask(body, 1);
					ps->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, y)));
					ps->body_set_space(body, space);
					ps->body_set_continuous_collision_detection_mode(body, mode);
					const double speed = std::pow(10.0, uniform(1, 4));
					const Vector2 direction = Vector2(1, real_t(uniform(-0.7, 0.7))).normalized();
					real_t lo, hi;
					x_range(body, lo, hi);
					// Starting clear of the wall by up to half the step's travel.
					const real_t gap = real_t(uniform(0.001, 0.5) * speed * STEP);
					ps->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(-hi - gap, y)));
					ps->body_set_state(body, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, direction * real_t(speed));
					bodies.push_back(body);
				}
				for (int step = 0; step < 4; step++) {
					ps->step(STEP);
					for (int i = 0; i < BODIES; i++) {
						// A body may sink into the wall's face, as a slow one does for a step or
						// two until contact pushes it out; its centre past that face has gone
						// through.
						const real_t centre = body_of(bodies[i])->get_transform().get_origin().x;
						if (!(centre < 0)) {
							if (behind < 5) {
								first_failures << " [" << (turn_only ? "turned" : "sheared") << ", mode " << int(mode) << ", " << w.name << " " << w.thickness << ", body " << i
											   << " kind " << i % 3 << ", step " << step << ", centre " << centre << "]";
							}
							behind++;
						}
					}
				}
				for (RID body : bodies) {
					ps->free_rid(body);
				}
				for (RID shape : shapes) {
					ps->free_rid(shape);
				}
				ps->free_rid(wall);
				ps->free_rid(wall_shape);
				ps->free_rid(space);
			}
		}
	}
	EXPECT_EQ(behind, 0) << first_failures.str();
}

} // namespace

namespace {

// A ball that moves less than 30% of its width a step is left to the discrete test in
// either mode: it bounces off the wall rather than being stopped short of it.
TEST_F(Physics2DContinuousCollisionTest, ASlowBallStillBouncesOffTheWall) {
	for (Physics2DServer::CCDMode mode : { Physics2DServer::CCD_MODE_CAST_RAY, Physics2DServer::CCD_MODE_CAST_SHAPE }) {
		RID space = active_space();
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 0.0f);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
		RID wall_shape = ps->rectangle_shape_create();
		ps->shape_set_data(wall_shape, Vector2(5, 500));
		RID wall = body_at(space, Vector2(5, 0), wall_shape);
		ps->body_set_mode(wall, Physics2DServer::BODY_MODE_STATIC);
		RID ball_shape = circle(10);
		RID ball = body_at(space, Vector2(-30, 0), ball_shape);
		ps->body_set_param(ball, Physics2DServer::BODY_PARAM_BOUNCE, 1.0f);
		ps->body_set_continuous_collision_detection_mode(ball, mode);
		// 5 px a step against a width of 20.
		ps->body_set_state(ball, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(300, 0));
		for (int step = 0; step < 20; step++) {
			ps->step(1.0f / 60);
		}
		EXPECT_LT(body_of(ball)->get_linear_velocity().x, -200) << "mode " << int(mode);
		ps->free_rid(ball);
		ps->free_rid(ball_shape);
		ps->free_rid(wall);
		ps->free_rid(wall_shape);
		ps->free_rid(space);
	}
}

// A one-way platform lets a fast body through from below and stops it from above, in
// either mode: the continuous test slows a body only for a pair that holds.
TEST_F(Physics2DContinuousCollisionTest, AOneWayPlatformLetsAFastBodyThroughFromBelow) {
	for (Physics2DServer::CCDMode mode : { Physics2DServer::CCD_MODE_CAST_RAY, Physics2DServer::CCD_MODE_CAST_SHAPE }) {
		for (bool from_below : { true, false }) {
			RID space = active_space();
			ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 0.0f);
			ps->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
			RID platform_shape = ps->rectangle_shape_create();
			ps->shape_set_data(platform_shape, Vector2(500, 2));
			RID platform = body_at(space, Vector2(), platform_shape);
			ps->body_set_mode(platform, Physics2DServer::BODY_MODE_STATIC);
			ps->body_set_shape_as_one_way_collision(platform, 0, true, 0);
			RID ball_shape = circle(5);
			RID ball = body_at(space, Vector2(0, from_below ? 40.0f : -40.0f), ball_shape);
			ps->body_set_continuous_collision_detection_mode(ball, mode);
			// 100 px a step, up or down through the 4 px platform.
			ps->body_set_state(ball, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(0, from_below ? -6000.0f : 6000.0f));
			ps->step(1.0f / 60);
			const real_t y = body_of(ball)->get_transform().get_origin().y;
			if (from_below) {
				EXPECT_LT(y, -40) << "mode " << int(mode) << ": passed from below";
			} else {
				EXPECT_LT(y, 0) << "mode " << int(mode) << ": stopped from above";
			}
			ps->free_rid(ball);
			ps->free_rid(ball_shape);
			ps->free_rid(platform);
			ps->free_rid(platform_shape);
			ps->free_rid(space);
		}
	}
}

// Two fast bodies flying at each other, each with continuous detection: both are stopped,
// neither passes the other.
TEST_F(Physics2DContinuousCollisionTest, TwoFastBodiesHeadOnBothStop) {
	for (Physics2DServer::CCDMode mode : { Physics2DServer::CCD_MODE_CAST_RAY, Physics2DServer::CCD_MODE_CAST_SHAPE }) {
		RID space = active_space();
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 0.0f);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
		RID ball_shape = circle(3);
		RID left = body_at(space, Vector2(-20, 0), ball_shape);
		RID right = body_at(space, Vector2(20, 0), ball_shape);
		for (RID b : { left, right }) {
			ps->body_set_continuous_collision_detection_mode(b, mode);
		}
		// 100 px a step each.
		ps->body_set_state(left, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(6000, 0));
		ps->body_set_state(right, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(-6000, 0));
		ps->step(1.0f / 60);
		EXPECT_LT(body_of(left)->get_transform().get_origin().x, body_of(right)->get_transform().get_origin().x)
				<< "mode " << int(mode);
		ps->free_rid(left);
		ps->free_rid(right);
		ps->free_rid(ball_shape);
		ps->free_rid(space);
	}
}

} // namespace
