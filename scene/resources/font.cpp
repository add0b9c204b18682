/*
 * Text is measured and drawn one character at a time: the Font operations walk a string and add up
 * what get_char_size or draw_char returns for each character and the one after it. BitmapFont
 * supplies those two calls from its character map, page textures and kerning map, and hands
 * characters it lacks to a chain of fallback fonts. Its tables are filled either from a BMFont
 * text description, parsed line by line, or from the flat arrays kept as stored properties. The
 * format loader wraps the description parser so that ".fnt" paths load as BitmapFont resources.
 */
#include "scene/resources/font.h"

#include "core/math/saturating_int.h"

#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "servers/visual_server.h"

// ---- Font ----

void Font::register_methods() {
	ClassDB::bind_method("draw", &Font::draw, Color(1, 1, 1, 1), -1, Color(1, 1, 1, 1));
	ClassDB::bind_method("get_ascent", &Font::get_ascent);
	ClassDB::bind_method("get_descent", &Font::get_descent);
	ClassDB::bind_method("get_height", &Font::get_height);
	ClassDB::bind_method("is_distance_field_hint", &Font::is_distance_field_hint);
	ClassDB::bind_method("get_char_size", &Font::get_char_size, CharType(0));
	ClassDB::bind_method("get_string_size", &Font::get_string_size);
	ClassDB::bind_method("get_wordwrap_string_size", &Font::get_wordwrap_string_size);
	ClassDB::bind_method("has_outline", &Font::has_outline);
	ClassDB::bind_method("draw_char", &Font::draw_char, CharType(-1), Color(1, 1, 1, 1), false);
	ClassDB::bind_method("update_changes", &Font::update_changes);
}

// Each character is measured with its successor so that kerning counts; the last gets 0, which
// means no successor. With advances of 10 and a stored kerning of 2 between two characters, the
// pair measures 8 + 10 = 18. An empty string still has the font's height.
Size2 Font::get_string_size(const String &p_string) const {
	const int l = p_string.length();
	if (l == 0) {
		return Size2(0, get_height());
	}
	FontGlyphRun run(this);
	float w = 0;
	for (int i = 0; i < l; i++) {
		w += get_char_size(p_string[i], i + 1 < l ? p_string[i + 1] : 0).width;
	}
	return Size2(w, get_height());
}

// Greedy wrapping that only counts lines; the width returned is p_width itself, not the widest
// line. With p_width 100, a space of 5, a height of 20 and words of 60, 30 and 40, line_w goes 65,
// then 100, and the third word would reach 140, so it starts a second line and the result is (100,
// 40).
Size2 Font::get_wordwrap_string_size(const String &p_string, float p_width) const {
	if (p_width <= 0) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_width <= 0\" is true. Returned: Vector2(0, get_height())");
		return Vector2(0, get_height());
	}
	if (p_string.empty()) {
		return Vector2(p_width, get_height());
	}
	// get_string_size opens its own run for each word inside this one, which works because runs
	// nest.
	FontGlyphRun run(this);
	const float space_w = get_char_size(' ').width;
	const Vector<String> lines = p_string.split("\n");
	float h = 0;
	for (int i = 0; i < lines.size(); i++) {
		h += get_height();
		const Vector<String> words = lines[i].split(" ");
		float line_w = 0;
		for (int j = 0; j < words.size(); j++) {
			const float word_w = get_string_size(words[j]).width;
			const float w = word_w + line_w;
			if (w > p_width) {
				h += get_height();
				line_w = word_w;
			} else {
				line_w = w + space_w;
			}
		}
	}
	return Vector2(p_width, h);
}

float Font::draw_chars(RID p_canvas_item, float p_x, float p_y, const CharType *p_chars, int p_count, CharType p_next,
		const Color &p_modulate) const {
	float x = p_x;
	for (int i = 0; i < p_count; i++) {
		// The last character is paired with p_next, so kerning still applies where a text is split
		// into several runs.
		x += draw_char(p_canvas_item, Point2(x, p_y), p_chars[i], i + 1 < p_count ? p_chars[i + 1] : p_next, p_modulate, false);
	}
	return x;
}

