// Feeds arbitrary bytes to every image file loader (PNG, WebP, TGA, BMP, HDR both ways,
// SVG), to Image's memory loaders and to the packed-image unpackers; whatever decodes is
// encoded again as PNG and as lossy WebP and read back. Each must end in an image within
// the size limits or one of its loader's errors with the image untouched: no crash, no
// hang, no read past the input (the bytes are a heap copy of exactly their size), no
// leak.

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/image.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/png/png_driver_common.h"
#include "modules/bmp/image_loader_bmp.h"
#include "modules/hdr/image_loader_hdr.h"
#include "modules/svg/image_loader_svg.h"
#include "modules/tga/image_loader_tga.h"
#include "modules/webp/image_loader_webp.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

bool one_of(Error p_err, std::initializer_list<Error> p_allowed) {
	for (Error e : p_allowed) {
		if (p_err == e) {
			return true;
		}
	}
	return false;
}

int bytes_per_pixel(Image::Format p_format) {
	switch (p_format) {
		case Image::FORMAT_L8:
			return 1;
		case Image::FORMAT_LA8:
			return 2;
		case Image::FORMAT_RGB8:
			return 3;
		default:
			return 4;
	}
}

// A loaded image is whole and within the limits; a refused one is as it was (empty).
void check_result(const Ref<Image> &p_image, bool p_ok) {
	if (!p_ok) {
		FUZZ_CHECK(p_image.is_null() || p_image->is_empty());
		return;
	}
	FUZZ_CHECK(p_image.is_valid());
	FUZZ_CHECK(p_image->get_width() >= 1 && p_image->get_width() <= Image::MAX_WIDTH);
	FUZZ_CHECK(p_image->get_height() >= 1 && p_image->get_height() <= Image::MAX_HEIGHT);
	FUZZ_CHECK(!p_image->has_mipmaps());
	FUZZ_CHECK(p_image->get_data().size() == p_image->get_width() * p_image->get_height() * bytes_per_pixel(p_image->get_format()));
}

Ref<Image> load_with(ImageFormatLoader &p_loader, const std::vector<uint8_t> &p_data, bool p_linear, std::initializer_list<Error> p_errors) {
	FuzzFile file(p_data.data(), p_data.size());
	Ref<Image> image;
	image.create_new();
	const Error err = p_loader.load_image(image, &file, p_linear, 1.0f);
	FUZZ_CHECK(err == OK || one_of(err, p_errors));
	check_result(image, err == OK);
	return err == OK ? image : Ref<Image>();
}

PoolVector<uint8_t> tagged(const char *p_tag, const std::vector<uint8_t> &p_data) {
	PoolVector<uint8_t> out;
	out.resize(int(4 + p_data.size()));
	PoolVector<uint8_t>::Write w = out.write();
	memcpy(w.ptr(), p_tag, 4);
	if (!p_data.empty()) {
		memcpy(w.ptr() + 4, p_data.data(), p_data.size());
	}
	return out;
}

// PNG keeps the four formats' pixels exactly; lossy WebP keeps the size.
void encode_and_back(const Ref<Image> &p_image) {
	if (p_image.is_null() || p_image->get_width() * p_image->get_height() > 256 * 256) {
		return;
	}
	PoolVector<uint8_t> png;
	FUZZ_CHECK(image_to_png(p_image, png) == OK);
	Ref<Image> back;
	back.create_new();
	{
		PoolVector<uint8_t>::Read r = png.read();
		FUZZ_CHECK(png_to_image(r.ptr(), size_t(png.size()), false, back) == OK);
	}
	FUZZ_CHECK(back->get_size() == p_image->get_size());
	const Image::Format format = p_image->get_format();
	if (format == Image::FORMAT_L8 || format == Image::FORMAT_LA8 || format == Image::FORMAT_RGB8 || format == Image::FORMAT_RGBA8) {
		FUZZ_CHECK(back->get_format() == format);
		const PoolVector<uint8_t> a = p_image->get_data(), b = back->get_data();
		FUZZ_CHECK(a.size() == b.size() && memcmp(a.read().ptr(), b.read().ptr(), size_t(a.size())) == 0);
	}
	const Ref<Image> lossy = _webp_lossy_unpack(_webp_lossy_pack(p_image, 0.5f));
	FUZZ_CHECK(lossy.is_valid() && lossy->get_size() == p_image->get_size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	atexit([]() { ClassDB::cleanup(); });
	// The class records of Image and its parents are built with the first image and kept.
	{
		Ref<Image> first;
		first.create_new();
		first->create(2, 2, false, Image::FORMAT_L8);
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	// Huge inputs say nothing small ones do not.
	if (p_size > (1 << 20)) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		const std::vector<uint8_t> data(p_data, p_data + p_size);
		ImageLoaderPNG png;
		ImageLoaderWEBP webp;
		ImageLoaderTGA tga;
		ImageLoaderBMP bmp;
		ImageLoaderHDR hdr;
		ImageLoaderSVG svg;
		std::vector<Ref<Image>> decoded;
		decoded.push_back(load_with(png, data, false, { ERR_FILE_CORRUPT, ERR_PARAMETER_RANGE_ERROR, ERR_UNAVAILABLE }));
		decoded.push_back(load_with(webp, data, false, { ERR_FILE_CORRUPT }));
		decoded.push_back(load_with(tga, data, false, { ERR_FILE_CORRUPT, FAILED, ERR_PARSE_ERROR, ERR_INVALID_DATA, ERR_PARAMETER_RANGE_ERROR }));
		decoded.push_back(load_with(bmp, data, false,
				{ ERR_INVALID_DATA, ERR_FILE_CORRUPT, ERR_UNAVAILABLE, FAILED, ERR_BUG, ERR_PARAMETER_RANGE_ERROR, ERR_INVALID_PARAMETER }));
		for (bool linear : { false, true }) {
			const Ref<Image> image = load_with(hdr, data, linear, { ERR_FILE_UNRECOGNIZED, ERR_FILE_CORRUPT, ERR_PARAMETER_RANGE_ERROR });
			FUZZ_CHECK(image.is_null() || image->get_format() == Image::FORMAT_RGBE9995);
		}
		decoded.push_back(load_with(svg, data, false, { ERR_FILE_CORRUPT, ERR_PARAMETER_RANGE_ERROR }));

		const int size = int(data.size());
		const Ref<Image> hooked[] = { load_mem_png(data.data(), size), _webp_mem_loader_func(data.data(), size), _tga_mem_loader_func(data.data(), size),
			_bmp_mem_loader_func(data.data(), size) };
		for (int i = 0; i < 4; i++) {
			FUZZ_CHECK(hooked[i].is_valid() == decoded[size_t(i)].is_valid());
			if (hooked[i].is_valid()) {
				check_result(hooked[i], true);
			}
		}
		const Ref<Image> lossless = lossless_unpack_png(tagged("PNG ", data));
		FUZZ_CHECK(lossless.is_valid() == decoded[0].is_valid());
		const Ref<Image> lossy = _webp_lossy_unpack(tagged("WEBP", data));
		FUZZ_CHECK(lossy.is_valid() == decoded[1].is_valid());

		for (const Ref<Image> &image : decoded) {
			encode_and_back(image);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
