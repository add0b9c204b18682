#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "core/variant.h"
#include "core/variant_parser.h"

// The scanner reads a stream's window of read-ahead bytes in bulk where it can. Whatever
// the window's size, and wherever its ends fall, the tokens, texts, errors and line counts
// must be those of the same bytes read one call per character.

namespace {

std::string str(const String &p_text) {
	return std::string(p_text.utf8().get_data());
}

// Bytes handed out one per call, with no window.
struct CallStream : public VariantParser::Stream {
	std::string bytes;
	size_t pos = 0;
	bool eof = false;

	CharType get_char() override {
		if (pos >= bytes.size()) {
			eof = true;
			return 0;
		}
		return CharType((uint8_t)bytes[pos++]);
	}
	bool is_utf8() const override { return true; }
	bool is_eof() const override { return eof; }

	explicit CallStream(const std::string &p_bytes) :
			bytes(p_bytes) {}
};

// The same bytes in windows of a few bytes each, refilled as a block-reading file does.
struct WindowStream : public VariantParser::Stream {
	std::string bytes;
	size_t next_block = 0;
	size_t block_size;
	std::vector<uint8_t> block;
	bool eof = false;

	CharType get_char() override {
		if (window_pos == window_end) {
			if (next_block >= bytes.size()) {
				window_pos = window_end = nullptr;
				eof = true;
				return 0;
			}
			const size_t count = std::min(block_size, bytes.size() - next_block);
			block.assign(bytes.begin() + next_block, bytes.begin() + next_block + count);
			next_block += count;
			window_pos = block.data();
			window_end = block.data() + count;
		}
		return *window_pos++;
	}
	bool is_utf8() const override { return true; }
	bool is_eof() const override { return eof; }

	WindowStream(const std::string &p_bytes, size_t p_block_size) :
			bytes(p_bytes), block_size(p_block_size) {}
};

// A value as text with its type.
std::string shown(const Variant &p_value) {
	return std::to_string(int(p_value.get_type())) + ":" + str(String(p_value));
}

// The same, telling every double apart by its bits.
std::string exact(const Variant &p_value) {
	if (p_value.get_type() == Variant::REAL) {
		const double d = p_value;
		uint64_t bits;
		memcpy(&bits, &d, sizeof(bits));
		return std::to_string(int(p_value.get_type())) + ":" + std::to_string(bits);
	}
	return shown(p_value);
}

// A value as its text alone.
std::string plain(const Variant &p_value) {
	return str(String(p_value));
}

typedef std::string (*ValueText)(const Variant &);

// Everything a run of the scanner shows, as text.
std::string tokens_of(VariantParser::Stream *p_stream, ValueText p_show = shown, int p_max_tokens = 200) {
	std::string out;
	int line = 1;
	for (int i = 0; i < p_max_tokens; i++) {
		VariantParser::Token token;
		String err_text;
		const Error err = VariantParser::get_token(p_stream, token, line, err_text);
		out += std::to_string(int(token.type)) + ":" + p_show(token.value) + "@" + std::to_string(line);
		if (err != OK) {
			return out + " error " + std::to_string(int(err)) + " " + str(err_text);
		}
		if (token.type == VariantParser::TOKEN_EOF) {
			return out;
		}
		out += " | ";
	}
	return out;
}

// The same for the line reader of the file formats, with one Tag kept across lines.
std::string lines_of(VariantParser::Stream *p_stream, ValueText p_show = plain, int p_max_lines = 100) {
	std::string out;
	int line = 1;
	VariantParser::Tag tag;
	for (int i = 0; i < p_max_lines; i++) {
		String key;
		Variant value;
		String err_text;
		const Error err = VariantParser::parse_tag_or_assignment(p_stream, line, err_text, tag, key, value);
		if (err != OK) {
			return out + "end " + std::to_string(int(err)) + " " + str(err_text) + " @" + std::to_string(line);
		}
		if (key.empty()) {
			out += "[" + str(tag.name);
			for (const Map<String, Variant>::Element *e = tag.fields.front(); e; e = e->next()) {
				out += " " + str(e->key()) + "=" + p_show(e->value());
			}
			out += "]";
		} else {
			out += str(key) + "=" + p_show(value);
		}
		out += " @" + std::to_string(line) + "\n";
	}
	return out;
}

const char *const window_inputs[] = {
	"[node name=\"Node1\" type=\"Kind\" parent=\"A/B\"]\ncount = 1\nlabel = \"some text\"\n",
	"\"plain\" \"with \\\"escapes\\\" and \\n\\t\" \"\\u20ac\" \"\\u0000gone\"",
	"\"two\nlines\ninside\" after",
	"\"caf\xC3\xA9\" \"\xC3\xA9t\xC3\xA9\" \"ab\xC3\xA9\\ncd\"",
	// A byte order mark is dropped only at the start of a run, never after ASCII.
	"\"\xEF\xBB\xBFstart\" \"ab\xEF\xBB\xBF\" \"x\\n\xEF\xBB\xBFy\"",
	// Bytes that are not UTF-8 are kept one character each, after plain ASCII too.
	"\"ab\xFF" "cd\" \"\xFE\"",
	"name_1 _x Vector2 ( 1.5, -2 ) a;comment\nb",
	"\"never closed",
	"\"ends in escape\\",
	"ident",
	"[a x=1 y=2 z=3]\n[b y=5]\n[c]\n[d w=\"q\" x=[1, 2]]\n",
	"[a x=1 y=2]\n[b w=1 q=\n",
	"key = \"value\"\n\"quoted key\" = 3\n= 4\n",
};

} // namespace

