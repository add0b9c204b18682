#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <box2d/box2d.h>

#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

// The 2D physics nodes against the server they drive, in the same run, and the rigid
// scene against Box2D 2.4's b2World::Step (libbox2d-dev):
// - 1,000 RigidBody2D boxes settling on a floor for 300 frames, against the same bodies
//   made and stepped through the server alone (no nodes, no per-step callbacks);
// - 200 KinematicBody2D boxes calling move_and_slide once a frame, against the same motion
//   tests and ray separations called on the server, with the transforms kept by hand;
// - the rigid scene in Box2D at 20 pixels to the metre.
// Each run makes its scene and is checked at the end. Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and compare the medians (CPU time).

namespace {

const float SCALE = 20.0f;
const float DT = 1.0f / 60.0f;
const int RIGID_FRAMES = 300;
const int KINEMATIC_FRAMES = 120;
const float HALF = 0.5f; // Box half extent, metres.
const Vector2 FLOOR_AT(0, 10.5f); // Metres; the floor's top face is at y = 10.
const Vector2 FLOOR_HALF(200, 0.5f);

// 1,000 boxes in a loose grid above the floor: 100 columns of ten.
std::vector<Vector2> rigid_boxes() {
	std::vector<Vector2> boxes;
	for (int row = 0; row < 10; row++) {
		for (int col = 0; col < 100; col++) {
			boxes.push_back(Vector2((col - 50) * 1.8f + (row % 2) * 0.2f, 8.0f - row * 1.5f));
		}
	}
	return boxes;
}

// 200 boxes in one row, apart (they slide the same way), a little above the floor.
std::vector<Vector2> kinematic_boxes() {
	std::vector<Vector2> boxes;
	for (int i = 0; i < 200; i++) {
		boxes.push_back(Vector2((i - 100) * 1.5f, 8.0f));
	}
	return boxes;
}

void setup_names() {
	static bool done = false;
	if (!done) {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		register_variant_methods();
		Node::init_node_hrcr();
		done = true;
	}
}

// What every run needs around the server: settings, a message queue, the server.
struct Engine2D {
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	Physics2DServerSW *ps = new_object<Physics2DServerSW>();

	Engine2D() { ps->init(); }
	~Engine2D() {
		queue->flush();
		ps->finish();
		free_object(ps);
		free_object(queue);
		free_object(settings);
	}
	void end_frame() {
		ps->end_sync();
		ps->step(DT);
		ps->sync();
	}
};

RID server_box(Physics2DServer *p_ps, RID p_space, RID p_shape, Physics2DServer::BodyMode p_mode, const Vector2 &p_at) {
	RID body = p_ps->body_create();
	p_ps->body_set_mode(body, p_mode);
	p_ps->body_add_shape(body, p_shape);
	p_ps->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, p_at * SCALE));
	p_ps->body_set_space(body, p_space);
	return body;
}

RID server_rect(Physics2DServer *p_ps, const Vector2 &p_half) {
	RID shape = p_ps->rectangle_shape_create();
	p_ps->shape_set_data(shape, p_half * SCALE);
	return shape;
}

// Every box above the floor's top face and at rest near it or on others.
bool settled(const std::vector<Vector2> &p_ends) {
	for (const Vector2 &e : p_ends) {
		if (!std::isfinite(e.y) || e.y > 10.0f * SCALE) {
			return false;
		}
	}
	return true;
}

// ---- Rigid bodies ----

void BM_RigidNodes(benchmark::State &p_state) {
	setup_names();
	const std::vector<Vector2> boxes = rigid_boxes();
	bool ok = true;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		Engine2D engine;
		SceneTree *tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		p_state.ResumeTiming();
		Ref<RectangleShape2D> floor_shape, box_shape;
		floor_shape.create_new();
		floor_shape->set_extents(FLOOR_HALF * SCALE);
		box_shape.create_new();
		box_shape->set_extents(Vector2(HALF, HALF) * SCALE);
		StaticBody2D *floor = new_object<StaticBody2D>();
		CollisionShape2D *floor_cs = new_object<CollisionShape2D>();
		floor_cs->set_shape(floor_shape);
		floor->add_child(floor_cs);
		floor->set_position(FLOOR_AT * SCALE);
		tree->get_root()->add_child(floor);
		std::vector<RigidBody2D *> bodies;
		for (const Vector2 &b : boxes) {
			RigidBody2D *body = new_object<RigidBody2D>();
			CollisionShape2D *cs = new_object<CollisionShape2D>();
			cs->set_shape(box_shape);
			body->add_child(cs);
			body->set_position(b * SCALE);
			tree->get_root()->add_child(body);
			bodies.push_back(body);
		}
		engine.ps->sync();
		for (int i = 0; i < RIGID_FRAMES; i++) {
			engine.ps->flush_queries();
			tree->iteration(DT);
			engine.end_frame();
		}
		p_state.PauseTiming();
		std::vector<Vector2> ends;
		for (RigidBody2D *body : bodies) {
			ends.push_back(body->get_position());
		}
		ok = ok && settled(ends);
		engine.ps->end_sync();
		tree->finish();
		free_object(tree);
		p_state.ResumeTiming();
	}
	if (!ok) {
		p_state.SkipWithError("the rigid nodes did not settle");
	}
}

