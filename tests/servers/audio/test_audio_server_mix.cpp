// The mix step: start-up state, the samples handed to the driver, metering, switching
// silent channels off, solo and mute, sends and effect chains, and the dummy driver's
// thread mixing on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "servers/audio/audio_driver_dummy.h"
#include "tests/servers/audio/audio_test_support.h"
#include "tests/test_utils.h"

namespace {

const ::testing::Environment *const audio_test_classes = ::testing::AddGlobalTestEnvironment(new AudioTestClasses);

class AudioMixTest : public AudioServerFixture {
protected:
	AudioFeeder feeders[4];

	AudioFeeder *feed(int p_slot, const char *p_bus, float p_value) {
		AudioFeeder &f = feeders[p_slot];
		f.server = server;
		f.bus = StringName(p_bus);
		f.value = p_value;
		server->add_mix_callback(&AudioFeeder::mix, &f);
		return &f;
	}
	float peak_linear(int p_bus) const { return db_to_linear(server->get_bus_peak_volume_left_db(p_bus, 0)); }
};

} // namespace

TEST_F(AudioMixTest, InitMakesTheMasterBusFromTheSettings) {
	EXPECT_EQ(bus_names(), "Master");
	EXPECT_EQ(server->get_mix_buffer_size(), 1024u);
	EXPECT_EQ(server->get_bus_channels(0), 1);
	EXPECT_EQ(server->get_channel_disable_frames(), 88200u);
	EXPECT_EQ(signals->count, 2);
	EXPECT_TRUE(driver.started);
	EXPECT_EQ(server->get_bus_send(0), StringName());
	EXPECT_EQ(server->get_global_rate_scale(), 1.0f);
	EXPECT_EQ(server->get_output_latency(), 0.0);
	EXPECT_EQ(server->get_mix_rate(), 44100.0f);
	EXPECT_TRUE(settings->has_setting("audio/video_delay_compensation_ms"));
	// Before any step every meter reads the floor.
	EXPECT_EQ(server->get_bus_peak_volume_left_db(0, 0), -200.0f);
	EXPECT_EQ(server->get_bus_peak_volume_right_db(0, 0), -200.0f);
	server->finish();
	EXPECT_TRUE(driver.finished);
	EXPECT_EQ(server->get_bus_count(), 0);
}

TEST_F(AudioMixTest, SamplesAreConvertedToTheTop21BitsAndHandedOutInParts) {
	const struct {
		float value;
		int32_t sample;
	} cases[] = {
		{ 0.5f, 1073739776 },
		{ 1.0f, 2147481600 },
		{ 3.0f, 2147481600 },
		{ -1.0f, -2147481600 },
		{ -3.0f, -2147481600 },
		{ 1e-7f, 0 },
		{ -0.25f, -536868864 },
	};
	AudioFeeder *f = feed(0, "Master", 0.0f);
	for (const auto &c : cases) {
		f->value = c.value;
		const int calls = f->calls;
		const std::vector<int32_t> &out = driver.run(512);
		EXPECT_EQ(f->calls, calls + 1) << c.value;
		EXPECT_EQ(out[0], c.sample) << c.value;
		EXPECT_EQ(out[1023], c.sample) << c.value;
		// The second half of the step needs no new step.
		driver.run(512);
		EXPECT_EQ(f->calls, calls + 1) << c.value;
	}
	// A callback that straddles two steps: 300 frames, then 1000 (724 + 276).
	f->value = 0.5f;
	driver.run(300);
	const int calls = f->calls;
	f->value = -0.5f;
	const std::vector<int32_t> &out = driver.run(1000);
	EXPECT_EQ(f->calls, calls + 1);
	EXPECT_EQ(out[2 * 723], 1073739776);
	EXPECT_EQ(out[2 * 724], -1073739776);
	EXPECT_EQ(out[2 * 999 + 1], -1073739776);
	// No frames asked for: nothing runs.
	driver.run(0);
	EXPECT_EQ(f->calls, calls + 1);
}

