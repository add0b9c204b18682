#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <random>
#include <vector>

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_polygon_shape.h>

#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"

// The segment row of the 2D separating-axis dispatcher against Box2D 2.4 (libbox2d-dev)
// on the same random pairs, at rest: segment–circle against b2CollideEdgeAndCircle,
// segment–rectangle and segment–polygon against b2CollideEdgeAndPolygon (both with
// contacts), segment–segment and segment–capsule against b2TestOverlap (overlap only; a
// capsule is an edge with its radius). Box2D's skin radius is 0 throughout. The cast,
// margin and warm-cache runs of the same pairs are reported on their own, and so are the
// segment–rectangle and segment–polygon pairs split into those apart and those touching.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and
// compare the medians.

namespace {

const int PAIRS = 1024;

enum Kind {
	KIND_SEGMENT,
	KIND_CIRCLE,
	KIND_RECTANGLE,
	KIND_CAPSULE,
	KIND_POLYGON,
};

struct Pair {
	std::unique_ptr<SegmentShape2DSW> a;
	std::unique_ptr<Shape2DSW> b;
	Transform2D xa, xb;
	b2EdgeShape edge_a;
	b2EdgeShape edge_b;
	b2CircleShape circle_b;
	b2PolygonShape polygon_b;
	b2Transform bxa, bxb;
	Vector2 motion;
	Vector2 cached;
};

b2Vec2 b2v(const Vector2 &p_v) {
	return b2Vec2(p_v.x, p_v.y);
}

// Outlines come in pool arrays, which need the allocation table: without it every polygon
// is refused and stays empty, and never collides.
void ensure_pools() {
	static bool ready = []() {
		PoolAllocationTable::create();
		return true;
	}();
	(void)ready;
}

std::vector<Pair> make_pairs(Kind p_kind) {
	ensure_pools();
	std::mt19937 rng(5601 + p_kind);
	std::uniform_real_distribution<float> u(-1, 1);
	std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
	std::vector<Pair> pairs(PAIRS);
	for (Pair &p : pairs) {
		Vector2 a0(u(rng) * 2, u(rng) * 2), a1(u(rng) * 2, u(rng) * 2);
		p.a = std::make_unique<SegmentShape2DSW>();
		p.a->set_data(Rect2(a0, a1));
		p.edge_a.SetTwoSided(b2v(a0), b2v(a1));
		p.edge_a.m_radius = 0;
		float ra = angle(rng), rb = angle(rng);
		Vector2 oa(u(rng), u(rng)), ob(u(rng) * 2, u(rng) * 2);
		p.xa = Transform2D(ra, oa);
		p.xb = Transform2D(rb, ob);
		p.bxa.Set(b2v(oa), ra);
		p.bxb.Set(b2v(ob), rb);
		p.motion = Vector2(u(rng), u(rng));
		switch (p_kind) {
			case KIND_SEGMENT: {
				Vector2 b0(u(rng) * 2, u(rng) * 2), b1(u(rng) * 2, u(rng) * 2);
				auto s = std::make_unique<SegmentShape2DSW>();
				s->set_data(Rect2(b0, b1));
				p.b = std::move(s);
				p.edge_b.SetTwoSided(b2v(b0), b2v(b1));
				p.edge_b.m_radius = 0;
			} break;
			case KIND_CIRCLE: {
				float r = 0.2f + (u(rng) + 1) * 0.5f;
				auto s = std::make_unique<CircleShape2DSW>();
				s->set_data(r);
				p.b = std::move(s);
				p.circle_b.m_radius = r;
			} break;
			case KIND_RECTANGLE: {
				Vector2 he(0.2f + (u(rng) + 1) * 0.5f, 0.2f + (u(rng) + 1) * 0.5f);
				auto s = std::make_unique<RectangleShape2DSW>();
				s->set_data(he);
				p.b = std::move(s);
				p.polygon_b.SetAsBox(he.x, he.y);
				p.polygon_b.m_radius = 0;
			} break;
			case KIND_CAPSULE: {
				float r = 0.2f + (u(rng) + 1) * 0.3f, h = (u(rng) + 1) * 1.0f;
				auto s = std::make_unique<CapsuleShape2DSW>();
				s->set_data(Vector2(r, h));
				p.b = std::move(s);
				p.edge_b.SetTwoSided(b2Vec2(0, -h * 0.5f), b2Vec2(0, h * 0.5f));
				p.edge_b.m_radius = r;
			} break;
			case KIND_POLYGON: {
				// A hexagon, the same outline for both.
				float r = 0.3f + (u(rng) + 1) * 0.5f;
				PoolVector<Vector2> pts;
				b2Vec2 bpts[6];
				for (int i = 0; i < 6; i++) {
					float t = i * 6.2831853f / 6;
					pts.push_back(Vector2(r * std::cos(t), r * std::sin(t)));
					bpts[i] = b2Vec2(r * std::cos(t), r * std::sin(t));
				}
				auto s = std::make_unique<ConvexPolygonShape2DSW>();
				s->set_data(pts);
				p.b = std::move(s);
				p.polygon_b.Set(bpts, 6);
				p.polygon_b.m_radius = 0;
			} break;
		}
	}
	return pairs;
}

int contact_count = 0;
void count_contact(const Vector2 &, const Vector2 &, void *) {
	contact_count++;
}

// Box2D's collide routines leave the manifold in the shapes' local frames, without the world
// normal or points; our routines hand world points on both shapes to the callback. The
// "_world" reference rows add b2WorldManifold::Initialize for every touching pair, the step
// Box2D's contact solver takes next, to show the cost of the same answer.
float world_manifold(const b2Manifold &p_m, const b2Transform &p_xa, float p_ra, const b2Transform &p_xb, float p_rb) {
	if (p_m.pointCount == 0) {
		return 0;
	}
	b2WorldManifold w;
	w.Initialize(&p_m, p_xa, p_ra, p_xb, p_rb);
	return w.normal.x + w.points[0].x;
}

enum Mode {
	MODE_PLAIN,
	MODE_CAST,
	MODE_MARGIN,
	MODE_WARM,
};

void BM_Zarvo(benchmark::State &state, Kind p_kind, Mode p_mode) {
	std::vector<Pair> pairs = make_pairs(p_kind);
	// The reference of segment–segment and segment–capsule answers overlap only.
	bool contacts = p_kind != KIND_SEGMENT && p_kind != KIND_CAPSULE;
	int hits = 0;
	for (auto _ : state) {
		for (Pair &p : pairs) {
			Vector2 motion = p_mode == MODE_CAST ? p.motion : Vector2();
			real_t margin = p_mode == MODE_MARGIN ? 0.05f : 0;
			hits += sat_2d_calculate_penetration(p.a.get(), p.xa, motion, p.b.get(), p.xb, Vector2(),
					contacts ? count_contact : nullptr, nullptr, false, p_mode == MODE_WARM ? &p.cached : nullptr, margin, margin);
		}
	}
	benchmark::DoNotOptimize(hits);
	benchmark::DoNotOptimize(contact_count);
	state.counters["hit_rate"] = double(hits) / double(state.iterations() * PAIRS);
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

void BM_Box2D(benchmark::State &state, Kind p_kind, bool p_world = false) {
	std::vector<Pair> pairs = make_pairs(p_kind);
	int hits = 0;
	float sum = 0;
	for (auto _ : state) {
		for (Pair &p : pairs) {
			b2Manifold m;
			switch (p_kind) {
				case KIND_CIRCLE:
					b2CollideEdgeAndCircle(&m, &p.edge_a, p.bxa, &p.circle_b, p.bxb);
					hits += m.pointCount;
					if (p_world) {
						sum += world_manifold(m, p.bxa, p.edge_a.m_radius, p.bxb, p.circle_b.m_radius);
					}
					break;
				case KIND_RECTANGLE:
				case KIND_POLYGON:
					b2CollideEdgeAndPolygon(&m, &p.edge_a, p.bxa, &p.polygon_b, p.bxb);
					hits += m.pointCount;
					if (p_world) {
						sum += world_manifold(m, p.bxa, p.edge_a.m_radius, p.bxb, p.polygon_b.m_radius);
					}
					break;
				default:
					hits += b2TestOverlap(&p.edge_a, 0, &p.edge_b, 0, p.bxa, p.bxb);
					break;
			}
		}
	}
	benchmark::DoNotOptimize(hits);
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations() * PAIRS);
}

// The pairs of one kind split by their outcome: those apart and those touching, each side
// on its own list, so that each cost is seen without the other (and without the branch
// between them going either way).
std::vector<const Pair *> pairs_by_outcome(const std::vector<Pair> &p_pairs, bool p_touching) {
	std::vector<const Pair *> chosen;
	for (const Pair &p : p_pairs) {
		bool hit = sat_2d_calculate_penetration(
				p.a.get(), p.xa, Vector2(), p.b.get(), p.xb, Vector2(), nullptr, nullptr, false, nullptr, 0, 0);
		if (hit == p_touching) {
			chosen.push_back(&p);
		}
	}
	return chosen;
}

void BM_ZarvoSplit(benchmark::State &state, Kind p_kind, bool p_touching) {
	std::vector<Pair> all = make_pairs(p_kind);
	std::vector<const Pair *> pairs = pairs_by_outcome(all, p_touching);
	int hits = 0;
	for (auto _ : state) {
		for (const Pair *p : pairs) {
			hits += sat_2d_calculate_penetration(
					p->a.get(), p->xa, Vector2(), p->b.get(), p->xb, Vector2(), count_contact, nullptr, false, nullptr, 0, 0);
		}
	}
	benchmark::DoNotOptimize(hits);
	benchmark::DoNotOptimize(contact_count);
	state.counters["pairs"] = double(pairs.size());
	state.SetItemsProcessed(state.iterations() * pairs.size());
}

void BM_Box2DSplit(benchmark::State &state, Kind p_kind, bool p_touching) {
	std::vector<Pair> all = make_pairs(p_kind);
	std::vector<const Pair *> pairs = pairs_by_outcome(all, p_touching);
	int hits = 0;
	for (auto _ : state) {
		for (const Pair *p : pairs) {
			b2Manifold m;
			b2CollideEdgeAndPolygon(&m, &p->edge_a, p->bxa, &p->polygon_b, p->bxb);
			hits += m.pointCount;
		}
	}
	benchmark::DoNotOptimize(hits);
	state.counters["pairs"] = double(pairs.size());
	state.SetItemsProcessed(state.iterations() * pairs.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_Zarvo, segment_circle, KIND_CIRCLE, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2D, segment_circle, KIND_CIRCLE);
BENCHMARK_CAPTURE(BM_Zarvo, segment_rectangle, KIND_RECTANGLE, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2D, segment_rectangle, KIND_RECTANGLE);
BENCHMARK_CAPTURE(BM_Zarvo, segment_polygon, KIND_POLYGON, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2D, segment_polygon, KIND_POLYGON);
BENCHMARK_CAPTURE(BM_Zarvo, segment_segment, KIND_SEGMENT, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2D, segment_segment, KIND_SEGMENT);
BENCHMARK_CAPTURE(BM_Zarvo, segment_capsule, KIND_CAPSULE, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2D, segment_capsule, KIND_CAPSULE);
BENCHMARK_CAPTURE(BM_Box2D, segment_circle_world, KIND_CIRCLE, true);
BENCHMARK_CAPTURE(BM_Box2D, segment_rectangle_world, KIND_RECTANGLE, true);
BENCHMARK_CAPTURE(BM_Box2D, segment_polygon_world, KIND_POLYGON, true);
BENCHMARK_CAPTURE(BM_ZarvoSplit, segment_rectangle_apart, KIND_RECTANGLE, false);
BENCHMARK_CAPTURE(BM_Box2DSplit, segment_rectangle_apart, KIND_RECTANGLE, false);
BENCHMARK_CAPTURE(BM_ZarvoSplit, segment_rectangle_touching, KIND_RECTANGLE, true);
BENCHMARK_CAPTURE(BM_Box2DSplit, segment_rectangle_touching, KIND_RECTANGLE, true);
BENCHMARK_CAPTURE(BM_ZarvoSplit, segment_polygon_apart, KIND_POLYGON, false);
BENCHMARK_CAPTURE(BM_Box2DSplit, segment_polygon_apart, KIND_POLYGON, false);
BENCHMARK_CAPTURE(BM_ZarvoSplit, segment_polygon_touching, KIND_POLYGON, true);
BENCHMARK_CAPTURE(BM_Box2DSplit, segment_polygon_touching, KIND_POLYGON, true);
BENCHMARK_CAPTURE(BM_Zarvo, segment_polygon_cast, KIND_POLYGON, MODE_CAST);
BENCHMARK_CAPTURE(BM_Zarvo, segment_polygon_margin, KIND_POLYGON, MODE_MARGIN);
BENCHMARK_CAPTURE(BM_Zarvo, segment_polygon_warm, KIND_POLYGON, MODE_WARM);
BENCHMARK_CAPTURE(BM_Zarvo, segment_capsule_cast, KIND_CAPSULE, MODE_CAST);
BENCHMARK_CAPTURE(BM_Zarvo, segment_capsule_margin, KIND_CAPSULE, MODE_MARGIN);
BENCHMARK_CAPTURE(BM_Zarvo, segment_capsule_warm, KIND_CAPSULE, MODE_WARM);

// The circle row against the same references, a circle as shape A: circle–circle against
// b2CollideCircles, circle–rectangle and circle–polygon against b2CollidePolygonAndCircle,
// circle–capsule against b2CollideEdgeAndCircle (the capsule an edge with its radius), all
// with contacts.

namespace {

struct CirclePair {
	CircleShape2DSW a;
	std::unique_ptr<Shape2DSW> b;
	Transform2D xa, xb;
	b2CircleShape circle_a;
	b2CircleShape circle_b;
	b2EdgeShape edge_b;
	b2PolygonShape polygon_b;
	b2Transform bxa, bxb;
	Vector2 motion;
	Vector2 cached;
};

std::vector<CirclePair> make_circle_pairs(Kind p_kind) {
	// The partners of the segment row's pairs, in the same places, against a circle.
	std::vector<Pair> partners = make_pairs(p_kind);
	std::mt19937 rng(5701 + p_kind);
	std::uniform_real_distribution<float> u(-1, 1);
	std::vector<CirclePair> pairs(PAIRS);
	for (int i = 0; i < PAIRS; i++) {
		CirclePair &p = pairs[i];
		Pair &q = partners[i];
		float r = 0.2f + (u(rng) + 1) * 0.5f;
		p.a.set_data(r);
		p.circle_a.m_radius = r;
		p.b = std::move(q.b);
		p.xa = q.xa;
		p.xb = q.xb;
		p.bxa = q.bxa;
		p.bxb = q.bxb;
		p.circle_b = q.circle_b;
		p.edge_b = q.edge_b;
		p.polygon_b = q.polygon_b;
		p.motion = q.motion;
	}
	return pairs;
}

void BM_ZarvoCircle(benchmark::State &state, Kind p_kind, Mode p_mode) {
	std::vector<CirclePair> pairs = make_circle_pairs(p_kind);
	int hits = 0;
	for (auto _ : state) {
		for (CirclePair &p : pairs) {
			Vector2 motion = p_mode == MODE_CAST ? p.motion : Vector2();
			real_t margin = p_mode == MODE_MARGIN ? 0.05f : 0;
			hits += sat_2d_calculate_penetration(&p.a, p.xa, motion, p.b.get(), p.xb, Vector2(), count_contact, nullptr, false,
					p_mode == MODE_WARM ? &p.cached : nullptr, margin, margin);
		}
	}
	// The share of pairs that collide keeps the calls alive, and shows both sides agree. (GCC
	// 12 at -O3 loses the sum through DoNotOptimize's "+m,r" operand.)
	state.SetItemsProcessed(state.iterations() * PAIRS);
	state.counters["hits"] = double(hits) / double(state.iterations() * PAIRS);
}

void BM_Box2DCircle(benchmark::State &state, Kind p_kind, bool p_world = false) {
	std::vector<CirclePair> pairs = make_circle_pairs(p_kind);
	int hits = 0;
	float sum = 0;
	for (auto _ : state) {
		for (CirclePair &p : pairs) {
			b2Manifold m;
			switch (p_kind) {
				case KIND_CIRCLE:
					b2CollideCircles(&m, &p.circle_a, p.bxa, &p.circle_b, p.bxb);
					if (p_world) {
						sum += world_manifold(m, p.bxa, p.circle_a.m_radius, p.bxb, p.circle_b.m_radius);
					}
					break;
				case KIND_CAPSULE:
					b2CollideEdgeAndCircle(&m, &p.edge_b, p.bxb, &p.circle_a, p.bxa);
					if (p_world) {
						sum += world_manifold(m, p.bxb, p.edge_b.m_radius, p.bxa, p.circle_a.m_radius);
					}
					break;
				default:
					b2CollidePolygonAndCircle(&m, &p.polygon_b, p.bxb, &p.circle_a, p.bxa);
					if (p_world) {
						sum += world_manifold(m, p.bxb, p.polygon_b.m_radius, p.bxa, p.circle_a.m_radius);
					}
					break;
			}
			hits += m.pointCount;
		}
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations() * PAIRS);
	state.counters["hits"] = double(hits) / double(state.iterations() * PAIRS);
}

} // namespace

BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_circle, KIND_CIRCLE, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DCircle, circle_circle, KIND_CIRCLE);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_rectangle, KIND_RECTANGLE, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DCircle, circle_rectangle, KIND_RECTANGLE);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_capsule, KIND_CAPSULE, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DCircle, circle_capsule, KIND_CAPSULE);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_polygon, KIND_POLYGON, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DCircle, circle_polygon, KIND_POLYGON);
BENCHMARK_CAPTURE(BM_Box2DCircle, circle_circle_world, KIND_CIRCLE, true);
BENCHMARK_CAPTURE(BM_Box2DCircle, circle_rectangle_world, KIND_RECTANGLE, true);
BENCHMARK_CAPTURE(BM_Box2DCircle, circle_capsule_world, KIND_CAPSULE, true);
BENCHMARK_CAPTURE(BM_Box2DCircle, circle_polygon_world, KIND_POLYGON, true);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_circle_cast, KIND_CIRCLE, MODE_CAST);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_circle_margin, KIND_CIRCLE, MODE_MARGIN);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_circle_warm, KIND_CIRCLE, MODE_WARM);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_rectangle_cast, KIND_RECTANGLE, MODE_CAST);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_rectangle_margin, KIND_RECTANGLE, MODE_MARGIN);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_rectangle_warm, KIND_RECTANGLE, MODE_WARM);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_capsule_cast, KIND_CAPSULE, MODE_CAST);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_capsule_margin, KIND_CAPSULE, MODE_MARGIN);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_capsule_warm, KIND_CAPSULE, MODE_WARM);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_polygon_cast, KIND_POLYGON, MODE_CAST);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_polygon_margin, KIND_POLYGON, MODE_MARGIN);
BENCHMARK_CAPTURE(BM_ZarvoCircle, circle_polygon_warm, KIND_POLYGON, MODE_WARM);

