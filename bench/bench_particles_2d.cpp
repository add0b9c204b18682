/*
 * Measures 2D particle stepping and age-ordered buffer filling against plain-array counterparts.
 * One table of parameters feeds both sides: configure() applies it to the nodes and Settings
 * copies it for the reference loop, so the two cannot drift apart in those values. A reference
 * frame picks the records due to restart, spawns or ages them, then runs a shared tail for colour,
 * axes and movement before the fill packs them. The scene is built once on first use and shared,
 * so a benchmark that alters a node has to put it back.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/2d/cpu_particles_2d.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/cpu_particles_common.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// 10,000 2D CPU particles through 120 frames of 1/60 s with no curves (gravity, the three
// accelerations, damping, angular velocity and hue variation, each with randomness),
// against a plain loop over a struct array doing the same per-particle formulas and the
// same 13-float fill; and one draw-buffer rebuild in lifetime order, against std::sort of
// the ready 13-float records by age followed by a memcpy of each into the buffer. Run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true and compare the
// medians of each pair.

namespace {

const int AMOUNT = 10000;
const int FRAMES = 120;
const float FRAME = 1.0f / 60.0f;
const float LIFETIME = 1.0f;
const int FLOATS = CPUParticles2D::INSTANCE_FLOATS;

// Parameter, value, randomness.
const float PARAMS[][3] = { { CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY, 100, 0.5f },
	{ CPUParticles2D::PARAM_ANGULAR_VELOCITY, 90, 0.5f }, { CPUParticles2D::PARAM_LINEAR_ACCEL, 10, 0.5f },
	{ CPUParticles2D::PARAM_RADIAL_ACCEL, 5, 0.5f }, { CPUParticles2D::PARAM_TANGENTIAL_ACCEL, 5, 0.5f },
	{ CPUParticles2D::PARAM_DAMPING, 20, 0.5f }, { CPUParticles2D::PARAM_HUE_VARIATION, 0.1f, 0.5f } };

// Both nodes hang under the tree's root and live until the process ends. simulated is restarted
// for each iteration, while sorted keeps the particles it had after setup.
struct Scene {
	SceneTree *tree = nullptr;
	CPUParticles2D *simulated = nullptr;
	CPUParticles2D *sorted = nullptr;
};

void configure(CPUParticles2D *p_node) {
	p_node->set_amount(AMOUNT);
	p_node->set_lifetime(LIFETIME);
	p_node->set_spread(30);
	// The ids sit in a float table beside their values and are cast back to int; small enum values
	// survive that exactly.
	for (const auto &p : PARAMS) {
		p_node->set_param(int(p[0]), p[1]);
		p_node->set_param_randomness(int(p[0]), p[2]);
	}
}

Scene &scene() {
	// Runs once, on the first call from any benchmark. Names and classes are registered before
	// objects are created, and the visual server is initialised before the tree.
	static Scene *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_virtual_class<CanvasItem>();
		ClassDB::register_class<Node2D>();
		ClassDB::register_class<CPUParticles2D>();
		ClassDB::register_class<Curve>();
		ClassDB::register_class<SceneTree>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<World2D>();
		ClassDB::register_virtual_class<VisualServer>();
		new_object<ProjectSettings>();
		new_object<MessageQueue>();
		new_object<Engine>();
		RasterizerDummy::make_current();
		VisualServer *vs = new_object<VisualServerRaster>();
		vs->init();
		Scene *s = new Scene;
		s->tree = new_object<SceneTree>();
		s->tree->post_initialize();
		s->tree->init();

		s->simulated = new_object<CPUParticles2D>();
		s->simulated->post_initialize();
		s->simulated->set_name("simulated");
		configure(s->simulated);
		s->tree->get_root()->add_child(s->simulated);

		// Random lifetimes and a rectangle of emission give the lifetime sort distinct keys.
		s->sorted = new_object<CPUParticles2D>();
		s->sorted->post_initialize();
		s->sorted->set_name("sorted");
		configure(s->sorted);
		s->sorted->set_lifetime_randomness(0.5f);
		s->sorted->set_randomness_ratio(0.5f);
		s->sorted->set_emission_shape(CPUParticles2D::EMISSION_SHAPE_RECTANGLE);
		s->sorted->set_emission_rect_extents(Vector2(50, 50));
		s->sorted->set_draw_order(CPUParticles2D::DRAW_ORDER_LIFETIME);
		s->tree->get_root()->add_child(s->sorted);
		// 90 steps of 1/60 s make 1.5 s, longer than the 1 s base lifetime, so the emission cycle
		// has wrapped before the ages are used as sort keys. Nothing advances this node later.
		for (int i = 0; i < 90; i++) {
			s->sorted->advance(FRAME);
		}
		return s;
	}();
	return *instance;
}

// ---- The reference: plain records, one loop ----

struct V2 {
	float x, y;
	V2 operator+(const V2 &o) const { return { x + o.x, y + o.y }; }
	V2 operator-(const V2 &o) const { return { x - o.x, y - o.y }; }
	V2 operator*(float s) const { return { x * s, y * s }; }
	float length() const { return std::sqrt(x * x + y * y); }
	// Zero in, zero out: a particle at rest or at the origin causes no division by zero.
	V2 normalized() const {
		const float l = length();
		return l == 0 ? V2{ 0, 0 } : V2{ x / l, y / l };
	}
};

// The axes are rebuilt from rotation, in radians, on each frame the record is processed. The
// random_* values are rolled at spawn and hold for that life.
struct Plain {
	V2 axis[2];
	V2 origin;
	V2 velocity;
	float color[4];
	float custom[4];
	float rotation, age, life_span, random_angle, random_scale, random_hue, random_anim;
	uint32_t seed;
	bool active;
};

struct PlainSystem {
	std::vector<Plain> records = std::vector<Plain>(AMOUNT);
	std::vector<float> buffer = std::vector<float>(size_t(AMOUNT) * FLOATS);
	float cycle = 0;
};

using CPUParticlesCommon::lerpf;
using CPUParticlesCommon::rand_from_seed;
using CPUParticlesCommon::randf;

// A linear search that gives 0 for an id missing from the table, which would switch that effect
// off.
float param(int p_param) {
	for (const auto &p : PARAMS) {
		if (int(p[0]) == p_param) {
			return p[1];
		}
	}
	return 0;
}

float randomness(int p_param) {
	for (const auto &p : PARAMS) {
		if (int(p[0]) == p_param) {
			return p[2];
		}
	}
	return 0;
}

// Looks each value up once, so the per-particle code reads plain fields and the table search stays
// out of the timed loop.
struct Settings {
	float speed = param(CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY);
	float speed_random = randomness(CPUParticles2D::PARAM_INITIAL_LINEAR_VELOCITY);
	float angular = param(CPUParticles2D::PARAM_ANGULAR_VELOCITY);
	float angular_random = randomness(CPUParticles2D::PARAM_ANGULAR_VELOCITY);
	float linear = param(CPUParticles2D::PARAM_LINEAR_ACCEL);
	float linear_random = randomness(CPUParticles2D::PARAM_LINEAR_ACCEL);
	float radial = param(CPUParticles2D::PARAM_RADIAL_ACCEL);
	float radial_random = randomness(CPUParticles2D::PARAM_RADIAL_ACCEL);
	float tangential = param(CPUParticles2D::PARAM_TANGENTIAL_ACCEL);
	float tangential_random = randomness(CPUParticles2D::PARAM_TANGENTIAL_ACCEL);
	float damping = param(CPUParticles2D::PARAM_DAMPING);
	float damping_random = randomness(CPUParticles2D::PARAM_DAMPING);
	float hue = param(CPUParticles2D::PARAM_HUE_VARIATION);
	float hue_random = randomness(CPUParticles2D::PARAM_HUE_VARIATION);
};

// Sets every field that is read before it is written later, so a reused slot keeps nothing from
// its last life. Taking lerpf as a linear blend, draws of 0.5 give no spread, an angle of 0 and a
// speed of 100 * 0.75 = 75 along +x.
void reference_spawn(Plain &p, const Settings &c) {
	p.active = true;
	p.seed = Math::rand();
	p.random_angle = randf();
	p.random_scale = randf();
	p.random_hue = randf();
	p.random_anim = randf();
	const float spread_term = float(double(2.0f * randf() - 1.0f) * M_PI * 30.0 / 180.0);
	const float angle = std::atan2(0.0f, 1.0f) + spread_term;
	const float speed = c.speed * lerpf(1.0f, randf(), c.speed_random);
	p.velocity = V2{ std::cos(angle), std::sin(angle) } * speed;
	p.rotation = 0;
	p.custom[0] = p.custom[1] = p.custom[2] = p.custom[3] = 0;
	p.axis[0] = { 1, 0 };
	p.axis[1] = { 0, 1 };
	p.origin = { 0, 0 };
	p.age = 0;
	// The random part has zero weight, so life_span equals LIFETIME; the draw is still made.
	p.life_span = float(double(LIFETIME) * (1.0 - double(randf() * 0.0f)));
}

// Ages one live record and updates its velocity and rotation, but does not move it: reference_tail
// does that afterwards with the new velocity.
void reference_live(Plain &p, const Settings &c, float d) {
	p.age += d;
	p.custom[1] = p.age / LIFETIME;
	// The copy leaves the stored seed alone, so each frame starts from the same state. The order
	// of the rand_from_seed calls below decides which draw each effect gets; moving one changes
	// the motion.
	uint32_t seq = p.seed;
	V2 force{ 0, 98 };
	if (p.velocity.length() > 0) {
		force = force + p.velocity.normalized() * c.linear * lerpf(1.0f, rand_from_seed(seq), c.linear_random);
	}
	const V2 diff = p.origin;
	// At the origin there is no radial direction, so both accelerations and their two draws are
	// skipped, and later effects take earlier draws from the sequence.
	if (diff.length() > 0) {
		force = force + diff.normalized() * c.radial * lerpf(1.0f, rand_from_seed(seq), c.radial_random);
		// The tangent is the radial vector turned by a quarter: an offset of (3, 4) gives (-4, 3),
		// or (-0.8, 0.6) once normalised.
		force = force + V2{ -diff.y, diff.x }.normalized() * c.tangential *
						lerpf(1.0f, rand_from_seed(seq), c.tangential_random);
	}
	p.velocity = p.velocity + force * d;
	rand_from_seed(seq); // the orbit's draw (its velocity is zero)
	// Damping applies after the forces and takes 20 times a factor of 0.5 to 1, for draws from 0
	// to 1, so 0.17 to 0.33 of speed a frame. A negative result stops the particle instead of
	// turning it round.
	const float v = p.velocity.length() - c.damping * lerpf(1.0f, rand_from_seed(seq), c.damping_random) * d;
	p.velocity = v < 0 ? V2{ 0, 0 } : p.velocity.normalized() * v;
	// The angle is worked out afresh from the age, not added up frame by frame. At 0.5 s a draw of
	// 1 gives 0.5 * 90 = 45 degrees, and a draw of 0 gives no turn at all.
	const float base = p.custom[1] * LIFETIME * c.angular * lerpf(1.0f, rand_from_seed(seq) * 2.0f - 1.0f, c.angular_random);
	p.rotation = float(double(base) * M_PI / 180.0);
	p.custom[2] = p.custom[1] * 0.0f * lerpf(1.0f, rand_from_seed(seq), 0.0f);
}

// Runs for newly spawned, live and just expired records alike. d affects only the movement, so a
// fresh particle can be given a shorter step than the rest.
void reference_tail(Plain &p, const Settings &c, float d) {
	// A random_hue of 0.5 halves the tenth of a turn to 0.314 rad; 0 cancels it and 1 keeps it
	// whole.
	const float h = float(double(c.hue) * M_PI * 2.0) * lerpf(1.0f, 2.0f * p.random_hue - 1.0f, c.hue_random);
	const Color rotated = CPUParticlesCommon::hue_rotated(Color(1, 1, 1, 1), std::cos(h), std::sin(h));
	p.color[0] = rotated.r;
	p.color[1] = rotated.g;
	p.color[2] = rotated.b;
	p.color[3] = rotated.a;
	const float k = std::max(lerpf(1.0f, 1.0f, p.random_scale * 0.0f), 0.000001f);
	// Built from the angle and not from the previous axes, so neither scale nor rounding error
	// piles up between frames.
	p.axis[0] = V2{ std::cos(p.rotation), -std::sin(p.rotation) } * k;
	p.axis[1] = V2{ std::sin(p.rotation), std::cos(p.rotation) } * k;
	p.origin = p.origin + p.velocity * d;
}

void reference_frame(PlainSystem &r, const Settings &c) {
	const float d = FRAME;
	const float prev = r.cycle;
	r.cycle += d;
	if (r.cycle > LIFETIME) {
		r.cycle = std::fmod(r.cycle, LIFETIME);
	}
	// The restart test comes first, so a slot whose time has come is respawned even if its old
	// particle is still active.
	for (int i = 0; i < AMOUNT; i++) {
		Plain &p = r.records[size_t(i)];
		const float restart_time = float(i) / float(AMOUNT) * LIFETIME;
		// A particle born inside the frame moves only for the time since its birth. From 0.5 to
		// 0.5167 s, record 5100 is due at 0.51 s and gets 0.0067 s. Across a wrap from 0.99 to
		// 0.0067 s, record 9950 is due at 0.995 s and gets 1 - 0.995 + 0.0067 = 0.0117 s.
		float local = d;
		bool restart = false;
		if (r.cycle > prev) {
			if (restart_time >= prev && restart_time < r.cycle) {
				restart = true;
				local = r.cycle - restart_time;
			}
		} else if (restart_time >= prev) {
			restart = true;
			local = LIFETIME - restart_time + r.cycle;
		} else if (restart_time < r.cycle) {
			restart = true;
			local = r.cycle - restart_time;
		}
		if (restart) {
			reference_spawn(p, c);
		} else if (!p.active) {
			continue;
		} else if (p.age > p.life_span) {
			// The age is compared before this frame's time is added, so a particle expires on the
			// frame after the one that took it past its span. The tail still runs, but
			// reference_fill then writes zeros for it.
			p.active = false;
		} else {
			reference_live(p, c, d);
		}
		reference_tail(p, c, local);
	}
}

// Packs two rows of four (axis components, an unused 0, origin), one float holding the colour
// bytes and four custom values. An inactive record is zeroed over its whole length, colour and
// custom included.
void reference_fill(PlainSystem &r) {
	for (int i = 0; i < AMOUNT; i++) {
		const Plain &p = r.records[size_t(i)];
		float *out = r.buffer.data() + size_t(i) * FLOATS;
		if (!p.active) {
			memset(out, 0, sizeof(float) * FLOATS);
			continue;
		}
		out[0] = p.axis[0].x;
		out[1] = p.axis[1].x;
		out[2] = 0;
		out[3] = p.origin.x;
		out[4] = p.axis[0].y;
		out[5] = p.axis[1].y;
		out[6] = 0;
		out[7] = p.origin.y;
		uint8_t bytes[4];
		for (int k = 0; k < 4; k++) {
			const double v = double(p.color[k]) * 255.0;
			// The clamp keeps the cast within the range of uint8_t; a fraction is cut off, so 0.5
			// becomes 127.
			bytes[k] = v < 0 ? 0 : (v > 255 ? 255 : uint8_t(v));
		}
		memcpy(out + 8, bytes, 4);
		memcpy(out + 9, p.custom, sizeof(float) * 4);
	}
}

} // namespace

static void BM_CPUParticles2DStep(benchmark::State &state) {
	Scene &s = scene();
	for (auto _ : state) {
		s.simulated->restart();
		for (int f = 0; f < FRAMES; f++) {
			s.simulated->advance(FRAME);
		}
		benchmark::DoNotOptimize(s.simulated->get_instance_buffer().read().ptr());
	}
	// Counts one item per particle per frame, 1,200,000 an iteration, so the rate compares
	// directly with the reference loop's.
	state.SetItemsProcessed(int64_t(state.iterations()) * AMOUNT * FRAMES);
}
BENCHMARK(BM_CPUParticles2DStep)->Unit(benchmark::kMillisecond);

static void BM_CPUParticles2DStepReferenceLoop(benchmark::State &state) {
	// Called for its setup alone, so that the engine is initialised even when this is the only
	// benchmark selected.
	scene();
	const Settings settings;
	PlainSystem r;
	for (auto _ : state) {
		r.cycle = 0;
		for (Plain &p : r.records) {
			// With the flag cleared, a slot is passed over until its restart time, when
			// reference_spawn refills it; the other fields need no reset.
			p.active = false;
		}
		for (int f = 0; f < FRAMES; f++) {
			reference_frame(r, settings);
			reference_fill(r);
		}
		benchmark::DoNotOptimize(r.buffer.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * AMOUNT * FRAMES);
}
BENCHMARK(BM_CPUParticles2DStepReferenceLoop)->Unit(benchmark::kMillisecond);

static void BM_CPUParticles2DLifetimeOrderFill(benchmark::State &state) {
	Scene &s = scene();
	for (auto _ : state) {
		s.sorted->fill_draw_buffer();
		benchmark::DoNotOptimize(s.sorted->get_instance_buffer().read().ptr());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * AMOUNT);
}
BENCHMARK(BM_CPUParticles2DLifetimeOrderFill)->Unit(benchmark::kMicrosecond);

static void BM_CPUParticles2DLifetimeOrderStdSortReference(benchmark::State &state) {
	Scene &s = scene();
	// The same records with their 13 floats ready, keyed by the same ages, in index order.
	struct Record {
		float age;
		float floats[FLOATS];
	};
	const Vector<CPUParticles2D::Particle> &particles = s.sorted->get_particles();
	std::vector<Record> records(AMOUNT);
	{
		// Filling in index order makes slot i of the buffer belong to particles[i], which lets
		// each age be paired with its floats.
		s.sorted->set_draw_order(CPUParticles2D::DRAW_ORDER_INDEX);
		s.sorted->fill_draw_buffer();
		const PoolVector<float> buffer = s.sorted->get_instance_buffer();
		const PoolVector<float>::Read read = buffer.read();
		for (int i = 0; i < AMOUNT; i++) {
			records[size_t(i)].age = particles[i].age;
			memcpy(records[size_t(i)].floats, read.ptr() + size_t(i) * FLOATS, sizeof(float) * FLOATS);
		}
		// The node is shared with BM_CPUParticles2DLifetimeOrderFill, which may run after this or
		// between its repetitions; left in index order, that benchmark would no longer measure the
		// sort.
		s.sorted->set_draw_order(CPUParticles2D::DRAW_ORDER_LIFETIME);
	}
	std::vector<Record> work(AMOUNT);
	std::vector<float> out(size_t(AMOUNT) * FLOATS);
	for (auto _ : state) {
		// Restores the unsorted input for each iteration, since the sort works in place. This copy
		// is inside the timed loop, though the vector's storage is reused.
		work = records;
		// Greatest age first; records of equal age may come out in either order because std::sort
		// is not stable.
		std::sort(work.begin(), work.end(), [](const Record &a, const Record &b) { return a.age > b.age; });
		for (int i = 0; i < AMOUNT; i++) {
			memcpy(out.data() + size_t(i) * FLOATS, work[size_t(i)].floats, sizeof(float) * FLOATS);
		}
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * AMOUNT);
}
BENCHMARK(BM_CPUParticles2DLifetimeOrderStdSortReference)->Unit(benchmark::kMicrosecond);
