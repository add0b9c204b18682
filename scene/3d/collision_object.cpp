#include "scene/3d/collision_object.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "core/script_language.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/mesh.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

namespace {
PhysicsServer *ps() {
	return PhysicsServer::get_singleton();
}
} // namespace

CollisionObject::CollisionObject(RID p_rid, bool p_area) :
		area(p_area), rid(p_rid) {
	set_notify_transform(true);
	if (!ps() || !rid.is_valid()) {
		return;
	}
	if (area) {
		ps()->area_attach_object_instance_id(rid, get_instance_id());
	} else {
		// The full 64-bit id: contacts and queries hand it back to find this node.
		ps()->body_attach_object_instance_id(rid, get_instance_id());
	}
}

CollisionObject::~CollisionObject() {
	if (ps() && rid.is_valid()) {
		ps()->free_rid(rid);
	}
}

void CollisionObject::_send_transform() {
	if (area) {
		ps()->area_set_transform(rid, get_global_transform());
	} else {
		ps()->body_set_state(rid, PhysicsServer::BODY_STATE_TRANSFORM, get_global_transform());
	}
}

void CollisionObject::_update_pickable() {
	if (!is_inside_tree()) {
		return;
	}
	const bool pickable = ray_pickable && is_visible_in_tree();
	if (area) {
		ps()->area_set_ray_pickable(rid, pickable);
	} else {
		ps()->body_set_ray_pickable(rid, pickable);
	}
}

void CollisionObject::_notification(int p_what) {
	if (!ps()) {
		return;
	}
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			_send_transform();
			const Ref<World> world = get_world();
			ERR_FAIL_COND(world.is_null());
			const RID space = world->get_space();
			if (area) {
				ps()->area_set_space(rid, space);
			} else {
				ps()->body_set_space(rid, space);
			}
			_update_pickable();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_send_transform();
			update_debug_shape_transforms();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_pickable();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (area) {
				ps()->area_set_space(rid, RID());
			} else {
				ps()->body_set_space(rid, RID());
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (debug_shapes_count > 0) {
				_clear_debug_shapes();
			}
		} break;
		default:
			break;
	}
}

String CollisionObject::get_configuration_warning() const {
	String warning = Spatial::get_configuration_warning();
	if (shapes.empty()) {
		if (warning != String()) {
			warning += "\n\n";
		}
		// The no-shape note itself has no text in a headless run.
	}
	return warning;
}

// ---- Picking ----

void CollisionObject::input_event_hook(Object *p_camera, const Ref<InputEvent> &p_event, const Vector3 &p_pos,
		const Vector3 &p_normal, int p_shape) {
	if (get_script_instance()) {
		// The script may free the object: the signal then has no one to come from.
		const ObjectID id = get_instance_id();
		get_script_instance()->call(SceneStringNames::get_singleton()->_input_event, p_camera, p_event, p_pos, p_normal, p_shape);
		if (!ObjectDB::get_instance(id)) {
			return;
		}
	}
	emit_signal(SceneStringNames::get_singleton()->input_event, p_camera, p_event, p_pos, p_normal, p_shape);
}