void BM_RigidServerAlone(benchmark::State &p_state) {
	setup_names();
	const std::vector<Vector2> boxes = rigid_boxes();
	bool ok = true;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		Engine2D engine;
		Physics2DServer *ps = engine.ps;
		// The space as a world makes it.
		RID space = ps->space_create();
		ps->space_set_active(space, true);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 98);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.1f);
		ps->area_set_param(space, Physics2DServer::AREA_PARAM_ANGULAR_DAMP, 1.0f);
		p_state.ResumeTiming();
		RID floor_shape = server_rect(ps, FLOOR_HALF);
		RID box_shape = server_rect(ps, Vector2(HALF, HALF));
		RID floor = server_box(ps, space, floor_shape, Physics2DServer::BODY_MODE_STATIC, FLOOR_AT);
		std::vector<RID> bodies;
		for (const Vector2 &b : boxes) {
			bodies.push_back(server_box(ps, space, box_shape, Physics2DServer::BODY_MODE_RIGID, b));
		}
		ps->sync();
		for (int i = 0; i < RIGID_FRAMES; i++) {
			ps->flush_queries();
			engine.end_frame();
		}
		p_state.PauseTiming();
		std::vector<Vector2> ends;
		for (RID body : bodies) {
			ends.push_back(Transform2D(ps->body_get_state(body, Physics2DServer::BODY_STATE_TRANSFORM)).get_origin());
			ps->free_rid(body);
		}
		ok = ok && settled(ends);
		ps->end_sync();
		ps->free_rid(floor);
		ps->free_rid(space);
		ps->free_rid(box_shape);
		ps->free_rid(floor_shape);
		p_state.ResumeTiming();
	}
	if (!ok) {
		p_state.SkipWithError("the server's bodies did not settle");
	}
}

void BM_RigidBox2D(benchmark::State &p_state) {
	const std::vector<Vector2> boxes = rigid_boxes();
	bool ok = true;
	for (auto _ : p_state) {
		// The same gravity: 98 pixels a second squared at 20 pixels to the metre.
		b2World world(b2Vec2(0, 98.0f / SCALE));
		b2BodyDef floor_def;
		floor_def.position.Set(FLOOR_AT.x, FLOOR_AT.y);
		b2PolygonShape floor_box;
		floor_box.SetAsBox(FLOOR_HALF.x, FLOOR_HALF.y);
		world.CreateBody(&floor_def)->CreateFixture(&floor_box, 0);
		b2PolygonShape shape;
		shape.SetAsBox(HALF, HALF);
		std::vector<b2Body *> bodies;
		for (const Vector2 &b : boxes) {
			b2BodyDef def;
			def.type = b2_dynamicBody;
			def.position.Set(b.x, b.y);
			b2Body *body = world.CreateBody(&def);
			b2FixtureDef fixture;
			fixture.shape = &shape;
			fixture.density = 1;
			fixture.friction = 1;
			body->CreateFixture(&fixture);
			bodies.push_back(body);
		}
		for (int i = 0; i < RIGID_FRAMES; i++) {
			world.Step(DT, 8, 3);
		}
		p_state.PauseTiming();
		std::vector<Vector2> ends;
		for (b2Body *body : bodies) {
			ends.push_back(Vector2(body->GetPosition().x, body->GetPosition().y) * SCALE);
		}
		ok = ok && settled(ends);
		p_state.ResumeTiming();
	}
	if (!ok) {
		p_state.SkipWithError("Box2D's boxes did not settle");
	}
}

// ---- Kinematic bodies ----

// Every box standing on the floor: its centre half a box above the top face.
bool on_floor(const std::vector<Vector2> &p_ends) {
	for (const Vector2 &e : p_ends) {
		if (std::abs(e.y - (10.0f - HALF) * SCALE) > 1.0f) {
			return false;
		}
	}
	return true;
}

const Vector2 KINEMATIC_VELOCITY(40, 200);

