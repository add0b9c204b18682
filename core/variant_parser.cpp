#include "core/variant_parser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>


#include "core/array.h"
#include "core/class_db.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/list.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/saturating_int.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/object.h"
#include "core/object_class_gate.h"
#include "core/os/file_access.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/pool_vector.h"
#include "core/resource.h"

// ==== Streams ====

CharType VariantParser::StreamFile::get_char() {
	return f->get_8();
}

bool VariantParser::StreamFile::is_eof() const {
	return f->eof_reached();
}

CharType VariantParser::StreamString::get_char() {
	const int len = s.length();
	if (pos > len) {
		return 0;
	}
	if (pos == len) {
		// One read at the end returns 0 and moves past it, so is_eof becomes true.
		pos++;
		return 0;
	}
	return s[pos++];
}

// ==== Tokenizer ====

const char *VariantParser::tk_name[TOKEN_MAX] = {
	"'{'",
	"'}'",
	"'['",
	"']'",
	"'('",
	"')'",
	"identifier",
	"string",
	"number",
	"color",
	"':'",
	"','",
	"'.'",
	"'='",
	"EOF",
	"ERROR",
};

static constexpr _FORCE_INLINE_ bool is_ascii_digit(CharType p_c) {
	return p_c >= '0' && p_c <= '9';
}

static constexpr _FORCE_INLINE_ bool is_ascii_letter(CharType p_c) {
	return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z');
}

static constexpr _FORCE_INLINE_ bool is_identifier_char(CharType p_c) {
	return is_ascii_letter(p_c) || is_ascii_digit(p_c) || p_c == '_';
}

// The byte classes of the scanner's bulk steps, one load a byte instead of a chain of
// compares: 1 for the bytes of a name, and in the string table 1 for a byte a plain run
// of a quoted string takes as it is, 2 for a newline it takes and counts.
struct ByteClasses {
	uint8_t identifier[256] = {};
	uint8_t string_run[256] = {};

	constexpr ByteClasses() {
		for (int b = 0; b < 256; b++) {
			identifier[b] = is_identifier_char(CharType(b)) ? 1 : 0;
			string_run[b] = (b == '"' || b == '\\' || b == 0 || b >= 0x80) ? 0 : (b == '\n' ? 2 : 1);
		}
	}
};
static constexpr ByteClasses byte_classes;

static _FORCE_INLINE_ bool is_identifier_byte(uint8_t p_byte) {
	return byte_classes.identifier[p_byte] != 0;
}

static _FORCE_INLINE_ bool is_hex_digit(CharType p_c) {
	return is_ascii_digit(p_c) || (p_c >= 'a' && p_c <= 'f') || (p_c >= 'A' && p_c <= 'F');
}

static _FORCE_INLINE_ int hex_value(CharType p_c) {
	if (is_ascii_digit(p_c)) {
		return p_c - '0';
	}
	if (p_c >= 'a' && p_c <= 'f') {
		return p_c - 'a' + 10;
	}
	return p_c - 'A' + 10;
}

namespace {

// Gathers the text of a token or key. Short texts stay in the inline array and allocate
// nothing; longer ones move to a heap String grown by powers of two, so that a text of n
// characters costs O(log n) allocations instead of one per character.
class TokenText {
	static constexpr int INLINE_SIZE = 64;

	CharType inline_chars[INLINE_SIZE];
	String heap;
	int len = 0;
	bool on_heap = false;

	// Room for p_count more characters and a terminator; false when it cannot be had.
	bool _reserve(int p_count) {
		const int needed = len + p_count + 1;
		if (!on_heap && needed <= INLINE_SIZE) {
			return true;
		}
		if (heap.size() < needed) {
			if (heap.resize(int(next_power_of_2(uint32_t(needed)))) != OK) {
				return false;
			}
			if (!on_heap) {
				memcpy(heap.ptrw(), inline_chars, sizeof(CharType) * len);
				on_heap = true;
			}
		}
		return true;
	}
	CharType *_chars_w() { return on_heap ? heap.ptrw() : inline_chars; }

public:
	void append(CharType p_c) {
		if (!on_heap && len + 2 <= INLINE_SIZE) {
			inline_chars[len++] = p_c;
			inline_chars[len] = 0;
			return;
		}
		if (!_reserve(1)) {
			return;
		}
		CharType *dst = heap.ptrw();
		dst[len++] = p_c;
		dst[len] = 0;
	}
	// Bytes widened one character each, as 8-bit text that is ASCII or kept raw.
	void append_bytes(const uint8_t *p_bytes, int p_count) {
		if (p_count <= 0 || !_reserve(p_count)) {
			return;
		}
		CharType *dst = _chars_w() + len;
		int i = 0;
		for (; i < p_count; i++) {
			dst[i] = CharType(p_bytes[i]);
		}
		len += p_count;
		dst[p_count] = 0;
	}
	void append(const CharType *p_chars, int p_count) {
		if (p_count <= 0 || !_reserve(p_count)) {
			return;
		}
		CharType *dst = _chars_w() + len;
		memcpy(dst, p_chars, sizeof(CharType) * p_count);
		len += p_count;
		dst[p_count] = 0;
	}
	void clear() {
		len = 0;
		_chars_w()[0] = 0;
	}

	int length() const { return len; }
	bool empty() const { return len == 0; }
	const CharType *chars() const { return on_heap ? heap.ptr() : inline_chars; }
	String to_string() const { return String(chars(), len); }
	bool equals(const char *p_text) const {
		const CharType *c = chars();
		int i = 0;
		for (; p_text[i]; i++) {
			if (i >= len || c[i] != CharType((unsigned char)p_text[i])) {
				return false;
			}
		}
		return i == len;
	}

	TokenText() { inline_chars[0] = 0; }
	TokenText(const TokenText &) = delete;
	TokenText &operator=(const TokenText &) = delete;
};

// The raw bytes of a quoted string from a UTF-8 stream, gathered up to the next escape or
// the closing quote. Remembers whether any byte is outside ASCII: a run that is all ASCII
// decodes to its own bytes and skips the decoder.
class Utf8Run {
	static constexpr int INLINE_SIZE = 256;

	uint8_t inline_bytes[INLINE_SIZE];
	Vector<uint8_t> heap;
	int len = 0;
	bool non_ascii = false;

public:
	void append(uint8_t p_byte) {
		non_ascii |= p_byte >= 0x80;
		if (len < INLINE_SIZE) {
			inline_bytes[len++] = p_byte;
			return;
		}
		if (len == INLINE_SIZE) {
			heap.clear();
			for (int i = 0; i < INLINE_SIZE; i++) {
				heap.push_back(inline_bytes[i]);
			}
		}
		heap.push_back(p_byte);
		len++;
	}

	// Appends the run to r_text and empties it. Bytes that are not valid UTF-8 are kept
	// one character per byte, after the decoder's report. As for the decoder, a 0 byte
	// ends the text it decodes; kept bytes drop their 0s, as a String append does.
	void flush(TokenText &r_text) {
		if (len == 0) {
			return;
		}
		const uint8_t *bytes = len > INLINE_SIZE ? heap.ptr() : inline_bytes;
		if (!non_ascii) {
			int end = 0;
			while (end < len && bytes[end] != 0) {
				end++;
			}
			r_text.append_bytes(bytes, end);
		} else {
			String decoded;
			if (!decoded.parse_utf8(reinterpret_cast<const char *>(bytes), len)) {
				r_text.append(decoded.ptr(), decoded.length());
			} else {
				for (int i = 0; i < len; i++) {
					if (bytes[i] != 0) {
						r_text.append(CharType(bytes[i]));
					}
				}
			}
		}
		len = 0;
		non_ascii = false;
	}

	bool empty() const { return len == 0; }

	Utf8Run() = default;
	Utf8Run(const Utf8Run &) = delete;
	Utf8Run &operator=(const Utf8Run &) = delete;
};

} // namespace

// The end of a run of plain ASCII string bytes (none of '"', '\\', 0 or bytes from 0x80)
// starting at p_pos, adding the run's line breaks to r_newlines.
static _FORCE_INLINE_ const uint8_t *skip_string_run(const uint8_t *p_pos, const uint8_t *p_end, int &r_newlines) {
	const uint8_t *p = p_pos;
	uint8_t kind;
	while (p != p_end && (kind = byte_classes.string_run[*p]) != 0) {
		r_newlines += kind >> 1;
		p++;
	}
	return p;
}

// Appends the rest of a name, as far as the stream's window holds it, in one step.
static _FORCE_INLINE_ void take_name_bytes(VariantParser::Stream *p_stream, TokenText &r_text) {
	const uint8_t *start = p_stream->window_pos;
	const uint8_t *p = start;
	while (p != p_stream->window_end && is_identifier_byte(*p)) {
		p++;
	}
	r_text.append_bytes(start, int(p - start));
	p_stream->window_pos = p;
}

// Short texts compare in line: a library call costs more than the compare.
static _FORCE_INLINE_ bool same_chars(const CharType *p_a, const CharType *p_b, int p_len) {
	int i = 0;
	for (; i < p_len; i++) {
		if (p_a[i] != p_b[i]) {
			return false;
		}
	}
	return true;
}

// Texts longer than this are seldom repeated and are not kept.
static constexpr int MAX_KEPT_LENGTH = 48;

// The same compare against ASCII bytes, eight at a time where there are eight.
static _FORCE_INLINE_ bool same_chars(const CharType *p_a, const uint8_t *p_b, int p_len) {
	int i = 0;
	for (; i < p_len; i++) {
		if (p_a[i] != CharType(p_b[i])) {
			return false;
		}
	}
	return true;
}

// The kept String equal to the p_len (1 to MAX_KEPT_LENGTH) characters or ASCII bytes at
// p_chars, made and kept first when there is none.
template <class C>
static const String &recent_chars(VariantParser::Stream *p_stream, const C *p_chars, int p_len) {
	// A few characters pick the slot: cheap, and enough to keep a file's names apart.
	uint32_t hash = uint32_t(p_len);
	hash = hash * 31u + uint32_t(p_chars[0]);
	hash = hash * 31u + uint32_t(p_chars[p_len / 2]);
	hash = hash * 31u + uint32_t(p_chars[p_len - 1]);
	hash = hash * 31u + uint32_t(p_chars[p_len > 1 ? p_len - 2 : 0]);
	String *pair = p_stream->recent_table[(hash ^ (hash >> 5)) & p_stream->recent_mask];
	for (int way = 0; way < 2; way++) {
		const String &kept = pair[way];
		if (kept.length() != p_len) {
			continue;
		}
		if (same_chars(kept.ptr(), p_chars, p_len)) {
			if (way == 1) {
				// Found again: it moves first, where it outlives the next new text.
				const String found = kept;
				pair[1] = pair[0];
				pair[0] = found;
			}
			return pair[0];
		}
	}
	pair[1] = pair[0];
	CharType wide[MAX_KEPT_LENGTH];
	for (int i = 0; i < p_len; i++) {
		wide[i] = CharType(p_chars[i]);
	}
	pair[0] = String(wide, p_len);
	return pair[0];
}

// The String of a token's text, shared with an equal one the stream met lately when there
// is one. A longer text is built in r_scratch. The reference lasts until the next call.
static const String &recent_text(VariantParser::Stream *p_stream, const TokenText &p_text, String &r_scratch) {
	const int len = p_text.length();
	if (len == 0 || len > MAX_KEPT_LENGTH) {
		r_scratch = p_text.to_string();
		return r_scratch;
	}
	return recent_chars(p_stream, p_text.chars(), len);
}

// Reads the text of a real. The conversion is correctly rounded, so that every real the
// writer prints reads back as exactly the same value. Out of the double range the
// engine's own reader gives its usual result (infinity or 0, with its report for a
// huge exponent).
static double text_to_real(const TokenText &p_text) {
	const int len = p_text.length();
	const CharType *chars = p_text.chars();
	char buffer[128];
	if (len < int(sizeof(buffer))) {
		for (int i = 0; i < len; i++) {
			buffer[i] = char(chars[i]); // The scanner gathers only ASCII here.
		}
		double value = 0.0;
		const std::from_chars_result res = std::from_chars(buffer, buffer + len, value);
		if (res.ec == std::errc()) {
			return value;
		}
	}
	return String::to_double(chars);
}

// The most digits a plain real may have for exact_plain_real.
static constexpr int MAX_EXACT_REAL_DIGITS = 15;

// The real written as p_digits (at most MAX_EXACT_REAL_DIGITS of them, read as one integer)
// with p_fraction_digits of them after the point. The integer (below 2^53) and the power
// of ten are exact doubles, so one division rounds once: the correctly rounded value, the
// same bits the general conversion gives.
static _FORCE_INLINE_ double exact_plain_real(uint64_t p_digits, int p_fraction_digits, bool p_negative) {
	static constexpr double powers_of_ten[MAX_EXACT_REAL_DIGITS + 1] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
		1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
	const double magnitude = double(p_digits) / powers_of_ten[p_fraction_digits];
	return p_negative ? -magnitude : magnitude;
}

