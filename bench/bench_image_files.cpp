/*
 * Times the decoding and encoding of image files by the engine beside the libraries for the same
 * formats. fixtures() builds one picture and its encoded files on the first call and returns the
 * same data afterwards; each benchmark fetches it before its timed loop, so building it is never
 * measured. The engine's loaders for WebP, TGA, BMP and HDR share load_engine(), while PNG and SVG
 * call their buffer functions directly. stb_load() and rsvg_direct() do the library side for
 * several benchmarks, and each pass decodes from memory into a new output and releases it.
 */
#include <benchmark/benchmark.h>

#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_HDR
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/register_core_types.h"
#include "core/image.h"
#include "core/io/file_access_memory.h"
#include "core/print_string.h"
#include "drivers/png/png_driver_common.h"
#include "modules/bmp/image_loader_bmp.h"
#include "modules/hdr/image_loader_hdr.h"
#include "modules/svg/image_loader_svg.h"
#include "modules/tga/image_loader_tga.h"
#include "modules/webp/image_loader_webp.h"

// After the engine's headers: glib defines MIN and MAX as macros.
#include <cairo.h>
#include <librsvg/rsvg.h>
#undef MIN
#undef MAX

// The image file loaders and the PNG encoder against the libraries that read and write
// the same bytes on one thread: libpng's simplified reader and writer, libwebp's RGBA
// decoder, stb_image for TGA, BMP and HDR, and librsvg drawing the SVG document itself.
// The 2048 x 2048 pictures are smooth gradients with noise and an alpha ramp; the TGA
// (run-length encoded, 32 bits), BMP (24 bits) and HDR (run-length encoded) files are
// written by stb_image_write, the WebP file by libwebp at quality 80.

