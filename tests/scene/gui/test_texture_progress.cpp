// TextureProgress: the minimum size, the linear and bilinear fill rectangles, the radial
// fan and its corners, the angle setters, the nine-patch cut that keeps the end caps, and
// a progress texture without area.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/texture_progress.h"
#include "tests/scene/gui/widget_test_support.h"
#include "tests/test_utils.h"

namespace {

// A texture of any size, also none.
class SizedTexture : public Texture {
	ZARVO_CLASS(SizedTexture, Texture);

public:
	// Both default to 0, and a test sets them directly. This gives a valid texture reference whose
	// size has no area.
	int width = 0;
	int height = 0;

	// An empty RID is enough here, because the test that uses this class expects no fill to be
	// drawn.
	RID get_rid() const override { return RID(); }
	int get_width() const override { return width; }
	int get_height() const override { return height; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override { return 0; }
};

// Checks the bar at two levels: the commands a draw sends, compared as text, and the fan that
// get_radial_fill() computes, called directly with a size and a ratio. The bar() helper builds a
// control larger than its texture, so the expected numbers show that the fill is measured on the
// texture. Nine-patch tests set up their own control, where the fill is measured on the control's
// width. Loops delete their bar and flush the queue before the next one is added.
class TextureProgressTest : public WidgetFixture {
protected:
	// This static function hides the one of the base class, which therefore has to be called by
	// name. The classes are registered once for the whole suite, before a test creates one.
	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_class<TextureProgress>();
		SizedTexture::register_class_entry();
	}
	// The base goes first, since root is used right after it.
	void SetUp() override {
		WidgetFixture::SetUp();
		root->set_size(Size2(400, 400));
	}

	TextureProgress *bar(int p_mode, double p_ratio, const Size2 &p_texture = Size2(200, 20)) {
		TextureProgress *t = add<TextureProgress>(Rect2(0, 0, 300, 40), "tp");
		t->set_progress_texture(texture(int(p_texture.x), int(p_texture.y)));
		t->set_fill_mode(p_mode);
		// Step 0 turns off rounding to steps and has to come before the ratio, or the value could
		// be snapped away from the exact fraction.
		t->set_step(0);
		t->set_as_ratio(p_ratio);
		return t;
	}
	// Radial polygons are not among these commands, so tests that expect a partial fan call
	// get_radial_fill() instead.
	std::vector<std::string> fills() { return drawn("texture_rect_region"); }
	// The count is asserted first: on a mismatch the helper returns before the loop could index
	// past the end. That leaves the helper only, and the calling test goes on. The tolerance
	// absorbs rounding in the computed corner positions.
	static void expect_uvs(const Vector<Point2> &p_uvs, const std::vector<Point2> &p_expected) {
		ASSERT_EQ(size_t(p_uvs.size()), p_expected.size());
		for (size_t i = 0; i < p_expected.size(); i++) {
			EXPECT_NEAR(p_uvs[int(i)].x, p_expected[i].x, 1e-6) << i;
			EXPECT_NEAR(p_uvs[int(i)].y, p_expected[i].y, 1e-6) << i;
		}
	}
};

} // namespace

