/*
 * Keeps one physics-server object in step with a scene node. Setters store a value on the node,
 * where the getters read it back, and send the same value on, picking the area or the body call by
 * a flag fixed at construction. Tree, canvas, visibility and transform notifications drive the
 * rest of the mirroring. Shapes are recorded twice, in per-owner lists here and in one flat list
 * in the server, tied together by the flat index kept with each shape, so they must be added and
 * removed through the owner methods. Pointer events travel the other way, first to the script and
 * then out as signals.
 */
#include "scene/2d/collision_object_2d.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "core/script_language.h"
#include "scene/main/canvas_layer.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_server.h"

// Takes over p_rid, which the destructor frees, so nothing else may free it. p_area must match the
// real kind of that server object, because it selects between the area and body calls from here
// on.
CollisionObject2D::CollisionObject2D(RID p_rid, bool p_area) :
		area(p_area), rid(p_rid) {
	// Asks for NOTIFICATION_TRANSFORM_CHANGED; without it, moves made inside the tree would not be
	// pushed to the server.
	set_notify_transform(true);
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (area) {
		ps->area_attach_object_instance_id(rid, get_instance_id());
	} else {
		// The full 64-bit id: the server keeps ids whole, so picking and queries find
		// the node again whatever its id.
		ps->body_attach_object_instance_id(rid, get_instance_id());
	}
}

CollisionObject2D::~CollisionObject2D() {
	Physics2DServer::get_singleton()->free_rid(rid);
}

// Sends the global transform, not the local one, so a move of an ancestor also changes what the
// server must be told.
void CollisionObject2D::_push_transform() {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	const Transform2D global = get_global_transform();
	if (area) {
		ps->area_set_transform(rid, global);
	} else {
		ps->body_set_state(rid, Physics2DServer::BODY_STATE_TRANSFORM, global);
	}
}

// An empty RID takes the object out of its space, which is how leaving the tree is handled.
void CollisionObject2D::_send_space(RID p_space) {
	if (area) {
		Physics2DServer::get_singleton()->area_set_space(rid, p_space);
	} else {
		Physics2DServer::get_singleton()->body_set_space(rid, p_space);
	}
}

void CollisionObject2D::_notification(int p_what) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	switch (p_what) {
		// The push here does not look at suppress_transform_push, so an object entering the tree
		// starts at its node's position even while later pushes are held back.
		case NOTIFICATION_ENTER_TREE: {
			// The transform is in place before the object joins the space.
			_push_transform();
			Ref<World2D> world = get_world_2d();
			_send_space(world.is_valid() ? world->get_space() : RID());
			// Sends any change of pickable or visibility that was made while the node was outside
			// the tree.
			refresh_server_pickable();
		} break;
		case NOTIFICATION_EXIT_TREE:
			_send_space(RID());
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (is_inside_tree()) {
				refresh_server_pickable();
			}
			break;
		case NOTIFICATION_ENTER_CANVAS: {
			CanvasLayer *layer = get_canvas_layer();
			// Id 0 stands for "no canvas layer", the same value that is sent on leaving a canvas.
			const ObjectID canvas_id = layer ? layer->get_instance_id() : 0;
			if (area) {
				ps->area_attach_canvas_instance_id(rid, canvas_id);
			} else {
				ps->body_attach_canvas_instance_id(rid, canvas_id);
			}
		} break;
		case NOTIFICATION_EXIT_CANVAS:
			if (area) {
				ps->area_attach_canvas_instance_id(rid, 0);
			} else {
				ps->body_attach_canvas_instance_id(rid, 0);
			}
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			// While the flag is set, moves of the node are not sent. Clearing it sends nothing by
			// itself; the next transform change or tree entry does.
			if (!suppress_transform_push) {
				_push_transform();
			}
			break;
	}
}

// Replaces all 32 bits at once. The single-bit setter also ends here, so the stored word and the
// one sent stay equal; the mask works the same way.
void CollisionObject2D::set_collision_layer(uint32_t p_layer) {
	collision_layer = p_layer;
	if (area) {
		Physics2DServer::get_singleton()->area_set_collision_layer(rid, p_layer);
	} else {
		Physics2DServer::get_singleton()->body_set_collision_layer(rid, p_layer);
	}
}

void CollisionObject2D::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	if (area) {
		Physics2DServer::get_singleton()->area_set_collision_mask(rid, p_mask);
	} else {
		Physics2DServer::get_singleton()->body_set_collision_mask(rid, p_mask);
	}
}

