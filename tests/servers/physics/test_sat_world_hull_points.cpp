#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/dictionary.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/shape_sw.h"

// Hull pairs project hull points placed in the world once per pair; hulls over the
// buffer's limit are projected by the shape itself. Both ways must give the same
// contacts, bit for bit, in the same order, and leave the same kept axis.

namespace {

struct Recorded {
	bool collided = false;
	std::vector<real_t> values; // Contact coordinates, then the kept axis.
};

void record_contact(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	std::vector<real_t> &v = *static_cast<std::vector<real_t> *>(p_userdata);
	v.insert(v.end(), { p_a.x, p_a.y, p_a.z, p_b.x, p_b.y, p_b.z });
}

struct LimitGuard {
	int saved = WorldHullPoints::cache_limit;
	~LimitGuard() { WorldHullPoints::cache_limit = saved; }
};

Recorded run(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb, real_t p_margin,
		const Vector3 *p_previous, bool p_callback) {
	Recorded r;
	Vector3 axis = p_previous ? *p_previous : Vector3();
	r.collided = sat_calculate_penetration(p_a, p_ta, p_b, p_tb, p_callback ? record_contact : nullptr, &r.values, false,
			p_previous ? &axis : nullptr, p_margin, p_margin);
	r.values.insert(r.values.end(), { axis.x, axis.y, axis.z });
	return r;
}

bool same_bits(const Recorded &p_a, const Recorded &p_b) {
	return p_a.collided == p_b.collided && p_a.values.size() == p_b.values.size() &&
			std::memcmp(p_a.values.data(), p_b.values.data(), p_a.values.size() * sizeof(real_t)) == 0;
}

Transform random_pose(std::mt19937 &p_rng, real_t p_reach) {
	std::uniform_real_distribution<float> u(-1, 1);
	const Vector3 axis = Vector3(u(p_rng), u(p_rng), u(p_rng)) + Vector3(0.01f, 0, 0);
	Basis basis(axis.normalized(), u(p_rng) * 3.1f);
	if (u(p_rng) > 0.6f) {
		basis.scale(Vector3(1.5f, 0.5f, 1)); // A scaled basis, as a scaled body gives.
	}
	return Transform(basis, Vector3(u(p_rng), u(p_rng), u(p_rng)) * p_reach);
}

} // namespace

TEST(SatWorldHullPoints, BufferedProjectionMatchesShapeProjection) {
	std::mt19937 rng(20261228);
	std::uniform_real_distribution<float> u(-1, 1);

	// Random hulls, then degenerate ones: a tetrahedron, a thin slab, repeated points, a
	// cube whose faces tie with a box's.
	std::vector<PoolVector<Vector3>> clouds;
	for (int h = 0; h < 6; h++) {
		PoolVector<Vector3> points;
		const int n = 6 + h * 4;
		for (int i = 0; i < n; i++) {
			points.push_back(Vector3(u(rng), u(rng), u(rng)) * 0.6f);
		}
		clouds.push_back(points);
	}
	{
		PoolVector<Vector3> tetra;
		tetra.push_back(Vector3(0, 0, 0));
		tetra.push_back(Vector3(1, 0, 0));
		tetra.push_back(Vector3(0, 1, 0));
		tetra.push_back(Vector3(0, 0, 1));
		clouds.push_back(tetra);
		PoolVector<Vector3> slab;
		for (int i = 0; i < 8; i++) {
			slab.push_back(Vector3((i & 4) ? 0.5f : -0.5f, (i & 2) ? 0.0001f : -0.0001f, (i & 1) ? 0.5f : -0.5f));
		}
		clouds.push_back(slab);
		PoolVector<Vector3> repeated = tetra;
		repeated.push_back(Vector3(1, 0, 0));
		repeated.push_back(Vector3(0, 0, 0));
		clouds.push_back(repeated);
		PoolVector<Vector3> cube;
		for (int i = 0; i < 8; i++) {
			cube.push_back(Vector3((i & 4) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 1) ? 0.5f : -0.5f));
		}
		clouds.push_back(cube);
	}
	std::vector<ConvexPolygonShapeSW> hulls(clouds.size());
	for (size_t i = 0; i < clouds.size(); i++) {
		hulls[i].set_data(clouds[i]);
	}

	SphereShapeSW sphere;
	sphere.set_data(0.4f);
	BoxShapeSW box;
	box.set_data(Vector3(0.5f, 0.5f, 0.5f));
	CapsuleShapeSW capsule;
	Dictionary d;
	d["radius"] = 0.3f;
	d["height"] = 0.8f;
	capsule.set_data(d);
	FaceShapeSW face;
	face.vertex[0] = Vector3(-1, 0, -1);
	face.vertex[1] = Vector3(0, 0, 1);
	face.vertex[2] = Vector3(1, 0, -1);
	face.normal = (face.vertex[0] - face.vertex[2]).cross(face.vertex[0] - face.vertex[1]).normalized();
	const ShapeSW *others[4] = { &sphere, &box, &capsule, &face };

	LimitGuard guard;
	int cases = 0;
	int collided = 0;
	for (int round = 0; round < 40; round++) {
		for (size_t h = 0; h < hulls.size(); h++) {
			const ShapeSW *a = &hulls[h];
			for (int o = 0; o < 5; o++) {
				const ShapeSW *b = o < 4 ? others[o] : &hulls[(h + round) % hulls.size()];
				// Identity poses on even rounds for the cube: faces and depths tie exactly.
				const bool aligned = round % 8 == 0;
				const Transform ta = aligned ? Transform() : random_pose(rng, 0.2f);
				Transform tb = aligned ? Transform(Basis(), Vector3(0.7f, 0, 0)) : random_pose(rng, 0.7f);
				if (round == 1) {
					tb.origin.y = std::numeric_limits<real_t>::quiet_NaN(); // Projections that are no number.
				}
				const Vector3 previous(u(rng), u(rng), u(rng));
				for (int variant = 0; variant < 6; variant++) {
					const real_t margin = variant & 1 ? 0.05f : 0;
					const Vector3 zero;
					const Vector3 *kept = variant < 2 ? nullptr : (variant < 4 ? &zero : &previous);
					const bool with_callback = variant != 3;
					for (int order = 0; order < 2; order++) {
						const ShapeSW *first = order ? b : a;
						const ShapeSW *second = order ? a : b;
						const Transform &tf = order ? tb : ta;
						const Transform &ts = order ? ta : tb;
						WorldHullPoints::cache_limit = 0;
						const Recorded plain = run(first, tf, second, ts, margin, kept, with_callback);
						WorldHullPoints::cache_limit = guard.saved;
						const Recorded fast = run(first, tf, second, ts, margin, kept, with_callback);
						ASSERT_TRUE(same_bits(plain, fast)) << "round " << round << " hull " << h << " other " << o << " variant " << variant
															<< " order " << order;
						cases++;
						collided += plain.collided;
					}
				}
			}
		}
	}
	// The table must reach both answers, or it proves little.
	EXPECT_GT(collided, cases / 10);
	EXPECT_LT(collided, cases);
}
