#ifndef ZARVO_USTRING_H
#define ZARVO_USTRING_H

// The engine's text types. String holds signed 32-bit characters (code points) in a shared
// copy-on-write buffer that ends in a 0; the empty string has no buffer at all. ByteString
// is its 8-bit counterpart, used for UTF-8 and other byte encodings.
//
// 8-bit text handed to String (construction, assignment, appending, comparison) is
// widened byte by byte as a SIGNED value, not decoded: bytes 0x80 to 0xFF become -128 to -1.
// Text in UTF-8 goes through String::parse_utf8 (or String::utf8(const char *)) instead.

#include "core/cowdata.h"
#include "core/typedefs.h"

typedef int32_t CharType;

class Array;
class Variant;

// Simple case pairs, sorted by their first column and searched by binary search. Every
// case-insensitive comparison, search and case conversion of text goes through them.
extern const CharType lower_to_upper_table[666][2];
extern const CharType upper_to_lower_table[665][2];
static constexpr int LOWER_TO_UPPER_TABLE_SIZE = 666;
static constexpr int UPPER_TO_LOWER_TABLE_SIZE = 665;

// The upper-case partner of p_char in the lower-to-upper table, or p_char itself.
CharType find_upper(CharType p_char);
// The lower-case partner of p_char in the upper-to-lower table, or p_char itself.
CharType find_lower(CharType p_char);

// Bytes followed by a terminating 0, shared on copy and copied on first write. The empty
// ByteString has no buffer, yet get_data() always gives a valid NUL-terminated text.
class ByteString {
	CowBuffer<char> _cowdata;
	static const char _null;

public:
	ByteString() {}
	ByteString(const ByteString &p_from) { _cowdata._ref(p_from._cowdata); }
	// Copies the bytes up to the NUL as they are (no widening, no decoding).
	ByteString(const char *p_cstr);
	ByteString(const char *p_cstr, int p_len);

	ByteString &operator=(const ByteString &p_from) {
		_cowdata._ref(p_from._cowdata);
		return *this;
	}

	_FORCE_INLINE_ const char *get_data() const { return _cowdata.ptr() ? _cowdata.ptr() : &_null; }
	_FORCE_INLINE_ const char *ptr() const { return _cowdata.ptr(); }
	_FORCE_INLINE_ char *ptrw() { return _cowdata.ptrw(); }
	_FORCE_INLINE_ int size() const { return _cowdata.size(); }
	_FORCE_INLINE_ int length() const {
		int s = size();
		return s ? s - 1 : 0;
	}
	_FORCE_INLINE_ bool empty() const { return length() == 0; }
	Error resize(int p_size) { return _cowdata.resize(p_size); }

	_FORCE_INLINE_ char get(int p_index) const { return _cowdata.get(p_index); }
	_FORCE_INLINE_ void set(int p_index, char p_elem) { _cowdata.set(p_index, p_elem); }
	_FORCE_INLINE_ const char &operator[](int p_index) const {
		if (unlikely(p_index == 0 && !_cowdata.ptr())) {
			return _null; // The terminator of the empty text.
		}
		return _cowdata.get(p_index);
	}

	// Appends one byte before the terminator.
	void operator+=(char p_byte);

	bool operator==(const ByteString &p_other) const;
	bool operator!=(const ByteString &p_other) const { return !(*this == p_other); }
	bool operator<(const ByteString &p_other) const;
};

class String {
	CowBuffer<CharType> _cowdata;
	static const CharType _null;

	void copy_from(const char *p_cstr);
	// Replaces the text with p_len characters; p_chars may point into this string.
	void copy_from_chars_unchecked(const CharType *p_chars, int p_len);
	bool _parse_utf8(const char *p_utf8, int p_len, bool p_keep_prefix);
	// Grows to p_size elements for an append, keeping the characters.
	Error _grow_for_append(int p_size);
	// Makes this empty string p_length characters long, as resize(p_length + 1) would,
	// and writes the terminator; the characters before it are left for the caller. Null
	// when there is no room (reported as resize reports it).
	CharType *_start_text(int p_length);

public:
	String() {}
	String(const String &p_from) { _cowdata._ref(p_from._cowdata); }
	// A moved-from string is empty.
	String(String &&p_from) noexcept {
		_cowdata._ptr = p_from._cowdata._ptr;
		p_from._cowdata._ptr = nullptr;
	}
	// 8-bit text, widened byte by byte as signed values. Null gives the empty string.
	String(const char *p_cstr) { copy_from(p_cstr); }
	// Characters up to the first 0. Null gives the empty string.
	String(const CharType *p_chars) { copy_from_c32(p_chars); }
	String(const CharType *p_chars, int p_len) { copy_from_chars(p_chars, p_len); }

