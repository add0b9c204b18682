/*
 * Mixes the input with delayed copies of itself whose delay sweeps along a sine. process() takes
 * one snapshot of the effect's settings and passes the audio on in short runs to process_block(),
 * which stores the input in the instance's ring, writes the dry signal, then adds one voice after
 * another on top. Ring position, sweep phase and filter memory live in the instance and carry over
 * from run to run. The effect itself holds the settings, creates instances and publishes the
 * properties.
 */
#include "servers/audio/effects/audio_effect_chorus.h"

#include <algorithm>
#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "servers/audio/effects/effect_math.h"

using namespace effect_math;

// A property whose change alters which properties are listed.
static const uint32_t USAGE_UPDATE_ALL_IF_MODIFIED = 65536;

void AudioEffectChorusInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	static_assert(AudioEffectChorus::MAX_VOICES == 4, "one settings record per voice");
	Settings settings;
	settings.dry = base->dry;
	settings.wet = base->wet;
	settings.voice_count = base->voice_count;
	for (int vc = 0; vc < AudioEffectChorus::MAX_VOICES; vc++) {
		const AudioEffectChorus::Voice &v = base->voice[vc];
		// The values are matched by position, so their order must follow the fields of
		// VoiceSettings.
		settings.voice[vc] = { v.delay, v.rate, v.depth, v.level, v.cutoff, v.pan };
	}
	in_blocks(p_src, p_dst, p_frame_count, 256,
			[&](const AudioFrame *p_s, AudioFrame *p_d, int p_n) { process_block(settings, p_s, p_d, p_n); });
}

void AudioEffectChorusInstance::process_block(const Settings &p_settings, const AudioFrame *p_src, AudioFrame *p_dst,
		int p_frame_count) {
	// The input goes into the history first, the dry signal straight to the output.
	for (int i = 0; i < p_frame_count; i++) {
		// The sample is stored before p_dst is written, and the voices below read only the ring,
		// so source and destination may be the same memory.
		audio_buffer[(buffer_pos + uint32_t(i)) & buffer_mask] = p_src[i];
		p_dst[i] = p_src[i] * p_settings.dry;
	}

	const float mix_rate = effect_math::mix_rate();

	for (int vc = 0; vc < p_settings.voice_count && vc < AudioEffectChorus::MAX_VOICES; vc++) {
		const VoiceSettings &v = p_settings.voice[vc];

		const double time_to_mix = double(float(p_frame_count) / mix_rate);
		const double cycles_to_mix = time_to_mix * double(v.rate);

		uint32_t local_rb_pos = buffer_pos;
		AudioFrame *dst_buff = p_dst;
		const AudioFrame *rb_buff = audio_buffer.data();

		const float delay_float = float(double(v.delay) / 1000.0 * double(mix_rate));
		// Converts milliseconds to whole frames: 20 ms at 44100 Hz is 882.
		uint32_t delay_frames = wrap_u32(std::nearbyint(double(delay_float)));
		const float depth_frames = float(double(v.depth) / 1000.0 * double(mix_rate));
		// The phase advance per frame, in 1/65536ths of a cycle.
		const double step_real = cycles_to_mix / double(p_frame_count) * 65536.0;
		const uint64_t increment = uint64_t(clamped_trunc(std::nearbyint(step_real), INT64_MIN, INT64_MAX, 0));

		// The newer of the two frames read stays at least 9 frames behind the input.
		const uint32_t min_delay = wrap_u32(std::trunc(double(depth_frames)) + 10.0);
		if (delay_frames < min_delay) {
			delay_frames = min_delay;
		}

		// A cutoff of 0 would make c equal 1, and the filter would add its last value as a
		// constant offset. The voice is skipped instead, and its phase and filter memory stay as
		// they are.
		if (v.cutoff == 0.0f) {
			continue;
		}
		// Coefficient of a one-pole low-pass: 8000 Hz at 44100 Hz gives about 0.32, so each output
		// is 0.68 of the new sample plus 0.32 of the previous output. The two weights add up to 1,
		// which leaves steady levels unchanged.
		float c = expf(float(double(v.cutoff) * -6.283185307179586 / double(mix_rate)));
		// From this cutoff upwards the filter is off: with c at 0 the delayed sample passes
		// unaltered.
		if (v.cutoff >= float(AudioEffectChorus::MS_CUTOFF_MAX)) {
			c = 0.0f;
		}
		const float ic = 1.0f - c;

		// Wet is folded into the voice's level here, so it scales the voices and leaves the dry
		// signal alone.
		const float vol = db_to_linear(v.level) * p_settings.wet;
		const float vol_l = pan_left(vol, v.pan);
		const float vol_r = pan_right(vol, v.pan);

		uint64_t local_cycles = cycles[vc];
		AudioFrame filter = filter_h[vc];

		for (int i = 0; i < p_frame_count; i++) {
			const float phase = float(local_cycles & AudioEffectChorus::CYCLES_MASK);
			// The low 16 bits are the fraction of a cycle, and the factor is 1/65536. A counter of
			// 16384 is a quarter cycle, where the sine peaks and the delay is longest.
			const float x = float(double(phase * 0.0000152587890625f) * 2.0 * 3.141592653589793);
			const float wave_delay = depth_frames * sinf(x);
			local_cycles += increment;

			// A sweep that is not a number reads the base delay alone.
			const float whole_f = std::floor(wave_delay);
			const int64_t whole = clamped_trunc(double(whole_f), INT32_MIN, INT32_MAX, 0);
			// Since whole is rounded down, the fraction stays at or above zero for negative sweeps
			// too: -2.3 splits into -3 and 0.7.
			const float frac = wave_delay - float(whole);

			// Unsigned arithmetic may wrap below zero here. The mask still finds the right slot,
			// because the ring length is a power of two and so divides 2^32.
			const uint32_t pos = local_rb_pos - delay_frames + uint32_t(i) - uint32_t(whole);
			const AudioFrame a = rb_buff[pos & buffer_mask];
			// One frame older than a. A larger fraction means a longer delay, so it leans towards
			// this one.
			const AudioFrame o = rb_buff[(pos - 1) & buffer_mask];
			AudioFrame val;
			val.l = a.l + (o.l - a.l) * frac;
			val.r = a.r + (o.r - a.r) * frac;

			filter.l = val.l * ic + filter.l * c;
			filter.r = val.r * ic + filter.r * c;

			dst_buff[i].l += filter.l * vol_l;
			dst_buff[i].r += filter.r * vol_r;
		}

		filter_h[vc] = filter;
		// The counter moves by the block's rounded advance, not by the per-frame steps.
		const float advance = float(65536.0 * cycles_to_mix);
		// At 0.8 Hz and 44100 Hz the step of 1.19 rounds to 1, so 256 frames would add only 256.
		// The block's own advance is 304, which keeps the sweep close to the set rate over time.
		cycles[vc] += uint64_t(int64_t(int32_t(clamped_trunc(double(std::nearbyint(advance)), INT32_MIN, INT32_MAX, 0))));
	}

	// Advanced once, after the last voice, because every voice reads relative to the same start.
	// It is never reduced to the ring's length; the mask does that at each use.
	buffer_pos += uint32_t(p_frame_count);
}

