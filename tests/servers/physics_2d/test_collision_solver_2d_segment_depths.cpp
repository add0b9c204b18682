// A segment against a circle or a capsule: the deepest contact is the penetration, the
// rounded shape's radius less the distance between the segment and the circle's centre
// (or the capsule's core), on deep, shallow and touching placements, beside the segment
// and beyond its ends, with the segment as either shape.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/geometry.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"

namespace {

struct SegmentDepthRecorder {
	std::vector<std::pair<Vector2, Vector2>> pairs;
	static void callback(const Vector2 &p_a, const Vector2 &p_b, void *p_self) {
		static_cast<SegmentDepthRecorder *>(p_self)->pairs.push_back({ p_a, p_b });
	}
};

real_t point_segment_distance(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
	const Vector2 segment[2] = { p_a, p_b };
	return (p_point - Geometry::get_closest_point_to_segment_2d(p_point, segment)).length();
}

} // namespace

TEST(CollisionSolver2DSegmentDepths, RoundedShapesGetTheirTruePenetration) {
	// Long enough (4 units) that its unnormalised normal is far from unit length.
	const Vector2 end_a(-2, 0), end_b(2, 0);
	SegmentShape2DSW segment;
	segment.set_data(Rect2(end_a, end_b));
	CircleShape2DSW circle;
	circle.set_data(1.0);
	CapsuleShape2DSW capsule;
	capsule.set_data(Vector2(0.5f, 1.0f)); // radius 0.5, core 1 long, vertical at rest

	int checked = 0;
	for (int kind = 0; kind < 2; kind++) {
		const Shape2DSW *rounded = kind ? static_cast<const Shape2DSW *>(&capsule) : &circle;
		for (int xi = -16; xi <= 16; xi++) {
			for (int yi = -5; yi <= 5; yi++) {
				for (real_t angle : { 0.0f, 0.4f, 1.2f }) {
					const Transform2D xf(kind ? angle : 0, Vector2(xi * 0.2f + 0.013f, yi * 0.21f));
					// The exact penetration: the radius less the distance of the cores.
					real_t distance;
					real_t radius;
					if (kind == 0) {
						distance = point_segment_distance(xf.get_origin(), end_a, end_b);
						radius = 1;
					} else {
						const Vector2 c0 = xf.xform(Vector2(0, -0.5f)), c1 = xf.xform(Vector2(0, 0.5f));
						if (Geometry::segment_intersects_segment_2d(end_a, end_b, c0, c1, nullptr)) {
							continue; // crossing cores: no distance to measure by
						}
						distance = std::min({ point_segment_distance(c0, end_a, end_b), point_segment_distance(c1, end_a, end_b),
								point_segment_distance(end_a, c0, c1), point_segment_distance(end_b, c0, c1) });
						radius = 0.5f;
					}
					const real_t want = radius - distance;
					if (std::fabs(want) < 1e-3f) {
						continue; // touching within rounding: either answer holds
					}
					for (bool segment_first : { true, false }) {
						SegmentDepthRecorder rec;
						const bool hit = segment_first ? CollisionSolver2DSW::solve(&segment, Transform2D(), Vector2(), rounded, xf,
																 Vector2(), SegmentDepthRecorder::callback, &rec)
													   : CollisionSolver2DSW::solve(rounded, xf, Vector2(), &segment,
																 Transform2D(), Vector2(), SegmentDepthRecorder::callback, &rec);
						ASSERT_EQ(hit, want > 0) << kind << " at " << xf.get_origin().x << ", " << xf.get_origin().y << " angle " << angle;
						if (!hit) {
							continue;
						}
						real_t depth = -1;
						for (const auto &pair : rec.pairs) {
							depth = std::max(depth, (pair.first - pair.second).length());
						}
						EXPECT_NEAR(depth, want, 1e-4f) << (kind ? "capsule" : "circle") << " at " << xf.get_origin().x << ", " << xf.get_origin().y
														 << " angle " << angle << (segment_first ? "" : ", swapped");
						checked++;
					}
				}
			}
		}
	}
	EXPECT_GT(checked, 400);
}
