// The 3D shapes against two outside libraries: FCL's distance for random rotated convex
// pairs, and Bullet's ray test for segments from outside each kind of shape.

#ifdef ZARVO_HAS_FCL_BULLET

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <ccd/ccd.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>

#include "core/dictionary.h"
#include "core/math/quat.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

namespace {

struct OutsideRandom {
	std::mt19937 engine{ 20261228 };
	real_t uniform(real_t p_from, real_t p_to) { return std::uniform_real_distribution<float>(p_from, p_to)(engine); }
	Vector3 vector(real_t p_range) { return Vector3(uniform(-p_range, p_range), uniform(-p_range, p_range), uniform(-p_range, p_range)); }
	Basis rotation() {
		Vector3 axis = vector(1);
		if (axis.length_squared() < 1e-4f) {
			axis = Vector3(0, 1, 0);
		}
		return Basis(axis.normalized(), uniform(-3.14f, 3.14f));
	}
};

Dictionary radius_height(real_t p_radius, real_t p_height) {
	Dictionary d;
	d["radius"] = p_radius;
	d["height"] = p_height;
	return d;
}

// One convex shape of ours and FCL's twin.
struct ConvexPair {
	std::unique_ptr<ShapeSW> ours;
	std::shared_ptr<fcl::CollisionGeometryd> fcl;
};

PoolVector<Vector3> hull_points(OutsideRandom &r_random) {
	PoolVector<Vector3> points;
	for (int i = 0; i < 12; i++) {
		points.push_back(r_random.vector(1));
	}
	return points;
}

ConvexPair make_convex(int p_kind, OutsideRandom &r_random) {
	ConvexPair pair;
	switch (p_kind) {
		case 0: {
			const Vector3 h(r_random.uniform(0.2f, 1), r_random.uniform(0.2f, 1), r_random.uniform(0.2f, 1));
			BoxShapeSW *box = new BoxShapeSW;
			box->set_data(h);
			pair.ours.reset(box);
			pair.fcl = std::make_shared<fcl::Boxd>(2 * h.x, 2 * h.y, 2 * h.z);
		} break;
		case 1: {
			const real_t radius = r_random.uniform(0.2f, 1);
			SphereShapeSW *sphere = new SphereShapeSW;
			sphere->set_data(radius);
			pair.ours.reset(sphere);
			pair.fcl = std::make_shared<fcl::Sphered>(radius);
		} break;
		case 2: {
			// Both capsules lie along local Z, with the height of the straight part.
			const real_t radius = r_random.uniform(0.2f, 0.6f);
			const real_t height = r_random.uniform(0.2f, 1.5f);
			CapsuleShapeSW *capsule = new CapsuleShapeSW;
			capsule->set_data(radius_height(radius, height));
			pair.ours.reset(capsule);
			pair.fcl = std::make_shared<fcl::Capsuled>(radius, height);
		} break;
		default: {
			ConvexPolygonShapeSW *hull = new ConvexPolygonShapeSW;
			hull->set_data(hull_points(r_random));
			const ConvexMeshData &mesh = hull->get_mesh();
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
			pair.ours.reset(hull);
			pair.fcl = std::make_shared<fcl::Convexd>(vertices, mesh.faces.size(), faces);
		} break;
	}
	return pair;
}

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

// How far a world point lies from the placed shape's surface, for a point on or in it.
real_t off_surface(const ShapeSW &p_shape, const Transform &p_transform, const Vector3 &p_world) {
	const Vector3 local = p_transform.xform_inv(p_world);
	return p_shape.get_closest_point_to(local).distance_to(local);
}

btTransform to_bullet(const Transform &p_transform) {
	btMatrix3x3 m(p_transform.basis[0][0], p_transform.basis[0][1], p_transform.basis[0][2], p_transform.basis[1][0],
			p_transform.basis[1][1], p_transform.basis[1][2], p_transform.basis[2][0], p_transform.basis[2][1], p_transform.basis[2][2]);
	return btTransform(m, btVector3(p_transform.origin.x, p_transform.origin.y, p_transform.origin.z));
}

btVector3 bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

struct RayCompare {
	int disagreements = 0;
	int far_from_bullet = 0;
	int hits = 0;
	int misses = 0;
	int skipped = 0;
};

// Casts segments from a sphere of radius p_from_radius through points near the origin,
// against our shape and Bullet's twin placed alike, and compares the first hits.
void compare_segments(const ShapeSW &p_ours, btCollisionShape *p_bullet, const Transform &p_place, const btTransform &p_bullet_place,
		OutsideRandom &r_random, real_t p_from_radius, real_t p_target_range, RayCompare &r_stats, const char *p_name) {
	btCollisionObject object;
	object.setCollisionShape(p_bullet);
	object.setWorldTransform(p_bullet_place);
	for (int i = 0; i < 300; i++) {
		const Vector3 from = p_place.origin + r_random.vector(1).normalized() * p_from_radius;
		const Vector3 to = p_place.origin + r_random.vector(p_target_range);
		Vector3 point, normal;
		const bool ours = p_ours.intersect_segment(p_place.xform_inv(from), p_place.xform_inv(to), point, normal);

		btCollisionWorld::ClosestRayResultCallback callback(bt(from), bt(to));
		btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), bt(from)), btTransform(btMatrix3x3::getIdentity(), bt(to)),
				&object, p_bullet, p_bullet_place, callback);
		const bool theirs = callback.hasHit();
		const Vector3 dir = (to - from).normalized();
		if (theirs) {
			const Vector3 their_normal(callback.m_hitNormalWorld.x(), callback.m_hitNormalWorld.y(), callback.m_hitNormalWorld.z());
			// Grazing hits decide on rounding: skipped.
			if (std::fabs(their_normal.dot(dir)) < 0.05f) {
				r_stats.skipped++;
				continue;
			}
		}
		// Bullet's convex ray test is iterative (to about 1e-2 on these sizes): where it
		// alone reports a hit, its point must lie that close to our surface.
		if (ours != theirs) {
			r_stats.disagreements++;
			EXPECT_TRUE(theirs) << p_name << " segment " << i;
			const Vector3 their_local = p_place.xform_inv(Vector3(callback.m_hitPointWorld.x(), callback.m_hitPointWorld.y(), callback.m_hitPointWorld.z()));
			EXPECT_LT(p_ours.get_closest_point_to(their_local).distance_to(their_local), 0.02f) << p_name << " segment " << i;
			continue;
		}
		if (!ours) {
			r_stats.misses++;
			continue;
		}
		r_stats.hits++;
		const Vector3 world_point = p_place.xform(point);
		const Vector3 world_normal = p_place.basis.xform(normal).normalized();
		const Vector3 their_point(callback.m_hitPointWorld.x(), callback.m_hitPointWorld.y(), callback.m_hitPointWorld.z());
		const Vector3 their_normal = Vector3(callback.m_hitNormalWorld.x(), callback.m_hitNormalWorld.y(), callback.m_hitNormalWorld.z()).normalized();
		// Our own hit is exact: on the surface, with the segment outside just before it.
		const Vector3 local_from = p_place.xform_inv(from);
		EXPECT_LT(p_ours.get_closest_point_to(point).distance_to(point), 1e-4f) << p_name << " segment " << i;
		EXPECT_FALSE(p_ours.intersect_point(point + (local_from - point).normalized() * 1e-3f)) << p_name << " segment " << i;
		// Bullet's iterative cast is looser, more so near the edges of a box.
		if (world_point.distance_to(their_point) > 0.02f || world_normal.dot(their_normal) < 0.95f) {
			r_stats.far_from_bullet++;
		}
	}
}

} // namespace

