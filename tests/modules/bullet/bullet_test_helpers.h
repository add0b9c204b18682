#ifndef ZARVO_TESTS_BULLET_TEST_HELPERS_H
#define ZARVO_TESTS_BULLET_TEST_HELPERS_H

// Stand-ins for the users of the Bullet server's spaces and shapes: a collision object
// that logs the calls a space makes on it, and a shape owner with slots of its own.

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/bullet/collision_object_bullet.h"
#include "scene/resources/mesh.h"
#include "modules/bullet/shape_bullet.h"
#include "modules/bullet/space_bullet.h"

// A plain Bullet object in a space, logging "<call>:<name>" for every hook.
class ProbeObject : public CollisionObjectBullet {
public:
	std::string name;
	std::vector<std::string> *log;
	btSphereShape shape{ 0.5f };
	btCollisionObject object;
	SpaceBullet *space = nullptr;

	ProbeObject(const std::string &p_name, std::vector<std::string> *p_log, Kind p_kind = KIND_RIGID_BODY) :
			CollisionObjectBullet(p_kind), name(p_name), log(p_log) {
		object.setCollisionShape(&shape);
		object.setUserPointer(this);
		object.setUserIndex(p_kind);
	}
	~ProbeObject() override { set_space(nullptr); }

	void set_space(SpaceBullet *p_space) override {
		if (space) {
			space->get_dynamics_world()->removeCollisionObject(&object);
			log->push_back("leave:" + name);
		}
		space = p_space;
		if (space) {
			space->get_dynamics_world()->addCollisionObject(&object);
		}
	}
	void dispatch_callbacks() override { log->push_back("pre:" + name); }
	void on_contact_pass_start() override { log->push_back("start:" + name); }
	void on_contact_pass_end() override { log->push_back("end:" + name); }
};

// A collision object's shape slots, reduced to the shape bookkeeping: each slot holds a
// shape and the Bullet shape built from it.
class SlotOwner : public ShapeOwnerBullet {
public:
	struct Slot {
		ShapeBullet *shape;
		std::unique_ptr<btCollisionShape> built;
	};
	std::vector<Slot> slots;
	btVector3 scale = btVector3(1, 1, 1);
	int changes = 0;
	int rebuilds = 0;

	~SlotOwner() override {
		while (!slots.empty()) {
			slots.back().shape->remove_owner(this);
			slots.pop_back();
		}
	}

	void add(ShapeBullet *p_shape) {
		p_shape->add_owner(this);
		slots.push_back(Slot{ p_shape, std::unique_ptr<btCollisionShape>(p_shape->build_bullet_shape(scale, 0)) });
	}

	int find_shape_index(ShapeBullet *p_shape) override {
		for (size_t i = 0; i < slots.size(); i++) {
			if (slots[i].shape == p_shape) {
				return int(i);
			}
		}
		return -1;
	}
	void on_shape_changed(int p_index) override {
		(void)p_index;
		changes++;
		rebuild_shapes();
	}
	void rebuild_shapes() override {
		rebuilds++;
		for (Slot &slot : slots) {
			slot.built.reset(slot.shape->build_bullet_shape(scale, 0));
		}
	}
	void remove_shape_full(ShapeBullet *p_shape) override {
		for (size_t i = slots.size(); i-- > 0;) {
			if (slots[i].shape == p_shape) {
				slots.erase(slots.begin() + long(i));
				p_shape->remove_owner(this);
			}
		}
	}
};

// A mesh of one surface that hands out its arrays as given: unlike a visual-server mesh it
// keeps any index, negative or past the vertices, and needs no visual server.
class RawSurfaceMesh : public Mesh {
	ZARVO_CLASS(RawSurfaceMesh, Mesh);

public:
	PoolVector<Vector3> vertices;
	PoolVector<int> indices;
	bool indexed = true;

	int get_surface_count() const override { return 1; }
	int surface_get_array_len(int) const override { return vertices.size(); }
	int surface_get_array_index_len(int) const override { return indexed ? indices.size() : 0; }
	Array surface_get_arrays(int) const override {
		Array arrays;
		arrays.resize(ARRAY_MAX);
		arrays[ARRAY_VERTEX] = vertices;
		if (indexed) {
			arrays[ARRAY_INDEX] = indices;
		}
		return arrays;
	}
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	uint32_t surface_get_format(int) const override { return ARRAY_FORMAT_VERTEX | (indexed ? ARRAY_FORMAT_INDEX : 0); }
	PrimitiveType surface_get_primitive_type(int) const override { return PRIMITIVE_TRIANGLES; }
	void surface_set_material(int, const Ref<Material> &) override {}
	Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
	int get_blend_shape_count() const override { return 0; }
	StringName get_blend_shape_name(int) const override { return StringName(); }
	void set_blend_shape_name(int, const StringName &) override {}
	AABB get_aabb() const override { return AABB(); }
};

#endif // ZARVO_TESTS_BULLET_TEST_HELPERS_H
