#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/pool_vector.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/servers/physics_2d/sat_digest_2d.h"

// The segment against a rectangle and against a polygon when the caller keeps no
// separating axis, the way a plain overlap or contact query calls: pairs placed so that one
// axis parts them by a gap from zero up to a few thousand float steps, on either side, under
// rotations, scales from 1e-3 to 1e3, skews and mirrors, plus random pairs and NaN and
// infinite placements. What each call gives (the result and every contact pair, bit for
// bit) is folded into one digest per pair, taken from the plain one-axis computation, so a
// shortcut that calls a touching pair apart, or the reverse, fails here.

namespace {


// Raw mt19937 words and double arithmetic only, so the table is the same everywhere.
class StorelessInput2D {
	std::mt19937 rng;

public:
	explicit StorelessInput2D(uint32_t p_seed) :
			rng(p_seed) {}

	uint32_t word() { return uint32_t(rng()); }
	double unit() { return double(word() >> 8) / 16777216.0; }
	double range(double p_lo, double p_hi) { return p_lo + (p_hi - p_lo) * unit(); }

	// A rotation (maybe mirrored) scaled by p_scale, sometimes skewed or scaled per axis.
	void basis(double p_scale, double r_x[2], double r_y[2]) {
		double a = range(-3.2, 3.2);
		double c = std::cos(a), s = std::sin(a);
		r_x[0] = c * p_scale;
		r_x[1] = s * p_scale;
		r_y[0] = -s * p_scale;
		r_y[1] = c * p_scale;
		switch (word() % 6) {
			case 0: // mirrored
				r_y[0] = -r_y[0];
				r_y[1] = -r_y[1];
				break;
			case 1: { // scaled per axis
				double k = range(0.3, 3);
				r_y[0] *= k;
				r_y[1] *= k;
			} break;
			case 2: { // skewed, slightly or clearly
				double k = word() % 2 ? 1e-6 * range(1, 30) : range(0.1, 0.8);
				r_y[0] += r_x[0] * k;
				r_y[1] += r_x[1] * k;
			} break;
			default:
				break;
		}
	}
};

Transform2D make_transform(const double p_x[2], const double p_y[2], const double p_o[2]) {
	Transform2D t;
	t.elements[0] = Vector2(real_t(p_x[0]), real_t(p_x[1]));
	t.elements[1] = Vector2(real_t(p_y[0]), real_t(p_y[1]));
	t.elements[2] = Vector2(real_t(p_o[0]), real_t(p_o[1]));
	return t;
}

// The points of a shape placed by t, in double.
void place(const Transform2D &p_t, const std::vector<Vector2> &p_local, std::vector<double> &r_x, std::vector<double> &r_y) {
	r_x.clear();
	r_y.clear();
	for (const Vector2 &p : p_local) {
		r_x.push_back(double(p_t.elements[0].x) * p.x + double(p_t.elements[1].x) * p.y + p_t.elements[2].x);
		r_y.push_back(double(p_t.elements[0].y) * p.x + double(p_t.elements[1].y) * p.y + p_t.elements[2].y);
	}
}

uint64_t storeless_digest(bool p_polygon, int p_cases) {
	StorelessInput2D in(p_polygon ? 7105u : 7104u);
	SatDigest2D d;
	// Gaps in float steps of the pair's size, on both sides of touching.
	const double steps[] = { 0, 1, -1, 2, -2, 4, -4, 16, -16, 64, -64, 256, -256, 1024, -1024, 4096, -4096, 65536, -65536 };
	const double scales[] = { 1, 1e-3, 1e3, 0.37, 2.9 };
	for (int c = 0; c < p_cases; c++) {
		double scale = scales[c % 5];
		// B: a rectangle or a convex polygon on an ellipse.
		std::unique_ptr<Shape2DSW> b;
		std::vector<Vector2> outline;
		if (!p_polygon) {
			Vector2 he(real_t(in.range(0.05, 1.5)), real_t(in.range(0.05, 1.5)));
			auto r = std::make_unique<RectangleShape2DSW>();
			r->set_data(he);
			b = std::move(r);
			for (int i = 0; i < 4; i++) {
				outline.push_back(Vector2(i & 1 ? he.x : -he.x, i & 2 ? he.y : -he.y));
			}
		} else {
			int count = 3 + int(in.word() % 6);
			double start = in.range(0, 6.3), sx = in.range(0.2, 1.5), sy = in.range(0.2, 1.5);
			PoolVector<Vector2> pts;
			for (int i = 0; i < count; i++) {
				double t = start + (i + in.range(0.2, 0.8)) * 6.283185307179586 / count;
				Vector2 p(real_t(sx * std::cos(t)), real_t(sy * std::sin(t)));
				pts.push_back(p);
				outline.push_back(p);
			}
			auto s = std::make_unique<ConvexPolygonShape2DSW>();
			s->set_data(pts);
			b = std::move(s);
		}
		double bx[2], by[2], bo[2] = { in.range(-2, 2) * scale, in.range(-2, 2) * scale };
		in.basis(scale, bx, by);
		Transform2D xb = make_transform(bx, by, bo);

		// A: a segment, sometimes a point.
		Vector2 a0(real_t(in.range(-1.5, 1.5)), real_t(in.range(-1.5, 1.5)));
		Vector2 a1 = in.word() % 20 ? Vector2(real_t(in.range(-1.5, 1.5)), real_t(in.range(-1.5, 1.5))) : a0;
		auto a = std::make_unique<SegmentShape2DSW>();
		a->set_data(Rect2(a0, a1));
		double ax[2], ay[2], ao[2] = { in.range(-2, 2) * scale, in.range(-2, 2) * scale };
		in.basis(scale, ax, ay);
		Transform2D xa = make_transform(ax, ay, ao);

		// Move A along one axis so that it stands a chosen gap from B: the segment's normal,
		// an edge normal of B, or a random direction.
		std::vector<double> px, py, qx, qy;
		place(xa, { a0, a1 }, px, py);
		place(xb, outline, qx, qy);
		double wx, wy;
		uint32_t kind = in.word() % 4;
		if (kind == 0) {
			wx = py[1] - py[0];
			wy = px[0] - px[1];
		} else if (kind == 1) {
			size_t i = in.word() % outline.size(), j = (i + 1) % outline.size();
			wx = qy[j] - qy[i];
			wy = qx[i] - qx[j];
		} else {
			double t = in.range(0, 6.3);
			wx = std::cos(t);
			wy = std::sin(t);
		}
		double wl = std::sqrt(wx * wx + wy * wy);
		if (wl > 0) {
			wx /= wl;
			wy /= wl;
			double max_a = -1e300, min_b = 1e300;
			for (size_t i = 0; i < px.size(); i++) {
				max_a = std::max(max_a, px[i] * wx + py[i] * wy);
			}
			for (size_t i = 0; i < qx.size(); i++) {
				min_b = std::min(min_b, qx[i] * wx + qy[i] * wy);
			}
			double size = std::fabs(ao[0]) + std::fabs(ao[1]) + std::fabs(bo[0]) + std::fabs(bo[1]) + 3 * scale;
			double gap = steps[in.word() % (sizeof(steps) / sizeof(steps[0]))] * size * std::ldexp(1.0, -24);
			double shift = (min_b - max_a) - gap;
			xa.elements[2] += Vector2(real_t(wx * shift), real_t(wy * shift));
		}
		// Now and then a NaN or an infinity somewhere.
		uint32_t odd = in.word() % 40;
		if (odd == 0) {
			xa.elements[in.word() % 3][in.word() % 2] = std::numeric_limits<real_t>::quiet_NaN();
		} else if (odd == 1) {
			xb.elements[in.word() % 3][in.word() % 2] = std::numeric_limits<real_t>::infinity();
		}

		const Vector2 motion(real_t(in.range(-1, 1) * scale), real_t(in.range(-1, 1) * scale));
		const real_t margin = real_t(in.range(0, 0.1) * scale);
		for (int variant = 0; variant < 8; variant++) {
			Vector2 ma = variant & 1 ? motion : Vector2();
			Vector2 mb = variant & 2 ? -motion : Vector2();
			real_t g = variant & 4 ? margin : 0;
			for (int order = 0; order < 2; order++) {
				for (int with_callback = 0; with_callback < 2; with_callback++) {
					CollisionCallbackResult2D callback = with_callback ? SatDigest2D::record<0xabcdu> : nullptr;
					bool hit = order == 0 ?
							sat_2d_calculate_penetration(a.get(), xa, ma, b.get(), xb, mb, callback, &d, false, nullptr, g, g) :
							sat_2d_calculate_penetration(b.get(), xb, mb, a.get(), xa, ma, callback, &d, true, nullptr, g, g);
					d.add(uint32_t(hit) | uint32_t(variant << 4) | uint32_t(order << 8) | uint32_t(with_callback << 12));
				}
			}
		}
	}
	return d.h;
}

TEST(SatSegmentRowWithoutStore2D, NearlyTouchingPairsGiveTheRecordedBits) {
	const uint64_t rectangle = storeless_digest(false, 30000);
	const uint64_t polygon = storeless_digest(true, 30000);
	EXPECT_EQ(rectangle, 0x8908476f3e3a3183ull) << "segment and rectangle: 0x" << std::hex << rectangle << "ull";
	EXPECT_EQ(polygon, 0x9cf130c0e30fa6bfull) << "segment and polygon: 0x" << std::hex << polygon << "ull";
}

} // namespace

