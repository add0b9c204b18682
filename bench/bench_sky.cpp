/*
 * Sky timings pass through compare_with_numpy, which lets a numpy child process and an engine
 * render take turns, then gives the engine's median to the benchmark library as a manual time and
 * the ratio as a counter. The engine side queues sky updates and flushes the message queue to make
 * them happen. The environment pair runs on the library's own clock: one loop calls setters, the
 * other calls the server with the same changing value. Both sides use the one Rig, which is built
 * on first use and stays alive until the process ends.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/environment.h"
#include "scene/resources/sky.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/resources/procedural_sky_reference.h"

// The procedural sky's renders against numpy painting the same image from the same
// formulas, and the environment's setters against the server calls they make, made
// directly. Sky timings are process CPU time, medians of five rounds in which the engine
// and numpy take turns.

namespace {

// The engine pieces the benchmarks need, set up without a window or GPU. The queue is kept here
// because deferred sky updates run only when a benchmark flushes it.
struct Rig {
	VisualServer *vs = nullptr;
	MessageQueue *queue = nullptr;

	static Rig &get() {
		// The initialiser of a function static runs once, on the first call, so types are
		// registered a single time however many benchmarks ask for the rig.
		static Rig *instance = []() {
			register_core_types();
			register_png_memory_loader();
			register_scene_types();
			Rig *r = new_object<Rig>();
			new_object<ProjectSettings>();
			r->queue = new_object<MessageQueue>();
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
			// The dummy back end has to be current before the server is created and initialised,
			// since the server draws through whichever back end is current.
			RasterizerDummy::make_current();
			r->vs = new_object<VisualServerRaster>();
			r->vs->init();
			return r;
		}();
		return *instance;
	}
};

// This clock adds up the CPU time of all threads in the process, so work on the sky's worker
// thread counts, while sleeping and the numpy child process do not.
double cpu_seconds() {
	timespec t;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Takes its own copy because sorting reorders it. Five values give index 2, the third smallest; an
// even count gives the upper of the two middle values. The list must not be empty.
double median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values[p_values.size() / 2];
}

// CPU seconds of one numpy render of the default sky at p_width, or -1 without numpy.
double numpy_seconds(int p_size) {
	const std::string file = "/tmp/zarvo_bench_sky_" + std::to_string(getpid()) + ".py";
	FILE *f = fopen(file.c_str(), "w");
	if (!f) {
		return -1;
	}
	// Written with fputs because percent signs in the Python text would be read as conversions by
	// fprintf.
	fputs(procedural_sky_reference(), f);
	// The first render warms numpy up and only the second is timed, in CPU time like the engine's.
	// texture_size receives the integer value of a ProceduralSky enumerator.
	fprintf(f,
			"\nimport time\n"
			"p = {'sky_top_color': [165 / 255, 214 / 255, 241 / 255, 1], 'sky_horizon_color': [214 / 255, 234 / 255, 250 / 255, 1],\n"
			"     'sky_curve': 0.09, 'sky_energy': 1.0, 'ground_bottom_color': [40 / 255, 47 / 255, 54 / 255, 1],\n"
			"     'ground_horizon_color': [108 / 255, 101 / 255, 95 / 255, 1], 'ground_curve': 0.02, 'ground_energy': 1.0,\n"
			"     'sun_color': [1, 1, 1, 1], 'sun_latitude': 35.0, 'sun_longitude': 0.0, 'sun_angle_min': 1.0,\n"
			"     'sun_angle_max': 100.0, 'sun_curve': 0.05, 'sun_energy': 1.0, 'texture_size': %d}\n"
			"render(p)\n"
			"t = time.process_time()\n"
			"render(p)\n"
			"print(time.process_time() - t)\n",
			p_size);
	// Closing writes out the buffered text, which must be in the file before Python opens it.
	fclose(f);
	double seconds = -1;
	FILE *out = popen(("/usr/bin/python3 " + file + " 2>/dev/null").c_str(), "r");
	if (out) {
		// A failed import or script prints nothing to standard output, so no number is converted
		// and the result stays -1.
		if (fscanf(out, "%lf", &seconds) != 1) {
			seconds = -1;
		}
		pclose(out);
	}
	remove(file.c_str());
	return seconds;
}

// The first render of a new sky: made in the deferred update, on this thread.
double first_render_seconds() {
	Rig &rig = Rig::get();
	// The rig is fetched before the clock starts, so engine start-up is not counted; creating the
	// sky is.
	const double start = cpu_seconds();
	Ref<ProceduralSky> sky;
	sky.create_new();
	rig.queue->flush();
	const double seconds = cpu_seconds() - start;
	if (sky->get_sky_image().is_null()) {
		return -1;
	}
	return seconds;
}

// A later render, on the worker, until its image is back on this thread.
double worker_render_seconds() {
	Rig &rig = Rig::get();
	Ref<ProceduralSky> sky;
	sky.create_new();
	// A small first image keeps the untimed part short. It has to be finished by the flush below,
	// because only a later render goes to the worker.
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_256);
	rig.queue->flush();
	// Holding this reference keeps the first image alive, so the new image cannot reuse its
	// address and the comparison below stays reliable.
	const Ref<Image> first = sky->get_sky_image();
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_4096);
	const double start = cpu_seconds();
	rig.queue->flush();
	// The new image shows up only after a flush on this thread, hence the repeated flush. The
	// sleep keeps the wait from adding much CPU time to the result.
	while (sky->get_sky_image() == first) {
		std::this_thread::sleep_for(std::chrono::microseconds(200));
		rig.queue->flush();
	}
	return cpu_seconds() - start;
}

// p_engine returns the CPU seconds of one render. All measuring is done before the library's loop
// starts, and a numpy result of zero or less ends the benchmark with an error.
void compare_with_numpy(benchmark::State &p_state, double (*p_engine)(), int p_size) {
	std::vector<double> engine, numpy;
	for (int round = 0; round < 5; round++) {
		const double n = numpy_seconds(p_size);
		if (n <= 0) {
			p_state.SkipWithError("python3-numpy is not available");
			return;
		}
		numpy.push_back(n);
		engine.push_back(p_engine());
	}
	const double e = median(engine), n = median(numpy);
	// The loop measures nothing itself; it only reports the median found above.
	for (auto _ : p_state) {
		p_state.SetIterationTime(e);
	}
	p_state.counters["engine_ms"] = e * 1e3;
	p_state.counters["numpy_ms"] = n * 1e3;
	// Below 1 the engine is faster: 20 ms against 80 ms gives 0.25.
	p_state.counters["engine_per_numpy"] = e / n;
}

// first_render_seconds sets no size, so this compares like with like only while 1024 is the
// default texture size.
void BM_SkyFirstRender1024VsNumpy(benchmark::State &p_state) {
	compare_with_numpy(p_state, first_render_seconds, ProceduralSky::TEXTURE_SIZE_1024);
}
// The count is fixed at one, as otherwise the library could call the function again with more
// iterations to fill its minimum time, repeating all five rounds on each call.
BENCHMARK(BM_SkyFirstRender1024VsNumpy)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SkyWorkerRender4096VsNumpy(benchmark::State &p_state) {
	compare_with_numpy(p_state, worker_render_seconds, ProceduralSky::TEXTURE_SIZE_4096);
}
BENCHMARK(BM_SkyWorkerRender4096VsNumpy)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- 1,000 environment settings ----

void BM_EnvironmentSetters(benchmark::State &p_state) {
	Rig::get();
	Ref<Environment> env;
	env.create_new();
	for (auto _ : p_state) {
		for (int i = 0; i < 100; i++) {
			// The value changes on each pass, so no setter is given the same value twice in a row.
			const float f = float(i);
			env->set_glow_intensity(f);
			env->set_fog_color(Color(f, 0, 0));
			env->set_ssao_radius(f);
			env->set_tonemap_exposure(f);
			env->set_dof_blur_far_distance(f);
			env->set_adjustment_brightness(f);
			env->set_ssr_fade_in(f);
			env->set_fog_depth_begin(f);
			env->set_ambient_light_energy(f);
			env->set_bg_energy(f);
		}
	}
	// Ten setters in each of 100 passes make 1,000 items per iteration.
	p_state.SetItemsProcessed(p_state.iterations() * 1000);
}
BENCHMARK(BM_EnvironmentSetters)->Repetitions(5)->ReportAggregatesOnly(true);

// The same calls with the same arguments, made on the server directly.
void BM_EnvironmentServerCallsDirect(benchmark::State &p_state) {
	VisualServer *vs = Rig::get().vs;
	const RID env = vs->environment_create();
	for (auto _ : p_state) {
		for (int i = 0; i < 100; i++) {
			const float f = float(i);
			// A server call takes a whole group of settings, so f stands where the matching
			// setter's value goes and the other arguments stay fixed.
			vs->environment_set_glow(env, false, 20, f, 1.0f, 0.0f, VS::GLOW_BLEND_MODE_SOFTLIGHT, 1.0f, 2.0f, 12.0f, false);
			vs->environment_set_fog(env, false, Color(f, 0, 0), Color(1.0f, 0.9f, 0.7f), 0.0f);
			vs->environment_set_ssao(env, false, f, 1.0f, 0.0f, 1.0f, 0.01f, 0.0f, 0.0f, Color(0, 0, 0),
					VS::ENV_SSAO_QUALITY_MEDIUM, VS::ENV_SSAO_BLUR_3x3, 4.0f);
			vs->environment_set_tonemap(env, VS::ENV_TONE_MAPPER_LINEAR, f, 1.0f, false, 0.05f, 8.0f, 0.5f, 0.4f);
			vs->environment_set_dof_blur_far(env, false, f, 5.0f, 0.1f, VS::ENV_DOF_BLUR_QUALITY_MEDIUM);
			vs->environment_set_adjustment(env, false, f, 1.0f, 1.0f, RID());
			vs->environment_set_ssr(env, false, 64, f, 2.0f, 0.2f, true);
			vs->environment_set_fog_depth(env, true, f, 100.0f, 1.0f, false, 1.0f);
			vs->environment_set_ambient_light(env, Color(0, 0, 0), f, 1.0f);
			vs->environment_set_bg_energy(env, f);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * 1000);
}
BENCHMARK(BM_EnvironmentServerCallsDirect)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
