// The text family: records of String and ByteString, used in place. Rows adapt the
// engine's text operations; where the table fixes a rule of its own (the number text of
// from_real, the hexadecimal reading, word wrapping, the hashes) it is written out here.

#include "modules/zvnative/table_functions/table_functions.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/crypto/crypto_core.h"
#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/pool_arrays.h"

namespace zvn_rows {

namespace {

const String &text(const zarvo_string *p_self) {
	return as<String>(p_self);
}
const String &text(const zarvo_string &p_by_value) {
	return as<String>(&p_by_value);
}

const char HEX_DIGITS[] = "0123456789abcdef";

String hex_of(const uint8_t *p_bytes, int p_length) {
	String result;
	for (int i = 0; i < p_length; i++) {
		result += CharType(HEX_DIGITS[p_bytes[i] >> 4]);
		result += CharType(HEX_DIGITS[p_bytes[i] & 0xF]);
	}
	return result;
}

Vector<String> texts_of(const zarvo_array *p_array) {
	const Array &array = as<Array>(p_array);
	Vector<String> texts;
	for (int i = 0; i < array.size(); i++) {
		texts.push_back(String(array[i]));
	}
	return texts;
}

template <typename T>
zarvo_array array_of(const Vector<T> &p_items) {
	Array array;
	array.resize(p_items.size());
	for (int i = 0; i < p_items.size(); i++) {
		array[i] = p_items[i];
	}
	return record_of<zarvo_array>(std::move(array));
}

} // namespace

// ---- 8-bit text ----

zarvo_int zarvo_char_string_length(const zarvo_char_string *p_self) {
	return as<ByteString>(p_self).length();
}

const char *zarvo_char_string_get_data(const zarvo_char_string *p_self) {
	return as<ByteString>(p_self).get_data();
}

void zarvo_char_string_destroy(zarvo_char_string *p_self) {
	as<ByteString>(p_self).~ByteString();
}

// ---- Records, access, comparison ----

void zarvo_string_new(zarvo_string *r_dest) {
	new (r_dest->_opaque) String();
}

void zarvo_string_new_copy(zarvo_string *r_dest, const zarvo_string *p_source) {
	new (r_dest->_opaque) String(text(p_source));
}

// At most p_size code points, stopping at a 0; a negative size reads up to the first 0,
// and a null text gives the empty text.
void zarvo_string_new_with_wide_string(zarvo_string *r_dest, const wchar_t *p_contents, zarvo_int p_size) {
	String *dest = new (r_dest->_opaque) String();
	if (!p_contents || p_size == 0) {
		return;
	}
	const CharType *chars = reinterpret_cast<const CharType *>(p_contents);
	int length = 0;
	while ((p_size < 0 || length < p_size) && chars[length]) {
		length++;
	}
	*dest = String(chars, length);
}

// The buffer is made private to this record first, so a write through the address never
// reaches another record that shared it; an index outside the text is reported as the
// const read reports it, and gives null.
wchar_t *zarvo_string_operator_index(zarvo_string *p_self, zarvo_int p_index) {
	String &self = as<String>(p_self);
	if (p_index < 0 || p_index >= self.length()) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_index, self.length(), "p_index", "length()");
		return nullptr;
	}
	return reinterpret_cast<wchar_t *>(self.ptrw() + p_index);
}

// Index length reads the terminating 0 and, for the empty text, index 0 too; further
// indexes are reported and read nothing.
wchar_t zarvo_string_operator_index_const(const zarvo_string *p_self, zarvo_int p_index) {
	const String &self = text(p_self);
	const int size = self.size();
	if (p_index == size) {
		return 0;
	}
	if (p_index < 0 || p_index > size) {
		report_index_error("get", "./core/cowdata.h", 156, p_index, size, "p_index", "size()", true);
		return 0;
	}
	return self.get(p_index);
}

const wchar_t *zarvo_string_wide_str(const zarvo_string *p_self) {
	return reinterpret_cast<const wchar_t *>(text(p_self).c_str());
}

zarvo_bool zarvo_string_operator_equal(const zarvo_string *p_self, const zarvo_string *p_text) {
	return text(p_self) == text(p_text);
}

zarvo_bool zarvo_string_operator_less(const zarvo_string *p_self, const zarvo_string *p_text) {
	return text(p_self) < text(p_text);
}

zarvo_string zarvo_string_operator_plus(const zarvo_string *p_self, const zarvo_string *p_text) {
	return string_record(text(p_self) + text(p_text));
}

zarvo_int zarvo_string_length(const zarvo_string *p_self) {
	return text(p_self).length();
}

zarvo_int zarvo_string_casecmp_to(const zarvo_string *p_self, const zarvo_string *p_text) {
	return text(p_self).casecmp_to(text(p_text));
}

zarvo_int zarvo_string_nocasecmp_to(const zarvo_string *p_self, const zarvo_string *p_text) {
	return text(p_self).nocasecmp_to(text(p_text));
}

// Natural order without case: texts that begin with "." come first, runs of digits
// compare by their value, other code points by their upper-case form.
zarvo_int zarvo_string_naturalnocasecmp_to(const zarvo_string *p_self, const zarvo_string *p_text) {
	const String &self = text(p_self);
	const String &other = text(p_text);
	if (self.empty() || other.empty()) {
		return self.empty() ? (other.empty() ? 0 : -1) : 1;
	}
	const bool self_dot = self[0] == '.';
	const bool other_dot = other[0] == '.';
	if (self_dot != other_dot) {
		return self_dot ? -1 : 1;
	}
	auto is_digit = [](CharType p_char) { return p_char >= '0' && p_char <= '9'; };
	const CharType *a = self.c_str();
	const CharType *b = other.c_str();
	while (*a && *b) {
		if (is_digit(*a) && is_digit(*b)) {
			while (*a == '0' && is_digit(a[1])) {
				a++;
			}
			while (*b == '0' && is_digit(b[1])) {
				b++;
			}
			int a_length = 0;
			int b_length = 0;
			while (is_digit(a[a_length])) {
				a_length++;
			}
			while (is_digit(b[b_length])) {
				b_length++;
			}
			if (a_length != b_length) {
				return a_length < b_length ? -1 : 1;
			}
			for (int i = 0; i < a_length; i++) {
				if (a[i] != b[i]) {
					return a[i] < b[i] ? -1 : 1;
				}
			}
			a += a_length;
			b += b_length;
			continue;
		}
		const CharType upper_a = find_upper(*a);
		const CharType upper_b = find_upper(*b);
		if (upper_a != upper_b) {
			return upper_a < upper_b ? -1 : 1;
		}
		a++;
		b++;
	}
	if (*a) {
		return 1;
	}
	return *b ? -1 : 0;
}