// A number that lies whole in the stream's window, in the plain forms a file mostly holds
// ("12", "-3", "0.5", "-2.25"), read without gathering it character by character: c, its
// first character, is already taken. The value and what the stream holds afterwards are
// exactly those of the character-by-character read below; any other form, or a number
// that reaches the end of the window, is left to that read (false, nothing taken).
static _FORCE_INLINE_ bool take_plain_number(VariantParser::Stream *p_stream, CharType p_first, Variant &r_value) {
	// Characters looked at after the first: an integer of up to 18 digits cannot overflow.
	static constexpr int MAX_CHARS = 17;
	const uint8_t *p = p_stream->window_pos;
	const uint8_t *const end = p_stream->window_end;
	const uint8_t *const limit = end - p > MAX_CHARS ? p + MAX_CHARS : end;
	uint64_t value = 0;
	if (p_first != '-') {
		value = uint64_t(p_first - '0');
	} else if (p == limit || !is_ascii_digit(*p)) {
		return false; // "-inf", "-nan", "-." and a lone sign.
	}
	// The digits from p on, into value; false when they reach the limit or an exponent.
	const auto take_digits = [&p, limit, &value]() {
		while (p != limit && is_ascii_digit(*p)) {
			value = value * 10 + uint64_t(*p - '0');
			p++;
		}
		return p != limit && *p != 'e';
	};
	const uint8_t *const digits = p;
	if (!take_digits()) {
		return false;
	}
	if (*p != '.') {
		p_stream->saved = *p;
		p_stream->window_pos = p + 1;
		r_value = p_first == '-' ? -int64_t(value) : int64_t(value);
		return true;
	}
	p++;
	const uint8_t *const fraction = p;
	if (!take_digits()) {
		return false;
	}
	const int fraction_digits = int(p - fraction);
	const int all_digits = int(fraction - digits) - 1 + fraction_digits + (p_first != '-');
	if (all_digits <= MAX_EXACT_REAL_DIGITS) {
		p_stream->saved = *p;
		p_stream->window_pos = p + 1;
		r_value = exact_plain_real(value, fraction_digits, p_first == '-');
		return true;
	}
	char text[MAX_CHARS + 2];
	text[0] = char(p_first);
	const int len = int(p - digits) + 1;
	memcpy(text + 1, digits, size_t(len - 1));
	double real = 0.0;
	if (std::from_chars(text, text + len, real).ec != std::errc()) {
		return false;
	}
	p_stream->saved = *p;
	p_stream->window_pos = p + 1;
	r_value = real;
	return true;
}

// The blanks (control characters and spaces) from p_pos within the window, adding their
// line breaks to r_newlines.
static _FORCE_INLINE_ const uint8_t *skip_window_blanks(const uint8_t *p_pos, const uint8_t *p_end, int &r_newlines) {
	while (p_pos != p_end && *p_pos != 0 && *p_pos <= 32) {
		r_newlines += *p_pos == '\n';
		p_pos++;
	}
	return p_pos;
}

// "name =" as a tag field or a line starts, when it lies whole in the window: the blanks,
// the name and the "=" are taken exactly as the scanner's three tokens would take them,
// and r_name, r_name_length give the name's bytes. False, with nothing taken, for
// anything else.
static _FORCE_INLINE_ bool take_field_name(VariantParser::Stream *p_stream, const uint8_t *&r_name, int &r_name_length,
		int &r_line) {
	int newlines = 0;
	const CharType saved = p_stream->saved;
	if (saved != 0) {
		if (saved > 32) {
			return false;
		}
		newlines += saved == '\n';
	}
	const uint8_t *const end = p_stream->window_end;
	const uint8_t *p = skip_window_blanks(p_stream->window_pos, end, newlines);
	if (p == end || !(is_ascii_letter(*p) || *p == '_')) {
		return false;
	}
	const uint8_t *const name = p;
	while (p != end && is_identifier_byte(*p)) {
		p++;
	}
	const uint8_t *const name_end = p;
	p = skip_window_blanks(p, end, newlines);
	if (p == end || *p != '=') {
		return false;
	}
	r_name = name;
	r_name_length = int(name_end - name);
	p_stream->saved = 0;
	p_stream->window_pos = p + 1;
	r_line += newlines;
	return true;
}

// take_field_name with the name into r_name.
static _FORCE_INLINE_ bool take_field_name(VariantParser::Stream *p_stream, TokenText &r_name, int &r_line) {
	const uint8_t *name;
	int length;
	if (!take_field_name(p_stream, name, length, r_line)) {
		return false;
	}
	r_name.clear();
	r_name.append_bytes(name, length);
	return true;
}

// A quoted string of plain ASCII (no escape) after blanks, lying whole in the window: what
// the scanner's string token takes, taken in one step, and its text as recent_text gives
// it (r_scratch is room for a long one). Nullptr, with nothing taken, for anything else.
static _FORCE_INLINE_ const String *take_plain_string(VariantParser::Stream *p_stream, TokenText &r_scratch_text,
		String &r_scratch, int &r_line) {
	if (p_stream->saved != 0) {
		return nullptr;
	}
	int newlines = 0;
	const uint8_t *const end = p_stream->window_end;
	const uint8_t *p = skip_window_blanks(p_stream->window_pos, end, newlines);
	if (p == end || *p != '"') {
		return nullptr;
	}
	const uint8_t *const start = ++p;
	p = skip_string_run(p, end, newlines);
	if (p == end || *p != '"') {
		return nullptr;
	}
	p_stream->window_pos = p + 1;
	r_line += newlines;
	const int len = int(p - start);
	if (len > 0 && len <= MAX_KEPT_LENGTH) {
		return &recent_chars(p_stream, start, len);
	}
	r_scratch_text.clear();
	r_scratch_text.append_bytes(start, len);
	return &recent_text(p_stream, r_scratch_text, r_scratch);
}

// A plain number or quoted string after blanks in the window, as the value the scanner's
// token would give; r_scratch is spare room for a string's text. False, with nothing
// taken, for anything else.
static _FORCE_INLINE_ bool take_plain_value(VariantParser::Stream *p_stream, Variant &r_value, int &r_line,
		TokenText &r_scratch) {
	if (p_stream->saved != 0) {
		return false;
	}
	int newlines = 0;
	const uint8_t *const start = p_stream->window_pos;
	const uint8_t *p = skip_window_blanks(start, p_stream->window_end, newlines);
	if (p == p_stream->window_end) {
		return false;
	}
	if (*p == '-' || is_ascii_digit(*p)) {
		p_stream->window_pos = p + 1;
		if (take_plain_number(p_stream, *p, r_value)) {
			r_line += newlines;
			return true;
		}
		p_stream->window_pos = start;
		return false;
	}
	if (*p == '"') {
		String scratch;
		const String *text = take_plain_string(p_stream, r_scratch, scratch, r_line);
		if (text) {
			r_value = *text;
			return true;
		}
	}
	return false;
}

static Error scan_error(VariantParser::Token &r_token, String &r_err_str, const char *p_text) {
	r_err_str = p_text;
	r_token.type = VariantParser::TOKEN_ERROR;
	return ERR_PARSE_ERROR;
}

// The scanner. With r_name, an identifier's text goes there and the token's value is left
// as it was: a tag's field names are looked up by their characters, with no String made.
static Error scan_token(VariantParser::Stream *p_stream, VariantParser::Token &r_token, int &r_line, String &r_err_str,
		TokenText *r_name) {
	using VP = VariantParser;
	while (true) {
		CharType c;
		if (p_stream->saved) {
			c = p_stream->saved;
			p_stream->saved = 0;
		} else {
			c = p_stream->next_char();
			if (p_stream->at_eof()) {
				r_token.type = VP::TOKEN_EOF;
				return OK;
			}
		}

		switch (c) {
			case 0: {
				r_token.type = VP::TOKEN_EOF;
				return OK;
			}
			case '\n': {
				r_line++;
				continue;
			}
			case ';': {
				while (true) {
					const CharType ch = p_stream->next_char();
					if (p_stream->at_eof()) {
						r_token.type = VP::TOKEN_EOF;
						return OK;
					}
					if (ch == '\n') {
						r_line++;
						break;
					}
				}
				continue;
			}
			case '{': {
				r_token.type = VP::TOKEN_BRACE_OPEN;
				return OK;
			}
			case '}': {
				r_token.type = VP::TOKEN_BRACE_CLOSE;
				return OK;
			}
			case '[': {
				r_token.type = VP::TOKEN_BRACKET_OPEN;
				return OK;
			}
			case ']': {
				r_token.type = VP::TOKEN_BRACKET_CLOSE;
				return OK;
			}
			case '(': {
				r_token.type = VP::TOKEN_PAREN_OPEN;
				return OK;
			}
			case ')': {
				r_token.type = VP::TOKEN_PAREN_CLOSE;
				return OK;
			}
			case ':': {
				r_token.type = VP::TOKEN_COLON;
				return OK;
			}
			case ',': {
				r_token.type = VP::TOKEN_COMMA;
				return OK;
			}
			case '.': {
				r_token.type = VP::TOKEN_PERIOD;
				return OK;
			}
			case '=': {
				r_token.type = VP::TOKEN_EQUAL;
				return OK;
			}
			case '#': {
				TokenText text;
				text.append('#');
				while (true) {
					const CharType ch = p_stream->next_char();
					if (p_stream->at_eof()) {
						// A colour that ends the input is still a colour.
						break;
					}
					if (!is_hex_digit(ch)) {
						p_stream->saved = ch;
						break;
					}
					text.append(ch);
				}
				r_token.value = Color::html(text.to_string());
				r_token.type = VP::TOKEN_COLOR;
				return OK;
			}
			case '"': {
				// From a UTF-8 stream, the raw bytes are decoded a run at a time, while
				// escapes give their character as it is, so "\u20ac" means the same from
				// a file as from a string.
				const bool utf8 = p_stream->is_utf8();
				TokenText str;
				Utf8Run bytes;
				while (true) {
					if (utf8 && bytes.empty()) {
						// A run of plain ASCII that ends at the closing quote or an escape
						// within the window is its own text: it is taken in one step.
						const uint8_t *start = p_stream->window_pos;
						const uint8_t *end = p_stream->window_end;
						const uint8_t *p = start;
						int newlines = 0;
						p = skip_string_run(p, end, newlines);
						if (p != end && (*p == '"' || *p == '\\')) {
							str.append_bytes(start, int(p - start));
							r_line += newlines;
							p_stream->window_pos = p;
						}
					}
					CharType ch = p_stream->next_char();
					if (ch == 0) {
						return scan_error(r_token, r_err_str, "Unterminated String");
					}
					if (ch == '"') {
						break;
					}
					if (ch == '\\') {
						const CharType next = p_stream->next_char();
						if (next == 0) {
							return scan_error(r_token, r_err_str, "Unterminated String");
						}
						CharType res;
						switch (next) {
							case 'b':
								res = 8;
								break;
							case 'f':
								res = 12;
								break;
							case 'n':
								res = 10;
								break;
							case 'r':
								res = 13;
								break;
							case 't':
								res = 9;
								break;
							case 'u': {
								res = 0;
								for (int j = 0; j < 4; j++) {
									const CharType h = p_stream->next_char();
									if (h == 0) {
										return scan_error(r_token, r_err_str, "Unterminated String");
									}
									if (!is_hex_digit(h)) {
										return scan_error(r_token, r_err_str, "Malformed hex constant in string");
									}
									res = (res << 4) | hex_value(h);
								}
							} break;
							default: {
								res = next;
							} break;
						}
						if (utf8) {
							bytes.flush(str);
						}
						if (res != 0) {
							// A 0 would end the text for every reader: it is dropped.
							str.append(res);
						}
						continue;
					}
					if (ch == '\n') {
						r_line++;
					}
					if (utf8) {
						bytes.append(uint8_t(ch & 0xFF));
					} else {
						str.append(ch);
					}
				}
				if (utf8) {
					bytes.flush(str);
				}
				r_token.type = VP::TOKEN_STRING;
				String scratch;
				r_token.value = recent_text(p_stream, str, scratch);
				return OK;
			}
			default: {
				if (c > 0 && c <= 32) {
					continue; // blanks and other control characters
				}
				if (c == '-' || is_ascii_digit(c)) {
					if (take_plain_number(p_stream, c, r_token.value)) {
						r_token.type = VP::TOKEN_NUMBER;
						return OK;
					}
					TokenText num;
					bool is_real = false;
					if (c == '-') {
						num.append('-');
						c = p_stream->next_char();
						if (is_ascii_letter(c) || c == '_') {
							// Only "-inf" and "-nan" have letters after the sign: the
							// writer's text for the negative infinity.
							TokenText word;
							while (is_ascii_letter(c) || is_ascii_digit(c) || c == '_') {
								word.append(c);
								c = p_stream->next_char();
							}
							p_stream->saved = c;
							if (word.equals("inf")) {
								r_token.value = -std::numeric_limits<double>::infinity();
							} else if (word.equals("nan")) {
								r_token.value = std::numeric_limits<double>::quiet_NaN();
							} else {
								return scan_error(r_token, r_err_str, "Unexpected character.");
							}
							r_token.type = VP::TOKEN_NUMBER;
							return OK;
						}
					}
					while (is_ascii_digit(c)) {
						num.append(c);
						c = p_stream->next_char();
					}
					bool exponent = false;
					if (c == '.') {
						is_real = true;
						num.append('.');
						c = p_stream->next_char();
						while (true) {
							if (is_ascii_digit(c)) {
								num.append(c);
								c = p_stream->next_char();
							} else if (c == 'e') {
								exponent = true;
								break;
							} else {
								break;
							}
						}
					} else if (c == 'e') {
						exponent = true;
					}
					if (exponent) {
						is_real = true;
						num.append('e');
						c = p_stream->next_char();
						bool has_sign = false;
						bool has_digits = false;
						while (true) {
							if (is_ascii_digit(c)) {
								num.append(c);
								has_digits = true;
								c = p_stream->next_char();
							} else if ((c == '+' || c == '-') && !has_sign && !has_digits) {
								num.append(c);
								has_sign = true;
								c = p_stream->next_char();
							} else {
								break;
							}
						}
					}
					p_stream->saved = c;
					r_token.type = VP::TOKEN_NUMBER;
					if (is_real) {
						r_token.value = text_to_real(num);
					} else {
						r_token.value = String::to_int(num.chars(), num.length());
					}
					return OK;
				}
				if (is_ascii_letter(c) || c == '_') {
					TokenText local;
					TokenText &id = r_name ? *r_name : local;
					id.clear();
					while (is_identifier_char(c)) {
						id.append(c);
						take_name_bytes(p_stream, id);
						c = p_stream->next_char();
					}
					p_stream->saved = c;
					r_token.type = VP::TOKEN_IDENTIFIER;
					if (!r_name) {
						String scratch;
						r_token.value = recent_text(p_stream, id, scratch);
					}
					return OK;
				}
				return scan_error(r_token, r_err_str, "Unexpected character.");
			}
		}
	}
}

