/*
 * Keeps the state the engine's objects share with their Bullet objects: collision flags, layers,
 * exceptions, the transform and the shape built from a list of slots. A scaled transform is split,
 * the scale going to body_scale and the rest to Bullet, and get_transform joins them again. Slot
 * and scale changes go through shapes_changed, which lists the object with its space; flush_shapes
 * later leads to rebuild_shapes, which makes main_shape and calls main_shape_changed. Bullet
 * shapes dropped from a slot wait in retired_shapes until that build, because the Bullet object
 * may still use them.
 */
#include "modules/bullet/collision_object_bullet.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "core/error_macros.h"
#include "modules/bullet/area_bullet.h"
#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/space_bullet.h"
#include "modules/bullet/zarvo_collision_dispatcher.h"

// The lengths of the basis columns: the scale the basis applies along its own axes.
static Vector3 column_lengths(const Basis &p_basis) {
	return Vector3(p_basis.get_axis(0).length(), p_basis.get_axis(1).length(), p_basis.get_axis(2).length());
}

CollisionObjectBullet::~CollisionObjectBullet() {
	// The derived parts are gone: only the areas' lists are mended, nobody is told.
	for (int i = overlapped_areas.size() - 1; i >= 0; i--) {
		AreaBullet *area = overlapped_areas[i];
		CollisionObjectBullet::on_exit_area(area);
		area->forget_overlap(this);
	}
	// Nothing here takes the object out of a world, so it must have left before this point, or the
	// world would keep a pointer to freed memory.
	delete bt_object;
	bt_object = nullptr;
}

