// The effect frame on a real bus, amplify, capture, panner, stereo enhance, distortion
// and limiter. Exact values come from float32 models of the steps (numpy), kept here as
// the numbers they gave.
#include <gtest/gtest.h>

#include <cmath>

#include "servers/audio/effects/audio_effect_amplify.h"
#include "servers/audio/effects/audio_effect_distortion.h"
#include "servers/audio/effects/audio_effect_limiter.h"
#include "servers/audio/effects/audio_effect_panner.h"
#include "servers/audio/effects/audio_effect_stereo_enhance.h"
#include "servers/register_server_types.h"
#include "tests/servers/audio/effects/audio_effect_classes.h"
#include "tests/servers/audio/effects/effect_test_support.h"
#include "tests/test_utils.h"

namespace {



// Feeds known frames to the effects and compares what comes out, often bit for bit, with values
// worked out beforehand. Cases that need no history go through direct(), which makes a new
// instance for each call; cases about buses or ramps use the fixture's chain() and run(), or keep
// one instance over several blocks. Parameters live on the effect and are read by its instances
// when they process, so a setter called between two blocks acts on the next one. Capture differs:
// making an instance sizes its ring, and the frames are read back from the effect. A ReportCapture
// has to exist before the call whose errors it counts.
class AudioEffectBasicTest : public AudioEffectChainFixture {
protected:
	// Runs a fresh instance of p_effect over p_in directly.
	static std::vector<AudioFrame> direct(const Ref<AudioEffect> &p_effect, const std::vector<AudioFrame> &p_in) {
		// The instance is used without a null check, so an effect that refuses to make one, as
		// capture does for a length of 0, cannot be run through here.
		Ref<AudioEffectInstance> ins = p_effect->instance();
		std::vector<AudioFrame> out(p_in.size());
		ins->process(p_in.data(), out.data(), int(p_in.size()));
		return out;
	}

	// Gives each caller its own object with default parameters, so a value set in one table row or
	// test does not show up in another.
	template <class T>
	static Ref<T> make() {
		Ref<T> fx;
		fx.create_new();
		return fx;
	}
};

// The buffer made by utf8() lives until the end of the return expression, long enough for the
// std::string to copy it. Keeping the pointer in a variable first would leave it dangling.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// name -> "type hint hint_string usage" of a class's own properties.
std::string property_row(const Object *p_object, const char *p_name) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == p_name) {
			const PropertyInfo &p = e->get();
			// Single spaces join the four parts, the same way the expected row is built, so one
			// string comparison covers type, hint, hint string and usage together.
			return std::to_string(int(p.type)) + " " + std::to_string(int(p.hint)) + " " + text(p.hint_string) + " " +
					std::to_string(p.usage);
		}
	}
	// No expected row can equal this text, so a misspelt or unbound property fails as a comparison
	// that shows the name was not found.
	return "<missing>";
}

} // namespace

