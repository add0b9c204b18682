/*
 * Mixes the input with two panned echoes of itself and with a loop that repeats the whole mix
 * through a low-pass. Each call to process copies the effect's parameters, then passes the buffers
 * on in runs to process_block, which does the sample work. The input history, the feedback line,
 * their positions and the filter memory live in the instance and carry over from run to run and
 * from call to call, so runs must be handled in time order. The effect's instance() has to size
 * both lines before the first frame, because process_block indexes them without checking that they
 * exist.
 */
#include "servers/audio/effects/audio_effect_delay.h"

#include <algorithm>
#include <cmath>

#include "core/class_db.h"
#include "servers/audio/effects/effect_math.h"

using namespace effect_math;

void AudioEffectDelayInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	// The values are matched to the fields of Settings by position alone. Most are floats, so two
	// swapped entries would still compile; keep this list and the struct in the same order.
	const Settings settings = { base->dry, base->tap_1_active, base->tap_1_delay_ms, base->tap_1_level, base->tap_1_pan,
		base->tap_2_active, base->tap_2_delay_ms, base->tap_2_level, base->tap_2_pan, base->feedback_active,
		base->feedback_delay_ms, base->feedback_level, base->feedback_lowpass };
	// Gains, delays and the filter coefficient are worked out again for each run, but from the
	// same settings, so a setter called meanwhile takes effect at the next call.
	in_blocks(p_src, p_dst, p_frame_count, 256,
			[&](const AudioFrame *p_s, AudioFrame *p_d, int p_n) { process_block(settings, p_s, p_d, p_n); });
}

void AudioEffectDelayInstance::process_block(const Settings &p_settings, const AudioFrame *p_src, AudioFrame *p_dst,
		int p_frame_count) {
	const float main_level = p_settings.dry;
	const float mix_rate = effect_math::mix_rate();

	// An inactive tap is still read below but weighted by 0, which keeps branches out of the
	// sample loop. A level of -6 dB gives a factor of about 0.501.
	const float tap1_vol = p_settings.tap_1_active ? db_to_linear(p_settings.tap_1_level) : 0.0f;
	const float tap2_vol = p_settings.tap_2_active ? db_to_linear(p_settings.tap_2_level) : 0.0f;
	// Switching feedback off only stops new signal from entering the line. What it already holds
	// is still added to the output, so the last repeats play out.
	const float feedback_vol = p_settings.feedback_active ? db_to_linear(p_settings.feedback_level) : 0.0f;

	// Delays are truncated, not rounded, and taken modulo the ring through the mask.
	const uint32_t tap1_frames = wrap_u32(std::trunc(double(p_settings.tap_1_delay_ms) / 1000.0 * double(mix_rate)));
	// At 48000 Hz a delay of 500 ms becomes 24000, so the tap reads the frame written 24000 frames
	// earlier.
	const uint32_t tap2_frames = wrap_u32(std::trunc(double(p_settings.tap_2_delay_ms) / 1000.0 * double(mix_rate)));
	// The feedback index walks up to df - 1, so df stays inside the line.
	const uint32_t feedback_frames = uint32_t(clamped_trunc(double(p_settings.feedback_delay_ms) / 1000.0 * double(mix_rate), 0,
			int64_t(feedback_line.size()) - 1, 0));

	// Level and pan are folded into one factor per side here, leaving a single multiplication per
	// tap and side in the loop.
	const float tap1_l = pan_left(tap1_vol, p_settings.tap_1_pan);
	const float tap1_r = pan_right(tap1_vol, p_settings.tap_1_pan);
	const float tap2_l = pan_left(tap2_vol, p_settings.tap_2_pan);
	const float tap2_r = pan_right(tap2_vol, p_settings.tap_2_pan);

	// One-pole low-pass coefficient, exp(-2 * pi * cutoff / rate). A cutoff of 16000 Hz at 48000
	// Hz gives about 0.123, so 0.877 of each new value passes; a lower cutoff moves the
	// coefficient towards 1 and darkens the repeats.
	const float lpf_c = expf(float(double(p_settings.feedback_lowpass) * -6.283185307179586 / double(mix_rate)));
	const float lpf_ic = 1.0f - lpf_c;

	AudioFrame *rb = ring.data();
	AudioFrame *fb = feedback_line.data();
	const uint32_t p = write_index;

	for (int i = 0; i < p_frame_count; i++) {
		// Unsigned arithmetic may wrap here and in the subtractions below. The ring length is a
		// power of two and so divides 2^32, which leaves the masked position correct across the
		// wrap.
		const uint32_t at = p + uint32_t(i);
		// The input is stored before the taps are read, so a tap with a delay of 0 gets the
		// current frame and not one from a full ring ago.
		rb[at & ring_mask] = p_src[i];
		const AudioFrame t1 = rb[(at - tap1_frames) & ring_mask];
		const AudioFrame t2 = rb[(at - tap2_frames) & ring_mask];
		// Read before the slot is overwritten further down: it holds what was stored one feedback
		// period ago.
		const AudioFrame q = fb[feedback_index];

		AudioFrame out;
		// The feedback signal enters at full weight, since its level was applied when it was
		// stored. Pan does not apply to it.
		out.l = p_src[i].l * main_level + t1.l * tap1_l + t2.l * tap2_l + q.l;
		out.r = p_src[i].r * main_level + t1.r * tap1_r + t2.r * tap2_r + q.r;

		// The complete output goes back into the loop, dry signal and taps included, so each
		// repeat is attenuated and filtered once more. The two coefficients add up to 1, which
		// leaves the feedback level as the loop gain for low frequencies.
		lowpass_memory.l = lowpass_memory.l * lpf_c + out.l * feedback_vol * lpf_ic;
		lowpass_memory.r = lowpass_memory.r * lpf_c + out.r * feedback_vol * lpf_ic;
		lowpass_memory.l = flush_tiny(lowpass_memory.l);
		lowpass_memory.r = flush_tiny(lowpass_memory.r);
		fb[feedback_index] = lowpass_memory;

		p_dst[i] = out;

		feedback_index++;
		// The index runs from 0 to feedback_frames - 1, so a slot is read again exactly that many
		// frames after it was written. A count of 0 acts like 1. When the delay is shortened below
		// the current index, the test brings the index back to 0 after the next frame.
		if (feedback_index >= feedback_frames) {
			feedback_index = 0;
		}
	}
	// Advanced once per run, because the loop addresses its frames as p + i. It is never masked
	// here, only at each access.
	write_index += uint32_t(p_frame_count);
}

