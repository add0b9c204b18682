#ifndef ZARVO_BODY_PAIR_SW_H
#define ZARVO_BODY_PAIR_SW_H

// The contact constraint between one shape of one body and one shape of another: the
// narrow phase's points kept from step to step (at most four, with their accumulated
// impulses for warm starting), contact reports, and a sequential-impulse solve of
// position correction, restitution and friction. A fast body that does not touch yet
// may be slowed down so it stops short of a static or kinematic one.

#include "core/math/transform.h"
#include "servers/physics/constraint_sw.h"

class BodySW;
class SpaceSW;

class BodyPairSW : public ConstraintSW {
public:
	enum {
		MAX_CONTACTS = 4
	};

	struct Contact {
		Vector3 position;
		Vector3 normal; // From the point on B to the point on A.
		Vector3 local_A, local_B;
		real_t acc_normal_impulse = 0;
		Vector3 acc_tangent_impulse;
		real_t acc_bias_impulse = 0;
		real_t acc_bias_impulse_center_of_mass = 0;
		real_t mass_normal = 0;
		real_t bias = 0;
		real_t bounce = 0;
		real_t depth = 0;
		bool active = false;
		Vector3 rA, rB;
	};

private:
	BodySW *_arr[2]; // A, then B; what the step walks islands through.
	BodySW *A;
	BodySW *B;
	int shape_A;
	int shape_B;

	Vector3 offset_B;
	Vector3 sep_axis;
	Contact contacts[MAX_CONTACTS];
	int contact_count = 0;
	bool collided = false;

	SpaceSW *space;

	static void _contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);
	void contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B);
	void validate_contacts();
	bool _test_ccd(real_t p_step, BodySW *p_A, int p_shape_A, const Transform &p_xform_A, BodySW *p_B, int p_shape_B,
			const Transform &p_xform_B);

	friend class BodyPairSWTestAccess;

public:
	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	_FORCE_INLINE_ const Contact &get_contact(int p_index) const { return contacts[p_index]; }
	_FORCE_INLINE_ bool has_collided() const { return collided; }
	_FORCE_INLINE_ BodySW *get_A() const { return A; }
	_FORCE_INLINE_ BodySW *get_B() const { return B; }

	// A contact as the narrow phase hands it: points on A and B, world-oriented, relative
	// to A's origin. Exposed for the tests of recycling and replacement.
	void add_contact_point(const Vector3 &p_point_A, const Vector3 &p_point_B) { contact_added_callback(p_point_A, p_point_B); }

	BodyPairSW(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B);
	BodyPairSW(const BodyPairSW &) = delete;
	BodyPairSW &operator=(const BodyPairSW &) = delete;
	~BodyPairSW() override;
};

#endif // ZARVO_BODY_PAIR_SW_H
