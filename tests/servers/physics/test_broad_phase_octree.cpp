/*
 * Exercises the octree broad phase by calling it directly and checking the pair and unpair
 * callbacks, the cull results and the error reports that come back. A recorder installed on the
 * tree collects callbacks; taking its events between steps ties each expectation to the calls just
 * made. The early tests use a few unit cubes whose contacts can be worked out by hand. The last
 * one drives random operations and compares the tree with a plain model that tests each element
 * against all the others, so a change in pairing rules must be made in both places.
 */
#include <gtest/gtest.h>

#include "servers/physics/broad_phase_octree.h"
#include "tests/servers/physics/broad_phase_test_helpers.h"
#include "tests/test_utils.h"

namespace {

// The position is the minimum corner, not the centre: cube(0.5, 0, 0) spans 0.5 to 1.5 on x and 0
// to 1 on y and z.
AABB cube(real_t p_x, real_t p_y, real_t p_z, real_t p_size = 1) {
	return AABB(Vector3(p_x, p_y, p_z), Vector3(p_size, p_size, p_size));
}

// Googletest builds a new fixture for each test, so ids start at 1 every time. The collision
// objects are declared before the octree and so outlive it, which keeps the pointers it holds
// valid while it is destroyed.
struct BroadPhaseOctreeTest : ::testing::Test {
	TestCollisionObjectSW body_a{ CollisionObjectSW::TYPE_BODY };
	TestCollisionObjectSW body_b{ CollisionObjectSW::TYPE_BODY };
	TestCollisionObjectSW area{ CollisionObjectSW::TYPE_AREA };
	BroadPhaseOctree bp;
	PairRecorder rec;
	void SetUp() override { rec.install(&bp); }
	// What the collision object's shape update does with a new element.
	uint32_t place(CollisionObjectSW *p_object, int p_subindex, const AABB &p_box, bool p_static) {
		uint32_t id = bp.create(p_object, p_subindex, p_box, p_static);
		// create leaves the element static and outside the tree whatever it is given, so the flag
		// and the box need calls of their own. With the flag set while the element has no box, any
		// pairs come from the move alone.
		bp.set_static(id, p_static);
		bp.move(id, p_box);
		return id;
	}
};

// Events with both sides in one order, for comparing sets of pairs.
std::vector<PairEvent> unordered(std::vector<PairEvent> p_events) {
	// Only the sides are swapped; the begin or end flag stays. Duplicates stay too, so a pair
	// announced twice still fails a comparison with a list that has it once.
	for (PairEvent &e : p_events) {
		if (e.b < e.a) {
			std::swap(e.a, e.b);
		}
	}
	std::sort(p_events.begin(), p_events.end());
	return p_events;
}

} // namespace

TEST_F(BroadPhaseOctreeTest, IdsCountUpAndANewElementWaitsOutsideTheTree) {
	EXPECT_EQ(bp.create(&body_a, 0, cube(0, 0, 0), false), 1u);
	EXPECT_EQ(bp.create(&body_b, 5, cube(0, 0, 0), false), 2u);
	bp.remove(1);
	// The id of the removed element is not handed out again: after 1 and 2 the next is 3, although
	// 1 is free.
	EXPECT_EQ(bp.create(&body_a, 0, cube(0, 0, 0), false), 3u);
	// Neither the bounds nor the static flag of create are used.
	CollisionObjectSW *results[4];
	EXPECT_EQ(bp.cull_aabb(cube(0, 0, 0), results, 4), 0);
	// It was created with the flag false, yet reads as static until set_static is called.
	EXPECT_TRUE(bp.is_static(2));
	EXPECT_EQ(bp.get_object(2), &body_b);
	EXPECT_EQ(bp.get_subindex(2), 5);
	EXPECT_TRUE(rec.take().empty());
	bp.update();
	EXPECT_TRUE(rec.take().empty());
}

