#ifndef ZARVO_POOL_ARRAYS_H
#define ZARVO_POOL_ARRAYS_H

// The seven pooled array types that values hold, each a PoolVector of one element type.

#include "core/color.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/pool_vector.h"
#include "core/ustring.h"

typedef PoolVector<uint8_t> PoolByteArray;
typedef PoolVector<int> PoolIntArray;
typedef PoolVector<real_t> PoolRealArray;
typedef PoolVector<String> PoolStringArray;
typedef PoolVector<Vector2> PoolVector2Array;
typedef PoolVector<Vector3> PoolVector3Array;
typedef PoolVector<Color> PoolColorArray;

#endif // ZARVO_POOL_ARRAYS_H
