// The compressor: its float32 detector against a numpy model, the mix, the side chain
// through a real second bus, and the values it treats as neutral.
#include <gtest/gtest.h>

#include <cmath>

#include "servers/audio/effects/audio_effect_compressor.h"
#include "tests/servers/audio/effects/audio_effect_classes.h"
#include "tests/servers/audio/effects/effect_test_support.h"

namespace {



class AudioCompressorTest : public AudioEffectChainFixture {
protected:
	static Ref<AudioEffectCompressor> make() {
		Ref<AudioEffectCompressor> c;
		c.create_new();
		return c;
	}
	static std::vector<AudioFrame> direct(const Ref<AudioEffect> &p_effect, const std::vector<AudioFrame> &p_in) {
		Ref<AudioEffectInstance> ins = p_effect->instance();
		std::vector<AudioFrame> out(p_in.size());
		ins->process(p_in.data(), out.data(), int(p_in.size()));
		return out;
	}
};

std::string hint_of(const Object *p_object, const char *p_name) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == p_name) {
			return e->get().hint_string.utf8().get_data();
		}
	}
	return "<missing>";
}

} // namespace

TEST_F(AudioCompressorTest, PropertiesAndTheSideChainChoices) {
	Ref<AudioEffectCompressor> c = make();
	const struct {
		const char *name;
		const char *hint;
		float value;
	} rows[] = { { "threshold", "-60,0,0.1", 0.0f }, { "ratio", "1,48,0.1", 4.0f }, { "gain", "-20,20,0.1", 0.0f },
		{ "attack_us", "20,2000,1", 20.0f }, { "release_ms", "20,2000,1", 250.0f }, { "mix", "0,1,0.01", 1.0f } };
	for (const auto &row : rows) {
		EXPECT_EQ(hint_of(c.ptr(), row.name), row.hint) << row.name;
		EXPECT_EQ(float(double(c->get(row.name))), row.value) << row.name;
	}
	EXPECT_EQ(hint_of(c.ptr(), "sidechain"), ",Master");
	server->add_bus(-1);
	server->set_bus_name(1, "Effects");
	EXPECT_EQ(hint_of(c.ptr(), "sidechain"), ",Master,Effects");
	c->set_sidechain("Effects");
	EXPECT_EQ(String(c->get_sidechain()), String("Effects"));
}

TEST_F(AudioCompressorTest, SteadyOvershootSettlesBelowTheThreshold) {
	Ref<AudioEffectCompressor> c = make();
	chain(c);
	// Peaks at 1.0 pass unchanged at the defaults.
	std::vector<AudioFrame> in = constant(1.0f, -0.5f, 1024);
	std::vector<AudioFrame> out = run(in);
	for (size_t i = 0; i < out.size(); i++) {
		ASSERT_TRUE(out[i] == in[i]) << i;
	}
	// Twice the threshold: the numpy float32 model's values.
	server->remove_bus_effect(0, 1);
	server->add_bus_effect(0, make(), 1);
	out = run(constant(2.0f, 2.0f, 4096));
	EXPECT_FLOAT_EQ(out[0].l, 0.9601494669914246f);
	EXPECT_FLOAT_EQ(out[1].l, 0.7581935524940491f);
	EXPECT_FLOAT_EQ(out[2].l, 0.702708899974823f);
	EXPECT_FLOAT_EQ(out[100].l, 0.6778196096420288f);
	EXPECT_FLOAT_EQ(out[4095].r, 0.6778196096420288f);
	// Silence after it releases the level towards 0: the gain returns towards 1.
	std::vector<AudioFrame> tail = constant(2.0f, 2.0f, 1024);
	tail.resize(44100 + 1024, AudioFrame(0.0f, 0.0f));
	tail.resize(tail.size() + 1024, AudioFrame(0.5f, 0.5f));
	out = run(tail);
	EXPECT_GT(out.back().l, 0.45f);
}

TEST_F(AudioCompressorTest, MixRatioAndTimes) {
	std::vector<AudioFrame> in(2048);
	for (size_t i = 0; i < in.size(); i++) {
		in[i] = AudioFrame(3.0f * std::sin(float(i) * 0.01f), 0.7f);
	}
	Ref<AudioEffectCompressor> c = make();
	c->set_threshold(-20.0f);
	c->set_gain(6.0f);
	c->set_mix(0.0f);
	std::vector<AudioFrame> out = direct(c, in);
	for (size_t i = 0; i < in.size(); i++) {
		ASSERT_TRUE(out[i] == in[i]) << i; // dry only, exactly
	}
	c->set_mix(1.0f);
	c->set_gain(0.0f);
	c->set_ratio(1.0f);
	out = direct(c, in);
	for (size_t i = 0; i < in.size(); i++) {
		ASSERT_TRUE(out[i] == in[i]) << i; // no reduction
	}
	// A ratio at or below zero counts as 1.
	const float ratios[] = { 0.0f, -3.0f };
	for (float r : ratios) {
		c->set_ratio(r);
		out = direct(c, in);
		for (size_t i = 0; i < in.size(); i++) {
			ASSERT_TRUE(out[i] == in[i]) << r << ":" << i;
		}
	}
	// Negative times count as 0, an instant change.
	c->set_ratio(8.0f);
	c->set_attack_us(0.0f);
	c->set_release_ms(0.0f);
	const std::vector<AudioFrame> instant = direct(c, in);
	c->set_attack_us(-50.0f);
	c->set_release_ms(-1.0f);
	out = direct(c, in);
	for (size_t i = 0; i < in.size(); i++) {
		ASSERT_TRUE(out[i] == instant[i]) << i;
		ASSERT_TRUE(std::isfinite(out[i].l)) << i;
	}
	// A bad detection sample does not hold the detector for good.
	c->set_attack_us(20.0f);
	c->set_release_ms(20.0f);
	std::vector<AudioFrame> bad = in;
	bad[10] = AudioFrame(NAN, INFINITY);
	out = direct(c, bad);
	EXPECT_TRUE(std::isfinite(out[2000].l));
}

TEST_F(AudioCompressorTest, SideChainListensToAnotherBus) {
	// The compressor sits on bus 1; Master, run after it, holds what its feeder mixed.
	server->add_bus(-1);
	server->set_bus_name(1, "Comp");
	AudioFeeder loud;
	loud.server = server;
	loud.bus = "Master";
	loud.value = 2.0f;
	server->add_mix_callback(&AudioFeeder::mix, &loud);

	Ref<AudioEffectCompressor> c = make();
	c->set_sidechain("Master");
	chain(c, 1);
	std::vector<AudioFrame> out = run(constant(0.5f, 0.5f, 2048));
	EXPECT_LT(out[2000].l, 0.2f); // compressed by what Master carries

	// A name of no bus uses the own input: nothing above the threshold here.
	c->set_sidechain("Nope");
	c->set_release_ms(1.0f);
	out = run(constant(0.5f, 0.5f, 2048));
	EXPECT_NEAR(out[2047].l, 0.5f, 1e-3f); // releasing back
	Ref<AudioEffectCompressor> fresh = make();
	fresh->set_sidechain("Nope");
	const std::vector<AudioFrame> same = direct(fresh, constant(0.5f, 0.5f, 16));
	EXPECT_EQ(same[15].l, 0.5f);
	server->remove_mix_callback(&AudioFeeder::mix, &loud);
}
