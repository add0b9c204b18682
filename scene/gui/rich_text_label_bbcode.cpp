// The markup reader of the rich text label: one forward pass over text with tags in square
// brackets, turned into the building operations a script would call. Nothing is refused:
// a tag it does not know, a closing tag that does not match and a "[" without a "]" show
// as text.

#include "scene/gui/rich_text_label.h"

#include <cstring>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "scene/resources/font.h"
#include "scene/resources/texture.h"

#include "scene/gui/rich_text_label_names.h"

namespace {

struct NamedColor {
	const char *name;
	Color color;
};

// The lookup is an exact, case-sensitive match, so the names have to stay in lower case. Gray
// stands under both of its spellings.
const NamedColor NAMED_COLORS[] = {
	{ "aqua", Color(0, 1, 1) },
	{ "black", Color(0, 0, 0) },
	{ "blue", Color(0, 0, 1) },
	{ "fuchsia", Color(1, 0, 1) },
	{ "gray", Color(0.5f, 0.5f, 0.5f) },
	{ "grey", Color(0.5f, 0.5f, 0.5f) },
	{ "green", Color(0, 0.5f, 0) },
	{ "lime", Color(0, 1, 0) },
	{ "maroon", Color(0.5f, 0, 0) },
	{ "navy", Color(0, 0, 0.5f) },
	{ "olive", Color(0.5f, 0.5f, 0) },
	{ "purple", Color(0.5f, 0, 0.5f) },
	{ "red", Color(1, 0, 0) },
	{ "silver", Color(0.75f, 0.75f, 0.75f) },
	{ "teal", Color(0, 0.5f, 0.5f) },
	{ "white", Color(1, 1, 1) },
	{ "yellow", Color(1, 1, 0) },
};

// A value that starts with "#" goes to the hex reader whatever follows it. Anything else must
// equal a table name, and an unknown name gives p_default: "Red" is not "red" and yields the
// default.
Color markup_color(const String &p_value, const Color &p_default) {
	if (p_value.begins_with("#")) {
		return Color::html(p_value);
	}
	for (const NamedColor &c : NAMED_COLORS) {
		if (p_value == c.name) {
			return c.color;
		}
	}
	return p_default;
}

// A view of the text between a "[" and its "]".
struct Tag {
	// Points into the source string and owns nothing. The text is not terminated at len, so every
	// reader has to check len itself.
	const CharType *s = nullptr;
	int len = 0;

