#include "core/io/json.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/array.h"
#include "core/array_elements.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/local_vector.h"
#include "core/pool_arrays.h"
#include "core/sort_array.h"
#include "core/variant_payload.h"

const char *JSON::tk_name[TOKEN_MAX] = {
	"'{'",
	"'}'",
	"'['",
	"']'",
	"identifier",
	"string",
	"number",
	"':'",
	"','",
	"EOF",
};

namespace {

// Elements are written before they are read: no need to clear them first.
typedef LocalArray<CharType, uint32_t, true> CharBuffer;

_FORCE_INLINE_ bool is_digit(CharType c) {
	return c >= '0' && c <= '9';
}

_FORCE_INLINE_ bool is_ascii_letter(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

_FORCE_INLINE_ int hex_digit_value(CharType c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	if (c >= 'A' && c <= 'F') {
		return c - 'A' + 10;
	}
	return -1;
}


// The extent of a number in the engine's decimal form: an optional "-", digits with at
// most one ".", and an exponent only when digits follow its "e" and sign. r_integral
// tells whether it is digits alone (after the sign).
int scan_number(const CharType *p_chars, int p_from, bool &r_integral) {
	int i = p_from;
	if (p_chars[i] == '-') {
		i++;
	}
	int digits = 0;
	bool point = false;
	while (true) {
		const CharType c = p_chars[i];
		if (is_digit(c)) {
			digits++;
		} else if (c == '.' && !point) {
			point = true;
		} else {
			break;
		}
		i++;
	}
	if (digits == 0) {
		return p_from;
	}
	r_integral = !point;
	if (p_chars[i] == 'e' || p_chars[i] == 'E') {
		int j = i + 1;
		if (p_chars[j] == '+' || p_chars[j] == '-') {
			j++;
		}
		if (is_digit(p_chars[j])) {
			while (is_digit(p_chars[j])) {
				j++;
			}
			i = j;
			r_integral = false;
		}
	}
	return i;
}

// Converted with correct rounding, so that every double the writer prints reads back as
// itself and a strict document reads as any conforming reader would read it.
double number_value(const CharType *p_chars, int p_from, int p_to, bool p_integral) {
	// Up to 15 digits without a point or exponent: the integer is below 2^53, so the
	// double holding it is the correctly rounded reading.
	const bool negative_text = p_chars[p_from] == '-';
	if (p_integral && p_to - p_from - (negative_text ? 1 : 0) <= 15) {
		uint64_t v = 0;
		for (int i = p_from + (negative_text ? 1 : 0); i < p_to; i++) {
			v = v * 10 + uint64_t(p_chars[i] - '0');
		}
		const double value = double(v);
		return negative_text ? -value : value;
	}
	char small[64];
	LocalArray<char> large;
	const int len = p_to - p_from;
	char *text = small;
	if (len >= int(sizeof(small))) {
		large.resize(uint32_t(len + 1));
		text = large.ptr();
	}
	int n = 0;
	for (int i = p_from; i < p_to; i++) {
		text[n++] = char(p_chars[i]);
	}
	const char *begin = text;
	const char *end = text + n;
	const bool negative = *begin == '-';
	if (negative) {
		begin++;
	}
	double value = 0.0;
	const std::from_chars_result res = std::from_chars(begin, end, value);
	if (res.ec == std::errc::result_out_of_range) {
		// Too large gives infinity and too small zero, as strtod rounds them.
		const char *e = begin;
		while (e < end && *e != 'e' && *e != 'E') {
			e++;
		}
		bool tiny = false;
		if (e < end) {
			tiny = e[1] == '-';
		}
		// A mantissa of only zeros is zero whatever its exponent; from_chars does not
		// call that out of range, so what lands here with a positive exponent is huge.
		value = tiny ? 0.0 : HUGE_VAL;
	}
	return negative ? -value : value;
}

// Whether two runs of p_len (at least 1) characters are equal, in word compares: the
// first and last words may overlap, so that no branch depends on the exact length and
// nothing past either run is read.
_FORCE_INLINE_ bool same_chars(const CharType *p_a, const CharType *p_b, int p_len) {
	static_assert(sizeof(CharType) == 4, "two characters a 64-bit word");
	auto same2 = [](const CharType *p_x, const CharType *p_y) {
		uint64_t x;
		uint64_t y;
		memcpy(&x, p_x, sizeof(x));
		memcpy(&y, p_y, sizeof(y));
		return x == y;
	};
	auto same4 = [](const CharType *p_x, const CharType *p_y) {
		uint64_t x[2];
		uint64_t y[2];
		memcpy(x, p_x, sizeof(x));
		memcpy(y, p_y, sizeof(y));
		return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
	};
	if (p_len >= 4) {
		for (int i = 0; i + 4 < p_len; i += 4) {
			if (!same4(p_a + i, p_b + i)) {
				return false;
			}
		}
		return same4(p_a + p_len - 4, p_b + p_len - 4);
	}
	if (p_len >= 2) {
		return same2(p_a, p_b) & same2(p_a + p_len - 2, p_b + p_len - 2);
	}
	return p_a[0] == p_b[0];
}

// The cache's slot for the text, or null when the text is not cached (no cache, empty,
// or too long); p_hash is the text's String::hash.
const JSON::TextCache::Slot *cached_text(JSON::TextCache *p_texts, const CharType *p_chars, int p_len, uint32_t p_hash) {
	if (!p_texts || p_len == 0 || p_len > JSON::TextCache::MAX_LENGTH) {
		return nullptr;
	}
	// Two slots a text may sit in: two texts that often come back (a key and a value of
	// every request) and share a pair both stay. The stored hash and length tell most
	// other texts apart, the comparison below the rest.
	static_assert(JSON::TextCache::SLOTS == 64, "the pair is taken from the hash's top 6 bits");
	JSON::TextCache::Slot *pair = p_texts->slots + (((p_hash * 0x9E3779B1u) >> 26) & ~1u);
	for (int way = 0; way < 2; way++) {
		JSON::TextCache::Slot &slot = pair[way];
		if (slot.hash == p_hash && slot.length == p_len) {
			// Short texts: compared in line rather than through a call.
			if (same_chars(VariantPayload<Variant::STRING>::get(slot.text).ptr(), p_chars, p_len)) {
				return &slot;
			}
		}
	}
	// The newer text goes first; the one it displaces takes the place of the older.
	pair[1] = pair[0];
	pair[0].text = String(p_chars, p_len);
	pair[0].hash = p_hash;
	pair[0].length = p_len;
	return &pair[0];
}

// The elements from p_base on become the array's, in one block of their final size, and
// leave the stack.
void take_elements(Array &r_array, LocalArray<Variant> &p_stack, uint32_t p_base) {
	const uint32_t count = p_stack.size() - p_base;
	if (count == 0) {
		return;
	}
	r_array.resize(int(count));
	Variant *to = ArrayElements::writable(r_array, 0);
	Variant *from = p_stack.ptr() + p_base;
	for (uint32_t i = 0; i < count; i++) {
		switch (from[i].get_type()) {
			case Variant::NIL:
			case Variant::BOOL:
			case Variant::REAL:
				// As wide as they were written: a number just stored in parts is not
				// read back in one piece.
				VariantWrite::copy_number(to[i], from[i]);
				break;
			default:
				VariantWrite::move_value(to[i], from[i]);
				break;
		}
	}
	p_stack.resize(p_base);
}

// A text or number token's value stored at once: most members and elements hold one,
// and they need none of read_value's checks. False for any other token.
_FORCE_INLINE_ bool store_scalar(Variant &r_value, JSON::Token &r_token) {
	if (r_token.type == JSON::TOKEN_STRING) {
		if (r_token.shared) {
			// In line: the place is nearly always a new, null one.
			VariantWrite::string_value(r_value, VariantPayload<Variant::STRING>::get(*r_token.shared));
		} else {
			// The token is read afresh before its value is looked at again.
			VariantWrite::move_value(r_value, r_token.value);
		}
		return true;
	}
	if (r_token.type == JSON::TOKEN_NUMBER) {
		VariantWrite::inline_value(r_value, Variant::REAL, VariantPayload<Variant::REAL>::get(r_token.value));
		return true;
	}
	return false;
}

Error token_error(String &r_err_str, const char *p_text) {
	r_err_str = p_text;
	return ERR_PARSE_ERROR;
}

} // namespace

Error JSON::_get_token(const CharType *p_chars, int &r_index, int p_len, Token &r_token, int &r_line, String &r_err_str) {
	if (p_len <= 0) {
		return ERR_PARSE_ERROR;
	}
	// The position and line live in locals while the token is scanned: the caller's ints
	// could be the text's own characters as far as the compiler knows, so every store to
	// them would force the characters to be read again.
	int index = r_index;
	int line = r_line;
	const Error err = scan_token(p_chars, index, r_token, line, r_err_str);
	r_index = index;
	r_line = line;
	return err;
}

_FORCE_INLINE_ Error JSON::scan_token(const CharType *p_chars, int &r_index, Token &r_token, int &r_line, String &r_err_str) {
	r_token.shared = nullptr;
	while (true) {
		const CharType c = p_chars[r_index];
		switch (c) {
			case '\n':
				r_line++;
				r_index++;
				continue;
			case 0:
				r_token.type = TOKEN_EOF;
				return OK;
			case '{':
				r_token.type = TOKEN_BRACE_OPEN;
				r_index++;
				return OK;
			case '}':
				r_token.type = TOKEN_BRACE_CLOSE;
				r_index++;
				return OK;
			case '[':
				r_token.type = TOKEN_BRACKET_OPEN;
				r_index++;
				return OK;
			case ']':
				r_token.type = TOKEN_BRACKET_CLOSE;
				r_index++;
				return OK;
			case ':':
				r_token.type = TOKEN_COLON;
				r_index++;
				return OK;
			case ',':
				r_token.type = TOKEN_COMMA;
				r_index++;
				return OK;
			case '"': {
				r_index++;
				// Most strings hold no escape: they become a String in one copy.
				{
					int end = r_index;
					int lines = 0;
					// String::hash, worked out on the way: the cache and a dictionary
					// taking the text as a key both need it.
					uint32_t hash = 5381;
					CharType ch;
					while ((ch = p_chars[end]) != '"' && ch != '\\' && ch != 0) {
						lines += ch == '\n';
						hash = (hash << 5) + hash + uint32_t(ch);
						end++;
					}
					if (ch == '"') {
						r_token.type = TOKEN_STRING;
						if (const TextCache::Slot *slot = cached_text(r_token.texts, p_chars + r_index, end - r_index, hash)) {
							r_token.shared = &slot->text;
							r_token.shared_hash = hash;
						} else {
							r_token.value = end > r_index ? String(p_chars + r_index, end - r_index) : String();
						}
						r_line += lines;
						r_index = end + 1;
						return OK;
					}
				}
				CharBuffer str;
				str.reserve(64);
				// A high surrogate written as an escape, waiting for its low half.
				int pending_high = -1;
				while (true) {
					CharType ch = p_chars[r_index];
					if (ch == 0) {
						return token_error(r_err_str, "Unterminated String");
					}
					if (ch == '"') {
						r_index++;
						break;
					}
					if (ch == '\\') {
						r_index++;
						const CharType next = p_chars[r_index];
						if (next == 0) {
							return token_error(r_err_str, "Unterminated String");
						}
						CharType res = next;
						switch (next) {
							case 'b':
								res = 8;
								break;
							case 't':
								res = 9;
								break;
							case 'n':
								res = 10;
								break;
							case 'f':
								res = 12;
								break;
							case 'r':
								res = 13;
								break;
							case 'u': {
								res = 0;
								for (int j = 0; j < 4; j++) {
									const CharType h = p_chars[r_index + 1];
									if (h == 0) {
										return token_error(r_err_str, "Unterminated String");
									}
									const int v = hex_digit_value(h);
									if (v < 0) {
										return token_error(r_err_str, "Malformed hex constant in string");
									}
									res = (res << 4) | v;
									r_index++;
								}
								if (res >= 0xDC00 && res <= 0xDFFF && pending_high >= 0 && str.size() && int(str[str.size() - 1]) == pending_high) {
									// The second half of a pair: the two make one character.
									str[str.size() - 1] = 0x10000 + ((pending_high - 0xD800) << 10) + (res - 0xDC00);
									pending_high = -1;
									r_index++;
									continue;
								}
							} break;
							default:
								break;
						}
						pending_high = (next == 'u' && res >= 0xD800 && res <= 0xDBFF) ? int(res) : -1;
						str.push_back(res);
						r_index++;
						continue;
					}
					if (ch == '\n') {
						r_line++;
					}
					pending_high = -1;
					str.push_back(ch);
					r_index++;
				}
				r_token.type = TOKEN_STRING;
				// A "\u0000" ends the text there, as engine strings end at a 0.
				r_token.value = str.size() ? String(str.ptr(), int(str.size())) : String();
				return OK;
			}
			default: {
				if (c > 0 && c <= 32) {
					r_index++;
					continue;
				}
				if (c == '-' || is_digit(c)) {
					bool integral = false;
					const int end = scan_number(p_chars, r_index, integral);
					if (end == r_index) {
						return token_error(r_err_str, "Unexpected character.");
					}
					r_token.type = TOKEN_NUMBER;
					VariantWrite::inline_value(r_token.value, Variant::REAL, number_value(p_chars, r_index, end, integral));
					r_index = end;
					return OK;
				}
				if (is_ascii_letter(c)) {
					const int from = r_index;
					while (is_ascii_letter(p_chars[r_index])) {
						r_index++;
					}
					r_token.type = TOKEN_IDENTIFIER;
					r_token.value = String(p_chars + from, r_index - from);
					return OK;
				}
				return token_error(r_err_str, "Unexpected character.");
			}
		}
	}
}

Error JSON::read_value(Variant &r_value, Token &r_token, const CharType *p_chars, int &r_index, int p_len, int &r_line,
		String &r_err_str, int p_depth) {
	if (r_token.type == TOKEN_BRACE_OPEN || r_token.type == TOKEN_BRACKET_OPEN) {
		if (p_depth >= MAX_DEPTH) {
			r_err_str = vformat("Nesting deeper than %d levels", MAX_DEPTH);
			return ERR_PARSE_ERROR;
		}
	}
	switch (r_token.type) {
		case TOKEN_BRACE_OPEN: {
			Dictionary d;
			bool need_comma = false;
			while (r_index < p_len) {
				Error err = _get_token(p_chars, r_index, p_len, r_token, r_line, r_err_str);
				if (err != OK) {
					return err;
				}
				if (r_token.type == TOKEN_BRACE_CLOSE) {
					r_value = d;
					return OK;
				}
				if (need_comma) {
					if (r_token.type != TOKEN_COMMA) {
						r_err_str = "Expected '}' or ','";
						return ERR_PARSE_ERROR;
					}
					need_comma = false;
					continue;
				}
				if (r_token.type != TOKEN_STRING) {
					r_err_str = "Expected key";
					return ERR_PARSE_ERROR;
				}
				// The value is read straight into its entry; a failed read drops the whole
				// dictionary, so an entry left empty is never seen.
				Variant &slot = r_token.shared ? d.entries()->get_or_insert_text(*r_token.shared, r_token.shared_hash) : d[r_token.value];
				// The colon nearly always follows the key at once; anything else goes
				// through the scanner, with its reports.
				if (p_chars[r_index] == ':') {
					r_index++;
				} else {
					err = _get_token(p_chars, r_index, p_len, r_token, r_line, r_err_str);
					if (err != OK) {
						return err;
					}
					if (r_token.type != TOKEN_COLON) {
						r_err_str = "Expected ':'";
						return ERR_PARSE_ERROR;
					}
				}
				if (r_index >= p_len) {
					r_err_str = "Expected '}'";
					return ERR_PARSE_ERROR;
				}
				err = _get_token(p_chars, r_index, p_len, r_token, r_line, r_err_str);
				if (err != OK) {
					return err;
				}
				err = store_scalar(slot, r_token) ? OK : read_value(slot, r_token, p_chars, r_index, p_len, r_line, r_err_str, p_depth + 1);
				if (err != OK) {
					return err;
				}
				// Likewise the comma after the value.
				if (p_chars[r_index] == ',') {
					r_index++;
					continue;
				}
				need_comma = true;
			}
			r_err_str = "Expected '}'";
			return ERR_PARSE_ERROR;
		}
		case TOKEN_BRACKET_OPEN: {
			// Without the parse's element stack (a caller driving the reader itself), the
			// array grows element by element.
			LocalArray<Variant> *stack = r_token.texts ? &r_token.texts->elements : nullptr;
			const uint32_t base = stack ? stack->size() : 0;
			Array a;
			bool need_comma = false;
			while (r_index < p_len) {
				Error err = _get_token(p_chars, r_index, p_len, r_token, r_line, r_err_str);
				if (err != OK) {
					return err;
				}
				if (r_token.type == TOKEN_BRACKET_CLOSE) {
					if (stack) {
						take_elements(a, *stack, base);
					}
					r_value = a;
					return OK;
				}
				if (need_comma) {
					if (r_token.type != TOKEN_COMMA) {
						r_err_str = "Expected ','";
						return ERR_PARSE_ERROR;
					}
					need_comma = false;
					continue;
				}
				if (stack) {
					stack->push_back(Variant());
					if (r_token.type == TOKEN_BRACKET_OPEN || r_token.type == TOKEN_BRACE_OPEN) {
						// Read aside first: the elements of nested arrays may move the stack.
						Variant element;
						err = read_value(element, r_token, p_chars, r_index, p_len, r_line, r_err_str, p_depth + 1);
						VariantWrite::move_value((*stack)[stack->size() - 1], element);
					} else {
						Variant &element = (*stack)[stack->size() - 1];
						err = store_scalar(element, r_token) ? OK : read_value(element, r_token, p_chars, r_index, p_len, r_line, r_err_str, p_depth + 1);
					}
					if (err != OK) {
						return err;
					}
				} else {
					// Read straight into the new element, as for dictionary entries.
					a.push_back(Variant());
					Variant &element = a[a.size() - 1];
					err = store_scalar(element, r_token) ? OK : read_value(element, r_token, p_chars, r_index, p_len, r_line, r_err_str, p_depth + 1);
					if (err != OK) {
						return err;
					}
				}
				if (p_chars[r_index] == ',') {
					r_index++;
					continue;
				}
				need_comma = true;
			}
			r_err_str = "Expected ']'";
			return ERR_PARSE_ERROR;
		}
		case TOKEN_IDENTIFIER: {
			const String &id = VariantPayload<Variant::STRING>::get(r_token.value);
			if (id == "true") {
				VariantWrite::inline_value(r_value, Variant::BOOL, true);
			} else if (id == "false") {
				VariantWrite::inline_value(r_value, Variant::BOOL, false);
			} else if (id == "null") {
				r_value = Variant();
			} else {
				r_err_str = "Expected 'true','false' or 'null', got '" + id + "'.";
				return ERR_PARSE_ERROR;
			}
			return OK;
		}
		case TOKEN_STRING:
		case TOKEN_NUMBER:
			store_scalar(r_value, r_token);
			return OK;
		default:
			r_err_str = "Expected value, got " + String(tk_name[r_token.type]) + ".";
			return ERR_PARSE_ERROR;
	}
}

Error JSON::parse_text(const String &p_text, Variant &r_value, String &r_err_str, int &r_err_line) {
	const CharType *chars = p_text.ptr();
	const int len = p_text.length();
	// The scanner reads the terminating 0 as the end; an empty String has no buffer.
	static const CharType empty_text[1] = { 0 };
	if (!chars) {
		chars = empty_text;
	}
	int index = 0;
	r_err_line = 0;
	r_err_str = String();
	TextCache texts;
	Token token;
	token.texts = &texts;
	Error err = _get_token(chars, index, len, token, r_err_line, r_err_str);
	if (err != OK) {
		return err;
	}
	err = read_value(r_value, token, chars, index, len, r_err_line, r_err_str);
	if (err == OK && index < len) {
		err = _get_token(chars, index, len, token, r_err_line, r_err_str);
		if (err != OK || token.type != TOKEN_EOF) {
			r_err_str = "Expected 'EOF'";
			r_value = Variant();
			return ERR_PARSE_ERROR;
		}
	}
	return err;
}

// ==== Writer ====

namespace {

struct EntryRef {
	const Variant *key;
	const Variant *value;

