#ifndef ZARVO_OPEN_SIMPLEX_NOISE_RESOURCE_H
#define ZARVO_OPEN_SIMPLEX_NOISE_RESOURCE_H

// Fractal OpenSimplex noise for scripts: a seed and four parameters, one seeded context
// per possible octave, queries in one to four dimensions, and grey-scale images of the 2D
// noise, plain or wrapping seamlessly. Every effective change emits "changed".

#include "core/image.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/resource.h"
#include "support/open_simplex_noise.h"

class OpenSimplexNoise : public Resource {
	ZARVO_CLASS(OpenSimplexNoise, Resource);

public:
	static const int MAX_OCTAVES = 9;

private:
	SimplexContext octave_contexts[MAX_OCTAVES];
	int32_t seed = 0;
	float persistence = 0.5f;
	int32_t octaves = 3;
	float period = 64.0f;
	float lacunarity = 2.0f;

	void reseed_contexts();

	float octave_2d(int p_octave, float p_x, float p_y) const {
		return float(simplex_noise_2d(&octave_contexts[p_octave], p_x, p_y));
	}
	float octave_3d(int p_octave, float p_x, float p_y, float p_z) const {
		return float(simplex_noise_3d(&octave_contexts[p_octave], p_x, p_y, p_z));
	}
	float octave_4d(int p_octave, float p_x, float p_y, float p_z, float p_w) const {
		return float(simplex_noise_4d(&octave_contexts[p_octave], p_x, p_y, p_z, p_w));
	}

protected:
	static void register_methods();

public:
	int get_seed() const { return seed; }
	void set_seed(int p_seed);
	void set_octaves(int p_octaves);
	int get_octaves() const { return octaves; }
	void set_period(float p_period);
	float get_period() const { return period; }
	void set_persistence(float p_persistence);
	float get_persistence() const { return persistence; }
	void set_lacunarity(float p_lacunarity);
	float get_lacunarity() const { return lacunarity; }

	Ref<Image> get_image(int p_width, int p_height) const;
	Ref<Image> get_seamless_image(int p_size) const;

	float get_noise_1d(float p_x) const;
	float get_noise_2d(float p_x, float p_y) const;
	float get_noise_3d(float p_x, float p_y, float p_z) const;
	float get_noise_4d(float p_x, float p_y, float p_z, float p_w) const;
	float get_noise_2dv(const Vector2 &p_v) const { return get_noise_2d(p_v.x, p_v.y); }
	float get_noise_3dv(const Vector3 &p_v) const { return get_noise_3d(p_v.x, p_v.y, p_v.z); }

	// The byte an image pixel takes for a fractal value.
	static uint8_t pixel_value(float p_value);

	OpenSimplexNoise();
};

#endif // ZARVO_OPEN_SIMPLEX_NOISE_RESOURCE_H
