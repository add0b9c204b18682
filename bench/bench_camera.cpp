/*
 * Times a round trip from a world point to the screen and back to a ray, once through the engine's
 * camera and once through glm. Both loops draw their points from the same generator and sum one
 * screen and one ray component, so the work cannot be optimised away. The camera needs a live
 * scene tree, which is built before the timed loop and torn down after it.
 */
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "scene/3d/camera.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"

// 1M unproject_position and project_ray_normal on a default camera in a 200x100
// viewport, against glm's project and unProject of the same points on the same
// projection. Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// and compare the medians of the pair.

namespace {

// Counts both calls of a round trip, so each loop runs half as many times.
const int QUERIES = 1000000;

struct CameraScene {
	ProjectSettings *settings = nullptr;
	SceneTree *tree = nullptr;
	Camera *camera = nullptr;
	CameraScene() {
		// The benchmark library may enter the benchmark function several times in one process; the
		// static keeps this registration to a single run while the scene is rebuilt on each entry.
		static const bool registered = [] {
			StringName::setup();
			CoreNameTable::create();
			SceneStringNames::create();
			PoolAllocationTable::create();
			ClassDB::register_class<Object>();
			ClassDB::register_class<Node>();
			ClassDB::register_class<World>();
			ClassDB::register_class<Spatial>();
			ClassDB::register_class<SpatialVelocityTracker>();
			ClassDB::register_class<Camera>();
			Node::init_node_hrcr();
			return true;
		}();
		(void)registered;
		settings = new_object<ProjectSettings>();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		tree->get_root()->set_size(Size2(200, 100));
		camera = new_object<Camera>();
		camera->post_initialize();
		tree->get_root()->add_child(camera);
	}
	// The camera leaves the root and is freed first, so the tree no longer holds it when it
	// finishes.
	~CameraScene() {
		tree->get_root()->remove_child(camera);
		free_object(camera);
		tree->finish();
		free_object(tree);
		free_object(settings);
	}
};

// Spreads points over x -8 to 8, y -5 to 5 and z -1 to -23, always on the negative z side. For
// example, 20 gives (-5, 4, -21).
Vector3 point(int p_i) {
	return Vector3(float(p_i % 17) - 8, float(p_i % 11) - 5, -1 - float(p_i % 23));
}

void BM_CameraQueries(benchmark::State &p_state) {
	CameraScene scene;
	for (auto _ : p_state) {
		float sum = 0;
		for (int i = 0; i < QUERIES / 2; i++) {
			const Vector2 s = scene.camera->unproject_position(point(i));
			const Vector3 r = scene.camera->project_ray_normal(s);
			sum += s.x + r.z;
		}
		benchmark::DoNotOptimize(sum);
	}
}

void BM_GlmProjectUnProject(benchmark::State &p_state) {
	const glm::vec4 window(0, 0, 200, 100);
	const glm::mat4 view(1);
	for (auto _ : p_state) {
		float sum = 0;
		for (int i = 0; i < QUERIES / 2; i++) {
			// Built per query, as the camera builds its projection per query.
			const glm::mat4 proj = glm::perspective(glm::radians(70.0f), 2.0f, 0.05f, 100.0f);
			const Vector3 p = point(i);
			const glm::vec3 s = glm::project(glm::vec3(p.x, p.y, p.z), view, proj, window);
			// Window depth 0 unprojects to the near plane. With an identity view the eye is at the
			// origin, so normalising that point gives the ray's direction.
			const glm::vec3 r = glm::normalize(glm::unProject(glm::vec3(s.x, s.y, 0), view, proj, window));
			sum += s.x + r.z;
		}
		benchmark::DoNotOptimize(sum);
	}
}

} // namespace

BENCHMARK(BM_CameraQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmProjectUnProject)->Unit(benchmark::kMillisecond);
