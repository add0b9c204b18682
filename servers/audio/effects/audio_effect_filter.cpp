/*
 * Runs each side through a chain of one to four equal filter sections, where more sections give a
 * steeper slope. process first copies the parameters into the instance's filter, then has the
 * sections update from it, and only then filters samples. Each section keeps its own history
 * between calls, while all eight share the one filter description.
 */
#include "servers/audio/effects/audio_effect_filter.h"

#include "core/class_db.h"
#include "servers/audio_server.h"

AudioEffectFilterInstance::AudioEffectFilterInstance() {
	for (int i = 0; i < 2; i++) {
		for (int j = 0; j < 4; j++) {
			// The sections point into this very object, so a copied instance would still refer to
			// the filter of the original.
			sections[i][j].filter = &filter;
		}
	}
}

void AudioEffectFilterInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	filter.set_cutoff(base->cutoff);
	filter.set_gain(base->gain);
	filter.set_resonance(base->resonance);
	filter.set_mode(base->mode);
	// A slope outside the four offered is held to the nearest, so every frame is written.
	int stages = base->db + 1;
	// A stored value of 1 gives two sections; 7 would give 8 and is held to 4, -3 would give -2
	// and is held to 1.
	stages = stages < 1 ? 1 : (stages > 4 ? 4 : stages);
	filter.set_stages(stages);
	filter.set_sampling_rate(AudioServer::get_singleton() ? AudioServer::get_singleton()->get_mix_rate() : 44100.0f);

	// Every section follows the parameters, used or not.
	for (int i = 0; i < 2; i++) {
		for (int j = 0; j < 4; j++) {
			sections[i][j].update();
		}
	}
	// Placed after the updates, so even an empty call brings the sections up to date.
	if (p_frame_count <= 0) {
		return;
	}

	for (int i = 0; i < p_frame_count; i++) {
		float v = p_src[i].l;
		for (int j = 0; j < stages; j++) {
			// v is changed in place, so each section filters the result of the one before.
			sections[0][j].process_sample(v);
		}
		p_dst[i].l = v;
	}
	// The left pass wrote only the l members, so the right input is still intact here even if
	// source and destination are the same buffer.
	for (int i = 0; i < p_frame_count; i++) {
		float v = p_src[i].r;
		for (int j = 0; j < stages; j++) {
			sections[1][j].process_sample(v);
		}
		p_dst[i].r = v;
	}
	// A NaN or infinity in a section's history would feed back into every later sample. The check
	// runs once per call, after the output is written, and covers just the sections that took
	// samples.
	for (int j = 0; j < stages; j++) {
		sections[0][j].reset_if_not_finite();
		sections[1][j].reset_if_not_finite();
	}
}

Ref<AudioEffectInstance> AudioEffectFilter::instance() {
	Ref<AudioEffectFilterInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectFilter>(this);
	// Nothing else to prepare: the constructor has already linked the sections, and process loads
	// the parameters at each call.
	return ins;
}

void AudioEffectFilter::set_cutoff(float p_freq) {
	cutoff = p_freq;
}

float AudioEffectFilter::get_cutoff() const {
	return cutoff;
}

void AudioEffectFilter::set_resonance(float p_amount) {
	resonance = p_amount;
}

float AudioEffectFilter::get_resonance() const {
	return resonance;
}

void AudioEffectFilter::set_gain(float p_amount) {
	gain = p_amount;
}

float AudioEffectFilter::get_gain() const {
	return gain;
}

void AudioEffectFilter::set_db(FilterDB p_db) {
	db = p_db;
}

AudioEffectFilter::FilterDB AudioEffectFilter::get_db() const {
	// The stored integer is returned as it is, even if it is none of the four named slopes; only
	// process limits it.
	return FilterDB(db.get());
}

void AudioEffectFilter::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_cutoff", &AudioEffectFilter::set_cutoff);
	ClassDB::bind_method("get_cutoff", &AudioEffectFilter::get_cutoff);
	ClassDB::bind_method("set_resonance", &AudioEffectFilter::set_resonance);
	ClassDB::bind_method("get_resonance", &AudioEffectFilter::get_resonance);
	ClassDB::bind_method("set_gain", &AudioEffectFilter::set_gain);
	ClassDB::bind_method("get_gain", &AudioEffectFilter::get_gain);
	ClassDB::bind_method("set_db", &AudioEffectFilter::set_db);
	ClassDB::bind_method("get_db", &AudioEffectFilter::get_db);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "cutoff_hz", PROPERTY_HINT_RANGE, "1,20500,1"), "set_cutoff",
			"get_cutoff");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "resonance", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_resonance",
			"get_resonance");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gain", PROPERTY_HINT_RANGE, "0,4,0.01"), "set_gain", "get_gain");
	// The position in this list is the stored value, and process adds 1 to get the number of
	// sections, so the order must not change.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "db", PROPERTY_HINT_ENUM, "6 dB,12 dB,18 dB,24 dB"), "set_db",
			"get_db");
	const StringName filter_db = "FilterDB";
	ClassDB::bind_integer_constant(cls, filter_db, "FILTER_6DB", FILTER_6DB);
	ClassDB::bind_integer_constant(cls, filter_db, "FILTER_12DB", FILTER_12DB);
	ClassDB::bind_integer_constant(cls, filter_db, "FILTER_18DB", FILTER_18DB);
	ClassDB::bind_integer_constant(cls, filter_db, "FILTER_24DB", FILTER_24DB);
}