// The rectangle, capsule and polygon rows against Box2D on the same random pairs, at rest
// and with contacts: rectangle–rectangle, rectangle–polygon and polygon–polygon (4 and 8
// vertices) against b2CollidePolygons, rectangle–capsule and capsule–polygon against
// b2CollideEdgeAndPolygon (a capsule is an edge with its radius), capsule–capsule against
// b2TestOverlap (overlap only). Cast, margin and warm-cache runs are reported on their
// own, so are the capsule pairs split into those apart and those touching, and so is the
// margin polygon pair, whose vertex pairs make it cubic in the vertex count: its time at
// 64 and 256 vertices gives the cost at the outline's limit.

namespace {

enum RowKind {
	ROW_RECTANGLE_RECTANGLE,
	ROW_RECTANGLE_POLYGON,
	ROW_POLYGON_POLYGON_4,
	ROW_POLYGON_POLYGON_8,
	ROW_RECTANGLE_CAPSULE,
	ROW_CAPSULE_POLYGON,
	ROW_CAPSULE_CAPSULE,
};

struct RowShape {
	std::unique_ptr<Shape2DSW> ours;
	b2PolygonShape polygon;
	b2EdgeShape edge;
};

struct RowPair {
	RowShape a, b;
	Transform2D xa, xb;
	b2Transform bxa, bxb;
	Vector2 motion;
	Vector2 cached;
};

// 0 a rectangle, 1 a capsule, n > 1 a polygon of n vertices.
RowShape make_row_shape(std::mt19937 &p_rng, int p_what) {
	std::uniform_real_distribution<float> u(0, 1);
	RowShape s;
	if (p_what == 0) {
		Vector2 he(0.2f + u(p_rng), 0.2f + u(p_rng));
		auto r = std::make_unique<RectangleShape2DSW>();
		r->set_data(he);
		s.ours = std::move(r);
		s.polygon.SetAsBox(he.x, he.y);
		s.polygon.m_radius = 0;
	} else if (p_what == 1) {
		float r = 0.2f + u(p_rng) * 0.5f, h = u(p_rng) * 2;
		auto c = std::make_unique<CapsuleShape2DSW>();
		c->set_data(Vector2(r, h));
		s.ours = std::move(c);
		s.edge.SetTwoSided(b2Vec2(0, -h * 0.5f), b2Vec2(0, h * 0.5f));
		s.edge.m_radius = r;
	} else {
		float r = 0.3f + u(p_rng);
		float start = u(p_rng) * 6.2831853f;
		PoolVector<Vector2> pts;
		b2Vec2 bpts[8];
		for (int i = 0; i < p_what; i++) {
			float t = start + (i + 0.2f + u(p_rng) * 0.6f) * 6.2831853f / p_what;
			pts.push_back(Vector2(r * std::cos(t), r * std::sin(t)));
			if (i < 8) {
				bpts[i] = b2Vec2(r * std::cos(t), r * std::sin(t));
			}
		}
		auto p = std::make_unique<ConvexPolygonShape2DSW>();
		p->set_data(pts);
		s.ours = std::move(p);
		if (p_what <= 8) {
			s.polygon.Set(bpts, p_what);
			s.polygon.m_radius = 0;
		}
	}
	return s;
}

std::vector<RowPair> make_row_pairs(RowKind p_kind, int p_vertices = 0) {
	static const int shapes[][2] = { { 0, 0 }, { 0, 8 }, { 4, 4 }, { 8, 8 }, { 0, 1 }, { 1, 8 }, { 1, 1 } };
	ensure_pools();
	std::mt19937 rng(5812 + p_kind);
	std::uniform_real_distribution<float> u(-1, 1);
	std::vector<RowPair> pairs(p_vertices ? 16 : PAIRS);
	for (RowPair &p : pairs) {
		p.a = make_row_shape(rng, p_vertices ? p_vertices : shapes[p_kind][0]);
		p.b = make_row_shape(rng, p_vertices ? p_vertices : shapes[p_kind][1]);
		float ra = u(rng) * 3.14159f, rb = u(rng) * 3.14159f;
		// The big outlines overlap, so that no axis ends the call early.
		Vector2 oa(u(rng), u(rng)), ob = p_vertices ? oa + Vector2(0.1f, 0) : Vector2(u(rng) * 1.5f, u(rng) * 1.5f);
		p.xa = Transform2D(ra, oa);
		p.xb = Transform2D(rb, ob);
		p.bxa.Set(b2v(oa), ra);
		p.bxb.Set(b2v(ob), rb);
		p.motion = Vector2(u(rng), u(rng));
	}
	return pairs;
}

void BM_ZarvoRows(benchmark::State &state, RowKind p_kind, Mode p_mode) {
	std::vector<RowPair> pairs = make_row_pairs(p_kind);
	bool contacts = p_kind != ROW_CAPSULE_CAPSULE;
	int hits = 0;
	for (auto _ : state) {
		for (RowPair &p : pairs) {
			Vector2 motion = p_mode == MODE_CAST ? p.motion : Vector2();
			real_t margin = p_mode == MODE_MARGIN ? 0.05f : 0;
			hits += sat_2d_calculate_penetration(p.a.ours.get(), p.xa, motion, p.b.ours.get(), p.xb, Vector2(),
					contacts ? count_contact : nullptr, nullptr, false, p_mode == MODE_WARM ? &p.cached : nullptr, margin, margin);
		}
	}
	benchmark::DoNotOptimize(hits);
	benchmark::DoNotOptimize(contact_count);
	state.counters["hit_rate"] = double(hits) / double(state.iterations() * pairs.size());
	state.SetItemsProcessed(state.iterations() * pairs.size());
}

void BM_Box2DRows(benchmark::State &state, RowKind p_kind, bool p_world = false) {
	std::vector<RowPair> pairs = make_row_pairs(p_kind);
	int hits = 0;
	float sum = 0;
	for (auto _ : state) {
		for (RowPair &p : pairs) {
			b2Manifold m;
			switch (p_kind) {
				case ROW_RECTANGLE_CAPSULE:
					b2CollideEdgeAndPolygon(&m, &p.b.edge, p.bxb, &p.a.polygon, p.bxa);
					hits += m.pointCount;
					if (p_world) {
						sum += world_manifold(m, p.bxb, p.b.edge.m_radius, p.bxa, p.a.polygon.m_radius);
					}
					break;
				case ROW_CAPSULE_POLYGON:
					b2CollideEdgeAndPolygon(&m, &p.a.edge, p.bxa, &p.b.polygon, p.bxb);
					hits += m.pointCount;
					if (p_world) {
						sum += world_manifold(m, p.bxa, p.a.edge.m_radius, p.bxb, p.b.polygon.m_radius);
					}
					break;
				case ROW_CAPSULE_CAPSULE:
					hits += b2TestOverlap(&p.a.edge, 0, &p.b.edge, 0, p.bxa, p.bxb);
					break;
				default:
					b2CollidePolygons(&m, &p.a.polygon, p.bxa, &p.b.polygon, p.bxb);
					hits += m.pointCount;
					if (p_world) {
						sum += world_manifold(m, p.bxa, p.a.polygon.m_radius, p.bxb, p.b.polygon.m_radius);
					}
					break;
			}
		}
	}
	benchmark::DoNotOptimize(hits);
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations() * pairs.size());
}

