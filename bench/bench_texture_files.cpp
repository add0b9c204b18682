/*
 * Measures the engine's texture code in pairs, each engine benchmark next to one that does
 * comparable work with a bare library or plain file calls. Every benchmark calls setup() first,
 * then prepares its input outside the timed loop. The pixels come from picture(), whose output
 * depends only on the side, so both halves of a pair work on the same image. The DDS pair shares
 * one temporary file written by dds_path().
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <squish.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/class_db.h"
#include "core/image.h"
#include "core/print_string.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/dds/texture_loader_dds.h"
#include "modules/pvr/image_compress_pvrtc.h"
#include "modules/pvr/pvrtc.h"
#include "modules/squish/image_compress_squish.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"

// Texture files and block compression against what they are built on or compared with:
// the DXT hooks against libsquish called directly, a DDS load against reading the same
// bytes with fread, and the PVRTC decoder and encoder against libsquish's DXT1 on the same
// image. libsquish spreads whole images over OpenMP threads: run with OMP_NUM_THREADS=1,
// so that both sides of every comparison run on one thread.

namespace {

// Any benchmark may run first when a filter is given, so each one calls this and the flag turns
// later calls into a quick return.
void setup() {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	register_core_types();
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	register_squish_types();
	// Set by hand for Image::decompress(); the encoder needs no hook here, as the benchmarks call
	// compress_image_pvrtc4() directly.
	Image::_image_decompress_pvrtc_func = _pvrtc_decompress;
	// The rasterizer must be current before the server that draws through it is created and
	// initialised.
	RasterizerDummy::make_current();
	VisualServer *vs = new_object<VisualServerRaster>();
	vs->init();
}

// A picture with smooth colour and alpha and some noise, as textures have.
PoolVector<uint8_t> picture(int p_side) {
	PoolVector<uint8_t> bytes;
	bytes.resize(p_side * p_side * 4);
	PoolVector<uint8_t>::Write w = bytes.write();
	// The fixed seed makes separate calls with the same side return identical bytes.
	uint32_t seed = 12345;
	for (int y = 0; y < p_side; y++) {
		for (int x = 0; x < p_side; x++) {
			seed = seed * 1664525u + 1013904223u;
			const int noise = int(seed >> 28);
			uint8_t *p = w.ptr() + (size_t(y) * p_side + x) * 4;
			// Noise wraps instead of clamping: with a side of 1024, x = 1023 gives 254, and a
			// noise of 15 makes 269, stored as 13.
			p[0] = uint8_t((x * 255 / p_side + noise) & 255);
			p[1] = uint8_t((y * 255 / p_side + noise) & 255);
			p[2] = uint8_t(((x + y) * 127 / p_side) & 255);
			p[3] = uint8_t(128 + ((x ^ y) & 127));
		}
	}
	return bytes;
}

std::vector<uint8_t> plain(const PoolVector<uint8_t> &p_bytes) {
	PoolVector<uint8_t>::Read r = p_bytes.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + p_bytes.size());
}

// A multiple of 4, so blocks cover the image exactly: 256 x 256 blocks of 16 bytes are 1048576
// bytes of DXT5, one per pixel.
const int DXT_SIDE = 1024;

void BM_Dxt5CompressHook(benchmark::State &state) {
	setup();
	const PoolVector<uint8_t> pixels = picture(DXT_SIDE);
	Ref<Image> image;
	image.create_new();
	for (auto _ : state) {
		// Compression turns the image itself into DXT5, so the pixels are put back on each pass,
		// within the measured time.
		image->create(DXT_SIDE, DXT_SIDE, false, Image::FORMAT_RGBA8, pixels);
		image->compress(Image::COMPRESS_S3TC, Image::COMPRESS_SOURCE_GENERIC, 0.7f);
	}
	// If the hook did nothing or chose another format, the time would not be comparable, so the
	// run is marked as failed.
	if (image->get_format() != Image::FORMAT_DXT5) {
		state.SkipWithError("not DXT5");
	}
}
BENCHMARK(BM_Dxt5CompressHook)->Unit(benchmark::kMillisecond);

void BM_Dxt5CompressLibsquish(benchmark::State &state) {
	setup();
	const std::vector<uint8_t> pixels = plain(picture(DXT_SIDE));
	std::vector<uint8_t> blocks(size_t(DXT_SIDE) * DXT_SIDE);
	for (auto _ : state) {
		squish::CompressImage(pixels.data(), DXT_SIDE, DXT_SIDE, blocks.data(), squish::kDxt5 | squish::kColourRangeFit);
		benchmark::DoNotOptimize(blocks.data());
	}
}
BENCHMARK(BM_Dxt5CompressLibsquish)->Unit(benchmark::kMillisecond);

// Compresses with libsquish directly, so both decompression benchmarks start from the same blocks
// whatever the hook does.
PoolVector<uint8_t> dxt5_blocks() {
	const std::vector<uint8_t> pixels = plain(picture(DXT_SIDE));
	PoolVector<uint8_t> blocks;
	blocks.resize(DXT_SIDE * DXT_SIDE);
	PoolVector<uint8_t>::Write w = blocks.write();
	squish::CompressImage(pixels.data(), DXT_SIDE, DXT_SIDE, w.ptr(), squish::kDxt5 | squish::kColourRangeFit);
	return blocks;
}

void BM_Dxt5DecompressHook(benchmark::State &state) {
	setup();
	const PoolVector<uint8_t> blocks = dxt5_blocks();
	Ref<Image> image;
	image.create_new();
	for (auto _ : state) {
		image->create(DXT_SIDE, DXT_SIDE, false, Image::FORMAT_DXT5, blocks);
		image->decompress();
	}
}
BENCHMARK(BM_Dxt5DecompressHook)->Unit(benchmark::kMillisecond);

void BM_Dxt5DecompressLibsquish(benchmark::State &state) {
	setup();
	const std::vector<uint8_t> blocks = plain(dxt5_blocks());
	std::vector<uint8_t> pixels(size_t(DXT_SIDE) * DXT_SIDE * 4);
	for (auto _ : state) {
		squish::DecompressImage(pixels.data(), DXT_SIDE, DXT_SIDE, blocks.data(), squish::kDxt5);
		benchmark::DoNotOptimize(pixels.data());
	}
}
BENCHMARK(BM_Dxt5DecompressLibsquish)->Unit(benchmark::kMillisecond);

// A 4096 x 4096 DXT5 file with its whole chain, written once.
const std::string &dds_path() {
	// An empty path means the file is not written yet. The process id in the name keeps
	// simultaneous runs apart.
	static std::string path;
	if (path.empty()) {
		path = "/tmp/zarvo_bench_texture_" + std::to_string(getpid()) + ".dds";
		const int side = 4096;
		int levels = 0;
		const int64_t size = Image::data_size_with_mipmaps_64(side, side, Image::FORMAT_DXT5, levels, -1);
		// Thirty-two words are 128 bytes: the leading tag and the 124-byte header whose size goes
		// into header[1]. Words not assigned below stay zero.
		uint32_t header[32] = {};
		header[0] = 0x20534444;
		header[1] = 124;
		header[2] = 0x20000 | 0x80000;
		header[3] = side;
		header[4] = side;
		header[5] = side * side;
		// The full-size level counts too, hence the + 1: 4096 halves 12 times to reach 1, which
		// makes 13 levels.
		header[7] = uint32_t(levels + 1);
		header[19] = 32;
		header[20] = 4;
		header[21] = 0x35545844; // "DXT5"
		std::vector<uint8_t> data = std::vector<uint8_t>(size_t(size));
		for (size_t i = 0; i < data.size(); i++) {
			// Any 16 bytes form a decodable DXT5 block, so a cheap scramble will do. Bits 24 to 31
			// of the product are kept: 0, 158 and 60 for the first three bytes.
			data[i] = uint8_t(i * 2654435761u >> 24);
		}
		FILE *f = fopen(path.c_str(), "wb");
		fwrite(header, 1, sizeof(header), f);
		fwrite(data.data(), 1, data.size(), f);
		fclose(f);
		// path is static, so the lambda needs no capture. It was constructed before this
		// registration, so the handler runs before its destructor and can still read the name.
		atexit([] { unlink(path.c_str()); });
	}
	return path;
}

void BM_DdsLoad4096Dxt5Mipmaps(benchmark::State &state) {
	setup();
	ResourceFormatDDS loader;
	const String path = String::utf8(dds_path().c_str());
	// The headless server keeps no mipmapped images and says so at each upload.
	print_errors_flag = false;
	for (auto _ : state) {
		Error err = OK;
		Ref<Resource> texture = loader.load(path, String(), &err);
		if (err != OK) {
			state.SkipWithError("load failed");
		}
	}
	// The flag is global; left off, it would silence errors in later benchmarks.
	print_errors_flag = true;
}
BENCHMARK(BM_DdsLoad4096Dxt5Mipmaps)->Unit(benchmark::kMillisecond);

void BM_DdsFreadSameBytes(benchmark::State &state) {
	setup();
	const std::string &path = dds_path();
	for (auto _ : state) {
		FILE *f = fopen(path.c_str(), "rb");
		fseek(f, 0, SEEK_END);
		const long size = ftell(f);
		fseek(f, 0, SEEK_SET);
		// A new buffer on each pass, zero-filled before fread overwrites it; both costs are part
		// of this reference time.
		std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(size));
		if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
			state.SkipWithError("short read");
		}
		fclose(f);
		benchmark::DoNotOptimize(bytes.data());
	}
}
BENCHMARK(BM_DdsFreadSameBytes)->Unit(benchmark::kMillisecond);

const int PVRTC_DECODE_SIDE = 2048;

void BM_Pvrtc4Decompress2048(benchmark::State &state) {
	setup();
	Ref<Image> source;
	source.create_new();
	source->create(PVRTC_DECODE_SIDE, PVRTC_DECODE_SIDE, false, Image::FORMAT_RGBA8, picture(PVRTC_DECODE_SIDE));
	// Encodes in place, once and untimed. Blocks and format are then read back from the image, so
	// the loop uses whatever format the encoder set.
	compress_image_pvrtc4(source.ptr());
	const PoolVector<uint8_t> blocks = source->get_data();
	const Image::Format format = source->get_format();
	Ref<Image> image;
	image.create_new();
	for (auto _ : state) {
		image->create(PVRTC_DECODE_SIDE, PVRTC_DECODE_SIDE, false, format, blocks);
		image->decompress();
	}
}
BENCHMARK(BM_Pvrtc4Decompress2048)->Unit(benchmark::kMillisecond);

void BM_Dxt1DecompressLibsquish2048(benchmark::State &state) {
	setup();
	const std::vector<uint8_t> pixels = plain(picture(PVRTC_DECODE_SIDE));
	// DXT1 takes 8 bytes per 4 x 4 block, half a byte per pixel, so 2097152 bytes here. PVRTC at 4
	// bits per pixel has the same density.
	std::vector<uint8_t> blocks(size_t(PVRTC_DECODE_SIDE) * PVRTC_DECODE_SIDE / 2);
	squish::CompressImage(pixels.data(), PVRTC_DECODE_SIDE, PVRTC_DECODE_SIDE, blocks.data(), squish::kDxt1 | squish::kColourRangeFit);
	std::vector<uint8_t> out(pixels.size());
	for (auto _ : state) {
		squish::DecompressImage(out.data(), PVRTC_DECODE_SIDE, PVRTC_DECODE_SIDE, blocks.data(), squish::kDxt1);
		benchmark::DoNotOptimize(out.data());
	}
}
BENCHMARK(BM_Dxt1DecompressLibsquish2048)->Unit(benchmark::kMillisecond);

const int PVRTC_ENCODE_SIDE = 1024;

void BM_Pvrtc4Compress1024(benchmark::State &state) {
	setup();
	const PoolVector<uint8_t> pixels = picture(PVRTC_ENCODE_SIDE);
	Ref<Image> image;
	image.create_new();
	for (auto _ : state) {
		// The encoder replaces the image's contents, so each pass needs the RGBA8 pixels again.
		image->create(PVRTC_ENCODE_SIDE, PVRTC_ENCODE_SIDE, false, Image::FORMAT_RGBA8, pixels);
		compress_image_pvrtc4(image.ptr());
	}
}
BENCHMARK(BM_Pvrtc4Compress1024)->Unit(benchmark::kMillisecond);

void BM_Dxt1RangeFitLibsquish1024(benchmark::State &state) {
	setup();
	const std::vector<uint8_t> pixels = plain(picture(PVRTC_ENCODE_SIDE));
	std::vector<uint8_t> blocks(size_t(PVRTC_ENCODE_SIDE) * PVRTC_ENCODE_SIDE / 2);
	for (auto _ : state) {
		squish::CompressImage(pixels.data(), PVRTC_ENCODE_SIDE, PVRTC_ENCODE_SIDE, blocks.data(), squish::kDxt1 | squish::kColourRangeFit);
		benchmark::DoNotOptimize(blocks.data());
	}
}
BENCHMARK(BM_Dxt1RangeFitLibsquish1024)->Unit(benchmark::kMillisecond);

} // namespace
