/*
 * Ties a node to its counterpart in the visual server. Entering the tree links the item into its
 * parent's list of canvas children and attaches the server item under the parent's, or straight to
 * a canvas for a top-level item or one without a canvas-item parent; leaving undoes both. A redraw
 * request sets a flag and pushes one deferred call, which later clears the server item and runs
 * the draw handlers if the item is visible. Global transforms are computed on read and cached. A
 * change marks the caches below as stale, and both the marking and the reading depend on a stale
 * item having no valid cache below it, except past a top-level item.
 */
#include "scene/2d/canvas_item.h"

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/script_language.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/mesh.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/style_box.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// _update_callback() sets this around the draw handlers and puts the previous value back
// afterwards, so nested redraws unwind correctly.
CanvasItem *CanvasItem::item_being_drawn = nullptr;

namespace {

// Composes the viewport's stretch and global canvas transforms, what it applies last.
Transform2D viewport_final_transform(const Viewport *p_viewport) {
	// The right-hand transform acts first. With a global canvas shift of (10, 0) and a stretch of
	// 2, the point (5, 0) becomes (15, 0) and then (30, 0).
	return p_viewport->get_stretch_transform() * p_viewport->get_global_canvas_transform();
}

} // namespace

CanvasItem::CanvasItem() {
	// Without a visual server (tools and tests that need none) the item has no server
	// item, and every call to it is skipped.
	if (VisualServer *server = VisualServer::get_singleton()) {
		canvas_item = server->canvas_item_create();
	}
}

CanvasItem::~CanvasItem() {
	if (VisualServer *server = VisualServer::get_singleton()) {
		// Done under the same condition as the creation in the constructor: without a server there
		// is no server item to free.
		server->free(canvas_item);
	}
	// Children still listed point back at this item.
	for (CanvasItem *c = first_child_item; c;) {
		// The next link is read before it is cleared, or the walk would end at the first child.
		CanvasItem *next = c->next_sibling_item;
		// With listed_in null, the child's own NOTIFICATION_EXIT_TREE skips the unlinking, which
		// would otherwise write into this destroyed item.
		c->listed_in = nullptr;
		c->prev_sibling_item = nullptr;
		c->next_sibling_item = nullptr;
		c = next;
	}
	// The tree's list of transform changes must not keep an entry that lives inside a destroyed
	// item.
	transform_change_entry.remove_from_list();
}

// ---- Tree and canvas ----

CanvasItem *CanvasItem::_parent_as_item() const {
	// Uses the cast stored by NOTIFICATION_PARENTED as long as it was made for the current parent.
	// When the two disagree, as they can while a parent change is under way, the cast is made
	// afresh. Unlike get_parent_canvas_item(), this ignores toplevel.
	Node *parent = get_parent();
	if (parent == parented_to) {
		return parent_item;
	}
	return Object::cast_to<CanvasItem>(parent);
}

// A top-level item answers null even when its parent node is a canvas item, because neither its
// placement nor its transform is based on that parent.
CanvasItem *CanvasItem::get_parent_canvas_item() const {
	return toplevel ? nullptr : _parent_as_item();
}

void CanvasItem::_reset_root_draw_counter() const {
	if (canvas_layer) {
		canvas_layer->reset_root_draw_counter();
	} else if (Viewport *viewport = get_viewport()) {
		viewport->reset_root_draw_counter();
	}
}

// Asks the layer first and then the viewport, in the same order as _reset_root_draw_counter(). The
// two must agree, or a reset would restart one counter while the indices came from another.
int CanvasItem::_take_root_draw_index() const {
	if (canvas_layer) {
		return canvas_layer->take_root_draw_index();
	}
	if (Viewport *viewport = get_viewport()) {
		return viewport->take_root_draw_index();
	}
	// Tells _toplevel_raise_self() to leave the draw index as it is.
	return -1;
}

// Renumbers the whole group, not just this item: indices come from one running counter, so an item
// raised alone would land behind the last index given out instead of at its place among the
// others. Needs the item to be inside the tree with root_canvas_group set.
void CanvasItem::_queue_raise() {
	get_tree()->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, root_canvas_group, "_toplevel_raise_self");
}

