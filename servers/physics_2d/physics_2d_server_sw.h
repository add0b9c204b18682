#ifndef ZARVO_PHYSICS_2D_SERVER_SW_H
#define ZARVO_PHYSICS_2D_SERVER_SW_H

#include "servers/physics_2d_server.h"

// The built-in 2D physics server. Its solver is not built yet: it holds no spaces or
// bodies, a step advances nothing, and every count it reports is 0, which is the truth
// for a world with nothing in it.
class Physics2DServerSW : public Physics2DServer {
	ZARVO_CLASS(Physics2DServerSW, Physics2DServer);

	bool active = true;
	bool flushing_queries = false;

public:
	void set_active(bool p_active) override { active = p_active; }
	bool is_active() const { return active; }
	void init() override {}
	void step(float p_step) override { (void)p_step; }
	void sync() override {}
	void flush_queries() override {}
	void end_sync() override {}
	void finish() override {}
	bool is_flushing_queries() const override { return flushing_queries; }
	int get_process_info(ProcessInfo p_info) override;

	Physics2DServerSW() = default;
};

#endif // ZARVO_PHYSICS_2D_SERVER_SW_H
