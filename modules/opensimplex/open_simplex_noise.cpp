/*
 * Sums octaves of simplex noise into one fractal value and renders grids of such values as 8-bit
 * grey images. A seed change rebuilds the contexts, while the other parameters are read afresh by
 * each query, so their setters need only store the value and emit changed. The image methods run
 * one noise query per pixel and pass the result through pixel_value; a size that Image would not
 * take goes to refused_image instead.
 */
#include "modules/opensimplex/open_simplex_noise.h"

#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/pool_vector.h"

namespace {

// A size Image will accept; anything else is handed to Image unfilled, to be refused with
// its own report.
bool image_size_valid(int p_width, int p_height) {
	return p_width > 0 && p_height > 0 && p_width <= Image::MAX_WIDTH && p_height <= Image::MAX_HEIGHT;
}

// The byte array of an image Image will refuse: left empty, except that a product that
// wraps negative asks for a negative size, as a plain resize would, and is refused there.
Ref<Image> refused_image(int p_width, int p_height) {
	PoolVector<uint8_t> data;
	// Unsigned arithmetic gives the wrap a defined result: 65536 x 32768 becomes -2147483648 and
	// asks for a negative size, while 65536 x 65536 becomes 0 and leaves the array empty.
	const int32_t wrapped = int32_t(uint32_t(p_width) * uint32_t(p_height));
	if (wrapped < 0) {
		data.resize(wrapped);
	}
	return Ref<Image>(new_object<Image>(p_width, p_height, false, Image::FORMAT_L8, data));
}

} // namespace

void OpenSimplexNoise::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_seed", &OpenSimplexNoise::get_seed);
	ClassDB::bind_method("set_seed", &OpenSimplexNoise::set_seed);
	ClassDB::bind_method("set_octaves", &OpenSimplexNoise::set_octaves);
	ClassDB::bind_method("get_octaves", &OpenSimplexNoise::get_octaves);
	ClassDB::bind_method("set_period", &OpenSimplexNoise::set_period);
	ClassDB::bind_method("get_period", &OpenSimplexNoise::get_period);
	ClassDB::bind_method("set_persistence", &OpenSimplexNoise::set_persistence);
	ClassDB::bind_method("get_persistence", &OpenSimplexNoise::get_persistence);
	ClassDB::bind_method("set_lacunarity", &OpenSimplexNoise::set_lacunarity);
	ClassDB::bind_method("get_lacunarity", &OpenSimplexNoise::get_lacunarity);
	ClassDB::bind_method("get_image", &OpenSimplexNoise::get_image);
	ClassDB::bind_method("get_seamless_image", &OpenSimplexNoise::get_seamless_image);
	ClassDB::bind_method("get_noise_1d", &OpenSimplexNoise::get_noise_1d);
	ClassDB::bind_method("get_noise_2d", &OpenSimplexNoise::get_noise_2d);
	ClassDB::bind_method("get_noise_3d", &OpenSimplexNoise::get_noise_3d);
	ClassDB::bind_method("get_noise_4d", &OpenSimplexNoise::get_noise_4d);
	ClassDB::bind_method("get_noise_2dv", &OpenSimplexNoise::get_noise_2dv);
	ClassDB::bind_method("get_noise_3dv", &OpenSimplexNoise::get_noise_3dv);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "seed"), "set_seed", "get_seed");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "octaves", PROPERTY_HINT_RANGE, "1," + String::num(MAX_OCTAVES) + ",1"),
			"set_octaves", "get_octaves");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "period", PROPERTY_HINT_RANGE, "0.1,256.0,0.1"), "set_period",
			"get_period");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "persistence", PROPERTY_HINT_RANGE, "0.0,1.0,0.001"),
			"set_persistence", "get_persistence");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lacunarity", PROPERTY_HINT_RANGE, "0.1,4.0,0.01"),
			"set_lacunarity", "get_lacunarity");
}

