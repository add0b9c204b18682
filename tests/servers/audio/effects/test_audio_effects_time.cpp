// Delay, chorus, phaser and reverb on a real bus, and their instances driven directly.
// Expected values are the effects' float32 steps worked by hand for signals (impulses,
// constants) where each step is one multiply.
#include <gtest/gtest.h>

#include <cmath>

#include "servers/audio/effects/audio_effect_chorus.h"
#include "servers/audio/effects/audio_effect_delay.h"
#include "servers/audio/effects/audio_effect_phaser.h"
#include "servers/audio/effects/audio_effect_reverb.h"
#include "tests/servers/audio/effects/effect_test_support.h"
#include "tests/test_utils.h"

namespace {

class AudioEffectTimeTest : public AudioEffectChainFixture {
protected:
	template <class T>
	static Ref<T> make() {
		Ref<T> fx;
		fx.create_new();
		return fx;
	}

	static std::vector<AudioFrame> impulse(size_t p_frames, float p_l = 1.0f, float p_r = 1.0f) {
		std::vector<AudioFrame> s(p_frames);
		s[0] = AudioFrame(p_l, p_r);
		return s;
	}

	// One instance over p_in, in calls of the given sizes (repeated until the end).
	static std::vector<AudioFrame> direct(const Ref<AudioEffectInstance> &p_ins, const std::vector<AudioFrame> &p_in,
			const std::vector<int> &p_calls) {
		std::vector<AudioFrame> out(p_in.size());
		size_t at = 0;
		size_t call = 0;
		while (at < p_in.size()) {
			const int n = int(std::min<size_t>(size_t(p_calls[call % p_calls.size()]), p_in.size() - at));
			p_ins->process(p_in.data() + at, out.data() + at, n);
			at += size_t(n);
			call++;
		}
		return out;
	}

	static std::vector<AudioFrame> noise(size_t p_frames) {
		std::vector<AudioFrame> s(p_frames);
		uint32_t x = 12345;
		for (size_t i = 0; i < p_frames; i++) {
			x = x * 1664525u + 1013904223u;
			const float a = float(int32_t(x)) / 2147483648.0f;
			x = x * 1664525u + 1013904223u;
			s[i] = AudioFrame(a * 0.5f, float(int32_t(x)) / 4294967296.0f);
		}
		return s;
	}

	static void expect_same(const std::vector<AudioFrame> &p_a, const std::vector<AudioFrame> &p_b) {
		ASSERT_EQ(p_a.size(), p_b.size());
		for (size_t i = 0; i < p_a.size(); i++) {
			ASSERT_TRUE(p_a[i] == p_b[i]) << "frame " << i;
		}
	}

	static size_t first_nonzero_after(const std::vector<AudioFrame> &p_out, size_t p_from, bool p_right) {
		for (size_t i = p_from; i < p_out.size(); i++) {
			if ((p_right ? p_out[i].r : p_out[i].l) != 0.0f) {
				return i;
			}
		}
		return p_out.size();
	}
};

} // namespace

// ---- Delay ----

