// The 2D player: panning and attenuation per listening viewport, bus overrides by areas,
// the two hops of a play request, immediate stops, and the per-listener ramps of the mix.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/resources/rectangle_shape_2d.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/audio/audio_scene_test_support.h"
#include "tests/test_utils.h"

namespace {

// The static initialiser adds the environment before main runs, so it is set up ahead of every
// test. The variable exists only to make that call; gtest owns the object and deletes it.
const ::testing::Environment *const audio_player_2d_classes = ::testing::AddGlobalTestEnvironment(new AudioSceneClasses);

// Level of a 16-bit sample of 16384 once it is scaled to a float, about 0.50002. Expected output
// is written as V times the gain, because a plain 0.5 would be slightly off.
const float V = float(16384 / 32767.0);

// Answers the area query with the areas it holds, as a physics space would.
class AreaQueryStub : public Physics2DDirectSpaceState {
public:
	// Answered in this order, and null entries are passed on as they are. The stub does not own
	// the objects.
	std::vector<Object *> colliders;
	uint32_t last_mask = 0;
	// Both flags start as the opposite of what the player should ask for, so the test can pass
	// only if a query really set them.
	bool asked_bodies = true, asked_areas = false;
	int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
			uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas, bool p_pick_point) override {
		(void)p_point, (void)p_exclude, (void)p_pick_point;
		last_mask = p_collision_mask;
		asked_bodies = p_collide_with_bodies;
		asked_areas = p_collide_with_areas;
		int n = 0;
		for (Object *o : colliders) {
			// Never writes past the caller's buffer; colliders beyond p_result_max are dropped.
			if (n < p_result_max) {
				r_results[n++].collider = o;
			}
		}
		return n;
	}
};

class AudioPlayer2DTest : public AudioSceneFixture {
protected:
	AudioStreamPlayer2D *player = nullptr;
	AudioFinishedCounter *finished = nullptr;
	Viewport *root = nullptr;

	void SetUp() override {
		AudioSceneFixture::SetUp();
		root = tree->get_root();
		root->set_as_audio_listener_2d(true);
		player = new_object<AudioStreamPlayer2D>();
		finished = new_object<AudioFinishedCounter>();
		player->connect("finished", finished, "note");
		root->add_child(player);
	}
	void TearDown() override {
		// A test may have installed a stub that lived on its stack and is gone by now, so the
		// world must let go of the pointer before the base fixture tears down.
		root->get_world_2d()->set_direct_space_state(nullptr);
		free_object(finished);
		AudioSceneFixture::TearDown();
	}

	Ref<AudioStreamSample> looped() {
		Ref<AudioStreamSample> s = audio_sample_constant(16384, 4096);
		s->set_loop_mode(AudioStreamSample::LOOP_FORWARD);
		// The loop ends at sample 4000, far beyond one block of 1024, so the stream never runs out
		// and its constant value makes the output depend on the gains alone.
		s->set_loop_end(4000);
		return s;
	}
	// Playing, with the request carried through one physics step.
	void start_at(const Vector2 &p_pos) {
		// The position has to be set before the physics step, because that step works out the
		// listener gains along with starting the request.
		player->set_position(p_pos);
		player->set_stream(looped());
		player->play();
		physics();
	}
};

} // namespace

TEST_F(AudioPlayer2DTest, ANewPlayerHasItsDefaults) {
	AudioStreamPlayer2D *p = new_object<AudioStreamPlayer2D>();
	EXPECT_EQ(p->get_volume_db(), 0.0f);
	EXPECT_EQ(p->get_pitch_scale(), 1.0f);
	EXPECT_FALSE(p->is_autoplay_enabled());
	EXPECT_FALSE(p->get_stream_paused());
	EXPECT_EQ(p->get_max_distance(), 2000.0f);
	EXPECT_EQ(p->get_attenuation(), 1.0f);
	EXPECT_EQ(p->get_area_mask(), 1u);
	EXPECT_TRUE(p->get_stream().is_null());
	EXPECT_EQ(p->get_bus(), StringName("Master"));
	EXPECT_FALSE(p->is_playing());
	EXPECT_TRUE(p->is_class("CanvasItem"));
	// This player has no stream and is not in the tree, so the request is dropped at once and is
	// not kept for later.
	p->play();
	EXPECT_FALSE(p->is_playing());
	ReportCapture capture;
	p->set_max_distance(0.0f);
	EXPECT_EQ(capture.last().condition, "Condition \"p_pixels <= 0.0\" is true.");
	EXPECT_EQ(p->get_max_distance(), 2000.0f);
	free_object(p);
}