Ref<AudioEffectInstance> AudioEffectDelay::instance() {
	Ref<AudioEffectDelayInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectDelay>(this);

	// Room for 3.1 seconds, about 148800 frames at 48000 Hz, well above the 72000 frames of the
	// longest delay the properties offer.
	const float frames = mix_rate() * 3.1f;
	const uint32_t length = ring_length_above(clamped_trunc(double(frames), 0, int64_t(1) << 30, 0));
	ins->ring.assign(length, AudioFrame());
	ins->feedback_line.assign(length, AudioFrame());
	// Masking equals modulo only for a power of two, so this has to change together with the
	// length of the ring.
	ins->ring_mask = length - 1;
	ins->write_index = 0;
	ins->feedback_index = 0;
	return ins;
}

// This setter and those below store the value as given. process_block keeps the accesses inside
// the buffers, through the mask for the taps and a clamp for the feedback.
void AudioEffectDelay::set_dry(float p_dry) {
	dry = p_dry;
}

float AudioEffectDelay::get_dry() const {
	return dry;
}

void AudioEffectDelay::set_tap1_active(bool p_active) {
	tap_1_active = p_active;
}

bool AudioEffectDelay::is_tap1_active() const {
	return tap_1_active;
}

void AudioEffectDelay::set_tap1_delay_ms(float p_delay_ms) {
	tap_1_delay_ms = p_delay_ms;
}

float AudioEffectDelay::get_tap1_delay_ms() const {
	return tap_1_delay_ms;
}

void AudioEffectDelay::set_tap1_level_db(float p_level_db) {
	tap_1_level = p_level_db;
}

float AudioEffectDelay::get_tap1_level_db() const {
	return tap_1_level;
}

void AudioEffectDelay::set_tap1_pan(float p_pan) {
	tap_1_pan = p_pan;
}

float AudioEffectDelay::get_tap1_pan() const {
	return tap_1_pan;
}

void AudioEffectDelay::set_tap2_active(bool p_active) {
	tap_2_active = p_active;
}

bool AudioEffectDelay::is_tap2_active() const {
	return tap_2_active;
}

void AudioEffectDelay::set_tap2_delay_ms(float p_delay_ms) {
	tap_2_delay_ms = p_delay_ms;
}

float AudioEffectDelay::get_tap2_delay_ms() const {
	return tap_2_delay_ms;
}

void AudioEffectDelay::set_tap2_level_db(float p_level_db) {
	tap_2_level = p_level_db;
}

float AudioEffectDelay::get_tap2_level_db() const {
	return tap_2_level;
}

void AudioEffectDelay::set_tap2_pan(float p_pan) {
	tap_2_pan = p_pan;
}

float AudioEffectDelay::get_tap2_pan() const {
	return tap_2_pan;
}

void AudioEffectDelay::set_feedback_active(bool p_active) {
	feedback_active = p_active;
}

bool AudioEffectDelay::is_feedback_active() const {
	return feedback_active;
}

void AudioEffectDelay::set_feedback_delay_ms(float p_delay_ms) {
	feedback_delay_ms = p_delay_ms;
}

float AudioEffectDelay::get_feedback_delay_ms() const {
	return feedback_delay_ms;
}

void AudioEffectDelay::set_feedback_level_db(float p_level_db) {
	feedback_level = p_level_db;
}

