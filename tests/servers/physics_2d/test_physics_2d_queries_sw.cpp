// Space queries, the body candidate cull, the motion test and ray separation on small
// worlds built through the software server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/pool_arrays.h"
#include "servers/physics_2d/broad_phase_2d_bvh.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/server_lock.h"
#include "tests/servers/physics_2d/physics_2d_server_fixture.h"
#include "tests/test_utils.h"

namespace {

typedef Physics2DDirectSpaceState::ShapeResult ShapeResult;

// Keeps one active space and builds objects in it. The helpers flush shape updates themselves,
// because most queries here run without a step that would do it.
class Physics2DQueryWorld : public Physics2DServerSWFixture {
protected:
	RID space;

	// The base SetUp has to run first, since active_space() needs its server.
	void SetUp() override {
		Physics2DServerSWFixture::SetUp();
		space = active_space();
	}

	// Asked for anew at each call, so it follows a test that puts another space into the member.
	Physics2DDirectSpaceState *state() { return ps->space_get_direct_state(space); }

	RID rect(const Vector2 &p_half_extents) {
		RID shape = ps->rectangle_shape_create();
		ps->shape_set_data(shape, p_half_extents);
		return shape;
	}

	RID polygon(const std::vector<Vector2> &p_points) {
		PoolVector<Vector2> points;
		for (const Vector2 &p : p_points) {
			points.push_back(p);
		}
		RID shape = ps->convex_polygon_shape_create();
		ps->shape_set_data(shape, points);
		return shape;
	}

	// A ray shape points along +y from its origin, which is down in these worlds. Its data is a
	// dictionary rather than a single number.
	RID ray(real_t p_length) {
		RID shape = ps->ray_shape_create();
		Dictionary d;
		d["length"] = p_length;
		d["slips_on_slope"] = false;
		ps->shape_set_data(shape, d);
		return shape;
	}

	// Mode, shape and transform are set before the body joins the space, so it enters at its final
	// place.
	RID body(const Vector2 &p_origin, RID p_shape, Physics2DServer::BodyMode p_mode = Physics2DServer::BODY_MODE_STATIC,
			real_t p_rotation = 0) {
		RID b = ps->body_create();
		ps->body_set_mode(b, p_mode);
		ps->body_add_shape(b, p_shape);
		ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(p_rotation, p_origin));
		ps->body_set_space(b, space);
		sw->flush_shape_updates();
		return b;
	}

	RID area(const Vector2 &p_origin, RID p_shape) {
		RID a = area_at(space, p_origin, p_shape);
		sw->flush_shape_updates();
		return a;
	}

	// Compares results without regard to cull order. A set also hides repeats, so a test that
	// cares about the number has to check the returned count.
	std::set<RID> rids(const ShapeResult *p_results, int p_count) {
		std::set<RID> r;
		for (int i = 0; i < p_count; i++) {
			r.insert(p_results[i].rid);
		}
		return r;
	}
};

class Physics2DQueryCull : public Physics2DQueryWorld {};
class Physics2DQueryMotion : public Physics2DQueryWorld {};
class Physics2DQueryRaySeparation : public Physics2DQueryWorld {};
class Physics2DQueryServer : public Physics2DQueryWorld {};

// ---- Point queries ----

TEST_F(Physics2DQueryWorld, PointQueriesFilterByMaskKindExcludePickingAndCanvas) {
	// The origin lies inside all three bodies and the zone, so whatever is missing from an answer
	// was removed by a filter.
	RID a = body(Vector2(), circle(2));
	RID b = body(Vector2(0.5f, 0), rect(Vector2(1, 1)));
	RID c = body(Vector2(-0.5f, 0), circle(1));
	RID zone = area(Vector2(), circle(3));
	body(Vector2(10, 0), circle(1)); // Far away.

	ShapeResult results[8];
	// No room means no result, even though several objects contain the point.
	EXPECT_EQ(state()->intersect_point(Vector2(), results, 0), 0);
	EXPECT_EQ(rids(results, state()->intersect_point(Vector2(), results, 8)), (std::set<RID>{ a, b, c }));
	// Full: still a count of what was written, the first in cull order.
	EXPECT_EQ(state()->intersect_point(Vector2(), results, 2), 2);

	// The last two flags choose bodies and areas. By default areas are left out, which is why the
	// zone was missing above.
	EXPECT_EQ(rids(results, state()->intersect_point(Vector2(), results, 8, Set<RID>(), 0xFFFFFFFF, false, true)),
			(std::set<RID>{ zone }));
	Set<RID> exclude;
	exclude.insert(a);
	EXPECT_EQ(rids(results, state()->intersect_point(Vector2(), results, 8, exclude)), (std::set<RID>{ b, c }));
	// The query's mask is tested against the object's layer; the object's own mask plays no part.
	ps->body_set_collision_layer(b, 4);
	EXPECT_EQ(rids(results, state()->intersect_point(Vector2(), results, 8, Set<RID>(), 4)), (std::set<RID>{ b }));
	ps->body_set_collision_layer(b, 1);

	// The pickable flag matters just to a query that asks for it with its last argument; the plain
	// query two lines down still finds all three.
	ps->body_set_pickable(c, false);
	EXPECT_EQ(rids(results, state()->intersect_point(Vector2(), results, 8, Set<RID>(), 0xFFFFFFFF, true, false, true)),
			(std::set<RID>{ a, b }));
	EXPECT_EQ(state()->intersect_point(Vector2(), results, 8), 3);

	ps->body_attach_canvas_instance_id(b, 77);
	EXPECT_EQ(rids(results, state()->intersect_point_on_canvas(Vector2(), 77, results, 8)), (std::set<RID>{ b }));
	// Canvas 0 selects the bodies that are attached to no canvas, so it leaves out the one
	// attached to 77.
	EXPECT_EQ(rids(results, state()->intersect_point_on_canvas(Vector2(), 0, results, 8)), (std::set<RID>{ a, c }));

	// A point inside the box of the circle of a but outside the circle itself.
	EXPECT_EQ(rids(results, state()->intersect_point(Vector2(1.8f, 1.8f), results, 8)), std::set<RID>{});
}

TEST_F(Physics2DQueryWorld, PointQueryResultsCarryTheObjectAndTheEntry) {
	Object *owner = new_object<Object>();
	RID b = ps->body_create();
	ps->body_add_shape(b, circle(1), Transform2D(0, Vector2(5, 0)));
	ps->body_add_shape(b, circle(1), Transform2D(0, Vector2(-5, 0)));
	ps->body_set_shape_metadata(b, 1, "left");
	ps->body_attach_object_instance_id(b, owner->get_instance_id());
	// The body's offset adds to that of its entries, which end up at (5, 3) and (-5, 3). The first
	// query point is 0.5 from the second entry's centre.
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, 3)));
	ps->body_set_space(b, space);
	sw->flush_shape_updates();

	ShapeResult results[2];
	// A marker address that is compared and never followed; it shows whether the query wrote the
	// field.
	results[0].collider = reinterpret_cast<Object *>(0x1);
	ASSERT_EQ(state()->intersect_point(Vector2(-5, 3.5f), results, 2), 1);
	EXPECT_EQ(results[0].rid, b);
	EXPECT_EQ(results[0].collider_id, owner->get_instance_id());
	EXPECT_EQ(results[0].collider, owner);
	EXPECT_EQ(results[0].shape, 1);
	EXPECT_EQ(String(results[0].metadata), String("left"));

	// Without an owner id the collider is left as the caller set it.
	ps->body_attach_object_instance_id(b, 0);
	results[0].collider = reinterpret_cast<Object *>(0x1);
	ASSERT_EQ(state()->intersect_point(Vector2(5, 3), results, 2), 1);
	EXPECT_EQ(results[0].collider, reinterpret_cast<Object *>(0x1));
	free_object(owner);
}

