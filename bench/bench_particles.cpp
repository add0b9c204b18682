/*
 * Times engine particle nodes against hand-written loops that do the same arithmetic. The
 * benchmarks share one scene, built on the first call to scene() and kept for the whole process,
 * so the order in which they run must not change its settings. One node is restarted and stepped
 * through whole runs; the other is advanced once during setup and then only refilled, so its
 * records stay fixed for the sorting pair. The reference side spawns, integrates and packs Plain
 * records into a 17-float layout, borrowing the scene's scale curve and, for sorting, copies of
 * the node's own particles.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/camera.h"
#include "scene/3d/cpu_particles.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/cpu_particles_common.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// 10,000 CPU particles through 600 frames of 1/60 s (gravity, damping, hue variation and
// a scale curve), against a plain loop over a struct array doing the same integration and
// byte packing; and one draw-buffer fill in view-depth order, against std::sort of the
// same indices by the same key followed by the same fill. Run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true and compare the
// medians of each pair.

namespace {

const int AMOUNT = 10000;
const int FRAMES = 600;
const float FRAME = 1.0f / 60.0f;
const float LIFETIME = 2.0f;

// The objects live until the process ends. Only sorted and camera are added to the tree; simulated
// stays outside it and is driven by direct advance() calls.
struct Scene {
	SceneTree *tree = nullptr;
	CPUParticles *simulated = nullptr;
	CPUParticles *sorted = nullptr;
	Camera *camera = nullptr;
	Ref<Curve> scale_curve;
};

// Both nodes get these values, while reference_spawn and reference_frame repeat them as literals
// (30 degrees, speed 5, damping 1 with randomness 0.5, hue 0.1 with randomness 0.5). Change a
// value here and the loop must change too, or the pair no longer does equal work.
void configure(CPUParticles *p_node, const Ref<Curve> &p_scale) {
	p_node->set_amount(AMOUNT);
	p_node->set_lifetime(LIFETIME);
	p_node->set_spread(30);
	p_node->set_param(CPUParticles::PARAM_INITIAL_LINEAR_VELOCITY, 5);
	p_node->set_param(CPUParticles::PARAM_DAMPING, 1);
	p_node->set_param_randomness(CPUParticles::PARAM_DAMPING, 0.5f);
	p_node->set_param(CPUParticles::PARAM_HUE_VARIATION, 0.1f);
	p_node->set_param_randomness(CPUParticles::PARAM_HUE_VARIATION, 0.5f);
	p_node->set_param_curve(CPUParticles::PARAM_SCALE, p_scale);
}

Scene &scene() {
	// The static initialiser runs once, in whichever benchmark asks first. Name tables and class
	// registrations come before the first new_object, and the visual server is up before the tree
	// is made.
	static Scene *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<Camera>();
		ClassDB::register_virtual_class<VisualInstance>();
		ClassDB::register_virtual_class<GeometryInstance>();
		ClassDB::register_class<CPUParticles>();
		ClassDB::register_class<Curve>();
		ClassDB::register_class<SceneTree>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<World>();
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
		s->scale_curve.create_new();
		s->scale_curve->add_point(Vector2(0, 1));
		s->scale_curve->add_point(Vector2(1, 0.25f));

		s->simulated = new_object<CPUParticles>();
		s->simulated->post_initialize();
		configure(s->simulated, s->scale_curve);

		s->camera = new_object<Camera>();
		s->camera->post_initialize();
		s->camera->set_name("camera");
		s->tree->get_root()->add_child(s->camera);
		s->camera->make_current();
		// Turning about two axes makes the depth key mix x, y and z instead of following a single
		// coordinate.
		s->camera->set_rotation(Vector3(0.3f, 0.7f, 0));
		s->sorted = new_object<CPUParticles>();
		s->sorted->post_initialize();
		s->sorted->set_name("sorted");
		configure(s->sorted, s->scale_curve);
		s->sorted->set_emission_shape(CPUParticles::EMISSION_SHAPE_BOX);
		s->sorted->set_emission_box_extents(Vector3(4, 4, 4));
		s->sorted->set_draw_order(CPUParticles::DRAW_ORDER_VIEW_DEPTH);
		s->tree->get_root()->add_child(s->sorted);
		s->tree->flush_transform_changes();
		// 90 steps of 1/60 s make 1.5 s, within the 2 s lifetime. No benchmark advances this node
		// afterwards, so each timed fill sorts the same records.
		for (int i = 0; i < 90; i++) {
			s->sorted->advance(FRAME);
		}
		return s;
	}();
	return *instance;
}

// ---- The reference: plain records, one loop ----

struct V3 {
	float x, y, z;
	V3 operator+(const V3 &o) const { return { x + o.x, y + o.y, z + o.z }; }
	V3 operator-(const V3 &o) const { return { x - o.x, y - o.y, z - o.z }; }
	V3 operator*(float s) const { return { x * s, y * s, z * s }; }
	float dot(const V3 &o) const { return x * o.x + y * o.y + z * o.z; }
	V3 cross(const V3 &o) const { return { y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x }; }
	float length() const { return std::sqrt(x * x + y * y + z * z); }
	// A zero vector gives zero instead of a division by zero. reference_frame relies on this when
	// a particle's origin or its cross product with gravity has no length.
	V3 normalized() const {
		const float l = length();
		return l == 0 ? V3{ 0, 0, 0 } : V3{ x / l, y / l, z / l };
	}
};

// The axes are the basis columns and carry the scale of the last frame. The *_draw values are
// rolled at spawn and stay fixed for that life.
struct Plain {
	V3 axis[3];
	V3 origin;
	V3 velocity;
	float custom[4];
	float color[4];
	float age, life_span, hue_draw, scale_draw, angle_draw, anim_draw;
	uint32_t seed;
	bool active;
};

// Each record fills 17 floats: 12 for the transform, 1 holding four colour bytes and 4 custom
// values. cycle is the time within the current emission cycle, in seconds.
struct PlainSystem {
	std::vector<Plain> records = std::vector<Plain>(AMOUNT);
	std::vector<float> buffer = std::vector<float>(size_t(AMOUNT) * 17);
	float cycle = 0;
};

inline float lerp(float a, float b, float t) {
	return a + (b - a) * t;
}

// Resets every field that reference_frame reads before writing, so stale contents of a reused
// record do no harm. Draws with zero weight, such as randf() * 0, are still made, which keeps
// their cost in the loop.
void reference_spawn(Plain &p) {
	using CPUParticlesCommon::randf;
	p.active = true;
	p.seed = Math::rand();
	p.angle_draw = randf();
	p.scale_draw = randf();
	p.hue_draw = randf();
	p.anim_draw = randf();
	const float spread = float(M_PI * 30.0 / 180.0);
	// The base angles are 90 and 0 degrees, each moved by up to the spread. With draws of 0.5 both
	// offsets vanish: a1 is 90 degrees, a2 is 0, zs is 1, and the velocity comes out as (5, 0, 0).
	const float a1 = std::atan2(1.0f, 0.0f) + (randf() * 2 - 1) * spread;
	const float a2 = std::atan2(0.0f, 0.0f) + (randf() * 2 - 1) * spread;
	const float zs = std::cos(a2) / std::max(0.0001f, std::sqrt(std::fabs(std::cos(a2))));
	p.velocity = V3{ std::sin(a1) * zs, std::sin(a2), std::cos(a1) * zs }.normalized() * (5.0f * lerp(1, randf(), 0));
	p.custom[0] = p.custom[1] = p.custom[2] = p.custom[3] = 0;
	p.axis[0] = { 1, 0, 0 };
	p.axis[1] = { 0, 1, 0 };
	p.axis[2] = { 0, 0, 1 };
	p.origin = { 0, 0, 0 };
	p.age = 0;
	p.life_span = LIFETIME * (1 - randf() * 0);
}

void reference_frame(PlainSystem &r, const Curve &p_scale) {
	const float d = FRAME;
	const float prev = r.cycle;
	r.cycle += d;
	// fmod keeps the overshoot: 1.99 s plus a frame is 2.0067 s, which becomes 0.0067 s.
	if (r.cycle > LIFETIME) {
		r.cycle = std::fmod(r.cycle, LIFETIME);
	}
	const V3 gravity{ 0, -9.8f, 0 };
	for (int i = 0; i < AMOUNT; i++) {
		Plain &p = r.records[size_t(i)];
		const float restart_time = float(i) / float(AMOUNT) * LIFETIME;
		// Record i restarts when the cycle passes i * 0.0002 s. Going from 0.5 to 0.5167 s
		// restarts about records 2500 to 2583. After a wrap from 1.99 to 0.0067 s the window has
		// two parts, about 9950 to 9999 and 0 to 33, hence the "or" in the second case.
		const bool restart = r.cycle > prev ? (restart_time >= prev && restart_time < r.cycle)
											: (restart_time >= prev || restart_time < r.cycle);
		float tv;
		if (restart) {
			reference_spawn(p);
			tv = 0;
		} else if (!p.active) {
			// A slot that has not been emitted yet, or has expired, is left as it is until its
			// restart time comes.
			continue;
		} else {
			p.age += d;
			p.custom[1] = p.age / LIFETIME;
			tv = p.age / p.life_span;
			// Working on a copy leaves p.seed unchanged, so each frame begins its draws from the
			// same state. How many draws come before the damping one depends on which of the three
			// branches below run.
			uint32_t state = p.seed;
			V3 force = gravity;
			const V3 diff = p.origin;
			if (p.velocity.length() > 0) {
				// The acceleration is zero, but the normalisation, the draw and the products are
				// still carried out, as in the two branches that follow.
				force = force + p.velocity.normalized() * 0.0f * lerp(1, CPUParticlesCommon::rand_from_seed(state), 0);
			}
			if (diff.length() > 0) {
				force = force + diff.normalized() * 0.0f * lerp(1, CPUParticlesCommon::rand_from_seed(state), 0);
			}
			const V3 c = diff.normalized().cross(gravity.normalized());
			if (c.length() > 0) {
				force = force + c.normalized() * 0.0f * lerp(1, CPUParticlesCommon::rand_from_seed(state), 0);
			}
			p.velocity = p.velocity + force * d;
			float v = p.velocity.length();
			// For draws from 0 to 1 the factor runs from 0.5 to 1, so a frame takes 0.0083 to
			// 0.0167 off the speed. A speed that falls below zero becomes a standstill, not a
			// reversed direction.
			v -= 1.0f * lerp(1, CPUParticlesCommon::rand_from_seed(state), 0.5f) * d;
			p.velocity = v < 0 ? V3{ 0, 0, 0 } : p.velocity.normalized() * v;
			p.custom[0] = float(double(0.0f * lerp(1, CPUParticlesCommon::rand_from_seed(state), 0)) * M_PI / 180.0);
			p.custom[2] = p.custom[1] * 0.0f * lerp(1, CPUParticlesCommon::rand_from_seed(state), 0);
		}
		// The hue angle is a tenth of a turn, 0.628 rad, times a factor fixed at spawn: a hue_draw
		// of 0 gives 0, 0.5 gives 0.314 rad and 1 gives the full angle.
		const float h = float(0.1 * M_PI * 2.0) * lerp(1, p.hue_draw * 2 - 1, 0.5f);
		const Color rotated = CPUParticlesCommon::hue_rotated(Color(1, 1, 1, 1), std::cos(h), std::sin(h));
		p.color[0] = rotated.r;
		p.color[1] = rotated.g;
		p.color[2] = rotated.b;
		p.color[3] = rotated.a;
		// Gram-Schmidt, then the uniform scale from the curve.
		V3 x = p.axis[0].normalized();
		// Normalising also removes the scale left by the previous frame; without that the curve
		// values would multiply up from frame to frame.
		V3 y = (p.axis[1] - x * x.dot(p.axis[1])).normalized();
		V3 z = (p.axis[2] - x * x.dot(p.axis[2]) - y * y.dot(p.axis[2])).normalized();
		float k = p_scale.interpolate(tv) * lerp(1, 1, p.scale_draw * 0);
		// The floor keeps the axes from collapsing to zero, since a zero axis has no direction to
		// recover when the next frame normalises it.
		k = std::max(k, 0.000001f);
		p.axis[0] = x * k;
		p.axis[1] = y * k;
		p.axis[2] = z * k;
		p.origin = p.origin + p.velocity * d;
		// Expiry is tested after the move, and the fill that follows then writes a zero transform
		// for this same frame.
		if (p.age > p.life_span) {
			p.active = false;
		}
	}
}

// Writes the transform as three rows of four, each row holding one component of the three axes and
// then of the origin, so out[7] is origin.y. An inactive record gets a zero transform, but its
// colour and custom values are still written.
inline void reference_fill_one(float *out, const Plain &p) {
	if (p.active) {
		for (int row = 0; row < 3; row++) {
			const float *o = &p.origin.x;
			out[row * 4 + 0] = (&p.axis[0].x)[row];
			out[row * 4 + 1] = (&p.axis[1].x)[row];
			out[row * 4 + 2] = (&p.axis[2].x)[row];
			out[row * 4 + 3] = o[row];
		}
	} else {
		memset(out, 0, sizeof(float) * 12);
	}
	uint8_t bytes[4];
	for (int c = 0; c < 4; c++) {
		const float v = p.color[c] * 255.0f;
		// Clamping comes before the cast because converting an out-of-range float to uint8_t is
		// undefined. The fraction is dropped: 0.5 becomes 127.
		bytes[c] = v < 0 ? 0 : (v > 255 ? 255 : uint8_t(v));
	}
	memcpy(out + 12, bytes, 4);
	memcpy(out + 13, p.custom, sizeof(float) * 4);
}

void reference_fill(PlainSystem &r) {
	for (int i = 0; i < AMOUNT; i++) {
		reference_fill_one(r.buffer.data() + size_t(i) * 17, r.records[size_t(i)]);
	}
}

} // namespace

static void BM_CPUParticlesSimulation(benchmark::State &state) {
	Scene &s = scene();
	for (auto _ : state) {
		s.simulated->restart();
		for (int f = 0; f < FRAMES; f++) {
			s.simulated->advance(FRAME);
		}
		benchmark::DoNotOptimize(s.simulated->get_instance_buffer().read().ptr());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * AMOUNT * FRAMES);
}
BENCHMARK(BM_CPUParticlesSimulation)->Unit(benchmark::kMillisecond);

static void BM_CPUParticlesSimulationReferenceLoop(benchmark::State &state) {
	Scene &s = scene();
	PlainSystem r;
	for (auto _ : state) {
		r.cycle = 0;
		// Clearing the flags and the cycle is enough to start over, as a record is skipped until
		// reference_spawn has refilled it. The vectors are allocated once, outside the timing.
		for (Plain &p : r.records) {
			p.active = false;
		}
		for (int f = 0; f < FRAMES; f++) {
			reference_frame(r, *s.scale_curve.ptr());
			reference_fill(r);
		}
		benchmark::DoNotOptimize(r.buffer.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * AMOUNT * FRAMES);
}
BENCHMARK(BM_CPUParticlesSimulationReferenceLoop)->Unit(benchmark::kMillisecond);

static void BM_CPUParticlesViewDepthFill(benchmark::State &state) {
	Scene &s = scene();
	for (auto _ : state) {
		s.sorted->fill_draw_buffer();
		benchmark::DoNotOptimize(s.sorted->get_instance_buffer().read().ptr());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * AMOUNT);
}
BENCHMARK(BM_CPUParticlesViewDepthFill)->Unit(benchmark::kMicrosecond);

static void BM_CPUParticlesViewDepthFillStdSortReference(benchmark::State &state) {
	Scene &s = scene();
	// The same records and the same key: the camera's third axis, turned by the node's
	// basis (the node is not turned, so the axis itself), normalised.
	const Vector<CPUParticles::Particle> &records = s.sorted->get_particles();
	// The conversion to Plain happens before the timed loop, so only the sort and the fill are
	// measured.
	std::vector<Plain> plain(AMOUNT);
	for (int i = 0; i < AMOUNT; i++) {
		const CPUParticles::Particle &src = records[i];
		Plain &p = plain[size_t(i)];
		for (int a = 0; a < 3; a++) {
			const Vector3 axis = src.transform.basis.get_axis(a);
			p.axis[a] = { axis.x, axis.y, axis.z };
		}
		p.origin = { src.transform.origin.x, src.transform.origin.y, src.transform.origin.z };
		memcpy(p.custom, src.custom, sizeof(p.custom));
		p.color[0] = src.color.r;
		p.color[1] = src.color.g;
		p.color[2] = src.color.b;
		p.color[3] = src.color.a;
		p.active = src.active;
	}
	const Vector3 axis = s.camera->get_global_transform().basis.get_axis(2).normalized();
	const V3 dir{ axis.x, axis.y, axis.z };
	std::vector<int> order(AMOUNT);
	std::vector<float> buffer(size_t(AMOUNT) * 17);
	for (auto _ : state) {
		// Starting again from index order matters: otherwise every iteration after the first would
		// sort input that is already sorted.
		std::iota(order.begin(), order.end(), 0);
		std::sort(order.begin(), order.end(),
				[&](int a, int b) { return plain[size_t(a)].origin.dot(dir) < plain[size_t(b)].origin.dot(dir); });
		for (int i = 0; i < AMOUNT; i++) {
			// Only the indices were sorted; the records stay in place and are read through order,
			// so the fill jumps around in memory.
			reference_fill_one(buffer.data() + size_t(i) * 17, plain[size_t(order[size_t(i)])]);
		}
		benchmark::DoNotOptimize(buffer.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * AMOUNT);
}
BENCHMARK(BM_CPUParticlesViewDepthFillStdSortReference)->Unit(benchmark::kMicrosecond);