TEST_F(AudioEffectBasicTest, PropertiesCarryTheirHintsAndDefaults) {
	const struct {
		Ref<AudioEffect> effect;
		const char *property;
		int type;
		const char *hint;
		// Held as double but compared as float: -0.1 as a double and -0.1 stored in a float differ
		// until both are narrowed.
		double value;
	} rows[] = {
		{ make<AudioEffectAmplify>(), "volume_db", Variant::REAL, "-80,24,0.01", 0.0 },
		{ make<AudioEffectCapture>(), "buffer_length", Variant::REAL, "0.01,10,0.01", 0.1 },
		{ make<AudioEffectPanner>(), "pan", Variant::REAL, "-1,1,0.01", 0.0 },
		{ make<AudioEffectStereoEnhance>(), "pan_pullout", Variant::REAL, "0,4,0.01", 1.0 },
		{ make<AudioEffectStereoEnhance>(), "time_pullout_ms", Variant::REAL, "0,50,0.01", 0.0 },
		{ make<AudioEffectStereoEnhance>(), "surround", Variant::REAL, "0,1,0.01", 0.0 },
		{ make<AudioEffectDistortion>(), "mode", Variant::INT, "Clip,ATan,LoFi,Overdrive,WaveShape", 0.0 },
		{ make<AudioEffectDistortion>(), "pre_gain", Variant::REAL, "-60,60,0.01", 0.0 },
		{ make<AudioEffectDistortion>(), "keep_hf_hz", Variant::REAL, "1,20500,1", 16000.0 },
		{ make<AudioEffectDistortion>(), "drive", Variant::REAL, "0,1,0.01", 0.0 },
		{ make<AudioEffectDistortion>(), "post_gain", Variant::REAL, "-80,24,0.01", 0.0 },
		{ make<AudioEffectLimiter>(), "ceiling_db", Variant::REAL, "-20,-0.1,0.1", -0.1 },
		{ make<AudioEffectLimiter>(), "threshold_db", Variant::REAL, "-30,0,0.1", 0.0 },
		{ make<AudioEffectLimiter>(), "soft_clip_db", Variant::REAL, "0,6,0.1", 2.0 },
		{ make<AudioEffectLimiter>(), "soft_clip_ratio", Variant::REAL, "3,20,0.1", 10.0 },
	};
	for (const auto &row : rows) {
		// The hint kind follows from the type. The one INT property, mode, lists its names as an
		// enum; the REAL ones carry a range.
		const int hint = row.type == Variant::INT ? PROPERTY_HINT_ENUM : PROPERTY_HINT_RANGE;
		EXPECT_EQ(property_row(row.effect.ptr(), row.property),
				std::to_string(row.type) + " " + std::to_string(hint) + " " + row.hint + " " + std::to_string(PROPERTY_USAGE_DEFAULT))
				<< row.property;
		EXPECT_FLOAT_EQ(float(double(row.effect->get(row.property))), float(row.value)) << row.property;
	}
	// Setters store values outside the hints unchanged.
	Ref<AudioEffectDistortion> d = make<AudioEffectDistortion>();
	d->set("mode", 7);
	EXPECT_EQ(int(d->get_mode()), 7);
	// WaveShape is entry 4 of the hint string counted from 0, so the enum and the hint must keep
	// the same order or the listed names select other modes.
	EXPECT_EQ(int(ClassDB::get_integer_constant("AudioEffectDistortion", "MODE_WAVESHAPE")), 4);
	Ref<AudioEffectStereoEnhance> se = make<AudioEffectStereoEnhance>();
	// Twice the upper end of the hint, 50. It is read back through the property name, which shows
	// that setter and property share one value.
	se->set_time_pullout(100.0f);
	EXPECT_EQ(float(double(se->get("time_pullout_ms"))), 100.0f);
}

TEST_F(AudioEffectBasicTest, AmplifyRampsFromTheLastBlocksVolume) {
	Ref<AudioEffectAmplify> amp = make<AudioEffectAmplify>();
	chain(amp);
	// At 0 dB the gain is exactly 1, the first block included.
	std::vector<AudioFrame> in = constant(0.5f, -0.25f, 1024);
	std::vector<AudioFrame> out = run(in);
	for (size_t i = 0; i < out.size(); i++) {
		ASSERT_TRUE(out[i] == in[i]) << i;
	}
	// 0 -> -80 dB: a running float sum from 1 towards 0.0001.
	amp->set_volume_db(-80.0f);
	out = run(constant(0.5f, 0.5f, 2048));
	// The target gain is 10^(-80/20) = 0.0001, so each of the 1024 steps is (0.0001 - 1) / 1024 =
	// -0.00097646. Frame 0 still has gain 1 and frame 1 gives 0.5 * 0.99902354 = 0.4995118. Frame
	// 1023 shows the drift of the repeated float sum: a direct 1 - 1023 * step would give
	// 0.000538, not 0.000543. From frame 1024 on the next block starts at its target and stays
	// flat at 0.5 * 0.0001. Computing the gain per frame instead of summing would break the exact
	// comparison.
	const struct {
		size_t frame;
		float value;
	} ramp[] = { { 0, 0.5f }, { 1, 0.4995117783546448f }, { 511, 0.2505187392234802f }, { 1023, 0.0005430760211311281f },
		{ 1024, 4.999999873689376e-05f }, { 2047, 4.999999873689376e-05f } };
	for (const auto &r : ramp) {
		EXPECT_EQ(out[r.frame].l, r.value) << r.frame;
		EXPECT_EQ(out[r.frame].r, r.value) << r.frame;
	}
}

