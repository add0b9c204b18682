// One car, once as a VehicleBody on the built-in server and once as Bullet's ray-cast
// vehicle with the same chassis, wheels and tuning: both come to rest on the same
// suspension length and reach the same forward speed under the same engine force.

#ifdef ZARVO_HAS_BULLET_DYNAMICS

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>

#include "scene/3d/collision_shape.h"
#include "scene/3d/vehicle_body.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_node_test_support.h"

namespace {

// Builds one car twice from the constants below, and each build returns a Result for the test at
// the end to compare. The node build goes through the scene tree and the fixture's frame(), while
// the Bullet build owns a private world and steps it by hand with the fixture's STEP. Both follow
// the same order: drop the car, let it settle, average the spring length of wheel 0, then switch
// the engine on and read the final speed. A change to the setup of one build has to be mirrored in
// the other, or the comparison loses its meaning.
const Vector3 CHASSIS_EXTENTS(1, 0.25f, 2);
const real_t MASS = 40;
// The order matters: indices 0 and 1 sit at z = 1.5, indices 2 and 3 at z = -1.5, and both builds
// pick the driven pair by index.
const Vector3 MOUNTS[4] = { Vector3(1, -0.2f, 1.5f), Vector3(-1, -0.2f, 1.5f), Vector3(1, -0.2f, -1.5f),
	Vector3(-1, -0.2f, -1.5f) };
const real_t RADIUS = 0.4f;
const real_t REST = 0.3f;
const real_t STIFFNESS = 40;
const real_t COMPRESSION = 2.0f;
const real_t RELAXATION = 2.3f;
const real_t ENGINE = 50;
const int SETTLE_FRAMES = 240;
// Bullet's car still rocks gently after a few seconds: each rest length is the mean over
// the last second of settling.
const int MEAN_FRAMES = 60;
const int DRIVE_FRAMES = 60;

struct Result {
	real_t rest_length = 0;
	real_t speed = 0;
};

class VehicleBodyBulletTest : public PhysicsNodeFixture {
protected:
	Result run_nodes() {
		physics->recording = false;
		StaticBody *floor = make<StaticBody>("Floor", root);
		CollisionShape *floor_shape = make<CollisionShape>("Shape", floor);
		Ref<BoxShape> floor_box;
		floor_box.create_new();
		floor_box->set_extents(Vector3(200, 0.5f, 200));
		floor_shape->set_shape(floor_box);
		// The floor box has half height 0.5, so a centre at -0.5 puts its top at y = 0.
		floor->set_translation(Vector3(0, -0.5f, 0));

		VehicleBody *body = make<VehicleBody>("Car");
		body->set_mass(MASS);
		// Matches DISABLE_DEACTIVATION in the Bullet build, so a settled car is still simulated
		// when the engine starts.
		body->set_can_sleep(false);
		CollisionShape *shape = make<CollisionShape>("Shape", body);
		Ref<BoxShape> box;
		box.create_new();
		box->set_extents(CHASSIS_EXTENTS);
		shape->set_shape(box);
		// The mounts start at y = 1 - 0.2 = 0.8 and a wheel reaches 0.3 + 0.4 = 0.7 down, so the
		// car first drops by 0.1.
		body->set_translation(Vector3(0, 1, 0));
		VehicleWheel *wheels[4];
		for (int i = 0; i < 4; i++) {
			VehicleWheel *w = make<VehicleWheel>("Wheel");
			w->set_translation(MOUNTS[i]);
			w->set_radius(RADIUS);
			w->set_suspension_rest_length(REST);
			w->set_suspension_stiffness(STIFFNESS);
			w->set_damping_compression(COMPRESSION);
			w->set_damping_relaxation(RELAXATION);
			w->set_use_as_traction(i >= 2);
			body->add_child(w);
			wheels[i] = w;
		}
		root->add_child(body);
		Result r;
		for (int i = 0; i < SETTLE_FRAMES; i++) {
			frame();
			if (i >= SETTLE_FRAMES - MEAN_FRAMES) {
				// Frames 180 to 239 each add a sixtieth of their sample, so the sum is already the
				// mean.
				r.rest_length += wheels[0]->get_spring_length() / MEAN_FRAMES;
			}
		}
		body->set_engine_force(ENGINE);
		for (int i = 0; i < DRIVE_FRAMES; i++) {
			frame();
		}
		r.speed = body->get_linear_velocity().length();
		return r;
	}

