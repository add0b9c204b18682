// TextureRect placement by stretch mode (with the integer truncations of the aspect modes),
// flips and the atlas correction; NinePatchRect's minimum size, margins and the one
// nine-patch request it sends.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/gui/nine_patch_rect.h"
#include "scene/gui/texture_rect.h"
#include "tests/scene/gui/widget_test_support.h"
#include "tests/test_utils.h"

namespace {

// Compares the texture commands of a drawn frame, as text, with the full list a test expects, so a
// surplus command fails as well as a wrong one. The same fixture serves both controls, because
// texture_draws() picks up plain, region and nine-patch commands. It draws first and then reads
// the log, so an empty result means either that nothing asked for a redraw or that the redraw sent
// no texture. A small counting object stands at the receiving end of signals where the number of
// emissions matters.
class TextureRectTest : public WidgetFixture {
protected:
	// Defined further down, because it registers TextureSignalCounter, which is not declared yet
	// at this point.
	static void SetUpTestSuite();

	std::vector<std::string> texture_draws() {
		draw();
		std::vector<std::string> out;
		for (const std::string &c : log->calls) {
			// The lengths 12 and 10 make these prefix tests, so "texture_rect_region" passes the
			// first one too. A command shorter than the prefix simply compares unequal.
			if (c.compare(0, 12, "texture_rect") == 0 || c.compare(0, 10, "nine_patch") == 0) {
				out.push_back(c);
			}
		}
		return out;
	}
};

// Counts the signal it is connected to.
class TextureSignalCounter : public Object {
	ZARVO_CLASS(TextureSignalCounter, Object);

public:
	int count = 0;
	void on_signal() { count++; }

protected:
	// The tests connect signals to this method by its name, so it has to be bound under that
	// string.
	static void register_methods() { ClassDB::bind_method("on_signal", &TextureSignalCounter::on_signal); }
};

void TextureRectTest::SetUpTestSuite() {
	WidgetFixture::SetUpTestSuite();
	TextureSignalCounter::register_class_entry();
}

} // namespace

TEST_F(TextureRectTest, StretchModeTable) {
	// Centred: (100 - 30) / 2 = 35 and (50 - 20) / 2 = 15. Aspect: 100 x 50 in 300 x 100 takes the
	// full height, so it is 200 wide and, when centred, starts at 50. Covered: 100 x 50 over 100 x
	// 100 needs scale 2, so 50 texture pixels are visible across and the region starts at (100 -
	// 50) / 2 = 25.
	const struct {
		const char *name;
		Size2 texture;
		Size2 control;
		TextureRect::StretchMode mode;
		bool expand;
		const char *drawn;
	} cases[] = {
		{ "scale on expand without expand keeps", Size2(30, 20), Size2(100, 50), TextureRect::STRETCH_SCALE_ON_EXPAND, false,
				"texture_rect [(0 0) (30 20)] tile=false (1 1 1 1)" },
		{ "scale on expand with expand", Size2(30, 20), Size2(100, 50), TextureRect::STRETCH_SCALE_ON_EXPAND, true,
				"texture_rect [(0 0) (100 50)] tile=false (1 1 1 1)" },
		{ "scale", Size2(30, 20), Size2(100, 50), TextureRect::STRETCH_SCALE, false,
				"texture_rect [(0 0) (100 50)] tile=false (1 1 1 1)" },
		{ "tile", Size2(30, 20), Size2(100, 50), TextureRect::STRETCH_TILE, false,
				"texture_rect [(0 0) (100 50)] tile=true (1 1 1 1)" },
		{ "keep centered", Size2(30, 20), Size2(100, 50), TextureRect::STRETCH_KEEP_CENTERED, false,
				"texture_rect [(35 15) (30 20)] tile=false (1 1 1 1)" },
		{ "keep aspect centered, wide control", Size2(100, 50), Size2(300, 100), TextureRect::STRETCH_KEEP_ASPECT_CENTERED, true,
				"texture_rect [(50 0) (200 100)] tile=false (1 1 1 1)" },
		{ "keep aspect, wide control", Size2(100, 50), Size2(300, 100), TextureRect::STRETCH_KEEP_ASPECT, true,
				"texture_rect [(0 0) (200 100)] tile=false (1 1 1 1)" },
		{ "keep aspect centered, tall control", Size2(200, 100), Size2(100, 100), TextureRect::STRETCH_KEEP_ASPECT_CENTERED, true,
				"texture_rect [(0 25) (100 50)] tile=false (1 1 1 1)" },
		// 7.5 truncated; then 2 * 5 / 3 in integers.
		{ "keep aspect truncates the width", Size2(3, 2), Size2(10, 5), TextureRect::STRETCH_KEEP_ASPECT, true,
				"texture_rect [(0 0) (7 5)] tile=false (1 1 1 1)" },
		{ "keep aspect divides in integers", Size2(3, 2), Size2(5, 10), TextureRect::STRETCH_KEEP_ASPECT, true,
				"texture_rect [(0 0) (5 3)] tile=false (1 1 1 1)" },
		{ "covered cuts the overflow on both sides", Size2(100, 50), Size2(100, 100), TextureRect::STRETCH_KEEP_ASPECT_COVERED, true,
				"texture_rect_region [(0 0) (100 100)] [(25 0) (50 50)] (1 1 1 1) clip_uv=false" },
		{ "a value outside the modes draws nothing wide", Size2(30, 20), Size2(100, 50), TextureRect::StretchMode(9), false,
				"texture_rect [(0 0) (0 0)] tile=false (1 1 1 1)" },
	};
	for (const auto &c : cases) {
		TextureRect *r = add<TextureRect>(Rect2(Point2(), c.control));
		r->set_texture(texture(int(c.texture.x), int(c.texture.y)));
		r->set_expand(c.expand);
		r->set_stretch_mode(c.mode);
		// Set again after expand, because until then the minimum size follows the texture and
		// could have enlarged the control, as with 200 x 100 in 100 x 100.
		r->set_size(c.control);
		EXPECT_EQ(texture_draws(), std::vector<std::string>{ c.drawn }) << c.name;
		root->remove_child(r);
		free_object(r);
	}
}