	// The values' order; two texts, the usual keys, compare as texts, which is what that
	// order does for them.
	struct KeyOrder {
		_FORCE_INLINE_ bool operator()(const EntryRef &p_a, const EntryRef &p_b) const {
			if (p_a.key->get_type() == Variant::STRING && p_b.key->get_type() == Variant::STRING) {
				return VariantPayload<Variant::STRING>::get(*p_a.key) < VariantPayload<Variant::STRING>::get(*p_b.key);
			}
			return *p_a.key < *p_b.key;
		}
	};
};

struct Writer {
	// The text is built in place in the String that is returned: its block grows (see
	// grow) and is cut to the length once at the end.
	String out;
	CharType *w = nullptr;
	int len = 0;
	int capacity = 0;
	const CharType *indent = nullptr;
	int indent_len = 0;
	bool sort_keys = false;
	LocalArray<EntryRef, uint32_t, true> sorted;

	void grow(int p_more) {
		int wanted = capacity ? capacity : 64;
		while (wanted - len < p_more) {
			// Small texts grow in fewer, larger steps (each one a copy and a new block);
			// large ones by doubling, so that the room left over stays at most their size.
			wanted *= wanted < (1 << 16) ? 4 : 2;
		}
		out.resize(wanted);
		w = out.ptrw();
		capacity = wanted;
	}