zarvo_bool zarvo_string_begins_with(const zarvo_string *p_self, const zarvo_string *p_text) {
	return text(p_self).begins_with(text(p_text));
}

zarvo_bool zarvo_string_begins_with_char_array(const zarvo_string *p_self, const char *p_prefix) {
	if (!p_prefix || text(p_self).empty()) {
		return false;
	}
	return text(p_self).begins_with(p_prefix);
}

zarvo_array zarvo_string_bigrams(const zarvo_string *p_self) {
	const String &self = text(p_self);
	Vector<String> pairs;
	for (int i = 0; i + 1 < self.length(); i++) {
		pairs.push_back(self.substr(i, 2));
	}
	return array_of(pairs);
}

zarvo_string zarvo_string_from_char(wchar_t p_char) {
	return string_record(p_char ? String::chr(CharType(p_char)) : String());
}

zarvo_bool zarvo_string_ends_with(const zarvo_string *p_self, const zarvo_string *p_text) {
	return text(p_self).ends_with(text(p_text));
}

zarvo_int zarvo_string_find(const zarvo_string *p_self, zarvo_string p_text) {
	return text(p_self).find(text(p_text));
}

zarvo_int zarvo_string_find_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from) {
	return text(p_self).find(text(p_text), p_from);
}

// Keys are tried in order at each position, and the index of each key is written as it
// is tried: after a match it names the matching key, after a failed search the last one.
zarvo_int zarvo_string_find_any_from_with_key(const zarvo_string *p_self, const zarvo_array *p_keys, zarvo_int p_from, zarvo_int *r_key) {
	const String &self = text(p_self);
	const Vector<String> keys = texts_of(p_keys);
	if (p_from < 0 || keys.empty() || self.empty()) {
		return -1;
	}
	const CharType *chars = self.c_str();
	const int length = self.length();
	for (int p = p_from; p < length; p++) {
		for (int k = 0; k < keys.size(); k++) {
			if (r_key) {
				*r_key = k;
			}
			const String &key = keys[k];
			const int key_length = key.length();
			if (p + key_length > length) {
				continue;
			}
			if (memcmp(chars + p, key.c_str(), sizeof(CharType) * key_length) == 0) {
				return p;
			}
		}
	}
	return -1;
}

zarvo_int zarvo_string_find_any(const zarvo_string *p_self, const zarvo_array *p_keys) {
	return zarvo_string_find_any_from_with_key(p_self, p_keys, 0, nullptr);
}

zarvo_int zarvo_string_find_any_from(const zarvo_string *p_self, const zarvo_array *p_keys, zarvo_int p_from) {
	return zarvo_string_find_any_from_with_key(p_self, p_keys, p_from, nullptr);
}

zarvo_int zarvo_string_findn(const zarvo_string *p_self, zarvo_string p_text) {
	return text(p_self).findn(text(p_text));
}

zarvo_int zarvo_string_findn_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from) {
	return text(p_self).findn(text(p_text), p_from);
}

namespace {

// Occurrences of p_what in p_self from p_from up to p_to (0: the end), without overlaps.
zarvo_int count_occurrences(const String &p_self, const String &p_what, int p_from, int p_to, bool p_case_sensitive) {
	const int length = p_self.length();
	const int to = p_to == 0 ? length : p_to;
	if (p_what.empty() || length < p_what.length() || p_from < 0 || to < 0 || p_from >= to) {
		return 0;
	}
	const String part = p_self.substr(p_from, MIN(to, length) - p_from);
	zarvo_int count = 0;
	int at = 0;
	while (true) {
		at = p_case_sensitive ? part.find(p_what, at) : part.findn(p_what, at);
		if (at < 0) {
			return count;
		}
		count++;
		at += p_what.length();
	}
}

} // namespace

zarvo_int zarvo_string_count(const zarvo_string *p_self, zarvo_string p_what, zarvo_int p_from, zarvo_int p_to) {
	return count_occurrences(text(p_self), text(p_what), p_from, p_to, true);
}

zarvo_int zarvo_string_countn(const zarvo_string *p_self, zarvo_string p_what, zarvo_int p_from, zarvo_int p_to) {
	return count_occurrences(text(p_self), text(p_what), p_from, p_to, false);
}

zarvo_int zarvo_string_find_last(const zarvo_string *p_self, zarvo_string p_text) {
	int from = 0;
	for (;;) {
		const int hit = text(p_self).find(text(p_text), from);
		if (hit < 0) {
			return from - 1;
		}
		from = hit + 1;
	}
}

// ---- Formatting and numbers ----

zarvo_string zarvo_string_format(const zarvo_string *p_self, const zarvo_variant *p_values) {
	return string_record(text(p_self).format(as<Variant>(p_values)));
}

zarvo_string zarvo_string_format_with_placeholder(const zarvo_string *p_self, const zarvo_variant *p_values, const char *p_placeholder) {
	return string_record(text(p_self).format(as<Variant>(p_values), String(p_placeholder)));
}

zarvo_string zarvo_string_hex_encode_buffer(const uint8_t *p_bytes, zarvo_int p_length) {
	return string_record(p_length > 0 ? hex_of(p_bytes, p_length) : String());
}

