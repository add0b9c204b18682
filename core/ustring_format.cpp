// Filling values into text: printf-style formatting driven by "%" conversions, and the
// substitution of named or numbered placeholders.

#include "core/ustring.h"

#include "core/array.h"
#include "core/dictionary.h"
#include "core/list.h"
#include "core/variant.h"
#include "core/vector.h"

namespace {

_FORCE_INLINE_ bool is_number(const Variant &p_value) {
	return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::REAL;
}

// The magnitude of p_value in base p_base, without sign. The magnitude of the most
// negative value is written in full.
String integer_digits(int64_t p_value, int p_base, bool p_capitalize) {
	uint64_t magnitude = p_value < 0 ? uint64_t(0) - uint64_t(p_value) : uint64_t(p_value);
	const char *digits = p_capitalize ? "0123456789ABCDEF" : "0123456789abcdef";
	CharType buffer[64];
	int at = 64;
	do {
		buffer[--at] = digits[magnitude % uint64_t(p_base)];
		magnitude /= uint64_t(p_base);
	} while (magnitude);
	return String(buffer + at, 64 - at);
}

// The sign goes in front of the padding when it is made of zeros or on the right of the
// text, else just before the digits (after the pad spaces).
String with_sign(const String &p_padded, int p_digit_count, const String &p_sign, bool p_in_front) {
	if (p_sign.empty()) {
		return p_padded;
	}
	if (p_in_front) {
		return p_sign + p_padded;
	}
	const int at = p_padded.length() - p_digit_count;
	return p_padded.substr(0, at) + p_sign + p_padded.substr(at, -1);
}

// A width or precision written with more digits than an int holds stays at the largest
// int: no text can be that long, so the padding refuses it as it refuses any such length.
int append_digit(int p_value, int p_digit) {
	if (p_value > (INT32_MAX - p_digit) / 10) {
		return INT32_MAX;
	}
	return p_value * 10 + p_digit;
}

String fill(const String &p_text, int p_width, bool p_left_justified, const String &p_pad) {
	return p_left_justified ? p_text.rpad(p_width, p_pad) : p_text.lpad(p_width, p_pad);
}

} // namespace

String String::sprintf(const Array &p_values, bool *r_error) const {
	String formatted;
	bool in_format = false;
	int value_index = 0;
	int min_chars = 0;
	int min_decimals = 6;
	bool in_decimals = false;
	bool pad_with_zeros = false;
	bool left_justified = false;
	bool show_sign = false;

	*r_error = true;

	const CharType *self = c_str();
	for (; *self; self++) {
		const CharType c = *self;

		if (!in_format) {
			if (c == '%') {
				in_format = true;
				min_chars = 0;
				min_decimals = 6;
				in_decimals = false;
				pad_with_zeros = false;
				left_justified = false;
				show_sign = false;
			} else {
				formatted += c;
			}
			continue;
		}

		switch (c) {
			case '%': {
				formatted += "%";
				in_format = false;
			} break;
			case 'd':
			case 'o':
			case 'x':
			case 'X': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				const Variant &value = p_values.get(value_index);
				if (!is_number(value)) {
					return "a number is required";
				}
				const int64_t v = value.operator int64_t();
				const int base = c == 'd' ? 10 : (c == 'o' ? 8 : 16);
				const String digits = integer_digits(v, base, c == 'X');
				const bool signed_out = v < 0 || show_sign;
				const int pad = signed_out ? min_chars - 1 : min_chars;
				const String pad_char = pad_with_zeros ? "0" : " ";
				const String padded = fill(digits, pad, left_justified, pad_char);
				const String sign = v < 0 ? "-" : (show_sign ? "+" : "");
				formatted += with_sign(padded, digits.length(), sign, pad_with_zeros || left_justified);
				value_index++;
				in_format = false;
			} break;
			case 'f': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				const Variant &value = p_values.get(value_index);
				if (!is_number(value)) {
					return "a number is required";
				}
				const double x = value.operator double();
				const bool negative = x < 0;
				const String digits = String::num(negative ? -x : x, min_decimals).pad_decimals(min_decimals);
				const bool signed_out = negative || show_sign;
				const int pad = signed_out ? min_chars - 1 : min_chars;
				const String pad_char = pad_with_zeros ? "0" : " ";
				if (left_justified && pad_with_zeros) {
					return "left justification cannot be used with zeros as the padding";
				}
				const String padded = fill(digits, pad, left_justified, pad_char);
				const String sign = signed_out ? (negative ? "-" : "+") : "";
				formatted += with_sign(padded, digits.length(), sign, left_justified || pad_with_zeros);
				value_index++;
				in_format = false;
			} break;
			case 's': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				const String text = p_values.get(value_index).operator String();
				formatted += fill(text, min_chars, left_justified, " ");
				value_index++;
				in_format = false;
			} break;
			case 'c': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				const Variant &value = p_values.get(value_index);
				String text;
				if (is_number(value)) {
					const int code = value.operator signed int();
					if (code < 0) {
						return "unsigned byte integer is lower than maximum";
					}
					if (code > 255) {
						return "unsigned byte integer is greater than maximum";
					}
					text = String::chr(code);
				} else if (value.get_type() == Variant::STRING) {
					text = value.operator String();
					if (text.length() != 1) {
						return "%c requires number or single-character string";
					}
				} else {
					return "%c requires number or single-character string";
				}
				formatted += fill(text, min_chars, left_justified, " ");
				value_index++;
				in_format = false;
			} break;
			case '-': {
				left_justified = true;
			} break;
			case '+': {
				show_sign = true;
			} break;
			case '0':
			case '1':
			case '2':
			case '3':
			case '4':
			case '5':
			case '6':
			case '7':
			case '8':
			case '9': {
				const int n = int(c - '0');
				if (in_decimals) {
					min_decimals = append_digit(min_decimals, n);
				} else if (c == '0' && min_chars == 0) {
					pad_with_zeros = true;
				} else {
					min_chars = append_digit(min_chars, n);
				}
			} break;
			case '.': {
				if (in_decimals) {
					return "too many decimal points in format";
				}
				in_decimals = true;
				min_decimals = 0;
			} break;
			case '*': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				const Variant &value = p_values.get(value_index);
				if (!is_number(value)) {
					return "* wants number";
				}
				const int size = value.operator signed int();
				if (in_decimals) {
					min_decimals = size;
				} else {
					min_chars = size;
				}
				value_index++;
			} break;
			default: {
				return "unsupported format character";
			}
		}
	}

	if (in_format) {
		return "incomplete format";
	}
	if (value_index != p_values.size()) {
		return "not all arguments converted during string formatting";
	}

	*r_error = false;
	return formatted;
}

