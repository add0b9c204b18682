/*
 * Times theme lookups, flat box drawing and default theme building next to library code doing
 * comparable work. Rig holds the engine set-up and the canvas item used for drawing; Lookups fills
 * a Theme and a hash map with the same colours and keeps one list of probes for both. Both are
 * built on first use and never destroyed. The plain benchmarks time one side each, while the ratio
 * benchmarks alternate the sides and publish medians as counters.
 */
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

#include <time.h>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "servers/visual/visual_server_raster.h"

// Theme colour lookups against std::unordered_map keyed by the two names' records, and
// StyleBoxFlat's draw of a rounded, bordered, shadowed box against cairo filling the
// same shape on an A8 surface. BM_ThemeRatios runs the pairs in turns (thread CPU time,
// medians of seven rounds) and reports the ratios as counters. BM_DefaultThemeRatios does
// the same for building the default theme at scale 1 and 2 against libpng decoding the
// embedded PNGs (the images and the font atlas of that density) once each, alone.

namespace {

// The static initialiser in get() runs once, and its order matters: the rasterizer is made current
// before the server is created, and the server is initialised before it hands out the canvas item.
struct Rig {
	VisualServer *vs = nullptr;
	RID item;

	static Rig &get() {
		static Rig *instance = []() {
			register_core_types();
			register_png_memory_loader();
			register_scene_types();
			Rig *r = new_object<Rig>();
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
			RasterizerDummy::make_current();
			r->vs = new_object<VisualServerRaster>();
			r->vs->init();
			r->item = r->vs->canvas_item_create();
			return r;
		}();
		return *instance;
	}
};

// Counts the calling thread only: time spent waiting is left out, and so is work done on other
// threads.
double thread_cpu_seconds() {
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Takes a copy, so sorting leaves the caller's samples alone, and needs at least one value. Seven
// samples give index 3, the fourth smallest; an even count gives the upper of the two middle ones.
double median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values[p_values.size() / 2];
}

const int TYPES = 40;
const int NAMES = 20;
const int LOOKUPS = 1000000;

// The standard library has no hash for std::pair. The two addresses are mixed differently, so the
// order within the pair matters.
struct PairHash {
	size_t operator()(const std::pair<const void *, const void *> &p_key) const {
		const size_t a = reinterpret_cast<size_t>(p_key.first);
		const size_t b = reinterpret_cast<size_t>(p_key.second);
		return a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2));
	}
};

struct Lookups {
	Ref<Theme> theme;
	// Keys are raw addresses, type first, then name. They stay valid because types and names below
	// hold the StringNames that own the records.
	std::unordered_map<std::pair<const void *, const void *>, Color, PairHash> reference;
	std::vector<StringName> types;
	std::vector<StringName> names;
	// Indices into types and names, in a random order; a quarter of the names are missing.
	std::vector<std::pair<int, int>> order;

	static Lookups &get() {
		static Lookups *instance = []() {
			Rig::get();
			Lookups *l = new_object<Lookups>();
			l->theme.create_new();
			for (int t = 0; t < TYPES; t++) {
				l->types.push_back(StringName(String("Control") + String::from_int64(t)));
			}
			// 20 * 4 / 3 is 26 in integers, so names 20 to 25 get no colour below and about 6 in
			// 26 probes miss.
			for (int n = 0; n < NAMES * 4 / 3; n++) {
				l->names.push_back(StringName(String("color_") + String::from_int64(n)));
			}
			for (int t = 0; t < TYPES; t++) {
				for (int n = 0; n < NAMES; n++) {
					const Color c(t / 40.0f, n / 20.0f, 0.5f, 1.0f);
					l->theme->set_color(l->names[n], l->types[t], c);
					l->reference[{ l->types[t].data_unique_pointer(), l->names[n].data_unique_pointer() }] = c;
				}
			}
			// The fixed seed repeats the same probes in every run. Braces evaluate left to right,
			// so the type index is drawn before the name index.
			std::mt19937 rng(5);
			for (int i = 0; i < LOOKUPS; i++) {
				l->order.push_back({ int(rng() % TYPES), int(rng() % l->names.size()) });
			}
			return l;
		}();
		return *instance;
	}

	// A hit costs two lookups, has_color() and then get_color(). Returning the sum gives the
	// caller a result that keeps the loop from being optimised away.
	float run_theme() const {
		float sum = 0;
		const Theme *th = theme.ptr();
		for (const std::pair<int, int> &o : order) {
			const StringName &type = types[o.first];
			const StringName &name = names[o.second];
			if (th->has_color(name, type)) {
				sum += th->get_color(name, type).r;
			}
		}
		return sum;
	}

