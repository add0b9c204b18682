// The built-in methods of String that escape and unescape text, take paths apart,
// validate and convert text, and compute digests.

#include "core/variant_call.h"

#include "core/crypto/crypto_core.h"
#include "core/pool_arrays.h"
#include "core/variant_payload.h"

namespace {

// The wrappers below read their text through this reference. The payload type is fixed at compile
// time and p_self's own type is not tested here, so p_self must already hold a String.
_FORCE_INLINE_ const String &string_of(Variant &p_self) {
	return VariantPayload<Variant::STRING>::get(p_self);
}

// Gives 0 to 15 for a digit in either case ('f' is 'f' - 'a' + 10 = 15) and -1 for any other
// character. Callers test for a negative result, so 0 must stay reserved for the digit '0'.
_FORCE_INLINE_ int hex_value(CharType p_char) {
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
}

// Tells whether p_what stands at position p_at. The length is checked before each character is
// read, so a p_at close to the end gives false instead of reading past the text.
bool starts_at(const String &p_text, int p_at, const char *p_what) {
	for (int i = 0; p_what[i]; i++) {
		// Going through uint8_t keeps a char above 127 from turning negative where char is signed,
		// which would never match the character in the text.
		if (p_at + i >= p_text.length() || p_text[p_at + i] != CharType(uint8_t(p_what[i]))) {
			return false;
		}
	}
	return true;
}

// The five named entities and numeric references: "&#" followed by decimal digits, or
// "&#x" followed by hexadecimal ones, up to ";". Anything else stays as written.
String xml_unescape(const String &p_text) {
	String result;
	const int length = p_text.length();
	int i = 0;
	while (i < length) {
		const CharType c = p_text[i];
		if (c != '&') {
			result += c;
			i++;
			continue;
		}
		if (starts_at(p_text, i, "&#")) {
			const bool hex = i + 2 < length && (p_text[i + 2] == 'x' || p_text[i + 2] == 'X');
			// Start at the first digit, past "&#" or "&#x". For "&#x41;" the loop then makes 4,
			// then 4 * 16 + 1 = 65, and "A" is appended.
			int j = i + (hex ? 3 : 2);
			uint32_t value = 0;
			int digits = 0;
			bool valid = true;
			for (; j < length && p_text[j] != ';'; j++) {
				const int digit = hex ? hex_value(p_text[j]) : (p_text[j] >= '0' && p_text[j] <= '9' ? p_text[j] - '0' : -1);
				// The range is tested before multiplying, so value is at most 0x10FFFF when it
				// grows and the product cannot overflow 32 bits, however many digits follow.
				if (digit < 0 || value > 0x10FFFF) {
					valid = false;
					break;
				}
				value = value * (hex ? 16 : 10) + uint32_t(digit);
				digits++;
			}
			// A reference counts only with at least one digit and a closing ";", which is what j <
			// length shows. The range is tested once more because the loop does not check the
			// value after its last digit: "&#1114112;" passes the loop with 111411 before the
			// final 2, and is refused here as one above 0x10FFFF.
			if (valid && digits > 0 && j < length && value <= 0x10FFFF) {
				result += CharType(value);
				i = j + 1;
				continue;
			}
		} else if (starts_at(p_text, i, "&lt;")) {
			result += '<';
			i += 4;
			continue;
		} else if (starts_at(p_text, i, "&gt;")) {
			result += '>';
			i += 4;
			continue;
		} else if (starts_at(p_text, i, "&amp;")) {
			// Going on after the whole entity means its "&" is not read again: "&amp;lt;" becomes
			// "&lt;" and not "<".
			result += '&';
			i += 5;
			continue;
		} else if (starts_at(p_text, i, "&apos;")) {
			result += '\'';
			i += 6;
			continue;
		} else if (starts_at(p_text, i, "&quot;")) {
			result += '"';
			i += 6;
			continue;
		}
		// Reached by an "&" that starts nothing known and by a refused numeric reference. Only the
		// "&" is consumed, so the characters after it are read as ordinary text and "&foo;" comes
		// out unchanged.
		result += '&';
		i++;
	}
	return result;
}

// URL escaping of the UTF-8 bytes; unreserved characters stay.
String percent_escape(const String &p_text, bool p_upper) {
	const char *digits = p_upper ? "0123456789ABCDEF" : "0123456789abcdef";
	// Escaping works on bytes, so a character outside ASCII gives several escapes: "é" is the
	// bytes C3 A9 and becomes "%C3%A9", or "%c3%a9" without p_upper. A space becomes "%20", not
	// "+".
	const ByteString bytes = p_text.utf8();
	String result;
	const int length = bytes.length();
	const char *data = bytes.get_data();
	for (int i = 0; i < length; i++) {
		// The byte must be unsigned: from 0x80 up, a signed char would shift to a negative value
		// and index outside the digit table.
		const uint8_t b = uint8_t(data[i]);
		if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
				b == '_' || b == '~') {
			result += CharType(b);
		} else {
			result += '%';
			result += CharType(digits[b >> 4]);
			result += CharType(digits[b & 0xF]);
		}
	}
	return result;
}

