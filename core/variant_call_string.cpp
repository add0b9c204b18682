// The built-in methods of String that compare, measure and search text. The receiver
// is never changed; every argument is converted by the method itself.

#include "core/variant_call.h"

#include "core/pool_arrays.h"
#include "core/variant_payload.h"

namespace {

// Uses get, not getw, since the methods here only read. The result is a reference into p_self, not
// a copy.
_FORCE_INLINE_ const String &string_of(Variant &p_self) {
	return VariantPayload<Variant::STRING>::get(p_self);
}

// Digits of the natural order: '0' to '9' only.
_FORCE_INLINE_ bool is_digit(CharType p_char) {
	return p_char >= '0' && p_char <= '9';
}

} // namespace

// Leading dots first, digit runs by numeric value, everything else by its upper-case
// mapping: -1, 0 or 1.
int natural_nocase_compare(const String &p_this, const String &p_to) {
	const CharType *t = p_this.c_str();
	const CharType *o = p_to.c_str();

	while (*t == '.') {
		if (*o != '.') {
			return -1;
		}
		t++;
		o++;
		if (!*o) {
			return 1;
		} else if (!*t) {
			return -1;
		}
	}
	if (*o == '.') {
		return 1;
	}

	// Both pointers move in step through matching stretches, and the first difference decides.
	// "file2" comes before "file10": after "file" the runs are "2" and "10", and the shorter run
	// is the smaller number.
	while (*t) {
		if (!*o) {
			return 1;
		}
		if (is_digit(*t)) {
			// A digit sorts before any character that is not one; the branch for a digit in p_to
			// alone mirrors this.
			if (!is_digit(*o)) {
				return -1;
			}
			// The runs without their leading zeros: the shorter one is the smaller number.
			while (*t == '0') {
				t++;
			}
			while (*o == '0') {
				o++;
			}
			// The runs are compared as text and never converted to a number, so their length
			// cannot overflow anything. The terminating zero is no digit, which stops both scans
			// at the end of the text.
			const CharType *t_end = t;
			const CharType *o_end = o;
			while (is_digit(*t_end)) {
				t_end++;
			}
			while (is_digit(*o_end)) {
				o_end++;
			}
			if (t_end - t < o_end - o) {
				return -1;
			}
			if (t_end - t > o_end - o) {
				return 1;
			}
			// Here the runs are equally long, so the first differing digit decides: "12" against
			// "15" gives -1. If none differs, both pointers stand behind their runs. "a007" and
			// "a7" therefore compare as equal, as do "0" and "00", whose runs are empty by now.
			for (; t < t_end; t++, o++) {
				if (*t != *o) {
					return *t < *o ? -1 : 1;
				}
			}
		} else if (is_digit(*o)) {
			return 1;
		} else {
			const CharType a = find_upper(*t);
			const CharType b = find_upper(*o);
			if (a < b) {
				return -1;
			}
			if (a > b) {
				return 1;
			}
			t++;
			o++;
		}
	}
	// p_this is used up. Anything left in p_to makes p_this the shorter, and so the earlier, text.
	return *o ? -1 : 0;
}

