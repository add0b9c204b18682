#ifndef ZARVO_TESTS_PHYSICS_2D_SCENE_FIXTURE_H
#define ZARVO_TESTS_PHYSICS_2D_SCENE_FIXTURE_H

// Small 2D scenes stepped through the server interface as the frame loop drives it, in
// each thread model (0: the software server alone, 1: behind the wrapper on this thread,
// 2: behind the wrapper on a thread of its own) and with either broad phase.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

// Records every call made on it: the method and the arguments.
class Physics2DCallRecorder : public Object {
public:
	struct Call {
		StringName method;
		std::vector<Variant> args;
	};
	std::vector<Call> calls;
	// Run on each call, after recording it.
	std::function<void(const Call &)> on_call;

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		Call c;
		c.method = p_method;
		for (int i = 0; i < p_argcount; i++) {
			c.args.push_back(*p_args[i]);
		}
		calls.push_back(c);
		r_error.error = Variant::CallError::CALL_OK;
		if (on_call) {
			on_call(calls.back());
		}
		return Variant();
	}
};

class Physics2DSceneFixture : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
	ProjectSettings *settings = nullptr;
	Physics2DServer *ps = nullptr;
	Physics2DServerSW *sw = nullptr;
	int thread_model = 0;

	void SetUp() override {
		thread_model = std::get<0>(GetParam());
		settings = new_object<ProjectSettings>();
		settings->set_setting("physics/2d/use_bvh", std::get<1>(GetParam()));
		sw = new_object<Physics2DServerSW>();
		ps = thread_model == 0 ? static_cast<Physics2DServer *>(sw) : new_object<Physics2DServerWrapMT>(sw, thread_model == 2);
		ps->init();
	}

	void TearDown() override {
		ps->finish();
		free_object(ps);
		free_object(settings);
	}

	// One physics frame as the main loop runs it.
	void frame(float p_step = 1.0f / 60.0f) {
		ps->sync();
		ps->flush_queries();
		ps->end_sync();
		ps->step(p_step);
	}

	void frames(int p_count, float p_step = 1.0f / 60.0f) {
		for (int i = 0; i < p_count; i++) {
			frame(p_step);
		}
	}

	// A space with gravity g downwards (+y) and no damping.
	RID space(real_t p_gravity = 0) {
		RID s = ps->space_create();
		ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY, p_gravity);
		ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		ps->area_set_param(s, Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
		ps->area_set_param(s, Physics2DServer::AREA_PARAM_ANGULAR_DAMP, 0.0f);
		ps->space_set_active(s, true);
		return s;
	}

	RID circle(real_t p_radius) {
		RID shape = ps->circle_shape_create();
		ps->shape_set_data(shape, p_radius);
		return shape;
	}

	RID rectangle(const Vector2 &p_extents) {
		RID shape = ps->rectangle_shape_create();
		ps->shape_set_data(shape, p_extents);
		return shape;
	}

	RID body(RID p_space, Physics2DServer::BodyMode p_mode, const Vector2 &p_origin, RID p_shape) {
		RID b = ps->body_create();
		ps->body_set_mode(b, p_mode);
		ps->body_add_shape(b, p_shape);
		ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, p_origin));
		ps->body_set_space(b, p_space);
		return b;
	}

	Vector2 origin(RID p_body) {
		return Transform2D(ps->body_get_state(p_body, Physics2DServer::BODY_STATE_TRANSFORM)).get_origin();
	}
	Vector2 velocity(RID p_body) { return ps->body_get_state(p_body, Physics2DServer::BODY_STATE_LINEAR_VELOCITY); }
	real_t spin(RID p_body) { return ps->body_get_state(p_body, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY); }
	bool sleeping(RID p_body) { return ps->body_get_state(p_body, Physics2DServer::BODY_STATE_SLEEPING); }

public:
	static std::string name_of(const ::testing::TestParamInfo<std::tuple<int, bool>> &p_info) {
		return "Model" + std::to_string(std::get<0>(p_info.param)) + (std::get<1>(p_info.param) ? "BVH" : "HashGrid");
	}
};

#define ZARVO_PHYSICS_2D_SCENES(m_suite)                                                                              \
	INSTANTIATE_TEST_SUITE_P(AllModels, m_suite,                                                                     \
			::testing::Combine(::testing::Values(0, 1, 2), ::testing::Values(true, false)), &Physics2DSceneFixture::name_of)

#endif // ZARVO_TESTS_PHYSICS_2D_SCENE_FIXTURE_H
