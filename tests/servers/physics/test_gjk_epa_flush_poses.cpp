// The penetration solver on poses whose faces lie flush or nearly flush, where the
// expansion meets supports in line with edges it already has: its depth and normal
// against libccd's GJK and EPA and FCL's contacts on the same placed shapes.

#ifdef ZARVO_HAS_FCL_BULLET

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include <ccd/ccd.h>
#include <fcl/narrowphase/collision.h>

#include "core/dictionary.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

namespace {

struct FlushShape {
	const ShapeSW *shape;
	Transform transform;
};

void flush_support(const void *p_obj, const ccd_vec3_t *p_dir, ccd_vec3_t *r_vec) {
	const FlushShape *s = static_cast<const FlushShape *>(p_obj);
	const Vector3 dir(ccdVec3X(p_dir), ccdVec3Y(p_dir), ccdVec3Z(p_dir));
	const Vector3 p = s->transform.xform(s->shape->get_support(s->transform.basis.xform_inv(dir).normalized()));
	ccdVec3Set(r_vec, p.x, p.y, p.z);
}

void flush_center(const void *p_obj, ccd_vec3_t *r_center) {
	const FlushShape *s = static_cast<const FlushShape *>(p_obj);
	ccdVec3Set(r_center, s->transform.origin.x, s->transform.origin.y, s->transform.origin.z);
}

fcl::Transform3d flush_to_fcl(const Transform &p_transform) {
	fcl::Transform3d t = fcl::Transform3d::Identity();
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			t.linear()(i, j) = p_transform.basis[i][j];
		}
		t.translation()(i) = p_transform.origin[i];
	}
	return t;
}

std::shared_ptr<fcl::CollisionGeometryd> fcl_box(const Vector3 &p_half) {
	return std::make_shared<fcl::Boxd>(2 * p_half.x, 2 * p_half.y, 2 * p_half.z);
}

// A cube as a hull, for FCL as its faces.
std::shared_ptr<fcl::CollisionGeometryd> fcl_cube_hull(const ConvexPolygonShapeSW &p_hull) {
	const ConvexMeshData &mesh = p_hull.get_mesh();
	auto vertices = std::make_shared<std::vector<fcl::Vector3d>>();
	for (int i = 0; i < mesh.vertices.size(); i++) {
		vertices->emplace_back(mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z);
	}
	auto faces = std::make_shared<std::vector<int>>();
	for (int i = 0; i < mesh.faces.size(); i++) {
		faces->push_back(mesh.faces[i].indices.size());
		for (int j = 0; j < mesh.faces[i].indices.size(); j++) {
			faces->push_back(mesh.faces[i].indices[j]);
		}
	}
	return std::make_shared<fcl::Convexd>(vertices, mesh.faces.size(), faces);
}

} // namespace