	_FORCE_INLINE_ void put(CharType p_c) {
		if (unlikely(len == capacity)) {
			grow(1);
		}
		w[len++] = p_c;
	}

	// ASCII text: room is made once, and the characters are widened in a loop of locals
	// (a store through w could be the writer's own fields as far as the compiler knows).
	void put_ascii(const char *p_text, int p_len) {
		if (unlikely(capacity - len < p_len)) {
			grow(p_len);
		}
		CharType *to = w + len;
		for (int i = 0; i < p_len; i++) {
			to[i] = CharType(uint8_t(p_text[i]));
		}
		len += p_len;
	}

	_FORCE_INLINE_ void put(const char *p_text) { put_ascii(p_text, int(strlen(p_text))); }

	void put(const CharType *p_chars, int p_len) {
		if (p_len <= 0) {
			return;
		}
		if (unlikely(capacity - len < p_len)) {
			grow(p_len);
		}
		memcpy(w + len, p_chars, sizeof(CharType) * size_t(p_len));
		len += p_len;
	}

	String finish() {
		if (len == 0) {
			return String();
		}
		put(CharType(0));
		out.resize(len);
		return out;
	}

	void put(const String &p_text) { put(p_text.ptr(), p_text.length()); }

	void line_end() {
		if (indent_len) {
			put('\n');
		}
	}

