#ifndef ZARVO_BROAD_PHASE_2D_BVH_H
#define ZARVO_BROAD_PHASE_2D_BVH_H

// The bounding-volume-tree broad phase: every element is an item of a rectangle tree.
// Static elements live in the tree that does not pair (pair mask 0), the others pair
// with everything (mask 0xFFFFF); the item's pair type is 1 << its owner's kind. The
// space applies the collision layers itself. New elements and changes of the static flag
// report their pairs at once; moves report them at the next update.

#include "core/math/bvh.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

class BroadPhase2DBVH : public BroadPhase2DSW {
	mutable PairedBVH<CollisionObject2DSW, BVHRectConfig> bvh;

	static void *_pair_callback(void *p_self, uint32_t p_id_A, CollisionObject2DSW *p_object_A, int p_subindex_A,
			uint32_t p_id_B, CollisionObject2DSW *p_object_B, int p_subindex_B);
	static void _unpair_callback(void *p_self, uint32_t p_id_A, CollisionObject2DSW *p_object_A, int p_subindex_A,
			uint32_t p_id_B, CollisionObject2DSW *p_object_B, int p_subindex_B, void *p_pair_data);

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

public:
	static constexpr uint32_t PAIR_MASK_DYNAMIC = 0xFFFFF;

	ID create(CollisionObject2DSW *p_object, int p_subindex = 0, const Rect2 &p_aabb = Rect2(), bool p_static = false) override;
	void move(ID p_id, const Rect2 &p_aabb) override;
	void set_static(ID p_id, bool p_static) override;
	void remove(ID p_id) override;

	CollisionObject2DSW *get_object(ID p_id) const override;
	bool is_static(ID p_id) const override;
	int get_subindex(ID p_id) const override;

	int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results,
			int *p_result_indices = nullptr) override;
	int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
			int *p_result_indices = nullptr) override;

	void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	void update() override;

	static BroadPhase2DSW *_create();

	BroadPhase2DBVH();
};

#endif // ZARVO_BROAD_PHASE_2D_BVH_H
