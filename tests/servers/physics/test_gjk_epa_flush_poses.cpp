// The penetration solver on poses whose faces lie flush or nearly flush, where the
// expansion meets supports in line with edges it already has: its depth and normal
// against libccd's GJK and EPA and FCL's contacts on the same placed shapes.

#ifdef ZARVO_HAS_FCL_BULLET

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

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

namespace {

// Just enough double precision vector for the exact depths below.
struct Exact3 {
	double x = 0, y = 0, z = 0;
	Exact3() {}
	Exact3(double p_x, double p_y, double p_z) :
			x(p_x), y(p_y), z(p_z) {}
	explicit Exact3(const Vector3 &p_v) :
			x(p_v.x), y(p_v.y), z(p_v.z) {}
	Exact3 operator+(const Exact3 &p_v) const { return Exact3(x + p_v.x, y + p_v.y, z + p_v.z); }
	Exact3 operator-(const Exact3 &p_v) const { return Exact3(x - p_v.x, y - p_v.y, z - p_v.z); }
	Exact3 operator*(double p_s) const { return Exact3(x * p_s, y * p_s, z * p_s); }
	double dot(const Exact3 &p_v) const { return x * p_v.x + y * p_v.y + z * p_v.z; }
	Exact3 cross(const Exact3 &p_v) const { return Exact3(y * p_v.z - z * p_v.y, z * p_v.x - x * p_v.z, x * p_v.y - y * p_v.x); }
	double length() const { return std::sqrt(dot(*this)); }
	Exact3 unit() const { return *this * (1 / length()); }
	Vector3 to_float() const { return Vector3(x, y, z); }
};

// A placed box, hull or cylinder in world space: its support and the directions its flat
// faces and its edges take.
struct ExactShape {
	std::vector<Exact3> vertices;
	std::vector<Exact3> normals;
	std::vector<Exact3> edges;
	bool cylinder = false;
	Exact3 centre, axis;
	double radius = 0, half_height = 0;

	double support(const Exact3 &p_n) const {
		if (cylinder) {
			const double along = p_n.dot(axis);
			return p_n.dot(centre) + std::fabs(along) * half_height + (p_n - axis * along).length() * radius;
		}
		double m = -std::numeric_limits<double>::infinity();
		for (const Exact3 &v : vertices) {
			m = std::max(m, v.dot(p_n));
		}
		return m;
	}
};

ExactShape exact_shape(const ShapeSW &p_shape, const Transform &p_transform) {
	ExactShape e;
	const Exact3 origin(p_transform.origin);
	const auto place = [&](const Vector3 &p_local) { return Exact3(p_transform.basis.xform(p_local)) + origin; };
	switch (p_shape.get_type()) {
		case PhysicsServer::SHAPE_CYLINDER: {
			const CylinderShapeSW &c = static_cast<const CylinderShapeSW &>(p_shape);
			e.cylinder = true;
			e.centre = origin;
			e.axis = Exact3(p_transform.basis.get_axis(1)).unit();
			e.radius = c.get_radius();
			e.half_height = c.get_height() / 2;
			e.normals.push_back(e.axis);
		} break;
		case PhysicsServer::SHAPE_BOX: {
			const Vector3 h = static_cast<const BoxShapeSW &>(p_shape).get_half_extents();
			for (int i = 0; i < 8; i++) {
				e.vertices.push_back(place(Vector3((i & 4) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 1) ? h.z : -h.z)));
			}
			for (int i = 0; i < 3; i++) {
				e.normals.push_back(Exact3(p_transform.basis.get_axis(i)).unit());
				e.edges.push_back(e.normals.back());
			}
		} break;
		default: {
			const ConvexMeshData &mesh = static_cast<const ConvexPolygonShapeSW &>(p_shape).get_mesh();
			for (int i = 0; i < mesh.vertices.size(); i++) {
				e.vertices.push_back(place(mesh.vertices[i]));
			}
			for (int i = 0; i < mesh.faces.size(); i++) {
				const Vector<int> &f = mesh.faces[i].indices;
				e.normals.push_back((e.vertices[f[1]] - e.vertices[f[0]]).cross(e.vertices[f[2]] - e.vertices[f[0]]).unit());
			}
			for (int i = 0; i < mesh.edges.size(); i++) {
				e.edges.push_back((e.vertices[mesh.edges[i].b] - e.vertices[mesh.edges[i].a]).unit());
			}
		} break;
	}
	return e;
}

