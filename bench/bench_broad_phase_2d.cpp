/*
 * Measures three jobs of a 2D broad phase on the same generated data: a frame's moves and pairing,
 * box culls and segment culls. ZarvoWorld and Box2DWorld each load the bodies from make_bodies and
 * run one pairing in their constructors, so the timed loops begin with the initial pairs already
 * reported. The frame rows drive step_bodies, whose callback hands each moved body to the broad
 * phase, and then ask for pairs; the cull rows leave the world still and run the make_queries set.
 * Fixed random seeds give each row the same bodies and queries, and the counters show how much
 * each one found.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include <box2d/b2_broad_phase.h>

#include "servers/physics_2d/broad_phase_2d_bvh.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

// The two 2D broad phases against Box2D's b2BroadPhase (libbox2d-dev) in the same run:
// 20,000 mixed rectangles with a tenth moved each frame, the frame's pairing (the tree's
// update, the grid's moves, Box2D's MoveProxy and UpdatePairs), and box and segment culls
// over the same set. Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and compare the medians.

namespace {

const int COUNT = 20000;
const int MOVED_PER_FRAME = COUNT / 10;
const float WORLD = 4000;
const int QUERIES = 1000;

struct BenchObject : public CollisionObject2DSW {
	BenchObject() :
			CollisionObject2DSW(TYPE_BODY) {}
	void shapes_changed() override {}
	void set_space(Space2DSW *) override {}
};

struct Body {
	Rect2 rect;
	Vector2 velocity;
};

// Mostly small rectangles, some medium, a few large; each with a slow velocity.
std::vector<Body> make_bodies() {
	std::mt19937 rng(2024);
	std::uniform_real_distribution<float> pos(0, WORLD);
	std::uniform_real_distribution<float> unit(0, 1);
	std::vector<Body> bodies;
	bodies.reserve(COUNT);
	for (int i = 0; i < COUNT; i++) {
		// k picks the size class: below 0.85 a width of 2 to 12, below 0.98 one of 20 to 80,
		// otherwise 150 to 400. The height is 0.5 to 1.5 times the width, so a width of 40 gives a
		// height of 20 to 60.
		float k = unit(rng);
		float w = k < 0.85f ? 2 + unit(rng) * 10 : (k < 0.98f ? 20 + unit(rng) * 60 : 150 + unit(rng) * 250);
		float h = w * (0.5f + unit(rng));
		Body b;
		b.rect = Rect2(pos(rng), pos(rng), w, h);
		b.velocity = Vector2(unit(rng) * 4 - 2, unit(rng) * 4 - 2);
		bodies.push_back(b);
	}
	return bodies;
}

// Advances the frame's tenth of the bodies, bouncing off the world's edges.
template <class F>
void step_bodies(std::vector<Body> &p_bodies, int p_frame, F p_moved) {
	// The window slides by 2,000 bodies a frame and wraps: frame 3 moves bodies 6000 to 7999, and
	// frame 10 starts at body 0 again, so a given body moves once in ten frames.
	int first = (p_frame * MOVED_PER_FRAME) % COUNT;
	for (int n = 0; n < MOVED_PER_FRAME; n++) {
		int i = (first + n) % COUNT;
		Body &b = p_bodies[i];
		for (int k = 0; k < 2; k++) {
			b.rect.position[k] += b.velocity[k];
			// The position may stand past the edge after a move; the flipped velocity takes it
			// back on the body's next turn. Only the rectangle's position is tested, so its far
			// side can reach beyond WORLD.
			if (b.rect.position[k] < 0 || b.rect.position[k] > WORLD) {
				b.velocity[k] = -b.velocity[k];
			}
		}
		p_moved(i, b);
	}
}

struct Queries {
	std::vector<Rect2> boxes;
	std::vector<std::pair<Vector2, Vector2>> segments;
};

Queries make_queries() {
	std::mt19937 rng(99);
	std::uniform_real_distribution<float> pos(0, WORLD);
	std::uniform_real_distribution<float> unit(0, 1);
	Queries q;
	for (int i = 0; i < QUERIES; i++) {
		q.boxes.push_back(Rect2(pos(rng), pos(rng), 20 + unit(rng) * 60, 20 + unit(rng) * 60));
		Vector2 from(pos(rng), pos(rng));
		float angle = unit(rng) * 6.2831853f;
		q.segments.push_back({ from, from + Vector2(Math::cos(angle), Math::sin(angle)) * 200 });
	}
	return q;
}

// ---- Zarvo ----

struct PairCounter {
	// Both totals only grow; a benchmark takes a difference to get the pairs of its own timed
	// frames.
	int64_t pairs = 0;
	int64_t unpairs = 0;
	static void *pair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *p_ud) {
		static_cast<PairCounter *>(p_ud)->pairs++;
		return nullptr;
	}
	static void unpair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *, void *p_ud) {
		static_cast<PairCounter *>(p_ud)->unpairs++;
	}
};

struct ZarvoWorld {
	std::unique_ptr<BroadPhase2DSW> bp;
	// The broad phase is handed pointers into this vector, so it gets its full size in the
	// constructor and must not grow or be reallocated afterwards.
	std::vector<BenchObject> owners;
	std::vector<BroadPhase2DSW::ID> ids;
	std::vector<Body> bodies;
	PairCounter counter;

	explicit ZarvoWorld(bool p_bvh) :
			owners(COUNT) {
		bp.reset(p_bvh ? static_cast<BroadPhase2DSW *>(new BroadPhase2DBVH) : new BroadPhase2DHashGrid);
		bp->set_pair_callback(PairCounter::pair, &counter);
		bp->set_unpair_callback(PairCounter::unpair, &counter);
		bodies = make_bodies();
		for (int i = 0; i < COUNT; i++) {
			ids.push_back(bp->create(&owners[i], 0, bodies[i].rect, false));
			bp->move(ids.back(), bodies[i].rect);
		}
		bp->update();
	}
};

void BM_FrameZarvo(benchmark::State &p_state, bool p_bvh) {
	ZarvoWorld world(p_bvh);
	int frame = 0;
	int64_t pairs_before = world.counter.pairs;
	for (auto _ : p_state) {
		step_bodies(world.bodies, frame++, [&](int p_i, const Body &p_b) { world.bp->move(world.ids[p_i], p_b.rect); });
		world.bp->update();
	}
	p_state.counters["new_pairs_per_frame"] = double(world.counter.pairs - pairs_before) / double(frame);
}

void BM_BoxCullZarvo(benchmark::State &p_state, bool p_bvh) {
	ZarvoWorld world(p_bvh);
	Queries q = make_queries();
	// Room for 2,048 results per query, the same cap that Box2DWorld's callbacks put on hits.
	std::vector<CollisionObject2DSW *> results(2048);
	std::vector<int> subs(2048);
	int64_t found = 0;
	for (auto _ : p_state) {
		for (const Rect2 &r : q.boxes) {
			found += world.bp->cull_aabb(r, results.data(), 2048, subs.data());
		}
	}
	p_state.counters["hits_per_query"] = double(found) / double(p_state.iterations() * QUERIES);
}

void BM_SegmentCullZarvo(benchmark::State &p_state, bool p_bvh) {
	ZarvoWorld world(p_bvh);
	Queries q = make_queries();
	std::vector<CollisionObject2DSW *> results(2048);
	std::vector<int> subs(2048);
	int64_t found = 0;
	for (auto _ : p_state) {
		for (const auto &s : q.segments) {
			found += world.bp->cull_segment(s.first, s.second, results.data(), 2048, subs.data());
		}
	}
	p_state.counters["hits_per_query"] = double(found) / double(p_state.iterations() * QUERIES);
}

// ---- Box2D ----

b2AABB to_b2(const Rect2 &p_r) {
	b2AABB a;
	a.lowerBound = b2Vec2(p_r.position.x, p_r.position.y);
	a.upperBound = b2Vec2(p_r.position.x + p_r.size.x, p_r.position.y + p_r.size.y);
	return a;
}

// Box2D's UpdatePairs, Query and RayCast are templates that call AddPair, QueryCallback and
// RayCastCallback by name on the object passed in, so these names and signatures must stay as they
// are.
struct Box2DWorld {
	b2BroadPhase bp;
	std::vector<int32> proxies;
	std::vector<Body> bodies;
	int64_t pairs = 0;
	// Results of the culls, as the engine's culls fill theirs.
	std::vector<int32> hits;

	void AddPair(void *, void *) { pairs++; }
	bool QueryCallback(int32 p_proxy) {
		if (hits.size() < 2048) {
			hits.push_back(p_proxy);
		}
		// True tells the tree to go on; false would end the query at this proxy, even when hits is
		// full.
		return true;
	}
	float RayCastCallback(const b2RayCastInput &p_input, int32 p_proxy) {
		if (hits.size() < 2048) {
			hits.push_back(p_proxy);
		}
		return p_input.maxFraction; // every proxy on the way, unclipped
	}

	Box2DWorld() {
		bodies = make_bodies();
		for (int i = 0; i < COUNT; i++) {
			proxies.push_back(bp.CreateProxy(to_b2(bodies[i].rect), nullptr));
		}
		bp.UpdatePairs(this);
		hits.reserve(2048);
	}
};

void BM_FrameBox2D(benchmark::State &p_state) {
	Box2DWorld world;
	int frame = 0;
	int64_t pairs_before = world.pairs;
	for (auto _ : p_state) {
		step_bodies(world.bodies, frame++, [&](int p_i, const Body &p_b) {
			// Box2D keeps an enlarged box for each proxy and stretches it along the displacement
			// given here, so a small move can stay inside it and leave the tree unchanged.
			world.bp.MoveProxy(world.proxies[p_i], to_b2(p_b.rect), b2Vec2(p_b.velocity.x, p_b.velocity.y));
		});
		world.bp.UpdatePairs(&world);
	}
	// UpdatePairs keeps no memory of earlier pairs: one that still overlaps is reported again when
	// a proxy of it is back in the move buffer. This therefore counts reports, while
	// new_pairs_per_frame counts calls of the pair callback.
	p_state.counters["pairs_per_frame"] = double(world.pairs - pairs_before) / double(frame);
}

void BM_BoxCullBox2D(benchmark::State &p_state) {
	Box2DWorld world;
	Queries q = make_queries();
	int64_t found = 0;
	for (auto _ : p_state) {
		for (const Rect2 &r : q.boxes) {
			world.hits.clear();
			world.bp.Query(&world, to_b2(r));
			found += int64_t(world.hits.size());
		}
	}
	p_state.counters["hits_per_query"] = double(found) / double(p_state.iterations() * QUERIES);
}

void BM_SegmentCullBox2D(benchmark::State &p_state) {
	Box2DWorld world;
	Queries q = make_queries();
	int64_t found = 0;
	for (auto _ : p_state) {
		for (const auto &s : q.segments) {
			b2RayCastInput input;
			input.p1 = b2Vec2(s.first.x, s.first.y);
			input.p2 = b2Vec2(s.second.x, s.second.y);
			// The ray ends at p1 + maxFraction * (p2 - p1), so 1 covers the whole segment.
			input.maxFraction = 1;
			world.hits.clear();
			world.bp.RayCast(&world, input);
			found += int64_t(world.hits.size());
		}
	}
	p_state.counters["hits_per_query"] = double(found) / double(p_state.iterations() * QUERIES);
}

} // namespace

BENCHMARK_CAPTURE(BM_FrameZarvo, bvh, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameZarvo, hash_grid, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameBox2D)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoxCullZarvo, bvh, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BoxCullZarvo, hash_grid, false)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxCullBox2D)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SegmentCullZarvo, bvh, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SegmentCullZarvo, hash_grid, false)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegmentCullBox2D)->Unit(benchmark::kMicrosecond);
