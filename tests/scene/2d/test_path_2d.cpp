// Path2D and PathFollow2D: wrapped and clamped offsets, look-ahead and look-behind
// directions, sideways shifts and followers without a path.

#include <gtest/gtest.h>

#include "scene/2d/path_2d.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"

namespace {

// Checks how a follower under a path turns an offset into a position and a rotation, on curves
// simple enough to work out by hand. path_with builds a path of straight legs and puts it under
// root; follower_on then adds a follower to a parent already in the tree, which can be a plain
// node when no path is wanted. Nodes added this way are left under root when a test ends, while
// nodes that never enter the tree are freed by the test.
class PathFollow2DTest : public CanvasGeometryFixture {
protected:
	Path2D *path_with(std::initializer_list<Vector2> p_points) {
		Path2D *path = make_node<Path2D>("path");
		for (const Vector2 &p : p_points) {
			path->get_curve()->add_point(p);
		}
		root->add_child(path);
		return path;
	}
	PathFollow2D *follower_on(Node *p_parent) {
		PathFollow2D *follow = make_node<PathFollow2D>("follow");
		p_parent->add_child(follow);
		return follow;
	}
};

TEST_F(PathFollow2DTest, NewNodesHaveTheirDefaults) {
	Path2D *a = make_node<Path2D>("a");
	Path2D *b = make_node<Path2D>("b");
	ASSERT_TRUE(a->get_curve().is_valid());
	EXPECT_NE(a->get_curve(), b->get_curve());
	EXPECT_EQ(a->get_self_modulate(), Color(0.5f, 0.6f, 1.0f, 0.7f));
	PathFollow2D *follow = make_node<PathFollow2D>("follow");
	EXPECT_EQ(follow->get_lookahead(), 4.0f);
	EXPECT_TRUE(follow->is_rotating());
	EXPECT_TRUE(follow->has_loop());
	EXPECT_TRUE(follow->get_cubic_interpolation());
	EXPECT_EQ(follow->get_offset() + follow->get_h_offset() + follow->get_v_offset(), 0.0f);
	free_object(a);
	free_object(b);
	free_object(follow);
}

TEST_F(PathFollow2DTest, OffsetsWrapWithLoopAndClampWithout) {
	Path2D *path = path_with({ Vector2(0, 0), Vector2(100, 0) });
	PathFollow2D *follow = follower_on(path);
	const float length = path->get_curve()->get_baked_length();
	ASSERT_NEAR(length, 100.0f, 0.1);
	// Offsets as multiples of the baked length plus a rest.
	struct Case {
		bool loop;
		float in_lengths, in_rest;
		float out_lengths, out_rest;
	};
	// The baked length is only near 100, so an exact wrap has to be written as 2 * length, not
	// 200. With a length of 100, looping turns 250 into 50 and -30 into 70, while clamping turns
	// 250 into 100 and -5 into 0.
	const Case cases[] = {
		{ true, 2, 50, 0, 50 },
		{ true, 0, -30, 1, -30 },
		{ true, 2, 0, 1, 0 }, // Wraps exactly onto the start: lands on the end.
		{ true, 0, 0, 0, 0 },
		{ false, 2, 50, 1, 0 },
		{ false, 0, -5, 0, 0 },
	};
	for (const Case &c : cases) {
		follow->set_loop(c.loop);
		follow->set_offset(c.in_lengths * length + c.in_rest);
		EXPECT_NEAR(follow->get_offset(), c.out_lengths * length + c.out_rest, 1e-3) << c.in_lengths << " " << c.in_rest;
	}
	follow->set_offset(25);
	EXPECT_NEAR(follow->get_position().x, 25.0f, 0.1);
	EXPECT_NEAR(follow->get_unit_offset(), 25.0f / length, 1e-5);
}

TEST_F(PathFollow2DTest, DirectionLooksBehindAtAnOpenEndAndAheadOverAClosedOne) {
	Path2D *open = path_with({ Vector2(0, 0), Vector2(100, 0), Vector2(100, 100) });
	PathFollow2D *follow = follower_on(open);
	follow->set_loop(false);
	// Without a loop, 1000 is clamped to the end at (100, 100). No curve lies ahead, so the
	// direction comes from the second leg behind it, which points down +y: a quarter turn.
	follow->set_offset(1000);
	EXPECT_NEAR(follow->get_rotation(), float(Math_PI / 2), 1e-3);
	EXPECT_TRUE(follow->get_position().is_equal_approx(Vector2(100, 100)));

	// On the first leg, shifts go along the path and then along its normal.
	follow->set_v_offset(3);
	follow->set_h_offset(2);
	follow->set_offset(50);
	EXPECT_NEAR(follow->get_position().x, 52.0f, 0.1);
	EXPECT_NEAR(follow->get_position().y, 3.0f, 0.01);
	// With rotation off, the follower leaves the node's own angle alone, so the 0.3 set by hand
	// must survive the next offset. The shift of 2 still applies: 40 + 2 = 42.
	follow->set_rotate(false);
	follow->set_rotation(0.3f);
	follow->set_offset(40);
	EXPECT_NEAR(follow->get_position().x, 42.0f, 0.1);
	EXPECT_EQ(follow->get_rotation(), 0.3f);

	Path2D *closed = path_with({ Vector2(0, 0), Vector2(100, 0), Vector2(100, 100), Vector2(0, 0) });
	PathFollow2D *round = follower_on(closed);
	const float length = closed->get_curve()->get_baked_length();
	// One unit before the end, at about (0.7, 0.7), the look-ahead of 4 reaches 3 units past it,
	// which is (3, 0) on the first leg. The default loop has to be on for this.
	round->set_offset(length - 1.0f);
	// The look-ahead passes the end and continues along the first leg.
	const Vector2 to_start = (Vector2(3, 0) - round->get_position()).normalized();
	EXPECT_NEAR(round->get_rotation(), to_start.angle(), 0.05);
}

TEST_F(PathFollow2DTest, FollowerWithoutAPathNeverMoves) {
	Node2D *plain = make_node<Node2D>("plain");
	root->add_child(plain);
	PathFollow2D *follow = follower_on(plain);
	// With no curve to measure against, the offset is stored as given, neither wrapped nor
	// clamped, and a unit offset has nothing to scale, so it changes nothing and reads as 0.
	follow->set_offset(30);
	follow->set_unit_offset(0.5f);
	EXPECT_EQ(follow->get_offset(), 30.0f);
	EXPECT_EQ(follow->get_unit_offset(), 0.0f);
	EXPECT_EQ(follow->get_position(), Vector2());
	List<PropertyInfo> props;
	follow->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "offset") {
			// No baked length is available for the upper end of the range, so the hint carries a
			// fixed 10000.
			EXPECT_EQ(E->get().hint_string, "0,10000,0.01,or_lesser,or_greater");
		}
	}
}

} // namespace
