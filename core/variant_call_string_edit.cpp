// The built-in methods of String that cut, edit, re-case, strip, split and format text
// and turn sizes into display text. All but erase return a new text.

#include "core/variant_call.h"

#include "core/error_macros.h"
#include "core/pool_arrays.h"
#include "core/variant_payload.h"

namespace {

// Gives read access without a copy; erase, the one method here that changes its receiver, uses
// getw instead.
_FORCE_INLINE_ const String &string_of(Variant &p_self) {
	return VariantPayload<Variant::STRING>::get(p_self);
}

// Non-overlapping occurrences found case-insensitively, left to right; the search goes
// on after each replaced occurrence in the receiver, so inserted text is never searched.
String replace_nocase(const String &p_text, const String &p_what, const String &p_with) {
	// An empty p_what matches no particular place and would not move the search forward, so the
	// text comes back as it is.
	if (p_what.empty()) {
		return p_text;
	}
	String result;
	int from = 0;
	int at = p_text.findn(p_what, 0);
	if (at < 0) {
		return p_text;
	}
	while (at >= 0) {
		// from is the end of the last hit, at the start of the next. With "aXbxc", "x" and "-",
		// the loop adds "a-" and then "b-", and the final substr adds "c".
		result += p_text.substr(from, at - from);
		result += p_with;
		from = at + p_what.length();
		at = p_text.findn(p_what, from);
	}
	result += p_text.substr(from);
	return result;
}

String repeat(const String &p_text, int p_count) {
	ERR_FAIL_COND_V_AT("core/ustring", 4321, p_count < 0, "");
	// Held in 64 bits so that the product below cannot overflow: 65536 characters repeated 65536
	// times are 4294967296, which is refused, where an int would wrap to 0 and pass the test.
	const int64_t length = p_text.length();
	// A text holds at most 2^31 - 1 characters with its terminator.
	const bool too_long = length * p_count + 1 > int64_t(INT32_MAX);
	ERR_FAIL_COND_V_MSG(too_long, "", "The repeated text would be too long.");
	String result;
	// resize counts the terminator. "ab" repeated 3 times asks for 7 characters, is copied to
	// offsets 0, 2 and 4, and gets its zero at 6. An empty text or a count of 0 gives an empty
	// result without an error.
	if (length == 0 || p_count == 0 || result.resize(int(length * p_count) + 1) != OK) {
		return result;
	}
	CharType *w = result.ptrw();
	const CharType *r = p_text.c_str();
	for (int i = 0; i < p_count; i++) {
		memcpy(w + i * length, r, size_t(length) * sizeof(CharType));
	}
	w[length * p_count] = 0;
	return result;
}

String to_upper(const String &p_text) {
	// A share until the first character that changes.
	String upper = p_text;
	// find_upper maps one character to one character, so the length stays the same while the loop
	// writes.
	for (int i = 0; i < upper.length(); i++) {
		const CharType c = upper[i];
		const CharType u = find_upper(c);
		if (c != u) {
			upper.set(i, u);
		}
	}
	return upper;
}

String strip_escapes(const String &p_text) {
	String result;
	const int length = p_text.length();
	for (int i = 0; i < length; i++) {
		// Drops the control characters below the space, such as tab and line feed. The space
		// itself, 32, is the first one kept.
		if (p_text[i] >= 32) {
			result += p_text[i];
		}
	}
	return result;
}

// p_chars is a set for lstrip and rstrip: the order of its characters does not matter, and neither
// do repeats.
bool contains_char(const String &p_chars, CharType p_char) {
	const int length = p_chars.length();
	for (int i = 0; i < length; i++) {
		if (p_chars[i] == p_char) {
			return true;
		}
	}
	return false;
}

// Removes leading characters as long as each is in the set, not a fixed prefix: "abacus" with "ab"
// loses "a", "b" and "a" and becomes "cus". trim_prefix is the one that removes a whole prefix.
String lstrip(const String &p_text, const String &p_chars) {
	const int length = p_text.length();
	if (length == 0 || p_chars.empty()) {
		return p_text;
	}
	int begin = 0;
	while (begin < length && contains_char(p_chars, p_text[begin])) {
		begin++;
	}
	// With nothing to strip, the text is returned as it is and no part is cut out.
	return begin == 0 ? p_text : p_text.substr(begin);
}

String rstrip(const String &p_text, const String &p_chars) {
	const int length = p_text.length();
	if (length == 0 || p_chars.empty()) {
		return p_text;
	}
	int end = length;
	// Testing end > 0 first keeps the index from falling below 0 when every character is in the
	// set; the result is then left(0). "file.txt" with "tx." stops at end 4 and gives "file".
	while (end > 0 && contains_char(p_chars, p_text[end - 1])) {
		end--;
	}
	return end == length ? p_text : p_text.left(end);
}

// The indentation of the first line holding text comes off every line, character for
// character as far as it matches; lines of whitespace only become empty.
String dedent(const String &p_text) {
	String result;
	String indent;
	bool has_indent = false;
	bool has_text = false;
	int line_start = 0;
	// Where the kept part of the current line starts; -1 while that is undecided. Together with
	// has_text and line_start it is reset at each line feed, while indent and has_indent last for
	// the whole text.
	int indent_stop = -1;
	const int length = p_text.length();
	for (int i = 0; i < length; i++) {
		const CharType c = p_text[i];
		if (c == '\n') {
			// A line without text adds only its line feed, which is how whitespace lines become
			// empty.
			if (has_text) {
				result += p_text.substr(indent_stop, i - indent_stop);
			}
			result += "\n";
			has_text = false;
			line_start = i + 1;
			indent_stop = -1;
		} else if (!has_text) {
			// Anything above the space counts as text, so the indentation can hold spaces, tabs
			// and other characters up to 32.
			if (c > 32) {
				has_text = true;
				if (!has_indent) {
					has_indent = true;
					indent = p_text.substr(line_start, i - line_start);
					indent_stop = i;
				}
			}
			// Steps along the line while it agrees with indent. With two spaces as indent, a line
			// indented by four keeps two, and one indented by a single space keeps none. Text is
			// above 32 and indent holds nothing above 32, so the first text character never
			// matches. indent_stop is therefore set whenever has_text is, and the substr calls
			// rely on that.
			if (has_indent && indent_stop < 0) {
				const int j = i - line_start;
				if (j >= indent.length() || c != indent[j]) {
					indent_stop = i;
				}
			}
		}
	}
	// The last line may have no line feed to flush it, so it is added here.
	if (has_text) {
		result += p_text.substr(indent_stop, length - indent_stop);
	}
	return result;
}

// Copies the pieces into the pooled array the split methods are registered to return. No pieces,
// or a failed allocation, give an empty array.
PoolStringArray to_pool(const Vector<String> &p_pieces) {
	PoolStringArray pool;
	const int count = p_pieces.size();
	if (count == 0 || pool.resize(count) != OK) {
		return pool;
	}
	PoolStringArray::Write w = pool.write();
	if (!w.ptr()) {
		return PoolStringArray();
	}
	for (int i = 0; i < count; i++) {
		w[i] = p_pieces[i];
	}
	return pool;
}

// Each piece of the split is read on its own: a delimiter that could continue a number
// ("e" in "1e2") is never taken into the number before it.
PoolRealArray split_floats(const String &p_text, const String &p_delimiter, bool p_allow_empty) {
	// Collected in a Vector first because the number of values is known only at the end; the
	// pooled array is then sized once.
	Vector<real_t> values;
	const int length = p_text.length();
	const int delimiter_length = p_delimiter.length();
	int from = 0;
	while (true) {
		int end = p_text.find(p_delimiter, from);
		const bool found = end >= 0;
		if (!found) {
			// No further delimiter: the rest of the text is the last piece. After a trailing
			// delimiter that rest is empty, so "1,2," gives three values when empty pieces are
			// allowed and two when they are not.
			if (from < length || p_allow_empty) {
				end = length;
			} else {
				break;
			}
		}
		if (!found || from < end || p_allow_empty) {
			values.push_back(real_t(p_text.substr(from, end - from).to_double()));
		}
		// The last piece ends at the length of the text. A delimiter that was found starts before
		// that point, so the loop goes on behind it, even if nothing follows.
		if (end == length) {
			break;
		}
		from = end + delimiter_length;
	}
	PoolRealArray pool;
	const int count = values.size();
	if (count == 0 || pool.resize(count) != OK) {
		return pool;
	}
	PoolRealArray::Write w = pool.write();
	if (!w.ptr()) {
		return PoolRealArray();
	}
	for (int i = 0; i < count; i++) {
		w[i] = values[i];
	}
	return pool;
}

} // namespace

