// Physical bones under a small skeleton: their settings, the binding to a bone, the joint
// to the nearest ancestor's physical bone and its values, and starting and stopping the
// ragdoll.

#include <cmath>
#include <functional>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physical_bone.h"
#include "scene/3d/skeleton.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/area_joint_test_support.h"
#include "tests/test_utils.h"

namespace {

// Builds physical bones on a short chain of bones and checks what reaches the recording physics
// server as well as what the nodes and the skeleton answer. Entering the skeleton is what binds a
// physical bone, so its bone name, and often its joint type, is set before it is added. Tests
// empty the call log with take() just before the step they check, then narrow the result with
// starting_with(), which keeps the calls in their order. Physics steps are played by hand: a test
// fills a ScriptedBodyState and passes it to _direct_state_changed(). Later blocks of a test build
// on the bindings, joints and poses that earlier blocks left.
std::vector<std::string> starting_with(const std::vector<std::string> &p_calls, const std::vector<std::string> &p_prefixes) {
	std::vector<std::string> out;
	for (const std::string &c : p_calls) {
		for (const std::string &prefix : p_prefixes) {
			// A call shorter than the prefix compares unequal, so no length check is needed.
			if (c.compare(0, prefix.size(), prefix) == 0) {
				out.push_back(c);
				// One match is enough. Without the break, a call that fits two prefixes would be
				// listed twice and upset the size checks.
				break;
			}
		}
	}
	return out;
}

class PhysicalBoneTest : public AreaJointFixture {
protected:
	AreaJointRecordingServer *joints() { return server; }

	Skeleton *skeleton = nullptr;

