#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/dictionary.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/shape_sw.h"

// Every bit the separating-axis routines give (whether they collide, each contact in
// order, the kept axis) folded into one digest per pair of shape kinds, over many poses:
// random, scaled, flattened to a plane, with a zero axis, NaN, touching exactly and
// overlapping aligned.
// The digests were taken from the plain routines; a faster routine must give the same
// bits. A change of result on purpose means taking new digests (set
// ZARVO_PRINT_SAT_DIGESTS=1 to print them).

namespace {

struct Digest {
	uint64_t hash = 1469598103934665603ull;
	int collided = 0;
	void add(const void *p_data, size_t p_size) {
		const unsigned char *bytes = static_cast<const unsigned char *>(p_data);
		for (size_t i = 0; i < p_size; i++) {
			hash = (hash ^ bytes[i]) * 1099511628211ull;
		}
	}
};

void digest_contact(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	Digest &d = *static_cast<Digest *>(p_userdata);
	const real_t v[6] = { p_a.x, p_a.y, p_a.z, p_b.x, p_b.y, p_b.z };
	d.add(v, sizeof(v));
}

Transform random_pose(std::mt19937 &p_rng, real_t p_reach) {
	std::uniform_real_distribution<float> u(-1, 1);
	const Vector3 axis = Vector3(u(p_rng), u(p_rng), u(p_rng)) + Vector3(0.01f, 0, 0);
	Basis basis(axis.normalized(), u(p_rng) * 3.1f);
	const float s = u(p_rng);
	if (s > 0.5f) {
		basis.scale(Vector3(1.5f, 0.5f, 1));
	} else if (s < -0.9f) {
		basis.scale(Vector3(1, 0, 1)); // Flattened: a basis without an inverse.
	}
	return Transform(basis, Vector3(u(p_rng), u(p_rng), u(p_rng)) * p_reach);
}

struct Shapes {
	SphereShapeSW sphere;
	BoxShapeSW box;
	CapsuleShapeSW capsule;
	CylinderShapeSW cylinder;
	ConvexPolygonShapeSW hull;
	ConvexPolygonShapeSW cube_hull;
	FaceShapeSW face;

