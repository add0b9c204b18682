// The five joint kinds of the Bullet server: creation checks, the frames and pivots,
// every parameter's Bullet value, and a pendulum beside the built-in server.
#include <gtest/gtest.h>

#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/constraint_bullet.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/test_utils.h"

namespace {

// Exercises the Bullet server's joints through its public calls and reads the outcome back from
// the server's getters, the Bullet constraint underneath or the captured error reports. The
// fixture gives each test a fresh server with one active space and one box shape shared by the
// bodies. Bodies and joints go onto one list as they are made, and teardown frees that list
// backwards. A table of creators puts the joint functions behind one signature, so the same checks
// can loop over them. The pendulum comparison at the end stands outside the fixture and runs whole
// servers of its own.
class BulletJoint : public ::testing::Test {
protected:
	BulletPhysicsServer *server = nullptr;
	RID space;
	RID cube;
	std::vector<RID> rids;

	void SetUp() override {
		server = new_object<BulletPhysicsServer>();
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		cube = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(cube, Vector3(0.5f, 0.5f, 0.5f));
	}
	void TearDown() override {
		// Joints are recorded after the bodies they tie, so going backwards frees each joint
		// before its bodies. The test happens before the decrement, so the unsigned index stops at
		// zero without wrapping: with three entries it visits 2, 1, 0.
		for (size_t i = rids.size(); i-- > 0;) {
			server->free_rid(rids[i]);
		}
		// The shape and the space go last because the bodies freed above were using them.
		server->free_rid(cube);
		server->free_rid(space);
		server->finish();
		free_object(server);
	}
	// Makes a rigid body carrying the shared cube and records it for teardown. Shape and transform
	// are set before the body enters a space, and an invalid p_space leaves it outside any space,
	// which the creation checks need.
	RID body(const Transform &p_at, RID p_space) {
		RID b = server->body_create(PhysicsServer::BODY_MODE_RIGID, false);
		server->body_add_shape(b, cube, Transform(), false);
		server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, p_at);
		if (p_space.is_valid()) {
			server->body_set_space(b, p_space);
		}
		rids.push_back(b);
		return b;
	}
	RID body(const Vector3 &p_at = Vector3()) { return body(Transform(Basis(), p_at), space); }
	// Hands the joint back unchanged so that a create call can be wrapped in place. An invalid RID
	// is not recorded, so a refused creation leaves nothing for teardown to free.
	RID keep(RID p_joint) {
		if (p_joint.is_valid()) {
			rids.push_back(p_joint);
		}
		return p_joint;
	}
	// The cast is unchecked, so p_body must be a body of this server and not an area.
	btRigidBody *bt(RID p_body) { return static_cast<RigidBodyBullet *>(server->get_collision_object(p_body))->get_bt_body(); }
};

// Every kind through one signature: body A, body B.
using Creator = RID (*)(PhysicsServer *, RID, RID);
// The function name does double duty: it labels failures and is compared with the function named
// in the captured report, so it must match the server method exactly.
struct Kind {
	const char *function;
	Creator create;
};
// The order matters, because another test pairs these rows by index with a list of joint types.
// The two hinge creators sit next to each other and both yield JOINT_HINGE. The lambdas capture
// nothing, which is what lets them convert to the plain function pointer.
const Kind KINDS[] = {
	{ "joint_create_pin", [](PhysicsServer *s, RID a, RID b) { return s->joint_create_pin(a, Vector3(), b, Vector3()); } },
	{ "joint_create_hinge", [](PhysicsServer *s, RID a, RID b) { return s->joint_create_hinge(a, Transform(), b, Transform()); } },
	{ "joint_create_hinge_simple", [](PhysicsServer *s, RID a, RID b) { return s->joint_create_hinge_simple(a, Vector3(), Vector3(0, 1, 0), b, Vector3(), Vector3(0, 1, 0)); } },
	{ "joint_create_slider", [](PhysicsServer *s, RID a, RID b) { return s->joint_create_slider(a, Transform(), b, Transform()); } },
	{ "joint_create_cone_twist", [](PhysicsServer *s, RID a, RID b) { return s->joint_create_cone_twist(a, Transform(), b, Transform()); } },
	{ "joint_create_generic_6dof", [](PhysicsServer *s, RID a, RID b) { return s->joint_create_generic_6dof(a, Transform(), b, Transform()); } },
};

