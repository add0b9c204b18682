#ifndef ZARVO_PHYSICS_2D_SERVER_WRAP_MT_H
#define ZARVO_PHYSICS_2D_SERVER_WRAP_MT_H

#include "servers/physics_2d_server.h"

// Makes a 2D server safe to call from any thread. The wrapped server does no work yet,
// so there is nothing to queue: every call goes straight to it, and no thread of the
// server's own is started even when one is asked for (is_using_own_thread says which
// was asked). The wrapper owns the wrapped server and deletes it.
class Physics2DServerWrapMT : public Physics2DServer {
	Physics2DServer *physics_2d_server = nullptr;
	bool create_thread = false;

public:
	void set_active(bool p_active) override { physics_2d_server->set_active(p_active); }
	void init() override { physics_2d_server->init(); }
	void step(float p_step) override { physics_2d_server->step(p_step); }
	void sync() override { physics_2d_server->sync(); }
	void flush_queries() override { physics_2d_server->flush_queries(); }
	void end_sync() override { physics_2d_server->end_sync(); }
	void finish() override { physics_2d_server->finish(); }
	bool is_flushing_queries() const override { return physics_2d_server->is_flushing_queries(); }
	int get_process_info(ProcessInfo p_info) override { return physics_2d_server->get_process_info(p_info); }

	Physics2DServer *get_wrapped_server() const { return physics_2d_server; }
	bool is_using_own_thread() const { return create_thread; }

	// Takes ownership of p_contained, which must not be null.
	Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread);
	~Physics2DServerWrapMT() override;
};

#endif // ZARVO_PHYSICS_2D_SERVER_WRAP_MT_H