TEST(VariantParserWindowTest, WindowedStreamsScanAsCallsDo) {
	std::vector<std::string> inputs(std::begin(window_inputs), std::end(window_inputs));
	// A 0 byte right after a name is taken as the name's end, as it is from a file.
	inputs.push_back(std::string("abc\0def ghi", 11));
	inputs.push_back(std::string("\"a\0b\" c", 7));
	// Texts longer than the inline buffers and than any window.
	inputs.push_back("\"" + std::string(300, 'x') + "\" " + std::string(100, 'n') + " \"" + std::string(70, 'y') + "\xC3\xA9\"");

	for (const std::string &input : inputs) {
		CallStream calls(input);
		const std::string expected = tokens_of(&calls);
		CallStream call_lines(input);
		const std::string expected_lines = lines_of(&call_lines);
		for (size_t block : { size_t(1), size_t(2), size_t(3), size_t(5), size_t(8), size_t(4096) }) {
			WindowStream windowed(input, block);
			EXPECT_EQ(tokens_of(&windowed), expected) << "input: " << input << " block: " << block;
			WindowStream windowed_lines(input, block);
			EXPECT_EQ(lines_of(&windowed_lines), expected_lines) << "input: " << input << " block: " << block;
		}
	}
}

TEST(VariantParserWindowTest, KnownResultsThroughAWindow) {
	// The comparison above holds only if the reference is right: pin a few results.
	WindowStream s1("\"ab\xEF\xBB\xBF\" \"\xEF\xBB\xBF" "cd\" \"ab\xFF\" abc", 2);
	int line = 1;
	VariantParser::Token token;
	String err;
	ASSERT_EQ(VariantParser::get_token(&s1, token, line, err), OK);
	EXPECT_EQ(String(token.value), String("ab") + String::chr(0xFEFF));
	ASSERT_EQ(VariantParser::get_token(&s1, token, line, err), OK);
	EXPECT_EQ(String(token.value), String("cd"));
	ASSERT_EQ(VariantParser::get_token(&s1, token, line, err), OK);
	EXPECT_EQ(String(token.value), String("ab") + String::chr(0xFF));
	ASSERT_EQ(VariantParser::get_token(&s1, token, line, err), OK);
	EXPECT_EQ(token.type, VariantParser::TOKEN_IDENTIFIER);
	EXPECT_EQ(String(token.value), String("abc"));
	EXPECT_EQ(line, 1);

	WindowStream s2("\"a\nb\nc\" d", 3);
	line = 1;
	ASSERT_EQ(VariantParser::get_token(&s2, token, line, err), OK);
	EXPECT_EQ(String(token.value), String("a\nb\nc"));
	EXPECT_EQ(line, 3);
}

