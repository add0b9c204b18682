// Numbers in text: the lenient readers of decimal, hexadecimal and binary integers and of
// decimal reals, the integer and identifier tests, integer lists, and the writers of
// integers and reals.
//
// The readers never fail: unknown characters are skipped or end the number, and an
// overflow is reported and clamped to the limits of the type. Settings, scenes and
// resource texts written over the years depend on this leniency (to_int stopping at the
// first ".", "-" flipping the sign only before the first digit), so it is kept exactly.

#include "core/ustring.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include "core/error_macros.h"
#include "core/vector.h"

// Reports of the readers name this fixed site, so that logs and tools that match them stay
// the same whatever the layout of the sources.
static const char *const NUMBERS_REPORT_FILE = "core/ustring";

static const char *const OVERFLOW_32 = "Condition \"overflow\" is true. Returned: sign == 1 ? (2147483647) : (-2147483647-1)";
static const char *const OVERFLOW_64 = "Condition \"overflow\" is true. Returned: sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1)";
static const char *const OVERFLOW_CHARS = "Method failed. Returning: sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1)";

static _FORCE_INLINE_ bool is_digit(CharType p_char) {
	return p_char >= '0' && p_char <= '9';
}

static _FORCE_INLINE_ bool is_hex_digit(CharType p_char) {
	return is_digit(p_char) || (p_char >= 'a' && p_char <= 'f') || (p_char >= 'A' && p_char <= 'F');
}

// ---- Decimal integers ----

// Applies the sign to a magnitude of at most one past the largest value, in unsigned
// arithmetic, so that the smallest value comes out exact.
template <class T>
static _FORCE_INLINE_ T apply_sign(uint64_t p_value, int p_sign) {
	return p_sign == 1 ? T(p_value) : T(int64_t(uint64_t(0) - p_value));
}

// The decimal reader of to_int and to_int64: digits before the first ".", a "-" flips the
// sign while nothing but zeros has been read, anything else is skipped.
template <class T>
static T read_decimal_before_point(const String &p_text, uint64_t p_limit, int p_report_line, const char *p_function, const char *p_condition, T p_max, T p_min) {
	const int len = p_text.length();
	if (len == 0) {
		return 0;
	}
	int to = p_text.find(".");
	if (to < 0) {
		to = len;
	}
	const CharType *chars = p_text.c_str();
	uint64_t value = 0;
	int sign = 1;
	for (int i = 0; i < to; i++) {
		const CharType c = chars[i];
		if (is_digit(c)) {
			const bool overflow = value > p_limit || (value == p_limit && ((sign == 1 && c > '7') || (sign == -1 && c > '8')));
			if (overflow) {
				report_error(p_function, NUMBERS_REPORT_FILE, p_report_line, p_condition);
				return sign == 1 ? p_max : p_min;
			}
			value = value * 10 + uint64_t(c - '0');
		} else if (c == '-' && value == 0) {
			sign = -sign;
		}
	}
	return apply_sign<T>(value, sign);
}

int String::to_int() const {
	return read_decimal_before_point<int32_t>(*this, 214748364, 1836, "to_int", OVERFLOW_32, INT32_MAX, INT32_MIN);
}

int64_t String::to_int64() const {
	return read_decimal_before_point<int64_t>(*this, UINT64_C(922337203685477580), 1862, "to_int64", OVERFLOW_64, INT64_MAX, INT64_MIN);
}

int String::to_int(const char *p_str, int p_len) {
	if (!p_str || p_len == 0) {
		return 0;
	}
	int to;
	if (p_len < 0) {
		to = 0;
		while (p_str[to] != 0 && p_str[to] != '.') {
			to++;
		}
	} else {
		to = p_len;
	}
	uint64_t value = 0;
	int sign = 1;
	for (int i = 0; i < to; i++) {
		const char c = p_str[i];
		if (c >= '0' && c <= '9') {
			const bool overflow = value > 214748364 || (value == 214748364 && ((sign == 1 && c > '7') || (sign == -1 && c > '8')));
			if (overflow) {
				report_error("to_int", NUMBERS_REPORT_FILE, 1891, OVERFLOW_32);
				return sign == 1 ? INT32_MAX : INT32_MIN;
			}
			value = value * 10 + uint64_t(c - '0');
		} else if (c == '-' && value == 0) {
			sign = -sign;
		} else if (c == ' ') {
			continue;
		} else {
			break;
		}
	}
	return apply_sign<int32_t>(value, sign);
}

