// The biquad filter and the eight filter effects, against the cookbook formulas and
// scipy's lfilter / sosfilt (the table comes from filter_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "servers/audio/audio_biquad_filter.h"
#include "servers/audio/effects/audio_effect_filter.h"
#include "tests/servers/audio/effects/audio_effect_classes.h"
#include "tests/servers/audio/effects/effect_test_support.h"

namespace {



// Compares the biquad filter and the effects built on it with a table of reference coefficients
// and outputs. Each table row is used twice: AudioBiquadFilter gives the coefficients of one
// section, then the matching effect renders reference_signal() on a bus. Further tests hold the
// filter against itself, bit for bit, to find where its inputs are limited. A Section keeps its
// own history and coefficients and takes new parameters only when update() is called. Sections run
// one after another form the steeper slopes.
struct FilterReference {
	const char *mode;
	float cutoff;
	float resonance;
	float gain;
	int stages;
	double coefficients[5]; // b0 b1 b2 a1 a2, a1 and a2 negated
	double output[4]; // at frames 1, 100, 1000, 2047
};

// The coefficients belong to one section, the outputs to the whole cascade. Frame 0 of the signal
// is 0 and frame 1 is 0.319055, so the first output is b0 times that per stage: 0.0157382 *
// 0.319055 = 0.0050214 for one stage, and 0.00291307^4 * 0.319055 = 2.2976e-11 for the four-stage
// low pass.
const FilterReference references[] = {
	{ "low_pass", 2000, 0.5, 1, 1, { 0.0157382027, 0.0314764053, 0.0157382027, 1.49819203, -0.561144837 }, { 0.00502135164, -0.571027372, -0.331376941, 0.584911731 } },
	{ "high_pass", 2000, 0.5, 1, 1, { 0.764834216, -1.52966843, 0.764834216, 1.49819203, -0.561144837 }, { 0.244024151, -0.272019339, -0.0604991974, -0.167548497 } },
	{ "band_pass", 2000, 0.5, 1, 1, { 0.174279607, 0, -0.174279607, 1.68282066, -0.753531416 }, { 0.0556047733, 0.0312576294, 0.061441491, 0.0655679936 } },
	{ "notch", 2000, 0.5, 1, 1, { 0.780572418, -1.49819203, 0.780572418, 1.49819203, -0.561144837 }, { 0.249045503, -0.843046712, -0.391876138, 0.417363234 } },
	{ "low_shelf", 2000, 0.5, 2, 1, { 1.15108625, -1.66215683, 0.653753236, 1.71566283, -0.751333491 }, { 0.36725978, -2.63486409, -1.25180721, 2.39787334 } },
	{ "high_shelf", 2000, 0.5, 2, 1, { 3.47497852, -5.96189146, 2.61086774, 1.44398982, -0.567944612 }, { 1.10870914, -1.71427869, -0.542837871, 0.116955539 } },
	{ "band_limit", 2000, 0.5, 1, 1, { 0.762804486, 0, -0.762804486, 0.469581849, 0.525608972 }, { 0.243376556, -0.832480629, -0.345850849, 0.588584842 } },
	{ "low_pass", 800, 0.5, 1, 4, { 0.00291306927, 0.00582613853, 0.00291306927, 1.78410857, -0.79576085 }, { 2.29756998e-11, 0.332976606, 0.123436695, -0.296023616 } },
	{ "band_pass", 1200, 1, 1, 2, { 0.0881614676, 0, -0.0881614676, 1.85901416, -0.886519572 }, { 0.00247983694, 0.0784544554, 0.047730675, -0.0672497843 } },
	{ "low_shelf", 300, 0.7, 3, 3, { 1.00713163, -1.95459123, 0.94981153, 1.95508825, -0.956446141 }, { 0.325929907, -0.797393008, -1.16160542, 0.451020153 } },
};

Ref<AudioEffectFilter> filter_for(const std::string &p_mode) {
	Ref<AudioEffectFilter> f;
	if (p_mode == "low_pass") {
		f = Ref<AudioEffectFilter>(new_object<AudioEffectLowPassFilter>());
	} else if (p_mode == "high_pass") {
		f = Ref<AudioEffectFilter>(new_object<AudioEffectHighPassFilter>());
	} else if (p_mode == "band_pass") {
		f = Ref<AudioEffectFilter>(new_object<AudioEffectBandPassFilter>());
	} else if (p_mode == "notch") {
		f = Ref<AudioEffectFilter>(new_object<AudioEffectNotchFilter>());
	} else if (p_mode == "low_shelf") {
		f = Ref<AudioEffectFilter>(new_object<AudioEffectLowShelfFilter>());
	} else if (p_mode == "high_shelf") {
		f = Ref<AudioEffectFilter>(new_object<AudioEffectHighShelfFilter>());
	} else {
		// Any name not matched above ends here, so a misspelt mode in the table would be tested as
		// a band limit.
		f = Ref<AudioEffectFilter>(new_object<AudioEffectBandLimitFilter>());
	}
	return f;
}

AudioBiquadFilter::Mode biquad_mode(const std::string &p_mode) {
	// The position is cast straight to the enum, so the names must stay in the order of
	// AudioBiquadFilter::Mode.
	const char *names[] = { "band_pass", "high_pass", "low_pass", "notch", "band_limit", "low_shelf", "high_shelf" };
	for (int i = 0; i < 7; i++) {
		if (p_mode == names[i]) {
			return AudioBiquadFilter::Mode(i);
		}
	}
	return AudioBiquadFilter::MODE_LOW_PASS;
}

// Two sines, near 351 and 9124 Hz at 44100 Hz, on the left only. The filters therefore have
// something to keep and something to remove, and the silent right side shows whether the channels
// stay apart.
std::vector<AudioFrame> reference_signal() {
	std::vector<AudioFrame> in(2048);
	for (size_t i = 0; i < in.size(); i++) {
		const double n = double(i);
		in[i] = AudioFrame(float(std::sin(0.05 * n) * 0.6 + 0.3 * std::sin(1.3 * n)), 0.0f);
	}
	return in;
}

AudioBiquadFilter::Coefficients coefficients_of(AudioBiquadFilter::Mode p_mode, float p_cutoff, float p_resonance,
		float p_gain, int p_stages = 1) {
	AudioBiquadFilter f;
	f.set_mode(p_mode);
	f.set_cutoff(p_cutoff);
	f.set_resonance(p_resonance);
	f.set_gain(p_gain);
	// Set even though only one section is computed, because a section's resonance and shelf gain
	// can depend on how many sections share the work.
	f.set_stages(p_stages);
	AudioBiquadFilter::Coefficients c;
	f.compute_coefficients(&c);
	return c;
}

// Compares the bits, which is stricter than comparing values: 0 and -0 count as different. This is
// what lets the limit tests claim that two inputs end in the same computation.
bool same(const AudioBiquadFilter::Coefficients &p_a, const AudioBiquadFilter::Coefficients &p_b) {
	return std::memcmp(&p_a, &p_b, sizeof(p_a)) == 0;
}

class AudioFilterTest : public AudioEffectChainFixture {};

} // namespace