// Each row breaks a creation rule and must give an invalid RID plus exactly one report, so a
// refused call has to stop at its first failed check. The report must also name the public create
// function, so the check has to be raised there and not in a shared helper.
TEST_F(BulletJoint, CreationChecksItsBodiesInOrderForEveryKind) {
	const RID a = body();
	const RID b = body(Vector3(2, 0, 0));
	const RID outside = body(Transform(), RID());
	// This space is not on the teardown list, so the test frees it by hand at the end. The body
	// placed in it is on the list and outlives it.
	const RID other_space = server->space_create();
	const RID elsewhere = body(Transform(), other_space);
	struct Row {
		RID a, b;
		const char *text;
	} rows[] = {
		{ RID(), b, "Condition \"!body_A\" is true. Returned: RID()" },
		{ outside, b, "Before create a joint the BodyA must be added to a space!" },
		{ a, outside, "Before create a joint the BodyB must be added to a space!" },
		{ a, elsewhere, "In order to create a joint the Body_A and Body_B must be in the same space!" },
		// Tying a body to itself: refused by every kind, the cone twist too.
		{ a, a, "Condition \"body_A == body_B\" is true. Returned: RID()" },
	};
	for (const Kind &kind : KINDS) {
		for (const Row &row : rows) {
			// A new capture for each case keeps the count down to the reports of one call.
			ReportCapture capture;
			EXPECT_FALSE(kind.create(server, row.a, row.b).is_valid()) << kind.function;
			// This has to be an assertion that stops the test, since the next lines read the last
			// report and need one to exist.
			ASSERT_EQ(capture.count(), 1u) << kind.function << row.text;
			EXPECT_EQ(capture.last().condition, row.text);
			EXPECT_EQ(capture.last().function, kind.function);
		}
		const RID joint = keep(kind.create(server, a, b));
		ASSERT_TRUE(joint.is_valid()) << kind.function;
		// A null body B is accepted, while a null body A was refused in the first row. Such a
		// joint holds body A to a fixed place in the space, as the pendulum does below.
		const RID alone = keep(kind.create(server, a, RID()));
		EXPECT_TRUE(alone.is_valid()) << kind.function;
	}
	// Bodies leaving their space first, then the space going, leave the joints safe to free.
	server->body_set_space(elsewhere, RID());
	server->free_rid(other_space);
}

// Checks what is common to the joint kinds: type, the collision switch between the tied bodies,
// and the answers given for a missing joint or one of the wrong kind.
TEST_F(BulletJoint, KindsTypesCollisionsAndMissingJoints) {
	const RID a = body();
	// The cube reaches 0.5 from its centre on each axis, so bodies half a unit apart overlap and
	// would collide without the joints.
	const RID b = body(Vector3(0.5f, 0, 0));
	const PhysicsServer::JointType types[] = { PhysicsServer::JOINT_PIN, PhysicsServer::JOINT_HINGE, PhysicsServer::JOINT_HINGE,
		PhysicsServer::JOINT_SLIDER, PhysicsServer::JOINT_CONE_TWIST, PhysicsServer::JOINT_6DOF };
	for (size_t i = 0; i < 6; i++) {
		const RID joint = keep(KINDS[i].create(server, a, b));
		EXPECT_EQ(server->joint_get_type(joint), types[i]);
		EXPECT_TRUE(server->joint_is_disabled_collisions_between_bodies(joint));
		// The call is accepted but nothing is kept: 7 goes in and 0 comes out.
		server->joint_set_solver_priority(joint, 7);
		EXPECT_EQ(server->joint_get_solver_priority(joint), 0);
	}
	// Six joints, each keeping the overlapping bodies apart.
	EXPECT_FALSE(bt(a)->checkCollideWith(bt(b)));
	// Bullet gives a body a constraint reference when a joint is added with collisions between the
	// linked bodies turned off, so six references mean that every joint made in the loop did so.
	EXPECT_EQ(bt(a)->getNumConstraintRefs(), 6);

	// Bodies a and b share six joints, so switching one of them would not settle whether they
	// collide. This body has a single joint to a, and its flag alone decides the answer.
	RID lone_b = body(Vector3(0, 0.5f, 0));
	const RID pin = keep(server->joint_create_pin(a, Vector3(), lone_b, Vector3()));
	EXPECT_FALSE(bt(a)->checkCollideWith(bt(lone_b)));
	server->joint_disable_collisions_between_bodies(pin, false);
	EXPECT_FALSE(server->joint_is_disabled_collisions_between_bodies(pin));
	EXPECT_TRUE(bt(a)->checkCollideWith(bt(lone_b)));
	server->joint_disable_collisions_between_bodies(pin, true);
	EXPECT_FALSE(bt(a)->checkCollideWith(bt(lone_b)));

	// The capture starts after the valid calls, so it holds just the six refused ones below, in
	// call order, matching the texts by index. The pin passed to the hinge, cone twist and slider
	// calls is a live joint of another kind, which trips the type check and not the null check.
	// JOINT_PIN for a null joint is a fallback value and says nothing about a real pin.
	ReportCapture capture;
	EXPECT_EQ(server->joint_get_type(RID()), PhysicsServer::JOINT_PIN);
	EXPECT_FALSE(server->joint_is_disabled_collisions_between_bodies(RID()));
	EXPECT_EQ(server->hinge_joint_get_param(pin, PhysicsServer::HINGE_JOINT_LIMIT_UPPER), 0);
	EXPECT_EQ(server->cone_twist_joint_get_param(pin, PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN), 0);
	EXPECT_EQ(server->pin_joint_get_local_a(RID()), Vector3());
	server->slider_joint_set_param(pin, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 1);
	const char *texts[] = {
		"Condition \"!joint\" is true. Returned: JOINT_PIN",
		"Condition \"!joint\" is true. Returned: false",
		"Condition \"joint->get_type() != JOINT_HINGE\" is true. Returned: 0",
		"Condition \"joint->get_type() != JOINT_CONE_TWIST\" is true. Returned: 0.",
		"Condition \"!joint\" is true. Returned: Vector3()",
		"Condition \"joint->get_type() != JOINT_SLIDER\" is true.",
	};
	ASSERT_EQ(capture.count(), 6u);
	for (size_t i = 0; i < 6; i++) {
		EXPECT_EQ(capture.reports[i].condition, texts[i]);
	}
}

