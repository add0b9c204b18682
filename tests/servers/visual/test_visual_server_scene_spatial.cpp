/*
 * Puts the octree and the bounding volume tree behind the same calls and checks the pairs they
 * report and the instances their culls find. The typed fixture runs its tests once per back end,
 * with a Recorder attached before items are created, so callbacks become a log and a table of live
 * pairs. Tests create, move and erase items, call update where pair changes may be pending, then
 * read the recorder. Reference answers come from a brute-force model under random operations and
 * from an R*-tree; the remaining tests cover what is peculiar to one back end.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spatialindex/SpatialIndex.h>

#include "servers/visual/visual_server_scene.h"
#include "tests/core/math/bvh_validator.h"
#include "tests/test_utils.h"

typedef VisualServerScene::Instance Instance;
typedef VisualServerScene::SpatialPartitioningScene SceneIndex;
typedef PairedBVH<Instance, BVHBoxConfig> SceneTree;

// Reaches the trees inside the back ends.
struct SpatialIndexInspector {
	static SceneTree &tree(VisualServerScene::SpatialPartitioningScene_BVH &p_index) { return p_index.bvh; }
	static int split_threshold(VisualServerScene::SpatialPartitioningScene_Octree &p_index) {
		return p_index.octree.get_split_threshold();
	}
};

namespace {

// Keeps the pairs a back end reports, checking that every unpair ends a reported pair
// with the pointer its pair returned.
struct Recorder {
	std::vector<std::string> events;
	// Keyed by the address-ordered pair, so (a, b) and (b, a) are one entry. The value is the
	// pointer on_pair handed out for it.
	std::map<std::pair<Instance *, Instance *>, void *> live;
	// The callbacks fail no test themselves; a test has to look at this list.
	std::vector<std::string> faults;
	// Starts at 1, so the first pair's pointer is not null and can be told from a missing one.
	intptr_t next = 1;

	static std::pair<Instance *, Instance *> key(Instance *p_a, Instance *p_b) {
		return p_a < p_b ? std::make_pair(p_a, p_b) : std::make_pair(p_b, p_a);
	}

	// The returned pointer is just a counter value and must not be dereferenced. A second pairing
	// of the same two instances is noted as a fault and insert keeps the first pointer, so an
	// unpair carrying the newer one is a fault as well.
	static void *on_pair(void *p_self, uint32_t p_id_a, Instance *p_a, int, uint32_t p_id_b, Instance *p_b, int) {
		Recorder *self = static_cast<Recorder *>(p_self);
		void *data = reinterpret_cast<void *>(self->next++);
		self->events.push_back("pair " + std::to_string(p_id_a) + " " + std::to_string(p_id_b));
		if (!self->live.insert({ key(p_a, p_b), data }).second) {
			self->faults.push_back("paired twice");
		}
		return data;
	}

	// The event is logged before the check, so a wrong unpair still shows in events. On a fault
	// the live entry, if there is one, stays.
	static void on_unpair(void *p_self, uint32_t p_id_a, Instance *p_a, int, uint32_t p_id_b, Instance *p_b, int, void *p_data) {
		Recorder *self = static_cast<Recorder *>(p_self);
		self->events.push_back("unpair " + std::to_string(p_id_a) + " " + std::to_string(p_id_b) + " " +
				std::to_string(reinterpret_cast<intptr_t>(p_data)));
		auto it = self->live.find(key(p_a, p_b));
		if (it == self->live.end() || it->second != p_data) {
			self->faults.push_back("unpair without its pair");
			return;
		}
		self->live.erase(it);
	}

	// Both callbacks get the address of this recorder, so it must not move or be copied in place
	// of the attached one while the index can still call back.
	void attach(SceneIndex &p_index) {
		p_index.set_pair_callback(on_pair, this);
		p_index.set_unpair_callback(on_unpair, this);
	}
};

struct OctreeBackEnd {
	typedef VisualServerScene::SpatialPartitioningScene_Octree Type;
	static constexpr bool IS_BVH = false;
};
struct BVHBackEnd {
	typedef VisualServerScene::SpatialPartitioningScene_BVH Type;
	static constexpr bool IS_BVH = true;
};

// Test bodies reach these members through this->, because the base class depends on the template
// parameter.
template <class B>
class SpatialIndexBackEnds : public ::testing::Test {
protected:
	// Members are destroyed in reverse order, so the index goes last, after the recorder and the
	// instances it was given. Its destructor therefore must not call back, which
	// DestroyingTheIndexCallsNoCallback checks.
	std::unique_ptr<typename B::Type> index{ new typename B::Type };
	Recorder recorder;
	std::vector<std::unique_ptr<Instance>> instances;

	void SetUp() override { recorder.attach(*index); }

	// Each instance has its own allocation, so the returned pointer survives growth of the vector.
	// Visibility is set here because the tree looks at it when the item is created.
	Instance *make(bool p_visible = true) {
		instances.emplace_back(new Instance);
		instances.back()->visible = p_visible;
		return instances.back().get();
	}

	// Returns a set, which hides duplicates, and holds at most 256 results. Tests that care about
	// duplicates or larger results call the index directly.
	std::set<Instance *> cull(const AABB &p_box, uint32_t p_mask = 0xFFFFFFFF) {
		Instance *out[256];
		int n = index->cull_aabb(p_box, out, 256, nullptr, p_mask);
		return std::set<Instance *>(out, out + n);
	}
};

typedef ::testing::Types<OctreeBackEnd, BVHBackEnd> BackEnds;
TYPED_TEST_SUITE(SpatialIndexBackEnds, BackEnds);

const uint32_t LIGHT_TYPE = 1 << 5;
const uint32_t MESH_TYPE = 1 << 1;
// 30 is binary 11110, bits 1 to 4. It contains MESH_TYPE (2) but not LIGHT_TYPE (32), so a light
// with this mask pairs with meshes and not with other lights.
const uint32_t GEOMETRY_MASK = 30;

TYPED_TEST(SpatialIndexBackEnds, LightAndMeshPairUnpairAndEraseWithTheirIds) {
	Instance *light = this->make();
	Instance *mesh = this->make();
	uint32_t hl = this->index->create(light, AABB(Vector3(0, 0, 0), Vector3(4, 4, 4)), 0, true, LIGHT_TYPE, GEOMETRY_MASK);
	uint32_t hm = this->index->create(mesh, AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)), 0, false, MESH_TYPE, 0);
	EXPECT_EQ(hl, 1u);
	EXPECT_EQ(hm, 2u);
	// The tree names its items by id (handle - 1), the octree by handle.
	std::string pair = TypeParam::IS_BVH ? "pair 0 1" : "pair 1 2";
	// No update has run yet: the light spans 0 to 4 and the mesh 1 to 2, and creating the second
	// item reports the pair at once.
	ASSERT_EQ(this->recorder.events.size(), 1u);
	if (TypeParam::IS_BVH) {
		EXPECT_EQ(this->recorder.events[0], pair);
	} else {
		EXPECT_TRUE(this->recorder.events[0] == "pair 1 2" || this->recorder.events[0] == "pair 2 1");
	}

	this->index->move(hm, AABB(Vector3(50, 50, 50), Vector3(1, 1, 1)));
	this->index->update();
	ASSERT_EQ(this->recorder.events.size(), 2u);
	EXPECT_NE(this->recorder.events[1].find("unpair"), std::string::npos);
	EXPECT_NE(this->recorder.events[1].find(" 1"), std::string::npos); // the pointer the pair returned

	this->index->move(hm, AABB(Vector3(2, 2, 2), Vector3(1, 1, 1)));
	this->index->update();
	EXPECT_EQ(this->recorder.live.size(), 1u);
	// Erasing must end the item's pairs immediately, since live is read without another update.
	this->index->erase(hl);
	EXPECT_TRUE(this->recorder.live.empty());
	EXPECT_TRUE(this->recorder.faults.empty());
	EXPECT_EQ(this->cull(AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200))), std::set<Instance *>{ mesh });
}

TYPED_TEST(SpatialIndexBackEnds, MaskZeroFindsNothingAndPlanesWithoutCornersCullNothing) {
	Instance *mesh = this->make();
	this->index->create(mesh, AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), 0, false, MESH_TYPE, 0);
	Instance *out[4];
	AABB all(Vector3(-10, -10, -10), Vector3(20, 20, 20));
	EXPECT_EQ(this->index->cull_aabb(all, out, 4, nullptr, 0), 0);
	EXPECT_EQ(this->index->cull_segment(Vector3(-5, 0.5, 0.5), Vector3(5, 0.5, 0.5), out, 4, nullptr, 0), 0);
	// The same two queries with a matching mask find the mesh, so the zeros above come from the
	// mask and not from the geometry.
	EXPECT_EQ(this->index->cull_aabb(all, out, 4, nullptr, MESH_TYPE), 1);
	EXPECT_EQ(this->index->cull_segment(Vector3(-5, 0.5, 0.5), Vector3(5, 0.5, 0.5), out, 4, nullptr, MESH_TYPE), 1);

	Vector<Plane> none;
	EXPECT_EQ(this->index->cull_convex(none, out, 4), 0);
	Vector<Plane> slab; // two parallel planes: no corner at all
	// The planes bound x to the range -1 to 3. The mesh at 0 to 1 lies between them, so the zero
	// result is due to the missing corners, not to its place.
	slab.push_back(Plane(Vector3(1, 0, 0), 3));
	slab.push_back(Plane(Vector3(-1, 0, 0), 1));
	EXPECT_EQ(this->index->cull_convex(slab, out, 4), 0);
	Vector<Plane> cube;
	for (int k = 0; k < 3; k++) {
		Vector3 n;
		n[k] = 1;
		// The six planes at distance 2 enclose -2 to 2 on each axis, a volume with eight corners
		// that holds the mesh.
		cube.push_back(Plane(n, 2));
		cube.push_back(Plane(-n, 2));
	}
	EXPECT_EQ(this->index->cull_convex(cube, out, 4, MESH_TYPE), 1);
	EXPECT_EQ(this->index->cull_convex(cube, out, 4, 0), 0);
}

TYPED_TEST(SpatialIndexBackEnds, DestroyingTheIndexCallsNoCallback) {
	for (int i = 0; i < 3; i++) {
		// Adding LIGHT_TYPE to the mask lets the three coinciding lights pair with one another, so
		// there are live pairs when the index is destroyed.
		this->index->create(this->make(), AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), 0, true, LIGHT_TYPE, GEOMETRY_MASK | LIGHT_TYPE);
	}
	size_t before = this->recorder.events.size();
	EXPECT_GT(before, 0u);
	this->index.reset();
	EXPECT_EQ(this->recorder.events.size(), before);
}

TYPED_TEST(SpatialIndexBackEnds, PairingMarginDecidesNearMissesOnlyInTheTree) {
	struct Case {
		// A margin of -1 is ignored and leaves the default of 0.1, so a gap of 0.05 pairs. With
		// margin 0.1 a gap of 0.15 does not, which shows that the margin is not counted once for
		// each box: that would bridge 0.2.
		real_t margin;
		real_t gap;
		bool bvh_pairs;
	} cases[] = { { -1, 0.05f, true }, { 0.1f, 0.15f, false }, { 0, 0.05f, false }, { 0, 0, true }, { 0.5f, 0.4f, true } };
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.margin) + " " + std::to_string(c.gap));
		std::unique_ptr<typename TypeParam::Type> index(new typename TypeParam::Type);
		Recorder recorder;
		recorder.attach(*index);
		// Must precede the creates, because they report pairs straight away and no update follows.
		index->set_pairing_margin(c.margin);
		index->create(this->make(), AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), 0, true, LIGHT_TYPE, GEOMETRY_MASK);
		// The first box ends at x = 1, so the gap is the whole distance between them; on y and z
		// they overlap fully.
		index->create(this->make(), AABB(Vector3(1 + c.gap, 0, 0), Vector3(1, 1, 1)), 0, false, MESH_TYPE, 0);
		// The octree has no margin: only touching boxes pair.
		bool expected = TypeParam::IS_BVH ? c.bvh_pairs : c.gap == 0;
		EXPECT_EQ(recorder.live.size(), expected ? 1u : 0u);
	}
}

TEST(SpatialIndexBVH, HiddenInstancesStayOutUntilActivatedAndRechecked) {
	VisualServerScene::SpatialPartitioningScene_BVH index;
	Recorder recorder;
	recorder.attach(index);
	Instance light, mesh;
	mesh.visible = false;
	AABB box(Vector3(0, 0, 0), Vector3(2, 2, 2));
	index.create(&light, box, 0, true, LIGHT_TYPE, GEOMETRY_MASK);
	uint32_t hm = index.create(&mesh, box, 0, false, MESH_TYPE, 0);
	// A hidden instance still gets a handle, although it is neither paired nor found by culls.
	EXPECT_EQ(hm, 2u);
	EXPECT_TRUE(recorder.events.empty());
	Instance *out[4];
	EXPECT_EQ(index.cull_aabb(box, out, 4, nullptr, MESH_TYPE), 0);

	index.activate(hm, box);
	EXPECT_EQ(index.cull_aabb(box, out, 4, nullptr, MESH_TYPE), 1);
	EXPECT_TRUE(recorder.events.empty()); // activation does not queue
	// Activation makes the item visible to culls but leaves it out of the pairing queue, so this
	// pass has nothing to do. The set_pairable call below is what brings the pair.
	index.update_pairs();
	EXPECT_TRUE(recorder.events.empty());
	index.set_pairable(hm, false, MESH_TYPE, 0); // unchanged values still recheck
	EXPECT_EQ(recorder.events, (std::vector<std::string>{ "pair 0 1" }));

	index.deactivate(hm);
	EXPECT_EQ(recorder.events.back(), "unpair 0 1 1");
	// Deactivating an inactive item must do nothing; a second unpair would make the count 3.
	index.deactivate(hm);
	EXPECT_EQ(recorder.events.size(), 2u);
	// An empty string means the validator found the tree's structure consistent.
	EXPECT_EQ(BVHInspector<SceneTree>::validate(SpatialIndexInspector::tree(index)), "");
}

TEST(SpatialIndexBVH, NodeMarginKeepsItsValueOnNegativesAndZeroFitsLeavesExactly) {
	VisualServerScene::SpatialPartitioningScene_BVH index;
	SceneTree &tree = SpatialIndexInspector::tree(index);
	index.set_node_margin(-1);
	// Negative margins are refused, so both getters show the defaults, 0.5 and 0.1.
	EXPECT_EQ(tree.get_node_margin(), 0.5f);
	index.set_pairing_margin(-3);
	EXPECT_EQ(tree.get_pairing_margin(), 0.1f);
	index.set_balance(0.7f); // no effect on the tree
	// Zero is accepted, unlike a negative value. It is set before the create so that the leaf is
	// fitted without slack.
	index.set_node_margin(0);
	Instance a;
	AABB box(Vector3(1, 2, 3), Vector3(1, 1, 1));
	uint32_t h = index.create(&a, box, 0, false, MESH_TYPE, 0);
	EXPECT_EQ(BVHInspector<SceneTree>::leaf_bounds_of(tree, h), box);
}

TEST(SpatialIndexOctree, BalanceIsForwarded) {
	VisualServerScene::SpatialPartitioningScene_Octree index;
	index.set_balance(0.5f);
	EXPECT_EQ(SpatialIndexInspector::split_threshold(index), 506);
	index.set_node_margin(3); // nothing to set
	// No item was created, so handle 1 names nothing here; these calls just have to return.
	index.activate(1, AABB());
	index.deactivate(1);
	index.recheck_pairs(1);
}

// ---- the same random operations on both back ends, against brute force ----

struct ModelItem {
	std::unique_ptr<Instance> instance{ new Instance };
	// Box, pairable, type and mask mirror what the index was last told. A step that changes one of
	// them must tell the index too, or the comparison fails for the wrong reason.
	AABB box;
	bool pairable = false;
	uint32_t type = 0, mask = 0;
	uint32_t handle = 0;
};

// Intervals are closed, so touching counts: for 0..1 and 1..2 neither 0 > 2 nor 1 > 1 holds, and
// the boxes meet. Being apart on a single axis is enough to return false.
bool meets(const AABB &p_a, const AABB &p_b) {
	for (int k = 0; k < 3; k++) {
		if (p_a.position[k] > p_b.position[k] + p_b.size[k] || p_b.position[k] > p_a.position[k] + p_a.size[k]) {
			return false;
		}
	}
	return true;
}

std::string validate_back_end(VisualServerScene::SpatialPartitioningScene_BVH &p_index) {
	return BVHInspector<SceneTree>::validate(SpatialIndexInspector::tree(p_index));
}
// The octree has no validator here, so its overload reports no problem and the shared loop can
// call either one.
std::string validate_back_end(VisualServerScene::SpatialPartitioningScene_Octree &) {
	return "";
}

template <class B>
void run_random_back_end(unsigned p_seed) {
	std::mt19937 rng(p_seed);
	// Both ends are included: coord(0, 40) has 41 possible values. Whole numbers this small are
	// exact in floating point, so touching faces compare equal.
	auto coord = [&](int p_lo, int p_hi) { return real_t(p_lo + int(rng() % unsigned(p_hi - p_lo + 1))); };
	auto random_box = [&]() { return AABB(Vector3(coord(0, 40), coord(0, 40), coord(0, 40)), Vector3(coord(1, 6), coord(1, 6), coord(1, 6))); };
	typename B::Type index;
	Recorder recorder;
	recorder.attach(index);
	// With the default margins the tree would also pair near misses, which meets() rejects. Both
	// are set to zero before the first item is created.
	index.set_node_margin(0);
	index.set_pairing_margin(0);
	std::vector<std::unique_ptr<ModelItem>> live;
	for (int step = 0; step < 1200; step++) {
		// Of ten values, 0 to 2 create, 3 to 5 move, 6 erases, 7 changes pairing and 8 or 9
		// compare with the model. Below 15 items each step creates.
		int op = int(rng() % 10);
		if (live.size() < 15 || op < 3) {
			std::unique_ptr<ModelItem> it(new ModelItem);
			it->box = random_box();
			it->pairable = rng() % 3 == 0;
			it->type = it->pairable ? LIGHT_TYPE : MESH_TYPE;
			// About half of the lights also accept lights, so light-to-light pairs are exercised
			// too.
			it->mask = it->pairable ? GEOMETRY_MASK | (rng() % 2 ? LIGHT_TYPE : 0) : 0;
			it->handle = index.create(it->instance.get(), it->box, 0, it->pairable, it->type, it->mask);
			ASSERT_NE(it->handle, 0u);
			live.push_back(std::move(it));
		} else if (op < 6) {
			ModelItem &it = *live[rng() % live.size()];
			AABB nb = random_box();
			AABB old = it.box;
			// True when the new box lies inside the old one on all three axes, with its end
			// strictly smaller. From 0..6, a shrink to 1..3 counts, but 1..6 does not because 6 >
			// 6 is false.
			bool enclosed = true;
			for (int k = 0; k < 3; k++) {
				enclosed = enclosed && old.position[k] <= nb.position[k] && old.get_end()[k] > nb.get_end()[k];
			}
			if (enclosed) {
				continue; // kept pairs of a shrink inside the grown box are the tree's design
			}
			it.box = nb;
			index.move(it.handle, nb);
		} else if (op < 7) {
			size_t at = rng() % live.size();
			// The index must let go of the item first: the next two lines destroy its instance by
			// moving the last entry over it and dropping the tail.
			index.erase(live[at]->handle);
			live[at] = std::move(live.back());
			live.pop_back();
		} else if (op < 8) {
			ModelItem &it = *live[rng() % live.size()];
			// The type stays as it was, so a mesh can become pairable with mask 30, and meshes
			// then pair with it as well.
			it.pairable = !it.pairable;
			it.mask = it.pairable ? GEOMETRY_MASK : 0;
			index.set_pairable(it.handle, it.pairable, it.type, it.mask);
		} else {
			// Moves may leave pair changes pending, so they are settled before the live pairs are
			// compared.
			index.update();
			std::set<std::pair<Instance *, Instance *>> expected;
			for (size_t i = 0; i < live.size(); i++) {
				for (size_t j = i + 1; j < live.size(); j++) {
					const ModelItem &a = *live[i];
					const ModelItem &b = *live[j];
					// One side must be pairable and one side's type must be in the other's mask.
					// Light (type 32, mask 30) against mesh (type 2, mask 0) gives 32 & 0 | 30 & 2
					// = 2, so they pair if the boxes meet.
					if ((a.pairable || b.pairable) && ((a.type & b.mask) | (a.mask & b.type)) && meets(a.box, b.box)) {
						expected.insert(Recorder::key(a.instance.get(), b.instance.get()));
					}
				}
			}
			std::set<std::pair<Instance *, Instance *>> got;
			for (const auto &p : recorder.live) {
				got.insert(p.first);
			}
			ASSERT_EQ(got, expected) << "step " << step;
			// faults[0] is evaluated only when the assertion fails, so an empty list is not
			// indexed.
			ASSERT_TRUE(recorder.faults.empty()) << recorder.faults[0];

			// Above the 1200 items the loop could create at most, so no result is cut off by the
			// buffer.
			const int max = 4096;
			std::vector<Instance *> out(max);
			AABB q = random_box();
			int n = index.cull_aabb(q, out.data(), max, nullptr, 0xFFFFFFFF);
			std::set<Instance *> want;
			for (const auto &it : live) {
				if (meets(it->box, q)) {
					want.insert(it->instance.get());
				}
			}
			ASSERT_EQ(std::set<Instance *>(out.begin(), out.begin() + n), want) << "box, step " << step;
			// The set comparison hides duplicates; equal counts show that each instance was
			// returned once.
			ASSERT_EQ(size_t(n), want.size());

			Vector3 from(coord(-5, 45), coord(-5, 45), coord(-5, 45));
			Vector3 to(coord(-5, 45), coord(-5, 45), coord(-5, 45));
			n = index.cull_segment(from, to, out.data(), max, nullptr, 0xFFFFFFFF);
			want.clear();
			for (const auto &it : live) {
				if (it->box.intersects_segment(from, to)) {
					want.insert(it->instance.get());
				}
			}
			ASSERT_EQ(std::set<Instance *>(out.begin(), out.begin() + n), want) << "segment, step " << step;

			// A camera-like volume: it may report boxes near its edges, never miss one inside.
			Vector3 centre(coord(5, 35), coord(5, 35), coord(5, 35));
			Vector<Plane> planes;
			Vector3 normals[6] = { Vector3(1, 0.3f, 0), Vector3(-1, 0.2f, 0), Vector3(0, 1, 0.1f), Vector3(0.1f, -1, 0),
				Vector3(0, 0, 1), Vector3(0.2f, 0, -1) };
			for (const Vector3 &nrm : normals) {
				// Without unit normals the 8 below and the result of distance_to would not be true
				// distances.
				Vector3 unit = nrm.normalized();
				planes.push_back(Plane(unit, unit.dot(centre) + 8));
			}
			n = index.cull_convex(planes, out.data(), max, 0xFFFFFFFF);
			std::set<Instance *> convex(out.begin(), out.begin() + n);
			for (const auto &it : live) {
				bool inside_all = true; // the box centre well inside every plane
				for (int p = 0; p < planes.size(); p++) {
					// The distance is negative inside. The 0.01 keeps centres lying almost on a
					// plane out of the demand, where rounding could decide.
					inside_all = inside_all && planes[p].distance_to(it->box.position + it->box.size * 0.5f) < -0.01f;
				}
				if (inside_all) {
					ASSERT_TRUE(convex.count(it->instance.get())) << "convex missed a box, step " << step;
				}
			}
		}
		// Runs after each step that reaches the end of the loop, so damage to the tree is caught
		// at the operation that caused it. Skipped shrinks changed nothing.
		ASSERT_EQ(validate_back_end(index), "") << "step " << step;
	}
}

TYPED_TEST(SpatialIndexBackEnds, RandomOperationsMatchBruteForce) {
	for (unsigned seed = 11; seed <= 13; seed++) {
		SCOPED_TRACE(seed);
		// An assertion in the run returns from that run alone, so the remaining seeds are still
		// tried; the trace names the seed.
		run_random_back_end<TypeParam>(seed);
	}
}

// ---- outside check: libspatialindex's R*-tree answers the same box queries ----

struct IdCollector : public SpatialIndex::IVisitor {
	std::set<int64_t> ids;
	void visitNode(const SpatialIndex::INode &) override {}
	void visitData(const SpatialIndex::IData &p_data) override { ids.insert(p_data.getIdentifier()); }
	// The interface declares this overload pure virtual, so it needs a body. Box queries deliver
	// their hits through the single-item overload.
	void visitData(std::vector<const SpatialIndex::IData *> &) override {}
};

TYPED_TEST(SpatialIndexBackEnds, BoxQueriesAgreeWithAnRStarTree) {
	// Declared before the tree that uses it, so it is destroyed after it.
	std::unique_ptr<SpatialIndex::IStorageManager> storage(SpatialIndex::StorageManager::createNewMemoryStorageManager());
	SpatialIndex::id_type index_id;
	std::unique_ptr<SpatialIndex::ISpatialIndex> rtree(
			SpatialIndex::RTree::createNewRTree(*storage, 0.7, 64, 64, 3, SpatialIndex::RTree::RV_RSTAR, index_id));
	std::mt19937 rng(5);
	// The upper end is excluded here: coord(6) gives 0 to 5, so item sizes run from 1 to 6, while
	// query sizes can be 0 and the query box flat.
	auto coord = [&](int p_range) { return real_t(int(rng() % unsigned(p_range))); };
	std::map<Instance *, int64_t> ids;
	for (int i = 0; i < 2000; i++) {
		// Integer corners: many boxes touch exactly on a face, edge or corner.
		AABB box(Vector3(coord(100), coord(100), coord(100)), Vector3(1 + coord(6), 1 + coord(6), 1 + coord(6)));
		double lo[3] = { box.position.x, box.position.y, box.position.z };
		double hi[3] = { box.position.x + box.size.x, box.position.y + box.size.y, box.position.z + box.size.z };
		rtree->insertData(0, nullptr, SpatialIndex::Region(lo, hi, 3), i);
		Instance *inst = this->make();
		ids[inst] = i;
		// Margins stay at their defaults here, so a hit that came merely from a leaf's slack would
		// show up as a difference from the R*-tree.
		this->index->create(inst, box, 0, false, MESH_TYPE, 0);
	}
	std::vector<Instance *> out(4096);
	for (int q = 0; q < 200; q++) {
		AABB box(Vector3(coord(100), coord(100), coord(100)), Vector3(coord(15), coord(15), coord(15)));
		double lo[3] = { box.position.x, box.position.y, box.position.z };
		double hi[3] = { box.position.x + box.size.x, box.position.y + box.size.y, box.position.z + box.size.z };
		IdCollector reference;
		rtree->intersectsWithQuery(SpatialIndex::Region(lo, hi, 3), reference);
		int n = this->index->cull_aabb(box, out.data(), 4096, nullptr, MESH_TYPE);
		std::set<int64_t> got;
		for (int i = 0; i < n; i++) {
			got.insert(ids[out[i]]);
		}
		ASSERT_EQ(got, reference.ids) << "query " << q;
		ASSERT_EQ(size_t(n), got.size());
	}
}

} // namespace
