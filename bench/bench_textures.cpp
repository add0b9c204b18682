#include <benchmark/benchmark.h>

#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/webp/image_loader_webp.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// Loading a 2048 x 2048 stream texture with one PNG or one WebP level, against libpng
// and libwebp decoding the same encoded bytes from memory; and growing a 1024 x 1024
// mask by 8 cells, against scipy's binary_dilation with the same disc (measured by
// bench_textures.py in the same run and reported as a counter). Run with
// --benchmark_enable_random_interleaving=true: the loads and their references then take
// turns, so a busy machine weighs on both alike.

namespace {

const int SIDE = 2048;

struct Rig {
	VisualServer *vs = nullptr;
	std::vector<uint8_t> png;
	std::vector<uint8_t> webp;
	std::string png_path;
	std::string webp_path;
};

void write_stex(const std::string &p_path, const char *p_tag, uint32_t p_bit, const std::vector<uint8_t> &p_block) {
	std::vector<uint8_t> b = { 'Z', 'V', 'S', 'T' };
	auto put16 = [&](uint16_t v) {
		b.push_back(uint8_t(v));
		b.push_back(uint8_t(v >> 8));
	};
	auto put32 = [&](uint32_t v) {
		for (int i = 0; i < 4; i++) {
			b.push_back(uint8_t(v >> (8 * i)));
		}
	};
	put16(SIDE);
	put16(0);
	put16(SIDE);
	put16(0);
	put32(7);
	put32(p_bit);
	put32(1);
	put32(uint32_t(p_block.size() + 4));
	b.insert(b.end(), p_tag, p_tag + 4);
	b.insert(b.end(), p_block.begin(), p_block.end());
	FILE *f = fopen(p_path.c_str(), "wb");
	fwrite(b.data(), 1, b.size(), f);
	fclose(f);
}

Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_class<Image>();
		ClassDB::register_class<BitMap>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<StreamTexture>();
		register_png_unpacker();
		register_webp_types();
		RasterizerDummy::make_current();
		Rig *r = new Rig;
		r->vs = new_object<VisualServerRaster>();
		r->vs->init();

		// A picture with smooth areas and detail, as textures have.
		std::vector<uint8_t> rgba(size_t(SIDE) * SIDE * 4);
		uint32_t seed = 12345;
		for (int y = 0; y < SIDE; y++) {
			for (int x = 0; x < SIDE; x++) {
				seed = seed * 1664525u + 1013904223u;
				uint8_t *p = &rgba[(size_t(y) * SIDE + x) * 4];
				p[0] = uint8_t(x / 8);
				p[1] = uint8_t(y / 8);
				p[2] = uint8_t((x ^ y) + (seed >> 29));
				p[3] = uint8_t(255 - ((x + y) / 16));
			}
		}
		png_image image;
		memset(&image, 0, sizeof(image));
		image.version = PNG_IMAGE_VERSION;
		image.width = SIDE;
		image.height = SIDE;
		image.format = PNG_FORMAT_RGBA;
		png_alloc_size_t size = 0;
		png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
		r->png.resize(size);
		png_image_write_to_memory(&image, r->png.data(), &size, 0, rgba.data(), 0, nullptr);
		r->png.resize(size);

		uint8_t *out = nullptr;
		const size_t webp_size = WebPEncodeRGBA(rgba.data(), SIDE, SIDE, SIDE * 4, 80.0f, &out);
		r->webp.assign(out, out + webp_size);
		WebPFree(out);

		const char *tmp = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
		r->png_path = std::string(tmp) + "/bench_textures_png.stex";
		r->webp_path = std::string(tmp) + "/bench_textures_webp.stex";
		write_stex(r->png_path, "PNG ", 0x100000, r->png);
		write_stex(r->webp_path, "WEBP", 0x200000, r->webp);
		return r;
	}();
	return *instance;
}

