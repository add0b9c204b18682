#ifndef ZARVO_RICH_TEXT_LABEL_H
#define ZARVO_RICH_TEXT_LABEL_H

// A control that shows formatted text held as a tree of items: runs of text and images are
// leaves; fonts, colours, underline, strikethrough, alignment, indents, lists, tables,
// links and animated effects are items whose children they apply to. Frames (the root and
// every table cell) keep an array of lines, each remembering the item it starts with and
// the layout measured for it.
//
// Building only appends items and marks lines out of date; the line caches are brought up
// to date lazily (by drawing, the minimum size and the pointer look-ups), one line at a
// time by one line routine that measures, draws or hit-tests.

#include "core/local_vector.h"
#include "scene/gui/control.h"
#include "scene/gui/rich_text_effect.h"
#include "scene/main/node_part.h"

class Font;
class InputEvent;
class InputEventKey;
class InputEventMouseButton;
class InputEventMouseMotion;
class Texture;
class VScrollBar;

class RichTextLabel : public Control {
	ZARVO_CLASS(RichTextLabel, Control);

public:
	enum Align : int32_t {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL
	};

	enum ListType : int32_t {
		LIST_NUMBERS,
		LIST_LETTERS,
		LIST_DOTS
	};

	enum ItemKind : int32_t {
		ITEM_FRAME,
		ITEM_TEXT,
		ITEM_IMAGE,
		ITEM_NEWLINE,
		ITEM_FONT,
		ITEM_COLOR,
		ITEM_UNDERLINE,
		ITEM_STRIKETHROUGH,
		ITEM_ALIGN,
		ITEM_INDENT,
		ITEM_LIST,
		ITEM_TABLE,
		ITEM_FADE,
		ITEM_SHAKE,
		ITEM_WAVE,
		ITEM_TORNADO,
		ITEM_RAINBOW,
		ITEM_META,
		ITEM_CUSTOMFX
	};

	enum ProcessMode : int32_t {
		PROCESS_CACHE,
		PROCESS_DRAW,
		PROCESS_POINTER
	};

	enum {
		// The line routine recurses once per table level, so the nesting is bounded.
		MAX_TABLE_DEPTH = 64,
		MAX_TABLE_COLUMNS = 1024,
		// Image display sizes are kept within this many pixels a side.
		MAX_IMAGE_SIZE = 16384,
	};

	struct Item {
		int index = 0;
		Item *parent = nullptr;
		ItemKind type;
		// The children, in insertion order: an intrusive list, so that an item steps to its
		// next sibling and leaves its parent in constant time.
		Item *first_child = nullptr;
		Item *last_child = nullptr;
		Item *prev_sibling = nullptr;
		Item *next_sibling = nullptr;
		int line = 0;
		// Set while a removal has unlinked the item and not yet freed it.
		bool unlinked = false;

		explicit Item(ItemKind p_type) :
				type(p_type) {}
		// Children are freed by the label (without recursion), never by an item.
		virtual ~Item() {}
		Item(const Item &) = delete;
		Item &operator=(const Item &) = delete;
	};

	struct FrameLine {
		Item *first_item = nullptr;
		LocalArray<int> row_offsets;
		LocalArray<int> row_heights;
		LocalArray<int> row_ascents;
		LocalArray<int> row_descents;
		LocalArray<int> row_space_counts;
		// The words of the line's text items in layout order, as measuring cut them at
		// words_width: where each ends in its item's text and its width. Drawing and hit
		// testing at that width read them instead of measuring every character again;
		// measuring rewrites them.
		struct Word {
			int end = 0;
			int width = 0;
		};
		LocalArray<Word> words;
		int words_width = -1;
		int height = 0;
		int accumulated_height = 0;
		int character_count = 0;
		// Kept with accumulated_height by validation: the greatest accumulated height of
		// this line and those before it (a line may be negative with a negative line
		// separation), and the characters of the lines before it, so that drawing finds
		// its first line by halving.
		int accumulated_height_max = 0;
		int characters_before = 0;
		int min_width = 0;
		int max_width = 0;
	};

	struct ItemFrame : Item {
		int line_in_parent = 0;
		bool is_cell = false;
		Vector<FrameLine> lines;
		int first_dirty_line = 0;
		ItemFrame *parent_frame = nullptr;
		ItemFrame() :
				Item(ITEM_FRAME) {}
	};

	struct ItemText : Item {
		String text;
		// Whether text holds a tab, kept with every change of text: drawing splits runs
		// only where one is.
		bool has_tab = false;
		ItemText() :
				Item(ITEM_TEXT) {}
	};