TEST_F(AudioPlayer2DTest, PanAndDistanceGiveTheListenerGains) {
	// The root shows 1000 x 500 units; its middle is (500, 250).
	const struct {
		Vector2 pos;
		float attenuation;
		float max_distance;
		int outputs;
		AudioFrame gain;
	} cases[] = {
		{ Vector2(500, 250), 1.0f, 2000.0f, 1, AudioFrame(0.5f, 0.5f) },
		{ Vector2(-10, 250), 1.0f, 2000.0f, 1, AudioFrame(1.0f - 510.0f / 2000.0f, 0.0f) },
		{ Vector2(1010, 250), 1.0f, 2000.0f, 1, AudioFrame(0.0f, 1.0f - 510.0f / 2000.0f) },
		{ Vector2(750, 250), 2.0f, 1000.0f, 1, AudioFrame(0.25f * 0.5625f, 0.75f * 0.5625f) },
		// Exactly at the limit: heard, at gain 0 whatever the exponent.
		{ Vector2(500, 1250), 0.0f, 1000.0f, 1, AudioFrame(0.0f, 0.0f) },
		{ Vector2(500, 1250), -1.0f, 1000.0f, 1, AudioFrame(0.0f, 0.0f) },
		{ Vector2(500, 1251), 1.0f, 1000.0f, 0, AudioFrame() },
	};
	// For (750, 250), x is 0.75 of the width, so the sides get 0.25 and 0.75. The distance is 250
	// of 1000, and (1 - 0.25) squared gives 0.5625 on both. At x = -10 the pan stops at the left
	// edge and only the distance of 510 still counts. At 1001 units, just past the limit, there is
	// no output at all, while exactly 1000 keeps one with gain 0.
	for (const auto &c : cases) {
		player->set_attenuation(c.attenuation);
		player->set_max_distance(c.max_distance);
		start_at(c.pos);
		ASSERT_EQ(player->get_listener_output_count(), c.outputs) << c.pos.x << "," << c.pos.y;
		if (c.outputs) {
			const AudioStreamPlayer2D::ListenerOutput out = player->get_listener_output(0);
			EXPECT_FLOAT_EQ(out.gain.l, c.gain.l) << c.pos.x << "," << c.pos.y;
			EXPECT_FLOAT_EQ(out.gain.r, c.gain.r) << c.pos.x << "," << c.pos.y;
			EXPECT_EQ(out.listener, root);
		}
		player->stop();
	}
}

TEST_F(AudioPlayer2DTest, CanvasTransformsPlaceTheListenerAndAZeroWidthHearsCentred) {
	// Scrolled by 200 and zoomed by 2: the middle of the screen shows world point (350, 125).
	root->set_canvas_transform(Transform2D(2, 0, 0, 2, -200, 0));
	start_at(Vector2(350, 125));
	ASSERT_EQ(player->get_listener_output_count(), 1);
	EXPECT_FLOAT_EQ(player->get_listener_output(0).gain.l, 0.5f);
	player->stop();

	root->set_canvas_transform(Transform2D());
	// With no width there is no ratio to pan by, so the sound is centred. The middle of the view
	// is (0, 0), and (30, 40) lies 50 units away, giving 0.5 * 0.975 = 0.4875 on each side.
	root->set_size_override(true, Size2(0, 0));
	start_at(Vector2(30, 40));
	ASSERT_EQ(player->get_listener_output_count(), 1);
	const AudioFrame g = player->get_listener_output(0).gain;
	EXPECT_FLOAT_EQ(g.l, 0.5f * (1.0f - 50.0f / 2000.0f));
	EXPECT_EQ(g.l, g.r);
	const std::vector<AudioFrame> f = step();
	EXPECT_TRUE(std::isfinite(f[100].l));
}

