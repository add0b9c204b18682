// The 3D player: attenuation models, speaker panning checked against a float32 model in
// numpy, the shelf filter's gain, areas and reverb sends, Doppler pitch, listener
// matching in the mix and the out-of-range modes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "core/engine.h"
#include "scene/resources/box_shape.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/core/python_runner.h"
#include "tests/scene/audio/audio_scene_test_support.h"
#include "tests/test_utils.h"

namespace {

// Registers the scene classes before main runs the tests; GoogleTest owns the environment from
// here on.
const ::testing::Environment *const audio_player_3d_classes = ::testing::AddGlobalTestEnvironment(new AudioSceneClasses);

// The level of a 16-bit sample of 16384 once it is a float, about 0.50002. Expected mix levels are
// this value times a gain.
const float V = float(16384 / 32767.0);

// Replaces the world's space queries with fixed answers: it reports the listed colliders wherever
// the player stands, and one set point as the closest on the area. That lets a test choose the
// reverb distance without any shapes.
class AreaQueryStub3D : public PhysicsDirectSpaceState {
public:
	std::vector<Object *> colliders;
	Vector3 closest;
	int intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
			uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) override {
		(void)p_point, (void)p_exclude, (void)p_collision_mask, (void)p_collide_with_bodies, (void)p_collide_with_areas;
		int n = 0;
		for (Object *o : colliders) {
			// Results beyond the caller's buffer are dropped. Null colliders are handed over as
			// they are, so a test can check that the player skips them.
			if (n < p_result_max) {
				r_results[n++].collider = o;
			}
		}
		return n;
	}
	Vector3 get_closest_point_to_object_volume(const RID &p_object, const Vector3 &p_point) const override {
		(void)p_object, (void)p_point;
		return closest;
	}
};

// Puts one camera and one player at the origin of a root viewport that listens. Tests move the
// player, call physics() to have the listener outputs computed, and step() to mix a block.
class AudioPlayer3DTest : public AudioSceneFixture {
protected:
	AudioStreamPlayer3D *player = nullptr;
	Camera *camera = nullptr;
	AudioFinishedCounter *finished = nullptr;
	Viewport *root = nullptr;
	// Set only if no engine existed and this fixture made one; an engine that belongs to someone
	// else is left alone at teardown.
	Engine *own_engine = nullptr;

	void SetUp() override {
		AudioSceneFixture::SetUp();
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		root = tree->get_root();
		root->set_as_audio_listener(true);
		camera = new_object<Camera>();
		root->add_child(camera);
		player = new_object<AudioStreamPlayer3D>();
		finished = new_object<AudioFinishedCounter>();
		player->connect("finished", finished, "note");
		root->add_child(player);
	}
	void TearDown() override {
		// The stubs live on the stack of a test body, so the world must drop its pointer before
		// the base class takes the scene down.
		world->set_direct_space_state(nullptr);
		free_object(finished);
		AudioSceneFixture::TearDown();
		if (own_engine) {
			free_object(own_engine);
		}
	}

	// Loops, so the playback cannot run out in the middle of a test, and holds one constant value,
	// so a mixed frame shows the gain directly.
	Ref<AudioStreamSample> looped() {
		Ref<AudioStreamSample> s = audio_sample_constant(16384, 4096);
		s->set_loop_mode(AudioStreamSample::LOOP_FORWARD);
		s->set_loop_end(4000);
		return s;
	}
	// The order matters: position and stream are set before play(), and the physics step after it
	// fills the listener outputs that out() reads.
	void start_at(const Vector3 &p_pos) {
		player->set_translation(p_pos);
		player->set_stream(looped());
		player->play();
		physics();
	}
	const AudioStreamPlayer3D::ListenerOutput3D &out(int p_i = 0) { return player->get_listener_output(p_i); }
};

} // namespace

