/*
 * Turns font files into glyph textures and draws text from them. DynamicFontData holds the bytes
 * of one font and hands out a shared DynamicFontAtSize per key of size, outline, mipmaps and
 * filter. That instance owns a FreeType library and face, rasterises a character the first time it
 * is asked for, packs it into a texture page and keeps a record of where it went. DynamicFont
 * joins a main instance, an optional outline instance and a list of fallbacks, and adds colour and
 * spacing. Glyph tables are filled lazily under their own lock, which a thread may keep over a run
 * of calls. A global list of live fonts lets a change of oversampling reload them.
 */
#include "scene/resources/dynamic_font.h"

#include "core/math/saturating_int.h"

#include <cmath>
#include <cstring>

#include FT_STROKER_H

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/key_index.h"
#include "core/os/file_access.h"
#include "servers/visual_server.h"

// ---- DynamicFontData ----

void DynamicFontData::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_antialiased", &DynamicFontData::set_antialiased);
	ClassDB::bind_method("is_antialiased", &DynamicFontData::is_antialiased);
	ClassDB::bind_method("set_font_path", &DynamicFontData::set_font_path);
	ClassDB::bind_method("get_font_path", &DynamicFontData::get_font_path);
	ClassDB::bind_method("set_hinting", &DynamicFontData::set_hinting);
	ClassDB::bind_method("get_hinting", &DynamicFontData::get_hinting);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "antialiased"), "set_antialiased", "is_antialiased");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "hinting", PROPERTY_HINT_ENUM, "None,Light,Normal"), "set_hinting", "get_hinting");
	ClassDB::bind_integer_constant(cls, StringName(), "HINTING_NONE", HINTING_NONE);
	ClassDB::bind_integer_constant(cls, StringName(), "HINTING_LIGHT", HINTING_LIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "HINTING_NORMAL", HINTING_NORMAL);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "font_path", PROPERTY_HINT_FILE, "*.ttf,*.otf"), "set_font_path", "get_font_path");
}

// The flag is read when a glyph is rasterised, so it acts on characters that have no stored record
// yet.
void DynamicFontData::set_antialiased(bool p_antialiased) {
	if (antialiased != p_antialiased) {
		antialiased = p_antialiased;
	}
}

void DynamicFontData::set_hinting(Hinting p_hinting) {
	if (hinting != p_hinting) {
		hinting = p_hinting;
	}
}

// The map holds plain pointers and owns nothing: an instance lives as long as some font refers to
// it, and its destructor takes the entry out again. The instance in turn holds a reference to this
// object, so the font bytes outlive every face that reads them.
Ref<DynamicFontAtSize> DynamicFontData::get_size_instance(const SizeKey &p_key) {
	const Map<SizeKey, DynamicFontAtSize *>::Element *e = size_instances.find(p_key);
	if (e) {
		return Ref<DynamicFontAtSize>(e->value());
	}
	Ref<DynamicFontAtSize> dfas;
	dfas.create_new();
	dfas->font_data = Ref<DynamicFontData>(this);
	size_instances[p_key] = dfas.ptr();
	// The key must be set before _load, which takes size, mipmaps and filter from it. The instance
	// is returned even when loading fails; it then stays invalid, and drawing with it yields 0.
	dfas->id = p_key;
	dfas->_load();
	return dfas;
}

DynamicFontData::~DynamicFontData() {
	size_instances.clear();
}

// ---- DynamicFontAtSize ----

// The glyph tables this thread holds for a run of calls (DynamicFont::begin_glyph_run).
// A run only ever tries a table's lock, and lets go of all it holds before it waits for
// one that another thread has, so two threads never wait on each other's tables.
struct DynamicFontGlyphRun {
	// Tables beyond this number are simply not held, and go on using a lock per call.
	static const int MAX_HELD = 8;
	// Runs may nest. The depth belongs to the thread and not to a font, so the tables are kept
	// until the outermost run ends.
	int depth = 0;
	int held = 0;
	const DynamicFontAtSize *instances[MAX_HELD] = {};

	// A linear search is enough for so few entries. It also keeps a table from being locked twice,
	// which matters because release unlocks each entry once.
	bool holds(const DynamicFontAtSize *p_instance) const {
		for (int i = 0; i < held; i++) {
			if (instances[i] == p_instance) {
				return true;
			}
		}
		return false;
	}

	void hold(const Ref<DynamicFontAtSize> &p_instance) {
		const DynamicFontAtSize *at = p_instance.ptr();
		// Never waits: a table another thread has is left to the per-call lock.
		if (at && held < MAX_HELD && !holds(at) && at->glyph_lock.try_lock()) {
			instances[held++] = at;
		}
	}

	void release() {
		for (int i = 0; i < held; i++) {
			instances[i]->glyph_lock.unlock();
		}
		held = 0;
	}

	// An instance going away while held (its font changed in the middle of a run).
	void forget(const DynamicFontAtSize *p_instance) {
		for (int i = 0; i < held; i++) {
			if (instances[i] == p_instance) {
				p_instance->glyph_lock.unlock();
				// The last entry fills the gap, as order does not matter: with A, B, C held,
				// forgetting A leaves C, B and a count of 2.
				instances[i] = instances[--held];
				return;
			}
		}
	}
};

namespace {

thread_local DynamicFontGlyphRun glyph_run;

} // namespace

// Pixels rasterised per unit of font size, shared by all instances. Each instance copies it when
// it is built or reloaded, and refresh_oversampling finds the ones whose copy is out of date.
float DynamicFontAtSize::global_oversampling = 1.0f;

DynamicFontAtSize::DynamicFontAtSize() :
		oversampling(global_oversampling) {
	memset(&stream, 0, sizeof(stream));
}

DynamicFontAtSize::~DynamicFontAtSize() {
	// Must come first: if this thread's run still holds the table, its lock has to be released
	// before the mutex is destroyed, and the run must not keep a pointer to a dead instance.
	glyph_run.forget(this);
	_clear_glyph_blocks();
	if (valid) {
		// This also closes the face, which belongs to the library. An instance that failed to load
		// has already freed its library inside _load, hence the test of valid.
		FT_Done_FreeType(library);
	}
	if (font_data.is_valid()) {
		// Without this, get_size_instance would find the key and hand out a pointer to freed
		// memory. It has to happen while font_data is still referenced.
		font_data->size_instances.erase(id);
	}
	font_data.unref();
}