// Attaches the server item and requests a redraw. The child case copies the parent's canvas_layer,
// so the parent must have entered its canvas first. The root case finds the layer or world itself
// and joins the group that shares one draw order.
void CanvasItem::enter_canvas() {
	CanvasItem *parent = Object::cast_to<CanvasItem>(get_parent());
	VisualServer *vs = VisualServer::get_singleton();
	if (parent && !toplevel) {
		canvas_layer = parent->canvas_layer;
		if (vs) {
			vs->canvas_item_set_parent(canvas_item, parent->canvas_item);
			// Under a parent item the draw order is the node's index among its siblings; the
			// running counter serves the root case.
			vs->canvas_item_set_draw_index(canvas_item, get_index());
		}
	} else {
		RID canvas;
		canvas_layer = nullptr;
		// The nearest layer or viewport above decides. With an item in a viewport that itself sits
		// under a canvas layer, the walk stops at the viewport and canvas_layer stays null; with
		// the layer between viewport and item, the layer's canvas is used.
		for (Node *n = this; n; n = n->get_parent()) {
			if (CanvasLayer *layer = Object::cast_to<CanvasLayer>(n)) {
				canvas_layer = layer;
				canvas = layer->get_canvas();
				break;
			}
			// A node without a parent ends the walk too. If no world is found, canvas stays an
			// empty RID and the server item gets that as its parent.
			if (Object::cast_to<Viewport>(n) || !n->get_parent()) {
				Viewport *viewport = get_viewport();
				Ref<World2D> world = viewport ? viewport->find_world_2d() : Ref<World2D>();
				if (world.is_valid()) {
					canvas = world->get_canvas();
				}
				break;
			}
		}
		if (vs) {
			vs->canvas_item_set_parent(canvas_item, canvas);
		}
		// The name is built from the canvas id, so root items of one canvas share a group: id 12
		// gives "root_canvas12". A non-empty name also marks this item as a root item, which
		// exit_canvas() and NOTIFICATION_MOVED_IN_PARENT test.
		root_canvas_group = String("root_canvas") + String::from_int64(int64_t(canvas.get_id()));
		add_to_group(root_canvas_group);
		// The counter restarts before the group is asked to renumber, so that the new round of
		// indices does not continue from the previous one.
		_reset_root_draw_counter();
		_queue_raise();
	}
	// update() returns early while this flag is set, so a flag left from an earlier request would
	// suppress the redraw needed on the new canvas.
	update_pending = false;
	update();
	// Sent last, so that handlers find the layer, the group and the server parent already in
	// place.
	notification(NOTIFICATION_ENTER_CANVAS);
}

// Reverses enter_canvas(). The notification goes out first, while canvas_layer and the group still
// describe the canvas being left.
void CanvasItem::exit_canvas() {
	notification(NOTIFICATION_EXIT_CANVAS, true);
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_parent(canvas_item, RID());
	}
	canvas_layer = nullptr;
	if (!root_canvas_group.empty()) {
		// Leave the old canvas's group, so that renumbering it no longer reaches this item.
		remove_from_group(root_canvas_group);
	}
	root_canvas_group = String();
}

// Reached by name through the group call of _queue_raise(). The item may be outside the tree when
// the call arrives, and then it takes no index, leaving the counter untouched.
void CanvasItem::_toplevel_raise_self() {
	if (!is_inside_tree()) {
		return;
	}
	const int index = _take_root_draw_index();
	if (index < 0) {
		return;
	}
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_draw_index(canvas_item, index);
	}
}

// An item has a single entry, so repeated requests before the list is served add it once. The item
// must be inside the tree, as the list belongs to it.
void CanvasItem::_queue_transform_change() {
	if (!transform_change_entry.in_list()) {
		get_tree()->get_transform_change_list().add(&transform_change_entry);
	}
}

