// Editing text: substrings, inserting and erasing, replacing, splitting and single fields,
// trimming, identifier case conversion, number padding, escaping and the MD5 digest.
//
// Every operation returns a new value and leaves its input alone (erase excepted, which
// edits in place). A result equal to the input shares the input's buffer instead of
// copying it: most calls change nothing, and the share costs no allocation.

#include "core/ustring.h"

#include "core/crypto/crypto_core.h"
#include "core/static_init.h"
#include "core/translation.h"
#include "core/vector.h"

// Characters a node name may not hold, one piece each between the spaces.
const String String::invalid_node_name_characters ZARVO_STATIC_INIT(STATIC_INIT_INVALID_NODE_NAME_CHARACTERS) = ". : @ / \"";

static _FORCE_INLINE_ bool is_blank(CharType p_char) {
	return p_char <= 32;
}

static _FORCE_INLINE_ bool is_ascii_upper(CharType p_char) {
	return p_char >= 'A' && p_char <= 'Z';
}

static _FORCE_INLINE_ bool is_ascii_lower(CharType p_char) {
	return p_char >= 'a' && p_char <= 'z';
}

static _FORCE_INLINE_ bool is_ascii_digit(CharType p_char) {
	return p_char >= '0' && p_char <= '9';
}

// ---- Substrings and simple edits ----

String String::substr(int p_from, int p_chars) const {
	// The start is checked first: "the rest from p_from" of a far negative start would
	// not fit in an int.
	if (empty() || p_from < 0 || p_from >= length()) {
		return String();
	}
	if (p_chars == -1) {
		p_chars = length() - p_from;
	}
	if (p_chars <= 0) {
		return String();
	}
	if (p_chars > length() - p_from) {
		p_chars = length() - p_from;
	}
	if (p_from == 0 && p_chars >= length()) {
		return *this;
	}
	return String(c_str() + p_from, p_chars);
}

String String::left(int p_pos) const {
	if (p_pos <= 0) {
		return String();
	}
	if (p_pos >= length()) {
		return *this;
	}
	return substr(0, p_pos);
}

String String::right(int p_pos) const {
	if (p_pos >= length()) {
		return String();
	}
	if (p_pos <= 0) {
		return *this;
	}
	return substr(p_pos, length() - p_pos);
}

String String::insert(int p_at_pos, const String &p_string) const {
	if (p_at_pos < 0) {
		return *this;
	}
	if (p_at_pos > length()) {
		p_at_pos = length();
	}
	String pre;
	if (p_at_pos > 0) {
		pre = substr(0, p_at_pos);
	}
	String post;
	if (p_at_pos < length()) {
		post = substr(p_at_pos, length() - p_at_pos);
	}
	return pre + p_string + post;
}

void String::erase(int p_pos, int p_chars) {
	// A run of no characters or fewer erases nothing: read literally, a negative count
	// would keep the text up to the position and then repeat the text from before it,
	// so that an erase made the string longer.
	if (p_chars <= 0) {
		return;
	}
	// The rest starts after the erased run; computed wide, so that a huge count cannot
	// wrap around into the text.
	const int64_t rest_from = int64_t(p_pos) + p_chars;
	String rest;
	if (rest_from >= 0 && rest_from < length()) {
		rest = substr(int(rest_from), length() - int(rest_from));
	}
	*this = left(p_pos) + rest;
}

// p_count copies of p_char; the empty string when the buffer cannot be had (the buffer
// has reported it).
static String repeated(CharType p_char, int p_count) {
	String s;
	if (p_count <= 0) {
		return s;
	}
	// The count and the terminator must fit the int size of the buffer.
	static constexpr int MAX_COUNT = INT32_MAX - 1;
	ERR_FAIL_COND_V(p_count > MAX_COUNT, s);
	if (s.resize(p_count + 1) != OK) {
		return s;
	}
	CharType *w = s.ptrw();
	for (int i = 0; i < p_count; i++) {
		w[i] = p_char;
	}
	w[p_count] = 0;
	return s;
}

// ---- Replacing ----

