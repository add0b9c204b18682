#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <ccd/ccd.h>
#include <fcl/geometry/shape/box.h>
#include <fcl/geometry/shape/capsule.h>
#include <fcl/geometry/shape/sphere.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/collision_object.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/dictionary.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"

// The 3D narrow phase, solve_static with a contact callback, against outside detectors
// on the same shapes and poses: Bullet's btBoxBoxDetector for two boxes and
// btGjkPairDetector (GJK with EPA) for the rest; FCL's collide with contacts for the
// box, sphere and capsule pairs; libccd's ccdMPRPenetration for the hull and cylinder
// pairs. Each pair runs overlapping and apart; ours also with a kept separating axis and
// with a margin.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

namespace {

enum Pair {
	PAIR_BOX_BOX,
	PAIR_SPHERE_BOX,
	PAIR_CAPSULE_CAPSULE,
	PAIR_HULL_HULL,
	PAIR_CYLINDER_CYLINDER,
	PAIR_BOX_CYLINDER,
	PAIR_CAPSULE_CYLINDER,
	PAIR_COUNT
};

const char *const pair_names[PAIR_COUNT] = { "box_box", "sphere_box", "capsule_capsule", "hull_hull", "cylinder_cylinder", "box_cylinder",
	"capsule_cylinder" };

struct NarrowFixture {
	SphereShapeSW sphere;
	BoxShapeSW box;
	CapsuleShapeSW capsule;
	CylinderShapeSW cylinder;
	ConvexPolygonShapeSW hull;
	btSphereShape bt_sphere{ 0.5f };
	btBoxShape bt_box{ btVector3(0.5f, 0.5f, 0.5f) };
	btCapsuleShapeZ bt_capsule{ 0.3f, 1 };
	btCylinderShape bt_cylinder{ btVector3(0.4f, 0.5f, 0.4f) };
	btConvexHullShape bt_hull;

	NarrowFixture() {
		StringName::setup();
		PoolAllocationTable::create();
		sphere.set_data(0.5f);
		box.set_data(Vector3(0.5f, 0.5f, 0.5f));
		Dictionary d;
		d["radius"] = 0.3f;
		d["height"] = 1.0f;
		capsule.set_data(d);
		d["radius"] = 0.4f;
		cylinder.set_data(d);
		// A 12-point rounded hull.
		PoolVector<Vector3> points;
		for (int i = 0; i < 12; i++) {
			const real_t a = real_t(i) * 0.5236f;
			const Vector3 p(0.5f * std::cos(a), (i % 3 - 1) * 0.4f, 0.5f * std::sin(a));
			points.push_back(p);
			bt_hull.addPoint(btVector3(p.x, p.y, p.z));
		}
		hull.set_data(points);
		for (btConvexShape *s : { (btConvexShape *)&bt_sphere, (btConvexShape *)&bt_box, (btConvexShape *)&bt_capsule,
					 (btConvexShape *)&bt_cylinder, (btConvexShape *)&bt_hull }) {
			s->setMargin(0);
		}
	}

	const ShapeSW *ours(Pair p_pair, int p_side) const {
		switch (p_pair) {
			case PAIR_BOX_BOX:
				return &box;
			case PAIR_SPHERE_BOX:
				return p_side == 0 ? (const ShapeSW *)&sphere : &box;
			case PAIR_CAPSULE_CAPSULE:
				return &capsule;
			case PAIR_HULL_HULL:
				return &hull;
			case PAIR_BOX_CYLINDER:
				return p_side == 0 ? (const ShapeSW *)&box : &cylinder;
			case PAIR_CAPSULE_CYLINDER:
				return p_side == 0 ? (const ShapeSW *)&capsule : &cylinder;
			default:
				return &cylinder;
		}
	}
	btConvexShape *bullet(Pair p_pair, int p_side) {
		switch (p_pair) {
			case PAIR_BOX_BOX:
				return &bt_box;
			case PAIR_SPHERE_BOX:
				return p_side == 0 ? (btConvexShape *)&bt_sphere : &bt_box;
			case PAIR_CAPSULE_CAPSULE:
				return &bt_capsule;
			case PAIR_HULL_HULL:
				return &bt_hull;
			case PAIR_BOX_CYLINDER:
				return p_side == 0 ? (btConvexShape *)&bt_box : &bt_cylinder;
			case PAIR_CAPSULE_CYLINDER:
				return p_side == 0 ? (btConvexShape *)&bt_capsule : &bt_cylinder;
			default:
				return &bt_cylinder;
		}
	}
};

NarrowFixture &fixture() {
	static NarrowFixture f;
	return f;
}

// A's pose; B's pose overlapping A, or 0.5 farther off, both a little turned.
Transform pose_A() {
	return Transform(Basis(Vector3(0.3f, 1, 0.2f).normalized(), 0.4f), Vector3());
}

Transform pose_B(Pair p_pair, bool p_apart) {
	static const real_t overlapping_x[PAIR_COUNT] = { 0.85f, 0.85f, 0.45f, 0.85f, 0.65f, 0.75f, 0.6f };
	return Transform(Basis(Vector3(1, 0.2f, 0.5f).normalized(), 0.9f), Vector3(overlapping_x[p_pair] + (p_apart ? 0.5f : 0), 0.1f, 0.05f));
}

btTransform to_bullet(const Transform &p_transform) {
	const Basis &b = p_transform.basis;
	return btTransform(btMatrix3x3(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]),
			btVector3(p_transform.origin.x, p_transform.origin.y, p_transform.origin.z));
}

int narrow_contacts = 0;
void count_narrow_contact(const Vector3 &, const Vector3 &, void *) {
	narrow_contacts++;
}

struct BulletCount : btDiscreteCollisionDetectorInterface::Result {
	int count = 0;
	void setShapeIdentifiersA(int, int) override {}
	void setShapeIdentifiersB(int, int) override {}
	void addContactPoint(const btVector3 &, const btVector3 &, btScalar p_depth) override {
		count += p_depth < 0;
	}
};

