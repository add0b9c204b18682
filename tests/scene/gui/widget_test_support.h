/*
 * Records drawing calls as strings for tests to compare, and passes each one on to the raster
 * server so that canvas items still receive them. SetUp() makes the services, the logging server,
 * the scene tree and the theme, in that order. A test then adds widgets under the root, and draw()
 * empties the log, flushes the message queue and returns what the redraws sent. Rectangles cut
 * from the font page go to a separate glyph list, which works only because SetUp() hands the
 * page's RID to the log.
 */
#ifndef ZARVO_TESTS_WIDGET_TEST_SUPPORT_H
#define ZARVO_TESTS_WIDGET_TEST_SUPPORT_H

// What the tests of the widgets that show things share: the control fixture with the
// texture, nine-patch and glyph calls of the canvas logged, a default theme of its own,
// and the 8 x 16 bitmap font that fixtures/make_label_font.py writes, whose glyph sources
// tell their characters back.

#include <string>
#include <vector>

#include "core/image.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "tests/scene/gui/control_test_support.h"
#include "tests/scene/resources/style_test_support.h"

// One glyph the canvas was handed: its character, the pen position on the baseline and
// its colour.
struct DrawnGlyph {
	CharType character = 0;
	Vector2 pen;
	Color color;
	bool operator==(const DrawnGlyph &p_other) const {
		return character == p_other.character && pen == p_other.pen && color == p_other.color;
	}
};

class WidgetCallLog : public ControlCallLog {
public:
	RID glyph_texture; // Rectangles from this texture are read as glyphs.
	// Distance from the top of a glyph's rectangle down to the baseline: a rectangle at y = 3
	// gives a pen at y = 15.
	float glyph_ascent = 12;
	std::vector<DrawnGlyph> glyphs;

	// Each character takes a slot 8 pixels wide in one row. Source x 264 is slot 33, which gives
	// 32 + 33 = 65, 'A'; slot 95, at x 760, is the first of the characters from 0x4E00.
	static CharType glyph_char(float p_source_x) {
		const int slot = int(p_source_x) / 8;
		return slot < 95 ? CharType(32 + slot) : CharType(0x4E00 + slot - 95);
	}

	void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate,
			bool p_transpose, RID p_normal_map) override {
		calls.push_back("texture_rect " + str(p_rect) + " tile=" + str(p_tile) + " " + str(p_modulate));
		VisualServerRaster::canvas_item_add_texture_rect(p_item, p_rect, p_texture, p_tile, p_modulate, p_transpose, p_normal_map);
	}
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect,
			const Color &p_modulate, bool p_transpose, RID p_normal_map, bool p_clip_uv) override {
		// Without the validity check, a region drawn with an empty texture RID would count as a
		// glyph while glyph_texture is still unset.
		if (p_texture == glyph_texture && glyph_texture.is_valid()) {
			DrawnGlyph g;
			g.character = glyph_char(p_src_rect.position.x);
			g.pen = Vector2(p_rect.position.x, p_rect.position.y + glyph_ascent);
			g.color = p_modulate;
			// Glyphs are not added to calls, so the list draw() returns leaves them out.
			glyphs.push_back(g);
		} else {
			calls.push_back("texture_rect_region " + str(p_rect) + " " + str(p_src_rect) + " " + str(p_modulate) +
					" clip_uv=" + str(p_clip_uv));
		}
		VisualServerRaster::canvas_item_add_texture_rect_region(p_item, p_rect, p_texture, p_src_rect, p_modulate, p_transpose,
				p_normal_map, p_clip_uv);
	}
	void canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft,
			const Vector2 &p_bottomright, NinePatchAxisMode p_x_axis_mode, NinePatchAxisMode p_y_axis_mode, bool p_draw_center,
			const Color &p_modulate, RID p_normal_map) override {
		calls.push_back("nine_patch " + str(p_rect) + " " + str(p_source) + " " + str(p_topleft) + " " + str(p_bottomright) + " " +
				str(int(p_x_axis_mode)) + " " + str(int(p_y_axis_mode)) + " center=" + str(p_draw_center) + " " + str(p_modulate));
		VisualServerRaster::canvas_item_add_nine_patch(p_item, p_rect, p_source, p_texture, p_topleft, p_bottomright, p_x_axis_mode,
				p_y_axis_mode, p_draw_center, p_modulate, p_normal_map);
	}
	void canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) override {
		calls.push_back("distance_field " + str(p_enabled));
		VisualServerRaster::canvas_item_set_distance_field_mode(p_item, p_enabled);
	}

	// The glyph characters as a UTF-8 string, in drawing order.
	std::string glyph_text() const {
		// Collected as code points and encoded once at the end, since characters from 0x4E00 take
		// several bytes in UTF-8.
		String s;
		for (const DrawnGlyph &g : glyphs) {
			s += String::chr(g.character);
		}
		return s.utf8().get_data();
	}
};

