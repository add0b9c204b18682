#ifndef ZARVO_BODY_PAIR_2D_SW_H
#define ZARVO_BODY_PAIR_2D_SW_H

// The contact constraint between one shape entry of each of two bodies, made by the space
// when the entries' bounds start to overlap and deleted when they part. It registers in
// both bodies' constraint maps (body A at index 0, body B at 1), so waking and island
// gathering find it.
//
// It keeps at most two contact points between steps, matched to the solver's new points
// within the space's recycle radius so that their impulses warm-start the next solve.
// Penetration is corrected through separate bias velocities, which move the bodies but
// add no momentum. All geometry is relative to body A's origin, which keeps the numbers
// small far from the world origin.

#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Space2DSW;

class BodyPair2DSW : public Constraint2DSW {
	enum {
		MAX_CONTACTS = 2
	};

	struct Contact {
		Vector2 normal; // From the point on B towards the point on A.
		Vector2 local_A; // In A's rotated frame, relative to A's origin.
		Vector2 local_B; // In B's rotated frame, relative to B's origin.
		real_t acc_normal_impulse = 0;
		real_t acc_tangent_impulse = 0;
		real_t acc_bias_impulse = 0;
		real_t mass_normal = 0;
		real_t mass_tangent = 0;
		real_t bias = 0;
		real_t depth = 0;
		bool active = false;
		Vector2 rA, rB; // World axes, relative to each body's origin.
		bool reused = false;
		real_t bounce = 0;
	};

	// Body A, then body B: the constraint's body array.
	Body2DSW *bodies[2];

	int shape_A;
	int shape_B;
	Space2DSW *space;
	Vector2 offset_B;
	Vector2 sep_axis;
	Contact contacts[MAX_CONTACTS];
	int contact_count = 0;
	bool collided = false;
	bool oneway_disabled = false;
	// The velocities the continuous test shortened fast bodies' to (body A's, then B's),
	// given to the bodies only once the pair is known to hold (a one-way entry may let a
	// body pass).
	Body2DSW *stopped_body[2] = { nullptr, nullptr };
	Vector2 stopped_velocity[2];

	static void _contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);
	void contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B);
	void validate_contacts();
	bool _test_ccd(real_t p_step, Body2DSW *p_A, int p_shape_A, const Transform2D &p_xform_A, Body2DSW *p_B, int p_shape_B,
			const Transform2D &p_xform_B, bool p_swap_result = false);

public:
	_FORCE_INLINE_ Body2DSW *get_body_A() const { return bodies[0]; }
	_FORCE_INLINE_ Body2DSW *get_body_B() const { return bodies[1]; }
	_FORCE_INLINE_ int get_shape_A() const { return shape_A; }
	_FORCE_INLINE_ int get_shape_B() const { return shape_B; }
	_FORCE_INLINE_ Space2DSW *get_space() const { return space; }
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	_FORCE_INLINE_ bool is_collided() const { return collided; }
	_FORCE_INLINE_ bool is_oneway_disabled() const { return oneway_disabled; }
	_FORCE_INLINE_ real_t get_contact_normal_impulse(int p_index) const { return contacts[p_index].acc_normal_impulse; }

	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
	~BodyPair2DSW() override;
};

#endif // ZARVO_BODY_PAIR_2D_SW_H
