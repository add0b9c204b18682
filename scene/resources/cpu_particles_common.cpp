/*
 * Supplies the arithmetic and the property registration that CPU particle nodes share.
 * Registration walks parallel tables indexed by parameter number, so one setter and getter pair
 * serves a whole family of properties. At run time, restarts decides from the cycle state whether
 * a record begins again during a step, using phase_hash to scatter its turn. The functions keep no
 * state between calls: the random seed belongs to the caller and is advanced in place.
 */
#include "scene/resources/cpu_particles_common.h"

#include <cstring>

#include "core/class_db.h"
#include "scene/resources/curve.h"

namespace CPUParticlesCommon {

namespace {

// With prepared false, the curve of that parameter is left as it came and min and max are not
// used.
struct CurveRange {
	bool prepared;
	float min;
	float max;
};
// Entries are in parameter order, as in the names and hints below, so a reordering must touch all
// three tables. Entry 9, the hue variation, has the range -1 to 1.
const CurveRange CURVE_RANGES[PARAM_COUNT] = { { false, 0, 0 }, { true, -360, 360 }, { true, -500, 500 },
	{ true, -200, 200 }, { true, -200, 200 }, { true, -200, 200 }, { true, 0, 100 }, { true, -360, 360 },
	{ false, 0, 0 }, { true, -1, 1 }, { true, 0, 200 }, { false, 0, 0 } };

// These are also the stems of the related properties: entry 1 gives angular_velocity,
// angular_velocity_random and angular_velocity_curve.
const char *const PARAM_NAMES[PARAM_COUNT] = { "initial_velocity", "angular_velocity", "orbit_velocity",
	"linear_accel", "radial_accel", "tangential_accel", "damping", "angle", "scale_amount", "hue_variation", "anim_speed",
	"anim_offset" };
const char *const PARAM_HINTS[PARAM_COUNT] = { "0,1000,0.01,or_greater", "-720,720,0.01,or_lesser,or_greater",
	"-1000,1000,0.01,or_lesser,or_greater", "-100,100,0.01,or_lesser,or_greater", "-100,100,0.01,or_lesser,or_greater",
	"-100,100,0.01,or_lesser,or_greater", "0,100,0.01", "-720,720,0.1,or_lesser,or_greater", "0,1000,0.01,or_greater",
	"-1,1,0.01", "0,128,0.01,or_greater", "0,1,0.01" };

} // namespace

void prepare_param_curve(int p_param, const Ref<Curve> &p_curve) {
	if (p_param < 0 || p_param >= PARAM_COUNT) {
		return;
	}
	const CurveRange &range = CURVE_RANGES[p_param];
	// Once prepared, a curve has points and no longer passes this test, so attaching it again
	// changes nothing.
	if (range.prepared && p_curve.is_valid() && p_curve->get_point_count() == 0 && p_curve->get_min_value() == 0.0f &&
			p_curve->get_max_value() == 1.0f) {
		p_curve->add_point(Vector2(0, 1), 0, 0, Curve::TANGENT_FREE, Curve::TANGENT_FREE);
		p_curve->add_point(Vector2(1, 1), 0, 0, Curve::TANGENT_FREE, Curve::TANGENT_FREE);
		p_curve->set_min_value(range.min);
		p_curve->set_max_value(range.max);
	}
}

void register_param_properties(const StringName &p_class) {
	// The null entry opens no group, so the animation offset stays in the group begun by the
	// animation speed.
	const struct {
		const char *group;
		const char *prefix;
	} groups[PARAM_COUNT] = { { "Initial Velocity", "initial_" }, { "Angular Velocity", "angular_" },
		{ "Orbit Velocity", "orbit_" }, { "Linear Accel", "linear_" }, { "Radial Accel", "radial_" },
		{ "Tangential Accel", "tangential_" }, { "Damping", "" }, { "Angle", "" }, { "Scale", "" },
		{ "Hue Variation", "hue_" }, { "Animation", "anim_" }, { nullptr, nullptr } };
	for (int k = 0; k < PARAM_COUNT; k++) {
		if (k == PARAM_HUE_VARIATION) {
			ClassDB::add_property_group(p_class, "Color", "");
			ClassDB::add_property(p_class, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
			ClassDB::add_property(p_class,
					PropertyInfo(Variant::OBJECT, "color_ramp", PROPERTY_HINT_RESOURCE_TYPE, "Gradient"), "set_color_ramp",
					"get_color_ramp");
		}
		if (groups[k].group) {
			ClassDB::add_property_group(p_class, groups[k].group, groups[k].prefix);
		}
		const String name = PARAM_NAMES[k];
		// The index k is registered with the property, which tells the shared accessors which
		// parameter is meant.
		ClassDB::add_property(p_class, PropertyInfo(Variant::REAL, name, PROPERTY_HINT_RANGE, PARAM_HINTS[k]),
				"set_param", "get_param", k);
		ClassDB::add_property(p_class, PropertyInfo(Variant::REAL, name + "_random", PROPERTY_HINT_RANGE, "0,1,0.01"),
				"set_param_randomness", "get_param_randomness", k);
		// The initial velocity's curve has no property; set_param_curve still takes one.
		if (k != PARAM_INITIAL_LINEAR_VELOCITY) {
			ClassDB::add_property(p_class,
					PropertyInfo(Variant::OBJECT, name + "_curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve"), "set_param_curve",
					"get_param_curve", k);
		}
	}
}

void bind_param_and_flag_constants(const StringName &p_class) {
	const char *const param_constants[PARAM_COUNT + 1] = { "PARAM_INITIAL_LINEAR_VELOCITY", "PARAM_ANGULAR_VELOCITY",
		"PARAM_ORBIT_VELOCITY", "PARAM_LINEAR_ACCEL", "PARAM_RADIAL_ACCEL", "PARAM_TANGENTIAL_ACCEL", "PARAM_DAMPING",
		"PARAM_ANGLE", "PARAM_SCALE", "PARAM_HUE_VARIATION", "PARAM_ANIM_SPEED", "PARAM_ANIM_OFFSET", "PARAM_MAX" };
	// The bound is inclusive so that PARAM_MAX is registered too, with the value 12.
	for (int k = 0; k <= PARAM_COUNT; k++) {
		ClassDB::bind_integer_constant(p_class, StringName(), param_constants[k], k);
	}
	const char *const flag_constants[4] = { "FLAG_ALIGN_Y_TO_VELOCITY", "FLAG_ROTATE_Y", "FLAG_DISABLE_Z", "FLAG_MAX" };
	for (int k = 0; k < 4; k++) {
		ClassDB::bind_integer_constant(p_class, StringName(), flag_constants[k], k);
	}
}

float rand_from_seed(uint32_t &p_seed) {
	int32_t s = int32_t(p_seed);
	if (s == 0) {
		// A zero state would stay zero: it counts as 305420679, whose successor this is.
		s = 719435623;
	} else {
		// Splitting by 127773 keeps the products within 32 bits. Seed 1 gives q = 0 and state
		// 16807; seed 127773 gives q = 1 and -2836, which the correction below lifts to
		// 2147480811.
		const int32_t q = s / 127773;
		s = 16807 * (s - q * 127773) - 2836 * q;
		if (s < 0) {
			s += 2147483647;
		}
	}
	p_seed = uint32_t(s);
	// Both ends can occur: low bits of 65535 give exactly 1.
	return float(p_seed % 65536) / 65535.0f;
}

uint32_t phase_hash(uint32_t p_x) {
	// Unsigned multiplication wraps, and each shift folds the high half into the low half, the
	// half that restarts reads. An input of 0 stays 0.
	p_x = ((p_x >> 16) ^ p_x) * 73244475u;
	p_x = ((p_x >> 16) ^ p_x) * 73244475u;
	return (p_x >> 16) ^ p_x;
}

float pack_color(const Color &p_color) {
	uint8_t bytes[4];
	const float components[4] = { p_color.r, p_color.g, p_color.b, p_color.a };
	for (int i = 0; i < 4; i++) {
		const double v = double(components[i]) * 255.0;
		// Clamping comes before the cast because converting an out-of-range value to uint8_t is
		// undefined. A component of 0.5 becomes 127.5 and is cut to 127.
		bytes[i] = v < 0 ? 0 : (v > 255 ? 255 : uint8_t(v));
	}
	float out;
	// Copies the bit pattern, so the float is only a container and its numeric value means
	// nothing.
	memcpy(&out, bytes, sizeof(out));
	return out;
}

Color hue_rotated(const Color &p_color, float p_cos, float p_sin) {
	static const float U[3] = { 0.299f, 0.587f, 0.114f };
	static const float V[3][3] = { { 0.701f, -0.587f, -0.114f }, { -0.299f, 0.413f, -0.114f },
		{ -0.300f, -0.588f, 0.886f } };
	static const float W[3][3] = { { 0.168f, 0.330f, -0.497f }, { -0.328f, 0.035f, 0.292f },
		{ 1.250f, -1.050f, -0.203f } };
	float m[3][3];
	for (int j = 0; j < 3; j++) {
		for (int i = 0; i < 3; i++) {
			// At angle 0 the cosine is 1 and the sine 0, leaving U + V. Its first row is 0.299 +
			// 0.701 = 1, then 0 and 0, so the colour stays nearly as it was.
			m[j][i] = U[i] + V[j][i] * p_cos + W[j][i] * p_sin;
		}
	}
	// The rows of the matrix are applied as its columns: the colour is multiplied by the
	// transpose.
	const float r = m[0][0] * p_color.r + m[1][0] * p_color.g + m[2][0] * p_color.b;
	const float g = m[0][1] * p_color.r + m[1][1] * p_color.g + m[2][1] * p_color.b;
	const float b = m[0][2] * p_color.r + m[1][2] * p_color.g + m[2][2] * p_color.b;
	return Color(r, g, b, p_color.a);
}

bool restarts(const CycleState &p_cycle, int p_index, int p_count, float p_age, float p_life_span,
		float &r_local_delta) {
	// Set first, so the caller gets a defined value on every path, also when the result is false.
	r_local_delta = p_cycle.delta;
	float phase = float(p_index) / float(p_count);
	if (p_cycle.randomness > 0) {
		const float system_phase = p_cycle.time / p_cycle.lifetime;
		// A record whose even slot is still ahead counts with the previous cycle, one whose slot
		// has passed with the current one. In cycle 0 the -1 wraps as unsigned, which is well
		// defined.
		uint32_t seed = uint32_t(phase >= system_phase ? p_cycle.cycle_count - 1 : p_cycle.cycle_count);
		seed = seed * uint32_t(p_count) + uint32_t(p_index);
		const uint32_t h = phase_hash(seed);
		// The shift is less than one slot. With 10 records, randomness 0.5 and low bits of 32768
		// it is 0.5 * 0.5 / 10 = 0.025.
		phase = float(double(phase) + double(float(h % 65536) / 65536.0f * p_cycle.randomness) / double(p_count));
	}
	// Explosiveness squeezes the turns towards the cycle's start. Phase 0.25 with lifetime 2
	// restarts at 0.5, with explosiveness 0.5 at 0.25, and with explosiveness 1 at 0.
	const float restart_time = float(double(phase) * (1.0 - double(p_cycle.explosiveness))) * p_cycle.lifetime;

	if (p_cycle.time > p_cycle.prev) {
		// The window includes prev and excludes time, so a turn on the border of two steps falls
		// in just one. From 0.4 to 0.6, a turn at 0.5 leaves 0.1 to live through.
		if (restart_time >= p_cycle.prev && restart_time < p_cycle.time) {
			if (p_cycle.fractional) {
				r_local_delta = p_cycle.time - restart_time;
			}
			return true;
		}
	} else if (p_cycle.delta > 0) {
		// The cycle wrapped during this step.
		if (restart_time >= p_cycle.prev) {
			// The turn came before the wrap, so both pieces count: lifetime 2, turn 1.95 and time
			// 0.1 give 0.05 + 0.1 = 0.15.
			if (p_cycle.fractional) {
				r_local_delta = p_cycle.lifetime - restart_time + p_cycle.time;
			}
			return true;
		}
		// The turn came after the wrap, in the new cycle: a turn at 0.04 and time 0.1 leave 0.06.
		if (restart_time < p_cycle.time) {
			if (p_cycle.fractional) {
				r_local_delta = p_cycle.time - restart_time;
			}
			return true;
		}
	}
	// Outlived its span before its turn came round again (explosive or random schedules).
	return double(p_age) * (1.0 - double(p_cycle.explosiveness)) > double(p_life_span);
}

} // namespace CPUParticlesCommon
