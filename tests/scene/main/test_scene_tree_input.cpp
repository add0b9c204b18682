// Input events parsed by the input singleton reach nodes through the real scene tree.

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/project_settings.h"
#include "main/input_default.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_node_classes.h"
#include "tests/test_utils.h"

namespace {

// Only the scancode and the pressed state are set, so every other property of the event keeps its
// default.
Ref<InputEventKey> key(uint32_t p_code, bool p_pressed) {
	Ref<InputEventKey> k(new_object<InputEventKey>());
	k->set_scancode(p_code);
	k->set_pressed(p_pressed);
	return k;
}

// Searching backwards from position 0 can match only at the start of a line, which makes this a
// prefix test. "N script base _input" therefore doesn't count the "_unhandled_input" lines. The
// count runs from the last clearing of the trace, so it grows through a test.
int count_calls(const char *p_prefix) {
	int count = 0;
	for (const std::string &line : node_trace()) {
		if (line.rfind(p_prefix, 0) == 0) {
			count++;
		}
	}
	return count;
}

class SceneTreeInputEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<InputDefault>();
	}
};

// Initialising this constant registers the environment before the tests run; googletest then owns
// the object and deletes it.
const ::testing::Environment *const scene_tree_input_environment =
		::testing::AddGlobalTestEnvironment(new SceneTreeInputEnvironment);

class SceneTreeInputTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	Engine *engine = nullptr;
	// True only when SetUp had to create the Engine, so that TearDown leaves one that existed
	// before alone.
	bool own_engine = false;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		engine = Engine::get_singleton();
		if (!engine) {
			engine = new_object<Engine>();
			own_engine = true;
		}
		map = new_object<InputMap>();
		map->load_from_globals();
		input = new_object<InputDefault>();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		input->set_main_loop(tree);
		clear_node_trace();
	}
	void TearDown() override {
		// The input object must let go of the tree before the tree is freed, or it would hold a
		// dangling pointer.
		input->set_main_loop(nullptr);
		tree->finish();
		free_object(tree);
		free_object(input);
		free_object(map);
		if (own_engine) {
			free_object(engine);
		}
		free_object(settings);
		clear_node_trace();
	}
};

} // namespace

TEST_F(SceneTreeInputTest, ParsedEventsReachTheNodesAndTheActionState) {
	NodeRecorder *n = new_recorder("N");
	attach_test_script(n, { "_input", "_unhandled_input" });
	tree->get_root()->add_child(n);

	// "Just pressed" depends on the frame number, so the test sets it by hand: pressed in frame
	// 100, the action is no longer just pressed in 101 although the key is still held.
	engine->set_idle_frames(100);
	input->parse_input_event(key(KEY_ENTER, true));
	EXPECT_EQ(count_calls("N script base _input"), 1);
	EXPECT_EQ(count_calls("N script base _unhandled_input"), 1);
	EXPECT_TRUE(input->is_action_pressed("ui_accept"));
	EXPECT_TRUE(input->is_action_just_pressed("ui_accept"));
	EXPECT_EQ(input->get_action_strength("ui_accept"), 1.0f);

	engine->set_idle_frames(101);
	EXPECT_FALSE(input->is_action_just_pressed("ui_accept"));
	input->parse_input_event(key(KEY_ENTER, false));
	EXPECT_TRUE(input->is_action_just_released("ui_accept"));
	EXPECT_EQ(count_calls("N script base _input"), 2);

	Ref<InputEventJoypadButton> jb(new_object<InputEventJoypadButton>());
	jb->set_button_index(JOY_DPAD_DOWN);
	jb->set_pressed(true);
	input->parse_input_event(jb);
	EXPECT_TRUE(input->is_action_pressed("ui_down"));
	// Two key events and this button make three.
	EXPECT_EQ(count_calls("N script base _input"), 3);
}

TEST_F(SceneTreeInputTest, FocusInReleasesTheTouchHeldMouseButton) {
	input->set_emulate_mouse_from_touch(true);
	Ref<InputEventScreenTouch> touch(new_object<InputEventScreenTouch>());
	touch->set_pressed(true);
	input->parse_input_event(touch);
	// The emulated left button is bit 0 of the mask, hence 1.
	ASSERT_EQ(input->get_mouse_button_mask(), 1);
	tree->notification(MainLoop::NOTIFICATION_WM_FOCUS_IN);
	EXPECT_EQ(input->get_mouse_button_mask(), 0);
}