TEST(ShapeSWOutsideFcl, RandomConvexPairsMatchFclDistance) {
	OutsideRandom random;
	fcl::DistanceRequestd request;
	request.enable_nearest_points = true;
	request.gjk_solver_type = fcl::GST_LIBCCD;
	int apart = 0, overlapping = 0, skipped = 0;
	for (int i = 0; i < 600; i++) {
		const ConvexPair a = make_convex(i % 4, random);
		const ConvexPair b = make_convex((i / 4) % 4, random);
		const Transform ta(random.rotation(), random.vector(1.5f));
		const Transform tb(random.rotation(), random.vector(1.5f));
		fcl::CollisionObjectd oa(a.fcl, to_fcl(ta));
		fcl::CollisionObjectd ob(b.fcl, to_fcl(tb));
		fcl::DistanceResultd fcl_result;
		fcl::distance(&oa, &ob, request, fcl_result);
		const double fcl_distance = fcl_result.min_distance;
		// Near touching, the two answers may differ by rounding alone.
		if (fcl_distance > -0.01 && fcl_distance < 0.01) {
			skipped++;
			continue;
		}
		DistanceResult ours;
		const bool separated = gjk_distance(a.ours.get(), ta, b.ours.get(), tb, tb.origin - ta.origin, ours);
		ASSERT_EQ(separated, fcl_distance > 0) << "pair " << i << " FCL distance " << fcl_distance;
		if (!separated) {
			overlapping++;
			continue;
		}
		apart++;
		// The solver stops within a relative 1e-4; allow a little more.
		EXPECT_NEAR(ours.distance, fcl_distance, 2e-3 * (1 + fcl_distance)) << "pair " << i;
		EXPECT_NEAR(ours.witness_A.distance_to(ours.witness_B), ours.distance, 1e-4);
		EXPECT_LT(off_surface(*a.ours, ta, ours.witness_A), 5e-3f) << "pair " << i;
		EXPECT_LT(off_surface(*b.ours, tb, ours.witness_B), 5e-3f) << "pair " << i;
		Vector3 pa, pb;
		EXPECT_TRUE(CollisionSolverSW::solve_distance(a.ours.get(), ta, b.ours.get(), tb, pa, pb));
	}
	// Both outcomes were exercised in numbers.
	EXPECT_GT(apart, 100);
	EXPECT_GT(overlapping, 100);
	EXPECT_LT(skipped, 60);
}