namespace {
struct StorelessPair2D {
	Vector2 a, b;
	Transform2D xa, xb;
	Vector2 points[4];
};

// A point segment touching an outline some 1e-22 across, below the size the shortcut
// trusts; and a segment crossing an outline of unit size, apart on no axis but by
// less than 2^-26 of the pair's size on one.
const StorelessPair2D pairs[] = {
	{ Vector2(0x1.84afb4p-76f, 0x1.9b4f98p-73f), Vector2(0x1.84afb4p-76f, 0x1.9b4f98p-73f),
			Transform2D(1, 0, 0, 1, -0x1.b1adb4p-74f, -0x1.fc75ccp-75f),
			Transform2D(0x1.781878p-1f, 0x1.5b69d8p-1f, -0x1.5b69d8p-1f, 0x1.781878p-1f, -0x1.ff788cp-74f, 0x1.6ca0acp-74f),
			{ Vector2(0x1.460548p-73f, 0x1.40d42cp-78f), Vector2(0x1.0efabap-73f, 0x1.f9e9b4p-78f),
					Vector2(0x1.003c6ep-73f, 0x1.0e406ep-77f), Vector2(-0x1.44c0bep-73f, 0x1.46c2ep-78f) } },
	{ Vector2(0x1.89424ap+1f, 0x1.dcf234p+1f), Vector2(-0x1.86985ap+1f, -0x1.d38d2cp+1f),
			Transform2D(1, 0, 0, 1, -0x1.317e52p-1f, -0x1.75175p-1f),
			Transform2D(0x1.5e91f2p-1f, -0x1.7527aap-1f, -0x1.7527aap-1f, -0x1.5e91f2p-1f, 0x1.62b274p-6f, -0x1.f8034cp-5f),
			{ Vector2(0x1.2a860ap-5f, 0x1.3fd4dp-6f), Vector2(-0x1.a9c658p-5f, 0x1.e6ace8p-7f),
					Vector2(-0x1.0f6602p-4f, -0x1.3be374p-8f), Vector2(-0x1.f7da26p-5f, -0x1.3e0bdap-7f) } },
};

TEST(SatSegmentRowWithoutStore2D, TinyAndBarelyCrossingPairsCollideWithoutAStore) {
	for (const StorelessPair2D &p : pairs) {
		SegmentShape2DSW segment;
		segment.set_data(Rect2(p.a, p.b));
		PoolVector<Vector2> pts;
		for (const Vector2 &v : p.points) {
			pts.push_back(v);
		}
		ConvexPolygonShape2DSW polygon;
		polygon.set_data(pts);
		for (int stored = 0; stored < 2; stored++) {
			Vector2 axis;
			SatDigest2D d;
			EXPECT_TRUE(sat_2d_calculate_penetration(&segment, p.xa, Vector2(), &polygon, p.xb, Vector2(),
					SatDigest2D::record<1>, &d, false, stored ? &axis : nullptr, 0, 0))
					<< "pair " << &p - pairs << (stored ? " with a stored axis" : "");
		}
	}
}
} // namespace
