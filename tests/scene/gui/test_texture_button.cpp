// TextureButton: the texture chosen per draw mode, the rectangle each stretch mode draws,
// the minimum size, and the click mask mapped through the rectangle drawn last (tiled
// modulo, scaled, covered), with the 32 x 32 mask of fixtures/click_mask.png whose only
// set bit is (6, 8). Masks or drawn rectangles without a finite extent hit nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drivers/png/image_loader_png.h"
#include "tests/scene/gui/button_test_support.h"
#include "tests/test_utils.h"

namespace {

using Calls = std::vector<std::string>;

// Drives a real button and compares what it sends to the canvas, written as text, or what
// has_point() answers. A test adds the button, sets textures and flags, and then draws. The draw
// stores the position rectangle, the texture region and the tiled flag, and has_point() reads them
// later. So a change to the setup reaches the hit test after the next draw, and the mask tests
// call draw() before they probe points. Tests that loop over a table remove and free their button
// in each round.
class TextureButtonTest : public ButtonFixture {
protected:
	// Reads the PNG, decodes it and turns its alpha into mask bits. If decoding fails, the
	// expectation is recorded and a mask without bits comes back, so the caller goes on and fails
	// on its own checks.
	static Ref<BitMap> click_mask() {
		// The two adjacent literals join into one path at compile time. Binary mode matters
		// because text mode may translate line-end bytes on some platforms and damage the PNG.
		std::ifstream in(ZARVO_SOURCE_DIR "/tests/scene/gui/fixtures/click_mask.png", std::ios::binary);
		// The extra parentheses around the first argument keep this line from being parsed as a
		// function declaration. A file that cannot be opened gives an empty vector.
		const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		const Ref<Image> image = load_mem_png(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()));
		EXPECT_TRUE(image.is_valid());
		Ref<BitMap> mask;
		mask.create_new();
		// EXPECT_TRUE does not leave the function, so a failed decode still gets here and needs
		// this check.
		if (image.is_valid()) {
			mask->create_from_image_alpha(image);
		}
		return mask;
	}
	// The name "t" is the prefix of the lines in the signal log, such as "t pressed".
	TextureButton *texture_button(const Rect2 &p_rect = Rect2(0, 0, 50, 20)) { return add_button<TextureButton>("t", p_rect); }
	// Asking for "texture_rect" also finds the "texture_rect_region" commands. The last match is
	// returned, and "-" stands for no match, so a test can expect an empty draw with a plain
	// string compare.
	std::string drawn_rect() {
		const Calls calls = drawn("texture_rect");
		return calls.empty() ? "-" : calls.back();
	}
};

} // namespace