// A required lower-case "0x" after an optional "-", then hexadecimal digits only; every
// malformed text gives 0.
zarvo_int zarvo_string_hex_to_int(const zarvo_string *p_self) {
	const String &self = text(p_self);
	const int length = self.length();
	if (length < 3) {
		return 0;
	}
	const CharType *c = self.c_str();
	int sign = 1;
	int at = 0;
	if (c[0] == '-') {
		sign = -1;
		at = 1;
	}
	if (at + 2 > length || c[at] != '0' || c[at + 1] != 'x') {
		return 0;
	}
	at += 2;
	if (at == length) {
		return 0;
	}
	uint32_t value = 0;
	for (; at < length; at++) {
		const CharType ch = c[at];
		int digit;
		if (ch >= '0' && ch <= '9') {
			digit = ch - '0';
		} else if (ch >= 'a' && ch <= 'f') {
			digit = ch - 'a' + 10;
		} else if (ch >= 'A' && ch <= 'F') {
			digit = ch - 'A' + 10;
		} else {
			return 0;
		}
		const bool overflow = value > 0x7FFFFFF && !(sign == -1 && value == 0x8000000 && digit == 0);
		if (overflow) {
			report_error("hex_to_int", "core/ustring.cpp", 1729,
					"Condition \"overflow\" is true. Returned: sign == 1 ? (2147483647) : (-2147483647-1)");
			return sign == 1 ? 2147483647 : (-2147483647 - 1);
		}
		value = value * 16 + uint32_t(digit);
	}
	return sign == 1 ? int32_t(value) : int32_t(0u - value);
}

zarvo_int zarvo_string_hex_to_int_with_prefix(const zarvo_string *p_self) {
	return zarvo_string_hex_to_int(p_self);
}

zarvo_string zarvo_string_insert(const zarvo_string *p_self, zarvo_int p_position, zarvo_string p_text) {
	return string_record(text(p_self).insert(p_position, text(p_text)));
}

// An optional "-", then digits only: a lone "-" counts, "." and "+" do not.
zarvo_bool zarvo_string_is_numeric(const zarvo_string *p_self) {
	const String &self = text(p_self);
	if (self.empty()) {
		return false;
	}
	const CharType *c = self.c_str();
	for (int i = c[0] == '-' ? 1 : 0; c[i]; i++) {
		if (c[i] < '0' || c[i] > '9') {
			return false;
		}
	}
	return true;
}

zarvo_string zarvo_string_pad_left(const zarvo_string *p_self, zarvo_int p_min_length) {
	return string_record(text(p_self).lpad(p_min_length));
}

zarvo_string zarvo_string_pad_left_with_character(const zarvo_string *p_self, zarvo_int p_min_length, const zarvo_string *p_character) {
	return string_record(text(p_self).lpad(p_min_length, text(p_character)));
}

// Wildcards: false for an empty pattern or an empty text.
zarvo_bool zarvo_string_match(const zarvo_string *p_self, const zarvo_string *p_pattern) {
	return !text(p_self).empty() && !text(p_pattern).empty() && text(p_self).match(text(p_pattern));
}

zarvo_bool zarvo_string_matchn(const zarvo_string *p_self, const zarvo_string *p_pattern) {
	return !text(p_self).empty() && !text(p_pattern).empty() && text(p_self).matchn(text(p_pattern));
}

zarvo_string zarvo_string_md5(const uint8_t *p_digest) {
	return string_record(hex_of(p_digest, 16));
}

zarvo_string zarvo_string_num(double p_number) {
	return string_record(String::num(p_number));
}

zarvo_string zarvo_string_num_int64(int64_t p_number, zarvo_int p_base) {
	return string_record(String::from_integer_base(p_number, p_base));
}

zarvo_string zarvo_string_num_int64_capitalized(int64_t p_number, zarvo_int p_base) {
	return string_record(String::from_integer_base(p_number, p_base, true));
}

zarvo_string zarvo_vector2_as_string(const zarvo_vector2 *p_self) {
	return string_record(String(as<Vector2>(p_self)));
}

// Position then size, without the brackets of the value's own text form.
zarvo_string zarvo_rect2_as_string(const zarvo_rect2 *p_self) {
	const Rect2 &r = as<Rect2>(p_self);
	return string_record(String(r.position) + ", " + String(r.size));
}

// The three columns in record order: x axis, y axis, origin.
zarvo_string zarvo_transform2d_as_string(const zarvo_transform2d *p_self) {
	const Transform2D &t = as<Transform2D>(p_self);
	return string_record(String(t.elements[0]) + ", " + String(t.elements[1]) + ", " + String(t.elements[2]));
}

// Its own digit loop: at most six decimals, ".0" for whole numbers, and a round up only
// when the digit after the last one kept is above 5.
zarvo_string zarvo_string_from_real(double p_number) {
	const bool negative = p_number < 0;
	const double x = negative ? -p_number : p_number;
	int32_t n = int32_t(x);
	String fraction;
	if (x == double(n)) {
		fraction = ".0";
	} else {
		double f = x - double(float(n));
		int64_t d = 0;
		int64_t m = 0;
		int k = 0;
		for (;;) {
			f *= 10;
			d = d * 10 + int64_t(f) % 10;
			m = m * 10 + 9;
			k++;
			if (f - double(float(int64_t(f))) < 0.000001 || k == 6) {
				break;
			}
		}
		f *= 10;
		if (int64_t(f) % 10 > 5) {
			if (d == m) {
				d = 0;
				n++;
			} else {
				d++;
			}
		}
		char digits[32];
		snprintf(digits, sizeof(digits), ".%0*" PRId64, k, d);
		fraction = digits;
	}
	String result = String::from_int64(n) + fraction;
	return string_record(negative ? "-" + result : result);
}

zarvo_string zarvo_string_num_scientific(double p_number) {
	char buffer[256];
	snprintf(buffer, sizeof(buffer), "%lg", p_number);
	return string_record(String(buffer));
}

zarvo_string zarvo_string_num_with_decimals(double p_number, zarvo_int p_decimals) {
	return string_record(String::num(p_number, p_decimals < 0 ? 6 : (p_decimals > 16 ? 16 : p_decimals)));
}

zarvo_string zarvo_string_pad_decimals(const zarvo_string *p_self, zarvo_int p_digits) {
	return string_record(text(p_self).pad_decimals(p_digits));
}

zarvo_string zarvo_string_pad_zeros(const zarvo_string *p_self, zarvo_int p_digits) {
	return string_record(text(p_self).pad_zeros(p_digits));
}

