/*
 * Keeps the viewport records behind the RID handles and turns each setting into a field of the
 * record, a call on its render target or shadow atlas, or both. Fields are read later, when
 * draw_viewports and draw_one_viewport run; values sent to the storage or the scene renderer are
 * handed over at once. A viewport is drawn after viewport_set_active has put it in
 * active_viewports, which holds raw pointers. Canvas links run both ways, the viewport's
 * canvas_map against the canvas's attached_viewports, so attaching, removing and releasing must
 * change both sides together.
 */
#include "servers/visual/visual_server_viewport.h"

#include "core/error_macros.h"
#include "core/math/saturating_int.h"
#include "core/os/memory.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"

#define VIEWPORT_FILE "servers/visual/visual_server_viewport"
// A macro rather than a function, so that __LINE__ is the line of the failing check.
#define VP_FAIL_COND(m_cond) ERR_FAIL_COND_AT(VIEWPORT_FILE, __LINE__, m_cond)
#define VP_FAIL_COND_V(m_cond, m_retval) ERR_FAIL_COND_V_AT(VIEWPORT_FILE, __LINE__, m_cond, m_retval)

// Every operation but the creation looks its record up first; a stale or foreign handle
// names nothing, exactly like the empty one.
#define GET_VIEWPORT_OR_FAIL()                                 \
	Viewport *viewport = viewport_owner.getornull(p_viewport); \
	VP_FAIL_COND(!viewport)

// The record is born inactive and 0 by 0, so nothing is drawn until viewport_set_size and
// viewport_set_active are called. It owns its render target and shadow atlas, which _release
// frees.
RID VisualServerViewport::viewport_create() {
	Viewport *viewport = new_object<Viewport>();
	const RID rid = viewport_owner.make_rid(viewport);
	// The record must know its own handle: _remove_canvas erases it from the canvas's set, and the
	// draw order compares it with the parent of other viewports.
	viewport->self = rid;
	viewport->render_target = VSG::storage->render_target_create();
	viewport->shadow_atlas = VSG::scene_render->shadow_atlas_create();
	return rid;
}

void VisualServerViewport::viewport_set_use_arvr(RID p_viewport, bool p_use_arvr) {
	GET_VIEWPORT_OR_FAIL();
	viewport->use_arvr = p_use_arvr;
}

void VisualServerViewport::viewport_set_size(RID p_viewport, int p_width, int p_height) {
	VP_FAIL_COND(p_width < 0 && p_height < 0);
	GET_VIEWPORT_OR_FAIL();
	// The size is kept here as well as in the target, because viewport_detach and leaving direct
	// drawing restore the target from it.
	viewport->size.width = p_width;
	viewport->size.height = p_height;
	VSG::storage->render_target_set_size(viewport->render_target, p_width, p_height);
}

void VisualServerViewport::viewport_set_active(RID p_viewport, bool p_active) {
	GET_VIEWPORT_OR_FAIL();
	if (p_active) {
		// A second activation is an error, since a pointer listed twice would be drawn twice per
		// frame.
		VP_FAIL_COND(active_viewports.find(viewport) != -1);
		active_viewports.push_back(viewport);
	} else {
		active_viewports.erase(viewport);
	}
}

// The handle is stored unchecked and serves the draw order, where it is compared with the self of
// other viewports. A handle that matches none of them simply gives no ordering.
void VisualServerViewport::viewport_set_parent_viewport(RID p_viewport, RID p_parent_viewport) {
	GET_VIEWPORT_OR_FAIL();
	viewport->parent = p_parent_viewport;
}

