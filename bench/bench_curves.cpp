/*
 * Times the baking of curves and gradients and the loading of a layered texture next to numpy and
 * libpng doing comparable work. Benchmarks that need engine classes or PNG data go through rig(),
 * which on its first call registers the classes, starts a visual server on the dummy rasterizer,
 * and builds the PNG layers both in memory and inside a file on disk. The numpy benchmarks run a
 * Python script once and copy the milliseconds it prints into a counter, so the time measured
 * around them includes starting Python and is not the figure to compare.
 */
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// Baking a Curve2D of 100 segments at interval 1, against numpy evaluating the same
// number of cubic points per segment vectorised; baking a Curve at its largest
// resolution (1000), against numpy.polyval on as many samples; baking a GradientTexture
// 4096 pixels wide, against numpy.interp on the same offsets; and loading a ZVAT file of
// 8 PNG layers of 1024 x 1024, against libpng decoding the same 8 streams. The numpy
// times are taken by bench_curves.py in the same run (median CPU time of seven runs)
// and reported as counters. Run with --benchmark_enable_random_interleaving=true.

namespace {

const int SEGMENTS = 100;
const int LAYER_SIDE = 1024;
const int LAYERS = 8;

// State shared by the benchmarks. The streams in pngs are byte for byte those embedded in the file
// at zvat_path, so the texture loader and libpng decode equal input.
struct Rig {
	VisualServer *vs = nullptr;
	MessageQueue *queue = nullptr;
	std::vector<std::vector<uint8_t>> pngs;
	std::string zvat_path;
};

// The static pointer is filled by a lambda that runs on the first call only. The Rig is never
// deleted, so references into it stay valid until the process ends.
Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<Curve>();
		ClassDB::register_class<Curve2D>();
		ClassDB::register_class<Gradient>();
		ClassDB::register_class<GradientTexture>();
		ClassDB::register_virtual_class<TextureLayered>();
		ClassDB::register_class<TextureArray>();
		register_png_unpacker();
		RasterizerDummy::make_current();
		Rig *r = new Rig;
		r->queue = new_object<MessageQueue>();
		r->vs = new_object<VisualServerRaster>();
		r->vs->init();

		std::vector<uint8_t> file = { 'Z', 'V', 'A', 'T' };
		// Writes the lowest byte first whatever the host's byte order: 1024 becomes 0, 4, 0, 0.
		auto put32 = [&](uint32_t v) {
			for (int i = 0; i < 4; i++) {
				file.push_back(uint8_t(v >> (8 * i)));
			}
		};
		// Six 32-bit words follow the four-letter tag, so the first layer starts at byte 28.
		for (uint32_t v : { uint32_t(LAYER_SIDE), uint32_t(LAYER_SIDE), uint32_t(LAYERS), 4u, uint32_t(Image::FORMAT_RGBA8), 0u }) {
			put32(v);
		}
		std::vector<uint8_t> rgba(size_t(LAYER_SIDE) * LAYER_SIDE * 4);
		uint32_t seed = 777;
		for (int layer = 0; layer < LAYERS; layer++) {
			for (int y = 0; y < LAYER_SIDE; y++) {
				for (int x = 0; x < LAYER_SIDE; x++) {
					// The fixed starting value and the wrapping unsigned arithmetic give the same
					// noise in every run. The sequence runs on across layers, so it does not
					// restart for each one.
					seed = seed * 1664525u + 1013904223u;
					uint8_t *p = &rgba[(size_t(y) * LAYER_SIDE + x) * 4];
					// The cast wraps modulo 256: x = 1023 in layer 7 gives 255 + 112 = 367, stored
					// as 111.
					p[0] = uint8_t(x / 4 + layer * 16);
					p[1] = uint8_t(y / 4);
					// The shift keeps the top three bits, adding noise of 0 to 7 that makes the
					// rows less regular for PNG's filters and compression.
					p[2] = uint8_t((x ^ y) + (seed >> 29));
					p[3] = 255;
				}
			}
			png_image image;
			memset(&image, 0, sizeof(image));
			image.version = PNG_IMAGE_VERSION;
			image.width = LAYER_SIDE;
			image.height = LAYER_SIDE;
			image.format = PNG_FORMAT_RGBA;
			png_alloc_size_t size = 0;
			// With a null buffer libpng only reports the size needed; the second call writes the
			// stream and sets size to the bytes used.
			png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
			std::vector<uint8_t> png(size);
			png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr);
			png.resize(size);
			put32(1);
			// The length counts the four-byte tag as well as the stream: 1000 bytes of PNG are
			// stored as 1004.
			put32(uint32_t(png.size() + 4));
			file.insert(file.end(), { 'P', 'N', 'G', ' ' });
			file.insert(file.end(), png.begin(), png.end());
			r->pngs.push_back(png);
		}
		const char *tmp = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
		r->zvat_path = std::string(tmp) + "/bench_curves_layers.texarr";
		FILE *f = fopen(r->zvat_path.c_str(), "wb");
		fwrite(file.data(), 1, file.size(), f);
		fclose(f);
		return r;
	}();
	return *instance;
}