// Truncating after every character makes the pen drift from draw_chars: two advances of 7.9 leave
// the pen at 14, where draw_chars would end at 15.8. Use the same variant for measuring and
// drawing a text, or positions will not match.
int Font::draw_chars_whole_pixels(RID p_canvas_item, const Point2 &p_origin, int p_pen, const CharType *p_chars, int p_count,
		CharType p_next, const Color &p_modulate) const {
	int pen = p_pen;
	for (int i = 0; i < p_count; i++) {
		pen += saturating_int32(draw_char(p_canvas_item, Point2(p_origin.x + float(pen), p_origin.y), p_chars[i],
				i + 1 < p_count ? p_chars[i + 1] : p_next, p_modulate, false));
	}
	return pen;
}

// Draws in one pass, or in two when the font has an outline: first all outlines, then all fills
// from the same start, so that no outline covers a neighbour's fill. The clip width is tested in
// the first pass only, and the second repeats exactly the characters that passed.
void Font::draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w,
		const Color &p_outline_modulate) const {
	const int l = p_text.length();
	FontGlyphRun run(this);
	const bool with_outline = has_outline();
	const Color first_color = with_outline ? p_outline_modulate : p_modulate;

	float ofs = 0;
	int chars_drawn = 0;
	for (int i = 0; i < l; i++) {
		// The clip test takes the character's own width without kerning and drops the fraction.
		// With p_clip_w 20 and characters 8 wide, the first two end at 8 and 16 and are drawn; the
		// third would end at 24 and stops the loop. A negative p_clip_w turns clipping off.
		const int width = saturating_int32(get_char_size(p_text[i]).width);
		if (p_clip_w >= 0 && (ofs + float(width)) > float(p_clip_w)) {
			break;
		}
		ofs += draw_char(p_canvas_item, p_pos + Point2(ofs, 0), p_text[i], i + 1 < l ? p_text[i + 1] : 0, first_color, with_outline);
		chars_drawn++;
	}

	if (has_outline() && chars_drawn > 0) {
		ofs = 0;
		for (int i = 0; i < chars_drawn; i++) {
			// The successor is looked up in the whole text, not just in the drawn part, as in the
			// first pass. Otherwise the kerning, and with it the position of fill against outline,
			// could differ between the passes.
			ofs += draw_char(p_canvas_item, p_pos + Point2(ofs, 0), p_text[i], i + 1 < l ? p_text[i + 1] : 0, p_modulate, false);
		}
	}
}

void Font::draw_centered(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate,
		const Color &p_outline_modulate, float p_width) const {
	const float length = get_string_size(p_text).width;
	Point2 pos = p_pos;
	if (length < p_width) {
		// Rounding down keeps the shift a whole number of pixels: a text of 35 in a width of 100
		// moves by 32, not 32.5.
		pos.x += std::floor((p_width - length) / 2.0f);
	}
	draw(p_canvas_item, pos, p_text, p_modulate, saturating_int32(p_width), p_outline_modulate);
}

// Adding characters, textures or kerning pairs to a BitmapFont emits nothing by itself, so whoever
// edits a font that way calls this once at the end to tell its users.
void Font::update_changes() {
	emit_changed();
}

// ---- BitmapFont ----

void BitmapFont::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("create_from_fnt", &BitmapFont::create_from_fnt);
	ClassDB::bind_method("set_height", &BitmapFont::set_height);
	ClassDB::bind_method("set_ascent", &BitmapFont::set_ascent);
	ClassDB::bind_method("add_kerning_pair", &BitmapFont::add_kerning_pair);
	ClassDB::bind_method("get_kerning_pair", &BitmapFont::get_kerning_pair);
	ClassDB::bind_method("add_texture", &BitmapFont::add_texture);
	ClassDB::bind_method("add_char", &BitmapFont::add_char, Size2(0, 0), -1.0f);
	ClassDB::bind_method("get_texture_count", &BitmapFont::get_texture_count);
	ClassDB::bind_method("get_texture", &BitmapFont::get_texture);
	ClassDB::bind_method("set_distance_field_hint", &BitmapFont::set_distance_field_hint);
	ClassDB::bind_method("clear", &BitmapFont::clear);
	ClassDB::bind_method("_set_chars", &BitmapFont::_set_chars);
	ClassDB::bind_method("_get_chars", &BitmapFont::_get_chars);
	ClassDB::bind_method("_set_kernings", &BitmapFont::_set_kernings);
	ClassDB::bind_method("_get_kernings", &BitmapFont::_get_kernings);
	ClassDB::bind_method("_set_textures", &BitmapFont::_set_textures);
	ClassDB::bind_method("_get_textures", &BitmapFont::_get_textures);
	ClassDB::bind_method("set_fallback", &BitmapFont::set_fallback);
	ClassDB::bind_method("get_fallback", &BitmapFont::get_fallback);

	// The three array properties carry the glyph data for storage and stay out of the editor.
	// Properties find their accessors by the names bound above, so a renamed method must be
	// renamed in both places.
	const uint32_t stored = PROPERTY_USAGE_NOEDITOR | (1 << 20);
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "textures", PROPERTY_HINT_NONE, "", stored), "_set_textures", "_get_textures");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_INT_ARRAY, "chars", PROPERTY_HINT_NONE, "", stored), "_set_chars", "_get_chars");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_INT_ARRAY, "kernings", PROPERTY_HINT_NONE, "", stored), "_set_kernings", "_get_kernings");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "1,1024,1"), "set_height", "get_height");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "ascent", PROPERTY_HINT_RANGE, "0,1024,1"), "set_ascent", "get_ascent");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "distance_field"), "set_distance_field_hint", "is_distance_field_hint");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "fallback", PROPERTY_HINT_RESOURCE_TYPE, "BitmapFont"), "set_fallback", "get_fallback");
}

