#ifndef ZARVO_JPGD_H
#define ZARVO_JPGD_H

// A self-contained JPEG decoder: baseline and extended sequential Huffman frames and
// progressive Huffman frames, 8-bit samples, greyscale or YCbCr. The image comes out one
// line at a time: one byte per pixel for greyscale, R, G, B, 255 for colour.

#include <csetjmp>
#include <cstddef>
#include <cstdint>

namespace jpgd {

enum decode_status {
	JPEG_OK = 0,
	JPEG_FAILED = -1,
	JPEG_DONE = 1,
	JPEG_ERR_HUFF_COUNTS = -256,
	JPEG_ERR_HUFF_INDEX = -255,
	JPEG_ERR_HUFF_SEGMENT = -254,
	JPEG_ERR_QUANT_SEGMENT = -253,
	JPEG_ERR_QUANT_INDEX = -252,
	JPEG_ERR_PRECISION = -251,
	JPEG_ERR_HEIGHT = -250,
	JPEG_ERR_WIDTH = -249,
	JPEG_ERR_COMPONENT_COUNT = -248,
	JPEG_ERR_FRAME_LENGTH = -247,
	JPEG_ERR_SEGMENT_LENGTH = -246,
	JPEG_ERR_RESTART_LENGTH = -245,
	JPEG_ERR_SCAN_LENGTH = -244,
	JPEG_ERR_SCAN_COMPONENT = -243,
	JPEG_ERR_ARITHMETIC = -241,
	JPEG_ERR_UNEXPECTED_MARKER = -240,
	JPEG_ERR_NOT_JPEG = -239,
	JPEG_ERR_UNSUPPORTED_FRAME = -238,
	JPEG_ERR_QUANT_LENGTH = -237,
	JPEG_ERR_NO_QUANT_TABLE = -235,
	JPEG_ERR_NO_HUFF_TABLE = -234,
	JPEG_ERR_COLOR_LAYOUT = -232,
	JPEG_ERR_SAMPLING = -231,
	JPEG_ERR_CORRUPT = -230,
	JPEG_ERR_RESTART_MARKER = -229,
	JPEG_ERR_SPECTRAL = -228,
	JPEG_ERR_APPROXIMATION = -227,
	JPEG_ERR_STREAM_READ = -226,
	JPEG_ERR_OUT_OF_MEMORY = -225,
	JPEG_ERR_TOO_MANY_SCANS = -224,
};

enum {
	FLAG_BOX_CHROMA = 1, // repeat chroma samples instead of interpolating them
	FLAG_NO_SIMD = 2, // the scalar inverse DCT only
};

// Images wider or taller than this are refused before any image buffer is made.
const int MAX_DECODED_SIZE = 16384;

class jpeg_decoder_stream {
public:
	virtual ~jpeg_decoder_stream() {}
	// Places up to p_max_bytes bytes in p_buf and returns their count, or -1 on failure;
	// sets *p_eof once the source is exhausted.
	virtual int read(uint8_t *p_buf, int p_max_bytes, bool *p_eof) = 0;
};

// Reads a byte array the caller owns and keeps alive.
class jpeg_decoder_mem_stream : public jpeg_decoder_stream {
	const uint8_t *source = nullptr;
	uint32_t offset = 0;
	uint32_t size = 0;

public:
	jpeg_decoder_mem_stream(const uint8_t *p_source, uint32_t p_size) :
			source(p_source), size(p_size) {}
	int read(uint8_t *p_buf, int p_max_bytes, bool *p_eof) override;
};

// The two inverse transforms of one block of dequantised coefficients (natural order) into
// 64 samples. p_count is the number of leading zigzag positions that may be non-zero.
void idct_scalar(const int16_t *p_coefs, uint8_t *p_out, int p_count);
void idct_sse2(const int16_t *p_coefs, uint8_t *p_out);
void inverse_dct(const int16_t *p_coefs, uint8_t *p_out, int p_count, bool p_use_simd);

struct huffman_table {
	int32_t look_up[256]; // symbol, or a tree node, by the next 8 bits
	int32_t look_up2[256]; // the same with the code length and, when they fit, the extra bits
	uint8_t code_size[256];
	int32_t tree[512];
};

struct coefficient_buffer {
	int16_t *data;
	int blocks_across, blocks_down;
	int block_width, block_height;
	int block_bytes;
};

class jpeg_decoder {
public:
	jpeg_decoder(jpeg_decoder_stream *p_stream, uint32_t p_flags = 0);
	~jpeg_decoder();
	jpeg_decoder(const jpeg_decoder &) = delete;
	jpeg_decoder &operator=(const jpeg_decoder &) = delete;