void CollisionObject::mouse_enter_hook() {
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

void CollisionObject::mouse_exit_hook() {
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

// ---- Layers and picking state ----

void CollisionObject::set_collision_layer(uint32_t p_layer) {
	collision_layer = p_layer;
	if (area) {
		ps()->area_set_collision_layer(rid, p_layer);
	} else {
		ps()->body_set_collision_layer(rid, p_layer);
	}
}

void CollisionObject::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	if (area) {
		ps()->area_set_collision_mask(rid, p_mask);
	} else {
		ps()->body_set_collision_mask(rid, p_mask);
	}
}

uint32_t CollisionObject::with_bit(uint32_t p_bits, int p_bit, bool p_value) {
	const uint32_t bit = 1u << (uint32_t(p_bit) & 31u);
	return p_value ? (p_bits | bit) : (p_bits & ~bit);
}

bool CollisionObject::has_bit(uint32_t p_bits, int p_bit) {
	return (p_bits >> (uint32_t(p_bit) & 31u)) & 1u;
}

void CollisionObject::set_collision_layer_bit(int p_bit, bool p_value) {
	set_collision_layer(with_bit(collision_layer, p_bit, p_value));
}

bool CollisionObject::get_collision_layer_bit(int p_bit) const {
	return has_bit(collision_layer, p_bit);
}

void CollisionObject::set_collision_mask_bit(int p_bit, bool p_value) {
	set_collision_mask(with_bit(collision_mask, p_bit, p_value));
}

bool CollisionObject::get_collision_mask_bit(int p_bit) const {
	return has_bit(collision_mask, p_bit);
}

void CollisionObject::set_ray_pickable(bool p_ray_pickable) {
	ray_pickable = p_ray_pickable;
	_update_pickable();
}

// ---- Shape owners ----

uint32_t CollisionObject::create_shape_owner(Object *p_owner) {
	const uint32_t id = shapes.empty() ? 0 : shapes.back()->key() + 1;
	OwnerRecord record;
	record.owner_id = p_owner ? p_owner->get_instance_id() : ObjectID(0);
	shapes[id] = record;
	return id;
}

void CollisionObject::remove_shape_owner(uint32_t owner) {
	ERR_FAIL_COND(!shapes.has(owner));
	shape_owner_clear_shapes(owner);
	shapes.erase(owner);
}

void CollisionObject::get_shape_owners(List<uint32_t> *r_owners) const {
	for (const Map<uint32_t, OwnerRecord>::Element *E = shapes.front(); E; E = E->next()) {
		r_owners->push_back(E->key());
	}
}

Array CollisionObject::_get_shape_owners() const {
	Array ret;
	for (const Map<uint32_t, OwnerRecord>::Element *E = shapes.front(); E; E = E->next()) {
		ret.push_back(int64_t(E->key()));
	}
	return ret;
}

void CollisionObject::shape_owner_set_transform(uint32_t p_owner, const Transform &p_transform) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	OwnerRecord &record = shapes[p_owner];
	record.xform = p_transform;
	for (int i = 0; i < record.shapes.size(); i++) {
		if (area) {
			ps()->area_set_shape_transform(rid, record.shapes[i].index, p_transform);
		} else {
			ps()->body_set_shape_transform(rid, record.shapes[i].index, p_transform);
		}
	}
}

Transform CollisionObject::shape_owner_get_transform(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), Transform());
	return shapes[p_owner].xform;
}

Object *CollisionObject::shape_owner_get_owner(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), nullptr);
	return ObjectDB::get_instance(shapes[p_owner].owner_id);
}

void CollisionObject::shape_owner_set_disabled(uint32_t p_owner, bool p_disabled) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	OwnerRecord &record = shapes[p_owner];
	if (record.disabled == p_disabled) {
		return;
	}
	record.disabled = p_disabled;
	for (int i = 0; i < record.shapes.size(); i++) {
		if (area) {
			ps()->area_set_shape_disabled(rid, record.shapes[i].index, p_disabled);
		} else {
			ps()->body_set_shape_disabled(rid, record.shapes[i].index, p_disabled);
		}
	}
}

bool CollisionObject::is_shape_owner_disabled(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), false);
	return shapes[p_owner].disabled;
}

void CollisionObject::shape_owner_add_shape(uint32_t p_owner, const Ref<Shape> &p_shape) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	ERR_FAIL_COND(p_shape.is_null());
	OwnerRecord &record = shapes[p_owner];
	ShapeEntry entry;
	entry.index = total_subshapes;
	entry.shape = p_shape;
	if (area) {
		ps()->area_add_shape(rid, p_shape->get_rid(), record.xform, record.disabled);
	} else {
		ps()->body_add_shape(rid, p_shape->get_rid(), record.xform, record.disabled);
	}
	record.shapes.push_back(entry);
	total_subshapes++;
}

int CollisionObject::shape_owner_get_shape_count(uint32_t p_owner) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), 0);
	return shapes[p_owner].shapes.size();
}

Ref<Shape> CollisionObject::shape_owner_get_shape(uint32_t p_owner, int p_shape) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), Ref<Shape>());
	ERR_FAIL_INDEX_V(p_shape, shapes[p_owner].shapes.size(), Ref<Shape>());
	return shapes[p_owner].shapes[p_shape].shape;
}

int CollisionObject::shape_owner_get_shape_index(uint32_t p_owner, int p_shape) const {
	ERR_FAIL_COND_V(!shapes.has(p_owner), -1);
	ERR_FAIL_INDEX_V(p_shape, shapes[p_owner].shapes.size(), -1);
	return shapes[p_owner].shapes[p_shape].index;
}

void CollisionObject::_free_debug_shape(ShapeEntry &r_entry) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->free(r_entry.debug_shape);
	}
	r_entry.debug_shape = RID();
	if (r_entry.shape.is_valid() && r_entry.shape->is_connected(sn->changed, this, "_shape_changed")) {
		r_entry.shape->disconnect(sn->changed, this, "_shape_changed");
	}
}