// Collects raw bytes first and decodes them as UTF-8 once at the end, because one character can be
// spread over several escapes. In "%C3%A9" neither byte means anything alone; together they are
// "é".
String percent_decode(const String &p_text) {
	const ByteString bytes = p_text.utf8();
	const int length = bytes.length();
	const char *data = bytes.get_data();
	ByteString decoded;
	for (int i = 0; i < length; i++) {
		const char c = data[i];
		// Two more bytes must follow the "%". One nearer the end, as in "100%", takes the other
		// branch and is kept.
		if (c == '%' && i + 2 < length) {
			const int high = hex_value(CharType(uint8_t(data[i + 1])));
			const int low = hex_value(CharType(uint8_t(data[i + 2])));
			if (high >= 0 && low >= 0) {
				// "%41" gives 4 * 16 + 1 = 65, the byte for "A". Two more bytes are skipped here
				// and the loop's own i++ passes the third.
				decoded += char(high * 16 + low);
				i += 2;
			}
			// Otherwise the "%" is dropped and the next byte read as it is.
		} else {
			decoded += c;
		}
	}
	String result;
	result.parse_utf8(decoded.get_data(), decoded.length());
	return result;
}

// One scan from left to right, so an escaped backslash is never read again as the start
// of another escape ("\\n" stays a backslash followed by "n").
String c_unescape(const String &p_text) {
	String result;
	const int length = p_text.length();
	for (int i = 0; i < length; i++) {
		const CharType c = p_text[i];
		// A backslash as the last character has nothing to escape and is kept. The test also
		// guards the read of p_text[i + 1] below.
		if (c != '\\' || i + 1 >= length) {
			result += c;
			continue;
		}
		CharType unescaped;
		switch (p_text[i + 1]) {
			case 'a':
				unescaped = '\a';
				break;
			case 'b':
				unescaped = '\b';
				break;
			case 'f':
				unescaped = '\f';
				break;
			case 'n':
				unescaped = '\n';
				break;
			case 'r':
				unescaped = '\r';
				break;
			case 't':
				unescaped = '\t';
				break;
			case 'v':
				unescaped = '\v';
				break;
			case '\'':
				unescaped = '\'';
				break;
			case '"':
				unescaped = '"';
				break;
			case '?':
				unescaped = '?';
				break;
			case '\\':
				unescaped = '\\';
				break;
			default:
				// An unknown escape keeps its backslash. The continue belongs to the for loop, so
				// it skips the append below, where unescaped would have no value, and the next
				// round copies the following character: "\q" stays "\q".
				result += c;
				continue;
		}
		result += unescaped;
		i++;
	}
	return result;
}

// Valid JSON: the escapes JSON knows, and every other control character as \u00XX.
String json_escape(const String &p_text) {
	static const char hex[] = "0123456789abcdef";
	String result;
	const int length = p_text.length();
	for (int i = 0; i < length; i++) {
		const CharType c = p_text[i];
		switch (c) {
			case '\\':
				result += "\\\\";
				break;
			case '"':
				result += "\\\"";
				break;
			case '\b':
				result += "\\b";
				break;
			case '\f':
				result += "\\f";
				break;
			case '\n':
				result += "\\n";
				break;
			case '\r':
				result += "\\r";
				break;
			case '\t':
				result += "\\t";
				break;
			default:
				if (c >= 0 && c < 0x20) {
					result += "\\u00";
					result += CharType(hex[c >> 4]);
					result += CharType(hex[c & 0xF]);
				} else {
					result += c;
				}
		}
	}
	return result;
}