TEST_F(AudioFilterTest, ResponsesMatchTheCookbookAndScipy) {
	const std::vector<AudioFrame> in = reference_signal();
	const size_t frames[] = { 1, 100, 1000, 2047 };
	for (const FilterReference &ref : references) {
		SCOPED_TRACE(std::string(ref.mode) + " " + std::to_string(ref.cutoff) + " x" + std::to_string(ref.stages));
		const AudioBiquadFilter::Coefficients c = coefficients_of(biquad_mode(ref.mode), ref.cutoff, ref.resonance, ref.gain,
				ref.stages);
		const float got[5] = { c.b0, c.b1, c.b2, c.a1, c.a2 };
		for (int k = 0; k < 5; k++) {
			// Relative above 1, absolute below, so -5.96 may be off by about 6e-6 and small
			// coefficients by 1e-6.
			EXPECT_NEAR(got[k], ref.coefficients[k], 1e-6 * std::max(1.0, std::fabs(ref.coefficients[k]))) << k;
		}

		Ref<AudioEffectFilter> fx = filter_for(ref.mode);
		fx->set_cutoff(ref.cutoff);
		fx->set_resonance(ref.resonance);
		fx->set_gain(ref.gain);
		// One to four stages correspond to the slope values 0 to 3, 6 dB to 24 dB.
		fx->set_db(AudioEffectFilter::FilterDB(ref.stages - 1));
		chain(fx);
		const std::vector<AudioFrame> out = run(in);
		// chain() has put three effects on the bus. They are removed from the last to the first so
		// that the remaining indexes stay valid, and the next row starts with an empty bus.
		server->remove_bus_effect(0, 2);
		server->remove_bus_effect(0, 1);
		server->remove_bus_effect(0, 0);
		for (int k = 0; k < 4; k++) {
			// float32 sections against double: the near-DC shelf is the most sensitive.
			EXPECT_NEAR(out[frames[k]].l, ref.output[k], 5e-4 * std::max(1.0, std::fabs(ref.output[k]))) << frames[k];
		}
		for (const AudioFrame &f : out) {
			ASSERT_EQ(f.r, 0.0f);
		}
	}
}

