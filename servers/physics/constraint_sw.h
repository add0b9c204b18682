#ifndef ZARVO_CONSTRAINT_SW_H
#define ZARVO_CONSTRAINT_SW_H

// What the step's solver iterates: body pairs, area pairs and joints. Each names the
// bodies it ties together; the step threads islands through the links below and calls
// setup once per step, then solve as many times as the solver rounds ask.

#include "core/map.h"
#include "core/rid.h"
#include "core/set.h"
#include "servers/physics/constraint_order_key.h"

class BodySW;

class ConstraintSW : public RID_Data {
	BodySW **_body_ptr;
	int _body_count;
	uint64_t island_step = 0;
	ConstraintSW *island_next = nullptr;
	ConstraintSW *island_list_next = nullptr;
	int priority = 1;
	bool disabled_collisions_between_bodies = true;
	RID self;
	ConstraintOrderKey order_key;

protected:
	ConstraintSW(BodySW **p_body_ptr = nullptr, int p_body_count = 0) :
			_body_ptr(p_body_ptr), _body_count(p_body_count) {}

public:
	// Set by a pair before it joins any map or set: the key orders them.
	_FORCE_INLINE_ void set_order_key_pair(ConstraintOrderKey::Kind p_kind, uint64_t p_id_a, int p_shape_a, uint64_t p_id_b,
			int p_shape_b) {
		order_key.set_pair(p_kind, p_id_a, p_shape_a, p_id_b, p_shape_b);
	}
	_FORCE_INLINE_ const ConstraintOrderKey &get_order_key() const { return order_key; }

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }

	_FORCE_INLINE_ ConstraintSW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(ConstraintSW *p_next) { island_next = p_next; }

	_FORCE_INLINE_ ConstraintSW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(ConstraintSW *p_next) { island_list_next = p_next; }

	_FORCE_INLINE_ BodySW **get_body_ptr() const { return _body_ptr; }
	_FORCE_INLINE_ int get_body_count() const { return _body_count; }

	// Solver rounds this constraint takes part in; below 1 counts as 1.
	_FORCE_INLINE_ void set_priority(int p_priority) { priority = p_priority; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	_FORCE_INLINE_ void disable_collisions_between_bodies(bool p_disabled) { disabled_collisions_between_bodies = p_disabled; }
	_FORCE_INLINE_ bool is_disabled_collisions_between_bodies() const { return disabled_collisions_between_bodies; }

	// Once per step, before solving; the step does not read the result.
	virtual bool setup(real_t p_step) = 0;
	// Any number of times per step.
	virtual void solve(real_t p_step) = 0;

	~ConstraintSW() override {}
};

// A body's constraints with the index it has in each, and an area's: in key order.
using ConstraintMapSW = Map<ConstraintSW *, int, ConstraintOrderComparator<ConstraintSW>>;
using ConstraintSetSW = Set<ConstraintSW *, ConstraintOrderComparator<ConstraintSW>>;

#endif // ZARVO_CONSTRAINT_SW_H
