// Node2D: composing and lazily decomposing the transform, the zero scale guard, degrees,
// local moves, global setters, the z index range and the registered properties.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/math/math_defs.h"
#include "scene/2d/node_2d.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

class Node2DTest : public CanvasItemFixture {
protected:
	Node2D *node(const char *p_name = "n") { return make_node<Node2D>(p_name); }
	std::string rid(const RID &p_rid) const { return CanvasItemCallLog::str(p_rid); }
};

TEST_F(Node2DTest, ComposingSendsTheTransform) {
	Node2D *n = node();
	vs->calls.clear();
	n->set_scale(Vector2(2, 3));
	n->set_rotation(0.5f);
	n->set_position(Vector2(7, 8));
	const float s = std::sin(0.5f), c = std::cos(0.5f);
	const Transform2D t = n->get_transform();
	EXPECT_EQ(t[0], Vector2(c * 2, s * 2));
	EXPECT_EQ(t[1], Vector2(-s * 3, c * 3));
	EXPECT_EQ(t[2], Vector2(7, 8));
	EXPECT_EQ(vs->with("canvas_item_set_transform").size(), 3u);
	EXPECT_EQ(vs->calls.back(), "canvas_item_set_transform " + rid(n->get_canvas_item()) + " " + CanvasItemCallLog::str(t));
	free_object(n);
}

TEST_F(Node2DTest, ASetTransformDecomposesWhenNextUsed) {
	struct Row {
		Transform2D t;
		float rotation;
		Vector2 scale;
	};
	const Row rows[] = {
		{ Transform2D(1, 0, 0, -1, 0, 0), 0.0f, Vector2(1, -1) },
		{ Transform2D(0, 2, -2, 0, 3, 4), float(Math_PI / 2), Vector2(2, 2) },
		{ Transform2D(-1, 0, 0, -1, 0, 0), float(Math_PI), Vector2(1, 1) },
	};
	for (const Row &r : rows) {
		Node2D *n = node();
		n->set_transform(r.t);
		EXPECT_EQ(n->get_transform(), r.t);
		EXPECT_NEAR(n->get_rotation(), r.rotation, 1e-6);
		EXPECT_NEAR(n->get_scale().x, r.scale.x, 1e-6);
		EXPECT_NEAR(n->get_scale().y, r.scale.y, 1e-6);
		EXPECT_EQ(n->get_position(), r.t.get_origin());
		free_object(n);
	}
	// A skew is not kept by the components: the next change recomposes without it.
	Node2D *n = node();
	n->set_transform(Transform2D(1, 0, 1, 1, 0, 0));
	n->set_rotation(0);
	EXPECT_NEAR(n->get_transform()[1].x, 0, 1e-6);
	free_object(n);
}

TEST_F(Node2DTest, ZeroScaleComponentsBecomeTiny) {
	Node2D *n = node();
	n->set_scale(Vector2(0, 2));
	EXPECT_EQ(n->get_scale(), Vector2(0.00001f, 2));
	n->set_scale(Vector2(3, 3));
	n->apply_scale(Vector2(0, 1));
	EXPECT_EQ(n->get_scale(), Vector2(0.00001f, 3));
	n->set_scale(Vector2(-2, 1));
	EXPECT_EQ(n->get_scale(), Vector2(-2, 1));
	free_object(n);
}

TEST_F(Node2DTest, DegreesConvertInDoublePrecision) {
	Node2D *n = node();
	n->set_rotation_degrees(90);
	EXPECT_EQ(n->get_rotation(), float(90.0 * Math_PI / 180.0));
	EXPECT_NEAR(n->get_rotation_degrees(), 90, 1e-4);
	free_object(n);
}

TEST_F(Node2DTest, LocalMovesFollowTheAxes) {
	Node2D *n = node();
	n->set_scale(Vector2(2, 1));
	n->move_x(10);
	EXPECT_EQ(n->get_position(), Vector2(10, 0));
	n->move_x(10, true);
	EXPECT_EQ(n->get_position(), Vector2(30, 0));
	n->translate(Vector2(0, 5));
	EXPECT_EQ(n->get_position(), Vector2(30, 5));
	free_object(n);
}

