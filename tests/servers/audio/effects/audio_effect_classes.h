/*
 * Puts the audio effects, their instance classes and the stream generator into ClassDB with one
 * call. Effects and the generator go in as creatable classes; instance and playback classes go in
 * as virtual ones, known to ClassDB but not creatable by name. No state is kept here: the result
 * lives in ClassDB. The common bases AudioEffect and AudioEffectInstance are not in the list;
 * AudioTestClasses registers those.
 */
#ifndef ZARVO_AUDIO_EFFECT_CLASSES_H
#define ZARVO_AUDIO_EFFECT_CLASSES_H

// Registers every bus effect class and its instance class, for the test environments
// that make their class records before any test counts engine blocks.

#include "core/class_db.h"
#include "servers/audio/effects/audio_effect_amplify.h"
#include "servers/audio/effects/audio_effect_capture.h"
#include "servers/audio/effects/audio_effect_chorus.h"
#include "servers/audio/effects/audio_effect_compressor.h"
#include "servers/audio/effects/audio_effect_delay.h"
#include "servers/audio/effects/audio_effect_distortion.h"
#include "servers/audio/effects/audio_effect_eq.h"
#include "servers/audio/effects/audio_effect_filter.h"
#include "servers/audio/effects/audio_effect_limiter.h"
#include "servers/audio/effects/audio_effect_panner.h"
#include "servers/audio/effects/audio_effect_phaser.h"
#include "servers/audio/effects/audio_effect_pitch_shift.h"
#include "servers/audio/effects/audio_effect_record.h"
#include "servers/audio/effects/audio_effect_reverb.h"
#include "servers/audio/effects/audio_effect_spectrum_analyzer.h"
#include "servers/audio/effects/audio_effect_stereo_enhance.h"
#include "servers/audio/effects/audio_stream_generator.h"

// Inline because the body sits in a header: several test sources can include it without defining
// the function twice at link time.
inline void register_audio_effect_classes() {
	// A class that scripts or tests create through ClassDB belongs in a register_class call like
	// these.
	ClassDB::register_class<AudioEffectEQ>();
	ClassDB::register_class<AudioEffectFilter>();
	ClassDB::register_class<AudioEffectAmplify>();
	ClassDB::register_class<AudioEffectLowPassFilter>();
	ClassDB::register_class<AudioEffectHighPassFilter>();
	ClassDB::register_class<AudioEffectBandPassFilter>();
	ClassDB::register_class<AudioEffectNotchFilter>();
	ClassDB::register_class<AudioEffectBandLimitFilter>();
	ClassDB::register_class<AudioEffectLowShelfFilter>();
	ClassDB::register_class<AudioEffectHighShelfFilter>();
	// The three sized equalizers have no instance class of their own in this list, only
	// AudioEffectEQInstance; the filter variants above likewise have just
	// AudioEffectFilterInstance.
	ClassDB::register_class<AudioEffectEQ6>();
	ClassDB::register_class<AudioEffectEQ10>();
	ClassDB::register_class<AudioEffectEQ21>();
	ClassDB::register_class<AudioEffectDistortion>();
	ClassDB::register_class<AudioEffectStereoEnhance>();
	ClassDB::register_class<AudioEffectPanner>();
	ClassDB::register_class<AudioEffectCompressor>();
	ClassDB::register_class<AudioEffectLimiter>();
	ClassDB::register_class<AudioEffectCapture>();
	// An instance is of use only with the effect it belongs to, so it is made by that effect's
	// instance method, as TestAudioEffect does, and not by name.
	ClassDB::register_virtual_class<AudioEffectAmplifyInstance>();
	ClassDB::register_virtual_class<AudioEffectCaptureInstance>();
	ClassDB::register_virtual_class<AudioEffectCompressorInstance>();
	ClassDB::register_virtual_class<AudioEffectDistortionInstance>();
	ClassDB::register_virtual_class<AudioEffectEQInstance>();
	ClassDB::register_virtual_class<AudioEffectFilterInstance>();
	ClassDB::register_virtual_class<AudioEffectLimiterInstance>();
	ClassDB::register_virtual_class<AudioEffectPannerInstance>();
	ClassDB::register_virtual_class<AudioEffectStereoEnhanceInstance>();
	// A stream, not a bus effect, but split the same way: the generator can be created, its
	// playback can't.
	ClassDB::register_class<AudioStreamGenerator>();
	ClassDB::register_virtual_class<AudioStreamGeneratorPlayback>();
	// A second group in the same pattern, effects first and then their instances. A new effect
	// needs a line of each kind, unless it shares an instance class already listed.
	ClassDB::register_class<AudioEffectReverb>();
	ClassDB::register_class<AudioEffectChorus>();
	ClassDB::register_class<AudioEffectDelay>();
	ClassDB::register_class<AudioEffectPitchShift>();
	ClassDB::register_class<AudioEffectPhaser>();
	ClassDB::register_class<AudioEffectRecord>();
	ClassDB::register_class<AudioEffectSpectrumAnalyzer>();
	ClassDB::register_virtual_class<AudioEffectSpectrumAnalyzerInstance>();
	ClassDB::register_virtual_class<AudioEffectReverbInstance>();
	ClassDB::register_virtual_class<AudioEffectChorusInstance>();
	ClassDB::register_virtual_class<AudioEffectDelayInstance>();
	ClassDB::register_virtual_class<AudioEffectPitchShiftInstance>();
	ClassDB::register_virtual_class<AudioEffectPhaserInstance>();
	ClassDB::register_virtual_class<AudioEffectRecordInstance>();
}

#endif // ZARVO_AUDIO_EFFECT_CLASSES_H
