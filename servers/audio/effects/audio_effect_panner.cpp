/*
 * Pans stereo by moving a share of one side into the other, with the pan read once per block.
 */
#include "servers/audio/effects/audio_effect_panner.h"

#include <algorithm>

#include "core/class_db.h"

void AudioEffectPannerInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	const double pan = base->pan;
	// At most one side is turned down at a time. A pan of 0.5 gives lvol 0.5 and rvol 1, so left
	// keeps half and the other half is added to right; a pan beyond -1 or 1 acts as that limit.
	const float lvol = float(std::min(std::max(1.0 - pan, 0.0), 1.0));
	const float rvol = float(std::min(std::max(1.0 + pan, 0.0), 1.0));
	for (int i = 0; i < p_frame_count; i++) {
		// Both inputs are read before either output is written, so p_src and p_dst may be the same
		// buffer.
		const float l = p_src[i].l;
		const float r = p_src[i].r;
		p_dst[i].l = float(double(l * lvol) + double(r) * (1.0 - double(rvol)));
		p_dst[i].r = float(double(l) * (1.0 - double(lvol)) + double(r * rvol));
	}
}

Ref<AudioEffectInstance> AudioEffectPanner::instance() {
	Ref<AudioEffectPannerInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectPanner>(this);
	return ins;
}

void AudioEffectPanner::set_pan(float p_pan) {
	pan = p_pan;
}

float AudioEffectPanner::get_pan() const {
	return pan;
}

void AudioEffectPanner::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_pan", &AudioEffectPanner::set_pan);
	ClassDB::bind_method("get_pan", &AudioEffectPanner::get_pan);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pan", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_pan", "get_pan");
}
