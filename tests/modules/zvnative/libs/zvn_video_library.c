// "tvid" video decoders for the native video decoder tests. A tvid file is a 24-byte
// header (the text "TVID", then little-endian u32 width, height, frame count, channels,
// mix rate) followed by the frames, width x height x 4 bytes of RGBA8 each, at 10 frames a
// second. Audio is a 100 Hz sine, the same sample in every channel.
// Decoders by index: 0 "first" ({"tvid", "old"}), 1 "second" ({"tvid"}), 2 "caps"
// ({"CAPV"}). Constructions and destructions are logged to ZVN_TEST_LOG as
// "<call> <decoder name>".
// tvid_set_fault: 0 none; 1 frames one byte short; 2 audio counts of 5000; 3 audio counts
// of -5; 4 a frame size of (0, 2); 5 a frame size of (20000, 1); 6 a frame size of (NaN, 2).

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zarvo_native_api.h"

#define ZVN_EXPORT __attribute__((visibility("default")))

// The init function fills core and video from the engine's table, and the helpers below call
// through them without a check, so init has to run before any playback or tvid_register.
static const zarvo_core_api_struct *core;
static const zarvo_videodecoder_api_struct *video;
// Shared by all playbacks and read at the time of each call, so a new value also changes playbacks
// that are already open, and it stays until it is set again.
static int fault;

// Casts a table entry to the signature used at the call. The compiler cannot check m_type against
// the real function, and a wrong one is undefined behaviour in the call.
#define ROW(m_type, m_name) ((m_type)core->m_name)

// The file is opened for appending and closed on each call, so a line can be read as soon as the
// call returns. With no ZVN_TEST_LOG, or a file that won't open, the line is dropped.
static void log_call(const char *p_call, const char *p_name) {
	const char *path = getenv("ZVN_TEST_LOG");
	FILE *f = path ? fopen(path, "a") : NULL;
	if (!f) {
		return;
	}
	fprintf(f, "%s %s\n", p_call, p_name);
	fclose(f);
}

typedef struct {
	const char *name;
	void *file;
	// Filled by one raw 20-byte read, so the order must stay that of the file, and the values come
	// out right on a little-endian host.
	uint32_t header[5]; // width, height, frames, channels, mix rate
	// Index of the next frame to hand out, not of the one last shown.
	uint32_t frame;
	float time;
	// Audio frames produced so far, which keeps the sine's phase continuous from one request to
	// the next.
	int64_t audio_frame;
	// Owned by the playback and reused: the pointer get_videoframe returns has its contents
	// replaced by the next call and ends with the destructor.
	zarvo_pool_byte_array pixels;
} Playback;

static const char *names[3] = { "first", "second", "caps" };
// The three records share one constructor, which is not told the decoder it runs for, so
// tvid_constructing has to set this before a playback is made.
static int constructing;

static zarvo_int file_read(void *p_file, uint8_t *p_buffer, int p_size) {
	return ((zarvo_videodecoder_file_read_row)video->zarvo_videodecoder_file_read)(p_file, p_buffer, p_size);
}

static int64_t file_seek(void *p_file, int64_t p_offset, int p_whence) {
	return ((zarvo_videodecoder_file_seek_row)video->zarvo_videodecoder_file_seek)(p_file, p_offset, p_whence);
}

static void *constructor(zarvo_object *p_playback) {
	(void)p_playback;
	// Zeroed memory means a playback with no header read has a frame count of 0: get_videoframe
	// then returns NULL before it touches the file.
	Playback *p = calloc(1, sizeof(Playback));
	p->name = names[constructing];
	// The array is constructed in place before its first resize, and the destructor undoes this
	// before it frees the memory around it.
	ROW(void (*)(zarvo_pool_byte_array *), zarvo_pool_byte_array_new)(&p->pixels);
	log_call("construct", p->name);
	return p;
}

static void destructor(void *p_data) {
	Playback *p = p_data;
	log_call("destruct", p->name);
	ROW(void (*)(zarvo_pool_byte_array *), zarvo_pool_byte_array_destroy)(&p->pixels);
	free(p);
}

// Keeps the file handle for later frame reads but does not close it. A short read or a wrong magic
// text makes the open fail.
static zarvo_bool open_file(void *p_data, void *p_file) {
	Playback *p = p_data;
	p->file = p_file;
	char magic[4];
	if (file_read(p_file, (uint8_t *)magic, 4) != 4 || memcmp(magic, "TVID", 4) != 0) {
		return 0;
	}
	return file_read(p_file, (uint8_t *)p->header, 20) == 20;
}

static zarvo_real get_length(const void *p_data) {
	const Playback *p = p_data;
	return (float)p->header[2] / 10.0f;
}

static zarvo_real get_playback_position(const void *p_data) {
	const Playback *p = p_data;
	// Counts frames handed out, not the time passed to update: after three frames the position is
	// 0.3.
	return (float)p->frame / 10.0f;
}

static void seek(void *p_data, zarvo_real p_time) {
	Playback *p = p_data;
	// The fraction is cut off, so 0.25 s gives 2.5 and then frame 2. The file itself is moved only
	// when get_videoframe next runs.
	p->frame = (uint32_t)(p_time * 10.0f);
	p->time = p_time;
}

static void set_audio_track(void *p_data, zarvo_int p_track) {
	(void)p_data, (void)p_track;
}

static void update(void *p_data, zarvo_real p_delta) {
	((Playback *)p_data)->time += p_delta;
}

