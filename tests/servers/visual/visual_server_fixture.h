#ifndef ZARVO_TESTS_VISUAL_SERVER_FIXTURE_H
#define ZARVO_TESTS_VISUAL_SERVER_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_viewport.h"
#include "tests/servers/visual/recording_rasterizer.h"

// A visual server on the recording back end, with the test's own scene server, and
// helpers that build small canvases, items and viewports through the singleton.
class VisualServerFixture : public ::testing::Test {
protected:
	struct Handle : public RID_Data {};

	VisualServer *vs = nullptr;
	recording::Log &log = recording::log();
	recording::SceneServer *scene = nullptr;
	VisualServerScene *saved_scene = nullptr;
	RID_Owner<Handle> handles; // Cameras, scenarios and environments the test names.

	void SetUp() override {
		log.events.clear();
		log.names.clear();
		recording::Rasterizer::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		saved_scene = VSG::scene;
		scene = new_object<recording::SceneServer>();
		VSG::scene = scene;
	}

	void TearDown() override {
		VSG::scene = saved_scene;
		free_object(scene);
		vs->finish();
		free_object(vs);
		RasterizerDummy::make_current();
		handles.free_all([](Handle *p_handle) { free_object(p_handle); });
	}

	recording::Rasterizer &backend() { return *recording::Rasterizer::current; }

	RID named(const RID &p_rid, const std::string &p_name) {
		log.names[p_rid.get_data()] = p_name;
		return p_rid;
	}
	RID handle(const std::string &p_name) { return named(handles.make_rid(new_object<Handle>()), p_name); }

	VisualServerCanvas::Item *item_of(const RID &p_rid) { return VSG::canvas->canvas_item_owner.getornull(p_rid); }
	VisualServerCanvas::Canvas *canvas_of(const RID &p_rid) { return VSG::canvas->canvas_owner.getornull(p_rid); }
	RasterizerCanvas::Light *light_of(const RID &p_rid) { return VSG::canvas->canvas_light_owner.getornull(p_rid); }
	RasterizerCanvas::LightOccluderInstance *occluder_of(const RID &p_rid) { return VSG::canvas->occluder_owner.getornull(p_rid); }
	VisualServerViewport::Viewport *viewport_of(const RID &p_rid) { return VSG::viewport->viewport_owner.getornull(p_rid); }

	RID canvas(const std::string &p_name) { return named(vs->canvas_create(), p_name); }

	// An item under p_parent holding one 10 by 10 rectangle at (p_x, p_y).
	RID item(const std::string &p_name, const RID &p_parent, float p_x = 0, float p_y = 0) {
		const RID rid = named(vs->canvas_item_create(), p_name);
		vs->canvas_item_set_parent(rid, p_parent);
		vs->canvas_item_add_rect(rid, Rect2(p_x, p_y, 10, 10), Color(1, 1, 1, 1));
		return rid;
	}

	// An active viewport of the given size, always drawn, its render target named after it.
	RID viewport(const std::string &p_name, int p_width = 100, int p_height = 100) {
		const RID rid = named(vs->viewport_create(), p_name);
		VisualServerViewport::Viewport *vp = viewport_of(rid);
		if (vp->render_target.is_valid()) {
			named(vp->render_target, "rt_" + p_name);
		}
		vs->viewport_set_size(rid, p_width, p_height);
		vs->viewport_set_update_mode(rid, VS::VIEWPORT_UPDATE_ALWAYS);
		vs->viewport_set_active(rid, true);
		return rid;
	}

	// The z lists the last frame handed to the canvas renderer.
	std::vector<std::string> lists() { return log.with_prefix("list "); }

	void frame() {
		log.events.clear();
		vs->draw();
	}
};

#endif // ZARVO_TESTS_VISUAL_SERVER_FIXTURE_H
