/*
 * Extends Bullet's default and soft-rigid collision configurations so that shapes of type
 * CUSTOM_CONVEX_SHAPE_TYPE are handled by ZarvoRayWorldAlgorithm. Each configuration builds two
 * create functions bound to its world, one for either order of the pair, and frees them in its
 * destructor. A lookup goes through ray_create_func first and falls back to Bullet's own table
 * when that returns null.
 */
#include "modules/bullet/zarvo_collision_configuration.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <LinearMath/btAlignedAllocator.h>

#include "modules/bullet/zarvo_ray_world_algorithm.h"

template <class T>
static btCollisionAlgorithmCreateFunc *new_create_func(btDiscreteDynamicsWorld *p_world) {
	// Bullet's aligned allocator gives 16-byte aligned storage, and placement new builds the
	// object in it, so the result must go to delete_create_func and not to plain delete.
	void *memory = btAlignedAlloc(sizeof(T), 16);
	return new (memory) T(p_world);
}

static void delete_create_func(btCollisionAlgorithmCreateFunc *p_func) {
	// The destructor is virtual, so this call through the base pointer ends the derived object;
	// the memory is then returned to the allocator it came from.
	p_func->~btCollisionAlgorithmCreateFunc();
	btAlignedFree(p_func);
}

// The ray rows of both configurations' tables; null where the base configuration answers.
static btCollisionAlgorithmCreateFunc *ray_create_func(int p_type0, int p_type1, btCollisionAlgorithmCreateFunc *p_empty,
		btCollisionAlgorithmCreateFunc *p_ray, btCollisionAlgorithmCreateFunc *p_swapped) {
	// This test must come first, or a ray against a ray would match the next one and get the
	// ray-world algorithm. The empty function makes such pairs produce no contacts.
	if (p_type0 == CUSTOM_CONVEX_SHAPE_TYPE && p_type1 == CUSTOM_CONVEX_SHAPE_TYPE) {
		return p_empty;
	}
	if (p_type0 == CUSTOM_CONVEX_SHAPE_TYPE) {
		return p_ray;
	}
	// The order of the types picks the function: ray then box gives p_ray, box then ray gives
	// p_swapped, and box with box reaches the null below.
	if (p_type1 == CUSTOM_CONVEX_SHAPE_TYPE) {
		return p_swapped;
	}
	return nullptr;
}

ZarvoCollisionConfiguration::ZarvoCollisionConfiguration(btDiscreteDynamicsWorld *p_world, const btDefaultCollisionConstructionInfo &p_info) :
		btDefaultCollisionConfiguration(p_info) {
	ray_world_create_func = new_create_func<ZarvoRayWorldAlgorithm::CreateFunc>(p_world);
	swapped_ray_world_create_func = new_create_func<ZarvoRayWorldAlgorithm::SwappedCreateFunc>(p_world);
}

ZarvoCollisionConfiguration::~ZarvoCollisionConfiguration() {
	delete_create_func(ray_world_create_func);
	delete_create_func(swapped_ray_world_create_func);
}

btCollisionAlgorithmCreateFunc *ZarvoCollisionConfiguration::getCollisionAlgorithmCreateFunc(int p_type0, int p_type1) {
	// m_emptyCreateFunc belongs to the base class, which creates and frees it; the destructor here
	// releases just the two ray functions.
	btCollisionAlgorithmCreateFunc *ray = ray_create_func(p_type0, p_type1, m_emptyCreateFunc, ray_world_create_func, swapped_ray_world_create_func);
	return ray ? ray : btDefaultCollisionConfiguration::getCollisionAlgorithmCreateFunc(p_type0, p_type1);
}

btCollisionAlgorithmCreateFunc *ZarvoCollisionConfiguration::getClosestPointsAlgorithmCreateFunc(int p_type0, int p_type1) {
	btCollisionAlgorithmCreateFunc *ray = ray_create_func(p_type0, p_type1, m_emptyCreateFunc, ray_world_create_func, swapped_ray_world_create_func);
	return ray ? ray : btDefaultCollisionConfiguration::getClosestPointsAlgorithmCreateFunc(p_type0, p_type1);
}

ZarvoSoftCollisionConfiguration::ZarvoSoftCollisionConfiguration(btDiscreteDynamicsWorld *p_world, const btDefaultCollisionConstructionInfo &p_info) :
		btSoftBodyRigidBodyCollisionConfiguration(p_info) {
	ray_world_create_func = new_create_func<ZarvoRayWorldAlgorithm::CreateFunc>(p_world);
	swapped_ray_world_create_func = new_create_func<ZarvoRayWorldAlgorithm::SwappedCreateFunc>(p_world);
}

ZarvoSoftCollisionConfiguration::~ZarvoSoftCollisionConfiguration() {
	delete_create_func(ray_world_create_func);
	delete_create_func(swapped_ray_world_create_func);
}

btCollisionAlgorithmCreateFunc *ZarvoSoftCollisionConfiguration::getCollisionAlgorithmCreateFunc(int p_type0, int p_type1) {
	btCollisionAlgorithmCreateFunc *ray = ray_create_func(p_type0, p_type1, m_emptyCreateFunc, ray_world_create_func, swapped_ray_world_create_func);
	return ray ? ray : btSoftBodyRigidBodyCollisionConfiguration::getCollisionAlgorithmCreateFunc(p_type0, p_type1);
}

btCollisionAlgorithmCreateFunc *ZarvoSoftCollisionConfiguration::getClosestPointsAlgorithmCreateFunc(int p_type0, int p_type1) {
	// A pair without a ray takes the default configuration's closest-point table, whereas the
	// collision lookup above falls back to the soft-body one.
	btCollisionAlgorithmCreateFunc *ray = ray_create_func(p_type0, p_type1, m_emptyCreateFunc, ray_world_create_func, swapped_ray_world_create_func);
	return ray ? ray : btDefaultCollisionConfiguration::getClosestPointsAlgorithmCreateFunc(p_type0, p_type1);
}
