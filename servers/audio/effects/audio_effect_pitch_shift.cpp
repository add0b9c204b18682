#include "servers/audio/effects/audio_effect_pitch_shift.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/class_db.h"
#include "core/error_macros.h"
#include "servers/audio/effects/effect_math.h"

static const double PI = 3.141592653589793;

namespace {

constexpr int MAX_STAGES = 13;
static_assert((1 << MAX_STAGES) == SpectralPitchShifter::MAX_FRAME_LENGTH, "one table stage per frame length");

// The twiddles of every stage for one direction: stage s (m = 2^s) starts at
// complex index 2^(s-1) - 1 and holds 2^(s-1) values, each made by the float
// recurrence u = u * w from 1, exactly as a transform would make them.
struct TwiddleTable {
	float values[2 * ((1 << MAX_STAGES) - 1)];
	// The same twiddles as (-ui, ur), the second factors of a complex product, so the
	// product is two multiplications and a sum with no shuffle of the twiddle.
	float swapped[2 * ((1 << MAX_STAGES) - 1)];

	explicit TwiddleTable(float p_sign) {
		for (int s = 1; s <= MAX_STAGES; s++) {
			fill_stage(values + 2 * ((1 << (s - 1)) - 1), s, p_sign);
		}
		for (int i = 0; i < (1 << MAX_STAGES) - 1; i++) {
			swapped[2 * i] = -values[2 * i + 1];
			swapped[2 * i + 1] = values[2 * i];
		}
	}

	static void fill_stage(float *r_twiddle, int p_stage, float p_sign) {
		const int m = 1 << p_stage;
		const int half = m >> 1;
		const float angle = float(2.0 * PI / double(m));
		const float wr = cosf(angle);
		const float wi = p_sign * sinf(angle);
		float ur = 1.0f;
		float ui = 0.0f;
		for (int j = 0; j < half; j++) {
			r_twiddle[2 * j] = ur;
			r_twiddle[2 * j + 1] = ui;
			const float next_r = ur * wr - ui * wi;
			ui = ur * wi + ui * wr;
			ur = next_r;
		}
	}

	const float *stage(int p_stage) const {
		return values + 2 * ((1 << (p_stage - 1)) - 1);
	}

	const float *stage_swapped(int p_stage) const {
		return swapped + 2 * ((1 << (p_stage - 1)) - 1);
	}
};

// Visits the bit-reversal swaps of a length, as (c, r) with c < r, in the order of the
// reversed-increment loop.
template <class Visit>
void visit_reversal_pairs(int p_size, Visit p_visit) {
	for (int c = 1, r = 0; c < p_size - 1; c++) {
		int bit = p_size >> 1;
		while (r & bit) {
			r ^= bit;
			bit >>= 1;
		}
		r |= bit;
		if (c < r) {
			p_visit(c, r);
		}
	}
}

// The bit-reversal swaps of every power-of-two length up to the largest frame, as pairs
// of complex indices. Built once, on first use (a function-local static, so thread-safe).
struct BitReversalTable {
	std::vector<uint16_t> pairs;
	size_t offsets[MAX_STAGES + 2] = {};

	BitReversalTable() {
		for (int s = 1; s <= MAX_STAGES; s++) {
			offsets[s] = pairs.size();
			visit_reversal_pairs(1 << s, [this](int c, int r) {
				pairs.push_back(uint16_t(c));
				pairs.push_back(uint16_t(r));
			});
		}
		offsets[MAX_STAGES + 1] = pairs.size();
	}