TEST_F(BulletJoint, PinPivotsCarryBodyAScaleOnlyWithABodyB) {
	const RID scaled = body(Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3()), space);
	const RID b = body(Vector3(3, 0, 0));
	const RID pin = keep(server->joint_create_pin(scaled, Vector3(1, 0, 0), b, Vector3(0, 1, 0)));
	// Pivot A was given as (1, 0, 0) and body A is scaled by 2, so it is stored as (2, 0, 0).
	EXPECT_EQ(server->pin_joint_get_local_a(pin), Vector3(2, 0, 0));
	EXPECT_EQ(server->pin_joint_get_local_b(pin), Vector3(0, 1, 0));
	// The setter takes the pivot as it stands. Body A's scale is applied at creation only, so 1
	// stays 1 here.
	server->pin_joint_set_local_a(pin, Vector3(1, 0, 0));
	EXPECT_EQ(server->pin_joint_get_local_a(pin), Vector3(1, 0, 0));
	// Same body and pivot as the first pin but no body B, and the scale is left out: 1 comes back,
	// not 2.
	const RID alone = keep(server->joint_create_pin(scaled, Vector3(1, 0, 0), RID(), Vector3()));
	EXPECT_EQ(server->pin_joint_get_local_a(alone), Vector3(1, 0, 0));

	server->pin_joint_set_param(pin, PhysicsServer::PIN_JOINT_BIAS, 0.7f);
	server->pin_joint_set_param(pin, PhysicsServer::PIN_JOINT_DAMPING, 0.2f);
	server->pin_joint_set_param(pin, PhysicsServer::PIN_JOINT_IMPULSE_CLAMP, 5);
	EXPECT_FLOAT_EQ(server->pin_joint_get_param(pin, PhysicsServer::PIN_JOINT_BIAS), 0.7f);
	EXPECT_FLOAT_EQ(server->pin_joint_get_param(pin, PhysicsServer::PIN_JOINT_DAMPING), 0.2f);
	EXPECT_FLOAT_EQ(server->pin_joint_get_param(pin, PhysicsServer::PIN_JOINT_IMPULSE_CLAMP), 5);
}

TEST_F(BulletJoint, FramesTakeTheBodyScaleAndKeepOnlyTheirRotation) {
	// A frame turned a quarter about y and scaled 3, on a body scaled (2, 1, 1).
	const RID a = body(Transform(Basis().scaled(Vector3(2, 1, 1)), Vector3()), space);
	// The scale is uniform, so it does not matter whether it is applied before or after the turn.
	// The origin has a 1 on each axis so that the body's scale shows up directly in the result.
	const Transform frame(Basis(Vector3(0, 1, 0), Math_PI / 2).scaled(Vector3(3, 3, 3)), Vector3(1, 1, 1));
	const RID hinge = keep(server->joint_create_hinge(a, frame, RID(), Transform()));
	const btTypedConstraint *c = server->get_joint(hinge)->get_constraint();
	const btTransform got = static_cast<const btHingeConstraint *>(c)->getAFrame();
	// The frame's origin is multiplied by the body's scale axis by axis: (1, 1, 1) times (2, 1, 1)
	// is (2, 1, 1). The frame's own scale of 3 does not touch it.
	EXPECT_NEAR(got.getOrigin().x(), 2, 1e-6f);
	EXPECT_NEAR(got.getOrigin().y(), 1, 1e-6f);
	EXPECT_NEAR(got.getOrigin().z(), 1, 1e-6f);
	// Unit columns show that neither the frame's 3 nor the body's 2 is left in the basis; Bullet
	// expects a pure rotation there.
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(got.getBasis().getColumn(i).length(), 1, 1e-5f) << i;
	}
	// A quarter turn about y carries the x axis onto -z, so the first column must have z = -1.
	// This proves that the rotation survived when the scale was removed.
	EXPECT_NEAR(got.getBasis().getColumn(0).z(), -1, 1e-5f);
}

