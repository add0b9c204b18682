/*
 * Checks three planar YUV to RGBA converters, working from single colours up to whole pictures.
 * Colour arithmetic is settled first, through a 1x1 conversion compared with fixed values and
 * through a run over every sample triple against a numpy model. The layout test then reuses that
 * 1x1 conversion as its reference, so it only has to prove which Cb and Cr sample each pixel
 * takes. The last test compares two conversions of one picture, stored top-down and bottom-up.
 */
#include "support/yuv_to_rgba.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/python_runner.h"

namespace {

// Channels are widened to int so that they compare directly with the tables and print as numbers
// when a check fails.
struct Rgb {
	int r, g, b;
};

// Runs the 4:4:4 converter on a 1x1 picture, with strides of one byte per plane and four for the
// output. The output starts as 1, 2, 3, 4, so an alpha of 255 must have been written by the call.
Rgb convert_one(uint8_t p_y, uint8_t p_cb, uint8_t p_cr) {
	uint8_t out[4] = { 1, 2, 3, 4 };
	yuv444_to_rgba8(out, &p_y, &p_cb, &p_cr, 1, 1, 1, 1, 4);
	EXPECT_EQ(out[3], 255);
	return { out[0], out[1], out[2] };
}

} // namespace

TEST(YuvToRgba, KnownSamples) {
	struct Case {
		int y, cb, cr, r, g, b;
	};
	// Divisions round down, also below zero. For 180, 100, 100 the luma term is (1164 * 164 + 500)
	// / 1000 = 191 and the red term (1596 * -28 + 500) / 1000 = -45, which gives red 146.
	const Case cases[] = {
		{ 16, 128, 128, 0, 0, 0 },
		{ 126, 128, 128, 128, 128, 128 },
		{ 235, 128, 128, 255, 255, 255 },
		{ 180, 100, 100, 146, 224, 136 },
		{ 128, 0, 255, 255, 76, 0 },
		{ 128, 255, 0, 0, 186, 255 },
		{ 255, 128, 0, 56, 255, 255 },
		{ 239, 128, 0, 56, 255, 255 },
		// Saturation per channel.
		{ 81, 90, 240, 255, 0, 1 },
		{ 145, 54, 34, 0, 255, 4 },
		{ 41, 240, 110, 0, 0, 250 },
	};
	for (const Case &c : cases) {
		const Rgb got = convert_one(uint8_t(c.y), uint8_t(c.cb), uint8_t(c.cr));
		EXPECT_EQ(got.r, c.r) << c.y << "," << c.cb << "," << c.cr;
		EXPECT_EQ(got.g, c.g) << c.y << "," << c.cb << "," << c.cr;
		EXPECT_EQ(got.b, c.b) << c.y << "," << c.cb << "," << c.cr;
	}
}

TEST(YuvToRgba, LumaAbove239CountsAs239) {
	// Steps of 5 and 3 both divide 255, so the loops reach 0 and 255 in each colour plane.
	for (int cb = 0; cb < 256; cb += 5) {
		for (int cr = 0; cr < 256; cr += 3) {
			const Rgb top = convert_one(239, uint8_t(cb), uint8_t(cr));
			for (int y = 240; y < 256; y++) {
				const Rgb got = convert_one(uint8_t(y), uint8_t(cb), uint8_t(cr));
				ASSERT_TRUE(got.r == top.r && got.g == top.g && got.b == top.b) << y << "," << cb << "," << cr;
			}
		}
	}
}

// An independent model of the formulas in numpy over every (Y, Cb, Cr), compared byte for
// byte with a 4096 x 4096 picture whose pixels run through all of them.
static const char *NUMPY_MODEL = R"(
import sys
import numpy as np
i = np.arange(1 << 24, dtype=np.int64)
y = i >> 16
cb = (i >> 8) & 255
cr = i & 255
d = np.minimum(y, 239) - 16
l = (1164 * d + 500) // 1000
l2 = (2328 * d + 500) // 1000
rc = (1596 * (cr - 128) + 500) // 1000
bc = (1976 * (cb - 128) + 500) // 1000
gc2 = (-766 * (cb - 128) + 500) // 1000 + (-1626 * (cr - 128) + 500) // 1000
out = np.empty((1 << 24, 3), dtype=np.uint8)
out[:, 0] = np.clip(l + rc, 0, 255)
out[:, 1] = np.clip((l2 + gc2) // 2, 0, 255)
out[:, 2] = np.clip(l + bc, 0, 255)
sys.stdout.buffer.write(out.tobytes())
)";

