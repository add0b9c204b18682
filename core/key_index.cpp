#include "core/key_index.h"

#include <cstdint>

#include "core/ustring.h"

bool parse_key_index(const String &p_text, int p_limit, int &r_index) {
	const int length = p_text.length();
	if (length == 0 || p_limit <= 0) {
		return false;
	}
	const CharType *text = p_text.c_str();
	int64_t value = 0;
	for (int i = 0; i < length; i++) {
		if (text[i] < '0' || text[i] > '9') {
			return false;
		}
		value = value * 10 + (text[i] - '0');
		// Past the limit already: more digits only make it larger (and could overflow).
		if (value >= p_limit) {
			return false;
		}
	}
	r_index = int(value);
	return true;
}

bool parse_key_integer(const String &p_text, int &r_value) {
	const bool negative = p_text.begins_with("-");
	int magnitude = 0;
	// INT32_MIN's magnitude does not fit: the limit keeps both signs symmetric.
	if (!parse_key_index(negative ? p_text.substr(1, p_text.length() - 1) : p_text, INT32_MAX, magnitude)) {
		return false;
	}
	r_value = negative ? -magnitude : magnitude;
	return true;
}