Error VariantParser::get_token(Stream *p_stream, Token &r_token, int &r_line, String &r_err_str) {
	return scan_token(p_stream, r_token, r_line, r_err_str, nullptr);
}

// ==== Parser ====

struct VariantParser::Context {
	ResourceCallbacks *res_parser = nullptr;
	bool allow_objects = false;
	bool allow_script = false;
	int depth = 0;
};

namespace {

// Holds one more level of nesting for as long as it lives.
class NestingLevel {
	int &depth;

public:
	explicit NestingLevel(int &r_depth) :
			depth(r_depth) { depth++; }
	~NestingLevel() { depth--; }
	bool too_deep() const { return depth > VariantParser::MAX_NESTING_DEPTH; }
};

} // namespace

static Error parse_error(String &r_err_str, const String &p_text) {
	r_err_str = p_text;
	return ERR_PARSE_ERROR;
}


static int32_t number_to_int32(const Variant &p_number) {
	if (p_number.get_type() == Variant::INT) {
		return int32_t(uint32_t(uint64_t(int64_t(p_number))));
	}
	return saturating_int32(double(p_number));
}

// The text of a list of numbers: "(" then numbers separated by "," then ")". p_reals
// also takes inf, -inf and nan, which the writer uses for the reals without digits.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZARVO_DIGIT_WORDS 1
// The value of the first p_count (1 to 8) digits of p_word, read from text: their
// characters, the first at the lowest byte. They are moved to the top bytes, zeros
// before them, then joined in pairs, fours and eights.
static _FORCE_INLINE_ int64_t digits_value(uint64_t p_word, int p_count) {
	uint64_t v = (p_word ^ 0x3030303030303030ull) << (8 * (8 - p_count));
	v = ((v & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
	v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
	v = ((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
	return int64_t(v);
}

// The common element of a number list: one to seven digits right before "," or ")",
// with at least 16 bytes left. They are read eight bytes at a time, with no branch on
// their count (a list of bytes mixes one, two and three digits at random). On true,
// r_value holds them and r_pos stands on the separator; on false nothing moved.
static _FORCE_INLINE_ bool take_short_digits(const uint8_t *&r_pos, const uint8_t *p_end, int64_t &r_value) {
	if (p_end - r_pos < 16) {
		return false;
	}
	uint64_t word;
	memcpy(&word, r_pos, sizeof(word));
	const uint64_t values = word ^ 0x3030303030303030ull;
	// The high bit of each byte that is not a digit. A carry out of a byte happens only
	// from one already marked, and goes to later bytes: the first mark is always right.
	const uint64_t marks = ((values + 0x7676767676767676ull) | values) & 0x8080808080808080ull;
	if (marks == 0) {
		return false;
	}
	const int count = __builtin_ctzll(marks) >> 3;
	const uint8_t next = r_pos[count];
	if (count == 0 || (next != ',' && next != ')')) {
		return false;
	}
	r_value = digits_value(word, count);
	r_pos += count;
	return true;
}
#endif


// What the list readers below share: the end of the stream's window, and the elements
// taken so far, gathered in blocks so that the list grows once a block and not once an
// element. Only elements taken whole move the stream (to committed) and its line count.
// The reading position stays with the caller, in a register rather than here where the
// block's byte stores could change it.
template <class T>
class WindowListReader {
	static constexpr int BLOCK = 512;
	T block[BLOCK];
	int in_block = 0;
	Vector<T> &numbers;

	void _flush() {
		const int old_size = numbers.size();
		if (in_block && numbers.resize(old_size + in_block) == OK) {
			memcpy(numbers.ptrw() + old_size, block, sizeof(T) * size_t(in_block));
		}
		in_block = 0;
	}

public:
	const uint8_t *const end;
	const uint8_t *committed;
	int lines = 0;
	int committed_lines = 0;
	int taken = 0;

	void skip_blanks(const uint8_t *&r_pos) {
		const uint8_t *p = r_pos;
		int newlines = 0;
		while (p != end && *p > 0 && *p <= 32) {
			newlines += *p == '\n';
			p++;
		}
		lines += newlines;
		r_pos = p;
	}
	// The element's "," or ")" is next. It must not be the window's last byte: the
	// scanner's end-of-input check looks at the stream once the window is used up.
	bool at_separator(const uint8_t *p) const { return p != end && p + 1 != end && (*p == ',' || *p == ')'); }
	// Takes the element ending at the separator at r_pos; true when that was the list's ")".
	bool take(const uint8_t *&r_pos, T p_value) {
		const bool last = *r_pos == ')';
		committed = ++r_pos;
		committed_lines = lines;
		block[in_block++] = p_value;
		taken++;
		if (in_block == BLOCK) {
			_flush();
		}
		return last;
	}
	// Room for p_count elements more in the block.
	T *room(int p_count) {
		if (in_block + p_count > BLOCK) {
			_flush();
		}
		T *at = block + in_block;
		in_block += p_count;
		taken += p_count;
		return at;
	}
	// After elements put through room: the stream stands at p_pos.
	void commit_run(const uint8_t *p_pos) {
		committed = p_pos;
		committed_lines = lines;
	}
	int finish(VariantParser::Stream *p_stream, int &r_line) {
		_flush();
		p_stream->window_pos = committed;
		r_line += committed_lines;
		return taken;
	}

	WindowListReader(VariantParser::Stream *p_stream, Vector<T> &r_numbers) :
			numbers(r_numbers), end(p_stream->window_end), committed(p_stream->window_pos) {}
	WindowListReader(const WindowListReader &) = delete;
	WindowListReader &operator=(const WindowListReader &) = delete;
};

// Elements of an integer list straight from the stream's window, appended to
// r_numbers: each is blanks, an optional "-", up to 18 digits, blanks, then "," or ")".
// An element is taken only when it lies whole in the window in exactly that form;
// anything else (a real, a comment, a window ending inside) is left to the scanner, so
// the results are the scanner's. The count taken; r_last when the list's ")" was taken.
template <class T>
static int take_plain_integers(VariantParser::Stream *p_stream, Vector<T> &r_numbers, bool &r_last, int &r_line,
		T (*p_from_integer)(int64_t)) {
	if (p_stream->saved) {
		return 0;
	}
	WindowListReader<T> list(p_stream, r_numbers);
	const uint8_t *p = p_stream->window_pos;
	const uint8_t *const end = list.end;
	while (true) {
		list.skip_blanks(p);
		bool negative = false;
		if (p != end && *p == '-') {
			negative = true;
			p++;
		}
		int64_t value = 0;
#ifdef ZARVO_DIGIT_WORDS
		if (!take_short_digits(p, end, value))
#endif
		{
			const uint8_t *const digits = p;
			while (p != end && *p >= '0' && *p <= '9' && p - digits < 18) {
				value = value * 10 + (*p - '0');
				p++;
			}
			if (p == digits || p == end || (*p >= '0' && *p <= '9') || *p == '.' || *p == 'e') {
				break;
			}
			list.skip_blanks(p);
		}
		if (!list.at_separator(p)) {
			break;
		}
		if (list.take(p, p_from_integer(negative ? -value : value))) {
			r_last = true;
			break;
		}
	}
	return list.finish(p_stream, r_line);
}

// Elements of a list of reals straight from the stream's window, appended to r_numbers
// as floats: blanks, then a number in the scanner's own form, blanks, then "," or ")".
// The number's text is converted as the scanner converts it; only an element that lies
// whole in the window and converts without the scanner's fallback is taken, anything
// else (inf and nan, a comment, a window ending inside) is left to the scanner. The
// count taken; r_last when the list's ")" was taken.
template <class T>
static int take_plain_reals(VariantParser::Stream *p_stream, Vector<T> &r_numbers, bool &r_last, int &r_line) {
	if (p_stream->saved) {
		return 0;
	}
	WindowListReader<T> list(p_stream, r_numbers);
	const uint8_t *p = p_stream->window_pos;
	const uint8_t *const end = list.end;
	while (true) {
		list.skip_blanks(p);
		// The scanner reads a number only from a sign or a digit.
		if (p == end || (*p != '-' && (*p < '0' || *p > '9'))) {
			break;
		}
		const uint8_t *const start = p;
		if (*p == '-') {
			p++;
		}
		const uint8_t *const digits = p;
		// All the digits as one integer; it wraps for long ones, which are not used.
		uint64_t mantissa = 0;
		while (p != end && *p >= '0' && *p <= '9') {
			mantissa = mantissa * 10 + uint64_t(*p - '0');
			p++;
		}
		bool is_real = false;
		bool exponent = false;
		int digit_count = int(p - digits);
		int fraction_digits = 0;
		if (p != end && *p == '.') {
			is_real = true;
			p++;
			while (p != end && *p >= '0' && *p <= '9') {
				mantissa = mantissa * 10 + uint64_t(*p - '0');
				p++;
				fraction_digits++;
			}
			digit_count += fraction_digits;
			exponent = p != end && *p == 'e';
		} else if (p != end && *p == 'e') {
			exponent = true;
		}
		if (exponent) {
			is_real = true;
			p++;
			bool has_sign = false;
			bool has_digits = false;
			while (p != end) {
				if (*p >= '0' && *p <= '9') {
					has_digits = true;
				} else if ((*p == '+' || *p == '-') && !has_sign && !has_digits) {
					has_sign = true;
				} else {
					break;
				}
				p++;
			}
		}
		// A number with no digit, one too long for the plain conversions, or one that
		// meets the window's end is the scanner's.
		if (p == end || digit_count == 0 || (!is_real && p - digits > 18) || p - start >= 128) {
			break;
		}
		const uint8_t *const number_end = p;
		list.skip_blanks(p);
		if (!list.at_separator(p)) {
			break;
		}
		double value = 0.0;
		if (is_real && !exponent && digit_count <= MAX_EXACT_REAL_DIGITS && fraction_digits < digit_count) {
			value = exact_plain_real(mantissa, fraction_digits, digits != start);
		} else if (is_real) {
			const std::from_chars_result res = std::from_chars(reinterpret_cast<const char *>(start),
					reinterpret_cast<const char *>(number_end), value);
			if (res.ec != std::errc()) {
				break;
			}
		} else {
			int64_t integer = 0;
			for (const uint8_t *d = digits; d != number_end; d++) {
				integer = integer * 10 + (*d - '0');
			}
			value = double(digits != start ? -integer : integer);
		}
		if (list.take(p, T(float(value)))) {
			r_last = true;
			break;
		}
	}
	return list.finish(p_stream, r_line);
}

template <class T>
static Error parse_number_list(VariantParser::Stream *p_stream, Vector<T> &r_numbers, int &r_line, String &r_err_str,
		T (*p_convert)(const Variant &), bool p_reals, T (*p_from_integer)(int64_t) = nullptr) {
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.type != VariantParser::TOKEN_PAREN_OPEN) {
		return parse_error(r_err_str, "Expected '(' in constructor");
	}
	bool first = true;
	while (true) {
		if (p_from_integer) {
			bool last = false;
			if (take_plain_integers(p_stream, r_numbers, last, r_line, p_from_integer)) {
				first = false;
				if (last) {
					return OK;
				}
				continue;
			}
		} else if (p_reals) {
			bool last = false;
			if (take_plain_reals(p_stream, r_numbers, last, r_line)) {
				first = false;
				if (last) {
					return OK;
				}
				continue;
			}
		}
		VariantParser::get_token(p_stream, token, r_line, r_err_str);
		if (first && token.type == VariantParser::TOKEN_PAREN_CLOSE) {
			return OK;
		}
		first = false;
		if (token.type == VariantParser::TOKEN_NUMBER) {
			r_numbers.push_back(p_convert(token.value));
		} else if (p_reals && token.type == VariantParser::TOKEN_IDENTIFIER && String(token.value) == "inf") {
			r_numbers.push_back(p_convert(Variant(std::numeric_limits<double>::infinity())));
		} else if (p_reals && token.type == VariantParser::TOKEN_IDENTIFIER && String(token.value) == "nan") {
			r_numbers.push_back(p_convert(Variant(std::numeric_limits<double>::quiet_NaN())));
		} else {
			return parse_error(r_err_str, "Expected float in constructor");
		}
		VariantParser::get_token(p_stream, token, r_line, r_err_str);
		if (token.type == VariantParser::TOKEN_COMMA) {
			continue;
		}
		if (token.type == VariantParser::TOKEN_PAREN_CLOSE) {
			return OK;
		}
		return parse_error(r_err_str, "Expected ',' or ')' in constructor");
	}
}

static float number_to_float(const Variant &p_number) {
	return float(double(p_number));
}

static uint8_t number_to_byte(const Variant &p_number) {
	return uint8_t(number_to_int32(p_number) & 0xFF);
}

// The same conversions for the integers the list scanner reads itself.
static int32_t integer_to_int32(int64_t p_value) {
	return int32_t(uint32_t(uint64_t(p_value)));
}

static uint8_t integer_to_byte(int64_t p_value) {
	return uint8_t(integer_to_int32(p_value) & 0xFF);
}

Error VariantParser::parse_constructor_numbers(Stream *p_stream, Vector<float> &r_numbers, int &r_line, String &r_err_str) {
	return parse_number_list<float>(p_stream, r_numbers, r_line, r_err_str, number_to_float, true);
}

template <class T>
static PoolVector<T> to_pool(const Vector<T> &p_items) {
	PoolVector<T> pool;
	const int count = p_items.size();
	if (count == 0 || pool.resize(count) != OK) {
		return pool;
	}
	typename PoolVector<T>::Write w = pool.write();
	if (std::is_trivially_copyable<T>::value) {
		memcpy(static_cast<void *>(w.ptr()), p_items.ptr(), sizeof(T) * size_t(count));
		return pool;
	}
	for (int i = 0; i < count; i++) {
		w[i] = p_items[i];
	}
	return pool;
}

// Reads "(" then one token of the wanted kind then ")", for the forms with a single
// argument. The first message is for a missing "(".
static Error parse_single_argument(VariantParser::Stream *p_stream, VariantParser::Token &r_token, int &r_line,
		String &r_err_str, VariantParser::TokenKind p_kind, const char *p_kind_error) {
	VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
	if (r_token.type != VariantParser::TOKEN_PAREN_OPEN) {
		return parse_error(r_err_str, "Expected '('");
	}
	VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
	if (r_token.type != p_kind) {
		return parse_error(r_err_str, p_kind_error);
	}
	return OK;
}

static Error expect_paren_close(VariantParser::Stream *p_stream, int &r_line, String &r_err_str) {
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.type != VariantParser::TOKEN_PAREN_CLOSE) {
		return parse_error(r_err_str, "Expected ')'");
	}
	return OK;
}

// The legacy event notation: InputEvent( KEY | MBUTTON | JBUTTON | JAXIS, ... ). The type
// identifier has been read; the event is released when its form fails.
static Error parse_input_event_form(const String &p_type, VariantParser::Stream *p_stream, VariantParser::Token &r_token,
		Variant &r_value, int &r_line, String &r_err_str) {
	if (p_type == "NONE") {
		r_value = Variant((Object *)nullptr);
		return expect_paren_close(p_stream, r_line, r_err_str);
	}
	if (p_type == "KEY") {
		Ref<InputEventKey> key(new_object<InputEventKey>());
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != VariantParser::TOKEN_COMMA) {
			return parse_error(r_err_str, "Expected ','");
		}
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type == VariantParser::TOKEN_IDENTIFIER) {
			key->set_scancode(find_keycode(String(r_token.value)));
		} else if (r_token.type == VariantParser::TOKEN_NUMBER) {
			key->set_scancode(uint32_t(int64_t(r_token.value)));
		} else {
			return parse_error(r_err_str, "Expected string or integer for keycode");
		}
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type == VariantParser::TOKEN_COMMA) {
			VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
			if (r_token.type != VariantParser::TOKEN_IDENTIFIER) {
				return parse_error(r_err_str, "Expected identifier with modifier flas");
			}
			const String mods = String(r_token.value).to_lower();
			key->set_control(mods.find("c") != -1);
			key->set_alt(mods.find("a") != -1);
			key->set_shift(mods.find("s") != -1);
			key->set_metakey(mods.find("m") != -1);
			VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
			if (r_token.type != VariantParser::TOKEN_PAREN_CLOSE) {
				return parse_error(r_err_str, "Expected ')'");
			}
		} else if (r_token.type != VariantParser::TOKEN_PAREN_CLOSE) {
			return parse_error(r_err_str, "Expected ')' or modifier flags.");
		}
		r_value = key;
		return OK;
	}
	if (p_type == "MBUTTON" || p_type == "JBUTTON") {
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != VariantParser::TOKEN_COMMA) {
			return parse_error(r_err_str, "Expected ','");
		}
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != VariantParser::TOKEN_NUMBER) {
			return parse_error(r_err_str, "Expected button index");
		}
		const int index = int(int64_t(r_token.value));
		Ref<InputEvent> event;
		if (p_type == "MBUTTON") {
			Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
			mb->set_button_index(index);
			event = mb;
		} else {
			Ref<InputEventJoypadButton> jb(new_object<InputEventJoypadButton>());
			jb->set_button_index(index);
			event = jb;
		}
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != VariantParser::TOKEN_PAREN_CLOSE) {
			return parse_error(r_err_str, "Expected ')'");
		}
		r_value = event;
		return OK;
	}
	if (p_type == "JAXIS") {
		Ref<InputEventJoypadMotion> jm(new_object<InputEventJoypadMotion>());
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != VariantParser::TOKEN_COMMA) {
			return parse_error(r_err_str, "Expected ','");
		}
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != VariantParser::TOKEN_NUMBER) {
			return parse_error(r_err_str, "Expected axis index");
		}
		jm->set_axis(int(int64_t(r_token.value)));
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != VariantParser::TOKEN_COMMA) {
			return parse_error(r_err_str, "Expected ',' after axis index");
		}
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != VariantParser::TOKEN_NUMBER) {
			return parse_error(r_err_str, "Expected axis sign");
		}
		jm->set_axis_value(float(double(r_token.value)));
		VariantParser::get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != VariantParser::TOKEN_PAREN_CLOSE) {
			return parse_error(r_err_str, "Expected ')' for jaxis");
		}
		r_value = jm;
		return OK;
	}
	return parse_error(r_err_str, "Invalid input event type.");
}

