#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "core/pool_arrays.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/core/math/math_test_helpers.h"

// The rectangle, capsule and polygon rows of the separating-axis dispatcher: each case runs
// in both argument orders, and where it names one, the axis that parted the shapes (the
// first separating axis of the pair's list) or the contact normal and pairs.

namespace {

std::unique_ptr<RectangleShape2DSW> box(real_t p_hx, real_t p_hy) {
	auto s = std::make_unique<RectangleShape2DSW>();
	s->set_data(Vector2(p_hx, p_hy));
	return s;
}

std::unique_ptr<CapsuleShape2DSW> capsule(real_t p_radius, real_t p_height) {
	auto s = std::make_unique<CapsuleShape2DSW>();
	s->set_data(Vector2(p_radius, p_height));
	return s;
}

std::unique_ptr<ConvexPolygonShape2DSW> polygon(std::initializer_list<Vector2> p_points) {
	auto s = std::make_unique<ConvexPolygonShape2DSW>();
	if (p_points.size()) {
		PoolVector<Vector2> pts;
		for (const Vector2 &p : p_points) {
			pts.push_back(p);
		}
		s->set_data(pts);
	}
	return s;
}

Transform2D at(real_t p_x, real_t p_y, real_t p_angle = 0) {
	return Transform2D(p_angle, Vector2(p_x, p_y));
}

typedef std::pair<Vector2, Vector2> SatRowPair2D;

struct SatRowResult2D {
	bool collided = false;
	Vector2 sep;
	Vector2 normal;
	std::vector<SatRowPair2D> pairs;

