// The equalizers: band sets, band names, the index errors, and the ten-band output
// against scipy's band recursions summed (the values come from eq_reference.py).
#include <gtest/gtest.h>

#include <cmath>

#include "servers/audio/effects/audio_effect_eq.h"
#include "tests/servers/audio/effects/audio_effect_classes.h"
#include "tests/servers/audio/effects/effect_test_support.h"
#include "tests/test_utils.h"

namespace {



// Tests the equalizer at two levels. The preset effects are checked through their properties,
// gains and rendered output, while EQBandSet is used directly for band counts, frequencies and
// coefficients. Band indexes tie the levels together: the order of the band_db properties is the
// order of the gains. Gains sit on the effect and filter histories in its instances, so a new
// instance starts a clean run with the current gains.
class AudioEQTest : public AudioEffectChainFixture {};

// Returns the band property names in list order and checks each one's hint and usage on the way.
// The checks are EXPECT_ because a fatal gtest assertion cannot be used in a function that returns
// a value.
std::vector<std::string> band_properties(const Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	std::vector<std::string> out;
	bool after_category = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().usage == PROPERTY_USAGE_CATEGORY) {
			// A class's properties follow its category entry, so the flag goes on at AudioEffectEQ
			// and off at the next category. That leaves out what comes from other classes.
			after_category = e->get().name == "AudioEffectEQ";
			continue;
		}
		if (after_category) {
			EXPECT_EQ(e->get().hint, PROPERTY_HINT_RANGE);
			EXPECT_EQ(String(e->get().hint_string), String("-60,24,0.1"));
			EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
			out.push_back(e->get().name.utf8().get_data());
		}
	}
	return out;
}

} // namespace

TEST_F(AudioEQTest, PresetsNameTheirBands) {
	Ref<AudioEffectEQ> plain;
	plain.create_new();
	Ref<AudioEffectEQ10> ten;
	ten.create_new();
	Ref<AudioEffectEQ21> twenty_one;
	twenty_one.create_new();
	Ref<AudioEffectEQ6> six;
	six.create_new();
	EXPECT_EQ(plain->get_band_count(), 6);
	EXPECT_EQ(six->get_band_count(), 6);
	EXPECT_EQ(ten->get_band_count(), 10);
	EXPECT_EQ(twenty_one->get_band_count(), 21);
	const std::vector<std::string> names10 = band_properties(ten.ptr());
	ASSERT_EQ(names10.size(), 10u);
	EXPECT_EQ(names10[0], "band_db/31_hz"); // truncated, not rounded
	EXPECT_EQ(names10[1], "band_db/62_hz");
	EXPECT_EQ(names10[9], "band_db/16000_hz");
	const std::vector<std::string> names21 = band_properties(twenty_one.ptr());
	EXPECT_EQ(names21.front(), "band_db/22_hz");
	EXPECT_EQ(names21.back(), "band_db/22000_hz");
	for (int i = 0; i < 21; i++) {
		EXPECT_EQ(twenty_one->get_band_gain_db(i), 0.0f);
	}

	// The band properties read and write the gains; other names are not the equalizer's.
	ten->set("band_db/62_hz", 4.5);
	// Band 1 is the second name in the list above, 62 Hz, so name and index reach the same gain.
	EXPECT_EQ(ten->get_band_gain_db(1), 4.5f);
	EXPECT_EQ(float(double(ten->get("band_db/62_hz"))), 4.5f);
	// Starts as true so that the false below must have been written by set().
	bool valid = true;
	ten->set("band_db/63_hz", 1.0, &valid);
	EXPECT_FALSE(valid);
}

