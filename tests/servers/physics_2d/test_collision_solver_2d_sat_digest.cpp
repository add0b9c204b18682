#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/servers/physics_2d/sat_digest_2d.h"

// Every routine of the dispatcher, in all eight variants and both argument orders, on a
// fixed table of random pairs: rotated, scaled, skewed, degenerate and NaN transforms,
// motions, margins, a cached axis, large outlines and empty ones. What each call gives (the
// result, the stored axis and every contact pair, bit for bit) is folded into one digest
// per pair of shape types. The digests were taken from the plain computation (every
// projection through the shapes' own placed-transform routines), so a faster path that
// changes a single bit of any result fails here, naming the pair.
//
// The inputs come from the engine's own arithmetic on raw mt19937 words (no library
// distribution, no sine or cosine), so the table is the same with every standard library.

namespace {

class SatDigestInput2D {
	std::mt19937 rng;

public:
	explicit SatDigestInput2D(uint32_t p_seed) :
			rng(p_seed) {}

	uint32_t word() { return uint32_t(rng()); }
	// In [0, 1), from the top 24 bits.
	real_t unit() { return real_t(word() >> 8) * real_t(1.0 / 16777216.0); }
	real_t range(real_t p_lo, real_t p_hi) { return p_lo + (p_hi - p_lo) * unit(); }
	bool chance(uint32_t p_percent) { return word() % 100 < p_percent; }

	Vector2 vector(real_t p_span) { return Vector2(range(-p_span, p_span), range(-p_span, p_span)); }

	// A unit direction without trigonometry: a random vector normalised.
	Vector2 direction() {
		Vector2 v;
		do {
			v = vector(1);
		} while (v.length_squared() < 0.01f);
		return v.normalized();
	}

	Transform2D transform() {
		Transform2D t;
		Vector2 x = direction();
		switch (word() % 8) {
			case 0:
			case 1:
			case 2: // a rotation
				t.elements[0] = x;
				t.elements[1] = Vector2(-x.y, x.x);
				break;
			case 3: { // rotated and uniformly scaled
				real_t s = range(0.3f, 3);
				t.elements[0] = x * s;
				t.elements[1] = Vector2(-x.y, x.x) * s;
			} break;
			case 4: // rotated and scaled per axis, maybe mirrored
				t.elements[0] = x * range(0.3f, 3);
				t.elements[1] = Vector2(-x.y, x.x) * range(-3, 3);
				break;
			case 5: // skewed
				t.elements[0] = vector(2);
				t.elements[1] = vector(2);
				break;
			case 6: // a column of zero or a collapsed basis
				t.elements[0] = chance(50) ? Vector2() : x;
				t.elements[1] = chance(50) ? x * 2 : Vector2();
				break;
			case 7: // a NaN somewhere
				t.elements[0] = x;
				t.elements[1] = Vector2(-x.y, x.x);
				t.elements[word() % 3][word() % 2] = NAN;
				break;
		}
		t.elements[2] = vector(1.5f);
		return t;
	}

	// Points on the unit circle by the rational parametrisation, in the order of t: a
	// convex outline. Sometimes shuffled into a non-convex one, the way a scene file could.
	PoolVector<Vector2> outline(int p_count) {
		std::vector<real_t> ts;
		for (int i = 0; i < p_count; i++) {
			ts.push_back(range(-6, 6));
		}
		std::sort(ts.begin(), ts.end());
		if (chance(10)) {
			for (int i = p_count - 1; i > 0; i--) {
				std::swap(ts[i], ts[word() % uint32_t(i + 1)]);
			}
		}
		real_t sx = range(0.2f, 1.5f), sy = range(0.2f, 1.5f);
		PoolVector<Vector2> pts;
		for (real_t t : ts) {
			real_t d = 1 + t * t;
			pts.push_back(Vector2(sx * (1 - t * t) / d, sy * 2 * t / d));
		}
		return pts;
	}