TEST_F(AudioFilterTest, ComputationLimitsItsInputs) {
	using M = AudioBiquadFilter;
	// Band limit is not in this list; its edges have a test of their own. The gain of 2 used below
	// makes the shelves depend on it.
	const M::Mode modes[] = { M::MODE_LOW_PASS, M::MODE_HIGH_PASS, M::MODE_BAND_PASS, M::MODE_NOTCH, M::MODE_LOW_SHELF,
		M::MODE_HIGH_SHELF };
	for (M::Mode mode : modes) {
		// Cutoffs of 0 and -50 must give the coefficients of 1 Hz, the lowest one used.
		EXPECT_TRUE(same(coefficients_of(mode, 0.0f, 0.5f, 2.0f), coefficients_of(mode, 1.0f, 0.5f, 2.0f))) << mode;
		EXPECT_TRUE(same(coefficients_of(mode, -50.0f, 0.5f, 2.0f), coefficients_of(mode, 1.0f, 0.5f, 2.0f))) << mode;
		// Half the rate plus 512 Hz, not half the rate.
		EXPECT_TRUE(same(coefficients_of(mode, 30000.0f, 0.5f, 2.0f), coefficients_of(mode, 22562.0f, 0.5f, 2.0f))) << mode;
		// Guards the odd upper limit: 44100 / 2 + 512 = 22562. Limiting at 22050 would make these
		// two equal.
		EXPECT_FALSE(same(coefficients_of(mode, 22562.0f, 0.5f, 2.0f), coefficients_of(mode, 22050.0f, 0.5f, 2.0f))) << mode;
		// Resonance has a floor of 0.0001, which zero and negative values fall to.
		EXPECT_TRUE(same(coefficients_of(mode, 900.0f, 0.0f, 2.0f), coefficients_of(mode, 900.0f, 0.0001f, 2.0f))) << mode;
		EXPECT_TRUE(same(coefficients_of(mode, 900.0f, -3.0f, 2.0f), coefficients_of(mode, 900.0f, 0.0001f, 2.0f))) << mode;
		// Gains under 0.001 count as 0.001.
		EXPECT_TRUE(same(coefficients_of(mode, 900.0f, 0.5f, 0.0f), coefficients_of(mode, 900.0f, 0.5f, -7.0f))) << mode;
		EXPECT_TRUE(same(coefficients_of(mode, 900.0f, 0.5f, 0.0f), coefficients_of(mode, 900.0f, 0.5f, 0.0009f))) << mode;
	}
	// Q 0.5 is not rooted and low pass ignores the gain: four stages equal one.
	EXPECT_TRUE(same(coefficients_of(M::MODE_LOW_PASS, 2000.0f, 0.5f, 3.0f, 4), coefficients_of(M::MODE_LOW_PASS, 2000.0f, 0.5f, 1.0f)));
	// Band pass doubles Q 0.5 to 1, which is not rooted either.
	EXPECT_TRUE(same(coefficients_of(M::MODE_BAND_PASS, 2000.0f, 0.5f, 1.0f, 3), coefficients_of(M::MODE_BAND_PASS, 2000.0f, 0.5f, 1.0f)));
	// One low-shelf section has g squared at 0 Hz; a cascade of N > 1 reaches g^(2N/(N+1)).
	for (int stages = 1; stages <= 4; stages++) {
		const M::Coefficients c = coefficients_of(M::MODE_LOW_SHELF, 2000.0f, 0.5f, 2.0f, stages);
		// The gain at 0 Hz, with z set to 1. The denominator is 1 - a1 - a2 because the stored
		// feedback coefficients are already negated.
		const double dc = double(c.b0 + c.b1 + c.b2) / (1.0 - double(c.a1) - double(c.a2));
		// For two stages this is 2^(4/3) = 2.52, for four 2^(8/5) = 3.03. One stage is listed
		// apart, as the formula would give 2 there and not 4.
		const double expected = stages == 1 ? 4.0 : std::pow(2.0, 2.0 * stages / (stages + 1));
		// Equal sections in series multiply their gains, hence the power.
		EXPECT_NEAR(std::pow(dc, stages), expected, 1e-3) << stages;
	}
}

