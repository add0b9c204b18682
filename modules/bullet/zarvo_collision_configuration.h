#ifndef ZARVO_COLLISION_CONFIGURATION_H
#define ZARVO_COLLISION_CONFIGURATION_H

#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>

class btDiscreteDynamicsWorld;

// Bullet's algorithm tables with every pair that holds a ray shape routed to the ray
// algorithm; two rays never touch. p_world is the world the configuration is built for,
// whose memory is reserved before the configuration so that its address is known.
class ZarvoCollisionConfiguration : public btDefaultCollisionConfiguration {
	btCollisionAlgorithmCreateFunc *ray_world_create_func;
	btCollisionAlgorithmCreateFunc *swapped_ray_world_create_func;

public:
	ZarvoCollisionConfiguration(btDiscreteDynamicsWorld *p_world,
			const btDefaultCollisionConstructionInfo &p_info = btDefaultCollisionConstructionInfo());
	~ZarvoCollisionConfiguration() override;

	btCollisionAlgorithmCreateFunc *getCollisionAlgorithmCreateFunc(int p_type0, int p_type1) override;
	btCollisionAlgorithmCreateFunc *getClosestPointsAlgorithmCreateFunc(int p_type0, int p_type1) override;
};

class ZarvoSoftCollisionConfiguration : public btSoftBodyRigidBodyCollisionConfiguration {
	btCollisionAlgorithmCreateFunc *ray_world_create_func;
	btCollisionAlgorithmCreateFunc *swapped_ray_world_create_func;

public:
	ZarvoSoftCollisionConfiguration(btDiscreteDynamicsWorld *p_world,
			const btDefaultCollisionConstructionInfo &p_info = btDefaultCollisionConstructionInfo());
	~ZarvoSoftCollisionConfiguration() override;

	btCollisionAlgorithmCreateFunc *getCollisionAlgorithmCreateFunc(int p_type0, int p_type1) override;
	btCollisionAlgorithmCreateFunc *getClosestPointsAlgorithmCreateFunc(int p_type0, int p_type1) override;
};

#endif // ZARVO_COLLISION_CONFIGURATION_H
