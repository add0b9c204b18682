#ifndef ZARVO_PHYSICS_SERVER_SW_H
#define ZARVO_PHYSICS_SERVER_SW_H

#include "core/intrusive_list.h"
#include "servers/physics_server.h"

class CollisionObjectSW;

// The built-in 3D physics server. Its solver is not built yet: it holds no spaces or
// bodies, a step advances nothing, and every count it reports is 0, which is the truth
// for a world with nothing in it.
class PhysicsServerSW : public PhysicsServer {
	ZARVO_CLASS(PhysicsServerSW, PhysicsServer);

	bool active = true;
	bool flushing_queries = false;
	// Read from "physics/3d/zarvo_physics/use_bvh" when the server is made; it chooses
	// BroadPhaseSW::create_function for every space made after.
	bool use_bvh = true;

public:
	// The built-in server alive now, if any: the collision objects queue their shape
	// changes on its list.
	static PhysicsServerSW *singleton_sw;

	// Objects whose shape changes wait, most recently queued first.
	IntrusiveList<CollisionObjectSW>::List pending_shape_update_list;
	// Applies every waiting shape change, emptying the list.
	void update_pending_shapes();

	void set_active(bool p_active) override { active = p_active; }
	bool is_active() const { return active; }
	void init() override {}
	void step(float p_step) override { (void)p_step; }
	void flush_queries() override {}
	void finish() override {}
	bool is_flushing_queries() const override { return flushing_queries; }
	int get_process_info(ProcessInfo p_info) override;

	bool is_using_bvh() const { return use_bvh; }

	PhysicsServerSW();
	~PhysicsServerSW() override;
};

#endif // ZARVO_PHYSICS_SERVER_SW_H
