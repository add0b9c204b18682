// Keyword and region colouring: the colour map of a line and the caches behind it.

#include "scene/gui/text_edit.h"

namespace {

bool is_ascii_letter(CharType p_c) {
	return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z');
}

bool is_hex_letter(CharType p_c) {
	return (p_c >= 'a' && p_c <= 'f') || (p_c >= 'A' && p_c <= 'F');
}

bool is_digit(CharType p_c) {
	return p_c >= '0' && p_c <= '9';
}

} // namespace

void TextEdit::add_keyword_color(const String &p_keyword, const Color &p_color) {
	keywords.set(p_keyword, p_color);
	// Region states do not depend on keywords, so the region cache can stay.
	colour_entry_cache.clear();
	update();
}

bool TextEdit::has_keyword_color(const String &p_keyword) const {
	return keywords.has(p_keyword);
}

Color TextEdit::get_keyword_color(const String &p_keyword) const {
	ERR_FAIL_COND_V(!keywords.has(p_keyword), Color());
	return keywords.get(p_keyword);
}

void TextEdit::add_color_region(const String &p_begin_key, const String &p_end_key, const Color &p_color, bool p_line_only) {
	ColorRegion region;
	region.color = p_color;
	region.begin_key = p_begin_key;
	region.end_key = p_end_key;
	// Without an end key nothing could close the region on a later line, so it ends with its own
	// line.
	region.line_only = p_line_only || p_end_key.empty();
	region.same_keys = p_begin_key == p_end_key;
	color_regions.push_back(region);
	colour_entry_cache.clear();
	region_state_cache.clear();
	text.invalidate_widths();
	update();
}

void TextEdit::clear_colors() {
	keywords.clear();
	color_regions.clear();
	// The cached states are indices into color_regions and must go when that list is emptied.
	region_state_cache.clear();
	colour_entry_cache.clear();
	text.invalidate_widths();
	update();
}

void TextEdit::invalidate_colouring_from(int p_line) {
	// States are filled contiguously from line 0, so the entry count bounds the keys.
	const int count = int(region_state_cache.size());
	if (p_line < count) {
		region_state_cache.erase(region_state_cache.lower_bound(p_line), region_state_cache.end());
	}
	if (!colour_entry_cache.empty()) {
		colour_entry_cache.erase(colour_entry_cache.lower_bound(p_line - 1), colour_entry_cache.end());
	}
}

int TextEdit::_region_at_line_start(int p_line) {
	const auto found = region_state_cache.find(p_line);
	if (found != region_state_cache.end()) {
		return found->second;
	}
	int from = -1;
	int state = -1;
	auto below = region_state_cache.lower_bound(p_line);
	if (below != region_state_cache.begin()) {
		--below;
		from = below->first;
		state = below->second;
	}
	for (int i = from; i < p_line; i++) {
		if (i >= 0 && i < text.size()) {
			for (const auto &entry : text.get_color_region_info(i)) {
				const ColorRegionInfo &info = entry.second;
				const ColorRegion &region = color_regions[info.region];
				// Outside a region, a begin mark opens one. Inside, marks of other regions are
				// ignored, so a quote within a block comment opens nothing.
				if (state == -1) {
					if (!info.end) {
						state = info.region;
					}
				} else if (info.region == state && !region.line_only && (info.end || region.same_keys)) {
					state = -1;
				}
			}
			if (state != -1 && color_regions[state].line_only) {
				state = -1;
			}
		}
		region_state_cache[i + 1] = state;
	}
	return state;
}

