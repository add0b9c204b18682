#ifndef ZARVO_TESTS_PHYSICS_SERVER_3D_FIXTURE_H
#define ZARVO_TESTS_PHYSICS_SERVER_3D_FIXTURE_H

// A built-in 3D server made and initialised for one test, with helpers for the shapes,
// spaces and bodies most tests need.

#include <gtest/gtest.h>
#include <initializer_list>

#include "core/os/memory.h"
#include "servers/physics/body_direct_state_sw.h"
#include "servers/physics/physics_server_sw.h"

class PhysicsServer3DTest : public ::testing::Test {
protected:
	PhysicsServerSW *sw = nullptr;
	// Through the interface, with its default arguments.
	PhysicsServer *server = nullptr;
	static constexpr float STEP = 1.0f / 60.0f;

	void SetUp() override {
		sw = new_object<PhysicsServerSW>();
		server = sw;
		server->init();
	}
	void TearDown() override {
		server->finish();
		free_object(sw);
	}

	RID make_sphere(real_t p_radius) {
		RID shape = server->shape_create(PhysicsServer::SHAPE_SPHERE);
		server->shape_set_data(shape, p_radius);
		return shape;
	}
	RID make_box(const Vector3 &p_half_extents) {
		RID shape = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(shape, p_half_extents);
		return shape;
	}
	RID make_space(bool p_active = true) {
		RID space = server->space_create();
		server->space_set_active(space, p_active);
		return space;
	}
	// A body in p_space; p_shape, when given, at the body's origin.
	RID make_body(RID p_space, RID p_shape = RID(), PhysicsServer::BodyMode p_mode = PhysicsServer::BODY_MODE_RIGID) {
		RID body = server->body_create(p_mode);
		if (p_shape.is_valid()) {
			server->body_add_shape(body, p_shape);
		}
		server->body_set_space(body, p_space);
		return body;
	}
	// Bodies at one place touch: tests of other things keep them apart this way.
	void spread(std::initializer_list<RID> p_bodies, real_t p_spacing = 10) {
		real_t x = 0;
		for (RID body : p_bodies) {
			server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(x, 0, 0)));
			x += p_spacing;
		}
	}
	// The record behind a body handle, through the direct state.
	BodySW *record(RID p_body) {
		PhysicsDirectBodyState *state = server->body_get_direct_state(p_body);
		return state ? static_cast<PhysicsDirectBodyStateSW *>(state)->body : nullptr;
	}
	void run(int p_steps, float p_step = STEP) {
		for (int i = 0; i < p_steps; i++) {
			server->flush_queries();
			server->step(p_step);
		}
	}
	bool sleeping(RID p_body) { return server->body_get_state(p_body, PhysicsServer::BODY_STATE_SLEEPING); }
	Vector3 velocity(RID p_body) { return server->body_get_state(p_body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY); }
	Transform transform(RID p_body) { return server->body_get_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM); }
};

#endif // ZARVO_TESTS_PHYSICS_SERVER_3D_FIXTURE_H