	// The length is compared first, so "b" does not match the tag "begin" although that tag begins
	// with it.
	bool is(const char *p_word) const {
		const int n = int(strlen(p_word));
		return n == len && begins(p_word);
	}
	bool begins(const char *p_word) const {
		const int n = int(strlen(p_word));
		// This bound keeps the loop below from reading past the tag into the text after its "]".
		if (n > len) {
			return false;
		}
		for (int i = 0; i < n; i++) {
			// A plain char may be signed. Going through uint8_t keeps a byte above 127 from
			// widening to a huge or negative character.
			if (s[i] != CharType(uint8_t(p_word[i]))) {
				return false;
			}
		}
		return true;
	}
	// Skips spaces only. For a tag that is empty or all spaces it returns len, which callers take
	// to mean that there is no first word.
	int first_word_start() const {
		int i = 0;
		while (i < len && s[i] == ' ') {
			i++;
		}
		return i;
	}
	// Whether the first word is p_word; compares no further than the word's length, so
	// that a long tag costs no more than a short one.
	bool first_word_is(const CharType *p_word, int p_len) const {
		const int from = first_word_start();
		// An empty word matches nothing. Without this test an effect with an empty name would
		// match a tag with no words.
		if (p_len == 0 || from + p_len > len) {
			return false;
		}
		for (int i = 0; i < p_len; i++) {
			if (s[from + i] != p_word[i]) {
				return false;
			}
		}
		// The word has to end where the tag ends or at a space: "wave" matches "wave amp=5" but
		// not "waves".
		return from + p_len == len || s[from + p_len] == ' ';
	}
	// The same test for a terminated word. Its length is found while comparing, so no separate
	// strlen pass is needed.
	bool first_word_is(const char *p_word) const {
		const int from = first_word_start();
		int i = 0;
		for (; p_word[i]; i++) {
			if (from + i >= len || s[from + i] != CharType(uint8_t(p_word[i]))) {
				return false;
			}
		}
		return i > 0 && (from + i == len || s[from + i] == ' ');
	}
};

// p_words must not be empty, and its first word must be one of the five built-in effect names.
// Settings that the tag does not give keep the defaults of the new item.
RichTextLabel::Item *new_effect_item(const Vector<String> &p_words) {
	const String &kind = p_words[0];
	// Each word sets the first key it begins with; a later word wins over an earlier one.
	auto value = [&](const char *p_key, String &r_value) {
		bool found = false;
		// Starts at 1 because word 0 is the effect's name.
		for (int i = 1; i < p_words.size(); i++) {
			if (p_words[i].begins_with(p_key)) {
				// The count is larger than what is left, so the substring runs to the end of the
				// word: "start=4" skips six characters and leaves "4".
				r_value = p_words[i].substr(int(strlen(p_key)), p_words[i].length());
				found = true;
			}
		}
		return found;
	};
	// A word counts for the first key of its tag it begins with.
	String v;
	// v is shared by all the lookups below, but it is read only after value() returned true and
	// has just written it. A setting that is absent therefore never picks up the text of an
	// earlier one.
	if (kind == "fade") {
		RichTextLabel::ItemFade *fade = new_object<RichTextLabel::ItemFade>();
		if (value("start=", v)) {
			fade->start_index = v.to_int();
		}
		if (value("length=", v)) {
			fade->length = v.to_int();
		}
		return fade;
	}
	if (kind == "shake") {
		RichTextLabel::ItemShake *shake = new_object<RichTextLabel::ItemShake>();
		if (value("level=", v)) {
			shake->strength = v.to_int();
		}
		if (value("rate=", v)) {
			shake->rate = float(v.to_double());
		}
		return shake;
	}
	if (kind == "wave") {
		RichTextLabel::ItemWave *wave = new_object<RichTextLabel::ItemWave>();
		if (value("amp=", v)) {
			wave->amplitude = float(v.to_double());
		}
		if (value("freq=", v)) {
			wave->frequency = float(v.to_double());
		}
		return wave;
	}
	if (kind == "tornado") {
		RichTextLabel::ItemTornado *tornado = new_object<RichTextLabel::ItemTornado>();
		if (value("radius=", v)) {
			tornado->radius = float(v.to_double());
		}
		if (value("freq=", v)) {
			tornado->frequency = float(v.to_double());
		}
		return tornado;
	}
	// Whatever is not one of the four kinds above becomes a rainbow. A new effect name added to
	// the caller's condition needs its own branch before this point.
	RichTextLabel::ItemRainbow *rainbow = new_object<RichTextLabel::ItemRainbow>();
	if (value("sat=", v)) {
		rainbow->saturation = float(v.to_double());
	}
	if (value("val=", v)) {
		rainbow->value = float(v.to_double());
	}
	if (value("freq=", v)) {
		rainbow->frequency = float(v.to_double());
	}
	return rainbow;
}

// An open tag's name: a built-in keyword, or the first word of an effect tag.
struct OpenTag {
	// Null means that the name is in word. Otherwise it points to a string literal, which outlives
	// the stack entry.
	const char *keyword = nullptr;
	String word;

	bool equals(const CharType *p_s, int p_len) const {
		if (!keyword) {
			// The lengths are compared first, so memcmp stays within both texts.
			return word.length() == p_len && memcmp(word.ptr(), p_s, sizeof(CharType) * size_t(p_len)) == 0;
		}
		int i = 0;
		for (; i < p_len && keyword[i]; i++) {
			if (p_s[i] != CharType(uint8_t(keyword[i]))) {
				return false;
			}
		}
		// Both texts have to end together. With the keyword "url" and the closing name "u" the
		// loop stops at 1, which equals p_len, but keyword[1] is "r" and the result is false.
		return i == p_len && !keyword[i];
	}
	// An effect tag has no keyword, so it never counts as a built-in one, even if its word is
	// spelled the same.
	bool is(const char *p_keyword) const { return keyword && strcmp(keyword, p_keyword) == 0; }
};

// The result is an index into the whole text, not an offset from p_from. A start at or past the
// end gives -1.
int find_char(const CharType *p_s, int p_len, int p_from, CharType p_c) {
	for (int i = p_from; i < p_len; i++) {
		if (p_s[i] == p_c) {
			return i;
		}
	}
	return -1;
}

} // namespace