	// Bones "root" (0), "mid" (1, under root) and "tip" (2, under mid), one unit apart up Y.
	void SetUp() override {
		AreaJointFixture::SetUp();
		skeleton = make<Skeleton>("Skeleton", root);
		const char *names[] = { "root", "mid", "tip" };
		for (int i = 0; i < 3; i++) {
			skeleton->add_bone(names[i]);
			// Bone 0 gets -1, which means no parent; the others hang under the bone added just
			// before them.
			skeleton->set_bone_parent(i, i - 1);
			// Rests are relative to the parent: 0, 1 and 1 add up to global heights 0, 1 and 2.
			// That is why the tip's undisturbed pose is (0, 2, 0) in the tests below.
			skeleton->set_bone_rest(i, Transform(Basis(), Vector3(0, i == 0 ? 0 : 1, 0)));
		}
	}
	// Makes the node loose, names its bone and then adds it, so that the binding on entry finds
	// the bone. It goes under the skeleton unless a parent is given. A test that removes the node
	// from the tree frees it itself, unless it adds it back.
	PhysicalBone *bone(const char *p_bone_name, Node *p_parent = nullptr) {
		PhysicalBone *pb = make<PhysicalBone>(p_bone_name);
		pb->set("bone_name", p_bone_name);
		(p_parent ? p_parent : skeleton)->add_child(pb);
		return pb;
	}
};

TEST_F(PhysicalBoneTest, DefaultsAndCheckedSetters) {
	PhysicalBone *pb = make<PhysicalBone>("Loose");
	EXPECT_EQ(pb->get_joint_type(), PhysicalBone::JOINT_TYPE_NONE);
	// -1 means bound to no bone.
	EXPECT_EQ(pb->get_bone_id(), -1);
	EXPECT_FALSE(pb->is_static_body());
	EXPECT_FALSE(pb->get_simulate_physics());
	EXPECT_FALSE(pb->is_simulating_physics());
	EXPECT_TRUE(pb->is_set_as_toplevel());
	EXPECT_EQ(pb->get_mass(), 1.0f);
	EXPECT_EQ(pb->get_friction(), 1.0f);
	EXPECT_EQ(pb->get_bounce(), 0.0f);
	EXPECT_EQ(pb->get_gravity_scale(), 1.0f);
	// Weight is mass times gravity: 1 * 9.8.
	EXPECT_FLOAT_EQ(pb->get_weight(), 9.8f);
	EXPECT_EQ(pb->get_body_offset(), Transform());
	// Construction sends no material value.
	EXPECT_TRUE(physics->with("body_set_param").empty());

	// The same relation backwards: 19.6 / 9.8 gives mass 2.
	pb->set_weight(19.6f);
	EXPECT_FLOAT_EQ(pb->get_mass(), 2.0f);
	struct Refusal {
		std::function<void()> call;
		const char *function;
		const char *condition;
	};
	// The values lie just outside the accepted ranges; the ends 0 and 1 are accepted further down.
	// A refused weight is reported under set_mass, because the weight is turned into a mass and
	// checked there.
	const Refusal refusals[] = {
		{ [&] { pb->set_weight(0); }, "set_mass", "Condition \"p_mass <= 0\" is true." },
		{ [&] { pb->set_mass(-1); }, "set_mass", "Condition \"p_mass <= 0\" is true." },
		{ [&] { pb->set_bounce(1.01f); }, "set_bounce", "Condition \"p_bounce < 0 || p_bounce > 1\" is true." },
		{ [&] { pb->set_bounce(-0.01f); }, "set_bounce", "Condition \"p_bounce < 0 || p_bounce > 1\" is true." },
		{ [&] { pb->set_friction(1.01f); }, "set_friction", "Condition \"p_friction < 0 || p_friction > 1\" is true." },
		{ [&] { pb->set_friction(-0.01f); }, "set_friction", "Condition \"p_friction < 0 || p_friction > 1\" is true." },
	};
	for (const Refusal &r : refusals) {
		// A new capture for each row, so reports[0] belongs to that row's call.
		ReportCapture capture;
		r.call();
		ASSERT_EQ(capture.count(), 1u) << r.condition;
		EXPECT_EQ(capture.reports[0].function, r.function);
		EXPECT_EQ(capture.reports[0].condition, r.condition);
	}
	// Still the mass from the weight of 19.6: neither refused call changed it.
	EXPECT_FLOAT_EQ(pb->get_mass(), 2.0f);
	pb->set_bounce(1.0f);
	pb->set_friction(0.0f);
	EXPECT_EQ(pb->get_bounce(), 1.0f);
	EXPECT_EQ(pb->get_friction(), 0.0f);

	// Outside a skeleton the joint offset is stored as given, and nothing simulates.
	pb->set_joint_offset(Transform(Basis(), Vector3(1, 2, 3)));
	EXPECT_EQ(pb->get_joint_offset().origin, Vector3(1, 2, 3));
	pb->set_simulate_physics(true);
	EXPECT_FALSE(pb->is_simulating_physics());
	free_object(pb);
}

TEST_F(PhysicalBoneTest, BindingFollowsTheBoneNameAndTheFirstOwnerKeepsItsBone) {
	PhysicalBone *a = bone("mid");
	EXPECT_EQ(a->get_bone_id(), 1);
	EXPECT_EQ(skeleton->get_physical_bone(1), a);
	// Placed at the bone's global pose.
	EXPECT_TRUE(a->get_global_transform().origin.is_equal_approx(Vector3(0, 1, 0)));

	// Renaming while bound has to move both sides of the link: the node's bone id, and the
	// skeleton's entries, where bone 1 is emptied and bone 2 filled.
	a->set("bone_name", "tip");
	EXPECT_EQ(a->get_bone_id(), 2);
	EXPECT_EQ(skeleton->get_physical_bone(1), nullptr);
	EXPECT_EQ(skeleton->get_physical_bone(2), a);
	{
		ReportCapture capture;
		// Giving the same name again must not trip the check for an occupied bone, as a second
		// bind without a release would.
		a->set("bone_name", "tip");
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_EQ(skeleton->get_physical_bone(2), a);
	}

	// A second physical bone on the same bone is refused; when it leaves, the first
	// keeps its bone.
	PhysicalBone *b = make<PhysicalBone>("Second");
	b->set("bone_name", "tip");
	{
		ReportCapture capture;
		skeleton->add_child(b);
		EXPECT_TRUE(capture.has_condition("Condition \"bones[p_bone].physical_bone\" is true."));
	}
	// The refused node still holds the id of the bone it names, although the skeleton's entry
	// belongs to the first. Its leaving must therefore not clear that entry merely because the ids
	// match.
	EXPECT_EQ(b->get_bone_id(), 2);
	skeleton->remove_child(b);
	EXPECT_EQ(skeleton->get_physical_bone(2), a);
	free_object(b);

	// The bone name's list names the bones in order.
	List<PropertyInfo> list;
	a->get_property_list(&list);
	bool found = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const PropertyInfo &info = E->get();
		if (info.name == "bone_name") {
			found = true;
			EXPECT_EQ(info.hint, PROPERTY_HINT_ENUM);
			EXPECT_EQ(info.hint_string, "root,mid,tip");
		}
	}
	EXPECT_TRUE(found);