TEST_F(AudioMixTest, NoBusesWithFramesAskedReportsAndLeavesTheBufferAlone) {
	server->finish();
	ReportCapture capture;
	const std::vector<int32_t> &out = driver.run(64);
	EXPECT_TRUE(capture.has_condition("Condition \"buses.empty() && todo\" is true."));
	EXPECT_EQ(out[0], 12345);
	capture.reports.clear();
	driver.run(0);
	EXPECT_EQ(capture.count(), 0u);
}

TEST_F(AudioMixTest, PeaksAreTakenAfterTheVolume) {
	feed(0, "Master", 0.5f);
	driver.run_steps(1);
	EXPECT_NEAR(server->get_bus_peak_volume_left_db(0, 0), -6.0206f, 1e-4);
	EXPECT_EQ(server->get_bus_peak_volume_left_db(0, 0), linear_to_db(0.5f + 1e-10f));
	EXPECT_EQ(server->get_bus_peak_volume_right_db(0, 0), linear_to_db(0.5f + 1e-10f));
	server->set_bus_volume_db(0, -6.0f);
	driver.run_steps(1);
	EXPECT_EQ(server->get_bus_peak_volume_left_db(0, 0), linear_to_db(0.5f * db_to_linear(-6.0f) + 1e-10f));
	// The output carries the volume too.
	const std::vector<int32_t> &out = driver.run(512);
	const float scaled = 0.5f * db_to_linear(-6.0f);
	EXPECT_EQ(out[0], int32_t(scaled * 1048575.0f) * 2048);
}

TEST_F(AudioMixTest, DecibelConversionsAreComputedInDoubleAndNarrowed) {
	const float values[] = { -60.0f, -6.0f, 0.0f, 3.5f, -200.0f };
	for (float d : values) {
		EXPECT_EQ(db_to_linear(d), float(std::exp(double(d) * 0.11512925464970228))) << d;
	}
	EXPECT_EQ(db_to_linear(0.0f), 1.0f);
	EXPECT_NEAR(db_to_linear(-60.0f), 0.001f, 1e-9);
	EXPECT_EQ(linear_to_db(1e-10f), float(double(std::log(1e-10f)) * 8.685889638065037));
	EXPECT_NEAR(linear_to_db(1e-10f), -200.0f, 1e-3);
}

// Silence goes unwritten only into the buffer that the last call filled with silence
// and the driver left alone: another size, sound in between, or a driver that does not
// say so all have the zeros written again.
TEST_F(AudioMixTest, SilenceIsWrittenOnceIntoABufferTheDriverLeavesAlone) {
	const auto zeros_from = [](const std::vector<int32_t> &p_out, size_t p_from, size_t p_to) {
		return std::all_of(p_out.begin() + long(p_from), p_out.begin() + long(p_to), [](int32_t p_v) { return p_v == 0; });
	};
	// Until its channel is switched off, the master bus mixes (its zeros) and converts:
	// 400 calls are 204,800 frames, past the 88,200 after which a silent one is.
	const auto run_until_switched_off = [this]() {
		for (int i = 0; i < 400; i++) {
			driver.run_again(512);
		}
	};
	driver.run(512);
	run_until_switched_off();
	driver.run(512);
	EXPECT_TRUE(zeros_from(driver.output, 0, 1024));
	// A mark the server would have overwritten stays: nothing was written.
	driver.output[3] = 7;
	EXPECT_EQ(driver.run_again(512)[3], 7);
	// Another size is another buffer.
	EXPECT_EQ(driver.run_again(256)[3], 0);
	driver.output[3] = 7;
	driver.run_again(256);
	EXPECT_EQ(driver.output[3], 7);
	driver.run_again(512);
	EXPECT_EQ(driver.output[3], 0);

	// Sound, then silence again: the first silent call writes its zeros. A tail below
	// the threshold sounds until the channel is switched off, with no zeros mixed between.
	Ref<TestAudioEffect> tail = new_effect(0.0f);
	tail->offset = 0.0005f;
	server->add_bus_effect(0, tail);
	AudioFeeder *f = feed(0, "Master", 0.5f);
	driver.run_again(512);
	driver.run_again(512);
	server->remove_mix_callback(&AudioFeeder::mix, f);
	const int32_t tail_sample = int32_t(0.0005f * 1048575.0f) * 2048;
	EXPECT_EQ(driver.run_again(512)[0], tail_sample);
	int calls = 0;
	while (driver.output[0] == tail_sample && calls < 1000) {
		driver.run_again(512);
		calls++;
	}
	EXPECT_GT(calls, 100);
	EXPECT_TRUE(zeros_from(driver.output, 0, 1024));
	driver.run_again(512);
	driver.output[3] = 7;
	EXPECT_EQ(driver.run_again(512)[3], 7);

	// A driver that does not vouch for its buffer has the silence written every time.
	EXPECT_TRUE(zeros_from(driver.run(512), 0, 1024));
	EXPECT_TRUE(zeros_from(driver.run(512), 0, 1024));
}