static void _call_String_substr(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).substr(*p_args[0], *p_args[1]);
}

static void _call_String_left(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).left(*p_args[0]);
}

static void _call_String_right(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).right(*p_args[0]);
}

static void _call_String_insert(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).insert(*p_args[0], *p_args[1]);
}

static void _call_String_erase(Variant &, Variant &p_self, const Variant **p_args) {
	// Registered const, yet it changes the value in place: the text stored in p_self.
	const int position = *p_args[0];
	// Both numbers are converted before the text is opened for writing. r_ret is not touched, in
	// line with the NIL return type.
	const int chars = *p_args[1];
	VariantPayload<Variant::STRING>::getw(p_self).erase(position, chars);
}

static void _call_String_replace(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).replace(p_args[0]->operator String(), p_args[1]->operator String());
}

static void _call_String_replacen(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = replace_nocase(string_of(p_self), *p_args[0], *p_args[1]);
}

static void _call_String_repeat(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = repeat(string_of(p_self), *p_args[0]);
}

static void _call_String_capitalize(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = string_of(p_self).capitalize();
}

static void _call_String_to_upper(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = to_upper(string_of(p_self));
}

static void _call_String_to_lower(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = string_of(p_self).to_lower();
}

static void _call_String_strip_edges(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).strip_edges(p_args[0]->truth_value(), p_args[1]->truth_value());
}

