// Visibility notifiers and enablers: the order of the screen and viewport signals, one
// screen signal for several viewports, and the nodes an enabler pauses and restores.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/visibility_enabler_2d.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/animation/animation_player.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

// Records the notifier's signals as "name" or "name viewport-name".
class VisibilityRecorder : public Object {
	ZARVO_CLASS(VisibilityRecorder, Object);

protected:
	static void register_methods() {
		ClassDB::bind_method("on_screen", &VisibilityRecorder::on_screen);
		ClassDB::bind_method("on_viewport", &VisibilityRecorder::on_viewport);
	}

public:
	Lines events;
	void on_screen(const String &p_what) { events.push_back(p_what.utf8().get_data()); }
	void on_viewport(Object *p_viewport, const String &p_what) {
		Node *node = Object::cast_to<Node>(p_viewport);
		events.push_back(std::string(p_what.utf8().get_data()) + " " + String(node->get_name()).utf8().get_data());
	}
	void watch(VisibilityNotifier2D *p_notifier) {
		for (const char *signal : { "screen_entered", "screen_exited" }) {
			Vector<Variant> binds;
			binds.push_back(String(signal));
			p_notifier->connect(signal, this, "on_screen", binds);
		}
		for (const char *signal : { "viewport_entered", "viewport_exited" }) {
			Vector<Variant> binds;
			binds.push_back(String(signal));
			p_notifier->connect(signal, this, "on_viewport", binds);
		}
	}
};

class Visibility2DTest : public CanvasItemFixture {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<VisibilityRecorder>();
		ClassDB::register_class<AnimationPlayer>();
	}
	VisibilityRecorder *recorder = nullptr;

	void SetUp() override {
		CanvasItemFixture::SetUp();
		root->set_size(Size2(1000, 600));
		recorder = new_object<VisibilityRecorder>();
	}
	void TearDown() override {
		free_object(recorder);
		CanvasItemFixture::TearDown();
	}
	void frame() { tree->idle(1.0f / 60.0f); }
};

} // namespace

TEST_F(Visibility2DTest, ScreenSignalsWrapTheViewportOnesOncePerScreen) {
	Viewport *second = make_node<Viewport>("Second");
	second->set_size(Size2(100, 100));
	second->set_world_2d(root->find_world_2d());
	root->add_child(second);

	VisibilityNotifier2D *notifier = make_node<VisibilityNotifier2D>("Notifier");
	notifier->set_position(Vector2(50, 50));
	recorder->watch(notifier);
	root->add_child(notifier);
	EXPECT_TRUE(recorder->events.empty()); // Nothing until the world updates.
	frame();
	EXPECT_TRUE(notifier->is_on_screen());
	// One screen signal first, then a viewport signal for each viewport, in the world's order.
	ASSERT_EQ(recorder->events.size(), 3u);
	EXPECT_EQ(recorder->events[0], "screen_entered");
	Lines viewports = { recorder->events[1], recorder->events[2] };
	std::sort(viewports.begin(), viewports.end());
	EXPECT_EQ(viewports, (Lines{ "viewport_entered Second", "viewport_entered root" }));
	recorder->events.clear();

	notifier->set_position(Vector2(500, 300)); // Only the root sees it now.
	frame();
	EXPECT_EQ(recorder->events, (Lines{ "viewport_exited Second" }));
	recorder->events.clear();

	root->remove_child(notifier); // Leaving reports every remaining exit.
	EXPECT_EQ(recorder->events, (Lines{ "viewport_exited root", "screen_exited" }));
	EXPECT_FALSE(notifier->is_on_screen());

	recorder->events.clear();
	notifier->set_rect(Rect2(0, 0, 4, 4)); // Outside the tree: stored only.
	EXPECT_EQ(notifier->get_rect(), Rect2(0, 0, 4, 4));
	EXPECT_TRUE(recorder->events.empty());
	free_object(notifier);
	free_object(second);
}