TEST_F(AudioMixTest, AnUnfedChannelSwitchesOffAtThe87thSilentStep) {
	server->add_bus();
	Ref<TestAudioEffect> fx = new_effect();
	server->add_bus_effect(1, fx);
	AudioFeeder *f = feed(0, "New Bus", 0.5f);
	driver.run_steps(1);
	server->remove_mix_callback(&AudioFeeder::mix, f);
	TestAudioEffectInstance *ins = instance_of(1, 0);
	EXPECT_EQ(ins->processed, 1);
	// The effect runs while the channel is active: through step 87 after the feed.
	driver.run_steps(86);
	EXPECT_EQ(ins->processed, 87);
	driver.run_steps(1);
	EXPECT_EQ(ins->processed, 88);
	driver.run_steps(10);
	EXPECT_EQ(ins->processed, 88);
	EXPECT_EQ(server->get_bus_peak_volume_left_db(1, 0), -200.0f);
}

TEST_F(AudioMixTest, AnEffectTailLouderThanTheThresholdKeepsAChannelOn) {
	server->add_bus();
	Ref<TestAudioEffect> fx = new_effect(0.0f);
	fx->offset = 0.002f; // above -60 dB
	server->add_bus_effect(1, fx);
	AudioFeeder *f = feed(0, "New Bus", 0.5f);
	driver.run_steps(1);
	server->remove_mix_callback(&AudioFeeder::mix, f);
	driver.run_steps(200);
	EXPECT_EQ(instance_of(1, 0)->processed, 201);
	EXPECT_NEAR(peak_linear(1), 0.002f, 1e-6);
	// Below the threshold it goes off after the same 87 steps.
	fx->offset = 0.0005f;
	driver.run_steps(100);
	EXPECT_EQ(instance_of(1, 0)->processed, 201 + 87);
}

