// SpriteFrames (names, stored form, which edits emit "changed", refused speeds) and
// AnimatedSprite (frame stepping, signal order, bounded steps, drawing rectangles).

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "scene/2d/animated_sprite.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"
#include "tests/test_utils.h"

namespace {

// Receiver that appends one string per signal, so a test can compare both how many signals arrived
// and the order in which different signals came. connect() takes the handler by name, so a handler
// has to be bound in register_methods before a test can use it.
class FramesSignalLog : public Object {
	ZARVO_CLASS(FramesSignalLog, Object);

protected:
	static void register_methods() {
		ClassDB::bind_method("on_changed", &FramesSignalLog::on_changed);
		ClassDB::bind_method("on_frame_changed", &FramesSignalLog::on_frame_changed);
		ClassDB::bind_method("on_finished", &FramesSignalLog::on_finished);
	}

public:
	std::vector<std::string> events;
	void on_changed() { events.push_back("changed"); }
	void on_frame_changed() { events.push_back("frame_changed"); }
	void on_finished() { events.push_back("animation_finished"); }
};

class AnimatedSpriteTest : public CanvasGeometryFixture {
protected:
	static void SetUpTestSuite() {
		// Each class is looked up before it is registered, so a class that is already in the
		// registry when this suite starts is not registered a second time.
		if (!ClassDB::class_exists("FramesSignalLog")) {
			ClassDB::register_class<FramesSignalLog>();
		}
		if (!ClassDB::class_exists("ProbeTexture")) {
			ClassDB::register_class<ProbeTexture>();
		}
	}

	// Fills the "default" animation that a new SpriteFrames already has. The speed goes through
	// the checked setter, so p_fps must be a value the setter accepts, or the animation stays at 5
	// fps. The odd 15 x 9 size puts the centred corner on half texels, which the drawing test
	// relies on.
	static Ref<SpriteFrames> frames_with(int p_count, float p_fps, bool p_loop) {
		Ref<SpriteFrames> frames;
		frames.create_new();
		for (int i = 0; i < p_count; i++) {
			frames->add_frame("default", ProbeTexture::make(15, 9));
		}
		frames->set_animation_speed("default", p_fps);
		frames->set_animation_loop("default", p_loop);
		return frames;
	}
};

TEST_F(AnimatedSpriteTest, NamesSortByCodePointAndNewResourceHasDefault) {
	Ref<SpriteFrames> frames;
	frames.create_new();
	PoolStringArray names = frames->get_animation_names();
	ASSERT_EQ(names.size(), 1);
	EXPECT_EQ(names[0], "default");
	EXPECT_EQ(frames->get_animation_speed("default"), 5.0);
	EXPECT_TRUE(frames->get_animation_loop("default"));
	// With "default" gone, only the three names added below remain. They go in as b, B, a and come
	// out as B, a, b: upper case has the lower code points, so this is neither insertion order nor
	// a case-blind sort.
	frames->remove_animation("default");
	frames->add_animation("b");
	frames->add_animation("B");
	frames->add_animation("a");
	names = frames->get_animation_names();
	ASSERT_EQ(names.size(), 3);
	EXPECT_EQ(names[0], "B");
	EXPECT_EQ(names[1], "a");
	EXPECT_EQ(names[2], "b");
}

TEST_F(AnimatedSpriteTest, OnlyFrameInsertionRemovalAndClearEmitChanged) {
	Ref<SpriteFrames> frames;
	frames.create_new();
	FramesSignalLog *log = new_object<FramesSignalLog>();
	frames->connect("changed", log, "on_changed");
	Ref<Texture> a = ProbeTexture::make(1, 1);
	Ref<Texture> b = ProbeTexture::make(2, 2);
	// The three insertions leave b, a, a and account for the three events counted below. Index 3
	// is then one past the end, and reading it gives a null frame without a crash.
	frames->add_frame("default", a);
	frames->add_frame("default", b, 0); // Inserted in front.
	frames->add_frame("default", a, 7); // Past the end: appended.
	EXPECT_EQ(frames->get_frame("default", 0), b);
	EXPECT_EQ(frames->get_frame_count("default"), 3);
	EXPECT_TRUE(frames->get_frame("default", 3).is_null());
	frames->set_frame("default", 3, b); // Past the end: ignored, no report.
	// Adding, renaming and changing the loop flag must all leave the event count at 3.
	frames->add_animation("walk");
	frames->rename_animation("walk", "run");
	frames->set_animation_loop("run", false);
	EXPECT_EQ(log->events.size(), 3u);
	{
		ReportCapture capture;
		frames->remove_frame("default", 9);
		EXPECT_EQ(capture.last().condition, "Index p_index = 9 is out of bounds (size() = 3).");
		frames->remove_frame("nothing", 0);
		EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true.");
		// The target name is looked up without regard to the source, so renaming an animation to
		// its own name is reported as a clash and is not a silent no-op.
		frames->rename_animation("run", "run");
		EXPECT_EQ(capture.last().condition, "Condition \"animations.has(p_next)\" is true.");
	}
	// The refused index still emits; the missing name does not.
	EXPECT_EQ(log->events.size(), 4u);
	// "run" never received a frame, yet clearing it still emits. clear_all, by contrast, adds no
	// event.
	frames->clear("run");
	EXPECT_EQ(log->events.size(), 5u);
	frames->clear_all();
	EXPECT_EQ(log->events.size(), 5u);
	free_object(log);
}

TEST_F(AnimatedSpriteTest, SpeedsThatCannotBeSteppedAreRefused) {
	Ref<SpriteFrames> frames;
	frames.create_new();
	ReportCapture capture;
	// 1e39 is a finite double, but too large for the float the speed is kept in.
	const double bad[] = { -1.0, std::nan(""), INFINITY, 1e39 };
	for (double fps : bad) {
		frames->set_animation_speed("default", fps);
		EXPECT_EQ(frames->get_animation_speed("default"), 5.0) << fps;
	}
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_fps < 0\" is true.");
	EXPECT_EQ(capture.last().condition, "Condition \"!std::isfinite(float(p_fps))\" is true.");
	EXPECT_EQ(capture.count(), 4u);
	// Zero is the lowest speed the setter accepts, and it is stored as given.
	frames->set_animation_speed("default", 0.0);
	EXPECT_EQ(frames->get_animation_speed("default"), 0.0);