// The support of A - B along p_n: how far A must move along -p_n to clear B.
double difference_support(const ExactShape &p_a, const ExactShape &p_b, const Exact3 &p_n) {
	return p_a.support(p_n) + p_b.support(p_n * -1);
}

// The penetration depth: the least support of A - B over all unit directions, and the
// direction (outward from A - B) that gives it. The origin's nearest point on the
// boundary of A - B lies inside a flat face or a curved strip of it, never on a ridge, so
// for polytopes the directions to try are the face normals and the edge pairs' cross
// products; a cylinder adds its axis and the curved strips, whose normals lie on the
// great circle square to its axis (its side against the box's corners) or square to a
// box edge (its rims swept along that edge), each searched along its circle.
double exact_depth(const ExactShape &p_a, const ExactShape &p_b, Exact3 &r_normal) {
	std::vector<Exact3> directions;
	for (const ExactShape *s : { &p_a, &p_b }) {
		directions.insert(directions.end(), s->normals.begin(), s->normals.end());
	}
	for (const Exact3 &x : p_a.edges) {
		for (const Exact3 &y : p_b.edges) {
			const Exact3 c = x.cross(y);
			if (c.length() > 1e-9) {
				directions.push_back(c.unit());
			}
		}
	}
	double best = std::numeric_limits<double>::infinity();
	const auto consider = [&](const Exact3 &p_n) {
		const double v = difference_support(p_a, p_b, p_n);
		if (v < best) {
			best = v;
			r_normal = p_n;
		}
	};
	for (const Exact3 &d : directions) {
		consider(d);
		consider(d * -1);
	}
	std::vector<Exact3> circles; // Each circle by the axis it lies square to.
	for (const ExactShape *s : { &p_a, &p_b }) {
		if (s->cylinder) {
			circles.push_back(s->axis);
			const ExactShape *other = s == &p_a ? &p_b : &p_a;
			circles.insert(circles.end(), other->edges.begin(), other->edges.end());
		}
	}
	constexpr int SAMPLES = 3600;
	for (const Exact3 &pole : circles) {
		const Exact3 u = pole.cross(std::fabs(pole.x) < 0.9 ? Exact3(1, 0, 0) : Exact3(0, 1, 0)).unit();
		const Exact3 v = pole.cross(u);
		const auto at = [&](double p_angle) { return u * std::cos(p_angle) + v * std::sin(p_angle); };
		const auto value = [&](double p_angle) { return difference_support(p_a, p_b, at(p_angle)); };
		const double step = 2 * Math_PI / SAMPLES;
		std::vector<double> values(SAMPLES);
		for (int i = 0; i < SAMPLES; i++) {
			values[i] = value(i * step);
		}
		for (int i = 0; i < SAMPLES; i++) {
			if (values[i] > values[(i + 1) % SAMPLES] || values[i] > values[(i + SAMPLES - 1) % SAMPLES]) {
				continue;
			}
			// Golden section over the two sample steps around a sampled minimum.
			double lo = (i - 1) * step, hi = (i + 1) * step;
			const double g = (std::sqrt(5.0) - 1) / 2;
			double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
			double v1 = value(m1), v2 = value(m2);
			for (int k = 0; k < 60; k++) {
				if (v1 < v2) {
					hi = m2;
					m2 = m1;
					v2 = v1;
					m1 = hi - g * (hi - lo);
					v1 = value(m1);
				} else {
					lo = m1;
					m1 = m2;
					v1 = v2;
					m2 = lo + g * (hi - lo);
					v2 = value(m2);
				}
			}
			consider(at((lo + hi) / 2));
		}
	}
	return best;
}