// The capsule pairs split by their outcome, as the segment rows' are.
std::vector<const RowPair *> row_pairs_by_outcome(const std::vector<RowPair> &p_pairs, bool p_touching) {
	std::vector<const RowPair *> chosen;
	for (const RowPair &p : p_pairs) {
		bool hit = sat_2d_calculate_penetration(
				p.a.ours.get(), p.xa, Vector2(), p.b.ours.get(), p.xb, Vector2(), nullptr, nullptr, false, nullptr, 0, 0);
		if (hit == p_touching) {
			chosen.push_back(&p);
		}
	}
	return chosen;
}

void BM_ZarvoRowsSplit(benchmark::State &state, RowKind p_kind, bool p_touching) {
	std::vector<RowPair> all = make_row_pairs(p_kind);
	std::vector<const RowPair *> pairs = row_pairs_by_outcome(all, p_touching);
	int hits = 0;
	for (auto _ : state) {
		for (const RowPair *p : pairs) {
			hits += sat_2d_calculate_penetration(
					p->a.ours.get(), p->xa, Vector2(), p->b.ours.get(), p->xb, Vector2(), nullptr, nullptr, false, nullptr, 0, 0);
		}
	}
	benchmark::DoNotOptimize(hits);
	state.counters["pairs"] = double(pairs.size());
	state.SetItemsProcessed(state.iterations() * pairs.size());
}

void BM_Box2DRowsSplit(benchmark::State &state, RowKind p_kind, bool p_touching) {
	std::vector<RowPair> all = make_row_pairs(p_kind);
	std::vector<const RowPair *> pairs = row_pairs_by_outcome(all, p_touching);
	int hits = 0;
	for (auto _ : state) {
		for (const RowPair *p : pairs) {
			hits += b2TestOverlap(&p->a.edge, 0, &p->b.edge, 0, p->bxa, p->bxb);
		}
	}
	benchmark::DoNotOptimize(hits);
	state.counters["pairs"] = double(pairs.size());
	state.SetItemsProcessed(state.iterations() * pairs.size());
}

// Two overlapping outlines of state.range(0) vertices each, with margins.
void BM_ZarvoPolygonMarginLarge(benchmark::State &state) {
	std::vector<RowPair> pairs = make_row_pairs(ROW_POLYGON_POLYGON_8, int(state.range(0)));
	int hits = 0;
	for (auto _ : state) {
		RowPair &p = pairs[0];
		hits += sat_2d_calculate_penetration(p.a.ours.get(), p.xa, Vector2(), p.b.ours.get(), p.xb, Vector2(), count_contact,
				nullptr, false, nullptr, 0.05f, 0.05f);
	}
	benchmark::DoNotOptimize(hits);
	state.SetItemsProcessed(state.iterations());
}