zarvo_string zarvo_string_replace_first(const zarvo_string *p_self, zarvo_string p_key, zarvo_string p_with) {
	return string_record(text(p_self).replace_once(text(p_key), text(p_with)));
}

zarvo_string zarvo_string_replace(const zarvo_string *p_self, zarvo_string p_key, zarvo_string p_with) {
	return string_record(text(p_self).replace(text(p_key), text(p_with)));
}

zarvo_int zarvo_string_rfind(const zarvo_string *p_self, zarvo_string p_text) {
	return text(p_self).rfind(text(p_text));
}

zarvo_int zarvo_string_rfindn(const zarvo_string *p_self, zarvo_string p_text) {
	return text(p_self).rfindn(text(p_text));
}

zarvo_int zarvo_string_rfind_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from) {
	return text(p_self).rfind(text(p_text), p_from);
}

zarvo_int zarvo_string_rfindn_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from) {
	return text(p_self).rfindn(text(p_text), p_from);
}

zarvo_string zarvo_string_pad_right(const zarvo_string *p_self, zarvo_int p_min_length) {
	return string_record(text(p_self).rpad(p_min_length));
}

zarvo_string zarvo_string_pad_right_with_character(const zarvo_string *p_self, zarvo_int p_min_length, const zarvo_string *p_character) {
	return string_record(text(p_self).rpad(p_min_length, text(p_character)));
}

// The flag is true until formatting succeeds; on failure the text is the failure message.
zarvo_string zarvo_string_sprintf(const zarvo_string *p_self, const zarvo_array *p_values, zarvo_bool *r_error) {
	bool error = true;
	String result = text(p_self).sprintf(as<Array>(p_values), &error);
	if (r_error) {
		*r_error = error;
	}
	return string_record(std::move(result));
}

zarvo_string zarvo_string_substr(const zarvo_string *p_self, zarvo_int p_from, zarvo_int p_count) {
	return string_record(text(p_self).substr(p_from, p_count));
}

double zarvo_string_to_double(const zarvo_string *p_self) {
	return text(p_self).empty() ? 0.0 : text(p_self).to_double();
}

zarvo_real zarvo_string_to_float(const zarvo_string *p_self) {
	return zarvo_real(zarvo_string_to_double(p_self));
}

zarvo_int zarvo_string_to_int(const zarvo_string *p_self) {
	return text(p_self).empty() ? 0 : text(p_self).to_int();
}

zarvo_string zarvo_string_camel_to_snake_case(const zarvo_string *p_self) {
	return string_record(text(p_self).camel_to_snake_case(false));
}

zarvo_string zarvo_string_camel_to_snake_case_lowercased(const zarvo_string *p_self) {
	return string_record(text(p_self).camel_to_snake_case(true));
}

zarvo_string zarvo_string_capitalize(const zarvo_string *p_self) {
	return string_record(text(p_self).capitalize());
}

// The 8-bit text widened code unit by code unit, then the engine's wide-text reading.
double zarvo_string_chars_to_double(const char *p_text) {
	Vector<CharType> wide;
	for (const unsigned char *c = reinterpret_cast<const unsigned char *>(p_text); *c; c++) {
		wide.push_back(CharType(*c));
	}
	wide.push_back(0);
	return String::to_double(wide.ptr());
}

zarvo_int zarvo_string_chars_to_int(const char *p_text) {
	return String::to_int(p_text);
}

int64_t zarvo_string_wide_chars_to_int(const wchar_t *p_text) {
	return String::to_int(reinterpret_cast<const CharType *>(p_text));
}

zarvo_int zarvo_string_chars_to_int_with_length(const char *p_text, zarvo_int p_length) {
	return String::to_int(p_text, p_length);
}

int64_t zarvo_string_wide_chars_to_int_with_length(const wchar_t *p_text, zarvo_int p_length) {
	return String::to_int(reinterpret_cast<const CharType *>(p_text), p_length);
}

int64_t zarvo_string_hex_to_int64(const zarvo_string *p_self) {
	return text(p_self).hex_to_int64(false);
}

int64_t zarvo_string_hex_to_int64_with_prefix(const zarvo_string *p_self) {
	return text(p_self).length() < 3 ? 0 : text(p_self).hex_to_int64(true);
}

int64_t zarvo_string_to_int64(const zarvo_string *p_self) {
	return text(p_self).empty() ? 0 : text(p_self).to_int64();
}

double zarvo_string_wide_chars_to_double(const wchar_t *p_text, const wchar_t **r_end) {
	const CharType *end = nullptr;
	const double value = String::to_double(reinterpret_cast<const CharType *>(p_text), &end);
	if (r_end) {
		*r_end = reinterpret_cast<const wchar_t *>(end);
	}
	return value;
}

zarvo_int zarvo_string_get_slice_count(const zarvo_string *p_self, zarvo_string p_splitter) {
	const String &self = text(p_self);
	const String &splitter = text(p_splitter);
	if (self.empty() || splitter.empty()) {
		return 0;
	}
	int count = 1;
	for (int at = self.find(splitter); at >= 0; at = self.find(splitter, at + splitter.length())) {
		count++;
	}
	return count;
}

// The splitter comes by value: the row only reads it, the caller still destroys it.
zarvo_string zarvo_string_get_slice(const zarvo_string *p_self, zarvo_string p_splitter, zarvo_int p_index) {
	const String &self = text(p_self);
	const String &splitter = text(p_splitter);
	if (self.empty() || splitter.empty() || p_index < 0) {
		return string_record(String());
	}
	int from = 0;
	int at = self.find(splitter);
	if (at < 0) {
		return string_record(self);
	}
	for (int piece = 0;; piece++) {
		if (piece == p_index) {
			return string_record(self.substr(from, (at < 0 ? self.length() : at) - from));
		}
		if (at < 0) {
			return string_record(String());
		}
		from = at + splitter.length();
		at = self.find(splitter, from);
	}
}

zarvo_string zarvo_string_get_slice_by_char(const zarvo_string *p_self, wchar_t p_splitter, zarvo_int p_index) {
	return string_record(text(p_self).field_at_char(CharType(p_splitter), p_index));
}

// ---- Splitting, case, paths, encodings, hashes ----