static void _call_String_strip_escapes(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = strip_escapes(string_of(p_self));
}

static void _call_String_lstrip(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = lstrip(string_of(p_self), *p_args[0]);
}

static void _call_String_rstrip(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = rstrip(string_of(p_self), *p_args[0]);
}

// Removes the prefix once and only as a whole: "ababc" without "ab" is "abc", where lstrip with
// the same argument leaves "c". If it does not match, the text is returned unchanged.
static void _call_String_trim_prefix(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const String &text = string_of(p_self);
	const String prefix = *p_args[0];
	r_ret = (!prefix.empty() && text.begins_with(prefix)) ? text.substr(prefix.length()) : text;
}

// The counterpart at the end, also applied once: "a.txt.txt" without ".txt" is "a.txt".
static void _call_String_trim_suffix(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	const String &text = string_of(p_self);
	const String suffix = *p_args[0];
	r_ret = (!suffix.empty() && text.ends_with(suffix)) ? text.left(text.length() - suffix.length()) : text;
}

static void _call_String_dedent(Variant &r_ret, Variant &p_self, const Variant **) {
	r_ret = dedent(string_of(p_self));
}

static void _call_String_split(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = to_pool(string_of(p_self).split(*p_args[0], p_args[1]->truth_value(), *p_args[2]));
}

static void _call_String_rsplit(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = to_pool(string_of(p_self).rsplit(*p_args[0], p_args[1]->truth_value(), *p_args[2]));
}

static void _call_String_split_floats(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = split_floats(string_of(p_self), *p_args[0], p_args[1]->truth_value());
}

static void _call_String_format(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).format(*p_args[0], *p_args[1]);
}

static void _call_String_pad_decimals(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).pad_decimals(*p_args[0]);
}

static void _call_String_pad_zeros(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	r_ret = string_of(p_self).pad_zeros(*p_args[0]);
}

// The size comes from the argument alone. The receiver is ignored, so the result is the same for
// any text it is called on.
static void _call_String_humanize_size(Variant &r_ret, Variant &, const Variant **p_args) {
	r_ret = String::humanize_size(p_args[0]->operator uint64_t());
}