// Decides from the path and the resource type alone, before the caller loads anything. The path
// must start with one of the two prefixes, have no ".." piece and name a resource whose class is
// p_type or derives from it.
bool RichTextLabel::markup_path_allowed(const String &p_path, const StringName &p_type) {
	bool allowed = p_path.begins_with("res://") || p_path.begins_with("user://");
	if (allowed) {
		const Vector<String> pieces = p_path.replace("\\", "/").split("/");
		for (int i = 0; i < pieces.size() && allowed; i++) {
			allowed = pieces[i] != "..";
		}
	}
	String type;
	if (allowed) {
		// A resource that is already loaded tells its class directly, and the loaders are not
		// asked.
		const Ref<Resource> cached = LoadedResourceCache::get_ref(p_path);
		if (cached.is_valid()) {
			type = cached->get_class();
		} else {
			// The first loader that names a type wins. One that recognizes the path but returns an
			// empty type lets the next have a try.
			for (int i = 0; i < ResourceLoader::get_loader_count() && type.empty(); i++) {
				const Ref<ResourceFormatLoader> loader = ResourceLoader::get_loader(i);
				if (loader.is_valid() && loader->recognize_path(p_path, p_type)) {
					type = loader->get_resource_type(p_path);
				}
			}
		}
		// An empty type means that no loader knew the file, which counts as a refusal.
		allowed = !type.empty() && ClassDB::is_parent_class(type, p_type);
	}
	if (!allowed) {
		ERR_PRINT("Markup loads only res:// and user:// files of type " + String(p_type) + ", without \"..\": \"" + p_path + "\".");
	}
	return allowed;
}

