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
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"
#include "tests/servers/physics/shape_pair_digest.h"

// Every bit the separating-axis routines give (whether they collide, each contact in
// order, the kept axis) folded into one digest per pair of shape kinds, over many poses:
// random, scaled, flattened to a plane, with a zero axis, NaN, touching exactly and
// overlapping aligned.
// The digests were taken from the plain routines; a faster routine must give the same
// bits. A change of result on purpose means taking new digests (set
// ZARVO_PRINT_SAT_DIGESTS=1 to print them).

namespace {

using Digest = ShapePairDigest;
constexpr ContactCallback digest_contact = digest_shape_pair_contact;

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
		{ 0, 3, 0xe09785cf32864907ull, 496 },
		{ 0, 4, 0x67d3ea73c918e573ull, 472 },
		{ 0, 5, 0x13f3b08fd268dcf7ull, 472 },
		{ 1, 1, 0xbab56f4337014977ull, 752 },
		{ 1, 2, 0x421d20502978237bull, 608 },
		{ 1, 3, 0xe4f56ba42fea0023ull, 656 },
		{ 1, 4, 0x98bba0de1d06e0efull, 712 },
		{ 1, 5, 0x82a7a771915808c3ull, 664 },
		{ 2, 2, 0x5668311aed153ab9ull, 440 },
		{ 2, 3, 0xa4bd42a5aba416dbull, 440 },
		{ 2, 4, 0x0aa886deca140eebull, 624 },
		{ 2, 5, 0xcc996a0d8ba94bbfull, 584 },
		{ 3, 3, 0x8716f13a54eb8b0bull, 584 },
		{ 3, 4, 0x68f54744fa36cd9full, 648 },
		{ 3, 5, 0xbd1a7c506989c547ull, 440 },
		{ 4, 4, 0xdaa2ad216d56b334ull, 736 },
		{ 4, 5, 0xc98ecb2c6610846full, 592 },
	};
	const Shapes shapes;
	const bool print = print_shape_pair_digests();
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
	if (print_shape_pair_digests()) {
		std::printf("box pairs: 0x%016" PRIx64 "ull, %d\n", boxes.hash, boxes.collided);
		std::printf("sphere and box: 0x%016" PRIx64 "ull, %d\n", sphere_box.hash, sphere_box.collided);
		return;
	}
	EXPECT_EQ(0xc307e7c87269d4afull, boxes.hash);
	EXPECT_EQ(11391, boxes.collided);
	EXPECT_EQ(0xd1fb7baa9ec6cb8cull, sphere_box.hash);
	EXPECT_EQ(9897, sphere_box.collided);
}

