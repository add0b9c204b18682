// Rigid bodies, their shared state object and areas of the Bullet server, checked
// against raw Bullet worlds where Bullet itself gives the expected numbers.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "modules/bullet/area_bullet.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "tests/test_utils.h"

namespace {

// Each test gets a fresh server with one active space and frees its own bodies, areas and shapes
// before TearDown. The helpers build shapes and bodies through the server, while record() reaches
// the object behind an RID, so that a test can compare what the server answers with what Bullet
// holds.
class BulletBodyTest : public ::testing::Test {
protected:
	BulletPhysicsServer *server = nullptr;
	RID space;

	void SetUp() override {
		server = new_object<BulletPhysicsServer>();
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
	}
	void TearDown() override {
		// The space goes while the server can still look up its RID, and finish() undoes init()
		// before the object itself is deleted.
		server->free_rid(space);
		server->finish();
		free_object(server);
	}

	// The interface's own declarations carry the default arguments.
	PhysicsServer *api() { return server; }

	RID sphere(real_t p_radius) {
		RID s = server->shape_create(PhysicsServer::SHAPE_SPHERE);
		server->shape_set_data(s, p_radius);
		return s;
	}
	RID box(const Vector3 &p_half) {
		RID s = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(s, p_half);
		return s;
	}
	// The shape and the transform are set before the space, so the body enters the simulation
	// complete and in place. The fixture frees the space; the body and its shape are left to the
	// test.
	RID body_at(RID p_shape, const Vector3 &p_origin, PhysicsServer::BodyMode p_mode = PhysicsServer::BODY_MODE_RIGID) {
		RID b = api()->body_create(p_mode);
		api()->body_add_shape(b, p_shape);
		server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_origin));
		server->body_set_space(b, space);
		return b;
	}
	// The cast is unchecked: the RID must be a live body of this server, since an area's record
	// would be taken for a body without complaint. The pointer must not be used after the body's
	// free.
	RigidBodyBullet *record(RID p_body) { return static_cast<RigidBodyBullet *>(server->get_collision_object(p_body)); }
	Vector3 origin(RID p_body) { return Transform(server->body_get_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM)).origin; }
	Vector3 velocity(RID p_body) { return server->body_get_state(p_body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY); }
};

// The reference: a raw world without gravity whose body gets its gravity from the
// pre-tick, as the server's bodies do.
struct RawDrop {
	// The declaration order matters: the dispatcher takes the configuration and the world takes
	// all four objects above it, so each must exist before what points at it. Members are
	// destroyed in reverse, the body first, which is why the destructor takes the body out of the
	// world beforehand.
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &configuration };
	btSphereShape shape{ 0.5f };
	std::unique_ptr<btRigidBody> body;

	static void pre_tick(btDynamicsWorld *p_world, btScalar) {
		RawDrop *self = static_cast<RawDrop *>(p_world->getWorldUserInfo());
		self->body->setGravity(btVector3(0, -10, 0));
	}

	RawDrop() {
		// Zero before the body is added, because addRigidBody passes the world's gravity on to the
		// body. The first step then begins without any, as pre_tick has not run yet.
		world.setGravity(btVector3(0, 0, 0));
		btVector3 inertia;
		shape.calculateLocalInertia(1, inertia);
		// Without a motion state Bullet takes the start from m_startWorldTransform, so the height
		// of 10 is set there. Mass 1 and radius 0.5 give an inertia of 0.4 * 1 * 0.25 = 0.1 about
		// each axis.
		btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &shape, inertia);
		info.m_startWorldTransform.setOrigin(btVector3(0, 10, 0));
		body.reset(new btRigidBody(info));
		world.addRigidBody(body.get());
		// The last argument asks for the call before each tick instead of after it, and the
		// pointer comes back as the world user info that pre_tick reads. The world keeps that
		// address, so a RawDrop must stay where it was built.
		world.setInternalTickCallback(&pre_tick, this, true);
	}
	~RawDrop() { world.removeRigidBody(body.get()); }
};

TEST_F(BulletBodyTest, ADroppedSphereFollowsRawBulletAndTheClosedForm) {
	RID s = sphere(0.5f);
	RID b = body_at(s, Vector3(0, 10, 0));
	RawDrop raw;
	for (int n = 1; n <= 60; n++) {
		server->step(1.0f / 60);
		// A maximum of 0 substeps makes Bullet take one tick of exactly the time given, with no
		// fixed-step splitting, to match the server's step. The two results are compared for
		// equality and not within a tolerance, so both sides have to do the same float operations.
		raw.world.stepSimulation(1.0f / 60, 0, 0);
		EXPECT_EQ(origin(b).y, raw.body->getWorldTransform().getOrigin().y()) << n;
		EXPECT_EQ(velocity(b).y, raw.body->getLinearVelocity().y()) << n;
	}
	// Bullet adds gravity before the pre-tick sets it, so it acts from the second step:
	// y = 10 - n(n-1)/720.
	EXPECT_NEAR(origin(b).y, 5.08333f, 1e-4);
	// 59 of the 60 steps add 10/60, so the speed is 590/60 = 9.83333. By the same count the fall
	// is 60 * 59 / 720 = 4.91667, which leads from 10 down to 5.08333.
	EXPECT_NEAR(velocity(b).y, -9.83333f, 1e-4);
	server->free_rid(b);
	server->free_rid(s);
}

