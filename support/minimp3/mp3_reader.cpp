/*
 * Turns an MP3 held in memory into a stream of interleaved float samples that can be read and
 * sought. Opening scans the data and records each ordinary frame's byte offset and first sample,
 * unless the first frame states a frame count; then the index is put off until a seek needs it.
 * Seeking turns a sample into a frame offset plus a number of samples to drop, and reading decodes
 * from that offset and works the drop off. While indexing, the buffered field also tells whether a
 * frame has yielded samples yet, so it is zeroed before reading starts.
 */
#include "support/minimp3/mp3_reader.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/minimp3/mp3_layer3.h"

// main_data_begin has at most 9 bits, so a frame reaches back 511 bytes at the furthest.
static const int READER_RESERVOIR_BYTES = 511;
// Frames at the start are decoded while indexing until one yields samples, so that the
// total counts what frames reaching back before the start really give; no further than
// this, for data whose frames never decode.
static const uint64_t DECODED_INDEX_FRAMES = 256;
static const uint64_t FIRST_INDEX_CAPACITY = 4096;

// The decoder takes an int of bytes.
static int clamp_bytes(uint64_t p_bytes) {
	// Longer data is shown to the decoder as a window of INT_MAX bytes; callers advance their
	// offset and ask again.
	return p_bytes > uint64_t(INT_MAX) ? INT_MAX : int(p_bytes);
}

static uint32_t read_be32(const uint8_t *p_bytes) {
	// Each byte is widened before the shift: promoted to plain int, a top byte of 0x80 or more
	// would run into the sign bit.
	return uint32_t(p_bytes[0]) << 24 | uint32_t(p_bytes[1]) << 16 | uint32_t(p_bytes[2]) << 8 | uint32_t(p_bytes[3]);
}

static uint32_t read_le32(const uint8_t *p_bytes) {
	return uint32_t(p_bytes[0]) | uint32_t(p_bytes[1]) << 8 | uint32_t(p_bytes[2]) << 16 | uint32_t(p_bytes[3]) << 24;
}

// The order matters: an APEv2 tag sits before the ID3v1 tag, so its footer is at the end once the
// 128 bytes are gone.
void trim_trailing_tags(const uint8_t *p_data, uint64_t *r_size) {
	uint64_t size = *r_size;
	if (size >= 128 && memcmp(p_data + size - 128, "TAG", 3) == 0) {
		const uint64_t old_size = size;
		size -= 128;
		// 355 is the 128-byte tag plus the 227-byte extension before it; size has already lost the
		// 128, so more than 226 left means the extension fits.
		if (size > 226 && memcmp(p_data + old_size - 355, "TAG+", 4) == 0) {
			size -= 227;
		}
	}
	if (size > 32 && memcmp(p_data + size - 32, "APETAGEX", 8) == 0) {
		// The footer's size counts the items and the footer, not the header before them.
		const uint64_t tag_size = read_le32(p_data + size - 20);
		// With 100 bytes of items the stored size is 132, and 164 bytes go: header, items and
		// footer. A size larger than the data drops just the 32-byte footer.
		size -= 32 + tag_size <= size ? 32 + tag_size : 32;
	}
	*r_size = size;
}

// The frame's side information, after its header and CRC, and the byte it ends at; false
// when it is unusable or runs past the frame.
static bool frame_side_info(const uint8_t *p_frame, int p_frame_size, Mp3SideInfo *r_side, int *r_side_end) {
	if (p_frame_size < 4) {
		return false;
	}
	Mp3BitReader bits;
	mp3_bits_init(&bits, p_frame + 4, p_frame_size - 4);
	// A clear low bit in the second header byte means a 16-bit CRC stands before the side
	// information. An MPEG-1 stereo frame then ends its side information at 4 + (16 + 256) / 8 =
	// 38, and at 36 without the CRC.
	if (!(p_frame[1] & 1)) {
		mp3_read_bits(&bits, 16);
	}
	if (!parse_mp3_side_info(p_frame, &bits, r_side)) {
		return false;
	}
	*r_side_end = 4 + bits.position / 8;
	return true;
}

