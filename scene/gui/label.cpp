/*
 * Turns translated text into word tokens and line-break markers, then draws them as aligned lines
 * with an optional shadow. rebuild_layout produces the tokens together with line_count,
 * total_characters and text_size. Setters and notifications that change what is measured raise
 * layout_dirty, and _draw, get_minimum_size, get_line_count and get_total_character_count rebuild
 * first when it is set, through a const_cast where they are const. Tokens hold positions in
 * translated_text, so text and layout have to stay in step. Capitals are produced character by
 * character when measuring and drawing, and the stored text keeps its case.
 */
#include "scene/gui/label.h"

#include <vector>

#include "core/class_db.h"
#include "scene/gui/glyph_batch_drawer.h"
#include "scene/gui/gui_int.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "servers/visual_server.h"

namespace {

// Scripts of these ranges (CJK and its punctuation, compatibility forms) have no spaces
// between words, so a line may break between any two characters.
bool breaks_anywhere(CharType p_char) {
	// Both ends of each range are included. U+4E2D lies in the first range and may be parted from
	// its neighbour; 'A' (U+0041) lies in neither and stays with its word.
	return (p_char >= 0x2E08 && p_char <= 0xFAFF) || (p_char >= 0xFE30 && p_char <= 0xFE4F);
}

// A missing style box counts as one without margins, so callers can add or subtract the result
// unchecked.
Size2 style_minimum(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

} // namespace

struct Label::ThemeNames {
	StringName normal = "normal";
	StringName font = "font";
	StringName font_color = "font_color";
	StringName font_color_shadow = "font_color_shadow";
	StringName font_outline_modulate = "font_outline_modulate";
	StringName line_spacing = "line_spacing";
	StringName shadow_offset_x = "shadow_offset_x";
	StringName shadow_offset_y = "shadow_offset_y";
	StringName shadow_as_outline = "shadow_as_outline";
};

// Made with the scene types (or on first use without them) and let go with them, before
// the name table they belong to can go.
Label::ThemeNames *Label::theme_names = nullptr;

// Goes through init_theme_names, so a lookup made before the scene types are set up builds the
// table instead of reading a null pointer.
const Label::ThemeNames &Label::_names() {
	init_theme_names();
	return *theme_names;
}

// May be called repeatedly: an existing table is kept, so references handed out by _names stay
// valid.
void Label::init_theme_names() {
	if (!theme_names) {
		theme_names = new_object<ThemeNames>();
	}
}

void Label::finish_theme_names() {
	if (theme_names) {
		free_object(theme_names);
		// Cleared so that a second call frees nothing and a later _names builds a new table.
		theme_names = nullptr;
	}
}

Label::Label(const String &p_text) {
	// Stored directly: the label takes no input by default.
	set_mouse_filter(MOUSE_FILTER_IGNORE);
	// An empty p_text equals the initial text and returns early; layout_dirty starts out true, so
	// the first reader still builds a layout.
	set_text(p_text);
	set_v_size_flags(SIZE_SHRINK_CENTER);
}

Label::~Label() {
	_free_tokens();
}

// Both go together: tokens points into token_store and would dangle once the store is refilled.
void Label::_free_tokens() {
	token_store.clear();
	tokens = nullptr;
}

// Tokens are stored back to back and linked once the layout is built, so that drawing
// walks one block; r_last stays valid until the next append.
void Label::_append(LayoutToken *&r_last, int p_start, int p_length, int p_width, int p_spaces) {
	LayoutToken t;
	t.start = p_start;
	t.length = p_length;
	t.width = p_width;
	t.spaces = p_spaces;
	token_store.push_back(t);
	r_last = &token_store[token_store.size() - 1];
}

// An index outside the text gives 0, so the last character can ask for its successor without a
// check.
CharType Label::_char_at(int p_index) const {
	return p_index >= 0 && p_index < translated_text.length() ? translated_text[p_index] : 0;
}

// One character becomes one character, so token positions fit translated_text with capitals on or
// off.
CharType Label::_shown(CharType p_char) const {
	return uppercase ? find_upper(p_char) : p_char;
}

// A font height of 14 with a spacing of 3 gives 17; with a spacing of -20 the sum is -6 and the
// result 1.
int Label::_line_step(const Ref<Font> &p_font, int p_line_spacing) const {
	const int step = gui_int((p_font.is_valid() ? p_font->get_height() : 0.0f) + float(p_line_spacing));
	return step > 0 ? step : 1;
}

// Gives rebuild_layout its width when autowrap is off. Control characters add nothing, a newline
// closes a line, and the result is rounded up: lines of 31.2 and 40.5 give 41.
int Label::measure_longest_line() const {
	const Ref<Font> font = get_font(_names().font);
	FontGlyphRun run(font.ptr());
	float longest = 0;
	float line = 0;
	const int len = translated_text.length();
	for (int i = 0; i < len; i++) {
		const CharType c = _shown(translated_text[i]);
		if (c == '\n') {
			longest = MAX(longest, line);
			line = 0;
		} else if (c >= 32 && font.is_valid()) {
			line += font->get_char_size(c, _char_at(i + 1)).width;
		}
	}
	// The last line has no newline to close it, so it is compared here.
	return gui_int(std::ceil(MAX(longest, line)));
}

// Walks the text once, collecting a word until a space, a newline or a break ends it, then appends
// it with the number of spaces before it. "ab cd" on one line gives a token at 0 of length 2 with
// no spaces and one at 3 of length 2 with one space. line_width runs ahead of the tokens, as it
// includes the word still being collected.
void Label::rebuild_layout() {
	_free_tokens();

	const Ref<StyleBox> style = get_stylebox(_names().normal);
	int width;
	if (autowrap) {
		// The larger of the present size and the custom minimum counts, so a label not yet sized
		// wraps at its minimum and not at 0.
		width = gui_int(MAX(get_size().width, get_custom_minimum_size().width) - style_minimum(style).width);
	} else {
		width = measure_longest_line();
	}

	const Ref<Font> font = get_font(_names().font);
	FontGlyphRun run(font.ptr());
	const float space_width = font.is_valid() ? font->get_char_size(' ').width : 0.0f;
	const int line_spacing = get_constant(_names().line_spacing);

	line_count = 1;
	// Spaces and newlines are not counted, neither here nor against visible_characters in _draw,
	// so "ab cd" has 4 characters.
	total_characters = 0;
	float word_width = 0;
	float line_width = 0;
	int word_start = 0;
	int space_count = 0;
	LayoutToken *last = nullptr;

	const int len = translated_text.length();
	for (int i = 0; i <= len; i++) {
		// A closing space past the end finishes the last word.
		CharType c = i < len ? translated_text[i] : ' ';
		c = _shown(c);
		bool break_anywhere = breaks_anywhere(c);
		bool new_line = false;
		float char_width = 0;

		if (c <= 32) {
			if (word_width > 0) {
				// Spaces are stored with the word that follows them, so the count starts again for
				// the gap behind this word.
				_append(last, word_start, i - word_start, gui_int(word_width), space_count);
				word_width = 0;
				space_count = 0;
			} else if ((c == '\n' || i == len) && last && space_count != 0) {
				// Spaces with no word behind them get a token of length 0, so that their width
				// still counts when the line is aligned.
				_append(last, 0, 0, 0, space_count);
				space_count = 0;
				word_width = 0;
			}
			if (c == '\n') {
				new_line = true;
			} else if (c != ' ') {
				total_characters++;
			}
			// The closing space made up for i == len is not part of the text and must not widen
			// the line.
			if (i < len && translated_text[i] == ' ') {
				// Spaces at the start of the text or after a newline are kept as indentation.
				if (line_width > 0 || !last || last->start != LayoutToken::LINE_BREAK_WRAP) {
					space_count++;
					line_width += space_width;
				} else {
					// Spaces opening a wrapped line are dropped.
					space_count = 0;
				}
			}
		} else {
			if (word_width == 0) {
				word_start = i;
			}
			char_width = font.is_valid() ? font->get_char_size(c, _char_at(i + 1)).width : 0.0f;
			word_width += char_width;
			line_width += char_width;
			total_characters++;
			// A word wider than the line may be cut anywhere.
			if (autowrap && word_width > float(width)) {
				break_anywhere = true;
			}
		}

		// A wrap needs a token already on this line or a place where the word may be cut;
		// otherwise a single word exactly filling the line would get an empty line before it. With
		// characters and spaces of 10 and a width of 50, "aaa bbb" reaches 50 at the first b:
		// "aaa" stays, the marker follows, and the word begun at that b continues on the second
		// line.
		if (new_line || (autowrap && line_width >= float(width) && ((last && last->start >= 0) || break_anywhere))) {
			if (break_anywhere && word_width > 0) {
				// The word is cut in front of character i, whose advance is taken out and opens
				// the next piece. With a width of 25 and advances of 10, "abcd" is cut at c: this
				// token covers "ab" with width 20, and the next piece starts at 2 with width 10.
				_append(last, word_start, i - word_start, gui_int(word_width - char_width), space_count);
				word_start = i;
				word_width = char_width;
			}
			_append(last, new_line ? LayoutToken::LINE_BREAK_NEWLINE : LayoutToken::LINE_BREAK_WRAP, 0, 0, 0);
			// The unfinished word moves to the new line.
			line_width = word_width;
			line_count++;
			// Spaces before a word that moved down are dropped, so the word starts at the line's
			// edge.
			space_count = 0;
		}
	}

	LayoutToken *store = token_store.ptr();
	const uint32_t count = token_store.size();
	// Linking waits until here because push_back may move the block and leave earlier links
	// dangling. The test is written as i + 1 < count since count - 1 would wrap around for an
	// empty text, which has no tokens.
	for (uint32_t i = 0; i + 1 < count; i++) {
		store[i].next = &store[i + 1];
	}
	tokens = count ? store : nullptr;

	if (!autowrap) {
		text_size.width = float(width);
	}
	const int lines = max_lines_visible > 0 && line_count > max_lines_visible ? max_lines_visible : line_count;
	// Spacing lies between lines, so there is one less than there are lines: 3 lines of 14 with a
	// spacing of 3 need 14 * 3 + 3 * 2 = 48.
	text_size.height = (font.is_valid() ? font->get_height() : 0.0f) * float(lines) + float(int64_t(line_spacing) * (lines - 1));

	// With both the minimum size does not depend on the text.
	if (!autowrap || !clip_text) {
		minimum_size_changed();
	}
	layout_dirty = false;
}

Size2 Label::get_minimum_size() const {
	const Size2 style_min = style_minimum(get_stylebox(_names().normal));
	if (layout_dirty) {
		// The layout is a cache filled on demand, so building it from a const getter leaves the
		// text and settings as they were.
		const_cast<Label *>(this)->rebuild_layout();
	}
	// A wrapped label asks for a width of 1, because its height follows from the width it is
	// given. Clipping gives up the demand for height here, and the demand for width below.
	if (autowrap) {
		return (clip_text ? Size2(1, 1) : Size2(1, text_size.height)) + style_min;
	}
	Size2 m = text_size;
	if (clip_text) {
		m.width = 1;
	}
	return m + style_min;
}

int Label::get_line_height() const {
	const Ref<Font> font = get_font(_names().font);
	return font.is_valid() ? gui_int(font->get_height()) : 0;
}

int Label::get_line_count() const {
	if (!is_inside_tree()) {
		return 1;
	}
	if (layout_dirty) {
		const_cast<Label *>(this)->rebuild_layout();
	}
	return line_count;
}

int Label::get_visible_line_count() const {
	const int line_spacing = get_constant(_names().line_spacing);
	const int step = _line_step(get_font(_names().font), line_spacing);
	// One spacing is added because the last line needs none after it: a height of 48 with a step
	// of 17 and a spacing of 3 gives 51 / 17 = 3 lines, where 48 / 17 would give 2.
	int lines = gui_int((get_size().height - style_minimum(get_stylebox(_names().normal)).height + float(line_spacing)) / float(step));
	if (lines > line_count) {
		lines = line_count;
	}
	if (max_lines_visible >= 0 && lines > max_lines_visible) {
		lines = max_lines_visible;
	}
	return lines;
}

int Label::get_total_character_count() const {
	if (layout_dirty) {
		const_cast<Label *>(this)->rebuild_layout();
	}
	return total_characters;
}

void Label::set_align(Align p_align) {
	ERR_FAIL_INDEX((int)p_align, 4);
	align = p_align;
	update();
}

void Label::set_valign(VAlign p_align) {
	ERR_FAIL_INDEX((int)p_align, 4);
	valign = p_align;
	update();
}

void Label::set_text(const String &p_text) {
	if (text == p_text) {
		return;
	}
	text = p_text;
	translated_text = tr(StringName(p_text));
	layout_dirty = true;
	// The fraction is kept and the count derived anew from the new text: half of 20 characters is
	// 10, half of 30 is 15. That needs total_characters, hence the rebuild at once.
	if (percent_visible < 1.0f) {
		rebuild_layout();
		visible_characters = gui_int(float(total_characters) * percent_visible);
	}
	update();
}

void Label::set_autowrap(bool p_autowrap) {
	if (autowrap == p_autowrap) {
		return;
	}
	autowrap = p_autowrap;
	layout_dirty = true;
	update();
	// With autowrap and clipping both on, rebuild_layout does not announce a new minimum size, so
	// it is announced here.
	if (clip_text) {
		minimum_size_changed();
	}
}

// Clipping affects the minimum size and the drawing but not the tokens, so the layout stays valid.
void Label::set_clip_text(bool p_clip) {
	clip_text = p_clip;
	update();
	minimum_size_changed();
}

void Label::set_uppercase(bool p_uppercase) {
	uppercase = p_uppercase;
	// Capitals have other advances, so words and lines have to be measured again.
	layout_dirty = true;
	update();
}

void Label::set_visible_characters(int p_amount) {
	visible_characters = p_amount;
	if (layout_dirty) {
		rebuild_layout();
	}
	// Without characters this would divide by 0, so the former fraction is kept.
	if (total_characters > 0) {
		percent_visible = float(visible_characters) / float(total_characters);
	}
	update();
}

// A fraction below 0 or from 1 upwards means the whole text, stored as a count of -1. With 40
// characters, 0.25 gives a count of 10.
void Label::set_percent_visible(float p_percent) {
	if (p_percent < 0 || p_percent >= 1) {
		visible_characters = -1;
		percent_visible = 1.0f;
	} else {
		if (layout_dirty) {
			rebuild_layout();
		}
		percent_visible = p_percent;
		visible_characters = gui_int(float(total_characters) * p_percent);
	}
	update();
}

void Label::set_lines_skipped(int p_lines) {
	ERR_FAIL_COND(p_lines < 0);
	lines_skipped = p_lines;
	update();
}

void Label::set_max_lines_visible(int p_lines) {
	max_lines_visible = p_lines;
	update();
}

void Label::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_TRANSLATION_CHANGED: {
			const String translated = tr(StringName(text));
			if (translated == translated_text) {
				return;
			}
			translated_text = translated;
			rebuild_layout();
			update();
		} break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
		case NOTIFICATION_RESIZED:
			layout_dirty = true;
			break;
		case NOTIFICATION_THEME_CHANGED:
			layout_dirty = true;
			update();
			break;
		default:
			break;
	}
}