void CollisionObject::shape_owner_remove_shape(uint32_t p_owner, int p_shape) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	ERR_FAIL_INDEX(p_shape, shapes[p_owner].shapes.size());

	OwnerRecord &record = shapes[p_owner];
	const int index_to_remove = record.shapes[p_shape].index;
	if (area) {
		ps()->area_remove_shape(rid, index_to_remove);
	} else {
		ps()->body_remove_shape(rid, index_to_remove);
	}
	if (record.shapes[p_shape].debug_shape.is_valid()) {
		_free_debug_shape(record.shapes.write_access[p_shape]);
		debug_shapes_count--;
	}
	record.shapes.remove(p_shape);

	// Every later server shape moved down by one.
	for (Map<uint32_t, OwnerRecord>::Element *E = shapes.front(); E; E = E->next()) {
		Vector<ShapeEntry> &entries = E->value().shapes;
		for (int i = 0; i < entries.size(); i++) {
			if (entries[i].index > index_to_remove) {
				entries.write_access[i].index -= 1;
			}
		}
	}
	total_subshapes--;
}

void CollisionObject::shape_owner_clear_shapes(uint32_t p_owner) {
	ERR_FAIL_COND(!shapes.has(p_owner));
	while (shape_owner_get_shape_count(p_owner) > 0) {
		shape_owner_remove_shape(p_owner, 0);
	}
}

uint32_t CollisionObject::shape_find_owner(int p_shape_index) const {
	ERR_FAIL_INDEX_V(p_shape_index, total_subshapes, 0);
	for (const Map<uint32_t, OwnerRecord>::Element *E = shapes.front(); E; E = E->next()) {
		const Vector<ShapeEntry> &entries = E->value().shapes;
		for (int i = 0; i < entries.size(); i++) {
			if (entries[i].index == p_shape_index) {
				return E->key();
			}
		}
	}
	return 0;
}

// ---- Debug shapes ----
// The scene tree's collision-debugging hint is off in a headless run, so no owner is ever
// queued and no debug instance exists; the operations stay so that scripts may call them.

void CollisionObject::_update_debug_shapes() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	VisualServer *vs = VisualServer::get_singleton();
	for (Set<uint32_t>::Element *E = debug_shapes_to_update.front(); E; E = E->next()) {
		if (!shapes.has(E->get())) {
			continue;
		}
		OwnerRecord &record = shapes[E->get()];
		for (int i = 0; i < record.shapes.size(); i++) {
			ShapeEntry &entry = record.shapes.write_access[i];
			if (record.disabled) {
				if (entry.debug_shape.is_valid()) {
					_free_debug_shape(entry);
					debug_shapes_count--;
				}
				continue;
			}
			if (!vs) {
				continue;
			}
			if (!entry.debug_shape.is_valid()) {
				entry.debug_shape = vs->instance_create();
				vs->instance_set_scenario(entry.debug_shape, get_world()->get_scenario());
				if (!entry.shape->is_connected(sn->changed, this, "_shape_changed")) {
					Vector<Variant> binds;
					binds.push_back(entry.shape);
					entry.shape->connect(sn->changed, this, "_shape_changed", binds, CONNECT_DEFERRED);
				}
				debug_shapes_count++;
			}
			vs->instance_set_base(entry.debug_shape, entry.shape->get_debug_mesh()->get_rid());
			vs->instance_set_transform(entry.debug_shape, get_global_transform() * record.xform);
		}
	}
	debug_shapes_to_update.clear();
}

void CollisionObject::_shape_changed(const Ref<Shape> &p_shape) {
	VisualServer *vs = VisualServer::get_singleton();
	for (Map<uint32_t, OwnerRecord>::Element *E = shapes.front(); E; E = E->next()) {
		const Vector<ShapeEntry> &entries = E->value().shapes;
		for (int i = 0; i < entries.size(); i++) {
			if (entries[i].shape == p_shape && entries[i].debug_shape.is_valid() && vs) {
				vs->instance_set_base(entries[i].debug_shape, p_shape->get_debug_mesh()->get_rid());
			}
		}
	}
}

void CollisionObject::update_debug_shape_transforms() {
	if (debug_shapes_count <= 0) {
		return;
	}
	const Transform xform = get_global_transform();
	if (xform.is_equal_approx(debug_shape_old_transform)) {
		return;
	}
	debug_shape_old_transform = xform;
	VisualServer *vs = VisualServer::get_singleton();
	for (Map<uint32_t, OwnerRecord>::Element *E = shapes.front(); E; E = E->next()) {
		const OwnerRecord &record = E->value();
		for (int i = 0; i < record.shapes.size(); i++) {
			if (record.shapes[i].debug_shape.is_valid() && vs) {
				vs->instance_set_transform(record.shapes[i].debug_shape, debug_shape_old_transform * record.xform);
			}
		}
	}
}