// ---- Rays ----

TEST_F(Physics2DQueryWorld, RayFindsTheNearestHitWithItsNormal) {
	// The box covers x from 4 to 6 and the circle from 9 to 11, so a ray from the left enters at 4
	// against a normal of (-1, 0).
	RID near_box = body(Vector2(5, 0), rect(Vector2(1, 1)));
	body(Vector2(10, 0), circle(1));
	Physics2DDirectSpaceState::RayResult r;
	ASSERT_TRUE(state()->intersect_ray(Vector2(0, 0), Vector2(20, 0), r));
	EXPECT_EQ(r.rid, near_box);
	EXPECT_NEAR(r.position.x, 4, 1e-4);
	EXPECT_NEAR(r.normal.x, -1, 1e-5);
	EXPECT_NEAR(r.normal.y, 0, 1e-5);

	// From the other side the circle comes first, with its normal out of the circle.
	ASSERT_TRUE(state()->intersect_ray(Vector2(20, 0.5f), Vector2(0, 0.5f), r));
	EXPECT_NE(r.rid, near_box);
	// At height 0.5 a unit circle reaches sqrt(1 - 0.25) = 0.866 past its centre, which puts the
	// entry point at x = 10.866.
	EXPECT_NEAR(r.position.x, 10 + std::sqrt(1 - 0.25f), 1e-4);
	EXPECT_NEAR(r.normal.length(), 1, 1e-5);
	EXPECT_GT(r.normal.x, 0);

	// A rotated box: the world normal follows the rotation.
	RID turned = body(Vector2(0, 10), rect(Vector2(1, 1)), Physics2DServer::BODY_MODE_STATIC, float(Math_PI / 4));
	// The ray runs along (1, 1) and meets a side of the box, turned by 45 degrees, head on. The
	// normal is the reverse of that direction, both parts -0.707.
	ASSERT_TRUE(state()->intersect_ray(Vector2(-5, 5), Vector2(0, 10), r));
	EXPECT_EQ(r.rid, turned);
	EXPECT_NEAR(r.normal.x, -std::sqrt(0.5f), 1e-4);
	EXPECT_NEAR(r.normal.y, -std::sqrt(0.5f), 1e-4);

	EXPECT_FALSE(state()->intersect_ray(Vector2(0, -5), Vector2(20, -5), r));
}

TEST_F(Physics2DQueryWorld, ZeroLengthRayAndTheLockedSpace) {
	body(Vector2(), rect(Vector2(2, 2)));
	body(Vector2(), rect(Vector2(3, 3)));
	Physics2DDirectSpaceState::RayResult r;
	// Every hit projects to 0 on a zero direction: the first in cull order stays.
	ASSERT_TRUE(state()->intersect_ray(Vector2(0.5f, 0), Vector2(0.5f, 0), r));
	// Repeating the cull with the same segment gives the candidates in the order the query saw
	// them.
	CollisionObject2DSW *culled[4];
	ASSERT_EQ(space_of(space)->get_broadphase()->cull_segment(Vector2(0.5f, 0), Vector2(0.5f, 0), culled, 4), 2);
	EXPECT_EQ(r.rid, culled[0]->get_self());

	// The state is fetched before the space is locked, so the refusal below comes from the ray
	// query and not from getting the state.
	Physics2DDirectSpaceState *s = state();
	space_of(space)->lock();
	ReportCapture capture;
	// Cleared so that a refused query that still wrote a result would show.
	r.rid = RID();
	EXPECT_FALSE(s->intersect_ray(Vector2(-10, 0), Vector2(10, 0), r));
	EXPECT_EQ(capture.last().condition, "Condition \"space->locked\" is true. Returned: false");
	EXPECT_EQ(r.rid, RID());
	// Only the ray checks the lock.
	ShapeResult results[4];
	EXPECT_EQ(s->intersect_point(Vector2(), results, 4), 2);
	space_of(space)->unlock();
}

// The nearest hit worked out the straightforward way from the same candidates: every
// candidate transformed with the transform product, tested, and the normal made for
// each nearer hit. The query must agree with it bit for bit (position, normal, object
// and entry) however it arranges its work.
struct StraightRayHit {
	bool hit = false;
	Vector2 position, normal;
	RID rid;
	int shape = -1;
};

// Returns the hit with the smallest projection on the ray's direction. Ties go to the first
// candidate in cull order, because a later one has to be strictly smaller; the query under test
// must break ties the same way.
static StraightRayHit straight_nearest_hit(Space2DSW *p_space, const Vector2 &p_from, const Vector2 &p_to,
		const std::set<RID> &p_exclude, uint32_t p_mask, bool p_bodies, bool p_areas) {
	// Static arrays are overwritten by the next call, so the result holds copies and no pointers
	// into them.
	static CollisionObject2DSW *culled[Space2DSW::INTERSECTION_QUERY_MAX];
	static int subindices[Space2DSW::INTERSECTION_QUERY_MAX];
	const int amount = p_space->get_broadphase()->cull_segment(p_from, p_to, culled, Space2DSW::INTERSECTION_QUERY_MAX,
			subindices);
	const Vector2 dir = (p_to - p_from).normalized();
	StraightRayHit best;
	real_t min_d = 1e10;
	for (int i = 0; i < amount; i++) {
		const CollisionObject2DSW *o = culled[i];
		// The layer, the kind of object and the exclusions are checked before any geometry, so a
		// refused object cannot hide one behind it.
		if (!(o->get_collision_layer() & p_mask) ||
				!(o->get_type() == CollisionObject2DSW::TYPE_AREA ? p_areas : p_bodies) || p_exclude.count(o->get_self())) {
			continue;
		}
		const int idx = subindices[i];
		// Takes a world point into the object's space first and into the entry's space second. The
		// order of the product matters for the result and for its last bits.
		const Transform2D inv = o->get_shape_inv_transform(idx) * o->get_inv_transform();
		Vector2 point, normal;
		if (!o->get_shape(idx)->intersect_segment(inv.xform(p_from), inv.xform(p_to), point, normal)) {
			continue;
		}
		point = (o->get_transform() * o->get_shape_transform(idx)).xform(point);
		// The projection is measured from the world's origin, not from the ray's start. That
		// shifts all candidates by the same amount: from x = 5 to the right, hits at 7 and 9
		// compare as 7 and 9 instead of 2 and 4.
		const real_t d = dir.dot(point);
		if (d < min_d) {
			min_d = d;
			best.hit = true;
			best.position = point;
			// The normal is carried by the transpose of the inverse, which keeps it perpendicular
			// to the surface when the entry is scaled unevenly. Scaling also changes its length,
			// hence the normalizing.
			best.normal = inv.basis_xform_inv(normal).normalized();
			best.rid = o->get_self();
			best.shape = idx;
		}
	}
	return best;
}

