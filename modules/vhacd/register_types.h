#ifndef ZARVO_MODULES_VHACD_REGISTER_TYPES_H
#define ZARVO_MODULES_VHACD_REGISTER_TYPES_H

#include "core/math/face3.h"
#include "core/vector.h"

// One face list per convex hull of the faces' volume, in the decomposer's hull order.
// Every face keeps its own three points (nothing is welded); faces with a non-finite
// coordinate are left out, with one report.
Vector<Vector<Face3>> decompose_convex_faces(const Vector<Face3> &p_faces);

// Installs decompose_convex_faces as the mesh's convex decomposition hook, and removes it.
void register_vhacd_types();
void unregister_vhacd_types();

#endif // ZARVO_MODULES_VHACD_REGISTER_TYPES_H