TEST(ShapeSWOutsideBullet, SegmentsHitWhereBulletHits) {
	OutsideRandom random;
	const Transform place(random.rotation(), Vector3(0.5f, -0.25f, 1));
	const btTransform bullet_place = to_bullet(place);
	RayCompare stats;

	BoxShapeSW box;
	box.set_data(Vector3(1, 0.5f, 0.75f));
	btBoxShape bt_box(btVector3(1, 0.5f, 0.75f));
	bt_box.setMargin(0);
	compare_segments(box, &bt_box, place, bullet_place, random, 5, 1.5f, stats, "box");

	SphereShapeSW sphere;
	sphere.set_data(0.8f);
	btSphereShape bt_sphere(0.8f);
	compare_segments(sphere, &bt_sphere, place, bullet_place, random, 5, 1.2f, stats, "sphere");

	CapsuleShapeSW capsule;
	capsule.set_data(radius_height(0.5f, 1.5f));
	btCapsuleShapeZ bt_capsule(0.5f, 1.5f);
	compare_segments(capsule, &bt_capsule, place, bullet_place, random, 5, 1.2f, stats, "capsule");

	CylinderShapeSW cylinder;
	cylinder.set_data(radius_height(0.6f, 1.4f));
	btCylinderShape bt_cylinder(btVector3(0.6f, 0.7f, 0.6f));
	bt_cylinder.setMargin(0);
	compare_segments(cylinder, &bt_cylinder, place, bullet_place, random, 5, 1.2f, stats, "cylinder");

	ConvexPolygonShapeSW hull;
	const PoolVector<Vector3> points = hull_points(random);
	hull.set_data(points);
	btConvexHullShape bt_hull;
	for (int i = 0; i < points.size(); i++) {
		bt_hull.addPoint(bt(points[i]), false);
	}
	bt_hull.recalcLocalAabb();
	bt_hull.setMargin(0);
	compare_segments(hull, &bt_hull, place, bullet_place, random, 5, 1, stats, "hull");

	EXPECT_GT(stats.hits, 400);
	EXPECT_GT(stats.misses, 100);
	EXPECT_LT(stats.skipped, 100);
	EXPECT_LT(stats.disagreements, 15);
	EXPECT_LT(stats.far_from_bullet, stats.hits / 20);
}