	void indentation(int p_level) {
		for (int l = 0; l < p_level; l++) {
			for (int i = 0; i < indent_len; i++) {
				put(indent[i]);
			}
		}
	}

	void quoted(const String &p_text) {
		static const char *hex = "0123456789abcdef";
		const CharType *chars = p_text.ptr();
		const int len = p_text.length();
		int first_escape = 0;
		while (first_escape < len && chars[first_escape] >= 32 && chars[first_escape] != '"' && chars[first_escape] != '\\') {
			first_escape++;
		}
		if (first_escape == len) {
			// Nothing to escape, the usual case: the quotes and the text in one go.
			if (unlikely(capacity - this->len < len + 2)) {
				grow(len + 2);
			}
			CharType *to = w + this->len;
			to[0] = '"';
			if (len) {
				memcpy(to + 1, chars, sizeof(CharType) * size_t(len));
			}
			to[len + 1] = '"';
			this->len += len + 2;
			return;
		}
		put('"');
		int plain_from = 0;
		for (int i = first_escape; i < len; i++) {
			const CharType c = chars[i];
			if (c >= 32 && c != '"' && c != '\\') {
				continue;
			}
			// Runs without anything to escape are copied whole.
			put(chars + plain_from, i - plain_from);
			plain_from = i + 1;
			switch (c) {
				case '\\':
					put("\\\\");
					break;
				case '"':
					put("\\\"");
					break;
				case 8:
					put("\\b");
					break;
				case 12:
					put("\\f");
					break;
				case 10:
					put("\\n");
					break;
				case 13:
					put("\\r");
					break;
				case 9:
					put("\\t");
					break;
				default:
					// JSON has no "\v" and allows no raw control character.
					if (c >= 0 && c < 32) {
						put("\\u00");
						put(CharType(hex[(c >> 4) & 0xF]));
						put(CharType(hex[c & 0xF]));
					} else {
						put(c);
					}
					break;
			}
		}
		put(chars + plain_from, len - plain_from);
		put('"');
	}