zarvo_array zarvo_string_split(const zarvo_string *p_self, const zarvo_string *p_splitter) {
	return array_of(text(p_self).split(text(p_splitter), false));
}

zarvo_array zarvo_string_split_allow_empty(const zarvo_string *p_self, const zarvo_string *p_splitter) {
	return array_of(text(p_self).split(text(p_splitter), true));
}

zarvo_array zarvo_string_split_ints(const zarvo_string *p_self, const zarvo_string *p_splitter) {
	return array_of(text(p_self).split_ints(text(p_splitter), false));
}

zarvo_array zarvo_string_split_ints_allow_empty(const zarvo_string *p_self, const zarvo_string *p_splitter) {
	return array_of(text(p_self).split_ints(text(p_splitter), true));
}

zarvo_array zarvo_string_split_ints_multi(const zarvo_string *p_self, const zarvo_array *p_splitters) {
	return array_of(text(p_self).split_ints_mk(texts_of(p_splitters), false));
}

zarvo_array zarvo_string_split_ints_multi_allow_empty(const zarvo_string *p_self, const zarvo_array *p_splitters) {
	return array_of(text(p_self).split_ints_mk(texts_of(p_splitters), true));
}

zarvo_array zarvo_string_split_spaces(const zarvo_string *p_self) {
	return array_of(text(p_self).split_spaces());
}

wchar_t zarvo_string_char_lowercase(wchar_t p_char) {
	return find_lower(CharType(p_char));
}

wchar_t zarvo_string_char_uppercase(wchar_t p_char) {
	return find_upper(CharType(p_char));
}

zarvo_string zarvo_string_to_lower(const zarvo_string *p_self) {
	return string_record(text(p_self).to_lower());
}

zarvo_string zarvo_string_to_upper(const zarvo_string *p_self) {
	String result = text(p_self);
	for (int i = 0; i < result.length(); i++) {
		result.set(i, find_upper(result[i]));
	}
	return string_record(std::move(result));
}

zarvo_string zarvo_string_get_basename(const zarvo_string *p_self) {
	return string_record(text(p_self).get_basename());
}

zarvo_string zarvo_string_get_extension(const zarvo_string *p_self) {
	return string_record(text(p_self).get_extension());
}

zarvo_string zarvo_string_left(const zarvo_string *p_self, zarvo_int p_position) {
	return string_record(text(p_self).left(p_position));
}

wchar_t zarvo_string_ord_at(const zarvo_string *p_self, zarvo_int p_index) {
	return text(p_self).ord_at(p_index);
}

zarvo_string zarvo_string_plus_file(const zarvo_string *p_self, const zarvo_string *p_file) {
	return string_record(text(p_self).plus_file(text(p_file)));
}

zarvo_string zarvo_string_right(const zarvo_string *p_self, zarvo_int p_position) {
	return string_record(text(p_self).right(p_position));
}

zarvo_string zarvo_string_strip_edges(const zarvo_string *p_self, zarvo_bool p_left, zarvo_bool p_right) {
	return string_record(text(p_self).strip_edges(p_left, p_right));
}

zarvo_string zarvo_string_strip_escapes(const zarvo_string *p_self) {
	String result;
	for (const CharType *c = text(p_self).c_str(); *c; c++) {
		if (*c >= 32) {
			result += *c;
		}
	}
	return string_record(std::move(result));
}

// In place: records that shared the old buffer keep the old text.
void zarvo_string_erase(zarvo_string *p_self, zarvo_int p_position, zarvo_int p_count) {
	as<String>(p_self).erase(p_position, p_count);
}

zarvo_char_string zarvo_string_ascii(const zarvo_string *p_self) {
	return record_of<zarvo_char_string>(text(p_self).ascii());
}

zarvo_char_string zarvo_string_ascii_extended(const zarvo_string *p_self) {
	return record_of<zarvo_char_string>(text(p_self).ascii());
}

zarvo_char_string zarvo_string_utf8(const zarvo_string *p_self) {
	return record_of<zarvo_char_string>(text(p_self).utf8());
}

zarvo_bool zarvo_string_parse_utf8(zarvo_string *p_self, const char *p_bytes) {
	return as<String>(p_self).parse_utf8(p_bytes);
}

zarvo_bool zarvo_string_parse_utf8_with_length(zarvo_string *p_self, const char *p_bytes, zarvo_int p_length) {
	return as<String>(p_self).parse_utf8(p_bytes, p_length);
}

zarvo_string zarvo_string_from_utf8(const char *p_bytes) {
	return string_record(String::utf8(p_bytes));
}

zarvo_string zarvo_string_from_utf8_with_length(const char *p_bytes, zarvo_int p_length) {
	return string_record(String::utf8(p_bytes, p_length));
}

// djb2: from 5381, h = h * 33 + element, in unsigned arithmetic; bytes count as signed.
uint32_t zarvo_string_hash(const zarvo_string *p_self) {
	uint32_t hash = 5381;
	for (const CharType *c = text(p_self).c_str(); *c; c++) {
		hash = hash * 33 + uint32_t(*c);
	}
	return hash;
}

uint64_t zarvo_string_hash64(const zarvo_string *p_self) {
	uint64_t hash = 5381;
	for (const CharType *c = text(p_self).c_str(); *c; c++) {
		hash = hash * 33 + uint64_t(int64_t(*c));
	}
	return hash;
}

uint32_t zarvo_string_hash_chars_with_length(const char *p_bytes, zarvo_int p_length) {
	uint32_t hash = 5381;
	for (int i = 0; i < p_length; i++) {
		hash = hash * 33 + uint32_t(int32_t(static_cast<signed char>(p_bytes[i])));
	}
	return hash;
}

uint32_t zarvo_string_hash_chars(const char *p_bytes) {
	return zarvo_string_hash_chars_with_length(p_bytes, int(strlen(p_bytes)));
}

uint32_t zarvo_string_hash_wide_chars_with_length(const wchar_t *p_chars, zarvo_int p_length) {
	uint32_t hash = 5381;
	for (int i = 0; i < p_length; i++) {
		hash = hash * 33 + uint32_t(p_chars[i]);
	}
	return hash;
}