namespace {

const int SIDE = 2048;

// Everything the benchmarks read, kept for the whole run: the raw pixels, the same pixels as an
// engine image, and one encoded file per format.
struct Fixtures {
	std::vector<uint8_t> rgba;
	Ref<Image> image;
	std::vector<uint8_t> png, webp, tga, bmp, hdr;
	std::string svg;
};

// Callback for stb_image_write, which delivers a file in successive pieces. p_context is the
// vector given as the second argument of the write call, and appending in call order rebuilds the
// file.
void append(void *p_context, void *p_data, int p_size) {
	std::vector<uint8_t> *out = static_cast<std::vector<uint8_t> *>(p_context);
	const uint8_t *bytes = static_cast<const uint8_t *>(p_data);
	out->insert(out->end(), bytes, bytes + p_size);
}

const Fixtures &fixtures() {
	static Fixtures f;
	// Filled pixels mark the fixtures as built, so registration and encoding happen once.
	if (!f.rgba.empty()) {
		return f;
	}
	register_core_types();
	atexit(unregister_core_types);
	// stb_image_write's HDR header carries an EXPOSURE line, which the loader reports:
	// reported, not printed, in every iteration.
	print_errors_flag = false;
	f.rgba.resize(size_t(SIDE) * SIDE * 4);
	// The generator wraps modulo 2^32, and its top three bits give noise from 0 to 7. The first
	// step from 179 gives 4255712880, so the noise is 7 and the first pixel is 7, 7, 0, 255.
	uint32_t seed = 179;
	for (int y = 0; y < SIDE; y++) {
		for (int x = 0; x < SIDE; x++) {
			seed = seed * 1103515245u + 12345u;
			const int noise = int(seed >> 29);
			uint8_t *p = f.rgba.data() + (size_t(y) * SIDE + x) * 4;
			// Near the right edge x / 8 reaches 255, so noise pushes the sum to at most 262 and
			// the mask wraps it to 6. Blue needs no wrap, since (2047 + 2047) / 16 is 255.
			p[0] = uint8_t((x / 8 + noise) & 255);
			p[1] = uint8_t((y / 8 + noise) & 255);
			p[2] = uint8_t(((x + y) / 16) & 255);
			// Alpha falls from 255 at the left edge to 128 at the right, because 2047 / 16 is 127.
			p[3] = uint8_t(255 - (x / 16));
		}
	}
	PoolVector<uint8_t> data;
	data.resize(int(f.rgba.size()));
	memcpy(data.write().ptr(), f.rgba.data(), f.rgba.size());
	f.image.create_new();
	f.image->create(SIDE, SIDE, false, Image::FORMAT_RGBA8, data);

	PoolVector<uint8_t> png;
	// The engine's own encoder writes the PNG that both PNG load benchmarks read, so a change to
	// that encoder also changes their input.
	image_to_png(f.image, png);
	f.png.assign(png.read().ptr(), png.read().ptr() + png.size());

	uint8_t *webp = nullptr;
	// The stride is in bytes, four per pixel. libwebp allocates the output itself, which is why it
	// is copied and then given back with WebPFree().
	const size_t webp_size = WebPEncodeRGBA(f.rgba.data(), SIDE, SIDE, SIDE * 4, 80, &webp);
	f.webp.assign(webp, webp + webp_size);
	WebPFree(webp);

	stbi_write_tga_to_func(append, &f.tga, SIDE, SIDE, 4, f.rgba.data());
	std::vector<uint8_t> rgb(size_t(SIDE) * SIDE * 3);
	std::vector<float> light(size_t(SIDE) * SIDE * 3);
	// Drops alpha for the two formats written with three channels. The float copy is 2.2-power
	// light scaled by 4, so it goes beyond 1.0: a byte of 255 becomes 4.0 and 128 about 0.88.
	for (size_t i = 0; i < size_t(SIDE) * SIDE; i++) {
		for (int c = 0; c < 3; c++) {
			rgb[i * 3 + size_t(c)] = f.rgba[i * 4 + size_t(c)];
			light[i * 3 + size_t(c)] = std::pow(f.rgba[i * 4 + size_t(c)] / 255.0f, 2.2f) * 4.0f;
		}
	}
	stbi_write_bmp_to_func(append, &f.bmp, SIDE, SIDE, 3, rgb.data());
	stbi_write_hdr_to_func(append, &f.hdr, SIDE, SIDE, 3, light.data());

	// A 512 x 512 drawing: overlapping translucent circles, a gradient, curved strokes.
	f.svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\">"
			"<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#f80\"/>"
			"<stop offset=\"1\" stop-color=\"#08f\"/></linearGradient></defs><rect width=\"512\" height=\"512\" fill=\"url(#g)\"/>";
	for (int i = 0; i < 64; i++) {
		// The multipliers and remainders scatter the shapes the same way in every run, with radii
		// from 10 to 69. For i = 6 the centre is (70, 318) and the radius 52.
		const int cx = (i * 97) % 512, cy = (i * 53) % 512, r = 10 + (i * 7) % 60;
		// With i below 64 the number runs from 100 to 163, so it always has three digits and reads
		// as a short hexadecimal colour.
		f.svg += "<circle cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\" r=\"" + std::to_string(r) + "\" fill=\"#" +
				std::to_string(100 + i % 900) + "\" fill-opacity=\"0.5\"/>";
		f.svg += "<path d=\"M" + std::to_string(cx) + " " + std::to_string(cy) + " C 10 200, 400 " + std::to_string(r * 3) +
				", 500 500\" stroke=\"#222\" stroke-width=\"3\" fill=\"none\"/>";
	}
	f.svg += "</svg>";
	return f;
}

// Loader is the engine's loader class for the format of p_file. One loader serves all passes,
// while the memory file and the image are new each time, so every load starts at the first byte
// with an empty image.
template <typename Loader>
void load_engine(benchmark::State &p_state, const std::vector<uint8_t> &p_file) {
	Loader loader;
	for (auto _ : p_state) {
		FileAccessMemory file;
		file.open_custom(p_file.data(), p_file.size());
		Ref<Image> image;
		image.create_new();
		const Error err = loader.load_image(image, &file, false, 1.0f);
		if (err != OK) {
			p_state.SkipWithError("load failed");
		}
		benchmark::DoNotOptimize(image.ptr());
	}
}

void BM_PngLoadEngine(benchmark::State &p_state) {
	const std::vector<uint8_t> &png = fixtures().png;
	for (auto _ : p_state) {
		Ref<Image> image;
		image.create_new();
		png_to_image(png.data(), png.size(), false, image);
		benchmark::DoNotOptimize(image.ptr());
	}
}

void BM_PngLoadLibpng(benchmark::State &p_state) {
	const std::vector<uint8_t> &png = fixtures().png;
	for (auto _ : p_state) {
		png_image image;
		// libpng's simplified reader wants the struct zeroed and its version set before the first
		// call.
		memset(&image, 0, sizeof(image));
		image.version = PNG_IMAGE_VERSION;
		png_image_begin_read_from_memory(&image, png.data(), png.size());
		// Set after the header is read, because that call fills in the file's own format. The
		// buffer size below depends on it: 2048 × 2048 × 4 = 16,777,216 bytes.
		image.format = PNG_FORMAT_RGBA;
		std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
		png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
		benchmark::DoNotOptimize(out.data());
	}
}

void BM_PngSaveEngine(benchmark::State &p_state) {
	const Ref<Image> &image = fixtures().image;
	for (auto _ : p_state) {
		PoolVector<uint8_t> out;
		image_to_png(image, out);
		benchmark::DoNotOptimize(out.read().ptr());
	}
}

void BM_PngSaveLibpng(benchmark::State &p_state) {
	const std::vector<uint8_t> &rgba = fixtures().rgba;
	for (auto _ : p_state) {
		png_image image;
		memset(&image, 0, sizeof(image));
		image.version = PNG_IMAGE_VERSION;
		image.width = SIDE;
		image.height = SIDE;
		image.format = PNG_FORMAT_RGBA;
		// An upper bound on the file size, as the length is unknown before compression. The write
		// call replaces size with the bytes really written, and the vector is then cut to that.
		png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
		std::vector<uint8_t> out(size);
		png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
		out.resize(size);
		benchmark::DoNotOptimize(out.data());
	}
}

void BM_WebpLoadEngine(benchmark::State &p_state) {
	load_engine<ImageLoaderWEBP>(p_state, fixtures().webp);
}

void BM_WebpLoadLibwebp(benchmark::State &p_state) {
	const std::vector<uint8_t> &webp = fixtures().webp;
	for (auto _ : p_state) {
		int width = 0, height = 0;
		// libwebp allocates the pixels on each call, so allocation and release are part of the
		// measured time.
		uint8_t *out = WebPDecodeRGBA(webp.data(), webp.size(), &width, &height);
		benchmark::DoNotOptimize(out);
		WebPFree(out);
	}
}

// p_float chooses float output with three channels, used for HDR, where the 8-bit call would
// squeeze the range into bytes. Otherwise four 8-bit channels are asked for, and stb_image adds an
// opaque alpha to files without one. Either buffer is released by stbi_image_free().
void stb_load(benchmark::State &p_state, const std::vector<uint8_t> &p_file, bool p_float) {
	for (auto _ : p_state) {
		int width, height, channels;
		void *out = p_float ? static_cast<void *>(stbi_loadf_from_memory(p_file.data(), int(p_file.size()), &width, &height, &channels, 3))
							: static_cast<void *>(stbi_load_from_memory(p_file.data(), int(p_file.size()), &width, &height, &channels, 4));
		benchmark::DoNotOptimize(out);
		stbi_image_free(out);
	}
}

void BM_TgaLoadEngine(benchmark::State &p_state) {
	load_engine<ImageLoaderTGA>(p_state, fixtures().tga);
}
void BM_TgaLoadStb(benchmark::State &p_state) {
	stb_load(p_state, fixtures().tga, false);
}
void BM_BmpLoadEngine(benchmark::State &p_state) {
	load_engine<ImageLoaderBMP>(p_state, fixtures().bmp);
}
void BM_BmpLoadStb(benchmark::State &p_state) {
	stb_load(p_state, fixtures().bmp, false);
}
void BM_HdrLoadEngine(benchmark::State &p_state) {
	load_engine<ImageLoaderHDR>(p_state, fixtures().hdr);
}
void BM_HdrLoadStb(benchmark::State &p_state) {
	stb_load(p_state, fixtures().hdr, true);
}

void BM_SvgLoadEngine(benchmark::State &p_state) {
	const std::string &svg = fixtures().svg;
	for (auto _ : p_state) {
		Ref<Image> image;
		image.create_new();
		// Takes the document text with its length, so parsing as well as drawing is repeated in
		// each pass.
		svg_load_image_from_buffer(image, reinterpret_cast<const uint8_t *>(svg.data()), svg.size(), 1.0f);
		benchmark::DoNotOptimize(image.ptr());
	}
}

// librsvg drawing the document into a cairo surface of p_side pixels a side: the image's
// size (512), and the raster the loader draws before halving (1024).
void rsvg_direct(benchmark::State &p_state, int p_side) {
	const std::string &svg = fixtures().svg;
	for (auto _ : p_state) {
		// The document is parsed again in each pass, as on the engine's side, so the two timings
		// cover the same stages.
		RsvgHandle *handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()), svg.size(), nullptr);
		cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p_side, p_side);
		cairo_t *cr = cairo_create(surface);
		const RsvgRectangle viewport = { 0, 0, double(p_side), double(p_side) };
		rsvg_handle_render_document(handle, cr, &viewport, nullptr);
		// The drawing context goes first, then the flush completes pending drawing before the
		// pixels are read directly. The data pointer belongs to the surface, so the surface is
		// destroyed only after that.
		cairo_destroy(cr);
		cairo_surface_flush(surface);
		benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
		cairo_surface_destroy(surface);
		g_object_unref(handle);
	}
}

void BM_SvgRsvgAt512(benchmark::State &p_state) {
	rsvg_direct(p_state, 512);
}
void BM_SvgRsvgAt1024(benchmark::State &p_state) {
	rsvg_direct(p_state, 1024);
}

} // namespace

// Engine and library versions are registered next to each other so their results print together.
// Without MeasureProcessCPUTime() the CPU column counts only the thread running the benchmark.
BENCHMARK(BM_PngLoadEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoadLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSaveEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSaveLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpLoadEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpLoadLibwebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaLoadEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaLoadStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpLoadEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpLoadStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HdrLoadEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HdrLoadStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgLoadEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgRsvgAt512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgRsvgAt1024)->Unit(benchmark::kMillisecond);
