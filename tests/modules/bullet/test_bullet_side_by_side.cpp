// The same scenes on the Bullet server and on the built-in one: where they agree, and
// where Bullet's solver gives other numbers.
#include <gtest/gtest.h>

#include <vector>

#include "core/os/memory.h"
#include "modules/bullet/bullet_physics_server.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/test_utils.h"

namespace {

class AreaCounter : public Object {
	ZARVO_CLASS(AreaCounter, Object);

public:
	std::vector<int> statuses;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		(void)p_method;
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount == 5) {
			statuses.push_back(int(*p_args[0]));
		}
		return Variant();
	}
};

struct SceneResult {
	real_t drop_y = 0;
	real_t rest_y = 0;
	real_t stack_top_y = 0;
	real_t pushed_x = 0;
	std::vector<int> area_events;
};

void step(PhysicsServer *p_server, int p_steps) {
	for (int i = 0; i < p_steps; i++) {
		p_server->flush_queries();
		p_server->step(1.0f / 60);
	}
}

real_t origin_of(PhysicsServer *p_server, RID p_body, int p_axis) {
	return Transform(p_server->body_get_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM)).origin[p_axis];
}

RID add_body(PhysicsServer *p_server, RID p_space, RID p_shape, const Vector3 &p_at, PhysicsServer::BodyMode p_mode) {
	RID b = p_server->body_create(p_mode);
	p_server->body_add_shape(b, p_shape);
	p_server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_at));
	p_server->body_set_space(b, p_space);
	return b;
}

SceneResult run_scenes(PhysicsServer *p_server) {
	SceneResult result;
	p_server->init();
	RID sphere = p_server->shape_create(PhysicsServer::SHAPE_SPHERE);
	p_server->shape_set_data(sphere, 0.5f);
	RID cube = p_server->shape_create(PhysicsServer::SHAPE_BOX);
	p_server->shape_set_data(cube, Vector3(0.5f, 0.5f, 0.5f));
	RID slab = p_server->shape_create(PhysicsServer::SHAPE_BOX);
	p_server->shape_set_data(slab, Vector3(20, 1, 20));
	std::vector<RID> bodies;
	std::vector<RID> spaces;
	auto new_space = [&]() {
		RID s = p_server->space_create();
		p_server->space_set_active(s, true);
		spaces.push_back(s);
		return s;
	};

	// Drop: a free sphere for 60 steps.
	RID drop_space = new_space();
	RID dropped = add_body(p_server, drop_space, sphere, Vector3(0, 10, 0), PhysicsServer::BODY_MODE_RIGID);
	bodies.push_back(dropped);
	// Rest: a sphere on a static floor whose top is y = 0.
	RID rest_space = new_space();
	bodies.push_back(add_body(p_server, rest_space, slab, Vector3(0, -1, 0), PhysicsServer::BODY_MODE_STATIC));
	RID resting = add_body(p_server, rest_space, sphere, Vector3(0, 2, 0), PhysicsServer::BODY_MODE_RIGID);
	bodies.push_back(resting);
	// Stack: five cubes on the floor.
	RID stack_space = new_space();
	bodies.push_back(add_body(p_server, stack_space, slab, Vector3(0, -1, 0), PhysicsServer::BODY_MODE_STATIC));
	RID top;
	for (int i = 0; i < 5; i++) {
		top = add_body(p_server, stack_space, cube, Vector3(0, 0.5f + i * 1.0f, 0), PhysicsServer::BODY_MODE_RIGID);
		bodies.push_back(top);
	}
	// Push: a kinematic cube moving along x into a sphere, without gravity.
	RID push_space = new_space();
	p_server->area_set_param(push_space, PhysicsServer::AREA_PARAM_GRAVITY, 0);
	RID pusher = add_body(p_server, push_space, cube, Vector3(-2, 0, 0), PhysicsServer::BODY_MODE_KINEMATIC);
	RID pushed = add_body(p_server, push_space, sphere, Vector3(0, 0, 0), PhysicsServer::BODY_MODE_RIGID);
	bodies.push_back(pusher);
	bodies.push_back(pushed);
	// Area: a sphere falling through a monitored box.
	RID area_space = new_space();
	AreaCounter *counter = new_object<AreaCounter>();
	RID area = p_server->area_create();
	p_server->area_add_shape(area, cube);
	p_server->area_set_transform(area, Transform(Basis(), Vector3(0, 5, 0)));
	p_server->area_set_space(area, area_space);
	p_server->area_set_monitor_callback(area, counter, "body_event");
	bodies.push_back(add_body(p_server, area_space, sphere, Vector3(0, 7, 0), PhysicsServer::BODY_MODE_RIGID));

	for (int i = 1; i <= 240; i++) {
		if (i <= 60) {
			p_server->body_set_state(pusher, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(-2 + i * 0.05f, 0, 0)));
		}
		step(p_server, 1);
		if (i == 60) {
			result.drop_y = origin_of(p_server, dropped, 1);
			result.pushed_x = origin_of(p_server, pushed, 0);
		}
		if (i == 120) {
			result.rest_y = origin_of(p_server, resting, 1);
		}
	}
	result.stack_top_y = origin_of(p_server, top, 1);
	result.area_events = counter->statuses;

	for (RID b : bodies) {
		p_server->free_rid(b);
	}
	p_server->free_rid(area);
	free_object(counter);
	for (RID s : spaces) {
		p_server->free_rid(s);
	}
	p_server->free_rid(sphere);
	p_server->free_rid(cube);
	p_server->free_rid(slab);
	p_server->finish();
	return result;
}

TEST(BulletSideBySide, TheSameScenesOnBothServers) {
	BulletPhysicsServer *bullet = new_object<BulletPhysicsServer>();
	PhysicsServerSW *builtin = nullptr;
	{
		ReportCapture quiet;
		builtin = new_object<PhysicsServerSW>();
	}
	ReportCapture capture;
	const SceneResult ours = run_scenes(bullet);
	const SceneResult theirs = run_scenes(builtin);
	// Differences: Bullet's spaces have no default damping, so the free fall follows the
	// closed form 10 - n(n-1)/720 (5.08333) while the built-in server's damped fall is
	// slower (about 5.33). Bullet's contacts rest on the surface where the built-in
	// solver sinks by its margin (0.5 within a thousandth, against about 0.4986), and the two solvers end a
	// push a few hundredths apart.
	EXPECT_NEAR(ours.drop_y, 5.08333f, 1e-4);
	EXPECT_GT(theirs.drop_y, ours.drop_y);
	for (const SceneResult *r : { &ours, &theirs }) {
		EXPECT_NEAR(r->rest_y, 0.5f, 0.01f);
		EXPECT_NEAR(r->stack_top_y, 4.5f, 0.05f);
		EXPECT_NEAR(r->pushed_x, 2.0f, 0.1f);
		EXPECT_EQ(r->area_events, std::vector<int>({ PhysicsServer::AREA_BODY_ADDED, PhysicsServer::AREA_BODY_REMOVED }));
	}
	EXPECT_NEAR(ours.rest_y, 0.5f, 1e-3);
	EXPECT_EQ(capture.count(), 0u);
	free_object(bullet);
	free_object(builtin);
}

} // namespace
