// CenterContainer and AspectRatioContainer: each child placed alone, at its minimum size
// centred, or at a size of the ratio by the stretch mode, aligned; which children are
// placed and which measured.

#include <gtest/gtest.h>

#include <limits>

#include "scene/gui/aspect_ratio_container.h"
#include "scene/gui/center_container.h"
#include "tests/scene/gui/container_test_support.h"

namespace {

class CenterAspectContainerTest : public ContainerFixture {};

TEST_F(CenterAspectContainerTest, CenterGivesTheMinimumSizeCentred) {
	CenterContainer *c = container<CenterContainer>("center", Size2(100, 100));
	LayoutChild *a = child(c, "a", Size2(30, 15));
	LayoutChild *hidden = child(c, "hidden", Size2(50, 50));
	hidden->hide();
	LayoutChild *top = child(c, "top", Size2(80, 80));
	top->set_as_toplevel(true);
	top->set_position(Vector2(1, 1));
	flush();
	EXPECT_EQ(a->get_rect(), Rect2(35, 42, 30, 15));
	// Hidden children are placed but not measured; top-level ones neither.
	EXPECT_EQ(hidden->get_rect(), Rect2(25, 25, 50, 50));
	EXPECT_EQ(top->get_position(), Vector2(1, 1));
	EXPECT_EQ(c->get_minimum_size(), Size2(30, 15));

	c->set_use_top_left(true);
	EXPECT_TRUE(c->is_sort_queued());
	flush();
	EXPECT_EQ(a->get_rect(), Rect2(-15, -8, 30, 15));
	EXPECT_EQ(c->get_minimum_size(), Size2(0, 0));

	// The same value again changes nothing and queues nothing.
	c->set_use_top_left(true);
	EXPECT_FALSE(c->is_sort_queued());
}

TEST_F(CenterAspectContainerTest, AspectSizesByTheStretchModeAndAligns) {
	struct Case {
		const char *what;
		Size2 size;
		float ratio;
		int mode;
		int h_align;
		int v_align;
		Size2 minimum;
		Rect2 expected;
	};
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const Case cases[] = {
		{ "fit", Size2(200, 100), 1, AspectRatioContainer::STRETCH_FIT, 1, 1, Size2(), Rect2(50, 0, 100, 100) },
		{ "cover", Size2(200, 100), 1, AspectRatioContainer::STRETCH_COVER, 1, 1, Size2(), Rect2(0, -50, 200, 200) },
		{ "width", Size2(200, 100), 2, AspectRatioContainer::STRETCH_WIDTH_CONTROLS_HEIGHT, 1, 1, Size2(), Rect2(0, 0, 200, 100) },
		{ "height", Size2(200, 300), 2, AspectRatioContainer::STRETCH_HEIGHT_CONTROLS_WIDTH, 1, 1, Size2(), Rect2(-200, 0, 600, 300) },
		// At an exact tie both modes take the height.
		{ "tie fit", Size2(100, 100), 1, AspectRatioContainer::STRETCH_FIT, 1, 1, Size2(), Rect2(0, 0, 100, 100) },
		{ "tie cover", Size2(100, 100), 1, AspectRatioContainer::STRETCH_COVER, 1, 1, Size2(), Rect2(0, 0, 100, 100) },
		{ "begin", Size2(200, 100), 1, AspectRatioContainer::STRETCH_FIT, 0, 0, Size2(), Rect2(0, 0, 100, 100) },
		{ "end", Size2(200, 100), 1, AspectRatioContainer::STRETCH_FIT, 2, 2, Size2(), Rect2(100, 0, 100, 100) },
		// Any other alignment centres; any other mode gives (ratio, 1).
		{ "odd values", Size2(200, 100), 2, 7, 5, 5, Size2(), Rect2(99, 49.5f, 2, 1) },
		// The minimum wins on its axis only.
		{ "minimum", Size2(200, 100), 1, AspectRatioContainer::STRETCH_FIT, 0, 0, Size2(150, 0), Rect2(0, 0, 150, 100) },
		// A ratio without a rectangle gives the minimum size, aligned.
		{ "ratio 0", Size2(200, 100), 0, AspectRatioContainer::STRETCH_FIT, 1, 1, Size2(20, 10), Rect2(90, 45, 20, 10) },
		{ "ratio -1", Size2(200, 100), -1, AspectRatioContainer::STRETCH_COVER, 2, 2, Size2(20, 10), Rect2(180, 90, 20, 10) },
		{ "ratio inf", Size2(200, 100), inf, AspectRatioContainer::STRETCH_WIDTH_CONTROLS_HEIGHT, 0, 0, Size2(20, 10), Rect2(0, 0, 20, 10) },
		{ "ratio nan", Size2(200, 100), nan, AspectRatioContainer::STRETCH_HEIGHT_CONTROLS_WIDTH, 1, 1, Size2(0, 0), Rect2(100, 50, 0, 0) },
	};
	for (const Case &k : cases) {
		AspectRatioContainer *c = container<AspectRatioContainer>("aspect", k.size);
		c->set_ratio(k.ratio);
		c->set_stretch_mode(k.mode);
		c->set_alignment_horizontal(k.h_align);
		c->set_alignment_vertical(k.v_align);
		LayoutChild *a = child(c, "a", k.minimum);
		flush();
		EXPECT_EQ(a->get_rect(), k.expected) << k.what;
		root->remove_child(c);
		free_object(c);
	}
}

TEST_F(CenterAspectContainerTest, AspectDefaultsAndMeasuring) {
	AspectRatioContainer *c = container<AspectRatioContainer>("aspect", Size2(200, 100));
	EXPECT_EQ(c->get_ratio(), 1.0f);
	EXPECT_EQ(c->get_stretch_mode(), AspectRatioContainer::STRETCH_FIT);
	EXPECT_EQ(c->get_alignment_horizontal(), AspectRatioContainer::ALIGN_CENTER);
	EXPECT_EQ(c->get_alignment_vertical(), AspectRatioContainer::ALIGN_CENTER);
	LayoutChild *shrunk = child(c, "shrunk", Size2(10, 20), Control::SIZE_SHRINK_CENTER, Control::SIZE_SHRINK_END);
	LayoutChild *hidden = child(c, "hidden", Size2(300, 5));
	hidden->hide();
	flush();
	// Without filling, the child shrinks to its minimum inside its rectangle.
	EXPECT_EQ(shrunk->get_rect(), Rect2(95, 80, 10, 20));
	EXPECT_EQ(hidden->get_rect(), Rect2(-50, 0, 300, 100));
	EXPECT_EQ(c->get_minimum_size(), Size2(10, 20));
}

} // namespace
