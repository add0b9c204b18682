/*
 * Keeps a collision object's list of shapes in step with its broad-phase elements. Edits to shapes
 * mostly just queue the object on the server; _refresh_shape_bounds later computes world
 * rectangles, creates missing elements and moves the others. An entry's bpid is nonzero only while
 * it has an element in the current space, so elements must be removed before the space pointer
 * changes. Each entry also registers the object once as an owner of its shape.
 */
#include "servers/physics_2d/collision_object_2d_sw.h"

#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

CollisionObject2DSW::CollisionObject2DSW(Type p_type) :
		type(p_type), _static(p_type == TYPE_AREA), pending_shape_update_list(this) {
}

// Leaves the server's queue, which would otherwise keep a node inside a destroyed object.
CollisionObject2DSW::~CollisionObject2DSW() {
	pending_shape_update_list.remove_from_list();
}

// The in_list check makes several edits before a flush cost one refresh.
void CollisionObject2DSW::_queue_shape_update() {
	Physics2DServerSW *server = Physics2DServerSW::singletonsw;
	// Objects built without a server (the broad-phase fixtures) have nothing to queue on.
	if (server && !pending_shape_update_list.in_list()) {
		server->get_shape_update_queue().add(&pending_shape_update_list);
	}
}

void CollisionObject2DSW::append_shape(Shape2DSW *p_shape, const Transform2D &p_transform, bool p_disabled) {
	Shape s;
	s.xform = p_transform;
	s.xform_inv = p_transform.affine_inverse();
	s.shape = p_shape;
	s.disabled = p_disabled;
	// push_back returns true on failure; the shape then gains no owner, as no entry would release
	// it.
	if (shapes.push_back(s)) {
		return;
	}
	p_shape->add_owner(this);
	_queue_shape_update();
}

void CollisionObject2DSW::set_shape(int p_index, Shape2DSW *p_shape) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	Shape &s = shapes.ptrw()[p_index];
	s.shape->remove_owner(this);
	s.shape = p_shape;
	p_shape->add_owner(this);
	// The entry keeps its element: the pending refresh moves it to the new bounds.
	_queue_shape_update();
}

void CollisionObject2DSW::set_shape_transform(int p_index, const Transform2D &p_transform) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	Shape &s = shapes.ptrw()[p_index];
	s.xform = p_transform;
	s.xform_inv = p_transform.affine_inverse();
	_queue_shape_update();
}

void CollisionObject2DSW::set_shape_metadata(int p_index, const Variant &p_metadata) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	shapes.ptrw()[p_index].metadata = p_metadata;
}

void CollisionObject2DSW::set_shape_as_disabled(int p_index, bool p_disabled) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	Shape &s = shapes.ptrw()[p_index];
	if (s.disabled == p_disabled) {
		return;
	}
	s.disabled = p_disabled;
	if (!space) {
		return;
	}
	// Disabling removes the element and ends its pairs at once, while enabling waits for the
	// queued refresh to create a new one.
	if (p_disabled && s.bpid != 0) {
		space->get_broadphase()->remove(s.bpid);
		s.bpid = 0;
		_queue_shape_update();
	} else if (!p_disabled && s.bpid == 0) {
		_queue_shape_update();
	}
}

void CollisionObject2DSW::set_shape_as_one_way_collision(int p_index, bool p_one_way, real_t p_margin) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	Shape &s = shapes.ptrw()[p_index];
	s.one_way_collision = p_one_way;
	s.one_way_collision_margin = p_margin;
}

bool CollisionObject2DSW::check_shape_index(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, shapes.size(), false);
	return true;
}

// An element keeps its index from creation, so all entries from p_index on lose theirs. Removing 1
// of 0..3 drops the elements of 1, 2 and 3; the old 2 and 3 return as 1 and 2. A nonzero bpid
// implies a space, so space needs no check.
void CollisionObject2DSW::remove_shape(int p_index) {
	ERR_FAIL_INDEX(p_index, shapes.size());
	for (int i = p_index; i < shapes.size(); i++) {
		Shape &s = shapes.ptrw()[i];
		if (s.bpid == 0) {
			continue;
		}
		// Removing the element ends its pairs; the later entries come back under their new
		// indices at the next refresh.
		space->get_broadphase()->remove(s.bpid);
		s.bpid = 0;
	}
	shapes[p_index].shape->remove_owner(this);
	shapes.remove(p_index);
	_queue_shape_update();
}