	Array stored;
	Dictionary d;
	d["name"] = "walk";
	// A refused speed does not drop the entry: "walk" still loads with its loop flag and both
	// frames, and keeps the default 5 fps.
	d["speed"] = -3.0;
	d["loop"] = 0;
	Array list;
	list.push_back(ProbeTexture::make(1, 1));
	list.push_back(Variant(7)); // Not a texture: kept as a null frame.
	d["frames"] = list;
	stored.push_back(d);
	// This entry has a name but no speed, so the loader reports it and goes on to the next one,
	// leaving no "broken" animation behind.
	Dictionary broken;
	broken["name"] = "broken";
	stored.push_back(broken);
	frames->_set_animations(stored);
	// Loading replaces the whole set, so even "default" disappears when the stored array does not
	// list it.
	EXPECT_FALSE(frames->has_animation("default"));
	EXPECT_FALSE(frames->has_animation("broken"));
	EXPECT_TRUE(capture.has_condition("Condition \"!d.has(\"speed\")\" is true. Continuing."));
	EXPECT_EQ(frames->get_animation_speed("walk"), 5.0);
	EXPECT_FALSE(frames->get_animation_loop("walk"));
	EXPECT_EQ(frames->get_frame_count("walk"), 2);
	EXPECT_TRUE(frames->get_frame("walk", 1).is_null());

	// A stored speed the float cannot hold is refused on load as the setter refuses it.
	d["speed"] = 1e39;
	stored.clear();
	stored.push_back(d);
	frames->_set_animations(stored);
	EXPECT_EQ(frames->get_animation_speed("walk"), 5.0);
}

