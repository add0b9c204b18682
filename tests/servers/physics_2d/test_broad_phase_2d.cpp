#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "core/project_settings.h"
#include "servers/physics_2d/broad_phase_2d_bvh.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "tests/core/math/math_test_helpers.h"
#include "tests/test_utils.h"

namespace {

struct TestObject : public CollisionObject2DSW {
	explicit TestObject(Type p_type = TYPE_BODY) :
			CollisionObject2DSW(p_type) {}
	void shapes_changed() override {}
	void set_space(Space2DSW *) override {}
};

// Records every pair and unpair, keyed by the two subindices, and checks that an unpair
// comes once per pair with the pointer its pair call returned.
struct PairLog {
	std::map<std::pair<int, int>, void *> live;
	int pairs = 0;
	int unpairs = 0;
	int errors = 0;
	uintptr_t next_data = 1;
	bool check_order = false; // the tree reports the smaller id first

	static std::pair<int, int> key(int p_a, int p_b) { return p_a < p_b ? std::make_pair(p_a, p_b) : std::make_pair(p_b, p_a); }

	static void *pair(CollisionObject2DSW *p_a, int p_sa, CollisionObject2DSW *p_b, int p_sb, void *p_ud) {
		PairLog *log = static_cast<PairLog *>(p_ud);
		log->pairs++;
		if (p_a == p_b || (log->check_order && p_sa > p_sb)) {
			log->errors++;
		}
		void *data = reinterpret_cast<void *>(log->next_data++);
		if (!log->live.insert({ key(p_sa, p_sb), data }).second) {
			log->errors++;
		}
		return data;
	}
	static void unpair(CollisionObject2DSW *p_a, int p_sa, CollisionObject2DSW *p_b, int p_sb, void *p_data, void *p_ud) {
		(void)p_a;
		(void)p_b;
		PairLog *log = static_cast<PairLog *>(p_ud);
		log->unpairs++;
		auto it = log->live.find(key(p_sa, p_sb));
		if (it == log->live.end() || it->second != p_data) {
			log->errors++;
			return;
		}
		log->live.erase(it);
	}
	void install(BroadPhase2DSW *p_bp) {
		p_bp->set_pair_callback(pair, this);
		p_bp->set_unpair_callback(unpair, this);
	}
};

struct Model {
	BroadPhase2DSW::ID id;
	TestObject *owner;
	Rect2 rect;
	bool is_static;
};

bool strict_overlap(const Rect2 &p_a, const Rect2 &p_b) {
	return p_a.position.x < p_b.position.x + p_b.size.x && p_b.position.x < p_a.position.x + p_a.size.x &&
			p_a.position.y < p_b.position.y + p_b.size.y && p_b.position.y < p_a.position.y + p_a.size.y;
}

bool inclusive_overlap(const Rect2 &p_a, const Rect2 &p_b) {
	return p_a.position.x <= p_b.position.x + p_b.size.x && p_b.position.x <= p_a.position.x + p_a.size.x &&
			p_a.position.y <= p_b.position.y + p_b.size.y && p_b.position.y <= p_a.position.y + p_a.size.y;
}

Rect2 random_rect(std::mt19937 &p_rng, bool p_odd_cases) {
	std::uniform_real_distribution<float> pos(-500, 1500);
	std::uniform_real_distribution<float> size(0, 250);
	int kind = std::uniform_int_distribution<int>(0, 99)(p_rng);
	if (p_odd_cases) {
		if (kind < 3) {
			return Rect2(pos(p_rng), pos(p_rng), 4000, 3500); // large in cells
		}
		if (kind < 4) {
			return Rect2(); // out of the grid
		}
		if (kind < 5) {
			return Rect2(NAN, pos(p_rng), 10, 10);
		}
		if (kind < 6) {
			return Rect2(-1e30f, pos(p_rng), 2e30f, 5); // beyond the cell maths
		}
		if (kind < 7) {
			return Rect2(pos(p_rng), pos(p_rng), INFINITY, 5);
		}
	}
	return Rect2(pos(p_rng), pos(p_rng), size(p_rng), size(p_rng));
}

// Random create, move, set-static, remove and layer changes, checked after every step
// against a brute force over the model: the pairs, each unpair once with its pair's
// pointer, and both culls.
template <class BP>
void run_random(unsigned p_seed, bool p_exact, bool p_odd_cases) {
	std::mt19937 rng(p_seed);
	std::unique_ptr<BP> bp(new BP);
	PairLog log;
	// Ids are reused after removal while subindices grow: no order to check here.
	log.install(bp.get());

	std::vector<std::unique_ptr<TestObject>> owners;
	for (int i = 0; i < 6; i++) {
		owners.emplace_back(new TestObject(i % 3 == 0 ? CollisionObject2DSW::TYPE_AREA : CollisionObject2DSW::TYPE_BODY));
		owners.back()->set_collision_layer(1u << (i % 3));
		owners.back()->set_collision_mask(i == 5 ? 0u : 7u);
	}
	std::map<int, Model> model; // by subindex
	int next_sub = 0;

	auto in_grid = [&](const Model &m) { return !p_exact || m.rect != Rect2(); };
	auto expected_pair = [&](const Model &a, const Model &b) {
		if (a.owner == b.owner || (a.is_static && b.is_static) || !in_grid(a) || !in_grid(b)) {
			return false;
		}
		if (p_exact) {
			return strict_overlap(a.rect, b.rect) && a.owner->test_collision_mask(b.owner);
		}
		return inclusive_overlap(a.rect, b.rect);
	};

	for (int step = 0; step < 600; step++) {
		int op = std::uniform_int_distribution<int>(0, 99)(rng);
		if (op < 30 || model.size() < 4) {
			Model m;
			m.owner = owners[std::uniform_int_distribution<int>(0, 5)(rng)].get();
			m.rect = random_rect(rng, p_odd_cases);
			m.is_static = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
			int sub = next_sub++;
			m.id = bp->create(m.owner, sub, m.rect, m.is_static);
			if (p_exact) {
				bp->move(m.id, m.rect);
				bp->set_static(m.id, m.is_static);
			}
			model[sub] = m;
		} else {
			auto it = model.begin();
			std::advance(it, std::uniform_int_distribution<int>(0, int(model.size()) - 1)(rng));
			Model &m = it->second;
			if (op < 70) {
				m.rect = random_rect(rng, p_odd_cases);
				bp->move(m.id, m.rect);
			} else if (op < 80) {
				m.is_static = !m.is_static;
				bp->set_static(m.id, m.is_static);
			} else if (op < 95) {
				bp->remove(m.id);
				model.erase(it);
			} else {
				// A layer change is seen when the owner's elements next move, even in place.
				TestObject *o = m.owner;
				o->set_collision_layer(o->get_collision_layer() ^ 3u);
				for (auto &e : model) {
					if (e.second.owner == o) {
						bp->move(e.second.id, e.second.rect);
					}
				}
			}
		}
		bp->update();

		ASSERT_EQ(log.errors, 0) << "step " << step;
		for (auto &a : model) {
			for (auto &b : model) {
				if (a.first >= b.first) {
					continue;
				}
				bool want = expected_pair(a.second, b.second);
				bool have = log.live.count({ a.first, b.first }) != 0;
				if (p_exact) {
					ASSERT_EQ(have, want) << "step " << step << " pair " << a.first << "," << b.first;
				} else if (want) {
					ASSERT_TRUE(have) << "step " << step << " pair " << a.first << "," << b.first;
				}
				if (have) {
					ASSERT_NE(a.second.owner, b.second.owner);
					ASSERT_FALSE(a.second.is_static && b.second.is_static);
				}
			}
		}
		for (auto &p : log.live) {
			ASSERT_TRUE(model.count(p.first.first) && model.count(p.first.second)) << "a removed element is still paired";
		}

		// Culls: the same elements as the brute force, each once, never past the maximum.
		CollisionObject2DSW *results[512];
		int subs[512];
		Rect2 q = random_rect(rng, false);
		q.size *= 3;
		int max = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? std::uniform_int_distribution<int>(0, 5)(rng) : 512;
		int n = bp->cull_aabb(q, results, max, subs);
		std::set<int> want_aabb, got_aabb;
		for (auto &e : model) {
			if (in_grid(e.second) && strict_overlap(e.second.rect, q)) {
				want_aabb.insert(e.first);
			}
		}
		ASSERT_LE(n, max);
		for (int i = 0; i < n; i++) {
			ASSERT_TRUE(got_aabb.insert(subs[i]).second) << "reported twice";
			ASSERT_EQ(results[i], model[subs[i]].owner);
			ASSERT_TRUE(want_aabb.count(subs[i])) << "step " << step;
		}
		if (n < max) {
			ASSERT_EQ(got_aabb, want_aabb) << "step " << step;
		}

		Vector2 from = random_rect(rng, false).position;
		Vector2 to = std::uniform_int_distribution<int>(0, 4)(rng) == 0 ? Vector2(from.x, from.y + 900)
																	   : random_rect(rng, false).position;
		n = bp->cull_segment(from, to, results, 512, subs);
		std::set<int> want_seg, got_seg;
		for (auto &e : model) {
			if (in_grid(e.second) && e.second.rect.intersects_segment(from, to)) {
				want_seg.insert(e.first);
			}
		}
		for (int i = 0; i < n; i++) {
			ASSERT_TRUE(got_seg.insert(subs[i]).second);
		}
		ASSERT_EQ(got_seg, want_seg) << "step " << step;
	}

	// Removing everything ends every pair.
	for (auto &e : model) {
		bp->remove(e.second.id);
	}
	EXPECT_EQ(log.errors, 0);
	EXPECT_TRUE(log.live.empty());
	EXPECT_EQ(log.pairs, log.unpairs);
}

TEST(BroadPhase2DHashGridRandom, MatchesBruteForce) {
	for (unsigned seed = 1; seed <= 4; seed++) {
		SCOPED_TRACE(seed);
		run_random<BroadPhase2DHashGrid>(seed, true, false);
	}
}

TEST(BroadPhase2DHashGridRandom, LargeOutsideAndNonFiniteRectangles) {
	for (unsigned seed = 11; seed <= 14; seed++) {
		SCOPED_TRACE(seed);
		run_random<BroadPhase2DHashGrid>(seed, true, true);
	}
}

TEST(BroadPhase2DBVHRandom, MatchesBruteForce) {
	for (unsigned seed = 1; seed <= 4; seed++) {
		SCOPED_TRACE(seed);
		run_random<BroadPhase2DBVH>(seed, false, false);
	}
}

class BroadPhase2DHashGridSettings : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	void SetUp() override { settings = new_object<ProjectSettings>(); }
	void TearDown() override { free_object(settings); }
};

