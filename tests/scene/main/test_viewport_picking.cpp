// Physics picking in 2D: an area with a pickable 10x10 shape is entered, receives the
// pointer events and is left, through the viewport's queue and its physics-frame pass.

#include <gtest/gtest.h>

#include "core/os/input_event.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/viewport.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/scene/2d/physics_2d_nodes_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

class ViewportPickingTest : public Physics2DNodeFixture {
protected:
	Area2D *area = nullptr;
	SignalLog log;

	void SetUp() override {
		Physics2DNodeFixture::SetUp();
		area = make<Area2D>("Area");
		area->set_position(Vector2(50, 50));
		CollisionShape2D *shape = make<CollisionShape2D>("Shape");
		Ref<RectangleShape2D> rect;
		rect.create_new();
		rect->set_extents(Vector2(5, 5));
		shape->set_shape(rect);
		area->add_child(shape);
		root->add_child(area);
		root->set_physics_object_picking(true);
		log.listen(area, { "mouse_entered", "mouse_exited", "input_event" });
		frame();
	}
	void TearDown() override {
		free_object(area);
		Physics2DNodeFixture::TearDown();
	}

	static Ref<InputEvent> motion(const Vector2 &p_at, int p_device = 0) {
		Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
		mm->set_position(p_at);
		mm->set_global_position(p_at);
		mm->set_device(p_device);
		return mm;
	}
	void pick(const Ref<InputEvent> &p_event) {
		root->unhandled_input(p_event);
		frame();
	}
};

} // namespace

TEST_F(ViewportPickingTest, EnterEventsAndExitFollowThePointer) {
	pick(motion(Vector2(52, 48)));
	EXPECT_EQ(log.lines, (Lines{ "mouse_entered", "input_event root obj 0" }));

	// A still mouse: the synthetic motion keeps the hover but is not sent again.
	log.lines.clear();
	frame();
	EXPECT_TRUE(log.lines.empty());

	Ref<InputEventScreenTouch> touch(new_object<InputEventScreenTouch>());
	touch->set_position(Vector2(50, 50));
	pick(touch);
	EXPECT_EQ(log.lines, (Lines{ "input_event root obj 0" }));

	log.lines.clear();
	pick(motion(Vector2(80, 80)));
	EXPECT_EQ(log.lines, (Lines{ "mouse_exited" }));
	// Nothing left under the pointer: later passes stay quiet.
	log.lines.clear();
	frame();
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(ViewportPickingTest, KeysAreNeverSentAndTouchDoesNotHover) {
	Ref<InputEventKey> key(new_object<InputEventKey>());
	key->set_pressed(true);
	pick(key);
	Ref<InputEventScreenDrag> drag(new_object<InputEventScreenDrag>());
	drag->set_position(Vector2(50, 50));
	pick(drag);
	EXPECT_EQ(log.lines, (Lines{ "input_event root obj 0" }));
}

TEST_F(ViewportPickingTest, ACanvasLayerMapsThePointIntoItsOwnCanvas) {
	CanvasLayer *layer = make<CanvasLayer>("Layer");
	layer->set_offset(Vector2(100, 0));
	root->add_child(layer);
	root->remove_child(area);
	layer->add_child(area);
	frame();
	pick(motion(Vector2(52, 48)));
	EXPECT_TRUE(log.lines.empty());
	pick(motion(Vector2(152, 48)));
	EXPECT_EQ(log.lines, (Lines{ "mouse_entered", "input_event root obj 0" }));
	layer->remove_child(area);
	free_object(layer);
}

TEST_F(ViewportPickingTest, HandlingAnEventDropsTheHoverState) {
	pick(motion(Vector2(50, 50)));
	log.lines.clear();
	root->set_input_as_handled();
	EXPECT_EQ(log.lines, (Lines{ "mouse_exited" }));
	// The last position is forgotten too: no synthetic motion brings the hover back.
	log.lines.clear();
	frame();
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(ViewportPickingTest, ATouchReleaseForgetsTheStillMouse) {
	pick(motion(Vector2(80, 80)));
	Ref<InputEventMouseButton> release(new_object<InputEventMouseButton>());
	release->set_button_index(1);
	release->set_position(Vector2(80, 80));
	release->set_device(-1);
	pick(release);
	// The area moves under where the pointer was: without a pointer nothing enters.
	area->set_position(Vector2(80, 80));
	frame();
	frame();
	EXPECT_TRUE(log.lines.empty());
}