Error VariantParser::_parse_array(Array &r_array, Stream *p_stream, int &r_line, String &r_err_str, Context &p_context) {
	Token token;
	bool need_comma = false;
	while (true) {
		if (p_stream->at_eof()) {
			r_err_str = "Unexpected End of File while parsing array";
			return ERR_FILE_CORRUPT;
		}
		Error err = get_token(p_stream, token, r_line, r_err_str);
		if (err != OK) {
			return err;
		}
		if (token.type == TOKEN_BRACKET_CLOSE) {
			return OK;
		}
		if (need_comma) {
			if (token.type != TOKEN_COMMA) {
				return parse_error(r_err_str, "Expected ','");
			}
			need_comma = false;
			continue;
		}
		Variant v;
		err = _parse_value(token, v, p_stream, r_line, r_err_str, p_context);
		if (err != OK) {
			return err;
		}
		r_array.push_back(v);
		need_comma = true;
	}
}

Error VariantParser::_parse_dictionary(Dictionary &r_dict, Stream *p_stream, int &r_line, String &r_err_str, Context &p_context) {
	bool at_key = true;
	bool need_comma = false;
	Variant key;
	Token token;
	while (true) {
		if (p_stream->at_eof()) {
			r_err_str = "Unexpected End of File while parsing dictionary";
			return ERR_FILE_CORRUPT;
		}
		if (at_key) {
			Error err = get_token(p_stream, token, r_line, r_err_str);
			if (err != OK) {
				return err;
			}
			if (token.type == TOKEN_BRACE_CLOSE) {
				return OK;
			}
			if (need_comma) {
				if (token.type != TOKEN_COMMA) {
					return parse_error(r_err_str, "Expected '}' or ','");
				}
				need_comma = false;
				continue;
			}
			err = _parse_value(token, key, p_stream, r_line, r_err_str, p_context);
			if (err != OK) {
				return err;
			}
			err = get_token(p_stream, token, r_line, r_err_str);
			if (err != OK) {
				return err;
			}
			if (token.type != TOKEN_COLON) {
				return parse_error(r_err_str, "Expected ':'");
			}
			at_key = false;
		} else {
			Error err = get_token(p_stream, token, r_line, r_err_str);
			if (err != OK) {
				return err;
			}
			Variant v;
			err = _parse_value(token, v, p_stream, r_line, r_err_str, p_context);
			if (err != OK) {
				return err;
			}
			r_dict[key] = v;
			at_key = true;
			need_comma = true;
		}
	}
}

// ---- Properties of whole objects ----

// A property read from text; a name the object does not have is ignored.
static void set_object_property(Object *p_object, const String &p_name, const Variant &p_value, bool p_allow_script) {
	if (p_name == "script") {
		if (!p_allow_script) {
			// A null script sets nothing (the object is new and has none): the engine's own
			// writer puts one in every object it saves, such as the input events of settings.
			if (p_value.get_type() == Variant::NIL) {
				return;
			}
			// A script would run code chosen by the text.
			WARN_PRINT("Ignoring the \"script\" property of an Object() read from text that may not set scripts.");
			return;
		}
		p_object->set_script(RefPtr(p_value));
		return;
	}
	p_object->set(StringName(p_name), p_value);
}

// The names of the properties written with an object (stored ones and script
// variables), in list order; false when the list could not be held.
static bool list_written_properties(const Object *p_object, Vector<StringName> &r_names) {
	List<PropertyInfo> properties;
	p_object->get_property_list(&properties);
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		if (!(e->get().usage & (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_SCRIPT_VARIABLE))) {
			continue;
		}
		if (r_names.push_back(StringName(e->get().name))) {
			return false;
		}
	}
	return true;
}

static Variant get_object_property(const Object *p_object, const StringName &p_name) {
	return p_object->get(p_name);
}