	// Leaving the skeleton undoes the link on both sides, so the id goes back to -1.
	skeleton->remove_child(a);
	EXPECT_EQ(skeleton->get_physical_bone(2), nullptr);
	EXPECT_EQ(a->get_bone_id(), -1);
	free_object(a);
}

TEST_F(PhysicalBoneTest, JointValuesReadInDegreesAndKeepTheirKind) {
	// No skeleton is needed here: joint values live in the node's joint data, so they can be set
	// and read before any joint exists.
	PhysicalBone *pb = make<PhysicalBone>("Loose");
	pb->set_joint_type(PhysicalBone::JOINT_TYPE_CONE);
	EXPECT_FLOAT_EQ(real_t(pb->get("joint_constraints/swing_span")), 45.0f);
	EXPECT_FLOAT_EQ(real_t(pb->get("joint_constraints/twist_span")), 180.0f);
	pb->set("joint_constraints/swing_span", 30);
	// Given in degrees, stored in radians as a float: 30 * pi / 180 = 0.5235988.
	EXPECT_EQ(pb->get_joint_data()->get_value(0, 0), float(30.0 * 3.141592653589793 / 180.0));
	EXPECT_EQ(pb->get_joint_data()->get_value(0, 0), 0.5235988f);
	// Compared exactly with the stored float converted back in double precision, not with 30,
	// since the rounding to float has already happened.
	EXPECT_EQ(real_t(pb->get("joint_constraints/swing_span")), float(double(0.5235988f) * 180.0 / 3.141592653589793));
	// The same kind again keeps the values.
	pb->set_joint_type(PhysicalBone::JOINT_TYPE_CONE);
	EXPECT_EQ(pb->get_joint_data()->get_value(0, 0), 0.5235988f);

	pb->set_joint_type(PhysicalBone::JOINT_TYPE_PIN);
	pb->set("joint_constraints/bias", 0.5f);
	pb->set_joint_type(PhysicalBone::JOINT_TYPE_HINGE);
	EXPECT_FLOAT_EQ(real_t(pb->get("joint_constraints/angular_limit_upper")), 90.0f);
	EXPECT_FLOAT_EQ(real_t(pb->get("joint_constraints/angular_limit_lower")), -90.0f);
	EXPECT_EQ(bool(pb->get("joint_constraints/angular_limit_enabled")), false);
	// The bias of 0.5 went away with the change to a hinge. Coming back to a pin starts from the
	// default 0.3, so values do not survive a change of kind.
	pb->set_joint_type(PhysicalBone::JOINT_TYPE_PIN);
	EXPECT_FLOAT_EQ(real_t(pb->get("joint_constraints/bias")), 0.3f);

	pb->set_joint_type(PhysicalBone::JOINT_TYPE_6DOF);
	bool valid = false;
	// Each axis has its own values: setting y leaves x at its default of 0.5.
	pb->set("joint_constraints/y/erp", 0.25f, &valid);
	EXPECT_TRUE(valid);
	EXPECT_FLOAT_EQ(real_t(pb->get("joint_constraints/x/erp")), 0.5f);
	EXPECT_FLOAT_EQ(real_t(pb->get("joint_constraints/y/erp")), 0.25f);
	// A path part after the value's name is ignored, so this reads the same 0.25.
	EXPECT_FLOAT_EQ(real_t(pb->get("joint_constraints/y/erp/ignored")), 0.25f);
	// Both paths below are refused: "w" is not an axis, and the second one names no axis at all.
	pb->set("joint_constraints/w/erp", 0.75f, &valid);
	EXPECT_FALSE(valid);
	pb->set("joint_constraints/erp", 0.75f, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(bool(pb->get("joint_constraints/z/linear_limit_enabled")), true);

	List<PropertyInfo> list;
	pb->get_property_list(&list);
	int constraints = 0;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		// begins_with() answers a bool, which adds 0 or 1.
		constraints += String(E->get().name).begins_with("joint_constraints/");
	}
	// 21 values for each of the three axes.
	EXPECT_EQ(constraints, 63);

	// Out of range: no record at all.
	pb->set_joint_type(9);
	EXPECT_EQ(pb->get_joint_type(), PhysicalBone::JOINT_TYPE_NONE);
	free_object(pb);
}

