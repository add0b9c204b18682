// Turns bytes into rich text markup: the first byte picks the label's width, the rest is
// UTF-8 markup appended to a label in the tree, whose lines are then measured, drawn and
// hit-tested; the text it shows must come back the same when the markup is read again
// from scratch. The same bytes, split at spaces, also go through the typed parameter
// words. Every file the markup names must be a project or user file without "..": the
// one loader answers any path and fails the run for any other.

#include <cstdint>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/rich_text_effect.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_bar.h"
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

// Says every path is an image texture, and checks the paths it is asked to open.
class FuzzMarkupLoader : public ResourceFormatLoader {
	ZARVO_CLASS(FuzzMarkupLoader, ResourceFormatLoader);

public:
	Ref<ImageTexture> texture;
	bool recognize_path(const String &, const String &) const override { return true; }
	String get_resource_type(const String &) const override { return "ImageTexture"; }
	bool handles_type(const String &) const override { return true; }
	// Every accepted path gets the same shared texture, so no file is opened and the outcome
	// depends on the markup alone.
	Ref<Resource> load(const String &p_path, const String &, Error *r_error) override {
		FUZZ_CHECK(p_path.begins_with("res://") || p_path.begins_with("user://"));
		FUZZ_CHECK(p_path.replace("\\", "/").split("/").find("..") < 0);
		if (r_error) {
			*r_error = OK;
		}
		return texture;
	}
};

// Holds what lives across inputs. The raw pointers are owned here and freed by release(), which
// must also drop the two references before the class tables go.
struct FuzzEnvironment {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *server = nullptr;
	SceneTree *tree = nullptr;
	Ref<Theme> theme;
	Ref<FuzzMarkupLoader> loader;
} env;

// Builds all the fonts, boxes, colors and spacings in memory, so the label can be laid out and
// drawn without a theme file.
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
	// The page holds eight cells of 8 by 16, shared by the printable ASCII characters. Advances
	// vary from 1 to 9 so that line breaks depend on the text: 'A' is 65, so its cell starts at x
	// 8 and its advance is 3.
	for (CharType c = 32; c < 127; c++) {
		font->add_char(c, 0, Rect2(float(c % 8) * 8, 0, 8, 16), Size2(), float(1 + c % 9));
	}
	font->add_char('\t', 0, Rect2(0, 0, 8, 16), Size2(), 8);
	// One pair with kerning, so that text widths are not just sums of advances.
	font->add_kerning_pair('A', 'V', 3);
	Ref<StyleBoxEmpty> style;
	style.create_new();
	style->set_default_margin(MARGIN_LEFT, 2);
	style->set_default_margin(MARGIN_TOP, 1);
	Ref<Theme> theme;
	theme.create_new();
	// All five names share one font, so switching to bold or italics changes no width.
	for (const char *name : { "normal_font", "bold_font", "italics_font", "bold_italics_font", "mono_font" }) {
		theme->set_font(name, "RichTextLabel", font);
	}
	theme->set_stylebox("normal", "RichTextLabel", style);
	theme->set_stylebox("focus", "RichTextLabel", style);
	theme->set_color("default_color", "RichTextLabel", Color(1, 1, 1, 1));
	theme->set_color("font_color_selected", "RichTextLabel", Color(1, 0, 0, 1));
	theme->set_color("selection_color", "RichTextLabel", Color(0, 0, 1, 1));
	theme->set_color("font_color_shadow", "RichTextLabel", Color(0, 0, 0, 0.5f));
	theme->set_constant("shadow_offset_x", "RichTextLabel", 1);
	theme->set_constant("shadow_offset_y", "RichTextLabel", 1);
	theme->set_constant("line_separation", "RichTextLabel", 1);
	theme->set_constant("table_hseparation", "RichTextLabel", 3);
	theme->set_constant("table_vseparation", "RichTextLabel", 3);
	Ref<StyleBoxEmpty> bar;
	bar.create_new();
	bar->set_default_margin(MARGIN_LEFT, 6);
	theme->set_stylebox("scroll", "VScrollBar", bar);
	return theme;
}

