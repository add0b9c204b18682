/*
 * Checks what happens when methods of a string Variant are called by name with Variant arguments.
 * Tables go to run_method_cases, whose rows hold the receiver, the method name, the arguments, the
 * result as text, the receiver's text after the call and the expected error report, empty for
 * none. Where a text form would hide the point, as with exact doubles, array sizes or clamped
 * integers, the tests use call_method directly and compare typed values. ReportCapture counts the
 * errors raised while it is in scope. The last test checks the method table itself: counts,
 * defaults and the const flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/translation.h"
#include "tests/core/variant_call_test_support.h"

// Natural order compares runs of digits by value, so "a10" follows "a9" and "007" equals "7". In
// "a01b" against "a1c" the numbers tie and b before c decides. A leading dot sorts before anything
// else here, even before the empty text, which is why "" against ".x" gives 1.
TEST(VariantCallString, Comparisons) {
	run_method_cases({
			{ "abc", "casecmp_to", { "abd" }, "-1", "abc", "" },
			{ "abd", "casecmp_to", { "abc" }, "1", "abd", "" },
			{ "ab", "casecmp_to", { "abc" }, "-1", "ab", "" },
			{ "", "casecmp_to", { "" }, "0", "", "" },
			{ "", "casecmp_to", { "a" }, "-1", "", "" },
			{ "ABC", "nocasecmp_to", { "abc" }, "0", "ABC", "" },
			{ "a10", "naturalnocasecmp_to", { "a9" }, "1", "a10", "" },
			{ "A2", "naturalnocasecmp_to", { "a10" }, "-1", "A2", "" },
			{ "007", "naturalnocasecmp_to", { "7" }, "0", "007", "" },
			{ ".hidden", "naturalnocasecmp_to", { "alpha" }, "-1", ".hidden", "" },
			{ "x", "naturalnocasecmp_to", { "1" }, "1", "x", "" },
			{ "..a", "naturalnocasecmp_to", { ".a" }, "-1", "..a", "" },
			{ "", "naturalnocasecmp_to", { ".x" }, "1", "", "" },
			{ "a01b", "naturalnocasecmp_to", { "a1c" }, "-1", "a01b", "" },
			// The argument is the text form of whatever is passed.
			{ "12", "casecmp_to", { 12 }, "0", "12", "" },
	});
}

// Length counts characters, not bytes, so the accented text has 5. An index equal to the length is
// already out of range: ord_at reports it and returns 0. The hash starts at 5381 and takes hash *
// 33 + character per step, so "a" gives 177670.
TEST(VariantCallString, MeasuresAndHashes) {
	run_method_cases({
			{ "", "length", {}, "0", "", "" },
			{ String::utf8("h\u00e9llo"), "length", {}, "5", "h\u00e9llo", "" },
			{ "", "empty", {}, "True", "", "" },
			{ "abc", "ord_at", { 1 }, "98", "abc", "" },
			{ "abc", "ord_at", { 3 }, "0", "abc", "Index p_idx = 3 is out of bounds (length() = 3)." },
			{ "", "hash", {}, "5381", "", "" },
			{ "a", "hash", {}, std::to_string(5381 * 33 + 97), "a", "" },
	});
	// The unsigned 32-bit hash, never negative.
	Variant long_text = "a fairly long text whose hash wraps around";
	// Held in 64 bits so that a hash with its top bit set stays positive; a 32-bit signed variable
	// would turn it negative and defeat the next check.
	const int64_t hash = call_method(long_text, "hash");
	EXPECT_GE(hash, 0);
	EXPECT_EQ(uint32_t(hash), String(long_text).hash());
}

// An empty search text is never found, and a negative start for find gives -1 instead of counting
// from the end. For rfind the start is the highest index where a match may begin, and 99 is cut
// back to the last possible one. find_last accepts overlaps ("aa" in "aaa" is at 1), while count
// does not ("aa" in "aaaa" is 2). The end given to count is exclusive, with 0 meaning the end of
// the text; a reversed or negative range counts 0.
TEST(VariantCallString, Searches) {
	run_method_cases({
			{ "abcabc", "find", { "c", 3 }, "5", "abcabc", "" },
			{ "abc", "find", { "" }, "-1", "abc", "" },
			{ "abc", "find", { "a", -1 }, "-1", "abc", "" },
			{ "ABC", "findn", { "b" }, "1", "ABC", "" },
			{ "aXa", "rfind", { "a" }, "2", "aXa", "" },
			{ "aXa", "rfind", { "a", 1 }, "0", "aXa", "" },
			{ "aXa", "rfind", { "a", 99 }, "2", "aXa", "" },
			{ "a", "rfind", { "aa" }, "-1", "a", "" },
			{ "AxA", "rfindn", { "a", 1 }, "0", "AxA", "" },
			{ "aaaa", "find_last", { "aa" }, "2", "aaaa", "" },
			{ "aaa", "find_last", { "aa" }, "1", "aaa", "" },
			{ "abc", "find_last", { "" }, "-1", "abc", "" },
			{ "aaaa", "count", { "aa" }, "2", "aaaa", "" },
			{ "abcabc", "count", { "b", 2 }, "1", "abcabc", "" },
			{ "abcabc", "count", { "b", 0, 2 }, "1", "abcabc", "" },
			{ "abc", "count", { "b", 2, 1 }, "0", "abc", "" },
			{ "abc", "count", { "b", -1 }, "0", "abc", "" },
			{ "abc", "count", { "" }, "0", "abc", "" },
			{ "abc", "count", { "b", 5, 9 }, "0", "abc", "" },
			{ "aBAb", "countn", { "ab" }, "2", "aBAb", "" },
	});
}

// The ? wildcard takes one character but not a dot, so "a?b" matches "axb" and not "a.b". An empty
// text or an empty pattern does not match, even against "*", whereas an empty prefix is accepted.
// A subsequence may skip characters but must keep their order, so "aec" fails against "abcde".
TEST(VariantCallString, PatternsPrefixesAndSubsequences) {
	run_method_cases({
			{ "file.txt", "match", { "*.txt" }, "True", "file.txt", "" },
			{ "a.b", "match", { "a?b" }, "False", "a.b", "" },
			{ "axb", "match", { "a?b" }, "True", "axb", "" },
			{ "ABC", "matchn", { "a*" }, "True", "ABC", "" },
			{ "ABC", "match", { "a*" }, "False", "ABC", "" },
			{ "", "match", { "*" }, "False", "", "" },
			{ "abc", "match", { "" }, "False", "abc", "" },
			{ "abc", "begins_with", { "" }, "True", "abc", "" },
			{ "abc", "begins_with", { "abcd" }, "False", "abc", "" },
			{ "abc", "ends_with", { "bc" }, "True", "abc", "" },
			{ "abc", "ends_with", { "zabc" }, "False", "abc", "" },
			{ "ace", "is_subsequence_of", { "abcde" }, "True", "ace", "" },
			{ "aec", "is_subsequence_of", { "abcde" }, "False", "aec", "" },
			{ "", "is_subsequence_of", { "" }, "True", "", "" },
			{ "a", "is_subsequence_of", { "" }, "False", "a", "" },
			{ "ACE", "is_subsequence_ofi", { "abcde" }, "True", "ACE", "" },
			{ "ACE", "is_subsequence_of", { "abcde" }, "False", "ACE", "" },
	});
}

// Similarity is twice the shared bigrams over the bigrams of both texts: "night" and "nacht" share
// only "ht", giving 2 * 1 / (4 + 4) = 0.25. Equal texts give 1 even when they are empty, and a
// one-letter text has no bigrams, so it gives 0 against a different text.
TEST(VariantCallString, BigramsAndSimilarity) {
	run_method_cases({
			{ "abc", "bigrams", {}, "[ab, bc]", "abc", "" },
			{ "a", "bigrams", {}, "[]", "a", "" },
			{ "night", "similarity", { "nacht" }, "0.25", "night", "" },
			{ "abc", "similarity", { "abc" }, "1", "abc", "" },
			{ "a", "similarity", { "ab" }, "0", "a", "" },
			{ "", "similarity", { "" }, "1", "", "" },
	});
	// Repeated bigrams of the receiver each count: above 1, in 32-bit arithmetic.
	Variant aaa = "aaa";
	// The receiver has "aa" twice and the argument once, so 2 * 2 / (2 + 1). The expected value is
	// divided as float and then widened, because 4.0 / 3.0 in double would differ in the low
	// digits.
	EXPECT_EQ(double(call_method(aaa, "similarity", { "aa" })), double(4.0f / 3.0f));
}

// The argument of right is a position, not a count: right(2) drops two characters and leaves
// "llo". A substr that runs past the end is shortened, but a negative start gives an empty text.
// Inserting beyond the end appends, and inserting at a negative position leaves the text alone.
TEST(VariantCallString, Cutting) {
	run_method_cases({
			{ "hello", "substr", { 1, 3 }, "ell", "hello", "" },
			{ "hello", "substr", { 3 }, "lo", "hello", "" },
			{ "hello", "substr", { 3, 99 }, "lo", "hello", "" },
			{ "hello", "substr", { -1, 2 }, "", "hello", "" },
			{ "hello", "substr", { 1, 0 }, "", "hello", "" },
			{ "hello", "left", { 2 }, "he", "hello", "" },
			{ "hello", "left", { 9 }, "hello", "hello", "" },
			{ "hello", "right", { 2 }, "llo", "hello", "" },
			{ "hello", "right", { 0 }, "hello", "hello", "" },
			{ "abc", "insert", { 1, "X" }, "aXbc", "abc", "" },
			{ "abc", "insert", { 9, "X" }, "abcX", "abc", "" },
			{ "abc", "insert", { -1, "X" }, "abc", "abc", "" },
			// Registered const, yet it changes the called value.
			{ "hello", "erase", { 1, 2 }, "Null", "hlo", "" },
			{ "hello", "erase", { 1, 0 }, "Null", "hello", "" },
	});

	// The value changes, never another value sharing its text.
	Variant text_value = "hello";
	// Copied before the call, so an erase that wrote into text shared by both values would show up
	// in this one.
	const Variant shared = text_value;
	call_method(text_value, "erase", { 0, 1 });
	EXPECT_EQ(text(text_value), "ello");
	EXPECT_EQ(text(shared), "hello");
}

// Replacement scans once from the left: "aaa" with "aa" to "b" gives "ba". Inserted text is not
// searched again, otherwise replacing "a" by "aa" would never end. Repeating 8 characters
// 0x7FFFFFFF times would need about 17 billion characters, so it is refused with a report and an
// empty result.
TEST(VariantCallString, ReplacingRepeatingAndCase) {
	run_method_cases({
			{ "a-b-c", "replace", { "-", "+" }, "a+b+c", "a-b-c", "" },
			{ "aaa", "replace", { "aa", "b" }, "ba", "aaa", "" },
			{ "abc", "replace", { "", "x" }, "abc", "abc", "" },
			{ "AbAB", "replacen", { "ab", "x" }, "xx", "AbAB", "" },
			{ "aAa", "replacen", { "a", "aa" }, "aaaaaa", "aAa", "" },
			{ "abc", "replacen", { "", "x" }, "abc", "abc", "" },
			{ "ab", "repeat", { 3 }, "ababab", "ab", "" },
			{ "ab", "repeat", { 0 }, "", "ab", "" },
			{ "ab", "repeat", { -1 }, "", "ab", "Condition \"p_count < 0\" is true. Returned: \"\"" },
			{ "abcdefgh", "repeat", { 0x7FFFFFFF }, "", "abcdefgh", "Condition \"too_long\" is true. Returned: \"\"" },
			{ "camelCaseName", "capitalize", {}, "Camel Case Name", "camelCaseName", "" },
			{ "snake_case  name", "capitalize", {}, "Snake Case Name", "snake_case  name", "" },
			{ "MiXed 1", "to_upper", {}, "MIXED 1", "MiXed 1", "" },
			{ "MiXed 1", "to_lower", {}, "mixed 1", "MiXed 1", "" },
	});
}

// The two flags of strip_edges choose the left and right side. lstrip and rstrip take a set of
// characters and remove as many as match, while trim_prefix and trim_suffix remove one whole text.
// dedent takes its indent from the first line; a line indented differently, such as two spaces
// after a tab, keeps its own, and a line of blanks only becomes empty.
TEST(VariantCallString, Stripping) {
	run_method_cases({
			{ "  a b \t\n", "strip_edges", {}, "a b", "  a b \t\n", "" },
			{ "   ", "strip_edges", {}, "", "   ", "" },
			{ "  x ", "strip_edges", { true, false }, "x ", "  x ", "" },
			{ "a\tb\nc", "strip_escapes", {}, "abc", "a\tb\nc", "" },
			{ "xxaxx", "lstrip", { "x" }, "axx", "xxaxx", "" },
			{ "xxaxx", "rstrip", { "xy" }, "xxa", "xxaxx", "" },
			{ "xx", "lstrip", { "x" }, "", "xx", "" },
			{ "xx", "lstrip", { "" }, "xx", "xx", "" },
			{ "prefix-x", "trim_prefix", { "prefix-" }, "x", "prefix-x", "" },
			{ "x", "trim_prefix", { "y" }, "x", "x", "" },
			{ "x.txt", "trim_suffix", { ".txt" }, "x", "x.txt", "" },
			{ "x.txt", "trim_suffix", { "" }, "x.txt", "x.txt", "" },
			{ "    a\n      b\n\n    c", "dedent", {}, "a\n  b\n\nc", "    a\n      b\n\n    c", "" },
			{ "\ta\n  b", "dedent", {}, "a\n  b", "\ta\n  b", "" },
			{ "  a\n   \n", "dedent", {}, "a\n\n", "  a\n   \n", "" },
	});
}

// The third argument limits the cuts, not the pieces: with 1, split yields "a" and "b,c", and
// rsplit yields "a,b" and "c". The shown form joins elements with a comma and a space, so a bare
// comma belongs to an element. For split_floats an empty or unreadable piece reads as 0, and
// passing false drops only the empty one.
TEST(VariantCallString, Splitting) {
	run_method_cases({
			{ "a,b,,c", "split", { "," }, "[a, b, , c]", "a,b,,c", "" },
			{ "a,b,,c", "split", { ",", false }, "[a, b, c]", "a,b,,c", "" },
			{ "a,b,c", "split", { ",", true, 1 }, "[a, b,c]", "a,b,c", "" },
			{ "a,b,c", "rsplit", { ",", true, 1 }, "[a,b, c]", "a,b,c", "" },
			{ ",a,", "split", { "," }, "[, a, ]", ",a,", "" },
			{ ",a,", "rsplit", { "," }, "[, a, ]", ",a,", "" },
			{ ",a,", "rsplit", { ",", false }, "[a]", ",a,", "" },
			{ "", "split", { "," }, "[]", "", "" },
			{ "", "split", { ",", false }, "[]", "", "" },
			{ "abc", "split", { "" }, "[abc]", "abc", "" },
			{ "1.5,2,,x", "split_floats", { "," }, "[1.5, 2, 0, 0]", "1.5,2,,x", "" },
			{ "1.5,2,,x", "split_floats", { ",", false }, "[1.5, 2, 0]", "1.5,2,,x", "" },
			// Each piece is read on its own.
			{ "1e2", "split_floats", { "e" }, "[1, 2]", "1e2", "" },
	});
	// An empty text splits into one empty element (its text form cannot show it).
	Variant empty = "";
	const PoolStringArray pieces = call_method(empty, "split", { "," });
	EXPECT_EQ(pieces.size(), 1);
	const PoolStringArray none = call_method(empty, "split", { ",", false });
	EXPECT_EQ(none.size(), 0);
}

// A plain array fills placeholders by index, and an inner array of two is a key and its value,
// with quotes around the value removed. A placeholder without a key, like "$", is used up one
// occurrence per value. pad_decimals cuts instead of rounding, so "1.5" becomes "1". pad_zeros
// counts only the digits before the point, leaving out the sign, and does nothing when there are
// none.
TEST(VariantCallString, Formatting) {
	Dictionary values;
	values["a"] = 1;
	run_method_cases({
			{ "{0} and {1}", "format", { make_array({ "x", "y" }) }, "x and y", "{0} and {1}", "" },
			{ "{a}-{a}", "format", { values }, "1-1", "{a}-{a}", "" },
			{ "$ + $", "format", { make_array({ 1, 2 }), "$" }, "1 + 2", "$ + $", "" },
			{ "{n}", "format", { make_array({ make_array({ "n", "\"q\"" }) }) }, "q", "{n}", "" },
			{ "{0}", "format", { make_array({ make_array({ 1, 2, 3 }) }) }, "{0}", "{0}",
					"STRING.format Inner Array size != 2 " },
			{ "x", "format", { 5 }, "x", "x", "Invalid type: use Array or Dictionary." },
			{ "1.2345", "pad_decimals", { 2 }, "1.23", "1.2345", "" },
			{ "1", "pad_decimals", { 2 }, "1.00", "1", "" },
			{ "1.5", "pad_decimals", { 0 }, "1", "1.5", "" },
			{ "-3", "pad_zeros", { 3 }, "-003", "-3", "" },
			{ "12.5", "pad_zeros", { 4 }, "0012.5", "12.5", "" },
			{ ".5", "pad_zeros", { 3 }, ".5", ".5", "" },
	});

	struct Size {
		int64_t bytes;
		const char *shown;
	};
	// A unit is left only when the size exceeds 1024 of it, so 1024 stays in B and 1025 becomes
	// 1.00 KiB. Above bytes, the decimals shrink as the number grows: two for 1.46, one for 100.0
	// and 1023.0, none for 1024.
	const Size sizes[] = {
		{ 0, "0 B" },
		{ 1024, "1024 B" },
		{ 1025, "1.00 KiB" },
		{ 1536, "1.50 KiB" },
		{ 1500, "1.46 KiB" },
		{ 104857600, "100.0 MiB" },
		{ 1048576LL * 1023, "1023.0 MiB" },
		{ 1048576LL * 1024, "1024 MiB" },
		// Taken as unsigned: -1 is the largest size.
		{ -1, "16.00 EiB" },
	};
	for (const Size &size : sizes) {
		Variant any = "";
		EXPECT_EQ(text(call_method(any, "humanize_size", { size.bytes })), size.shown) << size.bytes;
	}
}

TEST(VariantCallString, SizeUnitsAreTranslatedOnEveryCall) {
	Variant any = "";
	TranslationServer *server = new_object<TranslationServer>();
	server->set_locale("fr");
	// French is selected but no message is loaded yet, so the unit falls back to its own text.
	EXPECT_EQ(text(call_method(any, "humanize_size", { 1536 })), "1.50 KiB");

	// A translation loaded after a first call is still used.
	Ref<Translation> fr;
	fr.create_new();
	fr->set_locale("fr");
	fr->add_message("KiB", "Kio");
	server->add_translation(fr);
	EXPECT_EQ(text(call_method(any, "humanize_size", { 1536 })), "1.50 Kio");
	// The loaded translation has no message for "B", so that unit stays as it is.
	EXPECT_EQ(text(call_method(any, "humanize_size", { 5 })), "5 B");
	free_object(server);
	// With the server gone the unit must revert; a unit text remembered from the earlier calls
	// would still say "Kio".
	EXPECT_EQ(text(call_method(any, "humanize_size", { 1536 })), "1.50 KiB");
}

// By default xml_escape leaves quotes alone, and xml_unescape keeps unknown or unfinished
// references as they stand. http_escape and percent_encode both work on UTF-8 bytes and differ in
// the case of the hex digits. When decoding, a percent sign without two characters after it is
// kept.
TEST(VariantCallString, Escapes) {
	run_method_cases({
			{ "a<b & 'c'", "xml_escape", {}, "a&lt;b &amp; 'c'", "a<b & 'c'", "" },
			{ "&lt;x&gt;&amp;&quot;&apos;", "xml_unescape", {}, "<x>&\"'", "&lt;x&gt;&amp;&quot;&apos;", "" },
			// Numeric references: decimal after "&#", hexadecimal after "&#x".
			{ "&#41;&#x41;", "xml_unescape", {}, ")A", "&#41;&#x41;", "" },
			{ "&#;&#4z;&#41", "xml_unescape", {}, "&#;&#4z;&#41", "&#;&#4z;&#41", "" },
			{ "&foo;", "xml_unescape", {}, "&foo;", "&foo;", "" },
			{ "a&", "xml_unescape", {}, "a&", "a&", "" },
			{ String::utf8("a b/\u00e9"), "http_escape", {}, "a%20b%2F%C3%A9", "a b/\u00e9", "" },
			{ String::utf8("a b/\u00e9"), "percent_encode", {}, "a%20b%2f%c3%a9", "a b/\u00e9", "" },
			{ "%41%2f", "percent_decode", {}, "A/", "%41%2f", "" },
			{ "%zz", "percent_decode", {}, "zz", "%zz", "" },
			{ "100%", "percent_decode", {}, "100%", "100%", "" },
			{ String::utf8("\u00e9%41"), "percent_decode", {}, "\u00e9A", "\u00e9%41", "" },
			{ "%41%2F", "http_unescape", {}, "A/", "%41%2F", "" },
			{ "\t\"", "c_escape", {}, "\\t\\\"", "\t\"", "" },
			{ "\\n", "c_unescape", {}, "\n", "\\n", "" },
			// One scan: an escaped backslash is not read again as part of the next escape.
			{ "\\\\n", "c_unescape", {}, "\\n", "\\\\n", "" },
			{ "\\q\\", "c_unescape", {}, "\\q\\", "\\q\\", "" },
			{ "\"", "json_escape", {}, "\\\"", "\"", "" },
			{ "a\\b\n\x01\x0b/", "json_escape", {}, "a\\\\b\\n\\u0001\\u000b/", "a\\b\n\x01\x0b/", "" },
	});
}

// The extension is looked for only after the last slash, so "a.b/c" has none. plus_file adds a
// slash only where one is lacking, and none after an empty receiver, which would otherwise turn a
// relative path into an absolute one.
TEST(VariantCallString, Paths) {
	run_method_cases({
			{ "res://a/b.png", "get_base_dir", {}, "res://a", "res://a/b.png", "" },
			{ "res://a/b.png", "get_file", {}, "b.png", "res://a/b.png", "" },
			{ "res://a/b.png", "get_extension", {}, "png", "res://a/b.png", "" },
			{ "res://a/b.png", "get_basename", {}, "res://a/b", "res://a/b.png", "" },
			{ "/x", "get_base_dir", {}, "/", "/x", "" },
			{ "a.b/c", "get_extension", {}, "", "a.b/c", "" },
			{ "a", "plus_file", { "b" }, "a/b", "a", "" },
			{ "a/", "plus_file", { "b" }, "a/b", "a/", "" },
			{ "", "plus_file", { "b" }, "b", "", "" },
			{ "/", "is_abs_path", {}, "True", "/", "" },
			{ "C:/x", "is_abs_path", {}, "True", "C:/x", "" },
			{ "a/b", "is_rel_path", {}, "True", "a/b", "" },
			{ "", "is_rel_path", {}, "True", "", "" },
			{ "a.b:c@d/e\"", "validate_node_name", {}, "abcde", "a.b:c@d/e\"", "" },
	});
}

TEST(VariantCallString, Validation) {
	struct Case {
		String text;
		const char *method;
		std::vector<Variant> args;
		bool valid;
	};
	// For floats a sign may stand first or right after a lower-case "e", and a digit must come
	// before the exponent, though the exponent itself may be empty as in "1e". The hex check takes
	// a prefix only when its argument is true, and then only with a lower-case x. An IPv4 address
	// needs four parts of at most 255.
	const Case cases[] = {
		{ "_x1", "is_valid_identifier", {}, true },
		{ "1x", "is_valid_identifier", {}, false },
		{ String::utf8("\u00e9"), "is_valid_identifier", {}, false },
		{ "+5", "is_valid_integer", {}, true },
		{ "-", "is_valid_integer", {}, false },
		{ "1e5", "is_valid_float", {}, true },
		{ "-1.5", "is_valid_float", {}, true },
		{ ".5", "is_valid_float", {}, true },
		{ "5.", "is_valid_float", {}, true },
		{ "1e", "is_valid_float", {}, true },
		{ "1e-5", "is_valid_float", {}, true },
		{ "1E5", "is_valid_float", {}, false },
		{ "1e5.0", "is_valid_float", {}, false },
		{ "--1", "is_valid_float", {}, false },
		{ "+", "is_valid_float", {}, false },
		{ "1e+-5", "is_valid_float", {}, false },
		{ ".", "is_valid_float", {}, false },
		{ "e5", "is_valid_float", {}, false },
		{ "ff", "is_valid_hex_number", {}, true },
		{ "0xff", "is_valid_hex_number", { true }, true },
		{ "0Xff", "is_valid_hex_number", { true }, false },
		{ "-0x1A", "is_valid_hex_number", { true }, true },
		{ "#ff00aa", "is_valid_html_color", {}, true },
		{ "ff00aa80", "is_valid_html_color", {}, true },
		// Only the long forms, though the colour reader also takes the short ones.
		{ "#fff", "is_valid_html_color", {}, false },
		{ "f0a8", "is_valid_html_color", {}, false },
		{ "", "is_valid_html_color", {}, false },
		{ "#ff00a", "is_valid_html_color", {}, false },
		{ "#ff00ag", "is_valid_html_color", {}, false },
		{ "192.168.0.1", "is_valid_ip_address", {}, true },
		{ "256.0.0.1", "is_valid_ip_address", {}, false },
		{ "1.2.3", "is_valid_ip_address", {}, false },
		{ "::1", "is_valid_ip_address", {}, true },
		{ "fe80::1", "is_valid_ip_address", {}, true },
		{ "::ffff:1.2.3.4", "is_valid_ip_address", {}, true },
		{ "1:2:g", "is_valid_ip_address", {}, false },
		{ " a", "is_valid_filename", {}, false },
		{ "a?b", "is_valid_filename", {}, false },
		{ "", "is_valid_filename", {}, false },
		{ "a.txt", "is_valid_filename", {}, true },
	};
	for (const Case &c : cases) {
		Variant self = c.text;
		EXPECT_EQ(call_method(self, c.method, c.args), Variant(c.valid)) << utf8(c.text) << " " << c.method;
	}
}

// hex_to_int needs the 0x prefix, after any sign, and reads "FF" as 0. to_float skips leading
// blanks and ignores what follows the number.
TEST(VariantCallString, Conversions) {
	run_method_cases({
			{ "0xFF", "hex_to_int", {}, "255", "0xFF", "" },
			{ "FF", "hex_to_int", {}, "0", "FF", "" },
			{ "-0x10", "hex_to_int", {}, "-16", "-0x10", "" },
			{ "12abc", "to_int", {}, "12", "12abc", "" },
			{ "-12", "to_int", {}, "-12", "-12", "" },
			{ "", "to_int", {}, "0", "", "" },
			{ "  3.5e2xyz", "to_float", {}, "350", "  3.5e2xyz", "" },
	});
	Variant big = "99999999999";
	{
		ReportCapture capture;
		// The value does not fit a signed 32-bit integer, so the result is held at the largest
		// one, with a single report. Each capture has its own block, so its count covers one call.
		EXPECT_EQ(call_method(big, "to_int"), Variant(2147483647));
		EXPECT_EQ(capture.count(), 1u);
	}
	Variant big_hex = "0x100000000";
	{
		ReportCapture capture;
		// This is 2 to the power 32, whose low 32 bits are all zero: cutting instead of clamping
		// would give 0.
		EXPECT_EQ(call_method(big_hex, "hex_to_int"), Variant(2147483647));
		EXPECT_EQ(capture.count(), 1u);
	}
	// The full precision of the text, not a 32-bit rounding of it.
	Variant precise = "16777217";
	// 16777217 is 2 to the power 24 plus 1, the first whole number a 32-bit float cannot hold;
	// passing through one would give 16777216.
	EXPECT_EQ(double(call_method(precise, "to_float")), 16777217.0);
	Variant tenth = "0.1";
	EXPECT_EQ(double(call_method(tenth, "to_float")), 0.1);
	// The nearest double, also where leading zeros or the smallest denormals would defeat a
	// product of powers of ten; texts beyond the double range keep infinity and 0.
	const struct {
		const char *text;
		double value;
	} reals[] = {
		{ "0.0000000000000000000123", 0.0000000000000000000123 },
		{ "4.9e-324", 4.9e-324 },
		{ "-2.2250738585072011e-308", -2.2250738585072011e-308 },
		{ "123456789012345678901234567890", 123456789012345678901234567890.0 },
		{ "0.30000000000000004", 0.30000000000000004 },
		{ "  +1.5e3 and more", 1500.0 },
		{ "7e", 7.0 },
		{ "1e-400", 0.0 },
	};
	for (const auto &r : reals) {
		Variant self = r.text;
		// Compared exactly, because a result one step away from the nearest double counts as a
		// failure.
		EXPECT_EQ(double(call_method(self, "to_float")), r.value) << r.text;
	}
	Variant huge = "1e400";
	EXPECT_EQ(double(call_method(huge, "to_float")), HUGE_VAL);
	// Texts of 17 significant digits read as the C library's correctly rounded strtod
	// reads them.
	uint64_t state = 88172645463325252ull;
	for (int i = 0; i < 2000; i++) {
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		char text[64];
		// One digit before the point and 16 after make 17, enough to tell any two doubles apart.
		// The first factor lies from 1e15 to just under 1e16, and the top five bits (0 to 31) give
		// exponents from -300 to 289, so the values stay between about 1e-285 and 1e305, clear of
		// infinity and denormals.
		snprintf(text, sizeof(text), "%.16e", double(state % 9000000000000000ull + 1000000000000000ull) *
						std::pow(10.0, int(state >> 59) * 19 - 300));
		Variant self = text;
		// An assertion here ends the test at the first mismatch, instead of printing up to 2000
		// failures.
		ASSERT_EQ(double(call_method(self, "to_float")), strtod(text, nullptr)) << text;
	}

	Variant e_acute = String::utf8("\u00e9");
	// The character U+00E9 is 233: two bytes in UTF-8, one in the ASCII form. The expected wide
	// form assumes a four-byte wchar_t stored with the low byte first.
	EXPECT_EQ(shown(call_method(e_acute, "to_utf8")), "[195, 169]");
	EXPECT_EQ(shown(call_method(e_acute, "to_ascii")), "[233]");
	EXPECT_EQ(shown(call_method(e_acute, "to_wchar")), "[233, 0, 0, 0]");
	Variant empty = "";
	// An empty text gives an empty array, without a terminating zero.
	EXPECT_EQ(shown(call_method(empty, "to_utf8")), "[]");
	EXPECT_EQ(shown(call_method(empty, "to_wchar")), "[]");
}

TEST(VariantCallString, Digests) {
	Variant empty = "";
	Variant abc = "abc";
	EXPECT_EQ(text(call_method(empty, "md5_text")), "d41d8cd98f00b204e9800998ecf8427e");
	EXPECT_EQ(text(call_method(abc, "sha1_text")), "a9993e364706816aba3e25717850c26c9cd0d89d");
	EXPECT_EQ(text(call_method(abc, "sha256_text")),
			"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
	// The buffers hold raw bytes, half as many as the hex text has digits. The conversion is
	// spelled out because size() belongs to the array and not to the Variant returned.
	EXPECT_EQ(call_method(abc, "sha256_buffer").operator PoolByteArray().size(), 32);
	EXPECT_EQ(call_method(abc, "sha1_buffer").operator PoolByteArray().size(), 20);
	const PoolByteArray md5 = call_method(abc, "md5_buffer");
	// Must pass before md5[0] is read, since the index needs a filled array.
	ASSERT_EQ(md5.size(), 16);
	EXPECT_EQ(md5[0], 0x90);
	// The UTF-8 bytes are hashed: é is two bytes, not one.
	Variant e_acute = String::utf8("\u00e9");
	EXPECT_EQ(call_method(e_acute, "sha1_text"), Variant("bf15be717ac1b080b4f1c456692825891ff5073d"));
}

TEST(VariantCallStringTable, StringHasAllItsMethods) {
	List<MethodSignature> methods;
	Variant::get_builtin_method_list(Variant::STRING, &methods);
	// An exact count, so adding or removing a string method means changing it here too.
	EXPECT_EQ(methods.size(), 83);
	int with_defaults = 0;
	for (const List<MethodSignature>::Element *e = methods.front(); e; e = e->next()) {
		with_defaults += !e->get().default_arguments.empty();
		for (const List<PropertyInfo>::Element *a = e->get().arguments.front(); a; a = a->next()) {
			// Arguments in this table carry no names; callers can rely only on their position and
			// type.
			EXPECT_TRUE(a->get().name.empty());
		}
	}
	// substr, find, findn, rfind, rfindn, count, countn, strip_edges, split, rsplit,
	// split_floats, format and is_valid_hex_number.
	EXPECT_EQ(with_defaults, 13);
	// Defaults belong to the last arguments: count takes three and has two defaults, so the text
	// to search for must be passed.
	EXPECT_EQ(text(Variant(Variant::get_builtin_default_arguments(Variant::STRING, "count"))), "[0, 0]");
	EXPECT_EQ(Variant::get_builtin_argument_types(Variant::STRING, "count").size(), 3);
	EXPECT_EQ(Variant::get_builtin_argument_types(Variant::STRING, "length").size(), 0);
	// erase changes the text, yet is registered const.
	EXPECT_TRUE(Variant::is_builtin_method_const(Variant::STRING, "erase"));
}
