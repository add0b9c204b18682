/*
 * Checks the 2D shape resources against a real physics server and a recording canvas. Setting a
 * field sends the shape's whole data to the server and emits "changed"; the fixture counts both,
 * so tests compare counts before and after an action. Collision queries go through the server,
 * whereas edit rectangles, hit tests and drawing are checked with worked coordinates. Refused
 * input is examined through captured error reports. A last test, outside the fixture, runs the
 * same classes with no physics server at all.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/pool_arrays.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/line_shape_2d.h"
#include "scene/resources/ray_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/segment_shape_2d.h"
#include "tests/scene/resources/shape_2d_test_support.h"
#include "tests/test_utils.h"

namespace {

// Drawing creates this setting if it is absent, so a test that needs it missing must look before
// the first draw.
const char *const OUTLINE_SETTING = "debug/shapes/collision/draw_2d_outlines";

// Keeps the given order and any duplicates; winding and closing points are what many comparisons
// below are about.
Vector<Vector2> pts(std::initializer_list<Vector2> p_list) {
	Vector<Vector2> v;
	for (const Vector2 &p : p_list) {
		v.push_back(p);
	}
	return v;
}

// Classes register on first use and stay registered; doing it before the tests keeps that
// growth out of the first test's leak count.
class Shape2DTestEnvironment : public ::testing::Environment {
public:
	// The abstract base is registered first, as virtual because it cannot be instanced. The test
	// without a server also relies on this, since it creates shapes by class name.
	void SetUp() override {
		ClassDB::register_virtual_class<Shape2D>();
		ClassDB::register_class<LineShape2D>();
		ClassDB::register_class<SegmentShape2D>();
		ClassDB::register_class<RayShape2D>();
		ClassDB::register_class<CircleShape2D>();
		ClassDB::register_class<RectangleShape2D>();
		ClassDB::register_class<CapsuleShape2D>();
		ClassDB::register_class<ConvexPolygonShape2D>();
		ClassDB::register_class<ConcavePolygonShape2D>();
		ShapeChangeLog::register_class_entry();
	}
};

// Initialising this pointer is what registers the environment before the tests run. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const ::testing::Environment *const shape_2d_environment = ::testing::AddGlobalTestEnvironment(new Shape2DTestEnvironment);

class Shape2DResourceTest : public Shape2DFixture {};

TEST_F(Shape2DResourceTest, CreatorsSendTheDefaultsOnce) {
	Ref<CircleShape2D> circle = make<CircleShape2D>();
	Ref<RectangleShape2D> rect = make<RectangleShape2D>();
	Ref<CapsuleShape2D> capsule = make<CapsuleShape2D>();
	Ref<SegmentShape2D> segment = make<SegmentShape2D>();
	Ref<RayShape2D> ray = make<RayShape2D>();
	Ref<LineShape2D> line = make<LineShape2D>();
	Ref<ConvexPolygonShape2D> convex = make<ConvexPolygonShape2D>();
	Ref<ConcavePolygonShape2D> concave = make<ConcavePolygonShape2D>();

	// The convex polygon is the one kind with no send on creation: its point list is still empty,
	// and the server refuses an empty one. The concave polygon does send its empty array.
	const struct {
		Shape2D *shape;
		Physics2DServer::ShapeType type;
		int sends;
	} rows[] = {
		{ circle.ptr(), Physics2DServer::SHAPE_CIRCLE, 1 },
		{ rect.ptr(), Physics2DServer::SHAPE_RECTANGLE, 1 },
		{ capsule.ptr(), Physics2DServer::SHAPE_CAPSULE, 1 },
		{ segment.ptr(), Physics2DServer::SHAPE_SEGMENT, 1 },
		{ ray.ptr(), Physics2DServer::SHAPE_RAY, 1 },
		{ line.ptr(), Physics2DServer::SHAPE_LINE, 1 },
		{ convex.ptr(), Physics2DServer::SHAPE_CONVEX_POLYGON, 0 },
		{ concave.ptr(), Physics2DServer::SHAPE_CONCAVE_POLYGON, 1 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.shape->get_class().utf8().get_data()));
		EXPECT_EQ(physics->shape_get_type(row.shape->get_rid()), row.type);
		EXPECT_EQ(physics->sends_to(row.shape->get_rid()), row.sends);
		// Files name the base type, not the concrete kind, much as a scene refers to a shader
		// material as "Material".
		EXPECT_EQ(row.shape->get_saved_class(), "Shape2D");
		EXPECT_TRUE(row.shape->is_class("Shape2D"));
		EXPECT_EQ(row.shape->get_custom_solver_bias(), 0.0f);
	}

	// The type is checked apart from the value, because an int 10 would convert to the same float.
	const Variant c = physics->last_sent_to(circle->get_rid());
	EXPECT_EQ(c.get_type(), Variant::REAL);
	EXPECT_EQ(float(c), 10.0f);
	EXPECT_EQ(Vector2(physics->last_sent_to(rect->get_rid())), Vector2(10, 10));
	EXPECT_EQ(Vector2(physics->last_sent_to(capsule->get_rid())), Vector2(10, 20));
	// The Rect2 is only a container for two points: position is a and size is b itself, not b - a.
	// Here a is (0, 0) and b is (0, 10), so this case alone would not show the difference.
	EXPECT_EQ(Rect2(physics->last_sent_to(segment->get_rid())), Rect2(0, 0, 0, 10));
	// The ray travels as a Dictionary. Its key order is checked as well as its values.
	const Dictionary d = physics->last_sent_to(ray->get_rid());
	ASSERT_EQ(d.size(), 2);
	EXPECT_EQ(String(d.keys()[0]), "length");
	EXPECT_EQ(String(d.keys()[1]), "slips_on_slope");
	EXPECT_EQ(float(d.get("length")), 20.0f);
	EXPECT_EQ(d.get("slips_on_slope").get_type(), Variant::BOOL);
	EXPECT_FALSE(bool(d.get("slips_on_slope")));
	// The line travels as an Array holding the normal and then d.
	const Array a = physics->last_sent_to(line->get_rid());
	ASSERT_EQ(a.size(), 2);
	EXPECT_EQ(Vector2(a[0]), Vector2(0, -1));
	EXPECT_EQ(float(a[1]), 0.0f);
	const Variant s = physics->last_sent_to(concave->get_rid());
	EXPECT_EQ(s.get_type(), Variant::POOL_VECTOR2_ARRAY);
	EXPECT_EQ(PoolVector2Array(s).size(), 0);

	// The server shape goes with the resource.
	const RID rid = circle->get_rid();
	circle.unref();
	ReportCapture capture;
	// The handle is now stale. The server's complaint about a null shape is the proof that the
	// resource freed its server side.
	physics->shape_set_data(rid, 1.0f);
	EXPECT_TRUE(capture.has_condition("Condition \"!shape\" is true."));
}

TEST_F(Shape2DResourceTest, EverySetterSendsAllFieldsAndAnnouncesOnce) {
	Ref<CircleShape2D> circle = make<CircleShape2D>();
	Ref<RectangleShape2D> rect = make<RectangleShape2D>();
	Ref<CapsuleShape2D> capsule = make<CapsuleShape2D>();
	Ref<SegmentShape2D> segment = make<SegmentShape2D>();
	Ref<RayShape2D> ray = make<RayShape2D>();
	Ref<LineShape2D> line = make<LineShape2D>();
	Ref<ConvexPolygonShape2D> convex = make<ConvexPolygonShape2D>();
	Ref<ConcavePolygonShape2D> concave = make<ConcavePolygonShape2D>();
	// Gives neighbouring fields values other than the defaults, so a setter that sent defaults for
	// the fields it does not touch would be caught.
	segment->set_a(Vector2(1, 2));
	line->set_normal(Vector2(1, 0));
	capsule->set_radius(3);

	// Each setter with the value already held: still one send and one "changed".
	const struct {
		const char *name;
		Shape2D *shape;
		// Run inside changes(), which counts the "changed" signals emitted meanwhile. The lambdas
		// capture by reference, so the shapes above must outlive the table.
		std::function<void()> set;
		// A null Variant means the data is not compared in the loop. For the segment, a = (1, 2)
		// and b = (0, 10) must arrive as Rect2(1, 2, 0, 10), which shows that size carries b
		// unchanged.
		Variant sent;
	} rows[] = {
		{ "circle radius", circle.ptr(), [&] { circle->set_radius(10); }, 10.0f },
		{ "rect extents", rect.ptr(), [&] { rect->set_extents(Vector2(10, 10)); }, Vector2(10, 10) },
		{ "capsule radius", capsule.ptr(), [&] { capsule->set_radius(3); }, Vector2(3, 20) },
		{ "capsule height", capsule.ptr(), [&] { capsule->set_height(20); }, Vector2(3, 20) },
		{ "segment b", segment.ptr(), [&] { segment->set_b(Vector2(0, 10)); }, Rect2(1, 2, 0, 10) },
		{ "segment a", segment.ptr(), [&] { segment->set_a(Vector2(1, 2)); }, Rect2(1, 2, 0, 10) },
		{ "line d", line.ptr(), [&] { line->set_d(0); }, Variant() },
		{ "line normal", line.ptr(), [&] { line->set_normal(Vector2(1, 0)); }, Variant() },
		{ "ray length", ray.ptr(), [&] { ray->set_length(20); }, Variant() },
		{ "ray slips", ray.ptr(), [&] { ray->set_slips_on_slope(false); }, Variant() },
		{ "convex points", convex.ptr(), [&] { convex->set_points(convex->get_points()); }, Variant() },
		{ "concave segments", concave.ptr(), [&] { concave->set_segments(PoolVector2Array()); }, Variant() },
	};
	// The convex row sends an empty list, which the server refuses with a report; it is held here.
	// The refused send still counts as one.
	ReportCapture capture;
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		// Read per row because some shapes appear in several rows and have been sent to before.
		const int before = physics->sends_to(row.shape->get_rid());
		EXPECT_EQ(changes(row.shape, row.set), 1);
		EXPECT_EQ(physics->sends_to(row.shape->get_rid()), before + 1);
		if (row.sent.get_type() != Variant::NIL) {
			EXPECT_EQ(physics->last_sent_to(row.shape->get_rid()), row.sent);
		}
	}
	// The line sends its normal with d, the ray its flag with the length.
	const Array a = physics->last_sent_to(line->get_rid());
	EXPECT_EQ(Vector2(a[0]), Vector2(1, 0));
	// The last ray row set only the flag, so finding the length here shows that the whole state
	// goes out with either setter.
	const Dictionary d = physics->last_sent_to(ray->get_rid());
	EXPECT_EQ(float(d.get("length")), 20.0f);
}

TEST_F(Shape2DResourceTest, OnlyTheCapsuleClampsAndTheBiasIsSilent) {
	Ref<CapsuleShape2D> capsule = make<CapsuleShape2D>();
	// A negative height becomes 0 before it is stored and sent, so the server gets (10, 0). The
	// radius below is kept as -5.
	capsule->set_height(-5);
	EXPECT_EQ(capsule->get_height(), 0.0f);
	EXPECT_EQ(Vector2(physics->last_sent_to(capsule->get_rid())), Vector2(10, 0));
	capsule->set_radius(-5);
	EXPECT_EQ(capsule->get_radius(), -5.0f);

	Ref<CircleShape2D> circle = make<CircleShape2D>();
	circle->set_radius(-5);
	EXPECT_EQ(circle->get_radius(), -5.0f);

	Ref<LineShape2D> line = make<LineShape2D>();
	// A normal of length 5 is stored as given; nothing scales it to length 1. The drawing test for
	// lines depends on this too.
	line->set_normal(Vector2(3, 4));
	EXPECT_EQ(line->get_normal(), Vector2(3, 4));

	// The bias has its own server call, so the count of data sends must not move.
	const int sends = physics->sends_to(circle->get_rid());
	// 5 lies outside the property's hinted range of 0 to 1: the hint guides editing and does not
	// limit the setter.
	EXPECT_EQ(changes(circle.ptr(), [&] { circle->set_custom_solver_bias(5.0f); }), 0);
	EXPECT_EQ(circle->get_custom_solver_bias(), 5.0f);
	EXPECT_EQ(physics->shape_get_custom_solver_bias(circle->get_rid()), 5.0f);
	EXPECT_EQ(physics->sends_to(circle->get_rid()), sends);

	List<PropertyInfo> props;
	circle->get_property_list(&props);
	// Without this flag the loop would pass silently if the property were missing from the list.
	bool seen = false;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		if (p.name == "custom_solver_bias") {
			seen = true;
			EXPECT_EQ(p.type, Variant::REAL);
			EXPECT_EQ(p.hint, PROPERTY_HINT_RANGE);
			EXPECT_EQ(p.hint_string, "0,1,0.001");
		}
		if (p.name == "radius") {
			EXPECT_EQ(p.hint_string, "0.01,16384,0.5");
		}
	}
	EXPECT_TRUE(seen);
}

TEST_F(Shape2DResourceTest, QueriesReportANullShapeAndPairTheContacts) {
	Ref<CircleShape2D> a = make<CircleShape2D>();
	Ref<CircleShape2D> b = make<CircleShape2D>();
	// Both circles have radius 10 and so touch below a distance of 20. At 15 they overlap; at 100
	// they do not, until a motion of -90 brings the distance down to 10.
	const Transform2D at_a;
	const Transform2D near_b(0, Vector2(15, 0));
	const Transform2D far_b(0, Vector2(100, 0));
	{
		// The scope ends the capture before the valid queries, so the count covers the four null
		// calls alone.
		ReportCapture capture;
		EXPECT_FALSE(a->collide(at_a, Ref<Shape2D>(), near_b));
		EXPECT_FALSE(a->collide_with_motion(at_a, Vector2(), Ref<Shape2D>(), near_b, Vector2()));
		EXPECT_TRUE(a->collide_and_get_contacts(at_a, Ref<Shape2D>(), near_b).empty());
		EXPECT_TRUE(a->collide_with_motion_and_get_contacts(at_a, Vector2(), Ref<Shape2D>(), near_b, Vector2()).empty());
		// One report per call, in call order, which is what the indices below rely on.
		ASSERT_EQ(capture.count(), 4u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"p_shape.is_null()\" is true. Returned: false");
		EXPECT_EQ(capture.reports[0].function, "collide");
		EXPECT_EQ(capture.reports[1].function, "collide_with_motion");
		EXPECT_EQ(capture.reports[2].condition, "Condition \"p_shape.is_null()\" is true. Returned: Array()");
		EXPECT_EQ(capture.reports[3].function, "collide_with_motion_and_get_contacts");
		EXPECT_NE(capture.reports[0].file.find("scene/resources/shape_2d"), std::string::npos);
	}

	EXPECT_TRUE(a->collide(at_a, b, near_b));
	EXPECT_FALSE(a->collide(at_a, b, far_b));
	EXPECT_TRUE(a->collide_and_get_contacts(at_a, b, far_b).empty());
	// Moving B onto A makes them meet.
	EXPECT_TRUE(a->collide_with_motion(at_a, Vector2(), b, far_b, Vector2(-90, 0)));

	// The result is a flat array of pairs: even indices hold the point on this shape, odd indices
	// the point on the other one.
	const Array contacts = a->collide_and_get_contacts(at_a, b, near_b);
	ASSERT_FALSE(contacts.empty());
	ASSERT_EQ(contacts.size() % 2, 0);
	// At most 16 pairs, so 32 points.
	ASSERT_LE(contacts.size(), 32);
	for (int i = 0; i < contacts.size(); i += 2) {
		// A's point on A's rim (around the origin), B's on B's (around (15, 0)).
		EXPECT_NEAR(Vector2(contacts[i]).length(), 10.0f, 1e-3f);
		EXPECT_NEAR(Vector2(contacts[i + 1]).distance_to(Vector2(15, 0)), 10.0f, 1e-3f);
	}

	// A shape against itself: one server shape on both sides.
	EXPECT_TRUE(a->collide(at_a, a, near_b));

	// Many contacts: a long box on a concave floor of many segments still gives at most
	// 16 pairs.
	Ref<ConcavePolygonShape2D> floor = make<ConcavePolygonShape2D>();
	PoolVector2Array segs;
	// Lays 40 separate segments of length 5 end to end along y = 0: the first runs from x = -100
	// to -95, the last from 95 to 100.
	for (int i = 0; i < 40; i++) {
		segs.push_back(Vector2(i * 5.0f - 100, 0));
		segs.push_back(Vector2(i * 5.0f - 95, 0));
	}
	floor->set_segments(segs);
	Ref<RectangleShape2D> box = make<RectangleShape2D>();
	box->set_extents(Vector2(90, 10));
	// The box spans y from -19 to 1, so it dips 1 below the floor line, and x from -90 to 90,
	// which covers 36 segments. That offers more contacts than the 16 pairs that may be returned.
	const Array many = box->collide_and_get_contacts(Transform2D(0, Vector2(0, -9)), floor, Transform2D());
	EXPECT_EQ(many.size() % 2, 0);
	EXPECT_GT(many.size(), 0);
	EXPECT_LE(many.size(), 32);
}

TEST_F(Shape2DResourceTest, EditRectangles) {
	Ref<CircleShape2D> circle = make<CircleShape2D>();
	Ref<RectangleShape2D> rect = make<RectangleShape2D>();
	Ref<CapsuleShape2D> capsule = make<CapsuleShape2D>();
	Ref<SegmentShape2D> segment = make<SegmentShape2D>();
	// Neither end is the smaller one on both axes, so the rectangle has to take minimum and
	// maximum per axis: corner (1, -2), size (5 - 1, 3 + 2) = (4, 5).
	segment->set_a(Vector2(5, -2));
	segment->set_b(Vector2(1, 3));
	Ref<RayShape2D> ray = make<RayShape2D>();
	Ref<RayShape2D> back_ray = make<RayShape2D>();
	back_ray->set_length(-10);
	Ref<LineShape2D> line = make<LineShape2D>();
	Ref<ConvexPolygonShape2D> convex = make<ConvexPolygonShape2D>();
	Ref<ConcavePolygonShape2D> concave = make<ConcavePolygonShape2D>();

	// The capsule reaches height / 2 + radius = 10 + 10 = 20 up and down. The ray's box covers its
	// two ends and grows by 2.828427, the half width of its arrow head, on each side: 20 + 2 *
	// 2.828427 = 25.656854 high. With length -10 it starts at -12.828427. The line's box holds its
	// two strokes, 100 to either side and 30 along the normal (0, -1).
	const struct {
		const char *name;
		Shape2D *shape;
		Rect2 rect;
	} rows[] = {
		{ "circle", circle.ptr(), Rect2(-10, -10, 20, 20) },
		{ "rect", rect.ptr(), Rect2(-10, -10, 20, 20) },
		{ "capsule", capsule.ptr(), Rect2(-10, -20, 20, 40) },
		{ "segment", segment.ptr(), Rect2(1, -2, 4, 5) },
		{ "ray", ray.ptr(), Rect2(-2.828427f, -2.828427f, 5.656854f, 25.656854f) },
		{ "ray backwards", back_ray.ptr(), Rect2(-2.828427f, -12.828427f, 5.656854f, 15.656854f) },
		{ "line", line.ptr(), Rect2(-100, -30, 200, 30) },
		{ "convex empty", convex.ptr(), Rect2() },
		{ "concave empty", concave.ptr(), Rect2() },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		const Rect2 r = row.shape->get_edit_rect();
		// Compared by component with a float tolerance, because the arrow head's size is a rounded
		// value.
		EXPECT_FLOAT_EQ(r.position.x, row.rect.position.x);
		EXPECT_FLOAT_EQ(r.position.y, row.rect.position.y);
		EXPECT_FLOAT_EQ(r.size.x, row.rect.size.x);
		EXPECT_FLOAT_EQ(r.size.y, row.rect.size.y);
	}
}

TEST_F(Shape2DResourceTest, EditHitTests) {
	Ref<CircleShape2D> circle = make<CircleShape2D>();
	Ref<RectangleShape2D> rect = make<RectangleShape2D>();
	Ref<RectangleShape2D> flat = make<RectangleShape2D>();
	// Zero extents leave no area, and the negative extents below give a negative size. Neither
	// rectangle can be hit, not even at the origin.
	flat->set_extents(Vector2(0, 0));
	Ref<RectangleShape2D> inverted = make<RectangleShape2D>();
	inverted->set_extents(Vector2(-5, -5));
	Ref<CapsuleShape2D> capsule = make<CapsuleShape2D>();
	Ref<SegmentShape2D> dot = make<SegmentShape2D>();
	// Equal ends make the segment a single point, so its hit test comes down to the distance from
	// (1, 1).
	dot->set_a(Vector2(1, 1));
	dot->set_b(Vector2(1, 1));
	Ref<RayShape2D> ray = make<RayShape2D>();
	Ref<LineShape2D> line = make<LineShape2D>();

	// Distances are compared strictly: (6, 8) is exactly 10 from the centre and misses, and so
	// does (11, 0) with tolerance 1, while 10.5 is below 11 and hits. Rectangles include their
	// left and top edges but not the right and bottom ones.
	const struct {
		const char *name;
		Shape2D *shape;
		Vector2 point;
		// Not every kind uses it. Rectangle and capsule rows miss in spite of tolerances of 5 and
		// 100, and the ray misses a point 3 away with 100. Circle, segment and line do take it
		// into account.
		double tolerance;
		bool hit;
	} rows[] = {
		{ "circle inside", circle.ptr(), Vector2(9.99f, 0), 0, true },
		{ "circle at radius", circle.ptr(), Vector2(6, 8), 0, false },
		{ "circle at radius plus tolerance", circle.ptr(), Vector2(11, 0), 1, false },
		{ "circle within tolerance", circle.ptr(), Vector2(10.5f, 0), 1, true },
		{ "rect left top edge", rect.ptr(), Vector2(-10, -10), 0, true },
		{ "rect right edge", rect.ptr(), Vector2(10, 0), 5, false },
		{ "rect bottom edge", rect.ptr(), Vector2(0, 10), 5, false },
		{ "rect empty, origin", flat.ptr(), Vector2(0, 0), 5, false },
		{ "rect negative extents", inverted.ptr(), Vector2(0, 0), 5, false },
		{ "capsule centre", capsule.ptr(), Vector2(0, 0), 0, true },
		{ "capsule near cap tip", capsule.ptr(), Vector2(0, 19.5f), 0, true },
		{ "capsule beyond cap", capsule.ptr(), Vector2(0, 20.5f), 100, false },
		{ "capsule beyond side", capsule.ptr(), Vector2(10.5f, 0), 100, false },
		{ "degenerate segment near", dot.ptr(), Vector2(2, 1), 2, true },
		{ "degenerate segment at tolerance", dot.ptr(), Vector2(3, 1), 2, false },
		{ "ray along", ray.ptr(), Vector2(0, 10), 0, true },
		{ "ray aside", ray.ptr(), Vector2(3, 10), 100, false },
		{ "line long stroke", line.ptr(), Vector2(50, 0.5f), 1, true },
		{ "line normal stroke", line.ptr(), Vector2(0, -15), 1, true },
		{ "line away", line.ptr(), Vector2(50, 5), 1, false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(row.shape->edit_hit_test(row.point, row.tolerance), row.hit);
	}
}

// The outline takes 24 steps of 15 degrees. At 90 and 270 degrees, where one cap ends and the
// other begins, the step yields a point on both caps, which makes 24 + 2 = 26.
TEST_F(Shape2DResourceTest, CapsuleOutlineHasItsTwentySixPoints) {
	Ref<CapsuleShape2D> capsule = make<CapsuleShape2D>();
	const Vector<Vector2> o = capsule->get_outline();
	ASSERT_EQ(o.size(), 26);
	EXPECT_EQ(o[0], Vector2(0, 20));
	// The straight side at +radius: angle 90° on both caps.
	EXPECT_FLOAT_EQ(o[6].x, 10.0f);
	EXPECT_NEAR(o[6].y, 10.0f, 1e-5f);
	EXPECT_FLOAT_EQ(o[7].x, 10.0f);
	EXPECT_NEAR(o[7].y, -10.0f, 1e-5f);
	// The other cap's far point at 180°, then the side at -radius.
	EXPECT_NEAR(o[13].x, 0.0f, 1e-5f);
	EXPECT_FLOAT_EQ(o[13].y, -20.0f);
	EXPECT_FLOAT_EQ(o[19].x, -10.0f);
	EXPECT_NEAR(o[19].y, -10.0f, 1e-5f);
	EXPECT_FLOAT_EQ(o[20].x, -10.0f);
	EXPECT_NEAR(o[20].y, 10.0f, 1e-5f);
}

TEST_F(Shape2DResourceTest, FilledKindsDrawTheirOutlineWhileTheSwitchIsOn) {
	Ref<CircleShape2D> circle = make<CircleShape2D>();
	const Color red(1, 0, 0, 1);

	// Absent: outlines on, and the setting now exists as true.
	ASSERT_FALSE(settings->has_setting(OUTLINE_SETTING));
	circle->draw(item, red);
	// The canvas records its calls in order: the fill, then the open outline, then one line that
	// closes it.
	EXPECT_EQ(vs->kinds(), "polygon polyline line");
	EXPECT_TRUE(settings->has_setting(OUTLINE_SETTING));
	EXPECT_TRUE(bool(settings->get_setting(OUTLINE_SETTING)));
	ASSERT_EQ(vs->calls.size(), 3u);
	const CanvasCall &fill = vs->calls[0];
	EXPECT_EQ(fill.points.size(), 24);
	EXPECT_EQ(fill.points[0], Vector2(10, 0));
	// One colour entry stands for the whole polygon.
	EXPECT_EQ(fill.colors, 1);
	EXPECT_EQ(fill.color, red);
	EXPECT_FALSE(fill.antialiased);
	EXPECT_EQ(fill.uvs, 0);
	const CanvasCall &outline = vs->calls[1];
	EXPECT_EQ(outline.points.size(), 24);
	EXPECT_EQ(outline.colors, 1);
	EXPECT_EQ(outline.width, 1.0f);
	EXPECT_TRUE(outline.antialiased);
	const CanvasCall &closing = vs->calls[2];
	// The polyline stops at its 24th point, so the gap from index 23 back to index 0 needs this
	// separate line.
	EXPECT_EQ(closing.points[0], fill.points[23]);
	EXPECT_EQ(closing.points[1], fill.points[0]);
	EXPECT_EQ(closing.width, 1.0f);
	EXPECT_TRUE(closing.antialiased);

	// Off: the fill alone, for every filled kind.
	settings->set_setting(OUTLINE_SETTING, false);
	Ref<CapsuleShape2D> capsule = make<CapsuleShape2D>();
	Ref<RectangleShape2D> rect = make<RectangleShape2D>();
	Ref<ConvexPolygonShape2D> convex = make<ConvexPolygonShape2D>();
	convex->set_points(pts({ Vector2(0, 0), Vector2(10, 0), Vector2(0, 10) }));
	// Forgets the first draw. The circle is drawn again on purpose: it had an outline a moment
	// ago, so losing it shows that the setting is read at each draw.
	vs->calls.clear();
	circle->draw(item, red);
	capsule->draw(item, red);
	rect->draw(item, red);
	convex->draw(item, red);
	EXPECT_EQ(vs->kinds(), "polygon polygon rect polygon");
	// The calls follow the draw order, so index 1 is the capsule with its 26 points and index 2
	// the rectangle, which is filled by a rect call and not by a polygon.
	EXPECT_EQ(vs->calls[1].points.size(), 26);
	EXPECT_EQ(vs->calls[2].rect, Rect2(-10, -10, 20, 20));

	// On again (any non-zero value).
	settings->set_setting(OUTLINE_SETTING, 1);
	vs->calls.clear();
	rect->draw(item, red);
	convex->draw(item, red);
	// The rectangle has no closing line because its polyline repeats the first corner as a fifth
	// point. The convex polygon closes like the circle, so index 4 is its line from the last point
	// to the first.
	EXPECT_EQ(vs->kinds(), "rect polyline polygon polyline line");
	EXPECT_EQ(vs->calls[1].points, pts({ Vector2(-10, -10), Vector2(10, -10), Vector2(10, 10), Vector2(-10, 10), Vector2(-10, -10) }));
	// One colour per point here, unlike the single entry used for the circle's outline.
	EXPECT_EQ(vs->calls[1].colors, 5);
	EXPECT_TRUE(vs->calls[1].antialiased);
	EXPECT_EQ(vs->calls[4].points, pts({ Vector2(0, 10), Vector2(0, 0) }));
}

TEST_F(Shape2DResourceTest, StrokedKindsDrawLinesOnly) {
	// Switched on explicitly, so the missing outlines below come from the kinds themselves and not
	// from the setting.
	settings->set_setting(OUTLINE_SETTING, true);
	const Color c(0, 1, 0, 1);
	Ref<SegmentShape2D> segment = make<SegmentShape2D>();
	segment->set_a(Vector2(1, 2));
	Ref<RayShape2D> ray = make<RayShape2D>();
	ray->set_length(-10);
	Ref<LineShape2D> line = make<LineShape2D>();
	// With N = (3, 4) and d = 1 the base point p is N * d = (3, 4). The long stroke runs 100 times
	// the perpendicular (4, -3) to either side of it: (3 - 400, 4 + 300) = (-397, 304) and (3 +
	// 400, 4 - 300) = (403, -296).
	line->set_normal(Vector2(3, 4));
	line->set_d(1);

	segment->draw(item, c);
	ray->draw(item, c);
	line->draw(item, c);
	// The segment gives one line, the ray a line and a filled head, the line shape its two
	// strokes.
	ASSERT_EQ(vs->kinds(), "line line primitive line line");
	EXPECT_EQ(vs->calls[0].points, pts({ Vector2(1, 2), Vector2(0, 10) }));
	EXPECT_EQ(vs->calls[0].width, 3.0f);
	EXPECT_FALSE(vs->calls[0].antialiased);

	EXPECT_EQ(vs->calls[1].points, pts({ Vector2(0, 0), Vector2(0, -10) }));
	EXPECT_EQ(vs->calls[1].width, 3.0f);
	// The head points towards +y even for a ray going the other way.
	const CanvasCall &head = vs->calls[2];
	ASSERT_EQ(head.points.size(), 3);
	// The head is built around the ray's end (0, -10): the tip lies 4 further in +y, at -6, and
	// the two base corners 4 * 0.7071 = 2.828427 to either side.
	EXPECT_EQ(head.points[0], Vector2(0, -6));
	EXPECT_FLOAT_EQ(head.points[1].x, 2.828427f);
	EXPECT_EQ(head.points[1].y, -10.0f);
	EXPECT_FLOAT_EQ(head.points[2].x, -2.828427f);
	EXPECT_EQ(head.colors, 3);
	EXPECT_EQ(head.uvs, 0);
	EXPECT_EQ(head.width, 1.0f);

	// Normal (3, 4) kept as given: p = (3, 4) and a normal stroke 150 long.
	EXPECT_EQ(vs->calls[3].points, pts({ Vector2(-397, 304), Vector2(403, -296) }));
	// The stroke along the normal is p + 30 * N = (3 + 90, 4 + 120). Its length is 30 * 5 = 150,
	// where a normal of length 1 would give 30.
	EXPECT_EQ(vs->calls[4].points, pts({ Vector2(3, 4), Vector2(93, 124) }));
	EXPECT_FLOAT_EQ(vs->calls[4].points[0].distance_to(vs->calls[4].points[1]), 150.0f);
	EXPECT_EQ(vs->calls[4].width, 3.0f);
	EXPECT_FALSE(vs->calls[4].antialiased);
}

TEST_F(Shape2DResourceTest, ConvexPointCloudStoresTheClosedHull) {
	Ref<ConvexPolygonShape2D> convex = make<ConvexPolygonShape2D>();
	const Vector2 a(0, 0), b(1, 1);
	// The stored hull repeats its first point at the end, so two points become three entries, even
	// when they are equal. Points inside the hull or on an edge are dropped: the six points of the
	// last row shrink to four corners plus the repeat. The order given does not matter, as the
	// hull starts from the point with the lowest x and y.
	const struct {
		const char *name;
		Vector<Vector2> cloud;
		Vector<Vector2> stored;
	} rows[] = {
		{ "two points", pts({ b, a }), pts({ a, b, a }) },
		{ "collinear", pts({ Vector2(2, 2), a, b }), pts({ a, Vector2(2, 2), a }) },
		{ "two equal", pts({ b, b }), pts({ b, b, b }) },
		{ "square, centre, midpoint",
				pts({ Vector2(10, 10), Vector2(5, 5), Vector2(0, 10), Vector2(5, 0), Vector2(10, 0), Vector2(0, 0) }),
				pts({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(0, 0) }) },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		convex->set_point_cloud(row.cloud);
		EXPECT_EQ(convex->get_points(), row.stored);
	}

	// Holds the square from the last row, which the refused calls below must leave in place.
	const Vector<Vector2> before = convex->get_points();
	const int sends = physics->sends_to(convex->get_rid());
	ReportCapture capture;
	// One point cannot give the three entries a closed hull needs. The call returns early, before
	// anything is stored, sent or announced; the empty cloud ends the same way.
	EXPECT_EQ(changes(convex.ptr(), [&] { convex->set_point_cloud(pts({ a })); }), 0);
	convex->set_point_cloud(Vector<Vector2>());
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"hull.size() < 3\" is true.");
	EXPECT_EQ(capture.last().function, "set_point_cloud");
	EXPECT_EQ(convex->get_points(), before);
	EXPECT_EQ(physics->sends_to(convex->get_rid()), sends);
}

TEST_F(Shape2DResourceTest, ConvexServerGetsOutwardWindingAndStoredOrderStays) {
	Ref<ConvexPolygonShape2D> convex = make<ConvexPolygonShape2D>();
	// Sum of (dx)(y + y') is 200 > 0 for this order: the server gets it reversed.
	const Vector<Vector2> wound = pts({ Vector2(0, 0), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0) });
	// Only the edge from (0, 10) to (10, 10) contributes: 10 * (10 + 10) = 200. The vertical edges
	// have dx = 0, and the one back along y = 0 has a height sum of 0.
	convex->set_points(wound);
	// The reversal applies to the data sent, not to the stored points, so the caller reads back
	// the order that was set.
	EXPECT_EQ(convex->get_points(), wound);
	EXPECT_EQ(Vector<Vector2>(physics->last_sent_to(convex->get_rid())),
			pts({ Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(0, 0) }));
	// The other order goes as it is.
	const Vector<Vector2> other = pts({ Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(0, 0) });
	// For this order the sum is -200, which is not positive, so nothing is reversed.
	convex->set_points(other);
	EXPECT_EQ(Vector<Vector2>(physics->last_sent_to(convex->get_rid())), other);
	// Either way the server's solid is the square.
	Ref<CircleShape2D> probe = make<CircleShape2D>();
	// With radius 1 at (5, 5) the probe touches no edge of the square, so a hit means that the
	// server sees a filled solid.
	probe->set_radius(1);
	EXPECT_TRUE(convex->collide(Transform2D(), probe, Transform2D(0, Vector2(5, 5))));
	convex->set_points(wound);
	EXPECT_TRUE(convex->collide(Transform2D(), probe, Transform2D(0, Vector2(5, 5))));

	EXPECT_TRUE(convex->edit_hit_test(Vector2(5, 5), 0));
	// A tolerance of 100 does not help a point outside: the test asks whether the point lies in
	// the polygon.
	EXPECT_FALSE(convex->edit_hit_test(Vector2(20, 20), 100));
	EXPECT_EQ(convex->get_edit_rect(), Rect2(0, 0, 10, 10));

	// Two points: sent unchanged, never drawn nor hit.
	const Vector<Vector2> two = pts({ Vector2(0, 10), Vector2(0, 0) });
	convex->set_points(two);
	EXPECT_EQ(Vector<Vector2>(physics->last_sent_to(convex->get_rid())), two);
	// The point lies right between the two stored ones. Even so there is no hit, because fewer
	// than three points enclose nothing.
	EXPECT_FALSE(convex->edit_hit_test(Vector2(0, 5), 100));
	vs->calls.clear();
	convex->draw(item, Color());
	EXPECT_TRUE(vs->calls.empty());

	// An empty list goes to the server, which refuses it.
	ReportCapture capture;
	// Unlike set_point_cloud(), this setter does not check the count itself; the report comes from
	// the server.
	convex->set_points(Vector<Vector2>());
	EXPECT_TRUE(capture.has_condition("Condition \"arr.size() == 0\" is true."));
}

TEST_F(Shape2DResourceTest, ConcaveSegmentsLiveInTheServer) {
	Ref<ConcavePolygonShape2D> concave = make<ConcavePolygonShape2D>();
	// With no segments there is nothing to measure a distance to, so even a large tolerance
	// misses.
	EXPECT_FALSE(concave->edit_hit_test(Vector2(), 100));
	concave->draw(item, Color());
	EXPECT_TRUE(vs->calls.empty());

	PoolVector2Array segs;
	// Points are taken in pairs and segments share none, so the corner (10, 0) is listed twice:
	// four points make two segments.
	for (const Vector2 &p : { Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10) }) {
		segs.push_back(p);
	}
	EXPECT_EQ(changes(concave.ptr(), [&] { concave->set_segments(segs); }), 1);
	// Both arrays go through Variant into Vector, where they can be compared element by element.
	EXPECT_EQ(Vector<Vector2>(Variant(concave->get_segments())), Vector<Vector2>(Variant(segs)));
	EXPECT_EQ(concave->get_edit_rect(), Rect2(0, 0, 10, 10));
	// The point is 0.5 away from the first segment. It hits with tolerance 1 and misses with 0.5,
	// since the distance must be strictly smaller.
	EXPECT_TRUE(concave->edit_hit_test(Vector2(5, 0.5f), 1));
	EXPECT_FALSE(concave->edit_hit_test(Vector2(5, 0.5f), 0.5));
	concave->draw(item, Color(1, 1, 1, 1));
	// One line per segment; shared corners are not joined into a polyline.
	ASSERT_EQ(vs->kinds(), "line line");
	EXPECT_EQ(vs->calls[1].points, pts({ Vector2(10, 0), Vector2(10, 10) }));
	EXPECT_EQ(vs->calls[1].width, 2.0f);
	EXPECT_FALSE(vs->calls[1].antialiased);

	// An odd count is refused here, before the server and without "changed".
	PoolVector2Array odd;
	odd.push_back(Vector2(1, 1));
	odd.push_back(Vector2(2, 2));
	odd.push_back(Vector2(3, 3));
	const int sends = physics->sends_to(concave->get_rid());
	ReportCapture capture;
	// The check comes first in the setter, so the shape keeps its earlier four points and the
	// server is not called.
	EXPECT_EQ(changes(concave.ptr(), [&] { concave->set_segments(odd); }), 0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"len % 2\" is true.");
	EXPECT_NE(capture.last().file.find("scene/resources/concave_polygon_shape_2d"), std::string::npos);
	EXPECT_EQ(physics->sends_to(concave->get_rid()), sends);
	EXPECT_EQ(concave->get_segments().size(), 4);
}

} // namespace

// A tool that runs no 2D physics server can still make, change, query and free shapes:
// they hold no server handle and answer as empty.
TEST(Shape2DWithoutServerTest, ShapesLiveAndDieWithoutAServer) {
	// This holds only if no earlier test leaves its physics server behind.
	ASSERT_EQ(Physics2DServer::get_singleton(), nullptr);
	// A plain TEST has no fixture, so the settings object is made and freed by hand.
	ProjectSettings *settings = new_object<ProjectSettings>();
	for (const char *cls : { "LineShape2D", "SegmentShape2D", "RayShape2D", "CircleShape2D", "RectangleShape2D",
				 "CapsuleShape2D", "ConvexPolygonShape2D", "ConcavePolygonShape2D" }) {
		SCOPED_TRACE(cls);
		// The Ref takes over the new object and lets it go at the end of each round, so
		// destruction without a server is exercised for every listed kind.
		Ref<Shape2D> shape = Ref<Shape2D>(Object::cast_to<Shape2D>(ClassDB::instance(cls)));
		ASSERT_TRUE(shape.is_valid());
		EXPECT_FALSE(shape->get_rid().is_valid());
		shape->set_custom_solver_bias(0.5f);
		// The shape is valid and fully overlaps itself, so false here comes from the missing
		// server and not from the null check or the distance.
		EXPECT_FALSE(shape->collide(Transform2D(), shape, Transform2D()));
		EXPECT_TRUE(shape->collide_and_get_contacts(Transform2D(), shape, Transform2D()).empty());
	}
	Ref<ConcavePolygonShape2D> concave;
	concave.create_new();
	// The concave polygon keeps its segments in the server, so setting and reading them need a
	// path of their own for when there is none.
	concave->set_segments(PoolVector2Array());
	EXPECT_EQ(concave->get_segments().size(), 0);
	free_object(settings);
}