// Each input gets a fresh label, which leaves the tree and is freed at the end; the tree, theme
// and server are shared by all inputs.
void run(const uint8_t *p_data, size_t p_size) {
	FuzzBytes in{ p_data, p_size };
	RichTextLabel *label = new_object<RichTextLabel>();
	label->post_initialize();
	env.tree->get_root()->add_child(label);
	// The width runs from 16 to 526 in steps of 2, from almost no room for text to wider than the
	// 400 of the root; the height stays at 120.
	label->set_size(Size2(float(16 + in.byte() * 2), 120));
	const String markup = String::utf8((const char *)p_data + in.pos, int(in.size - in.pos));

	// Malformed markup must also return OK: broken tags are no error here.
	FUZZ_CHECK(label->append_bbcode(markup) == OK);
	// Brings the lines up to date before they are counted.
	label->validate_line_caches(label->get_main_frame());
	FUZZ_CHECK(label->get_line_count() >= 1);
	FUZZ_CHECK(label->get_total_character_count() >= 0);
	// The redraw is only queued, so the flush is what makes the drawing happen within this input.
	label->update();
	env.queue->flush();
	RichTextLabel::Item *item = nullptr;
	int ch = 0;
	bool outside = false;
	// The point is fixed and the results go unused; the search only has to end cleanly on whatever
	// layout the markup gave.
	label->find_click(Point2(30, 10), &item, &ch, &outside);
	const String text = label->get_text();
	// The append above went to an empty label, so a parse that starts over must show the same
	// text. Anything the first reading left behind would appear as a difference.
	FUZZ_CHECK(label->parse_bbcode(markup) == OK);
	FUZZ_CHECK(label->get_text() == text);
	label->clear();
	FUZZ_CHECK(label->get_text().empty());

	// Empty pieces are dropped, so a run of spaces yields no empty words.
	rich_text_parse_expressions(markup.split(" ", false));

	// The label leaves the tree before it is freed, and the flush afterwards handles what that
	// queued, so no message carries over into the next input.
	env.tree->get_root()->remove_child(label);
	free_object(label);
	env.queue->flush();
}

// Takes the setup down from its users to what they use. The loader is unregistered before its
// reference is dropped, the tree goes while the queue and the visual server still exist, and the
// name tables go last.
void release() {
	ResourceLoader::remove_resource_format_loader(env.loader);
	env.loader.unref();
	env.tree->finish();
	free_object(env.tree);
	env.queue->flush();
	// The default theme holds a second reference, so both must be dropped for the theme to go, and
	// that happens before the visual server finishes.
	env.theme.unref();
	Theme::set_default_theme(Ref<Theme>());
	env.server->finish();
	free_object(env.server);
	free_object(env.engine);
	free_object(env.queue);
	free_object(env.settings);
	RichTextLabel::finish_theme_names();
	unregister_variant_methods();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

// Tables of names come first, then the classes with each base before those derived from it, then
// the singletons, and last the tree and the resources that need them.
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
	ClassDB::register_virtual_class<Range>();
	ClassDB::register_virtual_class<ScrollBar>();
	ClassDB::register_class<VScrollBar>();
	RichTextLabel::init_theme_names();
	ClassDB::register_class<RichTextLabel>();
	ClassDB::register_class<CharFXTransform>();
	ClassDB::register_class<RichTextEffect>();
	FuzzMarkupLoader::register_class_entry();
	env.settings = new_object<ProjectSettings>();
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	// The dummy rasterizer must be current before the visual server is made, so that drawing needs
	// no window or graphics device.
	RasterizerDummy::make_current();
	env.server = new_object<VisualServerRaster>();
	env.server->init();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 400, 300));
	env.tree->get_root()->set_size(Size2(400, 300));
	env.theme = make_theme();
	// The labels set no theme of their own, so they find their fonts and boxes through this
	// default.
	Theme::set_default_theme(env.theme);
	env.loader.create_new();
	Ref<Image> image;
	image.create_new();
	image->create(4, 2, false, Image::FORMAT_RGBA8);
	env.loader->texture.create_new();
	env.loader->texture->create_from_image(image);
	// The loader is registered only once its texture is ready, since load() hands that texture
	// out.
	ResourceLoader::add_resource_format_loader(env.loader);
	// Registered last, when everything that release() uses without a null test has been made.
	atexit(release);
	return 0;
}

// Larger inputs are skipped to bound the time of a run, as each one is parsed twice and then split
// into words.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 16384) {
		return 0;
	}
	run(p_data, p_size);
	return 0;
}
