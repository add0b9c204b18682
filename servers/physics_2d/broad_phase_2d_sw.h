#ifndef ZARVO_BROAD_PHASE_2D_SW_H
#define ZARVO_BROAD_PHASE_2D_SW_H

// The broad phase of a 2D space: one element per registered shape entry of a collision
// object, with the entry's rectangle. It reports the start and the end of overlaps
// through two callbacks and answers rectangle and segment culls. Ids start at 1, so 0
// names nothing. The callbacks run inside the changing call and must not call back into
// the same broad phase; either side of a pair may come first.

#include "core/math/rect2.h"

class CollisionObject2DSW;

class BroadPhase2DSW {
public:
	typedef BroadPhase2DSW *(*CreateFunction)();

	static CreateFunction create_func;

	typedef uint32_t ID;

	// Its result is kept with the pair and handed to the unpair callback.
	typedef void *(*PairCallback)(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B,
			int p_subindex_B, void *p_userdata);
	typedef void (*UnpairCallback)(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B,
			int p_subindex_B, void *p_data, void *p_userdata);

	virtual ID create(CollisionObject2DSW *p_object, int p_subindex = 0, const Rect2 &p_aabb = Rect2(),
			bool p_static = false) = 0;
	virtual void move(ID p_id, const Rect2 &p_aabb) = 0;
	virtual void set_static(ID p_id, bool p_static) = 0;
	virtual void remove(ID p_id) = 0;

	virtual CollisionObject2DSW *get_object(ID p_id) const = 0;
	virtual bool is_static(ID p_id) const = 0;
	virtual int get_subindex(ID p_id) const = 0;

	// Both arrays hold at least p_max_results entries; each element is reported once.
	virtual int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results,
			int *p_result_indices = nullptr) = 0;
	virtual int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
			int *p_result_indices = nullptr) = 0;

	virtual void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) = 0;
	virtual void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) = 0;

	// Once per physics step: deferred pairing work.
	virtual void update() = 0;

	virtual ~BroadPhase2DSW() {}
};

#endif // ZARVO_BROAD_PHASE_2D_SW_H