Ref<AudioEffectInstance> AudioEffectChorus::instance() {
	Ref<AudioEffectChorusInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectChorus>(this);

	// The ring has to outlast the longest read. At 44100 Hz, 0.24 s is 10584 frames, while a 50 ms
	// delay plus 20 ms depth reaches back 3087, with up to 256 more for the run just stored.
	const float ring_frames = mix_rate() * 0.24f;
	const uint32_t length = ring_length_above(clamped_trunc(double(ring_frames), 0, int64_t(1) << 30, 0));
	ins->audio_buffer.assign(length, AudioFrame());
	ins->buffer_mask = length - 1;
	ins->buffer_pos = 0;
	for (int i = 0; i < MAX_VOICES; i++) {
		ins->cycles[i] = 0;
		ins->filter_h[i] = AudioFrame();
	}
	return ins;
}

void AudioEffectChorus::validate_property(PropertyInfo &p_property) const {
	const String name = p_property.name;
	if (!name.begins_with("voice/")) {
		return;
	}
	// Six is the length of "voice/". For "voice/3/rate_hz" the text up to the next slash is "3",
	// and with two voices in use that property's usage is cleared. Its stored value is untouched.
	const int end = name.find("/", 6);
	const int voice_idx = name.substr(6, end < 0 ? -1 : end - 6).to_int();
	if (voice_idx > voice_count) {
		p_property.usage = 0;
	}
}

void AudioEffectChorus::set_voice_count(int p_voices) {
	// A count outside 1 to 4 is refused and the old one kept.
	ERR_FAIL_COND(p_voices < 1 || p_voices > MAX_VOICES);
	voice_count = p_voices;
}

int AudioEffectChorus::get_voice_count() const {
	return voice_count;
}

void AudioEffectChorus::set_voice_delay_ms(int p_voice, float p_delay_ms) {
	// Voices are indexed from 0 here, though property names count from 1. A bad index changes
	// nothing, and the matching getters return 0 for one.
	ERR_FAIL_INDEX(p_voice, MAX_VOICES);
	voice[p_voice].delay = p_delay_ms;
}

float AudioEffectChorus::get_voice_delay_ms(int p_voice) const {
	ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
	return voice[p_voice].delay;
}

void AudioEffectChorus::set_voice_rate_hz(int p_voice, float p_rate_hz) {
	ERR_FAIL_INDEX(p_voice, MAX_VOICES);
	voice[p_voice].rate = p_rate_hz;
}

float AudioEffectChorus::get_voice_rate_hz(int p_voice) const {
	ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
	return voice[p_voice].rate;
}

void AudioEffectChorus::set_voice_depth_ms(int p_voice, float p_depth_ms) {
	ERR_FAIL_INDEX(p_voice, MAX_VOICES);
	voice[p_voice].depth = p_depth_ms;
}

float AudioEffectChorus::get_voice_depth_ms(int p_voice) const {
	ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
	return voice[p_voice].depth;
}

