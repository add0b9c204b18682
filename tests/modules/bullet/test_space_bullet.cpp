// A space's Bullet world: what it is built with, the order of the calls its step makes on
// the objects inside, and the contact callbacks it installs for every world.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <string>
#include <vector>

#include "core/os/memory.h"
#include "modules/bullet/space_bullet.h"
#include "modules/bullet/zarvo_collision_dispatcher.h"
#include "tests/modules/bullet/bullet_test_helpers.h"

namespace {

TEST(SpaceBulletWorld, StepCallsObjectsLastToFirstAroundEachPass) {
	SpaceBullet *space = new_object<SpaceBullet>();
	ASSERT_TRUE(space->has_world());
	std::vector<std::string> log;
	ProbeObject a("a", &log), b("b", &log), c("c", &log, CollisionObjectBullet::KIND_AREA);
	for (ProbeObject *probe : { &a, &b, &c }) {
		probe->set_space(space);
	}
	space->step(1.0f / 60);
	EXPECT_EQ(log, (std::vector<std::string>{ "pre:c", "pre:b", "pre:a", "start:c", "start:b", "start:a", "end:c", "end:b", "end:a" }));
	EXPECT_EQ(space->get_delta_time(), 1.0f / 60);
	for (ProbeObject *probe : { &a, &b, &c }) {
		probe->set_space(nullptr);
	}
	free_object(space);
}

// An empty world skips its step; the object that arrives next, even in a space emptied
// before, is stepped at once, and the step's delta is kept either way.
TEST(SpaceBulletWorld, AnEmptyWorldSkipsItsStepUntilAnObjectArrives) {
	SpaceBullet *space = new_object<SpaceBullet>();
	std::vector<std::string> log;
	ProbeObject a("a", &log), b("b", &log);
	space->step(0.25f);
	EXPECT_EQ(space->get_delta_time(), 0.25f);
	a.set_space(space);
	space->step(0.5f);
	EXPECT_EQ(log, (std::vector<std::string>{ "pre:a", "start:a", "end:a" }));
	a.set_space(nullptr);
	log.clear();
	space->step(0.125f);
	EXPECT_EQ(log, (std::vector<std::string>{}));
	EXPECT_EQ(space->get_delta_time(), 0.125f);
	b.set_space(space);
	space->step(0.5f);
	EXPECT_EQ(log, (std::vector<std::string>{ "pre:b", "start:b", "end:b" }));
	b.set_space(nullptr);
	free_object(space);
}

// One that leaves the world while it is called: the others are still called once each.
class LeavingProbe : public ProbeObject {
public:
	using ProbeObject::ProbeObject;
	void dispatch_callbacks() override {
		ProbeObject::dispatch_callbacks();
		set_space(nullptr);
	}
};

TEST(SpaceBulletWorld, AnObjectLeavingInItsCallbackEndsNoOtherCall) {
	SpaceBullet *space = new_object<SpaceBullet>();
	std::vector<std::string> log;
	ProbeObject a("a", &log), c("c", &log);
	LeavingProbe b("b", &log);
	for (ProbeObject *probe : { static_cast<ProbeObject *>(&a), static_cast<ProbeObject *>(&b), &c }) {
		probe->set_space(space);
	}
	space->step(0.5f);
	EXPECT_EQ(log, (std::vector<std::string>{ "pre:c", "pre:b", "leave:b", "pre:a", "start:c", "start:a", "end:c", "end:a" }));
	a.set_space(nullptr);
	c.set_space(nullptr);
	free_object(space);
}

TEST(SpaceBulletWorld, TheWorldFiltersLayersAndDispatchesThroughTheModule) {
	SpaceBullet *space = new_object<SpaceBullet>();
	btDiscreteDynamicsWorld *world = space->get_dynamics_world();
	EXPECT_NE(dynamic_cast<ZarvoCollisionDispatcher *>(world->getDispatcher()), nullptr);
	EXPECT_EQ(world->getGravity(), btVector3(0, 0, 0));
	std::vector<std::string> log;
	ProbeObject a("a", &log), b("b", &log), c("c", &log);
	world->addCollisionObject(&a.object, 1, 0);
	world->addCollisionObject(&b.object, 2, 1); // a's layer is in b's mask.
	world->addCollisionObject(&c.object, 4, 4);
	world->performDiscreteCollisionDetection();
	EXPECT_EQ(world->getPairCache()->getNumOverlappingPairs(), 1);
	world->removeCollisionObject(&a.object);
	world->removeCollisionObject(&b.object);
	world->removeCollisionObject(&c.object);
	free_object(space);
}

TEST(SpaceBulletWorld, ContactCallbacksCombineAsEveryWorldInstallsThem) {
	SpaceBullet *space = new_object<SpaceBullet>();
	btCollisionObject a, b;
	struct Row {
		float friction0, friction1, friction;
		float restitution0, restitution1, restitution;
	} rows[] = {
		{ 0.5f, 0.3f, 0.3f, 0.2f, 0.3f, 0.5f },
		{ -0.5f, 0.3f, 0.5f, 0.7f, 0.6f, 1 },
		{ 1, 1, 1, -0.3f, 0.1f, 0 },
	};
	for (const Row &row : rows) {
		a.setFriction(row.friction0);
		b.setFriction(row.friction1);
		a.setRestitution(row.restitution0);
		b.setRestitution(row.restitution1);
		EXPECT_EQ(gCalculateCombinedFrictionCallback(&a, &b), row.friction);
		EXPECT_FLOAT_EQ(gCalculateCombinedRestitutionCallback(&a, &b), row.restitution);
	}
	// A compound as second object is left alone; the callback always lets the point in.
	btSphereShape sphere(1);
	btCompoundShape compound;
	btCollisionObjectWrapper first(nullptr, &sphere, &a, btTransform::getIdentity(), -1, 0);
	btCollisionObjectWrapper second(nullptr, &compound, &b, btTransform::getIdentity(), -1, 0);
	btManifoldPoint point(btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 1, 0), -0.1f);
	ASSERT_NE(gContactAddedCallback, nullptr);
	EXPECT_TRUE(gContactAddedCallback(point, &first, -1, 0, &second, -1, 0));
	EXPECT_EQ(point.m_normalWorldOnB, btVector3(0, 1, 0));
	free_object(space);
}

} // namespace
