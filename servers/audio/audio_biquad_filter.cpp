/*
 * Turns filter settings into biquad coefficients and hands them to the sections that run the
 * sound. Setting a parameter changes no running section: Section::update has to be called
 * afterwards, and it fetches fresh coefficients through compute_coefficients. Each response ends
 * in normalise, which fills all five values.
 */
#include "servers/audio/audio_biquad_filter.h"

#include <cmath>

static const double TWO_PI = 6.283185307179586;
static const double LN2 = 0.6931471805599453;
static const double HALF_LN2 = 0.34657359027997264;

// Raw values are rounded to float first; the divisions run in double.
static void normalise(double p_b0, double p_b1, double p_b2, double p_a1, double p_a2, double p_a0,
		AudioBiquadFilter::Coefficients *r_c) {
	// Dividing the a terms by the negated a0 stores them with their sign turned, as the section's
	// all-plus sum expects.
	const double a0 = float(p_a0);
	r_c->b0 = float(double(float(p_b0)) / a0);
	r_c->b1 = float(double(float(p_b1)) / a0);
	r_c->b2 = float(double(float(p_b2)) / a0);
	r_c->a1 = float(double(float(p_a1)) / (0.0 - a0));
	r_c->a2 = float(double(float(p_a2)) / (0.0 - a0));
}

// The smallest band edge, in hertz: an edge at or below zero has no logarithm.
static const double MIN_BAND_EDGE = 0.0001;

// Here resonance is a frequency in hertz, not a quality factor, and gain and stages play no part.
// A cutoff of 3000 and a resonance of 1000 give a centre of 2000 and a bandwidth of one octave.
void AudioBiquadFilter::compute_band_limit(Coefficients *r_c) const {
	double upper = resonance;
	// Written as a negated test so that a NaN is replaced too.
	if (!(upper > MIN_BAND_EDGE)) {
		upper = MIN_BAND_EDGE;
	}
	double centre = double(cutoff + resonance) / 2.0;
	if (!(centre > MIN_BAND_EDGE)) {
		centre = MIN_BAND_EDGE;
	}
	const double bandwidth = (std::log(centre) - std::log(upper)) / LN2;
	const double omega = TWO_PI * centre / double(sampling_rate);
	const double s = std::sin(omega);
	const double c = std::cos(omega);
	const double alpha = s * std::sinh(HALF_LN2 * bandwidth * omega / s);
	normalise(alpha, 0.0, -alpha, -2.0 * c, 1.0 - alpha, 1.0 + alpha, r_c);
}

void AudioBiquadFilter::compute_coefficients(Coefficients *r_c) const {
	if (mode == MODE_BAND_LIMIT) {
		compute_band_limit(r_c);
		return;
	}

	// Half the rate plus 512 Hz, truncated, in float.
	const double limit = std::trunc(sampling_rate * 0.5f + 512.0f);
	double fc = double(cutoff) > limit ? limit : double(cutoff);
	// A cutoff of zero would make the sine, and with it alpha, zero.
	if (fc < 1.0) {
		fc = 1.0;
	}
	const double omega = TWO_PI * fc / double(sampling_rate);
	const double s = std::sin(omega);
	const double c = std::cos(omega);

	double q = resonance > 0.0f ? double(resonance) : 0.0001;
	if (mode == MODE_BAND_PASS) {
		q *= 2.0;
	}
	// Only the shelves use g. The floor keeps the roots below defined for a zero or negative gain.
	double g = gain < 0.001f ? 0.001 : double(gain);
	if (stages > 1) {
		// Cascaded sections multiply their peaks, so each takes a root: a q of 4 over two stages
		// becomes 2. Values up to 1 are left as they are.
		if (q > 1.0) {
			q = std::pow(q, 1.0 / double(stages));
		}
		g = std::pow(g, 1.0 / double(stages + 1));
	}
	const double alpha = s / (2.0 * q);
	const double a0 = 1.0 + alpha;

	switch (mode) {
		case MODE_HIGH_PASS:
			normalise((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, -2.0 * c, 1.0 - alpha, a0, r_c);
			break;
		case MODE_BAND_PASS: {
			const double k = alpha * std::sqrt(q + 1.0);
			normalise(k, 0.0, -k, -2.0 * c, 1.0 - alpha, a0, r_c);
		} break;
		case MODE_NOTCH:
			normalise(1.0, -2.0 * c, 1.0, -2.0 * c, 1.0 - alpha, a0, r_c);
			break;
		case MODE_LOW_SHELF: {
			double t = std::sqrt(q);
			if (!(t > 0.0)) {
				t = 0.001;
			}
			const double beta = std::sqrt(g) / t;
			normalise(g * ((g + 1.0) - (g - 1.0) * c + beta * s), 2.0 * g * ((g - 1.0) - (g + 1.0) * c),
					g * ((g + 1.0) - (g - 1.0) * c - beta * s), -2.0 * ((g - 1.0) + (g + 1.0) * c),
					(g + 1.0) + (g - 1.0) * c - beta * s, (g + 1.0) + (g - 1.0) * c + beta * s, r_c);
		} break;
		case MODE_HIGH_SHELF: {
			double t = std::sqrt(q);
			if (!(t > 0.0)) {
				t = 0.001;
			}
			const double beta = std::sqrt(g) / t;
			normalise(g * ((g + 1.0) + (g - 1.0) * c + beta * s), -2.0 * g * ((g - 1.0) + (g + 1.0) * c),
					g * ((g + 1.0) + (g - 1.0) * c - beta * s), 2.0 * ((g - 1.0) - (g + 1.0) * c),
					(g + 1.0) - (g - 1.0) * c - beta * s, (g + 1.0) - (g - 1.0) * c + beta * s, r_c);
		} break;
		case MODE_LOW_PASS:
		default:
			// At a quarter of the sampling rate with q 0.5, c is about 0 and alpha 1, so a0 is 2
			// and the b values come to 0.25, 0.5 and 0.25.
			normalise((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, -2.0 * c, 1.0 - alpha, a0, r_c);
			break;
	}
}

void AudioBiquadFilter::Section::update(int p_ramp_length) {
	if (!filter) {
		return;
	}
	if (p_ramp_length == 0) {
		filter->compute_coefficients(&coefficients);
		return;
	}
	Coefficients target;
	filter->compute_coefficients(&target);
	// A b0 going from 0.2 to 0.6 over 4 steps gets an increment of 0.1. The increments are not
	// cleared at the end, so the caller must stop ramped steps after that many samples.
	const float n = float(p_ramp_length);
	increments.a1 = (target.a1 - coefficients.a1) / n;
	increments.a2 = (target.a2 - coefficients.a2) / n;
	increments.b0 = (target.b0 - coefficients.b0) / n;
	increments.b1 = (target.b1 - coefficients.b1) / n;
	increments.b2 = (target.b2 - coefficients.b2) / n;
}

// The outputs feed back, so one NaN would return in every later sample. All four values are
// cleared together; the coefficients stay.
void AudioBiquadFilter::Section::reset_if_not_finite() {
	if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) || !std::isfinite(y2)) {
		x1 = x2 = y1 = y2 = 0.0f;
	}
}
