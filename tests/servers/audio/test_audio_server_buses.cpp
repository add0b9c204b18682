// Bus management: counts, naming, moves, renames, effect chains and their instances,
// lookups, the checks and their reports; data blocks and the rate scale.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/servers/audio/audio_test_support.h"
#include "tests/test_utils.h"

namespace {

// Drives the audio server's bus list through its public calls and checks the resulting order,
// names, effects, signals and error reports. Tests usually change the buses, compare bus_names()
// with the expected list, and read signals->count or a ReportCapture to see whether a call took
// effect or was refused. Changes show at once in the direct getters, but find_bus_index answers
// from the state of the last mixing step, so tests run driver.run_steps(1) before they expect it
// to follow. The last test runs changes and reads on two threads at once.
class AudioBusesTest : public AudioServerFixture {
protected:
	// Buses [Master, X, Y, Z].
	void make_xyz() {
		// Expects no X, Y or Z among the existing buses, since a taken name would get a number. A
		// caller that has already used it shrinks the list to the master first.
		server->set_bus_count(4);
		server->set_bus_name(1, "X");
		server->set_bus_name(2, "Y");
		server->set_bus_name(3, "Z");
	}
};

} // namespace

TEST_F(AudioBusesTest, SetBusCountNamesAndRoutesNewBusesAndAlwaysEmits) {
	signals->count = 0;
	server->set_bus_count(3);
	EXPECT_EQ(bus_names(), "Master,New Bus,New Bus 2");
	EXPECT_EQ(server->get_bus_send(1), StringName("Master"));
	EXPECT_EQ(server->get_bus_send(2), StringName("Master"));
	EXPECT_EQ(signals->count, 1);
	server->set_bus_count(3);
	// The same count again changes nothing and still emits.
	EXPECT_EQ(signals->count, 2);

	server->set_bus_count(255);
	EXPECT_EQ(server->get_bus_count(), 255);
	// Each new bus takes the lowest free number, and the first goes without one, so the bus at
	// index 254 ends up as "New Bus 254".
	EXPECT_EQ(server->get_bus_name(254), "New Bus 254");
	{
		ReportCapture capture;
		// 255 is the largest count. 256 and 0 are refused by two separate checks, which is why
		// their reports read differently.
		server->set_bus_count(256);
		server->set_bus_count(0);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Index p_count = 256 is out of bounds (256 = 256).");
		EXPECT_EQ(capture.reports[0].function, "set_bus_count");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"p_count < 1\" is true.");
	}
	EXPECT_EQ(server->get_bus_count(), 255);

	// Shrinking frees the names.
	server->set_bus_count(1);
	server->add_bus();
	// "New Bus" can be given out again because the bus that held it is gone.
	EXPECT_EQ(bus_names(), "Master,New Bus");
}

TEST_F(AudioBusesTest, AddBusPicksAFreeNameAndItsPosition) {
	server->add_bus();
	server->add_bus();
	EXPECT_EQ(bus_names(), "Master,New Bus,New Bus 2");
	// A bus made by add_bus starts with no send, while set_bus_count routes its new buses to the
	// master.
	EXPECT_EQ(server->get_bus_send(1), StringName());
	server->set_bus_count(1);
	server->add_bus(0); // only the master: appends
	server->set_bus_name(1, "A");
	server->add_bus(0); // now right after the master
	server->set_bus_name(1, "B");
	// A negative position and one past the end both append. These two calls add "New Bus" and "New
	// Bus 2" after A.
	server->add_bus(-7);
	server->add_bus(99);
	// Inserts before A, which is at index 2 by now. Both shorter names are in use, so this bus
	// becomes "New Bus 3".
	server->add_bus(2);
	EXPECT_EQ(bus_names(), "Master,B,New Bus 3,A,New Bus,New Bus 2");
}

