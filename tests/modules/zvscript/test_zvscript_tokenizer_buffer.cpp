#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/file_access_encrypted.h"
#include "core/io/marshalls.h"
#include "core/os/file_access.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"
#include "modules/zvscript/zvscript_tokenizer.h"
#include "tests/core/os/temp_dir.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"
#include "tests/test_utils.h"

// The compiled token stream: its bytes, the tokens it serves back, damaged streams, and
// scripts loaded from ".zvc" and ".zve" files.

typedef ZVScriptTokenizer TK;
typedef ZVScriptTokenizerBuffer TB;

namespace {

class ZVScriptTokenStreamTest : public ::testing::Test {
protected:
	void SetUp() override { ZVScriptTestEnvironment::ensure(); }
};

String text(const char *p_text) {
	return String::utf8(p_text);
}

std::vector<uint8_t> bytes_of(const Vector<uint8_t> &p_bytes) {
	return std::vector<uint8_t>(p_bytes.ptr(), p_bytes.ptr() + p_bytes.size());
}

Vector<uint8_t> vector_of(const std::vector<uint8_t> &p_bytes) {
	Vector<uint8_t> v;
	v.resize(int(p_bytes.size()));
	if (!p_bytes.empty()) {
		memcpy(v.ptrw(), p_bytes.data(), p_bytes.size());
	}
	return v;
}

void put_u32(std::vector<uint8_t> &r_bytes, uint32_t p_value) {
	for (int i = 0; i < 4; i++) {
		r_bytes.push_back(uint8_t(p_value >> (8 * i)));
	}
}

// A stream header with the given counts and nothing after it.
std::vector<uint8_t> header(uint32_t p_version, uint32_t p_identifiers, uint32_t p_constants, uint32_t p_lines,
		uint32_t p_tokens) {
	std::vector<uint8_t> b = { 'Z', 'V', 'S', 'C' };
	put_u32(b, p_version);
	put_u32(b, p_identifiers);
	put_u32(b, p_constants);
	put_u32(b, p_lines);
	put_u32(b, p_tokens);
	return b;
}

// Every token of a text tokenizer and of the stream written from the same text, as
// "kind value line" records; columns of the stream must read 0.
std::vector<std::string> text_tokens(const String &p_code) {
	std::vector<std::string> out;
	ZVScriptTokenizerText tt;
	tt.set_code(p_code);
	while (true) {
		std::string value;
		switch (tt.get_token()) {
			case TK::TK_IDENTIFIER:
				value = String(tt.get_token_identifier()).utf8().get_data();
				break;
			case TK::TK_CONSTANT:
				value = std::string(Variant::get_type_name(tt.get_token_constant().get_type()).utf8().get_data()) + ":" +
						String(tt.get_token_constant()).utf8().get_data();
				break;
			case TK::TK_BUILT_IN_TYPE:
				value = std::to_string(tt.get_token_type());
				break;
			case TK::TK_BUILT_IN_FUNC:
				value = std::to_string(tt.get_token_built_in_func());
				break;
			case TK::TK_NEWLINE:
				value = std::to_string(tt.get_token_line_indent());
				break;
			default:
				break;
		}
		out.push_back(std::to_string(tt.get_token()) + " " + value + " " + std::to_string(tt.get_token_line()));
		if (tt.get_token() == TK::TK_EOF) {
			break;
		}
		tt.advance();
	}
	return out;
}

std::vector<std::string> stream_tokens(TB &p_tb) {
	std::vector<std::string> out;
	for (int i = 0; i < p_tb.get_token_count(); i++) {
		std::string value;
		switch (p_tb.get_token()) {
			case TK::TK_IDENTIFIER:
				value = String(p_tb.get_token_identifier()).utf8().get_data();
				break;
			case TK::TK_CONSTANT:
				value = std::string(Variant::get_type_name(p_tb.get_token_constant().get_type()).utf8().get_data()) + ":" +
						String(p_tb.get_token_constant()).utf8().get_data();
				break;
			case TK::TK_BUILT_IN_TYPE:
				value = std::to_string(p_tb.get_token_type());
				break;
			case TK::TK_BUILT_IN_FUNC:
				value = std::to_string(p_tb.get_token_built_in_func());
				break;
			case TK::TK_NEWLINE:
				value = std::to_string(p_tb.get_token_line_indent());
				break;
			default:
				break;
		}
		EXPECT_EQ(p_tb.get_token_column(), 0);
		EXPECT_EQ(p_tb.get_token_line_tab_indent(), 0);
		out.push_back(std::to_string(p_tb.get_token()) + " " + value + " " + std::to_string(p_tb.get_token_line()));
		if (i + 1 < p_tb.get_token_count()) {
			p_tb.advance();
		}
	}
	return out;
}

} // namespace

