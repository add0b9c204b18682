/*
 * Keeps canvases, canvas items, lights, occluders and occluder polygons behind handles and carries
 * out the calls that change them. A typical setter looks up the handle, stops with an error if it
 * names nothing, and stores the value for later drawing. Links between records run both ways, a
 * handle on one side and a raw pointer on the other, so attaching, detaching and freeing must
 * update both sides. Costly results such as child order and y-sort counts are only marked stale
 * here. Lights and polygons also hold back end resources, so the globals for storage and canvas
 * rendering must be set before either is created.
 */
#include "servers/visual/visual_server_canvas.h"

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_canvas_checks.h"
#include "servers/visual/visual_server_globals.h"

// The record is allocated with new_object, so it must be destroyed with free_object after its
// handle is dropped, as free does.
RID VisualServerCanvas::canvas_create() {
	return canvas_owner.make_rid(new_object<Canvas>());
}

// Mirroring belongs to the canvas's entry for the child, not to the item, so it works only for
// items directly under the canvas; a nested item is not found and the call fails. Moving an item
// to another parent and back creates a new entry, so mirroring must then be set again.
void VisualServerCanvas::canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring) {
	Canvas *canvas = canvas_owner.getornull(p_canvas);
	CANVAS_FAIL_COND(!canvas);
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	CANVAS_FAIL_COND(!canvas_item);
	const int idx = canvas->find_item(canvas_item);
	CANVAS_FAIL_COND(idx == -1);
	canvas->children[uint32_t(idx)].mirroring = p_mirroring;
}

void VisualServerCanvas::canvas_set_modulate(RID p_canvas, const Color &p_color) {
	Canvas *canvas = canvas_owner.getornull(p_canvas);
	CANVAS_FAIL_COND(!canvas);
	canvas->modulate = p_color;
}

// The parent is stored as a handle without being looked up, so the code that uses it must allow
// for one that no longer names a canvas.
void VisualServerCanvas::canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) {
	Canvas *canvas = canvas_owner.getornull(p_canvas);
	CANVAS_FAIL_COND(!canvas);
	canvas->parent_canvas = p_parent;
	canvas->parent_scale = p_scale;
}

// Applies to the whole server, not to a single canvas.
void VisualServerCanvas::canvas_set_parent_scale_disabled(bool p_disable) {
	parent_scale_disabled = p_disable;
}

RID VisualServerCanvas::canvas_item_create() {
	return canvas_item_owner.make_rid(new_object<Item>());
}

// Marks the cached y-sort count of the item as stale with -1, then climbs for as long as the
// parent is an item that sorts its children. With A over B over C, marking C also resets B and A
// if both sort; if B does not sort, the climb stops and A keeps its count. A canvas parent ends
// the climb too, because its handle is not found among the items.
void VisualServerCanvas::_mark_ysort_dirty(Item *p_item) {
	Item *item = p_item;
	item->ysort_count = -1;
	while (true) {
		Item *parent = canvas_item_owner.getornull(item->parent);
		if (!parent || !parent->sort_children_by_y) {
			break;
		}
		item = parent;
		item->ysort_count = -1;
	}
}

// Removes the item from whichever kind of parent it has and leaves it without one. An item that
// has no parent is left as it is, so callers need not check first.
void VisualServerCanvas::_detach_from_parent(Item *p_item) {
	if (!p_item->parent.is_valid()) {
		return;
	}
	if (Canvas *canvas = canvas_owner.getornull(p_item->parent)) {
		canvas->erase_item(p_item);
	} else if (Item *parent = canvas_item_owner.getornull(p_item->parent)) {
		const int64_t idx = parent->children.find(p_item);
		if (idx != -1) {
			parent->children.remove(uint32_t(idx));
		}
		if (parent->sort_children_by_y) {
			_mark_ysort_dirty(parent);
		}
	}
	// Cleared last because the look-ups above need the handle. It is also cleared when the parent
	// could no longer be found.
	p_item->parent = RID();
}