TEST_F(AudioPlayer2DTest, PlayTakesAPhysicsStepThenAMixStep) {
	player->set_position(Vector2(500, 250));
	player->set_stream(looped());
	player->play(0.0f);
	EXPECT_TRUE(player->is_playing());
	// Mixing before the physics step gives silence, although is_playing() already answers true.
	EXPECT_EQ(step()[10].l, 0.0f);
	physics();
	// The first block starts at full gain.
	std::vector<AudioFrame> f = step();
	EXPECT_FLOAT_EQ(f[0].l, V * 0.5f);
	EXPECT_FLOAT_EQ(f[1023].r, V * 0.5f);

	// A move ramps the gain across the next block.
	player->set_position(Vector2(-1000, 250));
	physics();
	f = step();
	EXPECT_FLOAT_EQ(f[0].l, V * 0.5f);
	EXPECT_FLOAT_EQ(f[0].r, V * 0.5f);
	EXPECT_LT(f[1023].r, V * 0.01f);

	// stop: silence at once, and no "finished".
	player->stop();
	EXPECT_FALSE(player->is_playing());
	EXPECT_EQ(step()[0].l, 0.0f);
	// Both kinds of step run after the stop, so a late "finished" would be counted here.
	physics();
	idle();
	EXPECT_EQ(finished->count, 0);
}

TEST_F(AudioPlayer2DTest, AStreamThatEndsFinishesOnceAtTheNextPhysicsStep) {
	player->set_position(Vector2(500, 250));
	// 500 samples are fewer than one block of 1024, so a single mix step reaches the end.
	// is_playing() turns false right there, but the signal waits for the physics step. The second
	// physics step shows that it is not sent again.
	player->set_stream(audio_sample_constant(16384, 500));
	player->play();
	physics();
	step();
	EXPECT_FALSE(player->is_playing());
	physics();
	physics();
	EXPECT_EQ(finished->count, 1);
}

TEST_F(AudioPlayer2DTest, PausingFadesOutInOneShortBlockAndResumingRampsUp) {
	start_at(Vector2(500, 250));
	step();
	player->set_stream_paused(true);
	std::vector<AudioFrame> f = step();
	EXPECT_FLOAT_EQ(f[0].l, V * 0.5f);
	// The fade is complete by sample 128 of the same block. Resuming instead ramps over the whole
	// block, so sample 512 is at half of the 0.5 gain.
	EXPECT_EQ(f[128].l, 0.0f);
	EXPECT_EQ(step()[0].l, 0.0f);
	player->set_stream_paused(false);
	f = step();
	EXPECT_EQ(f[0].l, 0.0f);
	EXPECT_FLOAT_EQ(f[512].l, V * 0.25f);
}

TEST_F(AudioPlayer2DTest, AreasOverrideTheBusInQueryOrder) {
	server->add_bus();
	server->set_bus_name(1, "A");
	server->add_bus();
	server->set_bus_name(2, "B");
	AreaQueryStub stub;
	root->get_world_2d()->set_direct_space_state(&stub);
	// Areas own server areas: a server must exist while they do.
	Physics2DServerSW *physics = new_object<Physics2DServerSW>();
	physics->init();
	Area2D *quiet = new_object<Area2D>();
	Area2D *a = new_object<Area2D>();
	Area2D *b = new_object<Area2D>();
	Node *other = new_object<Node>();
	a->set_audio_bus_override(true);
	a->set_audio_bus_name("A");
	b->set_audio_bus_override(true);
	b->set_audio_bus_name("B");
	quiet->set_audio_bus_name("B");
	// The null entry, the plain node and the area without an override are passed over. Both a and
	// b would qualify, and a wins by coming first, which gives bus 1.
	stub.colliders = { nullptr, other, quiet, a, b };
	player->set_area_mask(6);
	start_at(Vector2(500, 250));
	EXPECT_EQ(player->get_listener_output(0).target_bus, 1);
	EXPECT_EQ(stub.last_mask, 6u);
	EXPECT_FALSE(stub.asked_bodies);
	EXPECT_TRUE(stub.asked_areas);
	// An area whose bus is gone answers "Master".
	a->set_audio_bus_name("Gone");
	player->stop();
	start_at(Vector2(500, 250));
	EXPECT_EQ(player->get_listener_output(0).target_bus, 0);
	player->stop();
	for (Object *o : std::vector<Object *>{ quiet, a, b, other }) {
		free_object(o);
	}
	physics->finish();
	free_object(physics);
}