void CollisionObjectBullet::setup_bullet_object(btCollisionObject *p_object) {
	bt_object = p_object;
	bt_object->setUserPointer(this);
	bt_object->setUserIndex(kind);
	set_collisions_enabled(collisions_enabled);
	bt_object->setCollisionFlags(bt_object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
}

void CollisionObjectBullet::set_collisions_enabled(bool p_enabled) {
	collisions_enabled = p_enabled;
	if (!bt_object) {
		return;
	}
	const int flags = bt_object->getCollisionFlags();
	if (p_enabled) {
		bt_object->setCollisionFlags(flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
	} else {
		bt_object->setCollisionFlags(flags | btCollisionObject::CF_NO_CONTACT_RESPONSE);
	}
}

void CollisionObjectBullet::set_collision_layer(uint32_t p_layer) {
	if (collision_layer == p_layer) {
		return;
	}
	collision_layer = p_layer;
	on_collision_filters_changed();
}

void CollisionObjectBullet::set_collision_mask(uint32_t p_mask) {
	if (collision_mask == p_mask) {
		return;
	}
	collision_mask = p_mask;
	on_collision_filters_changed();
}

// Binary search for the first entry not less than p_rid. In a list 2, 5, 9, looking for 5 gives
// index 1 and found; looking for 6 gives index 2 and not found, which is where an insertion keeps
// the list sorted. An empty list gives 0.
static int find_sorted(const Vector<RID> &p_list, const RID &p_rid, bool &r_found) {
	int low = 0;
	int high = p_list.size();
	while (low < high) {
		const int middle = (low + high) / 2;
		if (p_list[middle] < p_rid) {
			low = middle + 1;
		} else {
			high = middle;
		}
	}
	r_found = low < p_list.size() && p_list[low] == p_rid;
	return low;
}

// Bullet keeps its own ignore list; the pairs already in the cache were filtered before
// the change, so they are dropped and filtered afresh.
static void apply_exception(CollisionObjectBullet *p_self, const CollisionObjectBullet *p_other, bool p_ignore) {
	btCollisionObject *object = p_self->get_bt_object();
	if (!object) {
		return;
	}
	object->setIgnoreCollisionCheck(p_other->get_bt_object(), p_ignore);
	SpaceBullet *space = p_self->get_space();
	if (space && object->getBroadphaseHandle()) {
		space->get_broadphase()->getOverlappingPairCache()->cleanProxyFromPairs(object->getBroadphaseHandle(), space->get_dispatcher());
	}
}

void CollisionObjectBullet::add_collision_exception(const CollisionObjectBullet *p_other) {
	bool found;
	const int at = find_sorted(exceptions, p_other->get_self(), found);
	if (found) {
		// Bullet keeps one entry per call and a removal takes back one: a second entry
		// would keep ignoring the pair after the exception was removed.
		return;
	}
	exceptions.insert(at, p_other->get_self());
	apply_exception(this, p_other, true);
}

void CollisionObjectBullet::remove_collision_exception(const CollisionObjectBullet *p_other) {
	bool found;
	const int at = find_sorted(exceptions, p_other->get_self(), found);
	if (found) {
		exceptions.remove(at);
	}
	apply_exception(this, p_other, false);
}

bool CollisionObjectBullet::has_collision_exception(const CollisionObjectBullet *p_other) const {
	bool found;
	find_sorted(exceptions, p_other->get_self(), found);
	return found;
}

void CollisionObjectBullet::set_transform(const Transform &p_transform) {
	set_body_scale(column_lengths(p_transform.basis));
	btTransform bt_transform = to_bullet(p_transform);
	strip_basis_scale(bt_transform);
	set_bullet_transform(bt_transform);
}

Transform CollisionObjectBullet::get_transform() const {
	Transform t = from_bullet(get_bullet_transform());
	// The scale was taken from the basis columns, so it goes back onto the columns:
	// scaling rows would turn a rotated, non-uniformly scaled basis into another one.
	for (int row = 0; row < 3; row++) {
		for (int column = 0; column < 3; column++) {
			t.basis[row][column] *= body_scale[column];
		}
	}
	return t;
}

void CollisionObjectBullet::set_body_scale(const Vector3 &p_scale) {
	const Vector3 d = (p_scale - body_scale).abs();
	// The difference is measured from the stored scale, so slow drift still gets through: starting
	// at 1, a scale of 1.0006 is ignored, but 1.0012 after it is taken and the shapes are rebuilt.
	if (d.x > 0.001f || d.y > 0.001f || d.z > 0.001f) {
		body_scale = p_scale;
		on_body_scale_changed();
	}
}

void CollisionObjectBullet::on_exit_area(AreaBullet *p_area) {
	const int at = overlapped_areas.find(p_area);
	if (at != -1) {
		overlapped_areas.remove(at);
	}
}

void CollisionObjectBullet::set_bullet_transform(const btTransform &p_transform) {
	bt_object->setWorldTransform(p_transform);
	notify_transform_changed();
}

btTransform CollisionObjectBullet::get_bullet_transform() const {
	return bt_object->getWorldTransform();
}

// ---------------------------------------------------------------------------------------

RigidCollisionObjectBullet::~RigidCollisionObjectBullet() {
	// The order matters: the space drops its pointer first, then the slots hand their shapes to
	// retired_shapes. Those are freed last, because destroy_main_compound reads the type of
	// main_shape, which can be one of them.
	leave_pending_list();
	remove_all_shapes(true, true);
	destroy_main_compound();
	delete_retired_shapes();
}

void RigidCollisionObjectBullet::delete_retired_shapes() {
	for (int i = 0; i < retired_shapes.size(); i++) {
		delete retired_shapes[i];
	}
	retired_shapes.clear();
}

// With A listed before B, another change to A makes the order B, A. An object without a space is
// only marked; enter_pending_list lists it once it has one.
void RigidCollisionObjectBullet::shapes_changed() {
	shapes_pending = true;
	// The list keeps the order of the last changes: a change built at once would have
	// put the object back into its world after the others.
	if (pending_listed && !space->is_last_pending(this)) {
		space->remove_pending_shapes(this);
		pending_listed = false;
	}
	enter_pending_list();
}

void RigidCollisionObjectBullet::flush_shapes() {
	if (!shapes_pending) {
		return;
	}
	if (pending_listed) {
		// Each build puts its object back into the world: they go in their order.
		space->flush_pending_shapes();
		return;
	}
	shapes_pending = false;
	rebuild_shapes();
}

void RigidCollisionObjectBullet::leave_pending_list() {
	if (pending_listed) {
		space->remove_pending_shapes(this);
		pending_listed = false;
	}
}

void RigidCollisionObjectBullet::enter_pending_list() {
	if (shapes_pending && space && !pending_listed) {
		space->add_pending_shapes(this);
		pending_listed = true;
	}
}

void RigidCollisionObjectBullet::destroy_main_compound() {
	// A compound belongs to main_shape itself; a shape used directly belongs to its slot and is
	// freed through the slot or retired_shapes.
	if (main_shape && main_shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
		delete main_shape;
	}
	main_shape = nullptr;
}

static void slot_from_transform(RigidCollisionObjectBullet::ShapeSlot &r_slot, const Transform &p_transform) {
	r_slot.scale = to_bullet(column_lengths(p_transform.basis));
	r_slot.transform = to_bullet(p_transform);
	strip_basis_scale(r_slot.transform);
}

btTransform RigidCollisionObjectBullet::adjusted_transform(const ShapeSlot &p_slot) const {
	btTransform t = p_slot.transform;
	if (p_slot.shape && p_slot.shape->get_type() == PhysicsServer::SHAPE_HEIGHTMAP) {
		// Bullet centres a height field on its height range; the slot places it as given.
		const HeightMapShapeBullet *height_map = static_cast<const HeightMapShapeBullet *>(p_slot.shape);
		// The middle of the range: heights from -2 to 6 give -2 + 8 * 0.5 = 2.
		const real_t lift = height_map->get_min_height() + (height_map->get_max_height() - height_map->get_min_height()) * 0.5f;
		t.getOrigin() += btVector3(0, lift, 0);
	}
	return t;
}

void RigidCollisionObjectBullet::ensure_bullet_shape(ShapeSlot &r_slot) {
	if (r_slot.bt_shape) {
		return;
	}
	if (r_slot.enabled) {
		// Both scales are built into the shape, axis by axis: a slot scale of 2 and a body scale
		// of 3 make 6. A new scale therefore needs a new Bullet shape, not just a new transform.
		r_slot.bt_shape = r_slot.shape->build_bullet_shape(r_slot.scale * to_bullet(body_scale), 0);
	} else {
		// An empty shape holds the place of a disabled slot, so the child indices of the compound
		// stay equal to the slot indices.
		r_slot.bt_shape = new btEmptyShape;
	}
}

// Clearing bt_shape makes ensure_bullet_shape build a new one at the next rebuild. The old one is
// not freed here, since the Bullet object may still be using it.
void RigidCollisionObjectBullet::retire_slot_bullet_shape(ShapeSlot &r_slot) {
	if (r_slot.bt_shape) {
		retired_shapes.push_back(r_slot.bt_shape);
		r_slot.bt_shape = nullptr;
	}
}

// The old shapes are freed before the new ones exist, so nothing may use the Bullet object's shape
// until main_shape_changed has run; both paths end with that call. A slot whose bt_shape is still
// set keeps it, unless force_shape_rebuild is set.
void RigidCollisionObjectBullet::rebuild_shapes() {
	// Also when called directly: what was pending is built now.
	shapes_pending = false;
	destroy_main_compound();
	delete_retired_shapes();
	ShapeSlot *slots = shapes.ptrw();
	if (force_shape_rebuild) {
		for (int i = 0; i < shapes.size(); i++) {
			delete slots[i].bt_shape;
			slots[i].bt_shape = nullptr;
		}
		force_shape_rebuild = false;
	}

	if (shapes.size() == 1) {
		const btTransform t = adjusted_transform(slots[0]);
		const btMatrix3x3 &b = t.getBasis();
		const btVector3 &o = t.getOrigin();
		// A single slot at the identity needs no compound around it. The comparison is exact, so
		// even a tiny offset or rotation takes the compound path below.
		if (o.x() == 0 && o.y() == 0 && o.z() == 0 && b[0][0] == 1 && b[0][1] == 0 && b[0][2] == 0 && b[1][0] == 0 && b[1][1] == 1 && b[1][2] == 0 && b[2][0] == 0 && b[2][1] == 0 && b[2][2] == 1) {
			ensure_bullet_shape(slots[0]);
			main_shape = slots[0].bt_shape;
			main_shape_changed();
			return;
		}
	}

	btCompoundShape *compound = new btCompoundShape(true, shapes.size());
	for (int i = 0; i < shapes.size(); i++) {
		ensure_bullet_shape(slots[i]);
		btTransform t = adjusted_transform(slots[i]);
		// The children's positions have to follow the body scale too: a slot at x = 2 on a body of
		// scale 3 goes to x = 6.
		t.getOrigin() *= to_bullet(body_scale);
		compound->addChildShape(t, slots[i].bt_shape);
	}
	compound->recalculateLocalAabb();
	main_shape = compound;
	main_shape_changed();
}

void RigidCollisionObjectBullet::on_body_scale_changed() {
	CollisionObjectBullet::on_body_scale_changed();
	// The base call only raises force_shape_rebuild; without this one no build would be pending to
	// act on it.
	shapes_changed();
}

void RigidCollisionObjectBullet::add_shape(ShapeBullet *p_shape, const Transform &p_transform, bool p_disabled) {
	ShapeSlot slot;
	slot.shape = p_shape;
	slot_from_transform(slot, p_transform);
	slot.enabled = !p_disabled;
	shapes.push_back(slot);
	// An owner is added per slot, even when the same shape fills several, and destroy_slot_shape
	// removes one per slot.
	p_shape->add_owner(this);
	shapes_changed();
}

void RigidCollisionObjectBullet::set_shape(int p_index, ShapeBullet *p_shape) {
	ERR_FAIL_INDEX(p_index, get_shape_count());
	ShapeSlot &slot = shapes.ptrw()[p_index];
	slot.shape->remove_owner(this, false);
	p_shape->add_owner(this);
	slot.shape = p_shape;
	retire_slot_bullet_shape(slot);
	shapes_changed();
}

void RigidCollisionObjectBullet::set_shape_transform(int p_index, const Transform &p_transform) {
	ERR_FAIL_INDEX(p_index, get_shape_count());
	slot_from_transform(shapes.ptrw()[p_index], p_transform);
	on_shape_changed(p_index);
}

void RigidCollisionObjectBullet::set_shape_disabled(int p_index, bool p_disabled) {
	ERR_FAIL_INDEX(p_index, get_shape_count());
	ShapeSlot &slot = shapes.ptrw()[p_index];
	if (slot.enabled == !p_disabled) {
		return;
	}
	slot.enabled = !p_disabled;
	on_shape_changed(p_index);
}

bool RigidCollisionObjectBullet::is_shape_disabled(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, get_shape_count(), false);
	return !shapes[p_index].enabled;
}

ShapeBullet *RigidCollisionObjectBullet::get_shape(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, get_shape_count(), nullptr);
	return shapes[p_index].shape;
}