// Modes: 0 overlapping, 1 apart, 2 overlapping with the kept axis, 3 overlapping with a margin.
void BM_NarrowPhase_Ours(benchmark::State &state) {
	NarrowFixture &f = fixture();
	const Pair pair = Pair(state.range(0));
	const int mode = int(state.range(1));
	const Transform ta = pose_A();
	const Transform tb = pose_B(pair, mode == 1);
	const ShapeSW *a = f.ours(pair, 0);
	const ShapeSW *b = f.ours(pair, 1);
	Vector3 axis;
	const real_t margin = mode == 3 ? 0.04f : 0;
	narrow_contacts = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(
				CollisionSolverSW::solve_static(a, ta, b, tb, count_narrow_contact, nullptr, mode == 2 ? &axis : nullptr, margin));
	}
	state.SetLabel(pair_names[pair]);
	state.counters["contacts"] = narrow_contacts / double(state.iterations());
}
BENCHMARK(BM_NarrowPhase_Ours)->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6 }, { 0, 1, 2, 3 } });

void BM_NarrowPhase_Bullet(benchmark::State &state) {
	NarrowFixture &f = fixture();
	const Pair pair = Pair(state.range(0));
	btDiscreteCollisionDetectorInterface::ClosestPointInput input;
	input.m_transformA = to_bullet(pose_A());
	input.m_transformB = to_bullet(pose_B(pair, state.range(1) == 1));
	btConvexShape *a = f.bullet(pair, 0);
	btConvexShape *b = f.bullet(pair, 1);
	int contacts = 0;
	if (pair == PAIR_BOX_BOX) {
		btBoxBoxDetector detector(&f.bt_box, &f.bt_box);
		for (auto _ : state) {
			BulletCount out;
			detector.getClosestPoints(input, out, nullptr);
			contacts += out.count;
		}
	} else {
		btVoronoiSimplexSolver simplex;
		btGjkEpaPenetrationDepthSolver depth_solver;
		btGjkPairDetector detector(a, b, &simplex, &depth_solver);
		for (auto _ : state) {
			BulletCount out;
			detector.getClosestPoints(input, out, nullptr);
			contacts += out.count;
		}
	}
	state.SetLabel(pair_names[pair]);
	state.counters["contacts"] = contacts / double(state.iterations());
}
BENCHMARK(BM_NarrowPhase_Bullet)->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6 }, { 0, 1 } });

fcl::Transform3d to_fcl(const Transform &p_transform) {
	fcl::Transform3d t = fcl::Transform3d::Identity();
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			t.linear()(i, j) = p_transform.basis[i][j];
		}
		t.translation()(i) = p_transform.origin[i];
	}
	return t;
}

std::shared_ptr<fcl::CollisionGeometryd> fcl_shape(Pair p_pair, int p_side) {
	switch (p_pair) {
		case PAIR_BOX_BOX:
			return std::make_shared<fcl::Boxd>(1, 1, 1);
		case PAIR_SPHERE_BOX:
			if (p_side == 0) {
				return std::make_shared<fcl::Sphered>(0.5);
			}
			return std::make_shared<fcl::Boxd>(1, 1, 1);
		default:
			return std::make_shared<fcl::Capsuled>(0.3, 1);
	}
}

// FCL's collide with contacts (its default solver), for the box, sphere and capsule pairs.
void BM_NarrowPhase_FCL(benchmark::State &state) {
	const Pair pair = Pair(state.range(0));
	const fcl::CollisionObjectd a(fcl_shape(pair, 0), to_fcl(pose_A()));
	const fcl::CollisionObjectd b(fcl_shape(pair, 1), to_fcl(pose_B(pair, state.range(1) == 1)));
	fcl::CollisionRequestd request(8, true);
	fcl::CollisionResultd result;
	size_t contacts = 0;
	for (auto _ : state) {
		result.clear();
		fcl::collide(&a, &b, request, result);
		contacts += result.numContacts();
	}
	state.SetLabel(pair_names[pair]);
	state.counters["contacts"] = contacts / double(state.iterations());
}
BENCHMARK(BM_NarrowPhase_FCL)->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } });

// A shape for libccd: its kind and sizes as the fixture's, and its pose in double.
struct CcdShape {
	Pair pair;
	int side;
	double basis[3][3];
	double origin[3];
	const Vector3 *points; // The hull's.
	int point_count;
};

CcdShape ccd_shape(Pair p_pair, int p_side, const Transform &p_transform) {
	CcdShape s;
	s.pair = p_pair;
	s.side = p_side;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			s.basis[i][j] = p_transform.basis[i][j];
		}
		s.origin[i] = p_transform.origin[i];
	}
	s.points = fixture().hull.get_mesh().vertices.ptr();
	s.point_count = fixture().hull.get_mesh().vertices.size();
	return s;
}

void ccd_support(const void *p_object, const ccd_vec3_t *p_dir, ccd_vec3_t *r_point) {
	const CcdShape &s = *static_cast<const CcdShape *>(p_object);
	double d[3], p[3] = { 0, 0, 0 };
	for (int k = 0; k < 3; k++) {
		d[k] = s.basis[0][k] * p_dir->v[0] + s.basis[1][k] * p_dir->v[1] + s.basis[2][k] * p_dir->v[2];
	}
	const bool box = s.pair == PAIR_BOX_CYLINDER && s.side == 0;
	const bool capsule = s.pair == PAIR_CAPSULE_CYLINDER && s.side == 0;
	if (s.pair == PAIR_HULL_HULL) {
		double best = -INFINITY;
		for (int i = 0; i < s.point_count; i++) {
			const Vector3 &v = s.points[i];
			const double dot = v.x * d[0] + v.y * d[1] + v.z * d[2];
			if (dot > best) {
				best = dot;
				p[0] = v.x;
				p[1] = v.y;
				p[2] = v.z;
			}
		}
	} else if (box) {
		for (int k = 0; k < 3; k++) {
			p[k] = d[k] < 0 ? -0.5 : 0.5;
		}
	} else if (capsule) {
		// Along z: the end cap's centre plus the radius towards the direction.
		const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
		for (int k = 0; k < 3; k++) {
			p[k] = l > 0 ? 0.3 * d[k] / l : 0;
		}
		p[2] += d[2] < 0 ? -0.5 : 0.5;
	} else {
		// The cylinder, along y: radius 0.4, half height 0.5.
		const double l = std::sqrt(d[0] * d[0] + d[2] * d[2]);
		p[0] = l > 0 ? 0.4 * d[0] / l : 0;
		p[1] = d[1] < 0 ? -0.5 : 0.5;
		p[2] = l > 0 ? 0.4 * d[2] / l : 0;
	}
	for (int k = 0; k < 3; k++) {
		r_point->v[k] = s.basis[k][0] * p[0] + s.basis[k][1] * p[1] + s.basis[k][2] * p[2] + s.origin[k];
	}
}