// Moves an item under a canvas or another item, or detaches it when the new parent is a null
// handle. The check for cycles starts at the new parent itself, which also catches an item placed
// under itself. With A over B over C, placing A under C visits C, B and then A, and is refused. If
// the new parent is a canvas the walk does not run at all.
void VisualServerCanvas::canvas_item_set_parent(RID p_item, RID p_parent) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	CANVAS_FAIL_COND(!canvas_item);

	// An item under itself or under one of its descendants would make the drawing
	// recurse without end; the tree is free of cycles, so this walk ends.
	for (Item *ancestor = canvas_item_owner.getornull(p_parent); ancestor; ancestor = canvas_item_owner.getornull(ancestor->parent)) {
		if (ancestor == canvas_item) {
			report_error(FUNCTION_STR, CANVAS_FILE, __LINE__, "Condition \"ancestor == canvas_item\" is true.", "A canvas item cannot be placed under itself or one of its descendants.");
			return;
		}
	}

	// Comes after the cycle check, so a refused move leaves the tree as it was.
	_detach_from_parent(canvas_item);
	if (!p_parent.is_valid()) {
		return;
	}
	if (Canvas *canvas = canvas_owner.getornull(p_parent)) {
		Canvas::CanvasChild child;
		child.item = canvas_item;
		canvas->children.push_back(child);
		// The child was appended at the end whatever its draw index, so the children have to be
		// put in order again before they are drawn.
		canvas->child_order_dirty = true;
	} else if (Item *parent = canvas_item_owner.getornull(p_parent)) {
		parent->children.push_back(canvas_item);
		parent->child_order_dirty = true;
		if (parent->sort_children_by_y) {
			_mark_ysort_dirty(parent);
		}
	} else {
		// The handle is valid but names neither a canvas nor an item. The item has already left
		// its old parent and stays detached.
		report_error(FUNCTION_STR, CANVAS_FILE, __LINE__, "Method failed.");
		return;
	}
	// Reached only when the child has been added to a parent, so the handle and the parent's child
	// list agree.
	canvas_item->parent = p_parent;
}

// Unlike a new transform, a change of visibility can alter how many items take part in a y-sort,
// so the cached counts are dropped.
void VisualServerCanvas::canvas_item_set_visible(RID p_item, bool p_visible) {
	GET_ITEM_OR_FAIL();
	canvas_item->visible = p_visible;
	_mark_ysort_dirty(canvas_item);
}

void VisualServerCanvas::canvas_item_set_light_mask(RID p_item, int p_mask) {
	GET_ITEM_OR_FAIL();
	canvas_item->light_mask = p_mask;
}

void VisualServerCanvas::canvas_item_set_update_when_visible(RID p_item, bool p_update) {
	GET_ITEM_OR_FAIL();
	canvas_item->update_when_visible = p_update;
}

void VisualServerCanvas::canvas_item_set_transform(RID p_item, const Transform2D &p_transform) {
	GET_ITEM_OR_FAIL();
	canvas_item->transform = p_transform;
}

void VisualServerCanvas::canvas_item_set_clip(RID p_item, bool p_clip) {
	GET_ITEM_OR_FAIL();
	canvas_item->clip = p_clip;
}

void VisualServerCanvas::canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) {
	GET_ITEM_OR_FAIL();
	canvas_item->distance_field_mode = p_enabled;
}

void VisualServerCanvas::canvas_item_set_custom_rect(RID p_item, bool p_use_custom_rect, const Rect2 &p_rect) {
	GET_ITEM_OR_FAIL();
	canvas_item->use_custom_rect = p_use_custom_rect;
	canvas_item->rect = p_rect;
}

void VisualServerCanvas::canvas_item_set_modulate(RID p_item, const Color &p_color) {
	GET_ITEM_OR_FAIL();
	canvas_item->modulate = p_color;
}

void VisualServerCanvas::canvas_item_set_self_modulate(RID p_item, const Color &p_color) {
	GET_ITEM_OR_FAIL();
	canvas_item->self_modulate = p_color;
}