namespace {

// Poses that sit on ties, where one unit in the last place decides: sizes and positions on
// an eighth grid, aligned and right-angle bases (exact, and as turning by a quarter rounds
// them), turned by 45 degrees or anyhow, touching exactly (placed along a face normal, an
// edge's or a corner's direction by both supports and both margins), equal depths on two
// or three axes, zero sizes, bases holding NaN, infinities or a zero axis. Each pose is
// walked a few units in the last place along one coordinate of B's origin and one of A's
// size, so that every tie is crossed from both sides.

real_t grid(int p_eighths) {
	return real_t(p_eighths) * 0.125f;
}

real_t step_ulps(real_t p_value, int p_steps) {
	for (; p_steps > 0; p_steps--) {
		p_value = std::nextafter(p_value, std::numeric_limits<real_t>::infinity());
	}
	for (; p_steps < 0; p_steps++) {
		p_value = std::nextafter(p_value, -std::numeric_limits<real_t>::infinity());
	}
	return p_value;
}

enum TieKind {
	TIE_SPHERE,
	TIE_BOX,
	TIE_HULL, // A box-shaped hull of the same half extents.
};

struct TieCase {
	Vector3 size_A; // Half extents; a sphere's radius is x.
	Vector3 size_B;
	Transform ta;
	Transform tb;
	real_t margin_A = 0;
	real_t margin_B = 0;
};

// Half the shape's extent along the unit direction p_n, as its columns place it.
real_t tie_extent(TieKind p_kind, const Vector3 &p_size, const Basis &p_basis, const Vector3 &p_n) {
	if (p_kind == TIE_SPHERE) {
		return p_size.x;
	}
	real_t e = 0;
	for (int k = 0; k < 3; k++) {
		e += std::fabs(p_n.dot(p_basis.get_axis(k))) * p_size[k];
	}
	return e;
}

// B moved from A's origin along p_n until both shapes and margins just touch.
void place_touching(TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, const Vector3 &p_n) {
	const real_t d = tie_extent(p_kind_A, r_case.size_A, r_case.ta.basis, p_n) + tie_extent(p_kind_B, r_case.size_B, r_case.tb.basis, p_n) +
			r_case.margin_A + r_case.margin_B;
	r_case.tb.origin = r_case.ta.origin + p_n * d;
}

// A signed permutation, exactly: 48 of them (mirrors included).
Basis right_angle_basis(int p_index) {
	static const int perms[6][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
	const int *perm = perms[(p_index / 8) % 6];
	Basis b(0, 0, 0, 0, 0, 0, 0, 0, 0);
	for (int r = 0; r < 3; r++) {
		b.elements[r][perm[r]] = (p_index >> r) & 1 ? -1.0f : 1.0f;
	}
	return b;
}

Vector3 unit_axis(int p_index) {
	Vector3 v;
	v[p_index % 3] = (p_index / 3) % 2 ? -1.0f : 1.0f;
	return v;
}

// A direction B is placed along: a face normal of A or of B, or B's edge or corner
// direction (a sphere touches a box's edge or corner exactly along it).
Vector3 touch_direction(const TieCase &p_case, int p_choice) {
	const int c = p_choice % 3;
	const real_t sign = (p_choice / 3) % 2 ? -1.0f : 1.0f;
	switch ((p_choice / 6) % 4) {
		case 0:
			return p_case.ta.basis.get_axis(c).normalized() * sign;
		case 1:
			return p_case.tb.basis.get_axis(c).normalized() * -sign;
		case 2: {
			// B's edge: the middle of the edge along c, seen from B's centre, reversed.
			Vector3 local = p_case.size_B;
			local[c] = 0;
			return -(p_case.tb.basis.xform(local * sign)).normalized();
		}
		default:
			return -(p_case.tb.basis.xform(p_case.size_B * sign)).normalized();
	}
}

void tie_sizes(TieCase &r_case, std::mt19937 &p_rng) {
	std::uniform_int_distribution<int> eighths(1, 8);
	r_case.size_A = Vector3(grid(eighths(p_rng)), grid(eighths(p_rng)), grid(eighths(p_rng)));
	r_case.size_B = Vector3(grid(eighths(p_rng)), grid(eighths(p_rng)), grid(eighths(p_rng)));
}

void tie_margins(TieCase &r_case, int p_index) {
	if (p_index % 3 == 2) {
		r_case.margin_A = grid(1);
		r_case.margin_B = grid(1) * 0.5f;
	}
}

Vector3 grid_point(std::mt19937 &p_rng, int p_reach) {
	std::uniform_int_distribution<int> eighths(-p_reach, p_reach);
	return Vector3(grid(eighths(p_rng)), grid(eighths(p_rng)), grid(eighths(p_rng)));
}

struct TieFamily {
	const char *name;
	void (*make)(TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng);
};

const TieFamily tie_families[] = {
	{ "aligned, face to face, edge to edge",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				r_case.ta.origin = grid_point(p_rng, 4);
				place_touching(r_case, p_kind_A, p_kind_B, unit_axis(p_index));
				// Slid along the face on the grid, up to its edge and past it.
				const int c = (p_index + 1 + (p_index / 6) % 2) % 3;
				const real_t reach = tie_extent(p_kind_A, r_case.size_A, Basis(), unit_axis(c)) +
						tie_extent(p_kind_B, r_case.size_B, Basis(), unit_axis(c)) + r_case.margin_A + r_case.margin_B;
				const int slide = (p_index / 12) % 4;
				r_case.tb.origin[c] += slide == 0 ? 0 : (slide == 1 ? reach : (slide == 2 ? -reach * 0.5f : reach + grid(1)));
			} },
	{ "aligned, corner to corner, sphere on a rim",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				r_case.ta.origin = grid_point(p_rng, 4);
				// Sides of whole triangles (3, 4, 5) and (1, 2, 2, 3) in eighths, so that a
				// rim or corner is at the radius exactly.
				static const int sides[4][4] = { { 3, 4, 0, 5 }, { 4, 0, 3, 5 }, { 1, 2, 2, 3 }, { 2, 1, 2, 3 } };
				const int *s = sides[p_index % 4];
				Vector3 offset;
				for (int c = 0; c < 3; c++) {
					const real_t sign = (p_index >> (2 + c)) & 1 ? -1.0f : 1.0f;
					const real_t faces = tie_extent(p_kind_A, r_case.size_A, Basis(), unit_axis(c)) * (p_kind_A == TIE_SPHERE ? 0 : 1) +
							tie_extent(p_kind_B, r_case.size_B, Basis(), unit_axis(c)) * (p_kind_B == TIE_SPHERE ? 0 : 1);
					const bool round = p_kind_A == TIE_SPHERE || p_kind_B == TIE_SPHERE;
					offset[c] = sign * (faces + (round ? grid(s[c]) : (s[c] ? r_case.margin_A + r_case.margin_B : 0)));
				}
				if (p_kind_A == TIE_SPHERE || p_kind_B == TIE_SPHERE) {
					// The sphere's radius is the triangle's long side (margins add to it).
					(p_kind_A == TIE_SPHERE ? r_case.size_A : r_case.size_B).x = grid(s[3]) - r_case.margin_A - r_case.margin_B;
				}
				r_case.tb.origin = r_case.ta.origin + offset;
			} },
	{ "right-angle bases, exact",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				r_case.ta = Transform(right_angle_basis(p_index * 7), grid_point(p_rng, 4));
				r_case.tb.basis = right_angle_basis(p_index * 5 + 3);
				place_touching(r_case, p_kind_A, p_kind_B, touch_direction(r_case, p_index));
			} },
	{ "right angles as turning rounds them",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				const real_t quarter = real_t(Math_PI / 2);
				r_case.ta = Transform(Basis(unit_axis(p_index), quarter * (p_index % 4)), grid_point(p_rng, 4));
				r_case.tb.basis = Basis(unit_axis(p_index / 3 + 1), quarter * ((p_index / 4) % 4));
				place_touching(r_case, p_kind_A, p_kind_B, touch_direction(r_case, p_index / 2));
			} },
	{ "turned by 45 degrees",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				const real_t eighth_turn = real_t(Math_PI / 4);
				r_case.ta.origin = grid_point(p_rng, 4);
				if (p_index % 2) {
					r_case.ta.basis = Basis(unit_axis(p_index / 2), eighth_turn);
				}
				r_case.tb.basis = Basis(unit_axis(p_index / 6), eighth_turn * (1 + (p_index / 3) % 2));
				place_touching(r_case, p_kind_A, p_kind_B, touch_direction(r_case, p_index * 5));
			} },
	{ "turned anyhow",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				std::uniform_real_distribution<float> u(-1, 1);
				const Vector3 axis_A(u(p_rng), u(p_rng), u(p_rng) + 0.01f);
				const Vector3 axis_B(u(p_rng), u(p_rng) + 0.01f, u(p_rng));
				r_case.ta = Transform(Basis(axis_A.normalized(), u(p_rng) * 3.1f), grid_point(p_rng, 4));
				r_case.tb.basis = Basis(axis_B.normalized(), u(p_rng) * 3.1f);
				place_touching(r_case, p_kind_A, p_kind_B, touch_direction(r_case, p_index));
			} },
	{ "equal depths on two or three axes",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				if (p_index % 4 == 0) {
					r_case.size_B = r_case.size_A = Vector3(1, 1, 1) * r_case.size_A.x; // Cubes.
				}
				r_case.ta.origin = grid_point(p_rng, 4);
				const real_t depth = grid(1 + p_index % 3);
				const int axes = 2 + (p_index / 3) % 2;
				Vector3 offset;
				for (int i = 0; i < axes; i++) {
					const int c = (p_index + i) % 3;
					const real_t reach = tie_extent(p_kind_A, r_case.size_A, Basis(), unit_axis(c)) +
							tie_extent(p_kind_B, r_case.size_B, Basis(), unit_axis(c)) + r_case.margin_A + r_case.margin_B;
					offset[c] = ((p_index >> (3 + i)) & 1 ? -1.0f : 1.0f) * (p_index % 8 == 7 ? 0 : reach - depth);
				}
				r_case.tb.origin = r_case.ta.origin + offset;
			} },
	{ "zero sizes",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				// A hull keeps its size: a flat hull is refused when it is built.
				for (int c = 0; c < 3; c++) {
					if ((p_index >> c) & 1 && p_kind_A != TIE_HULL) {
						r_case.size_A[c] = 0;
					}
					if ((p_index >> (c + 1)) & 1 && p_kind_B != TIE_HULL) {
						r_case.size_B[c] = 0;
					}
				}
				r_case.ta.origin = grid_point(p_rng, 4);
				if (p_index % 5 == 4) {
					r_case.tb.basis = Basis(unit_axis(p_index), real_t(Math_PI / 4));
				}
				place_touching(r_case, p_kind_A, p_kind_B, touch_direction(r_case, p_index / 2));
				if (p_index % 7 == 3) {
					r_case.tb.origin = r_case.ta.origin; // Concentric.
				}
			} },
	{ "bases with NaN, infinities or a zero axis",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				r_case.ta.origin = grid_point(p_rng, 4);
				if (p_index % 3 == 1) {
					r_case.tb.basis = Basis(unit_axis(p_index), real_t(Math_PI / 4));
				}
				place_touching(r_case, p_kind_A, p_kind_B, touch_direction(r_case, p_index));
				static const real_t bad[3] = { std::numeric_limits<real_t>::quiet_NaN(), std::numeric_limits<real_t>::infinity(),
					-std::numeric_limits<real_t>::infinity() };
				Transform &t = (p_index / 3) % 2 ? r_case.tb : r_case.ta;
				const int r = (p_index / 6) % 3;
				const int c = (p_index / 18) % 3;
				switch ((p_index / 2) % 6) {
					case 0:
					case 1:
					case 2:
						t.basis.elements[r][c] = bad[(p_index / 2) % 3];
						break;
					case 3:
						t.basis.set_axis(c, Vector3());
						break;
					case 4:
						t.basis = Basis(0, 0, 0, 0, 0, 0, 0, 0, 0);
						break;
					default:
						t.origin[c] = bad[p_index % 3];
						break;
				}
			} },
	{ "scaled and flattened bases",
			[](TieCase &r_case, TieKind p_kind_A, TieKind p_kind_B, int p_index, std::mt19937 &p_rng) {
				tie_sizes(r_case, p_rng);
				tie_margins(r_case, p_index);
				static const Vector3 scales[4] = { Vector3(2, 0.5f, 1), Vector3(1, 1, 0), Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 4, 0.25f) };
				r_case.ta = Transform(right_angle_basis(p_index * 11), grid_point(p_rng, 4));
				r_case.ta.basis.scale(scales[p_index % 4]);
				r_case.tb.basis = p_index % 3 ? right_angle_basis(p_index) : Basis(unit_axis(p_index), real_t(Math_PI / 4));
				r_case.tb.basis.scale(scales[(p_index / 4) % 4]);
				place_touching(r_case, p_kind_A, p_kind_B, touch_direction(r_case, p_index / 2));
			} },
};