void CanvasItem::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PARENTED:
		case NOTIFICATION_UNPARENTED: {
			// Stored together with the cast below, so that _parent_as_item() can tell whether the
			// stored cast still matches the current parent.
			parented_to = p_what == NOTIFICATION_PARENTED ? get_parent() : nullptr;
			parent_item = Object::cast_to<CanvasItem>(parented_to);
			// A cache read under the old parent chain is wrong under the new one. Inside the
			// tree, entering and leaving it mark the cache already.
			if (!is_inside_tree()) {
				_mark_stale_outside_tree();
			}
		} break;
		case NOTIFICATION_ENTER_TREE: {
			// Makes the first visible redraw after entering send NOTIFICATION_VISIBILITY_CHANGED,
			// since entering the tree does not send it.
			first_draw_pending = true;
			// A cache filled from the parent chain before entering belongs to another place.
			global_transform_dirty = true;
			// Appends the item to the end of the parent's list, so the list follows the order of
			// entering and not the sibling order. It is linked before enter_canvas(), so a change
			// of the parent's transform made by an enter-canvas handler finds this item on the
			// list.
			if (CanvasItem *parent = Object::cast_to<CanvasItem>(get_parent())) {
				listed_in = parent;
				prev_sibling_item = parent->last_child_item;
				next_sibling_item = nullptr;
				(prev_sibling_item ? prev_sibling_item->next_sibling_item : parent->first_child_item) = this;
				parent->last_child_item = this;
			}
			enter_canvas();
			// Entering queues the item whether or not notify_transform is set; that flag filters
			// the later changes in invalidate_global_transform().
			if (!transform_notify_blocked) {
				_queue_transform_change();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The entry leaves the list while the item still belongs to the tree that owns the
			// list.
			transform_change_entry.remove_from_list();
			exit_canvas();
			// Null when the parent is no canvas item or has been destroyed already. Otherwise the
			// neighbours are joined: taking the middle of three items links the first and third to
			// each other, and taking the only item leaves both ends of the parent's list null.
			if (listed_in) {
				(prev_sibling_item ? prev_sibling_item->next_sibling_item : listed_in->first_child_item) = next_sibling_item;
				(next_sibling_item ? next_sibling_item->prev_sibling_item : listed_in->last_child_item) = prev_sibling_item;
				prev_sibling_item = nullptr;
				next_sibling_item = nullptr;
				listed_in = nullptr;
			}
			global_transform_dirty = true;
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			if (!is_inside_tree()) {
				break;
			}
			// A root item's index comes from the shared counter, so the group is renumbered. An
			// item under a parent item just takes its new sibling index.
			if (!root_canvas_group.empty()) {
				_queue_raise();
			} else {
				CanvasItem *p = get_parent_canvas_item();
				// An item inside the tree with no group was attached under a parent item by
				// enter_canvas(), so a missing one means the two have got out of step.
				ERR_FAIL_COND(!p);
				if (VisualServer *server = VisualServer::get_singleton()) {
					server->canvas_item_set_draw_index(canvas_item, get_index());
				}
			}
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			// Sent to every shown item of a subtree at each show and hide.
			emit_signal(SceneStringNames::get_singleton()->visibility_changed);
		} break;
	}
}

// ---- Visibility ----

void CanvasItem::show() {
	// Showing a shown item does nothing, so no second notification or redraw follows.
	if (visible) {
		return;
	}
	visible = true;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_visible(canvas_item, true);
	}
	// Outside the tree just the flag and the server item change. Handlers hear of it on the first
	// visible redraw after entering, through first_draw_pending.
	if (is_inside_tree()) {
		propagate_visibility_change(true);
	}
}

void CanvasItem::hide() {
	if (!visible) {
		return;
	}
	visible = false;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_visible(canvas_item, false);
	}
	if (is_inside_tree()) {
		propagate_visibility_change(false);
	}
}

void CanvasItem::set_visible(bool p_visible) {
	if (p_visible) {
		show();
	} else {
		hide();
	}
}

// Tells this item and then its children, depth first. A child whose own flag is off is skipped
// with its whole subtree, since the change above does not alter what it shows. Showing also
// requests a redraw, because _update_callback() leaves a hidden item's server item empty.
void CanvasItem::propagate_visibility_change(bool p_shown) {
	// Kept in a local because a handler may free this item, after which no member may be read.
	const ObjectID self = get_instance_id();
	if (p_shown) {
		// This notification takes the place of the pending first one; left set, the next redraw
		// would send it again.
		first_draw_pending = false;
		notification(NOTIFICATION_VISIBILITY_CHANGED);
		if (!Object::is_instance_alive(self)) {
			return;
		}
		update();
	} else {
		notification(NOTIFICATION_VISIBILITY_CHANGED);
		if (!Object::is_instance_alive(self)) {
			return;
		}
		emit_signal(SceneStringNames::get_singleton()->hide);
	}
	for (int i = 0; i < get_child_count(); i++) {
		CanvasItem *child = Object::cast_to<CanvasItem>(get_child(i));
		if (child && child->visible) {
			child->propagate_visibility_change(p_shown);
		}
	}
}

// Climbs until a hidden item, a top-level item or a parent that is no canvas item. The item's own
// flag is tested before toplevel, so a visible top-level item under a hidden parent counts as
// visible, while a hidden one does not. Outside the tree the answer is false.
bool CanvasItem::is_visible_in_tree() const {
	if (!is_inside_tree()) {
		return false;
	}
	for (const CanvasItem *item = this; item; item = item->_parent_as_item()) {
		if (!item->visible) {
			return false;
		}
		if (item->toplevel) {
			return true;
		}
	}
	return true;
}

// ---- Redraw ----

void CanvasItem::update() {
	// Merges requests: three calls before the queue is flushed push one redraw.
	if (!is_inside_tree() || update_pending) {
		return;
	}
	MessageQueue *queue = MessageQueue::get_singleton();
	if (!queue) {
		// Trees made without a message queue (tools, some tests) have no deferred redraw.
		return;
	}
	update_pending = true;
	// The target is given by instance id, so the queue holds no pointer to the item while the call
	// waits.
	queue->push_call(get_instance_id(), get_tree_if_any()->get_canvas_item_update_name(), nullptr, 0);
}

