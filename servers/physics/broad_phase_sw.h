#ifndef ZARVO_BROAD_PHASE_SW_H
#define ZARVO_BROAD_PHASE_SW_H

// The broad phase of a 3D space: one element per shape entry of every collision object in
// the space, each with the entry's bounds in space coordinates. It tells the space through
// two callbacks when two elements start and stop overlapping, so that the narrow phase
// runs only for those pairs, and answers the point, segment and box culls of the space's
// queries. Both callbacks run inside the operation that causes them.

#include "core/math/aabb.h"

class CollisionObjectSW;

class BroadPhaseSW {
public:
	// Never 0, so callers keep 0 for "no element".
	typedef uint32_t ID;

	typedef BroadPhaseSW *(*CreateFunction)();
	typedef void *(*PairCallback)(CollisionObjectSW *p_object_A, int p_subindex_A, CollisionObjectSW *p_object_B,
			int p_subindex_B, void *p_userdata);
	typedef void (*UnpairCallback)(CollisionObjectSW *p_object_A, int p_subindex_A, CollisionObjectSW *p_object_B,
			int p_subindex_B, void *p_pair_data, void *p_userdata);

	// Made once, by the built-in physics server, from "physics/3d/zarvo_physics/use_bvh";
	// every space makes its broad phase through it and owns the result.
	static CreateFunction create_function;

	virtual ID create(CollisionObjectSW *p_object, int p_subindex = 0, const AABB &p_aabb = AABB(),
			bool p_static = false) = 0;
	virtual void move(ID p_id, const AABB &p_aabb) = 0;
	virtual void set_static(ID p_id, bool p_static) = 0;
	virtual void remove(ID p_id) = 0;

	virtual CollisionObjectSW *get_object(ID p_id) const = 0;
	virtual bool is_static(ID p_id) const = 0;
	virtual int get_subindex(ID p_id) const = 0;

	// Each writes the owner of hit i to r_results[i] and, when r_subindices is given, the
	// element's subindex to r_subindices[i]; both arrays hold at least p_max_results.
	virtual int cull_point(const Vector3 &p_point, CollisionObjectSW **r_results, int p_max_results,
			int *r_subindices = nullptr) = 0;
	virtual int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **r_results,
			int p_max_results, int *r_subindices = nullptr) = 0;
	virtual int cull_aabb(const AABB &p_aabb, CollisionObjectSW **r_results, int p_max_results,
			int *r_subindices = nullptr) = 0;

	virtual void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) = 0;
	virtual void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) = 0;

	// The per-step upkeep.
	virtual void update() = 0;

	virtual ~BroadPhaseSW();
};

#endif // ZARVO_BROAD_PHASE_SW_H
