// Canvas layers: the lazy decomposition of the transform, stacking by layer and sibling
// index, following the world canvas, and custom viewports held by id.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/math_defs.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"
#include "tests/scene/main/viewport_test_support.h"
#include "tests/test_utils.h"

namespace {

using Calls = std::vector<std::string>;

// The caller owns the node until it is added to a parent, and again once it has been removed.
template <class T>
T *make_node(const char *p_name) {
	T *node = new_object<T>();
	node->post_initialize();
	node->set_name(p_name);
	return node;
}

// The base is set up first and torn down last, because the tree's root viewport uses the server
// the base provides.
class CanvasLayerTest : public ViewportFixture {
protected:
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;

	void SetUp() override {
		ViewportFixture::SetUp();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
	}
	void TearDown() override {
		tree->finish();
		free_object(tree);
		ViewportFixture::TearDown();
	}
};

TEST_F(CanvasLayerTest, TheTransformDecomposesLazily) {
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	EXPECT_EQ(layer->get_layer(), 1);
	EXPECT_EQ(layer->get_scale(), Vector2(1, 1));
	EXPECT_EQ(layer->get_offset(), Vector2());
	EXPECT_EQ(layer->get_rotation(), 0.0f);
	EXPECT_TRUE(layer->get_canvas().is_valid());
	EXPECT_FALSE(layer->is_following_viewport());
	EXPECT_EQ(layer->get_follow_viewport_scale(), 1.0f);

	// 90 degrees, scale (2, 3), origin (5, 6).
	layer->set_transform(Transform2D(0, 2, -3, 0, 5, 6));
	// Read from the columns (0, 2) and (-3, 0): the first points along +y, hence 90 degrees, and
	// their lengths are 2 and 3. The determinant, 0 * 0 - 2 * -3 = 6, is positive, so the y scale
	// stays positive.
	EXPECT_FLOAT_EQ(layer->get_rotation_degrees(), 90.0f);
	EXPECT_FLOAT_EQ(layer->get_scale().x, 2.0f);
	EXPECT_FLOAT_EQ(layer->get_scale().y, 3.0f);
	EXPECT_EQ(layer->get_offset(), Vector2(5, 6));

	// A mirroring basis: the y scale goes negative, x keeps its sign.
	layer->set_transform(Transform2D(2, 0, 0, -3, 0, 0));
	// The determinant is 2 * -3 = -6, and its sign goes to the y scale. The rotation comes from
	// the x column (2, 0) and stays 0.
	EXPECT_EQ(layer->get_scale(), Vector2(2, -3));
	EXPECT_EQ(layer->get_rotation(), 0.0f);

	layer->set_rotation_degrees(45);
	// Exact, since the expected value is computed in double and then narrowed to float. Reading
	// the degrees back converts once more, so the next check allows a small error.
	EXPECT_EQ(layer->get_rotation(), float(45.0 * Math_PI / 180.0));
	EXPECT_NEAR(layer->get_rotation_degrees(), 45.0f, 1e-5f);
	// Rebuilt from the components: c * sx, s * sx, -s * sy, c * sy.
	const float c = std::cos(layer->get_rotation()), s = std::sin(layer->get_rotation());
	// The scale (2, -3) of the mirroring transform is still in force, so the columns are (2c, 2s)
	// and (3s, -3c).
	EXPECT_EQ(layer->get_transform().elements[0], Vector2(c * 2, s * 2));
	EXPECT_EQ(layer->get_transform().elements[1], Vector2(-s * -3, c * -3));
	free_object(layer);
}

// Outside the tree the setters only store their values; entering it sends them together, in the
// order listed.
TEST_F(CanvasLayerTest, DetachedChangesWaitForTheAttach) {
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	const std::string canvas = rid(layer->get_canvas());
	const std::string id = rid(root->get_viewport_rid());
	vs->calls.clear();
	layer->set_layer(3);
	layer->set_offset(Vector2(4, 0));
	layer->set_follow_viewport(true);
	EXPECT_TRUE(vs->calls.empty());

	// The log is not cleared between this and the attach, so the exact list below also shows that
	// this setter sends nothing while detached.
	layer->set_follow_viewport_scale(0.5f);
	root->add_child(layer);
	// Asked for instead of assumed to be 0, so the test does not depend on what else the root
	// holds.
	const int position = layer->get_position_in_parent();
	const std::string world_canvas = rid(root->get_world_2d()->get_canvas());
	// The canvas is attached before its stacking and transform are set in that viewport. The -0 is
	// -s * sy for a rotation of 0.
	EXPECT_EQ(vs->calls, (Calls{ "viewport_attach_canvas " + id + " " + canvas,
								 "viewport_set_canvas_stacking " + id + " " + canvas + " 3 " + std::to_string(position),
								 "viewport_set_canvas_transform " + id + " " + canvas + " [1 0, -0 1, 4 0]",
								 "canvas_set_parent " + canvas + " " + world_canvas + " 0.5" }));
	EXPECT_TRUE(root->get_canvas_layers().has(layer));

	// Leaving keeps a following layer parented; a non-following one is cleared.
	vs->calls.clear();
	root->remove_child(layer);
	EXPECT_EQ(vs->calls, (Calls{ "viewport_remove_canvas " + id + " " + canvas,
								 "canvas_set_parent " + canvas + " " + world_canvas + " 0.5" }));
	EXPECT_FALSE(root->get_canvas_layers().has(layer));
	layer->set_follow_viewport(false);
	root->add_child(layer);
	vs->calls.clear();
	root->remove_child(layer);
	// The scale is sent as 1 although the layer was given 0.5, because it no longer follows the
	// viewport.
	EXPECT_EQ(vs->with("canvas_set_parent"), (Calls{ "canvas_set_parent " + canvas + " #- 1" }));
	free_object(layer);
}

TEST_F(CanvasLayerTest, LayersStackByLayerThenSiblingIndex) {
	Node *parent = make_node<Node>("parent");
	CanvasLayer *a = make_node<CanvasLayer>("a");
	CanvasLayer *b = make_node<CanvasLayer>("b");
	parent->add_child(a);
	parent->add_child(b);
	vs->calls.clear();
	root->add_child(parent);
	const std::string id = rid(root->get_viewport_rid());
	// Both layers have the default layer 1, so only the sibling index, 0 for a and 1 for b, sets
	// them apart.
	EXPECT_EQ(vs->with("viewport_set_canvas_stacking"),
			(Calls{ "viewport_set_canvas_stacking " + id + " " + rid(a->get_canvas()) + " 1 0",
					"viewport_set_canvas_stacking " + id + " " + rid(b->get_canvas()) + " 1 1" }));
	vs->calls.clear();
	// Moving b to the front also shifts a, so both must send a new index. The checks search the
	// list, leaving the order and any repeated calls open.
	parent->move_child(b, 0);
	const Calls stacking = vs->with("viewport_set_canvas_stacking");
	EXPECT_NE(std::find(stacking.begin(), stacking.end(),
					  "viewport_set_canvas_stacking " + id + " " + rid(b->get_canvas()) + " 1 0"),
			stacking.end());
	EXPECT_NE(std::find(stacking.begin(), stacking.end(),
					  "viewport_set_canvas_stacking " + id + " " + rid(a->get_canvas()) + " 1 1"),
			stacking.end());
	root->remove_child(parent);
	free_object(parent);
}

TEST_F(CanvasLayerTest, ACustomViewportIsHeldByIdAndReadsNullOnceFreed) {
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	Viewport *custom = make_node<Viewport>("custom");
	Node *plain = make_node<Node>("plain");
	{
		ReportCapture capture;
		layer->set_custom_viewport(nullptr);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Parameter \"p_viewport\" is null.");
		EXPECT_EQ(capture.last().function, "set_custom_viewport");
	}
	layer->set_custom_viewport(custom);
	EXPECT_EQ(layer->get_custom_viewport(), custom);
	root->add_child(layer);
	// The custom viewport is not in the tree, yet it is preferred to the root above the layer.
	EXPECT_EQ(layer->get_attached_viewport(), custom);
	EXPECT_TRUE(custom->get_canvas_layers().has(layer));

