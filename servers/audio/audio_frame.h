#ifndef ZARVO_AUDIO_FRAME_H
#define ZARVO_AUDIO_FRAME_H

#include <cmath>

// One stereo sample pair, left then right. Every mix buffer and every playback's output
// is an array of them; the arithmetic stays in 32-bit floats.
struct AudioFrame {
	float l = 0.0f;
	float r = 0.0f;

	AudioFrame() {}
	AudioFrame(float p_l, float p_r) :
			l(p_l), r(p_r) {}

	AudioFrame operator+(const AudioFrame &p_o) const { return AudioFrame(l + p_o.l, r + p_o.r); }
	AudioFrame operator-(const AudioFrame &p_o) const { return AudioFrame(l - p_o.l, r - p_o.r); }
	AudioFrame operator*(const AudioFrame &p_o) const { return AudioFrame(l * p_o.l, r * p_o.r); }
	AudioFrame operator*(float p_s) const { return AudioFrame(l * p_s, r * p_s); }
	AudioFrame operator/(float p_s) const { return AudioFrame(l / p_s, r / p_s); }
	AudioFrame &operator+=(const AudioFrame &p_o) {
		l += p_o.l;
		r += p_o.r;
		return *this;
	}
	AudioFrame &operator*=(float p_s) {
		l *= p_s;
		r *= p_s;
		return *this;
	}
	bool operator==(const AudioFrame &p_o) const { return l == p_o.l && r == p_o.r; }
};

// Decibels to a linear gain and back. Both are computed in double from the 32-bit value
// and narrowed, so every caller gets the same bits.
inline float db_to_linear(float p_db) {
	return float(std::exp(double(p_db) * 0.11512925464970228));
}

inline float linear_to_db(float p_linear) {
	return float(double(std::log(p_linear)) * 8.685889638065037);
}

#endif // ZARVO_AUDIO_FRAME_H
