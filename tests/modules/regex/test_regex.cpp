// RegEx and RegExMatch: compiling and its reports, searching with offsets and ends in code
// points, enumerating every match, substituting, group names, and the heap limit, with
// pcre2test -32 as the outside judge of what the library matches.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "modules/regex/regex.h"
#include "tests/test_utils.h"

namespace {

class RegExTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<RegExMatch>();
		ClassDB::register_class<RegEx>();
	}

	static Ref<RegEx> compiled(const String &p_pattern) {
		Ref<RegEx> re;
		re.create_new();
		EXPECT_EQ(re->compile(p_pattern), OK) << p_pattern.utf8().get_data();
		return re;
	}
};

String repeated(const char *p_piece, int p_times) {
	std::string out;
	for (int i = 0; i < p_times; i++) {
		out += p_piece;
	}
	return String(out.c_str());
}

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

std::vector<std::string> whole_matches(const Array &p_matches) {
	std::vector<std::string> out;
	for (int i = 0; i < p_matches.size(); i++) {
		const Ref<RegExMatch> m = Ref<RegExMatch>::from_variant(p_matches[i]);
		out.push_back(text(m->get_string()));
	}
	return out;
}

// The whole-match strings pcre2test -32 prints for a pattern with /g over one subject.
bool oracle_matches(const std::string &p_pattern, const std::string &p_subject, std::vector<std::string> &r_matches) {
	const std::string path = testing::TempDir() + "/zarvo_regex_oracle_" + std::to_string(getpid()) + ".txt";
	FILE *f = fopen(path.c_str(), "wb");
	if (!f) {
		return false;
	}
	fprintf(f, "/%s/g\n%s\n", p_pattern.c_str(), p_subject.c_str());
	fclose(f);
	FILE *pipe = popen(("pcre2test -32 -q " + path + " 2>&1").c_str(), "r");
	if (!pipe) {
		return false;
	}
	r_matches.clear();
	char line[4096];
	while (fgets(line, sizeof(line), pipe)) {
		std::string l = line;
		while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) {
			l.pop_back();
		}
		if (l.rfind(" 0: ", 0) == 0) {
			r_matches.push_back(l.substr(4));
		} else if (l == " 0:") {
			r_matches.push_back("");
		}
	}
	const int status = pclose(pipe);
	remove(path.c_str());
	return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(RegExTest, ANewRegExIsInvalidAndSaysSo) {
	Ref<RegEx> re;
	re.create_new();
	EXPECT_FALSE(re->is_valid());
	EXPECT_EQ(text(re->get_pattern()), "");
	struct Case {
		const char *report;
		std::function<void()> call;
	};
	const Case cases[] = {
		{ "Condition \"!is_valid()\" is true. Returned: nullptr", [&] { EXPECT_TRUE(re->search("abc").is_null()); } },
		{ "Condition \"!is_valid()\" is true. Returned: nullptr", [&] { EXPECT_EQ(re->search_all("abc").size(), 0); } },
		{ "Condition \"!is_valid()\" is true. Returned: String()", [&] { EXPECT_EQ(text(re->sub("abc", "x")), ""); } },
		{ "Condition \"!is_valid()\" is true. Returned: 0", [&] { EXPECT_EQ(re->get_group_count(), 0); } },
		{ "Condition \"!is_valid()\" is true. Returned: result", [&] { EXPECT_EQ(re->get_names().size(), 0); } },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		c.call();
		ASSERT_EQ(capture.count(), 1u) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(capture.last().file, "modules/regex/regex");
	}
}

