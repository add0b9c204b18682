// Body pairs: the contact table a pair keeps, and what solving it does to bodies that
// rest, collide head-on, report contacts or move fast.

#include "servers/physics/body_pair_sw.h"
#include "servers/physics/body_sw.h"
#include "tests/servers/physics/physics_server_3d_fixture.h"

#include <cmath>

namespace {

class Physics3DContactTest : public PhysicsServer3DTest {
protected:
	RID space;
	RID sphere;

	void SetUp() override {
		PhysicsServer3DTest::SetUp();
		space = make_space();
		sphere = make_sphere(0.5f);
	}
	void TearDown() override {
		server->free_rid(space);
		server->free_rid(sphere);
		PhysicsServer3DTest::TearDown();
	}
	// Two bodies the broad phase leaves alone, for a pair built by hand.
	RID lone_body() {
		RID body = make_body(space, sphere);
		server->body_set_collision_layer(body, 0);
		server->body_set_collision_mask(body, 0);
		return body;
	}
	RID floor_box() {
		RID box = make_box(Vector3(10, 0.5f, 10));
		RID floor = make_body(space, box, PhysicsServer::BODY_MODE_STATIC);
		server->body_set_state(floor, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, -0.5f, 0)));
		boxes.push_back(box);
		return floor;
	}
	std::vector<RID> boxes;
	void free_boxes() {
		for (RID box : boxes) {
			server->free_rid(box);
		}
		boxes.clear();
	}
	void place(RID p_body, const Vector3 &p_origin) {
		server->body_set_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_origin));
	}
};

// Contacts are (point on A, point on B) with A and B at rest at the origin; the depth of
// each is the distance between its points.
TEST_F(Physics3DContactTest, TheTableRecyclesNearPointsAndReplacesTheShallowest) {
	RID a = lone_body();
	RID b = lone_body();
	BodyPairSW *pair = new_object<BodyPairSW>(record(a), 0, record(b), 0);

	auto add = [&](const Vector3 &p_at, real_t p_depth) { pair->add_contact_point(p_at, p_at - Vector3(0, p_depth, 0)); };
	auto depths = [&]() {
		std::vector<float> out;
		for (int i = 0; i < pair->get_contact_count(); i++) {
			const BodyPairSW::Contact &c = pair->get_contact(i);
			out.push_back(std::round((c.local_A - c.local_B).length() * 1000) / 1000);
		}
		return out;
	};

	add(Vector3(0, 0, 0), 0.1f);
	// Within the radius (0.01) on both bodies: the same contact, updated in place.
	add(Vector3(0.005f, 0, 0), 0.1f);
	EXPECT_EQ(pair->get_contact_count(), 1);
	// Near on A only: a new contact.
	pair->add_contact_point(Vector3(0.005f, 0, 0), Vector3(0.005f, -0.2f, 0));
	EXPECT_EQ(pair->get_contact_count(), 2);
	EXPECT_EQ(depths(), (std::vector<float>{ 0.1f, 0.2f }));

	add(Vector3(1, 0, 0), 0.05f);
	add(Vector3(2, 0, 0), 0.05f);
	ASSERT_EQ(depths(), (std::vector<float>{ 0.1f, 0.2f, 0.05f, 0.05f }));
	// Full: a shallower new point is dropped; a deeper one takes the shallowest's place,
	// the lowest index among equals.
	add(Vector3(3, 0, 0), 0.01f);
	EXPECT_EQ(depths(), (std::vector<float>{ 0.1f, 0.2f, 0.05f, 0.05f }));
	add(Vector3(4, 0, 0), 0.3f);
	EXPECT_EQ(depths(), (std::vector<float>{ 0.1f, 0.2f, 0.3f, 0.05f }));
	EXPECT_EQ(pair->get_contact(2).local_A, Vector3(4, 0, 0));
	EXPECT_EQ(pair->get_contact_count(), 4);
	// Deeper than the shallowest by no more than the allowed penetration (0.01): the kept
	// point and its impulses stay.
	add(Vector3(5, 0, 0), 0.059f);
	EXPECT_EQ(depths(), (std::vector<float>{ 0.1f, 0.2f, 0.3f, 0.05f }));
	add(Vector3(6, 0, 0), 0.061f);
	EXPECT_EQ(depths(), (std::vector<float>{ 0.1f, 0.2f, 0.3f, 0.061f }));

	free_object(pair);
	EXPECT_TRUE(record(a)->get_constraint_map().empty());
	EXPECT_TRUE(record(b)->get_constraint_map().empty());
	server->free_rid(a);
	server->free_rid(b);
}