OpenSimplexNoise::OpenSimplexNoise() {
	reseed_contexts();
}

// All MAX_OCTAVES contexts are seeded whatever octaves is, so set_octaves has no need to reseed.
// Octave i gets seed + 2i, so that the layers do not share one seed: seed 5 gives 5, 7, 9 and so
// on up to 21.
void OpenSimplexNoise::reseed_contexts() {
	for (int i = 0; i < MAX_OCTAVES; i++) {
		// The 32-bit sum wraps, and is then widened with its sign.
		const int32_t context_seed = int32_t(uint32_t(seed) + uint32_t(i) * 2u);
		simplex_seed(int64_t(context_seed), &octave_contexts[i]);
	}
}

void OpenSimplexNoise::set_seed(int p_seed) {
	if (p_seed == seed) {
		return;
	}
	seed = p_seed;
	reseed_contexts();
	emit_changed();
}

void OpenSimplexNoise::set_octaves(int p_octaves) {
	if (p_octaves == octaves) {
		return;
	}
	// More octaves than contexts would read past octave_contexts, so the call is refused and the
	// old count stays; a count below 1 is raised to 1 instead.
	if (p_octaves > MAX_OCTAVES) {
		report_error("set_octaves", "modules/opensimplex/open_simplex_noise", __LINE__, "Condition \"p_octaves > MAX_OCTAVES\" is true.");
		return;
	}
	octaves = p_octaves < 1 ? 1 : p_octaves;
	emit_changed();
}

void OpenSimplexNoise::set_period(float p_period) {
	if (p_period == period) {
		return;
	}
	// Every query divides by the period: 0 or a value that is not finite would make every
	// sample infinite or NaN.
	if (p_period == 0.0f || !std::isfinite(p_period)) {
		report_error("set_period", "modules/opensimplex/open_simplex_noise", __LINE__,
				"Condition \"p_period == 0.0f || !std::isfinite(p_period)\" is true.", "The noise period must be a finite number other than 0.");
		return;
	}
	period = p_period;
	emit_changed();
}

void OpenSimplexNoise::set_persistence(float p_persistence) {
	if (p_persistence == persistence) {
		return;
	}
	persistence = p_persistence;
	emit_changed();
}

void OpenSimplexNoise::set_lacunarity(float p_lacunarity) {
	if (p_lacunarity == lacunarity) {
		return;
	}
	lacunarity = p_lacunarity;
	emit_changed();
}

float OpenSimplexNoise::get_noise_1d(float p_x) const {
	// A line through the 2D field at y = 1, which the period scales too: 1/64 at the default.
	return get_noise_2d(p_x, 1.0f);
}

// A weighted mean of the octaves: each further one multiplies the coordinates by lacunarity and
// the weight by persistence. With the defaults, x = 128 is sampled at 2, 4 and 8 with weights 1,
// 0.5 and 0.25.
float OpenSimplexNoise::get_noise_2d(float p_x, float p_y) const {
	p_x /= period;
	p_y /= period;
	float amplitude = 1.0f;
	float total = 1.0f;
	float sum = octave_2d(0, p_x, p_y);
	for (int i = 1; i < octaves; i++) {
		p_x *= lacunarity;
		p_y *= lacunarity;
		amplitude *= persistence;
		total += amplitude;
		sum += octave_2d(i, p_x, p_y) * amplitude;
	}
	// Dividing by the summed weights, 1.75 with the defaults, brings the result back to the range
	// of a single octave.
	return sum / total;
}

float OpenSimplexNoise::get_noise_3d(float p_x, float p_y, float p_z) const {
	p_x /= period;
	p_y /= period;
	p_z /= period;
	float amplitude = 1.0f;
	float total = 1.0f;
	float sum = octave_3d(0, p_x, p_y, p_z);
	// Octave 0 is taken before the loop at full weight, so a count of 1 skips the loop and divides
	// by 1.
	for (int i = 1; i < octaves; i++) {
		p_x *= lacunarity;
		p_y *= lacunarity;
		p_z *= lacunarity;
		amplitude *= persistence;
		total += amplitude;
		sum += octave_3d(i, p_x, p_y, p_z) * amplitude;
	}
	return sum / total;
}

