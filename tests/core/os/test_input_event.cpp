#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "core/input_map.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "tests/test_utils.h"

namespace {

std::string str(const String &p_string) {
	return p_string.utf8().get_data();
}

template <class T>
Ref<T> make() {
	return Ref<T>(new_object<T>());
}

Ref<InputEventKey> key(uint32_t p_code, bool p_pressed = true) {
	Ref<InputEventKey> k = make<InputEventKey>();
	k->set_scancode(p_code);
	k->set_pressed(p_pressed);
	return k;
}

struct Match {
	bool matched = false;
	bool pressed = false;
	float strength = -1.0f;
};

Match match(const Ref<InputEvent> &p_stored, const Ref<InputEvent> &p_event, float p_deadzone = 0.5f) {
	Match m;
	m.matched = p_stored->matches_action(p_event, &m.pressed, &m.strength, p_deadzone);
	return m;
}

class InputEventEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
	}
};

const ::testing::Environment *const input_event_environment =
		::testing::AddGlobalTestEnvironment(new InputEventEnvironment);

// An action map of its own for the queries that go through the singleton.
class InputEventTest : public ::testing::Test {
protected:
	InputMap *map = nullptr;

	void SetUp() override {
		ASSERT_EQ(InputMap::get_singleton(), nullptr);
		map = new_object<InputMap>();
	}
	void TearDown() override { free_object(map); }
};

} // namespace

