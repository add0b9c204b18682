#ifndef ZARVO_COLLISION_OBJECT_BULLET_H
#define ZARVO_COLLISION_OBJECT_BULLET_H

#include "modules/bullet/rid_bullet.h"

class SpaceBullet;

// Base of everything the Bullet server puts into a space: rigid bodies, areas and soft
// bodies. Its Bullet object carries the object's kind in its user index (the dispatcher
// and the queries read it) and points back to it through its user pointer. A space calls
// the hooks below from inside its step.
class CollisionObjectBullet : public RIDBullet {
public:
	enum Kind : int32_t {
		KIND_AREA = 0,
		KIND_RIGID_BODY = 1,
		KIND_SOFT_BODY = 2,
	};

protected:
	Kind kind;

public:
	explicit CollisionObjectBullet(Kind p_kind) :
			kind(p_kind) {}

	Kind get_kind() const { return kind; }

	// Leaves the current space, if any, and enters p_space (null for none).
	virtual void set_space(SpaceBullet *p_space) = 0;
	// At the start of each internal step of the world: what the previous step found.
	virtual void dispatch_callbacks() = 0;
	// Around each contact pass, after the world has moved its objects.
	virtual void on_contact_pass_start() = 0;
	virtual void on_contact_pass_end() = 0;
};

#endif // ZARVO_COLLISION_OBJECT_BULLET_H