	// A value as a quoted text: a text as it is, anything else by its display text.
	void text(const Variant &p_value) {
		if (p_value.get_type() == Variant::STRING) {
			quoted(VariantPayload<Variant::STRING>::get(p_value));
		} else {
			quoted(String(p_value));
		}
	}

	void real(double p_value) {
		if (!std::isfinite(p_value)) {
			WARN_PRINT("JSON has no form for NaN or infinity: written as null.");
			put("null");
			return;
		}
		char buffer[64];
		std::to_chars_result res;
		// Integral values below 2^53 print as integers, as they read back exactly; "-0"
		// keeps the sign of a negative zero.
		if (p_value == 0.0 && std::signbit(p_value)) {
			put("-0");
			return;
		}
		if (p_value == std::floor(p_value) && std::fabs(p_value) < 9007199254740992.0) {
			res = std::to_chars(buffer, buffer + sizeof(buffer), int64_t(p_value));
		} else {
			res = std::to_chars(buffer, buffer + sizeof(buffer), p_value);
		}
		put_ascii(buffer, int(res.ptr - buffer));
	}

	bool enter(int p_level) {
		if (p_level >= JSON::MAX_DEPTH) {
			ERR_PRINT(vformat("JSON nesting deeper than %d levels (or a container that holds itself): written as null.", JSON::MAX_DEPTH));
			put("null");
			return false;
		}
		return true;
	}