// The under texture wins over the over texture, and that one over the progress texture. The widths
// go 200, 50, 100, so taking the largest would fail. In nine-patch mode the margins count instead
// of the textures: 10 + 10 wide and, with no top or bottom margin, 0 high.
TEST_F(TextureProgressTest, MinimumSizePrecedence) {
	TextureProgress *t = add<TextureProgress>(Rect2(0, 0, 300, 40), "tp");
	EXPECT_EQ(t->get_minimum_size(), Size2(1, 1));
	t->set_progress_texture(texture(200, 20));
	EXPECT_EQ(t->get_minimum_size(), Size2(200, 20));
	t->set_over_texture(texture(50, 5));
	EXPECT_EQ(t->get_minimum_size(), Size2(50, 5));
	t->set_under_texture(texture(100, 10));
	EXPECT_EQ(t->get_minimum_size(), Size2(100, 10));
	t->set_nine_patch_stretch(true);
	t->set_stretch_margin(MARGIN_LEFT, 10);
	t->set_stretch_margin(MARGIN_RIGHT, 10);
	EXPECT_EQ(t->get_minimum_size(), Size2(20, 0));
	EXPECT_EQ(t->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
}

TEST_F(TextureProgressTest, LinearAndBilinearFillRectangles) {
	// On the 200 x 20 texture a quarter is 50 wide or 5 high. The reversed modes start at 200 - 50
	// = 150 and 20 - 5 = 15. The bilinear modes grow from the middle: half of 200 is 100, starting
	// at (200 - 100) / 2 = 50.
	const struct {
		int mode;
		double ratio;
		const char *rect;
	} cases[] = {
		{ TextureProgress::FILL_LEFT_TO_RIGHT, 0.25, "[(0 0) (50 20)]" },
		{ TextureProgress::FILL_RIGHT_TO_LEFT, 0.25, "[(150 0) (50 20)]" },
		{ TextureProgress::FILL_TOP_TO_BOTTOM, 0.25, "[(0 0) (200 5)]" },
		{ TextureProgress::FILL_BOTTOM_TO_TOP, 0.25, "[(0 15) (200 5)]" },
		{ TextureProgress::FILL_BILINEAR_LEFT_AND_RIGHT, 0.5, "[(50 0) (100 20)]" },
		{ TextureProgress::FILL_BILINEAR_TOP_AND_BOTTOM, 0.5, "[(0 5) (200 10)]" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mode);
		TextureProgress *t = bar(c.mode, c.ratio);
		// The rectangle is both where it goes and what of the texture it shows.
		EXPECT_EQ(fills(), (std::vector<std::string>{ "texture_rect_region " + std::string(c.rect) + " " + c.rect +
									 " (1 1 1 1) clip_uv=false" }));
		t->queue_delete();
		// The deletion is queued, so the flush is what removes the bar before the next round
		// draws.
		queue->flush();
	}
}

TEST_F(TextureProgressTest, RadialFillEnds) {
	TextureProgress *t = bar(TextureProgress::FILL_CLOCKWISE, 1.0);
	// A full circle is drawn as one plain rectangle without building a fan.
	EXPECT_EQ(fills(), (std::vector<std::string>{ "texture_rect_region [(0 0) (200 20)] [(0 0) (200 20)] (1 1 1 1) clip_uv=false" }));
	t->set_as_ratio(0);
	EXPECT_TRUE(fills().empty());
	Vector<Point2> points;
	Vector<Point2> uvs;
	EXPECT_EQ(t->get_radial_fill(Size2(200, 20), 0.0, points, uvs), TextureProgress::RADIAL_EMPTY);
	// Half the degrees at ratio 1 is a half fan, not the whole texture.
	t->set_fill_degrees(180);
	EXPECT_EQ(t->get_radial_fill(Size2(200, 20), 1.0, points, uvs), TextureProgress::RADIAL_POLYGON);
}

TEST_F(TextureProgressTest, RadialFansKeepTheCorners) {
	TextureProgress *t = bar(TextureProgress::FILL_CLOCKWISE, 0.25);
	// Both vectors are outputs that get_radial_fill() replaces on each call. They are reused
	// below, where the count goes from 4 to 5 and back to 4.
	Vector<Point2> points;
	Vector<Point2> uvs;
	ASSERT_EQ(t->get_radial_fill(Size2(200, 20), 0.25, points, uvs), TextureProgress::RADIAL_POLYGON);
	// The centre, the start at the top, the top-right corner, the end at the right.
	expect_uvs(uvs, { Point2(0.5, 0.5), Point2(0.5, 0), Point2(1, 0), Point2(1, 0.5) });
	ASSERT_EQ(points.size(), 4);
	// Points are the UVs times the size: 1 * 200 = 200 here, and 0.5 * 20 = 10 for the next one.
	EXPECT_NEAR(points[2].x, 200, 1e-4);
	EXPECT_NEAR(points[3].y, 10, 1e-4);

	// Both ways from the top: the top half.
	t->set_fill_mode(TextureProgress::FILL_CLOCKWISE_AND_COUNTER_CLOCKWISE);
	// Ratio 0.5 is 180 degrees, split into 90 on each side of the top. The fan runs from the left
	// edge through both top corners to the right edge, and the starting direction (0.5, 0) gets no
	// vertex of its own.
	t->get_radial_fill(Size2(200, 20), 0.5, points, uvs);
	expect_uvs(uvs, { Point2(0.5, 0.5), Point2(0, 0.5), Point2(0, 0), Point2(1, 0), Point2(1, 0.5) });

	// Counter-clockwise from the right by a quarter: up to the top.
	t->set_fill_mode(TextureProgress::FILL_COUNTER_CLOCKWISE);
	// Angle 0 points up and 90 points right. Going back by 90 covers the same sector as the
	// clockwise quarter above, and the vertices come in the same order, so the direction of
	// filling does not reverse the fan.
	t->set_radial_initial_angle(90);
	t->get_radial_fill(Size2(200, 20), 0.25, points, uvs);
	expect_uvs(uvs, { Point2(0.5, 0.5), Point2(0.5, 0), Point2(1, 0), Point2(1, 0.5) });

	// An offset centre is clamped into the texture.
	t->set_radial_center_offset(Vector2(500, 0));
	// The centre stops at the right edge, x 1, while y keeps its middle value because the offset
	// has no vertical part.
	t->get_radial_fill(Size2(200, 20), 0.25, points, uvs);
	EXPECT_EQ(uvs[0], Point2(1, 0.5));
}

TEST_F(TextureProgressTest, AngleAndDegreeSetters) {
	TextureProgress *t = add<TextureProgress>(Rect2(0, 0, 10, 10), "tp");
	// Angles are folded by whole turns: 725 - 720 = 5 and -90 + 360 = 270. Exactly 360 stays as it
	// is, so the range includes both ends.
	const struct {
		float in;
		float out;
	} angles[] = { { 725, 5 }, { -90, 270 }, { 360, 360 }, { 0, 0 } };
	for (const auto &a : angles) {
		t->set_radial_initial_angle(a.in);
		EXPECT_EQ(t->get_radial_initial_angle(), a.out) << a.in;
	}
	// Fill degrees are clamped, not folded: 400 becomes 360 and not 40.
	t->set_fill_degrees(400);
	EXPECT_EQ(t->get_fill_degrees(), 360);
	t->set_fill_degrees(-5);
	EXPECT_EQ(t->get_fill_degrees(), 0);
	// A huge angle is folded at once instead of turning for ever; NaN is refused.
	t->set_radial_initial_angle(1e30f);
	EXPECT_GE(t->get_radial_initial_angle(), 0);
	EXPECT_LE(t->get_radial_initial_angle(), 360);
	// A known value other than 0, so that a refused NaN can be told from a reset.
	t->set_radial_initial_angle(30);
	ReportCapture capture;
	t->set_radial_initial_angle(std::numeric_limits<float>::quiet_NaN());
	EXPECT_EQ(t->get_radial_initial_angle(), 30);
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(TextureProgressTest, IndexChecks) {
	TextureProgress *t = add<TextureProgress>(Rect2(0, 0, 10, 10), "tp");
	// Valid values are stored before the bad calls, and the last two checks show that the refused
	// setters left them alone. The getter also reports, and returns 0.
	t->set_fill_mode(TextureProgress::FILL_BOTTOM_TO_TOP);
	t->set_stretch_margin(MARGIN_TOP, 3);
	ReportCapture capture;
	t->set_fill_mode(9);
	t->set_stretch_margin(Margin(4), 7);
	EXPECT_EQ(t->get_stretch_margin(Margin(4)), 0);
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.reports[0].condition, "Index p_fill = 9 is out of bounds (9 = 9).");
	EXPECT_EQ(capture.reports[1].condition, "Index (int)p_margin = 4 is out of bounds (4 = 4).");
	EXPECT_EQ(capture.reports[2].function, "get_stretch_margin");
	EXPECT_EQ(t->get_fill_mode(), TextureProgress::FILL_BOTTOM_TO_TOP);
	EXPECT_EQ(t->get_stretch_margin(MARGIN_TOP), 3);
}

TEST_F(TextureProgressTest, NinePatchCutKeepsTheEndCaps) {
	TextureProgress *t = add<TextureProgress>(Rect2(0, 0, 200, 20), "tp");
	t->set_step(0);
	t->set_nine_patch_stretch(true);
	t->set_stretch_margin(MARGIN_LEFT, 10);
	t->set_stretch_margin(MARGIN_RIGHT, 10);
	t->set_progress_texture(texture(100, 20));
	t->set_under_texture(texture(100, 20));
	// Half of the 200 wide control is 100. In the numbers below, 180 is 200 without both caps, 90
	// is 100 without the left cap, and 80 is the texture's middle. The source is then 10 + 40 = 50
	// wide.
	t->set_value(50);
	// The background uncut over the control; the progress: 100 filled, a middle of
	// 80 * 90 / 180 = 40, the left cap whole and the right one gone.
	EXPECT_EQ(drawn("nine_patch"),
			(std::vector<std::string>{ "nine_patch [(0 0) (200 20)] [(0 0) (100 20)] (10 0) (10 0) 0 0 center=true (1 1 1 1)",
					"nine_patch [(0 0) (100 20)] [(0 0) (50 20)] (10 0) (0 0) 0 0 center=true (1 1 1 1)" }));
	t->set_fill_mode(TextureProgress::FILL_RIGHT_TO_LEFT);
	// Entry 0 is the background, entry 1 the progress. The cut is mirrored: it starts at 200 - 100
	// = 100 on the control and 100 - 50 = 50 in the texture, and keeps the right cap.
	EXPECT_EQ(drawn("nine_patch")[1], "nine_patch [(100 0) (100 20)] [(50 0) (50 20)] (0 0) (10 0) 0 0 center=true (1 1 1 1)");
}

TEST_F(TextureProgressTest, AProgressTextureWithoutAreaDrawsNoFill) {
	Ref<SizedTexture> flat;
	flat.create_new();
	flat->height = 20;
	// One linear and one radial mode, as the two compute their fill in different ways. The value
	// of 50 would give a visible fill if the texture had a width.
	for (int mode : { int(TextureProgress::FILL_LEFT_TO_RIGHT), int(TextureProgress::FILL_CLOCKWISE) }) {
		TextureProgress *t = add<TextureProgress>(Rect2(0, 0, 100, 20), "tp");
		t->set_progress_texture(flat);
		t->set_fill_mode(mode);
		t->set_value(50);
		EXPECT_TRUE(fills().empty()) << mode;
		t->queue_delete();
		queue->flush();
	}
}