namespace {

// The player in a world with a real physics space, so that areas are found by the
// server's own point query.
class AudioPlayer2DSpaceTest : public AudioPlayer2DTest {
protected:
	Physics2DServerSW *physics = nullptr;

	void SetUp() override {
		// The server is created before the base fixture, so it exists when the world needs a
		// space. TearDown goes the other way round, so the server outlives what uses it.
		physics = new_object<Physics2DServerSW>();
		physics->init();
		AudioPlayer2DTest::SetUp();
	}
	void TearDown() override {
		AudioPlayer2DTest::TearDown();
		physics->finish();
		free_object(physics);
	}
	// One full server cycle at 60 Hz. The test below runs it between adding the area and starting
	// the player, so the server has processed the area before the point query looks for it.
	void physics_frame() {
		physics->sync();
		physics->flush_queries();
		physics->end_sync();
		physics->step(1.0f / 60.0f);
	}
};

} // namespace

TEST_F(AudioPlayer2DSpaceTest, AnAreaWithABusOverrideReroutesAPlayerStandingInIt) {
	server->add_bus();
	server->set_bus_name(1, "Inside");
	Ref<AudioRecordingProbe> inside;
	inside.create_new();
	server->add_bus_effect(1, inside);
	ASSERT_TRUE(root->get_world_2d()->get_space().is_valid());

	Area2D *area = new_object<Area2D>();
	area->set_audio_bus_override(true);
	area->set_audio_bus_name("Inside");
	Ref<RectangleShape2D> box;
	box.create_new();
	box->set_extents(Vector2(100, 100));
	area->shape_owner_add_shape(area->create_shape_owner(area), box);
	area->set_position(Vector2(500, 250));
	root->add_child(area);
	physics_frame();

	// The extents are half sizes, so the box covers x from 400 to 600 and y from 150 to 350. (520,
	// 260) is inside it and (900, 260) is outside.
	start_at(Vector2(520, 260));
	EXPECT_EQ(player->get_listener_output(0).target_bus, 1);
	step();
	ASSERT_FALSE(inside->frames.empty());
	// The pan leaves 0.48 on the left and the distance of about 22 units takes roughly 1 percent,
	// so the level is near 0.24.
	EXPECT_GT(inside->frames[10].l, 0.2f); // Panned and attenuated a little, but heard there.

	// Outside the area the player is back on its own bus.
	player->stop();
	start_at(Vector2(900, 260));
	EXPECT_EQ(player->get_listener_output(0).target_bus, 0);
	player->stop();
	free_object(area);
}

