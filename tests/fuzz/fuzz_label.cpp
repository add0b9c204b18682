// Turns bytes into a label: its size (any value, not-a-number and infinities included),
// wrapping, upper case, clipping, alignments, visible characters or percent, skipped and
// capped lines and a line spacing, and the rest of the input as UTF-8 text. The label is
// laid out, measured and drawn once through a bitmap font whose advances vary by
// character. No input may crash, hang or trip a sanitizer, and every layout has a line.

#include <cstdint>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/label.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Keeps one small scene alive for the whole run and puts a fresh label through it per input.
// LLVMFuzzerInitialize() fills the shared env, with the theme made last because its texture needs
// a server, and registers release() to take it down at exit. run() reads settings in a fixed byte
// order, treats the remaining bytes as text, checks the counts the label reports and flushes the
// message queue so that deferred work happens before the label is freed.
struct FuzzEnvironment {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *server = nullptr;
	SceneTree *tree = nullptr;
	// A counted reference, unlike the raw pointers above. release() must drop it by hand, since
	// the destructor of this global runs after release(), when the server is gone.
	Ref<Theme> theme;
} env;

Ref<Theme> make_theme() {
	Ref<Image> image;
	image.create_new();
	image->create(64, 16, false, Image::FORMAT_RGBA8);
	Ref<ImageTexture> page;
	page.create_new();
	page->create_from_image(image);
	Ref<BitmapFont> font;
	font.create_new();
	font->set_height(16);
	font->set_ascent(12);
	font->add_texture(page);
	// Printable ASCII, a few ideographs and a character outside the basic plane, with
	// advances of 1 to 9 pixels and a kerning pair; other characters measure 0.
	for (CharType c = 32; c < 127; c++) {
		// The 64-pixel page holds eight cells 8 pixels wide. 'A' is 65: 65 % 8 = 1 puts its cell
		// at x = 8, and 1 + 65 % 9 gives an advance of 3.
		font->add_char(c, 0, Rect2(float(c % 8) * 8, 0, 8, 16), Size2(), float(1 + c % 9));
	}
	for (CharType c : { CharType(0x4E00), CharType(0x4E01), CharType(0xFE30), CharType(0x2E08), CharType(0x1F600) }) {
		font->add_char(c, 0, Rect2(0, 0, 8, 16), Size2(), 8);
	}
	font->add_kerning_pair('A', 'V', 3);
	Ref<StyleBoxEmpty> style;
	style.create_new();
	style->set_default_margin(MARGIN_LEFT, 2);
	style->set_default_margin(MARGIN_TOP, 1);
	Ref<Theme> theme;
	theme.create_new();
	theme->set_font("font", "Label", font);
	theme->set_stylebox("normal", "Label", style);
	theme->set_color("font_color", "Label", Color(1, 1, 1, 1));
	theme->set_color("font_color_shadow", "Label", Color(0, 0, 0, 0.5f));
	theme->set_color("font_outline_modulate", "Label", Color(1, 1, 1, 1));
	theme->set_constant("shadow_offset_x", "Label", 1);
	theme->set_constant("shadow_offset_y", "Label", 1);
	return theme;
}

void run(const uint8_t *p_data, size_t p_size) {
	FuzzBytes in{ p_data, p_size };
	Label *label = new_object<Label>();
	label->post_initialize();
	env.tree->get_root()->add_child(label);

	// One bit per switch and two per alignment. 0xA9 turns wrapping on, leaves upper case and
	// clipping off, gives 1 for both alignments and sets shadow_as_outline to 1.
	const uint8_t flags = in.byte();
	label->set_autowrap(flags & 1);
	label->set_uppercase(flags & 2);
	label->set_clip_text(flags & 4);
	label->set_align(Label::Align((flags >> 3) & 3));
	label->set_valign(Label::VAlign((flags >> 5) & 3));
	label->add_constant_override("shadow_as_outline", flags >> 7);
	// The width is read in its own statement because C++ leaves the order of argument evaluation
	// open; the same input must give the same size with any compiler.
	const float width = in.number(1);
	label->set_size(Size2(width, in.number(1)));
	if (in.byte() & 1) {
		label->set_custom_minimum_size(Size2(in.number(1), 0));
	}
	// Gives -128 to 127, so lines may be pulled over one another as well as pushed apart.
	label->add_constant_override("line_spacing", int(in.byte()) - 128);
	const uint8_t visible = in.byte();
	label->set_lines_skipped(in.small(8));
	label->set_max_lines_visible(in.small(12) - 2);
	// The length is passed because fuzzer input has no terminating zero.
	const String text = String::utf8((const char *)p_data + in.pos, int(in.size - in.pos));
	if (visible & 0x80) {
		// The text above already runs from this position to the end of the input, so the bytes
		// read here belong to both.
		label->set_percent_visible(in.number(64));
	}
	label->set_text(text);
	// With the top bit clear the byte is a character count from -8 to 119, set after the text,
	// whereas the percent is set before it. Both orders of setting are thus covered.
	if ((visible & 0x80) == 0) {
		label->set_visible_characters(int(visible) - 8);
	}

	// Holds for empty text too, which still counts as one line.
	FUZZ_CHECK(label->get_line_count() >= 1);
	FUZZ_CHECK(label->get_total_character_count() >= 0);
	label->get_minimum_size();
	label->get_visible_line_count();
	label->update();
	// The redraw asked for by update() is deferred, so it has to run here, while the label is
	// still in the tree.
	env.queue->flush();

	env.tree->get_root()->remove_child(label);
	free_object(label);
	// Runs what the removal queued, so that nothing is carried over into the next input.
	env.queue->flush();
}

void release() {
	env.tree->finish();
	free_object(env.tree);
	env.queue->flush();
	env.theme.unref();
	// The default theme is a second reference to the same theme. Both must go before the server,
	// because the font's texture gives its handle back to the server when it dies.
	Theme::set_default_theme(Ref<Theme>());
	env.server->finish();
	free_object(env.server);
	free_object(env.engine);
	free_object(env.queue);
	free_object(env.settings);
	unregister_variant_methods();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	register_variant_methods();
	ClassDB::class_exists("Object");
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_class<Image>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_virtual_class<Font>();
	ClassDB::register_class<BitmapFont>();
	ClassDB::register_virtual_class<StyleBox>();
	ClassDB::register_class<StyleBoxEmpty>();
	ClassDB::register_class<Theme>();
	ClassDB::register_class<Label>();
	env.settings = new_object<ProjectSettings>();
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	// Has to precede the server, which takes its rasterizer from the current one.
	RasterizerDummy::make_current();
	env.server = new_object<VisualServerRaster>();
	env.server->init();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 400, 300));
	env.tree->get_root()->set_size(Size2(400, 300));
	env.theme = make_theme();
	Theme::set_default_theme(env.theme);
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 16384) {
		return 0;
	}
	run(p_data, p_size);
	return 0;
}