BitmapFont::BitmapFont() {
	clear();
}

BitmapFont::~BitmapFont() {
	clear();
	// clear() leaves the fallback alone, so it is released separately.
	fallback.unref();
}

// The amount is subtracted from the first character's advance, so a positive one pulls the pair
// together. Zero removes the pair instead of storing it, which fits get_kerning_pair returning 0
// for a pair it does not find.
void BitmapFont::add_kerning_pair(CharType p_first, CharType p_second, int p_amount) {
	const uint64_t key = _kerning_key(p_first, p_second);
	if (p_amount == 0) {
		kerning_map.erase(key);
	} else {
		kerning_map[key] = p_amount;
	}
}

int BitmapFont::get_kerning_pair(CharType p_first, CharType p_second) const {
	const Map<uint64_t, int>::Element *e = kerning_map.find(_kerning_key(p_first, p_second));
	return e ? e->value() : 0;
}

// A texture's position in the list is the page index that characters refer to, so the order of
// these calls matters. A null texture is refused, because draw_char uses the entries without a
// check.
void BitmapFont::add_texture(const Ref<Texture> &p_texture) {
	ERR_FAIL_COND(p_texture.is_null());
	textures.push_back(p_texture);
}

// A negative advance stands for the width of the rectangle; an explicit 0 is kept, for characters
// that do not move the pen. The texture index is not checked here but in draw_char, so characters
// may be added before their textures.
void BitmapFont::add_char(CharType p_char, int p_texture_idx, const Rect2 &p_rect, const Size2 &p_align, float p_advance) {
	if (p_advance < 0) {
		p_advance = p_rect.size.width;
	}
	Character c;
	c.texture_idx = p_texture_idx;
	c.source_rect = p_rect;
	c.offset = p_align;
	c.advance = p_advance;
	char_map.set(p_char, c);
}

Ref<Texture> BitmapFont::get_texture(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, textures.size(), Ref<Texture>());
	return textures[p_idx];
}

// The height is that of the glyph's rectangle, not the font's. A missing character is measured
// entirely by the fallback, including the fallback's own kerning, and has size zero when no font
// in the chain has it.
Size2 BitmapFont::get_char_size(CharType p_char, CharType p_next) const {
	const Character *c = char_map.getptr(p_char);
	if (!c) {
		if (fallback.is_valid()) {
			return fallback->get_char_size(p_char, p_next);
		}
		return Size2();
	}
	Size2 ret(c->advance, c->source_rect.size.y);
	// A p_next of 0 means nothing follows, so no pair is looked up. An advance of 10 with a stored
	// amount of 2 gives a width of 8.
	if (p_next) {
		const Map<uint64_t, int>::Element *e = kerning_map.find(_kerning_key(p_char, p_next));
		if (e) {
			ret.width -= float(e->value());
		}
	}
	return ret;
}

void BitmapFont::set_distance_field_hint(bool p_distance_field) {
	distance_field_hint = p_distance_field;
	emit_changed();
}

// Returns the font to its initial tables and metrics but keeps the fallback, so a font that is
// read again from a description does not lose it. No change is signalled.
void BitmapFont::clear() {
	height = 1;
	ascent = 0;
	char_map.clear();
	textures.clear();
	kerning_map.clear();
	distance_field_hint = false;
}