TEST_F(BulletBodyTest, ModesAndMassesAsBulletSeesThem) {
	ReportCapture capture;
	RID s = sphere(1);
	// The last field is what the mass parameter gives back after 3 was set: static and kinematic
	// bodies stay at 0, rigid and character bodies take it. Activation 1 is Bullet's ACTIVE_TAG
	// and 5 is its DISABLE_SIMULATION.
	const struct {
		PhysicsServer::BodyMode mode;
		bool is_static;
		int flags;
		int activation;
		real_t read_mass;
	} rows[] = {
		{ PhysicsServer::BODY_MODE_STATIC, true, btCollisionObject::CF_STATIC_OBJECT, 5, 0 },
		{ PhysicsServer::BODY_MODE_KINEMATIC, true, btCollisionObject::CF_KINEMATIC_OBJECT, 5, 0 },
		{ PhysicsServer::BODY_MODE_RIGID, false, 0, 1, 3 },
		{ PhysicsServer::BODY_MODE_CHARACTER, false, btCollisionObject::CF_CHARACTER_OBJECT, 1, 3 },
	};
	for (const auto &row : rows) {
		RID b = body_at(s, Vector3(), row.mode);
		server->body_set_param(b, PhysicsServer::BODY_PARAM_MASS, 3);
		RigidBodyBullet *body = record(b);
		const int kind_flags = body->get_bt_body()->getCollisionFlags() & (btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_CHARACTER_OBJECT);
		EXPECT_EQ(body->is_static_object(), row.is_static) << row.mode;
		// Bullet marks every body of mass 0 static as well.
		EXPECT_EQ(kind_flags & row.flags, row.flags) << row.mode;
		EXPECT_EQ(kind_flags & ~(row.flags | btCollisionObject::CF_STATIC_OBJECT), 0) << row.mode;
		EXPECT_EQ(body->get_bt_body()->getActivationState(), row.activation) << row.mode;
		EXPECT_EQ(server->body_get_param(b, PhysicsServer::BODY_PARAM_MASS), row.read_mass) << row.mode;
		// A negative mass is refused with its report and keeps what was there.
		server->body_set_param(b, PhysicsServer::BODY_PARAM_MASS, -1);
		EXPECT_EQ(capture.last().condition, "Condition \"p_value < 0\" is true.");
		EXPECT_EQ(server->body_get_param(b, PhysicsServer::BODY_PARAM_MASS), row.read_mass) << row.mode;
		if (row.mode == PhysicsServer::BODY_MODE_CHARACTER) {
			EXPECT_EQ(body->get_bt_body()->getAngularFactor(), btVector3(0, 0, 0));
		}
		server->free_rid(b);
	}
	// A rigid mass of 0 runs Bullet with 1, the field kept.
	RID b = body_at(s, Vector3());
	server->body_set_param(b, PhysicsServer::BODY_PARAM_MASS, 0);
	EXPECT_EQ(server->body_get_param(b, PhysicsServer::BODY_PARAM_MASS), 1);
	server->body_set_mode(b, PhysicsServer::BODY_MODE_STATIC);
	server->body_set_mode(b, PhysicsServer::BODY_MODE_RIGID);
	EXPECT_EQ(server->body_get_param(b, PhysicsServer::BODY_PARAM_MASS), 1);
	server->free_rid(b);
	server->free_rid(s);
}