// Lower bounds for the rectangle–capsule and capsule–polygon rows: only the arithmetic
// that those two routines must do per pair, in line, on the rows' own shapes and poses,
// eight lanes wide (AVX, no FMA) with packed square roots and divisions. No dispatcher, no
// test object, no cached axis, no contacts, no guard for zero lengths or near-zero axes,
// and the interval test in single precision (the routines widen parts of it to double).
// Each kernel returns its verdict and the least depth with the index of the first axis
// that reaches it, which is everything the contacts would start from, and both exit only
// after a group of eight axes, taken in the routines' order, holds a separating one: an
// exit that the routines' own rule (every axis is tried until one separates) allows, and
// never before an earlier axis has been computed. (Both kernels without a branch, every
// group judged and the verdict and the least kept as masks, measured slower on these
// pairs.)
//
// Per axis, both kernels:
// - normalise the axis: one square root, two divisions ("`Vector2::normalized`");
// - project the capsule: its local normal by two dot products with the basis columns
//   ("`Transform2D::basis_xform_inv`"), normalised again (one square root, two
//   divisions, "l = `Vector2::normalized`(...)"), the extreme point s = (l.x * radius,
//   (l.y * radius) + h), its basis image, then "greatest = dot(n, xform(T, s)) and least =
//   dot(n, xform(T, -s))" (two dot products; the image of -s is the negated image of s,
//   exactly);
// - project the other shape: one dot product per world corner or vertex, formed once per
//   call ("each taken to world space by `Transform2D::xform` and dotted with the axis");
// - judge it: sum, width, centre, half, lo, dmin, hi, dmax, the two comparisons, then
//   a = |dmin| and the candidate, which is dmax or a.
//
// Rectangle–capsule, 5 axes (one group, three lanes unused): the rectangle's x axis and y
// axis ("`Vector2::normalized` of transform A's x axis vector, then ... y axis vector"), the
// capsule's side axis ("`Vector2::normalized` of transform B's x axis vector"), then one
// axis per end ("first for f = 0.5, then for f = -0.5"). Once per call: the four world
// corners; the inverse of the rectangle's transform ("reciprocal of the basis determinant",
// one division); per end the end point "(y axis component times height) times f, plus the
// origin component", its local coordinates with the inverse, the corner on its side, and
// "`Vector2::normalized`(xform(T, corner) - q)". Per pair: 10 square roots, 21 divisions,
// 5 × (2 + 2 + 4) = 40 dot products on the axes, plus the two end points' local
// coordinates. All five axes are computed for every pair, also for those that the first
// axis separates.
//
// Capsule–polygon (8 vertices), 25 axes in four groups (seven lanes of the last unused):
// the capsule's axis ("the first column (x axis) of transform A, normalized"), then per
// vertex "E_k - v" for k = 0, 1 and its edge, the `Vector2::tangent` of the normalised
// difference of the transformed points i+1 and i ("point 0 takes the place of point n").
// Once per call: the eight vertices "transformed in full (basis and origin)" and the two
// end points. Per pair when no axis separates: 50 square roots, 100 divisions, 25 × (2 +
// 2 + 8) = 300 dot products.

struct FloorRectangleCapsule {
	float a[6]; // the rectangle's x axis, y axis, origin
	float hx, hy;
	float b[6]; // the capsule's
	float radius, height;
};

struct FloorCapsulePolygon {
	float a[6]; // the capsule's x axis, y axis, origin
	float radius, height;
	float b[6]; // the polygon's
	float px[8], py[8];
};

#define FLOOR_AVX __attribute__((target("avx")))

// p_mask ? p_b : p_a per lane, for masks from comparisons. (GCC splits _mm256_blendv_ps into
// one branch per lane in these functions.)
FLOOR_AVX inline __m256 floor_pick(__m256 p_a, __m256 p_b, __m256 p_mask) {
	return _mm256_or_ps(_mm256_and_ps(p_mask, p_b), _mm256_andnot_ps(p_mask, p_a));
}

FLOOR_AVX inline void floor_normalize(__m256 &r_x, __m256 &r_y) {
	__m256 l = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(r_x, r_x), _mm256_mul_ps(r_y, r_y)));
	r_x = _mm256_div_ps(r_x, l);
	r_y = _mm256_div_ps(r_y, l);
}

FLOOR_AVX inline void floor_capsule_range(__m256 p_nx, __m256 p_ny, const float *p_t, float p_radius, float p_height, __m256 &r_lo, __m256 &r_hi) {
	__m256 xx = _mm256_set1_ps(p_t[0]), xy = _mm256_set1_ps(p_t[1]);
	__m256 yx = _mm256_set1_ps(p_t[2]), yy = _mm256_set1_ps(p_t[3]);
	__m256 ox = _mm256_set1_ps(p_t[4]), oy = _mm256_set1_ps(p_t[5]);
	__m256 lx = _mm256_add_ps(_mm256_mul_ps(xx, p_nx), _mm256_mul_ps(xy, p_ny));
	__m256 ly = _mm256_add_ps(_mm256_mul_ps(yx, p_nx), _mm256_mul_ps(yy, p_ny));
	floor_normalize(lx, ly);
	__m256 r = _mm256_set1_ps(p_radius);
	__m256 h = floor_pick(_mm256_set1_ps(-p_height * 0.5f), _mm256_set1_ps(p_height * 0.5f),
			_mm256_cmp_ps(ly, _mm256_setzero_ps(), _CMP_GT_OQ));
	__m256 sx = _mm256_mul_ps(lx, r);
	__m256 sy = _mm256_add_ps(_mm256_mul_ps(ly, r), h);
	__m256 bx = _mm256_add_ps(_mm256_mul_ps(xx, sx), _mm256_mul_ps(yx, sy));
	__m256 by = _mm256_add_ps(_mm256_mul_ps(xy, sx), _mm256_mul_ps(yy, sy));
	__m256 g = _mm256_add_ps(_mm256_mul_ps(p_nx, _mm256_add_ps(ox, bx)), _mm256_mul_ps(p_ny, _mm256_add_ps(oy, by)));
	__m256 l = _mm256_add_ps(_mm256_mul_ps(p_nx, _mm256_sub_ps(ox, bx)), _mm256_mul_ps(p_ny, _mm256_sub_ps(oy, by)));
	r_lo = _mm256_min_ps(g, l);
	r_hi = _mm256_max_ps(g, l);
}

// The range of points (world, broadcast one by one) on eight axes.
FLOOR_AVX inline void floor_points_range(__m256 p_nx, __m256 p_ny, const float *p_x, const float *p_y, int p_count, __m256 &r_lo, __m256 &r_hi) {
	__m256 d = _mm256_add_ps(_mm256_mul_ps(p_nx, _mm256_set1_ps(p_x[0])), _mm256_mul_ps(p_ny, _mm256_set1_ps(p_y[0])));
	r_lo = d;
	r_hi = d;
	for (int i = 1; i < p_count; i++) {
		d = _mm256_add_ps(_mm256_mul_ps(p_nx, _mm256_set1_ps(p_x[i])), _mm256_mul_ps(p_ny, _mm256_set1_ps(p_y[i])));
		r_lo = _mm256_min_ps(r_lo, d);
		r_hi = _mm256_max_ps(r_hi, d);
	}
}

// Judges eight axes: the mask of those that separate, and each one's candidate depth.
FLOOR_AVX inline int floor_judge(__m256 p_min_a, __m256 p_max_a, __m256 p_min_b, __m256 p_max_b, int p_lanes, __m256 &r_candidate) {
	__m256 half_factor = _mm256_set1_ps(0.5f);
	__m256 center = _mm256_mul_ps(_mm256_add_ps(p_max_a, p_min_a), half_factor);
	__m256 half = _mm256_mul_ps(_mm256_sub_ps(p_max_a, p_min_a), half_factor);
	__m256 dmin = _mm256_sub_ps(_mm256_sub_ps(p_min_b, half), center);
	__m256 dmax = _mm256_sub_ps(_mm256_add_ps(p_max_b, half), center);
	__m256 sep = _mm256_or_ps(_mm256_cmp_ps(dmin, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_cmp_ps(dmax, _mm256_setzero_ps(), _CMP_LT_OQ));
	__m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), dmin);
	r_candidate = floor_pick(a, dmax, _mm256_cmp_ps(a, dmax, _CMP_GT_OQ));
	// Unused lanes never win.
	static const int used_lanes[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
	__m256 used = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(used_lanes + 8 - p_lanes)));
	r_candidate = floor_pick(_mm256_set1_ps(1e30f), r_candidate, used);
	return _mm256_movemask_ps(_mm256_and_ps(sep, used));
}

// The least candidate of a group and the first lane holding it; the best so far is kept on
// ties, since it was tested first.
FLOOR_AVX inline void floor_least(__m256 p_candidate, int p_base, float &r_least, int &r_axis) {
	__m256 m = _mm256_min_ps(p_candidate, _mm256_permute2f128_ps(p_candidate, p_candidate, 1));
	m = _mm256_min_ps(m, _mm256_permute_ps(m, 0x4e));
	m = _mm256_min_ps(m, _mm256_permute_ps(m, 0xb1));
	float least = _mm256_cvtss_f32(m);
	if (least < r_least) {
		r_least = least;
		r_axis = p_base + __builtin_ctz(_mm256_movemask_ps(_mm256_cmp_ps(p_candidate, m, _CMP_EQ_OQ)));
	}
}