TEST_F(AudioMixTest, SoloAndMuteDecideWhatReachesTheMaster) {
	// Bus 1 feeds the master, bus 2 feeds bus 1, bus 3 feeds the master.
	server->set_bus_count(4);
	server->set_bus_name(1, "A");
	server->set_bus_name(2, "B");
	server->set_bus_name(3, "C");
	server->set_bus_send(2, "A");
	Ref<TestAudioEffect> fx = new_effect();
	server->add_bus_effect(3, fx);
	feed(0, "A", 0.01f);
	feed(1, "B", 0.02f);
	feed(2, "C", 0.04f);
	const struct {
		int solo; // -1: none
		int mute; // -1: none
		float master;
		float bus3;
	} cases[] = {
		{ -1, -1, 0.07f, 0.04f },
		{ 2, -1, 0.03f, 0.0f },
		{ 2, 1, 0.03f, 0.0f }, // a muted bus on the solo chain is heard
		{ -1, 1, 0.04f, 0.04f }, // a muted bus passes nothing on
		{ 3, -1, 0.04f, 0.04f },
		{ 1, 3, 0.01f, 0.0f }, // bus 2 is off the chain: what it sends is silence
		{ 0, -1, 0.0f, 0.0f }, // only the master: every other bus is silent
	};
	for (const auto &c : cases) {
		for (int i = 0; i < 4; i++) {
			server->set_bus_solo(i, i == c.solo);
			server->set_bus_mute(i, i == c.mute);
		}
		const int processed = instance_of(3, 0)->processed;
		driver.run_steps(1);
		const std::string label = std::to_string(c.solo) + "/" + std::to_string(c.mute);
		if (c.solo == 0) {
			// Buses outside the chain get volume 0, so nothing of theirs reaches it.
			EXPECT_EQ(server->get_bus_peak_volume_left_db(0, 0), -200.0f) << label;
		} else {
			EXPECT_NEAR(peak_linear(0), c.master, 1e-6) << label;
		}
		if (c.bus3 == 0.0f) {
			EXPECT_EQ(server->get_bus_peak_volume_left_db(3, 0), -200.0f) << label;
		} else {
			EXPECT_NEAR(peak_linear(3), c.bus3, 1e-6) << label;
		}
		// Effects of a silenced bus still run.
		EXPECT_EQ(instance_of(3, 0)->processed, processed + 1) << label;
	}
	EXPECT_EQ(server->get_bus_peak_volume_left_db(1, 0), -200.0f);
}

TEST_F(AudioMixTest, ASendToNoLowerBusFeedsTheMaster) {
	server->set_bus_count(3);
	server->set_bus_name(1, "One");
	server->set_bus_name(2, "Two");
	feed(0, "One", 0.25f);
	const struct {
		const char *send;
		bool reaches_two;
	} cases[] = {
		{ "Nowhere", false },
		{ "One", false }, // itself
		{ "Two", false }, // a higher index
		{ "", false },
	};
	for (const auto &c : cases) {
		server->set_bus_send(1, c.send);
		driver.run_steps(1);
		EXPECT_NEAR(peak_linear(0), 0.25f, 1e-6) << c.send;
		EXPECT_EQ(server->get_bus_peak_volume_left_db(2, 0), -200.0f) << c.send;
	}
	// Bus 2 fed and sending to bus 1 reaches the master through it.
	server->set_bus_send(1, "Master");
	server->set_bus_send(2, "One");
	feed(1, "Two", 0.5f);
	driver.run_steps(1);
	EXPECT_NEAR(peak_linear(1), 0.75f, 1e-6);
	EXPECT_NEAR(peak_linear(0), 0.75f, 1e-6);
	// After a move the sends follow the names: "Two" now sits below "One".
	server->move_bus(2, 1);
	EXPECT_EQ(bus_names(), "Master,Two,One");
	driver.run_steps(1);
	EXPECT_NEAR(peak_linear(0), 0.75f, 1e-6);
	EXPECT_NEAR(peak_linear(1), 0.5f, 1e-6);
}

TEST_F(AudioMixTest, EffectsRunInOrderUnlessDisabledOrBypassed) {
	Ref<TestAudioEffect> twice = new_effect(2.0f);
	Ref<TestAudioEffect> plus = new_effect(1.0f);
	plus->offset = 0.1f;
	server->add_bus_effect(0, twice);
	server->add_bus_effect(0, plus);
	feed(0, "Master", 0.125f);
	const struct {
		bool bypass;
		bool first;
		bool second;
		float master;
	} cases[] = {
		{ false, true, true, 0.35f },
		{ false, false, true, 0.225f },
		{ false, true, false, 0.25f },
		{ true, true, true, 0.125f },
		{ false, false, false, 0.125f },
	};
	for (const auto &c : cases) {
		server->set_bus_bypass_effects(0, c.bypass);
		server->set_bus_effect_enabled(0, 0, c.first);
		server->set_bus_effect_enabled(0, 1, c.second);
		driver.run_steps(1);
		EXPECT_NEAR(peak_linear(0), c.master, 1e-6) << c.bypass << c.first << c.second;
	}
}

