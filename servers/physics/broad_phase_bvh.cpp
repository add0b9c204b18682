/*
 * Adapts the broad-phase interface to a pairing bounding volume tree. An element is one tree item,
 * and its static flag is translated into the attributes the tree pairs by: a pairable flag, a type
 * bit and a mask. Overlap changes travel the other way: the tree calls a static trampoline with
 * this object as its user pointer, and the trampoline forwards to the registered callback, if
 * there is one. Operations that take an id check that it is live before they touch the item.
 */
#include "servers/physics/broad_phase_bvh.h"

#include "core/os/memory.h"
#include "servers/physics/collision_object_sw.h"

// The pairing attributes of an element: a static one pairs with no other static (mask 0,
// and the pair search skips the static tree); type 1 for an area, 2 for a body; the mask
// takes the twenty low bits.
static uint32_t _pair_type(const CollisionObjectSW *p_object) {
	return 1u << uint32_t(p_object->get_type());
}
static uint32_t _pair_mask(bool p_static) {
	return p_static ? 0 : 0xFFFFF;
}

// What the callback returns goes back to the tree as the pair's data; with no callback registered
// that is null. The ids are dropped because the callback tells the sides apart by owner and
// subindex.
void *BroadPhaseBVH::pair_trampoline(void *p_self, uint32_t p_id_A, CollisionObjectSW *p_object_A, int p_subindex_A,
		uint32_t p_id_B, CollisionObjectSW *p_object_B, int p_subindex_B) {
	(void)p_id_A;
	(void)p_id_B;
	BroadPhaseBVH *self = static_cast<BroadPhaseBVH *>(p_self);
	if (!self->pair_callback) {
		return nullptr;
	}
	return self->pair_callback(p_object_A, p_subindex_A, p_object_B, p_subindex_B, self->pair_userdata);
}

// Without an unpair callback the pair data is dropped unread, so a pair callback that allocates
// needs its counterpart registered too.
void BroadPhaseBVH::unpair_trampoline(void *p_self, uint32_t p_id_A, CollisionObjectSW *p_object_A, int p_subindex_A,
		uint32_t p_id_B, CollisionObjectSW *p_object_B, int p_subindex_B, void *p_pair_data) {
	(void)p_id_A;
	(void)p_id_B;
	BroadPhaseBVH *self = static_cast<BroadPhaseBVH *>(p_self);
	if (!self->unpair_callback) {
		return;
	}
	self->unpair_callback(p_object_A, p_subindex_A, p_object_B, p_subindex_B, p_pair_data, self->unpair_userdata);
}

// Pairs can be reported from inside this call, before the caller holds the id. A moving body goes
// in as pairable, type 2, mask 0xFFFFF; a static one as not pairable, type 2, mask 0.
BroadPhaseSW::ID BroadPhaseBVH::create(CollisionObjectSW *p_object, int p_subindex, const AABB &p_aabb, bool p_static) {
	return bvh.insert_item(p_object, p_aabb, p_subindex, !p_static, _pair_type(p_object), _pair_mask(p_static));
}

void BroadPhaseBVH::move(ID p_id, const AABB &p_aabb) {
	// An id never given or already taken back would name another item's records, or none.
	ERR_FAIL_COND(!bvh.is_live(p_id));
	bvh.move_item(p_id, p_aabb);
}

void BroadPhaseBVH::set_static(ID p_id, bool p_static) {
	ERR_FAIL_COND(!bvh.is_live(p_id));
	// The tree takes the attributes together, so the type is derived again from the owner although
	// it has not changed.
	bvh.set_item_pairable(p_id, !p_static, _pair_type(bvh.get_owner(p_id)), _pair_mask(p_static));
}

CollisionObjectSW *BroadPhaseBVH::get_object(ID p_id) const {
	// A dead id becomes null before any owner is read, so the single check below covers both a
	// dead id and a null owner.
	CollisionObjectSW *it = bvh.is_live(p_id) ? bvh.get_owner(p_id) : nullptr;
	ERR_FAIL_COND_V_AT("servers/physics/broad_phase_bvh", 54, !it, nullptr);
	return it;
}

void BroadPhaseBVH::remove(ID p_id) {
	ERR_FAIL_COND(!bvh.is_live(p_id));
	bvh.remove_item(p_id);
}

bool BroadPhaseBVH::is_static(ID p_id) const {
	ERR_FAIL_COND_V(!bvh.is_live(p_id), true);
	return !bvh.is_pairable(p_id);
}

int BroadPhaseBVH::get_subindex(ID p_id) const {
	ERR_FAIL_COND_V(!bvh.is_live(p_id), -1);
	return bvh.get_subindex(p_id);
}

// Culls see every element, static or not: the full mask, no type.
int BroadPhaseBVH::cull_point(const Vector3 &p_point, CollisionObjectSW **r_results, int p_max_results,
		int *r_subindices) {
	return bvh.cull_point(p_point, r_results, p_max_results, r_subindices, 0xFFFFFFFF, 0);
}

int BroadPhaseBVH::cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **r_results,
		int p_max_results, int *r_subindices) {
	return bvh.cull_segment(p_from, p_to, r_results, p_max_results, r_subindices, 0xFFFFFFFF, 0);
}

int BroadPhaseBVH::cull_aabb(const AABB &p_aabb, CollisionObjectSW **r_results, int p_max_results, int *r_subindices) {
	return bvh.cull_aabb(p_aabb, r_results, p_max_results, r_subindices, 0xFFFFFFFF, 0);
}

// Only stores the pair: the trampoline reads it at each call, so the tree needs no new
// registration. Pairs that already exist are not announced again.
void BroadPhaseBVH::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhaseBVH::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

void BroadPhaseBVH::update() {
	bvh.update();
}

BroadPhaseBVH::BroadPhaseBVH() {
	// The tree is given this object's raw address, so the broad phase must stay where it was
	// constructed.
	bvh.set_pair_callback(pair_trampoline, this);
	bvh.set_unpair_callback(unpair_trampoline, this);
}

BroadPhaseSW *create_broad_phase_bvh() {
	return new_object<BroadPhaseBVH>();
}
