#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <box2d/box2d.h>

#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

// The 2D physics step against Box2D 2.4's b2World::Step (libbox2d-dev) in the same run, on
// the same scenes: ours at 20 pixels to the metre, step 1/60, 8 iterations (Box2D: 8
// velocity and 3 position iterations), sleeping on. Each run is checked: no box ends
// below the ground, the pyramid still stands. Ours runs with the tree (thread model 1, the
// default) and the hash grid, and with thread models 0 and 2 for the record; model 2
// steps on a thread of its own, so it is timed in real time. Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// medians. Our solver visits a body's contacts in the order the bodies were made, so a
// scene takes the same course in every run, in a fresh process or after other work, as
// Box2D's does. ZARVO_BENCH_PHYSICS_2D_VERBOSE=1 prints, per run, the work each engine
// kept awake and a digest of the end positions, which tells the courses apart.

namespace {

const float SCALE = 20.0f;
const float DT = 1.0f / 60.0f;
const int STEPS = 600;
const float GRAVITY = 9.8f;
const float HALF = 0.5f; // Box half extent, metres.
const float GROUND_TOP = 0.0f;

struct Box {
	float x, y;
};

// 1,000 boxes in a loose grid above the ground: 100 columns that land as stacks of ten,
// every other row shifted a little so that the stacks settle rather than stand exactly.
std::vector<Box> falling_boxes() {
	std::vector<Box> boxes;
	for (int row = 0; row < 10; row++) {
		for (int col = 0; col < 100; col++) {
			boxes.push_back({ (col - 50) * 1.8f + (row % 2) * 0.2f, -2.0f - row * 1.5f });
		}
	}
	return boxes;
}

// 1,000 boxes that never meet: one row, 1.5 m apart, each dropped from one of ten heights,
// so every box lands flat on the ground alone. Both engines keep about the same bodies and
// pairs awake here, which the stacks of the falling boxes do not: it compares the cost of
// a step for equal work. The ground is made wide enough for the row.
const float WIDE_GROUND_HALF = 800.0f;
std::vector<Box> separated_boxes() {
	std::vector<Box> boxes;
	for (int i = 0; i < 1000; i++) {
		boxes.push_back({ (i - 500) * 1.5f, -2.0f - (i % 10) * 1.5f });
	}
	return boxes;
}

// A pyramid 20 boxes wide at the base, resting on the ground.
const int PYRAMID_BASE = 20;
std::vector<Box> pyramid_boxes() {
	std::vector<Box> boxes;
	for (int row = 0; row < PYRAMID_BASE; row++) {
		const int count = PYRAMID_BASE - row;
		for (int i = 0; i < count; i++) {
			boxes.push_back({ (i - (count - 1) * 0.5f) * 1.0f, GROUND_TOP - HALF - row * 1.0f });
		}
	}
	return boxes;
}

// No box below the ground (its centre past the ground's top face, or lost), and for the pyramid, its top box
// within one box of where it started: each of the twenty layers may sink by the allowed
// penetration, and our solver, which corrects positions through velocities only, lets a
// tall pyramid lean a little where Box2D's position pass holds it straight.
bool check(const std::vector<Box> &p_start, const std::vector<Box> &p_end, bool p_pyramid) {
	if (getenv("ZARVO_BENCH_PHYSICS_2D_VERBOSE")) {
		float lowest = -1e9f;
		for (const Box &b : p_end) {
			lowest = std::max(lowest, b.y);
		}
		printf("lowest %f top (%f %f) from (%f %f)\n", lowest, p_end.back().x, p_end.back().y, p_start.back().x, p_start.back().y);
		// How far the boxes strayed sideways from where they started: stacks that stand keep
		// them within a fraction of a box.
		int strayed = 0;
		for (size_t i = 0; i < p_end.size(); i++) {
			strayed += std::abs(p_end[i].x - p_start[i].x) > 0.5f;
		}
		printf("boxes moved sideways more than half a box: %d of %d\n", strayed, int(p_end.size()));
		// The end positions' bits, to compare the course of two builds run the same way.
		uint64_t digest = 14695981039346656037ull;
		for (const Box &b : p_end) {
			uint32_t bits[2];
			memcpy(bits, &b, sizeof(bits));
			for (uint32_t w : bits) {
				digest = (digest ^ w) * 1099511628211ull;
			}
		}
		printf("end positions digest %016llx\n", (unsigned long long)digest);
	}
	for (const Box &b : p_end) {
		if (b.y >= GROUND_TOP || !std::isfinite(b.x) || !std::isfinite(b.y)) {
			return false;
		}
	}
	if (p_pyramid) {
		const Box &top = p_end.back();
		const Box &top_start = p_start.back();
		if (std::abs(top.x - top_start.x) > 1.0f || std::abs(top.y - top_start.y) > 1.0f) {
			return false;
		}
	}
	return true;
}

// The names the server's objects use, made once for the whole run.
void setup_names() {
	static bool done = false;
	if (!done) {
		StringName::setup();
		CoreNameTable::create();
		PoolAllocationTable::create(); // Rectangle shapes keep their data in pool arrays.
		done = true;
	}
}

// The ground and the boxes in a Box2D world; the boxes' bodies in order.
std::vector<b2Body *> build_box2d_scene(b2World &r_world, const std::vector<Box> &p_boxes, float p_ground_half = 100) {
	b2BodyDef ground_def;
	ground_def.position.Set(0, GROUND_TOP + 0.5f);
	b2PolygonShape ground_box;
	ground_box.SetAsBox(p_ground_half, 0.5f);
	r_world.CreateBody(&ground_def)->CreateFixture(&ground_box, 0);
	b2PolygonShape shape;
	shape.SetAsBox(HALF, HALF);
	std::vector<b2Body *> bodies;
	for (const Box &b : p_boxes) {
		b2BodyDef def;
		def.type = b2_dynamicBody;
		def.position.Set(b.x, b.y);
		b2Body *body = r_world.CreateBody(&def);
		b2FixtureDef fixture;
		fixture.shape = &shape;
		fixture.density = 1;
		fixture.friction = 1;
		body->CreateFixture(&fixture);
		bodies.push_back(body);
	}
	return bodies;
}

// The same scene in a new active space of our server; the boxes' handles in order.
RID build_scene(Physics2DServer *p_server, const std::vector<Box> &p_boxes, std::vector<RID> &r_bodies,
		float p_ground_half = 100) {
	RID space = p_server->space_create();
	p_server->space_set_active(space, true);
	p_server->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, GRAVITY * SCALE);
	p_server->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	RID ground_shape = p_server->rectangle_shape_create();
	p_server->shape_set_data(ground_shape, Vector2(p_ground_half, 0.5f) * SCALE);
	RID ground = p_server->body_create();
	p_server->body_set_mode(ground, Physics2DServer::BODY_MODE_STATIC);
	p_server->body_add_shape(ground, ground_shape);
	p_server->body_set_state(ground, Physics2DServer::BODY_STATE_TRANSFORM,
			Transform2D(0, Vector2(0, GROUND_TOP + 0.5f) * SCALE));
	p_server->body_set_space(ground, space);
	RID shape = p_server->rectangle_shape_create();
	p_server->shape_set_data(shape, Vector2(HALF, HALF) * SCALE);
	for (const Box &b : p_boxes) {
		RID body = p_server->body_create();
		p_server->body_add_shape(body, shape);
		p_server->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(b.x, b.y) * SCALE));
		p_server->body_set_space(body, space);
		r_bodies.push_back(body);
	}
	return space;
}