// Stricter than ==, which treats 0 and -0 as equal; here they differ.
static bool same_float_bits(float p_a, float p_b) {
	return memcmp(&p_a, &p_b, sizeof(float)) == 0;
}

static std::string ray_text(const Vector2 &p_from, const Vector2 &p_to) {
	return std::to_string(p_from.x) + "," + std::to_string(p_from.y) + " to " + std::to_string(p_to.x) + "," +
			std::to_string(p_to.y);
}

TEST_F(Physics2DQueryWorld, RayAgreesBitForBitWithTheStraightNearestHit) {
	// A fixed seed, so the same objects and rays come up on each run of a build.
	std::mt19937 rng(602);
	std::uniform_real_distribution<float> coord(-20, 20);
	std::uniform_real_distribution<float> unit(0, 1);
	std::vector<RID> shapes = { rect(Vector2(1, 0.5f)), rect(Vector2(0.25f, 2)), circle(0.75f),
		polygon({ Vector2(-1, -1), Vector2(1, -0.5f), Vector2(0, 1.5f) }) };
	std::vector<RID> objects;
	for (int i = 0; i < 160; i++) {
		// Boxes on a grid give exact ties between neighbours; the rest lie anywhere.
		const Vector2 at = i < 60 ? Vector2(float(i % 10) * 2 - 10, float(i / 10) * 1 - 3) : Vector2(coord(rng), coord(rng));
		// Grid objects are not turned, so that the sides of neighbouring boxes fall on the same
		// coordinates: the boxes are 2 wide and 1 high, just like the grid's spacing.
		const real_t rotation = i < 60 ? 0 : unit(rng) * 6;
		RID o;
		// Areas are mixed in so that the filters by kind have something to tell apart.
		if (i % 7 == 3) {
			o = area(at, shapes[i % shapes.size()]);
		} else {
			o = body(at, shapes[i < 60 ? 0 : i % shapes.size()], Physics2DServer::BODY_MODE_STATIC, rotation);
			if (i % 5 == 0) {
				// A second entry, offset, turned and scaled.
				ps->body_add_shape(o, shapes[(i / 5) % shapes.size()],
						Transform2D(unit(rng) * 3, Vector2(unit(rng), unit(rng))).scaled(Vector2(1.5f, 0.75f)));
				// The bodies with a second entry are the ones given layer bit 2, so the filter
				// with mask 2 looks at exactly those.
				ps->body_set_collision_layer(o, 1 | 2);
			}
			sw->flush_shape_updates();
		}
		objects.push_back(o);
	}
	Space2DSW *sp = space_of(space);
	// Bodies alone, both kinds, the second layer bit, areas alone, and both kinds with exclusions.
	const struct {
		uint32_t mask;
		bool bodies, areas, exclude;
	} filters[] = { { 1, true, false, false }, { 1, true, true, false }, { 2, true, true, false }, { 1, false, true, false },
		{ 1, true, true, true } };
	int hits = 0;
	for (int i = 0; i < 600; i++) {
		Vector2 from(coord(rng), coord(rng));
		Vector2 to(coord(rng), coord(rng));
		if (i % 10 == 1) {
			to = from; // zero length
		} else if (i % 10 == 2) {
			to.y = from.y; // axis aligned
		} else if (i % 10 == 3) {
			// Rows centred on -3 to 2 with half height 0.5 have their sides at -3.5, -2.5 and so
			// on up to 2.5, which are the values this gives: i = 13 makes -3.5 + 6 = 2.5.
			from = Vector2(-12, -3.5f + float(i % 7)); // along the grid's rows and sides
			to = Vector2(12, from.y);
		}
		for (const auto &f : filters) {
			Set<RID> exclude;
			std::set<RID> exclude_std;
			if (f.exclude) {
				// Leaves out every third object, starting at a different one as i changes. Both
				// sets get the same objects, one for the query and one for the comparison.
				for (size_t k = i % 3; k < objects.size(); k += 3) {
					exclude.insert(objects[k]);
					exclude_std.insert(objects[k]);
				}
			}
			Physics2DDirectSpaceState::RayResult r;
			const bool hit = state()->intersect_ray(from, to, r, exclude, f.mask, f.bodies, f.areas);
			const StraightRayHit want = straight_nearest_hit(sp, from, to, exclude_std, f.mask, f.bodies, f.areas);
			// When the two disagree about a hit there is nothing further to compare, so the test
			// stops here.
			ASSERT_EQ(hit, want.hit) << ray_text(from, to);
			if (!hit) {
				continue;
			}
			hits++;
			EXPECT_EQ(r.rid, want.rid) << ray_text(from, to);
			EXPECT_EQ(r.shape, want.shape) << ray_text(from, to);
			EXPECT_TRUE(same_float_bits(r.position.x, want.position.x) && same_float_bits(r.position.y, want.position.y) &&
					same_float_bits(r.normal.x, want.normal.x) && same_float_bits(r.normal.y, want.normal.y))
					<< ray_text(from, to) << ": " << ray_text(r.position, r.normal) << " against "
					<< ray_text(want.position, want.normal);
		}
	}
	// Of the 3000 combinations of ray and filter enough have to hit, or the comparison above would
	// prove little.
	EXPECT_GT(hits, 600);
}

// ---- Shape queries ----

TEST_F(Physics2DQueryWorld, IntersectShapeFindsWhatTheMotionReaches) {
	// The wall's near side is at x = 9, and a probe of radius 1 at the origin ends at x = 1.
	RID wall = body(Vector2(10, 0), rect(Vector2(1, 5)));
	RID probe = circle(1);
	ShapeResult results[4];
	EXPECT_EQ(state()->intersect_shape(probe, Transform2D(), Vector2(), 0, results, 4), 0);
	// The sweep reaches the wall although the box at the start does not.
	ASSERT_EQ(state()->intersect_shape(probe, Transform2D(), Vector2(12, 0), 0, results, 4), 1);
	EXPECT_EQ(results[0].rid, wall);
	// The margin grows the shape.
	EXPECT_EQ(state()->intersect_shape(probe, Transform2D(0, Vector2(7.9f, 0)), Vector2(), 0.2f, results, 4), 1);
	// From 7.9 the probe reaches 8.9, which is 0.1 short of the wall; the margin of 0.2 above
	// bridges that gap.
	EXPECT_EQ(state()->intersect_shape(probe, Transform2D(0, Vector2(7.9f, 0)), Vector2(), 0, results, 4), 0);
	// Without room the answer is 0 even though the sweep reaches the wall.
	EXPECT_EQ(state()->intersect_shape(probe, Transform2D(), Vector2(12, 0), 0, results, 0), 0);

	ReportCapture capture;
	EXPECT_EQ(state()->intersect_shape(RID(), Transform2D(), Vector2(), 0, results, 4), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!shape\" is true. Returned: 0");
}