namespace {

// Counts within the characters from p_from up to but not including p_to. The range is cut out
// first, so a hit must lie wholly inside it. For "ababab", "ab", 2 and 0, the end becomes 6, the
// cut text is "abab" and the count is 2.
template <bool CaseInsensitive>
int count_occurrences(const String &p_this, const String &p_what, int p_from, int p_to) {
	const int length = p_this.length();
	// An empty p_what has to leave here: a hit of length zero would not shorten the text below,
	// and the loop could run forever.
	if (p_what.empty() || length < p_what.length()) {
		return 0;
	}
	if (p_from < 0 || p_to < 0) {
		return 0;
	}
	// Zero, the registered default, stands for the end of the text and not for an empty range.
	if (p_to == 0) {
		p_to = length;
	} else if (p_from >= p_to) {
		return 0;
	}
	// When the range covers the whole text, no part is cut out.
	String text = (p_from == 0 && p_to == length) ? p_this : p_this.substr(p_from, p_to - p_from);
	int count = 0;
	while (true) {
		const int at = CaseInsensitive ? text.findn(p_what) : text.find(p_what);
		if (at < 0) {
			return count;
		}
		count++;
		// Hits never overlap: the search goes on after this one.
		text = text.substr(at + p_what.length());
	}
}

// Walks p_text once and moves r on at each match, so the characters of p_this must occur in order
// but may have gaps. "ace" is found in "abcde"; "aec" is not, because no "c" follows the "e".
// Taking the earliest match is enough, as it leaves the most text for the rest.
template <bool CaseInsensitive>
bool is_subsequence(const String &p_this, const String &p_text) {
	const int length = p_this.length();
	if (length == 0) {
		// An empty text is a subsequence of every text, the empty one included.
		return true;
	}
	if (p_text.length() < length || p_text.empty()) {
		return false;
	}
	const CharType *r = p_this.c_str();
	const CharType *end = r + length;
	for (const CharType *t = p_text.c_str(); *t; t++) {
		const bool same = CaseInsensitive ? find_lower(*r) == find_lower(*t) : *r == *t;
		if (same) {
			r++;
			// Returning at once also keeps *r from being compared beyond the last character.
			if (r == end) {
				return true;
			}
		}
	}
	return false;
}

// Gives every pair of neighbouring characters, overlapping: "abc" yields "ab" and "bc". Texts of
// length 0 or 1 have no pair, and count is then -1 or 0.
PoolStringArray bigrams(const String &p_this) {
	PoolStringArray pairs;
	const int count = p_this.length() - 1;
	if (count <= 0 || pairs.resize(count) != OK) {
		return pairs;
	}
	PoolStringArray::Write w = pairs.write();
	if (!w.ptr()) {
		return PoolStringArray();
	}
	for (int i = 0; i < count; i++) {
		w[i] = p_this.substr(i, 2);
	}
	return pairs;
}

// Shared bigrams against all bigrams; a bigram repeated in the receiver counts each time.
float similarity(const String &p_this, const String &p_text) {
	// This test comes first so that equal texts too short for a bigram, such as "a" and "a", still
	// give 1.
	if (p_this == p_text) {
		return 1.0f;
	}
	// Without this, "a" and "b" would have no bigrams at all and the division at the end would be
	// 0 by 0.
	if (p_this.length() < 2 || p_text.length() < 2) {
		return 0.0f;
	}
	const PoolStringArray a = bigrams(p_this);
	const PoolStringArray b = bigrams(p_text);
	const int a_size = a.size();
	const int b_size = b.size();
	const int sum = a_size + b_size;
	float inter = 0;
	PoolStringArray::Read ra = a.read();
	PoolStringArray::Read rb = b.read();
	for (int i = 0; i < a_size; i++) {
		for (int j = 0; j < b_size; j++) {
			if (ra[i] == rb[j]) {
				inter++;
				// One match is enough for this bigram of the receiver; repeats of it in p_text add
				// nothing.
				break;
			}
		}
	}
	// "night" and "nacht" have four bigrams each and share only "ht", so the result is 2 * 1 / 8 =
	// 0.25.
	return (2.0f * inter) / float(sum);
}

} // namespace

static void _call_String_casecmp_to(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = int(string_of(p_self).casecmp_to(*p_args[0]));
}

static void _call_String_nocasecmp_to(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = int(string_of(p_self).nocasecmp_to(*p_args[0]));
}

static void _call_String_naturalnocasecmp_to(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = natural_nocase_compare(string_of(p_self), *p_args[0]);
}

static void _call_String_length(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = string_of(p_self).length();
}

static void _call_String_empty(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = string_of(p_self).empty();
}

static void _call_String_ord_at(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = int(string_of(p_self).ord_at(*p_args[0]));
}

// The 64-bit cast keeps hash values above 2^31 - 1 positive, which a cast to int would not.
static void _call_String_hash(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = int64_t(string_of(p_self).hash());
}

static void _call_String_find(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).find(p_args[0]->operator String(), *p_args[1]);
}

static void _call_String_findn(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).findn(*p_args[0], *p_args[1]);
}

static void _call_String_find_last(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const String &text = string_of(p_self);
	const String what = *p_args[0];
	// Every start is tried, so occurrences may overlap.
	int last = -1;
	// Moving on by one, not by the length of what, finds "aa" in "aaa" at 0 and at 1, so the
	// result is 1; count sees a single hit there. Without any hit, last stays -1.
	for (int at = text.find(what, 0); at >= 0; at = text.find(what, at + 1)) {
		last = at;
	}
	r_ret = last;
}

static void _call_String_rfind(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).rfind(*p_args[0], *p_args[1]);
}

