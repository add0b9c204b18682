/*
 * Puts a recording subclass of the raster visual server under the scene code, with a fixture that
 * sets it up and takes it down. Each override turns its arguments into text through the str
 * overloads, add joins them into one line in calls, and the base class method is run as well.
 * Tests read the lines back by prefix or take the last one, and build the expected RID text with
 * the fixture's rid helper. The logging flag stops the recording but not the real work.
 */
#ifndef ZARVO_TESTS_VIEWPORT_TEST_SUPPORT_H
#define ZARVO_TESTS_VIEWPORT_TEST_SUPPORT_H

// What the viewport and canvas layer tests share: the raster visual server on the dummy
// back end with the viewport, camera and canvas calls the scene makes logged as text, and
// the servers and settings a tree needs.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

// Logs "name arg arg ..." per call, RIDs as their ids, then does the real work.
class ViewportCallLog : public VisualServerRaster {
	// Prints "#" and the value of get_data(), or "#-" for an invalid RID. ViewportFixture::rid
	// must keep the same format, since tests compare its text with these lines.
	static std::string str(const RID &p_rid) { return p_rid.is_valid() ? "#" + std::to_string(uintptr_t(p_rid.get_data())) : "#-"; }
	// Without this overload a bool would be promoted to int and logged as 1 or 0.
	static std::string str(bool p_value) { return p_value ? "true" : "false"; }
	static std::string str(int p_value) { return std::to_string(p_value); }
	// A stream drops trailing zeros, so 70 is logged as "70" where std::to_string would give
	// "70.000000". It keeps six significant digits, which hides smaller differences.
	static std::string str(float p_value) {
		std::ostringstream s;
		s << p_value;
		return s.str();
	}
	// Writes the two axes and then the origin: a plain shift by (5, 0) reads "[1 0, 0 1, 5 0]".
	static std::string str(const Transform2D &p_t) {
		return "[" + str(p_t[0].x) + " " + str(p_t[0].y) + ", " + str(p_t[1].x) + " " + str(p_t[1].y) + ", " +
				str(p_t[2].x) + " " + str(p_t[2].y) + "]";
	}
	// The fold runs from left to right and puts a space before each argument, so a size call reads
	// "viewport_set_size #7 200 100" for an RID printed as #7. An argument type needs a matching
	// str overload to be logged.
	template <class... A>
	void add(const char *p_name, const A &...p_args) {
		std::string line = p_name;
		((line += " " + str(p_args)), ...);
		calls.push_back(line);
	}

public:
	std::vector<std::string> calls;
	// Checked by LOG_CALL alone; with it off, calls still reach the real server.
	bool logging = true;