TEST_F(Physics2DQueryWorld, CastMotionHalvesToTheFirstContact) {
	RID probe = circle(1);
	real_t safe = -1, unsafe = -1;
	// True means that the cast was carried out, not that it met something. A free path shows as 1
	// for both fractions.
	ASSERT_TRUE(state()->cast_motion(probe, Transform2D(), Vector2(10, 0), 0, safe, unsafe));
	EXPECT_EQ(safe, 1.0f);
	EXPECT_EQ(unsafe, 1.0f);

	body(Vector2(5, 0), rect(Vector2(1, 1)));
	ASSERT_TRUE(state()->cast_motion(probe, Transform2D(), Vector2(10, 0), 0, safe, unsafe));
	// Contact after 3 of 10: fractions 1/256 apart around 0.3.
	EXPECT_LE(safe, 0.3f);
	EXPECT_GE(safe, 0.3f - 1.0f / 256);
	// Eight halvings of the whole motion leave a span of 1/256. With contact at 0.3 * 256 = 76.8
	// steps, 76/256 is the last free fraction and 77/256 the first blocked one.
	EXPECT_FLOAT_EQ(unsafe - safe, 1.0f / 256);
	// A start inside the box ignores it.
	ASSERT_TRUE(state()->cast_motion(probe, Transform2D(0, Vector2(5, 0)), Vector2(10, 0), 0, safe, unsafe));
	EXPECT_EQ(safe, 1.0f);

	ReportCapture capture;
	// Reset to a value no cast gives, to show that the failed call leaves both fractions alone.
	safe = unsafe = -1;
	EXPECT_FALSE(state()->cast_motion(RID(), Transform2D(), Vector2(10, 0), 0, safe, unsafe));
	EXPECT_EQ(capture.last().condition, "Condition \"!shape\" is true. Returned: false");
	EXPECT_EQ(safe, -1.0f);
}

TEST_F(Physics2DQueryWorld, CollideShapeKeepsTheDeepestPairs) {
	// The radii add up to 2, so this circle is 2 - 1.5 = 0.5 deep in the probe and the next one 2
	// - 1.9 = 0.1.
	body(Vector2(-1.5f, 0), circle(1));
	body(Vector2(1.9f, 0), circle(1));
	RID probe = circle(1);
	// A contact takes two points, one on each shape, and the limit passed to the query counts
	// contacts. Four points are room for two.
	Vector2 points[4];
	int count = -3;
	// With no room the query returns before it touches the count, which keeps its -3. A query that
	// runs and finds nothing sets it to 0, as the last check shows.
	EXPECT_FALSE(state()->collide_shape(probe, Transform2D(), Vector2(), 0, points, 0, count));
	EXPECT_EQ(count, -3);
	ASSERT_TRUE(state()->collide_shape(probe, Transform2D(), Vector2(), 0, points, 1, count));
	ASSERT_EQ(count, 1);
	// The deeper of the two contacts: with the circle at −1.5 (depth 0.5).
	EXPECT_NEAR(points[0].distance_to(points[1]), 0.5f, 1e-4);
	ASSERT_TRUE(state()->collide_shape(probe, Transform2D(), Vector2(), 0, points, 2, count));
	EXPECT_EQ(count, 2);
	EXPECT_FALSE(state()->collide_shape(probe, Transform2D(0, Vector2(0, 10)), Vector2(), 0, points, 2, count));
	EXPECT_EQ(count, 0);
}

TEST_F(Physics2DQueryWorld, RestInfoReportsTheDeepestContactAndItsVelocity) {
	RID floor = body(Vector2(0, 10), rect(Vector2(10, 1)), Physics2DServer::BODY_MODE_KINEMATIC);
	ps->body_set_state(floor, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(2, 0));
	// The spin makes the velocity at the contact differ from the body's own: at y = 9, one above
	// the origin, the x part is 2 - 0.5 * (9 - 10) = 2.5.
	ps->body_set_state(floor, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, 0.5f);
	RID probe = circle(1);
	Physics2DDirectSpaceState::ShapeRestInfo info;
	// 0.003 deep: below the least contact depth.
	EXPECT_FALSE(state()->rest_info(probe, Transform2D(0, Vector2(0, 8.003f)), Vector2(), 0, &info));
	// The probe's lowest point is at 9.2 and the floor's top at 9, so the contact is 0.2 deep.
	ASSERT_TRUE(state()->rest_info(probe, Transform2D(0, Vector2(3, 8.2f)), Vector2(), 0, &info));
	EXPECT_EQ(info.rid, floor);
	EXPECT_NEAR(info.normal.x, 0, 1e-4);
	EXPECT_NEAR(info.normal.y, -1, 1e-4);
	EXPECT_NEAR(info.point.y, 9, 1e-3);
	// v + (−w·(p.y − o.y), w·(p.x − o.x)) about the floor's origin (0, 10).
	EXPECT_NEAR(info.linear_velocity.x, 2 - 0.5f * (info.point.y - 10), 1e-4);
	EXPECT_NEAR(info.linear_velocity.y, 0.5f * info.point.x, 1e-4);

	// The zone ends at y = -15 and the probe reaches up to -15.5, again a clear overlap. An area
	// reports no velocity, and the value left in info by the floor has to be overwritten.
	RID zone = area(Vector2(0, -20), rect(Vector2(5, 5)));
	ASSERT_TRUE(state()->rest_info(probe, Transform2D(0, Vector2(0, -14.5f)), Vector2(), 0, &info, Set<RID>(), 0xFFFFFFFF,
			false, true));
	EXPECT_EQ(info.rid, zone);
	EXPECT_EQ(info.linear_velocity, Vector2());

	ReportCapture capture;
	EXPECT_FALSE(state()->rest_info(RID(), Transform2D(), Vector2(), 0, &info));
	EXPECT_EQ(capture.last().condition, "Condition \"!shape\" is true. Returned: 0");
}

namespace {

// A tree broad phase that notes, at each cull, whether the culling thread holds the
// servers' lock: a server on a thread of its own changes the tree under that lock alone.
class LockNotingBroadPhase : public BroadPhase2DBVH {
public:
	// Static because the server creates the broad phase through a function pointer and the test
	// never holds the object. Culls are counted as well, since no unlocked cull would mean nothing
	// if there had been no cull.
	static int culls;
	static int unlocked_culls;

	static BroadPhase2DSW *create() { return new_object<LockNotingBroadPhase>(); }

	// Notes the state of the lock and passes the call on unchanged, so the queries get the same
	// answers as from the plain tree.
	int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results,
			int *p_result_indices) override {
		note();
		return BroadPhase2DBVH::cull_segment(p_from, p_to, p_results, p_max_results, p_result_indices);
	}
	int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
			int *p_result_indices) override {
		note();
		return BroadPhase2DBVH::cull_aabb(p_aabb, p_results, p_max_results, p_result_indices);
	}

private:
	static void note() {
		culls++;
		if (!ServerLock::is_held()) {
			unlocked_culls++;
		}
	}
};

int LockNotingBroadPhase::culls = 0;
int LockNotingBroadPhase::unlocked_culls = 0;

} // namespace

