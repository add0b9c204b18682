// The video player node: volumes, the bus, transport guards, the ring between a
// playback's audio and the mix step (its size, its room, the skipped short steps, the
// reset on stop) and "finished", with a fake playback that offers audio on each update.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "scene/gui/video_player.h"
#include "tests/scene/audio/audio_scene_test_support.h"
#include "tests/test_utils.h"

namespace {

// A playback the test steers: transport calls only flip flags, and audio reaches the player when
// update() or the test itself calls offer(). The fields are public so a test can set the format
// beforehand and read afterwards what the player did.
class FakeVideoPlayback : public VideoStreamPlayback {
	ZARVO_CLASS(FakeVideoPlayback, VideoStreamPlayback);

public:
	int channels = 2;
	int rate = 44100;
	bool playing = false;
	bool paused = false;
	// Updates after which it stops by itself; negative: never.
	int updates_left = -1;
	// Frames of the constant `level` offered on each update, and what the player took.
	int frames_per_update = 0;
	float level = 0.5f;
	std::vector<int> accepted;
	std::vector<float> deltas;
	AudioMixCallback callback = nullptr;
	void *userdata = nullptr;
	Ref<ImageTexture> texture;

	void stop() override { playing = false; }
	void play() override { playing = true; }
	bool is_playing() const override { return playing; }
	void set_paused(bool p_paused) override { paused = p_paused; }
	bool is_paused() const override { return paused; }
	void set_loop(bool) override {}
	bool has_loop() const override { return false; }
	float get_length() const override { return 0; }
	float get_playback_position() const override { return 1.5f; }
	void seek(float) override {}
	void set_audio_track(int) override {}
	Ref<Texture> get_texture() const override { return texture; }
	// Audio is offered before the countdown, so the update that ends the playback still delivers
	// its frames. With updates_left at 2 the first call leaves 1 and the second reaches 0 and
	// clears playing; at 0 or below the countdown no longer runs, so a later play() is not cut
	// short.
	void update(float p_delta) override {
		deltas.push_back(p_delta);
		offer(frames_per_update);
		if (updates_left > 0 && --updates_left == 0) {
			playing = false;
		}
	}
	// The buffer holds one float per channel and frame, so 300 stereo frames are 600 floats. The
	// callback answers in frames, and that answer is kept in accepted. Without a callback or
	// frames nothing is recorded, so accepted has one entry per real call.
	void offer(int p_frames) {
		if (callback && p_frames > 0) {
			std::vector<float> data(size_t(p_frames) * size_t(channels), level);
			accepted.push_back(callback(userdata, data.data(), p_frames));
		}
	}
	void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override {
		callback = p_callback;
		userdata = p_userdata;
	}
	int get_channels() const override { return channels; }
	int get_mix_rate() const override { return rate; }
};

// Hands out the playback stored in next instead of making one, so the test holds the same object
// the player drives. track stays at -1 until the player passes a track on.
class FakeVideoStream : public VideoStream {
	ZARVO_CLASS(FakeVideoStream, VideoStream);

public:
	Ref<FakeVideoPlayback> next;
	int track = -1;
	void set_audio_track(int p_track) override { track = p_track; }
	Ref<VideoStreamPlayback> instance_playback() override { return next; }
};

class VideoPlayerClasses : public AudioSceneClasses {
public:
	void SetUp() override {
		AudioSceneClasses::SetUp();
		ClassDB::register_class<Control>();
		ClassDB::register_virtual_class<VideoStream>();
		ClassDB::register_virtual_class<VideoStreamPlayback>();
		ClassDB::register_virtual_class<FakeVideoStream>();
		ClassDB::register_virtual_class<FakeVideoPlayback>();
		ClassDB::register_class<VideoPlayer>();
	}
};

// Initialising this variable registers the environment before the tests run. GoogleTest takes
// ownership of the object and calls its SetUp once for the whole program, so it must not be
// deleted here.
const ::testing::Environment *const video_player_classes = ::testing::AddGlobalTestEnvironment(new VideoPlayerClasses);

class VideoPlayerTest : public AudioSceneFixture {
protected:
	VideoPlayer *player = nullptr;
	AudioFinishedCounter *finished = nullptr;

