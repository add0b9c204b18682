// Joints: the accessors and their index checks, degree conversion, what a build sends and
// in which order, the refusals, rebuilds and teardown, frames checked in numpy, and the
// collision exceptions on the built-in server.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "core/class_db.h"
#include "scene/3d/area.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "tests/core/python_runner.h"
#include "tests/scene/3d/area_joint_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

// Puts two rigid bodies under the root, A at the origin and B two units along x, so that a joint
// added beside them reaches them as ../A and ../B. A test sets up a joint, adds it to the tree and
// reads what it did from the log of the physics server, from the bodies' signal connections or
// from the bodies' own exception lists. Reading the log empties it, so every look at it covers
// just the steps since the one before.
class JointTest : public AreaJointFixture {
protected:
	RigidBody *a = nullptr;
	RigidBody *b = nullptr;

	void SetUp() override {
		// The base fixture has to be up first, since both bodies are put under its root.
		AreaJointFixture::SetUp();
		a = make<RigidBody>("A", root);
		b = make<RigidBody>("B", root);
		b->set_translation(Vector3(2, 0, 0));
	}
	void TearDown() override {
		// The tests free their joints themselves, so A and B outlive them and go here, before the
		// base takes down the tree.
		free_object(a);
		free_object(b);
		AreaJointFixture::TearDown();
	}
	// The joint's own calls, without those the server makes for the exceptions.
	Lines joint_calls() {
		Lines out;
		// take() empties the log, so the calls filtered out below are gone as well. That is why
		// some tests call this function and ignore the result: it clears the log.
		for (const std::string &c : physics->take()) {
			// Three patterns are kept: lines that start with "joint" (joint_create_hinge two),
			// lines with "_joint_set_" inside (hinge_joint_set_param 0 0.3), and removed collision
			// exceptions. Added exceptions match none of them and drop out.
			if (c.compare(0, 5, "joint") == 0 || c.find("_joint_set_") != std::string::npos ||
					c.rfind("body_remove_collision_exception", 0) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}
	// Both paths are set before the joint enters the tree, so add_child makes one build with both
	// ends known. The log is emptied just before that, which leaves the build's own calls in it.
	// The paths are relative to the joint, a child of the root, hence the "../" in front of the
	// body names.
	template <class J>
	J *joint_between(const char *p_a, const char *p_b) {
		J *j = make<J>("Joint");
		j->set_node_a(NodePath(p_a));
		j->set_node_b(NodePath(p_b));
		physics->take();
		root->add_child(j);
		return j;
	}
	// Gives the bit pattern of a float as eight hex digits, so that 1.0f reads 3f800000. Comparing
	// the strings is an exact comparison, and a failure shows which bits differ.
	static std::string bits(float p_value) {
		char s[16];
		uint32_t u = 0;
		memcpy(&u, &p_value, 4);
		snprintf(s, sizeof(s), "%08x", u);
		return s;
	}
};

} // namespace

TEST_F(JointTest, AccessorsCheckTheirIndexAndStoreRadians) {
	// None of the five joints enters the tree, so this test sees the stored values alone, with
	// nothing on the server behind them.
	PinJoint *pin = make<PinJoint>("Pin");
	HingeJoint *hinge = make<HingeJoint>("Hinge");
	SliderJoint *slider = make<SliderJoint>("Slider");
	ConeTwistJoint *cone = make<ConeTwistJoint>("Cone");
	Generic6DOFJoint *g6 = make<Generic6DOFJoint>("G6");

	EXPECT_EQ(pin->get_param(PinJoint::PARAM_BIAS), 0.3f);
	EXPECT_EQ(pin->get_param(PinJoint::PARAM_DAMPING), 1.0f);
	EXPECT_EQ(hinge->get_param(HingeJoint::PARAM_LIMIT_UPPER), 1.5707964f);
	// The same parameter seen two ways: get_param gives the stored radians, 1.5707964, and the
	// underscore accessor turns them back into degrees, 90.
	EXPECT_EQ(hinge->_get_upper_limit(), 90.0f);
	EXPECT_EQ(hinge->_get_lower_limit(), -90.0f);
	EXPECT_FALSE(hinge->get_flag(HingeJoint::FLAG_USE_LIMIT));
	EXPECT_EQ(slider->get_param(SliderJoint::PARAM_LINEAR_LIMIT_LOWER), -1.0f);
	EXPECT_EQ(slider->_get_upper_limit_angular(), 0.0f);
	EXPECT_EQ(cone->_get_swing_span(), 45.0f);
	EXPECT_EQ(cone->_get_twist_span(), 180.0f);
	EXPECT_EQ(cone->get_param(ConeTwistJoint::PARAM_SWING_SPAN), 0.7853982f);
	EXPECT_TRUE(g6->get_flag_z(Generic6DOFJoint::FLAG_ENABLE_ANGULAR_LIMIT));
	EXPECT_FALSE(g6->get_flag_y(Generic6DOFJoint::FLAG_ENABLE_LINEAR_MOTOR));
	EXPECT_EQ(g6->get_param_x(Generic6DOFJoint::PARAM_ANGULAR_MOTOR_FORCE_LIMIT), 300.0f);

	// Degrees in, the nearest float of the double-precision radians out; no wrapping.
	hinge->_set_upper_limit(45.0f);
	EXPECT_EQ(hinge->get_param(HingeJoint::PARAM_LIMIT_UPPER), 0.7853982f);
	EXPECT_EQ(hinge->_get_upper_limit(), 45.0f);
	slider->_set_upper_limit_angular(30.0f);
	EXPECT_EQ(slider->get_param(SliderJoint::PARAM_ANGULAR_LIMIT_UPPER), 0.5235988f);
	// 720 degrees are two full turns, 4 pi or about 12.566371. A wrapped angle would come out as 0
	// instead.
	cone->_set_twist_span(720.0f);
	EXPECT_EQ(bits(cone->get_param(ConeTwistJoint::PARAM_TWIST_SPAN)), bits(12.566371f));
	// The three axes are stored apart: after z is set to 30 degrees, the same parameter on x must
	// still read 0.
	g6->_set_angular_hi_limit_z(30.0f);
	EXPECT_EQ(g6->get_param_z(Generic6DOFJoint::PARAM_ANGULAR_UPPER_LIMIT), 0.5235988f);
	EXPECT_EQ(g6->get_param_x(Generic6DOFJoint::PARAM_ANGULAR_UPPER_LIMIT), 0.0f);
	EXPECT_EQ(g6->_get_angular_hi_limit_z(), 30.0f);
	hinge->set_param(HingeJoint::PARAM_BIAS, 5.0f); // no clamping to the hint
	EXPECT_EQ(hinge->get_param(HingeJoint::PARAM_BIAS), 5.0f);

	ReportCapture capture;
	// Each row holds a call with an index out of range, the function that has to report it and the
	// exact text of the report. The getters also have to return 0. Most rows use the first index
	// past the end; Flag(-1) covers the lower end.
	const struct {
		std::function<void()> call;
		const char *function;
		const char *condition;
	} refusals[] = {
		{ [&] { pin->set_param(PinJoint::Param(3), 1.0f); }, "set_param", "Index p_param = 3 is out of bounds (3 = 3)." },
		{ [&] { EXPECT_EQ(pin->get_param(PinJoint::Param(3)), 0.0f); }, "get_param", "Index p_param = 3 is out of bounds (3 = 3)." },
		{ [&] { hinge->set_flag(HingeJoint::FLAG_MAX, true); }, "set_flag", "Index p_flag = 2 is out of bounds (FLAG_MAX = 2)." },
		{ [&] { hinge->set_flag(HingeJoint::Flag(-1), true); }, "set_flag", "Index p_flag = -1 is out of bounds (FLAG_MAX = 2)." },
		{ [&] { slider->set_param(SliderJoint::Param(22), 1.0f); }, "set_param", "Index p_param = 22 is out of bounds (PARAM_MAX = 22)." },
		{ [&] { EXPECT_EQ(cone->get_param(ConeTwistJoint::Param(5)), 0.0f); }, "get_param", "Index p_param = 5 is out of bounds (PARAM_MAX = 5)." },
		{ [&] { g6->set_flag_x(Generic6DOFJoint::Flag(6), true); }, "set_flag_x", "Index p_flag = 6 is out of bounds (FLAG_MAX = 6)." },
		{ [&] { EXPECT_EQ(g6->get_param_z(Generic6DOFJoint::Param(22)), 0.0f); }, "get_param_z", "Index p_param = 22 is out of bounds (PARAM_MAX = 22)." },
	};
	for (const auto &r : refusals) {
		const size_t before = capture.count();
		r.call();
		// This is an ASSERT because last() would otherwise show the report of an earlier row, or
		// none at all, and the two checks below would compare the wrong thing.
		ASSERT_EQ(capture.count(), before + 1) << r.condition;
		EXPECT_EQ(capture.last().function, r.function);
		EXPECT_EQ(capture.last().condition, r.condition);
	}
	// The refused set_param above carried 1.0, so the untouched default of 0.3 shows that it wrote
	// to no neighbouring parameter.
	EXPECT_EQ(pin->get_param(PinJoint::PARAM_BIAS), 0.3f);
	for (Object *o : std::vector<Object *>{ pin, hinge, slider, cone, g6 }) {
		free_object(o);
	}
}

TEST_F(JointTest, ABuildSendsEveryValueThenPriorityThenTheCollisionSwitch) {
	HingeJoint *hinge = make<HingeJoint>("Hinge");
	// Set while the joint is outside the tree, these values are only stored. They must turn up in
	// the build below, as flag 1 true and priority 3.
	hinge->set_flag(HingeJoint::FLAG_ENABLE_MOTOR, true);
	hinge->set_solver_priority(3);
	hinge->set_node_a(NodePath("../A"));
	hinge->set_node_b(NodePath("../B"));
	physics->take();
	EXPECT_FALSE(hinge->get_joint().is_valid()); // outside the tree: nothing built
	root->add_child(hinge);
	// Thirteen calls: the create, parameters 0 to 7, flags 0 and 1, the priority and the collision
	// switch. The log prints fewer digits than are stored, so 1.5707964 appears as 1.5708.
	EXPECT_EQ(joint_calls(), (Lines{ "joint_create_hinge two", "hinge_joint_set_param 0 0.3", "hinge_joint_set_param 1 1.5708", "hinge_joint_set_param 2 -1.5708", "hinge_joint_set_param 3 0.3", "hinge_joint_set_param 4 0.9", "hinge_joint_set_param 5 1", "hinge_joint_set_param 6 1", "hinge_joint_set_param 7 1", "hinge_joint_set_flag 0 false", "hinge_joint_set_flag 1 true", "joint_set_solver_priority 3", "joint_disable_collisions_between_bodies true" }));
	const RID first = hinge->get_joint();
	ASSERT_TRUE(first.is_valid());

	// Single changes go to the joint as they are; moving rebuilds nothing.
	hinge->set_solver_priority(20);
	hinge->set_param(HingeJoint::PARAM_LIMIT_SOFTNESS, 0.5f);
	a->set_translation(Vector3(0, 1, 0));
	hinge->set_translation(Vector3(1, 1, 1));
	hinge->set_node_a(NodePath("../A")); // the same path
	EXPECT_EQ(joint_calls(), (Lines{ "joint_set_solver_priority 20", "hinge_joint_set_param 4 0.5" }));
	// An unchanged RID shows that neither the moves nor setting the same path again replaced the
	// joint.
	EXPECT_EQ(hinge->get_joint(), first);
	// Cleared so that the last entry checked further down can only come from the rebuild that
	// follows.
	physics->freed.clear();

	// The switch rebuilds: the exceptions it made are lifted first.
	hinge->set_exclude_nodes_from_collision(false);
	const Lines rebuilt = joint_calls();
	ASSERT_GE(rebuilt.size(), 3u);
	// The two removals must come before the new create. Lifted after it, they would undo
	// exceptions that the new joint had just set up.
	EXPECT_EQ(rebuilt[0], "body_remove_collision_exception");
	EXPECT_EQ(rebuilt[1], "body_remove_collision_exception");
	EXPECT_EQ(rebuilt[2], "joint_create_hinge two");
	// The server lifts the pair's exceptions itself when told the switch is off.
	EXPECT_EQ(rebuilt[rebuilt.size() - 3], "joint_disable_collisions_between_bodies false");
	ASSERT_FALSE(physics->freed.empty());
	// The rebuild frees the old joint, so the RID remembered from the first build is the one to
	// look for.
	EXPECT_EQ(physics->freed.back(), first);

	// Without exclusion the joint made no exception, so its teardown lifts none.
	root->remove_child(b);
	EXPECT_FALSE(hinge->get_joint().is_valid());
	EXPECT_EQ(joint_calls(), Lines{});
	root->add_child(b); // not rebuilt by the body's return
	EXPECT_FALSE(hinge->get_joint().is_valid());
	// The teardown disconnects from both bodies, also from A, which did not leave. A connection
	// left on A would call into a joint that no longer holds anything.
	EXPECT_FALSE(b->is_connected("tree_exiting", hinge, "_body_exit_tree"));
	EXPECT_FALSE(a->is_connected("tree_exiting", hinge, "_body_exit_tree"));
	free_object(hinge);
}

TEST_F(JointTest, RefusedConfigurationsBuildNothingAndSayNothing) {
	Area *area = make<Area>("Zone", root);
	Node *plain = make<Node>("Plain", root);
	StaticBody *s1 = make<StaticBody>("S1", root);
	StaticBody *s2 = make<StaticBody>("S2", root);
	// An empty path stands for the world, so "" with ../B builds a joint with one body. A path
	// that leads to something other than a physics body refuses the whole joint, even when the
	// other end is good: ../Zone with ../B builds nothing. The same body at both ends is refused
	// too, while two static bodies are accepted.
	const struct {
		const char *a;
		const char *b;
		const char *built; // the create call, or nullptr when refused
	} cases[] = {
		{ "", "", nullptr },
		{ "../A", "../A", nullptr },
		{ "../Zone", "../B", nullptr },
		{ "../Plain", "../Plain", nullptr },
		{ "../A", "../Plain", nullptr },
		{ "../Nowhere", "", nullptr },
		{ "../S1", "../S2", "joint_create_pin two" },
		{ "", "../B", "joint_create_pin one" },
	};
	for (const auto &c : cases) {
		// A new capture for each row, so the count of 0 speaks for that row alone.
		ReportCapture capture;
		PinJoint *pin = joint_between<PinJoint>(c.a, c.b);
		const Lines calls = joint_calls();
		EXPECT_EQ(capture.count(), 0u) << c.a << " " << c.b;
		if (c.built) {
			// calls[0] below needs at least one entry, so an empty log has to end the test here.
			ASSERT_FALSE(calls.empty());
			EXPECT_EQ(calls[0], c.built) << c.a << " " << c.b;
			EXPECT_TRUE(pin->get_joint().is_valid());
		} else {
			EXPECT_EQ(calls, Lines{}) << c.a << " " << c.b;
			EXPECT_FALSE(pin->get_joint().is_valid());
		}
		EXPECT_EQ(pin->get_configuration_warning(), String());
		free_object(pin);
		joint_calls();
	}
	// A lone B goes first, anchored to the world at the joint's position.
	PinJoint *lone = make<PinJoint>("Lone");
	lone->set_translation(Vector3(3, 0, 0));
	lone->set_node_b(NodePath("../B"));
	root->add_child(lone);
	EXPECT_EQ(server->last_body_a, b->get_rid());
	EXPECT_FALSE(server->last_body_b.is_valid());
	// The first point is in B's own space and the second in world space. The joint stands at x = 3
	// and B at x = 2, which gives 3 - 2 = 1 for B and 3 for the world.
	EXPECT_EQ(server->last_point_a, Vector3(1, 0, 0));
	EXPECT_EQ(server->last_point_b, Vector3(3, 0, 0));
	joint_calls();
	root->remove_child(lone);
	EXPECT_EQ(joint_calls(), Lines{}); // one body: no exception to lift
	for (Object *o : std::vector<Object *>{ lone, area, plain, s1, s2 }) {
		free_object(o);
	}
}

TEST_F(JointTest, AJointTheServerRefusesGetsNoParametersAndReportsOnce) {
	// With this switch the server still logs the create call but returns an RID that is not valid.
	server->refuse_joints = true;
	ReportCapture capture;
	Generic6DOFJoint *g6 = joint_between<Generic6DOFJoint>("../A", "../B");
	// The create is the only call. Parameters, flags, priority and the collision switch must not
	// follow, as there is no joint to receive them.
	EXPECT_EQ(joint_calls(), Lines{ "joint_create_generic_6dof two" });
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "_update_joint");
	EXPECT_EQ(capture.last().condition, "Condition \"!joint.is_valid()\" is true.");
	// The bodies are connected only for a joint that exists, so after a refusal A must have no
	// link to the node.
	EXPECT_FALSE(a->is_connected("tree_exiting", g6, "_body_exit_tree"));
	g6->set_param_x(Generic6DOFJoint::PARAM_ANGULAR_ERP, 0.2f); // stored, nothing to send
	EXPECT_EQ(joint_calls(), Lines{});
	free_object(g6);
}

