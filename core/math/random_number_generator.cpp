#include "core/math/random_number_generator.h"

#include <cmath>

#include "core/class_db.h"

float RandomNumberGenerator::randf() {
	return randbase.randf();
}

float RandomNumberGenerator::randfn(float p_mean, float p_deviation) {
	float u1 = randf();
	float u2 = randf();
	// ln(0) would make the result infinite: a zero second value is drawn again, which
	// keeps the first value and the order of every other draw as it was.
	while (u2 == 0.0f) {
		u2 = randf();
	}
	double c = ::cos(double(u1) * 6.283185307179586);
	double l = -2.0 * double(::logf(u2));
	double s = ::sqrt(l);
	return float(c * s * double(p_deviation) + double(p_mean));
}

int32_t RandomNumberGenerator::randi_range(int32_t p_from, int32_t p_to) {
	uint32_t r = randbase.rand();
	uint32_t low = uint32_t(p_to < p_from ? p_to : p_from);
	uint32_t high = uint32_t(p_to < p_from ? p_from : p_to);
	uint32_t span = high - low + 1u;
	// The whole 32-bit range wraps the span to 0: every draw is already in range.
	if (span == 0) {
		return int32_t(r);
	}
	return int32_t(low + r % span);
}

void RandomNumberGenerator::register_methods() {
	ClassDB::bind_method("set_seed", &RandomNumberGenerator::set_seed);
	ClassDB::bind_method("get_seed", &RandomNumberGenerator::get_seed);
	ClassDB::bind_method("set_state", &RandomNumberGenerator::set_state);
	ClassDB::bind_method("get_state", &RandomNumberGenerator::get_state);
	ClassDB::bind_method("randi", &RandomNumberGenerator::randi);
	ClassDB::bind_method("randf", &RandomNumberGenerator::randf);
	ClassDB::bind_method("randfn", &RandomNumberGenerator::randfn, 0.0f, 1.0f);
	ClassDB::bind_method("randf_range", &RandomNumberGenerator::randf_range);
	ClassDB::bind_method("randi_range", &RandomNumberGenerator::randi_range);
	ClassDB::bind_method("randomize", &RandomNumberGenerator::randomize);

	StringName cls = get_class_static();
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "seed"), "set_seed", "get_seed");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "state"), "set_state", "get_state");
	ClassDB::set_property_default_value(cls, "seed", 0);
	ClassDB::set_property_default_value(cls, "state", 0);
}
