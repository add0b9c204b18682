#ifndef ZARVO_FONT_H
#define ZARVO_FONT_H

// Fonts measure and draw text one character at a time; the string operations here are
// built on those per-character operations. BitmapFont cuts its glyphs from page textures
// and reads BMFont text descriptions (".fnt").

#include "core/array.h"
#include "core/hash_map.h"
#include "core/io/resource_loader.h"
#include "core/map.h"
#include "core/math/rect2.h"
#include "core/os/file_access.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/vector.h"
#include "scene/resources/texture.h"

class Font : public Resource {
	ZARVO_CLASS(Font, Resource);

protected:
	static void register_methods();

public:
	virtual float get_height() const = 0;
	virtual float get_ascent() const = 0;
	virtual float get_descent() const = 0;
	virtual Size2 get_char_size(CharType p_char, CharType p_next = 0) const = 0;
	virtual bool is_distance_field_hint() const = 0;
	virtual bool has_outline() const { return false; }
	virtual float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next = 0,
			const Color &p_modulate = Color(1, 1, 1, 1), bool p_outline = false) const = 0;
	// A run of characters on one baseline, drawn exactly as a draw_char each would draw
	// them (without outline), p_next following the last. Character k is drawn at
	// (x_k, p_y), x_0 = p_x and x_(k+1) = x_k + its advance; the result is the x after
	// the last.
	virtual float draw_chars(RID p_canvas_item, float p_x, float p_y, const CharType *p_chars, int p_count, CharType p_next,
			const Color &p_modulate) const;
	// The same with a pen in whole pixels: character k is drawn at (p_origin.x + pen_k,
	// p_origin.y), pen_0 = p_pen and pen_(k+1) = pen_k + its advance truncated
	// (saturating); the result is the pen after the last.
	virtual int draw_chars_whole_pixels(RID p_canvas_item, const Point2 &p_origin, int p_pen, const CharType *p_chars,
			int p_count, CharType p_next, const Color &p_modulate) const;
	// The measuring and drawing calls one thread makes between these two may take what
	// guards the font's glyph tables once for the whole run instead of once per call. Runs
	// nest; use FontGlyphRun rather than calling these directly.
	virtual void begin_glyph_run() const {}
	virtual void end_glyph_run() const {}

	Size2 get_string_size(const String &p_string) const;
	Size2 get_wordwrap_string_size(const String &p_string, float p_width) const;
	void draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1, 1),
			int p_clip_w = -1, const Color &p_outline_modulate = Color(1, 1, 1, 1)) const;
	// The text centred in a box p_width wide (left-aligned when it does not fit), clipped
	// to that width.
	void draw_centered(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate,
			const Color &p_outline_modulate, float p_width) const;

	void update_changes();

	Font() = default;
};

// A run of calls to one font by the thread that makes it, for the lifetime of a scope.
// The font must outlive it.
class FontGlyphRun {
	const Font *font;

public:
	explicit FontGlyphRun(const Font *p_font) :
			font(p_font) {
		if (font) {
			font->begin_glyph_run();
		}
	}
	~FontGlyphRun() {
		if (font) {
			font->end_glyph_run();
		}
	}
	FontGlyphRun(const FontGlyphRun &) = delete;
	FontGlyphRun &operator=(const FontGlyphRun &) = delete;
};

// Character codes hash to themselves, so the map's bucket order follows the codes.
struct BitmapFontCharHasher {
	static uint32_t hash(CharType p_code) { return uint32_t(p_code); }
};

class BitmapFont : public Font {
	ZARVO_CLASS(BitmapFont, Font);

public:
	// Files of the class and of its descendants are "*.font" in the binary format.
	static void register_base_extension();

	struct Character {
		int texture_idx = 0;
		Rect2 source_rect;
		Vector2 offset;
		float advance = 0;
	};

private:
	Vector<Ref<Texture>> textures;
	HashMap<CharType, Character, BitmapFontCharHasher> char_map;
	Map<uint64_t, int> kerning_map;
	float height = 1;
	float ascent = 0;
	bool distance_field_hint = false;
	Ref<BitmapFont> fallback;

	static uint64_t _kerning_key(CharType p_first, CharType p_second) {
		return (uint64_t(uint32_t(p_second)) << 32) + uint64_t(uint32_t(p_first));
	}

protected:
	static void register_methods();

public:
	String base_extension() const override { return "font"; }

	Error create_from_fnt(const String &p_file);
	// Reads an open description (closed and freed here); p_file places its page images.
	Error create_from_fnt_file(FileAccess *f, const String &p_file);

	void set_height(float p_height) { height = p_height; }
	float get_height() const override { return height; }
	void set_ascent(float p_ascent) { ascent = p_ascent; }
	float get_ascent() const override { return ascent; }
	float get_descent() const override { return height - ascent; }

	void add_kerning_pair(CharType p_first, CharType p_second, int p_amount);
	int get_kerning_pair(CharType p_first, CharType p_second) const;

	void add_texture(const Ref<Texture> &p_texture);
	void add_char(CharType p_char, int p_texture_idx, const Rect2 &p_rect, const Size2 &p_align = Size2(), float p_advance = -1);
	int get_texture_count() const { return textures.size(); }
	Ref<Texture> get_texture(int p_idx) const;
	const Character *get_character(CharType p_char) const { return char_map.getptr(p_char); }

	Size2 get_char_size(CharType p_char, CharType p_next = 0) const override;

	void set_distance_field_hint(bool p_distance_field);
	bool is_distance_field_hint() const override { return distance_field_hint; }

	void clear();

	void set_fallback(const Ref<BitmapFont> &p_fallback);
	Ref<BitmapFont> get_fallback() const { return fallback; }

	float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next = 0,
			const Color &p_modulate = Color(1, 1, 1, 1), bool p_outline = false) const override;

	void _set_chars(const PoolIntArray &p_chars);
	PoolIntArray _get_chars() const;
	void _set_kernings(const PoolIntArray &p_kernings);
	PoolIntArray _get_kernings() const;
	void _set_textures(const Array &p_textures);
	Array _get_textures() const;

	BitmapFont();
	~BitmapFont() override;
};

class ResourceFormatLoaderBMFont : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

#endif // ZARVO_FONT_H
