#ifndef ZARVO_BROAD_PHASE_OCTREE_H
#define ZARVO_BROAD_PHASE_OCTREE_H

// The octree broad phase, chosen when "physics/3d/zarvo_physics/use_bvh" is false: an
// adapter over the pairing Octree. A new element waits outside the tree until its static
// flag and its bounds are set; from then on every move, static change and removal reports
// its pair changes at once, and update does nothing. Ids count up from 1 and are never
// reused.

#include "core/intrusive_list.h"
#include "core/math/octree.h"
#include "servers/physics/broad_phase_sw.h"

class BroadPhaseOctree : public BroadPhaseSW {
	// What the octree keeps with a pair: the pair as it was first announced, so that its
	// end names the two sides in the same order whichever side goes first.
	struct PairRecord {
		CollisionObjectSW *object_A;
		int subindex_A;
		CollisionObjectSW *object_B;
		int subindex_B;
		void *pair_data;
		IntrusiveList<PairRecord> link;
		PairRecord() :
				link(this) {}
	};

	Octree<CollisionObjectSW, true> octree;
	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;
	// Every live record, freed with the broad phase: destruction reports no unpairs.
	IntrusiveList<PairRecord>::List pair_records;

	static void *pair_trampoline(void *p_self, OctreeElementID p_id_A, CollisionObjectSW *p_object_A, int p_subindex_A,
			OctreeElementID p_id_B, CollisionObjectSW *p_object_B, int p_subindex_B);
	static void unpair_trampoline(void *p_self, OctreeElementID p_id_A, CollisionObjectSW *p_object_A, int p_subindex_A,
			OctreeElementID p_id_B, CollisionObjectSW *p_object_B, int p_subindex_B, void *p_pair_data);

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

	BroadPhaseOctree();
	~BroadPhaseOctree() override;
};

BroadPhaseSW *create_broad_phase_octree();

#endif // ZARVO_BROAD_PHASE_OCTREE_H