TEST_F(ZVScriptTokenStreamTest, BytesOfASmallStream) {
	const std::vector<uint8_t> got = bytes_of(TB::parse_code_string(text("a = 5")));

	std::vector<uint8_t> expected = header(13, 1, 1, 1, 4);
	put_u32(expected, 4); // "a", its 0 byte and two bytes of padding, all scrambled
	for (uint8_t c : { uint8_t('a'), uint8_t(0), uint8_t(0), uint8_t(0) }) {
		expected.push_back(c ^ TB::NAME_SCRAMBLE);
	}
	int len = 0;
	ASSERT_EQ(encode_variant(Variant(5), nullptr, 0, len), OK);
	std::vector<uint8_t> constant(size_t(len), 0);
	ASSERT_EQ(encode_variant(Variant(5), constant.data(), len, len), OK);
	expected.insert(expected.end(), constant.begin(), constant.end());
	put_u32(expected, 0); // the line entry: token 0 starts line 1
	put_u32(expected, 1);
	// Identifier 0, "=", constant 0 and the end: each a single byte.
	for (int t : { int(TK::TK_IDENTIFIER), int(TK::TK_ASSIGN), int(TK::TK_CONSTANT), int(TK::TK_EOF) }) {
		expected.push_back(uint8_t(t));
	}
	EXPECT_EQ(got, expected);
	EXPECT_EQ(TK::TK_EOF, 96);
}

TEST_F(ZVScriptTokenStreamTest, SizesOfNamesAndWideTokens) {
	struct SizeCase {
		const char *source;
		size_t size;
	};
	const size_t head = 24;
	const SizeCase cases[] = {
		// A 3-byte name takes 4 + 4 bytes, a 4-byte name 4 + 8; one line entry; one-byte tokens.
		{ "abc", head + 8 + 8 + 2 },
		{ "abcd", head + 12 + 8 + 2 },
		// The second name's index needs the four-byte form; a repeated name reuses its index.
		{ "a b a", head + 8 + 8 + 8 + 1 + 4 + 1 + 1 },
		// A line break with indentation 0 is one byte, with indentation 1 four bytes.
		{ "a\nb", head + 8 + 8 + 16 + 1 + 1 + 4 + 1 },
		{ "if a:\n\tb", head + 8 + 8 + 16 + 1 + 1 + 1 + 4 + 4 + 1 },
	};
	for (const SizeCase &c : cases) {
		EXPECT_EQ(size_t(TB::parse_code_string(text(c.source)).size()), c.size) << c.source;
	}

	// 1 and 1.0 are two constants; 1 written twice is one.
	Vector<uint8_t> s = TB::parse_code_string(text("a = 1 + 1.0 + 1"));
	EXPECT_EQ(decode_uint32(s.ptr() + 12), 2u);

	// A text that does not scan gives no stream at all. The root path "/" has no names
	// to store and is still carried whole.
	ReportCapture capture;
	EXPECT_TRUE(TB::parse_code_string(text("var s = \"open")).empty());
	EXPECT_GE(capture.count(), 1u);
	EXPECT_FALSE(TB::parse_code_string(text("var p = @\"/\"")).empty());
	EXPECT_FALSE(TB::parse_code_string(text("var p = @\"/root\"")).empty());
}

