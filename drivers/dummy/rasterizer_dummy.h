/*
 * Supplies a renderer that lets the visual server run without a screen. make_current registers the
 * factory, the factory creates one RasterizerDummy, and the server then reaches canvas, storage
 * and scene through the getters of that object. Only the storage part keeps state. The scene and
 * canvas parts ignore their arguments, so calls to them may come in whatever order the server
 * uses.
 */
#ifndef ZARVO_RASTERIZER_DUMMY_H
#define ZARVO_RASTERIZER_DUMMY_H

#include "drivers/dummy/rasterizer_storage_dummy.h"

// The headless rendering back end: every frame hook and drawing call does nothing,
// creations answer the empty handle, and the few answers that steer the servers are fixed.

class RasterizerSceneDummy : public RasterizerScene {
public:
	// The empty handle stands for every environment, so the setters below have nothing to tell one
	// from another.
	RID environment_create() override { return RID(); }
	void environment_set_background(RID, VS::EnvironmentBG) override {}
	void environment_set_sky(RID, RID) override {}
	void environment_set_sky_custom_fov(RID, float) override {}
	void environment_set_sky_orientation(RID, const Basis &) override {}
	void environment_set_bg_color(RID, const Color &) override {}
	void environment_set_bg_energy(RID, float) override {}
	void environment_set_canvas_max_layer(RID, int) override {}
	void environment_set_ambient_light(RID, const Color &, float, float) override {}
	void environment_set_camera_feed_id(RID, int) override {}
	void environment_set_dof_blur_near(RID, bool, float, float, float, VS::EnvironmentDOFBlurQuality) override {}
	void environment_set_dof_blur_far(RID, bool, float, float, float, VS::EnvironmentDOFBlurQuality) override {}
	void environment_set_glow(RID, bool, int, float, float, float, VS::EnvironmentGlowBlendMode, float, float, float, bool) override {}
	void environment_set_tonemap(RID, VS::EnvironmentToneMapper, float, float, bool, float, float, float, float) override {}
	void environment_set_adjustment(RID, bool, float, float, float, RID) override {}
	void environment_set_ssr(RID, bool, int, float, float, float, bool) override {}
	void environment_set_ssao(RID, bool, float, float, float, float, float, float, float, const Color &, VS::EnvironmentSSAOQuality, VS::EnvironmentSSAOBlur, float) override {}
	void environment_set_fog(RID, bool, const Color &, const Color &, float) override {}
	void environment_set_fog_depth(RID, bool, float, float, float, bool, float) override {}
	void environment_set_fog_height(RID, bool, float, float, float) override {}

	RID shadow_atlas_create() override { return RID(); }
	void shadow_atlas_set_size(RID, int) override {}
	void shadow_atlas_set_quadrant_subdivision(RID, int, int) override {}

	// False even for a handle that environment_create answered, since that handle is empty.
	bool is_environment(RID) override { return false; }
	// Fixed, whatever environment_set_background was given, because the setter keeps nothing.
	VS::EnvironmentBG environment_get_background(RID) override { return VS::ENV_BG_KEEP; }
	int environment_get_canvas_max_layer(RID) override { return 0; }

	RID light_instance_create(RID) override { return RID(); }
	void light_instance_set_transform(RID, const Transform &) override {}
	void light_instance_mark_visible(RID) override {}

	RID reflection_probe_instance_create(RID) override { return RID(); }
	void reflection_probe_instance_set_transform(RID, const Transform &) override {}
	// No probe asks for a redraw, and begin_render also answers false should a caller try one
	// regardless.
	bool reflection_probe_instance_needs_redraw(RID) override { return false; }
	bool reflection_probe_instance_begin_render(RID, RID) override { return false; }
	// True, unlike the two answers above: a caller that repeats the step until it gets true stops
	// after the first call.
	bool reflection_probe_instance_postprocess_step(RID) override { return true; }

	RID gi_probe_instance_create() override { return RID(); }

	void set_scene_pass(uint64_t) override {}
	void set_debug_draw_mode(VS::ViewportDebugDraw) override {}

	// Keeps nothing, so every handle is taken as freed: the free dispatch ends here.
	bool free(RID) override { return true; }
};

class RasterizerCanvasDummy : public RasterizerCanvas {
public:
	// Light data is not allocated, so free_light_data has nothing to release.
	RID create_light_data() override { return RID(); }
	void update_light_data(RID, Light *) override {}
	void free_light_data(RID) override {}
	void begin_canvas() override {}
	void end_canvas() override {}
	void begin_item_lists(const Color &, Light *, const Transform2D &) override {}
	void end_item_lists() override {}
	void draw_item_list(Item *, int, const Color &, Light *, const Transform2D &) override {}
	void update_light_shadow_buffer(RID, const Transform2D &, int, float, float, LightOccluderInstance *, CameraMatrix *) override {}
	void draw_black_bars(const Rect2 &) override {}
};

class RasterizerDummy : public Rasterizer {
	// The three parts are held by value and live exactly as long as this object. The getters hand
	// out their addresses, so callers must neither delete those pointers nor use them after the
	// rasterizer is gone.
	RasterizerCanvasDummy canvas;
	RasterizerStorageDummy storage;
	RasterizerSceneDummy scene;

public:
	// The factory the platform hands the visual server.
	static Rasterizer *_create_current();
	// Only registers the function; no renderer exists until the factory is called. It has to run
	// before the server asks for its renderer.
	static void make_current() { set_create_func(_create_current); }

	RasterizerStorage *get_storage() override { return &storage; }
	RasterizerCanvas *get_canvas() override { return &canvas; }
	RasterizerScene *get_scene() override { return &scene; }

	// The image is neither shown nor kept, so no reference to it stays behind.
	void set_boot_image(const Ref<Image> &, const Color &, bool, bool) override {}
	void set_shader_time_scale(float) override {}

	void initialize() override {}
	void begin_frame(double) override {}
	void set_current_render_target(RID) override {}
	void restore_render_target(bool) override {}
	void clear_render_target(const Color &) override {}
	void blit_render_target_to_screen(RID, const Rect2 &, int) override {}
	void end_frame(bool) override {}
	void finalize() override {}

	bool is_reduced_backend() const override { return true; }
};

#endif // ZARVO_RASTERIZER_DUMMY_H