TEST_F(AudioPlayer3DTest, ANewPlayerHasItsDefaults) {
	AudioStreamPlayer3D *p = new_object<AudioStreamPlayer3D>();
	EXPECT_EQ(p->get_unit_db(), 0.0f);
	EXPECT_EQ(p->get_unit_size(), 1.0f);
	EXPECT_EQ(p->get_max_db(), 3.0f);
	EXPECT_EQ(p->get_pitch_scale(), 1.0f);
	EXPECT_FALSE(p->is_autoplay_enabled() || p->get_stream_paused() || p->is_playing());
	EXPECT_EQ(p->get_max_distance(), 0.0f);
	EXPECT_EQ(p->get_area_mask(), 1u);
	EXPECT_FALSE(p->is_emission_angle_enabled());
	EXPECT_EQ(p->get_emission_angle(), 45.0f);
	EXPECT_EQ(p->get_emission_angle_filter_attenuation_db(), -12.0f);
	EXPECT_EQ(p->get_attenuation_filter_cutoff_hz(), 5000.0f);
	EXPECT_EQ(p->get_attenuation_filter_db(), -24.0f);
	EXPECT_EQ(p->get_attenuation_model(), AudioStreamPlayer3D::ATTENUATION_INVERSE_DISTANCE);
	EXPECT_EQ(p->get_out_of_range_mode(), AudioStreamPlayer3D::OUT_OF_RANGE_MIX);
	EXPECT_EQ(p->get_doppler_tracking(), AudioStreamPlayer3D::DOPPLER_TRACKING_DISABLED);
	EXPECT_EQ(p->get_bus(), StringName("Master"));
	EXPECT_TRUE(p->is_scale_disabled());

	ReportCapture capture;
	const struct {
		std::function<void()> call;
		const char *condition;
	} refusals[] = {
		{ [&] { p->set_pitch_scale(0.0f); }, "Condition \"p_pitch_scale <= 0.0\" is true." },
		{ [&] { p->set_max_distance(-0.1f); }, "Condition \"p_metres < 0.0\" is true." },
		{ [&] { p->set_emission_angle(90.5f); }, "Condition \"p_angle < 0 || p_angle > 90\" is true." },
		{ [&] { p->set_emission_angle(-0.1f); }, "Condition \"p_angle < 0 || p_angle > 90\" is true." },
		{ [&] { p->set_attenuation_model(AudioStreamPlayer3D::AttenuationModel(4)); },
				"Index (int)p_model = 4 is out of bounds (4 = 4)." },
		{ [&] { p->set_out_of_range_mode(AudioStreamPlayer3D::OutOfRangeMode(2)); },
				"Index (int)p_mode = 2 is out of bounds (2 = 2)." },
	};
	// Each refused call must add exactly one report. The count is asserted first, since otherwise
	// last() could show the report of an earlier row.
	for (const auto &r : refusals) {
		const size_t before = capture.count();
		r.call();
		ASSERT_EQ(capture.count(), before + 1) << r.condition;
		EXPECT_EQ(capture.last().condition, r.condition);
	}
	// A refused value leaves the earlier one in place.
	EXPECT_EQ(p->get_pitch_scale(), 1.0f);
	EXPECT_EQ(p->get_emission_angle(), 45.0f);
	EXPECT_EQ(p->get_attenuation_model(), AudioStreamPlayer3D::ATTENUATION_INVERSE_DISTANCE);
	// The limits themselves are allowed: 0 and 90 degrees, and a maximum distance of 0.
	p->set_emission_angle(0.0f);
	p->set_emission_angle(90.0f);
	p->set_max_distance(0.0f);
	EXPECT_EQ(p->get_emission_angle(), 90.0f);
	free_object(p);
}