struct TieShapes {
	SphereShapeSW sphere[2];
	BoxShapeSW box[2];
	ConvexPolygonShapeSW hull[2];

	const ShapeSW *make(TieKind p_kind, int p_which, const Vector3 &p_size) {
		switch (p_kind) {
			case TIE_SPHERE:
				sphere[p_which].set_data(p_size.x);
				return &sphere[p_which];
			case TIE_BOX:
				box[p_which].set_data(p_size);
				return &box[p_which];
			default: {
				PoolVector<Vector3> points;
				for (int i = 0; i < 8; i++) {
					points.push_back(Vector3(i & 4 ? p_size.x : -p_size.x, i & 2 ? p_size.y : -p_size.y, i & 1 ? p_size.z : -p_size.z));
				}
				hull[p_which].set_data(points);
				return &hull[p_which];
			}
		}
	}
};

struct TieDigest {
	Digest digest;
	int contacts = 0;
};

void tie_contact(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	TieDigest &d = *static_cast<TieDigest *>(p_userdata);
	digest_contact(p_a, p_b, &d.digest);
	d.contacts++;
}

// Both orders; with contacts and no kept axis, with contacts exchanged and the last
// result's axis kept, and without contacts from a zero axis kept.
void digest_tie_sample(TieDigest &r_digest, Vector3 &r_carried, const ShapeSW *p_a, const ShapeSW *p_b, const TieCase &p_case) {
	for (int order = 0; order < 2; order++) {
		for (int variant = 0; variant < 3; variant++) {
			Vector3 axis = variant == 1 ? r_carried : Vector3();
			const int before = r_digest.contacts;
			const bool hit = sat_calculate_penetration(order ? p_b : p_a, order ? p_case.tb : p_case.ta, order ? p_a : p_b,
					order ? p_case.ta : p_case.tb, variant == 2 ? nullptr : tie_contact, &r_digest, variant == 1,
					variant == 0 ? nullptr : &axis, order ? p_case.margin_B : p_case.margin_A, order ? p_case.margin_A : p_case.margin_B);
			const real_t tail[5] = { hit ? 1.0f : 0.0f, axis.x, axis.y, axis.z, real_t(r_digest.contacts - before) };
			r_digest.digest.add(tail, sizeof(tail));
			r_digest.digest.collided += hit;
			if (hit && variant != 2) {
				r_carried = axis;
			}
		}
	}
}

TieDigest digest_ties(TieKind p_kind_A, TieKind p_kind_B, int p_family, int p_cases) {
	std::mt19937 rng(7000 + p_family * 16 + p_kind_A * 4 + p_kind_B);
	TieShapes shapes;
	TieDigest digest;
	Vector3 carried;
	const int walk = 3;
	for (int index = 0; index < p_cases; index++) {
		TieCase base;
		tie_families[p_family].make(base, p_kind_A, p_kind_B, index, rng);
		const ShapeSW *b = shapes.make(p_kind_B, 1, base.size_B);
		const ShapeSW *a = shapes.make(p_kind_A, 0, base.size_A);
		// B's origin walked along one coordinate, then A's size along one.
		for (int k = -walk; k <= walk; k++) {
			TieCase moved = base;
			moved.tb.origin[index % 3] = step_ulps(base.tb.origin[index % 3], k);
			digest_tie_sample(digest, carried, a, b, moved);
		}
		const int c = p_kind_A == TIE_SPHERE ? 0 : (index / 3) % 3;
		for (int k = -walk; k <= walk; k++) {
			if (k == 0) {
				continue;
			}
			TieCase resized = base;
			resized.size_A[c] = step_ulps(base.size_A[c], k);
			a = shapes.make(p_kind_A, 0, resized.size_A);
			digest_tie_sample(digest, carried, a, b, resized);
		}
	}
	return digest;
}

struct ExpectedTies {
	TieKind kind_A;
	TieKind kind_B;
	int family;
	uint64_t hash;
	int collided;
	int contacts;
};

} // namespace