void VisualServerCanvas::canvas_item_set_draw_behind_parent(RID p_item, bool p_enabled) {
	GET_ITEM_OR_FAIL();
	canvas_item->draw_behind_parent = p_enabled;
}

// The item's own count is dropped whether sorting is turned on or off, followed by those of the
// sorting ancestors above it.
void VisualServerCanvas::canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) {
	GET_ITEM_OR_FAIL();
	canvas_item->sort_children_by_y = p_enabled;
	_mark_ysort_dirty(canvas_item);
}

// Both limits are allowed values. Anything outside them is refused rather than clamped, and the
// item keeps its former index.
void VisualServerCanvas::canvas_item_set_z_index(RID p_item, int p_z) {
	CANVAS_FAIL_COND(p_z < VisualServer::CANVAS_ITEM_Z_MIN || p_z > VisualServer::CANVAS_ITEM_Z_MAX);
	GET_ITEM_OR_FAIL();
	canvas_item->z_index = p_z;
}

void VisualServerCanvas::canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) {
	GET_ITEM_OR_FAIL();
	canvas_item->z_as_relative_to_parent = p_enabled;
}

// The request object exists exactly while copying is enabled. Enabling twice reuses the object and
// overwrites its rectangle, and disabling twice does nothing the second time.
void VisualServerCanvas::canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) {
	GET_ITEM_OR_FAIL();
	if (p_enabled && !canvas_item->back_buffer_copy) {
		canvas_item->back_buffer_copy = new_object<RasterizerCanvas::Item::BackBufferCopyRequest>();
	} else if (!p_enabled && canvas_item->back_buffer_copy) {
		free_object(canvas_item->back_buffer_copy);
		canvas_item->back_buffer_copy = nullptr;
	}
	if (p_enabled) {
		canvas_item->back_buffer_copy->rect = p_rect;
		// A default rectangle stands for a full copy: Rect2() sets full to true, while Rect2(0, 0,
		// 64, 64) sets it to false and copies only that area.
		canvas_item->back_buffer_copy->full = p_rect == Rect2();
	}
}

void VisualServerCanvas::canvas_item_attach_skeleton(RID p_item, RID p_skeleton) {
	GET_ITEM_OR_FAIL();
	canvas_item->skeleton = p_skeleton;
}

// Prepares the item for being drawn anew. Clipping is reset along with the commands, so a caller
// that wants it must set it again afterwards. Parent, children, transform, modulation, visibility
// and material stay as they are.
void VisualServerCanvas::canvas_item_clear(RID p_item) {
	GET_ITEM_OR_FAIL();
	canvas_item->clear_commands();
	canvas_item->clip = false;
	canvas_item->rect_dirty = true;
	canvas_item->light_masked = false;
	canvas_item->draw_clip_owner = nullptr;
	canvas_item->draw_material_owner = nullptr;
}

// Only flags the parent's child list instead of sorting it, so changing many siblings in a row
// does not sort once per call. An item without a parent just keeps the index until it gets one.
void VisualServerCanvas::canvas_item_set_draw_index(RID p_item, int p_index) {
	GET_ITEM_OR_FAIL();
	canvas_item->draw_index = p_index;
	if (Item *parent = canvas_item_owner.getornull(canvas_item->parent)) {
		parent->child_order_dirty = true;
	} else if (Canvas *canvas = canvas_owner.getornull(canvas_item->parent)) {
		canvas->child_order_dirty = true;
	}
}

void VisualServerCanvas::canvas_item_set_material(RID p_item, RID p_material) {
	GET_ITEM_OR_FAIL();
	canvas_item->material = p_material;
}

void VisualServerCanvas::canvas_item_set_use_parent_material(RID p_item, bool p_enabled) {
	GET_ITEM_OR_FAIL();
	canvas_item->use_parent_material = p_enabled;
}

