// A collision object's shape slots on the Bullet server: changes made in a row are built
// into the Bullet shape once, when the space next steps or answers a query, and answer
// exactly as when each change was built at once.
#include <gtest/gtest.h>

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cstring>
#include <vector>

#include "core/os/memory.h"
#include "modules/bullet/area_bullet.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "tests/test_utils.h"

namespace {

enum SlotOp {
	ADD_BOX,
	ADD_SPHERE,
	SET_TRANSFORM,
	DISABLE,
	ENABLE,
	REMOVE,
	SET_SHAPE_SPHERE,
	RESIZE_BOX, // New data for the box shape every box slot holds.
	CLEAR,
	SCALE_BODY,
};

struct Step {
	SlotOp op;
	int index;
	Vector3 at;
};

class BulletShapeBatchTest : public ::testing::Test {
protected:
	BulletPhysicsServer *server = nullptr;
	RID box, sphere;

	void SetUp() override {
		server = new_object<BulletPhysicsServer>();
		server->init();
		box = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(box, Vector3(0.5f, 0.25f, 0.5f));
		sphere = server->shape_create(PhysicsServer::SHAPE_SPHERE);
		server->shape_set_data(sphere, 0.4f);
	}
	void TearDown() override {
		server->free_rid(box);
		server->free_rid(sphere);
		server->finish();
		free_object(server);
	}
	PhysicsServer *api() { return server; }

	// A space with a static floor, made before anything else in it.
	RID space_with_floor(std::vector<RID> &r_keep) {
		const RID space = server->space_create();
		server->space_set_active(space, true);
		const RID slab = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(slab, Vector3(20, 1, 20));
		const RID floor = api()->body_create(PhysicsServer::BODY_MODE_STATIC);
		api()->body_add_shape(floor, slab);
		server->body_set_state(floor, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, -1, 0)));
		server->body_set_space(floor, space);
		r_keep.push_back(floor);
		r_keep.push_back(slab);
		r_keep.push_back(space);
		return space;
	}

	void apply(RID p_body, const Step &p_step) {
		switch (p_step.op) {
			case ADD_BOX:
				api()->body_add_shape(p_body, box, Transform(Basis(Vector3(0, 1, 0), p_step.at.x * 0.3f), p_step.at));
				break;
			case ADD_SPHERE:
				api()->body_add_shape(p_body, sphere, Transform(Basis(), p_step.at));
				break;
			case SET_TRANSFORM:
				server->body_set_shape_transform(p_body, p_step.index, Transform(Basis(Vector3(1, 0, 0), 0.4f), p_step.at));
				break;
			case DISABLE:
				server->body_set_shape_disabled(p_body, p_step.index, true);
				break;
			case ENABLE:
				server->body_set_shape_disabled(p_body, p_step.index, false);
				break;
			case REMOVE:
				server->body_remove_shape(p_body, p_step.index);
				break;
			case SET_SHAPE_SPHERE:
				server->body_set_shape(p_body, p_step.index, sphere);
				break;
			case RESIZE_BOX:
				server->shape_set_data(box, p_step.at);
				break;
			case CLEAR:
				server->body_clear_shapes(p_body);
				break;
			case SCALE_BODY:
				server->body_set_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM,
						Transform(Basis().scaled(p_step.at), Vector3(0, 3, 0)));
				break;
		}
	}

	// Every answer the space gives about the body, as raw bytes: rays through it, a
	// shape's overlap, rest info and cast, the body's motion test.
	std::vector<real_t> answers(RID p_space, RID p_body) {
		std::vector<real_t> out;
		PhysicsDirectSpaceState *state = server->space_get_direct_state(p_space);
		for (int i = 0; i < 9; i++) {
			const Vector3 from(-1.5f + (i % 3) * 1.5f, 10, -1.5f + (i / 3) * 1.5f);
			PhysicsDirectSpaceState::RayResult hit;
			const bool got = state->intersect_ray(from, from - Vector3(0, 20, 0), hit, Set<RID>(), 0xFFFFFFFF, true, false, false);
			out.insert(out.end(), { real_t(got), hit.position.x, hit.position.y, hit.position.z, hit.normal.x, hit.normal.y, hit.normal.z, real_t(hit.shape) });
		}
		const Transform probe(Basis(), Vector3(0.3f, 3.2f, 0.2f));
		PhysicsDirectSpaceState::ShapeResult results[8];
		out.push_back(real_t(state->intersect_shape(sphere, probe, 0, results, 8)));
		PhysicsDirectSpaceState::ShapeRestInfo rest;
		out.push_back(real_t(state->rest_info(sphere, probe, 0, &rest)));
		out.insert(out.end(), { rest.point.x, rest.point.y, rest.point.z, rest.normal.x, rest.normal.y, rest.normal.z, real_t(rest.shape) });
		real_t safe = 0, unsafe = 0;
		out.push_back(real_t(state->cast_motion(sphere, Transform(Basis(), Vector3(0.2f, 9, 0.1f)), Vector3(0, -12, 0), 0, safe, unsafe)));
		out.insert(out.end(), { safe, unsafe });
		PhysicsServer::MotionTestResult motion;
		const Transform at = server->body_get_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM);
		out.push_back(real_t(api()->body_test_motion(p_body, at, Vector3(0.5f, -4, 0), true, &motion)));
		out.insert(out.end(), { motion.motion.x, motion.motion.y, motion.motion.z, motion.collision_point.y, real_t(motion.collision_local_shape) });
		return out;
	}

	// Both bodies falling onto their floors, stepped together: each one's transform and
	// velocities after every step.
	void fall(const RID *p_bodies, int p_steps, std::vector<real_t> *r_out) {
		for (int i = 0; i < p_steps; i++) {
			server->step(1.0f / 60);
			for (int k = 0; k < 2; k++) {
				const Transform t = server->body_get_state(p_bodies[k], PhysicsServer::BODY_STATE_TRANSFORM);
				const Vector3 v = server->body_get_state(p_bodies[k], PhysicsServer::BODY_STATE_LINEAR_VELOCITY);
				const Vector3 w = server->body_get_state(p_bodies[k], PhysicsServer::BODY_STATE_ANGULAR_VELOCITY);
				for (int r = 0; r < 3; r++) {
					r_out[k].insert(r_out[k].end(), { t.basis[r].x, t.basis[r].y, t.basis[r].z });
				}
				r_out[k].insert(r_out[k].end(), { t.origin.x, t.origin.y, t.origin.z, v.x, v.y, v.z, w.x, w.y, w.z });
			}
		}
	}
};