void ccd_centre(const void *p_object, ccd_vec3_t *r_centre) {
	const CcdShape &s = *static_cast<const CcdShape *>(p_object);
	for (int k = 0; k < 3; k++) {
		r_centre->v[k] = s.origin[k];
	}
}

// libccd's MPR penetration (depth, direction and one point), for the hull and cylinder pairs.
void BM_NarrowPhase_CCD(benchmark::State &state) {
	fixture();
	const Pair pair = Pair(state.range(0));
	const CcdShape a = ccd_shape(pair, 0, pose_A());
	const CcdShape b = ccd_shape(pair, 1, pose_B(pair, state.range(1) == 1));
	ccd_t ccd;
	CCD_INIT(&ccd);
	ccd.support1 = ccd_support;
	ccd.support2 = ccd_support;
	ccd.center1 = ccd_centre;
	ccd.center2 = ccd_centre;
	int contacts = 0;
	for (auto _ : state) {
		ccd_real_t depth;
		ccd_vec3_t dir, pos;
		contacts += ccdMPRPenetration(&a, &b, &ccd, &depth, &dir, &pos) == 0;
		benchmark::DoNotOptimize(depth);
	}
	state.SetLabel(pair_names[pair]);
	state.counters["contacts"] = contacts / double(state.iterations());
}
BENCHMARK(BM_NarrowPhase_CCD)->ArgsProduct({ { 3, 4, 5, 6 }, { 0, 1 } });

#if defined(__SSE2__)
// A lower bound for the overlapping pair: only the projections of both shapes onto every
// candidate axis the pair must test (unit axes made once, outside the loop), with the
// interval test, four axes a lane, no normalising and no contacts. Boxes project as
// their half extents along the local axes, hulls point by point.
void BM_NarrowPhase_ProjectionFloor(benchmark::State &state) {
	NarrowFixture &f = fixture();
	const Pair pair = Pair(state.range(0));
	const Transform ta = pose_A();
	const Transform tb = pose_B(pair, false);
	std::vector<Vector3> axes;
	std::vector<Vector3> points[2];
	if (pair == PAIR_BOX_BOX) {
		for (int i = 0; i < 3; i++) {
			axes.push_back(ta.basis.get_axis(i).normalized());
		}
		for (int i = 0; i < 3; i++) {
			axes.push_back(tb.basis.get_axis(i).normalized());
		}
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				axes.push_back(ta.basis.get_axis(i).cross(tb.basis.get_axis(j)).normalized());
			}
		}
	} else {
		const ConvexMeshData &mesh = f.hull.get_mesh();
		for (int s = 0; s < 2; s++) {
			const Transform &t = s ? tb : ta;
			for (int i = 0; i < mesh.faces.size(); i++) {
				axes.push_back(t.basis.xform(mesh.faces[i].plane.normal).normalized());
			}
			for (int i = 0; i < mesh.vertices.size(); i++) {
				points[s].push_back(t.xform(mesh.vertices[i]));
			}
		}
		for (int i = 0; i < mesh.edges.size(); i++) {
			const Vector3 e1 = ta.basis.xform(mesh.vertices[mesh.edges[i].a] - mesh.vertices[mesh.edges[i].b]);
			for (int j = 0; j < mesh.edges.size(); j++) {
				const Vector3 e2 = tb.basis.xform(mesh.vertices[mesh.edges[j].a] - mesh.vertices[mesh.edges[j].b]);
				axes.push_back(e1.cross(e2).normalized());
			}
		}
	}
	const int axis_count = int(axes.size());
	while (axes.size() % 4) {
		axes.push_back(axes.back());
	}
	struct alignas(16) Four {
		float v[4];
	};
	std::vector<Four> lanes;
	for (size_t i = 0; i < axes.size(); i += 4) {
		for (int c = 0; c < 3; c++) {
			lanes.push_back({ { axes[i][c], axes[i + 1][c], axes[i + 2][c], axes[i + 3][c] } });
		}
	}
	std::vector<Four> splat[2];
	for (int s = 0; s < 2; s++) {
		for (const Vector3 &p : points[s]) {
			for (int c = 0; c < 3; c++) {
				splat[s].push_back({ { p[c], p[c], p[c], p[c] } });
			}
		}
	}
	const Vector3 half = f.box.get_half_extents();
	const __m128 sign = _mm_set1_ps(-0.0f);
	const auto project = [&](int p_side, __m128 x, __m128 y, __m128 z, __m128 &r_lo, __m128 &r_hi) {
		if (pair == PAIR_BOX_BOX) {
			const Transform &t = p_side ? tb : ta;
			__m128 length = _mm_setzero_ps();
			for (int k = 0; k < 3; k++) {
				const __m128 local = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(t.basis[0][k])), _mm_mul_ps(y, _mm_set1_ps(t.basis[1][k]))),
						_mm_mul_ps(z, _mm_set1_ps(t.basis[2][k])));
				length = _mm_add_ps(length, _mm_mul_ps(_mm_andnot_ps(sign, local), _mm_set1_ps(half[k])));
			}
			const __m128 distance = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(t.origin.x)), _mm_mul_ps(y, _mm_set1_ps(t.origin.y))),
					_mm_mul_ps(z, _mm_set1_ps(t.origin.z)));
			r_lo = _mm_sub_ps(distance, length);
			r_hi = _mm_add_ps(distance, length);
			return;
		}
		const Four *p = splat[p_side].data();
		const size_t n = splat[p_side].size();
		const auto dot = [&](size_t i) {
			return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_load_ps(p[i].v)), _mm_mul_ps(y, _mm_load_ps(p[i + 1].v))),
					_mm_mul_ps(z, _mm_load_ps(p[i + 2].v)));
		};
		r_lo = r_hi = dot(0);
		for (size_t i = 3; i < n; i += 3) {
			const __m128 d = dot(i);
			r_lo = _mm_min_ps(r_lo, d);
			r_hi = _mm_max_ps(r_hi, d);
		}
	};
	int separated = 0;
	for (auto _ : state) {
		__m128 best = _mm_set1_ps(1e15f);
		int apart = 0;
		for (size_t g = 0; g < lanes.size(); g += 3) {
			__m128 lo_A, hi_A, lo_B, hi_B;
			const __m128 x = _mm_load_ps(lanes[g].v);
			const __m128 y = _mm_load_ps(lanes[g + 1].v);
			const __m128 z = _mm_load_ps(lanes[g + 2].v);
			project(0, x, y, z, lo_A, hi_A);
			project(1, x, y, z, lo_B, hi_B);
			const __m128 below = _mm_sub_ps(lo_B, hi_A);
			const __m128 above = _mm_sub_ps(hi_B, lo_A);
			apart |= _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(below, _mm_setzero_ps()), _mm_cmplt_ps(above, _mm_setzero_ps())));
			best = _mm_min_ps(best, _mm_min_ps(_mm_andnot_ps(sign, below), above));
		}
		separated += apart != 0;
		benchmark::DoNotOptimize(best);
	}
	state.SetLabel(pair_names[pair]);
	state.counters["axes"] = axis_count;
	state.counters["separated"] = separated / double(state.iterations());
}
BENCHMARK(BM_NarrowPhase_ProjectionFloor)->Arg(PAIR_BOX_BOX)->Arg(PAIR_HULL_HULL);