// The back end's part is created first, so a light that can be found by handle already has it.
// _release_light and free_all give it back.
RID VisualServerCanvas::canvas_light_create() {
	RasterizerCanvas::Light *clight = new_object<RasterizerCanvas::Light>();
	clight->backend_light = VSG::canvas_render->create_light_data();
	return canvas_light_owner.make_rid(clight);
}

// Declares the local clight and leaves the calling function when the handle names no light. It
// therefore has to stand before any use of clight, in a function whose parameter is called
// p_light. The last line has no semicolon because the caller writes it.
#define GET_LIGHT_OR_FAIL()                                                  \
	RasterizerCanvas::Light *clight = canvas_light_owner.getornull(p_light); \
	CANVAS_FAIL_COND(!clight)

// Moves the light from its old canvas to the new one, keeping its canvas handle and the canvas's
// set of lights in step; the release functions rely on that to unlink. A null or unknown canvas is
// no error here and simply leaves the light detached.
void VisualServerCanvas::canvas_light_attach_to_canvas(RID p_light, RID p_canvas) {
	GET_LIGHT_OR_FAIL();
	if (Canvas *old = canvas_owner.getornull(clight->canvas)) {
		old->attached_lights.erase(clight);
	}
	Canvas *canvas = canvas_owner.getornull(p_canvas);
	if (canvas) {
		clight->canvas = p_canvas;
		canvas->attached_lights.insert(clight);
	} else {
		clight->canvas = RID();
	}
}

void VisualServerCanvas::canvas_light_set_enabled(RID p_light, bool p_enabled) {
	GET_LIGHT_OR_FAIL();
	clight->enabled = p_enabled;
}

void VisualServerCanvas::canvas_light_set_scale(RID p_light, float p_scale) {
	GET_LIGHT_OR_FAIL();
	clight->scale = p_scale;
}

void VisualServerCanvas::canvas_light_set_transform(RID p_light, const Transform2D &p_transform) {
	GET_LIGHT_OR_FAIL();
	clight->transform = p_transform;
}

void VisualServerCanvas::canvas_light_set_texture(RID p_light, RID p_texture) {
	GET_LIGHT_OR_FAIL();
	clight->texture = p_texture;
}

void VisualServerCanvas::canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) {
	GET_LIGHT_OR_FAIL();
	clight->texture_offset = p_offset;
}

void VisualServerCanvas::canvas_light_set_color(RID p_light, const Color &p_color) {
	GET_LIGHT_OR_FAIL();
	clight->color = p_color;
}

void VisualServerCanvas::canvas_light_set_height(RID p_light, float p_height) {
	GET_LIGHT_OR_FAIL();
	clight->height = p_height;
}

void VisualServerCanvas::canvas_light_set_energy(RID p_light, float p_energy) {
	GET_LIGHT_OR_FAIL();
	clight->energy = p_energy;
}

void VisualServerCanvas::canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) {
	GET_LIGHT_OR_FAIL();
	clight->z_min = p_min_z;
	clight->z_max = p_max_z;
}

void VisualServerCanvas::canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) {
	GET_LIGHT_OR_FAIL();
	clight->layer_min = p_min_layer;
	clight->layer_max = p_max_layer;
}

void VisualServerCanvas::canvas_light_set_item_cull_mask(RID p_light, int p_mask) {
	GET_LIGHT_OR_FAIL();
	clight->item_cull_mask = p_mask;
}

void VisualServerCanvas::canvas_light_set_item_shadow_cull_mask(RID p_light, int p_mask) {
	GET_LIGHT_OR_FAIL();
	clight->item_shadow_cull_mask = p_mask;
}

void VisualServerCanvas::canvas_light_set_mode(RID p_light, VS::CanvasLightMode p_mode) {
	GET_LIGHT_OR_FAIL();
	clight->mode = p_mode;
}