// The rows pin the fallbacks: a pressed button without a pressed texture shows the hover texture,
// and without that the normal one. Hover and disabled fall back to normal. Pressed wins over hover
// when both states hold.
TEST_F(TextureButtonTest, TextureByDrawMode) {
	// Each texture is a square with its own side length, so the width in the drawn command tells
	// which one was chosen.
	const Ref<ImageTexture> normal = texture(1, 1), pressed = texture(2, 2), hover = texture(3, 3), disabled = texture(4, 4);
	enum State { NORMAL,
		HOVER,
		PRESSED,
		HOVER_PRESSED,
		DISABLED };
	const struct {
		State state;
		bool has_pressed, has_hover, has_disabled;
		int drawn; // Width of the texture drawn, 0 for none.
	} cases[] = {
		{ NORMAL, true, true, true, 1 },
		{ HOVER, false, false, false, 1 },
		{ HOVER, true, true, true, 3 },
		{ PRESSED, true, true, true, 2 },
		{ PRESSED, false, true, false, 3 },
		{ PRESSED, false, false, false, 1 },
		{ HOVER_PRESSED, true, true, true, 2 },
		{ DISABLED, true, true, false, 1 },
		{ DISABLED, true, true, true, 4 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "state " << c.state << " expecting width " << c.drawn);
		TextureButton *t = texture_button();
		t->set_normal_texture(normal);
		t->set_pressed_texture(c.has_pressed ? pressed : Ref<ImageTexture>());
		t->set_hover_texture(c.has_hover ? hover : Ref<ImageTexture>());
		t->set_disabled_texture(c.has_disabled ? disabled : Ref<ImageTexture>());
		// Toggle mode lets the pressed state be set from code, without a mouse press that would
		// also have to be released.
		t->set_toggle_mode(true);
		t->set_pressed(c.state == PRESSED || c.state == HOVER_PRESSED);
		if (c.state == HOVER || c.state == HOVER_PRESSED) {
			t->notification(Control::NOTIFICATION_MOUSE_ENTER);
		}
		t->set_disabled(c.state == DISABLED);
		const std::string w = std::to_string(c.drawn);
		// The button is 50 x 20 but not expanded, so the texture is drawn at its own size and both
		// rectangles are w x w.
		EXPECT_EQ(drawn_rect(), "texture_rect_region [(0 0) (" + w + " " + w + ")] [(0 0) (" + w + " " + w + ")] (1 1 1 1) clip_uv=false");
		root->remove_child(t);
		free_object(t);
	}
	// Nothing set: nothing drawn, and the drawn rectangle is empty again.
	TextureButton *t = texture_button();
	// A first draw with a texture fills the stored rectangle, so the empty one expected below
	// shows a reset and not merely the initial value.
	t->set_normal_texture(normal);
	draw();
	t->set_normal_texture(Ref<ImageTexture>());
	EXPECT_EQ(drawn_rect(), "-");
	EXPECT_EQ(t->get_position_rect(), Rect2());
}

