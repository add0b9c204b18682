// Shape and polygon nodes: the owner each takes in its parent collision object, what it
// pushes there and when, and the prisms a polygon node builds.

#include "core/class_db.h"
#include "scene/3d/collision_polygon.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/plane_shape.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "core/math/geometry.h"

namespace {

class CollisionShapeNodeTest : public PhysicsNodeFixture {
protected:
	// Each call returns a new shape, which lets a test tell an unchanged shape from a replaced
	// one.
	Ref<Shape> box() {
		Ref<BoxShape> shape;
		shape.create_new();
		return shape;
	}
	static PoolVector2Array outline(std::initializer_list<Vector2> p_points) {
		PoolVector2Array out;
		for (const Vector2 &p : p_points) {
			out.push_back(p);
		}
		return out;
	}
};

TEST_F(CollisionShapeNodeTest, CreatedByNameItIsEmptyAndFollowsItsLocalTransform) {
	// The node is made from its class name, as a scene loader would do it, and then cast, so a
	// missing registration shows up as null here.
	Object *created = ClassDB::instance("CollisionShape");
	CollisionShape *node = Object::cast_to<CollisionShape>(created);
	ASSERT_NE(node, nullptr);
	EXPECT_TRUE(node->get_shape().is_null());
	EXPECT_FALSE(node->is_disabled());
	EXPECT_TRUE(node->is_local_transform_notification_enabled());
	free_object(created);
}

TEST_F(CollisionShapeNodeTest, UnderAPlainSpatialItOnlyStores) {
	// The parent is no collision object, so there is no owner to create: shape and flag stay in
	// the node and the server hears nothing.
	Spatial *parent = make<Spatial>("Parent", root);
	CollisionShape *node = make<CollisionShape>("Shape", parent);
	node->set_shape(box());
	node->set_disabled(true);
	EXPECT_TRUE(physics->take().empty());
	EXPECT_TRUE(node->is_disabled());
	EXPECT_EQ(node->get_configuration_warning(), String());
	root->remove_child(parent);
	free_object(parent);
}

TEST_F(CollisionShapeNodeTest, ParentingMakesAnOwnerThatFollowsTheNode) {
	StaticBody *body = make<StaticBody>("Body", root);
	CollisionShape *node = make<CollisionShape>("Shape");
	const Ref<Shape> shape = box();
	node->set_shape(shape);
	node->set_transform(Transform(Basis(), Vector3(0, 1, 0)));
	physics->take();
	body->add_child(node);
	// Parented: owner, shape, transform, flag; entering the tree pushes both again.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_add_shape (0 0 0) false", "body_set_shape_transform 0 (0 1 0)",
										"body_set_shape_transform 0 (0 1 0)" }));
	List<uint32_t> owners;
	body->get_shape_owners(&owners);
	ASSERT_EQ(owners.size(), 1);
	EXPECT_EQ(body->shape_owner_get_owner(owners.front()->get()), node);
	EXPECT_EQ(body->shape_owner_get_shape(owners.front()->get(), 0), shape);
	// The shape records the node by instance id as one of its users; setting another shape must
	// take that entry out again.
	EXPECT_TRUE(shape->get_owners().has(node->get_instance_id()));

	node->set_transform(Transform(Basis(), Vector3(2, 0, 0)));
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "body_set_shape_transform 0 (2 0 0)" });
	node->set_disabled(true);
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "body_set_shape_disabled 0 true" });

	// The same shape again changes nothing; none keeps the owner and its settings.
	node->set_shape(shape);
	EXPECT_TRUE(physics->take().empty());
	node->set_shape(Ref<Shape>());
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_remove_shape 0" }));
	EXPECT_EQ(body->_get_shape_owners().size(), 1);
	EXPECT_FALSE(shape->get_owners().has(node->get_instance_id()));
	node->set_shape(box());
	// The owner kept its transform (2, 0, 0) and its disabled flag while it had no shape, so the
	// new one arrives with both. The node then pushes its transform once more.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_add_shape (2 0 0) true", "body_set_shape_transform 0 (2 0 0)" }));

	body->remove_child(node);
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "body_remove_shape 0" }));
	// Unparenting removes the owner as well as its shape, unlike setting an empty shape, which
	// leaves the owner.
	EXPECT_EQ(body->_get_shape_owners().size(), 0);
	root->remove_child(body);
	free_object(node);
	free_object(body);
}

