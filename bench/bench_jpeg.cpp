/*
 * Times two JPEG decoders over identical in-memory files. encode draws a repeatable picture and
 * compresses it, file keeps the result for later benchmarks, and run calls one of the two decode
 * functions through a shared signature: file bytes in, pixels out, byte count returned. A count of
 * 0 means failure, which run checks once after the timed loop.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "support/jpgd/jpgd.h"

// The engine's JPEG decoder against libjpeg-turbo (jpeg_read_scanlines) decoding the same
// files to RGB (or greyscale) on one thread: a 4096 x 4096 4:2:0 picture, baseline and
// progressive, and a 256 x 256 greyscale one decoded 1,000 times per iteration. The files
// are encoded once with libjpeg-turbo at quality 90.

namespace {

std::vector<uint8_t> encode(int p_w, int p_h, bool p_grey, bool p_progressive) {
	std::vector<uint8_t> pixels(size_t(p_w) * p_h * (p_grey ? 1 : 3));
	uint32_t seed = 7;
	for (int y = 0; y < p_h; y++) {
		for (int x = 0; x < p_w; x++) {
			seed = seed * 1103515245u + 12345u;
			uint8_t *p = pixels.data() + (size_t(y) * p_w + x) * (p_grey ? 1 : 3);
			// The shift keeps the top 4 of 32 bits, so the noise is 0 to 15; the fixed seed gives
			// the same picture on every run.
			const int noise = int(seed >> 28);
			p[0] = uint8_t((x * 3 + y + noise) & 255);
			if (!p_grey) {
				p[1] = uint8_t((x ^ y) + noise);
				p[2] = uint8_t((y * 5 / 3 + noise) & 255);
			}
		}
	}
	jpeg_compress_struct c;
	jpeg_error_mgr err;
	c.err = jpeg_std_error(&err);
	jpeg_create_compress(&c);
	unsigned char *out = nullptr;
	unsigned long out_size = 0;
	jpeg_mem_dest(&c, &out, &out_size);
	c.image_width = JDIMENSION(p_w);
	c.image_height = JDIMENSION(p_h);
	c.input_components = p_grey ? 1 : 3;
	c.in_color_space = p_grey ? JCS_GRAYSCALE : JCS_RGB;
	// The defaults depend on in_color_space, so that is set first; quality and progression follow
	// because this call would overwrite them.
	jpeg_set_defaults(&c);
	jpeg_set_quality(&c, 90, TRUE);
	if (p_progressive) {
		jpeg_simple_progression(&c);
	}
	jpeg_start_compress(&c, TRUE);
	const int stride = p_w * (p_grey ? 1 : 3);
	while (c.next_scanline < c.image_height) {
		JSAMPROW row = pixels.data() + size_t(c.next_scanline) * stride;
		jpeg_write_scanlines(&c, &row, 1);
	}
	jpeg_finish_compress(&c);
	// out and out_size are final only after jpeg_finish_compress. The library allocates the buffer
	// but leaves freeing it to the caller, hence the copy and the free.
	std::vector<uint8_t> file(out, out + out_size);
	free(out);
	jpeg_destroy_compress(&c);
	return file;
}

const std::vector<uint8_t> &file(int p_which) {
	static std::vector<uint8_t> files[3];
	// Encoding happens on the first request for each file, so run fetches the file before its
	// timed loop. p_which must be 0, 1 or 2.
	if (files[p_which].empty()) {
		files[p_which] = p_which == 2 ? encode(256, 256, true, false) : encode(4096, 4096, false, p_which == 1);
	}
	return files[p_which];
}

size_t decode_engine(const std::vector<uint8_t> &p_file, std::vector<uint8_t> &r_out) {
	jpgd::jpeg_decoder_mem_stream stream(p_file.data(), uint32_t(p_file.size()));
	jpgd::jpeg_decoder dec(&stream, 0);
	if (dec.get_error_code() || dec.begin_decoding() != jpgd::JPEG_OK) {
		return 0;
	}
	const int w = dec.get_width(), h = dec.get_height(), comps = dec.get_num_components();
	// Repeated calls with the same file find r_out already at this size, so only the first one has
	// to grow it.
	r_out.resize(size_t(w) * h * comps);
	uint8_t *dst = r_out.data();
	for (int y = 0; y < h; y++) {
		const void *line;
		uint32_t len;
		if (dec.decode(&line, &len) != jpgd::JPEG_OK) {
			return 0;
		}
		const uint8_t *src = static_cast<const uint8_t *>(line);
		if (comps == 1) {
			memcpy(dst, src, size_t(w));
			dst += w;
		} else {
			// Colour lines hold 4 bytes per pixel; dropping the fourth gives packed RGB like
			// decode_turbo's, and this copy counts towards the engine's time.
			for (int x = 0; x < w; x++, dst += 3, src += 4) {
				dst[0] = src[0];
				dst[1] = src[1];
				dst[2] = src[2];
			}
		}
	}
	return r_out.size();
}

size_t decode_turbo(const std::vector<uint8_t> &p_file, std::vector<uint8_t> &r_out) {
	jpeg_decompress_struct d;
	jpeg_error_mgr err;
	d.err = jpeg_std_error(&err);
	jpeg_create_decompress(&d);
	jpeg_mem_src(&d, p_file.data(), (unsigned long)p_file.size());
	jpeg_read_header(&d, TRUE);
	jpeg_start_decompress(&d);
	// The output dimensions are filled in by jpeg_start_decompress, so the buffer cannot be sized
	// earlier.
	const size_t stride = size_t(d.output_width) * d.output_components;
	r_out.resize(stride * d.output_height);
	while (d.output_scanline < d.output_height) {
		JSAMPROW row = r_out.data() + stride * d.output_scanline;
		jpeg_read_scanlines(&d, &row, 1);
	}
	jpeg_finish_decompress(&d);
	jpeg_destroy_decompress(&d);
	return r_out.size();
}

void run(benchmark::State &state, size_t (*p_decode)(const std::vector<uint8_t> &, std::vector<uint8_t> &)) {
	const int which = int(state.range(0));
	const std::vector<uint8_t> &f = file(which);
	// One 256 x 256 decode covers only 65,536 pixels; 1,000 of them make 65,536,000, against
	// 16,777,216 for one large picture.
	const int times = which == 2 ? 1000 : 1;
	std::vector<uint8_t> out;
	for (auto _ : state) {
		for (int i = 0; i < times; i++) {
			benchmark::DoNotOptimize(p_decode(f, out));
		}
	}
	if (p_decode(f, out) == 0) {
		state.SkipWithError("the file did not decode");
	}
}

void BM_JpegEngine(benchmark::State &state) {
	run(state, decode_engine);
}
void BM_JpegTurbo(benchmark::State &state) {
	run(state, decode_turbo);
}

// Arguments: 0 baseline 4:2:0 4096 x 4096, 1 the same progressive, 2 1,000 greyscale 256 x 256.
BENCHMARK(BM_JpegEngine)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_JpegTurbo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
