/*
 * Acts as the drawing back end and turns many of the calls it receives into short text lines in
 * one shared log, which a test then compares. make_current registers create_current with the
 * rasterizer factory; when the server asks for a back end, the new instance is kept in current and
 * its canvas, storage and scene members are handed out by address. Tests switch behaviour through
 * public fields and give records names in the log, since events print names rather than handles.
 * SceneServer logs 3D drawing the same way and answers from lists the test fills.
 */
#ifndef ZARVO_TESTS_RECORDING_RASTERIZER_H
#define ZARVO_TESTS_RECORDING_RASTERIZER_H

// A headless back end that records what the frame drawing hands it, as lines of text,
// and a scene server that owns the cameras, scenarios and environments a test names.
// Installed through the rasterizer factory, so the visual server builds on it as on the
// dummy back end.

#include <map>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/arvr_server.h"
#include "servers/visual/visual_server_scene.h"

namespace recording {

// log() hands out one static instance and nothing in this header empties it, so events and names
// stay until a test clears them.
struct Log {
	std::vector<std::string> events;
	// Names of the records a test made, for readable events.
	std::map<const void *, std::string> names;

	// Looked up by address with find, which adds no entry for an unknown record; that prints as a
	// question mark. A record has to be named before the call that logs it, because the text is
	// built at that moment.
	std::string name(const void *p_record) const {
		auto it = names.find(p_record);
		return it == names.end() ? std::string("?") : it->second;
	}
	// Uses the address behind the handle as the key, so copies of an RID share one name; an empty
	// RID prints as none.
	std::string name(const RID &p_rid) const { return p_rid.is_valid() ? name(p_rid.get_data()) : std::string("none"); }
	void add(const std::string &p_event) { events.push_back(p_event); }

	// The events that begin with p_prefix, in order.
	std::vector<std::string> with_prefix(const std::string &p_prefix) const {
		std::vector<std::string> out;
		for (const std::string &e : events) {
			if (e.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(e);
			}
		}
		return out;
	}
};

inline Log &log() {
	static Log instance;
	return instance;
}

// %g drops trailing zeros and keeps six significant digits, so 1.0 is written as 1 and 1234567 as
// 1.23457e+06; expected lines have to use the same form.
inline std::string num(float p_value) {
	char buf[32];
	snprintf(buf, sizeof(buf), "%g", double(p_value));
	return buf;
}

class Storage : public RasterizerStorageDummy {
	struct Target : public RID_Data {};
	struct ShadowBuffer : public RID_Data {};
	RID_Owner<Target> target_owner;
	RID_Owner<ShadowBuffer> shadow_owner;

public:
	bool render_targets = true; // Creates real render targets.
	bool shadow_buffers = false;
	bool was_used = false;
	Vector2 texture_size = Vector2(100, 100);

	RID render_target_create() override {
		if (!render_targets) {
			return RID();
		}
		return target_owner.make_rid(new_object<Target>());
	}
	void render_target_set_position(RID p_rt, int p_x, int p_y) override {
		log().add("rt_position " + log().name(p_rt) + " " + std::to_string(p_x) + "," + std::to_string(p_y));
	}
	void render_target_set_size(RID p_rt, int p_w, int p_h) override {
		log().add("rt_size " + log().name(p_rt) + " " + std::to_string(p_w) + "x" + std::to_string(p_h));
	}
	void render_target_set_flag(RID p_rt, RenderTargetFlags p_flag, bool p_value) override {
		log().add("rt_flag " + log().name(p_rt) + " " + std::to_string(int(p_flag)) + "=" + std::to_string(int(p_value)));
	}
	void render_target_set_external_texture(RID p_rt, unsigned int p_texture, unsigned int p_depth) override {
		log().add("rt_external " + log().name(p_rt) + " " + std::to_string(p_texture) + "," + std::to_string(p_depth));
	}
	bool render_target_was_used(RID) override { return was_used; }
	RID canvas_light_shadow_buffer_create(int p_size) override {
		// Logged before the choice below, so a request is visible even when shadow_buffers is off
		// and an empty RID is returned.
		log().add("shadow_buffer_create " + std::to_string(p_size));
		return shadow_buffers ? shadow_owner.make_rid(new_object<ShadowBuffer>()) : RID();
	}
	Vector2 texture_get_size(RID) const override { return texture_size; }
	// Gives each kind of information its own nonzero number, 1 for kind 0 and 31 for kind 3, so a
	// mixed-up query shows.
	int get_captured_render_info(VS::RenderInfo p_info) override { return 10 * int(p_info) + 1; }
	std::vector<Transform2D> bones; // Of every skeleton.
	int skeleton_get_bone_count(RID) const override { return int(bones.size()); }
	Transform2D skeleton_bone_get_transform_2d(RID, int p_bone) const override { return bones[size_t(p_bone)]; }