uint32_t zarvo_string_hash_wide_chars(const wchar_t *p_chars) {
	int length = 0;
	while (p_chars[length]) {
		length++;
	}
	return zarvo_string_hash_wide_chars_with_length(p_chars, length);
}

namespace {

zarvo_pool_byte_array pool_of(const uint8_t *p_bytes, int p_size) {
	PoolVector<uint8_t> pool;
	pool.resize(p_size);
	{
		PoolVector<uint8_t>::Write w = pool.write();
		memcpy(w.ptr(), p_bytes, p_size);
	}
	return record_of<zarvo_pool_byte_array>(std::move(pool));
}

void md5_of(const String &p_text, unsigned char r_hash[16]) {
	const ByteString bytes = p_text.utf8();
	CryptoCore::md5(reinterpret_cast<const uint8_t *>(bytes.get_data()), bytes.length(), r_hash);
}

void sha256_of(const String &p_text, unsigned char r_hash[32]) {
	const ByteString bytes = p_text.utf8();
	CryptoCore::sha256(reinterpret_cast<const uint8_t *>(bytes.get_data()), bytes.length(), r_hash);
}

} // namespace

zarvo_pool_byte_array zarvo_string_md5_buffer(const zarvo_string *p_self) {
	unsigned char hash[16];
	md5_of(text(p_self), hash);
	return pool_of(hash, 16);
}

zarvo_string zarvo_string_md5_text(const zarvo_string *p_self) {
	unsigned char hash[16];
	md5_of(text(p_self), hash);
	return string_record(hex_of(hash, 16));
}

zarvo_pool_byte_array zarvo_string_sha256_buffer(const zarvo_string *p_self) {
	unsigned char hash[32];
	sha256_of(text(p_self), hash);
	return pool_of(hash, 32);
}

zarvo_string zarvo_string_sha256_text(const zarvo_string *p_self) {
	unsigned char hash[32];
	sha256_of(text(p_self), hash);
	return string_record(hex_of(hash, 32));
}

zarvo_bool zarvo_string_empty(const zarvo_string *p_self) {
	return text(p_self).empty();
}

zarvo_string zarvo_string_get_base_dir(const zarvo_string *p_self) {
	return string_record(text(p_self).get_base_dir());
}

zarvo_string zarvo_string_get_file(const zarvo_string *p_self) {
	return string_record(text(p_self).get_file());
}

zarvo_string zarvo_string_humanize_size(uint64_t p_size) {
	return string_record(String::humanize_size(p_size));
}

zarvo_bool zarvo_string_is_abs_path(const zarvo_string *p_self) {
	return text(p_self).is_abs_path();
}

zarvo_bool zarvo_string_is_rel_path(const zarvo_string *p_self) {
	return text(p_self).is_rel_path();
}

zarvo_bool zarvo_string_is_resource_file(const zarvo_string *p_self) {
	return text(p_self).begins_with("res://") && text(p_self).find("::") < 0;
}

zarvo_string zarvo_string_path_to(const zarvo_string *p_self, const zarvo_string *p_path) {
	return string_record(text(p_self).path_to(text(p_path)));
}

zarvo_string zarvo_string_path_to_file(const zarvo_string *p_self, const zarvo_string *p_path) {
	return string_record(text(p_self).relative_path_to_file(text(p_path)));
}

zarvo_string zarvo_string_simplify_path(const zarvo_string *p_self) {
	return string_record(text(p_self).simplify_path());
}

zarvo_string zarvo_string_c_escape(const zarvo_string *p_self) {
	return string_record(text(p_self).c_escape());
}

zarvo_string zarvo_string_c_unescape(const zarvo_string *p_self) {
	return string_record(text(p_self).c_unescape());
}

zarvo_string zarvo_string_http_unescape(const zarvo_string *p_self) {
	return string_record(text(p_self).http_unescape());
}

zarvo_string zarvo_string_json_escape(const zarvo_string *p_self) {
	String result = text(p_self);
	result = result.replace("\\", "\\\\");
	result = result.replace("\b", "\\b");
	result = result.replace("\f", "\\f");
	result = result.replace("\n", "\\n");
	result = result.replace("\r", "\\r");
	result = result.replace("\t", "\\t");
	result = result.replace("\v", "\\v");
	result = result.replace("\"", "\\\"");
	return string_record(std::move(result));
}

// Breaks lines of at most p_width characters at the last blank, or after p_width + 1
// characters when a line has none; the blanks where lines break are dropped.
zarvo_string zarvo_string_word_wrap(const zarvo_string *p_self, zarvo_int p_width) {
	const String &self = text(p_self);
	String result;
	int from = 0;
	int last_blank = -1;
	for (int i = 0; i < self.length(); i++) {
		const CharType c = self[i];
		if (i - from >= p_width) {
			if (last_blank < 0) {
				result += self.substr(from, i - from + 1) + "\n";
				from = i + 1;
			} else {
				result += self.substr(from, last_blank - from) + "\n";
				from = last_blank + 1;
				i = last_blank;
			}
			last_blank = -1;
		} else if (c == ' ' || c == '\t') {
			last_blank = i;
		} else if (c == '\n') {
			result += self.substr(from, i - from) + "\n";
			from = i + 1;
			last_blank = -1;
		}
	}
	result += self.substr(from, self.length() - from);
	return string_record(std::move(result));
}

zarvo_string zarvo_string_xml_escape(const zarvo_string *p_self) {
	return string_record(text(p_self).xml_escape(false));
}

zarvo_string zarvo_string_xml_escape_with_quotes(const zarvo_string *p_self) {
	return string_record(text(p_self).xml_escape(true));
}

// An optional sign, digits with at most one ".", at least one digit, then an optional
// exponent: "e" or "E", an optional sign and at least one digit.
zarvo_bool zarvo_string_is_valid_float(const zarvo_string *p_self) {
	const CharType *c = text(p_self).c_str();
	auto is_digit = [](CharType p_char) { return p_char >= '0' && p_char <= '9'; };
	if (*c == '+' || *c == '-') {
		c++;
	}
	bool digits = false;
	bool point = false;
	for (; *c && *c != 'e' && *c != 'E'; c++) {
		if (is_digit(*c)) {
			digits = true;
		} else if (*c == '.' && !point) {
			point = true;
		} else {
			return false;
		}
	}
	if (!digits) {
		return false;
	}
	if (!*c) {
		return true;
	}
	c++;
	if (*c == '+' || *c == '-') {
		c++;
	}
	if (!*c) {
		return false;
	}
	for (; *c; c++) {
		if (!is_digit(*c)) {
			return false;
		}
	}
	return true;
}