TEST_F(AudioPlayer3DTest, AttenuationModelsInDoubleCappedByMaxDb) {
	// The cap is lifted far out of the way, because the inverse model at distance 0 reaches 8.6859
	// * ln(1 / 0.00001) = 100 dB.
	player->set_max_db(200.0f);
	const struct {
		AudioStreamPlayer3D::AttenuationModel model;
		float distance;
		double level;
	} cases[] = {
		{ AudioStreamPlayer3D::ATTENUATION_INVERSE_DISTANCE, 10.0f, 8.685889638065037 * std::log(1.0 / 10.00001) },
		{ AudioStreamPlayer3D::ATTENUATION_INVERSE_SQUARE_DISTANCE, 10.0f, 8.685889638065037 * std::log(1.0 / 100.00001) },
		{ AudioStreamPlayer3D::ATTENUATION_LOGARITHMIC, 10.0f, -20.0 * std::log(10.00001) },
		{ AudioStreamPlayer3D::ATTENUATION_DISABLED, 10.0f, 0.0 },
		{ AudioStreamPlayer3D::ATTENUATION_INVERSE_DISTANCE, 0.0f, 100.0 },
	};
	for (const auto &c : cases) {
		player->set_attenuation_model(c.model);
		// Exact equality holds only if the player computes in double and rounds to float once, at
		// the end. At distance 10 the levels are about -20 dB for inverse and -40 dB for inverse
		// square.
		EXPECT_EQ(player->_get_attenuation_db(c.distance), float(c.level)) << c.model;
	}
	player->set_attenuation_model(AudioStreamPlayer3D::ATTENUATION_LOGARITHMIC);
	// The logarithmic model uses the natural logarithm: -20 * ln(10) is about -46.05, where a
	// base-10 logarithm would give -20.
	EXPECT_NEAR(player->_get_attenuation_db(10.0f), -46.05f, 0.01f);
	player->set_unit_db(6.0f);
	// The unit level is added after the rounding to float, so the expectation adds it as a float
	// as well.
	EXPECT_EQ(player->_get_attenuation_db(10.0f), float(-20.0 * std::log(10.00001)) + 6.0f);
	// The level of 106 dB at distance 0 is now cut to the cap, with the unit level already counted
	// in.
	player->set_max_db(3.0f);
	EXPECT_EQ(player->_get_attenuation_db(0.0f), 3.0f);
}

TEST_F(AudioPlayer3DTest, PanningMatchesAFloat32ModelOfTheSpeakers) {
	const struct {
		Vector3 pos;
	} cases[] = { { Vector3(0, 0, 0) }, { Vector3(0, 0, -2) }, { Vector3(3, 0, 0) }, { Vector3(-1, 0.5f, 2) } };
	std::string input;
	std::vector<AudioFrame> ours;
	for (const auto &c : cases) {
		start_at(c.pos);
		ASSERT_EQ(player->get_listener_output_count(), 1);
		// Copied out at once, since the next position overwrites the player's outputs.
		ours.push_back(out().gains[0]);
		input += std::to_string(c.pos.x) + " " + std::to_string(c.pos.y) + " " + std::to_string(c.pos.z) + "\n";
		player->stop();
	}
	// The listener at the source: sqrt(0.5) on both sides, at the 3 dB cap.
	EXPECT_NEAR(ours[0].l, 0.99881f, 1e-5f);
	EXPECT_EQ(ours[0].l, ours[0].r);
	EXPECT_EQ(ours[1].l, ours[1].r);
	// By the speaker model below, a source straight to the right has the ratio (1.7071 /
	// 0.2929)^4, about 1154, so 50 is a generous bound.
	EXPECT_GT(ours[2].r, 50.0f * ours[2].l);
	// The checks above need no Python and have already run; only the comparison with the model is
	// skipped.
	if (!python_available()) {
		GTEST_SKIP() << "python3 is not installed";
	}
	std::string result;
	// The script reads one position per line and prints a left and a right gain. Its f() calls
	// round to float32 at chosen steps. Each speaker's effective count is 1 for itself plus 0.5
	// for the other at a right angle, so 1.5. Nine digits are enough to restore a float32 exactly.
	ASSERT_TRUE(run_python(R"(import sys, math
import numpy as np
f = np.float32
d = [np.array(v, dtype=f) for v in ((-0.70710677, 0, -0.70710677), (0.70710677, 0, -0.70710677))]
eff = []
for i in range(2):
    s = f(0)
    for j in range(2):
        s = f(float(s) + 0.5 * (1.0 + float(np.dot(d[i], d[j]))))
    eff.append(s)
for line in sys.stdin.read().split('\n'):
    if not line.strip():
        continue
    p = np.array([f(x) for x in line.split()], dtype=f)
    dist = f(np.sqrt(np.dot(p, p)))
    dirv = p / dist if np.dot(p, p) != 0 else np.zeros(3, dtype=f)
    level = f(8.685889638065037 * math.log(1.0 / (float(dist) + 0.00001)))
    level = min(f(3.0), level)
    m = f(math.exp(float(level) * 0.11512925464970228))
    g = []
    total = f(0)
    for i in range(2):
        x = f(f(1) + np.dot(d[i], dirv)) ** f(4)
        x = f(0.5 * float(x) / float(eff[i]))
        g.append(f(x * x))
        total = f(total + f(x * x))
    print('%.9g %.9g' % (f(np.sqrt(g[0] / total)) * m, f(np.sqrt(g[1] / total)) * m))
)",
			input, result));
	std::vector<float> model;
	{
		std::istringstream in(result);
		float v;
		while (in >> v) {
			model.push_back(v);
		}
	}
	// Four positions give eight numbers; a short or garbled output stops here before the indexing
	// below.
	ASSERT_EQ(model.size(), 2 * ours.size());
	for (size_t i = 0; i < ours.size(); i++) {
		EXPECT_FLOAT_EQ(ours[i].l, model[2 * i]) << i;
		EXPECT_FLOAT_EQ(ours[i].r, model[2 * i + 1]) << i;
	}
}