TEST_F(Physics2DQueryWorld, EveryQueryReadsTheSpaceUnderTheServersLock) {
	// The creation function is shared by all spaces, so it is replaced just long enough to make
	// one space and then put back. Later spaces get the usual broad phase again.
	const BroadPhase2DSW::CreateFunction kept = BroadPhase2DSW::create_func;
	BroadPhase2DSW::create_func = &LockNotingBroadPhase::create;
	// Put into the member, so that body() and state() work on the space with the noting broad
	// phase.
	space = active_space();
	BroadPhase2DSW::create_func = kept;

	body(Vector2(), rect(Vector2(2, 2)));
	const RID probe = circle(1);
	Physics2DDirectSpaceState *s = state();
	ShapeResult shapes[4];
	Physics2DDirectSpaceState::RayResult ray;
	Physics2DDirectSpaceState::ShapeRestInfo rest;
	Vector2 points[8];
	int point_count = 0;
	real_t safe = 0, unsafe = 0;
	// Each entry is true when its query really finds the box, so it has run its full course. The
	// box ends at x = 2 and a probe at 2.5 is 0.5 deep in it; the cast covers 3 of its 4 units
	// before contact, so safe stays below 1. The functions refer to the locals above and must run
	// in this scope.
	const struct {
		const char *name;
		std::function<bool()> query;
	} queries[] = {
		{ "intersect_point", [&]() { return s->intersect_point(Vector2(), shapes, 4) == 1; } },
		{ "intersect_point_on_canvas", [&]() { return s->intersect_point_on_canvas(Vector2(), 0, shapes, 4) == 1; } },
		{ "intersect_ray", [&]() { return s->intersect_ray(Vector2(-5, 0), Vector2(5, 0), ray); } },
		{ "intersect_shape", [&]() { return s->intersect_shape(probe, Transform2D(0, Vector2(2.5f, 0)), Vector2(), 0, shapes, 4) == 1; } },
		{ "cast_motion", [&]() { return s->cast_motion(probe, Transform2D(0, Vector2(-6, 0)), Vector2(4, 0), 0, safe, unsafe) && safe < 1; } },
		{ "collide_shape", [&]() { return s->collide_shape(probe, Transform2D(0, Vector2(2.5f, 0)), Vector2(), 0, points, 4, point_count); } },
		{ "rest_info", [&]() { return s->rest_info(probe, Transform2D(0, Vector2(2.5f, 0)), Vector2(), 0, &rest); } },
	};
	for (const auto &q : queries) {
		SCOPED_TRACE(q.name);
		// Counted per query, so that a failure is put down to the one named in the trace.
		LockNotingBroadPhase::culls = 0;
		LockNotingBroadPhase::unlocked_culls = 0;
		EXPECT_TRUE(q.query());
		EXPECT_GT(LockNotingBroadPhase::culls, 0);
		EXPECT_EQ(LockNotingBroadPhase::unlocked_culls, 0);
	}
}

TEST(Physics2DRestCallback, KeepsTheDeepestPairThatPassesTheFilter) {
	// An address that is stored and compared but never followed.
	CollisionObject2DSW *const tag = reinterpret_cast<CollisionObject2DSW *>(0x10);
	RestCallbackData2D rd;
	rd.object = tag;
	rd.shape = 3;
	rd.local_shape = 1;
	rd.min_allowed_depth = 0.1f;
	rest_callback_2d(Vector2(0, 0), Vector2(0, -0.05f), &rd); // Too shallow.
	EXPECT_EQ(rd.best_len, 0.0f);
	// The depth is the distance between the two points, and the normal points from the first to
	// the second.
	rest_callback_2d(Vector2(0, 0), Vector2(0, -0.5f), &rd);
	EXPECT_FLOAT_EQ(rd.best_len, 0.5f);
	EXPECT_EQ(rd.best_object, tag);
	EXPECT_EQ(rd.best_shape, 3);
	EXPECT_EQ(rd.best_local_shape, 1);
	EXPECT_EQ(rd.best_normal, Vector2(0, -1));
	rest_callback_2d(Vector2(0, 0), Vector2(0, -0.3f), &rd); // Shallower than the best.
	EXPECT_FLOAT_EQ(rd.best_len, 0.5f);

	// The one-way filter: the pair must point against the direction, within the depth.
	rd.valid_dir = Vector2(0, 1);
	// The pairs that follow up to the last one are each deeper than the best so far, 0.5. If they
	// leave it unchanged, the filter refused them and not the comparison of depths.
	rd.valid_depth = 1;
	rest_callback_2d(Vector2(0, 0), Vector2(0, 0.8f), &rd); // Along the direction.
	EXPECT_FLOAT_EQ(rd.best_len, 0.5f);
	rest_callback_2d(Vector2(0, 0), Vector2(0, -2), &rd); // Deeper than allowed.
	EXPECT_FLOAT_EQ(rd.best_len, 0.5f);
	rest_callback_2d(Vector2(0, 0), Vector2(0.8f, 0), &rd); // Sideways: dot 0 is not below −0.00001.
	EXPECT_FLOAT_EQ(rd.best_len, 0.5f);
	// Against the direction, within the depth of 1 and deeper than 0.5: this one passes both tests
	// and becomes the best.
	rest_callback_2d(Vector2(0, 0), Vector2(0, -0.9f), &rd);
	EXPECT_FLOAT_EQ(rd.best_len, 0.9f);
}

// ---- The candidate cull ----

TEST_F(Physics2DQueryCull, DropsEveryRefusedCandidateWithoutSkippingOne) {
	// The mover overlaps the searched box as well and must be missing from its own candidates.
	RID mover = body(Vector2(), circle(1), Physics2DServer::BODY_MODE_KINEMATIC);
	// Refused ones first in creation order, so that several in a row are swapped in.
	area(Vector2(), circle(1));
	RID masked = body(Vector2(0.5f, 0), circle(1));
	ps->body_set_collision_layer(masked, 2);
	ps->body_set_collision_mask(masked, 2);
	// An exception counts whichever of the two bodies holds it; this one and the next test one
	// direction each.
	RID theirs = body(Vector2(0, 0.5f), circle(1));
	ps->body_add_collision_exception(theirs, mover);
	RID ours = body(Vector2(-0.5f, 0), circle(1));
	ps->body_add_collision_exception(mover, ours);
	RID off = body(Vector2(0, -0.5f), circle(1));
	ps->body_set_shape_disabled(off, 0, true);
	RID kept_a = body(Vector2(0.3f, 0.3f), circle(1));
	RID kept_b = body(Vector2(-0.3f, -0.3f), circle(1));
	// Layer only one way is enough to keep.
	ps->body_set_collision_layer(kept_b, 8);
	// The mover's mask does not see layer 8, but this body's mask sees the mover's layer.
	ps->body_set_collision_mask(kept_b, 1);
	sw->flush_shape_updates();

	Space2DSW *sp = space_of(space);
	const int amount = sp->_cull_aabb_for_body(body_of(mover), Rect2(-3, -3, 6, 6));
	// The kept candidates are moved to the front of arrays that belong to the space. Entries past
	// the returned amount are leftovers, and the next query overwrites the rest.
	std::set<CollisionObject2DSW *> kept(sp->get_intersection_query_results(), sp->get_intersection_query_results() + amount);
	EXPECT_EQ(kept, (std::set<CollisionObject2DSW *>{ body_of(kept_a), body_of(kept_b) }));
	// The entry numbers have to be moved together with their objects; the kept bodies have a
	// single entry each, number 0.
	for (int i = 0; i < amount; i++) {
		EXPECT_EQ(sp->get_intersection_query_subindex_results()[i], 0);
	}
	EXPECT_EQ(sp->_cull_aabb_for_body(body_of(mover), Rect2(50, 50, 1, 1)), 0);
}

// ---- The motion test ----