TEST_F(RegExTest, CompileFailuresReportTheOffsetAndInvalidate) {
	Ref<RegEx> re = compiled("a+");
	ASSERT_TRUE(re->is_valid());
	{
		ReportCapture capture;
		EXPECT_EQ(re->compile("(abc"), FAILED);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "compile");
		EXPECT_EQ(capture.last().condition, "4: missing closing parenthesis");
	}
	{
		ReportCapture capture;
		EXPECT_EQ(re->compile("("), FAILED);
		EXPECT_EQ(capture.last().condition, "1: missing closing parenthesis");
	}
	EXPECT_FALSE(re->is_valid());
	EXPECT_EQ(text(re->get_pattern()), "(");

	re = compiled("");
	const Ref<RegExMatch> empty = re->search("xyz", 2);
	ASSERT_TRUE(empty.is_valid());
	EXPECT_EQ(empty->get_start(), 2);
	EXPECT_EQ(empty->get_end(), 2);
	re->clear();
	EXPECT_FALSE(re->is_valid());
	EXPECT_EQ(text(re->get_pattern()), "");
	re = compiled("k(e)y");
	re->clear();
	EXPECT_EQ(text(re->get_pattern()), "k(e)y");
}

TEST_F(RegExTest, SearchCountsCodePointsAndCutsAtTheEnd) {
	const Ref<RegExMatch> b = compiled("b+")->search("abbbc");
	ASSERT_TRUE(b.is_valid());
	EXPECT_EQ(text(b->get_string()), "bbb");
	EXPECT_EQ(b->get_start(), 1);
	EXPECT_EQ(b->get_end(), 4);
	EXPECT_EQ(b->get_group_count(), 0);

	// Code points, not bytes: "é" and "ö" are one each.
	String subject;
	subject.parse_utf8("h\xc3\xa9llo w\xc3\xb6rld \xf0\x9f\x98\x80!");
	const Ref<RegExMatch> w = compiled("w.r")->search(subject);
	ASSERT_TRUE(w.is_valid());
	EXPECT_EQ(w->get_start(), 6);
	EXPECT_EQ(w->get_end(), 9);
	const Ref<RegExMatch> bang = compiled("!")->search(subject);
	ASSERT_TRUE(bang.is_valid());
	EXPECT_EQ(bang->get_start(), 13);

	const Ref<RegEx> c = compiled("c");
	EXPECT_TRUE(c->search("abc", 0, 2).is_null());
	const Ref<RegExMatch> whole = c->search("abc", 0, 3);
	ASSERT_TRUE(whole.is_valid());
	// The end cuts what is searched, not the match's subject; "$" sees the cut.
	const Ref<RegExMatch> anchored = compiled("b$")->search("abc", 0, 2);
	ASSERT_TRUE(anchored.is_valid());
	EXPECT_EQ(text(anchored->get_subject()), "abc");
	EXPECT_EQ(compiled("^")->search("abc", 0, 0)->get_end(), 0);
	{
		ReportCapture capture;
		EXPECT_TRUE(c->search("abc", -1).is_null());
		EXPECT_TRUE(c->search("abc", 4).is_null());
		EXPECT_EQ(c->search_all("abc", -3).size(), 0);
		EXPECT_EQ(text(c->sub("abc", "x", false, -1)), "");
		EXPECT_EQ(capture.count(), 0u);
	}
}