// A lower bound for the overlapping box pair with its contact: only the steps the result
// needs, with nothing else around them (no dispatch, no previous axis, no checks for
// unusual lanes, no buffers). The 15 candidates made from the bases and normalised, both
// boxes' ranges, the centring in float steps, the depths and the first least of them,
// four axes a lane; then both boxes' supports along the best axis in their own frames,
// placed in the world, and the edge-edge contact.
void BM_NarrowPhase_BoxBoxKernel(benchmark::State &state) {
	NarrowFixture &f = fixture();
	const Transform ta = pose_A();
	const Transform tb = pose_B(PAIR_BOX_BOX, false);
	const Vector3 half = f.box.get_half_extents();
	const __m128 sign = _mm_set1_ps(-0.0f);
	int contacts = 0;
	// Both poses stored once, as the other rows hold theirs: copied into place on every
	// pass they would be read back through partly overlapping stores, which stalls.
	Transform t[2] = { ta, tb };
	for (auto _ : state) {
		benchmark::DoNotOptimize(t);
		const Basis &a = t[0].basis;
		const Basis &b = t[1].basis;
		alignas(16) float raw[3][16];
		for (int c = 0; c < 3; c++) {
			for (int i = 0; i < 3; i++) {
				raw[c][i] = a[c][i];
				raw[c][3 + i] = b[c][i];
			}
		}
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				const Vector3 w = a.get_axis(i).cross(b.get_axis(j));
				for (int c = 0; c < 3; c++) {
					raw[c][6 + i * 3 + j] = w[c];
				}
			}
		}
		for (int c = 0; c < 3; c++) {
			raw[c][15] = raw[c][14]; // Computed, never chosen: the first of equal depths wins.
		}
		__m128 best = _mm_set1_ps(1e15f);
		alignas(16) float depth[16], unit[3][16];
		int upper_bits = 0;
		for (int g = 0; g < 16; g += 4) {
			const __m128 x0 = _mm_load_ps(raw[0] + g), y0 = _mm_load_ps(raw[1] + g), z0 = _mm_load_ps(raw[2] + g);
			const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, x0), _mm_mul_ps(y0, y0)), _mm_mul_ps(z0, z0));
			const __m128 root = _mm_sqrt_ps(l);
			const __m128 x = _mm_div_ps(x0, root), y = _mm_div_ps(y0, root), z = _mm_div_ps(z0, root);
			__m128 lo[2], hi[2];
			for (int s = 0; s < 2; s++) {
				const Basis &m = t[s].basis;
				__m128 length = _mm_setzero_ps();
				for (int k = 0; k < 3; k++) {
					const __m128 local = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(m[0][k])), _mm_mul_ps(y, _mm_set1_ps(m[1][k]))),
							_mm_mul_ps(z, _mm_set1_ps(m[2][k])));
					length = _mm_add_ps(length, _mm_mul_ps(_mm_andnot_ps(sign, local), _mm_set1_ps(half[k])));
				}
				const Vector3 &o = t[s].origin;
				const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(o.x)), _mm_mul_ps(y, _mm_set1_ps(o.y))), _mm_mul_ps(z, _mm_set1_ps(o.z)));
				lo[s] = _mm_sub_ps(d, length);
				hi[s] = _mm_add_ps(d, length);
			}
			const __m128 h = _mm_mul_ps(_mm_sub_ps(hi[0], lo[0]), _mm_set1_ps(0.5f));
			const __m128 c = _mm_mul_ps(_mm_add_ps(hi[0], lo[0]), _mm_set1_ps(0.5f));
			const __m128 below = _mm_andnot_ps(sign, _mm_sub_ps(_mm_sub_ps(lo[1], h), c));
			const __m128 above = _mm_sub_ps(_mm_add_ps(hi[1], h), c);
			const __m128 upper = _mm_cmplt_ps(above, below);
			upper_bits |= _mm_movemask_ps(upper) << g;
			const __m128 dv = _mm_or_ps(_mm_and_ps(upper, above), _mm_andnot_ps(upper, below));
			_mm_store_ps(depth + g, dv);
			_mm_store_ps(unit[0] + g, x);
			_mm_store_ps(unit[1] + g, y);
			_mm_store_ps(unit[2] + g, z);
			best = _mm_min_ps(best, dv);
		}
		best = _mm_min_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
		best = _mm_min_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
		int least = 0;
		for (int g = 0; g < 16; g += 4) {
			least |= _mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(depth + g), best)) << g;
		}
		const int k = __builtin_ctz(least & 0x7fff);
		Vector3 axis(unit[0][k], unit[1][k], unit[2][k]);
		if (!((upper_bits >> k) & 1)) {
			axis = -axis;
		}
		Vector3 p[2][16];
		int count[2];
		SupportKind kind[2];
		for (int s = 0; s < 2; s++) {
			f.box.get_supports(t[s].basis.xform_inv(s ? axis : -axis).normalized(), 16, p[s], count[s], kind[s]);
			for (int i = 0; i < count[s]; i++) {
				p[s][i] = t[s].xform(p[s][i]);
			}
		}
		const Vector3 rel_A = p[0][1] - p[0][0];
		const Vector3 rel_B = p[1][1] - p[1][0];
		const Vector3 n = rel_A.cross(rel_B).cross(rel_B);
		real_t u = (n.dot(p[1][0]) - n.dot(p[0][0])) / n.dot(rel_A);
		u = u < 0 ? 0 : (u > 1 ? 1 : u);
		const Vector3 c_A = p[0][0] + rel_A * u;
		const Vector3 e = p[1][1] - p[1][0];
		const Vector3 c_B = p[1][0] + e * ((c_A - p[1][0]).dot(e) / e.dot(e));
		benchmark::DoNotOptimize(c_A);
		benchmark::DoNotOptimize(c_B);
		contacts += kind[0] == SUPPORT_EDGE && kind[1] == SUPPORT_EDGE;
	}
	state.SetLabel("box_box");
	state.counters["contacts"] = contacts / double(state.iterations());
}
BENCHMARK(BM_NarrowPhase_BoxBoxKernel);