TEST_F(AudioEffectTimeTest, DelayTapsLandOnTruncatedFramesWithPannedGains) {
	Ref<AudioEffectDelay> delay = make<AudioEffectDelay>();
	chain(delay);
	const std::vector<AudioFrame> out = run(impulse(24000));
	const float g1 = db_to_linear(-6.0f);
	const float g2 = db_to_linear(-12.0f);
	// 250 ms and 500 ms at 44.1 kHz; tap 1 panned 0.2, tap 2 panned -0.4.
	EXPECT_TRUE(out[0] == AudioFrame(1.0f, 1.0f));
	EXPECT_EQ(out[11025].l, float(double(g1) * 0.8));
	EXPECT_EQ(out[11025].r, g1);
	EXPECT_EQ(out[22050].l, g2);
	EXPECT_EQ(out[22050].r, float(double(g2) * (1.0 - 0.4)));
	for (size_t i = 1; i < out.size(); i++) {
		if (i != 11025 && i != 22050) {
			ASSERT_TRUE(out[i] == AudioFrame()) << i;
		}
	}

	// Truncated, not rounded: 1000.7 ms is 44130.87 frames, so 44130.
	Ref<AudioEffectDelay> d2 = make<AudioEffectDelay>();
	d2->set_tap1_delay_ms(1000.7f);
	d2->set_tap2_active(false);
	d2->set_tap1_pan(0.0f);
	const std::vector<AudioFrame> o2 = direct(d2->instance(), impulse(44200), { 1024 });
	EXPECT_EQ(first_nonzero_after(o2, 1, false), 44130u);

	// A tap of 0 ms adds the current input: the input is written before the taps read.
	Ref<AudioEffectDelay> d3 = make<AudioEffectDelay>();
	d3->set_tap1_delay_ms(0.0f);
	d3->set_tap1_pan(0.0f);
	d3->set_tap2_active(false);
	const std::vector<AudioFrame> o3 = direct(d3->instance(), impulse(4), { 4 });
	EXPECT_EQ(o3[0].l, 1.0f + g1);
}

TEST_F(AudioEffectTimeTest, DelayFeedbackRecirculatesThroughTheLowPass) {
	Ref<AudioEffectDelay> delay = make<AudioEffectDelay>();
	delay->set_tap1_active(false);
	delay->set_tap2_active(false);
	delay->set_feedback_active(true);
	delay->set_feedback_delay_ms(10.0f); // 441 frames
	Ref<AudioEffectInstance> ins = delay->instance();
	const std::vector<AudioFrame> out = direct(ins, impulse(1400), { 1024 });
	const float gf = db_to_linear(-6.0f);
	const float c = expf(float(16000.0 * -6.283185307179586 / 44100.0));
	const float first = 1.0f * gf * (1.0f - c);
	EXPECT_EQ(out[441].l, first);
	EXPECT_EQ(out[441].r, first);
	// Each pass is about half as loud again, smeared by the low-pass.
	EXPECT_NEAR(out[882].l / out[441].l, gf * (1.0f - c), 0.05f);

	// Turning feedback off lets what is in the line play once more, then silence.
	delay->set_feedback_active(false);
	const std::vector<AudioFrame> tail = direct(ins, std::vector<AudioFrame>(1400), { 1024 });
	float early = 0.0f, late = 0.0f;
	for (size_t i = 0; i < tail.size(); i++) {
		float &m = i < 441 ? early : (i >= 900 ? late : early);
		m = std::max(m, std::fabs(tail[i].l));
	}
	EXPECT_GT(early, 0.01f);
	EXPECT_LT(late, 1e-6f);
}

TEST_F(AudioEffectTimeTest, DelayBlocksAndOutOfRangeDelaysStayInTheRings) {
	// 300 frames are cut into 256 + 44; calls of any size give the same output.
	Ref<AudioEffectDelay> delay = make<AudioEffectDelay>();
	delay->set_tap1_delay_ms(3.0f);
	delay->set_tap2_delay_ms(1.0f);
	delay->set_feedback_active(true);
	delay->set_feedback_delay_ms(2.0f);
	const std::vector<AudioFrame> in = noise(3000);
	expect_same(direct(delay->instance(), in, { 300 }), direct(delay->instance(), in, { 256, 44 }));
	expect_same(direct(delay->instance(), in, { 300 }), direct(delay->instance(), in, { 1, 7, 1024 }));

	// Feedback delays past the line, negative or not a number, and taps far outside
	// the ring: every frame written, no read outside (the sanitizer build checks).
	const float odd[] = { 1e9f, -50.0f, NAN, INFINITY, -INFINITY, 7000.0f };
	for (float v : odd) {
		delay->set_feedback_delay_ms(v);
		delay->set_tap1_delay_ms(v);
		delay->set_tap2_delay_ms(-v);
		const std::vector<AudioFrame> out = direct(delay->instance(), in, { 1024 });
		EXPECT_EQ(out.size(), in.size());
	}
}

// ---- Chorus ----

