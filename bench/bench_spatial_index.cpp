/*
 * Seeded random boxes are put into the BVH and octree indexes and into simpler references, and the
 * same queries or moves are timed on each. The frustum and pairing benchmarks first check the
 * index's answer against the reference and skip with an error if they differ. Motion replays one
 * sequence of moves, so separate scenes can be compared by box number. The last part puts the same
 * boxes behind VisualServerScene to show what the server adds to its index. Cull scenes are built
 * once and shared between benchmarks, so a benchmark must leave them unchanged.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include <spatialindex/SpatialIndex.h>

#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"

// The scenario index's two back ends against references in the same run: frustum culls
// against testing every box, the per-frame light and geometry pairing against a plain
// uniform grid, and box queries against libspatialindex's R*-tree.

namespace {

typedef VisualServerScene::Instance Instance;
typedef VisualServerScene::SpatialPartitioningScene SceneIndex;

const int GEOMETRY = 10000;
const int LIGHTS = 500;
const uint32_t MESH_TYPE = 1 << 1;
const uint32_t LIGHT_TYPE = 1 << 5;
// Types are single bits and a mask is a set of them. 30 is 2 + 4 + 8 + 16, so 30 & MESH_TYPE (2)
// is not zero while 30 & LIGHT_TYPE (32) is: lights pair with meshes but not with each other.
const uint32_t GEOMETRY_MASK = 30;
const real_t WORLD = 100;

std::unique_ptr<SceneIndex> make_index(bool p_bvh) {
	if (p_bvh) {
		return std::unique_ptr<SceneIndex>(new VisualServerScene::SpatialPartitioningScene_BVH);
	}
	return std::unique_ptr<SceneIndex>(new VisualServerScene::SpatialPartitioningScene_Octree);
}

std::vector<AABB> geometry_boxes() {
	// The fixed seed makes each call return the same boxes in the same order, so a box number
	// means the same box in every scene. The order in which the constructor arguments draw numbers
	// is up to the compiler, so another compiler may give other boxes.
	std::mt19937 rng(7);
	std::uniform_real_distribution<real_t> pos(0, WORLD);
	std::uniform_real_distribution<real_t> size(0.5, 3);
	std::vector<AABB> boxes;
	for (int i = 0; i < GEOMETRY; i++) {
		boxes.push_back(AABB(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(size(rng), size(rng), size(rng))));
	}
	return boxes;
}

// A camera at p_eye looking along + axis p_axis, seeing a square cone of half-angle
// tangent p_tan.
Vector<Plane> camera_planes(const Vector3 &p_eye, int p_axis, real_t p_tan, real_t p_near, real_t p_far) {
	// Normals point out of the view, so a point over any plane is outside. With the eye at z =
	// -20, near 0.1 and far 130, the first two planes keep z between -19.9 and 110.
	Vector3 forward, u, v;
	forward[p_axis] = 1;
	u[(p_axis + 1) % 3] = 1;
	v[(p_axis + 2) % 3] = 1;
	Vector<Plane> planes;
	planes.push_back(Plane(-forward, -(p_eye[p_axis] + p_near)));
	planes.push_back(Plane(forward, p_eye[p_axis] + p_far));
	// Cosine and sine of the half-angle, from its tangent: 0.21 gives about 0.979 and 0.206. They
	// make the side normals unit length and perpendicular to the edges of the view.
	real_t c = 1 / std::sqrt(1 + p_tan * p_tan);
	real_t s = p_tan * c;
	Vector3 sides[4] = { -u * c - forward * s, u * c - forward * s, v * c - forward * s, -v * c - forward * s };
	for (const Vector3 &n : sides) {
		// The side planes all pass through the eye, so the distance is the normal's dot product
		// with it.
		planes.push_back(Plane(n, n.dot(p_eye)));
	}
	return planes;
}

// Each box against each plane, by the corner furthest inside it.
int brute_force_convex(const std::vector<AABB> &p_boxes, const Vector<Plane> &p_planes) {
	int count = 0;
	for (const AABB &b : p_boxes) {
		bool outside = false;
		for (int p = 0; p < p_planes.size() && !outside; p++) {
			const Plane &pl = p_planes[p];
			// The corner lying least far along the normal. If even this one is over the plane, the
			// whole box is. For normal (0, 0, 1) at distance 110, a box from z = 109 to 111 is
			// tested at 109 and stays in. A box beyond the view but not wholly over any single
			// plane still counts as seen, and the index has to follow the same rule for the counts
			// to match.
			Vector3 corner;
			for (int k = 0; k < 3; k++) {
				corner[k] = pl.normal[k] > 0 ? b.position[k] : b.position[k] + b.size[k];
			}
			outside = pl.is_point_over(corner);
		}
		count += outside ? 0 : 1;
	}
	return count;
}

// instances is declared before index, so the index is destroyed before the instances it points to.
// out has room for all the boxes, so a cull that sees everything is not cut short.
struct CullScene {
	std::vector<AABB> boxes = geometry_boxes();
	std::vector<std::unique_ptr<Instance>> instances;
	std::unique_ptr<SceneIndex> index;
	std::vector<Instance *> out = std::vector<Instance *>(GEOMETRY);

	explicit CullScene(bool p_bvh) :
			index(make_index(p_bvh)) {
		for (const AABB &b : boxes) {
			instances.emplace_back(new Instance);
			// Entered as not pairable and with an empty mask, since these scenes only answer
			// queries.
			index->create(instances.back().get(), b, 0, false, MESH_TYPE, 0);
		}
		index->update();
	}
};

// Built on first use and kept for the rest of the process, so the cost of building stays out of
// the timed loops. The flag is the array index: 0 for the octree, 1 for the BVH.
CullScene &cull_scene(bool p_bvh) {
	static CullScene *scenes[2] = { nullptr, nullptr };
	if (!scenes[p_bvh]) {
		scenes[p_bvh] = new CullScene(p_bvh);
	}
	return *scenes[p_bvh];
}

// Arg 0: the view sees about a tenth of the boxes, looking along z; 1: all of them; 2: a
// tenth, looking along x. The tree splits its leaves across their shortest axis first,
// so its leaves are slabs across one axis and the view direction matters.
Vector<Plane> view(int p_which) {
	if (p_which == 0) {
		// The half-width of the view grows from 20 * 0.21 = 4.2 at z = 0 to 120 * 0.21 = 25.2 at z
		// = 100, which takes in about a tenth of the volume.
		return camera_planes(Vector3(50, 50, -20), 2, 0.21f, 0.1f, 130);
	}
	if (p_which == 2) {
		return camera_planes(Vector3(-20, 50, 50), 0, 0.21f, 0.1f, 130);
	}
	// At z = 0 the half-width is already 60 * 1.2 = 72 around 50, wider than the world, and the
	// far plane lies at z = 340.
	return camera_planes(Vector3(50, 50, -60), 2, 1.2f, 0.1f, 400);
}

void BM_FrustumCull(benchmark::State &state, bool p_bvh) {
	CullScene &scene = cull_scene(p_bvh);
	Vector<Plane> planes = view(int(state.range(0)));
	// Checked once before timing, so a fast but wrong index is reported as an error and not as a
	// good time.
	int expected = brute_force_convex(scene.boxes, planes);
	int n = scene.index->cull_convex(planes, scene.out.data(), GEOMETRY, 0xFFFFFFFF);
	if (n != expected) {
		state.SkipWithError("the index and the brute force disagree");
		return;
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(scene.index->cull_convex(planes, scene.out.data(), GEOMETRY, 0xFFFFFFFF));
	}
	state.counters["seen"] = double(expected);
}

void BM_FrustumCullBruteForce(benchmark::State &state) {
	// Only the boxes are used here; they are the same in both scenes.
	CullScene &scene = cull_scene(true);
	Vector<Plane> planes = view(int(state.range(0)));
	for (auto _ : state) {
		benchmark::DoNotOptimize(brute_force_convex(scene.boxes, planes));
	}
}

BENCHMARK_CAPTURE(BM_FrustumCull, bvh, true)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(BM_FrustumCull, octree, false)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FrustumCullBruteForce)->Arg(0)->Arg(1)->Arg(2);

// ---- per-frame pairing ----

bool meets(const AABB &p_a, const AABB &p_b) {
	// Boxes overlap when they do so on all three axes. Touching counts, as the comparison is
	// strict: 0 to 2 and 2 to 5 meet. pairs_agree relies on the index treating touching boxes the
	// same way.
	for (int k = 0; k < 3; k++) {
		if (p_a.position[k] > p_b.position[k] + p_b.size[k] || p_b.position[k] > p_a.position[k] + p_a.size[k]) {
			return false;
		}
	}
	return true;
}

// Geometry boxes in cells of a fixed grid; each frame's moves update the cells, and every
// light collects the geometry of the cells it covers.
struct UniformGrid {
	static constexpr real_t CELL = 8;
	static constexpr int SIDE = 16; // covers -14 .. 114 on every axis
	static constexpr real_t ORIGIN = -14;
	std::vector<std::vector<int>> cells = std::vector<std::vector<int>>(SIDE * SIDE * SIDE);
	// For each id, the last query that looked at it. It must hold an entry for each id before the
	// first query; GridScene's constructor sees to that.
	std::vector<uint32_t> stamp;
	uint32_t pass = 0;

	// Coordinates beyond the grid fall into its edge cells: 0 gives cell 1, while 120 gives 16 and
	// is clamped to 15. Inserting and querying clamp alike, so boxes that drift outside are still
	// found.
	static int cell(real_t p_v) {
		int c = int(std::floor((p_v - ORIGIN) / CELL));
		return std::min(std::max(c, 0), SIDE - 1);
	}
	template <class F>
	static void for_cells(const AABB &p_box, F p_f) {
		// The last cell is included. A box from 0 to 8 on each axis covers cells 1 and 2 there, so
		// 8 cells in all. Cell (1, 2, 3) is stored at (1 * 16 + 2) * 16 + 3 = 291.
		Vector3 end = p_box.get_end();
		for (int x = cell(p_box.position.x); x <= cell(end.x); x++) {
			for (int y = cell(p_box.position.y); y <= cell(end.y); y++) {
				for (int z = cell(p_box.position.z); z <= cell(end.z); z++) {
					p_f((x * SIDE + y) * SIDE + z);
				}
			}
		}
	}
	void insert(int p_id, const AABB &p_box) {
		for_cells(p_box, [&](int p_c) { cells[p_c].push_back(p_id); });
	}
	// p_box must be the box the id was inserted with, because its cells are worked out again from
	// it and the id has to be present in each. The last entry fills the gap, which saves shifting
	// the rest but does not keep the order in a cell.
	void remove(int p_id, const AABB &p_box) {
		for_cells(p_box, [&](int p_c) {
			std::vector<int> &c = cells[p_c];
			auto it = std::find(c.begin(), c.end(), p_id);
			*it = c.back();
			c.pop_back();
		});
	}
	template <class F>
	void query(const std::vector<AABB> &p_boxes, const AABB &p_box, F p_hit) {
		// A new number makes all older stamps stale at once, so nothing has to be cleared between
		// queries. Stamps start at 0 and the first query uses 1.
		pass++;
		for_cells(p_box, [&](int p_c) {
			for (int id : cells[p_c]) {
				// A box lying in several cells is met several times. It is stamped before the
				// test, so each id is tested and reported at most once per query.
				if (stamp[id] != pass) {
					stamp[id] = pass;
					if (meets(p_boxes[id], p_box)) {
						p_hit(id);
					}
				}
			}
		});
	}
};

// Follows the index's pairs through its callbacks, which receive this object as p_self. live goes
// up and down with them and so holds the number of current pairs.
struct PairCount {
	int64_t live = 0;
	// Left null in the timed runs, so that they pay for the counter alone and not for a set.
	std::set<std::pair<Instance *, Instance *>> *pairs = nullptr;

	static void *on_pair(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int) {
		PairCount *self = static_cast<PairCount *>(p_self);
		self->live++;
		if (self->pairs) {
			// Ordering the two pointers gives a pair the same key whichever instance the index
			// names first; on_unpair must build its key the same way.
			self->pairs->insert(std::minmax(p_a, p_b));
		}
		return nullptr;
	}
	static void on_unpair(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int, void *) {
		PairCount *self = static_cast<PairCount *>(p_self);
		self->live--;
		if (self->pairs) {
			self->pairs->erase(std::minmax(p_a, p_b));
		}
	}
};

// One frame's moves, the same for the index and the grid.
struct Motion {
	std::vector<AABB> geometry = geometry_boxes();
	std::vector<AABB> lights;
	// Two Motion objects draw the same numbers and so make the same moves, as long as both are
	// stepped equally often. pairs_agree depends on this.
	std::mt19937 rng{ 3 };
	int frame = 0;

	Motion() {
		std::uniform_real_distribution<real_t> pos(0, WORLD);
		for (int i = 0; i < LIGHTS; i++) {
			lights.push_back(AABB(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(8, 8, 8)));
		}
	}
	Vector3 jitter() {
		std::uniform_real_distribution<real_t> d(-1, 1);
		return Vector3(d(rng), d(rng), d(rng));
	}
	// Calls p_light(i, box) for every light and p_geometry(i, old, box) for a tenth of the
	// geometry.
	template <class L, class G>
	void step(L p_light, G p_geometry) {
		for (int i = 0; i < LIGHTS; i++) {
			lights[i].position += jitter();
			p_light(i, lights[i]);
		}
		// A different tenth moves each frame: frame 0 moves boxes 0 to 999 and frame 13 moves 3000
		// to 3999. After ten frames each box has moved once.
		int first = (frame % 10) * (GEOMETRY / 10);
		for (int i = first; i < first + GEOMETRY / 10; i++) {
			// Copied before the move because UniformGrid::remove needs the box as it was inserted.
			AABB old = geometry[i];
			geometry[i].position += jitter();
			p_geometry(i, old, geometry[i]);
		}
		frame++;
	}
};

struct PairingScene {
	Motion motion;
	std::vector<std::unique_ptr<Instance>> geometry_instances;
	std::vector<std::unique_ptr<Instance>> light_instances;
	std::vector<uint32_t> geometry_handles;
	std::vector<uint32_t> light_handles;
	std::unique_ptr<SceneIndex> index;
	PairCount count;

	explicit PairingScene(bool p_bvh, std::set<std::pair<Instance *, Instance *>> *p_pairs = nullptr, bool p_zero_margins = true) :
			index(make_index(p_bvh)) {
		// The callbacks are set before anything is created, so pairs formed by the first update
		// are counted too.
		count.pairs = p_pairs;
		index->set_pair_callback(PairCount::on_pair, &count);
		index->set_unpair_callback(PairCount::on_unpair, &count);
		// With margins the index may report pairs whose boxes do not quite meet; at 0 its pairs
		// can be compared with the grid's exact ones.
		if (p_zero_margins) {
			index->set_node_margin(0);
			index->set_pairing_margin(0);
		}
		for (const AABB &b : motion.geometry) {
			geometry_instances.emplace_back(new Instance);
			// Handles are stored in the order of Motion's boxes, so frame() can use a box number
			// as the position of its handle.
			geometry_handles.push_back(index->create(geometry_instances.back().get(), b, 0, false, MESH_TYPE, 0));
		}
		for (const AABB &b : motion.lights) {
			light_instances.emplace_back(new Instance);
			// Lights are the pairable side, and their mask selects geometry.
			light_handles.push_back(index->create(light_instances.back().get(), b, 0, true, LIGHT_TYPE, GEOMETRY_MASK));
		}
		index->update();
	}
	void frame() {
		motion.step([&](int p_i, const AABB &p_box) { index->move(light_handles[p_i], p_box); },
				[&](int p_i, const AABB &, const AABB &p_box) { index->move(geometry_handles[p_i], p_box); });
		// One update after all the moves of the frame brings the pairs up to date.
		index->update();
	}
};

struct GridScene {
	Motion motion;
	UniformGrid grid;
	std::vector<std::pair<int, int>> pairs;

	GridScene() {
		grid.stamp.assign(GEOMETRY, 0);
		for (int i = 0; i < GEOMETRY; i++) {
			grid.insert(i, motion.geometry[i]);
		}
	}
	void frame() {
		// Lights are not stored in the grid, so their callback has nothing to do; step() has still
		// moved them in motion.lights, which is read below.
		motion.step([](int, const AABB &) {},
				[&](int p_i, const AABB &p_old, const AABB &p_box) {
					grid.remove(p_i, p_old);
					grid.insert(p_i, p_box);
				});
		// The list is made anew each frame, where the index only reports pairs that begin or end.
		pairs.clear();
		for (int l = 0; l < LIGHTS; l++) {
			grid.query(motion.geometry, motion.lights[l], [&](int p_g) { pairs.push_back({ l, p_g }); });
		}
	}
};

// The index's pairs after a few frames are the grid's, margins 0 on both.
bool pairs_agree(bool p_bvh) {
	// Declared before the scene that keeps a pointer to it, so the set is destroyed after the
	// scene.
	std::set<std::pair<Instance *, Instance *>> pairs;
	PairingScene scene(p_bvh, &pairs);
	GridScene grid;
	for (int f = 0; f < 3; f++) {
		scene.frame();
		grid.frame();
	}
	std::set<std::pair<Instance *, Instance *>> expected;
	for (const auto &p : grid.pairs) {
		// The grid knows boxes by number. Both scenes made the same moves, so the numbers lead to
		// the matching instances, keyed in the same order as in on_pair.
		expected.insert(std::minmax(scene.light_instances[p.first].get(), scene.geometry_instances[p.second].get()));
	}
	return expected == pairs;
}

void BM_PairingFrame(benchmark::State &state, bool p_bvh) {
	if (!pairs_agree(p_bvh)) {
		state.SkipWithError("the index and the grid found different pairs");
		return;
	}
	// A fresh scene without a set is timed; the check above used a scene of its own.
	PairingScene scene(p_bvh);
	for (auto _ : state) {
		scene.frame();
	}
	state.counters["pairs"] = double(scene.count.live);
}

void BM_PairingFrameUniformGrid(benchmark::State &state) {
	GridScene grid;
	for (auto _ : state) {
		grid.frame();
	}
	state.counters["pairs"] = double(grid.pairs.size());
}

BENCHMARK_CAPTURE(BM_PairingFrame, bvh, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PairingFrame, octree, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairingFrameUniformGrid)->Unit(benchmark::kMillisecond);

// ---- box queries against the R*-tree ----

std::vector<AABB> query_boxes() {
	// A seed of its own keeps the queries from repeating the positions of the geometry boxes, and
	// all three query benchmarks get the same 1,000 cubes.
	std::mt19937 rng(11);
	std::uniform_real_distribution<real_t> pos(0, WORLD);
	std::vector<AABB> q;
	for (int i = 0; i < 1000; i++) {
		q.push_back(AABB(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(6, 6, 6)));
	}
	return q;
}

void BM_BoxQueries(benchmark::State &state, bool p_bvh) {
	CullScene &scene = cull_scene(p_bvh);
	std::vector<AABB> queries = query_boxes();
	int64_t hits = 0;
	for (auto _ : state) {
		for (const AABB &q : queries) {
			hits += scene.index->cull_aabb(q, scene.out.data(), GEOMETRY, nullptr, 0xFFFFFFFF);
		}
	}
	benchmark::DoNotOptimize(hits);
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
}

// Counts matches only. A range query reports them one at a time through the first visitData, so
// the overload taking a list can stay empty.
struct CountVisitor : public SpatialIndex::IVisitor {
	int64_t hits = 0;
	void visitNode(const SpatialIndex::INode &) override {}
	void visitData(const SpatialIndex::IData &) override { hits++; }
	void visitData(std::vector<const SpatialIndex::IData *> &) override {}
};

void BM_BoxQueriesRStarTree(benchmark::State &state) {
	// Declared before the tree, which works on this storage, so that it is destroyed after it.
	std::unique_ptr<SpatialIndex::IStorageManager> storage(SpatialIndex::StorageManager::createNewMemoryStorageManager());
	SpatialIndex::id_type index_id;
	std::unique_ptr<SpatialIndex::ISpatialIndex> rtree(
			SpatialIndex::RTree::createNewRTree(*storage, 0.7, 64, 64, 3, SpatialIndex::RTree::RV_RSTAR, index_id));
	std::vector<AABB> boxes = geometry_boxes();
	for (size_t i = 0; i < boxes.size(); i++) {
		double lo[3] = { boxes[i].position.x, boxes[i].position.y, boxes[i].position.z };
		Vector3 end = boxes[i].get_end();
		double hi[3] = { end.x, end.y, end.z };
		// Stored without a payload, under the box's number, since the queries only count matches.
		rtree->insertData(0, nullptr, SpatialIndex::Region(lo, hi, 3), SpatialIndex::id_type(i));
	}
	std::vector<AABB> queries = query_boxes();
	CountVisitor visitor;
	for (auto _ : state) {
		for (const AABB &q : queries) {
			double lo[3] = { q.position.x, q.position.y, q.position.z };
			Vector3 end = q.get_end();
			double hi[3] = { end.x, end.y, end.z };
			rtree->intersectsWithQuery(SpatialIndex::Region(lo, hi, 3), visitor);
		}
	}
	benchmark::DoNotOptimize(visitor.hits);
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
}

BENCHMARK_CAPTURE(BM_BoxQueries, bvh, true);
BENCHMARK_CAPTURE(BM_BoxQueries, octree, false);
BENCHMARK(BM_BoxQueriesRStarTree);

// ---- the scene server's path over the same boxes ----

// Bases with the kinds and boxes of the cases: the dummy storage has a kind only for its
// meshes and boxes for none.
struct BenchStorage : public RasterizerStorageDummy {
	RID_Owner<RID_Data> owner;
	// Owns the records behind the RIDs. They are allocated one by one, so their addresses hold
	// while the vector grows.
	std::vector<std::unique_ptr<RID_Data>> records;
	std::vector<VS::InstanceKind> kinds;
	std::vector<AABB> boxes;
	// By record: ids are all 0 until the process-wide counter starts.
	std::unordered_map<const RID_Data *, int> index_of;

	RID make(VS::InstanceKind p_kind, const AABB &p_box) {
		records.emplace_back(new RID_Data);
		RID rid = owner.make_rid(records.back().get());
		// The position is taken before the two lists below grow. Both must be extended together,
		// as one number indexes both.
		index_of[rid.get_data()] = int(kinds.size());
		kinds.push_back(p_kind);
		boxes.push_back(p_box);
		return rid;
	}
	int index(RID p_rid) const {
		auto it = index_of.find(p_rid.get_data());
		return it == index_of.end() ? -1 : it->second;
	}
	VS::InstanceKind get_base_type(RID p_rid) const override {
		int i = index(p_rid);
		// A RID that make() did not hand out has no kind. The box lookups below make no such check
		// and need a RID from make().
		return i < 0 ? VS::INSTANCE_NONE : kinds[i];
	}
	AABB mesh_get_aabb(RID p_mesh, RID) const override { return boxes[index(p_mesh)]; }
	AABB light_get_aabb(RID p_light) const override { return boxes[index(p_light)]; }
	// Without surfaces or blend shapes the mesh instances carry no per-surface data.
	int mesh_get_surface_count(RID) const override { return 0; }
	int mesh_get_blend_shape_count(RID) const override { return 0; }
};

// Reaches a scenario's own index, the reference of the server's culls.
struct BenchScene : public VisualServerScene {
	// The scenario must belong to this scene, and the index stays the scenario's property.
	SpatialPartitioningScene *index_of(RID p_scenario) { return scenario_owner.getornull(p_scenario)->spatial_index; }
};

struct ServerScene {
	BenchStorage storage;
	RasterizerSceneDummy render;
	BenchScene *scene = nullptr;
	RID scenario;
	std::vector<RID> geometry;
	std::vector<RID> lights;

	ServerScene() {
		// The scene reaches its storage and renderer through these globals, so they are set before
		// it is created. They are process-wide: the last ServerScene built supplies them.
		VSG::storage = &storage;
		VSG::scene_render = &render;
		scene = new_object<BenchScene>();
		scenario = scene->scenario_create();
	}
	// One instance per box, placed by its transform over a base box at the origin.
	RID add(VS::InstanceKind p_kind, const AABB &p_box, ObjectID p_id) {
		RID base = storage.make(p_kind, AABB(Vector3(), p_box.size));
		RID instance = scene->instance_create();
		scene->instance_set_base(instance, base);
		scene->instance_set_scenario(instance, scenario);
		scene->instance_set_transform(instance, Transform(Basis(), p_box.position));
		scene->instance_attach_object_instance_id(instance, p_id);
		return instance;
	}
};

ServerScene &cull_server() {
	static ServerScene *server = nullptr;
	if (!server) {
		server = new ServerScene;
		std::vector<AABB> boxes = geometry_boxes();
		for (int i = 0; i < GEOMETRY; i++) {
			server->geometry.push_back(server->add(VS::INSTANCE_MESH, boxes[i], ObjectID(i + 1)));
		}
		// Puts the instances into the index now. BM_ServerFrustumCullItsIndex needs this, since it
		// asks the index directly and never runs the server's dirty pass.
		server->scene->update_dirty_instances();
	}
	return *server;
}

// Arg as for BM_FrustumCull; both stop at the server's 1024 results.
void BM_ServerFrustumCull(benchmark::State &state) {
	ServerScene &server = cull_server();
	Vector<Plane> planes = view(int(state.range(0)));
	int64_t found = 0;
	for (auto _ : state) {
		found += server.scene->instances_cull_convex(planes, server.scenario).size();
	}
	benchmark::DoNotOptimize(found);
}

void BM_ServerFrustumCullItsIndex(benchmark::State &state) {
	ServerScene &server = cull_server();
	Vector<Plane> planes = view(int(state.range(0)));
	SceneIndex *index = server.scene->index_of(server.scenario);
	// As long as the server's own result limit, so that both benchmarks stop at the same count
	// when the view holds more.
	Instance *out[1024];
	int64_t found = 0;
	for (auto _ : state) {
		found += index->cull_convex(planes, out, 1024, 0xFFFFFFFF);
	}
	benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_ServerFrustumCullItsIndex)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_ServerFrustumCull)->Arg(0)->Arg(1)->Arg(2);

// Lights and a tenth of the geometry moved through instance_set_transform, then a cull,
// which runs the dirty pass first; against the index alone with the server's margins.
void BM_ServerPairingFrame(benchmark::State &state) {
	// A server of its own, because the moves would otherwise change the shared one used for the
	// culls.
	ServerScene server;
	Motion motion;
	for (int i = 0; i < GEOMETRY; i++) {
		server.geometry.push_back(server.add(VS::INSTANCE_MESH, motion.geometry[i], ObjectID(i + 1)));
	}
	for (int i = 0; i < LIGHTS; i++) {
		server.lights.push_back(server.add(VS::INSTANCE_LIGHT, motion.lights[i], 0));
	}
	server.scene->update_dirty_instances();
	// A small box in a corner of the world, so the cull finds little and the time goes mostly to
	// the dirty pass it sets off.
	AABB probe(Vector3(0, 0, 0), Vector3(1, 1, 1));
	for (auto _ : state) {
		motion.step([&](int p_i, const AABB &p_box) { server.scene->instance_set_transform(server.lights[p_i], Transform(Basis(), p_box.position)); },
				[&](int p_i, const AABB &, const AABB &p_box) {
					server.scene->instance_set_transform(server.geometry[p_i], Transform(Basis(), p_box.position));
				});
		benchmark::DoNotOptimize(server.scene->instances_cull_aabb(probe, server.scenario).size());
	}
	// The instances are freed while the storage that holds their bases still exists.
	for (RID r : server.geometry) {
		server.scene->free(r);
	}
	for (RID r : server.lights) {
		server.scene->free(r);
	}
}
BENCHMARK(BM_ServerPairingFrame)->Unit(benchmark::kMillisecond);

void BM_PairingFrameServerMargins(benchmark::State &state) {
	// The last argument leaves the margins as the index sets them itself; without a set of pairs
	// only the counter runs.
	PairingScene scene(true, nullptr, false);
	AABB probe(Vector3(0, 0, 0), Vector3(1, 1, 1));
	std::vector<Instance *> out(1024);
	for (auto _ : state) {
		scene.frame();
		// The same probe and limit as the server's frame, so that both sides do one small query
		// after the moves.
		benchmark::DoNotOptimize(scene.index->cull_aabb(probe, out.data(), 1024, nullptr, 0xFFFFFFFF));
	}
}
BENCHMARK(BM_PairingFrameServerMargins)->Unit(benchmark::kMillisecond);

} // namespace
