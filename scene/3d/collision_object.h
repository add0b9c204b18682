#ifndef ZARVO_COLLISION_OBJECT_H
#define ZARVO_COLLISION_OBJECT_H

// The base of every 3D node that exists in the physics server as a body or an area. It
// owns one server object, keeps its space, transform, layers and pickability in step with
// the node, and groups the object's shapes into numbered owners (normally the shape and
// polygon children). The server indices of all shapes of all owners stay dense, so that
// an index the server reports maps back to its owner.

#include "core/map.h"
#include "core/object_id.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class InputEvent;

class CollisionObject : public Spatial {
	ZARVO_CLASS(CollisionObject, Spatial);

public:
	struct ShapeEntry {
		Ref<Shape> shape;
		int index = 0; // position in the server object's shape list
		RID debug_shape;
	};

	struct OwnerRecord {
		// Kept by id: the record does not keep its owner alive, and a freed owner must
		// read back as null rather than as a dangling pointer.
		ObjectID owner_id = 0;
		Transform xform;
		Vector<ShapeEntry> shapes;
		bool disabled = false;
	};

private:
	bool area = false;
	RID rid;
	uint32_t collision_layer = 1;
	uint32_t collision_mask = 1;
	bool ray_pickable = true;
	bool capture_input_on_drag = false;

	Map<uint32_t, OwnerRecord> shapes;
	int total_subshapes = 0;
	Set<uint32_t> debug_shapes_to_update;
	int debug_shapes_count = 0;
	Transform debug_shape_old_transform;

	void _update_pickable();
	void _send_transform();
	void _clear_debug_shapes();
	void _free_debug_shape(ShapeEntry &r_entry);

protected:
	static void register_methods();
	void _notification(int p_what);

	// The derived class makes the server object first and hands it over for good.
	CollisionObject(RID p_rid, bool p_area);

public:
	String get_configuration_warning() const override;

	virtual void input_event_hook(Object *p_camera, const Ref<InputEvent> &p_event, const Vector3 &p_pos,
			const Vector3 &p_normal, int p_shape);
	virtual void mouse_enter_hook();
	virtual void mouse_exit_hook();

	RID get_rid() const { return rid; }
	bool is_area() const { return area; }

	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	// Layer and mask bits are numbered modulo 32, without a report.
	static uint32_t with_bit(uint32_t p_bits, int p_bit, bool p_value);
	static bool has_bit(uint32_t p_bits, int p_bit);
	void set_collision_layer_bit(int p_bit, bool p_value);
	bool get_collision_layer_bit(int p_bit) const;
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;

	void set_ray_pickable(bool p_ray_pickable);
	bool is_ray_pickable() const { return ray_pickable; }
	void set_capture_input_on_drag(bool p_capture) { capture_input_on_drag = p_capture; }
	bool get_capture_input_on_drag() const { return capture_input_on_drag; }

	uint32_t create_shape_owner(Object *p_owner);
	void remove_shape_owner(uint32_t owner);
	void get_shape_owners(List<uint32_t> *r_owners) const;
	Array _get_shape_owners() const;

	void shape_owner_set_transform(uint32_t p_owner, const Transform &p_transform);
	Transform shape_owner_get_transform(uint32_t p_owner) const;
	Object *shape_owner_get_owner(uint32_t p_owner) const;
	void shape_owner_set_disabled(uint32_t p_owner, bool p_disabled);
	bool is_shape_owner_disabled(uint32_t p_owner) const;

	void shape_owner_add_shape(uint32_t p_owner, const Ref<Shape> &p_shape);
	int shape_owner_get_shape_count(uint32_t p_owner) const;
	Ref<Shape> shape_owner_get_shape(uint32_t p_owner, int p_shape) const;
	int shape_owner_get_shape_index(uint32_t p_owner, int p_shape) const;
	void shape_owner_remove_shape(uint32_t p_owner, int p_shape);
	void shape_owner_clear_shapes(uint32_t p_owner);

	uint32_t shape_find_owner(int p_shape_index) const;
	int get_total_subshapes() const { return total_subshapes; }

	// Moves the debug instances along after the node's global transform changed while
	// its transform notifications were off.
	void update_debug_shape_transforms();
	void _update_debug_shapes();
	void _shape_changed(const Ref<Shape> &p_shape);

	~CollisionObject() override;
};

#endif // ZARVO_COLLISION_OBJECT_H