String String::replace(const String &p_key, const String &p_with) const {
	String new_string;
	int search_from = 0;
	int result = 0;
	while ((result = find(p_key, search_from)) >= 0) {
		new_string += substr(search_from, result - search_from);
		new_string += p_with;
		search_from = result + p_key.length();
	}
	if (search_from == 0) {
		return *this;
	}
	new_string += substr(search_from, length() - search_from);
	return new_string;
}

String String::replace(const char *p_key, const char *p_with) const {
	// The key and the replacement are 8-bit text, widened like every other 8-bit text.
	return replace(String(p_key), String(p_with));
}

String String::replace_once(const String &p_key, const String &p_with) const {
	const int pos = find(p_key);
	if (pos >= 0) {
		return substr(0, pos) + p_with + substr(pos + p_key.length(), length());
	}
	return *this;
}

// ---- Splitting ----

Vector<String> String::split(const String &p_splitter, bool p_allow_empty, int p_maxsplit) const {
	Vector<String> ret;
	int from = 0;
	const int len = length();
	while (true) {
		int end = find(p_splitter, from);
		if (end < 0) {
			end = len;
		}
		if (p_allow_empty || (end > from)) {
			if (p_maxsplit <= 0) {
				ret.push_back(substr(from, end - from));
			} else if (p_maxsplit > 0) {
				// The last piece holds the unsplit rest, later delimiters included.
				if (ret.size() == p_maxsplit) {
					ret.push_back(substr(from, len));
					break;
				}
				ret.push_back(substr(from, end - from));
			}
		}
		if (end == len) {
			break;
		}
		from = end + p_splitter.length();
	}
	return ret;
}

Vector<String> String::rsplit(const String &p_splitter, bool p_allow_empty, int p_maxsplit) const {
	Vector<String> ret;
	const int len = length();
	const int splitter_len = p_splitter.length();
	int remaining_len = len;
	while (true) {
		if (remaining_len < splitter_len || (p_maxsplit > 0 && p_maxsplit == ret.size())) {
			// No room for another delimiter, or enough pieces: the rest is one piece.
			if (p_allow_empty || remaining_len > 0) {
				ret.push_back(substr(0, remaining_len));
			}
			break;
		}
		const int left_edge = rfind(p_splitter, remaining_len - splitter_len);
		if (left_edge < 0) {
			ret.push_back(substr(0, remaining_len));
			break;
		}
		const int substr_start = left_edge + splitter_len;
		if (p_allow_empty || substr_start < remaining_len) {
			ret.push_back(substr(substr_start, remaining_len - substr_start));
		}
		remaining_len = left_edge;
	}
	ret.invert();
	return ret;
}

Vector<String> String::split_spaces() const {
	Vector<String> ret;
	const int len = length();
	const CharType *src = c_str();
	int from = 0;
	bool inside = false;
	for (int i = 0; i <= len; i++) {
		// The end of the text counts as a blank, so the last word is closed too.
		const bool blank = i == len || is_blank(src[i]);
		if (!blank && !inside) {
			inside = true;
			from = i;
		} else if (blank && inside) {
			ret.push_back(substr(from, i - from));
			inside = false;
		}
	}
	return ret;
}

// ---- Fields ----

String String::field_at(const String &p_splitter, int p_slice) const {
	if (empty() || p_splitter.empty()) {
		return String();
	}
	int pos = 0;
	int prev_pos = 0;
	if (p_slice < 0) {
		return String();
	}
	if (find(p_splitter) == -1) {
		return *this;
	}
	int i = 0;
	while (true) {
		pos = find(p_splitter, pos);
		if (pos == -1) {
			pos = length(); // The last field ends with the text.
		}
		if (i == p_slice) {
			return substr(prev_pos, pos - prev_pos);
		}
		if (pos == length()) {
			return String(); // Fewer fields than asked for.
		}
		pos += p_splitter.length();
		prev_pos = pos;
		i++;
	}
}

String String::field_at_char(CharType p_splitter, int p_slice) const {
	if (empty()) {
		return String();
	}
	if (p_slice < 0) {
		return String();
	}
	const CharType *c = c_str();
	int i = 0;
	int prev = 0;
	int count = 0;
	while (true) {
		if (c[i] == 0 || c[i] == p_splitter) {
			if (p_slice == count) {
				return substr(prev, i - prev);
			} else if (c[i] == 0) {
				return String();
			} else {
				count++;
				prev = i + 1;
			}
		}
		i++;
	}
}