TEST_F(Physics2DQueryMotion, FallingOntoAFloorStopsAtItsSurface) {
	Object *owner = new_object<Object>();
	// The floor's top is at y = 9.
	RID floor = body(Vector2(0, 10), rect(Vector2(50, 1)));
	ps->body_attach_object_instance_id(floor, owner->get_instance_id());
	ps->body_set_shape_metadata(floor, 0, 42);
	RID mover = body(Vector2(), circle(1), Physics2DServer::BODY_MODE_KINEMATIC);

	Physics2DServer::MotionResult r;
	ASSERT_TRUE(ps->body_test_motion(mover, Transform2D(), Vector2(0, 20), true, 0.08f, &r));
	// Free for 8 of 20 (the circle's bottom from 1 to 9), to 1/256 of the motion.
	EXPECT_LE(r.motion.y, 8.0f);
	// The cast is exact to one step of 20 / 256 = 0.078, so a motion between 7.92 and 8 is right.
	EXPECT_GE(r.motion.y, 8.0f - 20.0f / 256);
	// What was travelled and what is left have to add up to the motion asked for.
	EXPECT_NEAR((r.motion + r.remainder).y, 20, 1e-4);
	EXPECT_EQ(r.motion.x, 0);
	EXPECT_NEAR(r.collision_normal.y, -1, 1e-4);
	EXPECT_NEAR(r.collision_point.y, 9, 1e-3);
	EXPECT_EQ(r.collider, floor);
	EXPECT_EQ(r.collider_id, owner->get_instance_id());
	EXPECT_EQ(r.collider_shape, 0);
	EXPECT_EQ(r.collision_local_shape, 0);
	EXPECT_EQ(int(r.collider_metadata), 42);

	// Free motion: the whole of it, nothing left.
	ASSERT_FALSE(ps->body_test_motion(mover, Transform2D(), Vector2(5, 0), true, 0.08f, &r));
	EXPECT_EQ(r.motion, Vector2(5, 0));
	EXPECT_EQ(r.remainder, Vector2());
	free_object(owner);
}

TEST_F(Physics2DQueryMotion, WallsAndSlopesGiveTheirNormals) {
	// The wall's near side is at x = 9, which leaves 8 for a circle of radius 1 that starts at the
	// origin.
	body(Vector2(10, 0), rect(Vector2(1, 10)));
	// A slope of 45 degrees under x < 0: a triangle.
	body(Vector2(-30, 10), polygon({ Vector2(-10, 0), Vector2(10, -20), Vector2(10, 0) }));
	RID mover = body(Vector2(), circle(1), Physics2DServer::BODY_MODE_KINEMATIC);

	Physics2DServer::MotionResult r;
	ASSERT_TRUE(ps->body_test_motion(mover, Transform2D(), Vector2(20, 0), true, 0.08f, &r));
	EXPECT_NEAR(r.collision_normal.x, -1, 1e-4);
	EXPECT_LE(r.motion.x, 8);

	// The slope rises from (-40, 10) to (-20, -10) and passes through (-30, 0), right below the
	// body. Its surface faces up and to the left, so both parts of the normal are -0.707.
	ASSERT_TRUE(ps->body_test_motion(mover, Transform2D(0, Vector2(-30, -10)), Vector2(0, 20), true, 0.08f, &r));
	EXPECT_NEAR(r.collision_normal.x, -std::sqrt(0.5f), 1e-3);
	EXPECT_NEAR(r.collision_normal.y, -std::sqrt(0.5f), 1e-3);
}

TEST_F(Physics2DQueryMotion, EntriesThatTakeNoPartGiveAResetResult) {
	RID mover = ps->body_create();
	// The last argument adds the entry as disabled. The other entry is a ray, which the first test
	// below leaves out, so nothing of this body takes part although it lies inside the box.
	ps->body_add_shape(mover, circle(1), Transform2D(), true);
	ps->body_add_shape(mover, ray(2));
	ps->body_set_space(mover, space);
	body(Vector2(), rect(Vector2(10, 10)));

	Physics2DServer::MotionResult r;
	// Leftovers of an earlier test; they have to be gone afterwards even though this one finds
	// nothing.
	r.collision_point = Vector2(3, 3);
	r.collider_metadata = "old";
	r.collider_shape = 9;
	EXPECT_FALSE(ps->body_test_motion(mover, Transform2D(), Vector2(1, 2), true, 0.08f, &r, true));
	EXPECT_EQ(r.motion, Vector2(1, 2));
	EXPECT_EQ(r.collision_point, Vector2());
	EXPECT_EQ(r.collider_shape, 0);
	EXPECT_EQ(r.collider_metadata.get_type(), Variant::NIL);
	// Rays take part when they are not excluded.
	EXPECT_TRUE(ps->body_test_motion(mover, Transform2D(), Vector2(1, 2), true, 0.08f, &r, false));
}

TEST_F(Physics2DQueryMotion, RecoveryPushesOutAndAStuckBodyIsReported) {
	RID floor = body(Vector2(0, 10), rect(Vector2(50, 1)));
	RID mover = body(Vector2(), circle(1), Physics2DServer::BODY_MODE_KINEMATIC);
	// 0.5 into the floor, moving along it: the recovery lifts the body and the rest
	// phase runs at the moved position even though the cast is free.
	const Transform2D from(0, Vector2(0, 8.5f));
	// The circle's lowest point is at 9.5, which is 0.5 below the floor's top.
	Physics2DServer::MotionResult r;
	ASSERT_TRUE(ps->body_test_motion(mover, from, Vector2(1, 0), true, 0.08f, &r));
	EXPECT_EQ(r.collider, floor);
	EXPECT_LT(r.motion.y, 0) << "the recovery push is part of the motion";
	// The push goes straight up, so the motion along the floor is kept.
	EXPECT_NEAR(r.motion.x, 1, 1e-4);
	EXPECT_NEAR(r.collision_normal.y, -1, 1e-3);

	// Deep in a wide box with no motion: the recovery cannot get out, the cast is stuck.
	RID block = body(Vector2(40, 0), rect(Vector2(10, 10)));
	ASSERT_TRUE(ps->body_test_motion(mover, Transform2D(0, Vector2(40, 0)), Vector2(), true, 0.08f, &r));
	EXPECT_EQ(r.collider, block);
	// Nothing was asked for, so nothing can be left over, stuck or not.
	EXPECT_EQ(r.remainder, Vector2());
}