	void copy_from_c32(const CharType *p_chars);
	void copy_from_chars(const CharType *p_chars, int p_count);
	static String chr(CharType p_char);

	String &operator=(const String &p_from) {
		_cowdata._ref(p_from._cowdata);
		return *this;
	}
	String &operator=(String &&p_from) noexcept {
		if (this != &p_from) {
			_cowdata._unref(_cowdata._ptr);
			_cowdata._ptr = p_from._cowdata._ptr;
			p_from._cowdata._ptr = nullptr;
		}
		return *this;
	}
	String &operator=(const char *p_cstr);
	// p_dest := p_source; the result is a further share of p_dest (a chained assignment).
	static String assign_and_copy(String &p_dest, const String &p_source);

	String &operator+=(const String &p_str);
	String &operator+=(const char *p_cstr);
	String &operator+=(CharType p_char);
	// A joined text is made in one allocation; a temporary on the left is appended to in
	// place, so a chain a + b + c + ... grows one buffer.
	String operator+(const String &p_str) const &;
	String operator+(const String &p_str) &&;
	String operator+(const char *p_cstr) const &;
	String operator+(const char *p_cstr) &&;

	String quote(const String &p_quote = "\"") const;
	String lpad(int p_min_length, const String &p_character = " ") const;
	String rpad(int p_min_length, const String &p_character = " ") const;

	bool operator==(const String &p_str) const;
	bool operator!=(const String &p_str) const { return !(*this == p_str); }
	bool operator==(const char *p_cstr) const;
	bool operator!=(const char *p_cstr) const { return !(*this == p_cstr); }
	// Character-code order; a proper prefix orders first.
	bool operator<(const String &p_str) const;
	bool operator<=(const String &p_str) const { return !(p_str < *this); }
	bool operator>(const String &p_str) const { return p_str < *this; }
	bool operator>=(const String &p_str) const { return !(*this < p_str); }

	signed char casecmp_to(const String &p_str) const;
	signed char nocasecmp_to(const String &p_str) const;

	// djb2 over the characters, 32-bit wrap-around; 5381 for the empty string.
	uint32_t hash() const;
	// The same over 8-bit text widened as signed bytes, so that a text hashes alike as
	// 8-bit text and as the String built from it.
	static uint32_t hash(const char *p_cstr);
	static uint32_t hash(const CharType *p_chars, int p_len);

	_FORCE_INLINE_ int size() const { return _cowdata.size(); }
	_FORCE_INLINE_ int length() const {
		int s = size();
		return s ? s - 1 : 0;
	}
	_FORCE_INLINE_ bool empty() const { return length() == 0; }
	Error resize(int p_size) { return _cowdata.resize(p_size); }

	// Never null: the empty string gives a static 0.
	_FORCE_INLINE_ const CharType *c_str() const { return _cowdata.ptr() ? _cowdata.ptr() : &_null; }
	_FORCE_INLINE_ const CharType *ptr() const { return _cowdata.ptr(); }
	_FORCE_INLINE_ CharType *ptrw() { return _cowdata.ptrw(); }
	_FORCE_INLINE_ CharType get(int p_index) const { return _cowdata.get(p_index); }
	_FORCE_INLINE_ void set(int p_index, CharType p_char) { _cowdata.set(p_index, p_char); }
	// Index 0 … length(): the terminator reads as 0 even for the empty string; further
	// indexes are fatal.
	_FORCE_INLINE_ const CharType &operator[](int p_index) const {
		if (unlikely(p_index == 0 && !_cowdata.ptr())) {
			return _null;
		}
		return _cowdata.get(p_index);
	}
	// The character at p_idx, or a report and 0 outside the text.
	CharType ord_at(int p_idx) const;