TEST_F(AudioEffectBasicTest, AmplifyOutsideTheHintAndEmptyBlocks) {
	Ref<AudioEffectAmplify> amp = make<AudioEffectAmplify>();
	amp->set_volume_db(30.0f);
	// A new instance starts flat at the current volume.
	std::vector<AudioFrame> out = direct(amp, constant(0.1f, 1.0f, 4));
	// The right input is 1, so the output is the gain itself: 10^(30/20) = 31.62. Equal values in
	// the first and last frame show that nothing is ramped.
	EXPECT_EQ(out[0].r, 31.62277603149414f);
	EXPECT_EQ(out[3].r, 31.62277603149414f);

	// Made while the volume is 30 dB, so that is the starting point it remembers until it has
	// processed a block.
	Ref<AudioEffectInstance> ins = amp->instance();
	amp->set_volume_db(-6.0f);
	AudioFrame dst(7.0f, 7.0f);
	// With a count of 0 the source may be null, so the instance must not read it, yet it still has
	// to take over the new volume.
	ins->process(nullptr, &dst, 0);
	EXPECT_TRUE(dst == AudioFrame(7.0f, 7.0f)); // nothing written
	// ...but -6 dB is now the starting point: the next block is flat.
	std::vector<AudioFrame> in = constant(1.0f, 1.0f, 8);
	std::vector<AudioFrame> o2(8);
	ins->process(in.data(), o2.data(), 8);
	// Had the empty block kept the old starting point, frame 0 would come out as 31.62 instead of
	// about 0.501.
	EXPECT_EQ(o2[0].l, db_to_linear(-6.0f));
	EXPECT_EQ(o2[7].l, db_to_linear(-6.0f));
}

TEST_F(AudioEffectBasicTest, OneEffectOnTwoBusesHasTwoInstancesSharingItsParameters) {
	Ref<AudioEffectAmplify> amp = make<AudioEffectAmplify>();
	server->add_bus(-1);
	server->add_bus_effect(0, amp);
	server->add_bus_effect(1, amp);
	Ref<AudioEffectInstance> a = server->get_bus_effect_instance(0, 0);
	Ref<AudioEffectInstance> b = server->get_bus_effect_instance(1, 0);
	ASSERT_TRUE(a.is_valid() && b.is_valid());
	EXPECT_NE(a.ptr(), b.ptr());
	// Set once on the effect after both instances exist; each of them has to pick it up by itself
	// when it next processes.
	amp->set_volume_db(-20.0f);
	std::vector<AudioFrame> in = constant(1.0f, 1.0f, 2), oa(2), ob(2);
	a->process(in.data(), oa.data(), 2);
	b->process(in.data(), ob.data(), 2);
	EXPECT_EQ(oa[1].l, ob[1].l);
	// Frame 1 is compared because frame 0 still has the old gain of 1; the ramp towards 0.1 first
	// shows one frame later.
	EXPECT_LT(oa[1].l, 1.0f);
	// The instance keeps its effect alive after the bus lets go.
	server->remove_bus_effect(0, 0);
	server->remove_bus_effect(1, 0);
	// Drops the test's own reference after the buses have dropped theirs, so from here on the
	// instances a and b are what keeps the effect alive.
	amp.unref();
	a->process(in.data(), oa.data(), 2);
	// The block before ended the ramp, so this one is flat at the exact gain of -20 dB, which a
	// can know only by still reading its effect.
	EXPECT_EQ(oa[1].l, db_to_linear(-20.0f));
}