TEST_F(JointTest, SixDegreesSendTheirParametersInterleavedPerIndexThenTheFlags) {
	Generic6DOFJoint *g6 = make<Generic6DOFJoint>("G6");
	g6->set_param_y(Generic6DOFJoint::PARAM_LINEAR_DAMPING, 2.0f);
	g6->set_flag_z(Generic6DOFJoint::FLAG_ENABLE_LINEAR_SPRING, true);
	g6->set_node_a(NodePath("../A"));
	g6->set_node_b(NodePath("../B"));
	physics->take();
	root->add_child(g6);
	const Lines calls = joint_calls();
	// One create, 22 parameters on 3 axes (66), 6 flags on 3 axes (18), then the priority and the
	// collision switch: 87 calls.
	ASSERT_EQ(calls.size(), 1u + 66 + 18 + 2);
	EXPECT_EQ(calls[1], "generic_6dof_joint_set_param 0 0 0");
	EXPECT_EQ(calls[2], "generic_6dof_joint_set_param 1 0 0");
	EXPECT_EQ(calls[3], "generic_6dof_joint_set_param 2 0 0");
	// A parameter's call sits at 1 + parameter * 3 + axis, and its numbers are logged as axis,
	// parameter, value. Parameter 4 on y (axis 1) is therefore entry 14 and carries the 2 set
	// above.
	EXPECT_EQ(calls[1 + 4 * 3 + 1], "generic_6dof_joint_set_param 1 4 2");
	EXPECT_EQ(calls[1 + 18 * 3 + 2], "generic_6dof_joint_set_param 2 18 300");
	// The flags start at 1 + 66 = 67 and follow the same pattern: flag 3 on z is entry 67 + 9 + 2
	// = 78, and flag 5 on z is entry 84, the last of them.
	EXPECT_EQ(calls[67], "generic_6dof_joint_set_flag 0 0 true");
	EXPECT_EQ(calls[67 + 3 * 3 + 2], "generic_6dof_joint_set_flag 2 3 true");
	EXPECT_EQ(calls[84], "generic_6dof_joint_set_flag 2 5 false");
	// A change to a built joint sends one call for the one axis; x keeps its default of 0.5.
	g6->set_param_y(Generic6DOFJoint::PARAM_ANGULAR_ERP, 0.9f);
	EXPECT_EQ(joint_calls(), Lines{ "generic_6dof_joint_set_param 1 16 0.9" });
	EXPECT_EQ(g6->get_param_x(Generic6DOFJoint::PARAM_ANGULAR_ERP), 0.5f);

	// The script names of the 84 properties, in x, y, z blocks; spring flags 3 and 2.
	g6->set("linear_spring_x/enabled", true);
	g6->set("angular_spring_x/enabled", true);
	EXPECT_EQ(joint_calls(), (Lines{ "generic_6dof_joint_set_flag 0 3 true", "generic_6dof_joint_set_flag 0 2 true" }));
	EXPECT_EQ(float(g6->get("angular_limit_z/upper_angle")), 0.0f);
	free_object(g6);
}