int String::count_fields(const String &p_splitter) const {
	if (p_splitter.empty()) {
		return 0;
	}
	if (empty()) {
		return 0;
	}
	int pos = 0;
	int slices = 1;
	while ((pos = find(p_splitter, pos)) >= 0) {
		slices++;
		pos += p_splitter.length();
	}
	return slices;
}

// ---- Trimming and case ----

String String::strip_edges(bool p_left, bool p_right) const {
	const int len = length();
	int beg = 0;
	int end = len;
	if (p_left) {
		for (int i = 0; i < len; i++) {
			if (is_blank(operator[](i))) {
				beg++;
			} else {
				break;
			}
		}
	}
	if (p_right) {
		for (int i = len - 1; i >= 0; i--) {
			if (is_blank(operator[](i))) {
				end--;
			} else {
				break;
			}
		}
	}
	if (beg == 0 && end == len) {
		return *this;
	}
	return substr(beg, end - beg);
}

String String::to_lower() const {
	// Starts as a share: the first changed character gives the copy its own buffer, and a
	// text without upper-case characters is never copied.
	String lower = *this;
	for (int i = 0; i < lower.length(); i++) {
		const CharType s = lower[i];
		const CharType t = find_lower(s);
		if (s != t) {
			lower.set(i, t);
		}
	}
	return lower;
}

String String::camel_to_snake_case(bool p_lowercase) const {
	String new_string;
	const int len = length();
	int start_index = 0;
	for (int i = 1; i < len; i++) {
		const CharType cur = operator[](i);
		const CharType prev = operator[](i - 1);
		const CharType next = i + 1 < len ? operator[](i + 1) : 0;
		const CharType next2 = i + 2 < len ? operator[](i + 2) : 0;

		const bool cond_a = is_ascii_upper(cur) && !is_ascii_upper(prev) && !is_ascii_digit(prev);
		// An acronym followed by a word: "XMLParser" splits before the "P".
		const bool cond_b = is_ascii_upper(prev) && is_ascii_upper(cur) && is_ascii_lower(next) && is_ascii_lower(next2);
		const bool cond_c = is_ascii_digit(cur) && !is_ascii_digit(prev);
		const bool cond_d = !is_ascii_digit(cur) && is_ascii_digit(prev) && (is_ascii_lower(next) || is_ascii_digit(next));

		if (cond_a || cond_b || cond_c || cond_d) {
			new_string += substr(start_index, i - start_index) + "_";
			start_index = i;
		}
	}
	new_string += substr(start_index, len - start_index);
	return p_lowercase ? new_string.to_lower() : new_string;
}

String String::capitalize() const {
	const String aux = camel_to_snake_case(true).replace("_", " ").strip_edges();
	String cap;
	const int fields = aux.count_fields(" ");
	for (int i = 0; i < fields; i++) {
		String slice = aux.field_at_char(' ', i);
		if (slice.length() > 0) {
			slice.set(0, find_upper(slice[0]));
			if (i > 0) {
				cap += " ";
			}
			cap += slice;
		}
	}
	return cap;
}

// ---- Numbers as text ----

String String::pad_decimals(int p_digits) const {
	String s = *this;
	int c = s.find(".");
	if (c == -1) {
		if (p_digits <= 0) {
			return s;
		}
		s += ".";
		c = s.length() - 1;
	} else if (p_digits <= 0) {
		return s.substr(0, c);
	}
	const int decimals = s.length() - (c + 1);
	if (decimals > p_digits) {
		s = s.substr(0, c + p_digits + 1); // Cut, not rounded.
	} else if (decimals < p_digits) {
		s += repeated('0', p_digits - decimals);
	}
	return s;
}

String String::humanize_size(uint64_t p_size) {
	static const char *const units[] = { "B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB" };
	uint64_t divisor = 1;
	int unit = 0;
	while (unit < 6 && divisor * 1024 < p_size) {
		divisor *= 1024;
		unit++;
	}
	int decimals = 0;
	if (unit > 0) {
		const uint64_t whole = p_size / divisor;
		decimals = whole <= 99 ? 2 : (whole <= 1023 ? 1 : 0);
	}
	// Looked up on every call, so a translation loaded later takes effect.
	return num(double(p_size) / double(divisor)).pad_decimals(decimals) + " " + tool_tr(units[unit]);
}