int64_t String::to_int(const CharType *p_str, int p_len) {
	if (!p_str || p_len == 0 || p_str[0] == 0) {
		return 0;
	}
	enum {
		READING_SIGN,
		READING_INT,
		READING_DONE,
	};
	int state = READING_SIGN;
	uint64_t value = 0;
	int sign = 1;
	const CharType *str = p_str;
	const CharType *limit = p_len >= 0 ? p_str + p_len : nullptr;
	while (*str && state != READING_DONE && str != limit) {
		const CharType c = *(str++);
		switch (state) {
			case READING_SIGN: {
				if (is_digit(c)) {
					state = READING_INT;
					str--; // Handled by the integer state.
				} else if (c == '-') {
					sign = -1;
					state = READING_INT;
				} else if (c == '+') {
					sign = 1;
					state = READING_INT;
				}
			} break;
			case READING_INT: {
				if (is_digit(c)) {
					const uint64_t limit_value = UINT64_C(922337203685477580);
					const bool overflow = value > limit_value || (value == limit_value && ((sign == 1 && c > '7') || (sign == -1 && c > '8')));
					if (overflow) {
						report_error("to_int", NUMBERS_REPORT_FILE, 2203, OVERFLOW_CHARS);
						return sign == 1 ? INT64_MAX : INT64_MIN;
					}
					value = value * 10 + uint64_t(c - '0');
				} else {
					state = READING_DONE;
				}
			} break;
		}
	}
	return apply_sign<int64_t>(value, sign);
}

// ---- Hexadecimal and binary integers ----

// Shared by hex_to_int, hex_to_int64 and bin_to_int64. The value is accumulated unsigned,
// so that the magnitude of the smallest value (one past the largest) is representable.
static int64_t read_prefixed_integer(const String &p_text, bool p_with_prefix, int p_base, uint64_t p_max_value, char p_prefix,
		const char *p_function, int p_line, const char *p_condition, int64_t p_largest, int64_t p_smallest) {
	const int len = p_text.length();
	if (len == 0 || (p_with_prefix && len < 3)) {
		return 0;
	}
	const CharType *s = p_text.c_str();
	int64_t sign = 1;
	if (s[0] == '-') {
		sign = -1;
		s++;
	}
	if (p_with_prefix) {
		if (s[0] != '0' || s[1] != p_prefix) {
			return 0;
		}
		s += 2;
	}
	if (*s == 0) {
		return 0;
	}
	const uint64_t max = p_max_value / uint64_t(p_base);
	const uint64_t edge = max + 1;
	uint64_t value = 0;
	while (*s) {
		const CharType c = *s;
		int digit;
		if (p_base == 2) {
			if (c != '0' && c != '1') {
				return 0;
			}
			digit = c - '0';
		} else if (c >= '0' && c <= '9') {
			digit = c - '0';
		} else if (c >= 'a' && c <= 'f') {
			digit = c - 'a' + 10;
		} else if (c >= 'A' && c <= 'F') {
			digit = c - 'A' + 10;
		} else {
			return 0;
		}
		const bool overflow = value > max && (sign == 1 || value != edge || c > '0');
		if (overflow) {
			report_error(p_function, NUMBERS_REPORT_FILE, p_line, p_condition);
			return sign == 1 ? p_largest : p_smallest;
		}
		value = value * uint64_t(p_base) + uint64_t(digit);
		s++;
	}
	// Two's complement negation in unsigned arithmetic: the smallest value comes out exact.
	return sign == 1 ? int64_t(value) : int64_t(uint64_t(0) - value);
}

int String::hex_to_int(bool p_with_prefix) const {
	return int(read_prefixed_integer(*this, p_with_prefix, 16, INT32_MAX, 'x', "hex_to_int", 1729, OVERFLOW_32, INT32_MAX, INT32_MIN));
}

int64_t String::hex_to_int64(bool p_with_prefix) const {
	return read_prefixed_integer(*this, p_with_prefix, 16, INT64_MAX, 'x', "hex_to_int64", 1771, OVERFLOW_64, INT64_MAX, INT64_MIN);
}

int64_t String::bin_to_int64(bool p_with_prefix) const {
	return read_prefixed_integer(*this, p_with_prefix, 2, INT64_MAX, 'b', "bin_to_int64", 1813, OVERFLOW_64, INT64_MAX, INT64_MIN);
}