// Runs the deferred redraw: the old drawing is cleared, the handlers draw anew, and the pending
// flag is dropped at the end.
void CanvasItem::_update_callback() {
	if (!is_inside_tree()) {
		// Without this the flag would stay set for a request that can no longer be served.
		update_pending = false;
		return;
	}
	if (VisualServer *server = VisualServer::get_singleton()) {
		// Cleared even when the item is not visible. It then stays empty until
		// propagate_visibility_change() requests the next redraw.
		server->canvas_item_clear(canvas_item);
	}
	if (is_visible_in_tree()) {
		// Whether a handler freed this item: only when something was freed on this thread
		// since the redraw began is the registry asked.
		const ObjectID self = get_instance_id();
		const uint64_t destroyed = Object::destroyed_on_thread();
		const auto freed = [self, destroyed]() {
			return unlikely(Object::destroyed_on_thread() != destroyed) && !Object::is_instance_alive(self);
		};
		if (first_draw_pending) {
			first_draw_pending = false;
			notification(NOTIFICATION_VISIBILITY_CHANGED);
			if (freed()) {
				return;
			}
		}
		// A redraw forced from inside another one hands the slot back to the outer item.
		CanvasItem *outer = item_being_drawn;
		// Saved for the case where the inner redraw is of the same item: its end must not make
		// is_drawing() false for the outer one still running.
		const bool outer_drawing = drawing;
		drawing = true;
		item_being_drawn = this;
		// Draw handlers run in a fixed order: this notification, the draw signal, then the
		// script's _draw. The slot and the drawing flag must be set before the first of them.
		notification(NOTIFICATION_DRAW);
		if (freed()) {
			// Just the static slot is put back here; drawing and update_pending are members of the
			// item that is gone.
			item_being_drawn = outer;
			return;
		}
		const SceneStringNames *sn = SceneStringNames::get_singleton();
		emit_signal(sn->draw);
		if (get_script_instance()) {
			get_script_instance()->call_all_levels_reversed(sn->_draw, nullptr, 0);
		}
		if (freed()) {
			item_being_drawn = outer;
			return;
		}
		item_being_drawn = outer;
		drawing = outer_drawing;
	}
	// Dropped after the handlers, so an update() called from within a draw handler finds the flag
	// still set and queues nothing. Dropping it earlier would let such a handler request a redraw
	// from each redraw.
	update_pending = false;
}

void CanvasItem::notify_item_rect_changed(bool p_size_changed) {
	// With false the signal still goes out but no redraw is requested.
	if (p_size_changed) {
		update();
	}
	emit_signal(SceneStringNames::get_singleton()->item_rect_changed);
}

// ---- Top level ----

void CanvasItem::set_as_toplevel(bool p_toplevel) {
	if (toplevel == p_toplevel) {
		return;
	}
	note_shape_change();
	if (!is_inside_tree()) {
		toplevel = p_toplevel;
		// Caches read under the old base, here and below, would outlive the switch.
		_mark_stale_outside_tree();
		return;
	}
	// The canvas is left before the flag changes and entered after it, because enter_canvas()
	// picks its case by toplevel. Switching on moves the item from its parent to the canvas root
	// and into the group; switching off takes it back.
	exit_canvas();
	toplevel = p_toplevel;
	enter_canvas();
	// The global transform now has another base. The propagation starts only from a valid
	// cache, so the cache must not be marked before it.
	propagate_transform_change();
}

// ---- Transform changes ----

void CanvasItem::invalidate_global_transform(CanvasItem *p_item) {
	// Called for an item inside the tree only; the items listed under one are inside it
	// too (they join the list on entering and leave it on exiting), so the walk need not
	// ask each.
	p_item->global_transform_dirty = true;
	// The cache is marked in any case; these flags decide just whether the item is queued to be
	// told.
	if (p_item->notify_transform && !p_item->transform_notify_blocked) {
		if (!p_item->transform_change_entry.in_list()) {
			get_tree()->get_transform_change_list().add(&p_item->transform_change_entry);
		}
	}
	// A top-level child does not build on this transform, and below a stale child the caches are
	// stale already, so both are passed over. This keeps repeated moves cheap: the first marks a
	// parent, child and grandchild, and a second before any read walks nothing.
	for (CanvasItem *c = p_item->first_child_item; c; c = c->next_sibling_item) {
		if (!c->toplevel && !c->global_transform_dirty) {
			invalidate_global_transform(c);
		}
	}
}

