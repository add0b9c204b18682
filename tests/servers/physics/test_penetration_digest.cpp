#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "core/dictionary.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"
#include "tests/servers/physics/shape_pair_digest.h"

// Every bit the penetration solver gives (status, both witness points, the normal and
// the depth), and every bit of the pair routines that call it (the cylinder pairs),
// folded into one digest per pair of shapes over many poses. The digests were taken
// from the solver before it was made faster; a faster solver must give the same bits.
// A change of result on purpose means taking new digests (set
// ZARVO_PRINT_SAT_DIGESTS=1 to print them).

namespace {

using Digest = ShapePairDigest;
constexpr ContactCallback digest_contact = digest_shape_pair_contact;

// Random turns, sometimes scaled, flattened or nearly aligned (parallel axes, face and
// edge supports); origins within p_reach.
Transform random_pose(std::mt19937 &p_rng, real_t p_reach, int p_round) {
	std::uniform_real_distribution<float> u(-1, 1);
	const Vector3 origin = Vector3(u(p_rng), u(p_rng), u(p_rng)) * p_reach;
	if (p_round % 6 == 1) {
		return Transform(Basis(Vector3(0, 0, 1), u(p_rng) * 0.001f), origin);
	}
	const Vector3 axis = Vector3(u(p_rng), u(p_rng), u(p_rng)) + Vector3(0.01f, 0, 0);
	Basis basis(axis.normalized(), u(p_rng) * 3.1f);
	const float s = u(p_rng);
	if (s > 0.6f) {
		basis.scale(Vector3(1.5f, 0.5f, 1));
	} else if (s < -0.95f) {
		basis.scale(Vector3(1, 0, 1)); // Flattened: a basis without an inverse.
	}
	return Transform(basis, origin);
}

struct Shapes {
	SphereShapeSW sphere;
	BoxShapeSW box;
	CapsuleShapeSW capsule;
	CylinderShapeSW cylinder_A;
	CylinderShapeSW cylinder_B;
	ConvexPolygonShapeSW hull;

	Shapes() {
		PoolVector<Vector3> points;
		for (int i = 0; i < 12; i++) {
			const real_t a = real_t(i) * 0.5236f;
			points.push_back(Vector3(0.5f * std::cos(a), (i % 3 - 1) * 0.4f, 0.5f * std::sin(a)));
		}
		hull.set_data(points);
	}