TEST_F(ZVScriptTokenStreamTest, AStreamServesTheTokensOfItsText) {
	const char *sources[] = {
		"a = 5\nb = 6\n",
		"extends Node\n\nvar speed: float = 1.5 # comment\nfunc _ready():\n\tif speed > 0:\n\t\tprint(sin(speed), Vector2(1, 2))\n\treturn \"x\\ty\"\n",
		"const N = 0b101\nenum { A, B = 3 }\nfunc f(): return $Path/To if true else @\"a/b\"\n",
		"var s = \"\xc3\xa9t\xc3\xa9\"\nvar element = [1, 2.0, null, true]\n",
		"",
	};
	for (const char *source : sources) {
		const Vector<uint8_t> stream = TB::parse_code_string(text(source));
		ASSERT_FALSE(stream.empty()) << source;
		TB tb;
		ASSERT_EQ(tb.set_code_buffer(stream), OK) << source;
		EXPECT_EQ(stream_tokens(tb), text_tokens(text(source))) << source;
	}

	// Lines of a two-line stream: the line break reports the line that follows it.
	TB tb;
	ASSERT_EQ(tb.set_code_buffer(TB::parse_code_string(text("a = 5\nb = 6"))), OK);
	const int lines[] = { 1, 1, 1, 2, 2, 2, 2, 2 };
	for (int i = 0; i < tb.get_token_count(); i++) {
		EXPECT_EQ(tb.get_token_line(i), lines[i]) << i;
	}
	// Past the end the kind reads as the end; moving past it is refused and stays.
	tb.advance(tb.get_token_count() - 1);
	EXPECT_EQ(tb.get_token(), TK::TK_EOF);
	EXPECT_EQ(tb.get_token(1), TK::TK_EOF);
	{
		ReportCapture capture;
		tb.advance();
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(tb.get_token(), TK::TK_EOF);
		EXPECT_EQ(String(tb.get_token_identifier(5)), String());
		EXPECT_EQ(tb.get_token_constant(5), Variant());
		EXPECT_EQ(capture.count(), 3u);
	}
}