TEST(KeyNames, TableAndText) {
	EXPECT_EQ(keycode_name_count(), 241);
	EXPECT_EQ(str(keycode_name_at(0).name), "Escape");
	EXPECT_EQ(find_keycode("eScApE"), uint32_t(KEY_ESCAPE));
	EXPECT_EQ(find_keycode("unknown"), uint32_t(KEY_UNKNOWN));
	EXPECT_EQ(find_keycode("Shift+A"), 0u);
	EXPECT_EQ(find_keycode("F16"), 0x100002Bu);
	EXPECT_EQ(find_keycode("Ydiaeresis"), 0xFFu);
	struct Case {
		uint32_t code;
		const char *text;
	} cases[] = {
		{ 0, "" },
		{ 'S' | KEY_MASK_SHIFT | KEY_MASK_CTRL, "Shift+Control+S" },
		{ 'S' | KEY_MASK_SHIFT | KEY_MASK_ALT | KEY_MASK_CTRL | KEY_MASK_META, "Shift+Alt+Control+Meta+S" },
		{ KEY_SHIFT, "Shift" },
		{ 0x20AC, "\xE2\x82\xAC" }, // no name: the character itself
		{ KEY_MASK_ALT, "Alt+" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(str(key_code_to_text(c.code)), c.text) << c.code;
	}
}

TEST_F(InputEventTest, TextForms) {
	Ref<InputEventKey> k = key('S');
	k->set_shift(true);
	k->set_alt(true);
	k->set_control(true);
	k->set_metakey(true);
	Ref<InputEventKey> unnamed = key(0x20AC);
	unnamed->set_shift(true);
	Ref<InputEventKey> physical_only = make<InputEventKey>();
	physical_only->set_physical_scancode('S');
	physical_only->set_control(true);

	Ref<InputEventMouseButton> mb = make<InputEventMouseButton>();
	mb->set_button_index(BUTTON_LEFT);
	mb->set_pressed(true);
	mb->set_position(Vector2(10, 20.5f));
	mb->set_button_mask(1);
	Ref<InputEventMouseButton> mb12 = make<InputEventMouseButton>();
	mb12->set_button_index(12);
	Ref<InputEventMouseMotion> mm = make<InputEventMouseMotion>();
	mm->set_button_mask(3);
	mm->set_relative(Vector2(-0.0f, 1.25f));
	Ref<InputEventAction> act = make<InputEventAction>();
	act->set_action("jump");
	act->set_pressed(true);
	Ref<InputEventJoypadMotion> jm = make<InputEventJoypadMotion>();
	jm->set_axis(-2);
	jm->set_axis_value(-0.25f);
	Ref<InputEventMIDI> midi = make<InputEventMIDI>();
	midi->set_channel(3);
	midi->set_message(9);
	midi->set_pitch(60);
	midi->set_device(77);

	struct Case {
		Ref<InputEvent> event;
		const char *text;
	} cases[] = {
		{ k, "Control+Shift+Alt+Meta+S" },
		{ physical_only, "" },
		{ unnamed, "Shift+\xE2\x82\xAC" }, // a key without a name shows its character
		{ mb, "InputEventMouseButton : button_index=BUTTON_LEFT, pressed=true, position=(10, 20.5), button_mask=1, doubleclick=false" },
		{ mb12, "InputEventMouseButton : button_index=12, pressed=false, position=(0, 0), button_mask=0, doubleclick=false" },
		{ mm, "InputEventMouseMotion : button_mask=3, position=(0, 0), relative=(-0, 1.25), speed=(0, 0), pressure=(0), tilt=(0, 0)" },
		{ act, "InputEventAction : action=jump, pressed=(true" },
		{ make<InputEventAction>(), "InputEventAction : action=, pressed=(false" },
		{ make<InputEventJoypadButton>(), "InputEventJoypadButton : button_index=0, pressed=false, pressure=0" },
		{ jm, "InputEventJoypadMotion : axis=-2, axis_value=-0.25" },
		{ make<InputEventScreenTouch>(), "InputEventScreenTouch : index=0, pressed=false, position=(0, 0)" },
		{ make<InputEventScreenDrag>(), "InputEventScreenDrag : index=0, position=(0, 0), relative=(0, 0), speed=(0, 0)" },
		{ make<InputEventMagnifyGesture>(), "InputEventMagnifyGesture : factor=1, position=(0, 0)" },
		{ make<InputEventPanGesture>(), "InputEventPanGesture : delta=(0, 0), position=(0, 0)" },
		{ midi, "InputEventMIDI : channel=(3), message=(9)" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(str(c.event->as_text()), c.text);
	}
	EXPECT_EQ(k->get_scancode_with_modifiers(), 'S' | KEY_MASK_SHIFT | KEY_MASK_ALT | KEY_MASK_CTRL | KEY_MASK_META);
	k->set_command(false);
	EXPECT_FALSE(k->get_control());
}

TEST_F(InputEventTest, KeyMatchingAndShortcuts) {
	Ref<InputEventKey> ctrl_s = key('S');
	ctrl_s->set_control(true);
	Ref<InputEventKey> ctrl_shift_s = key('S');
	ctrl_shift_s->set_control(true);
	ctrl_shift_s->set_shift(true);

	Match m = match(ctrl_s, ctrl_shift_s);
	EXPECT_TRUE(m.matched);
	EXPECT_TRUE(m.pressed);
	EXPECT_EQ(m.strength, 1.0f);
	EXPECT_FALSE(ctrl_s->shortcut_match(ctrl_shift_s));
	EXPECT_TRUE(ctrl_s->shortcut_match(ctrl_s));

	// Modifiers count for presses only.
	EXPECT_FALSE(match(ctrl_s, key('S')).matched);
	m = match(ctrl_s, key('S', false));
	EXPECT_TRUE(m.matched);
	EXPECT_FALSE(m.pressed);
	EXPECT_EQ(m.strength, 0.0f);

	// A stored event without a code compares physical keys.
	Ref<InputEventKey> physical = make<InputEventKey>();
	physical->set_physical_scancode('S');
	Ref<InputEventKey> arrived = make<InputEventKey>();
	arrived->set_physical_scancode('S');
	arrived->set_pressed(true);
	EXPECT_TRUE(match(physical, arrived).matched);

	// Strength without the pressed out is 0.
	float strength = -1.0f;
	EXPECT_TRUE(ctrl_s->matches_action(ctrl_s, nullptr, &strength, 0.5f));
	EXPECT_EQ(strength, 0.0f);

	// Other classes and empty references never match and leave the outs alone.
	m = match(ctrl_s, make<InputEventJoypadButton>());
	EXPECT_FALSE(m.matched);
	EXPECT_EQ(m.strength, -1.0f);
	EXPECT_FALSE(ctrl_s->matches_action(Ref<InputEvent>(), nullptr, nullptr, 0.5f));
	EXPECT_FALSE(ctrl_s->shortcut_match(Ref<InputEvent>()));
}

// Each modifier sets its own mask bit, and a shortcut with one modifier matches that one
// alone. The match compares the codes with the masks or-ed in, so a code that carries a
// modifier bit itself matches the key with that modifier held.
TEST_F(InputEventTest, EachModifierHasItsOwnBitInTheCodeAndTheShortcutMatch) {
	struct Modifier {
		void (InputEventWithModifiers::*set)(bool);
		uint32_t bit;
	};
	const Modifier modifiers[] = {
		{ &InputEventWithModifiers::set_shift, KEY_MASK_SHIFT },
		{ &InputEventWithModifiers::set_alt, KEY_MASK_ALT },
		{ &InputEventWithModifiers::set_control, KEY_MASK_CTRL },
		{ &InputEventWithModifiers::set_metakey, KEY_MASK_META },
	};
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		Ref<InputEventKey> stored = key('K');
		(stored.ptr()->*modifiers[i].set)(true);
		EXPECT_EQ(stored->get_modifiers_mask(), modifiers[i].bit);
		EXPECT_EQ(stored->get_scancode_with_modifiers(), 'K' | modifiers[i].bit);
		for (int j = 0; j < 4; j++) {
			Ref<InputEventKey> arrived = key('K');
			(arrived.ptr()->*modifiers[j].set)(true);
			EXPECT_EQ(stored->shortcut_match(arrived), i == j) << j;
		}
		EXPECT_FALSE(stored->shortcut_match(key('K')));
		Ref<InputEventKey> code_with_bit = key('K' | modifiers[i].bit);
		EXPECT_TRUE(stored->shortcut_match(code_with_bit));
	}
}

TEST_F(InputEventTest, JoypadAxisMatching) {
	struct Case {
		float stored;
		float value;
		float deadzone;
		bool pressed;
		float strength;
	} cases[] = {
		{ 1.0f, 0.75f, 0.5f, true, 0.5f },
		{ 1.0f, 1.5f, 0.5f, true, 1.0f },
		{ 1.0f, 0.25f, 0.5f, false, 0.0f },
		{ -1.0f, 0.75f, 0.5f, false, 0.0f }, // the other way: still a match, released
		{ -1.0f, 0.0f, 0.5f, false, 0.0f },
		{ 1.0f, 0.0f, 0.0f, true, 0.0f },
		{ 1.0f, 1.0f, 1.0f, true, 1.0f },
		{ -1.0f, -0.75f, 0.5f, true, 0.5f },
	};
	for (const Case &c : cases) {
		Ref<InputEventJoypadMotion> stored = make<InputEventJoypadMotion>();
		stored->set_axis(1);
		stored->set_axis_value(c.stored);
		Ref<InputEventJoypadMotion> arrived = make<InputEventJoypadMotion>();
		arrived->set_axis(1);
		arrived->set_axis_value(c.value);
		Match m = match(stored, arrived, c.deadzone);
		EXPECT_TRUE(m.matched) << c.value;
		EXPECT_EQ(m.pressed, c.pressed) << c.stored << " " << c.value << " " << c.deadzone;
		EXPECT_EQ(m.strength, c.strength) << c.stored << " " << c.value << " " << c.deadzone;
	}
	Ref<InputEventJoypadMotion> other_axis = make<InputEventJoypadMotion>();
	other_axis->set_axis(2);
	EXPECT_FALSE(match(make<InputEventJoypadMotion>(), other_axis).matched);
	Ref<InputEventJoypadMotion> half = make<InputEventJoypadMotion>();
	half->set_axis_value(-0.5f);
	EXPECT_TRUE(half->is_pressed());
	half->set_axis_value(0.49f);
	EXPECT_FALSE(half->is_pressed());

	// Buttons report exactly 1 or 0, whatever the pressure; a released stored button
	// still matches a press.
	Ref<InputEventJoypadButton> stored = make<InputEventJoypadButton>();
	stored->set_button_index(3);
	Ref<InputEventJoypadButton> arrived = make<InputEventJoypadButton>();
	arrived->set_button_index(3);
	arrived->set_pressed(true);
	arrived->set_pressure(0.3f);
	Match m = match(stored, arrived);
	EXPECT_TRUE(m.matched);
	EXPECT_EQ(m.strength, 1.0f);
	EXPECT_FALSE(stored->shortcut_match(make<InputEventJoypadMotion>()));
}

TEST_F(InputEventTest, TransformsMapPositionsAndKeepTheRest) {
	Transform2D scale;
	scale.elements[0] = Vector2(2, 0);
	scale.elements[1] = Vector2(0, 2);
	scale.elements[2] = Vector2(5, 5);

	Ref<InputEventMouseMotion> mm = make<InputEventMouseMotion>();
	mm->set_device(4);
	mm->set_shift(true);
	mm->set_position(Vector2(1, 2));
	mm->set_global_position(Vector2(7, 7));
	mm->set_relative(Vector2(1, 0));
	mm->set_speed(Vector2(0, 3));
	Ref<InputEventMouseMotion> out = mm->xformed_by(scale, Vector2(1, 1));
	ASSERT_TRUE(out.is_valid());
	EXPECT_NE(out.ptr(), mm.ptr());
	EXPECT_EQ(out->get_position(), Vector2(9, 11));
	EXPECT_EQ(out->get_global_position(), Vector2(7, 7));
	EXPECT_EQ(out->get_relative(), Vector2(2, 0));
	EXPECT_EQ(out->get_speed(), Vector2(0, 6));
	EXPECT_EQ(out->get_device(), 4);
	EXPECT_TRUE(out->get_shift());
	EXPECT_EQ(mm->get_position(), Vector2(1, 2));

	Ref<InputEventScreenDrag> drag = make<InputEventScreenDrag>();
	drag->set_index(2);
	drag->set_relative(Vector2(1, 1));
	Ref<InputEventScreenDrag> drag_out = drag->xformed_by(Transform2D(), Vector2(10, 5));
	EXPECT_EQ(drag_out->get_position(), Vector2(10, 5));
	EXPECT_EQ(drag_out->get_relative(), Vector2(1, 1));
	EXPECT_EQ(drag_out->get_index(), 2);

	Ref<InputEventPanGesture> pan = make<InputEventPanGesture>();
	pan->set_delta(Vector2(1, 0));
	Transform2D rotate;
	rotate.elements[0] = Vector2(0, 1);
	rotate.elements[1] = Vector2(-1, 0);
	pan->set_position(Vector2(1, 0));
	Ref<InputEventPanGesture> pan_out = pan->xformed_by(rotate);
	EXPECT_EQ(pan_out->get_position(), Vector2(0, 1));
	EXPECT_EQ(pan_out->get_delta(), Vector2(1, 0));

	// Events without positions answer themselves.
	Ref<InputEventKey> k = key('A');
	Ref<InputEvent> same = k->xformed_by(scale);
	same->set_device(9);
	EXPECT_EQ(k->get_device(), 9);
}

TEST_F(InputEventTest, MotionAccumulation) {
	Ref<InputEventMouseMotion> older = make<InputEventMouseMotion>();
	older->set_relative(Vector2(1, 0));
	Ref<InputEventMouseMotion> newer = make<InputEventMouseMotion>();
	newer->set_device(1);
	newer->set_relative(Vector2(0, 2));
	newer->set_position(Vector2(5, 5));
	EXPECT_TRUE(older->accumulate(newer));
	EXPECT_EQ(older->get_relative(), Vector2(1, 2));
	EXPECT_EQ(older->get_position(), Vector2(5, 5));
	EXPECT_EQ(older->get_device(), 0);
	newer->set_shift(true);
	EXPECT_FALSE(older->accumulate(newer));
	EXPECT_FALSE(older->accumulate(key('A')));
}

TEST_F(InputEventTest, ActionQueriesGoThroughTheMap) {
	map->add_action("any_device");
	Ref<InputEventKey> stored = key('A');
	stored->set_device(-1);
	map->action_add_event("any_device", stored);
	map->add_action("device_2");
	Ref<InputEventKey> stored2 = key('A');
	stored2->set_device(2);
	map->action_add_event("device_2", stored2);

	Ref<InputEventKey> arrived = key('A');
	arrived->set_device(3);
	EXPECT_TRUE(arrived->is_action("any_device"));
	EXPECT_FALSE(arrived->is_action("device_2"));
	EXPECT_TRUE(arrived->is_action_pressed("any_device"));
	EXPECT_EQ(arrived->get_action_strength("any_device"), 1.0f);
	arrived->set_echo(true);
	EXPECT_FALSE(arrived->is_action_pressed("any_device"));
	EXPECT_TRUE(arrived->is_action_pressed("any_device", true));
	EXPECT_FALSE(arrived->is_action_released("device_2"));

	// An action event stands for whatever triggers its action.
	Ref<InputEventAction> act = make<InputEventAction>();
	act->set_action("any_device");
	EXPECT_TRUE(act->shortcut_match(arrived));
	EXPECT_FALSE(act->shortcut_match(Ref<InputEvent>()));
	act->set_strength(-0.5f);
	EXPECT_EQ(act->get_strength(), 0.0f);
	act->set_strength(1.7f);
	EXPECT_EQ(act->get_strength(), 1.0f);

	ReportCapture capture;
	EXPECT_FALSE(arrived->is_action("missing"));
	EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true. Returned: false");
}

TEST_F(InputEventTest, RegistrationAndProperties) {
	EXPECT_FALSE(ClassDB::can_instance("InputEventGesture"));
	EXPECT_FALSE(ClassDB::can_instance("InputEventWithModifiers"));
	EXPECT_TRUE(ClassDB::can_instance("InputEventPanGesture"));
	EXPECT_TRUE(ClassDB::is_parent_class("InputEventMagnifyGesture", "InputEventWithModifiers"));

	Ref<InputEventKey> k = key('A');
	List<PropertyInfo> props;
	k->get_property_list(&props);
	std::string names;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().usage & PROPERTY_USAGE_CATEGORY) {
			continue;
		}
		names += str(e->get().name) + ",";
	}
	EXPECT_NE(names.find("device,alt,shift,control,meta,command,pressed,scancode,physical_scancode,unicode,echo,"),
			std::string::npos)
			<< names;
	EXPECT_EQ(k->get("pressed").operator bool(), true);
	k->set("command", true);
	EXPECT_TRUE(k->get_control());

	// Scripts calling xformed_by with one argument get a zero offset.
	Ref<InputEventScreenTouch> touch = make<InputEventScreenTouch>();
	touch->set_position(Vector2(1, 1));
	Variant::CallError error;
	const Variant xform = Transform2D();
	const Variant *args[1] = { &xform };
	Variant result = touch->call("xformed_by", args, 1, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	Ref<InputEventScreenTouch> moved = Ref<InputEventScreenTouch>::from_variant(result);
	ASSERT_TRUE(moved.is_valid());
	EXPECT_EQ(moved->get_position(), Vector2(1, 1));
}
