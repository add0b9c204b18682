// Pixel transforms of Image: sRGB decoding, premultiplied alpha, the alpha-edge fix, the
// normal-map tools and the shared-exponent to sRGB conversion.

#include <cmath>
#include <cstring>

#include "core/image.h"
#include "core/image_codec.h"

#define IMAGE_FAIL_COND(m_cond) ERR_FAIL_COND_AT(IMAGE_SOURCE, __LINE__, m_cond)
#define IMAGE_FAIL_COND_V(m_cond, m_retval) ERR_FAIL_COND_V_AT(IMAGE_SOURCE, __LINE__, m_cond, m_retval)

namespace {

// Byte v decodes to floor(255 × L(v / 255)), L the sRGB decoding curve.
const uint8_t srgb_decode[256] = {
	0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,
	1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3,
	3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7,
	7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12,
	13, 13, 13, 14, 14, 15, 15, 16, 16, 16, 17, 17, 18, 18, 19, 19,
	20, 20, 21, 22, 22, 23, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29,
	29, 30, 31, 31, 32, 33, 33, 34, 35, 36, 36, 37, 38, 38, 39, 40,
	41, 42, 42, 43, 44, 45, 46, 47, 47, 48, 49, 50, 51, 52, 53, 54,
	55, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 70,
	71, 72, 73, 74, 75, 76, 77, 78, 80, 81, 82, 83, 84, 85, 87, 88,
	89, 90, 92, 93, 94, 95, 97, 98, 99, 101, 102, 103, 105, 106, 107, 109,
	110, 112, 113, 114, 116, 117, 119, 120, 122, 123, 125, 126, 128, 129, 131, 132,
	134, 135, 137, 139, 140, 142, 144, 145, 147, 148, 150, 152, 153, 155, 157, 159,
	160, 162, 164, 166, 167, 169, 171, 173, 175, 176, 178, 180, 182, 184, 186, 188,
	190, 192, 193, 195, 197, 199, 201, 203, 205, 207, 209, 211, 213, 215, 218, 220,
	222, 224, 226, 228, 230, 232, 235, 237, 239, 241, 243, 245, 248, 250, 252, 255
};

// A unit-vector component as a byte. Heights that are not finite give no direction: such
// a component is stored as 0 rather than converted, which would be undefined.
uint8_t normal_byte(float p_component) {
	const double v = double(p_component) * 127.5 + 127.5;
	if (!(v >= 0.0)) {
		return 0;
	}
	return v >= 255.0 ? 255 : uint8_t(v);
}

float srgb_encode(float p_channel) {
	if (double(p_channel) < 0.0031308) {
		return float(double(p_channel) * 12.92);
	}
	const float p = std::pow(p_channel, 1.0f / 2.4f);
	return float(1.055 * double(p) - 0.055);
}

// Fewer than this many steps of alpha make a pixel transparent for the edge fix.
const uint8_t EDGE_ALPHA = 20;
const int EDGE_RADIUS = 4;

} // namespace

void Image::srgb_to_linear() {
	if (data.size() == 0) {
		return;
	}
	IMAGE_FAIL_COND(format != FORMAT_RGB8 && format != FORMAT_RGBA8);
	PoolVector<uint8_t>::Write w = data.write();
	if (!w.ptr()) {
		return;
	}
	// Every level is in the buffer and converted with it.
	const int pixel = format == FORMAT_RGBA8 ? 4 : 3;
	const int pixels = data.size() / pixel;
	uint8_t *p = w.ptr();
	for (int i = 0; i < pixels; i++, p += pixel) {
		p[0] = srgb_decode[p[0]];
		p[1] = srgb_decode[p[1]];
		p[2] = srgb_decode[p[2]];
	}
}

void Image::premultiply_alpha() {
	if (data.size() == 0 || format != FORMAT_RGBA8) {
		return;
	}
	PoolVector<uint8_t>::Write w = data.write();
	if (!w.ptr()) {
		return;
	}
	uint8_t *p = w.ptr();
	const size_t pixels = size_t(width) * size_t(height);
	for (size_t i = 0; i < pixels; i++, p += 4) {
		const uint32_t a = p[3];
		p[0] = uint8_t((p[0] * a) >> 8);
		p[1] = uint8_t((p[1] * a) >> 8);
		p[2] = uint8_t((p[2] * a) >> 8);
	}
}