TEST_F(TextureRectTest, AnEmptyTextureOrControlDrawsNothingInTheAspectModes) {
	Ref<ImageTexture> empty;
	empty.create_new(); // 0 x 0.
	// These modes divide by the texture's width or height, so a 0 x 0 texture has to be caught
	// before the division.
	for (TextureRect::StretchMode mode : { TextureRect::STRETCH_KEEP_ASPECT, TextureRect::STRETCH_KEEP_ASPECT_CENTERED,
				 TextureRect::STRETCH_KEEP_ASPECT_COVERED }) {
		TextureRect *r = add<TextureRect>(Rect2(0, 0, 40, 40));
		// Expanding drops the minimum size to zero, which lets the control shrink to 0 x 0 further
		// down.
		r->set_expand(true);
		r->set_stretch_mode(mode);
		r->set_texture(empty);
		EXPECT_TRUE(texture_draws().empty()) << int(mode);
		// Nor does a covered control without area.
		r->set_texture(texture(10, 10));
		r->set_size(Size2(0, 0));
		const std::vector<std::string> d = texture_draws();
		// The first half of the condition lets the other two modes pass whatever they draw; an
		// empty result is demanded of the covered mode alone.
		EXPECT_TRUE(mode != TextureRect::STRETCH_KEEP_ASPECT_COVERED || d.empty()) << int(mode);
		root->remove_child(r);
		free_object(r);
	}
}

TEST_F(TextureRectTest, FlipsNegateTheSizeAndMoveAnAtlasMargin) {
	TextureRect *r = add<TextureRect>(Rect2(0, 0, 100, 50));
	r->set_stretch_mode(TextureRect::STRETCH_KEEP);
	r->set_texture(texture(30, 20));
	// A flip shows up as a negative width, while the offset stays at (0 0).
	r->set_flip_h(true);
	EXPECT_EQ(texture_draws(), std::vector<std::string>{ "texture_rect [(0 0) (-30 20)] tile=false (1 1 1 1)" });

	// An atlas texture of 10 x 10 with a margin at (2, 3), flipped and scaled by 2: the
	// offset moves by the margin's position times the scale times 2, to (8, 12), and the
	// atlas then maps (8, 12, -20, -20) into its region: (8, 12) + (2, 3) x -2 and (6, 5) x -2.
	Ref<AtlasTexture> atlas;
	atlas.create_new();
	atlas->set_atlas(texture(64, 64));
	atlas->set_region(Rect2(0, 0, 6, 5));
	atlas->set_margin(Rect2(2, 3, 4, 5));
	// The region plus the margin's size: 6 + 4 and 5 + 5. The scale in the expected result rests
	// on this, so a wrong size ends the test here.
	ASSERT_EQ(atlas->get_size(), Size2(10, 10));
	r->set_texture(atlas);
	r->set_stretch_mode(TextureRect::STRETCH_SCALE);
	r->set_size(Size2(20, 20));
	// The horizontal flip is still on from the first half, so both directions are now flipped.
	r->set_flip_v(true);
	EXPECT_EQ(texture_draws(), std::vector<std::string>{ "texture_rect_region [(4 6) (-12 -10)] [(0 0) (6 5)] (1 1 1 1) clip_uv=false" });
}

