/*
 * Decodes uncompressed Windows bitmaps into RGBA8 images. load_bmp reads the headers, the colour
 * table and the pixel bytes, then hands them to convert_to_image, which checks the sizes, unpacks
 * the rows and, for depths up to 8, replaces each index by its colour. Both ways in, a file
 * through ImageLoaderBMP and a memory buffer through _bmp_mem_loader_func, end in load_bmp. The
 * memory hook is installed by the loader's constructor, so register_bmp_types has to run before
 * Image can use it.
 */
#include "modules/bmp/image_loader_bmp.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/io/file_access_memory.h"
#include "core/os/file_access.h"

namespace {

// The signature is the letters BM read as a little-endian 16-bit number. The two sizes are bytes
// in the file, 14 + 40 = 54, and not the size of the structs below.
enum {
	BITMAP_SIGNATURE = 0x4d42,
	BITMAP_FILE_HEADER_SIZE = 14,
	BITMAP_INFO_HEADER_MIN_SIZE = 40,
};

// Values of the header's compression field. load_bmp refuses the four run-length ones, since
// convert_to_image finds rows by a fixed stride.
enum bmp_compression_s {
	BI_RGB = 0,
	BI_RLE8 = 1,
	BI_RLE4 = 2,
	BI_BITFIELDS = 3,
	BI_CMYKRLE8 = 12,
	BI_CMYKRLE4 = 13,
};

// Filled field by field and not by one block read, so the padding a compiler puts after the 16-bit
// members does not matter.
struct bmp_header_s {
	struct bmp_file_header_s {
		uint16_t bmp_signature = 0;
		uint32_t bmp_file_size = 0;
		uint32_t bmp_file_padding = 0;
		uint32_t bmp_file_offset = 0;
	} bmp_file_header;