TEST_F(BulletJoint, HingeLimitsNormaliseAndTheLimitFlagIsKept) {
	const RID hinge = keep(server->joint_create_hinge(body(), Transform(), body(Vector3(2, 0, 0)), Transform()));
	using P = PhysicsServer;
	// Bullet's new hinge has no limit (half range -1).
	const std::pair<P::HingeJointParam, real_t> fresh[] = { { P::HINGE_JOINT_LIMIT_LOWER, 1 }, { P::HINGE_JOINT_LIMIT_UPPER, -1 },
		{ P::HINGE_JOINT_LIMIT_SOFTNESS, 0.9f }, { P::HINGE_JOINT_LIMIT_BIAS, 0.3f }, { P::HINGE_JOINT_LIMIT_RELAXATION, 1.0f },
		{ P::HINGE_JOINT_BIAS, 0 } };
	// Bullet keeps a hinge limit as a centre and a half range. With centre 0 and half range -1 the
	// lower limit reads 0 - (-1) = 1 and the upper 0 + (-1) = -1, and a lower limit above the
	// upper one means no limit.
	for (const auto &row : fresh) {
		EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, row.first), row.second) << row.first;
	}
	// Angles are wrapped into the range from -pi to pi, so 4 becomes 4 - 2 pi, about -2.28.
	server->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_UPPER, 4.0f);
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_LIMIT_UPPER), -2.2831855f);
	server->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_LOWER, -0.5f);
	server->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_UPPER, 0.5f);
	server->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_SOFTNESS, 0.4f);
	server->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_BIAS, 0.2f);
	server->hinge_joint_set_param(hinge, P::HINGE_JOINT_LIMIT_RELAXATION, 0.6f);
	// The motor's values are stored while the motor is still off. The flag checks at the end of
	// the test show that setting them does not switch it on.
	server->hinge_joint_set_param(hinge, P::HINGE_JOINT_MOTOR_TARGET_VELOCITY, 3);
	server->hinge_joint_set_param(hinge, P::HINGE_JOINT_MOTOR_MAX_IMPULSE, 8);
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_LIMIT_LOWER), -0.5f);
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_LIMIT_UPPER), 0.5f);
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_MOTOR_TARGET_VELOCITY), 3);
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_MOTOR_MAX_IMPULSE), 8);

	server->hinge_joint_set_flag(hinge, P::HINGE_JOINT_FLAG_USE_LIMIT, true);
	EXPECT_TRUE(server->hinge_joint_get_flag(hinge, P::HINGE_JOINT_FLAG_USE_LIMIT));
	server->hinge_joint_set_flag(hinge, P::HINGE_JOINT_FLAG_USE_LIMIT, false);
	// Cleared: the flag reads back, the hinge turns freely, the factors stay.
	EXPECT_FALSE(server->hinge_joint_get_flag(hinge, P::HINGE_JOINT_FLAG_USE_LIMIT));
	// Clearing the flag widens the range to a full turn, so the getters now answer -pi and pi in
	// place of the -0.5 and 0.5 set earlier.
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_LIMIT_LOWER), -3.1415927f);
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_LIMIT_UPPER), 3.1415927f);
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_LIMIT_SOFTNESS), 0.4f);
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_LIMIT_BIAS), 0.2f);
	EXPECT_FLOAT_EQ(server->hinge_joint_get_param(hinge, P::HINGE_JOINT_LIMIT_RELAXATION), 0.6f);

	EXPECT_FALSE(server->hinge_joint_get_flag(hinge, P::HINGE_JOINT_FLAG_ENABLE_MOTOR));
	server->hinge_joint_set_flag(hinge, P::HINGE_JOINT_FLAG_ENABLE_MOTOR, true);
	EXPECT_TRUE(server->hinge_joint_get_flag(hinge, P::HINGE_JOINT_FLAG_ENABLE_MOTOR));
}

