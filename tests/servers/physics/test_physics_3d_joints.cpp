// The five 3D joints and the server's joint operations: the shared math, the checks and
// their reports, the defaults, and how joined bodies move (a pendulum against the
// small-angle period from python3, momentum and energy, axes and limits).

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "servers/physics/joints/cone_twist_joint_sw.h"
#include "servers/physics/joints/generic_6dof_joint_sw.h"
#include "servers/physics/joints/hinge_joint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/joints/slider_joint_sw.h"
#include "tests/core/python_runner.h"
#include "tests/servers/physics/physics_server_3d_fixture.h"
#include "tests/test_utils.h"

namespace {

// Exercises the 3D joints at three levels: the free math helpers, joint objects built directly on
// body records with setup and solve called by hand, and joints created through the server and
// stepped by run. The fixture adds undamped worlds, bodies placed without rotation and rods to the
// base server fixture. A joint object on the stack registers itself with its bodies, so a test
// must call unregister_from_bodies before it leaves scope. Joints made through the server are
// reached by handle, and several tests free bodies, spaces and joints in unusual orders to show
// that a handle outlives what it links.
class PhysicsJoints3DTest : public PhysicsServer3DTest {
protected:
	// A space without damping, with gravity p_gravity along -y.
	RID make_world(real_t p_gravity = 9.80665f) {
		RID space = make_space();
		// The space's handle is passed where an area is expected, so the settings apply to the
		// space as a whole. Both dampings are set to zero because the period, momentum and energy
		// tests would otherwise measure the damping along with the joint.
		server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, p_gravity);
		server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0);
		server->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0);
		return space;
	}
	// Takes any shape, and the hinge test passes it a rod. The body starts without rotation and
	// p_at is its centre, so a tilted body has to be set up another way, as hang_rod does.
	RID make_ball(RID p_space, RID p_shape, const Vector3 &p_at, real_t p_mass = 1) {
		RID body = make_body(p_space, p_shape);
		server->body_set_param(body, PhysicsServer::BODY_PARAM_MASS, p_mass);
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_at));
		return body;
	}
	Vector3 position(RID p_body) { return transform(p_body).origin; }
	// A thin rod of length 1 along p_axis: its pivot end sits half a length from its
	// centre, and its inertia keeps the joint rows well conditioned.
	RID make_rod(int p_axis) {
		// Half extents, so the box is 0.1 thick and 2 * 0.5 = 1 long. p_axis indexes the vector
		// and must be 0, 1 or 2.
		Vector3 half(0.05f, 0.05f, 0.05f);
		half[p_axis] = 0.5f;
		return make_box(half);
	}
	Vector3 angular(RID p_body) { return server->body_get_state(p_body, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY); }
};

// The helper builds the first perpendicular either in the yz plane or in the xy plane, depending
// on the size of n.z. The cases sit on both sides of the switch, and the last one has z = -0.8 to
// show that the magnitude decides and not the sign.
TEST(PhysicsJointMath3D, PerpendicularAxesSplitAtSqrtHalfInDouble) {
	// The float nearest sqrt(1/2) lies just below the double threshold; the next one up
	// lies above it.
	const float below = 0.70710677f;
	const float above = std::nextafter(below, 1.0f);
	// The two floats are neighbours, so no float lies between them and the cases built from them
	// pin the switch to one exact place. These asserts check that premise before the table relies
	// on it.
	ASSERT_LT(double(below), 0.7071067811865476);
	ASSERT_GT(double(above), 0.7071067811865476);
	struct Case {
		Vector3 n;
		// True when p must lie in the yz plane, so that p.x is zero; false when it must lie in the
		// xy plane, so that p.z is zero.
		bool yz_plane;
	} cases[] = {
		{ Vector3(0, 0, 1), true },
		{ Vector3(1, 0, 0), false },
		{ Vector3(0, std::sqrt(1 - below * below), below), false },
		{ Vector3(0, std::sqrt(1 - above * above), above), true },
		{ Vector3(0.6f, 0, -0.8f), true },
	};
	for (const Case &c : cases) {
		Vector3 p, q;
		joint_perpendicular_axes(c.n, p, q);
		// Compared exactly because the component outside the chosen plane is a plain zero and not
		// the result of a cancellation. The dot products and the length below go through rounding
		// and get a tolerance.
		EXPECT_EQ(c.yz_plane ? p.x : p.z, 0.0f) << String(c.n).utf8().get_data();
		EXPECT_NEAR(p.dot(c.n), 0, 1e-6);
		EXPECT_NEAR(q.dot(c.n), 0, 1e-6);
		EXPECT_NEAR(p.dot(q), 0, 1e-6);
		EXPECT_NEAR(p.length(), 1, 1e-6);
	}
}