// Returns the least depth plus its axis index when the shapes overlap, -1 when apart.
FLOOR_AVX float floor_rectangle_capsule(const FloorRectangleCapsule &p) {
	const float *a = p.a, *b = p.b;
	float cx[4], cy[4];
	for (int k = 0; k < 4; k++) {
		float lx = (k & 1) ? p.hx : -p.hx, ly = (k & 2) ? p.hy : -p.hy;
		cx[k] = a[0] * lx + a[2] * ly + a[4];
		cy[k] = a[1] * lx + a[3] * ly + a[5];
	}
	float ex[2], ey[2];
	float idet = 1.0f / (a[0] * a[3] - a[1] * a[2]);
	float i0x = a[3] * idet, i0y = -a[1] * idet, i1x = -a[2] * idet, i1y = a[0] * idet;
	float iox = i0x * -a[4] + i1x * -a[5], ioy = i0y * -a[4] + i1y * -a[5];
	for (int e = 0; e < 2; e++) {
		float f = e == 0 ? 0.5f : -0.5f;
		float qx = (b[2] * p.height) * f + b[4], qy = (b[3] * p.height) * f + b[5];
		float lx = i0x * qx + i1x * qy + iox, ly = i0y * qx + i1y * qy + ioy;
		int k = (lx < 0 ? 0 : 1) | (ly < 0 ? 0 : 2);
		ex[e] = cx[k] - qx;
		ey[e] = cy[k] - qy;
	}
	// Built in registers: eight lanes loaded over narrower stores would wait for them.
	__m256 nx = _mm256_setr_ps(a[0], a[2], b[0], ex[0], ex[1], a[0], a[0], a[0]);
	__m256 ny = _mm256_setr_ps(a[1], a[3], b[1], ey[0], ey[1], a[1], a[1], a[1]);
	floor_normalize(nx, ny);
	__m256 min_a, max_a, min_b, max_b, candidate;
	floor_points_range(nx, ny, cx, cy, 4, min_a, max_a);
	floor_capsule_range(nx, ny, b, p.radius, p.height, min_b, max_b);
	if (floor_judge(min_a, max_a, min_b, max_b, 5, candidate)) {
		return -1;
	}
	float least = 1e15f;
	int axis = 0;
	floor_least(candidate, 0, least, axis);
	return least + axis;
}

FLOOR_AVX float floor_capsule_polygon(const FloorCapsulePolygon &p) {
	const float *a = p.a, *b = p.b;
	alignas(32) float wx[9], wy[9];
	__m256 px = _mm256_loadu_ps(p.px), py = _mm256_loadu_ps(p.py);
	_mm256_store_ps(wx, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(b[0]), px), _mm256_mul_ps(_mm256_set1_ps(b[2]), py)), _mm256_set1_ps(b[4])));
	_mm256_store_ps(wy, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(b[1]), px), _mm256_mul_ps(_mm256_set1_ps(b[3]), py)), _mm256_set1_ps(b[5])));
	wx[8] = wx[0];
	wy[8] = wy[0];
	float e0x = (a[2] * p.height) * 0.5f + a[4], e0y = (a[3] * p.height) * 0.5f + a[5];
	float e1x = (a[2] * p.height) * -0.5f + a[4], e1y = (a[3] * p.height) * -0.5f + a[5];
	// Axis k: 0 the capsule's, then per vertex i E_0 - v, E_1 - v, the edge; past 24 a
	// copy of the first, never counted. The groups are built in registers.
	auto axis_x = [&](int k) {
		int i = (k - 1) / 3, j = (k - 1) % 3;
		return k == 0 || k > 24 ? a[0] : j == 0 ? e0x - wx[i] : j == 1 ? e1x - wx[i] : wy[i + 1] - wy[i];
	};
	// The tangent of the normalised edge is the normalised (ey, -ex), to the bit.
	auto axis_y = [&](int k) {
		int i = (k - 1) / 3, j = (k - 1) % 3;
		return k == 0 || k > 24 ? a[1] : j == 0 ? e0y - wy[i] : j == 1 ? e1y - wy[i] : -(wx[i + 1] - wx[i]);
	};
	float least = 1e15f;
	int axis = 0;
#pragma GCC unroll 4
	for (int g = 0; g < 4; g++) {
		int base = 8 * g;
		__m256 nx = _mm256_setr_ps(axis_x(base), axis_x(base + 1), axis_x(base + 2), axis_x(base + 3), axis_x(base + 4),
				axis_x(base + 5), axis_x(base + 6), axis_x(base + 7));
		__m256 ny = _mm256_setr_ps(axis_y(base), axis_y(base + 1), axis_y(base + 2), axis_y(base + 3), axis_y(base + 4),
				axis_y(base + 5), axis_y(base + 6), axis_y(base + 7));
		floor_normalize(nx, ny);
		__m256 min_a, max_a, min_b, max_b, candidate;
		floor_capsule_range(nx, ny, a, p.radius, p.height, min_a, max_a);
		floor_points_range(nx, ny, wx, wy, 8, min_b, max_b);
		if (floor_judge(min_a, max_a, min_b, max_b, g == 3 ? 1 : 8, candidate)) {
			return -1;
		}
		floor_least(candidate, base, least, axis);
	}
	return least + axis;
}

void floor_load(float *r_t, const Transform2D &p_t) {
	for (int i = 0; i < 3; i++) {
		r_t[2 * i] = p_t.elements[i].x;
		r_t[2 * i + 1] = p_t.elements[i].y;
	}
}

// Lower bounds for the segment–rectangle and segment–polygon rows, plain at rest, with
// contacts as the rows make them (the reference, b2CollideEdgeAndPolygon, builds its
// manifold): only the arithmetic that the routine must do per pair, in line, on the rows'
// own shapes and poses, one group of eight lanes (AVX, no FMA) for all the axes, packed
// square roots and divisions. No dispatcher, no test object, no cached axis, no guard for
// zero lengths or near-zero axes, the interval test and the generator's two tests in
// single precision (the routines widen them to double), the four sort keys ranked without
// a branch, and the contacts summed instead of handed to a callback.
// - Axes, in the routines' order: "segment axis; rectangle x axis; rectangle y axis" (the
//   plain variant's row); the polygon's "`check_axis` on the segment axis: the
//   perpendicular of b − a", then "for each vertex i ... the edge axis: the perpendicular
//   of w_next − w_i". Each is normalised: "d = `Vector2::normalized`(A_b − A_a), and the
//   axis is (d.y, −d.x)"; "The rectangle x axis is transform B's x axis normalised with
//   `Vector2::normalized`", the y axis the same: one square root and two divisions an axis.
// - Projections: the segment's two world ends dotted with the axis; the rectangle's
//   corners: "Map each corner, in the order above, through transform B (basis and origin)
//   and take its dot product with the axis"; the polygon's world vertices likewise. The
//   points are placed once per call.
// - Judging: "half = 0.5 * (maxA - minA)", "mid = 0.5 * (minA + maxA)", "dmin = minB -
//   half - mid", "dmax = maxB + half - mid", "the axis separates if dmin > 0, or else if
//   dmax < 0", "If dmax < dmin, the candidate is depth dmax with axis +axis ... otherwise
//   ... dmin with axis -axis", and the least candidate, the first on ties.
// - Contacts (emit_contacts): per shape "the local direction is `Vector2::normalized` of
//   (`Transform2D::basis_xform_inv` of `transform_A` applied to dA)" (two dot products, one
//   square root, two divisions), "`Shape2DSW::get_supports` of shape A for that local
//   direction", "each point is taken to world space by `Transform2D::xform`", then
//   `_generate_contacts_from_supports`: the side with more points first exchanged, and
//   "two against two orders the four points by their coordinate along the perpendicular
//   of the normal ... keeps the middle two, pairs each kept point ... with its projection
//   along the normal onto [the other's] line ... and reports a pair (a, b) only when normal
//   · a ≤ normal · b − 0.00001"; one point against two "the foot of the perpendicular from
//   it to the line through the two other points".
// The supports: the segment's "when |d · n| ... is greater than the double 0.99998, the
// supports are a, then b (count 2); otherwise b when d · (b − a) > 0, else a (count 1)",
// with n the stored normal that "keeps the segment's length"; the rectangle's "when |u.x|
// ... is not below the double 0.99998: count 2, (s·hx, hy) and (s·hx, −hy) ...; otherwise
// when |u.y| is not below 0.99998: count 2 ...; otherwise count 1" (a corner); the
// polygon's, the first edge whose stored normal has l · normal > 0.99998, else the first
// vertex farthest along l. The comparisons are single precision here.

struct FloorSegmentPair {
	float a[6]; // the segment's x axis, y axis, origin
	float sa[2], sb[2], sn[2]; // its ends and stored normal, local
	float b[6];
	int count; // 0 for the rectangle
	float hx, hy;
	// The polygon's local vertices (the first again after the last), the next vertex of
	// each, and the stored edge normals.
	float px[8], py[8], nx[8], ny[8], qx[8], qy[8];
};

float floor_contacts_sum = 0;

