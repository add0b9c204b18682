/*
 * Instantiates the easing formulas as plain function pointers, so that a curve chosen at run time
 * is reached by two array indices and one indirect call.
 */
#include "support/easing_equations.h"

#include "support/easing_formulas.h"

namespace easing {

using namespace formulas;

// Rows and columns are matched to the enums by position alone: a row out of order still compiles
// but selects another curve, and a missing one leaves null pointers. The header's extern
// declaration gives this const array external linkage. Linear repeats one function because its
// four directions coincide.
const Equation table[TRANSITION_COUNT][EASE_COUNT] = {
	{ linear::in, linear::in, linear::in, linear::in },
	{ sine::in, sine::out, sine::in_out, out_in<sine::out, sine::in> },
	{ quint::in, quint::out, quint::in_out, out_in<quint::out, quint::in> },
	{ quart::in, quart::out, quart::in_out, out_in<quart::out, quart::in> },
	{ quad::in, quad::out, quad::in_out, out_in<quad::out, quad::in> },
	{ expo::in, expo::out, expo::in_out, out_in<expo::out, expo::in> },
	{ elastic::in, elastic::out, elastic::in_out, out_in<elastic::out, elastic::in> },
	{ cubic::in, cubic::out, cubic::in_out, out_in<cubic::out, cubic::in> },
	{ circ::in, circ::out, circ::in_out, out_in<circ::out, circ::in> },
	{ bounce::in, bounce::out, bounce::in_out, out_in<bounce::out, bounce::in> },
	{ back::in, back::out, back::in_out, out_in<back::out, back::in> },
};

} // namespace easing