// Opens the face, picks a pixel size and works out the line metrics. Until the last lines valid is
// false, so each failure path frees the library itself; the destructor would not do it.
Error DynamicFontAtSize::_load() {
	int error = FT_Init_FreeType(&library);
	ERR_FAIL_COND_V(error != 0, ERR_CANT_CREATE);

	// The bytes are read once per DynamicFontData. Further sizes of the same font, and reloads,
	// find font_mem already set and skip the file.
	if (!font_data->font_mem && !font_data->font_path.empty()) {
		FileAccess *f = FileAccess::open(font_data->font_path, FileAccess::READ);
		if (!f) {
			FT_Done_FreeType(library);
			ERR_FAIL_V(ERR_CANT_OPEN);
		}
		const uint64_t len = f->get_len();
		// FreeType and the byte count hold sizes in 32 bits; a larger file is refused, and a
		// short read fails rather than handing FreeType bytes that were never read.
		Vector<uint8_t> bytes;
		bool read_ok = len < (uint64_t(1) << 31) && bytes.resize(int(len)) == OK;
		if (read_ok && len > 0) {
			read_ok = f->get_buffer(bytes.ptrw(), len) == len;
		}
		f->close();
		free_object(f);
		if (!read_ok) {
			FT_Done_FreeType(library);
			ERR_FAIL_V(ERR_CANT_OPEN);
		}
		font_data->font_mem_cache = bytes;
		// The pointer is taken from the cache after the assignment, so that it points into storage
		// the font data keeps. FreeType reads these bytes in place for as long as the face is
		// open.
		font_data->font_mem = font_data->font_mem_cache.ptr();
		font_data->font_mem_size = int(len);
	}

	// Reached with neither memory nor a path, and also with an empty file, whose size of 0 passes
	// the read above.
	if (!font_data->font_mem || font_data->font_mem_size <= 0) {
		FT_Done_FreeType(library);
		ERR_FAIL_V(ERR_UNCONFIGURED);
	}

	memset(&stream, 0, sizeof(stream));
	stream.base = const_cast<unsigned char *>(font_data->font_mem);
	stream.size = (unsigned long)font_data->font_mem_size;
	stream.pos = 0;

	FT_Open_Args fargs;
	memset(&fargs, 0, sizeof(FT_Open_Args));
	fargs.memory_base = font_data->font_mem;
	fargs.memory_size = font_data->font_mem_size;
	fargs.flags = FT_OPEN_MEMORY;
	fargs.stream = &stream;
	error = FT_Open_Face(library, &fargs, 0, &face);
	if (error) {
		FT_Done_FreeType(library);
		ERR_FAIL_V(ERR_FILE_CANT_OPEN);
	}

	color_face = FT_HAS_COLOR(face);
	// The size in real pixels: size 20 at oversampling 2 is rasterised at 40. Positions and
	// advances are divided by the oversampling again later, so layout stays in units of size 20.
	const float requested = float(id.get_size()) * oversampling;
	// A colour face with fixed bitmap strikes cannot be rasterised at a free size. The strike
	// whose width is nearest to the font size is selected, and color_scale brings its bitmaps to
	// the wanted size. With size 20, oversampling 2 and a strike 100 wide, the scale is 40 / 100 =
	// 0.4, and a bitmap 100 wide is drawn 100 * 0.4 / 2 = 20 units wide.
	if (FT_HAS_COLOR(face) && face->num_fixed_sizes > 0) {
		int best_match = 0;
		int diff = std::abs(id.get_size() - int(face->available_sizes[0].width));
		color_scale = requested / float(face->available_sizes[0].width);
		for (int i = 1; i < face->num_fixed_sizes; i++) {
			const int ndiff = std::abs(id.get_size() - int(face->available_sizes[i].width));
			if (ndiff < diff) {
				best_match = i;
				diff = ndiff;
				color_scale = requested / float(face->available_sizes[i].width);
			}
		}
		FT_Select_Size(face, best_match);
	} else {
		// A width of 0 tells FreeType to use the height for both. The fraction is dropped: size 15
		// at oversampling 1.5 gives 22.5, set as 22.
		FT_Set_Pixel_Sizes(face, 0, requested > 0 ? FT_UInt(requested) : 0);
	}

	// FreeType gives size metrics in 1/64 pixel, so an ascender of 1216 is 19 pixels, or 9.5 units
	// at oversampling 2.
	ascent = float(double(face->size->metrics.ascender) * (1.0 / 64.0) / double(oversampling) * double(color_scale));
	// FreeType's descender is normally negative, below the baseline; the sign is turned so that
	// ascent and descent can be added to give a height.
	descent = float(double(-face->size->metrics.descender) * (1.0 / 64.0) / double(oversampling) * double(color_scale));
	line_gap = 0;

	page_flags = (id.get_mipmaps() ? Texture::FLAG_MIPMAPS : 0) | (id.get_filter() ? Texture::FLAG_FILTER : 0);
	valid = true;
	return OK;
}

// Starts the instance over at the current global oversampling, keeping its key and the font bytes.
// Pages, blocks and map must go together, since the records hold page indices, texture handles and
// sizes that belong to the old pages. If loading fails, the instance is left invalid and empty.
void DynamicFontAtSize::reset_and_reload() {
	if (valid) {
		FT_Done_FreeType(library);
		library = nullptr;
		face = nullptr;
	}
	textures.clear();
	_clear_glyph_blocks();
	glyphs.clear();
	valid = false;
	oversampling = global_oversampling;
	_load();
}

// Inline: the per-character path of this file is their only caller.
inline bool DynamicFontAtSize::_lock_glyphs() const {
	DynamicFontGlyphRun &run = glyph_run;
	if (run.held > 0) {
		if (run.holds(this)) {
			return false;
		}
		if (glyph_lock.try_lock()) {
			return true;
		}
		// Another thread has this table: the run goes on with a lock per call.
		run.release();
	}
	glyph_lock.lock();
	return true;
}

void DynamicFontAtSize::_clear_glyph_blocks() {
	for (int i = 0; i < GLYPH_BLOCKS; i++) {
		if (glyph_blocks[i]) {
			for (int j = 0; j < GLYPH_BLOCK_SIZE; j++) {
				// The slots were built by placement new in raw memory, so their destructors are
				// called by hand before the memory is freed.
				glyph_blocks[i][j].~GlyphSlot();
			}
			Memory::free_static(glyph_blocks[i]);
			glyph_blocks[i] = nullptr;
		}
	}
}

// The slow way to a record, with the table's lock held by the caller: look in the map, rasterise
// on a miss, then copy the record to its block so that the next lookup is a plain array access.
// Misses are remembered as well, because _cache_glyph stores a not-found record when the face
// lacks the character.
const DynamicFontAtSize::Character *DynamicFontAtSize::_stored_glyph(CharType p_char) const {
	const Character *chr = glyphs.getptr(p_char);
	if (!chr) {
		_cache_glyph(p_char);
		chr = glyphs.getptr(p_char);
	}
	const uint32_t code = uint32_t(p_char);
	// Blocks cover codes below 0x10000 and are made on first use. A code above that range has no
	// slot and is answered from the map each time.
	if (chr && code < 0x10000) {
		GlyphSlot *&block = glyph_blocks[code >> GLYPH_BLOCK_SHIFT];
		if (!block) {
			// Without the block the record is still found through the map.
			block = static_cast<GlyphSlot *>(Memory::alloc_static(sizeof(GlyphSlot) * GLYPH_BLOCK_SIZE));
			if (block) {
				for (int i = 0; i < GLYPH_BLOCK_SIZE; i++) {
					new (&block[i]) GlyphSlot();
				}
			}
		}
		if (block) {
			// The mask needs a block size that is a power of two and agrees with the shift. With a
			// shift of 8, for example, code 0x0416 would be slot 0x16 of block 4.
			GlyphSlot &slot = block[code & (GLYPH_BLOCK_SIZE - 1)];
			slot.character = *chr;
			slot.stored = true;
			// The slot's address stays the same until _clear_glyph_blocks runs, so the record can
			// be read after the lock has been given back.
			chr = &slot.character;
		}
	}
	return chr;
}

// Returns null for a character not yet stored, for one whose block does not exist and for codes
// from 0x10000 up; _stored_glyph sorts these out. A record that is returned may still say not
// found. The lock must be held, since another thread may be filling the block.
inline const DynamicFontAtSize::Character *DynamicFontAtSize::_block_glyph(CharType p_char) const {
	const uint32_t code = uint32_t(p_char);
	const GlyphSlot *block = code < 0x10000 ? glyph_blocks[code >> GLYPH_BLOCK_SHIFT] : nullptr;
	const GlyphSlot *slot = block ? &block[code & (GLYPH_BLOCK_SIZE - 1)] : nullptr;
	return slot && slot->stored ? &slot->character : nullptr;
}