	Shapes() {
		sphere.set_data(0.4f);
		box.set_data(Vector3(0.5f, 0.3f, 0.4f));
		Dictionary d;
		d["radius"] = 0.3f;
		d["height"] = 0.8f;
		capsule.set_data(d);
		d["radius"] = 0.35f;
		d["height"] = 0.9f;
		cylinder.set_data(d);
		PoolVector<Vector3> points;
		for (int i = 0; i < 12; i++) {
			const real_t a = real_t(i) * 0.5236f;
			points.push_back(Vector3(0.5f * std::cos(a), (i % 3 - 1) * 0.4f, 0.5f * std::sin(a)));
		}
		hull.set_data(points);
		PoolVector<Vector3> cube;
		for (int i = 0; i < 8; i++) {
			cube.push_back(Vector3((i & 4) ? 0.5f : -0.5f, (i & 2) ? 0.3f : -0.3f, (i & 1) ? 0.4f : -0.4f));
		}
		cube_hull.set_data(cube);
		face.vertex[0] = Vector3(-1, 0, -1);
		face.vertex[1] = Vector3(0, 0, 1);
		face.vertex[2] = Vector3(1, 0, -1);
		face.normal = (face.vertex[0] - face.vertex[2]).cross(face.vertex[0] - face.vertex[1]).normalized();
	}
	// Kinds: 0 sphere, 1 box, 2 capsule, 3 cylinder, 4 hull, 5 face; the hull alternates
	// with a box-shaped hull so that its faces tie with the box's.
	const ShapeSW *get(int p_kind, int p_round) const {
		switch (p_kind) {
			case 0:
				return &sphere;
			case 1:
				return &box;
			case 2:
				return &capsule;
			case 3:
				return &cylinder;
			case 4:
				return p_round % 2 ? (const ShapeSW *)&cube_hull : &hull;
			default:
				return &face;
		}
	}
};

// One pair of kinds over the whole table of poses and variants.
Digest digest_pair(const Shapes &p_shapes, int p_kind_A, int p_kind_B) {
	std::mt19937 rng(1000 + p_kind_A * 8 + p_kind_B);
	std::uniform_real_distribution<float> u(-1, 1);
	Digest digest;
	for (int round = 0; round < 60; round++) {
		const ShapeSW *a = p_shapes.get(p_kind_A, round);
		const ShapeSW *b = p_shapes.get(p_kind_B, round);
		Transform ta = random_pose(rng, 0.2f);
		Transform tb = random_pose(rng, 0.8f);
		if (round % 10 == 0) {
			// Aligned, touching exactly along x (the box and the box hull share extents).
			ta = Transform();
			tb = Transform(Basis(), Vector3(1.0f, 0, 0));
		} else if (round % 10 == 5) {
			ta = Transform();
			tb = Transform(Basis(), Vector3(0.7f, 0.1f, 0));
		} else if (round == 7) {
			tb.origin.y = std::numeric_limits<real_t>::quiet_NaN();
		} else if (round % 10 == 3) {
			ta.basis.set_axis(1, Vector3()); // A local axis of zero length: zero face normals.
		} else if (round % 10 == 8) {
			tb.basis.set_axis(0, Vector3());
		}
		const Vector3 previous(u(rng), u(rng), u(rng));
		for (int variant = 0; variant < 8; variant++) {
			const real_t margin_A = variant & 1 ? 0.05f : 0;
			const real_t margin_B = variant & 1 ? 0.02f : 0;
			const Vector3 zero;
			const Vector3 *kept = (variant >> 1) == 0 ? nullptr : ((variant >> 1) == 1 ? &zero : &previous);
			const bool with_callback = (variant >> 1) != 3;
			for (int order = 0; order < 2; order++) {
				const ShapeSW *first = order ? b : a;
				const ShapeSW *second = order ? a : b;
				const Transform &tf = order ? tb : ta;
				const Transform &ts = order ? ta : tb;
				Vector3 axis = kept ? *kept : Vector3();
				const bool hit = sat_calculate_penetration(first, tf, second, ts, with_callback ? digest_contact : nullptr, &digest,
						false, kept ? &axis : nullptr, order ? margin_B : margin_A, order ? margin_A : margin_B);
				const real_t tail[4] = { hit ? 1.0f : 0.0f, axis.x, axis.y, axis.z };
				digest.add(tail, sizeof(tail));
				digest.collided += hit;
			}
		}
	}
	return digest;
}

struct Expected {
	int kind_A;
	int kind_B;
	uint64_t hash;
	int collided;
};

} // namespace

TEST(SatResultDigest, EveryPairGivesTheRecordedBits) {
	static const Expected expected[] = {
		{ 0, 0, 0xe172d4789be51c37ull, 460 },
		{ 0, 1, 0x61b9ccd45222b22bull, 632 },
		{ 0, 2, 0xf0b1985fc7e05c13ull, 536 },
		{ 0, 3, 0x38e19bd02b6f1fcbull, 496 },
		{ 0, 4, 0x67d3ea73c918e573ull, 472 },
		{ 0, 5, 0x13f3b08fd268dcf7ull, 472 },
		{ 1, 1, 0xbab56f4337014977ull, 752 },
		{ 1, 2, 0x421d20502978237bull, 608 },
		{ 1, 3, 0x701093c5a4e34ff3ull, 656 },
		{ 1, 4, 0x98bba0de1d06e0efull, 712 },
		{ 1, 5, 0x82a7a771915808c3ull, 664 },
		{ 2, 2, 0x5668311aed153ab9ull, 440 },
		{ 2, 3, 0x043ded8458583123ull, 440 },
		{ 2, 4, 0x0aa886deca140eebull, 624 },
		{ 2, 5, 0xcc996a0d8ba94bbfull, 584 },
		{ 3, 3, 0xf85e1e71d3c43affull, 584 },
		{ 3, 4, 0xf7ddb18d1982df03ull, 648 },
		{ 3, 5, 0xa0bd74a3df508b03ull, 440 },
		{ 4, 4, 0xdaa2ad216d56b334ull, 736 },
		{ 4, 5, 0xc98ecb2c6610846full, 592 },
	};
	const Shapes shapes;
	const bool print = std::getenv("ZARVO_PRINT_SAT_DIGESTS") != nullptr;
	size_t index = 0;
	for (int kind_A = 0; kind_A < 6; kind_A++) {
		for (int kind_B = kind_A; kind_B < 6; kind_B++) {
			if (kind_A == 5 && kind_B == 5) {
				continue; // Two faces have no routine.
			}
			const Digest d = digest_pair(shapes, kind_A, kind_B);
			if (print) {
				std::printf("\t\t{ %d, %d, 0x%016" PRIx64 "ull, %d },\n", kind_A, kind_B, d.hash, d.collided);
				continue;
			}
			ASSERT_LT(index, sizeof(expected) / sizeof(expected[0]));
			const Expected &e = expected[index++];
			ASSERT_EQ(e.kind_A, kind_A);
			ASSERT_EQ(e.kind_B, kind_B);
			EXPECT_EQ(e.hash, d.hash) << "kinds " << kind_A << ", " << kind_B;
			EXPECT_EQ(e.collided, d.collided) << "kinds " << kind_A << ", " << kind_B;
			// Each pair must reach both answers, or its digest proves little.
			EXPECT_GT(d.collided, 0) << "kinds " << kind_A << ", " << kind_B;
			EXPECT_LT(d.collided, 60 * 16) << "kinds " << kind_A << ", " << kind_B;
		}
	}
}