	std::unique_ptr<Shape2DSW> shape(Physics2DServer::ShapeType p_type) {
		switch (p_type) {
			case Physics2DServer::SHAPE_SEGMENT: {
				auto s = std::make_unique<SegmentShape2DSW>();
				Vector2 a = vector(1.5f);
				s->set_data(Rect2(a, chance(5) ? a : vector(1.5f)));
				return s;
			}
			case Physics2DServer::SHAPE_CIRCLE: {
				auto s = std::make_unique<CircleShape2DSW>();
				s->set_data(chance(5) ? real_t(0) : range(0.05f, 1.2f));
				return s;
			}
			case Physics2DServer::SHAPE_RECTANGLE: {
				auto s = std::make_unique<RectangleShape2DSW>();
				s->set_data(Vector2(range(0, 1.2f), range(0, 1.2f)));
				return s;
			}
			case Physics2DServer::SHAPE_CAPSULE: {
				auto s = std::make_unique<CapsuleShape2DSW>();
				s->set_data(Vector2(range(0.05f, 0.8f), chance(10) ? real_t(0) : range(0, 2)));
				return s;
			}
			default: {
				auto s = std::make_unique<ConvexPolygonShape2DSW>();
				uint32_t w = word() % 100;
				// Mostly small outlines, a few past any small buffer, a few empty.
				int count = w < 4 ? 0 : w < 8 ? 1 + int(word() % 2) : w < 12 ? 60 + int(word() % 20) : 3 + int(word() % 6);
				if (count > 0) {
					s->set_data(outline(count));
				}
				return s;
			}
		}
	}
};


uint64_t digest_pair(Physics2DServer::ShapeType p_type_A, Physics2DServer::ShapeType p_type_B, int p_cases) {
	SatDigestInput2D in(uint32_t(p_type_A * 100 + p_type_B));
	SatDigest2D d;
	for (int c = 0; c < p_cases; c++) {
		std::unique_ptr<Shape2DSW> a = in.shape(p_type_A);
		std::unique_ptr<Shape2DSW> b = in.shape(p_type_B);
		// Near each other, so that every axis of the lists gets its turn.
		Transform2D xa = in.transform();
		Transform2D xb = in.transform();
		if (in.chance(50)) {
			xb.elements[2] = xa.elements[2] + in.vector(0.6f);
		}
		Vector2 motion_A = in.vector(1.5f);
		Vector2 motion_B = in.vector(1.5f);
		real_t margin_A = in.chance(20) ? real_t(0) : in.range(0, 0.3f);
		real_t margin_B = in.range(0, 0.3f);
		Vector2 cached = in.chance(30) ? in.direction() : Vector2();
		for (int variant = 0; variant < 8; variant++) {
			Vector2 ma = variant & 1 ? motion_A : Vector2();
			Vector2 mb = variant & 2 ? motion_B : Vector2();
			real_t ga = variant & 4 ? margin_A : 0;
			real_t gb = variant & 4 ? margin_B : 0;
			for (int order = 0; order < 2; order++) {
				for (int with_callback = 0; with_callback < 2; with_callback++) {
					Vector2 sep = cached;
					bool hit = order == 0 ?
							sat_2d_calculate_penetration(a.get(), xa, ma, b.get(), xb, mb, with_callback ? SatDigest2D::record<0xc0ffeeu> : nullptr,
									&d, false, &sep, ga, gb) :
							sat_2d_calculate_penetration(b.get(), xb, mb, a.get(), xa, ma, with_callback ? SatDigest2D::record<0xc0ffeeu> : nullptr,
									&d, true, &sep, gb, ga);
					d.add(uint32_t(hit) | uint32_t(variant << 4) | uint32_t(order << 8));
					d.add(sep);
				}
			}
		}
	}
	return d.h;
}

struct DigestRow {
	Physics2DServer::ShapeType a, b;
	uint64_t digest;
};

const DigestRow digest_rows[] = {
	{ Physics2DServer::SHAPE_SEGMENT, Physics2DServer::SHAPE_SEGMENT, 0xd4822bfdbca5601bull },
	{ Physics2DServer::SHAPE_SEGMENT, Physics2DServer::SHAPE_CIRCLE, 0x49422388dc9a97efull },
	{ Physics2DServer::SHAPE_SEGMENT, Physics2DServer::SHAPE_RECTANGLE, 0x1b150263e0c59157ull },
	{ Physics2DServer::SHAPE_SEGMENT, Physics2DServer::SHAPE_CAPSULE, 0x1008df408a0a3273ull },
	{ Physics2DServer::SHAPE_SEGMENT, Physics2DServer::SHAPE_CONVEX_POLYGON, 0xff4fe0bdbf51511bull },
	{ Physics2DServer::SHAPE_CIRCLE, Physics2DServer::SHAPE_CIRCLE, 0x9273df85c464a3b3ull },
	{ Physics2DServer::SHAPE_CIRCLE, Physics2DServer::SHAPE_RECTANGLE, 0x6fb7186f11770997ull },
	{ Physics2DServer::SHAPE_CIRCLE, Physics2DServer::SHAPE_CAPSULE, 0x81c9816b7c7e6663ull },
	{ Physics2DServer::SHAPE_CIRCLE, Physics2DServer::SHAPE_CONVEX_POLYGON, 0x7286f2cd7ee008c7ull },
	{ Physics2DServer::SHAPE_RECTANGLE, Physics2DServer::SHAPE_RECTANGLE, 0xc3ef836483bce813ull },
	{ Physics2DServer::SHAPE_RECTANGLE, Physics2DServer::SHAPE_CAPSULE, 0x74a6b53586fe1d33ull },
	{ Physics2DServer::SHAPE_RECTANGLE, Physics2DServer::SHAPE_CONVEX_POLYGON, 0x155b6d141dea5fdbull },
	{ Physics2DServer::SHAPE_CAPSULE, Physics2DServer::SHAPE_CAPSULE, 0xe3236a6b88918033ull },
	{ Physics2DServer::SHAPE_CAPSULE, Physics2DServer::SHAPE_CONVEX_POLYGON, 0x5e03689bbea9ff0full },
	{ Physics2DServer::SHAPE_CONVEX_POLYGON, Physics2DServer::SHAPE_CONVEX_POLYGON, 0x526c425a306db667ull },
};

TEST(SatFastPath2D, EveryResultMatchesThePlainComputation) {
	for (const DigestRow &row : digest_rows) {
		uint64_t got = digest_pair(row.a, row.b, 1000);
		EXPECT_EQ(got, row.digest) << "types " << row.a << " and " << row.b << ": 0x" << std::hex << got << "ull";
	}
}

// The interval test in float against the double steps it replaces, bit for bit, on every
// combination of a table of awkward values (zeros of both signs, the edges of the normal
// range where a half stops being exact, subnormals, the largest floats, infinities, NaN)
// and on random bit patterns of every kind.
TEST(SatFastPath2D, IntervalOffsetsMatchTheDoubleSteps) {
	auto plain = [](real_t p_min_A, real_t p_max_A, real_t p_min_B, real_t p_max_B, real_t &r_dmin, real_t &r_dmax) {
		double half = double(p_max_A - p_min_A) * 0.5;
		double mid = double(p_min_A + p_max_A) * 0.5;
		r_dmin = real_t(double(real_t(double(p_min_B) - half)) - mid);
		r_dmax = real_t(double(real_t(double(p_max_B) + half)) - mid);
	};
	auto bits = [](real_t p_v) {
		uint32_t u;
		std::memcpy(&u, &p_v, sizeof(u));
		return u;
	};
	int mismatches = 0;
	auto check = [&](real_t p_min_A, real_t p_max_A, real_t p_min_B, real_t p_max_B) {
		real_t want_min, want_max, got_min, got_max;
		plain(p_min_A, p_max_A, p_min_B, p_max_B, want_min, want_max);
		sat_2d_interval_offsets(p_min_A, p_max_A, p_min_B, p_max_B, got_min, got_max);
		if (bits(want_min) != bits(got_min) || bits(want_max) != bits(got_max)) {
			if (mismatches++ < 5) {
				ADD_FAILURE() << std::hexfloat << p_min_A << " " << p_max_A << " " << p_min_B << " " << p_max_B << ": " << got_min
							  << " " << got_max << " instead of " << want_min << " " << want_max;
			}
		}
	};
	const real_t inf = std::numeric_limits<real_t>::infinity();
	const real_t big = std::numeric_limits<real_t>::max();
	const real_t values[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.25f, -7.75f, 1e-8f, -1e-7f, 1e30f, -3e38f, big, -big, inf, -inf,
		std::numeric_limits<real_t>::quiet_NaN(), 0x1p-126f, -0x1p-126f, 0x1p-125f, 0x1.000002p-125f, 0x1.fffffep-126f,
		0x1.000002p-126f, -0x1.000002p-126f, 0x1p-149f, -0x1p-149f, 0x3p-149f, 0x1.7p-130f, -0x1.9p-140f };
	for (real_t a : values) {
		for (real_t b : values) {
			for (real_t c : values) {
				for (real_t d : values) {
					check(a, b, c, d);
				}
			}
		}
	}
	// Random words, so every exponent and payload turns up; then near-equal pairs, whose
	// widths and sums are the small and subnormal ones.
	std::mt19937 rng(5657);
	auto any = [&]() {
		uint32_t u = uint32_t(rng());
		real_t v;
		std::memcpy(&v, &u, sizeof(v));
		return v;
	};
	for (int i = 0; i < 400000; i++) {
		check(any(), any(), any(), any());
		real_t lo = any();
		uint32_t u = bits(lo) ^ (uint32_t(rng()) & 0x7);
		real_t near;
		std::memcpy(&near, &u, sizeof(near));
		check(lo, near, any(), any());
		check(lo, -near, lo, near);
	}
	EXPECT_EQ(mismatches, 0);
}

// Each float threshold against the double it stands for: every float within 4,096 steps of
// it on both signs, the specials and random words decide alike.
TEST(SatFastPath2D, FloatThresholdsMatchTheDoubleTests) {
	struct Row {
		double limit;
		real_t above; // double(x) > limit is x > above
		real_t below; // double(x) < limit is x < below
	};
	const Row rows[] = {
		{ SHAPE_2D_SUPPORT_THRESHOLD, SHAPE_2D_SUPPORT_ABOVE, SHAPE_2D_SUPPORT_BELOW },
		{ 1.0 - SHAPE_2D_SUPPORT_THRESHOLD, SHAPE_2D_ACROSS_BELOW, SHAPE_2D_ACROSS_BELOW },
		{ 0.00001, SAT_2D_TINY_ABOVE, SAT_2D_TINY_BELOW },
	};
	std::mt19937 rng(5658);
	for (const Row &row : rows) {
		int mismatches = 0;
		auto check = [&](real_t p_x) {
			bool above_ok = (double(p_x) > row.limit) == (p_x > row.above);
			bool below_ok = (double(p_x) < row.limit) == (p_x < row.below);
			// The across threshold is only ever tested from below.
			if (row.above == SHAPE_2D_ACROSS_BELOW) {
				above_ok = true;
			}
			if (!above_ok || !below_ok) {
				if (mismatches++ < 3) {
					ADD_FAILURE() << std::hexfloat << p_x << " against " << row.limit;
				}
			}
		};
		real_t start = real_t(row.limit);
		for (real_t sign : { 1.0f, -1.0f }) {
			real_t up = start * sign, down = start * sign;
			for (int i = 0; i < 4096; i++) {
				check(up);
				check(down);
				up = std::nextafter(up, std::numeric_limits<real_t>::infinity());
				down = std::nextafter(down, -std::numeric_limits<real_t>::infinity());
			}
		}
		for (real_t v : { 0.0f, -0.0f, 1.0f, std::numeric_limits<real_t>::infinity(), -std::numeric_limits<real_t>::infinity(),
					 std::numeric_limits<real_t>::quiet_NaN(), std::numeric_limits<real_t>::denorm_min() }) {
			check(v);
		}
		for (int i = 0; i < 100000; i++) {
			uint32_t u = uint32_t(rng());
			real_t v;
			std::memcpy(&v, &u, sizeof(v));
			check(v);
		}
		EXPECT_EQ(mismatches, 0) << row.limit;
	}
}

} // namespace
