// One 3D scene stepped twice in one process, with unrelated allocations and frees between
// the runs, gives the same course bit for bit: nothing the solver does may follow where
// the heap puts its records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/os/memory.h"
#include "servers/physics/area_pair_sw.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/physics_server_sw.h"

namespace {

// Blocks of the sizes the step's records take, freed in a shuffled order with half of
// them kept: the next blocks of those sizes come back in an order unrelated to the order
// they are asked for.
class HeapChurn3D {
	std::vector<void *> kept;

public:
	HeapChurn3D() {
		std::mt19937 rng(3111);
		const size_t sizes[] = { sizeof(BodyPairSW), sizeof(AreaPairSW), 48, 96, 160, 256 };
		std::vector<void *> blocks;
		for (size_t size : sizes) {
			for (int i = 0; i < 3000; i++) {
				blocks.push_back(Memory::alloc_static(size));
			}
		}
		std::shuffle(blocks.begin(), blocks.end(), rng);
		for (size_t i = 0; i < blocks.size(); i++) {
			if (i % 2) {
				Memory::free_static(blocks[i]);
			} else {
				kept.push_back(blocks[i]);
			}
		}
	}
	~HeapChurn3D() {
		for (void *block : kept) {
			Memory::free_static(block);
		}
	}
};

// A pyramid of boxes on the ground and a chain of pinned spheres swinging into it; every
// body's transform after each step, as raw words.
std::vector<uint32_t> run_scene_3d() {
	PhysicsServerSW *sw = new_object<PhysicsServerSW>();
	PhysicsServer *ps = sw; // through the interface, with its default arguments
	ps->init();
	RID space = ps->space_create();
	ps->space_set_active(space, true);
	std::vector<RID> bodies, joints;
	auto make_body = [&](PhysicsServer::BodyMode p_mode, const Vector3 &p_at, RID p_shape) {
		RID b = ps->body_create(p_mode);
		ps->body_add_shape(b, p_shape);
		ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_at));
		ps->body_set_space(b, space);
		bodies.push_back(b);
		return b;
	};
	RID ground = ps->shape_create(PhysicsServer::SHAPE_BOX);
	ps->shape_set_data(ground, Vector3(50, 1, 50));
	RID box = ps->shape_create(PhysicsServer::SHAPE_BOX);
	ps->shape_set_data(box, Vector3(0.5f, 0.5f, 0.5f));
	RID ball = ps->shape_create(PhysicsServer::SHAPE_SPHERE);
	ps->shape_set_data(ball, 0.4f);
	make_body(PhysicsServer::BODY_MODE_STATIC, Vector3(0, -1, 0), ground);
	const int rows = 8;
	for (int row = 0; row < rows; row++) {
		for (int i = 0; i < rows - row; i++) {
			make_body(PhysicsServer::BODY_MODE_RIGID, Vector3((i - (rows - row) * 0.5f) * 1.05f, 0.52f + row * 1.05f, 0),
					box);
		}
	}
	RID previous = make_body(PhysicsServer::BODY_MODE_STATIC, Vector3(-8, 8, 0), ball);
	for (int i = 1; i <= 5; i++) {
		RID link = make_body(PhysicsServer::BODY_MODE_RIGID, Vector3(-8 + i, 8, 0), ball);
		joints.push_back(ps->joint_create_pin(previous, Vector3(0.5f, 0, 0), link, Vector3(-0.5f, 0, 0)));
		previous = link;
	}

	std::vector<uint32_t> course;
	for (int step = 0; step < 200; step++) {
		ps->flush_queries();
		ps->step(1.0f / 60.0f);
		for (RID b : bodies) {
			const Transform xform = ps->body_get_state(b, PhysicsServer::BODY_STATE_TRANSFORM);
			uint32_t words[12];
			static_assert(sizeof(Transform) == sizeof(words), "a basis and an origin of floats");
			std::memcpy(words, &xform, sizeof(words));
			course.insert(course.end(), words, words + 12);
		}
	}
	for (RID j : joints) {
		ps->free_rid(j);
	}
	for (RID b : bodies) {
		ps->free_rid(b);
	}
	for (RID r : { ground, box, ball, space }) {
		ps->free_rid(r);
	}
	ps->finish();
	free_object(sw);
	return course;
}

} // namespace

TEST(Physics3DRepeatableSteps, TheSameSceneTakesTheSameCourseAfterHeapChurn) {
	const std::vector<uint32_t> first = run_scene_3d();
	std::vector<uint32_t> second;
	{
		HeapChurn3D churn;
		second = run_scene_3d();
	}
	ASSERT_EQ(first.size(), second.size());
	const auto mismatch = std::mismatch(first.begin(), first.end(), second.begin());
	EXPECT_TRUE(mismatch.first == first.end()) << "first difference at word " << (mismatch.first - first.begin());
}