bool verbose() {
	static const bool on = getenv("ZARVO_BENCH_PHYSICS_2D_VERBOSE") != nullptr;
	return on;
}

// Summed over the steps of a run when verbose: how much each engine kept awake, which is
// most of what its steps cost.
int64_t awake_body_steps = 0;
int64_t contact_steps = 0;

void print_work(const char *p_engine) {
	if (verbose()) {
		printf("%s: awake body-steps %lld, pair-steps %lld\n", p_engine, (long long)awake_body_steps, (long long)contact_steps);
	}
	awake_body_steps = 0;
	contact_steps = 0;
}

void run_box2d(benchmark::State &p_state, const std::vector<Box> &p_boxes, bool p_pyramid, float p_ground_half = 100) {
	bool ok = true;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		b2World world(b2Vec2(0, GRAVITY));
		const std::vector<b2Body *> bodies = build_box2d_scene(world, p_boxes, p_ground_half);
		p_state.ResumeTiming();
		for (int i = 0; i < STEPS; i++) {
			world.Step(DT, 8, 3);
			if (verbose()) {
				p_state.PauseTiming();
				for (const b2Body *body = world.GetBodyList(); body; body = body->GetNext()) {
					awake_body_steps += body->IsAwake() && body->GetType() == b2_dynamicBody;
				}
				contact_steps += world.GetContactCount();
				p_state.ResumeTiming();
			}
		}
		p_state.PauseTiming();
		std::vector<Box> end;
		for (b2Body *body : bodies) {
			// Box2D rests a skin higher; take it off as our check expects.
			end.push_back({ body->GetPosition().x, body->GetPosition().y + 2 * b2_polygonRadius });
		}
		ok = ok && check(p_boxes, end, p_pyramid);
		print_work("Box2D");
		p_state.ResumeTiming();
	}
	if (!ok) {
		p_state.SkipWithError("Box2D's scene did not come to rest as expected");
	}
}