TEST_F(AnimatedSpriteTest, NormalMapsSurviveAStoreAndLoad) {
	Ref<SpriteFrames> frames;
	frames.create_new();
	frames->add_animation("walk");
	// The link between the two animations is the name alone: get_normal_frame("walk", 0) answers
	// frame 0 of "walk_normal". Storing both animations under their names is therefore enough to
	// bring the normal maps back.
	frames->add_animation("walk_normal");
	Ref<Texture> colour = ProbeTexture::make(4, 4);
	Ref<Texture> normal = ProbeTexture::make(4, 4);
	frames->add_frame("walk", colour);
	frames->add_frame("walk_normal", normal);
	EXPECT_EQ(frames->get_normal_frame("walk", 0), normal);

	Ref<SpriteFrames> loaded;
	loaded.create_new();
	loaded->_set_animations(frames->_get_animations());
	// The count is "default", "walk" and "walk_normal"; the "default" that the new resource
	// started with is not doubled.
	EXPECT_EQ(loaded->get_animation_names().size(), 3);
	EXPECT_EQ(loaded->get_frame("walk", 0), colour);
	EXPECT_EQ(loaded->get_normal_frame("walk", 0), normal);
	EXPECT_TRUE(loaded->get_normal_frame("walk", 1).is_null());
}

TEST_F(AnimatedSpriteTest, LongStepAdvancesSeveralFramesAndKeepsTheRest) {
	AnimatedSprite *sprite = make_node<AnimatedSprite>("sprite");
	root->add_child(sprite);
	FramesSignalLog *log = new_object<FramesSignalLog>();
	sprite->set_sprite_frames(frames_with(3, 5.0f, true));
	sprite->connect("frame_changed", log, "on_frame_changed");
	sprite->connect("animation_finished", log, "on_finished");
	sprite->play();
	EXPECT_FLOAT_EQ(sprite->get_frame_time_left(), 0.2f);
	// At 5 fps a frame lasts 0.2 s. The 0.5 s step uses 0.2 for frame 0 and 0.2 for frame 1, then
	// takes the last 0.1 from frame 2, leaving 0.1. As 0.2 has no exact binary form, the remainder
	// is compared with a tolerance.
	tree->idle(0.5f);
	EXPECT_EQ(sprite->get_frame(), 2);
	EXPECT_NEAR(sprite->get_frame_time_left(), 0.1f, 1e-6);
	EXPECT_EQ(log->events, (std::vector<std::string>{ "frame_changed", "frame_changed" }));

	sprite->queue_delete();
	free_object(log);
}

TEST_F(AnimatedSpriteTest, StepEndingOnABoundaryAdvancesAtTheNextStep) {
	AnimatedSprite *sprite = make_node<AnimatedSprite>("sprite");
	root->add_child(sprite);
	FramesSignalLog *log = new_object<FramesSignalLog>();
	sprite->set_sprite_frames(frames_with(2, 4.0f, true));
	sprite->connect("frame_changed", log, "on_frame_changed");
	sprite->connect("animation_finished", log, "on_finished");
	sprite->play();
	// At 4 fps a frame lasts 0.25 s, which a float holds exactly, so exact comparison works here.
	// The step uses up frames 0 and 1 and stops with 0 left, still on frame 1. The wrap to frame 0
	// waits for the next step, whose 0.125 s then leaves 0.125.
	tree->idle(0.5f);
	EXPECT_EQ(sprite->get_frame(), 1);
	EXPECT_EQ(sprite->get_frame_time_left(), 0.0f);
	log->events.clear();
	tree->idle(0.125f);
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_EQ(sprite->get_frame_time_left(), 0.125f);
	EXPECT_EQ(log->events, (std::vector<std::string>{ "animation_finished", "frame_changed" }));

	// Backwards from frame 0 with no name given: the first step meets the start as the end.
	sprite->stop();
	sprite->play(StringName(), true);
	EXPECT_EQ(sprite->get_frame(), 0);
	log->events.clear();
	tree->idle(0.25f);
	tree->idle(0.125f);
	// Going backwards from frame 0 wraps to the last frame, 1, and as in forward play
	// "animation_finished" comes before "frame_changed".
	EXPECT_EQ(sprite->get_frame(), 1);
	EXPECT_EQ(log->events, (std::vector<std::string>{ "animation_finished", "frame_changed" }));
	free_object(log);
}