TEST_F(Physics3DContactTest, ADroppedSphereComesToRestOnAFloorAndSleeps) {
	RID floor = floor_box();
	RID ball = make_body(space, sphere);
	place(ball, Vector3(0, 2, 0));
	float highest_after_start = -1e9f;
	bool slept = false;
	for (int i = 0; i < 600; i++) {
		run(1);
		highest_after_start = std::max(highest_after_start, transform(ball).origin.y);
		slept = slept || sleeping(ball);
	}
	// Zero bounce: it never rises above where it started, and rests on the surface.
	EXPECT_LE(highest_after_start, 2.0f);
	EXPECT_NEAR(transform(ball).origin.y, 0.5f, 0.02f);
	EXPECT_TRUE(slept);
	EXPECT_NEAR(transform(ball).origin.x, 0, 1e-4);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_COLLISION_PAIRS), 1);
	server->free_rid(ball);
	server->free_rid(floor);
	free_boxes();
}

// Faces flat on each other clip to more than four points of about equal depth: they
// must not take turns in the table, or the stack loses its warm start and sinks into
// itself and the floor.
TEST_F(Physics3DContactTest, BoxStacksRestAtTheirHalfHeights) {
	struct Case {
		const char *name;
		float spacing; // Between the box centres at the start; 1 is touching.
		bool can_sleep;
		float worst_overlap; // The deepest two neighbours (or a box and the floor) may go.
	};
	const Case cases[] = {
		{ "standing", 1.0f, true, 0.03f },
		{ "standing, awake", 1.0f, false, 0.03f },
		// The upper boxes land at up to 9 m/s: a step's travel deep, for a moment.
		{ "dropped", 1.5f, true, 0.2f },
	};
	const int count = 10;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		RID floor = floor_box();
		RID cube = make_box(Vector3(0.5f, 0.5f, 0.5f));
		boxes.push_back(cube);
		std::vector<RID> stack;
		for (int i = 0; i < count; i++) {
			RID box = make_body(space, cube);
			server->body_set_state(box, PhysicsServer::BODY_STATE_CAN_SLEEP, c.can_sleep);
			place(box, Vector3(0, 0.5f + i * c.spacing, 0));
			stack.push_back(box);
		}
		float deepest = 0;
		for (int step = 0; step < 600; step++) {
			run(1);
			float below = 0;
			for (RID box : stack) {
				const float y = transform(box).origin.y;
				deepest = std::max(deepest, below - (y - 0.5f));
				below = y + 0.5f;
			}
		}
		EXPECT_LT(deepest, c.worst_overlap);
		// Each contact below a box may sink by the allowed penetration (0.01), plus slop.
		for (int i = 0; i < count; i++) {
			const Transform t = transform(stack[i]);
			EXPECT_NEAR(t.origin.y, 0.5f + i - 0.01f * (i + 1), 0.02f) << "box " << i;
			EXPECT_NEAR(t.origin.x, 0, 0.02f) << "box " << i;
			EXPECT_EQ(sleeping(stack[i]), c.can_sleep) << "box " << i;
		}
		for (RID box : stack) {
			server->free_rid(box);
		}
		server->free_rid(floor);
		free_boxes();
	}
}

TEST_F(Physics3DContactTest, ARestingBoxGainsNoEnergy) {
	RID floor = floor_box();
	RID cube = make_box(Vector3(0.5f, 0.5f, 0.5f));
	RID box = make_body(space, cube);
	server->body_set_state(box, PhysicsServer::BODY_STATE_CAN_SLEEP, false);
	place(box, Vector3(0, 0.5f, 0));
	run(60);
	float max_speed = 0;
	for (int i = 0; i < 600; i++) {
		run(1);
		max_speed = std::max(max_speed, velocity(box).length());
	}
	EXPECT_LT(max_speed, 0.2f);
	EXPECT_NEAR(transform(box).origin.y, 0.5f, 0.02f);
	EXPECT_NEAR(transform(box).basis.get_euler().length(), 0, 1e-3);
	server->free_rid(box);
	server->free_rid(cube);
	server->free_rid(floor);
	free_boxes();
}