// Returns the number of contacts, -1 when apart.
FLOOR_AVX int floor_segment_shape(const FloorSegmentPair &p) {
	const float *a = p.a, *b = p.b;
	const float ax = (a[0] * p.sa[0] + a[2] * p.sa[1]) + a[4], ay = (a[1] * p.sa[0] + a[3] * p.sa[1]) + a[5];
	const float bx = (a[0] * p.sb[0] + a[2] * p.sb[1]) + a[4], by = (a[1] * p.sb[0] + a[3] * p.sb[1]) + a[5];
	const bool rect = p.count == 0;
	const int points = rect ? 4 : p.count;
	const int lanes = rect ? 3 : 1 + p.count;
	__m256 lx, ly;
	if (rect) {
		lx = _mm256_setr_ps(-p.hx, p.hx, -p.hx, p.hx, -p.hx, -p.hx, -p.hx, -p.hx);
		ly = _mm256_setr_ps(-p.hy, -p.hy, p.hy, p.hy, -p.hy, -p.hy, -p.hy, -p.hy);
	} else {
		lx = _mm256_loadu_ps(p.px);
		ly = _mm256_loadu_ps(p.py);
	}
	const __m256 b0 = _mm256_set1_ps(b[0]), b1 = _mm256_set1_ps(b[1]), b2 = _mm256_set1_ps(b[2]);
	const __m256 b3 = _mm256_set1_ps(b[3]), b4 = _mm256_set1_ps(b[4]), b5 = _mm256_set1_ps(b[5]);
	const __m256 wx = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b0, lx), _mm256_mul_ps(b2, ly)), b4);
	const __m256 wy = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b1, lx), _mm256_mul_ps(b3, ly)), b5);
	const float dx = bx - ax, dy = by - ay;
	__m256 nx, ny;
	if (rect) {
		nx = _mm256_setr_ps(dy, b[0], b[2], dy, dy, dy, dy, dy);
		ny = _mm256_setr_ps(-dx, b[1], b[3], -dx, -dx, -dx, -dx, -dx);
	} else {
		// Lane 0 the segment, lane i the edge of vertex i - 1.
		const __m256 qx = _mm256_loadu_ps(p.qx), qy = _mm256_loadu_ps(p.qy);
		const __m256 vx = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b0, qx), _mm256_mul_ps(b2, qy)), b4);
		const __m256 vy = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b1, qx), _mm256_mul_ps(b3, qy)), b5);
		const __m256 ex = _mm256_sub_ps(vx, wx), ey = _mm256_sub_ps(vy, wy);
		// (ey, -ex), moved up a lane.
		__m256 tx = ey, ty = _mm256_xor_ps(ex, _mm256_set1_ps(-0.0f));
		const __m256 rx = _mm256_permute2f128_ps(tx, tx, 0x08), ry = _mm256_permute2f128_ps(ty, ty, 0x08);
		tx = _mm256_blend_ps(_mm256_permute_ps(tx, 0x93), _mm256_permute_ps(rx, 0x93), 0x11);
		ty = _mm256_blend_ps(_mm256_permute_ps(ty, 0x93), _mm256_permute_ps(ry, 0x93), 0x11);
		nx = _mm256_blend_ps(tx, _mm256_set1_ps(dy), 0x01);
		ny = _mm256_blend_ps(ty, _mm256_set1_ps(-dx), 0x01);
	}
	floor_normalize(nx, ny);
	const __m256 da = _mm256_add_ps(_mm256_mul_ps(nx, _mm256_set1_ps(ax)), _mm256_mul_ps(ny, _mm256_set1_ps(ay)));
	const __m256 db = _mm256_add_ps(_mm256_mul_ps(nx, _mm256_set1_ps(bx)), _mm256_mul_ps(ny, _mm256_set1_ps(by)));
	const __m256 min_a = _mm256_min_ps(da, db), max_a = _mm256_max_ps(da, db);
	alignas(32) float cx[8], cy[8];
	_mm256_store_ps(cx, wx);
	_mm256_store_ps(cy, wy);
	__m256 min_b, max_b, candidate;
	floor_points_range(nx, ny, cx, cy, points, min_b, max_b);
	// floor_judge's candidate is dmax exactly where the axis is kept as it is.
	const __m256 half_factor = _mm256_set1_ps(0.5f);
	const __m256 center = _mm256_mul_ps(_mm256_add_ps(max_a, min_a), half_factor);
	const __m256 half = _mm256_mul_ps(_mm256_sub_ps(max_a, min_a), half_factor);
	const __m256 dmax = _mm256_sub_ps(_mm256_add_ps(max_b, half), center);
	const __m256 dmin = _mm256_sub_ps(_mm256_sub_ps(min_b, half), center);
	const __m256 upper = _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), dmin), dmax, _CMP_GT_OQ);
	if (floor_judge(min_a, max_a, min_b, max_b, lanes, candidate)) {
		return -1;
	}
	float least = 1e15f;
	int at = 0;
	floor_least(candidate, 0, least, at);
	alignas(32) float lane_x[8], lane_y[8];
	_mm256_store_ps(lane_x, nx);
	_mm256_store_ps(lane_y, ny);
	const float sign = (_mm256_movemask_ps(upper) >> at) & 1 ? 1.0f : -1.0f;
	const float nax = lane_x[at] * sign, nay = lane_y[at] * sign;
	// Local directions: A's along -n, B's along n.
	float lax = -(a[0] * nax + a[1] * nay), lay = -(a[2] * nax + a[3] * nay);
	float lbx = b[0] * nax + b[1] * nay, lby = b[2] * nax + b[3] * nay;
	const __m128 l = _mm_sqrt_ps(_mm_setr_ps(lax * lax + lay * lay, lax * lax + lay * lay, lbx * lbx + lby * lby, lbx * lbx + lby * lby));
	alignas(16) float u[4];
	_mm_store_ps(u, _mm_div_ps(_mm_setr_ps(lax, lay, lbx, lby), l));
	lax = u[0], lay = u[1], lbx = u[2], lby = u[3];
	// A's supports.
	float pa[4];
	int count_a;
	if (std::fabs(lax * p.sn[0] + lay * p.sn[1]) > 0.99998f) {
		pa[0] = ax, pa[1] = ay, pa[2] = bx, pa[3] = by;
		count_a = 2;
	} else {
		const bool far_b = lax * (p.sb[0] - p.sa[0]) + lay * (p.sb[1] - p.sa[1]) > 0;
		pa[0] = far_b ? bx : ax, pa[1] = far_b ? by : ay;
		count_a = 1;
	}
	// B's supports, local, then placed.
	float pb[4];
	int count_b;
	if (rect) {
		const float sx = lbx > 0 ? p.hx : -p.hx, sy = lby > 0 ? p.hy : -p.hy;
		if (!(std::fabs(lbx) < 0.99998f)) {
			pb[0] = sx, pb[1] = p.hy, pb[2] = sx, pb[3] = -p.hy;
			count_b = 2;
		} else if (!(std::fabs(lby) < 0.99998f)) {
			pb[0] = p.hx, pb[1] = sy, pb[2] = -p.hx, pb[3] = sy;
			count_b = 2;
		} else {
			pb[0] = lbx < 0 ? -p.hx : p.hx, pb[1] = lby < 0 ? -p.hy : p.hy;
			count_b = 1;
		}
	} else {
		const __m256 ux = _mm256_set1_ps(lbx), uy = _mm256_set1_ps(lby);
		static const int used_lanes[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
		const __m256 listed = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(used_lanes + 8 - p.count)));
		const __m256 along_edge = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(p.nx), ux), _mm256_mul_ps(_mm256_loadu_ps(p.ny), uy));
		const int edge = _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(along_edge, _mm256_set1_ps(0.99998f), _CMP_GT_OQ), listed));
		if (edge) {
			const int k = __builtin_ctz(edge);
			pb[0] = p.px[k], pb[1] = p.py[k], pb[2] = p.qx[k], pb[3] = p.qy[k];
			count_b = 2;
		} else {
			const __m256 along = floor_pick(_mm256_set1_ps(-1e30f), _mm256_add_ps(_mm256_mul_ps(lx, ux), _mm256_mul_ps(ly, uy)), listed);
			__m256 m = _mm256_max_ps(along, _mm256_permute2f128_ps(along, along, 1));
			m = _mm256_max_ps(m, _mm256_permute_ps(m, 0x4e));
			m = _mm256_max_ps(m, _mm256_permute_ps(m, 0xb1));
			const int k = __builtin_ctz(_mm256_movemask_ps(_mm256_cmp_ps(along, m, _CMP_EQ_OQ)));
			pb[0] = p.px[k], pb[1] = p.py[k];
			count_b = 1;
		}
	}
	for (int i = 0; i < 2 * count_b; i += 2) {
		const float x = pb[i], y = pb[i + 1];
		pb[i] = (b[0] * x + b[2] * y) + b[4];
		pb[i + 1] = (b[1] * x + b[3] * y) + b[5];
	}
	// The generator, the side with fewer points first.
	float gx = nax, gy = nay;
	const float *q_a = pa, *q_b = pb;
	if (count_a > count_b) {
		std::swap(q_a, q_b);
		std::swap(count_a, count_b);
		gx = -gx, gy = -gy;
	}
	int contacts = 0;
	if (count_a == 2) {
		const float tx = gy, ty = -gx;
		const float key[4] = { tx * q_a[0] + ty * q_a[1], tx * q_a[2] + ty * q_a[3], tx * q_b[0] + ty * q_b[1], tx * q_b[2] + ty * q_b[3] };
		const float d_a = gx * q_a[0] + gy * q_a[1], d_b = gx * q_b[0] + gy * q_b[1];
		for (int i = 0; i < 4; i++) {
			const int rank = (key[0] < key[i]) + (key[1] < key[i]) + (key[2] < key[i]) + (key[3] < key[i]);
			if (rank != 1 && rank != 2) {
				continue;
			}
			const float *s = i < 2 ? q_a + 2 * i : q_b + 2 * (i - 2);
			const float e = gx * s[0] + gy * s[1] - (i < 2 ? d_b : d_a);
			const float ox = s[0] - gx * e, oy = s[1] - gy * e;
			const float pa_x = i < 2 ? s[0] : ox, pa_y = i < 2 ? s[1] : oy;
			const float pb_x = i < 2 ? ox : s[0], pb_y = i < 2 ? oy : s[1];
			if (gx * pa_x + gy * pa_y > gx * pb_x + gy * pb_y - 0.00001f) {
				continue;
			}
			floor_contacts_sum += pa_x + pb_y;
			contacts++;
		}
	} else if (count_b == 2) {
		const float vx = q_b[2] - q_b[0], vy = q_b[3] - q_b[1];
		const float t = ((q_a[0] - q_b[0]) * vx + (q_a[1] - q_b[1]) * vy) / (vx * vx + vy * vy);
		floor_contacts_sum += q_a[0] + (q_b[1] + vy * t);
		contacts = 1;
	} else {
		floor_contacts_sum += q_a[0] + q_b[1];
		contacts = 1;
	}
	return contacts;
}