	struct bmp_info_header_s {
		uint32_t bmp_header_size = 0;
		uint32_t bmp_width = 0;
		// Negative for rows stored top-down.
		int32_t bmp_height = 0;
		uint16_t bmp_planes = 0;
		uint16_t bmp_bit_count = 0;
		uint32_t bmp_compression = 0;
		uint32_t bmp_size_image = 0;
		uint32_t bmp_pixels_per_meter_x = 0;
		uint32_t bmp_pixels_per_meter_y = 0;
		uint32_t bmp_colors_used = 0;
		uint32_t bmp_important_colors = 0;
	} bmp_info_header;
};

// p_buffer holds p_buffer_size bytes of rows; p_color_buffer the 1 << bits table entries
// (blue, green, red, reserved) for depths up to 8, else null.
Error convert_to_image(Ref<Image> p_image, const uint8_t *p_buffer, size_t p_buffer_size, const uint8_t *p_color_buffer,
		const bmp_header_s &p_header) {
	const uint64_t width = p_header.bmp_info_header.bmp_width;
	const bool top_down = p_header.bmp_info_header.bmp_height < 0;
	// Widened before the sign is changed: -480 gives 480 rows, and the lowest 32-bit value, which
	// has no positive counterpart in 32 bits, still negates correctly.
	const uint64_t height = top_down ? uint64_t(-int64_t(p_header.bmp_info_header.bmp_height)) : uint64_t(p_header.bmp_info_header.bmp_height);
	const uint32_t bits_per_pixel = p_header.bmp_info_header.bmp_bit_count;

	if (p_buffer_size == 0) {
		return FAILED;
	}
	switch (bits_per_pixel) {
		case 1:
			// The unpacking below writes eight pixels for each byte, so a row must end on a byte
			// boundary: a width of 16 is accepted, 12 is refused. The 4-bit case needs an even
			// width for the same reason.
			ERR_FAIL_COND_V(width % 8 != 0, ERR_UNAVAILABLE);
			break;
		case 4:
			ERR_FAIL_COND_V(width % 2 != 0, ERR_UNAVAILABLE);
			break;
		case 8:
		case 24:
		case 32:
			break;
		default:
			// 16 bits, and depths no bitmap writer makes.
			ERR_FAIL_V(ERR_UNAVAILABLE);
	}
	// In 64 bits, before anything is allocated: the header may claim any size.
	const uint64_t data_len = bits_per_pixel <= 8 ? width * height : width * height * 4;
	// A width or height of 0 ends here, before the allocation.
	ERR_FAIL_COND_V(data_len == 0, ERR_BUG);
	if (width > uint64_t(Image::MAX_WIDTH) || height > uint64_t(Image::MAX_HEIGHT)) {
		ERR_FAIL_V_MSG(ERR_PARAMETER_RANGE_ERROR, "The bitmap is larger than an image can be.");
	}
	const uint64_t line_width = (width * bits_per_pixel) / 8;
	// Rows are padded to a multiple of four bytes. Five pixels of 24 bits take 15 bytes and a
	// stride of 16; sixteen pixels of 1 bit take 2 bytes and a stride of 4.
	const uint64_t stride = (line_width + 3) & ~uint64_t(3);
	// Every row must lie in the bytes the file has.
	ERR_FAIL_COND_V(height * stride > p_buffer_size, ERR_FILE_CORRUPT);

	// Holds one index byte per pixel for depths up to 8, and finished RGBA pixels for 24 and 32
	// bits.
	PoolVector<uint8_t> data;
	Error err = data.resize_uninitialized(int(data_len));
	if (err) {
		return err;
	}
	{
		// The enclosing block ends this write access before data is read or handed on below.
		PoolVector<uint8_t>::Write data_w = data.write();
		uint8_t *write_buffer = data_w.ptr();
		// Counts pixels for 24 and 32 bits but source bytes for the lower depths: a row of 16
		// pixels at 4 bits gives 8.
		const uint32_t w = bits_per_pixel >= 24 ? uint32_t(width) : uint32_t(line_width);
		// In a bottom-up file of three rows, output row 0 comes from stored row 2. Both pointers
		// are computed anew for each row, which also skips the padding.
		for (uint64_t row = 0; row < height; row++) {
			// Rows bottom-up unless the height says otherwise; output rows run top-down.
			const uint8_t *line = p_buffer + (top_down ? row : height - 1 - row) * stride;
			uint8_t *out = write_buffer + row * (bits_per_pixel <= 8 ? width : width * 4);
			switch (bits_per_pixel) {
				case 1:
					for (uint32_t i = 0; i < w; i++) {
						// The highest bit is the leftmost pixel: 0xA0 unpacks to 1, 0, 1, 0, 0, 0,
						// 0, 0.
						const uint8_t color_index = line[i];
						for (int bit = 0; bit < 8; bit++) {
							*out++ = (color_index >> (7 - bit)) & 1;
						}
					}
					break;
				case 4:
					for (uint32_t i = 0; i < w; i++) {
						// The high half is the left pixel: 0x3A gives index 3, then 10.
						const uint8_t color_index = line[i];
						*out++ = (color_index >> 4) & 0x0f;
						*out++ = color_index & 0x0f;
					}
					break;
				case 8:
					memcpy(out, line, w);
					break;
				case 24:
					for (uint32_t i = 0; i < w; i++) {
						// Stored as blue, green, red; the image wants red first. These files carry
						// no alpha, so the pixel is made opaque.
						out[0] = line[2];
						out[1] = line[1];
						out[2] = line[0];
						out[3] = 0xff;
						out += 4;
						line += 3;
					}
					break;
				default:
					for (uint32_t i = 0; i < w; i++) {
						out[0] = line[2];
						out[1] = line[1];
						out[2] = line[0];
						// With 32 bits the fourth stored byte is taken over as alpha unchanged.
						out[3] = line[3];
						out += 4;
						line += 4;
					}
					break;
			}
		}
	}

	if (p_color_buffer && bits_per_pixel <= 8) {
		// Indices of at most bits_per_pixel bits: every one lies in the table.
		const int num_of_colors = 1 << bits_per_pixel;
		// The table reordered to red, green, blue. The reserved byte is replaced by 0xff, as using
		// it for alpha would make colours transparent wherever it is 0.
		uint8_t palette[256 * 4];
		for (int i = 0; i < num_of_colors; i++) {
			palette[i * 4 + 0] = p_color_buffer[i * 4 + 2];
			palette[i * 4 + 1] = p_color_buffer[i * 4 + 1];
			palette[i * 4 + 2] = p_color_buffer[i * 4 + 0];
			palette[i * 4 + 3] = 0xff;
		}
		PoolVector<uint8_t> extended_data;
		err = extended_data.resize_uninitialized(int(data_len * 4));
		if (err) {
			return err;
		}
		PoolVector<uint8_t>::Read data_r = data.read();
		PoolVector<uint8_t>::Write ex_w = extended_data.write();
		for (uint64_t i = 0; i < data_len; i++) {
			memcpy(&ex_w[int(i * 4)], &palette[data_r[int(i)] * 4], 4);
		}
		// Both accesses end before the assignment replaces the storage that data_r was reading.
		data_r.release();
		ex_w.release();
		data = extended_data;
	}

	p_image->create(int(width), int(height), false, Image::FORMAT_RGBA8, data);
	return OK;
}

// The reads follow the file layout and each moves the position on, so none may be dropped or
// reordered, even where the value is not used later.
Error load_bmp(Ref<Image> p_image, FileAccess *f) {
	bmp_header_s bmp_header;
	const uint64_t file_length = f->get_len();
	// A file header and the smallest info header, and at least one byte more.
	if (file_length <= BITMAP_FILE_HEADER_SIZE + BITMAP_INFO_HEADER_MIN_SIZE) {
		return ERR_INVALID_DATA;
	}
	bmp_header.bmp_file_header.bmp_signature = f->get_16();
	if (bmp_header.bmp_file_header.bmp_signature != BITMAP_SIGNATURE) {
		return ERR_INVALID_DATA;
	}
	bmp_header.bmp_file_header.bmp_file_size = f->get_32();
	bmp_header.bmp_file_header.bmp_file_padding = f->get_32();
	bmp_header.bmp_file_header.bmp_file_offset = f->get_32();

	bmp_header.bmp_info_header.bmp_header_size = f->get_32();
	ERR_FAIL_COND_V(bmp_header.bmp_info_header.bmp_header_size < BITMAP_INFO_HEADER_MIN_SIZE, ERR_FILE_CORRUPT);

	bmp_header.bmp_info_header.bmp_width = f->get_32();
	bmp_header.bmp_info_header.bmp_height = int32_t(f->get_32());
	bmp_header.bmp_info_header.bmp_planes = f->get_16();
	ERR_FAIL_COND_V(bmp_header.bmp_info_header.bmp_planes != 1, ERR_FILE_CORRUPT);

	bmp_header.bmp_info_header.bmp_bit_count = f->get_16();
	bmp_header.bmp_info_header.bmp_compression = f->get_32();
	bmp_header.bmp_info_header.bmp_size_image = f->get_32();
	bmp_header.bmp_info_header.bmp_pixels_per_meter_x = f->get_32();
	bmp_header.bmp_info_header.bmp_pixels_per_meter_y = f->get_32();
	bmp_header.bmp_info_header.bmp_colors_used = f->get_32();
	bmp_header.bmp_info_header.bmp_important_colors = f->get_32();

	switch (bmp_header.bmp_info_header.bmp_compression) {
		case BI_RLE8:
		case BI_RLE4:
		case BI_CMYKRLE8:
		case BI_CMYKRLE4: {
			f->close();
			ERR_FAIL_V(ERR_UNAVAILABLE);
		}
		default:
			break;
	}

	// Longer info headers are accepted and their extra fields skipped: with a header size of 124
	// the table is sought at 14 + 124 = 138.
	f->seek(uint64_t(BITMAP_FILE_HEADER_SIZE) + bmp_header.bmp_info_header.bmp_header_size);
	const uint16_t bits = bmp_header.bmp_info_header.bmp_bit_count;
	// The table has 1 << bits entries whatever the colours-used field says; what the file
	// does not hold of it stays black.
	uint8_t color_table[256 * 4];
	const bool has_table = bits <= 8;
	if (has_table) {
		// Four bytes an entry: 64 for 4 bits, and 1024 for 8 bits, which fills color_table
		// exactly.
		const uint32_t color_table_size = 4u << bits;
		memset(color_table, 0, sizeof(color_table));
		f->get_buffer(color_table, color_table_size);
	}

	const uint64_t offset = bmp_header.bmp_file_header.bmp_file_offset;
	f->seek(offset);
	// The pixels run to the declared end of the file, or to its real end when that is
	// nearer.
	const uint64_t end = MIN(uint64_t(bmp_header.bmp_file_header.bmp_file_size), file_length);
	// Signed, so that a pixel offset past the end shows as a negative size: end 90 and offset 100
	// give -10 and ERR_INVALID_PARAMETER. A size of 0 passes here and fails in convert_to_image.
	const int64_t bmp_buffer_size = int64_t(end) - int64_t(offset);
	PoolVector<uint8_t> bmp_buffer;
	Error err = bmp_buffer_size < 0 ? ERR_INVALID_PARAMETER : bmp_buffer.resize_uninitialized(int(bmp_buffer_size));
	if (err) {
		f->close();
		return err;
	}
	PoolVector<uint8_t>::Write bmp_buffer_w = bmp_buffer.write();
	const uint64_t read = f->get_buffer(bmp_buffer_w.ptr(), uint64_t(bmp_buffer_size));
	// Passes the count actually read, not the size asked for, so the row check covers a short read
	// too.
	err = convert_to_image(p_image, bmp_buffer_w.ptr(), size_t(read), has_table ? color_table : nullptr, bmp_header);
	f->close();
	return err;
}

} // namespace