// The pixel index itself encodes the triple: Y in bits 16 to 23, Cb in bits 8 to 15, Cr in the low
// byte. Index 11822180 is thus 180, 100, 100. The model and the planes must keep this same order,
// because results are matched by index alone.
TEST(YuvToRgba, EverySampleTripleMatchesANumpyModel) {
	std::string expected;
	ASSERT_TRUE(run_python(NUMPY_MODEL, std::string(), expected)) << "python3 with numpy is needed";
	// Three bytes for each of 2^24 triples. Stopping here on a short reply keeps the comparison
	// loop from reading past its end.
	ASSERT_EQ(expected.size(), size_t(3) << 24);
	const int side = 4096;
	std::vector<uint8_t> y(size_t(side) * side), cb(y.size()), cr(y.size());
	for (size_t i = 0; i < y.size(); i++) {
		y[i] = uint8_t(i >> 16);
		cb[i] = uint8_t(i >> 8);
		cr[i] = uint8_t(i);
	}
	std::vector<uint8_t> rgba(y.size() * 4);
	yuv444_to_rgba8(rgba.data(), y.data(), cb.data(), cr.data(), side, side, side, side, side * 4);
	size_t mismatches = 0;
	for (size_t i = 0; i < y.size(); i++) {
		for (int c = 0; c < 3; c++) {
			if (rgba[i * 4 + c] != uint8_t(expected[i * 3 + c])) {
				// Only the first five colour mismatches are described, while all are counted, so a
				// broad failure doesn't flood the log.
				if (mismatches++ < 5) {
					ADD_FAILURE() << "Y " << int(y[i]) << " Cb " << int(cb[i]) << " Cr " << int(cr[i]) << " channel " << c;
				}
			}
		}
		// A wrong alpha adds to the count without a message of its own.
		if (rgba[i * 4 + 3] != 255) {
			mismatches++;
		}
	}
	EXPECT_EQ(mismatches, 0u);
}

namespace {

// A picture whose colour sample (column, row) is told apart by its Cb and Cr values, so the
// converted pixel shows which sample it took.
struct Planes {
	int width, height, cw, ch;
	std::vector<uint8_t> y, u, v;
	// Luma stays at 126, leaving colour as the only difference between pixels. Cb steps by 10 per
	// column and Cr by 10 per row, wrapping at 256: column 20 gets 4. Values first repeat after
	// 128 columns or rows. The v plane takes its size from u, so u must stay declared before it.
	Planes(int p_w, int p_h, int p_cw, int p_ch) :
			width(p_w), height(p_h), cw(p_cw), ch(p_ch), y(size_t(p_w) * p_h, 126), u(size_t(p_cw) * p_ch), v(u.size()) {
		for (int r = 0; r < ch; r++) {
			for (int c = 0; c < cw; c++) {
				u[size_t(r) * cw + c] = uint8_t(60 + 10 * c);
				v[size_t(r) * cw + c] = uint8_t(60 + 10 * r);
			}
		}
	}
};

} // namespace

