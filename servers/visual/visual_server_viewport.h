#ifndef ZARVO_VISUAL_SERVER_VIEWPORT_H
#define ZARVO_VISUAL_SERVER_VIEWPORT_H

#include "core/map.h"
#include "servers/visual_server.h"

// The viewport server: render targets showing a scenario through a camera and a set of
// attached canvases, and the drawing of every active viewport once per frame.
class VisualServerViewport {
public:
	// The part of a canvas record the viewports see.
	struct CanvasBase : public RID_Data {};

	struct Viewport : public RID_Data {
		struct CanvasKey {
			int64_t stacking = 0; // layer · 2^32 + sublayer.
			RID canvas;

			bool operator<(const CanvasKey &p_key) const {
				if (stacking == p_key.stacking) {
					return canvas < p_key.canvas;
				}
				return stacking < p_key.stacking;
			}
			int get_layer() const { return int(stacking >> 32); }

			CanvasKey() {}
			CanvasKey(const RID &p_canvas, int p_layer, int p_sublayer) :
					stacking(int64_t(p_layer) * (int64_t(1) << 32) + int64_t(p_sublayer)), canvas(p_canvas) {}
		};

		struct CanvasData {
			CanvasBase *canvas = nullptr;
			Transform2D transform;
			int layer = 0;
			int sublayer = 0;
		};

		RID self;
		RID parent;
		bool use_arvr = false;
		struct Size {
			int width = 0;
			int height = 0;
		} size;
		RID camera;
		RID scenario;
		VS::ViewportUpdateMode update_mode = VS::VIEWPORT_UPDATE_WHEN_VISIBLE;
		RID render_target;
		int viewport_to_screen = 0;
		Rect2 viewport_to_screen_rect;
		bool render_direct_to_screen = false;
		bool hide_scenario = false;
		bool hide_canvas = false;
		bool disable_environment = false;
		bool disable_3d = false;
		bool disable_3d_by_usage = false;
		bool keep_3d_linear = false;
		RID shadow_atlas;
		int shadow_atlas_size = 0;
		int render_info[VS::VIEWPORT_RENDER_INFO_MAX] = {};
		VS::ViewportDebugDraw debug_draw = VS::VIEWPORT_DEBUG_DRAW_DISABLED;
		VS::ViewportClearMode clear_mode = VS::VIEWPORT_CLEAR_ALWAYS;
		bool transparent_bg = false;
		Transform2D global_transform;
		Map<RID, CanvasData> canvas_map;
	};

	RID_Owner<Viewport> viewport_owner;

	// In activation order until the first drawn frame sorts them.
	Vector<Viewport *> active_viewports;

	// The colour a viewport clears to unless its background is transparent.
	Color clear_color = Color(0, 0, 0, 1);

private:
	void _remove_canvas(Viewport *p_viewport, RID p_canvas, CanvasBase *p_canvas_record);
	void _release(Viewport *p_viewport);
	Transform2D canvas_transform_for_viewport(Viewport *p_viewport, CanvasBase *p_canvas, Viewport::CanvasData *p_canvas_data, const Vector2 &p_vp_size);
	void draw_one_viewport(Viewport *p_viewport, int p_eye);
	// 3D through the camera when it can be drawn, else the scenario's environment alone.
	void _draw_3d(Viewport *p_viewport, int p_eye, bool p_can_draw_3d);

public:
	virtual RID viewport_create();
	virtual void viewport_set_use_arvr(RID p_viewport, bool p_use_arvr);
	virtual void viewport_set_size(RID p_viewport, int p_width, int p_height);
	virtual void viewport_set_active(RID p_viewport, bool p_active);
	virtual void viewport_set_parent_viewport(RID p_viewport, RID p_parent_viewport);
	virtual void viewport_attach_to_screen(RID p_viewport, const Rect2 &p_rect, int p_screen);
	virtual void viewport_set_render_direct_to_screen(RID p_viewport, bool p_enabled);
	virtual void viewport_detach(RID p_viewport);
	virtual void viewport_set_update_mode(RID p_viewport, VS::ViewportUpdateMode p_update_mode);
	virtual void viewport_set_vflip(RID p_viewport, bool p_enabled);
	virtual void viewport_set_clear_mode(RID p_viewport, VS::ViewportClearMode p_clear_mode);
	virtual RID viewport_get_texture(RID p_viewport) const;
	virtual void viewport_set_hide_scenario(RID p_viewport, bool p_hidden);
	virtual void viewport_set_hide_canvas(RID p_viewport, bool p_hidden);
	virtual void viewport_set_disable_environment(RID p_viewport, bool p_disabled);
	virtual void viewport_set_disable_3d(RID p_viewport, bool p_disabled);
	virtual void viewport_set_keep_3d_linear(RID p_viewport, bool p_keep_3d_linear);
	virtual void viewport_attach_camera(RID p_viewport, RID p_camera);
	virtual void viewport_set_scenario(RID p_viewport, RID p_scenario);
	virtual void viewport_attach_canvas(RID p_viewport, RID p_canvas);
	virtual void viewport_remove_canvas(RID p_viewport, RID p_canvas);
	virtual void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset);
	virtual void viewport_set_transparent_background(RID p_viewport, bool p_enabled);
	virtual void viewport_set_global_canvas_transform(RID p_viewport, const Transform2D &p_transform);
	virtual void viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer);
	virtual void viewport_set_shadow_atlas_size(RID p_viewport, int p_size);
	virtual void viewport_set_shadow_atlas_quadrant_subdivision(RID p_viewport, int p_quadrant, int p_subdivision);
	virtual void viewport_set_msaa(RID p_viewport, VS::ViewportMSAA p_msaa);
	virtual void viewport_set_use_fxaa(RID p_viewport, bool p_fxaa);
	virtual void viewport_set_use_debanding(RID p_viewport, bool p_debanding);
	virtual void viewport_set_hdr(RID p_viewport, bool p_enabled);
	virtual void viewport_set_usage(RID p_viewport, VS::ViewportUsage p_usage);
	virtual int viewport_get_render_info(RID p_viewport, VS::ViewportRenderInfo p_info);
	virtual void viewport_set_debug_draw(RID p_viewport, VS::ViewportDebugDraw p_draw);

	// Draws every active viewport: XR step, ordering, one-shot modes, canvases by layer.
	virtual void draw_viewports();

	// The 3D drawing of one viewport for one eye (0 mono, 1 left, 2 right).
	void draw_viewport_3d(Viewport *p_viewport, int p_eye);

	// True when the handle was one of this server's objects and is now freed.
	virtual bool free(RID p_rid);

	// Frees every viewport still alive (at shutdown).
	void free_all();

	virtual ~VisualServerViewport();
};

#endif // ZARVO_VISUAL_SERVER_VIEWPORT_H
