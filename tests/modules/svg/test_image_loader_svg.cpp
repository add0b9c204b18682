/*
 * Checks the SVG image loader from document text to finished pixels. Documents are built as
 * strings, written to a temporary directory and loaded through load_image_file, after which the
 * Image is compared by size, format or bytes. Failing loads are judged by both the returned error
 * and the reported condition. Pixel values are measured against the rsvg-convert command, whose
 * PNG output comes back through the PNG loader, so that test needs the tool to be runnable.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "core/class_db.h"
#include "drivers/png/image_loader_png.h"
#include "modules/svg/image_loader_svg.h"
#include "tests/core/io/image_file_checks.h"
#include "tests/test_utils.h"

namespace {

// The size text goes into the root tag as it stands, so a case chooses between width and height,
// units, percentages or a viewBox. With no body the document has a size but draws nothing.
std::string svg(const std::string &p_size, const std::string &p_body = "") {
	return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + p_size + ">" + p_body + "</svg>";
}

// Spans x 8 to 48 and y 6 to 36. The interior comparison below takes its loop bounds from these
// numbers, so the two have to change together.
const char *const filled_rect = "<rect x=\"8\" y=\"6\" width=\"40\" height=\"30\" fill=\"#3366cc\" fill-opacity=\"0.6\"/>";

std::string gzipped(const std::string &p_text) {
	z_stream z = {};
	// Window bits of 15 plus 16 make zlib write a gzip header and trailer in place of its own zlib
	// wrapper.
	deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
	// The whole stream is produced by one deflate call, so the buffer has to be large enough up
	// front. The 64 extra bytes leave room for the gzip framing when a short text hardly shrinks.
	std::string out(p_text.size() + 64, '\0');
	z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(p_text.data()));
	z.avail_in = uInt(p_text.size());
	z.next_out = reinterpret_cast<Bytef *>(&out[0]);
	z.avail_out = uInt(out.size());
	deflate(&z, Z_FINISH);
	// avail_out is the part left unused: a 300-byte buffer with 120 left holds 180 compressed
	// bytes.
	out.resize(out.size() - z.avail_out);
	deflateEnd(&z);
	return out;
}

class SvgLoaderTest : public ::testing::Test {
protected:
	// Runs before each test of the fixture, so the same class is registered repeatedly within one
	// process.
	void SetUp() override { ClassDB::register_class<Image>(); }

	static Ref<Image> fresh() {
		Ref<Image> image;
		image.create_new();
		return image;
	}

	// The directory lives only for this call. The image is filled in place, which lets a caller
	// inspect it after a failed load as well.
	static Error load(const std::string &p_file, Ref<Image> p_image, float p_scale = 1.0f, const char *p_name = "x.svg") {
		TempDir dir;
		dir.write(p_name, p_file);
		ImageLoaderSVG loader;
		return load_image_file(loader, dir / p_name, p_image, false, p_scale);
	}
};

// Drawn at twice the document size times the scale, truncated, then halved.
TEST_F(SvgLoaderTest, RasterSizeFollowsTheDocumentAndTheScale) {
	// For example, 100.7 doubles to 201.4, truncates to 201 and halves to 100. An inch counts as
	// 96 pixels, and a viewBox gives the size when width and height are absent. The 8192 row
	// doubles to 16384, the widest raster accepted here.
	const struct {
		std::string file;
		float scale;
		int width, height;
	} cases[] = {
		{ svg("width=\"64\" height=\"64\"", filled_rect), 1.0f, 64, 64 },
		{ svg("width=\"100.7\" height=\"10\"", filled_rect), 1.0f, 100, 10 },
		{ svg("width=\"64\" height=\"32\"", filled_rect), 2.0f, 128, 64 },
		{ svg("width=\"64\" height=\"32\"", filled_rect), 0.5f, 32, 16 },
		{ svg("viewBox=\"0 0 30 20\"", filled_rect), 1.0f, 30, 20 },
		{ svg("width=\"1in\" height=\"0.5in\""), 1.0f, 96, 48 },
		{ svg("width=\"8192\" height=\"1\""), 1.0f, 8192, 1 },
	};
	for (const auto &c : cases) {
		Ref<Image> image = fresh();
		ASSERT_EQ(load(c.file, image, c.scale), OK) << c.file;
		EXPECT_EQ(image->get_width(), c.width) << c.file;
		EXPECT_EQ(image->get_height(), c.height) << c.file;
		EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
		EXPECT_FALSE(image->has_mipmaps());
	}
}

// Documents that do not parse, that have no size, or whose doubled raster passes the
// limits: an error, the image left as it was.
TEST_F(SvgLoaderTest, BadDocumentsGiveTheirErrors) {
	// 8193 doubles to 16386 and is refused, one step past the accepted 8192. At scale 1000 both
	// sides become 128000 and the width is the one reported, so it is tested first. Scale 0 ends
	// as a document without size, while NaN ends in the width limit.
	const struct {
		std::string file;
		float scale;
		Error error;
		const char *condition;
	} cases[] = {
		{ "not a document", 1.0f, ERR_FILE_CORRUPT, "SVG Corrupted" },
		{ "", 1.0f, ERR_FILE_CORRUPT, "SVG Corrupted" },
		{ "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"", 1.0f, ERR_FILE_CORRUPT, "SVG Corrupted" },
		{ svg("width=\"0\" height=\"0\""), 1.0f, ERR_FILE_CORRUPT, "Method failed. Returning: ERR_FILE_CORRUPT" },
		{ svg("width=\"100%\" height=\"100%\""), 1.0f, ERR_FILE_CORRUPT, "Method failed. Returning: ERR_FILE_CORRUPT" },
		{ svg("width=\"8193\" height=\"1\""), 1.0f, ERR_PARAMETER_RANGE_ERROR, "Condition \"w > Image::MAX_WIDTH\" is true. Returned: ERR_PARAMETER_RANGE_ERROR" },
		{ svg("width=\"1\" height=\"8193\""), 1.0f, ERR_PARAMETER_RANGE_ERROR, "Condition \"h > Image::MAX_HEIGHT\" is true. Returned: ERR_PARAMETER_RANGE_ERROR" },
		{ svg("width=\"64\" height=\"64\""), 1000.0f, ERR_PARAMETER_RANGE_ERROR, "Condition \"w > Image::MAX_WIDTH\" is true. Returned: ERR_PARAMETER_RANGE_ERROR" },
		{ svg("width=\"64\" height=\"64\""), 0.0f, ERR_FILE_CORRUPT, "Method failed. Returning: ERR_FILE_CORRUPT" },
		{ svg("width=\"64\" height=\"64\""), NAN, ERR_PARAMETER_RANGE_ERROR, "Condition \"w > Image::MAX_WIDTH\" is true. Returned: ERR_PARAMETER_RANGE_ERROR" },
	};
	for (const auto &c : cases) {
		Ref<Image> image = fresh();
		// A one-pixel L8 image serves as a marker: a successful load yields RGBA8, so finding L8
		// afterwards shows the failure left the image alone.
		image->create(1, 1, false, Image::FORMAT_L8);
		// Created anew for each row, so a report from an earlier row cannot satisfy this one.
		ReportCapture capture;
		EXPECT_EQ(load(c.file, image, c.scale), c.error) << c.file;
		EXPECT_TRUE(capture.has_condition(c.condition)) << c.file;
		EXPECT_EQ(image->get_format(), Image::FORMAT_L8) << c.file;
	}
}

// A filled rectangle's interior is what rsvg-convert draws, alpha un-premultiplied; the
// compressed document gives the same pixels.
TEST_F(SvgLoaderTest, InteriorMatchesRsvgConvertAndSvgzInflates) {
	TempDir dir;
	const std::string document = svg("width=\"56\" height=\"42\"", filled_rect);
	dir.write("rect.svg", document);
	dir.write("rect.svgz", gzipped(document));
	run_tool(dir, "rsvg-convert rect.svg -o rect.png");
	ImageLoaderSVG loader;
	ImageLoaderPNG png_loader;
	Ref<Image> ours = fresh();
	ASSERT_EQ(load_image_file(loader, dir / "rect.svg", ours), OK);
	Ref<Image> theirs = fresh();
	ASSERT_EQ(load_image_file(png_loader, dir / "rect.png", theirs), OK);
	// Both byte arrays need four bytes per pixel, because one offset indexes them both.
	theirs->convert(Image::FORMAT_RGBA8);
	ASSERT_EQ(ours->get_size(), theirs->get_size());
	const std::vector<uint8_t> a = image_bytes(ours), b = image_bytes(theirs);
	int inside = 0;
	// Stays two pixels inside the rectangle on each side, away from edges where two rasterizers
	// may blend differently.
	for (int y = 8; y < 34; y++) {
		for (int x = 10; x < 46; x++) {
			const size_t at = (size_t(y) * 56 + size_t(x)) * 4;
			ASSERT_EQ(std::vector<uint8_t>(a.begin() + long(at), a.begin() + long(at) + 4), std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at) + 4))
					<< x << " " << y;
			inside++;
		}
	}
	// Confirms that the loops really visited 36 columns by 26 rows.
	EXPECT_EQ(inside, 36 * 26);
	EXPECT_EQ(a[size_t(20 * 56 + 20) * 4 + 3], 153); // 0.6 × 255
	EXPECT_EQ(a[3], 0); // outside: transparent

	Ref<Image> compressed = fresh();
	ASSERT_EQ(load_image_file(loader, dir / "rect.svgz", compressed), OK);
	// The whole image is compared here, edges included, since the same loader drew both.
	EXPECT_EQ(image_bytes(compressed), a);

	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 2);
	EXPECT_EQ(extensions.front()->get(), "svg");
	EXPECT_EQ(extensions.back()->get(), "svgz");
}

// Nothing is shared between loads: several threads at once draw the same pixels. The
// file is left open for its owner.
TEST_F(SvgLoaderTest, LoadsRunOnSeveralThreadsAndLeaveTheFileOpen) {
	TempDir dir;
	dir.write("a.svg", svg("width=\"120\" height=\"90\"", "<circle cx=\"60\" cy=\"45\" r=\"40\" fill=\"#a0f\"/>"));
	ImageLoaderSVG loader;
	Ref<Image> first = fresh();
	// Opened by hand, so that the handle can still be examined after the load; the test then frees
	// it itself.
	FileAccess *f = FileAccess::open(String::utf8((dir / "a.svg").c_str()), FileAccess::READ);
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(loader.load_image(first, f, false, 1.0f), OK);
	EXPECT_TRUE(f->is_open());
	free_object(f);
	const std::vector<uint8_t> expected = image_bytes(first);

	std::vector<std::thread> threads;
	// Each thread writes only its own slot, so the counters need no lock. The loader and the
	// expected bytes are shared by all four threads.
	std::vector<int> differing(4, 0);
	for (int t = 0; t < 4; t++) {
		// The index is captured by value because the loop variable changes while the threads run.
		threads.emplace_back([&, t] {
			for (int i = 0; i < 5; i++) {
				Ref<Image> image;
				image.create_new();
				// A failed load counts as a difference too, and its bytes are not read.
				if (load_image_file(loader, dir / "a.svg", image) != OK || image_bytes(image) != expected) {
					differing[size_t(t)]++;
				}
			}
		});
	}
	// Joining comes before the counters are read and before the locals captured by reference go
	// away.
	for (std::thread &thread : threads) {
		thread.join();
	}
	EXPECT_EQ(differing, std::vector<int>(4, 0));
}

} // namespace