TEST_F(CollisionShapeNodeTest, MovingToAnotherBodyTakesAnOwnerByThatBodysRule) {
	StaticBody *first = make<StaticBody>("First");
	StaticBody *second = make<StaticBody>("Second");
	// Two owners take ids 0 and 1, so the node, which had owner 0 in the first body, must get 2
	// here. Holding on to the old id would make it write into a stranger's owner.
	second->create_shape_owner(nullptr);
	second->create_shape_owner(nullptr);
	CollisionShape *node = make<CollisionShape>("Shape", first);
	node->set_shape(box());
	node->set_disabled(true);
	first->remove_child(node);
	second->add_child(node);
	EXPECT_EQ(first->_get_shape_owners().size(), 0);
	EXPECT_EQ(second->shape_owner_get_owner(2), node);
	EXPECT_TRUE(second->is_shape_owner_disabled(2));
	EXPECT_EQ(second->shape_owner_get_shape_count(2), 1);
	// The node is now a child of the second body and is freed with it.
	free_object(second);
	free_object(first);
}

TEST_F(CollisionShapeNodeTest, WarningSeparatorsCountTheConditionsThatHold) {
	// With an empty base text no separator is added, whatever holds.
	StaticBody *body = make<StaticBody>("Body");
	CollisionShape *node = make<CollisionShape>("Shape", body);
	Ref<PlaneShape> plane;
	plane.create_new();
	node->set_shape(plane);
	EXPECT_EQ(node->get_configuration_warning(), String());
	CollisionPolygon *polygon = make<CollisionPolygon>("Polygon");
	EXPECT_EQ(polygon->get_configuration_warning(), String());
	free_object(polygon);
	free_object(body);
}

TEST_F(CollisionShapeNodeTest, ATrianglePrismHasEachCornerFrontThenBack) {
	StaticBody *body = make<StaticBody>("Body");
	CollisionPolygon *node = make<CollisionPolygon>("Polygon");
	physics->take();
	// The depth is split evenly about the plane: 2 gives faces at +1 and -1.
	node->set_depth(2);
	node->set_margin(0.25f);
	node->set_polygon(outline({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }));
	EXPECT_TRUE(physics->take().empty()); // detached: stored only
	body->add_child(node);
	ASSERT_EQ(body->shape_owner_get_shape_count(0), 1);
	// The cast to the convex class yields an empty reference for any other kind of shape, which
	// the next check would catch.
	const Ref<ConvexPolygonShape> prism = body->shape_owner_get_shape(0, 0);
	ASSERT_TRUE(prism.is_valid());
	EXPECT_FLOAT_EQ(prism->get_margin(), 0.25f);
	const PoolVector3Array points = prism->get_points();
	// Three corners, each on both faces, make six points.
	ASSERT_EQ(points.size(), 6);
	// Every corner at +1 directly followed by the same corner at -1.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(points[i * 2].z, 1.0f);
		EXPECT_EQ(points[i * 2 + 1].z, -1.0f);
		EXPECT_EQ(points[i * 2].x, points[i * 2 + 1].x);
		EXPECT_EQ(points[i * 2].y, points[i * 2 + 1].y);
	}
	EXPECT_TRUE(node->_is_editable_3d_polygon());
	free_object(body);
}

TEST_F(CollisionShapeNodeTest, AConcaveOutlineGivesOneShapePerConvexPiece) {
	StaticBody *body = make<StaticBody>("Body");
	CollisionPolygon *node = make<CollisionPolygon>("Polygon");
	// The flag is set before there is an owner, so parenting has to carry it over; the added
	// shapes are checked for it below.
	node->set_disabled(true);
	body->add_child(node);
	physics->take();
	// An L: two convex pieces at least.
	node->set_polygon(outline({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 1), Vector2(1, 1), Vector2(1, 2), Vector2(0, 2) }));
	// The expected pieces come from the same decomposition routine, so the test fixes neither
	// their number nor their order. The inner corner at (1, 1) rules out a single convex piece.
	const Vector<Vector<Vector2>> pieces = Geometry::decompose_polygon_in_convex(
			Vector<Vector2>({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 1), Vector2(1, 1), Vector2(1, 2), Vector2(0, 2) }));
	ASSERT_GE(pieces.size(), 2);
	ASSERT_EQ(body->shape_owner_get_shape_count(0), pieces.size());
	for (int i = 0; i < pieces.size(); i++) {
		const Ref<ConvexPolygonShape> shape = body->shape_owner_get_shape(0, i);
		EXPECT_EQ(shape->get_points().size(), pieces[i].size() * 2) << i;
		EXPECT_FLOAT_EQ(shape->get_margin(), 0.04f);
		// The first point lies on the front face, at half the default depth of 1.
		EXPECT_EQ(shape->get_points()[0], Vector3(pieces[i][0].x, pieces[i][0].y, 0.5f)) << i;
	}
	for (const std::string &c : physics->with("body_add_shape")) {
		EXPECT_EQ(c, "body_add_shape (0 0 0) true");
	}

	// An empty outline leaves the owner in place, without shapes.
	node->set_polygon(PoolVector2Array());
	EXPECT_EQ(body->_get_shape_owners().size(), 1);
	EXPECT_EQ(body->shape_owner_get_shape_count(0), 0);
	EXPECT_EQ(body->get_total_subshapes(), 0);
	free_object(body);
}

} // namespace
