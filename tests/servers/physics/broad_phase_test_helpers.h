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

#endif // ZARVO_TESTS_BROAD_PHASE_TEST_HELPERS_H