TEST_F(BroadPhase2DHashGridSettings, TableSizeAndCellSize) {
	{
		BroadPhase2DHashGrid grid;
		EXPECT_EQ(grid.get_bucket_count(), 6151u);
		EXPECT_EQ(grid.get_cell_size(), 128);
		EXPECT_EQ(int(settings->get_setting("physics/2d/cell_size")), 128);
	}
	settings->set_setting("physics/2d/bp_hash_table_size", 6151);
	{
		BroadPhase2DHashGrid grid;
		EXPECT_EQ(grid.get_bucket_count(), 12289u); // strictly greater
	}
	// Sizes with no prime above them and cells of no size are clamped, with one warning each.
	settings->set_setting("physics/2d/bp_hash_table_size", int64_t(1610612741));
	settings->set_setting("physics/2d/cell_size", 0);
	ReportCapture capture;
	BroadPhase2DHashGrid grid;
	EXPECT_EQ(grid.get_bucket_count(), 6151u);
	EXPECT_EQ(grid.get_cell_size(), 1);
	int warnings = 0;
	for (const auto &r : capture.reports) {
		warnings += r.kind == ERR_KIND_WARNING;
	}
	EXPECT_EQ(warnings, 2);
	TestObject o1, o2;
	BroadPhase2DSW::ID a = grid.create(&o1);
	BroadPhase2DSW::ID b = grid.create(&o2);
	grid.move(a, Rect2(0, 0, 10, 10));
	grid.move(b, Rect2(5, 5, 10, 10));
	CollisionObject2DSW *res[4];
	int subs[4];
	EXPECT_EQ(grid.cull_aabb(Rect2(6, 6, 1, 1), res, 4, subs), 2);
	EXPECT_EQ(grid.cull_segment(Vector2(-5, 7), Vector2(20, 7), res, 4, subs), 2);
}