TEST_F(AudioBusesTest, RemoveBusKeepsTheMasterAndLeavesSendersOnTheirName) {
	make_xyz();
	server->set_bus_send(3, "X");
	{
		ReportCapture capture;
		signals->count = 0;
		// The master cannot be removed, and an index past the list is refused. Neither call emits
		// the signal.
		server->remove_bus(0);
		server->remove_bus(9);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"p_index == 0\" is true.");
		EXPECT_EQ(capture.reports[1].condition, "Index p_index = 9 is out of bounds (buses.size() = 4).");
		EXPECT_EQ(signals->count, 0);
	}
	server->remove_bus(1);
	EXPECT_EQ(signals->count, 1);
	EXPECT_EQ(bus_names(), "Master,Y,Z");
	// Sends are stored as names, not indices, so Z keeps pointing at X after X is gone.
	EXPECT_EQ(server->get_bus_send(2), StringName("X"));
	// A name that matches no bus resolves to 0, the master.
	EXPECT_EQ(server->find_bus_index("X"), 0);
}

TEST_F(AudioBusesTest, MoveBusCountsTargetsInTheListBeforeTheMove) {
	const struct {
		int bus;
		int to;
		const char *after;
		int signals;
	} cases[] = {
		{ 3, 1, "Master,Z,X,Y", 1 },
		{ 1, 3, "Master,Y,X,Z", 1 },
		{ 1, -1, "Master,Y,Z,X", 1 },
		{ 1, 4, "Master,Y,Z,X", 1 },
		{ 2, 2, "Master,X,Y,Z", 0 },
	};
	for (const auto &c : cases) {
		// Removes the moved buses of the previous case. Otherwise make_xyz would name bus 1 "X"
		// while another bus still had that name, and get "X 2".
		server->set_bus_count(1);
		make_xyz();
		signals->count = 0;
		server->move_bus(c.bus, c.to);
		EXPECT_EQ(bus_names(), c.after) << c.bus << " " << c.to;
		EXPECT_EQ(signals->count, c.signals) << c.bus << " " << c.to;
	}
	ReportCapture capture;
	// With four buses 4 is the last valid target, so 5 is refused, and bus 0 can never be moved.
	server->move_bus(1, 5);
	server->move_bus(0, 2);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_to_pos != -1 && (p_to_pos < 1 || p_to_pos > buses.size())\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"p_bus < 1 || p_bus >= buses.size()\" is true.");
}

TEST_F(AudioBusesTest, FindBusIndexFollowsAMoveFromTheNextStep) {
	make_xyz();
	driver.run_steps(1);
	EXPECT_EQ(server->find_bus_index("Z"), 3);
	server->move_bus(3, 1);
	// The two lookups disagree until the next step: find_bus_index still gives the old place,
	// while get_bus_index reads the current list.
	EXPECT_EQ(server->find_bus_index("Z"), 3);
	EXPECT_EQ(server->get_bus_index("Z"), 1);
	driver.run_steps(1);
	EXPECT_EQ(server->find_bus_index("Z"), 1);
	// An unknown name gives the master's index here but -1 from get_bus_index, so only the latter
	// can tell a caller that a bus is missing.
	EXPECT_EQ(server->find_bus_index("Nowhere"), 0);
	EXPECT_EQ(server->get_bus_index("Nowhere"), -1);
}

TEST_F(AudioBusesTest, RenamesTakeTheNextFreeNumber) {
	server->set_bus_count(3);
	server->set_bus_name(1, "N 2");
	server->set_bus_name(2, "N");
	signals->count = 0;
	// Bus 1 is itself called "N 2" at this moment. Its own old name counts as taken, so the search
	// goes past it to "N 3".
	server->set_bus_name(1, "N");
	EXPECT_EQ(bus_names(), "Master,N 3,N");
	server->set_bus_name(1, "Master");
	EXPECT_EQ(bus_names(), "Master,Master 2,N");
	EXPECT_EQ(signals->count, 2);
	// Its own name, and the master's: nothing, no signal, no report.
	ReportCapture capture;
	server->set_bus_name(2, "N");
	server->set_bus_name(0, "Main");
	EXPECT_EQ(signals->count, 2);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(bus_names(), "Master,Master 2,N");
	// The name map follows the rename.
	EXPECT_EQ(server->find_bus_index("N 3"), 0);
	driver.run_steps(1);
	EXPECT_EQ(server->find_bus_index("Master 2"), 1);
}

