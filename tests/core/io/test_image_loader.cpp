/*
 * Checks how image readers are chosen by file extension and how a wrapper file, which stores an
 * image behind the name of its format, is loaded through them. Two fake readers share the
 * extension "png" but accept different tags, so their call counts and error codes show which one
 * was asked. The fixture registers them in ImageLoader's shared list before each test and empties
 * it afterwards. Each loading test writes small files to a temporary directory, loads them and
 * compares the error code with the reports captured meanwhile.
 */
#include "core/io/image_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "core/image.h"
#include "core/os/file_access.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// A reader of a made-up format: its data starts with the four bytes of its tag, then
// one byte of width. Another tag is declined.
class TagReader : public ImageFormatLoader {
public:
	const char *extension;
	// Must hold at least four characters, since load_image compares that many.
	const char *tag;
	// Starts at a value no test expects, so a 0 proves that the reader was called and found the
	// file at its start.
	uint64_t started_at = 99;
	int calls = 0;

	TagReader(const char *p_extension, const char *p_tag) :
			extension(p_extension), tag(p_tag) {}

	// The error code tells two refusals apart: ERR_FILE_UNRECOGNIZED means the data is another
	// reader's, ERR_FILE_CORRUPT that the tag fits but the image is bad. The tests pass no flags,
	// so the defaults, false and 1, must arrive here.
	Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override {
		EXPECT_FALSE(p_force_linear);
		EXPECT_EQ(p_scale, 1.0f);
		calls++;
		started_at = p_file->get_position();
		uint8_t head[4] = {};
		p_file->get_buffer(head, 4);
		if (memcmp(head, tag, 4) != 0) {
			return ERR_FILE_UNRECOGNIZED;
		}
		uint8_t width = p_file->get_8();
		if (width == 0) {
			return ERR_FILE_CORRUPT;
		}
		// One row at one byte per pixel: a width byte of 5 makes a 5x1 image.
		p_image->create(width, 1, false, Image::FORMAT_L8);
		return p_image->is_empty() ? ERR_FILE_CORRUPT : OK;
	}

	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back(extension); }
};

class ImageLoaderTest : public ::testing::Test {
protected:
	TempDir tmp;
	TagReader png{ "png", "PNGX" };
	TagReader other_png{ "png", "ALTX" };
	Ref<ResourceFormatLoaderImage> wrapper;

	void SetUp() override {
		// The order matters: the tests rely on png being asked before other_png.
		ImageLoader::add_image_format_loader(&png);
		ImageLoader::add_image_format_loader(&other_png);
		wrapper.create_new();
	}

	// The list holds pointers to members of this fixture, so it has to be emptied before they are
	// destroyed.
	void TearDown() override { ImageLoader::cleanup(); }

	String path_of(const char *p_name) const { return String::utf8((tmp / p_name).c_str()); }

	// Builds the magic, a four-byte name length in the machine's byte order, the name and the
	// image data. With "png" and "PNGX1" that is 4 + 4 + 3 + 5 = 16 bytes.
	static std::string wrapped(const std::string &p_name, const std::string &p_image) {
		std::string out = "ZVIM";
		uint32_t n = uint32_t(p_name.size());
		out += std::string(reinterpret_cast<const char *>(&n), 4);
		return out + p_name + p_image;
	}
};

TEST_F(ImageLoaderTest, LoadImageTriesReadersOfTheExtensionFromTheStart) {
	tmp.write("a.png", std::string("ALTX") + char(3));
	Ref<Image> image;
	image.create_new();
	ReportCapture capture;
	EXPECT_EQ(ImageLoader::load_image(path_of("a.png"), image), OK);
	EXPECT_EQ(png.calls, 1);
	EXPECT_EQ(other_png.calls, 1);
	// The second reader got the file from its start, and the first one's decline is not
	// reported as a failure.
	EXPECT_EQ(other_png.started_at, 0u);
	EXPECT_EQ(image->get_width(), 3);
	EXPECT_EQ(capture.count(), 0u);

	// The tag fits and the width is zero: a failure and not a decline, so this one is reported.
	tmp.write("bad.png", std::string("PNGX") + char(0));
	EXPECT_EQ(ImageLoader::load_image(path_of("bad.png"), image), ERR_FILE_CORRUPT);
	EXPECT_EQ(capture.last().condition, "Error loading image: " + std::string(path_of("bad.png").utf8().get_data()));
	EXPECT_EQ(capture.last().function, "load_image");
}