void Image::fix_alpha_edges() {
	if (data.size() == 0 || format != FORMAT_RGBA8) {
		return;
	}
	// Decisions read the picture as it was: the shared copy keeps it while the write
	// access gets a private one.
	const PoolVector<uint8_t> before = data;
	PoolVector<uint8_t>::Read r = before.read();
	PoolVector<uint8_t>::Write w = data.write();
	if (!w.ptr() || !r.ptr() || w.ptr() == r.ptr()) {
		return;
	}
	const uint8_t *src = r.ptr();
	uint8_t *dst = w.ptr();
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			const size_t at = (size_t(y) * width + x) * 4;
			if (src[at + 3] >= EDGE_ALPHA) {
				continue;
			}
			const int from_x = MAX(0, x - EDGE_RADIUS), to_x = MIN(width - 1, x + EDGE_RADIUS);
			const int from_y = MAX(0, y - EDGE_RADIUS), to_y = MIN(height - 1, y + EDGE_RADIUS);
			int best = 0x7fffffff;
			const uint8_t *found = nullptr;
			for (int wy = from_y; wy <= to_y; wy++) {
				for (int wx = from_x; wx <= to_x; wx++) {
					const uint8_t *candidate = src + (size_t(wy) * width + wx) * 4;
					const int distance = (wx - x) * (wx - x) + (wy - y) * (wy - y);
					if (candidate[3] >= EDGE_ALPHA && distance < best) {
						best = distance;
						found = candidate;
					}
				}
			}
			if (found) {
				dst[at] = found[0];
				dst[at + 1] = found[1];
				dst[at + 2] = found[2];
			}
		}
	}
}

void Image::bumpmap_to_normalmap(float p_bump_scale) {
	IMAGE_FAIL_COND(!_can_modify(format));
	IMAGE_FAIL_COND(write_lock.ptr());
	const bool had_mipmaps = mipmaps;
	convert(FORMAT_RF);
	if (data.size() != 0 && format != FORMAT_RF) {
		return; // the conversion has reported why
	}

	PoolVector<uint8_t> result;
	{
		PoolVector<uint8_t>::Read rp = data.read();
		IMAGE_FAIL_COND(!rp.ptr());
		if (result.resize(width * height * 4) != OK) {
			return;
		}
		PoolVector<uint8_t>::Write w = result.write();
		if (!w.ptr()) {
			return;
		}
		const uint8_t *heights = rp.ptr();
		auto height_at = [&](int p_x, int p_y) {
			return image_codec::loadf(heights + (size_t(p_y) * width + p_x) * 4);
		};
		uint8_t *out = w.ptr();
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				const float here = height_at(x, y);
				const float right = height_at(x + 1 < width ? x + 1 : 0, y);
				const float below = height_at(x, y + 1 < height ? y + 1 : 0);
				const float a = (right - here) * p_bump_scale;
				const float b = (here - below) * p_bump_scale;
				const float length = std::sqrt(a * a + b * b + 1.0f);
				out[0] = normal_byte(-a / length);
				out[1] = normal_byte(-b / length);
				out[2] = normal_byte(1.0f / length);
				out[3] = 255;
				out += 4;
			}
		}
	}
	format = FORMAT_RGBA8;
	data = result;
	mipmaps = false;
	// The levels follow the new base level, as unit normals.
	if (had_mipmaps) {
		generate_mipmaps(true);
	}
}

void Image::normalmap_to_xy() {
	convert(FORMAT_RGBA8);
	if (format != FORMAT_RGBA8) {
		return;
	}
	{
		PoolVector<uint8_t>::Write w = data.write();
		if (!w.ptr()) {
			return;
		}
		uint8_t *p = w.ptr();
		const int pixels = data.size() / 4;
		for (int i = 0; i < pixels; i++, p += 4) {
			p[3] = p[0];
			p[0] = p[1];
			p[2] = p[1];
		}
	}
	convert(FORMAT_LA8);
}

Ref<Image> Image::rgbe_to_srgb() const {
	if (data.size() == 0) {
		return Ref<Image>();
	}
	IMAGE_FAIL_COND_V(format != FORMAT_RGBE9995, Ref<Image>());

	Ref<Image> new_image;
	new_image.create_new();
	new_image->create(width, height, false, FORMAT_RGB8);
	if (new_image->is_empty()) {
		return new_image;
	}
	{
		// Read straight from the buffer: this image's lock state stays the caller's.
		PoolVector<uint8_t>::Read r = data.read();
		PoolVector<uint8_t>::Write w = new_image->data.write();
		if (!r.ptr() || !w.ptr()) {
			return new_image;
		}
		const size_t pixels = size_t(width) * size_t(height);
		for (size_t i = 0; i < pixels; i++) {
			const Color c = image_codec::read_pixel(FORMAT_RGBE9995, r.ptr() + i * 4);
			image_codec::write_pixel(FORMAT_RGB8, w.ptr() + i * 3, Color(srgb_encode(c.r), srgb_encode(c.g), srgb_encode(c.b), c.a));
		}
	}
	if (mipmaps) {
		new_image->generate_mipmaps(false);
	}
	return new_image;
}
