// Parallax layers under a background: the placement rule, wrapping, scroll limits and a
// mirrored camera zoom that gives no zoom factor.

#include <cmath>

#include <gtest/gtest.h>

#include "scene/2d/parallax_background.h"
#include "scene/2d/parallax_layer.h"
#include "tests/scene/2d/canvas_item_test_support.h"

namespace {

// Moves a parallax background through _camera_moved and reads where its layer ends up. SetUp fixes
// the size of root at 1024 by 600, which the scroll limits depend on, and places the layer at (3,
// 4) before it enters the tree, so that this is its rest position. TearDown frees the background,
// and its child layer with it, before the base fixture ends.
class ParallaxTest : public CanvasItemFixture {
protected:
	ParallaxBackground *background = nullptr;
	ParallaxLayer *layer = nullptr;

	void SetUp() override {
		CanvasItemFixture::SetUp();
		root->set_size(Size2(1024, 600));
		background = make_node<ParallaxBackground>("Background");
		layer = make_node<ParallaxLayer>("Layer");
		layer->set_position(Vector2(3, 4));
		background->add_child(layer);
		root->add_child(background);
	}
	void TearDown() override {
		free_object(background);
		CanvasItemFixture::TearDown();
	}
};

} // namespace

TEST_F(ParallaxTest, MirroringWrapsIntoOnePeriodBelowZero) {
	// The rest position (3, 4) is added before wrapping.
	layer->set_mirroring(Vector2(1024, 0));
	const struct {
		float scroll_x;
		float expected_x;
	} cases[] = { { 259, -762 }, { -3, 0 }, { -1027, 0 }, { 1021, 0 }, { 1497, -548 } };
	// Results lie above -1024 and go up to 0: 1497 + 3 is 1500, one period less is 476, still
	// positive, and another gives -548. The mirroring of 0 leaves y unwrapped at 5 + 4.
	for (const auto &c : cases) {
		background->_camera_moved(Transform2D(1, 0, 0, 1, c.scroll_x, 5), Vector2());
		EXPECT_EQ(layer->get_position(), Vector2(c.expected_x, 9)) << c.scroll_x;
	}
}

TEST_F(ParallaxTest, ScrollLimitsHoldTheOffsetInsideTheRange) {
	background->set_limit_begin(Vector2(0, 0));
	background->set_limit_end(Vector2(2000, 0)); // Only x is limited.
	// The view is 1024 wide, so the offset can go no lower than 1024 - 2000 = -976.
	background->_camera_moved(Transform2D(1, 0, 0, 1, -1500, -7), Vector2());
	EXPECT_EQ(background->get_final_offset(), Vector2(-976, -7));
	background->_camera_moved(Transform2D(1, 0, 0, 1, 50, -7), Vector2());
	EXPECT_EQ(background->get_final_offset(), Vector2(0, -7));
}

TEST_F(ParallaxTest, AMirroredZoomLeavesTheLayersWhereTheyAre) {
	background->_camera_moved(Transform2D(1, 0, 0, 1, 10, 10), Vector2(512, 300));
	const Vector2 before = layer->get_position();
	EXPECT_EQ(before, Vector2(13, 14));
	background->_camera_moved(Transform2D(-1, 0, 0, 1, 40, 40), Vector2(512, 300)); // Factor (1 - 1) / 2.
	EXPECT_EQ(layer->get_position(), before);
	// The zoom factor is still 0 during these three setters, so the layer has to stay at (13, 14)
	// and its scale must not turn into NaN.
	background->set_ignore_camera_zoom(true);
	background->set_scroll_offset(Vector2(1, 1));
	layer->set_motion_scale(Vector2(2, 2));
	EXPECT_EQ(layer->get_position(), before);
	EXPECT_FALSE(std::isnan(layer->get_scale().x));
}

TEST_F(ParallaxTest, IgnoringTheZoomKeepsTheRestScale) {
	background->set_ignore_camera_zoom(true);
	// A camera zoom of 2: the canvas scale is 0.5.
	background->_camera_moved(Transform2D(0.5f, 0, 0, 0.5f, 100, 50), Vector2(512, 300));
	EXPECT_EQ(layer->get_scale(), Vector2(1, 1));
	// The anchor is scaled by 0.5 to (256, 150) and the difference is doubled to undo the zoom:
	// (-156, -100) * 2 + (3, 4) = (-309, -196).
	EXPECT_EQ(layer->get_position(), (Vector2(100, 50) - Vector2(256, 150)) * 2 + Vector2(3, 4));
	root->remove_child(background); // Leaving restores the rest.
	EXPECT_EQ(layer->get_position(), Vector2(3, 4));
	root->add_child(background);
}