TEST_F(AudioPlayer3DTest, MaxDistanceFadesTheGainAndTheShelfTakesOver) {
	player->set_max_distance(10.0f);
	// At exactly the maximum distance the gain has faded to zero and the shelf filter has reached
	// its full -24 dB.
	start_at(Vector3(0, 0, -10));
	ASSERT_EQ(player->get_listener_output_count(), 1);
	EXPECT_EQ(out().gains[0], AudioFrame(0, 0));
	EXPECT_EQ(out().filter_gain, db_to_linear(-24.0f));
	player->stop();
	start_at(Vector3(0, 0, 0));
	// At distance 0 the level is +3 dB, a factor of about 1.41. It counts as 1 at most, so the
	// shelf cuts nothing and its gain is exactly 1.
	EXPECT_EQ(out().filter_gain, 1.0f);
	player->stop();

	// Outside the emission cone the shelf drops by its own amount too.
	player->set_emission_angle_enabled(true);
	player->set_max_distance(0.0f);
	start_at(Vector3(0, 0, -1));
	// The node emits towards its -Z; the listener lies along its +Z.
	const double m = double(db_to_linear(player->_get_attenuation_db(1.0f)));
	// At distance 1 the level is just below 0 dB, so this part is almost zero and nearly the whole
	// cut outside the cone comes from the emission angle's -12 dB. Both are added in decibels
	// before the conversion.
	const float att = float((1.0 - (m < 1.0 ? m : 1.0)) * -24.0);
	EXPECT_EQ(out().filter_gain, db_to_linear(att - 12.0f));
	player->stop();
	// Turned around, it emits towards the listener.
	player->set_transform(Transform(Basis(-1, 0, 0, 0, 1, 0, 0, 0, -1), Vector3(0, 0, -1)));
	player->set_stream(looped());
	player->play();
	physics();
	// A half turn about the vertical axis brings the listener into the cone, and the -12 dB
	// disappears while the distance part remains.
	EXPECT_EQ(out().filter_gain, db_to_linear(att));
}

