#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/servers/physics_2d/sat_digest_2d.h"

// The separating-axis pairs on shapes and placements built to tie: integer
// outlines on exact right-angle transforms, so that projections meet at equal values and at
// zeros of both signs; single NaN and infinite vertices; collapsed and empty sizes. What
// every call gives (the result, the stored axis and every contact pair, bit for bit) is
// folded into one digest per pair, taken from the plain one-axis computation, so a faster
// path that breaks a tie or a NaN differently from it fails here.

namespace {


const real_t NaN = std::numeric_limits<real_t>::quiet_NaN();
const real_t INF = std::numeric_limits<real_t>::infinity();

std::vector<std::unique_ptr<Shape2DSW>> awkward_shapes(Physics2DServer::ShapeType p_type) {
	std::vector<std::unique_ptr<Shape2DSW>> shapes;
	switch (p_type) {
		case Physics2DServer::SHAPE_SEGMENT: {
			const Vector2 ends[][2] = {
				{ { -1, 0 }, { 1, 0 } },
				{ { 0, -1 }, { 0, 2 } },
				{ { -1, -1 }, { 1, 1 } },
				{ { 1, -0.0f }, { -0.0f, 1 } },
				{ { 2, 0 }, { -2, 0 } }, // reversed, past the outlines' corners
				{ { 0.5f, 0.5f }, { 0.5f, 0.5f } }, // a point
				{ { NaN, 0 }, { 1, 0 } },
				{ { 0, 0 }, { INF, 1 } },
			};
			for (const auto &e : ends) {
				auto s = std::make_unique<SegmentShape2DSW>();
				s->set_data(Rect2(e[0], e[1]));
				shapes.push_back(std::move(s));
			}
		} break;
		case Physics2DServer::SHAPE_CIRCLE: {
			for (real_t r : { 1.0f, 0.5f, 0.0f, -0.0f, NaN, INF }) {
				auto s = std::make_unique<CircleShape2DSW>();
				s->set_data(r);
				shapes.push_back(std::move(s));
			}
		} break;
		case Physics2DServer::SHAPE_RECTANGLE: {
			const Vector2 sizes[] = { { 1, 1 }, { 0.5f, 2 }, { 0, 1 }, { 1, -0.0f }, { 0, 0 }, { INF, 1 }, { NaN, 1 } };
			for (const Vector2 &he : sizes) {
				auto s = std::make_unique<RectangleShape2DSW>();
				s->set_data(he);
				shapes.push_back(std::move(s));
			}
		} break;
		case Physics2DServer::SHAPE_CAPSULE: {
			const Vector2 sizes[] = { { 0.5f, 1 }, { 1, 0 }, { 0, 2 }, { 0, 0 }, { 1, NaN }, { NaN, 1 }, { 0.5f, INF } };
			for (const Vector2 &rh : sizes) {
				auto s = std::make_unique<CapsuleShape2DSW>();
				s->set_data(rh);
				shapes.push_back(std::move(s));
			}
		} break;
		default: {
			const std::vector<std::vector<Vector2>> outlines = {
				{ { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } },
				{ { 0, 0 }, { 1, 0 }, { 0, 1 } },
				{ { -0.0f, 1 }, { -1, -0.0f }, { 0, -1 }, { 1, 0 } },
				{ { -1, 0 }, { 1, 0 }, { 1, 0 }, { 0, 2 }, { -1, 0 } }, // repeated vertices
				{ { -1, -1 }, { 1, -1 }, { NaN, 1 }, { -1, 1 } },
				{ { NaN, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } },
				{ { -1, -1 }, { INF, -1 }, { 1, 1 } },
				{ { 0, 0 }, { 1, 1 }, { 2, 2 } }, // collinear
				{ { 0.5f, 0.5f } },
				{ { -1, 0 }, { 1, 0 } },
				{},
			};
			for (const std::vector<Vector2> &outline : outlines) {
				auto s = std::make_unique<ConvexPolygonShape2DSW>();
				if (!outline.empty()) {
					PoolVector<Vector2> pts;
					for (const Vector2 &p : outline) {
						pts.push_back(p);
					}
					s->set_data(pts);
				}
				shapes.push_back(std::move(s));
			}
		} break;
	}
	return shapes;
}

std::vector<Transform2D> awkward_transforms() {
	std::vector<Transform2D> xfs;
	auto add = [&](Vector2 p_x, Vector2 p_y, Vector2 p_o) {
		Transform2D t;
		t.elements[0] = p_x;
		t.elements[1] = p_y;
		t.elements[2] = p_o;
		xfs.push_back(t);
	};
	add({ 1, 0 }, { 0, 1 }, { 0, 0 });
	add({ 1, 0 }, { 0, 1 }, { -0.0f, -0.0f });
	add({ 1, -0.0f }, { -0.0f, 1 }, { 1, 0 });
	add({ 0, 1 }, { -1, 0 }, { 0, 2 }); // a quarter turn
	add({ -1, 0 }, { 0, 1 }, { 0.5f, 0.5f }); // mirrored
	add({ 2, 0 }, { 0, 2 }, { 2, -1 });
	add({ 1, 1 }, { 0, 1 }, { 0, 1 }); // skewed
	add({ 0, 0 }, { 0, 1 }, { 1, 1 }); // a collapsed column
	add({ 1, 0 }, { 0, 1 }, { NaN, 0 });
	add({ INF, 0 }, { 0, 1 }, { 0, 0 });
	return xfs;
}

uint64_t awkward_digest(Physics2DServer::ShapeType p_type_A, Physics2DServer::ShapeType p_type_B) {
	std::vector<std::unique_ptr<Shape2DSW>> shapes_A = awkward_shapes(p_type_A);
	std::vector<std::unique_ptr<Shape2DSW>> shapes_B = awkward_shapes(p_type_B);
	std::vector<Transform2D> xfs = awkward_transforms();
	const Vector2 motions[] = { { 0.5f, 0 }, { 0, -1 } };
	const Vector2 cached[] = { { 0, 0 }, { 1, 0 }, { 0, -1 } };
	SatDigest2D d;
	int c = 0;
	for (const auto &a : shapes_A) {
		for (const auto &b : shapes_B) {
			for (const Transform2D &xa : xfs) {
				for (const Transform2D &xb : xfs) {
					c++;
					for (int variant = 0; variant < 8; variant++) {
						Vector2 ma = variant & 1 ? motions[c & 1] : Vector2();
						Vector2 mb = variant & 2 ? motions[(c >> 1) & 1] : Vector2();
						real_t ga = variant & 4 ? real_t(c & 4 ? 0 : 0.25f) : 0;
						real_t gb = variant & 4 ? real_t(0.125f) : 0;
						for (int order = 0; order < 2; order++) {
							for (int with_callback = 0; with_callback < 2; with_callback++) {
								Vector2 sep = cached[c % 3];
								bool hit = order == 0 ?
										sat_2d_calculate_penetration(a.get(), xa, ma, b.get(), xb, mb,
												with_callback ? SatDigest2D::record<0xfeedu> : nullptr, &d, false, &sep, ga, gb) :
										sat_2d_calculate_penetration(b.get(), xb, mb, a.get(), xa, ma,
												with_callback ? SatDigest2D::record<0xfeedu> : nullptr, &d, true, &sep, gb, ga);
								d.add(uint32_t(hit) | uint32_t(variant << 4) | uint32_t(order << 8));
								d.add(sep);
							}
						}
					}
				}
			}
		}
	}
	return d.h;
}

// The segment row on the same placements, a segment of each kind against every partner.
TEST(SatAxisGroups2D, SegmentRowTiesAndSingleNaNsMatchThePlainComputation) {
	typedef Physics2DServer P;
	struct Row {
		P::ShapeType b;
		uint64_t digest;
	};
	const Row rows[] = {
		{ P::SHAPE_SEGMENT, 0xbb6b82180e2aeee4ull },
		{ P::SHAPE_CIRCLE, 0x64dafa6a66ef0e47ull },
		{ P::SHAPE_RECTANGLE, 0xa6522045b33b5817ull },
		{ P::SHAPE_CAPSULE, 0xefcd75715973a543ull },
		{ P::SHAPE_CONVEX_POLYGON, 0x52971f1debe7754full },
	};
	for (const Row &row : rows) {
		uint64_t got = awkward_digest(P::SHAPE_SEGMENT, row.b);
		EXPECT_EQ(got, row.digest) << "segment and type " << row.b << ": 0x" << std::hex << got << "ull";
	}
}

struct TieRow {
	Physics2DServer::ShapeType a, b;
	uint64_t digest;
};

const TieRow tie_rows[] = {
	{ Physics2DServer::SHAPE_RECTANGLE, Physics2DServer::SHAPE_RECTANGLE, 0xd321d6344add3dc5ull },
	{ Physics2DServer::SHAPE_RECTANGLE, Physics2DServer::SHAPE_CAPSULE, 0x87844b02da2ec883ull },
	{ Physics2DServer::SHAPE_RECTANGLE, Physics2DServer::SHAPE_CONVEX_POLYGON, 0x08175571b57045abull },
	{ Physics2DServer::SHAPE_CAPSULE, Physics2DServer::SHAPE_CAPSULE, 0xbac2b222c5faedcbull },
	{ Physics2DServer::SHAPE_CAPSULE, Physics2DServer::SHAPE_CONVEX_POLYGON, 0x84170130d6326fdfull },
	{ Physics2DServer::SHAPE_CONVEX_POLYGON, Physics2DServer::SHAPE_CONVEX_POLYGON, 0xd4998db63937a64full },
};

TEST(SatAxisGroups2D, TiesAndSingleNaNsMatchThePlainComputation) {
	for (const TieRow &row : tie_rows) {
		uint64_t got = awkward_digest(row.a, row.b);
		EXPECT_EQ(got, row.digest) << "types " << row.a << " and " << row.b << ": 0x" << std::hex << got << "ull";
	}
}

// A best axis that overflows in one polygon's local space (a huge basis column across an
// outline that lies along the other column, so the placed points stay small) leaves that
// polygon no support: the shapes collide with no contact, whichever comes first.
TEST(SatAxisGroups2D, PolygonWithoutSupportCollidesWithNoContact) {
	// Two points along the local y axis, under a basis whose x column is near the float limit.
	auto line = std::make_unique<ConvexPolygonShape2DSW>();
	PoolVector<Vector2> line_points;
	line_points.push_back(Vector2(0, -1));
	line_points.push_back(Vector2(0, 1));
	line->set_data(line_points);
	Transform2D huge;
	huge.elements[0] = Vector2(3e38f, 3e38f);
	huge.elements[1] = Vector2(0, 1);
	// A thin rectangle across the diagonal, thinnest along (1, 1): that axis is the best one,
	// and the huge column's dot product with it overflows.
	const real_t s = 0.70710677f;
	auto thin = std::make_unique<ConvexPolygonShape2DSW>();
	PoolVector<Vector2> thin_points;
	thin_points.push_back(Vector2(1.9f * s, -2.1f * s));
	thin_points.push_back(Vector2(2.1f * s, -1.9f * s));
	thin_points.push_back(Vector2(-1.9f * s, 2.1f * s));
	thin_points.push_back(Vector2(-2.1f * s, 1.9f * s));
	thin->set_data(thin_points);
	const Transform2D identity;

	struct Count {
		static void call(const Vector2 &, const Vector2 &, void *p_userdata) { ++*static_cast<int *>(p_userdata); }
	};
	for (int order = 0; order < 2; order++) {
		int contacts = 0;
		const bool hit = order == 0 ?
				sat_2d_calculate_penetration(line.get(), huge, Vector2(), thin.get(), identity, Vector2(), Count::call, &contacts) :
				sat_2d_calculate_penetration(thin.get(), identity, Vector2(), line.get(), huge, Vector2(), Count::call, &contacts);
		EXPECT_TRUE(hit) << "order " << order;
		EXPECT_EQ(contacts, 0) << "order " << order;
	}
}

// Two edges handed straight to the contact generator, with keys along the edges that tie,
// zeros of both signs, NaN and infinite coordinates, on normals along the axes and off
// them, swapped and not: which two of the four points are kept, in which order, and every
// bit of each pair, folded into one digest taken from the plain sort of the four.
TEST(SatAxisGroups2D, EdgeContactsKeepTheOrderOfTiesAndNaNs) {
	const real_t values[] = { -1, 0, -0.0f, 1, 2, 0.5f, 3, -2 };
	const Vector2 normals[] = { Vector2(0, 1), Vector2(1, 0), Vector2(0, -1), Vector2(-1, 0), Vector2(0.6f, 0.8f),
		Vector2(-0.8f, 0.6f), Vector2(-0.0f, 1) };
	uint32_t state = 0x5a17u;
	const auto next = [&state]() {
		state = state * 1664525u + 1013904223u;
		return state >> 8;
	};
	SatDigest2D d;
	for (int c = 0; c < 40000; c++) {
		Vector2 points[4];
		for (Vector2 &p : points) {
			p.x = values[next() % 8];
			p.y = values[next() % 8];
		}
		const uint32_t odd = next() % 64;
		if (odd < 3) {
			points[next() % 4][next() % 2] = odd == 0 ? NaN : odd == 1 ? INF : -INF;
		}
		ContactCollector2D collector;
		collector.callback = SatDigest2D::record<0xed9eu>;
		collector.userdata = &d;
		collector.swap = next() % 2;
		collector.normal = normals[next() % 7];
		_generate_contacts_from_supports(points, 2, points + 2, 2, &collector);
		d.add(uint32_t(collector.swap));
		d.add(collector.normal);
	}
	EXPECT_EQ(d.h, 0x19f5fabf9cd6e104ull) << "0x" << std::hex << d.h << "ull";
}

} // namespace
