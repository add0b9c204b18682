#ifndef ZARVO_MATH_DEFS_H
#define ZARVO_MATH_DEFS_H

// Constants shared by the math value types. The comparison epsilon is a double on
// purpose: products with it are formed in double precision and rounded to float only
// where a result is stored.

#include "core/typedefs.h"

#define CMP_EPSILON 0.00001
#define CMP_EPSILON2 (CMP_EPSILON * CMP_EPSILON)

// Tests of unit length accept values within 1 - CMP_EPSILON.
#define UNIT_EPSILON 0.00001

#define Math_PI 3.1415926535897932384626433833
#define Math_TAU 6.2831853071795864769252867666
#define Math_SQRT12 0.7071067811865475244008443621

// The sides of a rectangle; every list of four margins is written in this order.
enum Margin : int32_t {
	MARGIN_LEFT,
	MARGIN_TOP,
	MARGIN_RIGHT,
	MARGIN_BOTTOM
};

// The corners of a rectangle, clockwise from the top left.
enum Corner : int32_t {
	CORNER_TOP_LEFT,
	CORNER_TOP_RIGHT,
	CORNER_BOTTOM_RIGHT,
	CORNER_BOTTOM_LEFT
};

#endif // ZARVO_MATH_DEFS_H