void CanvasItem::_mark_stale_outside_tree() {
	// Without the tree's child lists, walk the node children: a cache a global getter
	// filled from the parent chain must not outlive a change of that chain. A stale item
	// has stale items below it only (a read fills its parents' caches first), so the walk
	// stops there, and freeing a deep chain does not walk it once per level.
	if (global_transform_dirty) {
		return;
	}
	global_transform_dirty = true;
	for (int i = 0; i < get_child_count(); i++) {
		CanvasItem *child = Object::cast_to<CanvasItem>(get_child(i));
		// Children inside the tree are left out: they are marked through the item lists and when
		// they enter or leave.
		if (child && !child->toplevel && !child->is_inside_tree()) {
			child->_mark_stale_outside_tree();
		}
	}
}

// To be called after the local transform or its base has changed. An item already stale is not
// walked again, so a further change reaches the queue only once the global transform has been
// read.
void CanvasItem::propagate_transform_change() {
	if (!is_inside_tree()) {
		_mark_stale_outside_tree();
		return;
	}
	if (!global_transform_dirty) {
		invalidate_global_transform(this);
	}
	// Independent of the cache: it is sent at once on each call inside the tree, while the global
	// notification waits in the tree's list.
	if (!transform_notify_blocked && notify_local_transform) {
		notification(NOTIFICATION_LOCAL_TRANSFORM_CHANGED);
	}
}

// Enabling reads the global transform, which fills this cache and those of the items it builds on.
// If it stayed stale, the next move would stop before reaching this item and it would not be
// queued.
void CanvasItem::set_notify_transform(bool p_enable) {
	if (notify_transform == p_enable) {
		return;
	}
	notify_transform = p_enable;
	if (notify_transform && is_inside_tree()) {
		// The propagation starts only from a valid cache.
		(void)get_global_transform();
	}
}

// Delivers a waiting transform notification now instead of when the tree serves its list; with
// nothing waiting it does nothing.
void CanvasItem::force_update_transform() {
	ERR_FAIL_COND(!is_inside_tree());
	if (!transform_change_entry.in_list()) {
		return;
	}
	// Removed before the notification, so that a handler moving the item can queue it again.
	transform_change_entry.remove_from_list();
	notification(NOTIFICATION_TRANSFORM_CHANGED);
}

// ---- Appearance ----

void CanvasItem::set_light_mask(int p_mask) {
	// An equal value does not reach the server. The colour and draw-behind setters do the same,
	// while set_material() and set_use_parent_material() pass on each call.
	if (light_mask == p_mask) {
		return;
	}
	light_mask = p_mask;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_light_mask(canvas_item, p_mask);
	}
}

void CanvasItem::set_modulate(const Color &p_color) {
	if (modulate == p_color) {
		return;
	}
	modulate = p_color;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_modulate(canvas_item, p_color);
	}
}

void CanvasItem::set_self_modulate(const Color &p_color) {
	if (self_modulate == p_color) {
		return;
	}
	self_modulate = p_color;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_self_modulate(canvas_item, p_color);
	}
}

void CanvasItem::set_draw_behind_parent(bool p_enabled) {
	if (draw_behind_parent == p_enabled) {
		return;
	}
	draw_behind_parent = p_enabled;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_draw_behind_parent(canvas_item, p_enabled);
	}
}

void CanvasItem::set_material(const Ref<Material> &p_material) {
	// The reference is kept in the item while the server is given just the RID. A null material
	// sends an empty RID, which takes the previous one off.
	material = p_material;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_material(canvas_item, material.is_valid() ? material->get_rid() : RID());
	}
}

void CanvasItem::set_use_parent_material(bool p_use) {
	use_parent_material = p_use;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_use_parent_material(canvas_item, p_use);
	}
}

// ---- Transforms and coordinates ----

Transform2D CanvasItem::_update_global_transform() const {
	// Inside the tree the item it is listed under is its parent as a canvas item, and is
	// read beside the cache; the parent node lies elsewhere in the object.
	const CanvasItem *parent = toplevel ? nullptr : listed_in ? listed_in : _parent_as_item();
	// The stored matrix saves the virtual call for classes that declared it through
	// use_local_transform_matrix().
	const Transform2D local = local_matrix_used ? local_matrix : get_transform();
	// The local transform acts first, then the parent's. A parent at (100, 50) with scale 2 and a
	// child at (10, 5) give the child the origin (120, 60). Asking the parent through its getter
	// refreshes stale ancestors first, so a valid cache never sits on a stale one.
	global_transform = parent ? parent->get_global_transform() * local : local;
	global_transform_dirty = false;
	return global_transform;
}