namespace {

// Text between surrounding double quotes; a lone quote becomes empty.
String strip_quotes(const String &p_text) {
	const int len = p_text.length();
	if (len > 0 && p_text[0] == '"' && p_text[len - 1] == '"') {
		return len == 1 ? String() : p_text.substr(1, len - 2);
	}
	return p_text;
}

// One placeholder text and what replaces it. An "once" rule replaces a single occurrence
// and is then used up; the others replace every occurrence.
struct Substitution {
	String key;
	String value;
	bool once = false;
};

bool matches_at(const CharType *p_text, int p_len, int p_pos, const String &p_key) {
	const int key_len = p_key.length();
	if (key_len == 0 || p_pos + key_len > p_len) {
		return false;
	}
	const CharType *key = p_key.c_str();
	for (int i = 0; i < key_len; i++) {
		if (p_text[p_pos + i] != key[i]) {
			return false;
		}
	}
	return true;
}

// Applies the rules in one left-to-right pass over p_text. At each position the first
// rule, in the order the values came, whose placeholder starts there takes it; among
// rules with the same placeholder, the earliest one not used up does. What a rule puts
// in is copied to the result and never searched again, so a value that contains
// placeholder text stays as it is.
String substitute(const String &p_text, const Vector<Substitution> &p_rules) {
	const int rule_count = p_rules.size();
	if (rule_count == 0) {
		return p_text;
	}
	// Rules sharing a placeholder are used in turn: a rule is eligible once the rule
	// before it with the same placeholder is used up. Only once-rules get used up.
	Vector<int> previous_same;
	Vector<uint8_t> used;
	if (previous_same.resize(rule_count) != OK || used.resize(rule_count) != OK) {
		return p_text;
	}
	for (int i = 0; i < rule_count; i++) {
		previous_same.set(i, -1);
		used.set(i, 0);
		for (int j = i - 1; j >= 0; j--) {
			if (p_rules[j].key == p_rules[i].key) {
				previous_same.set(i, j);
				break;
			}
		}
	}

	const CharType *text = p_text.c_str();
	const int len = p_text.length();
	String result;
	int copied_from = 0;
	int pos = 0;
	while (pos < len) {
		int chosen = -1;
		for (int i = 0; i < rule_count; i++) {
			if (used[i] || (previous_same[i] >= 0 && !used[previous_same[i]])) {
				continue;
			}
			if (matches_at(text, len, pos, p_rules[i].key)) {
				chosen = i;
				break;
			}
		}
		if (chosen < 0) {
			pos++;
			continue;
		}
		result += p_text.substr(copied_from, pos - copied_from);
		result += p_rules[chosen].value;
		pos += p_rules[chosen].key.length();
		copied_from = pos;
		if (p_rules[chosen].once) {
			used.set(chosen, 1);
		}
	}
	if (copied_from == 0) {
		return p_text;
	}
	result += p_text.substr(copied_from, len - copied_from);
	return result;
}

} // namespace

String String::format(const Variant &p_values, const String &p_placeholder) const {
	// The characters up to the first 0.
	const String text(c_str());
	Vector<Substitution> rules;

	if (p_values.get_type() == Variant::ARRAY) {
		const Array values = p_values;
		const bool has_slot = p_placeholder.find("_") >= 0;
		for (int i = 0; i < values.size(); i++) {
			const Variant &element = values.get(i);
			Substitution rule;
			if (element.get_type() == Variant::ARRAY) {
				const Array pair = element;
				if (pair.size() != 2) {
					report_error("format", "core/ustring", __LINE__, "STRING.format Inner Array size != 2 ");
					continue;
				}
				rule.key = p_placeholder.replace("_", strip_quotes(pair.get(0)));
				rule.value = strip_quotes(pair.get(1));
			} else {
				rule.value = strip_quotes(element);
				if (has_slot) {
					rule.key = p_placeholder.replace("_", String::from_int64(i));
				} else {
					rule.key = p_placeholder;
					rule.once = true; // Successive values fill successive occurrences.
				}
			}
			rules.push_back(rule);
		}
	} else if (p_values.get_type() == Variant::DICTIONARY) {
		const Dictionary values = p_values;
		List<Variant> keys;
		values.get_key_list(&keys);
		for (const List<Variant>::Element *e = keys.front(); e; e = e->next()) {
			Substitution rule;
			rule.key = p_placeholder.replace("_", strip_quotes(e->get()));
			rule.value = strip_quotes(values.get_or_nil(e->get()));
			rules.push_back(rule);
		}
	} else {
		report_error("format", "core/ustring", __LINE__, "Invalid type: use Array or Dictionary.");
		return text;
	}

	return substitute(text, rules);
}