TEST_F(PhysicalBoneTest, TheJointJoinsTheNearestAncestorsBodyWithEveryValueOnce) {
	bone("root");
	PhysicalBone *tip = make<PhysicalBone>("tip");
	tip->set("bone_name", "tip");
	tip->set_joint_type(PhysicalBone::JOINT_TYPE_SLIDER);
	// Drops the calls made while the bones were set up, so what follows comes from the tip
	// entering the skeleton.
	physics->take();
	skeleton->add_child(tip);
	std::vector<std::string> sliders = starting_with(physics->take(), { "joint_create", "slider" });
	for (std::string &c : sliders) {
		// The prefix is 23 characters long. Cutting it leaves the parameter number and the value,
		// while the create call stays whole.
		c = c.compare(0, 23, "slider_joint_set_param ") == 0 ? c.substr(23) : c;
	}
	// One create call and ten values. The numbers jump from 4 to 11: nothing is sent for 5 to 10.
	const std::vector<std::string> expected = { "joint_create_slider two", "0 1", "1 -1", "2 1", "3 0.7", "4 1", "11 0",
		"12 0", "13 1", "14 0.7", "15 1" };
	// The cache rebuild of the binding rebuilds the joint once more: the last build counts.
	ASSERT_GE(sliders.size(), expected.size());
	// Cuts the last eleven entries from the log, so an earlier build in front of them does not
	// matter.
	EXPECT_EQ(std::vector<std::string>(sliders.end() - expected.size(), sliders.end()), expected);
	ASSERT_TRUE(tip->get_joint().is_valid());

	// A live value goes alone.
	tip->set("joint_constraints/angular_limit_upper", 30);
	EXPECT_EQ(starting_with(physics->take(), { "slider", "joint_create" }),
			std::vector<std::string>{ "slider_joint_set_param 11 0.523599" });
}

TEST_F(PhysicalBoneTest, SixDegreesOfFreedomSendsEachAxisInItsOrderByNumber) {
	bone("root");
	PhysicalBone *tip = make<PhysicalBone>("tip");
	tip->set("bone_name", "tip");
	tip->set_joint_type(PhysicalBone::JOINT_TYPE_6DOF);
	// One value away from its default, on the last axis, to show further down that stored values
	// reach their own axis.
	tip->set("joint_constraints/z/angular_limit_upper", 45);
	physics->take();
	tip->set_joint_type(PhysicalBone::JOINT_TYPE_6DOF); // the same kind: nothing rebuilt
	EXPECT_TRUE(physics->take().empty());
	skeleton->add_child(tip);
	std::vector<std::string> calls = starting_with(physics->take(), { "joint_create", "generic_6dof" });
	// One create call plus 3 * 21 values. An assertion, because the next line steps back 64
	// entries from the end.
	ASSERT_GE(calls.size(), 64u);
	calls.erase(calls.begin(), calls.end() - 64);
	EXPECT_EQ(calls[0], "joint_create_generic_6dof two");
	for (std::string &c : calls) {
		// The 26 compared characters stop before the final "g" and the space; substr(28) skips
		// those two as well, so "flag 0 0 true" remains.
		c = c.compare(0, 26, "generic_6dof_joint_set_fla") == 0 ? "flag " + c.substr(28) : c;
		c = c.compare(0, 29, "generic_6dof_joint_set_param ") == 0 ? c.substr(29) : c;
	}
	// An entry reads axis, number, value, and a flag has the word in front. The order is not
	// ascending: 1 goes before 0 and 11 before 10, so sorting the calls would break this
	// comparison.
	const std::vector<std::string> axis_x = { "flag 0 0 true", "0 1 0", "0 0 0", "0 2 0.7", "flag 0 3 false", "0 7 0",
		"0 8 0", "0 9 0", "0 3 0.5", "0 4 1", "flag 0 1 true", "0 11 0", "0 10 0", "0 12 0.5", "0 14 0", "0 13 1",
		"0 16 0.5", "flag 0 2 false", "0 19 0", "0 20 0", "0 21 0" };
	EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.begin() + 22), axis_x);
	// Skips the create call and the 21 entries each of x and y; offset 11 within z is then number
	// 11, as in the list above. 45 degrees are 0.785398 radians.
	EXPECT_EQ(calls[1 + 21 + 21 + 11], "2 11 0.785398");
}

