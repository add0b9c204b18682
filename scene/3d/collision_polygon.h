#ifndef ZARVO_COLLISION_POLYGON_H
#define ZARVO_COLLISION_POLYGON_H

// Gives its parent collision object a prism: a polygon in the node's XY plane extruded
// along Z by a depth centred on that plane, one convex shape per convex piece. Any change
// of outline, depth or margin while attached rebuilds all of the owner's shapes.

#include "core/math/vector2.h"
#include "core/pool_arrays.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"

class CollisionObject;

class CollisionPolygon : public Spatial {
	ZARVO_CLASS(CollisionPolygon, Spatial);

	real_t margin = 0.04f;
	real_t depth = 1.0f;
	Vector<Point2> polygon;
	CollisionObject *parent = nullptr;
	uint32_t owner_id = 0;
	bool disabled = false;

	void _build_polygon();
	void _update_in_shape_owner(bool p_xform_only = false);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_depth(real_t p_depth);
	real_t get_depth() const { return depth; }
	void set_polygon(const PoolVector2Array &p_polygon);
	PoolVector2Array get_polygon() const;
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return disabled; }
	void set_margin(real_t p_margin);
	real_t get_margin() const { return margin; }
	bool _is_editable_3d_polygon() const { return true; }

	String get_configuration_warning() const override;

	CollisionPolygon();
};

#endif // ZARVO_COLLISION_POLYGON_H
