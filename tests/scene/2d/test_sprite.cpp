// Sprite: frame rectangles and their drawing, the integer rectangle it answers, frame
// setters and the clamped texel lookup of is_pixel_opaque.

#include <gtest/gtest.h>

#include <cmath>

#include "scene/2d/sprite.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"
#include "tests/test_utils.h"

namespace {

// Exercises a Sprite's source and destination rectangles, its frame grid, its signals and its
// texel lookup. Sprites that should draw are put under root, then the message queue is flushed and
// the calls recorded by the canvas server are compared as text. The other sprites stay outside the
// tree and are freed by their test. The probe texture remembers the last texel it was asked for,
// which shows the coordinates the lookup really passed on. The signal log only counts, and its
// methods are bound so that connect can find them by name.
class SpriteSignalLog : public Object {
	ZARVO_CLASS(SpriteSignalLog, Object);

protected:
	static void register_methods() {
		ClassDB::bind_method("on_frame_changed", &SpriteSignalLog::on_frame_changed);
		ClassDB::bind_method("on_rect_changed", &SpriteSignalLog::on_rect_changed);
	}

public:
	int frame_changed = 0;
	int rect_changed = 0;
	void on_frame_changed() { frame_changed++; }
	void on_rect_changed() { rect_changed++; }
};

class SpriteTest : public CanvasGeometryFixture {
protected:
	// Class registration lasts for the whole process, so each class is registered only if nothing
	// before this suite has done it.
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("SpriteSignalLog")) {
			ClassDB::register_class<SpriteSignalLog>();
		}
		if (!ClassDB::class_exists("ProbeTexture")) {
			ClassDB::register_class<ProbeTexture>();
		}
	}
};

TEST_F(SpriteTest, NewSpriteAnswersAUnitRectAndDrawsNothing) {
	Sprite *sprite = make_node<Sprite>("sprite");
	root->add_child(sprite);
	// The flush gives the sprite its chance to draw, so the empty call list below means that it
	// chose not to, not that drawing was still waiting.
	queue->flush();
	EXPECT_EQ(sprite->get_rect(), Rect2(0, 0, 1, 1));
	EXPECT_EQ(sprite->get_local_rect(), Rect2(0, 0, 1, 1));
	EXPECT_FALSE(sprite->is_pixel_opaque(Vector2(0, 0)));
	EXPECT_TRUE(vs->with("texture_rect_region").empty());
	sprite->queue_delete();
}

TEST_F(SpriteTest, SheetCellIsDrawnCentredAndFlipped) {
	Sprite *sprite = make_node<Sprite>("sprite");
	root->add_child(sprite);
	sprite->set_texture(ProbeTexture::make(64, 32));
	sprite->set_hframes(4);
	sprite->set_vframes(2);
	// Frame 5 on four columns is column 5 % 4 = 1, row 5 / 4 = 1. Cells are 64 / 4 = 16 by 32 / 2
	// = 16, so the source starts at (16, 16), and centring moves the target back by 8.
	sprite->set_frame(5);
	Rect2 src;
	Rect2 dst;
	// Starts as true so that the false expected below must have been written by get_draw_rects.
	bool clip = true;
	sprite->get_draw_rects(src, dst, clip);
	EXPECT_EQ(src, Rect2(16, 16, 16, 16));
	EXPECT_EQ(dst, Rect2(-8, -8, 16, 16));
	EXPECT_FALSE(clip);
	sprite->set_flip_h(true);
	vs->calls.clear();
	queue->flush();
	// The flip shows only as a negative target width; the position and the source cell are the
	// same as without it.
	EXPECT_EQ(vs->with("texture_rect_region"), std::vector<std::string>{ "texture_rect_region [(-8 -8) (-16 16)] [(16 16) (16 16)] false" });
	EXPECT_EQ(sprite->get_frame_coords(), Vector2(1, 1));
	sprite->queue_delete();
}

TEST_F(SpriteTest, RectUsesIntegerFrameSizeWhileDrawingUsesFloats) {
	Sprite *sprite = make_node<Sprite>("sprite");
	sprite->set_texture(ProbeTexture::make(10, 10));
	sprite->set_hframes(3);
	Rect2 src;
	Rect2 dst;
	bool clip = false;
	sprite->get_draw_rects(src, dst, clip);
	// Drawing keeps the fraction, 10 / 3 = 3.33, while get_rect divides as integers: 3 wide and 10
	// high, centred at (-1.5, -5).
	EXPECT_FLOAT_EQ(dst.size.x, 10.0f / 3.0f);
	EXPECT_EQ(sprite->get_rect(), Rect2(-1.5f, -5, 3, 10));
	// A region smaller than the grid gives a zero frame, answered as one unit.
	sprite->set_region(true);
	sprite->set_region_rect(Rect2(0, 0, 2, 0));
	EXPECT_EQ(sprite->get_rect(), Rect2(0, 0, 1, 1));
	free_object(sprite);
}

