#ifndef ZARVO_GUI_INT_H
#define ZARVO_GUI_INT_H

// Pixel sizes of the GUI come as floats and are laid out in whole pixels. A plain cast of a
// value outside the int range (or not a number) is undefined, and such sizes reach the
// controls from scripts and scene files, so the conversion saturates: NaN gives 0.

#include "core/math/saturating_int.h"

inline int gui_int(float p_value) {
	return saturating_int32(p_value);
}

inline int gui_int(double p_value) {
	return saturating_int32(p_value);
}

#endif // ZARVO_GUI_INT_H
