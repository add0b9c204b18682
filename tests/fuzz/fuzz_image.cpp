// Feeds arbitrary bytes to an image's stored form and its operations: the input becomes
// the "data" dictionary that resource files hand to an image (any sides, format text,
// mipmap flag and bytes), then conversions, mipmaps, halving, crops, flips, pixel access,
// the alpha queries, resizes, blits and blends with a second image, the pixel transforms,
// hq2x and buffer loads through a test decoder run with parameters taken from the input. Each must give a
// result or a report with the image left consistent: no crash, no hang, no sanitizer
// report and no engine block outliving the image.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/image.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Input {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	uint8_t byte() { return at < size ? data[at++] : 0; }
	int side() {
		// Mostly small sides, now and then one at or past the limits.
		const uint8_t b = byte();
		if (b == 255) {
			return int(byte()) << 8 | byte();
		}
		return b % 40;
	}
	// Two sides for a crop: far sides still reach the refusals, but a valid crop stays
	// under a million pixels, so no run builds a picture of a gigabyte.
	void crop_sides(int &r_width, int &r_height) {
		r_width = side();
		r_height = side();
		if (r_width <= Image::MAX_WIDTH && r_height <= Image::MAX_HEIGHT && int64_t(r_width) * r_height > (1 << 20)) {
			r_height = 1 + r_height % 16;
		}
	}
};

// A test decoder: two side bytes and a format byte, then the pixels; anything short of
// that fails as a real decoder would.
Ref<Image> test_decoder(const uint8_t *p_data, int p_size) {
	if (p_size < 3) {
		return Ref<Image>();
	}
	const int width = p_data[0] % 17 + 1;
	const int height = p_data[1] % 17 + 1;
	const Image::Format format = Image::Format(p_data[2] % Image::FORMAT_MAX);
	int levels = 0;
	const int wanted = Image::data_size_with_mipmaps(width, height, format, levels, 0);
	if (p_size - 3 < wanted) {
		return Ref<Image>();
	}
	PoolVector<uint8_t> bytes;
	bytes.resize(wanted);
	{
		PoolVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), p_data + 3, size_t(wanted));
	}
	Ref<Image> image;
	image.create_new();
	image->create(width, height, false, format, bytes);
	return image;
}

// A rectangle or point coordinate: mostly small, now and then far or not finite.
float coordinate(Input &p_in) {
	const uint8_t b = p_in.byte();
	switch (b % 16) {
		case 0:
			return 1e30f;
		case 1:
			return -1e30f;
		case 2:
			return NAN;
		case 3:
			return 2147483648.0f;
		default:
			return float(int8_t(p_in.byte())) * 0.75f;
	}
}

// A second image for blits and blends: small, in this image's format or another.
Ref<Image> second_image(Input &p_in, Image::Format p_format) {
	Ref<Image> other;
	other.create_new();
	const uint8_t pick = p_in.byte();
	const Image::Format format = pick & 1 ? p_format : Image::Format(pick % Image::FORMAT_MAX);
	other->create(p_in.byte() % 12 + 1, p_in.byte() % 12 + 1, false, format);
	if (!other->is_empty() && other->_can_modify(format) && format != Image::FORMAT_RGBA4444) {
		other->fill(Color(float(p_in.byte()) / 255.0f, 0.5f, 0.25f, float(p_in.byte()) / 255.0f));
	}
	return other;
}

void release_classes() {
	ClassDB::cleanup();
}