TEST_F(AudioEffectTimeTest, ChorusVoiceDelaysGainsAndPan) {
	Ref<AudioEffectChorus> chorus = make<AudioEffectChorus>();
	chorus->set_voice_count(1);
	chorus->set_voice_depth_ms(0, 0.0f);
	chorus->set_voice_delay_ms(0, 10.0f); // 441 frames
	chorus->set_voice_cutoff_hz(0, 16000.0f); // no low-pass
	chorus->set_voice_pan(0, -1.0f);
	chain(chorus);
	std::vector<AudioFrame> out = run(impulse(2048));
	EXPECT_TRUE(out[0] == AudioFrame(1.0f, 1.0f));
	EXPECT_EQ(out[441].l, 0.5f); // wet 0.5 at 0 dB, full left
	EXPECT_EQ(out[441].r, 0.0f);
	EXPECT_EQ(first_nonzero_after(out, 1, false), 441u);

	// Delay 0 with depth 0 is raised to 10 frames; pan 0 sends the full gain both ways.
	Ref<AudioEffectChorus> c2 = make<AudioEffectChorus>();
	c2->set_voice_count(1);
	c2->set_voice_depth_ms(0, 0.0f);
	c2->set_voice_delay_ms(0, 0.0f);
	c2->set_voice_cutoff_hz(0, 20000.0f);
	c2->set_voice_pan(0, 0.0f);
	c2->set_voice_level_db(0, -6.0f);
	out = direct(c2->instance(), impulse(64), { 64 });
	EXPECT_EQ(out[10].l, db_to_linear(-6.0f) * 0.5f);
	EXPECT_EQ(out[10].r, db_to_linear(-6.0f) * 0.5f);

	// With the low-pass the first echo is ic times the frame, then it decays by c.
	c2->set_voice_cutoff_hz(0, 8000.0f);
	out = direct(c2->instance(), impulse(64), { 64 });
	const float c = expf(float(8000.0 * -6.283185307179586 / 44100.0));
	EXPECT_EQ(out[10].l, (1.0f * (1.0f - c)) * (db_to_linear(-6.0f) * 0.5f));
	EXPECT_NEAR(out[11].l / out[10].l, c, 1e-5f);

	// A cutoff of 0 silences the voice; a delay far beyond the ring reads modulo it.
	c2->set_voice_cutoff_hz(0, 0.0f);
	out = direct(c2->instance(), impulse(64), { 64 });
	EXPECT_EQ(first_nonzero_after(out, 1, false), 64u);
	c2->set_voice_cutoff_hz(0, 16000.0f);
	c2->set_voice_delay_ms(0, 1000.0f); // 44100 frames, ring 16384: 11332 back
	out = direct(c2->instance(), impulse(12000), { 1024 });
	EXPECT_EQ(first_nonzero_after(out, 1, false), 44100u % 16384u);
}

TEST_F(AudioEffectTimeTest, ChorusBlocksAreIndependentOfCallSizes) {
	// The default voices sweep; 600 frames are processed as 256 + 256 + 88.
	Ref<AudioEffectChorus> chorus = make<AudioEffectChorus>();
	const std::vector<AudioFrame> in = noise(6000);
	const std::vector<AudioFrame> whole = direct(chorus->instance(), in, { 600 });
	expect_same(whole, direct(chorus->instance(), in, { 256, 256, 88 }));
	// Swept voices really move: the output differs from a fixed delay's.
	chorus->set_voice_depth_ms(0, 0.0f);
	chorus->set_voice_depth_ms(1, 0.0f);
	const std::vector<AudioFrame> fixed = direct(chorus->instance(), in, { 600 });
	bool differs = false;
	for (size_t i = 0; i < in.size(); i++) {
		differs = differs || !(fixed[i] == whole[i]);
	}
	EXPECT_TRUE(differs);
	// Parameters that are not numbers or huge still write every frame in range.
	chorus->set_voice_depth_ms(0, NAN);
	chorus->set_voice_delay_ms(1, 1e30f);
	chorus->set_voice_rate_hz(1, INFINITY);
	EXPECT_EQ(direct(chorus->instance(), in, { 1024 }).size(), in.size());
}