TEST(SatResultDigest, PosesOnTiesGiveTheRecordedBits) {
	static const ExpectedTies expected[] = {
		{ TIE_SPHERE, TIE_BOX, 0, 0xe3fb0c658f44dbd3ull, 1674, 1116 }, // aligned, face to face, edge to edge
		{ TIE_SPHERE, TIE_BOX, 1, 0xa502af04366e000bull, 3852, 2568 }, // aligned, corner to corner, sphere on a rim
		{ TIE_SPHERE, TIE_BOX, 2, 0xa5627f8cc63971d3ull, 4920, 3280 }, // right-angle bases, exact
		{ TIE_SPHERE, TIE_BOX, 3, 0xc86e76eebe54d9efull, 4554, 3036 }, // right angles as turning rounds them
		{ TIE_SPHERE, TIE_BOX, 4, 0x6568301d7acfae4bull, 3624, 2416 }, // turned by 45 degrees
		{ TIE_SPHERE, TIE_BOX, 5, 0x4f787d22a5428123ull, 3036, 2024 }, // turned anyhow
		{ TIE_SPHERE, TIE_BOX, 6, 0xd4715b54022e67d7ull, 4836, 3224 }, // equal depths on two or three axes
		{ TIE_SPHERE, TIE_BOX, 7, 0x48fccfc387b85defull, 5124, 3416 }, // zero sizes
		{ TIE_SPHERE, TIE_BOX, 8, 0x7e9ab8b5cdef35ebull, 300, 200 }, // bases with NaN, infinities or a zero axis
		{ TIE_SPHERE, TIE_BOX, 9, 0x4fe98c86f666ebdbull, 3522, 2348 }, // scaled and flattened bases
		{ TIE_BOX, TIE_BOX, 0, 0x1ab152369750dec7ull, 3615, 3080 }, // aligned, face to face, edge to edge
		{ TIE_BOX, TIE_BOX, 1, 0xdb57d9724461011bull, 3204, 74 }, // aligned, corner to corner, sphere on a rim
		{ TIE_BOX, TIE_BOX, 2, 0x5142bf850d616e23ull, 3468, 1404 }, // right-angle bases, exact
		{ TIE_BOX, TIE_BOX, 3, 0x7266b081b7b85609ull, 3072, 1846 }, // right angles as turning rounds them
		{ TIE_BOX, TIE_BOX, 4, 0x31f2cc2ec7d8cd6cull, 1950, 1142 }, // turned by 45 degrees
		{ TIE_BOX, TIE_BOX, 5, 0x21f50fabea5063c4ull, 879, 586 }, // turned anyhow
		{ TIE_BOX, TIE_BOX, 6, 0x7d5dfda2a2f1da4full, 7488, 19968 }, // equal depths on two or three axes
		{ TIE_BOX, TIE_BOX, 7, 0x36378c5159b57f33ull, 5094, 1288 }, // zero sizes
		{ TIE_BOX, TIE_BOX, 8, 0x79e1ad76b088d537ull, 243, 96 }, // bases with NaN, infinities or a zero axis
		{ TIE_BOX, TIE_BOX, 9, 0x10860ffc6d59e70full, 3192, 1780 }, // scaled and flattened bases
		{ TIE_BOX, TIE_HULL, 0, 0xb8316e095edc394bull, 3546, 2904 }, // aligned, face to face, edge to edge
		{ TIE_BOX, TIE_HULL, 1, 0xf741ec581a0f36a3ull, 2970, 28 }, // aligned, corner to corner, sphere on a rim
		{ TIE_BOX, TIE_HULL, 2, 0x54fdd61d0bf513e3ull, 3390, 1456 }, // right-angle bases, exact
		{ TIE_BOX, TIE_HULL, 3, 0x8f512cfba4de9877ull, 2874, 1988 }, // right angles as turning rounds them
		{ TIE_BOX, TIE_HULL, 4, 0x5854b5ce3b25ce63ull, 1614, 1160 }, // turned by 45 degrees
		{ TIE_BOX, TIE_HULL, 5, 0xaef70c799a4d991bull, 810, 540 }, // turned anyhow
		{ TIE_BOX, TIE_HULL, 6, 0xe9bd511d6b944583ull, 7488, 19968 }, // equal depths on two or three axes
		{ TIE_BOX, TIE_HULL, 7, 0x113e8d766b02db0bull, 4092, 3672 }, // zero sizes
		{ TIE_BOX, TIE_HULL, 8, 0x38fed190a68d72c3ull, 240, 192 }, // bases with NaN, infinities or a zero axis
		{ TIE_BOX, TIE_HULL, 9, 0xa3d037c130348bb3ull, 3174, 1256 }, // scaled and flattened bases
		{ TIE_HULL, TIE_HULL, 0, 0xfed72932d16ec4ebull, 3669, 2972 }, // aligned, face to face, edge to edge
		{ TIE_HULL, TIE_HULL, 1, 0x74eb02cf052c4327ull, 3189, 90 }, // aligned, corner to corner, sphere on a rim
		{ TIE_HULL, TIE_HULL, 2, 0xeb03642318357663ull, 3315, 1312 }, // right-angle bases, exact
		{ TIE_HULL, TIE_HULL, 3, 0x9eec702128ca13b3ull, 2922, 1976 }, // right angles as turning rounds them
		{ TIE_HULL, TIE_HULL, 4, 0x58b0e33d496e225cull, 1677, 1148 }, // turned by 45 degrees
		{ TIE_HULL, TIE_HULL, 5, 0x3bce4b66bd403b4cull, 1053, 702 }, // turned anyhow
		{ TIE_HULL, TIE_HULL, 6, 0x626e27987264c247ull, 7488, 19968 }, // equal depths on two or three axes
		{ TIE_HULL, TIE_HULL, 7, 0x3b26ea2c5c56c25aull, 3621, 3816 }, // zero sizes
		{ TIE_HULL, TIE_HULL, 8, 0x959d53173fb7907eull, 249, 96 }, // bases with NaN, infinities or a zero axis
		{ TIE_HULL, TIE_HULL, 9, 0x059aecccf328bf7full, 3039, 1348 }, // scaled and flattened bases
		{ TIE_SPHERE, TIE_HULL, 0, 0xc743e99ce034c4e3ull, 1908, 1272 }, // aligned, face to face, edge to edge
		{ TIE_SPHERE, TIE_HULL, 1, 0xede216ca89e90d6full, 4098, 2732 }, // aligned, corner to corner, sphere on a rim
		{ TIE_SPHERE, TIE_HULL, 2, 0x5de08b41740aa0d7ull, 4950, 3300 }, // right-angle bases, exact
		{ TIE_SPHERE, TIE_HULL, 3, 0x6912c9f5fd3e6fc7ull, 4590, 3060 }, // right angles as turning rounds them
		{ TIE_SPHERE, TIE_HULL, 4, 0xfd70583ed7c9b853ull, 3222, 2148 }, // turned by 45 degrees
		{ TIE_SPHERE, TIE_HULL, 5, 0xc1630ce226289eefull, 2754, 1836 }, // turned anyhow
		{ TIE_SPHERE, TIE_HULL, 6, 0x4b328774847da3d7ull, 4602, 3068 }, // equal depths on two or three axes
		{ TIE_SPHERE, TIE_HULL, 7, 0xcdfda44343bfa083ull, 4836, 3224 }, // zero sizes
		{ TIE_SPHERE, TIE_HULL, 8, 0xa769da324ef9ed83ull, 204, 136 }, // bases with NaN, infinities or a zero axis
		{ TIE_SPHERE, TIE_HULL, 9, 0xf249c912f706eea7ull, 3300, 2200 }, // scaled and flattened bases
	};
	static const TieKind pairs[][2] = { { TIE_SPHERE, TIE_BOX }, { TIE_BOX, TIE_BOX }, { TIE_BOX, TIE_HULL }, { TIE_HULL, TIE_HULL },
		{ TIE_SPHERE, TIE_HULL } };
	const int families = int(sizeof(tie_families) / sizeof(tie_families[0]));
	const bool print = print_shape_pair_digests();
	size_t index = 0;
	for (const auto &pair : pairs) {
		for (int family = 0; family < families; family++) {
			const TieDigest d = digest_ties(pair[0], pair[1], family, 96);
			if (print) {
				std::printf("\t\t{ %s, %s, %d, 0x%016" PRIx64 "ull, %d, %d }, // %s\n", pair[0] == TIE_SPHERE ? "TIE_SPHERE" : (pair[0] == TIE_BOX ? "TIE_BOX" : "TIE_HULL"),
						pair[1] == TIE_SPHERE ? "TIE_SPHERE" : (pair[1] == TIE_BOX ? "TIE_BOX" : "TIE_HULL"), family, d.digest.hash,
						d.digest.collided, d.contacts, tie_families[family].name);
				continue;
			}
			ASSERT_LT(index, sizeof(expected) / sizeof(expected[0]));
			const ExpectedTies &e = expected[index++];
			ASSERT_EQ(e.kind_A, pair[0]);
			ASSERT_EQ(e.kind_B, pair[1]);
			ASSERT_EQ(e.family, family);
			const char *name = tie_families[family].name;
			EXPECT_EQ(e.hash, d.digest.hash) << name << ", kinds " << pair[0] << ", " << pair[1];
			EXPECT_EQ(e.collided, d.digest.collided) << name << ", kinds " << pair[0] << ", " << pair[1];
			EXPECT_EQ(e.contacts, d.contacts) << name << ", kinds " << pair[0] << ", " << pair[1];
		}
	}
}

