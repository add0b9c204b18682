/*
 * Decodes TGA images, from a file or from memory, into RGBA8 without mipmaps, rows top-down. Both
 * entry points meet in load_tga, which checks the header, reads the colour map and takes the rest
 * of the file as pixel data. Run-length data is expanded first; expanded 32-bit pixels are then
 * reordered within their own buffer, while everything else is copied through convert_to_image.
 * Creating the loader object also installs the in-memory hook, and registration keeps a single
 * loader in the list.
 */
#include "modules/tga/image_loader_tga.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/io/file_access_memory.h"
#include "core/os/file_access.h"

namespace {

// Each run-length type is its plain counterpart plus 8, as 2 and 10 for RGB.
enum tga_type_e {
	TGA_TYPE_NO_DATA = 0,
	TGA_TYPE_INDEXED = 1,
	TGA_TYPE_RGB = 2,
	TGA_TYPE_MONOCHROME = 3,
	TGA_TYPE_RLE_INDEXED = 9,
	TGA_TYPE_RLE_RGB = 10,
	TGA_TYPE_RLE_MONOCHROME = 11,
};

// Bits of image_descriptor that say where the first stored pixel lies. With neither set it is the
// bottom left one.
enum {
	TGA_ORIGIN_RIGHT = 1 << 4,
	TGA_ORIGIN_TOP = 1 << 5,
};

// Packing removes the padding a compiler would put before the 16-bit fields. The fields are filled
// one at a time, so the layout matters only for the size, which load_tga uses as the shortest file
// it accepts.
struct __attribute__((packed)) tga_header_s {
	uint8_t id_length;
	uint8_t color_map_type;
	uint8_t image_type;
	uint16_t first_color_entry;
	uint16_t color_map_length;
	uint8_t color_map_depth;
	uint16_t x_origin;
	uint16_t y_origin;
	uint16_t image_width;
	uint16_t image_height;
	uint8_t pixel_depth;
	uint8_t image_descriptor;
};
static_assert(sizeof(tga_header_s) == 18, "the TGA header is 18 bytes");

// Run-length packets into p_output (p_output_size bytes). Every packet stays inside both
// the input and the output.
Error decode_tga_rle(const uint8_t *p_compressed_buffer, size_t p_input_size, size_t p_pixel_size, uint8_t *p_uncompressed_buffer, size_t p_output_size) {
	size_t compressed_pos = 0;
	size_t output_pos = 0;
	// Decoding stops once the output is full, so bytes after the last packet, such as a footer,
	// are ignored. Input that ends sooner is an error.
	while (output_pos < p_output_size) {
		if (compressed_pos >= p_input_size) {
			return ERR_PARSE_ERROR;
		}
		const uint8_t c = p_compressed_buffer[compressed_pos++];
		// The low seven bits hold the pixel count less one and the top bit marks a run: 0x83
		// repeats the next pixel 4 times, 0x03 is followed by 4 pixels to copy.
		const size_t count = (c & 0x7f) + 1;
		const size_t bytes = count * p_pixel_size;
		// Comparing with the space left cannot wrap, since output_pos never passes the size. A
		// packet that would overrun the image fails it rather than being clipped.
		if (bytes > p_output_size - output_pos) {
			return ERR_PARSE_ERROR;
		}
		if (c & 0x80) {
			if (p_pixel_size > p_input_size - compressed_pos) {
				return ERR_PARSE_ERROR;
			}
			const uint8_t *pixel = p_compressed_buffer + compressed_pos;
			compressed_pos += p_pixel_size;
			uint8_t *dst = p_uncompressed_buffer + output_pos;
			output_pos += bytes;
			switch (p_pixel_size) {
				case 1:
					memset(dst, pixel[0], count);
					break;
				// The pixel follows a one-byte packet head and may be unaligned, so it is loaded
				// with memcpy and not through a pointer cast.
				case 4: {
					uint32_t value;
					memcpy(&value, pixel, 4);
					for (size_t i = 0; i < count; i++, dst += 4) {
						memcpy(dst, &value, 4);
					}
				} break;
				default:
					for (size_t i = 0; i < count; i++, dst += p_pixel_size) {
						memcpy(dst, pixel, p_pixel_size);
					}
					break;
			}
		} else {
			if (bytes > p_input_size - compressed_pos) {
				return ERR_PARSE_ERROR;
			}
			memcpy(p_uncompressed_buffer + output_pos, p_compressed_buffer + compressed_pos, bytes);
			compressed_pos += bytes;
			output_pos += bytes;
		}
	}
	return OK;
}

// 32-bit pixels in file order (B, G, R, A) into RGBA8 rows top-down, in their own buffer:
// rows swapped in pairs when stored bottom-up, pixels within each row when stored right to
// left.
void reorder_bgra_in_place(uint8_t *p_pixels, int p_width, int p_height, bool p_top_down, bool p_right_to_left) {
	auto swizzle = [](uint8_t *p_pixel) {
		const uint8_t blue = p_pixel[0];
		p_pixel[0] = p_pixel[2];
		p_pixel[2] = blue;
	};
	const size_t row_bytes = size_t(p_width) * 4;
	for (int i = 0; i < p_height; i++) {
		uint8_t *row = p_pixels + size_t(i) * row_bytes;
		for (int x = 0; x < p_width; x++) {
			swizzle(row + size_t(x) * 4);
		}
		if (p_right_to_left) {
			// The two indices meet in the middle, so the centre pixel of an odd width stays where
			// it is.
			for (int a = 0, b = p_width - 1; a < b; a++, b--) {
				uint8_t pixel[4];
				memcpy(pixel, row + size_t(a) * 4, 4);
				memcpy(row + size_t(a) * 4, row + size_t(b) * 4, 4);
				memcpy(row + size_t(b) * 4, pixel, 4);
			}
		}
	}
	// Rows are exchanged through a small stack buffer, which spares an allocation the size of a
	// row. Of 5 rows, 0 swaps with 4 and 1 with 3.
	if (!p_top_down) {
		uint8_t chunk[256];
		for (int a = 0, b = p_height - 1; a < b; a++, b--) {
			uint8_t *upper = p_pixels + size_t(a) * row_bytes;
			uint8_t *lower = p_pixels + size_t(b) * row_bytes;
			for (size_t at = 0; at < row_bytes; at += sizeof(chunk)) {
				// The last piece of a row may be short: 100 pixels are 400 bytes, moved as 256 and
				// then 144.
				const size_t n = MIN(sizeof(chunk), row_bytes - at);
				memcpy(chunk, upper + at, n);
				memcpy(upper + at, lower + at, n);
				memcpy(lower + at, chunk, n);
			}
		}
	}
}

// The pixels in file order to RGBA8 rows top-down. p_palette holds p_palette_size bytes of
// blue, green, red entries, null when the file has no colour map.
Error convert_to_image(Ref<Image> p_image, const uint8_t *p_buffer, size_t p_input_size, const tga_header_s &p_header,
		const uint8_t *p_palette, size_t p_palette_size, bool p_is_monochrome) {
	const int width = p_header.image_width;
	const int height = p_header.image_height;
	// Depths 8, 24 and 32 give 1, 3 and 4 bytes. load_tga lets no other depth through, so the
	// default case below means 4.
	const size_t pixel_size = p_header.pixel_depth >> 3;
	const bool right_to_left = p_header.image_descriptor & TGA_ORIGIN_RIGHT;
	const bool top_down = p_header.image_descriptor & TGA_ORIGIN_TOP;
	// A one-byte pixel that is not grey can only be an index, which needs a map of 3-byte entries.
	if (pixel_size == 1 && !p_is_monochrome && (p_header.color_map_depth != 24 || !p_palette)) {
		return ERR_INVALID_DATA;
	}
	// The whole image must be there: checked once rather than before every pixel.
	if (size_t(width) * height * pixel_size > p_input_size) {
		return ERR_PARSE_ERROR;
	}

	PoolVector<uint8_t> image_data;
	const Error err = image_data.resize_uninitialized(width * height * 4);
	if (err) {
		return err;
	}
	{
		PoolVector<uint8_t>::Write image_data_w = image_data.write();
		uint8_t *out = image_data_w.ptr();
		const uint8_t *src = p_buffer;
		// Each stored row to its place; a row stored right to left is written from its end.
		for (int i = 0; i < height; i++) {
			// In a bottom-up image of 10 rows, the first stored row lands in row 9.
			const int y = top_down ? i : height - 1 - i;
			uint8_t *row = out + size_t(y) * size_t(width) * 4;
			const ptrdiff_t step = right_to_left ? -4 : 4;
			uint8_t *dst = right_to_left ? row + size_t(width - 1) * 4 : row;
			switch (pixel_size) {
				case 1:
					for (int j = 0; j < width; j++, dst += step) {
						const uint8_t v = *src++;
						if (p_is_monochrome) {
							dst[0] = dst[1] = dst[2] = v;
						} else if (size_t(v) * 3 + 3 <= p_palette_size) {
							// Entries are stored blue first. With 30 bytes of palette, index 9
							// reads bytes 27 to 29 and is the last one accepted.
							dst[0] = p_palette[v * 3 + 2];
							dst[1] = p_palette[v * 3 + 1];
							dst[2] = p_palette[v * 3];
						} else {
							// An index past the stored map: no colour it could name.
							dst[0] = dst[1] = dst[2] = 0;
						}
						dst[3] = 255;
					}
					break;
				case 3:
					for (int j = 0; j < width; j++, dst += step, src += 3) {
						dst[0] = src[2];
						dst[1] = src[1];
						dst[2] = src[0];
						dst[3] = 255;
					}
					break;
				default:
					for (int j = 0; j < width; j++, dst += step, src += 4) {
						dst[0] = src[2];
						dst[1] = src[1];
						dst[2] = src[0];
						dst[3] = src[3];
					}
					break;
			}
		}
	}
	p_image->create(width, height, false, Image::FORMAT_RGBA8, image_data);
	return OK;
}

// Once the header has been read, every return closes f, so a caller cannot go on reading from it.
Error load_tga(Ref<Image> p_image, FileAccess *f) {
	const int64_t src_image_len = int64_t(f->get_len());
	ERR_FAIL_COND_V(src_image_len == 0, ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(src_image_len < (int64_t)sizeof(tga_header_s), ERR_FILE_CORRUPT);
	// Buffer sizes are passed as int further down, so a longer file is refused here.
	if (src_image_len > int64_t(INT32_MAX)) {
		f->close();
		return ERR_OUT_OF_MEMORY;
	}

	tga_header_s tga_header;
	// Each call moves the file position on, so the reads must follow the order of the fields in
	// the file.
	tga_header.id_length = f->get_8();
	tga_header.color_map_type = f->get_8();
	tga_header.image_type = f->get_8();
	tga_header.first_color_entry = f->get_16();
	tga_header.color_map_length = f->get_16();
	tga_header.color_map_depth = f->get_8();
	tga_header.x_origin = f->get_16();
	tga_header.y_origin = f->get_16();
	tga_header.image_width = f->get_16();
	tga_header.image_height = f->get_16();
	tga_header.pixel_depth = f->get_8();
	tga_header.image_descriptor = f->get_8();

	const uint8_t type = tga_header.image_type;
	const bool is_encoded = type == TGA_TYPE_RLE_INDEXED || type == TGA_TYPE_RLE_RGB || type == TGA_TYPE_RLE_MONOCHROME;
	const bool is_monochrome = type == TGA_TYPE_MONOCHROME || type == TGA_TYPE_RLE_MONOCHROME;
	const bool is_indexed = type == TGA_TYPE_INDEXED || type == TGA_TYPE_RLE_INDEXED;

	bool supported = type != TGA_TYPE_NO_DATA;
	if (is_indexed) {
		// Indices are single bytes, so a map of more than 256 entries is not taken, and entries
		// must be 24-bit. Images of the other types must declare no map at all.
		supported = supported && tga_header.color_map_length <= 256 && tga_header.color_map_depth == 24 && tga_header.color_map_type == 1;
	} else {
		supported = supported && tga_header.color_map_type == 0;
	}
	supported = supported && tga_header.image_width != 0 && tga_header.image_height != 0;
	supported = supported && (tga_header.pixel_depth == 8 || tga_header.pixel_depth == 24 || tga_header.pixel_depth == 32);
	if (!supported) {
		f->close();
		return FAILED;
	}
	// The image could not hold it: refused before anything is allocated for it.
	if (tga_header.image_width > Image::MAX_WIDTH || tga_header.image_height > Image::MAX_HEIGHT) {
		f->close();
		ERR_FAIL_V_MSG(ERR_PARAMETER_RANGE_ERROR, "The TGA image is larger than an image can be.");
	}

	// Skips the free-form ID field, which sits between the header and the colour map.
	f->seek(f->get_position() + tga_header.id_length);

	PoolVector<uint8_t> palette;
	size_t palette_size = 0;
	if (is_indexed) {
		const int color_map_size = tga_header.color_map_length * (tga_header.color_map_depth >> 3);
		const Error err = palette.resize(color_map_size);
		if (err) {
			f->close();
			return err;
		}
		PoolVector<uint8_t>::Write palette_w = palette.write();
		// A map cut short by the end of the file holds only the entries it stored.
		palette_size = size_t(f->get_buffer(palette_w.ptr(), uint64_t(color_map_size)));
	}

	const uint64_t position = f->get_position();
	// An ID field longer than the file can put the position past the end. The rest is then 0
	// instead of a wrapped, huge number.
	const uint64_t rest = uint64_t(src_image_len) > position ? uint64_t(src_image_len) - position : 0;
	PoolVector<uint8_t> src_image;
	Error err = src_image.resize_uninitialized(int(rest));
	if (err) {
		f->close();
		return err;
	}
	size_t src_size;
	{
		PoolVector<uint8_t>::Write src_image_w = src_image.write();
		// The count actually read, not the one asked for, bounds all later access to the pixel
		// data.
		src_size = size_t(f->get_buffer(src_image_w.ptr(), rest));
	}

	const size_t pixel_size = tga_header.pixel_depth >> 3;
	PoolVector<uint8_t>::Read src_image_r = src_image.read();
	PoolVector<uint8_t>::Read palette_r = palette.read();
	// A null pointer tells convert_to_image that there is no map.
	const uint8_t *palette_data = is_indexed ? palette_r.ptr() : nullptr;
	if (is_encoded) {
		// The expanded size comes from the header alone: 100x50 at 24 bits gives 15000 bytes,
		// which the packets must fill exactly.
		const size_t buffer_size = size_t(tga_header.image_width) * tga_header.image_height * pixel_size;
		PoolVector<uint8_t> uncompressed_buffer;
		err = uncompressed_buffer.resize_uninitialized(int(buffer_size));
		if (err == OK) {
			PoolVector<uint8_t>::Write uncompressed_w = uncompressed_buffer.write();
			err = decode_tga_rle(src_image_r.ptr(), src_size, pixel_size, uncompressed_w.ptr(), buffer_size);
			if (err == OK && pixel_size == 4) {
				// Decoded pixels of the output's own size become the image where they are.
				reorder_bgra_in_place(uncompressed_w.ptr(), tga_header.image_width, tga_header.image_height,
						tga_header.image_descriptor & TGA_ORIGIN_TOP, tga_header.image_descriptor & TGA_ORIGIN_RIGHT);
				// Write access ends before the buffer is handed to the image.
				uncompressed_w.release();
				p_image->create(tga_header.image_width, tga_header.image_height, false, Image::FORMAT_RGBA8, uncompressed_buffer);
			} else if (err == OK) {
				err = convert_to_image(p_image, uncompressed_w.ptr(), buffer_size, tga_header, palette_data, palette_size, is_monochrome);
			}
		}
	} else {
		err = convert_to_image(p_image, src_image_r.ptr(), src_size, tga_header, palette_data, palette_size, is_monochrome);
	}
	f->close();
	return err;
}

} // namespace

// The result is RGBA8 at the stored size in every case, so the linear flag and the scale have no
// effect.
Error ImageLoaderTGA::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
	(void)p_force_linear;
	(void)p_scale;
	return load_tga(p_image, p_file);
}

