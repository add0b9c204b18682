// Searching text: forward and backward search with and without case folding, the first of
// several keys, prefix and suffix tests, the quoted-text test and wildcard matching.
//
// The searches compare characters directly, without tables: needles are short (names,
// separators, keys) and the texts are rarely long.

#include "core/ustring.h"

#include <cstring>

#include "core/error_macros.h"
#include "core/vector.h"

static const char *const SEARCH_REPORT_FILE = "core/ustring";

// The widened form of an 8-bit needle byte, as every 8-bit text is read.
static _FORCE_INLINE_ CharType widen(char p_byte) {
	return CharType(static_cast<signed char>(p_byte));
}

int String::find(const String &p_str, int p_from) const {
	if (p_from < 0) {
		return -1;
	}
	const int src_len = p_str.length();
	const int len = length();
	if (src_len == 0 || len == 0) {
		return -1;
	}
	const CharType *src = c_str();
	const CharType *str = p_str.c_str();
	const CharType first = str[0];
	for (int i = p_from; i <= (len - src_len); i++) {
		// Most starts fail on their first character: test it before the full comparison.
		if (src[i] != first) {
			continue;
		}
		bool found = true;
		for (int j = 0; j < src_len; j++) {
			const int read_pos = i + j;
			if (read_pos >= len) {
				report_error("find", SEARCH_REPORT_FILE, 2449, "read_pos>=len");
				return -1;
			}
			if (src[read_pos] != str[j]) {
				found = false;
				break;
			}
		}
		if (found) {
			return i;
		}
	}
	return -1;
}

int String::find(const char *p_str, int p_from) const {
	if (p_from < 0 || !p_str) {
		return -1;
	}
	const int len = length();
	if (len == 0) {
		return -1;
	}
	const CharType *src = c_str();
	const int src_len = int(strlen(p_str));
	if (src_len == 1) {
		const CharType needle = widen(p_str[0]);
		for (int i = p_from; i < len; i++) {
			if (src[i] == needle) {
				return i;
			}
		}
		return -1;
	}
	// An empty needle matches at the first candidate, unlike the String overload.
	for (int i = p_from; i <= (len - src_len); i++) {
		bool found = true;
		for (int j = 0; j < src_len; j++) {
			const int read_pos = i + j;
			if (read_pos >= len) {
				report_error("find", SEARCH_REPORT_FILE, 2501, "read_pos>=len");
				return -1;
			}
			if (src[read_pos] != widen(p_str[j])) {
				found = false;
				break;
			}
		}
		if (found) {
			return i;
		}
	}
	return -1;
}

int String::findn(const String &p_str, int p_from) const {
	if (p_from < 0) {
		return -1;
	}
	const int src_len = p_str.length();
	if (src_len == 0 || length() == 0) {
		return -1;
	}
	const CharType *srcd = c_str();
	const CharType *needle = p_str.c_str();
	for (int i = p_from; i <= (length() - src_len); i++) {
		bool found = true;
		for (int j = 0; j < src_len; j++) {
			const int read_pos = i + j;
			if (read_pos >= length()) {
				report_error("findn", SEARCH_REPORT_FILE, 2598, "read_pos>=length()");
				return -1;
			}
			const CharType src = find_lower(srcd[read_pos]);
			const CharType dst = find_lower(needle[j]);
			if (src != dst) {
				found = false;
				break;
			}
		}
		if (found) {
			return i;
		}
	}
	return -1;
}

// The backward searches share one walk; only the folding of the characters differs.
template <bool FOLD>
static int rfind_impl(const String &p_text, const String &p_str, int p_from, const char *p_function, int p_line) {
	const int len = p_text.length();
	const int src_len = p_str.length();
	const int limit = len - src_len;
	if (limit < 0) {
		return -1;
	}
	if (p_from < 0 || p_from > limit) {
		p_from = limit;
	}
	if (src_len == 0 || len == 0) {
		return -1;
	}
	const CharType *src = p_text.c_str();
	const CharType *str = p_str.c_str();
	for (int i = p_from; i >= 0; i--) {
		bool found = true;
		for (int j = 0; j < src_len; j++) {
			const int read_pos = i + j;
			if (read_pos >= len) {
				report_error(p_function, SEARCH_REPORT_FILE, p_line, "read_pos>=len");
				return -1;
			}
			const CharType a = FOLD ? find_lower(src[read_pos]) : src[read_pos];
			const CharType b = FOLD ? find_lower(str[j]) : str[j];
			if (a != b) {
				found = false;
				break;
			}
		}
		if (found) {
			return i;
		}
	}
	return -1;
}

