// The direct space state: point and ray queries against a double-precision brute force
// and Bullet's ray test over random scenes, the common filter, and the shape queries in
// small scenes.

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/servers/physics/physics_server_3d_fixture.h"
#include "tests/test_utils.h"

#include <cmath>
#include <memory>
#include <random>

#ifdef ZARVO_HAS_FCL_BULLET
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#endif

namespace {

// Checks point, ray and shape queries on the direct space state against answers worked out from
// geometry. Scenes are built through the helpers, which record what they create, and then settled
// so that the broad phase knows the objects before the first query. The random test keeps a plain
// description of each solid beside its server object and compares nearest hits and containing
// sets, with Bullet as a second opinion where it is built in. The other tests use small scenes
// whose results follow from a few distances. Tear-down frees the recorded handles, then the space.
class Physics3DSpaceQueryTest : public PhysicsServer3DTest {
protected:
	RID space;
	PhysicsDirectSpaceState *state = nullptr;
	std::vector<RID> owned;

	void SetUp() override {
		PhysicsServer3DTest::SetUp();
		space = make_space();
		state = server->space_get_direct_state(space);
	}
	void TearDown() override {
		// Newest first: a shape has to exist before a body or area can use it, so going backwards
		// frees the users before their shapes. The space goes last, after the objects in it.
		for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
			server->free_rid(*it);
		}
		server->free_rid(space);
		PhysicsServer3DTest::TearDown();
	}
	// Returns its argument, so a handle can be recorded in the expression that creates it.
	// Anything a test frees itself must not pass through here, or tear-down would free it a second
	// time.
	RID keep(RID p_rid) {
		owned.push_back(p_rid);
		return p_rid;
	}
	RID static_body(RID p_shape, const Transform &p_at) {
		RID body = keep(make_body(space, p_shape, PhysicsServer::BODY_MODE_STATIC));
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, p_at);
		return body;
	}
	RID area_with(RID p_shape, const Transform &p_at) {
		RID area = keep(server->area_create());
		server->area_add_shape(area, p_shape);
		server->area_set_transform(area, p_at);
		server->area_set_space(area, space);
		return area;
	}
	// Broad-phase entries are made as the pending shape updates are flushed.
	void settle() { run(1); }
};

// One object of the random scene as the brute force sees it. The sphere flag decides whether
// radius or half is read; both are filled in. The RID ties the solid to what a query reports.
struct Solid {
	bool sphere;
	double radius; // Sphere.
	double half[3]; // Box.
	Transform xform;
	RID rid;
	bool area;
	uint32_t layer;
};

