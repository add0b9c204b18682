#ifndef ZARVO_COLLISION_OBJECT_BULLET_H
#define ZARVO_COLLISION_OBJECT_BULLET_H

#include <LinearMath/btTransform.h>

#include "core/math/transform.h"
#include "core/object.h"
#include "core/vector.h"
#include "modules/bullet/rid_bullet.h"
#include "modules/bullet/shape_bullet.h"

class AreaBullet;
class SpaceBullet;
class btCollisionObject;
class btCollisionShape;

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
	ObjectID instance_id = 0;
	uint32_t collision_layer = 0;
	uint32_t collision_mask = 0;
	bool collisions_enabled = true;
	bool is_static = false;
	bool ray_pickable = false;
	btCollisionObject *bt_object = nullptr;
	Vector3 body_scale = Vector3(1, 1, 1);
	bool force_shape_rebuild = false;
	SpaceBullet *space = nullptr;
	// Kept sorted by handle, so membership is a binary search.
	Vector<RID> exceptions;
	Vector<AreaBullet *> overlapped_areas;
	bool transform_changed = false;

	// Binds p_object once: user pointer, kind, the contact flags.
	void setup_bullet_object(btCollisionObject *p_object);

public:
	explicit CollisionObjectBullet(Kind p_kind) :
			kind(p_kind) {}
	virtual ~CollisionObjectBullet();

	Kind get_kind() const { return kind; }
	btCollisionObject *get_bt_object() const { return bt_object; }

	void set_instance_id(ObjectID p_id) { instance_id = p_id; }
	ObjectID get_instance_id() const { return instance_id; }
	void set_ray_pickable(bool p_enable) { ray_pickable = p_enable; }
	bool is_ray_pickable() const { return ray_pickable; }
	bool is_static_object() const { return is_static; }
	SpaceBullet *get_space() const { return space; }
	bool is_transform_changed() const { return transform_changed; }

	void set_collisions_enabled(bool p_enabled);
	bool is_collisions_enabled() const { return collisions_enabled; }

	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }

	void add_collision_exception(const CollisionObjectBullet *p_other);
	void remove_collision_exception(const CollisionObjectBullet *p_other);
	bool has_collision_exception(const CollisionObjectBullet *p_other) const;
	const Vector<RID> &get_exceptions() const { return exceptions; }

	// The scene's scaled transform: the scale is kept in body_scale, Bullet gets the
	// orthonormal rest.
	void set_transform(const Transform &p_transform);
	Transform get_transform() const;
	void set_body_scale(const Vector3 &p_scale);
	Vector3 get_body_scale() const { return body_scale; }

	const Vector<AreaBullet *> &get_overlapped_areas() const { return overlapped_areas; }
	void add_overlapped_area(AreaBullet *p_area) { overlapped_areas.push_back(p_area); }

	virtual void on_body_scale_changed() { force_shape_rebuild = true; }
	virtual void on_collision_filters_changed() {}
	virtual void reload_in_space() {}
	// Leaves the current space, if any, and enters p_space (null for none).
	virtual void set_space(SpaceBullet *p_space) = 0;
	// Around each contact pass, after the world has moved its objects.
	virtual void on_contact_pass_start() = 0;
	virtual void on_contact_pass_end() = 0;
	// At the start of each internal step of the world: what the previous step found.
	virtual void dispatch_callbacks() = 0;
	virtual void on_enter_area(AreaBullet *p_area) { (void)p_area; }
	virtual void on_exit_area(AreaBullet *p_area);
	virtual void set_bullet_transform(const btTransform &p_transform);
	virtual btTransform get_bullet_transform() const;
	virtual void notify_transform_changed() { transform_changed = true; }
};

// The base of rigid bodies and areas: an ordered list of shape slots from which the one
// Bullet shape of the object is built.
class RigidCollisionObjectBullet : public CollisionObjectBullet, public ShapeOwnerBullet {
public:
	struct ShapeSlot {
		ShapeBullet *shape = nullptr;
		btCollisionShape *bt_shape = nullptr;
		btTransform transform = btTransform::getIdentity();
		btVector3 scale = btVector3(1, 1, 1);
		bool enabled = true;
	};

protected:
	btCollisionShape *main_shape = nullptr;
	Vector<ShapeSlot> shapes;
	// A change to the slots is built into the Bullet shape once, when something next
	// reads it (the space stepping or answering a query, the mass, CCD, the main shape),
	// not after every change: a grid map adds hundreds of shapes to one body in a row.
	// Until then the Bullet object keeps the shape it had, and the slot shapes it was
	// built from stay alive in retired_shapes.
	bool shapes_pending = false;
	bool pending_listed = false; // In the space's list of objects to build.
	Vector<btCollisionShape *> retired_shapes;

	btTransform adjusted_transform(const ShapeSlot &p_slot) const;
	void ensure_bullet_shape(ShapeSlot &r_slot);
	void destroy_slot_shape(int p_index, bool p_permanently);
	void retire_slot_bullet_shape(ShapeSlot &r_slot);
	void destroy_main_compound();
	void delete_retired_shapes();
	// Marks the Bullet shape for building and lists the object with its space.
	void shapes_changed();
	// set_space calls these around the change, so a pending build follows the object.
	void leave_pending_list();
	void enter_pending_list();

public:
	explicit RigidCollisionObjectBullet(Kind p_kind) :
			CollisionObjectBullet(p_kind) {}
	~RigidCollisionObjectBullet() override;

	// The Bullet shape, built first if a change is pending.
	btCollisionShape *get_main_shape() {
		flush_shapes();
		return main_shape;
	}
	bool are_shapes_pending() const { return shapes_pending; }
	// Builds the Bullet shape from the slots if a change is pending (with every build
	// its space has pending, in their order).
	void flush_shapes();
	// Called by the space when it takes the object off its list.
	void unlist_pending() { pending_listed = false; }
	const Vector<ShapeSlot> &get_shape_slots() const { return shapes; }

	void add_shape(ShapeBullet *p_shape, const Transform &p_transform, bool p_disabled);
	void set_shape(int p_index, ShapeBullet *p_shape);
	void set_shape_transform(int p_index, const Transform &p_transform);
	void set_shape_disabled(int p_index, bool p_disabled);
	bool is_shape_disabled(int p_index) const;
	int get_shape_count() const { return shapes.size(); }
	// The slot's shape and stored transform; an index outside the list reports and
	// answers null and the identity.
	ShapeBullet *get_shape(int p_index) const;
	Transform get_shape_transform(int p_index) const;
	void remove_shape_full(int p_index);
	void remove_all_shapes(bool p_permanently, bool p_skip_rebuild);

	void on_body_scale_changed() override;

	int find_shape_index(ShapeBullet *p_shape) override;
	void remove_shape_full(ShapeBullet *p_shape) override;
	void on_shape_changed(int p_index) override;
	void rebuild_shapes() override;
	virtual void main_shape_changed() = 0;
};

#endif // ZARVO_COLLISION_OBJECT_BULLET_H
