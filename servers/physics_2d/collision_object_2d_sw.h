#ifndef ZARVO_COLLISION_OBJECT_2D_SW_H
#define ZARVO_COLLISION_OBJECT_2D_SW_H

// The objects that use shapes. A shape knows them only as ShapeOwner2DSW: when its data
// change it tells each owner, and when it is freed it asks each to drop it.
//
// CollisionObject2DSW, the base of bodies and areas, holds an ordered list of shape
// entries, each a shared shape placed by a local transform. While the object is in a
// space, every enabled entry has one broad-phase element whose subindex is the entry's
// index. Edits of the list touch no broad phase: they queue the object once on the
// server's shape update queue, which the server flushes before it steps, tests or frees.

#include "core/intrusive_list.h"
#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/object_id.h"
#include "core/rid.h"
#include "core/typedefs.h"
#include "core/variant.h"
#include "core/vector.h"
#include "servers/physics/constraint_order_key.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

class Shape2DSW;
class Space2DSW;

class ShapeOwner2DSW : public RID_Data {
public:
	// One of the owner's shapes changed its data.
	virtual void shape_changed() = 0;
	// The shape is being freed: every use of it goes.
	virtual void remove_shape(Shape2DSW *p_shape) = 0;

	~ShapeOwner2DSW() override {}
};

class CollisionObject2DSW : public ShapeOwner2DSW {
public:
	enum Type : int32_t {
		TYPE_AREA,
		TYPE_BODY
	};

private:
	struct Shape {
		Transform2D xform;
		Transform2D xform_inv;
		BroadPhase2DSW::ID bpid = 0; // 0: not in the broad phase.
		Rect2 aabb_cache; // World bounds grown by the margin: what the broad phase got.
		Shape2DSW *shape = nullptr;
		Variant metadata;
		bool disabled = false;
		bool one_way_collision = false;
		real_t one_way_collision_margin = 0;
	};

	Type type;
	RID self;
	// The order objects were made in, which orders the constraints between them.
	uint64_t creation_serial = physics_creation_serial();
	ObjectID instance_id = 0;
	ObjectID canvas_instance_id = 0;
	bool pickable = true;
	Vector<Shape> shapes;
	Space2DSW *space = nullptr;
	Transform2D transform;
	Transform2D inv_transform;
	uint32_t collision_mask = 1;
	uint32_t collision_layer = 1;
	bool _static;
	// Linked exactly while the object waits in the server's shape update queue.
	IntrusiveList<CollisionObject2DSW> pending_shape_update_list;

	void _queue_shape_update();
	// Both refreshes: with a motion, the swept boxes without margin.
	void _refresh_shape_bounds(const Vector2 *p_motion);

protected:
	// Recomputes the bounds of every enabled entry and creates or moves its broad-phase
	// element. The object must be in a space.
	void refresh_shape_bounds();
	// Like refresh_shape_bounds, but each box also covers itself moved by p_motion and
	// gets no margin: what a moving kinematic or fast body may sweep this step.
	void refresh_shape_bounds_with_motion(const Vector2 &p_motion);

	void _set_transform(const Transform2D &p_transform, bool p_refresh_shapes = true);
	_FORCE_INLINE_ void _set_inv_transform(const Transform2D &p_transform) { inv_transform = p_transform; }
	// Follows the flag with every registered element's static mark.
	void _set_static(bool p_static);
	// Takes every entry out of the broad phase; the next refresh registers them again.
	void _unregister_shapes();

	// Leaves the current space (its object set and broad phase) and joins p_space, whose
	// broad phase gets the enabled entries at once.
	void move_to_space(Space2DSW *p_space);

	// After the entry list or one of its shapes changed.
	virtual void shapes_changed() = 0;