TEST_F(AudioEffectTimeTest, ChorusChecksVoiceCountAndIndexes) {
	Ref<AudioEffectChorus> chorus = make<AudioEffectChorus>();
	ReportCapture reports;
	chorus->set_voice_count(0);
	chorus->set_voice_count(5);
	EXPECT_EQ(chorus->get_voice_count(), 2);
	EXPECT_EQ(chorus->get_voice_pan(4), 0.0f);
	EXPECT_EQ(chorus->get_voice_pan(-1), 0.0f);
	chorus->set_voice_pan(4, 1.0f);
	ASSERT_EQ(reports.count(), 5u);
	EXPECT_EQ(reports.reports[0].condition, "Condition \"p_voices < 1 || p_voices > MAX_VOICES\" is true.");
	EXPECT_NE(reports.reports[2].condition.find("p_voice"), std::string::npos);
	EXPECT_NE(reports.reports[2].condition.find("MAX_VOICES"), std::string::npos);

	// Voices beyond the count are neither shown nor saved; their values stay.
	auto usage_of = [&](const char *p_name) {
		List<PropertyInfo> list;
		chorus->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == p_name) {
				return int64_t(e->get().usage);
			}
		}
		return int64_t(-1);
	};
	EXPECT_EQ(usage_of("voice/2/pan"), 7);
	EXPECT_EQ(usage_of("voice/3/pan"), 0);
	EXPECT_EQ(usage_of("voice_count"), 65543);
	chorus->set_voice_count(4);
	EXPECT_EQ(usage_of("voice/4/cutoff_hz"), 7);
	EXPECT_EQ(float(double(chorus->get("voice/2/delay_ms"))), 20.0f);
	EXPECT_EQ(float(double(chorus->get("voice/3/cutoff_hz"))), 16000.0f);
}

// ---- Phaser ----

TEST_F(AudioEffectTimeTest, PhaserDepthZeroPassesAndPhaseIsCallSizeFree) {
	Ref<AudioEffectPhaser> phaser = make<AudioEffectPhaser>();
	const std::vector<AudioFrame> in = noise(1000);
	// Silence in, silence out.
	const std::vector<AudioFrame> quiet = direct(phaser->instance(), std::vector<AudioFrame>(300), { 300 });
	for (const AudioFrame &f : quiet) {
		ASSERT_TRUE(f == AudioFrame());
	}
	// 1000 calls of one frame equal one call of 1000.
	expect_same(direct(phaser->instance(), in, { 1000 }), direct(phaser->instance(), in, { 1 }));
	// Depth 0: the output is the input, while the chain keeps running.
	phaser->set_depth(0.0f);
	expect_same(direct(phaser->instance(), in, { 1000 }), in);
	// The first frame of a fresh instance: a from one sine step, six stages from rest.
	phaser->set_depth(1.0f);
	phaser->set_feedback(0.0f);
	const std::vector<AudioFrame> one = direct(phaser->instance(), impulse(1), { 1 });
	const float dmin = float(440.0 / 22050.0), dmax = float(1600.0 / 22050.0);
	const float inc = float(double(0.5f / 44100.0f) * 6.283185307179586);
	const float d = ((1.0f + sinf(inc)) * 0.5f) * (dmax - dmin) + dmin;
	const float a = (1.0f - d) / (1.0f + d);
	float x = 1.0f;
	for (int j = 0; j < 6; j++) {
		x = x * -a; // each stage's state starts at 0
	}
	EXPECT_EQ(one[0].l, x + 1.0f);
	// A rate whose phase step is huge still ends each frame.
	phaser->set_rate_hz(1e30f);
	EXPECT_EQ(direct(phaser->instance(), in, { 1000 }).size(), in.size());
}

// ---- Reverb ----