// A single pass with flags for what has been seen. It takes an optional sign, digits with at most
// one period, and an exponent marked by a lowercase "e". "5", "-1.5", ".5", "1." and "2e-3" pass;
// an empty text, a lone sign and a lone "." do not.
bool is_valid_float(const String &p_text) {
	const int length = p_text.length();
	if (length == 0) {
		return false;
	}
	int from = 0;
	if (p_text[0] == '+' || p_text[0] == '-') {
		from++;
	}
	if (from == length) {
		return false;
	}
	bool exponent = false;
	bool period = false;
	// Records the sign of the exponent only. The sign of the number was already passed over
	// through from.
	bool sign = false;
	bool exponent_values = false;
	bool numbers = false;
	for (int i = from; i < length; i++) {
		const CharType c = p_text[i];
		if (c >= '0' && c <= '9') {
			if (exponent) {
				exponent_values = true;
			} else {
				numbers = true;
			}
		} else if (c == 'e') {
			// An exponent needs a digit before it and may come once, so "e5", ".e5" and "1e2e3"
			// are refused.
			if (!numbers || exponent) {
				return false;
			}
			exponent = true;
		} else if (c == '.') {
			if (exponent || period) {
				return false;
			}
			period = true;
		} else if (c == '+' || c == '-') {
			// A sign inside the text is allowed only right after the "e": "1-2" has no exponent
			// yet, "1e+-5" has a second sign and "1e5-3" already has exponent digits.
			if (!exponent || sign || exponent_values) {
				return false;
			}
			sign = true;
		} else {
			return false;
		}
	}
	return numbers;
}

// 6 or 8 hexadecimal digits after an optional "#". The short forms the colour reader
// also takes are not counted as valid here.
bool is_valid_html_color(const String &p_text) {
	// Only one "#" is passed over. In "##12345" the second one counts among the six digits and
	// then fails the hexadecimal test.
	const int from = (p_text.length() > 0 && p_text[0] == '#') ? 1 : 0;
	const int digits = p_text.length() - from;
	if (digits != 6 && digits != 8) {
		return false;
	}
	for (int i = from; i < p_text.length(); i++) {
		if (hex_value(p_text[i]) < 0) {
			return false;
		}
	}
	return true;
}

// Refuses text that strip_edges would change, text with nothing left after stripping, and text
// with one of the forbidden characters anywhere. Nothing is corrected; the caller only learns
// whether the name can be used as it stands.
bool is_valid_filename(const String &p_text) {
	const String stripped = p_text.strip_edges();
	if (p_text != stripped || stripped.empty()) {
		return false;
	}
	static const char forbidden[] = { ':', '/', '\\', '?', '*', '"', '|', '%', '<', '>' };
	const int length = p_text.length();
	for (int i = 0; i < length; i++) {
		for (char f : forbidden) {
			if (p_text[i] == CharType(f)) {
				return false;
			}
		}
	}
	return true;
}

// Copies p_count bytes into a new array. A count of zero or less returns before p_bytes is
// touched, and a failed write access gives an empty array instead of one with unset contents.
PoolByteArray bytes_from(const uint8_t *p_bytes, int p_count) {
	PoolByteArray bytes;
	if (p_count <= 0 || bytes.resize(p_count) != OK) {
		return bytes;
	}
	PoolByteArray::Write w = bytes.write();
	if (!w.ptr()) {
		return PoolByteArray();
	}
	memcpy(w.ptr(), p_bytes, size_t(p_count));
	return bytes;
}

// Two lowercase digits a byte, high half first, with leading zeros kept: 0x0A becomes "0a". The
// text is therefore always twice as long as the input, 32 characters for MD5 and 64 for SHA-256.
String hex_text(const unsigned char *p_bytes, int p_count) {
	static const char digits[] = "0123456789abcdef";
	String text;
	for (int i = 0; i < p_count; i++) {
		text += CharType(digits[p_bytes[i] >> 4]);
		text += CharType(digits[p_bytes[i] & 0xF]);
	}
	return text;
}

// Selects the algorithm in digest() and, with it, how many bytes of the hash buffer are filled.
enum Digest {
	DIGEST_MD5,
	DIGEST_SHA1,
	DIGEST_SHA256,
};

// The digest of the text's UTF-8 bytes; its size in bytes is returned.
int digest(const String &p_text, Digest p_kind, unsigned char r_hash[32]) {
	// r_hash is sized for the longest digest. MD5 fills 16 bytes and SHA-1 fills 20, leaving the
	// rest unwritten, so callers must read no further than the returned size. Empty text is still
	// digested.
	const ByteString bytes = p_text.utf8();
	const uint8_t *data = reinterpret_cast<const uint8_t *>(bytes.get_data());
	const size_t length = size_t(bytes.length());
	switch (p_kind) {
		case DIGEST_MD5: {
			CryptoCore::MD5Context ctx;
			ctx.start();
			if (length > 0) {
				ctx.update(data, length);
			}
			ctx.finish(r_hash);
			return 16;
		}
		case DIGEST_SHA1: {
			CryptoCore::SHA1Context ctx;
			ctx.start();
			if (length > 0) {
				ctx.update(data, length);
			}
			ctx.finish(r_hash);
			return 20;
		}
		case DIGEST_SHA256:
		default:
			CryptoCore::sha256(data, int(length), r_hash);
			return 32;
	}
}

} // namespace

