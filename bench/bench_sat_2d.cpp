#include <benchmark/benchmark.h>

#include <cmath>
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
BENCHMARK(BM_ZarvoPolygonMarginLarge)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
