/*
 * Feeds raw button presses, axis samples and mapping lines into InputDefault and checks what comes
 * out as events and as stored state. The fixture builds a fresh Engine, InputMap, InputDefault and
 * JoyLoop for a test, and JoyLoop turns the joypad events it receives into short strings. take()
 * empties that list between steps, so an expectation sees only what was sent since the last call.
 * Stored state, such as held buttons, axis values, mapping indices and vibration, is read through
 * the getters. Reports of bad input are caught with ReportCapture, which has to be alive before
 * the call that makes them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/os/input_event.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "main/input_default.h"
#include "tests/test_utils.h"

namespace {

// Registers the classes once for the whole run, before the fixture starts creating its objects.
class JoypadEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<MainLoop>();
		ClassDB::register_class<InputDefault>();
	}
};

// The initialiser runs before main, so the environment is in place when the tests start.
// GoogleTest takes ownership of it, which is why nothing here deletes it.
const ::testing::Environment *const joypad_environment = ::testing::AddGlobalTestEnvironment(new JoypadEnvironment);

// Keeps the joypad events it receives as "b<button>=<0|1>" and "a<axis>=<value>".
class JoyLoop : public MainLoop {
	ZARVO_CLASS(JoyLoop, MainLoop);

public:
	std::vector<std::string> events;

	// The assignment to a typed Ref leaves it invalid when the event is of another type, so one
	// event adds at most one line. Axis values go through String::from_real to give "0.8" where
	// std::to_string would give "0.800000".
	void input_event(const Ref<InputEvent> &p_event) override {
		Ref<InputEventJoypadButton> jb = p_event;
		if (jb.is_valid()) {
			events.push_back("b" + std::to_string(jb->get_button_index()) + "=" + (jb->is_pressed() ? "1" : "0"));
		}
		Ref<InputEventJoypadMotion> jm = p_event;
		if (jm.is_valid()) {
			events.push_back("a" + std::to_string(jm->get_axis()) + "=" +
					String::from_real(jm->get_axis_value()).utf8().get_data());
		}
	}
};

// A range_min of -1 describes an axis that runs from -1 to 1, and 0 a source that runs from 0 to
// 1, such as a trigger.
InputDefault::JoyAxisSample sample(int p_range_min, float p_value) {
	InputDefault::JoyAxisSample s;
	s.range_min = p_range_min;
	s.value = p_value;
	return s;
}

class JoypadTest : public ::testing::Test {
protected:
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;
	JoyLoop *loop = nullptr;

	void SetUp() override {
		// Done before InputDefault is created: the tests count mappings from zero, and a line
		// taken from the environment would shift their indices.
		unsetenv("SDL_GAMECONTROLLERCONFIG");
		engine = new_object<Engine>();
		map = new_object<InputMap>();
		input = new_object<InputDefault>();
		loop = new_object<JoyLoop>();
		input->set_main_loop(loop);
	}
	void TearDown() override {
		// The loop is detached before it is freed, so the input object is not left with a dangling
		// pointer. The objects then go in the reverse of the order they were created in.
		input->set_main_loop(nullptr);
		free_object(loop);
		free_object(input);
		free_object(map);
		free_object(engine);
	}

	// Swapping with an empty vector hands over the events and clears the loop's list in one step.
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(loop->events);
		return out;
	}

	// Connects device 0 with a mapping line of its own GUID.
	void connect_mapped(const char *p_bindings) {
		// The pad connects below with an empty GUID and still gets this line, so the id here goes
		// with the name "Pad". Changing one without the other would leave the device unmapped.
		input->add_joy_mapping(String("506164,Mapped Pad,") + p_bindings);
		input->joy_connection_changed(0, true, "Pad", "");
	}
};

typedef std::vector<std::string> Events;

} // namespace

TEST_F(JoypadTest, ConnectionRecordsAndNames) {
	input->add_joy_mapping("506164,First");
	input->add_joy_mapping("506164,Second");
	input->joy_connection_changed(0, true, "Pad", "");
	// Both lines carry the same GUID and the later one wins, hence the name "Second" and index 1.
	EXPECT_EQ(std::string(input->get_joy_name(0).utf8().get_data()), "Second");
	EXPECT_EQ(input->get_joy_mapping_index(0), 1);
	EXPECT_EQ(input->get_connected_joypads().size(), 1);
	// Asking about an unknown device gives an empty name and must not create a record for it, so
	// the connected count is taken again afterwards.
	EXPECT_EQ(input->get_joy_name(7), String());
	EXPECT_EQ(input->get_connected_joypads().size(), 1);

	// A line without bindings maps the pad to nothing at all.
	input->joy_button_input(0, 3, true);
	EXPECT_TRUE(take().empty());
}

TEST_F(JoypadTest, DisconnectReleasesWhatTheDeviceHeld) {
	map->add_action("fire");
	Ref<InputEventJoypadButton> fire(new_object<InputEventJoypadButton>());
	fire->set_button_index(3);
	map->action_add_event("fire", fire);
	input->joy_connection_changed(0, true, "Pad", "");
	input->joy_button_input(0, 3, true);
	input->joy_axis(0, 1, sample(-1, 0.8f));
	input->joy_button_input(1, 3, true);
	ASSERT_TRUE(input->is_action_pressed("fire"));
	// Drops the events of the presses, so that the comparison below holds only what the
	// disconnection sends.
	take();
	input->joy_connection_changed(0, false, "", "");
	// A disconnection sends a release for the held button and then a zero for the axis that was
	// away from rest. Device 1 held the same button number and gets no event.
	EXPECT_EQ(take(), (Events{ "b3=0", "a1=0" }));
	EXPECT_FALSE(input->is_joy_button_pressed(0, 3));
	EXPECT_TRUE(input->is_joy_button_pressed(1, 3));
	EXPECT_EQ(input->get_joy_axis(0, 1), 0.0f);
	EXPECT_EQ(input->get_connected_joypads().size(), 0);
	// Device 1 still holds the button, so the action stays pressed through it.
	input->joy_button_input(1, 3, false);
	EXPECT_FALSE(input->is_action_pressed("fire"));
}

TEST_F(JoypadTest, RawEntriesOfAnUnmappedDevice) {
	struct Step {
		int range_min;
		float value;
		Events events;
	} steps[] = {
		{ -1, -0.3f, { "a1=-0.3" } },
		{ -1, -0.3f, {} }, // unchanged raw values are filtered
		{ -1, 0.8f, { "a1=0.8" } },
		{ -1, -0.7f, { "a1=0.1", "a1=-0.7" } },
	};
	// The rows share device 0 and axis 1, so each depends on the value the one before left. Going
	// from 0.8 to -0.7 crosses the centre from far out, and a sample of 0.1 on the old side is
	// sent first. Going from -0.3 to 0.8 starts too near the centre for that.
	for (const Step &s : steps) {
		input->joy_axis(0, 1, sample(s.range_min, s.value));
		EXPECT_EQ(take(), s.events) << s.value;
	}
	// Without a mapping, a 0..1 value v is sent as 2v - 1, so 0.5 becomes 0. It reaches the middle
	// without crossing it, so no extra sample is sent.
	input->joy_axis(1, 2, sample(0, 0.5f));
	EXPECT_EQ(take(), (Events{ "a2=0" }));
	// From rest at 0 to 1.0 the centre sample is 0.4 raw, sent as 2 * 0.4 - 1 = -0.2, and then 1.0
	// is sent as 1.
	input->joy_axis(2, 2, sample(0, 1.0f));
	EXPECT_EQ(take(), (Events{ "a2=-0.2", "a2=1" }));
	input->joy_axis(3, 2, sample(0, 0.9f));
	take();
	// Coming down from 0.9 the centre sample lies on the upper side: 0.6 raw gives 0.2, and then
	// 0.1 gives -0.8.
	input->joy_axis(3, 2, sample(0, 0.1f));
	EXPECT_EQ(take(), (Events{ "a2=0.2", "a2=-0.8" }));

	input->joy_button_input(0, 5, true);
	// A repeated press with no release in between is filtered, so one event comes out of the two
	// calls.
	input->joy_button_input(0, 5, true);
	EXPECT_EQ(take(), (Events{ "b5=1" }));
	ReportCapture capture;
	// An axis or button number out of range, negative ones included, is reported once per call and
	// sends nothing.
	input->joy_axis(0, 10, sample(-1, 1));
	input->joy_button_input(0, 35, true);
	input->joy_button_input(0, -1, true);
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_TRUE(take().empty());
}

TEST_F(JoypadTest, MappedAxesAndButtons) {
	// A sign before the input picks the half of the source axis that counts, a sign before the
	// output picks the half that is written, and a trailing ~ inverts the source.
	connect_mapped("lefttrigger:a2,dpup:-a1,dpdown:+a1,dpleft:-a3,dpright:+a4,lefty:a5~,+rightx:-a6,a:b1,leftx:b2");
	// From rest (0 in a 0..1 source) the way to 0.7 passes the centre sample first.
	input->joy_axis(0, 2, sample(0, 0.7f));
	// A mapped trigger keeps its 0..1 scale, so 0.7 is sent as 0.7 and not as 0.4. The trigger
	// also acts as button 6, which is still up at 0.7, goes down at 0.8 and is not sent again at
	// 0.9.
	EXPECT_EQ(take(), (Events{ "a6=0.4", "a6=0.7" }));
	input->joy_axis(0, 2, sample(0, 0.8f));
	EXPECT_EQ(take(), (Events{ "a6=0.8", "b6=1" }));
	input->joy_axis(0, 2, sample(0, 0.9f));
	EXPECT_EQ(take(), (Events{ "a6=0.9" }));

	input->joy_axis(0, 1, sample(-1, -1.0f));
	EXPECT_EQ(take(), (Events{ "b12=1" }));
	input->joy_axis(0, 1, sample(-1, 1.0f));
	// Up is released before down is pressed when the axis swings from one end to the other.
	EXPECT_EQ(take(), (Events{ "b12=0", "b13=1" }));

	input->joy_axis(0, 3, sample(-1, -0.9f));
	input->joy_axis(0, 4, sample(-1, 0.9f));
	// Left and right come from two different axes here. Pressing right releases left even though
	// axis 3 has not moved back from -0.9.
	EXPECT_EQ(take(), (Events{ "b14=1", "b15=1", "b14=0" }));

	// The inverted binding and the output half shape the value sent.
	input->joy_axis(0, 5, sample(-1, 0.5f));
	EXPECT_EQ(take(), (Events{ "a1=-0.5" }));
	input->joy_axis(0, 6, sample(-1, -0.25f));
	// The lower half of axis 6 feeds the upper half of axis 2, so -0.25 arrives as 0.25. The same
	// distance on the other side, tried next, is outside the bound half and sends nothing.
	EXPECT_EQ(take(), (Events{ "a2=0.25" }));
	input->joy_axis(0, 6, sample(-1, 0.25f));
	EXPECT_TRUE(take().empty());

	input->joy_button_input(0, 1, true);
	input->joy_button_input(0, 2, true);
	input->joy_button_input(0, 2, false);
	// A button bound to an axis sends 1 when pressed and 0 when released.
	EXPECT_EQ(take(), (Events{ "b0=1", "a0=1", "a0=0" }));
}

TEST_F(JoypadTest, MappingLinesAndTheirReports) {
	// The condition texts are compared whole, so rewording a check in the parser means changing
	// them here too.
	struct Case {
		const char *pair;
		const char *condition; // nullptr: accepted or skipped silently
	} cases[] = {
		{ "platform:Linux", nullptr },
		{ "hint:anything", nullptr },
		{ "guide:b10", nullptr },
		{ ":b1", "Condition \"output.length() < 1 || input.length() < 2\" is true. Continuing." },
		{ "foo:b1", "Condition \"output_button == JOY_INVALID_OPTION && output_axis == JOY_INVALID_OPTION\" is true. Continuing." },
		{ "a:x1", "Condition \"true\" is true. Continuing." },
		{ "+:a1", "Condition \"output.length() < 2\" is true. Continuing." },
		{ "dpup:h0.12", "Condition \"input.length() != 4 || input[2] != '.'\" is true. Continuing." },
		{ "dpup:h0-1", "Condition \"input.length() != 4 || input[2] != '.'\" is true. Continuing." },
		{ " a : b 1 ", nullptr },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		// The line still becomes a mapping when its only pair is refused or skipped: a bad pair
		// costs that pair alone.
		const int before = input->get_joy_mapping_count();
		input->parse_mapping(String("g,n,") + c.pair);
		ASSERT_EQ(input->get_joy_mapping_count(), before + 1) << c.pair;
		if (c.condition) {
			ASSERT_EQ(capture.count(), 1u) << c.pair;
			EXPECT_EQ(capture.last().condition, c.condition) << c.pair;
			EXPECT_EQ(capture.last().function, "_parse_mapping_locked");
		} else {
			EXPECT_EQ(capture.count(), 0u) << c.pair;
		}
	}
	// A line without the GUID and name fields adds no mapping, so the count stays at one per case
	// above.
	input->parse_mapping("only one field");
	EXPECT_EQ(input->get_joy_mapping_count(), int(sizeof(cases) / sizeof(cases[0])));

	// For a hat, the half field holds the direction mask: "h0.1" is hat 0 with mask 1. A trigger
	// name is stored with a button output, here 6, although moving it also sends axis events.
	struct Binding {
		const char *pair;
		int input_kind, input_index, input_half;
		bool inverted;
		int output_kind, output_index, output_half;
	} bindings[] = {
		{ "a:b1", InputDefault::JOY_KIND_BUTTON, 1, 0, false, InputDefault::JOY_KIND_BUTTON, 0, 0 },
		{ "dpup:h0.1", InputDefault::JOY_KIND_HAT, 0, 1, false, InputDefault::JOY_KIND_BUTTON, 12, 0 },
		{ "+lefty:+a1~", InputDefault::JOY_KIND_AXIS, 1, 1, true, InputDefault::JOY_KIND_AXIS, 1, 1 },
		{ "lefttrigger:a2", InputDefault::JOY_KIND_AXIS, 2, 0, false, InputDefault::JOY_KIND_BUTTON, 6, 0 },
		{ "misc1:b15", InputDefault::JOY_KIND_BUTTON, 15, 0, false, InputDefault::JOY_KIND_BUTTON, JOY_MISC1, 0 },
		{ "paddle4:b19", InputDefault::JOY_KIND_BUTTON, 19, 0, false, InputDefault::JOY_KIND_BUTTON, JOY_PADDLE4, 0 },
		{ "touchpad:b20", InputDefault::JOY_KIND_BUTTON, 20, 0, false, InputDefault::JOY_KIND_BUTTON, JOY_TOUCHPAD, 0 },
	};
	for (const Binding &b : bindings) {
		input->parse_mapping(String("g,n,") + b.pair);
		// A new mapping is appended, so the last index is the one just parsed.
		const InputDefault::JoyMappingRecord record = input->get_joy_mapping(input->get_joy_mapping_count() - 1);
		ASSERT_EQ(record.bindings.size(), 1) << b.pair;
		const InputDefault::JoyMappingBinding &got = record.bindings[0];
		EXPECT_EQ(got.input_kind, b.input_kind) << b.pair;
		EXPECT_EQ(got.input_index, b.input_index) << b.pair;
		EXPECT_EQ(got.input_half, b.input_half) << b.pair;
		EXPECT_EQ(got.input_inverted, b.inverted) << b.pair;
		EXPECT_EQ(got.output_kind, b.output_kind) << b.pair;
		EXPECT_EQ(got.output_index, b.output_index) << b.pair;
		EXPECT_EQ(got.output_half, b.output_half) << b.pair;
	}
}

TEST_F(JoypadTest, RemovingMappingsKeepsEveryIndexValid) {
	input->add_joy_mapping("aa,A,a:b0");
	input->add_joy_mapping("bb,B,a:b1");
	input->add_joy_mapping("aa,A2,a:b2");
	input->add_joy_mapping("cc,C,a:b3");
	input->joy_connection_changed(0, true, "x", "aa");
	input->joy_connection_changed(1, true, "y", "cc");
	EXPECT_EQ(input->get_joy_mapping_index(0), 2);
	EXPECT_EQ(input->get_joy_mapping_index(1), 3);
	// Both "aa" lines go, at indices 0 and 2. Device 0 used index 2 and drops to -1, while device
	// 1 used index 3 and moves down to 1.
	input->remove_joy_mapping("aa");
	EXPECT_EQ(input->get_joy_mapping_count(), 2);
	EXPECT_EQ(input->get_joy_mapping_index(0), -1);
	EXPECT_EQ(input->get_joy_mapping_index(1), 1);
	// Raw button 3 is bound only in the "cc" line, so getting button 0 out shows that the moved
	// index still points at it.
	input->joy_button_input(1, 3, true);
	EXPECT_EQ(take(), (Events{ "b0=1" }));

	// The third argument applies the new line to devices already connected, so device 0 picks up
	// index 2 without reconnecting.
	input->add_joy_mapping("aa,New,b:b5", true);
	EXPECT_EQ(input->get_joy_mapping_index(0), 2);
	input->add_joy_mapping("no comma", true);
	EXPECT_EQ(input->get_joy_mapping_index(0), 2);
}

TEST_F(JoypadTest, NameTablesAndVibration) {
	ReportCapture capture;
	EXPECT_EQ(input->get_joy_button_string(22), String());
	// The limit itself is already out of range. Axis 4 below is within range but has no name, so
	// it gives an empty string without a second report.
	EXPECT_EQ(capture.last().condition, "Index p_button = 22 is out of bounds (JOY_BUTTON_MAX = 22).");
	EXPECT_EQ(input->get_joy_axis_string(4), String());
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(input->get_joy_axis_index_from_string("L2"), 6);
	EXPECT_EQ(input->get_joy_axis_index_from_string(""), 4);
	EXPECT_EQ(input->get_joy_button_index_from_string("DPAD Up"), 12);
	// The lookup is case sensitive, and a name that is not found is reported as well as answered
	// with -1.
	EXPECT_EQ(input->get_joy_button_index_from_string("dpad up"), -1);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: -1");

	input->start_joy_vibration(0, 0.2f, 0.5f, 1.0f);
	// A strength above 1 is refused as a whole, so the values of the first call stay.
	input->start_joy_vibration(0, 1.5f, 0.5f, 1.0f);
	EXPECT_EQ(input->get_joy_vibration_strength(0), Vector2(0.2f, 0.5f));
	EXPECT_EQ(input->get_joy_vibration_duration(0), 1.0f);
	const uint64_t started = input->get_joy_vibration_start_usec(0);
	EXPECT_GT(started, 0u);
	input->stop_joy_vibration(0);
	EXPECT_EQ(input->get_joy_vibration_strength(0), Vector2());
	// Compared with "greater or equal" because the clock may not have advanced between the two
	// calls.
	EXPECT_GE(input->get_joy_vibration_start_usec(0), started);
	EXPECT_EQ(input->get_joy_vibration_start_usec(5), 0u);
}

TEST_F(JoypadTest, DeviceKeysDoNotCollide) {
	// A device number a script picks must not reach another device's buttons.
	Ref<InputEventJoypadButton> far(new_object<InputEventJoypadButton>());
	far->set_device(1 << 12);
	far->set_button_index(0);
	far->set_pressed(true);
	// Goes through parse_input_event because joy_button_input refuses button numbers this large.
	input->parse_input_event(far);
	Ref<InputEventJoypadButton> big(new_object<InputEventJoypadButton>());
	big->set_device(0);
	big->set_button_index(1 << 20);
	big->set_pressed(true);
	input->parse_input_event(big);
	EXPECT_TRUE(input->is_joy_button_pressed(1 << 12, 0));
	// Were a key the device shifted by 20 bits plus the button, button 1 << 20 of device 0 would
	// equal button 0 of device 1. In 32 bits, device 1 << 12 would wrap round to device 0.
	EXPECT_FALSE(input->is_joy_button_pressed(0, 1 << 20 | 0) && input->is_joy_button_pressed(1, 0));
	EXPECT_FALSE(input->is_joy_button_pressed(1, 0));
	EXPECT_FALSE(input->is_joy_button_pressed(0, 0));
}

TEST_F(JoypadTest, NegativeDevicesKeepButtonsAndAxesOfTheirOwn) {
	struct Case {
		int device;
		int button;
		float axis;
	};
	// The ends of the int range and -1 would spoil a packed key if the sign of one half spread
	// into the other. The axis values are exact in binary, so they can be compared for equality.
	const Case cases[] = { { -1, 2, 0.5f }, { INT32_MIN, -1, 0.25f }, { -2, INT32_MAX, -0.75f },
		{ INT32_MAX, INT32_MIN, 0.125f } };
	for (const Case &c : cases) {
		Ref<InputEventJoypadButton> press(new_object<InputEventJoypadButton>());
		press->set_device(c.device);
		press->set_button_index(c.button);
		press->set_pressed(true);
		input->parse_input_event(press);
		input->joy_axis(c.device, 0, sample(-1, c.axis));
	}
	// Checked only after the whole table is stored, so that a later entry overwriting an earlier
	// one would show.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.device);
		EXPECT_TRUE(input->is_joy_button_pressed(c.device, c.button));
		// Flipping the lowest bit gives the nearest neighbour of a button or device number, which
		// must read as not pressed.
		EXPECT_FALSE(input->is_joy_button_pressed(c.device, c.button ^ 1));
		EXPECT_FALSE(input->is_joy_button_pressed(c.device ^ 1, c.button));
		EXPECT_EQ(input->get_joy_axis(c.device, 0), c.axis);
		EXPECT_EQ(input->get_joy_axis(c.device, 1), 0.0f);
	}
	// A negative device that goes away lets go of what it held, and only that.
	input->joy_connection_changed(-1, true, "Pad", "");
	input->joy_connection_changed(-1, false, "", "");
	EXPECT_FALSE(input->is_joy_button_pressed(-1, 2));
	EXPECT_EQ(input->get_joy_axis(-1, 0), 0.0f);
	EXPECT_TRUE(input->is_joy_button_pressed(-2, INT32_MAX));
	EXPECT_EQ(input->get_joy_axis(-2, 0), -0.75f);
}