Transform RigidCollisionObjectBullet::get_shape_transform(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, get_shape_count(), Transform());
	return from_bullet(shapes[p_index].transform);
}

void RigidCollisionObjectBullet::on_shape_changed(int p_index) {
	ERR_FAIL_INDEX(p_index, get_shape_count());
	// Every Bullet shape built from the same shape points into the data that changed.
	ShapeBullet *changed = shapes[p_index].shape;
	ShapeSlot *slots = shapes.ptrw();
	for (int i = 0; i < shapes.size(); i++) {
		if (i == p_index || slots[i].shape == changed) {
			retire_slot_bullet_shape(slots[i]);
		}
	}
	shapes_changed();
}

// The slot stays in the list with its shape pointer still set, so the callers must remove it or
// clear the list afterwards. They also vouch for p_index, which is not checked here.
void RigidCollisionObjectBullet::destroy_slot_shape(int p_index, bool p_permanently) {
	ShapeSlot &slot = shapes.ptrw()[p_index];
	slot.shape->remove_owner(this, p_permanently);
	retire_slot_bullet_shape(slot);
}

void RigidCollisionObjectBullet::remove_shape_full(int p_index) {
	ERR_FAIL_INDEX(p_index, get_shape_count());
	destroy_slot_shape(p_index, false);
	shapes.remove(p_index);
	shapes_changed();
}

void RigidCollisionObjectBullet::remove_shape_full(ShapeBullet *p_shape) {
	// Runs backwards because a removal shifts the later slots down: going up would skip the second
	// of two neighbouring slots with the same shape.
	for (int i = shapes.size() - 1; i >= 0; i--) {
		if (shapes[i].shape == p_shape) {
			destroy_slot_shape(i, false);
			shapes.remove(i);
		}
	}
	shapes_changed();
}

void RigidCollisionObjectBullet::remove_all_shapes(bool p_permanently, bool p_skip_rebuild) {
	for (int i = shapes.size() - 1; i >= 0; i--) {
		destroy_slot_shape(i, p_permanently);
	}
	shapes.clear();
	// shapes_changed could list the object with its space again, which must not happen once the
	// destructor has left that list.
	if (!p_skip_rebuild) {
		shapes_changed();
	}
}

// Answers the first slot when the shape fills several, and -1 when it fills none.
int RigidCollisionObjectBullet::find_shape_index(ShapeBullet *p_shape) {
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].shape == p_shape) {
			return i;
		}
	}
	return -1;
}