TEST_F(BulletJoint, SliderAndConeTwistParametersReachBullet) {
	const RID a = body();
	const RID b = body(Vector3(2, 0, 0));
	const RID slider = keep(server->joint_create_slider(a, Transform(), b, Transform()));
	using P = PhysicsServer;
	// On a new Bullet slider the linear range is inverted, lower 1 above upper -1, which leaves
	// the axis free, while the angular range from 0 to 0 locks it.
	EXPECT_FLOAT_EQ(server->slider_joint_get_param(slider, P::SLIDER_JOINT_LINEAR_LIMIT_LOWER), 1);
	EXPECT_FLOAT_EQ(server->slider_joint_get_param(slider, P::SLIDER_JOINT_LINEAR_LIMIT_UPPER), -1);
	EXPECT_FLOAT_EQ(server->slider_joint_get_param(slider, P::SLIDER_JOINT_ANGULAR_LIMIT_LOWER), 0);
	EXPECT_FLOAT_EQ(server->slider_joint_get_param(slider, P::SLIDER_JOINT_ANGULAR_LIMIT_UPPER), 0);
	// Each parameter gets a value of its own and is read back at once. The two angular limits are
	// wrapped like hinge angles, so their values have to stay below pi or they would not read back
	// unchanged.
	for (int p = 0; p < P::SLIDER_JOINT_MAX; p++) {
		const real_t value = (p == P::SLIDER_JOINT_ANGULAR_LIMIT_UPPER || p == P::SLIDER_JOINT_ANGULAR_LIMIT_LOWER) ? 1 + p * 0.1f : 0.05f * (p + 1);
		server->slider_joint_set_param(slider, P::SliderJointParam(p), value);
		EXPECT_FLOAT_EQ(server->slider_joint_get_param(slider, P::SliderJointParam(p)), value) << p;
	}
	server->slider_joint_set_param(slider, P::SLIDER_JOINT_ANGULAR_LIMIT_UPPER, 4);
	EXPECT_FLOAT_EQ(server->slider_joint_get_param(slider, P::SLIDER_JOINT_ANGULAR_LIMIT_UPPER), -2.2831855f);
	{
		ReportCapture capture;
		// An unknown slider parameter is ignored without a report and reads as 0. The other joint
		// kinds warn about some of theirs, as the deprecation test shows.
		server->slider_joint_set_param(slider, P::SLIDER_JOINT_MAX, 3);
		EXPECT_EQ(server->slider_joint_get_param(slider, P::SliderJointParam(30)), 0);
		EXPECT_EQ(capture.count(), 0u);
	}

	const RID cone = keep(server->joint_create_cone_twist(a, Transform(), b, Transform()));
	server->cone_twist_joint_set_param(cone, P::CONE_TWIST_JOINT_SWING_SPAN, 0.7f);
	server->cone_twist_joint_set_param(cone, P::CONE_TWIST_JOINT_TWIST_SPAN, 0.3f);
	server->cone_twist_joint_set_param(cone, P::CONE_TWIST_JOINT_BIAS, 0.4f);
	server->cone_twist_joint_set_param(cone, P::CONE_TWIST_JOINT_SOFTNESS, 0.8f);
	server->cone_twist_joint_set_param(cone, P::CONE_TWIST_JOINT_RELAXATION, 0.9f);
	const btConeTwistConstraint *c = static_cast<const btConeTwistConstraint *>(server->get_joint(cone)->get_constraint());
	// The server has one swing span where Bullet has two, and setting it must fill both. The
	// server's getter returns a single number, so the pair is checked on the constraint itself.
	EXPECT_FLOAT_EQ(c->getSwingSpan1(), 0.7f);
	EXPECT_FLOAT_EQ(c->getSwingSpan2(), 0.7f);
	EXPECT_FLOAT_EQ(server->cone_twist_joint_get_param(cone, P::CONE_TWIST_JOINT_SWING_SPAN), 0.7f);
	EXPECT_FLOAT_EQ(server->cone_twist_joint_get_param(cone, P::CONE_TWIST_JOINT_TWIST_SPAN), 0.3f);
	EXPECT_FLOAT_EQ(server->cone_twist_joint_get_param(cone, P::CONE_TWIST_JOINT_BIAS), 0.4f);
	EXPECT_FLOAT_EQ(server->cone_twist_joint_get_param(cone, P::CONE_TWIST_JOINT_SOFTNESS), 0.8f);
	EXPECT_FLOAT_EQ(server->cone_twist_joint_get_param(cone, P::CONE_TWIST_JOINT_RELAXATION), 0.9f);
}

