#ifndef ZARVO_VARIANT_TEST_HELPERS_H
#define ZARVO_VARIANT_TEST_HELPERS_H

// The value check shared by the tests of the operator table, keyed access, iteration and
// interpolation; the builders come from the value tests' own support.

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/core/variant_test_support.h"

// Same type and same content; floats bit for bit, so -0.0 differs from 0.0 and a NaN
// matches only a NaN.
inline bool same_value(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type()) {
		return false;
	}
	if (p_a.get_type() == Variant::REAL) {
		double a = p_a;
		double b = p_b;
		if (std::isnan(a) || std::isnan(b)) {
			return std::isnan(a) && std::isnan(b);
		}
		return memcmp(&a, &b, sizeof(double)) == 0;
	}
	return p_a.deep_equal(p_b);
}

inline ::testing::AssertionResult SameValue(const Variant &p_actual, const Variant &p_expected) {
	if (same_value(p_actual, p_expected)) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "got " << utf8(Variant::get_type_name(p_actual.get_type())) << " "
										 << text(p_actual) << ", expected " << utf8(Variant::get_type_name(p_expected.get_type()))
										 << " " << text(p_expected);
}

#endif // ZARVO_VARIANT_TEST_HELPERS_H
