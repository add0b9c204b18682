#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/image.h"
#include "core/register_core_types.h"

// After the engine's headers: glib's MIN, MAX and CLAMP macros would rewrite theirs.
#include <vips/vips.h>

// Whole-image operations on a 4096×4096 RGBA8 picture, against memcpy of the same bytes
// (the floor of any pass over them) and against libvips on one thread without its cache.

static const int SIDE = 4096;

static Ref<Image> make_image() {
	static bool registered = false;
	if (!registered) {
		register_core_types();
		atexit(unregister_core_types);
		registered = true;
	}
	Ref<Image> image;
	image.create_new();
	PoolVector<uint8_t> bytes;
	bytes.resize(SIDE * SIDE * 4);
	{
		PoolVector<uint8_t>::Write w = bytes.write();
		uint32_t x = 12345;
		for (int i = 0; i < SIDE * SIDE * 4; i++) {
			x = x * 1664525u + 1013904223u;
			w[i] = uint8_t(x >> 24);
		}
	}
	image->create(SIDE, SIDE, false, Image::FORMAT_RGBA8, bytes);
	return image;
}

static void BM_MemcpyImage(benchmark::State &state) {
	std::vector<uint8_t> from(size_t(SIDE) * SIDE * 4, 7);
	std::vector<uint8_t> to(from.size());
	for (auto _ : state) {
		memcpy(to.data(), from.data(), from.size());
		benchmark::DoNotOptimize(to.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond);

static void BM_ImageConvertRgbaToRgbAndBack(benchmark::State &state) {
	Ref<Image> image = make_image();
	for (auto _ : state) {
		image->convert(Image::FORMAT_RGB8);
		image->convert(Image::FORMAT_RGBA8);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ImageConvertRgbaToRgbAndBack)->Unit(benchmark::kMillisecond);

static void BM_ImageFlipX(benchmark::State &state) {
	Ref<Image> image = make_image();
	for (auto _ : state) {
		image->flip_x();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ImageFlipX)->Unit(benchmark::kMillisecond);

static void BM_ImageFlipY(benchmark::State &state) {
	Ref<Image> image = make_image();
	for (auto _ : state) {
		image->flip_y();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ImageFlipY)->Unit(benchmark::kMillisecond);

static void BM_ImageCropToHalfAndBack(benchmark::State &state) {
	Ref<Image> source = make_image();
	for (auto _ : state) {
		Ref<Image> image = source->duplicate();
		image->crop(SIDE - 1, SIDE - 1);
		benchmark::DoNotOptimize(image.ptr());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ImageCropToHalfAndBack)->Unit(benchmark::kMillisecond);

static void BM_ImageGenerateMipmaps(benchmark::State &state) {
	Ref<Image> source = make_image();
	for (auto _ : state) {
		Ref<Image> image = source->duplicate();
		image->generate_mipmaps();
		benchmark::DoNotOptimize(image.ptr());
	}
}
BENCHMARK(BM_ImageGenerateMipmaps)->Unit(benchmark::kMillisecond);

// The same chain with libvips: each level shrunk by 2 from the one before, made whole in
// memory before the next.
static void BM_VipsShrinkChain(benchmark::State &state) {
	static bool started = false;
	if (!started) {
		VIPS_INIT("bench_image");
		vips_concurrency_set(1);
		vips_cache_set_max(0);
		started = true;
	}
	std::vector<uint8_t> bytes(size_t(SIDE) * SIDE * 4);
	uint32_t x = 12345;
	for (uint8_t &b : bytes) {
		x = x * 1664525u + 1013904223u;
		b = uint8_t(x >> 24);
	}
	for (auto _ : state) {
		VipsImage *level = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), SIDE, SIDE, 4, VIPS_FORMAT_UCHAR);
		int side = SIDE;
		while (side > 1) {
			VipsImage *next = nullptr;
			vips_shrink(level, &next, 2.0, 2.0, nullptr);
			size_t size = 0;
			void *pixels = vips_image_write_to_memory(next, &size);
			benchmark::DoNotOptimize(pixels);
			g_free(pixels);
			g_object_unref(level);
			level = next;
			side /= 2;
		}
		g_object_unref(level);
	}
}
BENCHMARK(BM_VipsShrinkChain)->Unit(benchmark::kMillisecond);
