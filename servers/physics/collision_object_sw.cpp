/*
 * Keeps an object's shape entries in step with their broad-phase elements. Edits change the entry
 * and queue the object on the server; the later update_shapes computes bounds in space coordinates
 * and passes them to _send_bounds, which creates a missing element or moves the existing one. A
 * bpid of 0 means the entry has no element, and a nonzero one belongs to the current space's broad
 * phase, so elements must be removed before the space pointer changes.
 */
#include "servers/physics/collision_object_sw.h"

#include "servers/physics/physics_server_sw.h"
#include "servers/physics/space_sw.h"

void CollisionObjectSW::_queue_shape_update() {
	// Several edits before the server's next pass collapse into one update.
	if (pending_shape_update.in_list()) {
		return;
	}
	PhysicsServerSW *server = PhysicsServerSW::singleton_sw;
	ERR_FAIL_NULL_MSG(server, "No 3D physics server to apply the shape change.");
	server->pending_shape_update_list.add(&pending_shape_update);
}

void CollisionObjectSW::add_shape(ShapeSW *p_shape, const Transform &p_transform, bool p_disabled) {
	Shape s;
	s.shape = p_shape;
	s.xform = p_transform;
	s.xform_inv = s.xform.affine_inverse();
	s.bpid = 0;
	s.area_cache = 0;
	s.disabled = p_disabled;
	shapes.push_back(s);
	p_shape->add_owner(this);
	_queue_shape_update();
}

void CollisionObjectSW::set_shape(int p_index, ShapeSW *p_shape) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes[p_index].shape->remove_owner(this);
	shapes.ptrw()[p_index].shape = p_shape;
	p_shape->add_owner(this);
	// The entry keeps its element: the next shape update moves it to the new bounds.
	_queue_shape_update();
}

void CollisionObjectSW::set_shape_transform(int p_index, const Transform &p_transform) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	Shape &s = shapes.ptrw()[p_index];
	s.xform = p_transform;
	s.xform_inv = p_transform.affine_inverse();
	_queue_shape_update();
}

// Only the flag changes: update_shapes does not look at it, so a disabled entry keeps its element
// and still forms pairs. Code that handles those pairs or cull results has to check the flag.
void CollisionObjectSW::set_shape_as_disabled(int p_index, bool p_disabled) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes.ptrw()[p_index].disabled = p_disabled;
	_queue_shape_update();
}

bool CollisionObjectSW::is_shape_set_as_disabled(int p_idx) const {
	CRASH_BAD_INDEX(p_idx, shapes.size());
	return shapes[p_idx].disabled;
}

void CollisionObjectSW::remove_shape(ShapeSW *p_shape) {
	// One shape can fill several entries, so the scan goes on after a match.
	for (int i = 0; i < shapes.size();) {
		if (shapes[i].shape == p_shape) {
			remove_shape(i); // The next entry has moved into place i.
		} else {
			i++;
		}
	}
}

void CollisionObjectSW::remove_shape(int p_index) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	// An element's subindex is its entry's index: every entry from here on gives its
	// element up, and the next shape update makes new ones under the new indices.
	Shape *w = shapes.ptrw();
	// With four entries, removing entry 1 drops the elements of 1, 2 and 3; old entries 2 and 3
	// return as 1 and 2. A nonzero bpid implies a space, so space is set where it is used.
	for (int i = p_index; i < shapes.size(); i++) {
		if (w[i].bpid == 0) {
			continue;
		}
		space->get_broadphase()->remove(w[i].bpid);
		w[i].bpid = 0;
	}
	w[p_index].shape->remove_owner(this);
	// The entry goes after the elements, so unpair callbacks run while their subindices still
	// match the list.
	shapes.remove(p_index);
	_queue_shape_update();
}

// Applied at once rather than queued; the subclass hook runs even outside a space.
void CollisionObjectSW::shape_changed() {
	if (space) {
		update_shapes();
	}
	shapes_changed();
}