	static const BitReversalTable &get() {
		static const BitReversalTable table;
		return table;
	}
};

// Bit reversal for lengths the table does not hold.
void bit_reverse_plain(float *p_buffer, int p_size) {
	visit_reversal_pairs(p_size, [p_buffer](int c, int r) {
		std::swap(p_buffer[2 * c], p_buffer[2 * r]);
		std::swap(p_buffer[2 * c + 1], p_buffer[2 * r + 1]);
	});
}

// Swaps whole complex values (8 bytes, bits moved untouched) by the table's pairs.
void bit_reverse_table(float *p_buffer, int p_stages) {
	const BitReversalTable &table = BitReversalTable::get();
	const uint16_t *pair = table.pairs.data() + table.offsets[p_stages];
	const uint16_t *end = table.pairs.data() + table.offsets[p_stages + 1];
	for (; pair != end; pair += 2) {
		float *c = p_buffer + 2 * pair[0];
		float *r = p_buffer + 2 * pair[1];
		uint64_t vc, vr;
		memcpy(&vc, c, 8);
		memcpy(&vr, r, 8);
		memcpy(c, &vr, 8);
		memcpy(r, &vc, 8);
	}
}

#if defined(__SSE2__)
// (-ui, ur) for two twiddles (ur, ui) a register.
inline __m128 swapped_negated(__m128 p_u) {
	const __m128 negate_real = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
	return _mm_xor_ps(_mm_shuffle_ps(p_u, p_u, _MM_SHUFFLE(2, 3, 0, 1)), negate_real);
}

// u * b for two complex values a register, p_u_swapped being swapped_negated(p_u):
// (br * ur - bi * ui, br * ui + bi * ur), each product rounded to float. The real lanes
// add bi * (-ui), which is -(bi * ui) to the bit, and IEEE arithmetic defines a sum with a
// negated operand as the difference (same bits, signed zeros included; only the sign of
// a NaN may differ).
inline __m128 complex_product(__m128 p_b, __m128 p_u, __m128 p_u_swapped) {
	const __m128 b_real = _mm_shuffle_ps(p_b, p_b, _MM_SHUFFLE(2, 2, 0, 0));
	const __m128 b_imag = _mm_shuffle_ps(p_b, p_b, _MM_SHUFFLE(3, 3, 1, 1));
	return _mm_add_ps(_mm_mul_ps(b_real, p_u), _mm_mul_ps(b_imag, p_u_swapped)); // br*ur - bi*ui, br*ui + bi*ur
}

inline __m128 complex_product(__m128 p_b, __m128 p_u) {
	return complex_product(p_b, p_u, swapped_negated(p_u));
}

// Stages 1 and 2 in one pass, four complex values (one group of stage 2) at a time.
// Stage 1 pairs c0 with c1 and c2 with c3, both in one register; stage 2 then pairs
// c0 with c2 and c1 with c3. Every butterfly is the scalar one: b = a - u*b, a = a + u*b.
void first_two_stages(float *p_buffer, int p_size, const float *p_twiddle1, const float *p_twiddle2) {
	const __m128 u1 = _mm_setr_ps(p_twiddle1[0], p_twiddle1[1], p_twiddle1[0], p_twiddle1[1]);
	const __m128 u2 = _mm_loadu_ps(p_twiddle2);
	const __m128 u1_swapped = swapped_negated(u1);
	const __m128 u2_swapped = swapped_negated(u2);
	for (int g = 0; g < p_size; g += 4) {
		float *p = p_buffer + 2 * g;
		const __m128 v0 = _mm_loadu_ps(p); // c0, c1
		const __m128 v1 = _mm_loadu_ps(p + 4); // c2, c3
		const __m128 a1 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 0, 1, 0)); // c0, c2
		const __m128 b1 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 2, 3, 2)); // c1, c3
		const __m128 t1 = complex_product(b1, u1, u1_swapped);
		const __m128 sum1 = _mm_add_ps(a1, t1); // c0', c2'
		const __m128 diff1 = _mm_sub_ps(a1, t1); // c1', c3'
		const __m128 a2 = _mm_shuffle_ps(sum1, diff1, _MM_SHUFFLE(1, 0, 1, 0)); // c0', c1'
		const __m128 b2 = _mm_shuffle_ps(sum1, diff1, _MM_SHUFFLE(3, 2, 3, 2)); // c2', c3'
		const __m128 t2 = complex_product(b2, u2, u2_swapped);
		_mm_storeu_ps(p + 4, _mm_sub_ps(a2, t2));
		_mm_storeu_ps(p, _mm_add_ps(a2, t2));
	}
}

// Stages s and s + 1 over one group of stage s + 1 (2m values, m = 2^s, h = m / 2), so
// each value is loaded and stored once for the two. Stage s pairs x0 with x1 and x2 with
// x3 (twiddle j); stage s + 1 pairs x0 with x2 (twiddle j) and x1 with x3 (twiddle j + h).
// The butterflies are the single stage's, in the same order for every value. Written once
// for registers of two complex values, each complex product as
// complex_product's: (br, br) * (ur, ui) + (bi, bi) * (-ui, ur), every operation rounded.
typedef float FloatPair2 __attribute__((vector_size(16)));
typedef int32_t LaneIndex4 __attribute__((vector_size(16)));

// Vectors go in and out of helpers by reference only.