static uint32_t layer_bit(int p_bit) {
	// The & 31 keeps the shift below the width of the type, since a shift of 32 or more would be
	// undefined. Bit 4 gives 16, and bit 36 gives 16 too, because 36 & 31 is 4.
	return uint32_t(1) << (uint32_t(p_bit) & 31u);
}

void CollisionObject2D::set_collision_layer_bit(int p_bit, bool p_value) {
	const uint32_t m = layer_bit(p_bit);
	// Changes one bit of the stored word and sends the whole word. With layer 5 (binary 101),
	// setting bit 1 gives 5 | 2 = 7 and clearing bit 2 gives 5 & ~4 = 1.
	set_collision_layer(p_value ? (collision_layer | m) : (collision_layer & ~m));
}

bool CollisionObject2D::get_collision_layer_bit(int p_bit) const {
	return (collision_layer & layer_bit(p_bit)) != 0;
}

void CollisionObject2D::set_collision_mask_bit(int p_bit, bool p_value) {
	const uint32_t m = layer_bit(p_bit);
	set_collision_mask(p_value ? (collision_mask | m) : (collision_mask & ~m));
}

bool CollisionObject2D::get_collision_mask_bit(int p_bit) const {
	return (collision_mask & layer_bit(p_bit)) != 0;
}

void CollisionObject2D::set_pickable(bool p_enabled) {
	if (pickable == p_enabled) {
		return;
	}
	pickable = p_enabled;
	// The value sent depends on visibility in the tree, so outside the tree the change is only
	// stored and waits for NOTIFICATION_ENTER_TREE.
	if (is_inside_tree()) {
		refresh_server_pickable();
	}
}

void CollisionObject2D::refresh_server_pickable() {
	// A hidden node is sent as not pickable although is_pickable() still returns true. Showing it
	// again restores the stored setting through NOTIFICATION_VISIBILITY_CHANGED.
	const bool value = pickable && is_visible_in_tree();
	if (area) {
		Physics2DServer::get_singleton()->area_set_pickable(rid, value);
	} else {
		Physics2DServer::get_singleton()->body_set_pickable(rid, value);
	}
}

// Opens an empty group; the server hears nothing until a shape is added to it. p_owner may be null
// and is then recorded as id 0.
uint32_t CollisionObject2D::create_shape_owner(Object *p_owner) {
	// The map is ordered by key, so back() holds the highest id: with owners 0, 1 and 4 the next
	// is 5. The first id is 0, so 0 is a real owner and no null mark. An id can come back: with 0,
	// 1 and 2, removing 2 and creating again gives 2, so no id may be kept past
	// remove_shape_owner.
	const uint32_t id = shapes.empty() ? 0 : shapes.back()->key() + 1;
	ShapeOwner so;
	so.owner_id = p_owner ? p_owner->get_instance_id() : 0;
	shapes[id] = so;
	return id;
}

void CollisionObject2D::remove_shape_owner(uint32_t owner) {
	ERR_FAIL_COND(!shapes.has(owner));
	// The shapes go first, so that the server drops them and the indices held by other owners
	// close up. Erasing the entry alone would leave shapes in the server that no owner here knows.
	shape_owner_clear_shapes(owner);
	shapes.erase(owner);
}

// Appends to the list without clearing it, in ascending order of id.
void CollisionObject2D::get_shape_owners(List<uint32_t> *r_owners) const {
	for (const Map<uint32_t, ShapeOwner>::Element *E = shapes.front(); E; E = E->next()) {
		r_owners->push_back(E->key());
	}
}

Array CollisionObject2D::_get_shape_owners() const {
	Array ret;
	for (const Map<uint32_t, ShapeOwner>::Element *E = shapes.front(); E; E = E->next()) {
		// Widened to a signed 64-bit value, so that even the largest uint32_t id stays positive
		// for scripts.
		ret.push_back(int64_t(E->key()));
	}
	return ret;
}

// The transform is stored even when the owner has no shapes yet, because shape_owner_add_shape
// hands it to those added later.
void CollisionObject2D::shape_owner_set_transform(uint32_t p_owner, const Transform2D &p_transform) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	ShapeOwner &sd = shapes[p_owner];
	sd.transform = p_transform;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	for (int i = 0; i < sd.shapes.size(); i++) {
		if (area) {
			ps->area_set_shape_transform(rid, sd.shapes[i].index, p_transform);
		} else {
			ps->body_set_shape_transform(rid, sd.shapes[i].index, p_transform);
		}
	}
}

