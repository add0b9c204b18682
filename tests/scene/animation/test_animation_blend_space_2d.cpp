/*
 * Checks a two-dimensional blend space: the weights inside and outside its triangles, the timing
 * of automatic triangulation, the numbering of corners under edits, and the modes that play a
 * single point. Tests that need steps build a space with one probe per point, make it the tree's
 * root, set the blend position and read the probes or the "closest" parameter afterwards. The
 * editing test needs no tree and reads the triangles directly. Point indices tie it all together,
 * since triangles, probes and "closest" refer to points by index.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/animation/animation_blend_space_2d.h"
#include "tests/scene/animation/animation_graph_fixture.h"
#include "tests/test_utils.h"

namespace {

const ::testing::Environment *const blend_space_2d_classes =
		::testing::AddGlobalTestEnvironment(new AnimationGraphClasses);

// Returns three point indices per triangle in one flat list. Reading this way doesn't start a
// pending triangulation, so an empty result can also mean that one is still due.
std::vector<int> corners(const Ref<AnimationNodeBlendSpace2D> &p_space) {
	std::vector<int> out;
	const PoolVector<int> t = p_space->_get_triangles();
	for (int i = 0; i < t.size(); i++) {
		out.push_back(t[i]);
	}
	return out;
}

// The triangle mode is set before the points go in, so that it already holds for each addition. A
// point's index is its place in the list.
Ref<AnimationNodeBlendSpace2D> space_with(const std::vector<Vector2> &p_positions, bool p_auto = true) {
	Ref<AnimationNodeBlendSpace2D> space;
	space.create_new();
	space->set_auto_triangles(p_auto);
	for (const Vector2 &position : p_positions) {
		space->add_blend_point(probe(10.0f), position);
	}
	return space;
}

// There is no SetUp here: the base's machine stays the root until a test calls make_space, which
// may happen more than once in a test.
class BlendSpace2DTree : public AnimationGraphTree {
protected:
	Ref<AnimationNodeBlendSpace2D> space;
	// probes[i] is the node of point i, so make_space must empty this list whenever it starts a
	// new space.
	std::vector<Ref<MachineProbe>> probes;

	void make_space(const std::vector<Vector2> &p_positions, bool p_auto) {
		space.create_new();
		space->set_auto_triangles(p_auto);
		probes.clear();
		for (const Vector2 &position : p_positions) {
			probes.push_back(probe(10.0f));
			space->add_blend_point(probes.back(), position);
		}
		tree->set_tree_root(space);
	}
	void TearDown() override {
		space.unref();
		probes.clear();
		AnimationGraphTree::TearDown();
	}
	// Gives one weight per point for a single step, with -1 for a probe that did not advance.
	// Clearing the runs first keeps weights from an earlier position out of the result.
	std::vector<float> weights_at(const Vector2 &p_position) {
		tree->set("parameters/blend_position", p_position);
		for (const Ref<MachineProbe> &p : probes) {
			p->runs.clear();
		}
		pass();
		std::vector<float> out;
		for (const Ref<MachineProbe> &p : probes) {
			const std::vector<float> w = p->step_weights();
			out.push_back(w.empty() ? -1.0f : w.back());
		}
		return out;
	}
};

TEST_F(BlendSpace2DTree, InterpolatedWeightsTable) {
	struct Case {
		Vector2 at;
		std::vector<float> weights;
	};
	// Plain interpolation would leave about 1e-6 on the other two corners, and the exact
	// comparison below would then fail.
	const float near = 1e-6f;
	// At (0.25, 0.25) the corners (1, 0) and (0, 1) get 0.25 each and the origin the remaining
	// 0.5. From (0.5, -1) the nearest edge point is (0.5, 0), halfway between points 0 and 1.
	const Case cases[] = {
		{ Vector2(0.25f, 0.25f), { 0.5f, 0.25f, 0.25f, 0 } },
		// Outside: the nearest edge point.
		{ Vector2(2, 0), { 0, 1, 0, 0 } },
		{ Vector2(0.5f, -1), { 0.5f, 0.5f, 0, 0 } },
		// Inside and this close to a corner: the corner takes it all.
		{ Vector2(near, near), { 1, 0, 0, 0 } },
		// On an edge counts as outside; the edge point is the position itself.
		{ Vector2(0.5f, 0), { 0.5f, 0.5f, 0, 0 } },
	};
	// A fourth point that no triangle uses runs at weight 0.
	make_space({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(5, 5) }, false);
	// Set by hand so that point 3 stays outside the only triangle.
	space->add_triangle(0, 1, 2);
	for (const Case &c : cases) {
		EXPECT_EQ(weights_at(c.at), c.weights) << c.at.x << " " << c.at.y;
	}
}

TEST_F(BlendSpace2DTree, AutomaticTriangulationIsDeferredAndRunFirstByProcess) {
	make_space({ Vector2(-1, -1), Vector2(1, -1), Vector2(0, 1) }, true);
	MachineSignalCounter *updated = new_object<MachineSignalCounter>();
	space->connect("triangles_updated", updated, "hit");
	EXPECT_TRUE(corners(space).empty());
	// The step can't wait for the queue, so it triangulates first and emits the signal once.
	pass();
	EXPECT_EQ(corners(space), (std::vector<int>{ 0, 1, 2 }));
	EXPECT_EQ(updated->hits, 1);
	// The call still in the queue finds nothing left to do, so the count stays at 1.
	queue->flush();
	EXPECT_EQ(updated->hits, 1);

	// Two points: no triangle; the step returns before writing its parameters.
	make_space({ Vector2(0, 0), Vector2(1, 0) }, true);
	space->connect("triangles_updated", updated, "hit");
	// 7 is a marker: it survives only if the step leaves the parameter alone.
	tree->set("parameters/closest", 7);
	// This time the queue does the work. The signal comes even though two points give no triangle.
	queue->flush();
	EXPECT_EQ(updated->hits, 2);
	EXPECT_EQ(space->get_triangle_count(), 0);
	pass();
	EXPECT_EQ(int(tree->get("parameters/closest")), 7);
	free_object(updated);
}

TEST(BlendSpace2DTriangles, EditingAndRenumbering) {
	ReportCapture reports;
	Ref<AnimationNodeBlendSpace2D> space =
			space_with({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1) }, false);
	// Corners are stored in ascending order, so (2, 0, 1) becomes (0, 1, 2). That is how (1, 2, 0)
	// below is recognised as a duplicate.
	space->add_triangle(2, 0, 1);
	EXPECT_EQ(corners(space), (std::vector<int>{ 0, 1, 2 }));
	space->add_triangle(1, 2, 0);
	EXPECT_TRUE(reports.has_condition("Condition \"all_equal\" is true."));
	space->add_triangle(0, 4, 1);
	EXPECT_TRUE(reports.has_condition("Index p_y = 4 is out of bounds (blend_points_used = 4)."));
	// A triangle's corners are numbered 0 to 2; a bad number yields -1 besides the report.
	EXPECT_EQ(space->get_triangle_point(0, 3), -1);
	EXPECT_TRUE(reports.has_condition("Index p_point = 3 is out of bounds (3 = 3)."));
	space->add_triangle(0, 2, 3);

	// Removing point 1 drops the triangle that used it and renumbers the other.
	Ref<AnimationNodeBlendSpace2D> removed = space_with({ Vector2(), Vector2(), Vector2(), Vector2() }, false);
	removed->add_triangle(0, 1, 2);
	removed->add_triangle(0, 2, 3);
	// Indices above 1 drop by one, which turns (0, 2, 3) into (0, 1, 2).
	removed->remove_blend_point(1);
	EXPECT_EQ(corners(removed), (std::vector<int>{ 0, 1, 2 }));
	EXPECT_EQ(removed->get_blend_point_count(), 3);

	// Inserting at 0 moves every corner up.
	Ref<AnimationNodeBlendSpace2D> inserted = space_with({ Vector2(), Vector2(), Vector2() }, false);
	inserted->add_triangle(0, 1, 2);
	inserted->add_blend_point(probe(), Vector2(3, 3), 0);
	EXPECT_EQ(corners(inserted), (std::vector<int>{ 1, 2, 3 }));

	// Five indices can't form whole triangles. The list is refused as a whole and the existing
	// triangle stays.
	PoolVector<int> five;
	for (int i = 0; i < 5; i++) {
		five.push_back(0);
	}
	inserted->_set_triangles(five);
	EXPECT_TRUE(reports.has_condition("Condition \"p_triangles.size() % 3 != 0\" is true."));
	EXPECT_EQ(inserted->get_triangle_count(), 1);

	// The stored form with triangles by hand keeps them in order.
	List<PropertyInfo> props;
	space->get_property_list(&props);
	Ref<AnimationNodeBlendSpace2D> copy;
	copy.create_new();
	// The order of the list matters: corners must name points that exist by then, and a triangle
	// list is ignored while triangles are automatic.
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().usage & PROPERTY_USAGE_STORAGE) {
			copy->set(e->get().name, space->get(e->get().name));
		}
	}
	EXPECT_EQ(corners(copy), (std::vector<int>{ 0, 1, 2, 0, 2, 3 }));
	EXPECT_EQ(copy->get_blend_point_position(3), Vector2(1, 1));

	// With automatic triangles a pending triangulation reads as none, and a stored
	// value is ignored.
	Ref<AnimationNodeBlendSpace2D> automatic = space_with({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }, true);
	EXPECT_TRUE(corners(automatic).empty());
	automatic->_set_triangles(five);
	// Asking for a corner runs the pending triangulation, so the three points now give one
	// triangle.
	EXPECT_EQ(automatic->get_triangle_point(0, 0), 0);
	EXPECT_EQ(automatic->get_triangle_count(), 1);

	space->set_max_space(Vector2(1, 1));
	// Each axis is limited by itself: x = 2 is not below the maximum 1 and becomes 0, while y = 0
	// is kept.
	space->set_min_space(Vector2(2, 0));
	EXPECT_EQ(space->get_min_space(), Vector2(0, 0));

	// A space that holds itself is refused.
	space->add_blend_point(space, Vector2());
	EXPECT_EQ(space->get_blend_point_count(), 4);
}

TEST_F(BlendSpace2DTree, DiscreteModesStartTheNearestPoint) {
	// A mode outside the list is refused (the enumerated settings' table test), so only
	// the listed discrete mode is played here.
	for (int mode : { 1 }) {
		make_space({ Vector2(0, 0), Vector2(1, 0) }, true);
		space->set_blend_mode(AnimationNodeBlendSpace2D::BlendMode(mode));
		tree->set("parameters/blend_position", Vector2(0.4f, 0));
		pass(0.1f);
		pass(0.25f);
		EXPECT_EQ(int(tree->get("parameters/closest")), 0);
		// Both steps count, 0.1 + 0.25 = 0.35, so a point that stays nearest is not restarted. The
		// other point isn't run at all, unlike a weight of 0 in the interpolated mode.
		EXPECT_FLOAT_EQ(probes[0]->position, 0.35f);
		EXPECT_TRUE(probes[1]->runs.empty());
		tree->set("parameters/blend_position", Vector2(0.6f, 0));
		pass(0.25f);
		EXPECT_EQ(int(tree->get("parameters/closest")), 1);
		ASSERT_FALSE(probes[1]->runs.empty());
		// A switch starts the new point with a seek to 0, and the step's 0.25 is not added to it.
		EXPECT_EQ(probes[1]->runs.back().time, 0.0f);
		EXPECT_TRUE(probes[1]->runs.back().seek);
		// At equal distance the lower index wins.
		tree->set("parameters/blend_position", Vector2(0.5f, 0));
		pass(0.25f);
		EXPECT_EQ(int(tree->get("parameters/closest")), 0);
	}
}

TEST_F(BlendSpace2DTree, CarryStartsTheNewPointWhereTheOldOneWas) {
	make_space({ Vector2(0, 0), Vector2(1, 0) }, true);
	space->set_blend_mode(AnimationNodeBlendSpace2D::BLEND_MODE_DISCRETE_CARRY);
	tree->set("parameters/blend_position", Vector2(0, 0));
	pass(0.5f);
	pass(0.5f);
	tree->set("parameters/blend_position", Vector2(1, 0));
	pass(0.5f);
	// The old point stood at 1.0 and still takes this step's 0.5, so the new one starts at 1.5.
	// Switching back gives 1.5 + 0.5 = 2.0. The probes' length of 10 keeps these values from being
	// capped.
	EXPECT_FLOAT_EQ(probes[1]->position, 1.5f);
	tree->set("parameters/blend_position", Vector2(0, 0));
	pass(0.5f);
	EXPECT_FLOAT_EQ(probes[0]->position, 2.0f);
}

// A stored index that names no point is never read: the step returns and leaves it.
TEST_F(BlendSpace2DTree, StoredClosestOutsideThePointsIsNeverRead) {
	ReportCapture reports;
	make_space({ Vector2(0, 0), Vector2(1, 0) }, true);
	space->set_blend_mode(AnimationNodeBlendSpace2D::BLEND_MODE_DISCRETE);
	// Comparisons with NaN are false, so no point becomes the nearest and the step is left with
	// the stored index.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Far past the end, the first index past two points, and a negative one.
	for (int stored : { 100000, 2, -5 }) {
		tree->set("parameters/closest", stored);
		tree->set("parameters/blend_position", Vector2(nan, 0));
		probes[0]->runs.clear();
		probes[1]->runs.clear();
		pass();
		EXPECT_EQ(int(tree->get("parameters/closest")), stored);
		EXPECT_TRUE(probes[0]->runs.empty());
		EXPECT_TRUE(probes[1]->runs.empty());
	}
	EXPECT_EQ(reports.count(), 0u);
	// Carry mode switches without reading the stale point.
	space->set_blend_mode(AnimationNodeBlendSpace2D::BLEND_MODE_DISCRETE_CARRY);
	// With no old point to take a position from, the new one starts at 0.
	tree->set("parameters/closest", 100000);
	tree->set("parameters/blend_position", Vector2(1, 0));
	pass();
	EXPECT_EQ(int(tree->get("parameters/closest")), 1);
	EXPECT_FLOAT_EQ(probes[1]->position, 0.0f);
}

} // namespace
