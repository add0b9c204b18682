#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/primitive_meshes.h"
#include "servers/visual/visual_server_raster.h"

// Primitive meshes against references, in the same run:
// - the arrays of a SphereMesh of 512 x 256 and of a CubeMesh with 100 subdivisions per
//   axis, against numpy building the same arrays from the same formulas, vectorised
//   (tests/scene/resources/primitive_meshes_reference.py, median CPU time of seven runs,
//   reported as the counter numpy_cpu_ms);
// - a setter on a live 64 x 32 sphere (build, pack, store in the server), against
//   mesh_clear and mesh_add_surface_from_arrays of the same arrays computed beforehand.
// Ratios: BM_SphereArrays / numpy_cpu_ms of BM_NumpySphere, BM_CubeArrays / BM_NumpyCube,
// BM_LiveSphereSetter / BM_AddPrecomputedSphere. Run with
// --benchmark_enable_random_interleaving=true.

namespace {

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServer *server = nullptr;

void engine_down() {
	if (!settings) {
		return;
	}
	server->finish();
	free_object(server);
	server = nullptr;
	free_object(message_queue);
	message_queue = nullptr;
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_png_memory_loader();
	register_scene_types();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	atexit(engine_down);
}

// Reaches the arrays a shape builds, without the hand-over to the server.
struct BuildProbe : public PrimitiveMesh {
	using PrimitiveMesh::build_surface_arrays;
};

Array built(const Ref<PrimitiveMesh> &p_mesh) {
	Array a;
	a.resize(Mesh::ARRAY_MAX);
	(p_mesh.ptr()->*(&BuildProbe::build_surface_arrays))(a);
	return a;
}

void numpy_reference(benchmark::State &p_state, const std::string &p_args) {
	double ms = 0;
	for (auto _ : p_state) {
		const std::string command =
				"/usr/bin/python3 " ZARVO_SOURCE_DIR "/tests/scene/resources/primitive_meshes_reference.py time " + p_args;
		FILE *p = popen(command.c_str(), "r");
		if (!p || fscanf(p, "%lf", &ms) != 1) {
			if (p) {
				pclose(p);
			}
			p_state.SkipWithError("the numpy reference did not run (python3-numpy)");
			return;
		}
		pclose(p);
	}
	p_state.counters["numpy_cpu_ms"] = ms;
}

Ref<PrimitiveMesh> big_sphere() {
	Ref<SphereMesh> s;
	s.create_new();
	s->set_radial_segments(512);
	s->set_rings(256);
	return s;
}

Ref<PrimitiveMesh> big_cube() {
	Ref<CubeMesh> c;
	c.create_new();
	c->set_subdivide_width(100);
	c->set_subdivide_height(100);
	c->set_subdivide_depth(100);
	return c;
}

void BM_SphereArrays(benchmark::State &p_state) {
	engine_up();
	const Ref<PrimitiveMesh> s = big_sphere();
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(built(s).size());
	}
}
BENCHMARK(BM_SphereArrays)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_NumpySphere(benchmark::State &p_state) {
	numpy_reference(p_state, "SphereMesh radius=1.0 height=2.0 radial_segments=512 rings=256 is_hemisphere=false");
}
BENCHMARK(BM_NumpySphere)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_CubeArrays(benchmark::State &p_state) {
	engine_up();
	const Ref<PrimitiveMesh> c = big_cube();
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(built(c).size());
	}
}
BENCHMARK(BM_CubeArrays)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_NumpyCube(benchmark::State &p_state) {
	numpy_reference(p_state, "CubeMesh size=2,2,2 subdivide_width=100 subdivide_height=100 subdivide_depth=100");
}
BENCHMARK(BM_NumpyCube)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_LiveSphereSetter(benchmark::State &p_state) {
	engine_up();
	Ref<SphereMesh> s;
	s.create_new();
	s->set_radial_segments(64);
	s->set_rings(32);
	s->get_rid(); // live from here on: every setter regenerates
	for (auto _ : p_state) {
		s->set_radius(1.0f);
	}
}
BENCHMARK(BM_LiveSphereSetter)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AddPrecomputedSphere(benchmark::State &p_state) {
	engine_up();
	Ref<SphereMesh> s;
	s.create_new();
	const Array arrays = built(s);
	const RID mesh = server->mesh_create();
	for (auto _ : p_state) {
		server->mesh_clear(mesh);
		server->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_TRIANGLES, arrays, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
	}
	server->free(mesh);
}
BENCHMARK(BM_AddPrecomputedSphere)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
