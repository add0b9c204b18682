#include "support/minimp3/mp3_layer3.h"

#include <cstring>

#include <mpg123.h>

// The largest frame payload: a free-format frame is shorter than 2304 bytes.
static const int MAX_FRAME_PAYLOAD = 2304;
static const int RESERVOIR_SIZE = 511;

bool parse_mp3_side_info(const uint8_t *p_header, Mp3BitReader *p_bits, Mp3SideInfo *r_side) {
	memset(r_side, 0, sizeof(*r_side));
	const bool mpeg1 = (p_header[1] & 0x08) != 0;
	const bool mono = (p_header[3] & 0xC0) == 0xC0;
	r_side->channels = mono ? 1 : 2;
	r_side->granules = mpeg1 ? 2 : 1;
	uint8_t selection[2] = { 0, 0 };
	if (mpeg1) {
		r_side->main_data_begin = int(mp3_read_bits(p_bits, 9));
		// Private bits, then 4 selection bits per channel.
		const uint32_t bits = mp3_read_bits(p_bits, mono ? 9 : 11);
		if (mono) {
			selection[0] = uint8_t(bits & 15);
		} else {
			selection[0] = uint8_t((bits >> 4) & 15);
			selection[1] = uint8_t(bits & 15);
		}
	} else {
		r_side->main_data_begin = int(mp3_read_bits(p_bits, 8));
		mp3_read_bits(p_bits, mono ? 1 : 2);
	}

	int total_bits = 0;
	for (int gr = 0; gr < r_side->granules; gr++) {
		for (int ch = 0; ch < r_side->channels; ch++) {
			Mp3GranuleInfo &g = r_side->granule[gr * r_side->channels + ch];
			g.part2_3_length = uint16_t(mp3_read_bits(p_bits, 12));
			total_bits += g.part2_3_length;
			g.big_values = uint16_t(mp3_read_bits(p_bits, 9));
			if (g.big_values > 288) {
				return false;
			}
			g.global_gain = uint8_t(mp3_read_bits(p_bits, 8));
			g.scalefac_compress = uint16_t(mp3_read_bits(p_bits, mpeg1 ? 4 : 9));
			g.long_band_count = 22;
			if (mp3_read_bits(p_bits, 1)) {
				// Window switching.
				g.block_type = uint8_t(mp3_read_bits(p_bits, 2));
				if (g.block_type == 0) {
					return false;
				}
				g.mixed_block_flag = uint8_t(mp3_read_bits(p_bits, 1));
				g.region_band_counts[0] = 7;
				g.region_band_counts[1] = 255;
				g.region_band_counts[2] = 255;
				if (g.block_type == 2) {
					// Short blocks use their own scale factors in both granules.
					selection[ch] = 0;
					if (g.mixed_block_flag) {
						g.long_band_count = mpeg1 ? 8 : 6;
						g.short_band_count = 30;
					} else {
						g.long_band_count = 0;
						g.short_band_count = 39;
						g.region_band_counts[0] = 8;
					}
				}
				for (int i = 0; i < 2; i++) {
					g.table_select[i] = uint8_t(mp3_read_bits(p_bits, 5));
				}
				for (int i = 0; i < 3; i++) {
					g.subblock_gain[i] = uint8_t(mp3_read_bits(p_bits, 3));
				}
			} else {
				for (int i = 0; i < 3; i++) {
					g.table_select[i] = uint8_t(mp3_read_bits(p_bits, 5));
				}
				g.region_band_counts[0] = uint8_t(mp3_read_bits(p_bits, 4));
				g.region_band_counts[1] = uint8_t(mp3_read_bits(p_bits, 3));
				g.region_band_counts[2] = 255;
			}
			if (mpeg1) {
				g.preflag = uint8_t(mp3_read_bits(p_bits, 1));
			} else {
				g.preflag = g.scalefac_compress >= 500 ? 1 : 0;
			}
			g.scalefac_scale = uint8_t(mp3_read_bits(p_bits, 1));
			g.count1table_select = uint8_t(mp3_read_bits(p_bits, 1));
		}
	}
	// The selection bits apply to granule 1, as they stand after both granules' blocks.
	if (mpeg1) {
		for (int ch = 0; ch < r_side->channels; ch++) {
			r_side->granule[r_side->channels + ch].scfsi = selection[ch];
		}
	}
	if (p_bits->position > p_bits->limit) {
		return false;
	}
	return total_bits + p_bits->position <= p_bits->limit + r_side->main_data_begin * 8;
}

mpg123_handle *open_mp3_library_handle() {
	// Needed once by older versions of the library, harmless in newer ones.
	static const int initialised = mpg123_init();
	if (initialised != MPG123_OK) {
		return nullptr;
	}
	int error = MPG123_OK;
	mpg123_handle *handle = mpg123_new(nullptr, &error);
	if (!handle) {
		return nullptr;
	}
	// The frames come whole and one at a time from the caller's own sync, which also
	// skips tags and the Xing or Info frame and trims delay and padding itself. Without
	// read-ahead the library decodes each frame as it is fed instead of waiting for the
	// next one to confirm it.
	bool ready = mpg123_param(handle, MPG123_FLAGS,
						 MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME | MPG123_SKIP_ID3V2 | MPG123_FORCE_FLOAT, 0.0) ==
					MPG123_OK &&
			mpg123_format_none(handle) == MPG123_OK;
	const long *rates = nullptr;
	size_t rate_count = 0;
	mpg123_rates(&rates, &rate_count);
	for (size_t i = 0; ready && i < rate_count; i++) {
		ready = mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK;
	}
	if (!ready || mpg123_open_feed(handle) != MPG123_OK) {
		mpg123_delete(handle);
		return nullptr;
	}
	return handle;
}

