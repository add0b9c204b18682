// The frame's viewport drawing: the XR step, the order of the active viewports, their
// one-shot modes, 3D through the scene server, and the attached canvases by layer with
// the canvas lights and occluders that reach them.

#include "core/sort_array.h"
#include "servers/arvr_server.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "servers/visual/visual_server_viewport.h"

#define VIEWPORT_FILE "servers/visual/visual_server_viewport"

namespace {

// A viewport goes before its parent, and off-screen viewports before on-screen ones.
// Chains of parents are no strict weak order; the sort stays within the list regardless.
struct ViewportOrder {
	// With child C and parent P both off screen, (C, P) is true because C's parent is P's self,
	// and (P, C) is false unless P also names C as its parent. A parent that shows its child's
	// texture thus gets this frame's picture.
	bool operator()(const VisualServerViewport::Viewport *p_left, const VisualServerViewport::Viewport *p_right) const {
		const bool left_to_screen = p_left->viewport_to_screen_rect.size != Size2();
		const bool right_to_screen = p_right->viewport_to_screen_rect.size != Size2();
		if (left_to_screen == right_to_screen) {
			return p_left->parent == p_right->self;
		}
		return right_to_screen;
	}
};

} // namespace

// Builds the canvas-to-viewport transform from left to right: the viewport's global transform, the
// parent canvas's transform, then the canvas's own. It is computed anew for lights, occluders and
// drawing, so all three must pass the same size to agree.
Transform2D VisualServerViewport::canvas_transform_for_viewport(Viewport *p_viewport, CanvasBase *p_canvas, Viewport::CanvasData *p_canvas_data, const Vector2 &p_vp_size) {
	VisualServerCanvas::Canvas *canvas = static_cast<VisualServerCanvas::Canvas *>(p_canvas);
	Transform2D xf = p_viewport->global_transform;
	float scale = 1.0f;
	Map<RID, Viewport::CanvasData>::Element *parent = p_viewport->canvas_map.find(canvas->parent_canvas);
	// The parent counts only if it is attached to this same viewport; otherwise its transform and
	// the parent scale are both left out. One level is followed, not the parent's own parent.
	if (parent) {
		xf = xf * parent->value().transform;
		scale = canvas->parent_scale;
	}
	xf = xf * p_canvas_data->transform;
	if (scale != 1.0f && !VSG::canvas->parent_scale_disabled) {
		// Scaled about the viewport's centre.
		const Vector2 pivot = p_vp_size * 0.5f;
		xf.elements[0] *= scale;
		xf.elements[1] *= scale;
		// In an 800 by 600 viewport the pivot is (400, 300); with scale 0.5 an origin at (100,
		// 100) moves to (250, 200). The two axes above are only multiplied, as they carry no
		// position.
		xf.elements[2] = pivot + (xf.elements[2] - pivot) * scale;
	}
	return xf;
}

void VisualServerViewport::draw_viewport_3d(Viewport *p_viewport, int p_eye) {
	const Size2 size(float(p_viewport->size.width), float(p_viewport->size.height));
	ARVRServer *arvr = ARVRServer::get_singleton();
	Ref<ARVRInterface> iface;
	// Without an XR server or a primary interface, iface stays empty and the plain camera is
	// rendered, for which p_eye has no effect.
	if (p_viewport->use_arvr && arvr) {
		iface = arvr->get_primary_interface();
	}
	if (iface.is_valid()) {
		VSG::scene->render_camera(iface.ptr(), p_eye, p_viewport->camera, p_viewport->scenario, size, p_viewport->shadow_atlas);
	} else {
		VSG::scene->render_camera(p_viewport->camera, p_viewport->scenario, size, p_viewport->shadow_atlas);
	}
}

void VisualServerViewport::_draw_3d(Viewport *p_viewport, int p_eye, bool p_can_draw_3d) {
	if (p_can_draw_3d) {
		draw_viewport_3d(p_viewport, p_eye);
	} else {
		// A scenario whose background is the canvas still gets its environment pass when there is
		// no usable camera.
		VSG::scene->render_environment_only(p_viewport->scenario, p_viewport->shadow_atlas);
	}
}