TEST_F(AudioPlayer3DTest, AreasRouteTheBusAndTheReverbSend) {
	server->add_bus();
	server->set_bus_name(1, "Room");
	server->add_bus();
	server->set_bus_name(2, "Verb");
	AreaQueryStub3D stub;
	world->set_direct_space_state(&stub);
	Area *area = new_object<Area>();
	// The null entry comes first, so the player must pass over it and still find the area behind
	// it.
	stub.colliders = { nullptr, area };

	area->set_use_reverb_bus(true);
	area->set_reverb_bus("Verb");
	area->set_reverb_amount(0.5f);
	start_at(Vector3(2, 0, -2));
	// Without the bus override the area only adds a reverb send; the dry sound stays on bus 0.
	EXPECT_EQ(out().target_bus, 0);
	EXPECT_EQ(out().reverb_bus, 2);
	// Without uniformity the send is the direct gain times the reverb amount, so it keeps the
	// panning of the source.
	EXPECT_EQ(out().reverb_gains[0], out().gains[0] * 0.5f);
	player->stop();

	// A uniform reverb heard from far away is the centre level, times the send.
	area->set_audio_bus_override(true);
	area->set_audio_bus("Room");
	area->set_reverb_uniformity(1.0f);
	stub.closest = Vector3(0, 0, -1000);
	start_at(Vector3(2, 0, -2));
	EXPECT_EQ(out().target_bus, 1);
	const float ratt = db_to_linear(player->_get_attenuation_db(1000.0f));
	const float c = 0.5f; // (0, 0, -1) pans to the middle
	// At 1000 units the factor ratt is about 0.001. The spread from panned to centre changes
	// nothing here, as both are 0.5, leaving about 0.0005.
	const float panned = (c + (0.5f - c) * ratt) * ratt;
	const float direct = out().gains[0].l;
	// Uniformity 1 replaces the direct gain entirely, but the full blend is written out so that
	// the float rounding matches and exact equality can be asked for.
	EXPECT_EQ(out().reverb_gains[0].l, (direct + (panned - direct) * 1.0f) * 0.5f);

	// The send is taken before the gain and the filter: the reverb bus hears the block.
	Ref<AudioRecordingProbe> verb;
	verb.create_new();
	server->add_bus_effect(2, verb);
	server->set_bus_send(2, "Nowhere");
	step();
	ASSERT_EQ(verb->frames.size(), 1024u);
	// The probe hears the raw sample level times the send gain alone; a direct gain or filter
	// applied first would lower it.
	EXPECT_FLOAT_EQ(verb->frames[100].l, V * out().reverb_gains[0].l);
	player->stop();
	free_object(area);
}

TEST_F(AudioPlayer3DTest, DopplerPitchFollowsTheRelativeVelocity) {
	Engine *engine = Engine::get_singleton();
	player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_PHYSICS_STEP);
	player->set_translation(Vector3(0, 0, -10));
	// Gives the tracker its starting position before the frame counter moves.
	tree->flush_transform_changes();
	player->set_stream(looped());
	// The engine may outlive this test, so its frame count is remembered here and put back at the
	// end.
	const uint64_t frame0 = engine->get_physics_frames();
	// Moving away along -Z, one unit a physics frame at 60 frames a second.
	for (int i = 1; i <= 3; i++) {
		// The frame number advances before the move is flushed, so each move falls in its own
		// physics frame and the speed is 1 unit * 60 = 60 units a second.
		engine->set_physics_frames(frame0 + uint64_t(i));
		player->set_translation(Vector3(0, 0, -10.0f - float(i)));
		tree->flush_transform_changes(); // the tracker hears of moves at the flushes
	}
	player->play();
	physics();
	ASSERT_EQ(player->get_listener_output_count(), 1);
	// Moving away at 60 against a sound speed of 343 gives 343 / 403, about 0.851.
	EXPECT_NEAR(out().pitch_scale, 343.0f / (343.0f + 60.0f), 1e-4f);
	player->stop();

	// A camera that moves along at the same speed hears no shift.
	camera->set_doppler_tracking(Camera::DOPPLER_TRACKING_PHYSICS_STEP);
	// Continues from the position of the last loop, so there is no jump in the player's track that
	// would count as speed.
	for (int i = 4; i <= 7; i++) {
		engine->set_physics_frames(frame0 + uint64_t(i));
		player->set_translation(Vector3(0, 0, -10.0f - float(i)));
		camera->set_translation(Vector3(0, 0, -float(i)));
		tree->flush_transform_changes();
	}
	player->play();
	physics();
	EXPECT_FLOAT_EQ(out().pitch_scale, 1.0f);
	player->stop();

	// Closing in faster than sound has no finite pitch: the highest stands for it.
	camera->set_doppler_tracking(Camera::DOPPLER_TRACKING_DISABLED);
	camera->set_translation(Vector3());
	for (int i = 8; i <= 11; i++) {
		engine->set_physics_frames(frame0 + uint64_t(i));
		// Ten units a frame towards the listener is 600 a second. The formula would give 343 /
		// (343 - 600), which is negative, so the pitch is set to its limit of 8.
		player->set_translation(Vector3(0, 0, -200.0f + 10.0f * float(i)));
		tree->flush_transform_changes();
	}
	player->play();
	physics();
	EXPECT_EQ(out().pitch_scale, 8.0f);
	player->stop();
	engine->set_physics_frames(frame0);
}