// Extends the global transform by that of the canvas: the layer's if there is one, otherwise the
// viewport's. Outside the tree with no layer it is the plain global transform.
Transform2D CanvasItem::get_global_transform_with_canvas() const {
	const Transform2D global = get_global_transform();
	if (canvas_layer) {
		return canvas_layer->get_transform() * global;
	}
	if (is_inside_tree() && get_viewport()) {
		return get_viewport()->get_canvas_transform() * global;
	}
	return global;
}

// Gives the transform of the canvas the item is on, without the item's own. The climb passes
// through top-level items, and the topmost item asks its viewport when no layer was met.
Transform2D CanvasItem::get_canvas_transform() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Transform2D());
	const CanvasItem *item = this;
	while (item && item->is_inside_tree()) {
		if (item->canvas_layer) {
			return item->canvas_layer->get_transform();
		}
		const CanvasItem *parent = item->_parent_as_item();
		if (!parent) {
			return item->get_viewport() ? item->get_viewport()->get_canvas_transform() : Transform2D();
		}
		item = parent;
	}
	return Transform2D();
}

// Leads from canvas coordinates to the viewport's final output: first the layer's or viewport's
// canvas transform, then viewport_final_transform(). The item's own transform is not included.
Transform2D CanvasItem::get_viewport_transform() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Transform2D());
	const Viewport *viewport = get_viewport();
	if (canvas_layer) {
		if (viewport) {
			return viewport_final_transform(viewport) * canvas_layer->get_transform();
		}
		return canvas_layer->get_transform();
	}
	if (!viewport) {
		return Transform2D();
	}
	return viewport_final_transform(viewport) * viewport->get_canvas_transform();
}

Vector2 CanvasItem::get_global_mouse_position() const {
	ERR_FAIL_COND_V(!get_viewport(), Vector2());
	// The viewport's mouse position has the canvas transform applied, so its inverse takes it
	// back. With a canvas shifted by (-100, 0), a mouse at (20, 30) lies at (120, 30) on the
	// canvas.
	return get_canvas_transform().affine_inverse().xform(get_viewport()->get_mouse_position());
}

Vector2 CanvasItem::get_local_mouse_position() const {
	ERR_FAIL_COND_V(!get_viewport(), Vector2());
	// Continues from canvas to item coordinates: for an unscaled, unrotated item at (100, 10), the
	// canvas point (120, 30) becomes (20, 20).
	return get_global_transform().affine_inverse().xform(get_global_mouse_position());
}

Vector2 CanvasItem::make_canvas_position_local(const Vector2 &screen_point) const {
	ERR_FAIL_COND_V(!is_inside_tree(), screen_point);
	// The inverse of this product undoes the canvas transform first and the item's second, the
	// same two steps get_local_mouse_position() takes one by one. Outside the tree the point comes
	// back unchanged.
	const Transform2D local = get_canvas_transform() * get_global_transform();
	return local.affine_inverse().xform(screen_point);
}

// Gives the event in the item's coordinates, using the same inverse as
// make_canvas_position_local(). A null event, or an item outside the tree, gets its argument back.
Ref<InputEvent> CanvasItem::make_input_local(const Ref<InputEvent> &p_event) const {
	ERR_FAIL_COND_V(p_event.is_null(), p_event);
	ERR_FAIL_COND_V(!is_inside_tree(), p_event);
	const Transform2D local = get_canvas_transform() * get_global_transform();
	return p_event->xformed_by(local.affine_inverse(), Vector2());
}

Rect2 CanvasItem::get_viewport_rect() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Rect2());
	return get_viewport() ? get_viewport()->get_visible_rect() : Rect2();
}

// Looks the canvas up with the same preference as enter_canvas(): the layer's canvas first, then
// that of the viewport's world. The RID is empty when there is neither.
RID CanvasItem::get_canvas() const {
	ERR_FAIL_COND_V(!is_inside_tree(), RID());
	if (canvas_layer) {
		return canvas_layer->get_canvas();
	}
	Ref<World2D> world = get_viewport() ? get_viewport()->find_world_2d() : Ref<World2D>();
	return world.is_valid() ? world->get_canvas() : RID();
}

// Stops at the first top-level item, or at the last one whose parent is no canvas item. The result
// is this item itself if it already qualifies, so it is never null.
CanvasItem *CanvasItem::find_top_level_item() const {
	const CanvasItem *item = this;
	while (!item->toplevel) {
		const CanvasItem *parent = item->_parent_as_item();
		if (!parent) {
			break;
		}
		item = parent;
	}
	return const_cast<CanvasItem *>(item);
}

Ref<World2D> CanvasItem::get_world_2d() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Ref<World2D>());
	const Viewport *viewport = find_top_level_item()->get_viewport();
	if (!viewport) {
		return Ref<World2D>();
	}
	return viewport->find_world_2d();
}

// ---- Script interface ----

