// How far boxes resting on a static box floor sink into it, at 60 Hz with the server's
// default space: once still, no corner of any box lies deeper than the space's allowed
// penetration (plus at most one step's fall), the depth below which position correction
// leaves a contact alone. A collapsing pile may press its lowest boxes deep into the floor
// while it moves, one corner contact at a time; it must come back out once the pile rests.

#include <vector>

#include "tests/servers/physics/physics_server_3d_fixture.h"

namespace {

struct Placed {
	Vector3 at;
	Basis basis;
};

class Physics3DRestingDepthTest : public PhysicsServer3DTest {
protected:
	RID space;
	std::vector<RID> bodies;
	std::vector<RID> others;

	// A 100 × 1 × 100 floor with its top face at y = 0, and unit boxes of mass 1.
	void place(const std::vector<Placed> &p_boxes) {
		space = make_space();
		RID floor_shape = make_box(Vector3(50, 0.5f, 50));
		RID floor = make_body(space, floor_shape, PhysicsServer::BODY_MODE_STATIC);
		server->body_set_state(floor, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, -0.5f, 0)));
		RID cube = make_box(Vector3(0.5f, 0.5f, 0.5f));
		for (const Placed &p : p_boxes) {
			RID body = make_body(space, cube);
			server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(p.basis, p.at));
			bodies.push_back(body);
		}
		others = { floor, cube, floor_shape };
	}
	void clear() {
		for (RID body : bodies) {
			server->free_rid(body);
		}
		for (RID rid : others) {
			server->free_rid(rid);
		}
		server->free_rid(space);
		bodies.clear();
		others.clear();
	}
	// How far the lowest corner of a box lies below the floor's top.
	real_t depth(RID p_body) {
		const Transform t = transform(p_body);
		real_t lowest = 1e10;
		for (int i = 0; i < 8; i++) {
			const Vector3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
			lowest = MIN(lowest, t.xform(corner).y);
		}
		return -lowest;
	}
	real_t deepest() {
		real_t d = -1e10;
		for (RID body : bodies) {
			d = MAX(d, depth(body));
		}
		return d;
	}
	// The world a scene tree gives its 3D space: gravity 9.8, damping 0.1.
	void scene_world() {
		server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 9.8f);
		server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.1f);
		server->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.1f);
	}
	real_t allowed() { return server->space_get_param(space, PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION); }
	// What gravity alone adds in one step, before the contact stops the fall.
	real_t one_step_fall() { return 9.80665f * STEP * STEP; }
};

TEST_F(Physics3DRestingDepthTest, RestingBoxesSinkNoDeeperThanTheAllowedPenetration) {
	struct Scene {
		const char *name;
		std::vector<Placed> boxes;
	};
	const Basis tilt_x(Vector3(1, 0, 0), 0.17f);
	const Basis tilt_z(Vector3(0, 0, 1), 0.1f);
	const Scene scenes[] = {
		{ "a box dropped from 2 m", { { Vector3(0, 2, 0), Basis() } } },
		{ "a box dropped off the floor's middle", { { Vector3(-7, 1, -7), Basis() } } },
		{ "a box dropped tilted, landing on one edge", { { Vector3(0, 1, 0), tilt_x } } },
		{ "a box placed 0.3 m into the floor", { { Vector3(0, 0.2f, 0), Basis() } } },
		{ "three boxes dropped apart", { { Vector3(0, 1, 0), Basis() }, { Vector3(3, 2.5f, 0), Basis() }, { Vector3(0, 4, 3), Basis() } } },
		{ "a stack of five dropped tilted",
				{ { Vector3(0, 0.6f, 0), tilt_x }, { Vector3(0, 1.8f, 0), tilt_z }, { Vector3(0, 3, 0), tilt_x.inverse() },
						{ Vector3(0, 4.2f, 0), tilt_z.inverse() }, { Vector3(0, 5.4f, 0), tilt_x } } },
	};
	for (const Scene &scene : scenes) {
		SCOPED_TRACE(scene.name);
		place(scene.boxes);
		run(300);
		for (size_t b = 0; b < bodies.size(); b++) {
			EXPECT_LE(depth(bodies[b]), allowed() + one_step_fall()) << "box " << b;
			// Pushed out, not launched: nothing is left moving.
			EXPECT_LT(velocity(bodies[b]).length(), 0.1f) << "box " << b;
		}
		clear();
	}
}

TEST_F(Physics3DRestingDepthTest, ACollapsedPileComesBackOutOfTheFloor) {
	// Columns of ten boxes with gaps between them, three by three: they topple into each
	// other and the pile presses its lowest boxes far into the floor while it moves.
	std::vector<Placed> boxes;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 10; j++) {
			for (int k = 0; k < 3; k++) {
				boxes.push_back({ Vector3(i * 1.5f - 1.5f, 1 + j * 1.5f, k * 1.5f - 1.5f), Basis() });
			}
		}
	}
	place(boxes);
	run(900);
	EXPECT_LE(deepest(), allowed() + one_step_fall());
	clear();
}

TEST_F(Physics3DRestingDepthTest, ColumnsDroppedOntoThemselvesStandAndSleep) {
	// Ten boxes a column, 0.5 m apart, fall onto each other: each lands on the one below at
	// up to 9 m/s. Position correction that turns the boxes leaves them tipped off their
	// faces; tipped boxes meet on one corner, rock into each other and the floor, and the
	// columns topple into a pile that presses its lowest boxes half their height deep.
	struct Case {
		const char *name;
		int side; // Columns a side.
	};
	const Case cases[] = { { "one column", 1 }, { "six by six columns", 6 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Placed> boxes;
		for (int i = 0; i < c.side; i++) {
			for (int j = 0; j < 10; j++) {
				for (int k = 0; k < c.side; k++) {
					boxes.push_back({ Vector3(i * 1.5f - 4, 1 + j * 1.5f, k * 1.5f - 4), Basis() });
				}
			}
		}
		place(boxes);
		scene_world();
		real_t deepest_ever = 0;
		for (int step = 0; step < 600; step++) {
			run(1);
			deepest_ever = MAX(deepest_ever, deepest());
		}
		// A landing may press a box a few allowed penetrations in, for a step or two.
		EXPECT_LT(deepest_ever, 5 * allowed());
		EXPECT_LE(deepest(), allowed() + one_step_fall());
		for (size_t b = 0; b < bodies.size(); b++) {
			const Transform t = transform(bodies[b]);
			// Standing over where it fell (a column may lean a little; a toppled one lies
			// metres away), level, and asleep.
			EXPECT_NEAR(t.origin.x, boxes[b].at.x, 0.25f) << "box " << b;
			EXPECT_NEAR(t.origin.z, boxes[b].at.z, 0.25f) << "box " << b;
			EXPECT_GT(t.basis.get_axis(1).y, 0.9998f) << "box " << b;
			EXPECT_TRUE(sleeping(bodies[b])) << "box " << b;
		}
		clear();
	}
}

} // namespace