// ---- Reals ----

// Largest decimal exponent applied; beyond it the result saturates to infinity or zero.
static const int MAX_EXPONENT = 511;
// Powers 10^(2^i): the scale factor is the product of the entries whose bit is set.
static const double powers_of_10[] = {
	10.,
	100.,
	1.0e4,
	1.0e8,
	1.0e16,
	1.0e32,
	1.0e64,
	1.0e128,
	1.0e256,
};
// Exponent digits keep being read but stop growing here, far above MAX_EXPONENT, so a
// very long run of exponent digits cannot overflow the integer.
static const int EXPONENT_DIGITS_CAP = 100000;

// The double nearest to the digits, point and exponent from p_from to p_end (ASCII only,
// no sign), or p_fallback when the value is outside the double range. Reading the scaled
// digits as one product loses the precision of texts with leading zeros or more than 18
// digits and underflows for the smallest denormals.
static double nearest_double(const CharType *p_from, const CharType *p_end, double p_fallback) {
	const size_t len = size_t(p_end - p_from);
	char buffer[64];
	std::string heap;
	char *chars = buffer;
	if (len > sizeof(buffer)) {
		heap.resize(len);
		chars = &heap[0];
	}
	for (size_t i = 0; i < len; i++) {
		chars[i] = char(p_from[i]);
	}
	double value = 0.0;
	const std::from_chars_result res = std::from_chars(chars, chars + len, value);
	if (res.ec != std::errc() || res.ptr != chars + len) {
		return p_fallback;
	}
	return value;
}

static double built_in_strtod(const CharType *p_string, const CharType **r_end) {
	bool negative = false;
	const CharType *p = p_string;
	while (*p == ' ' || *p == '\t' || *p == '\n') {
		p++;
	}
	if (*p == '-') {
		negative = true;
		p++;
	} else if (*p == '+') {
		p++;
	}
	const CharType *const number = p;

	// The mantissa: digits with at most one point.
	int dec_pt = -1;
	int mant_size = 0;
	for (;; mant_size++) {
		const CharType c = *p;
		if (!is_digit(c)) {
			if (c != '.' || dec_pt >= 0) {
				break;
			}
			dec_pt = mant_size;
		}
		p++;
	}
	const CharType *p_exp = p;
	p -= mant_size;
	if (dec_pt < 0) {
		dec_pt = mant_size;
	} else {
		mant_size -= 1; // The point is not a digit.
	}

	// More than 18 digits cannot add precision to a double; the rest only scales.
	int frac_exp;
	if (mant_size > 18) {
		frac_exp = dec_pt - 18;
		mant_size = 18;
	} else {
		frac_exp = dec_pt - mant_size;
	}

	double fraction;
	if (mant_size == 0) {
		fraction = 0.0;
		p = p_string;
	} else {
		int frac1 = 0;
		for (; mant_size > 9; mant_size--) {
			CharType c = *p;
			p++;
			if (c == '.') {
				c = *p;
				p++;
			}
			frac1 = 10 * frac1 + (c - '0');
		}
		int frac2 = 0;
		for (; mant_size > 0; mant_size--) {
			CharType c = *p;
			p++;
			if (c == '.') {
				c = *p;
				p++;
			}
			frac2 = 10 * frac2 + (c - '0');
		}
		fraction = (1.0e9 * frac1) + frac2;

		// The exponent; without digits after the "e" the number ends before it.
		p = p_exp;
		int exp = 0;
		bool exp_negative = false;
		if (*p == 'E' || *p == 'e') {
			p++;
			if (*p == '-') {
				exp_negative = true;
				p++;
			} else if (*p == '+') {
				p++;
			}
			if (!is_digit(*p)) {
				p = p_exp;
				exp_negative = false;
			} else {
				while (is_digit(*p)) {
					if (exp < EXPONENT_DIGITS_CAP) {
						exp = exp * 10 + (*p - '0');
					}
					p++;
				}
			}
		}
		exp = exp_negative ? frac_exp - exp : frac_exp + exp;

		bool divide = false;
		if (exp < 0) {
			divide = true;
			exp = -exp;
		}
		if (exp > MAX_EXPONENT) {
			exp = MAX_EXPONENT;
			report_error("built_in_strtod", NUMBERS_REPORT_FILE, 2115, "Exponent too high", ERR_KIND_WARNING);
		}
		double dbl_exp = 1.0;
		for (const double *d = powers_of_10; exp != 0; exp >>= 1, d++) {
			if (exp & 1) {
				dbl_exp *= *d;
			}
		}
		fraction = divide ? fraction / dbl_exp : fraction * dbl_exp;
		// The scan above finds where the number ends; its value comes from the correctly
		// rounded reader, as in the value notation. The product of powers only stands when
		// the value lies outside the double range (infinity or 0, with its report).
		fraction = nearest_double(number, p, fraction);
	}

	if (r_end) {
		*r_end = p;
	}
	return negative ? -fraction : fraction;
}