	void SetUp() override {
		AudioSceneFixture::SetUp();
		player = new_object<VideoPlayer>();
		finished = new_object<AudioFinishedCounter>();
		player->connect("finished", finished, "note");
	}
	// A player that never entered the tree has no parent to free it, so it is freed here. One
	// inside the tree is left to the base teardown; freeing it by hand as well would release it
	// twice.
	void TearDown() override {
		if (!player->is_inside_tree()) {
			free_object(player);
		}
		free_object(finished);
		AudioSceneFixture::TearDown();
	}

	// Channels and rate are set before set_stream(), because the player sizes its ring from them
	// as it takes the stream. The returned playback is the one the player now uses.
	Ref<FakeVideoPlayback> give_stream(int p_channels = 2, int p_rate = 44100) {
		Ref<FakeVideoStream> stream;
		stream.create_new();
		stream->next.create_new();
		stream->next->channels = p_channels;
		stream->next->rate = p_rate;
		player->set_stream(stream);
		return stream->next;
	}

	void enter_tree() { tree->get_root()->add_child(player); }
	// A frame a millisecond later than the last, so the player measures a step.
	void later_frame() {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		frame();
	}
};

} // namespace

TEST_F(VideoPlayerTest, DefaultsVolumesAndBus) {
	EXPECT_EQ(player->get_bus(), StringName("Master"));
	EXPECT_EQ(player->get_bus_index(), 0);
	EXPECT_TRUE(player->has_expand());
	EXPECT_EQ(player->get_minimum_size(), Size2());
	EXPECT_EQ(player->get_buffering_msec(), 500);
	EXPECT_EQ(player->get_stream_name(), "<No Stream>");
	EXPECT_FALSE(player->is_playing());
	EXPECT_EQ(player->get_stream_position(), 0.0f);

	struct Case {
		float db, gain;
	};
	// The gain is 10^(dB / 20), so 6 dB gives 1.99526 and -79 dB gives 0.000112202, while -79.5 dB
	// already counts as silence. The tolerance scales with the gain, so for the silent cases it is
	// 0 and the result must be exactly 0.
	const Case cases[] = { { 0.0f, 1.0f }, { -79.0f, 0.000112202f }, { -79.5f, 0.0f }, { -200.0f, 0.0f }, { 6.0f, 1.99526f } };
	for (const Case &c : cases) {
		player->set_volume_db(c.db);
		EXPECT_NEAR(player->get_volume(), c.gain, c.gain * 1e-5f) << c.db;
	}
	// A gain of zero has no finite logarithm, so it reads back as -80 dB. Half gain is 20 *
	// log10(0.5), about -6.02 dB.
	player->set_volume(0.0f);
	EXPECT_EQ(player->get_volume_db(), -80.0f);
	player->set_volume(0.5f);
	EXPECT_NEAR(player->get_volume_db(), -6.0206f, 1e-4);

	// The name is kept even though no such bus exists yet, and get_bus() answers "Master"
	// meanwhile. Once the server has a bus called "Music" the same player reports it without a
	// second set_bus().
	player->set_bus("Music");
	EXPECT_EQ(player->get_bus(), StringName("Master"));
	server->add_bus();
	server->set_bus_name(1, "Music");
	EXPECT_EQ(player->get_bus(), StringName("Music"));
	List<PropertyInfo> props;
	player->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().name == "bus") {
			EXPECT_EQ(e->get().hint_string, "Master,Music");
			found = true;
		}
	}
	EXPECT_TRUE(found);
}

TEST_F(VideoPlayerTest, TransportOutsideTheTree) {
	give_stream();
	ReportCapture reports;
	player->play();
	EXPECT_EQ(reports.count(), 1u);
	EXPECT_TRUE(reports.has_condition("Condition \"!is_inside_tree()\" is true."));
	EXPECT_FALSE(player->is_playing());
	// Unlike play(), stop() is allowed outside the tree: the report count stays at 1.
	player->stop();
	EXPECT_EQ(reports.count(), 1u);
}