TEST_F(AudioPlayer3DTest, TheMixRampsFiltersAndMatchesListenersByIdentity) {
	start_at(Vector3(0, 0, 0));
	const float g = out().gains[0].l;
	// A new listener starts at full gain; the shelf at gain 1 passes the block unchanged.
	std::vector<AudioFrame> f = step();
	EXPECT_NEAR(f[0].l, V * g, 1e-6f);
	EXPECT_NEAR(f[1000].r, V * g, 1e-5f);
	// Unchanged outputs keep a steady level.
	physics();
	f = step();
	EXPECT_NEAR(f[500].l, V * g, 1e-5f);

	// A second listener, on its own viewport, comes in at full gain.
	Viewport *vp = new_object<Viewport>();
	// Sharing the world makes this viewport a second listener to the same player. Its camera is at
	// the origin as well, so the two equal outputs add up to twice the level.
	vp->set_world(world);
	vp->set_as_audio_listener(true);
	root->add_child(vp);
	Camera *cam2 = new_object<Camera>();
	vp->add_child(cam2);
	physics();
	EXPECT_EQ(player->get_listener_output_count(), 2);
	f = step();
	EXPECT_NEAR(f[0].l, 2.0f * V * g, 1e-5f);

	// A listener node of the viewport hears in place of its camera.
	Listener *listener = new_object<Listener>();
	vp->add_child(listener);
	listener->make_current();
	listener->set_translation(Vector3(100, 0, 0));
	physics();
	// The count stays at two: the listener node takes over the viewport's output and does not add
	// a third.
	ASSERT_EQ(player->get_listener_output_count(), 2);
	// The sum is compared so that the order of the outputs does not matter. One listener still
	// hears g and the other, 100 units away, only about a hundredth of that.
	EXPECT_LT(player->get_listener_output(0).gains[0].l + player->get_listener_output(1).gains[0].l, 1.1f * g);

	player->stop();
	root->remove_child(vp);
	free_object(vp);
}

TEST_F(AudioPlayer3DTest, OutOfRangeModesDecideWhetherThePlaybackAdvances) {
	// With no viewport listening there are no outputs, which is what puts the player out of range
	// here.
	root->set_as_audio_listener(false);
	for (AudioStreamPlayer3D::OutOfRangeMode mode : { AudioStreamPlayer3D::OUT_OF_RANGE_MIX, AudioStreamPlayer3D::OUT_OF_RANGE_PAUSE }) {
		player->set_out_of_range_mode(mode);
		// One second of sound that does not loop, so the position after two blocks reads directly
		// as elapsed time.
		player->set_stream(audio_sample_constant(1000, 44100));
		player->play();
		physics();
		EXPECT_EQ(player->get_listener_output_count(), 0);
		step();
		step();
		// Two blocks of 1024 frames are 2048 / 44100, about 0.046 seconds, if the playback goes on
		// unheard; paused, it stays at 0.
		const float expected = mode == AudioStreamPlayer3D::OUT_OF_RANGE_MIX ? 2048.0f / 44100.0f : 0.0f;
		EXPECT_NEAR(player->get_playback_position(), expected, 1e-4f) << mode;
		player->stop();
	}
}