// Boxes, a cube hull and a cylinder, each pose flush (a face of one in the plane of a face
// of the other) or turned off flush by a thousandth of a radian, and the same poses under
// one shared turn. Every depth and normal agrees with libccd's EPA, run to a tight
// tolerance on the same supports, and with FCL's contact depth.
TEST(GjkEpaFlushPoses, DepthsAndNormalsAgreeWithLibccdAndFcl) {
	BoxShapeSW cube;
	cube.set_data(Vector3(1, 1, 1));
	BoxShapeSW small;
	small.set_data(Vector3(0.5f, 0.5f, 0.5f));
	BoxShapeSW slab;
	slab.set_data(Vector3(2, 0.25f, 1.5f));
	PoolVector<Vector3> corners;
	for (int i = 0; i < 8; i++) {
		corners.push_back(Vector3((i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1));
	}
	ConvexPolygonShapeSW hull;
	hull.set_data(corners);
	CylinderShapeSW cylinder;
	Dictionary d;
	d["radius"] = 1.0f;
	d["height"] = 2.0f;
	cylinder.set_data(d);

	const std::shared_ptr<fcl::CollisionGeometryd> fcl_cube = fcl_box(Vector3(1, 1, 1));
	const std::shared_ptr<fcl::CollisionGeometryd> fcl_small = fcl_box(Vector3(0.5f, 0.5f, 0.5f));
	const std::shared_ptr<fcl::CollisionGeometryd> fcl_slab = fcl_box(Vector3(2, 0.25f, 1.5f));
	const std::shared_ptr<fcl::CollisionGeometryd> fcl_hull = fcl_cube_hull(hull);
	const std::shared_ptr<fcl::CollisionGeometryd> fcl_cylinder = std::make_shared<fcl::Cylinderd>(1.0, 2.0);

	struct Pose {
		const char *name;
		const ShapeSW *a;
		const fcl::CollisionGeometryd *fcl_a;
		const ShapeSW *b;
		const fcl::CollisionGeometryd *fcl_b;
		Vector3 origin_b; // A sits at the origin.
		real_t turn_b; // B's turn about Z, off flush.
	};
	const Pose poses[] = {
		{ "cube beside cube", &cube, fcl_cube.get(), &cube, fcl_cube.get(), Vector3(1.8f, 0, 0), 0 },
		{ "cube beside cube, shifted", &cube, fcl_cube.get(), &cube, fcl_cube.get(), Vector3(1.8f, 0.5f, 0.25f), 0 },
		{ "small box in a corner", &cube, fcl_cube.get(), &small, fcl_small.get(), Vector3(1.4f, 0.5f, 0.5f), 0 },
		{ "small box on top, flush sides", &cube, fcl_cube.get(), &small, fcl_small.get(), Vector3(0.5f, 1.3f, 0), 0 },
		{ "slab across a cube", &cube, fcl_cube.get(), &slab, fcl_slab.get(), Vector3(0, 1.1f, 0.5f), 0 },
		{ "hull beside box", &hull, fcl_hull.get(), &cube, fcl_cube.get(), Vector3(0.3f, 1.85f, 0), 0 },
		{ "hull in a corner", &hull, fcl_hull.get(), &small, fcl_small.get(), Vector3(0.5f, 0.5f, 1.45f), 0 },
		{ "cylinder on a cube", &cube, fcl_cube.get(), &cylinder, fcl_cylinder.get(), Vector3(0, 1.9f, 0), 0 },
		{ "cylinder on a cube, off centre", &cube, fcl_cube.get(), &cylinder, fcl_cylinder.get(), Vector3(0.4f, 1.8f, -0.3f), 0 },
		{ "cylinder beside a hull", &hull, fcl_hull.get(), &cylinder, fcl_cylinder.get(), Vector3(1.9f, 0, 0), 0 },
		{ "cube beside cube, near flush", &cube, fcl_cube.get(), &cube, fcl_cube.get(), Vector3(1.8f, 0, 0), 1e-3f },
		{ "small box in a corner, near flush", &cube, fcl_cube.get(), &small, fcl_small.get(), Vector3(1.4f, 0.5f, 0.5f), 1e-3f },
		{ "hull beside box, near flush", &hull, fcl_hull.get(), &cube, fcl_cube.get(), Vector3(0.3f, 1.85f, 0), 1e-3f },
		{ "cylinder on a cube, near flush", &cube, fcl_cube.get(), &cylinder, fcl_cylinder.get(), Vector3(0.4f, 1.8f, -0.3f), 1e-3f },
	};

	ccd_t ccd;
	CCD_INIT(&ccd);
	ccd.support1 = flush_support;
	ccd.support2 = flush_support;
	ccd.center1 = flush_center;
	ccd.center2 = flush_center;
	ccd.max_iterations = 1000;
	ccd.epa_tolerance = 1e-7;

	const Basis shared_turns[] = { Basis(), Basis(Vector3(1, 2, 3).normalized(), 0.7f) };
	for (const Basis &shared : shared_turns) {
		for (const Pose &pose : poses) {
			SCOPED_TRACE(testing::Message() << pose.name << (shared == Basis() ? "" : ", turned"));
			const Transform ta(shared, Vector3());
			const Transform tb(shared * Basis(Vector3(0, 0, 1), pose.turn_b), shared.xform(pose.origin_b));

			FlushShape ca{ pose.a, ta };
			FlushShape cb{ pose.b, tb };
			ccd_real_t ccd_depth = 0;
			ccd_vec3_t ccd_dir, ccd_pos;
			ASSERT_EQ(ccdGJKPenetration(&ca, &cb, &ccd, &ccd_depth, &ccd_dir, &ccd_pos), 0);
			const Vector3 ccd_normal(ccdVec3X(&ccd_dir), ccdVec3Y(&ccd_dir), ccdVec3Z(&ccd_dir));

			fcl::CollisionRequestd request(1, true);
			fcl::CollisionResultd result;
			fcl::CollisionObjectd oa(std::shared_ptr<fcl::CollisionGeometryd>(std::shared_ptr<fcl::CollisionGeometryd>(), const_cast<fcl::CollisionGeometryd *>(pose.fcl_a)), flush_to_fcl(ta));
			fcl::CollisionObjectd ob(std::shared_ptr<fcl::CollisionGeometryd>(std::shared_ptr<fcl::CollisionGeometryd>(), const_cast<fcl::CollisionGeometryd *>(pose.fcl_b)), flush_to_fcl(tb));
			fcl::collide(&oa, &ob, request, result);
			ASSERT_EQ(result.numContacts(), 1u);
			const double fcl_depth = result.getContact(0).penetration_depth;

			PenetrationResult r;
			ASSERT_TRUE(gjk_epa_penetration(pose.a, ta, pose.b, tb, tb.origin - ta.origin, r));
			const real_t depth = -r.distance;
			EXPECT_NEAR(depth, ccd_depth, MAX(1e-4, 0.01 * ccd_depth)) << "libccd";
			EXPECT_NEAR(depth, fcl_depth, MAX(1e-4, 0.01 * fcl_depth)) << "FCL";
			// libccd's direction moves A out of B; ours points from A into B.
			const real_t cosine = r.normal.normalized().dot(ccd_normal.normalized());
			EXPECT_GE(std::fabs(cosine), std::cos(real_t(Math_PI) / 180)) << "normal " << String(r.normal).utf8().get_data()
																	   << " against " << String(ccd_normal).utf8().get_data();
		}
	}
}

// How far A must move along p_normal to clear B: the overlap of their supports.
real_t overlap_along(const ShapeSW &p_a, const Transform &p_ta, const ShapeSW &p_b, const Transform &p_tb, const Vector3 &p_normal) {
	const Vector3 n = p_normal.normalized();
	return p_tb.xform(p_b.get_support(p_tb.basis.xform_inv(n))).dot(n) - p_ta.xform(p_a.get_support(p_ta.basis.xform_inv(-n))).dot(n);
}

// Random close poses of boxes, cylinders and a twelve-point hull, a sixth of them turned
// by under a thousandth of a radian from the world axes (nearly flush faces), the rest
// turned at random. The depth found is the overlap along the normal found (moving A that
// far clears B), to the expansion's accuracy: a support in line with an edge must not end
// the search at a face short of the surface. Two boxes are never deeper than FCL's box
// pair finds (which on deep poses can be deeper than the true depth, so it bounds ours
// only from above; libccd's EPA stops short on many deep poses, so it bounds nothing).
TEST(GjkEpaFlushPoses, RandomDepthsAreReachedAlongTheirNormals) {
	std::mt19937 rng(911);
	std::uniform_real_distribution<float> u(-1, 1);
	std::uniform_real_distribution<float> size(0.05f, 1);
	const auto pose = [&](real_t p_reach, int p_round) {
		const Vector3 origin = Vector3(u(rng), u(rng), u(rng)) * p_reach;
		if (p_round % 6 == 1) {
			return Transform(Basis(Vector3(0, 0, 1), u(rng) * 0.001f), origin);
		}
		const Vector3 axis = Vector3(u(rng), u(rng), u(rng)) + Vector3(0.01f, 0, 0);
		return Transform(Basis(axis.normalized(), u(rng) * 3.1f), origin);
	};
	BoxShapeSW box_A, box_B;
	CylinderShapeSW cylinder_A, cylinder_B;
	PoolVector<Vector3> points;
	for (int i = 0; i < 12; i++) {
		const real_t a = real_t(i) * 0.5236f;
		points.push_back(Vector3(0.5f * std::cos(a), (i % 3 - 1) * 0.4f, 0.5f * std::sin(a)));
	}
	ConvexPolygonShapeSW hull;
	hull.set_data(points);
	const ShapeSW *shapes_A[] = { &box_A, &cylinder_A, &hull };
	const ShapeSW *shapes_B[] = { &box_B, &cylinder_B, &hull };

	int compared = 0, short_of_surface = 0;
	for (int kind_A = 0; kind_A < 3; kind_A++) {
		for (int kind_B = kind_A; kind_B < 3; kind_B++) {
			for (int round = 0; round < 1500; round++) {
				const Vector3 half_A(size(rng), size(rng), size(rng)), half_B(size(rng), size(rng), size(rng));
				box_A.set_data(half_A);
				box_B.set_data(half_B);
				Dictionary d;
				d["radius"] = half_A.x;
				d["height"] = half_A.y * 2;
				cylinder_A.set_data(d);
				d["radius"] = half_B.x;
				d["height"] = half_B.y * 2;
				cylinder_B.set_data(d);
				const Transform ta = pose(0.2f, round);
				const Transform tb = pose(0.7f, round / 2);
				const ShapeSW &a = *shapes_A[kind_A];
				const ShapeSW &b = *shapes_B[kind_B];
				PenetrationResult r;
				if (!gjk_epa_penetration(&a, ta, &b, tb, tb.origin - ta.origin, r) || -r.distance < 1e-3f) {
					continue;
				}
				compared++;
				const real_t depth = -r.distance;
				const real_t reached = overlap_along(a, ta, b, tb, r.normal);
				if (std::fabs(reached - depth) > 2e-5f) {
					short_of_surface++;
					ADD_FAILURE() << "kinds " << kind_A << ", " << kind_B << " round " << round << ": depth " << depth
								  << ", overlap along its normal " << reached;
				}
				if (kind_A == 0 && kind_B == 0) {
					fcl::CollisionRequestd request(1, true);
					fcl::CollisionResultd result;
					fcl::CollisionObjectd oa(fcl_box(half_A), flush_to_fcl(ta));
					fcl::CollisionObjectd ob(fcl_box(half_B), flush_to_fcl(tb));
					fcl::collide(&oa, &ob, request, result);
					ASSERT_EQ(result.numContacts(), 1u) << "round " << round;
					const double fcl_depth = result.getContact(0).penetration_depth;
					EXPECT_LE(depth, fcl_depth + MAX(1e-4, 0.01 * fcl_depth)) << "round " << round;
				}
			}
		}
	}
	EXPECT_GT(compared, 6000);
	EXPECT_EQ(short_of_surface, 0);
}

#endif // ZARVO_HAS_FCL_BULLET