// Whether the buffer handle is valid is itself the on/off state. Comparing it with the request
// first makes a repeated call do nothing; without that, enabling twice would overwrite the handle
// and lose the first buffer.
void VisualServerCanvas::canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) {
	GET_LIGHT_OR_FAIL();
	if (clight->shadow_buffer.is_valid() == p_enabled) {
		return;
	}
	if (p_enabled) {
		clight->shadow_buffer = VSG::storage->canvas_light_shadow_buffer_create(clight->shadow_buffer_size);
	} else {
		VSG::storage->free(clight->shadow_buffer);
		// Resetting the handle records that shadows are off and keeps _release_light from freeing
		// the same buffer again.
		clight->shadow_buffer = RID();
	}
}

// Rounds the size up to a power of two, so 1000 becomes 1024. A later request for 900 also gives
// 1024 and returns early, keeping the current buffer. The limits are powers of two themselves, so
// rounding cannot leave the range 32 to 16384.
void VisualServerCanvas::canvas_light_set_shadow_buffer_size(RID p_light, int p_size) {
	CANVAS_FAIL_COND(p_size < 32 || p_size > 16384);
	GET_LIGHT_OR_FAIL();
	const int size = int(next_power_of_2(uint32_t(p_size)));
	if (size == clight->shadow_buffer_size) {
		return;
	}
	clight->shadow_buffer_size = size;
	// An existing buffer is replaced because its size is given when it is created. With shadows
	// off there is nothing to replace, and the stored size is used at the next enabling.
	if (clight->shadow_buffer.is_valid()) {
		VSG::storage->free(clight->shadow_buffer);
		clight->shadow_buffer = VSG::storage->canvas_light_shadow_buffer_create(size);
	}
}

void VisualServerCanvas::canvas_light_set_shadow_gradient_length(RID p_light, float p_length) {
	CANVAS_FAIL_COND(p_length < 0);
	GET_LIGHT_OR_FAIL();
	clight->shadow_gradient_length = p_length;
}

void VisualServerCanvas::canvas_light_set_shadow_filter(RID p_light, VS::CanvasLightShadowFilter p_filter) {
	GET_LIGHT_OR_FAIL();
	clight->shadow_filter = p_filter;
}

void VisualServerCanvas::canvas_light_set_shadow_color(RID p_light, const Color &p_color) {
	GET_LIGHT_OR_FAIL();
	clight->shadow_color = p_color;
}

void VisualServerCanvas::canvas_light_set_shadow_smooth(RID p_light, float p_smooth) {
	GET_LIGHT_OR_FAIL();
	clight->shadow_smooth = p_smooth;
}

RID VisualServerCanvas::canvas_light_occluder_create() {
	return occluder_owner.make_rid(new_object<RasterizerCanvas::LightOccluderInstance>());
}

// Works like GET_LIGHT_OR_FAIL, for functions whose parameter is called p_occluder.
#define GET_OCCLUDER_OR_FAIL()                                                                \
	RasterizerCanvas::LightOccluderInstance *occluder = occluder_owner.getornull(p_occluder); \
	CANVAS_FAIL_COND(!occluder)

// Follows the same steps as canvas_light_attach_to_canvas, including the silent detach when the
// canvas is not found.
void VisualServerCanvas::canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) {
	GET_OCCLUDER_OR_FAIL();
	if (Canvas *old = canvas_owner.getornull(occluder->canvas)) {
		old->attached_occluders.erase(occluder);
	}
	Canvas *canvas = canvas_owner.getornull(p_canvas);
	if (canvas) {
		occluder->canvas = p_canvas;
		canvas->attached_occluders.insert(occluder);
	} else {
		occluder->canvas = RID();
	}
}

void VisualServerCanvas::canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) {
	GET_OCCLUDER_OR_FAIL();
	occluder->enabled = p_enabled;
}

