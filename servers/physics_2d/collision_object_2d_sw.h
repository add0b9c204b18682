#ifndef ZARVO_COLLISION_OBJECT_2D_SW_H
#define ZARVO_COLLISION_OBJECT_2D_SW_H

// The objects that use shapes. A shape knows them only as ShapeOwner2DSW: when its data
// change it tells each owner, and when it is freed it asks each to drop it.
//
// CollisionObject2DSW, the base of bodies and areas, holds for now what the broad phases
// read of it: its kind and its collision layer and mask. Its shape entries, transform and
// space join it with the bodies and areas.

#include "core/rid.h"
#include "core/typedefs.h"

class Shape2DSW;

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
	Type type;
	uint32_t collision_mask = 1;
	uint32_t collision_layer = 1;

protected:
	explicit CollisionObject2DSW(Type p_type) :
			type(p_type) {}

public:
	// An object with no shape entries has nothing to refresh or drop.
	void shape_changed() override {}
	void remove_shape(Shape2DSW *p_shape) override { (void)p_shape; }

	_FORCE_INLINE_ Type get_type() const { return type; }
	_FORCE_INLINE_ void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	_FORCE_INLINE_ uint32_t get_collision_mask() const { return collision_mask; }
	_FORCE_INLINE_ void set_collision_layer(uint32_t p_layer) { collision_layer = p_layer; }
	_FORCE_INLINE_ uint32_t get_collision_layer() const { return collision_layer; }

	// Whether either object's layer meets the other's mask.
	_FORCE_INLINE_ bool test_collision_mask(const CollisionObject2DSW *p_other) const {
		return (collision_layer & p_other->collision_mask) || (p_other->collision_layer & collision_mask);
	}
};

#endif // ZARVO_COLLISION_OBJECT_2D_SW_H
