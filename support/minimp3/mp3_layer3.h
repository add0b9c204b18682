#ifndef ZARVO_MP3_LAYER3_H
#define ZARVO_MP3_LAYER3_H

// Layer III frames once the header is accepted: the side information, the main data
// assembled from the bit reservoir and the frame, and the reservoir carried to the next
// frame.

#include <cstdint>

#include "support/minimp3/mp3_decoder.h"

// One granule of one channel.
struct Mp3GranuleInfo {
	uint16_t part2_3_length;
	uint16_t big_values;
	uint16_t scalefac_compress;
	uint8_t global_gain;
	// 0 normal, 1 start, 2 short, 3 stop.
	uint8_t block_type;
	uint8_t mixed_block_flag;
	// Long scale factor bands: 22, 0 for short blocks, 8 (MPEG-1) or 6 for mixed ones.
	uint8_t long_band_count;
	// Short band entries (bands × 3 windows): 0, 39 for short blocks, 30 for mixed ones.
	uint8_t short_band_count;
	uint8_t table_select[3];
	// Band entries per big-values region, minus 1; 255 runs to the end.
	uint8_t region_band_counts[3];
	uint8_t subblock_gain[3];
	uint8_t preflag;
	uint8_t scalefac_scale;
	uint8_t count1table_select;
	// The 4 scale factor selection bits (MPEG-1, granule 1 only).
	uint8_t scfsi;
};

struct Mp3SideInfo {
	int main_data_begin;
	int granules;
	int channels;
	// In the order granule 0 channel 0, granule 0 channel 1, granule 1 channel 0, ...
	Mp3GranuleInfo granule[4];
};

// Reads the side information of the frame whose header is p_header from p_bits (placed
// after the header and the CRC). False when the frame is unusable: big_values above 288,
// window switching with block type 0, more part 2/3 bits than the frame and the
// reservoir can hold, or side information running past the frame.
bool parse_mp3_side_info(const uint8_t *p_header, Mp3BitReader *p_bits, Mp3SideInfo *r_side);

// The Layer III part of decode_mp3_frame for the p_frame_length bytes at p_header. An
// unusable frame drops synchronisation; a frame reaching back further than the reservoir
// holds yields nothing but still feeds it (and the library's own reservoir).
int decode_layer3_frame(Mp3Decoder *p_decoder, const uint8_t *p_header, int p_frame_length, Mp3BitReader *p_bits, float *p_pcm);

// The library's side: a handle in feed mode giving 32-bit float at every rate, with no
// resampling, no clipping, no gapless trimming of its own and no read-ahead (frames come
// whole, one at a time). Null when the library cannot make one.
mpg123_handle_struct *open_mp3_library_handle();
void close_mp3_library_handle(mpg123_handle_struct *p_handle);
// Drops what the library holds of the stream (its reservoir and filter histories) and
// starts a new one; p_free_format_length is the frame length without padding of a free-
// format stream, 0 for others.
void restart_mp3_library_stream(mpg123_handle_struct *p_handle, int p_free_format_length);

#endif // ZARVO_MP3_LAYER3_H