TEST_F(ZVScriptTokenStreamTest, DamagedStreamsAreRefused) {
	const std::vector<uint8_t> good = bytes_of(TB::parse_code_string(text("func f(a):\n\treturn a + 1.5\n")));
	{
		TB tb;
		ASSERT_EQ(tb.set_code_buffer(vector_of(good)), OK);
	}
	// Every cut of a good stream fails cleanly; none reads past its end (the sanitizer run
	// checks that).
	for (size_t cut = 0; cut < good.size(); cut++) {
		ReportCapture capture;
		TB tb;
		EXPECT_NE(tb.set_code_buffer(vector_of(std::vector<uint8_t>(good.begin(), good.begin() + cut))), OK) << cut;
	}

	struct Damage {
		const char *what;
		std::vector<uint8_t> bytes;
		const char *condition; // "" when the exact report does not matter
	};
	std::vector<uint8_t> bad_magic = good;
	bad_magic[0] = 'X';
	std::vector<uint8_t> v14 = good;
	v14[4] = 14;
	std::vector<uint8_t> empty_name = header(13, 1, 0, 0, 1);
	put_u32(empty_name, 0);
	empty_name.push_back(uint8_t(TK::TK_EOF));
	std::vector<uint8_t> long_name = header(13, 1, 0, 0, 1);
	put_u32(long_name, 8);
	long_name.insert(long_name.end(), 5, 0);
	std::vector<uint8_t> many_names = header(13, 0x40000000u, 0, 0, 0);
	put_u32(many_names, 4);
	std::vector<uint8_t> bad_constant = header(13, 0, 1, 0, 1);
	put_u32(bad_constant, 0xFFFF); // no value kind has this number
	bad_constant.push_back(uint8_t(TK::TK_EOF));
	std::vector<uint8_t> many_lines = header(13, 0, 0, 3, 1);
	put_u32(many_lines, 0);
	put_u32(many_lines, 1);
	many_lines.push_back(uint8_t(TK::TK_EOF));
	std::vector<uint8_t> cut_wide_token = header(13, 0, 0, 0, 1);
	cut_wide_token.push_back(0x80 | TK::TK_NEWLINE);
	cut_wide_token.push_back(1);

	// Tokens that stop before the end token would hold the parser on the last one.
	std::vector<uint8_t> no_end = header(13, 1, 0, 0, 2);
	put_u32(no_end, 4);
	for (uint8_t c : { uint8_t('a'), uint8_t(0), uint8_t(0), uint8_t(0) }) {
		no_end.push_back(c ^ TB::NAME_SCRAMBLE);
	}
	no_end.push_back(uint8_t(TK::TK_VAR));
	no_end.push_back(uint8_t(TK::TK_IDENTIFIER));

	const Damage damages[] = {
		{ "no end token", no_end, "" },
		{ "no tokens", header(13, 0, 0, 0, 0), "" },
		{ "short", std::vector<uint8_t>(good.begin(), good.begin() + 23), "" },
		{ "magic", bad_magic, "" },
		{ "version 14", v14, "Condition \"version > 13\" is true. Returned: ERR_INVALID_DATA" },
		{ "name of length 0", empty_name, "Condition \"len == 0\" is true. Returned: ERR_INVALID_DATA" },
		{ "name past the end", long_name, "Condition \"len > total_len\" is true. Returned: ERR_INVALID_DATA" },
		{ "more names than bytes", many_names, "" },
		{ "constant that does not decode", bad_constant, "" },
		{ "more lines than bytes", many_lines, "Condition \"line_count * 8 > total_len\" is true. Returned: ERR_INVALID_DATA" },
		{ "four-byte token cut", cut_wide_token, "Condition \"total_len < 4\" is true. Returned: ERR_INVALID_DATA" },
	};
	for (const Damage &d : damages) {
		ReportCapture capture;
		TB tb;
		EXPECT_NE(tb.set_code_buffer(vector_of(d.bytes)), OK) << d.what;
		if (d.condition[0]) {
			EXPECT_TRUE(capture.has_condition(d.condition)) << d.what;
		}
		// A failed stream is never parsed, and the parser's error fields stay empty.
		ZVScriptParser parser;
		EXPECT_NE(parser.parse_bytecode(vector_of(d.bytes)), OK) << d.what;
		EXPECT_EQ(parser.get_error(), String()) << d.what;
	}

	// Line entries out of order are sorted; a later entry for the same token wins.
	std::vector<uint8_t> unsorted = header(13, 0, 0, 3, 3);
	for (uint32_t v : { 2u, 8u, 0u, 3u, 0u, 4u }) {
		put_u32(unsorted, v);
	}
	unsorted.push_back(uint8_t(TK::TK_PASS));
	unsorted.push_back(uint8_t(TK::TK_PASS));
	unsorted.push_back(uint8_t(TK::TK_EOF));
	{
		TB tbl;
		ASSERT_EQ(tbl.set_code_buffer(vector_of(unsorted)), OK);
		EXPECT_EQ(tbl.get_token_line(0), 4);
		EXPECT_EQ(tbl.get_token_line(1), 4);
		EXPECT_EQ(tbl.get_token_line(2), 8);
	}

	// Versions up to 13 read alike; a stream without line entries answers line 0; a
	// built-in id or type id beyond the tables is refused instead of used.
	std::vector<uint8_t> v0 = good;
	v0[4] = 0;
	TB tb0;
	EXPECT_EQ(tb0.set_code_buffer(vector_of(v0)), OK);
	std::vector<uint8_t> odd = header(13, 0, 0, 0, 3);
	put_u32(odd, uint32_t(TK::TK_BUILT_IN_FUNC) | (200u << 8) | 0x80);
	put_u32(odd, uint32_t(TK::TK_BUILT_IN_TYPE) | (200u << 8) | 0x80);
	odd.push_back(uint8_t(TK::TK_EOF));
	TB tb;
	ASSERT_EQ(tb.set_code_buffer(vector_of(odd)), OK);
	EXPECT_EQ(tb.get_token_line(), 0);
	ReportCapture capture;
	EXPECT_EQ(tb.get_token_built_in_func(), ZVScriptFunctions::FUNC_MAX);
	EXPECT_EQ(tb.get_token_type(1), Variant::NIL);
	EXPECT_EQ(capture.count(), 2u);
}