TEST(ShapeSWOutsideBullet, SegmentsOnAHeightField) {
	OutsideRandom random;
	const int width = 9, depth = 7;
	std::vector<float> samples;
	PoolVector<real_t> heights;
	for (int z = 0; z < depth; z++) {
		for (int x = 0; x < width; x++) {
			const float h = std::sin(x * 0.9f) * std::cos(z * 0.7f) + random.uniform(-0.3f, 0.3f);
			samples.push_back(h);
			heights.push_back(h);
		}
	}
	HeightMapShapeSW map;
	Dictionary d;
	d["width"] = width;
	d["depth"] = depth;
	d["heights"] = heights;
	map.set_data(d);
	const AABB box = map.get_aabb();
	const real_t min_h = box.position.y;
	const real_t max_h = box.position.y + box.size.y;
	// Bullet centres the field on its height range; our map keeps heights as given.
	btHeightfieldTerrainShape bt_map(width, depth, samples.data(), 1, min_h, max_h, 1, PHY_FLOAT, false);
	const Transform place;
	const btTransform bullet_place(btMatrix3x3::getIdentity(), btVector3(0, (min_h + max_h) * 0.5f, 0));
	RayCompare stats;
	btCollisionObject object;
	object.setCollisionShape(&bt_map);
	object.setWorldTransform(bullet_place);
	for (int i = 0; i < 400; i++) {
		// From above the terrain down through it, slanted, crossing several cells.
		const Vector3 from(random.uniform(-3.5f, 3.5f), 3, random.uniform(-2.5f, 2.5f));
		const Vector3 to(random.uniform(-3.5f, 3.5f), -3, random.uniform(-2.5f, 2.5f));
		Vector3 point, normal;
		const bool ours = map.intersect_segment(from, to, point, normal);
		btCollisionWorld::ClosestRayResultCallback callback(bt(from), bt(to));
		btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), bt(from)), btTransform(btMatrix3x3::getIdentity(), bt(to)),
				&object, &bt_map, bullet_place, callback);
		ASSERT_EQ(ours, callback.hasHit()) << "segment " << i;
		if (!ours) {
			stats.misses++;
			continue;
		}
		stats.hits++;
		const Vector3 their_point(callback.m_hitPointWorld.x(), callback.m_hitPointWorld.y(), callback.m_hitPointWorld.z());
		const Vector3 their_normal = Vector3(callback.m_hitNormalWorld.x(), callback.m_hitNormalWorld.y(), callback.m_hitNormalWorld.z()).normalized();
		EXPECT_LT(point.distance_to(their_point), 2e-3f) << "segment " << i;
		EXPECT_GT(normal.dot(their_normal), 0.99f) << "segment " << i;
	}
	EXPECT_GT(stats.hits, 300);
}

namespace {

struct OutsideContacts {
	std::vector<Vector3> a;
	std::vector<Vector3> b;
	// The deepest contact measured along the kept axis (which follows the routine's order
	// of the two shapes, not the caller's).
	real_t depth(const Vector3 &p_axis) const {
		real_t d = 0;
		for (size_t i = 0; i < a.size(); i++) {
			d = MAX(d, std::fabs((b[i] - a[i]).dot(p_axis)));
		}
		return d;
	}
};

void collect_outside_contact(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	OutsideContacts *c = static_cast<OutsideContacts *>(p_userdata);
	c->a.push_back(p_a);
	c->b.push_back(p_b);
}

// One of our placed shapes as libccd sees it: its support in world space.
struct CcdShape {
	const ShapeSW *shape;
	Transform transform;
};

void ccd_support(const void *p_obj, const ccd_vec3_t *p_dir, ccd_vec3_t *r_vec) {
	const CcdShape *s = static_cast<const CcdShape *>(p_obj);
	const Vector3 dir(ccdVec3X(p_dir), ccdVec3Y(p_dir), ccdVec3Z(p_dir));
	const Vector3 p = s->transform.xform(s->shape->get_support(s->transform.basis.xform_inv(dir).normalized()));
	ccdVec3Set(r_vec, p.x, p.y, p.z);
}

void ccd_center(const void *p_obj, ccd_vec3_t *r_center) {
	const CcdShape *s = static_cast<const CcdShape *>(p_obj);
	ccdVec3Set(r_center, s->transform.origin.x, s->transform.origin.y, s->transform.origin.z);
}

// libccd set up on our placed shapes, tight enough to compare depths to 0.002.
ccd_t outside_ccd() {
	ccd_t ccd;
	CCD_INIT(&ccd);
	ccd.support1 = ccd_support;
	ccd.support2 = ccd_support;
	ccd.center1 = ccd_center;
	ccd.center2 = ccd_center;
	ccd.max_iterations = 500;
	ccd.epa_tolerance = 1e-6;
	return ccd;
}

} // namespace

