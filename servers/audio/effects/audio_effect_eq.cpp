/*
 * Feeds every input frame to a set of band filters side by side and sums their outputs, each
 * weighted by its gain. The constructor fixes the bands and creates one named property per band;
 * instance() then copies the filters, so that each stream and side has its own filter state. The
 * gains stay in the effect and are read again at each call.
 */
#include "servers/audio/effects/audio_effect_eq.h"

#include "core/class_db.h"
#include "servers/audio_server.h"

void AudioEffectEQInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	const int band_count = int(bands[0].size());
	EQBandProcessor *proc_l = bands[0].data();
	EQBandProcessor *proc_r = bands[1].data();
	float *bgain = gains.data();
	for (int i = 0; i < band_count; i++) {
		// Converted once per call into a buffer sized by instance(), so the sample loop neither
		// computes powers nor allocates.
		bgain[i] = db_to_linear(base->gain[size_t(i)]);
	}

	for (int i = 0; i < p_frame_count; i++) {
		const AudioFrame src = p_src[i];
		AudioFrame dst;
		for (int j = 0; j < band_count; j++) {
			// All bands get the same source sample, not the output of the band before. They run
			// even at very low gain, which keeps their state in step with the input.
			const float l = proc_l[j].filter(src.l);
			const float r = proc_r[j].filter(src.r);
			dst.l += l * bgain[j];
			dst.r += r * bgain[j];
		}
		p_dst[i] = dst;
	}
}

Ref<AudioEffectInstance> AudioEffectEQ::instance() {
	Ref<AudioEffectEQInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectEQ>(this);
	ins->gains.resize(gain.size());
	for (int i = 0; i < 2; i++) {
		ins->bands[i].resize(size_t(eq.get_band_count()));
		for (int j = 0; j < eq.get_band_count(); j++) {
			// One copy per side, as filtering changes the processor's memory.
			ins->bands[i][size_t(j)] = eq.get_band_processor(j);
		}
	}
	return ins;
}

void AudioEffectEQ::set_band_gain_db(int p_band, float p_volume) {
	if (p_band < 0 || p_band >= int(gain.size())) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_band, int64_t(gain.size()), "p_band", "gain.size()");
		return;
	}
	gain[size_t(p_band)] = p_volume;
}

float AudioEffectEQ::get_band_gain_db(int p_band) const {
	if (p_band < 0 || p_band >= int(gain.size())) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_band, int64_t(gain.size()), "p_band", "gain.size()");
		// 0 is also a valid gain, so the caller can tell a bad index only by the reported error.
		return 0.0f;
	}
	return gain[size_t(p_band)];
}

int AudioEffectEQ::get_band_count() const {
	return int(gain.size());
}

bool AudioEffectEQ::_set(const StringName &p_name, const Variant &p_value) {
	const int *p = prop_band_map.getptr(p_name);
	if (p) {
		set_band_gain_db(*p, float(double(p_value)));
		return true;
	}
	// Tells the caller that the name is not one of the bands.
	return false;
}

bool AudioEffectEQ::_get(const StringName &p_name, Variant &r_ret) const {
	const int *p = prop_band_map.getptr(p_name);
	if (p) {
		r_ret = get_band_gain_db(*p);
		return true;
	}
	return false;
}

void AudioEffectEQ::_get_property_list(List<PropertyInfo> *p_list) const {
	// Walks the vector rather than the map, so the properties appear in band order.
	for (const String &name : band_names) {
		p_list->push_back(PropertyInfo(Variant::REAL, name, PROPERTY_HINT_RANGE, "-60,24,0.1"));
	}
}

void AudioEffectEQ::register_methods() {
	ClassDB::bind_method("set_band_gain_db", &AudioEffectEQ::set_band_gain_db);
	ClassDB::bind_method("get_band_gain_db", &AudioEffectEQ::get_band_gain_db);
	ClassDB::bind_method("get_band_count", &AudioEffectEQ::get_band_count);
}

AudioEffectEQ::AudioEffectEQ(int p_preset) {
	// Falls back to 44100 Hz when no audio server exists yet.
	eq.set_mix_rate(AudioServer::get_singleton() ? AudioServer::get_singleton()->get_mix_rate() : 44100.0f);
	eq.set_preset(p_preset);
	gain.assign(size_t(eq.get_band_count()), 0.0f);
	for (int i = 0; i < eq.get_band_count(); i++) {
		// The frequency is cut to a whole number: a band at 31.5 Hz would be band_db/31_hz. Two
		// bands with the same whole number would share one map entry.
		const String name = "band_db/" + String::from_integer_base(int64_t(eq.get_band_frequency(i)), 10) + "_hz";
		prop_band_map[StringName(name)] = i;
		band_names.push_back(name);
	}
}