	// A node that is not a viewport clears it and re-attaches to the layer's own viewport.
	vs->calls.clear();
	layer->set_custom_viewport(plain);
	EXPECT_EQ(layer->get_custom_viewport(), nullptr);
	EXPECT_EQ(layer->get_attached_viewport(), root);
	// The old viewport has to lose the canvas before the new one gets it. Later calls are not
	// checked.
	EXPECT_EQ(vs->calls[0], "viewport_remove_canvas " + rid(custom->get_viewport_rid()) + " " + rid(layer->get_canvas()));
	EXPECT_EQ(vs->calls[1], "viewport_attach_canvas " + rid(root->get_viewport_rid()) + " " + rid(layer->get_canvas()));
	root->remove_child(layer);

	// Freed while the layer is out of the tree: gone, and the layer falls back on entry.
	layer->set_custom_viewport(custom);
	free_object(custom);
	// The id no longer finds an object, so the getter returns null and not a dangling pointer.
	EXPECT_EQ(layer->get_custom_viewport(), nullptr);
	root->add_child(layer);
	EXPECT_EQ(layer->get_attached_viewport(), root);

	// Freed while attached: leaving the tree touches neither the freed viewport nor its
	// server viewport.
	Viewport *other = make_node<Viewport>("other");
	// The layer is in the tree here, so this moves it to the other viewport at once, and the next
	// line frees the one it is attached to.
	layer->set_custom_viewport(other);
	free_object(other);
	{
		ReportCapture capture;
		root->remove_child(layer);
		// Leaving must raise no error report, which an attempt to use the freed viewport could
		// cause.
		EXPECT_EQ(capture.count(), 0u);
	}
	free_object(layer);
	free_object(plain);
}

} // namespace