String String::pad_zeros(int p_digits) const {
	String s = *this;
	int end = s.find(".");
	if (end == -1) {
		end = s.length();
	}
	if (end == 0) {
		return s;
	}
	int begin = 0;
	while (begin < end && !is_ascii_digit(s[begin])) {
		begin++;
	}
	if (begin >= end) {
		return s;
	}
	// Zeros go after a sign or any other leading text, in front of the first digit.
	if (end - begin >= p_digits) {
		return s;
	}
	return s.substr(0, begin) + repeated('0', p_digits - (end - begin)) + s.substr(begin, s.length() - begin);
}

// ---- Escaping and names ----

String String::c_escape() const {
	String escaped = *this;
	// The backslash first, so the backslashes of the later escapes are not doubled.
	escaped = escaped.replace("\\", "\\\\");
	escaped = escaped.replace("\a", "\\a");
	escaped = escaped.replace("\b", "\\b");
	escaped = escaped.replace("\f", "\\f");
	escaped = escaped.replace("\n", "\\n");
	escaped = escaped.replace("\r", "\\r");
	escaped = escaped.replace("\t", "\\t");
	escaped = escaped.replace("\v", "\\v");
	escaped = escaped.replace("\'", "\\'");
	escaped = escaped.replace("\?", "\\?");
	escaped = escaped.replace("\"", "\\\"");
	return escaped;
}

String String::c_unescape() const {
	// One pass per kind, the doubled backslash last: a doubled backslash before "n" thus
	// ends as a backslash and a line feed.
	String unescaped = *this;
	unescaped = unescaped.replace("\\a", "\a");
	unescaped = unescaped.replace("\\b", "\b");
	unescaped = unescaped.replace("\\f", "\f");
	unescaped = unescaped.replace("\\n", "\n");
	unescaped = unescaped.replace("\\r", "\r");
	unescaped = unescaped.replace("\\t", "\t");
	unescaped = unescaped.replace("\\v", "\v");
	unescaped = unescaped.replace("\\'", "\'");
	unescaped = unescaped.replace("\\\"", "\"");
	unescaped = unescaped.replace("\\?", "?");
	unescaped = unescaped.replace("\\\\", "\\");
	return unescaped;
}

String String::xml_escape(bool p_escape_quotes) const {
	// "&" first: the entities written by the later steps begin with it.
	String str = *this;
	str = str.replace("&", "&amp;");
	str = str.replace("<", "&lt;");
	str = str.replace(">", "&gt;");
	if (p_escape_quotes) {
		str = str.replace("'", "&apos;");
		str = str.replace("\"", "&quot;");
	}
	return str;
}

String String::validate_node_name() const {
	const Vector<String> chars = invalid_node_name_characters.split(" ");
	String name = *this;
	for (int i = 0; i < chars.size(); i++) {
		name = name.replace(chars[i], "");
	}
	return name;
}

// ---- Digest ----

Vector<uint8_t> String::md5_buffer() const {
	const ByteString cs = utf8();
	unsigned char hash[16];
	CryptoCore::MD5Context ctx;
	ctx.start();
	if (cs.length() > 0) {
		ctx.update(reinterpret_cast<const unsigned char *>(cs.get_data()), size_t(cs.length()));
	}
	ctx.finish(hash);

	Vector<uint8_t> ret;
	if (ret.resize(16) != OK) {
		return ret;
	}
	uint8_t *w = ret.ptrw();
	for (int i = 0; i < 16; i++) {
		w[i] = hash[i];
	}
	return ret;
}

// ---- ByteString ----

void ByteString::operator+=(char p_byte) {
	const int old_size = size();
	const int new_size = old_size ? old_size + 1 : 2;
	if (resize(new_size) != OK) {
		return;
	}
	char *w = ptrw();
	w[new_size - 1] = 0;
	w[new_size - 2] = p_byte;
}
