#ifndef ZARVO_DYNAMIC_FONT_H
#define ZARVO_DYNAMIC_FONT_H

// Outline fonts (".ttf", ".otf") rasterised by FreeType. DynamicFontData is one font file;
// DynamicFontAtSize is its face opened at one size key, caching glyphs in packed page
// textures; DynamicFont is the Font resource that draws through those instances, with
// spacings, an outline and fallbacks.

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/hash_map.h"
#include "core/io/resource_loader.h"
#include "core/map.h"
#include "core/os/mutex.h"
#include "core/pair.h"
#include "core/pool_vector.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/vector.h"
#include "scene/resources/font.h"
#include "scene/resources/texture.h"

class DynamicFontAtSize;

class DynamicFontData : public Resource {
	ZARVO_CLASS(DynamicFontData, Resource);

public:
	// Bits 0-15 size, 16-23 outline size, 24 mipmaps, 25 filter.
	struct SizeKey {
		uint32_t key = 16;

		int get_size() const { return int(key & 0xFFFFu); }
		void set_size(int p_size) { key = (key & ~0xFFFFu) | (uint32_t(p_size) & 0xFFFFu); }
		int get_outline_size() const { return int((key >> 16) & 0xFFu); }
		void set_outline_size(int p_size) { key = (key & ~0xFF0000u) | ((uint32_t(p_size) & 0xFFu) << 16); }
		bool get_mipmaps() const { return (key >> 24) & 1u; }
		void set_mipmaps(bool p_on) { key = p_on ? (key | (1u << 24)) : (key & ~(1u << 24)); }
		bool get_filter() const { return (key >> 25) & 1u; }
		void set_filter(bool p_on) { key = p_on ? (key | (1u << 25)) : (key & ~(1u << 25)); }

		bool operator<(const SizeKey &p_other) const { return key < p_other.key; }
		bool operator==(const SizeKey &p_other) const { return key == p_other.key; }
	};

	enum Hinting : int {
		HINTING_NONE,
		HINTING_LIGHT,
		HINTING_NORMAL,
	};

private:
	friend class DynamicFontAtSize;

	const uint8_t *font_mem = nullptr;
	int font_mem_size = 0;
	bool antialiased = true;
	bool force_autohinter = false;
	Hinting hinting = HINTING_NORMAL;
	Vector<uint8_t> font_mem_cache;
	String font_path;
	Map<SizeKey, DynamicFontAtSize *> size_instances;

protected:
	static void register_methods();

public:
	void set_antialiased(bool p_antialiased);
	bool is_antialiased() const { return antialiased; }
	void set_hinting(Hinting p_hinting);
	Hinting get_hinting() const { return hinting; }
	void set_font_path(const String &p_path) { font_path = p_path; }
	String get_font_path() const { return font_path; }
	// Font bytes given directly instead of read from the path; the caller keeps them alive.
	void set_font_ptr(const uint8_t *p_font_mem, int p_size) {
		font_mem = p_font_mem;
		font_mem_size = p_size;
	}

	Ref<DynamicFontAtSize> get_size_instance(const SizeKey &p_key);
	int get_size_instance_count() const { return size_instances.size(); }

	DynamicFontData() = default;
	~DynamicFontData() override;
};

class DynamicFontAtSize : public Reference {
	ZARVO_CLASS(DynamicFontAtSize, Reference);

public:
	struct Character {
		bool found = false;
		int texture_idx = -1;
		Rect2 rect;
		Rect2 source_rect;
		float y_offset = 0;
		float x_offset = 0;
		float advance = 0;
		RID texture_rid; // the page's, kept for the page's whole life

		static Character not_found() { return Character(); }
	};

	struct GlyphPage {
		PoolVector<uint8_t> pixels;
		int page_size = 0;
		Image::Format format = Image::FORMAT_LA8;
		Vector<int> column_heights;
		Ref<ImageTexture> texture;
		RID texture_rid; // the texture's, which keeps it for its whole life
	};

