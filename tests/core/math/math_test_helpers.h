/*
 * Lets gtest print the math types and compares them within a tolerance. The comparisons return an
 * AssertionResult, so EXPECT_TRUE shows both values on failure, printed through the stream
 * operators above them. The basis and plane checks build on near3().
 */
#ifndef ZARVO_MATH_TEST_HELPERS_H
#define ZARVO_MATH_TEST_HELPERS_H

// Component-wise comparisons with readable failure output for the math type tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"

inline std::ostream &operator<<(std::ostream &p_os, const Vector2 &p_v) {
	return p_os << "(" << p_v.x << ", " << p_v.y << ")";
}
inline std::ostream &operator<<(std::ostream &p_os, const Vector3 &p_v) {
	return p_os << "(" << p_v.x << ", " << p_v.y << ", " << p_v.z << ")";
}
inline std::ostream &operator<<(std::ostream &p_os, const Quat &p_q) {
	return p_os << "(" << p_q.x << ", " << p_q.y << ", " << p_q.z << ", " << p_q.w << ")";
}
inline std::ostream &operator<<(std::ostream &p_os, const Plane &p_p) {
	return p_os << "[" << p_p.normal << ", " << p_p.d << "]";
}
inline std::ostream &operator<<(std::ostream &p_os, const Basis &p_b) {
	return p_os << "[" << p_b.elements[0] << ", " << p_b.elements[1] << ", " << p_b.elements[2] << "]";
}

// The tolerance is absolute. Near 1000, neighbouring floats are about 6e-5 apart, so the default
// passes only equal values there. A NaN component fails, as do two equal infinities, whose
// difference is NaN.
inline ::testing::AssertionResult near2(const Vector2 &p_a, const Vector2 &p_b, float p_tol = 1e-5f) {
	if (std::fabs(p_a.x - p_b.x) <= p_tol && std::fabs(p_a.y - p_b.y) <= p_tol) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << p_a << " is not within " << p_tol << " of " << p_b;
}

inline ::testing::AssertionResult near3(const Vector3 &p_a, const Vector3 &p_b, float p_tol = 1e-5f) {
	if (std::fabs(p_a.x - p_b.x) <= p_tol && std::fabs(p_a.y - p_b.y) <= p_tol && std::fabs(p_a.z - p_b.z) <= p_tol) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << p_a << " is not within " << p_tol << " of " << p_b;
}

// Compares components, not rotations: a quaternion and its negation turn a vector alike but are
// not near here.
inline ::testing::AssertionResult near_quat(const Quat &p_a, const Quat &p_b, float p_tol = 1e-5f) {
	if (std::fabs(p_a.x - p_b.x) <= p_tol && std::fabs(p_a.y - p_b.y) <= p_tol && std::fabs(p_a.z - p_b.z) <= p_tol &&
			std::fabs(p_a.w - p_b.w) <= p_tol) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << p_a << " is not within " << p_tol << " of " << p_b;
}

inline ::testing::AssertionResult near_basis(const Basis &p_a, const Basis &p_b, float p_tol = 1e-5f) {
	for (int i = 0; i < 3; i++) {
		// A failing row is reported with both whole matrices, not just the row.
		if (!near3(p_a.elements[i], p_b.elements[i], p_tol)) {
			return ::testing::AssertionFailure() << p_a << " is not within " << p_tol << " of " << p_b;
		}
	}
	return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near_plane(const Plane &p_a, const Plane &p_b, float p_tol = 1e-5f) {
	// The same plane written with normal and d both negated does not pass.
	if (near3(p_a.normal, p_b.normal, p_tol) && std::fabs(p_a.d - p_b.d) <= p_tol) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << p_a << " is not within " << p_tol << " of " << p_b;
}

// Bit-for-bit equality of two floats, so that -0.0 and 0.0 differ and NaN equals NaN.
inline bool same_bits(float p_a, float p_b) {
	// Copying the bytes avoids reading a float through an integer pointer, which is undefined
	// behaviour. Two NaNs match only if their payload bits do too.
	uint32_t a, b;
	memcpy(&a, &p_a, 4);
	memcpy(&b, &p_b, 4);
	return a == b;
}

#endif // ZARVO_MATH_TEST_HELPERS_H