TEST_F(AudioPlayer2DTest, EightListenersAtMostAndNewOnesStartAtFullGain) {
	std::vector<Viewport *> views;
	for (int i = 0; i < 9; i++) {
		Viewport *vp = new_object<Viewport>();
		vp->set_world_2d(root->get_world_2d());
		vp->set_size(Size2(1000, 500));
		vp->set_as_audio_listener_2d(true);
		views.push_back(vp);
	}
	// The root stops listening, so only the views added below are counted. They share its world,
	// which lets them hear the same player.
	root->set_as_audio_listener_2d(false);
	for (int i = 0; i < 3; i++) {
		root->add_child(views[size_t(i)]);
	}
	start_at(Vector2(500, 250));
	EXPECT_EQ(player->get_listener_output_count(), 3);
	std::vector<AudioFrame> f = step();
	EXPECT_FLOAT_EQ(f[0].l, 3.0f * V * 0.5f);
	for (int i = 3; i < 9; i++) {
		root->add_child(views[size_t(i)]);
	}
	physics();
	// Nine views are in the tree by now, but only eight get an output. At 0.5 each they sum to 8 *
	// V * 0.5, about 2.0, so the mix is not cut off at 1.
	EXPECT_EQ(player->get_listener_output_count(), 8);
	f = step();
	// The five new listeners come in at full gain, without a ramp.
	EXPECT_FLOAT_EQ(f[0].l, 8.0f * V * 0.5f);
	// Each output names its listener, so playback stops before the views are removed and freed.
	player->stop();
	for (Viewport *vp : views) {
		root->remove_child(vp);
		free_object(vp);
	}
}

TEST_F(AudioPlayer2DTest, ABusRemovedWhilePlayingIsSkippedSilently) {
	server->add_bus();
	server->set_bus_name(1, "Side");
	player->set_bus("Side");
	start_at(Vector2(500, 250));
	ASSERT_EQ(player->get_listener_output(0).target_bus, 1);
	// The output still aims at bus 1, so the next block skips it without a report. The physics
	// step after that resolves the bus again, finds no "Side" and falls back to the first bus,
	// where the sound starts at full gain.
	server->remove_bus(1);
	ReportCapture capture;
	std::vector<AudioFrame> f = step();
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(f[0].l, 0.0f);
	physics();
	f = step();
	EXPECT_FLOAT_EQ(f[0].l, V * 0.5f);
}

namespace {

class AudioPlayer2DSurroundTest : public AudioPlayer2DTest {
protected:
	// Set in the constructor because gtest calls SetUp only afterwards, so the mode is in place
	// before any of the fixture's setup runs.
	AudioPlayer2DSurroundTest() { initial_speaker_mode = AudioServer::SPEAKER_SURROUND_71; }
};

} // namespace

TEST_F(AudioPlayer2DSurroundTest, EveryChannelPairGetsTheOutput) {
	start_at(Vector2(500, 250));
	const std::vector<AudioFrame> f = step();
	ASSERT_EQ(f.size(), 4u * 1024u);
	for (int pair = 0; pair < 4; pair++) {
		// The pairs lie one after another in blocks of 1024 frames, so sample 7 of the last pair
		// is at 3 * 1024 + 7 = 3079.
		EXPECT_FLOAT_EQ(f[size_t(pair) * 1024 + 7].l, V * 0.5f) << pair;
	}
}

TEST_F(AudioPlayer2DTest, APlayRequestSurvivesANewStreamAndASeekBeforeItIsReplaced) {
	player->set_position(Vector2(500, 250));
	// The two streams differ only in level, 1000 against 16384, so the output level at the end
	// shows which one was really played.
	player->set_stream(audio_sample_constant(1000, 44100));
	player->seek(0.25f);
	EXPECT_EQ(player->get_playback_position(), 0.25f);
	player->play(0.5f);
	// Replacing the stream discards the 0.25 seek but keeps the pending play request. Its 0.5
	// start shows in the position only after the physics step, and one block then adds 1024 /
	// 44100, about 0.023 s.
	player->set_stream(audio_sample_constant(16384, 44100));
	EXPECT_TRUE(player->is_playing());
	EXPECT_EQ(player->get_playback_position(), 0.0f) << "the request is not a seek yet";
	physics();
	EXPECT_EQ(player->get_playback_position(), 0.5f);
	const std::vector<AudioFrame> f = step();
	EXPECT_FLOAT_EQ(f[0].l, V * 0.5f);
	EXPECT_NEAR(player->get_playback_position(), 0.5f + 1024.0f / 44100.0f, 1e-4f);
}
