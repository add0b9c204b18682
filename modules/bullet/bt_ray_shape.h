#ifndef ZARVO_BT_RAY_SHAPE_H
#define ZARVO_BT_RAY_SHAPE_H

#include <BulletCollision/CollisionShapes/btConvexInternalShape.h>

// A ray along local +Z as a Bullet convex shape. Bullet has no algorithm for it: the
// collision configurations route every pair with a ray to ZarvoRayWorldAlgorithm, which
// reads the cached length and support transform.
class btRayShape : public btConvexInternalShape {
	btScalar length = 1;
	bool slips_on_slope = false;
	const btVector3 shape_axis = btVector3(0, 0, 1);
	btTransform support_point;
	btScalar scaled_length = 0;

	void reload_cache();

public:
	BT_DECLARE_ALIGNED_ALLOCATOR();

	explicit btRayShape(btScalar p_length);
	~btRayShape() override;

	void setLength(btScalar p_length);
	btScalar getLength() const { return length; }

	void setSlipsOnSlope(bool p_slips_on_slope) { slips_on_slope = p_slips_on_slope; }
	bool getSlipsOnSlope() const { return slips_on_slope; }

	// Length × the Z of the local scaling when the length or margin was last set.
	btScalar getScaledLength() const { return scaled_length; }
	const btTransform &getSupportPoint() const { return support_point; }

	void getAabb(const btTransform &p_transform, btVector3 &r_min, btVector3 &r_max) const override;
	void calculateLocalInertia(btScalar p_mass, btVector3 &r_inertia) const override;
	const char *getName() const override { return "RayZ"; }
	void setMargin(btScalar p_margin) override;

	btVector3 localGetSupportingVertex(const btVector3 &p_dir) const override;
	btVector3 localGetSupportingVertexWithoutMargin(const btVector3 &p_dir) const override;
	void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3 *p_dirs, btVector3 *r_out, int p_count) const override;

	int getNumPreferredPenetrationDirections() const override { return 0; }
	void getPreferredPenetrationDirection(int p_index, btVector3 &r_dir) const override;
};

#endif // ZARVO_BT_RAY_SHAPE_H
