/*
 * Steps a one-dimensional blend space and checks how its points share the weight, how much time it
 * reports as left, and how its table of points reacts to editing. The weight and time tests run it
 * inside a tree: a blend position goes in as a tree parameter, one step runs, and the probes at
 * the points tell which weight reached them. The editing test works on the space alone, so each of
 * its checks builds on the table left by the ones before.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/animation/animation_blend_space_1d.h"
#include "tests/scene/animation/animation_graph_fixture.h"
#include "tests/test_utils.h"

namespace {

// The pointer is there for its initializer, which registers the environment before the tests run.
// GoogleTest takes ownership of it, so nothing here deletes it.
const ::testing::Environment *const blend_space_1d_classes =
		::testing::AddGlobalTestEnvironment(new AnimationGraphClasses);

class BlendSpace1DTree : public AnimationGraphTree {
protected:
	Ref<AnimationNodeBlendSpace1D> space;
	// The base goes first because it creates the tree. The machine it installs as root is then
	// replaced by the space.
	void SetUp() override {
		AnimationGraphTree::SetUp();
		space.create_new();
		tree->set_tree_root(space);
	}
	void TearDown() override {
		// Members outlive TearDown, so a reference kept here would hold the space past the release
		// of the queue and the settings.
		space.unref();
		AnimationGraphTree::TearDown();
	}
	// The weight each probe got in one step at p_position.
	std::vector<float> weights_at(const std::vector<Ref<MachineProbe>> &p_probes, float p_position) {
		tree->set("parameters/blend_position", p_position);
		// Earlier runs are dropped so that a probe skipped in this step can't report an old
		// weight.
		for (const Ref<MachineProbe> &p : p_probes) {
			p->runs.clear();
		}
		pass();
		std::vector<float> out;
		for (const Ref<MachineProbe> &p : p_probes) {
			const std::vector<float> w = p->step_weights();
			// -1 means the probe had no advancing run, which differs from 0, a run at no weight.
			out.push_back(w.empty() ? -1.0f : w.back());
		}
		return out;
	}
};

TEST_F(BlendSpace1DTree, NeighbourWeightsTable) {
	struct Case {
		std::vector<float> positions;
		float at;
		std::vector<float> weights;
	};
	// For points -1 and 1 at 0.5, t is (0.5 + 1) / 2 = 0.75, so the left point gets 0.25 and the
	// right 0.75. The expected values are exact in binary, which lets whole vectors be compared
	// with ==.
	const Case cases[] = {
		{ { -1, 1 }, 0.5f, { 0.25f, 0.75f } },
		{ { -1, 1 }, -2.0f, { 1, 0 } },
		{ { -1, 1 }, 1.0f, { 0, 1 } },
		// On a point that has a right neighbour: t is 0.
		{ { -1, 1 }, -1.0f, { 1, 0 } },
		// Equal positions below: the lower index is the neighbour.
		{ { 0, 0, 1 }, 0.5f, { 0.5f, 0, 0.5f } },
		// Index order is the order of adding; positions decide the blend.
		{ { 1, -1, 0 }, -0.5f, { 0, 0.5f, 0.5f } },
	};
	for (const Case &c : cases) {
		// Each case needs an empty space, or its points would join those of the case before. The
		// tree must then be given the new root.
		space.create_new();
		tree->set_tree_root(space);
		std::vector<Ref<MachineProbe>> probes;
		for (float position : c.positions) {
			probes.push_back(probe(10.0f));
			space->add_blend_point(probes.back(), position);
		}
		EXPECT_EQ(weights_at(probes, c.at), c.weights) << c.at;
	}
}

TEST_F(BlendSpace1DTree, ResultIsTheLongestTimeLeft) {
	Ref<MachineProbe> only = probe(2.0f);
	space->add_blend_point(only, 5.0f);
	tree->set("parameters/blend_position", -100.0f);
	// The space sits in a machine because the playback makes a state's result readable as length
	// and position.
	Ref<AnimationNodeStateMachine> outer = new_machine();
	outer->add_node("space", space);
	outer->set_start_node("space");
	tree->set_tree_root(outer);
	pass(0.5f);
	Ref<AnimationNodeStateMachinePlayback> pb = playback();
	// One point: its own result, whatever the blend position.
	EXPECT_FLOAT_EQ(pb->get_current_length(), 2.0f);
	EXPECT_FLOAT_EQ(pb->get_current_play_position(), 0.5f);
	// After the next step the first probe has 2 - 1 = 1 left and the new one 7 - 0.5 = 6.5, so the
	// larger is reported.
	space->add_blend_point(probe(7.0f), 6.0f);
	pass(0.5f);
	// The weight-0 point counts too.
	EXPECT_FLOAT_EQ(pb->get_current_length(), 6.5f);
}

TEST(BlendSpace1DPoints, EditingAndNames) {
	ReportCapture reports;
	Ref<AnimationNodeBlendSpace1D> space;
	space.create_new();
	Ref<MachineProbe> p = probe(), q = probe(), r = probe(), s = probe();
	space->add_blend_point(p, 0);
	space->add_blend_point(q, 1);
	space->add_blend_point(r, 2);
	space->add_blend_point(Ref<AnimationRootNode>(), 3);
	EXPECT_TRUE(reports.has_condition("Condition \"p_node.is_null()\" is true."));
	// With three points, -1 to 3 is accepted. The 4 is out of range only because the null node
	// above was not counted.
	for (int bad : { -2, 4 }) {
		space->add_blend_point(s, 3, bad);
		EXPECT_TRUE(reports.has_condition("Condition \"p_at_index < -1 || p_at_index > blend_points_used\" is true."));
	}
	EXPECT_EQ(space->get_blend_point_count(), 3);

	// The order becomes p, s, q, r. Names follow the index, so q moves from "1" to "2".
	space->add_blend_point(s, 9, 1);
	ASSERT_EQ(space->get_blend_point_count(), 4);
	EXPECT_EQ(space->get_blend_point_node(1), s);
	EXPECT_EQ(space->get_child_by_name("2"), Ref<AnimationNode>(q.ptr()));
	List<AnimationNode::NamedChild> children;
	space->get_child_nodes(&children);
	EXPECT_EQ(graph_text(String(children.back()->get().name)), "3");

	space->remove_blend_point(0);
	EXPECT_EQ(space->get_child_by_name("0"), Ref<AnimationNode>(s.ptr()));
	EXPECT_FLOAT_EQ(space->get_blend_point_position(0), 9.0f);
	// The name is read as an index, so an unknown one ends in the bounds check.
	space->get_child_by_name("5");
	EXPECT_TRUE(reports.has_condition("Index p_point = 5 is out of bounds (blend_points_used = 3)."));

	// The stored properties: node and position of each point in use, none beyond.
	List<PropertyInfo> props;
	space->get_property_list(&props);
	// Three points with a node and a position each make 6. Entries with usage 0 are not counted.
	int listed = 0;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (String(e->get().name).begins_with("blend_point_") && e->get().usage != 0) {
			listed++;
		}
	}
	EXPECT_EQ(listed, 6);
	// Setting them in order rebuilds the table.
	Ref<AnimationNodeBlendSpace1D> copy;
	copy.create_new();
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().usage & PROPERTY_USAGE_STORAGE) {
			copy->set(e->get().name, space->get(e->get().name));
		}
	}
	ASSERT_EQ(copy->get_blend_point_count(), 3);
	EXPECT_FLOAT_EQ(copy->get_blend_point_position(2), 2.0f);
	copy->_add_blend_point(0, p);
	EXPECT_EQ(copy->get_blend_point_node(0), p);

	// The minimum has to stay below the maximum: 2 comes back as 0, and then -1 as a maximum comes
	// back as 1.
	space->set_min_space(2);
	EXPECT_FLOAT_EQ(space->get_min_space(), 0.0f);
	space->set_max_space(-1);
	EXPECT_FLOAT_EQ(space->get_max_space(), 1.0f);

	// A space that holds itself or a holder is refused.
	space->add_blend_point(space, 0);
	// The holder already contains the space, so putting it into the space would close a loop. Both
	// adding and replacing a node must refuse that.
	Ref<AnimationNodeStateMachine> holder = new_machine();
	holder->add_node("space", space);
	space->add_blend_point(holder, 0);
	space->set_blend_point_node(0, holder);
	EXPECT_EQ(space->get_blend_point_count(), 3);
	EXPECT_EQ(space->get_blend_point_node(0), s);
	EXPECT_TRUE(reports.has_condition("Condition \"animation_node_reaches(p_node, p_owner)\" is true."));

	// Three points are in use, so 61 of these fit and the last 9 are refused.
	for (int i = 0; i < 70; i++) {
		space->add_blend_point(probe(), float(i));
	}
	EXPECT_EQ(space->get_blend_point_count(), 64);
	EXPECT_TRUE(reports.has_condition("Condition \"blend_points_used >= MAX_BLEND_POINTS\" is true."));
}

} // namespace
