/*
 * Adapts the broad-phase interface to a pairing octree and keeps the two sides of a pair in a
 * stable order. When the tree announces a pair, a record of both sides and of the callback's data
 * is allocated and returned to the tree as the pair's data. When the pair ends the tree hands that
 * record back, and the unpair callback gets the sides as first announced. A new element needs
 * set_static and move after create before it takes part in pairing.
 */
#include "servers/physics/broad_phase_octree.h"

#include "core/os/memory.h"
#include "servers/physics/collision_object_sw.h"

// The record is made even when no callback is registered, because unpair_trampoline reads one for
// every pair that ends. Its pair_data then stays null.
void *BroadPhaseOctree::pair_trampoline(void *p_self, OctreeElementID p_id_A, CollisionObjectSW *p_object_A,
		int p_subindex_A, OctreeElementID p_id_B, CollisionObjectSW *p_object_B, int p_subindex_B) {
	(void)p_id_A;
	(void)p_id_B;
	BroadPhaseOctree *self = static_cast<BroadPhaseOctree *>(p_self);
	PairRecord *record = new_object<PairRecord>();
	record->object_A = p_object_A;
	record->subindex_A = p_subindex_A;
	record->object_B = p_object_B;
	record->subindex_B = p_subindex_B;
	record->pair_data = nullptr;
	self->pair_records.add(&record->link);
	if (self->pair_callback) {
		record->pair_data = self->pair_callback(p_object_A, p_subindex_A, p_object_B, p_subindex_B, self->pair_userdata);
	}
	return record;
}

void BroadPhaseOctree::unpair_trampoline(void *p_self, OctreeElementID p_id_A, CollisionObjectSW *p_object_A,
		int p_subindex_A, OctreeElementID p_id_B, CollisionObjectSW *p_object_B, int p_subindex_B, void *p_pair_data) {
	(void)p_id_A;
	(void)p_object_A;
	(void)p_subindex_A;
	(void)p_id_B;
	(void)p_object_B;
	(void)p_subindex_B;
	BroadPhaseOctree *self = static_cast<BroadPhaseOctree *>(p_self);
	PairRecord *record = static_cast<PairRecord *>(p_pair_data);
	// The octree names first the element that is going; the record keeps the first order.
	CollisionObjectSW *object_A = record->object_A;
	// Everything is copied out first, since the record is freed before the callback runs. Say A
	// and B were announced as (A, B) and B is removed: the tree now names B first, but the
	// callback still gets (A, B).
	int subindex_A = record->subindex_A;
	CollisionObjectSW *object_B = record->object_B;
	int subindex_B = record->subindex_B;
	void *pair_data = record->pair_data;
	// Destroying the record destroys its link too, which takes it off pair_records.
	free_object(record);
	if (self->unpair_callback) {
		self->unpair_callback(object_A, subindex_A, object_B, subindex_B, pair_data, self->unpair_userdata);
	}
}

// The bounds and the static flag are not used: the element enters the tree with the
// shape update's set_static and move that follow.
BroadPhaseSW::ID BroadPhaseOctree::create(CollisionObjectSW *p_object, int p_subindex, const AABB &p_aabb, bool p_static) {
	(void)p_aabb;
	(void)p_static;
	// Entered as not pairable with mask 0, so the element counts as static until set_static says
	// otherwise.
	return octree.create(p_object, AABB(), p_subindex, false, 1u << uint32_t(p_object->get_type()), 0);
}

void BroadPhaseOctree::move(ID p_id, const AABB &p_aabb) {
	octree.move(p_id, p_aabb);
}

void BroadPhaseOctree::set_static(ID p_id, bool p_static) {
	CollisionObjectSW *it = octree.get(p_id);
	if (!it) {
		return; // Reported by the lookup.
	}
	// A moving area gets type 1 and mask 0xFFFFF, a static body type 2 and mask 0. Pair changes
	// are reported before this returns.
	octree.set_pairable(p_id, !p_static, 1u << uint32_t(it->get_type()), p_static ? 0 : 0xFFFFF);
}

void BroadPhaseOctree::remove(ID p_id) {
	octree.erase(p_id);
}

CollisionObjectSW *BroadPhaseOctree::get_object(ID p_id) const {
	CollisionObjectSW *it = octree.get(p_id);
	ERR_FAIL_COND_V(!it, nullptr);
	return it;
}

bool BroadPhaseOctree::is_static(ID p_id) const {
	return !octree.is_pairable(p_id);
}

int BroadPhaseOctree::get_subindex(ID p_id) const {
	return octree.get_subindex(p_id);
}

int BroadPhaseOctree::cull_point(const Vector3 &p_point, CollisionObjectSW **r_results, int p_max_results,
		int *r_subindices) {
	return octree.cull_point(p_point, r_results, p_max_results, r_subindices);
}

int BroadPhaseOctree::cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **r_results,
		int p_max_results, int *r_subindices) {
	return octree.cull_segment(p_from, p_to, r_results, p_max_results, r_subindices);
}

int BroadPhaseOctree::cull_aabb(const AABB &p_aabb, CollisionObjectSW **r_results, int p_max_results,
		int *r_subindices) {
	return octree.cull_aabb(p_aabb, r_results, p_max_results, r_subindices);
}

// Affects later announcements only; the records of existing pairs keep the data they were given.
void BroadPhaseOctree::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhaseOctree::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

void BroadPhaseOctree::update() {
	// Every move has updated the octree already.
}

BroadPhaseOctree::BroadPhaseOctree() {
	octree.set_pair_callback(pair_trampoline, this);
	octree.set_unpair_callback(unpair_trampoline, this);
}

BroadPhaseOctree::~BroadPhaseOctree() {
	// Freeing a record unlinks it, so first() advances until the list is empty. This runs before
	// the octree member is destroyed, while the tree may still hold pointers to these records, so
	// nothing may end a pair from here on. The callbacks' own pair_data is left untouched.
	while (IntrusiveList<PairRecord> *first = pair_records.first()) {
		free_object(first->self());
	}
}

BroadPhaseSW *create_broad_phase_octree() {
	return new_object<BroadPhaseOctree>();
}