void Label::_draw() {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs) {
		return; // A tree without a visual server has nothing to draw into.
	}
	const RID ci = get_canvas_item();
	if (clip_text) {
		vs->canvas_item_set_clip(ci, true);
	}
	if (layout_dirty) {
		rebuild_layout();
	}

	const Size2 size = get_size();
	const Ref<StyleBox> style = get_stylebox(_names().normal);
	const Ref<Font> font = get_font(_names().font);
	const Color font_color = get_color(_names().font_color);
	const Color shadow_color = get_color(_names().font_color_shadow);
	const bool shadow_as_outline = get_constant(_names().shadow_as_outline) != 0;
	const Point2 shadow_offset(float(get_constant(_names().shadow_offset_x)), float(get_constant(_names().shadow_offset_y)));
	const int line_spacing = get_constant(_names().line_spacing);
	const Color outline_modulate = get_color(_names().font_outline_modulate);

	if (style.is_valid()) {
		style->draw(ci, Rect2(Point2(), size));
	}
	vs->canvas_item_set_distance_field_mode(ci, font.is_valid() && font->is_distance_field_hint());
	if (font.is_null()) {
		// Without a font the background drawn above is all that appears.
		return;
	}

	const int step = _line_step(font, line_spacing);
	// The style box is not subtracted here, unlike in the count of visible lines.
	int lines_visible = gui_int((size.height + float(line_spacing)) / float(step));
	const float space_width = font->get_char_size(' ').width;
	if (lines_visible > line_count) {
		lines_visible = line_count;
	}
	if (max_lines_visible >= 0 && lines_visible > max_lines_visible) {
		lines_visible = max_lines_visible;
	}

	int vbegin = 0;
	int vstep = 0;
	if (lines_visible > 0) {
		// Taken wide: a huge size or theme constant must not wrap the sum.
		const int used = gui_int(double(int64_t(lines_visible) * step - line_spacing));
		switch (valign) {
			case VALIGN_TOP:
				break;
			case VALIGN_CENTER:
				vbegin = gui_int((size.height - float(used)) * 0.5f);
				break;
			case VALIGN_BOTTOM:
				vbegin = gui_int(size.height - float(used));
				break;
			case VALIGN_FILL:
				if (lines_visible > 1) {
					vstep = gui_int((size.height - float(used)) / float(lines_visible - 1));
				}
				break;
		}
	}

	if (!tokens) {
		return;
	}

	const Point2 style_offset = style.is_valid() ? style->get_offset() : Point2();
	const float style_right = style.is_valid() ? style->get_margin(MARGIN_RIGHT) : 0.0f;
	// A label too low for a full line still shows one.
	const int line_to = lines_skipped + (lines_visible > 0 ? lines_visible : 1);
	GlyphBatchDrawer drawer(font, outline_modulate);
	const uint32_t visible = uint32_t(visible_characters); // A negative count shows everything.
	uint32_t drawn = 0;
	const CharType *text = translated_text.ptr();
	const int text_length = translated_text.length();
	std::vector<CharType> shown; // a word in capitals

	const LayoutToken *t = tokens;
	for (int line = 0; t && line < line_to; line++) {
		if (line < lines_skipped) {
			while (t && t->start >= 0) {
				t = t->next;
			}
			if (t) {
				t = t->next;
			}
			continue;
		}
		// The line's first token is its own marker; the line still uses up its number and so its
		// height.
		if (t->start < 0) {
			t = t->next; // An empty line.
			continue;
		}

		const LayoutToken *from = t;
		int taken = 0;
		int spaces = 0;
		while (t && t->start >= 0) {
			// The whole line is summed before a word is drawn, because centring, right alignment
			// and filling need its full width. The words run from from up to to, which is the
			// marker, or null on the last line.
			taken += t->width;
			spaces += t->spaces;
			t = t->next;
		}
		const LayoutToken *to = t;
		// Only lines ended by wrapping are stretched.
		const bool can_fill = t && t->start == LayoutToken::LINE_BREAK_WRAP;
		if (t) {
			t = t->next; // The marker belongs to this line.
		}

		float x = 0;
		switch (align) {
			case ALIGN_FILL:
			case ALIGN_LEFT:
				x = style_offset.x;
				break;
			case ALIGN_CENTER:
				// Truncated and then halved as an integer, so that a centred line starts on a
				// whole pixel: 31 spare pixels give 15.
				x = float(gui_int(size.width - (float(taken) + float(spaces) * space_width)) / 2);
				break;
			case ALIGN_RIGHT:
				x = float(gui_int(size.width - style_right - (float(taken) + float(spaces) * space_width)));
				break;
		}
		const float y = style_offset.y + float(int64_t(line - lines_skipped) * step) + font->get_ascent() + float(vbegin) +
				float(int64_t(line) * vstep);

		for (const LayoutToken *w = from; w != to; w = w->next) {
			if (w->spaces) {
				x += float(w->spaces) * space_width;
				if (can_fill && align == ALIGN_FILL && spaces) {
					// Once per gap, whatever the number of spaces in it.
					x += float(gui_int((size.width - (float(taken) + space_width * float(spaces))) / float(spaces)));
				}
			}

			if (shadow_color.a > 0) {
				// The shadow is drawn first so that the word lies over it, and it counts on a copy
				// of drawn so that both end at the same character.
				uint32_t shadow_drawn = drawn;
				float shadow_x = x;
				for (int i = 0; i < w->length && shadow_drawn < visible; i++) {
					const CharType c = _shown(_char_at(w->start + i));
					const CharType n = _shown(_char_at(w->start + i + 1));
					const float advance = drawer.draw_char(ci, Point2(shadow_x, y) + shadow_offset, c, n, shadow_color);
					// Three more copies complete the four diagonals: an offset of (1, 1) is joined
					// by (-1, 1), (1, -1) and (-1, -1).
					if (shadow_as_outline) {
						drawer.draw_char(ci, Point2(shadow_x - shadow_offset.x, y + shadow_offset.y), c, n, shadow_color);
						drawer.draw_char(ci, Point2(shadow_x + shadow_offset.x, y - shadow_offset.y), c, n, shadow_color);
						drawer.draw_char(ci, Point2(shadow_x - shadow_offset.x, y - shadow_offset.y), c, n, shadow_color);
					}
					shadow_x += advance;
					shadow_drawn++;
				}
			}
			// The word's characters up to the visible count, as one run.
			const int count = drawn < visible ? int(MIN(uint32_t(MAX(w->length, 0)), visible - drawn)) : 0;
			// A run is read straight from the text, so it has to lie inside it; the loop in the
			// other branch goes through _char_at, which answers 0 outside.
			if (count > 0 && w->start >= 0 && w->start + count <= text_length) {
				const CharType *chars = text + w->start;
				if (uppercase) {
					shown.resize(size_t(count));
					for (int i = 0; i < count; i++) {
						shown[size_t(i)] = _shown(chars[i]);
					}
					chars = shown.data();
				}
				// The character after the run is passed for the pair spacing of the last one, and
				// the returned position is where the next word goes on.
				x = drawer.draw_chars(ci, x, y, chars, count, _shown(_char_at(w->start + count)), font_color);
				drawn += uint32_t(count);
			} else {
				for (int i = 0; i < w->length && drawn < visible; i++) {
					const CharType c = _shown(_char_at(w->start + i));
					const CharType n = _shown(_char_at(w->start + i + 1));
					x += drawer.draw_char(ci, Point2(x, y), c, n, font_color);
					drawn++;
				}
			}
		}
	}
}