// Box pairs take AVX lanes where the processor has them and four-lane groups elsewhere:
// both must give the recorded bits, so the groups run here too, on the same poses. (On a
// processor without AVX both runs take the groups.)
TEST(SatResultDigest, BoxPairsGiveTheSameBitsWithoutWideLanes) {
	const auto box_pairs = [] {
		BoxShapeSW box_A, box_B;
		std::vector<uint64_t> hashes;
		const Digest many = digest_many_poses(&box_A, &box_B, 62, [&](const auto &p_size) {
			box_A.set_data(Vector3(p_size(), p_size(), p_size()));
			box_B.set_data(Vector3(p_size(), p_size(), p_size()));
		});
		hashes.push_back(many.hash);
		hashes.push_back(uint64_t(many.collided));
		for (int family = 0; family < int(sizeof(tie_families) / sizeof(tie_families[0])); family++) {
			const TieDigest d = digest_ties(TIE_BOX, TIE_BOX, family, 96);
			hashes.push_back(d.digest.hash);
			hashes.push_back(uint64_t(d.digest.collided));
			hashes.push_back(uint64_t(d.contacts));
		}
		// Bases so large that some cross axes' squared lengths overflow and normalise to
		// zero: those axes sit in the second group of lanes only, so the whole test must
		// go back to the plain path from there.
		box_A.set_data(Vector3(0.5f, 0.3f, 0.4f));
		box_B.set_data(Vector3(0.2f, 0.6f, 0.3f));
		const Basis huge_bases[][2] = {
			{ Basis(1, 0, 0, 0, 1e10f, 0, 0, 0, 1), Basis(1e10f, 0, 0, 0, 1e10f, 0, 0, 0, 1e10f) },
			{ Basis(1e10f, 0, 0, 0, 1, 0, 0, 0, 1), Basis(Vector3(0.6f, 0.8f, 0), 0.7f).scaled(Vector3(1e10f, 1e10f, 1e10f)) },
			{ Basis(Vector3(0, 0.6f, 0.8f), 0.3f).scaled(Vector3(1, 1, 1e10f)), Basis(1e10f, 0, 0, 0, 1e10f, 0, 0, 0, 1e10f) },
		};
		Digest huge;
		for (const auto &bases : huge_bases) {
			for (int shift = 0; shift < 4; shift++) {
				const Transform ta(bases[0], Vector3());
				const Transform tb(bases[1], Vector3(0.1f * real_t(shift), 0.05f, -0.1f));
				Vector3 axis;
				const bool hit = sat_calculate_penetration(&box_A, ta, &box_B, tb, digest_contact, &huge, false, &axis);
				const real_t tail[4] = { hit ? 1.0f : 0.0f, axis.x, axis.y, axis.z };
				huge.add(tail, sizeof(tail));
				huge.collided += hit;
			}
		}
		hashes.push_back(huge.hash);
		hashes.push_back(uint64_t(huge.collided));
		return hashes;
	};
	const std::vector<uint64_t> wide = box_pairs();
	sat_avx_lanes_allowed = false;
	const std::vector<uint64_t> groups = box_pairs();
	sat_avx_lanes_allowed = true;
	EXPECT_EQ(wide, groups);
}

// A kept axis is tested first of all, as it is given (not normalised), and of equally
// deep axes it stays: box pairs set off equally along two or three axes, so that a kept
// face axis ties with other candidates, against kept axes of every face direction, one
// along no face, one of another length, one so short it is tested on the up axis and one
// that is no number. The AVX lanes and the four-lane groups must give the same bits.
TEST(SatResultDigest, BoxPairsKeepingATiedAxisGiveTheSameBitsWithoutWideLanes) {
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	const Vector3 kept_axes[] = { Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(0, 0, -1),
		Vector3(1, 1, 0).normalized(), Vector3(0, 0.5f, 0), Vector3(0, 3, 0), Vector3(1e-6f, 0, 0), Vector3(nan, 0, 0) };
	const Basis quarter_z(0, -1, 0, 1, 0, 0, 0, 0, 1);
	const Basis turned(Vector3(1, 0.2f, 0.5f).normalized(), 0.9f);
	const Transform poses[][2] = {
		{ Transform(), Transform(Basis(), Vector3(0.8f, 0.8f, 0)) },
		{ Transform(), Transform(Basis(), Vector3(0, -0.8f, 0.8f)) },
		{ Transform(), Transform(Basis(), Vector3(-0.8f, 0, 0.8f)) },
		{ Transform(), Transform(Basis(), Vector3(0.8f, 0.8f, 0.8f)) },
		{ Transform(), Transform(quarter_z, Vector3(0.8f, -0.8f, 0)) },
		{ Transform(quarter_z, Vector3()), Transform(Basis(), Vector3(0, 0.8f, 0.8f)) },
		{ Transform(), Transform(turned, Vector3(0.85f, 0.1f, 0.05f)) },
	};
	const auto run = [&] {
		BoxShapeSW box_A, box_B;
		box_A.set_data(Vector3(0.5f, 0.5f, 0.5f));
		box_B.set_data(Vector3(0.5f, 0.5f, 0.5f));
		Digest digest;
		for (const auto &pose : poses) {
			for (const Vector3 &kept : kept_axes) {
				for (const real_t margin : { 0.0f, 0.04f }) {
					for (int order = 0; order < 2; order++) {
						Vector3 axis = kept;
						const bool hit = order ? sat_calculate_penetration(&box_B, pose[1], &box_A, pose[0], digest_contact, &digest, false, &axis, margin, 0)
											   : sat_calculate_penetration(&box_A, pose[0], &box_B, pose[1], digest_contact, &digest, false, &axis, margin, 0);
						const real_t tail[4] = { hit ? 1.0f : 0.0f, axis.x, axis.y, axis.z };
						digest.add(tail, sizeof(tail));
						digest.collided += hit;
					}
				}
			}
		}
		return std::vector<uint64_t>{ digest.hash, uint64_t(digest.collided) };
	};
	const std::vector<uint64_t> wide = run();
	sat_avx_lanes_allowed = false;
	const std::vector<uint64_t> groups = run();
	sat_avx_lanes_allowed = true;
	EXPECT_EQ(wide, groups);
}

