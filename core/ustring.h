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

public:
	String() {}
	String(const String &p_from) { _cowdata._ref(p_from._cowdata); }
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
	String &operator=(const char *p_cstr);
	// p_dest := p_source; the result is a further share of p_dest (a chained assignment).
	static String assign_and_copy(String &p_dest, const String &p_source);

	String &operator+=(const String &p_str);
	String &operator+=(const char *p_cstr);
	String &operator+=(CharType p_char);
	String operator+(const String &p_str) const;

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
	// Decodes UTF-8 into a new string (empty on failure).
	static String utf8(const char *p_utf8, int p_len = -1);
	// UTF-8 encoding; negative characters (bytes widened from 8-bit text) are dropped.
	ByteString utf8() const;
	// The low byte of each character.
	ByteString ascii() const;
	// Decodes %XX escapes (upper-case hex digits) and then the result as UTF-8.
	String http_unescape() const;

	~String() {}
};

String operator+(const char *p_cstr, const String &p_str);
bool operator==(const char *p_cstr, const String &p_str);
bool operator!=(const char *p_cstr, const String &p_str);

#endif // ZARVO_USTRING_H