inline const DynamicFontAtSize::Character *DynamicFontAtSize::_glyph(CharType p_char) const {
	const bool unlock = _lock_glyphs();
	const Character *chr = _block_glyph(p_char);
	if (unlikely(!chr)) {
		chr = _stored_glyph(p_char);
	}
	if (unlock) {
		glyph_lock.unlock();
	}
	return chr;
}

const DynamicFontAtSize::Character *DynamicFontAtSize::get_character(CharType p_char) const {
	if (!valid) {
		return nullptr;
	}
	return _glyph(p_char);
}

// Finds room for a glyph of the given size, margins included, in the first page of the right
// format that can take it, or makes a new page. column_heights holds the first free row of each
// column, so a glyph rests on the tallest of the columns it spans. An index of -1 means that no
// page could be made.
DynamicFontAtSize::PagePosition DynamicFontAtSize::_find_texture_pos_for_glyph(int p_color_size, Image::Format p_format,
		int p_width, int p_height) const {
	PagePosition ret;
	ret.index = -1;

	const int mw = p_width;
	const int mh = p_height;

	DynamicFontAtSize *self = const_cast<DynamicFontAtSize *>(this);
	for (int i = 0; i < textures.size(); i++) {
		const GlyphPage &ct = textures[i];
		// The page's own format: a page whose first glyph was refused has no texture yet.
		if (ct.format != p_format) {
			continue;
		}
		if (mw > ct.page_size || mh > ct.page_size) {
			continue;
		}
		ret.y = 0x7FFFFFFF;
		ret.x = 0;
		// Tries each start column and keeps the lowest resting row, the leftmost one on a tie.
		// With heights 5, 5, 2, 2 and a glyph 2 wide, columns 0 and 1 give row 5 and column 2
		// gives row 2, so the glyph goes to (2, 2).
		for (int j = 0; j < ct.page_size - mw; j++) {
			int max_y = 0;
			for (int k = j; k < j + mw; k++) {
				const int y = ct.column_heights[k];
				if (y > max_y) {
					max_y = y;
				}
			}
			if (max_y < ret.y) {
				ret.y = max_y;
				ret.x = j;
			}
		}
		// No room under the lowest resting place. The page stays in the list, as a smaller glyph
		// may still fit.
		if (ret.y == 0x7FFFFFFF || ret.y + mh > ct.page_size) {
			continue;
		}
		ret.index = i;
		break;
	}

	if (ret.index == -1) {
		GlyphPage page;
		// Aims at a page about eight glyphs wide, at least 256 and at most 4096, rounded up to a
		// power of two. Size 16 at oversampling 1 gives 128 and so a page of 256; size 40 gives
		// 320 and so 512; size 1000 gives 8000, stopped at 4096.
		const float base = float(id.get_size()) * oversampling * 8.0f;
		int texsize;
		if (base > 256.0f) {
			texsize = int(base);
			texsize = texsize > mw ? texsize : mw;
			texsize = texsize > mh ? texsize : mh;
		} else {
			texsize = mw > mh ? mw : mh;
			texsize = texsize > 256 ? texsize : 256;
		}
		int pot = 1;
		while (pot < texsize && pot < 4096) {
			pot <<= 1;
		}
		texsize = pot > 4096 ? 4096 : pot;
		page.page_size = texsize;
		page.format = p_format;
		const int64_t bytes = int64_t(texsize) * texsize * p_color_size;
		page.pixels.resize(int(bytes));
		// If the pixels could not be allocated, the index is still -1 and the caller records the
		// glyph as not found.
		ERR_FAIL_COND_V(page.pixels.size() < bytes, ret);
		{
			PoolVector<uint8_t>::Write w = page.pixels.write();
			uint8_t *p = w.ptr();
			// Fills the page with transparent white: the last byte of each pixel, the alpha, is 0
			// and the others are 255. White colour bytes keep filtering at a glyph's edge from
			// mixing in a dark fringe.
			for (int64_t i = 0; i < int64_t(texsize) * texsize; i++) {
				p[i * p_color_size] = 255;
				for (int c = 1; c < p_color_size; c++) {
					p[i * p_color_size + c] = c == p_color_size - 1 ? 0 : 255;
				}
			}
		}
		page.column_heights.resize(texsize);
		for (int i = 0; i < texsize; i++) {
			page.column_heights.ptrw()[i] = 0;
		}
		self->textures.push_back(page);
		ret.index = textures.size() - 1;
		ret.x = 0;
		ret.y = 0;
	}
	return ret;
}