TEST(VariantParserWindowTest, TagFieldsHoldOnlyTheLastTagsFields) {
	// One Tag kept across tags, as the file readers keep it, ends up as a fresh one would.
	struct Case {
		const char *first;
		const char *second;
		Error second_err;
		const char *fields; // of the second tag
	} cases[] = {
		{ "[a x=1 y=2 z=3]", "[b y=5]", OK, "y=5" },
		{ "[a x=1]", "[b z=1 a=2 x=3]", OK, "a=2 x=3 z=1" },
		{ "[a x=1 y=2]", "[b]", OK, "" },
		{ "[a x=1 y=2]", "[b y=1 y=7]", OK, "y=7" },
		{ "[a x=1 y=2 q=4]", "[b w=1 y=", ERR_PARSE_ERROR, "w=1" },
		// Not a tag at all: the fields are left as they were.
		{ "[a x=1]", "x", ERR_PARSE_ERROR, "x=1" },
	};
	for (const Case &c : cases) {
		VariantParser::Tag tag;
		int line = 1;
		String err;
		CallStream first(c.first);
		ASSERT_EQ(VariantParser::parse_tag(&first, line, err, tag), OK) << c.first;
		CallStream second(c.second);
		EXPECT_EQ(VariantParser::parse_tag(&second, line, err, tag), c.second_err) << c.second;
		std::string fields;
		for (const Map<String, Variant>::Element *e = tag.fields.front(); e; e = e->next()) {
			fields += (fields.empty() ? "" : " ") + str(e->key()) + "=" + str(String(e->value()));
		}
		EXPECT_EQ(fields, c.fields) << c.first << " then " << c.second;
		EXPECT_TRUE(tag.fields.validate_tree());
	}

	// Tags with more fields than are tracked by address.
	std::string first = "[a";
	std::string second = "[b";
	for (int i = 0; i < 30; i++) {
		first += " f" + std::to_string(100 + i) + "=1";
		if (i % 3 != 0) {
			second += " f" + std::to_string(100 + i) + "=2";
		}
	}
	second += " g=3]";
	first += "]";
	VariantParser::Tag tag;
	int line = 1;
	String err;
	CallStream s1(first);
	ASSERT_EQ(VariantParser::parse_tag(&s1, line, err, tag), OK);
	ASSERT_EQ(tag.fields.size(), 30);
	CallStream s2(second);
	ASSERT_EQ(VariantParser::parse_tag(&s2, line, err, tag), OK);
	EXPECT_EQ(tag.fields.size(), 21);
	for (int i = 0; i < 30; i++) {
		const String key = String("f") + String::from_int64(100 + i);
		EXPECT_EQ(tag.fields.has(key), i % 3 != 0) << i;
	}
	EXPECT_TRUE(tag.fields.has("g"));
	EXPECT_TRUE(tag.fields.validate_tree());
}

TEST(VariantParserWindowTest, TagsOfOneStreamKeepOnlyTheirOwnFields) {
	// Read from one stream, the keys of later tags share their texts with earlier ones;
	// the fields still come out as each tag alone gives them, in key order.
	const struct {
		const char *text;
		const char *lines;
	} cases[] = {
		{ "[a x=1 y=2]\n[b y=3 x=4]\n[c x=5]\n[d]\n[e x=6 x=7 yy=8 y=9]\n",
				"[a x=1 y=2] @1\n[b x=4 y=3] @2\n[c x=5] @3\n[d] @4\n[e x=7 y=9 yy=8] @5\nend 18  @6" },
		{ "[node name=\"A\" type=\"T\"]\nname = 1\n[node name=\"B\" parent=\".\"]\n[node type=\"T\" name=\"C\" index=2]\n",
				"[node name=A type=T] @1\nname=1 @2\n[node name=B parent=.] @3\n[node index=2 name=C type=T] @4\nend 18  @5" },
	};
	for (const auto &c : cases) {
		CallStream calls(c.text);
		EXPECT_EQ(lines_of(&calls), c.lines) << c.text;
		WindowStream window(c.text, 7);
		EXPECT_EQ(lines_of(&window), c.lines) << c.text;
	}
}

TEST(VariantParserWindowTest, ManyDistinctNamesKeepTheirTexts) {
	// Names share Strings with equal ones met before; distinct names that meet in the same
	// slot must still come out as themselves.
	std::string input;
	std::vector<std::string> names;
	for (int round = 0; round < 3; round++) {
		for (int i = 0; i < 300; i++) {
			const std::string name = "n" + std::to_string(i) + (i % 2 ? "x" : "");
			names.push_back(name);
			input += name + " \"" + name + "\" ";
		}
	}
	WindowStream stream(input, 4096);
	int line = 1;
	String err;
	for (const std::string &name : names) {
		VariantParser::Token token;
		ASSERT_EQ(VariantParser::get_token(&stream, token, line, err), OK);
		ASSERT_EQ(token.type, VariantParser::TOKEN_IDENTIFIER);
		ASSERT_EQ(str(String(token.value)), name);
		ASSERT_EQ(VariantParser::get_token(&stream, token, line, err), OK);
		ASSERT_EQ(token.type, VariantParser::TOKEN_STRING);
		ASSERT_EQ(str(String(token.value)), name);
	}
}