TEST_F(BulletBodyTest, ANewBodyAndItsUnsupportedParametersAndStates) {
	RID b = api()->body_create();
	EXPECT_EQ(server->body_get_mode(b), PhysicsServer::BODY_MODE_RIGID);
	EXPECT_EQ(server->body_get_collision_layer(b), 1u);
	EXPECT_EQ(server->body_get_collision_mask(b), 1u);
	EXPECT_EQ(server->body_get_param(b, PhysicsServer::BODY_PARAM_MASS), 1);
	EXPECT_FALSE(server->body_is_continuous_collision_detection_enabled(b));
	EXPECT_TRUE(bool(server->body_get_state(b, PhysicsServer::BODY_STATE_CAN_SLEEP)));
	EXPECT_EQ(record(b)->get_main_shape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
	EXPECT_EQ(record(b)->get_bt_body()->getLinearSleepingThreshold(), 0.2f);
	EXPECT_EQ(record(b)->get_bt_body()->getAngularSleepingThreshold(), 0.2f);

	ReportCapture capture;
	// The report prints the value as a whole number, so 2.7 shows as 2. A report may carry its
	// text in the message or in the condition, hence the choice between the two in the check.
	server->body_set_param(b, PhysicsServer::BodyParameter(9), 2.7f);
	EXPECT_EQ(capture.last().message.empty() ? capture.last().condition : capture.last().message, "Parameter 9 not supported by bullet. Value: 2");
	EXPECT_EQ(server->body_get_param(b, PhysicsServer::BodyParameter(9)), 0);
	EXPECT_EQ(server->body_get_state(b, PhysicsServer::BodyState(7)).get_type(), Variant::NIL);
	const ReportCapture::Report &state_report = capture.last();
	EXPECT_EQ(state_report.message.empty() ? state_report.condition : state_report.message, "This state 7 is not supported by Bullet");
	server->free_rid(b);
}

TEST_F(BulletBodyTest, ScaledRotatedTransformsComeBackAsSet) {
	RID b = api()->body_create();
	Basis scaled(Vector3(0, 0, 1), 0.7f);
	// Columns scaled by (2, 1, 0.5): a rotated, non-uniformly scaled basis.
	for (int r = 0; r < 3; r++) {
		// Multiplying column 0 in each row scales the local x axis, and column 2 the local z axis,
		// which puts the scale to the right of the rotation. Scaling rows instead would shear the
		// rotated basis.
		scaled[r][0] *= 2;
		scaled[r][2] *= 0.5f;
	}
	const Transform t(scaled, Vector3(1, 2, 3));
	server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, t);
	const Transform back = server->body_get_state(b, PhysicsServer::BODY_STATE_TRANSFORM);
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(back.basis[r][c], t.basis[r][c], 1e-5) << r << c;
		}
	}
	EXPECT_EQ(back.origin, t.origin);
	// A scale within 0.001 of the old one rebuilds nothing.
	btCollisionShape *before = record(b)->get_main_shape();
	Basis near = scaled;
	for (int r = 0; r < 3; r++) {
		// Column 0 goes from length 2 to 2.0008, a change of 0.0008 and so under the limit. The
		// main shape must stay the same pointer, and the stored scale must still be 2, not 2.0008.
		near[r][0] *= 1.0004f;
	}
	server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(near, Vector3()));
	EXPECT_EQ(record(b)->get_main_shape(), before);
	EXPECT_EQ(record(b)->get_body_scale().x, 2);
	server->free_rid(b);
}