// Where the processor has AVX, a box pair that A's first face plainly keeps apart ends
// before anything else is tested; the four-lane groups test every axis. Both must give the
// same bits where that face only just separates the boxes or only just fails to: B set off
// along the face, on either side, by gaps from none to a few thousandths of the two
// boxes' widths and then each coordinate moved by up to three steps of its last bit, over
// turned, scaled and skewed bases, with and without a kept axis.
TEST(SatResultDigest, BoxPairsBarelyApartOnTheFirstFaceGiveTheSameBitsWithoutWideLanes) {
	const auto barely_apart = [] {
		std::mt19937 rng(515);
		std::uniform_real_distribution<float> u(-1, 1);
		std::uniform_real_distribution<float> size(0.05f, 1);
		static const real_t gaps[] = { 0, 1e-7f, 1e-6f, 3e-5f, 6e-5f, 1.2e-4f, 2.5e-4f, 1e-3f, 0.1f };
		const int gap_count = int(sizeof(gaps) / sizeof(gaps[0]));
		BoxShapeSW box_A, box_B;
		Digest digest;
		for (int round = 0; round < 4 * gap_count * 60; round++) {
			box_A.set_data(Vector3(size(rng), size(rng), size(rng)));
			box_B.set_data(Vector3(size(rng), size(rng), size(rng)));
			Transform ta = random_pose(rng, 0.3f);
			const Transform tb = random_pose(rng, 0.3f);
			if (round % 3 == 1) {
				ta.basis.scale(Vector3(0.3f + 2 * size(rng), 1, 1)); // A first axis longer or shorter than 1.
			} else if (round % 3 == 2) {
				ta.basis.elements[0][1] += u(rng) * 0.4f; // Skewed.
			}
			const Vector3 n = ta.basis.get_axis(0).normalized();
			real_t min_A, max_A, min_B, max_B;
			box_A.project_range(n, ta, min_A, max_A);
			box_B.project_range(n, Transform(tb.basis, Vector3()), min_B, max_B);
			const real_t gap = gaps[round % gap_count] * ((max_A - min_A) + (max_B - min_B));
			const bool above = (round / gap_count) % 2;
			const real_t along = above ? max_A + gap - min_B : min_A - gap - max_B;
			const Vector3 side = Vector3(u(rng), u(rng), u(rng)) * 0.1f;
			const Vector3 origin = n * along + (side - n * n.dot(side));
			for (int step = -3; step <= 3; step++) {
				Vector3 moved = origin;
				for (int k = 0; k < 3; k++) {
					// Steps that widen the gap for positive step.
					const real_t away = (n[k] < 0) == above ? -INFINITY : INFINITY;
					for (int i = 0; i < (step < 0 ? -step : step); i++) {
						moved[k] = std::nextafter(moved[k], step < 0 ? -away : away);
					}
				}
				Vector3 axis(u(rng), u(rng), u(rng));
				Vector3 *kept = (round / (2 * gap_count)) % 2 ? &axis : nullptr;
				const bool hit = sat_calculate_penetration(&box_A, ta, &box_B, Transform(tb.basis, moved), digest_contact, &digest, false, kept);
				const real_t tail[4] = { hit ? 1.0f : 0.0f, axis.x, axis.y, axis.z };
				digest.add(tail, sizeof(tail));
				digest.collided += hit;
			}
		}
		return digest;
	};
	const Digest wide = barely_apart();
	sat_avx_lanes_allowed = false;
	const Digest groups = barely_apart();
	sat_avx_lanes_allowed = true;
	EXPECT_EQ(wide.hash, groups.hash);
	EXPECT_EQ(wide.collided, groups.collided);
	// Both answers are reached, or the comparison proves little.
	EXPECT_GT(wide.collided, 0);
	EXPECT_LT(wide.collided, 4 * 9 * 60 * 7);
}

// solve_static sends every pair of convex shapes to the dispatcher with its margin on the
// caller's A: each call must give what the dispatcher gives called so, bit for bit (the
// result, every contact in order, the kept axis), whichever shape comes first.
TEST(SatResultDigest, SolveStaticGivesTheDispatcherBitsForConvexPairs) {
	const Shapes shapes;
	std::mt19937 rng(77);
	std::uniform_real_distribution<float> u(-1, 1);
	const real_t margins[3] = { 0, 0.04f, std::numeric_limits<real_t>::quiet_NaN() };
	int collided = 0;
	int calls = 0;
	for (int kind_A = 0; kind_A < 6; kind_A++) {
		for (int kind_B = 0; kind_B < 6; kind_B++) {
			if (kind_A == 5 && kind_B == 5) {
				continue; // Two faces have no routine.
			}
			for (int round = 0; round < 40; round++) {
				const ShapeSW *a = shapes.get(kind_A, round);
				const ShapeSW *b = shapes.get(kind_B, round);
				const Transform ta = random_pose(rng, 0.2f);
				const Transform tb = random_pose(rng, 0.8f);
				const Vector3 previous(u(rng), u(rng), u(rng));
				for (int variant = 0; variant < 12; variant++) {
					const real_t margin = margins[variant % 3];
					const bool with_callback = (variant / 3) % 2 == 0;
					const bool keep = variant >= 6;
					Digest solved, dispatched;
					Vector3 axis_solved = previous, axis_dispatched = previous;
					const bool hit_solved = CollisionSolverSW::solve_static(a, ta, b, tb, with_callback ? digest_contact : nullptr, &solved,
							keep ? &axis_solved : nullptr, margin);
					const bool hit_dispatched = sat_calculate_penetration(a, ta, b, tb, with_callback ? digest_contact : nullptr, &dispatched,
							false, keep ? &axis_dispatched : nullptr, margin, 0);
					EXPECT_EQ(hit_dispatched, hit_solved) << "kinds " << kind_A << ", " << kind_B << ", round " << round << ", variant " << variant;
					EXPECT_EQ(dispatched.hash, solved.hash) << "kinds " << kind_A << ", " << kind_B << ", round " << round << ", variant " << variant;
					EXPECT_EQ(0, std::memcmp(&axis_dispatched, &axis_solved, sizeof(Vector3)))
							<< "kinds " << kind_A << ", " << kind_B << ", round " << round << ", variant " << variant;
					collided += hit_solved;
					calls++;
				}
			}
		}
	}
	// Both answers are reached often enough for the comparison to mean something.
	EXPECT_GT(collided, calls / 10);
	EXPECT_LT(collided, calls - calls / 10);
}

