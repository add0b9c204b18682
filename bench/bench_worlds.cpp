/*
 * Times the visibility passes of World2D and World beside loops that test every item directly.
 * Scene2D and make_boxes use fixed seeds, so a pass and its reference start from the same data. In
 * three of the four benchmarks the notifiers keep a running count from enter and exit calls; the
 * 3D loop collects pointers instead. Each benchmark reports its total as the "seen" counter, read
 * before anything is taken out of a world.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/math/camera_matrix.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "scene/3d/camera.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"

// The worlds' visibility passes against the plain loops they replace, in the same run:
// - 2D: 10,000 notifiers over a 10,000-unit canvas, four 1024 x 600 viewports, 1 % of the
//   notifiers moved each frame; the frame is the moves and the four viewports' updates.
//   Reference: every notifier tested against every viewport, with the same enter and exit
//   bookkeeping.
// - 3D: 10,000 boxes in a cube, a perspective camera that sees about a tenth of them; the
//   frame marks the camera moved and runs the pass. Reference: every box tested against
//   the six frustum planes.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and
// compare the medians of CPU time.

namespace {

// The constructor holds the whole start-up, so the static object in ensure_engine runs it once, on
// the first world benchmark. Bases are registered ahead of the classes derived from them: Object,
// Node, Spatial, Camera. The reference loops create no world or camera and do without it.
struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<World>();
		ClassDB::register_class<World2D>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<Camera>();
		Node::init_node_hrcr();
	}
};

void ensure_engine() {
	static EngineSetup setup;
}

const int COUNT = 10000;
const int VIEWPORTS = 4;
const int MOVED_PER_FRAME = COUNT / 100;
const float CANVAS = 10000;

// Holds the number of viewports the notifier is in at the moment, which is right only while each
// exit follows its own enter.
struct CountingNotifier : public VisibilityNotifier2DBase {
	int inside = 0;
	void _enter_viewport(Viewport *) override { inside++; }
	void _exit_viewport(Viewport *) override { inside--; }
};

struct Scene2D {
	std::vector<Rect2> rects;
	std::vector<Vector2> velocities;
	Rect2 views[VIEWPORTS];

	Scene2D() {
		std::mt19937 rng(7);
		std::uniform_real_distribution<float> pos(0, CANVAS);
		std::uniform_real_distribution<float> unit(0, 1);
		for (int i = 0; i < COUNT; i++) {
			// Corners lie in 0 to 10,000, sides measure 8 to 64 and speeds run from -20 to 20 a
			// step on each axis.
			rects.push_back(Rect2(pos(rng), pos(rng), 8 + unit(rng) * 56, 8 + unit(rng) * 56));
			velocities.push_back(Vector2(unit(rng) * 40 - 20, unit(rng) * 40 - 20));
		}
		for (int v = 0; v < VIEWPORTS; v++) {
			// The views don't touch: the first spans x 1000 to 2024 and the second starts at 3000.
			// That gap of 976 exceeds the widest notifier, so a notifier is in one view at most.
			views[v] = Rect2(1000 + 2000 * v, 3000 + 800 * v, 1024, 600);
		}
	}
	// Moves the frame's hundredth of the notifiers, bouncing off the canvas edges.
	template <class F>
	void step(int p_frame, F p_moved) {
		// Frame 0 moves notifiers 0 to 99, and frame 101 gives 10,100 % 10,000 = 100, so 100 to
		// 199. A full round takes 100 frames.
		const int first = (p_frame * MOVED_PER_FRAME) % COUNT;
		for (int n = 0; n < MOVED_PER_FRAME; n++) {
			const int i = (first + n) % COUNT;
			for (int k = 0; k < 2; k++) {
				rects[i].position[k] += velocities[i][k];
				// Only the velocity turns; the position is not clamped. From 9990 at speed 15 a
				// notifier goes to 10,005, and its next step brings it back to 9990.
				if (rects[i].position[k] < 0 || rects[i].position[k] > CANVAS) {
					velocities[i][k] = -velocities[i][k];
				}
			}
			// Called after both axes have moved, so the callback sees the final rectangle.
			p_moved(i);
		}
	}
};

// Stand-in viewport keys: the index never touches a viewport.
char viewport_keys[VIEWPORTS];
Viewport *viewport_key(int p_index) {
	return reinterpret_cast<Viewport *>(&viewport_keys[p_index]);
}

void BM_World2DPass(benchmark::State &p_state) {
	ensure_engine();
	Scene2D scene;
	std::vector<CountingNotifier> notifiers(COUNT);
	Ref<World2D> world;
	world.create_new();
	for (int i = 0; i < COUNT; i++) {
		world->_notifier_add(&notifiers[i], scene.rects[i]);
	}
	for (int v = 0; v < VIEWPORTS; v++) {
		world->_add_viewport(viewport_key(v), scene.views[v]);
	}
	// Settles the initial enters before timing starts, so the loop measures only the changes from
	// frame to frame.
	world->_update_pass();
	int frame = 0;
	for (auto _ : p_state) {
		scene.step(frame++, [&](int p_i) { world->_notifier_update(&notifiers[p_i], scene.rects[p_i]); });
		// Every viewport gets a pass of its own, four in a frame.
		for (int v = 0; v < VIEWPORTS; v++) {
			world->_update_viewport(viewport_key(v), scene.views[v]);
			world->_update_pass();
		}
	}
	// Summed before the viewports are removed, since any exit call would lower the counts.
	int seen = 0;
	for (const CountingNotifier &n : notifiers) {
		seen += n.inside;
	}
	p_state.counters["seen"] = seen;
	for (int v = 0; v < VIEWPORTS; v++) {
		world->_remove_viewport(viewport_key(v));
	}
	// The world was given the notifiers' addresses, so they are taken out before the vector is
	// destroyed.
	for (int i = 0; i < COUNT; i++) {
		world->_notifier_remove(&notifiers[i]);
	}
}

void BM_World2DBruteForce(benchmark::State &p_state) {
	Scene2D scene;
	std::vector<CountingNotifier> notifiers(COUNT);
	// One flag for each pair of viewport and notifier: viewport 2 and notifier 5 use index 2 *
	// 10,000 + 5 = 20,005. All start at zero, so the first timed frame reports the initial enters.
	std::vector<uint8_t> seen(COUNT * VIEWPORTS, 0);
	int frame = 0;
	for (auto _ : p_state) {
		scene.step(frame++, [](int) {});
		for (int v = 0; v < VIEWPORTS; v++) {
			const Rect2 &view = scene.views[v];
			for (int i = 0; i < COUNT; i++) {
				const Rect2 &r = scene.rects[i];
				// Edges that just touch count as inside: a notifier at x 990 and 10 wide ends at
				// 1000, where the first view begins, and passes the x test.
				const bool inside = r.position.x <= view.position.x + view.size.x &&
						view.position.x <= r.position.x + r.size.x && r.position.y <= view.position.y + view.size.y &&
						view.position.y <= r.position.y + r.size.y;
				uint8_t &was = seen[v * COUNT + i];
				if (inside != bool(was)) {
					was = inside;
					if (inside) {
						notifiers[i]._enter_viewport(viewport_key(v));
					} else {
						notifiers[i]._exit_viewport(viewport_key(v));
					}
				}
			}
		}
	}
	int total = 0;
	for (const CountingNotifier &n : notifiers) {
		total += n.inside;
	}
	p_state.counters["seen"] = total;
}

// ---- 3D ----

const float CUBE = 500;

// Returns a stored list of planes in place of a computed frustum, so the pass sees exactly the
// planes the reference loop tests.
class BenchCamera : public Camera {
	ZARVO_CLASS(BenchCamera, Camera);

public:
	Vector<Plane> planes;
	Vector<Plane> get_frustum() const override { return planes; }
};

struct CountingNotifier3D : public VisibilityNotifierBase {
	int inside = 0;
	void _enter_camera(Camera *) override { inside++; }
	void _exit_camera(Camera *) override { inside--; }
};

std::vector<AABB> make_boxes() {
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> pos(-CUBE, CUBE);
	std::uniform_real_distribution<float> unit(0, 1);
	std::vector<AABB> boxes;
	for (int i = 0; i < COUNT; i++) {
		// One random factor scales all three axes, so each box is a cube with sides of 1 to 5.
		boxes.push_back(AABB(Vector3(pos(rng), pos(rng), pos(rng)), Vector3(1, 1, 1) * (1 + unit(rng) * 4)));
	}
	return boxes;
}

// A 75-degree perspective from the cube's centre looking down -z: about a tenth of it.
Vector<Plane> frustum() {
	CameraMatrix projection;
	// At the far distance of 500 the half-width is 500 * tan(37.5°), about 384. The pyramid then
	// holds about 98 million of the cube's 1000 million cubic units.
	projection.set_perspective(75, 1, 0.1f, CUBE);
	return projection.get_frustum_planes(Transform());
}

void BM_World3DPass(benchmark::State &p_state) {
	ensure_engine();
	BenchCamera::register_class_entry();
	const std::vector<AABB> boxes = make_boxes();
	std::vector<CountingNotifier3D> notifiers(COUNT);
	BenchCamera *camera = new_object<BenchCamera>();
	camera->post_initialize();
	const Vector<Plane> planes = frustum();
	for (int i = 0; i < planes.size(); i++) {
		camera->planes.push_back(planes[i]);
	}
	Ref<World> world;
	world.create_new();
	for (int i = 0; i < COUNT; i++) {
		world->_notifier_add(&notifiers[i], boxes[i]);
	}
	world->_add_camera(camera);
	// Each pass gets a new frame number. Boxes and camera stay put, so the enters all belong to
	// the first pass.
	uint64_t frame = 1;
	for (auto _ : p_state) {
		world->_update_camera(camera);
		world->_update_pass(frame++);
	}
	int seen = 0;
	for (const CountingNotifier3D &n : notifiers) {
		seen += n.inside;
	}
	p_state.counters["seen"] = seen;
	// The world lets go of the camera and the notifiers before it is released, and the camera is
	// freed last.
	world->_remove_camera(camera);
	for (int i = 0; i < COUNT; i++) {
		world->_notifier_remove(&notifiers[i]);
	}
	world.unref();
	free_object(camera);
}

void BM_World3DPlaneLoop(benchmark::State &p_state) {
	const std::vector<AABB> boxes = make_boxes();
	const Vector<Plane> planes = frustum();
	std::vector<CountingNotifier3D *> visible;
	// Room for every box, so push_back never reallocates inside the timed loop.
	visible.reserve(COUNT);
	std::vector<CountingNotifier3D> notifiers(COUNT);
	for (auto _ : p_state) {
		visible.clear();
		for (int i = 0; i < COUNT; i++) {
			const AABB &b = boxes[i];
			bool inside = true;
			for (int p = 0; p < planes.size() && inside; p++) {
				// The box corner deepest behind the outward plane decides.
				const Plane &pl = planes[p];
				const Vector3 corner(pl.normal.x < 0 ? b.position.x + b.size.x : b.position.x,
						pl.normal.y < 0 ? b.position.y + b.size.y : b.position.y,
						pl.normal.z < 0 ? b.position.z + b.size.z : b.position.z);
				// For a normal of (1, 0, 0) at distance 12, a box from x 10 to 13 is judged at x
				// 10, gives -2 and stays. A box is dropped only when it lies wholly outside one
				// plane, and the loop stops at the first such plane.
				inside = pl.distance_to(corner) <= 0;
			}
			if (inside) {
				visible.push_back(&notifiers[i]);
			}
		}
		benchmark::DoNotOptimize(visible.data());
	}
	p_state.counters["seen"] = double(visible.size());
}

} // namespace

// The 3D pair sees a fixed scene, so its counters can be compared directly; the 2D ones also
// depend on how many frames each run made.
BENCHMARK(BM_World2DPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_World2DBruteForce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_World3DPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_World3DPlaneLoop)->Unit(benchmark::kMicrosecond);