TEST_F(BulletJoint, Generic6DofLimitsWaitForTheirFlags) {
	const RID joint = keep(server->joint_create_generic_6dof(body(), Transform(), body(Vector3(2, 0, 0)), Transform()));
	btGeneric6DofSpring2Constraint *c = static_cast<btGeneric6DofSpring2Constraint *>(server->get_joint(joint)->get_constraint());
	using P = PhysicsServer;
	// Bullet's defaults: linear axes locked, angular axes free; nothing stored here.
	for (int axis = 0; axis < 3; axis++) {
		EXPECT_EQ(c->getTranslationalLimitMotor()->m_lowerLimit[axis], 0);
		EXPECT_EQ(c->getTranslationalLimitMotor()->m_upperLimit[axis], 0);
		EXPECT_EQ(c->getRotationalLimitMotor(axis)->m_loLimit, 1);
		EXPECT_EQ(c->getRotationalLimitMotor(axis)->m_hiLimit, -1);
		EXPECT_EQ(server->generic_6dof_joint_get_param(joint, Vector3::Axis(axis), P::G6DOF_JOINT_LINEAR_LOWER_LIMIT), 0);
		for (int flag = 0; flag < 6; flag++) {
			EXPECT_FALSE(server->generic_6dof_joint_get_flag(joint, Vector3::Axis(axis), P::G6DOFJointAxisFlag(flag)));
		}
	}
	// With the axis flag off, a new limit is only stored on the joint. Bullet receives the
	// inverted pair 0 and -1, which frees the axis that was locked at 0 and 0 a moment before.
	server->generic_6dof_joint_set_param(joint, Vector3::AXIS_Y, P::G6DOF_JOINT_LINEAR_LOWER_LIMIT, -2);
	server->generic_6dof_joint_set_param(joint, Vector3::AXIS_Y, P::G6DOF_JOINT_LINEAR_UPPER_LIMIT, 3);
	EXPECT_EQ(server->generic_6dof_joint_get_param(joint, Vector3::AXIS_Y, P::G6DOF_JOINT_LINEAR_LOWER_LIMIT), -2);
	EXPECT_EQ(c->getTranslationalLimitMotor()->m_lowerLimit[1], 0);
	EXPECT_EQ(c->getTranslationalLimitMotor()->m_upperLimit[1], -1);
	// Turning the flag on sends the stored pair, -2 and 3, to Bullet without setting the values
	// again.
	server->generic_6dof_joint_set_flag(joint, Vector3::AXIS_Y, P::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT, true);
	EXPECT_EQ(c->getTranslationalLimitMotor()->m_lowerLimit[1], -2);
	EXPECT_EQ(c->getTranslationalLimitMotor()->m_upperLimit[1], 3);

	// The opposite order to the linear case: with the flag already on, the limits that follow
	// reach Bullet with no further flag call.
	server->generic_6dof_joint_set_flag(joint, Vector3::AXIS_Z, P::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT, true);
	server->generic_6dof_joint_set_param(joint, Vector3::AXIS_Z, P::G6DOF_JOINT_ANGULAR_LOWER_LIMIT, -0.5f);
	server->generic_6dof_joint_set_param(joint, Vector3::AXIS_Z, P::G6DOF_JOINT_ANGULAR_UPPER_LIMIT, 0.25f);
	EXPECT_FLOAT_EQ(c->getRotationalLimitMotor(2)->m_loLimit, -0.5f);
	EXPECT_FLOAT_EQ(c->getRotationalLimitMotor(2)->m_hiLimit, 0.25f);

	// The unnamed spring values and flags, and the motors.
	const std::pair<int, real_t> values[] = { { 5, 1.5f }, { 6, 2.5f }, { 7, 3.5f }, { 8, 4.5f }, { 9, 5.5f }, { 14, 0.25f }, { 16, 0.75f },
		{ 17, 6.5f }, { 18, 7.5f }, { 19, 8.5f }, { 20, 9.5f }, { 21, 0.125f } };
	// The parameters are cast from plain numbers because the enum has no names for some of them.
	// The values are exact in binary, so an exact comparison is fair.
	for (const auto &row : values) {
		server->generic_6dof_joint_set_param(joint, Vector3::AXIS_X, P::G6DOFJointAxisParam(row.first), row.second);
		EXPECT_EQ(server->generic_6dof_joint_get_param(joint, Vector3::AXIS_X, P::G6DOFJointAxisParam(row.first)), row.second) << row.first;
	}
	// Reading back through the server cannot show where a value went, so two are looked up in
	// Bullet: parameter 7 is the linear spring stiffness and parameter 20 the angular spring
	// damping.
	EXPECT_EQ(c->getTranslationalLimitMotor()->m_springStiffness[0], 3.5f);
	EXPECT_EQ(c->getRotationalLimitMotor(0)->m_springDamping, 9.5f);
	server->generic_6dof_joint_set_flag(joint, Vector3::AXIS_X, P::G6DOFJointAxisFlag(2), true);
	server->generic_6dof_joint_set_flag(joint, Vector3::AXIS_X, P::G6DOFJointAxisFlag(3), true);
	server->generic_6dof_joint_set_flag(joint, Vector3::AXIS_X, P::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true);
	server->generic_6dof_joint_set_flag(joint, Vector3::AXIS_X, P::G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR, true);
	EXPECT_TRUE(c->getRotationalLimitMotor(0)->m_enableSpring);
	EXPECT_TRUE(c->getTranslationalLimitMotor()->m_enableSpring[0]);
	EXPECT_TRUE(c->getRotationalLimitMotor(0)->m_enableMotor);
	EXPECT_TRUE(c->getTranslationalLimitMotor()->m_enableMotor[0]);

	ReportCapture capture;
	server->generic_6dof_joint_set_param(joint, Vector3::Axis(3), P::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 1);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Index p_axis = 3 is out of bounds (3 = 3).");
	// The report names set_param and not the server's longer function name, so the bounds check is
	// made in the joint's own method.
	EXPECT_EQ(capture.last().function, "set_param");
	EXPECT_EQ(server->generic_6dof_joint_get_param(joint, Vector3::Axis(3), P::G6DOF_JOINT_LINEAR_LOWER_LIMIT), 0);
	// An axis of -1 tests the lower bound. Each of the two refused reads adds one report to the
	// one already there, making three.
	EXPECT_FALSE(server->generic_6dof_joint_get_flag(joint, Vector3::Axis(-1), P::G6DOF_JOINT_FLAG_ENABLE_MOTOR));
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.last().function, "get_flag");
}