// A negative idle step consumes no frame time: a frame whose time ran out still takes
// its one step, whatever the step's size, and the rest of the step goes to the timer.
TEST_F(AnimatedSpriteTest, NegativeStepsTakeTheOneDueStepAndNoMore) {
	for (float step : { -0.1f, -1.0f, -1e20f, -INFINITY }) {
		AnimatedSprite *sprite = make_node<AnimatedSprite>("sprite");
		root->add_child(sprite);
		FramesSignalLog *log = new_object<FramesSignalLog>();
		sprite->set_sprite_frames(frames_with(3, 4.0f, true));
		sprite->connect("frame_changed", log, "on_frame_changed");
		sprite->play();
		// Uses up frame 0 exactly, so the advance to frame 1 is due but not yet taken when the
		// negative step arrives.
		tree->idle(0.25f);
		ASSERT_EQ(sprite->get_frame(), 0);
		ASSERT_EQ(sprite->get_frame_time_left(), 0.0f);
		tree->idle(step);
		EXPECT_EQ(sprite->get_frame(), 1) << step;
		// The new frame starts with 0.25 s and the negative step is subtracted from that: a step
		// of -0.1 leaves 0.35, and -INFINITY leaves an infinite timer.
		EXPECT_EQ(sprite->get_frame_time_left(), 0.25f - step) << step;
		EXPECT_EQ(log->events, (std::vector<std::string>{ "frame_changed" })) << step;
		// With time left on the timer a negative step only adds to it.
		tree->idle(step);
		EXPECT_EQ(sprite->get_frame(), 1) << step;
		sprite->queue_delete();
		tree->idle(0.0f);
		free_object(log);
	}
}

TEST_F(AnimatedSpriteTest, NonLoopingEndFinishesOnceThenKeepsEmittingFrames) {
	AnimatedSprite *sprite = make_node<AnimatedSprite>("sprite");
	root->add_child(sprite);
	FramesSignalLog *log = new_object<FramesSignalLog>();
	sprite->set_sprite_frames(frames_with(2, 8.0f, false));
	// Starts on the last of the two frames, and before the signals are connected, so this jump is
	// not logged.
	sprite->set_frame(1);
	sprite->connect("frame_changed", log, "on_frame_changed");
	sprite->connect("animation_finished", log, "on_finished");
	sprite->play();
	// Each frame lasts 0.125 s. The first step only empties the timer. The second meets the end
	// and emits both signals, emptying the timer again. The third meets the end once more but
	// emits just "frame_changed", and the sprite still counts as playing.
	tree->idle(0.125f);
	tree->idle(0.125f);
	tree->idle(0.0625f);
	EXPECT_EQ(sprite->get_frame(), 1);
	EXPECT_EQ(log->events, (std::vector<std::string>{ "animation_finished", "frame_changed", "frame_changed" }));
	EXPECT_TRUE(sprite->is_playing());
	// Stopping and playing again arms "animation_finished" for one more emission.
	sprite->stop();
	sprite->play();
	log->events.clear();
	tree->idle(0.125f);
	tree->idle(0.0625f);
	EXPECT_EQ(log->events, (std::vector<std::string>{ "animation_finished", "frame_changed" }));
	sprite->queue_delete();
	free_object(log);
}