TEST_F(Physics3DContactTest, AHeadOnMeetingKeepsMomentumAndGainsNoEnergy) {
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0);
	RID a = make_body(space, sphere);
	RID b = make_body(space, sphere);
	for (RID body : { a, b }) {
		server->body_set_param(body, PhysicsServer::BODY_PARAM_FRICTION, 0);
	}
	server->body_set_param(b, PhysicsServer::BODY_PARAM_MASS, 3);
	place(a, Vector3(-2, 0, 0));
	place(b, Vector3(2, 0, 0));
	server->body_set_state(a, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(4, 0, 0));
	server->body_set_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(-1, 0, 0));
	const float momentum = 1 * 4 + 3 * -1;
	const float energy = 0.5f * 16 + 0.5f * 3 * 1;
	bool met = false;
	for (int i = 0; i < 120; i++) {
		run(1);
		const Vector3 va = velocity(a), vb = velocity(b);
		EXPECT_NEAR(va.x + 3 * vb.x, momentum, 1e-4) << i;
		EXPECT_LE(0.5f * va.length_squared() + 1.5f * vb.length_squared(), energy * 1.0001f) << i;
		met = met || va.x < 3.9f;
	}
	EXPECT_TRUE(met);
	// Perfectly inelastic along the line: they end up moving together (apart from the
	// position correction, which changes no velocity).
	EXPECT_NEAR(velocity(a).x, velocity(b).x, 0.05f);
	server->free_rid(a);
	server->free_rid(b);
}

// A kinematic body that reports contacts gets them from a static floor, and the pair
// solves nothing: neither body can take an impulse.
TEST_F(Physics3DContactTest, AReportingKinematicBodyOnAStaticFloorLeavesTheFloorSound) {
	RID floor = floor_box();
	RID mover = make_body(space, sphere, PhysicsServer::BODY_MODE_KINEMATIC);
	server->body_set_max_contacts_reported(mover, 4);
	place(mover, Vector3(0, 0.4f, 0));
	RID ball = make_body(space, sphere);
	place(ball, Vector3(3, 0.42f, 0)); // Sunk in: position correction must lift it.
	run(120);
	PhysicsDirectBodyState *state = server->body_get_direct_state(mover);
	ASSERT_NE(state, nullptr);
	ASSERT_GE(state->get_contact_count(), 1);
	EXPECT_EQ(state->get_contact_collider(0), floor);
	const Vector3 floor_velocity = velocity(floor);
	EXPECT_FALSE(std::isnan(floor_velocity.x) || std::isnan(floor_velocity.y) || std::isnan(floor_velocity.z));
	EXPECT_EQ(floor_velocity, Vector3());
	const Vector3 floor_bias = record(floor)->get_biased_linear_velocity();
	EXPECT_EQ(floor_bias, Vector3()) << floor_bias.x << " " << floor_bias.y << " " << floor_bias.z;
	// A rigid body elsewhere on that floor is lifted out of it and rests on it.
	EXPECT_NEAR(transform(ball).origin.y, 0.5f, 0.02f);
	server->free_rid(mover);
	server->free_rid(ball);
	server->free_rid(floor);
	free_boxes();
}

TEST_F(Physics3DContactTest, ContinuousDetectionStopsAFastBodyShortOfAThinWall) {
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0);
	RID wall_shape = make_box(Vector3(0.05f, 5, 5));
	boxes.push_back(wall_shape);
	RID small = make_sphere(0.1f);
	boxes.push_back(small);
	for (bool ccd : { false, true }) {
		RID wall = make_body(space, wall_shape, PhysicsServer::BODY_MODE_STATIC);
		RID bullet = make_body(space, small);
		server->body_set_enable_continuous_collision_detection(bullet, ccd);
		place(wall, Vector3(0, 0, 0));
		place(bullet, Vector3(-1.5f, 0, 0));
		server->body_set_state(bullet, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(120, 0, 0));
		run(3);
		if (ccd) {
			EXPECT_LT(transform(bullet).origin.x, 0) << "stopped before the wall";
		} else {
			EXPECT_GT(transform(bullet).origin.x, 0) << "passed through";
		}
		server->free_rid(bullet);
		server->free_rid(wall);
	}
	free_boxes();
}

// The point that leads the motion is taken in the body's own frame: for a turned body
// the front, not the back, stops short of the wall.
TEST_F(Physics3DContactTest, ContinuousDetectionStopsATurnedBodyByItsFront) {
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0);
	RID wall_shape = make_box(Vector3(0.05f, 5, 5));
	RID plank = make_box(Vector3(0.5f, 0.1f, 0.5f));
	boxes.push_back(wall_shape);
	boxes.push_back(plank);
	RID wall = make_body(space, wall_shape, PhysicsServer::BODY_MODE_STATIC);
	RID body = make_body(space, plank);
	server->body_set_enable_continuous_collision_detection(body, true);
	// Turned a quarter about z: its thin local y now runs along world x.
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM,
			Transform(Basis(Vector3(0, 0, 1), Math_PI / 2), Vector3(-1.5f, 0, 0)));
	server->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(120, 0, 0));
	run(2);
	const real_t front = transform(body).origin.x + 0.1f;
	EXPECT_LT(front, -0.04f);
	EXPECT_GT(front, -0.1f);
	server->free_rid(body);
	server->free_rid(wall);
	free_boxes();
}

} // namespace