TEST_F(TextureRectTest, MinimumSizeAndTextureWatching) {
	TextureRect *r = add<TextureRect>(Rect2(0, 0, 10, 10));
	EXPECT_EQ(r->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
	EXPECT_EQ(r->get_minimum_size(), Size2());
	Ref<ImageTexture> t = texture(30, 20);
	r->set_texture(t);
	EXPECT_EQ(r->get_minimum_size(), Size2(30, 20));
	r->set_expand(true);
	// The texture sets the minimum size only while expand is off.
	EXPECT_EQ(r->get_minimum_size(), Size2());
	r->set_expand(false);
	EXPECT_TRUE(t->is_connected("changed", r, "_texture_changed"));

	// The same texture again neither reconnects nor redraws.
	draw();
	// The draw just before has used up the pending redraw, so an empty list now means that this
	// call asked for none.
	r->set_texture(t);
	EXPECT_TRUE(texture_draws().empty());
	// A change of the texture redraws.
	t->emit_changed();
	EXPECT_EQ(texture_draws().size(), 1u);

	// The local reference keeps the texture alive after the control lets go of it, so the missing
	// connection can still be checked.
	r->set_texture(Ref<Texture>());
	EXPECT_FALSE(t->is_connected("changed", r, "_texture_changed"));
	EXPECT_EQ(r->get_minimum_size(), Size2());
	EXPECT_TRUE(texture_draws().empty());
}

TEST_F(TextureRectTest, NinePatchSendsOneRequestWithItsMargins) {
	NinePatchRect *n = add<NinePatchRect>(Rect2(0, 0, 40, 30));
	EXPECT_EQ(n->get_mouse_filter(), Control::MOUSE_FILTER_IGNORE);
	const int margins[] = { 4, 5, 6, 7 };
	for (int i = 0; i < 4; i++) {
		n->set_patch_margin(Margin(i), margins[i]);
	}
	// Left 4 plus right 6, and top 5 plus bottom 7. The texture does not count, as the same check
	// after setting a 32 x 32 one shows.
	EXPECT_EQ(n->get_minimum_size(), Size2(10, 12));
	EXPECT_TRUE(texture_draws().empty());

	TextureSignalCounter *counter = new_object<TextureSignalCounter>();
	n->connect("texture_changed", counter, "on_signal");
	Ref<ImageTexture> t = texture(32, 32);
	n->set_texture(t);
	// Setting the same texture twice emits the signal once.
	n->set_texture(t);
	EXPECT_EQ(counter->count, 1);
	EXPECT_EQ(n->get_minimum_size(), Size2(10, 12));
	n->set_region_rect(Rect2(1, 2, 20, 20));
	n->set_h_axis_stretch_mode(NinePatchRect::AXIS_STRETCH_MODE_TILE);
	n->set_v_axis_stretch_mode(NinePatchRect::AXIS_STRETCH_MODE_TILE_FIT);
	n->set_draw_center(false);
	// The margins come out as (left top) (right bottom), then the horizontal and vertical axis
	// modes as numbers, 1 for tile and 2 for tile fit.
	EXPECT_EQ(texture_draws(), std::vector<std::string>{ "nine_patch [(0 0) (40 30)] [(1 2) (20 20)] (4 5) (6 7) 1 2 center=false (1 1 1 1)" });

	// The same region again does not tell the item's rectangle changed.
	n->connect("item_rect_changed", counter, "on_signal");
	n->set_region_rect(Rect2(1, 2, 20, 20));
	EXPECT_EQ(counter->count, 1);
	n->set_region_rect(Rect2(1, 2, 20, 21));
	EXPECT_EQ(counter->count, 2);

	ReportCapture capture;
	// Refused with a report, as is the read after it, which returns 0. The loop below shows that
	// the four real margins kept their values.
	n->set_patch_margin(Margin(4), 9);
	EXPECT_EQ(n->get_patch_margin(Margin(4)), 0);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Index (int)p_margin = 4 is out of bounds (4 = 4).");
	EXPECT_EQ(capture.reports[1].function, "get_patch_margin");
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(n->get_patch_margin(Margin(i)), margins[i]);
	}
	// The counter is freed by hand while the control still exists, so both connections have to go
	// first.
	n->disconnect("texture_changed", counter, "on_signal");
	n->disconnect("item_rect_changed", counter, "on_signal");
	free_object(counter);
}

TEST_F(TextureRectTest, NonFiniteAndHugeSizesDrawWithoutOverflow) {
	const float sizes[] = { std::nanf(""), 1e30f, -1e30f, std::numeric_limits<float>::infinity() };
	TextureRect *r = add<TextureRect>(Rect2(0, 0, 10, 10));
	r->set_texture(texture(3, 2));
	r->set_expand(true);
	// The modes are walked by number, 0 to 7, with one axis bad at a time and the other at 10.
	for (int mode = 0; mode < 8; mode++) {
		r->set_stretch_mode(TextureRect::StretchMode(mode));
		for (float s : sizes) {
			r->set_size(Size2(s, 10));
			// The result is not compared; running the draw is the test. Converting a NaN or an
			// out-of-range float to int is undefined in C++, so the integer steps of the aspect
			// modes need their input limited first.
			texture_draws();
			r->set_size(Size2(10, s));
			texture_draws();
		}
	}
	// The keep-aspect width of a huge control saturates instead of wrapping around.
	r->set_stretch_mode(TextureRect::STRETCH_KEEP_ASPECT);
	r->set_size(Size2(1e30f, 1e30f));
	// 2.14748e+09 is the largest 32-bit int, about 2147483647, printed with six digits.
	EXPECT_EQ(texture_draws(), std::vector<std::string>{ "texture_rect [(0 0) (2.14748e+09 2.14748e+09)] tile=false (1 1 1 1)" });
}
