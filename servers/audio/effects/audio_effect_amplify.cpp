/*
 * Scales audio by a gain set in decibels, moving linearly in amplitude from the level where an
 * instance's last block ended to the effect's current setting.
 */
#include "servers/audio/effects/audio_effect_amplify.h"

#include "core/class_db.h"

void AudioEffectAmplifyInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	const float volume_db = base->volume_db;
	if (p_frame_count > 0) {
		const float vol = db_to_linear(mix_volume_db);
		// Going from 1.0 to 0.5 over 4 frames gives gains of 1.0, 0.875, 0.75 and 0.625; the next
		// block opens at 0.5.
		const float vol_inc = (db_to_linear(volume_db) - vol) / float(p_frame_count);
		float gain = vol;
		for (int i = 0; i < p_frame_count; i++) {
			p_dst[i] = AudioFrame(p_src[i].l * gain, p_src[i].r * gain);
			gain += vol_inc;
		}
	}
	// The next block ramps from here even when this one had no frames.
	mix_volume_db = volume_db;
}

Ref<AudioEffectInstance> AudioEffectAmplify::instance() {
	Ref<AudioEffectAmplifyInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectAmplify>(this);
	// Starting at the present setting spares the first block a ramp from the field's 0 dB default.
	ins->mix_volume_db = volume_db;
	return ins;
}

void AudioEffectAmplify::set_volume_db(float p_volume) {
	volume_db = p_volume;
}

float AudioEffectAmplify::get_volume_db() const {
	return volume_db;
}

void AudioEffectAmplify::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_volume_db", &AudioEffectAmplify::set_volume_db);
	ClassDB::bind_method("get_volume_db", &AudioEffectAmplify::get_volume_db);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_volume_db",
			"get_volume_db");
}