bool same_bits(const std::vector<real_t> &p_a, const std::vector<real_t> &p_b) {
	return p_a.size() == p_b.size() && std::memcmp(p_a.data(), p_b.data(), p_a.size() * sizeof(real_t)) == 0;
}

} // namespace

// Each row's changes go to one body in two spaces: in the first the space answers a
// query after every change (so each is built at once), in the second all are made in a
// row. Until its inertia is read or its space is asked, the second body keeps the Bullet
// shape it had; then both give the same bits for the inertia, every query, and sixty
// steps of the body falling onto the floor.
TEST_F(BulletShapeBatchTest, ABatchOfShapeChangesAnswersAsChangesBuiltOneByOne) {
	std::vector<Step> grid;
	for (int i = 0; i < 27; i++) {
		grid.push_back({ ADD_BOX, 0, Vector3(i % 3 - 1, (i / 3) % 3 * 0.5f, i / 9 - 1) });
	}
	struct Row {
		const char *name;
		std::vector<Step> steps;
	};
	const Row rows[] = {
		{ "a grid of boxes", grid },
		{ "one box at the body's origin", { { ADD_BOX, 0, Vector3() } } },
		{ "added, one removed between",
				{ { ADD_BOX, 0, Vector3(-1, 0, 0) }, { ADD_SPHERE, 0, Vector3(0, 0.5f, 0) }, { ADD_BOX, 0, Vector3(1, 0, 0) },
						{ REMOVE, 1, Vector3() }, { ADD_SPHERE, 0, Vector3(0, 0, 1) } } },
		{ "moved, disabled and enabled again",
				{ { ADD_BOX, 0, Vector3(-1, 0, 0) }, { ADD_BOX, 0, Vector3(1, 0, 0) }, { SET_TRANSFORM, 0, Vector3(-0.5f, 0.3f, 0) },
						{ DISABLE, 1, Vector3() }, { ADD_SPHERE, 0, Vector3(0, 0, -1) }, { ENABLE, 1, Vector3() },
						{ DISABLE, 2, Vector3() } } },
		{ "a slot's shape replaced, the shared box resized",
				{ { ADD_BOX, 0, Vector3(-1, 0, 0) }, { ADD_BOX, 0, Vector3(1, 0, 0) }, { ADD_BOX, 0, Vector3(0, 0, 1) },
						{ SET_SHAPE_SPHERE, 1, Vector3() }, { RESIZE_BOX, 0, Vector3(0.7f, 0.3f, 0.4f) } } },
		{ "cleared and filled again",
				{ { ADD_BOX, 0, Vector3(-1, 0, 0) }, { ADD_SPHERE, 0, Vector3(1, 0, 0) }, { CLEAR, 0, Vector3() },
						{ ADD_BOX, 0, Vector3(0, 0.5f, 0) }, { ADD_BOX, 0, Vector3(0.5f, 0, 0) } } },
		{ "the body scaled between changes",
				{ { ADD_BOX, 0, Vector3(-1, 0, 0) }, { SCALE_BODY, 0, Vector3(1.5f, 1, 0.8f) }, { ADD_SPHERE, 0, Vector3(1, 0, 0) },
						{ SET_TRANSFORM, 0, Vector3(-1, 0.2f, 0) } } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		server->shape_set_data(box, Vector3(0.5f, 0.25f, 0.5f));
		std::vector<RID> keep;
		const RID spaces[2] = { space_with_floor(keep), space_with_floor(keep) };
		RID bodies[2];
		for (int k = 0; k < 2; k++) {
			bodies[k] = api()->body_create(PhysicsServer::BODY_MODE_RIGID);
			server->body_set_state(bodies[k], PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(Vector3(0, 0, 1), 0.2f), Vector3(0, 3, 0)));
			server->body_set_space(bodies[k], spaces[k]);
			server->body_set_param(bodies[k], PhysicsServer::BODY_PARAM_MASS, 2);
		}
		RigidBodyBullet *batched = static_cast<RigidBodyBullet *>(server->get_collision_object(bodies[1]));
		const btCollisionShape *before = batched->get_bt_body()->getCollisionShape();
		for (const Step &step : row.steps) {
			// A shape's new data reaches both bodies at once; the first space builds it now.
			apply(bodies[0], step);
			answers(spaces[0], bodies[0]);
			if (step.op != RESIZE_BOX) {
				apply(bodies[1], step);
			}
		}
		EXPECT_TRUE(batched->are_shapes_pending());
		EXPECT_EQ(batched->get_bt_body()->getCollisionShape(), before);

		// The inertia is read from the built shape, so reading it builds the batch.
		const Vector3 inertia[2] = { server->body_get_direct_state(bodies[0])->get_inverse_inertia(),
			server->body_get_direct_state(bodies[1])->get_inverse_inertia() };
		EXPECT_FALSE(batched->are_shapes_pending());
		EXPECT_EQ(std::memcmp(&inertia[0], &inertia[1], sizeof(Vector3)), 0);
		EXPECT_TRUE(same_bits(answers(spaces[0], bodies[0]), answers(spaces[1], bodies[1])));
		std::vector<real_t> falls[2];
		fall(bodies, 60, falls);
		EXPECT_TRUE(same_bits(falls[0], falls[1]));
		EXPECT_LT(falls[1][falls[1].size() - 8], 2.5f); // It did fall.
		for (RID b : bodies) {
			server->free_rid(b);
		}
		for (size_t i = keep.size(); i-- > 0;) {
			server->free_rid(keep[i]);
		}
	}
}