int String::rfind(const String &p_str, int p_from) const {
	return rfind_impl<false>(*this, p_str, p_from, "rfind", 2648);
}

int String::rfindn(const String &p_str, int p_from) const {
	return rfind_impl<true>(*this, p_str, p_from, "rfindn", 2694);
}

int String::findmk(const Vector<String> &p_keys, int p_from, int *r_key) const {
	if (p_from < 0) {
		return -1;
	}
	if (p_keys.size() == 0) {
		return -1;
	}
	const int len = length();
	if (len == 0) {
		return -1;
	}
	const String *keys = p_keys.ptr();
	const int key_count = p_keys.size();
	const CharType *src = c_str();
	for (int i = p_from; i < len; i++) {
		for (int k = 0; k < key_count; k++) {
			if (r_key) {
				*r_key = k;
			}
			const int l = keys[k].length();
			const CharType *cmp = keys[k].c_str();
			bool found = true;
			for (int j = 0; j < l; j++) {
				const int read_pos = i + j;
				if (read_pos >= len || src[read_pos] != cmp[j]) {
					found = false;
					break;
				}
			}
			if (found) {
				return i;
			}
		}
	}
	return -1;
}

bool String::begins_with(const String &p_string) const {
	const int l = p_string.length();
	if (l > length()) {
		return false;
	}
	if (l == 0) {
		return true;
	}
	const CharType *p = p_string.c_str();
	const CharType *s = c_str();
	for (int i = 0; i < l; i++) {
		if (p[i] != s[i]) {
			return false;
		}
	}
	return true;
}

bool String::begins_with(const char *p_string) const {
	const int l = length();
	if (l == 0 || !p_string) {
		return false;
	}
	const CharType *str = c_str();
	int i = 0;
	while (*p_string && i < l) {
		if (widen(*p_string) != str[i]) {
			return false;
		}
		i++;
		p_string++;
	}
	return *p_string == 0;
}

bool String::ends_with(const String &p_string) const {
	const int l = p_string.length();
	const int len = length();
	if (l > len) {
		return false;
	}
	if (l == 0) {
		return true;
	}
	const CharType *p = p_string.c_str();
	const CharType *s = c_str() + len - l;
	for (int i = 0; i < l; i++) {
		if (p[i] != s[i]) {
			return false;
		}
	}
	return true;
}

bool String::is_quoted() const {
	const String double_quote("\"");
	const String single_quote("'");
	return (begins_with(double_quote) && ends_with(double_quote)) || (begins_with(single_quote) && ends_with(single_quote));
}

// Whether one pattern character (not '*') accepts one text character.
static _FORCE_INLINE_ bool wildcard_char_matches(CharType p_pattern, CharType p_text, bool p_case_sensitive) {
	if (p_pattern == '?') {
		return p_text != '.';
	}
	if (p_case_sensitive) {
		return p_text == p_pattern;
	}
	return find_upper(p_text) == find_upper(p_pattern);
}

// '*' matches any run of characters (also an empty one), '?' any one character except
// ".", and every other character itself. Iterative with one backtracking point: when a
// later '*' is met, earlier ones can never give a match the later one cannot, so only the
// latest is kept. This costs at most text length × pattern length steps, whatever the
// number of '*', where a recursive walk would branch at every '*'.
static bool wildcard_match(const CharType *p_pattern, const CharType *p_text, bool p_case_sensitive) {
	const CharType *p = p_pattern;
	const CharType *t = p_text;
	const CharType *star_pattern = nullptr;
	const CharType *star_text = nullptr;
	while (*t) {
		if (*p == '*') {
			star_pattern = ++p;
			star_text = t;
		} else if (*p && wildcard_char_matches(*p, *t, p_case_sensitive)) {
			p++;
			t++;
		} else if (star_pattern) {
			// Let the latest '*' take one more character and retry from there.
			p = star_pattern;
			t = ++star_text;
		} else {
			return false;
		}
	}
	while (*p == '*') {
		p++;
	}
	return *p == 0;
}

bool String::match(const String &p_wildcard) const {
	if (!p_wildcard.length() || !length()) {
		return false;
	}
	return wildcard_match(p_wildcard.c_str(), c_str(), true);
}

bool String::matchn(const String &p_wildcard) const {
	if (!p_wildcard.length() || !length()) {
		return false;
	}
	return wildcard_match(p_wildcard.c_str(), c_str(), false);
}