TEST_F(AudioBusesTest, EffectChangesRebuildEveryInstanceOfTheBus) {
	Ref<TestAudioEffect> a = new_effect();
	Ref<TestAudioEffect> b = new_effect();
	Ref<TestAudioEffect> c = new_effect();
	server->add_bus_effect(0, a);
	server->add_bus_effect(0, b, 7); // beyond the chain: appended
	server->add_bus_effect(0, c, 0);
	ASSERT_EQ(server->get_bus_effect_count(0), 3);
	// The chain is now c, a, b: c went in at 0 and pushed the other two back.
	EXPECT_EQ(server->get_bus_effect(0, 0), Ref<AudioEffect>(c));
	EXPECT_EQ(server->get_bus_effect(0, 2), Ref<AudioEffect>(b));
	EXPECT_TRUE(server->is_bus_effect_enabled(0, 1));

	server->set_bus_effect_enabled(0, 1, false);
	// Keeping references to the old instances stops their memory from being reused, so that a
	// differing pointer really means a new instance.
	const Ref<AudioEffectInstance> before[3] = { server->get_bus_effect_instance(0, 0), server->get_bus_effect_instance(0, 1),
		server->get_bus_effect_instance(0, 2) };
	server->swap_bus_effects(0, 1, 2);
	EXPECT_EQ(server->get_bus_effect(0, 1), Ref<AudioEffect>(b));
	EXPECT_FALSE(server->is_bus_effect_enabled(0, 2)); // the flag moves with its effect
	// Effect 0 took no part in the swap and still gets a new instance: a change to the chain
	// rebuilds the whole bus.
	for (int j = 0; j < 3; j++) {
		EXPECT_NE(server->get_bus_effect_instance(0, j), before[j]) << j;
	}
	// The rebuilt instances follow the new order: the one at index 1 belongs to b, the effect now
	// there.
	EXPECT_EQ(static_cast<TestAudioEffectInstance *>(server->get_bus_effect_instance(0, 1).ptr())->base, b);

	// A removal out of range reports, keeps the chain and still makes new instances.
	const Ref<AudioEffectInstance> kept = server->get_bus_effect_instance(0, 0);
	{
		ReportCapture capture;
		server->remove_bus_effect(0, 7);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Index p_index = 7 is out of bounds (size() = 3).");
	}
	EXPECT_EQ(server->get_bus_effect_count(0), 3);
	EXPECT_NE(server->get_bus_effect_instance(0, 0), kept);
	server->remove_bus_effect(0, 0);
	// The chain was c, b, a, so without c it starts with b.
	EXPECT_EQ(server->get_bus_effect(0, 0), Ref<AudioEffect>(b));

	ReportCapture capture;
	server->add_bus_effect(0, Ref<AudioEffect>());
	// Channel index 1 is out of range because the buses here have a single channel entry.
	EXPECT_TRUE(server->get_bus_effect_instance(0, 0, 1).is_null());
	EXPECT_TRUE(server->get_bus_effect(0, 5).is_null());
	server->swap_bus_effects(0, 0, 9);
	// One report for each of the four calls. Readers also answer with an empty reference, so a
	// caller has to expect null.
	ASSERT_EQ(capture.count(), 4u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_effect.is_null()\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Index p_channel = 1 is out of bounds (buses[p_bus]->channels.size() = 1).");
	EXPECT_EQ(capture.reports[3].condition, "Index p_by_effect = 9 is out of bounds (buses[p_bus]->effects.size() = 2).");
}

TEST_F(AudioBusesTest, IndexChecksReportAndAnswerTheirDefaults) {
	ReportCapture capture;
	EXPECT_EQ(server->get_bus_name(3), String());
	EXPECT_EQ(server->get_bus_channels(3), 0);
	EXPECT_EQ(server->get_bus_volume_db(-1), 0.0f);
	EXPECT_EQ(server->get_bus_send(1), StringName());
	EXPECT_FALSE(server->is_bus_solo(1));
	EXPECT_FALSE(server->is_bus_mute(1));
	EXPECT_FALSE(server->is_bus_bypassing_effects(1));
	EXPECT_EQ(server->get_bus_effect_count(1), 0);
	// The bus is valid here and the effect index is not: the master starts with no effects.
	EXPECT_FALSE(server->is_bus_effect_enabled(0, 0));
	EXPECT_EQ(server->get_bus_peak_volume_left_db(0, 1), 0.0f);
	EXPECT_EQ(server->get_bus_peak_volume_right_db(2, 0), 0.0f);
	server->set_bus_volume_db(1, 3.0f);
	server->set_bus_solo(1, true);
	// The buffer lookup checks the bus first and then the buffer, so these two calls fail at
	// different checks and leave reports 13 and 14.
	EXPECT_EQ(server->thread_get_channel_mix_buffer(5, 0), nullptr);
	EXPECT_EQ(server->thread_get_channel_mix_buffer(0, 1), nullptr);
	// Fifteen calls, one report each. A refused call stops at its first failed check.
	ASSERT_EQ(capture.count(), 15u);
	EXPECT_EQ(capture.reports[0].condition, "Index p_bus = 3 is out of bounds (buses.size() = 1).");
	EXPECT_EQ(capture.reports[0].function, "get_bus_name");
	EXPECT_EQ(capture.reports[13].condition, "Index p_bus = 5 is out of bounds (buses.size() = 1).");
	EXPECT_EQ(capture.reports[14].condition, "Index p_buffer = 1 is out of bounds (buses[p_bus]->channels.size() = 1).");
}

TEST_F(AudioBusesTest, FlagsAndVolumesReadBackAsSet) {
	server->add_bus();
	server->set_bus_volume_db(1, -12.5f);
	server->set_bus_solo(1, true);
	server->set_bus_mute(1, true);
	server->set_bus_bypass_effects(1, true);
	server->set_bus_send(1, "Elsewhere");
	EXPECT_EQ(server->get_bus_volume_db(1), -12.5f);
	EXPECT_TRUE(server->is_bus_solo(1));
	EXPECT_TRUE(server->is_bus_mute(1));
	EXPECT_TRUE(server->is_bus_bypassing_effects(1));
	// The send is kept as given, even though no bus has that name.
	EXPECT_EQ(server->get_bus_send(1), StringName("Elsewhere"));
	// No step has run since the bus was added, so its peak still has its starting value of -200
	// dB.
	EXPECT_EQ(server->get_bus_peak_volume_left_db(1, 0), -200.0f);
}

TEST_F(AudioBusesTest, DataBlocksAreRecordedAndOnlyRecordedOnesFreed) {
	const uint8_t bytes[4] = { 1, 2, 3, 4 };
	// With a source pointer the bytes are copied into the new block; without one, as in the second
	// call below, just the size is given.
	uint8_t *block = static_cast<uint8_t *>(server->audio_data_alloc(4, bytes));
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(block[3], 4);
	void *empty = server->audio_data_alloc(16);
	int stranger = 0;
	{
		ReportCapture capture;
		// This address did not come from audio_data_alloc, so the server has no record of it and
		// must refuse it before freeing anything.
		server->audio_data_free(&stranger);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed.");
	}
	EXPECT_EQ(block[0], 1);
	server->audio_data_free(block);
	server->audio_data_free(empty);
}

TEST_F(AudioBusesTest, TheRateScaleRefusesNonPositiveValues) {
	ReportCapture capture;
	server->set_global_rate_scale(0.0f);
	server->set_global_rate_scale(-1.0f);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_scale <= 0\" is true.");
	// Both refused values leave the scale at its starting 1.
	EXPECT_EQ(server->get_global_rate_scale(), 1.0f);
	server->set_global_rate_scale(2.0f);
	EXPECT_EQ(server->get_global_rate_scale(), 2.0f);
}