TEST_F(BulletBodyTest, TheMainShapeIsOneIdentitySlotOrACompoundOfAllSlots) {
	ReportCapture capture;
	RID s = sphere(1);
	RID b = api()->body_create();
	RigidBodyBullet *body = record(b);
	api()->body_add_shape(b, s);
	EXPECT_EQ(body->get_main_shape()->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
	// With its one slot disabled the body gets Bullet's empty shape, not a compound; having no
	// slot at all gives the compound checked at the end of this test.
	server->body_set_shape_disabled(b, 0, true);
	EXPECT_EQ(body->get_main_shape()->getShapeType(), EMPTY_SHAPE_PROXYTYPE);
	server->body_set_shape_disabled(b, 0, false);
	api()->body_add_shape(b, s, Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3(1, 0, 0)), true);
	ASSERT_EQ(body->get_main_shape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
	btCompoundShape *compound = static_cast<btCompoundShape *>(body->get_main_shape());
	// A disabled slot keeps its child, filled with an empty shape, so child 1 of the compound is
	// still slot 1 of the body.
	ASSERT_EQ(compound->getNumChildShapes(), 2);
	EXPECT_EQ(compound->getChildShape(0)->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
	EXPECT_EQ(compound->getChildShape(1)->getShapeType(), EMPTY_SHAPE_PROXYTYPE);
	// The getter gives the stored transform, without the scale.
	EXPECT_EQ(server->body_get_shape_transform(b, 1), Transform(Basis(), Vector3(1, 0, 0)));
	server->body_set_shape_disabled(b, 1, false);
	// Fetched again because enabling the slot may rebuild the main shape and leave the old pointer
	// behind. The child's radius is the sphere's 1 times the slot's scale of 2.
	compound = static_cast<btCompoundShape *>(body->get_main_shape());
	EXPECT_FLOAT_EQ(static_cast<btSphereShape *>(compound->getChildShape(1))->getRadius(), 2);

	// Slot indices from outside are checked and answer the defaults.
	capture.reports.clear();
	EXPECT_EQ(server->body_get_shape(b, 5), RID());
	EXPECT_EQ(server->body_get_shape_transform(b, -1), Transform());
	server->body_set_shape(b, 7, s);
	server->body_set_shape_disabled(b, 2, true);
	server->body_remove_shape(b, 2);
	// Two slots exist, so 0 and 1 are the valid indices. The calls with 5, -1, 7 and twice 2, the
	// first index past the end, give one report each.
	EXPECT_EQ(capture.count(), 5u);
	server->body_remove_shape(b, 1);
	server->body_remove_shape(b, 0);
	EXPECT_EQ(body->get_main_shape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
	server->free_rid(b);
	server->free_rid(s);
}

TEST_F(BulletBodyTest, CcdFollowsTheShapesBoundingSphere) {
	RID s = sphere(2);
	RID b = body_at(s, Vector3());
	btRigidBody *bt = record(b)->get_bt_body();
	server->body_set_enable_continuous_collision_detection(b, true);
	EXPECT_EQ(bt->getCcdMotionThreshold(), 1e-7f);
	// A fifth of what the shape reports as its bounding sphere.
	btVector3 center;
	btScalar radius;
	bt->getCollisionShape()->getBoundingSphere(center, radius);
	// Bullet derives the bounding sphere from the shape's bounding box. For a radius of 2 it is
	// half the box's diagonal, 2 * sqrt(3) = 3.46, which makes the swept radius about 0.69; a
	// fifth of the sphere's own radius would be 0.4.
	EXPECT_EQ(bt->getCcdSweptSphereRadius(), radius * 0.2f);
	EXPECT_TRUE(server->body_is_continuous_collision_detection_enabled(b));
	server->body_set_enable_continuous_collision_detection(b, false);
	EXPECT_EQ(bt->getCcdMotionThreshold(), 10000);
	EXPECT_EQ(bt->getCcdSweptSphereRadius(), 0);
	EXPECT_FALSE(server->body_is_continuous_collision_detection_enabled(b));
	server->free_rid(b);
	server->free_rid(s);
}

TEST_F(BulletBodyTest, AKinematicBodyMovesAtItsDisplacementOverTheStep) {
	RID s = sphere(1);
	RID b = body_at(s, Vector3(), PhysicsServer::BODY_MODE_KINEMATIC);
	// No step yet: the step length is 0 and the velocity stays.
	server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(1, 0, 0)));
	EXPECT_EQ(velocity(b), Vector3());
	server->step(0.5f);
	server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(2, 0, 0)));
	// The move from x = 1 to x = 2 over the 0.5 of the last step gives 1 / 0.5 = 2. The earlier
	// move to x = 1 had no step length to divide by, which is why it left the velocity at 0.
	EXPECT_EQ(velocity(b), Vector3(2, 0, 0));
	server->free_rid(b);
	server->free_rid(s);
}

TEST_F(BulletBodyTest, ExceptionsAreASetAndBulletIgnoresThePair) {
	RID s = sphere(0.5f);
	RID a = body_at(s, Vector3());
	RID b = body_at(s, Vector3(0, 0.5f, 0));
	// Added twice, removed once: neither the set nor Bullet's own list holds the pair.
	server->body_add_collision_exception(a, b);
	// The repeated add must not be handed on to Bullet as a second entry, or the single removal
	// below would leave one behind that still blocks the collision.
	server->body_add_collision_exception(a, b);
	List<RID> list;
	server->body_get_collision_exceptions(a, &list);
	EXPECT_EQ(list.size(), 1);
	EXPECT_FALSE(record(a)->get_bt_body()->checkCollideWith(record(b)->get_bt_body()));
	server->body_remove_collision_exception(a, b);
	list.clear();
	server->body_get_collision_exceptions(a, &list);
	EXPECT_EQ(list.size(), 0);
	EXPECT_TRUE(record(a)->get_bt_body()->checkCollideWith(record(b)->get_bt_body()));
	ReportCapture capture;
	server->body_add_collision_exception(a, RID());
	EXPECT_EQ(capture.last().condition, "Condition \"!other_body\" is true.");
	server->free_rid(a);
	server->free_rid(b);
	server->free_rid(s);
}