TEST_F(AudioMixTest, SilenceEffectsRunOnInactiveChannelsAndAreAskedTwice) {
	server->add_bus();
	Ref<TestAudioEffect> fx = new_effect(1.0f);
	fx->silence = true;
	fx->offset = 0.3f; // makes sound of nothing, as a generator would
	server->add_bus_effect(1, fx);
	TestAudioEffectInstance *ins = instance_of(1, 0);
	driver.run_steps(1);
	EXPECT_EQ(ins->processed, 1);
	EXPECT_EQ(ins->asked, 2);
	// Metered and sent as an inactive channel: not at all.
	EXPECT_EQ(server->get_bus_peak_volume_left_db(1, 0), -200.0f);
	EXPECT_EQ(server->get_bus_peak_volume_left_db(0, 0), -200.0f);
	// Each step feeds it a cleared buffer, not its own previous output.
	driver.run_steps(3);
	EXPECT_EQ(ins->processed, 4);
	EXPECT_EQ(ins->first_in, AudioFrame(0, 0));
}

TEST_F(AudioMixTest, TwoPlayersOnOneBusSumAndCallbacksRunInAddressOrder) {
	static std::string order;
	order.clear();
	struct Calls {
		static void a(void *p_userdata) {
			order += 'a';
			AudioFeeder::mix(p_userdata);
		}
		static void b(void *p_userdata) {
			order += 'b';
			AudioFeeder::mix(p_userdata);
		}
	};
	AudioFeeder f[2];
	for (AudioFeeder &x : f) {
		x.server = server;
		x.bus = "Master";
		x.value = 0.125f;
	}
	const bool a_first = uintptr_t(&Calls::a) < uintptr_t(&Calls::b);
	server->add_mix_callback(&Calls::b, &f[0]);
	server->add_mix_callback(&Calls::a, &f[1]);
	server->add_mix_callback(&Calls::a, &f[1]); // the same pair: kept once
	driver.run_steps(1);
	EXPECT_EQ(order, a_first ? "ab" : "ba");
	EXPECT_NEAR(peak_linear(0), 0.25f, 1e-7);
	server->remove_mix_callback(&Calls::a, &f[1]);
	server->remove_mix_callback(&Calls::a, &f[0]); // never added: nothing happens
	driver.run_steps(1);
	EXPECT_EQ(order, a_first ? "abb" : "bab");
	EXPECT_NEAR(peak_linear(0), 0.125f, 1e-7);
	std::string().swap(order);
}

TEST_F(AudioMixTest, FourSpeakerPairsGetChannelsScratchAndInstances) {
	Ref<TestAudioEffect> fx = new_effect();
	server->add_bus_effect(0, fx);
	driver.speaker_mode = AudioServer::SPEAKER_SURROUND_71;
	driver.run(256);
	EXPECT_EQ(server->get_bus_channels(0), 4);
	// The new channel pairs have instances of the bus's effect, so they mix with it.
	for (int k = 0; k < 4; k++) {
		EXPECT_NE(instance_of(0, 0, k), nullptr) << k;
	}
	EXPECT_EQ(server->get_channel_count(), 4);
	ReportCapture capture;
	EXPECT_EQ(AudioServer::get_channel_count_for(AudioServer::SpeakerMode(7)), 1);
	EXPECT_TRUE(capture.has_condition("Method failed. Returning: 1"));
}