TEST_F(PhysicalBoneTest, FramesPinsAndRemovals) {
	PhysicalBone *base = bone("root");
	PhysicalBone *tip = make<PhysicalBone>("tip");
	tip->set("bone_name", "tip");
	tip->set_joint_type(PhysicalBone::JOINT_TYPE_HINGE);
	// Where a stored scene has it: the joint is built as the bone binds, before the snap.
	tip->set_transform(Transform(Basis(), Vector3(0, 2, 0)));
	skeleton->add_child(tip);
	// B's frame is the joint offset, whose origin sits at the bone (the inverse body
	// offset's origin); A's is the tip's place two units above the root.
	EXPECT_TRUE(joints()->last_frame_b.origin.is_equal_approx(Vector3()));
	EXPECT_TRUE(joints()->last_frame_a.origin.is_equal_approx(Vector3(0, 2, 0)));
	// Inside the skeleton only the turn is taken over: the origin (4, 4, 4) is replaced by the
	// bone's place. A loose node, as in the first test, keeps the origin it is given.
	tip->set_joint_offset(Transform(Basis(Vector3(0, 0, 1), 0.5f), Vector3(4, 4, 4)));
	EXPECT_TRUE(tip->get_joint_offset().origin.is_equal_approx(Vector3()));
	EXPECT_TRUE(tip->get_joint_offset().basis.is_equal_approx(Basis(Vector3(0, 0, 1), 0.5f)));

	// A pin takes the origins only: a turned offset builds the same pin.
	tip->set_joint_type(PhysicalBone::JOINT_TYPE_PIN);
	EXPECT_TRUE(joints()->last_point_a.is_equal_approx(Vector3(0, 2, 0)));
	EXPECT_TRUE(joints()->last_point_b.is_equal_approx(Vector3()));

	// None frees the joint.
	const RID pin = tip->get_joint();
	ASSERT_TRUE(pin.is_valid());
	tip->set_joint_type(PhysicalBone::JOINT_TYPE_NONE);
	EXPECT_FALSE(tip->get_joint().is_valid());
	EXPECT_NE(std::find(physics->freed.begin(), physics->freed.end(), pin), physics->freed.end());

	// Without the root's physical bone the tip has no joint.
	tip->set_joint_type(PhysicalBone::JOINT_TYPE_CONE);
	EXPECT_TRUE(tip->get_joint().is_valid());
	// The tip stays in the skeleton and keeps its type, yet its joint goes as soon as the ancestor
	// it was joined to leaves.
	skeleton->remove_child(base);
	EXPECT_FALSE(tip->get_joint().is_valid());
	free_object(base);
}