TEST_F(AudioBusesTest, ScriptsSeeTheBindingsPropertiesAndDevices) {
	Object *o = server;
	Variant::CallError error;
	const Variant arg = 3;
	const Variant *args[] = { &arg };
	// Calls by name, as a script would, so the method binding is tested along with the method.
	o->call("set_bus_count", args, 1, error);
	EXPECT_EQ(int(o->get("bus_count")), 3);
	o->set("bus_count", 2);
	EXPECT_EQ(server->get_bus_count(), 2);
	o->call("add_bus", nullptr, 0, error);
	EXPECT_EQ(server->get_bus_count(), 3);
	EXPECT_EQ(String(o->get("device")), "Default");
	EXPECT_EQ(server->capture_get_device(), "Default");
	server->capture_set_device("Elsewhere");
	// An unknown capture device is ignored, and the name read back stays one from the device list.
	EXPECT_EQ(server->capture_get_device(), "Default");
	EXPECT_EQ(server->get_device_list().size(), 1);
	EXPECT_EQ(String(server->capture_get_device_list()[0]), "Default");
	EXPECT_EQ(float(o->get("global_rate_scale")), 1.0f);
	EXPECT_EQ(ClassDB::get_integer_constant("AudioServer", "SPEAKER_SURROUND_71"), 3);
	EXPECT_TRUE(ClassDB::has_signal("AudioServer", "bus_layout_changed"));
	EXPECT_TRUE(o->is_class("Object"));
	EXPECT_EQ(o->get_class(), "AudioServer");
	// The class can be made by name, but the made one never takes the process's place.
	Object *made = ClassDB::instance("AudioServer");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(AudioServer::get_singleton(), server);
	// Destroying the second server must not clear the slot either, since the slot belongs to the
	// fixture's server.
	free_object(made);
	EXPECT_EQ(AudioServer::get_singleton(), server);
}