void VisualServerViewport::viewport_attach_to_screen(RID p_viewport, const Rect2 &p_rect, int p_screen) {
	GET_VIEWPORT_OR_FAIL();
	// With direct drawing on a reduced backend the target itself takes the screen rectangle, and
	// draw_viewports skips the blit. The record's own size stays as it was, ready for
	// viewport_detach.
	if (VSG::rasterizer->is_reduced_backend() && viewport->render_direct_to_screen) {
		// The rectangle comes from the caller as it is: not a number or past the int range, it
		// saturates.
		VSG::storage->render_target_set_size(viewport->render_target, saturating_int32(p_rect.size.x),
				saturating_int32(p_rect.size.y));
		VSG::storage->render_target_set_position(viewport->render_target, saturating_int32(p_rect.position.x),
				saturating_int32(p_rect.position.y));
	}
	viewport->viewport_to_screen_rect = p_rect;
	viewport->viewport_to_screen = p_screen;
}

// Works in either order with viewport_attach_to_screen: a rectangle already set is applied here,
// and one set later is applied there because the flag is then on.
void VisualServerViewport::viewport_set_render_direct_to_screen(RID p_viewport, bool p_enabled) {
	GET_VIEWPORT_OR_FAIL();
	if (p_enabled == viewport->render_direct_to_screen) {
		return;
	}
	// Leaving direct drawing puts the target back at the origin with the viewport's own size,
	// undoing the screen rectangle.
	if (!p_enabled) {
		VSG::storage->render_target_set_position(viewport->render_target, 0, 0);
		VSG::storage->render_target_set_size(viewport->render_target, viewport->size.width, viewport->size.height);
	}
	VSG::storage->render_target_set_flag(viewport->render_target, RasterizerStorage::RENDER_TARGET_DIRECT_TO_SCREEN, p_enabled);
	viewport->render_direct_to_screen = p_enabled;
	if (VSG::rasterizer->is_reduced_backend() && viewport->viewport_to_screen_rect != Rect2() && p_enabled) {
		const Rect2 &r = viewport->viewport_to_screen_rect;
		VSG::storage->render_target_set_size(viewport->render_target, saturating_int32(r.size.x), saturating_int32(r.size.y));
		VSG::storage->render_target_set_position(viewport->render_target, saturating_int32(r.position.x),
				saturating_int32(r.position.y));
	}
}

void VisualServerViewport::viewport_detach(RID p_viewport) {
	GET_VIEWPORT_OR_FAIL();
	if (VSG::rasterizer->is_reduced_backend() && viewport->render_direct_to_screen) {
		VSG::storage->render_target_set_position(viewport->render_target, 0, 0);
		VSG::storage->render_target_set_size(viewport->render_target, viewport->size.width, viewport->size.height);
	}
	// The empty rectangle marks the viewport as off screen. In the when-visible mode it is from
	// then on drawn only if its target was used. The direct flag survives, so a later attach
	// applies its rectangle to the target again.
	viewport->viewport_to_screen_rect = Rect2();
	viewport->viewport_to_screen = 0;
}

// VIEWPORT_UPDATE_ONCE is a request that draw_viewports turns into VIEWPORT_UPDATE_DISABLED once
// the viewport has been drawn; set it again for another frame.
void VisualServerViewport::viewport_set_update_mode(RID p_viewport, VS::ViewportUpdateMode p_update_mode) {
	GET_VIEWPORT_OR_FAIL();
	viewport->update_mode = p_update_mode;
}

void VisualServerViewport::viewport_set_vflip(RID p_viewport, bool p_enabled) {
	GET_VIEWPORT_OR_FAIL();
	VSG::storage->render_target_set_flag(viewport->render_target, RasterizerStorage::RENDER_TARGET_VFLIP, p_enabled);
}

// VIEWPORT_CLEAR_ONLY_NEXT_FRAME likewise becomes VIEWPORT_CLEAR_NEVER after the next clear.
void VisualServerViewport::viewport_set_clear_mode(RID p_viewport, VS::ViewportClearMode p_clear_mode) {
	GET_VIEWPORT_OR_FAIL();
	viewport->clear_mode = p_clear_mode;
}

