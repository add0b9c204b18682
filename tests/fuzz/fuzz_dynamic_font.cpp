// Feeds arbitrary bytes to FreeType as an outline font file: the first byte picks the
// size and the outline, the rest is the file. A face that opens is measured over a text of
// ASCII, Latin, replacement and emoji characters, which rasterises and packs every glyph,
// and asked for its character list. Each input must give a font or a failed load: no
// crash, no read past the input, no sanitizer report and no engine block left behind.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/dynamic_font.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

VisualServer *server = nullptr;

void release() {
	DynamicFont::finish_live_fonts();
	if (server) {
		server->finish();
		free_object(server);
		server = nullptr;
	}
	ClassDB::cleanup();
}

void run(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1) {
		return;
	}
	const uint8_t pick = p_data[0];
	// An exact copy of the file, so that a read past it is caught.
	const size_t len = p_size - 1;
	uint8_t *bytes = (uint8_t *)Memory::alloc_static(len ? len : 1);
	memcpy(bytes, p_data + 1, len);
	{
		Ref<DynamicFontData> data;
		data.create_new();
		data->set_font_ptr(len ? bytes : nullptr, int(len));
		data->set_antialiased(!(pick & 0x80));
		data->set_hinting(DynamicFontData::Hinting((pick >> 5) & 3));
		Ref<DynamicFont> font;
		font.create_new();
		font->set_size(1 + (pick & 0x1F) * 3);
		font->set_outline_size((pick & 0x40) ? 1 : 0);
		font->set_font_data(data);
		const String text = String::utf8("Ag W.\xc3\xa9\xef\xbf\xbd\xf0\x9f\x98\x80");
		font->get_string_size(text);
		font->get_wordwrap_string_size(text, 40);
		font->get_available_chars();
		font->set_font_data(Ref<DynamicFontData>());
		FUZZ_CHECK(data->get_size_instance_count() == 0);
	}
	Memory::free_static(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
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
	server = new_object<VisualServerRaster>();
	server->init();
	// The server's handle tables take their first block with the first texture and keep it.
	server->free(server->texture_create());
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 1 << 20) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