float AudioEffectDelay::get_feedback_level_db() const {
	return feedback_level;
}

void AudioEffectDelay::set_feedback_lowpass(float p_lowpass) {
	feedback_lowpass = p_lowpass;
}

float AudioEffectDelay::get_feedback_lowpass() const {
	return feedback_lowpass;
}

void AudioEffectDelay::register_methods() {
	const StringName cls = get_class_static();
	// The properties further down refer to their accessors by these strings, so a renamed method
	// has to be changed in both places.
	ClassDB::bind_method("set_dry", &AudioEffectDelay::set_dry);
	ClassDB::bind_method("get_dry", &AudioEffectDelay::get_dry);
	ClassDB::bind_method("set_tap1_active", &AudioEffectDelay::set_tap1_active);
	ClassDB::bind_method("is_tap1_active", &AudioEffectDelay::is_tap1_active);
	ClassDB::bind_method("set_tap1_delay_ms", &AudioEffectDelay::set_tap1_delay_ms);
	ClassDB::bind_method("get_tap1_delay_ms", &AudioEffectDelay::get_tap1_delay_ms);
	ClassDB::bind_method("set_tap1_level_db", &AudioEffectDelay::set_tap1_level_db);
	ClassDB::bind_method("get_tap1_level_db", &AudioEffectDelay::get_tap1_level_db);
	ClassDB::bind_method("set_tap1_pan", &AudioEffectDelay::set_tap1_pan);
	ClassDB::bind_method("get_tap1_pan", &AudioEffectDelay::get_tap1_pan);
	ClassDB::bind_method("set_tap2_active", &AudioEffectDelay::set_tap2_active);
	ClassDB::bind_method("is_tap2_active", &AudioEffectDelay::is_tap2_active);
	ClassDB::bind_method("set_tap2_delay_ms", &AudioEffectDelay::set_tap2_delay_ms);
	ClassDB::bind_method("get_tap2_delay_ms", &AudioEffectDelay::get_tap2_delay_ms);
	ClassDB::bind_method("set_tap2_level_db", &AudioEffectDelay::set_tap2_level_db);
	ClassDB::bind_method("get_tap2_level_db", &AudioEffectDelay::get_tap2_level_db);
	ClassDB::bind_method("set_tap2_pan", &AudioEffectDelay::set_tap2_pan);
	ClassDB::bind_method("get_tap2_pan", &AudioEffectDelay::get_tap2_pan);
	ClassDB::bind_method("set_feedback_active", &AudioEffectDelay::set_feedback_active);
	ClassDB::bind_method("is_feedback_active", &AudioEffectDelay::is_feedback_active);
	ClassDB::bind_method("set_feedback_delay_ms", &AudioEffectDelay::set_feedback_delay_ms);
	ClassDB::bind_method("get_feedback_delay_ms", &AudioEffectDelay::get_feedback_delay_ms);
	ClassDB::bind_method("set_feedback_level_db", &AudioEffectDelay::set_feedback_level_db);
	ClassDB::bind_method("get_feedback_level_db", &AudioEffectDelay::get_feedback_level_db);
	ClassDB::bind_method("set_feedback_lowpass", &AudioEffectDelay::set_feedback_lowpass);
	ClassDB::bind_method("get_feedback_lowpass", &AudioEffectDelay::get_feedback_lowpass);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "dry", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_dry", "get_dry");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "tap1/active"), "set_tap1_active", "is_tap1_active");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "tap1/delay_ms", PROPERTY_HINT_RANGE, "0,1500,1"), "set_tap1_delay_ms",
			"get_tap1_delay_ms");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "tap1/level_db", PROPERTY_HINT_RANGE, "-60,0,0.01"), "set_tap1_level_db",
			"get_tap1_level_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "tap1/pan", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_tap1_pan",
			"get_tap1_pan");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "tap2/active"), "set_tap2_active", "is_tap2_active");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "tap2/delay_ms", PROPERTY_HINT_RANGE, "0,1500,1"), "set_tap2_delay_ms",
			"get_tap2_delay_ms");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "tap2/level_db", PROPERTY_HINT_RANGE, "-60,0,0.01"), "set_tap2_level_db",
			"get_tap2_level_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "tap2/pan", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_tap2_pan",
			"get_tap2_pan");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "feedback/active"), "set_feedback_active", "is_feedback_active");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "feedback/delay_ms", PROPERTY_HINT_RANGE, "0,1500,1"),
			"set_feedback_delay_ms", "get_feedback_delay_ms");
	// The upper end of 0 dB is a loop gain of 1; within this range the repeats do not grow.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "feedback/level_db", PROPERTY_HINT_RANGE, "-60,0,0.01"),
			"set_feedback_level_db", "get_feedback_level_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "feedback/lowpass", PROPERTY_HINT_RANGE, "1,16000,1"),
			"set_feedback_lowpass", "get_feedback_lowpass");
}
