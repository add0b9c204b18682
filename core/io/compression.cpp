#include "core/io/compression.h"

#include <cstring>

#include <zlib.h>
#include <zstd.h>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "support/fastlz.h"

bool Compression::zstd_long_distance_matching = false;
int Compression::zstd_level = 3;
int Compression::zstd_window_log_size = 27;
int Compression::zlib_level = Z_DEFAULT_COMPRESSION;
int Compression::gzip_level = Z_DEFAULT_COMPRESSION;

// FastLZ pads shorter inputs to this size, so such a stream always decodes to 16 bytes.
static const int FASTLZ_MIN_INPUT = 16;
// Level 2 pays off only on larger inputs.
static const int FASTLZ_LEVEL2_FROM = 65536;

// zlib's allocations come from the engine allocator, so they count as live blocks.
static voidpf zlib_alloc(voidpf p_opaque, uInt p_items, uInt p_size) {
	(void)p_opaque;
	const size_t bytes = size_t(p_items) * size_t(p_size);
	void *mem = Memory::alloc_static(bytes);
	if (mem) {
		memset(mem, 0, bytes);
	}
	return mem;
}

static void zlib_free(voidpf p_opaque, voidpf p_address) {
	(void)p_opaque;
	Memory::free_static(p_address);
}

static int deflate_setup(z_stream &r_strm, int p_level, int p_window_bits) {
	memset(&r_strm, 0, sizeof(r_strm));
	r_strm.zalloc = zlib_alloc;
	r_strm.zfree = zlib_free;
	r_strm.opaque = Z_NULL;
	return deflateInit2(&r_strm, p_level, Z_DEFLATED, p_window_bits, 8, Z_DEFAULT_STRATEGY);
}

static int window_bits_for(int p_mode) {
	return p_mode == Compression::MODE_DEFLATE ? 15 : 15 + 16;
}

// Zstandard's published bound, computed in 64 bits and cut to 32.
static int zstd_bound(int p_src_size) {
	const uint64_t n = uint64_t(int64_t(p_src_size));
	uint64_t bound = n + (n >> 8);
	if (n < 131072) {
		bound += (131072 - n) >> 11;
	}
	return int(bound);
}

int Compression::get_max_compressed_buffer_size(int p_src_size, int p_mode) {
	switch (p_mode) {
		case MODE_FASTLZ: {
			int ss = p_src_size + p_src_size * 6 / 100;
			if (ss < 66) {
				ss = 66;
			}
			return ss;
		}
		case MODE_DEFLATE:
		case MODE_GZIP: {
			z_stream strm;
			if (deflate_setup(strm, Z_DEFAULT_COMPRESSION, window_bits_for(p_mode)) != Z_OK) {
				return -1;
			}
			const int bound = int(deflateBound(&strm, uLong(p_src_size)));
			deflateEnd(&strm);
			return bound;
		}
		case MODE_ZSTD:
			return zstd_bound(p_src_size);
	}
	ERR_FAIL_V(-1);
}

int Compression::compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, int p_mode) {
	ERR_FAIL_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			if (p_src_size < FASTLZ_MIN_INPUT) {
				uint8_t src[FASTLZ_MIN_INPUT] = {};
				if (p_src_size > 0) {
					memcpy(src, p_src, size_t(p_src_size));
				}
				return fastlz_compress_level1(src, FASTLZ_MIN_INPUT, p_dst);
			}
			if (p_src_size < FASTLZ_LEVEL2_FROM) {
				return fastlz_compress_level1(p_src, p_src_size, p_dst);
			}
			return fastlz_compress_level2(p_src, p_src_size, p_dst);
		}
		case MODE_DEFLATE:
		case MODE_GZIP: {
			const int level = p_mode == MODE_DEFLATE ? zlib_level : gzip_level;
			z_stream strm;
			if (deflate_setup(strm, level, window_bits_for(p_mode)) != Z_OK) {
				return -1;
			}
			strm.avail_in = uInt(p_src_size);
			strm.next_in = const_cast<Bytef *>(p_src);
			const int bound = int(deflateBound(&strm, uLong(p_src_size)));
			strm.avail_out = uInt(bound);
			strm.next_out = p_dst;
			const int err = deflate(&strm, Z_FINISH);
			const int result = bound - int(strm.avail_out);
			deflateEnd(&strm);
			// With the destination at the bound one finishing call always ends the stream;
			// anything else would leave a truncated stream that reads as valid data.
			return err == Z_STREAM_END ? result : -1;
		}
		case MODE_ZSTD: {
			ZSTD_CCtx *cctx = ZSTD_createCCtx();
			if (!cctx) {
				return -1;
			}
			ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, zstd_level);
			if (zstd_long_distance_matching) {
				ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
				ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, zstd_window_log_size);
			}
			const size_t ret = ZSTD_compressCCtx(cctx, p_dst, size_t(zstd_bound(p_src_size)), p_src, size_t(p_src_size), zstd_level);
			ZSTD_freeCCtx(cctx);
			return int(ret);
		}
	}
	ERR_FAIL_V(-1);
}

int Compression::decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, int p_mode) {
	ERR_FAIL_COND_V(p_src_size < 0 || p_dst_max_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			if (p_dst_max_size < FASTLZ_MIN_INPUT) {
				uint8_t dst[FASTLZ_MIN_INPUT];
				int ret = fastlz_decompress(p_src, p_src_size, dst, FASTLZ_MIN_INPUT);
				const int keep = p_dst_max_size;
				if (ret > keep) {
					// Only the zero padding of a short input may lie beyond the capacity;
					// real data that does not fit is a failure, as with larger capacities.
					for (int i = keep; i < ret; i++) {
						if (dst[i] != 0) {
							return 0;
						}
					}
					ret = keep;
				}
				if (ret > 0) {
					memcpy(p_dst, dst, size_t(ret));
				}
				return ret;
			}
			return fastlz_decompress(p_src, p_src_size, p_dst, p_dst_max_size);
		}
		case MODE_DEFLATE:
		case MODE_GZIP: {
			z_stream strm;
			memset(&strm, 0, sizeof(strm));
			strm.zalloc = zlib_alloc;
			strm.zfree = zlib_free;
			strm.opaque = Z_NULL;
			strm.avail_in = 0;
			strm.next_in = Z_NULL;
			int err = inflateInit2(&strm, window_bits_for(p_mode));
			ERR_FAIL_COND_V(err != 0, -1); // Z_OK


			strm.avail_in = uInt(p_src_size);
			strm.next_in = const_cast<Bytef *>(p_src);
			// zlib refuses a null destination even with no room asked for, which an empty
			// stream into an empty buffer is.
			uint8_t no_room = 0;
			strm.avail_out = uInt(p_dst_max_size);
			strm.next_out = p_dst ? p_dst : &no_room;
			err = inflate(&strm, Z_FINISH);
			const int total = int(strm.total_out);
			inflateEnd(&strm);
			ERR_FAIL_COND_V(err != 1, -1); // Z_STREAM_END
			return total;
		}
		case MODE_ZSTD: {
			ZSTD_DCtx *dctx = ZSTD_createDCtx();
			if (!dctx) {
				return -1;
			}
			if (zstd_long_distance_matching) {
				ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, zstd_window_log_size);
			}
			const size_t ret = ZSTD_decompressDCtx(dctx, p_dst, size_t(p_dst_max_size), p_src, size_t(p_src_size));
			ZSTD_freeDCtx(dctx);
			return int(ret);
		}
	}
	ERR_FAIL_V(-1);
}