	static void record(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		static_cast<SatRowResult2D *>(p_userdata)->pairs.push_back({ p_a, p_b });
	}
};

// In the caller's order; the swap flag of the dispatcher keeps the pairs in it.
SatRowResult2D collide(const Shape2DSW *p_a, const Transform2D &p_xa, const Shape2DSW *p_b, const Transform2D &p_xb,
		Vector2 p_motion_a = Vector2(), Vector2 p_motion_b = Vector2(), real_t p_margin_a = 0, real_t p_margin_b = 0,
		Vector2 p_sep = Vector2()) {
	SatRowResult2D r;
	r.sep = p_sep;
	r.collided = sat_2d_calculate_penetration(p_a, p_xa, p_motion_a, p_b, p_xb, p_motion_b, SatRowResult2D::record, &r, false,
			&r.sep, p_margin_a, p_margin_b);
	return r;
}

bool close(const Vector2 &p_a, const Vector2 &p_b, real_t p_eps = 1e-4f) {
	return Math::abs(p_a.x - p_b.x) <= p_eps && Math::abs(p_a.y - p_b.y) <= p_eps;
}

::testing::AssertionResult has_pairs(std::vector<SatRowPair2D> p_got, const std::vector<SatRowPair2D> &p_want) {
	if (p_got.size() != p_want.size()) {
		::testing::AssertionResult r = ::testing::AssertionFailure() << p_got.size() << " pairs:";
		for (const SatRowPair2D &g : p_got) {
			r << " " << g.first << "-" << g.second;
		}
		return r;
	}
	for (const SatRowPair2D &w : p_want) {
		bool found = false;
		for (size_t i = 0; i < p_got.size() && !found; i++) {
			if (close(p_got[i].first, w.first) && close(p_got[i].second, w.second)) {
				p_got.erase(p_got.begin() + i);
				found = true;
			}
		}
		if (!found) {
			::testing::AssertionResult r = ::testing::AssertionFailure() << "no pair " << w.first << "-" << w.second << " in";
			for (const SatRowPair2D &g : p_got) {
				r << " " << g.first << "-" << g.second;
			}
			return r;
		}
	}
	return ::testing::AssertionSuccess();
}

struct SatRowCase2D {
	const char *name;
	const Shape2DSW *a;
	Transform2D xa;
	const Shape2DSW *b;
	Transform2D xb;
	Vector2 motion_a, motion_b;
	real_t margin_a, margin_b;
	bool collided;
	// A miss: the separating axis stored, unless (0, 0). A hit: the contact pairs, unless empty.
	Vector2 sep;
	std::vector<SatRowPair2D> pairs;
};

void run_row_cases(const std::vector<SatRowCase2D> &p_cases) {
	for (const SatRowCase2D &c : p_cases) {
		SCOPED_TRACE(c.name);
		SatRowResult2D r = collide(c.a, c.xa, c.b, c.xb, c.motion_a, c.motion_b, c.margin_a, c.margin_b);
		SatRowResult2D back = collide(c.b, c.xb, c.a, c.xa, c.motion_b, c.motion_a, c.margin_b, c.margin_a);
		for (SatRowPair2D &p : back.pairs) {
			std::swap(p.first, p.second);
		}
		EXPECT_EQ(r.collided, c.collided);
		EXPECT_EQ(back.collided, c.collided) << "the other order";
		if (!c.collided) {
			EXPECT_TRUE(r.pairs.empty());
			EXPECT_NE(r.sep, Vector2());
			if (c.sep != Vector2()) {
				EXPECT_TRUE(close(r.sep, c.sep, 1e-6f)) << r.sep << " want " << c.sep;
			}
			continue;
		}
		EXPECT_EQ(r.sep, Vector2());
		EXPECT_GE(r.pairs.size(), 1u);
		EXPECT_LE(r.pairs.size(), 2u);
		if (!c.pairs.empty()) {
			EXPECT_TRUE(has_pairs(r.pairs, c.pairs));
			EXPECT_TRUE(has_pairs(back.pairs, c.pairs)) << "the other order";
		}
	}
}

const real_t H = 0.70710678f;

TEST(SatRectangleRow2D, RectangleRectangle) {
	auto unit = box(1, 1);
	auto small = box(0.25, 0.25);
	const Transform2D turned = at(0, 0, real_t(Math_PI / 4));
	const Transform2D skewed(1, 0, 1, 1, 0, 0);
	run_row_cases({
			{ "apart on A's x", unit.get(), Transform2D(), unit.get(), at(2.5, 0), {}, {}, 0, 0, false, Vector2(1, 0), {} },
			// Sides flush: the middle two of the four ends along the side, each against its foot.
			{ "side on side", unit.get(), Transform2D(), unit.get(), at(1.5, 0.25), {}, {}, 0, 0, true, {},
					{ { Vector2(1, 1), Vector2(0.5, 1) }, { Vector2(1, -0.75), Vector2(0.5, -0.75) } } },
			{ "A turned, B's x parts them", unit.get(), turned, unit.get(), at(2.5, 0), {}, {}, 0, 0, false, Vector2(1, 0),
					{} },
			// Under a skew the columns are no face normals; the slanted face's normal parts them.
			{ "beyond a skewed face", unit.get(), skewed, small.get(), at(1.6, -0.2), {}, {}, 0, 0, false, {}, {} },
			{ "on a skewed face", unit.get(), skewed, small.get(), at(1.2, -0.2), {}, {}, 0, 0, true, {}, {} },
			{ "A sweeps into B", unit.get(), Transform2D(), unit.get(), at(3.5, 0), Vector2(3, 0), {}, 0, 0, true, {},
					{ { Vector2(4, 1), Vector2(2.5, 1) }, { Vector2(4, -1), Vector2(2.5, -1) } } },
			{ "A sweeps away", unit.get(), Transform2D(), unit.get(), at(2.5, 0), Vector2(-3, 0), {}, 0, 0, false,
					Vector2(-1, 0), {} },
			// Only the leading end of B's side moves along the motion.
			{ "B slides along A", unit.get(), Transform2D(), unit.get(), at(1.5, 0), {}, Vector2(0, 3), 0, 0, true, {},
					{ { Vector2(1, 1), Vector2(0.5, 1) }, { Vector2(1, -1), Vector2(0.5, -1) } } },
			{ "both sweep", unit.get(), Transform2D(), unit.get(), at(3.5, 0), Vector2(3, 0), Vector2(0, 3), 0, 0, true, {},
					{ { Vector2(4, 1), Vector2(2.5, 1) }, { Vector2(4, -1), Vector2(2.5, -1) } } },
			// Grown corners: the faces overlap by 0.1, the facing corners are apart.
			{ "corners apart, margins", unit.get(), Transform2D(), unit.get(), at(2.5, 2.5), {}, {}, 0.3, 0.3, false,
					Vector2(-H, -H), {} },
			{ "corners meet, margins", unit.get(), Transform2D(), unit.get(), at(2.3, 2.3), {}, {}, 0.3, 0.3, true, {}, {} },
			{ "side by side, margins", unit.get(), Transform2D(), unit.get(), at(2.5, 0), {}, {}, 0.3, 0.3, true, {},
					{ { Vector2(1.3, 1), Vector2(1.2, 1) }, { Vector2(1.3, -1), Vector2(1.2, -1) } } },
			// The faces and the corners at rest overlap; A's corner at the end of its motion
			// faces B's corner across the gap.
			{ "A sweeps past a corner, margins", unit.get(), Transform2D(), unit.get(), at(5, 2.5), Vector2(2.5, 0), {}, 0.3,
					0.3, false, Vector2(-H, -H), {} },
			{ "B sweeps past a corner, margins", unit.get(), at(5, 2.5), unit.get(), Transform2D(), {}, Vector2(2.5, 0), 0.3,
					0.3, false, Vector2(H, H), {} },
	});
}

TEST(SatRectangleRow2D, RectangleRectangleTiesAndCachedAxis) {
	auto unit = box(1, 1);
	// Margins with B's origin on A's x axis: every face overlaps by 0.1 and so does the
	// corner axis; A's x axis, tested first, gives the normal.
	ContactCollector2D col;
	SatRowResult2D rec;
	col.callback = SatRowResult2D::record;
	col.userdata = &rec;
	CollisionFunc2D margins = sat_2d_get_collision_func(4, Physics2DServer::SHAPE_RECTANGLE, Physics2DServer::SHAPE_RECTANGLE);
	ASSERT_NE(margins, nullptr);
	margins(unit.get(), Transform2D(), unit.get(), at(2.5, 0), &col, Vector2(), Vector2(), 0.3f, 0.3f);
	EXPECT_TRUE(col.collided);
	EXPECT_EQ(col.normal, Vector2(-1, 0));

	// A stored axis is tested first: one that still parts them stays, one that does not
	// gives way to the first of the list that does.
	SatRowResult2D r = collide(unit.get(), Transform2D(), unit.get(), at(0, 2.5), {}, {}, 0, 0, Vector2(0, 1));
	EXPECT_FALSE(r.collided);
	EXPECT_EQ(r.sep, Vector2(0, 1));
	r = collide(unit.get(), Transform2D(), unit.get(), at(2.5, 0), {}, {}, 0, 0, Vector2(0, 1));
	EXPECT_FALSE(r.collided);
	EXPECT_EQ(r.sep, Vector2(1, 0));

	// The corners tested face the other's origin, not each other: these two stand 0.5227
	// apart, past the margins' 0.5, and are still taken for touching. Kept on purpose; the
	// test never misses a real contact.
	auto plank = box(1.75, 0.5);
	auto bar = box(1, 0.25);
	EXPECT_FALSE(collide(plank.get(), Transform2D(), bar.get(), at(-2.5, 1.85, 2.4f)).collided);
	EXPECT_TRUE(collide(plank.get(), Transform2D(), bar.get(), at(-2.5, 1.85, 2.4f), {}, {}, 0.25f, 0.25f).collided);

	// Equal rectangles at one place: the corner vector is zero and is tested as (0, 1).
	r = collide(unit.get(), Transform2D(), unit.get(), Transform2D(), {}, {}, 0.1f, 0.1f);
	EXPECT_TRUE(r.collided);
	EXPECT_FALSE(r.pairs.empty());
}

TEST(SatRectangleRow2D, RectangleCapsule) {
	auto rect = box(2, 1);
	auto cap = capsule(0.5, 2);
	auto ball = capsule(0.5, 0);
	const Vector2 down_left(-H, -H);
	run_row_cases({
			// Both faces and the side overlap; the lower end lies off the corner (2, 1).
			{ "end off the corner", rect.get(), Transform2D(), cap.get(), at(2.4, 2.4), {}, {}, 0, 0, false, down_left, {} },
			{ "end off the corner, margins", rect.get(), Transform2D(), cap.get(), at(2.4, 2.4), {}, {}, 0.01, 0.01, false,
					down_left, {} },
			{ "end off the corner, margins reach", rect.get(), Transform2D(), cap.get(), at(2.4, 2.4), {}, {}, 0.05, 0.05,
					true, {}, {} },
			{ "height 0 off the corner", rect.get(), Transform2D(), ball.get(), at(2.4, 1.4), {}, {}, 0, 0, false, down_left,
					{} },
			{ "standing on top, margins", rect.get(), Transform2D(), cap.get(), at(0, 2.2), {}, {}, 0.01, 0.01, true, {},
					{ { Vector2(0, 1.01), Vector2(0, 0.69) } } },
			{ "apart on A's x", rect.get(), Transform2D(), cap.get(), at(3, 0), {}, {}, 0, 0, false, Vector2(1, 0), {} },
			// Lying on its side across the top face: side against side, clipped to the overlap.
			{ "lying on top", rect.get(), Transform2D(), cap.get(), at(2, 1.25, real_t(Math_PI / 2)), {}, {}, 0, 0, true, {},
					{ { Vector2(1, 1), Vector2(1, 0.75) }, { Vector2(2, 1), Vector2(2, 0.75) } } },
			// The rectangle moves under the end: the end seen from the moved rectangle is near
			// another corner, which only the moved point's axis finds.
			{ "A moves under the end", rect.get(), Transform2D(), ball.get(), at(2.4, 1.4), Vector2(-1, 0), {}, 0, 0, false,
					down_left, {} },
			{ "A moves into the end", rect.get(), Transform2D(), ball.get(), at(2.4, 1.4), Vector2(0.5, 0.5), {}, 0, 0, true,
					{}, {} },
			{ "B falls onto A", rect.get(), Transform2D(), cap.get(), at(0, 4), {}, Vector2(0, -3), 0, 0, true, {},
					{ { Vector2(0, 1), Vector2(0, -0.5) } } },
			{ "B falls short", rect.get(), Transform2D(), cap.get(), at(0, 4), {}, Vector2(0, -1), 0, 0, false, {}, {} },
			// The sweeps are independent: A's start meets B's end.
			{ "both move, A away", rect.get(), Transform2D(), ball.get(), at(2.4, 1.4), Vector2(-3, 0), Vector2(-0.5, -0.5), 0,
					0, true, {}, {} },
	});
}

TEST(SatRectangleRow2D, RectangleConvexPolygon) {
	auto rect = box(1, 1);
	auto wedge = polygon({ Vector2(0, -0.1), Vector2(0.5, 1), Vector2(-0.5, 1) });
	auto plank = polygon({ Vector2(-1, -0.25), Vector2(1, -0.25), Vector2(1, 0.25), Vector2(-1, 0.25) });
	auto dot = polygon({ Vector2() });
	auto diamond = polygon({ Vector2(0, -0.5), Vector2(0.5, 0), Vector2(0, 0.5), Vector2(-0.5, 0) });
	run_row_cases({
			// A vertex pressed into the middle of the top side: it and its foot.
			{ "vertex in a side", rect.get(), Transform2D(), wedge.get(), at(0, 1), {}, {}, 0, 0, true, {},
					{ { Vector2(0, 1), Vector2(0, 0.9) } } },
			{ "edge flat on a side", rect.get(), Transform2D(), plank.get(), at(1.5, 1.2), {}, {}, 0, 0, true, {},
					{ { Vector2(1, 1), Vector2(1, 0.95) }, { Vector2(0.5, 1), Vector2(0.5, 0.95) } } },
			{ "apart on A's y", rect.get(), Transform2D(), plank.get(), at(0, 1.5), {}, {}, 0, 0, false, Vector2(0, 1), {} },
			// The diamond's lower-left edge faces the corner (1, 1) across a gap of 0.1 / √2.
			{ "off the corner, on an edge normal", rect.get(), Transform2D(), diamond.get(), at(1.3, 1.3), {}, {}, 0, 0, false,
					{}, {} },
			// A vertex off the corner: each face gap 0.2 is within the margins' 0.25, the
			// distance 0.28 is not; at 0.15 a side it is.
			{ "vertex off the corner, margins", rect.get(), Transform2D(), dot.get(), at(1.2, 1.2), {}, {}, 0.125, 0.125,
					false, Vector2(-H, -H), {} },
			{ "vertex near the corner, margins", rect.get(), Transform2D(), dot.get(), at(1.15, 1.15), {}, {}, 0.125, 0.125,
					true, {}, {} },
			{ "vertex off the corner, B moves on", rect.get(), Transform2D(), dot.get(), at(1.2, 1.2), {}, Vector2(0.5, 0),
					0.125, 0.125, false, {}, {} },
			{ "vertex off the corner, A moves away", rect.get(), Transform2D(), dot.get(), at(1.2, 1.2), Vector2(0, -0.5), {},
					0.125, 0.125, false, {}, {} },
			// Across the motion one vertex becomes an edge, flat against the side.
			{ "vertex sliding along a side", rect.get(), Transform2D(), wedge.get(), at(-0.25, 1), {}, Vector2(0.5, 0), 0, 0,
					true, {}, { { Vector2(-0.25, 1), Vector2(-0.25, 0.9) }, { Vector2(0.25, 1), Vector2(0.25, 0.9) } } },
			{ "one vertex inside", rect.get(), Transform2D(), dot.get(), at(0.5, 0.75), {}, {}, 0, 0, true, {},
					{ { Vector2(0.5, 1), Vector2(0.5, 0.75) } } },
	});
}

TEST(SatCapsuleRow2D, CapsuleCapsule) {
	auto upright = capsule(0.5, 2);
	auto ball = capsule(0.5, 0);
	const Transform2D leaning = at(0, 0, 0.1f);
	run_row_cases({
			// B's side axis comes first, so it is the one stored, not A's leaning one.
			{ "side by side", upright.get(), leaning, upright.get(), at(2.5, 0), {}, {}, 0, 0, false, Vector2(1, 0), {} },
			{ "end to end", upright.get(), Transform2D(), upright.get(), at(0, 4), {}, {}, 0, 0, false, Vector2(0, -1), {} },
			{ "end to end, touching", upright.get(), Transform2D(), upright.get(), at(0, 2.9), {}, {}, 0, 0, true, {},
					{ { Vector2(0, 1.5), Vector2(0, 1.4) } } },
			// Ends off each other diagonally: the end pair's direction alone parts them.
			{ "ends apart diagonally", ball.get(), Transform2D(), ball.get(), at(0.75, 0.75), {}, {}, 0, 0, false,
					Vector2(-H, -H), {} },
			{ "ends apart, margins reach", ball.get(), Transform2D(), ball.get(), at(0.75, 0.75), {}, {}, 0.05, 0.05, true, {},
					{} },
			{ "side by side, gap within margins", upright.get(), Transform2D(), upright.get(), at(1.15, 0), {}, {}, 0.1, 0.1,
					true, {}, { { Vector2(0.6, 1), Vector2(0.55, 1) }, { Vector2(0.6, -1), Vector2(0.55, -1) } } },
			{ "side by side, gap past the margins", upright.get(), Transform2D(), upright.get(), at(1.3, 0), {}, {}, 0.1, 0.1,
					false, Vector2(1, 0), {} },
			// A's upper end moves by (0, 0.5) while both stand in one column: their moved axis
			// runs along it, far from B's lower end at (0, 3).
			{ "A moves up short, margins", upright.get(), Transform2D(), upright.get(), at(0, 4), Vector2(0, 0.5), {}, 0.1,
					0.1, false, {}, {} },
			{ "A moves up into B", upright.get(), Transform2D(), upright.get(), at(0, 4), Vector2(0, 1.5), {}, 0, 0, true, {},
					{ { Vector2(0, 3), Vector2(0, 2.5) } } },
			{ "B moves past A", ball.get(), Transform2D(), ball.get(), at(-3, 0.5), {}, Vector2(6, 0), 0, 0, true, {}, {} },
			{ "both move apart", ball.get(), Transform2D(), ball.get(), at(2, 0), Vector2(-1, 0), Vector2(1, 0), 0, 0, false,
					{}, {} },
	});
}

TEST(SatCapsuleRow2D, CapsuleConvexPolygon) {
	auto upright = capsule(0.5, 2);
	auto square = polygon({ Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1) });
	auto dot = polygon({ Vector2() });
	auto stick = polygon({ Vector2(-1, 0), Vector2(1, 0) });
	run_row_cases({
			{ "standing on the square", upright.get(), at(0, 2.4), square.get(), Transform2D(), {}, {}, 0, 0, true, {},
					{ { Vector2(0, 0.9), Vector2(0, 1) } } },
			// The lower end lies off the corner (1, 1), beyond both faces' reach: the axis from
			// the first vertex, (−1, −1), to the upper end already parts them.
			{ "end off a corner", upright.get(), at(1.4, 2.4), square.get(), Transform2D(), {}, {}, 0, 0, false,
					Vector2(2.4, 4.4).normalized(), {} },
			{ "end off a corner, margins reach", upright.get(), at(1.4, 2.4), square.get(), Transform2D(), {}, {}, 0.05, 0.05,
					true, {}, {} },
			{ "one point beside the side", upright.get(), Transform2D(), dot.get(), at(0.75, 0), {}, {}, 0, 0, false,
					Vector2(1, 0), {} },
			{ "one point in the side", upright.get(), Transform2D(), dot.get(), at(0.4, 0), {}, {}, 0, 0, true, {},
					{ { Vector2(0.5, 0), Vector2(0.4, 0) } } },
			// A two-point outline has two edges, their normals opposite.
			{ "stick under the end", upright.get(), at(0, 1.4), stick.get(), Transform2D(), {}, {}, 0, 0, true, {},
					{ { Vector2(0, -0.1), Vector2(0, 0) } } },
			{ "stick below the end", upright.get(), at(0, 1.6), stick.get(), Transform2D(), {}, {}, 0, 0, false, {}, {} },
			{ "end off a corner, the square moves in", upright.get(), at(1.4, 2.4), square.get(), Transform2D(), {},
					Vector2(0.2, 0.2), 0, 0, true, {}, {} },
			{ "end off a corner, the capsule moves away", upright.get(), at(1.4, 2.4), square.get(), Transform2D(),
					Vector2(1, 1), {}, 0, 0, false, {}, {} },
			// The sweeps are independent: the square's end meets the capsule's start.
			{ "end off a corner, both move up", upright.get(), at(1.4, 2.4), square.get(), Transform2D(), Vector2(0, 1),
					Vector2(0, 0.2), 0.02, 0.02, true, {}, {} },
			{ "end off a corner, both move apart", upright.get(), at(1.4, 2.4), square.get(), Transform2D(), Vector2(0, 1),
					Vector2(0, -0.2), 0.02, 0.02, false, {}, {} },
	});
}