TEST_F(VideoPlayerTest, TheRingHoldsAPowerOfTwoOfTheBufferingTime) {
	struct Case {
		int msec, rate;
		uint32_t frames;
	};
	// 22050 frames wanted: the highest bit is 14, so 2^15.
	const Case cases[] = { { 500, 44100, 32768 }, { 10, 48000, 512 }, { 1000, 22050, 32768 }, { 100, 8000, 1024 } };
	// The other rows work the same way: 10 ms at 48000 is 480 frames and gives 512, and 100 ms at
	// 8000 is 800 frames and gives 1024.
	for (const Case &c : cases) {
		player->set_buffering_msec(c.msec);
		give_stream(2, c.rate);
		EXPECT_EQ(player->get_resampler().get_ring_length(), c.frames) << c.msec << " ms at " << c.rate;
	}
	// A new buffering time waits for the next stream.
	player->set_buffering_msec(10);
	// Still the 1024 of the last case; 10 ms at 8000 would need only 80 frames.
	EXPECT_EQ(player->get_resampler().get_ring_length(), 1024u);

	// A stream without audio frees the ring and gets no callback.
	Ref<FakeVideoPlayback> silent = give_stream(0, 0);
	EXPECT_FALSE(player->get_resampler().is_ready());
	EXPECT_EQ(silent->callback, nullptr);

	// Three channels are refused with a report, but set_stream() carries on and the playback still
	// receives its callback.
	ReportCapture reports;
	Ref<FakeVideoPlayback> odd = give_stream(3);
	EXPECT_TRUE(reports.has_condition(
			"Condition \"p_channels != 1 && p_channels != 2 && p_channels != 4 && p_channels != 6\" is true. Returned: ERR_INVALID_PARAMETER"));
	EXPECT_NE(odd->callback, nullptr);
}

TEST_F(VideoPlayerTest, TheCallbackTakesWhatTheRingHasRoomFor) {
	player->set_buffering_msec(10);
	Ref<FakeVideoPlayback> playback = give_stream(2, 48000); // 512 frames
	ASSERT_NE(playback->callback, nullptr);
	playback->offer(300);
	playback->offer(300);
	playback->offer(10);
	// A ring of 512 takes at most 511 frames. The first 300 fit, then 211 of the next 300, then
	// none of the last 10; the playback learns from the return value how much was taken.
	EXPECT_EQ(playback->accepted, (std::vector<int>{ 300, 211, 0 }));
	EXPECT_EQ(player->get_resampler().get_reader_space(), 511);

	ReportCapture reports;
	float sample = 0;
	// Called directly, without a playback: a missing player or missing data is reported and
	// answered with 0 frames taken.
	EXPECT_EQ(VideoPlayer::_audio_mix_callback(nullptr, &sample, 1), 0);
	EXPECT_EQ(VideoPlayer::_audio_mix_callback(player, nullptr, 1), 0);
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_EQ(reports.reports[0].condition, "Parameter \"p_udata\" is null.");
	EXPECT_EQ(reports.reports[1].condition, "Parameter \"p_data\" is null.");
}

