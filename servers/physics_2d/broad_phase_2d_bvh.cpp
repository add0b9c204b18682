/*
 * Adapts a bounding volume tree to the broad phase interface: objects go in as boxes tagged with a
 * type bit and a pair mask, and queries and overlap reports come back out as object and subindex.
 * The tree is given static trampolines with this object as their userdata, and these forward to
 * whatever callbacks are set at the time. Ids are the tree's own, passed through unchanged.
 */
#include "servers/physics_2d/broad_phase_2d_bvh.h"

#include "servers/physics_2d/collision_object_2d_sw.h"

// One bit per object type, so that a mask can select several: type 0 gives 1, type 1 gives 2. The
// type must stay below 32.
static _FORCE_INLINE_ uint32_t _pair_type(const CollisionObject2DSW *p_object) {
	return 1u << p_object->get_type();
}

BroadPhase2DSW::ID BroadPhase2DBVH::create(CollisionObject2DSW *p_object, int p_subindex, const Rect2 &p_aabb, bool p_static) {
	// A static item is entered as not pairable and with an empty mask, so it seeks no pairs
	// itself. set_static must derive the same three values.
	return bvh.insert_item(p_object, p_aabb, p_subindex, !p_static, _pair_type(p_object), p_static ? 0 : PAIR_MASK_DYNAMIC);
}

void BroadPhase2DBVH::move(ID p_id, const Rect2 &p_aabb) {
	bvh.move_item(p_id, p_aabb);
}

void BroadPhase2DBVH::set_static(ID p_id, bool p_static) {
	CollisionObject2DSW *it = bvh.get_owner(p_id);
	ERR_FAIL_COND(!it);
	bvh.set_item_pairable(p_id, !p_static, _pair_type(it), p_static ? 0 : PAIR_MASK_DYNAMIC);
}

void BroadPhase2DBVH::remove(ID p_id) {
	bvh.remove_item(p_id);
}

CollisionObject2DSW *BroadPhase2DBVH::get_object(ID p_id) const {
	CollisionObject2DSW *it = bvh.get_owner(p_id);
	ERR_FAIL_COND_V(!it, nullptr);
	return it;
}

bool BroadPhase2DBVH::is_static(ID p_id) const {
	// No separate flag is kept: static is the inverse of the pairable state given by create or
	// set_static.
	return !bvh.is_pairable(p_id);
}

int BroadPhase2DBVH::get_subindex(ID p_id) const {
	return bvh.get_subindex(p_id);
}

int BroadPhase2DBVH::cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results,
		int *p_result_indices) {
	// Every type bit is set, so the query filters out no type, static items included.
	return bvh.cull_segment(p_from, p_to, p_results, p_max_results, p_result_indices, 0xFFFFFFFF);
}

int BroadPhase2DBVH::cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
	return bvh.cull_aabb(p_aabb, p_results, p_max_results, p_result_indices, 0xFFFFFFFF);
}

void *BroadPhase2DBVH::_pair_callback(void *p_self, uint32_t p_id_A, CollisionObject2DSW *p_object_A, int p_subindex_A,
		uint32_t p_id_B, CollisionObject2DSW *p_object_B, int p_subindex_B) {
	(void)p_id_A;
	(void)p_id_B;
	BroadPhase2DBVH *bpo = static_cast<BroadPhase2DBVH *>(p_self);
	if (!bpo->pair_callback) {
		return nullptr;
	}
	// The result is the pair's data, which _unpair_callback later receives as p_pair_data; without
	// a callback it is null.
	return bpo->pair_callback(p_object_A, p_subindex_A, p_object_B, p_subindex_B, bpo->pair_userdata);
}

void BroadPhase2DBVH::_unpair_callback(void *p_self, uint32_t p_id_A, CollisionObject2DSW *p_object_A, int p_subindex_A,
		uint32_t p_id_B, CollisionObject2DSW *p_object_B, int p_subindex_B, void *p_pair_data) {
	(void)p_id_A;
	(void)p_id_B;
	BroadPhase2DBVH *bpo = static_cast<BroadPhase2DBVH *>(p_self);
	if (!bpo->unpair_callback) {
		return;
	}
	bpo->unpair_callback(p_object_A, p_subindex_A, p_object_B, p_subindex_B, p_pair_data, bpo->unpair_userdata);
}

void BroadPhase2DBVH::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	// Only stored: pairs already reported are not sent again to the new callback.
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhase2DBVH::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

void BroadPhase2DBVH::update() {
	bvh.update();
}

BroadPhase2DSW *BroadPhase2DBVH::_create() {
	return new_object<BroadPhase2DBVH>();
}

BroadPhase2DBVH::BroadPhase2DBVH() {
	// The tree keeps a raw pointer to this object, so the object must stay at its address.
	bvh.set_pair_callback(_pair_callback, this);
	bvh.set_unpair_callback(_unpair_callback, this);
}
