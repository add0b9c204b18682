#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/octree.h"
#include "tests/test_utils.h"

namespace {

struct Thing {
	int n = 0;
};

struct PairLog {
	std::vector<std::string> events;
	int next_context = 100;
};

void *on_pair(void *p_log, OctreeElementID p_a, Thing *, int, OctreeElementID p_b, Thing *, int) {
	PairLog *log = static_cast<PairLog *>(p_log);
	log->events.push_back("pair " + std::to_string(p_a) + " " + std::to_string(p_b));
	return reinterpret_cast<void *>(intptr_t(log->next_context++));
}

void on_unpair(void *p_log, OctreeElementID p_a, Thing *, int, OctreeElementID p_b, Thing *, int, void *p_context) {
	PairLog *log = static_cast<PairLog *>(p_log);
	log->events.push_back("unpair " + std::to_string(p_a) + " " + std::to_string(p_b) + " " +
			std::to_string(intptr_t(p_context)));
}

AABB box(float x, float y, float z, float s = 1) {
	return AABB(Vector3(x, y, z), Vector3(s, s, s));
}

template <class O>
std::vector<int> cull(O &p_tree, const AABB &p_box, int p_max = 64) {
	Thing *result[64];
	int count = p_tree.cull_aabb(p_box, result, p_max);
	std::vector<int> r;
	for (int i = 0; i < count; i++) {
		r.push_back(result[i]->n);
	}
	std::sort(r.begin(), r.end());
	return r;
}

} // namespace

// The same culling behaviour in every configuration.
template <class O>
class OctreeCulling : public ::testing::Test {};

typedef ::testing::Types<Octree<Thing, false, false>, Octree<Thing, true, false>, Octree<Thing, true, true>> Configurations;
TYPED_TEST_SUITE(OctreeCulling, Configurations);

TYPED_TEST(OctreeCulling, QueriesFindEachElementOnce) {
	TypeParam tree;
	Thing things[6];
	for (int i = 0; i < 6; i++) {
		things[i].n = i;
	}
	// Ids from 1, also for an element without surface.
	EXPECT_EQ(tree.create(&things[0], box(0, 0, 0), 0, true, 1, 1), 1u);
	EXPECT_EQ(tree.create(&things[1], box(5, 5, 5), 0, true, 1, 1), 2u);
	EXPECT_EQ(tree.create(&things[2], AABB(), 0, true, 1, 1), 3u);
	// Spans many octants: still reported once.
	EXPECT_EQ(tree.create(&things[3], AABB(Vector3(-3, -3, -3), Vector3(10, 10, 10)), 7, false, 1, 1), 4u);
	EXPECT_EQ(tree.create(&things[4], box(-40, 2, 2, 0.5f), 0, true, 1, 1), 5u);

	EXPECT_EQ(cull(tree, box(0.5f, 0.5f, 0.5f)), (std::vector<int>{ 0, 3 }));
	EXPECT_EQ(cull(tree, AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200))), (std::vector<int>{ 0, 1, 3, 4 }));
	EXPECT_EQ(tree.get(3), &things[2]);
	EXPECT_EQ(tree.get_subindex(4), 7);

	Thing *result[8];
	int subindex[8];
	EXPECT_EQ(tree.cull_point(Vector3(1, 1, 1), result, 8, subindex), 2); // bounds included
	EXPECT_EQ(tree.cull_segment(Vector3(-50, 2.2f, 2.2f), Vector3(-30, 2.2f, 2.2f), result, 8), 1);
	EXPECT_EQ(result[0], &things[4]);
	// Capacity 0 and a full array.
	EXPECT_EQ(tree.cull_aabb(AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200)), result, 0), 0);
	EXPECT_EQ(tree.cull_aabb(AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200)), result, 2), 2);

	// The box from -1 to 1 on every axis, as planes pointing out.
	Vector<Plane> planes;
	for (int axis = 0; axis < 3; axis++) {
		Vector3 n;
		n[axis] = 1;
		planes.push_back(Plane(n, 1));
		planes.push_back(Plane(-n, 1));
	}
	Thing *convex[8];
	int count = tree.cull_convex(planes, convex, 8);
	std::vector<int> found;
	for (int i = 0; i < count; i++) {
		found.push_back(convex[i]->n);
	}
	std::sort(found.begin(), found.end());
	EXPECT_EQ(found, (std::vector<int>{ 0, 3 }));
	EXPECT_EQ(tree.cull_convex(Vector<Plane>(), convex, 8), 0);

	// Moves within and beyond the container box; to and from no surface.
	tree.move(1, box(0.2f, 0.2f, 0.2f));
	EXPECT_EQ(cull(tree, box(0.5f, 0.5f, 0.5f)), (std::vector<int>{ 0, 3 }));
	tree.move(1, box(20, 20, 20));
	EXPECT_EQ(cull(tree, box(0.5f, 0.5f, 0.5f)), (std::vector<int>{ 3 }));
	EXPECT_EQ(cull(tree, box(20.5f, 20.5f, 20.5f)), (std::vector<int>{ 0 }));
	tree.move(3, box(30, 30, 30));
	EXPECT_EQ(cull(tree, box(30.5f, 30.5f, 30.5f)), (std::vector<int>{ 2 }));
	tree.move(3, AABB());
	EXPECT_EQ(cull(tree, box(30.5f, 30.5f, 30.5f)), (std::vector<int>{}));

	for (OctreeElementID id = 1; id <= 5; id++) {
		tree.erase(id);
	}
	EXPECT_EQ(tree.get_octant_count(), 0);
	EXPECT_EQ(cull(tree, box(0, 0, 0)), (std::vector<int>{}));

	ReportCapture capture;
	EXPECT_EQ(tree.get(99), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true. Returned: nullptr");
	tree.move(99, box(0, 0, 0));
	EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true.");
	EXPECT_EQ(tree.get_subindex(99), -1);
}

