#ifndef ZARVO_BULLET_PHYSICS_SERVER_H
#define ZARVO_BULLET_PHYSICS_SERVER_H

#include "servers/physics_server.h"

// The 3D physics server on the Bullet library. The library is not part of the build yet:
// this server holds no spaces or bodies, a step advances nothing, and every count it
// reports is 0, which is the truth for a world with nothing in it.
class BulletPhysicsServer : public PhysicsServer {
	ZARVO_CLASS(BulletPhysicsServer, PhysicsServer);

	bool active = true;

public:
	void set_active(bool p_active) override { active = p_active; }
	bool is_active() const { return active; }
	void init() override {}
	void step(float p_step) override { (void)p_step; }
	void flush_queries() override {}
	void finish() override {}
	bool is_flushing_queries() const override { return false; }
	int get_process_info(ProcessInfo p_info) override;

	BulletPhysicsServer() = default;
};

#endif // ZARVO_BULLET_PHYSICS_SERVER_H