TEST(VariantParserWindowTest, SimpleTagNamesFromFileBytes) {
	// Section names are decoded as UTF-8 up to a 0 byte; names that are not UTF-8 keep
	// their bytes as characters, without the 0s.
	struct Case {
		std::string bytes;
		String name;
	} cases[] = {
		{ "[ caf\xC3\xA9 ]", String::utf8("caf\xC3\xA9") },
		{ std::string("[ab\0cd]", 7), String("ab") },
		{ std::string("[\xFF\0cd]", 7), String::chr(0xFF) + String("cd") },
		{ "[a b]", String("a b") },
	};
	for (const Case &c : cases) {
		for (size_t block : { size_t(1), size_t(3), size_t(4096) }) {
			WindowStream stream(c.bytes, block);
			VariantParser::Tag tag;
			int line = 1;
			String err;
			ASSERT_EQ(VariantParser::parse_tag(&stream, line, err, tag, nullptr, true), OK);
			EXPECT_EQ(tag.name, c.name) << str(tag.name) << " block " << block;
		}
	}
}

// Integer lists are read straight from the window where the text allows it: whatever the
// window's size and wherever it ends, the values, errors and line counts are the scanner's.
namespace {

// One value read from the stream: its error, text, line and the value's own text.
std::string describe_value(VariantParser::Stream *p_stream) {
	Variant value;
	String err_text;
	int line = 1;
	const Error err = VariantParser::parse(p_stream, value, err_text, line);
	String text;
	if (err == OK) {
		VariantTextWriter::write_to_string(value, text);
	}
	return std::to_string(int(err)) + " " + str(err_text) + " @" + std::to_string(line) + " " + str(text);
}

} // namespace

TEST(VariantParserWindowTest, IntegerListsReadAsTheScannerReadsThem) {
	const std::string inputs[] = {
		"PoolIntArray( 1, -2, 2147483648, -2147483649, 4294967297, 007, -0 )",
		"PoolIntArray( 999999999999999999, 1000000000000000000, 99999999999999999999 )",
		"PoolByteArray( 0, 255, 256, -1, 1.5, 2e2, 3 )",
		"PoolByteArray( 1,\n2 ,\n\n  3\t)\nnext",
		"PoolIntArray( 1, ; a comment\n 2 )",
		"PoolIntArray( 1 2 )",
		"PoolIntArray( 1, )",
		"PoolIntArray( -, 1 )",
		"PoolIntArray( 12abc )",
		"PoolIntArray( )",
		"PoolIntArray( 5",
		"PoolIntArray( 5,",
		"PoolByteArray( 7 )",
		"PoolIntArray( -inf )",
	};
	for (const std::string &input : inputs) {
		CallStream call(input);
		const std::string expected = describe_value(&call);
		for (size_t block : { 1, 2, 3, 4, 5, 7, 8, 11, 16, 29, 4096 }) {
			WindowStream windowed(input, block);
			EXPECT_EQ(describe_value(&windowed), expected) << "input: " << input << " block: " << block;
		}
	}

	struct Known {
		const char *input;
		const char *text;
	};
	const Known known[] = {
		{ "PoolIntArray( 1, -2, 2147483648, -2147483649, 007 )", "PoolIntArray( 1, -2, -2147483648, 2147483647, 7 )" },
		{ "PoolByteArray( 0, 255, 256, -1, 300 )", "PoolByteArray( 0, 255, 0, 255, 44 )" },
		{ "PoolIntArray( -2147483648, 2147483647 )", "PoolIntArray( -2147483648, 2147483647 )" },
	};
	for (const Known &k : known) {
		WindowStream windowed(k.input, 4096);
		EXPECT_EQ(describe_value(&windowed), std::string("0  @1 ") + k.text) << k.input;
	}
}

namespace {

// A long number list in the writer's form, "Name( a, b, c )", with p_break put in place
// of the separator after element p_at: the fast paths meet every kind of element, at
// every position relative to the window's ends and to the blocks they read.
std::string long_number_list(const char *p_name, int p_count, int p_at, const char *p_break, bool p_reals) {
	std::string text = std::string(p_name) + "(";
	uint32_t state = 99;
	for (int i = 0; i < p_count; i++) {
		state = state * 1103515245u + 12345u;
		// Mostly short numbers, some of nine to thirteen digits.
		const uint32_t pick = (state >> 16) % 16;
		std::string number;
		if (pick < 13) {
			number = std::to_string((state >> 8) % (pick < 5 ? 10 : pick < 9 ? 100 : pick < 12 ? 256 : 100000));
		} else {
			number = std::to_string(uint64_t(state) * 12345u + (pick == 15 ? 1000000000000ull : 0));
		}
		if (p_reals && pick % 3 == 0) {
			number += "." + std::to_string(state % 1000);
		}
		if (p_reals && pick == 7) {
			number += "e-" + std::to_string(state % 40);
		}
		text += (i == p_at ? std::string(p_break) : std::string(i ? ", " : " ")) + number;
	}
	return text + " )";
}

} // namespace