// Random rotated convex pairs at margin 0: solve_static collides exactly when FCL does, and
// the deepest contact matches libccd's GJK and EPA depth on the same supports.
TEST(CollisionSolverOutsideChecks, RandomConvexPairsAgreeWithFclAndLibccd) {
	OutsideRandom random;
	const ccd_t ccd = outside_ccd();
	int apart = 0, overlapping = 0, skipped = 0;
	for (int i = 0; i < 600; i++) {
		const ConvexPair a = make_convex(i % 4, random);
		const ConvexPair b = make_convex((i / 4) % 4, random);
		const Transform ta(random.rotation(), random.vector(1.5f));
		const Transform tb(random.rotation(), random.vector(1.5f));
		fcl::CollisionObjectd oa(a.fcl, to_fcl(ta));
		fcl::CollisionObjectd ob(b.fcl, to_fcl(tb));
		fcl::DistanceRequestd request;
		request.gjk_solver_type = fcl::GST_LIBCCD;
		fcl::DistanceResultd distance;
		fcl::distance(&oa, &ob, request, distance);
		fcl::CollisionRequestd collide_request;
		fcl::CollisionResultd collide_result;
		fcl::collide(&oa, &ob, collide_request, collide_result);
		const bool fcl_collides = collide_result.isCollision();

		CcdShape ca{ a.ours.get(), ta };
		CcdShape cb{ b.ours.get(), tb };
		ccd_real_t ccd_depth = 0;
		ccd_vec3_t ccd_dir, ccd_pos;
		const bool ccd_collides = ccdGJKPenetration(&ca, &cb, &ccd, &ccd_depth, &ccd_dir, &ccd_pos) == 0;
		// Near touching, the answers may differ by rounding alone.
		if ((distance.min_distance > -0.01 && distance.min_distance < 0.01) || (ccd_collides && ccd_depth < 0.01)) {
			skipped++;
			continue;
		}
		OutsideContacts contacts;
		Vector3 axis;
		const bool ours = CollisionSolverSW::solve_static(a.ours.get(), ta, b.ours.get(), tb, collect_outside_contact, &contacts, &axis);
		ASSERT_EQ(ours, fcl_collides) << "pair " << i << " kinds " << i % 4 << " " << (i / 4) % 4;
		if (!ours) {
			apart++;
			continue;
		}
		overlapping++;
		ASSERT_TRUE(ccd_collides) << "pair " << i;
		ASSERT_FALSE(contacts.a.empty());
		// Separating axes are exact for flat features; two capsules get a fixed list of axes
		// that can overshoot a deep overlap by a few per cent: 2% of the depth and 0.01 more,
		// 10% for capsule pairs.
		const bool capsules = i % 4 == 2 && (i / 4) % 4 == 2;
		EXPECT_NEAR(contacts.depth(axis), ccd_depth, 0.01 + (capsules ? 0.1 : 0.02) * ccd_depth) << "pair " << i << " kinds " << i % 4 << " " << (i / 4) % 4;
	}
	EXPECT_GT(apart, 100);
	EXPECT_GT(overlapping, 100);
	EXPECT_LT(skipped, 60);
}