	struct ItemImage : Item {
		Ref<Texture> image;
		Size2 size;
		ItemImage() :
				Item(ITEM_IMAGE) {}
	};

	struct ItemNewline : Item {
		ItemNewline() :
				Item(ITEM_NEWLINE) {}
	};

	struct ItemFont : Item {
		Ref<Font> font;
		ItemFont() :
				Item(ITEM_FONT) {}
	};

	struct ItemColor : Item {
		Color color;
		ItemColor() :
				Item(ITEM_COLOR) {}
	};

	struct ItemUnderline : Item {
		ItemUnderline() :
				Item(ITEM_UNDERLINE) {}
	};

	struct ItemStrikethrough : Item {
		ItemStrikethrough() :
				Item(ITEM_STRIKETHROUGH) {}
	};

	struct ItemMeta : Item {
		Variant meta_value;
		ItemMeta() :
				Item(ITEM_META) {}
	};

	struct ItemAlign : Item {
		Align align = ALIGN_LEFT;
		ItemAlign() :
				Item(ITEM_ALIGN) {}
	};

	struct ItemIndent : Item {
		int level = 0;
		ItemIndent() :
				Item(ITEM_INDENT) {}
	};

	struct ItemList : Item {
		ListType list_type = LIST_NUMBERS;
		ItemList() :
				Item(ITEM_LIST) {}
	};

	struct TableColumn {
		bool expand = false;
		int expand_ratio = 1;
		int min_width = 0;
		int max_width = 0;
		int width = 0;
	};

	struct ItemTable : Item {
		Vector<TableColumn> columns;
		int total_width = 0;
		ItemTable() :
				Item(ITEM_TABLE) {}
	};

	// The effect fields start at the values the markup gives when a tag names none.
	struct ItemFade : Item {
		int start_index = 0;
		int length = 10;
		ItemFade() :
				Item(ITEM_FADE) {}
	};

	struct ItemFX : Item {
		float elapsed_time = 0.0f;
		explicit ItemFX(ItemKind p_type) :
				Item(p_type) {}
	};

	struct ItemShake : ItemFX {
		int strength = 5;
		float rate = 20.0f;
		uint64_t current_random = 0;
		uint64_t previous_random = 0;
		ItemShake() :
				ItemFX(ITEM_SHAKE) {}
	};

	struct ItemWave : ItemFX {
		float frequency = 5.0f;
		float amplitude = 20.0f;
		ItemWave() :
				ItemFX(ITEM_WAVE) {}
	};

	struct ItemTornado : ItemFX {
		float radius = 10.0f;
		float frequency = 1.0f;
		ItemTornado() :
				ItemFX(ITEM_TORNADO) {}
	};

	struct ItemRainbow : ItemFX {
		float saturation = 0.8f;
		float value = 0.8f;
		float frequency = 1.0f;
		ItemRainbow() :
				ItemFX(ITEM_RAINBOW) {}
	};

	// The transform handed to the effect's script for every character, and the effect.
	struct ItemCustomFX : ItemFX {
		Ref<CharFXTransform> fx_transform;
		Ref<RichTextEffect> effect;
		ItemCustomFX() :
				ItemFX(ITEM_CUSTOMFX) {}
		~ItemCustomFX() override;
	};

	struct SelectionState {
		Item *click_item = nullptr;
		int click_char = 0;
		Item *from_item = nullptr;
		int from_char = 0;
		Item *to_item = nullptr;
		int to_char = 0;
		bool active = false;
		bool enabled = false;
	};

	// What one character of an effect run ends up as.
	struct EffectState {
		bool visible = true;
		Vector2 offset;
		Color color;
		CharType character = 0;
		// Scripted effects run for a text item until one of them reports a failure.
		bool custom_enabled = true;
		int absolute_index = 0;
	};

private:
	ItemFrame *main_frame = nullptr;
	Item *current_item = nullptr;
	ItemFrame *current_frame = nullptr;
	NodePart<VScrollBar> v_scroll_part;
	bool scroll_visible = false;
	bool scroll_follow = false;
	bool following_end = false;
	bool scroll_active = true;
	int scroll_reserved_width = 0;
	bool scroll_moved = false;
	bool in_scroll_update = false;
	int next_item_index = 1;
	int visible_line_count = 0;
	int tab_size = 4;
	bool meta_underlined = true;
	bool override_selected_font_color = false;
	Align default_align = ALIGN_LEFT;
	ItemMeta *hovered_meta = nullptr;
	Variant current_meta_value;
	SelectionState selection;
	int visible_characters = -1;
	float percent_visible = 1.0f;
	bool bbcode_enabled = false;
	String bbcode_text;
	Vector<Ref<RichTextEffect>> custom_effects;
	int fixed_width = -1;
	bool fit_content_height = false;
	// Set while the label draws: effect scripts run then, and the items and lines they
	// would change are being walked.
	bool drawing = false;