void load_stream_texture(benchmark::State &p_state, const std::string &p_path) {
	for (auto _ : p_state) {
		Ref<StreamTexture> t;
		t.create_new();
		if (t->load(String::utf8(p_path.c_str())) != OK) {
			p_state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(t->get_width());
	}
}

void BM_StreamTextureLoadPNG(benchmark::State &p_state) {
	load_stream_texture(p_state, rig().png_path);
}
BENCHMARK(BM_StreamTextureLoadPNG)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LibpngDecode(benchmark::State &p_state) {
	const std::vector<uint8_t> &png = rig().png;
	for (auto _ : p_state) {
		// A new picture each time, as a decoder that hands out images makes one.
		std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(SIDE) * SIDE * 4]);
		png_image image;
		memset(&image, 0, sizeof(image));
		image.version = PNG_IMAGE_VERSION;
		png_image_begin_read_from_memory(&image, png.data(), png.size());
		image.format = PNG_FORMAT_RGBA;
		png_image_finish_read(&image, nullptr, out.get(), 0, nullptr);
		benchmark::DoNotOptimize(out.get());
	}
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The unpacker alone, without the file and the server: what the loader adds to it is
// the difference.
void BM_PngUnpacker(benchmark::State &p_state) {
	const std::vector<uint8_t> &png = rig().png;
	PoolVector<uint8_t> block;
	block.resize(int(png.size() + 4));
	{
		PoolVector<uint8_t>::Write w = block.write();
		memcpy(w.ptr(), "PNG ", 4);
		memcpy(w.ptr() + 4, png.data(), png.size());
	}
	for (auto _ : p_state) {
		Ref<Image> image = lossless_unpack_png(block);
		benchmark::DoNotOptimize(image.ptr());
	}
}
BENCHMARK(BM_PngUnpacker)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What the headless server's allocation of a 2048 x 2048 texture costs by itself (it
// keeps a zero-filled picture until the upload replaces it).
void BM_ServerAllocate2048(benchmark::State &p_state) {
	VisualServer *vs = rig().vs;
	for (auto _ : p_state) {
		const RID t = vs->texture_create();
		vs->texture_allocate(t, SIDE, SIDE, 0, Image::FORMAT_RGBA8, VS::TEXTURE_TYPE_2D, 7);
		vs->free(t);
	}
}
BENCHMARK(BM_ServerAllocate2048)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StreamTextureLoadWebP(benchmark::State &p_state) {
	load_stream_texture(p_state, rig().webp_path);
}
BENCHMARK(BM_StreamTextureLoadWebP)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LibwebpDecode(benchmark::State &p_state) {
	const std::vector<uint8_t> &webp = rig().webp;
	for (auto _ : p_state) {
		int width = 0;
		int height = 0;
		uint8_t *out = WebPDecodeRGBA(webp.data(), webp.size(), &width, &height);
		benchmark::DoNotOptimize(out);
		WebPFree(out);
	}
}
BENCHMARK(BM_LibwebpDecode)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

Ref<BitMap> bench_mask() {
	const int side = 1024;
	Ref<BitMap> bm;
	bm.create_new();
	bm->create(Size2(side, side));
	for (int64_t y = 0; y < side; y++) {
		for (int64_t x = 0; x < side; x++) {
			if (((x * 73856093) ^ (y * 19349663)) % 101 == 0) {
				bm->set_bit(Point2(float(x), float(y)), true);
			}
		}
	}
	return bm;
}

void BM_GrowMask8(benchmark::State &p_state) {
	rig();
	const Ref<BitMap> source = bench_mask();
	int count = 0;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		Ref<BitMap> bm;
		bm.create_new();
		bm->_set_data(source->_get_data());
		p_state.ResumeTiming();
		bm->grow_mask(8, Rect2(0, 0, 1024, 1024));
		count = bm->get_true_bit_count();
	}
	p_state.counters["set_cells"] = count;
}
BENCHMARK(BM_GrowMask8)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// scipy's time for the same growth, taken by the script (median CPU time of seven runs).
void BM_ScipyBinaryDilation8(benchmark::State &p_state) {
	double ms = 0;
	long cells = 0;
	for (auto _ : p_state) {
		FILE *p = popen("/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_textures.py 8", "r");
		if (!p || fscanf(p, "%lf %ld", &ms, &cells) != 2) {
			if (p) {
				pclose(p);
			}
			p_state.SkipWithError("bench_textures.py did not run (python3-scipy)");
			return;
		}
		pclose(p);
	}
	p_state.counters["scipy_cpu_ms"] = ms;
	p_state.counters["set_cells"] = double(cells);
}
BENCHMARK(BM_ScipyBinaryDilation8)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
