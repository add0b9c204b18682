/*
 * Gives a stereo signal a room reverb, with one mono processor for each side. For each mix call
 * the instance copies the effect's settings into both processors, then feeds them the left and the
 * right samples in chunks through shared mono scratch arrays. Each processor keeps its delay lines
 * and filter memories between blocks, so the tail runs on across calls. The line lengths follow
 * from the mix rate and the spread base, which are set when an instance is made, because changing
 * them empties the lines; the other settings can change from block to block.
 */
#include "servers/audio/effects/audio_effect_reverb.h"

#include <algorithm>
#include <cmath>

#include "core/class_db.h"
#include "servers/audio/effects/effect_math.h"

using namespace effect_math;

// Seconds, the floats nearest to N / 44100 for the classic frame counts.
const float ReverbProcessor::comb_tunings[MAX_COMBS] = {
	1116.0f / 44100.0f,
	1188.0f / 44100.0f,
	1277.0f / 44100.0f,
	1356.0f / 44100.0f,
	1422.0f / 44100.0f,
	1491.0f / 44100.0f,
	1557.0f / 44100.0f,
	1617.0f / 44100.0f,
};

// Also in seconds, so rebuild_lines can scale them to any rate: the first is 225 frames at 44100
// Hz and 245 at 48000 Hz.
const float ReverbProcessor::allpass_tunings[MAX_ALLPASS] = {
	225.0f / 44100.0f,
	341.0f / 44100.0f,
	441.0f / 44100.0f,
	556.0f / 44100.0f,
};

// Rounded to the nearest integer, ties to even; 0 for values that are not numbers, held
// to the 32-bit range.
static int nearest_int(double p_value) {
	return int(clamped_trunc(std::nearbyint(p_value), INT32_MIN, INT32_MAX, 0));
}

// Builds usable lines for the default 44100 Hz with no spread, so the first comb starts at 1116
// frames. The coefficients need their own call, as rebuild_lines sets lengths and positions but
// neither feedback nor damp.
ReverbProcessor::ReverbProcessor() {
	input_buffer.assign(INPUT_BUFFER_MAX_SIZE, 0.0f);
	rebuild_lines();
	update_coefficients();
}