// Measuring and drawing recurse along the fallback chain, so a loop in it would never end. The
// walk refuses any chain that leads back to this font, such as A to B when B already falls back to
// A, and then the old fallback stays. Null skips the walk and removes the fallback.
void BitmapFont::set_fallback(const Ref<BitmapFont> &p_fallback) {
	for (Ref<BitmapFont> fallback_child = p_fallback; fallback_child.is_valid(); fallback_child = fallback_child->get_fallback()) {
		ERR_FAIL_COND(fallback_child == this);
	}
	fallback = p_fallback;
}

// p_pos lies on the baseline, so the glyph's top is found by going up by the ascent and down by
// the offset: y 100, ascent 12 and offset 3 give 91. A character taken from the fallback is placed
// with the fallback's ascent.
float BitmapFont::draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate,
		bool p_outline) const {
	const Character *c = char_map.getptr(p_char);
	if (!c) {
		if (fallback.is_valid()) {
			return fallback->draw_char(p_canvas_item, p_pos, p_char, p_next, p_modulate, p_outline);
		}
		return 0;
	}
	ERR_FAIL_COND_V(c->texture_idx < -1 || c->texture_idx >= textures.size(), 0);
	// A texture index of -1 marks a character without an image, which only advances. An outline
	// request draws nothing either, but both still return the advance so the caller's pen moves
	// on.
	if (!p_outline && c->texture_idx != -1) {
		Point2 cpos = p_pos;
		cpos.x += c->offset.x;
		cpos.y -= ascent;
		cpos.y += c->offset.y;
		VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(cpos, c->source_rect.size),
				textures[c->texture_idx]->get_rid(), c->source_rect, p_modulate, false, RID(), false);
	}
	// Taking the advance from get_char_size keeps drawing and measuring in agreement, kerning
	// included.
	return get_char_size(p_char, p_next).width;
}

// Nine integers make one character: code, texture index, x, y, width, height, offset x, offset y
// and advance. So 65, 0, 10, 20, 8, 12, 1, 2, 9 is character 65 on page 0, cut 8 by 12 at (10,
// 20), shifted by (1, 2), advancing 9. A length that is not a multiple of nine is refused before
// anything is added.
void BitmapFont::_set_chars(const PoolIntArray &p_chars) {
	const int len = p_chars.size();
	ERR_FAIL_COND(len % 9);
	if (!len) {
		return;
	}
	PoolIntArray::Read r = p_chars.read();
	for (int i = 0; i < len; i += 9) {
		const int *d = &r[i];
		add_char(d[0], d[1], Rect2(float(d[2]), float(d[3]), float(d[4]), float(d[5])), Size2(float(d[6]), float(d[7])), float(d[8]));
	}
}

namespace {

// A stored float as the stored form's integer: truncated toward zero, and held in range
// so that NaN and huge values do not convert undefinedly.
int stored_int(float p_value) {
	if (std::isnan(p_value)) {
		return 0;
	}
	// The range is compared in double because a float cannot hold 2147483647 exactly. Within it
	// the fraction is simply dropped: -2.7 becomes -2.
	const double v = std::trunc(double(p_value));
	if (v <= -2147483648.0) {
		return INT32_MIN;
	}
	if (v >= 2147483647.0) {
		return INT32_MAX;
	}
	return int(v);
}

} // namespace

// Writes the nine-integer layout that _set_chars reads; keep the two in step. Fractions of
// positions, sizes and advances are lost on the way.
PoolIntArray BitmapFont::_get_chars() const {
	PoolIntArray chars;
	for (const CharType *key = char_map.next(nullptr); key; key = char_map.next(key)) {
		const Character *c = char_map.getptr(*key);
		ERR_FAIL_COND_V(!c, PoolIntArray());
		chars.push_back(*key);
		chars.push_back(c->texture_idx);
		chars.push_back(stored_int(c->source_rect.position.x));
		chars.push_back(stored_int(c->source_rect.position.y));
		chars.push_back(stored_int(c->source_rect.size.x));
		chars.push_back(stored_int(c->source_rect.size.y));
		chars.push_back(stored_int(c->offset.x));
		chars.push_back(stored_int(c->offset.y));
		chars.push_back(stored_int(c->advance));
	}
	return chars;
}

// Three integers make one pair: first code, second code and amount. The amount has the font's
// sign, to be subtracted, not that of a description file, and a zero amount removes the pair.
void BitmapFont::_set_kernings(const PoolIntArray &p_kernings) {
	const int len = p_kernings.size();
	ERR_FAIL_COND(len % 3);
	if (!len) {
		return;
	}
	PoolIntArray::Read r = p_kernings.read();
	for (int i = 0; i < len; i += 3) {
		add_kerning_pair(r[i], r[i + 1], r[i + 2]);
	}
}