TEST(PhysicsJointMath3D, FastAtan2IsExactAtTheEighthTurns) {
	// The expected angles are sums of these two floats, so that equality can be exact: a quarter
	// turn is c1 + c1, and a half turn is c2 + c1 = 2.3561945 + 0.7853982 = 3.1415927.
	const float c1 = 0.7853982f;
	const float c2 = 2.3561945f;
	struct Case {
		float y, x, angle;
	} cases[] = {
		{ 0, 1, 0 },
		{ 1, 1, c1 },
		{ 1, 0, c1 + c1 },
		{ 1, -1, c2 },
		{ 0, -1, c2 + c1 },
		{ -1, 1, -c1 },
		{ -1, -1, -c2 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(joint_fast_atan2(c.y, c.x), c.angle) << c.y << " " << c.x;
	}
	// Between them, an approximation within 0.08 radians.
	for (float a = -3.1f; a < 3.1f; a += 0.05f) {
		// The loop stays inside -3.1 to 3.1. At a half turn the result jumps from pi to -pi, and a
		// plain difference there could be near 6.28 although the directions agree.
		EXPECT_NEAR(joint_fast_atan2(std::sin(a), std::cos(a)), a, 0.08);
	}
}

TEST(PhysicsJointMath3D, ShortestArcTurnsOneAxisOntoAnother) {
	// Opposite vectors have no single shortest arc, since any axis at right angles to them would
	// do. The helper has to settle on one, here a half turn about y, written as x, y, z, w = 0, 1,
	// 0, 0.
	const Quat half_turn = joint_shortest_arc(Vector3(1, 0, 0), Vector3(-1, 0, 0));
	EXPECT_EQ(half_turn, Quat(0, 1, 0, 0));
	const Vector3 from = Vector3(1, 2, 3).normalized();
	const Vector3 to = Vector3(-2, 0.5, 1).normalized();
	// Both vectors are unit length, so turning the first by the arc must land on the second itself
	// and not merely on its direction.
	const Vector3 turned = joint_shortest_arc(from, to).xform(from);
	EXPECT_NEAR(turned.x, to.x, 1e-5);
	EXPECT_NEAR(turned.y, to.y, 1e-5);
	EXPECT_NEAR(turned.z, to.z, 1e-5);
}

TEST_F(PhysicsJoints3DTest, JacobianRowWithoutMassIsReportedAndKept) {
	ReportCapture capture;
	// Both inverse masses and both inverse inertias are zero, so nothing can respond to an impulse
	// along the row and its diagonal sums to 0. The constructor reports this but still leaves an
	// object whose fields can be read.
	JacobianEntrySW row(Basis(), Basis(), Vector3(1, 0, 0), Vector3(), Vector3(0, 1, 0), Vector3(), 0, Vector3(), 0);
	EXPECT_EQ(row.m_Adiag, 0.0f);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"m_Adiag <= real_t(0.0)\" is true.");
	EXPECT_EQ(capture.last().function, "JacobianEntrySW");
	// A linear row sums both inverse masses and the angular terms in the principal frames.
	JacobianEntrySW full(Basis(), Basis(), Vector3(1, 0, 0), Vector3(), Vector3(0, 1, 0), Vector3(2, 2, 2), 0.5f, Vector3(), 0.25f);
	// The arm (1, 0, 0) crossed with the axis (0, 1, 0) is (0, 0, 1), which an inverse inertia of
	// 2 turns into the angular term 2. The second body has no arm and adds only its inverse mass,
	// so the sum is 0.5 + 2 + 0.25 = 2.75.
	EXPECT_FLOAT_EQ(full.m_Adiag, 0.5f + 2.0f + 0.25f);
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(PhysicsJoints3DTest, CreationChecksInOrder) {
	RID space = make_space();
	RID shape = make_sphere(0.5);
	// Created but never put in a space, which tells the check for a missing body apart from the
	// check for a missing space.
	RID loose = server->body_create();
	RID body = make_body(space, shape);
	RID other = make_body(space, shape);
	spread({ body, other });
	ReportCapture capture;
	// A pair of bodies and the report it must cause. The loose body is paired with an empty second
	// handle because that is where a space is needed: the missing body is taken from the first
	// body's space.
	struct Case {
		RID a, b;
		const char *condition;
	} cases[] = {
		{ RID(), other, "Condition \"!body_A\" is true. Returned: RID()" },
		{ shape, other, "Condition \"!body_A\" is true. Returned: RID()" },
		{ loose, RID(), "Condition \"!body_A->get_space()\" is true. Returned: RID()" },
		{ body, body, "Condition \"body_A == body_B\" is true. Returned: RID()" },
	};
	// The six creators get the same pair, and each must return an empty handle and raise exactly
	// one report. The reports from index before to before + 5 therefore line up with the function
	// names below, which have to stay in call order.
	for (const Case &c : cases) {
		const size_t before = capture.count();
		EXPECT_FALSE(server->joint_create_pin(c.a, Vector3(), c.b, Vector3()).is_valid());
		EXPECT_FALSE(server->joint_create_hinge(c.a, Transform(), c.b, Transform()).is_valid());
		EXPECT_FALSE(server->joint_create_hinge_simple(c.a, Vector3(), Vector3(0, 0, 1), c.b, Vector3(), Vector3(0, 0, 1)).is_valid());
		EXPECT_FALSE(server->joint_create_slider(c.a, Transform(), c.b, Transform()).is_valid());
		EXPECT_FALSE(server->joint_create_cone_twist(c.a, Transform(), c.b, Transform()).is_valid());
		EXPECT_FALSE(server->joint_create_generic_6dof(c.a, Transform(), c.b, Transform()).is_valid());
		ASSERT_EQ(capture.count(), before + 6);
		const char *functions[] = { "joint_create_pin", "joint_create_hinge", "joint_create_hinge_simple",
			"joint_create_slider", "joint_create_cone_twist", "joint_create_generic_6dof" };
		for (int i = 0; i < 6; i++) {
			EXPECT_EQ(capture.reports[before + i].condition, c.condition);
			EXPECT_EQ(capture.reports[before + i].function, functions[i]);
		}
	}
	// An empty second body is the space's static body; a loose second body is accepted.
	RID to_world = server->joint_create_pin(body, Vector3(), RID(), Vector3());
	RID to_loose = server->joint_create_slider(body, Transform(), loose, Transform());
	EXPECT_TRUE(to_world.is_valid());
	EXPECT_TRUE(to_loose.is_valid());
	EXPECT_EQ(server->joint_get_type(to_loose), PhysicsServer::JOINT_SLIDER);
	server->free_rid(to_world);
	server->free_rid(to_loose);
	server->free_rid(body);
	server->free_rid(other);
	server->free_rid(loose);
	server->free_rid(shape);
	server->free_rid(space);
}

// Checks what the joint calls answer to a handle that is no joint, and to a joint of the wrong
// kind. Getters return a fixed fallback and setters do nothing, and both leave a report.
TEST_F(PhysicsJoints3DTest, HandlesOfOtherKindsAndWrongJointKindsAreReported) {
	RID space = make_space();
	RID shape = make_sphere(0.5);
	RID body = make_body(space, shape);
	RID pin = server->joint_create_pin(body, Vector3(), RID(), Vector3());
	RID hinge = server->joint_create_hinge(body, Transform(), RID(), Transform());
	RID freed = server->joint_create_cone_twist(body, Transform(), RID(), Transform());
	// The handle is kept after the free, so the loop below also covers one that used to name a
	// joint.
	server->free_rid(freed);
	ReportCapture capture;
	for (RID handle : { RID(), body, shape, space, freed }) {
		// JOINT_PIN doubles as the fallback for a failed lookup, so the returned type alone does
		// not show that the handle was valid. Only the report tells the two apart.
		EXPECT_EQ(server->joint_get_type(handle), PhysicsServer::JOINT_PIN);
		EXPECT_EQ(capture.last().condition, "Condition \"!joint\" is true. Returned: JOINT_PIN");
		EXPECT_EQ(server->joint_get_solver_priority(handle), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"!joint\" is true. Returned: 0");
		// This query falls back to true, unlike the flag getter below, which falls back to false.
		EXPECT_TRUE(server->joint_is_disabled_collisions_between_bodies(handle));
		EXPECT_EQ(capture.last().condition, "Condition \"!joint\" is true. Returned: true");
		EXPECT_FALSE(server->hinge_joint_get_flag(handle, PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT));
		EXPECT_EQ(capture.last().condition, "Condition \"!joint\" is true. Returned: false");
		EXPECT_EQ(server->pin_joint_get_local_b(handle), Vector3());
		EXPECT_EQ(capture.last().condition, "Condition \"!joint\" is true. Returned: Vector3()");
		server->joint_set_solver_priority(handle, 3);
		EXPECT_EQ(capture.last().condition, "Condition \"!joint\" is true.");
	}
	struct Case {
		// Wrapping the calls lets setters and getters share one table. The getters check their own
		// fallback value inside the lambda, and the loop below checks the report.
		std::function<void()> call;
		const char *condition;
	} cases[] = {
		{ [&] { server->pin_joint_set_param(hinge, PhysicsServer::PIN_JOINT_BIAS, 1); }, "Condition \"joint->get_type() != JOINT_PIN\" is true." },
		{ [&] { EXPECT_EQ(server->pin_joint_get_param(hinge, PhysicsServer::PIN_JOINT_BIAS), 0); }, "Condition \"joint->get_type() != JOINT_PIN\" is true. Returned: 0" },
		{ [&] { EXPECT_EQ(server->pin_joint_get_local_a(hinge), Vector3()); }, "Condition \"joint->get_type() != JOINT_PIN\" is true. Returned: Vector3()" },
		{ [&] { server->hinge_joint_set_flag(pin, PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT, true); }, "Condition \"joint->get_type() != JOINT_HINGE\" is true." },
		{ [&] { EXPECT_FALSE(server->hinge_joint_get_flag(pin, PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT)); }, "Condition \"joint->get_type() != JOINT_HINGE\" is true. Returned: false" },
		{ [&] { EXPECT_EQ(server->hinge_joint_get_param(pin, PhysicsServer::HINGE_JOINT_BIAS), 0); }, "Condition \"joint->get_type() != JOINT_HINGE\" is true. Returned: 0" },
		{ [&] { server->slider_joint_set_param(pin, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 1); }, "Condition \"joint->get_type() != JOINT_SLIDER\" is true." },
		{ [&] { EXPECT_EQ(server->slider_joint_get_param(pin, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER), 0); }, "Condition \"joint->get_type() != JOINT_SLIDER\" is true. Returned: 0" },
		{ [&] { server->cone_twist_joint_set_param(pin, PhysicsServer::CONE_TWIST_JOINT_BIAS, 1); }, "Condition \"joint->get_type() != JOINT_CONE_TWIST\" is true." },
		{ [&] { EXPECT_EQ(server->cone_twist_joint_get_param(pin, PhysicsServer::CONE_TWIST_JOINT_BIAS), 0); }, "Condition \"joint->get_type() != JOINT_CONE_TWIST\" is true. Returned: 0" },
		{ [&] { server->generic_6dof_joint_set_flag(pin, Vector3::AXIS_X, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true); }, "Condition \"joint->get_type() != JOINT_6DOF\" is true." },
		{ [&] { EXPECT_EQ(server->generic_6dof_joint_get_param(pin, Vector3::AXIS_X, PhysicsServer::G6DOF_JOINT_ANGULAR_ERP), 0); }, "Condition \"joint->get_type() != JOINT_6DOF\" is true. Returned: 0" },
		{ [&] { EXPECT_FALSE(server->generic_6dof_joint_get_flag(pin, Vector3::AXIS_X, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR)); }, "Condition \"joint->get_type() != JOINT_6DOF\" is true. Returned: false" },
	};
	for (const Case &c : cases) {
		const size_t before = capture.count();
		c.call();
		// Exactly one report per call: the kind check must end the call before anything further
		// can complain.
		ASSERT_EQ(capture.count(), before + 1) << c.condition;
		EXPECT_EQ(capture.last().condition, c.condition);
	}
	// The wrong-kind setters changed nothing.
	EXPECT_FALSE(server->hinge_joint_get_flag(hinge, PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT));
	// Calls meant for hinge, slider, cone twist and 6DOF joints were aimed at this pin, and its
	// bias still has the default 0.3.
	EXPECT_FLOAT_EQ(server->pin_joint_get_param(pin, PhysicsServer::PIN_JOINT_BIAS), 0.3f);
	server->free_rid(pin);
	server->free_rid(hinge);
	server->free_rid(body);
	server->free_rid(shape);
	server->free_rid(space);
}

// Reads the defaults of the five joint kinds, then writes and reads back. The tables are indexed
// by the numeric value of the parameter enums, so reordering an enum breaks them.
TEST_F(PhysicsJoints3DTest, DefaultsReadBackThroughTheGetters) {
	RID space = make_space();
	RID shape = make_sphere(0.5);
	RID body = make_body(space, shape);
	// Six different coordinates, so that swapping the two anchors or two of their components would
	// show.
	RID pin = server->joint_create_pin(body, Vector3(1, 2, 3), RID(), Vector3(4, 5, 6));
	EXPECT_FLOAT_EQ(server->pin_joint_get_param(pin, PhysicsServer::PIN_JOINT_BIAS), 0.3f);
	EXPECT_FLOAT_EQ(server->pin_joint_get_param(pin, PhysicsServer::PIN_JOINT_DAMPING), 1.0f);
	EXPECT_FLOAT_EQ(server->pin_joint_get_param(pin, PhysicsServer::PIN_JOINT_IMPULSE_CLAMP), 0.0f);
	// 7 is no pin parameter, and reading it gives 0.
	EXPECT_EQ(server->pin_joint_get_param(pin, PhysicsServer::PinJointParam(7)), 0.0f);
	EXPECT_EQ(server->pin_joint_get_local_a(pin), Vector3(1, 2, 3));
	EXPECT_EQ(server->pin_joint_get_local_b(pin), Vector3(4, 5, 6));
	server->pin_joint_set_local_a(pin, Vector3(7, 8, 9));
	EXPECT_EQ(server->pin_joint_get_local_a(pin), Vector3(7, 8, 9));
	EXPECT_EQ(server->joint_get_solver_priority(pin), 1);
	// Zero and negative priorities are stored as given, without clamping.
	for (int priority : { 0, -4, 12 }) {
		server->joint_set_solver_priority(pin, priority);
		EXPECT_EQ(server->joint_get_solver_priority(pin), priority);
	}

	RID hinge = server->joint_create_hinge(body, Transform(), RID(), Transform());
	// In parameter order. The two limits start as -pi and pi with the lower one above the upper
	// one, which HingeLimitStateFromTheAngleAtSetup shows to mean no limit.
	const float hinge_defaults[] = { 0.3f, -3.1415927f, 3.1415927f, 0.3f, 0.9f, 1.0f, 0.0f, 0.0f };
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(server->hinge_joint_get_param(hinge, PhysicsServer::HingeJointParam(i)), hinge_defaults[i]) << i;
		// Written in the same pass that reads the defaults. A write that also reached a later
		// parameter would make the default check of that parameter fail.
		server->hinge_joint_set_param(hinge, PhysicsServer::HingeJointParam(i), 10.0f + i);
		EXPECT_EQ(server->hinge_joint_get_param(hinge, PhysicsServer::HingeJointParam(i)), 10.0f + i) << i;
	}
	EXPECT_FALSE(server->hinge_joint_get_flag(hinge, PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT));
	EXPECT_FALSE(server->hinge_joint_get_flag(hinge, PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR));
	server->hinge_joint_set_flag(hinge, PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR, true);
	EXPECT_TRUE(server->hinge_joint_get_flag(hinge, PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR));

	RID slider = server->joint_create_slider(body, Transform(), RID(), Transform());
	// Must hold one entry for each index below SLIDER_JOINT_MAX, since the loop runs up to that
	// value. The linear limits start unordered here too, which leaves the travel free.
	const float slider_defaults[] = { -1, 1, 1, 0.7f, 1, 1, 0.7f, 0, 1, 0.7f, 1, 0, 0, 1, 0.7f, 1, 1, 0.7f, 0, 1, 0.7f, 1 };
	for (int i = 0; i < PhysicsServer::SLIDER_JOINT_MAX; i++) {
		EXPECT_EQ(server->slider_joint_get_param(slider, PhysicsServer::SliderJointParam(i)), slider_defaults[i]) << i;
	}
	// All the writes come before any of the reads. If two parameters shared a field, the later
	// write would win and the earlier parameter would read back the wrong number.
	for (int i = 0; i < PhysicsServer::SLIDER_JOINT_MAX; i++) {
		server->slider_joint_set_param(slider, PhysicsServer::SliderJointParam(i), 100.0f + i);
	}
	for (int i = 0; i < PhysicsServer::SLIDER_JOINT_MAX; i++) {
		EXPECT_EQ(server->slider_joint_get_param(slider, PhysicsServer::SliderJointParam(i)), 100.0f + i) << i;
	}
	EXPECT_EQ(server->slider_joint_get_param(slider, PhysicsServer::SLIDER_JOINT_MAX), 0.0f);

	RID cone = server->joint_create_cone_twist(body, Transform(), RID(), Transform());
	// The first two are the swing span, an eighth turn (pi / 4), and the twist span, a full turn
	// (2 pi).
	const float cone_defaults[] = { 0.7853982f, 6.2831855f, 0.3f, 1.0f, 1.0f };
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(server->cone_twist_joint_get_param(cone, PhysicsServer::ConeTwistJointParam(i)), cone_defaults[i]) << i;
	}

	RID dof = server->joint_create_generic_6dof(body, Transform(), RID(), Transform());
	struct Param {
		int param;
		float value;
	} dof_defaults[] = { { 0, 0 }, { 1, 0 }, { 2, 0.7f }, { 3, 0.5f }, { 4, 1 }, { 5, 0 }, { 6, 0 }, { 7, 0 }, { 8, 0 },
		{ 9, 0 }, { 10, -1e30f }, { 11, 1e30f }, { 12, 0.5f }, { 13, 1 }, { 14, 0 }, { 15, 300 }, { 16, 0.5f },
		{ 17, 0 }, { 18, 0.1f } };
	// Each axis has its own parameters and flags. The second and third axes must still show their
	// defaults after the ones before them were overwritten with 42.
	for (int axis = 0; axis < 3; axis++) {
		for (const Param &p : dof_defaults) {
			const auto param = PhysicsServer::G6DOFJointAxisParam(p.param);
			EXPECT_EQ(server->generic_6dof_joint_get_param(dof, Vector3::Axis(axis), param), p.value) << p.param;
			server->generic_6dof_joint_set_param(dof, Vector3::Axis(axis), param, 42.0f);
			// Parameters 5 to 9 are no field: written, they still read 0.
			const float expected = (p.param >= 5 && p.param <= 9) ? 0.0f : 42.0f;
			EXPECT_EQ(server->generic_6dof_joint_get_param(dof, Vector3::Axis(axis), param), expected) << p.param;
		}
		const bool flag_defaults[] = { true, false, false, false, false, false };
		for (int flag = 0; flag < 6; flag++) {
			const auto f = PhysicsServer::G6DOFJointAxisFlag(flag);
			EXPECT_EQ(server->generic_6dof_joint_get_flag(dof, Vector3::Axis(axis), f), flag_defaults[flag]) << flag;
			server->generic_6dof_joint_set_flag(dof, Vector3::Axis(axis), f, !flag_defaults[flag]);
			// Flags 2, 3 and 5 ignore the write and still read false. Flags 0, 1 and 4 take the
			// opposite of their default, so flag 0 goes from true to false.
			const bool kept = flag == 2 || flag == 3 || flag == 5;
			EXPECT_EQ(server->generic_6dof_joint_get_flag(dof, Vector3::Axis(axis), f), kept ? false : !flag_defaults[flag]) << flag;
		}
	}
	// The force limits of motor and limit are two fields.
	server->generic_6dof_joint_set_param(dof, Vector3::AXIS_Y, PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT, 7);
	server->generic_6dof_joint_set_param(dof, Vector3::AXIS_Y, PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT, 8);
	// The motor's limit was written last, so a shared field would read 8 here.
	EXPECT_EQ(server->generic_6dof_joint_get_param(dof, Vector3::AXIS_Y, PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT), 7);

	ReportCapture capture;
	// Axis 3 is one past z. The report names set_param and not the server call, because the range
	// check sits in the joint's own method.
	server->generic_6dof_joint_set_param(dof, Vector3::Axis(3), PhysicsServer::G6DOF_JOINT_ANGULAR_ERP, 1);
	EXPECT_EQ(capture.last().function, "set_param");
	EXPECT_EQ(server->generic_6dof_joint_get_param(dof, Vector3::Axis(3), PhysicsServer::G6DOF_JOINT_ANGULAR_ERP), 0);
	EXPECT_EQ(capture.last().function, "get_param");
	server->generic_6dof_joint_set_flag(dof, Vector3::Axis(3), PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true);
	EXPECT_EQ(capture.last().function, "set_flag");
	EXPECT_FALSE(server->generic_6dof_joint_get_flag(dof, Vector3::Axis(3), PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR));
	EXPECT_EQ(capture.last().function, "get_flag");
	EXPECT_EQ(capture.count(), 4u);
	// Only the parameter's name and the offending value are looked for, which leaves the rest of
	// the message free to change.
	for (const ReportCapture::Report &report : capture.reports) {
		EXPECT_NE(report.condition.find("p_axis"), std::string::npos) << report.condition;
		EXPECT_NE(report.condition.find("3"), std::string::npos) << report.condition;
	}

	for (RID joint : { pin, hinge, slider, cone, dof }) {
		server->free_rid(joint);
	}
	server->free_rid(body);
	server->free_rid(shape);
	server->free_rid(space);
}