TEST_F(SpriteTest, FrameSettersEmitAndCheckTheGrid) {
	Sprite *sprite = make_node<Sprite>("sprite");
	SpriteSignalLog *log = new_object<SpriteSignalLog>();
	sprite->connect("frame_changed", log, "on_frame_changed");
	sprite->connect("item_rect_changed", log, "on_rect_changed");
	sprite->set_hframes(2);
	sprite->set_vframes(2);
	// Changing the grid may touch the rectangle too, so the count restarts before the frame setter
	// is looked at.
	log->rect_changed = 0;

	sprite->set_frame(0); // Same frame: emitted, but the rectangle is not touched.
	EXPECT_EQ(log->frame_changed, 1);
	EXPECT_EQ(log->rect_changed, 0);
	{
		// On a 2 by 2 grid the frames are 0 to 3 and the columns 0 and 1, so 4 and column 2 are
		// the first values past the end.
		ReportCapture capture;
		sprite->set_frame(4);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Index p_frame = 4 is out of bounds (vframes * hframes = 4).");
		sprite->set_hframes(0);
		EXPECT_EQ(capture.last().condition, "Condition \"p_amount < 1\" is true.");
		sprite->set_frame_coords(Vector2(2, 0));
		EXPECT_EQ(capture.last().condition, "Index int(p_coord.x) = 2 is out of bounds (hframes = 2).");
	}
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_EQ(sprite->get_hframes(), 2);
	// Still the one emission from set_frame(0): the refused calls left the frame alone and
	// signalled nothing.
	EXPECT_EQ(log->frame_changed, 1);

	sprite->set_hframes(3);
	sprite->set_vframes(3);
	sprite->set_frame(5);
	// Frame 5 was (2, 1) on three columns; on two it is 5 % 2 = 1 and 5 / 2 = 2, still inside the
	// 2 * 3 = 6 frames.
	sprite->set_hframes(2); // The frame is kept, now read on the narrower grid.
	EXPECT_EQ(sprite->get_frame(), 5);
	EXPECT_EQ(sprite->get_frame_coords(), Vector2(1, 2));

	List<PropertyInfo> props;
	sprite->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "frame") {
			found = true;
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_RANGE);
			// The upper end of the range follows the current grid: 2 * 3 - 1 = 5.
			EXPECT_EQ(E->get().hint_string, "0,5,1");
			EXPECT_TRUE(E->get().usage & (1u << 25));
		}
	}
	EXPECT_TRUE(found);
	free_object(sprite);
	free_object(log);
}

TEST_F(SpriteTest, FrameCoordinatesOutsideTheNumbersAndGridsBeyondAnInt) {
	Sprite *sprite = make_node<Sprite>("sprite");
	sprite->set_hframes(2);
	sprite->set_vframes(2);
	sprite->set_frame(3);
	struct Case {
		Vector2 coord;
		int frame; // after the call
		const char *condition; // of the report, or nullptr for none
	};
	// The rows share one sprite that starts at frame 3. Refused rows leave it there, so the NaN
	// row, which is accepted and moves it to 0, has to come last.
	const Case cases[] = {
		{ Vector2(1e10f, 0), 3, "Index int(p_coord.x) = 2147483647 is out of bounds (hframes = 2)." },
		{ Vector2(-INFINITY, 0), 3, "Index int(p_coord.x) = -2147483648 is out of bounds (hframes = 2)." },
		{ Vector2(1, INFINITY), 3, "Index int(p_coord.y) = 2147483647 is out of bounds (vframes = 2)." },
		{ Vector2(NAN, NAN), 0, nullptr }, // NaN truncates to 0, as everywhere
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.frame);
		ReportCapture capture;
		sprite->set_frame_coords(c.coord);
		EXPECT_EQ(sprite->get_frame(), c.frame);
		if (c.condition) {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, c.condition);
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
	}

	// A grid of more frames than an int counts: the last ones an int reaches are taken,
	// coordinates past them are refused.
	sprite->set_hframes(2147483647);
	sprite->set_vframes(2147483647);
	sprite->set_frame(2147483646);
	EXPECT_EQ(sprite->get_frame(), 2147483646);
	// Column and row are compared as floats, where 2147483646 rounds to 2147483648, so the last
	// digits are not told apart here.
	EXPECT_EQ(sprite->get_frame_coords(), Vector2(2147483646.0f, 0));
	sprite->set_frame_coords(Vector2(5, 0));
	EXPECT_EQ(sprite->get_frame(), 5);
	{
		ReportCapture capture;
		// Row 1 would be frame 2147483647 + 5, more than an int holds.
		sprite->set_frame_coords(Vector2(5, 1));
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(sprite->get_frame(), 5);
	free_object(sprite);
}