TEST_F(ImageLoaderTest, LoadImageFailures) {
	// Both files hold data the png reader would take, with '1' read as width 49, so only their
	// names make them fail.
	tmp.write("noext", "PNGX1");
	tmp.write("a.bmp", "PNGX1");
	Ref<Image> image;
	image.create_new();
	ReportCapture capture;
	EXPECT_EQ(ImageLoader::load_image(path_of("noext"), image), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(ImageLoader::load_image(path_of("a.bmp"), image), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(ImageLoader::load_image(path_of("absent.png"), image), ERR_FILE_NOT_FOUND);
	EXPECT_EQ(capture.last().condition, "Error opening file '" + std::string(path_of("absent.png").utf8().get_data()) + "'.");
	// The file has an unknown extension as well; this error shows that the null image is checked
	// first.
	EXPECT_EQ(ImageLoader::load_image(path_of("a.bmp"), Ref<Image>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"p_image.is_null()\" is true. Returned: ERR_INVALID_PARAMETER");
}

TEST_F(ImageLoaderTest, WrapperFiles) {
	struct Case {
		const char *what;
		std::string bytes;
		Error expected;
		// Whether the wrapper itself rejects the file. When a reader declines the data, its error
		// code is passed on without this report.
		bool reported;
	} cases[] = {
		{ "name in capitals", wrapped("PNG", std::string("PNGX") + char(5)), OK, false },
		{ "unknown name", wrapped("tga", "PNGX1"), ERR_FILE_UNRECOGNIZED, true },
		{ "wrong magic", "ZVIX" + wrapped("png", "PNGX1").substr(4), ERR_FILE_UNRECOGNIZED, true },
		{ "short file", "ZV", ERR_FILE_UNRECOGNIZED, true },
		{ "name longer than the file", std::string("ZVIM\xff\xff\xff\x7f", 8) + "png", ERR_FILE_UNRECOGNIZED, true },
		// Only the first reader of the name is tried.
		{ "data of the second reader", wrapped("png", std::string("ALTX") + char(5)), ERR_FILE_UNRECOGNIZED, false },
	};
	for (const Case &c : cases) {
		tmp.write("x.image", c.bytes);
		ReportCapture capture;
		// No case expects FAILED, so a load that doesn't write its error is noticed.
		Error err = FAILED;
		Ref<Resource> res = wrapper->load(path_of("x.image"), "", &err);
		EXPECT_EQ(err, c.expected) << c.what;
		EXPECT_EQ(res.is_valid(), c.expected == OK) << c.what;
		if (c.reported) {
			EXPECT_TRUE(capture.has_condition("Method failed. Returning: RES()")) << c.what;
		} else {
			EXPECT_FALSE(capture.has_condition("Method failed. Returning: RES()")) << c.what;
		}
	}
	ReportCapture capture;
	// Starts as OK so that ERR_CANT_OPEN can only come from the call. Unlike ImageLoader, the
	// wrapper reports nothing for an absent file.
	Error err = OK;
	EXPECT_TRUE(wrapper->load(path_of("absent.image"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(wrapper->load(path_of("absent.image")).is_null()); // no error out: nothing written
}

TEST_F(ImageLoaderTest, WrapperQueries) {
	EXPECT_TRUE(wrapper->handles_type("Image"));
	EXPECT_FALSE(wrapper->handles_type("Resource"));
	// The extension is matched without regard to case, and a plain png is not claimed although a
	// reader for it is registered.
	EXPECT_EQ(wrapper->get_resource_type("res://a.IMAGE"), String("Image"));
	EXPECT_EQ(wrapper->get_resource_type("res://a.png"), String());
	List<String> extensions;
	wrapper->get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), String("image"));
	EXPECT_EQ(wrapper->get_class(), String("ResourceFormatLoader"));

	// TearDown calls cleanup again, so it must also work on an empty list.
	ImageLoader::cleanup();
	EXPECT_EQ(ImageLoader::get_loader_count(), 0);
}

} // namespace