// Defines the wrapper _call_String_<name> for one method. The expression is pasted into the body,
// so it can use text and p_args by name; p_args is cast to void because most expressions leave it
// unused.
#define ZV_STRING_METHOD(m_name, m_expr)                                                      \
	static void _call_String_##m_name(Variant &r_ret, Variant &p_self, const Variant **p_args) { \
		(void)p_args;                                                                         \
		const String &text = string_of(p_self);                                               \
		r_ret = m_expr;                                                                       \
	}

// http_escape and percent_encode share percent_escape and differ only in the case of the
// hexadecimal digits. Entries starting with "text." go to String's own method, the others to the
// helpers above.
ZV_STRING_METHOD(xml_escape, text.xml_escape(false))
ZV_STRING_METHOD(xml_unescape, xml_unescape(text))
ZV_STRING_METHOD(http_escape, percent_escape(text, true))
ZV_STRING_METHOD(http_unescape, text.http_unescape())
ZV_STRING_METHOD(c_escape, text.c_escape())
ZV_STRING_METHOD(c_unescape, c_unescape(text))
ZV_STRING_METHOD(json_escape, json_escape(text))
ZV_STRING_METHOD(percent_encode, percent_escape(text, false))
ZV_STRING_METHOD(percent_decode, percent_decode(text))
ZV_STRING_METHOD(get_extension, text.get_extension())
ZV_STRING_METHOD(get_basename, text.get_basename())
ZV_STRING_METHOD(plus_file, text.plus_file(*p_args[0]))
ZV_STRING_METHOD(get_base_dir, text.get_base_dir())
ZV_STRING_METHOD(get_file, text.get_file())
ZV_STRING_METHOD(is_abs_path, text.is_abs_path())
ZV_STRING_METHOD(is_rel_path, text.is_rel_path())
ZV_STRING_METHOD(validate_node_name, text.validate_node_name())
ZV_STRING_METHOD(is_valid_identifier, text.is_valid_identifier())
ZV_STRING_METHOD(is_valid_integer, text.is_valid_integer())
ZV_STRING_METHOD(is_valid_float, is_valid_float(text))
ZV_STRING_METHOD(is_valid_hex_number, text.is_valid_hex_number(p_args[0]->truth_value()))
ZV_STRING_METHOD(is_valid_html_color, is_valid_html_color(text))
ZV_STRING_METHOD(is_valid_ip_address, text.is_valid_ip_address())
ZV_STRING_METHOD(is_valid_filename, is_valid_filename(text))
ZV_STRING_METHOD(to_int, text.to_int())
// The full double: rounding to 32 bits would make "16777217" read as 16777216.
ZV_STRING_METHOD(to_float, text.to_double())
ZV_STRING_METHOD(hex_to_int, text.hex_to_int(true))

#undef ZV_STRING_METHOD

static void _call_String_to_ascii(Variant &r_ret, Variant &p_self, const Variant **) {
	const String &text = string_of(p_self);
	const int length = text.length();
	PoolByteArray bytes;
	// The write access lives only inside this block, so it has ended before the array is handed to
	// r_ret. Empty text gives an empty array.
	if (length > 0 && bytes.resize(length) == OK) {
		PoolByteArray::Write w = bytes.write();
		for (int i = 0; w.ptr() && i < length; i++) {
			// One byte a character, keeping the low eight bits: "A" is 0x41, but U+0141 also
			// becomes 0x41. Text outside Latin-1 needs to_utf8 to survive.
			w[i] = uint8_t(text[i]);
		}
	}
	r_ret = bytes;
}

static void _call_String_to_utf8(Variant &r_ret, Variant &p_self, const Variant **) {
	const ByteString utf8 = string_of(p_self).utf8();
	r_ret = bytes_from(reinterpret_cast<const uint8_t *>(utf8.get_data()), utf8.length());
}

static void _call_String_to_wchar(Variant &r_ret, Variant &p_self, const Variant **) {
	const String &text = string_of(p_self);
	// The characters as they lie in memory, without a terminator. The size of CharType and the
	// byte order are the platform's, so two characters give 8 bytes where CharType has 4 and 4
	// bytes where it has 2.
	r_ret = bytes_from(reinterpret_cast<const uint8_t *>(text.c_str()), text.length() * int(sizeof(CharType)));
}