// A lower bound for the segment–circle row, plain at rest, with contacts as the row makes
// them (the reference, b2CollideEdgeAndCircle, builds its manifold): only the arithmetic
// that the routine must do per pair, in line, on the row's own shapes and poses, the three
// axes side by side in four lanes (AVX encoding, no FMA), packed square roots and
// divisions. No dispatcher, no test object, no cached axis, no guard for zero lengths or
// near-zero axes, no double fallback of the interval offsets, and the contact handed back
// instead of given to a callback. Each rounding is the routine's own, so the contact points
// come out bit for bit.
// - Axes, in the routine's order: the segment's normal, (A1 − A0) normalised and turned a
//   quarter (normalising (dy, −dx) gives the same bits), then A0 − c and A1 − c normalised,
//   with A0, A1 the placed ends and c the circle's centre, the origin of B: three square
//   roots and six divisions.
// - Projections: the ends' two dot products with the axis; the circle's centre dotted with
//   the axis, plus and minus the radius times the length of the axis taken into B's frame
//   by the transposed basis (two dot products and one square root an axis, since B's basis
//   may scale).
// - Judging: half width and midpoint of the segment's interval, the circle's offsets from
//   them, the two tests for a gap, then the candidate depth (dmax when it is below |dmin|,
//   the axis kept, else |dmin| with the axis negated) and the least, the first on ties.
// - Contacts: the segment's local direction is −axis through A's transposed basis,
//   normalised (one square root, two divisions); the circle's is +axis through B's, divided
//   by the length already taken for that axis (two divisions). The segment gives both ends
//   when that direction's dot with its stored normal (which keeps the segment's length)
//   passes 0.99998 in magnitude, else the end farther along it; the circle gives radius
//   times its direction, placed by B. One end against the circle's point is the contact;
//   two ends give the foot of the perpendicular from the circle's point to their line
//   (one more division), reported with the segment's point first as the exchange of the
//   two lists does.

struct FloorSegmentCircle {
	float a[6]; // the segment's x axis, y axis, origin
	float sa[2], sb[2], sn[2]; // its ends and stored normal, local
	float b[6]; // the circle's
	float radius;
};

// Returns 1 (one contact, the points on the segment and on the circle in r_points when
// recording) or -1 when apart.
template <bool p_record>
FLOOR_AVX int floor_segment_circle(const FloorSegmentCircle &p, float *r_points) {
	const float *a = p.a, *b = p.b;
	const float ax = (a[0] * p.sa[0] + a[2] * p.sa[1]) + a[4], ay = (a[1] * p.sa[0] + a[3] * p.sa[1]) + a[5];
	const float bx = (a[0] * p.sb[0] + a[2] * p.sb[1]) + a[4], by = (a[1] * p.sb[0] + a[3] * p.sb[1]) + a[5];
	const float cx = b[4], cy = b[5];
	const __m128 x = _mm_setr_ps(by - ay, ax - cx, bx - cx, 0);
	const __m128 y = _mm_setr_ps(-(bx - ax), ay - cy, by - cy, 0);
	const __m128 s = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
	const __m128 nx = _mm_div_ps(x, s), ny = _mm_div_ps(y, s);
	const __m128 da = _mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(ax)), _mm_mul_ps(ny, _mm_set1_ps(ay)));
	const __m128 db = _mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(bx)), _mm_mul_ps(ny, _mm_set1_ps(by)));
	const __m128 min_a = _mm_min_ps(da, db), max_a = _mm_max_ps(db, da);
	const __m128 lx = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(b[0]), nx), _mm_mul_ps(_mm_set1_ps(b[1]), ny));
	const __m128 ly = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(b[2]), nx), _mm_mul_ps(_mm_set1_ps(b[3]), ny));
	const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(lx, lx), _mm_mul_ps(ly, ly)));
	const __m128 d = _mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(cx)), _mm_mul_ps(ny, _mm_set1_ps(cy)));
	const __m128 reach = _mm_mul_ps(_mm_set1_ps(p.radius), length);
	const __m128 min_b = _mm_sub_ps(d, reach), max_b = _mm_add_ps(d, reach);
	const __m128 half_factor = _mm_set1_ps(0.5f);
	const __m128 half = _mm_mul_ps(_mm_sub_ps(max_a, min_a), half_factor);
	const __m128 mid = _mm_mul_ps(_mm_add_ps(min_a, max_a), half_factor);
	const __m128 dmin = _mm_sub_ps(_mm_sub_ps(min_b, half), mid);
	const __m128 dmax = _mm_sub_ps(_mm_add_ps(max_b, half), mid);
	const __m128 sep = _mm_or_ps(_mm_cmpgt_ps(dmin, _mm_setzero_ps()), _mm_cmplt_ps(dmax, _mm_setzero_ps()));
	if (_mm_movemask_ps(sep) & 7) {
		return -1;
	}
	const __m128 depth_min = _mm_andnot_ps(_mm_set1_ps(-0.0f), dmin);
	const __m128 upper = _mm_cmplt_ps(dmax, depth_min);
	alignas(16) float candidate[4], lane_x[4], lane_y[4], local_x[4], local_y[4], local_length[4];
	_mm_store_ps(candidate, _mm_min_ps(depth_min, dmax));
	_mm_store_ps(lane_x, nx);
	_mm_store_ps(lane_y, ny);
	_mm_store_ps(local_x, lx);
	_mm_store_ps(local_y, ly);
	_mm_store_ps(local_length, length);
	int at = 0;
	float least = candidate[0];
	if (candidate[1] < least) {
		least = candidate[1];
		at = 1;
	}
	if (candidate[2] < least) {
		at = 2;
	}
	const float sign = (_mm_movemask_ps(upper) >> at) & 1 ? 1.0f : -1.0f;
	const float nax = lane_x[at] * sign, nay = lane_y[at] * sign;
	// The segment's direction along -n, the circle's along n (the kept length loses the sign).
	const float lax = -(a[0] * nax + a[1] * nay), lay = -(a[2] * nax + a[3] * nay);
	const float la = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(lax * lax + lay * lay))), lb = local_length[at];
	alignas(16) float u[4];
	_mm_store_ps(u, _mm_div_ps(_mm_setr_ps(lax, lay, local_x[at] * sign, local_y[at] * sign), _mm_setr_ps(la, la, lb, lb)));
	const float px = u[2] * p.radius, py = u[3] * p.radius;
	const float wx = (b[0] * px + b[2] * py) + b[4], wy = (b[1] * px + b[3] * py) + b[5];
	float sx, sy;
	if (std::fabs(u[0] * p.sn[0] + u[1] * p.sn[1]) > 0x1.fffd6p-1f) {
		const float vx = bx - ax, vy = by - ay;
		const float t = ((wx - ax) * vx + (wy - ay) * vy) / (vx * vx + vy * vy);
		sx = ax + vx * t, sy = ay + vy * t;
	} else {
		const bool far_b = u[0] * (p.sb[0] - p.sa[0]) + u[1] * (p.sb[1] - p.sa[1]) > 0;
		sx = far_b ? bx : ax, sy = far_b ? by : ay;
	}
	if (p_record) {
		r_points[0] = sx, r_points[1] = sy, r_points[2] = wx, r_points[3] = wy;
	} else {
		floor_contacts_sum += sx + wy;
	}
	return 1;
}

int contacts_seen = 0;
void count_seen(const Vector2 &, const Vector2 &, void *) {
	contacts_seen++;
}

std::vector<float> points_seen;
void record_seen(const Vector2 &p_a, const Vector2 &p_b, void *) {
	points_seen.insert(points_seen.end(), { p_a.x, p_a.y, p_b.x, p_b.y });
}

bool same_bits(const float *p_a, const float *p_b, int p_count) {
	return std::memcmp(p_a, p_b, p_count * sizeof(float)) == 0;
}

void floor_segment_circle_row(benchmark::State &state) {
	std::vector<Pair> pairs = make_pairs(KIND_CIRCLE);
	std::vector<FloorSegmentCircle> fp;
	// The kernel's verdict, contact count and contact points against the routine's on every
	// pair, once, before the timing.
	int verdicts_off = 0, contacts_off = 0, points_off = 0, hits = 0;
	for (const Pair &p : pairs) {
		points_seen.clear();
		const bool hit = sat_2d_calculate_penetration(p.a.get(), p.xa, Vector2(), p.b.get(), p.xb, Vector2(), record_seen, nullptr, false, nullptr, 0, 0);
		FloorSegmentCircle f = {};
		floor_load(f.a, p.xa);
		floor_load(f.b, p.xb);
		f.sa[0] = p.a->get_a().x, f.sa[1] = p.a->get_a().y;
		f.sb[0] = p.a->get_b().x, f.sb[1] = p.a->get_b().y;
		f.sn[0] = p.a->get_normal().x, f.sn[1] = p.a->get_normal().y;
		f.radius = static_cast<const CircleShape2DSW *>(p.b.get())->get_radius();
		fp.push_back(f);
		float points[4];
		const int c = floor_segment_circle<true>(f, points);
		hits += c >= 0;
		verdicts_off += (c >= 0) != hit;
		contacts_off += (c > 0 ? c : 0) != int(points_seen.size() / 4);
		points_off += c > 0 && (points_seen.size() != 4 || !same_bits(points, points_seen.data(), 4));
	}
	state.counters["hit_rate"] = double(hits) / double(pairs.size());
	state.counters["verdicts_off"] = verdicts_off;
	state.counters["contacts_off"] = contacts_off;
	state.counters["points_off"] = points_off;
	int sink = 0;
	for (auto _ : state) {
		for (const FloorSegmentCircle &f : fp) {
			sink += floor_segment_circle<false>(f, nullptr);
		}
	}
	benchmark::DoNotOptimize(sink);
	benchmark::DoNotOptimize(floor_contacts_sum);
	state.SetItemsProcessed(state.iterations() * pairs.size());
}