TEST_F(BroadPhaseOctreeTest, StaticsNeverPairAndAMovingBodyPairsAndUnpairsAtOnce) {
	// On x the area spans 0 to 1 and the body 0.5 to 1.5. They overlap, so only the static flag on
	// both keeps them from pairing.
	place(&area, 0, cube(0, 0, 0), true);
	place(&body_a, 0, cube(0.5, 0, 0), true);
	EXPECT_TRUE(rec.take().empty());
	uint32_t mover = place(&body_b, 0, cube(8, 0, 0), false);
	EXPECT_TRUE(rec.take().empty());
	bp.move(mover, cube(1, 0, 0)); // touches the area, overlaps the static body
	EXPECT_EQ(unordered(rec.take()),
			unordered({ { true, { &area, 0 }, { &body_b, 0 } }, { true, { &body_a, 0 }, { &body_b, 0 } } }));
	// The same static flag again: nothing.
	bp.set_static(mover, false);
	EXPECT_TRUE(rec.take().empty());
	// Bounds without size leave the tree and end the pairs; back again, they return.
	bp.move(mover, AABB(Vector3(1, 0, 0), Vector3()));
	// The point at (1, 0, 0) still lies on both boxes, so it is the lack of size, not distance,
	// that ends the two pairs.
	EXPECT_EQ(rec.take().size(), 2u);
	bp.move(mover, cube(1, 0, 0));
	EXPECT_EQ(rec.take().size(), 2u);
	bp.move(mover, cube(30, 0, 0));
	EXPECT_EQ(unordered(rec.take()),
			unordered({ { false, { &area, 0 }, { &body_b, 0 } }, { false, { &body_a, 0 }, { &body_b, 0 } } }));
	// Two shapes of one object never pair.
	place(&body_b, 1, cube(30, 0, 0), false);
	// Both shapes are moving and fill the same cube, so the shared owner is the only thing that
	// prevents a pair.
	EXPECT_TRUE(rec.take().empty());
	EXPECT_TRUE(rec.faults.empty());
}

TEST_F(BroadPhaseOctreeTest, AnUnpairNamesTheSidesInTheOrderOfItsPair) {
	uint32_t first = place(&body_a, 0, cube(0, 0, 0), false);
	place(&body_b, 0, cube(0.5, 0, 0), false);
	ASSERT_EQ(rec.events.size(), 1u);
	PairEvent announced = rec.events[0];
	rec.take();
	// The octree records the newcomer first, and names the leaving element first when it
	// ends a pair: the pair must still end as it began.
	EXPECT_EQ(announced.a.first, &body_b);
	// body_a is the second side of the announced pair, so removing it is the case where the
	// leaving element and the recorded order disagree.
	bp.remove(first);
	ASSERT_EQ(rec.events.size(), 1u);
	EXPECT_EQ(rec.events[0].a, announced.a);
	EXPECT_EQ(rec.events[0].b, announced.b);
	EXPECT_TRUE(rec.faults.empty()) << rec.faults[0];
}

TEST_F(BroadPhaseOctreeTest, CullsLimitToTheMaximumAndAnEmptyTreeFindsNothing) {
	CollisionObjectSW *results[4];
	int subs[4];
	EXPECT_EQ(bp.cull_point(Vector3(), results, 4, subs), 0);
	EXPECT_EQ(bp.cull_segment(Vector3(), Vector3(1, 1, 1), results, 4, subs), 0);
	EXPECT_EQ(bp.cull_aabb(cube(0, 0, 0), results, 4, subs), 0);
	place(&body_a, 3, cube(0, 0, 0), false);
	place(&area, 4, cube(0.5, 0, 0), true);
	// The query meets both elements, the body at 0 to 1 and the area at 0.5 to 1.5, but the
	// maximum of 1 cuts the count. Which of them is returned is not checked.
	EXPECT_EQ(bp.cull_aabb(cube(0, 0, 0), results, 1, subs), 1);
	EXPECT_EQ(bp.cull_aabb(cube(1, 0, 0), results, 4, subs), 2); // touching the body
	// x = 1.2 is past the body's end at 1 and inside the area.
	EXPECT_EQ(bp.cull_point(Vector3(1.2, 0.5, 0.5), results, 4, subs), 1);
	EXPECT_EQ(results[0], &area);
	EXPECT_EQ(subs[0], 4);
	// The segment stops at x = 0.2, short of the area's start at 0.5, so only the body is hit. The
	// subindex array may be null.
	EXPECT_EQ(bp.cull_segment(Vector3(-1, 0.5, 0.5), Vector3(0.2, 0.5, 0.5), results, 4, nullptr), 1);
	EXPECT_EQ(results[0], &body_a);
}

TEST_F(BroadPhaseOctreeTest, WithoutCallbacksPairsAreKeptWithNoDatum) {
	BroadPhaseOctree quiet;
	uint32_t a = quiet.create(&body_a, 0, AABB(), false);
	quiet.set_static(a, false);
	quiet.move(a, cube(0, 0, 0));
	uint32_t b = quiet.create(&body_b, 0, AABB(), false);
	quiet.set_static(b, false);
	quiet.move(b, cube(0, 0, 0));
	std::vector<void *> data;
	// The pair has already begun by now, with no pair callback to supply a datum. Setting only the
	// unpair callback here shows what was stored: one call, carrying null.
	quiet.set_unpair_callback(
			[](CollisionObjectSW *, int, CollisionObjectSW *, int, void *p_data, void *p_log) {
				static_cast<std::vector<void *> *>(p_log)->push_back(p_data);
			},
			&data);
	quiet.move(b, cube(10, 0, 0));
	EXPECT_EQ(data, std::vector<void *>{ nullptr });
}