// Leaves the old polygon's set of owners first, so that later changes to that polygon no longer
// reach this occluder.
void VisualServerCanvas::canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) {
	GET_OCCLUDER_OR_FAIL();
	if (LightOccluderPolygon *old = occluder_polygon_owner.getornull(occluder->polygon)) {
		old->owners.erase(occluder);
	}
	occluder->polygon = p_polygon;
	// Reset before the look-up so that an unknown polygon does not leave the old polygon's buffer
	// in use.
	occluder->occluder_buffer = RID();
	// A handle that names no polygon is kept as given but shares nothing.
	if (LightOccluderPolygon *polygon = occluder_polygon_owner.getornull(p_polygon)) {
		// Membership in this set is what brings later shape and cull mode changes to the occluder.
		// The copies below only cover the state at this moment.
		polygon->owners.insert(occluder);
		occluder->occluder_buffer = polygon->occluder_buffer;
		occluder->bounds = polygon->bounds;
		occluder->cull_mode = polygon->cull_mode;
	}
}

void VisualServerCanvas::canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_transform) {
	GET_OCCLUDER_OR_FAIL();
	occluder->transform = p_transform;
}

void VisualServerCanvas::canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) {
	GET_OCCLUDER_OR_FAIL();
	occluder->light_mask = p_mask;
}

// The buffer is created once and keeps its handle for the polygon's lifetime. New shapes are
// written into it, so the handles copied into occluders stay valid.
RID VisualServerCanvas::canvas_occluder_polygon_create() {
	LightOccluderPolygon *occluder_poly = new_object<LightOccluderPolygon>();
	occluder_poly->occluder_buffer = VSG::storage->canvas_light_occluder_create();
	return occluder_polygon_owner.make_rid(occluder_poly);
}

// Turns an outline into separate segments, two points for each. A closed triangle A, B, C gives
// three segments, stored as A B, B C, C A; left open it gives only A B, B C.
void VisualServerCanvas::canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const PoolVector2Array &p_shape, bool p_closed) {
	const int n = p_shape.size();
	// Too few points for an outline, so they are passed on unchanged. Two points already form one
	// segment, none clears the shape, and a single point is refused there as an odd count.
	if (n < 3) {
		canvas_occluder_polygon_set_shape_as_lines(p_occluder_polygon, p_shape);
		return;
	}
	PoolVector2Array lines;
	const int segments = p_closed ? n : n - 1;
	lines.resize(segments * 2);
	{
		// The accessors live in their own block so that they are released before lines is passed
		// on.
		PoolVector2Array::Write w = lines.write();
		PoolVector2Array::Read r = p_shape.read();
		for (int i = 0; i < segments; i++) {
			w[i * 2 + 0] = r[i];
			// The remainder matters only for the last segment of a closed shape: with n = 3 and i
			// = 2 it gives index 0 and joins the end to the start.
			w[i * 2 + 1] = r[(i + 1) % n];
		}
	}
	canvas_occluder_polygon_set_shape_as_lines(p_occluder_polygon, lines);
}

// Expects points in pairs, each pair a segment, and refuses an odd count before anything is
// changed. An empty array is accepted and leaves empty bounds.
void VisualServerCanvas::canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const PoolVector2Array &p_shape) {
	LightOccluderPolygon *occluder_poly = occluder_polygon_owner.getornull(p_occluder_polygon);
	CANVAS_FAIL_COND(!occluder_poly);
	CANVAS_FAIL_COND(p_shape.size() & 1);

	const int n = p_shape.size();
	occluder_poly->bounds = Rect2();
	{
		PoolVector2Array::Read r = p_shape.read();
		for (int i = 0; i < n; i++) {
			if (i == 0) {
				// The first point places the rectangle. Expanding from the default one would
				// always take in the origin: for (10, 10) and (20, 15) the bounds would start at
				// (0, 0) with size (20, 15) instead of at (10, 10) with size (10, 5).
				occluder_poly->bounds.position = r[i];
			} else {
				occluder_poly->bounds.expand_to(r[i]);
			}
		}
	}
	VSG::storage->canvas_light_occluder_set_polylines(occluder_poly->occluder_buffer, p_shape);
	// Occluders keep their own copy of the bounds, so each one must be updated. Their buffer
	// handle is unchanged and needs no update.
	for (Set<RasterizerCanvas::LightOccluderInstance *>::Element *E = occluder_poly->owners.front(); E; E = E->next()) {
		E->get()->bounds = occluder_poly->bounds;
	}
}

