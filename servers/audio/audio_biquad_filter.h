#ifndef ZARVO_AUDIO_BIQUAD_FILTER_H
#define ZARVO_AUDIO_BIQUAD_FILTER_H

// A second-order software filter: a parameter record that computes the coefficients of
// seven responses, and sections that run one biquad each with their own history. Users
// cascade identical sections and say how many, so the computation can spread resonance
// and gain over them.
class AudioBiquadFilter {
public:
	enum Mode {
		MODE_BAND_PASS,
		MODE_HIGH_PASS,
		MODE_LOW_PASS,
		MODE_NOTCH,
		MODE_BAND_LIMIT,
		MODE_LOW_SHELF,
		MODE_HIGH_SHELF,
	};

	// Normalised by the leading denominator term, with a1 and a2 stored negated so the
	// step adds all five products.
	struct Coefficients {
		float a1 = 0.0f;
		float a2 = 0.0f;
		float b0 = 0.0f;
		float b1 = 0.0f;
		float b2 = 0.0f;
	};

	struct Section {
		AudioBiquadFilter *filter = nullptr;
		Coefficients coefficients;
		float y1 = 0.0f;
		float y2 = 0.0f;
		float x1 = 0.0f;
		float x2 = 0.0f;
		Coefficients increments;

		// With a ramp length, the increments are set so that that many ramped steps reach
		// the new coefficients; without, the coefficients jump. History is kept.
		void update(int p_ramp_length = 0);
		// Zeroes a history that became infinite or not a number, so one bad block does not
		// silence the section for good.
		void reset_if_not_finite();

		inline void process_sample(float &p_sample) {
			const float x = p_sample;
			const Coefficients &c = coefficients;
			const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 + c.a1 * y1 + c.a2 * y2;
			y2 = y1;
			x2 = x1;
			x1 = x;
			y1 = y;
			p_sample = y;
		}

		inline void process_sample_ramped(float &p_sample) {
			process_sample(p_sample);
			coefficients.a1 += increments.a1;
			coefficients.a2 += increments.a2;
			coefficients.b0 += increments.b0;
			coefficients.b1 += increments.b1;
			coefficients.b2 += increments.b2;
		}
	};

private:
	float cutoff = 5000.0f;
	float resonance = 0.5f;
	float gain = 1.0f;
	float sampling_rate = 44100.0f;
	int stages = 1;
	Mode mode = MODE_LOW_PASS;

	void compute_band_limit(Coefficients *r_coefficients) const;

public:
	void compute_coefficients(Coefficients *r_coefficients) const;

	void set_cutoff(float p_cutoff) { cutoff = p_cutoff; }
	void set_resonance(float p_resonance) { resonance = p_resonance; }
	void set_gain(float p_gain) { gain = p_gain; }
	void set_sampling_rate(float p_rate) { sampling_rate = p_rate; }
	void set_stages(int p_stages) { stages = p_stages; }
	void set_mode(Mode p_mode) { mode = p_mode; }
	float get_cutoff() const { return cutoff; }
	float get_resonance() const { return resonance; }
	float get_gain() const { return gain; }
	float get_sampling_rate() const { return sampling_rate; }
	int get_stages() const { return stages; }
	Mode get_mode() const { return mode; }
};

#endif // ZARVO_AUDIO_BIQUAD_FILTER_H