// The only test that reaches the deprecated parameters: each place warns once a run.
TEST_F(BulletJoint, EachDeprecatedPlaceWarnsOnce) {
	const RID a = body();
	const RID b = body(Vector3(2, 0, 0));
	const RID pin = keep(server->joint_create_pin(a, Vector3(), b, Vector3()));
	const RID hinge = keep(server->joint_create_hinge(a, Transform(), b, Transform()));
	const RID cone = keep(server->joint_create_cone_twist(a, Transform(), b, Transform()));
	const RID six = keep(server->joint_create_generic_6dof(a, Transform(), b, Transform()));
	using P = PhysicsServer;
	ReportCapture capture;
	// The second round visits the same places with other numbers, such as 41 in place of 40, so a
	// warning kept once per number would show up as extra reports. The warnings are spent for the
	// whole run: a test that reached these places earlier would leave fewer for this one to count.
	for (int round = 0; round < 2; round++) {
		const int v = 40 + round;
		server->pin_joint_set_param(pin, P::PinJointParam(v), 1);
		EXPECT_EQ(server->pin_joint_get_param(pin, P::PinJointParam(v)), 0);
		// Round 0 uses a parameter that has a name but is deprecated all the same; the 0 in the
		// expected message is its enum value. The 6DOF call below does likewise with parameter 2.
		server->hinge_joint_set_param(hinge, round ? P::HingeJointParam(v) : P::HINGE_JOINT_BIAS, 1);
		EXPECT_EQ(server->hinge_joint_get_param(hinge, P::HingeJointParam(v)), 0);
		server->cone_twist_joint_set_param(cone, P::ConeTwistJointParam(v), 1);
		EXPECT_EQ(server->cone_twist_joint_get_param(cone, P::ConeTwistJointParam(v)), 0);
		server->generic_6dof_joint_set_param(six, Vector3::AXIS_X, round ? P::G6DOF_JOINT_ANGULAR_DAMPING : P::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS, 1);
		EXPECT_EQ(server->generic_6dof_joint_get_param(six, Vector3::AXIS_X, P::G6DOFJointAxisParam(v)), 0);
		server->generic_6dof_joint_set_flag(six, Vector3::AXIS_X, P::G6DOFJointAxisFlag(6 + round), true);
		EXPECT_FALSE(server->generic_6dof_joint_get_flag(six, Vector3::AXIS_X, P::G6DOFJointAxisFlag(6 + round)));
	}
	struct Want {
		const char *function;
		const char *message;
	} want[] = {
		{ "get_param", "The parameter 40 is deprecated." },
		{ "set_param", "The HingeJoint parameter 0 is deprecated." },
		{ "get_param", "The HingeJoint parameter 40 is deprecated." },
		{ "set_param", "The parameter 40 is deprecated." },
		{ "get_param", "The parameter 40 is deprecated." },
		{ "set_param", "The parameter 2 is deprecated." },
		{ "get_param", "The parameter 40 is deprecated." },
		{ "set_flag", "The flag 6 is deprecated." },
	};
	// A round makes ten calls but only eight places warn. Setting an unknown pin parameter and
	// reading a deprecated 6DOF flag are quiet, so neither appears in the list.
	ASSERT_EQ(capture.count(), 8u);
	for (size_t i = 0; i < 8; i++) {
		EXPECT_EQ(capture.reports[i].function, want[i].function) << i;
		EXPECT_EQ(capture.reports[i].message, want[i].message) << i;
		EXPECT_EQ(capture.reports[i].condition, "This method has been deprecated and will be removed in the future.");
		EXPECT_EQ(capture.reports[i].kind, ERR_KIND_WARNING);
	}
	EXPECT_FALSE(server->generic_6dof_joint_get_flag(six, Vector3::AXIS_X, P::G6DOFJointAxisFlag(6)));
}

