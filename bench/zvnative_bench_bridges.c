// The C side of the native bridge benchmarks: a video decoder whose every frame is the
// same 1920 x 1080 RGBA picture copied into its pooled array (the copy a real decoder's
// output costs at least), a stream record that sends over a socket, and the references:
// memcpy of the frame, and send of the same blocks from C.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "zarvo_native_api.h"

enum { BENCH_WIDTH = 1920, BENCH_HEIGHT = 1080, BENCH_FRAME_BYTES = BENCH_WIDTH * BENCH_HEIGHT * 4 };

static const zarvo_core_api_struct *core;
static uint8_t *source_frame;
static zarvo_pool_byte_array pixels;
static float position;

#define ROW(m_type, m_name) ((m_type)core->m_name)

static void *constructor(zarvo_object *p_playback) {
	(void)p_playback;
	position = 0.0f;
	return &position;
}
static void destructor(void *p_data) {
	(void)p_data;
}
static const char *decoder_name(void) {
	return "bench";
}
static const char *extensions[1] = { "bvid" };
static const char **get_extensions(int *r_count) {
	*r_count = 1;
	return extensions;
}
static zarvo_bool open_file(void *p_data, void *p_file) {
	(void)p_data, (void)p_file;
	return 1;
}
static zarvo_real get_length(const void *p_data) {
	(void)p_data;
	return 1.0e9f;
}
static zarvo_real get_playback_position(const void *p_data) {
	(void)p_data;
	return position;
}
static void seek(void *p_data, zarvo_real p_time) {
	(void)p_data;
	position = p_time;
}
static void set_audio_track(void *p_data, zarvo_int p_track) {
	(void)p_data, (void)p_track;
}
static void update(void *p_data, zarvo_real p_delta) {
	(void)p_data, (void)p_delta;
}
static zarvo_pool_byte_array *get_videoframe(void *p_data) {
	(void)p_data;
	ROW(zarvo_error(*)(zarvo_pool_byte_array *, zarvo_int), zarvo_pool_byte_array_resize)(&pixels, BENCH_FRAME_BYTES);
	zarvo_pool_byte_array_write_access *w =
			ROW(zarvo_pool_byte_array_write_access * (*)(zarvo_pool_byte_array *), zarvo_pool_byte_array_write)(&pixels);
	uint8_t *bytes = ROW(uint8_t * (*)(const zarvo_pool_byte_array_write_access *), zarvo_pool_byte_array_write_access_data_pointer)(w);
	memcpy(bytes, source_frame, BENCH_FRAME_BYTES);
	ROW(void (*)(zarvo_pool_byte_array_write_access *), zarvo_pool_byte_array_write_access_destroy)(w);
	position += 1.0f;
	return &pixels;
}
static zarvo_int get_audioframes(void *p_data, float *p_buffer, int p_frames) {
	(void)p_data, (void)p_buffer, (void)p_frames;
	return 0;
}
static zarvo_int get_channels(const void *p_data) {
	(void)p_data;
	return 0;
}
static zarvo_int get_mix_rate(const void *p_data) {
	(void)p_data;
	return 0;
}
static zarvo_vector2 get_texture_size(const void *p_data) {
	(void)p_data;
	const float size[2] = { BENCH_WIDTH, BENCH_HEIGHT };
	zarvo_vector2 v;
	memcpy(&v, size, sizeof(size));
	return v;
}

static const zarvo_videodecoder_interface decoder = { { 0, 1 }, NULL, constructor, destructor, decoder_name,
	get_extensions, open_file, get_length, get_playback_position, seek, set_audio_track, update, get_videoframe,
	get_audioframes, get_channels, get_mix_rate, get_texture_size };

// Registers the decoder through the table, as a library's init would.
void zvn_bench_register_video_decoder(const zarvo_core_api_struct *p_api) {
	core = p_api;
	source_frame = malloc(BENCH_FRAME_BYTES);
	for (int i = 0; i < BENCH_FRAME_BYTES; i++) {
		source_frame[i] = (uint8_t)(i * 7);
	}
	ROW(void (*)(zarvo_pool_byte_array *), zarvo_pool_byte_array_new)(&pixels);
	const zarvo_videodecoder_api_struct *video = NULL;
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		if (core->extensions[i]->type == NATIVE_EXT_VIDEODECODER) {
			video = (const zarvo_videodecoder_api_struct *)core->extensions[i];
		}
	}
	((zarvo_videodecoder_register_decoder_row)video->zarvo_videodecoder_register_decoder)(&decoder);
}