TEST(VariantParserWindowTest, LongNumberListsReadAsTheScannerReadsThem) {
	const char *const breaks[] = { ", ", ",  ", ",", " , ", ",\n", ",\t", ", -", ",-", ", ,", ", 1.5, ", ", 2e3, ",
		", 12abc, ", ", 1 2, ", "; note\n, ", ", )", ", 0x1F, ", ", inf, ", ", -inf, ", ", nan, ", ", 1e, ", ", 1.e5, ",
		", 18446744073709551616, ", ", 00000000001, ", ", .5, ", ", -.5, ", ", -e5, ", ", 1e+, ", ", 2.5e-3x, ", ", 1.5.5, ",
		", 4E5, ", ", -_a, ", ", 1e--5, ", ", 1e5e5, ", ", 1.25e+05, ", ", 99999999999999999999.5, ", ", 1e400, ", ", 1e-400, ",
		", 0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001, ",
		", 3.,", ", 3.e, ", ", -0, ", ", -0.0, " };
	struct List {
		const char *name;
		bool reals;
	};
	const List lists[] = { { "PoolByteArray", false }, { "PoolIntArray", false }, { "PoolRealArray", true },
		{ "PoolVector3Array", true }, { "PoolIntArray", true } };
	for (const List &list : lists) {
		for (const char *brk : breaks) {
			for (int at : { 0, 1, 5, 13, 40 }) {
				const std::string input = long_number_list(list.name, 60, at, brk, list.reals);
				CallStream call(input);
				const std::string expected = describe_value(&call);
				for (size_t block : { 1, 3, 8, 16, 31, 47, 48, 49, 64, 100, 257, 4096 }) {
					WindowStream windowed(input, block);
					ASSERT_EQ(describe_value(&windowed), expected) << "input: " << input << " block: " << block;
				}
			}
		}
	}
}

// Byte lists in the writer's own form are read 32 bytes at a time. Any element or
// separator of another form (values past 255 or of four digits, signs, reals, missing or
// doubled commas, line breaks, comments, a cut text) must leave the result, error and
// line count the scanner's, wherever it stands against the blocks and the window's ends.
TEST(VariantParserWindowTest, ByteListsInTheWritersFormReadAsTheScannerReadsThem) {
	// The writer's text of p_count bytes of one, two and three digits in random order.
	auto writer_bytes = [](int p_count, std::vector<std::string> &r_elements) {
		uint32_t state = 7;
		r_elements.clear();
		for (int i = 0; i < p_count; i++) {
			state = state * 1103515245u + 12345u;
			const uint32_t pick = (state >> 16) % 3;
			r_elements.push_back(std::to_string((state >> 8) % (pick == 0 ? 10 : pick == 1 ? 100 : 256)));
		}
	};
	auto joined = [](const std::vector<std::string> &p_elements, const std::vector<std::string> &p_separators) {
		std::string text = "PoolByteArray( ";
		for (size_t i = 0; i < p_elements.size(); i++) {
			text += p_elements[i] + (i + 1 < p_elements.size() ? p_separators[i] : std::string());
		}
		return text + " )\nnext";
	};
	std::vector<std::string> elements;
	writer_bytes(150, elements);
	const std::vector<std::string> separators(elements.size(), ", ");

	const char *const odd_elements[] = { "256", "999", "1000", "0000", "000", "00", "007", "-1", "-0", "+1", "1.5", "2e2",
		"0x1F", "12abc", "", "inf", "4294967296", "99999999999999999999" };
	const char *const odd_separators[] = { ",", ",  ", " , ", ",\n", ",\r\n", "\r\n, ", ",\t", " ", "", ", ; note\n",
		",, ", ", , ", ", ) ", " ,\n\n " };
	std::vector<std::string> inputs;
	for (int at : { 0, 1, 6, 7, 8, 9, 10, 31, 32, 33, 75, 148, 149 }) {
		for (const char *odd : odd_elements) {
			std::vector<std::string> changed = elements;
			changed[at] = odd;
			inputs.push_back(joined(changed, separators));
		}
		if (at < 149) {
			for (const char *odd : odd_separators) {
				std::vector<std::string> changed = separators;
				changed[at] = odd;
				inputs.push_back(joined(elements, changed));
			}
		}
	}
	// Cut anywhere: inside an element, after a comma, after its blank.
	const std::string whole = joined(elements, separators);
	for (size_t cut = 15; cut < 200; cut += 7) {
		inputs.push_back(whole.substr(0, cut));
	}
	inputs.push_back(whole.substr(0, whole.size() - 7));
	inputs.push_back(whole);

	for (const std::string &input : inputs) {
		CallStream call(input);
		const std::string expected = describe_value(&call);
		for (size_t block : { 1, 2, 5, 16, 31, 32, 33, 47, 48, 49, 50, 63, 64, 65, 81, 100, 4096 }) {
			WindowStream windowed(input, block);
			ASSERT_EQ(describe_value(&windowed), expected) << "input: " << input << " block: " << block;
		}
	}

	// Known results: every byte value, in many orders and at every offset of the blocks,
	// comes back as written; longer numbers keep their low eight bits.
	PoolByteArray all;
	for (int round = 0; round < 40; round++) {
		for (int v = 0; v < 256; v++) {
			all.push_back(uint8_t((v * (2 * round + 1) + round) & 0xFF));
		}
	}
	String written;
	VariantTextWriter::write_to_string(all, written);
	for (size_t block : { 48, 49, 333, 4096, 1 << 20 }) {
		WindowStream windowed(str(written), block);
		Variant value;
		String err;
		int line = 1;
		ASSERT_EQ(VariantParser::parse(&windowed, value, err, line), OK) << str(err);
		const PoolByteArray read = value;
		ASSERT_EQ(read.size(), all.size()) << "block " << block;
		for (int i = 0; i < all.size(); i++) {
			ASSERT_EQ(read[i], all[i]) << "block " << block << " byte " << i;
		}
	}
	WindowStream wide("PoolByteArray( 1, 255, 256, 999, 1000, 65535, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 )", 4096);
	EXPECT_EQ(describe_value(&wide), "0  @1 PoolByteArray( 1, 255, 0, 231, 232, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 )");
}

