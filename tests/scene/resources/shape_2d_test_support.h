/*
 * Lets a test see what a 2D shape sends to the servers while those servers keep working. Each
 * logging override appends a record of the call to a public vector and then passes the same
 * arguments to its base class. The fixture builds both servers and one canvas item before a test
 * and takes them down after it, and its change counter listens to a resource while an action runs.
 * Nothing here empties the vectors, so a test that cares about later calls alone has to clear them
 * or compare sizes.
 */
#ifndef ZARVO_TESTS_SHAPE_2D_TEST_SUPPORT_H
#define ZARVO_TESTS_SHAPE_2D_TEST_SUPPORT_H

// What the 2D shape tests share: the real 2D physics server with every shape_set_data
// call logged, the raster visual server on the dummy back end with the five canvas
// drawing calls of the shapes logged, and project settings.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"

struct ShapeDataCall {
	RID shape;
	Variant data;
};

class LoggingPhysics2DServer : public Physics2DServerSW {
public:
	std::vector<ShapeDataCall> data_calls;

	// The log entry is made before the base call, so a call counts whatever the server then does
	// with the data.
	void shape_set_data(RID p_shape, const Variant &p_data) override {
		data_calls.push_back({ p_shape, p_data });
		Physics2DServerSW::shape_set_data(p_shape, p_data);
	}
	int sends_to(RID p_shape) const {
		int n = 0;
		for (const ShapeDataCall &c : data_calls) {
			// The comparison adds 0 or 1, so three logged calls of which two name p_shape give 2.
			n += c.shape == p_shape;
		}
		return n;
	}
	Variant last_sent_to(RID p_shape) const {
		// Walks back from the newest call. The index is kept one ahead because size_t cannot go
		// below zero: with two calls it reads entries 1 and 0 and stops at i = 0, and an empty log
		// skips the loop.
		for (size_t i = data_calls.size(); i > 0; i--) {
			if (data_calls[i - 1].shape == p_shape) {
				return data_calls[i - 1].data;
			}
		}
		// A null Variant also results when null was the data sent; sends_to tells the two cases
		// apart.
		return Variant();
	}
};

struct CanvasCall {
	std::string kind; // "line", "polyline", "rect", "primitive", "polygon".
	Vector<Vector2> points; // The two ends of a line.
	// Length of the colour list. It stays 0 for lines and rects, which take a single colour and
	// store it in color.
	int colors = 0;
	Color color;
	Rect2 rect;
	float width = 0;
	bool antialiased = false;
	int uvs = 0;
};

class LoggingVisualServer : public VisualServerRaster {
public:
	std::vector<CanvasCall> calls;

	void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width,
			bool p_antialiased) override {
		CanvasCall c;
		c.kind = "line";
		c.points.push_back(p_from);
		c.points.push_back(p_to);
		c.color = p_color;
		c.width = p_width;
		c.antialiased = p_antialiased;
		calls.push_back(c);
		VisualServerRaster::canvas_item_add_line(p_item, p_from, p_to, p_color, p_width, p_antialiased);
	}
	void canvas_item_add_polyline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors,
			float p_width, bool p_antialiased) override {
		CanvasCall c;
		c.kind = "polyline";
		c.points = p_points;
		c.colors = p_colors.size();
		// Keeps the first colour of the list alone, and must not index an empty one. With colors
		// at 0, the default colour here means that none was given.
		c.color = p_colors.empty() ? Color() : p_colors[0];
		c.width = p_width;
		c.antialiased = p_antialiased;
		calls.push_back(c);
		VisualServerRaster::canvas_item_add_polyline(p_item, p_points, p_colors, p_width, p_antialiased);
	}
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override {
		CanvasCall c;
		c.kind = "rect";
		c.rect = p_rect;
		c.color = p_color;
		calls.push_back(c);
		VisualServerRaster::canvas_item_add_rect(p_item, p_rect, p_color);
	}
	void canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors,
			const Vector<Vector2> &p_uvs, RID p_texture, float p_width, RID p_normal_map) override {
		CanvasCall c;
		c.kind = "primitive";
		c.points = p_points;
		// A primitive records how many colours it got but not their values, so color keeps its
		// default.
		c.colors = p_colors.size();
		c.width = p_width;
		c.uvs = p_uvs.size();
		calls.push_back(c);
		VisualServerRaster::canvas_item_add_primitive(p_item, p_points, p_colors, p_uvs, p_texture, p_width, p_normal_map);
	}
	void canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors,
			const Vector<Vector2> &p_uvs, RID p_texture, RID p_normal_map, bool p_antialiased) override {
		CanvasCall c;
		c.kind = "polygon";
		c.points = p_points;
		c.colors = p_colors.size();
		c.color = p_colors.empty() ? Color() : p_colors[0];
		c.antialiased = p_antialiased;
		c.uvs = p_uvs.size();
		calls.push_back(c);
		VisualServerRaster::canvas_item_add_polygon(p_item, p_points, p_colors, p_uvs, p_texture, p_normal_map,
				p_antialiased);
	}
	std::string kinds() const {
		std::string s;
		for (const CanvasCall &c : calls) {
			// The blank depends on what s already holds, so a line followed by a rect gives "line
			// rect" with no blank at either end.
			s += (s.empty() ? "" : " ") + c.kind;
		}
		return s;
	}
};

// Records "changed" emissions.
struct ShapeChangeLog : public Object {
	ZARVO_CLASS(ShapeChangeLog, Object);

public:
	int changes = 0;
	void on_changed() { changes++; }

protected:
	// The signal is connected by method name as text, so the name bound here must match the one
	// passed to connect.
	static void register_methods() { ClassDB::bind_method("on_changed", &ShapeChangeLog::on_changed); }
};

class Shape2DFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	LoggingPhysics2DServer *physics = nullptr;
	LoggingVisualServer *vs = nullptr;
	RID item;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		physics = new_object<LoggingPhysics2DServer>();
		physics->init();
		// The dummy back end has to be current before the visual server is made and initialised,
		// or the server would start on another one.
		RasterizerDummy::make_current();
		vs = new_object<LoggingVisualServer>();
		vs->init();
		item = vs->canvas_item_create();
	}

	void TearDown() override {
		// The item is freed while its server still runs, and each server is finished before its
		// object goes. The settings were made first and go last.
		vs->free(item);
		vs->finish();
		free_object(vs);
		physics->finish();
		free_object(physics);
		free_object(settings);
	}

	template <class T>
	static Ref<T> make() {
		Ref<T> r;
		r.create_new();
		return r;
	}

	// The "changed" emissions of p_resource while p_action runs.
	static int changes(Resource *p_resource, const std::function<void()> &p_action) {
		// The receiver is a local object, so the connection must be undone before it goes out of
		// scope. What counts is emissions delivered before the disconnect; an action that emits
		// twice returns 2.
		ShapeChangeLog log;
		p_resource->connect("changed", &log, "on_changed");
		p_action();
		p_resource->disconnect("changed", &log, "on_changed");
		return log.changes;
	}
};

#endif // ZARVO_TESTS_SHAPE_2D_TEST_SUPPORT_H