void CanvasItem::register_methods() {
	const StringName cls = get_class_static();
	// These two must be bound although they are internal: the group call and the message queue
	// reach them by name.
	ClassDB::bind_method("_toplevel_raise_self", &CanvasItem::_toplevel_raise_self);
	ClassDB::bind_method("_update_callback", &CanvasItem::_update_callback);
	ClassDB::bind_method("get_canvas_item", &CanvasItem::get_canvas_item);
	ClassDB::bind_method("set_visible", &CanvasItem::set_visible);
	ClassDB::bind_method("is_visible", &CanvasItem::is_visible);
	ClassDB::bind_method("is_visible_in_tree", &CanvasItem::is_visible_in_tree);
	ClassDB::bind_method("show", &CanvasItem::show);
	ClassDB::bind_method("hide", &CanvasItem::hide);
	ClassDB::bind_method("update", &CanvasItem::update);
	ClassDB::bind_method("set_as_toplevel", &CanvasItem::set_as_toplevel);
	ClassDB::bind_method("is_set_as_toplevel", &CanvasItem::is_set_as_toplevel);
	ClassDB::bind_method("set_light_mask", &CanvasItem::set_light_mask);
	ClassDB::bind_method("get_light_mask", &CanvasItem::get_light_mask);
	ClassDB::bind_method("set_modulate", &CanvasItem::set_modulate);
	ClassDB::bind_method("get_modulate", &CanvasItem::get_modulate);
	ClassDB::bind_method("set_self_modulate", &CanvasItem::set_self_modulate);
	ClassDB::bind_method("get_self_modulate", &CanvasItem::get_self_modulate);
	ClassDB::bind_method("set_draw_behind_parent", &CanvasItem::set_draw_behind_parent);
	ClassDB::bind_method("is_draw_behind_parent_enabled", &CanvasItem::is_draw_behind_parent_enabled);
	ClassDB::bind_method("_set_on_top", &CanvasItem::_set_on_top);
	ClassDB::bind_method("_is_on_top", &CanvasItem::_is_on_top);
	const Color white(1, 1, 1, 1);
	// Values after the method pointer are defaults for the last parameters, in order: here 1.0 for
	// p_width and false for p_antialiased. They are written out separately from the defaults in
	// the header, so a change to one has to be made in the other.
	ClassDB::bind_method("draw_line", &CanvasItem::draw_line, 1.0f, false);
	ClassDB::bind_method("draw_polyline", &CanvasItem::draw_polyline, 1.0f, false);
	ClassDB::bind_method("draw_polyline_colors", &CanvasItem::draw_polyline_colors, 1.0f, false);
	ClassDB::bind_method("draw_arc", &CanvasItem::draw_arc, 1.0f, false);
	ClassDB::bind_method("draw_multiline", &CanvasItem::draw_multiline, 1.0f, false);
	ClassDB::bind_method("draw_multiline_colors", &CanvasItem::draw_multiline_colors, 1.0f, false);
	ClassDB::bind_method("draw_rect", &CanvasItem::draw_rect, true, 1.0f, false);
	ClassDB::bind_method("draw_circle", &CanvasItem::draw_circle);
	ClassDB::bind_method("draw_texture", &CanvasItem::draw_texture, white, Variant());
	ClassDB::bind_method("draw_texture_rect", &CanvasItem::draw_texture_rect, white, false, Variant());
	ClassDB::bind_method("draw_texture_rect_region", &CanvasItem::draw_texture_rect_region, white, false, Variant(), true);
	ClassDB::bind_method("draw_style_box", &CanvasItem::draw_style_box);
	ClassDB::bind_method("draw_primitive", &CanvasItem::draw_primitive, Variant(), 1.0f, Variant());
	ClassDB::bind_method("draw_polygon", &CanvasItem::draw_polygon, PoolVector2Array(), Variant(), Variant(), false);
	ClassDB::bind_method("draw_colored_polygon", &CanvasItem::draw_colored_polygon, PoolVector2Array(), Variant(), Variant(), false);
	ClassDB::bind_method("draw_string", &CanvasItem::draw_string, white, -1);
	// A single default covers p_modulate alone, so scripts have to pass p_next, which C++ callers
	// may omit.
	ClassDB::bind_method("draw_char", &CanvasItem::draw_char, white);
	ClassDB::bind_method("draw_mesh", &CanvasItem::draw_mesh, Variant(), Transform2D(), white);
	ClassDB::bind_method("draw_multimesh", &CanvasItem::draw_multimesh, Variant());
	ClassDB::bind_method("draw_set_transform", &CanvasItem::draw_set_transform);
	ClassDB::bind_method("draw_set_transform_matrix", &CanvasItem::draw_set_transform_matrix);
	ClassDB::bind_method("get_transform", &CanvasItem::get_transform);
	ClassDB::bind_method("get_global_transform", &CanvasItem::get_global_transform);
	ClassDB::bind_method("get_global_transform_with_canvas", &CanvasItem::get_global_transform_with_canvas);
	ClassDB::bind_method("get_viewport_transform", &CanvasItem::get_viewport_transform);
	ClassDB::bind_method("get_viewport_rect", &CanvasItem::get_viewport_rect);
	ClassDB::bind_method("get_canvas_transform", &CanvasItem::get_canvas_transform);
	ClassDB::bind_method("get_local_mouse_position", &CanvasItem::get_local_mouse_position);
	ClassDB::bind_method("get_global_mouse_position", &CanvasItem::get_global_mouse_position);
	ClassDB::bind_method("get_canvas", &CanvasItem::get_canvas);
	ClassDB::bind_method("get_world_2d", &CanvasItem::get_world_2d);
	ClassDB::bind_method("set_material", &CanvasItem::set_material);
	ClassDB::bind_method("get_material", &CanvasItem::get_material);
	ClassDB::bind_method("set_use_parent_material", &CanvasItem::set_use_parent_material);
	ClassDB::bind_method("get_use_parent_material", &CanvasItem::get_use_parent_material);
	ClassDB::bind_method("set_notify_local_transform", &CanvasItem::set_notify_local_transform);
	ClassDB::bind_method("is_local_transform_notification_enabled", &CanvasItem::is_local_transform_notification_enabled);
	ClassDB::bind_method("set_notify_transform", &CanvasItem::set_notify_transform);
	ClassDB::bind_method("is_transform_notification_enabled", &CanvasItem::is_transform_notification_enabled);
	ClassDB::bind_method("force_update_transform", &CanvasItem::force_update_transform);
	ClassDB::bind_method("make_canvas_position_local", &CanvasItem::make_canvas_position_local);
	ClassDB::bind_method("make_input_local", &CanvasItem::make_input_local);

	ClassDB::add_property_group(cls, "Visibility", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "self_modulate"), "set_self_modulate", "get_self_modulate");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_behind_parent"), "set_draw_behind_parent",
			"is_draw_behind_parent_enabled");
	// The same field as show_behind_parent seen the other way round: setting either one changes
	// both.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_on_top", PROPERTY_HINT_NONE, "", 0), "_set_on_top",
			"_is_on_top");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "light_mask", PROPERTY_HINT_LAYERS_2D_RENDER),
			"set_light_mask", "get_light_mask");
	ClassDB::add_property_group(cls, "Material", "");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "ShaderMaterial,CanvasItemMaterial"),
			"set_material", "get_material");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_parent_material"), "set_use_parent_material",
			"get_use_parent_material");

	// The names have to match those emitted through SceneStringNames. Hiding has a signal of its
	// own besides visibility_changed; showing is reported by visibility_changed alone.
	ClassDB::add_signal(cls, MethodSignature("draw"));
	ClassDB::add_signal(cls, MethodSignature("visibility_changed"));
	ClassDB::add_signal(cls, MethodSignature("hide"));
	ClassDB::add_signal(cls, MethodSignature("item_rect_changed"));

	// The values follow the order of the enum, from 0 for BLEND_MODE_MIX to 5 for
	// BLEND_MODE_DISABLED. A mode inserted in the middle would shift the numbers scripts see for
	// those after it.
	ClassDB::bind_integer_constant(cls, StringName(), "BLEND_MODE_MIX", BLEND_MODE_MIX);
	ClassDB::bind_integer_constant(cls, StringName(), "BLEND_MODE_ADD", BLEND_MODE_ADD);
	ClassDB::bind_integer_constant(cls, StringName(), "BLEND_MODE_SUB", BLEND_MODE_SUB);
	ClassDB::bind_integer_constant(cls, StringName(), "BLEND_MODE_MUL", BLEND_MODE_MUL);
	ClassDB::bind_integer_constant(cls, StringName(), "BLEND_MODE_PREMULT_ALPHA", BLEND_MODE_PREMULT_ALPHA);
	ClassDB::bind_integer_constant(cls, StringName(), "BLEND_MODE_DISABLED", BLEND_MODE_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_TRANSFORM_CHANGED", NOTIFICATION_TRANSFORM_CHANGED);
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_DRAW", NOTIFICATION_DRAW);
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_VISIBILITY_CHANGED", NOTIFICATION_VISIBILITY_CHANGED);
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_ENTER_CANVAS", NOTIFICATION_ENTER_CANVAS);
	ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_EXIT_CANVAS", NOTIFICATION_EXIT_CANVAS);
}