TEST_F(AudioEffectBasicTest, RegistrationMakesEveryBuiltEffectCreatable) {
	// Unregistering first means the checks below see what this call of register_server_types()
	// adds, not what was registered earlier.
	unregister_server_types();
	register_server_types();
	const char *creatable[] = { "AudioEffectAmplify", "AudioEffectDistortion", "AudioEffectStereoEnhance",
		"AudioEffectPanner", "AudioEffectLimiter", "AudioEffectCapture", "AudioEffectFilter", "AudioEffectLowPassFilter",
		"AudioEffectHighPassFilter", "AudioEffectBandPassFilter", "AudioEffectNotchFilter", "AudioEffectBandLimitFilter",
		"AudioEffectLowShelfFilter", "AudioEffectHighShelfFilter", "AudioEffectEQ", "AudioEffectEQ6", "AudioEffectEQ10",
		"AudioEffectEQ21", "AudioEffectCompressor" };
	for (const char *name : creatable) {
		EXPECT_TRUE(ClassDB::can_instance(name)) << name;
		EXPECT_TRUE(ClassDB::is_parent_class(name, "AudioEffect")) << name;
	}
	// The two base classes are known to ClassDB but abstract, so creating one by name has to be
	// refused.
	EXPECT_FALSE(ClassDB::can_instance("AudioEffect"));
	EXPECT_FALSE(ClassDB::can_instance("AudioEffectInstance"));
	// Instances are learnt when first made, under their base.
	Ref<AudioEffectInstance> ins = make<AudioEffectPanner>()->instance();
	EXPECT_TRUE(ins->is_class("AudioEffectInstance"));
	EXPECT_EQ(text(ins->get_class()), "AudioEffectPannerInstance");
	// A panned silence is still silence, so the panner need not run on an inactive channel.
	// Capture answers true to the same question.
	EXPECT_FALSE(ins->process_silence());
	unregister_server_types();
}

// ---- Capture ----

TEST_F(AudioEffectBasicTest, CaptureBeforeItsFirstInstanceReports) {
	Ref<AudioEffectCapture> cap = make<AudioEffectCapture>();
	ReportCapture reports;
	EXPECT_EQ(cap->get_frames_available(), 0);
	EXPECT_EQ(cap->get_buffer_length_frames(), 0);
	EXPECT_EQ(cap->get_buffer(1).size(), 0);
	// Fatal on purpose of the indexing below: reports[0] and reports[2] exist only if each of the
	// three calls has reported once.
	ASSERT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.reports[0].condition, "Condition \"!buffer_initialized\" is true. Returned: 0");
	// The text contains the source of the condition and of the return value, so renaming
	// buffer_initialized in the effect changes what is expected here.
	EXPECT_EQ(reports.reports[2].condition, "Condition \"!buffer_initialized\" is true. Returned: PoolVector2Array()");
	// Without a ring there are 0 frames waiting, which is enough for a request of 0 and too few
	// for 1.
	EXPECT_TRUE(cap->can_get_buffer(0));
	EXPECT_FALSE(cap->can_get_buffer(1));
}

TEST_F(AudioEffectBasicTest, CapturePushesWholeBlocksOrDiscardsThem) {
	Ref<AudioEffectCapture> cap = make<AudioEffectCapture>();
	server->add_bus_effect(0, cap);
	EXPECT_TRUE(server->get_bus_effect_instance(0, 0)->process_silence());
	// The default 0.1 s is 4410 frames at 44100 Hz, and the ring takes the next power of two,
	// 8192.
	ASSERT_EQ(cap->get_buffer_length_frames(), 8192);
	for (int i = 0; i < 7; i++) {
		driver.run_steps(1); // an inactive channel is captured too
	}
	EXPECT_EQ(cap->get_frames_available(), 7168);
	EXPECT_EQ(cap->get_pushed_frames(), 7168);
	// An eighth block would bring the ring to 7168 + 1024 = 8192, but it holds at most one frame
	// less than its size. The block is dropped whole and counted as discarded; no part of it is
	// stored.
	driver.run_steps(1);
	EXPECT_EQ(cap->get_frames_available(), 7168);
	EXPECT_EQ(cap->get_discarded_frames(), 1024);

	{
		ReportCapture reports;
		// A request must be smaller than the ring, so 8192 is an error. 8191 below is a valid
		// request that merely exceeds the 7168 waiting, and gives an empty array without a report.
		EXPECT_EQ(cap->get_buffer(8192).size(), 0);
		EXPECT_EQ(cap->get_buffer(-1).size(), 0);
		ASSERT_EQ(reports.count(), 2u);
		// Condition and message are searched as one text, so the check holds whichever of the two
		// carries the names.
		const std::string report = reports.last().condition + " " + reports.last().message;
		EXPECT_NE(report.find("p_frames"), std::string::npos) << report;
		EXPECT_NE(report.find("buffer.size()"), std::string::npos) << report;
		EXPECT_EQ(cap->get_buffer(8191).size(), 0); // not that many waiting
		EXPECT_EQ(cap->get_buffer(0).size(), 0);
		EXPECT_EQ(reports.count(), 2u);
	}
	// None of the refused or empty reads above may have taken frames out.
	EXPECT_EQ(cap->get_frames_available(), 7168);

	// Changing the length later changes nothing; a rebuild empties the ring and keeps
	// the counters.
	cap->set_buffer_length(1.0f);
	// Adding an effect makes the bus build its instances again, which calls instance() on the
	// capture a second time. The ring is cleared but keeps its size: a new one for 1 s would have
	// 65536 frames.
	server->add_bus_effect(0, make<AudioEffectAmplify>());
	EXPECT_EQ(cap->get_buffer_length_frames(), 8192);
	EXPECT_EQ(cap->get_frames_available(), 0);
	EXPECT_EQ(cap->get_pushed_frames(), 7168);
	EXPECT_EQ(cap->get_discarded_frames(), 1024);
}