// u * b as (br, br) * (ur, ui) + (bi, bi) * (-ui, ur), for every complex value of b.
template <class V, class I>
__attribute__((always_inline)) inline void complex_products_of(const V &p_b, const V &p_u, const V &p_u_swapped, V &r_product) {
#if defined(__clang__)
	if constexpr (sizeof(V) == 16) {
		r_product = __builtin_shufflevector(p_b, p_b, 0, 0, 2, 2) * p_u + __builtin_shufflevector(p_b, p_b, 1, 1, 3, 3) * p_u_swapped;
	} else {
		r_product = __builtin_shufflevector(p_b, p_b, 0, 0, 2, 2, 4, 4, 6, 6) * p_u +
				__builtin_shufflevector(p_b, p_b, 1, 1, 3, 3, 5, 5, 7, 7) * p_u_swapped;
	}
#else
	I real_lanes, imag_lanes; // each complex value's real part twice, its imaginary part twice
	for (int i = 0; i < int(sizeof(V) / sizeof(float)); i++) {
		real_lanes[i] = i & ~1;
		imag_lanes[i] = i | 1;
	}
	r_product = __builtin_shuffle(p_b, real_lanes) * p_u + __builtin_shuffle(p_b, imag_lanes) * p_u_swapped;
#endif
}

template <class V, class I>
__attribute__((always_inline)) inline void two_stages_of(float *p_group, const TwiddleTable &p_table, int p_stage, int p_h) {
	const int lanes = int(sizeof(V) / sizeof(float));
	const float *twiddle = p_table.stage(p_stage);
	const float *twiddle_swapped = p_table.stage_swapped(p_stage);
	const float *next = p_table.stage(p_stage + 1);
	const float *next_swapped = p_table.stage_swapped(p_stage + 1);
	float *x0p = p_group;
	float *x1p = p_group + 2 * p_h;
	float *x2p = p_group + 4 * p_h;
	float *x3p = p_group + 6 * p_h;
	for (int j = 0; j < 2 * p_h; j += lanes) {
		V u, u_swapped, u_next0, u_next0_swapped, u_next1, u_next1_swapped, x0, x1, x2, x3;
		memcpy(&u, twiddle + j, sizeof(V));
		memcpy(&u_swapped, twiddle_swapped + j, sizeof(V));
		memcpy(&u_next0, next + j, sizeof(V));
		memcpy(&u_next0_swapped, next_swapped + j, sizeof(V));
		memcpy(&u_next1, next + 2 * p_h + j, sizeof(V));
		memcpy(&u_next1_swapped, next_swapped + 2 * p_h + j, sizeof(V));
		memcpy(&x0, x0p + j, sizeof(V));
		memcpy(&x1, x1p + j, sizeof(V));
		memcpy(&x2, x2p + j, sizeof(V));
		memcpy(&x3, x3p + j, sizeof(V));
		V t;
		complex_products_of<V, I>(x1, u, u_swapped, t);
		x1 = x0 - t;
		x0 = x0 + t;
		complex_products_of<V, I>(x3, u, u_swapped, t);
		x3 = x2 - t;
		x2 = x2 + t;
		complex_products_of<V, I>(x2, u_next0, u_next0_swapped, t);
		x2 = x0 - t;
		x0 = x0 + t;
		complex_products_of<V, I>(x3, u_next1, u_next1_swapped, t);
		x3 = x1 - t;
		x1 = x1 + t;
		memcpy(x0p + j, &x0, sizeof(V));
		memcpy(x1p + j, &x1, sizeof(V));
		memcpy(x2p + j, &x2, sizeof(V));
		memcpy(x3p + j, &x3, sizeof(V));
	}
}

void two_stages(float *p_group, const TwiddleTable &p_table, int p_stage, int p_h) {
	two_stages_of<FloatPair2, LaneIndex4>(p_group, p_table, p_stage, p_h);
}
#endif