Error VariantParser::_parse_object(Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, Context &p_context) {
	Token token;
	get_token(p_stream, token, r_line, r_err_str);
	if (token.type != TOKEN_PAREN_OPEN) {
		return parse_error(r_err_str, "Expected '('");
	}
	get_token(p_stream, token, r_line, r_err_str);
	if (token.type != TOKEN_IDENTIFIER) {
		return parse_error(r_err_str, "Expected identifier with type of object");
	}
	const String type = token.value;
	if (!p_context.allow_objects) {
		// Text from outside must not choose which classes get built.
		r_err_str = "Object() of type " + type + " is not allowed in this text";
		return ERR_UNAUTHORIZED;
	}

	if (!ObjectClassGate::allows(StringName(type))) {
		r_err_str = "Object() of type " + type + " is not allowed in this text";
		return ERR_UNAUTHORIZED;
	}
	Object *obj = ClassDB::instance(StringName(type));
	if (!obj) {
		return parse_error(r_err_str, "Can't instance Object() of type: " + type);
	}
	// From here on the object is owned: through the counted reference for a counted
	// object, else by this function until it is handed over in the value.
	Reference *counted = Object::cast_to<Reference>(obj);
	Ref<Reference> ref;
	if (counted) {
		ref = Ref<Reference>(counted);
	}
	struct Owner {
		Object *obj;
		bool counted;
		~Owner() {
			if (obj && !counted) {
				free_object(obj);
			}
		}
	} owner{ obj, counted != nullptr };

	get_token(p_stream, token, r_line, r_err_str);
	if (token.type != TOKEN_COMMA) {
		return parse_error(r_err_str, "Expected ',' after object type");
	}

	bool at_key = true;
	bool need_comma = false;
	String key;
	while (true) {
		if (p_stream->at_eof()) {
			r_err_str = "Unexpected End of File while parsing Object()";
			return ERR_FILE_CORRUPT;
		}
		if (at_key) {
			Error err = get_token(p_stream, token, r_line, r_err_str);
			if (err != OK) {
				return err;
			}
			if (token.type == TOKEN_PAREN_CLOSE) {
				if (counted) {
					r_value = ref;
				} else {
					r_value = obj;
					owner.obj = nullptr; // The receiver of the value owns it now.
				}
				return OK;
			}
			if (need_comma) {
				if (token.type != TOKEN_COMMA) {
					return parse_error(r_err_str, "Expected ',' or ')'");
				}
				need_comma = false;
				continue;
			}
			if (token.type != TOKEN_STRING) {
				return parse_error(r_err_str, "Expected property name as string");
			}
			key = token.value;
			err = get_token(p_stream, token, r_line, r_err_str);
			if (err != OK) {
				return err;
			}
			if (token.type != TOKEN_COLON) {
				return parse_error(r_err_str, "Expected ':'");
			}
			at_key = false;
		} else {
			Error err = get_token(p_stream, token, r_line, r_err_str);
			if (err != OK) {
				return err;
			}
			Variant v;
			err = _parse_value(token, v, p_stream, r_line, r_err_str, p_context);
			if (err != OK) {
				return err;
			}
			set_object_property(obj, key, v, p_context.allow_script);
			at_key = true;
			need_comma = true;
		}
	}
}

static Error parse_resource(VariantParser::ParseResourceFunc p_func, const String &p_form, Variant &r_value,
		VariantParser::Stream *p_stream, int &r_line, String &r_err_str, VariantParser::ResourceCallbacks *p_res_parser) {
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (token.type != VariantParser::TOKEN_PAREN_OPEN) {
		return parse_error(r_err_str, "Expected '('");
	}
	if (!p_func) {
		// Only a resource loader knows which references may be followed; text read
		// without one never makes the engine load a file.
		r_err_str = p_form + "() is not allowed in this text: no resource loader resolves it";
		return ERR_UNAUTHORIZED;
	}
	Ref<Resource> res;
	const Error err = p_func(p_res_parser->userdata, p_stream, res, r_line, r_err_str);
	if (err != OK) {
		return err;
	}
	r_value = res;
	return OK;
}

Error VariantParser::_parse_value(Token &r_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, Context &p_context) {
	switch (r_token.type) {
		case TOKEN_BRACE_OPEN: {
			NestingLevel level(p_context.depth);
			if (level.too_deep()) {
				return parse_error(r_err_str, "Too many nested values");
			}
			Dictionary d;
			const Error err = _parse_dictionary(d, p_stream, r_line, r_err_str, p_context);
			if (err != OK) {
				return err;
			}
			r_value = d;
			return OK;
		}
		case TOKEN_BRACKET_OPEN: {
			NestingLevel level(p_context.depth);
			if (level.too_deep()) {
				return parse_error(r_err_str, "Too many nested values");
			}
			Array a;
			const Error err = _parse_array(a, p_stream, r_line, r_err_str, p_context);
			if (err != OK) {
				return err;
			}
			r_value = a;
			return OK;
		}
		case TOKEN_STRING:
		case TOKEN_NUMBER:
		case TOKEN_COLOR: {
			r_value = r_token.value;
			return OK;
		}
		case TOKEN_IDENTIFIER:
			break;
		default: {
			return parse_error(r_err_str, String("Expected value, got ") + tk_name[r_token.type] + ".");
		}
	}

	const String id = r_token.value;
	if (id == "Object") {
		NestingLevel level(p_context.depth);
		if (level.too_deep()) {
			return parse_error(r_err_str, "Too many nested values");
		}
		return _parse_object(r_value, p_stream, r_line, r_err_str, p_context);
	}
	return _parse_identifier(id, r_token, r_value, p_stream, r_line, r_err_str, p_context);
}

// Keywords and constructors: every form that holds no other value, in a frame of its own
// so that the frames on the path of nested containers stay small.
Error VariantParser::_parse_identifier(const String &id, Token &r_token, Variant &r_value, Stream *p_stream, int &r_line,
		String &r_err_str, Context &p_context) {
	if (id == "true") {
		r_value = true;
		return OK;
	}
	if (id == "false") {
		r_value = false;
		return OK;
	}
	if (id == "null" || id == "nil") {
		r_value = Variant();
		return OK;
	}
	if (id == "inf") {
		r_value = std::numeric_limits<double>::infinity();
		return OK;
	}
	if (id == "nan") {
		r_value = std::numeric_limits<double>::quiet_NaN();
		return OK;
	}

	// Fixed-size math constructors.
	int wanted = 0;
	if (id == "Vector2") {
		wanted = 2;
	} else if (id == "Vector3") {
		wanted = 3;
	} else if (id == "Rect2" || id == "Plane" || id == "Quat" || id == "Color") {
		wanted = 4;
	} else if (id == "Transform2D" || id == "Matrix32" || id == "AABB" || id == "Rect3") {
		wanted = 6;
	} else if (id == "Basis" || id == "Matrix3") {
		wanted = 9;
	} else if (id == "Transform") {
		wanted = 12;
	}
	if (wanted) {
		Vector<float> args;
		Error err = parse_constructor_numbers(p_stream, args, r_line, r_err_str);
		if (err != OK) {
			return err;
		}
		if (args.size() != wanted) {
			return parse_error(r_err_str, "Expected " + String::num(wanted) + " arguments for constructor");
		}
		const float *a = args.ptr();
		if (id == "Vector2") {
			r_value = Vector2(a[0], a[1]);
		} else if (id == "Vector3") {
			r_value = Vector3(a[0], a[1], a[2]);
		} else if (id == "Rect2") {
			r_value = Rect2(a[0], a[1], a[2], a[3]);
		} else if (id == "Plane") {
			r_value = Plane(a[0], a[1], a[2], a[3]);
		} else if (id == "Quat") {
			r_value = Quat(a[0], a[1], a[2], a[3]);
		} else if (id == "Color") {
			r_value = Color(a[0], a[1], a[2], a[3]);
		} else if (id == "Transform2D" || id == "Matrix32") {
			Transform2D m;
			m.elements[0] = Vector2(a[0], a[1]);
			m.elements[1] = Vector2(a[2], a[3]);
			m.elements[2] = Vector2(a[4], a[5]);
			r_value = m;
		} else if (id == "AABB" || id == "Rect3") {
			r_value = AABB(Vector3(a[0], a[1], a[2]), Vector3(a[3], a[4], a[5]));
		} else if (id == "Basis" || id == "Matrix3") {
			Basis b;
			for (int i = 0; i < 3; i++) {
				b.elements[i] = Vector3(a[i * 3 + 0], a[i * 3 + 1], a[i * 3 + 2]);
			}
			r_value = b;
		} else {
			Transform t;
			for (int i = 0; i < 3; i++) {
				t.basis.elements[i] = Vector3(a[i * 3 + 0], a[i * 3 + 1], a[i * 3 + 2]);
			}
			t.origin = Vector3(a[9], a[10], a[11]);
			r_value = t;
		}
		return OK;
	}

	if (id == "NodePath") {
		Error err = parse_single_argument(p_stream, r_token, r_line, r_err_str, TOKEN_STRING, "Expected string as argument for NodePath()");
		if (err != OK) {
			return err;
		}
		r_value = NodePath(String(r_token.value));
		return expect_paren_close(p_stream, r_line, r_err_str);
	}
	if (id == "RID") {
		// A server handle means nothing in text: the number is kept as it is.
		Error err = parse_single_argument(p_stream, r_token, r_line, r_err_str, TOKEN_NUMBER, "Expected number as argument");
		if (err != OK) {
			return err;
		}
		r_value = r_token.value;
		return expect_paren_close(p_stream, r_line, r_err_str);
	}
	if (id == "Resource" || id == "SubResource" || id == "ExtResource") {
		ResourceCallbacks *res = p_context.res_parser;
		ParseResourceFunc func = nullptr;
		if (res) {
			func = id == "Resource" ? res->resource_func : (id == "ExtResource" ? res->ext_resource_func : res->sub_resource_func);
		}
		return parse_resource(func, id, r_value, p_stream, r_line, r_err_str, res);
	}
	if (id == "InputEvent") {
		get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != TOKEN_PAREN_OPEN) {
			return parse_error(r_err_str, "Expected '('");
		}
		get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != TOKEN_IDENTIFIER) {
			return parse_error(r_err_str, "Expected identifier");
		}
		return parse_input_event_form(String(r_token.value), p_stream, r_token, r_value, r_line, r_err_str);
	}

	if (id == "PoolByteArray" || id == "ByteArray") {
		Vector<uint8_t> bytes;
		Error err = parse_number_list<uint8_t>(p_stream, bytes, r_line, r_err_str, number_to_byte, false, integer_to_byte);
		if (err != OK) {
			return err;
		}
		r_value = to_pool(bytes);
		return OK;
	}
	if (id == "PoolIntArray" || id == "IntArray") {
		Vector<int> ints;
		Error err = parse_number_list<int>(p_stream, ints, r_line, r_err_str, number_to_int32, false, integer_to_int32);
		if (err != OK) {
			return err;
		}
		r_value = to_pool(ints);
		return OK;
	}
	if (id == "PoolRealArray" || id == "FloatArray") {
		Vector<float> reals;
		Error err = parse_constructor_numbers(p_stream, reals, r_line, r_err_str);
		if (err != OK) {
			return err;
		}
		r_value = to_pool(reals);
		return OK;
	}
	if (id == "PoolStringArray" || id == "StringArray") {
		get_token(p_stream, r_token, r_line, r_err_str);
		if (r_token.type != TOKEN_PAREN_OPEN) {
			return parse_error(r_err_str, "Expected '('");
		}
		Vector<String> strings;
		while (true) {
			get_token(p_stream, r_token, r_line, r_err_str);
			if (r_token.type == TOKEN_PAREN_CLOSE) {
				break;
			}
			if (r_token.type != TOKEN_STRING) {
				return parse_error(r_err_str, "Expected string");
			}
			strings.push_back(r_token.value);
			get_token(p_stream, r_token, r_line, r_err_str);
			if (r_token.type == TOKEN_PAREN_CLOSE) {
				break;
			}
			if (r_token.type != TOKEN_COMMA) {
				return parse_error(r_err_str, "Expected ',' or ')'");
			}
		}
		r_value = to_pool(strings);
		return OK;
	}
	if (id == "PoolVector2Array" || id == "Vector2Array" || id == "PoolVector3Array" || id == "Vector3Array" ||
			id == "PoolColorArray" || id == "ColorArray") {
		Vector<float> args;
		Error err = parse_constructor_numbers(p_stream, args, r_line, r_err_str);
		if (err != OK) {
			return err;
		}
		const float *a = args.ptr();
		// Numbers after the last whole group are dropped.
		if (id == "PoolVector2Array" || id == "Vector2Array") {
			const int count = args.size() / 2;
			PoolVector<Vector2> arr;
			if (count && arr.resize(count) == OK) {
				PoolVector<Vector2>::Write w = arr.write();
				for (int i = 0; i < count; i++) {
					w[i] = Vector2(a[i * 2 + 0], a[i * 2 + 1]);
				}
			}
			r_value = arr;
		} else if (id == "PoolVector3Array" || id == "Vector3Array") {
			const int count = args.size() / 3;
			PoolVector<Vector3> arr;
			if (count && arr.resize(count) == OK) {
				PoolVector<Vector3>::Write w = arr.write();
				for (int i = 0; i < count; i++) {
					w[i] = Vector3(a[i * 3 + 0], a[i * 3 + 1], a[i * 3 + 2]);
				}
			}
			r_value = arr;
		} else {
			const int count = args.size() / 4;
			PoolVector<Color> arr;
			if (count && arr.resize(count) == OK) {
				PoolVector<Color>::Write w = arr.write();
				for (int i = 0; i < count; i++) {
					w[i] = Color(a[i * 4 + 0], a[i * 4 + 1], a[i * 4 + 2], a[i * 4 + 3]);
				}
			}
			r_value = arr;
		}
		return OK;
	}

	return parse_error(r_err_str, "Unexpected identifier: '" + id + "'.");
}

