#ifndef ZARVO_TESTS_STYLE_TEST_SUPPORT_H
#define ZARVO_TESTS_STYLE_TEST_SUPPORT_H

// What the theme and style box tests share: a signal recorder, a visual server on the
// dummy back end with one canvas item, and small textures.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "servers/visual/visual_server_raster.h"

// The process-wide theme values start-up installed (the default theme and its three
// fallbacks), taken when made and put back by restore(), so that a test that replaces them
// leaves the process as it found it.
struct InstalledThemeValues {
	Ref<Theme> default_theme;
	Ref<Texture> icon;
	Ref<StyleBox> style;
	Ref<Font> font;

	InstalledThemeValues() {
		default_theme = Theme::get_default_theme();
		// A theme without items answers each read with the fallback.
		Ref<Theme> probe;
		probe.create_new();
		icon = probe->get_icon("none", "None");
		style = probe->get_stylebox("none", "None");
		font = probe->get_font("none", "None");
	}

	static void clear() {
		Theme::set_default_theme(Ref<Theme>());
		Theme::set_fallback_icon(Ref<Texture>());
		Theme::set_fallback_style(Ref<StyleBox>());
		Theme::set_fallback_font(Ref<Font>());
	}

	void restore() {
		Theme::set_default_theme(default_theme);
		Theme::set_fallback_icon(icon);
		Theme::set_fallback_style(style);
		Theme::set_fallback_font(font);
		default_theme.unref();
		icon.unref();
		style.unref();
		font.unref();
	}
};

// Records the signals it is connected to by name, in order.
struct StyleSignalLog : public Object {
	ZARVO_CLASS(StyleSignalLog, Object);

public:
	std::vector<std::string> seen;
	void on_changed() { seen.push_back("changed"); }
	void on_texture_changed() { seen.push_back("texture_changed"); }

protected:
	static void register_methods() {
		ClassDB::bind_method("on_changed", &StyleSignalLog::on_changed);
		ClassDB::bind_method("on_texture_changed", &StyleSignalLog::on_texture_changed);
	}
};

class StyleTestBase : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;
	RID item;

	void SetUp() override {
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		item = vs->canvas_item_create();
	}

	void TearDown() override {
		vs->free(item);
		vs->finish();
		free_object(vs);
	}

	template <class T>
	static Ref<T> make() {
		Ref<T> r;
		r.create_new();
		return r;
	}

	static Ref<ImageTexture> texture(int p_width = 4, int p_height = 4) {
		Ref<Image> img;
		img.create_new();
		img->create(p_width, p_height, false, Image::FORMAT_RGBA8);
		Ref<ImageTexture> t;
		t.create_new();
		t->create_from_image(img);
		return t;
	}

	// The "changed" emissions of p_resource while p_action runs.
	static int changes(Resource *p_resource, const std::function<void()> &p_action) {
		StyleSignalLog log;
		p_resource->connect("changed", &log, "on_changed");
		p_action();
		p_resource->disconnect("changed", &log, "on_changed");
		return int(log.seen.size());
	}
};

#endif // ZARVO_TESTS_STYLE_TEST_SUPPORT_H