TEST_F(JointTest, FramesAreTheBodiesInverseTimesTheJointWithOrthonormalBases) {
	// A is turned and scaled by 2, B is only turned, and the joint has an uneven scale along x.
	// The inverse of a body times the joint is therefore not orthonormal by itself, and the frame
	// must have the scale taken out.
	a->set_transform(Transform(Basis(Vector3(0, 1, 0), 0.5f).scaled(Vector3(2, 2, 2)), Vector3(1, 2, 3)));
	b->set_transform(Transform(Basis(Vector3(1, 0, 0), -0.3f), Vector3(-2, 0, 1)));
	HingeJoint *hinge = make<HingeJoint>("Hinge");
	hinge->set_transform(Transform(Basis(Vector3(0, 0, 1), 0.7f).scaled(Vector3(2, 1, 1)), Vector3(0.5f, 1, -1)));
	hinge->set_node_a(NodePath("../A"));
	hinge->set_node_b(NodePath("../B"));
	root->add_child(hinge);
	ASSERT_TRUE(hinge->get_joint().is_valid());

	std::string input;
	// Writes one transform as a line of twelve numbers, the basis row by row and then the origin.
	// The script's m() reads them back in that order. Six decimals are printed, fine enough for
	// its tolerance of 1e-4.
	const auto put = [&input](const Transform &p_t) {
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				input += std::to_string(double(p_t.basis[r][c])) + " ";
			}
		}
		input += std::to_string(double(p_t.origin.x)) + " " + std::to_string(double(p_t.origin.y)) + " " +
				std::to_string(double(p_t.origin.z)) + "\n";
	};
	// The script unpacks the five lines by position as A, B, G, FA and FB, so this order and that
	// line have to change together.
	put(a->get_global_transform());
	put(b->get_global_transform());
	put(hinge->get_global_transform());
	put(server->last_frame_a);
	put(server->last_frame_b);
	std::string out;
	// For each body the script works out inv(body) @ G. The origin must match as it is; the basis
	// must match after Gram-Schmidt on its columns, which keeps the direction of x and straightens
	// y and z against it. The last check asks that the basis times its transpose is the identity,
	// whatever the expected value was.
	ASSERT_TRUE(run_python(R"(import sys
import numpy as np
rows = [list(map(float, l.split())) for l in sys.stdin.read().strip().split("\n")]
def m(r):
    t = np.eye(4)
    t[:3, :3] = np.array(r[:9]).reshape(3, 3)
    t[:3, 3] = r[9:12]
    return t
def gram_schmidt(b):
    x, y, z = b[:, 0], b[:, 1], b[:, 2]
    x = x / np.linalg.norm(x)
    y = y - x * x.dot(y); y = y / np.linalg.norm(y)
    z = z - x * x.dot(z) - y * y.dot(z); z = z / np.linalg.norm(z)
    return np.stack([x, y, z], axis=1)
A, B, G, FA, FB = (m(r) for r in rows)
ok = True
for body, got in ((A, FA), (B, FB)):
    want = np.linalg.inv(body) @ G
    ok &= np.allclose(got[:3, 3], want[:3, 3], atol=1e-4)
    ok &= np.allclose(got[:3, :3], gram_schmidt(want[:3, :3]), atol=1e-4)
    ok &= np.allclose(got[:3, :3].T @ got[:3, :3], np.eye(3), atol=1e-4)
print("ok" if ok else "mismatch")
)",
			input, out));
	EXPECT_EQ(out, "ok\n");
	free_object(hinge);
}

