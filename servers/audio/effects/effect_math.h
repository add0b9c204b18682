#ifndef ZARVO_EFFECT_MATH_H
#define ZARVO_EFFECT_MATH_H

// Conversions the time-based effects share. Parameters are stored unchecked, so a delay
// or position computed from them can be huge, negative or not a number; these turn such
// values into ring offsets without undefined conversions.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "servers/audio_server.h"

namespace effect_math {

inline float mix_rate() {
	return AudioServer::get_singleton() ? AudioServer::get_singleton()->get_mix_rate() : 44100.0f;
}

// An already integral value taken modulo 2^32, as the ring counters wrap; 0 when it is
// not finite.
inline uint32_t wrap_u32(double p_value) {
	if (!std::isfinite(p_value)) {
		return 0;
	}
	double wrapped = std::fmod(p_value, 4294967296.0);
	if (wrapped < 0.0) {
		wrapped += 4294967296.0;
	}
	return uint32_t(wrapped);
}

// Truncation toward zero into [p_min, p_max]; p_nan when the value is not a number.
inline int64_t clamped_trunc(double p_value, int64_t p_min, int64_t p_max, int64_t p_nan) {
	if (std::isnan(p_value)) {
		return p_nan;
	}
	if (p_value <= double(p_min)) {
		return p_min;
	}
	if (p_value >= double(p_max)) {
		return p_max;
	}
	return int64_t(p_value);
}

// The smallest power of two strictly greater than p_frames; 1 for p_frames below 1.
inline uint32_t ring_length_above(int64_t p_frames) {
	uint32_t length = 1;
	while (p_frames >= 1 && int64_t(length) <= p_frames && length < (1u << 31)) {
		length <<= 1;
	}
	return length;
}

// Tiny values (biased exponent below 16, zeros and denormals included) become exactly 0,
// so recirculating paths never run on denormals.
inline float flush_tiny(float p_value) {
	uint32_t bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return ((bits >> 23) & 0xff) < 16 ? 0.0f : p_value;
}

// G times (1 -+ pan) held to 0..1, in double and narrowed.
inline float pan_left(float p_gain, float p_pan) {
	double f = 1.0 - double(p_pan);
	f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
	return float(double(p_gain) * f);
}

inline float pan_right(float p_gain, float p_pan) {
	double f = 1.0 + double(p_pan);
	f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
	return float(double(p_gain) * f);
}

// Runs p_process over successive runs of at most p_block frames, so that parameters read
// once per run never cover more than p_block frames.
template <class F>
inline void in_blocks(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count, int p_block, F p_process) {
	while (p_frame_count > 0) {
		const int block = p_frame_count < p_block ? p_frame_count : p_block;
		p_process(p_src, p_dst, block);
		p_frame_count -= block;
		p_src += block;
		p_dst += block;
	}
}

} // namespace effect_math

#endif // ZARVO_EFFECT_MATH_H
