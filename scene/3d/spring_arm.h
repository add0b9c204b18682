#ifndef ZARVO_SPRING_ARM_H
#define ZARVO_SPRING_ARM_H

// An arm along the node's own +Z axis that keeps its spatial children at the end of the
// free part of it: every physics frame it casts a ray (or sweeps a shape) along the arm
// and pulls the children in front of whatever is in the way.

#include "core/rid.h"
#include "core/set.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class SpringArm : public Spatial {
	ZARVO_CLASS(SpringArm, Spatial);

	Ref<Shape> shape;
	Set<RID> excluded_objects;
	real_t spring_length = 1.0f;
	real_t hit_length = 0;
	uint32_t collision_mask = 1;
	real_t margin = 0.01f;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// The cast and the placement of the children, once per physics frame in the tree.
	void spring_update();

	real_t get_hit_length() const { return hit_length; }
	void set_length(real_t p_length) { spring_length = p_length; }
	real_t get_length() const { return spring_length; }
	void set_shape(const Ref<Shape> &p_shape);
	Ref<Shape> get_shape() const { return shape; }
	void add_excluded_object(const RID &p_rid) { excluded_objects.insert(p_rid); }
	bool remove_excluded_object(const RID &p_rid) { return excluded_objects.erase(p_rid); }
	void clear_excluded_objects() { excluded_objects.clear(); }
	void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_margin(real_t p_margin) { margin = p_margin; }
	real_t get_margin() const { return margin; }
};

#endif // ZARVO_SPRING_ARM_H