void Label::register_methods() {
	_names();
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_align", &Label::set_align);
	ClassDB::bind_method("get_align", &Label::get_align);
	ClassDB::bind_method("set_valign", &Label::set_valign);
	ClassDB::bind_method("get_valign", &Label::get_valign);
	ClassDB::bind_method("set_text", &Label::set_text);
	ClassDB::bind_method("get_text", &Label::get_text);
	ClassDB::bind_method("set_autowrap", &Label::set_autowrap);
	ClassDB::bind_method("has_autowrap", &Label::has_autowrap);
	ClassDB::bind_method("set_clip_text", &Label::set_clip_text);
	ClassDB::bind_method("is_clipping_text", &Label::is_clipping_text);
	ClassDB::bind_method("set_uppercase", &Label::set_uppercase);
	ClassDB::bind_method("is_uppercase", &Label::is_uppercase);
	ClassDB::bind_method("get_line_height", &Label::get_line_height);
	ClassDB::bind_method("get_line_count", &Label::get_line_count);
	ClassDB::bind_method("get_visible_line_count", &Label::get_visible_line_count);
	ClassDB::bind_method("get_total_character_count", &Label::get_total_character_count);
	ClassDB::bind_method("set_visible_characters", &Label::set_visible_characters);
	ClassDB::bind_method("get_visible_characters", &Label::get_visible_characters);
	ClassDB::bind_method("set_percent_visible", &Label::set_percent_visible);
	ClassDB::bind_method("get_percent_visible", &Label::get_percent_visible);
	ClassDB::bind_method("set_lines_skipped", &Label::set_lines_skipped);
	ClassDB::bind_method("get_lines_skipped", &Label::get_lines_skipped);
	ClassDB::bind_method("set_max_lines_visible", &Label::set_max_lines_visible);
	ClassDB::bind_method("get_max_lines_visible", &Label::get_max_lines_visible);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED),
			"set_text", "get_text");
	// The names in the hint have to keep the order of the enum, as their position is the value:
	// Left is 0 and Fill is 3.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"), "set_align",
			"get_align");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "valign", PROPERTY_HINT_ENUM, "Top,Center,Bottom,Fill"), "set_valign",
			"get_valign");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autowrap"), "set_autowrap", "has_autowrap");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "clip_text"), "set_clip_text", "is_clipping_text");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "uppercase"), "set_uppercase", "is_uppercase");
	// The same state as percent_visible, seen as a count: setting one updates the other.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "visible_characters", PROPERTY_HINT_RANGE, "-1,128000,1", PROPERTY_USAGE_EDITOR),
			"set_visible_characters", "get_visible_characters");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "percent_visible", PROPERTY_HINT_RANGE, "0,1,0.001"),
			"set_percent_visible", "get_percent_visible");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "lines_skipped", PROPERTY_HINT_RANGE, "0,999,1"), "set_lines_skipped",
			"get_lines_skipped");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_lines_visible", PROPERTY_HINT_RANGE, "-1,999,1"),
			"set_max_lines_visible", "get_max_lines_visible");

	struct Constant {
		const char *enum_name;
		const char *name;
		int32_t value;
	};
	const Constant constants[] = {
		{ "Align", "ALIGN_LEFT", ALIGN_LEFT },
		{ "Align", "ALIGN_CENTER", ALIGN_CENTER },
		{ "Align", "ALIGN_RIGHT", ALIGN_RIGHT },
		{ "Align", "ALIGN_FILL", ALIGN_FILL },
		{ "VAlign", "VALIGN_TOP", VALIGN_TOP },
		{ "VAlign", "VALIGN_CENTER", VALIGN_CENTER },
		{ "VAlign", "VALIGN_BOTTOM", VALIGN_BOTTOM },
		{ "VAlign", "VALIGN_FILL", VALIGN_FILL },
	};
	for (const Constant &c : constants) {
		ClassDB::bind_integer_constant(cls, c.enum_name, c.name, c.value);
	}
}
