// Collision objects and their shape nodes: the shape owners and the server indices they
// keep in step, the layer bits, what entering and leaving the tree send and in which
// order, pickability, and the shape and polygon nodes that make owners of their parent.
#include <gtest/gtest.h>

#include "scene/2d/area_2d.h"
#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "tests/scene/2d/physics_2d_nodes_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

// The owner ids as the script method lists them.
std::vector<int> owners(CollisionObject2D *p_object) {
	const Array a = p_object->_get_shape_owners();
	std::vector<int> out;
	for (int i = 0; i < a.size(); i++) {
		out.push_back(int(a[i]));
	}
	return out;
}

class CollisionObject2DTest : public Physics2DNodeFixture {
protected:
	static Ref<CircleShape2D> circle() {
		Ref<CircleShape2D> c;
		c.create_new();
		return c;
	}
	// The server indices of an owner's shapes, in order.
	static std::vector<int> indices(CollisionObject2D *p_object, uint32_t p_owner) {
		std::vector<int> out;
		for (int i = 0; i < p_object->shape_owner_get_shape_count(p_owner); i++) {
			out.push_back(p_object->shape_owner_get_shape_index(p_owner, i));
		}
		return out;
	}
};

} // namespace

TEST_F(CollisionObject2DTest, ServerIndicesFollowAdditionAcrossOwnersAndCloseUpOnRemoval) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	const uint32_t a = body->create_shape_owner(body);
	const uint32_t b = body->create_shape_owner(body);
	Ref<CircleShape2D> s0 = circle(), s1 = circle(), s2 = circle(), s3 = circle();
	body->shape_owner_add_shape(a, s0);
	body->shape_owner_add_shape(b, s1);
	body->shape_owner_add_shape(a, s2);
	body->shape_owner_add_shape(b, s3);
	EXPECT_EQ(indices(body, a), (std::vector<int>{ 0, 2 }));
	EXPECT_EQ(indices(body, b), (std::vector<int>{ 1, 3 }));

	// Removing server index 0 moves every larger index down, whichever owner holds it.
	body->shape_owner_remove_shape(a, 0);
	EXPECT_EQ(indices(body, a), (std::vector<int>{ 1 }));
	EXPECT_EQ(indices(body, b), (std::vector<int>{ 0, 2 }));
	EXPECT_EQ(body->get_total_subshapes(), 3);
	EXPECT_EQ(ps->body_get_shape_count(body->get_rid()), 3);
	// The server list is in the same order as the node's indices.
	EXPECT_EQ(ps->body_get_shape(body->get_rid(), 0), s1->get_rid());
	EXPECT_EQ(ps->body_get_shape(body->get_rid(), 1), s2->get_rid());
	EXPECT_EQ(ps->body_get_shape(body->get_rid(), 2), s3->get_rid());
	EXPECT_EQ(body->shape_find_owner(1), a);
	EXPECT_EQ(body->shape_find_owner(2), b);

	body->shape_owner_clear_shapes(b);
	EXPECT_EQ(body->shape_owner_get_shape_count(b), 0);
	EXPECT_EQ(indices(body, a), (std::vector<int>{ 0 }));
	free_object(body);
}

TEST_F(CollisionObject2DTest, OwnerIdsAreTheLargestPlusOne) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(body->create_shape_owner(body), uint32_t(i));
	}
	body->remove_shape_owner(2);
	EXPECT_EQ(body->create_shape_owner(body), 2u); // The highest id comes back.
	body->remove_shape_owner(0);
	EXPECT_EQ(body->create_shape_owner(body), 3u);
	body->remove_shape_owner(2);
	EXPECT_EQ(owners(body), (std::vector<int>{ 1, 3 }));
	free_object(body);
}

TEST_F(CollisionObject2DTest, OwnerChecksReportAndAFreedCreatorIsNotReached) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	Area2D *area = make<Area2D>("Area");
	{
		ReportCapture capture;
		body->remove_shape_owner(7);
		EXPECT_TRUE(capture.has_condition("Condition \"!shapes.has(owner)\" is true."));
		EXPECT_EQ(body->shape_owner_get_transform(7), Transform2D());
		EXPECT_TRUE(capture.has_condition("Condition \"!shapes.has(p_owner)\" is true. Returned: Transform2D()"));
		EXPECT_EQ(body->shape_owner_get_shape_index(7, 0), -1);
		// Index 0 of an object without shapes: the index check, and 0, a valid id too.
		EXPECT_EQ(body->shape_find_owner(0), 0u);
		EXPECT_NE(capture.last().condition.find("p_shape_index"), std::string::npos);
		const uint32_t o = body->create_shape_owner(body);
		body->shape_owner_add_shape(o, Ref<Shape2D>());
		EXPECT_TRUE(capture.has_condition("Condition \"p_shape.is_null()\" is true."));
		const size_t before = capture.count();
		// On an area the one-way setters return before any check.
		area->shape_owner_set_one_way_collision(99, true);
		area->shape_owner_set_one_way_collision_margin(99, 3.0f);
		EXPECT_EQ(capture.count(), before);
	}
	Object *creator = new_object<Object>();
	const uint32_t o = body->create_shape_owner(creator);
	EXPECT_EQ(body->shape_owner_get_owner(o), creator);
	free_object(creator);
	EXPECT_EQ(body->shape_owner_get_owner(o), nullptr);
	free_object(area);
	free_object(body);
}