void CollisionObjectSW::_set_static(bool p_static) {
	if (static_object == p_static) {
		return;
	}
	static_object = p_static;
	// Outside a space the stored flag is enough: _send_bounds passes it on when it creates the
	// elements.
	if (!space) {
		return;
	}
	BroadPhaseSW *broad_phase = space->get_broadphase();
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].bpid != 0) {
			broad_phase->set_static(shapes[i].bpid, static_object);
		}
	}
}

void CollisionObjectSW::_set_transform(const Transform &p_transform, bool p_update_shapes) {
	transform = p_transform;
	if (p_update_shapes) {
		update_shapes();
	}
}

void CollisionObjectSW::_send_bounds(BroadPhaseSW *p_broad_phase, int p_index, const AABB &p_aabb) {
	Shape &s = shapes.ptrw()[p_index];
	s.aabb_cache = p_aabb;
	if (s.bpid == 0) {
		s.bpid = p_broad_phase->create(this, p_index, p_aabb, static_object);
		// Not redundant: the octree's create ignores both the flag and the bounds, so set_static
		// and move must follow it.
		p_broad_phase->set_static(s.bpid, static_object);
	}
	p_broad_phase->move(s.bpid, p_aabb);
}

// The margin feeds on the cached bounds, which already include the last margin, yet it settles. A
// cube of size 2 is sent as 2, then 2.2 (margin 0.1 a side), then 2.22, approaching 2 / 0.9.
void CollisionObjectSW::update_shapes() {
	if (!space) {
		return;
	}
	BroadPhaseSW *broad_phase = space->get_broadphase();
	for (int i = 0; i < shapes.size(); i++) {
		Shape &s = shapes.ptrw()[i];
		Transform xform = transform * s.xform;
		AABB aabb = xform.xform(s.shape->get_aabb());
		// A margin of a twentieth of the previous bounds' half x + y size, so that slow
		// movers keep their element in place: a new entry, with zero bounds, gets none.
		aabb = aabb.grow(real_t((double(s.aabb_cache.size.x) + double(s.aabb_cache.size.y)) * 0.5 * 0.05));
		Vector3 scale = xform.basis.get_scale();
		s.area_cache = s.shape->get_area() * scale.x * scale.y * scale.z;
		_send_bounds(broad_phase, i, aabb);
	}
}

void CollisionObjectSW::update_shapes_with_motion(const Vector3 &p_motion) {
	if (!space) {
		return;
	}
	BroadPhaseSW *broad_phase = space->get_broadphase();
	for (int i = 0; i < shapes.size(); i++) {
		const Shape &s = shapes[i];
		Transform xform = transform * s.xform;
		AABB aabb = xform.xform(s.shape->get_aabb());
		AABB moved = aabb;
		moved.position += p_motion;
		// The union of the start and end boxes covers the straight sweep: x from 0 to 1 with a
		// motion of 3 gives 0 to 4. No margin is added.
		_send_bounds(broad_phase, i, aabb.merge(moved));
	}
}

void CollisionObjectSW::move_to_space(SpaceSW *p_space) {
	if (space) {
		// The old space is left while the space pointer still names it, since the elements must
		// come out of its broad phase.
		space->remove_object(this);
		BroadPhaseSW *broad_phase = space->get_broadphase();
		Shape *w = shapes.size() ? shapes.ptrw() : nullptr;
		for (int i = 0; i < shapes.size(); i++) {
			if (w[i].bpid != 0) {
				broad_phase->remove(w[i].bpid);
				w[i].bpid = 0;
			}
		}
	}
	space = p_space;
	if (space) {
		space->add_object(this);
		update_shapes();
	}
}

// Areas start static and so pair with no other static element until _set_static(false); bodies
// start as moving and ray pickable.
CollisionObjectSW::CollisionObjectSW(Type p_type) :
		type(p_type),
		static_object(p_type == TYPE_AREA),
		pending_shape_update(this),
		ray_pickable(p_type == TYPE_BODY) {}