void VisualServerCanvas::canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, VS::CanvasOccluderPolygonCullMode p_mode) {
	LightOccluderPolygon *occluder_poly = occluder_polygon_owner.getornull(p_occluder_polygon);
	CANVAS_FAIL_COND(!occluder_poly);
	occluder_poly->cull_mode = p_mode;
	// Reaches the occluders already using the polygon; those assigned later copy the stored mode
	// in canvas_light_occluder_set_polygon.
	for (Set<RasterizerCanvas::LightOccluderInstance *>::Element *E = occluder_poly->owners.front(); E; E = E->next()) {
		E->get()->cull_mode = p_mode;
	}
}

// Only unlinks. Items, lights and occluders live on without a canvas and can be attached
// elsewhere. The lists are emptied as well, because free may keep the canvas afterwards and it
// must not hold pointers to records that could be freed later.
void VisualServerCanvas::_release_canvas(Canvas *p_canvas) {
	for (uint32_t i = 0; i < p_canvas->children.size(); i++) {
		p_canvas->children[i].item->parent = RID();
	}
	for (Set<RasterizerCanvas::Light *>::Element *E = p_canvas->attached_lights.front(); E; E = E->next()) {
		E->get()->canvas = RID();
	}
	for (Set<RasterizerCanvas::LightOccluderInstance *>::Element *E = p_canvas->attached_occluders.front(); E; E = E->next()) {
		E->get()->canvas = RID();
	}
	p_canvas->children.clear();
	p_canvas->attached_lights.clear();
	p_canvas->attached_occluders.clear();
}

// Children are not destroyed with their parent; they become items without a parent, each keeping
// its own subtree.
void VisualServerCanvas::_release_item(Item *p_item) {
	_detach_from_parent(p_item);
	for (uint32_t i = 0; i < p_item->children.size(); i++) {
		p_item->children[i]->parent = RID();
	}
	p_item->children.clear();
}

// Leaves the canvas's set, which holds a raw pointer to the light, and returns the back end
// resources. The caller destroys the record itself.
void VisualServerCanvas::_release_light(RasterizerCanvas::Light *p_light) {
	if (Canvas *canvas = canvas_owner.getornull(p_light->canvas)) {
		canvas->attached_lights.erase(p_light);
	}
	if (p_light->shadow_buffer.is_valid()) {
		VSG::storage->free(p_light->shadow_buffer);
	}
	VSG::canvas_render->free_light_data(p_light->backend_light);
}

// Both sets hold raw pointers to the occluder, so it must leave them before it is destroyed. The
// buffer belongs to the polygon and is not freed here.
void VisualServerCanvas::_release_occluder(RasterizerCanvas::LightOccluderInstance *p_occluder) {
	if (LightOccluderPolygon *polygon = occluder_polygon_owner.getornull(p_occluder->polygon)) {
		polygon->owners.erase(p_occluder);
	}
	if (Canvas *canvas = canvas_owner.getornull(p_occluder->canvas)) {
		canvas->attached_occluders.erase(p_occluder);
	}
}

void VisualServerCanvas::_release_occluder_polygon(LightOccluderPolygon *p_polygon) {
	VSG::storage->free(p_polygon->occluder_buffer);
	// Takes the first element afresh on each pass, because erasing an owner removes the element
	// that was just read. The loop ends when the set is empty.
	while (p_polygon->owners.front()) {
		RasterizerCanvas::LightOccluderInstance *owner = p_polygon->owners.front()->get();
		owner->polygon = RID();
		p_polygon->owners.erase(owner);
	}
}