// One server parameter stands for both swing spans. The parameter getter returns a single number,
// so the second span is read through its own accessor.
TEST_F(PhysicsJoints3DTest, ConeSwingSpanWritesBothSpans) {
	RID space = make_space();
	BodySW *a = record(make_body(space));
	BodySW *b = record(make_body(space));
	ConeTwistJointSW cone(a, b, Transform(), Transform());
	cone.set_param(PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN, 0.25f);
	EXPECT_EQ(cone.get_param(PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN), 0.25f);
	EXPECT_EQ(cone.get_swing_span_2(), 0.25f);
	// The joint lives on the stack while the bodies keep it in their constraint maps. Without this
	// call the maps would still point at it after it is destroyed.
	cone.unregister_from_bodies();
	server->free_rid(space);
}

TEST_F(PhysicsJoints3DTest, HingeFromFramesPointsFrameBAgainstTheAxis) {
	RID space = make_space();
	BodySW *a = record(make_body(space));
	BodySW *b = record(make_body(space));
	Basis turned;
	// A turn about x moves the z column away from the world's z axis, so the expected negation is
	// checked against the frame's own axis.
	turned.set_axis_angle(Vector3(1, 0, 0), 0.3f);
	const Transform frame(turned, Vector3(1, 2, 3));
	HingeJointSW hinge(a, b, frame, frame);
	EXPECT_EQ(hinge.get_frame_a().basis, turned);
	// Only the third column, the hinge axis, is negated. Frame B is therefore a mirrored basis
	// with determinant -1 and not a rotation, so code that uses it must not treat it as one, for
	// instance by turning it into a quaternion.
	for (int column = 0; column < 3; column++) {
		const Vector3 expected = column == 2 ? -turned.get_axis(2) : turned.get_axis(column);
		EXPECT_EQ(hinge.get_frame_b().basis.get_axis(column), expected) << column;
	}
	EXPECT_EQ(hinge.get_frame_b().origin, Vector3(1, 2, 3));
	// The simple form along A's x column builds frame A from its z and y columns.
	HingeJointSW simple(a, b, Vector3(), Vector3(), Vector3(1, 0, 0), Vector3(1, 0, 0));
	// The columns -z and y have the cross product (0, 0, -1) x (0, 1, 0) = (1, 0, 0), which is the
	// requested axis. Frame A thus stays right-handed with the hinge axis as its third direction,
	// while frame B again gets the axis negated.
	EXPECT_EQ(simple.get_frame_a().basis.get_axis(0), Vector3(0, 0, -1));
	EXPECT_EQ(simple.get_frame_a().basis.get_axis(1), Vector3(0, 1, 0));
	EXPECT_EQ(simple.get_frame_b().basis.get_axis(2), Vector3(-1, 0, 0));
	hinge.unregister_from_bodies();
	simple.unregister_from_bodies();
	server->free_rid(space);
}