// Copies a FreeType bitmap into a page and returns its record. p_yofs is the bitmap's top above
// the baseline and p_xofs its left edge from the pen, both in rasterised pixels like p_advance;
// the record stores them divided by the oversampling. Each refusal returns a not-found record,
// which makes the callers try the fallbacks.
DynamicFontAtSize::Character DynamicFontAtSize::_bitmap_to_character(const FT_Bitmap &p_bitmap, int p_yofs, int p_xofs,
		float p_advance) const {
	const int w = int(p_bitmap.width);
	const int h = int(p_bitmap.rows);
	const int mw = int(float(w) + glyph_margin * 2);
	const int mh = int(float(h) + glyph_margin * 2);

	// 4096 is the largest page _find_texture_pos_for_glyph makes, so anything bigger could never
	// be placed.
	ERR_FAIL_COND_V(mw > 4096, Character::not_found());
	ERR_FAIL_COND_V(mh > 4096, Character::not_found());

	const bool bgra = p_bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
	// Plain glyphs take two bytes per pixel, white plus coverage as alpha, and colour glyphs four.
	// Pages are kept apart by format, so one instance can have both kinds.
	const int color_size = bgra ? 4 : 2;
	const Image::Format require_format = bgra ? Image::FORMAT_RGBA8 : Image::FORMAT_LA8;

	// Refused before a page is made or touched.
	if (p_bitmap.pixel_mode != FT_PIXEL_MODE_MONO && p_bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && !bgra && w > 0 && h > 0) {
		ERR_FAIL_V(Character::not_found());
	}

	// Rows are read with the pitch's sign (a negative pitch stores them bottom up), and
	// each row's bytes must lie within the pitch.
	const int pitch = p_bitmap.pitch;
	const int abs_pitch = pitch < 0 ? -pitch : pitch;
	// A blank glyph such as a space has an empty bitmap and perhaps no buffer. It skips these
	// checks and still gets a record, because its advance is needed.
	if (w > 0 && h > 0) {
		// One bit per pixel for mono, rounded up to whole bytes: a width of 10 needs (10 + 7) / 8
		// = 2 bytes.
		const int64_t row_bytes = p_bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (int64_t(w) + 7) / 8 : int64_t(w) * (bgra ? 4 : 1);
		ERR_FAIL_COND_V(!p_bitmap.buffer || row_bytes > abs_pitch, Character::not_found());
	}

	const PagePosition tex_pos = _find_texture_pos_for_glyph(color_size, require_format, mw, mh);
	ERR_FAIL_COND_V(tex_pos.index < 0, Character::not_found());

	DynamicFontAtSize *self = const_cast<DynamicFontAtSize *>(this);
	GlyphPage &tex = self->textures.ptrw()[tex_pos.index];

	{
		// The write access ends with this block, before the pixels are handed to the image below.
		PoolVector<uint8_t>::Write wr = tex.pixels.write();
		uint8_t *dst = wr.ptr();
		const int64_t len = tex.pixels.size();
		for (int i = 0; i < h; i++) {
			// With a height of 3 and a pitch of -8, row 0 is read at offset 16 and row 2 at offset
			// 0, so the glyph comes out upright.
			const uint8_t *row = pitch >= 0 ? p_bitmap.buffer + int64_t(i) * pitch : p_bitmap.buffer + int64_t(h - 1 - i) * abs_pitch;
			for (int j = 0; j < w; j++) {
				// Byte offset of the pixel, with the margin left free above and to the left. In a
				// two-byte page of 256, at position (10, 20) with a margin of 1, the first pixel
				// is at (21 * 256 + 11) * 2 = 10774.
				const int64_t ofs = int64_t(float((float(tex_pos.y + i) + glyph_margin) * float(tex.page_size) + float(tex_pos.x + j) + glyph_margin) * float(color_size));
				ERR_FAIL_COND_V(ofs + color_size > len, Character::not_found());
				switch (p_bitmap.pixel_mode) {
					case FT_PIXEL_MODE_MONO: {
						const int byte = j / 8;
						// The leftmost pixel is the highest bit: column 10 is byte 1, bit 1 << 5.
						const int bit = 1 << (7 - (j % 8));
						dst[ofs] = 255;
						dst[ofs + 1] = (row[byte] & bit) ? 255 : 0;
					} break;
					case FT_PIXEL_MODE_GRAY:
						dst[ofs] = 255;
						dst[ofs + 1] = row[j];
						break;
					case FT_PIXEL_MODE_BGRA: {
						// FreeType delivers blue first while the page stores red first, so bytes 0
						// and 2 change places.
						const int o = j * 4;
						dst[ofs + 2] = row[o + 0];
						dst[ofs + 1] = row[o + 1];
						dst[ofs + 0] = row[o + 2];
						dst[ofs + 3] = row[o + 3];
					} break;
					default:
						ERR_FAIL_V(Character::not_found());
				}
			}
		}
	}

	{
		Ref<Image> img;
		img.create_new();
		// The page is uploaded as a whole for each new glyph. Later uploads go into the same
		// texture object, as earlier records already carry the handle taken when it was created.
		img->create(tex.page_size, tex.page_size, false, require_format, tex.pixels);
		if (tex.texture.is_null()) {
			tex.texture.create_new();
			tex.texture->create_from_image(img, page_flags | Texture::FLAG_VIDEO_SURFACE);
			tex.texture_rid = tex.texture->get_rid();
		} else {
			tex.texture->set_data(img);
		}
	}

	// Raises the columns under the glyph, margins included, to its bottom row. Space left below it
	// in shorter columns is not used again.
	for (int k = tex_pos.x; k < tex_pos.x + mw; k++) {
		tex.column_heights.ptrw()[k] = tex_pos.y + mh;
	}

	Character chr;
	chr.found = true;
	chr.texture_idx = tex_pos.index;
	chr.texture_rid = tex.texture_rid;
	const float m = glyph_margin;
	const float s = color_scale;
	const float o = oversampling;
	// source_rect is in page pixels, for sampling. The size in rect is what gets drawn, scaled and
	// divided by the oversampling: a bitmap 30 pixels wide at oversampling 2 and scale 1 is drawn
	// 15 wide.
	chr.source_rect = Rect2(float(tex_pos.x) + m, float(tex_pos.y) + m, float(w), float(h));
	chr.rect = Rect2((float(tex_pos.x) + m) / o, (float(tex_pos.y) + m) / o, float(w) * s / o, float(h) * s / o);
	// Distance from the ascent line down to the top of the bitmap: with an ascent of 15 and a top
	// 12 above the baseline it is 3.
	chr.y_offset = ascent - float(p_yofs) * s / o;
	chr.x_offset = float(p_xofs) * s / o;
	chr.advance = p_advance * s / o;
	return chr;
}

// Rasterises the character's shape widened by a stroke, for instances whose key has an outline
// size. Called with the table's lock held, as it uses the face's glyph slot. The result stays not
// found unless every step succeeds.
DynamicFontAtSize::Character DynamicFontAtSize::_render_outline_glyph(CharType p_char) const {
	Character ret = Character::not_found();

	// Embedded bitmaps are refused because the stroker needs a vector outline to work on.
	if (FT_Load_Char(face, FT_ULong(p_char), FT_LOAD_NO_BITMAP | (font_data->force_autohinter ? FT_LOAD_FORCE_AUTOHINT : 0)) != 0) {
		return ret;
	}
	FT_Stroker stroker;
	if (FT_Stroker_New(library, &stroker) != 0) {
		return ret;
	}
	// The stroke reaches this far to each side of the contour. FreeType wants it in 1/64 pixel:
	// outline size 2 at oversampling 1.5 is 3 pixels, passed as 192.
	const float radius = float(id.get_outline_size()) * oversampling;
	FT_Stroker_Set(stroker, FT_Fixed(double(radius) * 64.0), FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_ROUND, 0);
	FT_Glyph glyph = nullptr;
	if (FT_Get_Glyph(face->glyph, &glyph) == 0) {
		// The final 1 in both calls lets FreeType destroy the glyph it replaces, so glyph is the
		// one object left to free, whether or not the steps succeeded.
		if (FT_Glyph_Stroke(&glyph, stroker, 1) == 0 &&
				FT_Glyph_To_Bitmap(&glyph, font_data->antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, nullptr, 1) == 0) {
			const FT_BitmapGlyph bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
			// A detached glyph has its advance in 16.16 fixed point, unlike the face's slot, which
			// uses 1/64 pixel: 655360 here and 640 there both mean 10 pixels.
			ret = _bitmap_to_character(bg->bitmap, bg->top, bg->left, float(double(glyph->advance.x) / 65536.0));
		}
		FT_Done_Glyph(glyph);
	}
	FT_Stroker_Done(stroker);
	return ret;
}