	static Result run_bullet() {
		btDefaultCollisionConfiguration config;
		btCollisionDispatcher dispatcher(&config);
		btDbvtBroadphase broadphase;
		btSequentialImpulseConstraintSolver solver;
		btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
		world.setGravity(btVector3(0, -9.8f, 0));

		btBoxShape floor_shape(btVector3(200, 0.5f, 200));
		// Mass 0 makes the body static in Bullet. It has no motion state, so its transform is set
		// on the body itself.
		btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floor_shape));
		floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
		world.addRigidBody(&floor);

		btBoxShape chassis_shape(btVector3(CHASSIS_EXTENTS.x, CHASSIS_EXTENTS.y, CHASSIS_EXTENTS.z));
		btVector3 inertia;
		// Without this the body would keep the default zero inertia, which Bullet treats as unable
		// to rotate.
		chassis_shape.calculateLocalInertia(MASS, inertia);
		btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 1, 0)));
		btRigidBody chassis(btRigidBody::btRigidBodyConstructionInfo(MASS, &motion, &chassis_shape, inertia));
		chassis.setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(&chassis);

		btDefaultVehicleRaycaster raycaster(&world);
		btRaycastVehicle::btVehicleTuning tuning;
		tuning.m_suspensionStiffness = STIFFNESS;
		tuning.m_suspensionCompression = COMPRESSION;
		tuning.m_suspensionDamping = RELAXATION;
		btRaycastVehicle vehicle(tuning, &chassis, &raycaster);
		vehicle.setCoordinateSystem(0, 1, 2);
		world.addAction(&vehicle);
		for (int i = 0; i < 4; i++) {
			vehicle.addWheel(btVector3(MOUNTS[i].x, MOUNTS[i].y, MOUNTS[i].z), btVector3(0, -1, 0), btVector3(-1, 0, 0),
					REST, RADIUS, tuning, i < 2);
		}
		Result r;
		for (int i = 0; i < SETTLE_FRAMES; i++) {
			// Step length and fixed step are equal, so each call advances exactly one step without
			// interpolation.
			world.stepSimulation(PhysicsNodeFixture::STEP, 1, PhysicsNodeFixture::STEP);
			if (i >= SETTLE_FRAMES - MEAN_FRAMES) {
				r.rest_length += real_t(vehicle.getWheelInfo(0).m_raycastInfo.m_suspensionLength) / MEAN_FRAMES;
			}
		}
		for (int i = 2; i < 4; i++) {
			// The force is set per wheel here and stays until changed, so one call before the
			// driving loop is enough.
			vehicle.applyEngineForce(ENGINE, i);
		}
		for (int i = 0; i < DRIVE_FRAMES; i++) {
			world.stepSimulation(PhysicsNodeFixture::STEP, 1, PhysicsNodeFixture::STEP);
		}
		r.speed = real_t(chassis.getLinearVelocity().length());
		// Locals are destroyed in reverse order, so the vehicle and bodies would go before the
		// world that still points at them. They are taken out first.
		world.removeAction(&vehicle);
		world.removeRigidBody(&chassis);
		world.removeRigidBody(&floor);
		return r;
	}
};

TEST_F(VehicleBodyBulletTest, RestLengthAndDrivenSpeedAgreeWithBullet) {
	const Result nodes = run_nodes();
	const Result bullet = run_bullet();
	EXPECT_NEAR(nodes.rest_length, bullet.rest_length, 0.02f * bullet.rest_length)
			<< nodes.rest_length << " vs " << bullet.rest_length;
	EXPECT_NEAR(nodes.speed, bullet.speed, 0.1f * bullet.speed) << nodes.speed << " vs " << bullet.speed;
	// Two cars that never moved would agree as well; this makes sure that there was a drive to
	// compare.
	EXPECT_GT(bullet.speed, 1.0f);
}

} // namespace

#endif // ZARVO_HAS_BULLET_DYNAMICS