TEST(SatPolygonRow2D, ConvexPolygonConvexPolygon) {
	auto square = polygon({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) });
	auto reversed = polygon({ Vector2(0, 1), Vector2(1, 1), Vector2(1, 0), Vector2(0, 0) });
	auto tri = polygon({ Vector2(0, 0), Vector2(2, 0), Vector2(0, 2) });
	auto dot = polygon({ Vector2() });
	run_row_cases({
			// Every edge normal overlaps within the margins, the first vertex pair does not.
			{ "corners apart, margins", square.get(), Transform2D(), square.get(), at(1.18, 1.18), {}, {}, 0.1, 0.1, false,
					Vector2(-H, -H), {} },
			{ "corners meet, margins", square.get(), Transform2D(), square.get(), at(1.12, 1.12), {}, {}, 0.1, 0.1, true, {},
					{ { Vector2(1.0707107, 1.0707107), Vector2(1.0492893, 1.0492893) } } },
			{ "overlapping", square.get(), Transform2D(), square.get(), at(0.5, 0.75), {}, {}, 0, 0, true, {},
					{ { Vector2(0.5, 1), Vector2(0.5, 0.75) }, { Vector2(1, 1), Vector2(1, 0.75) } } },
			// A's third edge (the hypotenuse) is the first to part them.
			{ "past the hypotenuse", tri.get(), Transform2D(), square.get(), at(1.2, 1.2), {}, {}, 0, 0, false,
					Vector2(H, H), {} },
			{ "past the hypotenuse, reversed", tri.get(), Transform2D(), reversed.get(), at(1.2, 1.2), {}, {}, 0, 0, false, {},
					{} },
			{ "reversed overlapping", tri.get(), Transform2D(), reversed.get(), at(0.5, 0.5), {}, {}, 0, 0, true, {}, {} },
			{ "A sweeps through", square.get(), at(-3, 0), square.get(), Transform2D(), Vector2(6, 0), {}, 0, 0, true, {}, {} },
			{ "B sweeps short", square.get(), Transform2D(), square.get(), at(3, 0), {}, Vector2(-1.5, 0), 0, 0, false, {}, {} },
			{ "both sweep, margins", square.get(), Transform2D(), square.get(), at(3, 3), Vector2(0.5, 0), Vector2(0, -0.5),
					0.1, 0.1, false, {}, {} },
			// One-point outlines: the one edge is tested as (0, 1), the vertex pair meets.
			{ "two points, margins", dot.get(), Transform2D(), dot.get(), at(0.1, 0.1), {}, {}, 0.1, 0.1, true, {},
					{ { Vector2(0.0707107, 0.0707107), Vector2(0.0292893, 0.0292893) } } },
			{ "two points apart, margins", dot.get(), Transform2D(), dot.get(), at(0.15, 0.15), {}, {}, 0.1, 0.1, false, {},
					{} },
	});
}