// The first frame as a Xing or Info frame: -4 when it carries a frame count (the scan
// ends, the index comes at the first seek), 0 when it is one without (skipped), 1 when it
// is an ordinary frame.
static int read_vbr_header(Mp3StreamReader *p_reader, const uint8_t *p_frame, int p_frame_size, uint64_t p_offset) {
	Mp3SideInfo side;
	int tag = 0;
	if (!frame_side_info(p_frame, p_frame_size, &side, &tag)) {
		return 1;
	}
	// The tag stands where main data would begin. Eight bytes cover the name and the big-endian
	// flags, whose last byte holds the bits tested below.
	if (tag + 8 > p_frame_size || (memcmp(p_frame + tag, "Xing", 4) != 0 && memcmp(p_frame + tag, "Info", 4) != 0)) {
		return 1;
	}
	const uint8_t flags = p_frame[tag + 7];
	// Without a count the total has to come from the scan, so the audio is moved past this frame
	// and the scan goes on. No index entry is made for it.
	if (!(flags & 1)) {
		p_reader->audio_start = p_offset + uint64_t(p_frame_size);
		p_reader->next_offset = p_reader->audio_start;
		return 0;
	}
	if (tag + 12 > p_frame_size) {
		return 1;
	}
	const uint64_t frame_count = read_be32(p_frame + tag + 8);
	// The optional fields follow the count in fixed order: 4 bytes, a 100-byte table and 4 bytes,
	// each present when its flag is set.
	int extension = tag + 12 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
	if (extension + 35 >= p_frame_size) {
		return 1;
	}
	int delay = 0;
	int padding = 0;
	const uint8_t *lame = p_frame + extension;
	// A zero first byte means no encoder extension: delay and padding stay 0 and nothing is
	// trimmed.
	if (lame[0] != 0) {
		// The encoder's delay and padding, with the decoder's own 529-sample delay moved
		// from the end to the start.
		delay = (int(lame[21]) << 4 | lame[22] >> 4) + 529;
		// Two 12-bit values share three bytes. Bytes 24 04 51 (hex) give 576 and 1105, so delay
		// becomes 576 + 529 = 1105 and padding 1105 - 529 = 576. A stored padding below 529 goes
		// negative and is ignored further down.
		padding = ((int(lame[22]) & 15) << 8 | lame[23]) - 529;
	}

	const uint64_t channels = uint64_t(p_reader->first_frame.channel_count);
	p_reader->audio_start = p_offset + uint64_t(p_frame_size);
	p_reader->next_offset = p_reader->audio_start;
	p_reader->delay_samples = delay * int32_t(channels);
	// Set here as well as in a seek, so that reading straight after opening drops the delay too.
	p_reader->skip_remaining = p_reader->delay_samples;
	// Counted in interleaved samples: 100 stereo frames of 1152 make 230400; a delay of 1105 and a
	// padding of 576 take off 2210 and 1152, leaving 227038. A trim larger than what is left is
	// not applied, so the unsigned total cannot wrap.
	uint64_t total = frame_count * uint64_t(mp3_frame_sample_count(p_frame)) * channels;
	if (total >= uint64_t(p_reader->skip_remaining)) {
		total -= uint64_t(p_reader->skip_remaining);
	}
	if (padding > 0 && total >= uint64_t(padding) * channels) {
		total -= uint64_t(padding) * channels;
	}
	p_reader->total_samples = total;
	p_reader->exact_total = total;
	p_reader->has_vbr_header = 1;
	return MP3_READER_SCAN_ENDED;
}