// A static and a kinematic body both have no inverse mass. Setup must return false for the pair,
// and a solve that follows anyway must leave the velocities alone.
TEST_F(PhysicsJoints3DTest, SetupWithNothingToMoveLeavesSolveInert) {
	RID space = make_space();
	RID shape = make_sphere(0.5);
	RID fixed = make_body(space, shape, PhysicsServer::BODY_MODE_STATIC);
	RID moved = make_body(space, shape, PhysicsServer::BODY_MODE_KINEMATIC);
	spread({ fixed, moved });
	BodySW *a = record(fixed);
	BodySW *b = record(moved);
	// Velocities that differ between the bodies give an active joint something to correct, so a
	// solve that is not inert would show up in the checks below.
	a->set_linear_velocity(Vector3(1, 2, 3));
	b->set_angular_velocity(Vector3(0, 1, 0));
	PinJointSW pin(a, Vector3(), b, Vector3(5, 0, 0));
	HingeJointSW hinge(a, b, Transform(), Transform());
	SliderJointSW slider(a, b, Transform(), Transform());
	ConeTwistJointSW cone(a, b, Transform(), Transform());
	Generic6DOFJointSW dof(a, b, Transform(), Transform());
	JointSW *joints[] = { &pin, &hinge, &slider, &cone, &dof };
	ReportCapture capture;
	// Goes through the base class, as code that holds mixed joints would. Each joint is
	// unregistered at the end of its turn, before the bodies are freed and the objects leave
	// scope.
	for (JointSW *joint : joints) {
		EXPECT_FALSE(joint->setup(STEP));
		joint->solve(STEP);
		EXPECT_EQ(a->get_linear_velocity(), Vector3(1, 2, 3));
		EXPECT_EQ(b->get_angular_velocity(), Vector3(0, 1, 0));
		joint->unregister_from_bodies();
	}
	// A Jacobian row without mass would have been reported, as
	// JacobianRowWithoutMassIsReportedAndKept shows. No report means that setup gives up before it
	// builds one.
	EXPECT_EQ(capture.count(), 0u);
	server->free_rid(fixed);
	server->free_rid(moved);
	server->free_rid(shape);
	server->free_rid(space);
}

