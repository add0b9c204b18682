// Controls in a drawn frame: what the canvas drawing of the recording back end is handed
// for a clipping control and its child (transform snapped to pixels, clip rectangle).

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "scene/gui/control.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/main/gui_test_services.h"
#include "tests/servers/visual/recording_rasterizer.h"

namespace {

// Draws one rectangle over its whole size.
class FilledControl : public Control {
	ZARVO_CLASS(FilledControl, Control);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_DRAW) {
			draw_rect(Rect2(Point2(), get_size()), Color(1, 1, 1));
		}
	}
};

struct DrawnItem {
	Transform2D transform;
	Rect2 clip_rect;
	bool clipped = false;
};

std::map<const void *, DrawnItem> &drawn() {
	static std::map<const void *, DrawnItem> items;
	return items;
}

void observe(const RasterizerCanvas::Item *p_item) {
	DrawnItem &d = drawn()[p_item];
	d.transform = p_item->draw_transform;
	// The clip rectangle is kept by the item that clips.
	d.clipped = p_item->draw_clip_owner != nullptr;
	d.clip_rect = d.clipped ? p_item->draw_clip_owner->draw_clip_rect : Rect2();
}

class ControlCanvasTest : public ::testing::Test {
protected:
	GuiTestServices services;
	VisualServer *vs = nullptr;
	SceneTree *tree = nullptr;

	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("VisualServerRaster")) {
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
		}
		FilledControl::register_class_entry();
		// The first visual server and frame fill caches that live for the process.
		Engine *engine = Engine::get_singleton() ? nullptr : new_object<Engine>();
		recording::Rasterizer::make_current();
		VisualServer *server = new_object<VisualServerRaster>();
		server->init();
		server->draw(true, 0.0);
		server->finish();
		free_object(server);
		RasterizerDummy::make_current();
		if (engine) {
			free_object(engine);
		}
	}

	void SetUp() override {
		services.create();
		recording::Rasterizer::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 100, 50));
		tree->get_root()->set_size(Size2(100, 50));
		drawn().clear();
		recording::Canvas::item_observer = observe;
	}
	void TearDown() override {
		recording::Canvas::item_observer = nullptr;
		drawn().clear();
		tree->finish();
		free_object(tree);
		services.queue->flush();
		vs->finish();
		free_object(vs);
		RasterizerDummy::make_current();
		recording::log().events.clear();
		recording::log().names.clear();
		services.destroy();
	}

	FilledControl *filled(Node *p_parent, const Rect2 &p_rect) {
		FilledControl *c = new_object<FilledControl>();
		c->post_initialize();
		c->set_position(p_rect.position);
		c->set_size(p_rect.size);
		p_parent->add_child(c);
		return c;
	}

	const DrawnItem *item_of(const CanvasItem *p_item) {
		auto it = drawn().find(p_item->get_canvas_item().get_data());
		return it == drawn().end() ? nullptr : &it->second;
	}
};

} // namespace

TEST_F(ControlCanvasTest, AClippingControlClipsItsChildAndPositionsSnapToPixels) {
	FilledControl *frame = filled(tree->get_root(), Rect2(10.4f, 5.6f, 40, 20));
	frame->set_clip_contents(true);
	FilledControl *inside = filled(frame, Rect2(30, 10, 30, 30));
	FilledControl *free_one = filled(tree->get_root(), Rect2(70, 0, 10, 10));
	free_one->set_rotation_degrees(45);
	services.queue->flush();
	vs->draw(false, 0.0);

	const DrawnItem *f = item_of(frame);
	const DrawnItem *i = item_of(inside);
	const DrawnItem *r = item_of(free_one);
	ASSERT_NE(f, nullptr);
	ASSERT_NE(i, nullptr);
	ASSERT_NE(r, nullptr);
	// Snapped to whole pixels: (10.4, 5.6) draws at (10, 6); the child adds its own.
	EXPECT_EQ(f->transform.get_origin(), Vector2(10, 6));
	EXPECT_EQ(i->transform.get_origin(), Vector2(40, 16));
	// The child is clipped to the frame's rectangle on screen.
	EXPECT_TRUE(i->clipped);
	EXPECT_EQ(i->clip_rect, Rect2(10, 6, 40, 20));
	EXPECT_FALSE(r->clipped);

	// Without the clip the child draws unclipped.
	frame->set_clip_contents(false);
	services.queue->flush();
	drawn().clear();
	vs->draw(false, 0.0);
	ASSERT_NE(item_of(inside), nullptr);
	EXPECT_FALSE(item_of(inside)->clipped);
}