// A transform change reaches a notifier outside the tree too (a script sends it, a forced
// update sends it): with no world to tell, it waits for the tree.
TEST_F(Visibility2DTest, ATransformChangeOutsideTheTreeWaitsForTheTree) {
	VisibilityNotifier2D *notifier = make_node<VisibilityNotifier2D>("Notifier");
	recorder->watch(notifier);
	const Variant what = int(CanvasItem::NOTIFICATION_TRANSFORM_CHANGED);
	const Variant *args[] = { &what };
	Variant::CallError error;
	notifier->call("notification", args, 1, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	notifier->force_update_transform();
	EXPECT_TRUE(recorder->events.empty());
	root->add_child(notifier);
	frame();
	EXPECT_EQ(recorder->events, (Lines{ "screen_entered", "viewport_entered root" }));
	root->remove_child(notifier);
	free_object(notifier);
}

TEST_F(Visibility2DTest, EnablerPausesSpritesAndRestoresTheirOwnState) {
	Node2D *scene = make_node<Node2D>("Scene");
	AnimatedSprite *running = make_node<AnimatedSprite>("Running");
	AnimatedSprite *stopped = make_node<AnimatedSprite>("Stopped");
	running->play(StringName(), true);
	scene->add_child(running);
	scene->add_child(stopped);
	VisibilityEnabler2D *enabler = make_node<VisibilityEnabler2D>("Enabler");
	enabler->set_position(Vector2(5000, 5000));
	scene->add_child(enabler);
	root->add_child(scene);
	EXPECT_FALSE(running->is_playing()); // Paused from the start.
	enabler->set_position(Vector2(100, 100));
	frame();
	EXPECT_TRUE(enabler->is_on_screen());
	EXPECT_TRUE(running->is_playing());
	EXPECT_TRUE(running->is_playing_backwards()); // Its own direction, not forwards.
	EXPECT_FALSE(stopped->is_playing()); // A stopped sprite stays stopped.

	enabler->set_position(Vector2(5000, 5000));
	frame();
	EXPECT_FALSE(running->is_playing());
	scene->remove_child(running); // Leaving while off screen resumes it.
	EXPECT_TRUE(running->is_playing());
	free_object(running);
	{
		ReportCapture capture;
		enabler->_node_removed(scene); // Never collected.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!nodes.has(p_node)\" is true.");
	}
	free_object(scene);
}

TEST_F(Visibility2DTest, EnablerPausesAnimationPlayersOffScreen) {
	Node2D *scene = make_node<Node2D>("Scene");
	AnimationPlayer *player = make_node<AnimationPlayer>("Player");
	scene->add_child(player);
	VisibilityEnabler2D *enabler = make_node<VisibilityEnabler2D>("Enabler");
	enabler->set_position(Vector2(5000, 5000));
	scene->add_child(enabler);
	root->add_child(scene);
	EXPECT_FALSE(player->is_active());
	enabler->set_position(Vector2(100, 100));
	frame();
	ASSERT_TRUE(enabler->is_on_screen());
	EXPECT_TRUE(player->is_active());
	enabler->set_position(Vector2(5000, 5000));
	frame();
	EXPECT_FALSE(player->is_active());
	scene->remove_child(player); // Leaving while off screen makes it active again.
	EXPECT_TRUE(player->is_active());
	free_object(player);
	free_object(scene);
}

TEST_F(Visibility2DTest, EnablerFlagsAreIndexChecked) {
	VisibilityEnabler2D *enabler = make_node<VisibilityEnabler2D>("Enabler");
	const bool defaults[] = { true, true, true, false, false, true };
	for (int i = 0; i < VisibilityEnabler2D::ENABLER_MAX; i++) {
		EXPECT_EQ(enabler->is_enabler_enabled(i), defaults[i]) << i;
	}
	{
		ReportCapture capture;
		enabler->set_enabler(-1, true);
		EXPECT_FALSE(enabler->is_enabler_enabled(6));
		EXPECT_EQ(capture.count(), 2u);
	}
	free_object(enabler);
}