TEST_F(PhysicsJoints3DTest, HingeLimitStateFromTheAngleAtSetup) {
	RID space = make_space();
	RID shape = make_sphere(0.5);
	RID body_a = make_body(space, shape);
	RID body_b = make_body(space, shape);
	Basis turned;
	// B is turned by -0.7 about the hinge axis and the hinge reads about +0.7, so the angle's sign
	// is opposite to B's own turn. The wide tolerance leaves room for an approximate arc tangent.
	turned.set_axis_angle(Vector3(0, 0, 1), -0.7f);
	server->body_set_state(body_b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(turned, Vector3()));
	HingeJointSW hinge(record(body_a), record(body_b), Transform(), Transform());
	const real_t angle = hinge.get_hinge_angle();
	EXPECT_NEAR(angle, 0.7, 0.05);
	hinge.set_flag(PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT, true);
	ASSERT_TRUE(hinge.setup(STEP));
	EXPECT_EQ(hinge.get_limit_sign(), 0.0f); // The initial limits are unordered: no limit.
	hinge.set_param(PhysicsServer::HINGE_JOINT_LIMIT_LOWER, -0.5f);
	hinge.set_param(PhysicsServer::HINGE_JOINT_LIMIT_UPPER, 0.5f);
	// The limit state is worked out in setup and not when a parameter is set, so setup has to run
	// again after each change before the state is read.
	ASSERT_TRUE(hinge.setup(STEP));
	// The angle 0.7 lies above the upper limit 0.5. The sign is -1 for the upper limit, and the
	// correction is 0.5 - 0.7 = -0.2, pointing back into the range.
	EXPECT_EQ(hinge.get_limit_sign(), -1.0f);
	EXPECT_EQ(hinge.get_limit_correction(), 0.5f - angle);
	// Equal limits: the lower test comes first.
	hinge.set_param(PhysicsServer::HINGE_JOINT_LIMIT_LOWER, angle);
	hinge.set_param(PhysicsServer::HINGE_JOINT_LIMIT_UPPER, angle);
	ASSERT_TRUE(hinge.setup(STEP));
	// With both limits on the angle itself, the lower and the upper test would each match. The
	// lower one wins with sign +1, and there is nothing to correct.
	EXPECT_EQ(hinge.get_limit_sign(), 1.0f);
	EXPECT_EQ(hinge.get_limit_correction(), 0.0f);
	for (int i = 0; i < 8; i++) {
		hinge.solve(STEP);
		// At the lower limit the accumulated impulse may only push one way. It is the running
		// total that stays at or above zero over repeated solves; nothing is claimed about a
		// single solve's share.
		EXPECT_GE(hinge.get_accumulated_limit_impulse(), 0.0f);
	}
	hinge.unregister_from_bodies();
	server->free_rid(space);
}

TEST_F(PhysicsJoints3DTest, SliderAndConeLimitStates) {
	RID space = make_space();
	RID shape = make_sphere(0.5);
	RID body_a = make_body(space, shape);
	RID body_b = make_body(space, shape);
	server->body_set_state(body_b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(2.5f, 0, 0)));
	SliderJointSW slider(record(body_a), record(body_b), Transform(), Transform());
	ASSERT_TRUE(slider.setup(STEP));
	EXPECT_EQ(slider.get_depth(0), 0.0f); // Unordered linear limits: free travel.
	EXPECT_FALSE(slider.is_solving_linear_limit());
	slider.set_param(PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER, -1);
	slider.set_param(PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 2);
	ASSERT_TRUE(slider.setup(STEP));
	// B sits at x = 2.5 and the upper limit is 2, so it is 2.5 - 2 = 0.5 past the end of the
	// travel.
	EXPECT_FLOAT_EQ(slider.get_depth(0), 0.5f);
	EXPECT_TRUE(slider.is_solving_linear_limit());
	slider.unregister_from_bodies();

	// B's twist axis tilted by 1 radian towards column 1 of frame A.
	Basis tilt;
	tilt.set_axis_angle(Vector3(0, 0, 1), 1.0f);
	server->body_set_state(body_b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(tilt, Vector3()));
	ConeTwistJointSW cone(record(body_a), record(body_b), Transform(), Transform());
	ASSERT_TRUE(cone.setup(STEP));
	// The tilt of 1 radian exceeds the default swing span of about 0.785. The correction checked
	// next is not the plain overshoot in radians, which would be 1 - 0.785 = 0.215.
	EXPECT_TRUE(cone.is_solving_swing_limit());
	EXPECT_NEAR(cone.get_swing_correction(), 0.454, 0.01);
	tilt.set_axis_angle(Vector3(0, 0, 1), 0.5f);
	server->body_set_state(body_b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(tilt, Vector3()));
	ASSERT_TRUE(cone.setup(STEP));
	// A tilt of 0.5 is inside the span of 0.785, so the second setup must clear the limit that the
	// first one had switched on.
	EXPECT_FALSE(cone.is_solving_swing_limit());
	// A negative twist span turns the twist limit off; a tiny one engages on any twist.
	Basis twist;
	// x is the twist axis, so this pose twists by 0.2 without any swing. The three spans tried on
	// it are -1 (off), 0.01 (exceeded) and a full turn (never reached by 0.2).
	twist.set_axis_angle(Vector3(1, 0, 0), 0.2f);
	server->body_set_state(body_b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(twist, Vector3()));
	cone.set_param(PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN, -1);
	ASSERT_TRUE(cone.setup(STEP));
	EXPECT_FALSE(cone.is_solving_twist_limit());
	cone.set_param(PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN, 0.01f);
	ASSERT_TRUE(cone.setup(STEP));
	EXPECT_TRUE(cone.is_solving_twist_limit());
	// With the default twist span a new joint twists freely.
	cone.set_param(PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN, 6.2831855f);
	ASSERT_TRUE(cone.setup(STEP));
	EXPECT_FALSE(cone.is_solving_twist_limit());
	cone.unregister_from_bodies();
	server->free_rid(space);
}

TEST_F(PhysicsJoints3DTest, SixDofEulerAnglesAndAnchor) {
	Basis about_y;
	about_y.set_axis_angle(Vector3(0, 1, 0), 0.4f);
	// The exact test for a pure rotation about y.
	const Vector3 euler = g6dof_euler_xyz(about_y);
	EXPECT_EQ(euler.x, 0.0f);
	// For a turn about y by 0.4 these two matrix entries are the sine and the cosine of the angle.
	// The exact zeros for x and z show that no rounding noise leaks into the other angles.
	EXPECT_EQ(euler.y, std::atan2(about_y[0][2], about_y[0][0]));
	EXPECT_EQ(euler.z, 0.0f);
	Basis about_x;
	about_x.set_axis_angle(Vector3(1, 0, 0), 0.3f);
	EXPECT_NEAR(g6dof_euler_xyz(about_x).x, 0.3, 1e-5);
	Basis lock;
	lock.set_axis_angle(Vector3(0, 1, 0), 1.5707964f);
	// At a quarter turn about y, the turns about x and z share one axis and can no longer be told
	// apart. Only y has a definite value here, and it must be the exact float.
	EXPECT_EQ(g6dof_euler_xyz(lock).y, 1.5707964f);

	RID space = make_space();
	RID shape = make_sphere(0.5);
	RID moving = make_body(space, shape);
	RID fixed = make_body(space, shape, PhysicsServer::BODY_MODE_STATIC);
	Generic6DOFJointSW dof(record(moving), record(fixed), Transform(Basis(), Vector3(1, 0, 0)), Transform(Basis(), Vector3(5, 0, 0)));
	// The anchor is worked out in setup. The frame origins lie at x = 1 and x = 5, so an anchor
	// shared evenly between the bodies would be at x = 3 and could not be mistaken for frame A.
	ASSERT_TRUE(dof.setup(STEP));
	// Against a body without mass the anchor sits on frame A.
	EXPECT_EQ(dof.get_anchor(), Vector3(1, 0, 0));
	dof.unregister_from_bodies();
	server->free_rid(space);
}

// Disabling collisions on a joint adds a collision exception to both bodies, each naming the
// other. The exceptions then belong to the bodies and have a life of their own.
TEST_F(PhysicsJoints3DTest, NewJointCollidesUntilCollisionsAreDisabled) {
	RID space = make_space();
	RID shape = make_sphere(0.5);
	RID a = make_body(space, shape);
	RID b = make_body(space, shape);
	spread({ a, b }, 3);
	RID joint = server->joint_create_pin(a, Vector3(1.5f, 0, 0), b, Vector3(-1.5f, 0, 0));
	EXPECT_FALSE(server->joint_is_disabled_collisions_between_bodies(joint));
	EXPECT_FALSE(record(a)->has_collision_exception(b));
	server->joint_disable_collisions_between_bodies(joint, true);
	EXPECT_TRUE(server->joint_is_disabled_collisions_between_bodies(joint));
	EXPECT_TRUE(record(a)->has_collision_exception(b));
	EXPECT_TRUE(record(b)->has_collision_exception(a));
	// Freeing the joint leaves the exceptions.
	server->free_rid(joint);
	EXPECT_TRUE(record(a)->has_collision_exception(b));
	EXPECT_TRUE(record(b)->has_collision_exception(a));
	joint = server->joint_create_hinge(a, Transform(), b, Transform());
	// A different joint between the same two bodies removes the exceptions that the freed pin had
	// added, since they are recorded for the pair and not for a joint.
	server->joint_disable_collisions_between_bodies(joint, false);
	EXPECT_FALSE(record(a)->has_collision_exception(b));
	EXPECT_FALSE(record(b)->has_collision_exception(a));
	server->joint_disable_collisions_between_bodies(joint, false); // Nothing left to remove: harmless.
	server->free_rid(joint);
	server->free_rid(a);
	server->free_rid(b);
	server->free_rid(shape);
	server->free_rid(space);
}