TEST_F(AudioEffectBasicTest, CaptureHandsFramesOutOldestFirst) {
	Ref<AudioEffectCapture> cap = make<AudioEffectCapture>();
	cap->set_buffer_length(1.0f);
	Ref<AudioEffectInstance> ins = cap->instance();
	// The length has to be set before the first instance, which fixes the ring: 44100 frames round
	// up to 65536.
	EXPECT_EQ(cap->get_buffer_length_frames(), 65536);
	std::vector<AudioFrame> in(150), out(150);
	for (int i = 0; i < 150; i++) {
		// Each frame carries its own index, negated on the right, so a wrong order, a gap or
		// swapped sides can be read from the values.
		in[size_t(i)] = AudioFrame(float(i), -float(i));
	}
	ins->process(in.data(), out.data(), 150);
	// Capture only listens: the audio reaches the output unchanged.
	EXPECT_TRUE(out[149] == in[149]);
	EXPECT_TRUE(cap->can_get_buffer(150));
	PoolVector2Array got = cap->get_buffer(100);
	ASSERT_EQ(got.size(), 100);
	EXPECT_EQ(got[0], Vector2(0, 0));
	EXPECT_EQ(got[99], Vector2(99, -99));
	// Reading consumes: 150 pushed less 100 taken leaves 50, and clear_buffer() then drops those.
	EXPECT_EQ(cap->get_frames_available(), 50);
	cap->clear_buffer();
	EXPECT_EQ(cap->get_frames_available(), 0);
}

TEST_F(AudioEffectBasicTest, CaptureLengthsOutsideTheRing) {
	// 10 s is 441000 frames and rounds up to 524288. 3100 s would be 136710000 frames, above 1 <<
	// 27 = 134217728, so without the hold to ten seconds that row would be refused instead of
	// getting a ring.
	const struct {
		float seconds;
		int frames; // 0: no instance
	} rows[] = { { 0.0f, 0 }, { -1.0f, 0 }, { NAN, 0 }, { 10.0f, 524288 },
		// Longer than the ten seconds offered is held to them.
		{ 3100.0f, 524288 }, { INFINITY, 524288 } };
	for (const auto &row : rows) {
		Ref<AudioEffectCapture> cap = make<AudioEffectCapture>();
		cap->set_buffer_length(row.seconds);
		// Created after the setter, so the single report expected below has to come from
		// instance().
		ReportCapture reports;
		Ref<AudioEffectInstance> ins = cap->instance();
		if (row.frames == 0) {
			EXPECT_TRUE(ins.is_null()) << row.seconds;
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().condition, "Condition \"target_buffer_size <= 0 || target_buffer_size >= (1 << 27)\" is "
												"true. Returned: Ref<AudioEffectInstance>()");
			// The next try may still succeed.
			cap->set_buffer_length(0.1f);
			// A refused attempt leaves no ring behind, so the new length still counts. After a
			// successful one it would be ignored.
			EXPECT_TRUE(cap->instance().is_valid());
		} else {
			ASSERT_TRUE(ins.is_valid()) << row.seconds;
			EXPECT_EQ(cap->get_buffer_length_frames(), row.frames) << row.seconds;
		}
	}
	// A bus whose capture made no instance passes the audio on.
	Ref<AudioEffectCapture> dead = make<AudioEffectCapture>();
	dead->set_buffer_length(0.0f);
	{
		ReportCapture reports;
		// Runs inside the scope of a ReportCapture because building the bus asks the capture for
		// an instance, which is refused with a report.
		chain(dead);
	}
	std::vector<AudioFrame> out = run(constant(0.25f, 0.5f, 1024));
	EXPECT_TRUE(out[10] == AudioFrame(0.25f, 0.5f));
}

