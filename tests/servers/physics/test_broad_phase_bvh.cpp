/*
 * Checks the tree broad phase in three ways: by small scenes with known pairs and culls, by random
 * operations compared with a plain model, and by driving the tree beneath it directly through
 * splits, descents and fatal checks. In the random test each operation goes to both the broad
 * phase and the model, whose ids must agree, and then their sorted events are compared and the
 * tree is validated. The recorder has to be installed before the first creation, since a creation
 * announces its pairs at once.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>

#include "servers/physics/broad_phase_bvh.h"
#include "tests/core/math/bvh_validator.h"
#include "tests/servers/physics/broad_phase_test_helpers.h"
#include "tests/test_utils.h"

struct BroadPhaseBVHTestAccess {
	// Returns a reference, so the tests inspect the broad phase's own tree and not a copy.
	static auto &tree(BroadPhaseBVH &p_broad_phase) { return p_broad_phase.bvh; }
};

namespace {

typedef PairedBVH<CollisionObjectSW, BVHPhysicsConfig> PhysicsTree;
typedef BVHInspector<PhysicsTree> Inspect;

// A cube given by its lowest corner, not its centre: box(5, 0, 0) covers 5 to 6 along x.
AABB box(real_t p_x, real_t p_y, real_t p_z, real_t p_size = 1) {
	return AABB(Vector3(p_x, p_y, p_z), Vector3(p_size, p_size, p_size));
}

// The pairing rules of the tree broad phase, written plainly: every element keeps its
// exact bounds and its grown pairing bounds; the queue and the checks follow the same
// order, so the events of each operation must match exactly.
struct TreeModel {
	struct Element {
		bool live = false;
		CollisionObjectSW *owner = nullptr;
		int subindex = 0;
		AABB exact;
		AABB expanded;
		bool pairable = true;
		uint32_t type = 0;
		uint32_t mask = 0;
		// Ids of the paired elements. A pair is held on both sides, so it has to be inserted and
		// erased in both sets.
		std::set<uint32_t> partners;
	};
	std::vector<Element> elements; // by id - 1
	// Used as a stack: the id freed last is given out first, as in the broad phase.
	std::vector<uint32_t> free_ids;
	std::vector<uint32_t> queue;
	std::vector<PairEvent> events;

	// Ids start at 1, the vector at 0. The reference holds only until create() appends an element,
	// which may move all the others.
	Element &at(uint32_t p_id) { return elements[p_id - 1]; }
	static real_t lo(const AABB &p_b, int p_k) { return p_b.position[p_k]; }
	static real_t hi(const AABB &p_b, int p_k) { return p_b.position[p_k] + p_b.size[p_k]; }
	static bool overlap(const AABB &p_a, const AABB &p_b) {
		for (int k = 0; k < 3; k++) {
			// Strict comparisons, so boxes that merely touch overlap: one ending at x = 1 meets
			// one starting there.
			if (hi(p_a, k) < lo(p_b, k) || hi(p_b, k) < lo(p_a, k)) {
				return false;
			}
		}
		return true;
	}
	// As the tree gives a stored box back: the size from the two corners.
	static AABB stored(const AABB &p_b) {
		AABB r = p_b;
		for (int k = 0; k < 3; k++) {
			// Rounding can make this differ from the original size. In single precision, position
			// 100000000 with size 1 has its upper corner rounded back to 100000000, so the size
			// becomes 0.
			r.size[k] = hi(p_b, k) - lo(p_b, k);
		}
		return r;
	}
	static AABB grown(const AABB &p_b) {
		AABB g = p_b;
		for (int k = 0; k < 3; k++) {
			g.position[k] -= real_t(0.1);
			// A margin of 0.1 on each side: 0 to 1 becomes -0.1 to 1.1. The sum is done in double
			// and rounded once, because a difference in the last bit could decide an overlap and
			// make the events differ.
			g.size[k] = real_t(double(g.size[k]) + double(real_t(0.1)) * 2.0);
		}
		return g;
	}
	void enqueue(uint32_t p_id) {
		if (std::find(queue.begin(), queue.end(), p_id) == queue.end()) {
			queue.push_back(p_id);
		}
	}
	PairSide side(uint32_t p_id) { return PairSide(at(p_id).owner, at(p_id).subindex); }
	void unpair(uint32_t p_x, uint32_t p_y) {
		// The smaller id is side a, here and when the pair is made, whichever element caused the
		// change. The recorder reports a fault if the two orders differ.
		uint32_t a = std::min(p_x, p_y), b = std::max(p_x, p_y);
		at(a).partners.erase(b);
		at(b).partners.erase(a);
		events.push_back({ false, side(a), side(b) });
	}
	// Goes through every queued element, first ending pairs and then making new ones, and empties
	// the queue. A full check also ends pairs whose static state or masks no longer allow them;
	// creation, a static change and removal ask for that, while an update does not.
	void check(bool p_full) {
		for (uint32_t x : queue) {
			Element &ex = at(x);
			// A copy, because unpair() erases from the element's own set during the loop.
			std::set<uint32_t> partners = ex.partners;
			for (uint32_t p : partners) {
				Element &ep = at(p);
				// The test is one-sided: the queued element's grown bounds against the partner's
				// exact ones. An element that is not queued never has its own grown bounds tested.
				bool ends = !overlap(ex.expanded, ep.exact);
				if (!ends && p_full) {
					ends = !(ex.pairable || ep.pairable) || ((ep.type & ex.mask) | (ep.mask & ex.type)) == 0;
				}
				if (ends) {
					unpair(x, p);
				}
			}
			for (uint32_t h = 1; h <= elements.size(); h++) {
				Element &eh = at(h);
				// One matching mask is enough. A static has mask 0, but a moving element's mask
				// covers the static's type, so the two pair; two statics are turned away by the
				// pairable test.
				if (h == x || !eh.live || (!ex.pairable && !eh.pairable) || !overlap(ex.expanded, eh.exact) ||
						((eh.type & ex.mask) | (eh.mask & ex.type)) == 0 || eh.owner == ex.owner || ex.partners.count(h)) {
					continue;
				}
				uint32_t a = std::min(x, h), b = std::max(x, h);
				at(a).partners.insert(b);
				at(b).partners.insert(a);
				events.push_back({ true, side(a), side(b) });
			}
		}
		queue.clear();
	}
	uint32_t create(CollisionObjectSW *p_owner, int p_subindex, const AABB &p_box, bool p_static) {
		uint32_t id;
		if (free_ids.size()) {
			id = free_ids.back();
			free_ids.pop_back();
		} else {
			elements.push_back(Element());
			id = uint32_t(elements.size());
		}
		// Fetched after push_back(), which would have left an earlier reference dangling.
		Element &e = at(id);
		// A reused id must start clean, without the state of the element that had it before.
		e = Element();
		e.live = true;
		e.owner = p_owner;
		e.subindex = p_subindex;
		e.exact = p_box;
		e.expanded = grown(p_box);
		e.pairable = !p_static;
		e.type = 1u << uint32_t(p_owner->get_type());
		e.mask = p_static ? 0 : 0xFFFFF;
		enqueue(id);
		// Checks the whole queue, so creating one element also settles the moves that were waiting
		// for an update.
		check(true);
		return id;
	}
	void move(uint32_t p_id, const AABB &p_box) {
		Element &e = at(p_id);
		bool same = true;
		for (int k = 0; k < 3; k++) {
			// Compares corners, not sizes, so a box whose corners round to the same values counts
			// as not moved.
			same = same && lo(e.exact, k) == lo(p_box, k) && hi(e.exact, k) == hi(p_box, k);
		}
		if (same) {
			return;
		}
		// The exact box changes even when nothing gets queued. An existing pair can therefore
		// outlast the real overlap until a later check looks at it.
		e.exact = p_box;
		bool enclosed = true;
		for (int k = 0; k < 3; k++) {
			// The low side may be equal but the high side must be strictly inside. A box reaching
			// exactly to the upper grown bound counts as having left it.
			enclosed = enclosed && lo(e.expanded, k) <= lo(p_box, k) && hi(e.expanded, k) > hi(p_box, k);
		}
		if (!enclosed) {
			e.expanded = grown(p_box);
			// Only queued. The pairs change at the next check, which an update, a creation, a
			// static change or a removal runs.
			enqueue(p_id);
		}
	}
	void set_static(uint32_t p_id, bool p_static) {
		Element &e = at(p_id);
		if (e.pairable == !p_static) {
			return;
		}
		e.pairable = !p_static;
		e.mask = p_static ? 0 : 0xFFFFF;
		// Grown from the box as the tree gives it back, whose size may have been rounded, and not
		// from the box the caller passed.
		e.expanded = grown(stored(e.exact));
		enqueue(p_id);
		check(true);
	}
	void remove(uint32_t p_id) {
		// Copied because unpair() shrinks the set. Every pair ends here, even if the boxes still
		// overlap.
		std::set<uint32_t> partners = at(p_id).partners;
		for (uint32_t p : partners) {
			unpair(p_id, p);
		}
		// Must happen before the check below, which would otherwise go through a dead element and
		// could pair it again.
		queue.erase(std::remove(queue.begin(), queue.end(), p_id), queue.end());
		at(p_id).live = false;
		free_ids.push_back(p_id);
		check(true);
	}
	std::vector<PairEvent> take() {
		std::vector<PairEvent> e = events;
		events.clear();
		// PairRecorder::take() sorts as well, so the comparison covers which events an operation
		// caused but not their order within it.
		std::sort(e.begin(), e.end());
		return e;
	}
};

struct BroadPhaseBVHTest : ::testing::Test {
	// Declared before the broad phase and so destroyed after it: the owners outlive the elements
	// that point to them.
	TestCollisionObjectSW bodies[3] = { TestCollisionObjectSW(CollisionObjectSW::TYPE_BODY),
		TestCollisionObjectSW(CollisionObjectSW::TYPE_BODY), TestCollisionObjectSW(CollisionObjectSW::TYPE_BODY) };
	TestCollisionObjectSW areas[3] = { TestCollisionObjectSW(CollisionObjectSW::TYPE_AREA),
		TestCollisionObjectSW(CollisionObjectSW::TYPE_AREA), TestCollisionObjectSW(CollisionObjectSW::TYPE_AREA) };
	BroadPhaseBVH bp;
	PairRecorder rec;
	void SetUp() override { rec.install(&bp); }
	std::string validate() { return Inspect::validate(BroadPhaseBVHTestAccess::tree(bp)); }
};

} // namespace

TEST_F(BroadPhaseBVHTest, IdsStartAtOneAndTheLastFreedIsReusedFirst) {
	EXPECT_EQ(bp.create(&bodies[0], 0, box(0, 0, 0)), 1u);
	EXPECT_EQ(bp.create(&bodies[0], 1, box(5, 0, 0)), 2u);
	EXPECT_EQ(bp.create(&bodies[0], 2, box(9, 0, 0)), 3u);
	bp.remove(2);
	bp.remove(1);
	EXPECT_EQ(bp.create(&bodies[1], 7, box(0, 0, 0)), 1u);
	EXPECT_EQ(bp.create(&bodies[1], 8, box(0, 0, 0)), 2u);
	EXPECT_EQ(bp.get_object(2), &bodies[1]);
	EXPECT_EQ(bp.get_subindex(2), 8);
	EXPECT_FALSE(bp.is_static(2));
	EXPECT_EQ(validate(), "");
}

TEST_F(BroadPhaseBVHTest, CreationPairsAtOnceWithTheSmallerIdAsA) {
	uint32_t wall = bp.create(&bodies[0], 4, box(0, 0, 0), true);
	EXPECT_TRUE(bp.is_static(wall));
	// Touching at x = 1 counts as overlapping.
	bp.create(&bodies[1], 2, box(1, 0, 0));
	std::vector<PairEvent> expected = { { true, { &bodies[0], 4 }, { &bodies[1], 2 } } };
	EXPECT_EQ(rec.take(), expected);

	// Two statics never pair; one turning non-static pairs at once, and turning it again
	// to the same state does nothing.
	uint32_t s1 = bp.create(&areas[0], 0, box(20, 0, 0), true);
	// Covers 20.5 to 21.5 and overlaps the first static's 20 to 21, so only their being static
	// keeps the two apart.
	uint32_t s2 = bp.create(&areas[1], 0, box(20.5, 0, 0), true);
	EXPECT_TRUE(rec.take().empty());
	bp.set_static(s2, false);
	expected = { { true, { &areas[0], 0 }, { &areas[1], 0 } } };
	EXPECT_EQ(rec.take(), expected);
	// An empty event list would not show whether a check ran for nothing, so the tree's check tick
	// is compared too.
	uint32_t tick = BroadPhaseBVHTestAccess::tree(bp).get_check_tick();
	bp.set_static(s2, false);
	EXPECT_EQ(BroadPhaseBVHTestAccess::tree(bp).get_check_tick(), tick);
	// Both static again: the full check of the change ends the pair.
	bp.set_static(s2, true);
	expected = { { false, { &areas[0], 0 }, { &areas[1], 0 } } };
	EXPECT_EQ(rec.take(), expected);
	(void)s1;

	// Shapes of one owner never pair.
	bp.create(&bodies[2], 0, box(40, 0, 0));
	bp.create(&bodies[2], 1, box(40, 0, 0));
	EXPECT_TRUE(rec.take().empty());
	EXPECT_TRUE(rec.faults.empty());
	EXPECT_EQ(validate(), "");
}

TEST_F(BroadPhaseBVHTest, MovesInsideThePairingMarginQueueNothingAndPairsEndLazily) {
	uint32_t a = bp.create(&bodies[0], 0, box(0, 0, 0));
	// The gap to a is 0.05, within the 0.1 margin, so the two pair although their exact boxes do
	// not touch.
	uint32_t b = bp.create(&bodies[1], 0, AABB(Vector3(1.05, 0, 0), Vector3(1, 1, 1)));
	ASSERT_EQ(rec.take().size(), 1u);
	// Inside a's grown bounds, but 0.14 away from b: nothing is queued, the pair stays.
	bp.move(a, box(-0.09, 0, 0));
	bp.update();
	EXPECT_TRUE(rec.take().empty());
	EXPECT_EQ(rec.live.size(), 1u);
	// Leaving the margin queues it; a creation elsewhere runs the check before update.
	bp.move(a, box(-3, 0, 0));
	EXPECT_TRUE(rec.take().empty());
	bp.create(&bodies[2], 0, box(50, 0, 0));
	std::vector<PairEvent> expected = { { false, { &bodies[0], 0 }, { &bodies[1], 0 } } };
	EXPECT_EQ(rec.take(), expected);
	// Back next to b: the new pair waits for the update.
	bp.move(a, box(0.5, 0, 0));
	EXPECT_TRUE(rec.take().empty());
	bp.update();
	expected = { { true, { &bodies[0], 0 }, { &bodies[1], 0 } } };
	EXPECT_EQ(rec.take(), expected);
	(void)b;
	EXPECT_TRUE(rec.faults.empty());
}

TEST_F(BroadPhaseBVHTest, RemovalEndsEveryPairWithItsDatumAndNullCallbacksStillPair) {
	uint32_t hub = bp.create(&bodies[0], 0, box(0, 0, 0, 3));
	bp.create(&bodies[1], 0, box(0, 0, 0));
	bp.create(&areas[0], 0, box(2, 2, 2));
	bp.create(&areas[1], 0, box(0, 2.5, 0), true);
	// The three small boxes lie apart from each other, so every pair is with the hub.
	EXPECT_EQ(rec.live.size(), 3u);
	rec.take();
	bp.remove(hub);
	EXPECT_EQ(rec.take().size(), 3u);
	EXPECT_TRUE(rec.live.empty());
	EXPECT_TRUE(rec.faults.empty());

	// Without callbacks the pair is still made, and ends silently with no datum.
	BroadPhaseBVH quiet;
	uint32_t x = quiet.create(&bodies[0], 0, box(0, 0, 0));
	quiet.create(&bodies[1], 0, box(0, 0, 0));
	EXPECT_EQ(BroadPhaseBVHTestAccess::tree(quiet).get_pair_count(x), 1);
	// Installed after the pair was made, so the unpair call reaches a recorder that has no entry
	// for it. That is the one fault expected below.
	rec.install(&quiet);
	quiet.remove(x);
	ASSERT_EQ(rec.events.size(), 1u);
	EXPECT_EQ(rec.faults.size(), 1u); // the recorder never saw the pair begin
}

TEST_F(BroadPhaseBVHTest, CullsTakeStaticsFirstTouchingCountsAndTheLimitStopsLeaves) {
	bp.create(&bodies[0], 0, box(0, 0, 0));
	bp.create(&bodies[1], 0, box(0, 0, 0), true);
	bp.create(&bodies[2], 0, box(0, 0, 0));
	bp.create(&areas[0], 0, box(0, 0, 0), true);
	bp.create(&areas[1], 0, box(0, 0, 0));
	CollisionObjectSW *results[8];
	int subs[8];
	// The statics were created second and fourth, so getting exactly those two shows that the
	// limit is filled with statics first and not in order of creation.
	ASSERT_EQ(bp.cull_point(Vector3(0.5, 0.5, 0.5), results, 2, subs), 2);
	std::set<CollisionObjectSW *> got = { results[0], results[1] };
	EXPECT_EQ(got, (std::set<CollisionObjectSW *>{ &bodies[1], &areas[0] }));
	EXPECT_EQ(bp.cull_point(Vector3(0.5, 0.5, 0.5), results, 8, nullptr), 5);
	EXPECT_EQ(bp.cull_point(Vector3(0.5, 0.5, 0.5), results, 0, nullptr), 0);
	// A box that only touches a corner, and a point on a face.
	EXPECT_EQ(bp.cull_aabb(box(1, 1, 1), results, 8, subs), 5);
	EXPECT_EQ(bp.cull_point(Vector3(1, 0.5, 0.5), results, 8, subs), 5);
	// Still within the 0.1 pairing margin, but culls go by the exact bounds and find nothing.
	EXPECT_EQ(bp.cull_point(Vector3(1.01, 0.5, 0.5), results, 8, subs), 0);
	// Stops at x = -0.5, short of the boxes. The line would hit them if extended, the segment does
	// not.
	EXPECT_EQ(bp.cull_segment(Vector3(-1, 0.5, 0.5), Vector3(-0.5, 0.5, 0.5), results, 8, subs), 0);
	EXPECT_EQ(bp.cull_segment(Vector3(-1, 0.5, 0.5), Vector3(2, 0.5, 0.5), results, 8, subs), 5);
}

TEST_F(BroadPhaseBVHTest, IdsNeverGivenOrTakenBackAreReportedAndChangeNothing) {
	uint32_t a = bp.create(&bodies[0], 3, box(0, 0, 0));
	uint32_t b = bp.create(&bodies[1], 0, box(0, 0, 0));
	bp.remove(b);
	// Drops the events of the pair made and ended above, so the empty list at the end speaks for
	// the bad ids alone.
	rec.take();
	// An id below the first one, one already removed, and two that were never reached.
	const uint32_t bad[] = { 0, b, 77, 0xFFFFFFFF };
	for (uint32_t id : bad) {
		ReportCapture capture;
		bp.move(id, box(5, 5, 5));
		bp.set_static(id, true);
		bp.remove(id);
		// The last three calls have to return something for a bad id: true, -1 and null are the
		// fixed answers that go with the report.
		EXPECT_EQ(bp.is_static(id), true);
		EXPECT_EQ(bp.get_subindex(id), -1);
		EXPECT_EQ(bp.get_object(id), nullptr);
		ASSERT_EQ(capture.count(), 6u) << id;
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!bvh.is_live(p_id)\" is true.");
		EXPECT_EQ(capture.last().function, "get_object");
		EXPECT_EQ(capture.last().file, "servers/physics/broad_phase_bvh");
		EXPECT_EQ(capture.last().line, 54);
		EXPECT_EQ(capture.last().condition, "Condition \"!it\" is true. Returned: nullptr");
	}
	EXPECT_TRUE(rec.take().empty());
	EXPECT_EQ(bp.get_object(a), &bodies[0]);
	EXPECT_EQ(bp.get_subindex(a), 3);
	EXPECT_EQ(validate(), "");
}

TEST_F(BroadPhaseBVHTest, RandomOperationsMatchThePairingRulesAndBruteForceCulls) {
	CollisionObjectSW *owners[6] = { &bodies[0], &bodies[1], &bodies[2], &areas[0], &areas[1], &areas[2] };
	for (uint64_t seed = 1; seed <= 6; seed++) {
		BroadPhaseBVH phase;
		PairRecorder r;
		r.install(&phase);
		TreeModel model;
		TestRandom rnd(seed);
		std::vector<uint32_t> live;
		// Never reused, not even when an id is, so a subindex names one element. The cull checks
		// below rely on this to match hits to elements.
		int next_subindex = 0;
		auto random_box = [&]() {
			// Positions are multiples of 0.25, so odd seeds place them from 0 to 3.75 and even
			// seeds from 0 to 39.75.
			int spread = seed % 2 ? 16 : 160; // crowded, or enough to split leaves
			return AABB(Vector3(rnd.grid(spread), rnd.grid(spread), rnd.grid(spread)),
					Vector3(rnd.grid(9), rnd.grid(9), rnd.grid(9)));
		};
		for (int step = 0; step < 1500; step++) {
			int op = rnd.range(100);
			std::string what;
			if (live.empty() || op < 30) {
				CollisionObjectSW *owner = owners[rnd.range(6)];
				AABB b = random_box();
				bool st = rnd.range(4) == 0;
				uint32_t id = phase.create(owner, next_subindex, b, st);
				// The later operations pass the same id to both sides, so the two must hand out
				// ids in the same order.
				ASSERT_EQ(id, model.create(owner, next_subindex, b, st));
				next_subindex++;
				live.push_back(id);
				what = "create";
			} else if (op < 65) {
				uint32_t id = live[rnd.range(int(live.size()))];
				AABB b = model.at(id).exact;
				if (rnd.range(2)) {
					// Shifts by -0.06 to 0.06. One such step fits in the 0.1 margin, but two of
					// 0.06 the same way add up to 0.12 and leave it; a shift of 0 tries the move
					// that changes nothing.
					b.position.x += real_t(rnd.range(5) - 2) * real_t(0.03); // often inside the margin
				} else {
					b = random_box();
				}
				phase.move(id, b);
				model.move(id, b);
				what = "move";
			} else if (op < 75) {
				uint32_t id = live[rnd.range(int(live.size()))];
				bool st = rnd.range(2) == 0;
				phase.set_static(id, st);
				model.set_static(id, st);
				what = "set_static";
			} else if (op < 88) {
				int at = rnd.range(int(live.size()));
				uint32_t id = live[at];
				live.erase(live.begin() + at);
				phase.remove(id);
				model.remove(id);
				what = "remove";
			} else {
				phase.update();
				model.check(false);
				what = "update";
			}
			// Taken after every operation, so an event that comes one step too early or too late
			// fails at that step.
			std::vector<PairEvent> got = r.take();
			std::vector<PairEvent> want = model.take();
			ASSERT_EQ(got, want) << "seed " << seed << " step " << step << " " << what << "\n got " << describe(got)
								 << "\n want " << describe(want);
			ASSERT_TRUE(r.faults.empty()) << r.faults[0];
			ASSERT_EQ(Inspect::validate(BroadPhaseBVHTestAccess::tree(phase)), "") << "seed " << seed << " step " << step;
			if (what != "update") {
				continue;
			}
			// Culls against every live element, with and without a limit.
			CollisionObjectSW *results[512];
			int subs[512];
			for (int q = 0; q < 3; q++) {
				AABB qb = random_box();
				Vector3 from(rnd.grid(20), rnd.grid(20), rnd.grid(20));
				Vector3 to(rnd.grid(20), rnd.grid(20), rnd.grid(20));
				std::multiset<int> want_hits;
				for (uint32_t id : live) {
					const TreeModel::Element &e = model.at(id);
					bool hit;
					if (q == 0) {
						hit = TreeModel::overlap(qb, e.exact);
					} else if (q == 1) {
						// A point is a box of size zero, and touching counts, so a point on a face
						// is a hit.
						hit = TreeModel::overlap(AABB(qb.position, Vector3()), e.exact);
					} else {
						// The tree tests the box rebuilt from its corners, and a rounded size
						// could change the answer of a grazing segment.
						hit = TreeModel::stored(e.exact).intersects_segment(from, to);
					}
					if (hit) {
						want_hits.insert(e.subindex);
					}
				}
				int n = 0;
				ASSERT_TRUE(cull_matches(&phase, q, qb, from, to, want_hits, rnd, results, subs, 512, n))
						<< "seed " << seed << " step " << step;
				// Statics come first.
				bool seen_moving = false;
				// Once a moving element has appeared, no static may follow it.
				for (int i = 0; i < n; i++) {
					bool st = false;
					for (uint32_t id : live) {
						if (model.at(id).subindex == subs[i]) {
							st = !model.at(id).pairable;
							EXPECT_EQ(results[i], model.at(id).owner);
						}
					}
					ASSERT_FALSE(st && seen_moving) << "seed " << seed << " step " << step;
					seen_moving = seen_moving || !st;
				}
			}
		}
	}
}

namespace {

// 128 statics in one leaf, even ones at x = 0 and odd ones at x = 10, and the 129th at
// x = 10: a split that must go along x, the longest axis, after the shortest two fail.
struct PhysicsTreeSplit {
	TestCollisionObjectSW owner;
	PhysicsTree tree;
	std::vector<uint32_t> handles;
	PhysicsTreeSplit() {
		// Runs to the capacity inclusive: the last item finds the leaf full and forces the split.
		for (uint32_t i = 0; i <= PhysicsTree::LEAF_CAPACITY; i++) {
			handles.push_back(tree.insert_item(&owner, box(i % 2 || i == PhysicsTree::LEAF_CAPACITY ? 10 : 0, 0, 0), 0, false, 2, 0));
		}
	}
	// Gives the handles in slot order, because the split test compares the order as well as the
	// members. The leaf stores them counted from 0, hence the + 1.
	std::vector<uint32_t> slots(uint32_t p_node) {
		std::vector<uint32_t> ids;
		auto &leaf = Inspect::leaf_of(tree, p_node);
		for (uint32_t s = 0; s < leaf.item_count; s++) {
			ids.push_back(leaf.item_ids[s] + 1);
		}
		return ids;
	}
};

} // namespace

TEST(BroadPhaseBVHTree, SplitPartitionsByExchangeAndTheIncomingItemJoinsItsGroupLast) {
	PhysicsTreeSplit split;
	auto &root = Inspect::node(split.tree, Inspect::root(split.tree, 0));
	ASSERT_EQ(root.num_children, 2);
	// The rule, candidate by candidate: one beyond the centre goes to the end of the
	// second group and the first group's last takes its place, to be examined in turn.
	std::vector<uint32_t> a, b;
	for (uint32_t i = 0; i <= PhysicsTree::LEAF_CAPACITY; i++) {
		a.push_back(i + 1);
	}
	// Handle i + 1 belongs to item i, so even handles are the odd items at x = 10. The last handle
	// is odd but lies there too.
	auto high = [](uint32_t p_handle) { return p_handle % 2 == 0 || p_handle == PhysicsTree::LEAF_CAPACITY + 1; };
	for (size_t i = 0; i < a.size();) {
		if (high(a[i])) {
			b.push_back(a[i]);
			// The index stays put, so the item moved in is examined next. With 129 items, slot 1
			// loses 2, then 129, then 128 and keeps 127, so the first group begins 1, 127, 3, 125.
			a[i] = a.back();
			a.pop_back();
		} else {
			i++;
		}
	}
	uint32_t incoming = PhysicsTree::LEAF_CAPACITY + 1;
	// The exchange put the incoming item second in its group, but the tree adds it only after the
	// split, so it moves to the end.
	b.erase(std::find(b.begin(), b.end(), incoming));
	b.push_back(incoming);
	EXPECT_EQ(split.slots(root.children[0]), a);
	EXPECT_EQ(split.slots(root.children[1]), b);
	EXPECT_EQ(Inspect::validate(split.tree), "");
}

TEST(BroadPhaseBVHTree, DescentWithACostThatIsNotANumberTakesTheSecondChild) {
	PhysicsTreeSplit split;
	auto &root = Inspect::node(split.tree, Inspect::root(split.tree, 0));
	ASSERT_EQ(root.num_children, 2);
	uint32_t second = root.children[1];
	// A comparison with a NaN is false, so the first child never counts as the cheaper one.
	real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	uint32_t h = split.tree.insert_item(&split.owner, AABB(Vector3(nan, 0, 0), Vector3(1, 1, 1)), 0, false, 2, 0);
	EXPECT_EQ(Inspect::location(split.tree, h).node_id, second);
	// An equal cost goes there too: the centre between the children.
	AABB mid = box(0, 0, 0);
	// The centre is then at x = 5.5, which is 5 away from both 0.5 and 10.5, the centres of the
	// two groups as they were split.
	mid.position.x = real_t(5);
	uint32_t t = split.tree.insert_item(&split.owner, mid, 0, false, 2, 0);
	EXPECT_EQ(Inspect::location(split.tree, t).node_id, second);
}

TEST(BroadPhaseBVHTree, OneChildWarningNamesItsFixedPlaceOnce) {
	PhysicsTreeSplit split;
	auto &root = Inspect::node(split.tree, Inspect::root(split.tree, 0));
	ASSERT_EQ(root.num_children, 2);
	// Read before the link is broken. It is the only child the descent can still choose.
	uint32_t kept = root.children[0];
	root.num_children = 1; // a broken link the descent must survive
	ReportCapture capture;
	uint32_t h = split.tree.insert_item(&split.owner, box(0, 0, 0), 0, false, 2, 0);
	// Takes the same path through the broken node, yet the count below stays at 1: the warning is
	// given once.
	split.tree.insert_item(&split.owner, box(0, 0, 0), 0, false, 2, 0);
	EXPECT_EQ(Inspect::location(split.tree, h).node_id, kept);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "BVH::recursive_choose_item_add_node, node with 1 child, recovering");
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	EXPECT_EQ(capture.last().function, "_logic_choose_item_add_node");
	EXPECT_EQ(capture.last().file, "core/math/bvh_logic");
	EXPECT_EQ(capture.last().line, 219);
	// Restores the count so that the tree is whole again when it is destroyed. The second child's
	// id never left the array.
	root.num_children = 2;
}

namespace {

// Writes each report's place to stderr, where a death test can read it.
struct PlacePrinter {
	ErrorHandlerEntry entry;
	static void print(void *, const char *p_function, const char *p_file, int p_line, const char *p_condition, const char *,
			ErrorKind) {
		fprintf(stderr, "%s %s:%d %s\n", p_function, p_file, p_line, p_condition);
	}
	PlacePrinter() {
		// The handler must be removed before this object dies, because the registered entry is a
		// member of it.
		entry.errfunc = print;
		add_error_handler(&entry);
	}
	~PlacePrinter() { remove_error_handler(&entry); }
};

} // namespace

TEST(BroadPhaseBVHTree, FatalChecksNameTheirFixedPlaces) {
	// Each death test then runs in a freshly started process, not in a fork of this one.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The tree is built and broken inside the statement, so the damage and the abort stay in the
	// child process. With one child left, the root fails the two-child condition.
	EXPECT_DEATH(
			{
				PlacePrinter shown;
				PhysicsTreeSplit split;
				uint32_t root_id = Inspect::root(split.tree, 0);
				Inspect::node(split.tree, root_id).num_children = 1;
				Inspect::node(split.tree, root_id).height = 2;
				Inspect::balance(split.tree, root_id);
			},
			"_logic_balance core/math/bvh_logic:85 FATAL: Condition \"A->num_children != 2\" is true.");
	// The split made the root internal, so pointing the item there lets removal find a node that
	// is not a leaf. The expected text is a regular expression, which is why the parentheses are
	// escaped.
	EXPECT_DEATH(
			{
				PlacePrinter shown;
				PhysicsTreeSplit split;
				// The item's leaf node made internal under it.
				Inspect::location(split.tree, split.handles[0]).node_id = Inspect::root(split.tree, 0);
				split.tree.remove_item(split.handles[0]);
			},
			"node_remove_item core/math/bvh_tree:287 FATAL: Condition \"!tnode.is_leaf\\(\\)\" is true.");
}

TEST(BroadPhaseBVHTree, SegmentCullMatchesTheExactTestOnRandomAndGrazingSegments) {
	// The walk's quick rejections may never drop what AABB::intersects_segment accepts:
	// random float boxes and segments, and segments along faces, edges and corners.
	std::mt19937 rng(5);
	std::uniform_real_distribution<real_t> pos(-20, 20);
	std::uniform_real_distribution<real_t> size(0, 4);
	TestCollisionObjectSW owner;
	PhysicsTree tree;
	std::vector<AABB> boxes;
	for (int i = 0; i < 600; i++) {
		// About one box in five is flat along z, so segments also meet boxes without thickness.
		AABB b(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(size(rng), size(rng), rng() % 5 ? size(rng) : 0));
		// The expected hits are computed from the rebuilt box, the same one the tree tests.
		boxes.push_back(TreeModel::stored(b));
		tree.insert_item(&owner, b, i, false, 2, 0);
	}
	std::vector<CollisionObjectSW *> results(boxes.size());
	std::vector<int32_t> subs(boxes.size());
	for (int q = 0; q < 3000; q++) {
		Vector3 from(pos(rng), pos(rng), pos(rng));
		Vector3 to(pos(rng), pos(rng), pos(rng));
		const AABB &target = boxes[rng() % boxes.size()];
		switch (q % 4) {
			case 1: // along a face of a box
				// Runs from the lowest corner along x for three times the box's length, so it lies
				// exactly on the bounds and then goes on past the box.
				from = target.position;
				to = target.position + Vector3(target.size.x, 0, 0) * real_t(3);
				break;
			case 2: // through a corner, from outside
				to = target.position + target.size;
				break;
			case 3: // a point, or an axis-parallel segment ending on a face
				// Ends up parallel to x in the plane of the box's upper y face. Its y and z
				// differences are exactly 0, so the quick rejections must cope with a direction
				// that has zero components.
				to = from;
				from.y = target.position.y + target.size.y;
				to.y = from.y;
				to.x = target.position.x;
				break;
		}
		std::set<int> want;
		for (int i = 0; i < int(boxes.size()); i++) {
			if (boxes[i].intersects_segment(from, to)) {
				want.insert(i);
			}
		}
		// There is room for every box, so the limit can never be the reason for a missing hit.
		int n = tree.cull_segment(from, to, results.data(), int(boxes.size()), subs.data(), 0xFFFFFFFF, 0);
		std::set<int> got(subs.begin(), subs.begin() + n);
		// Equality catches both a box the walk dropped and one it should have rejected.
		ASSERT_EQ(got, want) << "query " << q;
	}
}
