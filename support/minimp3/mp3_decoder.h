#ifndef ZARVO_MP3_DECODER_H
#define ZARVO_MP3_DECODER_H

// A frame decoder for MPEG audio elementary streams (MPEG-1, MPEG-2 and the MPEG-2.5
// extension to 8, 11.025 and 12 kHz). Frames of Layers I, II and III are found and
// measured; each call takes the bytes from where the previous frame ended and hands back
// one frame.
//
// Self-contained: no engine headers. Synchronisation, headers and side information are
// read here; the standard's Layer III decoding (Huffman, requantisation, stereo,
// reordering, alias reduction, IMDCT and polyphase synthesis) is libmpg123's, fed one
// frame at a time through a handle the decoder holds. The caller owns the state, opens
// the handle with open_mp3_decoder_handle, resets with reset_mp3_decoder, passes the state
// to every call and closes the handle with close_mp3_decoder_handle.

#include <cstdint>

struct mpg123_handle_struct;

struct Mp3Decoder {
	// Per channel, the un-windowed second halves of the last granule's IMDCT outputs.
	float imdct_overlap[2][288];
	// The polyphase synthesis history of both channels, interleaved.
	float synthesis_state[960];
	int32_t reservoir_bytes;
	// Frame length without padding of the free-format stream being decoded; 0 when
	// unknown.
	int32_t free_format_length;
	// The header of the last frame accepted; byte 0 is 0xFF exactly while synchronised.
	uint8_t last_header[4];
	// Main data carried over from earlier frames. The library keeps its own copy for
	// decoding; this one decides whether a frame reaches back further than it may.
	uint8_t reservoir[511];
	// The library's decoder in feed mode; null when it could not be made, and then no
	// frame yields samples. It outlives a loss of sync: only its stream is reopened.
	mpg123_handle_struct *handle;
};

struct Mp3FrameInfo {
	// Bytes to advance past: skipped garbage and the frame with its padding; when no frame
	// was found, the bytes that may be discarded.
	int32_t consumed_bytes;
	int32_t skipped_bytes;
	int32_t channel_count;
	int32_t sample_rate;
	int32_t layer;
	// kbit/s; 0 for free format.
	int32_t bitrate;
};

// Reads most significant bit first. A read past the limit gives 0 (the position still
// advances), so a damaged frame can never read outside its bytes.
struct Mp3BitReader {
	const uint8_t *data;
	int32_t position;
	int32_t limit;
};

// Most PCM samples one frame yields: 1152 per channel, two channels.
static const int MP3_MAX_FRAME_SAMPLES = 1152 * 2;

// Makes the library handle of a cleared decoder; false (and a null handle) when the
// library cannot make one.
bool open_mp3_decoder_handle(Mp3Decoder *p_decoder);
void close_mp3_decoder_handle(Mp3Decoder *p_decoder);

void reset_mp3_decoder(Mp3Decoder *p_decoder);

// One frame from p_data (p_size bytes). With a null p_pcm nothing is decoded: the call
// synchronises, fills r_info and gives the frame's sample count per channel. Otherwise
// p_pcm has room for MP3_MAX_FRAME_SAMPLES floats and receives the frame's samples,
// interleaved; the result is the count per channel (1152 for MPEG-1, 576 otherwise), 0
// when nothing was decoded. Layers I and II give 0.
int decode_mp3_frame(Mp3Decoder *p_decoder, const uint8_t *p_data, int p_size, float *p_pcm, Mp3FrameInfo *r_info);

// The offset of the first frame that passes the synchronisation test, and through
// r_frame_length its length with padding; p_size and 0 when none does. The free-format
// length is read and updated.
int find_mp3_frame(const uint8_t *p_data, int p_size, int32_t *r_free_format_length, int *r_frame_length);

bool mp3_header_is_valid(const uint8_t *p_header);
// Same sync, version, layer and sample rate, and both or neither free format.
bool mp3_headers_match(const uint8_t *p_first, const uint8_t *p_second);
// Without padding; the remembered free-format length for free-format frames.
int mp3_frame_length(const uint8_t *p_header, int p_free_format_length);
int mp3_frame_padding(const uint8_t *p_header);
int mp3_frame_sample_count(const uint8_t *p_header);
int mp3_sample_rate(const uint8_t *p_header);
// kbit/s, 0 for free format.
int mp3_bitrate(const uint8_t *p_header);

void mp3_bits_init(Mp3BitReader *r_reader, const uint8_t *p_data, int p_bytes);
// n ≤ 16 bits.
uint32_t mp3_read_bits(Mp3BitReader *p_reader, int p_count);

#endif // ZARVO_MP3_DECODER_H