TEST_F(AudioFilterTest, SectionUpdatesAndRamps) {
	AudioBiquadFilter::Section lone;
	lone.coefficients.b0 = 0.25f;
	// This section has no filter to read from, so both forms of update() must leave its
	// coefficients as they are.
	lone.update();
	lone.update(64);
	EXPECT_EQ(lone.coefficients.b0, 0.25f);

	AudioBiquadFilter f;
	f.set_cutoff(1000.0f);
	AudioBiquadFilter::Section s;
	s.filter = &f;
	s.update();
	const AudioBiquadFilter::Coefficients start = s.coefficients;
	f.set_cutoff(4000.0f);
	// With a length, update() only prepares increments that lead to the new coefficients in 256
	// steps; the current ones move when samples are processed.
	s.update(256);
	EXPECT_TRUE(same(s.coefficients, start)); // not there yet
	AudioBiquadFilter::Coefficients target;
	f.compute_coefficients(&target);
	for (int i = 0; i < 256; i++) {
		float v = 0.0f;
		// Each call adds the increments once, whatever the sample is, so zeros are enough to drive
		// the ramp.
		s.process_sample_ramped(v);
	}
	EXPECT_NEAR(s.coefficients.a1, target.a1, 5e-5f); // up to the rounding of 256 sums
	EXPECT_NEAR(s.coefficients.b0, target.b0, 5e-5f);
	const float moved = s.coefficients.a1;
	float v = 0.0f;
	s.process_sample_ramped(v);
	// Nothing stops the ramp at its target. A caller has to call update() again before running
	// more samples than it asked for, or the coefficients drift past it.
	EXPECT_EQ(s.coefficients.a1, moved + s.increments.a1); // keeps going
}

TEST_F(AudioFilterTest, GainIsHiddenWhereItDoesNothing) {
	const struct {
		const char *mode;
		uint32_t usage;
	} rows[] = { { "low_pass", 0 }, { "high_pass", 0 }, { "band_pass", 0 }, { "notch", PROPERTY_USAGE_DEFAULT },
		{ "band_limit", PROPERTY_USAGE_DEFAULT }, { "low_shelf", PROPERTY_USAGE_DEFAULT },
		{ "high_shelf", PROPERTY_USAGE_DEFAULT } };
	for (const auto &row : rows) {
		Ref<AudioEffectFilter> fx = filter_for(row.mode);
		List<PropertyInfo> list;
		fx->get_property_list(&list);
		bool found = false;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == "gain") {
				found = true;
				// A usage of 0 takes the property out of the default uses but leaves its entry in
				// the list, which is why found must be true for each mode.
				EXPECT_EQ(e->get().usage, row.usage) << row.mode;
			} else if (e->get().name == "db") {
				EXPECT_EQ(String(e->get().hint_string), String("6 dB,12 dB,18 dB,24 dB"));
			}
		}
		EXPECT_TRUE(found) << row.mode;
		// Usage affects how the property is listed, not whether set() works.
		fx->set("gain", 3.0f); // still settable
		EXPECT_EQ(fx->get_gain(), 3.0f);
	}
	Ref<AudioEffectFilter> plain;
	plain.create_new();
	EXPECT_EQ(plain->get_cutoff(), 2000.0f);
	EXPECT_EQ(plain->get_resonance(), 0.5f);
	EXPECT_EQ(int(plain->get_db()), 0);
	EXPECT_EQ(int(ClassDB::get_integer_constant("AudioEffectFilter", "FILTER_24DB")), 3);
	// The plain filter is a low pass: its first impulse sample is b0.
	Ref<AudioEffectInstance> ins = plain->instance();
	AudioFrame impulse[4] = { AudioFrame(1.0f, 0.0f) }, out[4];
	ins->process(impulse, out, 4);
	EXPECT_NEAR(out[0].l, 0.0157382f, 1e-7f);
	EXPECT_EQ(out[0].r, 0.0f);
}