TEST_F(AudioEQTest, BandIndexesAreChecked) {
	Ref<AudioEffectEQ6> eq;
	eq.create_new();
	ReportCapture reports;
	eq->set_band_gain_db(-1, 3.0f);
	eq->set_band_gain_db(6, 3.0f);
	// An index past the end reads as 0 and makes the third report, after the two refused setters.
	EXPECT_EQ(eq->get_band_gain_db(6), 0.0f);
	ASSERT_EQ(reports.count(), 3u);
	const std::string report = reports.last().condition + " " + reports.last().message;
	EXPECT_NE(report.find("p_band"), std::string::npos) << report;
	EXPECT_NE(report.find("gain.size()"), std::string::npos) << report;
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(eq->get_band_gain_db(i), 0.0f);
	}

	// No preset is chosen, so the set has no bands and even index 0 is out of range. Both getters
	// then return zeros.
	EQBandSet set;
	EXPECT_EQ(set.get_band_frequency(0), 0.0f);
	const EQBandProcessor none = set.get_band_processor(0);
	EXPECT_EQ(none.c1, 0.0f);
	EXPECT_NE((reports.last().condition + reports.last().message).find("band.size()"), std::string::npos);
}

TEST_F(AudioEQTest, BandCoefficientsFollowTheirNeighbours) {
	EQBandSet set;
	// The rate comes before the preset because choosing the preset computes the coefficients from
	// it.
	set.set_mix_rate(44100.0f);
	set.set_preset(EQBandSet::BAND_PRESET_10);
	const EQBandProcessor b = set.get_band_processor(5);
	// c1 is half of what c2 leaves of 1: (1 - 0.9041218) / 2 = 0.0479391.
	EXPECT_NEAR(b.c1, 0.04793911511250565, 1e-7);
	EXPECT_NEAR(b.c2, 0.9041217697749887, 1e-7);
	EXPECT_NEAR(b.c3, 1.8848282041124378, 1e-7);
	EXPECT_EQ(set.get_band_frequency(0), 31.25f);
	set.set_preset(EQBandSet::BAND_PRESET_8);
	EXPECT_EQ(set.get_band_count(), 8);
	// An unknown preset falls back to the six-band one.
	set.set_preset(99);
	EXPECT_EQ(set.get_band_count(), 6);

	// The coefficients are those of the rate at construction.
	EQBandSet fast;
	fast.set_mix_rate(96000.0f);
	fast.set_preset(EQBandSet::BAND_PRESET_10);
	EXPECT_NE(fast.get_band_processor(5).c1, b.c1);
}

TEST_F(AudioEQTest, OutputIsTheWeightedSumOfTheBands) {
	Ref<AudioEffectEQ10> eq;
	eq.create_new();
	const float gains[] = { 0, -60, 24, 3, -3, 6, 0, -12, 1, 0 };
	for (int i = 0; i < 10; i++) {
		eq->set_band_gain_db(i, gains[i]);
	}
	chain(eq);
	std::vector<AudioFrame> in(2048);
	for (size_t i = 0; i < in.size(); i++) {
		const double n = double(i);
		// At 44100 Hz the sines lie near 351, 9124 and 14 Hz, so low, middle and high bands all
		// contribute. The right side stays silent.
		in[i] = AudioFrame(float(std::sin(0.05 * n) * 0.6 + 0.3 * std::sin(1.3 * n) + 0.1 * std::sin(0.002 * n)), 0.0f);
	}
	const std::vector<AudioFrame> out = run(in);
	const size_t frames[] = { 1, 100, 1000, 2047 };
	const double expected[] = { 0.336434955, -3.18908752, -3.07142321, 1.97771763 };
	for (int k = 0; k < 4; k++) {
		// The tolerance grows with values above 1: for -3.189 it is about 6.4e-4.
		EXPECT_NEAR(out[frames[k]].l, expected[k], 2e-4 * std::max(1.0, std::fabs(expected[k]))) << frames[k];
	}
	for (const AudioFrame &f : out) {
		ASSERT_EQ(f.r, 0.0f); // the sides are filtered apart
	}
	// All gains at 0 dB: the plain sum of the bands, not the input.
	for (int i = 0; i < 10; i++) {
		eq->set_band_gain_db(i, 0.0f);
	}
	// A new instance, so the history left by the run above does not enter the comparison.
	Ref<AudioEffectInstance> ins = eq->instance();
	std::vector<AudioFrame> o(1024);
	ins->process(in.data(), o.data(), 1024);
	EXPECT_GT(std::fabs(o[500].l - in[500].l), 1e-3f);
}