Error ImageLoaderBMP::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
	(void)p_force_linear;
	(void)p_scale;
	return load_bmp(p_image, p_file);
}

void ImageLoaderBMP::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("bmp");
}

ImageLoaderBMP::ImageLoaderBMP() {
	Image::_bmp_mem_loader_func = _bmp_mem_loader_func;
}

Ref<Image> _bmp_mem_loader_func(const uint8_t *p_buffer, int p_buffer_len) {
	FileAccessMemory memfile;
	// A negative length becomes 0; converted directly it would turn into a huge unsigned size.
	Error open_memfile_error = memfile.open_custom(p_buffer, p_buffer_len < 0 ? 0 : uint64_t(p_buffer_len));
	ERR_FAIL_COND_V_MSG(open_memfile_error, Ref<Image>(), "Could not create memfile for BMP image buffer.");
	Ref<Image> img;
	// load_bmp fills an image that already exists, so one is made first; on failure it is dropped
	// and null returned.
	img.create_new();
	Error load_error = load_bmp(img, &memfile);
	ERR_FAIL_COND_V(load_error, Ref<Image>());
	return img;
}

// Owned here; non-null exactly while the loader is registered.
static ImageLoaderBMP *image_loader_bmp = nullptr;

void register_bmp_types() {
	// The hub may run again without an unregistration between: one reader stays listed.
	if (!image_loader_bmp) {
		image_loader_bmp = new ImageLoaderBMP;
		ImageLoader::add_image_format_loader(image_loader_bmp);
	}
}

void unregister_bmp_types() {
	if (image_loader_bmp) {
		// Taken off the list before it is deleted, so the list does not keep a dangling pointer.
		// The null afterwards makes a second call harmless and lets register_bmp_types build a new
		// loader.
		ImageLoader::remove_image_format_loader(image_loader_bmp);
		delete image_loader_bmp;
		image_loader_bmp = nullptr;
	}
}