// Rasterises one character and puts a record in the map on every path, failures included, so a
// missing character is not tried again at each use. The caller holds the table's lock.
void DynamicFontAtSize::_cache_glyph(CharType p_char) const {
	DynamicFontAtSize *self = const_cast<DynamicFontAtSize *>(this);

	const FT_UInt char_index = FT_Get_Char_Index(face, FT_ULong(uint32_t(p_char)));
	// Index 0 is FreeType's missing glyph. Recording it as not found, rather than drawing the
	// face's empty box, lets the fallbacks have their turn.
	if (!char_index) {
		self->glyphs.set(p_char, Character::not_found());
		return;
	}

	int ft_hinting;
	switch (font_data->hinting) {
		case DynamicFontData::HINTING_NONE:
			ft_hinting = FT_LOAD_NO_HINTING;
			break;
		case DynamicFontData::HINTING_LIGHT:
			ft_hinting = FT_LOAD_TARGET_LIGHT;
			break;
		default:
			ft_hinting = FT_LOAD_TARGET_NORMAL;
			break;
	}
	// Colour faces are loaded without the hinting flags; for others the auto-hinter can be forced
	// on top of the chosen hinting mode.
	const int flags = FT_HAS_COLOR(face) ? FT_LOAD_COLOR : ((font_data->force_autohinter ? FT_LOAD_FORCE_AUTOHINT : 0) | ft_hinting);
	if (FT_Load_Char(face, FT_ULong(uint32_t(p_char)), flags) != 0) {
		self->glyphs.set(p_char, Character::not_found());
		return;
	}

	Character character;
	if (id.get_outline_size() > 0) {
		character = _render_outline_glyph(p_char);
	} else {
		const int error = FT_Render_Glyph(face->glyph, font_data->antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
		if (!error) {
			character = _bitmap_to_character(face->glyph->bitmap, face->glyph->bitmap_top, face->glyph->bitmap_left,
					float(double(face->glyph->advance.x) / 64.0));
		} else {
			character = Character::not_found();
		}
	}
	self->glyphs.set(p_char, character);
}

// Returns the record together with the instance it came from. Drawing needs that instance, because
// the offsets were worked out from its ascent and it knows whether the face is coloured.
inline Pair<const DynamicFontAtSize::Character *, const DynamicFontAtSize *> DynamicFontAtSize::_find_char_with_font(CharType p_char,
		const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
	typedef Pair<const Character *, const DynamicFontAtSize *> Found;
	const Character *chr = _glyph(p_char);
	if (likely(chr && chr->found)) {
		return Found(chr, this);
	}
	return _find_fallback_char(p_char, p_fallbacks);
}

// Asks the fallbacks in list order, passing over those that did not load, and the first that has
// the character wins. If none has it, the replacement character U+FFFD of this instance is used;
// its record may itself be not found, and then nothing is drawn.
Pair<const DynamicFontAtSize::Character *, const DynamicFontAtSize *> DynamicFontAtSize::_find_fallback_char(CharType p_char,
		const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
	typedef Pair<const Character *, const DynamicFontAtSize *> Found;
	const Character *chr = _glyph(p_char);
	ERR_FAIL_COND_V(!chr, (Found(nullptr, nullptr)));
	for (int i = 0; i < p_fallbacks.size(); i++) {
		const DynamicFontAtSize *fb = p_fallbacks[i].ptr();
		if (!fb || !fb->valid) {
			continue;
		}
		const Character *fallback_chr = fb->_glyph(p_char);
		ERR_CONTINUE(!fallback_chr);
		if (!fallback_chr->found) {
			continue;
		}
		return Found(fallback_chr, fb);
	}
	chr = _glyph(0xFFFD);
	ERR_FAIL_COND_V(!chr, (Found(nullptr, nullptr)));
	return Found(chr, this);
}

Size2 DynamicFontAtSize::get_char_size(CharType p_char, CharType p_next, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
	(void)p_next;
	return _char_size(p_char, p_fallbacks);
}

// The height is this instance's own even if the glyph comes from a fallback, so mixed text keeps
// one line height. A character found nowhere has a width of 0.
inline Size2 DynamicFontAtSize::_char_size(CharType p_char, const Vector<Ref<DynamicFontAtSize>> &p_fallbacks) const {
	if (!valid) {
		return Size2(1, 1);
	}
	const Pair<const Character *, const DynamicFontAtSize *> char_pair = _find_char_with_font(p_char, p_fallbacks);
	const Character *ch = char_pair.first;
	ERR_FAIL_COND_V(!ch, Size2());
	Size2 ret(0, get_height());
	if (ch->found) {
		ret.x = ch->advance;
	}
	return ret;
}

String DynamicFontAtSize::get_available_chars() const {
	String chars;
	if (!valid) {
		return chars;
	}
	FT_UInt gindex;
	FT_ULong charcode = FT_Get_First_Char(face, &gindex);
	while (gindex != 0) {
		// Code 0 is left out of the string, though the walk over the face's character map goes on
		// past it. The walk ends when FreeType reports glyph index 0.
		if (charcode != 0) {
			chars += String::chr(CharType(charcode));
		}
		charcode = FT_Get_Next_Char(face, charcode, &gindex);
	}
	return chars;
}

float DynamicFontAtSize::draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate,
		const Vector<Ref<DynamicFontAtSize>> &p_fallbacks, bool p_advance_only, bool p_outline) const {
	(void)p_next;
	return _draw_char(p_canvas_item, p_pos, p_char, p_modulate, p_fallbacks, p_advance_only, p_outline);
}

// p_pos is the pen on the baseline. Returns the advance without extra spacing, which DynamicFont
// adds, or 0 if the instance did not load. With p_advance_only nothing is sent to the visual
// server.
inline float DynamicFontAtSize::_draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, const Color &p_modulate,
		const Vector<Ref<DynamicFontAtSize>> &p_fallbacks, bool p_advance_only, bool p_outline) const {
	if (!valid) {
		return 0;
	}
	const Pair<const Character *, const DynamicFontAtSize *> char_pair = _find_char_with_font(p_char, p_fallbacks);
	const Character *ch = char_pair.first;
	const DynamicFontAtSize *font = char_pair.second;
	ERR_FAIL_COND_V(!ch, 0.0);

	float advance = 0.0;
	if (p_outline && !ch->found) {
		// The face's glyph slot is shared with rasterising.
		const bool unlock = _lock_glyphs();
		if (FT_Load_Char(face, FT_ULong(uint32_t(p_char)), FT_HAS_COLOR(face) ? FT_LOAD_COLOR : FT_LOAD_DEFAULT) == 0 &&
				FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
			advance = float(double(face->glyph->advance.x) / 64.0) * color_scale / oversampling;
		}
		if (unlock) {
			glyph_lock.unlock();
		}
	}

	if (ch->found) {
		if (!p_advance_only && ch->texture_idx != -1) {
			Point2 cpos = p_pos;
			cpos.x += ch->x_offset;
			// Takes the ascent of the font the glyph came from, because y_offset contains that
			// same ascent. For a pen at 100, an ascent of 15 and a y_offset of 3, the top lands at
			// 88, 12 above the baseline.
			cpos.y -= font->get_ascent();
			cpos.y += ch->y_offset;
			Color modulate = p_modulate;
			if (font->color_face) {
				// Colour glyphs bring their own colours, so only the alpha of the modulation is
				// kept.
				modulate.r = modulate.g = modulate.b = 1.0f;
			}
			VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(cpos, ch->rect.size),
					ch->texture_rid, ch->source_rect, modulate, false, RID(), false);
		}
		advance = ch->advance;
	}
	return advance;
}

// ---- DynamicFont ----

namespace {

// The live fonts, newest first; it exists between initialize_live_fonts and
// finish_live_fonts.
struct LiveFonts {
	DynamicFont *first = nullptr;
};

// The list runs through live_prev and live_next inside the fonts themselves. live_fonts_lock
// guards those links as well as this pointer.
LiveFonts *live_fonts = nullptr;
Mutex live_fonts_lock;

} // namespace

void DynamicFont::initialize_live_fonts() {
	MutexLock lock(live_fonts_lock);
	if (!live_fonts) {
		live_fonts = new_object<LiveFonts>();
	}
}

void DynamicFont::finish_live_fonts() {
	MutexLock lock(live_fonts_lock);
	if (!live_fonts) {
		return;
	}
	if (live_fonts->first != nullptr) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"_first != nullptr\" is true.");
		// The fonts still alive unlink themselves from nothing.
		for (DynamicFont *f = live_fonts->first; f;) {
			// The next font is read before the links are cleared, or the walk would stop after the
			// first one.
			DynamicFont *next = f->live_next;
			f->live_prev = f->live_next = nullptr;
			f = next;
		}
	}
	free_object(live_fonts);
	live_fonts = nullptr;
}

