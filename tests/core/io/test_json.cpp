#include "core/io/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/list.h"
#include "core/math/vector2.h"
#include "core/pool_arrays.h"
#include "tests/core/io/outside_tool.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

struct Parsed {
	Error error = OK;
	Variant value;
	std::string message;
	int line = -1;
};

Parsed parse(const std::string &p_json) {
	Parsed p;
	String message;
	p.error = JSON::parse_text(String::utf8(p_json.c_str(), int(p_json.size())), p.value, message, p.line);
	p.message = text(message);
	return p;
}

std::string compact(const Variant &p_value) {
	return text(JSON::write_value(p_value, "", 0, false));
}

std::string hex(const std::string &p_bytes) {
	static const char *digits = "0123456789abcdef";
	std::string out;
	for (unsigned char c : p_bytes) {
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

} // namespace

TEST(JSONTest, ReaderAcceptsItsLeniencies) {
	struct Case {
		const char *json;
		const char *value;
	};
	const Case cases[] = {
		{ "[1,2,]", "[1,2]" },
		{ "{\"a\":1,}", "{\"a\":1}" },
		{ "5", "5" },
		{ "{\"a\":1}   \n\t", "{\"a\":1}" },
		{ "\"\\u00e9\"", "\"\xc3\xa9\"" },
		{ "\"\\q\\/\\'\"", "\"q/'\"" },
		{ "[007, 1., -.5, 2E2, -0, 1e999]", "[7,1,-0.5,200,-0,null]" },
		{ "{\"k\":1,\"j\":2,\"k\":3}", "{\"k\":3,\"j\":2}" },
		// A repeated key's later value replaces one of any other kind.
		{ "{\"k\":\"x\",\"k\":1,\"j\":2,\"j\":\"y\",\"t\":[1],\"t\":true,\"n\":{},\"n\":null}",
				"{\"k\":1,\"j\":\"y\",\"t\":true,\"n\":null}" },
		// A surrogate pair makes one character; lone halves stay as they are.
		{ "\"\\ud83d\\ude00\"", "\"\xf0\x9f\x98\x80\"" },
		{ "[\"\\ud83dx\", \"\\ude00\"]", "[\"\xed\xa0\xbdx\",\"\xed\xb8\x80\"]" },
		{ "[\"\t\x01\"]", "[\"\\t\\u0001\"]" },
		{ "[true,false,null,{}]", "[true,false,null,{}]" },
		{ "{ \"a\" :\t1 , \"b\":[ 2 ,3 ] }", "{\"a\":1,\"b\":[2,3]}" },
		// Engine strings end at a 0 character.
		{ "\"a\\u0000b\"", "\"a\"" },
	};
	ReportCapture capture; // the infinity is written as null with a warning
	for (const Case &c : cases) {
		const Parsed p = parse(c.json);
		EXPECT_EQ(p.error, OK) << c.json << ": " << p.message;
		EXPECT_EQ(compact(p.value), c.value) << c.json;
	}
	// Every number is a real.
	const Parsed p = parse("[5, -3]");
	EXPECT_EQ(Array(p.value)[0].get_type(), Variant::REAL);
	EXPECT_EQ(Array(p.value)[1].get_type(), Variant::REAL);
}

TEST(JSONTest, ReaderErrorsGiveTheirTextAndZeroBasedLine) {
	struct Case {
		const char *json;
		const char *message;
		int line;
	};
	const Case cases[] = {
		{ "", "", 0 },
		{ "   ", "Expected value, got EOF.", 0 },
		{ "[,1]", "Expected value, got ','.", 0 },
		{ "{\"a\":1} x", "Expected 'EOF'", 0 },
		{ "tru", "Expected 'true','false' or 'null', got 'tru'.", 0 },
		{ "[NaN]", "Expected 'true','false' or 'null', got 'NaN'.", 0 },
		{ "-Infinity", "Unexpected character.", 0 },
		{ "\"abc", "Unterminated String", 0 },
		{ "\"\\u12", "Unterminated String", 0 },
		{ "\"\\u12g4\"", "Malformed hex constant in string", 0 },
		{ "[1 2]", "Expected ','", 0 },
		{ "[1,", "Expected ']'", 0 },
		{ "{\"a\":1 \"b\"}", "Expected '}' or ','", 0 },
		{ "{1:2}", "Expected key", 0 },
		{ "{\"a\" 1}", "Expected ':'", 0 },
		{ "{\"a\":", "Expected '}'", 0 },
		{ "{\"a\":1", "Expected '}'", 0 },
		{ "[\n1,\n@]", "Unexpected character.", 2 },
		{ "[\"x\ny\",\n-]", "Unexpected character.", 2 },
		{ "\n\n{\"a\":1}\n]", "Expected 'EOF'", 3 },
		// Separators right after a value or key, and spread over lines.
		{ "[1,,2]", "Expected value, got ','.", 0 },
		{ "{\"a\":1,,\"b\":2}", "Expected key", 0 },
		{ "{\"a\"\n:\n1,\n@}", "Unexpected character.", 3 },
		{ "{\"a\":1 ,\n\"b\"\n2}", "Expected ':'", 2 },
	};
	for (const Case &c : cases) {
		const Parsed p = parse(c.json);
		EXPECT_EQ(p.error, ERR_PARSE_ERROR) << c.json;
		EXPECT_EQ(p.message, c.message) << c.json;
		EXPECT_EQ(p.line, c.line) << c.json;
	}
	EXPECT_EQ(parse("{\"a\":1} x").value.get_type(), Variant::NIL);
}

TEST(JSONTest, WriterFormsByType) {
	Dictionary int_keys;
	int_keys[1] = "one";
	int_keys[Vector2(1, 2)] = 2;
	PoolByteArray bytes;
	bytes.push_back(1);
	bytes.push_back(2);
	PoolIntArray ints;
	ints.push_back(-4);
	PoolStringArray strings;
	strings.push_back("s\"q");
	struct Case {
		Variant value;
		const char *json;
	};
	const Case cases[] = {
		{ Variant(), "null" },
		{ true, "true" },
		{ 5, "5" },
		{ int64_t(-9007199254740993), "-9007199254740993" },
		{ 5.0, "5" },
		{ 2.5, "2.5" },
		{ 0.1234567, "0.1234567" },
		{ 0.1, "0.1" },
		{ 1e300, "1e+300" },
		{ 1e16, "1e+16" },
		{ -0.0, "-0" },
		{ "a\\b\"c\b\f\n\r\t\v\x1f\x7f", "\"a\\\\b\\\"c\\b\\f\\n\\r\\t\\u000b\\u001f\x7f\"" },
		{ String::utf8("\xc3\xa9\xf0\x9f\x98\x80"), "\"\xc3\xa9\xf0\x9f\x98\x80\"" },
		{ int_keys, "{\"1\":\"one\",\"(1, 2)\":2}" },
		{ bytes, "\"[PoolByteArray]\"" },
		{ Vector2(1.5, 2), "\"(1.5, 2)\"" },
		{ ints, "[-4]" },
		{ strings, "[\"s\\\"q\"]" },
		{ Array(), "[]" },
		{ Dictionary(), "{}" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(compact(c.value), c.json) << c.json;
	}
}

TEST(JSONTest, WriterIndentsAndSortsKeysByValueOrder) {
	Dictionary d;
	Array a;
	a.push_back(1);
	a.push_back(2);
	d["a"] = a;
	EXPECT_EQ(text(JSON::write_value(d, "\t", 0, false)), "{\n\t\"a\": [\n\t\t1,\n\t\t2\n\t]\n}");
	EXPECT_EQ(text(JSON::write_value(Array(), "  ", 0, false)), "[\n\n]");

	Dictionary mixed;
	mixed["b"] = 1;
	mixed["a"] = 2;
	mixed[10] = 3;
	mixed[2] = 4;
	EXPECT_EQ(compact(mixed), "{\"b\":1,\"a\":2,\"10\":3,\"2\":4}");
	EXPECT_EQ(text(JSON::write_value(mixed, "", 0, true)), "{\"2\":4,\"10\":3,\"a\":2,\"b\":1}");
}

TEST(JSONTest, NonFiniteRealsBecomeNullWithAWarning) {
	Array a;
	a.push_back(std::numeric_limits<double>::quiet_NaN());
	a.push_back(std::numeric_limits<double>::infinity());
	a.push_back(-std::numeric_limits<double>::infinity());
	ReportCapture capture;
	EXPECT_EQ(compact(a), "[null,null,null]");
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
}

TEST(JSONTest, DepthIsLimitedForReadingAndWriting) {
	const int deep = JSON::MAX_DEPTH;
	const std::string ok = std::string(deep, '[') + std::string(deep, ']');
	EXPECT_EQ(parse(ok).error, OK);
	const std::string too_deep = std::string(deep + 1, '[') + std::string(deep + 1, ']');
	const Parsed p = parse(too_deep);
	EXPECT_EQ(p.error, ERR_PARSE_ERROR);
	EXPECT_EQ(p.message, "Nesting deeper than 512 levels");
	// Far deeper input still fails cleanly instead of exhausting the stack.
	EXPECT_EQ(parse(std::string(200000, '{') + "\"").error, ERR_PARSE_ERROR);
	EXPECT_EQ(parse(std::string(200000, '[')).error, ERR_PARSE_ERROR);

	Array self;
	self.push_back(1);
	self.push_back(self);
	ReportCapture capture;
	const std::string written = compact(self);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(written.find("null]]]"), size_t(3 * JSON::MAX_DEPTH));
	self.clear(); // breaks the cycle, so the array can be freed
}

TEST(JSONTest, RealsReadBackAsTheSameDouble) {
	const double values[] = { 0.1, 0.2 + 0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-300, 5e-324, 1.7976931348623157e308,
		123456789.123456789, -2.2250738585072014e-308, 9007199254740993.0, 4.35, 1e22, 1e23 };
	uint64_t state = 0x9E3779B97F4A7C15ull;
	std::vector<double> all(std::begin(values), std::end(values));
	for (int i = 0; i < 2000; i++) {
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		double d;
		uint64_t bits = state & 0xFFEFFFFFFFFFFFFFull; // no NaN or infinity
		memcpy(&d, &bits, sizeof(d));
		all.push_back(d);
	}
	for (double d : all) {
		const Parsed p = parse(compact(d));
		ASSERT_EQ(p.error, OK) << compact(d);
		EXPECT_EQ(double(p.value), d) << compact(d);
	}
}

// The documents go through python3's json module as well: strict documents must read as
// the same values, documents it refuses must be refused here too (except the listed
// leniencies), and whatever is written here must load there and come back equal.
TEST(JSONTest, AgreesWithPythonJson) {
	if (!outside_tool_exists("python3")) {
		GTEST_SKIP() << "python3 is not installed";
	}
	const char *valid[] = {
		"{}", "[]", "0", "-0", "1.5", "-12.25e-3", "-1e-400", "123456789012345678901234567890",
		"0.30000000000000004", "2.2250738585072011e-308", "\"\"", "\"\\u0001\\u001f\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
		"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"\\ud83d\\ude00\\u20ac\"", "\"\\ud800\"", "[1,[2,[3,[4,{}]]]]",
		"{\"a\":{\"b\":[true,false,null]},\"c\":\"d\",\"a\":1}", " \t\r\n[ 1 , 2 ] \n", "{\"\":\"\",\"\\u00e9\":1}",
	};
	const char *lenient[] = { "[1,]", "{\"a\":1,}", "\"\\q\"", "01", "1.", "-.5", "[\"\x01\"]" };
	const char *invalid[] = { "", " ", "[", "]", "{", "{\"a\"}", "{\"a\":}", "[1 2]", "nul", "True", "'x'", "\"abc", "\"\\u12\"", "{1:2}", "[1]]", "{\"a\":1}}", "+1", ".5", "-", "1e5x", "/* */1" };

	TempDir dir;
	std::string ours;
	auto add = [&](const char *p_kind, const std::string &p_doc) {
		const Parsed p = parse(p_doc);
		ours += std::string(p_kind) + "\t" + hex(p_doc) + "\t" +
				(p.error == OK ? hex(compact(p.value)) : std::string("ERR")) + "\n";
	};
	for (const char *doc : valid) {
		add("valid", doc);
	}
	for (const char *doc : lenient) {
		add("lenient", doc);
	}
	for (const char *doc : invalid) {
		add("invalid", doc);
	}
	dir.write("ours.txt", ours);
	dir.write("check.py", R"PY(
import json, sys
def unesc(s):
    return bytes.fromhex(s).decode('utf-8', 'surrogatepass')
def canon(o):
    # Every number reads as a double here.
    if isinstance(o, bool) or o is None or isinstance(o, str):
        return o
    if isinstance(o, (int, float)):
        return float(o)
    if isinstance(o, list):
        return [canon(x) for x in o]
    return {k: canon(v) for k, v in o.items()}
bad = 0
for line in open('ours.txt', encoding='utf-8', errors='surrogatepass'):
    kind, doc, result = line.rstrip('\n').split('\t')
    doc = unesc(doc)
    try:
        expected = canon(json.loads(doc))
        ok = True
    except Exception:
        ok = False
    if kind == 'valid':
        if not ok or result == 'ERR' or canon(json.loads(unesc(result))) != expected:
            print('MISMATCH', repr(doc), result); bad += 1
    elif kind == 'lenient':
        if ok or result == 'ERR':
            print('LENIENCY', repr(doc), result); bad += 1
    else:
        if ok or result != 'ERR':
            print('ACCEPTED', repr(doc), result); bad += 1
sys.exit(1 if bad else 0)
)PY");
	std::string output;
	EXPECT_TRUE(run_outside_tool(dir, "python3 check.py", output)) << output;

	// What the writer makes, of awkward values, loads in python and comes back equal.
	Dictionary d;
	d["ctl"] = String::utf8("\x01\x02\v\x7f\t\"\\/");
	d[String::utf8("\xe2\x82\xac")] = String::utf8("\xf0\x9f\x98\x80");
	d["reals"] = Array();
	Array reals = d["reals"];
	for (double r : { 0.1, 1e-300, 1.7976931348623157e308, 5e-324, 1e21, 3.0, 1.0 / 3.0 }) {
		reals.push_back(r);
	}
	reals.push_back(int64_t(1) << 62);
	d["nested"] = Array();
	Array(d["nested"]).push_back(Dictionary());
	const std::string indented = text(JSON::write_value(d, "\t", 0, true));
	const std::string flat = compact(d);
	dir.write("indented.json", indented);
	dir.write("flat.json", flat);
	dir.write("back.py", R"PY(
import json
a = json.load(open('indented.json', encoding='utf-8'))
b = json.load(open('flat.json', encoding='utf-8'))
assert a == b
open('back.json', 'w', encoding='utf-8').write(json.dumps(a, ensure_ascii=True))
)PY");
	ASSERT_TRUE(run_outside_tool(dir, "python3 back.py", output)) << output;
	const Parsed back = parse(dir.read("back.json"));
	ASSERT_EQ(back.error, OK) << back.message;
	EXPECT_EQ(compact(back.value), compact(parse(indented).value));
	EXPECT_EQ(double(Array(Dictionary(back.value)["reals"])[3]), 5e-324);
	EXPECT_TRUE(std::isinf(double(parse("1E400").value)));
}

TEST(JSONTest, IntegerTextsReadAsTheCorrectlyRoundedDouble) {
	const char *texts[] = { "0", "-0", "007", "-42", "999999999999999", "-999999999999999", "9999999999999999",
		"9007199254740993", "123456789012345678901234567890", "18446744073709551617" };
	for (const char *t : texts) {
		const Parsed p = parse(t);
		ASSERT_EQ(p.error, OK) << t;
		ASSERT_EQ(p.value.get_type(), Variant::REAL) << t;
		const double expected = strtod(t, nullptr);
		EXPECT_EQ(double(p.value), expected) << t;
		EXPECT_EQ(std::signbit(double(p.value)), std::signbit(expected)) << t;
	}
}

// Sorted keys come out in the order a sorted list of the keys has, whatever their types
// and however many there are.
TEST(JSONTest, SortedKeysFollowTheKeyListOrder) {
	Dictionary d;
	for (int i = 0; i < 40; i++) {
		const int k = (i * 17) % 40;
		switch (k % 4) {
			case 0:
				d[k] = i;
				break;
			case 1:
				d[String::num(k)] = i;
				break;
			case 2:
				d[k + 0.5] = i;
				break;
			default:
				d[String("k") + String::num(k)] = i;
				break;
		}
	}
	List<Variant> keys;
	d.get_key_list(&keys);
	keys.sort();
	std::string expected = "{";
	for (const List<Variant>::Element *e = keys.front(); e; e = e->next()) {
		expected += (e == keys.front() ? "" : ",") + text(JSON::write_value(String(e->get()), "", 0, false)) + ":" +
				text(JSON::write_value(d[e->get()], "", 0, false));
	}
	expected += "}";
	EXPECT_EQ(text(JSON::write_value(d, "", 0, true)), expected);
}

// Arrays are collected on one stack shared by the whole parse, and sorted entries on one
// shared by the whole write: nesting at every level and failures part-way must leave each
// container with exactly its own members.
TEST(JSONTest, NestedContainersKeepTheirOwnMembers) {
	struct Case {
		const char *json;
		const char *sorted;
	};
	const Case cases[] = {
		{ "[[1,[2,[]],3],[[4]],5]", "[[1,[2,[]],3],[[4]],5]" },
		{ "[[],[[]],[[],[]],[]]", "[[],[[]],[[],[]],[]]" },
		{ "{\"b\":{\"d\":1,\"c\":[{\"f\":1,\"e\":[2,{\"h\":0,\"g\":1}]}]},\"a\":[]}",
				"{\"a\":[],\"b\":{\"c\":[{\"e\":[2,{\"g\":1,\"h\":0}],\"f\":1}],\"d\":1}}" },
		{ "[{\"z\":[1,2],\"y\":[3]},[{\"x\":[]}],{}]", "[{\"y\":[3],\"z\":[1,2]},[{\"x\":[]}],{}]" },
		{ "[\"a\",\"b\",\"a\",[\"b\",\"a\"]]", "[\"a\",\"b\",\"a\",[\"b\",\"a\"]]" },
	};
	for (const Case &c : cases) {
		const Parsed p = parse(c.json);
		ASSERT_EQ(p.error, OK) << c.json << ": " << p.message;
		EXPECT_EQ(text(JSON::write_value(p.value, "", 0, true)), c.sorted) << c.json;
	}
	// A failure deep inside leaves nothing behind for the next parse of the same reader.
	EXPECT_EQ(parse("[[1,2,[3,4,").error, ERR_PARSE_ERROR);
	EXPECT_EQ(parse("[1,[2,x]]").error, ERR_PARSE_ERROR);
	const Parsed after = parse("[[5],6]");
	ASSERT_EQ(after.error, OK);
	EXPECT_EQ(compact(after.value), "[[5],6]");
	// The nested array is an element of its own, not a share of its parent's storage.
	Array outer = after.value;
	Array inner = outer[0];
	inner.push_back(7);
	EXPECT_EQ(compact(after.value), "[[5,7],6]");
	EXPECT_EQ(outer.size(), 2);
}

// Texts without escapes are written in one piece, numbers as one run of digits: the
// boundaries of both (an escape first, last or alone, an empty text, output that has to
// grow mid-value) must give the same bytes as the character-by-character forms.
TEST(JSONTest, TextAndNumberRunsAtTheirBoundaries) {
	struct Case {
		Variant value;
		const char *json;
	};
	const Case cases[] = {
		{ String(), "\"\"" },
		{ "plain", "\"plain\"" },
		{ "\"first", "\"\\\"first\"" },
		{ "last\\", "\"last\\\\\"" },
		{ "\n", "\"\\n\"" },
		{ "mid\x01mid", "\"mid\\u0001mid\"" },
		{ String::utf8("caf\xc3\xa9\t"), "\"caf\xc3\xa9\\t\"" },
		{ 0, "0" },
		{ int64_t(INT64_MIN), "-9223372036854775808" },
		{ int64_t(INT64_MAX), "9223372036854775807" },
		{ 1e15, "1000000000000000" },
		{ -9007199254740991.0, "-9007199254740991" },
		{ 9007199254740992.0, "9007199254740992" },
		{ 0.5, "0.5" },
		{ -1.5e-7, "-1.5e-07" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(compact(c.value), c.json) << c.json;
	}

	// Long runs that cross the writer's growth steps at every offset.
	std::string expected = "[";
	Array mixed;
	for (int i = 0; i < 300; i++) {
		const std::string word(size_t(i % 70), char('a' + i % 26));
		mixed.push_back(String(word.c_str()));
		mixed.push_back(int64_t(i) * 1000003);
		expected += (i ? ",\"" : "\"") + word + "\"," + std::to_string(int64_t(i) * 1000003);
	}
	expected += "]";
	EXPECT_EQ(compact(mixed), expected);
	// And past the size from which the steps are doublings, in one step and in many.
	const std::string big(200000, 'q');
	Array large;
	large.push_back(String("s"));
	large.push_back(String(big.c_str()));
	large.push_back(mixed);
	large.push_back(mixed);
	EXPECT_EQ(compact(large), "[\"s\",\"" + big + "\"," + expected + "," + expected + "]");

	// Sorted text keys: by code point, a prefix first.
	Dictionary keys;
	keys["ab"] = 1;
	keys[String::utf8("\xc3\xa9")] = 2;
	keys["a"] = 3;
	keys[""] = 4;
	keys["z"] = 5;
	keys["aa"] = 6;
	EXPECT_EQ(text(JSON::write_value(keys, "", 0, true)), "{\"\":4,\"a\":3,\"aa\":6,\"ab\":1,\"z\":5,\"\xc3\xa9\":2}");
}

// Unsorted output follows the dictionary's own order, also where erased entries were
// reused for later keys, and across its storage blocks.
TEST(JSONTest, UnsortedMembersFollowTheDictionaryOrder) {
	struct Case {
		const char *name;
		int keys;
		std::vector<int> erased; // erased after the keys went in; even ones added again
	};
	const Case cases[] = {
		{ "empty", 0, {} },
		{ "one block", 4, {} },
		{ "three blocks", 29, {} },
		{ "first erased and added", 6, { 0 } },
		{ "erased across blocks", 29, { 3, 17, 20, 8 } },
	};
	for (const Case &c : cases) {
		Dictionary d;
		// Descending keys: an order that sorting would change.
		for (int i = c.keys - 1; i >= 0; i--) {
			d[String::from_int64(i)] = i;
		}
		for (int e : c.erased) {
			d.erase(String::from_int64(e));
			if (e % 2 == 0) {
				d[String::from_int64(e)] = -e;
			}
		}
		// The order that the key walk gives, which never goes through the writer.
		std::string expected = "{";
		for (const Variant *k = d.next(); k; k = d.next(k)) {
			expected += (expected.size() > 1 ? ",\"" : "\"") + text(String(*k)) + "\":" + text(String(d[*k]));
		}
		expected += "}";
		EXPECT_EQ(compact(d), expected) << c.name;
	}
}

// Texts met again share one copy within a parse: texts that land on the same place of
// that share, come back in turns and differ only in their middle must each read back
// as themselves, as keys and as values.
// Texts of one length and one hash, differing in two characters at various places: each
// reads back as itself, as a value and as a key, though they meet in the same cache place.
TEST(JSONTest, TextsOfOneHashAndLengthStayApart) {
	const struct {
		int length;
		int at; // where "aB" and "b!" (the same to the hash) stand
	} cases[] = { { 2, 0 }, { 3, 1 }, { 4, 2 }, { 5, 1 }, { 5, 3 }, { 8, 6 }, { 9, 3 }, { 9, 7 }, { 13, 11 }, { 32, 15 }, { 32, 30 } };
	for (const auto &c : cases) {
		std::string a(size_t(c.length), 'x');
		std::string b = a;
		a.replace(size_t(c.at), 2, "aB");
		b.replace(size_t(c.at), 2, "b!");
		ASSERT_EQ(String(a.c_str()).hash(), String(b.c_str()).hash()) << a;
		const std::string json = "[\"" + a + "\",\"" + b + "\",\"" + a + "\",\"" + b + "\",{\"" + a + "\":1,\"" + b + "\":2}]";
		const Parsed p = parse(json);
		ASSERT_EQ(p.error, OK) << p.message;
		const Array items = p.value;
		ASSERT_EQ(items.size(), 5);
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(text(String(items[i])), i % 2 ? b : a) << json;
		}
		const Dictionary keys = items[4];
		ASSERT_EQ(keys.size(), 2) << json;
		EXPECT_EQ(int(keys.get(String(a.c_str()), 0)), 1) << json;
		EXPECT_EQ(int(keys.get(String(b.c_str()), 0)), 2) << json;
	}
}

TEST(JSONTest, RepeatedTextsReadBackAsThemselves) {
	std::string json = "[";
	std::vector<std::string> texts;
	for (int i = 0; i < 200; i++) {
		// Same length, first and last characters; keys that come back every 40 items.
		texts.push_back("k" + std::to_string(1000 + (i * 7) % 40) + "k");
	}
	for (size_t i = 0; i < texts.size(); i++) {
		json += std::string(i ? "," : "") + "{\"" + texts[i] + "\":\"" + texts[(i + 1) % texts.size()] + "\"}";
	}
	json += "]";
	const Parsed p = parse(json);
	ASSERT_EQ(p.error, OK) << p.message;
	const Array items = p.value;
	ASSERT_EQ(items.size(), int(texts.size()));
	for (int i = 0; i < items.size(); i++) {
		const Dictionary item = items[i];
		ASSERT_EQ(item.size(), 1);
		const Variant *value = item.getptr(String(texts[size_t(i)].c_str()));
		ASSERT_TRUE(value) << texts[size_t(i)];
		EXPECT_EQ(text(String(*value)), texts[(size_t(i) + 1) % texts.size()]);
	}
	EXPECT_EQ(text(JSON::write_value(p.value, "", 0, false)), json);
}
