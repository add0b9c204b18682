#ifndef ZARVO_PHYSICS_2D_DIRECT_SPACE_STATE_H
#define ZARVO_PHYSICS_2D_DIRECT_SPACE_STATE_H

// The queries a 2D physics space answers directly, outside the physics step. Spaces,
// bodies and areas come with the physics subsystem; until a space answers here, a query
// finds nothing, since no shape exists to find.

#include "core/math/vector2.h"
#include "core/object.h"
#include "core/rid.h"
#include "core/set.h"

class Physics2DDirectSpaceState : public Object {
	ZARVO_CLASS(Physics2DDirectSpaceState, Object);

public:
	struct ShapeResult {
		RID rid;
		ObjectID collider_id = 0;
		Object *collider = nullptr;
		int shape = 0;
		Variant metadata;
	};

	// The shapes that contain p_point and pass the mask and the body and area choice, at
	// most p_result_max of them; returns how many were written.
	virtual int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false, bool p_pick_point = false) {
		(void)p_point, (void)r_results, (void)p_result_max, (void)p_exclude, (void)p_collision_mask;
		(void)p_collide_with_bodies, (void)p_collide_with_areas, (void)p_pick_point;
		return 0;
	}

};

#endif // ZARVO_PHYSICS_2D_DIRECT_SPACE_STATE_H
