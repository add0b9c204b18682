#ifndef ZARVO_CONSTRAINT_ORDER_KEY_H
#define ZARVO_CONSTRAINT_ORDER_KEY_H

// The order in which the step walks a body's constraints, and so the order in which it
// builds islands and solves them. The solver's result depends on that order, so it must
// not depend on where the heap put the constraints: a pair is ordered by the creation
// order of the two objects it joins and their shape indices, a joint by the order in
// which it was made. No two live constraints share a key; the constraint's own serial
// settles what the rest leaves equal.

#include <cstdint>

// The next of the numbers handed to physics objects and constraints as they are made, in
// the order they are made.
inline uint64_t physics_creation_serial() {
	static uint64_t counter = 0;
	return __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED);
}

struct ConstraintOrderKey {
	enum Kind : uint32_t {
		KIND_BODY_PAIR,
		KIND_AREA_PAIR, // an area and a body
		KIND_AREA_AREA_PAIR,
		KIND_JOINT,
	};

	uint32_t kind = KIND_JOINT;
	// The creation serials of the two objects of a pair; a joint's own in the first.
	uint64_t object_a = 0;
	uint64_t object_b = 0;
	uint64_t shapes = 0;
	uint64_t serial = physics_creation_serial();

	ConstraintOrderKey() { object_a = serial; }

	void set_pair(Kind p_kind, uint64_t p_object_a, int p_shape_a, uint64_t p_object_b, int p_shape_b) {
		kind = p_kind;
		object_a = p_object_a;
		object_b = p_object_b;
		shapes = (uint64_t(uint32_t(p_shape_a)) << 32) | uint32_t(p_shape_b);
	}

	bool operator<(const ConstraintOrderKey &p_other) const {
		if (kind != p_other.kind) {
			return kind < p_other.kind;
		}
		if (object_a != p_other.object_a) {
			return object_a < p_other.object_a;
		}
		if (object_b != p_other.object_b) {
			return object_b < p_other.object_b;
		}
		if (shapes != p_other.shapes) {
			return shapes < p_other.shapes;
		}
		return serial < p_other.serial;
	}
};

// The comparator of the maps and sets of constraints (Map, Set): by their keys.
template <class T>
struct ConstraintOrderComparator {
	static bool less(const T *p_a, const T *p_b) { return p_a->get_order_key() < p_b->get_order_key(); }
};

#endif // ZARVO_CONSTRAINT_ORDER_KEY_H