TEST_F(ZVScriptTokenStreamTest, CompiledScriptFilesLoadLikeTheirSource) {
	TempDir dir;
	const char *source = "extends Reference\nvar count: int = 2\nfunc twice():\n\treturn count * 2\n";
	const Vector<uint8_t> stream = TB::parse_code_string(text(source));
	dir.write("s.zvc", std::string(reinterpret_cast<const char *>(stream.ptr()), size_t(stream.size())));

	// The encrypted form, written with the build's script key.
	Vector<uint8_t> key;
	key.resize(32);
	const char *hex = ZARVO_SCRIPT_ENCRYPTION_KEY;
	for (int i = 0; i < 32; i++) {
		key.ptrw()[i] = uint8_t(std::stoi(std::string(hex + i * 2, 2), nullptr, 16));
	}
	const String zve = String::utf8((dir / "s.zve").c_str());
	{
		Error err = FAILED;
		FileAccessEncrypted *fae = FileAccessEncrypted::open_path(zve, FileAccess::WRITE, key, &err);
		ASSERT_NE(fae, nullptr);
		fae->store_buffer(stream.ptr(), uint64_t(stream.size()));
		fae->close();
		free_object(fae);
	}
	// The same bytes under another key, and plain bytes under the encrypted name.
	key.ptrw()[0] ^= 1;
	{
		FileAccessEncrypted *fae = FileAccessEncrypted::open_path(String::utf8((dir / "other.zve").c_str()), FileAccess::WRITE, key);
		ASSERT_NE(fae, nullptr);
		fae->store_buffer(stream.ptr(), uint64_t(stream.size()));
		fae->close();
		free_object(fae);
	}
	dir.write("plain.zve", std::string(reinterpret_cast<const char *>(stream.ptr()), size_t(stream.size())));
	dir.write("empty.zvc", "");
	dir.write("broken.zvc", "ZVSC\x0e");
	const Vector<uint8_t> bad = TB::parse_code_string(text("func f():\n\treturn nowhere\n"));
	dir.write("bad.zvc", std::string(reinterpret_cast<const char *>(bad.ptr()), size_t(bad.size())));

	for (const char *name : { "s.zvc", "s.zve" }) {
		Ref<ZVScript> script;
		script.create_new();
		ASSERT_EQ(script->load_byte_code(String::utf8((dir / name).c_str())), OK) << name;
		EXPECT_TRUE(script->is_valid());
		Ref<Reference> owner;
		owner.create_new();
		owner->set_script(RefPtr::share(script.ptr()));
		Variant::CallError ce;
		EXPECT_EQ(owner->call("twice", nullptr, 0, ce), Variant(4)) << name;
		owner->set_script(RefPtr());
	}

	struct Refusal {
		const char *name;
		Error error;
		const char *report;
	};
	const Refusal refusals[] = {
		{ "missing.zve", ERR_CANT_OPEN, "Condition \"!fa\" is true. Returned: ERR_CANT_OPEN" },
		{ "other.zve", ERR_FILE_CORRUPT, "" },
		{ "plain.zve", ERR_FILE_UNRECOGNIZED, "" },
		{ "empty.zvc", ERR_PARSE_ERROR, "Condition \"bytecode.size() == 0\" is true. Returned: ERR_PARSE_ERROR" },
		{ "broken.zvc", ERR_PARSE_ERROR, "Parse Error: " },
		{ "bad.zvc", ERR_PARSE_ERROR, "Parse Error: The identifier \"nowhere\" isn't declared in the current scope." },
	};
	for (const Refusal &r : refusals) {
		ReportCapture capture;
		Ref<ZVScript> script;
		script.create_new();
		const Error err = script->load_byte_code(String::utf8((dir / r.name).c_str()));
		EXPECT_NE(err, OK) << r.name;
		if (r.error != ERR_FILE_CORRUPT && r.error != ERR_FILE_UNRECOGNIZED) {
			EXPECT_EQ(err, r.error) << r.name;
		}
		EXPECT_FALSE(script->is_valid()) << r.name;
		if (r.report[0]) {
			bool found = false;
			for (const ReportCapture::Report &rep : capture.reports) {
				found = found || rep.condition == r.report;
			}
			EXPECT_TRUE(found) << r.name;
		}
	}
}