// No outline covers nothing: in every table, against every partner of these rows, with
// margins that would reach and motions that would cross.
TEST(SatPolygonRow2D, EmptyOutlineNeverCollides) {
	auto rect = box(1, 1);
	auto cap = capsule(0.5, 1);
	auto full = polygon({ Vector2(-1, -1), Vector2(1, -1), Vector2(0, 1) });
	auto empty = polygon({});
	const Shape2DSW *partners[] = { rect.get(), cap.get(), full.get(), empty.get() };
	for (const Shape2DSW *p : partners) {
		for (int table = 0; table < 8; table++) {
			Vector2 ma = (table & 1) ? Vector2(1, 0) : Vector2();
			Vector2 mb = (table & 2) ? Vector2(0, 1) : Vector2();
			real_t margin = (table & 4) ? 1.0f : 0.0f;
			SatRowResult2D r = collide(p, Transform2D(), empty.get(), Transform2D(), ma, mb, margin, margin);
			EXPECT_FALSE(r.collided) << p->get_type() << " table " << table;
			EXPECT_TRUE(r.pairs.empty());
			r = collide(empty.get(), Transform2D(), p, Transform2D(), mb, ma, margin, margin);
			EXPECT_FALSE(r.collided) << p->get_type() << " table " << table;
		}
	}
}