// Draws into the current render target, so the caller must select it first. The lists of lights
// and occluders run through pointers inside those shared objects and are rebuilt on each call, so
// they are valid only until the next viewport is drawn.
void VisualServerViewport::draw_one_viewport(Viewport *p_viewport, int p_eye) {
	typedef RasterizerCanvas::Light Light;
	typedef RasterizerCanvas::LightOccluderInstance LightOccluderInstance;

	bool canvas_background = false;
	int max_layer = 0;
	// Unless all these tests pass, the background counts as an ordinary one and 3D comes before
	// the canvases.
	if (!p_viewport->hide_canvas && !p_viewport->disable_environment && VSG::scene->is_scenario(p_viewport->scenario)) {
		const RID environment = VSG::scene->scenario_get_environment(p_viewport->scenario);
		if (VSG::scene_render->is_environment(environment)) {
			canvas_background = VSG::scene_render->environment_get_background(environment) == VS::ENV_BG_CANVAS;
			max_layer = VSG::scene_render->environment_get_canvas_max_layer(environment);
		}
	}

	const bool can_draw_3d = !p_viewport->disable_3d && !p_viewport->disable_3d_by_usage && VSG::scene->is_camera(p_viewport->camera);

	if (p_viewport->clear_mode != VS::VIEWPORT_CLEAR_NEVER) {
		VSG::rasterizer->clear_render_target(p_viewport->transparent_bg ? Color(0, 0, 0, 0) : clear_color);
		if (p_viewport->clear_mode == VS::VIEWPORT_CLEAR_ONLY_NEXT_FRAME) {
			p_viewport->clear_mode = VS::VIEWPORT_CLEAR_NEVER;
		}
	}

	// With a canvas background the 3D pass must wait, since it is placed between the canvases
	// further down.
	const bool drawn_3d_first = !canvas_background && can_draw_3d;
	if (drawn_3d_first) {
		draw_viewport_3d(p_viewport, p_eye);
	}

	if (p_viewport->hide_canvas) {
		return;
	}

	const Vector2 vp_size(float(p_viewport->size.width), float(p_viewport->size.height));
	const Rect2 clip_rect(0, 0, vp_size.x, vp_size.y);
	Light *lights = nullptr;
	Light *lights_with_shadow = nullptr;
	Light *lights_with_mask = nullptr;
	Rect2 shadow_rect;

	// Every list is pushed at its head, so it holds its members in reverse visiting order.
	Map<Viewport::CanvasKey, Viewport::CanvasData *> canvas_list;
	for (Map<RID, Viewport::CanvasData>::Element *E = p_viewport->canvas_map.front(); E; E = E->next()) {
		VisualServerCanvas::Canvas *canvas = static_cast<VisualServerCanvas::Canvas *>(E->value().canvas);
		const Transform2D xf = canvas_transform_for_viewport(p_viewport, canvas, &E->value(), vp_size);

		for (Set<Light *>::Element *F = canvas->attached_lights.front(); F; F = F->next()) {
			Light *cl = F->get();
			// Such a light joins no list, and its backend data is not refreshed either.
			if (!cl->enabled || !cl->texture.is_valid()) {
				continue;
			}
			const Vector2 tsize = VSG::storage->texture_get_size(cl->texture) * cl->scale;
			// Centres the texture on the offset: a 64 by 64 texture at scale 2 with offset (0, 0)
			// covers 128 by 128 from (-64, -64).
			cl->texture_rect = Rect2(cl->texture_offset - tsize / 2.0f, tsize);
			cl->final_transform = xf * cl->transform;
			// A light whose rectangle misses the viewport stays out of the lists, which spares its
			// shadow and mask work too.
			if (VisualServerCanvas::rect_overlaps_transformed_rect(clip_rect, cl->final_transform, cl->texture_rect)) {
				cl->next_in_viewport = lights;
				lights = cl;
				cl->texture_data = nullptr;
				Transform2D scale;
				scale.elements[0] = Vector2(cl->texture_rect.size.x, 0);
				scale.elements[1] = Vector2(0, cl->texture_rect.size.y);
				scale.elements[2] = cl->texture_rect.position;
				cl->shader_transform = cl->final_transform.affine_inverse() * scale;
				cl->shader_position = cl->final_transform.elements[2];
				if (cl->shadow_buffer.is_valid()) {
					cl->next_shadow = lights_with_shadow;
					const Rect2 box = cl->final_transform.xform(cl->texture_rect);
					// The first box is taken as it is, because merging it with the default
					// rectangle would stretch the area to the origin. The test reads the list
					// head, so it must come before the head is changed below.
					shadow_rect = lights_with_shadow ? shadow_rect.merge(box) : box;
					lights_with_shadow = cl;
					// The diagonal of the light's rectangle: 30 by 40 gives 50, and the shadow
					// update below then receives 0.05 and 55.
					cl->shadow_radius = cl->texture_rect.size.length();
				}
				if (cl->mode == VS::CANVAS_LIGHT_MODE_MASK) {
					cl->next_masked = lights_with_mask;
					lights_with_mask = cl;
				}
			}
			VSG::canvas_render->update_light_data(cl->backend_light, cl);
		}

		// The map sorts by layer, then sublayer, then handle, so canvases with equal stacking
		// still have a fixed order. Its values point into canvas_map, which must not change until
		// drawing ends.
		canvas_list.insert(Viewport::CanvasKey(E->key(), E->value().layer, E->value().sublayer), &E->value());
	}

	// Needs a second pass over the canvases: an occluder on one canvas may shade a light on
	// another, so the area of all the shadow lights has to be known first.
	if (lights_with_shadow) {
		LightOccluderInstance *occluders = nullptr;
		for (Map<RID, Viewport::CanvasData>::Element *E = p_viewport->canvas_map.front(); E; E = E->next()) {
			VisualServerCanvas::Canvas *canvas = static_cast<VisualServerCanvas::Canvas *>(E->value().canvas);
			const Transform2D xf = canvas_transform_for_viewport(p_viewport, canvas, &E->value(), vp_size);
			for (Set<LightOccluderInstance *>::Element *F = canvas->attached_occluders.front(); F; F = F->next()) {
				LightOccluderInstance *occluder = F->get();
				if (!occluder->enabled) {
					continue;
				}
				occluder->final_transform = xf * occluder->transform;
				// Tested against the merged area, not light by light, so one list serves each
				// shadow update below.
				if (VisualServerCanvas::rect_overlaps_transformed_rect(shadow_rect, occluder->final_transform, occluder->bounds)) {
					occluder->next_visible = occluders;
					occluders = occluder;
				}
			}
		}
		for (Light *light = lights_with_shadow; light; light = light->next_shadow) {
			VSG::canvas_render->update_light_shadow_buffer(light->shadow_buffer, light->final_transform.affine_inverse(), light->item_shadow_cull_mask, light->shadow_radius / 1000.0f, light->shadow_radius * 1.1f, occluders, &light->shadow_matrix);
		}
	}

	VSG::rasterizer->restore_render_target(drawn_3d_first);

	// If even the lowest canvas lies above max_layer, nothing belongs behind the 3D image and it
	// goes first. With max_layer 0 and canvases on layers 1 and 2, both are drawn over it.
	if (canvas_background && canvas_list.front() && canvas_list.front()->key().get_layer() > max_layer) {
		_draw_3d(p_viewport, p_eye, can_draw_3d);
		canvas_background = false;
	}

	for (Map<Viewport::CanvasKey, Viewport::CanvasData *>::Element *E = canvas_list.front(); E; E = E->next()) {
		VisualServerCanvas::Canvas *canvas = static_cast<VisualServerCanvas::Canvas *>(E->value()->canvas);
		const Transform2D xf = canvas_transform_for_viewport(p_viewport, canvas, E->value(), vp_size);
		const int layer = E->value()->layer;

		// The chain is rebuilt for each canvas through next_visible, separate from
		// next_in_viewport, so walking the full list is not disturbed. Both layer limits are
		// inclusive. Mask lights are passed on without this layer filter.
		Light *canvas_lights = nullptr;
		for (Light *light = lights; light; light = light->next_in_viewport) {
			if (light->layer_min <= layer && light->layer_max >= layer) {
				light->next_visible = canvas_lights;
				canvas_lights = light;
			}
		}

		VSG::canvas->draw_canvas(canvas, xf, canvas_lights, lights_with_mask, clip_rect, layer);

		// With max_layer 0 and canvases on layers -1, 0 and 1, 3D is drawn after layer 0 and so
		// lies under layer 1. Clearing the flag keeps it to one pass.
		if (canvas_background && E->key().get_layer() >= max_layer) {
			_draw_3d(p_viewport, p_eye, can_draw_3d);
			canvas_background = false;
		}
	}

	// Reached when no canvas got as far as max_layer or none is attached, so the 3D pass is still
	// made, on top.
	if (canvas_background) {
		_draw_3d(p_viewport, p_eye, can_draw_3d);
	}
}