	std::vector<Vector2> last_lines;
	void canvas_light_occluder_set_polylines(RID, const PoolVector<Vector2> &p_lines) override {
		last_lines.clear();
		PoolVector<Vector2>::Read r = p_lines.read();
		for (int i = 0; i < p_lines.size(); i++) {
			last_lines.push_back(r[i]);
		}
	}

	// Asks its own two owners first and passes other handles on to the base class. A target's name
	// is logged while the handle still leads to its record, and the handle leaves the owner before
	// the memory is released.
	bool free(RID p_rid) override {
		if (Target *t = target_owner.getornull(p_rid)) {
			log().add("rt_free " + log().name(p_rid));
			target_owner.free(p_rid);
			free_object(t);
			return true;
		}
		if (ShadowBuffer *b = shadow_owner.getornull(p_rid)) {
			log().add("shadow_buffer_free");
			shadow_owner.free(p_rid);
			free_object(b);
			return true;
		}
		return RasterizerStorageDummy::free(p_rid);
	}
	~Storage() override {
		target_owner.free_all([](Target *p_t) { free_object(p_t); });
		shadow_owner.free_all([](ShadowBuffer *p_b) { free_object(p_b); });
	}
};

class Canvas : public RasterizerCanvasDummy {
public:
	// The same records can be chained through two separate links, and p_masked picks which one to
	// follow. A chain of two lights named a and b gives a,b; a null head gives an empty string.
	static std::string lights(Light *p_light, bool p_masked) {
		std::string out;
		for (Light *l = p_light; l; l = p_masked ? l->next_masked : l->next_visible) {
			out += (out.empty() ? "" : ",") + log().name(l);
		}
		return out;
	}

	void update_light_data(RID, Light *p_light) override { log().add("light_data " + log().name(p_light)); }
	void begin_canvas() override { log().add("begin_canvas"); }
	void end_canvas() override { log().add("end_canvas"); }
	void begin_item_lists(const Color &, Light *p_light, const Transform2D &p_xform) override {
		log().add("begin_lists lights=" + lights(p_light, false) + " origin=" + num(p_xform.elements[2].x) + "," + num(p_xform.elements[2].y));
	}
	void end_item_lists() override { log().add("end_lists"); }
	// Sees every item the canvas drawing hands over, for tests that read the drawing
	// state (transform, clip) back.
	static inline void (*item_observer)(const Item *p_item) = nullptr;

	void draw_item_list(Item *p_list, int p_z, const Color &, Light *, const Transform2D &) override {
		std::string items;
		for (Item *i = p_list; i; i = i->z_list_next) {
			items += (items.empty() ? "" : ",") + log().name(i);
			if (item_observer) {
				item_observer(i);
			}
		}
		log().add("list z=" + std::to_string(p_z) + " " + items);
	}
	void update_light_shadow_buffer(RID, const Transform2D &, int, float p_near, float p_far, LightOccluderInstance *p_occluders, CameraMatrix *) override {
		std::string occluders;
		for (LightOccluderInstance *o = p_occluders; o; o = o->next_visible) {
			occluders += (occluders.empty() ? "" : ",") + log().name(o);
		}
		log().add("shadow near=" + num(p_near) + " far=" + num(p_far) + " occluders=" + occluders);
	}
};

class Scene : public RasterizerSceneDummy {
public:
	RID environment; // The one environment there is.
	VS::EnvironmentBG background = VS::ENV_BG_CANVAS;
	int max_layer = 0;