// Every cell of these rows runs without a collector, and with positions that cannot be
// compared reports nothing.
TEST(SatPolygonRow2D, NullCollectorAndNaN) {
	auto rect = box(1, 1);
	auto cap = capsule(0.5, 1);
	auto poly = polygon({ Vector2(-1, -1), Vector2(1, -1), Vector2(0, 1) });
	const Shape2DSW *shapes[] = { rect.get(), cap.get(), poly.get() };
	for (int table = 0; table < 8; table++) {
		for (int i = 0; i < 3; i++) {
			for (int j = i; j < 3; j++) {
				CollisionFunc2D f = sat_2d_get_collision_func(table, shapes[i]->get_type(), shapes[j]->get_type());
				ASSERT_NE(f, nullptr);
				f(shapes[i], Transform2D(), shapes[j], at(0.5, 0.25), nullptr, Vector2(0.5, 0.25), Vector2(-0.25, 1), 0.1f,
						0.2f);
				Vector2 ma = (table & 1) ? Vector2(1, 0) : Vector2();
				Vector2 mb = (table & 2) ? Vector2(0, 1) : Vector2();
				real_t margin = (table & 4) ? 0.5f : 0.0f;
				SatRowResult2D r = collide(shapes[i], at(NAN, 0), shapes[j], Transform2D(), ma, mb, margin, margin);
				EXPECT_FALSE(r.collided) << i << " " << j << " table " << table;
				EXPECT_TRUE(r.pairs.empty());
			}
		}
	}
}