	// UTF-8 decoding into this string. Returns true on FAILURE, and then leaves the
	// string as it was. A negative p_len reads up to the first 0 byte.
	bool parse_utf8(const char *p_utf8, int p_len = -1);
	// The same, except that a malformed sequence met while decoding leaves the text
	// decoded before it (a fault in the lead bytes still changes nothing).
	bool parse_utf8_prefix(const char *p_utf8, int p_len = -1);
	// Decodes UTF-8 into a new string (empty on failure).
	static String utf8(const char *p_utf8, int p_len = -1);
	// UTF-8 encoding; negative characters (bytes widened from 8-bit text) are dropped.
	ByteString utf8() const;
	// The low byte of each character.
	ByteString ascii() const;

	~String() {}

	// ==== Numbers in text (core/ustring_numbers.cpp) ====
	// The readers are lenient: unknown characters are skipped or end the number, and an
	// overflow is reported and clamped to the limits of the type.

	// Decimal digits before the first "."; "-" flips the sign while the value is 0; every
	// other character is skipped ("a1b2" gives 12, "1.9" gives 1).
	int to_int() const;
	int64_t to_int64() const;
	// 8-bit text: a negative p_len reads up to the 0 byte or the first "."; blanks are
	// skipped, any other byte ends the number.
	static int to_int(const char *p_str, int p_len = -1);
	// An optional sign, then digits up to the first other character.
	static int64_t to_int(const CharType *p_str, int p_len = -1);
	// A lower-case "0x" (or "0b") prefix is required with p_with_prefix; any character that
	// is not a digit of the base makes the result 0.
	int hex_to_int(bool p_with_prefix = true) const;
	int64_t hex_to_int64(bool p_with_prefix = true) const;
	int64_t bin_to_int64(bool p_with_prefix = true) const;
	// Trailing text is ignored.
	double to_double() const;
	// r_end, when given, receives the position after the number (the start when none).
	static double to_double(const CharType *p_str, const CharType **r_end = nullptr);

	bool is_valid_integer() const;
	bool is_valid_hex_number(bool p_with_prefix = false) const;
	bool is_valid_identifier() const;

