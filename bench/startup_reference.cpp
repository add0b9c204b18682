// The work an empty project's start and quit cannot avoid, for the start-up rows of
// bench_class_registration. The program is linked with exactly the shared objects the
// runtime names (see link_like_runtime.sh), so the dynamic loader maps, relocates and
// initialises the same libraries. Without arguments it does nothing else.
//
// With "--with-3d-world" it also builds and takes down, through Bullet alone, the world
// the default 3D physics server makes for the root viewport's space: a soft-body world
// over Bullet's default collision configuration, a collision dispatcher, a dynamic-tree
// broadphase and the sequential impulse solver, with the soft bodies' world information.

#include <btBulletDynamicsCommon.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <cstring>

int main(int argc, char **argv) {
	if (argc < 2 || std::strcmp(argv[1], "--with-3d-world") != 0) {
		return 0;
	}
	btSoftBodyRigidBodyCollisionConfiguration *configuration = new btSoftBodyRigidBodyCollisionConfiguration();
	btCollisionDispatcher *dispatcher = new btCollisionDispatcher(configuration);
	btDbvtBroadphase *broadphase = new btDbvtBroadphase;
	btSequentialImpulseConstraintSolver *solver = new btSequentialImpulseConstraintSolver;
	btSoftRigidDynamicsWorld *world = new btSoftRigidDynamicsWorld(dispatcher, broadphase, solver, configuration);
	btSoftBodyWorldInfo *info = new btSoftBodyWorldInfo;
	btGhostPairCallback *ghost_pairs = new btGhostPairCallback;
	broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghost_pairs);
	info->m_broadphase = broadphase;
	info->m_dispatcher = dispatcher;
	info->m_sparsesdf.Initialize();
	world->setGravity(btVector3(0, -9.8f, 0));

	broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(nullptr);
	delete ghost_pairs;
	delete info;
	delete world;
	delete solver;
	delete broadphase;
	delete dispatcher;
	delete configuration;
	return 0;
}