// Works in passes over the whole block, each pass reading what the one before left in input_buffer
// or p_dst. p_dst must not overlap p_src: it is zeroed in the first pass, while p_src is read
// again for the dry part in the last.
void ReverbProcessor::process(const float *p_src, float *p_dst, int p_frames) {
	// input_buffer has room for this many frames; output frames beyond it are left unwritten, so
	// callers split longer blocks.
	if (p_frames > INPUT_BUFFER_MAX_SIZE) {
		p_frames = INPUT_BUFFER_MAX_SIZE;
	}

	// Milliseconds to frames: 150 ms at 44100 Hz gives 6615.
	int predelay_frames = nearest_int(double(predelay) / 1000.0 * double(mix_rate));
	if (predelay_frames < 10) {
		predelay_frames = 10;
	}
	// A distance of the full buffer size would land on the slot about to be written. Ten frames
	// fit in any case, as the buffer has at least 11.
	if (predelay_frames >= echo_buffer_size) {
		predelay_frames = echo_buffer_size - 1;
	}

	for (int i = 0; i < p_frames; i++) {
		// The wrap is tested before use, so between blocks the position may rest one past the end.
		if (echo_buffer_pos >= echo_buffer_size) {
			echo_buffer_pos = 0;
		}
		int read_pos = echo_buffer_pos - predelay_frames;
		while (read_pos < 0) {
			read_pos += echo_buffer_size;
		}
		// The input goes on undelayed with the echo added to it. As the sum is stored back, each
		// round is scaled again: with a feedback of 0.4 a click returns at 0.4, then at 0.16, one
		// predelay apart.
		const float in = flush_tiny(echo_buffer[read_pos] * predelay_fb + p_src[i]);
		echo_buffer[echo_buffer_pos] = in;
		input_buffer[i] = in;
		// The combs add into p_dst, so it has to start at zero.
		p_dst[i] = 0;
		echo_buffer_pos++;
	}

	if (hpf > 0) {
		// One-pole high-pass with its corner at hpf * 6000 Hz. For hpf 0.5 at 44100 Hz that is
		// 3000 Hz, with hpaux about 0.652 and hp_a about 0.826. This hp_a keeps the gain at the
		// top of the band at 1, while a constant input fades to zero.
		const float hpaux = float(std::exp(-6.283185307179586 * double(hpf) * 6000.0 / double(mix_rate)));
		const float hp_a = (1.0f + hpaux) * 0.5f;
		for (int i = 0; i < p_frames; i++) {
			const float in = input_buffer[i];
			const float out = hpaux * hpf_h2 + hp_a * in - hp_a * hpf_h1;
			hpf_h1 = in;
			hpf_h2 = out;
			input_buffer[i] = out;
		}
	}

	for (int i = 0; i < MAX_COMBS; i++) {
		Comb &c = comb[i];
		// The line is allocated for the full spread and the unused share is cut off here. With 23
		// spread frames and a size of 1139, a spread of 1 uses 1139 frames, 0.5 uses 1127 (11.5
		// rounds to 12) and 0 uses 1116.
		const int size_limit = c.size - nearest_int(double(float(c.extra_spread_frames) * (1.0f - extra_spread)));
		float *buf = c.buffer.data();
		for (int j = 0; j < p_frames; j++) {
			// Testing for greater or equal also catches a position left beyond the end when a
			// lower spread has shortened the line since the last block.
			if (c.pos >= size_limit) {
				c.pos = 0;
			}
			const float out = flush_tiny(buf[c.pos] * c.feedback);
			// A one-pole low-pass inside the loop: a larger c.damp holds on to more of the
			// previous value. The smoothed sample goes both to the output and back into the line,
			// so the sound loses more treble on each round.
			c.damp_h = (1.0f - c.damp) * out + c.damp * c.damp_h;
			buf[c.pos] = input_buffer[j] + c.damp_h;
			p_dst[j] += c.damp_h;
			c.pos++;
		}
	}

	// The stages run in series, each rewriting p_dst for the next. They smear the comb echoes in
	// time without favouring a frequency.
	for (int i = 0; i < MAX_ALLPASS; i++) {
		AllPass &a = allpass[i];
		const int size_limit = a.size - nearest_int(double(float(a.extra_spread_frames) * (1.0f - extra_spread)));
		float *buf = a.buffer.data();
		for (int j = 0; j < p_frames; j++) {
			if (a.pos >= size_limit) {
				a.pos = 0;
			}
			const float aux = buf[a.pos];
			// The slot must be updated before the output is taken, since the output uses the new
			// value. A click of 1 into an empty line gives -0.7 at once, then 1 - 0.7 * 0.7 = 0.51
			// when it comes round.
			buf[a.pos] = flush_tiny(aux * 0.7f + p_dst[j]);
			p_dst[j] = aux - buf[a.pos] * 0.7f;
			a.pos++;
		}
	}

	for (int i = 0; i < p_frames; i++) {
		p_dst[i] = (p_dst[i] * wet) * 0.6f + p_src[i] * dry;
	}
}

// Recomputes the feedback and the damping of the combs but leaves their contents alone, so it can
// be called on a running tail.
void ReverbProcessor::set_room_size(float p_size) {
	room_size = p_size;
	update_coefficients();
}

void ReverbProcessor::set_damp(float p_damp) {
	damp = p_damp;
	update_coefficients();
}

void ReverbProcessor::set_wet(float p_wet) {
	wet = p_wet;
}

void ReverbProcessor::set_dry(float p_dry) {
	dry = p_dry;
}

void ReverbProcessor::set_predelay(float p_predelay) {
	predelay = p_predelay;
}

void ReverbProcessor::set_predelay_feedback(float p_predelay_fb) {
	predelay_fb = p_predelay_fb;
}

void ReverbProcessor::set_highpass(float p_frq) {
	// Outside 0..1, a value that is not a number included, the high-pass is off or full.
	hpf = p_frq > 1.0f ? 1.0f : (p_frq > 0.0f ? p_frq : 0.0f);
}

// Empties the lines. The comb damping depends on the rate too and is refreshed by set_room_size or
// set_damp, which the instance calls ahead of processing.
void ReverbProcessor::set_mix_rate(float p_mix_rate) {
	mix_rate = p_mix_rate;
	rebuild_lines();
}

void ReverbProcessor::set_extra_spread(float p_spread) {
	// A share of the right channel's extra delay: outside 0..1 the used length of a line
	// would pass its allocated length.
	extra_spread = p_spread > 1.0f ? 1.0f : (p_spread > 0.0f ? p_spread : 0.0f);
}

// Clears the lines as well, so it belongs to setup; set_extra_spread is the one to vary while
// sound is running.
void ReverbProcessor::set_extra_spread_base(float p_sec) {
	extra_spread_base = p_sec;
	rebuild_lines();
}

