/*
 * Checks how a NodePath is read from text, written back, compared, hashed, simplified, indexed and
 * copied. Tables of texts with their expected results cover the known cases, and the helpers at
 * the top turn names and subnames into std::string lists that gtest can compare and print. A
 * second, simpler parser then works out the expected path for listed and random texts, and the
 * real one has to agree piece by piece. Where a failure should be reported, a ReportCapture is
 * opened before the call under test, so its count covers that call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/node_path.h"
#include "tests/test_utils.h"

namespace {

// Also takes a NodePath or a StringName, which convert to String at the call. The text ends at the
// first 0 byte, since std::string is built from a plain char pointer.
std::string text_of(const String &p_str) {
	return std::string(p_str.utf8().get_data());
}

// The leading "/" leaves no entry here: "/root/a" gives root and a, so callers check is_absolute()
// as well.
std::vector<std::string> names_of(const NodePath &p_path) {
	std::vector<std::string> out;
	for (int i = 0; i < p_path.get_name_count(); i++) {
		out.push_back(text_of(p_path.get_name(i)));
	}
	return out;
}

std::vector<std::string> subnames_of(const NodePath &p_path) {
	std::vector<std::string> out;
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		out.push_back(text_of(p_path.get_subname(i)));
	}
	return out;
}

typedef std::vector<std::string> Names;

} // namespace

TEST(NodePath, Parsing) {
	struct Case {
		const char *text;
		// "/" has no names and yet is not empty, because being absolute is enough; ":" has nothing
		// at all and is.
		bool empty;
		bool absolute;
		Names names;
		Names subnames;
		// The normalised text, which may differ from the input: "a//b/" comes back as "a/b" and
		// "a:" as "a".
		const char *text_form;
	} cases[] = {
		{ "", true, false, {}, {}, "" },
		{ "/", false, true, {}, {}, "/" },
		{ "a//b/", false, false, { "a", "b" }, {}, "a/b" },
		{ "/root/a:b:c", false, true, { "root", "a" }, { "b", "c" }, "/root/a:b:c" },
		{ ":x", false, false, {}, { "x" }, ":x" },
		{ "a:", false, false, { "a" }, {}, "a" }, // a trailing ":" is allowed
		{ "a:b:", false, false, { "a" }, { "b" }, "a:b" },
		{ ":", true, false, {}, {}, "" },
		{ "../x/.", false, false, { "..", "x", "." }, {}, "../x/." }, // kept as ordinary names
		{ " a b /c", false, false, { " a b ", "c" }, {}, " a b /c" }, // no trimming
		{ "//a", false, true, { "a" }, {}, "/a" },
	};
	for (const Case &c : cases) {
		const NodePath p{ String(c.text) };
		EXPECT_EQ(p.is_empty(), c.empty) << c.text;
		EXPECT_EQ(p.is_absolute(), c.absolute) << c.text;
		EXPECT_EQ(names_of(p), c.names) << c.text;
		EXPECT_EQ(subnames_of(p), c.subnames) << c.text;
		EXPECT_EQ(text_of(p), c.text_form) << c.text;
		// The text form parses back to an equal path.
		EXPECT_TRUE(NodePath(String(p)) == p) << c.text;
	}
}

// An empty subname before another ":" spoils the whole path: "a:b::c" does not keep a or b. A
// single ":" at the end is accepted, as the Parsing cases show.
TEST(NodePath, EmptySubNameFailsWhole) {
	const char *texts[] = { "a::b", "a:b::c", "::" };
	for (const char *text : texts) {
		ReportCapture capture;
		const NodePath p{ String(text) };
		EXPECT_TRUE(p.is_empty()) << text;
		// ASSERT rather than EXPECT, so that last() below is read only when there is a report.
		ASSERT_EQ(capture.count(), 1u) << text;
		EXPECT_EQ(capture.last().condition, "Method failed.");
		EXPECT_EQ(capture.last().message, "");
		EXPECT_EQ(capture.last().function, "NodePath");
		EXPECT_EQ(capture.last().file, "core/node_path.cpp");
	}
}

// Paths are equal when the absolute flag, the names in order and the subnames in order all agree;
// repeated and trailing slashes do not count.
TEST(NodePath, Equality) {
	EXPECT_TRUE(NodePath("a//b/") == NodePath("a/b"));
	EXPECT_TRUE(NodePath() == NodePath(""));
	EXPECT_FALSE(NodePath("/") == NodePath());
	EXPECT_TRUE(NodePath("/") != NodePath());
	EXPECT_FALSE(NodePath("/a") == NodePath("a"));
	EXPECT_FALSE(NodePath("a/b") == NodePath("b/a"));
	EXPECT_FALSE(NodePath("a:x") == NodePath("a"));
	EXPECT_FALSE(NodePath("a:x") == NodePath("a:y"));
	EXPECT_FALSE(NodePath("a/b") == NodePath("a"));
	EXPECT_TRUE(NodePath("a:x:y") == NodePath("a:x:y"));
	// A path built from names equals the parsed one, whatever has_slashes says.
	Vector<StringName> names;
	names.push_back(StringName("a"));
	EXPECT_TRUE(NodePath(names, Vector<StringName>(), false) == NodePath("a"));
}

TEST(NodePath, Hash) {
	// A path with nothing in it hashes to 0, while the absolute flag alone contributes 1.
	EXPECT_EQ(NodePath().hash(), 0u);
	EXPECT_EQ(NodePath("/").hash(), 1u);
	const NodePath p("/root/a:b");
	// The flag and the hashes of names and subnames are joined by XOR. XOR ignores order, which is
	// why "a/b" and "b/a" below must collide.
	EXPECT_EQ(p.hash(), 1u ^ StringName("root").hash() ^ StringName("a").hash() ^ StringName("b").hash());
	EXPECT_EQ(p.hash(), p.hash()); // the cached value
	// The same names in another order hash alike; equality still tells them apart.
	EXPECT_EQ(NodePath("a/b").hash(), NodePath("b/a").hash());
	EXPECT_EQ(NodePath("a/b").hash(), NodePath("a//b").hash());
}

TEST(NodePath, ConcatenatedSubnames) {
	const NodePath p("/root/a:b:c");
	EXPECT_EQ(p.get_concatenated_subnames(), StringName("b:c"));
	EXPECT_EQ(p.get_concatenated_subnames(), StringName("b:c"));
	EXPECT_TRUE(NodePath("a").get_concatenated_subnames().empty());

	// Opened only now, so that the one report counted belongs to the empty path, which has no data
	// record to read.
	ReportCapture capture;
	EXPECT_TRUE(NodePath().get_concatenated_subnames().empty());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!data\" is true. Returned: StringName()");
	EXPECT_EQ(capture.last().function, "get_concatenated_subnames");
}

TEST(NodePath, PropertyPath) {
	const NodePath p("/a/b:c");
	// The names are joined by "/" into one first subname and the old subnames follow: /a/b:c
	// becomes a/b and c, and the leading slash is lost.
	const NodePath prop = p.get_as_property_path();
	EXPECT_EQ(text_of(prop), ":a/b:c");
	EXPECT_FALSE(prop.is_absolute());
	EXPECT_EQ(prop.get_name_count(), 0);
	EXPECT_EQ(subnames_of(prop), (Names{ "a/b", "c" }));

	// Without names the path itself comes back, sharing its record: equal at once.
	const NodePath only_sub(":c");
	const NodePath same = only_sub.get_as_property_path();
	EXPECT_TRUE(same == only_sub);
	EXPECT_EQ(same.hash(), only_sub.hash());
	EXPECT_TRUE(NodePath().get_as_property_path().is_empty());
}

// In "a/b/../../.." the first two double dots cancel b and a, and the third has nothing left to
// cancel, so it stays. When every name is cancelled a "." remains: "x/.." gives "." and "/a/.."
// gives "/.".
TEST(NodePath, SimplifiedDropsDotsAndTheNamesDoubleDotsCancel) {
	const struct {
		const char *path;
		const char *simplified;
	} cases[] = {
		{ "", "" },
		{ ".", "." },
		{ "..", ".." },
		{ "a/.", "a" },
		{ "x/..", "." },
		{ "./.", "." },
		{ "x/../y/./z", "y/z" },
		{ "../../a", "../../a" },
		{ "a/b/../../..", ".." },
		{ "./..", ".." },
		{ "a/./../b", "b" },
		{ "./a:b:c", "a:b:c" },
		{ "/root/./a/..", "/root" },
		{ "/a/..", "/." },
		{ ":x", ":x" },
	};
	for (const auto &c : cases) {
		const NodePath path(c.path);
		const NodePath simple = path.simplified();
		EXPECT_EQ(text_of(simple), c.simplified) << c.path;
		EXPECT_EQ(simple.is_absolute(), path.is_absolute()) << c.path;
		EXPECT_TRUE(simple == NodePath(c.simplified)) << c.path;
		EXPECT_EQ(simple.hash(), NodePath(c.simplified).hash()) << c.path;
		EXPECT_EQ(text_of(path), c.path) << "the original is left as it was";
	}

	// In place, the path gets a record of its own: a copy made before keeps its text and
	// its hash.
	NodePath a("w/./v/..:p");
	const NodePath before = a;
	// Asked for before simplify(), while both paths still share a record, so a hash kept from the
	// old names would show up as a wrong one in a.
	const uint32_t before_hash = before.hash();
	a.simplify();
	EXPECT_EQ(text_of(a), "w:p");
	EXPECT_EQ(text_of(before), "w/./v/..:p");
	EXPECT_EQ(before.hash(), before_hash);
	EXPECT_EQ(a.hash(), NodePath("w:p").hash());
}

TEST(NodePath, VectorConstructor) {
	// Unlike the text "/", empty lists with the absolute flag set give an empty path that is not
	// absolute.
	const NodePath empty_absolute(Vector<StringName>(), Vector<StringName>(), true);
	EXPECT_TRUE(empty_absolute.is_empty());
	EXPECT_FALSE(empty_absolute.is_absolute());

	Vector<StringName> names;
	names.push_back(StringName("root"));
	Vector<StringName> subnames;
	subnames.push_back(StringName("x"));
	const NodePath built(names, subnames, true);
	EXPECT_EQ(text_of(built), "/root:x");
	EXPECT_TRUE(built == NodePath("/root:x"));
}

// Tries the index just below the range and the one just past it; each gives an empty name and one
// report naming the list and its size.
TEST(NodePath, IndexReports) {
	const NodePath p("a/b:c");
	struct Case {
		int index;
		bool subname;
		const char *condition;
	} cases[] = {
		{ -1, false, "Index p_idx = -1 is out of bounds (data->path.size() = 2)." },
		{ 2, false, "Index p_idx = 2 is out of bounds (data->path.size() = 2)." },
		{ 1, true, "Index p_idx = 1 is out of bounds (data->subpath.size() = 1)." },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		const StringName n = c.subname ? p.get_subname(c.index) : p.get_name(c.index);
		EXPECT_TRUE(n.empty());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(capture.last().function, c.subname ? "get_subname" : "get_name");
	}
	// One capture spans both calls, so the reports are told apart by position: get_name first,
	// get_subname second.
	ReportCapture capture;
	EXPECT_TRUE(NodePath().get_name(0).empty());
	EXPECT_TRUE(NodePath().get_subname(0).empty());
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!data\" is true. Returned: StringName()");
	EXPECT_EQ(capture.reports[1].function, "get_subname");
	EXPECT_EQ(NodePath().get_name_count(), 0);
	EXPECT_EQ(NodePath().get_subname_count(), 0);
}

TEST(NodePath, CopiesShareOneRecord) {
	NodePath a("/x/y:z");
	NodePath b = a;
	NodePath c;
	c = b;
	// Assigning a path to itself must not release the record it is about to keep.
	c = c;
	EXPECT_TRUE(c == a);
	// Emptying a, and later replacing b, must leave the record intact for the copies still holding
	// it.
	a = NodePath();
	EXPECT_TRUE(a.is_empty());
	EXPECT_EQ(text_of(b), "/x/y:z");
	b = NodePath("other");
	EXPECT_EQ(text_of(c), "/x/y:z");
}

namespace {

// The path a text gives, worked out the plain way: cut at the first ":", split both parts
// with String operations, one String per piece.
struct PlainPath {
	bool failed = false;
	// The defaults describe the path of an empty text, so plain_parse can return early without
	// filling anything in.
	bool empty = true;
	bool absolute = false;
	Names names;
	Names subnames;
};

PlainPath plain_parse(const String &p_text) {
	PlainPath out;
	String path = p_text;
	if (path.empty()) {
		return out;
	}
	const int colon = path.find(":");
	if (colon != -1) {
		const String sub = path.substr(colon + 1, path.length() - colon - 1);
		int from = 0;
		// Runs one step past the last character so that the end closes the last piece like a
		// separator. The end test comes first, so sub is not read there.
		for (int i = 0; i <= sub.length(); i++) {
			if (i == sub.length() || sub[i] == ':') {
				const String piece = sub.substr(from, i - from);
				// Only a piece closed by a ":" fails when empty. For "a:b:" the empty piece is
				// closed by the end and dropped; for "a:b::" the second ":" closes an empty piece
				// and the parse fails.
				if (piece.empty() && i < sub.length()) {
					out.failed = true;
					out.subnames.clear();
					return out;
				}
				if (!piece.empty()) {
					out.subnames.push_back(text_of(piece));
				}
				from = i + 1;
			}
		}
		// Cut off before slashes are looked at, so a "/" after the first ":" belongs to a subname:
		// "a:b/c" gives the name a and the subname b/c.
		path = path.substr(0, colon);
	}
	// Reads the whole text, since path may be empty by now, as for ":a". The early return above
	// ensures there is a first character.
	out.absolute = p_text[0] == '/';
	int from = 0;
	for (int i = 0; i <= path.length(); i++) {
		if (i == path.length() || path[i] == '/') {
			const String piece = path.substr(from, i - from);
			// Empty pieces are skipped without failing, so "//a//b//" gives just a and b.
			if (!piece.empty()) {
				out.names.push_back(text_of(piece));
			}
			from = i + 1;
		}
	}
	out.empty = out.names.empty() && out.subnames.empty() && !out.absolute;
	if (out.empty) {
		out.absolute = false;
	}
	return out;
}

void expect_like_plain(const String &p_text) {
	const PlainPath want = plain_parse(p_text);
	// Opened after plain_parse has run and before the NodePath is built, so only reports from the
	// parser under test are counted.
	ReportCapture capture;
	const NodePath got(p_text);
	const std::string shown = text_of(p_text);
	if (want.failed) {
		EXPECT_TRUE(got.is_empty()) << shown;
		ASSERT_EQ(capture.count(), 1u) << shown;
		EXPECT_EQ(capture.last().condition, "Method failed.") << shown;
		EXPECT_EQ(capture.last().function, "NodePath") << shown;
		return;
	}
	EXPECT_EQ(capture.count(), 0u) << shown;
	EXPECT_EQ(got.is_empty(), want.empty) << shown;
	EXPECT_EQ(got.is_absolute(), want.absolute) << shown;
	EXPECT_EQ(names_of(got), want.names) << shown;
	EXPECT_EQ(subnames_of(got), want.subnames) << shown;
	// Each piece is the one interned name of its text.
	for (int i = 0; i < got.get_name_count(); i++) {
		EXPECT_TRUE(got.get_name(i) == StringName(String::utf8(want.names[i].c_str()))) << shown;
	}
	for (int i = 0; i < got.get_subname_count(); i++) {
		EXPECT_TRUE(got.get_subname(i) == StringName(String::utf8(want.subnames[i].c_str()))) << shown;
	}
}

} // namespace

TEST(NodePath, InPlaceParseMatchesPlainSplit) {
	const char *texts[] = {
		"", "/", "//", "///", ":", "::", ":::", "/:", "/::", "a", "/a", "a/", "/a/", "//a//b//",
		"a/b/c", "/root/Level/Player", "..", "../..", "./a", "a/./b/../c", ".:x", "..:x:y",
		":a", ":a:b", ":a:b:", ":a::b", "a:b", "a:b:c", "/a/b:c:d", "a/b/:c", "a:b/c", "a:/b",
		"a:b::", "a::", "a:::", "a/:", "/a:b:", " ", " / ", " a : b ", "a b/c d:e f",
		"\u00e9t\u00e9/\u4e2d\u6587:\U0001F600", "/\u00ff/\u0100:\u00e9", "Node2D/Sprite:texture:size",
		"a/b\\c", "\"q\"/'r'", "@x/@y:@z", "root", "root:", "root/",
	};
	for (const char *text : texts) {
		expect_like_plain(String::utf8(text));
	}
	// Names that already exist as static names meet the same records.
	EXPECT_TRUE(NodePath(String("/root/position:x")).get_name(1) == StringName("position"));

	// Random texts over the characters that matter, ASCII and beyond.
	const CharType alphabet[] = { 'a', 'b', '/', ':', '.', ' ', 0xE9, 0x4E2D, 0x1F600, 'Z' };
	// A fixed seed gives the same 3000 texts on every run, so a failure can be repeated.
	uint32_t seed = 12345;
	for (int n = 0; n < 3000; n++) {
		seed = seed * 1664525u + 1013904223u;
		// Lengths run from 0 to 11. The high bits are used because the low bits of such a
		// generator repeat after short periods.
		const int len = (seed >> 24) % 12;
		String text;
		for (int i = 0; i < len; i++) {
			seed = seed * 1664525u + 1013904223u;
			text += alphabet[(seed >> 16) % (sizeof(alphabet) / sizeof(alphabet[0]))];
		}
		expect_like_plain(text);
	}
}

TEST(NodePath, TextEndsAtAZero) {
	String text("ab/cd:ef");
	text.set(4, 0); // "ab/c" then a 0: the rest is not part of the text
	const NodePath p(text);
	EXPECT_EQ(names_of(p), (Names{ "ab", "c" }));
	// The ":" lies behind the 0, so ef must not turn up as a subname.
	EXPECT_EQ(p.get_subname_count(), 0);
}

TEST(StringNameChars, RunOfCharactersMeetsTheSameRecord) {
	const String text = String::utf8("xx/pos\u00e9/yy");
	// Skips "xx/" and takes p, o, s and é: the length counts characters, not UTF-8 bytes, and the
	// run is followed by "/" rather than a 0.
	const StringName from_chars(text.ptr() + 3, 4);
	EXPECT_TRUE(from_chars == StringName(String::utf8("pos\u00e9")));
	EXPECT_TRUE(StringName(text.ptr(), 0).empty());
	// A static name's record is found by the same characters.
	const StringName statik = StringName(StaticCString::create("static_run_name"));
	const String s("a static_run_name b");
	EXPECT_TRUE(StringName(s.ptr() + 2, 15) == statik);
	// One character fewer gives "static_run_nam", which must not match on its shared beginning.
	EXPECT_FALSE(StringName(s.ptr() + 2, 14) == statik);
}
