#ifndef ZARVO_COLLISION_OBJECT_SW_H
#define ZARVO_COLLISION_OBJECT_SW_H

// The base of the 3D bodies and areas as far as shapes and the broad phase go: an ordered
// list of shape entries, each a shared shape placed by a local transform. While the object
// is in a space, every entry has one broad-phase element whose subindex is the entry's
// index. Shape edits touch no broad phase: they queue the object once on the server's
// pending list, and the server applies the list before it steps, tests or frees.

#include "core/intrusive_list.h"
#include "core/math/transform.h"
#include "core/object_id.h"
#include "core/vector.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/constraint_order_key.h"

class SpaceSW;

class CollisionObjectSW : public ShapeOwnerSW {
public:
	enum Type {
		TYPE_AREA,
		TYPE_BODY
	};

private:
	Type type;
	RID self;
	// The order objects were made in, which orders the constraints between them.
	uint64_t creation_serial = physics_creation_serial();
	ObjectID instance_id = 0;
	uint32_t collision_layer = 1;
	uint32_t collision_mask = 1;

	struct Shape {
		Transform xform;
		Transform xform_inv;
		BroadPhaseSW::ID bpid = 0;
		AABB aabb_cache; // In space, slightly grown: what the broad phase last got.
		real_t area_cache = 0;
		ShapeSW *shape = nullptr;
		bool disabled = false;
	};

	Vector<Shape> shapes;
	SpaceSW *space = nullptr;
	Transform transform;
	Transform inv_transform;
	bool static_object;
	// Linked exactly while shape changes wait for the server.
	IntrusiveList<CollisionObjectSW> pending_shape_update;
	bool ray_pickable;

	void _queue_shape_update();
	// Caches entry p_index's bounds and sends them to its element, made first if missing.
	void _send_bounds(BroadPhaseSW *p_broad_phase, int p_index, const AABB &p_aabb);

protected:
	// Recomputes every entry's bounds and area and creates or moves its element.
	void update_shapes();
	// Each entry's element stretched over the sweep by p_motion, for a moving query.
	void update_shapes_with_motion(const Vector3 &p_motion);

	// The setters of the subclasses call these.
	void _set_transform(const Transform &p_transform, bool p_update_shapes = true);
	_FORCE_INLINE_ void _set_inv_transform(const Transform &p_transform) { inv_transform = p_transform; }
	void _set_static(bool p_static);
	// After the caller took entry p_index's element out of the broad phase.
	_FORCE_INLINE_ void _clear_shape_broad_phase_id(int p_index) { shapes.ptrw()[p_index].bpid = 0; }

	// Leaves the current space, if any, taking every element out of its broad phase, and
	// joins p_space (none when null).
	void move_to_space(SpaceSW *p_space);

	virtual void shapes_changed() = 0;

	explicit CollisionObjectSW(Type p_type);

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ uint64_t get_creation_serial() const { return creation_serial; }

	_FORCE_INLINE_ void set_instance_id(ObjectID p_instance_id) { instance_id = p_instance_id; }
	_FORCE_INLINE_ ObjectID get_instance_id() const { return instance_id; }

	_FORCE_INLINE_ Type get_type() const { return type; }

	void add_shape(ShapeSW *p_shape, const Transform &p_transform = Transform(), bool p_disabled = false);
	void set_shape(int p_index, ShapeSW *p_shape);
	void set_shape_transform(int p_index, const Transform &p_transform);
	void set_shape_as_disabled(int p_index, bool p_disabled);
	// Drops entry p_index; the entries after it move down one place.
	void remove_shape(int p_index);
	void remove_shape(ShapeSW *p_shape) override;
	void shape_changed() override;

	_FORCE_INLINE_ int get_shape_count() const { return shapes.size(); }
	_FORCE_INLINE_ ShapeSW *get_shape(int p_index) const { return shapes[p_index].shape; }
	_FORCE_INLINE_ const Transform &get_shape_transform(int p_index) const { return shapes[p_index].xform; }
	_FORCE_INLINE_ const Transform &get_shape_inv_transform(int p_index) const { return shapes[p_index].xform_inv; }
	_FORCE_INLINE_ const AABB &get_shape_aabb(int p_index) const { return shapes[p_index].aabb_cache; }
	_FORCE_INLINE_ real_t get_shape_area(int p_index) const { return shapes[p_index].area_cache; }
	_FORCE_INLINE_ BroadPhaseSW::ID get_shape_broad_phase_id(int p_index) const { return shapes[p_index].bpid; }
	bool is_shape_set_as_disabled(int p_index) const;

	_FORCE_INLINE_ const Transform &get_transform() const { return transform; }
	_FORCE_INLINE_ const Transform &get_inv_transform() const { return inv_transform; }
	_FORCE_INLINE_ SpaceSW *get_space() const { return space; }
	_FORCE_INLINE_ bool is_static() const { return static_object; }
	_FORCE_INLINE_ bool is_shape_update_pending() const { return pending_shape_update.in_list(); }

	_FORCE_INLINE_ void set_ray_pickable(bool p_enable) { ray_pickable = p_enable; }
	_FORCE_INLINE_ bool is_ray_pickable() const { return ray_pickable; }

	_FORCE_INLINE_ void set_collision_layer(uint32_t p_layer) { collision_layer = p_layer; }
	_FORCE_INLINE_ uint32_t get_collision_layer() const { return collision_layer; }
	_FORCE_INLINE_ void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_collision_mask() const { return collision_mask; }

	virtual void set_space(SpaceSW *p_space) = 0;

	// The server detaches the object from its space before it deletes it, so the
	// destructor has no broad-phase work; it only leaves the pending list.
	~CollisionObjectSW() override {}
};

#endif // ZARVO_COLLISION_OBJECT_SW_H
