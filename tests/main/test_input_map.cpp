/*
 * Checks the table of actions and events in InputMap and how InputDefault follows changes to it.
 * Events are built in code and either given to the map directly, to test matching, or parsed by
 * the input object, to press an action. The map and the input object work together through
 * singletons, so the fixture creates a new set for a test and frees it afterwards. Misuse is
 * checked by the exact text and order of the reports it makes. The last test fills the map from
 * project settings instead of by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "main/input_default.h"
#include "tests/test_utils.h"

namespace {

class InputMapEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<InputDefault>();
	}
};

const ::testing::Environment *const input_map_environment =
		::testing::AddGlobalTestEnvironment(new InputMapEnvironment);

// Makes a new object on every call, so a match between two of these rests on their content and not
// on their identity.
Ref<InputEventKey> key(uint32_t p_code, bool p_pressed = true) {
	Ref<InputEventKey> k(new_object<InputEventKey>());
	k->set_scancode(p_code);
	k->set_pressed(p_pressed);
	return k;
}

class InputMapTest : public ::testing::Test {
protected:
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;

	void SetUp() override {
		engine = new_object<Engine>();
		map = new_object<InputMap>();
		input = new_object<InputDefault>();
	}
	void TearDown() override {
		free_object(input);
		free_object(map);
		free_object(engine);
	}
};

} // namespace

TEST_F(InputMapTest, ActionsEventsAndTheirReports) {
	EXPECT_EQ(InputMap::get_singleton(), map);
	{
		// A second map works on its own and leaves the singleton as it was.
		ReportCapture capture;
		// The second map reports that a singleton exists but is still usable. Freeing it must not
		// clear the pointer to the first.
		InputMap *second = new_object<InputMap>();
		EXPECT_EQ(capture.last().condition, "Condition \"singleton\" is true.");
		EXPECT_EQ(InputMap::get_singleton(), map);
		second->add_action("only_here");
		EXPECT_FALSE(map->has_action("only_here"));
		free_object(second);
		EXPECT_EQ(InputMap::get_singleton(), map);
	}
	map->add_action("jump", 0.2f);
	map->add_action("fire");
	ReportCapture capture;
	map->add_action("jump");
	EXPECT_EQ(capture.last().condition, "Condition \"input_map.has(p_action)\" is true.");
	// The refused second call would have brought in the default deadzone, so 0.2 shows that the
	// action was left alone.
	EXPECT_EQ(map->action_get_deadzone("jump"), 0.2f);

	// Creation order, the same in every run.
	List<StringName> actions = map->get_actions();
	ASSERT_EQ(actions.size(), 2);
	EXPECT_EQ(String(actions.front()->get()), "jump");

	// Presence is judged by matching: a second event for the same key is not added.
	map->action_add_event("jump", key(KEY_SPACE));
	map->action_add_event("jump", key(KEY_SPACE, false));
	EXPECT_EQ(map->get_action_list("jump")->size(), 1);
	EXPECT_TRUE(map->action_has_event("jump", key(KEY_SPACE)));

	struct Failure {
		const char *condition;
	};
	// Empties the list so that the reports below line up with expected[] by index. The seven calls
	// must stay in the same order as its entries.
	capture.reports.clear();
	map->action_add_event("missing", key('A'));
	map->action_add_event("jump", Ref<InputEvent>());
	EXPECT_FALSE(map->action_has_event("missing", key('A')));
	map->action_erase_events("missing");
	map->erase_action("missing");
	map->action_set_deadzone("missing", 1);
	EXPECT_FALSE(map->event_is_action(key('A'), "missing"));
	const char *expected[] = {
		"Condition \"!input_map.has(p_action)\" is true.",
		"Condition \"p_event.is_null()\" is true.",
		"Condition \"!input_map.has(p_action)\" is true. Returned: false",
		"Condition \"!input_map.has(p_action)\" is true.",
		"Condition \"!input_map.has(p_action)\" is true.",
		"Condition \"!input_map.has(p_action)\" is true.",
		"Condition \"!E\" is true. Returned: false",
	};
	ASSERT_EQ(capture.count(), sizeof(expected) / sizeof(expected[0]));
	for (size_t i = 0; i < capture.count(); i++) {
		EXPECT_EQ(capture.reports[i].condition, expected[i]);
	}
	// Asking for the list of an unknown action gives null without a report, so the count does not
	// grow.
	EXPECT_EQ(map->get_action_list("missing"), nullptr);
	EXPECT_EQ(capture.count(), sizeof(expected) / sizeof(expected[0]));
}

TEST_F(InputMapTest, ActionEventsAreComparedByName) {
	map->add_action("ui_accept");
	map->add_action("ui_cancel");
	Ref<InputEventAction> act(new_object<InputEventAction>());
	act->set_action("ui_accept");
	act->set_pressed(true);
	act->set_strength(0.7f);
	bool pressed = false;
	float strength = 0.0f;
	EXPECT_TRUE(map->event_get_action_status(act, "ui_accept", &pressed, &strength));
	EXPECT_TRUE(pressed);
	EXPECT_EQ(strength, 0.7f);
	// Reset to show that the strength is written even when the action does not match. A caller has
	// to look at the return value before using it.
	strength = 0.0f;
	EXPECT_FALSE(map->event_get_action_status(act, "ui_cancel", &pressed, &strength));
	EXPECT_EQ(strength, 0.7f);
	act->set_pressed(false);
	EXPECT_TRUE(map->event_get_action_status(act, "ui_accept", &pressed, &strength));
	EXPECT_FALSE(pressed);
	// The event still carries 0.7, but a released action is given strength 0.
	EXPECT_EQ(strength, 0.0f);
}

TEST_F(InputMapTest, ErasingReleasesThePressedAction) {
	// Every way of taking the events away from a held action lets go of it, so that
	// nothing leaves it stuck.
	enum Way {
		ERASE_EVENT,
		ERASE_EVENTS,
		ERASE_ACTION
	};
	// Each way ends with "run" gone, so the next pass can add it again under the same name.
	for (Way way : { ERASE_EVENT, ERASE_EVENTS, ERASE_ACTION }) {
		map->add_action("run");
		map->action_add_event("run", key('R'));
		input->parse_input_event(key('R'));
		ASSERT_TRUE(input->is_action_pressed("run"));
		switch (way) {
			case ERASE_EVENT:
				map->action_erase_event("run", key('R'));
				EXPECT_EQ(map->get_action_list("run")->size(), 0);
				map->erase_action("run");
				break;
			case ERASE_EVENTS:
				map->action_erase_events("run");
				map->erase_action("run");
				break;
			case ERASE_ACTION:
				map->erase_action("run");
				break;
		}
		EXPECT_FALSE(input->is_action_pressed("run")) << way;
		// Comes after the check, so it cannot be what released the action. It lets go of the key
		// for the next pass.
		input->parse_input_event(key('R', false));
	}
}

TEST_F(InputMapTest, LoadFromGlobalsReadsTheInputSettings) {
	// Has to exist before load_from_globals, which reads the actions from it.
	ProjectSettings *settings = new_object<ProjectSettings>();
	// The built-in interface actions come with the settings.
	Dictionary accept = settings->get_setting("input/ui_accept");
	Array events = accept["events"];
	ASSERT_EQ(events.size(), 4);
	EXPECT_EQ(Ref<InputEventKey>::from_variant(events[0])->get_scancode(), uint32_t(KEY_ENTER));
	EXPECT_EQ(Ref<InputEventJoypadButton>::from_variant(events[3])->get_button_index(), 0);
	Dictionary prev = settings->get_setting("input/ui_focus_prev");
	EXPECT_TRUE(Ref<InputEventKey>::from_variant(Array(prev["events"])[0])->get_shift());

	// A setting that is not a dictionary still becomes an action, with the default deadzone of 0.5
	// and no events.
	settings->set("input/plain_number", 5);
	Dictionary text_deadzone;
	text_deadzone["deadzone"] = "0.25";
	Array mixed;
	// The number is not an event and is passed over, and the second 'A' matches the first. Three
	// entries therefore leave one event in the action.
	mixed.push_back(3);
	mixed.push_back(key('A'));
	mixed.push_back(key('A'));
	text_deadzone["events"] = mixed;
	// Only the leading "input/" is taken off, so the action is called "a/b" with its slash kept.
	settings->set("input/a/b", text_deadzone);

	map->add_action("runtime_only");
	map->load_from_globals();
	// Loading replaces the whole table, so actions added at run time are lost.
	EXPECT_FALSE(map->has_action("runtime_only"));
	EXPECT_TRUE(map->has_action("ui_end"));
	EXPECT_EQ(map->get_action_list("ui_accept")->size(), 4);
	EXPECT_EQ(map->action_get_deadzone("plain_number"), 0.5f);
	EXPECT_EQ(map->get_action_list("plain_number")->size(), 0);
	EXPECT_EQ(map->action_get_deadzone("a/b"), 0.25f);
	EXPECT_EQ(map->get_action_list("a/b")->size(), 1);
	// Loading must leave the stored setting as it was: both keys, and all three entries, including
	// those the map did not take.
	EXPECT_EQ(Dictionary(settings->get_setting("input/a/b")).size(), 2);
	EXPECT_EQ(Array(Dictionary(settings->get_setting("input/a/b"))["events"]).size(), 3);

	Ref<InputEventJoypadButton> dpad(new_object<InputEventJoypadButton>());
	dpad->set_button_index(JOY_DPAD_LEFT);
	dpad->set_pressed(true);
	// The event asks the map itself, so this also shows that the loaded actions are in use through
	// the singleton.
	EXPECT_TRUE(dpad->is_action_pressed("ui_left"));
	free_object(settings);
}
