#include "modules/hdr/image_loader_hdr.h"

#include <cmath>
#include <cstring>

#include "core/error_macros.h"
#include "core/os/file_access.h"

namespace {

// The bytes after the header, read once. Reads past the end give 0, as a file's do.
struct ByteCursor {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool at_end() const { return pos >= size; }
	uint8_t next() { return pos < size ? data[pos++] : 0; }
	// Up to p_count bytes into p_dst (the rest left as it was); the count taken.
	size_t take(uint8_t *p_dst, size_t p_count) {
		const size_t n = MIN(p_count, size - MIN(pos, size));
		// A file that ends after its header has no bytes, and no block to copy from.
		if (n == 0) {
			return 0;
		}
		memcpy(p_dst, data + pos, n);
		pos += n;
		return n;
	}
};

// One component of a run-length encoded scan line, runs and literals clipped to the line.
// Ends at the line's end or the data's, whichever comes first.
void decode_component(ByteCursor &p_in, uint8_t *p_line, int p_width, int p_component) {
	int j = 0;
	while (j < p_width && !p_in.at_end()) {
		int count = p_in.next();
		if (count > 128) {
			const uint8_t value = p_in.next();
			count = MIN(count - 128, p_width - j);
			for (int z = 0; z < count; z++) {
				p_line[(j + z) * 4 + p_component] = value;
			}
		} else {
			count = MIN(count, p_width - j);
			for (int z = 0; z < count; z++) {
				p_line[(j + z) * 4 + p_component] = p_in.next();
			}
		}
		j += count;
	}
}

float srgb_to_linear(float p_value) {
	const double x = p_value;
	return float(x < 0.04045 ? x * 0.07739938080495357 : std::pow((x + 0.055) * 0.9478672985781991, 2.4));
}

} // namespace

namespace {

// 2^p_exponent exactly, for exponents a float holds as a normal number.
float power_of_two(int p_exponent) {
	uint32_t bits = uint32_t(p_exponent + 127) << 23;
	float value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

// ⌊ln(m) / ln 2⌋ with ln(m) taken in single precision and the rest in double, as the
// format's rule has it. Away from powers of two that is the float's own exponent: the
// single-precision logarithm is off by at most a few units in its last place, which moves
// the quotient by less than 2^-15 for any float, so only a mantissa within that of 1 or 2
// can floor differently, and those take the logarithm.
double floor_log2(float p_m) {
	int exponent;
	const float mantissa = std::frexp(p_m, &exponent); // p_m = mantissa × 2^exponent, mantissa in [0.5, 1)
	if (p_m > 0.0f && std::isfinite(p_m) && mantissa > 0.50002f && mantissa < 0.99996f) {
		return double(exponent - 1);
	}
	return std::floor(double(std::log(p_m)) / 0.6931471805599453);
}

} // namespace

uint32_t hdr_pack_rgbe9995(float p_r, float p_g, float p_b) {
	const float max_value = 65408.0f; // 511/512 × 2^16, the largest the word holds
	const float r = p_r > 0.0f ? (p_r < max_value ? p_r : max_value) : 0.0f;
	const float g = p_g > 0.0f ? (p_g < max_value ? p_g : max_value) : 0.0f;
	const float b = p_b > 0.0f ? (p_b < max_value ? p_b : max_value) : 0.0f;
	const float max_rgb = r > g ? (r > b ? r : b) : (g > b ? g : b);

	const double exp_shared_p = floor_log2(max_rgb);
	const int exp_shared_i = int((exp_shared_p > -16.0 ? exp_shared_p : -16.0) + 16.0);
	// Scaling by a power of two is exact, whether as a division or as a product with its
	// inverse.
	const int sm = int(std::floor(max_rgb * power_of_two(24 - exp_shared_i) + 0.5f));
	const int exps = (sm >= 0 && sm < 512) ? exp_shared_i : exp_shared_i + 1;
	const float inverse_scale = power_of_two(24 - exps);

	const uint32_t sr = uint32_t(std::floor(r * inverse_scale + 0.5f));
	const uint32_t sg = uint32_t(std::floor(g * inverse_scale + 0.5f));
	const uint32_t sb = uint32_t(std::floor(b * inverse_scale + 0.5f));
	return (sr & 0x1ff) | ((sg & 0x1ff) << 9) | ((sb & 0x1ff) << 18) | ((uint32_t(exps) & 0x1f) << 27);
}

Error ImageLoaderHDR::load_image(Ref<Image> p_image, FileAccess *f, bool p_force_linear, float p_scale) {
	(void)p_scale;
	String header = f->get_token();
	ERR_FAIL_COND_V(header != "#?RADIANCE" && header != "#?RGBE", ERR_FILE_UNRECOGNIZED);

	while (true) {
		String line = f->get_line();
		ERR_FAIL_COND_V(f->eof_reached(), ERR_FILE_UNRECOGNIZED);
		if (line.empty()) {
			break;
		}
		if (line.begins_with("FORMAT=")) {
			ERR_FAIL_COND_V(line != "FORMAT=32-bit_rle_rgbe", ERR_FILE_UNRECOGNIZED);
		} else if (!line.begins_with("#")) {
			WARN_PRINT(String("Ignoring unsupported header information in HDR: " + line).utf8().get_data());
		}
	}

	String token = f->get_token();
	ERR_FAIL_COND_V(token != "-Y", ERR_FILE_CORRUPT);
	const int64_t height = f->get_token().to_int64();
	token = f->get_token();
	ERR_FAIL_COND_V(token != "+X", ERR_FILE_CORRUPT);
	const int64_t width = f->get_line().to_int64();

	// Checked before the buffer is allocated: the resolution line may claim any size.
	if (width < 1 || height < 1) {
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "The HDR image has no pixels.");
	}
	if (width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT) {
		ERR_FAIL_V_MSG(ERR_PARAMETER_RANGE_ERROR, "The HDR image is larger than an image can be.");
	}