void ReverbProcessor::rebuild_lines() {
	// 0.000521 s at 44100 Hz is 22.98, so 23 frames; a base of 0 makes the spread setting without
	// effect.
	const int spread_frames = nearest_int(double(extra_spread_base * mix_rate));
	for (int i = 0; i < MAX_COMBS; i++) {
		Comb &c = comb[i];
		// The floor of 5 keeps the buffer from being empty when the rate is zero or not a number.
		c.size = std::max(5, spread_frames + nearest_int(double(comb_tunings[i] * mix_rate)));
		c.buffer.assign(size_t(c.size), 0.0f);
		c.pos = 0;
		c.extra_spread_frames = spread_frames;
	}
	for (int i = 0; i < MAX_ALLPASS; i++) {
		AllPass &a = allpass[i];
		a.size = std::max(5, spread_frames + nearest_int(double(allpass_tunings[i] * mix_rate)));
		a.buffer.assign(size_t(a.size), 0.0f);
		a.pos = 0;
		a.extra_spread_frames = spread_frames;
	}
	// Half a second of predelay; a rate that gives no usable length still gets the
	// shortest predelay's room.
	echo_buffer_size = int(clamped_trunc(double(mix_rate) * 0.5 + 1.0, 11, int64_t(1) << 28, 11));
	echo_buffer.assign(size_t(echo_buffer_size), 0.0f);
	echo_buffer_pos = 0;
}

void ReverbProcessor::update_coefficients() {
	for (int i = 0; i < MAX_COMBS; i++) {
		Comb &c = comb[i];
		float feedback = room_size * 0.28f + 0.7f;
		// Written as a negated test so that a value that is not a number also ends at 0.7.
		if (!(feedback >= 0.7f)) {
			feedback = 0.7f;
		}
		// Must stay below 1 or the combs would never die away. A room size of 0.8 gives 0.924, and
		// 1 reaches this limit.
		if (feedback > 0.98f) {
			feedback = 0.98f;
		}
		c.feedback = feedback;
		const float auxdmp = damp * 0.5f + 0.5f;
		const float squared = auxdmp * auxdmp;
		// For damp 0.5 at 44100 Hz: 0.75 squared is 0.5625, the corner is 5625 Hz and the
		// coefficient about 0.449.
		c.damp = float(std::exp(-6.283185307179586 * double(squared) * 10000.0 / double(mix_rate)));
	}
}

void AudioEffectReverbInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	// Read once for both sides: a change made meanwhile must not reach one side only.
	const float predelay = base->predelay;
	const float predelay_fb = base->predelay_fb;
	const float hpf = base->hpf;
	const float room_size = base->room_size;
	const float damping = base->damping;
	const float spread = base->spread;
	const float wet = base->wet;
	const float dry = base->dry;
	for (int i = 0; i < 2; i++) {
		ReverbProcessor &r = reverb[i];
		r.set_predelay(predelay);
		r.set_predelay_feedback(predelay_fb);
		r.set_highpass(hpf);
		r.set_room_size(room_size);
		r.set_damp(damping);
		r.set_extra_spread(spread);
		r.set_wet(wet);
		r.set_dry(dry);
	}

	int offset = 0;
	while (offset < p_frame_count) {
		// The processor and the scratch arrays take 1024 frames at most: a call for 2500 frames
		// runs as 1024, 1024 and 452.
		const int to_mix = std::min(p_frame_count - offset, int(ReverbProcessor::INPUT_BUFFER_MAX_SIZE));
		for (int j = 0; j < to_mix; j++) {
			tmp_src[j] = p_src[offset + j].l;
		}
		reverb[0].process(tmp_src, tmp_dst, to_mix);
		for (int j = 0; j < to_mix; j++) {
			p_dst[offset + j].l = tmp_dst[j];
		}
		for (int j = 0; j < to_mix; j++) {
			tmp_src[j] = p_src[offset + j].r;
		}
		reverb[1].process(tmp_src, tmp_dst, to_mix);
		for (int j = 0; j < to_mix; j++) {
			p_dst[offset + j].r = tmp_dst[j];
		}
		offset += to_mix;
	}
}

