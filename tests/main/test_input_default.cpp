#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/reference.h"
#include "core/resource.h"
#include "main/input_default.h"
#include "tests/test_utils.h"

namespace {

class InputDefaultEnvironment : public ::testing::Environment {
public:
	void SetUp() override { ClassDB::register_class<InputDefault>(); }
};

const ::testing::Environment *const input_default_environment =
		::testing::AddGlobalTestEnvironment(new InputDefaultEnvironment);

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Sets an environment variable for one scope.
struct ScopedEnv {
	const char *name;
	explicit ScopedEnv(const char *p_name, const char *p_value) :
			name(p_name) { setenv(p_name, p_value, 1); }
	~ScopedEnv() { unsetenv(name); }
};

} // namespace

TEST(InputDefaultTest, ReadsOneJoypadMappingPerNonEmptyLine) {
	ScopedEnv env("SDL_GAMECONTROLLERCONFIG", "030000005e040000,Pad A,a:b0\n\n030000004c050000,Pad B,a:b1\n");
	const uint64_t before = OS::get_singleton()->get_ticks_usec();
	InputDefault *input = Object::cast_to<InputDefault>(ClassDB::instance("InputDefault"));
	ASSERT_NE(input, nullptr);
	EXPECT_EQ(Input::get_singleton(), input);
	EXPECT_GE(input->get_creation_usec(), before);
	ASSERT_EQ(input->get_joypad_mapping_count(), 2);
	EXPECT_EQ(text(input->get_joypad_mapping(0)), "030000005e040000,Pad A,a:b0");
	EXPECT_EQ(text(input->get_joypad_mapping(1)), "030000004c050000,Pad B,a:b1");
	ReportCapture capture;
	EXPECT_EQ(text(input->get_joypad_mapping(2)), "");
	EXPECT_EQ(capture.count(), 1u);
	free_object(input);
	EXPECT_EQ(Input::get_singleton(), nullptr);
}

TEST(InputDefaultTest, WithoutTheVariableThereIsNoMapping) {
	unsetenv("SDL_GAMECONTROLLERCONFIG");
	InputDefault *input = new_object<InputDefault>();
	EXPECT_EQ(input->get_joypad_mapping_count(), 0);
	input->parse_mapping("  ");
	EXPECT_EQ(input->get_joypad_mapping_count(), 0);
	free_object(input);
}

TEST(InputDefaultTest, EmulationSwitchesMouseModeAndCursor) {
	InputDefault *input = new_object<InputDefault>();
	EXPECT_FALSE(input->is_emulating_touch_from_mouse());
	EXPECT_FALSE(input->is_emulating_mouse_from_touch());
	input->set_emulate_touch_from_mouse(true);
	input->set_emulate_mouse_from_touch(true);
	EXPECT_TRUE(input->is_emulating_touch_from_mouse());
	EXPECT_TRUE(input->is_emulating_mouse_from_touch());

	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_VISIBLE);
	input->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_CAPTURED);

	ReportCapture capture;
	input->set_mouse_mode(Input::MouseMode(9));
	EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_CAPTURED);
	input->set_custom_mouse_cursor(Ref<Resource>(), Input::CURSOR_ARROW, Vector2(1, 2));
	input->set_custom_mouse_cursor(Ref<Resource>(), Input::CursorShape(40));
	EXPECT_EQ(capture.count(), 2u);
	free_object(input);
}