TEST_F(JointTest, TheBuiltInServerKeepsAGamesOwnExceptionAndTheNewBodysJoint) {
	// Here the result is read from A's own exception list rather than from the log: the joint has
	// to show up there as one exception, B.
	HingeJoint *hinge = joint_between<HingeJoint>("../A", "../B");
	Array ex = a->get_collision_exceptions();
	ASSERT_EQ(ex.size(), 1);
	EXPECT_EQ(Object::cast_to<Node>(ex[0]), b);
	hinge->set_exclude_nodes_from_collision(false);
	EXPECT_EQ(a->get_collision_exceptions().size(), 0);

	// An exception the game adds itself survives the joint's teardown.
	a->add_collision_exception_with(b);
	root->remove_child(hinge);
	EXPECT_EQ(a->get_collision_exceptions().size(), 1);
	// The exception added by hand is taken back, so that the part below starts with none.
	a->remove_collision_exception_with(b);
	root->add_child(hinge);

	// The old body renamed, a new one under its name: the joint follows the bodies it
	// connected, so the old body leaving no longer frees the new joint.
	hinge->set_node_a(NodePath("../B"));
	hinge->set_node_a(NodePath("../A"));
	ASSERT_TRUE(hinge->get_joint().is_valid());
	// The rename comes first so that the name A is free for the new body. From then on ../A leads
	// to the new body, while the joint still holds the old one.
	a->set_name("Old");
	RigidBody *fresh = make<RigidBody>("A", root);
	hinge->set_exclude_nodes_from_collision(true); // rebuilt with the new A
	const RID built = hinge->get_joint();
	// The rebuild has to drop the connection to the old body and make one to the new. If the old
	// one stayed, removing that body below would tear down a joint it has no part in.
	EXPECT_FALSE(a->is_connected("tree_exiting", hinge, "_body_exit_tree"));
	EXPECT_TRUE(fresh->is_connected("tree_exiting", hinge, "_body_exit_tree"));
	root->remove_child(a);
	EXPECT_EQ(hinge->get_joint(), built);
	root->add_child(a);
	free_object(hinge);
	free_object(fresh);
}

