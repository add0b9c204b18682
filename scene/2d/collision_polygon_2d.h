#ifndef ZARVO_COLLISION_POLYGON_2D_H
#define ZARVO_COLLISION_POLYGON_2D_H

// Gives its parent collision object shapes built from a polygon: as solids, the convex
// pieces of the polygon, or as segments, one concave shape made of its closed outline.
// Attached like CollisionShape2D: one shape owner in the parent while it is a direct
// child of a collision object.

#include "core/pool_arrays.h"
#include "scene/2d/node_2d.h"

class CollisionObject2D;

class CollisionPolygon2D : public Node2D {
	ZARVO_CLASS(CollisionPolygon2D, Node2D);

public:
	enum BuildMode : int {
		BUILD_SOLIDS,
		BUILD_SEGMENTS,
	};

private:
	BuildMode build_mode = BUILD_SOLIDS;
	Vector<Vector2> polygon;
	uint32_t owner_id = 0;
	CollisionObject2D *parent = nullptr;
	bool disabled = false;
	bool one_way_collision = false;
	float one_way_collision_margin = 1.0f;

	void _build_shapes();
	void _update_in_shape_owner(bool p_xform_only = false);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_polygon(const PoolVector2Array &p_polygon);
	PoolVector2Array get_polygon() const;
	void set_build_mode(int p_mode);
	int get_build_mode() const { return build_mode; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return disabled; }
	void set_one_way_collision(bool p_enable);
	bool is_one_way_collision_enabled() const { return one_way_collision; }
	void set_one_way_collision_margin(float p_margin);
	float get_one_way_collision_margin() const { return one_way_collision_margin; }

	uint32_t get_owner_id() const { return owner_id; }
	String get_configuration_warning() const override;

	CollisionPolygon2D();
};

#endif // ZARVO_COLLISION_POLYGON_2D_H