// Quoted strings of every length up to past two 16-byte blocks, with each kind of byte
// that ends a plain run (or a line break that does not) at each position, read through
// windows that cut them everywhere.
TEST(VariantParserWindowTest, StringRunsOfEveryLengthScanAsCallsDo) {
	const char *const breaks[] = { "\n", "\\n", "\\\"", "\\u0041", "\xC3\xA9", "\x01", "\x7F", "\t", "\r\n" };
	std::vector<std::string> inputs;
	for (int len = 0; len <= 40; len++) {
		std::string plain;
		for (int i = 0; i < len; i++) {
			plain += char('a' + i % 26);
		}
		inputs.push_back("\"" + plain + "\" next");
		inputs.push_back("\"" + plain); // never closed
		for (const char *brk : breaks) {
			for (int at = 0; at <= len; at += (len > 20 ? 3 : 1)) {
				inputs.push_back("x = \"" + plain.substr(0, at) + brk + plain.substr(at) + "\"\n\"" + plain + "\"\n");
			}
		}
	}
	for (const std::string &input : inputs) {
		CallStream calls(input);
		const std::string expected = tokens_of(&calls);
		for (size_t block : { size_t(1), size_t(7), size_t(16), size_t(17), size_t(31), size_t(33), size_t(4096) }) {
			WindowStream windowed(input, block);
			ASSERT_EQ(tokens_of(&windowed), expected) << "input: " << input << " block: " << block;
		}
	}
}