	struct PagePosition {
		int index = -1;
		int x = 0;
		int y = 0;
	};

	static float global_oversampling;

private:
	friend class DynamicFontData;
	friend class DynamicFont;
	friend struct DynamicFontAtSizeProbe; // the tests' access to the packer
	friend struct DynamicFontGlyphRun;

	mutable Mutex glyph_lock;
	FT_Library library = nullptr;
	FT_Face face = nullptr;
	FT_StreamRec stream;

	float ascent = 1;
	float descent = 1;
	float line_gap = 1;
	float glyph_margin = 1;
	float oversampling;
	float color_scale = 1;
	uint32_t page_flags = 0;
	bool valid = false;
	bool color_face = false; // the face has colour glyphs, drawn unmodulated

	Vector<GlyphPage> textures;
	HashMap<CharType, Character, BitmapFontCharHasher> glyphs;
	// Copies of the stored records of the Basic Multilingual Plane by code, in blocks of
	// 256 made on first use, so that a lookup is two loads with no walk of the map's
	// chains and neighbouring codes share cache lines. Records never change once stored;
	// blocks and map are emptied together.
	enum {
		GLYPH_BLOCK_SHIFT = 8,
		GLYPH_BLOCK_SIZE = 1 << GLYPH_BLOCK_SHIFT,
		GLYPH_BLOCKS = 0x10000 >> GLYPH_BLOCK_SHIFT,
	};
	struct GlyphSlot {
		bool stored = false;
		Character character;
	};
	mutable GlyphSlot *glyph_blocks[GLYPH_BLOCKS] = {};
	void _clear_glyph_blocks();
	Ref<DynamicFontData> font_data;
	DynamicFontData::SizeKey id;