// numpy's time for one of bench_curves.py's references.
void numpy_reference(benchmark::State &p_state, const std::string &p_args) {
	double ms = 0;
	for (auto _ : p_state) {
		// ZARVO_BENCH_DIR is joined to its neighbours at compile time, so it must expand to a
		// string literal.
		const std::string command = "/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_curves.py " + p_args;
		FILE *p = popen(command.c_str(), "r");
		if (!p || fscanf(p, "%lf", &ms) != 1) {
			if (p) {
				pclose(p);
			}
			p_state.SkipWithError("bench_curves.py did not run (python3-numpy)");
			return;
		}
		pclose(p);
	}
	p_state.counters["numpy_cpu_ms"] = ms;
}

Ref<Curve2D> bench_path() {
	Ref<Curve2D> c;
	c.create_new();
	c->set_bake_interval(1.0f);
	// One point more than there are segments: 101 points bound 100 curves.
	for (int i = 0; i <= SEGMENTS; i++) {
		c->add_point(Vector2(float(i) * 10.0f, std::sin(float(i)) * 5.0f), Vector2(-3, -4), Vector2(3, 4));
	}
	return c;
}

void BM_Curve2DBake100(benchmark::State &p_state) {
	rig();
	Ref<Curve2D> c = bench_path();
	// Taken before the loop so that only restoring the data is timed, not collecting it.
	const Dictionary data = c->_get_data();
	int points = 0;
	for (auto _ : p_state) {
		c->_set_data(data); // marks the bake stale
		benchmark::DoNotOptimize(c->get_baked_length());
		points = c->get_baked_points().size();
	}
	p_state.counters["baked_points"] = points;
}
BENCHMARK(BM_Curve2DBake100)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The bake evaluates about 11 cubic points per baked point: numpy evaluates as many.
void BM_NumpyBezier100(benchmark::State &p_state) {
	rig();
	Ref<Curve2D> c = bench_path();
	// Multiplying before the integer division keeps precision: 1250 baked points give 13750 / 100
	// = 137 per segment.
	const int per_segment = (c->get_baked_points().size() * 11) / SEGMENTS;
	numpy_reference(p_state, "bezier " + std::to_string(SEGMENTS) + " " + std::to_string(per_segment));
}
BENCHMARK(BM_NumpyBezier100)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CurveBake1000(benchmark::State &p_state) {
	rig();
	Ref<Curve> c;
	c.create_new();
	c->add_point(Vector2(0, 0), 0, 2);
	c->add_point(Vector2(0.3f, 1), -1, -1);
	c->add_point(Vector2(0.7f, 0.2f), 0.5f, 0.5f);
	c->add_point(Vector2(1, 1), 3, 0);
	c->set_bake_resolution(Curve::MAX_RESOLUTION);
	for (auto _ : p_state) {
		c->bake();
		benchmark::DoNotOptimize(c->get_baked_table().ptr());
	}
}
BENCHMARK(BM_CurveBake1000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_NumpyPolyval1000(benchmark::State &p_state) {
	// The sample count is passed as text and has to be kept equal to Curve::MAX_RESOLUTION by
	// hand.
	numpy_reference(p_state, "polyval 1000");
}
BENCHMARK(BM_NumpyPolyval1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GradientTexture4096(benchmark::State &p_state) {
	rig();
	Ref<Gradient> g;
	g.create_new();
	g->add_point(0.25f, Color(1, 0, 0, 1));
	Ref<GradientTexture> t;
	t.create_new();
	t->set_width(4096);
	t->set_gradient(g);
	// Runs the calls queued during setup now, so they are not left pending when timing starts.
	rig().queue->flush();
	for (auto _ : p_state) {
		g->set_color(1, Color(1, 0, 0, 1)); // rebakes the row at once
		benchmark::DoNotOptimize(t->get_rid());
	}
}
BENCHMARK(BM_GradientTexture4096)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_NumpyInterp4096(benchmark::State &p_state) {
	numpy_reference(p_state, "interp 4096");
}
BENCHMARK(BM_NumpyInterp4096)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TextureArrayLoad8x1024(benchmark::State &p_state) {
	// Calling rig() here keeps the building of the file out of the timed loop.
	const String path = String::utf8(rig().zvat_path.c_str());
	for (auto _ : p_state) {
		Ref<TextureArray> t;
		t.create_new();
		if (t->load(path) != OK) {
			p_state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(t->get_depth());
	}
}
BENCHMARK(BM_TextureArrayLoad8x1024)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LibpngDecode8x1024(benchmark::State &p_state) {
	const std::vector<std::vector<uint8_t>> &pngs = rig().pngs;
	for (auto _ : p_state) {
		for (const std::vector<uint8_t> &png : pngs) {
			std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(LAYER_SIDE) * LAYER_SIDE * 4]);
			png_image image;
			memset(&image, 0, sizeof(image));
			image.version = PNG_IMAGE_VERSION;
			png_image_begin_read_from_memory(&image, png.data(), png.size());
			// Set after the begin call, which fills in the file's own format; changing it asks the
			// finish call to convert to four bytes per pixel, the size the buffer was allocated
			// for.
			image.format = PNG_FORMAT_RGBA;
			png_image_finish_read(&image, nullptr, out.get(), 0, nullptr);
			benchmark::DoNotOptimize(out.get());
		}
	}
}
BENCHMARK(BM_LibpngDecode8x1024)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