// One shape may be in several entries, and each removal releases one ownership.
void CollisionObject2DSW::remove_shape(Shape2DSW *p_shape) {
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].shape == p_shape) {
			remove_shape(i);
			i--; // The next entry moved into this index.
		}
	}
}

void CollisionObject2DSW::shape_changed() {
	if (space) {
		refresh_shape_bounds();
	}
	shapes_changed();
}

// Needs a space. Disabled entries are skipped, so they get no element and keep their old cache.
void CollisionObject2DSW::_refresh_shape_bounds(const Vector2 *p_motion) {
	BroadPhase2DSW *broadphase = space->get_broadphase();
	for (int i = 0; i < shapes.size(); i++) {
		Shape &s = shapes.ptrw()[i];
		if (s.disabled) {
			continue;
		}
		const Transform2D xform = transform * s.xform;
		Rect2 shape_aabb = xform.xform(s.shape->get_aabb());
		if (p_motion) {
			// The swept box is exact: it is made anew every step.
			shape_aabb = shape_aabb.merge(Rect2(shape_aabb.position + *p_motion, shape_aabb.size));
		} else {
			// The margin grows with the previous bounds, so small moves stay inside the
			// element; a new entry (zero cache) gets none.
			const real_t margin =
					real_t((double(s.aabb_cache.size.width) + double(s.aabb_cache.size.height)) * 0.5 * 0.05);
			shape_aabb = shape_aabb.grow(margin);
		}
		// Kept for the next margin. A still 40 x 20 shape is stored as 40 x 20 first, then with a
		// margin of 1.5 as 43 x 23, then with 1.65 as 43.3 x 23.3, so the growth settles.
		s.aabb_cache = shape_aabb;
		if (s.bpid == 0) {
			s.bpid = broadphase->create(this, i, shape_aabb, _static);
			// Set before the first move, since a broad phase may ignore the flag in create; the
			// element is then placed as the right kind straight away.
			broadphase->set_static(s.bpid, _static);
		}
		broadphase->move(s.bpid, shape_aabb);
	}
}

void CollisionObject2DSW::refresh_shape_bounds() {
	_refresh_shape_bounds(nullptr);
}

void CollisionObject2DSW::refresh_shape_bounds_with_motion(const Vector2 &p_motion) {
	if (space && !shapes.empty()) {
		_refresh_shape_bounds(&p_motion);
	}
}

// Without p_refresh_shapes the elements keep their old bounds until a later refresh.
void CollisionObject2DSW::_set_transform(const Transform2D &p_transform, bool p_refresh_shapes) {
	transform = p_transform;
	if (p_refresh_shapes && space) {
		refresh_shape_bounds();
	}
}

// Outside a space only the flag changes; elements created later take it over.
void CollisionObject2DSW::_set_static(bool p_static) {
	if (_static == p_static) {
		return;
	}
	_static = p_static;
	if (!space) {
		return;
	}
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].bpid != 0) {
			space->get_broadphase()->set_static(shapes[i].bpid, _static);
		}
	}
}

void CollisionObject2DSW::_unregister_shapes() {
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].bpid != 0) {
			Shape &s = shapes.ptrw()[i];
			space->get_broadphase()->remove(s.bpid);
			s.bpid = 0;
		}
	}
}

// The old elements are removed while space still points at their broad phase. A null p_space
// leaves the object in no space.
void CollisionObject2DSW::move_to_space(Space2DSW *p_space) {
	if (space) {
		space->remove_object(this);
		_unregister_shapes();
	}
	space = p_space;
	if (space) {
		space->add_object(this);
		refresh_shape_bounds();
	}
}