// Makes a pair of wrappers for one algorithm: _text gives the digest as hexadecimal text, _buffer
// as raw bytes. The buffer starts unset, and only the first size bytes are passed on.
#define ZV_DIGEST_METHODS(m_name, m_kind)                                                        \
	static void _call_String_##m_name##_text(Variant &r_ret, Variant &p_self, const Variant **) {   \
		unsigned char hash[32];                                                                  \
		const int size = digest(string_of(p_self), m_kind, hash);                                \
		r_ret = hex_text(hash, size);                                                            \
	}                                                                                            \
	static void _call_String_##m_name##_buffer(Variant &r_ret, Variant &p_self, const Variant **) { \
		unsigned char hash[32];                                                                  \
		const int size = digest(string_of(p_self), m_kind, hash);                                \
		r_ret = bytes_from(hash, size);                                                          \
	}

ZV_DIGEST_METHODS(md5, DIGEST_MD5)
ZV_DIGEST_METHODS(sha1, DIGEST_SHA1)
ZV_DIGEST_METHODS(sha256, DIGEST_SHA256)

#undef ZV_DIGEST_METHODS

void register_string_text_methods() {
	const Variant::Type S = Variant::STRING;
	const Variant::Type INT = Variant::INT;
	const Variant::Type BOOL = Variant::BOOL;
	const Variant::Type BYTES = Variant::POOL_BYTE_ARRAY;
	const Vector<Variant> none;

	// One method without arguments. The declared return type is written by hand, so it has to
	// agree with what the wrapper assigns to r_ret.
	struct Row {
		const char *name;
		BuiltinMethodFunc func;
		Variant::Type returns;
	};
	const Row rows[] = {
		{ "xml_escape", _call_String_xml_escape, S },
		{ "xml_unescape", _call_String_xml_unescape, S },
		{ "http_escape", _call_String_http_escape, S },
		{ "http_unescape", _call_String_http_unescape, S },
		{ "c_escape", _call_String_c_escape, S },
		{ "c_unescape", _call_String_c_unescape, S },
		{ "json_escape", _call_String_json_escape, S },
		{ "percent_encode", _call_String_percent_encode, S },
		{ "percent_decode", _call_String_percent_decode, S },
		{ "get_extension", _call_String_get_extension, S },
		{ "get_basename", _call_String_get_basename, S },
		{ "get_base_dir", _call_String_get_base_dir, S },
		{ "get_file", _call_String_get_file, S },
		{ "is_abs_path", _call_String_is_abs_path, BOOL },
		{ "is_rel_path", _call_String_is_rel_path, BOOL },
		{ "validate_node_name", _call_String_validate_node_name, S },
		{ "is_valid_identifier", _call_String_is_valid_identifier, BOOL },
		{ "is_valid_integer", _call_String_is_valid_integer, BOOL },
		{ "is_valid_float", _call_String_is_valid_float, BOOL },
		{ "is_valid_html_color", _call_String_is_valid_html_color, BOOL },
		{ "is_valid_ip_address", _call_String_is_valid_ip_address, BOOL },
		{ "is_valid_filename", _call_String_is_valid_filename, BOOL },
		{ "to_int", _call_String_to_int, INT },
		{ "to_float", _call_String_to_float, Variant::REAL },
		{ "hex_to_int", _call_String_hex_to_int, INT },
		{ "to_ascii", _call_String_to_ascii, BYTES },
		{ "to_utf8", _call_String_to_utf8, BYTES },
		{ "to_wchar", _call_String_to_wchar, BYTES },
		{ "md5_text", _call_String_md5_text, S },
		{ "sha1_text", _call_String_sha1_text, S },
		{ "sha256_text", _call_String_sha256_text, S },
		{ "md5_buffer", _call_String_md5_buffer, BYTES },
		{ "sha1_buffer", _call_String_sha1_buffer, BYTES },
		{ "sha256_buffer", _call_String_sha256_buffer, BYTES },
	};
	// Every row is registered with the same empty defaults and no argument description, so a
	// method that takes an argument cannot go in the table.
	for (const Row &row : rows) {
		add_builtin_method(true, S, row.returns, true, row.name, row.func, none);
	}
	// These two take an argument and are registered on their own. The wrapper for
	// is_valid_hex_number reads p_args[0] without a check and relies on the default, false, being
	// supplied when with_prefix is left out.
	add_builtin_method(true, S, S, true, "plus_file", _call_String_plus_file, none, BuiltinArg("file", S));
	add_builtin_method(true, S, BOOL, true, "is_valid_hex_number", _call_String_is_valid_hex_number,
			make_variant_vector(false), BuiltinArg("with_prefix", BOOL));
}