TEST_F(VideoPlayerTest, MixSkipsUpToTwoShortStepsThenMixesWhatThereIs) {
	Ref<FakeVideoPlayback> playback = give_stream(2, 44100);
	enter_tree();
	player->play();
	ASSERT_TRUE(playback->is_playing());
	// The signal level is 0.5, so at this volume a full frame mixes to 0.5 * 0.5 = 0.25.
	player->set_volume(0.5f);
	// Two short steps add nothing; the third mixes with the fade to silence.
	for (int i = 0; i < 2; i++) {
		for (const AudioFrame &f : step()) {
			ASSERT_EQ(f.l, 0.0f);
		}
	}
	// 100 frames are still too few for a step of 1024, but two short steps have been skipped
	// already, so this one is mixed with what there is.
	playback->offer(100);
	std::vector<AudioFrame> third = step();
	ASSERT_EQ(third.size(), 1024u);
	// The fade runs linearly over the 100 frames: frame 10 is 0.25 * 89 / 99, about 0.225. Frame
	// 500 lies past the data and is silent.
	EXPECT_NEAR(third[10].l, 0.25f * float(99 - 10) / 99.0f, 0.02f);
	EXPECT_EQ(third[500].l, 0.0f);
	// With enough waiting, the whole step is the signal at the player's volume.
	playback->offer(4000);
	std::vector<AudioFrame> full = step();
	EXPECT_NEAR(full[100].l, 0.25f, 1e-6);
	EXPECT_NEAR(full[1000].r, 0.25f, 1e-6);
	// Paused: nothing.
	player->set_paused(true);
	for (const AudioFrame &f : step()) {
		ASSERT_EQ(f.l, 0.0f);
	}
}

TEST_F(VideoPlayerTest, StopEmptiesTheRingBetweenMixSteps) {
	Ref<FakeVideoPlayback> playback = give_stream();
	enter_tree();
	player->play();
	playback->offer(1000);
	ASSERT_EQ(player->get_resampler().get_reader_space(), 1000);
	// While a mix step holds the server's lock, stop waits for it.
	server->lock();
	// Atomic because the stopper thread writes it while the test thread reads it.
	std::atomic<bool> stopped{ false };
	std::thread stopper([&] {
		player->stop();
		stopped = true;
	});
	// Gives the thread time to reach the lock. The ring must still hold its 1000 frames then,
	// which shows that stop() empties it only once it has the lock.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(stopped.load());
	EXPECT_EQ(player->get_resampler().get_reader_space(), 1000);
	// The unlock has to come before the join: the thread is waiting for this lock, so joining
	// first would hang the test.
	server->unlock();
	stopper.join();
	EXPECT_TRUE(stopped.load());
	EXPECT_EQ(player->get_resampler().get_reader_space(), 0);
	EXPECT_FALSE(playback->is_playing());
}

TEST_F(VideoPlayerTest, UpdatesByElapsedTimeAndSignalsTheEnd) {
	Ref<FakeVideoPlayback> playback = give_stream();
	playback->updates_left = 2;
	enter_tree();
	player->play();
	frame();
	EXPECT_TRUE(playback->deltas.empty()) << "the first step only measures";
	later_frame();
	ASSERT_EQ(playback->deltas.size(), 1u);
	EXPECT_GT(playback->deltas[0], 0.0f);
	// The upper bound tells an elapsed step in seconds from an absolute clock reading.
	EXPECT_LT(playback->deltas[0], 1.0f);
	EXPECT_EQ(finished->count, 0);
	// The second update uses up updates_left and the playback stops itself; the player notices in
	// the same frame and emits "finished". The frame after that neither updates nor signals again.
	later_frame();
	EXPECT_EQ(finished->count, 1);
	later_frame();
	EXPECT_EQ(finished->count, 1);
	EXPECT_EQ(playback->deltas.size(), 2u);
	EXPECT_FALSE(player->is_playing());
}

TEST_F(VideoPlayerTest, AutoplayOnEnteringTheTreeAndTheStreamPosition) {
	Ref<FakeVideoPlayback> playback = give_stream();
	player->set_autoplay(true);
	player->set_audio_track(3);
	enter_tree();
	EXPECT_TRUE(player->is_playing());
	EXPECT_EQ(player->get_stream_position(), 1.5f);
	Ref<FakeVideoStream> stream = player->get_stream();
	// The stream was given while the player's track was still 0, and the later set_audio_track(3)
	// does not reach it. Setting the same stream again passes the 3 on, so set_stream() must not
	// return early for an unchanged stream.
	EXPECT_EQ(stream->track, 0) << "the track goes with the next stream";
	player->set_stream(stream);
	EXPECT_EQ(stream->track, 3);
}
