// VisibilityNotifier and VisibilityEnabler: the signal order as cameras start and stop
// seeing the box, and bodies put to sleep off screen and given back their own state.

#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/animation/animation_player.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

// Records the names of the notifier's signals in the order they arrive, so that tests can compare
// whole sequences. The fixture makes one log per test, and listen() connects the four signals of a
// notifier to the log's methods of the same names. Tests move a notifier or enabler in front of or
// behind a camera and call frame() to have visibility worked out again, whereas entering and
// leaving the tree takes effect at once. The enabler tests read the state of the controlled nodes
// directly and leave the log unused.
class VisibilityLog : public Object {
	ZARVO_CLASS(VisibilityLog, Object);

protected:
	static void register_methods() {
		ClassDB::bind_method("screen_entered", &VisibilityLog::screen_entered);
		ClassDB::bind_method("screen_exited", &VisibilityLog::screen_exited);
		ClassDB::bind_method("camera_entered", &VisibilityLog::camera_entered);
		ClassDB::bind_method("camera_exited", &VisibilityLog::camera_exited);
	}

public:
	std::vector<std::string> events;
	void screen_entered() { events.push_back("screen_entered"); }
	void screen_exited() { events.push_back("screen_exited"); }
	void camera_entered(Object *) { events.push_back("camera_entered"); }
	void camera_exited(Object *) { events.push_back("camera_exited"); }
};

class VisibilityNotifierTest : public PhysicsNodeFixture {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<Camera>();
		ClassDB::register_class<VisibilityNotifier>();
		ClassDB::register_class<VisibilityEnabler>();
		ClassDB::register_class<VisibilityLog>();
		ClassDB::register_class<AnimationPlayer>();
	}
	VisibilityLog *log = nullptr;
	void SetUp() override {
		// The base comes first because it provides root; TearDown frees the log before the base
		// goes.
		PhysicsNodeFixture::SetUp();
		root->set_size(Size2(200, 100));
		log = new_object<VisibilityLog>();
	}
	void TearDown() override {
		free_object(log);
		PhysicsNodeFixture::TearDown();
	}
	void listen(VisibilityNotifier *p_notifier) {
		// One string serves as both signal and method name, so the bound names must stay equal to
		// the signal names.
		for (const char *s : { "screen_entered", "screen_exited", "camera_entered", "camera_exited" }) {
			p_notifier->connect(s, log, s);
		}
	}
};