TEST_F(PhysicalBoneTest, StartAndStopTheRagdoll) {
	PhysicalBone *base = bone("root");
	PhysicalBone *tip = bone("tip");
	// Layer and mask differ from each other, so the log shows which value went into which call.
	tip->set_collision_layer(3);
	tip->set_collision_mask(5);
	physics->take();
	// An empty list starts the first bone and everything below it, so both physical bones begin to
	// simulate.
	skeleton->physical_bones_start_simulation(Array());
	EXPECT_TRUE(base->is_simulating_physics());
	EXPECT_TRUE(tip->is_simulating_physics());
	const std::vector<std::string> start = starting_with(physics->take(),
			{ "body_set_mode", "body_set_collision", "body_set_force_integration_callback" });
	const std::vector<std::string> one_start = { "body_set_mode " + std::to_string(int(PhysicsServer::BODY_MODE_RIGID)),
		"body_set_collision_layer 3", "body_set_collision_mask 5", "body_set_force_integration_callback _direct_state_changed" };
	// Children last to first: the tip started first.
	ASSERT_EQ(start.size(), 8u);
	EXPECT_EQ(std::vector<std::string>(start.begin(), start.begin() + 4), one_start);

	// A step writes the body's pose into its bone, persistently and in full.
	ScriptedBodyState state;
	state.transform = Transform(Basis(Vector3(1, 0, 0), 0.3f), Vector3(5, 2, 0));
	tip->_direct_state_changed(&state);
	EXPECT_TRUE(tip->get_global_transform().is_equal_approx(state.transform));
	EXPECT_TRUE(skeleton->get_bone_global_pose(2).is_equal_approx(state.transform));
	EXPECT_TRUE(skeleton->get_bone_global_pose(2).is_equal_approx(state.transform)); // still after an update

	skeleton->physical_bones_stop_simulation();
	EXPECT_FALSE(tip->is_simulating_physics());
	const std::vector<std::string> stop = starting_with(physics->take(),
			{ "body_set_mode", "body_set_collision", "body_set_force_integration_callback" });
	// The server gets layer and mask 0, while the node keeps its own values, as the layer check
	// below shows. The callback entry no longer names a method.
	const std::vector<std::string> one_stop = { "body_set_mode " + std::to_string(int(PhysicsServer::BODY_MODE_STATIC)),
		"body_set_collision_layer 0", "body_set_collision_mask 0", "body_set_force_integration_callback " };
	ASSERT_EQ(stop.size(), 8u);
	EXPECT_EQ(std::vector<std::string>(stop.begin(), stop.begin() + 4), one_stop);
	EXPECT_EQ(tip->get_collision_layer(), 3u);
	// The pose written by the step is gone, and the bone is back at the height its rests add up
	// to.
	EXPECT_TRUE(skeleton->get_bone_global_pose(2).origin.is_equal_approx(Vector3(0, 2, 0)));

	// Only the named branch simulates; the rest follows its bone as a bound child.
	Array names;
	names.push_back("tip");
	// A number and an unknown name are passed over, and neither keeps the tip from starting.
	names.push_back(7);
	names.push_back("nope");
	skeleton->physical_bones_start_simulation(names);
	EXPECT_TRUE(tip->is_simulating_physics());
	EXPECT_FALSE(base->is_simulating_physics());
	EXPECT_TRUE(base->is_static_body());
	EXPECT_EQ(skeleton->get_bound_child_nodes_to_bone(0).size(), 1);
}

TEST_F(PhysicalBoneTest, ALeavingRagdollBoneStopsAndSnapsAgainWhenItReturns) {
	PhysicalBone *tip = bone("tip");
	Array names;
	names.push_back("tip");
	skeleton->physical_bones_start_simulation(names);
	ASSERT_TRUE(tip->is_simulating_physics());
	ScriptedBodyState state;
	state.transform = Transform(Basis(), Vector3(9, 9, 9));
	tip->_direct_state_changed(&state);
	// Makes sure the bone really was moved away; otherwise finding it at (0, 2, 0) later would
	// prove nothing.
	ASSERT_TRUE(skeleton->get_bone_global_pose(2).origin.is_equal_approx(Vector3(9, 9, 9)));

	physics->take();
	skeleton->remove_child(tip);
	const std::vector<std::string> stop = starting_with(physics->take(),
			{ "body_set_mode", "body_set_collision", "body_set_force_integration_callback" });
	// The same four calls as an ordinary stop, although physical_bones_stop_simulation() was never
	// called here: leaving the skeleton is enough.
	ASSERT_EQ(stop.size(), 4u);
	EXPECT_EQ(stop[0], "body_set_mode " + std::to_string(int(PhysicsServer::BODY_MODE_STATIC)));
	EXPECT_EQ(stop[3], "body_set_force_integration_callback ");
	// The bone is free of the ragdoll's last pose.
	EXPECT_TRUE(skeleton->get_bone_global_pose(2).origin.is_equal_approx(Vector3(0, 2, 0)));
	EXPECT_FALSE(tip->is_simulating_physics());

	skeleton->add_child(tip);
	// Nothing starts the ragdoll again in between. The wish to simulate outlives the removal and
	// takes effect when the node comes back.
	EXPECT_TRUE(tip->is_simulating_physics());
	EXPECT_TRUE(tip->get_global_transform().origin.is_equal_approx(Vector3(0, 2, 0)));
}