// The reference: one frame's memcpy, p_count times, into one destination.
void zvn_bench_copy_frames(uint8_t *p_destination, int p_count) {
	for (int i = 0; i < p_count; i++) {
		memcpy(p_destination, source_frame, BENCH_FRAME_BYTES);
		__asm__ volatile("" : : "r"(p_destination) : "memory");
	}
}

// A fairer reference: what a frame costs when the texture keeps a picture of its own while
// the decoder writes the next one into its buffer. Per frame, the buffer's last picture is
// copied aside (the texture's copy; the buffer the decoder writes is then a fresh one) and
// the decoder's picture copied in: two memcpys of the frame, between two alternating buffers.
void zvn_bench_copy_frames_kept(uint8_t *p_first, uint8_t *p_second, int p_count) {
	for (int i = 0; i < p_count; i++) {
		memcpy(p_second, p_first, BENCH_FRAME_BYTES);
		// Kept apart so that the compiler cannot drop the first copy as overwritten.
		__asm__ volatile("" : : "r"(p_second) : "memory");
		memcpy(p_second, source_frame, BENCH_FRAME_BYTES);
		__asm__ volatile("" : : "r"(p_first), "r"(p_second) : "memory");
		uint8_t *swap = p_first;
		p_first = p_second;
		p_second = swap;
	}
}

int zvn_bench_frame_bytes(void) {
	return BENCH_FRAME_BYTES;
}

// ---- Stream ----

static int stream_fd;

static zarvo_error stream_get_data(void *p_user, uint8_t *p_buffer, int p_bytes) {
	(void)p_user, (void)p_buffer, (void)p_bytes;
	return 1;
}
static zarvo_error stream_get_partial_data(void *p_user, uint8_t *p_buffer, int p_bytes, int *r_received) {
	(void)p_user, (void)p_buffer, (void)p_bytes;
	*r_received = 0;
	return 1;
}
static zarvo_error stream_put_data(void *p_user, const uint8_t *p_data, int p_bytes) {
	(void)p_user;
	int sent = 0;
	while (sent < p_bytes) {
		const long w = send(stream_fd, p_data + sent, (size_t)(p_bytes - sent), MSG_NOSIGNAL);
		if (w <= 0) {
			return 1;
		}
		sent += (int)w;
	}
	return 0;
}
static zarvo_error stream_put_partial_data(void *p_user, const uint8_t *p_data, int p_bytes, int *r_sent) {
	(void)p_user;
	const long w = send(stream_fd, p_data, (size_t)p_bytes, MSG_NOSIGNAL);
	*r_sent = w < 0 ? 0 : (int)w;
	return 0;
}
static zarvo_int stream_get_available_bytes(const void *p_user) {
	(void)p_user;
	return 0;
}

static const zarvo_net_stream_peer_interface stream_record = { { 3, 1 }, NULL, stream_get_data, stream_get_partial_data,
	stream_put_data, stream_put_partial_data, stream_get_available_bytes };

// Binds the stream record over p_fd to the peer through the table.
void zvn_bench_bind_stream(const zarvo_core_api_struct *p_api, zarvo_object *p_peer, int p_fd) {
	stream_fd = p_fd;
	const zarvo_net_api_struct *net = NULL;
	for (uint32_t i = 0; i < p_api->num_extensions; i++) {
		if (p_api->extensions[i]->type == NATIVE_EXT_NET) {
			net = (const zarvo_net_api_struct *)p_api->extensions[i];
		}
	}
	((zarvo_net_set_stream_peer_interface_row)net->zarvo_net_set_stream_peer_interface)(p_peer, &stream_record);
}

// The reference: the same blocks sent from C.
int zvn_bench_send_blocks(int p_fd, const uint8_t *p_block, int p_block_bytes, long p_blocks) {
	for (long b = 0; b < p_blocks; b++) {
		int sent = 0;
		while (sent < p_block_bytes) {
			const long w = send(p_fd, p_block + sent, (size_t)(p_block_bytes - sent), MSG_NOSIGNAL);
			if (w <= 0) {
				return 0;
			}
			sent += (int)w;
		}
	}
	return 1;
}