	// The validity test comes first because environment is empty until a test sets it, and an
	// empty RID would otherwise match it.
	bool is_environment(RID p_env) override { return p_env.is_valid() && p_env == environment; }
	VS::EnvironmentBG environment_get_background(RID) override { return background; }
	int environment_get_canvas_max_layer(RID) override { return max_layer; }
	void set_debug_draw_mode(VS::ViewportDebugDraw p_mode) override { log().add("debug_draw " + std::to_string(int(p_mode))); }
};

class Rasterizer : public ::Rasterizer {
public:
	Canvas canvas;
	Storage storage;
	Scene scene;
	// Points at the back end made last and does not own it, so it is usable only while that one is
	// alive.
	static inline Rasterizer *current = nullptr;

	static ::Rasterizer *create_current() {
		current = new_object<Rasterizer>();
		return current;
	}
	// Registers the function without making anything, so it has to be called before the server is
	// created.
	static void make_current() { set_create_func(create_current); }

	RasterizerStorage *get_storage() override { return &storage; }
	RasterizerCanvas *get_canvas() override { return &canvas; }
	RasterizerScene *get_scene() override { return &scene; }

	void set_boot_image(const Ref<Image> &, const Color &, bool, bool) override {}
	void set_shader_time_scale(float) override {}
	void initialize() override {}
	// The step of the last frame begun, for the callers of draw to check.
	static inline double last_frame_step = -1.0;
	void begin_frame(double p_step) override {
		last_frame_step = p_step;
		log().add("begin_frame");
	}
	void set_current_render_target(RID p_rt) override { log().add("current_rt " + log().name(p_rt)); }
	void restore_render_target(bool p_3d) override { log().add("restore_rt " + std::to_string(int(p_3d))); }
	void clear_render_target(const Color &p_color) override {
		log().add("clear " + num(p_color.r) + "," + num(p_color.g) + "," + num(p_color.b) + "," + num(p_color.a));
	}
	void blit_render_target_to_screen(RID p_rt, const Rect2 &, int p_screen) override {
		log().add("blit " + log().name(p_rt) + " " + std::to_string(p_screen));
	}
	void end_frame(bool) override { log().add("end_frame"); }
	void finalize() override {}
	bool is_reduced_backend() const override { return reduced; }

	bool reduced = true;
};

// The scene server of a test: cameras and scenarios are the handles the test names; the
// 3D drawing is recorded.
class SceneServer : public VisualServerScene {
public:
	std::vector<RID> cameras;
	std::vector<RID> scenarios;
	RID scenario_environment;

	// A plain search of the test's list, so a handle counts as a camera without the scene server
	// owning it.
	bool is_camera(RID p_camera) const override {
		for (const RID &c : cameras) {
			if (c == p_camera) {
				return true;
			}
		}
		return false;
	}
	bool is_scenario(RID p_scenario) const override {
		for (const RID &s : scenarios) {
			if (s == p_scenario) {
				return true;
			}
		}
		return false;
	}
	RID scenario_get_environment(RID) const override { return scenario_environment; }
	void render_camera(RID p_camera, RID, Size2 p_size, RID) override {
		log().add("3d " + log().name(p_camera) + " " + num(p_size.x) + "x" + num(p_size.y));
	}
	void render_camera(ARVRInterface *, int p_eye, RID p_camera, RID, Size2 p_size, RID) override {
		// Begins with a different first word from the plain camera event: the prefix 3d with a
		// trailing space selects only the plain ones, while 3d alone selects both kinds.
		log().add("3d_xr eye=" + std::to_string(p_eye) + " " + log().name(p_camera) + " " + num(p_size.x) + "x" + num(p_size.y));
	}
	void render_environment_only(RID p_scenario, RID) override { log().add("environment " + log().name(p_scenario)); }
};

} // namespace recording

#endif // ZARVO_TESTS_RECORDING_RASTERIZER_H