TEST_F(ZVScriptTokenStreamTest, ACompiledScriptIsNotSavedOverItsSource) {
	// Only the source text is saved, and a script read from tokens has none: saving it
	// would leave an empty file where the code was.
	TempDir dir;
	const char *source = "extends Reference\nfunc f():\n\treturn 1\n";
	const Vector<uint8_t> stream = TB::parse_code_string(text(source));
	dir.write("s.zvc", std::string(reinterpret_cast<const char *>(stream.ptr()), size_t(stream.size())));
	dir.write("s.zv", source);
	ResourceFormatLoaderZVScript loader;
	ResourceFormatSaverZVScript saver;
	Error err = FAILED;
	Ref<Resource> res = loader.load(String::utf8((dir / "s.zvc").c_str()), String::utf8((dir / "s.zv").c_str()), &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(res.is_valid());
	{
		ReportCapture capture;
		EXPECT_EQ(saver.save(String::utf8((dir / "s.zv").c_str()), res), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(dir.read("s.zv"), source);
	EXPECT_FALSE(dir.exists("new.zv"));
	EXPECT_EQ(saver.save(String::utf8((dir / "new.zv").c_str()), res), ERR_UNAVAILABLE);
	EXPECT_FALSE(dir.exists("new.zv"));

	// Given source text again, it saves as any other script.
	Ref<ZVScript> script = Ref<ZVScript>(Object::cast_to<ZVScript>(res.ptr()));
	script->set_source_code(text("extends Reference\n"));
	EXPECT_EQ(saver.save(String::utf8((dir / "new.zv").c_str()), res), OK);
	EXPECT_EQ(dir.read("new.zv"), "extends Reference\n");
}

TEST_F(ZVScriptTokenStreamTest, LoaderAndSaverRefusalTexts) {
	TempDir dir;
	dir.write("bad.zv", "var s = \"\xC3\x28\"\n");
	dir.write("empty.zvc", "");
	ResourceFormatLoaderZVScript loader;
	for (const char *name : { "bad.zv", "empty.zvc" }) {
		ReportCapture capture;
		Error err = OK;
		EXPECT_TRUE(loader.load(String::utf8((dir / name).c_str()), String(), &err).is_null()) << name;
		EXPECT_EQ(err, ERR_FILE_CANT_OPEN) << name;
		EXPECT_TRUE(capture.has_condition("Condition \"err != OK\" is true. Returned: RES()")) << name;
	}
	ResourceFormatSaverZVScript saver;
	Ref<Resource> other;
	other.create_new();
	ReportCapture capture;
	EXPECT_EQ(saver.save(String::utf8((dir / "x.zv").c_str()), other), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Condition \"sqscr.is_null()\" is true. Returned: ERR_INVALID_PARAMETER"));
}