TYPED_TEST(OctreeCulling, BoxesWithoutFiniteCoordinatesAreRefused) {
	TypeParam tree;
	Thing t;
	const AABB bad[] = { AABB(Vector3(NAN, 0, 0), Vector3(1, 1, 1)), AABB(Vector3(INFINITY, 0, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, NAN, 1)), AABB(Vector3(0, 0, 0), Vector3(1e30f, 1, 1)) };
	OctreeElementID good = tree.create(&t, box(0, 0, 0), 0, false, 1, 1);
	for (const AABB &b : bad) {
		ReportCapture capture;
		EXPECT_EQ(tree.create(&t, b, 0, false, 1, 1), OctreeElementID(OCTREE_ELEMENT_INVALID_ID));
		tree.move(good, b);
		EXPECT_EQ(capture.count(), 2u);
	}
	// The element stayed where it was.
	EXPECT_EQ(cull(tree, box(0.5f, 0.5f, 0.5f)).size(), 1u);
	// Far but finite boxes grow the root by doubling.
	OctreeElementID far = tree.create(&t, box(1e6f, -1e6f, 3e5f), 0, false, 1, 1);
	AABB root = tree.get_root_box();
	EXPECT_GE(root.size.x, 2e6f);
	EXPECT_EQ(cull(tree, box(1e6f, -1e6f, 3e5f)).size(), 1u);
	tree.erase(far);
}

TEST(Octree, SetBalance) {
	Octree<Thing> tree;
	const struct {
		float balance;
		int threshold;
	} cases[] = { { -1, 0 }, { 0, 0 }, { 0.5f, 506 }, { 1, 8096 }, { 2, 8096 } };
	for (const auto &c : cases) {
		tree.set_balance(c.balance);
		EXPECT_EQ(tree.get_split_threshold(), c.threshold) << c.balance;
	}
}

template <class O>
class OctreePairing : public ::testing::Test {};

