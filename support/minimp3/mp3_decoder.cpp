#include "support/minimp3/mp3_decoder.h"

#include <cstring>

#include "support/minimp3/mp3_layer3.h"

// Bit rates in kbit/s, halved to fit a byte: [MPEG-1][layer code - 1][index], where layer
// code 1 is Layer III, 2 Layer II and 3 Layer I. MPEG-2.5 uses the MPEG-2 rates.
static const uint8_t half_bitrates[2][3][15] = {
	{
			// MPEG-2 and MPEG-2.5
			{ 0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 72, 80 },
			{ 0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 72, 80 },
			{ 0, 16, 24, 28, 32, 40, 48, 56, 64, 72, 80, 88, 96, 112, 128 },
	},
	{
			// MPEG-1
			{ 0, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160 },
			{ 0, 16, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192 },
			{ 0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224 },
	},
};

static inline bool is_mpeg1(const uint8_t *p_header) {
	return (p_header[1] & 0x08) != 0;
}

static inline int layer_code(const uint8_t *p_header) {
	return (p_header[1] >> 1) & 3;
}

static inline bool is_free_format(const uint8_t *p_header) {
	return (p_header[2] & 0xF0) == 0;
}

bool mp3_header_is_valid(const uint8_t *p_header) {
	if (p_header[0] != 0xFF) {
		return false;
	}
	// MPEG-1 or MPEG-2 of any layer, or MPEG-2.5 Layer III.
	if ((p_header[1] & 0xF0) != 0xF0 && (p_header[1] & 0xFE) != 0xE2) {
		return false;
	}
	return layer_code(p_header) != 0 && (p_header[2] >> 4) != 15 && ((p_header[2] >> 2) & 3) != 3;
}

bool mp3_headers_match(const uint8_t *p_first, const uint8_t *p_second) {
	return mp3_header_is_valid(p_second) && ((p_first[1] ^ p_second[1]) & 0xFE) == 0 &&
			((p_first[2] ^ p_second[2]) & 0x0C) == 0 && is_free_format(p_first) == is_free_format(p_second);
}

int mp3_bitrate(const uint8_t *p_header) {
	return 2 * half_bitrates[is_mpeg1(p_header) ? 1 : 0][layer_code(p_header) - 1][p_header[2] >> 4];
}

int mp3_sample_rate(const uint8_t *p_header) {
	static const int rates[3] = { 44100, 48000, 32000 };
	const int index = (p_header[2] >> 2) & 3;
	if (index == 3) {
		return 0;
	}
	int rate = rates[index];
	if (!(p_header[1] & 0x08)) {
		rate >>= 1;
		if (!(p_header[1] & 0x10)) {
			rate >>= 1;
		}
	}
	return rate;
}

int mp3_frame_sample_count(const uint8_t *p_header) {
	if (layer_code(p_header) == 3) {
		return 384;
	}
	if (layer_code(p_header) == 1 && !is_mpeg1(p_header)) {
		return 576;
	}
	return 1152;
}

int mp3_frame_length(const uint8_t *p_header, int p_free_format_length) {
	const unsigned rate = unsigned(mp3_sample_rate(p_header));
	unsigned length = rate ? unsigned(mp3_frame_sample_count(p_header)) * unsigned(mp3_bitrate(p_header)) * 125u / rate : 0;
	if (layer_code(p_header) == 3) {
		length &= ~3u;
	}
	return length ? int(length) : p_free_format_length;
}

int mp3_frame_padding(const uint8_t *p_header) {
	if (!(p_header[2] & 0x02)) {
		return 0;
	}
	return layer_code(p_header) == 3 ? 4 : 1;
}

void mp3_bits_init(Mp3BitReader *r_reader, const uint8_t *p_data, int p_bytes) {
	r_reader->data = p_data;
	r_reader->position = 0;
	r_reader->limit = p_bytes * 8;
}

uint32_t mp3_read_bits(Mp3BitReader *p_reader, int p_count) {
	const int32_t start = p_reader->position;
	p_reader->position += p_count;
	if (p_reader->position > p_reader->limit) {
		return 0;
	}
	uint32_t value = 0;
	for (int32_t bit = start; bit < p_reader->position; bit++) {
		value = (value << 1) | ((p_reader->data[bit >> 3] >> (7 - (bit & 7))) & 1u);
	}
	return value;
}