void run_ours(benchmark::State &p_state, const std::vector<Box> &p_boxes, bool p_pyramid, int p_model, bool p_bvh,
		float p_ground_half = 100, int p_iterations = 8) {
	setup_names();
	bool ok = true;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		ProjectSettings *settings = new_object<ProjectSettings>();
		settings->set_setting("physics/2d/use_bvh", p_bvh);
		Physics2DServerSW *sw = new_object<Physics2DServerSW>();
		Physics2DServer *ps = p_model == 0 ? static_cast<Physics2DServer *>(sw) : new_object<Physics2DServerWrapMT>(sw, p_model == 2);
		ps->init();
		if (p_iterations != 8) {
			ps->set_collision_iterations(p_iterations); // 8 is what init sets.
		}
		std::vector<RID> bodies;
		build_scene(ps, p_boxes, bodies, p_ground_half);
		ps->sync(); // The first sync waits for nothing.
		p_state.ResumeTiming();
		for (int i = 0; i < STEPS; i++) {
			ps->flush_queries();
			ps->end_sync();
			ps->step(DT);
			ps->sync();
			if (verbose() && p_model != 2) {
				awake_body_steps += sw->get_process_info(Physics2DServer::INFO_ACTIVE_OBJECTS);
				contact_steps += sw->get_process_info(Physics2DServer::INFO_COLLISION_PAIRS);
			}
		}
		p_state.PauseTiming();
		std::vector<Box> end;
		for (RID body : bodies) {
			const Vector2 o = Transform2D(sw->body_get_state(body, Physics2DServer::BODY_STATE_TRANSFORM)).get_origin() / SCALE;
			end.push_back({ o.x, o.y });
		}
		ok = ok && check(p_boxes, end, p_pyramid);
		print_work("ours");
		ps->end_sync();
		ps->finish();
		free_object(ps);
		free_object(settings);
		p_state.ResumeTiming();
	}
	if (!ok) {
		p_state.SkipWithError("our scene did not come to rest as expected");
	}
}

void BM_Box2D_FallingBoxes(benchmark::State &p_state) {
	run_box2d(p_state, falling_boxes(), false);
}
void BM_Box2D_Pyramid(benchmark::State &p_state) {
	run_box2d(p_state, pyramid_boxes(), true);
}
void BM_Ours_FallingBoxes(benchmark::State &p_state) {
	run_ours(p_state, falling_boxes(), false, int(p_state.range(0)), p_state.range(1) != 0);
}
void BM_Ours_Pyramid(benchmark::State &p_state) {
	run_ours(p_state, pyramid_boxes(), true, int(p_state.range(0)), p_state.range(1) != 0);
}
// The falling boxes with 60 passes of our solver instead of 8: enough for stacks of ten to
// stand, as Box2D's do with its 8 and 3, so that both carry like contacts (ours then sleep
// within about 100 steps; Box2D's stay awake for all 600).
void BM_Ours_FallingBoxesStanding(benchmark::State &p_state) {
	run_ours(p_state, falling_boxes(), false, 1, true, 100, 60);
}
void BM_Box2D_SeparatedBoxes(benchmark::State &p_state) {
	run_box2d(p_state, separated_boxes(), false, WIDE_GROUND_HALF);
}
void BM_Ours_SeparatedBoxes(benchmark::State &p_state) {
	run_ours(p_state, separated_boxes(), false, int(p_state.range(0)), p_state.range(1) != 0, WIDE_GROUND_HALF);
}