TEST_F(Node2DTest, GlobalSettersWorkThroughTheParent) {
	Node2D *parent = node("parent");
	Node2D *child = node("child");
	parent->add_child(child);
	root->add_child(parent);
	parent->set_position(Vector2(10, 0));
	parent->set_scale(Vector2(2, 2));
	child->set_global_position(Vector2(20, 4));
	EXPECT_EQ(child->get_position(), Vector2(5, 2));
	child->set_global_scale(Vector2(4, 1));
	EXPECT_EQ(child->get_scale(), Vector2(2, 0.5f));
	child->set_global_rotation(0.25f);
	EXPECT_NEAR(child->get_global_rotation(), 0.25f, 1e-6);
	const Vector2 back = child->to_local(child->to_global(Vector2(1, 1)));
	EXPECT_NEAR(back.x, 1, 1e-5);
	EXPECT_NEAR(back.y, 1, 1e-5);
	// A top-level node treats global setters as local ones.
	child->set_as_toplevel(true);
	child->set_global_position(Vector2(20, 4));
	EXPECT_EQ(child->get_position(), Vector2(20, 4));
}

TEST_F(Node2DTest, AngleToAndLookAt) {
	Node2D *n = node();
	root->add_child(n);
	n->set_position(Vector2(1, 1));
	EXPECT_NEAR(n->get_angle_to(Vector2(1, 5)), Math_PI / 2, 1e-6);
	n->look_at(Vector2(1, 5));
	EXPECT_NEAR(n->get_rotation(), Math_PI / 2, 1e-6);
	EXPECT_NEAR(n->get_angle_to(Vector2(1, 5)), 0, 1e-6);
}

TEST_F(Node2DTest, ZIndexRangeAndRelativeFlag) {
	Node2D *n = node();
	vs->calls.clear();
	n->set_z_index(4096);
	n->set_z_index(4096);
	n->set_z_index(-4096);
	n->set_z_as_relative(true);
	const std::string item = rid(n->get_canvas_item());
	EXPECT_EQ(vs->calls, (Lines{ "canvas_item_set_z_index " + item + " 4096", "canvas_item_set_z_index " + item + " 4096",
								 "canvas_item_set_z_index " + item + " -4096" }));
	{
		ReportCapture capture;
		n->set_z_index(4097);
		n->set_z_index(-4097);
		EXPECT_TRUE(capture.has_condition("Condition \"p_z > VisualServer::CANVAS_ITEM_Z_MAX\" is true."));
		EXPECT_TRUE(capture.has_condition("Condition \"p_z < VisualServer::CANVAS_ITEM_Z_MIN\" is true."));
	}
	EXPECT_EQ(n->get_z_index(), -4096);
	n->set_z_as_relative(false);
	EXPECT_EQ(vs->calls.back(), "canvas_item_set_z_as_relative_to_parent " + item + " false");
	free_object(n);
}

TEST_F(Node2DTest, RelativeTransformToAnAncestor) {
	Node2D *a = node("a");
	Node2D *b = node("b");
	Node2D *c = node("c");
	a->add_child(b);
	b->add_child(c);
	b->set_position(Vector2(1, 0));
	c->set_position(Vector2(0, 2));
	EXPECT_EQ(c->get_relative_transform_to_parent(c), Transform2D());
	EXPECT_EQ(c->get_relative_transform_to_parent(b).get_origin(), Vector2(0, 2));
	EXPECT_EQ(c->get_relative_transform_to_parent(a).get_origin(), Vector2(1, 2));
	Node *plain = make_node<Node>("plain");
	{
		ReportCapture capture;
		EXPECT_EQ(a->get_relative_transform_to_parent(plain), Transform2D());
		EXPECT_TRUE(capture.has_condition("Condition \"!parent_2d\" is true. Returned: Transform2D()"));
	}
	free_object(plain);
	free_object(a);
}

TEST_F(Node2DTest, PropertiesStoreRotationButNotDegreesOrGlobals) {
	Node2D *n = node();
	List<PropertyInfo> props;
	n->get_property_list(&props);
	Lines stored;
	bool in = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const std::string name = String(E->get().name).utf8().get_data();
		if (name == "Node2D") {
			in = true;
			continue;
		}
		if (name == "script") {
			break; // Object's own, listed last.
		}
		if (in && (E->get().usage & PROPERTY_USAGE_STORAGE)) {
			stored.push_back(name);
		}
		if (name == "z_index") {
			EXPECT_EQ(String(E->get().hint_string), String("-4096,4096,1"));
		}
	}
	EXPECT_EQ(stored, (Lines{ "position", "rotation", "scale", "z_index", "z_as_relative" }));
	free_object(n);
}

} // namespace