// The same lower bound in eight-lane AVX (no FMA), as the box pair's own test runs on a
// processor that has it: the 15 candidates in two groups of eight (A's first face in the
// last lanes, taken first of equal depths), the axes crossed in registers. Then both
// supports along the best axis in line, and the edge-edge contact.
__attribute__((target("avx"))) int box_box_kernel_avx(const Transform *p_t, const BoxShapeSW &p_box, Vector3 &r_A, Vector3 &r_B) {
	const Vector3 half = p_box.get_half_extents();
	const Basis &a = p_t[0].basis;
	const Basis &b = p_t[1].basis;
	// Row c of each basis: coordinate c of its three axes in lanes 0-2 (lane 3 unread).
	__m128 row_A[3], row_B[3];
	for (int c = 0; c < 3; c++) {
		row_A[c] = _mm_loadu_ps(&a.elements[c].x);
		row_B[c] = _mm_loadu_ps(&b.elements[c].x);
	}
	const auto cross = [](const __m128 *p_u, const __m128 *p_v, __m128 *r_w) {
		r_w[0] = _mm_sub_ps(_mm_mul_ps(p_u[1], p_v[2]), _mm_mul_ps(p_u[2], p_v[1]));
		r_w[1] = _mm_sub_ps(_mm_mul_ps(p_u[2], p_v[0]), _mm_mul_ps(p_u[0], p_v[2]));
		r_w[2] = _mm_sub_ps(_mm_mul_ps(p_u[0], p_v[1]), _mm_mul_ps(p_u[1], p_v[0]));
	};
	// Lanes 0-7: a1, a2, b0, b1, b2, a0 x b0, a0 x b1, a0 x b2; 8-15: a1 x b0, a1 x b1,
	// a1 x b2, a2 x b0, a2 x b1, a2 x b2, a0, a0.
	__m128 u[3][3], v[3][3], w[4][3];
	for (int c = 0; c < 3; c++) {
		w[0][c] = _mm_shuffle_ps(row_A[c], row_B[c], _MM_SHUFFLE(1, 0, 2, 1));
		u[0][c] = _mm_shuffle_ps(row_A[c], row_A[c], _MM_SHUFFLE(0, 0, 0, 0));
		v[0][c] = _mm_shuffle_ps(row_B[c], row_B[c], _MM_SHUFFLE(2, 1, 0, 2));
		u[1][c] = _mm_shuffle_ps(row_A[c], row_A[c], _MM_SHUFFLE(2, 1, 1, 1));
		v[1][c] = _mm_shuffle_ps(row_B[c], row_B[c], _MM_SHUFFLE(0, 2, 1, 0));
		u[2][c] = _mm_shuffle_ps(row_A[c], row_A[c], _MM_SHUFFLE(2, 2, 2, 2));
		v[2][c] = _mm_shuffle_ps(row_B[c], row_B[c], _MM_SHUFFLE(2, 1, 2, 1));
	}
	for (int g = 0; g < 3; g++) {
		cross(u[g], v[g], w[g + 1]);
	}
	__m256 axes[2][3];
	for (int c = 0; c < 3; c++) {
		w[1][c] = _mm_move_ss(w[1][c], v[0][c]);
		w[3][c] = _mm_shuffle_ps(w[3][c], row_A[c], _MM_SHUFFLE(0, 0, 1, 0));
		axes[0][c] = _mm256_insertf128_ps(_mm256_castps128_ps256(w[0][c]), w[1][c], 1);
		axes[1][c] = _mm256_insertf128_ps(_mm256_castps128_ps256(w[2][c]), w[3][c], 1);
	}
	const __m256 sign = _mm256_set1_ps(-0.0f);
	const __m256 one_half = _mm256_set1_ps(0.5f);
	__m256 unit[2][3], depth[2], upper[2];
	for (int g = 0; g < 2; g++) {
		const __m256 x0 = axes[g][0], y0 = axes[g][1], z0 = axes[g][2];
		const __m256 root = _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x0, x0), _mm256_mul_ps(y0, y0)), _mm256_mul_ps(z0, z0)));
		const __m256 x = _mm256_div_ps(x0, root), y = _mm256_div_ps(y0, root), z = _mm256_div_ps(z0, root);
		__m256 lo[2], hi[2];
		for (int s = 0; s < 2; s++) {
			const Basis &m = p_t[s].basis;
			__m256 length = _mm256_setzero_ps();
			for (int k = 0; k < 3; k++) {
				const __m256 local = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(m.elements[0][k])), _mm256_mul_ps(y, _mm256_set1_ps(m.elements[1][k]))),
						_mm256_mul_ps(z, _mm256_set1_ps(m.elements[2][k])));
				const __m256 part = _mm256_mul_ps(_mm256_andnot_ps(sign, local), _mm256_set1_ps(half[k]));
				length = k == 0 ? part : _mm256_add_ps(length, part);
			}
			const Vector3 &o = p_t[s].origin;
			const __m256 d = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(o.x)), _mm256_mul_ps(y, _mm256_set1_ps(o.y))),
					_mm256_mul_ps(z, _mm256_set1_ps(o.z)));
			lo[s] = _mm256_sub_ps(d, length);
			hi[s] = _mm256_add_ps(d, length);
		}
		const __m256 h = _mm256_mul_ps(_mm256_sub_ps(hi[0], lo[0]), one_half);
		const __m256 c = _mm256_mul_ps(_mm256_add_ps(hi[0], lo[0]), one_half);
		const __m256 below = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_sub_ps(lo[1], h), c));
		const __m256 above = _mm256_sub_ps(_mm256_add_ps(hi[1], h), c);
		upper[g] = _mm256_cmp_ps(above, below, _CMP_LT_OQ);
		depth[g] = _mm256_or_ps(_mm256_and_ps(upper[g], above), _mm256_andnot_ps(upper[g], below));
		unit[g][0] = x;
		unit[g][1] = y;
		unit[g][2] = z;
	}
	const __m256 low8 = _mm256_min_ps(depth[0], depth[1]);
	__m128 low = _mm_min_ps(_mm256_castps256_ps128(low8), _mm256_extractf128_ps(low8, 1));
	low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
	low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
	const __m256 lowest = _mm256_insertf128_ps(_mm256_castps128_ps256(low), low, 1);
	const int least = _mm256_movemask_ps(_mm256_cmp_ps(depth[0], lowest, _CMP_EQ_OQ)) |
			(_mm256_movemask_ps(_mm256_cmp_ps(depth[1], lowest, _CMP_EQ_OQ)) << 8);
	const int k = least & 0x4000 ? 14 : __builtin_ctz(least);
	alignas(32) float lane[4][8];
	const int g = k >> 3;
	_mm256_store_ps(lane[0], _mm256_xor_ps(unit[g][0], _mm256_andnot_ps(upper[g], sign)));
	_mm256_store_ps(lane[1], _mm256_xor_ps(unit[g][1], _mm256_andnot_ps(upper[g], sign)));
	_mm256_store_ps(lane[2], _mm256_xor_ps(unit[g][2], _mm256_andnot_ps(upper[g], sign)));
	const Vector3 axis(lane[0][k & 7], lane[1][k & 7], lane[2][k & 7]);
	alignas(Vector3) unsigned char storage[2][4 * sizeof(Vector3)]; // Written before read.
	Vector3 *p[2] = { reinterpret_cast<Vector3 *>(storage[0]), reinterpret_cast<Vector3 *>(storage[1]) };
	int count[2];
	SupportKind kind[2];
	for (int s = 0; s < 2; s++) {
		p_box.get_supports_in_line(p_t[s].basis.xform_inv(s ? axis : -axis).normalized(), 4, p[s], count[s], kind[s]);
		// Placed as Transform::xform does, the points read a coordinate at a time: the
		// support step writes some so, and a wider read would wait for those stores.
		const Basis &m = p_t[s].basis;
		__m128 column[3];
		for (int k = 0; k < 3; k++) {
			column[k] = _mm_setr_ps(m.elements[0][k], m.elements[1][k], m.elements[2][k], 0);
		}
		const __m128 origin = _mm_setr_ps(p_t[s].origin.x, p_t[s].origin.y, p_t[s].origin.z, 0);
		for (int i = 0; i < count[s]; i++) {
			const real_t *q = &p[s][i].x;
			const __m128 w = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(column[0], _mm_set1_ps(q[0])), _mm_mul_ps(column[1], _mm_set1_ps(q[1]))),
												_mm_mul_ps(column[2], _mm_set1_ps(q[2]))),
					origin);
			_mm_storel_pi(reinterpret_cast<__m64 *>(&p[s][i].x), w);
			_mm_store_ss(&p[s][i].z, _mm_movehl_ps(w, w));
		}
	}
	const Vector3 rel_A = p[0][1] - p[0][0];
	const Vector3 rel_B = p[1][1] - p[1][0];
	const Vector3 n = rel_A.cross(rel_B).cross(rel_B);
	real_t t = (n.dot(p[1][0]) - n.dot(p[0][0])) / n.dot(rel_A);
	t = t < 0 ? 0 : (t > 1 ? 1 : t);
	r_A = p[0][0] + rel_A * t;
	r_B = p[1][0] + rel_B * ((r_A - p[1][0]).dot(rel_B) / rel_B.dot(rel_B));
	return kind[0] == SUPPORT_EDGE && kind[1] == SUPPORT_EDGE;
}