// ---- Panner and stereo enhance ----

TEST_F(AudioEffectBasicTest, PannerTable) {
	// The side being turned away from is scaled by 1 - |pan| and what it loses is added to the
	// other. For 0.5 the left keeps 0.5 * 0.5 = 0.25 and the right gets 0.25 + 0.25 = 0.5. Pans of
	// 3 and -3 give the results of 1 and -1. All the values are exact in binary, so == is enough.
	const struct {
		float pan;
		AudioFrame expected;
	} rows[] = { { 0.0f, AudioFrame(0.5f, 0.25f) }, { 1.0f, AudioFrame(0.0f, 0.75f) }, { -1.0f, AudioFrame(0.75f, 0.0f) },
		{ 0.5f, AudioFrame(0.25f, 0.5f) }, { 3.0f, AudioFrame(0.0f, 0.75f) }, { -3.0f, AudioFrame(0.75f, 0.0f) } };
	for (const auto &row : rows) {
		Ref<AudioEffectPanner> p = make<AudioEffectPanner>();
		p->set_pan(row.pan);
		const AudioFrame out = direct(p, { AudioFrame(0.5f, 0.25f) })[0];
		EXPECT_TRUE(out == row.expected) << row.pan << ": " << out.l << "," << out.r;
	}
}

TEST_F(AudioEffectBasicTest, StereoEnhanceWidthSurroundAndDelay) {
	std::vector<AudioFrame> in(2048);
	for (size_t i = 0; i < in.size(); i++) {
		// The sides differ in shape and level, so their mean and their difference are both
		// non-zero and mixed-up sides would show.
		in[i] = AudioFrame(std::sin(float(i) * 0.01f), std::cos(float(i) * 0.03f) * 0.5f);
	}
	Ref<AudioEffectStereoEnhance> se = make<AudioEffectStereoEnhance>();
	// (x - c) * 1 + c is x up to one rounding.
	std::vector<AudioFrame> out = direct(se, in);
	for (size_t i = 0; i < in.size(); i++) {
		ASSERT_NEAR(out[i].l, in[i].l, 1e-7f) << i;
		ASSERT_NEAR(out[i].r, in[i].r, 1e-7f) << i;
	}
	se->set_pan_pullout(0.0f);
	out = direct(se, in);
	// A width of 0 removes the difference between the sides and leaves the mean c on both.
	const float c = (in[5].l + in[5].r) * 0.5f;
	EXPECT_EQ(out[5].l, c);
	EXPECT_EQ(out[5].r, c);

	se->set_pan_pullout(1.0f);
	se->set_surround(0.5f);
	out = direct(se, in);
	const float c7 = (in[7].l + in[7].r) * 0.5f;
	// Written in the same steps as the effect, the multiplication by 1 included, because the
	// comparison is exact and a shortened formula could round differently.
	const float wl = (in[7].l - c7) * 1.0f + c7, wr = (in[7].r - c7) * 1.0f + c7;
	// The mean of the widened sides times the surround of 0.5. It is added on the left and
	// subtracted on the right.
	const float m = (wl + wr) * 0.5f * 0.5f;
	EXPECT_EQ(out[7].l, wl + m);
	EXPECT_EQ(out[7].r, wr - m);

	// 10 ms at 44100 Hz: the right side 441 frames late, silent before.
	se->set_surround(0.0f);
	se->set_time_pullout(10.0f);
	// One instance for both blocks, since the delay line has to carry over from the first to the
	// second.
	Ref<AudioEffectInstance> ins = se->instance();
	std::vector<AudioFrame> o1(1024), o2(1024);
	ins->process(in.data(), o1.data(), 1024);
	ins->process(in.data() + 1024, o2.data(), 1024);
	EXPECT_EQ(o1[440].r, 0.0f);
	EXPECT_NEAR(o1[441].r, in[0].r, 1e-7f);
	// Frame 100 of the second block is frame 1124 of the signal; 441 earlier is 683, which arrived
	// in the first block.
	EXPECT_NEAR(o2[100].r, in[1024 + 100 - 441].r, 1e-7f); // across blocks
	EXPECT_NEAR(o1[441].l, in[441].l, 1e-7f);

	// 100 ms: 4410 frames modulo the ring of 4096, so 314.
	se->set_time_pullout(100.0f);
	out = direct(se, in);
	EXPECT_EQ(out[313].r, 0.0f);
	EXPECT_NEAR(out[314].r, in[0].r, 1e-7f);
	EXPECT_NEAR(out[1000].r, in[1000 - 314].r, 1e-7f);
	// Not a number: no delay.
	se->set_time_pullout(NAN);
	out = direct(se, in);
	EXPECT_NEAR(out[9].r, in[9].r, 1e-7f);
}

