#ifndef ZARVO_MP3_READER_H
#define ZARVO_MP3_READER_H

// A whole MP3 file in memory as a seekable run of interleaved float samples: the frame
// scan that skips tags and indexes the frames, the encoder delay and padding of a Xing or
// Info frame trimmed so that playback starts and ends on the exact first and last sample,
// seeking to any sample, and samples handed out a few at a time.
//
// The bytes must outlive the reader and are never written. Positions are interleaved
// samples (sample frame × channels).

#include <cstdint>

#include "support/minimp3/mp3_decoder.h"

struct Mp3SeekPoint {
	// Interleaved samples output by all earlier frames.
	uint64_t sample_position;
	uint64_t byte_offset;
};

// A plain structure its owner allocates and open_mp3_reader clears.
struct Mp3StreamReader {
	Mp3Decoder decoder;
	const uint8_t *data;
	uint64_t size;
	Mp3SeekPoint *index;
	uint64_t index_count;
	uint64_t index_capacity;
	uint64_t next_offset;
	// While indexing, the samples counted so far; after opening, the stream's total.
	uint64_t total_samples;
	// The gapless total from a Xing or Info frame, 0 when unknown.
	uint64_t exact_total;
	uint64_t sample_cursor;
	uint64_t audio_start;
	// Where the audio ends, before trailing tags; 0 when unknown.
	uint64_t audio_end;
	// The stream's channel count, sample rate and layer.
	Mp3FrameInfo first_frame;
	float decoded[MP3_MAX_FRAME_SAMPLES];
	// Bit 0: positions are samples; bit 1: stop the scan at the first ordinary frame.
	int32_t mode_flags;
	int32_t has_vbr_header;
	int32_t index_complete;
	int32_t free_format_length;
	int32_t buffered;
	int32_t buffered_used;
	int32_t skip_remaining;
	int32_t delay_samples;
	// 0, or the error that ended reading until the next seek.
	int32_t read_error;
};

enum {
	MP3_READER_OK = 0,
	MP3_READER_BAD_PARAMETER = -1,
	MP3_READER_OUT_OF_MEMORY = -2,
	MP3_READER_READ_FAILURE = -3,
	// The scan was ended by the per-frame step; callers take it as success.
	MP3_READER_SCAN_ENDED = -4,
	MP3_READER_FORMAT_CHANGED = -5,
};

// Shortens *r_size by an ID3v1 tag (with its "TAG+" extension) and an APEv2 tag at the
// end of p_data.
void trim_trailing_tags(const uint8_t *p_data, uint64_t *r_size);

// The scan's per-frame step: records the frame of p_frame_size bytes at p_offset from the
// start of the scanned bytes, p_remaining bytes from the end.
int index_mp3_frame(Mp3StreamReader *p_reader, const uint8_t *p_frame, int p_frame_size, int p_free_format_length, uint64_t p_remaining,
		uint64_t p_offset, const Mp3FrameInfo *p_info);

// Walks p_size bytes frame by frame (after an ID3v2 tag, before the trailing tags) and
// hands every frame to index_mp3_frame. 0 at the end of the data, -1 for a null buffer or
// a size of all ones, else the step's first nonzero result.
int mp3_scan_frames(const uint8_t *p_data, uint64_t p_size, Mp3StreamReader *p_reader);

// Clears p_reader, makes its decoder's library handle and scans p_data. 0 or -4 when the
// bytes hold an MP3 stream (which may have no frame at all); a failed handle leaves
// decoder.handle null and the reader yields no samples.
int open_mp3_reader(Mp3StreamReader *p_reader, const uint8_t *p_data, uint64_t p_size);
// Frees the index and the library handle; the structure stays its owner's.
void release_mp3_reader(Mp3StreamReader *p_reader);

int seek_mp3_reader(Mp3StreamReader *p_reader, uint64_t p_target_sample);
// Up to p_wanted interleaved samples through *r_samples (valid until the next call); 0 at
// the end of the stream or after an error.
int read_mp3_samples(Mp3StreamReader *p_reader, int p_wanted, const float **r_samples);

#endif // ZARVO_MP3_READER_H