void ImageLoaderTGA::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("tga");
}

// The hook is a free function and uses nothing of this object.
ImageLoaderTGA::ImageLoaderTGA() {
	Image::_tga_mem_loader_func = _tga_mem_loader_func;
}

// A negative size counts as 0. An empty buffer gives a null Ref, as does any failure to open or
// decode, so the caller has to test the result.
Ref<Image> _tga_mem_loader_func(const uint8_t *p_data, int p_size) {
	FileAccessMemory memfile;
	Error open_memfile_error = memfile.open_custom(p_data, p_size < 0 ? 0 : uint64_t(p_size));
	ERR_FAIL_COND_V_MSG(open_memfile_error, Ref<Image>(), "Could not create memfile for TGA image buffer.");
	Ref<Image> img;
	img.create_new();
	Error load_error = load_tga(img, &memfile);
	ERR_FAIL_COND_V(load_error, Ref<Image>());
	return img;
}

// Null while no loader is registered; both functions below rely on that.
static ImageLoaderTGA *image_loader_tga = nullptr;

void register_tga_types() {
	// The hub may run again without an unregistration between: one reader stays listed.
	if (!image_loader_tga) {
		image_loader_tga = new ImageLoaderTGA;
		ImageLoader::add_image_format_loader(image_loader_tga);
	}
}

void unregister_tga_types() {
	if (image_loader_tga) {
		// The loader leaves the list before it is deleted, or the list would keep a dangling
		// pointer. Clearing the pointer afterwards lets a later registration create a new one.
		ImageLoader::remove_image_format_loader(image_loader_tga);
		delete image_loader_tga;
		image_loader_tga = nullptr;
	}
}