enum FlushKind {
	FLUSH_BOX,
	FLUSH_HULL, // The box's corners, or an octagonal prism whose flats face the box's faces.
	FLUSH_CYLINDER,
};

void make_flush_shape(FlushKind p_kind, const Vector3 &p_half, bool p_prism, BoxShapeSW &r_box, ConvexPolygonShapeSW &r_hull,
		CylinderShapeSW &r_cylinder, const ShapeSW *&r_shape) {
	switch (p_kind) {
		case FLUSH_BOX:
			r_box.set_data(p_half);
			r_shape = &r_box;
			return;
		case FLUSH_CYLINDER: {
			Dictionary d;
			d["radius"] = p_half.x;
			d["height"] = p_half.y * 2;
			r_cylinder.set_data(d);
			r_shape = &r_cylinder;
			return;
		}
		default:
			break;
	}
	PoolVector<Vector3> points;
	if (!p_prism) {
		for (int i = 0; i < 8; i++) {
			points.push_back(Vector3((i & 4) ? p_half.x : -p_half.x, (i & 2) ? p_half.y : -p_half.y, (i & 1) ? p_half.z : -p_half.z));
		}
	} else {
		const real_t t = 0.41421356f; // tan(22.5°): the octagon's corners.
		const Vector2 octagon[8] = { { 1, t }, { t, 1 }, { -t, 1 }, { -1, t }, { -1, -t }, { -t, -1 }, { t, -1 }, { 1, -t } };
		for (const Vector2 &c : octagon) {
			points.push_back(Vector3(c.x * p_half.x, p_half.y, c.y * p_half.z));
			points.push_back(Vector3(c.x * p_half.x, -p_half.y, c.y * p_half.z));
		}
	}
	r_hull.set_data(points);
	r_shape = &r_hull;
}

} // namespace