Transform2D CollisionObject2D::shape_owner_get_transform(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), Transform2D());
	return shapes[p_owner].transform;
}

Object *CollisionObject2D::shape_owner_get_owner(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), nullptr);
	return ObjectDB::get_instance(shapes[p_owner].owner_id);
}

// Disabled shapes keep their place in the list, so no index changes. The stored flag also applies
// to shapes added later.
void CollisionObject2D::shape_owner_set_disabled(uint32_t p_owner, bool p_disabled) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	ShapeOwner &sd = shapes[p_owner];
	sd.disabled = p_disabled;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	for (int i = 0; i < sd.shapes.size(); i++) {
		if (area) {
			ps->area_set_shape_disabled(rid, sd.shapes[i].index, p_disabled);
		} else {
			ps->body_set_shape_disabled(rid, sd.shapes[i].index, p_disabled);
		}
	}
}

bool CollisionObject2D::is_shape_owner_disabled(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), false);
	return shapes[p_owner].disabled;
}

// For an area the flag is not stored either, so the getter goes on returning the default, false.
void CollisionObject2D::shape_owner_set_one_way_collision(uint32_t p_owner, bool p_enable) {
	if (area) {
		return; // Areas have no one-way shapes: nothing to check or send.
	}
	ERR_FAIL_COND(!shapes.has(p_owner));
	ShapeOwner &sd = shapes[p_owner];
	sd.one_way_collision = p_enable;
	for (int i = 0; i < sd.shapes.size(); i++) {
		// The server takes flag and margin in one call, so this setter and the margin setter each
		// send the other's stored value along.
		Physics2DServer::get_singleton()->body_set_shape_as_one_way_collision(rid, sd.shapes[i].index,
				sd.one_way_collision, sd.one_way_collision_margin);
	}
}

bool CollisionObject2D::is_shape_owner_one_way_collision_enabled(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), false);
	return shapes[p_owner].one_way_collision;
}

void CollisionObject2D::shape_owner_set_one_way_collision_margin(uint32_t p_owner, float p_margin) {
	// As with the flag, an area keeps the default margin of 0.
	if (area) {
		return;
	}
	ERR_FAIL_COND(!shapes.has(p_owner));
	ShapeOwner &sd = shapes[p_owner];
	sd.one_way_collision_margin = p_margin;
	for (int i = 0; i < sd.shapes.size(); i++) {
		Physics2DServer::get_singleton()->body_set_shape_as_one_way_collision(rid, sd.shapes[i].index,
				sd.one_way_collision, sd.one_way_collision_margin);
	}
}

float CollisionObject2D::get_shape_owner_one_way_collision_margin(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), 0);
	return shapes[p_owner].one_way_collision_margin;
}

// An unknown owner or a null shape is refused before anything changes. Transform and disabled flag
// go out with the shape, but the one-way settings do not: a caller that uses them must send them
// after adding, as the shape nodes do in _update_in_shape_owner.
void CollisionObject2D::shape_owner_add_shape(uint32_t p_owner, const Ref<Shape2D> &p_shape) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	ERR_FAIL_COND(p_shape.is_null());
	ShapeOwner &sd = shapes[p_owner];
	ShapeOwner::Shape s;
	// The server appends and counts from 0, so the number of shapes so far is the new shape's
	// index: with three shapes present, in whichever owners, it is 3. It has to be read before the
	// total grows.
	s.index = total_subshapes;
	s.shape = p_shape;
	if (area) {
		Physics2DServer::get_singleton()->area_add_shape(rid, p_shape->get_rid(), sd.transform, sd.disabled);
	} else {
		Physics2DServer::get_singleton()->body_add_shape(rid, p_shape->get_rid(), sd.transform, sd.disabled);
	}
	sd.shapes.push_back(s);
	total_subshapes++;
}

int CollisionObject2D::shape_owner_get_shape_count(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), 0);
	return shapes[p_owner].shapes.size();
}

// p_shape is a position within this owner's list, not the server's flat index.
Ref<Shape2D> CollisionObject2D::shape_owner_get_shape(uint32_t p_owner, int p_shape) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), Ref<Shape2D>());
	ERR_FAIL_INDEX_V(p_shape, shapes[p_owner].shapes.size(), Ref<Shape2D>());
	return shapes[p_owner].shapes[p_shape].shape;
}

