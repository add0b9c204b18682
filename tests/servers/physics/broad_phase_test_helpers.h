#ifndef ZARVO_TESTS_BROAD_PHASE_TEST_HELPERS_H
#define ZARVO_TESTS_BROAD_PHASE_TEST_HELPERS_H

// What the broad-phase and collision-object tests share: a concrete collision object, a
// recorder of pair and unpair callbacks that hands out a distinct pair datum per pair and
// checks that every unpair returns it, and a small random source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/collision_object_sw.h"

// A body or an area with nothing but the collision-object base.
struct TestCollisionObjectSW : CollisionObjectSW {
	int shapes_changed_count = 0;
	explicit TestCollisionObjectSW(Type p_type = TYPE_BODY) :
			CollisionObjectSW(p_type) {}
	void shapes_changed() override { shapes_changed_count++; }
	void set_space(SpaceSW *p_space) override { move_to_space(p_space); }
	using CollisionObjectSW::_set_static;
	using CollisionObjectSW::_set_transform;
	using CollisionObjectSW::update_shapes;
	using CollisionObjectSW::update_shapes_with_motion;
};

// One side of a pair: owner and subindex.
typedef std::pair<CollisionObjectSW *, int> PairSide;

struct PairEvent {
	bool pair; // false: an unpair
	PairSide a;
	PairSide b;
	bool operator<(const PairEvent &p_o) const { return std::tie(pair, a, b) < std::tie(p_o.pair, p_o.a, p_o.b); }
	bool operator==(const PairEvent &p_o) const { return pair == p_o.pair && a == p_o.a && b == p_o.b; }
};

inline std::string describe(const std::vector<PairEvent> &p_events) {
	std::string s;
	for (const PairEvent &e : p_events) {
		s += (e.pair ? "pair " : "unpair ") + std::to_string(uintptr_t(e.a.first) % 4096) + ":" + std::to_string(e.a.second) +
				" " + std::to_string(uintptr_t(e.b.first) % 4096) + ":" + std::to_string(e.b.second) + "; ";
	}
	return s;
}

struct PairRecorder {
	std::vector<PairEvent> events;
	// The live pairs as announced, each with the datum its pair callback returned.
	std::map<std::pair<PairSide, PairSide>, void *> live;
	uintptr_t next_datum = 0x1000;
	std::vector<std::string> faults;
	bool return_null = false;

	static void *pair(CollisionObjectSW *p_a, int p_sa, CollisionObjectSW *p_b, int p_sb, void *p_self) {
		PairRecorder *self = static_cast<PairRecorder *>(p_self);
		PairSide a(p_a, p_sa), b(p_b, p_sb);
		self->events.push_back({ true, a, b });
		void *datum = self->return_null ? nullptr : reinterpret_cast<void *>(self->next_datum += 16);
		if (self->live.count({ a, b }) || self->live.count({ b, a })) {
			self->faults.push_back("pair announced twice");
		}
		self->live[{ a, b }] = datum;
		return datum;
	}
	static void unpair(CollisionObjectSW *p_a, int p_sa, CollisionObjectSW *p_b, int p_sb, void *p_data, void *p_self) {
		PairRecorder *self = static_cast<PairRecorder *>(p_self);
		PairSide a(p_a, p_sa), b(p_b, p_sb);
		self->events.push_back({ false, a, b });
		auto it = self->live.find({ a, b });
		if (it == self->live.end()) {
			self->faults.push_back(self->live.count({ b, a }) ? "unpair in the other order than its pair" : "unpair of no pair");
			self->live.erase({ b, a });
			return;
		}
		if (it->second != p_data) {
			self->faults.push_back("unpair with another datum than its pair's");
		}
		self->live.erase(it);
	}
	void install(BroadPhaseSW *p_broad_phase) {
		p_broad_phase->set_pair_callback(pair, this);
		p_broad_phase->set_unpair_callback(unpair, this);
	}
	// The events since the last take, sorted.
	std::vector<PairEvent> take() {
		std::vector<PairEvent> e = events;
		events.clear();
		std::sort(e.begin(), e.end());
		return e;
	}
};

// A small deterministic generator, the same on every platform.
struct TestRandom {
	uint64_t state;
	explicit TestRandom(uint64_t p_seed) :
			state(p_seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
	uint32_t next() {
		state = state * 6364136223846793005ULL + 1442695040888963407ULL;
		return uint32_t(state >> 33);
	}
	int range(int p_n) { return int(next() % uint32_t(p_n)); }
	// A coordinate on a grid of quarters, so that boxes often touch exactly.
	real_t grid(int p_cells) { return real_t(range(p_cells)) * real_t(0.25); }
};

// One cull of p_phase, p_kind 0 a box, 1 the point at the box's position, 2 a segment, with
// room for every hit or, one time in three, a random limit: the count must be what the
// limit leaves of p_want (subindices) and every hit one of them. The hits stay in r_results
// and r_subindices; the count is in r_count.
inline ::testing::AssertionResult cull_matches(BroadPhaseSW *p_phase, int p_kind, const AABB &p_box, const Vector3 &p_from,
		const Vector3 &p_to, const std::multiset<int> &p_want, TestRandom &p_rnd, CollisionObjectSW **r_results,
		int *r_subindices, int p_room, int &r_count) {
	int limit = p_rnd.range(3) == 0 ? p_rnd.range(int(p_want.size()) + 2) : p_room;
	r_count = p_kind == 0 ? p_phase->cull_aabb(p_box, r_results, limit, r_subindices)
			: p_kind == 1 ? p_phase->cull_point(p_box.position, r_results, limit, r_subindices)
						  : p_phase->cull_segment(p_from, p_to, r_results, limit, r_subindices);
	if (r_count != std::min(limit, int(p_want.size()))) {
		return ::testing::AssertionFailure() << "cull " << p_kind << " gave " << r_count << " of " << p_want.size()
											 << " with room for " << limit;
	}
	std::multiset<int> got(r_subindices, r_subindices + r_count);
	if (!std::includes(p_want.begin(), p_want.end(), got.begin(), got.end())) {
		return ::testing::AssertionFailure() << "cull " << p_kind << " gave an element it should not";
	}
	return ::testing::AssertionSuccess();
}

// A box-bounded shape: set_data takes the half extents.
struct TestBoxShapeSW : ShapeSW {
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_BOX; }
	void project_range(const Vector3 &, const Transform &, real_t &r_min, real_t &r_max) const override { r_min = r_max = 0; }
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount, SupportKind &) const override { r_amount = 0; }
	Vector3 get_closest_point_to(const Vector3 &p_point) const override { return p_point; }
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override { return false; }
	bool intersect_point(const Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(real_t) const override { return Vector3(); }
	void set_data(const Variant &p_data) override {
		Vector3 h = p_data;
		configure(AABB(-h, h * 2));
	}
	Variant get_data() const override { return Variant(); }
	explicit TestBoxShapeSW(const Vector3 &p_half = Vector3(1, 1, 1)) { set_data(p_half); }
};

#endif // ZARVO_TESTS_BROAD_PHASE_TEST_HELPERS_H