TEST_F(TextureButtonTest, StretchModes) {
	// Here w and h are the texture's size and size is the button's. Centred: (100 - 64) / 2 = 18
	// and (50 - 32) / 2 = 9. Keep aspect takes the smaller scale: 3 x 2 in 10 x 5 gives 2.5, so
	// 7.5 x 5. Covered takes the larger: 200 x 100 in 100 x 100 gives 1, and the 100 surplus
	// pixels are cut equally, so the region starts at x 50.
	const struct {
		const char *name;
		bool expand;
		TextureButton::StretchMode mode;
		int w, h;
		Size2 size;
		const char *expected;
	} cases[] = {
		{ "not expanded", false, TextureButton::STRETCH_SCALE, 64, 32, Size2(100, 50),
				"texture_rect_region [(0 0) (64 32)] [(0 0) (64 32)] (1 1 1 1) clip_uv=false" },
		{ "scale", true, TextureButton::STRETCH_SCALE, 64, 32, Size2(100, 50),
				"texture_rect_region [(0 0) (100 50)] [(0 0) (64 32)] (1 1 1 1) clip_uv=false" },
		{ "tile", true, TextureButton::STRETCH_TILE, 64, 32, Size2(100, 50), "texture_rect [(0 0) (100 50)] tile=true (1 1 1 1)" },
		{ "keep centred", true, TextureButton::STRETCH_KEEP_CENTERED, 64, 32, Size2(100, 50),
				"texture_rect_region [(18 9) (64 32)] [(0 0) (64 32)] (1 1 1 1) clip_uv=false" },
		{ "keep aspect", true, TextureButton::STRETCH_KEEP_ASPECT, 200, 100, Size2(100, 100),
				"texture_rect_region [(0 0) (100 50)] [(0 0) (200 100)] (1 1 1 1) clip_uv=false" },
		{ "keep aspect, no rounding", true, TextureButton::STRETCH_KEEP_ASPECT, 3, 2, Size2(10, 5),
				"texture_rect_region [(0 0) (7.5 5)] [(0 0) (3 2)] (1 1 1 1) clip_uv=false" },
		{ "keep aspect centred", true, TextureButton::STRETCH_KEEP_ASPECT_CENTERED, 200, 100, Size2(100, 100),
				"texture_rect_region [(0 25) (100 50)] [(0 0) (200 100)] (1 1 1 1) clip_uv=false" },
		{ "covered", true, TextureButton::STRETCH_KEEP_ASPECT_COVERED, 200, 100, Size2(100, 100),
				"texture_rect_region [(0 0) (100 100)] [(50 0) (100 100)] (1 1 1 1) clip_uv=false" },
		{ "unknown mode", true, TextureButton::StretchMode(9), 64, 32, Size2(100, 50),
				"texture_rect_region [(0 0) (64 32)] [(0 0) (64 32)] (1 1 1 1) clip_uv=false" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TextureButton *t = texture_button(Rect2(Point2(), c.size));
		// Expanding brings the minimum size down to zero, so a 200 x 100 texture can be set on a
		// 100 x 100 button without asking for more room.
		t->set_expand(c.expand);
		t->set_stretch_mode(c.mode);
		t->set_normal_texture(texture(c.w, c.h));
		EXPECT_EQ(drawn_rect(), c.expected);
		root->remove_child(t);
		free_object(t);
	}
}

// Sources are added from the lowest precedence up: click mask, hover, pressed, normal. The hover
// texture is smaller than the mask and still replaces it, so the result is a choice and not a
// maximum.
TEST_F(TextureButtonTest, MinimumSize) {
	TextureButton *t = texture_button();
	EXPECT_EQ(t->get_minimum_size(), Size2());
	t->set_click_mask(click_mask());
	EXPECT_EQ(t->get_minimum_size(), Size2(32, 32));
	t->set_hover_texture(texture(5, 6));
	EXPECT_EQ(t->get_minimum_size(), Size2(5, 6));
	t->set_pressed_texture(texture(7, 8));
	EXPECT_EQ(t->get_minimum_size(), Size2(7, 8));
	// Larger than the normal texture set next, so a minimum size that preferred it or took the
	// maximum would show 70 x 80.
	t->set_disabled_texture(texture(70, 80));
	t->set_normal_texture(texture(64, 32));
	EXPECT_EQ(t->get_minimum_size(), Size2(64, 32));
	t->set_expand(true);
	EXPECT_EQ(t->get_minimum_size(), Size2());
}

TEST_F(TextureButtonTest, TiledMaskClick) {
	TextureButton *t = texture_button(Rect2(0, 0, 100, 100));
	t->set_normal_texture(texture(32, 32));
	t->set_expand(true);
	t->set_stretch_mode(TextureButton::STRETCH_TILE);
	t->set_click_mask(click_mask());
	// Before the first draw the mask is tested at its own size.
	EXPECT_TRUE(t->has_point(Vector2(6, 8)));
	EXPECT_FALSE(t->has_point(Vector2(70, 40)));
	draw();
	EXPECT_TRUE(t->is_tiled());
	// (70, 40) is column 2, row 1: (6, 8) of the mask.
	EXPECT_TRUE(t->has_point(Vector2(70, 40)));
	EXPECT_FALSE(t->has_point(Vector2(71, 40)));

	// Empties the log, so the comparison below holds nothing from the setup.
	take_log();
	input(t, button(BUTTON_LEFT, true, Vector2(70, 40)));
	input(t, motion(Vector2(70, 40)));
	input(t, button(BUTTON_LEFT, false, Vector2(70, 40)));
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "t button_down", "t pressed", "t button_up" }));
	// The press lands on the set bit, but the motion and the release are one pixel off it, in
	// column 7 of the mask. The button goes up without "pressed".
	input(t, button(BUTTON_LEFT, true, Vector2(70, 40)));
	input(t, motion(Vector2(71, 40)));
	input(t, button(BUTTON_LEFT, false, Vector2(71, 40)));
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "t button_down", "t button_up" }));
}