void CollisionObject::_clear_debug_shapes() {
	for (Map<uint32_t, OwnerRecord>::Element *E = shapes.front(); E; E = E->next()) {
		Vector<ShapeEntry> &entries = E->value().shapes;
		for (int i = 0; i < entries.size(); i++) {
			if (entries[i].debug_shape.is_valid()) {
				_free_debug_shape(entries.write_access[i]);
			}
		}
	}
	debug_shapes_count = 0;
}

// ---- Registration ----

void CollisionObject::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_collision_layer", &CollisionObject::set_collision_layer);
	ClassDB::bind_method("get_collision_layer", &CollisionObject::get_collision_layer);
	ClassDB::bind_method("set_collision_mask", &CollisionObject::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &CollisionObject::get_collision_mask);
	ClassDB::bind_method("set_collision_layer_bit", &CollisionObject::set_collision_layer_bit);
	ClassDB::bind_method("get_collision_layer_bit", &CollisionObject::get_collision_layer_bit);
	ClassDB::bind_method("set_collision_mask_bit", &CollisionObject::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &CollisionObject::get_collision_mask_bit);
	ClassDB::bind_method("set_ray_pickable", &CollisionObject::set_ray_pickable);
	ClassDB::bind_method("is_ray_pickable", &CollisionObject::is_ray_pickable);
	ClassDB::bind_method("set_capture_input_on_drag", &CollisionObject::set_capture_input_on_drag);
	ClassDB::bind_method("get_capture_input_on_drag", &CollisionObject::get_capture_input_on_drag);
	ClassDB::bind_method("get_rid", &CollisionObject::get_rid);
	ClassDB::bind_method("create_shape_owner", &CollisionObject::create_shape_owner);
	ClassDB::bind_method("remove_shape_owner", &CollisionObject::remove_shape_owner);
	ClassDB::bind_method("get_shape_owners", &CollisionObject::_get_shape_owners);
	ClassDB::bind_method("shape_owner_set_transform", &CollisionObject::shape_owner_set_transform);
	ClassDB::bind_method("shape_owner_get_transform", &CollisionObject::shape_owner_get_transform);
	ClassDB::bind_method("shape_owner_get_owner", &CollisionObject::shape_owner_get_owner);
	ClassDB::bind_method("shape_owner_set_disabled", &CollisionObject::shape_owner_set_disabled);
	ClassDB::bind_method("is_shape_owner_disabled", &CollisionObject::is_shape_owner_disabled);
	ClassDB::bind_method("shape_owner_add_shape", &CollisionObject::shape_owner_add_shape);
	ClassDB::bind_method("shape_owner_get_shape_count", &CollisionObject::shape_owner_get_shape_count);
	ClassDB::bind_method("shape_owner_get_shape", &CollisionObject::shape_owner_get_shape);
	ClassDB::bind_method("shape_owner_get_shape_index", &CollisionObject::shape_owner_get_shape_index);
	ClassDB::bind_method("shape_owner_remove_shape", &CollisionObject::shape_owner_remove_shape);
	ClassDB::bind_method("shape_owner_clear_shapes", &CollisionObject::shape_owner_clear_shapes);
	ClassDB::bind_method("shape_find_owner", &CollisionObject::shape_find_owner);
	ClassDB::bind_method("_update_debug_shapes", &CollisionObject::_update_debug_shapes);
	ClassDB::bind_method("_shape_changed", &CollisionObject::_shape_changed);

	MethodSignature input_event("input_event",
			PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Node"),
			PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent"),
			PropertyInfo(Variant::VECTOR3, "click_position"), PropertyInfo(Variant::VECTOR3, "click_normal"));
	input_event.arguments.push_back(PropertyInfo(Variant::INT, "shape_idx"));
	ClassDB::add_signal(cls, input_event);
	ClassDB::add_signal(cls, MethodSignature("mouse_entered"));
	ClassDB::add_signal(cls, MethodSignature("mouse_exited"));

	ClassDB::add_property_group(cls, "Collision", "collision_");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_layer", "get_collision_layer");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_mask", "get_collision_mask");
	ClassDB::add_property_group(cls, "Input", "input_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "input_ray_pickable"), "set_ray_pickable", "is_ray_pickable");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "input_capture_on_drag"), "set_capture_input_on_drag",
			"get_capture_input_on_drag");
}