TEST_F(Physics2DQueryMotion, OneWayPlatformsBlockOnlyFromAbove) {
	RID platform = body(Vector2(0, 10), rect(Vector2(10, 1)));
	// The last two arguments switch one-way collision on and give it a margin of 1, the depth up
	// to which a contact from above is accepted.
	ps->body_set_shape_as_one_way_collision(platform, 0, true, 1);
	RID mover = body(Vector2(), circle(1), Physics2DServer::BODY_MODE_KINEMATIC);

	Physics2DServer::MotionResult r;
	// From above, falling by a frame's motion: blocked at the top (9).
	ASSERT_TRUE(ps->body_test_motion(mover, Transform2D(0, Vector2(0, 7.5f)), Vector2(0, 2), true, 0.08f, &r));
	EXPECT_EQ(r.collider, platform);
	// The gap between the circle's lowest point, 8.5, and the top at 9 is 0.5. The tolerance is
	// one step of the cast, 2 / 256, plus rounding.
	EXPECT_NEAR(r.motion.y, 0.5f, 2.0f / 256 + 1e-4);
	EXPECT_NEAR(r.collision_normal.y, -1, 1e-4);
	// From below, jumping: passes through.
	EXPECT_FALSE(ps->body_test_motion(mover, Transform2D(0, Vector2(0, 12.5f)), Vector2(0, -2), true, 0.08f, &r));
	// The circle starts 0.5 below the platform and would meet its underside on the way, yet the
	// motion is given whole.
	EXPECT_EQ(r.motion, Vector2(0, -2));
	// Half inside from below, moving up: every contact is refused by direction, so the
	// platform is excluded and the body is not stuck in it.
	EXPECT_FALSE(ps->body_test_motion(mover, Transform2D(0, Vector2(0, 11.5f)), Vector2(0, -2), true, 0.08f, &r));
	EXPECT_NEAR(r.motion.y, -2, 1e-4);
}

TEST_F(Physics2DQueryMotion, AMovingPlatformWidensItsAcceptedDepth) {
	// A body 0.6 into a one-way platform of margin 0 that moves up: only the platform's
	// travel in one step, against its direction, keeps the contact acceptable.
	RID platform = body(Vector2(0, 10), rect(Vector2(10, 1)), Physics2DServer::BODY_MODE_KINEMATIC);
	ps->body_set_shape_as_one_way_collision(platform, 0, true, 0);
	RID mover = body(Vector2(), circle(1), Physics2DServer::BODY_MODE_KINEMATIC);
	// Set by hand because no step has run. The platform's travel is its velocity times this: 60 /
	// 60 = 1, which is more than the body's depth of 0.6.
	DirectBodyStates<Physics2DDirectBodyStateSW>::set_latest_step(1.0f / 60);
	const Transform2D from(0, Vector2(0, 8.6f));

	Physics2DServer::MotionResult r;
	EXPECT_FALSE(ps->body_test_motion(mover, from, Vector2(), true, 0.08f, &r)) << "standing platform";
	// Moving along its direction the platform gains no depth, so the contact is refused just as
	// when it stands still.
	ps->body_set_state(platform, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(0, 60));
	EXPECT_FALSE(ps->body_test_motion(mover, from, Vector2(), true, 0.08f, &r)) << "moving along its direction";
	ps->body_set_state(platform, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(0, -60));
	EXPECT_TRUE(ps->body_test_motion(mover, from, Vector2(), true, 0.08f, &r)) << "moving against it";
	EXPECT_EQ(r.collider, platform);
}

TEST_F(Physics2DQueryMotion, InfiniteInertiaIgnoresOnlyRigidAndCharacterBodies) {
	const struct {
		Physics2DServer::BodyMode mode;
		bool blocks_with_infinite_inertia;
	} rows[] = {
		{ Physics2DServer::BODY_MODE_STATIC, true },
		{ Physics2DServer::BODY_MODE_KINEMATIC, true },
		{ Physics2DServer::BODY_MODE_RIGID, false },
		{ Physics2DServer::BODY_MODE_CHARACTER, false },
	};
	RID mover = body(Vector2(), circle(1), Physics2DServer::BODY_MODE_KINEMATIC);
	for (const auto &row : rows) {
		RID obstacle = body(Vector2(5, 0), rect(Vector2(1, 1)), row.mode);
		Physics2DServer::MotionResult r;
		// With infinite inertia the rigid and character bodies are treated as if they were not
		// there, so the cast passes through them.
		EXPECT_EQ(ps->body_test_motion(mover, Transform2D(), Vector2(10, 0), true, 0.08f, &r), row.blocks_with_infinite_inertia)
				<< int(row.mode);
		// Without infinite inertia the same four obstacles all block.
		EXPECT_TRUE(ps->body_test_motion(mover, Transform2D(), Vector2(10, 0), false, 0.08f, &r)) << int(row.mode);
		EXPECT_EQ(r.collider, obstacle);
		// Removed before the next row, which puts its obstacle in the same place.
		ps->free_rid(obstacle);
	}
}

TEST_F(Physics2DQueryMotion, TheSecondOfTwoEntriesCanBeTheOneThatTouches) {
	RID mover = ps->body_create();
	ps->body_set_mode(mover, Physics2DServer::BODY_MODE_KINEMATIC);
	// The first entry covers x from -4 to -2 and falls past the box, which covers 2 to 4; the
	// second one lands on it. A result tied to the first entry would be wrong both in index and in
	// distance.
	ps->body_add_shape(mover, circle(1), Transform2D(0, Vector2(-3, 0)));
	ps->body_add_shape(mover, circle(1), Transform2D(0, Vector2(3, 0)));
	ps->body_set_space(mover, space);
	body(Vector2(3, 10), rect(Vector2(1, 1)));
	Physics2DServer::MotionResult r;
	ASSERT_TRUE(ps->body_test_motion(mover, Transform2D(), Vector2(0, 20), true, 0.08f, &r));
	EXPECT_EQ(r.collision_local_shape, 1);
	EXPECT_LE(r.motion.y, 8);
	EXPECT_GE(r.motion.y, 8 - 20.0f / 256);
}

// ---- Ray separation ----

TEST_F(Physics2DQueryRaySeparation, TouchingRaysLiftTheBody) {
	body(Vector2(0, 10), rect(Vector2(50, 1)));
	RID mover = ps->body_create();
	ps->body_set_mode(mover, Physics2DServer::BODY_MODE_KINEMATIC);
	// Both rays point down (+y) from y = 0: the first reaches the floor (9), the other not.
	ps->body_add_shape(mover, ray(9.5f), Transform2D(0, Vector2(-2, 0)));
	// Ends at y = 5, well above the floor, and so must give no result.
	ps->body_add_shape(mover, ray(5), Transform2D(0, Vector2(2, 0)));
	ps->body_set_space(mover, space);
	sw->flush_shape_updates();

	Physics2DServer::SeparationResult results[4];
	Vector2 recover;
	ASSERT_EQ(ps->body_test_ray_separation(mover, Transform2D(), true, recover, results, 4, 0.08f), 1);
	EXPECT_EQ(results[0].collision_local_shape, 0);
	EXPECT_GT(results[0].collision_depth, 0);
	EXPECT_LT(recover.y, 0) << "lifted out";
	// The first ray ends at 9.5, 0.5 below the floor's top, so the body has to rise by about that
	// much.
	EXPECT_NEAR(recover.y, -0.5f, 0.1f);

	// Both touching with room for one: the first ray found keeps the slot.
	ps->body_add_shape(mover, ray(9.8f), Transform2D(0, Vector2(4, 0)));
	// Removing the short ray moves the new one down to entry 1. Both remaining rays now touch, at
	// depths of 0.5 and 0.8.
	ps->body_remove_shape(mover, 1);
	sw->flush_shape_updates();
	Physics2DServer::SeparationResult one[1];
	// Had the second ray counted, the body would have been lifted by about 0.8.
	ASSERT_EQ(ps->body_test_ray_separation(mover, Transform2D(), true, recover, one, 1, 0.08f), 1);
	EXPECT_EQ(one[0].collision_local_shape, 0);
	EXPECT_NEAR(recover.y, -0.5f, 0.1f) << "only the slotted ray's contacts move the body";

	// A body without rays: nothing, the recovery untouched.
	RID plain = body(Vector2(0, 8), circle(1), Physics2DServer::BODY_MODE_KINEMATIC);
	// Preset to a value no recovery would give, so that a write would show.
	recover = Vector2(7, 7);
	EXPECT_EQ(ps->body_test_ray_separation(plain, Transform2D(0, Vector2(0, 8)), true, recover, results, 4, 0.08f), 0);
	EXPECT_EQ(recover, Vector2(7, 7));
}