// Poses where A's first axis, normalised, does not end the test although the gap along it
// is wide: B's second axis finite but longer than the largest float against a zero half
// extent (its reach is infinity times zero, no number), and A's first axis so short that
// its squared length is subnormal (the unit axis is then off by more than the gap's
// margin), and both boxes within a few steps of the smallest float, where each product
// rounds by more than its share of the sum. All are found touching; the wide lanes must
// give the same bits.
TEST(SatResultDigest, BoxPairsWithExtremeAxesGiveTheSameBitsWithoutWideLanes) {
	struct Pose {
		Vector3 half_A, half_B;
		real_t basis_A[9], basis_B[9];
		Vector3 origin_A, origin_B;
	};
	const Pose poses[] = {
		{ Vector3(0x1.a864eep-2f, 0x1.bc86b6p-2f, 0x1.182c68p-1f), Vector3(0x1.eda1e8p-4f, 0, 0x1.1ac93ep-2f),
				{ -0x1.dc774ap-3f, 0x1.04ac5p-3f, 0x1.5014ap-1f, -0x1.e5b572p-3f, 0x1.1e567ap-1f, -0x1.55534ap-1f, -0x1.a31b22p-3f, -0x1.a369e2p-1f,
						-0x1.699cc8p-2f },
				{ 0x1.b7500cp-2f, -0x1.edd47p+127f, 0x1.f0913ap-2f, 0x1.012c8p-7f, -0x1.e52b6cp+127f, -0x1.b0f932p-1f, -0x1.ce7874p-1f,
						-0x1.eacd5ep+127f, 0x1.c8a76p-3f },
				Vector3(-0x1.0e4494p-1f, -0x1.6d312cp+0f, 0x1.62f31p+0f), Vector3(-0x1.1e2ff4p+0f, -0x1.03967cp+1f, 0x1.bc2966p-1f) },
		{ Vector3(0x1.f85a24p+71f, 0x1.c35a2ep-1f, 0x1.c0b402p-2f), Vector3(0x1.0dacd2p-4f, 0x1.996528p-1f, 0x1.bd56ep-1f),
				{ 0x1.e0a2a4p-73f, -0x1.733a8p-2f, -0x1.be7e62p-2f, -0x1.43d0f4p-76f, -0x1.a7b9p-1f, 0x1.1d3464p-1f, -0x1.4866b4p-73f, -0x1.b6dd3p-2f,
						-0x1.69e364p-1f },
				{ -0x1.2208dp-2f, -0x1.ac1ba8p-3f, -0x1.df3a5p-1f, -0x1.eb02fap-1f, 0x1.adec8p-5f, 0x1.1d2a02p-2f, -0x1.29e44p-7f, 0x1.f3f7ap-1f,
						-0x1.b9006p-3f },
				Vector3(-0x1.d5521p-2f, 0x1.e55c9p-2f, 0x1.4ad8ep-1f), Vector3(0x1.354068p+0f, -0x1.07b6eap-6f, -0x1.d9c9ap-1f) },
		{ Vector3(0x1p-149f, 0x1.8p-147f, 0x1.8p-148f), Vector3(0x1.cp-147f, 0x1.cp-147f, 0x1p-147f),
				{ -0x1.776724p-4f, 0x1.4a61b8p-1f, -0x1.b75b22p-3f, -0x1.3b97a4p-4f, -0x1.fd62e8p-2f, 0x1.38886ep-1f, 0x1.260ffp-5f, 0x1.28db0ep-1f,
						0x1.86634p-1f },
				{ -0x1.e47948p-1f, -0x1.3dfd38p-2f, 0x1.72f17p-4f, 0x1.572dd2p-4f, 0x1.1fc2cp-5f, 0x1.fde1fap-1f, -0x1.3fee82p-2f, 0x1.e65aeap-1f,
						-0x1.d938p-8f },
				Vector3(0x1.4p-147f, -0x1.6p-146f, 0x1.4p-146f), Vector3(0x1.8p-146f, -0x1.cp-146f, 0x1.2p-146f) },
	};
	for (const Pose &p : poses) {
		BoxShapeSW box_A, box_B;
		box_A.set_data(p.half_A);
		box_B.set_data(p.half_B);
		const real_t *a = p.basis_A, *b = p.basis_B;
		const Transform ta(Basis(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), p.origin_A);
		const Transform tb(Basis(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]), p.origin_B);
		Digest wide, groups;
		const bool hit_wide = sat_calculate_penetration(&box_A, ta, &box_B, tb, digest_contact, &wide, false, nullptr);
		sat_avx_lanes_allowed = false;
		const bool hit_groups = sat_calculate_penetration(&box_A, ta, &box_B, tb, digest_contact, &groups, false, nullptr);
		sat_avx_lanes_allowed = true;
		EXPECT_TRUE(hit_groups) << "pose " << &p - poses;
		EXPECT_EQ(hit_groups, hit_wide) << "pose " << &p - poses;
		EXPECT_EQ(groups.hash, wide.hash) << "pose " << &p - poses;
	}
}

// Cross axes of nearly parallel edges are skipped when their squared length is at most the
// degenerate bound, and the wide lanes must skip the same ones. For each edge pair a_i x b_j,
// B's basis is A's with its axes permuted and signed so that b_j lies along a_i, then turned
// by a small angle about a diagonal of A's other two axes (the cross product's squared
// length from about 1e-7 to just under the bound). B is set off along that
// edge pair's axis so that the boxes miss along it by a little, or touch, or overlap a
// little: the axis alone would keep them apart, so testing it where it is skipped changes
// the answer. With margins and without, with a kept axis and without.
TEST(SatResultDigest, BoxPairsWithNearlyParallelEdgesGiveTheSameBitsWithoutWideLanes) {
	static const int permutations[6][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
	static const real_t angles[] = { 3e-3f, 2e-3f, 1e-3f, 3e-4f };
	static const real_t gaps[] = { -1e-4f, 0, 1e-5f, 1e-4f, 3e-4f, 1e-3f };
	static const real_t margins[][2] = { { 0, 0 }, { 0.04f, 0.02f } };
	const int rounds = 4 * 6 * 4;
	const auto digest_lane = [&](int p_i, int p_j) {
		std::mt19937 rng(900 + p_i * 3 + p_j);
		std::uniform_real_distribution<float> u(-1, 1);
		std::uniform_real_distribution<float> size(0.1f, 0.5f);
		BoxShapeSW box_A, box_B;
		Digest digest;
		for (int round = 0; round < rounds; round++) {
			// Long along the two edges, so that the turn moves B's edge by more than the gap.
			Vector3 half_A(size(rng), size(rng), size(rng)), half_B(size(rng), size(rng), size(rng));
			half_A[p_i] = 1;
			half_B[p_j] = 1;
			box_A.set_data(half_A);
			box_B.set_data(half_B);
			const Transform ta(round % 4 == 0 ? Basis() : Basis(Vector3(u(rng), u(rng), u(rng) + 0.01f).normalized(), u(rng) * 3.1f),
					Vector3(u(rng), u(rng), u(rng)) * 0.3f);
			// A permutation taking B's axis j to A's axis i.
			const int *sigma = nullptr;
			for (int p = 0; p < 6; p++) {
				if (permutations[p][p_j] == p_i && (sigma == nullptr || rng() % 2)) {
					sigma = permutations[p];
				}
			}
			Basis b;
			for (int k = 0; k < 3; k++) {
				b.set_axis(k, ta.basis.get_axis(sigma[k]) * (rng() % 2 ? real_t(1) : real_t(-1)));
			}
			const Vector3 others[2] = { ta.basis.get_axis((p_i + 1) % 3), ta.basis.get_axis((p_i + 2) % 3) };
			const Vector3 about = (others[0] * (rng() % 2 ? real_t(1) : real_t(-1)) + others[1] * (rng() % 2 ? real_t(1) : real_t(-1))).normalized();
			b = Basis(about, angles[round % 4]) * b;
			const Vector3 n = ta.basis.get_axis(p_i).cross(b.get_axis(p_j)).normalized();
			const real_t *margin = margins[(round / 4) % 2];
			// B's edge on A's edge, corner to corner across A's other two faces, then set
			// off along the edge pair's axis.
			Vector3 origin = ta.origin;
			for (const Vector3 &face : others) {
				real_t min_A, max_A, min_B, max_B;
				box_A.project_range(face, ta, min_A, max_A);
				box_B.project_range(face, Transform(b, Vector3()), min_B, max_B);
				origin += face * ((n.dot(face) > 0 ? max_A - min_B : min_A - max_B) - face.dot(ta.origin));
			}
			real_t min_A, max_A;
			box_A.project_range(n, ta, min_A, max_A);
			const Transform tb(b, origin + n * (margin[0] + margin[1] + gaps[(round / 8) % 6] * (max_A - min_A)));
			for (int kept = 0; kept < 2; kept++) {
				Vector3 axis(u(rng), u(rng), u(rng));
				const bool hit = sat_calculate_penetration(&box_A, ta, &box_B, tb, digest_contact, &digest, false, kept ? &axis : nullptr, margin[0],
						margin[1]);
				const real_t tail[4] = { hit ? 1.0f : 0.0f, axis.x, axis.y, axis.z };
				digest.add(tail, sizeof(tail));
				digest.collided += hit;
			}
		}
		return digest;
	};
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			const Digest wide = digest_lane(i, j);
			sat_avx_lanes_allowed = false;
			const Digest groups = digest_lane(i, j);
			sat_avx_lanes_allowed = true;
			EXPECT_EQ(wide.hash, groups.hash) << "a" << i << " x b" << j;
			EXPECT_EQ(wide.collided, groups.collided) << "a" << i << " x b" << j;
			EXPECT_GT(wide.collided, 0) << "a" << i << " x b" << j;
			EXPECT_LT(wide.collided, rounds * 2) << "a" << i << " x b" << j;
		}
	}
}