	template <class T>
	void pool(const Variant &p_value, int p_level) {
		const PoolVector<T> arr = p_value;
		typename PoolVector<T>::Read r = arr.read();
		const int n = arr.size();
		put('[');
		line_end();
		for (int i = 0; i < n; i++) {
			if (i > 0) {
				put(',');
				line_end();
			}
			indentation(p_level + 1);
			value(Variant(r[i]), p_level + 1);
		}
		line_end();
		indentation(p_level);
		put(']');
	}

	void value(const Variant &p_value, int p_level) {
		switch (p_value.get_type()) {
			case Variant::NIL:
				put("null");
				return;
			case Variant::BOOL:
				put(bool(p_value) ? "true" : "false");
				return;
			case Variant::INT: {
				char buffer[32];
				const std::to_chars_result res = std::to_chars(buffer, buffer + sizeof(buffer), int64_t(p_value));
				put_ascii(buffer, int(res.ptr - buffer));
				return;
			}
			case Variant::REAL:
				real(double(p_value));
				return;
			case Variant::POOL_INT_ARRAY:
				if (enter(p_level)) {
					pool<int>(p_value, p_level);
				}
				return;
			case Variant::POOL_REAL_ARRAY:
				if (enter(p_level)) {
					pool<real_t>(p_value, p_level);
				}
				return;
			case Variant::POOL_STRING_ARRAY:
				if (enter(p_level)) {
					pool<String>(p_value, p_level);
				}
				return;
			case Variant::ARRAY: {
				if (!enter(p_level)) {
					return;
				}
				const Array &a = VariantPayload<Variant::ARRAY>::get(p_value);
				const int n = ArrayElements::size(a);
				put('[');
				line_end();
				for (int i = 0; i < n; i++) {
					if (i > 0) {
						put(',');
						line_end();
					}
					indentation(p_level + 1);
					value(ArrayElements::get(a, i), p_level + 1);
				}
				line_end();
				indentation(p_level);
				put(']');
				return;
			}
			case Variant::DICTIONARY: {
				if (!enter(p_level)) {
					return;
				}
				const Dictionary &d = VariantPayload<Variant::DICTIONARY>::get(p_value);
				put('{');
				line_end();
				bool first = true;
				auto entry = [&](const Variant &p_key, const Variant &p_entry_value) {
					if (!first) {
						put(',');
						line_end();
					}
					first = false;
					indentation(p_level + 1);
					text(p_key);
					put(indent_len ? ": " : ":");
					value(p_entry_value, p_level + 1);
				};
				if (sort_keys) {
					// The entries stay where they are while the writer reads them: only
					// their addresses are sorted, by key, as a sorted key list would be.
					// They go on the writer's stack, above those of the dictionaries being
					// written around this one, and are read by position: the nested ones
					// may move the stack.
					const uint32_t base = sorted.size();
					uint32_t end = base;
					if (const VariantOrderedTable *table = d.entries()) {
						sorted.resize(base + uint32_t(table->size()));
						// Field by field: a pair built aside would be read back whole from
						// two stores still on their way.
						EntryRef *refs = sorted.ptr();
						table->for_each([&](const VariantOrderedTable::Entry &p_entry) {
							refs[end].key = &p_entry.key;
							refs[end].value = &p_entry.value;
							end++;
						});
					}
					IntroSorter<EntryRef, EntryRef::KeyOrder> sorter;
					sorter.sort(sorted.ptr() + base, int(end - base));
					for (uint32_t i = base; i < end; i++) {
						const Variant *key = sorted[i].key;
						const Variant *entry_value = sorted[i].value;
						entry(*key, *entry_value);
					}
					sorted.resize(base);
				} else if (const VariantOrderedTable *table = d.entries()) {
					table->for_each([&](const VariantOrderedTable::Entry &p_entry) { entry(p_entry.key, p_entry.value); });
				}
				line_end();
				indentation(p_level);
				put('}');
				return;
			}
			default:
				text(p_value);
				return;
		}
	}
};

} // namespace

String JSON::write_value(const Variant &p_value, const String &p_indent, int p_level, bool p_sort_keys) {
	Writer writer;
	writer.indent = p_indent.ptr();
	writer.indent_len = p_indent.length();
	writer.sort_keys = p_sort_keys;
	writer.value(p_value, p_level);
	return writer.finish();
}