// Large outlines with margins take only the vertex pairs near their closest points: on
// outlines past the all-pairs limit, placed apart, corner to corner, edge to corner and
// overlapping, at rest and cast, they answer as testing every pair does.
TEST(SatPolygonRow2D, LargeOutlinesWithMarginsAnswerAsEveryPairDoes) {
	uint64_t seed = 0x2545f4914f6cdd1dull;
	auto uniform = [&](double p_lo, double p_hi) {
		seed ^= seed << 13;
		seed ^= seed >> 7;
		seed ^= seed << 17;
		return real_t(p_lo + (p_hi - p_lo) * double(seed >> 11) / double(1ull << 53));
	};
	// Points at sorted random angles on an ellipse: convex, with corners of every sharpness.
	auto outline = [&](int p_count) {
		std::vector<real_t> angles;
		for (int i = 0; i < p_count; i++) {
			angles.push_back(uniform(0, Math_PI * 2));
		}
		std::sort(angles.begin(), angles.end());
		const real_t rx = uniform(0.5, 2), ry = uniform(0.5, 2);
		PoolVector<Vector2> points;
		for (real_t a : angles) {
			points.push_back(Vector2(rx * Math::cos(a), ry * Math::sin(a)));
		}
		auto s = std::make_unique<ConvexPolygonShape2DSW>();
		s->set_data(points);
		return s;
	};
	const int saved = sat_2d_all_vertex_pairs_max;
	int collided = 0, apart = 0;
	for (int n = 0; n < 210; n++) {
		auto a = outline(20 + int(uniform(0, 100)));
		auto b = outline(20 + int(uniform(0, 100)));
		const Transform2D xa(uniform(0, 6.3), Vector2());
		const real_t reach = uniform(0.3, 4.5);
		const real_t toward = uniform(0, 6.3);
		const Transform2D xb(uniform(0, 6.3), Vector2(reach * Math::cos(toward), reach * Math::sin(toward)));
		const real_t margin_a = uniform(0, 0.4), margin_b = uniform(0, 0.4);
		// A third at rest, a third with A cast, a third with both cast.
		const Vector2 motion_a = n % 3 ? Vector2(uniform(-2, 2), uniform(-2, 2)) : Vector2();
		const Vector2 motion_b = n % 3 == 2 ? Vector2(uniform(-2, 2), uniform(-2, 2)) : Vector2();

		sat_2d_all_vertex_pairs_max = 1 << 30;
		const SatRowResult2D every = collide(a.get(), xa, b.get(), xb, motion_a, motion_b, margin_a, margin_b);
		sat_2d_all_vertex_pairs_max = 0;
		const SatRowResult2D near = collide(a.get(), xa, b.get(), xb, motion_a, motion_b, margin_a, margin_b);
		sat_2d_all_vertex_pairs_max = saved;

		EXPECT_EQ(near.collided, every.collided) << "case " << n;
		if (near.collided && every.collided) {
			// Pairs whose axes point the same way to the last bits tie, and either may be
			// taken: on dense outlines that moves a contact along the surface by rounding.
			ASSERT_EQ(near.pairs.size(), every.pairs.size()) << "case " << n;
			for (size_t i = 0; i < every.pairs.size(); i++) {
				EXPECT_TRUE(close(near.pairs[i].first, every.pairs[i].first, 1e-3f)) << "case " << n;
				EXPECT_TRUE(close(near.pairs[i].second, every.pairs[i].second, 1e-3f)) << "case " << n;
				EXPECT_NEAR((near.pairs[i].first - near.pairs[i].second).length(),
						(every.pairs[i].first - every.pairs[i].second).length(), 1e-5f)
						<< "case " << n;
			}
			collided++;
		} else {
			apart++;
		}
	}
	// Both answers are met often enough for the comparison to mean something.
	EXPECT_GT(collided, 50);
	EXPECT_GT(apart, 50);
}

} // namespace
