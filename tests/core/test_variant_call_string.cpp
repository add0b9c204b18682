#include <gtest/gtest.h>

#include "tests/core/variant_call_test_support.h"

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
	const int64_t hash = call_method(long_text, "hash");
	EXPECT_GE(hash, 0);
	EXPECT_EQ(uint32_t(hash), String(long_text).hash());
}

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
	EXPECT_EQ(double(call_method(aaa, "similarity", { "aa" })), double(4.0f / 3.0f));
}
