#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "core/input_map.h"
#include "core/os/memory.h"
#include "tests/test_utils.h"

namespace {

class InputMapEnvironment : public ::testing::Environment {
public:
	void SetUp() override { ClassDB::register_class<InputMap>(); }
};

const ::testing::Environment *const input_map_environment =
		::testing::AddGlobalTestEnvironment(new InputMapEnvironment);

} // namespace

TEST(InputMapTest, ActionsAreAddedOnceAndErasedOnce) {
	InputMap *map = new_object<InputMap>();
	map->post_initialize();
	EXPECT_EQ(InputMap::get_singleton(), map);
	map->add_action(StringName("ui_up"));
	map->add_action(StringName("jump"), 0.2f);
	EXPECT_TRUE(map->has_action(StringName("jump")));
	EXPECT_EQ(map->action_get_deadzone(StringName("jump")), 0.2f);
	EXPECT_EQ(map->action_get_deadzone(StringName("ui_up")), 0.5f);
	map->action_set_deadzone(StringName("ui_up"), 0.7f);
	EXPECT_EQ(map->action_get_deadzone(StringName("ui_up")), 0.7f);
	EXPECT_EQ(map->get_actions().size(), 2);

	ReportCapture capture;
	map->add_action(StringName("jump"));
	EXPECT_EQ(capture.last().condition, "Condition \"input_map.has(p_action)\" is true.");
	EXPECT_EQ(map->action_get_deadzone(StringName("jump")), 0.2f);
	map->erase_action(StringName("jump"));
	EXPECT_FALSE(map->has_action(StringName("jump")));
	map->erase_action(StringName("jump"));
	EXPECT_EQ(capture.last().condition, "Condition \"!input_map.has(p_action)\" is true.");
	EXPECT_EQ(map->action_get_deadzone(StringName("nothing")), 0.0f);
	EXPECT_EQ(capture.count(), 3u);
	free_object(map);
	EXPECT_EQ(InputMap::get_singleton(), nullptr);
}

TEST(InputMapTest, LoadingFromTheSettingsReadsNoActionYet) {
	InputMap *map = new_object<InputMap>();
	map->add_action(StringName("old"));
	map->load_from_globals();
	EXPECT_EQ(map->get_actions().size(), 0);
	free_object(map);
}