void AudioEffectChorus::set_voice_level_db(int p_voice, float p_level_db) {
	ERR_FAIL_INDEX(p_voice, MAX_VOICES);
	voice[p_voice].level = p_level_db;
}

float AudioEffectChorus::get_voice_level_db(int p_voice) const {
	ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
	return voice[p_voice].level;
}

void AudioEffectChorus::set_voice_cutoff_hz(int p_voice, float p_cutoff_hz) {
	ERR_FAIL_INDEX(p_voice, MAX_VOICES);
	voice[p_voice].cutoff = p_cutoff_hz;
}

float AudioEffectChorus::get_voice_cutoff_hz(int p_voice) const {
	ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
	return voice[p_voice].cutoff;
}

void AudioEffectChorus::set_voice_pan(int p_voice, float p_pan) {
	ERR_FAIL_INDEX(p_voice, MAX_VOICES);
	voice[p_voice].pan = p_pan;
}

float AudioEffectChorus::get_voice_pan(int p_voice) const {
	ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
	return voice[p_voice].pan;
}

void AudioEffectChorus::set_wet(float p_amount) {
	wet = p_amount;
}

float AudioEffectChorus::get_wet() const {
	return wet;
}

void AudioEffectChorus::set_dry(float p_amount) {
	dry = p_amount;
}

float AudioEffectChorus::get_dry() const {
	return dry;
}

void AudioEffectChorus::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_voice_count", &AudioEffectChorus::set_voice_count);
	ClassDB::bind_method("get_voice_count", &AudioEffectChorus::get_voice_count);
	ClassDB::bind_method("set_voice_delay_ms", &AudioEffectChorus::set_voice_delay_ms);
	ClassDB::bind_method("get_voice_delay_ms", &AudioEffectChorus::get_voice_delay_ms);
	ClassDB::bind_method("set_voice_rate_hz", &AudioEffectChorus::set_voice_rate_hz);
	ClassDB::bind_method("get_voice_rate_hz", &AudioEffectChorus::get_voice_rate_hz);
	ClassDB::bind_method("set_voice_depth_ms", &AudioEffectChorus::set_voice_depth_ms);
	ClassDB::bind_method("get_voice_depth_ms", &AudioEffectChorus::get_voice_depth_ms);
	ClassDB::bind_method("set_voice_level_db", &AudioEffectChorus::set_voice_level_db);
	ClassDB::bind_method("get_voice_level_db", &AudioEffectChorus::get_voice_level_db);
	ClassDB::bind_method("set_voice_cutoff_hz", &AudioEffectChorus::set_voice_cutoff_hz);
	ClassDB::bind_method("get_voice_cutoff_hz", &AudioEffectChorus::get_voice_cutoff_hz);
	ClassDB::bind_method("set_voice_pan", &AudioEffectChorus::set_voice_pan);
	ClassDB::bind_method("get_voice_pan", &AudioEffectChorus::get_voice_pan);
	ClassDB::bind_method("set_wet", &AudioEffectChorus::set_wet);
	ClassDB::bind_method("get_wet", &AudioEffectChorus::get_wet);
	ClassDB::bind_method("set_dry", &AudioEffectChorus::set_dry);
	ClassDB::bind_method("get_dry", &AudioEffectChorus::get_dry);

	// validate_property() depends on this count, so a change has to refresh the property list.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "voice_count", PROPERTY_HINT_RANGE, "1,4,1",
					PROPERTY_USAGE_DEFAULT | USAGE_UPDATE_ALL_IF_MODIFIED),
			"set_voice_count", "get_voice_count");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "dry", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_dry", "get_dry");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "wet", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_wet", "get_wet");

	for (int i = 0; i < MAX_VOICES; i++) {
		// The name carries i + 1 while the accessors receive i: "voice/1/delay_ms" reaches
		// set_voice_delay_ms() with voice 0.
		const String prefix = "voice/" + String::num(i + 1) + "/";
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, prefix + "delay_ms", PROPERTY_HINT_RANGE, "0,50,0.01"),
				"set_voice_delay_ms", "get_voice_delay_ms", i);
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, prefix + "rate_hz", PROPERTY_HINT_RANGE, "0.1,20,0.1"),
				"set_voice_rate_hz", "get_voice_rate_hz", i);
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, prefix + "depth_ms", PROPERTY_HINT_RANGE, "0,20,0.01"),
				"set_voice_depth_ms", "get_voice_depth_ms", i);
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, prefix + "level_db", PROPERTY_HINT_RANGE, "-60,24,0.1"),
				"set_voice_level_db", "get_voice_level_db", i);
		// The range runs past MS_CUTOFF_MAX; settings from 16000 up all sound the same, with the
		// filter off.
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, prefix + "cutoff_hz", PROPERTY_HINT_RANGE, "1,20500,1"),
				"set_voice_cutoff_hz", "get_voice_cutoff_hz", i);
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, prefix + "pan", PROPERTY_HINT_RANGE, "-1,1,0.01"),
				"set_voice_pan", "get_voice_pan", i);
	}
}