// The five named entities and decimal or hexadecimal character references; anything
// else, such as an unknown or unterminated entity, stays as it is.
zarvo_string zarvo_string_xml_unescape(const zarvo_string *p_self) {
	const String &self = text(p_self);
	static const struct {
		const char *name;
		CharType code;
	} entities[] = { { "&lt;", '<' }, { "&gt;", '>' }, { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' } };
	String result;
	const int length = self.length();
	for (int i = 0; i < length; i++) {
		if (self[i] != '&') {
			result += self[i];
			continue;
		}
		bool replaced = false;
		for (const auto &entity : entities) {
			const String name = entity.name;
			if (self.find(name, i) == i) {
				result += entity.code;
				i += name.length() - 1;
				replaced = true;
				break;
			}
		}
		if (!replaced && i + 2 < length && self[i + 1] == '#') {
			const bool hex = self[i + 2] == 'x';
			int at = i + (hex ? 3 : 2);
			int64_t code = 0;
			int digits = 0;
			for (; at < length && digits < 8; at++, digits++) {
				const CharType ch = self[at];
				int value = -1;
				if (ch >= '0' && ch <= '9') {
					value = ch - '0';
				} else if (hex && ch >= 'a' && ch <= 'f') {
					value = ch - 'a' + 10;
				} else if (hex && ch >= 'A' && ch <= 'F') {
					value = ch - 'A' + 10;
				} else {
					break;
				}
				code = code * (hex ? 16 : 10) + value;
			}
			if (digits > 0 && at < length && self[at] == ';' && code > 0 && code <= 0x10FFFF) {
				result += CharType(code);
				i = at;
				replaced = true;
			}
		}
		if (!replaced) {
			result += self[i];
		}
	}
	return string_record(std::move(result));
}

zarvo_bool zarvo_string_is_valid_hex_number(const zarvo_string *p_self, zarvo_bool p_with_prefix) {
	return text(p_self).is_valid_hex_number(p_with_prefix);
}

zarvo_bool zarvo_string_is_valid_html_color(const zarvo_string *p_self) {
	String color = text(p_self);
	if (color.empty()) {
		return false;
	}
	if (color[0] == '#') {
		color = color.substr(1, color.length() - 1);
	}
	if (color.length() != 8 && color.length() != 6) {
		return false;
	}
	for (int i = 0; i < color.length(); i++) {
		const CharType c = color[i];
		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
			return false;
		}
	}
	return true;
}

zarvo_bool zarvo_string_is_valid_identifier(const zarvo_string *p_self) {
	return text(p_self).is_valid_identifier();
}

zarvo_bool zarvo_string_is_valid_integer(const zarvo_string *p_self) {
	return text(p_self).is_valid_integer();
}

zarvo_bool zarvo_string_is_valid_ip_address(const zarvo_string *p_self) {
	return text(p_self).is_valid_ip_address();
}

// Every code point of self in text, in the same order.
namespace {

bool is_subsequence(const String &p_self, const String &p_text, bool p_fold) {
	int at = 0;
	const int length = p_self.length();
	for (int i = 0; i < p_text.length() && at < length; i++) {
		CharType want = p_self[at];
		CharType have = p_text[i];
		if (p_fold) {
			want = find_lower(want);
			have = find_lower(have);
		}
		if (want == have) {
			at++;
		}
	}
	return at == length;
}

} // namespace

zarvo_bool zarvo_string_is_subsequence_of(const zarvo_string *p_self, const zarvo_string *p_text) {
	return is_subsequence(text(p_self), text(p_text), false);
}

zarvo_bool zarvo_string_is_subsequence_ofi(const zarvo_string *p_self, const zarvo_string *p_text) {
	return is_subsequence(text(p_self), text(p_text), true);
}

// Twice the shared bigrams over the sum of both counts; 1 for equal texts.
zarvo_real zarvo_string_similarity(const zarvo_string *p_self, const zarvo_string *p_text) {
	const String &self = text(p_self);
	const String &other = text(p_text);
	if (self == other) {
		return 1.0f;
	}
	if (self.length() < 2 || other.length() < 2) {
		return 0.0f;
	}
	const int self_pairs = self.length() - 1;
	const int other_pairs = other.length() - 1;
	int shared = 0;
	for (int i = 0; i < self_pairs; i++) {
		for (int j = 0; j < other_pairs; j++) {
			if (self[i] == other[j] && self[i + 1] == other[j + 1]) {
				shared++;
				break;
			}
		}
	}
	return (2.0f * shared) / float(self_pairs + other_pairs);
}

zarvo_string zarvo_string_replacen(const zarvo_string *p_self, zarvo_string p_key, zarvo_string p_with) {
	const String &self = text(p_self);
	const String &key = text(p_key);
	if (key.empty()) {
		return string_record(self);
	}
	String result;
	int from = 0;
	for (int at = self.findn(key); at >= 0; at = self.findn(key, from)) {
		result += self.substr(from, at - from) + text(p_with);
		from = at + key.length();
	}
	result += self.substr(from, self.length() - from);
	return string_record(std::move(result));
}

zarvo_string zarvo_string_c_escape_multiline(const zarvo_string *p_self) {
	return string_record(text(p_self).replace("\\", "\\\\").replace("\"", "\\\""));
}

namespace {

// The UTF-8 bytes, letters, digits and "-._~" kept, every other byte as "%XX".
String percent_escaped(const String &p_text, const char *p_digits) {
	const ByteString bytes = p_text.utf8();
	String result;
	for (int i = 0; i < bytes.length(); i++) {
		const unsigned char c = static_cast<unsigned char>(bytes.get_data()[i]);
		if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
				c == '_' || c == '~') {
			result += CharType(c);
		} else {
			result += '%';
			result += CharType(p_digits[c >> 4]);
			result += CharType(p_digits[c & 0xF]);
		}
	}
	return result;
}

// Each piece read as a 32-bit float, widened back for the array.
zarvo_array floats_of(const Vector<String> &p_pieces) {
	Vector<double> values;
	for (int i = 0; i < p_pieces.size(); i++) {
		values.push_back(double(float(p_pieces[i].to_double())));
	}
	return array_of(values);
}

Vector<String> split_any(const String &p_self, const Vector<String> &p_splitters, bool p_allow_empty) {
	Vector<String> pieces;
	int from = 0;
	const int length = p_self.length();
	int at = 0;
	while (at < length) {
		int found = -1;
		for (int k = 0; k < p_splitters.size(); k++) {
			const String &splitter = p_splitters[k];
			if (!splitter.empty() && p_self.find(splitter, at) == at) {
				found = k;
				break;
			}
		}
		if (found < 0) {
			at++;
			continue;
		}
		if (p_allow_empty || at > from) {
			pieces.push_back(p_self.substr(from, at - from));
		}
		at += p_splitters[found].length();
		from = at;
	}
	if (p_allow_empty || length > from) {
		pieces.push_back(p_self.substr(from, length - from));
	}
	return pieces;
}

} // namespace

