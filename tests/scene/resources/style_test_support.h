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
#include "servers/visual/visual_server_raster.h"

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
