/*
 * Times whole-picture operations of the engine's Image beside libvips calls doing comparable work.
 * The engine benchmarks take their pixels from make_image(), which also registers the core types
 * on first use, so it has to run before other Image work; bytes_of() hands the same pixels to
 * libvips. Operations that can be repeated in place reuse one image, while those that change its
 * size or add mipmaps start each pass from a new copy. libvips only describes work until its
 * output is asked for, so its benchmarks end each step in vips_image_write_to_memory(), which
 * makes the pixels.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/image.h"
#include "core/register_core_types.h"

// After the engine's headers: glib's MIN, MAX and CLAMP macros would rewrite theirs.
#include <vips/vips.h>

// Whole-image operations on a 4096×4096 RGBA8 picture, against memcpy of the same bytes
// (the floor of any pass over them) and against libvips on one thread without its cache.
// libvips does its work on a worker thread even then, so every benchmark here counts the
// CPU time of the whole process.

static const int SIDE = 4096;

// Builds the same pseudo-random picture on each call. The static flag keeps registration to the
// first call, and with it the single atexit handler that undoes it when the process ends.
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
		// The write access lives only in this block, so it is released before the bytes are handed
		// to the image.
		PoolVector<uint8_t>::Write w = bytes.write();
		uint32_t x = 12345;
		for (int i = 0; i < SIDE * SIDE * 4; i++) {
			// The unsigned product wraps modulo 2^32 by design, and the top byte is taken because
			// the low bits of such a generator repeat after short cycles. From 12345 the first
			// state is 87628868, and shifted right by 24 it gives the byte 5.
			x = x * 1664525u + 1013904223u;
			w[i] = uint8_t(x >> 24);
		}
	}
	image->create(SIDE, SIDE, false, Image::FORMAT_RGBA8, bytes);
	return image;
}

static void BM_MemcpyImage(benchmark::State &state) {
	// Both buffers are filled before the loop, so the first touch of their pages is not part of
	// the timing.
	std::vector<uint8_t> from(size_t(SIDE) * SIDE * 4, 7);
	std::vector<uint8_t> to(from.size());
	for (auto _ : state) {
		memcpy(to.data(), from.data(), from.size());
		benchmark::DoNotOptimize(to.data());
	}
	// The iteration count is widened first because each pass is 67,108,864 bytes: 32 passes
	// already exceed a 32-bit int.
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

static void BM_ImageConvertRgbaToRgbAndBack(benchmark::State &state) {
	Ref<Image> image = make_image();
	// The second conversion brings the image back to RGBA8, so each pass starts from the same
	// format and needs no copy.
	for (auto _ : state) {
		image->convert(Image::FORMAT_RGB8);
		image->convert(Image::FORMAT_RGBA8);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ImageConvertRgbaToRgbAndBack)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Declared early because the next benchmark needs it before its definition further down.
static void start_vips();

// The same two band conversions with libvips, each made whole in a buffer of its own.
static void BM_VipsConvertRgbaToRgbAndBack(benchmark::State &state) {
	start_vips();
	std::vector<uint8_t> rgba(size_t(SIDE) * SIDE * 4);
	{
		// The engine's image and its data go away with this block. The temporary read access lasts
		// until the end of the memcpy statement, which is as long as its pointer is used.
		Ref<Image> image = make_image();
		PoolVector<uint8_t> data = image->get_data();
		memcpy(rgba.data(), data.read().ptr(), rgba.size());
	}
	for (auto _ : state) {
		// This call borrows rgba instead of copying it, so the vector has to outlive the image.
		VipsImage *in = vips_image_new_from_memory(rgba.data(), rgba.size(), SIDE, SIDE, 4, VIPS_FORMAT_UCHAR);
		VipsImage *rgb = nullptr;
		// Takes three bands starting at band 0, which drops alpha. No pixel is computed until the
		// write to memory two lines down.
		vips_extract_band(in, &rgb, 0, "n", 3, nullptr);
		size_t rgb_size = 0;
		void *rgb_pixels = vips_image_write_to_memory(rgb, &rgb_size);
		g_object_unref(rgb);
		g_object_unref(in);
		// rgb_in borrows rgb_pixels, so that buffer may be freed only after back and rgb_in are
		// released, as the end of the loop does.
		VipsImage *rgb_in = vips_image_new_from_memory(rgb_pixels, rgb_size, SIDE, SIDE, 3, VIPS_FORMAT_UCHAR);
		VipsImage *back = nullptr;
		// Appends a fourth band holding 255 everywhere, an opaque alpha.
		vips_bandjoin_const1(rgb_in, &back, 255.0, nullptr);
		size_t back_size = 0;
		void *back_pixels = vips_image_write_to_memory(back, &back_size);
		benchmark::DoNotOptimize(back_pixels);
		g_object_unref(back);
		g_object_unref(rgb_in);
		g_free(rgb_pixels);
		g_free(back_pixels);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_VipsConvertRgbaToRgbAndBack)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

static void BM_ImageFlipX(benchmark::State &state) {
	Ref<Image> image = make_image();
	for (auto _ : state) {
		// Flips in place: each pass works on the result of the one before, and no copy is timed.
		image->flip_x();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ImageFlipX)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The pixel-art doubling the default theme uses at high resolution, on a 1024×1024 corner
// of the picture (each pass doubles a fresh copy).
static void BM_ImageExpandX2Hq2x(benchmark::State &state) {
	Ref<Image> image = make_image();
	image->crop(1024, 1024);
	const PoolVector<uint8_t> bytes = image->get_data();
	for (auto _ : state) {
		// Doubling leaves a 2048×2048 image, so reusing it would give the next pass four times the
		// pixels. The copy is prepared with the clock stopped.
		state.PauseTiming();
		Ref<Image> copy;
		copy.create_new();
		copy->create(1024, 1024, false, Image::FORMAT_RGBA8, bytes);
		state.ResumeTiming();
		copy->expand_x2_hq2x();
		benchmark::DoNotOptimize(copy.ptr());
	}
	// The rate counts source bytes, 4,194,304 a pass, not the four times larger result.
	state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_ImageExpandX2Hq2x)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

static void BM_ImageFlipY(benchmark::State &state) {
	Ref<Image> image = make_image();
	for (auto _ : state) {
		image->flip_y();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ImageFlipY)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Crops to 4095×4095, one column and one row less. A row shrinks from 16384 to 16380 bytes, so the
// kept rows no longer sit at the same offsets as in the source. The duplicate is inside the
// timing, and the rate counts the full source.
static void BM_ImageCropToHalfAndBack(benchmark::State &state) {
	Ref<Image> source = make_image();
	for (auto _ : state) {
		Ref<Image> image = source->duplicate();
		image->crop(SIDE - 1, SIDE - 1);
		benchmark::DoNotOptimize(image.ptr());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ImageCropToHalfAndBack)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

static void BM_ImageGenerateMipmaps(benchmark::State &state) {
	Ref<Image> source = make_image();
	for (auto _ : state) {
		// Each pass needs an image that has no mipmaps yet; the copy is part of the measured time.
		Ref<Image> image = source->duplicate();
		image->generate_mipmaps();
		benchmark::DoNotOptimize(image.ptr());
	}
}
BENCHMARK(BM_ImageGenerateMipmaps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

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
	// The same seed and step as make_image(), so both chains start from identical bytes without an
	// engine image here.
	uint32_t x = 12345;
	for (uint8_t &b : bytes) {
		x = x * 1664525u + 1013904223u;
		b = uint8_t(x >> 24);
	}
	for (auto _ : state) {
		VipsImage *level = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), SIDE, SIDE, 4, VIPS_FORMAT_UCHAR);
		int side = SIDE;
		// 4096 is 2^12, so the loop runs twelve times, through sides 2048, 1024 and so on down to
		// 1.
		while (side > 1) {
			VipsImage *next = nullptr;
			vips_shrink(level, &next, 2.0, 2.0, nullptr);
			size_t size = 0;
			void *pixels = vips_image_write_to_memory(next, &size);
			benchmark::DoNotOptimize(pixels);
			g_free(pixels);
			// The shrink operation holds its own reference to its input, so the old level can be
			// dropped here. level then takes over the reference in next, and the last one is
			// released after the loop.
			g_object_unref(level);
			level = next;
			side /= 2;
		}
		g_object_unref(level);
	}
}
BENCHMARK(BM_VipsShrinkChain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// ---- Resizing, blits and blends ----

static Ref<Image> make_image_of(int p_side) {
	// Makes the full 4096×4096 picture first, then cuts it, so smaller sizes hold a part of the
	// same pixels.
	Ref<Image> image = make_image();
	if (p_side != SIDE) {
		image->crop(p_side, p_side);
	}
	return image;
}

// Has to run before the first libvips call of a benchmark; the flag makes later calls do nothing.
// With the operation cache left on, a repeated operation could be answered from an earlier result
// instead of being computed.
static void start_vips() {
	static bool started = false;
	if (!started) {
		VIPS_INIT("bench_image");
		vips_concurrency_set(1);
		vips_cache_set_max(0);
		started = true;
	}
}

// Returns a copy, so callers may pass a temporary image. The read access is kept in a named
// variable because both pointers must stay valid while the vector is built.
static std::vector<uint8_t> bytes_of(const Ref<Image> &p_image) {
	PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

// Arguments: source side, destination side, interpolation.
static void BM_ImageResize(benchmark::State &state) {
	const Ref<Image> source = make_image_of(int(state.range(0)));
	const int to = int(state.range(1));
	for (auto _ : state) {
		// Each pass resizes from the original side; without the copy, the second pass would find
		// the image already at its target size.
		Ref<Image> image = source->duplicate();
		image->resize(to, to, Image::Interpolation(state.range(2)));
		benchmark::DoNotOptimize(image.ptr());
	}
}

// The same with vips_resize and the matching kernel, made whole in memory.
static void BM_VipsResize(benchmark::State &state) {
	start_vips();
	const std::vector<uint8_t> bytes = bytes_of(make_image_of(int(state.range(0))));
	const int from = int(state.range(0));
	// The scale is destination over source: 2048 / 4096 = 0.5 for the reductions and 4096 / 1024 =
	// 4.0 for the enlargements.
	const double scale = double(state.range(1)) / double(from);
	// Indexed directly by the interpolation argument, so the order has to follow the numeric
	// values of Image::Interpolation, and an argument must stay within 0 to 4.
	static const VipsKernel kernels[] = { VIPS_KERNEL_NEAREST, VIPS_KERNEL_LINEAR, VIPS_KERNEL_CUBIC, VIPS_KERNEL_LINEAR, VIPS_KERNEL_LANCZOS3 };
	for (auto _ : state) {
		VipsImage *in = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), from, from, 4, VIPS_FORMAT_UCHAR);
		VipsImage *out = nullptr;
		vips_resize(in, &out, scale, "kernel", kernels[state.range(2)], nullptr);
		size_t size = 0;
		void *pixels = vips_image_write_to_memory(out, &size);
		benchmark::DoNotOptimize(pixels);
		g_free(pixels);
		g_object_unref(out);
		g_object_unref(in);
	}
}

// Registers the same eight cases for either function, so engine and libvips results pair up by
// arguments: four interpolations halving each side, then four making each side four times longer,
// which is 16 times the pixels.
#define RESIZE_CASES(m_bench)                                                                                                      \
	BENCHMARK(m_bench)->Args({ 4096, 2048, Image::INTERPOLATE_NEAREST })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();  \
	BENCHMARK(m_bench)->Args({ 4096, 2048, Image::INTERPOLATE_BILINEAR })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime(); \
	BENCHMARK(m_bench)->Args({ 4096, 2048, Image::INTERPOLATE_CUBIC })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();    \
	BENCHMARK(m_bench)->Args({ 4096, 2048, Image::INTERPOLATE_LANCZOS })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();  \
	BENCHMARK(m_bench)->Args({ 1024, 4096, Image::INTERPOLATE_NEAREST })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();  \
	BENCHMARK(m_bench)->Args({ 1024, 4096, Image::INTERPOLATE_BILINEAR })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime(); \
	BENCHMARK(m_bench)->Args({ 1024, 4096, Image::INTERPOLATE_CUBIC })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();    \
	BENCHMARK(m_bench)->Args({ 1024, 4096, Image::INTERPOLATE_LANCZOS })->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
RESIZE_CASES(BM_ImageResize)
RESIZE_CASES(BM_VipsResize)

// A whole-image blit into another image, against memcpy of the same bytes.
static void BM_ImageBlitRect(benchmark::State &state) {
	const Ref<Image> source = make_image();
	Ref<Image> target = make_image();
	// Flipping the target makes it differ from the source before the first blit.
	target->flip_x();
	for (auto _ : state) {
		target->blit_rect(source, Rect2(0, 0, SIDE, SIDE), Vector2(0, 0));
		benchmark::DoNotOptimize(target.ptr());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(BM_ImageBlitRect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Blends on 1024×1024, which libvips composites in floats.
static const int BLEND_SIDE = 1024;

static void BM_ImageBlendRect(benchmark::State &state) {
	const Ref<Image> source = make_image_of(BLEND_SIDE);
	Ref<Image> target = make_image_of(BLEND_SIDE);
	target->flip_x();
	for (auto _ : state) {
		// The target is not reset between passes, so each blend goes over the result of the
		// previous one.
		target->blend_rect(source, Rect2(0, 0, BLEND_SIDE, BLEND_SIDE), Vector2(0, 0));
		benchmark::DoNotOptimize(target.ptr());
	}
}
BENCHMARK(BM_ImageBlendRect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Source over destination with libvips, made whole in memory.
static void BM_VipsComposite(benchmark::State &state) {
	start_vips();
	const std::vector<uint8_t> over = bytes_of(make_image_of(BLEND_SIDE));
	std::vector<uint8_t> under = over;
	// Reverses bytes, not pixels: the last pixel's R, G, B, A become the first pixel's A, B, G, R,
	// so the lower picture takes its alpha from the red bytes.
	std::reverse(under.begin(), under.end());
	for (auto _ : state) {
		VipsImage *base = vips_image_new_from_memory_copy(under.data(), under.size(), BLEND_SIDE, BLEND_SIDE, 4, VIPS_FORMAT_UCHAR);
		VipsImage *top = vips_image_new_from_memory_copy(over.data(), over.size(), BLEND_SIDE, BLEND_SIDE, 4, VIPS_FORMAT_UCHAR);
		// Four bands of sRGB with alpha, as the engine's RGBA8.
		base->Type = VIPS_INTERPRETATION_sRGB;
		top->Type = VIPS_INTERPRETATION_sRGB;
		VipsImage *out = nullptr;
		// On failure there is no output to release, only the two inputs, and the loop has to be
		// left after the error is reported.
		if (vips_composite2(base, top, &out, VIPS_BLEND_MODE_OVER, nullptr) != 0) {
			state.SkipWithError(vips_error_buffer());
			g_object_unref(top);
			g_object_unref(base);
			break;
		}
		VipsImage *bytes = nullptr;
		// Brings the composite back to 8 bits a band, so the buffer written has the layout of the
		// engine's RGBA8.
		vips_cast_uchar(out, &bytes, nullptr);
		size_t size = 0;
		void *pixels = vips_image_write_to_memory(bytes, &size);
		benchmark::DoNotOptimize(pixels);
		g_free(pixels);
		g_object_unref(bytes);
		g_object_unref(out);
		g_object_unref(top);
		g_object_unref(base);
	}
}
BENCHMARK(BM_VipsComposite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