RID VisualServerViewport::viewport_get_texture(RID p_viewport) const {
	// Looked up by hand because GET_VIEWPORT_OR_FAIL returns no value; a bad handle yields an
	// empty RID.
	Viewport *viewport = viewport_owner.getornull(p_viewport);
	VP_FAIL_COND_V(!viewport, RID());
	return VSG::storage->render_target_get_texture(viewport->render_target);
}

void VisualServerViewport::viewport_set_hide_scenario(RID p_viewport, bool p_hidden) {
	GET_VIEWPORT_OR_FAIL();
	viewport->hide_scenario = p_hidden;
}

// Besides skipping the canvases, this keeps draw_one_viewport from treating them as the 3D
// background, so 3D is drawn straight after the clear.
void VisualServerViewport::viewport_set_hide_canvas(RID p_viewport, bool p_hidden) {
	GET_VIEWPORT_OR_FAIL();
	viewport->hide_canvas = p_hidden;
}

void VisualServerViewport::viewport_set_disable_environment(RID p_viewport, bool p_disabled) {
	GET_VIEWPORT_OR_FAIL();
	viewport->disable_environment = p_disabled;
}

// Kept apart from disable_3d_by_usage, so a change of usage does not undo this choice. Either flag
// alone stops the camera drawing.
void VisualServerViewport::viewport_set_disable_3d(RID p_viewport, bool p_disabled) {
	GET_VIEWPORT_OR_FAIL();
	viewport->disable_3d = p_disabled;
}

void VisualServerViewport::viewport_set_keep_3d_linear(RID p_viewport, bool p_keep_3d_linear) {
	GET_VIEWPORT_OR_FAIL();
	viewport->keep_3d_linear = p_keep_3d_linear;
	VSG::storage->render_target_set_flag(viewport->render_target, RasterizerStorage::RENDER_TARGET_KEEP_3D_LINEAR, p_keep_3d_linear);
}

// The handle is not checked here; draw_one_viewport asks the scene server at each draw whether it
// still names a camera.
void VisualServerViewport::viewport_attach_camera(RID p_viewport, RID p_camera) {
	GET_VIEWPORT_OR_FAIL();
	viewport->camera = p_camera;
}

void VisualServerViewport::viewport_set_scenario(RID p_viewport, RID p_scenario) {
	GET_VIEWPORT_OR_FAIL();
	viewport->scenario = p_scenario;
}

void VisualServerViewport::viewport_attach_canvas(RID p_viewport, RID p_canvas) {
	GET_VIEWPORT_OR_FAIL();
	// Both checks come before the first change, so a failed call leaves neither side linked.
	VP_FAIL_COND(viewport->canvas_map.has(p_canvas));
	VisualServerCanvas::Canvas *canvas = VSG::canvas->canvas_owner.getornull(p_canvas);
	VP_FAIL_COND(!canvas);
	canvas->attached_viewports.insert(p_viewport);
	Viewport::CanvasData data;
	// The entry holds a raw pointer that the drawing uses without another lookup, so it must not
	// outlive the canvas record. It starts at layer 0, sublayer 0.
	data.canvas = canvas;
	viewport->canvas_map.insert(p_canvas, data);
}

// The handle comes by value because the first line destroys the map element, and with it a key the
// caller may have read it from. The record must really be a VisualServerCanvas::Canvas, as the
// cast is not checked.
void VisualServerViewport::_remove_canvas(Viewport *p_viewport, RID p_canvas, CanvasBase *p_canvas_record) {
	p_viewport->canvas_map.erase(p_canvas);
	static_cast<VisualServerCanvas::Canvas *>(p_canvas_record)->attached_viewports.erase(p_viewport->self);
}

void VisualServerViewport::viewport_remove_canvas(RID p_viewport, RID p_canvas) {
	GET_VIEWPORT_OR_FAIL();
	VisualServerCanvas::Canvas *canvas = VSG::canvas->canvas_owner.getornull(p_canvas);
	VP_FAIL_COND(!canvas);
	_remove_canvas(viewport, p_canvas, canvas);
}