// One butterfly group: b = a - u * b, a = a + u * b, with u * b as
// (br * ur - bi * ui, br * ui + bi * ur), rounded operation by operation.
template <bool SWAPPED>
inline void butterflies_of(float *a, float *b, const float *p_twiddle, const float *p_swapped, int p_half) {
	(void)p_swapped;
	int j = 0;
#if defined(__SSE2__)
	const auto product = [p_twiddle, p_swapped](__m128 p_b, int p_at) {
		const __m128 u = _mm_loadu_ps(p_twiddle + p_at);
		return SWAPPED ? complex_product(p_b, u, _mm_loadu_ps(p_swapped + p_at)) : complex_product(p_b, u);
	};
	// Four butterflies an iteration, two per register, with the scalar loop's very
	// operations, so the results are the same bits.
	for (; j + 4 <= p_half; j += 4) {
		const __m128 t0 = product(_mm_loadu_ps(b + 2 * j), 2 * j);
		const __m128 t1 = product(_mm_loadu_ps(b + 2 * j + 4), 2 * j + 4);
		const __m128 a0 = _mm_loadu_ps(a + 2 * j);
		const __m128 a1 = _mm_loadu_ps(a + 2 * j + 4);
		_mm_storeu_ps(b + 2 * j, _mm_sub_ps(a0, t0));
		_mm_storeu_ps(b + 2 * j + 4, _mm_sub_ps(a1, t1));
		_mm_storeu_ps(a + 2 * j, _mm_add_ps(a0, t0));
		_mm_storeu_ps(a + 2 * j + 4, _mm_add_ps(a1, t1));
	}
	for (; j + 2 <= p_half; j += 2) {
		const __m128 t = product(_mm_loadu_ps(b + 2 * j), 2 * j);
		const __m128 av = _mm_loadu_ps(a + 2 * j);
		_mm_storeu_ps(b + 2 * j, _mm_sub_ps(av, t));
		_mm_storeu_ps(a + 2 * j, _mm_add_ps(av, t));
	}
#endif
	for (; j < p_half; j++) {
		const float tr_u = p_twiddle[2 * j];
		const float ti_u = p_twiddle[2 * j + 1];
		const float tr = b[2 * j] * tr_u - b[2 * j + 1] * ti_u;
		const float ti = b[2 * j] * ti_u + b[2 * j + 1] * tr_u;
		b[2 * j] = a[2 * j] - tr;
		b[2 * j + 1] = a[2 * j + 1] - ti;
		a[2 * j] += tr;
		a[2 * j + 1] += ti;
	}
}

// p_swapped holds the twiddles as (-ui, ur), or is null for them to be made in registers.
inline void butterflies(float *a, float *b, const float *p_twiddle, const float *p_swapped, int p_half) {
	if (p_swapped) {
		butterflies_of<true>(a, b, p_twiddle, p_swapped, p_half);
	} else {
		butterflies_of<false>(a, b, p_twiddle, nullptr, p_half);
	}
}

// What the bin loops share: the expected phase advance of bin 1 per step, the width of a
// bin in hertz and the oversampling, all in double.
struct BinConstants {
	double expct;
	double freq_per_bin;
	double osamp;
};

// One bin's true frequency from its phase advance: the deviation from the bin's own
// advance is wrapped into -pi..pi (an odd quotient moves away from zero), then scaled.
inline float analysis_frequency(double p_phase, double p_last_phase, double p_k, const BinConstants &p_c) {
	double tmp = p_phase - p_last_phase;
	tmp -= p_k * p_c.expct;
	const double quotient = tmp / PI;
	int64_t qpd = std::isfinite(quotient) ? int64_t(std::max(-9.0e18, std::min(9.0e18, quotient))) : 0;
	// Without a branch, as the parity is a coin toss: the sign mask is 0 or -1, and
	// (odd ^ mask) - mask is +odd or -odd.
	const int64_t sign_mask = qpd < 0 ? -1 : 0;
	qpd += ((qpd & 1) ^ sign_mask) - sign_mask;
	tmp -= PI * double(qpd);
	tmp = p_c.osamp * tmp / (2.0 * PI);
	return float(p_k * p_c.freq_per_bin + tmp * p_c.freq_per_bin);
}

// A running phase brought back into one cycle, [0, 2*pi), as it is stored: summed without
// end, a float phase past 2^24 radians moves in steps of 2 radians or more and the sound
// breaks up after a while of mixing. Only the cosine and sine of the phase are used, so
// the cycle it lies in does not matter. Infinities and NaNs stay as they are.
inline float wrapped_phase(double p_phase) {
	const double cycle = 2.0 * PI;
	if (!std::isfinite(p_phase)) {
		return float(p_phase);
	}
	if (p_phase < 0.0 || p_phase >= cycle) {
		p_phase -= cycle * std::floor(p_phase / cycle);
		if (p_phase < 0.0) {
			p_phase += cycle; // The quotient rounded up to the next whole cycle.
		}
	}
	const float stored = float(p_phase);
	// Just below a whole cycle, the nearest float is the one above 2*pi.
	return double(stored) >= cycle ? 0.0f : stored;
}

// One bin's phase advance at its new frequency, added to its running phase.
inline float synthesis_phase(float p_sum_phase, float p_freq, double p_k, const BinConstants &p_c) {
	double tmp = double(p_freq);
	tmp -= p_k * p_c.freq_per_bin;
	tmp /= p_c.freq_per_bin;
	tmp = 2.0 * PI * tmp / p_c.osamp;
	tmp += p_k * p_c.expct;
	return wrapped_phase(double(p_sum_phase) + tmp);
}