TEST(AudioDummyDriver, BufferSizeIsTheNearerPowerOfTwoWithTiesGoingUp) {
	const struct {
		unsigned int latency;
		unsigned int rate;
		unsigned int frames;
	} cases[] = {
		{ 15, 44100, 512 },
		{ 16, 48000, 1024 }, // 768: a tie
		{ 10, 48000, 512 },
		{ 0, 44100, 0 },
		{ 1, 999, 0 },
		{ 1, 8000, 8 },
		{ 1000, 192000, 131072 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(AudioDriverDummy::buffer_frames_for(c.latency, c.rate), c.frames) << c.latency << " " << c.rate;
	}
}

TEST(AudioDummyDriver, TheThreadMixesAtTheRatesPaceUntilFinished) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_setting("audio/mix_rate", 44100);
	settings->set_setting("audio/output_latency", 15);
	AudioDriverDummy driver;
	ASSERT_EQ(driver.init(), OK);
	EXPECT_EQ(driver.get_buffer_frames(), 512u);
	EXPECT_EQ(driver.get_mix_rate(), 44100);
	EXPECT_STREQ(driver.get_name(), "Dummy");
	driver.set_singleton();
	AudioServer *server = new_object<AudioServer>();
	server->init();
	EXPECT_TRUE(driver.is_active());
	AudioFeeder f;
	f.server = server;
	f.bus = "Master";
	f.value = 0.5f;
	server->add_mix_callback(&AudioFeeder::mix, &f);
	const auto started = std::chrono::steady_clock::now();
	int calls = 0;
	while (calls < 5 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		server->lock();
		calls = f.calls;
		server->unlock();
	}
	EXPECT_GE(calls, 5);
	EXPECT_NEAR(server->get_bus_peak_volume_left_db(0, 0), -6.0206f, 1e-4);
	// Five steps of 23.2 ms cannot be done much sooner than 116 ms.
	EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(80));
	EXPECT_LT(server->get_time_since_last_mix(), 1.0);
	EXPECT_LE(server->get_time_to_next_mix(), 512.0 / 44100.0);
	server->finish();
	EXPECT_TRUE(driver.has_thread_exited());
	EXPECT_FALSE(driver.is_active());
	free_object(server);
	free_object(settings);
}

namespace {

// A mix step that takes longer than the driver's period: it notes when each step began
// and ended, and then sleeps with the server lock held, as a heavy effect chain would.
struct SlowMix {
	typedef std::chrono::steady_clock Clock;
	std::chrono::milliseconds takes{ 0 };
	std::vector<std::pair<Clock::time_point, Clock::time_point>> steps;

	static void mix(void *p_userdata) {
		SlowMix *self = static_cast<SlowMix *>(p_userdata);
		const Clock::time_point began = Clock::now();
		std::this_thread::sleep_for(self->takes);
		self->steps.emplace_back(began, Clock::now());
	}
};

} // namespace

// A mix slower than real time slows the sound, not the game: after a late callback the
// thread lets go of the lock for a whole period instead of mixing back to back, so a game
// thread waiting for the lock takes it between two callbacks.
TEST(AudioDummyDriver, ALateCallbackIsFollowedByAWholePeriodWithoutTheLock) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_setting("audio/mix_rate", 44100);
	// 1,024 frames a callback: each callback is one mix step of the server.
	settings->set_setting("audio/output_latency", 23);
	AudioDriverDummy driver;
	ASSERT_EQ(driver.init(), OK);
	ASSERT_EQ(driver.get_buffer_frames(), 1024u);
	const std::chrono::microseconds period(1024u * 1000000u / 44100u);
	driver.set_singleton();
	AudioServer *server = new_object<AudioServer>();
	SlowMix slow;
	slow.takes = std::chrono::milliseconds(60);
	server->add_mix_callback(&SlowMix::mix, &slow);
	server->init();

	// The game's side, on a thread of its own: it takes the lock again and again, as
	// players and buses do, and counts the step counts it saw, each once. A driver that
	// keeps the lock to itself stalls it in lock(); the finish below ends the driver after
	// a minute at most, so that the test then fails instead of hanging.
	std::atomic<bool> done{ false };
	int turns = 0;
	size_t counts_seen = 0;
	std::thread game([&]() {
		size_t seen = 0;
		while (seen < 8 && !done) {
			server->lock();
			const size_t now_seen = slow.steps.size();
			server->unlock();
			if (turns == 0 || now_seen != seen) {
				counts_seen++;
			}
			seen = now_seen;
			turns++;
		}
		done = true;
	});
	const auto started = std::chrono::steady_clock::now();
	while (!done && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	done = true;
	server->finish();
	game.join();
	ASSERT_GE(slow.steps.size(), 8u);
	// Every step ended a period too late, and the next one began at least a whole period
	// after it: the time between is the game's, never a step mixed at once to catch up.
	for (size_t k = 1; k < slow.steps.size(); k++) {
		const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(slow.steps[k].first - slow.steps[k - 1].second);
		EXPECT_GE(gap.count(), period.count()) << "microseconds between steps " << k - 1 << " and " << k;
	}
	// So the game's thread had the lock between steps: of the eight, it saw most one by
	// one (a thread that is not run for a whole period may miss one now and then).
	EXPECT_GE(counts_seen, 5u) << turns << " turns";
	EXPECT_TRUE(driver.has_thread_exited());
	free_object(server);
	free_object(settings);
}