PoolIntArray BitmapFont::_get_kernings() const {
	PoolIntArray kernings;
	for (const Map<uint64_t, int>::Element *e = kerning_map.front(); e; e = e->next()) {
		// The key holds the first character in its low 32 bits and the second in its high 32 bits,
		// so this must change together with _kerning_key.
		kernings.push_back(int(uint32_t(e->key() & 0xFFFFFFFFu)));
		kernings.push_back(int(uint32_t(e->key() >> 32)));
		kernings.push_back(e->value());
	}
	return kernings;
}

// Replaces the whole list. Entries that are null or not textures are reported and skipped rather
// than stopping the load.
void BitmapFont::_set_textures(const Array &p_textures) {
	textures.clear();
	for (int i = 0; i < p_textures.size(); i++) {
		Texture *given = Object::cast_to<Texture>(static_cast<Object *>(p_textures[i]));
		Ref<Texture> tex;
		if (given) {
			tex = Ref<Texture>(given);
		}
		ERR_CONTINUE(!tex.is_valid());
		add_texture(tex);
	}
}

Array BitmapFont::_get_textures() const {
	Array rt;
	for (int i = 0; i < textures.size(); i++) {
		rt.push_back(textures[i]);
	}
	return rt;
}

namespace {

// The pairs of one description line, later keys replacing earlier ones.
Map<String, String> fnt_line_pairs(const String &p_line, String &r_tag) {
	// The first word is the tag and the rest are key=value pairs. The line page id=0 file="a
	// b.png" gives the tag page, id as 0 and file as a b.png without its quotes.
	Map<String, String> keys;
	const int len = p_line.length();
	const int space = p_line.find(" ");
	r_tag = space == -1 ? p_line : p_line.substr(0, space);
	int pos = space + 1;
	while (pos < len && p_line[pos] == ' ') {
		pos++;
	}
	while (pos < len) {
		const int eq = p_line.find("=", pos);
		// A trailing word without an equals sign ends the parse, and so does an unclosed quote
		// below; the pairs read so far are kept.
		if (eq == -1) {
			break;
		}
		const String key = p_line.substr(pos, eq - pos);
		String value;
		// A quoted value runs to the closing quote and so may contain spaces; an unquoted one ends
		// at the next space or the end of the line.
		if (eq + 1 < len && p_line[eq + 1] == '"') {
			const int end = p_line.find("\"", eq + 2);
			if (end == -1) {
				break;
			}
			value = p_line.substr(eq + 2, end - (eq + 2));
			pos = end + 1;
		} else {
			int end = p_line.find(" ", eq + 1);
			if (end == -1) {
				end = len;
			}
			value = p_line.substr(eq + 1, end - (eq + 1));
			pos = end;
		}
		while (pos < len && p_line[pos] == ' ') {
			pos++;
		}
		keys[key] = value;
	}
	return keys;
}

int fnt_int(const Map<String, String> &p_keys, const char *p_key, int p_default) {
	// The default stands in only for an absent key; a key that is present goes through to_int
	// whatever its text.
	const Map<String, String>::Element *e = p_keys.find(p_key);
	return e ? e->value().to_int() : p_default;
}

// The page image beside a description, or an empty path when the name would reach outside
// the description's root (res:// or user://) or, for a description elsewhere, outside its
// directory: a font file must not make the engine read arbitrary files.
String fnt_page_path(const String &p_fnt_path, const String &p_file) {
	const String base = p_fnt_path.get_base_dir();
	const String path = base.plus_file(p_file).simplify_path();
	const char *roots[] = { "res://", "user://" };
	for (const char *root : roots) {
		if (p_fnt_path.begins_with(root)) {
			return path.begins_with(root) ? path : String();
		}
	}
	const String dir = base.simplify_path();
	// A description named without a directory gives no prefix to compare with, so absolute names,
	// names containing ".." and names with a colon are refused instead.
	if (dir.empty()) {
		return path.begins_with("/") || path.find("..") != -1 || path.find(":") != -1 ? String() : path;
	}
	// The slash at the end of the prefix matters: without it, /fonts would also match
	// /fonts2/a.png.
	return path.begins_with(dir.ends_with("/") ? dir : dir + "/") ? path : String();
}

} // namespace