TEST_F(CollisionObject2DTest, LayerBitsUseTheLowFiveBitsAndReachTheServerAtOnce) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	struct Case {
		int bit;
		bool value;
		uint32_t mask;
	};
	const Case cases[] = { { 33, true, 0x3u }, { -1, true, 0x80000003u }, { 0, false, 0x80000002u }, { 63, false, 0x2u } };
	for (const Case &c : cases) {
		body->set_collision_mask_bit(c.bit, c.value);
		EXPECT_EQ(body->get_collision_mask(), c.mask) << c.bit;
		EXPECT_EQ(ps->body_get_collision_mask(body->get_rid()), c.mask);
	}
	EXPECT_TRUE(body->get_collision_mask_bit(33));
	EXPECT_FALSE(body->get_collision_layer_bit(-1));
	body->set_collision_layer_bit(-1, true);
	EXPECT_TRUE(body->get_collision_layer_bit(31));
	body->_set_layers(5);
	EXPECT_EQ(body->get_collision_layer(), 5u);
	EXPECT_EQ(body->get_collision_mask(), 5u);
	free_object(body);
}

TEST_F(CollisionObject2DTest, EnteringSendsTransformSpaceThenPickableAndExitingOnlyTheSpace) {
	Area2D *area = make<Area2D>("Area");
	area->set_position(Vector2(3, 4));
	const std::string a = r(area);
	ps->calls.clear();
	root->add_child(area);
	const Lines sent = ps->calls;
	ASSERT_GE(sent.size(), 3u);
	EXPECT_EQ(sent[0], "area_set_transform " + a + " [(1 0) (0 1) (3 4)]");
	EXPECT_EQ(sent[1], "area_set_space " + a + " " + r(space));
	EXPECT_EQ(sent[2], "area_set_pickable " + a + " true");

	// Leaving clears the space and nothing else: the area keeps its shapes and layer.
	area->shape_owner_add_shape(area->create_shape_owner(area), circle());
	ps->calls.clear();
	root->remove_child(area);
	EXPECT_EQ(ps->with("area_set_space"), Lines{ "area_set_space " + a + " #-" });
	EXPECT_TRUE(ps->with("area_remove_shape").empty());
	EXPECT_EQ(ps->area_get_shape_count(area->get_rid()), 1);
	free_object(area);
}

TEST_F(CollisionObject2DTest, HiddenNodesAreNotPickableAndSuppressedPushesSendNothing) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	EXPECT_FALSE(body->is_pickable());
	EXPECT_FALSE(bool(body->get("input_pickable")));
	ps->calls.clear();
	body->set_pickable(true);
	EXPECT_TRUE(ps->with("body_set_pickable").empty()); // Outside the tree: waits for entry.
	root->add_child(body);
	EXPECT_EQ(ps->with("body_set_pickable"), Lines{ "body_set_pickable " + r(body) + " true" });
	ps->calls.clear();
	body->hide();
	body->show();
	EXPECT_EQ(ps->with("body_set_pickable"),
			(Lines{ "body_set_pickable " + r(body) + " false", "body_set_pickable " + r(body) + " true" }));

	body->set_suppress_transform_push(true);
	ps->calls.clear();
	body->set_position(Vector2(10, 0));
	tree->flush_transform_changes();
	EXPECT_TRUE(ps->with("body_set_state").empty());
	// Entering the tree still pushes.
	root->remove_child(body);
	root->add_child(body);
	EXPECT_EQ(ps->with("body_set_state"), Lines{ "body_set_state " + r(body) + " 0 [(1 0) (0 1) (10 0)]" });
	free_object(body);
}

TEST_F(CollisionObject2DTest, MouseExitCallsTheScriptThenEmits) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	SignalLog log;
	log.listen(body, { "mouse_entered", "mouse_exited" });
	body->_mouse_enter();
	body->_mouse_exit();
	EXPECT_EQ(log.lines, (Lines{ "mouse_entered", "mouse_exited" }));
	free_object(body);
}