bool is_power_of_two(double p_value) {
	int exponent;
	return p_value > 0.0 && std::frexp(p_value, &exponent) == 0.5 && exponent < 1000;
}

#if defined(__SSE2__)
// Two floats from memory into the low lanes, and back.
inline __m128 load_two(const float *p_from) {
	return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p_from)));
}

inline void store_two(float *p_to, __m128 p_value) {
	_mm_storel_epi64(reinterpret_cast<__m128i *>(p_to), _mm_castps_si128(p_value));
}
#endif
} // namespace

void fft_in_place(float *p_buffer, int p_size, int p_sign) {
	if (p_size < 2) {
		return;
	}
	const int stages = int(std::log(double(p_size)) / std::log(2.0) + 0.5);
	const bool tabled = stages <= MAX_STAGES && p_size == (1 << stages);
	if (tabled) {
		bit_reverse_table(p_buffer, stages);
	} else {
		bit_reverse_plain(p_buffer, p_size);
	}

	// The twiddles of a stage follow the float recurrence u = u * w, offset by offset;
	// they are taken first (for the two directions, once for good) so that the
	// butterflies can run group by group, in memory order, with the very same values.
	static const TwiddleTable forward(-1.0f);
	static const TwiddleTable inverse(1.0f);
	const TwiddleTable *table = p_sign == -1 ? &forward : (p_sign == 1 ? &inverse : nullptr);
	float scratch[SpectralPitchShifter::MAX_FRAME_LENGTH];
	int s = 1;
#if defined(__SSE2__)
	if (tabled && stages >= 2) {
		float twiddle1[2];
		float twiddle2[4];
		if (table) {
			memcpy(twiddle1, table->stage(1), sizeof(twiddle1));
			memcpy(twiddle2, table->stage(2), sizeof(twiddle2));
		} else {
			TwiddleTable::fill_stage(twiddle1, 1, float(p_sign));
			TwiddleTable::fill_stage(twiddle2, 2, float(p_sign));
		}
		first_two_stages(p_buffer, p_size, twiddle1, twiddle2);
		s = 3;
		// The later stages two at a time, from the tables (a direction without a table
		// makes its twiddles one stage at a time, below).
		for (; table && s + 1 <= stages; s += 2) {
			const int m = 1 << s;
			for (int g = 0; g < p_size; g += 2 * m) {
				two_stages(p_buffer + 2 * g, *table, s, m >> 1);
			}
		}
	}
#endif
	for (; s <= stages; s++) {
		const int m = 1 << s;
		const int half = m >> 1;
		if (half > SpectralPitchShifter::MAX_FRAME_LENGTH / 2) {
			return; // beyond the largest frame the shifter and the analyzer use
		}
		const float *twiddle = table ? table->stage(s) : scratch;
		if (!table) {
			TwiddleTable::fill_stage(scratch, s, float(p_sign));
		}
		for (int g = 0; g < p_size; g += m) {
			float *a = p_buffer + 2 * g;
			butterflies(a, a + 2 * half, twiddle, table ? table->stage_swapped(s) : nullptr, half);
		}
	}
}

SpectralPitchShifter::SpectralPitchShifter() {
	memset(in_fifo, 0, sizeof(in_fifo));
	memset(out_fifo, 0, sizeof(out_fifo));
	memset(fft_workspace, 0, sizeof(fft_workspace));
	memset(last_phase, 0, sizeof(last_phase));
	memset(sum_phase, 0, sizeof(sum_phase));
	memset(output_accumulator, 0, sizeof(output_accumulator));
	memset(ana_freq, 0, sizeof(ana_freq));
	memset(ana_magn, 0, sizeof(ana_magn));
}