int index_mp3_frame(Mp3StreamReader *p_reader, const uint8_t *p_frame, int p_frame_size, int p_free_format_length, uint64_t p_remaining,
		uint64_t p_offset, const Mp3FrameInfo *p_info) {
	// Holds for the first frame alone: afterwards there is an entry, or audio_start lies past a
	// Xing or Info frame. The latter also keeps the later scan made by seek_mp3_reader from
	// running this block again.
	if (p_reader->index_count == 0 && p_reader->audio_start == 0) {
		p_reader->first_frame = *p_info;
		p_reader->audio_start = p_offset;
		p_reader->next_offset = p_offset;
		// p_remaining stops at the trailing tags, so this is the end of the audio and not of the
		// file.
		p_reader->audio_end = p_offset + p_remaining;
		p_reader->free_format_length = p_free_format_length;
		if (p_info->layer == 3) {
			const int vbr = read_vbr_header(p_reader, p_frame, p_frame_size, p_offset);
			if (vbr <= 0) {
				return vbr;
			}
		}
	}
	if (p_reader->mode_flags & 2) {
		return MP3_READER_SCAN_ENDED;
	}

	if (p_reader->index_count == p_reader->index_capacity) {
		const uint64_t capacity = p_reader->index_capacity ? p_reader->index_capacity * 2 : FIRST_INDEX_CAPACITY;
		if (capacity > SIZE_MAX / sizeof(Mp3SeekPoint)) {
			return MP3_READER_OUT_OF_MEMORY;
		}
		// The result goes to a separate pointer because a failed realloc leaves the old block
		// allocated; the reader still owns it and release_mp3_reader frees it.
		Mp3SeekPoint *grown = static_cast<Mp3SeekPoint *>(realloc(p_reader->index, size_t(capacity) * sizeof(Mp3SeekPoint)));
		if (!grown) {
			return MP3_READER_OUT_OF_MEMORY;
		}
		p_reader->index = grown;
		p_reader->index_capacity = capacity;
	}
	Mp3SeekPoint &point = p_reader->index[p_reader->index_count++];
	// Taken before this frame is added, so it is the position of the frame's first sample. If the
	// first two stereo frames of 1152 yield nothing, the entries read 0, 0, 0, 2304, 4608.
	point.sample_position = p_reader->total_samples;
	point.byte_offset = p_offset;

	// Zero in buffered means no frame has yielded samples so far. Once one has, later frames are
	// counted from their headers without decoding.
	if (p_reader->buffered == 0 && p_reader->index_count < DECODED_INDEX_FRAMES) {
		Mp3FrameInfo decoded_info;
		const int samples = decode_mp3_frame(&p_reader->decoder, p_frame, clamp_bytes(p_remaining), p_reader->decoded, &decoded_info);
		p_reader->total_samples += uint64_t(samples) * uint64_t(p_info->channel_count);
		p_reader->buffered = samples;
	} else {
		p_reader->total_samples += uint64_t(mp3_frame_sample_count(p_frame)) * uint64_t(p_info->channel_count);
	}
	return MP3_READER_OK;
}

int mp3_scan_frames(const uint8_t *p_data, uint64_t p_size, Mp3StreamReader *p_reader) {
	if (!p_data || p_size == UINT64_MAX) {
		return MP3_READER_BAD_PARAMETER;
	}
	uint64_t at = 0;
	// A real ID3v2 header has its low four flag bits and the top bit of each size byte clear.
	if (p_size > 9 && memcmp(p_data, "ID3", 3) == 0 && (p_data[5] & 0x0F) == 0 && ((p_data[6] | p_data[7] | p_data[8] | p_data[9]) & 0x80) == 0) {
		// Seven bits per size byte: 0, 0, 2, 1 is 2 × 128 + 1 = 257, plus the 10 header bytes
		// makes 267.
		uint64_t tag = (uint64_t(p_data[6]) << 21 | uint64_t(p_data[7]) << 14 | uint64_t(p_data[8]) << 7 | p_data[9]) + 10;
		if (p_data[5] & 0x10) {
			tag += 10; // a footer
		}
		at = tag < p_size ? tag : p_size;
	}
	uint64_t end = p_size - at;
	// end is a length counted from at during this call and becomes an offset into p_data on the
	// next line.
	trim_trailing_tags(p_data + at, &end);
	end += at;
	int32_t free_format_length = 0;
	while (at < end) {
		int frame_size = 0;
		const int skipped = find_mp3_frame(p_data + at, clamp_bytes(end - at), &free_format_length, &frame_size);
		at += uint64_t(skipped);
		if (frame_size == 0) {
			// Nothing found and nothing skipped would repeat for ever, so the scan ends. If bytes
			// were skipped, more data may lie beyond the window just searched.
			if (skipped == 0) {
				return MP3_READER_OK;
			}
			continue;
		}
		const uint8_t *frame = p_data + at;
		Mp3FrameInfo info;
		memset(&info, 0, sizeof(info));
		info.consumed_bytes = frame_size;
		info.channel_count = (frame[3] & 0xC0) == 0xC0 ? 1 : 2;
		info.sample_rate = mp3_sample_rate(frame);
		// The layer bits run backwards: 3 is Layer I, 2 is Layer II and 1 is Layer III.
		info.layer = 4 - ((frame[1] >> 1) & 3);
		info.bitrate = mp3_bitrate(frame);
		const int result = index_mp3_frame(p_reader, frame, frame_size, free_format_length, end - at, at, &info);
		if (result != MP3_READER_OK) {
			return result;
		}
		at += uint64_t(frame_size);
	}
	return MP3_READER_OK;
}

