/*
 * Measures how fast the engine's two broad phases, a bounding-volume tree and an octree, and
 * Bullet's follow moving boxes and answer queries. Every scene starts from the same seeded boxes
 * and replays the same seeded moves, and pair callbacks count what each side finds. The step
 * benches build a fresh scene per run, while the cull benches share scenes that are never stepped,
 * so their boxes still match the list the brute-force counts go through. Box culls are checked
 * against those counts before timing starts.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/collision_object_sw.h"

// The 3D physics broad phases against Bullet's dynamic-tree broad phase (btDbvtBroadphase)
// on the same boxes: a step in which a tenth of 10,000 boxes moves a little and the new
// pairs are found, and box and segment culls over the set. Bullet's culls hand over the
// proxies of the leaves they reach; its callbacks test the proxy's own box, as a user of
// it must, so both sides count the same hits.

namespace {

// The number also sizes the cull result arrays, so a query that hit every box would still fit.
const int BOXES = 10000;
const real_t WORLD = 100;

// One element per object: shapes of one object never pair, so each box gets its own.
struct BenchObject : CollisionObjectSW {
	BenchObject() :
			CollisionObjectSW(TYPE_BODY) {}
	void shapes_changed() override {}
	void set_space(SpaceSW *) override {}
};

std::vector<AABB> start_boxes() {
	// The fixed seed gives every caller the same boxes, which is what lets separate scenes and the
	// brute-force counts be compared.
	std::mt19937 rng(7);
	std::uniform_real_distribution<real_t> pos(0, WORLD);
	std::uniform_real_distribution<real_t> size(0.5, 3);
	std::vector<AABB> boxes;
	for (int i = 0; i < BOXES; i++) {
		boxes.push_back(AABB(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(size(rng), size(rng), size(rng))));
	}
	return boxes;
}

// The same moves for every broad phase: each step a tenth of the boxes, in turn, by up to
// a quarter unit on each axis (a body at 15 units a second over a 60th of a second).
struct Motion {
	std::vector<AABB> boxes = start_boxes();
	std::mt19937 rng{ 3 };
	int step_index = 0;
	// p_moved gets the index and the new box right after each move, so the scene can pass it on to
	// its broad phase. The groups go round: step 3 moves boxes 3,000 to 3,999, and step 10 starts
	// again with box 0.
	template <class F>
	void step(F p_moved) {
		std::uniform_real_distribution<real_t> d(-0.25, 0.25);
		int first = (step_index % 10) * (BOXES / 10);
		for (int i = first; i < first + BOXES / 10; i++) {
			boxes[i].position += Vector3(d(rng), d(rng), d(rng));
			p_moved(i, boxes[i]);
		}
		step_index++;
	}
};

// added only grows, while live follows the pairs that exist at the moment. The callbacks are
// static and find their counter through the user pointer given at registration.
struct PairCounter {
	int64_t added = 0;
	int64_t live = 0;
	static void *pair(CollisionObjectSW *, int, CollisionObjectSW *, int, void *p_self) {
		PairCounter *self = static_cast<PairCounter *>(p_self);
		self->added++;
		self->live++;
		return nullptr;
	}
	static void unpair(CollisionObjectSW *, int, CollisionObjectSW *, int, void *, void *p_self) {
		static_cast<PairCounter *>(p_self)->live--;
	}
};

struct OurScene {
	Motion motion;
	// Created at full size and never resized, because the broad phase is given a pointer to each
	// object.
	std::vector<BenchObject> objects = std::vector<BenchObject>(BOXES);
	std::unique_ptr<BroadPhaseSW> phase;
	std::vector<BroadPhaseSW::ID> ids;
	PairCounter pairs;

	explicit OurScene(bool p_bvh) :
			phase(p_bvh ? create_broad_phase_bvh() : create_broad_phase_octree()) {
		// Registered before any box exists, so the pairs of the starting layout are counted too.
		// The phase gets the address of pairs, so a scene has to stay where it was built.
		phase->set_pair_callback(PairCounter::pair, &pairs);
		phase->set_unpair_callback(PairCounter::unpair, &pairs);
		for (int i = 0; i < BOXES; i++) {
			// As the collision object's shape update does it.
			BroadPhaseSW::ID id = phase->create(&objects[i], 0, motion.boxes[i], false);
			phase->set_static(id, false);
			phase->move(id, motion.boxes[i]);
			ids.push_back(id);
		}
		// Finds the starting pairs here, in the constructor, so the first timed step has only its
		// own moves to deal with.
		phase->update();
	}
	void step() {
		// The moves are handed over first and a single update() follows for all of them, matching
		// Bullet's setAabb() calls and one pair calculation.
		motion.step([&](int p_i, const AABB &p_box) { phase->move(ids[p_i], p_box); });
		phase->update();
	}
};

btVector3 bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

// Counts the pairs Bullet's pair cache adds and removes.
struct BulletPairCounter : btOverlappingPairCallback {
	int64_t added = 0;
	int64_t live = 0;
	btBroadphasePair *addOverlappingPair(btBroadphaseProxy *, btBroadphaseProxy *) override {
		added++;
		live++;
		// The counter only listens, and Bullet's cache keeps the pairs itself, so there is no pair
		// object to return.
		return nullptr;
	}
	void *removeOverlappingPair(btBroadphaseProxy *, btBroadphaseProxy *, btDispatcher *) override {
		live--;
		return nullptr;
	}
	void removeOverlappingPairsContainingProxy(btBroadphaseProxy *, btDispatcher *) override {}
};

struct BulletScene {
	Motion motion;
	// The dispatcher takes the address of the configuration, so the configuration has to be
	// declared, and thus built, before it.
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	BulletPairCounter pairs;
	std::vector<btBroadphaseProxy *> proxies;

	BulletScene() {
		// The cache calls this counter for each pair it adds or removes. It is set before the
		// first proxy is created, so no pair is missed.
		broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&pairs);
		for (int i = 0; i < BOXES; i++) {
			const AABB &b = motion.boxes[i];
			// Group 1 with mask -1, all bits set, lets every proxy pair with every other, so no
			// pair is filtered out.
			proxies.push_back(broadphase.createProxy(bt(b.position), bt(b.get_end()), BOX_SHAPE_PROXYTYPE, nullptr, 1,
					-1, &dispatcher));
		}
		broadphase.calculateOverlappingPairs(&dispatcher);
	}
	~BulletScene() {
		// The destructor's body runs before the members go away, so the removals that destroying a
		// proxy causes still reach a living pairs counter.
		for (btBroadphaseProxy *p : proxies) {
			broadphase.destroyProxy(p, &dispatcher);
		}
	}
	void step() {
		motion.step([&](int p_i, const AABB &p_box) {
			broadphase.setAabb(proxies[p_i], bt(p_box.position), bt(p_box.get_end()), &dispatcher);
		});
		broadphase.calculateOverlappingPairs(&dispatcher);
	}
};

void BM_StepNewPairs(benchmark::State &state, bool p_bvh) {
	OurScene scene(p_bvh);
	// Leaves out the pairs found while the scene was built, so the counter below shows only those
	// that the steps added.
	int64_t before = scene.pairs.added;
	for (auto _ : state) {
		scene.step();
	}
	state.counters["new_pairs_per_step"] = double(scene.pairs.added - before) / double(state.iterations());
	// The pairs alive after the last step. The library may choose different iteration counts for
	// each broad phase, so these totals can come from different points of the same motion.
	state.counters["pairs"] = double(scene.pairs.live);
}

void BM_StepNewPairsBullet(benchmark::State &state) {
	BulletScene scene;
	int64_t before = scene.pairs.added;
	for (auto _ : state) {
		scene.step();
	}
	state.counters["new_pairs_per_step"] = double(scene.pairs.added - before) / double(state.iterations());
	state.counters["pairs"] = double(scene.pairs.live);
}

// ---- culls ----

std::vector<AABB> query_boxes() {
	std::mt19937 rng(11);
	std::uniform_real_distribution<real_t> pos(0, WORLD);
	std::vector<AABB> q;
	for (int i = 0; i < 1000; i++) {
		// Cubes of 6 units. The position is the lower corner, so a query may reach past 100.
		q.push_back(AABB(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(6, 6, 6)));
	}
	return q;
}

// Segments of about 30 units in random directions.
std::vector<std::pair<Vector3, Vector3>> query_segments() {
	std::mt19937 rng(13);
	std::uniform_real_distribution<real_t> pos(0, WORLD);
	std::uniform_real_distribution<real_t> dir(-1, 1);
	std::vector<std::pair<Vector3, Vector3>> q;
	for (int i = 0; i < 1000; i++) {
		Vector3 from(pos(rng), pos(rng), pos(rng));
		Vector3 d(dir(rng), dir(rng), dir(rng));
		// The direction is brought to unit length first, so each segment is 30 units long whatever
		// was drawn.
		q.push_back({ from, from + d.normalized() * 30 });
	}
	return q;
}

// Touching counts, as in the culls.
bool meets(const AABB &p_a, const AABB &p_b) {
	for (int k = 0; k < 3; k++) {
		// Two boxes are apart if on some axis one begins after the other ends. The comparison is
		// strict, so an extent of 0 to 2 and one of 2 to 5 still meet at 2.
		if (p_a.position[k] > p_b.position[k] + p_b.size[k] || p_b.position[k] > p_a.position[k] + p_a.size[k]) {
			return false;
		}
	}
	return true;
}

// Tests every query against every box, 1,000 times 10,000, as the count to check against. It is
// slow, so the benches call it outside their timed loops.
int64_t brute_force_box_hits() {
	std::vector<AABB> boxes = start_boxes();
	int64_t hits = 0;
	for (const AABB &q : query_boxes()) {
		for (const AABB &b : boxes) {
			hits += meets(q, b) ? 1 : 0;
		}
	}
	return hits;
}

int64_t brute_force_segment_hits() {
	std::vector<AABB> boxes = start_boxes();
	int64_t hits = 0;
	for (const auto &s : query_segments()) {
		for (const AABB &b : boxes) {
			hits += b.intersects_segment(s.first, s.second) ? 1 : 0;
		}
	}
	return hits;
}

struct BulletBoxCounter : btBroadphaseAabbCallback {
	btVector3 min, max;
	int64_t hits = 0;
	bool process(const btBroadphaseProxy *p_proxy) override {
		// Bullet's tree may keep a leaf larger than the box it holds, so a reached leaf isn't yet
		// a hit.
		if (TestAabbAgainstAabb2(min, max, p_proxy->m_aabbMin, p_proxy->m_aabbMax)) {
			hits++;
		}
		return true;
	}
};

struct BulletRayCounter : btBroadphaseRayCallback {
	btVector3 from;
	int64_t hits = 0;
	bool process(const btBroadphaseProxy *p_proxy) override {
		// The order minimum, maximum matters: btRayAabb2 uses m_signs as an index into this array
		// to pick the nearer plane on each axis.
		btVector3 bounds[2] = { p_proxy->m_aabbMin, p_proxy->m_aabbMax };
		btScalar t = 0;
		// The direction has unit length, so distances along the ray are in world units and
		// m_lambda_max ends the test at the end of the segment.
		if (btRayAabb2(from, m_rayDirectionInverse, m_signs, bounds, t, 0, m_lambda_max)) {
			hits++;
		}
		return true;
	}
	// Fills the base class's fields, which both Bullet's tree walk and process() read, so it has
	// to run before every rayTest(). hits is left alone and goes on adding up over the queries.
	void aim(const btVector3 &p_from, const btVector3 &p_to) {
		from = p_from;
		btVector3 d = (p_to - p_from).normalized();
		// An axis the ray doesn't move along gets a huge value in place of a division by zero.
		m_rayDirectionInverse.setValue(d[0] == 0 ? BT_LARGE_FLOAT : 1 / d[0], d[1] == 0 ? BT_LARGE_FLOAT : 1 / d[1],
				d[2] == 0 ? BT_LARGE_FLOAT : 1 / d[2]);
		m_signs[0] = m_rayDirectionInverse[0] < 0;
		m_signs[1] = m_rayDirectionInverse[1] < 0;
		m_signs[2] = m_rayDirectionInverse[2] < 0;
		// The unit direction times the whole segment gives its length, here about 30.
		m_lambda_max = d.dot(p_to - p_from);
	}
};

// Builds each of the two scenes when first asked and keeps it until the process ends, so
// repetitions don't pay for 10,000 insertions again. Callers must not step it: the brute-force
// counts assume the starting boxes.
OurScene &cull_scene(bool p_bvh) {
	static OurScene *scenes[2] = { nullptr, nullptr };
	if (!scenes[p_bvh]) {
		scenes[p_bvh] = new OurScene(p_bvh);
	}
	return *scenes[p_bvh];
}

BulletScene &bullet_cull_scene() {
	static BulletScene *scene = new BulletScene;
	return *scene;
}

void BM_BoxCulls(benchmark::State &state, bool p_bvh) {
	OurScene &scene = cull_scene(p_bvh);
	std::vector<AABB> queries = query_boxes();
	std::vector<CollisionObjectSW *> out(BOXES);
	std::vector<int> subs(BOXES);
	int64_t hits = 0;
	for (const AABB &q : queries) {
		hits += scene.phase->cull_aabb(q, out.data(), BOXES, subs.data());
	}
	// Stops before any timing if the counts differ, so a fast but wrong cull can't report a time.
	if (hits != brute_force_box_hits()) {
		state.SkipWithError("the broad phase and the brute force disagree");
		return;
	}
	for (auto _ : state) {
		for (const AABB &q : queries) {
			benchmark::DoNotOptimize(scene.phase->cull_aabb(q, out.data(), BOXES, subs.data()));
		}
	}
	state.counters["hits"] = double(hits);
}

void BM_BoxCullsBullet(benchmark::State &state) {
	BulletScene &scene = bullet_cull_scene();
	std::vector<AABB> queries = query_boxes();
	BulletBoxCounter counter;
	// One closure serves the checked pass and the timed ones, so what is measured is what was
	// verified.
	auto run = [&]() {
		for (const AABB &q : queries) {
			counter.min = bt(q.position);
			counter.max = bt(q.get_end());
			scene.broadphase.aabbTest(counter.min, counter.max, counter);
		}
	};
	run();
	if (counter.hits != brute_force_box_hits()) {
		state.SkipWithError("Bullet and the brute force disagree");
		return;
	}
	// Saved now, because the timed passes go on adding to the counter.
	int64_t hits = counter.hits;
	for (auto _ : state) {
		run();
	}
	state.counters["hits"] = double(hits);
}

void BM_SegmentCulls(benchmark::State &state, bool p_bvh) {
	OurScene &scene = cull_scene(p_bvh);
	std::vector<std::pair<Vector3, Vector3>> queries = query_segments();
	std::vector<CollisionObjectSW *> out(BOXES);
	std::vector<int> subs(BOXES);
	int64_t hits = 0;
	for (const auto &q : queries) {
		hits += scene.phase->cull_segment(q.first, q.second, out.data(), BOXES, subs.data());
	}
	// Reported next to the cull's own count and not compared, so a difference here shows in the
	// output but doesn't stop the bench.
	int64_t expected = brute_force_segment_hits();
	for (auto _ : state) {
		for (const auto &q : queries) {
			benchmark::DoNotOptimize(scene.phase->cull_segment(q.first, q.second, out.data(), BOXES, subs.data()));
		}
	}
	state.counters["hits"] = double(hits);
	state.counters["brute_force_hits"] = double(expected);
}

void BM_SegmentCullsBullet(benchmark::State &state) {
	BulletScene &scene = bullet_cull_scene();
	std::vector<std::pair<Vector3, Vector3>> queries = query_segments();
	BulletRayCounter counter;
	auto run = [&]() {
		for (const auto &q : queries) {
			btVector3 from = bt(q.first), to = bt(q.second);
			counter.aim(from, to);
			scene.broadphase.rayTest(from, to, counter);
		}
	};
	run();
	int64_t hits = counter.hits;
	for (auto _ : state) {
		run();
	}
	state.counters["hits"] = double(hits);
}

} // namespace

// The captured flag chooses the broad phase: true for the tree, false for the octree. Each bench
// runs five times and only the aggregates, such as mean and median, are printed.
BENCHMARK_CAPTURE(BM_StepNewPairs, tree, true)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_StepNewPairs, octree, false)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StepNewPairsBullet)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_BoxCulls, tree, true)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_BoxCulls, octree, false)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BoxCullsBullet)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_SegmentCulls, tree, true)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_SegmentCulls, octree, false)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SegmentCullsBullet)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
