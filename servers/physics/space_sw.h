#ifndef ZARVO_SPACE_SW_H
#define ZARVO_SPACE_SW_H

// A 3D physics space, so far as much of it as its collision objects use: the broad phase,
// made through BroadPhaseSW::create_function, and the set of objects in the space. The
// pairs, the step and the queries come with the rest of the space; until then no pair
// callback is installed, so overlaps are tracked by the broad phase and nothing is built
// from them.

#include "core/rid.h"
#include "core/set.h"

class BroadPhaseSW;
class CollisionObjectSW;

class SpaceSW : public RID_Data {
	RID self;
	BroadPhaseSW *broadphase;
	Set<CollisionObjectSW *> objects;

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	_FORCE_INLINE_ BroadPhaseSW *get_broadphase() { return broadphase; }

	void add_object(CollisionObjectSW *p_object);
	void remove_object(CollisionObjectSW *p_object);
	_FORCE_INLINE_ const Set<CollisionObjectSW *> &get_objects() const { return objects; }

	SpaceSW();
	SpaceSW(const SpaceSW &) = delete;
	SpaceSW &operator=(const SpaceSW &) = delete;
	~SpaceSW() override;
};

#endif // ZARVO_SPACE_SW_H