	Vector<int> split_ints(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<int> split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;

	static String from_integer_base(int64_t p_value, int p_base, bool p_capitalize = false);
	static String from_int64(int64_t p_value);
	// "%lf" (p_decimals < 0) or "%.Nlf" with N at most 16, trailing zeros and a trailing
	// point removed; "-0" keeps its sign.
	static String num(double p_value, int p_decimals = -1);
	static String from_real(double p_value);
	// "%lg": six significant digits, exponent form for very large and small values.
	static String num_general(double p_value);

	// ==== Search and matching (core/ustring_search.cpp) ====
	// Positions are characters; -1 means not found. 8-bit needles are widened as signed
	// bytes. The "n" variants fold case.

	int find(const String &p_str, int p_from = 0) const;
	// An empty 8-bit needle is found at p_from (while p_from is within the text).
	int find(const char *p_str, int p_from = 0) const;
	int findn(const String &p_str, int p_from = 0) const;
	// The last position at or before p_from (-1: the end).
	int rfind(const String &p_str, int p_from = -1) const;
	int rfindn(const String &p_str, int p_from = -1) const;
	// The first position where any key matches; r_key receives the index of that key.
	int findmk(const Vector<String> &p_keys, int p_from = 0, int *r_key = nullptr) const;
	bool begins_with(const String &p_string) const;
	// False for the empty string, even with an empty prefix.
	bool begins_with(const char *p_string) const;
	bool ends_with(const String &p_string) const;
	bool is_quoted() const;
	// '*' matches any run, '?' any one character except "."; empty texts never match.
	bool match(const String &p_wildcard) const;
	bool matchn(const String &p_wildcard) const;

	// ==== Editing (core/ustring_edit.cpp) ====
	// Results equal to the input share its buffer.

	// Characters that a node name may not hold, separated by spaces.
	static const String invalid_node_name_characters;

	String substr(int p_from, int p_chars = -1) const;
	String left(int p_pos) const;
	// The characters from p_pos to the end (a position, not a count).
	String right(int p_pos) const;
	String insert(int p_at_pos, const String &p_string) const;
	void erase(int p_pos, int p_chars);
	String replace(const String &p_key, const String &p_with) const;
	String replace(const char *p_key, const char *p_with) const;
	String replace_once(const String &p_key, const String &p_with) const;
	// A positive p_maxsplit gives at most p_maxsplit + 1 pieces, the last holding the rest.
	Vector<String> split(const String &p_splitter, bool p_allow_empty = true, int p_maxsplit = 0) const;
	// The same from the right; the pieces still read left to right.
	Vector<String> rsplit(const String &p_splitter, bool p_allow_empty = true, int p_maxsplit = 0) const;
	// Words separated by blanks (codes 32 and below).
	Vector<String> split_spaces() const;
	String field_at(const String &p_splitter, int p_slice) const;
	String field_at_char(CharType p_splitter, int p_slice) const;
	int count_fields(const String &p_splitter) const;
	String strip_edges(bool p_left = true, bool p_right = true) const;
	String to_lower() const;
	String camel_to_snake_case(bool p_lowercase = true) const;
	String capitalize() const;
	String pad_decimals(int p_digits) const;
	String pad_zeros(int p_digits) const;
	// A byte count with a binary unit: 1024 is "1024 B", 1025 "1.00 KiB"; digits are cut,
	// not rounded. The unit names go through the translation of the engine's own texts.
	static String humanize_size(uint64_t p_size);
	String c_escape() const;
	// The C escapes \a \b \f \n \r \t \v \' \" \? and \\ resolved, one pass per kind
	// over the whole text in that order.
	String c_unescape() const;
	String xml_escape(bool p_escape_quotes = false) const;
	String validate_node_name() const;
	// MD5 of the UTF-8 bytes, 16 bytes in digest order.
	Vector<uint8_t> md5_buffer() const;

	// ==== Paths, URLs and addresses (core/ustring_paths.cpp) ====
	// Pure text operations: the file system is never consulted.

	bool is_abs_path() const;
	bool is_rel_path() const;
	// A file of the resource tree, not a sub-resource inside one.
	bool is_resource_tree_path() const;
	String plus_file(const String &p_file) const;
	String get_base_dir() const;
	String get_file() const;
	String get_basename() const;
	String get_extension() const;
	// Resolves "." and "..", folds doubled separators, turns "\\" into "/"; ".." never
	// climbs above the root.
	String simplify_path() const;
	// The relative path from this directory to p_path, ending in "/"; p_path itself when
	// the two share no root.
	String path_to(const String &p_path) const;
	String relative_path_to_file(const String &p_path) const;
	// scheme://user@host:port/path; ERR_INVALID_PARAMETER for an empty host, several ":"
	// outside brackets, or a port outside 1..65535.
	Error parse_url(String &r_scheme, String &r_host, int &r_port, String &r_path) const;
	bool is_valid_ip_address() const;
	// Decodes %XX escapes (either case of hex digits) to bytes, keeps every other
	// character, and reads the bytes as UTF-8 (the empty string when they are not).
	String http_unescape() const;

	// ==== Formatting with values (core/ustring_format.cpp) ====

	// printf-style formatting of this text with p_values: "%%", "s", "c", "d", "o", "x",
	// "X" and "f", the flags "+", "-" and "0", a width, a precision after ".", and "*"
	// taking either from the next value. On a mismatch *r_error stays true and the result
	// is the error's text instead of the formatted one.
	String sprintf(const Array &p_values, bool *r_error) const;
	// Fills named or numbered placeholders ("{name}", "{0}"; p_placeholder with "_" where
	// the key goes) from an Array or a Dictionary. The text is scanned once: text that a
	// placeholder is replaced with is never searched for placeholders again.
	String format(const Variant &p_values, const String &p_placeholder = "{_}") const;
};

// The form in which the text notation of values writes reals: "0" for either zero, else
// String::num_general.
String real_text_for_notation(double p_value);

String operator+(const char *p_cstr, const String &p_str);
bool operator==(const char *p_cstr, const String &p_str);
// The natural order of names ignoring case: leading dots first, digit runs by numeric
// value; -1, 0 or 1.
int natural_nocase_compare(const String &p_this, const String &p_to);
bool operator!=(const char *p_cstr, const String &p_str);

#endif // ZARVO_USTRING_H