	Error _load();
	// Rasterises and stores the record of a character not yet in glyphs; the caller holds
	// glyph_lock.
	void _cache_glyph(CharType p_char) const;
	// Takes glyph_lock unless this thread's glyph run holds it already; true when the
	// caller must unlock it.
	bool _lock_glyphs() const;
	// The record of a character, rasterised on first use: one lookup under the lock.
	const Character *_glyph(CharType p_char) const;
	// The record stored in the blocks for a character, or null; the caller holds glyph_lock.
	const Character *_block_glyph(CharType p_char) const;
	// _glyph for a character not in the blocks yet; the caller holds glyph_lock.
	const Character *_stored_glyph(CharType p_char) const;
	Character _render_outline_glyph(CharType p_char) const;
	Character _bitmap_to_character(const FT_Bitmap &p_bitmap, int p_yofs, int p_xofs, float p_advance) const;
	PagePosition _find_texture_pos_for_glyph(int p_color_size, Image::Format p_format, int p_width, int p_height) const;
	// The bodies of get_char_size and draw_char, inlined into the font's own calls.
	Size2 _char_size(CharType p_char, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
	float _draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, const Color &p_modulate,
			const Vector<Ref<DynamicFontAtSize>> &p_fallbacks, bool p_advance_only, bool p_outline) const;
	Pair<const Character *, const DynamicFontAtSize *> _find_char_with_font(CharType p_char,
			const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
	// _find_char_with_font for a character this table does not have.
	Pair<const Character *, const DynamicFontAtSize *> _find_fallback_char(CharType p_char,
			const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;

public:
	float get_height() const { return ascent + descent; }
	float get_ascent() const { return ascent; }
	float get_descent() const { return descent; }
	bool is_valid() const { return valid; }
	float get_oversampling() const { return oversampling; }
	float get_color_scale() const { return color_scale; }
	DynamicFontData::SizeKey get_key() const { return id; }
	int get_page_count() const { return textures.size(); }
	const GlyphPage &get_page(int p_idx) const { return textures[p_idx]; }
	// The record for a character, rasterised on first use.
	const Character *get_character(CharType p_char) const;

	Size2 get_char_size(CharType p_char, CharType p_next, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const;
	float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate,
			const Vector<Ref<DynamicFontAtSize>> &p_fallbacks, bool p_advance_only = false, bool p_outline = false) const;
	String get_available_chars() const;

	void reset_and_reload();

	DynamicFontAtSize();
	~DynamicFontAtSize() override;
};

class DynamicFont : public Font {
	ZARVO_CLASS(DynamicFont, Font);

public:
	enum SpacingType {
		SPACING_TOP,
		SPACING_BOTTOM,
		SPACING_CHAR,
		SPACING_SPACE,
	};

private:
	Ref<DynamicFontData> data;
	Ref<DynamicFontAtSize> data_at_size;
	Ref<DynamicFontAtSize> outline_data_at_size;
	Vector<Ref<DynamicFontData>> fallbacks;
	Vector<Ref<DynamicFontAtSize>> fallback_data_at_size;
	Vector<Ref<DynamicFontAtSize>> fallback_outline_data_at_size;
	DynamicFontData::SizeKey cache_id;
	DynamicFontData::SizeKey outline_cache_id;
	int spacing_top = 0;
	int spacing_bottom = 0;
	int spacing_char = 0;
	int spacing_space = 0;
	Color outline_color = Color(1, 1, 1, 1);

	// The list of live fonts, newest first.
	DynamicFont *live_prev = nullptr;
	DynamicFont *live_next = nullptr;

	void _reload_cache();

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void set_font_data(const Ref<DynamicFontData> &p_data);
	Ref<DynamicFontData> get_font_data() const { return data; }
	String get_available_chars() const;

	void set_size(int p_size);
	int get_size() const { return cache_id.get_size(); }
	void set_outline_size(int p_size);
	int get_outline_size() const { return outline_cache_id.get_outline_size(); }
	void set_outline_color(const Color &p_color);
	Color get_outline_color() const { return outline_color; }
	void set_use_mipmaps(bool p_enable);
	bool get_use_mipmaps() const { return cache_id.get_mipmaps(); }
	void set_use_filter(bool p_enable);
	bool get_use_filter() const { return cache_id.get_filter(); }
	void set_spacing(int p_type, int p_value);
	int get_spacing(int p_type) const;

	void add_fallback(const Ref<DynamicFontData> &p_data);
	void set_fallback(int p_idx, const Ref<DynamicFontData> &p_data);
	Ref<DynamicFontData> get_fallback(int p_idx) const;
	void remove_fallback(int p_idx);
	int get_fallback_count() const { return fallbacks.size(); }

	Ref<DynamicFontAtSize> get_size_instance() const { return data_at_size; }
	Ref<DynamicFontAtSize> get_outline_instance() const { return outline_data_at_size; }
	int get_fallback_outline_instance_count() const { return fallback_outline_data_at_size.size(); }

	float get_height() const override;
	float get_ascent() const override;
	float get_descent() const override;
	Size2 get_char_size(CharType p_char, CharType p_next = 0) const override;
	bool is_distance_field_hint() const override { return false; }
	bool has_outline() const override { return outline_cache_id.get_outline_size() > 0; }
	void begin_glyph_run() const override;
	void end_glyph_run() const override;
	float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next = 0,
			const Color &p_modulate = Color(1, 1, 1, 1), bool p_outline = false) const override;
	float draw_chars(RID p_canvas_item, float p_x, float p_y, const CharType *p_chars, int p_count, CharType p_next,
			const Color &p_modulate) const override;
	int draw_chars_whole_pixels(RID p_canvas_item, const Point2 &p_origin, int p_pen, const CharType *p_chars, int p_count,
			CharType p_next, const Color &p_modulate) const override;

	// The live-font list exists between these two calls (scene type registration).
	static void initialize_live_fonts();
	static void finish_live_fonts();
	static void refresh_oversampling();

	DynamicFont();
	~DynamicFont() override;
};

class ResourceFormatLoaderDynamicFont : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

#endif // ZARVO_DYNAMIC_FONT_H