TEST(YuvToRgba, LayoutsTakeTheColourSampleThatCoversEachPixel) {
	typedef void (*Converter)(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int, int, int, int, int);
	struct Case {
		const char *name;
		Converter convert;
		int width, height, x_shift, y_shift;
	};
	const Case cases[] = {
		{ "420 16x16", yuv420_to_rgba8, 16, 16, 1, 1 },
		{ "420 5x3", yuv420_to_rgba8, 5, 3, 1, 1 },
		{ "422 5x3", yuv422_to_rgba8, 5, 3, 1, 0 },
		{ "444 5x3", yuv444_to_rgba8, 5, 3, 0, 0 },
		{ "420 7x1", yuv420_to_rgba8, 7, 1, 1, 1 },
		{ "422 1x1", yuv422_to_rgba8, 1, 1, 1, 0 },
		{ "444 3x1", yuv444_to_rgba8, 3, 1, 0, 0 },
		// Sixteen pixels at a time, then the rest one or two at a time.
		{ "420 37x5", yuv420_to_rgba8, 37, 5, 1, 1 },
		{ "422 50x3", yuv422_to_rgba8, 50, 3, 1, 0 },
		{ "444 33x2", yuv444_to_rgba8, 33, 2, 0, 0 },
	};
	for (const Case &c : cases) {
		// Rounds up, so an odd last column or row still has a colour sample: width 5 with shift 1
		// gives 3.
		const int cw = (c.width + (1 << c.x_shift) - 1) >> c.x_shift;
		const int ch = (c.height + (1 << c.y_shift) - 1) >> c.y_shift;
		Planes p(c.width, c.height, cw, ch);
		// One guard row of output past the picture must stay untouched.
		std::vector<uint8_t> out(size_t(c.width) * (c.height + 1) * 4, 7);
		c.convert(out.data(), p.y.data(), p.u.data(), p.v.data(), c.width, c.height, c.width, cw, c.width * 4);
		for (int r = 0; r < c.height; r++) {
			for (int x = 0; x < c.width; x++) {
				// Shifting picks the covering sample with no blending between neighbours. In a row
				// of 5, pixels 2 and 3 share column 1 and pixel 4 has column 2 to itself.
				const int sc = x >> c.x_shift, sr = r >> c.y_shift;
				const Rgb want = convert_one(126, p.u[size_t(sr) * cw + sc], p.v[size_t(sr) * cw + sc]);
				const uint8_t *px = &out[(size_t(r) * c.width + x) * 4];
				ASSERT_TRUE(px[0] == want.r && px[1] == want.g && px[2] == want.b && px[3] == 255)
						<< c.name << " pixel " << x << "," << r;
			}
		}
		for (size_t i = size_t(c.width) * c.height * 4; i < out.size(); i++) {
			ASSERT_EQ(out[i], 7) << c.name;
		}
	}
}

TEST(YuvToRgba, NegativeStridesWalkThePlanesFromTheirLastRow) {
	const int w = 6, h = 4, cw = 3, ch = 2;
	Planes p(w, h, cw, ch);
	for (int i = 0; i < w * h; i++) {
		// Runs from 20 to 227 without wrapping, so all 24 pixels have different luma and a
		// misplaced row or column shows up.
		p.y[size_t(i)] = uint8_t(20 + 9 * i);
	}
	std::vector<uint8_t> top_down(size_t(w) * h * 4);
	yuv420_to_rgba8(top_down.data(), p.y.data(), p.u.data(), p.v.data(), w, h, w, cw, w * 4);

	// The same picture stored bottom-up, each plane handed over from its top row at the end.
	std::vector<uint8_t> y_flip(p.y.size()), u_flip(p.u.size()), v_flip(p.v.size());
	for (int r = 0; r < h; r++) {
		std::copy(p.y.begin() + r * w, p.y.begin() + (r + 1) * w, y_flip.begin() + (h - 1 - r) * w);
	}
	// Colour planes have their own row count and are flipped separately from luma.
	for (int r = 0; r < ch; r++) {
		std::copy(p.u.begin() + r * cw, p.u.begin() + (r + 1) * cw, u_flip.begin() + (ch - 1 - r) * cw);
		std::copy(p.v.begin() + r * cw, p.v.begin() + (r + 1) * cw, v_flip.begin() + (ch - 1 - r) * cw);
	}
	std::vector<uint8_t> bottom_up(top_down.size());
	// Each pointer starts at the last stored row, here luma offset 18 and colour offset 3, and the
	// negative stride steps back towards the start of the buffer. The output stride stays
	// positive, so both results are top-down and can be compared directly.
	yuv420_to_rgba8(bottom_up.data(), y_flip.data() + (h - 1) * w, u_flip.data() + (ch - 1) * cw, v_flip.data() + (ch - 1) * cw, w,
			h, -w, -cw, w * 4);
	EXPECT_EQ(bottom_up, top_down);
}
