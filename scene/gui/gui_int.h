#ifndef ZARVO_GUI_INT_H
#define ZARVO_GUI_INT_H

// Pixel sizes of the GUI come as floats and are laid out in whole pixels. A plain cast of a
// value outside the int range (or not a number) is undefined, and such sizes reach the
// controls from scripts and scene files, so the conversion saturates: NaN gives 0.

#include <cmath>
#include <cstdint>

inline int gui_int(float p_value) {
	if (std::isnan(p_value)) {
		return 0;
	}
	if (p_value >= 2147483648.0f) {
		return INT32_MAX;
	}
	if (p_value <= -2147483648.0f) {
		return INT32_MIN;
	}
	return int(p_value);
}

inline int gui_int(double p_value) {
	if (std::isnan(p_value)) {
		return 0;
	}
	if (p_value >= 2147483647.0) {
		return INT32_MAX;
	}
	if (p_value <= -2147483648.0) {
		return INT32_MIN;
	}
	return int(p_value);
}

#endif // ZARVO_GUI_INT_H