float OpenSimplexNoise::get_noise_4d(float p_x, float p_y, float p_z, float p_w) const {
	p_x /= period;
	p_y /= period;
	p_z /= period;
	p_w /= period;
	float amplitude = 1.0f;
	float total = 1.0f;
	float sum = octave_4d(0, p_x, p_y, p_z, p_w);
	for (int i = 1; i < octaves; i++) {
		p_x *= lacunarity;
		p_y *= lacunarity;
		p_z *= lacunarity;
		p_w *= lacunarity;
		amplitude *= persistence;
		total += amplitude;
		sum += octave_4d(i, p_x, p_y, p_z, p_w) * amplitude;
	}
	return sum / total;
}

// Maps -1 to 1 onto 0 to 255 and cuts off the fraction: 0 gives 127.5 and so 127, 0.5 gives 191.
// Values beyond either end are clamped.
uint8_t OpenSimplexNoise::pixel_value(float p_value) {
	const float t = float(double(p_value) * 0.5 + 0.5);
	const double u = double(t) * 255.0;
	// Written so that NaN (a NaN persistence, say) gives 0 too instead of reaching the cast.
	if (!(u >= 0.0)) {
		return 0;
	}
	if (u > 255.0) {
		return 255;
	}
	return uint8_t(u);
}

Ref<Image> OpenSimplexNoise::get_image(int p_width, int p_height) const {
	if (!image_size_valid(p_width, p_height)) {
		return refused_image(p_width, p_height);
	}
	PoolVector<uint8_t> data;
	data.resize(p_width * p_height);
	{
		PoolVector<uint8_t>::Write w = data.write();
		uint8_t *bytes = w.ptr();
		for (int r = 0; r < p_height; r++) {
			// The row index is the first noise coordinate, the column index the second.
			for (int c = 0; c < p_width; c++) {
				// In an image 4 wide, row 2, column 3 is byte 11 and holds get_noise_2d(2, 3).
				bytes[r * p_width + c] = pixel_value(get_noise_2d(float(r), float(c)));
			}
		}
	}
	return Ref<Image>(new_object<Image>(p_width, p_height, false, Image::FORMAT_L8, data));
}

// Maps rows and columns onto two circles in separate planes of 4D space, so that stepping off one
// edge arrives at the opposite one. A size of 512 gives a radius of about 81.5.
Ref<Image> OpenSimplexNoise::get_seamless_image(int p_size) const {
	if (!image_size_valid(p_size, p_size)) {
		return refused_image(p_size, p_size);
	}
	const double TAU = 6.283185307179586;
	// The circumference equals the size: neighbouring pixels lie about one unit apart.
	const float radius = float(p_size / TAU);
	PoolVector<uint8_t> data;
	data.resize(p_size * p_size);
	{
		PoolVector<uint8_t>::Write w = data.write();
		uint8_t *bytes = w.ptr();
		for (int r = 0; r < p_size; r++) {
			// Divided by the size and not by size - 1: row p_size would complete the turn and
			// coincide with row 0, so the last row lies one step before it and the seam shows no
			// doubled row.
			const float row_angle = float(double(float(r) / float(p_size)) * TAU);
			const float z = std::sin(row_angle) * radius;
			const float w4 = radius * std::cos(row_angle);
			for (int c = 0; c < p_size; c++) {
				const float column_angle = float(double(float(c) / float(p_size)) * TAU);
				const float x = std::sin(column_angle) * radius;
				const float y = radius * std::cos(column_angle);
				bytes[r * p_size + c] = pixel_value(get_noise_4d(x, y, z, w4));
			}
		}
	}
	return Ref<Image>(new_object<Image>(p_size, p_size, false, Image::FORMAT_L8, data));
}
