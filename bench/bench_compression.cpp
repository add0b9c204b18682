/*
 * Each benchmark takes its bytes from the buffer that input() builds on first use, and the
 * compression mode arrives as the benchmark's argument. The decompression pair both unpack what
 * packed_for() made with the front end, so the two sides decode identical data. The two file
 * benchmarks rely on write_files(), which creates both files once and registers their removal at
 * exit. Buffers, packed data and files are prepared before the timed loops, while contexts,
 * streams and file objects are made anew inside them and so count towards the time.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include "core/io/compression.h"
#include "core/io/file_access_compressed.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "support/fastlz.h"

// The compression front end against zlib and libzstd called directly with the same
// parameters, FastLZ against zlib at level 1, and reading a block-compressed file against
// reading the same bytes from a plain file, all in the same run. Each pair shares its
// input: 1 MiB of text-like bytes with some noise.

namespace {

const size_t INPUT_SIZE = 1 << 20;

// Fills the buffer on the first call and returns the same one afterwards. The top four bits of the
// generator are zero for about one value in sixteen, and only then is a noise byte written. The
// first seed is 1103527590, whose top four bits are 4, so the first byte is the 't' of the text.
const std::vector<uint8_t> &input() {
	static std::vector<uint8_t> data;
	if (data.empty()) {
		static const char words[] = "the engine loads scenes, resources and scripts from packs; ";
		uint32_t seed = 1;
		data.resize(INPUT_SIZE);
		for (size_t i = 0; i < INPUT_SIZE; i++) {
			seed = seed * 1103515245u + 12345u;
			// The text index follows i even across noise bytes, so noise replaces letters and does
			// not shift them. The - 1 leaves out the terminating zero, giving a period of 59
			// characters.
			data[i] = (seed >> 28) == 0 ? uint8_t(seed >> 16) : uint8_t(words[i % (sizeof(words) - 1)]);
		}
	}
	return data;
}

// ---- Compression, front end and reference ----

void BM_FrontCompress(benchmark::State &state) {
	const int mode = int(state.range(0));
	const std::vector<uint8_t> &in = input();
	// Sized for the worst case of this mode before the loop, so the allocation is not timed.
	std::vector<uint8_t> out(size_t(Compression::get_max_compressed_buffer_size(int(in.size()), mode)));
	for (auto _ : state) {
		benchmark::DoNotOptimize(Compression::compress(out.data(), in.data(), int(in.size()), mode));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_FrontCompress)->Arg(Compression::MODE_DEFLATE)->Arg(Compression::MODE_ZSTD)->Arg(Compression::MODE_GZIP);

// The same one-shot calls the front end makes, on the library's own allocator.
int reference_compress(uint8_t *p_dst, const uint8_t *p_src, int p_len, int p_mode) {
	if (p_mode == Compression::MODE_ZSTD) {
		ZSTD_CCtx *cctx = ZSTD_createCCtx();
		ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
		// The capacity given is ZSTD_compressBound(p_len), not the real size of p_dst, so the
		// caller must provide at least that much room.
		const size_t r = ZSTD_compressCCtx(cctx, p_dst, ZSTD_compressBound(size_t(p_len)), p_src, size_t(p_len), 3);
		ZSTD_freeCCtx(cctx);
		return int(r);
	}
	// Zeroed allocator fields make zlib use its own malloc-based allocator.
	z_stream strm = {};
	// Window bits of 15 produce a zlib wrapper; 31 is 15 + 16, the same window with a gzip
	// wrapper.
	deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, p_mode == Compression::MODE_DEFLATE ? 15 : 31, 8, Z_DEFAULT_STRATEGY);
	strm.next_in = const_cast<Bytef *>(p_src);
	strm.avail_in = uInt(p_len);
	// The bound depends on the stream's settings, so it is asked for after deflateInit2. With that
	// much output room, one deflate call with Z_FINISH can complete the stream.
	const int bound = int(deflateBound(&strm, uLong(p_len)));
	strm.next_out = p_dst;
	strm.avail_out = uInt(bound);
	deflate(&strm, Z_FINISH);
	// The packed size is the room that was used: a bound of 1000 with 400 bytes left gives 600.
	const int r = bound - int(strm.avail_out);
	deflateEnd(&strm);
	return r;
}

void BM_ReferenceCompress(benchmark::State &state) {
	const int mode = int(state.range(0));
	const std::vector<uint8_t> &in = input();
	std::vector<uint8_t> out(size_t(Compression::get_max_compressed_buffer_size(int(in.size()), mode)));
	for (auto _ : state) {
		benchmark::DoNotOptimize(reference_compress(out.data(), in.data(), int(in.size()), mode));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_ReferenceCompress)->Arg(Compression::MODE_DEFLATE)->Arg(Compression::MODE_ZSTD)->Arg(Compression::MODE_GZIP);

// ---- Decompression, front end and reference ----

std::vector<uint8_t> packed_for(int p_mode) {
	const std::vector<uint8_t> &in = input();
	std::vector<uint8_t> out(size_t(Compression::get_max_compressed_buffer_size(int(in.size()), p_mode)));
	// Compress into the worst-case buffer, then cut it to the returned length, so that
	// packed.size() is the exact input for a decoder.
	out.resize(size_t(Compression::compress(out.data(), in.data(), int(in.size()), p_mode)));
	return out;
}

void BM_FrontDecompress(benchmark::State &state) {
	const int mode = int(state.range(0));
	const std::vector<uint8_t> packed = packed_for(mode);
	std::vector<uint8_t> out(INPUT_SIZE);
	for (auto _ : state) {
		benchmark::DoNotOptimize(Compression::decompress(out.data(), int(out.size()), packed.data(), int(packed.size()), mode));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(INPUT_SIZE));
}
// FastLZ is timed on this side only, as the reference handles Zstandard and sends other modes to
// inflate, which cannot read FastLZ data.
BENCHMARK(BM_FrontDecompress)->Arg(Compression::MODE_FASTLZ)->Arg(Compression::MODE_DEFLATE)->Arg(Compression::MODE_ZSTD)->Arg(Compression::MODE_GZIP);

void BM_ReferenceDecompress(benchmark::State &state) {
	const int mode = int(state.range(0));
	const std::vector<uint8_t> packed = packed_for(mode);
	std::vector<uint8_t> out(INPUT_SIZE);
	for (auto _ : state) {
		if (mode == Compression::MODE_ZSTD) {
			ZSTD_DCtx *dctx = ZSTD_createDCtx();
			benchmark::DoNotOptimize(ZSTD_decompressDCtx(dctx, out.data(), out.size(), packed.data(), packed.size()));
			ZSTD_freeDCtx(dctx);
		} else {
			z_stream strm = {};
			// The window bits must name the wrapper that the data was packed with: 15 accepts a
			// zlib header, 31 a gzip one.
			inflateInit2(&strm, mode == Compression::MODE_DEFLATE ? 15 : 31);
			strm.next_in = const_cast<Bytef *>(packed.data());
			strm.avail_in = uInt(packed.size());
			strm.next_out = out.data();
			strm.avail_out = uInt(out.size());
			// This is zlib's status code, not a byte count; the unpacked bytes go to out.
			benchmark::DoNotOptimize(inflate(&strm, Z_FINISH));
			inflateEnd(&strm);
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(INPUT_SIZE));
}
BENCHMARK(BM_ReferenceDecompress)->Arg(Compression::MODE_DEFLATE)->Arg(Compression::MODE_ZSTD)->Arg(Compression::MODE_GZIP);

// ---- FastLZ against zlib at level 1 ----

void BM_FastLZCompress(benchmark::State &state) {
	const std::vector<uint8_t> &in = input();
	// Room for input that does not shrink: a tenth more plus 66 bytes, here 1048576 + 104857 + 66
	// = 1153499.
	std::vector<uint8_t> out(in.size() + in.size() / 10 + 66);
	for (auto _ : state) {
		// Level 1 gets only the first 65535 bytes and level 2 the whole input. The second call
		// overwrites the first one's output.
		benchmark::DoNotOptimize(fastlz_compress_level1(in.data(), 65535, out.data()));
		benchmark::DoNotOptimize(fastlz_compress_level2(in.data(), int(in.size()), out.data()));
	}
	// Both calls count: 1048576 + 65535 = 1114111 input bytes per iteration.
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size() + 65535));
}
BENCHMARK(BM_FastLZCompress);

void BM_ZlibLevel1Compress(benchmark::State &state) {
	const std::vector<uint8_t> &in = input();
	std::vector<uint8_t> out(compressBound(uLong(in.size())));
	for (auto _ : state) {
		// compress2 reads the capacity from len and writes the packed size back, so len must be
		// reset before the second call.
		uLongf len = uLongf(out.size());
		benchmark::DoNotOptimize(compress2(out.data(), &len, in.data(), 65535, 1));
		len = uLongf(out.size());
		benchmark::DoNotOptimize(compress2(out.data(), &len, in.data(), uLong(in.size()), 1));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size() + 65535));
}
BENCHMARK(BM_ZlibLevel1Compress);

// ---- Reading a compressed file against a plain one ----

std::string bench_path(const char *p_name) {
	static std::string dir;
	if (dir.empty()) {
		char templ[] = "/tmp/zarvo-bench-XXXXXX";
		const char *made = mkdtemp(templ);
		dir = made ? made : "/tmp";
	}
	return dir + "/" + p_name;
}

// Both file benchmarks call this, so either can run alone under a filter; the flag keeps the
// second call from writing again.
void write_files() {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	const std::vector<uint8_t> &in = input();
	FILE *f = fopen(bench_path("plain.bin").c_str(), "wb");
	fwrite(in.data(), 1, in.size(), f);
	fclose(f);
	FileAccessCompressed *fac = new_object<FileAccessCompressed>();
	fac->configure("ZCMP", Compression::MODE_ZSTD);
	fac->reopen(String(bench_path("packed.zc").c_str()), FileAccess::WRITE);
	fac->store_buffer(in.data(), in.size());
	// The writer is freed here, before a benchmark opens the file for reading.
	free_object(fac);
	// The files go first because rmdir needs an empty folder. The handler calls bench_path(),
	// whose static string was constructed earlier in this function; exit work runs in reverse
	// order, so that string is still alive here.
	atexit([]() {
		::remove(bench_path("plain.bin").c_str());
		::remove(bench_path("packed.zc").c_str());
		::rmdir(bench_path("").c_str());
	});
}

void BM_ReadCompressedFile(benchmark::State &state) {
	write_files();
	std::vector<uint8_t> out(INPUT_SIZE);
	for (auto _ : state) {
		// Creating, opening, reading and freeing are all timed, as in the plain-file benchmark.
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		fac->configure("ZCMP");
		fac->reopen(String(bench_path("packed.zc").c_str()), FileAccess::READ);
		benchmark::DoNotOptimize(fac->get_buffer(out.data(), out.size()));
		free_object(fac);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(INPUT_SIZE));
}
BENCHMARK(BM_ReadCompressedFile);

void BM_ReadPlainFile(benchmark::State &state) {
	write_files();
	std::vector<uint8_t> out(INPUT_SIZE);
	for (auto _ : state) {
		FileAccess *f = FileAccess::open(String(bench_path("plain.bin").c_str()), FileAccess::READ);
		benchmark::DoNotOptimize(f->get_buffer(out.data(), out.size()));
		free_object(f);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(INPUT_SIZE));
}
BENCHMARK(BM_ReadPlainFile);

} // namespace
