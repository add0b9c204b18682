/*
 * Decodes JPEG data from memory and from files and checks size, format and pixels against
 * libjpeg's command-line tools and PIL. Two entry points are exercised: decode_jpeg_buffer fills
 * an image the caller supplies, while _jpegd_mem_loader_func returns a new one, or a null Ref on
 * failure. The failure tests start from a small image of known width, which must still be there
 * after a refused file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/class_db.h"
#include "core/os/file_access.h"
#include "modules/jpg/image_loader_jpg.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes bytes_of(const Ref<Image> &p_image) {
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return Bytes(r.ptr(), r.ptr() + data.size());
}

// A width of 2 matches none of the pictures the failure tests feed in, so finding it again shows
// that the image was not replaced.
Ref<Image> marked_image() {
	Ref<Image> image;
	image.create_new();
	image->create(2, 1, false, Image::FORMAT_L8);
	return image;
}

class ImageLoaderJpgTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }
};

TEST_F(ImageLoaderJpgTest, GreyAndColourFilesBecomeL8AndRgb8) {
	if (!jpeg_oracle::available()) {
		GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are not installed";
	}
	const Bytes ppm = jpeg_oracle::picture_ppm(17, 13);
	const Bytes grey = jpeg_oracle::cjpeg("-grayscale", ppm);
	Ref<Image> image;
	image.create_new();
	ASSERT_EQ(decode_jpeg_buffer(image, grey.data(), int(grey.size())), OK);
	EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
	EXPECT_FALSE(image->has_mipmaps());
	// 17 × 13 = 221 pixels of one byte, and 663 below for three bytes each. Neither side is a
	// multiple of 8, so the padding of the edge blocks must be cut off.
	EXPECT_EQ(bytes_of(image).size(), 221u);
	EXPECT_LE(jpeg_oracle::max_difference(bytes_of(image), jpeg_oracle::djpeg("", grey).pixels), 3);

	const Bytes colour = jpeg_oracle::cjpeg("-sample 2x2", ppm);
	Ref<Image> rgb = _jpegd_mem_loader_func(colour.data(), int(colour.size()));
	ASSERT_TRUE(rgb.is_valid());
	EXPECT_EQ(rgb->get_format(), Image::FORMAT_RGB8);
	EXPECT_EQ(rgb->get_width(), 17);
	EXPECT_EQ(rgb->get_height(), 13);
	EXPECT_EQ(bytes_of(rgb).size(), 663u);
	EXPECT_LE(jpeg_oracle::max_difference(bytes_of(rgb), jpeg_oracle::djpeg("", colour).pixels), 3);

	// Python's PIL (libjpeg inside) reads the progressive form alike.
	const Bytes progressive = jpeg_oracle::cjpeg("-progressive", ppm);
	Ref<Image> prog = _jpegd_mem_loader_func(progressive.data(), int(progressive.size()));
	ASSERT_TRUE(prog.is_valid());
	const Bytes pil = jpeg_oracle::run("/usr/bin/python3 -c \"import sys,io; from PIL import Image; "
									   "sys.stdout.buffer.write(Image.open(io.BytesIO(sys.stdin.buffer.read())).convert('RGB').tobytes())\"",
			progressive);
	// With no output from python3 the comparison is skipped, and only the decoding above is
	// checked.
	if (!pil.empty()) {
		EXPECT_LE(jpeg_oracle::max_difference(bytes_of(prog), pil), 4);
	}
}

TEST_F(ImageLoaderJpgTest, FailuresLeaveTheImageUntouched) {
	ReportCapture capture;
	const char text[] = "this is plainly not a picture";
	Ref<Image> image = marked_image();
	EXPECT_EQ(decode_jpeg_buffer(image, reinterpret_cast<const uint8_t *>(text), int(sizeof(text))), ERR_CANT_OPEN);
	EXPECT_EQ(image->get_width(), 2);
	EXPECT_TRUE(_jpegd_mem_loader_func(reinterpret_cast<const uint8_t *>(text), int(sizeof(text))).is_null());
	EXPECT_EQ(capture.last().condition, "Condition \"err\" is true. Returned: Ref<Image>()");
	EXPECT_EQ(capture.last().function, "_jpegd_mem_loader_func");

	// A four-component (CMYK) frame reads its header, then is refused.
	const Bytes cmyk = { 0xFF, 0xD8, 0xFF, 0xC0, 0, 20, 8, 0, 8, 0, 8, 4, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0, 0xFF, 0xD9 };
	// Here the header parses, with a frame segment of 8 + 4 × 3 = 20 bytes, so the error is
	// ERR_FILE_CORRUPT and not the ERR_CANT_OPEN of data without a JPEG header.
	EXPECT_EQ(decode_jpeg_buffer(image, cmyk.data(), int(cmyk.size())), ERR_FILE_CORRUPT);
	EXPECT_EQ(image->get_width(), 2);

	if (jpeg_oracle::available()) {
		// Cut inside the entropy data: the decoder meets an invented end of image.
		Bytes cut = jpeg_oracle::cjpeg("-sample 2x2", jpeg_oracle::picture_ppm(64, 64));
		cut.resize(cut.size() / 2);
		Error err = decode_jpeg_buffer(image, cut.data(), int(cut.size()));
		// Either result is allowed, and the width is not checked, since a successful decode
		// replaces the marked image.
		EXPECT_TRUE(err == OK || err == ERR_FILE_CORRUPT);
	}
}

TEST_F(ImageLoaderJpgTest, FilesGoThroughTheLoader) {
	ImageLoaderJPG loader;
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 2);
	EXPECT_EQ(extensions.front()->get(), "jpg");
	EXPECT_EQ(extensions.back()->get(), "jpeg");

	// mkstemp writes the final name into this array, so it can't be a pointer to a literal. It
	// also creates the file empty, which is the input of the first load below.
	char path[] = "/tmp/zarvo_jpg_loader_XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	close(fd);
	RemovedAtScopeEnd remove{ path };
	Ref<Image> image = marked_image();
	{
		ReportCapture capture;
		FileAccess *f = FileAccess::open(String::utf8(path), FileAccess::READ);
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(loader.load_image(image, f, false, 1.0f), ERR_FILE_CORRUPT);
		EXPECT_EQ(capture.last().condition, "Condition \"src_image_len == 0\" is true. Returned: ERR_FILE_CORRUPT");
		EXPECT_EQ(capture.last().function, "load_image");
		free_object(f);
	}
	FILE *out = fopen(path, "wb");
	fputs("text, not JPEG", out);
	// Closing flushes the 14 bytes to the file; opened for reading before that, it could still
	// look empty.
	fclose(out);
	FileAccess *f = FileAccess::open(String::utf8(path), FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(loader.load_image(image, f, false, 1.0f), ERR_CANT_OPEN);
	free_object(f);
	EXPECT_EQ(image->get_width(), 2);
}

} // namespace