// The opened file is handed over to create_from_fnt_file, which frees it. If it cannot be opened,
// the font keeps its old contents.
Error BitmapFont::create_from_fnt(const String &p_file) {
	FileAccess *f = FileAccess::open(p_file, FileAccess::READ);
	ERR_FAIL_COND_V(!f, ERR_FILE_NOT_FOUND);
	return create_from_fnt_file(f, p_file);
}

// Each line's tag decides which setter gets its pairs; lines with other tags are ignored. Once
// there is a file the result is OK, even if a page image failed to load, which is only reported.
Error BitmapFont::create_from_fnt_file(FileAccess *f, const String &p_file) {
	ERR_FAIL_COND_V(!f, ERR_FILE_NOT_FOUND);
	clear();

	while (true) {
		const String line = f->get_line();
		String type;
		const Map<String, String> keys = fnt_line_pairs(line, type);

		if (type == "info") {
			const Map<String, String>::Element *e = keys.find("face");
			if (e) {
				set_name(e->value());
			}
		} else if (type == "common") {
			// A missing key leaves the value clear() has set: height 1 and ascent 0.
			if (keys.has("lineHeight")) {
				set_height(float(keys["lineHeight"].to_int()));
			}
			if (keys.has("base")) {
				set_ascent(float(keys["base"].to_int()));
			}
		} else if (type == "page") {
			if (keys.has("file")) {
				const String path = fnt_page_path(p_file, keys["file"]);
				Ref<Texture> tex;
				if (!path.empty()) {
					tex = ResourceLoader::load(path);
				}
				// A refused path and a failed load both end here, and parsing goes on.
				if (tex.is_null()) {
					ERR_PRINT("Can't load font texture!");
				} else {
					add_texture(tex);
				}
			}
		} else if (type == "char") {
			const CharType idx = fnt_int(keys, "id", 0);
			const Rect2 rect(float(fnt_int(keys, "x", 0)), float(fnt_int(keys, "y", 0)), float(fnt_int(keys, "width", 0)),
					float(fnt_int(keys, "height", 0)));
			const Point2 ofs(float(fnt_int(keys, "xoffset", 0)), float(fnt_int(keys, "yoffset", 0)));
			// The page number is used directly as an index into the textures, which are numbered
			// in the order of the page lines.
			const int texture = fnt_int(keys, "page", 0);
			// Without xadvance the -1 makes add_char use the glyph's width.
			const float advance = float(fnt_int(keys, "xadvance", -1));
			add_char(idx, texture, rect, ofs, advance);
		} else if (type == "kerning") {
			const CharType first = fnt_int(keys, "first", 0);
			const CharType second = fnt_int(keys, "second", 0);
			// The file's amount widens; the font subtracts what it stores.
			const int amount = fnt_int(keys, "amount", 0);
			// An amount of -2 is stored as 2 and takes an advance of 10 to 8. INT32_MIN has no
			// positive counterpart in an int, so it becomes the largest value rather than
			// overflowing.
			add_kerning_pair(first, second, amount == INT32_MIN ? INT32_MAX : -amount);
		}

		// The end is tested after the line has been handled, so a last line without a line break
		// still counts.
		if (f->eof_reached()) {
			break;
		}
	}

	f->close();
	free_object(f);
	return OK;
}

// ---- ResourceFormatLoaderBMFont ----

Ref<Resource> ResourceFormatLoaderBMFont::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	// Every exit sets the error again when the caller asked for it; a failed read returns a null
	// resource and never a half-filled font.
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	Ref<BitmapFont> font;
	font.create_new();
	const Error err = font->create_from_fnt(p_path);
	if (err) {
		if (r_error) {
			*r_error = err;
		}
		return Ref<Resource>();
	}
	if (r_error) {
		*r_error = OK;
	}
	return font;
}

void ResourceFormatLoaderBMFont::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("fnt");
}

bool ResourceFormatLoaderBMFont::handles_type(const String &p_type) const {
	return p_type == "BitmapFont";
}

String ResourceFormatLoaderBMFont::get_resource_type(const String &p_path) const {
	// Only the extension decides, in any letter case, and the file is not opened.
	if (p_path.get_extension().to_lower() == "fnt") {
		return "BitmapFont";
	}
	return String();
}

void BitmapFont::register_base_extension() {
	ClassDB::register_resource_extension(StringName("font"), StringName("BitmapFont"));
}