// Two shapes side by side, overlapping by 0.0005 to 0.05 across one face, with their other
// faces flush (in one plane) or offset: boxes, hulls (the box's corners or an octagonal
// prism) and a cylinder beside or on a box. The poses come in four families: the same
// size on both sides, flush all round; sizes of a few round values and no turn; random
// sizes under a shared random turn; and the last with B turned off flush by up to two
// thousandths of a radian. Flush faces give the solver supports in the middle of the
// difference's faces and edges, in line with edges it already has; the faces it builds
// there must neither end the expansion nor hide the origin's nearest face. Every depth
// and normal agrees with the exact ones (the least support of the difference over all
// directions, found from the shapes' faces and edges) within 1e-4 and 1°. libccd's EPA or
// MPR match the exact answer (within 1e-5 and a tenth of a degree) on all but a few poses
// (each misses some: its EPA stops short on touching faces, its MPR is not the least
// depth), and where either does, we agree with it within 1e-4 and 1°.
TEST(GjkEpaFlushPoses, SideBySidePosesAgreeWithTheExactDepthAndLibccd) {
	struct Pair {
		const char *name;
		FlushKind a, b;
	};
	const Pair pairs[] = {
		{ "box-box", FLUSH_BOX, FLUSH_BOX },
		{ "box-hull", FLUSH_BOX, FLUSH_HULL },
		{ "hull-hull", FLUSH_HULL, FLUSH_HULL },
		{ "box-cylinder", FLUSH_BOX, FLUSH_CYLINDER },
	};
	enum Family {
		SAME_SIZE,
		ROUND_SIZES,
		TURNED,
		NEAR_FLUSH,
	};
	constexpr int POSES = 100;

	ccd_t ccd;
	CCD_INIT(&ccd);
	ccd.support1 = flush_support;
	ccd.support2 = flush_support;
	ccd.center1 = flush_center;
	ccd.center2 = flush_center;
	ccd.max_iterations = 1000;
	ccd.epa_tolerance = 1e-7;
	ccd.mpr_tolerance = 1e-7;
	const real_t one_degree = std::cos(real_t(Math_PI) / 180);
	const real_t tenth_degree = std::cos(real_t(Math_PI) / 1800);
	const auto agree = [&](double p_depth, const Vector3 &p_normal, double p_other_depth, const Vector3 &p_other_normal) {
		return std::fabs(p_depth - p_other_depth) <= 1e-4 && p_normal.normalized().dot(p_other_normal.normalized()) >= one_degree;
	};
	const auto match = [&](double p_depth, const Vector3 &p_normal, double p_other_depth, const Vector3 &p_other_normal) {
		return std::fabs(p_depth - p_other_depth) <= 1e-5 && p_normal.normalized().dot(p_other_normal.normalized()) >= tenth_degree;
	};

	std::mt19937 rng(2070);
	std::uniform_real_distribution<float> u(-1, 1), u01(0, 1), size(0.2f, 1.5f);
	const float round_sizes[] = { 0.25f, 0.5f, 1, 2 };
	int tested = 0, libccd_misses = 0;
	for (const Pair &pair : pairs) {
		for (int pose = 0; pose < POSES; pose++) {
			const Family family = Family(pose % 4);
			Vector3 half_A(size(rng), size(rng), size(rng)), half_B(size(rng), size(rng), size(rng));
			if (family == SAME_SIZE) {
				half_B = half_A;
			} else if (family == ROUND_SIZES) {
				for (int i = 0; i < 3; i++) {
					half_A[i] = round_sizes[rng() % 4];
					half_B[i] = round_sizes[rng() % 4];
				}
			}
			if (pair.b == FLUSH_CYLINDER) {
				half_B.z = half_B.x;
			}
			BoxShapeSW box_A, box_B;
			ConvexPolygonShapeSW hull_A, hull_B;
			CylinderShapeSW cylinder_A, cylinder_B;
			const ShapeSW *a, *b;
			make_flush_shape(pair.a, half_A, pose % 8 >= 4, box_A, hull_A, cylinder_A, a);
			make_flush_shape(pair.b, half_B, pose % 16 >= 8, box_B, hull_B, cylinder_B, b);

			// B beside A across face `side`; along the other two axes a face of B in the
			// plane of A's, at either end, or B somewhere between.
			const int side = rng() % 3;
			const float overlap = 0.0005f * std::pow(100.0f, u01(rng));
			Vector3 offset;
			offset[side] = (rng() % 2 ? 1 : -1) * (half_A[side] + half_B[side] - overlap);
			for (int j = 0; j < 3; j++) {
				if (j != side) {
					const int place = family == SAME_SIZE ? 0 : rng() % 3;
					offset[j] = place == 0 ? half_A[j] - half_B[j] : place == 1 ? half_B[j] - half_A[j] :
																				  u(rng) * MAX(std::fabs(half_A[j] - half_B[j]), 0.1f);
				}
			}
			Basis shared;
			Vector3 origin;
			if (family == TURNED || family == NEAR_FLUSH || (family == SAME_SIZE && pose % 16 >= 12)) {
				shared = Basis((Vector3(u(rng), u(rng), u(rng)) + Vector3(0.01f, 0, 0)).normalized(), u(rng) * 3.1f);
				origin = Vector3(u(rng), u(rng), u(rng));
			}
			Basis turn;
			if (family == NEAR_FLUSH) {
				turn = Basis((Vector3(u(rng), u(rng), u(rng)) + Vector3(0, 0.01f, 0)).normalized(), u(rng) * 2e-3f);
			}
			const Transform ta(shared, origin);
			const Transform tb(shared * turn, origin + shared.xform(offset));
			SCOPED_TRACE(testing::Message() << pair.name << " pose " << pose << ", overlap " << overlap);

			Exact3 exact_normal;
			const double exact = exact_depth(exact_shape(*a, ta), exact_shape(*b, tb), exact_normal);
			if (exact < 1e-4) {
				continue; // The octagon's cut corners can miss each other.
			}
			tested++;
			// Ours points from A into B, the opposite of the difference's outward normal.
			const Vector3 expected_normal = -exact_normal.to_float();

			PenetrationResult r;
			ASSERT_TRUE(gjk_epa_penetration(a, ta, b, tb, tb.origin - ta.origin, r));
			EXPECT_TRUE(agree(-r.distance, r.normal, exact, expected_normal))
					<< "depth " << -r.distance << " normal " << String(r.normal).utf8().get_data() << ", exact " << exact
					<< " along " << String(expected_normal).utf8().get_data();

			// libccd's direction is the difference's outward one, ours negated.
			FlushShape ca{ a, ta };
			FlushShape cb{ b, tb };
			bool libccd_agrees = false;
			for (bool mpr : { false, true }) {
				ccd_real_t depth = 0;
				ccd_vec3_t dir, pos;
				const int hit = mpr ? ccdMPRPenetration(&ca, &cb, &ccd, &depth, &dir, &pos) : ccdGJKPenetration(&ca, &cb, &ccd, &depth, &dir, &pos);
				const Vector3 normal = -Vector3(ccdVec3X(&dir), ccdVec3Y(&dir), ccdVec3Z(&dir));
				if (hit == 0 && match(depth, normal, exact, expected_normal)) {
					libccd_agrees = true;
					EXPECT_TRUE(agree(-r.distance, r.normal, depth, normal)) << (mpr ? "MPR" : "EPA") << " depth " << depth;
				}
			}
			libccd_misses += !libccd_agrees;
		}
	}
	EXPECT_GT(tested, 4 * POSES * 9 / 10);
	EXPECT_LE(libccd_misses, tested / 20);
}