// Adds to what the label holds without clearing it. The list of open tags lives only for this
// call, so a closing tag in a later call does not match a tag opened here and shows as text.
Error RichTextLabel::append_bbcode(const String &p_bbcode) {
	// The refusal still returns OK, so the result does not tell the caller that nothing was added.
	if (_refuse_while_drawing("append_bbcode")) {
		return OK;
	}
	const ThemeNames &n = _names();
	const Ref<Font> normal_font = get_font(n.normal_font);
	const Ref<Font> bold_font = get_font(n.bold_font);
	const Ref<Font> italics_font = get_font(n.italics_font);
	const Ref<Font> bold_italics_font = get_font(n.bold_italics_font);
	const Ref<Font> mono_font = get_font(n.mono_font);
	const Color base_color = get_color(n.default_color);

	// Off until an effect needs it: the effect branches and the scan at the end switch it on
	// again.
	set_process_internal(false);

	// src and p_bbcode are the same text, so an index found in one is used directly in the other.
	const CharType *src = p_bbcode.ptr();
	const int len = p_bbcode.length();
	int pos = 0;
	// The names of the tags opened in this call, newest last.
	LocalArray<OpenTag> tag_stack;
	auto push_word = [&](const String &p_word) {
		OpenTag t;
		t.word = p_word;
		tag_stack.push_back(t);
	};
	bool in_bold = false;
	bool in_italics = false;
	int indent_level = 0;
	// The "]" found last: no other "]" lies between the bracket it closed and it, so a later
	// bracket before it closes there too. Every "]" is searched for once.
	int close = -1;
	// The tag names of the installed effects, read once a call needs them.
	LocalArray<Variant> effect_names;
	// A flag of its own is needed because an empty name list is also what a label without effects
	// has.
	bool effect_names_read = false;

	auto add_run = [&](int p_from, int p_to) {
		if (p_to > p_from) {
			add_text(p_bbcode.substr(p_from, p_to - p_from));
		}
	};

	// Each round adds the plain text up to the next "[" and then handles one bracket. Every path
	// either moves pos past that "[" or leaves the loop, so the loop ends.
	while (pos < len) {
		int brk = find_char(src, len, pos, '[');
		if (brk < 0) {
			brk = len;
		}
		add_run(pos, brk);
		if (brk == len) {
			break;
		}
		// In "[[b]" the first bracket is at 0 and its "]" at 3. The tag "[b" is unknown, so
		// reading resumes at 1, where 3 is still ahead and is used again, giving the tag "b".
		if (close <= brk) {
			close = find_char(src, len, brk + 1, ']');
			// With no "]" left no later bracket can be a tag either, so the rest is added as text
			// in one piece.
			if (close < 0) {
				add_run(brk, len);
				break;
			}
		}

		Tag tag;
		tag.s = src + brk + 1;
		tag.len = close - brk - 1;
		// Copies the tag's text after its first p_skip characters; for "url=abc" a skip of 4 gives
		// "abc".
		auto rest = [&](int p_skip) { return p_bbcode.substr(brk + 1 + p_skip, tag.len - p_skip); };

		// With no tag open, a closing tag goes on to the branches below and ends as text there.
		if (tag.len > 0 && tag.s[0] == '/' && tag_stack.size()) {
			// A reference into the stack, so it must not be used after the resize below.
			const OpenTag &top = tag_stack[tag_stack.size() - 1];
			const bool matches = top.equals(tag.s + 1, tag.len - 1);
			if (top.is("b")) {
				in_bold = false;
			} else if (top.is("i")) {
				in_italics = false;
			} else if (top.is("indent")) {
				indent_level--;
			}
			// The tag stays on the stack and no item is closed. Reading resumes at the "]", which
			// becomes the first character of the next plain run.
			if (!matches) {
				add_text("[" + rest(0));
				pos = close;
				continue;
			}
			tag_stack.resize(tag_stack.size() - 1);
			pos = close + 1;
			// An image opens no item that text goes into, so a pop() here would close whatever
			// surrounds it.
			if (!tag.is("/img")) {
				pop();
			}
			continue;
		}

		// Runs a building operation; its tag is open only when it opened an item (a refused
		// push opens none, and its closing tag must not close another).
		Item *before = current_item;
		auto opened = [&](const char *p_name) {
			if (current_item != before) {
				OpenTag t;
				t.keyword = p_name;
				tag_stack.push_back(t);
				return true;
			}
			return false;
		};
		pos = close + 1;

		// Keywords that differ in their first character cannot both apply: that character
		// picks the few worth comparing.
		const CharType c0 = tag.len ? tag.s[0] : 0;
		// A pushed font replaces the one around it, so bold inside italics needs the combined
		// font. The italics branch does the same the other way round.
		if (c0 == 'b' && tag.is("b")) {
			push_font(in_italics ? bold_italics_font : bold_font);
			if (opened("b")) {
				in_bold = true;
			}
		} else if (c0 == 'i' && tag.is("i")) {
			push_font(in_bold ? bold_italics_font : italics_font);
			if (opened("i")) {
				in_italics = true;
			}
		} else if (c0 == 'c' && tag.is("code")) {
			push_font(mono_font);
			opened("code");
		} else if (c0 == 't' && tag.begins("table=")) {
			// The clamp turns "table=0" into one column and holds large numbers to the maximum.
			push_table(CLAMP(rest(6).to_int(), 1, int(MAX_TABLE_COLUMNS)));
			opened("table");
		} else if (c0 == 'c' && tag.is("cell")) {
			push_cell();
			opened("cell");
		} else if (c0 == 'c' && tag.begins("cell=")) {
			const int ratio = MAX(rest(5).to_int(), 1);
			int column = -1;
			if (current_item->type != ITEM_TABLE) {
				report_error("get_current_table_column", __FILE__, __LINE__,
						"Condition \"current->type != ITEM_TABLE\" is true. Returned: -1");
			} else {
				// The cells are counted before the new one is pushed, and the remainder gives its
				// column: in a table of 3 columns with 4 cells the next one goes into column 4 % 3
				// = 1.
				ItemTable *table = static_cast<ItemTable *>(current_item);
				int children = 0;
				for (Item *c = table->first_child; c; c = c->next_sibling) {
					children++;
				}
				column = children % table->columns.size();
			}
			set_table_column_expand(column, true, ratio);
			push_cell();
			opened("cell");
		} else if (c0 == 'u' && tag.is("u")) {
			push_underline();
			opened("u");
		} else if (c0 == 's' && tag.is("s")) {
			push_strikethrough();
			opened("s");
		} else if (c0 == 'c' && tag.is("center")) {
			push_align(ALIGN_CENTER);
			opened("center");
		} else if (c0 == 'f' && tag.is("fill")) {
			push_align(ALIGN_FILL);
			opened("fill");
		} else if (c0 == 'r' && tag.is("right")) {
			push_align(ALIGN_RIGHT);
			opened("right");
		} else if (c0 == 'u' && tag.is("ul")) {
			push_list(LIST_DOTS);
			opened("ul");
		} else if (c0 == 'o' && tag.is("ol")) {
			push_list(LIST_NUMBERS);
			opened("ol");
		} else if (c0 == 'i' && tag.is("indent")) {
			// The level counts from the margin, not from the surrounding indent. It is raised only
			// if the push opened an item, so that a refused one leaves later levels alone.
			push_indent(indent_level + 1);
			if (opened("indent")) {
				indent_level++;
			}
		} else if (c0 == 'u' && tag.is("url")) {
			// Without a value the link's target is the text up to the next "[". pos stays where it
			// is, so that text is also shown: in "[url]abc[/url]" "abc" is both target and label.
			int end = find_char(src, len, pos, '[');
			if (end < 0) {
				end = len;
			}
			push_meta(p_bbcode.substr(pos, end - pos));
			opened("url");
		} else if (c0 == 'u' && tag.begins("url=")) {
			push_meta(rest(4));
			opened("url");
		} else if (c0 == 'i' && (tag.is("img") || tag.begins("img="))) {
			int end = find_char(src, len, pos, '[');
			if (end < 0) {
				end = len;
			}
			const String path = p_bbcode.substr(pos, end - pos);
			int width = 0;
			int height = 0;
			// Longer than 3 can only be the "img=" form. "img=64x32" gives width 64 and height 32,
			// and "img=64" leaves the height at 0.
			if (tag.len > 3) {
				const String size = rest(4);
				const int x = size.find("x");
				width = (x < 0 ? size : size.substr(0, x)).to_int();
				height = x < 0 ? 0 : size.substr(x + 1, size.length()).to_int();
				width = CLAMP(width, 0, int(MAX_IMAGE_SIZE));
				height = CLAMP(height, 0, int(MAX_IMAGE_SIZE));
			}
			if (markup_path_allowed(path, "Texture")) {
				// The load can fail or give another class. The cast then leaves the texture null
				// and no image is added.
				const Ref<Texture> texture(Object::cast_to<Texture>(ResourceLoader::load(path, "Texture").ptr()));
				if (texture.is_valid()) {
					add_image(texture, width, height);
				}
			}
			// Pushed directly and not through opened(), which would see no new current item. It is
			// done even when no image was added, so that "[/img]" still finds its tag.
			OpenTag t;
			t.keyword = "img";
			tag_stack.push_back(t);
			// Skips the path, which would otherwise show as text.
			pos = end;
		} else if (c0 == 'c' && tag.begins("color=")) {
			push_color(markup_color(rest(6), base_color));
			opened("color");
		} else if (c0 == 'f' && tag.begins("font=")) {
			const String path = rest(5);
			Ref<Font> font;
			if (markup_path_allowed(path, "Font")) {
				font = Ref<Font>(Object::cast_to<Font>(ResourceLoader::load(path, "Font").ptr()));
			}
			// A font that is refused or fails to load is replaced by the normal one, so the tag
			// still opens an item for its closing tag to close.
			push_font(font.is_valid() ? font : normal_font);
			opened("font");
		} else if (tag.first_word_is("fade") || tag.first_word_is("shake") || tag.first_word_is("wave") ||
				   tag.first_word_is("tornado") || tag.first_word_is("rainbow")) {
			// Empty pieces are dropped, so extra spaces do no harm and words[0] is the word that
			// the condition matched.
			const Vector<String> words = rest(0).split(" ", false);
			Item *item = new_effect_item(words);
			append_item(item, true);
			push_word(words[0]);
			// A fade is the one effect here that does not ask for processing on each frame.
			if (item->type != ITEM_FADE) {
				set_process_internal(true);
			}
		} else {
			Ref<RichTextEffect> effect;
			const int from = tag.first_word_start();
			if (from < tag.len) {
				// Read at the first tag that is not built in, so text without such tags never asks
				// the effects for their names.
				if (!effect_names_read) {
					effect_names_read = true;
					for (int i = 0; i < custom_effects.size(); i++) {
						// An empty entry adds a placeholder, because effect_names and
						// custom_effects are read with the same index.
						effect_names.push_back(custom_effects[i].is_valid() ? custom_effects[i]->get_bbcode_name() : Variant());
					}
				}
				// The first effect with a matching name wins over later ones. The built-in tags
				// were tested before, so an effect cannot replace them.
				for (int i = 0; i < custom_effects.size() && effect.is_null(); i++) {
					if (effect_names[i].get_type() != Variant::STRING) {
						continue; // Only a text can equal the tag's first word.
					}
					const String name = effect_names[i];
					if (tag.first_word_is(name.ptr(), name.length())) {
						effect = custom_effects[i];
					}
				}
			}
			if (effect.is_null()) {
				// Not a tag: its "[" is text, and what follows is read again.
				add_text("[");
				pos = brk + 1;
				continue;
			}
			Vector<String> words = rest(0).split(" ", false);
			const String name = words[0];
			// The name has to go before the rest is parsed as expressions.
			words.remove(0);
			ItemCustomFX *item = new_object<ItemCustomFX>();
			item->fx_transform.create_new();
			item->fx_transform->environment = parse_expressions_for_values(words);
			item->effect = effect;
			append_item(item, true);
			push_word(name);
			set_process_internal(true);
		}
	}

	// Processing was switched off at the start, so effects added by earlier calls have to switch
	// it on again even if this text has none.
	for (Item *c = main_frame->first_child; c; c = c->next_sibling) {
		if (c->type == ITEM_SHAKE || c->type == ITEM_WAVE || c->type == ITEM_TORNADO || c->type == ITEM_RAINBOW ||
				c->type == ITEM_CUSTOMFX) {
			set_process_internal(true);
			break;
		}
	}
	return OK;
}