TEST_F(CollisionObject2DTest, ShapeNodesMakeOwnersOnParentingAndRemoveThemOnUnparenting) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	Node2D *plain = make<Node2D>("Plain");
	CollisionShape2D *first = make<CollisionShape2D>("First");
	CollisionShape2D *second = make<CollisionShape2D>("Second");
	CollisionShape2D *nested = make<CollisionShape2D>("Nested");
	first->set_shape(circle());
	second->set_shape(circle());
	nested->set_shape(circle());
	body->add_child(first);
	body->add_child(plain);
	plain->add_child(nested); // Not a direct child: attaches to nothing.
	body->add_child(second);
	EXPECT_EQ(owners(body), (std::vector<int>{ 0, 1 }));
	EXPECT_EQ(body->shape_owner_get_owner(second->get_owner_id()), second);
	EXPECT_EQ(body->shape_owner_get_shape_index(1, 0), 1);

	// Entering the tree re-sends the shape node's full state after the body's space.
	ps->calls.clear();
	root->add_child(body);
	const Lines sent = ps->calls;
	const auto at = [&](const std::string &p_prefix) {
		for (size_t i = 0; i < sent.size(); i++) {
			if (sent[i].compare(0, p_prefix.size(), p_prefix) == 0) {
				return int(i);
			}
		}
		return -1;
	};
	EXPECT_LT(at("body_set_space"), at("body_set_shape_transform"));

	// Moving the shape node sends its new local transform once.
	ps->calls.clear();
	second->set_position(Vector2(0, 7));
	EXPECT_EQ(ps->with("body_set_shape_transform"),
			Lines{ "body_set_shape_transform " + r(body) + " 1 [(1 0) (0 1) (0 7)]" });

	// The same shape does nothing; null keeps the owner empty; a new one refills it.
	ps->calls.clear();
	second->set_shape(second->get_shape());
	EXPECT_TRUE(ps->calls.empty());
	second->set_disabled(true);
	second->set_shape(Ref<Shape2D>());
	EXPECT_EQ(body->shape_owner_get_shape_count(1), 0);
	second->set_shape(circle());
	EXPECT_EQ(body->shape_owner_get_shape_index(1, 0), 1);
	EXPECT_TRUE(body->is_shape_owner_disabled(1)); // The full sync after each replacement.

	// Removing the first node renumbers the others' server indices.
	body->remove_child(first);
	EXPECT_EQ(owners(body), (std::vector<int>{ 1 }));
	EXPECT_EQ(body->shape_owner_get_shape_index(1, 0), 0);
	free_object(first);
	free_object(body);
}

TEST_F(CollisionObject2DTest, PolygonNodesBuildSolidsOrClosedSegments) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	CollisionPolygon2D *poly = make<CollisionPolygon2D>("Poly");
	body->add_child(poly);
	PoolVector2Array square;
	for (const Vector2 &p : { Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) }) {
		square.push_back(p);
	}
	poly->set_polygon(square);
	const uint32_t o = poly->get_owner_id();
	ASSERT_GE(body->shape_owner_get_shape_count(o), 1);
	EXPECT_TRUE(Object::cast_to<ConvexPolygonShape2D>(body->shape_owner_get_shape(o, 0).ptr()));

	poly->set_build_mode(CollisionPolygon2D::BUILD_SEGMENTS);
	ASSERT_EQ(body->shape_owner_get_shape_count(o), 1);
	Ref<ConcavePolygonShape2D> concave = body->shape_owner_get_shape(o, 0);
	ASSERT_TRUE(concave.is_valid());
	const PoolVector2Array seg = concave->get_segments();
	ASSERT_EQ(seg.size(), 8);
	EXPECT_EQ(seg[6], Vector2(0, 10));
	EXPECT_EQ(seg[7], Vector2(0, 0)); // The outline closes back to the first point.

	// Two points: both directions of the one segment; in solids mode, nothing.
	PoolVector2Array two;
	two.push_back(Vector2(0, 0));
	two.push_back(Vector2(5, 0));
	poly->set_polygon(two);
	concave = body->shape_owner_get_shape(o, 0);
	EXPECT_EQ(concave->get_segments()[3], Vector2(0, 0));
	poly->set_build_mode(CollisionPolygon2D::BUILD_SOLIDS);
	EXPECT_EQ(body->shape_owner_get_shape_count(o), 0);
	{
		ReportCapture capture;
		poly->set_build_mode(2);
		EXPECT_EQ(poly->get_build_mode(), int(CollisionPolygon2D::BUILD_SOLIDS));
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(poly->get_configuration_warning(), "");
	free_object(body);
}
