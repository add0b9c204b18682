#ifndef ZARVO_COLLISION_SHAPE_H
#define ZARVO_COLLISION_SHAPE_H

// Gives its parent collision object one shape. Placed directly under a CollisionObject it
// takes a shape owner there with itself as the owner object and keeps the owner's shape,
// transform and disabled flag equal to its own; under any other parent it only stores
// its settings.

#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionObject;

class CollisionShape : public Spatial {
	ZARVO_CLASS(CollisionShape, Spatial);

	Ref<Shape> shape;
	bool disabled = false;
	CollisionObject *parent = nullptr;
	uint32_t owner_id = 0;

	void _update_in_shape_owner(bool p_xform_only = false);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void resource_changed(const Ref<Resource> &) {}

	void set_shape(const Ref<Shape> &p_shape);
	Ref<Shape> get_shape() const { return shape; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return disabled; }
	void make_convex_from_brothers();

	String get_configuration_warning() const override;

	CollisionShape();
	~CollisionShape() override;
};

#endif // ZARVO_COLLISION_SHAPE_H
