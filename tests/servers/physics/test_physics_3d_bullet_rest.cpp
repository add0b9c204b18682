// Where bodies come to rest and when they fall asleep, against Bullet's dynamics world on
// the same scenes: 60 Hz, one substep, 8 iterations, friction 1, no bounce.

#ifdef ZARVO_HAS_BULLET_DYNAMICS

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "tests/servers/physics/physics_server_3d_fixture.h"

namespace {

struct Drop {
	bool sphere; // Else a unit box.
	float y; // Start height of the centre.
};

struct Outcome {
	std::vector<float> rest; // Final centre heights.
	std::vector<int> asleep_at; // The first step after which a body slept, or -1.
};

constexpr int STEPS = 600;

Outcome run_bullet(const std::vector<Drop> &p_drops) {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
	world.setGravity(btVector3(0, -9.80665f, 0));
	world.getSolverInfo().m_numIterations = 8;
	btBoxShape ground_shape(btVector3(10, 0.5f, 10));
	btDefaultMotionState ground_state(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
	btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, &ground_state, &ground_shape));
	ground.setFriction(1);
	ground.setRestitution(0);
	world.addRigidBody(&ground);
	btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
	btSphereShape ball(0.5f);
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	for (const Drop &d : p_drops) {
		btCollisionShape *shape = d.sphere ? static_cast<btCollisionShape *>(&ball) : &cube;
		btVector3 inertia;
		shape->calculateLocalInertia(1, inertia);
		states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, d.y, 0))));
		btRigidBody::btRigidBodyConstructionInfo info(1, states.back().get(), shape, inertia);
		info.m_friction = 1;
		info.m_restitution = 0;
		// Our space's thresholds: 0.1 m/s, 8 degrees a second.
		info.m_linearSleepingThreshold = 0.1f;
		info.m_angularSleepingThreshold = 0.14f;
		bodies.emplace_back(new btRigidBody(info));
		world.addRigidBody(bodies.back().get());
	}
	Outcome out;
	out.asleep_at.assign(p_drops.size(), -1);
	for (int i = 0; i < STEPS; i++) {
		world.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
		for (size_t b = 0; b < bodies.size(); b++) {
			if (out.asleep_at[b] < 0 && bodies[b]->getActivationState() == ISLAND_SLEEPING) {
				out.asleep_at[b] = i;
			}
		}
	}
	for (auto &body : bodies) {
		out.rest.push_back(float(body->getWorldTransform().getOrigin().y()));
		world.removeRigidBody(body.get());
	}
	world.removeRigidBody(&ground);
	return out;
}

class Physics3DBulletRestTest : public PhysicsServer3DTest {
protected:
	Outcome run_ours(const std::vector<Drop> &p_drops) {
		RID space = make_space();
		RID ground_shape = make_box(Vector3(10, 0.5f, 10));
		RID ground = make_body(space, ground_shape, PhysicsServer::BODY_MODE_STATIC);
		server->body_set_state(ground, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, -0.5f, 0)));
		RID cube = make_box(Vector3(0.5f, 0.5f, 0.5f));
		RID ball = make_sphere(0.5f);
		std::vector<RID> bodies;
		for (const Drop &d : p_drops) {
			RID body = make_body(space, d.sphere ? ball : cube);
			server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, d.y, 0)));
			bodies.push_back(body);
		}
		Outcome out;
		out.asleep_at.assign(p_drops.size(), -1);
		for (int i = 0; i < STEPS; i++) {
			run(1);
			for (size_t b = 0; b < bodies.size(); b++) {
				if (out.asleep_at[b] < 0 && sleeping(bodies[b])) {
					out.asleep_at[b] = i;
				}
			}
		}
		for (RID body : bodies) {
			out.rest.push_back(transform(body).origin.y);
			server->free_rid(body);
		}
		for (RID rid : { ground, cube, ball, ground_shape, space }) {
			server->free_rid(rid);
		}
		return out;
	}
};

TEST_F(Physics3DBulletRestTest, RestHeightsAndSleepMatchBullets) {
	struct Scene {
		const char *name;
		std::vector<Drop> drops;
	};
	const Scene scenes[] = {
		{ "a box dropped", { { false, 2 } } },
		{ "a sphere dropped", { { true, 2 } } },
		{ "a standing stack of five", { { false, 0.5f }, { false, 1.5f }, { false, 2.5f }, { false, 3.5f }, { false, 4.5f } } },
		{ "three boxes dropped apart", { { false, 1 }, { false, 2.5f }, { false, 4 } } },
	};
	for (const Scene &scene : scenes) {
		SCOPED_TRACE(scene.name);
		const Outcome ours = run_ours(scene.drops);
		const Outcome theirs = run_bullet(scene.drops);
		for (size_t b = 0; b < scene.drops.size(); b++) {
			// Every contact under a body may let it sink by our allowed penetration (0.01),
			// Bullet's by less; the bodies are stacked, so the b-th has b + 1 below it.
			EXPECT_NEAR(ours.rest[b], theirs.rest[b], 0.01f * (b + 1) + 0.01f) << "body " << b;
			// Both sleep by the end; ours, with half a second of stillness against Bullet's
			// two, no later.
			EXPECT_GE(theirs.asleep_at[b], 0) << "body " << b;
			EXPECT_GE(ours.asleep_at[b], 0) << "body " << b;
			EXPECT_LE(ours.asleep_at[b], theirs.asleep_at[b]) << "body " << b;
		}
	}
}

} // namespace

#endif // ZARVO_HAS_BULLET_DYNAMICS