Error VariantParser::parse_value(Token &r_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str,
		ResourceCallbacks *p_res_parser, bool p_allow_objects, bool p_allow_script) {
	Context context;
	context.res_parser = p_res_parser;
	context.allow_objects = p_allow_objects;
	context.allow_script = p_allow_script;
	return _parse_value(r_token, r_value, p_stream, r_line, r_err_str, context);
}

Error VariantParser::parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_line, bool p_allow_objects, bool p_allow_script) {
	Token token;
	Error err = get_token(p_stream, token, r_line, r_err_str);
	if (err != OK) {
		return err;
	}
	if (token.type == TOKEN_EOF) {
		return ERR_FILE_EOF;
	}
	return parse_value(token, r_ret, p_stream, r_line, r_err_str, nullptr, p_allow_objects, p_allow_script);
}

// ==== Tags and assignments ====

namespace {

// Fills a tag's fields anew while keeping the map elements of the tag read before it: the
// tags of a file mostly repeat the same field names, and a fresh map costs an allocation
// per field. Fields of the earlier tag that are not set again go when this ends, so the
// map holds exactly the fields set, as if it had been cleared first.
class TagFieldsRefill {
	typedef Map<String, Variant>::Element Element;
	static constexpr int INLINE_SIZE = 16;

	Map<String, Variant> &fields;
	// The elements set, by address; past the first few, by key (a key has one element).
	const Element *inline_set[INLINE_SIZE];
	Vector<String> more_keys;
	int count = 0;

	bool _was_set(const Element *p_element) const {
		for (int i = 0; i < count && i < INLINE_SIZE; i++) {
			if (inline_set[i] == p_element) {
				return true;
			}
		}
		return count > INLINE_SIZE && more_keys.find(p_element->key()) != -1;
	}

public:
	// p_key is the field name's text as the scanner gathered it. Gives the value kept,
	// which stays where it is until the refill ends.
	const Variant *set(const TokenText &p_key, const Variant &p_value) {
		// A tag's few fields mostly repeat the keys of the tag before: a walk over them
		// that compares characters finds such a key without a String made for it.
		Element *e = nullptr;
		if (fields.size() <= INLINE_SIZE) {
			const int len = p_key.length();
			for (Element *it = fields.front(); it; it = it->next()) {
				const String &key = it->key();
				if (key.length() == len && same_chars(key.ptr(), p_key.chars(), len)) {
					it->value() = p_value;
					e = it;
					break;
				}
			}
		}
		if (!e) {
			e = fields.insert(p_key.to_string(), p_value);
		}
		if (_was_set(e)) {
			return &e->value();
		}
		if (count < INLINE_SIZE) {
			inline_set[count] = e;
		} else {
			more_keys.push_back(e->key());
		}
		count++;
		return &e->value();
	}

	explicit TagFieldsRefill(Map<String, Variant> &r_fields) :
			fields(r_fields) {}
	~TagFieldsRefill() {
		Element *e = fields.front();
		while (e) {
			Element *next = e->next();
			if (!_was_set(e)) {
				fields.erase(e);
			}
			e = next;
		}
	}
	TagFieldsRefill(const TagFieldsRefill &) = delete;
	TagFieldsRefill &operator=(const TagFieldsRefill &) = delete;
};

} // namespace

Error VariantParser::_parse_tag_contents(Token &p_token, Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag,
		bool p_simple_tag, Context &p_context) {
	TagFieldsRefill fields(r_tag.fields);
	if (p_token.type != TOKEN_BRACKET_OPEN) {
		return parse_error(r_err_str, "Expected '['");
	}

	if (p_simple_tag) {
		r_tag.name = "";
		// A file's bytes are UTF-8 text: a section name written from a String reads back
		// as that String (bytes that are not UTF-8 stay single characters).
		const bool utf8 = p_stream->is_utf8();
		TokenText name;
		Utf8Run bytes;
		while (true) {
			const CharType c = p_stream->next_char();
			if (p_stream->at_eof()) {
				// Undecoded bytes are not part of the name yet.
				r_tag.name = name.to_string();
				return parse_error(r_err_str, "Unexpected EOF while parsing simple tag");
			}
			if (c == ']') {
				break;
			}
			if (utf8) {
				bytes.append(uint8_t(c & 0xFF));
			} else if (c != 0) {
				name.append(c);
			}
		}
		bytes.flush(name);
		r_tag.name = name.to_string().strip_edges();
		return OK;
	}

	get_token(p_stream, p_token, r_line, r_err_str);
	if (p_token.type != TOKEN_IDENTIFIER) {
		return parse_error(r_err_str, "Expected identifier (tag name)");
	}
	r_tag.name = p_token.value;
	bool parsing_tag = true;

	TokenText field;
	TokenText text;
	// The token's value after a run of plain string fields is the last one's: it is
	// taken once, from the field, before the token is next read or the tag ends.
	const Variant *pending_value = nullptr;
	while (true) {
		if (p_stream->at_eof()) {
			if (pending_value) {
				p_token.value = *pending_value;
			}
			r_err_str = "Unexpected End of File while parsing tag: " + r_tag.name;
			return ERR_FILE_CORRUPT;
		}
		const bool named = take_field_name(p_stream, field, r_line);
		if (named) {
			// The usual field: name="text" in the window, read in one step.
			String scratch;
			const String *value = take_plain_string(p_stream, text, scratch, r_line);
			if (value) {
				p_token.type = TOKEN_STRING;
				pending_value = fields.set(field, *value);
				parsing_tag = false;
				continue;
			}
		}
		if (pending_value) {
			p_token.value = *pending_value;
			pending_value = nullptr;
		}
		if (!named) {
			scan_token(p_stream, p_token, r_line, r_err_str, &field);
			if (p_token.type == TOKEN_BRACKET_CLOSE) {
				return OK;
			}
		}
		if (!named && parsing_tag && p_token.type == TOKEN_PERIOD) {
			r_tag.name += ".";
			get_token(p_stream, p_token, r_line, r_err_str);
			if (p_token.type != TOKEN_IDENTIFIER) {
				return parse_error(r_err_str, "Expected Identifier");
			}
			r_tag.name += String(p_token.value);
			continue;
		}
		if (!named && parsing_tag && p_token.type == TOKEN_COLON) {
			r_tag.name += ":";
			get_token(p_stream, p_token, r_line, r_err_str);
			if (p_token.type != TOKEN_IDENTIFIER) {
				return parse_error(r_err_str, "Expected Identifier");
			}
			r_tag.name += String(p_token.value);
			continue;
		}
		if (!named) {
			if (p_token.type != TOKEN_IDENTIFIER) {
				return parse_error(r_err_str, "Expected Identifier");
			}
			get_token(p_stream, p_token, r_line, r_err_str);
			if (p_token.type != TOKEN_EQUAL) {
				return ERR_PARSE_ERROR;
			}
		}
		get_token(p_stream, p_token, r_line, r_err_str);
		if (p_token.type == TOKEN_STRING || p_token.type == TOKEN_NUMBER || p_token.type == TOKEN_COLOR) {
			// The token's value is the field's value: no copy through a temporary.
			fields.set(field, p_token.value);
		} else {
			Variant value;
			const Error err = _parse_value(p_token, value, p_stream, r_line, r_err_str, p_context);
			if (err != OK) {
				return err;
			}
			fields.set(field, value);
		}
		parsing_tag = false;
	}
}

Error VariantParser::parse_tag_contents(Token &p_token, Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag,
		ResourceCallbacks *p_res_parser, bool p_simple_tag, bool p_allow_objects, bool p_allow_script) {
	Context context;
	context.res_parser = p_res_parser;
	context.allow_objects = p_allow_objects;
	context.allow_script = p_allow_script;
	return _parse_tag_contents(p_token, p_stream, r_line, r_err_str, r_tag, p_simple_tag, context);
}

Error VariantParser::parse_tag(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, ResourceCallbacks *p_res_parser,
		bool p_simple_tag, bool p_allow_objects, bool p_allow_script) {
	Token token;
	get_token(p_stream, token, r_line, r_err_str);
	if (token.type == TOKEN_EOF) {
		return ERR_FILE_EOF;
	}
	if (token.type != TOKEN_BRACKET_OPEN) {
		return parse_error(r_err_str, "Expected '['");
	}
	return parse_tag_contents(token, p_stream, r_line, r_err_str, r_tag, p_res_parser, p_simple_tag, p_allow_objects, p_allow_script);
}

Error VariantParser::parse_tag_or_assignment(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, String &r_assign,
		Variant &r_value, ResourceCallbacks *p_res_parser, bool p_simple_tag, bool p_allow_objects, bool p_allow_script,
		bool *r_key_quoted) {
	if (!r_assign.empty()) {
		r_assign = String();
	}
	if (r_key_quoted) {
		*r_key_quoted = false;
	}
	TokenText what;
	// The value after the "="; what has been read into the key by then.
	const auto value_after_equal = [&]() {
		// A plain number or string in the window is the value itself.
		if (take_plain_value(p_stream, r_value, r_line, what)) {
			return OK;
		}
		Token token;
		get_token(p_stream, token, r_line, r_err_str);
		return parse_value(token, r_value, p_stream, r_line, r_err_str, p_res_parser, p_allow_objects, p_allow_script);
	};
	const uint8_t *name;
	int name_length;
	if (take_field_name(p_stream, name, name_length, r_line)) {
		// The usual line, "name = value" in the window: the key is looked up by its bytes.
		if (name_length <= MAX_KEPT_LENGTH) {
			r_assign = recent_chars(p_stream, name, name_length);
		} else {
			what.append_bytes(name, name_length);
			String scratch;
			r_assign = recent_text(p_stream, what, scratch);
		}
		return value_after_equal();
	}
	while (true) {
		CharType c;
		if (p_stream->saved) {
			c = p_stream->saved;
			p_stream->saved = 0;
		} else {
			c = p_stream->next_char();
		}
		if (p_stream->at_eof()) {
			return ERR_FILE_EOF;
		}

		if (c == ';') {
			while (true) {
				const CharType ch = p_stream->next_char();
				if (p_stream->at_eof()) {
					return ERR_FILE_EOF;
				}
				if (ch == '\n') {
					r_line++;
					break;
				}
			}
			continue;
		}
		if (c == '[' && what.empty()) {
			p_stream->saved = '[';
			return parse_tag(p_stream, r_line, r_err_str, r_tag, p_res_parser, p_simple_tag, p_allow_objects, p_allow_script);
		}
		if (c >= 0 && c <= 32) {
			if (c == '\n') {
				r_line++;
			}
			continue;
		}
		if (c == '"') {
			p_stream->saved = '"';
			Token tk;
			const Error err = get_token(p_stream, tk, r_line, r_err_str);
			if (err != OK) {
				return err;
			}
			if (tk.type != TOKEN_STRING) {
				r_err_str = "Error reading quoted string";
				return ERR_INVALID_DATA;
			}
			const String text = tk.value;
			what.clear();
			what.append(text.ptr(), text.length());
			if (r_key_quoted) {
				*r_key_quoted = true;
			}
			continue;
		}
		if (c == '=') {
			String scratch;
			r_assign = recent_text(p_stream, what, scratch);
			return value_after_equal();
		}
		what.append(c);
		if (is_identifier_char(c)) {
			// None of a name's characters is one the loop above treats apart.
			take_name_bytes(p_stream, what);
		}
	}
}

// ==== Writer ====

// A bare key is read character by character up to "=": blanks are dropped, ";" starts a
// comment, "\"" starts a quoted key, a leading "[" starts a section, and a file's bytes
// outside ASCII come back as single Latin-1 characters.
static bool key_reads_back_bare(const String &p_key) {
	const int len = p_key.length();
	if (len == 0 || p_key[0] == '[') {
		return false;
	}
	const CharType *chars = p_key.ptr();
	for (int i = 0; i < len; i++) {
		const CharType c = chars[i];
		if (c <= 32 || c > 126 || c == '=' || c == '"' || c == ';') {
			return false;
		}
	}
	return true;
}