TEST_F(AudioPlayer3DTest, StopIsImmediateAndAnEndedStreamFinishesOnce) {
	start_at(Vector3(0, 0, -1));
	step();
	player->stop();
	// The very next block is silent from its first frame, without a fade, and a stop by hand does
	// not emit finished.
	EXPECT_EQ(step()[0].l, 0.0f);
	physics();
	EXPECT_EQ(finished->count, 0);

	// 300 frames end within one block of 1024. The second physics step checks that finished is not
	// emitted again.
	player->set_stream(audio_sample_constant(16384, 300));
	player->play();
	physics();
	step();
	physics();
	physics();
	EXPECT_EQ(finished->count, 1);
}

TEST_F(AudioPlayer3DTest, PauseFadesInOneShortBlock) {
	start_at(Vector3(0, 0, 0));
	step();
	player->set_stream_paused(true);
	std::vector<AudioFrame> f = step();
	// The fade-out starts near full level and is over by frame 200, well inside the block; the
	// block after it is silent.
	EXPECT_EQ(f[200].l, 0.0f);
	EXPECT_GT(f[0].l, 0.5f * V);
	EXPECT_EQ(step()[0].l, 0.0f);
	player->set_stream_paused(false);
	// Resuming ramps up from silence across the block, so the first frame is near 0 and frame 1000
	// has passed 90 percent of the full level.
	f = step();
	EXPECT_NEAR(f[0].l, 0.0f, 1e-6f);
	EXPECT_GT(f[1000].l, 0.9f * V * out().gains[0].l);
}

namespace {

class AudioPlayer3DSurroundTest : public AudioPlayer3DTest {
protected:
	// Set in the constructor because GoogleTest runs it before SetUp, where the base fixture
	// builds the audio scene.
	AudioPlayer3DSurroundTest() { initial_speaker_mode = AudioServer::SPEAKER_SURROUND_71; }
};

} // namespace

TEST_F(AudioPlayer3DSurroundTest, SevenSpeakersShareTheSourceAndTheUniformReverbIsDefined) {
	start_at(Vector3(0, 0, -3));
	const AudioStreamPlayer3D::ListenerOutput3D &o = out();
	// Pair 1 holds the centre on the left and the low-frequency channel on the right; pair 3 holds
	// the sides.
	EXPECT_GT(o.gains[1].l, o.gains[3].l) << "the centre faces the source, the sides do not";
	// The low-frequency channel at full level before distance.
	EXPECT_FLOAT_EQ(o.gains[1].r, db_to_linear(player->_get_attenuation_db(3.0f)));
	player->stop();

	AreaQueryStub3D stub;
	world->set_direct_space_state(&stub);
	Area *area = new_object<Area>();
	area->set_use_reverb_bus(true);
	area->set_reverb_amount(1.0f);
	area->set_reverb_uniformity(1.0f);
	stub.colliders = { area };
	// The reverb point coincides with the listener, so there is no direction to pan by, and the
	// send must still come out as a defined value.
	stub.closest = Vector3(0, 0, 0);
	start_at(Vector3(0, 0, -3));
	// At the reverb point the level caps at 3 dB: every pair gets the centre level.
	const float ratt = db_to_linear(3.0f);
	for (int k = 0; k < 4; k++) {
		// Eight channels share the level evenly, 1 / 8 = 0.125 each, times about 1.41 for the 3 dB
		// cap.
		EXPECT_FLOAT_EQ(out().reverb_gains[k].l, 0.125f * ratt) << k;
	}
	player->stop();
	free_object(area);
}

namespace {

class AudioPlayer3DQuadTest : public AudioPlayer3DTest {
protected:
	AudioPlayer3DQuadTest() { initial_speaker_mode = AudioServer::SPEAKER_SURROUND_31; }
};

} // namespace