void close_mp3_library_handle(mpg123_handle *p_handle) {
	if (p_handle) {
		mpg123_delete(p_handle);
	}
}

void restart_mp3_library_stream(mpg123_handle *p_handle, int p_free_format_length) {
	if (!p_handle) {
		return;
	}
	// A free-format frame's length cannot be read from its header, and the library,
	// which does not read ahead, must be told it before the stream opens: its count
	// leaves out the 4 header bytes.
	mpg123_param(p_handle, MPG123_FREEFORMAT_SIZE, p_free_format_length > 4 ? p_free_format_length - 4 : -1, 0.0);
	mpg123_open_feed(p_handle);
}

// Feeds the library one whole frame and takes its samples: p_samples per channel of
// p_channels, written to p_pcm unless it is null. The library keeps its own reservoir
// from every frame it is fed, so frames that yield nothing here are fed all the same.
// Anything but one frame of the expected size out is no output, and what the library
// may still hold of the frame is dropped with its stream, so that it cannot fall behind
// the caller's frames or gather bytes without bound.
static int decode_with_library(mpg123_handle *p_handle, const uint8_t *p_frame, int p_frame_length, int p_samples, int p_channels,
		float *p_pcm) {
	if (!p_handle) {
		return 0;
	}
	if (mpg123_feed(p_handle, p_frame, size_t(p_frame_length)) != MPG123_OK) {
		mpg123_open_feed(p_handle);
		return 0;
	}
	off_t frame_number = 0;
	unsigned char *audio = nullptr;
	size_t bytes = 0;
	int result = mpg123_decode_frame(p_handle, &frame_number, &audio, &bytes);
	// A first frame, or one that changes the channel count, announces its format first.
	for (int tries = 0; result == MPG123_NEW_FORMAT && tries < 2; tries++) {
		result = mpg123_decode_frame(p_handle, &frame_number, &audio, &bytes);
	}
	if (result != MPG123_OK) {
		mpg123_open_feed(p_handle);
		return 0;
	}
	long rate = 0;
	int channels = 0;
	int encoding = 0;
	mpg123_getformat(p_handle, &rate, &channels, &encoding);
	const size_t expected = size_t(p_samples) * size_t(p_channels) * sizeof(float);
	if (!audio || bytes != expected || channels != p_channels || encoding != MPG123_ENC_FLOAT_32) {
		return 0;
	}
	if (p_pcm) {
		memcpy(p_pcm, audio, expected);
	}
	return p_samples;
}

int decode_layer3_frame(Mp3Decoder *p_decoder, const uint8_t *p_header, int p_frame_length, Mp3BitReader *p_bits, float *p_pcm) {
	Mp3SideInfo side;
	if (!parse_mp3_side_info(p_header, p_bits, &side)) {
		p_decoder->last_header[0] = 0;
		return 0;
	}

	// The main data: what the frame reaches back for in the reservoir, then the rest of
	// the frame after the side information.
	const int side_end = p_bits->position / 8;
	int frame_bytes = p_bits->limit / 8 - side_end;
	if (frame_bytes < 0) {
		frame_bytes = 0;
	}
	if (frame_bytes > MAX_FRAME_PAYLOAD) {
		frame_bytes = MAX_FRAME_PAYLOAD;
	}
	uint8_t main_data[RESERVOIR_SIZE + MAX_FRAME_PAYLOAD];
	const int from_reservoir = p_decoder->reservoir_bytes < side.main_data_begin ? p_decoder->reservoir_bytes : side.main_data_begin;
	memcpy(main_data, p_decoder->reservoir + p_decoder->reservoir_bytes - from_reservoir, size_t(from_reservoir));
	memcpy(main_data + from_reservoir, p_bits->data + side_end, size_t(frame_bytes));
	const int main_bytes = from_reservoir + frame_bytes;

	const int samples_per_channel = mp3_frame_sample_count(p_header);
	int touched_bits = 0;
	const bool decodable = p_decoder->reservoir_bytes >= side.main_data_begin;
	// The library is fed even a frame that yields nothing here, so that its reservoir
	// holds what the next frames reach back for.
	const int samples =
			decode_with_library(p_decoder->handle, p_header, p_frame_length, samples_per_channel, side.channels, decodable ? p_pcm : nullptr);
	if (decodable) {
		// Each channel of each granule ends exactly at its part 2/3 end.
		for (int i = 0; i < side.granules * side.channels; i++) {
			touched_bits += side.granule[i].part2_3_length;
		}
	}

	// What follows the last byte touched is kept for the frames that reach back to it.
	int keep_from = (touched_bits + 7) / 8;
	if (keep_from > main_bytes) {
		keep_from = main_bytes;
	}
	if (main_bytes - keep_from > RESERVOIR_SIZE) {
		keep_from = main_bytes - RESERVOIR_SIZE;
	}
	memmove(p_decoder->reservoir, main_data + keep_from, size_t(main_bytes - keep_from));
	p_decoder->reservoir_bytes = main_bytes - keep_from;
	return decodable ? samples : 0;
}