void BM_NarrowPhase_BoxBoxKernelAvx(benchmark::State &state) {
	if (!__builtin_cpu_supports("avx")) {
		state.SkipWithError("this processor has no AVX");
		return;
	}
	NarrowFixture &f = fixture();
	const Transform ta = pose_A();
	const Transform tb = pose_B(PAIR_BOX_BOX, false);
	int contacts = 0;
	// Both poses stored once, as the other rows hold theirs: copied into place on every
	// pass they would be read back through partly overlapping stores, which stalls.
	Transform t[2] = { ta, tb };
	for (auto _ : state) {
		benchmark::DoNotOptimize(t);
		Vector3 c_A, c_B;
		contacts += box_box_kernel_avx(t, f.box, c_A, c_B);
		benchmark::DoNotOptimize(c_A);
		benchmark::DoNotOptimize(c_B);
	}
	state.SetLabel("box_box");
	state.counters["contacts"] = contacts / double(state.iterations());
}
BENCHMARK(BM_NarrowPhase_BoxBoxKernelAvx);
#endif

} // namespace

// A floor for the overlapping cylinder pairs' general solver (pairs 4 and 6, mode 0):
// only the supports and faces its steps must compute, on the directions and vertex
// triples one real solve of these poses used (recorded once, below). Each support
// normalises its world direction, brings the opposite one into B's frame, normalises it
// there and takes B's point, then the same for A, both points carried to the world; each
// face takes its normal, the normal's length, the first edge distance that applies or the
// plane's, and the unit normal; the witness takes A's support for each of its three
// vertices. Shape supports are written in line, with no call; no simplex, hull, list or
// horizon work. The second argument 1 chains the supports as the solver must. Compare with
// BM_NarrowPhase_CCD/4/0 and /6/0 in the same run.
namespace {

const float kernel_cylinder_cylinder_directions[][3] = {
	{ 0x1.4cccccp-1f, 0x1.99999ap-4f, 0x1.99999ap-5f },
	{ -0x1.fc5b68p-3f, -0x1.882958p-3f, 0x1.03cdc8p-2f },
	{ 0x1.bf403p-5f, -0x1.d98f9p-6f, 0x1.f89278p-5f },
	{ 0x1.2966p-10f, -0x1.70274p-8f, -0x1.84bbp-9f },
	{ -0x1.680e54p-3f, 0x1.bdb944p-1f, 0x1.d69fe4p-2f },
	{ 0x1.bf0a2ep-1f, -0x1.e59a58p-2f, 0x1.ced158p-4f },
	{ 0x1.64c6eep-1f, 0x1.a9bb2ep-2f, 0x1.2b3c7cp-1f },
	{ 0x1.e10b9ep-1f, 0x1.1c7658p-6f, 0x1.5e33a6p-2f },
	{ 0x1.d47fdap-1f, -0x1.3f70d4p-6f, 0x1.9c90dcp-2f },
	{ 0x1.dddc2cp-1f, -0x1.d39052p-7f, 0x1.6f5f0ap-2f },
	{ 0x1.dc1154p-1f, 0x1.bd3208p-9f, 0x1.78d4ecp-2f },
	{ 0x1.dc537ap-1f, 0x1.d22794p-9f, 0x1.778592p-2f },
	{ 0x1.dc3088p-1f, 0x1.9ca91ap-9f, 0x1.7837aep-2f },
	{ 0x1.dc3174p-1f, 0x1.9fc55ap-9f, 0x1.7832f2p-2f },
};
const uint8_t kernel_cylinder_cylinder_faces[][3] = {
	{ 0, 1, 2 }, { 1, 0, 3 }, { 2, 1, 3 }, { 0, 2, 3 }, { 0, 3, 4 }, { 3, 1, 4 },
	{ 1, 2, 4 }, { 2, 0, 4 }, { 0, 2, 5 }, { 2, 3, 5 }, { 3, 0, 5 }, { 2, 5, 6 },
	{ 5, 0, 6 }, { 0, 4, 6 }, { 4, 2, 6 }, { 5, 0, 7 }, { 0, 6, 7 }, { 6, 5, 7 },
	{ 6, 5, 8 }, { 5, 7, 8 }, { 7, 6, 8 }, { 5, 7, 9 }, { 7, 8, 9 }, { 8, 5, 9 },
	{ 7, 6, 10 }, { 6, 8, 10 }, { 8, 9, 10 }, { 9, 7, 10 }, { 9, 7, 11 }, { 7, 10, 11 },
	{ 10, 9, 11 }, { 10, 9, 12 }, { 9, 11, 12 }, { 11, 10, 12 },
};
const uint8_t kernel_cylinder_cylinder_witnesses[] = { 11, 10, 12 };
const float kernel_capsule_cylinder_directions[][3] = {
	{ 0x1.333334p-1f, 0x1.99999ap-4f, 0x1.99999ap-5f },
	{ -0x1.9f5bccp-2f, 0x1.46dd12p-2f, -0x1.27ab58p-3f },
	{ 0x1.70ca6p-5f, 0x1.896454p-4f, 0x1.ee46cp-8f },
	{ 0x1.36ddep-5f, 0x1.6dafaep-5f, -0x1.80fb1p-5f },
	{ -0x1.02aeeap-1f, -0x1.304ceep-1f, 0x1.405b3ap-1f },
	{ 0x1.96bb92p-1f, 0x1.1edab4p-1f, -0x1.e073a2p-3f },
	{ 0x1.67456ep-1f, 0x1.53983ap-1f, -0x1.0a692ep-2f },
	{ 0x1.82424ap-1f, 0x1.4148e4p-1f, -0x1.8a71dcp-3f },
	{ 0x1.81d45cp-1f, 0x1.395178p-1f, -0x1.ebb61cp-3f },
	{ 0x1.82a656p-1f, 0x1.38abdcp-1f, -0x1.e7fa12p-3f },
	{ 0x1.81e864p-1f, 0x1.397f8ep-1f, -0x1.e8e27p-3f },
	{ 0x1.820e38p-1f, 0x1.3948dp-1f, -0x1.e93626p-3f },
};
const uint8_t kernel_capsule_cylinder_faces[][3] = {
	{ 1, 0, 2 }, { 0, 1, 3 }, { 2, 0, 3 }, { 1, 2, 3 }, { 1, 3, 4 }, { 3, 0, 4 },
	{ 0, 2, 4 }, { 2, 1, 4 }, { 2, 0, 5 }, { 0, 3, 5 }, { 3, 2, 5 }, { 3, 1, 6 },
	{ 1, 2, 6 }, { 2, 5, 6 }, { 5, 3, 6 }, { 2, 4, 7 }, { 4, 0, 7 }, { 0, 5, 7 },
	{ 5, 6, 7 }, { 6, 2, 7 }, { 5, 0, 8 }, { 0, 3, 8 }, { 3, 6, 8 }, { 6, 7, 8 },
	{ 7, 5, 8 }, { 7, 5, 9 }, { 5, 8, 9 }, { 8, 7, 9 }, { 8, 7, 10 }, { 7, 9, 10 },
	{ 9, 8, 10 },
};
const uint8_t kernel_capsule_cylinder_witnesses[] = { 9, 8, 10 };

struct KernelFace {
	Vector3 n;
	real_t d;
};

// The three quotients in one packed division, as the solver takes them.
_FORCE_INLINE_ Vector3 kernel_divided(const Vector3 &p_v, real_t p_l) {
#if defined(__SSE2__)
	float q[4];
	_mm_storeu_ps(q, _mm_div_ps(_mm_setr_ps(p_v.x, p_v.y, p_v.z, 1.0f), _mm_set1_ps(p_l)));
	return Vector3(q[0], q[1], q[2]);
#else
	return p_v / p_l;
#endif
}

_FORCE_INLINE_ Vector3 kernel_cylinder_support(real_t p_radius, real_t p_height, const Vector3 &p_n) {
	const real_t h = p_n.y > 0 ? p_height : -p_height;
	const real_t s = Math::sqrt(p_n.x * p_n.x + p_n.z * p_n.z);
	if (std::fabs(s) < 1e-5f) {
		return Vector3(p_radius, h * 0.5f, 0);
	}
	return Vector3(p_n.x * p_radius / s, h * 0.5f, p_n.z * p_radius / s);
}

_FORCE_INLINE_ Vector3 kernel_capsule_support(real_t p_radius, real_t p_height, const Vector3 &p_n) {
	Vector3 n = p_n * p_radius;
	n.z += (p_n.z > 0 ? p_height : -p_height) * 0.5f;
	return n;
}

template <bool capsule_A>
_FORCE_INLINE_ Vector3 kernel_local_support(bool p_side_A, const Vector3 &p_dir) {
	const Vector3 n = kernel_divided(p_dir, p_dir.length());
	if (capsule_A && p_side_A) {
		return kernel_capsule_support(0.3f, 1, n);
	}
	return kernel_cylinder_support(0.4f, 1, n);
}

_FORCE_INLINE_ bool kernel_edge_distance(const Vector3 &p_normal, const Vector3 &p_a, const Vector3 &p_b, real_t &r_distance) {
	const Vector3 ba = p_b - p_a;
	if (p_a.dot(ba.cross(p_normal)) >= 0) {
		return false;
	}
	if (p_a.dot(ba) > 0) {
		r_distance = p_a.length();
	} else if (p_b.dot(ba) < 0) {
		r_distance = p_b.length();
	} else {
		const real_t q = (p_a.length_squared() * p_b.length_squared() - p_a.dot(p_b) * p_a.dot(p_b)) / ba.length_squared();
		r_distance = q > 0 ? (real_t)std::sqrt((double)q) : 0;
	}
	return true;
}

template <bool capsule_A>
// Kept scalar elsewhere: the compiler's own packed divisions read unused lanes of stack slots.
__attribute__((optimize("no-tree-slp-vectorize"))) void run_solver_kernel(benchmark::State &state, const float (*p_dirs)[3], int p_dir_count, const uint8_t (*p_faces)[3], int p_face_count,
		const uint8_t *p_witnesses, const Transform &p_ta, const Transform &p_tb) {
	std::vector<Vector3> dirs(p_dir_count);
	for (int i = 0; i < p_dir_count; i++) {
		dirs[i] = Vector3(p_dirs[i][0], p_dirs[i][1], p_dirs[i][2]);
	}
	Vector3 w[32];
	Vector3 unit[32];
	KernelFace faces[64];
	// Chained: each direction waits for the previous support (plus it times 0), as in the
	// solver, where every direction comes from the points found before it.
	const bool chained = state.range(1) != 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(dirs.data());
		Vector3 previous;
		for (int i = 0; i < p_dir_count; i++) {
			const Vector3 dir = chained ? dirs[i] + previous * 0.0f : dirs[i];
			const Vector3 d = kernel_divided(dir, dir.length());
			unit[i] = d;
			const Vector3 b = p_tb.xform(kernel_local_support<capsule_A>(false, p_tb.basis.xform_inv(-d)));
			w[i] = p_ta.xform(kernel_local_support<capsule_A>(true, p_ta.basis.xform_inv(d))) - b;
			previous = w[i];
		}
		for (int i = 0; i < p_face_count; i++) {
			const Vector3 &a = w[p_faces[i][0]];
			const Vector3 &b = w[p_faces[i][1]];
			const Vector3 &c = w[p_faces[i][2]];
			Vector3 n = (b - a).cross(c - a);
			const real_t l = n.length();
			real_t fd = 0;
			if (!(kernel_edge_distance(n, a, b, fd) || kernel_edge_distance(n, b, c, fd) || kernel_edge_distance(n, c, a, fd))) {
				fd = a.dot(n) / l;
			}
			faces[i].n = kernel_divided(n, l);
			faces[i].d = fd;
		}
		Vector3 witness;
		for (int i = 0; i < 3; i++) {
			witness += p_ta.xform(kernel_local_support<capsule_A>(true, p_ta.basis.xform_inv(unit[p_witnesses[i]])));
		}
		benchmark::DoNotOptimize(witness);
		benchmark::DoNotOptimize(faces);
		benchmark::ClobberMemory();
	}
	state.counters["supports"] = p_dir_count * 2 + 3;
	state.counters["faces"] = p_face_count;
}

void BM_NarrowPhase_SolverKernel(benchmark::State &state) {
	const Pair pair = Pair(state.range(0));
	const Transform ta = pose_A();
	const Transform tb = pose_B(pair, false);
	if (pair == PAIR_CYLINDER_CYLINDER) {
		run_solver_kernel<false>(state, kernel_cylinder_cylinder_directions, int(std::size(kernel_cylinder_cylinder_directions)),
				kernel_cylinder_cylinder_faces, int(std::size(kernel_cylinder_cylinder_faces)), kernel_cylinder_cylinder_witnesses, ta, tb);
	} else {
		run_solver_kernel<true>(state, kernel_capsule_cylinder_directions, int(std::size(kernel_capsule_cylinder_directions)),
				kernel_capsule_cylinder_faces, int(std::size(kernel_capsule_cylinder_faces)), kernel_capsule_cylinder_witnesses, ta, tb);
	}
	state.SetLabel(pair_names[pair]);
}

} // namespace
BENCHMARK(BM_NarrowPhase_SolverKernel)->ArgsProduct({ { PAIR_CYLINDER_CYLINDER, PAIR_CAPSULE_CYLINDER }, { 0, 1 } });