TEST_F(AudioPlayer3DQuadTest, ThePairThePanningLeavesAloneStartsFromSilence) {
	AreaQueryStub3D stub;
	world->set_direct_space_state(&stub);
	Area *area = new_object<Area>();
	area->set_use_reverb_bus(true);
	area->set_reverb_amount(1.0f);
	area->set_reverb_uniformity(1.0f);
	stub.colliders = { area };
	stub.closest = Vector3(0, 0, -1000);
	start_at(Vector3(0, 0, -3));
	const float ratt = db_to_linear(player->_get_attenuation_db(1000.0f));
	ASSERT_LT(ratt, 1.0f);
	// This pair gets no panning, so its blend starts at 0 and moves towards the even share of four
	// channels, 0.25. With ratt near 0.001 that is 0.00025, and the expectations below multiply by
	// ratt once more.
	const float panned = 0.0f + (0.25f - 0.0f) * ratt;
	const AudioFrame g = out().gains[1];
	EXPECT_EQ(out().reverb_gains[1].l, (g.l + (panned * ratt - g.l) * 1.0f) * 1.0f);
	EXPECT_EQ(out().reverb_gains[1].r, (g.r + (panned * ratt - g.r) * 1.0f) * 1.0f);
	player->stop();
	free_object(area);
}

namespace {

// The player on a real space: the area it stands in is found by the server's point query.
class AudioPlayer3DSpaceTest : public AudioPlayer3DTest {
protected:
	PhysicsServerSW *physics_server = nullptr;

	void SetUp() override {
		// The physics server must exist before the base fixture makes its world, which needs it
		// for a valid space. Teardown runs the other way round, so the scene goes while the server
		// is still there.
		physics_server = new_object<PhysicsServerSW>();
		physics_server->init();
		AudioPlayer3DTest::SetUp();
	}
	void TearDown() override {
		AudioPlayer3DTest::TearDown();
		physics_server->finish();
		free_object(physics_server);
	}
	void physics_frame() {
		physics_server->flush_queries();
		physics_server->step(1.0f / 60.0f);
	}
};

} // namespace

TEST_F(AudioPlayer3DSpaceTest, AnAreaReroutesThePlayerStandingInItAndSendsItsReverb) {
	server->add_bus();
	server->set_bus_name(1, "Inside");
	server->add_bus();
	server->set_bus_name(2, "Verb");
	// The probes record what arrives on each bus, so the test can check the sound itself as well
	// as the chosen bus numbers.
	Ref<AudioRecordingProbe> inside;
	inside.create_new();
	server->add_bus_effect(1, inside);
	Ref<AudioRecordingProbe> verb;
	verb.create_new();
	server->add_bus_effect(2, verb);
	server->set_bus_send(2, "Nowhere"); // the reverb bus keeps what it gets
	ASSERT_TRUE(world->get_space().is_valid());

	Area *area = new_object<Area>();
	area->set_audio_bus_override(true);
	area->set_audio_bus("Inside");
	area->set_use_reverb_bus(true);
	area->set_reverb_bus("Verb");
	area->set_reverb_amount(0.5f);
	PropertyInfo hint(Variant::STRING, "audio_bus_name", PROPERTY_HINT_ENUM, "");
	area->validate_property(hint);
	// The area fills the hint with the bus names in server order, so both buses must have been
	// added and named before this call.
	EXPECT_EQ(hint.hint_string, "Master,Inside,Verb");
	Ref<BoxShape> box;
	box.create_new();
	box->set_extents(Vector3(5, 5, 5));
	// The box reaches 5 units each way around (0, 0, -4), so x = 1, z = -3 is inside it and x = 30
	// is outside.
	area->shape_owner_add_shape(area->create_shape_owner(area), box);
	area->set_translation(Vector3(0, 0, -4));
	root->add_child(area);
	// The physics step comes before the player starts, so that the new area is known to the space
	// when the point query runs.
	physics_frame();

	start_at(Vector3(1, 0, -3));
	EXPECT_EQ(out().target_bus, 1);
	EXPECT_EQ(out().reverb_bus, 2);
	step();
	ASSERT_FALSE(inside->frames.empty());
	EXPECT_GT(inside->frames[10].l, 0.01f); // attenuated by about three metres, but heard there
	ASSERT_FALSE(verb->frames.empty());
	EXPECT_GT(verb->frames[10].l, 0.0f);

	// Outside the area the player is back on its own bus, without a send.
	player->stop();
	start_at(Vector3(30, 0, -3));
	EXPECT_EQ(out().target_bus, 0);
	EXPECT_NE(out().reverb_bus, 2);
	player->stop();
	free_object(area);
}
