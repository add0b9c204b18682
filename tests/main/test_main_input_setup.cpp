// A project's input actions, from its text or binary settings file, reach the action map
// at setup, and a settings save writes them back in a form that reads again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/input_map.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "main/main.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// Runs a whole setup of the project in p_dir in a child process (setup brings up the
// engine core, which this test program already holds) and ends it with 0 when every
// expectation of p_check held.
void setup_and_check(const std::string &p_dir, const std::function<void()> &p_check) {
	setenv("HOME", (p_dir + "/home").c_str(), 1);
	setenv("XDG_DATA_HOME", (p_dir + "/home/.local/share").c_str(), 1);
	unsetenv("XDG_CONFIG_HOME");
	unsetenv("XDG_CACHE_HOME");
	PoolAllocationTable::cleanup();
	ReportCapture capture;
	std::vector<std::string> options = { "--path", p_dir, "--quiet" };
	std::vector<char *> argv;
	for (std::string &option : options) {
		argv.push_back(&option[0]);
	}
	argv.push_back(nullptr);
	if (Main::setup("zarvo", int(options.size()), argv.data()) != OK) {
		exit(2);
	}
	p_check();
	Main::cleanup();
	exit(::testing::Test::HasFailure() ? 1 : 0);
}

// A project that would run a plain main loop.
const char *const APPLICATION = "[application]\n\nrun/main_loop_type=\"MainLoop\"\nrun/main_scene=\"res://main.tscn\"\n\n";

const char *const PROJECT = "[input]\n\n"
							"jump={\n"
							"\"deadzone\": 0.3,\n"
							"\"events\": [ Object(InputEventKey,\"scancode\":32,\"control\":true), "
							"Object(InputEventMouseButton,\"button_index\":2), "
							"Object(InputEventJoypadMotion,\"axis\":1,\"axis_value\":-1.0), "
							"InputEvent( JBUTTON, 4 ), 7 ]\n"
							"}\n";

void check_jump_action() {
	InputMap *map = InputMap::get_singleton();
	ASSERT_NE(map, nullptr);
	ASSERT_TRUE(map->has_action("jump"));
	EXPECT_EQ(map->action_get_deadzone("jump"), 0.3f);
	const List<Ref<InputEvent>> *events = map->get_action_list("jump");
	ASSERT_NE(events, nullptr);
	ASSERT_EQ(events->size(), 4);
	Ref<InputEventKey> k = events->front()->get();
	ASSERT_TRUE(k.is_valid());
	EXPECT_EQ(k->get_scancode(), uint32_t(KEY_SPACE));
	EXPECT_TRUE(k->get_control());

	Ref<InputEventJoypadMotion> stick(new_object<InputEventJoypadMotion>());
	stick->set_axis(1);
	stick->set_axis_value(-0.65f);
	EXPECT_TRUE(stick->is_action_pressed("jump"));
	EXPECT_FLOAT_EQ(stick->get_action_strength("jump"), 0.5f);
	Ref<InputEventMouseButton> right(new_object<InputEventMouseButton>());
	right->set_button_index(2);
	right->set_pressed(true);
	EXPECT_TRUE(right->is_action_pressed("jump"));
	// The built-in interface actions are there too.
	EXPECT_TRUE(map->has_action("ui_accept"));
	EXPECT_EQ(map->get_action_list("ui_accept")->size(), 4);
}

} // namespace

TEST(MainInputSetupDeathTest, ActionsFromTheTextAndTheBinarySettingsFile) {
	register_input_event_classes();
	TempDir text_dir;
	text_dir.mkdir("home");
	text_dir.write("project.zarvo", std::string("config_version=4\n\n") + APPLICATION + PROJECT);
	TempDir binary_dir;
	binary_dir.mkdir("home");
	TempDir resaved_dir;
	resaved_dir.mkdir("home");

	// Read, saved as text and as binary, and read back, the action is the same. (Death
	// tests run this body again in their child, which so finds the same files.)
	std::string saved;
	{
		ProjectSettings settings;
		ASSERT_EQ(settings._load_settings_text(String((text_dir / "project.zarvo").c_str())), OK);
		InputMap map;
		map.load_from_globals();
		check_jump_action();
		ASSERT_EQ(settings.save_custom(String((resaved_dir / "project.zarvo").c_str())), OK);
		ASSERT_EQ(settings.save_custom(String((binary_dir / "project.binary").c_str())), OK);
		saved = resaved_dir.read("project.zarvo");
	}
	EXPECT_NE(saved.find("Object(InputEventKey"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\"scancode\":32"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Object(InputEventJoypadMotion"), std::string::npos) << saved;
	// Built-in actions left as they were are not written.
	EXPECT_EQ(saved.find("ui_accept"), std::string::npos) << saved;
	{
		// What the engine saved reads back without a word: the events' null scripts set
		// nothing, so they are no reason to warn.
		EXPECT_NE(saved.find("\"script\":null"), std::string::npos) << saved;
		ReportCapture capture;
		ProjectSettings settings;
		ASSERT_EQ(settings._load_settings_text(String((resaved_dir / "project.zarvo").c_str())), OK);
		InputMap map;
		map.load_from_globals();
		check_jump_action();
		EXPECT_EQ(capture.count(), 0u) << (capture.count() ? capture.last().condition : std::string());
	}
	{
		// The binary form reads back without a word too.
		ReportCapture capture;
		ProjectSettings settings;
		ASSERT_EQ(settings._load_settings_binary(String((binary_dir / "project.binary").c_str())), OK);
		InputMap map;
		map.load_from_globals();
		check_jump_action();
		EXPECT_EQ(capture.count(), 0u) << (capture.count() ? capture.last().condition : std::string());
	}

	EXPECT_EXIT(setup_and_check(text_dir.path(), check_jump_action), ::testing::ExitedWithCode(0), "");
	EXPECT_EXIT(setup_and_check(resaved_dir.path(), check_jump_action), ::testing::ExitedWithCode(0), "");
	EXPECT_EXIT(setup_and_check(binary_dir.path(), check_jump_action), ::testing::ExitedWithCode(0), "");
}

TEST(MainInputSetupDeathTest, AnObjectOfAnotherClassInTheSettingsIsRefused) {
	TempDir dir;
	dir.mkdir("home");
	dir.write("project.zarvo", std::string("config_version=4\n\n") + APPLICATION +
			"[input]\n\njump={\n\"events\": [ Object(Node,\"name\":\"x\") ]\n}\n");
	// The file cannot be read, so the setup fails before anything is built from it.
	EXPECT_EXIT(setup_and_check(dir.path(), []() {}), ::testing::ExitedWithCode(2), "");
}