// Numbers, tag fields and "key = value" lines in their plain forms are read straight from
// the window; every other form, and every form cut by a window's end, goes the long way.
// Both must give the same values (to the bit), types, lines and errors.
TEST(VariantParserWindowTest, PlainNumbersFieldsAndValuesReadAsCallsDo) {
	const char *const numbers[] = { "0", "7", "-0", "-7", "12", "007", "123456789012345678", "-123456789012345678",
		"1234567890123456789", "99999999999999999999", "-9223372036854775808", "9223372036854775807", "0.5", "-0.5",
		"-0.0", "1.", "-1.", "1.5e3", "1e5", "2E5", "-2.5e-3", ".5", "-.5", "-", "--1", "-inf", "-nan", "-x",
		"0.1", "0.3", "3.14159265358979", "2.718281828459045", "123456789012345.6", "1234567890.12345",
		"1.000000000000001", "0.000000000000001", "9007199254740993.0", "1.7976931348623157", "0.1e", "1.2.3",
		"12abc", "4_2", "1,2", "3)", "5]", "-7\n", "8;c\n" };
	const char *const shapes[] = { "%", "x = %\n", "[t a=% b=\"s\"]\n", "[t a=\"s\" b=%]\n", "k=%\nj = \"v\"\n",
		"( %, % )", "[t a = %]" };
	std::vector<std::string> inputs;
	for (const char *number : numbers) {
		for (const char *shape : shapes) {
			std::string input;
			for (const char *c = shape; *c; c++) {
				if (*c == '%') {
					input += number;
				} else {
					input += *c;
				}
			}
			inputs.push_back(input);
		}
	}
	// Tag fields and lines in many spacings, breaks and non-plain forms.
	const char *const others[] = {
		"[node name=\"Node1\" type=\"Kind\" parent=\"A/B\"]\ncount = 1\nspeed = 0.5\nlabel = \"label 1\"\n",
		"[node  name =  \"a\"\ttype=\n\"b\" parent\n=\"c\"]\n",
		"[n a=\"esc\\\"aped\" b=\"caf\xC3\xA9\" c=\"two\nlines\" d=\"\" e=\"x\"]\n",
		"[n a=\"unclosed]\n", "[n a=]\n", "[n =\"x\"]\n", "[n a\"x\"]\n", "[n .a=\"x\"]\n", "[n.a b=\"x\"]\n",
		"[n:a b=\"x\"]\n", "[n a=\"x\" a=\"y\"]\n", "[n a=\"x\";c\n b=\"y\"]\n", "[n _a9=\"x\" B_=\"y\"]\n",
		"[n a=SubResource( 1 ) b=[ 1, \"x\" ] c=\"z\"]\n", "[n a=\"x\"", "k = \"v\"\nk2=\"\"\nk3 =\"a\\nb\"\n",
		"k = Vector2( 1, 2 )\nk2 = [ \"x\", 0.25 ]\n", "k =\n\n  \"v\"\n", "k = \"v", "k = -", "k = 1", "k=\"\xC3\xA9\"\n",
		"[n a=\"x\x01y\x7F\"]\n", "a b = 1\n_c=2\n9d = 3\n e\t=\t\"f\"\n", "k = true\nj=k\n", "k = 1\n[x]\n;c\nm=2\n",
	};
	for (const char *other : others) {
		inputs.push_back(other);
	}
	inputs.push_back(std::string("[n a=\"x\0y\"]\nk = \"a\0b\"\n", 23));
	inputs.push_back("[n a=\"" + std::string(200, 'q') + "\" " + std::string(90, 'f') + "=\"z\"]\nk = \"" +
			std::string(70, 'w') + "\"\n" + std::string(60, 'K') + " = 5\n" + std::string(49, 'J') + "=\"" +
			std::string(49, 'v') + "\"\n");

	for (const std::string &input : inputs) {
		CallStream calls(input);
		const std::string expected = tokens_of(&calls, exact, 400);
		CallStream call_lines(input);
		const std::string expected_lines = lines_of(&call_lines, exact, 200);
		for (size_t block = 1; block <= 48; block++) {
			WindowStream windowed(input, block);
			ASSERT_EQ(tokens_of(&windowed, exact, 400), expected) << "input: " << input << " block: " << block;
			WindowStream windowed_lines(input, block);
			ASSERT_EQ(lines_of(&windowed_lines, exact, 200), expected_lines) << "input: " << input << " block: " << block;
		}
		WindowStream whole(input, 4096);
		ASSERT_EQ(tokens_of(&whole, exact, 400), expected) << "input: " << input;
		WindowStream whole_lines(input, 4096);
		ASSERT_EQ(lines_of(&whole_lines, exact, 200), expected_lines) << "input: " << input;
	}
}

// The short-cut conversion of plain reals gives the correctly rounded double, the same
// bits as the general conversion, for digit counts up to where it steps aside, as a
// token and as the element of a real list.
TEST(VariantParserWindowTest, PlainRealsMatchTheGeneralConversion) {
	uint64_t state = 0x9E3779B97F4A7C15ull;
	auto next = [&state]() {
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		return state;
	};
	std::vector<std::string> list_texts;
	std::vector<float> list_values;
	for (int i = 0; i < 20000; i++) {
		const int int_digits = 1 + int(next() % 9);
		const int fraction_digits = 1 + int(next() % 9);
		std::string text = (next() & 1) ? "-" : "";
		for (int d = 0; d < int_digits; d++) {
			text += char('0' + next() % 10);
		}
		text += '.';
		for (int d = 0; d < fraction_digits; d++) {
			text += char('0' + next() % 10);
		}
		const std::string input = text + " ";
		CallStream calls(input);
		WindowStream windowed(input, 4096);
		ASSERT_EQ(tokens_of(&windowed, exact, 400), tokens_of(&calls, exact, 400)) << text;
		double reference = 0.0;
		std::from_chars(text.data(), text.data() + text.size(), reference);
		WindowStream again(input, 4096);
		VariantParser::Token token;
		int line = 1;
		String err_text;
		VariantParser::get_token(&again, token, line, err_text);
		ASSERT_EQ(exact(token.value), exact(Variant(reference))) << text;
		list_texts.push_back(text);
		list_values.push_back(float(reference));
	}
	// The same texts as the elements of a real list, read from the window in bulk.
	std::string list = "PoolRealArray( ";
	for (size_t i = 0; i < list_texts.size(); i++) {
		list += (i ? ", " : "") + list_texts[i];
	}
	list += " )";
	WindowStream windowed(list, 4096);
	Variant value;
	String err_text;
	int line = 1;
	ASSERT_EQ(VariantParser::parse(&windowed, value, err_text, line), OK);
	const PoolRealArray reals = value;
	ASSERT_EQ(reals.size(), int(list_values.size()));
	for (int i = 0; i < reals.size(); i++) {
		uint32_t got, want;
		const float got_value = reals[i];
		memcpy(&got, &got_value, sizeof(got));
		memcpy(&want, &list_values[size_t(i)], sizeof(want));
		ASSERT_EQ(got, want) << list_texts[size_t(i)];
	}
}