// ---- Queries over the settled world ----

// The falling boxes after 600 steps in both engines, built once per run; then the same
// box overlaps and nearest-hit rays in each. Box queries: ours is intersect_shape with a
// rectangle (exact overlaps, up to 32), Box2D's QueryAABB with a callback that tests each
// candidate exactly (b2TestOverlap), so that both return the same kind of answer; the bare
// QueryAABB (fat boxes only) runs for the record. Rays: ours is intersect_ray, Box2D's
// RayCast with a callback that clips the ray to each hit, so both find the nearest.
const int QUERIES = 1000;
const float QUERY_HALF = 1.5f;

struct Queries {
	std::vector<b2Vec2> centres;
	std::vector<b2Vec2> ray_from;
	std::vector<b2Vec2> ray_to;
};

const Queries &queries() {
	static Queries q;
	if (q.centres.empty()) {
		srand(20261228);
		auto uniform = [](float p_from, float p_to) { return p_from + (p_to - p_from) * float(rand()) / float(RAND_MAX); };
		for (int i = 0; i < QUERIES; i++) {
			q.centres.push_back(b2Vec2(uniform(-92, 92), uniform(-16, 0)));
			q.ray_from.push_back(b2Vec2(uniform(-92, 92), -25));
			q.ray_to.push_back(b2Vec2(uniform(-92, 92), 2));
		}
	}
	return q;
}

struct SettledBox2D {
	b2World world{ b2Vec2(0, GRAVITY) };
	SettledBox2D() {
		build_box2d_scene(world, falling_boxes());
		for (int i = 0; i < STEPS; i++) {
			world.Step(DT, 8, 3);
		}
	}
};

struct SettledOurs {
	ProjectSettings *settings = nullptr;
	Physics2DServerSW *sw = nullptr;
	RID space;
	RID query_shape;
	bool bvh = true;
	explicit SettledOurs(bool p_bvh) :
			bvh(p_bvh) {
		setup_names();
		settings = new_object<ProjectSettings>();
		settings->set_setting("physics/2d/use_bvh", p_bvh);
		sw = new_object<Physics2DServerSW>();
		sw->init();
		std::vector<RID> bodies;
		space = build_scene(sw, falling_boxes(), bodies);
		sw->sync();
		for (int i = 0; i < STEPS; i++) {
			sw->flush_queries();
			sw->end_sync();
			sw->step(DT);
			sw->sync();
		}
		sw->end_sync();
		query_shape = sw->rectangle_shape_create();
		sw->shape_set_data(query_shape, Vector2(QUERY_HALF, QUERY_HALF) * SCALE);
	}
	~SettledOurs() {
		sw->finish();
		free_object(sw);
		free_object(settings);
	}
	Physics2DDirectSpaceState *state() { return sw->space_get_direct_state(space); }
};

SettledBox2D &settled_box2d() {
	static SettledBox2D *world = new SettledBox2D; // Kept for the run.
	return *world;
}

// With the tree (the default) or the hash grid as the broad phase. One server at a time:
// queries find shapes through the current server, and settings are a single object too.
SettledOurs &settled_ours(bool p_bvh) {
	static SettledOurs *world = nullptr;
	if (world && world->bvh != p_bvh) {
		delete world;
		world = nullptr;
	}
	if (!world) {
		world = new SettledOurs(p_bvh); // Kept for the run once no other is asked for.
	}
	return *world;
}

struct Box2DOverlaps : b2QueryCallback {
	b2PolygonShape query;
	b2Transform at;
	int found = 0;
	bool exact = true;
	bool ReportFixture(b2Fixture *p_fixture) override {
		if (!exact || b2TestOverlap(&query, 0, p_fixture->GetShape(), 0, at, p_fixture->GetBody()->GetTransform())) {
			found++;
		}
		return found < 32;
	}
};