	// The calls whose names start with p_prefix, in order.
	std::vector<std::string> with(const std::string &p_prefix) const {
		// Collects copies, so calls made later do not change the result. The match is on the start
		// of the whole line: "viewport_set_canvas" finds both the transform and the stacking
		// calls, while a name with a trailing space finds just that call.
		std::vector<std::string> out;
		for (const std::string &c : calls) {
			if (c.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}
	// Gives an empty string when nothing has been logged, as back() on an empty vector is
	// undefined.
	std::string last() const { return calls.empty() ? std::string() : calls.back(); }

// The arguments are formatted only while logging is on. The macro expands to a complete if block,
// so it should stand as its own statement and not in front of an else.
#define LOG_CALL(...) \
	if (logging) {    \
		add(__VA_ARGS__); \
	}
	RID viewport_create() override {
		// The real call comes first here, because the RID to log is the one it returns.
		RID r = VisualServerRaster::viewport_create();
		LOG_CALL("viewport_create", r);
		return r;
	}
	void viewport_set_size(RID p_vp, int p_w, int p_h) override {
		// Logged before the real work, so if that work led to another logged call, its line would
		// come after this one.
		LOG_CALL("viewport_set_size", p_vp, p_w, p_h);
		VisualServerRaster::viewport_set_size(p_vp, p_w, p_h);
	}
	void viewport_set_active(RID p_vp, bool p_active) override {
		LOG_CALL("viewport_set_active", p_vp, p_active);
		VisualServerRaster::viewport_set_active(p_vp, p_active);
	}
	void viewport_set_parent_viewport(RID p_vp, RID p_parent) override {
		LOG_CALL("viewport_set_parent_viewport", p_vp, p_parent);
		VisualServerRaster::viewport_set_parent_viewport(p_vp, p_parent);
	}
	void viewport_attach_camera(RID p_vp, RID p_camera) override {
		LOG_CALL("viewport_attach_camera", p_vp, p_camera);
		VisualServerRaster::viewport_attach_camera(p_vp, p_camera);
	}
	void viewport_set_scenario(RID p_vp, RID p_scenario) override {
		LOG_CALL("viewport_set_scenario", p_vp, p_scenario);
		VisualServerRaster::viewport_set_scenario(p_vp, p_scenario);
	}
	void viewport_attach_canvas(RID p_vp, RID p_canvas) override {
		LOG_CALL("viewport_attach_canvas", p_vp, p_canvas);
		VisualServerRaster::viewport_attach_canvas(p_vp, p_canvas);
	}
	void viewport_remove_canvas(RID p_vp, RID p_canvas) override {
		LOG_CALL("viewport_remove_canvas", p_vp, p_canvas);
		VisualServerRaster::viewport_remove_canvas(p_vp, p_canvas);
	}
	void viewport_set_canvas_transform(RID p_vp, RID p_canvas, const Transform2D &p_t) override {
		LOG_CALL("viewport_set_canvas_transform", p_vp, p_canvas, p_t);
		VisualServerRaster::viewport_set_canvas_transform(p_vp, p_canvas, p_t);
	}
	void viewport_set_global_canvas_transform(RID p_vp, const Transform2D &p_t) override {
		LOG_CALL("viewport_set_global_canvas_transform", p_vp, p_t);
		VisualServerRaster::viewport_set_global_canvas_transform(p_vp, p_t);
	}
	void viewport_set_canvas_stacking(RID p_vp, RID p_canvas, int p_layer, int p_sublayer) override {
		LOG_CALL("viewport_set_canvas_stacking", p_vp, p_canvas, p_layer, p_sublayer);
		VisualServerRaster::viewport_set_canvas_stacking(p_vp, p_canvas, p_layer, p_sublayer);
	}
	void viewport_set_shadow_atlas_quadrant_subdivision(RID p_vp, int p_quadrant, int p_subdiv) override {
		LOG_CALL("viewport_set_shadow_atlas_quadrant_subdivision", p_vp, p_quadrant, p_subdiv);
		VisualServerRaster::viewport_set_shadow_atlas_quadrant_subdivision(p_vp, p_quadrant, p_subdiv);
	}
	void viewport_set_msaa(RID p_vp, ViewportMSAA p_msaa) override {
		// The enum is logged as its number, so expected lines must hold the number and not the
		// name.
		LOG_CALL("viewport_set_msaa", p_vp, int(p_msaa));
		VisualServerRaster::viewport_set_msaa(p_vp, p_msaa);
	}
	void viewport_set_hdr(RID p_vp, bool p_enabled) override {
		LOG_CALL("viewport_set_hdr", p_vp, p_enabled);
		VisualServerRaster::viewport_set_hdr(p_vp, p_enabled);
	}
	void viewport_set_usage(RID p_vp, ViewportUsage p_usage) override {
		LOG_CALL("viewport_set_usage", p_vp, int(p_usage));
		VisualServerRaster::viewport_set_usage(p_vp, p_usage);
	}
	void viewport_set_use_fxaa(RID p_vp, bool p_fxaa) override {
		LOG_CALL("viewport_set_use_fxaa", p_vp, p_fxaa);
		VisualServerRaster::viewport_set_use_fxaa(p_vp, p_fxaa);
	}
	void viewport_set_transparent_background(RID p_vp, bool p_enabled) override {
		LOG_CALL("viewport_set_transparent_background", p_vp, p_enabled);
		VisualServerRaster::viewport_set_transparent_background(p_vp, p_enabled);
	}
	void viewport_set_shadow_atlas_size(RID p_vp, int p_size) override {
		LOG_CALL("viewport_set_shadow_atlas_size", p_vp, p_size);
		VisualServerRaster::viewport_set_shadow_atlas_size(p_vp, p_size);
	}
	void viewport_attach_to_screen(RID p_vp, const Rect2 &p_rect, int p_screen) override {
		// The rect is passed on but left out of the line; a test sees only the viewport and the
		// screen.
		LOG_CALL("viewport_attach_to_screen", p_vp, p_screen);
		VisualServerRaster::viewport_attach_to_screen(p_vp, p_rect, p_screen);
	}
	RID camera_create() override {
		// As with viewports, the camera has to exist before its RID can be logged.
		RID r = VisualServerRaster::camera_create();
		LOG_CALL("camera_create", r);
		return r;
	}
	void camera_set_perspective(RID p_camera, float p_fov, float p_near, float p_far) override {
		LOG_CALL("camera_set_perspective", p_camera, p_fov, p_near, p_far);
		VisualServerRaster::camera_set_perspective(p_camera, p_fov, p_near, p_far);
	}
	void camera_set_orthogonal(RID p_camera, float p_size, float p_near, float p_far) override {
		LOG_CALL("camera_set_orthogonal", p_camera, p_size, p_near, p_far);
		VisualServerRaster::camera_set_orthogonal(p_camera, p_size, p_near, p_far);
	}
	void camera_set_transform(RID p_camera, const Transform &p_transform) override {
		// Only the camera is logged, so the line shows that a transform was sent but not which
		// one.
		LOG_CALL("camera_set_transform", p_camera);
		VisualServerRaster::camera_set_transform(p_camera, p_transform);
	}
	void canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) override {
		LOG_CALL("canvas_set_parent", p_canvas, p_parent, p_scale);
		VisualServerRaster::canvas_set_parent(p_canvas, p_parent, p_scale);
	}
	void texture_set_proxy(RID p_proxy, RID p_base) override {
		LOG_CALL("texture_set_proxy", p_proxy, p_base);
		VisualServerRaster::texture_set_proxy(p_proxy, p_base);
	}
	void texture_set_flags(RID p_texture, uint32_t p_flags) override {
		// The cast picks the int overload; with a uint32_t the call to str would be ambiguous
		// between int, float and bool.
		LOG_CALL("texture_set_flags", p_texture, int(p_flags));
		VisualServerRaster::texture_set_flags(p_texture, p_flags);
	}
	void free(RID p_rid) override {
		// The line is written while the RID has not been released yet.
		LOG_CALL("free", p_rid);
		VisualServerRaster::free(p_rid);
	}
#undef LOG_CALL
};

// Settings, a message queue and the logging visual server; tests make trees as needed.
class ViewportFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	ViewportCallLog *vs = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		// The dummy back end is made current before the server is created and initialised, so the
		// server comes up on it.
		RasterizerDummy::make_current();
		vs = new_object<ViewportCallLog>();
		vs->init();
	}
	void TearDown() override {
		// Shutdown calls stay out of the log. The server is then finished before it is freed, and
		// goes before the queue and settings that were made ahead of it.
		vs->logging = false;
		vs->finish();
		free_object(vs);
		free_object(queue);
		free_object(settings);
	}

	// Repeats the format of ViewportCallLog::str, which is private and so out of reach for tests.
	static std::string rid(const RID &p_rid) { return p_rid.is_valid() ? "#" + std::to_string(uintptr_t(p_rid.get_data())) : "#-"; }
};

#endif // ZARVO_TESTS_VIEWPORT_TEST_SUPPORT_H