zarvo_string zarvo_string_http_escape(const zarvo_string *p_self) {
	return string_record(percent_escaped(text(p_self), "0123456789ABCDEF"));
}

zarvo_string zarvo_string_percent_encode(const zarvo_string *p_self) {
	return string_record(percent_escaped(text(p_self), HEX_DIGITS));
}

zarvo_array zarvo_string_split_floats(const zarvo_string *p_self, const zarvo_string *p_splitter) {
	return floats_of(text(p_self).split(text(p_splitter), false));
}

zarvo_array zarvo_string_split_floats_allow_empty(const zarvo_string *p_self, const zarvo_string *p_splitter) {
	return floats_of(text(p_self).split(text(p_splitter), true));
}

zarvo_array zarvo_string_split_floats_multi(const zarvo_string *p_self, const zarvo_array *p_splitters) {
	return floats_of(split_any(text(p_self), texts_of(p_splitters), false));
}

zarvo_array zarvo_string_split_floats_multi_allow_empty(const zarvo_string *p_self, const zarvo_array *p_splitters) {
	return floats_of(split_any(text(p_self), texts_of(p_splitters), true));
}

zarvo_string zarvo_string_trim_prefix(const zarvo_string *p_self, const zarvo_string *p_prefix) {
	const String &self = text(p_self);
	const String &prefix = text(p_prefix);
	return string_record(self.begins_with(prefix) ? self.substr(prefix.length(), -1) : self);
}

zarvo_string zarvo_string_trim_suffix(const zarvo_string *p_self, const zarvo_string *p_suffix) {
	const String &self = text(p_self);
	const String &suffix = text(p_suffix);
	return string_record(self.ends_with(suffix) ? self.left(self.length() - suffix.length()) : self);
}

zarvo_string zarvo_string_rstrip(const zarvo_string *p_self, const zarvo_string *p_chars) {
	const String &self = text(p_self);
	const String &chars = text(p_chars);
	int end = self.length();
	while (end > 0 && chars.find(String::chr(self[end - 1])) >= 0) {
		end--;
	}
	return string_record(self.left(end));
}

// "%" and two hexadecimal digits become that byte; the bytes are then read as UTF-8.
zarvo_string zarvo_string_percent_decode(const zarvo_string *p_self) {
	const ByteString bytes = text(p_self).utf8();
	const char *c = bytes.get_data();
	const int length = bytes.length();
	auto digit = [](char p_char) -> int {
		if (p_char >= '0' && p_char <= '9') {
			return p_char - '0';
		}
		if (p_char >= 'a' && p_char <= 'f') {
			return p_char - 'a' + 10;
		}
		if (p_char >= 'A' && p_char <= 'F') {
			return p_char - 'A' + 10;
		}
		return -1;
	};
	Vector<char> decoded;
	for (int i = 0; i < length; i++) {
		if (c[i] == '%' && i + 2 < length && digit(c[i + 1]) >= 0 && digit(c[i + 2]) >= 0) {
			decoded.push_back(char(digit(c[i + 1]) * 16 + digit(c[i + 2])));
			i += 2;
		} else {
			decoded.push_back(c[i]);
		}
	}
	return string_record(String::utf8(decoded.ptr(), decoded.size()));
}

// The pieces go into a new pool array sized first, then filled in order.
zarvo_pool_string_array zarvo_string_rsplit(const zarvo_string *p_self, const zarvo_string *p_divisor, zarvo_bool p_allow_empty, zarvo_int p_maxsplit) {
	const Vector<String> pieces = text(p_self).rsplit(text(p_divisor), p_allow_empty, p_maxsplit);
	PoolVector<String> pool;
	pool.resize(pieces.size());
	{
		PoolVector<String>::Write w = pool.write();
		for (int i = 0; i < pieces.size(); i++) {
			w[i] = pieces[i];
		}
	}
	return record_of<zarvo_pool_string_array>(std::move(pool));
}

// The run of spaces and tabs that begins every line is removed from each of them.
zarvo_string zarvo_string_dedent(const zarvo_string *p_self) {
	const Vector<String> lines = text(p_self).split("\n", true);
	int common = -1;
	for (int i = 0; i < lines.size(); i++) {
		const String &line = lines[i];
		int indent = 0;
		while (indent < line.length() && (line[indent] == ' ' || line[indent] == '\t')) {
			indent++;
		}
		if (common < 0) {
			common = indent;
			continue;
		}
		int shared = 0;
		while (shared < common && shared < indent && line[shared] == lines[0][shared]) {
			shared++;
		}
		common = shared;
	}
	String result;
	for (int i = 0; i < lines.size(); i++) {
		if (i > 0) {
			result += "\n";
		}
		result += lines[i].substr(common < 0 ? 0 : common, -1);
	}
	return string_record(std::move(result));
}

void zarvo_string_destroy(zarvo_string *p_self) {
	as<String>(p_self).~String();
}

} // namespace zvn_rows