typedef ::testing::Types<Octree<Thing, true, false>, Octree<Thing, true, true>> PairingConfigurations;
TYPED_TEST_SUITE(OctreePairing, PairingConfigurations);

TYPED_TEST(OctreePairing, OverlapsBeginAndEndOnce) {
	TypeParam tree;
	PairLog log;
	tree.set_pair_callback(on_pair, &log);
	tree.set_unpair_callback(on_unpair, &log);
	Thing a, b, c, d;
	OctreeElementID ia = tree.create(&a, box(0, 0, 0), 0, true, 1, 1);
	OctreeElementID ib = tree.create(&b, box(0.5f, 0.5f, 0.5f), 0, true, 1, 1);
	EXPECT_EQ(log.events, (std::vector<std::string>{ "pair 2 1" }));
	EXPECT_EQ(tree.get_pair_count(), 1);
	// Apart, then together again, then one erased while overlapping.
	tree.move(ib, box(10, 10, 10));
	tree.move(ib, box(0.25f, 0, 0));
	tree.erase(ia);
	// The erased element comes first in its unpair call.
	EXPECT_EQ(log.events, (std::vector<std::string>{ "pair 2 1", "unpair 2 1 100", "pair 2 1", "unpair 1 2 101" }));
	EXPECT_EQ(tree.get_pair_count(), 0);

	// The same user object never pairs; a non-pairable element only with pairable ones;
	// type and mask must match one way.
	log.events.clear();
	OctreeElementID ib2 = tree.create(&b, box(0.25f, 0, 0), 0, true, 1, 1);
	OctreeElementID ic = tree.create(&c, box(0.25f, 0, 0), 0, false, 1, 1);
	OctreeElementID id = tree.create(&d, box(0.25f, 0, 0), 0, false, 1, 1);
	OctreeElementID ie = tree.create(&a, box(0.25f, 0, 0), 0, true, 2, 2);
	// b's two elements never pair, nor c and d (both not pairable), nor e (type 2).
	EXPECT_EQ(log.events, (std::vector<std::string>{ "pair 4 2", "pair 4 3", "pair 5 2", "pair 5 3" }));
	// Moving to no surface ends the overlaps.
	tree.move(ic, AABB());
	EXPECT_EQ(log.events.size(), 6u);
	EXPECT_EQ(log.events.back(), "unpair 4 3 103");
	EXPECT_EQ(tree.get_pair_count(), 2);
	for (OctreeElementID i : { ib, ib2, ic, id, ie }) {
		tree.erase(i);
	}
	EXPECT_EQ(tree.get_pair_count(), 0);
	EXPECT_EQ(tree.get_octant_count(), 0);
}

TYPED_TEST(OctreePairing, ManyMovingElementsKeepThePairCountTrue) {
	TypeParam tree;
	tree.set_balance(0.3f);
	std::vector<Thing> things(60);
	std::vector<OctreeElementID> ids;
	std::vector<AABB> boxes;
	uint32_t seed = 3;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return float(seed >> 8) / float(1 << 24);
	};
	for (size_t i = 0; i < things.size(); i++) {
		AABB b(Vector3(next(), next(), next()) * 20.0f, Vector3(1, 1, 1) * (0.5f + next() * 3.0f));
		boxes.push_back(b);
		ids.push_back(tree.create(&things[i], b, 0, true, 1, 1));
	}
	auto overlapping_pairs = [&]() {
		int count = 0;
		for (size_t i = 0; i < boxes.size(); i++) {
			for (size_t j = i + 1; j < boxes.size(); j++) {
				bool apart = false;
				for (int k = 0; k < 3; k++) {
					apart = apart || boxes[i].position[k] > boxes[j].position[k] + boxes[j].size[k] ||
							boxes[j].position[k] > boxes[i].position[k] + boxes[i].size[k];
				}
				count += apart ? 0 : 1;
			}
		}
		return count;
	};
	EXPECT_EQ(tree.get_pair_count(), overlapping_pairs());
	for (int round = 0; round < 300; round++) {
		size_t i = size_t(next() * float(things.size())) % things.size();
		if (next() < 0.2f) {
			boxes[i] = AABB(Vector3(next(), next(), next()) * 40.0f - Vector3(10, 10, 10), Vector3(1, 1, 1) * (0.5f + next() * 3.0f));
		} else {
			boxes[i].position += Vector3(next() - 0.5f, next() - 0.5f, next() - 0.5f);
		}
		tree.move(ids[i], boxes[i]);
		ASSERT_EQ(tree.get_pair_count(), overlapping_pairs()) << round;
	}
	for (OctreeElementID id : ids) {
		tree.erase(id);
	}
	EXPECT_EQ(tree.get_pair_count(), 0);
}

