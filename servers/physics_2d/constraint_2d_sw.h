#ifndef ZARVO_CONSTRAINT_2D_SW_H
#define ZARVO_CONSTRAINT_2D_SW_H

// What the step solves between bodies: the contact pairs, the area pairs (which only
// record overlaps) and the joints. The step gathers constraints into islands through the
// island fields and asks each one to set up and solve itself.

#include "core/map.h"
#include "core/rid.h"
#include "core/set.h"
#include "servers/physics/constraint_order_key.h"

class Body2DSW;

class Constraint2DSW : public RID_Data {
	Body2DSW **_body_ptr;
	int _body_count;
	uint64_t island_step = 0;
	Constraint2DSW *island_next = nullptr;
	Constraint2DSW *island_list_next = nullptr;
	bool disabled_collisions_between_bodies = true;
	RID self;
	ConstraintOrderKey order_key;

protected:
	Constraint2DSW(Body2DSW **p_body_ptr = nullptr, int p_body_count = 0) :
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

	_FORCE_INLINE_ Constraint2DSW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(Constraint2DSW *p_next) { island_next = p_next; }

	_FORCE_INLINE_ Constraint2DSW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(Constraint2DSW *p_next) { island_list_next = p_next; }

	_FORCE_INLINE_ Body2DSW **get_body_ptr() const { return _body_ptr; }
	_FORCE_INLINE_ int get_body_count() const { return _body_count; }

	_FORCE_INLINE_ void disable_collisions_between_bodies(bool p_disabled) { disabled_collisions_between_bodies = p_disabled; }
	_FORCE_INLINE_ bool is_disabled_collisions_between_bodies() const { return disabled_collisions_between_bodies; }

	// False: nothing to solve this step.
	virtual bool setup(real_t p_step) = 0;
	virtual void solve(real_t p_step) = 0;

	~Constraint2DSW() override {}
};

// A body's constraints with the index it has in each, and an area's: in key order.
using ConstraintMap2DSW = Map<Constraint2DSW *, int, ConstraintOrderComparator<Constraint2DSW>>;
using ConstraintSet2DSW = Set<Constraint2DSW *, ConstraintOrderComparator<Constraint2DSW>>;

#endif // ZARVO_CONSTRAINT_2D_SW_H