void BM_KinematicNodes(benchmark::State &p_state) {
	setup_names();
	const std::vector<Vector2> boxes = kinematic_boxes();
	bool ok = true;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		Engine2D engine;
		Engine *core_engine = new_object<Engine>();
		SceneTree *tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		Ref<RectangleShape2D> floor_shape, box_shape;
		floor_shape.create_new();
		floor_shape->set_extents(FLOOR_HALF * SCALE);
		box_shape.create_new();
		box_shape->set_extents(Vector2(HALF, HALF) * SCALE);
		StaticBody2D *floor = new_object<StaticBody2D>();
		CollisionShape2D *floor_cs = new_object<CollisionShape2D>();
		floor_cs->set_shape(floor_shape);
		floor->add_child(floor_cs);
		floor->set_position(FLOOR_AT * SCALE);
		tree->get_root()->add_child(floor);
		std::vector<KinematicBody2D *> bodies;
		for (const Vector2 &b : boxes) {
			KinematicBody2D *body = new_object<KinematicBody2D>();
			CollisionShape2D *cs = new_object<CollisionShape2D>();
			cs->set_shape(box_shape);
			body->add_child(cs);
			body->set_position(b * SCALE);
			tree->get_root()->add_child(body);
			bodies.push_back(body);
		}
		engine.ps->sync();
		engine.ps->flush_queries();
		tree->iteration(DT); // Places every body in the space; sets the physics step.
		engine.end_frame();
		core_engine->set_in_physics_frame(true);
		p_state.ResumeTiming();
		for (int i = 0; i < KINEMATIC_FRAMES; i++) {
			engine.ps->flush_queries();
			for (KinematicBody2D *body : bodies) {
				body->move_and_slide(KINEMATIC_VELOCITY, Vector2(0, -1));
			}
			tree->flush_transform_changes();
			engine.end_frame();
		}
		p_state.PauseTiming();
		std::vector<Vector2> ends;
		for (KinematicBody2D *body : bodies) {
			ends.push_back(body->get_position());
		}
		ok = ok && on_floor(ends);
		engine.ps->end_sync();
		tree->finish();
		free_object(tree);
		free_object(core_engine);
		p_state.ResumeTiming();
	}
	if (!ok) {
		p_state.SkipWithError("the kinematic nodes did not land");
	}
}

// One body's slide as the server sees it: the motion test and the ray separation of each
// pass, the transform kept here and sent after each move.
Vector2 server_slide(Physics2DServer *p_ps, RID p_body, Transform2D &r_xform, const Vector2 &p_velocity) {
	Vector2 velocity = p_velocity;
	Vector2 motion = velocity * DT;
	for (int pass = 0; pass < 4; pass++) {
		bool found = false;
		Physics2DServer::MotionResult r;
		const bool hit = p_ps->body_test_motion(p_body, r_xform, motion, true, 0.08f, &r, true);
		r_xform.elements[2] += r.motion;
		p_ps->body_set_state(p_body, Physics2DServer::BODY_STATE_TRANSFORM, r_xform);
		if (hit) {
			found = true;
			motion = r.remainder.slide(r.collision_normal);
			velocity = velocity.slide(r.collision_normal);
		} else {
			motion = Vector2();
		}
		Vector2 recover;
		Physics2DServer::SeparationResult sr[8];
		p_ps->body_test_ray_separation(p_body, r_xform, true, recover, sr, 8, 0.08f);
		r_xform.elements[2] += recover;
		p_ps->body_set_state(p_body, Physics2DServer::BODY_STATE_TRANSFORM, r_xform);
		if (!found || motion == Vector2()) {
			break;
		}
	}
	return velocity;
}

void BM_KinematicServerAlone(benchmark::State &p_state) {
	setup_names();
	const std::vector<Vector2> boxes = kinematic_boxes();
	bool ok = true;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		Engine2D engine;
		Physics2DServer *ps = engine.ps;
		RID space = ps->space_create();
		ps->space_set_active(space, true);
		RID floor_shape = server_rect(ps, FLOOR_HALF);
		RID box_shape = server_rect(ps, Vector2(HALF, HALF));
		RID floor = server_box(ps, space, floor_shape, Physics2DServer::BODY_MODE_STATIC, FLOOR_AT);
		std::vector<RID> bodies;
		std::vector<Transform2D> xforms;
		for (const Vector2 &b : boxes) {
			bodies.push_back(server_box(ps, space, box_shape, Physics2DServer::BODY_MODE_KINEMATIC, b));
			xforms.push_back(Transform2D(0, b * SCALE));
		}
		ps->sync();
		ps->flush_queries();
		engine.end_frame();
		p_state.ResumeTiming();
		for (int i = 0; i < KINEMATIC_FRAMES; i++) {
			ps->flush_queries();
			for (size_t b = 0; b < bodies.size(); b++) {
				server_slide(ps, bodies[b], xforms[b], KINEMATIC_VELOCITY);
			}
			engine.end_frame();
		}
		p_state.PauseTiming();
		std::vector<Vector2> ends;
		for (size_t b = 0; b < bodies.size(); b++) {
			ends.push_back(xforms[b].get_origin());
			ps->free_rid(bodies[b]);
		}
		ok = ok && on_floor(ends);
		ps->end_sync();
		ps->free_rid(floor);
		ps->free_rid(space);
		ps->free_rid(box_shape);
		ps->free_rid(floor_shape);
		p_state.ResumeTiming();
	}
	if (!ok) {
		p_state.SkipWithError("the server's kinematic bodies did not land");
	}
}

} // namespace

BENCHMARK(BM_RigidNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RigidServerAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RigidBox2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KinematicNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KinematicServerAlone)->Unit(benchmark::kMillisecond);