// A box's support feature is a face when its direction, turned into the box's frame and
// normalised, has a coordinate above 0.9998 in magnitude, and an edge when one is below
// 0.0002: the wide lanes turn and normalise that direction their own way, so near those
// bounds an ulp of difference changes the feature and the contacts. A small box rests
// tilted on a wide slab, so that the slab's top is the best axis; its tilt is swept in
// steps finer than an ulp of the normalised coordinate across the angle where it meets
// a bound, its basis scaled unevenly so that the length being divided by is not 1.
TEST(SatResultDigest, BoxSupportsOnTheFeatureBoundsGiveTheSameBitsWithoutWideLanes) {
	struct Counted {
		Digest digest;
		int contacts = 0;
	};
	const ContactCallback count_contact = [](const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
		Counted &c = *static_cast<Counted *>(p_userdata);
		digest_contact(p_a, p_b, &c.digest);
		c.contacts++;
	};
	static const Vector3 scales[] = { Vector3(1, 1, 1), Vector3(0.5f, 2, 1.5f), Vector3(3, 0.25f, 0.7f) };
	static const real_t margins[][2] = { { 0, 0 }, { 0.04f, 0.02f } };
	const int steps = 160;
	// p_bound 0: the tilt about x that brings the normalised y coordinate to 0.9998; 1: the
	// turn about x that brings the z coordinate (after a turn of 0.6 about z) to 0.0002.
	const auto sweep = [&](int p_bound, const Vector3 &p_scale, const real_t *p_margin, int &r_kinds) {
		BoxShapeSW slab, box;
		slab.set_data(Vector3(10, 0.5f, 10));
		box.set_data(Vector3(0.3f, 0.2f, 0.25f));
		const Transform ts;
		// Row 1 of the basis (rotation times the scale) is the direction the box's support
		// step normalises: (0, c s1, -s s2) or (c sin 0.6 s0, c cos 0.6 s1, -s s2).
		double centre;
		if (p_bound == 0) {
			const double r = p_scale.z / p_scale.y;
			const double t = std::sqrt(1 / (0.9998 * 0.9998) - 1); // tan of the tilt with r 1.
			centre = std::atan(t / r);
		} else {
			const double a = std::sin(0.6) * p_scale.x, b = std::cos(0.6) * p_scale.y;
			const double t = 0.0002 / std::sqrt(1 - 0.0002 * 0.0002) * std::sqrt(a * a + b * b);
			centre = std::atan(t / p_scale.z);
		}
		Counted out;
		int seen = 0; // Bits: the contact counts met.
		for (int step = 0; step < steps; step++) {
			const real_t angle = real_t(centre * (1 + (step - steps / 2) * (p_bound == 0 ? 4e-5 : 1e-7)));
			Basis rotation = Basis(Vector3(1, 0, 0), angle);
			if (p_bound == 1) {
				rotation = rotation * Basis(Vector3(0, 0, 1), 0.6f);
			}
			Basis basis;
			for (int k = 0; k < 3; k++) {
				basis.set_axis(k, rotation.get_axis(k) * p_scale[k]);
			}
			real_t low, high;
			box.project_range(Vector3(0, 1, 0), Transform(basis, Vector3()), low, high);
			const Transform tb(basis, Vector3(0.1f, 0.5f - low - 0.03f, -0.2f));
			for (int kept = 0; kept < 2; kept++) {
				Vector3 axis = kept ? Vector3(0, 1, 0) : Vector3();
				const int before = out.contacts;
				const bool hit = sat_calculate_penetration(&slab, ts, &box, tb, count_contact, &out, false, kept ? &axis : nullptr, p_margin[0],
						p_margin[1]);
				const real_t tail[4] = { hit ? 1.0f : 0.0f, axis.x, axis.y, axis.z };
				out.digest.add(tail, sizeof(tail));
				out.digest.collided += hit;
				seen |= 1 << MIN(out.contacts - before, 30);
			}
		}
		r_kinds = __builtin_popcount(seen);
		return out;
	};
	for (int bound = 0; bound < 2; bound++) {
		for (const Vector3 &scale : scales) {
			for (const auto &margin : margins) {
				int kinds = 0, group_kinds = 0;
				const Counted wide = sweep(bound, scale, margin, kinds);
				sat_avx_lanes_allowed = false;
				const Counted groups = sweep(bound, scale, margin, group_kinds);
				sat_avx_lanes_allowed = true;
				const std::string where = "bound " + std::to_string(bound) + ", scale " + std::to_string(scale.x) + " " +
						std::to_string(scale.y) + " " + std::to_string(scale.z) + ", margin " + std::to_string(margin[0]);
				EXPECT_EQ(wide.digest.hash, groups.digest.hash) << where;
				EXPECT_EQ(wide.contacts, groups.contacts) << where;
				EXPECT_EQ(wide.digest.collided, steps * 2) << where;
				// The sweep crosses the bound: the feature, and so the number of contacts, changes.
				EXPECT_GE(kinds, 2) << where;
			}
		}
	}
}