TEST_F(JointTest, SixDegreesRegisterEightyFourPropertiesInAxisBlocks) {
	List<PropertyInfo> props;
	// The last argument leaves out inherited properties, so the count below covers the joint's own
	// ones alone.
	ClassDB::get_property_list("Generic6DOFJoint", &props, true);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		// Category and group headings are entries in the same list but hold no value, so they are
		// skipped.
		if (!(E->get().usage & (PROPERTY_USAGE_CATEGORY | PROPERTY_USAGE_GROUP))) {
			names.push_back(String(E->get().name).utf8().get_data());
		}
	}
	ASSERT_EQ(names.size(), 84u);
	// 84 properties are three blocks of 28: x takes 0 to 27, y starts at 28, and z ends at 83.
	EXPECT_EQ(names[0], "linear_limit_x/enabled");
	EXPECT_EQ(names[14], "angular_limit_x/upper_angle");
	EXPECT_EQ(names[28], "linear_limit_y/enabled");
	EXPECT_EQ(names[83], "angular_spring_z/equilibrium_point");

	// These are the numbers the flag calls carry when the two springs are switched on: 2 for the
	// angular one, 3 for the linear one.
	EXPECT_EQ(ClassDB::get_integer_constant("Generic6DOFJoint", "FLAG_ENABLE_ANGULAR_SPRING"), 2);
	EXPECT_EQ(ClassDB::get_integer_constant("Generic6DOFJoint", "FLAG_ENABLE_LINEAR_SPRING"), 3);
}