void VisualServerViewport::viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset) {
	GET_VIEWPORT_OR_FAIL();
	// Checked before indexing, so the index meets an entry that viewport_attach_canvas gave a
	// canvas pointer.
	VP_FAIL_COND(!viewport->canvas_map.has(p_canvas));
	viewport->canvas_map[p_canvas].transform = p_offset;
}

void VisualServerViewport::viewport_set_transparent_background(RID p_viewport, bool p_enabled) {
	GET_VIEWPORT_OR_FAIL();
	// Two effects belong together: the target learns that it is transparent, and transparent_bg
	// makes the clear use a zero-alpha colour instead of clear_color.
	VSG::storage->render_target_set_flag(viewport->render_target, RasterizerStorage::RENDER_TARGET_TRANSPARENT, p_enabled);
	viewport->transparent_bg = p_enabled;
}

void VisualServerViewport::viewport_set_global_canvas_transform(RID p_viewport, const Transform2D &p_transform) {
	GET_VIEWPORT_OR_FAIL();
	viewport->global_transform = p_transform;
}

// Takes effect at the next draw, which builds its sorted list afresh. The layer outweighs the
// sublayer: layer 1, sublayer 0 gives 4294967296 and sorts above layer 0, sublayer 500, which
// gives 500.
void VisualServerViewport::viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer) {
	GET_VIEWPORT_OR_FAIL();
	VP_FAIL_COND(!viewport->canvas_map.has(p_canvas));
	Viewport::CanvasData &data = viewport->canvas_map[p_canvas];
	data.layer = p_layer;
	data.sublayer = p_sublayer;
}

void VisualServerViewport::viewport_set_shadow_atlas_size(RID p_viewport, int p_size) {
	GET_VIEWPORT_OR_FAIL();
	viewport->shadow_atlas_size = p_size;
	VSG::scene_render->shadow_atlas_set_size(viewport->shadow_atlas, p_size);
}

void VisualServerViewport::viewport_set_shadow_atlas_quadrant_subdivision(RID p_viewport, int p_quadrant, int p_subdivision) {
	GET_VIEWPORT_OR_FAIL();
	VSG::scene_render->shadow_atlas_set_quadrant_subdivision(viewport->shadow_atlas, p_quadrant, p_subdivision);
}

void VisualServerViewport::viewport_set_msaa(RID p_viewport, VS::ViewportMSAA p_msaa) {
	GET_VIEWPORT_OR_FAIL();
	VSG::storage->render_target_set_msaa(viewport->render_target, p_msaa);
}

void VisualServerViewport::viewport_set_use_fxaa(RID p_viewport, bool p_fxaa) {
	GET_VIEWPORT_OR_FAIL();
	VSG::storage->render_target_set_use_fxaa(viewport->render_target, p_fxaa);
}

void VisualServerViewport::viewport_set_use_debanding(RID p_viewport, bool p_debanding) {
	GET_VIEWPORT_OR_FAIL();
	VSG::storage->render_target_set_use_debanding(viewport->render_target, p_debanding);
}

void VisualServerViewport::viewport_set_hdr(RID p_viewport, bool p_enabled) {
	GET_VIEWPORT_OR_FAIL();
	VSG::storage->render_target_set_flag(viewport->render_target, RasterizerStorage::RENDER_TARGET_HDR, p_enabled);
}