// Does not store the text in bbcode_text. A later change of the effects rebuilds the label from
// that field, not from what was parsed here.
Error RichTextLabel::parse_bbcode(const String &p_bbcode) {
	clear();
	return append_bbcode(p_bbcode);
}

void RichTextLabel::_apply_bbcode_text() {
	clear();
	// Outside the tree the text is added as it is, tags included, even when markup is enabled.
	if (is_inside_tree() && bbcode_enabled) {
		append_bbcode(bbcode_text);
	} else {
		add_text(bbcode_text);
	}
}

void RichTextLabel::set_bbcode(const String &p_bbcode) {
	// Must be stored first, since the next call reads the field and not the argument.
	bbcode_text = p_bbcode;
	_apply_bbcode_text();
}

void RichTextLabel::set_use_bbcode(bool p_enable) {
	// Setting the same value again keeps the content, including what was added by other calls
	// since.
	if (bbcode_enabled == p_enable) {
		return;
	}
	bbcode_enabled = p_enable;
	_apply_bbcode_text();
}

// ---- Effects ----

void RichTextLabel::_reparse_effects() {
	// With an empty bbcode_text the content came from building calls, and clearing it would lose
	// it for good.
	if (!bbcode_text.empty() && bbcode_enabled) {
		clear();
		append_bbcode(bbcode_text);
	}
}