// Tries each kind of record in turn and returns false when the handle belongs to none of them. The
// order within each branch matters: links are undone first, then the handle is dropped so that no
// look-up can return the record, and only then is the memory freed.
bool VisualServerCanvas::free(RID p_rid) {
	if (!p_rid.is_valid()) {
		return false;
	}
	if (Canvas *canvas = canvas_owner.getornull(p_rid)) {
		// Detach from every viewport that can still be found. A viewport that is gone,
		// or that lost its entry for this canvas, means the bookkeeping is broken: the
		// canvas is detached from everything else but kept, and the failure is reported.
		bool intact = true;
		while (canvas->attached_viewports.front()) {
			const RID vp_rid = canvas->attached_viewports.front()->get();
			// Erased before the checks, so that the loop still moves on to the next viewport when
			// one of them continues.
			canvas->attached_viewports.erase(vp_rid);
			VisualServerViewport::Viewport *vp = VSG::viewport->viewport_owner.getornull(vp_rid);
			if (!vp) {
				report_error(FUNCTION_STR, CANVAS_FILE, __LINE__, "Condition \"!vp\" is true. Continuing.");
				intact = false;
				continue;
			}
			if (!vp->canvas_map.has(p_rid)) {
				report_error(FUNCTION_STR, CANVAS_FILE, __LINE__, "Condition \"!E\" is true. Continuing.");
				intact = false;
				continue;
			}
			vp->canvas_map.erase(p_rid);
		}
		_release_canvas(canvas);
		if (!intact) {
			return false;
		}
		canvas_owner.free(p_rid);
		free_object(canvas);
		return true;
	}
	if (Item *canvas_item = canvas_item_owner.getornull(p_rid)) {
		_release_item(canvas_item);
		canvas_item_owner.free(p_rid);
		free_object(canvas_item);
		return true;
	}
	if (RasterizerCanvas::Light *clight = canvas_light_owner.getornull(p_rid)) {
		_release_light(clight);
		canvas_light_owner.free(p_rid);
		free_object(clight);
		return true;
	}
	if (RasterizerCanvas::LightOccluderInstance *occluder = occluder_owner.getornull(p_rid)) {
		_release_occluder(occluder);
		occluder_owner.free(p_rid);
		free_object(occluder);
		return true;
	}
	if (LightOccluderPolygon *occluder_poly = occluder_polygon_owner.getornull(p_rid)) {
		_release_occluder_polygon(occluder_poly);
		occluder_polygon_owner.free(p_rid);
		free_object(occluder_poly);
		return true;
	}
	return false;
}

void VisualServerCanvas::free_all() {
	// Everything goes, so no record needs unlinking from another; only what the back
	// ends hold for the records is handed back (the raster layer calls this while its
	// back end is alive, so by the server's own destruction nothing is left).
	canvas_owner.free_all([](Canvas *p_canvas) { free_object(p_canvas); });
	canvas_item_owner.free_all([](Item *p_item) { free_object(p_item); });
	// Lights and occluder polygons are the two kinds with back end resources, so their callbacks
	// do more than free the record.
	canvas_light_owner.free_all([](RasterizerCanvas::Light *p_light) {
		if (p_light->shadow_buffer.is_valid()) {
			VSG::storage->free(p_light->shadow_buffer);
		}
		VSG::canvas_render->free_light_data(p_light->backend_light);
		free_object(p_light);
	});
	// The buffer handles in these records are copies; the polygons free the buffers themselves
	// below.
	occluder_owner.free_all([](RasterizerCanvas::LightOccluderInstance *p_occluder) { free_object(p_occluder); });
	occluder_polygon_owner.free_all([](LightOccluderPolygon *p_polygon) {
		VSG::storage->free(p_polygon->occluder_buffer);
		free_object(p_polygon);
	});
}

// Allocates one head and one tail slot for each z level, once for the server's lifetime. Keeping
// the tail allows an item to be appended to its level without walking the list.
VisualServerCanvas::VisualServerCanvas() {
	z_list_heads = new_array<Item *>(Z_RANGE);
	z_list_tails = new_array<Item *>(Z_RANGE);
}

VisualServerCanvas::~VisualServerCanvas() {
	// If free_all has already run, the owners are empty and this call does nothing, so the back
	// end is not needed any more at this point.
	free_all();
	free_array(z_list_heads);
	free_array(z_list_tails);
}