	float run_reference() const {
		float sum = 0;
		for (const std::pair<int, int> &o : order) {
			const std::pair<const void *, const void *> key(types[o.first].data_unique_pointer(),
					names[o.second].data_unique_pointer());
			// The second find() on a hit mirrors the two calls in run_theme(); reusing the
			// iterator would spare this side half its work.
			if (reference.find(key) != reference.end()) {
				sum += reference.find(key)->second.r;
			}
		}
		return sum;
	}
};

// draw_cairo() repeats this rectangle and the sizes in flat_box() as plain numbers, so they have
// to change together.
const Rect2 BOX(10, 10, 200, 60);

Ref<StyleBoxFlat> flat_box() {
	Ref<StyleBoxFlat> style;
	style.create_new();
	style->set_corner_radius_all(8);
	style->set_border_width_all(2);
	style->set_shadow_size(6);
	style->set_shadow_offset(Vector2(2, 3));
	return style;
}

void draw_flat(const StyleBoxFlat *p_style, int p_count) {
	Rig &rig = Rig::get();
	for (int i = 0; i < p_count; i++) {
		p_style->draw(rig.item, BOX);
		// Clearing keeps the item's commands from piling up over p_count draws, and is timed along
		// with the draw.
		rig.vs->canvas_item_clear(rig.item);
	}
}

void rounded_rect(cairo_t *p_cr, double p_x, double p_y, double p_w, double p_h, double p_r) {
	// Drops the current point, so no line runs in from an earlier shape. Each cairo_arc() then
	// joins its corner to the one before with a straight line, which forms the sides.
	cairo_new_sub_path(p_cr);
	cairo_arc(p_cr, p_x + p_w - p_r, p_y + p_r, p_r, -M_PI / 2, 0);
	cairo_arc(p_cr, p_x + p_w - p_r, p_y + p_h - p_r, p_r, 0, M_PI / 2);
	cairo_arc(p_cr, p_x + p_r, p_y + p_h - p_r, p_r, M_PI / 2, M_PI);
	cairo_arc(p_cr, p_x + p_r, p_y + p_r, p_r, M_PI, 3 * M_PI / 2);
	cairo_close_path(p_cr);
}

// The shadow, the border and the centre, each a rounded rectangle filled in turn.
void draw_cairo(cairo_t *p_cr, int p_count) {
	for (int i = 0; i < p_count; i++) {
		cairo_set_source_rgba(p_cr, 0, 0, 0, 0.6);
		// The box grown by the shadow size 6 and moved by (2, 3): corner at (6, 7), size 200 + 12
		// by 60 + 12, radius 8 + 6.
		rounded_rect(p_cr, 10 - 6 + 2, 10 - 6 + 3, 212, 72, 14);
		cairo_fill(p_cr);
		cairo_set_source_rgba(p_cr, 0.8, 0.8, 0.8, 1);
		rounded_rect(p_cr, 10, 10, 200, 60, 8);
		cairo_fill(p_cr);
		cairo_set_source_rgba(p_cr, 0.6, 0.6, 0.6, 1);
		rounded_rect(p_cr, 12, 12, 196, 56, 6);
		cairo_fill(p_cr);
	}
}

// surface must stay declared before cr, whose initialiser uses it. 240 x 100 holds the whole
// drawing, as the shadow ends at x = 218 and y = 79. A8 keeps alpha only, so just the opacity of
// the colours in draw_cairo() counts.
struct CairoSurface {
	cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 240, 100);
	cairo_t *cr = cairo_create(surface);
	~CairoSurface() {
		cairo_destroy(cr);
		cairo_surface_destroy(surface);
	}
};

} // namespace