void RichTextLabel::set_effects(const Array &p_effects) {
	custom_effects.clear();
	for (int i = 0; i < p_effects.size(); i++) {
		// Anything but an effect keeps its place as an empty entry.
		RichTextEffect *effect = Object::cast_to<RichTextEffect>(p_effects[i].get_validated_object());
		custom_effects.push_back(effect ? Ref<RichTextEffect>(effect) : Ref<RichTextEffect>());
	}
	// Comes after the whole list is filled, because the tags are looked up in it.
	_reparse_effects();
}

Array RichTextLabel::get_effects() const {
	Array effects;
	for (int i = 0; i < custom_effects.size(); i++) {
		effects.push_back(Variant(static_cast<const Object *>(custom_effects[i].ptr())));
	}
	return effects;
}

void RichTextLabel::install_effect(const Variant &p_effect) {
	RichTextEffect *effect = Object::cast_to<RichTextEffect>(p_effect.get_validated_object());
	// Unlike set_effects, which keeps an empty place, a value that is not an effect is ignored
	// here.
	if (!effect) {
		return;
	}
	custom_effects.push_back(Ref<RichTextEffect>(effect));
	_reparse_effects();
}

Dictionary RichTextLabel::parse_expressions_for_values(const Vector<String> &p_expressions) {
	return rich_text_parse_expressions(p_expressions);
}
