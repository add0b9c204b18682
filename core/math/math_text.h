#ifndef ZARVO_MATH_TEXT_H
#define ZARVO_MATH_TEXT_H

// The number form used by the text of the math value types: the value printed with six
// decimals, then trailing zeros and a trailing point removed (1.5, 2, 0.123457, -0).
// NaN and infinities read as the C library prints them.
//
// It stands in for the String number writer until that exists, and must then give way
// to it; both follow the same rules.

#include "core/typedefs.h"

class String;

String math_real_text(double p_value);

#endif // ZARVO_MATH_TEXT_H