TEST_F(PhysicalBoneTest, TheSkeletonsRegistryFindsTheNearestAncestorAndPicksTheSimulatedBranch) {
	skeleton->add_bone("other"); // bone 3, a root of its own
	PhysicalBone *p0 = bone("root");
	PhysicalBone *p2 = bone("tip");
	PhysicalBone *p3 = bone("other");
	EXPECT_EQ(skeleton->get_physical_bone(2), p2);
	// The search goes up the chain past bones that have no physical bone: bone 1 has none, so the
	// tip finds the root's. Bone 1 can be asked as well, while bones 0 and 3 have nothing above
	// them and answer null.
	EXPECT_EQ(skeleton->get_physical_bone_parent(2), p0);
	EXPECT_EQ(skeleton->get_physical_bone_parent(1), p0);
	EXPECT_EQ(skeleton->get_physical_bone_parent(0), nullptr);
	EXPECT_EQ(skeleton->get_physical_bone_parent(3), nullptr);
	p2->set_joint_type(PhysicalBone::JOINT_TYPE_PIN);
	EXPECT_TRUE(p2->get_joint().is_valid());

	ReportCapture capture;
	// The occupied bone refuses the newcomer, and the tip's entry stays as it was.
	skeleton->bind_physical_bone_to_bone(2, p0);
	EXPECT_EQ(capture.last().condition, "Condition \"bones[p_bone].physical_bone\" is true.");
	EXPECT_EQ(skeleton->get_physical_bone(2), p2);
	// Without the root's body the tip's joint has nothing to join; it comes back with it.
	skeleton->unbind_physical_bone_from_bone(0);
	EXPECT_EQ(skeleton->get_physical_bone_parent(2), nullptr);
	EXPECT_FALSE(p2->get_joint().is_valid());
	skeleton->bind_physical_bone_to_bone(0, p0);
	EXPECT_EQ(skeleton->get_physical_bone_parent(2), p0);
	EXPECT_TRUE(p2->get_joint().is_valid());

	// Only the branch of "mid" simulates; the others stay static, following their bones.
	Array names;
	// "mid" has no physical bone itself; naming it still starts the tip, which lies below it.
	names.push_back("mid");
	names.push_back(3.0); // not a name: skipped
	names.push_back("nobody");
	skeleton->physical_bones_start_simulation(names);
	EXPECT_TRUE(p2->is_simulating_physics());
	EXPECT_FALSE(p2->is_static_body());
	// The start sets the simulate flag on these two as well, so the flag alone does not tell who
	// is moving. Being static is what keeps them from simulating.
	for (PhysicalBone *p : { p0, p3 }) {
		EXPECT_TRUE(p->get_simulate_physics()) << String(p->get_name()).utf8().get_data();
		EXPECT_TRUE(p->is_static_body()) << String(p->get_name()).utf8().get_data();
		EXPECT_FALSE(p->is_simulating_physics()) << String(p->get_name()).utf8().get_data();
	}
	// Starting again without a stop re-sorts the bones: the root leaves the static state, while
	// "other" stays in it because it is not below bone 0.
	skeleton->physical_bones_start_simulation(Array()); // bone 0 and every bone below it
	EXPECT_FALSE(p0->is_static_body());
	EXPECT_FALSE(p2->is_static_body());
	EXPECT_TRUE(p3->is_static_body());
	skeleton->physical_bones_stop_simulation();
	// The stop has to reach the bones that never moved too: it clears their static state and makes
	// them top-level again, as a new physical bone is.
	for (PhysicalBone *p : { p0, p2, p3 }) {
		EXPECT_FALSE(p->get_simulate_physics()) << String(p->get_name()).utf8().get_data();
		EXPECT_FALSE(p->is_static_body()) << String(p->get_name()).utf8().get_data();
		EXPECT_TRUE(p->is_set_as_toplevel()) << String(p->get_name()).utf8().get_data();
	}
}

TEST_F(PhysicalBoneTest, ABadStepArgumentIsReported) {
	PhysicalBone *tip = bone("tip");
	skeleton->physical_bones_start_simulation(Array());
	// Opened after the start, so the single report can come only from the null state.
	ReportCapture capture;
	tip->_direct_state_changed(nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!state\" is true.");
}

} // namespace
