// Effects whose parameters change on one thread while their instances mix on another, as
// a game's main thread and the audio driver's thread do. The thread build runs these
// under ThreadSanitizer, which reports any parameter the mixing side reads as a plain
// field.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "core/class_db.h"
#include "servers/audio/audio_effect.h"
#include "tests/servers/audio/audio_test_support.h"

namespace {

// A number or a choice a property accepts, the k-th of eight spread over its hint.
bool property_value(const PropertyInfo &p_property, int p_k, Variant &r_value) {
	const Vector<String> hint = p_property.hint_string.split(",");
	const double t = double(p_k % 8) / 7.0;
	if (p_property.type == Variant::BOOL) {
		r_value = p_k % 2 == 0;
		return true;
	}
	if (p_property.hint == PROPERTY_HINT_ENUM && p_property.type == Variant::INT) {
		r_value = int64_t(p_k % hint.size());
		return true;
	}
	if (p_property.hint != PROPERTY_HINT_RANGE || hint.size() < 2) {
		return false;
	}
	const double lo = hint[0].to_double();
	const double hi = hint[1].to_double();
	if (p_property.type == Variant::REAL) {
		r_value = lo + (hi - lo) * t;
		return true;
	}
	if (p_property.type == Variant::INT) {
		r_value = int64_t(std::floor(lo + (hi - lo) * t));
		return true;
	}
	return false;
}

class AudioEffectThreadsTest : public AudioServerFixture {};

} // namespace

TEST_F(AudioEffectThreadsTest, EveryParameterChangesWhileItsInstanceMixes) {
	// Every effect class the registry can make, so that a parameter added later is
	// covered too.
	List<StringName> classes;
	ClassDB::get_inheriters_from_class("AudioEffect", &classes);
	std::vector<float> tone(2048);
	for (size_t i = 0; i < tone.size(); i++) {
		tone[i] = 0.5f * float(std::sin(double(i / 2) * 0.0627));
	}
	int effects = 0;
	int parameters = 0;
	for (const List<StringName>::Element *c = classes.front(); c; c = c->next()) {
		if (!ClassDB::can_instance(c->get())) {
			continue;
		}
		Ref<AudioEffect> effect = Ref<AudioEffect>(Object::cast_to<AudioEffect>(ClassDB::instance(c->get())));
		ASSERT_TRUE(effect.is_valid()) << String(c->get()).utf8().get_data();
		Ref<AudioEffectInstance> instance = effect->instance();
		ASSERT_TRUE(instance.is_valid()) << String(c->get()).utf8().get_data();
		List<PropertyInfo> properties;
		effect->get_property_list(&properties);
		effects++;

		std::atomic<bool> done{ false };
		std::atomic<int> blocks{ 0 };
		std::thread mixer([&]() {
			std::vector<AudioFrame> out(1024);
			const AudioFrame *in = reinterpret_cast<const AudioFrame *>(tone.data());
			while (!done.load()) {
				instance->process(in, out.data(), 1024);
				blocks.fetch_add(1);
			}
		});
		for (int k = 0; k < 8; k++) {
			for (const List<PropertyInfo>::Element *p = properties.front(); p; p = p->next()) {
				Variant value;
				if (String(p->get().name).begins_with("resource_") || !property_value(p->get(), k, value)) {
					continue;
				}
				parameters += k == 0;
				bool valid = false;
				effect->set(p->get().name, value, &valid);
				EXPECT_TRUE(valid) << String(p->get().name).utf8().get_data();
				// The getter answers what was stored, the mixer running or not.
				EXPECT_EQ(float(double(effect->get(p->get().name))), float(double(value)))
						<< String(c->get()).utf8().get_data() << " " << String(p->get().name).utf8().get_data();
			}
			// Each round's values meet at least one block that starts after them.
			const int seen = blocks.load();
			while (blocks.load() < seen + 2) {
				std::this_thread::yield();
			}
		}
		done.store(true);
		mixer.join();
	}
	// The engine's effects and the fixture's own, with their parameters: a hint the loop
	// could not read would leave them unset.
	EXPECT_GE(effects, 27);
	EXPECT_GE(parameters, 150);
}
