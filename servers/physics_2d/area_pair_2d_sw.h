#ifndef ZARVO_AREA_PAIR_2D_SW_H
#define ZARVO_AREA_PAIR_2D_SW_H

// The constraints that follow an area entry overlapping a body entry (AreaPair2DSW) or
// another area's entry (Area2Pair2DSW). They are never solved: their setup records
// entering and leaving for the area's overrides and monitors.

#include "servers/physics_2d/constraint_2d_sw.h"

class Area2DSW;

class AreaPair2DSW : public Constraint2DSW {
	Body2DSW *body;
	Area2DSW *area;
	int body_shape;
	int area_shape;
	bool colliding = false;

	// The leaving half of setup, also run when an overlapping pair is deleted.
	void _leave();

public:
	_FORCE_INLINE_ Body2DSW *get_body() const { return body; }
	_FORCE_INLINE_ Area2DSW *get_area() const { return area; }
	_FORCE_INLINE_ int get_body_shape() const { return body_shape; }
	_FORCE_INLINE_ int get_area_shape() const { return area_shape; }
	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	// Records entering and leaving; never anything to solve.
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape);
	~AreaPair2DSW() override;
};

class Area2Pair2DSW : public Constraint2DSW {
	Area2DSW *area_a;
	Area2DSW *area_b;
	int shape_a;
	int shape_b;
	bool colliding = false;

	void _leave();

public:
	_FORCE_INLINE_ Area2DSW *get_area_a() const { return area_a; }
	_FORCE_INLINE_ Area2DSW *get_area_b() const { return area_b; }
	_FORCE_INLINE_ int get_shape_a() const { return shape_a; }
	_FORCE_INLINE_ int get_shape_b() const { return shape_b; }
	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b);
	~Area2Pair2DSW() override;
};

#endif // ZARVO_AREA_PAIR_2D_SW_H