TEST(BroadPhase2DLargerPrime, Table) {
	EXPECT_EQ(larger_prime(0), 5u);
	EXPECT_EQ(larger_prime(5), 13u);
	EXPECT_EQ(larger_prime(4096), 6151u);
	EXPECT_EQ(larger_prime(1610612740), 1610612741u);
	ReportCapture capture;
	EXPECT_EQ(larger_prime(1610612741), 0u);
	EXPECT_EQ(capture.last().condition, "Condition \"primes[idx] == 0\" is true. Returned: 0");
}

TEST(BroadPhase2DHashGridCases, CellsPairsAndReports) {
	BroadPhase2DHashGrid grid;
	PairLog log;
	log.install(&grid);
	TestObject o1, o2, o3;

	// Ids from 1; the element starts outside the grid whatever create is given.
	BroadPhase2DSW::ID a = grid.create(&o1, 7, Rect2(0, 0, 50, 50), true);
	EXPECT_EQ(a, 1u);
	EXPECT_FALSE(grid.is_static(a));
	EXPECT_EQ(grid.get_subindex(a), 7);
	EXPECT_EQ(grid.get_object(a), &o1);

	// The far edge on a cell boundary covers the next cell: the two share cell 1 and pair,
	// but only touch, so nothing is reported.
	BroadPhase2DSW::ID b = grid.create(&o2, 8);
	grid.move(a, Rect2(0, 0, 128, 10));
	grid.move(b, Rect2(128, 0, 10, 10));
	EXPECT_EQ(grid.get_pair_record_count(a), 1);
	EXPECT_EQ(log.pairs, 0);
	// Overlapping now: reported once; moving within the same cells changes nothing else.
	grid.move(b, Rect2(127, 0, 10, 10));
	EXPECT_EQ(log.pairs, 1);
	grid.move(b, Rect2(126, 1, 10, 10));
	EXPECT_EQ(log.pairs, 1);
	EXPECT_EQ(log.unpairs, 0);

	// Entries of one object never pair.
	BroadPhase2DSW::ID a2 = grid.create(&o1, 9);
	grid.move(a2, Rect2(120, 0, 20, 20));
	EXPECT_EQ(grid.get_pair_record_count(a2), 1); // with b only

	// A layer change then a move in place re-tests every pair.
	o2.set_collision_layer(0);
	o2.set_collision_mask(0);
	grid.move(b, Rect2(126, 1, 10, 10));
	EXPECT_EQ(log.unpairs, 2);
	EXPECT_EQ(grid.get_pair_record_count(b), 0);
	EXPECT_TRUE(log.live.empty());

	// A large element pairs with everything of other owners, even outside the grid, and
	// reports only overlaps.
	o2.set_collision_layer(1);
	o2.set_collision_mask(1);
	BroadPhase2DSW::ID outside = grid.create(&o2, 10);
	grid.move(b, Rect2(126, 1, 10, 10));
	BroadPhase2DSW::ID large = grid.create(&o3, 11);
	int before = log.pairs;
	grid.move(large, Rect2(-5000, -5000, 10000, 10000));
	EXPECT_EQ(grid.get_pair_record_count(outside), 1);
	EXPECT_EQ(grid.get_pair_record_count(large), 4);
	EXPECT_EQ(log.pairs - before, 3);

	// An element entering while the large one is present holds a second reference to the
	// pair, which the large one's exit does not take back: removing it must release it.
	grid.move(outside, Rect2(3000, 3000, 5, 5));
	EXPECT_EQ(log.pairs - before, 4);
	int unpairs_before = log.unpairs;
	grid.remove(large);
	EXPECT_EQ(grid.get_pair_record_count(outside), 0);
	EXPECT_EQ(log.unpairs - unpairs_before, 4);
	EXPECT_EQ(log.errors, 0);
	for (auto &p : log.live) {
		EXPECT_TRUE(p.first.first != 11 && p.first.second != 11);
	}
	grid.move(outside, Rect2(3001, 3001, 5, 5)); // nothing left pointing at the removed element

	// Unknown ids report and do nothing.
	ReportCapture capture;
	grid.move(999, Rect2());
	grid.set_static(999, true);
	grid.remove(999);
	EXPECT_EQ(grid.get_object(999), nullptr);
	EXPECT_FALSE(grid.is_static(999));
	EXPECT_EQ(grid.get_subindex(999), -1);
	ASSERT_EQ(capture.count(), 6u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!E\" is true.");
	EXPECT_EQ(capture.reports[3].condition, "Condition \"!E\" is true. Returned: nullptr");
	EXPECT_EQ(capture.reports[4].condition, "Condition \"!E\" is true. Returned: false");
	EXPECT_EQ(capture.reports[5].condition, "Condition \"!E\" is true. Returned: -1");

	// Queries: the maximum holds, a vertical segment walks its column, from == to finds nothing.
	CollisionObject2DSW *res[8];
	int subs[8];
	EXPECT_EQ(grid.cull_aabb(Rect2(-10, -10, 300, 300), res, 0, subs), 0);
	EXPECT_EQ(grid.cull_segment(Vector2(2, 2), Vector2(2, 2), res, 8, subs), 0);
	EXPECT_EQ(grid.cull_segment(Vector2(3, -100), Vector2(3, 100), res, 8, subs), 1);
	// A segment of non-finite or huge extent scans the elements instead of the cells.
	EXPECT_EQ(grid.cull_segment(Vector2(-1e30f, 3), Vector2(1e30f, 3), res, 8, subs), 3);
	EXPECT_EQ(grid.cull_aabb(Rect2(-1e30f, -1e30f, 2e30f, 2e30f), res, 8, subs), 4);
	EXPECT_LE(grid.cull_segment(Vector2(NAN, 3), Vector2(1, 3), res, 8, subs), 8);
}