// Bullet's contact pair test, margins 0, on a few poses with one clear answer.
TEST(CollisionSolverOutsideChecks, ContactsMatchBulletContactPairTest) {
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher(&configuration);
	btDbvtBroadphase broadphase;
	btCollisionWorld world(&dispatcher, &broadphase, &configuration);

	struct BulletContacts : btCollisionWorld::ContactResultCallback {
		real_t depth = 0;
		btVector3 normal;
		int count = 0;
		btScalar addSingleResult(btManifoldPoint &p_point, const btCollisionObjectWrapper *, int, int, const btCollisionObjectWrapper *, int, int) override {
			count++;
			if (-p_point.getDistance() > depth) {
				depth = -p_point.getDistance();
				normal = p_point.m_normalWorldOnB;
			}
			return 0;
		}
	};

	SphereShapeSW sphere;
	sphere.set_data(0.5f);
	BoxShapeSW box;
	box.set_data(Vector3(0.5f, 0.5f, 0.5f));
	BoxShapeSW big_box;
	big_box.set_data(Vector3(3, 0.5f, 3));
	CapsuleShapeSW capsule;
	capsule.set_data(radius_height(0.3f, 1));
	btSphereShape bt_sphere(0.5f);
	bt_sphere.setMargin(0);
	btBoxShape bt_box(btVector3(0.5f, 0.5f, 0.5f));
	bt_box.setMargin(0);
	btBoxShape bt_big_box(btVector3(3, 0.5f, 3));
	bt_big_box.setMargin(0);
	btCapsuleShapeZ bt_capsule(0.3f, 1);
	bt_capsule.setMargin(0);

	const Basis quarter_y(Vector3(0, 1, 0), Math_PI / 2);
	struct Case {
		const ShapeSW *a;
		btCollisionShape *bt_a;
		Transform ta;
		const ShapeSW *b;
		btCollisionShape *bt_b;
		Transform tb;
	};
	const Case cases[] = {
		{ &sphere, &bt_sphere, Transform(), &sphere, &bt_sphere, Transform(Basis(), Vector3(0.8f, 0.1f, 0)) },
		{ &sphere, &bt_sphere, Transform(Basis(), Vector3(0.2f, 0.85f, 0.1f)), &box, &bt_box, Transform() },
		{ &sphere, &bt_sphere, Transform(Basis(), Vector3(0.7f, 0.2f, 0)), &capsule, &bt_capsule, Transform() },
		// Crossed capsules, one along z and one turned onto x.
		{ &capsule, &bt_capsule, Transform(), &capsule, &bt_capsule, Transform(quarter_y, Vector3(0, 0.5f, 0.1f)) },
		// A box resting on a larger box, sunk by 0.05.
		{ &box, &bt_box, Transform(Basis(), Vector3(0.3f, 0.95f, -0.2f)), &big_box, &bt_big_box, Transform() },
	};
	int index = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "case " << index++);
		btCollisionObject oa, ob;
		oa.setCollisionShape(c.bt_a);
		oa.setWorldTransform(to_bullet(c.ta));
		ob.setCollisionShape(c.bt_b);
		ob.setWorldTransform(to_bullet(c.tb));
		BulletContacts bullet;
		world.contactPairTest(&oa, &ob, bullet);
		ASSERT_GT(bullet.count, 0);

		OutsideContacts ours;
		Vector3 axis;
		ASSERT_TRUE(CollisionSolverSW::solve_static(c.a, c.ta, c.b, c.tb, collect_outside_contact, &ours, &axis));
		EXPECT_NEAR(ours.depth(axis), bullet.depth, 2e-3);
		// Bullet's normal points from B towards A, as our kept axis does.
		const Vector3 bullet_normal(bullet.normal.x(), bullet.normal.y(), bullet.normal.z());
		EXPECT_GT(axis.dot(bullet_normal), 0.999f) << String(axis).utf8().get_data() << " vs " << String(bullet_normal).utf8().get_data();
		// Every point pair lies along that normal, A's point the deeper one.
		for (size_t i = 0; i < ours.a.size(); i++) {
			EXPECT_LE((ours.a[i] - ours.b[i]).dot(bullet_normal), 1e-4f);
		}
	}
}