TEST_F(BulletBodyTest, SleepRequestsAndLocks) {
	RID s = sphere(0.5f);
	RID b = body_at(s, Vector3());
	server->body_set_state(b, PhysicsServer::BODY_STATE_CAN_SLEEP, false);
	// Refused while CAN_SLEEP is off: the body stays in state 4, Bullet's DISABLE_DEACTIVATION,
	// and reads as not sleeping.
	server->body_set_state(b, PhysicsServer::BODY_STATE_SLEEPING, true);
	EXPECT_FALSE(bool(server->body_get_state(b, PhysicsServer::BODY_STATE_SLEEPING)));
	EXPECT_EQ(record(b)->get_bt_body()->getActivationState(), 4);
	server->body_set_state(b, PhysicsServer::BODY_STATE_CAN_SLEEP, true);
	server->body_set_axis_lock(b, PhysicsServer::BODY_AXIS_LINEAR_Y, true);
	EXPECT_TRUE(server->body_is_axis_locked(b, PhysicsServer::BODY_AXIS_LINEAR_Y));
	// The lock has to beat both the 3 set here and the pull of gravity, so y must read exactly 0
	// after the step. The x axis is free and keeps its 1.
	server->body_set_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(1, 3, 0));
	server->step(1.0f / 60);
	EXPECT_EQ(velocity(b).y, 0);
	EXPECT_EQ(velocity(b).x, 1);
	server->free_rid(b);
	server->free_rid(s);
}

TEST_F(BulletBodyTest, CcdStopsAFastSphereAtAThinBox) {
	RID s = sphere(0.1f);
	RID wall = box(Vector3(5, 5, 0.05f));
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0);
	const RID wall_body = body_at(wall, Vector3(0, 0, 0), PhysicsServer::BODY_MODE_STATIC);
	const struct {
		bool ccd;
		bool passes;
	} rows[] = { { false, true }, { true, false } };
	std::vector<RID> made;
	for (const auto &row : rows) {
		RID b = body_at(s, Vector3(0, 0, -2));
		made.push_back(b);
		server->body_set_enable_continuous_collision_detection(b, row.ccd);
		// At 240 units a second the sphere covers 4 in each step. Its first step leads from z = -2
		// to z = 2 and jumps the wall, which lies between -0.05 and 0.05, with no overlap at
		// either end. Without CCD's swept test the wall in between goes unnoticed.
		server->body_set_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(0, 0, 240));
		server->step(1.0f / 60);
		server->step(1.0f / 60);
		EXPECT_EQ(origin(b).z > 0.05f, row.passes) << row.ccd << " " << origin(b).z;
		// Taken out of the space so that it cannot get in the way of the next row's sphere.
		server->body_set_space(b, RID());
	}
	for (RID b : made) {
		server->free_rid(b);
	}
	server->free_rid(wall_body);
	server->free_rid(s);
	server->free_rid(wall);
}

TEST_F(BulletBodyTest, TheDirectStateIsSharedAndKnowsTheStep) {
	ReportCapture capture;
	RID s = sphere(0.5f);
	RID a = body_at(s, Vector3(0, 0, 0));
	RID b = body_at(s, Vector3(0, 0.9f, 0));
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0);
	server->body_set_max_contacts_reported(a, 1);
	server->step(0.25f);
	PhysicsDirectBodyState *state = server->body_get_direct_state(a);
	ASSERT_NE(state, nullptr);
	EXPECT_EQ(server->body_get_direct_state(b), state);
	// The call for b turned the one shared state to b, so a must be asked for again before its
	// contacts are read. Skipping this would read the wrong body through a valid pointer.
	state = server->body_get_direct_state(a);
	EXPECT_EQ(state->get_class(), "BulletPhysicsDirectBodyState");
	EXPECT_EQ(state->get_step(), 0.25f);
	EXPECT_EQ(state->get_principal_inertia_axes(), Basis());
	ASSERT_EQ(state->get_contact_count(), 1);
	EXPECT_EQ(state->get_contact_collider(0), b);
	// A contact index past the count is refused, though the list holds the record.
	capture.reports.clear();
	server->body_set_max_contacts_reported(a, 4);
	// The spheres of radius 0.5 stand 0.9 apart, overlap by 0.1 and make one contact, so 0 is the
	// one valid index. Here 1 tests the upper bound, and -1 below tests the lower.
	EXPECT_EQ(state->get_contact_collider(1), RID());
	EXPECT_EQ(state->get_contact_collider(-1), RID());
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(server->body_get_direct_state(RID()), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!body\" is true. Returned: nullptr");
	server->free_rid(a);
	server->free_rid(b);
	server->free_rid(s);
}