void SpectralPitchShifter::pitch_shift(float p_pitch_shift, int64_t p_num_samples, int64_t p_fft_frame_size, int64_t p_osamp,
		float p_sample_rate, const float *p_indata, float *p_outdata) {
	const int64_t n = p_fft_frame_size;
	const int64_t half = n / 2;
	const int64_t step = n / p_osamp;
	const double freq_per_bin = double(p_sample_rate) / double(n);
	const double expct = 2.0 * PI * double(step) / double(n);
	const int64_t in_fifo_latency = n - step;
	const BinConstants bins = { expct, freq_per_bin, double(p_osamp) };

	if (rover == 0 || rover_offset != in_fifo_latency) {
		// First use, or the overlap changed: the position restarts at the new offset, so
		// the output read below never falls before the start of its queue.
		rover = in_fifo_latency;
		rover_offset = in_fifo_latency;
	}
	uint32_t scale_bits;
	memcpy(&scale_bits, &p_pitch_shift, sizeof(scale_bits));
	if (target_half != half || target_scale_bits != scale_bits) {
		// The bin each bin moves to, kept while the scale and length stay.
		for (int64_t k = 0; k <= half; k++) {
			const float target = std::trunc(float(k) * p_pitch_shift);
			// A target outside the bins, or one that is not a number, drops the bin.
			bin_target[k] = target >= 0.0f && target <= float(half) ? int32_t(target) : -1;
		}
		target_half = half;
		target_scale_bits = scale_bits;
	}
	if (window_length != int(n)) {
		for (int64_t k = 0; k < n; k++) {
			window[k] = 0.5 - 0.5 * std::cos(2.0 * PI * double(k) / double(n));
		}
		window_length = int(n);
	}

	for (int64_t i = 0; i < p_num_samples; i++) {
		in_fifo[rover] = p_indata[2 * i];
		p_outdata[2 * i] = out_fifo[rover - in_fifo_latency];
		rover++;

		if (rover < n) {
			continue;
		}
		rover = in_fifo_latency;

		for (int64_t k = 0; k < n; k++) {
			fft_workspace[2 * k] = float(double(in_fifo[k]) * window[k]);
			fft_workspace[2 * k + 1] = 0.0f;
		}

		fft_in_place(fft_workspace, int(n), -1);

		// The library calls in loops of their own, the rest two bins at a time (each lane
		// does the single bin's operations in its order, so the results are the same).
		// The square roots beside the calls, where the divider is otherwise idle.
		for (int64_t k = 0; k <= half; k++) {
			const double real = fft_workspace[2 * k];
			const double imag = fft_workspace[2 * k + 1];
			ana_magn[k] = float(2.0 * std::sqrt(real * real + imag * imag));
			bin_phase[k] = std::atan2(imag, real);
		}
		int64_t k = 0;
#if defined(__SSE2__)
		const __m128d pi = _mm_set1_pd(PI);
		const __m128d inv_pi = _mm_set1_pd(1.0 / PI);
		const __m128d margin_scale = _mm_set1_pd(0x1p-48);
		const __m128d two_pi = _mm_set1_pd(2.0 * PI);
		const __m128d expct_v = _mm_set1_pd(bins.expct);
		const __m128d freq_per_bin_v = _mm_set1_pd(bins.freq_per_bin);
		const __m128d osamp_v = _mm_set1_pd(bins.osamp);
		const __m128d two = _mm_set1_pd(2.0);
		const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffll));
		// Quotients below 2^30 in size fit the 32-bit lanes with room for the parity step.
		const __m128d quotient_limit = _mm_set1_pd(1073741824.0);
		const __m128i one = _mm_set1_epi32(1);
		__m128d kd = _mm_set_pd(1.0, 0.0);
		for (; k + 1 <= half; k += 2, kd = _mm_add_pd(kd, two)) {
			const __m128d phase = _mm_loadu_pd(bin_phase + k);
			const __m128d last = _mm_cvtps_pd(load_two(last_phase + k));
			store_two(last_phase + k, _mm_cvtpd_ps(phase));
			__m128d tmp = _mm_sub_pd(_mm_sub_pd(phase, last), _mm_mul_pd(kd, expct_v));
			// Only the quotient's integer part is used. tmp * (1 / pi) lies within 2^-51 of
			// the rounded quotient tmp / pi, relatively; where both ends of a margin of
			// 2^-48 around it truncate alike, so does the quotient, and the division is
			// made only where they differ (the product within 16 units of an integer).
			const __m128d estimate = _mm_mul_pd(tmp, inv_pi);
			if (_mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(estimate, abs_mask), quotient_limit)) != 3) {
				// A quotient that is huge or not a number: the single bin's way.
				double last_lanes[2];
				_mm_storeu_pd(last_lanes, last);
				ana_freq[k] = analysis_frequency(bin_phase[k], last_lanes[0], double(k), bins);
				ana_freq[k + 1] = analysis_frequency(bin_phase[k + 1], last_lanes[1], double(k + 1), bins);
				continue;
			}
			const __m128d margin = _mm_mul_pd(_mm_and_pd(estimate, abs_mask), margin_scale);
			__m128i qpd = _mm_cvttpd_epi32(_mm_sub_pd(estimate, margin));
			if (_mm_movemask_epi8(_mm_cmpeq_epi32(qpd, _mm_cvttpd_epi32(_mm_add_pd(estimate, margin)))) != 0xffff) {
				qpd = _mm_cvttpd_epi32(_mm_div_pd(tmp, pi));
			}
			const __m128i sign_mask = _mm_srai_epi32(qpd, 31);
			qpd = _mm_add_epi32(qpd, _mm_sub_epi32(_mm_xor_si128(_mm_and_si128(qpd, one), sign_mask), sign_mask));
			tmp = _mm_sub_pd(tmp, _mm_mul_pd(pi, _mm_cvtepi32_pd(qpd)));
			tmp = _mm_div_pd(_mm_mul_pd(osamp_v, tmp), two_pi);
			const __m128d freq = _mm_add_pd(_mm_mul_pd(kd, freq_per_bin_v), _mm_mul_pd(tmp, freq_per_bin_v));
			store_two(ana_freq + k, _mm_cvtpd_ps(freq));
		}