// ---- Distortion ----

TEST_F(AudioEffectBasicTest, DistortionCurves) {
	std::vector<AudioFrame> in(1024);
	for (size_t i = 0; i < in.size(); i++) {
		// The right side stays at 0 so that anything leaking from the left filter memory into it
		// is seen.
		in[i] = AudioFrame(0.8f * std::sin(float(i) * 0.002f), 0.0f);
	}
	Ref<AudioEffectDistortion> d = make<AudioEffectDistortion>();
	// Defaults: close to the input; the right memory untouched by a left-only signal.
	std::vector<AudioFrame> out = direct(d, in);
	for (size_t i = 0; i < in.size(); i++) {
		ASSERT_NEAR(out[i].l, in[i].l, 2e-4f) << i;
		ASSERT_EQ(out[i].r, 0.0f) << i;
	}
	// Wave shape at drive 0 and an unknown mode: transparent but for the gains.
	d->set_mode(AudioEffectDistortion::MODE_WAVESHAPE);
	out = direct(d, in);
	for (size_t i = 0; i < in.size(); i += 97) {
		EXPECT_NEAR(out[i].l, in[i].l, 1e-6f) << i;
	}
	d->set_mode(AudioEffectDistortion::Mode(7));
	out = direct(d, in);
	for (size_t i = 0; i < in.size(); i += 97) {
		EXPECT_NEAR(out[i].l, in[i].l, 1e-6f) << i;
	}
	// keep_hf_hz 0: the low band stays 0 and the input passes whole.
	d->set_keep_hf_hz(0.0f);
	d->set_mode(AudioEffectDistortion::MODE_ATAN);
	// The curve shapes only the low band, and the high band, input minus low, is added back
	// untouched. With a low band of 0 the output is the input to the last bit.
	out = direct(d, in);
	for (size_t i = 0; i < in.size(); i += 97) {
		EXPECT_EQ(out[i].l, in[i].l) << i;
	}
	// Lo-fi at drive 1 with everything in the low band: steps of 0.25.
	d->set_keep_hf_hz(1e9f);
	d->set_mode(AudioEffectDistortion::MODE_LOFI);
	d->set_drive(1.0f);
	// 0.3 / 0.25 = 1.2 rounds to 1 and gives 0.25; -0.4 / 0.25 = -1.6 rounds to -2 and gives -0.5.
	out = direct(d, constant(0.3f, -0.4f, 64));
	// c is 0: a = s, so y = round(s / 0.25) * 0.25 and high = 0.
	EXPECT_EQ(out[10].l, 0.25f);
	EXPECT_EQ(out[10].r, -0.5f);
	// Clip: +20 dB in, -6 dB out, so the low band tops out near 0.501.
	d->set_mode(AudioEffectDistortion::MODE_CLIP);
	// Drive is still 1 from the lo-fi case and has to go back. keep_hf_hz stays at 1e9, so no high
	// band gets past the clip.
	d->set_drive(0.0f);
	d->set_pre_gain(20.0f);
	d->set_post_gain(-6.0f);
	out = direct(d, constant(0.5f, -0.5f, 64));
	// 0.5 times the pre gain of 10 is 5, clipped to 1, then scaled by 10^(-6/20) = 0.501187.
	EXPECT_NEAR(out[10].l, 0.501187f, 1e-6f);
	EXPECT_NEAR(out[10].r, -0.501187f, 1e-6f);
}