void DynamicFont::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_font_data", &DynamicFont::set_font_data);
	ClassDB::bind_method("get_font_data", &DynamicFont::get_font_data);
	ClassDB::bind_method("get_available_chars", &DynamicFont::get_available_chars);
	ClassDB::bind_method("set_size", &DynamicFont::set_size);
	ClassDB::bind_method("get_size", &DynamicFont::get_size);
	ClassDB::bind_method("set_outline_size", &DynamicFont::set_outline_size);
	ClassDB::bind_method("get_outline_size", &DynamicFont::get_outline_size);
	ClassDB::bind_method("set_outline_color", &DynamicFont::set_outline_color);
	ClassDB::bind_method("get_outline_color", &DynamicFont::get_outline_color);
	ClassDB::bind_method("set_use_mipmaps", &DynamicFont::set_use_mipmaps);
	ClassDB::bind_method("get_use_mipmaps", &DynamicFont::get_use_mipmaps);
	ClassDB::bind_method("set_use_filter", &DynamicFont::set_use_filter);
	ClassDB::bind_method("get_use_filter", &DynamicFont::get_use_filter);
	ClassDB::bind_method("set_spacing", &DynamicFont::set_spacing);
	ClassDB::bind_method("get_spacing", &DynamicFont::get_spacing);
	ClassDB::bind_method("add_fallback", &DynamicFont::add_fallback);
	ClassDB::bind_method("set_fallback", &DynamicFont::set_fallback);
	ClassDB::bind_method("get_fallback", &DynamicFont::get_fallback);
	ClassDB::bind_method("remove_fallback", &DynamicFont::remove_fallback);
	ClassDB::bind_method("get_fallback_count", &DynamicFont::get_fallback_count);

	ClassDB::add_property_group(cls, "Settings", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "size", PROPERTY_HINT_RANGE, "1,1024,1"), "set_size", "get_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "outline_size", PROPERTY_HINT_RANGE, "0,1024,1"), "set_outline_size", "get_outline_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "outline_color"), "set_outline_color", "get_outline_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_mipmaps"), "set_use_mipmaps", "get_use_mipmaps");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_filter"), "set_use_filter", "get_use_filter");
	ClassDB::add_property_group(cls, "Extra Spacing", "extra_spacing");
	// The four spacing properties share one setter and getter; the last argument is the value
	// these receive as p_type.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "extra_spacing_top"), "set_spacing", "get_spacing", SPACING_TOP);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "extra_spacing_bottom"), "set_spacing", "get_spacing", SPACING_BOTTOM);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "extra_spacing_char"), "set_spacing", "get_spacing", SPACING_CHAR);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "extra_spacing_space"), "set_spacing", "get_spacing", SPACING_SPACE);
	ClassDB::add_property_group(cls, "Font", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "font_data", PROPERTY_HINT_RESOURCE_TYPE, "DynamicFontData"), "set_font_data", "get_font_data");

	ClassDB::bind_integer_constant(cls, StringName(), "SPACING_TOP", SPACING_TOP);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACING_BOTTOM", SPACING_BOTTOM);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACING_CHAR", SPACING_CHAR);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACING_SPACE", SPACING_SPACE);
}

DynamicFont::DynamicFont() {
	// Both keys start equal, and the setters change size, mipmaps and filter in both, so they
	// differ in nothing but the outline size.
	cache_id.key = 16;
	outline_cache_id.key = 16;
	MutexLock lock(live_fonts_lock);
	if (live_fonts) {
		live_next = live_fonts->first;
		if (live_next) {
			live_next->live_prev = this;
		}
		live_fonts->first = this;
	}
}

DynamicFont::~DynamicFont() {
	{
		// The font leaves the list before its members are released, since refresh_oversampling
		// reads them while it walks the list under this lock.
		MutexLock lock(live_fonts_lock);
		if (live_fonts) {
			if (live_prev) {
				live_prev->live_next = live_next;
			} else if (live_fonts->first == this) {
				live_fonts->first = live_next;
			}
			if (live_next) {
				live_next->live_prev = live_prev;
			}
		}
		live_prev = live_next = nullptr;
	}
	fallback_outline_data_at_size.clear();
	fallback_data_at_size.clear();
	fallbacks.clear();
	outline_data_at_size.unref();
	data_at_size.unref();
	data.unref();
}

// Fetches the instances again after a key or the font data has changed. The fallback vectors run
// parallel: fallback_data_at_size has an entry for each fallback, and the outline vector has as
// many while there is an outline and is empty otherwise. Without font data everything is dropped,
// the fallbacks too.
void DynamicFont::_reload_cache() {
	ERR_FAIL_COND(cache_id.get_size() < 1);
	if (data.is_null()) {
		data_at_size.unref();
		outline_data_at_size.unref();
		fallbacks.clear();
		fallback_data_at_size.clear();
		fallback_outline_data_at_size.clear();
		return;
	}
	data_at_size = data->get_size_instance(cache_id);
	if (has_outline()) {
		outline_data_at_size = data->get_size_instance(outline_cache_id);
		fallback_outline_data_at_size.resize(fallback_data_at_size.size());
	} else {
		outline_data_at_size.unref();
		fallback_outline_data_at_size.clear();
	}
	for (int i = 0; i < fallbacks.size(); i++) {
		fallback_data_at_size.set(i, fallbacks[i]->get_size_instance(cache_id));
		if (has_outline()) {
			fallback_outline_data_at_size.set(i, fallbacks[i]->get_size_instance(outline_cache_id));
		}
	}
	emit_changed();
}

void DynamicFont::set_font_data(const Ref<DynamicFontData> &p_data) {
	if (data != p_data) {
		data = p_data;
	}
	_reload_cache();
	// Needed for null data, where _reload_cache returns before it emits anything.
	emit_changed();
}

void DynamicFont::set_size(int p_size) {
	if (cache_id.get_size() == p_size) {
		return;
	}
	// Checked before anything is stored: a size outside the range would leave the key and
	// the instances at odds (0 kept the old instances under a key of size 0).
	ERR_FAIL_COND(p_size < 1 || p_size > 4096);
	cache_id.set_size(p_size);
	outline_cache_id.set_size(p_size);
	_reload_cache();
}

void DynamicFont::set_outline_size(int p_size) {
	if (outline_cache_id.get_outline_size() == p_size) {
		return;
	}
	ERR_FAIL_COND(p_size < 0 || p_size > (255));
	outline_cache_id.set_outline_size(p_size);
	_reload_cache();
}

void DynamicFont::set_outline_color(const Color &p_color) {
	if (p_color != outline_color) {
		outline_color = p_color;
		emit_changed();
	}
}

void DynamicFont::set_use_mipmaps(bool p_enable) {
	if (cache_id.get_mipmaps() == p_enable) {
		return;
	}
	cache_id.set_mipmaps(p_enable);
	outline_cache_id.set_mipmaps(p_enable);
	_reload_cache();
}

void DynamicFont::set_use_filter(bool p_enable) {
	if (cache_id.get_filter() == p_enable) {
		return;
	}
	cache_id.set_filter(p_enable);
	outline_cache_id.set_filter(p_enable);
	_reload_cache();
}

// Spacing is added while measuring and drawing, so no glyph has to be rasterised again. An unknown
// type changes no value.
void DynamicFont::set_spacing(int p_type, int p_value) {
	switch (p_type) {
		case SPACING_TOP:
			spacing_top = p_value;
			break;
		case SPACING_BOTTOM:
			spacing_bottom = p_value;
			break;
		case SPACING_CHAR:
			spacing_char = p_value;
			break;
		case SPACING_SPACE:
			spacing_space = p_value;
			break;
		default:
			break;
	}
	emit_changed();
}