int open_mp3_reader(Mp3StreamReader *p_reader, const uint8_t *p_data, uint64_t p_size) {
	// The old contents are overwritten and not freed, so a reader in use must be released before
	// it is opened again.
	memset(p_reader, 0, sizeof(*p_reader));
	p_reader->data = p_data;
	p_reader->size = p_size;
	p_reader->mode_flags = 1;
	// Needed before the scan, which decodes the first frames. An error return below leaves the
	// handle and any index with the reader, to be freed by release_mp3_reader.
	open_mp3_decoder_handle(&p_reader->decoder);
	const int result = mp3_scan_frames(p_data, p_size, p_reader);
	if (result != MP3_READER_OK && result != MP3_READER_SCAN_ENDED) {
		return result;
	}
	// The scan ran frames through the decoder and left their count in buffered; both are cleared
	// so that reading starts afresh at next_offset.
	reset_mp3_decoder(&p_reader->decoder);
	p_reader->buffered = 0;
	p_reader->mode_flags &= ~2;
	p_reader->index_complete = p_reader->has_vbr_header ? 0 : 1;
	return result;
}

void release_mp3_reader(Mp3StreamReader *p_reader) {
	free(p_reader->index);
	p_reader->index = nullptr;
	p_reader->index_count = 0;
	p_reader->index_capacity = 0;
	close_mp3_decoder_handle(&p_reader->decoder);
}

// The frame at p_offset, when its header and bytes are inside the data: its length with
// padding.
static int frame_length_at(const Mp3StreamReader *p_reader, uint64_t p_offset) {
	// A result of 0 stands for no usable frame here, whether the header is invalid or the frame
	// would run past the data.
	if (p_offset + 4 > p_reader->size || !mp3_header_is_valid(p_reader->data + p_offset)) {
		return 0;
	}
	const uint8_t *header = p_reader->data + p_offset;
	const int length = mp3_frame_length(header, p_reader->free_format_length) + mp3_frame_padding(header);
	return p_offset + uint64_t(length) <= p_reader->size ? length : 0;
}

// Where decoding starts for a seek to entry p_entry of a Layer III stream: far enough
// back that the frames before the entry fill the bit reservoir.
static uint64_t reservoir_start(const Mp3StreamReader *p_reader, uint64_t p_entry) {
	// Walks back, taking each frame's payload off the bytes still needed. With 417-byte frames and
	// 36 bytes of header and side information, each gives 381: the first leaves 130 and the second
	// covers them, so decoding starts two entries back. An unreadable frame or the first entry
	// ends the walk early.
	int needed = READER_RESERVOIR_BYTES;
	uint64_t start = p_entry;
	while (start > 0) {
		start--;
		const uint64_t offset = p_reader->index[start].byte_offset;
		const int length = frame_length_at(p_reader, offset);
		Mp3SideInfo side;
		int side_end = 0;
		if (length == 0 || !frame_side_info(p_reader->data + offset, length, &side, &side_end) || length - side_end >= needed) {
			break;
		}
		needed -= length - side_end;
		if (needed == 0) {
			break;
		}
	}
	return start;
}