// Turns a position within the owner into the server's flat index, or gives -1 on a bad argument.
// The result holds only until a shape with a lower index is removed from any owner, so look it up
// again instead of keeping it.
int CollisionObject2D::shape_owner_get_shape_index(uint32_t p_owner, int p_shape) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), -1);
	ERR_FAIL_INDEX_V(p_shape, shapes[p_owner].shapes.size(), -1);
	return shapes[p_owner].shapes[p_shape].index;
}

void CollisionObject2D::shape_owner_remove_shape(uint32_t p_owner, int p_shape) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	ERR_FAIL_INDEX(p_shape, shapes[p_owner].shapes.size());

	// Read before the entry is removed, because both the server call and the renumbering below
	// need it.
	const int index_to_remove = shapes[p_owner].shapes[p_shape].index;
	if (area) {
		Physics2DServer::get_singleton()->area_remove_shape(rid, index_to_remove);
	} else {
		Physics2DServer::get_singleton()->body_remove_shape(rid, index_to_remove);
	}
	shapes[p_owner].shapes.remove(p_shape);

	// The server moved every later shape down by one, whichever owner holds it.
	for (Map<uint32_t, ShapeOwner>::Element *E = shapes.front(); E; E = E->next()) {
		Vector<ShapeOwner::Shape> &list = E->get().shapes;
		for (int i = 0; i < list.size(); i++) {
			// Say one owner holds indices 0 and 2 and another holds 1 and 3. Removing index 0
			// turns the 2 into 1, and 1 and 3 into 0 and 2. The indices again run from 0 to 2
			// without a gap, and the lowered total, 3, is the right index for the next shape.
			if (list[i].index > index_to_remove) {
				list.write_access[i].index -= 1;
			}
		}
	}
	total_subshapes--;
}

void CollisionObject2D::shape_owner_clear_shapes(uint32_t p_owner) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	// Taking position 0 each time stays valid while the list shrinks, and every removal leaves the
	// other owners correctly numbered. The owner itself remains, with its transform and flags.
	while (shape_owner_get_shape_count(p_owner) > 0) {
		shape_owner_remove_shape(p_owner, 0);
	}
}

// Maps a flat server index back to its owner by searching every list. An index out of range gives
// 0, which is also a real owner id, so callers should keep the index below get_total_subshapes().
uint32_t CollisionObject2D::shape_find_owner(int p_shape_index) const {
	ERR_FAIL_INDEX_V(p_shape_index, total_subshapes, 0);
	for (const Map<uint32_t, ShapeOwner>::Element *E = shapes.front(); E; E = E->next()) {
		for (int i = 0; i < E->get().shapes.size(); i++) {
			if (E->get().shapes[i].index == p_shape_index) {
				return E->key();
			}
		}
	}
	return 0;
}

void CollisionObject2D::_input_event(Node *p_viewport, const Ref<InputEvent> &p_input_event, int p_shape) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (get_script_instance()) {
		// The script may free the object: the signal then has no one to come from.
		const ObjectID id = get_instance_id();
		get_script_instance()->call(sn->_input_event, Variant(static_cast<Object *>(p_viewport)),
				Variant(p_input_event), p_shape);
		// The check goes through the saved id because after a free not even a member of this
		// object may be read.
		if (!ObjectDB::get_instance(id)) {
			return;
		}
	}
	emit_signal(sn->input_event, Variant(static_cast<Object *>(p_viewport)), Variant(p_input_event), p_shape);
}

// Runs in the same order as _input_event: the script's method, a check that the object still
// exists, then the signal. _mouse_exit does the same.
void CollisionObject2D::_mouse_enter() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (get_script_instance()) {
		const ObjectID id = get_instance_id();
		get_script_instance()->call(sn->_mouse_enter);
		if (!ObjectDB::get_instance(id)) {
			return;
		}
	}
	emit_signal(sn->mouse_entered);
}

void CollisionObject2D::_mouse_exit() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (get_script_instance()) {
		const ObjectID id = get_instance_id();
		get_script_instance()->call(sn->_mouse_exit);
		if (!ObjectDB::get_instance(id)) {
			return;
		}
	}
	emit_signal(sn->mouse_exited);
}

