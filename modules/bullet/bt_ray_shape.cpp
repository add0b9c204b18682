/*
 * Computes the bounds, support points and cached end transform of a ray from the local origin
 * along +Z. The constructor, setLength and setMargin refresh the cache through reload_cache, and
 * the queries read the scaled length from it.
 */
#include "modules/bullet/bt_ray_shape.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <LinearMath/btAabbUtil2.h>

btRayShape::btRayShape(btScalar p_length) :
		length(p_length) {
	m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
	m_localScaling = btVector3(1, 1, 1);
	m_implicitShapeDimensions = btVector3(0, 0, 0);
	// Comes last because the cache multiplies by the local scaling set above.
	reload_cache();
}

btRayShape::~btRayShape() {
}

void btRayShape::setLength(btScalar p_length) {
	length = p_length;
	reload_cache();
}

void btRayShape::setMargin(btScalar p_margin) {
	btConvexInternalShape::setMargin(p_margin);
	reload_cache();
}

// A length of 2 under a Z scale of 3 caches 6 and puts the support origin at (0, 0, 6); X and Y
// scale play no part.
void btRayShape::reload_cache() {
	scaled_length = length * m_localScaling[2];
	support_point.setIdentity();
	support_point.setOrigin(shape_axis * scaled_length);
}

void btRayShape::getAabb(const btTransform &p_transform, btVector3 &r_min, btVector3 &r_max) const {
	btTransformAabb(btVector3(0, 0, 0), shape_axis * scaled_length, getMargin(), p_transform, r_min, r_max);
}

void btRayShape::calculateLocalInertia(btScalar p_mass, btVector3 &r_inertia) const {
	(void)p_mass;
	r_inertia.setZero();
}

btVector3 btRayShape::localGetSupportingVertexWithoutMargin(const btVector3 &p_dir) const {
	// A direction with z of exactly 0 picks the origin end, like one pointing backwards.
	if (p_dir.z() > 0) {
		return shape_axis * scaled_length;
	}
	return btVector3(0, 0, 0);
}

btVector3 btRayShape::localGetSupportingVertex(const btVector3 &p_dir) const {
	return localGetSupportingVertexWithoutMargin(p_dir) + shape_axis * getMargin();
}

void btRayShape::batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3 *p_dirs, btVector3 *r_out, int p_count) const {
	for (int i = 0; i < p_count; i++) {
		r_out[i] = localGetSupportingVertexWithoutMargin(p_dirs[i]);
	}
}

void btRayShape::getPreferredPenetrationDirection(int p_index, btVector3 &r_dir) const {
	(void)p_index;
	r_dir.setZero();
}