// A pin pendulum of length 1 released at 5 degrees, in the same gravity on both servers; its period from the swings' zero
// crossings over ten seconds.
real_t pendulum_period(PhysicsServer *p_server) {
	// The server is taken over here: it is started, finished and freed inside this function, so
	// the caller must pass a new one and not touch it afterwards.
	p_server->init();
	const RID space = p_server->space_create();
	p_server->space_set_active(space, true);
	// The space's RID stands for its default area, so these calls set gravity and damping for the
	// whole space. Damping is zero here and on the body itself, so that it does not alter the
	// swing.
	p_server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 9.8f);
	p_server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0);
	p_server->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0);
	const RID ball = p_server->shape_create(PhysicsServer::SHAPE_SPHERE);
	p_server->shape_set_data(ball, 0.05f);
	const RID bob = p_server->body_create(PhysicsServer::BODY_MODE_RIGID, false);
	p_server->body_add_shape(bob, ball, Transform(), false);
	// pi / 36 is 5 degrees, which puts the bob at about (0.087, -0.996, 0), at distance 1 from the
	// origin.
	const real_t angle = Math_PI / 36;
	const Vector3 start(std::sin(angle), -std::cos(angle), 0);
	p_server->body_set_state(bob, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), start));
	p_server->body_set_space(bob, space);
	p_server->body_set_param(bob, PhysicsServer::BODY_PARAM_ANGULAR_DAMP, 0);
	p_server->body_set_param(bob, PhysicsServer::BODY_PARAM_LINEAR_DAMP, 0);
	// The bob is not rotated, so the local pivot -start lies at start - start, the world origin,
	// where the empty body B's pivot also is.
	const RID pin = p_server->joint_create_pin(bob, -start, RID(), Vector3());
	std::vector<real_t> crossings;
	real_t last_x = start.x;
	for (int i = 1; i <= 600; i++) {
		p_server->flush_queries();
		p_server->step(1.0f / 60);
		const real_t x = Transform(p_server->body_get_state(bob, PhysicsServer::BODY_STATE_TRANSFORM)).origin.x;
		// Only crossings from positive to zero or below count, which gives one per full swing. The
		// time within the step is interpolated: going from 0.03 to -0.01 crosses 0.75 of the way
		// through. The condition also keeps the divisor above zero.
		if (last_x > 0 && x <= 0) {
			crossings.push_back((i - 1 + last_x / (last_x - x)) / 60.0f);
		}
		last_x = x;
	}
	p_server->free_rid(pin);
	p_server->free_rid(bob);
	p_server->free_rid(ball);
	p_server->free_rid(space);
	p_server->finish();
	free_object(p_server);
	// One crossing gives no interval to measure. The 0 returned makes the caller's checks fail, as
	// a real period is above zero.
	if (crossings.size() < 2) {
		return 0;
	}
	// Averages over the whole run: five crossings enclose four periods, so 8.2 seconds between the
	// first and the last would give 2.05.
	return (crossings.back() - crossings.front()) / (crossings.size() - 1);
}

TEST(BulletJointPendulum, ThePeriodMatchesTheBuiltInServer) {
	// The servers run one after the other, and the first is already freed when the second is made.
	const real_t bullet = pendulum_period(new_object<BulletPhysicsServer>());
	const real_t builtin = pendulum_period(new_object<PhysicsServerSW>());
	// Stops the test before the division below if the built-in pendulum gave no period.
	ASSERT_GT(builtin, 0);
	EXPECT_NEAR(bullet / builtin, 1, 0.02f) << bullet << " " << builtin;
	// Both swing a little slower than the ideal 2 pi sqrt(L / g) = 2.007, as a raw Bullet
	// world with the same point constraint does.
	EXPECT_GT(bullet, 2.0f);
	// The ratio alone would pass if both servers were wrong by the same factor, so the Bullet
	// period is also held between fixed bounds.
	EXPECT_LT(bullet, 2.4f);
}

} // namespace
