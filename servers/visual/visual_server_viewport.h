#ifndef ZARVO_VISUAL_SERVER_VIEWPORT_H
#define ZARVO_VISUAL_SERVER_VIEWPORT_H

#include "servers/visual_server.h"

// The viewport server: render targets showing a scenario through a camera and a set of canvases.
// Its records are not kept yet: every handle names nothing, so creations answer the empty
// handle and every other operation reports the handle as it reports an unknown one.
class VisualServerViewport {
protected:
	struct Viewport : public RID_Data {};

	RID_Owner<Viewport> viewport_owner;

public:
	// The colour a viewport clears to unless it sets its own.
	Color clear_color;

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

	// Draws every active viewport; none is kept yet.
	virtual void draw_viewports() {}

	// True when the handle was one of this server's objects and is now freed.
	virtual bool free(RID p_rid);

	virtual ~VisualServerViewport() {}
};

#endif // ZARVO_VISUAL_SERVER_VIEWPORT_H