TEST_F(AudioEffectBasicTest, DistortionFlushesTinyMemoriesAndSurvivesBadValues) {
	Ref<AudioEffectDistortion> d = make<AudioEffectDistortion>();
	d->set_keep_hf_hz(1e9f); // c = 0, the low band is the input
	d->set_mode(AudioEffectDistortion::MODE_WAVESHAPE);
	// 2^-112 has a biased exponent of 15: flushed, so all of it goes to the high band.
	const float tiny = std::ldexp(1.0f, -112);
	// The right side gets 2^-110, whose biased exponent is 17. Whatever goes to the low or the
	// high band, the two must add up to the input exactly.
	std::vector<AudioFrame> out = direct(d, constant(tiny, std::ldexp(1.0f, -110), 4));
	EXPECT_EQ(out[0].l, tiny);
	EXPECT_EQ(out[0].r, std::ldexp(1.0f, -110));
	// The five defined modes and one that is not in the enum.
	const int modes[] = { 0, 1, 2, 3, 4, -1 };
	for (int mode : modes) {
		d->set_mode(AudioEffectDistortion::Mode(mode));
		d->set_drive(1.0f);
		out = direct(d, { AudioFrame(NAN, INFINITY), AudioFrame(0.5f, -0.5f) });
		// What comes out for NaN and infinity is left open; the case is that each mode gets
		// through such a block.
		EXPECT_EQ(out.size(), 2u);
	}
}

// ---- Limiter ----

TEST_F(AudioEffectBasicTest, LimiterTable) {
	// Quiet input is scaled by the ceiling, 10^(-0.1/20) = 0.98855, so 0.5 gives 0.494277 and 0.8
	// gives 0.790842. From 0.81 on the expected value is the ceiling itself, so there is a step
	// between those two rows.
	const struct {
		float in;
		float out;
	} rows[] = { { 0.5f, 0.4942765533924103f }, { 0.8f, 0.7908424735069275f }, { 0.81f, 0.9885531067848206f },
		{ 1.0f, 0.9885531067848206f }, { 2.0f, 0.9885531067848206f }, { -2.0f, -0.9885531067848206f }, { 0.0f, 0.0f } };
	Ref<AudioEffectLimiter> lim = make<AudioEffectLimiter>();
	chain(lim);
	for (const auto &row : rows) {
		// Left carries the value, right a loud sample: the sides are limited apart.
		std::vector<AudioFrame> out = run(constant(row.in, 3.0f, 1024));
		EXPECT_EQ(out[500].l, row.out) << row.in;
		// EXPECT_EQ treats -0 and 0 as equal, so the sign bit is checked separately: a zero input
		// must come out as positive zero.
		EXPECT_FALSE(std::signbit(out[500].l) && row.in == 0.0f);
		EXPECT_EQ(out[500].r, 0.9885531067848206f);
	}
	lim->set_soft_clip_ratio(3.0f);
	// Equal to the table row made with ratio 10: changing the ratio leaves a sample this quiet
	// alone.
	EXPECT_EQ(run(constant(0.5f, 0.5f, 1024))[3].l, 0.4942765533924103f);
	lim->set_threshold_db(-10.0f);
	// Lowering the threshold raises the level by ceiling minus threshold: 9.9 dB is a gain of
	// 3.12608, so 0.1 becomes 0.312608. Frame 3 already has it, so the change is not ramped.
	EXPECT_EQ(run(constant(0.1f, 0.1f, 1024))[3].l, 0.31260794401168823f);
}