TEST_F(AnimatedSpriteTest, StepsThatCannotConsumeTimeEndWithoutHanging) {
	AnimatedSprite *sprite = make_node<AnimatedSprite>("sprite");
	root->add_child(sprite);
	Ref<SpriteFrames> frames = frames_with(4, 5.0f, true);
	sprite->set_sprite_frames(frames);
	sprite->play();

	// A stored speed that no setter would take: negative.
	Array stored = frames->_get_animations();
	Dictionary d = stored[0];
	d["speed"] = -5.0;
	{
		ReportCapture capture;
		frames->_set_animations(stored);
	}
	frames->add_frame("default", ProbeTexture::make(1, 1)); // Loaded speed was refused: 5 fps.
	sprite->set_speed_scale(1.0f);
	// At 0.2 s a frame, 0.45 s passes two whole frames and 0.05 s of the third, which ends on
	// frame 2.
	tree->idle(0.45f);
	EXPECT_EQ(sprite->get_frame(), 2);

	const float bad_scales[] = { -1.0f, std::nanf(""), INFINITY };
	// A refused scale is stored as 0; the previous 1.0 is not kept, unlike a refused animation
	// speed. At scale 0 a whole second of idle time moves nothing.
	for (float scale : bad_scales) {
		sprite->set_speed_scale(scale);
		EXPECT_EQ(sprite->get_speed_scale(), 0.0f);
		tree->idle(1.0f);
		EXPECT_EQ(sprite->get_frame(), 2);
	}

	// A duration far below the resolution of the remaining time: each idle step still
	// ends, after at most one frame per whole duration.
	frames->set_animation_speed("default", 1e30);
	sprite->set_speed_scale(1e8f);
	tree->idle(1.0f);
	EXPECT_GE(sprite->get_frame(), 0);
	sprite->queue_delete();
}

TEST_F(AnimatedSpriteTest, DrawsWholeTexelsButAnswersTheFloatRect) {
	AnimatedSprite *sprite = make_node<AnimatedSprite>("sprite");
	root->add_child(sprite);
	EXPECT_EQ(sprite->get_local_rect(), Rect2());
	sprite->set_sprite_frames(frames_with(1, 5.0f, true));
	sprite->set_flip_h(true);
	vs->calls.clear();
	queue->flush();
	// Centring 15 x 9 gives a corner at (-7.5, -4.5), which is drawn at (-7, -4). The flip appears
	// as a negative width in the draw call only; the local rectangle keeps the half texels and a
	// positive width.
	EXPECT_EQ(vs->with("texture_rect_region"), std::vector<std::string>{ "texture_rect_region [(-7 -4) (-15 9)] [(0 0) (15 9)] true" });
	EXPECT_EQ(sprite->get_local_rect(), Rect2(-7.5f, -4.5f, 15, 9));
	// A texture without size answers a 1 x 1 rectangle at the origin, so the sprite's rectangle
	// does not become empty.
	sprite->get_sprite_frames()->set_frame("default", 0, ProbeTexture::make(0, 0));
	EXPECT_EQ(sprite->get_local_rect(), Rect2(0, 0, 1, 1));
	sprite->queue_delete();
}

TEST_F(AnimatedSpriteTest, RemovedFramesPullTheShownFrameBack) {
	AnimatedSprite *sprite = make_node<AnimatedSprite>("sprite");
	FramesSignalLog *log = new_object<FramesSignalLog>();
	Ref<SpriteFrames> frames = frames_with(3, 5.0f, true);
	sprite->set_sprite_frames(frames);
	sprite->set_frame(2);
	sprite->connect("frame_changed", log, "on_frame_changed");
	// Frame 2 no longer exists, so the sprite falls back to the new last index, 1, and emits once.
	// No idle step runs in this test: the change in the resource alone triggers it.
	frames->remove_frame("default", 2);
	EXPECT_EQ(sprite->get_frame(), 1);
	EXPECT_EQ(log->events.size(), 1u);
	{
		ReportCapture capture;
		sprite->set_animation("missing");
		EXPECT_EQ(capture.last().condition,
				"Condition \"frames->get_animation_names().find(p_animation) == -1\" is true.");
	}
	// The sprite never joined the tree, so it is freed directly and not queued for deletion.
	free_object(sprite);
	free_object(log);
}

} // namespace