String encode_setting_key(const String &p_key) {
	if (key_reads_back_bare(p_key)) {
		return p_key;
	}
	static const char *hex = "0123456789abcdef";
	String out = "\"";
	const int len = p_key.length();
	const CharType *chars = p_key.ptr();
	for (int i = 0; i < len; i++) {
		const CharType c = chars[i];
		switch (c) {
			case '\\':
				out += "\\\\";
				break;
			case '"':
				out += "\\\"";
				break;
			case '\n':
				out += "\\n";
				break;
			case '\t':
				out += "\\t";
				break;
			case '\r':
				out += "\\r";
				break;
			default: {
				// A raw control character would survive the reader too, but not an editor
				// or a diff; the rest of the text (non-ASCII included) stays readable.
				if ((c >= 0 && c < 32) || c == 127) {
					out += "\\u00";
					out += CharType(hex[(c >> 4) & 0xF]);
					out += CharType(hex[c & 0xF]);
				} else {
					out += c;
				}
			} break;
		}
	}
	out += "\"";
	return out;
}

struct VariantTextWriter::Context {
	EncodeResourceFunction encode_res_func = nullptr;
	void *encode_res_userdata = nullptr;
	// The containers and objects being written, outermost first: one of them met again
	// inside itself has no finite text.
	Vector<const void *> path;
};

// The text of format_float into r_buffer (64 bytes); its length.
static int format_float_chars(double p_value, char *r_buffer) {
	const char *word = nullptr;
	if (std::isnan(p_value)) {
		word = "nan";
	} else if (std::isinf(p_value)) {
		word = p_value > 0 ? "inf" : "-inf";
	} else if (p_value == 0.0 && std::signbit(p_value)) {
		word = "-0.0"; // "-0" would read back as the integer 0
	}
	if (word) {
		const int n = int(strlen(word));
		memcpy(r_buffer, word, size_t(n));
		return n;
	}
	const std::to_chars_result res = std::to_chars(r_buffer, r_buffer + 64, p_value);
	return int(res.ptr - r_buffer);
}

// The text of format_float32 into r_buffer (64 bytes); its length.
static int format_float32_chars(float p_value, char *r_buffer) {
	if (std::isnan(p_value) || std::isinf(p_value) || p_value == 0.0f) {
		return format_float_chars(p_value, r_buffer);
	}
	const std::to_chars_result res = std::to_chars(r_buffer, r_buffer + 64, p_value);
	// The reader takes the text as a double and narrows it; in the rare case where that
	// double rounding lands on the neighbour, the exact double of the float is written.
	double back = 0.0;
	const std::from_chars_result check = std::from_chars(r_buffer, res.ptr, back);
	if (check.ec != std::errc() || float(back) != p_value) {
		return format_float_chars(double(p_value), r_buffer);
	}
	return int(res.ptr - r_buffer);
}

String VariantTextWriter::format_float(double p_value) {
	char buffer[65];
	buffer[format_float_chars(p_value, buffer)] = 0;
	return String(buffer);
}

String VariantTextWriter::format_float32(float p_value) {
	char buffer[65];
	buffer[format_float32_chars(p_value, buffer)] = 0;
	return String(buffer);
}

// ---- UTF-8 text ----

VariantTextWriter::Utf8Text::~Utf8Text() {
	if (bytes) {
		Memory::free_static(bytes);
	}
}

uint8_t *VariantTextWriter::Utf8Text::_extend_slow(size_t p_count) {
	ERR_FAIL_COND_V_MSG(p_count > (SIZE_MAX >> 2) - len, nullptr, "A text too long to write.");
	size_t grown = room ? room : 4096;
	while (grown < len + p_count) {
		grown *= 2;
	}
	uint8_t *moved = static_cast<uint8_t *>(Memory::realloc_static(bytes, grown));
	ERR_FAIL_NULL_V_MSG(moved, nullptr, "Out of memory while writing a text.");
	bytes = moved;
	room = grown;
	uint8_t *at = bytes + len;
	len += p_count;
	return at;
}

void VariantTextWriter::Utf8Text::operator+=(const char *p_text) {
	const size_t count = strlen(p_text);
	uint8_t *dst = extend(count);
	if (!dst) {
		return;
	}
	size_t kept = 0;
	for (size_t i = 0; i < count; i++) {
		if (uint8_t(p_text[i]) < 0x80) {
			dst[kept++] = uint8_t(p_text[i]);
		}
	}
	drop_last(count - kept);
}

void VariantTextWriter::Utf8Text::operator+=(const String &p_text) {
	const int count = p_text.length();
	if (count == 0) {
		return;
	}
	const CharType *src = p_text.ptr();
	uint8_t *dst = extend(size_t(count));
	if (!dst) {
		return;
	}
	for (int i = 0; i < count; i++) {
		if (uint32_t(src[i]) >= 0x80) {
			// Text beyond ASCII is encoded as the String's own UTF-8 encoder does it.
			drop_last(size_t(count));
			const ByteString encoded = p_text.utf8();
			const size_t n = size_t(encoded.length());
			uint8_t *at = n ? extend(n) : nullptr;
			if (at) {
				memcpy(at, encoded.get_data(), n);
			}
			return;
		}
		dst[i] = uint8_t(src[i]);
	}
}

// ---- Pieces of text, for both kinds of target ----

// Room for p_count more characters at the end of the text, for the caller to fill;
// nullptr when there is none.
static _FORCE_INLINE_ CharType *extend_text(String &r_target, int64_t p_count) {
	const int old_length = r_target.length();
	ERR_FAIL_COND_V(int64_t(old_length) + p_count + 1 > INT32_MAX, nullptr);
	if (r_target.resize(old_length + int(p_count) + 1) != OK) {
		return nullptr;
	}
	CharType *dst = r_target.ptrw() + old_length;
	dst[p_count] = 0;
	return dst;
}

static _FORCE_INLINE_ uint8_t *extend_text(VariantTextWriter::Utf8Text &r_target, int64_t p_count) {
	return r_target.extend(size_t(p_count));
}

// p_count ASCII characters.
template <class T>
static _FORCE_INLINE_ void append_ascii(T &r_target, const char *p_text, int p_count) {
	auto *dst = extend_text(r_target, p_count);
	if (!dst) {
		return;
	}
	for (int i = 0; i < p_count; i++) {
		dst[i] = uint8_t(p_text[i]);
	}
}

// Backslash escapes that the reader turns back into the same characters: the usual
// letters where the reader knows them, \uXXXX for every other control character.
static void append_escaped(String &r_target, const String &p_text) {
	static const char *hex = "0123456789abcdef";
	const int len = p_text.length();
	const CharType *chars = p_text.ptr();
	// Most texts hold nothing to escape: they are appended whole.
	int plain = 0;
	while (plain < len && chars[plain] >= 32 && chars[plain] != '\\' && chars[plain] != '\'' && chars[plain] != '?' &&
			chars[plain] != '"') {
		plain++;
	}
	if (plain == len) {
		r_target += p_text;
		return;
	}
	for (int i = 0; i < len; i++) {
		const CharType c = chars[i];
		switch (c) {
			case '\\':
				r_target += "\\\\";
				break;
			case 8:
				r_target += "\\b";
				break;
			case 12:
				r_target += "\\f";
				break;
			case 10:
				r_target += "\\n";
				break;
			case 13:
				r_target += "\\r";
				break;
			case 9:
				r_target += "\\t";
				break;
			case '\'':
				r_target += "\\'";
				break;
			case '?':
				r_target += "\\?";
				break;
			case '"':
				r_target += "\\\"";
				break;
			default: {
				if (c >= 0 && c < 32) {
					r_target += "\\u00";
					r_target += CharType(hex[(c >> 4) & 0xF]);
					r_target += CharType(hex[c & 0xF]);
				} else {
					r_target += c;
				}
			} break;
		}
	}
}

// Only the backslash and the double quote are escaped: the text may span lines.
static void append_quoted(String &r_target, const String &p_text) {
	const int len = p_text.length();
	const CharType *chars = p_text.ptr();
	int escapes = 0;
	for (int i = 0; i < len; i++) {
		escapes += chars[i] == '\\' || chars[i] == '"';
	}
	// One resize for the whole quoted text instead of one per character.
	const int start = r_target.length();
	const int total = start + len + escapes + 2;
	ERR_FAIL_COND(int64_t(total) + 1 > int64_t(INT32_MAX));
	if (r_target.resize(total + 1) != OK) {
		return;
	}
	CharType *dst = r_target.ptrw() + start;
	*dst++ = '"';
	for (int i = 0; i < len; i++) {
		const CharType c = chars[i];
		if (c == '\\' || c == '"') {
			*dst++ = '\\';
		}
		*dst++ = c;
	}
	*dst++ = '"';
	*dst = 0;
}

// The bytes go through the String forms above only for the rare texts that hold
// something to escape; the rest is appended as it is.
static void append_escaped(VariantTextWriter::Utf8Text &r_target, const String &p_text) {
	String escaped;
	append_escaped(escaped, p_text);
	r_target += escaped;
}

static void append_quoted(VariantTextWriter::Utf8Text &r_target, const String &p_text) {
	const int len = p_text.length();
	const CharType *chars = p_text.ptr();
	for (int i = 0; i < len; i++) {
		if (chars[i] == '\\' || chars[i] == '"') {
			String quoted;
			append_quoted(quoted, p_text);
			r_target += quoted;
			return;
		}
	}
	r_target += "\"";
	r_target += p_text;
	r_target += "\"";
}

// "a, b, c" for 32-bit floats, each with the shortest text that reads back.
template <class T>
static void append_floats(T &r_target, const float *p_values, int p_count) {
	char buffer[2 + 65];
	for (int i = 0; i < p_count; i++) {
		int n = 0;
		if (i > 0) {
			buffer[0] = ',';
			buffer[1] = ' ';
			n = 2;
		}
		n += format_float32_chars(p_values[i], buffer + n);
		append_ascii(r_target, buffer, n);
	}
}

// The decimal digits of p_value, most significant first, into r_digits; their count.
template <class C>
static _FORCE_INLINE_ int integer_digits(uint64_t p_value, C *r_digits) {
	C reversed[20];
	int n = 0;
	do {
		reversed[n++] = C('0' + p_value % 10);
		p_value /= 10;
	} while (p_value);
	for (int i = 0; i < n; i++) {
		r_digits[i] = reversed[n - 1 - i];
	}
	return n;
}

// The decimal digits of every byte value, each followed by ", " and padded to eight.
struct ByteWords {
	uint8_t chars[256][8] = {};
	uint8_t digits[256];
	ByteWords() {
		for (int v = 0; v < 256; v++) {
			const int n = integer_digits(uint64_t(v), chars[v]);
			chars[v][n] = ',';
			chars[v][n + 1] = ' ';
			digits[v] = uint8_t(n);
		}
	}
};

static const ByteWords &byte_words() {
	static const ByteWords words;
	return words;
}

// "a, b, c" for integer values, written into the text's own buffer after one extension
// to the exact length: a text of a few million numbers is otherwise a few million small
// Strings, or a buffer reallocated again and again as it grows.
template <class V, class T>
static void append_integers(T &r_target, const V *p_values, int p_count) {
	if (p_count <= 0) {
		return;
	}
	// Bytes take their digits from a table of all 256.
	const ByteWords &byte_digits = byte_words();
	constexpr bool bytes = std::is_same<V, uint8_t>::value;

	int64_t chars = int64_t(p_count - 1) * 2;
	for (int i = 0; i < p_count; i++) {
		if (bytes) {
			chars += byte_digits.digits[uint8_t(p_values[i])];
			continue;
		}
		const int64_t value = int64_t(p_values[i]);
		uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
		chars += value < 0;
		do {
			chars++;
			magnitude /= 10;
		} while (magnitude);
	}
	auto *dst = extend_text(r_target, chars);
	if (!dst) {
		return;
	}
	for (int i = 0; i < p_count; i++) {
		if (i > 0) {
			*dst++ = ',';
			*dst++ = ' ';
		}
		if (bytes) {
			const uint8_t v = uint8_t(p_values[i]);
			const uint8_t *digits = byte_digits.chars[v];
			const int n = byte_digits.digits[v];
			dst[0] = uint8_t(digits[0]);
			if (n > 1) {
				dst[1] = uint8_t(digits[1]);
				if (n > 2) {
					dst[2] = uint8_t(digits[2]);
				}
			}
			dst += n;
			continue;
		}
		const int64_t value = int64_t(p_values[i]);
		if (value < 0) {
			*dst++ = '-';
		}
		dst += integer_digits(value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value), dst);
	}
}

// Bytes into UTF-8 text: each byte's digits and the ", " after it are one eight-byte
// copy from a table, the buffer taken at its largest and the unused end given back.
static void append_integers(VariantTextWriter::Utf8Text &r_target, const uint8_t *p_values, int p_count) {
	if (p_count <= 0) {
		return;
	}
	const ByteWords &words = byte_words();
	const size_t most = size_t(p_count) * 5 + 8;
	uint8_t *const start = r_target.extend(most);
	if (!start) {
		return;
	}
	uint8_t *dst = start;
	for (int i = 0; i < p_count; i++) {
		const uint8_t v = p_values[i];
		memcpy(dst, words.chars[v], 8);
		dst += words.digits[v] + 2;
	}
	// No separator after the last.
	r_target.drop_last(most - size_t(dst - start - 2));
}