	// The theme item names, interned once: layout and drawing read them for every line.
	struct ThemeNames;
	static ThemeNames *theme_names;
	static const ThemeNames &_names();

	// Frees the item and its whole subtree without recursion, so that however deep the
	// nesting the thread stack does not grow.
	static void _free_subtree(Item *p_item);
	// Frees everything below p_root and leaves p_root itself, childless.
	static void _free_descendants(Item *p_root);
	static void _unlink(Item *p_item);
	void _add_newline_item();
	void _remove_item_subtree(Item *p_item, int p_line, Item *p_renumber_after, LocalArray<Item *> &r_unlinked);
	void _delete_line(int p_line);
	// Lets go of what points at items about to be freed: the hover, the selection and the
	// first items of lines.
	void _forget_items(const LocalArray<Item *> &p_unlinked);
	void _end_meta_hover();
	void _clear_selection();
	int _table_depth() const;
	void _push_theme_font(const StringName &p_name);
	// Lays out, draws or hit-tests a table met in a line; returns the non-blank rows its
	// cells drew.
	int _process_table(ItemTable *p_table, const Vector2 &p_ofs, int &r_pen, int &r_row_height, int p_width, int p_y,
			ProcessMode p_mode, const Ref<Font> &p_cell_font, const Color &p_base_color, float p_fill_ofs,
			const Point2 &p_click_pos, Item **r_click_item, int *r_click_char, bool *r_outside, bool &r_found,
			bool &r_cell_visible);
	void _draw();
	void _advance_effects();
	void _update_scroll_visibility();
	void _scroll_changed(double p_value);
	void _apply_bbcode_text();
	// Reports and says true while the label draws: the content cannot change then.
	bool _refuse_while_drawing(const char *p_function) const;
	void _reparse_effects();

	// Input.
	bool _lines_dirty() const;
	void _find_click(ItemFrame *p_frame, const Point2 &p_point, Item **r_click_item, int *r_click_char, bool *r_outside);
	void _mouse_button(const InputEventMouseButton *p_event);
	void _mouse_motion(const InputEventMouseMotion *p_event);
	void _key(const InputEventKey *p_event);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	static void init_theme_names();
	static void finish_theme_names();

	// The tree walks.
	static Item *next_item_in_order(Item *p_item);
	static Item *next_item_in_frame(Item *p_item);
	static bool has_layout_content(Item *p_item, Item *p_ignore);
	void invalidate_last_line(ItemFrame *p_frame);

	// Lookups along the item and its ancestors.
	static Ref<Font> find_font(Item *p_item);
	static Color find_color(Item *p_item, const Color &p_default);
	Align find_align(Item *p_item) const;
	int find_margin(Item *p_item, const Ref<Font> &p_base_font) const;
	// What reaches an item from itself and its ancestors, found in one walk up: the
	// nearest fade item, whether an underline, meta or strikethrough item encloses it, and
	// its effects nearest first.
	struct TextStyle {
		ItemFade *fade = nullptr;
		bool underline = false;
		bool meta = false;
		bool strikethrough = false;
		LocalArray<ItemFX *> effects;
	};
	static void fetch_text_style(Item *p_item, TextStyle &r_style);

	// Applies the built-in effects of the stack (nearest first) to one character at x
	// (the character's x plus the origin's).
	static void apply_effects(const LocalArray<ItemFX *> &p_stack, int p_item_offset, float p_x, EffectState &r_state);
	// The hue-sector colour of the rainbow effect.
	static Color rainbow_color(float p_hue, float p_saturation, float p_value, float p_alpha);

	// The line routine: measures, draws or hit-tests one line of a frame and returns the
	// number of non-blank rows it ended (draw and pointer modes).
	int _process_line(ItemFrame *p_frame, const Vector2 &p_ofs, int &r_y, int p_width, int p_line, ProcessMode p_mode,
			const Ref<Font> &p_base_font, const Color &p_base_color, const Color &p_font_color_shadow, bool p_shadow_as_outline,
			const Point2 &p_shadow_ofs, const Point2 &p_click_pos = Point2(), Item **r_click_item = nullptr,
			int *r_click_char = nullptr, bool *r_outside = nullptr, int p_char_count = 0);