double String::to_double(const CharType *p_str, const CharType **r_end) {
	if (!p_str) {
		if (r_end) {
			*r_end = p_str;
		}
		return 0.0;
	}
	return built_in_strtod(p_str, r_end);
}

double String::to_double() const {
	if (empty()) {
		return 0.0;
	}
	return built_in_strtod(c_str(), nullptr);
}

// ---- Tests ----

bool String::is_valid_integer() const {
	const int len = length();
	if (len == 0) {
		return false;
	}
	int from = 0;
	if (len != 1 && (operator[](0) == '+' || operator[](0) == '-')) {
		from++;
	}
	for (int i = from; i < len; i++) {
		if (!is_digit(operator[](i))) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_hex_number(bool p_with_prefix) const {
	const int len = length();
	if (len == 0) {
		return false;
	}
	if (len == 1 && !p_with_prefix) {
		return is_hex_digit(operator[](0));
	}
	int from = 0;
	if (operator[](0) == '+' || operator[](0) == '-') {
		from++;
	}
	if (p_with_prefix) {
		if (len < 3) {
			return false;
		}
		if (operator[](from) != '0' || operator[](from + 1) != 'x') {
			return false;
		}
		from += 2;
	}
	for (int i = from; i < len; i++) {
		if (!is_hex_digit(operator[](i))) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_identifier() const {
	const int len = length();
	if (len == 0) {
		return false;
	}
	const CharType *str = c_str();
	for (int i = 0; i < len; i++) {
		if (i == 0 && is_digit(str[0])) {
			return false; // No start with a digit.
		}
		const CharType c = str[i];
		const bool valid_char = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
		if (!valid_char) {
			return false;
		}
	}
	return true;
}

// ---- Integer lists ----

Vector<int> String::split_ints(const String &p_splitter, bool p_allow_empty) const {
	Vector<int> ret;
	int from = 0;
	const int len = length();
	while (true) {
		int end = find(p_splitter, from);
		if (end < 0) {
			end = len;
		}
		if (p_allow_empty || end > from) {
			ret.push_back(int(to_int(&c_str()[from], end - from)));
		}
		if (end == len) {
			break;
		}
		from = end + p_splitter.length();
	}
	return ret;
}

Vector<int> String::split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
	// An empty splitter would match where the search stands without ever advancing; like
	// an empty delimiter of split, it is never found.
	Vector<String> splitters;
	for (int i = 0; i < p_splitters.size(); i++) {
		if (!p_splitters[i].empty()) {
			splitters.push_back(p_splitters[i]);
		}
	}
	Vector<int> ret;
	int from = 0;
	const int len = length();
	while (true) {
		int idx = 0;
		int end = findmk(splitters, from, &idx);
		int splitter_len = 0;
		if (end < 0) {
			end = len;
		} else {
			splitter_len = splitters[idx].length();
		}
		if (p_allow_empty || end > from) {
			ret.push_back(int(to_int(&c_str()[from], end - from)));
		}
		if (end == len) {
			break;
		}
		from = end + splitter_len;
	}
	return ret;
}

// ---- Integers to text ----

String String::from_integer_base(int64_t p_value, int p_base, bool p_capitalize) {
	// A base below 2 never reaches 0 by division; above 36 the digits run out of letters.
	ERR_FAIL_COND_V(p_base < 2 || p_base > 36, String());
	const bool sign = p_value < 0;
	int64_t n = p_value;
	int chars = 0;
	do {
		n /= p_base;
		chars++;
	} while (n);
	if (sign) {
		chars++;
	}
	String s;
	if (s.resize(chars + 1) != OK) {
		return String();
	}
	CharType *c = s.ptrw();
	c[chars] = 0;
	n = p_value;
	do {
		// Each remainder is made non-negative on its own, so the smallest 64-bit value
		// needs no negation of the whole number.
		int mod = int(n % p_base);
		if (mod < 0) {
			mod = -mod;
		}
		if (mod >= 10) {
			const char a = p_capitalize ? 'A' : 'a';
			c[--chars] = a + (mod - 10);
		} else {
			c[--chars] = '0' + mod;
		}
		n /= p_base;
	} while (n);
	if (sign) {
		c[0] = '-';
	}
	return s;
}

// "00" to "99": two digits are made per division.
static const char DIGIT_PAIRS[201] =
		"00010203040506070809"
		"10111213141516171819"
		"20212223242526272829"
		"30313233343536373839"
		"40414243444546474849"
		"50515253545556575859"
		"60616263646566676869"
		"70717273747576777879"
		"80818283848586878889"
		"90919293949596979899";

String String::from_int64(int64_t p_value) {
	// Base 10 on its own: the divisors are constants, which compile to multiplications.
	// The digits are counted first, then made two per step straight into the text's
	// buffer, from its end. Every int printed or turned into a key comes through here.
	// The magnitude is taken unsigned, so the smallest 64-bit value needs no special case.
	uint64_t n = p_value < 0 ? 0 - uint64_t(p_value) : uint64_t(p_value);
	// log10 from log2: bits * 1233 / 4096 is at most one above the count of digits after
	// the first, and the table settles which.
	static const uint64_t POWERS_OF_TEN[20] = { 1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
		10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
		10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
		100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL };
	// Zero counts as one (n | 1 has the same count of digits as n, and one for zero).
	const uint64_t odd = n | 1;
	const int guess = ((64 - __builtin_clzll(odd)) * 1233) >> 12;
	int length = guess + 1 - (odd < POWERS_OF_TEN[guess] ? 1 : 0);
	if (p_value < 0) {
		length++;
	}
	String s;
	CharType *c = s._start_text(length);
	if (!c) {
		return String();
	}
	CharType *end = c + length;
	while (n >= 100) {
		const unsigned pair = unsigned(n % 100) * 2;
		n /= 100;
		*--end = CharType(DIGIT_PAIRS[pair + 1]);
		*--end = CharType(DIGIT_PAIRS[pair]);
	}
	if (n >= 10) {
		const unsigned pair = unsigned(n) * 2;
		*--end = CharType(DIGIT_PAIRS[pair + 1]);
		*--end = CharType(DIGIT_PAIRS[pair]);
	} else {
		*--end = CharType('0' + int(n));
	}
	if (p_value < 0) {
		c[0] = '-';
	}
	return s;
}

// ---- Reals to text ----

// Wide enough for every double printed with "%lf" and at most 16 decimals: a sign, 309
// integer digits, the point and the decimals.
static const int REAL_TEXT_BUFFER_SIZE = 512;

String String::num(double p_value, int p_decimals) {
	char fmt[8];
	if (p_decimals < 0) {
		snprintf(fmt, sizeof(fmt), "%%lf");
	} else {
		snprintf(fmt, sizeof(fmt), "%%.%dlf", MIN(p_decimals, 16));
	}
	char buf[REAL_TEXT_BUFFER_SIZE];
	const int written = snprintf(buf, sizeof(buf), fmt, p_value);
	ERR_FAIL_COND_V(written < 0 || written >= REAL_TEXT_BUFFER_SIZE, String());

	// Trailing zeros of the decimals go, and the point with them when nothing is left.
	bool has_point = false;
	for (int i = 0; i < written; i++) {
		if (buf[i] == '.') {
			has_point = true;
			break;
		}
	}
	if (has_point) {
		int z = written - 1;
		while (z > 0) {
			if (buf[z] == '0') {
				buf[z] = 0;
			} else if (buf[z] == '.') {
				buf[z] = 0;
				break;
			} else {
				break;
			}
			z--;
		}
	}
	return String(buf);
}

String String::from_real(double p_value) {
	return num(p_value, -1);
}

String String::num_general(double p_value) {
	char buf[256];
	snprintf(buf, sizeof(buf), "%lg", p_value);
	buf[255] = 0;
	return String(buf);
}

String real_text_for_notation(double p_value) {
	if (p_value == 0.0) {
		return String("0"); // Both zeros: "-0" would not read back as the same text.
	}
	return String::num_general(p_value);
}