// Boxes and hulls (a box's corners or an octagonal prism) side by side, overlapping by a
// few hundredths or less, with no turn: poses where the search comes back to a support
// that an earlier projection dropped from the simplex. Such a support is near a recent
// one, yet nothing had shown the shapes apart; the search must take it and go on, so the
// shapes penetrate by the exact depth and the distance query does not call them apart.
TEST(GjkEpaFlushPoses, ASupportFoundAgainAfterItWasDroppedMovesTheSearchOn) {
	struct Pose {
		FlushKind a;
		bool prism_A, prism_B; // B is always a hull.
		Vector3 half_A, half_B, offset; // A at the origin, B at offset, neither turned.
	};
	const Pose poses[] = {
		{ FLUSH_HULL, false, true, Vector3(0.25f, 0.5f, 0.5f), Vector3(1, 0.25f, 0.25f), Vector3(0.75f, 0.25f, 0.717017651f) },
		{ FLUSH_BOX, false, true, Vector3(0.25f, 0.75f, 0.25f), Vector3(0.75f, 0.5f, 0.5f), Vector3(-0.5f, -0.25f, -0.725108624f) },
		{ FLUSH_HULL, true, true, Vector3(0.25f, 1, 0.25f), Vector3(0.25f, 0.5f, 0.5f), Vector3(0, 0.5f, 0.711185455f) },
		{ FLUSH_BOX, false, true, Vector3(0.75f, 0.25f, 0.25f), Vector3(0.25f, 0.5f, 0.75f), Vector3(0.998101234f, 0.25f, -0.5f) },
		{ FLUSH_HULL, true, true, Vector3(0.5f, 0.25f, 0.25f), Vector3(0.25f, 1, 0.25f), Vector3(0.25f, 0.304606944f, 0.487760216f) },
		{ FLUSH_HULL, false, true, Vector3(0.25f, 0.5f, 0.25f), Vector3(0.75f, 0.75f, 0.25f), Vector3(0.5f, 0.25f, 0.470184803f) },
		{ FLUSH_HULL, true, false, Vector3(0.75f, 1, 0.5f), Vector3(0.25f, 0.75f, 0.25f), Vector3(-0.5f, 0.25f, -0.745967329f) },
		{ FLUSH_HULL, true, false, Vector3(1, 1, 0.25f), Vector3(0.25f, 0.5f, 0.25f), Vector3(-0.75f, 0.5f, -0.475860894f) },
		{ FLUSH_HULL, true, true, Vector3(0.5f, 0.25f, 0.25f), Vector3(0.5f, 0.5f, 0.25f), Vector3(0, 0.211675584f, -0.498995721f) },
	};
	const real_t one_degree = std::cos(real_t(Math_PI) / 180);
	for (const Pose &pose : poses) {
		SCOPED_TRACE(testing::Message() << "half extents " << String(pose.half_A).utf8().get_data() << " and "
										<< String(pose.half_B).utf8().get_data() << ", B at " << String(pose.offset).utf8().get_data());
		BoxShapeSW box_A, box_B;
		ConvexPolygonShapeSW hull_A, hull_B;
		CylinderShapeSW cylinder_A, cylinder_B;
		const ShapeSW *a, *b;
		make_flush_shape(pose.a, pose.half_A, pose.prism_A, box_A, hull_A, cylinder_A, a);
		make_flush_shape(FLUSH_HULL, pose.half_B, pose.prism_B, box_B, hull_B, cylinder_B, b);
		const Transform ta;
		const Transform tb(Basis(), pose.offset);

		Exact3 exact_normal;
		const double exact = exact_depth(exact_shape(*a, ta), exact_shape(*b, tb), exact_normal);
		ASSERT_GT(exact, 1e-3);

		PenetrationResult r;
		const bool penetrating = gjk_epa_penetration(a, ta, b, tb, tb.origin - ta.origin, r);
		EXPECT_TRUE(penetrating) << "status " << r.status;
		if (penetrating) {
			EXPECT_NEAR(-r.distance, exact, 1e-4);
			EXPECT_GE(r.normal.normalized().dot(-exact_normal.to_float()), one_degree) << String(r.normal).utf8().get_data();
		}

		// The penetration solver starts from the negated guess; the distance query from
		// either must not find the shapes apart.
		for (const Vector3 &guess : { tb.origin - ta.origin, ta.origin - tb.origin }) {
			DistanceResult d;
			EXPECT_FALSE(gjk_distance(a, ta, b, tb, guess, d)) << "apart by " << d.distance;
			EXPECT_EQ(d.status, DISTANCE_PENETRATING);
		}
	}
}