struct Box2DNearest : b2RayCastCallback {
	b2Fixture *hit = nullptr;
	float ReportFixture(b2Fixture *p_fixture, const b2Vec2 &, const b2Vec2 &, float p_fraction) override {
		hit = p_fixture;
		return p_fraction; // Clip: only nearer hits are reported from here on.
	}
};

void BM_Box2D_BoxQueries(benchmark::State &p_state) {
	SettledBox2D &settled = settled_box2d();
	const Queries &q = queries();
	Box2DOverlaps overlaps;
	overlaps.query.SetAsBox(QUERY_HALF, QUERY_HALF);
	overlaps.exact = p_state.range(0) != 0;
	int64_t found = 0;
	for (auto _ : p_state) {
		for (const b2Vec2 &c : q.centres) {
			overlaps.found = 0;
			overlaps.at.Set(c, 0);
			b2AABB box;
			box.lowerBound = c - b2Vec2(QUERY_HALF, QUERY_HALF);
			box.upperBound = c + b2Vec2(QUERY_HALF, QUERY_HALF);
			settled.world.QueryAABB(&overlaps, box);
			found += overlaps.found;
		}
	}
	p_state.counters["found_per_pass"] = double(found) / double(p_state.iterations());
}

void BM_Ours_BoxQueries(benchmark::State &p_state) {
	SettledOurs &settled = settled_ours(p_state.range(0) != 0);
	Physics2DDirectSpaceState *state = settled.state();
	const Queries &q = queries();
	Physics2DDirectSpaceState::ShapeResult results[32];
	int64_t found = 0;
	for (auto _ : p_state) {
		for (const b2Vec2 &c : q.centres) {
			found += state->intersect_shape(settled.query_shape, Transform2D(0, Vector2(c.x, c.y) * SCALE), Vector2(), 0,
					results, 32);
		}
	}
	p_state.counters["found_per_pass"] = double(found) / double(p_state.iterations());
}

void BM_Box2D_RayCasts(benchmark::State &p_state) {
	SettledBox2D &settled = settled_box2d();
	const Queries &q = queries();
	int64_t hits = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < QUERIES; i++) {
			Box2DNearest nearest;
			settled.world.RayCast(&nearest, q.ray_from[i], q.ray_to[i]);
			hits += nearest.hit != nullptr;
		}
	}
	p_state.counters["hits_per_pass"] = double(hits) / double(p_state.iterations());
}

void BM_Ours_RayCasts(benchmark::State &p_state) {
	SettledOurs &settled = settled_ours(p_state.range(0) != 0);
	Physics2DDirectSpaceState *state = settled.state();
	const Queries &q = queries();
	int64_t hits = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < QUERIES; i++) {
			Physics2DDirectSpaceState::RayResult result;
			hits += state->intersect_ray(Vector2(q.ray_from[i].x, q.ray_from[i].y) * SCALE,
					Vector2(q.ray_to[i].x, q.ray_to[i].y) * SCALE, result);
		}
	}
	p_state.counters["hits_per_pass"] = double(hits) / double(p_state.iterations());
}

} // namespace

BENCHMARK(BM_Box2D_FallingBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Box2D_Pyramid)->Unit(benchmark::kMillisecond);
// Arguments: thread model, tree (1) or hash grid (0).
BENCHMARK(BM_Ours_FallingBoxes)->Args({ 1, 1 })->Args({ 1, 0 })->Args({ 0, 1 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Pyramid)->Args({ 1, 1 })->Args({ 1, 0 })->Args({ 0, 1 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_FallingBoxes)->Args({ 2, 1 })->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Pyramid)->Args({ 2, 1 })->UseRealTime()->Unit(benchmark::kMillisecond);
// Equal work (tree, thread model 1): boxes that land alone, and the falling boxes with our
// stacks standing too (60 passes).
BENCHMARK(BM_Box2D_SeparatedBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SeparatedBoxes)->Args({ 1, 1 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_FallingBoxesStanding)->Unit(benchmark::kMillisecond);
// 1,000 queries a pass over the settled falling boxes. Box2D box queries: exact (1) and
// fat boxes only (0).
BENCHMARK(BM_Box2D_BoxQueries)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
// Ours: tree (1, the default) or hash grid (0).
BENCHMARK(BM_Ours_BoxQueries)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Box2D_RayCasts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_RayCasts)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
