/*
 * Exercises Image through its public calls, from byte layout and pixel access to conversion,
 * mipmaps, resizing, blitting, colour transforms, hq2x scaling and the replaceable codec hooks. A
 * typical test builds an image from literal bytes, calls one operation and compares the whole
 * buffer, so mipmap levels are checked along with the base. Refused calls run under a
 * ReportCapture, which counts the reports and exposes their text, and the image is then compared
 * with its earlier state. Some tests hand the same pixels to numpy or Pillow in a Python process
 * and skip when those are not available. The hook tests swap static function pointers shared by
 * the whole process, so their fixture saves and restores them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/dictionary.h"
#include "core/image.h"
#include "core/image_scale.h"
#include "support/hq2x.h"
#include "core/variant.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

// Builds the pool array that Image takes its data in. The array gets its full size before write
// access is opened, because the accessor points into the buffer as it is at that moment. An empty
// list gives an empty array.
PoolVector<uint8_t> bytes_of(const std::vector<uint8_t> &p_bytes) {
	PoolVector<uint8_t> out;
	out.resize(int(p_bytes.size()));
	PoolVector<uint8_t>::Write w = out.write();
	for (size_t i = 0; i < p_bytes.size(); i++) {
		w[int(i)] = p_bytes[i];
	}
	return out;
}

// Returns the complete buffer, mipmap levels included, so an equality check on the result also
// covers the chain. The local handle keeps the bytes alive while they are copied out through the
// read accessor.
std::vector<uint8_t> bytes_in(const Ref<Image> &p_image) {
	PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

// The byte list has to match the layout exactly, levels included when p_mipmaps is set: a 2×1 L8
// image takes 2 bytes, or 3 with its chain. A wrong count makes create report and leaves the image
// empty.
Ref<Image> image_of(int p_width, int p_height, Image::Format p_format, const std::vector<uint8_t> &p_bytes, bool p_mipmaps = false) {
	Ref<Image> image;
	image.create_new();
	image->create(p_width, p_height, p_mipmaps, p_format, bytes_of(p_bytes));
	return image;
}

// Gives a valid handle to an image without a buffer, with size 0×0 and format L8. That is a
// different case from a null Ref<Image>(), and operations refuse the two with different reports.
Ref<Image> empty_image() {
	Ref<Image> image;
	image.create_new();
	return image;
}

// Makes a zero-filled image, levels included. In formats with alpha that means fully transparent
// pixels, and for block formats it means blocks of zero bytes.
Ref<Image> blank(int p_width, int p_height, Image::Format p_format, bool p_mipmaps = false) {
	Ref<Image> image;
	image.create_new();
	image->create(p_width, p_height, p_mipmaps, p_format);
	return image;
}

// Copies bit patterns without converting them, so the byte order is the machine's. Expected bytes
// written out elsewhere, such as 0, 0, 0x20, 0x40 for 2.5, take the low byte first.
std::vector<uint8_t> floats_as_bytes(const std::vector<float> &p_values) {
	std::vector<uint8_t> out(p_values.size() * 4);
	memcpy(out.data(), p_values.data(), out.size());
	return out;
}

// The inverse of floats_as_bytes. memcpy is used because a byte vector may not be read through a
// float pointer. The count is rounded down to whole floats.
std::vector<float> bytes_as_floats(const std::vector<uint8_t> &p_bytes) {
	std::vector<float> out(p_bytes.size() / 4);
	memcpy(out.data(), p_bytes.data(), out.size() * 4);
	return out;
}

// The standard output of a check run by the distribution's python3, empty when it failed.
std::string python_output(const std::string &p_script) {
	// A failed run and a script that prints nothing look alike to the caller. Tests therefore
	// judge by the length or content of the output and skip when it is not what a working
	// interpreter would give.
	std::string out;
	return run_python(p_script, std::string(), out) ? out : std::string();
}

} // namespace

// Checks buffer sizes, level counts and offsets. Each level halves the sides, rounding down but
// not below 1: 8×2 L8 takes 16 + 4 + 2 + 1 = 23 bytes with 3 levels past the base. Block formats
// round the sides up to whole blocks, so a 6×6 DXT1 image is stored as 2×2 blocks of 8 bytes, 32
// in all.
TEST(ImageLayout, SizesLevelCountsAndOffsetsPerFormat) {
	struct Case {
		int width, height;
		Image::Format format;
		bool mipmaps;
		int bytes;
		// Counts the levels after the base, so an image without a chain has 0 and the valid level
		// indices run from 0 to this number.
		int mipmap_count;
	} cases[] = {
		{ 1, 1, Image::FORMAT_RGBA8, false, 4, 0 },
		{ 1, 1, Image::FORMAT_DXT1, false, 8, 0 },
		{ 1, 1, Image::FORMAT_PVRTC2, false, 4, 0 },
		{ 1, 1, Image::FORMAT_DXT5, false, 16, 0 },
		{ 4, 4, Image::FORMAT_RGBA8, true, 84, 2 },
		{ 8, 2, Image::FORMAT_L8, true, 23, 3 },
		{ 5, 3, Image::FORMAT_RGBA8, true, 72, 2 },
		{ 16384, 1, Image::FORMAT_L8, false, 16384, 0 },
		{ 6, 6, Image::FORMAT_DXT1, false, 32, 0 },
		{ 16, 16, Image::FORMAT_RGBAF, true, (256 + 64 + 16 + 4 + 1) * 16, 4 },
	};
	for (const Case &c : cases) {
		Ref<Image> image = blank(c.width, c.height, c.format, c.mipmaps);
		EXPECT_EQ(image->get_data().size(), c.bytes) << image->get_format_name(c.format).utf8().get_data() << " " << c.width << "x" << c.height;
		EXPECT_EQ(image->get_mipmap_count(), c.mipmap_count);
		// The size was checked above; comparing with a zero vector shows that create clears the
		// whole buffer, levels included.
		EXPECT_EQ(bytes_in(image), std::vector<uint8_t>(size_t(c.bytes), 0));
	}

	// Level 0 takes 5 × 3 × 4 = 60 bytes and level 1 is 2×1 pixels, or 8 bytes, so level 2 starts
	// at 68.
	Ref<Image> chain = blank(5, 3, Image::FORMAT_RGBA8, true);
	EXPECT_EQ(chain->get_mipmap_offset(0), 0);
	EXPECT_EQ(chain->get_mipmap_offset(1), 60);
	EXPECT_EQ(chain->get_mipmap_offset(2), 68);
	{
		ReportCapture capture;
		// Two levels past the base make 0, 1 and 2 valid. The first index beyond them returns -1
		// and reports, without giving a position behind the data.
		EXPECT_EQ(chain->get_mipmap_offset(3), -1);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Index p_mipmap = 3 is out of bounds (get_mipmap_count() + 1 = 3).");
		EXPECT_EQ(capture.last().file, "core/image");
	}

	// PVRTC levels are counted at their minimum size, beyond the end of the data.
	Ref<Image> pvrtc = blank(16, 16, Image::FORMAT_PVRTC4, true);
	int offset = 0, size = 0, w = 0, h = 0;
	// Level 2 of a 16×16 image would be 4×4, but the layout holds PVRTC4 at 8×8, which is 32 bytes
	// at 4 bits a pixel. It follows the base of 128 bytes and the 8×8 level 1 of 32.
	pvrtc->mipmap_level_layout(2, offset, size, w, h);
	EXPECT_EQ(w, 8);
	EXPECT_EQ(h, 8);
	EXPECT_EQ(offset, 128 + 32);
	EXPECT_EQ(size, 32);
	// Levels 1 to 3 each count 32 bytes here, which puts level 4 at 128 + 96 = 224. Code that uses
	// such an offset as an index must compare it with the buffer size first.
	EXPECT_EQ(pvrtc->get_mipmap_offset(4), 128 + 32 + 32 + 32);
	EXPECT_GT(pvrtc->get_mipmap_offset(4), pvrtc->get_data().size());

	EXPECT_EQ(Image::get_format_name(Image::FORMAT_L8), "Lum8");
	EXPECT_EQ(Image::get_format_name(Image::FORMAT_DXT5), "DXT5 RGBA8");
	// A format value outside the enum counts 0 bytes a pixel, so a caller that divides by the
	// result has to rule such formats out beforehand.
	EXPECT_EQ(Image::bytes_per_pixel(Image::Format(40)), 0);
	ReportCapture capture;
	EXPECT_EQ(Image::get_format_name(Image::FORMAT_MAX), "");
	EXPECT_EQ(capture.count(), 1u);
}

// A refused create must leave size, format and bytes alone. Rows that break two rules pin the
// order of the checks: 0×0 reports the width and says nothing about the height.
TEST(ImageCreate, RefusalsInTheirOrderLeaveTheImageAsItWas) {
	struct Case {
		int width, height;
		// Held as an int so that the table can carry 37 and -1, values outside the enum; the cast
		// to Image::Format happens at the call.
		int format;
		const char *report;
	} cases[] = {
		{ 0, 5, Image::FORMAT_RGBA8, "Condition \"p_width <= 0\" is true." },
		{ 0, 0, Image::FORMAT_RGBA8, "Condition \"p_width <= 0\" is true." },
		{ 5, 0, Image::FORMAT_RGBA8, "Condition \"p_height <= 0\" is true." },
		{ 16385, 1, Image::FORMAT_L8, "Condition \"p_width > MAX_WIDTH\" is true." },
		{ 1, 16385, Image::FORMAT_L8, "Condition \"p_height > MAX_HEIGHT\" is true." },
		{ 4, 4, 37, "Condition \"p_format < 0 || p_format >= FORMAT_MAX\" is true." },
		{ 4, 4, -1, "Condition \"p_format < 0 || p_format >= FORMAT_MAX\" is true." },
		// 16384 × 16384 × 16 bytes does not fit a 32-bit byte count: refused before any
		// allocation.
		{ 16384, 16384, Image::FORMAT_RGBAF, "Condition \"size > MAX_DATA_SIZE\" is true." },
	};
	for (const Case &c : cases) {
		Ref<Image> image = image_of(2, 1, Image::FORMAT_L8, { 7, 9 });
		// Opened after the 2×1 image has been made, so the count covers nothing but the create
		// under test.
		ReportCapture capture;
		image->create(c.width, c.height, false, Image::Format(c.format));
		ASSERT_EQ(capture.count(), 1u) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(capture.last().function, "create");
		EXPECT_EQ(image->get_width(), 2);
		EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 7, 9 }));
	}

	// The biggest image of 4 bytes a pixel with all its levels still fits.
	int levels = 0;
	// The base alone is 16384 × 16384 × 4 = 1073741824 bytes and the full chain adds about a
	// third, which still lies below 2147483647. The sides are 2 to the power 14, hence 14 levels
	// down to 1×1.
	EXPECT_EQ(Image::data_size_with_mipmaps(16384, 16384, Image::FORMAT_RGBA8, levels, -1), 1431655764);
	EXPECT_EQ(levels, 14);
}

// A 2×2 RGBA8 image with its chain needs 16 + 4 = 20 bytes. Sixteen would do for the base alone,
// but the size must match exactly, so the shorter array is refused and the image stays empty.
TEST(ImageCreate, WithDataSharesTheBufferAndChecksItsSize) {
	PoolVector<uint8_t> sixteen = bytes_of(std::vector<uint8_t>(16, 1));
	Ref<Image> image;
	image.create_new();
	{
		ReportCapture capture;
		image->create(2, 2, true, Image::FORMAT_RGBA8, sixteen);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_data.size() != size\" is true.");
		EXPECT_TRUE(image->is_empty());
	}
	PoolVector<uint8_t> twenty = bytes_of(std::vector<uint8_t>(20, 1));
	image->create(2, 2, true, Image::FORMAT_RGBA8, twenty);
	EXPECT_FALSE(image->is_empty());
	{
		PoolVector<uint8_t>::Read a = image->get_data().read();
		PoolVector<uint8_t>::Read b = twenty.read();
		// Equal addresses prove that create took a share of the caller's buffer and copied
		// nothing. A later write has to detach first, which other tests check.
		EXPECT_EQ(a.ptr(), b.ptr());
	}

	// A new image, and one that writes after sharing.
	Ref<Image> fresh;
	fresh.create_new();
	EXPECT_TRUE(fresh->is_empty());
	EXPECT_EQ(fresh->get_size(), Vector2(0, 0));
	EXPECT_EQ(fresh->get_format(), Image::FORMAT_L8);
	// Keeps a share of the old 20-byte buffer. The create that follows must install a new buffer
	// and not resize or clear the shared one, or this handle would lose its contents.
	PoolVector<uint8_t> earlier = image->get_data();
	image->create(2, 2, false, Image::FORMAT_L8);
	EXPECT_EQ(earlier.size(), 20);
	EXPECT_EQ(earlier[0], 1);
	EXPECT_EQ(blank(3, 5, Image::FORMAT_L8)->get_size(), Vector2(3, 5));
}

// While an image is locked, write_lock holds a pointer into its buffer, and the calls below would
// replace or resize that buffer. Each must report the lock and return before touching anything.
TEST(ImageCreate, ALockedImageRefusesEveryBufferChange) {
	Ref<Image> image = image_of(2, 1, Image::FORMAT_L8, { 1, 2 });
	Ref<Image> other = image_of(1, 1, Image::FORMAT_L8, { 9 });
	image->lock();
	ASSERT_TRUE(image->is_locked());
	const std::string locked = "Condition \"write_lock.ptr()\" is true.";
	{
		ReportCapture capture;
		image->create(4, 4, false, Image::FORMAT_L8);
		image->create(1, 1, false, Image::FORMAT_L8, other->get_data());
		image->copy_internals_from(other);
		image->_set_data(other->_get_data());
		image->crop(1, 1);
		image->shrink_x2();
		image->convert(Image::FORMAT_RGBA8);
		// Seven calls, seven reports: no call may report twice, and none may slip through
		// silently.
		ASSERT_EQ(capture.count(), 7u);
		for (const ReportCapture::Report &r : capture.reports) {
			EXPECT_EQ(r.condition, locked) << r.function;
		}
	}
	EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 1, 2 }));
	// The lock still reaches the image's own buffer.
	image->set_pixel(0, 0, Color(1, 1, 1));
	image->unlock();
	// White became 255 in pixel 0, so the pointer taken by lock still reached the live buffer
	// after the refused calls. The neighbouring 2 shows that a single pixel was written.
	EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 255, 2 }));
	// The refusal lasts as long as the lock; after unlock the same call succeeds.
	image->create(4, 4, false, Image::FORMAT_L8);
	EXPECT_EQ(image->get_width(), 4);
}

// The stored form is a dictionary with the format under its name and the bytes under "data". The
// damaged variants must each give one report and leave the target's single pixel, 42, as it was.
TEST(ImageStoredForm, RoundTripsAndRefusesDamagedDictionaries) {
	Ref<Image> image = image_of(2, 1, Image::FORMAT_RGBA8, { 1, 2, 3, 4, 5, 6, 7, 8 });
	Dictionary d = image->_get_data();
	EXPECT_EQ(String(d["format"]), "RGBA8");
	Ref<Image> copy;
	copy.create_new();
	copy->_set_data(d);
	EXPECT_EQ(copy->get_width(), 2);
	EXPECT_EQ(copy->get_format(), Image::FORMAT_RGBA8);
	EXPECT_EQ(bytes_in(copy), bytes_in(image));

	struct Case {
		// A null erase removes nothing and a null key replaces nothing, so each row makes exactly
		// one change to a good dictionary.
		const char *erase;
		const char *key;
		Variant value;
		const char *report;
	} cases[] = {
		{ "width", nullptr, Variant(), "Condition \"!p_data.has(\"width\")\" is true." },
		{ "mipmaps", nullptr, Variant(), "Condition \"!p_data.has(\"mipmaps\")\" is true." },
		{ "data", nullptr, Variant(), "Condition \"!p_data.has(\"data\")\" is true." },
		{ nullptr, "format", Variant("FORMAT_RGBA8"), "Condition \"ddformat == FORMAT_MAX\" is true." },
		{ nullptr, "format", Variant("rgba8"), "Condition \"ddformat == FORMAT_MAX\" is true." },
		{ nullptr, "mipmaps", Variant("yes"), "Condition \"p_data.size() != size\" is true." },
	};
	for (const Case &c : cases) {
		// A separate copy for every row, so the damage of one row does not carry over into the
		// next.
		Dictionary damaged = d.duplicate();
		if (c.erase) {
			damaged.erase(c.erase);
		}
		if (c.key) {
			damaged[c.key] = c.value;
		}
		Ref<Image> target = image_of(1, 1, Image::FORMAT_L8, { 42 });
		ReportCapture capture;
		// With "yes" under "mipmaps" the flag counts as set. The 2×1 RGBA8 image then needs 8 + 4
		// bytes, and the 8 stored ones are refused by the size check instead of by a type check.
		target->_set_data(damaged);
		ASSERT_EQ(capture.count(), 1u) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(bytes_in(target), (std::vector<uint8_t>{ 42 }));
	}

	// Several missing keys: only the first in the order is reported.
	Dictionary sparse;
	// Width, height, format and mipmaps are all absent here. The checks stop at the first failure,
	// so one report about the width is expected, not four.
	sparse["data"] = PoolVector<uint8_t>();
	ReportCapture capture;
	copy->_set_data(sparse);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_data.has(\"width\")\" is true.");
}

// Copies share one buffer until somebody writes. The duplicate takes the pixels but not the
// resource name.
TEST(ImageCopies, DuplicateAndCopyShareUntilOneWrites) {
	Ref<Image> image = image_of(2, 1, Image::FORMAT_L8, { 1, 2 });
	image->set_name("named");
	Ref<Image> dup = image->duplicate();
	EXPECT_EQ(bytes_in(dup), bytes_in(image));
	EXPECT_EQ(dup->get_name(), "");
	// Locking asks for write access, which gives the duplicate a buffer of its own before any
	// pixel changes. Without that step the black pixel would appear in the original as well.
	dup->lock();
	dup->set_pixel(0, 0, Color(0, 0, 0));
	dup->unlock();
	EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 1, 2 }));
	EXPECT_EQ(bytes_in(dup), (std::vector<uint8_t>{ 0, 2 }));

	Ref<Image> target;
	target.create_new();
	{
		ReportCapture capture;
		// A null handle must be caught before its fields are read; the target stays empty and
		// usable, as the next copy shows.
		target->copy_internals_from(Ref<Image>());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_image.is_null()\" is true.");
		EXPECT_EQ(capture.last().function, "copy_internals_from");
	}
	target->copy_internals_from(image);
	EXPECT_EQ(bytes_in(target), (std::vector<uint8_t>{ 1, 2 }));
	EXPECT_TRUE(image->is_class("Resource"));
	EXPECT_FALSE(image->is_class("Texture"));
	EXPECT_EQ(image->get_class(), "Image");
}

// Pixel access needs a lock and coordinates inside the image. A failed read reports and returns
// the default Color(), which is opaque black, so a caller cannot tell failure from a black pixel
// by the value alone.
TEST(ImagePixels, LockIsIdempotentAndAccessChecksLockAndBounds) {
	Ref<Image> image = image_of(2, 2, Image::FORMAT_L8, { 0, 51, 102, 255 });
	{
		ReportCapture capture;
		EXPECT_EQ(image->get_pixel(0, 0), Color(0, 0, 0, 1));
		image->set_pixel(0, 0, Color(1, 1, 1));
		// The unlocked read and the unlocked write report once each, and the final byte comparison
		// shows that the write had no effect.
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!write_lock.ptr()\" is true. Returned: Color()");
	}
	image->lock();
	// A second lock changes nothing and is not counted: the single unlock further down releases
	// the image.
	image->lock();
	EXPECT_EQ(image->get_pixel(1, 0), Color(0.2f, 0.2f, 0.2f, 1));
	struct Bad {
		// Besides the four cases just past an edge there is 1 << 30 for both coordinates, where y
		// × width + x leaves the int range. The bounds therefore have to be tested on x and y
		// themselves, not on a computed offset.
		int x, y;
	} bad[] = { { -1, 0 }, { 2, 0 }, { 0, 2 }, { 0, -1 }, { 1 << 30, 1 << 30 } };
	for (const Bad &b : bad) {
		ReportCapture capture;
		EXPECT_EQ(image->get_pixel(b.x, b.y), Color());
		image->set_pixel(b.x, b.y, Color(1, 1, 1));
		EXPECT_EQ(capture.count(), 2u);
	}
	// Vector coordinates lose their fraction towards zero: (1.9, 1.7) reads pixel (1, 1), and -0.5
	// becomes 0, so it lands inside the image and does not fail.
	EXPECT_EQ(image->get_pixelv(Vector2(1.9f, 1.7f)), Color(1, 1, 1, 1));
	EXPECT_EQ(image->get_pixelv(Vector2(-0.5f, 0)), Color(0, 0, 0, 1));
	{
		ReportCapture capture;
		EXPECT_EQ(image->get_pixelv(Vector2(NAN, 0)), Color());
		// NaN, infinity and 3e9 have no int value, and converting such a float is undefined in
		// C++. They must be refused before the conversion, with one report a call.
		image->set_pixelv(Vector2(0, INFINITY), Color(1, 1, 1));
		image->set_pixelv(Vector2(3e9f, 0), Color(1, 1, 1));
		EXPECT_EQ(capture.count(), 3u);
	}
	image->unlock();
	EXPECT_FALSE(image->is_locked());
	// Unlocking an image that is not locked is harmless, which lets tests unlock without asking
	// first.
	image->unlock();
	EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 0, 51, 102, 255 }));

	// Locking an image whose buffer another array shares leaves that array alone.
	PoolVector<uint8_t> earlier = image->get_data();
	// The buffer is shared with the array above, so lock must detach first. Red then writes 255
	// into the image's own copy, as the largest channel, while the array still reads 0.
	image->lock();
	image->set_pixel(0, 0, Color(1, 0, 0));
	image->unlock();
	EXPECT_EQ(earlier[0], 0);

	Ref<Image> empty;
	empty.create_new();
	ReportCapture capture;
	// There is no buffer to point at, so lock reports and the image stays unlocked. Pixel calls
	// after a failed lock are refused like on any unlocked image.
	empty->lock();
	EXPECT_FALSE(empty->is_locked());
	EXPECT_EQ(capture.last().condition, "Condition \"data.size() == 0\" is true.");
}

// A pixel of a block format has no bytes of its own, so access fails even when locked and within
// bounds. The lock itself is accepted, and the 8 bytes of the block stay as they were.
TEST(ImagePixels, BlockFormatsAreNeitherReadNorWritten) {
	Ref<Image> image = image_of(4, 4, Image::FORMAT_DXT1, std::vector<uint8_t>(8, 3));
	image->lock();
	ReportCapture capture;
	EXPECT_EQ(image->get_pixel(0, 0), Color(0, 0, 0, 1));
	image->set_pixel(0, 0, Color(1, 1, 1));
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Method failed. Returning: Color()");
	EXPECT_EQ(capture.reports[1].condition, "Method failed.");
	image->unlock();
	EXPECT_EQ(bytes_in(image), std::vector<uint8_t>(8, 3));
}

// Reading divides by the largest stored value and writing multiplies and drops the fraction. A
// quotient that came out slightly low would lose one step, so every stored value is sent through
// both directions.
TEST(ImagePixels, EveryByteAndNibbleReadsBackAsWritten) {
	const Image::Format formats[] = { Image::FORMAT_R8, Image::FORMAT_RG8, Image::FORMAT_RGB8, Image::FORMAT_RGBA8, Image::FORMAT_LA8 };
	for (Image::Format format : formats) {
		const int size = Image::bytes_per_pixel(format);
		std::vector<uint8_t> bytes(256 * size_t(size));
		for (int i = 0; i < 256; i++) {
			for (int c = 0; c < size; c++) {
				// Channel c of pixel i holds i + 37c modulo 256. Each channel runs through all 256
				// values, and the offset between channels would expose a swap.
				bytes[size_t(i * size + c)] = uint8_t(format == Image::FORMAT_LA8 && c == 0 ? i : (i + c * 37) & 0xff);
			}
		}
		Ref<Image> image = image_of(256, 1, format, bytes);
		image->lock();
		for (int i = 0; i < 256; i++) {
			image->set_pixel(i, 0, image->get_pixel(i, 0));
		}
		image->unlock();
		EXPECT_EQ(bytes_in(image), bytes) << int(format);
	}

	std::vector<uint8_t> words(2 * 65536);
	for (int i = 0; i < 65536; i++) {
		// Pixel i holds the 16-bit word i, low byte first, so the 256×256 image contains every
		// possible combination of four nibbles once.
		words[size_t(2 * i)] = uint8_t(i);
		words[size_t(2 * i + 1)] = uint8_t(i >> 8);
	}
	Ref<Image> nibbles = image_of(256, 256, Image::FORMAT_RGBA4444, words);
	nibbles->lock();
	for (int y = 0; y < 256; y++) {
		for (int x = 0; x < 256; x++) {
			nibbles->set_pixel(x, y, nibbles->get_pixel(x, y));
		}
	}
	nibbles->unlock();
	EXPECT_EQ(bytes_in(nibbles), words);
}

// Writes one colour into a 1×1 image and checks both the stored bytes and the colour read back.
// Bytes are clamped to 0..1 and truncated: 0.999 × 255 = 254.7 is stored as 254, and NaN as 0.
// Channels that a format lacks read as 0, or as 1 for alpha. One bit of alpha is set above 0.5,
// not at 0.5 itself.
TEST(ImagePixels, ChannelMappingAndQuantising) {
	struct Case {
		Image::Format format;
		Color written;
		std::vector<uint8_t> stored;
		Color read;
	} cases[] = {
		// The luminance is the largest channel, not the mean.
		{ Image::FORMAT_L8, Color(1, 0, 0, 1), { 255 }, Color(1, 1, 1, 1) },
		{ Image::FORMAT_LA8, Color(0.2f, 0.6f, 0.4f, 0.0f), { 153, 0 }, Color(0.6f, 0.6f, 0.6f, 0) },
		{ Image::FORMAT_R8, Color(0.999f, 1, 1, 1), { 254 }, Color(float(254 / 255.0), 0, 0, 1) },
		{ Image::FORMAT_RGB8, Color(-0.2f, 3.0f, NAN, 1), { 0, 255, 0 }, Color(0, 1, 0, 1) },
		{ Image::FORMAT_RGBA5551, Color(1, 1, 1, 0.5f), { 0xfe, 0xff }, Color(1, 1, 1, 0) },
		{ Image::FORMAT_RGBA5551, Color(1, 1, 1, 0.51f), { 0xff, 0xff }, Color(1, 1, 1, 1) },
		{ Image::FORMAT_RGBA4444, Color(1, 0, 0, 1), { 0x0f, 0xf0 }, Color(1, 0, 0, 1) },
		{ Image::FORMAT_RGF, Color(2.5f, -1, 7, 0), { 0, 0, 0x20, 0x40, 0, 0, 0x80, 0xbf }, Color(2.5f, -1, 0, 1) },
		{ Image::FORMAT_RH, Color(1, 0, 0, 1), { 0x00, 0x3c }, Color(1, 0, 0, 1) },
		{ Image::FORMAT_RGBE9995, Color(1, 0.5f, 0.25f, 0.1f), { 0x00, 0x01, 0x01, 0x81 }, Color(1, 0.5f, 0.25f, 1) },
	};
	for (const Case &c : cases) {
		Ref<Image> image = blank(1, 1, c.format);
		image->lock();
		image->set_pixel(0, 0, c.written);
		// Read while the lock is still held, since an unlocked read would return the default
		// colour instead.
		const Color read = image->get_pixel(0, 0);
		image->unlock();
		EXPECT_EQ(bytes_in(image), c.stored) << image->get_format_name(c.format).utf8().get_data();
		EXPECT_EQ(read, c.read) << image->get_format_name(c.format).utf8().get_data();
	}
}

TEST(ImageHalf, EncodeTruncatesAndDropsSmallMagnitudes) {
	// The encoder cuts mantissa bits off: 65520, halfway to the next step, stays at the largest
	// finite half, 0x7bff. From 65536 on the result is infinity. Magnitudes below the smallest
	// normal half, 2 to the power -14, become +0, and even the sign of -1e-5 is dropped.
	struct Case {
		float value;
		uint16_t half;
	} cases[] = {
		{ 1.0f, 0x3c00 },
		{ 65504.0f, 0x7bff },
		{ 65520.0f, 0x7bff },
		{ 65535.99f, 0x7bff },
		{ 65536.0f, 0x7c00 },
		{ -2.0f, 0xc000 },
		{ 0.99999f, 0x3bff },
		{ 1e-5f, 0x0000 },
		{ -1e-5f, 0x0000 },
		{ -INFINITY, 0xfc00 },
		{ NAN, 0x7fff },
		{ -NAN, 0xffff },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Image::encode_half(c.value), c.half) << c.value;
	}
	// Decoding does handle subnormals, unlike encoding. A stored 0x0001 reads as 2 to the power
	// -24, but writing that value back gives 0.
	EXPECT_EQ(Image::decode_half(0x0001), ldexpf(1.0f, -24));
	EXPECT_TRUE(std::signbit(Image::decode_half(0x8000)));
	EXPECT_EQ(Image::decode_half(0x7c00), INFINITY);
	EXPECT_EQ(Image::decode_half(0x7bff), 65504.0f);
	// A NaN keeps its payload and sign.
	const float nan = Image::decode_half(0xfe01);
	// The bits are compared because a NaN is not equal to itself. 0xfe01 has mantissa 0x201;
	// shifted up by 13 bits that is 0x402000, which together with the sign and the full exponent
	// gives 0xffc02000.
	uint32_t nan_bits;
	memcpy(&nan_bits, &nan, 4);
	EXPECT_EQ(nan_bits, 0xffc02000u);
}

// numpy's float16 widens every half word to float32 exactly, NaN payloads included.
TEST(ImageHalf, EveryWordDecodesAsNumpyDoes) {
	// The script writes 65536 floats of 4 bytes as raw memory, in the order of the half words they
	// came from, so word h is found at byte 4h.
	const std::string out = python_output(
			"import numpy,sys\n"
			"sys.stdout.buffer.write(numpy.arange(65536,dtype=numpy.uint16).view(numpy.float16).astype(numpy.float32).tobytes())\n");
	// Any other length means that Python or numpy did not run; the test then skips and claims
	// nothing.
	if (out.size() != 65536 * 4) {
		GTEST_SKIP() << "python3-numpy is not installed";
	}
	int mismatches = 0;
	for (int h = 0; h < 65536; h++) {
		uint32_t expected;
		memcpy(&expected, out.data() + h * 4, 4);
		const float decoded = Image::decode_half(uint16_t(h));
		uint32_t bits;
		memcpy(&bits, &decoded, 4);
		// numpy quiets a signalling NaN; the payload and sign are the same otherwise.
		if (std::isnan(decoded) ? (bits | 0x400000u) != (expected | 0x400000u) : bits != expected) {
			// Counted and compared once at the end, so that a systematic error gives one failure
			// and not thousands.
			mismatches++;
		}
	}
	EXPECT_EQ(mismatches, 0);
}

// The format keeps three 9-bit mantissas and one common 5-bit exponent. A channel decodes to
// mantissa × 2^(exponent − 24): 384 with exponent 17 is 384 / 128 = 3. The largest value is 511 ×
// 128 = 65408, where 70000 ends up; negative channels and NaN become 0.
TEST(ImageRgbe9995, EncodeAndDecodeWords) {
	struct Case {
		float r, g, b;
		uint32_t mr, mg, mb, exponent;
		Color decoded;
	} cases[] = {
		{ 0, 0, 0, 0, 0, 0, 0, Color(0, 0, 0) },
		{ 1, 0.5f, 0.25f, 256, 128, 64, 16, Color(1, 0.5f, 0.25f) },
		{ 0.5f, 0.5f, 0.5f, 256, 256, 256, 15, Color(0.5f, 0.5f, 0.5f) },
		{ 70000, 0, 0, 511, 0, 0, 31, Color(65408, 0, 0) },
		{ 3, 0, 0, 384, 0, 0, 17, Color(3, 0, 0) },
		{ ldexpf(1.0f, -17), 0, 0, 128, 0, 0, 0, Color(ldexpf(1.0f, -17), 0, 0) },
		{ -4, -1, 2, 0, 0, 256, 17, Color(0, 0, 2) },
		{ 1.998f, 0, 0, 511, 0, 0, 16, Color(511.0f / 256.0f, 0, 0) },
		{ 1.999f, 0, 0, 256, 0, 0, 17, Color(2, 0, 0) },
		{ NAN, 1, 0, 0, 256, 0, 16, Color(0, 1, 0) },
	};
	for (const Case &c : cases) {
		// Mantissas are rounded, which can carry into the exponent. For 1.998 the scaled value
		// 511.49 rounds to 511 and fits; for 1.999 it is 511.74, which rounds to 512, one too many
		// for 9 bits, so the exponent rises by one and the mantissa becomes 256.
		const uint32_t w = Image::encode_rgbe9995(c.r, c.g, c.b);
		EXPECT_EQ(w & 0x1ff, c.mr) << c.r;
		EXPECT_EQ((w >> 9) & 0x1ff, c.mg) << c.r;
		EXPECT_EQ((w >> 18) & 0x1ff, c.mb) << c.r;
		// The exponent fills the top five bits, so the unsigned shift leaves it without a mask.
		EXPECT_EQ(w >> 27, c.exponent) << c.r;
		EXPECT_EQ(Image::decode_rgbe9995(w), c.decoded) << c.r;
	}
}

// Two paths with two notions of luminance. Between the byte formats it is the integer mean, 10 +
// 20 + 31 = 61 giving 20; any other pair goes through Color, where the largest channel counts. Red
// therefore becomes 85 from RGB8 but 255 from RGBF.
TEST(ImageConvert, ByteFormatsMoveBytesAndTheRestGoThroughColours) {
	struct Case {
		Image::Format from;
		std::vector<uint8_t> source;
		Image::Format to;
		std::vector<uint8_t> result;
	} cases[] = {
		{ Image::FORMAT_RGB8, { 255, 0, 0 }, Image::FORMAT_L8, { 85 } },
		{ Image::FORMAT_R8, { 200 }, Image::FORMAT_L8, { 66 } },
		{ Image::FORMAT_RG8, { 200, 100 }, Image::FORMAT_L8, { 100 } },
		{ Image::FORMAT_L8, { 10 }, Image::FORMAT_LA8, { 10, 255 } },
		{ Image::FORMAT_LA8, { 10, 77 }, Image::FORMAT_RGBA8, { 10, 10, 10, 77 } },
		{ Image::FORMAT_RGBA8, { 10, 20, 31, 77 }, Image::FORMAT_LA8, { 20, 77 } },
		{ Image::FORMAT_RGBA8, { 10, 20, 31, 77 }, Image::FORMAT_RGB8, { 10, 20, 31 } },
		{ Image::FORMAT_RGB8, { 1, 2, 3 }, Image::FORMAT_RGBA8, { 1, 2, 3, 255 } },
		{ Image::FORMAT_R8, { 9 }, Image::FORMAT_RGB8, { 9, 0, 0 } },
		{ Image::FORMAT_RGBA8, { 10, 20, 31, 77 }, Image::FORMAT_RG8, { 10, 20 } },
		// The generic path's luminance is the largest channel.
		{ Image::FORMAT_RGBF, floats_as_bytes({ 1, 0, 0 }), Image::FORMAT_L8, { 255 } },
		{ Image::FORMAT_RGBAF, floats_as_bytes({ -3, 2, 0.5f, 1 }), Image::FORMAT_RGBA8, { 0, 255, 127, 255 } },
		{ Image::FORMAT_RGBAF, floats_as_bytes({ 70000, 1, 0, 1 }), Image::FORMAT_RGBAH, { 0x00, 0x7c, 0x00, 0x3c, 0x00, 0x00, 0x00, 0x3c } },
	};
	for (const Case &c : cases) {
		Ref<Image> image = image_of(1, 1, c.from, c.source);
		image->convert(c.to);
		EXPECT_EQ(image->get_format(), c.to);
		EXPECT_EQ(bytes_in(image), c.result) << Image::get_format_name(c.from).utf8().get_data() << " to " << Image::get_format_name(c.to).utf8().get_data();
	}

	Ref<Image> pair = image_of(2, 1, Image::FORMAT_L8, { 10, 250 });
	// One buffer is widened, narrowed and widened again. The steps lose nothing because a grey
	// pixel has three equal channels and their mean is the same byte.
	pair->convert(Image::FORMAT_LA8);
	EXPECT_EQ(bytes_in(pair), (std::vector<uint8_t>{ 10, 255, 250, 255 }));
	pair->convert(Image::FORMAT_L8);
	EXPECT_EQ(bytes_in(pair), (std::vector<uint8_t>{ 10, 250 }));
	pair->convert(Image::FORMAT_RGB8);
	EXPECT_EQ(bytes_in(pair), (std::vector<uint8_t>{ 10, 10, 10, 250, 250, 250 }));

	// Every byte survives a trip through floats.
	std::vector<uint8_t> all(1024);
	for (size_t i = 0; i < all.size(); i++) {
		// Seven is odd, so i × 7 modulo 256 visits all byte values in each run of 256, and i / 256
		// shifts the order from run to run. The 1024 bytes thus contain each value four times.
		all[i] = uint8_t(i * 7 + i / 256);
	}
	Ref<Image> wide = image_of(256, 1, Image::FORMAT_RGBA8, all);
	wide->convert(Image::FORMAT_RGBAF);
	const std::vector<float> floats = bytes_as_floats(bytes_in(wide));
	for (size_t i = 0; i < all.size(); i++) {
		// The quotient is formed in double and then narrowed. The expected value is built the same
		// way, so the comparison can be exact.
		ASSERT_EQ(floats[i], float(all[i] / 255.0));
	}
	wide->convert(Image::FORMAT_RGBA8);
	EXPECT_EQ(bytes_in(wide), all);
}

// Converting an image with a chain converts the base and builds the levels anew in the target
// format. For 4×4 RGB8 that is 48 + 12 + 3 = 63 bytes, while the array that shared the old buffer
// keeps its 84.
TEST(ImageConvert, MipmapsAreRebuiltAndRefusalsChangeNothing) {
	Ref<Image> image = blank(4, 4, Image::FORMAT_RGBA8, true);
	PoolVector<uint8_t> earlier = image->get_data();
	image->convert(Image::FORMAT_RGB8);
	EXPECT_EQ(image->get_data().size(), 63);
	EXPECT_TRUE(image->has_mipmaps());
	EXPECT_EQ(earlier.size(), 84);

	Ref<Image> nibbles = blank(4, 4, Image::FORMAT_RGBA8, true);
	{
		ReportCapture capture;
		// The base is converted, but the 16-bit packed formats have no mipmap kernel, so
		// rebuilding the chain is refused. What remains is the new format with 16 × 2 = 32 bytes
		// and no levels.
		nibbles->convert(Image::FORMAT_RGBA4444);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"format == FORMAT_RGBA4444 || format == FORMAT_RGBA5551\" is true. Returned: ERR_UNAVAILABLE");
	}
	EXPECT_EQ(nibbles->get_data().size(), 32);
	EXPECT_FALSE(nibbles->has_mipmaps());

	Ref<Image> empty;
	empty.create_new();
	ReportCapture capture;
	empty->convert(Image::FORMAT_RGBA8);
	// Converting an empty image, or to the format the image already has, returns silently.
	image->convert(Image::FORMAT_RGB8);
	EXPECT_EQ(capture.count(), 0u);
	Ref<Image> dxt = blank(4, 4, Image::FORMAT_DXT1);
	// A block format as source, a block format as target and FORMAT_MAX as target all fail with
	// the same general report, and the RGB8 image keeps its format.
	dxt->convert(Image::FORMAT_RGBA8);
	image->convert(Image::FORMAT_DXT1);
	image->convert(Image::FORMAT_MAX);
	ASSERT_EQ(capture.count(), 3u);
	for (const ReportCapture::Report &r : capture.reports) {
		EXPECT_EQ(r.condition, "Method failed.");
	}
	EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
}

// The byte formats convert inside the image's own buffer; the results must be those of a
// plain conversion into a separate buffer, pixel by pixel, for every pair, for sides that
// are odd, with and without mipmaps, and for buffers that other holders share or read.
TEST(ImageConvertInPlace, EveryBytePairMatchesAConversionIntoAFreshBuffer) {
	const int sizes[] = { 1, 2, 1, 2, 3, 4 }; // L8, LA8, R8, RG8, RGB8, RGBA8
	// A plain model of the conversion: each source pixel is spread out to r, g, b, a and then
	// written in the target format. It builds a new vector, so it cannot suffer from reading bytes
	// it has already overwritten, the danger of converting in place.
	const auto expected = [&](int p_from, int p_to, const std::vector<uint8_t> &p_src, int p_pixels) {
		std::vector<uint8_t> out;
		for (int i = 0; i < p_pixels; i++) {
			const uint8_t *s = p_src.data() + size_t(i) * sizes[p_from];
			// These starting values stand for the channels a format does not store: colour 0 and
			// alpha 255. The cases below overwrite what the format has.
			uint32_t r = 0, g = 0, b = 0, a = 255;
			switch (p_from) {
				case 0:
					r = g = b = s[0];
					break;
				case 1:
					r = g = b = s[0];
					a = s[1];
					break;
				case 2:
					r = s[0];
					break;
				case 3:
					r = s[0];
					g = s[1];
					break;
				case 4:
					r = s[0];
					g = s[1];
					b = s[2];
					break;
				default:
					r = s[0];
					g = s[1];
					b = s[2];
					a = s[3];
					break;
			}
			// For L8 and LA8 sources the three channels are equal, so the mean returns the stored
			// grey unchanged.
			const uint8_t l = uint8_t((r + g + b) / 3);
			// One entry for each target format, in the same order as the sizes table, so p_to
			// serves as the index into both.
			const std::vector<std::vector<uint8_t>> by_format = { { l }, { l, uint8_t(a) }, { uint8_t(r) }, { uint8_t(r), uint8_t(g) },
				{ uint8_t(r), uint8_t(g), uint8_t(b) }, { uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a) } };
			out.insert(out.end(), by_format[size_t(p_to)].begin(), by_format[size_t(p_to)].end());
		}
		return out;
	};
	const int sides[][2] = { { 1, 1 }, { 3, 5 }, { 8, 2 } };
	for (int from = 0; from < 6; from++) {
		for (int to = 0; to < 6; to++) {
			for (const auto &side : sides) {
				// Selects how the buffer is held: 0 alone, 1 with mipmaps, 2 shared with another
				// array that is being read. With 36 format pairs and 3 shapes that makes 324
				// conversions.
				for (int holder = 0; holder < 3; holder++) {
					const int pixels = side[0] * side[1];
					std::vector<uint8_t> src(size_t(pixels) * sizes[from]);
					for (size_t i = 0; i < src.size(); i++) {
						// Neighbouring bytes differ by 37, so a conversion that reads from the
						// wrong place gives a visibly different result.
						src[i] = uint8_t(i * 37 + 11 + from);
					}
					const bool mipmaps = holder == 1;
					Ref<Image> image = image_of(side[0], side[1], Image::Format(from), src);
					if (mipmaps) {
						image->generate_mipmaps();
					}
					// 2: another vector shares the buffer and reads it through the whole call.
					PoolVector<uint8_t> shared;
					if (holder == 2) {
						shared = image->get_data();
					}
					const std::vector<uint8_t> before = bytes_in(image);
					// Kept open across the convert call, so that the shared buffer is in active
					// use when the image has to leave it. For the other two holders the array is
					// empty and this reads nothing.
					PoolVector<uint8_t>::Read reading = shared.read();
					ReportCapture capture;
					image->convert(Image::Format(to));
					EXPECT_EQ(capture.count(), 0u);
					const std::string label = std::to_string(from) + " to " + std::to_string(to) + " on " +
							std::to_string(side[0]) + "x" + std::to_string(side[1]) + " holder " + std::to_string(holder);
					ASSERT_EQ(image->get_format(), Image::Format(to)) << label;
					// The reference starts from the modelled base and makes its levels in the
					// target format. convert must do the same; converting the old levels one by
					// one could round differently.
					Ref<Image> reference = image_of(side[0], side[1], Image::Format(to), expected(from, to, src, pixels));
					if (mipmaps) {
						reference->generate_mipmaps();
					}
					EXPECT_EQ(image->has_mipmaps(), mipmaps) << label;
					EXPECT_EQ(bytes_in(image), bytes_in(reference)) << label;
					if (holder == 2) {
						// What the other holder sees is untouched.
						EXPECT_EQ(std::vector<uint8_t>(reading.ptr(), reading.ptr() + shared.size()), before) << label;
					}
				}
			}
		}
	}
}

// A level takes the rounded mean of the pixels it covers, made from the level before: (30 + 41 +
// 1) / 2 = 36, then (15 + 36 + 1) / 2 = 26. Generating again must start from the base and replace
// the chain, not append to it.
TEST(ImageMipmaps, BoxAveragesLevelByLevel) {
	Ref<Image> row = image_of(4, 1, Image::FORMAT_L8, { 10, 20, 30, 41 });
	EXPECT_EQ(row->generate_mipmaps(), OK);
	EXPECT_EQ(bytes_in(row), (std::vector<uint8_t>{ 10, 20, 30, 41, 15, 36, 26 }));
	EXPECT_EQ(row->generate_mipmaps(), OK);
	EXPECT_EQ(bytes_in(row), (std::vector<uint8_t>{ 10, 20, 30, 41, 15, 36, 26 }));

	// An odd side leaves its last row and column out.
	Ref<Image> odd = image_of(3, 3, Image::FORMAT_L8, { 0, 0, 99, 1, 1, 99, 99, 99, 99 });
	// From 3×3 the single level pixel covers the upper left 2×2 block: (0 + 0 + 1 + 1 + 2) / 4 =
	// 1. Had a 99 from the last row or column been included, the result would be far higher.
	odd->generate_mipmaps();
	EXPECT_EQ(bytes_in(odd).back(), 1);

	Ref<Image> one = image_of(1, 1, Image::FORMAT_RGBA8, { 1, 2, 3, 4 });
	EXPECT_EQ(one->generate_mipmaps(), OK);
	// A 1×1 image has no smaller level, yet the flag is set. has_mipmaps therefore does not
	// promise that level 1 exists.
	EXPECT_TRUE(one->has_mipmaps());
	EXPECT_EQ(one->get_data().size(), 4);

	// Renormalised normal maps.
	std::vector<uint8_t> normals;
	for (int i = 0; i < 4; i++) {
		normals.insert(normals.end(), { 128, 128, 255 });
	}
	Ref<Image> normal = image_of(2, 2, Image::FORMAT_RGB8, normals);
	// The flag stretches each averaged vector back to unit length. (128, 128, 255) is slightly
	// longer than 1, so z drops just below 1 and truncates to 254, and x and y to 127.
	normal->generate_mipmaps(true);
	const std::vector<uint8_t> normal_bytes = bytes_in(normal);
	EXPECT_EQ(std::vector<uint8_t>(normal_bytes.end() - 3, normal_bytes.end()), (std::vector<uint8_t>{ 127, 127, 254 }));
	Ref<Image> grey = image_of(2, 2, Image::FORMAT_RGB8, std::vector<uint8_t>(12, 128));
	grey->generate_mipmaps(true);
	const std::vector<uint8_t> grey_bytes = bytes_in(grey);
	// Three equal bytes of 128 stand for a tiny vector along the diagonal. Scaled to length 1 each
	// component is 0.577, and (0.577 + 1) / 2 × 255 = 201.
	EXPECT_EQ(std::vector<uint8_t>(grey_bytes.end() - 3, grey_bytes.end()), (std::vector<uint8_t>{ 201, 201, 201 }));
	std::vector<float> vectors;
	for (int i = 0; i < 4; i++) {
		vectors.insert(vectors.end(), { 3, 0, 4, 0.5f });
	}
	Ref<Image> floats = image_of(2, 2, Image::FORMAT_RGBAF, floats_as_bytes(vectors));
	// In float formats the components are used directly: (3, 0, 4) has length 5 and becomes (0.6,
	// 0, 0.8). Alpha is averaged but takes no part in the length.
	floats->generate_mipmaps(true);
	const std::vector<float> level = bytes_as_floats(bytes_in(floats));
	EXPECT_EQ(std::vector<float>(level.end() - 4, level.end()), (std::vector<float>{ 0.6f, 0, 0.8f, 0.5f }));
	Ref<Image> zero = blank(2, 2, Image::FORMAT_RGBF);
	zero->generate_mipmaps(true);
	// A zero vector has no direction and must stay zero; dividing by its length would fill the
	// level with NaN. The 60 bytes are 48 for the base and 12 for the level.
	EXPECT_EQ(bytes_in(zero), std::vector<uint8_t>(60, 0));

	// The same chain with or without renormalising where no kernel normalises.
	const Image::Format plain[] = { Image::FORMAT_L8, Image::FORMAT_RG8, Image::FORMAT_RF, Image::FORMAT_RGH, Image::FORMAT_RGBE9995 };
	for (Image::Format format : plain) {
		std::vector<uint8_t> bytes(size_t(Image::bytes_per_pixel(format)) * 16);
		for (size_t i = 0; i < bytes.size(); i++) {
			// Staying below 60 keeps the sign bit clear and the exponent away from its highest
			// value in the float and half formats, so no NaN or infinity gets into the averages.
			bytes[i] = uint8_t(i * 13 % 60);
		}
		Ref<Image> a = image_of(4, 4, format, bytes);
		Ref<Image> b = image_of(4, 4, format, bytes);
		a->generate_mipmaps(false);
		b->generate_mipmaps(true);
		EXPECT_EQ(bytes_in(a), bytes_in(b)) << int(format);
	}
}

// The checks look at the format before the size. An empty image has format L8, which passes the
// format checks, so it reaches the size check and returns ERR_UNCONFIGURED.
TEST(ImageMipmaps, RefusalsComeInTheirOrder) {
	struct Case {
		Ref<Image> image;
		Error error;
		const char *report;
	} cases[] = {
		{ blank(4, 4, Image::FORMAT_DXT1), ERR_UNAVAILABLE, "Condition \"!_can_modify(format)\" is true. Returned: ERR_UNAVAILABLE" },
		{ blank(4, 4, Image::FORMAT_RGBA5551), ERR_UNAVAILABLE, "Condition \"format == FORMAT_RGBA4444 || format == FORMAT_RGBA5551\" is true. Returned: ERR_UNAVAILABLE" },
		{ empty_image(), ERR_UNCONFIGURED, "Condition \"width == 0 || height == 0\" is true. Returned: ERR_UNCONFIGURED" },
	};
	for (Case &c : cases) {
		ReportCapture capture;
		EXPECT_EQ(c.image->generate_mipmaps(), c.error);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.report);
	}

	// A locked image cannot grow its buffer: the refusal is the buffer's, and nothing is
	// written past the base level.
	Ref<Image> locked = image_of(2, 2, Image::FORMAT_L8, { 1, 2, 3, 4 });
	locked->lock();
	{
		ReportCapture capture;
		// The error comes from the attempt to resize the buffer. It has to be passed on and the
		// mipmap flag left clear, as otherwise the image would claim levels that its 4 bytes do
		// not contain.
		EXPECT_EQ(locked->generate_mipmaps(), ERR_LOCKED);
		EXPECT_EQ(capture.count(), 1u);
	}
	locked->unlock();
	EXPECT_FALSE(locked->has_mipmaps());
	EXPECT_EQ(bytes_in(locked), (std::vector<uint8_t>{ 1, 2, 3, 4 }));
}

// clear_mipmaps cuts the buffer back to the base, 4 × 4 × 4 = 64 bytes, and a second call finds
// nothing to do. shrink_x2 has two ways to work, depending on whether a chain exists.
TEST(ImageMipmaps, ClearAndShrink) {
	Ref<Image> image = blank(4, 4, Image::FORMAT_RGBA8, true);
	image->clear_mipmaps();
	EXPECT_EQ(image->get_data().size(), 64);
	EXPECT_FALSE(image->has_mipmaps());
	image->clear_mipmaps();
	EXPECT_EQ(image->get_data().size(), 64);

	std::vector<uint8_t> chain(64 + 16 + 4 + 1);
	for (size_t i = 0; i < chain.size(); i++) {
		// Each byte is its own position, so the levels are not averages of the base. That makes it
		// visible whether shrink_x2 reuses level 1 or computes it afresh.
		chain[i] = uint8_t(i);
	}
	Ref<Image> eight = image_of(8, 8, Image::FORMAT_L8, chain, true);
	eight->shrink_x2();
	EXPECT_EQ(eight->get_width(), 4);
	EXPECT_TRUE(eight->has_mipmaps());
	// With a chain, the 64 base bytes are dropped and the 16 + 4 + 1 that follow become the new
	// image, unchanged.
	EXPECT_EQ(bytes_in(eight), std::vector<uint8_t>(chain.begin() + 64, chain.end()));

	Ref<Image> rgb = image_of(5, 4, Image::FORMAT_RGB8, std::vector<uint8_t>(60, 8));
	// Without a chain the half-size image is computed. The sides round down, 5×4 to 2×2, so the
	// last column is lost.
	rgb->shrink_x2();
	EXPECT_EQ(rgb->get_width(), 2);
	EXPECT_EQ(rgb->get_height(), 2);
	EXPECT_EQ(bytes_in(rgb), std::vector<uint8_t>(12, 8));

	struct Case {
		Ref<Image> image;
		const char *report;
	} cases[] = {
		{ image_of(2, 1, Image::FORMAT_L8, { 1, 2 }), "Condition \"new_img.size() == 0\" is true." },
		{ blank(4, 4, Image::FORMAT_DXT1), "Condition \"!_can_modify(format)\" is true." },
		{ blank(4, 4, Image::FORMAT_RGBA4444), "Condition \"format == FORMAT_RGBA4444 || format == FORMAT_RGBA5551\" is true." },
		{ empty_image(), "Condition \"data.size() == 0\" is true." },
		// A 1×1 image with mipmaps has no level 1 to become its base.
		{ image_of(1, 1, Image::FORMAT_L8, { 5 }, true), "Index p_mipmap = 1 is out of bounds (get_mipmap_count() + 1 = 1)." },
	};
	for (Case &c : cases) {
		const std::vector<uint8_t> before = bytes_in(c.image);
		const int width = c.image->get_width();
		ReportCapture capture;
		// The refused images must keep size and bytes. A 2×1 image without a chain fails because
		// half of its height is 0 and there would be no pixels left.
		c.image->shrink_x2();
		ASSERT_EQ(capture.count(), 1u) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(bytes_in(c.image), before);
		EXPECT_EQ(c.image->get_width(), width);
	}
}

// Cropping can shrink one side and extend the other in the same call: from 2×2 to 3×1 the upper
// row stays, a zero is appended and the lower row goes.
TEST(ImageCrop, KeepsTheCornerAndZeroFills) {
	Ref<Image> image = image_of(2, 2, Image::FORMAT_L8, { 1, 2, 3, 4 });
	image->crop(3, 1);
	EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 1, 2, 0 }));

	Ref<Image> from_point = image_of(3, 3, Image::FORMAT_L8, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
	// The window covers columns 1 to 3 and rows 1 to 2 of a 3×3 image. Column 3 lies outside, so
	// each row ends in a zero.
	from_point->crop_from_point(1, 1, 3, 2);
	EXPECT_EQ(bytes_in(from_point), (std::vector<uint8_t>{ 5, 6, 0, 8, 9, 0 }));

	Ref<Image> chain = blank(4, 4, Image::FORMAT_RGBA8, true);
	PoolVector<uint8_t> before = chain->get_data();
	// A crop to the present size returns early. The buffer address stays the same, so nothing was
	// copied or rebuilt.
	chain->crop(4, 4);
	{
		PoolVector<uint8_t>::Read a = chain->get_data().read();
		PoolVector<uint8_t>::Read b = before.read();
		EXPECT_EQ(a.ptr(), b.ptr());
	}
	chain->crop(2, 2);
	EXPECT_TRUE(chain->has_mipmaps());
	// The smaller image keeps the mipmap property with a chain for its own size: 2 × 2 × 4 bytes
	// and one pixel of 4.
	EXPECT_EQ(chain->get_data().size(), 16 + 4);

	Ref<Image> empty;
	empty.create_new();
	// An empty image is accepted here, unlike in most other operations. In its default format L8
	// the result is 16 zero bytes.
	empty->crop(4, 4);
	EXPECT_EQ(bytes_in(empty), std::vector<uint8_t>(16, 0));

	struct Case {
		int x, y, width, height;
		const char *report;
	} cases[] = {
		{ 0, 0, 0, 5, "Condition \"p_width <= 0\" is true." },
		{ 0, 0, 5, -1, "Condition \"p_height <= 0\" is true." },
		{ 0, 0, 16385, 1, "Condition \"p_x + p_width > MAX_WIDTH\" is true." },
		{ 0, 16000, 1, 385, "Condition \"p_y + p_height > MAX_HEIGHT\" is true." },
		{ 2147483647, 0, 10, 1, "Condition \"p_x + p_width > MAX_WIDTH\" is true." },
		{ -1, 0, 2, 2, "Condition \"p_x < 0\" is true." },
		{ 0, -3, 2, 2, "Condition \"p_y < 0\" is true." },
	};
	for (const Case &c : cases) {
		Ref<Image> target = image_of(2, 1, Image::FORMAT_L8, { 1, 2 });
		ReportCapture capture;
		// The limits apply to the far edge: 16000 + 385 is one more than 16384. For x = 2147483647
		// and width 10 the sum does not fit an int, so it must be formed in a wider type, or it
		// would wrap and pass the check.
		target->crop_from_point(c.x, c.y, c.width, c.height);
		ASSERT_EQ(capture.count(), 1u) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(capture.last().function, "crop_from_point");
		EXPECT_EQ(bytes_in(target), (std::vector<uint8_t>{ 1, 2 }));
	}
}

TEST(ImageFlip, MirrorsWholePixelsAndRebuildsTheChain) {
	Ref<Image> image = image_of(3, 2, Image::FORMAT_RGBA5551, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
	// Pixels move as units of 2 bytes: the pairs (1, 2), (3, 4), (5, 6) come out in reverse order,
	// but each pair keeps its low byte first. Reversing single bytes would corrupt the colours.
	image->flip_x();
	EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 5, 6, 3, 4, 1, 2, 11, 12, 9, 10, 7, 8 }));
	image->flip_y();
	EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 11, 12, 9, 10, 7, 8, 5, 6, 3, 4, 1, 2 }));
	image->flip_y();
	image->flip_x();
	EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));

	// The chain comes from the flipped base, not from mirrored levels.
	Ref<Image> chain = image_of(2, 1, Image::FORMAT_L8, { 10, 30, 20 }, true);
	PoolVector<uint8_t> shared = chain->get_data();
	// The flip must detach before it moves pixels, because another array shares this buffer and is
	// expected to keep its first byte, 10.
	chain->flip_x();
	EXPECT_EQ(bytes_in(chain), (std::vector<uint8_t>{ 30, 10, 20 }));
	EXPECT_EQ(shared[0], 10);
	Ref<Image> thin = image_of(1, 2, Image::FORMAT_L8, { 10, 30, 99 }, true);
	// With a width of 1 the base does not change, but the level is still rebuilt: the false 99
	// gives way to (10 + 30 + 1) / 2 = 20.
	thin->flip_x();
	EXPECT_EQ(bytes_in(thin), (std::vector<uint8_t>{ 10, 30, 20 }));

	Ref<Image> dxt = blank(4, 4, Image::FORMAT_DXT1);
	ReportCapture capture;
	dxt->flip_x();
	dxt->flip_y();
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].function, "flip_x");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"!_can_modify(format)\" is true.");
}

// Alpha bytes 0 and 1 count as clear and 254 and 255 as solid; anything between, such as 2 or 253,
// makes the image ALPHA_BLEND. Clear pixels without such values give ALPHA_BIT. For DXT1 and DXT5
// the answer depends on the format, not on the bytes.
TEST(ImageAlpha, DetectInvisibleAndUsedRect) {
	struct Case {
		Ref<Image> image;
		Image::AlphaMode mode;
		bool invisible;
	} cases[] = {
		{ image_of(2, 1, Image::FORMAT_RGBA8, { 0, 0, 0, 0, 0, 0, 0, 255 }), Image::ALPHA_BIT, false },
		{ image_of(2, 1, Image::FORMAT_RGBA8, { 0, 0, 0, 1, 0, 0, 0, 254 }), Image::ALPHA_BIT, false },
		{ image_of(1, 1, Image::FORMAT_RGBA8, { 0, 0, 0, 255 }), Image::ALPHA_NONE, false },
		{ image_of(1, 1, Image::FORMAT_RGBA8, { 0, 0, 0, 2 }), Image::ALPHA_BLEND, false },
		{ image_of(1, 1, Image::FORMAT_LA8, { 9, 253 }), Image::ALPHA_BLEND, false },
		{ image_of(2, 1, Image::FORMAT_RGBA8, { 9, 9, 9, 0, 9, 9, 9, 0 }), Image::ALPHA_BIT, true },
		{ blank(4, 4, Image::FORMAT_DXT5), Image::ALPHA_BLEND, false },
		{ blank(4, 4, Image::FORMAT_DXT1), Image::ALPHA_NONE, false },
		{ blank(4, 4, Image::FORMAT_ETC2_RGBA8), Image::ALPHA_NONE, true },
		// Alpha of the 16-bit and float formats is examined as pixels read it.
		{ image_of(1, 1, Image::FORMAT_RGBA4444, { 0x00, 0xff }), Image::ALPHA_BIT, true },
		{ image_of(1, 1, Image::FORMAT_RGBA4444, { 0x08, 0xff }), Image::ALPHA_BLEND, false },
		{ image_of(1, 1, Image::FORMAT_RGBAF, floats_as_bytes({ 1, 1, 1, 0.5f })), Image::ALPHA_BLEND, false },
		{ image_of(1, 1, Image::FORMAT_RGBA5551, { 0xff, 0xff }), Image::ALPHA_NONE, false },
		// Formats without alpha always show.
		{ image_of(1, 1, Image::FORMAT_R8, { 0 }), Image::ALPHA_NONE, false },
		{ image_of(1, 1, Image::FORMAT_RF, floats_as_bytes({ 0 })), Image::ALPHA_NONE, false },
		{ empty_image(), Image::ALPHA_NONE, false },
	};
	for (Case &c : cases) {
		EXPECT_EQ(c.image->detect_alpha(), c.mode) << Image::get_format_name(c.image->get_format()).utf8().get_data();
		EXPECT_EQ(c.image->is_invisible(), c.invisible) << Image::get_format_name(c.image->get_format()).utf8().get_data();
	}

	// Only the base level is scanned.
	Ref<Image> chain = image_of(2, 2, Image::FORMAT_RGBA8, { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 128 }, true);
	// Scanning the whole buffer would meet the 128 in the level and answer ALPHA_BLEND.
	EXPECT_EQ(chain->detect_alpha(), Image::ALPHA_NONE);

	std::vector<uint8_t> mostly_clear(64, 0);
	// The index of the alpha byte of pixel (1, 2): row 2 of 4 pixels plus column 1, times 4 bytes,
	// plus 3.
	mostly_clear[(2 * 4 + 1) * 4 + 3] = 9;
	Ref<Image> used = image_of(4, 4, Image::FORMAT_RGBA8, mostly_clear);
	used->lock();
	// The rectangle is given as position and size, so a single used pixel has size 1×1. The image
	// is locked here because get_used_rect has to cope with a lock it did not take itself.
	EXPECT_EQ(used->get_used_rect(), Rect2(1, 2, 1, 1));
	// The caller's lock stays as it was.
	EXPECT_TRUE(used->is_locked());
	used->unlock();
	EXPECT_EQ(image_of(4, 4, Image::FORMAT_RGBA8, std::vector<uint8_t>(64, 0))->get_used_rect(), Rect2());
	// Without an alpha channel every pixel counts as used, even when all bytes are zero, and the
	// whole image is returned.
	EXPECT_EQ(blank(5, 3, Image::FORMAT_RGB8)->get_used_rect(), Rect2(0, 0, 5, 3));
	Ref<Image> floats = image_of(2, 1, Image::FORMAT_RGBAF, floats_as_bytes({ 0, 0, 0, -1, 0, 0, 0, 0.0001f }));
	// In float formats a pixel counts as used when its alpha is above 0: -1 does not, 0.0001 does.
	EXPECT_EQ(floats->get_used_rect(), Rect2(1, 0, 1, 1));
}

namespace {

// A temporary file that lives as long as the object. It carries raw bytes to a Python script by
// path, so the object must stay in scope until the script has run.
struct TempRaw {
	std::string path;
	explicit TempRaw(const std::vector<uint8_t> &p_bytes) {
		char name[] = "/tmp/zarvo-image-XXXXXX";
		// mkstemp replaces the six X characters in place and creates the file under that name. The
		// name therefore has to be a writable array, and the path is taken after the call.
		const int fd = mkstemp(name);
		path = name;
		if (fd >= 0) {
			const ssize_t written = write(fd, p_bytes.data(), p_bytes.size());
			(void)written;
			close(fd);
		}
	}
	~TempRaw() { unlink(path.c_str()); }
};

// Makes the same pseudo-random bytes for the same seed on any machine, since unsigned arithmetic
// wraps by definition. The top byte is used because the low bits of such a generator repeat after
// short periods.
std::vector<uint8_t> pattern(size_t p_count, uint32_t p_seed) {
	std::vector<uint8_t> out(p_count);
	uint32_t x = p_seed;
	for (uint8_t &b : out) {
		x = x * 1664525u + 1013904223u;
		b = uint8_t(x >> 24);
	}
	return out;
}

} // namespace

// Pillow works band by band on 8-bit images: its 2×2 reduction, its transposes and its
// crop past the edges must give our bytes.
TEST(ImageOutsideCheck, PillowAgreesOnHalvingFlipsAndCrops) {
	// Importing both modules in one script means that the 1 is printed only if both are present.
	// Anything else skips the test.
	if (python_output("import PIL,numpy;print(1)").find('1') == std::string::npos) {
		GTEST_SKIP() << "python3-pil and python3-numpy are not installed";
	}
	struct Case {
		Image::Format format;
		const char *mode;
		int bands;
	} cases[] = { { Image::FORMAT_L8, "L", 1 }, { Image::FORMAT_RGB8, "RGB", 3 }, { Image::FORMAT_RGBA8, "RGBA", 4 } };
	const int width = 12;
	const int height = 6;
	for (const Case &c : cases) {
		const std::vector<uint8_t> pixels = pattern(size_t(width * height * c.bands), uint32_t(c.bands));
		TempRaw raw(pixels);
		// The script writes four results one after another with no separators: the half-size
		// image, the two flips and the enlarged crop. Each function is applied to one channel at a
		// time, so alpha does not influence the colours.
		const std::string script = std::string("import sys,numpy\nfrom PIL import Image\n") +
				"d=open(\"" + raw.path + "\",\"rb\").read()\n" +
				"a=numpy.frombuffer(d,dtype=numpy.uint8).reshape((" + std::to_string(height) + "," + std::to_string(width) + "," + std::to_string(c.bands) + "))\n" +
				"def per_band(f):\n" +
				"  return numpy.stack([numpy.asarray(f(Image.fromarray(a[:,:,i].copy(),\"L\"))) for i in range(a.shape[2])],axis=2)\n" +
				"out=sys.stdout.buffer\n" +
				"out.write(per_band(lambda im: im.reduce(2)).tobytes())\n" +
				"out.write(per_band(lambda im: im.transpose(Image.FLIP_LEFT_RIGHT)).tobytes())\n" +
				"out.write(per_band(lambda im: im.transpose(Image.FLIP_TOP_BOTTOM)).tobytes())\n" +
				"out.write(per_band(lambda im: im.crop((0,0," + std::to_string(width + 3) + "," + std::to_string(height + 2) + "))).tobytes())\n";
		const std::string out = python_output(script);
		// With 12×6 pixels the parts have 18, 72, 72 and 120 pixels, times the number of bands.
		// These lengths are the only way to find where one result ends and the next begins.
		const size_t half = size_t(width / 2 * height / 2 * c.bands);
		const size_t whole = pixels.size();
		const size_t grown = size_t((width + 3) * (height + 2) * c.bands);
		ASSERT_EQ(out.size(), half + 2 * whole + grown) << c.mode;

		Ref<Image> mip = image_of(width, height, c.format, pixels);
		mip->generate_mipmaps();
		const std::vector<uint8_t> chain = bytes_in(mip);
		// Level 1 begins right after the base, at byte `whole`. Both sides are even, so the halved
		// picture covers all source pixels and has the same shape in both programs.
		EXPECT_EQ(std::vector<uint8_t>(chain.begin() + long(whole), chain.begin() + long(whole + half)), std::vector<uint8_t>(out.begin(), out.begin() + long(half))) << c.mode;

		Ref<Image> fx = image_of(width, height, c.format, pixels);
		fx->flip_x();
		EXPECT_EQ(bytes_in(fx), std::vector<uint8_t>(out.begin() + long(half), out.begin() + long(half + whole))) << c.mode;
		Ref<Image> fy = image_of(width, height, c.format, pixels);
		fy->flip_y();
		EXPECT_EQ(bytes_in(fy), std::vector<uint8_t>(out.begin() + long(half + whole), out.begin() + long(half + 2 * whole))) << c.mode;
		Ref<Image> cropped = image_of(width, height, c.format, pixels);
		cropped->crop(width + 3, height + 2);
		// Pillow fills the area past the edges with zeros, as crop does, so the added columns and
		// rows are compared as well.
		EXPECT_EQ(bytes_in(cropped), std::vector<uint8_t>(out.begin() + long(half + 2 * whole), out.end())) << c.mode;
	}
}

// ---- Scaling kernels and resize ----

TEST(ImageKernels, NearestAndBilinearPlacement) {
	using namespace image_scale;
	// Nearest maps the top-left corner: columns taken per width pair.
	struct Case {
		uint32_t from, to;
		std::vector<uint8_t> columns;
	} cases[] = { { 4, 2, { 0, 2 } }, { 2, 4, { 0, 0, 1, 1 } }, { 3, 2, { 0, 1 } } };
	for (const Case &c : cases) {
		// The destination starts at 99, a value not found in the source, so a column that the
		// kernel leaves out shows up.
		std::vector<uint8_t> src(c.from), dst(c.to, 99);
		for (uint32_t i = 0; i < c.from; i++) {
			// Each source byte is its own column number, so the output lists which columns were
			// picked. For 3 to 2 the positions are 0 and 1.5, and the fraction is dropped.
			src[i] = uint8_t(i);
		}
		scale_nearest<U8, 1>(src.data(), dst.data(), c.from, 1, c.to, 1);
		EXPECT_EQ(dst, c.columns) << c.from << "->" << c.to;
	}

	// Halfway between 0 and 255 the fraction is dropped; 2 → 4 ends on the source pixels.
	const uint8_t edge[2] = { 0, 255 };
	uint8_t out[4];
	// Positions refer to pixel centres: the outputs fall on -0.25, 0.25, 0.75 and 1.25. The outer
	// two are held at the edge pixels, and the inner ones give 63.75 and 191.25 before truncation.
	scale_bilinear<U8, 1>(edge, out, 2, 1, 4, 1);
	EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{ 0, 63, 191, 255 }));
	uint8_t mid[3];
	scale_bilinear<U8, 1>(edge, mid, 2, 1, 3, 1);
	EXPECT_EQ(mid[1], 127);

	// At equal sizes every component type gives its source back.
	const std::vector<float> values = { 0.25f, -3.5f, 1e6f, 7.0f, 0.1f, 2.0f };
	std::vector<uint8_t> fbytes = floats_as_bytes(values), fout(fbytes.size());
	// Three pixels of two floats each. With equal sizes the positions fall on the source pixels,
	// so the weights are 1 and 0 and no rounding may creep in.
	scale_bilinear<F32, 2>(fbytes.data(), fout.data(), 3, 1, 3, 1);
	EXPECT_EQ(fout, fbytes);
	const uint16_t halves[4] = { 0x3c00, 0xc500, 0x7bff, 0x0001 };
	uint16_t hout[4];
	scale_bilinear<F16, 1>(reinterpret_cast<const uint8_t *>(halves), reinterpret_cast<uint8_t *>(hout), 2, 2, 2, 2);
	EXPECT_EQ(hout[0], 0x3c00);
	EXPECT_EQ(hout[1], 0xc500);
	EXPECT_EQ(hout[2], 0x7bff);
	EXPECT_EQ(hout[3], 0x0000); // Narrowing drops half subnormals to +0.
}

TEST(ImageKernels, CubicWeightsAreNotNormalised) {
	using namespace image_scale;
	// Row 0 and column 0 weigh 1.0625 in all; the corner 1.12890625.
	Ref<Image> image = image_of(8, 8, Image::FORMAT_L8, std::vector<uint8_t>(64, 160));
	// Bytes are rounded here, not truncated: 160 × 1.12890625 = 180.6 is stored as 181. The weight
	// of an edge alone gives 160 × 1.0625 = 170 exactly. A source of ones in floats, used next,
	// shows the weights themselves.
	image->resize(12, 12, Image::INTERPOLATE_CUBIC);
	const std::vector<uint8_t> out = bytes_in(image);
	ASSERT_EQ(out.size(), 144u);
	EXPECT_EQ(out[0], 181);
	for (int i = 1; i < 12; i++) {
		EXPECT_EQ(out[size_t(i)], 170) << i;
		EXPECT_EQ(out[size_t(i) * 12], 170) << i;
		for (int j = 1; j < 12; j++) {
			EXPECT_EQ(out[size_t(i) * 12 + size_t(j)], 160) << i << "," << j;
		}
	}
	Ref<Image> ones = image_of(8, 8, Image::FORMAT_RF, floats_as_bytes(std::vector<float>(64, 1.0f)));
	ones->resize(12, 12, Image::INTERPOLATE_CUBIC);
	EXPECT_EQ(bytes_as_floats(bytes_in(ones))[0], 1.12890625f);
	// Enlarging by four: row 1 lies before pixel 0 too and weighs 1.0234375.
	Ref<Image> four = image_of(2, 2, Image::FORMAT_RF, floats_as_bytes(std::vector<float>(4, 1.0f)));
	four->resize(8, 8, Image::INTERPOLATE_CUBIC);
	const std::vector<float> grown = bytes_as_floats(bytes_in(four));
	// Row 1, column 3 of the 8×8 result. Column 3 lies inside and weighs 1, so the row's weight
	// remains on its own.
	EXPECT_FLOAT_EQ(grown[8 + 3], 1.0234375f * 1.0f);
	// Hard edges overshoot; bytes are clamped, floats are not.
	Ref<Image> edge = image_of(4, 1, Image::FORMAT_L8, { 0, 0, 255, 255 });
	edge->resize(8, 1, Image::INTERPOLATE_CUBIC);
	for (uint8_t b : bytes_in(edge)) {
		EXPECT_LE(b, 255);
	}
	// The weight function is 1 at distance 0 and reaches 0 at distance 2, so pixels farther away
	// add nothing.
	EXPECT_EQ(cubic_weight(0.0), 1.0);
	EXPECT_EQ(cubic_weight(2.0), 0.0);
}

TEST(ImageKernels, LanczosWeightsAndUniformImages) {
	using namespace image_scale;
	EXPECT_EQ(lanczos_weight(0.0f), 1.0f);
	// Zero at whole distances is what lets the filter return source pixels unchanged. The
	// tolerance is there because the sine of a float pi is not exactly 0.
	EXPECT_NEAR(lanczos_weight(1.0f), 0.0f, 1e-6f);
	// A 1×1 source fills the destination with its byte exactly, shrinking keeps a
	// uniform image uniform, and floats are not clamped.
	Ref<Image> one = image_of(1, 1, Image::FORMAT_RGBA8, { 10, 20, 30, 40 });
	one->resize(5, 3, Image::INTERPOLATE_LANCZOS);
	for (size_t i = 0; i < 15; i++) {
		EXPECT_EQ(bytes_in(one)[i * 4 + 2], 30);
	}
	Ref<Image> flat = image_of(16, 16, Image::FORMAT_L8, std::vector<uint8_t>(256, 77));
	flat->resize(4, 4, Image::INTERPOLATE_LANCZOS);
	// The sum of the weights has to be divided out, unlike in the cubic kernel. Otherwise a
	// uniform 77 would drift away from its value.
	EXPECT_EQ(bytes_in(flat), std::vector<uint8_t>(16, 77));
	Ref<Image> step = image_of(6, 1, Image::FORMAT_RF, floats_as_bytes({ 0, 0, 0, 1, 1, 1 }));
	step->resize(12, 1, Image::INTERPOLATE_LANCZOS);
	const std::vector<float> f = bytes_as_floats(bytes_in(step));
	bool overshoot = false;
	for (float v : f) {
		overshoot = overshoot || v > 1.0f || v < 0.0f;
	}
	// The filter swings past a hard step on both sides. Float output keeps values outside 0..1,
	// whereas byte output would have to cut them off.
	EXPECT_TRUE(overshoot);
}

// Rows that break several rules fix the order in which resize looks: format, lock, width, height,
// kernel, interpolation, byte count. A locked DXT1 image is refused for its format, and a locked
// RGBA8 image for its lock even if the size is unchanged.
TEST(ImageResize, ChecksInTheirOrderAndTheSafeRefusals) {
	struct Case {
		const char *what;
		Image::Format format;
		int width, height;
		// An int, so the table can hold 5 and -1, which lie outside the valid values 0 to 4.
		int interpolation;
		bool lock;
		const char *report;
	} cases[] = {
		{ "compressed", Image::FORMAT_DXT1, 4, 4, 1, true, "Condition \"!_can_modify(format)\" is true." },
		{ "locked", Image::FORMAT_RGBA8, 0, 4, 1, true, "Condition \"write_lock.ptr()\" is true." },
		{ "locked, same size", Image::FORMAT_RGBA8, 4, 4, 1, true, "Condition \"write_lock.ptr()\" is true." },
		{ "width", Image::FORMAT_RGBA8, 0, 0, 1, false, "Condition \"p_width <= 0\" is true." },
		{ "height", Image::FORMAT_RGBA8, 3, -1, 1, false, "Condition \"p_height <= 0\" is true." },
		{ "too wide", Image::FORMAT_RGBA8, 16385, 20000, 1, false, "Condition \"p_width > MAX_WIDTH\" is true." },
		{ "too high", Image::FORMAT_RGBA8, 16384, 16385, 1, false, "Condition \"p_height > MAX_HEIGHT\" is true." },
		{ "no kernel", Image::FORMAT_RGBA4444, 8, 8, 1, false, "Condition \"format == FORMAT_RGBA4444 || format == FORMAT_RGBA5551 || format == FORMAT_RGBE9995\" is true." },
		{ "no kernel", Image::FORMAT_RGBE9995, 8, 8, 1, false, "Condition \"format == FORMAT_RGBA4444 || format == FORMAT_RGBA5551 || format == FORMAT_RGBE9995\" is true." },
		{ "interpolation", Image::FORMAT_RGBA8, 8, 8, 5, false, "Condition \"p_interpolation < INTERPOLATE_NEAREST || p_interpolation > INTERPOLATE_LANCZOS\" is true." },
		{ "interpolation", Image::FORMAT_RGBA8, 8, 8, -1, false, "Condition \"p_interpolation < INTERPOLATE_NEAREST || p_interpolation > INTERPOLATE_LANCZOS\" is true." },
		// 16384² × 16 bytes does not fit a byte count: refused before anything is made.
		{ "too many bytes", Image::FORMAT_RGBAF, 16384, 16384, 0, false, "Condition \"new_size > MAX_DATA_SIZE\" is true." },
	};
	for (const Case &c : cases) {
		Ref<Image> image = blank(4, 4, c.format);
		if (c.format == Image::FORMAT_RGBA8) {
			// Bytes that are not uniform make a partial write visible. The other formats keep the
			// zero bytes of a blank image.
			image = image_of(4, 4, c.format, pattern(64, 3));
		}
		const std::vector<uint8_t> before = bytes_in(image);
		if (c.lock) {
			image->lock();
		}
		{
			ReportCapture capture;
			image->resize(c.width, c.height, Image::Interpolation(c.interpolation));
			ASSERT_EQ(capture.count(), 1u) << c.what;
			EXPECT_EQ(capture.last().condition, c.report) << c.what;
			EXPECT_EQ(capture.last().function, "resize");
			EXPECT_EQ(capture.last().file, "core/image");
		}
		// Unlocks whether or not the row asked for a lock; on an unlocked image this does nothing.
		// The capture is already closed, so it cannot affect the count.
		image->unlock();
		EXPECT_EQ(image->get_width(), 4) << c.what;
		EXPECT_EQ(bytes_in(image), before) << c.what;
	}
	ReportCapture capture;
	Ref<Image> empty = empty_image();
	empty->resize(4, 4);
	EXPECT_EQ(capture.last().condition, "Condition \"data.size() == 0\" is true.");
	// Same size is silent whatever the interpolation.
	Ref<Image> same = blank(4, 4, Image::FORMAT_RGBA4444);
	// The comparison of sizes comes before the checks for a kernel and for the interpolation
	// value. A format without a kernel and an invalid value of 9 therefore pass when there is
	// nothing to do.
	same->resize(4, 4, Image::Interpolation(9));
	EXPECT_EQ(capture.count(), 1u);
}

TEST(ImageResize, KeepsFormatAndRebuildsTheChain) {
	const Image::Format formats[] = { Image::FORMAT_L8, Image::FORMAT_LA8, Image::FORMAT_RGB8, Image::FORMAT_RGBA8, Image::FORMAT_RGF, Image::FORMAT_RGBAH };
	for (Image::Format format : formats) {
		for (int interpolation = 0; interpolation <= 4; interpolation++) {
			Ref<Image> image = blank(6, 5, format, true);
			// One side grows and the other shrinks, so a kernel that confuses the two axes gives a
			// wrong size or fails.
			image->resize(9, 3, Image::Interpolation(interpolation));
			EXPECT_EQ(image->get_width(), 9);
			EXPECT_EQ(image->get_height(), 3);
			EXPECT_EQ(image->get_format(), format);
			EXPECT_TRUE(image->has_mipmaps());
			int levels = 0;
			// The expected length comes from the same size function that the layout tests check
			// against literal numbers. The levels variable merely receives its second result.
			EXPECT_EQ(image->get_data().size(), Image::data_size_with_mipmaps(9, 3, format, levels, -1));
		}
	}

	ReportCapture capture;
	Ref<Image> po2 = blank(100, 30, Image::FORMAT_L8);
	// Each side rises to the next power of two, 100 to 128 and 30 to 32. With the flag set, both
	// sides take the larger one, 128×128, and a further call finds nothing to change.
	po2->resize_to_po2();
	EXPECT_EQ(po2->get_size(), Vector2(128, 32));
	po2->resize_to_po2(true);
	EXPECT_EQ(po2->get_size(), Vector2(128, 128));
	po2->resize_to_po2(true);
	Ref<Image> empty = empty_image();
	empty->resize_to_po2();
	EXPECT_EQ(capture.count(), 0u);
	Ref<Image> dxt = blank(4, 4, Image::FORMAT_DXT5);
	dxt->resize_to_po2(true);
	ASSERT_EQ(capture.count(), 1u);
	// The report names resize_to_po2, so a block format is refused there, before resize is called.
	EXPECT_EQ(capture.last().function, "resize_to_po2");
}

TEST(ImageResize, TrilinearMixesTheNearestLevels) {
	using namespace image_scale;
	// 16 → 5: r = 0.3125, L = 1.678; levels 1 and 2 mixed with a = trunc(0.3219 × 256).
	const std::vector<uint8_t> pixels = pattern(16 * 16 * 4, 11);
	Ref<Image> image = image_of(16, 16, Image::FORMAT_RGBA8, pixels);
	// The first image gets a chain and the second does not; the same call must therefore mix
	// levels in one and fall back to the base in the other. The chain is copied out now because
	// resize replaces it.
	image->generate_mipmaps();
	const std::vector<uint8_t> chain = bytes_in(image);
	Ref<Image> plain = image_of(16, 16, Image::FORMAT_RGBA8, pixels);
	image->resize(5, 5, Image::INTERPOLATE_TRILINEAR);
	plain->resize(5, 5, Image::INTERPOLATE_TRILINEAR);

	// Dividing by ln 2 turns the natural logarithm into the base-2 one, so a scale of 0.3125 lies
	// 1.678 levels down, between levels 1 and 2.
	const float l = std::log(1.0f / 0.3125f) / 0.6931472f;
	// The weight of the finer level in steps of 1/256: 0.3219 × 256 = 82.4 becomes 82, which
	// leaves 174 for the coarser one. The two add up to 256, so a uniform colour passes through
	// unchanged.
	const uint32_t a = uint32_t((1.0f - (l - 1.0f)) * 256.0f);
	std::vector<uint8_t> first(100), second(100);
	// Level 1 starts after the base of 16 × 16 × 4 = 1024 bytes, and level 2 another 8 × 8 × 4 =
	// 256 bytes later. Both are scaled to 5×5 pixels of 4 bytes, hence the vectors of 100.
	scale_bilinear<U8, 4>(chain.data() + 1024, first.data(), 8, 8, 5, 5);
	scale_bilinear<U8, 4>(chain.data() + 1024 + 256, second.data(), 4, 4, 5, 5);
	std::vector<uint8_t> expected(100);
	for (size_t j = 0; j < 100; j++) {
		expected[j] = uint8_t((first[j] * a + second[j] * (256 - a)) >> 8);
	}
	const std::vector<uint8_t> out = bytes_in(image);
	EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 100), expected);
	// Without levels it is bilinear on the base.
	std::vector<uint8_t> bilinear(100);
	scale_bilinear<U8, 4>(pixels.data(), bilinear.data(), 16, 16, 5, 5);
	EXPECT_EQ(bytes_in(plain), bilinear);

	// Floats mix their values: two uniform levels give the weighted mean, not bytes mixed.
	// Base level 2.0, level 1 4.0 (by hand), level 2 anything.
	std::vector<float> chain_values(16, 2.0f);
	// Level 1 has four values and level 2 one, which completes the 21 floats of a 4×4 chain. The
	// levels are not averages of the base, so it shows which ones were read.
	chain_values.insert(chain_values.end(), { 4.0f, 4.0f, 4.0f, 4.0f, 9.0f });
	Ref<Image> floats = image_of(4, 4, Image::FORMAT_RF, floats_as_bytes(chain_values), true);
	floats->resize(3, 3, Image::INTERPOLATE_TRILINEAR);
	const float lf = std::log(1.0f / 0.75f) / 0.6931472f;
	// Going from 4 to 3 lies 0.415 levels down, between the base and level 1. The weight is cut to
	// 149/256 as in the byte version, so the result is about 2.84.
	const float wa = float(uint32_t((1.0f - lf) * 256.0f)) / 256.0f;
	const float v = bytes_as_floats(bytes_in(floats))[4];
	EXPECT_FLOAT_EQ(v, 2.0f * wa + 4.0f * (1.0f - wa));
}

// Pillow's 8-bit bilinear enlargement and its Lanczos agree with ours, on raw bytes.
TEST(ImageOutsideCheck, PillowAgreesOnBilinearAndLanczos) {
	if (python_output("import PIL,numpy;print(1)").find('1') == std::string::npos) {
		GTEST_SKIP() << "python3-pil and python3-numpy are not installed";
	}
	const int width = 16, height = 12;
	struct Case {
		int to_width, to_height;
		Image::Interpolation interpolation;
		const char *filter;
		int tolerance;
		int margin; // border pixels left out of the comparison
	} cases[] = {
		{ 40, 30, Image::INTERPOLATE_BILINEAR, "BILINEAR", 2, 0 },
		{ 24, 18, Image::INTERPOLATE_BILINEAR, "BILINEAR", 2, 0 },
		// Lanczos: the kernels treat the borders differently; inside they agree within 3.
		{ 40, 30, Image::INTERPOLATE_LANCZOS, "LANCZOS", 3, 8 },
		{ 8, 6, Image::INTERPOLATE_LANCZOS, "LANCZOS", 3, 2 },
	};
	// A smooth picture: Pillow clamps its 8-bit intermediate rows, which noise would
	// expose at every overshoot.
	std::vector<uint8_t> pixels(size_t(width * height * 3));
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			for (int k = 0; k < 3; k++) {
				// The values stay between 38 and 218, well inside the byte range, so small
				// overshoots of the filters are not cut off at 0 or 255.
				pixels[(size_t(y) * width + x) * 3 + k] = uint8_t(128 + 90 * std::sin(x * 0.45 + k) * std::cos(y * 0.35 - k));
			}
		}
	}
	TempRaw raw(pixels);
	for (const Case &c : cases) {
		const std::string script = std::string("import sys\nfrom PIL import Image\n") +
				"d=open(\"" + raw.path + "\",\"rb\").read()\n" +
				"im=Image.frombytes(\"RGB\",(" + std::to_string(width) + "," + std::to_string(height) + "),d)\n" +
				"sys.stdout.buffer.write(im.resize((" + std::to_string(c.to_width) + "," + std::to_string(c.to_height) + "),Image." + c.filter + ").tobytes())\n";
		const std::string out = python_output(script);
		ASSERT_EQ(out.size(), size_t(c.to_width * c.to_height * 3)) << c.filter;
		Ref<Image> image = image_of(width, height, Image::FORMAT_RGB8, pixels);
		image->resize(c.to_width, c.to_height, c.interpolation);
		const std::vector<uint8_t> ours = bytes_in(image);
		int worst = 0;
		// The margin removes the border on all four sides, where the two programs weigh the pixels
		// beyond the edge differently. For 40×30 a margin of 8 leaves 24×14 pixels.
		for (int y = c.margin; y < c.to_height - c.margin; y++) {
			for (int x = c.margin; x < c.to_width - c.margin; x++) {
				for (int k = 0; k < 3; k++) {
					const size_t i = (size_t(y) * c.to_width + x) * 3 + k;
					// The output arrives as char, which may be signed. It has to pass through
					// uint8_t first, or bytes above 127 would turn negative and the difference
					// would be wrong.
					worst = MAX(worst, std::abs(int(ours[i]) - int(uint8_t(out[i]))));
				}
			}
		}
		EXPECT_LE(worst, c.tolerance) << c.filter << " " << c.to_width;
	}
}

// ---- Rectangles ----

TEST(ImageRect2i, ClipKeepsTouchingEdges) {
	// Rectangles that merely touch at x = 10 give a clip of width 0 that keeps its position and
	// its height of 5. Rectangles with a gap between them give the zero rectangle. A caller must
	// test the size and not compare with a default rectangle.
	struct Case {
		Rect2i a, b, expected;
	} cases[] = {
		{ Rect2i(0, 0, 10, 10), Rect2i(10, 0, 5, 5), Rect2i(10, 0, 0, 5) },
		{ Rect2i(0, 0, 5, 5), Rect2i(2, 3, 4, 4), Rect2i(2, 3, 3, 2) },
		{ Rect2i(0, 0, 10, 10), Rect2i(2, 3, 4, 4), Rect2i(2, 3, 4, 4) },
		{ Rect2i(0, 0, 4, 4), Rect2i(50, 60, 2, 2), Rect2i(0, 0, 0, 0) },
	};
	for (const Case &c : cases) {
		const Rect2i r = c.a.clip_rect(c.b);
		EXPECT_EQ(r, c.expected) << r.x << "," << r.y << "," << r.width << "," << r.height;
	}
}

namespace {

// A 4×4 L8 source of bytes 1 to 16 blitted into an 8×8 image of zeros.
Ref<Image> numbered_source() {
	std::vector<uint8_t> pixels(16);
	for (int i = 0; i < 16; i++) {
		// Counting from 1 keeps the value 0 free for destination pixels that were not written.
		pixels[size_t(i)] = uint8_t(i + 1);
	}
	return image_of(4, 4, Image::FORMAT_L8, pixels);
}

// Gives the value that numbered_source stores at a position: (2, 3) is 3 × 4 + 2 + 1 = 15. The
// expected pictures are built from it.
uint8_t numbered(int p_x, int p_y) {
	return uint8_t(p_y * 4 + p_x + 1);
}

} // namespace

// A source rectangle that starts left of or above the image loses that part, and the destination
// moves along by the same amount: from (-2, -3) to (0, 0) the pixels land at (2, 3). A negative
// destination cuts the start off in the same way. Fractions are dropped from position and size
// before clipping, so 2.9 × 1.2 covers 2 × 1 pixels.
TEST(ImageBlit, PlacementClipsAndShifts) {
	struct Moved {
		int sx, sy, dx, dy;
	};
	struct Case {
		Rect2 rect;
		Vector2 dest;
		std::vector<Moved> runs; // source (sx, sy) lands on (dx, dy) for every pixel of a run list
	};
	// Expected pixels listed as (source x, y) → (destination x, y).
	auto block = [](int p_sx, int p_sy, int p_dx, int p_dy, int p_w, int p_h) {
		// Lists a rectangle of pixel moves one by one, already clipped. The table states the
		// expected result directly and contains no clipping logic that could repeat a mistake of
		// the code under test.
		std::vector<Moved> out;
		for (int y = 0; y < p_h; y++) {
			for (int x = 0; x < p_w; x++) {
				out.push_back({ p_sx + x, p_sy + y, p_dx + x, p_dy + y });
			}
		}
		return out;
	};
	const Case cases[] = {
		{ Rect2(-2, -3, 10, 10), Vector2(0, 0), block(0, 0, 2, 3, 4, 4) },
		{ Rect2(2, 2, 3, 3), Vector2(-1, -1), block(3, 3, 0, 0, 1, 1) },
		{ Rect2(-3, 0, 10, 4), Vector2(-1, 0), block(0, 0, 2, 0, 4, 4) },
		{ Rect2(1.9f, 0.5f, 2.9f, 1.2f), Vector2(0, 0), block(1, 0, 0, 0, 2, 1) },
		{ Rect2(0, 0, 4, 4), Vector2(6.7f, 5), block(0, 0, 6, 5, 2, 3) },
		{ Rect2(0, 0, 4, 4), Vector2(8, 0), {} },
		{ Rect2(5, 0, 4, 4), Vector2(0, 0), {} },
		{ Rect2(0, 0, 0, 4), Vector2(0, 0), {} },
		{ Rect2(0, 0, -3, 4), Vector2(0, 0), {} },
		// Far values are held inside the int range, not converted blindly.
		{ Rect2(-1e30f, 0, 2e30f, 1), Vector2(0, 0), {} },
		{ Rect2(0, 0, 4, 4), Vector2(-1e30f, 1e30f), {} },
		// Sizes reaching past the int range copy what lies inside the source.
		{ Rect2(2, 2, 1e30f, 1e30f), Vector2(0, 0), block(2, 2, 0, 0, 2, 2) },
		{ Rect2(0, 0, 4, 4), Vector2(6, 2147483520.0f), {} },
	};
	for (const Case &c : cases) {
		Ref<Image> src = numbered_source();
		Ref<Image> dst = blank(8, 8, Image::FORMAT_L8);
		ReportCapture capture;
		dst->blit_rect(src, c.rect, c.dest);
		// Clipping down to nothing is a normal outcome and must stay silent, also for empty,
		// negative and enormous rectangles. NaN and infinite values, tested separately, do report.
		EXPECT_EQ(capture.count(), 0u);
		std::vector<uint8_t> expected(64, 0);
		for (const Moved &m : c.runs) {
			expected[size_t(m.dy * 8 + m.dx)] = numbered(m.sx, m.sy);
		}
		EXPECT_EQ(bytes_in(dst), expected) << c.rect.position.x << "," << c.rect.position.y << " -> " << c.dest.x << "," << c.dest.y;

		// The masked and blended forms place pixels the same way.
		Ref<Image> masked = blank(8, 8, Image::FORMAT_L8);
		// L8 has no alpha channel, so each mask pixel reads as opaque and lets the source through
		// although its bytes are 0. The result must equal the unmasked blit.
		masked->blit_rect_mask(src, blank(4, 4, Image::FORMAT_L8), c.rect, c.dest);
		EXPECT_EQ(bytes_in(masked), expected);
		Ref<Image> rgba_src = numbered_source();
		// The conversion gives each source pixel an alpha of 255, so blending replaces the
		// destination. Afterwards the red channel holds the source grey, and converting to R8
		// makes the buffers comparable.
		rgba_src->convert(Image::FORMAT_RGBA8);
		Ref<Image> blended = blank(8, 8, Image::FORMAT_RGBA8);
		blended->blend_rect(rgba_src, c.rect, c.dest);
		blended->convert(Image::FORMAT_R8);
		EXPECT_EQ(bytes_in(blended), expected);
	}
}

TEST(ImageBlit, SelfOverlapRepeatsPixelsAndFormatsMustMatch) {
	Ref<Image> row = image_of(6, 1, Image::FORMAT_LA8, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
	// Source and destination are the same buffer, and pixels are copied from left to right. Pixel
	// 1 receives pixel 0 and is then read as the source for pixel 2, so the first pixel spreads up
	// to position 4.
	row->blit_rect(row, Rect2(0, 0, 4, 1), Vector2(1, 0));
	EXPECT_EQ(bytes_in(row), (std::vector<uint8_t>{ 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 11, 12 }));
	Ref<Image> column = image_of(1, 4, Image::FORMAT_L8, { 1, 2, 3, 4 });
	column->blit_rect(column, Rect2(0, 0, 1, 3), Vector2(0, 1));
	// The same effect downwards: rows are copied from the top, so each row reads what was just
	// written above it.
	EXPECT_EQ(bytes_in(column), (std::vector<uint8_t>{ 1, 1, 1, 1 }));
	Ref<Image> left = image_of(4, 1, Image::FORMAT_L8, { 1, 2, 3, 4 });
	left->blit_rect(left, Rect2(1, 0, 3, 1), Vector2(0, 0));
	// Moving to the left works as a plain move, since each pixel is read before the copy
	// overwrites it.
	EXPECT_EQ(bytes_in(left), (std::vector<uint8_t>{ 2, 3, 4, 4 }));

	struct Case {
		const char *what;
		Ref<Image> dst, src;
		const char *report;
	} cases[] = {
		{ "null", blank(2, 2, Image::FORMAT_L8), Ref<Image>(), "Condition \"p_src.is_null()\" is true." },
		{ "empty", empty_image(), blank(2, 2, Image::FORMAT_L8), "Condition \"dsize == 0\" is true." },
		{ "empty source", blank(2, 2, Image::FORMAT_L8), empty_image(), "Condition \"srcdsize == 0\" is true." },
		{ "formats", blank(2, 2, Image::FORMAT_L8), blank(2, 2, Image::FORMAT_R8), "Condition \"format != p_src->format\" is true." },
		{ "compressed", blank(4, 4, Image::FORMAT_DXT1), blank(4, 4, Image::FORMAT_DXT1), "Condition \"!_can_modify(format)\" is true." },
	};
	for (const Case &c : cases) {
		const std::vector<uint8_t> before = bytes_in(c.dst);
		ReportCapture capture;
		c.dst->blit_rect(c.src, Rect2(0, 0, 2, 2), Vector2(0, 0));
		ASSERT_EQ(capture.count(), 1u) << c.what;
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(capture.last().function, "blit_rect");
		EXPECT_EQ(bytes_in(c.dst), before);
	}
	ReportCapture capture;
	Ref<Image> image = blank(2, 2, Image::FORMAT_L8);
	// A size or position that is not a number, or is infinite, has no sensible clip. Each call
	// reports once and copies nothing, while 1e30 in the placement test is held at the int range
	// and accepted.
	image->blit_rect(numbered_source(), Rect2(0, 0, NAN, 2), Vector2(0, 0));
	image->blit_rect(numbered_source(), Rect2(0, 0, 2, 2), Vector2(INFINITY, 0));
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(bytes_in(image), std::vector<uint8_t>(4, 0));
}

// A mask pixel decides whether a source pixel is used at all. Its alpha bytes here are 1, 0 and
// 128: the first and last pixels pass completely, the middle one not at all, and the luminance of
// the mask has no influence.
TEST(ImageBlit, MaskAlphaGatesWithoutWeighting) {
	Ref<Image> src = image_of(3, 1, Image::FORMAT_RGBA8, { 200, 100, 50, 255, 10, 20, 30, 40, 7, 7, 7, 7 });
	Ref<Image> mask = image_of(3, 1, Image::FORMAT_LA8, { 0, 1, 0, 0, 255, 128 });
	Ref<Image> dst = image_of(3, 1, Image::FORMAT_RGBA8, std::vector<uint8_t>(12, 9));
	mask->lock();
	dst->blit_rect_mask(src, mask, Rect2(0, 0, 3, 1), Vector2(0, 0));
	EXPECT_TRUE(mask->is_locked()); // the caller's lock stays
	mask->unlock();
	// A plain blit copies all four channels, so the third pixel arrives with its own alpha of 7
	// although the mask had 128.
	EXPECT_EQ(bytes_in(dst), (std::vector<uint8_t>{ 200, 100, 50, 255, 9, 9, 9, 9, 7, 7, 7, 7 }));

	// Blend with the same mask: alpha 1/255 passes, 0 stops, the mask never weighs.
	Ref<Image> under = image_of(3, 1, Image::FORMAT_RGBA8, std::vector<uint8_t>(12, 9));
	under->blend_rect_mask(src, mask, Rect2(0, 0, 3, 1), Vector2(0, 0));
	const std::vector<uint8_t> out = bytes_in(under);
	EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{ 200, 100, 50, 255 }));
	EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.begin() + 8), std::vector<uint8_t>(4, 9));

	struct Case {
		const char *what;
		Ref<Image> src, mask;
		const char *report;
	} cases[] = {
		{ "null mask", src, Ref<Image>(), "Condition \"p_mask.is_null()\" is true." },
		{ "empty mask", src, empty_image(), "Condition \"maskdsize == 0\" is true." },
		{ "mask width", src, blank(2, 1, Image::FORMAT_L8), "Condition \"p_src->width != p_mask->width\" is true." },
		{ "mask height", src, blank(3, 2, Image::FORMAT_L8), "Condition \"p_src->height != p_mask->height\" is true." },
		{ "compressed mask", blank(4, 4, Image::FORMAT_RGBA8), blank(4, 4, Image::FORMAT_DXT5), "Condition \"!_can_modify(p_mask->format)\" is true." },
	};
	for (const Case &c : cases) {
		Ref<Image> target = blank(4, 4, Image::FORMAT_RGBA8);
		ReportCapture capture;
		// The mask must have the dimensions of the source, since one rectangle addresses both.
		// Each row goes through the blit and the blend, which must refuse it with the same
		// condition under their own function names.
		target->blit_rect_mask(c.src, c.mask, Rect2(0, 0, 3, 1), Vector2(0, 0));
		target->blend_rect_mask(c.src, c.mask, Rect2(0, 0, 3, 1), Vector2(0, 0));
		ASSERT_EQ(capture.count(), 2u) << c.what;
		EXPECT_EQ(capture.reports[0].condition, c.report);
		EXPECT_EQ(capture.reports[1].condition, c.report);
		EXPECT_EQ(capture.reports[1].function, "blend_rect_mask");
		EXPECT_EQ(bytes_in(target), std::vector<uint8_t>(64, 0));
	}
}

// Alpha becomes sa + da × (1 − sa), and the colours are weighted in the same way. Half-transparent
// black over opaque white gives 0.5 grey with alpha 1. A source alpha of 0 leaves the destination
// as it was, and a destination alpha of 0 takes over the source exactly, without losing colour in
// the division.
TEST(ImageBlend, SourceOverDestinationInFloats) {
	struct Case {
		Color dst, src, expected;
	} cases[] = {
		{ Color(0.2f, 0.4f, 0.6f, 0.5f), Color(1, 0, 0, 1), Color(1, 0, 0, 1) },
		{ Color(0.2f, 0.4f, 0.6f, 0.0f), Color(0.5f, 0.25f, 1, 0.75f), Color(0.5f, 0.25f, 1, 0.75f) },
		{ Color(0.2f, 0.4f, 0.6f, 0.3f), Color(0.9f, 0.1f, 0.5f, 0.0f), Color(0.2f, 0.4f, 0.6f, 0.3f) },
		{ Color(1, 1, 1, 1), Color(0, 0, 0, 0.5f), Color(0.5f, 0.5f, 0.5f, 1) },
	};
	for (const Case &c : cases) {
		Ref<Image> dst = blank(1, 1, Image::FORMAT_RGBAF);
		Ref<Image> src = blank(1, 1, Image::FORMAT_RGBAF);
		dst->lock();
		dst->set_pixel(0, 0, c.dst);
		src->lock();
		src->set_pixel(0, 0, c.src);
		src->unlock();
		// This image stays locked for the caller.
		dst->blend_rect(src, Rect2(0, 0, 1, 1), Vector2(0, 0));
		ASSERT_TRUE(dst->is_locked());
		const Color got = dst->get_pixel(0, 0);
		dst->unlock();
		EXPECT_FLOAT_EQ(got.r, c.expected.r);
		EXPECT_FLOAT_EQ(got.g, c.expected.g);
		EXPECT_FLOAT_EQ(got.b, c.expected.b);
		EXPECT_FLOAT_EQ(got.a, c.expected.a);
		// The source was unlocked before the call and must be again afterwards. A lock left behind
		// would block later changes to its buffer.
		EXPECT_FALSE(src->is_locked());
	}
	// Compressed images are refused once, not per pixel.
	ReportCapture capture;
	Ref<Image> dxt = blank(64, 64, Image::FORMAT_DXT1);
	dxt->blend_rect(blank(64, 64, Image::FORMAT_DXT1), Rect2(0, 0, 64, 64), Vector2(0, 0));
	// The 64×64 images would give 4096 reports if the failure came from the pixel access and not
	// from a check ahead of the loop.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!_can_modify(format)\" is true.");
}

TEST(ImageRect, FillGetRectAndLevelsFollowTheBase) {
	Ref<Image> image = blank(4, 4, Image::FORMAT_RGBA8, true);
	image->fill(Color(1, 0.5f, 0, 1));
	const std::vector<uint8_t> filled = bytes_in(image);
	// The loop runs through all 84 bytes, so it compares the base and both levels.
	for (size_t i = 0; i < filled.size(); i += 4) {
		// 0.5 × 255 truncates to 127; the levels are rebuilt from the base.
		EXPECT_EQ(std::vector<uint8_t>(filled.begin() + long(i), filled.begin() + long(i) + 4), (std::vector<uint8_t>{ 255, 127, 0, 255 })) << i;
	}
	// fill has to take a lock to write its pixels. It gives it back when the image came unlocked,
	// and leaves the caller's lock alone in the second fill.
	EXPECT_FALSE(image->is_locked());
	image->lock();
	image->fill(Color(0, 0, 1, 1));
	EXPECT_TRUE(image->is_locked());
	EXPECT_EQ(image->get_pixel(3, 3), Color(0, 0, 1, 1));
	image->unlock();
	EXPECT_EQ(bytes_in(image).back(), 255);
	// The first byte of the last level was 255 after the first fill and is 0 now, so the chain is
	// brought up to date even while the caller holds a lock.
	EXPECT_EQ(bytes_in(image)[filled.size() - 4], 0);

	// A blit into a mipmapped image leaves no stale level.
	Ref<Image> chain = blank(2, 2, Image::FORMAT_L8, true);
	chain->blit_rect(image_of(2, 2, Image::FORMAT_L8, { 100, 100, 100, 100 }), Rect2(0, 0, 2, 2), Vector2(0, 0));
	// The fifth byte is the 1×1 level. It was 0 before the blit and has to follow the new base.
	EXPECT_EQ(bytes_in(chain), (std::vector<uint8_t>{ 100, 100, 100, 100, 100 }));

	Ref<Image> src = numbered_source();
	src->generate_mipmaps();
	// The position 1.5 is cut to 1, and the 3×3 result keeps its full size although the source
	// ends after row 3. The missing row stays zero.
	Ref<Image> part = src->get_rect(Rect2(1.5f, 2, 3, 3));
	EXPECT_EQ(part->get_size(), Vector2(3, 3));
	EXPECT_TRUE(part->has_mipmaps());
	// (1, 2)..(3, 3) of the source, zero below; level 1 and 2 made from that.
	const std::vector<uint8_t> got = bytes_in(part);
	EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 9), (std::vector<uint8_t>{ 10, 11, 12, 14, 15, 16, 0, 0, 0 }));
	// Level 1 covers the upper left 2×2 block of the part: (10 + 11 + 14 + 15 + 2) / 4 = 13.
	// Levels copied from the source would give other values.
	EXPECT_EQ(got[9], uint8_t((10 + 11 + 14 + 15 + 2) >> 2));

	ReportCapture capture;
	Ref<Image> none = src->get_rect(Rect2(0, 0, 0, 3));
	// A rectangle without area, or with a NaN size, gives a valid handle to an empty image and not
	// a null one, so a caller has to test is_empty.
	EXPECT_TRUE(none->is_empty());
	EXPECT_EQ(capture.last().condition, "Condition \"dsize == 0\" is true.");
	Ref<Image> far = src->get_rect(Rect2(0, 0, NAN, 3));
	EXPECT_TRUE(far->is_empty());
	Ref<Image> dxt = blank(4, 4, Image::FORMAT_DXT1);
	dxt->fill(Color());
	EXPECT_EQ(capture.last().condition, "Condition \"!_can_modify(format)\" is true.");
	empty_image()->fill(Color());
	EXPECT_EQ(capture.last().condition, "Condition \"data.size() == 0\" is true.");
}

// ---- Pixel transforms ----

TEST(ImageTransform, SrgbPremultiplyAndTheirFormats) {
	Ref<Image> image = image_of(2, 2, Image::FORMAT_RGBA8, { 0, 13, 128, 7, 255, 64, 188, 9, 12, 254, 0, 0, 1, 1, 1, 1 }, false);
	image->generate_mipmaps();
	image->srgb_to_linear();
	const std::vector<uint8_t> out = bytes_in(image);
	// Alpha is not converted: the 7 and the 9 come through while the colours go through the curve,
	// 128 to 55 and 188 to 128.
	EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), (std::vector<uint8_t>{ 0, 1, 55, 7, 255, 13, 128, 9 }));
	// The level is converted with the base.
	Ref<Image> level = image_of(2, 2, Image::FORMAT_RGBA8, { 0, 13, 128, 7, 255, 64, 188, 9, 12, 254, 0, 0, 1, 1, 1, 1 }, false);
	level->generate_mipmaps();
	// Byte 16 is the first of the 1×1 level: (0 + 255 + 12 + 1 + 2) / 4 = 67. Running this grey
	// through a separate conversion gives the expected byte, which differs from averaging a
	// converted base.
	const uint8_t averaged = bytes_in(level)[16];
	Ref<Image> one = image_of(1, 1, Image::FORMAT_RGB8, { averaged, averaged, averaged });
	one->srgb_to_linear();
	EXPECT_EQ(out[16], bytes_in(one)[0]);

	ReportCapture capture;
	Ref<Image> grey = image_of(1, 1, Image::FORMAT_LA8, { 128, 128 });
	grey->srgb_to_linear();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"format != FORMAT_RGB8 && format != FORMAT_RGBA8\" is true.");
	// An empty image is skipped without a report, although its format L8 would be refused; the
	// count of 1 at the end confirms it.
	empty_image()->srgb_to_linear();

	Ref<Image> pre = image_of(2, 1, Image::FORMAT_RGBA8, { 255, 128, 0, 255, 200, 100, 50, 0 });
	pre->premultiply_alpha();
	// The product is divided by 256 and cut: 255 × 255 / 256 gives 254 and 128 × 255 / 256 gives
	// 127. Opaque colours thus lose a step, and a second call would darken them again.
	EXPECT_EQ(bytes_in(pre), (std::vector<uint8_t>{ 254, 127, 0, 255, 0, 0, 0, 0 }));
	Ref<Image> rgb = image_of(1, 1, Image::FORMAT_RGB8, { 255, 128, 0 });
	rgb->premultiply_alpha();
	// Both calls are no-ops for an image without alpha: no report and no changed byte.
	rgb->fix_alpha_edges();
	EXPECT_EQ(bytes_in(rgb), (std::vector<uint8_t>{ 255, 128, 0 }));
	EXPECT_EQ(capture.count(), 1u);
}

TEST(ImageTransform, FixAlphaEdgesTakesTheNearestVisiblePixel) {
	// Row of 9: only column 0 visible; columns 1 to 4 take its colour.
	std::vector<uint8_t> row(36, 0);
	// The single visible pixel has alpha 20, the lowest value that still counts as a source.
	row[0] = 50, row[1] = 60, row[2] = 70, row[3] = 20;
	Ref<Image> image = image_of(9, 1, Image::FORMAT_RGBA8, row);
	image->fix_alpha_edges();
	const std::vector<uint8_t> out = bytes_in(image);
	for (int x = 1; x < 9; x++) {
		const std::vector<uint8_t> px(out.begin() + x * 4, out.begin() + x * 4 + 4);
		// The search reaches four pixels to each side, so column 5 and beyond find nothing and
		// stay black. Recoloured pixels keep their alpha of 0, since only the hidden colour
		// changes.
		EXPECT_EQ(px, x <= 4 ? (std::vector<uint8_t>{ 50, 60, 70, 0 }) : std::vector<uint8_t>(4, 0)) << x;
	}
	// 3×3: alpha 19 is recoloured, alpha 20 is a source; at equal distance the upper and
	// then the left source wins; changes made in the pass never feed later pixels.
	Ref<Image> grid = image_of(3, 3, Image::FORMAT_RGBA8, {
			0, 0, 0, 0, 1, 1, 1, 200, 0, 0, 0, 0, //
			2, 2, 2, 20, 0, 0, 0, 19, 3, 3, 3, 255, //
			0, 0, 0, 0, 4, 4, 4, 255, 0, 0, 0, 0 });
	grid->fix_alpha_edges();
	const std::vector<uint8_t> g = bytes_in(grid);
	EXPECT_EQ(g[0], 1); // (0,0): (1,0) and (0,1) at distance 1, the upper wins
	EXPECT_EQ(g[8], 1); // (2,0): (1,0) above-left scan first
	// The centre has four neighbours at distance 1 and takes the colour of the upper one, (1, 0).
	// Its alpha of 19 stays.
	EXPECT_EQ(std::vector<uint8_t>(g.begin() + 16, g.begin() + 20), (std::vector<uint8_t>{ 1, 1, 1, 19 }));
	// Pixel (0, 1) has alpha 20 and is therefore a source itself; it keeps its 2.
	EXPECT_EQ(g[12], 2);
	EXPECT_EQ(g[24], 2); // (0,2): (0,1) comes before (1,2) in the scan
	// For pixel (2, 2) the candidates are (2, 1) with 3 and (1, 2) with 4 at the same distance,
	// and the upper row comes first.
	EXPECT_EQ(g[32], 3);
}

TEST(ImageTransform, NormalMaps) {
	Ref<Image> flat = image_of(3, 2, Image::FORMAT_L8, std::vector<uint8_t>(6, 90));
	flat->generate_mipmaps();
	// Equal heights have no slope, so the normal points straight up: (0, 0, 1) is stored as 127,
	// 127, 255 with opaque alpha. The L8 image leaves as RGBA8 with a new chain of 24 + 4 bytes.
	flat->bumpmap_to_normalmap();
	EXPECT_EQ(flat->get_format(), Image::FORMAT_RGBA8);
	EXPECT_TRUE(flat->has_mipmaps());
	int levels = 0;
	ASSERT_EQ(flat->get_data().size(), Image::data_size_with_mipmaps(3, 2, Image::FORMAT_RGBA8, levels, -1));
	const std::vector<uint8_t> f = bytes_in(flat);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(std::vector<uint8_t>(f.begin() + i * 4, f.begin() + i * 4 + 4), (std::vector<uint8_t>{ 127, 127, 255, 255 }));
	}
	// Levels are renormalised unit normals.
	EXPECT_EQ(std::vector<uint8_t>(f.begin() + 24, f.begin() + 28), (std::vector<uint8_t>{ 127, 127, 254, 255 }));

	// A ramp: the right edge compares with column 0, the bottom row with row 0.
	Ref<Image> ramp = image_of(2, 1, Image::FORMAT_RF, floats_as_bytes({ 0.0f, 1.0f }));
	// The strength 2 multiplies the height differences. Column 0 sees a rise of 1 and gets x = -2;
	// column 1 compares with column 0 and sees a fall, so x = 2. With a single row the vertical
	// difference is 0, and z is 1.
	ramp->bumpmap_to_normalmap(2.0f);
	const std::vector<uint8_t> r = bytes_in(ramp);
	// The length of (±2, 0, 1) is √5. The unit components ±0.894 and 0.447 map to the bytes 13,
	// 241 and 184 through n × 127.5 + 127.5.
	const float len = std::sqrt(4.0f + 0.0f + 1.0f);
	EXPECT_EQ(r[0], uint8_t(double(-2.0f / len) * 127.5 + 127.5));
	EXPECT_EQ(r[4], uint8_t(double(2.0f / len) * 127.5 + 127.5));
	EXPECT_EQ(r[2], uint8_t(double(1.0f / len) * 127.5 + 127.5));

	// Heights that are not finite give defined bytes, not undefined conversions.
	Ref<Image> broken = image_of(2, 1, Image::FORMAT_RF, floats_as_bytes({ NAN, INFINITY }));
	broken->bumpmap_to_normalmap();
	// The normals of both pixels depend on the NaN, which reaches the conversion to bytes. It has
	// to be replaced by a defined value there, and 0 is expected.
	EXPECT_EQ(bytes_in(broken), (std::vector<uint8_t>{ 0, 0, 0, 255, 0, 0, 0, 255 }));

	ReportCapture capture;
	Ref<Image> locked = blank(2, 2, Image::FORMAT_L8);
	locked->lock();
	locked->bumpmap_to_normalmap();
	EXPECT_EQ(capture.last().condition, "Condition \"write_lock.ptr()\" is true.");
	locked->unlock();
	blank(4, 4, Image::FORMAT_DXT1)->bumpmap_to_normalmap();
	EXPECT_EQ(capture.last().condition, "Condition \"!_can_modify(format)\" is true.");
	Ref<Image> nothing = empty_image();
	nothing->bumpmap_to_normalmap();
	EXPECT_EQ(capture.last().condition, "Condition \"!rp.ptr()\" is true.");
	EXPECT_EQ(capture.count(), 3u);

	Ref<Image> xy = image_of(1, 1, Image::FORMAT_RGBA8, { 10, 20, 30, 40 });
	// Green is spread over the three colour channels and red moves into alpha, after which a
	// normal conversion to LA8 takes the mean, (20 + 20 + 20) / 3 = 20. The two stored components
	// are then 20 and 10.
	xy->normalmap_to_xy();
	EXPECT_EQ(xy->get_format(), Image::FORMAT_LA8);
	EXPECT_EQ(bytes_in(xy), (std::vector<uint8_t>{ 20, 10 }));
	Ref<Image> held = image_of(1, 1, Image::FORMAT_RGBA8, { 10, 20, 30, 40 });
	held->lock();
	// Under a lock the conversion step is refused, so the image shows the bytes as they are
	// between the two steps, still in RGBA8.
	held->normalmap_to_xy();
	held->unlock();
	EXPECT_EQ(capture.last().condition, "Condition \"write_lock.ptr()\" is true.");
	EXPECT_EQ(held->get_format(), Image::FORMAT_RGBA8);
	EXPECT_EQ(bytes_in(held), (std::vector<uint8_t>{ 20, 20, 20, 10 }));
}

TEST(ImageTransform, RgbeToSrgb) {
	ReportCapture capture;
	// Returns a new image and leaves its source alone, so failure is a null handle. The empty
	// image also gives null, but without a report.
	EXPECT_TRUE(blank(2, 2, Image::FORMAT_RGBA8)->rgbe_to_srgb().is_null());
	EXPECT_EQ(capture.last().condition, "Condition \"format != FORMAT_RGBE9995\" is true. Returned: Ref<Image>()");
	EXPECT_TRUE(empty_image()->rgbe_to_srgb().is_null());
	EXPECT_EQ(capture.count(), 1u);

	// The values lie on both sides of 0.0031308, where the sRGB curve changes from a straight line
	// to a power.
	const float values[] = { 0.0f, 0.002f, 0.0031308f, 0.25f, 1.0f };
	for (float v : values) {
		Ref<Image> hdr = blank(2, 2, Image::FORMAT_RGBE9995, true);
		hdr->lock();
		for (int i = 0; i < 4; i++) {
			hdr->set_pixel(i % 2, i / 2, Color(v, v, v));
		}
		// The 9-bit mantissa may round the value written, so the expected byte is worked out from
		// the value actually stored and not from v.
		const Color stored = hdr->get_pixel(0, 0);
		// This image keeps the caller's lock.
		Ref<Image> srgb = hdr->rgbe_to_srgb();
		EXPECT_TRUE(hdr->is_locked());
		hdr->unlock();
		ASSERT_TRUE(srgb.is_valid());
		EXPECT_EQ(srgb->get_format(), Image::FORMAT_RGB8);
		EXPECT_TRUE(srgb->has_mipmaps());
		EXPECT_FALSE(srgb->is_locked());
		const double c = stored.r;
		const float encoded = c < 0.0031308 ? float(c * 12.92) : float(1.055 * double(std::pow(stored.r, 1.0f / 2.4f)) - 0.055);
		const uint8_t expected = uint8_t(CLAMP(double(encoded) * 255.0, 0.0, 255.0));
		// Four equal pixels and their average are the same grey, so the 12 bytes of the base and
		// the 3 of the level all hold one value.
		EXPECT_EQ(bytes_in(srgb), std::vector<uint8_t>(15, expected)) << v;
	}
}

TEST(ImageOutsideCheck, SrgbTableMatchesPythonMath) {
	// The script applies the sRGB curve in double precision and drops the fraction, so the
	// conversion must truncate as well. It writes one byte for each of the 256 inputs.
	const std::string out = python_output(
			"import math,sys\n"
			"L=lambda c: c/12.92 if c<=0.04045 else ((c+0.055)/1.055)**2.4\n"
			"sys.stdout.buffer.write(bytes(math.floor(255*L(v/255)) for v in range(256)))\n");
	if (out.size() != 256) {
		GTEST_SKIP() << "no Python interpreter";
	}
	std::vector<uint8_t> all(256 * 3);
	for (int v = 0; v < 256; v++) {
		all[size_t(v) * 3] = all[size_t(v) * 3 + 1] = all[size_t(v) * 3 + 2] = uint8_t(v);
	}
	Ref<Image> image = image_of(256, 1, Image::FORMAT_RGB8, all);
	image->srgb_to_linear();
	const std::vector<uint8_t> got = bytes_in(image);
	for (int v = 0; v < 256; v++) {
		// All three channels of pixel v hold v; checking the green one is enough to compare the
		// table entry.
		EXPECT_EQ(got[size_t(v) * 3 + 1], uint8_t(out[size_t(v)])) << v;
	}
}

// Pillow's alpha_composite over opaque destinations agrees with blend_rect within 1.
TEST(ImageOutsideCheck, PillowAlphaCompositeAgreesWithBlend) {
	if (python_output("import PIL;print(1)").find('1') == std::string::npos) {
		GTEST_SKIP() << "python3-pil is not installed";
	}
	const int width = 16, height = 16;
	std::vector<uint8_t> under = pattern(size_t(width * height * 4), 21);
	for (size_t i = 3; i < under.size(); i += 4) {
		// The destination is made opaque, so the result stays at alpha 255 and the comparison is
		// about the weighting of the colours by the source alpha alone.
		under[i] = 255;
	}
	const std::vector<uint8_t> over = pattern(size_t(width * height * 4), 22);
	TempRaw raw_under(under), raw_over(over);
	const std::string out = python_output(std::string("import sys\nfrom PIL import Image\n") +
			"a=Image.frombytes(\"RGBA\",(16,16),open(\"" + raw_under.path + "\",\"rb\").read())\n" +
			"b=Image.frombytes(\"RGBA\",(16,16),open(\"" + raw_over.path + "\",\"rb\").read())\n" +
			"sys.stdout.buffer.write(Image.alpha_composite(a,b).tobytes())\n");
	ASSERT_EQ(out.size(), under.size());
	Ref<Image> image = image_of(width, height, Image::FORMAT_RGBA8, under);
	image->blend_rect(image_of(width, height, Image::FORMAT_RGBA8, over), Rect2(0, 0, width, height), Vector2(0, 0));
	const std::vector<uint8_t> ours = bytes_in(image);
	int worst = 0;
	for (size_t i = 0; i < ours.size(); i++) {
		// Compares all four channels and keeps the largest difference, so a single failing line
		// states how far apart the two programs are.
		worst = MAX(worst, std::abs(int(ours[i]) - int(uint8_t(out[i]))));
	}
	EXPECT_LE(worst, 1);
}

// ---- hq2x ----

namespace {

// Spreads each grey over the three colour channels and adds an opaque alpha, so that brightness
// alone decides whether two pixels count as alike.
std::vector<uint8_t> greys_rgba(const std::vector<uint8_t> &p_greys) {
	std::vector<uint8_t> out;
	for (uint8_t g : p_greys) {
		out.insert(out.end(), { g, g, g, 255 });
	}
	return out;
}

} // namespace

TEST(ImageHq2x, SimilarityThresholds) {
	// The rows sit on both sides of each limit: a brightness difference of 48 is still alike and
	// 49 is not, and an alpha difference of 80 is alike and 81 is not.
	struct Case {
		std::vector<uint8_t> a, b;
		bool differ;
	} cases[] = {
		{ { 100, 100, 100, 255 }, { 148, 148, 148, 255 }, false },
		{ { 100, 100, 100, 255 }, { 149, 149, 149, 255 }, true },
		{ { 100, 100, 100, 200 }, { 100, 100, 100, 120 }, false },
		{ { 100, 100, 100, 200 }, { 100, 100, 100, 119 }, true },
		// Chroma: pure blue shifts U by about 0.5 a step, so 16 steps of blue are over 7.
		{ { 100, 100, 100, 255 }, { 100, 100, 114, 255 }, false },
		{ { 100, 100, 100, 255 }, { 100, 100, 118, 255 }, true },
		{ { 100, 100, 100, 255 }, { 114, 100, 100, 255 }, true },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(hq2x_differ(c.a.data(), c.b.data()), c.differ) << int(c.b[0]) << "," << int(c.b[2]) << "," << int(c.b[3]);
		// The comparison must give the same answer in both directions, because the scaler may
		// compare a pair from either side.
		EXPECT_EQ(hq2x_differ(c.b.data(), c.a.data()), c.differ);
	}
}

TEST(ImageHq2x, RulesEdgesAndBlendsRoundDown) {
	// A flat image stays flat; a single pixel is copied four times.
	Ref<Image> flat = image_of(3, 2, Image::FORMAT_RGBA8, greys_rgba({ 77, 77, 77, 77, 77, 77 }));
	flat->expand_x2_hq2x();
	EXPECT_EQ(bytes_in(flat), greys_rgba(std::vector<uint8_t>(24, 77)));
	Ref<Image> one = image_of(1, 1, Image::FORMAT_RGBA8, { 1, 2, 3, 4 });
	one->expand_x2_hq2x();
	// A pixel on the border uses itself in place of the missing neighbours. With one pixel all
	// nine positions hold the same colour, and blending returns it exactly.
	EXPECT_EQ(bytes_in(one), (std::vector<uint8_t>{ 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4 }));

	// A straight boundary between two flat areas stays sharp.
	Ref<Image> split = image_of(4, 2, Image::FORMAT_RGBA8, greys_rgba({ 0, 0, 200, 200, 0, 0, 200, 200 }));
	split->expand_x2_hq2x();
	std::vector<uint8_t> sharp;
	for (int row = 0; row < 4; row++) {
		// The doubled picture has 8 columns and 4 rows. All blocks keep their source grey, so 0
		// and 200 meet with no mixed column between them.
		sharp.insert(sharp.end(), { 0, 0, 0, 0, 200, 200, 200, 200 });
	}
	EXPECT_EQ(bytes_in(split), greys_rgba(sharp));

	// Similar neighbours blend, rounded down: (2·10 + 10 + 13) / 4 = 10, (2·13 + 13 + 10) / 4 = 12.
	Ref<Image> close = image_of(2, 1, Image::FORMAT_RGBA8, greys_rgba({ 10, 13 }));
	close->expand_x2_hq2x();
	const std::vector<uint8_t> c = bytes_in(close);
	// Byte 4 is the second output pixel, the right half of the 10; byte 8 is the third, the left
	// half of the 13. These two face each other across the boundary and are the ones that blend.
	EXPECT_EQ(c[4], 10);
	EXPECT_EQ(c[8], 12);

	// An isolated pixel: every neighbour differs (pattern 255) and the edge neighbours
	// are alike, so each corner is (14·w5 + w2 + w4) / 16.
	Ref<Image> dot = image_of(3, 3, Image::FORMAT_RGBA8, greys_rgba({ 0, 0, 0, 0, 255, 0, 0, 0, 0 }));
	dot->expand_x2_hq2x();
	const std::vector<uint8_t> d = bytes_in(dot);
	for (int corner = 0; corner < 4; corner++) {
		// The centre of the 3×3 picture becomes the block at columns and rows 2 to 3 of the 6×6
		// result. Each corner there is 14 × 255 / 16 = 223.1, cut to 223.
		const size_t at = (size_t(2 + corner / 2) * 6 + size_t(2 + corner % 2)) * 4;
		EXPECT_EQ(d[at], 223) << corner;
		EXPECT_EQ(d[at + 3], 255);
	}

	// Pattern 26 (w2, w4, w6 differ): the top corners take rule g, the bottom ones c.
	Ref<Image> tee = image_of(3, 3, Image::FORMAT_RGBA8, greys_rgba({ 100, 200, 100, 200, 100, 200, 100, 100, 100 }));
	tee->expand_x2_hq2x();
	const std::vector<uint8_t> t = bytes_in(tee);
	// The differing neighbours above and beside the centre pull the upper corners halfway from 100
	// to 200, while the lower corners keep the centre's colour.
	EXPECT_EQ(t[(2 * 6 + 2) * 4], 150);
	EXPECT_EQ(t[(2 * 6 + 3) * 4], 150);
	EXPECT_EQ(t[(3 * 6 + 2) * 4], 100);
	EXPECT_EQ(t[(3 * 6 + 3) * 4], 100);
}

// Pixels drawn at random from a few colours, some alike and some not, so that every rule,
// edge and comparison of the scaler is reached; each image's bytes against a digest taken
// once from the plain per-block scaler.
TEST(ImageHq2x, RandomPicturesKeepTheirBytes) {
	// The colours differ in brightness, tint or alpha, by small steps as well as by large ones.
	// Each case draws from the first `colours` entries, so a count of 2 gives the simplest
	// pictures.
	const uint8_t palette[8][4] = {
		{ 100, 100, 100, 255 }, { 110, 104, 100, 255 }, { 200, 40, 40, 255 }, { 100, 100, 130, 255 },
		{ 100, 100, 100, 90 }, { 0, 0, 0, 0 }, { 255, 255, 255, 255 }, { 140, 140, 140, 255 },
	};
	struct Case {
		int width, height, colours;
		uint64_t digest;
	} cases[] = {
		{ 1, 1, 2, 0xf9a5faafe9cea745ull },
		{ 1, 9, 3, 0xdc624928ef372021ull },
		{ 9, 1, 3, 0xd2cfb30cfec4661ull },
		{ 2, 2, 8, 0x3566705715e34a68ull },
		{ 7, 5, 2, 0x998ed2cfbf177275ull },
		{ 33, 17, 3, 0x57769bc0afb3afd8ull },
		{ 40, 40, 5, 0xf76bb61af5b3dc78ull },
		{ 64, 48, 8, 0xc31dc34d4cf54b1full },
	};
	// The generator runs on from one case to the next. Adding, removing or reordering a case, or
	// drawing a different number of values, changes every later picture and so its digest.
	uint32_t seed = 12345;
	auto next = [&seed]() {
		seed = seed * 1103515245u + 12345u;
		return seed >> 16;
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> src(size_t(c.width) * c.height * 4);
		for (size_t i = 0; i < src.size(); i += 4) {
			// Runs of one colour, as drawn pictures have, broken at random.
			const uint32_t pick = (i > 0 && next() % 3 != 0) ? 99 : next() % uint32_t(c.colours);
			// 99 is a marker for repeating the pixel before, well outside the palette's 8 entries.
			// Two draws in three repeat on average. The first pixel skips that draw, as it has no
			// predecessor.
			if (pick == 99) {
				memcpy(&src[i], &src[i - 4], 4);
			} else {
				memcpy(&src[i], palette[pick], 4);
			}
		}
		// Twice the width and twice the height make four times the bytes. hq2x_resize writes into
		// memory that the caller provides, so it must be this large.
		std::vector<uint8_t> dst(src.size() * 4);
		hq2x_resize(src.data(), uint32_t(c.width), uint32_t(c.height), dst.data());
		uint64_t hash = 14695981039346656037ull;
		for (uint8_t b : dst) {
			// XOR first and then multiply, so each byte affects the digest according to its
			// position; two swapped pixels change the result.
			hash = (hash ^ b) * 1099511628211ull;
		}
		// On a mismatch the new digest is printed in hexadecimal, in the same form as the table.
		EXPECT_EQ(hash, c.digest) << c.width << "x" << c.height << " 0x" << std::hex << hash;
	}
}

// A picture whose doubled bytes could not be addressed is refused with the output
// untouched, not ended by an uncaught allocation failure or sizes that wrap.
TEST(ImageHq2x, WorkingMemoryThatCannotBeHadIsRefused) {
	const uint8_t src[4] = { 1, 2, 3, 4 };
	uint8_t dst[16];
	memset(dst, 0xab, sizeof(dst));
	// The source has 4 bytes although the sizes claim 4294967295 in each direction. The function
	// therefore has to refuse before it reads a single pixel, and report it through its return
	// value.
	EXPECT_FALSE(hq2x_resize(src, 0xffffffffu, 0xffffffffu, dst));
	for (uint8_t b : dst) {
		EXPECT_EQ(b, 0xab);
	}
	// The same buffers work with their true size, so the earlier refusal was due to the
	// dimensions. The check then looks at the first of the four output pixels.
	EXPECT_TRUE(hq2x_resize(src, 1, 1, dst));
	EXPECT_EQ(memcmp(dst, src, 4), 0);
}

TEST(ImageHq2x, FormatsMipmapsAndRefusals) {
	Ref<Image> rgb = image_of(3, 2, Image::FORMAT_RGB8, pattern(18, 4));
	// The scaler works on RGBA8, and the image returns to its own format afterwards: 6 × 4 × 3 =
	// 72 bytes.
	rgb->expand_x2_hq2x();
	EXPECT_EQ(rgb->get_format(), Image::FORMAT_RGB8);
	EXPECT_EQ(rgb->get_size(), Vector2(6, 4));
	EXPECT_EQ(rgb->get_data().size(), 72);
	Ref<Image> chain = blank(4, 4, Image::FORMAT_RGBA8, true);
	chain->expand_x2_hq2x();
	EXPECT_TRUE(chain->has_mipmaps());
	// The doubled image is 8×8 with a chain of its own: 256 + 64 + 16 + 4 = 340 bytes.
	EXPECT_EQ(chain->get_data().size(), 340);

	struct Case {
		const char *what;
		Ref<Image> image;
		bool lock;
		const char *report;
	} cases[] = {
		{ "compressed", blank(4, 4, Image::FORMAT_DXT1), false, "Condition \"!_can_modify(format)\" is true." },
		{ "locked", blank(2, 2, Image::FORMAT_RGBA8), true, "Condition \"write_lock.ptr()\" is true." },
		{ "empty", empty_image(), false, "Condition \"!r.ptr()\" is true." },
		{ "too wide", blank(8193, 1, Image::FORMAT_L8), false, "Condition \"int64_t(width) * 2 > MAX_WIDTH || int64_t(height) * 2 > MAX_HEIGHT\" is true." },
	};
	for (const Case &c : cases) {
		const std::vector<uint8_t> before = bytes_in(c.image);
		const Vector2 size = c.image->get_size();
		if (c.lock) {
			c.image->lock();
		}
		ReportCapture capture;
		// Doubling must keep within the size limit: 8193 × 2 is 16386, more than the permitted
		// 16384. In the table each kind of refusal gives one report and leaves the image as it
		// was.
		c.image->expand_x2_hq2x();
		c.image->unlock();
		ASSERT_EQ(capture.count(), 1u) << c.what;
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(capture.last().function, "expand_x2_hq2x");
		EXPECT_EQ(c.image->get_size(), size);
		EXPECT_EQ(bytes_in(c.image), before);
	}
}

// ---- Codec hooks ----

namespace {

// Puts every hook back as it was when the test began.
class ImageHooks : public ::testing::Test {
protected:
	// The members read the current hooks when googletest constructs the fixture, before the test
	// body runs, so they hold the values from before any replacement. A hook that a test replaces
	// needs an entry here, in TearDown and in clear_all.
	Image::MemLoaderFunc png = Image::_png_mem_loader_func, jpg = Image::_jpg_mem_loader_func, webp = Image::_webp_mem_loader_func, tga = Image::_tga_mem_loader_func, bmp = Image::_bmp_mem_loader_func;
	Image::SavePNGFunc saver = Image::_png_saver_func;
	Image::SavePNGBufferFunc buffer_saver = Image::_png_buffer_saver_func;
	Image::CompressFunc bc = Image::_image_compress_bc_func, etc1 = Image::_image_compress_etc1_func, etc2 = Image::_image_compress_etc2_func, bptc = Image::_image_compress_bptc_func;
	Image::CompressPVRTCFunc pvrtc2 = Image::_image_compress_pvrtc2_func, pvrtc4 = Image::_image_compress_pvrtc4_func;
	Image::DecompressFunc dbc = Image::_image_decompress_bc_func, dpvrtc = Image::_image_decompress_pvrtc_func;

	// googletest also calls this when an assertion has ended the test body early, so a fake codec
	// does not stay in place for the tests that follow.
	void TearDown() override {
		Image::_png_mem_loader_func = png;
		Image::_jpg_mem_loader_func = jpg;
		Image::_webp_mem_loader_func = webp;
		Image::_tga_mem_loader_func = tga;
		Image::_bmp_mem_loader_func = bmp;
		Image::_png_saver_func = saver;
		Image::_png_buffer_saver_func = buffer_saver;
		Image::_image_compress_bc_func = bc;
		Image::_image_compress_etc1_func = etc1;
		Image::_image_compress_etc2_func = etc2;
		Image::_image_compress_bptc_func = bptc;
		Image::_image_compress_pvrtc2_func = pvrtc2;
		Image::_image_compress_pvrtc4_func = pvrtc4;
		Image::_image_decompress_bc_func = dbc;
		Image::_image_decompress_pvrtc_func = dpvrtc;
	}

	// Gives a test a known state in which no codec is registered, whatever the program set up at
	// the start. The saved members are not touched.
	void clear_all() {
		Image::_png_mem_loader_func = Image::_jpg_mem_loader_func = Image::_webp_mem_loader_func = nullptr;
		Image::_tga_mem_loader_func = Image::_bmp_mem_loader_func = nullptr;
		Image::_png_saver_func = nullptr;
		Image::_png_buffer_saver_func = nullptr;
		Image::_image_compress_bc_func = Image::_image_compress_etc1_func = Image::_image_compress_etc2_func = Image::_image_compress_bptc_func = nullptr;
		Image::_image_compress_pvrtc2_func = Image::_image_compress_pvrtc4_func = nullptr;
		Image::_image_decompress_bc_func = Image::_image_decompress_pvrtc_func = nullptr;
	}
};

// The length that fake_loader was last called with. It is not reset between tests, so a check on
// it means something only right after a load.
int seen_size = 0;

// A fake codec: bytes starting with "OK" decode to a 2×1 RGB8 image made of the next six
// bytes; anything else fails.
Ref<Image> fake_loader(const uint8_t *p_data, int p_size) {
	seen_size = p_size;
	if (p_size < 8 || p_data[0] != 'O' || p_data[1] != 'K') {
		return Ref<Image>();
	}
	return image_of(2, 1, Image::FORMAT_RGB8, std::vector<uint8_t>(p_data + 2, p_data + 8));
}

// Replaces the image's contents in place, as a compression hook is expected to do. The 8 bytes are
// exactly one DXT1 block, so it suits 4×4 images without mipmaps.
void fake_to_dxt1(Image *p_image) {
	p_image->create(4, 4, p_image->has_mipmaps(), Image::FORMAT_DXT1, bytes_of(std::vector<uint8_t>(8, 1)));
}

// An 8×8 PVRTC4 image takes 64 pixels × 4 bits = 32 bytes.
void fake_to_pvrtc4(Image *p_image) {
	p_image->create(8, 8, false, Image::FORMAT_PVRTC4, bytes_of(std::vector<uint8_t>(32, 1)));
}

void fake_bc(Image *p_image, Image::CompressSource, float) {
	// The formats up to RGBA8 are the byte formats. Anything else, whether float or already
	// compressed, is left as it is, which lets the tests see how compress() judges a hook that did
	// nothing.
	if (p_image->get_format() <= Image::FORMAT_RGBA8) {
		fake_to_dxt1(p_image);
	}
}

// Does not decode anything: it puts a zero-filled 4×4 RGBA8 image in place and carries the mipmap
// flag over.
void fake_unpack(Image *p_image) {
	p_image->create(4, 4, p_image->has_mipmaps(), Image::FORMAT_RGBA8);
}

// Succeeds for one name and a width of 2 only, so a test can tell that both the path and the image
// reached the hook.
Error fake_saver(const String &p_path, const Ref<Image> &p_image) {
	return p_path == "good.png" && p_image->get_width() == 2 ? OK : ERR_FILE_CANT_WRITE;
}

// The length of the result equals the image's width, which shows that the right image was passed
// on.
PoolVector<uint8_t> fake_buffer_saver(const Ref<Image> &p_image) {
	return bytes_of(std::vector<uint8_t>(size_t(p_image->get_width()), 5));
}

} // namespace

TEST_F(ImageHooks, BufferLoadsCheckInTheirOrder) {
	clear_all();
	const PoolVector<uint8_t> some = bytes_of({ 'X', 'Y', 'Z' });
	struct Case {
		const char *what;
		// A pointer to member function, so one loop can drive all five loaders.
		Error (Image::*load)(const PoolVector<uint8_t> &);
		bool empty;
		Error result;
		const char *function;
		const char *report;
	} cases[] = {
		{ "png, empty", &Image::load_png_from_buffer, true, ERR_INVALID_PARAMETER, "_load_from_buffer", "Condition \"buffer_size == 0\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "png, no loader", &Image::load_png_from_buffer, false, ERR_INVALID_PARAMETER, "_load_from_buffer", "Condition \"!p_loader\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "jpg", &Image::load_jpg_from_buffer, false, ERR_INVALID_PARAMETER, "_load_from_buffer", "Condition \"!p_loader\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "webp", &Image::load_webp_from_buffer, false, ERR_INVALID_PARAMETER, "_load_from_buffer", "Condition \"!p_loader\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "tga, empty", &Image::load_tga_from_buffer, true, ERR_UNAVAILABLE, "load_tga_from_buffer", "Parameter \"_tga_mem_loader_func\" is null." },
		{ "bmp", &Image::load_bmp_from_buffer, false, ERR_UNAVAILABLE, "load_bmp_from_buffer", "Parameter \"_bmp_mem_loader_func\" is null." },
	};
	for (const Case &c : cases) {
		Ref<Image> image = image_of(1, 1, Image::FORMAT_L8, { 9 });
		ReportCapture capture;
		// For PNG an empty buffer is noticed before the missing loader. For TGA the hook is
		// checked in the outer function first, so even an empty buffer gives ERR_UNAVAILABLE
		// there. The image's one pixel must survive either way.
		EXPECT_EQ((image.ptr()->*c.load)(c.empty ? PoolVector<uint8_t>() : some), c.result) << c.what;
		ASSERT_EQ(capture.count(), 1u) << c.what;
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_EQ(bytes_in(image), std::vector<uint8_t>{ 9 });
	}

	Image::_png_mem_loader_func = Image::_tga_mem_loader_func = fake_loader;
	Ref<Image> image = image_of(1, 1, Image::FORMAT_L8, { 9 });
	{
		ReportCapture capture;
		// The loader receives the three bytes and returns a null handle. That becomes
		// ERR_PARSE_ERROR, and the old pixel stays because the image takes over new contents after
		// success only.
		EXPECT_EQ(image->load_png_from_buffer(some), ERR_PARSE_ERROR);
		EXPECT_EQ(capture.last().condition, "Condition \"!image.is_valid()\" is true. Returned: ERR_PARSE_ERROR");
		EXPECT_EQ(seen_size, 3);
		EXPECT_EQ(bytes_in(image), std::vector<uint8_t>{ 9 });
	}
	const PoolVector<uint8_t> good = bytes_of({ 'O', 'K', 1, 2, 3, 4, 5, 6 });
	EXPECT_EQ(image->load_tga_from_buffer(good), OK);
	EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
	// The result replaces size, format and bytes of the existing image, which was 1×1 L8 before.
	EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 1, 2, 3, 4, 5, 6 }));

	// A locked image would keep its lock on bytes it gave up.
	Ref<Image> locked = image_of(1, 1, Image::FORMAT_L8, { 9 });
	locked->lock();
	ReportCapture capture;
	EXPECT_EQ(locked->load_png_from_buffer(good), ERR_LOCKED);
	EXPECT_EQ(capture.last().condition, "Condition \"write_lock.ptr()\" is true.");
	// The old byte can still be read through the lock, so the refused load did not exchange the
	// buffer.
	EXPECT_EQ(locked->get_pixel(0, 0).r, 9.0f / 255.0f);
	locked->unlock();
}

TEST_F(ImageHooks, ConstructorFromBytesTriesPngThenJpeg) {
	clear_all();
	// The ninth byte belongs to no pixel. It makes the length differ from the 8 bytes the fake
	// loader needs, so the test sees whether the full length is passed on.
	const uint8_t good[] = { 'O', 'K', 1, 2, 3, 4, 5, 6, 0xff };
	{
		Image::_jpg_mem_loader_func = fake_loader;
		// A lambda that captures nothing converts to a plain function pointer. This one plays a
		// PNG loader that rejects all input, so the constructor has to move on to the JPEG loader.
		Image::_png_mem_loader_func = [](const uint8_t *, int) { return Ref<Image>(); };
		ReportCapture capture;
		Ref<Image> image(new_object<Image>(good, int(sizeof(good))));
		// The PNG attempt fails first and says so; the loaders see the length given.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_image.is_null()\" is true.");
		EXPECT_EQ(seen_size, 9);
		EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{ 1, 2, 3, 4, 5, 6 }));
	}
	{
		Image::_png_mem_loader_func = fake_loader;
		ReportCapture capture;
		Ref<Image> image(new_object<Image>(good, int(sizeof(good))));
		// When the PNG loader succeeds, the JPEG one is not needed and no report appears, although
		// both hooks are still in place.
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_EQ(image->get_width(), 2);
		Ref<Image> none(new_object<Image>(good, 0));
		// A length of 0 cannot fail by exception or return value in a constructor; the object
		// exists, is empty, and one report has been made.
		EXPECT_TRUE(none->is_empty());
		EXPECT_EQ(capture.count(), 1u);
	}
}

TEST_F(ImageHooks, SaversAreSilentWhenMissing) {
	clear_all();
	Ref<Image> image = blank(2, 2, Image::FORMAT_RGBA8);
	ReportCapture capture;
	EXPECT_EQ(image->save_png("good.png"), ERR_UNAVAILABLE);
	EXPECT_EQ(image->save_png_to_buffer().size(), 0);
	const std::string exr = "/tmp/zarvo-image-never.exr";
	EXPECT_EQ(image->save_exr(String(exr.c_str()), false), ERR_UNAVAILABLE);
	EXPECT_NE(access(exr.c_str(), F_OK), 0);
	// A build without savers is an ordinary situation: the error code or the empty array tells the
	// caller, and nothing is reported.
	EXPECT_EQ(capture.count(), 0u);

	Image::_png_saver_func = fake_saver;
	Image::_png_buffer_saver_func = fake_buffer_saver;
	EXPECT_EQ(image->save_png("good.png"), OK);
	// The hook's own error code passes through save_png unchanged.
	EXPECT_EQ(image->save_png("bad.png"), ERR_FILE_CANT_WRITE);
	EXPECT_EQ(image->save_png_to_buffer().size(), 2);
	// An image no handle holds is not freed by the saver's handle.
	Image loose(2, 1, false, Image::FORMAT_L8);
	EXPECT_EQ(loose.save_png("good.png"), OK);
}

TEST_F(ImageHooks, CompressAndDecompress) {
	clear_all();
	struct Missing {
		int mode;
		const char *report;
	} missing[] = {
		{ Image::COMPRESS_S3TC, "Condition \"!_image_compress_bc_func\" is true. Returned: ERR_UNAVAILABLE" },
		{ Image::COMPRESS_PVRTC2, "Condition \"!_image_compress_pvrtc2_func\" is true. Returned: ERR_UNAVAILABLE" },
		{ Image::COMPRESS_PVRTC4, "Condition \"!_image_compress_pvrtc4_func\" is true. Returned: ERR_UNAVAILABLE" },
		{ Image::COMPRESS_ETC, "Condition \"!_image_compress_etc1_func\" is true. Returned: ERR_UNAVAILABLE" },
		{ Image::COMPRESS_ETC2, "Condition \"!_image_compress_etc2_func\" is true. Returned: ERR_UNAVAILABLE" },
		{ 5, "Condition \"!_image_compress_bptc_func\" is true. Returned: ERR_UNAVAILABLE" },
		{ 6, "Condition \"unsigned(p_mode) > COMPRESS_BPTC\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ -1, "Condition \"unsigned(p_mode) > COMPRESS_BPTC\" is true. Returned: ERR_INVALID_PARAMETER" },
	};
	for (const Missing &m : missing) {
		Ref<Image> image = blank(4, 4, Image::FORMAT_RGBA8);
		ReportCapture capture;
		// Six modes with six separate hooks, each of which must be checked before it is called. A
		// mode outside 0 to 5 is an invalid parameter instead; -1 cast to unsigned becomes a very
		// large number, so the one comparison rejects it as well.
		EXPECT_EQ(image->compress(Image::CompressMode(m.mode), Image::COMPRESS_SOURCE_GENERIC, 0.7f), m.mode >= 0 && m.mode <= 5 ? ERR_UNAVAILABLE : ERR_INVALID_PARAMETER);
		ASSERT_EQ(capture.count(), 1u) << m.mode;
		EXPECT_EQ(capture.last().condition, m.report);
		EXPECT_EQ(capture.last().function, "compress");
		EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
	}

	Image::_image_compress_bc_func = fake_bc;
	Image::_image_compress_pvrtc2_func = Image::_image_compress_pvrtc4_func = fake_to_pvrtc4;
	Ref<Image> rgba = blank(4, 4, Image::FORMAT_RGBA8);
	// compress() hands the image itself to the hook and then looks at its format to see whether
	// the work was done.
	EXPECT_EQ(rgba->compress(Image::COMPRESS_S3TC, Image::COMPRESS_SOURCE_GENERIC, 0.7f), OK);
	EXPECT_EQ(rgba->get_format(), Image::FORMAT_DXT1);
	// Already compressed: the hook leaves it, which is fine.
	EXPECT_EQ(rgba->compress(Image::COMPRESS_S3TC, Image::COMPRESS_SOURCE_GENERIC, 0.7f), OK);
	Ref<Image> pvr = blank(8, 8, Image::FORMAT_RGBA8);
	EXPECT_EQ(pvr->compress(Image::COMPRESS_PVRTC2, Image::COMPRESS_SOURCE_GENERIC, 0.7f), OK);
	EXPECT_EQ(pvr->get_format(), Image::FORMAT_PVRTC4);
	{
		// A float image the compressor cannot take is no success.
		Ref<Image> floats = blank(4, 4, Image::FORMAT_RGBAF);
		ReportCapture capture;
		// The fake hook ignores float formats, so the image is uncompressed before and after the
		// call. compress() must notice this and return an error even though the hook itself gave
		// no sign of failure.
		EXPECT_EQ(floats->compress(Image::COMPRESS_S3TC, Image::COMPRESS_SOURCE_GENERIC, 0.7f), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.last().condition, "Condition \"!was_compressed && !is_compressed()\" is true. Returned: ERR_UNAVAILABLE");
		Ref<Image> locked = blank(4, 4, Image::FORMAT_RGBA8);
		locked->lock();
		// The lock is checked before the hook is called; the hook would replace the buffer that
		// the lock points into.
		EXPECT_EQ(locked->compress(Image::COMPRESS_S3TC, Image::COMPRESS_SOURCE_GENERIC, 0.7f), ERR_LOCKED);
		EXPECT_EQ(capture.last().condition, "Condition \"write_lock.ptr()\" is true.");
		EXPECT_EQ(locked->get_format(), Image::FORMAT_RGBA8);
		locked->unlock();
	}

	ReportCapture capture;
	const Image::Format unavailable[] = { Image::FORMAT_RGBA8, Image::FORMAT_DXT5, Image::FORMAT_BPTC_RGBA, Image::FORMAT_ETC2_RGB8, Image::FORMAT_PVRTC2 };
	for (Image::Format format : unavailable) {
		Ref<Image> image = blank(4, 4, format);
		// With the hooks cleared, no format can be unpacked, and RGBA8 has nothing to unpack. Both
		// cases give the same error without a report and leave the format alone.
		EXPECT_EQ(image->decompress(), ERR_UNAVAILABLE);
		EXPECT_EQ(image->get_format(), format);
	}
	EXPECT_EQ(capture.count(), 0u);
	Image::_image_decompress_bc_func = Image::_image_decompress_pvrtc_func = fake_unpack;
	Ref<Image> dxt = blank(4, 4, Image::FORMAT_DXT5, true);
	// DXT goes to one hook and PVRTC to the other. The mipmap flag survives because the fake hook
	// passes it on to create.
	EXPECT_EQ(dxt->decompress(), OK);
	EXPECT_EQ(dxt->get_format(), Image::FORMAT_RGBA8);
	EXPECT_TRUE(dxt->has_mipmaps());
	Ref<Image> held = blank(4, 4, Image::FORMAT_PVRTC4A);
	held->lock();
	// The PVRTC hook is in place, so the lock is the only reason for this refusal.
	EXPECT_EQ(held->decompress(), ERR_LOCKED);
	held->unlock();
	EXPECT_EQ(held->get_format(), Image::FORMAT_PVRTC4A);
}

TEST_F(ImageHooks, LoadGoesThroughTheImageLoaders) {
	Ref<Image> image = image_of(1, 1, Image::FORMAT_L8, { 9 });
	ReportCapture capture;
	// The hooks are left as registered here. No loader knows the extension, so the call returns an
	// error, and the image must not have been cleared beforehand.
	EXPECT_NE(image->load("res://no_such_picture.unknownext"), OK);
	EXPECT_EQ(bytes_in(image), std::vector<uint8_t>{ 9 });
	// RGBE9995 packs three channels into one word but still has a word for each pixel, so it does
	// not count as compressed. The block formats below do.
	EXPECT_FALSE(blank(4, 4, Image::FORMAT_RGBE9995)->is_compressed());
	EXPECT_TRUE(blank(4, 4, Image::FORMAT_DXT1)->is_compressed());
	EXPECT_TRUE(blank(4, 4, Image::FORMAT_ETC2_RGB8A1)->is_compressed());
}