template <class T>
static void append_constructor(T &r_target, const char *p_name, const float *p_values, int p_count) {
	r_target += p_name;
	r_target += "( ";
	append_floats(r_target, p_values, p_count);
	r_target += " )";
}

namespace {

// Marks p_identity as being written for as long as it lives; refuses one already on the
// path (a value that holds itself) and paths deeper than the limit.
class WritePathEntry {
	Vector<const void *> &path;
	bool pushed = false;

public:
	WritePathEntry(Vector<const void *> &r_path, const void *p_identity) :
			path(r_path) {
		if (path.size() >= VariantTextWriter::MAX_NESTING_DEPTH) {
			return;
		}
		if (p_identity) {
			for (int i = 0; i < path.size(); i++) {
				if (path[i] == p_identity) {
					return;
				}
			}
		}
		pushed = !path.push_back(p_identity);
	}
	~WritePathEntry() {
		if (pushed) {
			path.resize(path.size() - 1);
		}
	}
	bool refused() const { return !pushed; }
};

} // namespace

namespace {

// Dictionary entries are written in key order, so that saved files do not change with
// the order in which the entries were made.
struct KeyValue {
	Variant key;
	Variant value;
	bool operator<(const KeyValue &p_other) const { return key < p_other.key; }
};

} // namespace

template <class T>
Error VariantTextWriter::_write_object(const Variant &p_variant, T &r_target, Context &p_context) {
	Object *obj = p_variant.get_validated_object();
	if (!obj) {
		r_target += "null";
		return OK;
	}
	Resource *res = Object::cast_to<Resource>(obj);
	if (res) {
		const Ref<Resource> ref(res);
		String res_text;
		if (p_context.encode_res_func) {
			res_text = p_context.encode_res_func(p_context.encode_res_userdata, ref);
		}
		if (res_text.empty() && res->get_path().is_resource_tree_path()) {
			res_text = "Resource( ";
			append_quoted(res_text, res->get_path());
			res_text += ")";
		}
		if (!res_text.empty()) {
			r_target += res_text;
			return OK;
		}
	}

	Vector<StringName> names;
	if (!list_written_properties(obj, names)) {
		// Null keeps the text around the object readable.
		r_target += "null";
		ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, "Out of memory while listing the properties of an object to write.");
	}
	WritePathEntry entry(p_context.path, obj);
	ERR_FAIL_COND_V_MSG(entry.refused(), ERR_INVALID_DATA, "An object that holds itself, or is nested too deep, has no text.");
	r_target += "Object(";
	r_target += obj->get_class();
	r_target += ",";
	for (int i = 0; i < names.size(); i++) {
		if (i > 0) {
			r_target += ",";
		}
		append_quoted(r_target, names[i]);
		r_target += ":";
		const Error err = _write(get_object_property(obj, names[i]), r_target, p_context);
		if (err != OK) {
			return err;
		}
	}
	r_target += ")\n";
	return OK;
}

template <class T>
Error VariantTextWriter::_write_dictionary(const Variant &p_variant, T &r_target, Context &p_context) {
	const Dictionary dict = p_variant;
	WritePathEntry entry(p_context.path, dict.id());
	ERR_FAIL_COND_V_MSG(entry.refused(), ERR_INVALID_DATA, "A dictionary that holds itself, or is nested too deep, has no text.");
	// Pairs are taken side by side rather than looked up again, so a key whose
	// hash changed after it went in keeps its value.
	const Array keys = dict.keys();
	const Array values = dict.values();
	List<KeyValue> pairs;
	for (int i = 0; i < keys.size(); i++) {
		pairs.push_back(KeyValue{ keys[i], values[i] });
	}
	pairs.sort();
	r_target += "{\n";
	for (const List<KeyValue>::Element *e = pairs.front(); e; e = e->next()) {
		Error err = _write(e->get().key, r_target, p_context);
		if (err != OK) {
			return err;
		}
		r_target += ": ";
		err = _write(e->get().value, r_target, p_context);
		if (err != OK) {
			return err;
		}
		r_target += e->next() ? ",\n" : "\n";
	}
	r_target += "}";
	return OK;
}

template <class T>
Error VariantTextWriter::_write_array(const Variant &p_variant, T &r_target, Context &p_context) {
	const Array array = p_variant;
	WritePathEntry entry(p_context.path, array.id());
	ERR_FAIL_COND_V_MSG(entry.refused(), ERR_INVALID_DATA, "An array that holds itself, or is nested too deep, has no text.");
	r_target += "[ ";
	const int len = array.size();
	for (int i = 0; i < len; i++) {
		if (i > 0) {
			r_target += ", ";
		}
		const Error err = _write(array[i], r_target, p_context);
		if (err != OK) {
			return err;
		}
	}
	r_target += " ]";
	return OK;
}

// Every kind that holds no other value, in a frame of its own so that the frames on the
// path of nested containers stay small.
template <class T>
void VariantTextWriter::_write_plain(const Variant &p_variant, T &r_target) {
	switch (p_variant.get_type()) {
		case Variant::NIL: {
			r_target += "null";
		} break;
		case Variant::BOOL: {
			r_target += p_variant.truth_value() ? "true" : "false";
		} break;
		case Variant::INT: {
			r_target += String::from_int64(int64_t(p_variant));
		} break;
		case Variant::REAL: {
			char text[65 + 2];
			int n = format_float_chars(double(p_variant), text);
			// The point keeps the value a real when it is read back.
			if (memchr(text, '.', size_t(n)) == nullptr && memchr(text, 'e', size_t(n)) == nullptr &&
					memchr(text, 'n', size_t(n)) == nullptr) {
				text[n++] = '.';
				text[n++] = '0';
			}
			append_ascii(r_target, text, n);
		} break;
		case Variant::STRING: {
			append_quoted(r_target, String(p_variant));
		} break;
		case Variant::VECTOR2: {
			const Vector2 v = p_variant;
			const float f[2] = { v.x, v.y };
			append_constructor(r_target, "Vector2", f, 2);
		} break;
		case Variant::RECT2: {
			const Rect2 r = p_variant;
			const float f[4] = { r.position.x, r.position.y, r.size.x, r.size.y };
			append_constructor(r_target, "Rect2", f, 4);
		} break;
		case Variant::VECTOR3: {
			const Vector3 v = p_variant;
			const float f[3] = { v.x, v.y, v.z };
			append_constructor(r_target, "Vector3", f, 3);
		} break;
		case Variant::TRANSFORM2D: {
			const Transform2D m = p_variant;
			const float f[6] = { m.elements[0].x, m.elements[0].y, m.elements[1].x, m.elements[1].y, m.elements[2].x, m.elements[2].y };
			append_constructor(r_target, "Transform2D", f, 6);
		} break;
		case Variant::PLANE: {
			const Plane p = p_variant;
			const float f[4] = { p.normal.x, p.normal.y, p.normal.z, p.d };
			append_constructor(r_target, "Plane", f, 4);
		} break;
		case Variant::QUAT: {
			const Quat q = p_variant;
			const float f[4] = { q.x, q.y, q.z, q.w };
			append_constructor(r_target, "Quat", f, 4);
		} break;
		case Variant::AABB: {
			const AABB b = p_variant;
			const float f[6] = { b.position.x, b.position.y, b.position.z, b.size.x, b.size.y, b.size.z };
			append_constructor(r_target, "AABB", f, 6);
		} break;
		case Variant::BASIS: {
			const Basis b = p_variant;
			float f[9];
			for (int i = 0; i < 3; i++) {
				f[i * 3 + 0] = b.elements[i].x;
				f[i * 3 + 1] = b.elements[i].y;
				f[i * 3 + 2] = b.elements[i].z;
			}
			append_constructor(r_target, "Basis", f, 9);
		} break;
		case Variant::TRANSFORM: {
			const Transform t = p_variant;
			float f[12];
			for (int i = 0; i < 3; i++) {
				f[i * 3 + 0] = t.basis.elements[i].x;
				f[i * 3 + 1] = t.basis.elements[i].y;
				f[i * 3 + 2] = t.basis.elements[i].z;
			}
			f[9] = t.origin.x;
			f[10] = t.origin.y;
			f[11] = t.origin.z;
			append_constructor(r_target, "Transform", f, 12);
		} break;
		case Variant::COLOR: {
			const Color c = p_variant;
			const float f[4] = { c.r, c.g, c.b, c.a };
			append_constructor(r_target, "Color", f, 4);
		} break;
		case Variant::NODE_PATH: {
			r_target += "NodePath(\"";
			append_escaped(r_target, String(NodePath(p_variant)));
			r_target += "\")";
		} break;
		case Variant::_RID: {
			// A server handle has no meaning in a file; null keeps the text around it
			// readable.
			r_target += "null";
		} break;
		case Variant::POOL_BYTE_ARRAY: {
			const PoolVector<uint8_t> data = p_variant;
			r_target += "PoolByteArray( ";
			PoolVector<uint8_t>::Read r = data.read();
			append_integers(r_target, r.ptr(), data.size());
			r_target += " )";
		} break;
		case Variant::POOL_INT_ARRAY: {
			const PoolVector<int> data = p_variant;
			r_target += "PoolIntArray( ";
			PoolVector<int>::Read r = data.read();
			append_integers(r_target, r.ptr(), data.size());
			r_target += " )";
		} break;
		case Variant::POOL_REAL_ARRAY: {
			const PoolVector<float> data = p_variant;
			r_target += "PoolRealArray( ";
			PoolVector<float>::Read r = data.read();
			append_floats(r_target, r.ptr(), data.size());
			r_target += " )";
		} break;
		case Variant::POOL_STRING_ARRAY: {
			const PoolVector<String> data = p_variant;
			r_target += "PoolStringArray( ";
			const int len = data.size();
			PoolVector<String>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i > 0) {
					r_target += ", ";
				}
				r_target += "\"";
				append_escaped(r_target, r[i]);
				r_target += "\"";
			}
			r_target += " )";
		} break;
		case Variant::POOL_VECTOR2_ARRAY: {
			const PoolVector<Vector2> data = p_variant;
			r_target += "PoolVector2Array( ";
			const int len = data.size();
			PoolVector<Vector2>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i > 0) {
					r_target += ", ";
				}
				const float f[2] = { r[i].x, r[i].y };
				append_floats(r_target, f, 2);
			}
			r_target += " )";
		} break;
		case Variant::POOL_VECTOR3_ARRAY: {
			const PoolVector<Vector3> data = p_variant;
			r_target += "PoolVector3Array( ";
			const int len = data.size();
			PoolVector<Vector3>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i > 0) {
					r_target += ", ";
				}
				const float f[3] = { r[i].x, r[i].y, r[i].z };
				append_floats(r_target, f, 3);
			}
			r_target += " )";
		} break;
		case Variant::POOL_COLOR_ARRAY: {
			const PoolVector<Color> data = p_variant;
			r_target += "PoolColorArray( ";
			const int len = data.size();
			PoolVector<Color>::Read r = data.read();
			for (int i = 0; i < len; i++) {
				if (i > 0) {
					r_target += ", ";
				}
				const float f[4] = { r[i].r, r[i].g, r[i].b, r[i].a };
				append_floats(r_target, f, 4);
			}
			r_target += " )";
		} break;
		default: {
		} break;
	}
}

template <class T>
Error VariantTextWriter::_write(const Variant &p_variant, T &r_target, Context &p_context) {
	switch (p_variant.get_type()) {
		case Variant::OBJECT:
			return _write_object(p_variant, r_target, p_context);
		case Variant::DICTIONARY:
			return _write_dictionary(p_variant, r_target, p_context);
		case Variant::ARRAY:
			return _write_array(p_variant, r_target, p_context);
		default:
			_write_plain(p_variant, r_target);
			return OK;
	}
}

Error VariantTextWriter::write(const Variant &p_variant, String &r_target, EncodeResourceFunction p_encode_res_func, void *p_encode_res_userdata) {
	Context context;
	context.encode_res_func = p_encode_res_func;
	context.encode_res_userdata = p_encode_res_userdata;
	return _write(p_variant, r_target, context);
}

Error VariantTextWriter::write(const Variant &p_variant, Utf8Text &r_target, EncodeResourceFunction p_encode_res_func, void *p_encode_res_userdata) {
	Context context;
	context.encode_res_func = p_encode_res_func;
	context.encode_res_userdata = p_encode_res_userdata;
	return _write(p_variant, r_target, context);
}

Error VariantTextWriter::write_to_string(const Variant &p_variant, String &r_string) {
	r_string = String();
	return write(p_variant, r_string);
}