// The map holds an entry where the colour changes, not one for every column, so a colour holds
// until the next entry. The line is read once from left to right, starting from the region state
// that earlier lines leave.
TextEdit::ColourMap TextEdit::get_line_colour_map(int p_line) {
	ERR_FAIL_INDEX_V(p_line, text.size(), ColourMap());
	const auto cached = colour_entry_cache.find(p_line);
	if (cached != colour_entry_cache.end()) {
		return cached->second;
	}

	ColourMap map;
	int in_region = _region_at_line_start(p_line);
	int deregion = 0;
	bool prev_is_char = false;
	bool prev_is_number = false;
	bool in_keyword = false;
	bool in_word = false;
	bool in_function_name = false;
	bool in_member_variable = false;
	bool is_hex_notation = false;
	Color color;
	Color prev_color;
	Color keyword_color;

	const String &s = text[p_line];
	const int n = s.length();
	const std::map<int, ColorRegionInfo> &marks = text.get_color_region_info(p_line);

	for (int j = 0; j < n; j++) {
		const CharType c = s[j];
		if (deregion > 0) {
			// Counts down the end key from its first character. For a key of two characters, the
			// second keeps the region's colour and the one after it is coloured afresh.
			deregion--;
			if (deregion == 0) {
				in_region = -1;
			}
		}
		if (deregion != 0) {
			// The end key of a region is being passed: it keeps the region's colour.
			if (color != prev_color) {
				prev_color = color;
				map[j] = color;
			}
			continue;
		}

		color = theme_cache.font_color;
		bool is_symbol = text_edit_is_symbol(c);
		bool is_char = !is_symbol;
		bool is_number = is_digit(c);

		if (is_hex_notation && (is_hex_letter(c) || is_number)) {
			is_number = true;
		} else {
			is_hex_notation = false;
		}

		// Lets a number go on through these characters, so the dot in 1.5 is not coloured as a
		// symbol. An x right after a 0 also turns on hex notation, where the letters a to f count
		// as digits.
		if ((c == '.' || c == 'x' || c == '_' || c == 'f' || c == 'e') && !in_word && prev_is_number && !is_number) {
			is_number = true;
			is_symbol = false;
			is_char = false;
			if (c == 'x' && j > 0 && s[j - 1] == '0') {
				is_hex_notation = true;
			}
		}

		if (!in_word && (is_ascii_letter(c) || c == '_') && !is_number) {
			in_word = true;
		}
		if ((in_keyword || in_word) && !is_hex_notation) {
			is_number = false;
		}
		// A dot does not end the word, so the name after it can still be taken for a member.
		if (is_symbol && c != '.' && in_word) {
			in_word = false;
		}

		if (is_symbol) {
			// Marks are looked up at symbols alone, so a key that begins with a letter or digit
			// has no effect here.
			const auto mark = marks.find(j);
			if (mark != marks.end()) {
				const ColorRegionInfo &info = mark->second;
				const ColorRegion &region = color_regions[info.region];
				if (in_region == -1 && !info.end) {
					in_region = info.region;
				} else if (in_region == info.region && !region.line_only && (info.end || region.same_keys)) {
					deregion = region.same_keys ? region.begin_key.length() : region.end_key.length();
				}
			}
		}

		if (!is_char) {
			in_keyword = false;
		}

		// Tested at the start of a word and against the whole of it, so a keyword "if" does not
		// colour the start of "iffy".
		if (in_region == -1 && !in_keyword && is_char && !prev_is_char) {
			int t = j;
			while (t < n && !text_edit_is_symbol(s[t])) {
				t++;
			}
			if (const Color *kc = keywords.getptr(s.substr(j, t - j))) {
				in_keyword = true;
				keyword_color = *kc;
			}
		}

		if (!in_function_name && in_word && !in_keyword) {
			// Looks past the rest of the word and any blanks for an opening bracket, so both
			// "foo(" and "foo (" count as functions.
			int k = j;
			while (k < n && !text_edit_is_symbol(s[k])) {
				k++;
			}
			while (k < n && (s[k] == '\t' || s[k] == ' ')) {
				k++;
			}
			if (k < n && s[k] == '(') {
				in_function_name = true;
			}
		}

		if (!in_function_name && !in_member_variable && !in_keyword && !is_number && in_word) {
			// Walks back to the symbol before the word; a dot there makes it a member.
			int k = j;
			while (k > 0 && !text_edit_is_symbol(s[k])) {
				k--;
			}
			if (s[k] == '.') {
				in_member_variable = true;
			}
		}

		if (is_symbol) {
			in_function_name = false;
			in_member_variable = false;
		}

		// The order sets the precedence: an open region hides everything else, and a keyword wins
		// over a member or function name.
		if (in_region >= 0) {
			color = color_regions[in_region].color;
		} else if (in_keyword) {
			color = keyword_color;
		} else if (in_member_variable) {
			color = theme_cache.member_variable_color;
		} else if (in_function_name) {
			color = theme_cache.function_color;
		} else if (is_symbol) {
			color = theme_cache.symbol_color;
		} else if (is_number) {
			color = theme_cache.number_color;
		}

		prev_is_char = is_char;
		prev_is_number = is_number;

		if (color != prev_color) {
			prev_color = color;
			map[j] = color;
		}
	}

	colour_entry_cache[p_line] = map;
	return map;
}