TEST(AudioDummyDriver, RatesAndLatenciesOutsideTheirRangeAreHeldWithAWarning) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	const struct {
		int rate;
		int latency;
		int held_rate;
		unsigned int frames;
	} cases[] = {
		{ 0, 15, 8000, 128 },
		{ 1000000000, 15, 192000, 2048 },
		{ 44100, 0, 44100, 32 },
		{ 44100, 100000000, 44100, 32768 },
	};
	for (const auto &c : cases) {
		settings->set_setting("audio/mix_rate", c.rate);
		settings->set_setting("audio/output_latency", c.latency);
		ReportCapture capture;
		AudioDriverDummy driver;
		ASSERT_EQ(driver.init(), OK);
		EXPECT_EQ(driver.get_mix_rate(), c.held_rate) << c.rate;
		EXPECT_EQ(driver.get_buffer_frames(), c.frames) << c.rate << " " << c.latency;
		ASSERT_GE(capture.count(), 1u);
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
		driver.finish();
		EXPECT_TRUE(driver.has_thread_exited());
	}
	free_object(settings);
}

TEST_F(AudioMixTest, TimingQueriesReadTheLastCallback) {
	driver.run(512);
	const double next = server->get_time_to_next_mix();
	EXPECT_LE(next, 512.0 / 44100.0);
	EXPECT_GT(next, 512.0 / 44100.0 - 0.5);
	EXPECT_GE(server->get_time_since_last_mix(), 0.0);
	EXPECT_LT(server->get_time_since_last_mix(), 0.5);
	EXPECT_EQ(driver.last_mix_frames, 512u);
}

TEST_F(AudioMixTest, AnEffectWithoutAnInstanceIsSkippedAndTheOthersStillRun) {
	Ref<TestAudioEffect> twice = new_effect(2.0f);
	Ref<TestAudioEffect> empty = new_effect(5.0f);
	empty->no_instance = true;
	empty->silence = true;
	Ref<TestAudioEffect> thrice = new_effect(3.0f);
	server->add_bus_effect(0, twice);
	server->add_bus_effect(0, empty);
	server->add_bus_effect(0, thrice);
	EXPECT_TRUE(server->get_bus_effect_instance(0, 1, 0).is_null());
	feed(0, "Master", 0.125f);
	driver.run_steps(1);
	EXPECT_NEAR(peak_linear(0), 0.75f, 1e-6);
	// Channels made later (a wider speaker mode) leave the slot empty too and mix.
	driver.speaker_mode = AudioServer::SPEAKER_SURROUND_71;
	driver.run(256);
	ASSERT_EQ(server->get_bus_channels(0), 4);
	EXPECT_TRUE(server->get_bus_effect_instance(0, 1, 3).is_null());
	EXPECT_NE(instance_of(0, 2, 3), nullptr);
	driver.run_steps(1);
	EXPECT_NEAR(peak_linear(0), 0.75f, 1e-6);
}
