/*
 * Sends text, colours and address strings through Variant's built-in methods and through a python3
 * script, then compares the answers. Each test skips when python3 is absent, builds one batch of
 * input lines, runs its script once and splits the output back into lines. Text crosses as decimal
 * code points, with spaces between characters and '|' between fields, so no character of a sample
 * can pass for a separator. Only the order of the lines ties a case to its answer, so a script
 * must print exactly one line for each line it reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/color.h"
#include "tests/core/python_runner.h"
#include "tests/core/variant_call_test_support.h"

// Outside checks of the text and colour methods: python3's standard library reads what
// the methods write and writes what they read.

namespace {

// Code points as decimal numbers: the one form both sides read without any encoder of
// their own, so the UTF-8 writer under test is not used to carry its own input.
std::string code_points(const String &p_text) {
	// "abc" becomes "97 98 99". An empty text becomes an empty field, which both readers turn back
	// into an empty text.
	std::string out;
	for (int i = 0; i < p_text.length(); i++) {
		if (i) {
			out += " ";
		}
		out += std::to_string(p_text[i]);
	}
	return out;
}

// Declared ahead because from_code_points uses it before its definition.
std::vector<std::string> split(const std::string &p_text, char p_separator);

String from_code_points(const std::string &p_numbers) {
	String out;
	for (const std::string &n : split(p_numbers, ' ')) {
		// std::stoi throws on an empty piece, which a doubled or trailing space would produce.
		if (!n.empty()) {
			out += CharType(std::stoi(n));
		}
	}
	return out;
}

// Keeps empty pieces, the one after a trailing separator included: "a|" gives "a" and "", while ""
// gives no pieces. Output of n lines, each ended by a newline, therefore gives n + 1 pieces, which
// the size checks in the tests count on.
std::vector<std::string> split(const std::string &p_text, char p_separator) {
	std::vector<std::string> pieces;
	std::string piece;
	std::istringstream in(p_text);
	while (std::getline(in, piece, p_separator)) {
		pieces.push_back(piece);
	}
	// std::getline yields nothing after a final separator. The empty sample's answer ends in '|',
	// so without this piece it would have 7 fields and not 8.
	if (!p_text.empty() && p_text.back() == p_separator) {
		pieces.push_back("");
	}
	return pieces;
}

std::string call_text(const String &p_text, const char *p_method, const std::vector<Variant> &p_args = {}) {
	Variant self = p_text;
	return utf8(String(call_method(self, p_method, p_args)));
}

// Stays a String, unlike call_text, so that code_points can read the result without passing
// through utf8().
String call_string(const String &p_text, const char *p_method) {
	Variant self = p_text;
	return call_method(self, p_method);
}

} // namespace

TEST(VariantCallOutside, TextDigestsEncodingsAndEscapesAgreeWithPython) {
	if (!python_available()) {
		GTEST_SKIP() << "python3 is not available";
	}
	// 1000 bytes span more than fifteen of the 64-byte blocks that MD5, SHA-1 and SHA-256 work in,
	// so the digests are also checked over many blocks.
	String long_text;
	for (int i = 0; i < 1000; i++) {
		long_text += CharType('a' + i % 26);
	}
	const String texts[] = {
		"",
		"abc",
		String::utf8("h\u00e9llo w\u00f6rld"),
		String::utf8("\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"),
		String::utf8("emoji \U0001F600 and\ttabs\nand lines\r"),
		"quotes \" ' < > & and \\ backslash",
		String::utf8("controls \x01\x08\x0b\x0c\x1f\x7f end"),
		"100% pure/path?query=a+b&c=d#frag ~-_.",
		long_text,
	};
	std::string input;
	for (const String &t : texts) {
		input += code_points(t) + "|" + code_points(call_string(t, "percent_encode")) + "|" +
				code_points(call_string(t, "xml_escape")) + "|" + code_points(call_string(t, "json_escape")) + "\n";
	}
	// The [:-1] drops the empty piece after the last newline. json_escape gives only the inside of
	// a string, hence the added quotes; json.loads refuses raw control characters, and
	// errors='strict' raises on bytes that are not UTF-8, so a bad escape cannot slip through as a
	// replacement character.
	const std::string script = R"(import sys, hashlib, urllib.parse, html, json
def dec(f): return ''.join(chr(int(c)) for c in f.split())
def enc(s): return ' '.join(str(ord(c)) for c in s)
for line in sys.stdin.read().split('\n')[:-1]:
    s, pe, xe, je = [dec(f) for f in line.split('|')]
    b = s.encode('utf-8')
    print('|'.join([hashlib.md5(b).hexdigest(), hashlib.sha1(b).hexdigest(), hashlib.sha256(b).hexdigest(),
        b.hex(), enc(urllib.parse.unquote(pe, errors='strict')), enc(urllib.parse.quote(s, safe='')),
        enc(html.unescape(xe)), enc(json.loads('"' + je + '"'))]))
)";
	std::string output;
	ASSERT_TRUE(run_python(script, input, output));
	const std::vector<std::string> lines = split(output, '\n');
	ASSERT_EQ(lines.size(), std::size(texts) + 1);
	for (size_t i = 0; i < std::size(texts); i++) {
		const String &t = texts[i];
		SCOPED_TRACE(utf8(t.substr(0, 40)));
		const std::vector<std::string> theirs = split(lines[i], '|');
		ASSERT_EQ(theirs.size(), 8u) << lines[i];
		EXPECT_EQ(call_text(t, "md5_text"), theirs[0]);
		EXPECT_EQ(call_text(t, "sha1_text"), theirs[1]);
		EXPECT_EQ(call_text(t, "sha256_text"), theirs[2]);
		Variant self = t;
		Variant bytes = call_method(self, "to_utf8");
		EXPECT_EQ(utf8(String(call_method(bytes, "hex_encode"))), theirs[3]);
		// Each side reads what the other escaped, back to the same text.
		EXPECT_EQ(theirs[4], code_points(t));
		// Round trips are compared and not the escaped forms, since two encoders may escape
		// different characters and both be right.
		EXPECT_EQ(code_points(call_string(from_code_points(theirs[5]), "percent_decode")), code_points(t));
		EXPECT_EQ(theirs[6], code_points(t));
		EXPECT_EQ(theirs[7], code_points(t));
	}
}

TEST(VariantCallOutside, FromHsvAgreesWithColorsys) {
	if (!python_available()) {
		GTEST_SKIP() << "python3 is not available";
	}
	// colorsys takes hues in 0..1; from_hsv also takes whole turns beyond, which the
	// table tests cover.
	const float cases[][3] = {
		{ 0, 1, 1 }, { 0.125f, 0.5f, 0.75f }, { 1.0f / 6, 1, 1 }, { 0.3f, 0.25f, 0.9f }, { 0.5f, 1, 0.5f },
		{ 0.6f, 0.8f, 0.2f }, { 0.75f, 1, 1 }, { 0.9f, 0.1f, 1 }, { 0.99f, 0.7f, 0.6f }, { 0.4f, 0, 0.35f },
	};
	std::string input;
	char line[128];
	for (const auto &c : cases) {
		// Nine significant digits identify a float, so python3 starts from the same value to well
		// within the tolerance below.
		snprintf(line, sizeof(line), "%.9g %.9g %.9g\n", double(c[0]), double(c[1]), double(c[2]));
		input += line;
	}
	const std::string script = R"(import sys, colorsys
for line in sys.stdin.read().split('\n')[:-1]:
    print(' '.join(repr(x) for x in colorsys.hsv_to_rgb(*[float(f) for f in line.split()])))
)";
	std::string output;
	ASSERT_TRUE(run_python(script, input, output));
	const std::vector<std::string> lines = split(output, '\n');
	ASSERT_EQ(lines.size(), std::size(cases) + 1);
	for (size_t i = 0; i < std::size(cases); i++) {
		SCOPED_TRACE(lines[i]);
		Variant any = Color();
		// The fourth argument is left out, so alpha must come from the default, checked as exactly
		// 1 below.
		const Color ours = call_method(any, "from_hsv", { cases[i][0], cases[i][1], cases[i][2] });
		const std::vector<std::string> theirs = split(lines[i], ' ');
		ASSERT_EQ(theirs.size(), 3u);
		// The second case, 0.125, 0.5, 0.75, gives 0.75, 0.65625, 0.375. The tolerance leaves room
		// for a few float rounding steps, as colorsys works in doubles.
		EXPECT_NEAR(ours.r, std::stod(theirs[0]), 1e-6);
		EXPECT_NEAR(ours.g, std::stod(theirs[1]), 1e-6);
		EXPECT_NEAR(ours.b, std::stod(theirs[2]), 1e-6);
		EXPECT_EQ(ours.a, 1.0f);
	}
}

TEST(VariantCallOutside, IpAddressesAgreeWithTheIpaddressModule) {
	if (!python_available()) {
		GTEST_SKIP() << "python3 is not available";
	}
	struct Case {
		const char *text;
		bool differs; // where the rules differ from the module's, as noted
	};
	const Case cases[] = {
		{ "192.168.0.1", false },
		{ "0.0.0.0", false },
		{ "255.255.255.255", false },
		{ "256.0.0.1", false },
		{ "1.2.3", false },
		{ "1.2.3.4.5", false },
		{ "1.2.3.-4", false },
		{ "1..2.3", false },
		{ " 1.2.3.4", false },
		// Leading zeros: three digits at most are read as decimal; the module refuses them
		// as possibly octal.
		{ "01.2.3.4", true },
		{ "::", false },
		{ "::1", false },
		{ "fe80::1", false },
		{ "1:2:3:4:5:6:7:8", false },
		{ "1:2:3:4:5:6:7:8:9", false },
		{ "1::2:3:4:5:6:7", false },
		{ "1::2:3:4:5:6:7:8", false },
		{ "1::2::3", false },
		{ ":1:2:3:4:5:6:7", false },
		{ "1:2:3:4:5:6:7:", false },
		{ "12345::1", false },
		{ "g::1", false },
		{ "::ffff:1.2.3.4", false },
		{ "::1.2.3.4", false },
		{ "1:2:3:4:5:6:1.2.3.4", false },
		{ "1:2:3:4:5:6:7:1.2.3.4", false },
		{ "1.2.3.4::", false },
		{ "::1.2.3", false },
		// A scope zone is not part of an address here; the module takes it.
		{ "fe80::1%eth0", true },
	};
	std::string input;
	for (const Case &c : cases) {
		input += std::string(c.text) + "\n";
	}
	const std::string script = R"(import sys, ipaddress
for line in sys.stdin.read().split('\n')[:-1]:
    try:
        ipaddress.ip_address(line)
        print(1)
    except ValueError:
        print(0)
)";
	std::string output;
	ASSERT_TRUE(run_python(script, input, output));
	const std::vector<std::string> lines = split(output, '\n');
	ASSERT_EQ(lines.size(), std::size(cases) + 1);
	for (size_t i = 0; i < std::size(cases); i++) {
		const bool theirs = lines[i] == "1";
		Variant self = String(cases[i].text);
		const bool ours = call_method(self, "is_valid_ip_address");
		// Checked both ways: a case marked as differing fails if the two sides come to agree, so
		// the noted exceptions cannot go stale.
		EXPECT_EQ(ours != theirs, cases[i].differs) << cases[i].text << ": ours " << ours << ", theirs " << theirs;
	}
}
