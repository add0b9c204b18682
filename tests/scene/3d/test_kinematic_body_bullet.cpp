// A box character dropped onto a floor and walked into a wall, once as a KinematicBody
// under move_and_slide on the built-in server and once as Bullet's kinematic character
// controller: both must see the floor and the wall in the same frames.

#ifdef ZARVO_HAS_BULLET_DYNAMICS

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_node_test_support.h"

namespace {

constexpr int FRAMES = 120;
const Vector3 VELOCITY(3, -10, 0);
const Vector3 START(0, 1, 0);
const Vector3 CHARACTER_EXTENTS(0.4f, 0.4f, 0.4f);
struct Block {
	Vector3 at, extents;
};
const Block FLOOR{ Vector3(0, -0.5f, 0), Vector3(16, 0.5f, 16) };
const Block WALL{ Vector3(3.5f, 2, 0), Vector3(0.5f, 2, 16) }; // its face at x = 3

struct Contacts {
	std::vector<bool> floor, wall;
};

class KinematicBodyBulletTest : public PhysicsNodeFixture {
protected:
	template <class B>
	B *box_body(const char *p_name, const Vector3 &p_at, const Vector3 &p_extents) {
		B *b = make<B>(p_name, root);
		CollisionShape *s = make<CollisionShape>("Shape", b);
		Ref<BoxShape> box;
		box.create_new();
		box->set_extents(p_extents);
		s->set_shape(box);
		b->set_translation(p_at);
		return b;
	}

	Contacts run_nodes() {
		box_body<StaticBody>("Floor", FLOOR.at, FLOOR.extents);
		box_body<StaticBody>("Wall", WALL.at, WALL.extents);
		KinematicBody *character = box_body<KinematicBody>("Character", START, CHARACTER_EXTENTS);
		Contacts contacts;
		for (int i = 0; i < FRAMES; i++) {
			frame();
			Engine::get_singleton()->set_in_physics_frame(true);
			character->move_and_slide(VELOCITY, Vector3(0, 1, 0));
			Engine::get_singleton()->set_in_physics_frame(false);
			contacts.floor.push_back(character->is_on_floor());
			contacts.wall.push_back(character->is_on_wall());
		}
		return contacts;
	}

	static Contacts run_bullet() {
		btDefaultCollisionConfiguration config;
		btCollisionDispatcher dispatcher(&config);
		btDbvtBroadphase broadphase;
		btGhostPairCallback ghost_pairs;
		broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
		btSequentialImpulseConstraintSolver solver;
		btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);

		std::vector<std::unique_ptr<btBoxShape>> shapes;
		std::vector<std::unique_ptr<btCollisionObject>> blocks;
		for (const Block &b : { FLOOR, WALL }) {
			shapes.emplace_back(new btBoxShape(btVector3(b.extents.x, b.extents.y, b.extents.z)));
			blocks.emplace_back(new btCollisionObject());
			blocks.back()->setCollisionShape(shapes.back().get());
			blocks.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(b.at.x, b.at.y, b.at.z)));
			world.addCollisionObject(blocks.back().get(), btBroadphaseProxy::StaticFilter,
					btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
		}
		btBoxShape body(btVector3(CHARACTER_EXTENTS.x, CHARACTER_EXTENTS.y, CHARACTER_EXTENTS.z));
		btPairCachingGhostObject ghost;
		ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(START.x, START.y, START.z)));
		ghost.setCollisionShape(&body);
		ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
		btKinematicCharacterController controller(&ghost, &body, 0.05f, btVector3(0, 1, 0));
		// The node falls at a steady 10 m/s: reach it in the first step and keep it.
		controller.setGravity(btVector3(0, -10 / PhysicsNodeFixture::STEP, 0));
		controller.setFallSpeed(10);
		controller.setMaxSlope(btRadians(45));
		world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
				btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
		world.addAction(&controller);
		controller.setWalkDirection(btVector3(VELOCITY.x, 0, 0) * PhysicsNodeFixture::STEP);

		Contacts contacts;
		float last_x = START.x;
		for (int i = 0; i < FRAMES; i++) {
			world.stepSimulation(PhysicsNodeFixture::STEP, 1, PhysicsNodeFixture::STEP);
			const float x = float(ghost.getWorldTransform().getOrigin().x());
			contacts.floor.push_back(controller.onGround());
			// The controller names no wall: it is against one when its walk no longer
			// carries it along.
			contacts.wall.push_back(x - last_x < 0.5f * VELOCITY.x * PhysicsNodeFixture::STEP);
			last_x = x;
		}
		world.removeAction(&controller);
		world.removeCollisionObject(&ghost);
		for (auto &b : blocks) {
			world.removeCollisionObject(b.get());
		}
		return contacts;
	}
};

int disagreements(const std::vector<bool> &p_a, const std::vector<bool> &p_b) {
	int n = 0;
	for (size_t i = 0; i < p_a.size(); i++) {
		n += p_a[i] != p_b[i];
	}
	return n;
}

TEST_F(KinematicBodyBulletTest, FloorAndWallContactsAgreeFrameByFrame) {
	const Contacts nodes = run_nodes();
	const Contacts bullet = run_bullet();
	// The two may see a landing or the wall one frame apart: each settles its margin
	// differently.
	EXPECT_LE(disagreements(nodes.floor, bullet.floor), 1);
	EXPECT_LE(disagreements(nodes.wall, bullet.wall), 1);
	EXPECT_TRUE(nodes.floor.back() && bullet.floor.back());
	EXPECT_TRUE(nodes.wall.back() && bullet.wall.back());
	EXPECT_FALSE(nodes.floor.front() || nodes.wall.front());
}

} // namespace

#endif // ZARVO_HAS_BULLET_DYNAMICS