	// New random sizes for every shape.
	void resize(std::mt19937 &p_rng) {
		std::uniform_real_distribution<float> size(0.05f, 1);
		sphere.set_data(size(p_rng));
		box.set_data(Vector3(size(p_rng), size(p_rng), size(p_rng)));
		CylinderShapeSW *cylinders[2] = { &cylinder_A, &cylinder_B };
		Dictionary d;
		d["radius"] = size(p_rng);
		d["height"] = size(p_rng) * 2;
		capsule.set_data(d);
		for (CylinderShapeSW *c : cylinders) {
			d["radius"] = size(p_rng);
			d["height"] = size(p_rng) * 2;
			c->set_data(d);
		}
	}
};

enum Kind {
	KIND_SPHERE,
	KIND_BOX,
	KIND_CAPSULE,
	KIND_CYLINDER,
	KIND_HULL,
};

const ShapeSW *get_shape(const Shapes &p_shapes, Kind p_kind, int p_side) {
	switch (p_kind) {
		case KIND_SPHERE:
			return &p_shapes.sphere;
		case KIND_BOX:
			return &p_shapes.box;
		case KIND_CAPSULE:
			return &p_shapes.capsule;
		case KIND_CYLINDER:
			return p_side ? &p_shapes.cylinder_B : &p_shapes.cylinder_A;
		default:
			return &p_shapes.hull;
	}
}

// The solver on its own: close poses (mostly penetrating), margins 0, positive or one
// of each, the guess between the origins or zero.
Digest digest_solver(Kind p_kind_A, Kind p_kind_B, int p_rounds) {
	std::mt19937 rng(5100 + p_kind_A * 8 + p_kind_B);
	Shapes shapes;
	Digest digest;
	for (int round = 0; round < p_rounds; round++) {
		shapes.resize(rng);
		const Transform ta = random_pose(rng, 0.2f, round);
		const Transform tb = random_pose(rng, 0.7f, round / 2);
		const real_t margin_A = round % 3 == 1 ? 0.04f : 0;
		const real_t margin_B = round % 5 == 2 ? 0.03f : 0;
		const Vector3 guess = round % 11 == 4 ? Vector3() : tb.origin - ta.origin;
		PenetrationResult r;
		const bool hit = gjk_epa_penetration(get_shape(shapes, p_kind_A, 0), ta, get_shape(shapes, p_kind_B, 1), tb, guess, r, margin_A, margin_B);
		const real_t v[10] = { hit ? 1.0f : 0.0f, real_t(r.status), r.witness_a.x, r.witness_a.y, r.witness_a.z, r.witness_b.x,
			r.witness_b.y, r.witness_b.z, r.distance, r.normal.x };
		digest.add(v, sizeof(v));
		if (hit) {
			const real_t n[2] = { r.normal.y, r.normal.z };
			digest.add(n, sizeof(n));
		}
		digest.collided += hit;
	}
	return digest;
}

// A pair routine through the dispatcher, both orders: with and without margins, a kept
// axis and a callback.
Digest digest_pairs(Kind p_kind_A, Kind p_kind_B, int p_rounds) {
	std::mt19937 rng(6100 + p_kind_A * 8 + p_kind_B);
	std::uniform_real_distribution<float> u(-1, 1);
	Shapes shapes;
	Digest digest;
	for (int round = 0; round < p_rounds; round++) {
		shapes.resize(rng);
		Transform ta = random_pose(rng, 0.3f, round);
		Transform tb = random_pose(rng, 1.2f, round / 2);
		if (round == 17) {
			tb.origin.x = std::numeric_limits<real_t>::quiet_NaN();
		}
		const int variant = round % 7;
		const real_t margin_A = variant & 1 ? 0.05f : 0;
		const real_t margin_B = variant & 2 ? 0.02f : 0;
		Vector3 axis(u(rng), u(rng), u(rng));
		Vector3 *kept = variant >= 4 ? &axis : nullptr;
		const bool with_callback = variant != 6;
		const bool order = round % 2;
		const ShapeSW *a = get_shape(shapes, p_kind_A, 0);
		const ShapeSW *b = get_shape(shapes, p_kind_B, 1);
		const bool hit = sat_calculate_penetration(order ? b : a, order ? tb : ta, order ? a : b, order ? ta : tb,
				with_callback ? digest_contact : nullptr, &digest, false, kept, order ? margin_B : margin_A, order ? margin_A : margin_B);
		const real_t tail[4] = { hit ? 1.0f : 0.0f, axis.x, axis.y, axis.z };
		digest.add(tail, sizeof(tail));
		digest.collided += hit;
	}
	return digest;
}

struct Expected {
	Kind kind_A;
	Kind kind_B;
	uint64_t hash;
	int hits;
};

const char *kind_name(Kind p_kind) {
	static const char *const names[] = { "KIND_SPHERE", "KIND_BOX", "KIND_CAPSULE", "KIND_CYLINDER", "KIND_HULL" };
	return names[p_kind];
}

// Each pair's digest over p_poses poses against the recorded one (or, with the print
// switch, the table to record). Both answers must occur, or the digest proves little.
template <size_t N>
void expect_recorded(const Expected (&p_expected)[N], Digest (*p_digest)(Kind, Kind, int), int p_poses) {
	for (const Expected &e : p_expected) {
		const Digest d = p_digest(e.kind_A, e.kind_B, p_poses);
		if (print_shape_pair_digests()) {
			std::printf("\t\t{ %s, %s, 0x%016" PRIx64 "ull, %d },\n", kind_name(e.kind_A), kind_name(e.kind_B), d.hash, d.collided);
			continue;
		}
		EXPECT_EQ(e.hash, d.hash) << "kinds " << e.kind_A << ", " << e.kind_B;
		EXPECT_EQ(e.hits, d.collided) << "kinds " << e.kind_A << ", " << e.kind_B;
		EXPECT_GT(d.collided, p_poses / 10) << "kinds " << e.kind_A << ", " << e.kind_B;
		EXPECT_LT(d.collided, p_poses) << "kinds " << e.kind_A << ", " << e.kind_B;
	}
}

} // namespace

TEST(PenetrationDigest, SolverGivesTheRecordedBitsOverManyPoses) {
	static const Expected expected[] = {
		{ KIND_CYLINDER, KIND_CYLINDER, 0xad078c780edc6327ull, 3351 },
		{ KIND_BOX, KIND_CYLINDER, 0xa83cf4bb22652b3eull, 3484 },
		{ KIND_CAPSULE, KIND_CYLINDER, 0x698b480a90120d9aull, 3471 },
		{ KIND_SPHERE, KIND_CYLINDER, 0x587047d1327315edull, 3196 },
		{ KIND_HULL, KIND_HULL, 0x12eefb952f580ab9ull, 3697 },
		{ KIND_BOX, KIND_HULL, 0x95556ae231e6d190ull, 3548 },
	};
	expect_recorded(expected, digest_solver, 4000);
}

TEST(PenetrationDigest, CylinderPairsGiveTheRecordedBitsOverManyPoses) {
	static const Expected expected[] = {
		{ KIND_CYLINDER, KIND_CYLINDER, 0x45ff61517845279eull, 2987 },
		{ KIND_BOX, KIND_CYLINDER, 0x073c24fc3f64df95ull, 3361 },
		{ KIND_CAPSULE, KIND_CYLINDER, 0x982350893f2f2dd3ull, 3445 },
		{ KIND_SPHERE, KIND_CYLINDER, 0xee73ac45a0356a05ull, 2758 },
	};
	expect_recorded(expected, digest_pairs, 6000);
}
