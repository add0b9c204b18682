/*
 * Feeds hand-made events to an InputDefault and checks both the state it keeps (keys, mouse
 * buttons, actions) and the events it hands to the main loop. The fixture builds a fresh engine,
 * input map, input and recording loop for each test and binds "jump" to the space key. Events
 * enter through parse_input_event, or wait in the accumulator until a flush, and come out in the
 * loop's list, which take() empties between steps. Frame counters are set by hand, so nothing here
 * depends on real frames. The last test runs without the fixture, because the joypad mappings must
 * be in the environment before the input object is made.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "main/input_default.h"
#include "tests/test_utils.h"

namespace {

// Registers the classes once, before the first test runs. The last test makes its InputDefault by
// name through ClassDB, which needs the class registered.
class InputDefaultEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<MainLoop>();
		ClassDB::register_class<InputDefault>();
	}
};

// Initialised before main, so the environment is in place when the tests start. GoogleTest owns
// the object and deletes it.
const ::testing::Environment *const input_default_environment =
		::testing::AddGlobalTestEnvironment(new InputDefaultEnvironment);

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Sets an environment variable for one scope.
struct ScopedEnv {
	// The pointer is kept, not a copy, so the name must outlive the scope; a string literal does.
	const char *name;
	explicit ScopedEnv(const char *p_name, const char *p_value) :
			name(p_name) { setenv(p_name, p_value, 1); }
	// The variable is removed, not put back to an earlier value.
	~ScopedEnv() { unsetenv(name); }
};

// Records the text of every event it receives, and whether Input could be locked from
// another thread while it held the event (it must: delivery happens unlocked).
class RecordingLoop : public MainLoop {
	ZARVO_CLASS(RecordingLoop, MainLoop);

public:
	std::vector<std::string> events;
	// Holds a reference to each delivered event until take() drops it.
	std::vector<Ref<InputEvent>> refs;
	// Stays true once set. It is read during delivery, so it shows that the action state is
	// updated before the event is handed on.
	bool just_pressed_seen = false;

	void input_event(const Ref<InputEvent> &p_event) override {
		// The class name goes before the first colon, so tests can compare the kind alone by
		// prefix or by cutting there.
		events.push_back(text(p_event->get_class()) + ":" + text(p_event->as_text()));
		refs.push_back(p_event);
		if (Input::get_singleton()->is_action_just_pressed("jump")) {
			just_pressed_seen = true;
		}
	}
};

template <class T>
Ref<T> make() {
	return Ref<T>(new_object<T>());
}

Ref<InputEventKey> key(uint32_t p_code, bool p_pressed = true, bool p_echo = false) {
	Ref<InputEventKey> k = make<InputEventKey>();
	k->set_scancode(p_code);
	k->set_pressed(p_pressed);
	k->set_echo(p_echo);
	return k;
}

Ref<InputEventMouseButton> button(int p_index, bool p_pressed, Vector2 p_pos = Vector2()) {
	Ref<InputEventMouseButton> mb = make<InputEventMouseButton>();
	mb->set_button_index(p_index);
	mb->set_pressed(p_pressed);
	mb->set_position(p_pos);
	mb->set_global_position(p_pos);
	return mb;
}

Ref<InputEventScreenTouch> touch(int p_index, bool p_pressed) {
	Ref<InputEventScreenTouch> st = make<InputEventScreenTouch>();
	st->set_index(p_index);
	st->set_pressed(p_pressed);
	return st;
}

class InputDefaultTest : public ::testing::Test {
protected:
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	RecordingLoop *loop = nullptr;

	void SetUp() override {
		// Must come before the InputDefault is made, or mappings from the caller's environment
		// would get into the tests.
		unsetenv("SDL_GAMECONTROLLERCONFIG");
		engine = new_object<Engine>();
		map = new_object<InputMap>();
		input = new_object<InputDefault>();
		loop = new_object<RecordingLoop>();
		input->set_main_loop(loop);
		map->add_action("jump");
		map->action_add_event("jump", key(KEY_SPACE));
	}
	void TearDown() override {
		// The input holds a plain pointer to the loop, so it is detached before the loop is freed.
		input->set_main_loop(nullptr);
		free_object(loop);
		free_object(input);
		free_object(map);
		free_object(engine);
	}

	// Returns what was delivered since the last call and leaves the list empty. Tests also call it
	// just to discard earlier events.
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(loop->events);
		loop->refs.clear();
		return out;
	}
};

} // namespace

TEST_F(InputDefaultTest, JustPressedFollowsTheFrames) {
	engine->set_idle_frames(10);
	engine->set_physics_frames(4);
	// The press is stamped with idle frame 10 and physics frame 4. Outside a physics step the idle
	// stamp is compared, and 10 equals 10.
	input->parse_input_event(key(KEY_SPACE));
	EXPECT_TRUE(loop->just_pressed_seen);
	EXPECT_TRUE(input->is_action_pressed("jump"));
	EXPECT_TRUE(input->is_action_just_pressed("jump"));
	EXPECT_EQ(input->get_action_strength("jump"), 1.0f);
	EXPECT_TRUE(input->is_key_pressed(KEY_SPACE));

	// Within a physics step the physics counter decides.
	engine->set_in_physics_frame(true);
	EXPECT_TRUE(input->is_action_just_pressed("jump"));
	engine->set_physics_frames(5);
	// The key is still down, but the stamp says 4 and the counter now says 5.
	EXPECT_FALSE(input->is_action_just_pressed("jump"));
	engine->set_in_physics_frame(false);

	// A matching event that changes nothing keeps the old stamps; an echo neither.
	engine->set_idle_frames(11);
	// The action is already pressed, so its stamp stays at 10 while the idle counter is 11. The
	// echo that follows says "released" but is ignored, and the action stays pressed until the
	// real release.
	input->parse_input_event(key(KEY_SPACE));
	input->parse_input_event(key(KEY_SPACE, false, true));
	EXPECT_FALSE(input->is_action_just_pressed("jump"));
	EXPECT_TRUE(input->is_action_pressed("jump"));
	input->parse_input_event(key(KEY_SPACE, false));
	EXPECT_TRUE(input->is_action_just_released("jump"));
	EXPECT_FALSE(input->is_key_pressed(KEY_SPACE));

	// A repeated action_press restamps; a strength change alone does not.
	engine->set_idle_frames(20);
	// "dash" is not in the input map; action_press keeps state for the name it is given. Stamped
	// at frame 20, it is no longer just pressed at 21 until the second call stamps it again.
	input->action_press("dash", 0.5f);
	engine->set_idle_frames(21);
	EXPECT_FALSE(input->is_action_just_pressed("dash"));
	input->action_press("dash", 0.75f);
	EXPECT_TRUE(input->is_action_just_pressed("dash"));
	EXPECT_EQ(input->get_action_strength("dash"), 0.75f);
	// A name with no recorded state reads as not pressed, with strength 0, rather than failing.
	EXPECT_FALSE(input->is_action_pressed("never"));
	EXPECT_FALSE(input->is_action_just_released("never"));
	EXPECT_EQ(input->get_action_strength("never"), 0.0f);
}

TEST_F(InputDefaultTest, KeysAndMouseButtons) {
	// An echo does not mark a key as held, and neither does scancode 0 below.
	input->parse_input_event(key('A', true, true));
	EXPECT_FALSE(input->is_key_pressed('A'));
	input->parse_input_event(key(0));
	EXPECT_FALSE(input->is_key_pressed(0));

	input->parse_input_event(button(3, true));
	// Button n has bit n - 1, so button 3 gives 4. Button 1 adds 1 to make 5, and releasing button
	// 2, which was not held, changes nothing.
	EXPECT_EQ(input->get_mouse_button_mask(), 4);
	input->parse_input_event(button(1, true));
	input->parse_input_event(button(2, false));
	EXPECT_EQ(input->get_mouse_button_mask(), 5);
	EXPECT_TRUE(input->is_mouse_button_pressed(1));
	// Buttons outside 1..32 have no bit, whatever a script sends.
	for (int index : { 0, -1, 33, 64, 1 << 30 }) {
		input->parse_input_event(button(index, true));
	}
	EXPECT_EQ(input->get_mouse_button_mask(), 5);
	EXPECT_FALSE(input->is_mouse_button_pressed(40));

	ReportCapture capture;
	// A null event is reported once and leaves the state as it was.
	input->parse_input_event(Ref<InputEvent>());
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(input->get_mouse_button_mask(), 5);
}

TEST_F(InputDefaultTest, TouchFromMouseComesBeforeTheMouseEvent) {
	input->set_emulate_touch_from_mouse(true);
	take();
	input->parse_input_event(button(BUTTON_LEFT, true, Vector2(3, 4)));
	input->parse_input_event(button(BUTTON_RIGHT, true));
	Ref<InputEventMouseMotion> mm = make<InputEventMouseMotion>();
	// Bit 0 is the left button, and a motion with it held also yields a drag. The total is 2
	// events for the left press, 1 for the right and 2 for the motion, which makes 5.
	mm->set_button_mask(1);
	mm->set_relative(Vector2(1, 0));
	input->parse_input_event(mm);
	const std::vector<std::string> events = take();
	ASSERT_EQ(events.size(), 5u);
	EXPECT_EQ(events[0], "InputEventScreenTouch:InputEventScreenTouch : index=0, pressed=true, position=(3, 4)");
	EXPECT_EQ(events[1].rfind("InputEventMouseButton:", 0), 0u);
	EXPECT_EQ(events[2].rfind("InputEventMouseButton:", 0), 0u);
	EXPECT_EQ(events[3].rfind("InputEventScreenDrag:", 0), 0u);
	EXPECT_EQ(events[4].rfind("InputEventMouseMotion:", 0), 0u);
}

TEST_F(InputDefaultTest, MouseFromTouchFollowsTheFirstTouch) {
	input->set_emulate_mouse_from_touch(true);
	take();
	// Touch 0 comes first and drives the mouse: its press, drag and release each give a mouse
	// event followed by the touch event. Touch 1 gives only its own three events, so 6 + 3 = 9.
	input->parse_input_event(touch(0, true));
	input->parse_input_event(touch(1, true));
	input->parse_input_event(touch(1, false));
	Ref<InputEventScreenDrag> drag = make<InputEventScreenDrag>();
	drag->set_index(0);
	// A made-up speed that parsing must overwrite, in this same object, with the tracker's value.
	drag->set_speed(Vector2(9, 9));
	input->parse_input_event(drag);
	// Within a tenth of a second the tracker has no speed yet.
	EXPECT_EQ(drag->get_speed(), Vector2());
	Ref<InputEventScreenDrag> drag1 = make<InputEventScreenDrag>();
	drag1->set_index(1);
	input->parse_input_event(drag1);
	input->parse_input_event(touch(0, false));

	const std::vector<std::string> events = take();
	const std::vector<std::string> kinds_expected = { "InputEventMouseButton", "InputEventScreenTouch",
		"InputEventScreenTouch", "InputEventScreenTouch", "InputEventMouseMotion", "InputEventScreenDrag",
		"InputEventScreenDrag", "InputEventMouseButton", "InputEventScreenTouch" };
	ASSERT_EQ(events.size(), kinds_expected.size());
	for (size_t i = 0; i < events.size(); i++) {
		EXPECT_EQ(events[i].substr(0, events[i].find(':')), kinds_expected[i]) << i;
	}
	EXPECT_EQ(input->get_mouse_button_mask(), 0);

	// A touch held when focus comes back is let go by the scene tree's call.
	input->parse_input_event(touch(2, true));
	EXPECT_EQ(input->get_mouse_button_mask(), 1);
	take();
	// Lets go of the emulated button with one event. The second call finds nothing held and sends
	// none.
	input->release_emulated_touch_mouse();
	EXPECT_EQ(input->get_mouse_button_mask(), 0);
	ASSERT_EQ(loop->events.size(), 1u);
	input->release_emulated_touch_mouse();
	EXPECT_EQ(loop->events.size(), 1u);
}

TEST_F(InputDefaultTest, AccumulationMergesMotions) {
	Ref<InputEventMouseMotion> a = make<InputEventMouseMotion>();
	a->set_relative(Vector2(1, 0));
	Ref<InputEventMouseMotion> b = make<InputEventMouseMotion>();
	b->set_relative(Vector2(0, 2));
	// The second motion is added into the first, the key ends the run, and the last motion starts
	// a new one. Four events go in and three come out.
	input->accumulate_input_event(a);
	input->accumulate_input_event(b);
	input->accumulate_input_event(key('K'));
	input->accumulate_input_event(make<InputEventMouseMotion>());
	EXPECT_TRUE(take().empty());
	input->flush_pending_events();
	EXPECT_EQ(take().size(), 3u);
	// The merge changes the first event itself: (1, 0) + (0, 2) = (1, 2).
	EXPECT_EQ(a->get_relative(), Vector2(1, 2));

	input->set_use_accumulated_input(false);
	// With accumulation off the event is delivered at once, without a flush.
	input->accumulate_input_event(make<InputEventMouseMotion>());
	EXPECT_EQ(take().size(), 1u);
	ReportCapture capture;
	input->accumulate_input_event(Ref<InputEvent>());
	EXPECT_EQ(capture.last().condition, "Condition \"p_event.is_null()\" is true.");
}

TEST_F(InputDefaultTest, DeliveryHappensWithTheLockReleased) {
	// A receiver that waits for another thread using Input would deadlock if the lock
	// were held while it runs.
	class WaitingLoop : public RecordingLoop {
	public:
		bool other_thread_got_in = false;
		void input_event(const Ref<InputEvent> &p_event) override {
			RecordingLoop::input_event(p_event);
			// Key 1 is not down, so the call gives false and the flag turns true as soon as the
			// call returns.
			std::thread other([this]() { other_thread_got_in = !Input::get_singleton()->is_key_pressed(1); });
			other.join();
		}
	};
	WaitingLoop waiting;
	input->set_main_loop(&waiting);
	input->parse_input_event(key('W'));
	EXPECT_TRUE(waiting.other_thread_got_in);
	// The waiting loop is destroyed when the test body ends, before TearDown, so the input must
	// stop pointing at it here.
	input->set_main_loop(loop);
}

TEST_F(InputDefaultTest, CursorShapeRefreshAndPlatformDefaults) {
	take();
	// Setting the shape already in use sends nothing; a real change sends one event.
	input->set_default_cursor_shape(Input::CURSOR_ARROW);
	EXPECT_TRUE(take().empty());
	input->set_default_cursor_shape(Input::CURSOR_IBEAM);
	EXPECT_EQ(take().size(), 1u);
	EXPECT_EQ(input->get_default_cursor_shape(), Input::CURSOR_IBEAM);
	EXPECT_EQ(input->get_current_cursor_shape(), Input::CURSOR_ARROW);

	input->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_VISIBLE);
	ReportCapture capture;
	// Values just outside the accepted modes, one on each side, are each reported.
	input->set_mouse_mode(Input::MouseMode(-1));
	input->set_mouse_mode(Input::MouseMode(4));
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_TRUE(input->is_joy_known(123));
	EXPECT_EQ(text(input->get_joy_guid(0)), "Default Joypad");
}

TEST_F(InputDefaultTest, EventsFromAnotherThreadAreParsedOnTheMainThread) {
	MessageQueue *queue = MessageQueue::get_singleton();
	MessageQueue *own_queue = nullptr;
	// A queue is made, and later freed, only when the process has none.
	if (!queue) {
		own_queue = new_object<MessageQueue>();
		queue = own_queue;
	}
	take();
	std::thread other([this]() { input->parse_input_event(key('T')); });
	other.join();
	// The thread has finished, yet its event is only queued: neither state nor loop has seen it
	// until the flush on this thread.
	EXPECT_FALSE(input->is_key_pressed('T'));
	EXPECT_TRUE(take().empty());
	queue->flush();
	EXPECT_TRUE(input->is_key_pressed('T'));
	EXPECT_EQ(take().size(), 1u);
	if (own_queue) {
		free_object(own_queue);
	}
}

TEST_F(InputDefaultTest, TheTouchScreenHintFollowsTheEmulation) {
	ASSERT_EQ(Input::get_singleton(), input);
	EXPECT_FALSE(OS::get_singleton()->has_touchscreen_ui_hint());
	input->set_emulate_touch_from_mouse(true);
	EXPECT_TRUE(OS::get_singleton()->has_touchscreen_ui_hint());
}

TEST(InputDefaultEnvironmentTest, ReadsOneJoypadMappingPerNonEmptyLine) {
	// The empty line between the two mappings, and the end after the last line break, must not
	// count as mappings.
	ScopedEnv env("SDL_GAMECONTROLLERCONFIG", "030000005e040000,Pad A,a:b0\n\n030000004c050000,Pad B,a:b1\r\n");
	InputDefault *input = Object::cast_to<InputDefault>(ClassDB::instance("InputDefault"));
	ASSERT_NE(input, nullptr);
	EXPECT_EQ(Input::get_singleton(), input);
	ASSERT_EQ(input->get_joy_mapping_count(), 2);
	EXPECT_EQ(text(input->get_joy_mapping(0).name), "Pad A");
	EXPECT_EQ(text(input->get_joy_mapping(1).guid), "030000004c050000");
	// A carriage return stays in the last field; the button number before it still reads.
	EXPECT_EQ(input->get_joy_mapping(1).bindings.size(), 1);
	EXPECT_EQ(input->get_joy_mapping(1).bindings[0].input_index, 1);
	ReportCapture capture;
	// Index 2 is one past the end: it gives an empty mapping and one report.
	EXPECT_EQ(input->get_joy_mapping(2).bindings.size(), 0);
	EXPECT_EQ(capture.count(), 1u);
	free_object(input);
	// Freeing the object also clears the singleton, so no stale pointer is left behind.
	EXPECT_EQ(Input::get_singleton(), nullptr);
}
