/*
 * Checks the built-in theme from its embedded PNG and glyph tables, through the items a fill
 * creates, to what start-up installs for the whole process. Most tests fill a fresh theme at a
 * chosen scale and compare its items with listed numbers or with images decoded and scaled again
 * here. A fill also sets a process-wide scale, and creating the default theme replaces
 * process-wide values, so the fixture keeps the earlier values and restores them after each test.
 * The start-up test stands outside the fixture: it takes the scene types down, registers them
 * under its own project settings, and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/image.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/register_scene_types.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/resources/style_test_support.h"
#include "tests/test_utils.h"

namespace {

// Copies into a std::string so that gtest can print it. The temporary UTF-8 buffer lives only
// until the end of the return expression, which is long enough for the copy.
std::string text(const String &p_string) {
	return std::string(p_string.utf8().get_data());
}

class DefaultThemeTest : public StyleTestBase {
protected:
	// The process-wide theme values as they were before the test. The tests also read the original
	// default theme from here.
	std::unique_ptr<InstalledThemeValues> installed;

	void SetUp() override {
		StyleTestBase::SetUp();
		installed.reset(new InstalledThemeValues);
	}

	void TearDown() override {
		// Undone in the reverse order of SetUp: the values are put back and the references dropped
		// while the base fixture is still up.
		installed->restore();
		installed.reset();
		StyleTestBase::TearDown();
	}

	// Builds a new font object from the embedded tables at each call, so two calls never give the
	// same object.
	static Ref<Font> builtin_font(bool p_hidpi) {
		const DefaultThemeFont &f = default_theme_font(p_hidpi);
		return bitmap_font_from_tables(f.height, f.ascent, f.glyphs, f.glyph_count, f.atlas);
	}

	// A theme filled at a scale, with the built-in font of that density.
	static Ref<Theme> filled(float p_scale, Ref<Texture> *r_icon = nullptr, Ref<StyleBox> *r_style = nullptr) {
		Ref<Theme> theme;
		theme.create_new();
		// Only scales of 2 and above take the dense font; at 1.5 the theme is enlarged but keeps
		// the normal one.
		const Ref<Font> font = builtin_font(p_scale >= 2.0f);
		Ref<Texture> icon;
		Ref<StyleBox> style;
		// The fill hands the fallback icon and style back through its arguments. It also leaves
		// p_scale as the process-wide theme scale, so the latest fill decides what
		// get_default_theme_scale answers.
		populate_default_theme(theme, font, font, icon, style, p_scale);
		if (r_icon) {
			*r_icon = icon;
		}
		if (r_style) {
			*r_style = style;
		}
		return theme;
	}

	static std::vector<uint8_t> bytes(const Ref<Image> &p_image) {
		const PoolVector<uint8_t> data = p_image->get_data();
		// The read access must outlive the copy made from its pointer; it is released on return,
		// before the array it reads.
		PoolVector<uint8_t>::Read r = data.read();
		return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
	}

	// Decodes the embedded PNG afresh at its own size, untouched by the theme scale, so tests can
	// alter the result freely.
	static Ref<Image> decoded(const DefaultThemeImage &p_image) {
		return Ref<Image>(new_object<Image>(p_image.data, p_image.size));
	}
};

// ---- The embedded data ----

TEST_F(DefaultThemeTest, EveryImageHasItsSizeAndIsRgba) {
	struct Group {
		int width, height;
		std::vector<const char *> names;
	} groups[] = {
		{ 8, 8, { "panel_panel", "text_edit_tab", "text_edit_space", "popup_menu_separator", "popup_menu_submenu", "tree_select_arrow", "v_separator_separator", "v_split_container_bg", "h_split_container_bg" } },
		{ 10, 10, { "line_edit_normal", "line_edit_read_only", "text_edit_normal", "text_edit_read_only", "graph_node_port" } },
		{ 12, 12, { "link_button_focus", "option_button_arrow", "text_edit_folded", "text_edit_fold", "h_scroll_bar_scroll", "h_scroll_bar_grabber", "h_scroll_bar_grabber_highlight", "h_scroll_bar_grabber_pressed", "graph_node_close" } },
		{ 16, 16, { "button_normal", "button_pressed", "button_hover", "button_disabled", "button_focus", "check_box_checked", "check_box_checked_disabled", "check_box_unchecked", "check_box_unchecked_disabled", "check_box_radio_checked", "check_box_radio_checked_disabled", "check_box_radio_unchecked", "check_box_radio_unchecked_disabled", "line_edit_clear", "progress_bar_bg", "progress_bar_fg", "h_slider_slider", "h_slider_grabber", "h_slider_grabber_highlight", "h_slider_grabber_disabled", "v_slider_slider", "v_slider_grabber", "v_slider_grabber_highlight", "v_slider_grabber_disabled", "spin_box_updown", "window_dialog_close", "window_dialog_close_highlight", "file_dialog_parent_folder", "file_dialog_reload", "file_dialog_toggle_hidden", "file_dialog_folder", "file_dialog_file", "popup_panel_panel", "popup_menu_panel_disabled", "popup_menu_hover", "graph_node_defaultframe", "graph_node_defaultfocus", "graph_node_resizer", "tree_selected", "tree_title_button_normal", "tree_title_button_pressed", "tab_container_tab_fg", "tab_container_tab_bg", "tab_container_tab_disabled", "tab_container_panel", "tab_container_increment", "tab_container_increment_highlight", "tab_container_decrement", "tab_container_decrement_highlight", "tab_container_menu", "tab_container_menu_highlight", "tabs_close", "icons_close", "color_picker_screen_picker", "color_picker_add_preset", "color_picker_preset_bg", "color_picker_overbright_indicator", "tooltip_panel_panel", "graph_edit_minus", "graph_edit_reset", "graph_edit_more", "graph_edit_snap", "graph_edit_minimap", "fallback" } },
		{ 32, 16, { "option_button_normal", "option_button_pressed", "option_button_hover", "option_button_disabled" } },
		{ 64, 32, { "check_button_on", "check_button_on_disabled", "check_button_off", "check_button_off_disabled" } },
		{ 16, 64, { "graph_node_frame", "graph_node_selectedframe", "graph_node_comment", "graph_node_commentfocus", "graph_node_breakpoint", "graph_node_position" } },
		{ 4, 16, { "h_slider_tick" } },
		{ 16, 4, { "v_slider_tick" } },
		{ 8, 16, { "tree_updown" } },
		{ 42, 70, { "window_dialog_panel" } },
		{ 1, 256, { "color_picker_color_hue" } },
		{ 256, 20, { "color_picker_color_sample" } },
		{ 64, 8, { "v_split_container_grabber" } },
		{ 8, 64, { "h_split_container_grabber" } },
	};
	// The set drops repeated names. With 109 distinct names found and a table of 109 entries, the
	// lists above name the whole table, and an image added to it must be added here too.
	std::set<std::string> listed;
	for (const Group &g : groups) {
		for (const char *name : g.names) {
			SCOPED_TRACE(name);
			listed.insert(name);
			const DefaultThemeImage *image = find_default_theme_image(name);
			ASSERT_NE(image, nullptr);
			// The size is checked twice, as the table states it and as the PNG decodes, because
			// code that trusts the table never opens the image to find out.
			EXPECT_EQ(image->width, g.width);
			EXPECT_EQ(image->height, g.height);
			const Ref<Image> decoded_image = decoded(*image);
			ASSERT_FALSE(decoded_image->is_empty());
			EXPECT_EQ(decoded_image->get_width(), g.width);
			EXPECT_EQ(decoded_image->get_height(), g.height);
			EXPECT_EQ(decoded_image->get_format(), Image::FORMAT_RGBA8);
		}
	}
	EXPECT_EQ(listed.size(), 109u);
	EXPECT_EQ(default_theme_image_count(), 109);
	EXPECT_EQ(find_default_theme_image("no_such_image"), nullptr);
}

TEST_F(DefaultThemeTest, FontTablesCoverTheCharacterSetInsideTheAtlas) {
	struct Case {
		bool hidpi;
		int height, ascent, atlas_w, atlas_h;
	} cases[] = { { false, 14, 11, 128, 256 }, { true, 25, 19, 256, 512 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.hidpi ? "hidpi" : "normal");
		const DefaultThemeFont &f = default_theme_font(c.hidpi);
		EXPECT_EQ(f.height, c.height);
		EXPECT_EQ(f.ascent, c.ascent);
		EXPECT_EQ(f.atlas.width, c.atlas_w);
		EXPECT_EQ(f.atlas.height, c.atlas_h);
		const Ref<Image> atlas = decoded(f.atlas);
		ASSERT_EQ(atlas->get_width(), c.atlas_w);
		ASSERT_EQ(atlas->get_height(), c.atlas_h);
		EXPECT_EQ(atlas->get_format(), Image::FORMAT_RGBA8);
		// Codes 32 to 126 are 95 characters and 160 to 255 are 96, together 191.
		ASSERT_EQ(f.glyph_count, 191);

		std::set<int> codes;
		bool in_code_order = true;
		std::vector<Rect2> rects;
		for (int i = 0; i < f.glyph_count; i++) {
			// A record holds code, x, y, width, height, vertical offset, horizontal offset and
			// advance, in that order. The vertical offset comes before the horizontal one.
			const int32_t *g = f.glyphs[i];
			// insert() answers false in its second member when the code was there already, so a
			// repeated record is caught.
			EXPECT_TRUE(codes.insert(g[0]).second) << "code " << g[0] << " twice";
			in_code_order = in_code_order && (i == 0 || f.glyphs[i - 1][0] < g[0]);
			EXPECT_GE(g[1], 0);
			EXPECT_GE(g[2], 0);
			EXPECT_LE(g[1] + g[3], c.atlas_w) << "code " << g[0];
			EXPECT_LE(g[2] + g[4], c.atlas_h) << "code " << g[0];
			EXPECT_GT(g[7], 0) << "code " << g[0];
			// Glyphs without area, which have nothing to draw, are left out of the overlap check,
			// though they still need a positive advance.
			if (g[3] > 0 && g[4] > 0) {
				rects.push_back(Rect2(float(g[1]), float(g[2]), float(g[3]), float(g[4])));
			}
		}
		// The records are deliberately held to be unsorted, so code that reads the table must scan
		// it as the loop for 'A' does below; a binary search would miss entries.
		EXPECT_FALSE(in_code_order);
		for (int code = 32; code <= 255; code++) {
			// Codes 127 to 159 must be absent: they are control characters with nothing to draw.
			EXPECT_EQ(codes.count(code), (code <= 126 || code >= 160) ? 1u : 0u) << "code " << code;
		}
		for (size_t i = 0; i < rects.size(); i++) {
			for (size_t j = i + 1; j < rects.size(); j++) {
				EXPECT_FALSE(rects[i].intersects(rects[j], false)) << i << " and " << j;
			}
		}

		const Ref<Font> font = builtin_font(c.hidpi);
		const BitmapFont *bitmap = Object::cast_to<BitmapFont>(font.ptr());
		ASSERT_NE(bitmap, nullptr);
		EXPECT_EQ(bitmap->get_height(), float(c.height));
		EXPECT_EQ(bitmap->get_ascent(), float(c.ascent));
		const int32_t *a = nullptr;
		for (int i = 0; i < f.glyph_count; i++) {
			if (f.glyphs[i][0] == 'A') {
				a = f.glyphs[i];
			}
		}
		ASSERT_NE(a, nullptr);
		const BitmapFont::Character *glyph = bitmap->get_character('A');
		ASSERT_NE(glyph, nullptr);
		EXPECT_EQ(glyph->texture_idx, 0);
		EXPECT_EQ(glyph->source_rect, Rect2(float(a[1]), float(a[2]), float(a[3]), float(a[4])));
		// The offsets change places here: x comes from field 6 and y from field 5.
		EXPECT_EQ(glyph->offset, Size2(float(a[6]), float(a[5])));
		EXPECT_EQ(glyph->advance, float(a[7]));
		EXPECT_EQ(bitmap->get_texture(0)->get_flags(), uint32_t(Texture::FLAGS_DEFAULT));
		EXPECT_EQ(bitmap->get_texture(0)->get_size(), Size2(float(c.atlas_w), float(c.atlas_h)));
	}
}

// The generated files as outside tools read them: pngcheck finds each well-formed, Pillow
// reads each at its size in RGBA, and every opaque pixel of an atlas lies in a glyph record.
TEST_F(DefaultThemeTest, OutsideToolsReadTheGeneratedFiles) {
	// Debian's interpreter is the one that has python3-pil.
	const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	// The outside tools are optional, so a machine without them skips the test instead of failing
	// it.
	if (system("command -v pngcheck > /dev/null 2>&1") != 0 ||
			system((python + " -c 'import PIL' > /dev/null 2>&1").c_str()) != 0) {
		GTEST_SKIP() << "pngcheck or python3-pil is not installed";
	}
	TempDir dir;
	std::string sizes;
	for (int i = 0; i < default_theme_image_count(); i++) {
		const DefaultThemeImage &image = default_theme_image(i);
		// The size is passed along because PNG data contains zero bytes, and a string built from
		// the pointer alone would stop at the first one.
		dir.write(std::string(image.name) + ".png", std::string(reinterpret_cast<const char *>(image.data), image.size));
		sizes += std::string(image.name) + " " + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
	}
	for (bool hidpi : { false, true }) {
		const DefaultThemeFont &f = default_theme_font(hidpi);
		dir.write(std::string(f.atlas.name) + ".png", std::string(reinterpret_cast<const char *>(f.atlas.data), f.atlas.size));
		sizes += std::string(f.atlas.name) + " " + std::to_string(f.atlas.width) + " " + std::to_string(f.atlas.height) + "\n";
		std::string records;
		for (int i = 0; i < f.glyph_count; i++) {
			// Eight numbers to a line, in the order in which check.py unpacks them.
			for (int k = 0; k < 8; k++) {
				records += std::to_string(f.glyphs[i][k]) + (k < 7 ? " " : "\n");
			}
		}
		dir.write(std::string(f.atlas.name) + ".glyphs", records);
	}
	dir.write("sizes.txt", sizes);
	// The shell changes into the directory first, so the pattern and the output file are relative
	// to it. The tool's output goes to a file that is shown only when the check fails.
	EXPECT_EQ(system(("cd '" + dir.path() + "' && pngcheck -q *.png > pngcheck.out 2>&1").c_str()), 0) << dir.read("pngcheck.out");

	// For each glyph with an area the script demands some opaque pixels inside its box and then
	// blanks the box. Whatever alpha remains at the end belongs to no glyph. Since boxes do not
	// overlap, blanking one cannot take pixels from another. The two font names are written out
	// here and must match the atlas names used for the files above.
	dir.write("check.py",
			"from PIL import Image\n"
			"for line in open('sizes.txt'):\n"
			"    name, w, h = line.split()\n"
			"    im = Image.open(name + '.png')\n"
			"    assert im.mode == 'RGBA' and im.size == (int(w), int(h)), (name, im.mode, im.size)\n"
			"for font in ('font_normal', 'font_hidpi'):\n"
			"    alpha = Image.open(font + '.png').getchannel('A')\n"
			"    for line in open(font + '.glyphs'):\n"
			"        code, x, y, w, h, v, hofs, adv = map(int, line.split())\n"
			"        if w and h:\n"
			"            box = alpha.crop((x, y, x + w, y + h)).getbbox()\n"
			"            assert box is not None, (font, code)\n"
			"            alpha.paste(0, (x, y, x + w, y + h))\n"
			"    assert alpha.getbbox() is None, (font, 'opaque pixels outside every glyph', alpha.getbbox())\n");
	EXPECT_EQ(system(("cd '" + dir.path() + "' && " + python + " check.py > check.out 2>&1").c_str()), 0) << dir.read("check.out");
}

// The generator is the source of the embedded bytes: run again, it writes what the build
// embedded, byte for byte.
TEST_F(DefaultThemeTest, GeneratorWritesTheSameBytesAgain) {
	TempDir dir;
	const std::string out = dir / "again.gen.h";
	// Interpreter, generator, font and header paths come from the build as macros. Each is put in
	// single quotes so that spaces in a path do not split it.
	const std::string command = std::string("'") + ZARVO_SYSTEM_PYTHON + "' '" + ZARVO_THEME_GENERATOR + "' '" +
			ZARVO_THEME_FONT + "' '" + out + "' > '" + (dir / "log.txt") + "' 2>&1";
	ASSERT_EQ(system(command.c_str()), 0) << dir.read("log.txt");
	const std::string again = dir.read("again.gen.h");
	// Opened in binary mode and read in blocks to the end, so that the comparison sees the bytes
	// exactly as they are on disk.
	std::FILE *f = std::fopen(ZARVO_THEME_HEADER, "rb");
	ASSERT_NE(f, nullptr);
	std::string built;
	char buffer[65536];
	size_t n;
	while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
		built.append(buffer, n);
	}
	std::fclose(f);
	// Two empty texts would also be equal, so an empty result is ruled out first.
	EXPECT_FALSE(again.empty());
	// A plain EXPECT_TRUE keeps a failure from printing both complete headers, which EXPECT_EQ
	// would do.
	EXPECT_TRUE(again == built);
}

// ---- The contents ----

TEST_F(DefaultThemeTest, HoldsEveryItemOfEveryNodeType) {
	// The number of items each type must hold, by kind. An item added to the theme needs its row
	// changed here and the total below as well.
	struct Counts {
		const char *type;
		int styles, icons, fonts, colors, constants;
	} counts[] = {
		{ "Panel", 1, 0, 0, 0, 0 },
		{ "Button", 5, 0, 1, 4, 1 },
		{ "LinkButton", 1, 0, 1, 3, 1 },
		{ "ColorPickerButton", 5, 1, 1, 4, 1 },
		{ "ToolButton", 5, 0, 1, 4, 1 },
		{ "OptionButton", 5, 1, 1, 4, 2 },
		{ "MenuButton", 5, 0, 1, 4, 1 },
		{ "CheckBox", 6, 8, 1, 5, 2 },
		{ "CheckButton", 6, 4, 1, 5, 2 },
		{ "Label", 1, 0, 1, 3, 4 },
		{ "LineEdit", 3, 1, 1, 7, 1 },
		{ "ProgressBar", 2, 0, 1, 2, 0 },
		{ "TextEdit", 4, 4, 1, 26, 4 },
		{ "HScrollBar", 5, 4, 0, 0, 0 },
		{ "VScrollBar", 5, 4, 0, 0, 0 },
		{ "HSlider", 3, 4, 0, 0, 0 },
		{ "VSlider", 3, 4, 0, 0, 0 },
		{ "SpinBox", 0, 1, 0, 0, 0 },
		{ "ScrollContainer", 1, 0, 0, 0, 0 },
		{ "WindowDialog", 1, 2, 1, 1, 4 },
		{ "FileDialog", 0, 5, 0, 3, 0 },
		{ "PopupPanel", 1, 0, 0, 0, 0 },
		{ "PopupDialog", 1, 0, 0, 0, 0 },
		{ "PopupMenu", 6, 5, 1, 5, 2 },
		{ "GraphNode", 8, 3, 1, 3, 4 },
		{ "Tree", 13, 6, 2, 7, 8 },
		{ "ItemList", 6, 0, 1, 3, 4 },
		{ "TabContainer", 4, 6, 1, 3, 5 },
		{ "Tabs", 5, 5, 1, 3, 4 },
		{ "HSeparator", 1, 0, 0, 0, 1 },
		{ "VSeparator", 1, 0, 0, 0, 1 },
		{ "Icons", 0, 1, 0, 0, 0 },
		{ "Fonts", 0, 0, 2, 0, 0 },
		{ "Dialogs", 0, 0, 0, 0, 2 },
		{ "ColorPicker", 0, 6, 0, 0, 5 },
		{ "TooltipPanel", 1, 0, 0, 0, 0 },
		{ "TooltipLabel", 0, 0, 1, 2, 2 },
		{ "RichTextLabel", 2, 0, 5, 4, 6 },
		{ "VSplitContainer", 1, 1, 0, 0, 2 },
		{ "HSplitContainer", 1, 1, 0, 0, 2 },
		{ "HBoxContainer", 0, 0, 0, 0, 1 },
		{ "VBoxContainer", 0, 0, 0, 0, 1 },
		{ "MarginContainer", 0, 0, 0, 0, 4 },
		{ "GridContainer", 0, 0, 0, 0, 2 },
		{ "PanelContainer", 1, 0, 0, 0, 0 },
		{ "GraphEdit", 1, 5, 0, 5, 4 },
		{ "GraphEditMinimap", 3, 1, 0, 1, 0 },
	};
	const Ref<Theme> theme = filled(1.0f);
	int total = 0;
	for (const Counts &c : counts) {
		SCOPED_TRACE(c.type);
		List<StringName> styles, icons, fonts, colors, constants;
		theme->get_stylebox_list(c.type, &styles);
		theme->get_icon_list(c.type, &icons);
		theme->get_font_list(c.type, &fonts);
		theme->get_color_list(c.type, &colors);
		theme->get_constant_list(c.type, &constants);
		EXPECT_EQ(styles.size(), c.styles);
		EXPECT_EQ(icons.size(), c.icons);
		EXPECT_EQ(fonts.size(), c.fonts);
		EXPECT_EQ(colors.size(), c.colors);
		EXPECT_EQ(constants.size(), c.constants);
		total += styles.size() + icons.size() + fonts.size() + colors.size() + constants.size();
	}
	// The table has 47 rows and the theme must list 47 types, so a type that is missing from the
	// table shows up even though the loop never visits it.
	EXPECT_EQ(total, 429);
	List<StringName> types;
	theme->get_type_list(&types);
	EXPECT_EQ(types.size(), 47);
	// A few values read back exactly as listed.
	EXPECT_EQ(theme->get_color("font_color_disabled", "ToolButton"), Color(0.9f, 0.95f, 1, 0.3f));
	// The same item name may hold different values from type to type, so the three disabled
	// colours must not be merged into one.
	EXPECT_EQ(theme->get_color("font_color_disabled", "MenuButton"), Color(1, 1, 1, 0.3f));
	EXPECT_EQ(theme->get_color("font_color_disabled", "ColorPickerButton"), Color(0.9f, 0.9f, 0.9f, 0.3f));
	EXPECT_EQ(theme->get_color("number_color", "TextEdit"), Color(0.92f, 0.58f, 0.2f, 1));
	EXPECT_EQ(theme->get_color("resizer_color", "GraphEditMinimap"), Color(1, 1, 1, 0.85f));
}

TEST_F(DefaultThemeTest, ScaledNumbersDoubleAtHidpiAndPlainOnesStay) {
	// Each row gives a constant at scale 1 and at scale 2. Equal non-zero numbers mark constants
	// that are meant not to scale: hseparation doubles for Button and MenuButton but stays at 3
	// for ToolButton.
	struct Case {
		const char *type, *name;
		int at_1, at_2;
	} cases[] = {
		{ "Button", "hseparation", 2, 4 },
		{ "MenuButton", "hseparation", 3, 6 },
		{ "ToolButton", "hseparation", 3, 3 },
		{ "ColorPicker", "sv_width", 256, 512 },
		{ "ColorPicker", "sv_height", 256, 512 },
		{ "GraphEdit", "bezier_len_neg", 160, 320 },
		{ "LineEdit", "minimum_spaces", 12, 24 },
		{ "MarginContainer", "margin_left", 0, 0 },
		{ "MarginContainer", "margin_bottom", 0, 0 },
		{ "TextEdit", "completion_lines", 7, 7 },
		{ "TextEdit", "completion_max_width", 50, 50 },
		{ "TextEdit", "completion_scroll_width", 3, 3 },
		{ "Tree", "scroll_border", 4, 4 },
		{ "Tree", "scroll_speed", 12, 12 },
		{ "Tree", "draw_relationship_lines", 0, 0 },
		{ "Tree", "draw_guides", 1, 1 },
		{ "ItemList", "hseparation", 4, 4 },
		{ "ItemList", "icon_margin", 4, 4 },
		{ "ItemList", "line_separation", 2, 4 },
		{ "TooltipLabel", "shadow_offset_x", 1, 1 },
		{ "CheckBox", "check_vadjust", 0, 0 },
		{ "CheckButton", "check_vadjust", 0, 0 },
		{ "Label", "shadow_as_outline", 0, 0 },
		{ "Dialogs", "button_margin", 32, 64 },
	};
	const Ref<Theme> normal = filled(1.0f);
	const Ref<Theme> hidpi = filled(2.0f);
	// The scale is one process-wide value and the second fill set it last. The first theme keeps
	// its numbers, because they were scaled when it was filled.
	EXPECT_EQ(get_default_theme_scale(), 2.0f);
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.type) + " " + c.name);
		EXPECT_EQ(normal->get_constant(c.name, c.type), c.at_1);
		EXPECT_EQ(hidpi->get_constant(c.name, c.type), c.at_2);
	}

	// Values at scale 1 for one side of a box: the content margin, the part of the texture kept
	// unstretched, and how far the box is drawn beyond its rectangle. A content margin of -1 means
	// none is set.
	struct Margins {
		const char *type, *name;
		Margin side;
		float content_1, texture_1, expand_1;
	} margins[] = {
		// The focus box gets its content margins late, yet shows them where it was stored first.
		{ "LinkButton", "focus", MARGIN_LEFT, 4, 5, 1 },
		{ "Button", "normal", MARGIN_LEFT, 6, 4, 2 },
		{ "Button", "hover", MARGIN_TOP, 2, 4, 2 },
		{ "OptionButton", "normal", MARGIN_RIGHT, 9, 21, 2 },
		{ "WindowDialog", "panel", MARGIN_TOP, -1, 26, 24 },
		{ "Panel", "panel", MARGIN_LEFT, -1, 0, 0 },
		{ "TabContainer", "panel", MARGIN_TOP, 8, 4, 2 },
		{ "TabContainer", "panel", MARGIN_LEFT, 4, 4, 3 },
		{ "TabContainer", "tab_bg", MARGIN_TOP, 6, 5, 0 },
		{ "PopupMenu", "hover", MARGIN_BOTTOM, -1, 6, 2 },
		{ "TooltipPanel", "panel", MARGIN_RIGHT, -1, 4, 4 },
		{ "GraphNode", "frame", MARGIN_TOP, 24, 24, 0 },
	};
	for (const Margins &m : margins) {
		SCOPED_TRACE(std::string(m.type) + " " + m.name);
		for (float scale : { 1.0f, 2.0f }) {
			const Ref<Theme> &theme = scale == 1.0f ? normal : hidpi;
			// The assignment from the general style reference yields null when the box is of
			// another class, so its validity is asserted before use.
			const Ref<StyleBoxTexture> box = theme->get_stylebox(m.name, m.type);
			ASSERT_TRUE(box.is_valid());
			// -1 becomes -2: still no content margin of its own.
			EXPECT_EQ(box->get_default_margin(m.side), m.content_1 * scale);
			// All three scale alike: the left side of Button's normal box is 6, 4 and 2 at scale
			// 1, and 12, 8 and 4 at scale 2.
			EXPECT_EQ(box->get_margin_size(m.side), m.texture_1 * scale);
			EXPECT_EQ(box->get_expand_margin_size(m.side), m.expand_1 * scale);
			EXPECT_TRUE(box->is_draw_center_enabled());
		}
	}

	// Flat and empty boxes: the flat settings are not scaled, the empty margins are.
	for (float scale : { 1.0f, 2.0f }) {
		const Ref<Theme> &theme = scale == 1.0f ? normal : hidpi;
		const Ref<StyleBoxFlat> camera = theme->get_stylebox("camera", "GraphEditMinimap");
		const Ref<StyleBoxFlat> node = theme->get_stylebox("node", "GraphEditMinimap");
		ASSERT_TRUE(camera.is_valid() && node.is_valid());
		// The border stays one pixel wide and the corner radius 2 at both scales.
		EXPECT_EQ(camera->get_border_width(MARGIN_TOP), 1);
		EXPECT_EQ(camera->get_border_color(), Color(0.65f, 0.65f, 0.65f, 0.45f));
		EXPECT_EQ(camera->get_bg_color(), Color(0.65f, 0.65f, 0.65f, 0.2f));
		EXPECT_EQ(camera->get_default_margin(MARGIN_LEFT), 0.0f);
		EXPECT_EQ(node->get_corner_radius(CORNER_BOTTOM_LEFT), 2);
		const Ref<StyleBox> tool = theme->get_stylebox("normal", "ToolButton");
		EXPECT_EQ(tool->get_default_margin(MARGIN_LEFT), 6 * scale);
		EXPECT_EQ(tool->get_default_margin(MARGIN_TOP), 4 * scale);
		// Label's empty box has no margin set and answers -1 at both scales, whereas the texture
		// boxes above turn their -1 into -2.
		EXPECT_EQ(theme->get_stylebox("normal", "Label")->get_default_margin(MARGIN_LEFT), -1.0f);
		EXPECT_EQ(theme->get_stylebox("normal", "CheckButton")->get_default_margin(MARGIN_RIGHT), 6 * scale);
		EXPECT_EQ(theme->get_stylebox("normal", "CheckButton")->get_default_margin(MARGIN_BOTTOM), 4 * scale);
	}

	// Images: doubled by the pixel-art scaler alone at 2.
	EXPECT_EQ(hidpi->get_icon("close", "Icons")->get_size(), Size2(32, 32));
	// Both sides double, so the strip of 1 x 256 becomes 2 x 512, and the 42 x 70 window panel
	// becomes 84 x 140.
	EXPECT_EQ(hidpi->get_icon("color_hue", "ColorPicker")->get_size(), Size2(2, 512));
	EXPECT_EQ(normal->get_icon("color_hue", "ColorPicker")->get_size(), Size2(1, 256));
	const Ref<StyleBoxTexture> window = hidpi->get_stylebox("panel", "WindowDialog");
	EXPECT_EQ(window->get_texture()->get_size(), Size2(84, 140));
	// The expected picture is made here from a fresh decode with just the doubling step. Equal
	// bytes show that no resampling follows it at scale 2.
	Ref<Image> doubled = decoded(*find_default_theme_image("icons_close"));
	doubled->expand_x2_hq2x();
	const Ref<Image> shown = hidpi->get_icon("close", "Icons")->get_data();
	ASSERT_TRUE(shown.is_valid());
	EXPECT_TRUE(bytes(shown) == bytes(doubled));
}

TEST_F(DefaultThemeTest, OneAndAHalfEnlargesThenResamplesAndTruncates) {
	const Ref<Theme> theme = filled(1.5f);
	EXPECT_EQ(theme->get_constant("hseparation", "MenuButton"), 4); // 3 × 1.5, truncated
	EXPECT_EQ(theme->get_constant("hseparation", "Button"), 3);
	// 16 x 1.5 = 24 on each side.
	EXPECT_EQ(theme->get_icon("close", "Icons")->get_size(), Size2(24, 24));
	// 42 × 1.5 = 63, 70 × 1.5 = 105; 1 × 1.5 truncates to 1.
	EXPECT_EQ(Ref<StyleBoxTexture>(theme->get_stylebox("panel", "WindowDialog"))->get_texture()->get_size(), Size2(63, 105));
	EXPECT_EQ(theme->get_icon("color_hue", "ColorPicker")->get_size(), Size2(1, 384));
	// Margins are floats and keep their exact product, 6 x 1.5 = 9, while the constants above are
	// cut to whole numbers.
	EXPECT_EQ(theme->get_stylebox("normal", "Button")->get_default_margin(MARGIN_LEFT), 9.0f);

	Ref<Image> expected = decoded(*find_default_theme_image("icons_close"));
	// The order matters: the image is first doubled to 32 x 32 and then brought down to 24 x 24.
	// Resizing straight from 16 x 16 would give other pixels.
	expected->expand_x2_hq2x();
	expected->resize(24, 24, Image::INTERPOLATE_BILINEAR);
	EXPECT_TRUE(bytes(theme->get_icon("close", "Icons")->get_data()) == bytes(expected));

	// Below 1 the resample alone. The one-pixel-wide hue strip would shrink to nothing: the
	// resize refuses that with its report and the strip stays as decoded.
	ReportCapture capture;
	// The capture has to exist before the fill, as the report is made during it. The strip's width
	// is 1 x 0.5, cut to 0, which is what the resize refuses.
	const Ref<Theme> small = filled(0.5f);
	EXPECT_TRUE(capture.has_condition("Condition \"p_width <= 0\" is true."));
	EXPECT_EQ(small->get_icon("color_hue", "ColorPicker")->get_size(), Size2(1, 256));
	EXPECT_EQ(small->get_icon("close", "Icons")->get_size(), Size2(8, 8));
	// 3 x 0.5 = 1.5, cut to 1.
	EXPECT_EQ(small->get_constant("hseparation", "MenuButton"), 1);
}

TEST_F(DefaultThemeTest, SharedObjectsAreOneObjectEach) {
	Ref<Texture> fallback_icon;
	Ref<StyleBox> fallback_style;
	const Ref<Theme> theme = filled(1.0f, &fallback_icon, &fallback_style);

	// Object identity is what counts here, not equal settings: a later change to one item reaches
	// the others only if they hold the same object.
	const ObjectID focus = theme->get_stylebox("focus", "LinkButton")->get_instance_id();
	const std::pair<const char *, const char *> focus_items[] = {
		{ "LinkButton", "focus" }, { "ToolButton", "focus" }, { "CheckBox", "focus" }, { "CheckButton", "focus" },
		{ "LineEdit", "focus" }, { "TextEdit", "focus" }, { "RichTextLabel", "focus" }, { "Tree", "bg_focus" },
		{ "Tree", "cursor" }, { "Tree", "cursor_unfocused" }, { "ItemList", "bg_focus" }, { "ItemList", "cursor" },
		{ "ItemList", "cursor_unfocused" },
	};
	for (const auto &item : focus_items) {
		EXPECT_EQ(theme->get_stylebox(item.second, item.first)->get_instance_id(), focus) << item.first << " " << item.second;
	}
	// A change through one of the thirteen shows in all.
	theme->get_stylebox("cursor", "ItemList")->set_default_margin(MARGIN_LEFT, 9);
	EXPECT_EQ(theme->get_stylebox("focus", "LinkButton")->get_default_margin(MARGIN_LEFT), 9.0f);

	// ColorPickerButton and MenuButton reuse Button's five boxes as they are, so restyling one of
	// the three types by editing its box restyles the others.
	for (const char *item : { "normal", "pressed", "hover", "disabled", "focus" }) {
		const ObjectID id = theme->get_stylebox(item, "Button")->get_instance_id();
		EXPECT_EQ(theme->get_stylebox(item, "ColorPickerButton")->get_instance_id(), id) << item;
		EXPECT_EQ(theme->get_stylebox(item, "MenuButton")->get_instance_id(), id) << item;
	}
	EXPECT_EQ(theme->get_stylebox("custom_button", "Tree"), theme->get_stylebox("normal", "Button"));
	EXPECT_EQ(theme->get_stylebox("custom_button_pressed", "Tree"), theme->get_stylebox("pressed", "Button"));
	EXPECT_EQ(theme->get_stylebox("custom_button_hover", "Tree"), theme->get_stylebox("hover", "Button"));
	// Alike, not shared: a box of its own with the button focus box's settings and texture.
	const Ref<StyleBoxTexture> option_focus = theme->get_stylebox("focus", "OptionButton");
	const Ref<StyleBoxTexture> button_focus = theme->get_stylebox("focus", "Button");
	EXPECT_NE(option_focus, button_focus);
	// Within one fill, boxes made from the same image get the same texture object, even where the
	// boxes themselves are separate and can be changed on their own.
	EXPECT_EQ(option_focus->get_texture(), button_focus->get_texture());
	EXPECT_EQ(option_focus->get_default_margin(MARGIN_TOP), button_focus->get_default_margin(MARGIN_TOP));

	EXPECT_EQ(theme->get_stylebox("panel", "PopupDialog"), theme->get_stylebox("panel", "PopupMenu"));
	const Ref<StyleBoxTexture> popup_panel = theme->get_stylebox("panel", "PopupPanel");
	EXPECT_NE(Ref<StyleBox>(popup_panel), theme->get_stylebox("panel", "PopupMenu"));
	EXPECT_EQ(popup_panel->get_texture(), Ref<StyleBoxTexture>(theme->get_stylebox("panel", "PopupMenu"))->get_texture());

	// Boxes from one image share its texture; icons never do.
	EXPECT_EQ(Ref<StyleBoxTexture>(theme->get_stylebox("bg", "Tree"))->get_texture(),
			Ref<StyleBoxTexture>(theme->get_stylebox("normal", "TextEdit"))->get_texture());
	// Boxes that may look alike are still separate objects for these items, so a change to one
	// does not reach the other.
	EXPECT_NE(theme->get_stylebox("slider", "HSlider"), theme->get_stylebox("grabber_area", "HSlider"));
	EXPECT_NE(theme->get_stylebox("normal", "ToolButton"), theme->get_stylebox("disabled", "ToolButton"));
	EXPECT_NE(theme->get_icon("checked", "CheckBox"), theme->get_icon("checked", "PopupMenu"));
	EXPECT_NE(theme->get_icon("checked", "Tree"), theme->get_icon("checked", "PopupMenu"));
	EXPECT_NE(theme->get_icon("bg", "ColorPickerButton"), theme->get_icon("preset_bg", "ColorPicker"));
	// The theme's images carry the filter flag alone, without the other default flags that the
	// font atlas has.
	EXPECT_EQ(theme->get_icon("checked", "CheckBox")->get_flags(), uint32_t(Texture::FLAG_FILTER));
	EXPECT_EQ(Ref<StyleBoxTexture>(theme->get_stylebox("normal", "Button"))->get_texture()->get_flags(), uint32_t(Texture::FLAG_FILTER));

	// The eight scroll-bar arrows: one texture that never got an image.
	const Ref<Texture> arrow = theme->get_icon("increment", "HScrollBar");
	for (const char *type : { "HScrollBar", "VScrollBar" }) {
		for (const char *item : { "increment", "increment_highlight", "decrement", "decrement_highlight" }) {
			EXPECT_EQ(theme->get_icon(item, type), arrow) << type << " " << item;
		}
	}
	// Without an image the texture has no size and gives no image back, yet the items exist, so a
	// lookup of the arrows does not fall through to the fallback icon.
	EXPECT_EQ(arrow->get_size(), Size2(0, 0));
	EXPECT_TRUE(arrow->get_data().is_null());

	// Empty boxes shared within CheckBox and CheckButton, apart between them.
	for (const char *item : { "pressed", "disabled", "hover", "hover_pressed" }) {
		// All five states of a type point to a single box, so changing the margin of one state
		// changes it for the rest of that type only.
		EXPECT_EQ(theme->get_stylebox(item, "CheckBox"), theme->get_stylebox("normal", "CheckBox")) << item;
		EXPECT_EQ(theme->get_stylebox(item, "CheckButton"), theme->get_stylebox("normal", "CheckButton")) << item;
	}
	EXPECT_NE(theme->get_stylebox("normal", "CheckBox"), theme->get_stylebox("normal", "CheckButton"));

	// The fallbacks come from the one image no item uses.
	ASSERT_TRUE(fallback_icon.is_valid() && fallback_style.is_valid());
	EXPECT_EQ(fallback_icon->get_size(), Size2(16, 16));
	const Ref<StyleBoxTexture> fallback_box = fallback_style;
	ASSERT_TRUE(fallback_box.is_valid());
	// The fallback box keeps 2 pixels unstretched on the left and sets no content margin. It and
	// the fallback icon each hold a texture of their own although they show the same image.
	EXPECT_EQ(fallback_box->get_margin_size(MARGIN_LEFT), 2.0f);
	EXPECT_EQ(fallback_box->get_default_margin(MARGIN_LEFT), -1.0f);
	EXPECT_NE(fallback_box->get_texture(), fallback_icon);
}

TEST_F(DefaultThemeTest, MinimapResizerIsTheNodeResizerTurnedHalfARound) {
	const Ref<Theme> theme = filled(1.0f);
	const Ref<Texture> resizer = theme->get_icon("resizer", "GraphEditMinimap");
	EXPECT_EQ(resizer->get_flags(), uint32_t(Texture::FLAGS_DEFAULT));
	EXPECT_EQ(theme->get_icon("resizer", "GraphNode")->get_flags(), uint32_t(Texture::FLAG_FILTER));
	const Ref<Image> turned = resizer->get_data();
	// A fresh decode serves as the unturned original, so the comparison does not depend on any
	// texture in the theme.
	const Ref<Image> source = decoded(*find_default_theme_image("graph_node_resizer"));
	ASSERT_TRUE(turned.is_valid());
	ASSERT_EQ(turned->get_width(), 16);
	// Pixels are read between lock and unlock, so both images are locked for the whole loop.
	turned->lock();
	source->lock();
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			// A half turn mirrors both axes: pixel (0, 0) comes from (15, 15), and (3, 5) from
			// (12, 10). The last check below shows that turning was done on a copy and not on an
			// image the node's resizer also uses.
			ASSERT_EQ(turned->get_pixel(x, y), source->get_pixel(15 - x, 15 - y)) << x << "," << y;
		}
	}
	turned->unlock();
	source->unlock();
	// The node's own resizer keeps its image unturned.
	EXPECT_TRUE(bytes(theme->get_icon("resizer", "GraphNode")->get_data()) == bytes(source));
}

TEST_F(DefaultThemeTest, WithoutAServerTheResizerIsLeftWithoutAnImage) {
	// The process-wide theme was built before any server existed: every texture there gives
	// no image back, and the minimap resizer is an image-less texture, not a crash.
	ASSERT_TRUE(installed->default_theme.is_valid());
	// This reads the theme saved by the fixture, not one filled by the test, because a fill made
	// now would not show the case.
	const Ref<Texture> resizer = installed->default_theme->get_icon("resizer", "GraphEditMinimap");
	ASSERT_TRUE(resizer.is_valid());
	EXPECT_TRUE(resizer->get_data().is_null());
	EXPECT_EQ(resizer->get_size(), Size2(0, 0));
}

TEST_F(DefaultThemeTest, CreateInstallsTheThemeAndTheFallbacks) {
	struct Case {
		bool hidpi;
		bool custom;
	} cases[] = { { false, false }, { true, false }, { true, true } };
	// Each round replaces the process-wide theme and fallbacks of the round before. The fixture's
	// restore puts the original ones back after the last.
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.hidpi) + " " + std::to_string(c.custom));
		Ref<Font> custom;
		if (c.custom) {
			Ref<BitmapFont> bitmap;
			bitmap.create_new();
			// A font without any glyphs is enough, because only its identity is compared.
			custom = bitmap;
		}
		create_default_theme(c.hidpi, custom);
		const Ref<Theme> theme = Theme::get_default_theme();
		ASSERT_TRUE(theme.is_valid());
		// The installed theme must be a new object; otherwise the checks below could pass on the
		// one that was already there.
		EXPECT_NE(theme, installed->default_theme);
		// The theme's own default font stays unset. A missing font is therefore answered by the
		// installed fallback, as the probe below shows.
		EXPECT_TRUE(theme->get_default_font().is_null());
		EXPECT_EQ(get_default_theme_scale(), c.hidpi ? 2.0f : 1.0f);

		const Ref<Font> font = theme->get_font("font", "Button");
		ASSERT_TRUE(font.is_valid());
		if (c.custom) {
			EXPECT_EQ(font, custom);
		} else {
			// These are the height and ascent stated in the two embedded font tables, so they show
			// which of the tables was used.
			EXPECT_EQ(font->get_height(), c.hidpi ? 25.0f : 14.0f);
			EXPECT_EQ(font->get_ascent(), c.hidpi ? 19.0f : 11.0f);
		}
		// Every font item, the large ones too, holds the one default font.
		List<StringName> types;
		theme->get_type_list(&types);
		int font_items = 0;
		for (const List<StringName>::Element *t = types.front(); t; t = t->next()) {
			List<StringName> names;
			theme->get_font_list(t->get(), &names);
			for (const List<StringName>::Element *n = names.front(); n; n = n->next()) {
				EXPECT_EQ(theme->get_font(n->get(), t->get()), font) << text(t->get()) << " " << text(n->get());
				font_items++;
			}
		}
		// The sum of the fonts column in the item counts above. The count also guards against an
		// empty list, with which the loop would check nothing and pass.
		EXPECT_EQ(font_items, 28);
		EXPECT_EQ(theme->get_font("title_font", "WindowDialog"), font);
		EXPECT_EQ(theme->get_font("large", "Fonts"), font);
		// Other sizes follow the flag, with or without a custom font.
		EXPECT_EQ(theme->get_constant("hseparation", "Button"), c.hidpi ? 4 : 2);

		// What a theme without the item answers: the installed fallbacks.
		Ref<Theme> probe;
		probe.create_new();
		EXPECT_EQ(probe->get_font("x", "Nothing"), font);
		// The fallback image of 16 x 16 becomes 32 x 32 at hidpi. A custom font does not alter
		// that, since the scale follows the flag alone.
		EXPECT_EQ(probe->get_icon("x", "Nothing")->get_size(), Size2(16, 16) * (c.hidpi ? 2.0f : 1.0f));
		const Ref<StyleBoxTexture> style = probe->get_stylebox("x", "Nothing");
		ASSERT_TRUE(style.is_valid());
		// A margin of 2 at scale 1, doubled with the image.
		EXPECT_EQ(style->get_margin_size(MARGIN_TOP), c.hidpi ? 4.0f : 2.0f);
	}
}

TEST_F(DefaultThemeTest, BuildersOutsideAFillShareNothing) {
	// Without a fill there is no cache: two boxes of one image get two textures.
	const DefaultThemeImage &image = *find_default_theme_image("button_normal");
	// The first four numbers are the texture margins for left, top, right and bottom, and the next
	// four the content margins in the same order. Left out, the content margins default to -1.
	const Ref<StyleBoxTexture> a = texture_style_from_image(image, 1, 2, 3, 4);
	const Ref<StyleBoxTexture> b = texture_style_from_image(image, 1, 2, 3, 4, 5, 6, 7, 8);
	EXPECT_NE(a->get_texture(), b->get_texture());
	// Builders take the process-wide scale left by whatever was filled or created last, so the
	// test reads it and multiplies instead of assuming 1. A right margin of 3 is 6 if the scale
	// stands at 2.
	const float s = get_default_theme_scale();
	EXPECT_EQ(a->get_margin_size(MARGIN_RIGHT), 3 * s);
	EXPECT_EQ(a->get_default_margin(MARGIN_RIGHT), -1 * s);
	EXPECT_EQ(b->get_default_margin(MARGIN_BOTTOM), 8 * s);

	// A PNG that does not decode: the texture refuses the empty image with its report, and
	// the box is still made, with a texture that holds none.
	static const uint8_t broken[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
	// The entry claims 16 x 16, but the texture's size below is still 0 x 0: it comes from the
	// decoded image and not from the table.
	const DefaultThemeImage bad = { "broken", broken, int(sizeof(broken)), 16, 16 };
	ReportCapture capture;
	const Ref<StyleBoxTexture> box = texture_style_from_image(bad, 2, 2, 2, 2);
	ASSERT_TRUE(box.is_valid());
	EXPECT_EQ(box->get_texture()->get_size(), Size2(0, 0));
	EXPECT_TRUE(capture.has_condition("Condition \"p_image.is_null() || p_image->is_empty()\" is true."));
	const Ref<ImageTexture> icon = icon_from_image(bad);
	EXPECT_TRUE(icon.is_valid());
	// Callers get a valid icon object even here, so they need no null check, but the image inside
	// may be missing.
	EXPECT_TRUE(icon->get_data().is_null());
}

} // namespace

namespace {

// Start-up as the project's settings drive it: the hidpi flag, a custom font and a custom
// theme, each read once when the scene types are registered.
TEST(DefaultThemeStartUp, SettingsPickTheFontTheScaleAndTheProjectTheme) {
	TempDir dir;
	// Three resources for the runs below: a theme with one constant, a font with its own height,
	// and an image that serves as the wrong type for a theme.
	dir.write("look.tres", "[zv_resource type=\"Theme\" format=2]\n\n[resource]\nButton/constants/hseparation = 9\n");
	dir.write("big.tres", "[zv_resource type=\"BitmapFont\" format=2]\n\n[resource]\nheight = 30.0\nascent = 21.0\n");
	dir.write("image.tres", "[zv_resource type=\"Image\" format=2]\n\n[resource]\n");

	// The types are already registered in this process, and the settings are read only during
	// registration. They must come down first so that the next registration sees the values set
	// here.
	unregister_scene_types();
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_resource_path(dir.path().c_str());
	settings->set_setting("gui/theme/use_hidpi", true);
	settings->set_setting("gui/theme/custom", "res://look.tres");
	settings->set_setting("gui/theme/custom_font", "res://big.tres");
	register_scene_types();
	{
		// The references are kept in a block of their own, so they are gone before the scene types
		// are unregistered below.
		const Ref<Theme> project = Theme::get_project_theme();
		ASSERT_TRUE(project.is_valid());
		// The project theme and the default theme stay separate: the first answers 9 from its
		// file, while the second has its own 2, doubled to 4 by the hidpi flag.
		EXPECT_EQ(project->get_constant("hseparation", "Button"), 9);
		const Ref<Theme> theme = Theme::get_default_theme();
		ASSERT_TRUE(theme.is_valid());
		const Ref<Font> font = theme->get_font("font", "Button");
		ASSERT_TRUE(font.is_valid());
		// The height of 30 comes from big.tres; the built-in font would give 25 at hidpi.
		EXPECT_EQ(font->get_height(), 30.0f);
		EXPECT_EQ(theme->get_constant("hseparation", "Button"), 4);
		Ref<Theme> probe;
		probe.create_new();
		EXPECT_EQ(probe->get_font("x", "Nothing"), font);
		// The restart flag rides on each of the three.
		List<PropertyInfo> props;
		settings->get_property_list(&props);
		// Counted so that a setting missing from the list fails the test, which the checks inside
		// the loop alone would not notice.
		int found = 0;
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			const PropertyInfo &p = E->get();
			if (p.name == "gui/theme/use_hidpi" || p.name == "gui/theme/custom" || p.name == "gui/theme/custom_font") {
				found++;
				EXPECT_TRUE(p.usage & PROPERTY_USAGE_RESTART_IF_CHANGED) << text(p.name);
				// The flag setting is a plain boolean without a hint, and the two paths get a file
				// hint so that they can be picked with a filter.
				EXPECT_EQ(p.hint, p.name == "gui/theme/use_hidpi" ? PROPERTY_HINT_NONE : PROPERTY_HINT_FILE) << text(p.name);
			}
			if (p.name == "gui/theme/custom_font") {
				EXPECT_EQ(text(p.hint_string), "*.tres,*.res,*.font");
			}
		}
		EXPECT_EQ(found, 3);
	}

	// Shutdown sets the five values back to null.
	unregister_scene_types();
	{
		EXPECT_TRUE(Theme::get_project_theme().is_null());
		EXPECT_TRUE(Theme::get_default_theme().is_null());
		// A theme without items now finds no fallback either, so its lookups answer null.
		Ref<Theme> probe;
		probe.create_new();
		EXPECT_TRUE(probe->get_icon("x", "Nothing").is_null());
		EXPECT_TRUE(probe->get_stylebox("x", "Nothing").is_null());
		EXPECT_TRUE(probe->get_font("x", "Nothing").is_null());
	}

	// Files that are missing, or hold something else, are reported and the run goes on with
	// the built-in font and no project theme.
	struct Case {
		// The first pair names files that do not exist. The second names files that load but hold
		// the wrong type: an image where a theme is wanted, and a theme where a font is wanted.
		const char *theme_path, *font_path;
	} cases[] = { { "res://missing.tres", "res://missing.font" }, { "res://image.tres", "res://look.tres" } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.theme_path);
		// With hidpi off, the built-in font has a height of 14, which the check below uses to
		// recognise it.
		settings->set_setting("gui/theme/use_hidpi", false);
		settings->set_setting("gui/theme/custom", c.theme_path);
		settings->set_setting("gui/theme/custom_font", c.font_path);
		{
			// The capture is open for the registration only, since that is when the files are
			// loaded.
			ReportCapture capture;
			register_scene_types();
			bool font_reported = false, theme_reported = false;
			// Searched rather than counted, because loading a bad file may cause further reports
			// from elsewhere. Function name and text must both match.
			for (const ReportCapture::Report &r : capture.reports) {
				font_reported = font_reported || (r.function == "register_scene_types" && r.condition == std::string("Error loading custom font '") + c.font_path + "'");
				theme_reported = theme_reported || (r.function == "register_scene_types" && r.condition == std::string("Error loading custom theme '") + c.theme_path + "'");
			}
			EXPECT_TRUE(font_reported);
			EXPECT_TRUE(theme_reported);
		}
		EXPECT_TRUE(Theme::get_project_theme().is_null());
		const Ref<Theme> theme = Theme::get_default_theme();
		ASSERT_TRUE(theme.is_valid());
		EXPECT_EQ(theme->get_font("font", "Button")->get_height(), 14.0f);
		// Taken down again in each round, so that the next one, or the final registration, starts
		// from an unregistered state.
		unregister_scene_types();
	}

	// The settings object may go only now, after the last registration that reads it.
	free_object(settings);
	ClassDB::cleanup_defaults();
	// The test began by unregistering the scene types, so it ends by registering them again, this
	// time without its settings, for the tests that run after it in the same process.
	register_scene_types();
}

} // namespace