void VisualServerViewport::draw_viewports() {
	ARVRServer *arvr = ARVRServer::get_singleton();
	Ref<ARVRInterface> iface;
	if (arvr) {
		iface = arvr->get_primary_interface();
		arvr->process_interfaces();
	}

	if (!active_viewports.empty()) {
		IntroSorter<Viewport *, ViewportOrder> sorter;
		// Sorts the member list itself, so the order carries over to the next frame.
		sorter.sort(active_viewports.ptrw(), active_viewports.size());
	}

	for (int i = 0; i < active_viewports.size(); i++) {
		Viewport *vp = active_viewports[i];
		if (vp->update_mode == VS::VIEWPORT_UPDATE_DISABLED) {
			continue;
		}
		if (!vp->render_target.is_valid()) {
			// Reported without returning, so one broken viewport does not keep the others from
			// being drawn.
			report_error(FUNCTION_STR, VIEWPORT_FILE, __LINE__, "Condition \"!vp->render_target.is_valid()\" is true. Continuing.");
			continue;
		}

		// Being on screen is enough, as is the once or always mode. The when-visible mode needs
		// its target to have been used since the mark was last cleared.
		bool visible = vp->viewport_to_screen_rect != Rect2() || vp->update_mode == VS::VIEWPORT_UPDATE_ONCE ||
				vp->update_mode == VS::VIEWPORT_UPDATE_ALWAYS ||
				(vp->update_mode == VS::VIEWPORT_UPDATE_WHEN_VISIBLE && VSG::storage->render_target_was_used(vp->render_target));
		// Both sides must exceed 1, so a 1 by 600 viewport is skipped. This is tested before the
		// XR size is applied.
		visible = visible && vp->size.width > 1 && vp->size.height > 1;
		if (!visible) {
			continue;
		}

		// Cleared before drawing, so a use recorded from here on counts towards the next frame.
		VSG::storage->render_target_clear_used(vp->render_target);

		if (vp->use_arvr && iface.is_valid()) {
			const Size2 target_size = iface->get_render_targetsize();
			// The headset's size replaces the viewport's own in the record and stays there after
			// this frame.
			vp->size.width = int(target_size.width);
			vp->size.height = int(target_size.height);
			VSG::storage->render_target_set_size(vp->render_target, vp->size.width, vp->size.height);

			const bool stereo = iface->is_stereo();
			const ARVRInterface::Eyes eyes[2] = { stereo ? ARVRInterface::EYE_LEFT : ARVRInterface::EYE_MONO, ARVRInterface::EYE_RIGHT };
			// Mono runs once with the first entry, stereo runs left then right. Both eyes share
			// one render target, so each must be committed before the next is drawn.
			for (int e = 0; e < (stereo ? 2 : 1); e++) {
				const ARVRInterface::Eyes eye = eyes[e];
				VSG::storage->render_target_set_external_texture(vp->render_target, iface->get_external_texture_for_eye(eye), iface->get_external_depth_for_eye(eye));
				VSG::rasterizer->set_current_render_target(vp->render_target);
				draw_one_viewport(vp, eye);
				iface->commit_for_eye(eye, vp->render_target, vp->viewport_to_screen_rect);
			}
			arvr->record_commit_time();
		} else {
			// Drops an external texture that an earlier XR frame may have left on this target.
			VSG::storage->render_target_set_external_texture(vp->render_target, 0, 0);
			VSG::rasterizer->set_current_render_target(vp->render_target);
			VSG::scene_render->set_debug_draw_mode(vp->debug_draw);

			// The capture encloses this viewport's drawing alone, so the blit to the screen is not
			// counted.
			VSG::storage->render_info_begin_capture();
			draw_one_viewport(vp, ARVRInterface::EYE_MONO);
			VSG::storage->render_info_end_capture();
			for (int j = 0; j < VS::VIEWPORT_RENDER_INFO_MAX; j++) {
				// The loop index is cast to the other enum, so the entries of ViewportRenderInfo
				// must keep the same order as the first ones of RenderInfo.
				vp->render_info[j] = VSG::storage->get_captured_render_info(VS::RenderInfo(j));
			}

			// Direct drawing on a reduced backend has already put the image on the screen, so a
			// copy is needed only in the other cases.
			if (vp->viewport_to_screen_rect != Rect2() && (!vp->render_direct_to_screen || !VSG::rasterizer->is_reduced_backend())) {
				VSG::rasterizer->set_current_render_target(RID());
				VSG::rasterizer->blit_render_target_to_screen(vp->render_target, vp->viewport_to_screen_rect, vp->viewport_to_screen);
			}
		}

		// Reached only after a real draw, so a viewport skipped for its size keeps its request for
		// a later frame.
		if (vp->update_mode == VS::VIEWPORT_UPDATE_ONCE) {
			vp->update_mode = VS::VIEWPORT_UPDATE_DISABLED;
		}
		// Keeps this viewport's debug mode from leaking into the next one, above all an XR
		// viewport, whose branch sets no mode.
		VSG::scene_render->set_debug_draw_mode(VS::VIEWPORT_DEBUG_DRAW_DISABLED);
	}
}
