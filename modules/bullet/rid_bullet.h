#ifndef ZARVO_RID_BULLET_H
#define ZARVO_RID_BULLET_H

#include "core/rid.h"

class BulletPhysicsServer;

// Base of every object the Bullet server hands out a handle for: the handle it answers to
// and the server that made it.
class RIDBullet : public RID_Data {
	RID self;
	BulletPhysicsServer *server = nullptr;

public:
	void set_self(const RID &p_self) { self = p_self; }
	RID get_self() const { return self; }

	void set_physics_server(BulletPhysicsServer *p_server) { server = p_server; }
	BulletPhysicsServer *get_physics_server() const { return server; }
};

#endif // ZARVO_RID_BULLET_H
