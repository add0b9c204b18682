#ifndef ZARVO_AREA_PAIR_SW_H
#define ZARVO_AREA_PAIR_SW_H

// The overlap record of one area shape with one shape of a body (AreaPairSW) or of
// another area (Area2PairSW). Each setup tests the two shapes exactly and, when the
// overlap starts or ends, tells the area's monitor bookkeeping and, for a body under an
// overriding area, the body's list of areas. Nothing here is solved.

#include "servers/physics/constraint_sw.h"

class AreaSW;
class BodySW;

class AreaPairSW : public ConstraintSW {
	BodySW *body;
	AreaSW *area;
	int body_shape;
	int area_shape;
	bool colliding = false;

public:
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override { (void)p_step; }

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }
	_FORCE_INLINE_ AreaSW *get_area() const { return area; }

	AreaPairSW(BodySW *p_body, int p_body_shape, AreaSW *p_area, int p_area_shape);
	AreaPairSW(const AreaPairSW &) = delete;
	AreaPairSW &operator=(const AreaPairSW &) = delete;
	~AreaPairSW() override;
};

class Area2PairSW : public ConstraintSW {
	AreaSW *area_a;
	AreaSW *area_b;
	int shape_a;
	int shape_b;
	bool colliding = false;

public:
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override { (void)p_step; }

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	Area2PairSW(AreaSW *p_area_a, int p_shape_a, AreaSW *p_area_b, int p_shape_b);
	Area2PairSW(const Area2PairSW &) = delete;
	Area2PairSW &operator=(const Area2PairSW &) = delete;
	~Area2PairSW() override;
};

#endif // ZARVO_AREA_PAIR_SW_H