static void BM_ThemeHasGetColor(benchmark::State &state) {
	const Lookups &l = Lookups::get();
	for (auto _ : state) {
		benchmark::DoNotOptimize(l.run_theme());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}
BENCHMARK(BM_ThemeHasGetColor)->Unit(benchmark::kMillisecond);

static void BM_UnorderedMapPairLookup(benchmark::State &state) {
	const Lookups &l = Lookups::get();
	for (auto _ : state) {
		benchmark::DoNotOptimize(l.run_reference());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}
BENCHMARK(BM_UnorderedMapPairLookup)->Unit(benchmark::kMillisecond);

static void BM_StyleBoxFlatDraw(benchmark::State &state) {
	const Ref<StyleBoxFlat> style = flat_box();
	for (auto _ : state) {
		draw_flat(style.ptr(), 1);
	}
}
BENCHMARK(BM_StyleBoxFlatDraw);

static void BM_CairoFillRoundedBox(benchmark::State &state) {
	CairoSurface s;
	for (auto _ : state) {
		draw_cairo(s.cr, 1);
	}
}
BENCHMARK(BM_CairoFillRoundedBox);

static void BM_ThemeRatios(benchmark::State &state) {
	const Lookups &l = Lookups::get();
	const Ref<StyleBoxFlat> style = flat_box();
	CairoSurface s;
	const int draws = 2000;
	for (auto _ : state) {
		std::vector<double> theme_t, map_t, flat_t, cairo_t_;
		for (int round = 0; round < 7; round++) {
			double t0 = thread_cpu_seconds();
			benchmark::DoNotOptimize(l.run_theme());
			double t1 = thread_cpu_seconds();
			benchmark::DoNotOptimize(l.run_reference());
			double t2 = thread_cpu_seconds();
			draw_flat(style.ptr(), draws);
			double t3 = thread_cpu_seconds();
			draw_cairo(s.cr, draws);
			double t4 = thread_cpu_seconds();
			theme_t.push_back(t1 - t0);
			map_t.push_back(t2 - t1);
			flat_t.push_back(t3 - t2);
			cairo_t_.push_back(t4 - t3);
		}
		// Above 1 the engine is slower than its reference.
		state.counters["lookup_ratio"] = median(theme_t) / median(map_t);
		state.counters["draw_ratio"] = median(flat_t) / median(cairo_t_);
	}
}
// One iteration is enough because the seven rounds are inside it; further ones would only
// overwrite the counters.
BENCHMARK(BM_ThemeRatios)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

// Every embedded image and the atlas of one density, decoded once each to RGBA by libpng.
size_t decode_theme_pngs(bool p_hidpi) {
	// Kept between calls so that its memory is reused instead of being allocated for each decode.
	static std::vector<uint8_t> pixels;
	size_t total = 0;
	const int count = default_theme_image_count();
	for (int i = 0; i <= count; i++) {
		// The loop runs one step past the last image, and that step takes the font atlas.
		const DefaultThemeImage &image = i < count ? default_theme_image(i) : default_theme_font(p_hidpi).atlas;
		png_image png;
		memset(&png, 0, sizeof(png));
		png.version = PNG_IMAGE_VERSION;
		if (!png_image_begin_read_from_memory(&png, image.data, size_t(image.size))) {
			continue;
		}
		// Set after the header is read, because that call fills in the file's own format.
		// PNG_IMAGE_SIZE then counts four bytes per pixel.
		png.format = PNG_FORMAT_RGBA;
		pixels.resize(PNG_IMAGE_SIZE(png));
		if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
			total += pixels.size();
		}
	}
	return total;
}

void build_default_theme(bool p_hidpi) {
	Rig::get();
	create_default_theme(p_hidpi, Ref<Font>());
}

} // namespace

static void BM_CreateDefaultTheme(benchmark::State &state) {
	const bool hidpi = state.range(0) == 2;
	for (auto _ : state) {
		build_default_theme(hidpi);
	}
}
BENCHMARK(BM_CreateDefaultTheme)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_LibpngDecodeThemePngs(benchmark::State &state) {
	const bool hidpi = state.range(0) == 2;
	for (auto _ : state) {
		benchmark::DoNotOptimize(decode_theme_pngs(hidpi));
	}
}
BENCHMARK(BM_LibpngDecodeThemePngs)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_DefaultThemeRatios(benchmark::State &state) {
	// Keeps the engine set-up out of the first timed build, which would otherwise trigger it.
	Rig::get();
	for (auto _ : state) {
		std::vector<double> build_t[2], decode_t[2];
		for (int round = 0; round < 7; round++) {
			for (int k = 0; k < 2; k++) {
				double t0 = thread_cpu_seconds();
				build_default_theme(k == 1);
				double t1 = thread_cpu_seconds();
				benchmark::DoNotOptimize(decode_theme_pngs(k == 1));
				double t2 = thread_cpu_seconds();
				build_t[k].push_back(t1 - t0);
				decode_t[k].push_back(t2 - t1);
			}
		}
		for (int k = 0; k < 2; k++) {
			const std::string scale = k == 1 ? "2" : "1";
			state.counters["ms_scale" + scale] = median(build_t[k]) * 1000.0;
			state.counters["libpng_ms_scale" + scale] = median(decode_t[k]) * 1000.0;
			// A ratio of medians, not a median of ratios: 0.012 s against 0.008 s gives 1.5.
			state.counters["ratio_scale" + scale] = median(build_t[k]) / median(decode_t[k]);
		}
	}
}
BENCHMARK(BM_DefaultThemeRatios)->Iterations(1)->Unit(benchmark::kMillisecond);