// The first hit of the segment on a solid, in double precision, from geometry alone.
static bool brute_hit(const Solid &p_solid, const Vector3 &p_from, const Vector3 &p_to, double &r_t, double r_point[3],
		double r_normal[3]) {
	const Basis &b = p_solid.xform.basis;
	const Vector3 &o = p_solid.xform.origin;
	// The segment in the solid's own frame. The direction keeps its full length, so t is 0 at
	// p_from and 1 at p_to, and the same t is valid in world space.
	double lf[3], ld[3];
	for (int i = 0; i < 3; i++) {
		// Orthonormal bases: the inverse is the transpose.
		lf[i] = 0;
		ld[i] = 0;
		for (int j = 0; j < 3; j++) {
			lf[i] += double(b[j][i]) * (double(p_from[j]) - double(o[j]));
			ld[i] += double(b[j][i]) * (double(p_to[j]) - double(p_from[j]));
		}
	}
	double ln[3] = { 0, 0, 0 };
	double t;
	if (p_solid.sphere) {
		// Solves |lf + ld * t| = radius. From (-5, 0, 0) to (5, 0, 0) against radius 1: a = 100,
		// bb = -100, c = 24, disc = 400, so t = (100 - 20) / 200 = 0.4, which is x = -1.
		const double a = ld[0] * ld[0] + ld[1] * ld[1] + ld[2] * ld[2];
		const double bb = 2 * (lf[0] * ld[0] + lf[1] * ld[1] + lf[2] * ld[2]);
		const double c = lf[0] * lf[0] + lf[1] * lf[1] + lf[2] * lf[2] - p_solid.radius * p_solid.radius;
		const double disc = bb * bb - 4 * a * c;
		if (c <= 0 || disc < 0) {
			return false; // Starting inside is left out of the comparison.
		}
		// The smaller root is where the line enters the sphere; the other one is the exit.
		t = (-bb - std::sqrt(disc)) / (2 * a);
		if (t < 0 || t > 1) {
			return false;
		}
		for (int i = 0; i < 3; i++) {
			ln[i] = (lf[i] + ld[i] * t) / p_solid.radius;
		}
	} else {
		// Slab test: t_min is the latest entry and t_max the earliest exit over the three axes.
		// The axis that gave t_min is the face that was hit.
		double t_min = -1e300, t_max = 1e300;
		int axis = -1;
		double sign = 0;
		for (int i = 0; i < 3; i++) {
			// Parallel to this pair of faces: outside them the segment can never hit, and between
			// them this axis sets no bound. This also avoids dividing by almost zero.
			if (std::fabs(ld[i]) < 1e-12) {
				if (std::fabs(lf[i]) > p_solid.half[i]) {
					return false;
				}
				continue;
			}
			double t1 = (-p_solid.half[i] - lf[i]) / ld[i];
			double t2 = (p_solid.half[i] - lf[i]) / ld[i];
			double s = -1;
			// Moving towards negative, the segment enters by the positive face. From x = 5 to x =
			// -5 with half 1, t1 = 0.6 and t2 = 0.4; after the swap the entry is 0.4 and the
			// normal points to +x.
			if (t1 > t2) {
				std::swap(t1, t2);
				s = 1;
			}
			if (t1 > t_min) {
				t_min = t1;
				axis = i;
				sign = s;
			}
			t_max = std::min(t_max, t2);
		}
		// No axis gave an entry, the entry comes after the exit, the box is behind the start or
		// around it, or it lies beyond the end.
		if (axis < 0 || t_min > t_max || t_min < 0 || t_min > 1) {
			return false;
		}
		t = t_min;
		ln[axis] = sign;
	}
	r_t = t;
	// The point is taken along the original world segment, which avoids a trip back through the
	// transform; the normal only needs rotating by the basis.
	for (int i = 0; i < 3; i++) {
		r_point[i] = double(p_from[i]) + (double(p_to[i]) - double(p_from[i])) * t;
		r_normal[i] = 0;
		for (int j = 0; j < 3; j++) {
			r_normal[i] += double(b[i][j]) * ln[j];
		}
	}
	return true;
}