static void _call_String_rfindn(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).rfindn(*p_args[0], *p_args[1]);
}

static void _call_String_count(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = count_occurrences<false>(string_of(p_self), *p_args[0], *p_args[1], *p_args[2]);
}

static void _call_String_countn(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = count_occurrences<true>(string_of(p_self), *p_args[0], *p_args[1], *p_args[2]);
}

static void _call_String_match(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).match(*p_args[0]);
}

static void _call_String_matchn(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).matchn(*p_args[0]);
}

static void _call_String_begins_with(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).begins_with(p_args[0]->operator String());
}

static void _call_String_ends_with(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).ends_with(*p_args[0]);
}

static void _call_String_is_subsequence_of(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = is_subsequence<false>(string_of(p_self), *p_args[0]);
}

static void _call_String_is_subsequence_ofi(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = is_subsequence<true>(string_of(p_self), *p_args[0]);
}

static void _call_String_bigrams(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = bigrams(string_of(p_self));
}

static void _call_String_similarity(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = similarity(string_of(p_self), *p_args[0]);
}

// Defaults belong to the last parameters of a method, so a list may be shorter than the arguments.
// The methods read every argument without checking a count and rely on the defaults having been
// filled in.
void register_string_search_methods() {
	const Variant::Type S = Variant::STRING;
	const Variant::Type INT = Variant::INT;
	const Variant::Type BOOL = Variant::BOOL;
	const Vector<Variant> none;
	const BuiltinArg to("to", S);
	const BuiltinArg what("what", S);
	const BuiltinArg from("from", INT);
	const BuiltinArg expr("expr", S);
	const BuiltinArg text("text", S);

	add_builtin_method(true, S, INT, true, "casecmp_to", _call_String_casecmp_to, none, to);
	add_builtin_method(true, S, INT, true, "nocasecmp_to", _call_String_nocasecmp_to, none, to);
	add_builtin_method(true, S, INT, true, "naturalnocasecmp_to", _call_String_naturalnocasecmp_to, none, to);
	add_builtin_method(true, S, INT, true, "length", _call_String_length, none);
	add_builtin_method(true, S, BOOL, true, "empty", _call_String_empty, none);
	add_builtin_method(true, S, INT, true, "ord_at", _call_String_ord_at, none, BuiltinArg("at", INT));
	add_builtin_method(true, S, INT, true, "hash", _call_String_hash, none);
	add_builtin_method(true, S, INT, true, "find", _call_String_find, make_variant_vector(0), what, from);
	add_builtin_method(true, S, INT, true, "findn", _call_String_findn, make_variant_vector(0), what, from);
	add_builtin_method(true, S, INT, true, "find_last", _call_String_find_last, none, what);
	// The reverse searches take -1 as their default start, where find and findn take 0.
	add_builtin_method(true, S, INT, true, "rfind", _call_String_rfind, make_variant_vector(-1), what, from);
	add_builtin_method(true, S, INT, true, "rfindn", _call_String_rfindn, make_variant_vector(-1), what, from);
	// Both defaults are 0, which count_occurrences reads as the whole text. The end is an INT, so
	// it cannot use the descriptor "to" from above, which is a String.
	add_builtin_method(true, S, INT, true, "count", _call_String_count, make_variant_vector(0, 0), what, from,
			BuiltinArg("to", INT));
	add_builtin_method(true, S, INT, true, "countn", _call_String_countn, make_variant_vector(0, 0), what, from,
			BuiltinArg("to", INT));
	add_builtin_method(true, S, BOOL, true, "match", _call_String_match, none, expr);
	add_builtin_method(true, S, BOOL, true, "matchn", _call_String_matchn, none, expr);
	add_builtin_method(true, S, BOOL, true, "begins_with", _call_String_begins_with, none, text);
	add_builtin_method(true, S, BOOL, true, "ends_with", _call_String_ends_with, none, text);
	add_builtin_method(true, S, BOOL, true, "is_subsequence_of", _call_String_is_subsequence_of, none, text);
	add_builtin_method(true, S, BOOL, true, "is_subsequence_ofi", _call_String_is_subsequence_ofi, none, text);
	add_builtin_method(true, S, Variant::POOL_STRING_ARRAY, true, "bigrams", _call_String_bigrams, none);
	add_builtin_method(true, S, Variant::REAL, true, "similarity", _call_String_similarity, none, text);
}
