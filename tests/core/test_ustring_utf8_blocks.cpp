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