TEST_F(RegExTest, GroupsNamesAndTheirLookups) {
	const Ref<RegEx> re = compiled("(?<n>a)|(?<n>b)");
	const Ref<RegExMatch> m = re->search("b");
	ASSERT_TRUE(m.is_valid());
	Dictionary names = m->get_names();
	ASSERT_EQ(names.size(), 1);
	EXPECT_EQ(int(names["n"]), 2);
	const Array strings = m->get_strings();
	ASSERT_EQ(strings.size(), 3);
	EXPECT_EQ(text(strings[0]), "b");
	EXPECT_EQ(text(strings[1]), "");
	EXPECT_EQ(text(strings[2]), "b");
	EXPECT_EQ(m->get_start(1), -1);
	EXPECT_EQ(m->get_end(1), -1);
	EXPECT_EQ(m->get_start("n"), 0);
	EXPECT_EQ(text(m->get_string("n")), "b");
	EXPECT_EQ(re->get_group_count(), 2);
	EXPECT_EQ(re->get_names().size(), 1);

	const Ref<RegEx> optional = compiled("x(?<opt>y)?z");
	const Ref<RegExMatch> o = optional->search("xz");
	ASSERT_TRUE(o.is_valid());
	EXPECT_EQ(o->get_names().size(), 0);
	EXPECT_EQ(optional->get_names().size(), 1);
	struct Lookup {
		Variant group;
		int start;
	};
	const Lookup lookups[] = { { 0, 0 }, { 1, -1 }, { 2, -1 }, { -1, -1 }, { 0.9, 0 }, { "opt", -1 }, { "none", -1 },
		{ Vector2(), -1 } };
	for (const Lookup &l : lookups) {
		EXPECT_EQ(o->get_start(l.group), l.start) << text(String(l.group));
		EXPECT_EQ(text(o->get_string(l.group)), l.start == -1 ? "" : "xz");
	}
	Ref<RegExMatch> direct;
	direct.create_new();
	EXPECT_EQ(direct->get_group_count(), 0);
	EXPECT_EQ(direct->get_strings().size(), 0);
	EXPECT_EQ(direct->get_start(), -1);
}

// Names belong to the pattern compiled last: a RegEx compiled again, after a failure or
// a clear, never lends a match the names of an earlier pattern, and a match made earlier
// keeps its own.
TEST_F(RegExTest, NamesFollowTheLatestCompile) {
	const Ref<RegEx> re = compiled("(?<first>a)(?<second>b)?");
	const Ref<RegExMatch> before = re->search("ab");
	ASSERT_TRUE(before.is_valid());

	ASSERT_EQ(re->compile("(?<other>b)(?<first>c)?"), OK);
	const Ref<RegExMatch> after = re->search("ab");
	ASSERT_TRUE(after.is_valid());
	Dictionary names = after->get_names();
	ASSERT_EQ(names.size(), 1);
	EXPECT_EQ(int(names["other"]), 1);
	EXPECT_EQ(after->get_start("first"), -1);
	const Array listed = re->get_names();
	ASSERT_EQ(listed.size(), 2);
	EXPECT_EQ(text(listed[0]), "first");
	EXPECT_EQ(text(listed[1]), "other");

	names = before->get_names();
	ASSERT_EQ(names.size(), 2);
	EXPECT_EQ(int(names["first"]), 1);
	EXPECT_EQ(int(names["second"]), 2);

	{
		ReportCapture capture;
		EXPECT_EQ(re->compile("(?<broken>"), FAILED);
	}
	ASSERT_EQ(re->compile("(b)"), OK);
	EXPECT_EQ(re->get_names().size(), 0);
	const Ref<RegExMatch> plain = re->search("ab");
	ASSERT_TRUE(plain.is_valid());
	EXPECT_EQ(plain->get_names().size(), 0);
	EXPECT_EQ(plain->get_start("other"), -1);

	ASSERT_EQ(re->compile("(?<kept>a)"), OK);
	re->clear();
	ASSERT_EQ(re->compile("a"), OK);
	EXPECT_EQ(re->get_names().size(), 0);
}

// Patterns that never match empty: each search starts where the last match ended, which is
// what the library's own /g does too.
TEST_F(RegExTest, SearchAllAgreesWithPcre2testWithoutEmptyMatches) {
	struct Case {
		const char *pattern;
		const char *subject;
	};
	const Case cases[] = { { "b+", "abbbc" }, { "\\w+", "one two  three" }, { "q", "abc" }, { "\\d", "12a34" },
		{ "a|bc", "abcbca" } };
	for (const Case &c : cases) {
		std::vector<std::string> expected;
		ASSERT_TRUE(oracle_matches(c.pattern, c.subject, expected)) << "pcre2test (pcre2-utils) must be installed";
		const Array ours = compiled(c.pattern)->search_all(c.subject);
		EXPECT_EQ(whole_matches(ours), expected) << c.pattern << " on " << c.subject;
	}
	// The end and offset hold for every match.
	EXPECT_EQ(whole_matches(compiled("\\d")->search_all("1234", 1, 3)), (std::vector<std::string>{ "2", "3" }));
}