// The buffer must always hold exactly what the sides, format and flag say.
void check_consistent(const Ref<Image> &p_image) {
	if (p_image->is_empty()) {
		return;
	}
	int levels = 0;
	const int expected = Image::data_size_with_mipmaps(p_image->get_width(), p_image->get_height(), p_image->get_format(), levels, p_image->has_mipmaps() ? -1 : 0);
	FUZZ_CHECK(expected == p_image->get_data().size());
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	Ref<Image> image;
	image.create_new();

	Dictionary d;
	const int width = in.side();
	const int height = in.side();
	const uint8_t format = in.byte();
	// Display names mostly, so that the image gets made; now and then a broken text.
	d["width"] = width;
	d["height"] = height;
	d["format"] = format < 200 ? String(Image::format_display_names[format % Image::FORMAT_MAX]) : String("RGBA 8");
	d["mipmaps"] = bool(in.byte() & 1);
	const size_t rest = in.at < in.size ? in.size - in.at : 0;
	// The pixel bytes are the input's tail, or as many zero bytes as the sides ask for,
	// so that both matching and mismatching data reach the checks.
	PoolVector<uint8_t> bytes;
	int levels = 0;
	const int wanted = Image::data_size_with_mipmaps(MAX(width, 1), MAX(height, 1), Image::Format(format % Image::FORMAT_MAX), levels, bool(d["mipmaps"]) ? -1 : 0);
	const int count = (rest > 0 && (p_data[in.at] & 1)) || wanted < 0 || wanted > (1 << 20) ? int(rest) : wanted;
	bytes.resize(count);
	{
		PoolVector<uint8_t>::Write w = bytes.write();
		for (int i = 0; i < count; i++) {
			w[i] = size_t(i) < rest ? p_data[in.at + size_t(i)] : 0;
		}
	}
	d["data"] = bytes;
	image->_set_data(d);
	check_consistent(image);

	for (int step = 0; step < 12; step++) {
		const uint8_t op = in.byte();
		switch (op % 22) {
			case 0:
				image->convert(Image::Format(in.byte() % (Image::FORMAT_MAX + 2)));
				break;
			case 1:
				image->generate_mipmaps(in.byte() & 1);
				break;
			case 2:
				image->clear_mipmaps();
				break;
			case 3:
				image->shrink_x2();
				break;
			case 4: {
				const int x = int(int8_t(in.byte()));
				const int y = int(int8_t(in.byte()));
				int w = 0;
				int h = 0;
				in.crop_sides(w, h);
				image->crop_from_point(x, y, w, h);
			} break;
			case 5:
				image->flip_x();
				break;
			case 6:
				image->flip_y();
				break;
			case 7: {
				image->lock();
				const int x = int(int8_t(in.byte()));
				const int y = int(int8_t(in.byte()));
				const Color c = image->get_pixel(x, y);
				image->set_pixel(y, x, Color(c.b, c.r, float(in.byte()) / 100.0f, c.a));
				image->set_pixelv(Vector2(float(x) * 0.7f, float(y) * 1.3f), c);
				image->unlock();
			} break;
			case 8:
				(void)image->detect_alpha();
				(void)image->is_invisible();
				(void)image->get_used_rect();
				break;
			case 9: {
				Ref<Image> copy = image->duplicate();
				copy->flip_x();
				image->copy_internals_from(copy);
			} break;
			case 10: {
				Ref<Image> again;
				again.create_new();
				again->_set_data(image->_get_data());
				FUZZ_CHECK(again->get_data().size() == image->get_data().size());
			} break;
			case 11: {
				// Operations on a locked image must not let its access outlive its buffer.
				image->lock();
				int w = 0;
				int h = 0;
				in.crop_sides(w, h);
				image->crop(w + 1, h + 1);
				image->convert(Image::Format(in.byte() % Image::FORMAT_MAX));
				image->generate_mipmaps();
				image->unlock();
			} break;
			case 13: {
				// Resizes stay small so that each run is quick; the size limits are checked
				// with far sides that are refused before any allocation.
				const uint8_t b = in.byte();
				const int w = b == 255 ? 20000 : int(int8_t(b)) % 48;
				const int h = int(int8_t(in.byte())) % 48;
				image->resize(w, h, Image::Interpolation(in.byte() % 6));
			} break;
			case 14:
				// Powers of two of far sides are valid but huge: kept to small images.
				if (image->get_width() <= 256 && image->get_height() <= 256) {
					image->resize_to_po2(in.byte() & 1, Image::Interpolation(in.byte() % 5));
				}
				break;
			case 15: {
				Ref<Image> other = second_image(in, image->get_format());
				const Rect2 rect(coordinate(in), coordinate(in), coordinate(in), coordinate(in));
				const Vector2 dest(coordinate(in), coordinate(in));
				switch (in.byte() % 5) {
					case 0:
						image->blit_rect(other, rect, dest);
						break;
					case 1:
						image->blit_rect_mask(other, second_image(in, Image::FORMAT_LA8), rect, dest);
						break;
					case 2:
						image->blend_rect(other, rect, dest);
						break;
					case 3:
						image->blend_rect_mask(other, second_image(in, Image::FORMAT_RGBA8), rect, dest);
						break;
					default:
						// The image onto itself, overlapping.
						image->blit_rect(image, rect, dest);
						break;
				}
			} break;
			case 16: {
				Ref<Image> part = image->get_rect(Rect2(coordinate(in), coordinate(in), float(in.byte() % 20), float(in.byte() % 20)));
				check_consistent(part);
			} break;
			case 17:
				image->fill(Color(float(in.byte()) / 255.0f, 1.0f, 0.0f, 0.5f));
				break;
			case 18:
				switch (in.byte() % 6) {
					case 0:
						image->srgb_to_linear();
						break;
					case 1:
						image->premultiply_alpha();
						break;
					case 2:
						image->fix_alpha_edges();
						break;
					case 3:
						image->bumpmap_to_normalmap(float(int8_t(in.byte())) / 16.0f);
						break;
					case 4:
						image->normalmap_to_xy();
						break;
					default: {
						Ref<Image> srgb = image->rgbe_to_srgb();
						if (srgb.is_valid()) {
							check_consistent(srgb);
						}
					} break;
				}
				break;
			case 19:
				if (image->get_width() <= 64 && image->get_height() <= 64) {
					image->expand_x2_hq2x();
				}
				break;
			case 20: {
				// Bad bytes report and leave the image as it was.
				const size_t length = MIN(size_t(in.byte()) * 4, in.size - MIN(in.at, in.size));
				PoolVector<uint8_t> encoded;
				encoded.resize(int(length));
				if (length > 0) {
					PoolVector<uint8_t>::Write w = encoded.write();
					memcpy(w.ptr(), p_data + in.at, length);
				}
				in.at += length;
				const PoolVector<uint8_t> before = image->get_data();
				const int width_before = image->get_width();
				const Error err = (in.byte() & 1) ? image->load_png_from_buffer(encoded) : image->load_tga_from_buffer(encoded);
				if (err != OK) {
					FUZZ_CHECK(image->get_width() == width_before && image->get_data().size() == before.size());
				}
			} break;
			case 21:
				(void)image->compress(Image::CompressMode(int8_t(in.byte()) % 8), Image::COMPRESS_SOURCE_GENERIC, 0.5f);
				(void)image->decompress();
				break;
			default:
				for (int i = 0; i <= image->get_mipmap_count() + 1; i++) {
					(void)image->get_mipmap_offset(i);
				}
				break;
		}
		check_consistent(image);
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	atexit(release_classes);
	Image::_png_mem_loader_func = test_decoder;
	Image::_tga_mem_loader_func = test_decoder;
	// The class records of Image and its parents are built with the first image and kept.
	{
		Ref<Image> first;
		first.create_new();
		first->create(2, 2, true, Image::FORMAT_RGBA8);
		(void)first->_get_data();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
