/*
 * Checks the JPEG decoder with three kinds of evidence: streams assembled byte by byte from small
 * segment builders, the inverse DCT called directly against a floating-point transform, and
 * encoded files compared with djpeg output or stored digests. Most decoder tests go through one
 * helper that runs construction, begin_decoding and the line loop in that order and reports the
 * first failure as a status, so a table row only has to pair a stream with a code. The builders
 * use unit quantizers and very short Huffman codes, which lets the entropy-coded bytes be worked
 * out by hand. Tests that need the libjpeg-turbo tools skip themselves when those are absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/jpgd/jpgd.h"
#include "tests/support/jpeg_oracle.h"

using namespace jpgd;

namespace {

typedef std::vector<uint8_t> Bytes;

// Decodes the whole stream: the first failing status (constructor, begin, lines), or 0.
struct Decoded {
	// Tests compare this with JPEG_OK, so the default of 0 has to equal that constant.
	int status = 0;
	int width = 0, height = 0, components = 0;
	// If a line fails, the rows decoded before it stay here, so the size is only meaningful when
	// status is 0.
	Bytes pixels; // one byte a pixel for greyscale, R, G, B for colour
};

Decoded decode_all(const Bytes &p_data, uint32_t p_flags = 0) {
	Decoded d;
	jpeg_decoder_mem_stream stream(p_data.data(), uint32_t(p_data.size()));
	jpeg_decoder dec(&stream, p_flags);
	// A constructor has no return value, so a failure while it reads the headers shows up only
	// through the error code.
	if (dec.get_error_code()) {
		d.status = dec.get_error_code();
		return d;
	}
	if (dec.begin_decoding() != JPEG_OK) {
		d.status = dec.get_error_code();
		return d;
	}
	d.width = dec.get_width();
	d.height = dec.get_height();
	d.components = dec.get_num_components();
	for (int y = 0; y < d.height; y++) {
		const void *line = nullptr;
		uint32_t len = 0;
		if (dec.decode(&line, &len) != JPEG_OK) {
			d.status = dec.get_error_code();
			return d;
		}
		const uint8_t *p = static_cast<const uint8_t *>(line);
		for (int x = 0; x < d.width; x++) {
			if (d.components == 1) {
				d.pixels.push_back(p[x]);
			} else {
				// Colour lines hold 4 bytes a pixel. The fourth is dropped so that the result
				// lines up with the 3-channel samples of the djpeg reference.
				d.pixels.insert(d.pixels.end(), p + x * 4, p + x * 4 + 3);
			}
		}
	}
	const void *line = nullptr;
	uint32_t len = 0;
	// One call beyond the last row must report JPEG_DONE rather than another line or a failure. It
	// is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
	// value.
	EXPECT_EQ(dec.decode(&line, &len), JPEG_DONE);
	return d;
}

// ---- hand-made streams

Bytes seg(uint8_t p_code, const Bytes &p_payload) {
	// The length field is big-endian and counts its own two bytes but not the marker: a 65-byte
	// payload gives 0x00, 0x43 (67), and an empty one gives 2. Segments with a deliberately wrong
	// length therefore have to be spelled out as raw bytes.
	Bytes b = { 0xFF, p_code, uint8_t((p_payload.size() + 2) >> 8), uint8_t(p_payload.size() + 2) };
	b.insert(b.end(), p_payload.begin(), p_payload.end());
	return b;
}

Bytes cat(std::initializer_list<Bytes> p_parts) {
	Bytes b;
	for (const Bytes &p : p_parts) {
		b.insert(b.end(), p.begin(), p.end());
	}
	return b;
}

// SOI and EOI are bare markers without a length field, so they cannot be built with seg().
const Bytes SOI = { 0xFF, 0xD8 };
const Bytes EOI = { 0xFF, 0xD9 };

// The first byte carries the precision in its high nibble (0 means 8-bit) and the table slot in
// its low one; 64 ones follow. With every quantizer at 1, the coefficients written in a stream
// reach the inverse transform unscaled.
Bytes dqt(uint8_t p_id = 0) {
	Bytes p = { p_id };
	p.resize(65, 1);
	return seg(0xDB, p);
}

// A table with one code of one bit for p_symbol, in class p_class (0 DC, 1 AC).
Bytes dht_one(int p_class, int p_id, uint8_t p_symbol) {
	// After the class and slot byte come 16 counts, one for each code length from 1 to 16 bits.
	// Only the first is 1, so the single code is the bit 0 and a run of zero bits decodes to
	// p_symbol again and again.
	Bytes p = { uint8_t((p_class << 4) | p_id), 1 };
	p.resize(17, 0);
	p.push_back(p_symbol);
	return seg(0xC4, p);
}

// The parameters take width first, but the segment stores height before width. Each entry of
// p_comps is three bytes: component id, sampling factors (horizontal in the high nibble),
// quantization table.
Bytes sof(uint8_t p_code, int p_w, int p_h, const std::vector<Bytes> &p_comps, int p_precision = 8) {
	Bytes p = { uint8_t(p_precision), uint8_t(p_h >> 8), uint8_t(p_h), uint8_t(p_w >> 8), uint8_t(p_w), uint8_t(p_comps.size()) };
	for (const Bytes &c : p_comps) {
		p.insert(p.end(), c.begin(), c.end());
	}
	return seg(p_code, p);
}

// The defaults describe a full sequential scan, coefficients 0 to 63. p_tables is given to every
// component, with the DC table in the high nibble and the AC table in the low one; p_ahal packs
// the previous and the current bit position of a progressive scan the same way.
Bytes sos(const std::vector<int> &p_ids, int p_ss = 0, int p_se = 63, int p_ahal = 0, uint8_t p_tables = 0x00) {
	Bytes p = { uint8_t(p_ids.size()) };
	for (int id : p_ids) {
		p.push_back(uint8_t(id));
		p.push_back(p_tables);
	}
	p.insert(p.end(), { uint8_t(p_ss), uint8_t(p_se), uint8_t(p_ahal) });
	return seg(0xDA, p);
}

const Bytes GREY_COMP = { 1, 0x11, 0 };
// DC symbol 0 is a difference of zero bits and AC symbol 0 is end of block, so with these tables a
// whole block costs just the two bits 00.
const Bytes TABLES = cat({ dqt(), dht_one(0, 0, 0x00), dht_one(1, 0, 0x00) });
// Zero bits: every block is DC difference 0 and end of block.
const Bytes ZEROS(16, 0);

// An 8 x 8 image uses only the first two of the 128 zero bits; the decoder has to pass over the
// rest to reach EOI.
Bytes grey_image(int p_w = 8, int p_h = 8) {
	return cat({ SOI, TABLES, sof(0xC0, p_w, p_h, { GREY_COMP }), sos({ 1 }), ZEROS, EOI });
}

} // namespace

TEST(JpgdStreams, MemoryStreamReportsTheEndAfterTheLastByte) {
	uint8_t data[10] = {};
	jpeg_decoder_mem_stream s(data, 10);
	uint8_t buf[16];
	// Starts as true, so the first read has to clear it for the check below to pass.
	bool eof = true;
	EXPECT_EQ(s.read(buf, 10, &eof), 10);
	EXPECT_FALSE(eof); // exactly drained: not yet the end
	EXPECT_EQ(s.read(buf, 16, &eof), 0);
	EXPECT_TRUE(eof);

	jpeg_decoder_mem_stream none(nullptr, 5);
	EXPECT_EQ(none.read(buf, 4, &eof), -1);
}

TEST(JpgdStreams, EmptyAndMissingSourcesFailCleanly) {
	uint8_t dummy = 0;
	jpeg_decoder_mem_stream empty(&dummy, 0);
	jpeg_decoder a(&empty);
	EXPECT_EQ(a.get_error_code(), JPEG_ERR_NOT_JPEG); // reads as FF D9 FF D9 ...
	jpeg_decoder_mem_stream none(nullptr, 0);
	jpeg_decoder b(&none);
	EXPECT_EQ(b.get_error_code(), JPEG_ERR_STREAM_READ);
	// The first failure sticks: later calls return JPEG_FAILED and must leave the original error
	// code in place.
	EXPECT_EQ(b.begin_decoding(), JPEG_FAILED);
	const void *line;
	uint32_t len;
	EXPECT_EQ(b.decode(&line, &len), JPEG_FAILED);
	EXPECT_EQ(b.get_error_code(), JPEG_ERR_STREAM_READ);
}

TEST(JpgdHeaders, HandMadeStreamsGiveTheirStatus) {
	const Bytes grey_sof = sof(0xC0, 8, 8, { GREY_COMP });
	const Bytes body = cat({ sos({ 1 }), ZEROS, EOI });
	Bytes garbage_then_soi(100, 0x20);
	garbage_then_soi = cat({ garbage_then_soi, grey_image() });
	Bytes garbage_then_bad_soi(100, 0x20);
	// The search for SOI must give up on FF D8 followed by 00, even though a valid image comes
	// right after it.
	garbage_then_bad_soi = cat({ garbage_then_bad_soi, { 0xFF, 0xD8, 0x00 }, grey_image() });
	Bytes counts256 = { 0x00 };
	for (int i = 0; i < 16; i++) {
		counts256.push_back(16);
	}
	// Two one-bit codes that both stand for symbol 3: the counts agree with the number of symbols,
	// and the repeat is what gets refused.
	Bytes repeated = { 0x00, 2 };
	repeated.resize(17, 0);
	repeated.insert(repeated.end(), { 3, 3 });
	Bytes quant16 = { 0x10 };
	quant16.resize(65, 1); // 16-bit values need 129 bytes
	struct Case {
		const char *name;
		Bytes stream;
		int status;
	};
	// Two groups of rows need tracing. AC symbol F1 skips 15 positions and writes one, so from
	// position 1 it writes at 16, 32 and 48, and the fourth would land on 64. In the restart rows,
	// 3F is the bits 00 for one block plus six padding ones; with an interval of 1, the two blocks
	// of a 16 x 8 image need FF D0 between them, so FF D3 is out of sequence.
	const Case cases[] = {
		{ "plain", grey_image(), JPEG_OK },
		{ "garbage before SOI", garbage_then_soi, JPEG_OK },
		{ "SOI not followed by a marker", garbage_then_bad_soi, JPEG_ERR_NOT_JPEG },
		{ "no SOI", Bytes(50, 0x41), JPEG_ERR_NOT_JPEG },
		{ "width 32769", cat({ SOI, TABLES, sof(0xC0, 32769, 8, { GREY_COMP }), body }), JPEG_ERR_WIDTH },
		{ "width 32768 is read, then refused before allocating", cat({ SOI, TABLES, sof(0xC0, 32768, 8, { GREY_COMP }), body }), JPEG_ERR_WIDTH },
		{ "height 16385 refused before allocating", cat({ SOI, TABLES, sof(0xC0, 8, 16385, { GREY_COMP }), body }), JPEG_ERR_HEIGHT },
		{ "height 0", cat({ SOI, TABLES, sof(0xC0, 8, 0, { GREY_COMP }), body }), JPEG_ERR_HEIGHT },
		{ "precision 12", cat({ SOI, TABLES, sof(0xC0, 8, 8, { GREY_COMP }, 12), body }), JPEG_ERR_PRECISION },
		{ "five components", cat({ SOI, TABLES, sof(0xC0, 8, 8, { GREY_COMP, GREY_COMP, GREY_COMP, GREY_COMP, GREY_COMP }), body }), JPEG_ERR_COMPONENT_COUNT },
		{ "frame length", cat({ SOI, TABLES, { 0xFF, 0xC0, 0, 12, 8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0 }, body }), JPEG_ERR_FRAME_LENGTH },
		{ "4:1:1 sampling", cat({ SOI, TABLES, sof(0xC0, 8, 8, { { 1, 0x41, 0 }, { 2, 0x11, 0 }, { 3, 0x11, 0 } }), body }), JPEG_ERR_SAMPLING },
		{ "quant table 4 in frame", cat({ SOI, TABLES, sof(0xC0, 8, 8, { { 1, 0x11, 4 } }), body }), JPEG_ERR_CORRUPT },
		{ "SOF9", cat({ SOI, TABLES, sof(0xC9, 8, 8, { GREY_COMP }), body }), JPEG_ERR_ARITHMETIC },
		{ "SOF10", cat({ SOI, TABLES, sof(0xCA, 8, 8, { GREY_COMP }), body }), JPEG_ERR_UNSUPPORTED_FRAME },
		{ "SOF3", cat({ SOI, TABLES, sof(0xC3, 8, 8, { GREY_COMP }), body }), JPEG_ERR_UNSUPPORTED_FRAME },
		{ "DAC", cat({ SOI, seg(0xCC, { 0, 0 }), TABLES, grey_sof, body }), JPEG_ERR_ARITHMETIC },
		{ "APP1 length 1", cat({ SOI, { 0xFF, 0xE1, 0, 1 }, TABLES, grey_sof, body }), JPEG_ERR_SEGMENT_LENGTH },
		{ "empty DHT", cat({ SOI, seg(0xC4, {}), TABLES, grey_sof, body }), JPEG_OK },
		{ "DHT length 1", cat({ SOI, { 0xFF, 0xC4, 0, 1 }, TABLES, grey_sof, body }), JPEG_ERR_HUFF_SEGMENT },
		{ "DHT counts sum 256", cat({ SOI, seg(0xC4, counts256), TABLES, grey_sof, body }), JPEG_ERR_HUFF_COUNTS },
		{ "DHT symbol twice", cat({ SOI, seg(0xC4, repeated), TABLES, grey_sof, body }), JPEG_ERR_HUFF_COUNTS },
		{ "DHT slot past the AC tables", cat({ SOI, dht_one(1, 4, 0), TABLES, grey_sof, body }), JPEG_ERR_HUFF_INDEX },
		{ "DQT length 1", cat({ SOI, { 0xFF, 0xDB, 0, 1 }, TABLES, grey_sof, body }), JPEG_ERR_QUANT_SEGMENT },
		{ "DQT table 4", cat({ SOI, dqt(4), TABLES, grey_sof, body }), JPEG_ERR_QUANT_INDEX },
		{ "DQT 16-bit in 67 bytes", cat({ SOI, seg(0xDB, quant16), TABLES, grey_sof, body }), JPEG_ERR_QUANT_LENGTH },
		{ "DRI length 5", cat({ SOI, seg(0xDD, { 0, 1, 0 }), TABLES, grey_sof, body }), JPEG_ERR_RESTART_LENGTH },
		{ "RST before the frame", cat({ SOI, { 0xFF, 0xD0 }, TABLES, grey_sof, body }), JPEG_ERR_UNEXPECTED_MARKER },
		{ "CMYK", cat({ SOI, TABLES, sof(0xC0, 8, 8, { { 1, 0x11, 0 }, { 2, 0x11, 0 }, { 3, 0x11, 0 }, { 4, 0x11, 0 } }), body }), JPEG_ERR_COLOR_LAYOUT },
		{ "two components", cat({ SOI, TABLES, sof(0xC0, 8, 8, { { 1, 0x11, 0 }, { 2, 0x11, 0 } }), body }), JPEG_ERR_COLOR_LAYOUT },
		{ "subsampled chroma component", cat({ SOI, TABLES, sof(0xC0, 8, 8, { { 1, 0x22, 0 }, { 2, 0x21, 0 }, { 3, 0x11, 0 } }), body }), JPEG_ERR_SAMPLING },
		{ "scan names a missing component", cat({ SOI, TABLES, grey_sof, sos({ 7 }), ZEROS, EOI }), JPEG_ERR_SCAN_COMPONENT },
		{ "scan length", cat({ SOI, TABLES, grey_sof, { 0xFF, 0xDA, 0, 9, 1, 1, 0, 0, 63, 0 }, ZEROS, EOI }), JPEG_ERR_SCAN_LENGTH },
		{ "DC selector 8", cat({ SOI, TABLES, grey_sof, sos({ 1 }, 0, 63, 0, 0x80), ZEROS, EOI }), JPEG_ERR_CORRUPT },
		{ "undefined AC table", cat({ SOI, TABLES, grey_sof, sos({ 1 }, 0, 63, 0, 0x01), ZEROS, EOI }), JPEG_ERR_NO_HUFF_TABLE },
		{ "undefined quant table", cat({ SOI, dht_one(0, 0, 0), dht_one(1, 0, 0), grey_sof, body }), JPEG_ERR_NO_QUANT_TABLE },
		{ "component twice in a sequential scan", cat({ SOI, TABLES, grey_sof, sos({ 1, 1 }), ZEROS, EOI }), JPEG_ERR_UNEXPECTED_MARKER },
		{ "no scan at all", cat({ SOI, TABLES, grey_sof, EOI }), JPEG_ERR_UNEXPECTED_MARKER },
		{ "DC symbol 16", cat({ SOI, dqt(), dht_one(0, 0, 0x10), dht_one(1, 0, 0), grey_sof, body }), JPEG_ERR_CORRUPT },
		{ "AC run past 63", cat({ SOI, dqt(), dht_one(0, 0, 0), dht_one(1, 0, 0xF1), grey_sof, body }), JPEG_ERR_CORRUPT },
		{ "arithmetic marker in the restart slot", cat({ SOI, seg(0xDD, { 0, 1 }), TABLES, sof(0xC0, 16, 8, { GREY_COMP }), sos({ 1 }), { 0x3F, 0xFF, 0xD3, 0x3F }, EOI }), JPEG_ERR_RESTART_MARKER },
		{ "restarts in sequence", cat({ SOI, seg(0xDD, { 0, 1 }), TABLES, sof(0xC0, 16, 8, { GREY_COMP }), sos({ 1 }), { 0x3F, 0xFF, 0xD0, 0x3F }, EOI }), JPEG_OK },
		{ "restart before the end of image", cat({ SOI, seg(0xDD, { 0, 1 }), TABLES, grey_sof, sos({ 1 }), { 0x3F, 0xFF, 0xD0 }, EOI }), JPEG_ERR_UNEXPECTED_MARKER },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(decode_all(c.stream).status, c.status) << c.name;
	}
}

// A ZRL moves 16 positions: three from position 1 reach 49, where a fourth cannot fit.
TEST(JpgdHeaders, ZeroRunsStopAtTheirLimit) {
	Bytes ac = { 0x10, 0, 2 };
	ac.resize(17, 0);
	ac.insert(ac.end(), { 0xF0, 0x00 }); // ZRL "00", end of block "01"
	// Ends with the scan header, so each stream below adds only entropy-coded bytes. In the first,
	// 00 FF reads as 0, 00, 00, 00, 01 and seven ones: the end-of-block code straddles the two
	// bytes, and the 00 after FF is stuffing that supplies no bits.
	const Bytes head = cat({ SOI, dqt(), dht_one(0, 0, 0), seg(0xC4, ac), sof(0xC0, 8, 8, { GREY_COMP }), sos({ 1 }) });
	// DC "0", three ZRLs, end of block, then ones (the FF stuffed).
	EXPECT_EQ(decode_all(cat({ head, { 0x00, 0xFF, 0x00 }, EOI })).status, JPEG_OK);
	// DC "0", four ZRLs.
	EXPECT_EQ(decode_all(cat({ head, { 0x00, 0x00 }, EOI })).status, JPEG_ERR_CORRUPT);
}

// The coefficient blocks of an MCU are reused from MCU to MCU: what one block wrote (255 at
// zigzag position 33) is gone from the next, which writes 255 at position 49 only and must
// come out as it does after a block that wrote nothing.
TEST(JpgdSequential, ANextBlockKeepsNoneOfThePreviousCoefficients) {
	Bytes ac = { 0x10, 0, 3 };
	ac.resize(17, 0);
	ac.insert(ac.end(), { 0x00, 0xF0, 0x08 }); // end of block "00", ZRL "01", run 0 size 8 "10"
	const Bytes head = cat({ SOI, dqt(), dht_one(0, 0, 0), seg(0xC4, ac), sof(0xC0, 16, 8, { GREY_COMP }), sos({ 1 }) });
	// Each block: DC "0", then ZRLs, "10" and 11111111, end of block; then ones. The first
	// block has two ZRLs (position 33), or in the second stream only its end of block; the
	// second block three (position 49).
	const Bytes after_33 = cat({ head, { 0x2D, 0xFE, 0x15, 0xBF, 0xCF }, EOI });
	// The bits split as 0 00 for the first block, then 0 01 01 01 10 11111111 00 for the second,
	// then 11 as padding. A size-8 value of all ones is +255, since a leading one marks a positive
	// number.
	const Bytes after_nothing = cat({ head, { 0x05, 0x6F, 0xF3 }, EOI });
	for (uint32_t flags : { 0u, uint32_t(FLAG_NO_SIMD) }) {
		const Decoded a = decode_all(after_33, flags), b = decode_all(after_nothing, flags);
		ASSERT_EQ(a.status, JPEG_OK);
		ASSERT_EQ(b.status, JPEG_OK);
		// Shows that the coefficient at position 33 really changes the first block. Without that,
		// equal second blocks would prove nothing about leftovers.
		int differing_first = 0;
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < 8; x++) {
				differing_first += a.pixels[y * 16 + x] != b.pixels[y * 16 + x];
				// Rows are 16 pixels long, so the second block starts at column 8 of each.
				EXPECT_EQ(a.pixels[y * 16 + 8 + x], b.pixels[y * 16 + 8 + x]) << "flags " << flags << " at " << x << ", " << y;
			}
		}
		EXPECT_GT(differing_first, 0) << "flags " << flags;
	}
}

TEST(JpgdProgressive, ScanCountIsLimited) {
	// Builds a progressive image that repeats the same first DC scan p_scans times. Each scan
	// needs a single bit, the code for a zero difference, so the stream is valid apart from the
	// number of scans.
	auto stream = [](int p_scans) {
		Bytes b = cat({ SOI, dqt(), dht_one(0, 0, 0), sof(0xC2, 8, 8, { GREY_COMP }) });
		for (int i = 0; i < p_scans; i++) {
			b = cat({ b, sos({ 1 }, 0, 0, 0), { 0x00, 0x00 } });
		}
		return cat({ b, EOI });
	};
	Decoded ok = decode_all(stream(1000));
	EXPECT_EQ(ok.status, JPEG_OK);
	// Coefficients that are all zero come out as the level shift, 128.
	EXPECT_EQ(ok.pixels, Bytes(64, 128));
	EXPECT_EQ(decode_all(stream(1001)).status, JPEG_ERR_TOO_MANY_SCANS);
}

TEST(JpgdProgressive, ScanHeadersAreChecked) {
	const Bytes head = cat({ SOI, dqt(), dht_one(0, 0, 0), dht_one(1, 0, 0), sof(0xC2, 8, 8, { { 1, 0x11, 0 }, { 2, 0x11, 0 }, { 3, 0x11, 0 } }) });
	struct Case {
		const char *name;
		Bytes scan;
		int status;
	};
	// A scan that starts at coefficient 0 must also end there, a scan of AC coefficients may name
	// only one component, and a refinement may lower the bit position by one step only: 0x20 goes
	// from 2 straight to 0. The last row shows that an AC scan is accepted with no DC scan before
	// it.
	const Case cases[] = {
		{ "DC first", sos({ 1, 2, 3 }, 0, 0, 0x00), JPEG_OK },
		{ "DC scan with spectral end 5", sos({ 1, 2, 3 }, 0, 5, 0x00), JPEG_ERR_SPECTRAL },
		{ "AC scan of two components", sos({ 1, 2 }, 1, 5, 0x00), JPEG_ERR_SPECTRAL },
		{ "start above end", sos({ 1 }, 6, 5, 0x00), JPEG_ERR_SPECTRAL },
		{ "end above 63", sos({ 1 }, 1, 64, 0x00), JPEG_ERR_SPECTRAL },
		{ "refinement from bit 2 to 0", sos({ 1, 2, 3 }, 0, 0, 0x20), JPEG_ERR_APPROXIMATION },
		{ "AC first", sos({ 2 }, 1, 63, 0x00), JPEG_OK },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(decode_all(cat({ head, c.scan, ZEROS, EOI })).status, c.status) << c.name;
	}
}

TEST(JpgdIdct, DcOnlyBlocksTakeTheShortcut) {
	int16_t coefs[64] = {};
	uint8_t out[64];
	// A DC-only block is flat at DC / 8 + 128, clamped to a byte: -1024 gives 0 and 1016 gives
	// 255, the two ends of the range, while 2000 would give 378 and saturates.
	const int cases[][2] = { { 0, 128 }, { -1024, 0 }, { 1016, 255 }, { 2000, 255 }, { -2000, 0 } };
	for (const auto &c : cases) {
		coefs[0] = int16_t(c[0]);
		for (bool simd : { false, true }) {
			inverse_dct(coefs, out, 1, simd);
			EXPECT_EQ(out[0], c[1]);
			EXPECT_EQ(out[63], c[1]);
		}
		// The full scalar transform of a DC-only block agrees with the shortcut.
		uint8_t full[64];
		// Passing 2 instead of 1 keeps the shortcut from being taken, although only the first
		// coefficient is nonzero.
		idct_scalar(coefs, full, 2);
		// The comparison is limited to DC values whose result fits a byte without clamping.
		if (c[0] >= -1024 && c[0] <= 1016) {
			EXPECT_EQ(memcmp(full, out, 64), 0) << c[0];
		}
	}
}

// The exact inverse transform of a block, sample (x, y), level-shifted but not clamped.
double exact_sample(const int16_t *p_coefs, int p_x, int p_y) {
	// Coefficients are in row order, not zigzag, with v as the vertical frequency. For DC alone
	// the two factors of 1/sqrt(2) make 1/2, so 1016 gives 1016 / 2 / 4 + 128 = 255.
	double sum = 0;
	for (int v = 0; v < 8; v++) {
		for (int u = 0; u < 8; u++) {
			double cu = u ? 1 : M_SQRT1_2, cv = v ? 1 : M_SQRT1_2;
			sum += cu * cv * p_coefs[v * 8 + u] * cos((2 * p_x + 1) * u * M_PI / 16) * cos((2 * p_y + 1) * v * M_PI / 16);
		}
	}
	return sum / 4 + 128;
}

// Both forms stay within their rounding of the exact transform, and saturate.
TEST(JpgdIdct, BothFormsFollowTheExactTransform) {
	uint32_t seed = 12345;
	int worst_scalar = 0, worst_simd = 0;
	for (int round = 0; round < 300; round++) {
		int16_t coefs[64];
		for (int i = 0; i < 64; i++) {
			// A fixed seed and unsigned wraparound give the same blocks on every run, so a failure
			// can be reproduced.
			seed = seed * 1103515245u + 12345u;
			// DC spans -1024 to 1023. Every third round has AC values of up to 300 in size, the
			// others of up to 60, so both strongly clamped and mostly unclamped blocks are
			// covered.
			int range = i == 0 ? 1024 : (round % 3 == 0 ? 300 : 60);
			coefs[i] = int16_t(int((seed >> 8) % uint32_t(2 * range)) - range);
		}
		uint8_t scalar[64], simd[64];
		idct_scalar(coefs, scalar, 64);
		idct_sse2(coefs, simd);
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < 8; x++) {
				int exact = int(lround(exact_sample(coefs, x, y)));
				// The transforms return bytes, so the exact value is clamped as well; otherwise
				// saturated samples would count as errors.
				exact = exact < 0 ? 0 : (exact > 255 ? 255 : exact);
				worst_scalar = std::max(worst_scalar, std::abs(exact - scalar[y * 8 + x]));
				worst_simd = std::max(worst_simd, std::abs(exact - simd[y * 8 + x]));
			}
		}
	}
	EXPECT_LE(worst_scalar, 1);
	EXPECT_LE(worst_simd, 2);
}

// Blocks of the largest 16-bit coefficients: the scalar form's sums pass 32 bits, and every
// sample far outside 0..255 must still come out as 0 or 255 (with 32-bit sums they wrapped).
TEST(JpgdIdct, ScalarFormSaturatesExtremeBlocks) {
	uint32_t seed = 99;
	int checked = 0;
	for (int round = 0; round < 40; round++) {
		int16_t coefs[64];
		for (int i = 0; i < 64; i++) {
			seed = seed * 1103515245u + 12345u;
			const int checker = (((i >> 3) + (i & 7)) & 1) ? -32768 : 32767;
			// The rounds cycle through four patterns: all maximum, all minimum, a checkerboard of
			// both extremes, and random values over the whole 16-bit range.
			const int values[4] = { 32767, -32768, checker, int((seed >> 8) % 65536u) - 32768 };
			coefs[i] = int16_t(values[round % 4]);
		}
		uint8_t out[64];
		idct_scalar(coefs, out, 64);
		for (int i = 0; i < 64; i++) {
			const double e = exact_sample(coefs, i & 7, i >> 3);
			if (e > -1000 && e < 1255) {
				continue; // near the range, the fixed-point error of such sums may show
			}
			checked++;
			ASSERT_EQ(out[i], e < 0 ? 0 : 255) << "round " << round << " sample " << i;
		}
	}
	// Of the 40 * 64 = 2560 samples, more than 1000 must lie outside the skipped band, so the test
	// cannot pass by skipping nearly everything.
	EXPECT_GT(checked, 1000);
}

// The decoder against libjpeg-turbo's djpeg on the same files, in every layout.
TEST(JpgdOracle, DecodesMatchDjpeg) {
	if (!jpeg_oracle::available()) {
		GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are not installed";
	}
	// Neither 67 nor 45 is a multiple of 8, so the last blocks on the right and at the bottom are
	// only partly visible in every layout.
	const Bytes ppm = jpeg_oracle::picture_ppm(67, 45);
	// The text of a cjpeg scan script with the lines "0: 0 63 0 0;", "1: 0 63 0 0;" and "2: 0 63 0
	// 0;": one full sequential scan per component instead of a single interleaved one.
	const Bytes non_interleaved = { '0', ':', ' ', '0', ' ', '6', '3', ' ', '0', ' ', '0', ';', '\n', '1', ':', ' ', '0', ' ', '6', '3', ' ', '0', ' ', '0', ';', '\n', '2', ':', ' ', '0', ' ', '6', '3', ' ', '0', ' ', '0', ';', '\n' };
	// Has to be a writable array, because mkstemp replaces the X characters in place and the
	// resulting name is used afterwards.
	char scans_path[] = "/tmp/zarvo_jpeg_scans_XXXXXX";
	int fd = mkstemp(scans_path);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(write(fd, non_interleaved.data(), non_interleaved.size()), ssize_t(non_interleaved.size()));
	close(fd);
	const std::string scans = std::string("-sample 2x2 -scans ") + scans_path;
	const char *options[] = { "-grayscale", "-sample 1x1", "-sample 2x1", "-sample 1x2", "-sample 2x2", "-progressive", "-progressive -sample 1x1",
		"-progressive -grayscale", "-restart 1", "-progressive -restart 1", "-sample 2x1 -restart 1", scans.c_str() };
	for (const char *opt : options) {
		const Bytes jpg = jpeg_oracle::cjpeg(std::string("-quality 90 ") + opt, ppm);
		ASSERT_FALSE(jpg.empty()) << opt;
		const jpeg_oracle::Pnm ref = jpeg_oracle::djpeg("", jpg);
		// By default djpeg smooths subsampled chroma, while -nosmooth repeats it, so the second
		// reference belongs to FLAG_BOX_CHROMA.
		const jpeg_oracle::Pnm box_ref = jpeg_oracle::djpeg("-nosmooth", jpg);
		for (uint32_t flags : { 0u, uint32_t(FLAG_NO_SIMD) }) {
			Decoded d = decode_all(jpg, flags);
			ASSERT_EQ(d.status, JPEG_OK) << opt;
			EXPECT_EQ(d.width, ref.width);
			EXPECT_EQ(d.components, ref.channels);
			// Two correct decoders may round the inverse transform and the colour conversion
			// differently, hence a tolerance of 4 instead of equality.
			EXPECT_LE(jpeg_oracle::max_difference(d.pixels, ref.pixels), 4) << opt << " flags " << flags;
		}
		Decoded box = decode_all(jpg, FLAG_BOX_CHROMA);
		EXPECT_LE(jpeg_oracle::max_difference(box.pixels, box_ref.pixels), 4) << opt << " box";
	}
	// The last option makes cjpeg read the script, so the file must exist until the loop has
	// finished.
	unlink(scans_path);

	// Uniform grey comes out exactly, whatever the layout.
	const Bytes flat = jpeg_oracle::picture_ppm(33, 17, true);
	for (const char *opt : { "-sample 2x2", "-sample 1x1", "-progressive", "-grayscale" }) {
		Decoded d = decode_all(jpeg_oracle::cjpeg(opt, flat));
		ASSERT_EQ(d.status, JPEG_OK);
		// The expected vector takes its length from the result, so one check serves both 1 and 3
		// bytes a pixel.
		EXPECT_EQ(d.pixels, Bytes(d.pixels.size(), 128)) << opt;
	}
}

// The line output keeps its bits: the pixels of the stored 17 x 13 files, every layout,
// interpolated and repeated chroma, as the decoder first gave them.
TEST(JpgdLines, StoredFilesKeepTheirPixels) {
	struct Case {
		const char *file;
		uint32_t flags;
		uint64_t digest;
	};
	// Digests allow no tolerance: a change of one unit in one sample fails a row. The
	// progressive.jpg row has the same digest as h2v2.jpg without flags, so both files must decode
	// to identical pixels.
	const Case cases[] = {
		{ "grey_17x13.jpg", 0, 0x21bc8416f65cb440ull },
		{ "h1v1.jpg", 0, 0xbff106323723a7e5ull },
		{ "h1v2.jpg", 0, 0x2cfad1d1d747ed8cull },
		{ "h1v2.jpg", FLAG_BOX_CHROMA, 0x53fb93faaed69ec6ull },
		{ "h2v1.jpg", 0, 0xb6db1da0024bbe41ull },
		{ "h2v1.jpg", FLAG_BOX_CHROMA, 0xedfdc74105c24675ull },
		{ "h2v2.jpg", 0, 0xe74c6fe4a6b36ef0ull },
		{ "h2v2.jpg", FLAG_BOX_CHROMA, 0x4dcbd5bfd47042afull },
		{ "progressive.jpg", 0, 0xe74c6fe4a6b36ef0ull },
	};
	for (const Case &c : cases) {
		const std::string path = std::string(ZARVO_JPEG_CORPUS "/") + c.file;
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr) << path;
		Bytes data;
		// The character is kept as an int so that a 0xFF byte, common in JPEG data, is not
		// mistaken for EOF.
		for (int ch; (ch = fgetc(f)) != EOF;) {
			data.push_back(uint8_t(ch));
		}
		fclose(f);
		const Decoded d = decode_all(data, c.flags);
		ASSERT_EQ(d.status, JPEG_OK) << c.file;
		uint64_t h = 1469598103934665603ull; // FNV-1a over the pixel bytes
		for (uint8_t b : d.pixels) {
			h = (h ^ b) * 1099511628211ull;
		}
		EXPECT_EQ(h, c.digest) << c.file << " flags " << c.flags;
	}
}

// Horizontally, the first and last columns of an even width have only their own chroma
// sample to mix with (the neighbour is clamped), so they equal the repeated form there.
TEST(JpgdLines, EdgeColumnsOfAnEvenWidthTakeTheirOwnChroma) {
	if (!jpeg_oracle::available()) {
		GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are not installed";
	}
	// With 2x1 sampling an MCU is 16 pixels wide: 2 leaves a single visible chroma sample, 16
	// fills one MCU exactly, and 18 and 66 put the last two columns in a new MCU. Chroma is halved
	// only horizontally, so every row can be compared.
	for (int width : { 2, 16, 18, 66 }) {
		const Bytes jpg = jpeg_oracle::cjpeg("-quality 90 -sample 2x1", jpeg_oracle::picture_ppm(width, 9));
		const Decoded filtered = decode_all(jpg), box = decode_all(jpg, FLAG_BOX_CHROMA);
		ASSERT_EQ(filtered.status, JPEG_OK);
		ASSERT_EQ(box.status, JPEG_OK);
		for (int y = 0; y < filtered.height; y++) {
			for (int x : { 0, width - 1 }) {
				for (int ch = 0; ch < 3; ch++) {
					const size_t i = (size_t(y) * width + x) * 3 + ch;
					EXPECT_EQ(filtered.pixels[i], box.pixels[i]) << "width " << width << " x " << x << " y " << y;
				}
			}
		}
	}
}

// Every prefix of a file ends in a status or a complete image, never in a crash.
TEST(JpgdOracle, TruncatedFilesFailCleanly) {
	if (!jpeg_oracle::available()) {
		GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
	}
	const Bytes ppm = jpeg_oracle::picture_ppm(40, 24);
	for (const char *opt : { "-sample 2x2", "-progressive", "-restart 1 -sample 1x2" }) {
		const Bytes jpg = jpeg_oracle::cjpeg(opt, ppm);
		ASSERT_FALSE(jpg.empty());
		// Starts with the empty prefix and advances 7 bytes at a time; the complete file is not
		// among the lengths tried.
		for (size_t len = 0; len < jpg.size(); len += 7) {
			// A copy of exactly len bytes, so that a read past it is a read past the heap block.
			Bytes part(jpg.begin(), jpg.begin() + long(len));
			Decoded d = decode_all(part);
			// A shortened file may still decode with JPEG_OK, but then all 40 * 24 * 3 = 2880
			// bytes must have been delivered.
			if (d.status == JPEG_OK) {
				EXPECT_EQ(d.pixels.size(), size_t(40 * 24 * 3));
			}
		}
	}
}