void BM_FloorSegment2D(benchmark::State &state, Kind p_kind) {
	if (!__builtin_cpu_supports("avx")) {
		state.SkipWithError("no AVX");
		return;
	}
	if (p_kind == KIND_CIRCLE) {
		floor_segment_circle_row(state);
		return;
	}
	std::vector<Pair> pairs = make_pairs(p_kind);
	std::vector<FloorSegmentPair> fp;
	int ours = 0;
	contacts_seen = 0;
	for (const Pair &p : pairs) {
		ours += sat_2d_calculate_penetration(p.a.get(), p.xa, Vector2(), p.b.get(), p.xb, Vector2(), count_seen, nullptr, false, nullptr, 0, 0);
		FloorSegmentPair f = {};
		floor_load(f.a, p.xa);
		floor_load(f.b, p.xb);
		f.sa[0] = p.a->get_a().x, f.sa[1] = p.a->get_a().y;
		f.sb[0] = p.a->get_b().x, f.sb[1] = p.a->get_b().y;
		f.sn[0] = p.a->get_normal().x, f.sn[1] = p.a->get_normal().y;
		if (p_kind == KIND_RECTANGLE) {
			const RectangleShape2DSW *r = static_cast<const RectangleShape2DSW *>(p.b.get());
			f.hx = r->get_half_extents().x;
			f.hy = r->get_half_extents().y;
		} else {
			const ConvexPolygonShape2DSW *g = static_cast<const ConvexPolygonShape2DSW *>(p.b.get());
			f.count = g->get_point_count();
			for (int i = 0; i < 8; i++) {
				const int k = i < f.count ? i : 0, next = (k + 1) % f.count;
				f.px[i] = g->get_point(k).x, f.py[i] = g->get_point(k).y;
				f.qx[i] = g->get_point(next).x, f.qy[i] = g->get_point(next).y;
				f.nx[i] = g->get_points()[k].normal.x, f.ny[i] = g->get_points()[k].normal.y;
			}
		}
		fp.push_back(f);
	}
	// The kernel's verdicts and contact counts against the routine's, once, before the timing.
	int hits = 0, contacts = 0;
	for (const FloorSegmentPair &f : fp) {
		const int c = floor_segment_shape(f);
		hits += c >= 0;
		contacts += c > 0 ? c : 0;
	}
	state.counters["hit_rate"] = double(hits) / double(pairs.size());
	state.counters["verdicts_off"] = double(hits - ours);
	state.counters["contacts_off"] = double(contacts - contacts_seen);
	int sink = 0;
	for (auto _ : state) {
		for (const FloorSegmentPair &f : fp) {
			sink += floor_segment_shape(f);
		}
	}
	benchmark::DoNotOptimize(sink);
	benchmark::DoNotOptimize(floor_contacts_sum);
	state.SetItemsProcessed(state.iterations() * pairs.size());
}

void BM_Floor2D(benchmark::State &state, RowKind p_kind) {
	if (!__builtin_cpu_supports("avx")) {
		state.SkipWithError("no AVX");
		return;
	}
	std::vector<RowPair> pairs = make_row_pairs(p_kind);
	std::vector<FloorRectangleCapsule> rc;
	std::vector<FloorCapsulePolygon> cp;
	int ours = 0;
	for (const RowPair &p : pairs) {
		ours += sat_2d_calculate_penetration(
				p.a.ours.get(), p.xa, Vector2(), p.b.ours.get(), p.xb, Vector2(), nullptr, nullptr, false, nullptr, 0, 0);
		if (p_kind == ROW_RECTANGLE_CAPSULE) {
			FloorRectangleCapsule f;
			const RectangleShape2DSW *r = static_cast<const RectangleShape2DSW *>(p.a.ours.get());
			const CapsuleShape2DSW *c = static_cast<const CapsuleShape2DSW *>(p.b.ours.get());
			floor_load(f.a, p.xa);
			floor_load(f.b, p.xb);
			f.hx = r->get_half_extents().x;
			f.hy = r->get_half_extents().y;
			f.radius = c->get_radius();
			f.height = c->get_height();
			rc.push_back(f);
		} else {
			FloorCapsulePolygon f;
			const CapsuleShape2DSW *c = static_cast<const CapsuleShape2DSW *>(p.a.ours.get());
			const ConvexPolygonShape2DSW *g = static_cast<const ConvexPolygonShape2DSW *>(p.b.ours.get());
			floor_load(f.a, p.xa);
			floor_load(f.b, p.xb);
			f.radius = c->get_radius();
			f.height = c->get_height();
			for (int i = 0; i < 8; i++) {
				f.px[i] = g->get_point(i).x;
				f.py[i] = g->get_point(i).y;
			}
			cp.push_back(f);
		}
	}
	// The kernel's verdicts against the routine's, once, before the timing.
	int hits = 0;
	for (size_t i = 0; i < pairs.size(); i++) {
		hits += (p_kind == ROW_RECTANGLE_CAPSULE ? floor_rectangle_capsule(rc[i]) : floor_capsule_polygon(cp[i])) >= 0;
	}
	state.counters["hit_rate"] = double(hits) / double(pairs.size());
	state.counters["verdicts_off"] = double(hits - ours);
	float sink = 0;
	for (auto _ : state) {
		if (p_kind == ROW_RECTANGLE_CAPSULE) {
			for (const FloorRectangleCapsule &f : rc) {
				sink += floor_rectangle_capsule(f);
			}
		} else {
			for (const FloorCapsulePolygon &f : cp) {
				sink += floor_capsule_polygon(f);
			}
		}
	}
	benchmark::DoNotOptimize(sink);
	state.SetItemsProcessed(state.iterations() * pairs.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_ZarvoRows, rectangle_rectangle, ROW_RECTANGLE_RECTANGLE, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DRows, rectangle_rectangle, ROW_RECTANGLE_RECTANGLE);
BENCHMARK_CAPTURE(BM_ZarvoRows, rectangle_polygon, ROW_RECTANGLE_POLYGON, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DRows, rectangle_polygon, ROW_RECTANGLE_POLYGON);
BENCHMARK_CAPTURE(BM_ZarvoRows, polygon_polygon_4, ROW_POLYGON_POLYGON_4, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DRows, polygon_polygon_4, ROW_POLYGON_POLYGON_4);
BENCHMARK_CAPTURE(BM_ZarvoRows, polygon_polygon_8, ROW_POLYGON_POLYGON_8, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DRows, polygon_polygon_8, ROW_POLYGON_POLYGON_8);
BENCHMARK_CAPTURE(BM_ZarvoRows, rectangle_capsule, ROW_RECTANGLE_CAPSULE, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DRows, rectangle_capsule, ROW_RECTANGLE_CAPSULE);
BENCHMARK_CAPTURE(BM_ZarvoRows, capsule_polygon, ROW_CAPSULE_POLYGON, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DRows, capsule_polygon, ROW_CAPSULE_POLYGON);
BENCHMARK_CAPTURE(BM_Floor2D, rectangle_capsule, ROW_RECTANGLE_CAPSULE);
BENCHMARK_CAPTURE(BM_Floor2D, capsule_polygon, ROW_CAPSULE_POLYGON);
BENCHMARK_CAPTURE(BM_FloorSegment2D, segment_circle, KIND_CIRCLE);
BENCHMARK_CAPTURE(BM_FloorSegment2D, segment_rectangle, KIND_RECTANGLE);
BENCHMARK_CAPTURE(BM_FloorSegment2D, segment_polygon, KIND_POLYGON);
BENCHMARK_CAPTURE(BM_ZarvoRows, capsule_capsule, ROW_CAPSULE_CAPSULE, MODE_PLAIN);
BENCHMARK_CAPTURE(BM_Box2DRows, capsule_capsule, ROW_CAPSULE_CAPSULE);
BENCHMARK_CAPTURE(BM_ZarvoRowsSplit, capsule_capsule_apart, ROW_CAPSULE_CAPSULE, false);
BENCHMARK_CAPTURE(BM_Box2DRowsSplit, capsule_capsule_apart, ROW_CAPSULE_CAPSULE, false);
BENCHMARK_CAPTURE(BM_ZarvoRowsSplit, capsule_capsule_touching, ROW_CAPSULE_CAPSULE, true);
BENCHMARK_CAPTURE(BM_Box2DRowsSplit, capsule_capsule_touching, ROW_CAPSULE_CAPSULE, true);
BENCHMARK_CAPTURE(BM_Box2DRows, rectangle_rectangle_world, ROW_RECTANGLE_RECTANGLE, true);
BENCHMARK_CAPTURE(BM_Box2DRows, rectangle_polygon_world, ROW_RECTANGLE_POLYGON, true);
BENCHMARK_CAPTURE(BM_Box2DRows, polygon_polygon_4_world, ROW_POLYGON_POLYGON_4, true);
BENCHMARK_CAPTURE(BM_Box2DRows, polygon_polygon_8_world, ROW_POLYGON_POLYGON_8, true);
BENCHMARK_CAPTURE(BM_Box2DRows, rectangle_capsule_world, ROW_RECTANGLE_CAPSULE, true);
BENCHMARK_CAPTURE(BM_Box2DRows, capsule_polygon_world, ROW_CAPSULE_POLYGON, true);
BENCHMARK_CAPTURE(BM_ZarvoRows, rectangle_rectangle_cast, ROW_RECTANGLE_RECTANGLE, MODE_CAST);
BENCHMARK_CAPTURE(BM_ZarvoRows, rectangle_rectangle_margin, ROW_RECTANGLE_RECTANGLE, MODE_MARGIN);
BENCHMARK_CAPTURE(BM_ZarvoRows, rectangle_rectangle_warm, ROW_RECTANGLE_RECTANGLE, MODE_WARM);
BENCHMARK_CAPTURE(BM_ZarvoRows, polygon_polygon_8_cast, ROW_POLYGON_POLYGON_8, MODE_CAST);
BENCHMARK_CAPTURE(BM_ZarvoRows, polygon_polygon_8_margin, ROW_POLYGON_POLYGON_8, MODE_MARGIN);
BENCHMARK_CAPTURE(BM_ZarvoRows, polygon_polygon_8_warm, ROW_POLYGON_POLYGON_8, MODE_WARM);
BENCHMARK_CAPTURE(BM_ZarvoRows, capsule_capsule_cast, ROW_CAPSULE_CAPSULE, MODE_CAST);
BENCHMARK_CAPTURE(BM_ZarvoRows, capsule_capsule_margin, ROW_CAPSULE_CAPSULE, MODE_MARGIN);
BENCHMARK_CAPTURE(BM_ZarvoRows, capsule_capsule_warm, ROW_CAPSULE_CAPSULE, MODE_WARM);
BENCHMARK(BM_ZarvoPolygonMarginLarge)->Arg(64)->Arg(256)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);
