#ifndef ZARVO_BULLET_TYPES_CONVERTER_H
#define ZARVO_BULLET_TYPES_CONVERTER_H

// Conversions between the engine's math types and Bullet's (both single precision).

#include <LinearMath/btTransform.h>

#include "core/math/transform.h"

inline btVector3 to_bullet(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

inline Vector3 from_bullet(const btVector3 &p_v) {
	return Vector3(p_v.x(), p_v.y(), p_v.z());
}

btMatrix3x3 to_bullet(const Basis &p_basis);
Basis from_bullet(const btMatrix3x3 &p_basis);
btTransform to_bullet(const Transform &p_transform);
Transform from_bullet(const btTransform &p_transform);

// Makes the basis orthonormal in place: a column too short to carry a direction is
// rebuilt from the others, then every column is brought to unit length. Bullet's
// transforms must be rigid; the scale they drop is kept by their users.
void strip_basis_scale(btTransform &r_transform);

// A boolean project setting, defined with p_default when missing; p_default without a
// settings store.
bool define_bool_setting(const char *p_name, bool p_default);

#endif // ZARVO_BULLET_TYPES_CONVERTER_H