class WidgetFixture : public ControlFixture {
protected:
	// The same object as vs, kept under its own type; TearDown() frees it once, through vs.
	WidgetCallLog *log = nullptr;
	InstalledThemeValues *installed = nullptr;
	Ref<Theme> theme;
	Ref<BitmapFont> font;
	Ref<ImageTexture> font_page;

	// Hides the base class's static method, and googletest calls just this one, so the base has to
	// be called by hand.
	static void SetUpTestSuite() {
		ControlFixture::SetUpTestSuite();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_class<AtlasTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<BitmapFont>();
		ClassDB::register_virtual_class<StyleBox>();
		ClassDB::register_class<StyleBoxEmpty>();
		ClassDB::register_class<StyleBoxFlat>();
		ClassDB::register_class<Theme>();
	}

	// Does not call ControlFixture::SetUp(): it fills the inherited members itself, with a
	// WidgetCallLog as the server. A step added to the base's version has to be repeated here.
	void SetUp() override {
		services.create();
		settings = services.settings;
		queue = services.queue;
		engine = services.engine;
		RasterizerDummy::make_current();
		log = new_object<WidgetCallLog>();
		vs = log;
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		root->set_attach_to_screen_rect(Rect2(0, 0, 100, 50));
		root->set_size(Size2(100, 50));
		control_log().clear();

		installed = new InstalledThemeValues;
		font = load_label_font();
		// 888 / 8 = 111 slots: 95 for the characters 32 to 126 and 16 for 0x4E00 to 0x4E0F.
		font_page = texture(888, 16);
		font->add_texture(font_page);
		log->glyph_texture = font_page->get_rid();

		theme.create_new();
		Ref<StyleBoxEmpty> empty;
		empty.create_new();
		theme->set_stylebox("normal", "Label", empty);
		theme->set_font("font", "Label", font);
		theme->set_color("font_color", "Label", Color(1, 1, 1, 1));
		theme->set_color("font_color_shadow", "Label", Color(0, 0, 0, 0));
		theme->set_color("font_outline_modulate", "Label", Color(1, 1, 1, 1));
		theme->set_constant("line_spacing", "Label", 0);
		theme->set_constant("shadow_offset_x", "Label", 1);
		theme->set_constant("shadow_offset_y", "Label", 1);
		theme->set_constant("shadow_as_outline", "Label", 0);
		Theme::set_default_theme(theme);
	}

	void TearDown() override {
		// The nodes go with the tree, before the theme and the font they use.
		tree->finish();
		free_object(tree);
		tree = nullptr;
		// Runs what the nodes queued on their way out, while the queue and the server still exist.
		queue->flush();
		theme.unref();
		font.unref();
		font_page.unref();
		installed->restore();
		delete installed;
		vs->finish();
		free_object(vs);
		services.destroy();
		control_log().clear();
	}

	// A failed load is reported, but the test goes on with the font as it is: ASSERT_EQ cannot be
	// used in a function that returns a value.
	static Ref<BitmapFont> load_label_font() {
		Ref<BitmapFont> f;
		f.create_new();
		const Error err = f->create_from_fnt(ZARVO_SOURCE_DIR "/tests/scene/gui/fixtures/label_font.fnt");
		EXPECT_EQ(err, OK);
		return f;
	}

	// Nothing writes pixels here, so tests should depend on the size and the RID, not on the
	// content.
	static Ref<ImageTexture> texture(int p_width, int p_height) {
		Ref<Image> image;
		image.create_new();
		image->create(p_width, p_height, false, Image::FORMAT_RGBA8);
		Ref<ImageTexture> t;
		t.create_new();
		t->create_from_image(image);
		return t;
	}

	// The node enters the tree before it gets its position and size. The root owns it from then on
	// and it is freed with the tree, so tests must not free it while it is still a child.
	template <class T>
	T *add(const Rect2 &p_rect, const char *p_name = "widget") {
		T *node = make_node<T>(p_name);
		root->add_child(node);
		node->set_position(p_rect.position);
		node->set_size(p_rect.size);
		return node;
	}

	// Runs the queued redraws and returns the calls made since the last one.
	std::vector<std::string> draw() {
		// Emptied before the flush, so calls logged between two draws are dropped and only those
		// of this flush are returned.
		log->calls.clear();
		log->glyphs.clear();
		queue->flush();
		return log->calls;
	}
	// Draws anew on each call. To look at one redraw under two prefixes, call draw() once and then
	// log->with() twice; a second drawn() would find only what was queued in between.
	std::vector<std::string> drawn(const std::string &p_prefix) {
		draw();
		return log->with(p_prefix);
	}
};

#endif // ZARVO_TESTS_WIDGET_TEST_SUPPORT_H