// Texts met lately are shared by the reader; texts that differ in a single character, at
// any place, and so pick the same slot, must each come back as their own.
TEST(VariantParserWindowTest, NearlyEqualTextsKeepTheirOwnCharacters) {
	std::string input;
	for (int len = 1; len <= 50; len += (len < 20 ? 1 : 7)) {
		const std::string base(size_t(len), 'm');
		for (int at = 0; at < len; at++) {
			std::string changed = base;
			changed[size_t(at)] = 'q';
			input += "[t a=\"" + base + "\" b=\"" + changed + "\"]\nk = \"" + changed + "\"\nj = \"" + base + "\"\n";
		}
	}
	CallStream calls(input);
	const std::string expected = lines_of(&calls, plain, 100000);
	for (size_t block : { size_t(9), size_t(64), size_t(4096) }) {
		WindowStream windowed(input, block);
		ASSERT_EQ(lines_of(&windowed, plain, 100000), expected) << "block: " << block;
	}
}

// After a tag, the token a caller handed in holds what the byte-by-byte read leaves in
// it: the last field value read (a run of plain string fields included), whatever ended
// the tag, errors and the end of the text too.
TEST(VariantParserWindowTest, TagContentsLeaveTheTokenAsCallsDo) {
	const char *const inputs[] = {
		"[node name=\"a\" type=\"b\" parent=\"c\"]",
		"[node name=\"a\"]",
		"[node]",
		"[node name=\"a\" type=\"b\" count=3]",
		"[node count=3 name=\"a\"]",
		"[node name=\"a\" label=\"esc\\\"aped\"]",
		"[node name=\"a\" label=\"caf\xC3\xA9\" type=\"b\"]",
		"[node name=\"a\" at=Vector2( 1, 2 )]",
		"[node name=\"a\" list=[ \"x\", 1 ] type=\"q\"]",
		"[node name=\"a\" name=\"b\"]",
		"[node name=\"a\" type=\"b\" name=\"c\"]",
		"[node name=\"a\" type=\"b\"",
		"[node name=\"a\" type=",
		"[node name=\"a\" 5]",
		"[node name=\"a\" b \"c\"]",
		"[node name=\"a\" type=\"unclosed]",
		"[node name=\"a\" ;note\n type=\"b\"]",
		"[node name=\"a\"\n\n type=\"b\"\n]",
		"[node name=\"\" type=\"b\"]",
		"[node.x name=\"a\"]",
		"[node:y name=\"a\" c=true]",
	};
	const auto after_tag = [](VariantParser::Stream *p_stream) {
		int line = 1;
		String err_text;
		VariantParser::Token token;
		VariantParser::get_token(p_stream, token, line, err_text);
		VariantParser::Tag tag;
		const Error err = VariantParser::parse_tag_contents(token, p_stream, line, err_text, tag, nullptr, false);
		std::string out = std::to_string(int(err)) + " " + str(err_text) + " @" + std::to_string(line) + " token " +
				std::to_string(int(token.type)) + ":" + shown(token.value) + " [" + str(tag.name);
		for (const Map<String, Variant>::Element *e = tag.fields.front(); e; e = e->next()) {
			out += " " + str(e->key()) + "=" + shown(e->value());
		}
		return out + "]";
	};
	for (const char *input : inputs) {
		CallStream calls(input);
		const std::string expected = after_tag(&calls);
		for (size_t block : { size_t(1), size_t(3), size_t(8), size_t(17), size_t(4096) }) {
			WindowStream windowed(input, block);
			EXPECT_EQ(after_tag(&windowed), expected) << "input: " << input << " block: " << block;
		}
	}
}