// The exceptions go through the server's own virtual calls, so an override sees them.
class CountingPhysicsServer : public PhysicsServerSW {
public:
	// The overrides count and then forward to the base class, so the exceptions still take effect.
	// The qualified calls are needed, as an unqualified one would call the override again without
	// end.
	int added = 0;
	int removed = 0;
	void body_add_collision_exception(RID p_body, RID p_body_b) override {
		added++;
		PhysicsServerSW::body_add_collision_exception(p_body, p_body_b);
	}
	void body_remove_collision_exception(RID p_body, RID p_body_b) override {
		removed++;
		PhysicsServerSW::body_remove_collision_exception(p_body, p_body_b);
	}
};

TEST(PhysicsJointServer3D, DisablingCollisionsGoesThroughTheVirtualCalls) {
	CountingPhysicsServer *counting = new_object<CountingPhysicsServer>();
	PhysicsServer *server = counting;
	// This server is made by hand and not by the fixture, so the test itself must pair init with
	// finish and new_object with free_object.
	server->init();
	RID space = server->space_create();
	RID a = server->body_create();
	server->body_set_space(a, space);
	RID joint = server->joint_create_cone_twist(a, Transform(), RID(), Transform());
	server->joint_disable_collisions_between_bodies(joint, true);
	server->joint_disable_collisions_between_bodies(joint, false);
	// Two calls for one switch: one exception from A to B and one from B to A. The second body
	// here is the static body of the space.
	EXPECT_EQ(counting->added, 2);
	EXPECT_EQ(counting->removed, 2);
	server->free_rid(joint);
	server->free_rid(a);
	server->free_rid(space);
	server->finish();
	free_object(counting);
}

// Three balls in a chain, a to b to c, with c also tied to the world. Freeing the middle one must
// take two joints out of its neighbours' maps and leave the third joint working.
TEST_F(PhysicsJoints3DTest, FreeingABodyDetachesItsJoints) {
	RID space = make_world();
	RID shape = make_sphere(0.25);
	RID a = make_ball(space, shape, Vector3(0, 0, 0));
	RID b = make_ball(space, shape, Vector3(1, 0, 0));
	RID c = make_ball(space, shape, Vector3(2, 0, 0));
	RID ab = server->joint_create_pin(a, Vector3(0.5f, 0, 0), b, Vector3(-0.5f, 0, 0));
	RID bc = server->joint_create_hinge(b, Transform(Basis(), Vector3(0.5f, 0, 0)), c, Transform(Basis(), Vector3(-0.5f, 0, 0)));
	RID to_world = server->joint_create_slider(c, Transform(), RID(), Transform());
	// Stepping first means that the joints have already been set up and solved when the body goes,
	// so the free has more to undo than a fresh registration.
	run(5);
	BodySW *record_c = record(c); // Still alive after its space goes.
	server->free_rid(b);
	EXPECT_TRUE(record(a)->get_constraint_map().empty());
	EXPECT_EQ(record(c)->get_constraint_map().size(), 1); // Only the slider to the world.
	// The handles stay valid and answer; the step no longer reaches the joints.
	ReportCapture capture;
	EXPECT_EQ(server->joint_get_type(ab), PhysicsServer::JOINT_PIN);
	EXPECT_EQ(server->joint_get_type(bc), PhysicsServer::JOINT_HINGE);
	// A detached joint still stores its parameters. Disabling collisions on it is accepted too,
	// and reports nothing although one of its bodies is gone.
	server->pin_joint_set_param(ab, PhysicsServer::PIN_JOINT_BIAS, 0.5f);
	EXPECT_EQ(server->pin_joint_get_param(ab, PhysicsServer::PIN_JOINT_BIAS), 0.5f);
	server->joint_disable_collisions_between_bodies(bc, true);
	EXPECT_EQ(capture.count(), 0u);
	// Steps the space with the two detached joints still allocated. If a neighbour still listed
	// one, the step would reach for the freed body through it.
	run(5);
	// Freeing the space frees its static body: the slider loses it too.
	server->free_rid(space);
	EXPECT_TRUE(record_c->get_constraint_map().empty());
	EXPECT_EQ(server->joint_get_type(to_world), PhysicsServer::JOINT_SLIDER);
	server->free_rid(ab);
	server->free_rid(bc);
	server->free_rid(to_world);
	EXPECT_EQ(capture.count(), 0u);
	server->free_rid(a);
	server->free_rid(c);
	server->free_rid(shape);
}

TEST_F(PhysicsJoints3DTest, AJointOutlivesBothItsBodiesInAnyOrder) {
	// The first pass frees a and then b, the second b and then a, so the cone twist joint loses
	// its bodies from either side first.
	for (int order = 0; order < 2; order++) {
		RID space = make_world();
		RID shape = make_sphere(0.25);
		RID a = make_ball(space, shape, Vector3(0, 0, 0));
		RID b = make_ball(space, shape, Vector3(1, 0, 0));
		RID ab = server->joint_create_cone_twist(a, Transform(), b, Transform());
		RID to_world = server->joint_create_generic_6dof(a, Transform(), RID(), Transform());
		run(2);
		server->free_rid(order ? b : a);
		run(2);
		server->free_rid(order ? a : b);
		server->free_rid(space); // With it goes the static body of the second joint.
		ReportCapture capture;
		EXPECT_EQ(server->joint_get_type(ab), PhysicsServer::JOINT_CONE_TWIST);
		// Both bodies of this joint are gone by now, one freed by handle and the other with the
		// space. The call must neither reach for them nor report.
		server->joint_disable_collisions_between_bodies(to_world, true);
		server->free_rid(ab);
		server->free_rid(to_world);
		EXPECT_EQ(capture.count(), 0u);
		server->free_rid(shape);
	}
}

TEST_F(PhysicsJoints3DTest, MovingABodyToAnotherSpaceKeepsItsJoints) {
	RID first = make_world();
	RID second = make_world();
	RID shape = make_sphere(0.25);
	RID a = make_ball(first, shape, Vector3(0, 0, 0));
	RID b = make_ball(first, shape, Vector3(1, 0, 0));
	RID joint = server->joint_create_pin(a, Vector3(0.5f, 0, 0), b, Vector3(-0.5f, 0, 0));
	run(2);
	// Only a moves; b stays in the first space. The joint must remain in a's map and now links
	// bodies of two spaces, which the steps that follow have to cope with.
	server->body_set_space(a, second);
	EXPECT_EQ(record(a)->get_constraint_map().size(), 1);
	run(2);
	// Freed after the move, the body still detaches the joint: no step or free meets it.
	server->free_rid(a);
	EXPECT_TRUE(record(b)->get_constraint_map().empty());
	run(2);
	server->free_rid(joint);
	server->free_rid(b);
	server->free_rid(shape);
	server->free_rid(first);
	server->free_rid(second);
}