TEST_F(Physics3DSpaceQueryTest, RaysAndPointsMatchABruteForceOverRandomScenes) {
	// The fixed seed makes a failure repeatable. One more or one fewer draw anywhere changes all
	// the scene after it.
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> pos(-8, 8), size(0.3f, 1.5f), angle(-3.1f, 3.1f), unit(0, 1);
	RID sphere_shapes[3] = { keep(make_sphere(0.5f)), keep(make_sphere(1.0f)), keep(make_sphere(1.5f)) };
	RID box_shapes[3] = { keep(make_box(Vector3(0.5f, 1, 0.25f))), keep(make_box(Vector3(1, 1, 1))),
		keep(make_box(Vector3(1.5f, 0.5f, 1))) };
	// The same sizes as the shapes above, in the same order: kind indexes both, so a change in one
	// needs the same change in the other.
	const double radii[3] = { 0.5, 1.0, 1.5 };
	const double halves[3][3] = { { 0.5, 1, 0.25 }, { 1, 1, 1 }, { 1.5, 0.5, 1 } };

	std::vector<Solid> solids;
	for (int i = 0; i < 40; i++) {
		Solid s;
		s.sphere = unit(rng) < 0.5f;
		// Gives 0, 1 or 2: a draw of 0.5 gives 1.4995, cut to 1. The factor stays below 3 so that
		// even a draw rounded up to 1 cannot index past the end.
		const int kind = int(unit(rng) * 2.999f);
		s.radius = radii[kind];
		for (int k = 0; k < 3; k++) {
			s.half[k] = halves[kind][k];
		}
		Basis basis;
		if (!s.sphere) {
			basis.set_euler(Vector3(angle(rng), angle(rng), angle(rng)));
		}
		s.xform = Transform(basis, Vector3(pos(rng), pos(rng), pos(rng)));
		s.area = unit(rng) < 0.3f;
		// Layers are bits. The random queries use mask 1, so the solids on layer 2 are there to be
		// ignored.
		s.layer = unit(rng) < 0.2f ? 2 : 1;
		RID shape = s.sphere ? sphere_shapes[kind] : box_shapes[kind];
		s.rid = s.area ? area_with(shape, s.xform) : static_body(shape, s.xform);
		if (s.area) {
			server->area_set_collision_layer(s.rid, s.layer);
		} else {
			server->body_set_collision_layer(s.rid, s.layer);
		}
		// The stored transform, as the queries see it.
		s.xform = s.area ? server->area_get_transform(s.rid) : transform(s.rid);
		solids.push_back(s);
	}
	settle();

#ifdef ZARVO_HAS_FCL_BULLET
	// The same solids in Bullet's collision world: bodies in group 1, areas in group 2, the
	// second layer left out (our rays look at the first only).
	btDefaultCollisionConfiguration bt_configuration;
	btCollisionDispatcher bt_dispatcher(&bt_configuration);
	btDbvtBroadphase bt_broadphase;
	btCollisionWorld bt_world(&bt_dispatcher, &bt_broadphase, &bt_configuration);
	std::vector<std::unique_ptr<btCollisionShape>> bt_shapes;
	std::vector<std::unique_ptr<btCollisionObject>> bt_objects;
	for (size_t i = 0; i < solids.size(); i++) {
		const Solid &s = solids[i];
		if (!(s.layer & 1)) {
			continue;
		}
		if (s.sphere) {
			bt_shapes.emplace_back(new btSphereShape(btScalar(s.radius)));
		} else {
			bt_shapes.emplace_back(new btBoxShape(btVector3(btScalar(s.half[0]), btScalar(s.half[1]), btScalar(s.half[2]))));
		}
		bt_objects.emplace_back(new btCollisionObject());
		btCollisionObject *object = bt_objects.back().get();
		object->setCollisionShape(bt_shapes.back().get());
		const Basis &b = s.xform.basis;
		object->setWorldTransform(btTransform(btMatrix3x3(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]),
				btVector3(s.xform.origin.x, s.xform.origin.y, s.xform.origin.z)));
		// Carries the index into solids, so that a Bullet hit can be compared with the brute
		// force's best.
		object->setUserIndex(int(i));
		bt_world.addCollisionObject(object, s.area ? 2 : 1, -1);
	}
	bt_world.updateAabbs();
	int bullet_compared = 0;
	int bullet_differences = 0;