// Both sides get the current mix rate, but only the right one gets a spread base. Its lines are
// thus up to 0.521 ms longer, which makes the two tails differ even for a mono input. The instance
// keeps a reference to this effect and reads later changes from it.
Ref<AudioEffectInstance> AudioEffectReverb::instance() {
	Ref<AudioEffectReverbInstance> ins;
	ins.create_new();
	const float rate = mix_rate();
	ins->reverb[0].set_mix_rate(rate);
	ins->reverb[0].set_extra_spread_base(0.0f);
	ins->reverb[1].set_mix_rate(rate);
	ins->reverb[1].set_extra_spread_base(0.000521f);
	ins->base = Ref<AudioEffectReverb>(this);
	return ins;
}

// Stored as given; the processor holds the delay between 10 frames and the length of its echo
// line.
void AudioEffectReverb::set_predelay_msec(float p_msec) {
	predelay = p_msec;
}

float AudioEffectReverb::get_predelay_msec() const {
	return predelay;
}

void AudioEffectReverb::set_predelay_feedback(float p_feedback) {
	// Kept below 1 so that the echoes die out. A value that is not a number fails both tests and
	// becomes 0.
	predelay_fb = p_feedback > 0.98f ? 0.98f : (p_feedback > 0.0f ? p_feedback : 0.0f);
}

float AudioEffectReverb::get_predelay_feedback() const {
	return predelay_fb;
}

void AudioEffectReverb::set_room_size(float p_size) {
	room_size = p_size;
}

float AudioEffectReverb::get_room_size() const {
	return room_size;
}

void AudioEffectReverb::set_damping(float p_damping) {
	damping = p_damping;
}

float AudioEffectReverb::get_damping() const {
	return damping;
}

void AudioEffectReverb::set_spread(float p_spread) {
	spread = p_spread;
}

float AudioEffectReverb::get_spread() const {
	return spread;
}

void AudioEffectReverb::set_dry(float p_dry) {
	dry = p_dry;
}

float AudioEffectReverb::get_dry() const {
	return dry;
}

void AudioEffectReverb::set_wet(float p_wet) {
	wet = p_wet;
}

float AudioEffectReverb::get_wet() const {
	return wet;
}

// Stored as given and limited in set_highpass; 1 stands for a corner at 6000 Hz.
void AudioEffectReverb::set_hpf(float p_hpf) {
	hpf = p_hpf;
}

float AudioEffectReverb::get_hpf() const {
	return hpf;
}

void AudioEffectReverb::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_predelay_msec", &AudioEffectReverb::set_predelay_msec);
	ClassDB::bind_method("get_predelay_msec", &AudioEffectReverb::get_predelay_msec);
	ClassDB::bind_method("set_predelay_feedback", &AudioEffectReverb::set_predelay_feedback);
	ClassDB::bind_method("get_predelay_feedback", &AudioEffectReverb::get_predelay_feedback);
	ClassDB::bind_method("set_room_size", &AudioEffectReverb::set_room_size);
	ClassDB::bind_method("get_room_size", &AudioEffectReverb::get_room_size);
	ClassDB::bind_method("set_damping", &AudioEffectReverb::set_damping);
	ClassDB::bind_method("get_damping", &AudioEffectReverb::get_damping);
	ClassDB::bind_method("set_spread", &AudioEffectReverb::set_spread);
	ClassDB::bind_method("get_spread", &AudioEffectReverb::get_spread);
	ClassDB::bind_method("set_dry", &AudioEffectReverb::set_dry);
	ClassDB::bind_method("get_dry", &AudioEffectReverb::get_dry);
	ClassDB::bind_method("set_wet", &AudioEffectReverb::set_wet);
	ClassDB::bind_method("get_wet", &AudioEffectReverb::get_wet);
	ClassDB::bind_method("set_hpf", &AudioEffectReverb::set_hpf);
	ClassDB::bind_method("get_hpf", &AudioEffectReverb::get_hpf);

	ClassDB::add_property_group(cls, "Predelay", "predelay_");
	// The top of the range just fits the echo line: at 44100 Hz 500 ms is 22050 frames in a buffer
	// of 22051.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "predelay_msec", PROPERTY_HINT_RANGE, "20,500,1"), "set_predelay_msec",
			"get_predelay_msec");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "predelay_feedback", PROPERTY_HINT_RANGE, "0,0.98,0.01"),
			"set_predelay_feedback", "get_predelay_feedback");
	ClassDB::add_property_group(cls, "", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "room_size", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_room_size",
			"get_room_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "damping", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_damping",
			"get_damping");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "spread", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_spread", "get_spread");
	// The property is called hipass while its accessors are named after hpf.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "hipass", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_hpf", "get_hpf");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "dry", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_dry", "get_dry");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "wet", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_wet", "get_wet");
}