TEST_F(BulletBodyTest, ContactCountsTheListsCannotHoldAreRefused) {
	RID s = sphere(0.5f);
	RID a = body_at(s, Vector3(0, 0, 0));
	RID b = body_at(s, Vector3(0, 0.9f, 0));
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0);
	server->body_set_max_contacts_reported(a, 2);
	// Counts whose records could never be allocated, and a negative one: each is refused
	// with a report and the body keeps reporting its two contacts.
	for (int count : { INT32_MAX, 1 << 27, -1 }) {
		// Made anew for each count, so the last report belongs to this count's call. A negative
		// count must be named as such, while the ones that are too large must say that the old
		// count stays.
		ReportCapture capture;
		server->body_set_max_contacts_reported(a, count);
		EXPECT_EQ(server->body_get_max_contacts_reported(a), 2) << count;
		ASSERT_GE(capture.count(), 1u) << count;
		EXPECT_NE(capture.last().message.find(count < 0 ? "negative" : "the count stays 2"), std::string::npos)
				<< count << ": " << capture.last().message;
	}
	server->step(0.25f);
	PhysicsDirectBodyState *state = server->body_get_direct_state(a);
	ASSERT_NE(state, nullptr);
	EXPECT_EQ(state->get_contact_count(), 1);
	EXPECT_EQ(state->get_contact_collider(0), b);
	server->free_rid(a);
	server->free_rid(b);
	server->free_rid(s);
}

// A receiver for area events and force integration.
class Listener : public Object {
	ZARVO_CLASS(Listener, Object);

public:
	std::vector<std::vector<Variant>> calls;
	// Copies the arguments, since p_args belongs to the caller and may be gone once the call
	// returns. Calls are kept in the order they come, whatever the method name, so the tests can
	// pick out an event by its index.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		(void)p_method;
		r_error.error = Variant::CallError::CALL_OK;
		std::vector<Variant> args;
		for (int i = 0; i < p_argcount; i++) {
			args.push_back(*p_args[i]);
		}
		calls.push_back(args);
		return Variant();
	}
};

TEST_F(BulletBodyTest, AreasReportEnterAndExitThenTheBodyTracksThem) {
	RID s = sphere(0.5f);
	RID area_shape = box(Vector3(1, 1, 1));
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0);
	RID area = server->area_create();
	api()->area_add_shape(area, area_shape);
	server->area_set_space(area, space);
	Listener *listener = new_object<Listener>();
	server->area_set_monitor_callback(area, listener, "body_event");
	RID b = body_at(s, Vector3(5, 0, 0));
	server->body_attach_object_instance_id(b, 77);
	server->step(1.0f / 60);
	server->step(1.0f / 60);
	EXPECT_TRUE(listener->calls.empty());

	server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 0, 0)));
	server->step(1.0f / 60); // the check finds it
	server->step(1.0f / 60); // the pre-tick reports it
	ASSERT_EQ(listener->calls.size(), 1u);
	const std::vector<Variant> &added = listener->calls[0];
	ASSERT_EQ(added.size(), 5u);
	EXPECT_EQ(int(added[0]), PhysicsServer::AREA_BODY_ADDED);
	EXPECT_EQ(RID(added[1]), b);
	EXPECT_EQ(int(added[2]), 77);
	EXPECT_EQ(record(b)->get_areas_inside_count(), 1);

	// Setting the area's own space again changes nothing: no new enter event.
	server->area_set_space(area, space);
	// The enter event above took two steps to arrive, so two quiet steps are enough to show that
	// no second one is on its way.
	server->step(1.0f / 60);
	server->step(1.0f / 60);
	EXPECT_EQ(listener->calls.size(), 1u);

	server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(5, 0, 0)));
	server->step(1.0f / 60);
	server->step(1.0f / 60);
	ASSERT_EQ(listener->calls.size(), 2u);
	EXPECT_EQ(int(listener->calls[1][0]), PhysicsServer::AREA_BODY_REMOVED);
	EXPECT_EQ(record(b)->get_areas_inside_count(), 0);

	// The body leaves first, then the area. The area holds the listener for its callback, so the
	// listener is deleted only after it.
	server->free_rid(b);
	server->free_rid(area);
	free_object(listener);
	server->free_rid(s);
	server->free_rid(area_shape);
}

// Areas only look for overlaps while something monitors them.
RID monitored_area(BulletBodyTest *p_test, PhysicsServer *p_api, RID p_space, RID p_shape, Listener *p_listener) {
	(void)p_test;
	RID area = p_api->area_create();
	p_api->area_add_shape(area, p_shape);
	p_api->area_set_space(area, p_space);
	// The gravity tests have no use for the events, but without a callback the area would not look
	// for the body and its gravity would not reach it. The area, and the listener that has to
	// outlive it, are left to the caller to free.
	p_api->area_set_monitor_callback(area, p_listener, "body_event");
	return area;
}