// Whether the frame at p_data[p_offset] with p_length bytes (padding included) is
// followed by frames like it: up to 10 are checked, each found by its own length, and at
// least one must fit in the data.
static bool followed_by_matching_frames(const uint8_t *p_data, int p_size, int p_offset, int p_length, int p_free_format_length) {
	const uint8_t *first = p_data + p_offset;
	const int available = p_size - p_offset;
	int next = p_length;
	for (int matched = 0; matched < 10; matched++) {
		if (next + 4 > available) {
			return matched > 0;
		}
		if (!mp3_headers_match(first, first + next)) {
			return false;
		}
		next += mp3_frame_length(first + next, p_free_format_length) + mp3_frame_padding(first + next);
	}
	return true;
}

int find_mp3_frame(const uint8_t *p_data, int p_size, int32_t *r_free_format_length, int *r_frame_length) {
	for (int i = 0; i < p_size - 4; i++) {
		const uint8_t *header = p_data + i;
		if (!mp3_header_is_valid(header)) {
			continue;
		}
		int length = mp3_frame_length(header, *r_free_format_length);
		int padded = length + mp3_frame_padding(header);
		if (length == 0) {
			// Free format: the length is the distance to the next frame like this one
			// that is itself followed by one.
			for (int k = 4; k < 2304 && i + 2 * k < p_size - 4; k++) {
				if (!mp3_headers_match(header, header + k)) {
					continue;
				}
				const int candidate = k - mp3_frame_padding(header);
				const int next = candidate + mp3_frame_padding(header + k);
				if (i + k + next + 4 <= p_size && mp3_headers_match(header, header + k + next) && candidate != 0) {
					padded = k;
					length = candidate;
					*r_free_format_length = candidate;
					break;
				}
			}
		}
		if (length != 0 && i + padded <= p_size &&
				((i == 0 && padded == p_size) || followed_by_matching_frames(p_data, p_size, i, padded, *r_free_format_length))) {
			*r_frame_length = padded;
			return i;
		}
		*r_free_format_length = 0;
	}
	*r_frame_length = 0;
	return p_size;
}

bool open_mp3_decoder_handle(Mp3Decoder *p_decoder) {
	p_decoder->handle = open_mp3_library_handle();
	return p_decoder->handle != nullptr;
}

void close_mp3_decoder_handle(Mp3Decoder *p_decoder) {
	close_mp3_library_handle(p_decoder->handle);
	p_decoder->handle = nullptr;
}

void reset_mp3_decoder(Mp3Decoder *p_decoder) {
	p_decoder->last_header[0] = 0;
}

int decode_mp3_frame(Mp3Decoder *p_decoder, const uint8_t *p_data, int p_size, float *p_pcm, Mp3FrameInfo *r_info) {
	memset(r_info, 0, sizeof(*r_info));
	int offset = 0;
	int length = 0;
	bool synchronised = false;
	if (p_size > 4 && p_decoder->last_header[0] == 0xFF && mp3_headers_match(p_decoder->last_header, p_data)) {
		// Steady decoding: the frame is where the last one ended, and the next one
		// follows it (or it ends the data exactly).
		const int bare = mp3_frame_length(p_data, p_decoder->free_format_length);
		length = bare + mp3_frame_padding(p_data);
		synchronised = bare != 0 && (length == p_size || (length + 3 < p_size && mp3_headers_match(p_data, p_data + length)));
	}
	if (!synchronised) {
		// Nothing of the old stream carries over a loss of sync, in the library either.
		mpg123_handle_struct *handle = p_decoder->handle;
		memset(p_decoder, 0, sizeof(*p_decoder));
		p_decoder->handle = handle;
		offset = find_mp3_frame(p_data, p_size, &p_decoder->free_format_length, &length);
		if (length == 0 || offset + length > p_size) {
			r_info->consumed_bytes = offset;
			return 0;
		}
		restart_mp3_library_stream(handle, p_decoder->free_format_length);
	}

	const uint8_t *header = p_data + offset;
	memcpy(p_decoder->last_header, header, 4);
	r_info->consumed_bytes = offset + length;
	r_info->skipped_bytes = offset;
	r_info->channel_count = (header[3] & 0xC0) == 0xC0 ? 1 : 2;
	r_info->sample_rate = mp3_sample_rate(header);
	r_info->layer = 4 - layer_code(header);
	r_info->bitrate = mp3_bitrate(header);
	if (!p_pcm) {
		return mp3_frame_sample_count(header);
	}

	Mp3BitReader bits;
	mp3_bits_init(&bits, header + 4, length - 4);
	if (!(header[1] & 1)) {
		mp3_read_bits(&bits, 16); // The CRC, not checked.
	}
	if (r_info->layer != 3) {
		return 0;
	}
	return decode_layer3_frame(p_decoder, header, length, &bits, p_pcm);
}