	// The pixel data, read at once. What a short file leaves out stays 0.
	const uint64_t position = f->get_position();
	const uint64_t length = f->get_len();
	const uint64_t wanted = uint64_t(width) * uint64_t(height) * 4;
	// Run-length data is smaller than its pixels, and flat data is the pixels.
	const uint64_t stored_size = MIN(length > position ? length - position : 0, wanted * 2 + uint64_t(height) * 4);
	PoolVector<uint8_t> stored;
	Error err = stored.resize_uninitialized(int(MIN(stored_size, uint64_t(INT32_MAX))));
	ERR_FAIL_COND_V(err, err);
	size_t stored_read;
	{
		PoolVector<uint8_t>::Write w = stored.write();
		stored_read = size_t(f->get_buffer(w.ptr(), uint64_t(stored.size())));
	}

	PoolVector<uint8_t> imgdata;
	err = imgdata.resize(int(wanted));
	ERR_FAIL_COND_V(err, err);
	{
		PoolVector<uint8_t>::Read r = stored.read();
		PoolVector<uint8_t>::Write w = imgdata.write();
		uint8_t *ptr = w.ptr();
		ByteCursor in = { r.ptr(), stored_read };
		// Pixels past what the data reached stay 0, which is also their packed word.
		int64_t filled_pixels = width * height;

		if (width < 8 || width >= 32768) {
			filled_pixels = int64_t(in.take(ptr, size_t(wanted)) + 3) / 4;
		} else {
			const int line_width = int(width);
			for (int64_t j = 0; j < height; ++j) {
				if (in.at_end()) {
					filled_pixels = j * width;
					break;
				}
				uint8_t *line = ptr + j * line_width * 4;
				const int c1 = in.next();
				const int c2 = in.next();
				const int c3 = in.next();
				if (c1 != 2 || c2 != 2 || (c3 & 0x80)) {
					// Flat: these bytes begin the line's first pixel.
					line[0] = uint8_t(c1);
					line[1] = uint8_t(c2);
					line[2] = uint8_t(c3);
					line[3] = in.next();
					in.take(line + 4, size_t(line_width - 1) * 4);
					continue;
				}
				const int len = (c3 << 8) | in.next();
				ERR_FAIL_COND_V(len != width, ERR_FILE_CORRUPT);
				for (int k = 0; k < 4; ++k) {
					decode_component(in, line, line_width, k);
				}
			}
		}

		// 2^(e − 128) for every exponent byte, the two smallest below the normal range.
		float exponents[256];
		for (int e = 0; e < 256; e++) {
			exponents[e] = std::ldexp(1.0f, e - 128);
		}
		// Each RGBE pixel into one shared-exponent word, in place.
		for (int64_t i = 0; i < filled_pixels; i++) {
			uint8_t *rgbe = ptr + i * 4;
			const float exp = exponents[rgbe[3]];
			float r = float(rgbe[0]) * exp / 255.0f;
			float g = float(rgbe[1]) * exp / 255.0f;
			float b = float(rgbe[2]) * exp / 255.0f;
			if (p_force_linear) {
				r = srgb_to_linear(r);
				g = srgb_to_linear(g);
				b = srgb_to_linear(b);
			}
			const uint32_t word = hdr_pack_rgbe9995(r, g, b);
			rgbe[0] = uint8_t(word);
			rgbe[1] = uint8_t(word >> 8);
			rgbe[2] = uint8_t(word >> 16);
			rgbe[3] = uint8_t(word >> 24);
		}
	}

	p_image->create(int(width), int(height), false, Image::FORMAT_RGBE9995, imgdata);
	return OK;
}

void ImageLoaderHDR::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("hdr");
}

static ImageLoaderHDR *image_loader_hdr = nullptr;

void register_hdr_types() {
	// The hub may run again without an unregistration between: one reader stays listed.
	if (!image_loader_hdr) {
		image_loader_hdr = new ImageLoaderHDR;
		ImageLoader::add_image_format_loader(image_loader_hdr);
	}
}

void unregister_hdr_types() {
	if (image_loader_hdr) {
		ImageLoader::remove_image_format_loader(image_loader_hdr);
		delete image_loader_hdr;
		image_loader_hdr = nullptr;
	}
}
