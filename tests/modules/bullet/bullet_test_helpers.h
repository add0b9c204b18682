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

#endif // ZARVO_TESTS_BULLET_TEST_HELPERS_H
