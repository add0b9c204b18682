// One scene stepped twice in one process, with unrelated allocations and frees between
// the runs, gives the same course bit for bit: nothing the solver does may follow where
// the heap puts its records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

namespace {

// Allocations of the sizes the step's records take, freed in a shuffled order with half
// of them kept: the next blocks of those sizes come back in an order unrelated to the
// order they are asked for.
class HeapChurn2D {
	std::vector<void *> kept;

public:
	HeapChurn2D() {
		std::mt19937 rng(1111);
		const size_t sizes[] = { sizeof(BodyPair2DSW), sizeof(AreaPair2DSW), 48, 96, 160, 256 };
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
	~HeapChurn2D() {
		for (void *block : kept) {
			Memory::free_static(block);
		}
	}
};

class Physics2DRepeatableSteps : public ::testing::TestWithParam<bool> {
protected:
	ProjectSettings *settings = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_setting("physics/2d/use_bvh", GetParam());
	}
	void TearDown() override { free_object(settings); }

	// A pyramid of boxes dropped on the ground beside a chain of pinned circles that swings
	// into it; every body's transform after each of the steps, as raw words.
	static std::vector<uint32_t> run_scene() {
		Physics2DServerSW *ps = new_object<Physics2DServerSW>();
		ps->init();
		RID space = ps->space_create();
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 98);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		ps->space_set_active(space, true);
		std::vector<RID> rids{ space };
		std::vector<RID> bodies;
		std::vector<RID> joints;
		auto make_body = [&](Physics2DServer::BodyMode p_mode, const Vector2 &p_at, RID p_shape) {
			RID b = ps->body_create();
			ps->body_set_mode(b, p_mode);
			ps->body_add_shape(b, p_shape);
			ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, p_at));
			ps->body_set_space(b, space);
			bodies.push_back(b);
			return b;
		};
		RID ground_shape = ps->rectangle_shape_create();
		ps->shape_set_data(ground_shape, Vector2(400, 10));
		RID box_shape = ps->rectangle_shape_create();
		ps->shape_set_data(box_shape, Vector2(5, 5));
		RID ball_shape = ps->circle_shape_create();
		ps->shape_set_data(ball_shape, 4);
		rids.insert(rids.end(), { ground_shape, box_shape, ball_shape });
		make_body(Physics2DServer::BODY_MODE_STATIC, Vector2(0, 10), ground_shape);
		const int rows = 12;
		for (int row = 0; row < rows; row++) {
			for (int i = 0; i < rows - row; i++) {
				make_body(Physics2DServer::BODY_MODE_RIGID, Vector2((i - (rows - row) * 0.5f) * 10.5f, -5.5f - row * 10.5f),
						box_shape);
			}
		}
		RID anchor = make_body(Physics2DServer::BODY_MODE_STATIC, Vector2(-150, -200), ball_shape);
		RID previous = anchor;
		for (int i = 1; i <= 6; i++) {
			RID ball = make_body(Physics2DServer::BODY_MODE_RIGID, Vector2(-150 + 12 * i, -200), ball_shape);
			joints.push_back(ps->pin_joint_create(Vector2(-156 + 12 * i, -200), previous, ball));
			previous = ball;
		}

		std::vector<uint32_t> course;
		for (int step = 0; step < 240; step++) {
			ps->sync();
			ps->flush_queries();
			ps->end_sync();
			ps->step(1.0f / 60.0f);
			for (RID b : bodies) {
				const Transform2D xform = ps->body_get_state(b, Physics2DServer::BODY_STATE_TRANSFORM);
				uint32_t words[6];
				static_assert(sizeof(xform.elements) == sizeof(words), "three vectors of two floats");
				std::memcpy(words, xform.elements, sizeof(words));
				course.insert(course.end(), words, words + 6);
			}
		}
		for (RID j : joints) {
			ps->free_rid(j);
		}
		for (RID b : bodies) {
			ps->free_rid(b);
		}
		for (auto it = rids.rbegin(); it != rids.rend(); ++it) {
			ps->free_rid(*it);
		}
		ps->finish();
		free_object(ps);
		return course;
	}
};

} // namespace

TEST_P(Physics2DRepeatableSteps, TheSameSceneTakesTheSameCourseAfterHeapChurn) {
	const std::vector<uint32_t> first = run_scene();
	std::vector<uint32_t> second;
	{
		HeapChurn2D churn;
		second = run_scene();
	}
	ASSERT_EQ(first.size(), second.size());
	const auto mismatch = std::mismatch(first.begin(), first.end(), second.begin());
	EXPECT_TRUE(mismatch.first == first.end()) << "first difference at step "
											   << (mismatch.first - first.begin()) / 6 / 86 << ", word "
											   << (mismatch.first - first.begin());
}

INSTANTIATE_TEST_SUITE_P(BothBroadPhases, Physics2DRepeatableSteps, ::testing::Values(true, false),
		[](const ::testing::TestParamInfo<bool> &p_info) { return std::string(p_info.param ? "BVH" : "HashGrid"); });
