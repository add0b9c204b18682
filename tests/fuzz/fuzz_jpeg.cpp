// Feeds arbitrary bytes to the JPEG decoder directly, with both inverse transforms and
// both chroma forms, and to the image loader's buffer decoder and the image hook. Each
// must end in a status or a whole image: no crash, no hang, no read past the input (the
// bytes are a heap copy of exactly their size), no leak, and no buffer beyond what the
// 16384-pixel limit allows.

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/image.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/jpg/image_loader_jpg.h"
#include "support/jpgd/jpgd.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void decode_directly(const std::vector<uint8_t> &p_data, uint32_t p_flags) {
	jpgd::jpeg_decoder_mem_stream stream(p_data.data(), uint32_t(p_data.size()));
	jpgd::jpeg_decoder dec(&stream, p_flags);
	if (dec.get_error_code() != jpgd::JPEG_OK) {
		FUZZ_CHECK(dec.begin_decoding() == jpgd::JPEG_FAILED);
		return;
	}
	if (dec.begin_decoding() != jpgd::JPEG_OK) {
		FUZZ_CHECK(dec.get_error_code() != jpgd::JPEG_OK);
		const void *line;
		uint32_t len;
		FUZZ_CHECK(dec.decode(&line, &len) == jpgd::JPEG_FAILED);
		return;
	}
	FUZZ_CHECK(dec.get_width() <= jpgd::MAX_DECODED_SIZE && dec.get_height() <= jpgd::MAX_DECODED_SIZE);
	const uint32_t bpp = dec.get_num_components() == 1 ? 1 : 4;
	for (int y = 0; y < dec.get_height(); y++) {
		const void *line = nullptr;
		uint32_t len = 0;
		const int r = dec.decode(&line, &len);
		if (r != jpgd::JPEG_OK) {
			FUZZ_CHECK(r == jpgd::JPEG_FAILED && dec.get_error_code() != jpgd::JPEG_OK);
			return;
		}
		FUZZ_CHECK(line != nullptr && len >= uint32_t(dec.get_width()) * bpp);
	}
	const void *line;
	uint32_t len;
	FUZZ_CHECK(dec.decode(&line, &len) == jpgd::JPEG_DONE);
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
	// Huge inputs say nothing small ones do not, and the decoder takes 32-bit sizes.
	if (p_size > (1 << 20)) {
		return 0;
	}
	const std::vector<uint8_t> data(p_data, p_data + p_size);
	decode_directly(data, 0);
	decode_directly(data, jpgd::FLAG_NO_SIMD | jpgd::FLAG_BOX_CHROMA);

	Ref<Image> image;
	image.create_new();
	const Error err = decode_jpeg_buffer(image, data.data(), int(data.size()));
	FUZZ_CHECK(err == OK || err == ERR_CANT_OPEN || err == ERR_FILE_CORRUPT);
	if (err == OK) {
		const int comps = image->get_format() == Image::FORMAT_L8 ? 1 : 3;
		FUZZ_CHECK(image->get_data().size() == image->get_width() * image->get_height() * comps);
	} else {
		FUZZ_CHECK(image->is_empty());
	}
	Ref<Image> hooked = _jpegd_mem_loader_func(data.data(), int(data.size()));
	FUZZ_CHECK(hooked.is_valid() == (err == OK));
	return 0;
}