#endif

	int hits = 0;
	for (int ray = 0; ray < 400; ray++) {
		// Ends reach 12 units out while centres stay within 8, so some rays start outside the
		// cluster and others cross only part of it.
		const Vector3 from(pos(rng) * 1.5f, pos(rng) * 1.5f, pos(rng) * 1.5f);
		const Vector3 to(pos(rng) * 1.5f, pos(rng) * 1.5f, pos(rng) * 1.5f);
		const bool with_areas = ray % 2 == 0;
		double best_t = 1e300;
		int best = -1;
		double best_point[3], best_normal[3];
		bool starts_inside = false;
		for (size_t i = 0; i < solids.size(); i++) {
			const Solid &s = solids[i];
			// The same filter the query gets below: mask 1, with areas on even rays only. The two
			// must change together.
			if ((s.area && !with_areas) || !(s.layer & 1)) {
				continue;
			}
			// A start inside a solid, or a grazing hit, is not compared.
			const Vector3 local = s.xform.affine_inverse().xform(from);
			if (s.sphere ? local.length() <= s.radius + 1e-3 :
						   (std::fabs(local.x) <= s.half[0] + 1e-3 && std::fabs(local.y) <= s.half[1] + 1e-3 &&
								   std::fabs(local.z) <= s.half[2] + 1e-3)) {
				starts_inside = true;
			}
			double t, p[3], n[3];
			if (brute_hit(s, from, to, t, p, n) && t < best_t) {
				best_t = t;
				best = int(i);
				for (int k = 0; k < 3; k++) {
					best_point[k] = p[k];
					best_normal[k] = n[k];
				}
			}
		}
		if (starts_inside) {
			continue;
		}
		PhysicsDirectSpaceState::RayResult result;
		const bool hit = state->intersect_ray(from, to, result, Set<RID>(), 1, true, with_areas);
		// Stops the test on a mismatch: a hit reported where the brute force has none would leave
		// best at -1 and index solids with it below.
		ASSERT_EQ(hit, best >= 0) << ray;
#ifdef ZARVO_HAS_FCL_BULLET
		{
			const btVector3 bt_from(from.x, from.y, from.z), bt_to(to.x, to.y, to.z);
			btCollisionWorld::ClosestRayResultCallback bullet(bt_from, bt_to);
			// Mask 3 takes groups 1 and 2, bodies and areas; mask 1 takes the bodies alone.
			bullet.m_collisionFilterMask = with_areas ? 3 : 1;
			bullet.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
			bt_world.rayTest(bt_from, bt_to, bullet);
			const Vector3 dir = (to - from).normalized();
			const Vector3 their_normal(bullet.m_hitNormalWorld.x(), bullet.m_hitNormalWorld.y(), bullet.m_hitNormalWorld.z());
			// Grazing hits decide on rounding: not compared.
			const bool grazing = (bullet.hasHit() && std::fabs(their_normal.dot(dir)) < 0.05f) ||
					(hit && std::fabs(result.normal.dot(dir)) < 0.05f);
			// Where Bullet differs, the brute force above has already decided for ours: its
			// iterative cast may miss by a hair or turn the normal near an edge. Differences
			// must stay rare.
			if (!grazing) {
				bullet_compared++;
				// Two misses count as agreement. Two hits must also name the same solid, lie
				// within 0.02 of each other and have normals within about 8 degrees, for which the
				// cosine is 0.99.
				bool same = bullet.hasHit() == hit;
				if (same && hit) {
					const Vector3 their_point(bullet.m_hitPointWorld.x(), bullet.m_hitPointWorld.y(), bullet.m_hitPointWorld.z());
					same = bullet.m_collisionObject->getUserIndex() == best && their_point.distance_to(result.position) < 0.02f &&
							their_normal.normalized().dot(result.normal) > 0.99f;
				}
				bullet_differences += same ? 0 : 1;
			}
		}
#endif
		if (!hit) {
			continue;
		}
		hits++;
		EXPECT_EQ(result.rid, solids[best].rid) << ray;
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(result.position[k], best_point[k], 2e-3) << ray << " " << k;
			EXPECT_NEAR(result.normal[k], best_normal[k], 2e-3) << ray << " " << k;
		}
	}
	// Keeps the test from passing on empty space, where both sides would agree on misses alone.
	EXPECT_GT(hits, 50);
#ifdef ZARVO_HAS_FCL_BULLET
	EXPECT_GT(bullet_compared, 300);
	// At most one in fifty may differ: 350 compared rays allow 7.
	EXPECT_LE(bullet_differences, bullet_compared / 50) << bullet_differences << " of " << bullet_compared;
#endif

	// Points: every solid containing the point, by the geometry.
	for (int p = 0; p < 300; p++) {
		const Vector3 point(pos(rng), pos(rng), pos(rng));
		// An empty RID put in this set marks a point too close to some surface to judge, which
		// drops the whole point.
		Set<RID> expected;
		for (const Solid &s : solids) {
			if (!(s.layer & 1)) {
				continue;
			}
			const Vector3 local = s.xform.affine_inverse().xform(point);
			// Inside and outside each stop 1e-4 short of the surface, so a point in the band
			// between them is neither, and rounding cannot decide the result.
			const bool inside = s.sphere ? local.length() < s.radius - 1e-4 :
										   (std::fabs(local.x) < s.half[0] - 1e-4 && std::fabs(local.y) < s.half[1] - 1e-4 &&
												   std::fabs(local.z) < s.half[2] - 1e-4);
			const bool outside = s.sphere ? local.length() > s.radius + 1e-4 :
											(std::fabs(local.x) > s.half[0] + 1e-4 || std::fabs(local.y) > s.half[1] + 1e-4 ||
													std::fabs(local.z) > s.half[2] + 1e-4);
			if (!inside && !outside) {
				expected.insert(RID()); // On a surface: skip this point.
			} else if (inside) {
				expected.insert(s.rid);
			}
		}
		if (expected.has(RID())) {
			continue;
		}
		// Room for 64 results against 40 solids, so the limit never cuts the answer short.
		PhysicsDirectSpaceState::ShapeResult results[64];
		const int count = state->intersect_point(point, results, 64, Set<RID>(), 1, true, true);
		Set<RID> found;
		for (int i = 0; i < count; i++) {
			found.insert(results[i].rid);
		}
		// Equal sizes, together with every expected RID being found, make the two sets equal;
		// extra finds show up in the size alone.
		EXPECT_EQ(found.size(), expected.size()) << p;
		for (const Set<RID>::Element *E = expected.front(); E; E = E->next()) {
			EXPECT_TRUE(found.has(E->get())) << p;
		}
	}
}

