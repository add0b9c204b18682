#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstring>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/dynamic_font.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// DejaVu Sans at 16 pixels. The first draw of the 95 printable ASCII characters (each
// rasterised, packed and its page uploaded) against FreeType alone loading and rendering
// the same characters; and measuring a cached 100-character string against summing
// FT_Get_Advance over the same characters. Run with
// --benchmark_enable_random_interleaving=true so each pair takes turns.

namespace {

const char *const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Rig {
	VisualServer *vs = nullptr;
	RID item;
	Ref<DynamicFontData> data;
	String ascii;
	String hundred;
};

Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<DynamicFontData>();
		ClassDB::register_class<DynamicFont>();
		DynamicFontAtSize::register_class_entry();
		DynamicFont::initialize_live_fonts();
		RasterizerDummy::make_current();
		Rig *r = new Rig;
		r->vs = new_object<VisualServerRaster>();
		r->vs->init();
		r->item = r->vs->canvas_item_create();
		r->data.create_new();
		r->data->set_font_path(FONT);
		for (int c = 32; c < 127; c++) {
			r->ascii += String::chr(c);
		}
		const char *text = "The quick brown fox jumps over the lazy dog; 0123456789 PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS!!";
		r->hundred = String::utf8(text).substr(0, 100);
		return r;
	}();
	return *instance;
}

void BM_FirstDrawAscii(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		state.PauseTiming();
		// A new data each round: its instances (and so its glyphs) start empty. The bytes
		// are read once by the first instance, as in use.
		Ref<DynamicFontData> data;
		data.create_new();
		data->set_font_path(FONT);
		Ref<DynamicFont> font;
		font.create_new();
		font->set_font_data(data);
		r.vs->canvas_item_clear(r.item);
		state.ResumeTiming();
		font->draw(r.item, Point2(0, 20), r.ascii);
		state.PauseTiming();
		font.unref();
		data.unref();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_FirstDrawAscii)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeRenderAscii(benchmark::State &state) {
	FT_Library lib;
	FT_Init_FreeType(&lib);
	FT_Face face;
	FT_New_Face(lib, FONT, 0, &face);
	FT_Set_Pixel_Sizes(face, 0, 16);
	for (auto _ : state) {
		int sum = 0;
		for (int c = 32; c < 127; c++) {
			FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER);
			sum += int(face->glyph->bitmap.rows);
		}
		benchmark::DoNotOptimize(sum);
	}
	FT_Done_Face(face);
	FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRenderAscii)->Unit(benchmark::kMicrosecond);

// The same, opening the face from the file each round as a font's first draw does.
void BM_FreeTypeOpenRenderAscii(benchmark::State &state) {
	FT_Library lib;
	FT_Init_FreeType(&lib);
	for (auto _ : state) {
		FT_Face face;
		FT_New_Face(lib, FONT, 0, &face);
		FT_Set_Pixel_Sizes(face, 0, 16);
		int sum = 0;
		for (int c = 32; c < 127; c++) {
			FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER);
			sum += int(face->glyph->bitmap.rows);
		}
		benchmark::DoNotOptimize(sum);
		FT_Done_Face(face);
	}
	FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeOpenRenderAscii)->Unit(benchmark::kMicrosecond);

// The floor of a first draw whose every glyph updates a 256 x 256 two-byte page that the
// texture storage keeps: FreeType as above plus one copy of the page per glyph, the copy
// a write makes while the storage still holds the previous upload.
void BM_FreeTypeRenderAndPageCopies(benchmark::State &state) {
	FT_Library lib;
	FT_Init_FreeType(&lib);
	std::vector<uint8_t> page(256 * 256 * 2, 255), kept(page.size());
	for (auto _ : state) {
		FT_Face face;
		FT_New_Face(lib, FONT, 0, &face);
		FT_Set_Pixel_Sizes(face, 0, 16);
		int sum = 0;
		for (int c = 32; c < 127; c++) {
			FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER);
			sum += int(face->glyph->bitmap.rows);
			memcpy(kept.data(), page.data(), page.size());
			page[size_t(c)] = uint8_t(sum);
			benchmark::DoNotOptimize(kept.data());
		}
		benchmark::DoNotOptimize(sum);
		FT_Done_Face(face);
	}
	FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRenderAndPageCopies)->Unit(benchmark::kMicrosecond);

void BM_StringSizeCached(benchmark::State &state) {
	Rig &r = rig();
	Ref<DynamicFont> font;
	font.create_new();
	font->set_font_data(r.data);
	font->get_string_size(r.hundred);
	for (auto _ : state) {
		benchmark::DoNotOptimize(font->get_string_size(r.hundred));
	}
}
BENCHMARK(BM_StringSizeCached);

void BM_FreeTypeAdvanceSum(benchmark::State &state) {
	Rig &r = rig();
	FT_Library lib;
	FT_Init_FreeType(&lib);
	FT_Face face;
	FT_New_Face(lib, FONT, 0, &face);
	FT_Set_Pixel_Sizes(face, 0, 16);
	for (auto _ : state) {
		FT_Fixed sum = 0;
		for (int i = 0; i < r.hundred.length(); i++) {
			FT_Fixed adv = 0;
			FT_Get_Advance(face, FT_Get_Char_Index(face, FT_ULong(r.hundred[i])), FT_LOAD_DEFAULT, &adv);
			sum += adv;
		}
		benchmark::DoNotOptimize(sum);
	}
	FT_Done_Face(face);
	FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeAdvanceSum);

} // namespace
