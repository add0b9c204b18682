#include <gtest/gtest.h>

#include <string>

#include "core/ustring.h"
#include "core/vector.h"
#include "tests/test_utils.h"

TEST(StringSearch, FindAndRfind) {
	const String hello("hello");
	struct Case {
		const char *needle;
		int from;
		int find;
		int rfind;
	} cases[] = {
		{ "l", 0, 2, -1 }, // rfind from 0 looks at position 0 only
		{ "l", 3, 3, 3 },
		{ "lo", 0, 3, -1 },
		{ "lo", -1, -1, 3 },
		{ "l", -1, -1, 3 }, // find from -1 fails; rfind from -1 starts at the end
		{ "l", 2, 2, 2 },
		{ "l", 99, -1, 3 }, // rfind past its limit starts at the end
		{ "hello", 0, 0, 0 },
		{ "hellos", 0, -1, -1 },
		{ "x", 0, -1, -1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(hello.find(String(c.needle), c.from), c.find) << c.needle << " " << c.from;
		EXPECT_EQ(hello.find(c.needle, c.from), c.find) << c.needle << " " << c.from;
		EXPECT_EQ(hello.rfind(String(c.needle), c.from), c.rfind) << c.needle << " " << c.from;
	}
	EXPECT_EQ(hello.rfind("l"), 3);
	EXPECT_EQ(hello.rfind("l", 2), 2);
	EXPECT_EQ(hello.rfind("h", 0), 0);
	EXPECT_EQ(String().find("a"), -1);
	EXPECT_EQ(String().rfind("a"), -1);
}

TEST(StringSearch, EmptyNeedles) {
	const String hello("hello");
	EXPECT_EQ(hello.find(String()), -1);
	EXPECT_EQ(hello.find(""), 0); // the 8-bit needle matches at once
	EXPECT_EQ(hello.find("", 3), 3);
	EXPECT_EQ(hello.find("", 5), 5);
	EXPECT_EQ(hello.find("", 6), -1);
	EXPECT_EQ(hello.find(static_cast<const char *>(nullptr)), -1);
	EXPECT_EQ(hello.rfind(String()), -1);
	EXPECT_EQ(String().find(""), -1);
}

TEST(StringSearch, EightBitNeedlesAreWidenedSigned) {
	// The byte 0xE9 widens to -23: it finds only a character widened from that byte.
	const String widened("a\xE9");
	EXPECT_EQ(widened.find("\xE9"), 1);
	String decoded = String::utf8("a\xC3\xA9");
	EXPECT_EQ(decoded.find("\xE9"), -1);
	EXPECT_EQ(decoded.find(String::chr(0xE9)), 1);
	EXPECT_EQ(widened.find("a\xE9"), 0);
}

TEST(StringSearch, CaseInsensitiveSearch) {
	const String text("Hello World");
	EXPECT_EQ(text.findn("WORLD"), 6);
	EXPECT_EQ(text.findn("world", 7), -1);
	EXPECT_EQ(text.rfindn("O"), 7);
	EXPECT_EQ(text.rfindn("O", 6), 4);
	EXPECT_EQ(text.findn(String()), -1);
	EXPECT_EQ(text.findn("l", -1), -1);
	// Folding goes through the case tables, beyond ASCII too.
	EXPECT_EQ(String::utf8("\xC3\x89t\xC3\xA9").findn(String::utf8("\xC3\xA9T")), 0);
}

TEST(StringSearch, FindFirstOfSeveralKeys) {
	Vector<String> keys;
	keys.push_back(",");
	keys.push_back(";");
	int key = -1;
	EXPECT_EQ(String("a;b,c").findmk(keys, 0, &key), 1);
	EXPECT_EQ(key, 1);
	EXPECT_EQ(String("a;b,c").findmk(keys, 2, &key), 3);
	EXPECT_EQ(key, 0);
	EXPECT_EQ(String("abc").findmk(keys, 0, &key), -1);
	EXPECT_EQ(key, 1); // the last key tried
	EXPECT_EQ(String("a;b").findmk(keys), 1);
	EXPECT_EQ(String("a;b").findmk(keys, -1), -1);
	EXPECT_EQ(String().findmk(keys), -1);
	EXPECT_EQ(String("a;b").findmk(Vector<String>()), -1);

	// An empty key matches where the search starts.
	Vector<String> with_empty;
	with_empty.push_back("");
	with_empty.push_back(",");
	EXPECT_EQ(String("a,b").findmk(with_empty, 1, &key), 1);
	EXPECT_EQ(key, 0);

	// A key running past the end does not match there.
	Vector<String> long_key;
	long_key.push_back("bcd");
	EXPECT_EQ(String("abc").findmk(long_key), -1);
}

TEST(StringSearch, PrefixSuffixAndQuotes) {
	EXPECT_TRUE(String().begins_with(String()));
	EXPECT_FALSE(String().begins_with("")); // the 8-bit form is false for the empty string
	EXPECT_TRUE(String("abc").begins_with(""));
	EXPECT_TRUE(String("abc").begins_with("ab"));
	EXPECT_TRUE(String("abc").begins_with(String("ab")));
	EXPECT_FALSE(String("ab").begins_with("abc"));
	EXPECT_FALSE(String("ab").begins_with(String("abc")));
	EXPECT_FALSE(String("abc").begins_with(static_cast<const char *>(nullptr)));
	EXPECT_FALSE(String("abc").begins_with("b"));

	EXPECT_TRUE(String("abc").ends_with("bc"));
	EXPECT_TRUE(String("abc").ends_with(String()));
	EXPECT_FALSE(String("bc").ends_with("abc"));
	EXPECT_FALSE(String("abc").ends_with("ab"));

	EXPECT_TRUE(String("\"").is_quoted());
	EXPECT_TRUE(String("'x'").is_quoted());
	EXPECT_TRUE(String("\"x\"").is_quoted());
	EXPECT_FALSE(String("\"x").is_quoted());
	EXPECT_FALSE(String("'x\"").is_quoted());
	EXPECT_FALSE(String().is_quoted());
}

TEST(StringSearch, WildcardMatch) {
	struct Case {
		const char *pattern;
		const char *text;
		bool match;
		bool matchn;
	} cases[] = {
		{ "*.png", "icon.png", true, true },
		{ "?.png", ".png", false, false },
		{ "a?c", "a.c", false, false }, // "?" never matches "."
		{ "a?c", "abc", true, true },
		{ "*a*", "a", true, true },
		{ "*.PNG", "icon.png", false, true },
		{ "", "", false, false }, // an empty pattern never matches
		{ "", "a", false, false },
		{ "*", "", false, false }, // nor does anything match the empty string
		{ "*", "anything", true, true },
		{ "a*b*c", "aXbYc", true, true },
		{ "a*b*c", "aXbY", false, false },
		{ "*ab", "aab", true, true }, // the "*" must give back what it took
		{ "a*", "a", true, true },
		{ "a**", "a", true, true },
		{ "*?", "", false, false },
		{ "?*", "x", true, true },
		{ "*.*", "noext", false, false },
		{ "res://*.tscn", "res://a/b.tscn", true, true },
		{ "abc", "ab", false, false },
		{ "ab", "abc", false, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).match(c.pattern), c.match) << c.pattern << " / " << c.text;
		EXPECT_EQ(String(c.text).matchn(c.pattern), c.matchn) << c.pattern << " / " << c.text;
	}
}

TEST(StringSearch, WildcardMatchIsNotExponential) {
	// Many "*" against a long text that almost matches: a branching walk would take longer
	// than the age of the universe here, the single backtracking point takes milliseconds.
	std::string text(20000, 'a');
	std::string pattern;
	for (int i = 0; i < 30; i++) {
		pattern += "*a";
	}
	pattern += "*b";
	const String s(text.c_str());
	EXPECT_FALSE(s.match(String(pattern.c_str())));
	EXPECT_FALSE(s.matchn(String(pattern.c_str())));
	EXPECT_TRUE((s + "b").match(String(pattern.c_str())));
}