TEST_F(Physics3DSpaceQueryTest, TheFilterAndTheLockDecideWhatQueriesSee) {
	RID ball = keep(make_sphere(1));
	RID body = static_body(ball, Transform());
	area_with(ball, Transform(Basis(), Vector3(0, 0, 5)));
	server->body_attach_object_instance_id(body, 0);
	server->body_set_shape_disabled(body, 0, true); // Disabled shapes are still found.
	settle();

	// Each row is one setting of the filter, followed by whether the body at the origin and the
	// area at z = 5 should be seen.
	struct Row {
		const char *name;
		uint32_t mask;
		bool bodies, areas, pick;
		bool exclude_body;
		bool body_seen, area_seen;
	} rows[] = {
		{ "default", 0xFFFFFFFF, true, false, false, false, true, false },
		{ "areas too", 0xFFFFFFFF, true, true, false, false, true, true },
		{ "no layer bit", 2, true, true, false, false, false, false },
		{ "excluded", 0xFFFFFFFF, true, true, false, true, false, true },
		{ "pick ray: areas are not pickable", 0xFFFFFFFF, true, true, true, false, true, false },
	};
	for (const Row &row : rows) {
		Set<RID> exclude;
		if (row.exclude_body) {
			exclude.insert(body);
		}
		PhysicsDirectSpaceState::RayResult hit;
		// Two parallel rays, one through each ball. The balls have radius 1 and stand 5 apart, so
		// neither ray can meet the other's target.
		EXPECT_EQ(state->intersect_ray(Vector3(-5, 0, 0), Vector3(5, 0, 0), hit, exclude, row.mask, row.bodies, row.areas,
						  row.pick),
				row.body_seen)
				<< row.name;
		EXPECT_EQ(state->intersect_ray(Vector3(-5, 0, 5), Vector3(5, 0, 5), hit, exclude, row.mask, row.bodies, row.areas,
						  row.pick),
				row.area_seen)
				<< row.name;
		PhysicsDirectSpaceState::ShapeResult results[4];
		// The origin lies inside the body only, so the count depends on body_seen even when areas
		// are included.
		EXPECT_EQ(state->intersect_point(Vector3(), results, 4, exclude, row.mask, row.bodies, row.areas), row.body_seen ? 1 : 0)
				<< row.name;
	}

	// While the space steps, point and ray queries refuse; shape queries do not look.
	SpaceSW *record_space = static_cast<SpaceSW *>(space.get_data());
	// Taken by hand, which puts the space in the state the queries check for without having to run
	// code in the middle of a step.
	record_space->lock();
	{
		ReportCapture capture;
		PhysicsDirectSpaceState::ShapeResult results[4];
		EXPECT_EQ(state->intersect_point(Vector3(), results, 4), 0);
		PhysicsDirectSpaceState::RayResult hit;
		EXPECT_FALSE(state->intersect_ray(Vector3(-5, 0, 0), Vector3(5, 0, 0), hit));
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_TRUE(capture.has_condition("Condition \"space->locked\" is true. Returned: false"));
		EXPECT_EQ(state->intersect_shape(ball, Transform(), 0, results, 4), 1);
	}
	record_space->unlock();
}

