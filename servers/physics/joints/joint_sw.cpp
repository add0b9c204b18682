#include "servers/physics/joints/joint_sw.h"

#include "core/math/math_funcs.h"

void JointSW::unregister_from_bodies() {
	for (int i = 0; i < 2; i++) {
		if (_bodies[i]) {
			_bodies[i]->remove_constraint(this);
		}
	}
}

void JointSW::detach_body(BodySW *p_body) {
	// With one body gone the joint cannot act, and a walk from the other body must not
	// lead to the freed one: it leaves both maps.
	unregister_from_bodies();
	for (int i = 0; i < 2; i++) {
		if (_bodies[i] == p_body) {
			_bodies[i] = nullptr;
		}
	}
	solvable = false;
}

void joint_perpendicular_axes(const Vector3 &p_n, Vector3 &r_p, Vector3 &r_q) {
	if (double(Math::abs(p_n.z)) > 0.7071067811865476) {
		// The plane of y and z.
		const real_t a = p_n.y * p_n.y + p_n.z * p_n.z;
		const real_t k = 1.0f / Math::sqrt(a);
		r_p = Vector3(0, -p_n.z * k, p_n.y * k);
		r_q = Vector3(a * k, -p_n.x * r_p.z, p_n.x * r_p.y);
	} else {
		// The plane of x and y.
		const real_t a = p_n.x * p_n.x + p_n.y * p_n.y;
		const real_t k = 1.0f / Math::sqrt(a);
		r_p = Vector3(-p_n.y * k, p_n.x * k, 0);
		r_q = Vector3(-p_n.z * r_p.y, p_n.z * r_p.x, a * k);
	}
}

real_t joint_fast_atan2(real_t p_y, real_t p_x) {
	const real_t coeff_1 = 0.7853982f;
	const real_t coeff_2 = 2.3561945f;
	const real_t abs_y = Math::abs(p_y);
	real_t angle;
	if (p_x >= 0) {
		const real_t r = (p_x - abs_y) / (p_x + abs_y);
		angle = coeff_1 - coeff_1 * r;
	} else {
		const real_t r = (p_x + abs_y) / (abs_y - p_x);
		angle = coeff_2 - coeff_1 * r;
	}
	return (p_y < 0) ? -angle : angle;
}

Quat joint_shortest_arc(const Vector3 &p_u, const Vector3 &p_v) {
	const real_t d = p_u.dot(p_v);
	if (double(d) < -0.99999) {
		return Quat(0, 1, 0, 0);
	}
	const Vector3 c = p_u.cross(p_v);
	const real_t s = real_t(Math::sqrt((1.0 + double(d)) * 2.0));
	const real_t rs = 1.0f / s;
	return Quat(c.x * rs, c.y * rs, c.z * rs, s * 0.5f);
}