	int begin_decoding();
	// One output line; valid until the next call. *p_len is the padded line length.
	int decode(const void **p_line, uint32_t *p_len);

	int get_error_code() const { return status; }
	int get_width() const { return image_x_size; }
	int get_height() const { return image_y_size; }
	int get_num_components() const { return comps_in_frame; }
	// Bytes taken from the stream up to the end of the image, once it is reached.
	int get_total_bytes_read() const { return total_bytes_read; }

private:
	enum { LAYOUT_GREY, LAYOUT_H1V1, LAYOUT_H2V1, LAYOUT_H1V2, LAYOUT_H2V2 };
	enum { MAX_BLOCKS_PER_MCU = 10, MAX_BLOCKS_PER_ROW = 16384, IN_BUF_SIZE = 8192 };
	struct pool_block {
		pool_block *next;
		size_t used;
		size_t capacity;
	};
	typedef void (jpeg_decoder::*block_decoder)(int p_comp, int p_x, int p_y);

	jmp_buf jmp_state;
	uint32_t flags = 0;
	pool_block *pool = nullptr;
	int image_x_size = 0, image_y_size = 0;
	jpeg_decoder_stream *stream = nullptr;
	int progressive = 0;
	uint8_t *huff_num[8] = {};
	uint8_t *huff_val[8] = {};
	int16_t *quant[4] = {};
	int layout = 0;
	int comps_in_frame = 0;
	int comp_h_samp[4] = {}, comp_v_samp[4] = {}, comp_quant[4] = {}, comp_ident[4] = {};
	int comp_h_blocks[4] = {}, comp_v_blocks[4] = {};
	int comps_in_scan = 0;
	int comp_list[4] = {};
	int comp_dc_tab[4] = {}, comp_ac_tab[4] = {};
	int spectral_start = 0, spectral_end = 0, successive_low = 0, successive_high = 0;
	int max_mcu_x_size = 0, max_mcu_y_size = 0;
	int blocks_per_mcu = 0, max_blocks_per_row = 0, mcus_per_row = 0, mcus_per_col = 0;
	int mcu_org[MAX_BLOCKS_PER_MCU] = {};
	int total_lines_left = 0, mcu_lines_left = 0;
	int dest_bytes_per_scan_line = 0, real_dest_bytes_per_scan_line = 0, dest_bytes_per_pixel = 0;
	huffman_table *huff_tabs[8] = {};
	coefficient_buffer *dc_coeffs[4] = {}, *ac_coeffs[4] = {};
	int eob_run = 0;
	int block_y_mcu[4] = {};
	uint8_t *in_buf_ofs = nullptr;
	int in_buf_left = 0;
	int tem_flag = 0;
	uint8_t in_buf[64 + IN_BUF_SIZE + 128 + 64];
	int bits_left = 0;
	uint32_t bit_buf = 0;
	int restart_interval = 0, restarts_left = 0, next_restart_num = 0;
	int frame_mcus_per_row = 0, frame_max_blocks_per_mcu = 0, frame_mcus_per_col = 0;
	int last_dc_val[4] = {};
	int16_t *mcu_coefficients = nullptr;
	int mcu_block_max_zag[MAX_BLOCKS_PER_MCU] = {};
	// The zigzag positions past 0 that the last block of each slot wrote, one bit each.
	uint64_t mcu_block_written[MAX_BLOCKS_PER_MCU] = {};
	uint8_t *sample_buf = nullptr, *sample_buf_prev = nullptr;
	// Cr to red, Cb to blue, Cr to green, Cb to green, by sample value.
	int color_tables[4][256] = {};
	uint8_t *scan_line_0 = nullptr, *scan_line_1 = nullptr;
	int status = JPEG_OK;
	int total_bytes_read = 0;
	bool ready = false, eof_flag = false, sample_buf_prev_valid = false, has_sse2 = false;
	// Set when the scans were read whole into the coefficient buffers (progressive, or a
	// sequential image whose scans each carry only some components).
	bool buffered = false;
	int mcu_rows_decoded = 0;
	// One line of chroma: Cb and Cr combined vertically.
	uint16_t *chroma_row = nullptr;
	int chroma_row_len = 0;