// ---- The server's body operations ----

TEST_F(Physics2DQueryServer, BodyCollideShapeUsesTheEntryAtTheBodyTransform) {
	// The probes are placed in world space: at 11.5 the centres are 1.5 apart and the circles
	// overlap, at 5 they are clear of each other.
	RID b = body(Vector2(10, 0), circle(1));
	Vector2 results[4];
	int count = -1;
	ASSERT_TRUE(ps->body_collide_shape(b, 0, circle(1), Transform2D(0, Vector2(11.5f, 0)), Vector2(), results, 2, count));
	EXPECT_GE(count, 1);
	EXPECT_FALSE(ps->body_collide_shape(b, 0, circle(1), Transform2D(0, Vector2(5, 0)), Vector2(), results, 2, count));
	// The shape's motion reaches the body.
	EXPECT_TRUE(ps->body_collide_shape(b, 0, circle(1), Transform2D(0, Vector2(5, 0)), Vector2(5, 0), results, 2, count));

	// One past the single entry, and a negative index; both must be refused with one report and no
	// access to the entry.
	for (int index : { 1, -1 }) {
		ReportCapture capture;
		EXPECT_FALSE(ps->body_collide_shape(b, index, circle(1), Transform2D(), Vector2(), results, 2, count));
		ASSERT_EQ(capture.count(), 1u);
		// The name of the argument is looked for in condition and message together, so the check
		// does not depend on which of them carries it.
		EXPECT_NE((capture.last().condition + capture.last().message).find("p_body_shape"), std::string::npos)
				<< capture.last().condition << capture.last().message;
	}
	ReportCapture capture;
	EXPECT_FALSE(ps->body_collide_shape(b, 0, RID(), Transform2D(), Vector2(), results, 2, count));
	EXPECT_EQ(capture.last().condition, "Condition \"!shape_B\" is true. Returned: false");
}

TEST_F(Physics2DQueryServer, MotionTestFlushesShapeEditsAndRaySeparationDoesNot) {
	body(Vector2(0, 10), rect(Vector2(50, 1)));
	RID mover = ps->body_create();
	ps->body_set_mode(mover, Physics2DServer::BODY_MODE_KINEMATIC);
	// The ray ends at y = 5 and the circle at 1, both far above the floor at 9 before they are
	// moved.
	ps->body_add_shape(mover, ray(5));
	ps->body_add_shape(mover, circle(1));
	ps->body_set_space(mover, space);
	sw->flush_shape_updates();

	// Both entries move down by 4; only the motion test sees it at once.
	ps->body_set_shape_transform(mover, 0, Transform2D(0, Vector2(0, 4.5f)));
	Physics2DServer::SeparationResult results[2];
	Vector2 recover;
	EXPECT_EQ(ps->body_test_ray_separation(mover, Transform2D(), true, recover, results, 2, 0.08f), 0)
			<< "the cached bounds are still those of the old placement";
	// The circle now reaches down to 9.5, so the motion test has something to find.
	ps->body_set_shape_transform(mover, 1, Transform2D(0, Vector2(0, 8.5f)));
	Physics2DServer::MotionResult r;
	EXPECT_TRUE(ps->body_test_motion(mover, Transform2D(), Vector2(1, 0), true, 0.08f, &r));
	// The flush made by the motion test applied the ray's new placement too. The call that found
	// nothing before now sees the ray end at 4.5 + 5 = 9.5.
	EXPECT_EQ(ps->body_test_ray_separation(mover, Transform2D(), true, recover, results, 2, 0.08f), 1);
}

TEST_F(Physics2DQueryServer, OneDirectBodyStateForEveryCaller) {
	RID a = body(Vector2(1, 2), circle(1), Physics2DServer::BODY_MODE_RIGID);
	RID b = body(Vector2(3, 4), circle(1), Physics2DServer::BODY_MODE_RIGID);
	RID zone = area(Vector2(), circle(1));
	// The server has a single state object and points it at the body asked for last. A caller must
	// not keep it across another request: after the one for b, the pointer obtained for a reads b.
	Physics2DDirectBodyState *for_a = ps->body_get_direct_state(a);
	ASSERT_NE(for_a, nullptr);
	EXPECT_EQ(for_a->get_transform().get_origin(), Vector2(1, 2));
	EXPECT_EQ(for_a->get_space_state(), state());
	Physics2DDirectBodyState *for_b = ps->body_get_direct_state(b);
	EXPECT_EQ(for_a, for_b);
	EXPECT_EQ(for_a->get_transform().get_origin(), Vector2(3, 4));

	ReportCapture capture;
	// An area's RID and an empty one give null without a report, while a body outside a space or
	// in a locked one is reported.
	EXPECT_EQ(ps->body_get_direct_state(zone), nullptr);
	EXPECT_EQ(ps->body_get_direct_state(RID()), nullptr);
	EXPECT_EQ(capture.count(), 0u);
	RID outside = ps->body_create();
	EXPECT_EQ(ps->body_get_direct_state(outside), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!body->get_space()\" is true. Returned: nullptr");
	space_of(space)->lock();
	EXPECT_EQ(ps->body_get_direct_state(a), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"body->get_space()->is_locked()\" is true. Returned: nullptr");
	// Unlocked again so that the space is not left locked for the cleanup after the test.
	space_of(space)->unlock();
}

TEST_F(Physics2DQueryServer, ScriptFormOfTheMotionTestFillsItsResultObject) {
	body(Vector2(0, 10), rect(Vector2(50, 1)));
	RID mover = body(Vector2(), circle(1), Physics2DServer::BODY_MODE_KINEMATIC);
	// A ray would stand on the floor at once: the script form leaves rays out.
	ps->body_add_shape(mover, ray(20));
	// The reference is empty until create_new() gives it an object, whose fields start out at zero
	// and null.
	Ref<Physics2DTestMotionResult> result;
	result.create_new();
	EXPECT_EQ(result->get_motion(), Vector2());
	EXPECT_EQ(result->get_collider(), nullptr);
	EXPECT_FALSE(ps->body_test_motion(mover, Transform2D(), Vector2(3, 0), true, 0.08f, result));
	EXPECT_EQ(result->get_motion(), Vector2(3, 0));
	EXPECT_EQ(result->get_motion_remainder(), Vector2());
	// The same object is filled again, so the result of the free motion before it must be
	// replaced.
	EXPECT_TRUE(ps->body_test_motion(mover, Transform2D(), Vector2(0, 20), true, 0.08f, result));
	EXPECT_NEAR(result->get_collision_normal().y, -1, 1e-4);
	// An empty reference still gets the answer.
	EXPECT_TRUE(ps->body_test_motion(mover, Transform2D(), Vector2(0, 20), true, 0.08f, Ref<Physics2DTestMotionResult>()));
}

} // namespace
