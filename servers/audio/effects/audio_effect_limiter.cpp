/*
 * Limits audio one sample at a time. For each block the instance turns the effect's decibel
 * settings into linear factors, then passes left and right separately through limit_sample, which
 * applies makeup gain, reshapes loud levels and clamps to the ceiling. Nothing is carried from one
 * frame to the next, so blocks may be of any length. The setters write to the effect that its
 * instances point to, so a change reaches those already running.
 */
#include "servers/audio/effects/audio_effect_limiter.h"

#include <cmath>

#include "core/class_db.h"

// Works on the magnitude and puts the sign back at the end, so positive and negative samples are
// treated alike. With the default settings a sample of 0.5 becomes about 0.494 after makeup, stays
// below p_scv (about 0.794) and skips the reshaping.
static inline float limit_sample(float p_sample, float p_makeup, float p_ceiling, float p_ceil_db, float p_scv,
		float p_scmult) {
	float v = p_sample * p_makeup;
	const float sign = v < 0.0f ? -1.0f : 1.0f;
	float a = std::fabs(v);
	// Used only inside the branch below. A silent sample never gets there, because p_scv comes
	// from db_to_linear and is above zero.
	const float over = linear_to_db(a) - p_ceil_db;
	if (a > p_scv) {
		v = (db_to_linear(over * p_scmult) + p_scv) * sign;
		a = std::fabs(v);
	}
	// The final clamp holds whatever the reshaping gave. A NaN compares false here and stays a
	// NaN.
	const float out = p_ceiling < a ? p_ceiling : a;
	return v < 0.0f ? float(-double(out)) : out;
}

void AudioEffectLimiterInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	// Settings are copied to locals before the loop, so all frames of a block use the same values.
	const float thresh_db = base->threshold;
	const float ceil_db = base->ceiling;
	const float sc_db = base->soft_clip;
	const float ceiling = db_to_linear(ceil_db);
	// Lifts a sample at the threshold exactly to the ceiling: with a threshold of -6.1 dB and a
	// ceiling of -0.1 dB the gain is 6 dB, a factor of about 2.
	const float makeup = db_to_linear(ceil_db - thresh_db);
	// The setting is a positive number of decibels below full scale, hence the minus: 2 dB gives
	// about 0.794.
	const float scv = db_to_linear(-sc_db);
	// 25 dB is the peak allowance above the ceiling.
	const float scmult = std::fabs((ceil_db + sc_db) / (ceil_db + 25.0f + sc_db));

	for (int i = 0; i < p_frame_count; i++) {
		p_dst[i].l = limit_sample(p_src[i].l, makeup, ceiling, ceil_db, scv, scmult);
		p_dst[i].r = limit_sample(p_src[i].r, makeup, ceiling, ceil_db, scv, scmult);
	}
}

Ref<AudioEffectInstance> AudioEffectLimiter::instance() {
	Ref<AudioEffectLimiterInstance> ins;
	ins.create_new();
	// The instance refers to this effect and copies no settings from it.
	ins->base = Ref<AudioEffectLimiter>(this);
	return ins;
}

void AudioEffectLimiter::set_threshold_db(float p_threshold) {
	threshold = p_threshold;
}

float AudioEffectLimiter::get_threshold_db() const {
	return threshold;
}

void AudioEffectLimiter::set_ceiling_db(float p_ceiling) {
	ceiling = p_ceiling;
}

float AudioEffectLimiter::get_ceiling_db() const {
	return ceiling;
}

void AudioEffectLimiter::set_soft_clip_db(float p_soft_clip) {
	soft_clip = p_soft_clip;
}

float AudioEffectLimiter::get_soft_clip_db() const {
	return soft_clip;
}

void AudioEffectLimiter::set_soft_clip_ratio(float p_soft_clip) {
	soft_clip_ratio = p_soft_clip;
}

float AudioEffectLimiter::get_soft_clip_ratio() const {
	return soft_clip_ratio;
}

void AudioEffectLimiter::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_ceiling_db", &AudioEffectLimiter::set_ceiling_db);
	ClassDB::bind_method("get_ceiling_db", &AudioEffectLimiter::get_ceiling_db);
	ClassDB::bind_method("set_threshold_db", &AudioEffectLimiter::set_threshold_db);
	ClassDB::bind_method("get_threshold_db", &AudioEffectLimiter::get_threshold_db);
	ClassDB::bind_method("set_soft_clip_db", &AudioEffectLimiter::set_soft_clip_db);
	ClassDB::bind_method("get_soft_clip_db", &AudioEffectLimiter::get_soft_clip_db);
	ClassDB::bind_method("set_soft_clip_ratio", &AudioEffectLimiter::set_soft_clip_ratio);
	ClassDB::bind_method("get_soft_clip_ratio", &AudioEffectLimiter::get_soft_clip_ratio);
	// The range is a hint on the property. The setter itself does not clamp, so a script can store
	// values outside it.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "ceiling_db", PROPERTY_HINT_RANGE, "-20,-0.1,0.1"), "set_ceiling_db",
			"get_ceiling_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "threshold_db", PROPERTY_HINT_RANGE, "-30,0,0.1"),
			"set_threshold_db", "get_threshold_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "soft_clip_db", PROPERTY_HINT_RANGE, "0,6,0.1"),
			"set_soft_clip_db", "get_soft_clip_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "soft_clip_ratio", PROPERTY_HINT_RANGE, "3,20,0.1"),
			"set_soft_clip_ratio", "get_soft_clip_ratio");
}
