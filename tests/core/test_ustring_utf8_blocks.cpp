#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/print_string.h"
#include "core/ustring.h"
#include "core/ustring_utf8.h"

// The block paths of the UTF-8 conversions (sixteen plain bytes or characters at a time)
// against the plain paths: the same result, the same string left behind and the same
// printed lines, for every kind of sequence at every offset around the block edges.

namespace {

std::string bytes_of(const ByteString &p_bytes) {
	return std::string(p_bytes.get_data(), size_t(p_bytes.length()));
}

std::vector<CharType> codes_of(const String &p_str) {
	return std::vector<CharType>(p_str.c_str(), p_str.c_str() + p_str.length());
}

class DecoderLines {
	PrintHandlerEntry entry;

	static void handler(void *p_userdata, const String &p_string, bool) {
		static_cast<DecoderLines *>(p_userdata)->lines.push_back(bytes_of(ustring_utf8::encode(p_string, false)));
	}

public:
	std::vector<std::string> lines;

	DecoderLines() {
		entry.printfunc = handler;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~DecoderLines() { remove_print_handler(&entry); }
};

struct Decoded {
	bool failed = false;
	std::vector<CharType> codes;
	bool null_buffer = false;
	std::vector<std::string> lines;
};

Decoded decode(const std::string &p_text, int p_offset, bool p_sized, bool p_keep_prefix, bool p_blocks) {
	// The text is placed p_offset bytes into its buffer so every alignment is seen.
	std::string buffer(size_t(p_offset), 'z');
	buffer += p_text;
	Decoded d;
	DecoderLines printed;
	String s = "old";
	d.failed = ustring_utf8::parse(s, buffer.c_str() + p_offset, p_sized ? int(p_text.size()) : -1, p_keep_prefix, p_blocks);
	d.codes = codes_of(s);
	d.null_buffer = s.ptr() == nullptr;
	d.lines = printed.lines;
	return d;
}

std::string ascii_run(size_t p_len, size_t p_seed) {
	std::string run;
	for (size_t i = 0; i < p_len; i++) {
		run += char(0x20 + (i * 7 + p_seed) % 0x5F);
	}
	return run;
}

const std::vector<std::string> &sequences() {
	static const std::vector<std::string> list = {
		std::string("\xC3\xA9"), // two bytes
		std::string("\xE2\x82\xAC"), // three
		std::string("\xF4\x8F\xBF\xBF"), // four
		std::string("\xF8\x88\x80\x80\x80"), // five
		std::string("\xFD\xBF\xBF\xBF\xBF\xBF"), // six
		std::string("\xC0\x80"), // overlong two
		std::string("\xC1\xBF"),
		std::string("\xE0\x80\x80"), // overlong three
		std::string("\xE0\x81\x80"), // a longer overlong, let through
		std::string("\xF0\x80\x80\x80"), // overlong four
		std::string("\xED\xA0\x80"), // surrogate
		std::string("\xED\xBF\xBF"),
		std::string("\xE2\x28\xA1"), // bad continuation
		std::string("\x80"), // lone continuation
		std::string("\xBF\xBF"),
		std::string("\xFE"),
		std::string("\xFF"),
		std::string("\xC3"), // cut short
		std::string("\xF0\x9F\x98"),
		std::string("\xEF\xBB\xBF"), // a BOM, skipped only at the start
		std::string("\r\n"),
		std::string("\r"),
		std::string("\x7F"),
		std::string("\x01"),
		std::string(1, '\0'), // NUL ends the text
		std::string("a\0b", 3),
	};
	return list;
}

void expect_same_decoding(const std::string &p_text) {
	for (int offset : { 0, 1, 7, 15 }) {
		for (bool sized : { true, false }) {
			for (bool keep : { false, true }) {
				const Decoded plain = decode(p_text, offset, sized, keep, false);
				const Decoded blocks = decode(p_text, offset, sized, keep, true);
				const std::string where = "text of " + std::to_string(p_text.size()) + " bytes, offset " + std::to_string(offset) + (sized ? ", sized" : ", NUL-terminated") + (keep ? ", prefix" : "");
				ASSERT_EQ(blocks.failed, plain.failed) << where;
				ASSERT_EQ(blocks.codes, plain.codes) << where;
				ASSERT_EQ(blocks.null_buffer, plain.null_buffer) << where;
				ASSERT_EQ(blocks.lines, plain.lines) << where;
			}
		}
	}
}

} // namespace

TEST(StringUtf8BlocksTest, DecodingMatchesThePlainPathAroundBlockEdges) {
	for (const std::string &seq : sequences()) {
		for (int repeat : { 1, 9 }) {
			std::string middle;
			for (int r = 0; r < repeat; r++) {
				middle += seq;
			}
			for (size_t before = 0; before <= 35; before++) {
				for (size_t after : { size_t(0), size_t(1), size_t(2), size_t(14), size_t(15), size_t(16), size_t(17), size_t(31), size_t(33) }) {
					expect_same_decoding(ascii_run(before, before) + middle + ascii_run(after, after));
					if (HasFatalFailure()) {
						return;
					}
				}
			}
		}
	}
}

TEST(StringUtf8BlocksTest, DecodingMatchesThePlainPathOnMixedTexts) {
	// Texts of random pieces: plain runs of every length up to three blocks and the
	// sequences above, valid and not.
	uint32_t state = 12345;
	auto next = [&state]() {
		state = state * 1664525u + 1013904223u;
		return state >> 8;
	};
	const std::vector<std::string> &seqs = sequences();
	for (int t = 0; t < 3000; t++) {
		std::string text = next() % 4 == 0 ? std::string("\xEF\xBB\xBF") : std::string();
		const int pieces = 1 + int(next() % 8);
		for (int k = 0; k < pieces; k++) {
			if (next() % 3) {
				text += ascii_run(next() % 49, next());
			} else {
				// Mostly well-formed ones, so that many texts decode whole.
				const size_t pick = next() % 8 < 6 ? next() % 5 : next() % seqs.size();
				text += seqs[pick];
			}
		}
		expect_same_decoding(text);
		if (HasFatalFailure()) {
			return;
		}
	}
}

TEST(StringUtf8BlocksTest, LongPlainAndMixedTextsDecodeAndEncodeAlike) {
	std::string plain = ascii_run(100000, 3);
	std::string mixed;
	while (mixed.size() < 100000) {
		mixed += "void fragment() { COLOR = vec4(1.0); } // d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n";
	}
	for (const std::string *text : { &plain, &mixed }) {
		expect_same_decoding(*text);
		String s;
		ASSERT_FALSE(s.parse_utf8(text->c_str(), int(text->size())));
		EXPECT_EQ(bytes_of(ustring_utf8::encode(s, true)), *text);
		EXPECT_EQ(bytes_of(ustring_utf8::encode(s, false)), *text);
	}
}

TEST(StringUtf8BlocksTest, EncodingMatchesThePlainPathAroundBlockEdges) {
	// Every threshold of the byte count on both sides, negative characters (which have
	// no encoding and are dropped), surrogates, CR and NUL kept inside the string.
	const CharType specials[] = { 0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xDFFF, 0xFEFF, 0xFFFF, 0x10000, 0x10FFFF,
		0x1FFFFF, 0x200000, 0x3FFFFFF, 0x4000000, 0x7FFFFFFF, -1, -0x80, INT32_MIN, '\r', 0 };
	for (const CharType special : specials) {
		for (int repeat : { 1, 5, 17 }) {
			for (int before = 0; before <= 35; before++) {
				for (int after : { 0, 1, 2, 14, 15, 16, 17, 31, 33 }) {
					String s;
					ASSERT_EQ(s.resize(before + repeat + after + 1), OK);
					CharType *w = s.ptrw();
					int n = 0;
					for (int i = 0; i < before; i++) {
						w[n++] = CharType(0x20 + (i * 7) % 0x5F);
					}
					for (int i = 0; i < repeat; i++) {
						w[n++] = special;
					}
					for (int i = 0; i < after; i++) {
						w[n++] = CharType(0x21 + (i * 5) % 0x5E);
					}
					w[n] = 0;
					const ByteString plain = ustring_utf8::encode(s, false);
					const ByteString blocks = ustring_utf8::encode(s, true);
					ASSERT_EQ(bytes_of(blocks), bytes_of(plain)) << std::hex << special << std::dec << " x" << repeat << " after " << before << ", then " << after;
				}
			}
		}
	}
}

namespace {

// Encodes p_string both ways and expects the same bytes, and an empty result to be the
// same null buffer.
void expect_same_encoding(const String &p_string, const std::string &p_where) {
	const ByteString plain = ustring_utf8::encode(p_string, false);
	const ByteString blocks = ustring_utf8::encode(p_string, true);
	ASSERT_EQ(bytes_of(blocks), bytes_of(plain)) << p_where;
	ASSERT_EQ(blocks.ptr() == nullptr, plain.ptr() == nullptr) << p_where;
	if (plain.ptr()) {
		ASSERT_EQ(blocks.get_data()[blocks.length()], '\0') << p_where;
	}
}

String string_of(const std::vector<CharType> &p_codes) {
	String s;
	if (p_codes.empty()) {
		return s;
	}
	EXPECT_EQ(s.resize(int(p_codes.size()) + 1), OK);
	CharType *w = s.ptrw();
	for (size_t i = 0; i < p_codes.size(); i++) {
		w[i] = p_codes[i];
	}
	w[p_codes.size()] = 0;
	return s;
}

} // namespace

TEST(StringUtf8BlocksTest, DenseTwoByteTextsDecodeAlikeWithAFaultAnywhere) {
	// Two-byte sequences back to back, so that leads fall in every lane of a block and
	// their continuation bytes across block edges, with one faulty or longer sequence at
	// each place among them.
	const std::vector<std::string> faults = {
		"", // none
		"\x80", // continuation with no lead
		"\xC3", // lead without continuation
		"\xC3"
		"A", // lead before a plain byte
		"\xC0\x80",
		"\xC1\xBF",
		"\xDF\xBF", // the highest two-byte form
		"\xC2\x80", // the lowest
		"\xE2\x82\xAC",
		"\xF0\x9F\x98\x80",
		"\xFF",
		std::string(1, '\0'),
		"\xEF\xBB\xBF",
	};
	for (const std::string &fault : faults) {
		for (size_t lead_in = 0; lead_in <= 3; lead_in++) {
			for (size_t at = 0; at <= 40; at++) {
				std::string text = ascii_run(lead_in, at);
				for (size_t k = 0; k < 24; k++) {
					if (k * 2 == at || (k * 2 + 1 == at && fault.empty())) {
						text += fault;
					}
					text += k % 3 ? "\xC3\xA9" : "\xD0\x96";
				}
				expect_same_decoding(text);
				if (HasFatalFailure()) {
					return;
				}
			}
		}
	}
}

TEST(StringUtf8BlocksTest, LongTextsWithALateFaultDecodeAlike) {
	// A long valid text, decoded in one pass until a fault near its end sends it back to
	// the two passes: the same result, prefix and lines.
	std::string body;
	while (body.size() < 5000) {
		body += "uniform vec4 tint; // d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC\n";
	}
	for (const std::string &seq : sequences()) {
		for (size_t tail : { size_t(0), size_t(1), size_t(16), size_t(40) }) {
			expect_same_decoding(body + seq + ascii_run(tail, tail));
			if (HasFatalFailure()) {
				return;
			}
		}
	}
}

TEST(StringUtf8BlocksTest, EncodingMatchesThePlainPathOnLongRunsAndMixedTexts) {
	// Long runs of wide characters after plain text of every size overrun the first guess
	// of the output size at different places.
	const CharType wide[] = { 0xE9, 0x7FF, 0x4E2D, 0xFFFF, 0x1F600, 0x3FFFFFF, 0x7FFFFFFF, -1 };
	for (const CharType c : wide) {
		for (int before : { 0, 1, 15, 16, 17, 100, 1000, 5000 }) {
			for (int repeat : { 50, 100, 1000, 3000 }) {
				std::vector<CharType> codes;
				for (int i = 0; i < before; i++) {
					codes.push_back(CharType(0x20 + (i * 7) % 0x5F));
				}
				codes.insert(codes.end(), size_t(repeat), c);
				for (int i = 0; i < 7; i++) {
					codes.push_back(CharType('a' + i));
				}
				expect_same_encoding(string_of(codes), std::to_string(c) + " x" + std::to_string(repeat) + " after " + std::to_string(before));
				if (HasFatalFailure()) {
					return;
				}
			}
		}
	}
	// Random texts of plain characters with every kind of wider one, negative ones and
	// NUL among them, in runs and alone.
	const CharType kinds[] = { 0, '\r', 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0xD800, 0xFFFF, 0x10000, 0x10FFFF, 0x200000, 0x4000000, 0x7FFFFFFF, -1, INT32_MIN };
	uint32_t state = 777;
	auto next = [&state]() {
		state = state * 1664525u + 1013904223u;
		return state >> 8;
	};
	for (int t = 0; t < 2000; t++) {
		std::vector<CharType> codes;
		const int pieces = 1 + int(next() % 10);
		for (int k = 0; k < pieces; k++) {
			const uint32_t r = next();
			if (r % 3 == 0) {
				const int run = int(next() % 40);
				for (int i = 0; i < run; i++) {
					codes.push_back(CharType(0x20 + next() % 0x5F));
				}
			} else {
				const CharType c = r % 3 == 1 ? CharType(0xC0 + next() % 0x700) : kinds[next() % (sizeof(kinds) / sizeof(kinds[0]))];
				codes.insert(codes.end(), size_t(1 + next() % (next() % 4 == 0 ? 40 : 3)), c);
			}
		}
		expect_same_encoding(string_of(codes), "random text " + std::to_string(t));
		if (HasFatalFailure()) {
			return;
		}
	}
	// Only negative characters encode to nothing, the same null buffer either way.
	expect_same_encoding(string_of(std::vector<CharType>(40, -5)), "negative only");
}
