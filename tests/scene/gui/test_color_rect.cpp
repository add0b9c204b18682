// ColorRect fills, ReferenceRect outlines only outside the editor mode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/color_rect.h"
#include "scene/gui/reference_rect.h"
#include "tests/scene/gui/widget_test_support.h"

namespace {

// Adds one widget per test, changes a property and compares the canvas commands that drawn returns
// as text. Those commands use the widget's local coordinates, so a ColorRect placed at (5, 5)
// still fills from (0 0).
class ColorRectTest : public WidgetFixture {};

} // namespace

TEST_F(ColorRectTest, FillsWithWhiteUntilGivenAColour) {
	ColorRect *c = add<ColorRect>(Rect2(5, 5, 30, 20));
	EXPECT_EQ(drawn("canvas_item_add"), std::vector<std::string>{ "canvas_item_add_rect [(0 0) (30 20)] (1 1 1 1)" });
	c->set_frame_color(Color(0.5f, 0, 1, 0.25f));
	EXPECT_EQ(drawn("canvas_item_add"), std::vector<std::string>{ "canvas_item_add_rect [(0 0) (30 20)] (0.5 0 1 0.25)" });
	// Also an unchanged colour redraws.
	c->set_frame_color(Color(0.5f, 0, 1, 0.25f));
	EXPECT_EQ(drawn("canvas_item_add").size(), 1u);
	EXPECT_EQ(c->get(StringName("color")), Variant(Color(0.5f, 0, 1, 0.25f)));
}

TEST_F(ColorRectTest, ReferenceRectOutlinesOnlyWhenNotEditorOnly) {
	ReferenceRect *r = add<ReferenceRect>(Rect2(0, 0, 30, 20));
	EXPECT_TRUE(r->get_editor_only());
	EXPECT_TRUE(drawn("canvas_item_add").empty());

	r->set_editor_only(false);
	// One pixel of opaque red on each edge.
	EXPECT_EQ(drawn("canvas_item_add"), (std::vector<std::string>{ "canvas_item_add_line (0 0) (30 0) 1 false",
												"canvas_item_add_line (30 0) (30 20) 1 false", "canvas_item_add_line (30 20) (0 20) 1 false",
												"canvas_item_add_line (0 20) (0 0) 1 false" }));
	EXPECT_EQ(r->get_border_color(), Color(1, 0, 0, 1));

	// A negative width is stored as 0, so -2 reads back as 0.
	r->set_border_width(-2);
	EXPECT_EQ(r->get_border_width(), 0.0f);
	r->set_border_width(3);
	// At this width the line ends reach out by half of it: 3 / 2 = 1.5, so the top edge runs from
	// -1.5 to 30 + 1.5 = 31.5. At width 1 above, the ends stayed at 0 and 30.
	EXPECT_EQ(drawn("canvas_item_add").front(), "canvas_item_add_line (-1.5 0) (31.5 0) 3 false");
}