TEST(BroadPhase2DBVHCases, ReportsAndIds) {
	BroadPhase2DBVH bvh;
	PairLog log;
	log.check_order = true;
	log.install(&bvh);
	TestObject wall(CollisionObject2DSW::TYPE_BODY), body, area(CollisionObject2DSW::TYPE_AREA);

	BroadPhase2DSW::ID s = bvh.create(&wall, 1, Rect2(0, 0, 10, 10), true);
	EXPECT_EQ(s, 1u);
	EXPECT_TRUE(bvh.is_static(s));
	// A non-static element over a static one pairs inside create.
	BroadPhase2DSW::ID d = bvh.create(&body, 2, Rect2(5, 5, 10, 10), false);
	EXPECT_EQ(log.pairs, 1);
	EXPECT_EQ(bvh.get_object(d), &body);
	EXPECT_EQ(bvh.get_subindex(d), 2);

	// A move reports nothing until the next update.
	BroadPhase2DSW::ID far = bvh.create(&area, 3, Rect2(100, 100, 5, 5), false);
	bvh.move(far, Rect2(6, 6, 2, 2));
	EXPECT_EQ(log.pairs, 1);
	bvh.update();
	EXPECT_EQ(log.pairs, 3); // with the wall and the body: kinds do not matter

	// Two statics never pair; making one dynamic pairs at once; the same flag again is silent.
	TestObject wall2;
	BroadPhase2DSW::ID s2 = bvh.create(&wall2, 4, Rect2(1, 1, 2, 2), true);
	int pairs = log.pairs;
	bvh.set_static(s2, true);
	EXPECT_EQ(log.pairs, pairs);
	bvh.set_static(s2, false);
	EXPECT_GT(log.pairs, pairs);

	// Removing ends every pair with its pointer; the next create reuses the id.
	bvh.remove(d);
	EXPECT_EQ(log.errors, 0);
	for (auto &p : log.live) {
		EXPECT_NE(p.first.first, 2);
		EXPECT_NE(p.first.second, 2);
	}
	BroadPhase2DSW::ID again = bvh.create(&body, 5, Rect2(500, 500, 1, 1), false);
	EXPECT_EQ(again, d);

	CollisionObject2DSW *res[8];
	int subs[8];
	EXPECT_EQ(bvh.cull_aabb(Rect2(-10, -10, 300, 300), res, 0, subs), 0);
	EXPECT_EQ(bvh.cull_aabb(Rect2(-10, -10, 300, 300), res, 8, subs), 3);
	EXPECT_EQ(bvh.cull_segment(Vector2(-5, 7), Vector2(50, 7), res, 8, subs), 2);
	EXPECT_EQ(log.errors, 0);
}

} // namespace
