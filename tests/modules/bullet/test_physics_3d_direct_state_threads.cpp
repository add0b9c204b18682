// The direct states of both 3D servers used on a worker, with another thread's server
// calls after them: every query must be over, under the servers' lock, before those calls
// run. The two threads are ordered by nothing else, so a sanitizer build reports each
// call that reads the server without the lock.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "core/os/memory.h"
#include "tests/modules/bullet/server_scene.h"
#include "tests/test_utils.h"

namespace {

bool near(real_t p_a, real_t p_b, real_t p_tolerance) {
	return std::fabs(p_a - p_b) < p_tolerance;
}

const char *engine(bool p_bullet) {
	return p_bullet ? "Bullet" : "built-in";
}

// A static cube of half extent 1 at the origin, found by every query below.
RID cube_body(ServerScene &p_scene, RID p_cube) {
	RID body = p_scene.server->body_create(PhysicsServer::BODY_MODE_STATIC);
	p_scene.server->body_add_shape(body, p_cube);
	p_scene.server->body_set_space(body, p_scene.space);
	p_scene.settle();
	return body;
}

TEST(Physics3DDirectStateThreads, AQueryIsOverBeforeAnotherThreadFreesWhatItFound) {
	for (bool bullet : { false, true }) {
		SCOPED_TRACE(engine(bullet));
		std::unique_ptr<ServerScene> scene(bullet ? bullet_scene() : builtin_scene());
		const RID cube = scene->box(Vector3(1, 1, 1));
		const RID ball = scene->sphere(0.5f);
		PhysicsDirectSpaceState *state = scene->state();
		const Transform touching(Basis(), Vector3(1.25f, 0, 0));
		const struct {
			const char *name;
			std::function<bool(RID)> query;
		} queries[] = {
			{ "intersect_point", [&](RID) {
				 PhysicsDirectSpaceState::ShapeResult results[4];
				 return state->intersect_point(Vector3(0.5f, 0, 0), results, 4) > 0;
			 } },
			{ "intersect_ray", [&](RID p_body) {
				 PhysicsDirectSpaceState::RayResult hit;
				 return state->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), hit) && hit.rid == p_body;
			 } },
			{ "intersect_shape", [&](RID) {
				 PhysicsDirectSpaceState::ShapeResult results[4];
				 return state->intersect_shape(ball, touching, 0, results, 4) > 0;
			 } },
			{ "cast_motion", [&](RID) {
				 real_t safe = 1, unsafe = 1;
				 return state->cast_motion(ball, Transform(Basis(), Vector3(-5, 0, 0)), Vector3(10, 0, 0), 0, safe, unsafe) &&
						 unsafe < 1;
			 } },
			{ "collide_shape", [&](RID) {
				 Vector3 points[8];
				 int count = 0;
				 return state->collide_shape(ball, touching, 0, points, 4, count) && count > 0;
			 } },
			{ "rest_info", [&](RID p_body) {
				 PhysicsDirectSpaceState::ShapeRestInfo info;
				 return state->rest_info(ball, touching, 0, &info) && info.rid == p_body;
			 } },
			{ "get_closest_point_to_object_volume", [&](RID p_body) {
				 return near(state->get_closest_point_to_object_volume(p_body, Vector3(5, 0, 0)).x, 1, 0.01f);
			 } },
		};
		for (const auto &q : queries) {
			const RID body = cube_body(*scene, cube);
			bool found = false;
			first_on_a_worker([&]() { found = q.query(body); }, [&]() { scene->server->free_rid(body); });
			EXPECT_TRUE(found) << q.name;
		}
	}
}

} // namespace