	// Areas start static in the broad phase, bodies do not.
	explicit CollisionObject2DSW(Type p_type);

public:
	_FORCE_INLINE_ Type get_type() const { return type; }
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ uint64_t get_creation_serial() const { return creation_serial; }
	_FORCE_INLINE_ void set_instance_id(ObjectID p_id) { instance_id = p_id; }
	_FORCE_INLINE_ ObjectID get_instance_id() const { return instance_id; }
	_FORCE_INLINE_ void set_canvas_instance_id(ObjectID p_id) { canvas_instance_id = p_id; }
	_FORCE_INLINE_ ObjectID get_canvas_instance_id() const { return canvas_instance_id; }
	_FORCE_INLINE_ void set_pickable(bool p_pickable) { pickable = p_pickable; }
	_FORCE_INLINE_ bool is_pickable() const { return pickable; }

	// Appends an entry, registers the object with the shape and queues the object.
	void append_shape(Shape2DSW *p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false);
	void set_shape(int p_index, Shape2DSW *p_shape);
	void set_shape_transform(int p_index, const Transform2D &p_transform);
	void set_shape_metadata(int p_index, const Variant &p_metadata);
	void set_shape_as_disabled(int p_index, bool p_disabled);
	void set_shape_as_one_way_collision(int p_index, bool p_one_way, real_t p_margin);
	// Drops entry p_index. It and every later entry leave the broad phase, so that the
	// later ones register again under their new indices.
	void remove_shape(int p_index);
	void remove_shape(Shape2DSW *p_shape) override;
	void shape_changed() override;

	// Reports an index outside the entries; the getters of the server check with it.
	bool check_shape_index(int p_index) const;

	_FORCE_INLINE_ int get_shape_count() const { return shapes.size(); }
	_FORCE_INLINE_ Shape2DSW *get_shape(int p_index) const { return shapes[p_index].shape; }
	_FORCE_INLINE_ const Transform2D &get_shape_transform(int p_index) const { return shapes[p_index].xform; }
	_FORCE_INLINE_ const Transform2D &get_shape_inv_transform(int p_index) const { return shapes[p_index].xform_inv; }
	_FORCE_INLINE_ const Rect2 &get_shape_aabb(int p_index) const { return shapes[p_index].aabb_cache; }
	_FORCE_INLINE_ const Variant &get_shape_metadata(int p_index) const { return shapes[p_index].metadata; }
	_FORCE_INLINE_ BroadPhase2DSW::ID get_shape_broad_phase_id(int p_index) const { return shapes[p_index].bpid; }
	_FORCE_INLINE_ bool is_shape_set_as_disabled(int p_index) const { return shapes[p_index].disabled; }
	_FORCE_INLINE_ bool is_shape_set_as_one_way_collision(int p_index) const { return shapes[p_index].one_way_collision; }
	_FORCE_INLINE_ real_t get_shape_one_way_collision_margin(int p_index) const {
		return shapes[p_index].one_way_collision_margin;
	}

	_FORCE_INLINE_ const Transform2D &get_transform() const { return transform; }
	_FORCE_INLINE_ const Transform2D &get_inv_transform() const { return inv_transform; }
	_FORCE_INLINE_ Space2DSW *get_space() const { return space; }
	_FORCE_INLINE_ bool is_static() const { return _static; }
	_FORCE_INLINE_ bool is_shape_update_pending() const { return pending_shape_update_list.in_list(); }
	_FORCE_INLINE_ IntrusiveList<CollisionObject2DSW> *get_pending_shape_update_element() {
		return &pending_shape_update_list;
	}

	_FORCE_INLINE_ void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_collision_mask() const { return collision_mask; }
	_FORCE_INLINE_ void set_collision_layer(uint32_t p_layer) { collision_layer = p_layer; }
	_FORCE_INLINE_ uint32_t get_collision_layer() const { return collision_layer; }

	// Whether either object's layer meets the other's mask.
	_FORCE_INLINE_ bool test_collision_mask(const CollisionObject2DSW *p_other) const {
		return (collision_layer & p_other->collision_mask) || (p_other->collision_layer & collision_mask);
	}

	// Each kind keeps its own lists around the common move_to_space.
	virtual void set_space(Space2DSW *p_space) = 0;

	// The server takes the object out of its space and drops its entries before it
	// deletes it; the destructor only leaves the update queue.
	~CollisionObject2DSW() override;
};

#endif // ZARVO_COLLISION_OBJECT_2D_SW_H