TEST_F(PhysicsJoints3DTest, AJointMayLinkTwoSpaces) {
	RID first = make_world();
	// Without gravity of its own, b moves only because the pin drags it along.
	RID second = make_world(0);
	RID shape = make_sphere(0.25);
	RID a = make_ball(first, shape, Vector3(0, 0, 0));
	RID b = make_ball(second, shape, Vector3(1, 0, 0));
	RID joint = server->joint_create_pin(a, Vector3(0.5f, 0, 0), b, Vector3(-0.5f, 0, 0));
	ASSERT_TRUE(joint.is_valid());
	run(30);
	// The pin holds the two points together while the first space's gravity pulls.
	const Vector3 pa = transform(a).xform(Vector3(0.5f, 0, 0));
	// The two local anchor points are taken into world space through each body's current pose.
	// Comparing the body centres would not do, because the bodies are free to turn about the pin.
	const Vector3 pb = transform(b).xform(Vector3(-0.5f, 0, 0));
	EXPECT_LT(pa.distance_to(pb), 0.05f);
	server->free_rid(second); // Frees b's space; b itself lives on.
	run(5);
	server->free_rid(joint);
	server->free_rid(a);
	server->free_rid(b);
	server->free_rid(shape);
	server->free_rid(first);
}

// Creates a joint of kind p_kind between p_a at the origin and p_b at (2, 0, 0), meeting
// at (1, 0, 0).
RID join(PhysicsServer *p_server, int p_kind, RID p_a, RID p_b) {
	// Frames are in each body's own space: 0 + 1 and 2 - 1 both give x = 1 in the world. The pin
	// has no orientation and takes only the origins.
	const Transform frame_a(Basis(), Vector3(1, 0, 0));
	const Transform frame_b(Basis(), Vector3(-1, 0, 0));
	switch (p_kind) {
		case PhysicsServer::JOINT_PIN:
			return p_server->joint_create_pin(p_a, frame_a.origin, p_b, frame_b.origin);
		case PhysicsServer::JOINT_HINGE:
			return p_server->joint_create_hinge(p_a, frame_a, p_b, frame_b);
		case PhysicsServer::JOINT_SLIDER:
			return p_server->joint_create_slider(p_a, frame_a, p_b, frame_b);
		case PhysicsServer::JOINT_CONE_TWIST:
			return p_server->joint_create_cone_twist(p_a, frame_a, p_b, frame_b);
		// Also catches any kind not listed above, so a new joint kind needs its own case here.
		default:
			return p_server->joint_create_generic_6dof(p_a, frame_a, p_b, frame_b);
	}
}

TEST_F(PhysicsJoints3DTest, JoinedFreeBodiesKeepThePushAsMomentum) {
	// Relies on the joint kinds having consecutive values from the pin to the 6DOF joint.
	for (int kind = PhysicsServer::JOINT_PIN; kind <= PhysicsServer::JOINT_6DOF; kind++) {
		RID space = make_world(0);
		RID shape = make_sphere(0.4f);
		RID a = make_ball(space, shape, Vector3(0, 0, 0), 1);
		RID b = make_ball(space, shape, Vector3(2, 0, 0), 2);
		RID joint = join(server, kind, a, b);
		// Contacts between the balls would pass on momentum as well. With them disabled, whatever
		// B gains has come through the joint.
		server->joint_disable_collisions_between_bodies(joint, true);
		const Vector3 push(0.5f, 1.5f, -0.75f);
		// The first vector is the offset from a's centre and the second the impulse. Pushing off
		// centre also spins the ball, which must not alter the linear total checked below.
		server->body_apply_impulse(a, Vector3(0, 0.3f, 0), push);
		real_t fastest_b = 0;
		for (int step = 0; step < 120; step++) {
			run(1);
			fastest_b = MAX(fastest_b, velocity(b).length());
			// Mass times velocity with masses 1 and 2. Joint impulses act equally and oppositely
			// on the two bodies, so the sum must stay at the push after each step, not just at the
			// end.
			const Vector3 momentum = velocity(a) * 1.0f + velocity(b) * 2.0f;
			ASSERT_NEAR(momentum.x, push.x, 1e-3) << kind << " step " << step;
			ASSERT_NEAR(momentum.y, push.y, 1e-3) << kind << " step " << step;
			ASSERT_NEAR(momentum.z, push.z, 1e-3) << kind << " step " << step;
		}
		// And the joint did act: B took part of the push.
		EXPECT_GT(fastest_b, 0.01f) << kind;
		server->free_rid(joint);
		server->free_rid(a);
		server->free_rid(b);
		server->free_rid(shape);
		server->free_rid(space);
	}
}

// A rod of length 1 hanging by a pin at its top end from the world's origin, released at
// p_angle from the vertical.
RID hang_rod(PhysicsServer *p_server, RID p_space, RID p_rod, real_t p_angle, real_t p_mass, RID *r_joint) {
	Basis tilt;
	tilt.set_axis_angle(Vector3(0, 0, 1), p_angle);
	RID body = p_server->body_create();
	p_server->body_add_shape(body, p_rod);
	// The space has to be set before the pin is created, because the pin's empty second body
	// stands for the static body of this space.
	p_server->body_set_space(body, p_space);
	p_server->body_set_param(body, PhysicsServer::BODY_PARAM_MASS, p_mass);
	// The centre is put half a length down the tilted rod, which brings the top end to the origin.
	// At 0.1 radians the centre is at about (0.05, -0.4975) and the pin starts without any error
	// to correct.
	p_server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(tilt, tilt.xform(Vector3(0, -0.5f, 0))));
	*r_joint = p_server->joint_create_pin(body, Vector3(0, 0.5f, 0), RID(), Vector3());
	return body;
}

TEST_F(PhysicsJoints3DTest, PinPendulumPeriodMatchesTheSmallAngleOne) {
	RID space = make_world();
	RID rod = make_rod(1);
	RID joint;
	RID bob = hang_rod(server, space, rod, 0.1f, 1, &joint);
	std::vector<double> xs;
	real_t max_drift = 0;
	for (int i = 0; i < 60 * 12; i++) {
		run(1);
		xs.push_back(position(bob).x);
		// The pinned end stays at the world's origin.
		max_drift = MAX(max_drift, transform(bob).xform(Vector3(0, 0.5f, 0)).length());
	}
	// Downward crossings of x = 0, interpolated between steps.
	std::vector<double> crossings;
	for (size_t i = 1; i < xs.size(); i++) {
		// Only crossings from positive to negative count, so there is one per full swing.
		if (xs[i - 1] > 0 && xs[i] <= 0) {
			// Subtracts the part of the step that lies after the crossing. With x going from 0.003
			// to -0.001 in step i, the quotient is -0.001 / -0.004 = 0.25 and the crossing is at i
			// - 0.25 steps.
			crossings.push_back((double(i) - xs[i] / (xs[i] - xs[i - 1])) * double(STEP));
		}
	}
	// Four crossings make at least three full periods to average over, and the assert also keeps
	// the division below away from zero.
	ASSERT_GE(crossings.size(), 4u);
	const double period = (crossings.back() - crossings.front()) / double(crossings.size() - 1);

	std::string expected;
	// A box rod about its end: I = m (a^2 + b^2) / 3 + m h^2 with half extents a, b in the
	// plane of the swing, and its centre h from the pivot.
	ASSERT_TRUE(run_python("import math\n"
						   "a, b, h, g = 0.05, 0.5, 0.5, 9.80665\n"
						   "i = (a * a + b * b) / 3 + h * h\n"
						   "print(repr(2 * math.pi * math.sqrt(i / (g * h))))\n",
			"", expected));
	const double reference = std::stod(expected);
	// The reference comes to about 1.64 seconds. Releasing the rod at 0.1 radians lengthens the
	// true period by only about 0.1 * 0.1 / 16, or 0.06%, so the 1% is left for the simulation's
	// own error.
	EXPECT_NEAR(period, reference, reference * 0.01) << "python3 says " << reference;
	EXPECT_LT(max_drift, 0.01f);
	server->free_rid(joint);
	server->free_rid(bob);
	server->free_rid(rod);
	server->free_rid(space);
}

