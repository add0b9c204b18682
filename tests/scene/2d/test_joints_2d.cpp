// 2D joints: when the server joint is made and torn down, what it is made with, and how
// the setters reach an existing joint.
#include <gtest/gtest.h>

#include "scene/2d/joints_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "tests/scene/2d/physics_2d_nodes_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

class Joints2DTest : public Physics2DNodeFixture {
protected:
	RigidBody2D *a = nullptr;
	RigidBody2D *b = nullptr;

	void SetUp() override {
		Physics2DNodeFixture::SetUp();
		a = make<RigidBody2D>("A");
		b = make<RigidBody2D>("B");
		root->add_child(a);
		root->add_child(b);
	}
	void TearDown() override {
		free_object(a);
		free_object(b);
		Physics2DNodeFixture::TearDown();
	}
	template <class T>
	T *joint_between(const char *p_a, const char *p_b, const Vector2 &p_at = Vector2(3, 4)) {
		T *joint = make<T>("Joint");
		joint->set_position(p_at);
		joint->set_node_a(NodePath(String("../") + p_a));
		joint->set_node_b(NodePath(String("../") + p_b));
		return joint;
	}
	// The joint calls, without the body transforms the rebuild brings up to date.
	Lines joint_calls() const {
		Lines out;
		for (const std::string &c : ps->calls) {
			if (c.find("joint") != std::string::npos) {
				out.push_back(c);
			}
		}
		return out;
	}
};

} // namespace

TEST_F(Joints2DTest, APinIsMadeAtReadyAtTheGlobalOriginAndFreedWhenABodyLeaves) {
	PinJoint2D *pin = joint_between<PinJoint2D>("A", "B");
	EXPECT_FALSE(pin->get_joint().is_valid()); // Not in the tree: nothing yet.
	ps->calls.clear();
	root->add_child(pin);
	EXPECT_EQ(joint_calls(), (Lines{ "pin_joint_create (3 4) " + r(a) + " " + r(b), "pin_joint_set_param 0 0", "joint_set_param 0 0", "joint_disable_collisions_between_bodies true" }));
	ASSERT_TRUE(pin->get_joint().is_valid());

	// Bias reaches the joint in place; the same path again changes nothing.
	ps->calls.clear();
	pin->set_bias(0.5f);
	pin->set_node_a(NodePath("../A"));
	EXPECT_EQ(joint_calls(), Lines{ "joint_set_param 0 0.5" });

	// Switching the exclusion rebuilds once and leaves one connection per body.
	ps->calls.clear();
	ReportCapture capture; // A second connection of a body would be reported.
	pin->set_exclude_nodes_from_collision(false);
	EXPECT_EQ(joint_calls().front(), "joint_disable_collisions_between_bodies false");
	EXPECT_EQ(joint_calls().back(), "joint_disable_collisions_between_bodies false");
	EXPECT_EQ(ps->with("pin_joint_create").size(), 1u);
	pin->set_exclude_nodes_from_collision(true);
	EXPECT_TRUE(a->is_connected(StringName("tree_exiting"), pin, StringName("_body_exit_tree")));
	EXPECT_EQ(capture.count(), 0u);

	// A body leaves: collisions back first, then the joint goes, and stays gone.
	ps->calls.clear();
	root->remove_child(b);
	EXPECT_EQ(joint_calls(), Lines{ "joint_disable_collisions_between_bodies false" });
	EXPECT_FALSE(pin->get_joint().is_valid());
	root->add_child(b);
	EXPECT_FALSE(pin->get_joint().is_valid());
	free_object(pin);
}

TEST_F(Joints2DTest, TwoPathsToOneBodyOrToANonBodyMakeNoJointAndNoReport) {
	Node2D *plain = make<Node2D>("Plain");
	root->add_child(plain);
	ReportCapture capture;
	PinJoint2D *pin = joint_between<PinJoint2D>("A", "B");
	root->add_child(pin);
	ASSERT_TRUE(pin->get_joint().is_valid());
	pin->set_node_b(NodePath("../A"));
	EXPECT_FALSE(pin->get_joint().is_valid());
	pin->set_node_b(NodePath("../Plain"));
	EXPECT_FALSE(pin->get_joint().is_valid());
	EXPECT_EQ(capture.count(), 0u);
	free_object(pin);
	free_object(plain);
}

TEST_F(Joints2DTest, SpringsAndGroovesRunAlongTheScaledVerticalAxis) {
	DampedSpringJoint2D *spring = joint_between<DampedSpringJoint2D>("A", "B", Vector2(0, 0));
	spring->set_scale(Vector2(1, 2));
	root->add_child(spring);
	EXPECT_EQ(ps->with("damped_spring_joint_create").front(),
			"damped_spring_joint_create (0 0) (0 100) " + r(a) + " " + r(b));
	EXPECT_FLOAT_EQ(ps->damped_string_joint_get_param(spring->get_joint(), Physics2DServer::DAMPED_STRING_REST_LENGTH),
			100.0f);
	spring->set_rest_length(30);
	spring->set_rest_length(0); // The anchors' distance again, scale included.
	EXPECT_FLOAT_EQ(ps->damped_string_joint_get_param(spring->get_joint(), Physics2DServer::DAMPED_STRING_REST_LENGTH),
			100.0f);
	free_object(spring);

	GrooveJoint2D *groove = joint_between<GrooveJoint2D>("A", "B", Vector2(1, 1));
	root->add_child(groove);
	EXPECT_EQ(ps->with("groove_joint_create").front(),
			"groove_joint_create (1 1) (1 51) (1 26) " + r(a) + " " + r(b));
	ps->calls.clear();
	groove->set_length(80); // Waits for the next rebuild.
	EXPECT_TRUE(joint_calls().empty());
	free_object(groove);
}