TEST_F(BroadPhaseOctreeTest, IdsThatNameNoElementAreReportedUnderTheOctreesNames) {
	// Each row lists the reports one call must give, in order. get_object gives two, as the failed
	// lookup reports first and the null result is then reported again.
	const struct {
		const char *what;
		std::vector<std::pair<std::string, std::string>> reports;
	} rows[] = {
		{ "move", { { "move", "Condition \"!E\" is true." } } },
		{ "set_static", { { "get", "Condition \"!E\" is true. Returned: nullptr" } } },
		{ "remove", { { "erase", "Condition \"!E\" is true." } } },
		{ "get_object",
				{ { "get", "Condition \"!E\" is true. Returned: nullptr" },
						{ "get_object", "Condition \"!it\" is true. Returned: nullptr" } } },
		{ "is_static", { { "is_pairable", "Condition \"!E\" is true. Returned: false" } } },
		{ "get_subindex", { { "get_subindex", "Condition \"!E\" is true. Returned: -1" } } },
	};
	uint32_t gone = place(&body_a, 0, cube(0, 0, 0), false);
	bp.remove(gone);
	// Zero is never issued, the second id was removed, and 99 is beyond those handed out.
	for (uint32_t id : { 0u, gone, 99u }) {
		for (const auto &row : rows) {
			ReportCapture capture;
			std::string w = row.what;
			if (w == "move") {
				bp.move(id, cube(0, 0, 0));
			} else if (w == "set_static") {
				bp.set_static(id, true);
			} else if (w == "remove") {
				bp.remove(id);
			} else if (w == "get_object") {
				EXPECT_EQ(bp.get_object(id), nullptr);
			} else if (w == "is_static") {
				// An unknown id counts as static, the opposite of the false that is_pairable
				// returns.
				EXPECT_TRUE(bp.is_static(id));
			} else {
				EXPECT_EQ(bp.get_subindex(id), -1);
			}
			ASSERT_EQ(capture.count(), row.reports.size()) << w;
			for (size_t i = 0; i < row.reports.size(); i++) {
				EXPECT_EQ(capture.reports[i].function, row.reports[i].first) << w;
				EXPECT_EQ(capture.reports[i].condition, row.reports[i].second) << w;
			}
		}
	}
}