int DynamicFont::get_spacing(int p_type) const {
	switch (p_type) {
		case SPACING_TOP:
			return spacing_top;
		case SPACING_BOTTOM:
			return spacing_bottom;
		case SPACING_CHAR:
			return spacing_char;
		case SPACING_SPACE:
			return spacing_space;
		default:
			return 0;
	}
}

// Without a loaded main instance the font metrics are 1 rather than 0. The extra top and bottom
// spacing count towards the line here, and in the ascent and descent that make it up.
float DynamicFont::get_height() const {
	if (!data_at_size.is_valid()) {
		return 1;
	}
	return data_at_size->get_ascent() + data_at_size->get_descent() + float(spacing_top) + float(spacing_bottom);
}

float DynamicFont::get_ascent() const {
	if (!data_at_size.is_valid()) {
		return 1;
	}
	return data_at_size->get_ascent() + float(spacing_top);
}

float DynamicFont::get_descent() const {
	if (!data_at_size.is_valid()) {
		return 1;
	}
	return data_at_size->get_descent() + float(spacing_bottom);
}

Size2 DynamicFont::get_char_size(CharType p_char, CharType p_next) const {
	if (!data_at_size.is_valid()) {
		return Size2(1, 1);
	}
	Size2 ret = data_at_size->_char_size(p_char, fallback_data_at_size);
	// A space takes both kinds of spacing; another character takes the character spacing only if
	// something follows it. With 2 per character and 3 per space, "a b" grows by 2 + 5 + 0 = 7.
	if (p_char == ' ') {
		ret.width += float(spacing_space) + float(spacing_char);
	} else if (p_next) {
		ret.width += float(spacing_char);
	}
	return ret;
}

// Tries to take the locks of all tables this font uses, main and outline first because the number
// held is limited. Tables that are busy are left alone. Must be matched by end_glyph_run on the
// same thread, as the run is kept per thread.
void DynamicFont::begin_glyph_run() const {
	DynamicFontGlyphRun &run = glyph_run;
	run.depth++;
	run.hold(data_at_size);
	run.hold(outline_data_at_size);
	for (int i = 0; i < fallback_data_at_size.size(); i++) {
		run.hold(fallback_data_at_size[i]);
	}
	for (int i = 0; i < fallback_outline_data_at_size.size(); i++) {
		run.hold(fallback_outline_data_at_size[i]);
	}
}

void DynamicFont::end_glyph_run() const {
	DynamicFontGlyphRun &run = glyph_run;
	// An end without a begin is ignored, and an inner end leaves the tables held for the outer
	// run.
	if (run.depth > 0 && --run.depth == 0) {
		run.release();
	}
}

// The main font's characters come first, then those that the fallbacks add, without repeats.
String DynamicFont::get_available_chars() const {
	if (!data_at_size.is_valid()) {
		return "";
	}
	String chars = data_at_size->get_available_chars();
	for (int i = 0; i < fallback_data_at_size.size(); i++) {
		if (fallback_data_at_size[i].is_null()) {
			continue;
		}
		const String fallback_chars = fallback_data_at_size[i]->get_available_chars();
		for (int j = 0; j < fallback_chars.length(); j++) {
			if (chars.find(String::chr(fallback_chars[j])) == -1) {
				chars += String::chr(fallback_chars[j]);
			}
		}
	}
	return chars;
}

float DynamicFont::draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate,
		bool p_outline) const {
	if (!data_at_size.is_valid()) {
		return 0;
	}
	const int spacing = spacing_char + (p_char == ' ' ? spacing_space : 0);
	// The outline pass draws from the outline instances and ignores their advance. What it returns
	// is measured on the plain glyph, so the outline pass and the fill pass move the pen by the
	// same amount.
	if (p_outline) {
		if (outline_data_at_size.is_valid() && outline_cache_id.get_outline_size() > 0) {
			outline_data_at_size->draw_char(p_canvas_item, p_pos, p_char, p_next, Color(p_modulate.r * outline_color.r, p_modulate.g * outline_color.g, p_modulate.b * outline_color.b, p_modulate.a * outline_color.a),
					fallback_outline_data_at_size, false, true);
		}
		return data_at_size->_draw_char(p_canvas_item, p_pos, p_char, p_modulate, fallback_data_at_size, true, false) + float(spacing);
	}
	return data_at_size->_draw_char(p_canvas_item, p_pos, p_char, p_modulate, fallback_data_at_size, false, false) + float(spacing);
}

// Draws a run without outline on one baseline and returns the pen's x after it. The pen is kept as
// a float, so fractions of the advances add up over the run.
float DynamicFont::draw_chars(RID p_canvas_item, float p_x, float p_y, const CharType *p_chars, int p_count, CharType p_next,
		const Color &p_modulate) const {
	const DynamicFontAtSize *at = data_at_size.ptr();
	if (!at) {
		return p_x; // every character advances by 0
	}
	float x = p_x;
	for (int i = 0; i < p_count; i++) {
		const CharType c = p_chars[i];
		const int spacing = spacing_char + (c == ' ' ? spacing_space : 0);
		x += at->_draw_char(p_canvas_item, Point2(x, p_y), c, p_modulate, fallback_data_at_size, false, false) + float(spacing);
	}
	(void)p_next;
	return x;
}

// Like draw_chars, but the pen is an int: each advance plus its spacing is converted on its own
// before it is added, so every glyph starts a whole number of pixels from p_origin. Returns the
// new pen.
int DynamicFont::draw_chars_whole_pixels(RID p_canvas_item, const Point2 &p_origin, int p_pen, const CharType *p_chars,
		int p_count, CharType p_next, const Color &p_modulate) const {
	(void)p_next;
	const DynamicFontAtSize *at = data_at_size.ptr();
	if (!at) {
		return p_pen;
	}
	const float space_spacing = float(spacing_char + spacing_space);
	const float char_spacing = float(spacing_char);
	int pen = p_pen;
	// _draw_char gives an advance of 0 for an instance that did not load, so the spacing alone
	// moves the pen here too.
	if (!at->valid) {
		for (int i = 0; i < p_count; i++) {
			pen += saturating_int32(0.0f + (p_chars[i] == ' ' ? space_spacing : char_spacing));
		}
		return pen;
	}
	// The same rectangles, in the same order, as a draw_char per character, with what
	// stays the same over the run worked out once: the main table's lock is taken for the
	// whole run and its records read straight from their blocks. A character the table
	// has not stored yet, or must take from a fallback, goes the per-character way with
	// the lock given back first, as that way may wait for another table.
	VisualServer *vs = VisualServer::get_singleton();
	// Ascent and colour handling of the main instance can be fixed for the run because the fast
	// path draws nothing but records from that instance's own blocks.
	const float main_top = p_origin.y - at->ascent;
	Color main_modulate = p_modulate;
	if (at->color_face) {
		main_modulate.r = main_modulate.g = main_modulate.b = 1.0f;
	}
	bool unlock = at->_lock_glyphs();
	for (int i = 0; i < p_count; i++) {
		const CharType c = p_chars[i];
		const float spacing = c == ' ' ? space_spacing : char_spacing;
		const DynamicFontAtSize::Character *ch = at->_block_glyph(c);
		// Codes from 0x10000 up have no block slot, so they take the slower way below each time.
		if (likely(ch && ch->found)) {
			if (ch->texture_idx != -1) {
				const Point2 cpos(p_origin.x + float(pen) + ch->x_offset, main_top + ch->y_offset);
				vs->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(cpos, ch->rect.size), ch->texture_rid,
						ch->source_rect, main_modulate, false, RID(), false);
			}
			pen += saturating_int32(ch->advance + spacing);
			continue;
		}
		if (unlock) {
			at->glyph_lock.unlock();
		}
		pen += saturating_int32(at->_draw_char(p_canvas_item, Point2(p_origin.x + float(pen), p_origin.y), c, p_modulate,
										fallback_data_at_size, false, false) +
				spacing);
		// The answer has to be asked for anew: while waiting for a fallback's table, the thread's
		// run may have given up all it held, this table included.
		unlock = at->_lock_glyphs();
	}
	if (unlock) {
		at->glyph_lock.unlock();
	}
	return pen;
}

