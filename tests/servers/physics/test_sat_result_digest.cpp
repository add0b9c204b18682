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
		{ 2, 3, 0xbc4a78e6adbe63a3ull, 440 },
		{ 2, 4, 0x0aa886deca140eebull, 624 },
		{ 2, 5, 0xcc996a0d8ba94bbfull, 584 },
		{ 3, 3, 0x3f8f20779d8415e6ull, 584 },
		{ 3, 4, 0xc5dea5a2ab9e844full, 648 },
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
