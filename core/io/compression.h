#ifndef ZARVO_COMPRESSION_H
#define ZARVO_COMPRESSION_H

#include "core/typedefs.h"

// One-shot compression of whole buffers in memory. The caller sizes the destination:
// with get_max_compressed_buffer_size for compress, and with the known decompressed size
// for decompress (nothing here grows its output).
//
// Failure values differ by mode, so a caller that needs certainty compares the result
// with the size it expects: FastLZ gives 0, deflate and gzip -1 (decompression after a
// report), Zstandard the library's negative code; an unknown mode -1 after a report.
class Compression {
public:
	enum Mode {
		MODE_FASTLZ = 0,
		MODE_DEFLATE = 1,
		MODE_ZSTD = 2,
		MODE_GZIP = 3,
	};

	// Filled once by setup from the project settings, before other threads use them.
	static bool zstd_long_distance_matching;
	static int zstd_level;
	static int zstd_window_log_size;
	static int zlib_level;
	static int gzip_level;

	static int get_max_compressed_buffer_size(int p_src_size, int p_mode);
	static int compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, int p_mode);
	static int decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, int p_mode);
};

#endif // ZARVO_COMPRESSION_H
