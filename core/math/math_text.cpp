/*
 * Hands the value to String::num, which decides the whole text form.
 */
#include "core/math/math_text.h"

#include "core/ustring.h"

String math_real_text(double p_value) {
	return String::num(p_value);
}