TEST_F(BroadPhaseOctreeTest, RandomOperationsKeepExactlyTheOverlappingAllowedPairs) {
	TestCollisionObjectSW extra[3] = { TestCollisionObjectSW(CollisionObjectSW::TYPE_BODY),
		TestCollisionObjectSW(CollisionObjectSW::TYPE_AREA), TestCollisionObjectSW(CollisionObjectSW::TYPE_AREA) };
	CollisionObjectSW *owners[6] = { &body_a, &body_b, &area, &extra[0], &extra[1], &extra[2] };
	struct Element {
		CollisionObjectSW *owner;
		int subindex;
		AABB box;
		bool pairable = false;
		uint32_t type = 0;
		uint32_t mask = 0;
	};
	// One positive side is enough, so flat boxes and lines count as being in the tree; only a box
	// with no extent at all is left out.
	auto has_surface = [](const AABB &p_b) { return p_b.size.x > 0 || p_b.size.y > 0 || p_b.size.z > 0; };
	auto meets = [](const AABB &p_a, const AABB &p_b) {
		for (int k = 0; k < 3; k++) {
			// Strict comparisons make touching count as meeting: for 0 to 1 against 1 to 2,
			// neither 0 > 2 nor 1 < 1 holds, so the boxes are not separated.
			if (p_a.position[k] > p_b.position[k] + p_b.size[k] || p_a.position[k] + p_a.size[k] < p_b.position[k]) {
				return false;
			}
		}
		return true;
	};
	for (uint64_t seed = 1; seed <= 6; seed++) {
		BroadPhaseOctree phase;
		PairRecorder r;
		r.install(&phase);
		TestRandom rnd(seed);
		std::map<uint32_t, Element> elements;
		int next_subindex = 0;
		auto allowed = [&](const Element &p_x, const Element &p_y) {
			// A static element has mask 0 and a moving one has the type bits set, so at least one
			// side must be moving. The mask test looks both ways because either side may be the
			// moving one.
			return p_x.owner != p_y.owner && has_surface(p_x.box) && has_surface(p_y.box) && (p_x.pairable || p_y.pairable) &&
					((p_x.type & p_y.mask) || (p_y.type & p_x.mask)) && meets(p_x.box, p_y.box);
		};
		auto pairs_of = [&](uint32_t p_id) {
			std::vector<PairEvent> out;
			for (auto &kv : elements) {
				if (kv.first != p_id && allowed(elements[p_id], kv.second)) {
					out.push_back({ true, { elements[p_id].owner, elements[p_id].subindex }, { kv.second.owner, kv.second.subindex } });
				}
			}
			return out;
		};
		auto random_box = [&]() {
			int spread = seed % 2 ? 16 : 200;
			if (rnd.range(10) == 0) {
				return AABB(Vector3(rnd.grid(spread), 0, 0), Vector3()); // no surface
			}
			return AABB(Vector3(rnd.grid(spread), rnd.grid(spread), rnd.grid(spread)),
					Vector3(rnd.grid(9), rnd.grid(9), rnd.grid(9)));
		};
		for (int step = 0; step < 1500; step++) {
			int op = rnd.range(100);
			std::vector<PairEvent> want;
			std::string what;
			if (elements.empty() || op < 25) {
				Element e;
				e.owner = owners[rnd.range(6)];
				// Subindices are never reused within a seed, even after a removal, so one number
				// identifies an element when cull hits are compared.
				e.subindex = next_subindex++;
				e.type = 1u << uint32_t(e.owner->get_type());
				// The random box and flag are deliberately not copied into the model, because
				// create ignores them. No events are expected either.
				uint32_t id = phase.create(e.owner, e.subindex, random_box(), rnd.range(2));
				elements[id] = e;
				what = "create";
			} else {
				auto it = elements.begin();
				std::advance(it, rnd.range(int(elements.size())));
				uint32_t id = it->first;
				Element &e = it->second;
				if (op < 65) {
					// This must be taken before the box changes. A pair found both before and
					// after the move must cause no event.
					std::vector<PairEvent> before = pairs_of(id);
					AABB b = e.box;
					if (rnd.range(2) && has_surface(b)) {
						// The shift is -0.5 to 0.5 in steps of 0.25, including 0, so many moves
						// keep their existing pairs.
						b.position.y += real_t(rnd.range(5) - 2) * real_t(0.25);
					} else {
						b = random_box();
					}
					phase.move(id, b);
					e.box = b;
					std::vector<PairEvent> after = pairs_of(id);
					for (PairEvent &p : before) {
						if (std::find(after.begin(), after.end(), p) == after.end()) {
							want.push_back({ false, p.a, p.b });
						}
					}
					for (PairEvent &p : after) {
						if (std::find(before.begin(), before.end(), p) == before.end()) {
							want.push_back(p);
						}
					}
					what = "move";
				} else if (op < 80) {
					bool st = rnd.range(2);
					// Unlike a move, a real change of flag ends every pair and begins the allowed
					// ones anew. A static element touching a moving one and then made moving
					// expects an unpair and a pair for the same two; an unchanged flag expects
					// nothing.
					if (e.pairable != !st) {
						for (PairEvent p : pairs_of(id)) {
							want.push_back({ false, p.a, p.b });
						}
						e.pairable = !st;
						e.mask = st ? 0 : 0xFFFFF;
						for (PairEvent p : pairs_of(id)) {
							want.push_back(p);
						}
					}
					phase.set_static(id, st);
					what = "set_static";
				} else if (op < 92) {
					// Collected before the erase, since pairs_of looks the id up with operator[]
					// and would otherwise insert a blank element.
					for (PairEvent p : pairs_of(id)) {
						want.push_back({ false, p.a, p.b });
					}
					phase.remove(id);
					elements.erase(it);
					what = "remove";
				} else {
					phase.update();
					what = "update";
				}
			}
			std::vector<PairEvent> got = unordered(r.take());
			want = unordered(want);
			ASSERT_EQ(got, want) << "seed " << seed << " step " << step << " " << what << "\n got " << describe(got)
								 << "\n want " << describe(want);
			ASSERT_TRUE(r.faults.empty()) << r.faults[0];
			// Culls are compared only on steps 0, 10, 20 and so on.
			if (step % 10) {
				continue;
			}
			CollisionObjectSW *results[512];
			int subs[512];
			for (int q = 0; q < 3; q++) {
				AABB qb = random_box();
				Vector3 from(rnd.grid(40), rnd.grid(40), rnd.grid(40));
				Vector3 to(rnd.grid(40), rnd.grid(40), rnd.grid(40));
				std::multiset<int> want_hits;
				for (auto &kv : elements) {
					const AABB &b = kv.second.box;
					if (!has_surface(b)) {
						continue;
					}
					// Query 0 is a box, 1 a point treated as a box without size, and 2 a segment.
					// Static elements are expected as hits too, as the flag affects pairing only.
					bool hit = q == 0 ? meets(qb, b) : q == 1 ? meets(AABB(qb.position, Vector3()), b) : b.intersects_segment(from, to);
					if (hit) {
						want_hits.insert(kv.second.subindex);
					}
				}
				int n = 0;
				ASSERT_TRUE(cull_matches(&phase, q, qb, from, to, want_hits, rnd, results, subs, 512, n))
						<< "seed " << seed << " step " << step;
			}
		}
	}
}
