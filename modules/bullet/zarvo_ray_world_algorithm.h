#ifndef ZARVO_RAY_WORLD_ALGORITHM_H
#define ZARVO_RAY_WORLD_ALGORITHM_H

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

class btDiscreteDynamicsWorld;

// The narrow phase of a ray shape against any other object: one contact at the point the
// ray hits, as deep as the hit lies in front of the ray's tip, so that a body carrying a
// ray rests on its tip.
class ZarvoRayWorldAlgorithm : public btActivatingCollisionAlgorithm {
	btDiscreteDynamicsWorld *world;
	btPersistentManifold *manifold;
	bool ownManifold;
	bool isSwapped;

public:
	ZarvoRayWorldAlgorithm(btDiscreteDynamicsWorld *p_world, btPersistentManifold *p_manifold,
			const btCollisionAlgorithmConstructionInfo &p_info, const btCollisionObjectWrapper *p_body0,
			const btCollisionObjectWrapper *p_body1, bool p_is_swapped);
	~ZarvoRayWorldAlgorithm() override;

	void processCollision(const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1,
			const btDispatcherInfo &p_info, btManifoldResult *r_result) override;
	btScalar calculateTimeOfImpact(btCollisionObject *p_body0, btCollisionObject *p_body1,
			const btDispatcherInfo &p_info, btManifoldResult *r_result) override;
	void getAllContactManifolds(btManifoldArray &r_manifolds) override;

	struct CreateFunc : public btCollisionAlgorithmCreateFunc {
		btDiscreteDynamicsWorld *world;
		explicit CreateFunc(btDiscreteDynamicsWorld *p_world) :
				world(p_world) {}
		btCollisionAlgorithm *CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo &p_info,
				const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1) override;
	};

	struct SwappedCreateFunc : public btCollisionAlgorithmCreateFunc {
		btDiscreteDynamicsWorld *world;
		explicit SwappedCreateFunc(btDiscreteDynamicsWorld *p_world) :
				world(p_world) {}
		btCollisionAlgorithm *CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo &p_info,
				const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1) override;
	};
};

#endif // ZARVO_RAY_WORLD_ALGORITHM_H
