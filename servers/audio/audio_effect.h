#ifndef ZARVO_AUDIO_EFFECT_H
#define ZARVO_AUDIO_EFFECT_H

#include "core/resource.h"
#include "servers/audio/audio_frame.h"
#include "servers/audio/audio_shared.h"

class AudioEffectInstance;

// The parameters of a bus effect. Buses and layouts share it; the running state lives in
// one instance per channel pair of every bus the effect is on. A parameter that an
// instance reads while it mixes is an AudioShared value (servers/audio/audio_shared.h).
class AudioEffect : public Resource {
	ZARVO_CLASS(AudioEffect, Resource);

public:
	// A new instance on every call.
	virtual Ref<AudioEffectInstance> instance() = 0;
};

// The running state of an effect on one stereo channel pair, called only on the mixing
// thread.
class AudioEffectInstance : public Reference {
	ZARVO_CLASS(AudioEffectInstance, Reference);

public:
	// p_src and p_dst are distinct and hold at least p_frame_count frames.
	virtual void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) = 0;
	// Whether the instance runs while its channel carries no sound (recorders do).
	virtual bool process_silence() const { return false; }
};

#endif // ZARVO_AUDIO_EFFECT_H
