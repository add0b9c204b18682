// The plain player: what each request does at the next mix steps (fades, ramps, tails),
// the routing by bus and mix target, the meter of a looped sample and the timing of
// "finished".
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/audio/audio_scene_test_support.h"
#include "tests/test_utils.h"

namespace {

const ::testing::Environment *const audio_player_classes = ::testing::AddGlobalTestEnvironment(new AudioSceneClasses);

// The value a constant 16384 plays at.
const float V = float(16384 / 32767.0);

class AudioPlayerTest : public AudioSceneFixture {
protected:
	AudioStreamPlayer *player = nullptr;
	AudioFinishedCounter *finished = nullptr;

	void SetUp() override {
		AudioSceneFixture::SetUp();
		player = new_object<AudioStreamPlayer>();
		finished = new_object<AudioFinishedCounter>();
		player->connect("finished", finished, "note");
		tree->get_root()->add_child(player);
	}
	void TearDown() override {
		free_object(finished);
		AudioSceneFixture::TearDown();
	}

	Ref<AudioStreamSample> looped(int16_t p_value = 16384) {
		Ref<AudioStreamSample> s = audio_sample_constant(p_value, 4096);
		s->set_loop_mode(AudioStreamSample::LOOP_FORWARD);
		s->set_loop_end(4000);
		return s;
	}

	// The gain of a linear ramp from p_from to p_to over p_n frames, at frame p_i.
	static float ramp(float p_from, float p_to, int p_n, int p_i) {
		const float step = (p_to - p_from) / float(p_n);
		float g = p_from;
		for (int i = 0; i < p_i; i++) {
			g += step;
		}
		return g;
	}
};

} // namespace

TEST_F(AudioPlayerTest, DefaultsAndGuards) {
	EXPECT_EQ(player->get_bus(), StringName("Master"));
	EXPECT_EQ(player->get_volume_db(), 0.0f);
	EXPECT_EQ(player->get_pitch_scale(), 1.0f);
	EXPECT_FALSE(player->is_playing());
	EXPECT_EQ(player->get_playback_position(), 0.0f);
	player->play(1.0f);
	EXPECT_FALSE(player->is_playing()) << "no stream, no play";
	ReportCapture capture;
	player->set_pitch_scale(0.0f);
	EXPECT_EQ(capture.last().condition, "Condition \"p_pitch_scale <= 0.0\" is true.");
	EXPECT_EQ(player->get_pitch_scale(), 1.0f);
	player->set_bus("Nowhere");
	EXPECT_EQ(player->get_bus(), StringName("Master"));
	server->add_bus();
	server->set_bus_name(1, "Nowhere");
	EXPECT_EQ(player->get_bus(), StringName("Nowhere"));

	List<PropertyInfo> props;
	player->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().name == "bus") {
			EXPECT_EQ(e->get().hint_string, "Master,Nowhere");
			found = true;
		}
	}
	EXPECT_TRUE(found);
}

TEST_F(AudioPlayerTest, ALoopedSixteenBitHalfScaleMetersMinusSixDecibels) {
	player->set_stream(looped());
	player->play();
	for (int i = 0; i < 4; i++) {
		step();
	}
	EXPECT_NEAR(server->get_bus_peak_volume_left_db(0, 0), -6.0203f, 1e-3f);
	EXPECT_NEAR(server->get_bus_peak_volume_right_db(0, 0), -6.0203f, 1e-3f);
	EXPECT_TRUE(player->is_playing());
}

TEST_F(AudioPlayerTest, RequestsActAtTheNextMixStep) {
	player->set_stream(looped());

	// play from stopped: the first block at full gain.
	player->play();
	EXPECT_TRUE(player->is_playing());
	std::vector<AudioFrame> f = step();
	ASSERT_EQ(f.size(), 1024u);
	EXPECT_EQ(f[0].l, V);
	EXPECT_EQ(f[1023].l, V);

	// play while playing: a 128-frame fade of the old position under the new block.
	player->play(0.0f);
	f = step();
	EXPECT_EQ(f[0].l, V + V);
	EXPECT_FLOAT_EQ(f[64].l, V * ramp(1.0f, 0.0001f, 128, 64) + V);
	EXPECT_EQ(f[128].l, V);

	// A volume change ramps across one block.
	player->set_volume_db(-6.0f);
	f = step();
	EXPECT_EQ(f[0].l, V);
	EXPECT_FLOAT_EQ(f[512].l, V * ramp(1.0f, db_to_linear(-6.0f), 1024, 512));
	f = step();
	EXPECT_FLOAT_EQ(f[0].l, V * db_to_linear(-6.0f));
	player->set_volume_db(0.0f);
	step();

	// Pausing: one 128-frame fade, then nothing; unpausing ramps up from -80 dB.
	player->set_stream_paused(true);
	f = step();
	EXPECT_EQ(f[0].l, V);
	EXPECT_FLOAT_EQ(f[127].l, V * ramp(1.0f, 0.0001f, 128, 127));
	EXPECT_EQ(f[128].l, 0.0f);
	f = step();
	EXPECT_EQ(f[0].l, 0.0f);
	EXPECT_TRUE(player->is_playing());
	player->set_stream_paused(false);
	f = step();
	EXPECT_FLOAT_EQ(f[0].l, V * 0.0001f);
	EXPECT_FLOAT_EQ(f[1000].l, V * ramp(0.0001f, 1.0f, 1024, 1000));

	// stop: not playing at once; a 128-frame fade, then silence and one "finished".
	player->stop();
	EXPECT_FALSE(player->is_playing());
	f = step();
	EXPECT_EQ(f[0].l, V);
	EXPECT_EQ(f[200].l, 0.0f);
	EXPECT_EQ(finished->count, 0);
	idle();
	idle();
	EXPECT_EQ(finished->count, 1);
	f = step();
	EXPECT_EQ(f[0].l, 0.0f);
}