// A match that ends where the previous one ended ends the list: after an empty match, or
// after a match followed by an empty match at its end. So no two matches share an end,
// and a subject of n code points gives at most n + 1 matches.
TEST_F(RegExTest, SearchAllStopsAtAMatchEndingWhereTheLastEnded) {
	struct Case {
		const char *pattern;
		String subject;
		int offset;
		std::vector<std::string> expected;
		int first_start;
	};
	String odd = "b";
	odd += CharType(0xff);
	const Case cases[] = {
		{ "", "abc", 0, { "" }, 0 },
		{ "", "abc", 2, { "" }, 2 },
		{ "\\d*", "12a34", 0, { "12" }, 0 },
		{ "a*", "aab", 0, { "aa" }, 0 },
		{ "a*", "baaab", 0, { "" }, 0 },
		{ "x*|b", "abc", 0, { "" }, 0 },
		{ "(?=a)|a", "aaa", 0, { "" }, 0 },
		{ "a|", "ab", 0, { "a" }, 0 },
		{ "a|", "bab", 0, { "" }, 0 },
		// An empty first alternative and a group: the empty match at 0 is the only one.
		{ "|(?<n>b)", odd, 0, { "" }, 0 },
	};
	for (const Case &c : cases) {
		const Array all = compiled(c.pattern)->search_all(c.subject, c.offset);
		EXPECT_EQ(whole_matches(all), c.expected) << c.pattern << " on " << text(c.subject);
		ASSERT_FALSE(all.empty()) << c.pattern;
		EXPECT_EQ(Ref<RegExMatch>::from_variant(all[0])->get_start(0), c.first_start) << c.pattern;
	}
}

TEST_F(RegExTest, SubstitutionAndItsFailures) {
	const Ref<RegEx> digits = compiled("(\\d+)");
	EXPECT_EQ(text(digits->sub("a1b22", "<$1>", true)), "a<1>b<22>");
	EXPECT_EQ(text(digits->sub("a1b22", "<$1>")), "a<1>b22");
	EXPECT_EQ(text(digits->sub("a1b22", "<$1>", true, 2)), "a1b<22>");
	EXPECT_EQ(text(digits->sub("a1b22", "<$1>", true, 0, 4)), "a<1>b<2>");
	EXPECT_EQ(text(digits->sub("none", "<$1>", true)), "none");
	// Far longer than the subject: the one retry with the length the library asks for.
	const String long_replacement = repeated("0123456789", 20);
	EXPECT_EQ(digits->sub("a1", long_replacement).length(), 1 + 200);
	{
		// A group that does not exist, or did not take part, is reported, not passed off as
		// an empty result.
		ReportCapture capture;
		EXPECT_EQ(text(digits->sub("a1b22", "<$2>", true)), "");
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "sub");
		EXPECT_EQ(text(compiled("(x)?y")->sub("y", "[$1]")), "");
		EXPECT_EQ(capture.count(), 2u);
	}
}

// Backtracking memory is held to the heap limit: a subject that would need more ends as
// no match instead of taking the machine's memory.
TEST_F(RegExTest, MatchingStopsAtTheHeapLimit) {
	const Ref<RegEx> re = compiled("^(a|b)*$");
	EXPECT_TRUE(re->search(repeated("a", 1000)).is_valid());
	const uint64_t before = Memory::get_live_blocks();
	EXPECT_TRUE(re->search(repeated("a", 2000000)).is_null());
	EXPECT_EQ(text(re->sub(repeated("a", 2000000), "x")), "");
	EXPECT_EQ(Memory::get_live_blocks(), before);
}
