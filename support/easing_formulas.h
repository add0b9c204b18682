#ifndef ZARVO_EASING_FORMULAS_H
#define ZARVO_EASING_FORMULAS_H

// The bodies of the easing equations, one family a namespace, so that code which knows its
// curve at compile time can have them inlined; everything else goes through the table of
// support/easing_equations.h. The precision rules are those that header states.

#include <cmath>

#include "support/easing_equations.h"

namespace easing {
namespace formulas {

constexpr float HALF_PI = 1.5707964f;
constexpr float PI = 3.1415927f;
constexpr float TAU = 6.2831855f;

// The one place powers are taken: always in double, whatever the width of the operands.
inline double power(float p_base, float p_exponent) {
	return std::pow(double(p_base), double(p_exponent));
}

// Every family but linear builds its out-in form from its own out and in halves; the
// in half starts from the midpoint, where the in equation gives its begin value.
template <Equation OUT, Equation IN>
inline float out_in(float t, float b, float c, float d) {
	if (t < 0.5f * d) {
		return OUT(t * 2, b, c / 2, d);
	}
	return IN(t * 2 - d, b + c / 2, c / 2, d);
}

namespace linear {
inline float in(float t, float b, float c, float d) {
	return c * t / d + b;
}
} // namespace linear

namespace sine {
inline float in(float t, float b, float c, float d) {
	return -c * cosf(t / d * HALF_PI) + c + b;
}
inline float out(float t, float b, float c, float d) {
	return c * sinf(t / d * HALF_PI) + b;
}
inline float in_out(float t, float b, float c, float d) {
	return -c / 2 * (cosf(PI * t / d) - 1) + b;
}
} // namespace sine

namespace quint {
inline float in(float t, float b, float c, float d) {
	return float(c * power(t / d, 5) + b);
}
inline float out(float t, float b, float c, float d) {
	return float(c * (power(t / d - 1, 5) + 1) + b);
}
inline float in_out(float t, float b, float c, float d) {
	const float u = t / d * 2;
	if (u < 1) {
		return float(c / 2 * power(u, 5) + b);
	}
	return float(c / 2 * (power(u - 2, 5) + 2) + b);
}
} // namespace quint

namespace quart {
inline float in(float t, float b, float c, float d) {
	return float(c * power(t / d, 4) + b);
}
inline float out(float t, float b, float c, float d) {
	return float(-c * (power(t / d - 1, 4) - 1) + b);
}
inline float in_out(float t, float b, float c, float d) {
	const float u = t / d * 2;
	if (u < 1) {
		return float(c / 2 * power(u, 4) + b);
	}
	return float(-c / 2 * (power(u - 2, 4) - 2) + b);
}
} // namespace quart

namespace quad {
inline float in(float t, float b, float c, float d) {
	return float(c * power(t / d, 2) + b);
}
inline float out(float t, float b, float c, float d) {
	const float u = t / d;
	return -c * u * (u - 2) + b;
}
inline float in_out(float t, float b, float c, float d) {
	const float u = t / d * 2;
	if (u < 1) {
		return float(c / 2 * power(u, 2) + b);
	}
	return -c / 2 * ((u - 1) * (u - 3) - 1) + b;
}
} // namespace quad

// The expo curves never reach exactly 0 or 1 on their own: the in form is pulled down by a
// thousandth of the change so that it starts from b, the out form stretched by the same so
// that it ends near b + c, and the ends that matter are exact through their special cases.
namespace expo {
inline float in(float t, float b, float c, float d) {
	if (t == 0) {
		return b;
	}
	return float(c * power(2, 10 * (t / d - 1)) + b - c * 0.001);
}
inline float out(float t, float b, float c, float d) {
	if (t == d) {
		return b + c;
	}
	return float(c * 1.001 * (1 - power(2, t * -10 / d)) + b);
}
inline float in_out(float t, float b, float c, float d) {
	if (t == 0) {
		return b;
	}
	if (t == d) {
		return b + c;
	}
	const float u = t / d * 2;
	if (u < 1) {
		return float(c / 2 * power(2, 10 * (u - 1)) + b - c * 0.0005);
	}
	return float(c / 2 * 1.0005 * (2 - power(2, -10 * (u - 1))) + b);
}
} // namespace expo

namespace elastic {
inline float in(float t, float b, float c, float d) {
	if (t == 0) {
		return b;
	}
	const float u = t / d;
	if (u == 1) {
		return b + c;
	}
	const float p = d * 0.3f;
	const float s = p / 4;
	const float v = u - 1;
	const float a = float(c * power(2, 10 * v));
	return b - a * sinf((v * d - s) * TAU / p);
}
inline float out(float t, float b, float c, float d) {
	if (t == 0) {
		return b;
	}
	const float u = t / d;
	if (u == 1) {
		return b + c;
	}
	const float p = d * 0.3f;
	const float s = p / 4;
	return float(b + c * power(2, -10 * u) * sinf((u * d - s) * TAU / p) + c);
}
inline float in_out(float t, float b, float c, float d) {
	if (t == 0) {
		return b;
	}
	const float u = t / (d * 0.5f);
	if (u == 2) {
		return b + c;
	}
	// 0.3 * 1.5, rounded as float arithmetic rounds it.
	const float p = d * 0.45000002f;
	const float s = p / 4;
	const float v = u - 1;
	if (u < 1) {
		const float a = float(c * power(2, 10 * v));
		return -0.5f * a * sinf((v * d - s) * TAU / p) + b;
	}
	const float a = float(c * power(2, -10 * v));
	return a * sinf((v * d - s) * TAU / p) * 0.5f + c + b;
}
} // namespace elastic

namespace cubic {
inline float in(float t, float b, float c, float d) {
	return float(c * power(t / d, 3) + b);
}
inline float out(float t, float b, float c, float d) {
	return float(c * (power(t / d - 1, 3) + 1) + b);
}
inline float in_out(float t, float b, float c, float d) {
	const float u = t / (d * 0.5f);
	if (u < 1) {
		return float(c / 2 * power(u, 3) + b);
	}
	return float(c / 2 * (power(u - 2, 3) + 2) + b);
}
} // namespace cubic

namespace circ {
inline float in(float t, float b, float c, float d) {
	const float root = sqrtf(float(1 - power(t / d, 2)));
	return -c * (root - 1) + b;
}
inline float out(float t, float b, float c, float d) {
	const float root = sqrtf(float(1 - power(t / d - 1, 2)));
	return c * root + b;
}
inline float in_out(float t, float b, float c, float d) {
	const float u = t / (d * 0.5f);
	if (u < 1) {
		const float root = sqrtf(float(1 - power(u, 2)));
		return -c / 2 * (root - 1) + b;
	}
	const float root = sqrtf(float(1 - power(u - 2, 2)));
	return c / 2 * (root + 1) + b;
}
} // namespace circ

namespace bounce {
inline float out(float t, float b, float c, float d) {
	const float u = t / d;
	if (u < 0.36363637f) {
		return float(c * (7.5625 * power(u, 2)) + b);
	}
	if (u < 0.72727275f) {
		const float v = u - 0.54545456f;
		return float(c * (7.5625 * power(v, 2) + 0.75f) + b);
	}
	// Compared in double: in float, 2.5 / 2.75 would round to a value that moves a
	// sample from one arc to the next.
	if (double(u) < 0.9090909090909091) {
		const float v = u - 0.8181818f;
		return float(c * (7.5625 * power(v, 2) + 0.9375f) + b);
	}
	const float v = u - 0.95454544f;
	return float(c * (7.5625 * power(v, 2) + 0.984375f) + b);
}
inline float in(float t, float b, float c, float d) {
	return c - out(d - t, 0, c, d) + b;
}
inline float in_out(float t, float b, float c, float d) {
	if (t < 0.5f * d) {
		return in(t * 2, b, c / 2, d);
	}
	return out(t * 2 - d, b + c / 2, c / 2, d);
}
} // namespace bounce

namespace back {
inline float in(float t, float b, float c, float d) {
	const float u = t / d;
	return float(c * power(u, 2) * (2.70158f * u - 1.70158f) + b);
}
inline float out(float t, float b, float c, float d) {
	const float u = t / d - 1;
	return float(c * (power(u, 2) * (2.70158f * u + 1.70158f) + 1) + b);
}
inline float in_out(float t, float b, float c, float d) {
	// The overshoot 1.70158 scaled by 1.525 for the half-length curves.
	const float u = t / (d * 0.5f);
	if (u < 1) {
		return float(c / 2 * (power(u, 2) * (3.5949094f * u - 2.5949094f)) + b);
	}
	const float v = u - 2;
	return float(c / 2 * (power(v, 2) * (3.5949094f * v + 2.5949094f) + 2) + b);
}
} // namespace back

} // namespace formulas
} // namespace easing

#endif // ZARVO_EASING_FORMULAS_H