TEST_F(AudioPlayerTest, StopRightAfterPlayDropsThePendingStart) {
	player->set_stream(looped());
	player->play(0.5f);
	player->stop();
	for (int i = 0; i < 3; i++) {
		const std::vector<AudioFrame> f = step();
		EXPECT_EQ(f[512].l, 0.0f) << "step " << i;
	}
	idle();
	EXPECT_EQ(finished->count, 1);
	EXPECT_FALSE(player->is_playing());
}

TEST_F(AudioPlayerTest, SeekWhileStoppedOnlyRecordsThePosition) {
	player->set_stream(audio_sample_constant(16384, 44100));
	player->seek(0.25f);
	EXPECT_EQ(player->get_playback_position(), 0.25f);
	EXPECT_EQ(step()[0].l, 0.0f);
	player->play(0.5f);
	EXPECT_EQ(player->get_playback_position(), 0.5f);
	step();
	EXPECT_NEAR(player->get_playback_position(), 0.5f + 1024.0f / 44100.0f, 1e-4f);
}

TEST_F(AudioPlayerTest, ReplacingThePlayingStreamMixesAFadedTail) {
	player->set_stream(looped());
	player->play();
	step();
	player->set_stream(looped(8192));
	EXPECT_FALSE(player->is_playing());
	std::vector<AudioFrame> f = step();
	EXPECT_EQ(f[0].l, V);
	EXPECT_FLOAT_EQ(f[256].l, V * ramp(1.0f, 0.0001f, 512, 256));
	EXPECT_EQ(f[512].l, 0.0f);
	idle();
	EXPECT_EQ(finished->count, 1);
	player->play();
	f = step();
	EXPECT_EQ(f[0].l, float(8192 / 32767.0));
}

TEST_F(AudioPlayerTest, AOneSecondSampleFinishesOnceAfterAboutOneSecond) {
	player->set_stream(audio_sample_constant(1000, 44100));
	player->play();
	int frames = 0;
	int finished_at = -1;
	// 60 frames a second, each with the audio that a second's sixtieth holds.
	for (; frames < 120; frames++) {
		driver.run(735);
		frame();
		if (finished->count && finished_at < 0) {
			finished_at = frames + 1;
		}
	}
	EXPECT_EQ(finished->count, 1);
	const float seconds = float(finished_at) / 60.0f;
	EXPECT_GE(seconds, 1.0f);
	EXPECT_LE(seconds, 1.3f);
	EXPECT_FALSE(player->is_playing());
}

TEST_F(AudioPlayerTest, UnknownBusRoutesToTheFirstAndAMissingBusIsNoCrash) {
	server->add_bus();
	server->set_bus_name(1, "Side");
	Ref<AudioRecordingProbe> side;
	side.create_new();
	server->add_bus_effect(1, side);
	// The side bus must not feed the master, or both probes see the sound.
	server->set_bus_send(1, "Nowhere");
	player->set_stream(looped());
	player->set_bus("Side");
	player->play();
	std::vector<AudioFrame> f = step();
	EXPECT_EQ(side->frames.size(), 1024u);
	EXPECT_EQ(side->frames[10].l, V);
	player->set_bus("Gone");
	side->frames.clear();
	f = step();
	EXPECT_EQ(f[10].l, V);
	EXPECT_EQ(side->frames[10].l, 0.0f);
}

TEST_F(AudioPlayerTest, AutoplayStartsOnEnteringTheTree) {
	AudioStreamPlayer *p = new_object<AudioStreamPlayer>();
	p->set_stream(looped());
	p->set_autoplay(true);
	tree->get_root()->add_child(p);
	EXPECT_TRUE(p->is_playing());
	EXPECT_EQ(step()[0].l, V);
	// Outside the tree it is not mixed.
	tree->get_root()->remove_child(p);
	EXPECT_EQ(step()[0].l, 0.0f);
	free_object(p);
}

namespace {

class AudioPlayerSurroundTest : public AudioPlayerTest {
protected:
	AudioPlayerSurroundTest() { initial_speaker_mode = AudioServer::SPEAKER_SURROUND_51; }
};

} // namespace

TEST_F(AudioPlayerSurroundTest, MixTargetsPickTheChannelPairs) {
	player->set_stream(looped());
	player->play();
	const struct {
		AudioStreamPlayer::MixTarget target;
		bool pairs[3];
	} cases[] = {
		{ AudioStreamPlayer::MIX_TARGET_STEREO, { true, false, false } },
		{ AudioStreamPlayer::MIX_TARGET_SURROUND, { true, true, true } },
		{ AudioStreamPlayer::MIX_TARGET_CENTER, { false, true, false } },
	};
	for (const auto &c : cases) {
		player->set_mix_target(c.target);
		const std::vector<AudioFrame> f = step();
		// The probe sees the pairs one after another.
		ASSERT_EQ(f.size(), 3u * 1024u);
		for (int pair = 0; pair < 3; pair++) {
			EXPECT_EQ(f[size_t(pair) * 1024 + 100].l, c.pairs[pair] ? V : 0.0f) << c.target << " pair " << pair;
		}
	}
}