TEST_F(VisibilityNotifierTest, ScreenBeforeCameraOnEntryAndReversedOnExit) {
	Camera *camera = make<Camera>("camera", root);
	VisibilityNotifier *n = make<VisibilityNotifier>("n");
	EXPECT_EQ(n->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	listen(n);
	// The default box reaches one unit each way, so it now spans z = -6 to -4, ahead of a camera
	// that looks down -z from the origin.
	n->set_translation(Vector3(0, 0, -5));
	root->add_child(n);
	EXPECT_FALSE(n->is_on_screen()); // until the next pass
	frame();
	EXPECT_TRUE(n->is_on_screen());
	EXPECT_EQ(log->events, (std::vector<std::string>{ "screen_entered", "camera_entered" }));
	log->events.clear();
	n->set_translation(Vector3(0, 0, 5)); // behind the camera
	frame();
	EXPECT_FALSE(n->is_on_screen());
	EXPECT_EQ(log->events, (std::vector<std::string>{ "camera_exited", "screen_exited" }));

	// Leaving the tree while seen: the exits come before it has left.
	n->set_translation(Vector3(0, 0, -5));
	frame();
	log->events.clear();
	// No frame() follows: the removal itself must emit the exits.
	root->remove_child(n);
	EXPECT_EQ(log->events, (std::vector<std::string>{ "camera_exited", "screen_exited" }));
	{
		ReportCapture capture;
		// The camera was already dropped by the removal, so a second exit must be reported instead
		// of erasing an entry that is not there.
		n->_exit_camera(camera);
		EXPECT_TRUE(capture.has_condition("Condition \"!cameras.has(p_camera)\" is true."));
	}
	free_object(n);
	root->remove_child(camera);
	free_object(camera);
}

TEST_F(VisibilityNotifierTest, EnablerSleepsItsBodiesOffScreenAndGivesBackTheirState) {
	Camera *camera = make<Camera>("camera", root);
	Spatial *scene = make<Spatial>("scene");
	RigidBody *awake = make<RigidBody>("awake", scene);
	RigidBody *asleep = make<RigidBody>("asleep", scene);
	// Set before the enabler enters the tree, so this is the state it has to remember and give
	// back.
	asleep->set_sleeping(true);
	StaticBody *wall = make<StaticBody>("wall", scene);
	VisibilityEnabler *e = make<VisibilityEnabler>("e", scene);
	e->set_translation(Vector3(0, 0, 50)); // behind the camera: off screen
	root->add_child(scene);
	// The two rigid bodies count and the static wall does not. Both are asleep without a frame(),
	// since the enabler starts off screen.
	EXPECT_EQ(e->get_controlled_count(), 2);
	EXPECT_TRUE(awake->is_sleeping());
	EXPECT_TRUE(asleep->is_sleeping());

	e->set_translation(Vector3(0, 0, -5));
	frame();
	ASSERT_TRUE(e->is_on_screen());
	EXPECT_FALSE(awake->is_sleeping());
	EXPECT_TRUE(asleep->is_sleeping()); // asleep before: stays asleep

	e->set_translation(Vector3(0, 0, 50));
	frame();
	EXPECT_TRUE(awake->is_sleeping());

	// A body leaving while off screen leaves awake and is forgotten.
	scene->remove_child(awake);
	EXPECT_FALSE(awake->is_sleeping());
	EXPECT_EQ(e->get_controlled_count(), 1);
	free_object(awake); // freed while the enabler still lives: never touched again
	{
		ReportCapture capture;
		// Index 2 is past the last switch and -1 is before the first: each call makes one report,
		// and the getter falls back to false.
		e->set_enabler(2, true);
		EXPECT_FALSE(e->is_enabler_enabled(-1));
		EXPECT_EQ(capture.count(), 2u);
	}
	root->remove_child(scene);
	// The enabler left together with the scene, and that drops the body it still held.
	EXPECT_EQ(e->get_controlled_count(), 0);
	(void)wall;
	free_object(scene);
	root->remove_child(camera);
	free_object(camera);
}

// Players are paused off screen and made active on screen, whatever they were before; with
// the switch off, state changes leave them alone.
TEST_F(VisibilityNotifierTest, EnablerPausesAnimationPlayersOffScreen) {
	Camera *camera = make<Camera>("camera", root);
	Spatial *scene = make<Spatial>("scene");
	AnimationPlayer *player = make<AnimationPlayer>("player", scene);
	AnimationPlayer *idle = make<AnimationPlayer>("idle", scene);
	idle->set_active(false);
	VisibilityEnabler *e = make<VisibilityEnabler>("e", scene);
	e->set_translation(Vector3(0, 0, 50));
	root->add_child(scene);
	// The idle player is counted too: being inactive does not exempt a player from control.
	EXPECT_EQ(e->get_controlled_count(), 2);
	EXPECT_FALSE(player->is_active());
	EXPECT_FALSE(idle->is_active());

	e->set_translation(Vector3(0, 0, -5));
	frame();
	ASSERT_TRUE(e->is_on_screen());
	EXPECT_TRUE(player->is_active());
	EXPECT_TRUE(idle->is_active()); // inactive before, active now

	e->set_translation(Vector3(0, 0, 50));
	frame();
	EXPECT_FALSE(player->is_active());

	// Switched off while the player is paused, so coming back on screen does not wake it: it keeps
	// the state it had at that moment.
	e->set_enabler(VisibilityEnabler::ENABLER_PAUSE_ANIMATIONS, false);
	e->set_translation(Vector3(0, 0, -5));
	frame();
	EXPECT_FALSE(player->is_active());

	root->remove_child(scene);
	free_object(scene);
	root->remove_child(camera);
	free_object(camera);
}

} // namespace
