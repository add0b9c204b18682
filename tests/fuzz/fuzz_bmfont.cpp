// Feeds arbitrary bytes to the BMFont description reader as a ".fnt" file in the project
// root. Page names resolve beside it and load nothing (no page loader is installed), so
// the reader's own parsing, its path checks and the font it fills are what is exercised;
// the font is then measured and its stored forms read back and replayed into a new font.
// Each input must give a font or an error: no crash, no read past the input, no
// sanitizer report and no engine block left behind.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "scene/resources/font.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

void run(const uint8_t *p_data, size_t p_size) {
	uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
	memcpy(bytes, p_data, p_size);
	{
		Ref<BitmapFont> font;
		font.create_new();
		const Error err = font->create_from_fnt_file(new_object<FuzzFile>(bytes, uint64_t(p_size)), "res://fuzz/font.fnt");
		FUZZ_CHECK(err == OK);
		FUZZ_CHECK(font->get_texture_count() == 0);
		const String text = String::utf8("AVa b\nc\xf4\x8f\xbf\xbf");
		font->get_string_size(text);
		font->get_wordwrap_string_size(text, 20);
		Ref<BitmapFont> copy;
		copy.create_new();
		copy->_set_chars(font->_get_chars());
		copy->_set_kernings(font->_get_kernings());
		FUZZ_CHECK(copy->_get_kernings().size() == font->_get_kernings().size());
		FUZZ_CHECK(copy->_get_chars().size() == font->_get_chars().size());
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
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_virtual_class<Font>();
	ClassDB::register_class<BitmapFont>();
	atexit([] { ClassDB::cleanup(); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 65536) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
