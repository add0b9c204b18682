/*
 * Checks how a Timer counts down, fires and reports its state, first on its own and then under a
 * running SceneTree. A test environment registers the classes once for the whole run and clears
 * them at the end. The detached tests own their timer and free it by hand, while the in-tree
 * fixture builds a fresh tree per test and feeds it time through idle() or iteration(). A tick
 * goes from the tree to the timer, whose signal calls the watcher; the watcher records the timer's
 * state and may call back into it through a hook.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "tests/test_utils.h"

namespace {

// Counts "timeout" emissions and records what the timer looked like when each arrived.
class TimerWatcher : public Object {
	ZARVO_CLASS(TimerWatcher, Object);

protected:
	// The signal finds its handler by name, so this binding is what lets SetUp connect "timeout"
	// to "on_timeout".
	static void register_methods() {
		ClassDB::bind_vararg_method<TimerWatcher>("on_timeout", &TimerWatcher::on_timeout, MethodSignature("on_timeout"));
	}

public:
	// Must be set before the first emission, because on_timeout reads through it without a null
	// check. The watcher does not own it.
	Timer *timer = nullptr;
	int count = 0;
	// Grows by one entry per emission, in step with left_at_timeout, so index i in both describes
	// the same timeout.
	std::vector<bool> stopped_at_timeout;
	std::vector<double> left_at_timeout;
	// Optional reaction to a timeout; an empty function is skipped.
	std::function<void()> hook;

	// The state is recorded before the hook runs, so a hook that restarts the timer cannot alter
	// what was seen on arrival.
	Variant on_timeout(const Variant **, int, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		count++;
		stopped_at_timeout.push_back(timer->is_stopped());
		left_at_timeout.push_back(timer->get_time_left());
		if (hook) {
			hook();
		}
		return Variant();
	}
};

class TimerEnvironment : public ::testing::Environment {
public:
	// Runs once before the first test. The classes are registered along their inheritance, Object
	// before Node before Timer, ahead of any new_object call in the tests.
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Timer>();
		ClassDB::register_class<TimerWatcher>();
		// Unnamed and clashing children get numbered names, as after the scene registration.
		Node::init_node_hrcr();
		// A first tree registers its own classes and interns its names: done here, so that no
		// test is charged with what stays for the whole run.
		SceneTree *warm_up = new_object<SceneTree>();
		// The throwaway tree goes through a whole life, with one physics step and one idle frame
		// of zero length, so that whatever is set up on first use in either path is set up here.
		warm_up->post_initialize();
		warm_up->init();
		warm_up->iteration(0.0f);
		warm_up->idle(0.0f);
		warm_up->finish();
		free_object(warm_up);
	}
	// Clearing the registry twice is harmless, so every scene test file may do it.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// Initialising this constant is what registers the environment, before main runs the tests.
// GoogleTest takes ownership of the object and deletes it, so nothing here may free it.
const ::testing::Environment *const timer_environment = ::testing::AddGlobalTestEnvironment(new TimerEnvironment);

// The caller owns the result and must free it with free_object, unless it hands the timer to a
// tree, which then frees it.
Timer *make_timer() {
	Timer *timer = new_object<Timer>();
	timer->post_initialize();
	return timer;
}

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

TEST(TimerDetached, ANewTimerIsStoppedWithItsDefaults) {
	Timer *timer = make_timer();
	EXPECT_TRUE(timer->is_stopped());
	EXPECT_EQ(timer->get_time_left(), 0.0f);
	EXPECT_EQ(timer->get_wait_time(), 1.0f);
	EXPECT_EQ(timer->get_timer_process_mode(), Timer::TIMER_PROCESS_IDLE);
	EXPECT_FALSE(timer->is_one_shot());
	EXPECT_FALSE(timer->has_autostart());
	EXPECT_FALSE(timer->is_paused());
	EXPECT_FALSE(timer->is_processing_internal());
	EXPECT_FALSE(timer->is_physics_processing_internal());
	free_object(timer);
}

TEST(TimerDetached, RefusedCallsReportAndChangeNothing) {
	Timer *timer = make_timer();
	// 2.0 differs from the default of 1.0, so the checks below can tell a kept value from one
	// reset to the default.
	timer->set_wait_time(2.0f);
	// Zero is tried as well as a negative number because the condition is "<= 0": the boundary
	// itself is refused.
	for (float bad : { 0.0f, -1.0f }) {
		ReportCapture capture;
		timer->set_wait_time(bad);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "set_wait_time");
		EXPECT_EQ(capture.last().condition, "Condition \"p_time <= 0\" is true.");
		EXPECT_EQ(timer->get_wait_time(), 2.0f);
	}

	// Outside a tree there is no clock: starting changes neither the period nor the count.
	ReportCapture capture;
	// The tree check has to come before the argument is stored; otherwise the wait time would read
	// 5.0 below although the start was refused.
	timer->start(5.0f);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "start");
	EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true.");
	EXPECT_EQ(timer->get_wait_time(), 2.0f);
	EXPECT_TRUE(timer->is_stopped());
	EXPECT_FALSE(timer->is_processing_internal());
	free_object(timer);
}

TEST(TimerDetached, StopClearsAutostart) {
	Timer *timer = make_timer();
	timer->set_autostart(true);
	timer->set_one_shot(true);
	// On a timer that is not running, stop() still has an effect: it drops a pending autostart,
	// while the one-shot setting survives.
	timer->stop();
	EXPECT_FALSE(timer->has_autostart());
	EXPECT_TRUE(timer->is_one_shot());
	EXPECT_TRUE(timer->is_stopped());
	free_object(timer);
}

TEST(TimerDetached, RegistersItsScriptInterface) {
	EXPECT_EQ(String(ClassDB::get_parent_class("Timer")), String("Node"));
	EXPECT_TRUE(ClassDB::can_instance("Timer"));
	for (const char *method : { "set_wait_time", "get_wait_time", "set_one_shot", "is_one_shot", "set_autostart",
				 "has_autostart", "start", "stop", "set_paused", "is_paused", "is_stopped", "get_time_left",
				 "set_timer_process_mode", "get_timer_process_mode" }) {
		EXPECT_TRUE(ClassDB::has_method("Timer", method, true)) << method;
	}
	MethodBind *start = ClassDB::get_method("Timer", "start");
	ASSERT_NE(start, nullptr);
	ASSERT_EQ(start->get_default_argument_count(), 1);
	// The stored type matters to callers that read the default: it is an integer Variant, although
	// start() also takes fractions such as 2.5.
	EXPECT_EQ(start->get_default_argument(0).get_type(), Variant::INT) << "the default is the integer -1";
	EXPECT_EQ(int(start->get_default_argument(0)), -1);

	EXPECT_TRUE(ClassDB::has_signal("Timer", "timeout"));
	bool found = false;
	EXPECT_EQ(ClassDB::get_integer_constant("Timer", "TIMER_PROCESS_PHYSICS", &found), 0);
	EXPECT_TRUE(found);
	EXPECT_EQ(ClassDB::get_integer_constant("Timer", "TIMER_PROCESS_IDLE", &found), 1);
	EXPECT_TRUE(found);

	struct Expected {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
		uint32_t usage;
	};
	const Expected expected[] = {
		{ "process_mode", Variant::INT, PROPERTY_HINT_ENUM, "Physics,Idle", PROPERTY_USAGE_DEFAULT },
		{ "wait_time", Variant::REAL, PROPERTY_HINT_EXP_RANGE, "0.001,4096,0.001,or_greater", PROPERTY_USAGE_DEFAULT },
		{ "one_shot", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "autostart", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "paused", Variant::BOOL, PROPERTY_HINT_NONE, "", 0 },
		{ "time_left", Variant::REAL, PROPERTY_HINT_NONE, "", 0 },
	};
	Timer *timer = make_timer();
	List<PropertyInfo> properties;
	timer->get_property_list(&properties);
	const List<PropertyInfo>::Element *e = properties.front();
	// Skips the entries listed ahead of Timer's own category. The loop may also run off the end,
	// which leaves e null and is caught by the assertion below.
	while (e && !(e->get().name == "Timer" && e->get().usage == PROPERTY_USAGE_CATEGORY)) {
		e = e->next();
	}
	ASSERT_NE(e, nullptr) << "a category entry \"Timer\" opens the class's properties";
	e = e->next();
	// List and table advance together, so the order of the properties is checked along with their
	// contents. The null check comes first since a short list would otherwise be read past its
	// end.
	for (const Expected &x : expected) {
		ASSERT_NE(e, nullptr) << x.name;
		EXPECT_EQ(text(e->get().name), x.name);
		EXPECT_EQ(e->get().type, x.type) << x.name;
		EXPECT_EQ(e->get().hint, x.hint) << x.name;
		EXPECT_EQ(text(e->get().hint_string), x.hint_string) << x.name;
		EXPECT_EQ(e->get().usage, x.usage) << x.name;
		e = e->next();
	}

	// A scene keeps the four stored properties through the ordinary property write.
	timer->set("process_mode", Timer::TIMER_PROCESS_PHYSICS);
	// 0.25 survives the conversion from double to float unchanged, which allows the exact
	// comparison below.
	timer->set("wait_time", 0.25);
	timer->set("one_shot", true);
	timer->set("autostart", true);
	EXPECT_EQ(timer->get_timer_process_mode(), Timer::TIMER_PROCESS_PHYSICS);
	EXPECT_EQ(timer->get_wait_time(), 0.25f);
	EXPECT_TRUE(timer->is_one_shot());
	EXPECT_TRUE(timer->has_autostart());
	bool valid = true;
	timer->set("time_left", 3.0, &valid);
	EXPECT_EQ(timer->get_time_left(), 0.0f) << "time_left has no setter";
	free_object(timer);
}

// A timer under the root of a running tree, watched by a TimerWatcher; the frames are the
// tree's own, so every tick arrives through the tree's processing groups.
class TimerInTree : public ::testing::Test {
protected:
	SceneTree *tree = nullptr;
	Timer *timer = nullptr;
	TimerWatcher *watcher = nullptr;
	// Tells TearDown who owns the timer: false means the test does, true means it sits under the
	// root and goes with the tree.
	bool added = false;

	// Leaves the timer outside the tree but already connected, so a test can set properties before
	// entry and still see every timeout.
	void SetUp() override {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		timer = make_timer();
		watcher = new_object<TimerWatcher>();
		watcher->timer = timer;
		ASSERT_EQ(timer->connect("timeout", watcher, "on_timeout"), OK);
	}

	// Kept apart from SetUp because entering the tree is an event under test: autostart is acted
	// on at that moment.
	void add() {
		tree->get_root()->add_child(timer);
		added = true;
	}

	// Counts the timeouts of p_frames idle frames of p_step seconds each, one entry a frame.
	std::vector<int> idle_frames(int p_frames, float p_step) {
		std::vector<int> per_frame;
		for (int i = 0; i < p_frames; i++) {
			// Taking the difference per frame makes the result independent of timeouts counted
			// earlier in the same test.
			const int before = watcher->count;
			tree->idle(p_step);
			per_frame.push_back(watcher->count - before);
		}
		return per_frame;
	}

	// A timer that never entered the tree is freed by hand; otherwise finishing the tree frees it.
	// The watcher goes last because the timer's signal is connected to it.
	void TearDown() override {
		if (!added) {
			free_object(timer);
		}
		tree->finish();
		free_object(tree);
		free_object(watcher);
	}
};

TEST_F(TimerInTree, StartTakesAPositiveTimeAsTheWaitTimeAndRestartsThePeriod) {
	add();
	timer->start(2.5f);
	EXPECT_EQ(timer->get_wait_time(), 2.5f);
	EXPECT_EQ(timer->get_time_left(), 2.5f);
	EXPECT_TRUE(timer->is_processing_internal());
	EXPECT_FALSE(timer->is_physics_processing_internal());

	// Each pass takes 1.0 off 2.5, reads 1.5, and restarts. Zero and negative arguments both mean
	// "keep the wait time", so the count returns to 2.5 and the second pass starts like the first.
	for (float again : { 0.0f, -1.0f }) {
		tree->idle(1.0f);
		EXPECT_EQ(timer->get_time_left(), 1.5f);
		timer->start(again);
		EXPECT_EQ(timer->get_wait_time(), 2.5f) << again;
		EXPECT_EQ(timer->get_time_left(), 2.5f) << "a restart begins a whole period";
	}
	EXPECT_EQ(watcher->count, 0);
}

TEST_F(TimerInTree, AutostartStartsAtReadyAndThenReadsFalse) {
	// Both properties are set before add(), since autostart is consumed when the timer becomes
	// ready in the tree.
	timer->set_wait_time(3.0f);
	timer->set_autostart(true);
	add();
	EXPECT_FALSE(timer->has_autostart());
	EXPECT_FALSE(timer->is_stopped());
	EXPECT_EQ(timer->get_time_left(), 3.0f);
	EXPECT_TRUE(timer->is_processing_internal());
}

TEST_F(TimerInTree, AOneShotTimerFiresOnceAlreadyStopped) {
	add();
	timer->set_one_shot(true);
	timer->start(1.0f);
	EXPECT_EQ(idle_frames(2, 0.4f), (std::vector<int>{ 0, 0 }));
	// The count is double precision: the widened 32-bit steps are subtracted exactly.
	EXPECT_FLOAT_EQ(timer->get_time_left(), float(1.0 - 2 * double(0.4f)));
	// About 0.2 is left, so the next step of 0.4 takes the count below zero and fires. The two
	// frames after it stay silent because the timer has stopped itself.
	EXPECT_EQ(idle_frames(3, 0.4f), (std::vector<int>{ 1, 0, 0 }));
	ASSERT_EQ(watcher->stopped_at_timeout.size(), 1u);
	EXPECT_TRUE(watcher->stopped_at_timeout[0]) << "handlers see the timer already stopped";
	EXPECT_TRUE(timer->is_stopped());
	// The last step overshot to about -0.2, but the time left is reported as 0, not as a negative
	// number.
	EXPECT_EQ(timer->get_time_left(), 0.0f);
	EXPECT_FALSE(timer->is_processing_internal());
}

TEST_F(TimerInTree, ARepeatingTimerFiresAtMostOncePerStep) {
	add();
	struct Case {
		float wait;
		float step;
		std::vector<int> per_frame;
		float left_after;
	};
	const Case cases[] = {
		// Exactly 0 is not below 0: the second step fires nothing, the third leaves 0.25.
		{ 0.5f, 0.25f, { 0, 0, 1, 0, 1 }, 0.25f },
		{ 2.0f, 1.0f, { 0, 0, 1 }, 1.0f },
		// A period shorter than the step falls behind and fires once on every step.
		{ 0.1f, 0.25f, { 1, 1, 1, 1 }, 0.0f },
	};
	for (const Case &c : cases) {
		// Starting anew discards the remainder of the case before. In the first case 0.5 goes
		// 0.25, 0, -0.25; that fires, and adding the period gives 0.25. Two more steps reach -0.25
		// and fire again. The lagging case has to stay last, as the checks after the loop rely on
		// its state.
		timer->start(c.wait);
		EXPECT_EQ(idle_frames(int(c.per_frame.size()), c.step), c.per_frame) << c.wait;
		// In the lagging case the count sinks further with every step, by 0.25 less the 0.1 added
		// back: -0.05, -0.2, -0.35, -0.5. What is read is 0.
		EXPECT_FLOAT_EQ(timer->get_time_left(), c.left_after) << c.wait;
		EXPECT_TRUE(timer->is_processing_internal()) << "a repeating timer keeps running";
	}
	// Behind, it reads as stopped although it is running.
	EXPECT_TRUE(timer->is_stopped());
	EXPECT_TRUE(watcher->stopped_at_timeout.back());
}

TEST_F(TimerInTree, AHandlerMayStartAOneShotTimerAgain) {
	add();
	timer->set_one_shot(true);
	timer->start(0.5f);
	// start() without an argument keeps the wait time. Steps of 0.3 take 0.5 to 0.2 and then to
	// -0.1, which fires; the restart begins a full 0.5 without carrying the overshoot, so the
	// pattern repeats.
	watcher->hook = [this]() { timer->start(); };
	EXPECT_EQ(idle_frames(4, 0.3f), (std::vector<int>{ 0, 1, 0, 1 }));
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.5f);
	// The restart made inside the handler must outlast the emission: a timer that switched its
	// processing off after emitting would undo it.
	EXPECT_TRUE(timer->is_processing_internal());
}

TEST_F(TimerInTree, PausingSuspendsTheCountWithoutStoppingIt) {
	add();
	timer->start(1.0f);
	tree->idle(0.25f);
	timer->set_paused(true);
	EXPECT_TRUE(timer->is_paused());
	EXPECT_FALSE(timer->is_stopped());
	EXPECT_FALSE(timer->is_processing_internal());
	// Five frames add up to 1.25 seconds, more than the 0.75 left, so a pause that leaked ticks
	// would show as a timeout.
	EXPECT_EQ(idle_frames(5, 0.25f), (std::vector<int>(5, 0)));
	EXPECT_EQ(timer->get_time_left(), 0.75f);

	timer->set_paused(false);
	EXPECT_TRUE(timer->is_processing_internal());
	tree->idle(0.25f);
	EXPECT_EQ(timer->get_time_left(), 0.5f) << "the count resumes where it was";

	// Started while paused, it is armed but stays suspended.
	timer->set_paused(true);
	timer->start(2.0f);
	EXPECT_EQ(idle_frames(2, 1.0f), (std::vector<int>{ 0, 0 }));
	EXPECT_EQ(timer->get_time_left(), 2.0f);
	timer->set_paused(false);
	// The full 2.0 counts from here: 1, 0, then -1, which fires on the third frame. The two frames
	// spent paused took nothing off.
	EXPECT_EQ(idle_frames(3, 1.0f), (std::vector<int>{ 0, 0, 1 }));
}

TEST_F(TimerInTree, APausedTreeFreezesTheCountUnlessTheNodeProcessesInPause) {
	add();
	timer->start(1.0f);
	tree->set_pause(true);
	// These frames total 1.5 seconds against a period of 1.0, enough to fire if the tree's pause
	// did not hold the ticks back.
	EXPECT_EQ(idle_frames(3, 0.5f), (std::vector<int>{ 0, 0, 0 }));
	EXPECT_EQ(timer->get_time_left(), 1.0f);
	EXPECT_FALSE(timer->is_paused()) << "the timer's own state does not change";
	EXPECT_TRUE(timer->is_processing_internal());

	timer->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	// The tree is still paused, but the node now ticks: 0.5, 0, -0.5. The third fires and the
	// added period leaves 0.5.
	EXPECT_EQ(idle_frames(3, 0.5f), (std::vector<int>{ 0, 0, 1 }));
	EXPECT_EQ(timer->get_time_left(), 0.5f);
	// Inheriting again puts the timer back under the tree's pause, so the next frame is lost and
	// the count waits at 0.5 until the pause is lifted.
	timer->set_pause_mode(Node::PAUSE_MODE_INHERIT);
	tree->idle(0.25f);
	EXPECT_EQ(timer->get_time_left(), 0.5f);
	tree->set_pause(false);
	tree->idle(0.25f);
	EXPECT_EQ(timer->get_time_left(), 0.25f);
}

TEST_F(TimerInTree, SwitchingTheModeMovesTheCountToTheOtherClock) {
	add();
	timer->start(1.0f);
	tree->idle(0.25f);
	timer->set_timer_process_mode(Timer::TIMER_PROCESS_PHYSICS);
	EXPECT_FALSE(timer->is_processing_internal());
	EXPECT_TRUE(timer->is_physics_processing_internal());
	EXPECT_EQ(timer->get_time_left(), 0.75f);

	EXPECT_EQ(idle_frames(2, 0.25f), (std::vector<int>{ 0, 0 }));
	EXPECT_EQ(timer->get_time_left(), 0.75f) << "frames no longer count";
	tree->iteration(0.5f);
	EXPECT_EQ(timer->get_time_left(), 0.25f);
	// Takes 0.25 to -0.25, which fires once in the physics step; the period added back leaves
	// 0.75.
	tree->iteration(0.5f);
	EXPECT_EQ(watcher->count, 1);

	// Idle ticks are ignored in physics mode, even with idle processing switched on by hand.
	timer->set_process_internal(true);
	const float left = timer->get_time_left();
	tree->idle(0.1f);
	// Delivers an idle tick directly, past the processing groups, so the timer's own check of its
	// mode is what has to reject it.
	timer->notification(Node::NOTIFICATION_INTERNAL_PROCESS);
	EXPECT_EQ(timer->get_time_left(), left);

	// A paused timer keeps both clocks off through a switch.
	timer->set_process_internal(false);
	timer->set_paused(true);
	timer->set_timer_process_mode(Timer::TIMER_PROCESS_IDLE);
	EXPECT_FALSE(timer->is_processing_internal());
	EXPECT_FALSE(timer->is_physics_processing_internal());
	// Resuming switches on the clock of the mode chosen during the pause, idle here, and leaves
	// the physics one off.
	timer->set_paused(false);
	EXPECT_TRUE(timer->is_processing_internal());
	EXPECT_FALSE(timer->is_physics_processing_internal());
}

TEST_F(TimerInTree, AStoppedTimerIgnoresTicks) {
	add();
	// The timer is already ready, so this does not start it; the flag is set to show that stop()
	// clears it on a running timer too.
	timer->set_autostart(true);
	timer->start(1.0f);
	timer->stop();
	EXPECT_FALSE(timer->has_autostart());
	EXPECT_FALSE(timer->is_processing_internal());
	EXPECT_TRUE(timer->is_stopped());
	// A tick that reaches it anyway changes nothing.
	timer->notification(Node::NOTIFICATION_INTERNAL_PROCESS);
	EXPECT_EQ(idle_frames(3, 1.0f), (std::vector<int>{ 0, 0, 0 }));
	EXPECT_EQ(timer->get_time_left(), 0.0f);
}

} // namespace