String CollisionObject2D::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	if (shapes.empty()) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		// The headless runtime carries no editor texts.
	}
	return warning;
}

// The properties further down name their setters and getters by the strings bound here, so a
// renamed method has to change in both places.
void CollisionObject2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_rid", &CollisionObject2D::get_rid);
	ClassDB::bind_method("set_collision_layer", &CollisionObject2D::set_collision_layer);
	ClassDB::bind_method("get_collision_layer", &CollisionObject2D::get_collision_layer);
	ClassDB::bind_method("set_collision_mask", &CollisionObject2D::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &CollisionObject2D::get_collision_mask);
	ClassDB::bind_method("set_collision_layer_bit", &CollisionObject2D::set_collision_layer_bit);
	ClassDB::bind_method("get_collision_layer_bit", &CollisionObject2D::get_collision_layer_bit);
	ClassDB::bind_method("set_collision_mask_bit", &CollisionObject2D::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &CollisionObject2D::get_collision_mask_bit);
	ClassDB::bind_method("set_pickable", &CollisionObject2D::set_pickable);
	ClassDB::bind_method("is_pickable", &CollisionObject2D::is_pickable);
	ClassDB::bind_method("create_shape_owner", &CollisionObject2D::create_shape_owner);
	ClassDB::bind_method("remove_shape_owner", &CollisionObject2D::remove_shape_owner);
	ClassDB::bind_method("get_shape_owners", &CollisionObject2D::_get_shape_owners);
	ClassDB::bind_method("shape_owner_set_transform", &CollisionObject2D::shape_owner_set_transform);
	ClassDB::bind_method("shape_owner_get_transform", &CollisionObject2D::shape_owner_get_transform);
	ClassDB::bind_method("shape_owner_get_owner", &CollisionObject2D::shape_owner_get_owner);
	ClassDB::bind_method("shape_owner_set_disabled", &CollisionObject2D::shape_owner_set_disabled);
	ClassDB::bind_method("is_shape_owner_disabled", &CollisionObject2D::is_shape_owner_disabled);
	ClassDB::bind_method("shape_owner_set_one_way_collision", &CollisionObject2D::shape_owner_set_one_way_collision);
	ClassDB::bind_method("is_shape_owner_one_way_collision_enabled",
			&CollisionObject2D::is_shape_owner_one_way_collision_enabled);
	ClassDB::bind_method("shape_owner_set_one_way_collision_margin",
			&CollisionObject2D::shape_owner_set_one_way_collision_margin);
	ClassDB::bind_method("get_shape_owner_one_way_collision_margin",
			&CollisionObject2D::get_shape_owner_one_way_collision_margin);
	ClassDB::bind_method("shape_owner_add_shape", &CollisionObject2D::shape_owner_add_shape);
	ClassDB::bind_method("shape_owner_get_shape_count", &CollisionObject2D::shape_owner_get_shape_count);
	ClassDB::bind_method("shape_owner_get_shape", &CollisionObject2D::shape_owner_get_shape);
	ClassDB::bind_method("shape_owner_get_shape_index", &CollisionObject2D::shape_owner_get_shape_index);
	ClassDB::bind_method("shape_owner_remove_shape", &CollisionObject2D::shape_owner_remove_shape);
	ClassDB::bind_method("shape_owner_clear_shapes", &CollisionObject2D::shape_owner_clear_shapes);
	ClassDB::bind_method("shape_find_owner", &CollisionObject2D::shape_find_owner);

	// The arguments must keep the order in which _input_event emits them: viewport, event, shape
	// index.
	ClassDB::add_signal(cls, MethodSignature("input_event", PropertyInfo(Variant::OBJECT, "viewport", PROPERTY_HINT_RESOURCE_TYPE, "Node"), PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent"), PropertyInfo(Variant::INT, "shape_idx")));
	ClassDB::add_signal(cls, MethodSignature("mouse_entered"));
	ClassDB::add_signal(cls, MethodSignature("mouse_exited"));

	ClassDB::add_property_group(cls, "Collision", "collision_");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_2D_PHYSICS, ""),
			"set_collision_layer", "get_collision_layer");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS, ""),
			"set_collision_mask", "get_collision_mask");
	ClassDB::add_property_group(cls, "Input", "input_");
	// The property name carries the group's input_ prefix, while its methods are bound without it.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "input_pickable"), "set_pickable", "is_pickable");
}
