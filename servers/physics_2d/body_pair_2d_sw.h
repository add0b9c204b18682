#ifndef ZARVO_BODY_PAIR_2D_SW_H
#define ZARVO_BODY_PAIR_2D_SW_H

// The contact constraint between one shape entry of each of two bodies, made by the space
// when the entries' bounds start to overlap and deleted when they part. It registers in
// both bodies' constraint maps (body A at index 0, body B at 1), so waking and island
// gathering find it.

#include "core/math/vector2.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Space2DSW;

class BodyPair2DSW : public Constraint2DSW {
	enum {
		MAX_CONTACTS = 2
	};

	// Body A, then body B: the constraint's body array.
	Body2DSW *bodies[2];

	int shape_A;
	int shape_B;
	Space2DSW *space;
	Vector2 offset_B;
	Vector2 sep_axis;
	int contact_count = 0;
	bool collided = false;
	bool oneway_disabled = false;

public:
	_FORCE_INLINE_ Body2DSW *get_body_A() const { return bodies[0]; }
	_FORCE_INLINE_ Body2DSW *get_body_B() const { return bodies[1]; }
	_FORCE_INLINE_ int get_shape_A() const { return shape_A; }
	_FORCE_INLINE_ int get_shape_B() const { return shape_B; }
	_FORCE_INLINE_ Space2DSW *get_space() const { return space; }

	// The contact solver joins the pair with the step; until then no pair has anything to
	// solve.
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
	~BodyPair2DSW() override;
};

#endif // ZARVO_BODY_PAIR_2D_SW_H
