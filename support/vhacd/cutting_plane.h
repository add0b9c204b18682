#ifndef ZARVO_VHACD_CUTTING_PLANE_H
#define ZARVO_VHACD_CUTTING_PLANE_H

#include <cstdint>

namespace VHACD {

// The plane a * x + b * y + c * z + d = 0, made from cell index `index` along `axis`
// (0 x, 1 y, 2 z). A voxel goes to the positive side when the value at its centre is at
// least 0, a tetrahedron corner when the value is above 0.
struct CuttingPlane {
	double a = 0.0;
	double b = 0.0;
	double c = 0.0;
	double d = 0.0;
	int32_t axis = 0;
	int16_t index = 0;
};

} // namespace VHACD

#endif // ZARVO_VHACD_CUTTING_PLANE_H