static zarvo_pool_byte_array *get_videoframe(void *p_data) {
	Playback *p = p_data;
	if (p->frame >= p->header[2]) {
		return NULL;
	}
	// The cast comes first so that the product is worked out in 64 bits. A 2 x 2 video has 16
	// bytes a frame, which puts frame 3 at 24 + 48 = 72.
	const int64_t frame_bytes = (int64_t)p->header[0] * p->header[1] * 4;
	// The offset counts from the start of the file, so a frame does not depend on where the last
	// read stopped, not even when fault 1 left it a byte early.
	if (file_seek(p->file, 24 + frame_bytes * p->frame, 0) < 0) {
		return NULL;
	}
	const int size = (int)frame_bytes - (fault == 1 ? 1 : 0);
	ROW(zarvo_error(*)(zarvo_pool_byte_array *, zarvo_int), zarvo_pool_byte_array_resize)(&p->pixels, size);
	zarvo_pool_byte_array_write_access *w =
			ROW(zarvo_pool_byte_array_write_access * (*)(zarvo_pool_byte_array *), zarvo_pool_byte_array_write)(&p->pixels);
	uint8_t *bytes = ROW(uint8_t * (*)(const zarvo_pool_byte_array_write_access *), zarvo_pool_byte_array_write_access_data_pointer)(w);
	file_read(p->file, bytes, size);
	// Ends the write access before the array goes to the caller; bytes must not be used after
	// this.
	ROW(void (*)(zarvo_pool_byte_array_write_access *), zarvo_pool_byte_array_write_access_destroy)(w);
	p->frame++;
	return &p->pixels;
}

static zarvo_int get_audioframes(void *p_data, float *p_buffer, int p_frames) {
	Playback *p = p_data;
	const uint32_t channels = p->header[3];
	for (int i = 0; i < p_frames; i++) {
		// The angle comes from the running frame number: at a mix rate of 8000 one period is 80
		// frames, and frame 20 is the peak.
		const float sample = sinf(2.0f * 3.14159265f * 100.0f * (float)(p->audio_frame + i) / (float)p->header[4]);
		for (uint32_t c = 0; c < channels; c++) {
			// Channels are interleaved: in stereo, frame 3 fills entries 6 and 7. The buffer must
			// hold p_frames x channels floats.
			p_buffer[(size_t)i * channels + c] = sample;
		}
	}
	p->audio_frame += p_frames;
	// A fault changes only the count that is reported; the loop above has still written just
	// p_frames frames.
	return fault == 2 ? 5000 : fault == 3 ? -5 : p_frames;
}

static zarvo_int get_channels(const void *p_data) {
	return (zarvo_int)((const Playback *)p_data)->header[3];
}

static zarvo_int get_mix_rate(const void *p_data) {
	return (zarvo_int)((const Playback *)p_data)->header[4];
}

static zarvo_vector2 get_texture_size(const void *p_data) {
	const Playback *p = p_data;
	float size[2] = { (float)p->header[0], (float)p->header[1] };
	if (fault == 4) {
		size[0] = 0.0f;
		size[1] = 2.0f;
	} else if (fault == 5) {
		size[0] = 20000.0f;
		size[1] = 1.0f;
	} else if (fault == 6) {
		size[0] = NAN;
		size[1] = 2.0f;
	}
	zarvo_vector2 v;
	// The two floats are copied in as bytes, x first, which relies on zarvo_vector2 starting with
	// that layout.
	memcpy(&v, size, sizeof(size));
	return v;
}

static const char *decoder_name_first(void) {
	return "first";
}
static const char *decoder_name_second(void) {
	return "second";
}
static const char *decoder_name_caps(void) {
	return "caps";
}

static const char *extensions_first[2] = { "tvid", "old" };
static const char *extensions_second[1] = { "tvid" };
static const char *extensions_caps[1] = { "CAPV" };

static const char **get_extensions_first(int *r_count) {
	*r_count = 2;
	return extensions_first;
}
static const char **get_extensions_second(int *r_count) {
	*r_count = 1;
	return extensions_second;
}
static const char **get_extensions_caps(int *r_count) {
	*r_count = 1;
	return extensions_caps;
}

// The initialiser goes by position, so its order must follow the interface struct. Only the name
// and extension functions differ between records.
#define TVID_RECORD(m_name)                                                                                          \
	{ { 0, 1 }, NULL, constructor, destructor, decoder_name_##m_name, get_extensions_##m_name, open_file, get_length, \
		get_playback_position, seek, set_audio_track, update, get_videoframe, get_audioframes, get_channels,         \
		get_mix_rate, get_texture_size }

// The engine is handed addresses into this array, so it has static storage and lives as long as
// the library is loaded.
static const zarvo_videodecoder_interface decoders[3] = { TVID_RECORD(first), TVID_RECORD(second), TVID_RECORD(caps) };

ZVN_EXPORT void zarvo_zvnative_init(zarvo_init_options *p_options) {
	core = p_options->api_table;
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		// The extension list is searched by type, not by position; if several entries match, the
		// last one is kept.
		if (core->extensions[i]->type == NATIVE_EXT_VIDEODECODER) {
			video = (const zarvo_videodecoder_api_struct *)core->extensions[i];
		}
	}
}

ZVN_EXPORT void zarvo_zvnative_terminate(void *p_options) {
	(void)p_options;
}

ZVN_EXPORT void tvid_register(int p_index) {
	((zarvo_videodecoder_register_decoder_row)video->zarvo_videodecoder_register_decoder)(&decoders[p_index]);
}

// Which decoder's name the next playback's data carries.
ZVN_EXPORT void tvid_constructing(int p_index) {
	constructing = p_index;
}

ZVN_EXPORT void tvid_set_fault(int p_fault) {
	fault = p_fault;
}