void register_string_edit_methods() {
	const Variant::Type S = Variant::STRING;
	const Variant::Type INT = Variant::INT;
	const Variant::Type BOOL = Variant::BOOL;
	const Variant::Type NIL = Variant::NIL;
	const Vector<Variant> none;
	const BuiltinArg position("position", INT);

	// The -1 is the default of len, the last parameter; from has to be given.
	add_builtin_method(true, S, S, true, "substr", _call_String_substr, make_variant_vector(-1),
			BuiltinArg("from", INT), BuiltinArg("len", INT));
	add_builtin_method(true, S, S, true, "left", _call_String_left, none, position);
	add_builtin_method(true, S, S, true, "right", _call_String_right, none, position);
	add_builtin_method(true, S, S, true, "insert", _call_String_insert, none, position, BuiltinArg("what", S));
	// The one entry here with false after the return type, as erase gives nothing back.
	add_builtin_method(true, S, NIL, false, "erase", _call_String_erase, none, position, BuiltinArg("chars", INT));
	add_builtin_method(true, S, S, true, "replace", _call_String_replace, none, BuiltinArg("what", S),
			BuiltinArg("forwhat", S));
	add_builtin_method(true, S, S, true, "replacen", _call_String_replacen, none, BuiltinArg("what", S),
			BuiltinArg("forwhat", S));
	add_builtin_method(true, S, S, true, "repeat", _call_String_repeat, none, BuiltinArg("count", INT));
	add_builtin_method(true, S, S, true, "capitalize", _call_String_capitalize, none);
	add_builtin_method(true, S, S, true, "to_upper", _call_String_to_upper, none);
	add_builtin_method(true, S, S, true, "to_lower", _call_String_to_lower, none);
	add_builtin_method(true, S, S, true, "strip_edges", _call_String_strip_edges, make_variant_vector(true, true),
			BuiltinArg("left", BOOL), BuiltinArg("right", BOOL));
	add_builtin_method(true, S, S, true, "strip_escapes", _call_String_strip_escapes, none);
	add_builtin_method(true, S, S, true, "lstrip", _call_String_lstrip, none, BuiltinArg("chars", S));
	add_builtin_method(true, S, S, true, "rstrip", _call_String_rstrip, none, BuiltinArg("chars", S));
	add_builtin_method(true, S, S, true, "trim_prefix", _call_String_trim_prefix, none, BuiltinArg("prefix", S));
	add_builtin_method(true, S, S, true, "trim_suffix", _call_String_trim_suffix, none, BuiltinArg("suffix", S));
	add_builtin_method(true, S, S, true, "dedent", _call_String_dedent, none);
	// Two defaults for three parameters: allow_empty is true and maxsplit is 0, while the
	// delimiter has to be given. rsplit below is registered with the same pair.
	add_builtin_method(true, S, Variant::POOL_STRING_ARRAY, true, "split", _call_String_split,
			make_variant_vector(true, 0), BuiltinArg("delimiter", S), BuiltinArg("allow_empty", BOOL),
			BuiltinArg("maxsplit", INT));
	add_builtin_method(true, S, Variant::POOL_STRING_ARRAY, true, "rsplit", _call_String_rsplit,
			make_variant_vector(true, 0), BuiltinArg("delimiter", S), BuiltinArg("allow_empty", BOOL),
			BuiltinArg("maxsplit", INT));
	add_builtin_method(true, S, Variant::POOL_REAL_ARRAY, true, "split_floats", _call_String_split_floats,
			make_variant_vector(true), BuiltinArg("delimiter", S), BuiltinArg("allow_empty", BOOL));
	// values is registered as NIL, the only parameter here without a fixed type; the default "{_}"
	// belongs to placeholder.
	add_builtin_method(true, S, S, true, "format", _call_String_format, make_variant_vector("{_}"),
			BuiltinArg("values", NIL), BuiltinArg("placeholder", S));
	add_builtin_method(true, S, S, true, "pad_decimals", _call_String_pad_decimals, none, BuiltinArg("digits", INT));
	add_builtin_method(true, S, S, true, "pad_zeros", _call_String_pad_zeros, none, BuiltinArg("digits", INT));
	add_builtin_method(true, S, S, true, "humanize_size", _call_String_humanize_size, none, BuiltinArg("size", INT));
}
