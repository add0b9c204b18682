// The touch button: half-open texture bounds, a shape tested before the bit mask, an
// action renamed while held, and input processing following visibility and the mode.

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/os/input.h"
#include "main/input_default.h"
#include "scene/2d/touch_screen_button.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"
#include "tests/scene/2d/canvas_item_test_support.h"

namespace {

class TouchScreenButtonTest : public CanvasItemFixture {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<InputDefault>();
		ClassDB::register_class<ProbeTexture>();
	}
	InputDefault *input = nullptr;
	TouchScreenButton *button = nullptr;

	void SetUp() override {
		CanvasItemFixture::SetUp();
		input = new_object<InputDefault>();
		button = make_node<TouchScreenButton>("Button");
		button->set_position(Vector2(100, 100));
		button->set_texture(ProbeTexture::make(20, 10));
		root->add_child(button);
	}
	void TearDown() override {
		free_object(button);
		free_object(input);
		CanvasItemFixture::TearDown();
	}
	void touch(int p_index, const Vector2 &p_at, bool p_pressed) {
		Ref<InputEventScreenTouch> e;
		e.create_new();
		e->set_index(p_index);
		e->set_position(p_at);
		e->set_pressed(p_pressed);
		button->_input(e);
	}
};

} // namespace

TEST_F(TouchScreenButtonTest, TheTextureRectangleIsHalfOpen) {
	const struct {
		Vector2 at;
		bool hits;
	} cases[] = { { Vector2(100, 100), true }, { Vector2(119.9f, 109.9f), true }, { Vector2(120, 105), false },
		{ Vector2(110, 110), false }, { Vector2(99.9f, 105), false } };
	for (const auto &c : cases) {
		touch(0, c.at, true);
		EXPECT_EQ(button->is_pressed(), c.hits) << c.at.x << " " << c.at.y;
		touch(0, c.at, false);
		EXPECT_FALSE(button->is_pressed());
	}
}

TEST_F(TouchScreenButtonTest, RenamingTheActionWhileHeldReleasesTheOldOne) {
	button->set_action("old");
	touch(0, Vector2(105, 105), true);
	EXPECT_TRUE(input->is_action_pressed("old"));
	button->set_action("new");
	EXPECT_FALSE(input->is_action_pressed("old"));
	EXPECT_TRUE(button->is_pressed());
	touch(0, Vector2(105, 105), false);
	EXPECT_FALSE(input->is_action_pressed("new"));

	touch(0, Vector2(105, 105), true);
	root->remove_child(button); // Leaving releases the action without a signal.
	EXPECT_FALSE(button->is_pressed());
	EXPECT_FALSE(input->is_action_pressed("new"));
	root->add_child(button);
}

TEST_F(TouchScreenButtonTest, InputProcessingFollowsVisibilityAndTheModeTogether) {
	EXPECT_TRUE(button->is_processing_input());
	button->set_visibility_mode(TouchScreenButton::VISIBILITY_TOUCHSCREEN_ONLY); // No touch screen here.
	EXPECT_FALSE(button->is_processing_input());
	button->hide();
	button->show(); // Visible again, but still hidden by the mode.
	EXPECT_FALSE(button->is_processing_input());
	button->set_visibility_mode(TouchScreenButton::VISIBILITY_ALWAYS);
	EXPECT_TRUE(button->is_processing_input());
	button->hide();
	EXPECT_FALSE(button->is_processing_input());
	button->show();
}