int seek_mp3_reader(Mp3StreamReader *p_reader, uint64_t p_target_sample) {
	p_reader->sample_cursor = p_target_sample;
	// Callers count from the first audible sample, the index from the first decoded one; the delay
	// is the difference.
	const uint64_t target = p_target_sample + uint64_t(p_reader->delay_samples);
	// Starting at the very first decoded sample needs no index, so a postponed scan stays
	// postponed.
	if (target == 0) {
		p_reader->skip_remaining = 0;
		p_reader->next_offset = p_reader->audio_start;
	} else {
		if (!p_reader->index_complete && p_reader->audio_start <= p_reader->size) {
			p_reader->index_complete = 1;
			// The scan uses total_samples as its running count and buffered as its sign that a
			// frame has decoded, so both start from zero; the gapless total is put back
			// afterwards.
			p_reader->total_samples = 0;
			p_reader->buffered = 0;
			const int result = mp3_scan_frames(p_reader->data + p_reader->audio_start, p_reader->size - p_reader->audio_start, p_reader);
			if (result != MP3_READER_OK && result != MP3_READER_SCAN_ENDED) {
				return result;
			}
			for (uint64_t i = 0; i < p_reader->index_count; i++) {
				// The scan was given the data from audio_start on, so its offsets are relative to
				// that point.
				p_reader->index[i].byte_offset += p_reader->audio_start;
			}
			p_reader->total_samples = p_reader->exact_total;
		}
		if (p_reader->index_count == 0) {
			p_reader->skip_remaining = 0;
			p_reader->next_offset = p_reader->audio_start;
		} else {
			// The last entry at or before the target.
			uint64_t low = 0;
			uint64_t high = p_reader->index_count;
			// The entry at low is at or before the target and the one at high, if there is one, is
			// after it. Among equal positions the last is found: for 0, 0, 0, 2304, 4608 and
			// target 2210, low moves to 2, then high to 3.
			while (high - low > 1) {
				const uint64_t middle = low + (high - low) / 2;
				if (p_reader->index[middle].sample_position <= target) {
					low = middle;
				} else {
					high = middle;
				}
			}
			// Two frames of run-up, or fewer near the start, let the decoder's overlap and filter
			// histories build up again after the reset, so that the target's samples come out
			// right.
			uint64_t entry = low - (low < 2 ? low : 2);
			if (entry > 0 && p_reader->first_frame.layer == 3) {
				entry = reservoir_start(p_reader, entry);
			}
			p_reader->next_offset = p_reader->index[entry].byte_offset;
			// A target past the end drops everything there is.
			const uint64_t skip = target - p_reader->index[entry].sample_position;
			uint64_t to_skip = skip > uint64_t(INT32_MAX) ? uint64_t(INT32_MAX) : skip;
			// Frames at the very start that gave nothing while indexing give nothing
			// again, and reading takes their nominal length off the skip: add it here.
			for (uint64_t k = entry; k + 1 < p_reader->index_count && p_reader->index[k].sample_position == 0 &&
					p_reader->index[k + 1].sample_position == 0;
					k++) {
				const int length = frame_length_at(p_reader, p_reader->index[k].byte_offset);
				if (length == 0) {
					break;
				}
				// With positions 0, 0, 0, 2304 and a start at entry 0, entries 0 and 1 each add
				// 2304. Reading takes the same 4608 off at those two silent frames, and the skip
				// left is the distance to the target.
				to_skip += uint64_t(mp3_frame_sample_count(p_reader->data + p_reader->index[k].byte_offset)) *
						uint64_t(p_reader->first_frame.channel_count);
				if (to_skip > uint64_t(INT32_MAX)) {
					to_skip = uint64_t(INT32_MAX);
				}
			}
			p_reader->skip_remaining = int32_t(to_skip);
		}
	}
	// Clearing the error lets reading resume after a format change; the decoder reset keeps the
	// reservoir of the old position from leaking into the new one.
	p_reader->read_error = 0;
	p_reader->buffered = 0;
	p_reader->buffered_used = 0;
	reset_mp3_decoder(&p_reader->decoder);
	return MP3_READER_OK;
}