// With no server at all, one made by name is still a script's own: the process's slot
// stays empty, and a server made afterwards by the engine takes it.
TEST(AudioServerByName, NeverTakesTheSingletonEvenWhenThereIsNone) {
	// Uses no fixture, because the fixture would already have put a server in the slot.
	ASSERT_EQ(AudioServer::get_singleton(), nullptr);
	Object *made = ClassDB::instance("AudioServer");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(AudioServer::get_singleton(), nullptr);
	// Made directly and not by class name, this server claims the empty slot.
	AudioServer *engine = new_object<AudioServer>();
	EXPECT_EQ(AudioServer::get_singleton(), engine);
	// The script's server goes first, while the other still holds the slot, to show that its
	// destructor leaves the slot alone.
	free_object(made);
	EXPECT_EQ(AudioServer::get_singleton(), engine);
	free_object(engine);
	// The server that owns the slot empties it when it is destroyed.
	EXPECT_EQ(AudioServer::get_singleton(), nullptr);
}

namespace {

class AudioBusThreadsTest : public AudioServerFixture {};

} // namespace

// A game thread that adds, renames, changes and removes buses and their effects while
// another reads them: each call finds the buses whole, before or after the other's
// change. The thread build checks that no read runs beside a change.
TEST_F(AudioBusThreadsTest, BusesReadOnOneThreadWhileAnotherChangesThem) {
	Ref<TestAudioEffect> effect = new_effect();
	std::atomic<bool> done{ false };
	int reads = 0;
	run_together(2, [&](int p_index) {
		if (p_index == 0) {
			for (int round = 0; round < 200; round++) {
				// Thread 0 does all the changes. Each round adds one bus and takes it away again,
				// so the list goes between one and two buses.
				server->add_bus(1);
				server->set_bus_name(1, "X");
				server->set_bus_volume_db(1, -3.0f);
				server->add_bus_effect(1, effect);
				server->move_bus(1, -1);
				// The count is 2 here, as no other thread adds or removes, so this removes bus 1
				// and not the master.
				server->remove_bus(server->get_bus_count() - 1);
			}
			// Ends the reader's loop on the other thread.
			done = true;
			return;
		}
		while (!done) {
			const int count = server->get_bus_count();
			const int x = server->get_bus_index("X");
			// The writer may run between any two of these calls, so count and x need not match
			// each other. Each condition therefore tests just what holds at every moment: the
			// master is there, unmuted, and a lookup gives a usable index.
			if (count >= 1 && x >= -1 && server->find_bus_index("X") >= 0 &&
					server->get_bus_name(0) == "Master" && !server->is_bus_mute(0) && server->get_bus_effect_count(0) >= 0 &&
					server->generate_bus_layout().is_valid()) {
				// A plain int is enough because thread 1 alone counts, and the value is read after
				// run_together returns.
				reads++;
			}
		}
	});
	EXPECT_GT(reads, 0);
	EXPECT_EQ(server->get_bus_count(), 1);
	EXPECT_EQ(bus_names(), "Master");
}