TEST_F(BulletBodyTest, NestedAreasFoldTheirGravityByMode) {
	RID s = sphere(0.5f);
	RID big = sphere(5);
	Listener *listener = new_object<Listener>();
	// The sums fit a walk from the highest priority down that ends with the space's own 10.
	// COMBINE adds 4, 2, 1 and 10 for 17. COMBINE_REPLACE adds the 4 and stops there, and REPLACE
	// stops at the 4 as well. REPLACE_COMBINE drops what was gathered and goes on: 4, then 2, then
	// 1, to which the space adds its 10 for 11.
	const struct {
		PhysicsServer::AreaSpaceOverrideMode mode;
		real_t gravity;
	} rows[] = {
		{ PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE, 1 + 2 + 4 + 10 },
		{ PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE, 4 },
		{ PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE, 4 },
		{ PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE, 1 + 10 },
	};
	for (const auto &row : rows) {
		std::vector<RID> areas;
		// Entered in the order of priorities 1, 3, 2; tracked in ascending priority.
		for (int priority : { 1, 3, 2 }) {
			RID area = monitored_area(this, api(), space, big, listener);
			server->area_set_space_override_mode(area, row.mode);
			server->area_set_param(area, PhysicsServer::AREA_PARAM_PRIORITY, priority);
			// Priorities 1, 2 and 3 give the powers of two 1, 2 and 4, so each total shows which
			// areas took part.
			server->area_set_param(area, PhysicsServer::AREA_PARAM_GRAVITY, real_t(1 << (priority - 1)));
			areas.push_back(area);
		}
		RID b = body_at(s, Vector3());
		// Holds the body in place inside the areas while its total gravity is still worked out,
		// and lets the test see that the velocity stays 0 under each pull.
		server->body_set_axis_lock(b, PhysicsServer::BODY_AXIS_LINEAR_Y, true);
		for (int i = 0; i < 3; i++) {
			server->step(1.0f / 60);
		}
		RigidBodyBullet *body = record(b);
		ASSERT_EQ(body->get_areas_inside_count(), 3) << row.mode;
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(body->get_area_inside(i)->get_priority(), i + 1);
		}
		EXPECT_NEAR(server->body_get_direct_state(b)->get_total_gravity().y, -row.gravity, 1e-5) << row.mode;
		EXPECT_EQ(velocity(b).y, 0) << row.mode;
		server->free_rid(b);
		for (RID area : areas) {
			server->free_rid(area);
		}
	}
	free_object(listener);
	server->free_rid(s);
	server->free_rid(big);
}

TEST_F(BulletBodyTest, PointGravityPullsByTheInverseSquareOfTheScaledDistance) {
	RID s = sphere(0.5f);
	RID big = sphere(5);
	Listener *listener = new_object<Listener>();
	RID area = monitored_area(this, api(), space, big, listener);
	server->area_set_space_override_mode(area, PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE);
	server->area_set_param(area, PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, true);
	server->area_set_param(area, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3());
	server->area_set_param(area, PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, 1);
	RID b = body_at(s, Vector3(1, 0, 0));
	for (PhysicsServer::BodyAxis axis : { PhysicsServer::BODY_AXIS_LINEAR_X, PhysicsServer::BODY_AXIS_LINEAR_Y, PhysicsServer::BODY_AXIS_LINEAR_Z }) {
		// A body free to move would fall towards the centre, and the distance of 1 that the
		// expected value rests on would change from step to step.
		server->body_set_axis_lock(b, axis, true);
	}
	for (int i = 0; i < 3; i++) {
		server->step(1.0f / 60);
	}
	const Vector3 g = server->body_get_direct_state(b)->get_total_gravity();
	// The area's default gravity of 10 is divided by the square of the scaled distance plus one:
	// 10 / (1 * 1 + 1)^2 = 2.5. It points to the area's centre, hence the minus sign for a body at
	// x = 1.
	EXPECT_NEAR(g.x, -2.5f, 1e-5);
	EXPECT_NEAR(g.y, 0, 1e-6);
	RigidBodyBullet *body = record(b);
	EXPECT_EQ(body->get_gravity_point_area_count(), 1);

	// Switching the point flag while the body is inside keeps its count in step, so that
	// leaving afterwards brings it back to zero instead of below.
	ReportCapture capture;
	server->area_set_param(area, PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, false);
	EXPECT_EQ(body->get_gravity_point_area_count(), 0);
	server->body_set_axis_lock(b, PhysicsServer::BODY_AXIS_LINEAR_X, false);
	server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(20, 0, 0)));
	server->step(1.0f / 60);
	server->step(1.0f / 60);
	EXPECT_EQ(body->get_areas_inside_count(), 0);
	EXPECT_EQ(body->get_gravity_point_area_count(), 0);
	EXPECT_EQ(capture.count(), 0u);

	server->free_rid(b);
	server->free_rid(area);
	free_object(listener);
	server->free_rid(s);
	server->free_rid(big);
}