// Translates one usage into three negative flags. VIEWPORT_USAGE_3D_NO_EFFECTS, for example, keeps
// 3D and sampling and sets only the no-effects flag.
void VisualServerViewport::viewport_set_usage(RID p_viewport, VS::ViewportUsage p_usage) {
	GET_VIEWPORT_OR_FAIL();
	bool no_3d;
	bool no_effects;
	bool no_sampling;
	switch (p_usage) {
		case VS::VIEWPORT_USAGE_2D:
			no_3d = true;
			no_effects = true;
			no_sampling = false;
			break;
		case VS::VIEWPORT_USAGE_2D_NO_SAMPLING:
			no_3d = true;
			no_effects = true;
			no_sampling = true;
			break;
		case VS::VIEWPORT_USAGE_3D:
			no_3d = false;
			no_effects = false;
			no_sampling = false;
			break;
		case VS::VIEWPORT_USAGE_3D_NO_EFFECTS:
			no_3d = false;
			no_effects = true;
			no_sampling = false;
			break;
		// An unknown usage leaves the flags and the record untouched; returning here also means
		// the three locals are always set below.
		default:
			return;
	}
	VSG::storage->render_target_set_flag(viewport->render_target, RasterizerStorage::RENDER_TARGET_NO_3D, no_3d);
	VSG::storage->render_target_set_flag(viewport->render_target, RasterizerStorage::RENDER_TARGET_NO_3D_EFFECTS, no_effects);
	VSG::storage->render_target_set_flag(viewport->render_target, RasterizerStorage::RENDER_TARGET_NO_SAMPLING, no_sampling);
	viewport->disable_3d_by_usage = no_3d;
}

// A bad index is an error and gives -1, while an unknown handle quietly gives 0. The numbers are
// those of the viewport's last draw outside XR, and zero before the first.
int VisualServerViewport::viewport_get_render_info(RID p_viewport, VS::ViewportRenderInfo p_info) {
	ERR_FAIL_INDEX_V_AT(VIEWPORT_FILE, __LINE__, p_info, VisualServer::VIEWPORT_RENDER_INFO_MAX, -1);
	Viewport *viewport = viewport_owner.getornull(p_viewport);
	if (!viewport) {
		return 0;
	}
	return viewport->render_info[p_info];
}

void VisualServerViewport::viewport_set_debug_draw(RID p_viewport, VS::ViewportDebugDraw p_draw) {
	GET_VIEWPORT_OR_FAIL();
	viewport->debug_draw = p_draw;
}

// Undoes what creation, attaching and activation set up, but leaves the handle and the memory to
// the caller. The record must still be whole, since self is needed to detach it from its canvases.
void VisualServerViewport::_release(Viewport *p_viewport) {
	VSG::storage->free(p_viewport->render_target);
	VSG::scene_render->free(p_viewport->shadow_atlas);
	while (p_viewport->canvas_map.front()) {
		// Copied out of the map, because the element holding the key is erased in this pass. Each
		// pass erases the front entry, which is what ends the loop.
		const RID canvas_rid = p_viewport->canvas_map.front()->key();
		VisualServerCanvas::Canvas *canvas = VSG::canvas->canvas_owner.getornull(canvas_rid);
		if (!canvas) {
			// An entry whose canvas is gone has nothing left to detach from.
			p_viewport->canvas_map.erase(canvas_rid);
			continue;
		}
		_remove_canvas(p_viewport, canvas_rid, canvas);
	}
	p_viewport->scenario = RID();
	// Without this the next frame would follow a pointer to freed memory.
	active_viewports.erase(p_viewport);
}

// An unknown handle is no error, just false. The order matters: release while the record is
// intact, then retire the handle, then free the memory.
bool VisualServerViewport::free(RID p_rid) {
	Viewport *viewport = viewport_owner.getornull(p_rid);
	if (!viewport) {
		return false;
	}
	_release(viewport);
	viewport_owner.free(p_rid);
	free_object(viewport);
	return true;
}

void VisualServerViewport::free_all() {
	viewport_owner.free_all([&](Viewport *p_viewport) {
		_release(p_viewport);
		free_object(p_viewport);
	});
}

VisualServerViewport::~VisualServerViewport() {
	// Releasing calls into the storage, the scene renderer and the canvas server, so these must
	// still exist when this object is destroyed.
	free_all();
}