// The instances are taken with the current keys and appended in step, so that one index means the
// same font in all three vectors.
void DynamicFont::add_fallback(const Ref<DynamicFontData> &p_data) {
	ERR_FAIL_COND(p_data.is_null());
	fallbacks.push_back(p_data);
	fallback_data_at_size.push_back(p_data->get_size_instance(cache_id));
	if (has_outline()) {
		fallback_outline_data_at_size.push_back(p_data->get_size_instance(outline_cache_id));
	}
	emit_changed();
}

void DynamicFont::set_fallback(int p_idx, const Ref<DynamicFontData> &p_data) {
	ERR_FAIL_COND(p_data.is_null());
	ERR_FAIL_INDEX(p_idx, fallbacks.size());
	fallbacks.set(p_idx, p_data);
	fallback_data_at_size.set(p_idx, p_data->get_size_instance(cache_id));
	if (has_outline()) {
		fallback_outline_data_at_size.set(p_idx, p_data->get_size_instance(outline_cache_id));
	}
}

Ref<DynamicFontData> DynamicFont::get_fallback(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, fallbacks.size(), Ref<DynamicFontData>());
	return fallbacks[p_idx];
}

// Later fallbacks move down by one in each vector and so keep their order of preference.
void DynamicFont::remove_fallback(int p_idx) {
	ERR_FAIL_INDEX(p_idx, fallbacks.size());
	fallbacks.remove(p_idx);
	fallback_data_at_size.remove(p_idx);
	if (has_outline()) {
		fallback_outline_data_at_size.remove(p_idx);
	}
	emit_changed();
}

namespace {

// Splits a property name such as "fallback/2" and stores 2 in r_idx. False means the name is not a
// fallback's, and the callers then report the property as unhandled.
bool fallback_index(const String &p_name, int &r_idx) {
	if (!p_name.begins_with("fallback/")) {
		return false;
	}
	// A name whose index is empty or no number is not a fallback's: read as 0 it would
	// add, replace or remove the first fallback from a damaged key.
	return parse_key_index(p_name.field_at("/", 1), INT32_MAX, r_idx);
}

} // namespace

// With two fallbacks, a font given to "fallback/2" is appended and one given to "fallback/1"
// replaces the second. A value that is not a DynamicFontData, null included, removes the entry,
// and those after it move down. An index past the end is refused, so saved fallbacks have to be
// set in ascending order.
bool DynamicFont::_set(const StringName &p_name, const Variant &p_value) {
	int idx;
	if (!fallback_index(p_name, idx)) {
		return false;
	}
	DynamicFontData *given = Object::cast_to<DynamicFontData>(static_cast<Object *>(p_value));
	Ref<DynamicFontData> fd;
	if (given) {
		fd = Ref<DynamicFontData>(given);
	}
	if (fd.is_valid()) {
		if (idx == fallbacks.size()) {
			add_fallback(fd);
			return true;
		} else if (idx >= 0 && idx < fallbacks.size()) {
			set_fallback(idx, fd);
			return true;
		}
		return false;
	}
	if (idx >= 0 && idx < fallbacks.size()) {
		remove_fallback(idx);
		return true;
	}
	return false;
}

bool DynamicFont::_get(const StringName &p_name, Variant &r_ret) const {
	int idx;
	if (!fallback_index(p_name, idx)) {
		return false;
	}
	// The slot one past the end reads as empty. It is the place where _set appends, and
	// _get_property_list lists it too.
	if (idx == fallbacks.size()) {
		r_ret = Variant();
		return true;
	} else if (idx >= 0 && idx < fallbacks.size()) {
		r_ret = get_fallback(idx);
		return true;
	}
	return false;
}

void DynamicFont::_get_property_list(List<PropertyInfo> *p_list) const {
	// The loop runs one past the last fallback on purpose, so that there is always an empty slot
	// for adding another.
	for (int i = 0; i <= fallbacks.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "fallback/" + String::num(double(i)), PROPERTY_HINT_RESOURCE_TYPE, "DynamicFontData"));
	}
}

namespace {

// Several fonts can share an instance. The first one reloads it, which brings its oversampling up
// to date, and the others then find nothing to do.
void refresh_instance(const Ref<DynamicFontAtSize> &p_instance) {
	if (p_instance.is_null() || !p_instance->is_valid()) {
		return;
	}
	const float o = p_instance->get_oversampling();
	if (o != DynamicFontAtSize::global_oversampling || std::isnan(o)) {
		p_instance->reset_and_reload();
	}
}

} // namespace

// Brings the instances of all live fonts to the current global oversampling, then tells the users
// of those fonts. The signals wait until the lock is gone, as a handler that makes or frees a
// DynamicFont needs that same lock.
void DynamicFont::refresh_oversampling() {
	Vector<Ref<DynamicFont>> changed;
	{
		MutexLock lock(live_fonts_lock);
		for (DynamicFont *f = live_fonts ? live_fonts->first : nullptr; f; f = f->live_next) {
			if (f->data_at_size.is_null()) {
				continue;
			}
			// A font whose last reference is going cannot be held again: it is left to
			// its destructor, which is waiting for this lock.
			Ref<DynamicFont> held(f);
			if (held.is_null()) {
				continue;
			}
			refresh_instance(f->data_at_size);
			refresh_instance(f->outline_data_at_size);
			for (int i = 0; i < f->fallback_data_at_size.size(); i++) {
				refresh_instance(f->fallback_data_at_size[i]);
				if (f->has_outline() && i < f->fallback_outline_data_at_size.size()) {
					refresh_instance(f->fallback_outline_data_at_size[i]);
				}
			}
			// Keeps the font alive until its signal has been sent. It also keeps the last
			// reference from being dropped inside the loop, where the destructor would need the
			// lock held here.
			changed.push_back(held);
		}
	}
	for (int i = 0; i < changed.size(); i++) {
		changed[i]->emit_changed();
	}
}

// ---- ResourceFormatLoaderDynamicFont ----

Ref<Resource> ResourceFormatLoaderDynamicFont::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	Ref<DynamicFontData> dfont;
	dfont.create_new();
	// The resource gets its path and no more; DynamicFontAtSize::_load reads the file if the bytes
	// are not in memory when a size is first wanted.
	dfont->set_font_path(p_path);
	if (r_error) {
		*r_error = OK;
	}
	return dfont;
}

void ResourceFormatLoaderDynamicFont::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ttf");
	p_extensions->push_back("otf");
}

bool ResourceFormatLoaderDynamicFont::handles_type(const String &p_type) const {
	return p_type == "DynamicFontData";
}

String ResourceFormatLoaderDynamicFont::get_resource_type(const String &p_path) const {
	// Lower case first, so "Title.TTF" is recognised. The two extensions must match those in
	// get_recognized_extensions.
	const String el = p_path.get_extension().to_lower();
	if (el == "ttf" || el == "otf") {
		return "DynamicFontData";
	}
	return "";
}