TEST_F(PhysicsJoints3DTest, UndampedPendulumGainsNoEnergy) {
	const real_t g = 9.80665f;
	const real_t mass = 2;
	RID space = make_world(g);
	RID rod = make_rod(1);
	RID joint;
	RID bob = hang_rod(server, space, rod, 0.6f, mass, &joint);
	run(1);
	auto energy = [&]() {
		PhysicsDirectBodyState *state = server->body_get_direct_state(bob);
		// The inverse inertia is given per principal axis, so the angular velocity is turned into
		// that frame first. Each axis then adds half its squared rate divided by its inverse
		// inertia.
		const Vector3 w = state->get_principal_inertia_axes().xform_inv(state->get_angular_velocity());
		const Vector3 inverse = state->get_inverse_inertia();
		const Vector3 v = state->get_linear_velocity();
		const double rotation = 0.5 * (w.x * w.x / inverse.x + w.y * w.y / inverse.y + w.z * w.z / inverse.z);
		// The height is measured from the pivot at the origin, so this term is negative while the
		// rod hangs. Only differences between energies are used, which makes the choice of zero
		// irrelevant.
		return 0.5 * mass * v.length_squared() + rotation + mass * g * state->get_transform().origin.y;
	};
	const double initial = energy();
	// 2 * 9.80665 * 0.5 * (1 - 0.825) is about 1.71. The tolerances below are fractions of this
	// and not of the total energy, whose value depends on where the height is measured from.
	const double swing = mass * g * 0.5 * (1 - std::cos(0.6)); // The energy the swing trades.
	// The measured energy wobbles within a swing as the integrator's does; it must not
	// rise from one swing to the next.
	double first_peak = -1e30;
	double last_peak = -1e30;
	for (int i = 0; i < 600; i++) {
		run(1);
		const double e = energy();
		ASSERT_LT(e, initial + swing * 0.03) << "step " << i;
		// Compares the highest energy in the first 100 steps with that in the last 100. Each
		// window covers roughly one full swing, so both contain a peak and the wobble within a
		// swing cancels out.
		if (i < 100) {
			first_peak = MAX(first_peak, e);
		} else if (i >= 500) {
			last_peak = MAX(last_peak, e);
		}
	}
	EXPECT_LE(last_peak, first_peak);
	// It still swings: the joint does not eat the motion either.
	EXPECT_GT(energy(), initial - swing * 0.5);
	server->free_rid(joint);
	server->free_rid(bob);
	server->free_rid(rod);
	server->free_rid(space);
}

TEST_F(PhysicsJoints3DTest, HingeTurnsOnlyAboutItsAxis) {
	RID space = make_world();
	RID rod = make_rod(0);
	RID bob = make_ball(space, rod, Vector3(0.5f, 0, 0));
	// Frame A at the pivot end, in the rod's space; the hinge axis is z.
	RID joint = server->joint_create_hinge(bob, Transform(Basis(), Vector3(-0.5f, 0, 0)), RID(), Transform());
	// The start velocities include turns about x and y and a push along z, all of which the hinge
	// forbids. It has to remove them while gravity is free to swing the rod about z.
	server->body_set_state(bob, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, Vector3(2, 1, 0));
	server->body_set_state(bob, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(0, 0, 1));
	real_t min_angle = 0;
	for (int i = 0; i < 120; i++) {
		run(1);
		// The pivot is at the origin, so the direction of the rod's centre is the swing angle. It
		// starts at 0 with the rod level and goes negative as the rod falls.
		min_angle = MIN(min_angle, std::atan2(position(bob).y, position(bob).x));
	}
	EXPECT_LT(std::abs(position(bob).z), 0.02f);
	EXPECT_NEAR(position(bob).length(), 0.5f, 0.02f);
	EXPECT_LT(std::abs(angular(bob).x), 0.05f);
	EXPECT_LT(std::abs(angular(bob).y), 0.05f);
	EXPECT_LT(min_angle, -1.3f); // Free, it swings down through the vertical.

	// Limited to [-0.5, 0.5], it stops near the limit.
	RID limited = make_ball(space, rod, Vector3(0.5f, 0, 5));
	RID limit_joint = server->joint_create_hinge(limited, Transform(Basis(), Vector3(-0.5f, 0, 0)), RID(), Transform(Basis(), Vector3(0, 0, 5)));
	// Both limits are set before the flag is switched on, so the joint never enforces a
	// half-written range.
	server->hinge_joint_set_param(limit_joint, PhysicsServer::HINGE_JOINT_LIMIT_LOWER, -0.5f);
	server->hinge_joint_set_param(limit_joint, PhysicsServer::HINGE_JOINT_LIMIT_UPPER, 0.5f);
	server->hinge_joint_set_flag(limit_joint, PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT, true);
	real_t lowest = 0;
	for (int i = 0; i < 120; i++) {
		run(1);
		lowest = MIN(lowest, std::atan2(position(limited).y, position(limited).x - 0.0f));
	}
	// Gravity drives the rod into the lower limit. It may overshoot -0.5 a little, but must also
	// get below -0.4, or a rod that never moved would pass.
	EXPECT_GT(lowest, -0.65f);
	EXPECT_LT(lowest, -0.4f);
	server->free_rid(joint);
	server->free_rid(limit_joint);
	server->free_rid(bob);
	server->free_rid(limited);
	server->free_rid(rod);
	server->free_rid(space);
}

TEST_F(PhysicsJoints3DTest, SliderMovesOnlyAlongItsAxisWithinItsLimits) {
	RID space = make_world();
	RID shape = make_sphere(0.5f);
	RID free_body = make_ball(space, shape, Vector3());
	RID joint = server->joint_create_slider(free_body, Transform(), RID(), Transform());
	// The x part is the allowed motion and the z part must be removed. Gravity along -y has to be
	// held as well, so both off-axis directions are tested.
	server->body_set_state(free_body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(1, 0, 0.5f));
	run(60);
	// 60 steps last one second, so a speed of 1 along the free axis should cover about 1. A slider
	// that braked its own axis would fall short.
	EXPECT_NEAR(position(free_body).x, 1.0f, 0.1f);
	EXPECT_LT(std::abs(position(free_body).y), 0.02f);
	EXPECT_LT(std::abs(position(free_body).z), 0.02f);

	RID limited = make_ball(space, shape, Vector3(0, 0, 5));
	RID limit_joint = server->joint_create_slider(limited, Transform(), RID(), Transform(Basis(), Vector3(0, 0, 5)));
	server->slider_joint_set_param(limit_joint, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER, -0.5f);
	server->slider_joint_set_param(limit_joint, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 0.5f);
	server->body_set_state(limited, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(2, 0, 0));
	real_t farthest = 0;
	for (int i = 0; i < 120; i++) {
		run(1);
		farthest = MAX(farthest, position(limited).x);
	}
	// Unhindered, a speed of 2 over these two seconds would carry the ball to x = 4. The upper
	// bound shows that the limit held, and the lower one that the ball did travel up to it.
	EXPECT_LT(farthest, 0.65f);
	EXPECT_GT(farthest, 0.45f);
	server->free_rid(joint);
	server->free_rid(limit_joint);
	server->free_rid(free_body);
	server->free_rid(limited);
	server->free_rid(shape);
	server->free_rid(space);
}

TEST_F(PhysicsJoints3DTest, SixDofEqualLinearLimitsLockTowardsZero) {
	// Kept as scenes may rely on it: lower = upper = 1 does not hold the offset at 1.
	RID space = make_world(0);
	RID shape = make_sphere(0.1f);
	// The body starts at the very offset that both limits name, so if equal limits held it there
	// it would not move at all.
	RID body = make_ball(space, shape, Vector3(1, 0, 0));
	RID joint = server->joint_create_generic_6dof(body, Transform(), RID(), Transform());
	for (int axis = 0; axis < 3; axis++) {
		server->generic_6dof_joint_set_param(joint, Vector3::Axis(axis), PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 1);
		server->generic_6dof_joint_set_param(joint, Vector3::Axis(axis), PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT, 1);
	}
	run(240);
	// The length is checked and not just x, because the equal limits are set on the three axes and
	// must pull towards zero on each of them.
	EXPECT_LT(position(body).length(), 0.05f);

	// With a range the offset inside it is left alone.
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0.5f, 0, 0)));
	server->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3());
	// Only x gets a real range, from -1 to 1; y and z keep their equal limits and stay locked at
	// zero. The body was put at rest inside the range, so any drift in x would come from the
	// joint.
	server->generic_6dof_joint_set_param(joint, Vector3::AXIS_X, PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT, -1);
	run(30);
	EXPECT_NEAR(position(body).x, 0.5f, 1e-4);
	server->free_rid(joint);
	server->free_rid(body);
	server->free_rid(shape);
	server->free_rid(space);
}

} // namespace