#endif
		for (; k <= half; k++) {
			const double last = double(last_phase[k]);
			last_phase[k] = float(bin_phase[k]);
			ana_freq[k] = analysis_frequency(bin_phase[k], last, double(k), bins);
		}

		// Only bins 0..half are written and read below.
		memset(syn_magn, 0, size_t(half + 1) * sizeof(float));
		memset(syn_freq, 0, size_t(half + 1) * sizeof(float));
		for (k = 0; k <= half; k++) {
			const int32_t index = bin_target[k];
			if (index >= 0) {
				syn_magn[index] += ana_magn[k];
				syn_freq[index] = ana_freq[k] * p_pitch_shift;
			}
		}

		k = 0;
#if defined(__SSE2__)
		kd = _mm_set_pd(1.0, 0.0);
		// A division by a power of two and a product with its inverse round the same exact
		// value, so they give the same bits (infinities, NaNs and denormals included).
		const bool osamp_power_of_two = is_power_of_two(bins.osamp);
		const __m128d inv_osamp = _mm_set1_pd(1.0 / bins.osamp);
		for (; k + 1 <= half; k += 2, kd = _mm_add_pd(kd, two)) {
			__m128d tmp = _mm_cvtps_pd(load_two(syn_freq + k));
			tmp = _mm_sub_pd(tmp, _mm_mul_pd(kd, freq_per_bin_v));
			tmp = _mm_div_pd(tmp, freq_per_bin_v);
			tmp = _mm_mul_pd(two_pi, tmp);
			tmp = osamp_power_of_two ? _mm_mul_pd(tmp, inv_osamp) : _mm_div_pd(tmp, osamp_v);
			tmp = _mm_add_pd(tmp, _mm_mul_pd(kd, expct_v));
			// The sums leave the lanes to be wrapped as the plain loop wraps them.
			alignas(16) double sums[2];
			_mm_store_pd(sums, _mm_add_pd(_mm_cvtps_pd(load_two(sum_phase + k)), tmp));
			sum_phase[k] = wrapped_phase(sums[0]);
			sum_phase[k + 1] = wrapped_phase(sums[1]);
		}
#endif
		for (; k <= half; k++) {
			sum_phase[k] = synthesis_phase(sum_phase[k], syn_freq[k], double(k), bins);
		}
		// The cosines and sines first, so no product waits on the call that makes it.
		for (k = 0; k <= half; k++) {
			const double phase = sum_phase[k];
			bin_cos[k] = std::cos(phase);
			bin_sin[k] = std::sin(phase);
		}
		for (k = 0; k <= half; k++) {
			const double magn = syn_magn[k];
			fft_workspace[2 * k] = float(magn * bin_cos[k]);
			fft_workspace[2 * k + 1] = float(magn * bin_sin[k]);
		}

		if (n > 2) {
			memset(fft_workspace + n + 2, 0, size_t(n - 2) * sizeof(float));
		}

		fft_in_place(fft_workspace, int(n), 1);

		const double overlap_divisor = double(half) * double(p_osamp);
		if (is_power_of_two(overlap_divisor)) {
			const double inverse = 1.0 / overlap_divisor;
			for (int64_t k = 0; k < n; k++) {
				output_accumulator[k] = float(double(output_accumulator[k]) + 2.0 * window[k] * double(fft_workspace[2 * k]) * inverse);
			}
		} else {
			for (int64_t k = 0; k < n; k++) {
				output_accumulator[k] = float(double(output_accumulator[k]) + 2.0 * window[k] * double(fft_workspace[2 * k]) / overlap_divisor);
			}
		}
		memcpy(out_fifo, output_accumulator, size_t(step) * sizeof(float));
		memmove(output_accumulator, output_accumulator + step, size_t(n) * sizeof(float));
		memmove(in_fifo, in_fifo + step, size_t(in_fifo_latency) * sizeof(float));
	}
}

void AudioEffectPitchShiftInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	if (p_frame_count < 0) {
		p_frame_count = 0;
	}
	const float sample_rate = effect_math::mix_rate();
	const float pitch_scale = base->pitch_scale;
	// Fewer than 4 frames per length would not overlap enough, more than the length or
	// than 32 would step by less than a frame or cost without end.
	const int oversampling = std::max(4, std::min(base->oversampling.get(), std::min(32, fft_size)));

	const float *in_l = reinterpret_cast<const float *>(p_src);
	const float *in_r = in_l + 1;
	float *out_l = reinterpret_cast<float *>(p_dst);
	float *out_r = out_l + 1;

	shift_l.pitch_shift(pitch_scale, p_frame_count, fft_size, oversampling, sample_rate, in_l, out_l);
	shift_r.pitch_shift(pitch_scale, p_frame_count, fft_size, oversampling, sample_rate, in_r, out_r);
}

int AudioEffectPitchShift::get_fft_frame_length(int p_size) {
	static const int lengths[FFT_SIZE_MAX] = { 256, 512, 1024, 2048, 4096 };
	return p_size >= 0 && p_size < FFT_SIZE_MAX ? lengths[p_size] : 2048;
}

Ref<AudioEffectInstance> AudioEffectPitchShift::instance() {
	Ref<AudioEffectPitchShiftInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectPitchShift>(this);
	ins->fft_size = get_fft_frame_length(fft_size);
	return ins;
}

void AudioEffectPitchShift::set_pitch_scale(float p_pitch_scale) {
	ERR_FAIL_COND(p_pitch_scale <= 0.0);
	pitch_scale = p_pitch_scale;
}

float AudioEffectPitchShift::get_pitch_scale() const {
	return pitch_scale;
}

void AudioEffectPitchShift::set_oversampling(int p_oversampling) {
	ERR_FAIL_COND(p_oversampling < 4);
	oversampling = p_oversampling;
}

int AudioEffectPitchShift::get_oversampling() const {
	return oversampling;
}

void AudioEffectPitchShift::set_fft_size(FFT_Size p_fft_size) {
	ERR_FAIL_INDEX(p_fft_size, FFT_SIZE_MAX);
	fft_size = p_fft_size;
}

AudioEffectPitchShift::FFT_Size AudioEffectPitchShift::get_fft_size() const {
	return fft_size;
}

void AudioEffectPitchShift::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_pitch_scale", &AudioEffectPitchShift::set_pitch_scale);
	ClassDB::bind_method("get_pitch_scale", &AudioEffectPitchShift::get_pitch_scale);
	ClassDB::bind_method("set_oversampling", &AudioEffectPitchShift::set_oversampling);
	ClassDB::bind_method("get_oversampling", &AudioEffectPitchShift::get_oversampling);
	ClassDB::bind_method("set_fft_size", &AudioEffectPitchShift::set_fft_size);
	ClassDB::bind_method("get_fft_size", &AudioEffectPitchShift::get_fft_size);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,16,0.01"),
			"set_pitch_scale", "get_pitch_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "oversampling", PROPERTY_HINT_RANGE, "4,32,1"), "set_oversampling",
			"get_oversampling");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fft_size", PROPERTY_HINT_ENUM, "256,512,1024,2048,4096"),
			"set_fft_size", "get_fft_size");

	bind_fft_size_constants(cls);
}

void AudioEffectPitchShift::bind_fft_size_constants(const StringName &p_class) {
	ClassDB::bind_integer_constant(p_class, StringName(), "FFT_SIZE_256", FFT_SIZE_256);
	ClassDB::bind_integer_constant(p_class, StringName(), "FFT_SIZE_512", FFT_SIZE_512);
	ClassDB::bind_integer_constant(p_class, StringName(), "FFT_SIZE_1024", FFT_SIZE_1024);
	ClassDB::bind_integer_constant(p_class, StringName(), "FFT_SIZE_2048", FFT_SIZE_2048);
	ClassDB::bind_integer_constant(p_class, StringName(), "FFT_SIZE_4096", FFT_SIZE_4096);
	ClassDB::bind_integer_constant(p_class, StringName(), "FFT_SIZE_MAX", FFT_SIZE_MAX);
}