// The space keeps a list of the objects whose build is pending: an object that leaves
// (freed, moved to another space, or its space freed) leaves the list, and one that
// arrives with a pending build joins its new space's. An area's build reaches the
// broadphase, so queries find it where its new shapes put it.
TEST_F(BulletShapeBatchTest, APendingBuildFollowsTheObjectAcrossSpacesAndGoesWithIt) {
	std::vector<RID> keep;
	const RID first = space_with_floor(keep);
	const RID second = space_with_floor(keep);
	const auto finds = [&](RID p_space, const Vector3 &p_point, RID p_object, bool p_areas) {
		PhysicsDirectSpaceState::ShapeResult results[4];
		const int n = server->space_get_direct_state(p_space)->intersect_point(p_point, results, 4, Set<RID>(), 0xFFFFFFFF, !p_areas, p_areas);
		for (int i = 0; i < n; i++) {
			if (results[i].rid == p_object) {
				return true;
			}
		}
		return false;
	};

	// Freed before its build: the space's next step and query do not reach it.
	RID body = api()->body_create(PhysicsServer::BODY_MODE_STATIC);
	server->body_set_space(body, first);
	api()->body_add_shape(body, box, Transform(Basis(), Vector3(0, 5, 0)));
	server->free_rid(body);
	server->step(1.0f / 60);
	EXPECT_FALSE(finds(first, Vector3(0, 5, 0), body, false));

	// Moved before its build: built for the space it went to.
	body = api()->body_create(PhysicsServer::BODY_MODE_STATIC);
	server->body_set_space(body, first);
	api()->body_add_shape(body, box, Transform(Basis(), Vector3(0, 5, 0)));
	server->body_set_space(body, second);
	server->step(1.0f / 60);
	RigidBodyBullet *record = static_cast<RigidBodyBullet *>(server->get_collision_object(body));
	EXPECT_FALSE(record->are_shapes_pending());
	EXPECT_TRUE(finds(second, Vector3(0, 5, 0), body, false));
	EXPECT_FALSE(finds(first, Vector3(0, 5, 0), body, false));

	// Its space freed before its build: built once it is in a space again.
	const RID third = server->space_create();
	server->body_set_space(body, third);
	api()->body_add_shape(body, sphere, Transform(Basis(), Vector3(3, 5, 0)));
	server->free_rid(third);
	server->body_set_space(body, first);
	EXPECT_TRUE(finds(first, Vector3(3, 5, 0), body, false));
	server->free_rid(body);

	// An area given its shape after it joined the space.
	const RID area = server->area_create();
	server->area_set_space(area, first);
	api()->area_add_shape(area, box, Transform(Basis(), Vector3(-4, 6, 0)));
	EXPECT_TRUE(finds(first, Vector3(-4, 6, 0), area, true));
	server->area_set_shape_transform(area, 0, Transform(Basis(), Vector3(4, 6, 0)));
	EXPECT_FALSE(finds(first, Vector3(-4, 6, 0), area, true));
	EXPECT_TRUE(finds(first, Vector3(4, 6, 0), area, true));
	server->free_rid(area);

	for (size_t i = keep.size(); i-- > 0;) {
		server->free_rid(keep[i]);
	}
}