namespace {

// One pair of shapes over many more poses than above, p_resize giving them new random
// sizes each round: random, nearly aligned (face and edge supports, parallel edges),
// scaled and flattened, with and without margins, a kept axis and a callback.
template <class Resize>
Digest digest_many_poses(const ShapeSW *p_a, const ShapeSW *p_b, uint32_t p_seed, const Resize &p_resize) {
	std::mt19937 rng(p_seed);
	std::uniform_real_distribution<float> u(-1, 1);
	std::uniform_real_distribution<float> size(0.05f, 1);
	Digest digest;
	for (int round = 0; round < 20000; round++) {
		p_resize([&] { return size(rng); });
		Transform ta = random_pose(rng, 0.3f);
		Transform tb = random_pose(rng, 1.2f);
		if (round % 4 == 1) {
			// Nearly aligned: turned by a hair, or not at all.
			const real_t turn = round % 8 == 1 ? 0 : u(rng) * 0.001f;
			ta = Transform(Basis(Vector3(0, 1, 0), turn), ta.origin);
			tb = Transform(Basis(Vector3(u(rng), u(rng), 1).normalized(), turn * 2), tb.origin);
		}
		const int variant = round % 7;
		const real_t margin_A = variant & 1 ? 0.05f : 0;
		const real_t margin_B = variant & 2 ? 0.02f : 0;
		Vector3 axis(u(rng), u(rng), u(rng));
		Vector3 *kept = variant >= 4 ? &axis : nullptr;
		const bool with_callback = variant != 6;
		const bool hit = sat_calculate_penetration(p_a, ta, p_b, tb, with_callback ? digest_contact : nullptr, &digest, false, kept,
				margin_A, margin_B);
		const real_t tail[4] = { hit ? 1.0f : 0.0f, axis.x, axis.y, axis.z };
		digest.add(tail, sizeof(tail));
		digest.collided += hit;
	}
	return digest;
}

} // namespace

TEST(SatResultDigest, BoxAndSpherePairsOverManyPoses) {
	BoxShapeSW box_A, box_B;
	SphereShapeSW sphere;
	const Digest boxes = digest_many_poses(&box_A, &box_B, 62, [&](const auto &p_size) {
		box_A.set_data(Vector3(p_size(), p_size(), p_size()));
		box_B.set_data(Vector3(p_size(), p_size(), p_size()));
	});
	const Digest sphere_box = digest_many_poses(&sphere, &box_B, 63, [&](const auto &p_size) {
		sphere.set_data(p_size());
		box_B.set_data(Vector3(p_size(), p_size(), p_size()));
	});
	if (std::getenv("ZARVO_PRINT_SAT_DIGESTS") != nullptr) {
		std::printf("box pairs: 0x%016" PRIx64 "ull, %d\n", boxes.hash, boxes.collided);
		std::printf("sphere and box: 0x%016" PRIx64 "ull, %d\n", sphere_box.hash, sphere_box.collided);
		return;
	}
	EXPECT_EQ(0xc307e7c87269d4afull, boxes.hash);
	EXPECT_EQ(11391, boxes.collided);
	EXPECT_EQ(0xd1fb7baa9ec6cb8cull, sphere_box.hash);
	EXPECT_EQ(9897, sphere_box.collided);
}