int read_mp3_samples(Mp3StreamReader *p_reader, int p_wanted, const float **r_samples) {
	*r_samples = p_reader->decoded;
	// An exact_total of 0 is an unknown length, and then the end of the data alone stops reading.
	if ((p_reader->exact_total && p_reader->sample_cursor >= p_reader->exact_total) || p_reader->read_error || !p_reader->decoder.handle ||
			p_wanted <= 0) {
		return 0;
	}
	const uint64_t end = p_reader->audio_end && p_reader->audio_end <= p_reader->size ? p_reader->audio_end : p_reader->size;
	// Runs until a frame leaves undelivered samples. Skipped, silent and fully dropped frames
	// advance next_offset and go round again.
	while (p_reader->buffered_used >= p_reader->buffered) {
		if (p_reader->next_offset >= end) {
			return 0;
		}
		Mp3FrameInfo info;
		const int samples = decode_mp3_frame(&p_reader->decoder, p_reader->data + p_reader->next_offset, clamp_bytes(end - p_reader->next_offset),
				p_reader->decoded, &info);
		p_reader->buffered = samples;
		p_reader->buffered_used = 0;
		// No progress is possible, so the position moves to the end and later calls return 0 at
		// once.
		if (info.consumed_bytes <= 0) {
			p_reader->next_offset = end;
			return 0;
		}
		if (info.layer == 0) {
			// No frame left in the data: what remains is passed over.
			p_reader->next_offset += uint64_t(info.consumed_bytes);
			continue;
		}
		if (info.sample_rate != p_reader->first_frame.sample_rate || info.layer != p_reader->first_frame.layer) {
			// next_offset stays on the offending frame and the error holds until a seek clears it.
			p_reader->read_error = MP3_READER_FORMAT_CHANGED;
			p_reader->buffered = 0;
			return 0;
		}
		if (samples == 0) {
			if (p_reader->skip_remaining) {
				// consumed_bytes includes any bytes passed over before the frame, so its header
				// lies skipped_bytes further on.
				const uint8_t *header = p_reader->data + p_reader->next_offset + info.skipped_bytes;
				const int nominal = mp3_frame_sample_count(header) * info.channel_count;
				p_reader->skip_remaining = p_reader->skip_remaining > nominal ? p_reader->skip_remaining - nominal : 0;
			}
			p_reader->next_offset += uint64_t(info.consumed_bytes);
			continue;
		}
		// From here buffered counts interleaved samples instead of samples per channel.
		p_reader->buffered = samples * info.channel_count;
		// With 2210 to skip and 2304 decoded, reading starts at sample 2210 of the buffer and 94
		// remain. A skip of 5000 uses up the whole frame and carries 2696 on.
		const int dropped = p_reader->skip_remaining < p_reader->buffered ? p_reader->skip_remaining : p_reader->buffered;
		p_reader->buffered_used = dropped;
		p_reader->skip_remaining -= dropped;
		if (p_reader->buffered_used >= p_reader->buffered) {
			p_reader->next_offset += uint64_t(info.consumed_bytes);
			continue;
		}
		// Tested after the drop, so a frame that is skipped entirely may have another channel
		// count without ending the stream.
		if (info.channel_count != p_reader->first_frame.channel_count) {
			p_reader->read_error = MP3_READER_FORMAT_CHANGED;
			p_reader->buffered = 0;
			return 0;
		}
		p_reader->next_offset += uint64_t(info.consumed_bytes);
	}
	int count = p_reader->buffered - p_reader->buffered_used;
	if (count > p_wanted) {
		count = p_wanted;
	}
	// Cuts off the encoder's padding: with a total of 227038 and the cursor at 227000, a count of
	// 94 becomes 38.
	if (p_reader->exact_total && p_reader->sample_cursor + uint64_t(count) >= p_reader->exact_total) {
		count = int(p_reader->exact_total - p_reader->sample_cursor);
	}
	*r_samples = p_reader->decoded + p_reader->buffered_used;
	// What is left in the buffer is handed out by the next call before another frame is decoded.
	p_reader->buffered_used += count;
	p_reader->sample_cursor += uint64_t(count);
	return count;
}