TEST_F(AudioFilterTest, SlopesKeepTheHistoryOfUnusedSections) {
	const std::vector<AudioFrame> in = reference_signal();
	Ref<AudioEffectFilter> fx = filter_for("low_pass");
	fx->set_db(AudioEffectFilter::FILTER_24DB);
	Ref<AudioEffectInstance> ins = fx->instance();

	AudioBiquadFilter model;
	model.set_cutoff(2000.0f);
	model.set_resonance(0.5f);
	// A low pass at resonance 0.5 has the same coefficients for one stage as for four, so sections
	// updated once here stay right while the effect changes its slope.
	model.set_stages(4);
	AudioBiquadFilter::Section sec[4];
	for (AudioBiquadFilter::Section &s : sec) {
		s.filter = &model;
		s.update();
	}
	// Going from four sections to one and back shows what happened to the three idle ones: in the
	// third block they must go on from where the first block left them.
	const int slopes[] = { 4, 1, 4, 2 };
	std::vector<AudioFrame> out(512);
	for (int block = 0; block < 4; block++) {
		fx->set_db(AudioEffectFilter::FilterDB(slopes[block] - 1));
		ins->process(in.data() + block * 512, out.data(), 512);
		for (int i = 0; i < 512; i++) {
			float v = in[size_t(block * 512 + i)].l;
			for (int j = 0; j < slopes[block]; j++) {
				// Sections beyond the current slope are not run, so their history stands still.
				// Clearing it in the effect would make the next steeper block differ.
				sec[j].process_sample(v);
			}
			ASSERT_EQ(out[size_t(i)].l, v) << block << ":" << i;
		}
	}
	// No frames: nothing written, history unchanged.
	AudioFrame keep(9.0f, 9.0f);
	// A count of 0 must neither write to the output nor move the history; the single frame after
	// it would expose a change.
	ins->process(in.data(), &keep, 0);
	EXPECT_TRUE(keep == AudioFrame(9.0f, 9.0f));
	ins->process(in.data(), out.data(), 1);
	float v = in[0].l;
	// Two sections, because the last block left the slope at 12 dB.
	for (int j = 0; j < 2; j++) {
		sec[j].process_sample(v);
	}
	EXPECT_EQ(out[0].l, v);
}

TEST_F(AudioFilterTest, SlopesOutsideTheFourAreHeldToThem) {
	const std::vector<AudioFrame> in = reference_signal();
	const struct {
		int db;
		int as;
	} rows[] = { { 9, 3 }, { 4, 3 }, { -1, 0 }, { -100, 0 } };
	for (const auto &row : rows) {
		Ref<AudioEffectFilter> a = filter_for("high_pass"), b = filter_for("high_pass");
		a->set_db(AudioEffectFilter::FilterDB(row.db));
		b->set_db(AudioEffectFilter::FilterDB(row.as));
		// Filled with a value the filter would not produce, so that a slope which processes
		// nothing is caught by the comparison.
		std::vector<AudioFrame> oa(1024, AudioFrame(12345.0f, 12345.0f)), ob(1024);
		a->instance()->process(in.data(), oa.data(), 1024);
		b->instance()->process(in.data(), ob.data(), 1024);
		for (size_t i = 0; i < oa.size(); i++) {
			ASSERT_TRUE(oa[i] == ob[i]) << row.db << ":" << i;
		}
		// The limit applies during processing only; the getter still returns the value that was
		// set.
		EXPECT_EQ(int(a->get_db()), row.db); // stored as given
	}
}

TEST_F(AudioFilterTest, BandLimitRecoversFromDegenerateEdges) {
	const std::vector<AudioFrame> in = reference_signal();
	Ref<AudioEffectFilter> fx = filter_for("band_limit");
	// One instance through all the steps, because the question is whether a bad block spoils the
	// ones after it.
	Ref<AudioEffectInstance> ins = fx->instance();
	std::vector<AudioFrame> out(1024);
	// An upper edge at or below zero is floored: finite output.
	const float resonances[] = { 0.0f, -5.0f };
	for (float r : resonances) {
		// For this mode cutoff and resonance are the two band edges, so these values put the upper
		// edge at or below zero.
		fx->set_resonance(r);
		ins->process(in.data(), out.data(), 1024);
		for (const AudioFrame &f : out) {
			ASSERT_TRUE(std::isfinite(f.l)) << r;
		}
	}
	// A centre at half the rate has no finite coefficients; once the edges move on, the
	// filter works again instead of carrying NaN for ever.
	fx->set_cutoff(43100.0f);
	// The centre is (43100 + 1000) / 2 = 22050, exactly half of 44100.
	fx->set_resonance(1000.0f);
	ins->process(in.data(), out.data(), 1024);
	fx->set_cutoff(2000.0f);
	fx->set_resonance(0.5f);
	// The first block after the change is not checked; the next one is, once the filter has run on
	// good coefficients for 1024 frames.
	ins->process(in.data(), out.data(), 1024);
	ins->process(in.data() + 1024, out.data(), 1024);
	for (const AudioFrame &f : out) {
		ASSERT_TRUE(std::isfinite(f.l));
	}
	// All zeros would also be finite, so this makes sure the filter passes signal again.
	EXPECT_NE(out[500].l, 0.0f);
}
