/*
 * Turns a preset list of centre frequencies into one band-pass filter per frequency. set_preset
 * chooses the list and set_mix_rate the sample rate; both end by recomputing every band, so they
 * may come in either order. get_band_processor hands out copies, so filters taken earlier keep
 * their old coefficients after a change and must be fetched again.
 */
#include "servers/audio/effects/eq.h"

#include <cmath>

#include "core/error_macros.h"

static const double LN2 = 0.6931471805599453;
static const double TWO_PI = 6.283185307179586;

// A neighbour's octave position, its logarithm in float.
static inline double neighbour_log2(float p_freq) {
	return double(std::log(p_freq)) / LN2;
}

// A band's width in octaves is the distance to its neighbours, so the list must ascend and, unless
// empty, hold at least two bands: the first reads band[1].
void EQBandSet::recalculate_band_coefficients() {
	const int n = int(band.size());
	for (int i = 0; i < n; i++) {
		const double frq = band[size_t(i)].freq;
		const double own_log2 = std::log(frq) / LN2;
		double octave_size;
		if (i == 0) {
			octave_size = neighbour_log2(band[1].freq) - own_log2;
		} else if (i == n - 1) {
			octave_size = own_log2 - neighbour_log2(band[size_t(i - 1)].freq);
		} else {
			const double prev = own_log2 - neighbour_log2(band[size_t(i - 1)].freq);
			const double next = neighbour_log2(band[size_t(i + 1)].freq) - own_log2;
			octave_size = (prev + next) * 0.5;
		}
		// The lower edge lies half the width below the centre. For 1000 Hz between 320 and 3200
		// the mean distance is about 1.66 octaves, which puts the edge near 562 Hz.
		const double frq_l = std::round(frq / std::pow(2.0, octave_size * 0.5));

		const double side_gain2 = 0.5000000000000001; // the double square of sqrt(0.5)
		const double th = TWO_PI * frq / double(mix_rate);
		const double th_l = frq_l * TWO_PI / double(mix_rate);
		const double c2a = side_gain2 * std::pow(std::cos(th), 2.0) - 1.0000000000000002 * std::cos(th_l) * std::cos(th) +
				side_gain2 - std::pow(std::sin(th_l), 2.0);
		const double c2b = 1.0000000000000002 * std::pow(std::cos(th_l), 2.0) + side_gain2 * std::pow(std::cos(th), 2.0) -
				1.0000000000000002 * std::cos(th_l) * std::cos(th) - side_gain2 + std::pow(std::sin(th_l), 2.0);
		const double c2c = 0.12500000000000003 * std::pow(std::cos(th), 2.0) -
				0.25000000000000006 * std::cos(th_l) * std::cos(th) + 0.12500000000000003 - 0.25 * std::pow(std::sin(th_l), 2.0);

		const double d = c2b * c2b - 4.0 * c2a * c2c;
		// Without a real root the band keeps the coefficients it had: zeros right after
		// set_preset, with which the filter returns 0.
		const int roots = (2.0 * c2a == 0.0 || d < 0.0) ? 0 : 1;
		ERR_CONTINUE(roots == 0);

		const double r1 = (std::sqrt(d) - c2b) / (2.0 * c2a);
		// These make c1 = (1 - c2) / 2 and c3 = (1 + c2) cos(th), which gives a gain of 1 at the
		// centre frequency whatever the width.
		band[size_t(i)].c1 = float(2.0 * ((0.5 - r1) / 2.0));
		band[size_t(i)].c2 = float(2.0 * r1);
		band[size_t(i)].c3 = float(2.0 * (0.5 + r1) * std::cos(th));
	}
}

void EQBandSet::set_mix_rate(float p_mix_rate) {
	mix_rate = p_mix_rate;
	recalculate_band_coefficients();
}

int EQBandSet::get_band_count() const {
	return int(band.size());
}

float EQBandSet::get_band_frequency(int p_band) const {
	if (p_band < 0 || p_band >= int(band.size())) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_band, int64_t(band.size()), "p_band", "band.size()");
		return 0.0f;
	}
	return band[size_t(p_band)].freq;
}

void EQBandSet::set_preset(int p_preset) {
	static const double preset_6[] = { 32, 100, 320, 1000, 3200, 10000 };
	static const double preset_8[] = { 32, 72, 192, 512, 1200, 3000, 7500, 16000 };
	static const double preset_10[] = { 31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000 };
	static const double preset_21[] = { 22, 32, 44, 63, 90, 125, 175, 250, 350, 500, 700, 1000, 1400, 2000, 2800, 4000,
		5600, 8000, 11000, 16000, 22000 };
	const double *list = preset_6;
	size_t count = 6;
	switch (p_preset) {
		case BAND_PRESET_8:
			list = preset_8;
			count = 8;
			break;
		case BAND_PRESET_10:
			list = preset_10;
			count = 10;
			break;
		case BAND_PRESET_21:
			list = preset_21;
			count = 21;
			break;
		// Unknown values get the six bands too.
		default:
			break;
	}
	band.clear();
	for (size_t i = 0; i < count; i++) {
		Band b;
		b.freq = float(list[i]);
		band.push_back(b);
	}
	recalculate_band_coefficients();
}

EQBandSet::BandProcessor EQBandSet::get_band_processor(int p_band) const {
	// The copy starts with a zero history. For a bad index its coefficients stay zero as well, so
	// it outputs silence.
	BandProcessor bp;
	if (p_band < 0 || p_band >= int(band.size())) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_band, int64_t(band.size()), "p_band", "band.size()");
		return bp;
	}
	bp.c1 = band[size_t(p_band)].c1;
	bp.c2 = band[size_t(p_band)].c2;
	bp.c3 = band[size_t(p_band)].c3;
	return bp;
}