TEST_F(BulletBodyTest, FreeingABodyInsideAnAreaLeavesItsListQuietly) {
	RID s = sphere(0.5f);
	RID big = sphere(5);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0);
	Listener *listener = new_object<Listener>();
	RID area = monitored_area(this, api(), space, big, listener);
	RID b = body_at(s, Vector3());
	server->step(1.0f / 60);
	server->step(1.0f / 60);
	ASSERT_EQ(listener->calls.size(), 1u);
	AreaBullet *area_record = static_cast<AreaBullet *>(server->get_collision_object(area));
	ASSERT_EQ(area_record->get_overlaps().size(), 1);
	// Freeing takes the body out of the area's list at once and without a removed event: after two
	// more steps the listener still has its one enter call.
	server->free_rid(b);
	EXPECT_EQ(area_record->get_overlaps().size(), 0);
	server->step(1.0f / 60);
	server->step(1.0f / 60);
	EXPECT_EQ(listener->calls.size(), 1u);
	server->free_rid(area);
	free_object(listener);
	server->free_rid(s);
	server->free_rid(big);
}

TEST_F(BulletBodyTest, ForceIntegrationGetsTheStateAndItsUserData) {
	RID s = sphere(0.5f);
	Listener *listener = new_object<Listener>();
	RID b = body_at(s, Vector3(0, 10, 0));
	server->body_set_force_integration_callback(b, listener, "integrate", 5);
	server->step(1.0f / 60);
	server->step(1.0f / 60);
	ASSERT_GE(listener->calls.size(), 1u);
	ASSERT_EQ(listener->calls[0].size(), 2u);
	// The receiver gets the same state object that this thread gets by asking, and the user data
	// follows as the second argument.
	EXPECT_EQ(Object::cast_to<PhysicsDirectBodyState>(listener->calls[0][0]), server->body_get_direct_state(b));
	EXPECT_EQ(int(listener->calls[0][1]), 5);
	// A receiver that is gone drops its callback without a report.
	free_object(listener);
	ReportCapture capture;
	server->step(1.0f / 60);
	server->step(1.0f / 60);
	EXPECT_EQ(capture.count(), 0u);
	server->free_rid(b);
	server->free_rid(s);
}

TEST_F(BulletBodyTest, DisabledAreaSlotsTouchNothing) {
	RID s = sphere(0.5f);
	RID area_shape = box(Vector3(1, 1, 1));
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0);
	RID area = server->area_create();
	api()->area_add_shape(area, area_shape, Transform(), true);
	server->area_set_space(area, space);
	Listener *listener = new_object<Listener>();
	server->area_set_monitor_callback(area, listener, "body_event");
	RID b = body_at(s, Vector3(0, 0, 0));
	// With an enabled slot the enter event arrives within two steps, so four leave ample time. The
	// body stands at the centre of the box, and the disabled slot is what keeps it unseen.
	for (int i = 0; i < 4; i++) {
		server->step(1.0f / 60);
	}
	EXPECT_TRUE(listener->calls.empty());
	server->free_rid(b);
	server->free_rid(area);
	free_object(listener);
	server->free_rid(s);
	server->free_rid(area_shape);
}

TEST_F(BulletBodyTest, NewAreasAndTheirParameters) {
	ReportCapture capture;
	RID area = server->area_create();
	EXPECT_EQ(server->area_get_param(area, PhysicsServer::AREA_PARAM_GRAVITY), Variant(10.0f));
	EXPECT_EQ(server->area_get_param(area, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR), Variant(Vector3(0, -1, 0)));
	EXPECT_EQ(server->area_get_param(area, PhysicsServer::AREA_PARAM_LINEAR_DAMP), Variant(0.1f));
	EXPECT_EQ(server->area_get_param(area, PhysicsServer::AREA_PARAM_ANGULAR_DAMP), Variant(0.1f));
	EXPECT_EQ(server->area_get_space_override_mode(area), PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED);
	AreaBullet *record_area = static_cast<AreaBullet *>(server->get_collision_object(area));
	// This flag lets bodies pass through the area while their overlaps are still found. Monitoring
	// stays off here because no callback was set.
	EXPECT_TRUE(record_area->get_bt_object()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
	EXPECT_FALSE(record_area->is_monitoring());
	EXPECT_EQ(server->area_get_param(area, PhysicsServer::AreaParameter(9)).get_type(), Variant::NIL);
	const ReportCapture::Report &r = capture.last();
	EXPECT_EQ(r.message.empty() ? r.condition : r.message, "Area doesn't support this parameter in the Bullet backend: 9");
	// A space's handle reaches the space.
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 20);
	EXPECT_EQ(server->get_space(space)->get_gravity_magnitude(), 20);
	EXPECT_EQ(server->area_get_object_instance_id(space), 0u);
	server->free_rid(area);
}

} // namespace