// A cube hull beside a cylinder of the same height: top and bottom faces flush, so the
// origin of the penetration solver's difference lies on coplanar faces and the expansion
// walks back into faces it has already taken down. The depth still matches libccd's MPR
// (its own EPA finds no depth at one of these poses), and the pair collides in both
// caller orders.
TEST(CollisionSolverOutsideChecks, FlushCubeHullAndCylinderAgreeWithLibccd) {
	PoolVector<Vector3> cube;
	for (int i = 0; i < 8; i++) {
		cube.push_back(Vector3((i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1));
	}
	ConvexPolygonShapeSW hull;
	hull.set_data(cube);
	CylinderShapeSW cylinder;
	Dictionary d;
	d["radius"] = 1.0f;
	d["height"] = 2.0f;
	cylinder.set_data(d);

	const ccd_t ccd = outside_ccd();

	const real_t sqrt2 = std::sqrt(2.0f);
	const real_t diagonal = (sqrt2 + 1 - 0.1f) / sqrt2;
	struct Pose {
		Vector3 origin; // The cylinder's, the hull at the world origin.
		real_t depth;
		real_t hull_yaw; // The hull's turn about the shared vertical axis.
	};
	const Pose poses[] = {
		{ Vector3(1.9f, 0, 0), 0.1f, 0 },
		{ Vector3(-1.9f, 0, 0), 0.1f, 0 },
		{ Vector3(0, 0, 1.9f), 0.1f, 0 },
		{ Vector3(1.5f, 0, 0), 0.5f, 0 },
		// Against the cube's vertical edge: the nearest way out is still 0.1 deep.
		{ Vector3(diagonal, 0, diagonal), 0.1f, 0 },
		// The hull turned so that edge faces the cylinder: the first expansion takes down a
		// face and reaches it again from the other side.
		{ Vector3(diagonal * sqrt2, 0, 0), 0.1f, Math_PI / 4 },
	};
	for (const Pose &pose : poses) {
		SCOPED_TRACE(testing::Message() << "cylinder at " << String(pose.origin).utf8().get_data());
		const Transform th(Basis(Vector3(0, 1, 0), pose.hull_yaw), Vector3());
		const Transform tc(Basis(), pose.origin);
		CcdShape ch{ &hull, th };
		CcdShape cc{ &cylinder, tc };
		ccd_real_t ccd_depth = 0;
		ccd_vec3_t ccd_dir, ccd_pos;
		ASSERT_EQ(ccdMPRPenetration(&cc, &ch, &ccd, &ccd_depth, &ccd_dir, &ccd_pos), 0);
		EXPECT_NEAR(ccd_depth, pose.depth, 2e-3);

		for (int order = 0; order < 2; order++) {
			const ShapeSW *a = order ? (const ShapeSW *)&hull : &cylinder;
			const ShapeSW *b = order ? (const ShapeSW *)&cylinder : &hull;
			const Transform &ta = order ? th : tc;
			const Transform &tb = order ? tc : th;
			SCOPED_TRACE(order ? "hull first" : "cylinder first");
			PenetrationResult r;
			ASSERT_TRUE(gjk_epa_penetration(a, ta, b, tb, tb.origin - ta.origin, r));
			EXPECT_NEAR(-r.distance, ccd_depth, 2e-3);
			EXPECT_NEAR((r.witness_a - r.witness_b).length(), ccd_depth, 2e-3);

			for (real_t m : { 0.0f, 0.01f }) {
				OutsideContacts contacts;
				Vector3 axis;
				ASSERT_TRUE(sat_calculate_penetration(a, ta, b, tb, collect_outside_contact, &contacts, false, &axis, m, m)) << "margin " << m;
				ASSERT_FALSE(contacts.a.empty());
				EXPECT_NEAR(contacts.depth(axis), ccd_depth + 2 * m, 0.01) << "margin " << m;
			}
		}
	}
}

#endif // ZARVO_HAS_FCL_BULLET
