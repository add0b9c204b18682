#ifndef ZARVO_BROAD_PHASE_BVH_H
#define ZARVO_BROAD_PHASE_BVH_H

// The bounding-volume-tree broad phase, the default. Elements are items of a PairedBVH in
// its physics configuration: statics in tree 0, the others in tree 1, the element id the
// item's handle (item id + 1). New pairs of moved elements appear at the next update;
// creations, removals and changes of the static flag check at once.

#include "core/math/bvh.h"
#include "servers/physics/broad_phase_sw.h"

class BroadPhaseBVH : public BroadPhaseSW {
	friend struct BroadPhaseBVHTestAccess;

	typedef PairedBVH<CollisionObjectSW, BVHPhysicsConfig> Tree;

	Tree bvh;
	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

	static void *pair_trampoline(void *p_self, uint32_t p_id_A, CollisionObjectSW *p_object_A, int p_subindex_A,
			uint32_t p_id_B, CollisionObjectSW *p_object_B, int p_subindex_B);
	static void unpair_trampoline(void *p_self, uint32_t p_id_A, CollisionObjectSW *p_object_A, int p_subindex_A,
			uint32_t p_id_B, CollisionObjectSW *p_object_B, int p_subindex_B, void *p_pair_data);

public:
	ID create(CollisionObjectSW *p_object, int p_subindex = 0, const AABB &p_aabb = AABB(), bool p_static = false) override;
	void move(ID p_id, const AABB &p_aabb) override;
	void set_static(ID p_id, bool p_static) override;
	void remove(ID p_id) override;

	CollisionObjectSW *get_object(ID p_id) const override;
	bool is_static(ID p_id) const override;
	int get_subindex(ID p_id) const override;

	int cull_point(const Vector3 &p_point, CollisionObjectSW **r_results, int p_max_results,
			int *r_subindices = nullptr) override;
	int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **r_results, int p_max_results,
			int *r_subindices = nullptr) override;
	int cull_aabb(const AABB &p_aabb, CollisionObjectSW **r_results, int p_max_results,
			int *r_subindices = nullptr) override;

	void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	void update() override;

	BroadPhaseBVH();
};

BroadPhaseSW *create_broad_phase_bvh();

#endif // ZARVO_BROAD_PHASE_BVH_H