TEST_F(Physics3DSpaceQueryTest, ShapeQueriesCastCollideRestAndFindTheClosestPoint) {
	RID ball = keep(make_sphere(0.5f));
	RID wall_shape = keep(make_box(Vector3(0.5f, 5, 5)));
	// The near face is at x = 4.5. The ball of radius 0.5 touches it with its centre at x = 4,
	// which is 0.4 of a motion of 10.
	RID wall = static_body(wall_shape, Transform(Basis(), Vector3(5, 0, 0)));
	// Centres 0.9 apart with radii of 0.5 each: an overlap of 0.1, used by the contact checks
	// below.
	RID touching = static_body(ball, Transform(Basis(), Vector3(0, 0.9f, 0)));
	settle();

	// Cast: the wall limits the motion; the body it already touches does not.
	real_t safe = -1, unsafe = -1;
	PhysicsDirectSpaceState::ShapeRestInfo info;
	ASSERT_TRUE(state->cast_motion(ball, Transform(), Vector3(10, 0, 0), 0, safe, unsafe, Set<RID>(), 0xFFFFFFFF, true,
			false, &info));
	// The answer is a bracket around 0.4: safe must not pass it and unsafe must not fall short,
	// each within 1/256 of the motion, about 0.04 units here.
	EXPECT_NEAR(safe, 0.4f, 1.0f / 256 + 1e-4);
	EXPECT_NEAR(unsafe, 0.4f, 1.0f / 256 + 1e-4);
	EXPECT_LE(safe, 0.4f);
	EXPECT_GE(unsafe, 0.4f);
	EXPECT_EQ(info.rid, wall);
	EXPECT_NEAR(info.normal.x, -1, 1e-3);
	// With nothing in the way the cast still returns true, and both fractions are 1. False is what
	// a refused shape gives, further down.
	ASSERT_TRUE(state->cast_motion(ball, Transform(), Vector3(0, 0, 3), 0, safe, unsafe));
	EXPECT_EQ(safe, 1.0f);
	EXPECT_EQ(unsafe, 1.0f);

	// Overlap and contacts with the touching body.
	PhysicsDirectSpaceState::ShapeResult results[4];
	// A null result array is accepted: the overlap is counted and nothing is written.
	EXPECT_EQ(state->intersect_shape(ball, Transform(), 0, nullptr, 4), 1);
	EXPECT_EQ(state->intersect_shape(ball, Transform(), 0, results, 4), 1);
	EXPECT_EQ(results[0].rid, touching);
	// Two points per contact, so 4 contacts need 8 entries.
	Vector3 pairs[8];
	int count = -1;
	EXPECT_TRUE(state->collide_shape(ball, Transform(), 0, pairs, 4, count));
	ASSERT_GE(count, 1);
	// The distance between the two points of a pair is the depth of the overlap, 0.5 + 0.5 - 0.9 =
	// 0.1.
	EXPECT_NEAR((pairs[0] - pairs[1]).length(), 0.1f, 1e-3);

	EXPECT_TRUE(state->rest_info(ball, Transform(), 0, &info));
	EXPECT_EQ(info.rid, touching);
	// The collider sits above: its normal points down, towards the query shape.
	EXPECT_NEAR(info.normal.y, -1, 1e-3);
	// The contact point lies on the collider, at the lowest point of the upper ball: 0.9 - 0.5 =
	// 0.4.
	EXPECT_NEAR(info.point.y, 0.4f, 1e-3);
	// Shallower than the space's minimum depth: no rest contact.
	server->space_set_param(space, PhysicsServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH, 0.2f);
	EXPECT_FALSE(state->rest_info(ball, Transform(), 0, &info));

	EXPECT_NEAR(state->get_closest_point_to_object_volume(wall, Vector3(0, 0, 0)).x, 4.5f, 1e-4);
	server->body_set_shape_disabled(wall, 0, true);
	// With its one shape disabled the wall has no volume to measure, so the answer falls back to
	// the body's origin.
	EXPECT_EQ(state->get_closest_point_to_object_volume(wall, Vector3(0, 0, 0)), Vector3(5, 0, 0));

	// Handles that are not shapes, or objects of this space, are refused, not read.
	RID freed = make_sphere(1);
	server->free_rid(freed);
	ReportCapture capture;
	// A freed shape, a body and a space are all passed as shapes. Each of the five calls must
	// refuse and report exactly once.
	EXPECT_EQ(state->intersect_shape(freed, Transform(), 0, results, 4), 0);
	EXPECT_EQ(state->intersect_shape(wall, Transform(), 0, results, 4), 0);
	EXPECT_FALSE(state->cast_motion(space, Transform(), Vector3(1, 0, 0), 0, safe, unsafe));
	EXPECT_FALSE(state->collide_shape(freed, Transform(), 0, pairs, 4, count));
	EXPECT_FALSE(state->rest_info(freed, Transform(), 0, &info));
	EXPECT_EQ(capture.count(), 5u);
	EXPECT_TRUE(capture.has_condition("Condition \"!shape\" is true. Returned: 0"));
	// The reverse mix-up: a live shape handle given where an object of the space is expected gives
	// the zero vector and a report.
	EXPECT_EQ(state->get_closest_point_to_object_volume(ball, Vector3(1, 1, 1)), Vector3());
	EXPECT_TRUE(capture.has_condition("Condition \"!obj\" is true. Returned: Vector3()"));
}

} // namespace
