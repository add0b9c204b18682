#ifndef ZARVO_NODE_PART_H
#define ZARVO_NODE_PART_H

// A node's hold on a node it made for itself (a scroll bar, a popup, a timer): kept by
// instance id, not by address. A script that frees the part (`for c in get_children():
// c.free()`) leaves the owner with no part, never a dangling pointer, so every use asks
// get() and goes on without the part when it answers null.

#include "core/object.h"

template <class T>
class NodePart {
	// Ids are never reused, so a live object found by the id is the very part made; once
	// found dead the id is dropped and later asks skip the registry.
	mutable ObjectID id = 0;

public:
	NodePart() = default;
	NodePart(T *p_part) { set(p_part); }
	NodePart &operator=(T *p_part) {
		set(p_part);
		return *this;
	}

	void set(T *p_part) { id = p_part ? p_part->get_instance_id() : 0; }

	T *get() const {
		if (id == 0) {
			return nullptr;
		}
		Object *object = ObjectDB::get_instance(id);
		if (!object) {
			id = 0;
			return nullptr;
		}
		return static_cast<T *>(object);
	}

	// Whether p_object is the part; by id, so a comparison needs no lookup.
	bool is(const Object *p_object) const { return p_object && id != 0 && p_object->get_instance_id() == id; }
};

#endif // ZARVO_NODE_PART_H