// Boxes a few thousandths across, turned at random and overlapping or close: every
// support lies within the tolerance under which one repeats a recent one, so only the
// lower bound on the distance can tell a stall from progress. Boxes that overlap by more
// than 1e-4 are penetrating, and the distance query does not call them apart.
TEST(GjkEpaFlushPoses, SmallBoxesThatOverlapAreNeverCalledApart) {
	std::mt19937 rng(99);
	std::uniform_real_distribution<float> u(-1, 1), size(0.001f, 0.01f);
	int overlapping = 0;
	for (int pose = 0; pose < 2000; pose++) {
		BoxShapeSW a, b;
		a.set_data(Vector3(size(rng), size(rng), size(rng)));
		b.set_data(Vector3(size(rng), size(rng), size(rng)));
		const Transform ta(Basis((Vector3(u(rng), u(rng), u(rng)) + Vector3(0.01f, 0, 0)).normalized(), u(rng) * 3.1f), Vector3());
		const Transform tb(Basis((Vector3(u(rng), u(rng), u(rng)) + Vector3(0.01f, 0, 0)).normalized(), u(rng) * 3.1f),
				Vector3(u(rng), u(rng), u(rng)) * 0.015f);
		Exact3 exact_normal;
		if (exact_depth(exact_shape(a, ta), exact_shape(b, tb), exact_normal) < 1e-4) {
			continue;
		}
		overlapping++;
		SCOPED_TRACE(testing::Message() << "pose " << pose);
		PenetrationResult r;
		EXPECT_TRUE(gjk_epa_penetration(&a, ta, &b, tb, tb.origin - ta.origin, r)) << "status " << r.status;
		for (const Vector3 &guess : { tb.origin - ta.origin, ta.origin - tb.origin }) {
			DistanceResult d;
			EXPECT_FALSE(gjk_distance(&a, ta, &b, tb, guess, d)) << "apart by " << d.distance;
		}
	}
	EXPECT_GT(overlapping, 500);
}

#endif // ZARVO_HAS_FCL_BULLET
