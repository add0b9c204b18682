#ifndef ZARVO_EQ_H
#define ZARVO_EQ_H

#include <vector>

// The band set of the equalizers: centre frequencies from a preset, each band a
// second-order band-pass whose width reaches to its neighbours.
class EQBandSet {
public:
	enum Preset {
		BAND_PRESET_6,
		BAND_PRESET_8,
		BAND_PRESET_10,
		BAND_PRESET_21,
	};

	struct BandProcessor {
		float c1 = 0.0f;
		float c2 = 0.0f;
		float c3 = 0.0f;
		float h_x1 = 0.0f;
		float h_x2 = 0.0f;
		float h_y1 = 0.0f;
		float h_y2 = 0.0f;

		// y[n] = c1 (x[n] - x[n-2]) + c3 y[n-1] - c2 y[n-2], in float.
		inline float filter(float p_x) {
			const float y = ((p_x - h_x2) * c1 + c3 * h_y1) - c2 * h_y2;
			h_x2 = h_x1;
			h_x1 = p_x;
			h_y2 = h_y1;
			h_y1 = y;
			return y;
		}
	};

private:
	struct Band {
		float freq = 0.0f;
		float c1 = 0.0f;
		float c2 = 0.0f;
		float c3 = 0.0f;
	};

	std::vector<Band> band;
	float mix_rate = 44100.0f;

public:
	void set_mix_rate(float p_mix_rate);
	void set_preset(int p_preset);
	int get_band_count() const;
	float get_band_frequency(int p_band) const;
	BandProcessor get_band_processor(int p_band) const;
	void recalculate_band_coefficients();
};

typedef EQBandSet::BandProcessor EQBandProcessor;

#endif // ZARVO_EQ_H