TEST_F(SpriteTest, HugeRegionsGiveSaturatedRectsAndTexelsInsideTheTexture) {
	Sprite *sprite = make_node<Sprite>("sprite");
	sprite->set_centered(false);
	Ref<ProbeTexture> tex = ProbeTexture::make(8, 8, Texture::FLAG_REPEAT | Texture::FLAG_MIRRORED_REPEAT);
	sprite->set_texture(tex);
	sprite->set_region(true);
	sprite->set_region_rect(Rect2(0, 0, 1e30f, 1e30f));
	EXPECT_EQ(sprite->get_rect(), Rect2(0, 0, 2147483647.0f, 2147483647.0f));
	EXPECT_TRUE(sprite->is_pixel_opaque(Vector2(1e29f, 1e29f)));
	EXPECT_TRUE(tex->asked_x >= 0 && tex->asked_x < 8 && tex->asked_y >= 0 && tex->asked_y < 8);

	// Without repeat a texel far before the texture is held to the first one.
	tex->flags = 0;
	// The local point (1, 1) lies inside the rectangle but maps to a texel near -1e30.
	sprite->set_region_rect(Rect2(-1e30f, -1e30f, 2e30f, 2e30f));
	EXPECT_TRUE(sprite->is_pixel_opaque(Vector2(1, 1)));
	EXPECT_EQ(tex->asked_x, 0);
	EXPECT_EQ(tex->asked_y, 0);
	free_object(sprite);
}

TEST_F(SpriteTest, RegionRectChangesOnlyWhenNewAndSignalsOnlyWhileEnabled) {
	Sprite *sprite = make_node<Sprite>("sprite");
	SpriteSignalLog *log = new_object<SpriteSignalLog>();
	sprite->connect("item_rect_changed", log, "on_rect_changed");
	// The region is still off: the rectangle is stored, but what the sprite covers has not
	// changed, so nothing is emitted.
	sprite->set_region_rect(Rect2(1, 2, 3, 4));
	EXPECT_EQ(sprite->get_region_rect(), Rect2(1, 2, 3, 4));
	EXPECT_EQ(log->rect_changed, 0);
	sprite->set_region(true);
	sprite->set_region_rect(Rect2(1, 2, 3, 4));
	EXPECT_EQ(log->rect_changed, 0);
	sprite->set_region_rect(Rect2(0, 0, 3, 4));
	EXPECT_EQ(log->rect_changed, 1);
	free_object(sprite);
	free_object(log);
}

TEST_F(SpriteTest, PixelLookupWrapsWithRepeatAndStaysInsideTheTexture) {
	Sprite *sprite = make_node<Sprite>("sprite");
	// Without centring the rectangle starts at (0, 0), so a local point is directly an offset into
	// the region.
	sprite->set_centered(false);
	Ref<ProbeTexture> tex = ProbeTexture::make(8, 8, Texture::FLAG_REPEAT);
	sprite->set_texture(tex);
	sprite->set_region(true);
	sprite->set_region_rect(Rect2(0, 0, 20, 20));
	// Texel 10 wraps to 10 % 8 = 2, while 3 is already inside.
	EXPECT_TRUE(sprite->is_pixel_opaque(Vector2(10.5f, 3.5f)));
	EXPECT_EQ(tex->asked_x, 2);
	EXPECT_EQ(tex->asked_y, 3);

	// Without repeat the lookup is held to the last texel, also for a region that starts
	// before the texture.
	tex->flags = 0;
	EXPECT_TRUE(sprite->is_pixel_opaque(Vector2(19.5f, 19.5f)));
	EXPECT_EQ(tex->asked_x, 7);
	EXPECT_EQ(tex->asked_y, 7);
	sprite->set_region_rect(Rect2(-10, -10, 20, 20));
	EXPECT_TRUE(sprite->is_pixel_opaque(Vector2(0.5f, 0.5f)));
	EXPECT_EQ(tex->asked_x, 0);
	EXPECT_EQ(tex->asked_y, 0);
	// This point is outside the sprite's rectangle, so the answer is false even though clamping
	// could have found a texel.
	EXPECT_FALSE(sprite->is_pixel_opaque(Vector2(-0.5f, 0.5f)));

	// A texture without width has no texel to clamp to, so the answer is false.
	sprite->set_texture(ProbeTexture::make(0, 8));
	EXPECT_FALSE(sprite->is_pixel_opaque(Vector2(1, 1)));
	free_object(sprite);
}

} // namespace
