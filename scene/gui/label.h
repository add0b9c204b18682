#ifndef ZARVO_LABEL_H
#define ZARVO_LABEL_H

// A control that shows a block of translated text: split into words and lines (wrapped at
// the control's width with autowrap), aligned, and drawn with the theme's font, colour,
// shadow and outline. It can show only its first characters, skip its first lines and cap
// the lines it shows. The mouse passes through it.
//
// The layout is a list of word tokens and line-break markers, rebuilt lazily: what changes
// the layout only marks it dirty, and what needs it rebuilds it first.

#include "core/local_vector.h"
#include "scene/gui/control.h"

class Label : public Control {
	ZARVO_CLASS(Label, Control);

public:
	enum Align : int32_t {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL
	};
	enum VAlign : int32_t {
		VALIGN_TOP,
		VALIGN_CENTER,
		VALIGN_BOTTOM,
		VALIGN_FILL
	};

	// A word (start >= 0; a spaces-only token has start 0 and length 0) or the end of a line
	// (start is one of the markers).
	struct LayoutToken {
		enum {
			LINE_BREAK_NEWLINE = -1,
			LINE_BREAK_WRAP = -2
		};
		int start = 0;
		int length = 0;
		int width = 0; // The float sum of the advances, truncated.
		int spaces = 0; // Between the previous word and this one.
		LayoutToken *next = nullptr;
	};

private:
	Align align = ALIGN_LEFT;
	VAlign valign = VALIGN_TOP;
	String text;
	String translated_text;
	bool autowrap = false;
	bool clip_text = false;
	Size2 text_size;
	int line_count = 0;
	bool uppercase = false;
	bool layout_dirty = true;
	float percent_visible = 1.0f;
	LayoutToken *tokens = nullptr; // the first of token_store, linked in order
	LocalArray<LayoutToken> token_store; // one block, kept for the next build
	int total_characters = 0;
	int visible_characters = -1;
	int lines_skipped = 0;
	int max_lines_visible = -1;

	// The theme item names, interned once: drawing and layout read them for every label.
	struct ThemeNames;
	static ThemeNames *theme_names;
	static const ThemeNames &_names();

	void _free_tokens();
	void _append(LayoutToken *&r_last, int p_start, int p_length, int p_width, int p_spaces);
	CharType _char_at(int p_index) const;
	CharType _shown(CharType p_char) const;
	// The font height plus the line spacing, truncated; a height that truncates to 0 or
	// less counts as 1, so the division by it stays defined.
	int _line_step(const Ref<Font> &p_font, int p_line_spacing) const;
	void _draw();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// The interned theme item names, made and let go with the scene types.
	static void init_theme_names();
	static void finish_theme_names();

	void rebuild_layout();
	int measure_longest_line() const;

	void set_align(Align p_align);
	Align get_align() const { return align; }
	void set_valign(VAlign p_align);
	VAlign get_valign() const { return valign; }
	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_autowrap(bool p_autowrap);
	bool has_autowrap() const { return autowrap; }
	void set_clip_text(bool p_clip);
	bool is_clipping_text() const { return clip_text; }
	void set_uppercase(bool p_uppercase);
	bool is_uppercase() const { return uppercase; }

	int get_line_height() const;
	int get_line_count() const;
	int get_visible_line_count() const;
	int get_total_character_count() const;

	void set_visible_characters(int p_amount);
	int get_visible_characters() const { return visible_characters; }
	void set_percent_visible(float p_percent);
	float get_percent_visible() const { return percent_visible; }
	void set_lines_skipped(int p_lines);
	int get_lines_skipped() const { return lines_skipped; }
	void set_max_lines_visible(int p_lines);
	int get_max_lines_visible() const { return max_lines_visible; }

	// The layout as last built, for inspection (null when there are no tokens).
	const LayoutToken *get_layout() const { return tokens; }
	Size2 get_text_size() const { return text_size; }

	Size2 get_minimum_size() const override;

	Label(const String &p_text = String());
	~Label() override;
};

#endif // ZARVO_LABEL_H