TEST_F(TextureButtonTest, ScaledAndCoveredMaskMapping) {
	// Scaled to 64 x 64: the set bit covers (12..13, 16..17).
	TextureButton *t = texture_button(Rect2(0, 0, 64, 64));
	t->set_normal_texture(texture(32, 32));
	t->set_expand(true);
	t->set_click_mask(click_mask());
	draw();
	EXPECT_TRUE(t->has_point(Vector2(12, 16)));
	// Halved, this is (6.75, 8.75), which truncates to the set bit (6, 8). The next point, x 14,
	// halves to 7 and misses.
	EXPECT_TRUE(t->has_point(Vector2(13.5f, 17.5f)));
	EXPECT_FALSE(t->has_point(Vector2(14, 16)));
	// Covered: a 64 x 32 texture in 64 x 64 shows its middle 32 x 32 from x 16 at scale 2;
	// the point maps to ((x + 32) / 2, y / 2), tested inside the region.
	Ref<BitMap> mask;
	mask.create_new();
	mask->create(Size2(32, 32));
	mask->set_bit(Point2(20, 8), true);
	t->set_click_mask(mask);
	t->set_normal_texture(texture(64, 32));
	t->set_stretch_mode(TextureButton::STRETCH_KEEP_ASPECT_COVERED);
	draw();
	EXPECT_EQ(t->get_texture_region(), Rect2(16, 0, 32, 32));
	// (8 + 32) / 2 = 20 and 16 / 2 = 8 hit the bit. With x 6 the result is 19, one column short.
	EXPECT_TRUE(t->has_point(Vector2(8, 16)));
	EXPECT_FALSE(t->has_point(Vector2(6, 16)));
	// The point (-20, 16) maps to exactly this bit, (6, 8). Setting it leaves the region, which
	// starts at x 16, as the reason for the miss.
	mask->set_bit(Point2(6, 8), true);
	EXPECT_FALSE(t->has_point(Vector2(-20, 16))) << "left of the region";
}

// The overlay is stretched over the rectangle of the normal texture: the 3 x 3 texture is drawn at
// 10 x 10.
TEST_F(TextureButtonTest, FocusOverlay) {
	TextureButton *t = texture_button();
	t->set_normal_texture(texture(10, 10));
	draw();
	t->set_focused_texture(texture(3, 3));
	t->grab_focus();
	// Focus asks for the redraw, not the new overlay.
	EXPECT_EQ(drawn("texture_rect"), (Calls{ "texture_rect_region [(0 0) (10 10)] [(0 0) (10 10)] (1 1 1 1) clip_uv=false", "texture_rect [(0 0) (10 10)] tile=false (1 1 1 1)" }));
	t->set_focused_texture(texture(4, 4));
	EXPECT_EQ(draw().size(), 0u);
}

TEST_F(TextureButtonTest, MasksAndRectanglesWithoutFiniteExtentHitNothing) {
	// Without a call to create() the mask has no area, so tiling has no width or height to repeat
	// by.
	Ref<BitMap> empty;
	empty.create_new();
	TextureButton *t = texture_button(Rect2(0, 0, 100, 100));
	t->set_normal_texture(texture(32, 32));
	t->set_expand(true);
	t->set_stretch_mode(TextureButton::STRETCH_TILE);
	t->set_click_mask(empty);
	draw();
	for (const Vector2 &p : { Vector2(0, 0), Vector2(70, 40), Vector2(-1, -1) }) {
		EXPECT_FALSE(t->has_point(p));
	}
	// A drawn rectangle of infinite width maps nothing onto the mask.
	t->set_click_mask(click_mask());
	t->set_size(Size2(INFINITY, 100));
	draw();
	// Checked first to show that the draw really stored the infinite width. The same setup at 100
	// x 100 accepts (70, 40) in TiledMaskClick.
	EXPECT_TRUE(std::isinf(t->get_position_rect().size.x));
	EXPECT_FALSE(t->has_point(Vector2(70, 40)));
	EXPECT_FALSE(t->has_point(Vector2(6, 8)));
}