	void validate_line_caches(ItemFrame *p_frame);
	Rect2 get_text_rect() const;
	int get_content_height() const;
	Size2 get_minimum_size() const override;

	// Building. Every item enters the tree through append_item, which the markup parser
	// shares (it alone makes effect items); the label owns the item from then on.
	void append_item(Item *p_item, bool p_enter = false, bool p_new_line = false);
	void add_text(const String &p_text);
	void add_image(const Ref<Texture> &p_image, int p_width = 0, int p_height = 0);
	void newline();
	void push_font(const Ref<Font> &p_font);
	void push_normal();
	void push_bold();
	void push_bold_italics();
	void push_italics();
	void push_mono();
	void push_color(const Color &p_color);
	void push_underline();
	void push_strikethrough();
	void push_meta(const Variant &p_meta);
	void push_align(Align p_align);
	void push_indent(int p_level);
	void push_list(ListType p_list);
	void push_table(int p_columns);
	void set_table_column_expand(int p_column, bool p_expand, int p_ratio = 1);
	void push_cell();
	void pop();
	void clear();
	void set_text(const String &p_text);
	bool remove_line(int p_line);
	String get_text() const;
	String get_bbcode() const { return bbcode_text; }

	// Markup.
	Error append_bbcode(const String &p_bbcode);
	Error parse_bbcode(const String &p_bbcode);
	void set_bbcode(const String &p_bbcode);
	void set_use_bbcode(bool p_enable);
	// The recorded type of the file at p_path, checked before it is loaded: only project
	// and user files without ".." pieces whose type is p_type (or derives from it) load.
	static bool markup_path_allowed(const String &p_path, const StringName &p_type);

	// Effects.
	void set_effects(const Array &p_effects);
	Array get_effects() const;
	void install_effect(const Variant &p_effect);
	virtual Dictionary parse_expressions_for_values(const Vector<String> &p_expressions);

	// Input.
	void _gui_input(const Ref<InputEvent> &p_event);
	CursorShape get_cursor_shape(const Point2 &p_point = Point2()) const override;
	void scroll_to_line(int p_line);
	static ItemMeta *find_meta(Item *p_item);
	void copy_selection();
	void find_click(const Point2 &p_point, Item **r_click_item, int *r_click_char, bool *r_outside) {
		_find_click(main_frame, p_point, r_click_item, r_click_char, r_outside);
	}

	// Options.
	void set_visible_characters(int p_visible);
	int get_visible_characters() const { return visible_characters; }
	void set_percent_visible(float p_percent);
	float get_percent_visible() const { return percent_visible; }
	int get_total_character_count() const;
	void set_tab_size(int p_spaces);
	int get_tab_size() const { return tab_size; }
	void set_meta_underline(bool p_underline);
	bool is_meta_underlined() const { return meta_underlined; }
	void set_override_selected_font_color(bool p_override) { override_selected_font_color = p_override; }
	bool is_overriding_selected_font_color() const { return override_selected_font_color; }
	void set_scroll_active(bool p_active);
	bool is_scroll_active() const { return scroll_active; }
	void set_scroll_follow(bool p_follow);
	bool is_scroll_following() const { return scroll_follow; }
	VScrollBar *get_v_scroll() const;
	void set_fit_content_height(bool p_enabled);
	bool is_fit_content_height_enabled() const { return fit_content_height; }
	void set_selection_enabled(bool p_enabled);
	bool is_selection_enabled() const { return selection.enabled; }
	bool is_using_bbcode() const { return bbcode_enabled; }
	int get_line_count() const;
	int get_visible_line_count() const;

	// State the other passes read, for inspection.
	ItemFrame *get_main_frame() const { return main_frame; }
	Item *get_current_item() const { return current_item; }
	ItemFrame *get_current_frame() const { return current_frame; }
	const SelectionState &get_selection() const { return selection; }
	// Sets a selection as the pointer input does.
	void set_selection(Item *p_from, int p_from_char, Item *p_to, int p_to_char);
	void set_hovered_meta(ItemMeta *p_meta);
	ItemMeta *get_hovered_meta() const { return hovered_meta; }
	bool is_scroll_visible() const { return scroll_visible; }
	int get_scroll_reserved_width() const { return scroll_reserved_width; }
	bool is_following_end() const { return following_end; }
	void advance_effects() { _advance_effects(); }

	RichTextLabel();
	~RichTextLabel() override;
};

#endif // ZARVO_RICH_TEXT_LABEL_H