TEST_F(AudioEffectTimeTest, ReverbImpulseReachesTheShortestCombs) {
	Ref<AudioEffectReverb> reverb = make<AudioEffectReverb>();
	chain(reverb);
	const std::vector<AudioFrame> out = run(impulse(3072));
	EXPECT_TRUE(out[0] == AudioFrame(1.0f, 1.0f));
	EXPECT_EQ(first_nonzero_after(out, 1, false), 1116u);
	EXPECT_EQ(first_nonzero_after(out, 1, true), 1139u);
	// 0.924 x (1 - 0.449) through the comb, (-0.7)^4 through the all-passes, x 0.5 x 0.6.
	EXPECT_NEAR(out[1116].l, 0.0367f, 0.0002f);
	const float fb = 0.8f * 0.28f + 0.7f;
	const float damp = float(std::exp(-6.283185307179586 * double(0.75f * 0.75f) * 10000.0 / 44100.0));
	const float l = (1.0f - damp) * (1.0f * fb);
	float y = l;
	for (int i = 0; i < 4; i++) {
		const float v = y; // the all-pass line is still empty
		y = 0.0f - v * 0.7f;
	}
	EXPECT_EQ(out[1116].l, (y * 0.5f) * 0.6f);
	EXPECT_EQ(out[1139].r, (y * 0.5f) * 0.6f);
}

TEST_F(AudioEffectTimeTest, ReverbParametersLinesAndChunks) {
	Ref<AudioEffectReverb> reverb = make<AudioEffectReverb>();
	Ref<AudioEffectReverbInstance> ins = reverb->instance();
	EXPECT_EQ(ins->get_processor(0).get_comb_size(0), 1116);
	EXPECT_EQ(ins->get_processor(1).get_comb_size(0), 1139);
	EXPECT_EQ(ins->get_processor(1).get_allpass_size(3), 579);
	EXPECT_EQ(ins->get_processor(0).get_predelay_size(), 22051);

	reverb->set_predelay_feedback(-1.0f);
	EXPECT_EQ(reverb->get_predelay_feedback(), 0.0f);
	reverb->set_predelay_feedback(2.0f);
	EXPECT_EQ(reverb->get_predelay_feedback(), 0.98f);
	reverb->set_hpf(3.0f);
	EXPECT_EQ(reverb->get_hpf(), 3.0f);

	const std::vector<AudioFrame> in = noise(2500);
	// wet 0, dry 1: unchanged.
	reverb->set_wet(0.0f);
	expect_same(direct(reverb->instance(), in, { 2500 }), in);
	reverb->set_wet(0.5f);
	// 2500 frames are chunks of 1024, 1024 and 452, the same as separate blocks.
	expect_same(direct(reverb->instance(), in, { 2500 }), direct(reverb->instance(), in, { 1024, 1024, 452 }));
	// A high-pass above 1 filters as 1; room sizes past 1 feed back as 1.
	reverb->set_hpf(1.0f);
	const std::vector<AudioFrame> hp1 = direct(reverb->instance(), in, { 1024 });
	reverb->set_hpf(3.0f);
	expect_same(direct(reverb->instance(), in, { 1024 }), hp1);
	reverb->set_room_size(1.0f);
	const std::vector<AudioFrame> r1 = direct(reverb->instance(), in, { 1024 });
	reverb->set_room_size(5.0f);
	expect_same(direct(reverb->instance(), in, { 1024 }), r1);
	// Spread is held to 0..1: beyond it the right lines would run past their length.
	reverb->set_spread(1.0f);
	const std::vector<AudioFrame> s1 = direct(reverb->instance(), in, { 1024 });
	reverb->set_spread(5.0f);
	EXPECT_EQ(reverb->get_spread(), 5.0f);
	expect_same(direct(reverb->instance(), in, { 1024 }), s1);
	reverb->set_spread(-3.0f);
	reverb->set_predelay_msec(NAN);
	EXPECT_EQ(direct(reverb->instance(), in, { 1024 }).size(), in.size());
	// A frame count of 0 leaves the destination untouched.
	AudioFrame mark(3.0f, 3.0f);
	ins->process(nullptr, &mark, 0);
	EXPECT_TRUE(mark == AudioFrame(3.0f, 3.0f));
}