// Elements moved at random, mostly by small steps across octant borders, sometimes far
// or to no surface, with the split threshold at its lowest so that octants come and go
// on every move. Each step is checked against a brute-force cull; the sanitizer build
// sees any octant that a move frees while an element still records it.
TYPED_TEST(OctreeCulling, RandomMovesAcrossOctantBordersKeepEveryElementFindable) {
	for (float balance : { -1.0f, 0.0f, 0.2f, 0.3f }) {
		TypeParam tree;
		tree.set_balance(balance);
		const int count = 40;
		std::vector<Thing> things(count);
		std::vector<OctreeElementID> ids;
		std::vector<AABB> boxes;
		uint32_t seed = 11 + uint32_t(int32_t(balance * 100));
		auto next = [&seed]() {
			seed = seed * 1664525u + 1013904223u;
			return float(seed >> 8) / float(1 << 24);
		};
		auto random_box = [&]() {
			return AABB(Vector3(next(), next(), next()) * 16.0f - Vector3(8, 8, 8), Vector3(1, 1, 1) * (0.05f + next() * 1.5f));
		};
		for (int i = 0; i < count; i++) {
			things[i].n = i;
			boxes.push_back(random_box());
			ids.push_back(tree.create(&things[i], boxes[i], 0, (i & 1) != 0, 1, 1));
		}
		int mismatches = 0;
		for (int round = 0; round < 6000; round++) {
			const int i = int(next() * float(count)) % count;
			const float what = next();
			if (what < 0.02f) {
				// Taken out and put back in from the root.
				tree.set_pairable(ids[i], next() < 0.5f, 1, 1);
			} else if (what < 0.05f) {
				boxes[i] = AABB();
			} else if (what < 0.15f || boxes[i].has_no_surface()) {
				boxes[i] = random_box();
			} else {
				// Steps of about an octant's size at the finest levels.
				boxes[i].position += Vector3(next() - 0.5f, next() - 0.5f, next() - 0.5f) * 1.5f;
			}
			tree.move(ids[i], boxes[i]);
			if (round % 25 == 0 || round > 5950) {
				const AABB probe = random_box().grow(3.0f);
				std::vector<int> expected;
				for (int k = 0; k < count; k++) {
					bool meets = !boxes[k].has_no_surface();
					for (int axis = 0; axis < 3; axis++) {
						meets = meets && boxes[k].position[axis] <= probe.position[axis] + probe.size[axis] &&
								probe.position[axis] <= boxes[k].position[axis] + boxes[k].size[axis];
					}
					if (meets) {
						expected.push_back(k);
					}
				}
				// Counted rather than stopped at, so that every move still runs.
				if (cull(tree, probe) != expected && mismatches++ == 0) {
					ADD_FAILURE() << "an element is not found: balance " << balance << ", round " << round;
				}
			}
		}
		EXPECT_EQ(mismatches, 0) << "balance " << balance;
		for (OctreeElementID id : ids) {
			tree.erase(id);
		}
		EXPECT_EQ(tree.get_octant_count(), 0);
	}
}