	void *alloc(size_t p_size, bool p_zero = false);
	void *alloc_aligned(size_t p_size, bool p_zero = false);
	void free_all_blocks();
	[[noreturn]] void stop_decoding(int p_status);

	void refill_input();
	int next_byte(bool *p_invented = nullptr);
	void push_back_byte(uint8_t p_byte);
	int next_entropy_byte();
	uint32_t read_bits(int p_n);
	// The next two bytes of entropy-coded data for the bit buffer: straight from the input
	// when neither is 0xFF, else byte by byte past stuffing and markers.
	inline __attribute__((always_inline)) uint32_t next_two_entropy_bytes() {
		if (in_buf_left >= 2 && in_buf_ofs[0] != 0xFF && in_buf_ofs[1] != 0xFF) {
			const uint32_t two = (uint32_t(in_buf_ofs[0]) << 8) | in_buf_ofs[1];
			in_buf_ofs += 2;
			in_buf_left -= 2;
			return two;
		}
		return next_two_entropy_bytes_slow();
	}
	uint32_t next_two_entropy_bytes_slow();
	// Entropy-coded bits, the most significant first, from a bit buffer and its count: the
	// decoder's own, or the copies a decoding loop keeps in registers while it runs. Runs
	// once per symbol and extra-bit field, so it stays in line.
	inline __attribute__((always_inline)) uint32_t take_entropy_bits(uint32_t &r_buf, int &r_left, int p_n) {
		if (p_n == 0) {
			return 0;
		}
		const uint32_t r = r_buf >> (32 - p_n);
		const int old = r_left;
		r_left -= p_n;
		if (r_left > 0) {
			r_buf <<= p_n;
		} else {
			r_buf <<= old;
			r_buf |= next_two_entropy_bytes();
			r_buf <<= -r_left;
			r_left += 16;
		}
		return r;
	}
	uint32_t read_entropy_bits(int p_n) { return take_entropy_bits(bit_buf, bits_left, p_n); }
	void reprime_bits();

	void find_start_of_image();
	int find_next_marker();
	int read_markers();
	void read_frame_header();
	void read_huffman_tables();
	void read_quant_tables();
	void read_restart_interval();
	void skip_segment();
	bool start_scan();
	bool order_mcu_blocks();
	void handle_restart();
	void finish_image();
	void setup_frame();

	void build_huffman_table(int p_slot, huffman_table *p_table);
	int decode_symbol(huffman_table *p_table, int *p_extra);
	int decode_symbol_from(uint32_t &r_buf, int &r_left, huffman_table *p_table, int *p_extra);
	int decode_symbol_tree(huffman_table *p_table, int p_node, int *p_extra);
	int walk_huffman_tree(huffman_table *p_table, int p_node);
	int decode_symbol_plain(huffman_table *p_table);
	void decode_mcu_row();

	coefficient_buffer *make_coefficient_buffer(int p_across, int p_down, int p_w, int p_h);
	int16_t *coefficient_block(coefficient_buffer *p_buf, int p_x, int p_y);
	void read_all_scans();
	void decode_scan(block_decoder p_decoder);
	void decode_dc_first(int p_comp, int p_x, int p_y);
	void decode_dc_refine(int p_comp, int p_x, int p_y);
	void decode_ac_first(int p_comp, int p_x, int p_y);
	void decode_ac_refine(int p_comp, int p_x, int p_y);
	void decode_block_sequential(int p_comp, int p_x, int p_y);
	void load_mcu_row();
	void transform_mcu(int p_mcu);

	void build_color_tables();
	void decode_next_row();
	bool run_row_step();
	void produce_line(int p_y);
	const uint8_t *block_rows(int p_mcu_row) const;
};

} // namespace jpgd

#endif // ZARVO_JPGD_H
