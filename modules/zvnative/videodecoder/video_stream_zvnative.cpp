/*
 * Plays video through decoders that native libraries supply. register_decoder files a library's
 * record under its extensions; instance_playback looks up the record for a stream's file, and open
 * gives it a data pointer, a file handle, a texture and an audio buffer. From then on update
 * drives the work: it advances the clock, lets the decoder step, offers audio to the mix callback
 * and pulls frames until the decoder's position reaches the clock. The functions in zvn_rows face
 * the other way: libraries call them to register a decoder and to read its file.
 */
#include "modules/zvnative/videodecoder/video_stream_zvnative.h"

#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/image.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "modules/zvnative/table_functions/records.h"

// Source path that report_error gets together with __LINE__; it is spelled by hand, so it has to
// follow the file when that moves.
#define VIDEO_FILE "modules/zvnative/videodecoder/video_stream_zvnative"

using zvn_rows::as;

namespace {

// Extensions map to an index into decoders, not to an address, so the map stays right when the
// vector grows. Entries are only appended, which keeps old indices valid.
struct Registry {
	Vector<VideoDecoderRegistry::Entry> decoders;
	Map<String, int> extensions;
};

// The static is built on the first call, so registering does not depend on the order in which
// other globals are initialised.
Registry &registry() {
	static Registry decoders;
	return decoders;
}

} // namespace

// ---- VideoDecoderRegistry ----

void VideoDecoderRegistry::register_decoder(const zarvo_videodecoder_interface *p_record) {
	Entry entry;
	entry.record = p_record;
	const char *name = p_record->get_decoder_name ? p_record->get_decoder_name() : nullptr;
	entry.name = name ? String(name) : String();
	int count = 0;
	const char **extensions = p_record->get_extensions ? p_record->get_extensions(&count) : nullptr;
	for (int i = 0; extensions && i < count; i++) {
		if (extensions[i]) {
			entry.extensions.push_back(String(extensions[i]));
		}
	}
	Registry &decoders = registry();
	// The index the entry will have after the push_back below. With one decoder stored, a second
	// that names "webm" gets index 1 and takes over that key, while the first keeps its other
	// extensions and still counts in get_decoder_count.
	const int index = decoders.decoders.size();
	for (int i = 0; i < entry.extensions.size(); i++) {
		decoders.extensions[entry.extensions[i]] = index;
	}
	decoders.decoders.push_back(entry);
}

const zarvo_videodecoder_interface *VideoDecoderRegistry::find(const String &p_extension) {
	const Registry &decoders = registry();
	const Map<String, int>::Element *e = decoders.extensions.find(p_extension);
	return e ? decoders.decoders[e->value()].record : nullptr;
}

void VideoDecoderRegistry::get_extensions(List<String> *r_extensions) {
	for (const Map<String, int>::Element *e = registry().extensions.front(); e; e = e->next()) {
		r_extensions->push_back(e->key());
	}
}

bool VideoDecoderRegistry::has_extension(const String &p_extension) {
	return registry().extensions.has(p_extension);
}

int VideoDecoderRegistry::get_decoder_count() {
	return registry().decoders.size();
}

// ---- VideoStreamPlaybackZVNative ----

#define REQUIRE_DECODER(m_function)                                                                                 \
	if (!decoder) {                                                                                                 \
		report_error(m_function, VIDEO_FILE, __LINE__, "Condition \"interface == nullptr\" is true.");             \
		return;                                                                                                     \
	}
// A macro and not a function, because it must return from the method that uses it.
#define REQUIRE_DECODER_V(m_function, m_value)                                                                      \
	if (!decoder) {                                                                                                 \
		report_error(m_function, VIDEO_FILE, __LINE__, "Condition \"interface == nullptr\" is true. Returned: 0");  \
		return m_value;                                                                                             \
	}

// The texture object exists from the start, so get_texture can hand it out before open gives it a
// size; fetch_frame later fills the same object.
VideoStreamPlaybackZVNative::VideoStreamPlaybackZVNative() {
	texture.create_new();
}

VideoStreamPlaybackZVNative::~VideoStreamPlaybackZVNative() {
	cleanup();
}

void VideoStreamPlaybackZVNative::cleanup() {
	// The decoder data goes first: open_file gave it the file handle, and its destructor may still
	// use that, so the file is closed after it.
	if (decoder_data) {
		decoder->destructor(decoder_data);
	}
	if (audio_buffer) {
		Memory::free_static(audio_buffer);
		audio_buffer = nullptr;
	}
	if (file) {
		file->close();
		free_object(file);
	}
	channel_count = -1;
	elapsed = 0.0f;
	decoder = nullptr;
	decoder_data = nullptr;
	file = nullptr;
}

// A side of the library's texture size in whole pixels, or 0 when it is not one a frame
// can have (below one pixel, past the largest side, or not a number at all).
static int frame_side(real_t p_side) {
	// Both comparisons are false for NaN. The upper bound is 16385, so a fraction is dropped and
	// not refused: 16384.5 gives 16384, 0.5 gives 0.
	return p_side >= 1 && p_side < real_t(VideoStreamPlaybackZVNative::MAX_FRAME_SIDE + 1) ? int(p_side) : 0;
}

bool VideoStreamPlaybackZVNative::open(const zarvo_videodecoder_interface *p_decoder, const String &p_file, int p_audio_track) {
	if (decoder) {
		cleanup();
	}
	decoder = p_decoder;
	decoder_data = decoder->constructor(this);
	set_audio_track(p_audio_track);
	// A file that cannot be opened gives a null handle: the file rows answer -1 on it.
	file = FileAccess::open(p_file, FileAccess::READ);
	// On failure the decoder data and the file stay bound; cleanup releases them when the playback
	// is destroyed or opened again.
	if (!decoder->open_file(decoder_data, file)) {
		return false;
	}
	channel_count = decoder->get_channels(decoder_data);
	mix_rate = decoder->get_mix_rate(decoder_data);
	zarvo_vector2 size = decoder->get_texture_size(decoder_data);
	frame_size = as<Vector2>(&size);
	if (channel_count > 0) {
		// Room for one block: 2 channels give 2 x 1024 = 2048 floats, 8192 bytes.
		const size_t floats = size_t(channel_count) * AUDIO_BLOCK_FRAMES;
		audio_buffer = static_cast<float *>(Memory::alloc_static_zeroed(floats * sizeof(float)));
		if (!audio_buffer) {
			channel_count = 0; // no room for audio: the video plays without it
		}
	}
	audio_read_frame = -1;
	audio_pending_frames = 0;
	const int width = frame_side(frame_size.x), height = frame_side(frame_size.y);
	if (width > 0 && height > 0) {
		texture->create(width, height, Image::FORMAT_RGBA8, ImageTexture::FLAG_FILTER | ImageTexture::FLAG_VIDEO_SURFACE);
	}
	return true;
}

void VideoStreamPlaybackZVNative::stop() {
	if (playing) {
		seek(0);
	}
	playing = false;
}

// Going through stop makes a running playback restart from 0, while a stopped one starts at the
// time last sought.
void VideoStreamPlaybackZVNative::play() {
	stop();
	playing = true;
}

float VideoStreamPlaybackZVNative::get_length() const {
	REQUIRE_DECODER_V("get_length", 0);
	return decoder->get_length(decoder_data);
}

float VideoStreamPlaybackZVNative::get_playback_position() const {
	REQUIRE_DECODER_V("get_playback_position", 0);
	return decoder->get_playback_position(decoder_data);
}

void VideoStreamPlaybackZVNative::seek(float p_time) {
	REQUIRE_DECODER("seek");
	decoder->seek(decoder_data, p_time);
	// After a backward jump the decoder's position may already be at or past the clock, so the
	// loop in update could fetch nothing and leave the old picture; the flag forces one frame. A
	// jump from 10 to 4 sets it, one from 4 to 10 does not.
	if (elapsed > p_time) {
		refresh_after_seek = true;
	}
	elapsed = p_time;
	if (audio_buffer) {
		memset(audio_buffer, 0, size_t(channel_count) * AUDIO_BLOCK_FRAMES * sizeof(float));
	}
	audio_read_frame = -1;
	audio_pending_frames = 0;
}

void VideoStreamPlaybackZVNative::set_audio_track(int p_idx) {
	REQUIRE_DECODER("set_audio_track");
	decoder->set_audio_track(decoder_data, p_idx);
}

Ref<Texture> VideoStreamPlaybackZVNative::get_texture() const {
	return texture;
}

void VideoStreamPlaybackZVNative::set_mix_callback(AudioMixCallback p_callback, void *p_userdata) {
	mix_callback = p_callback;
	mix_userdata = p_userdata;
}

int VideoStreamPlaybackZVNative::get_channels() const {
	REQUIRE_DECODER_V("get_channels", 0);
	return channel_count < 0 ? 0 : channel_count;
}

int VideoStreamPlaybackZVNative::get_mix_rate() const {
	REQUIRE_DECODER_V("get_mix_rate", 0);
	return mix_rate;
}

int VideoStreamPlaybackZVNative::offer_audio(int p_first, int p_count) {
	// The offset counts floats, not frames: with 2 channels, frame 300 starts at float 600.
	const int accepted = mix_callback(mix_userdata, audio_buffer + size_t(channel_count) * p_first, p_count);
	return CLAMP(accepted, 0, p_count);
}

// Offers what the callback left of the last block, then one fresh block. audio_read_frame is the
// first frame not yet taken, or -1 when nothing is left over. If the callback takes 300 of 1024,
// the next call offers the other 724 from frame 300.
void VideoStreamPlaybackZVNative::mix_audio() {
	if (audio_read_frame >= 0) {
		const int accepted = offer_audio(audio_read_frame, audio_pending_frames);
		// Returning here keeps the rest of the block; decoding now would overwrite it.
		if (accepted < audio_pending_frames) {
			audio_pending_frames -= accepted;
			audio_read_frame += accepted;
			return;
		}
		audio_read_frame = -1;
	}
	// The decoder writes at most one block, whatever it answers.
	const int decoded = decoder->get_audioframes(decoder_data, audio_buffer, AUDIO_BLOCK_FRAMES);
	audio_pending_frames = CLAMP(decoded, 0, int(AUDIO_BLOCK_FRAMES));
	const int accepted = offer_audio(0, audio_pending_frames);
	if (accepted < audio_pending_frames) {
		audio_read_frame = accepted;
		audio_pending_frames -= accepted;
	} else {
		audio_read_frame = -1;
		audio_pending_frames = 0;
	}
}

// Moves one frame from the decoder to the texture. A null frame ends the playback: playing turns
// false, which also ends the loop in update.
void VideoStreamPlaybackZVNative::fetch_frame() {
	zarvo_pool_byte_array *frame = decoder->get_videoframe(decoder_data);
	if (!frame) {
		playing = false;
		return;
	}
	const PoolByteArray &pixels = as<PoolByteArray>(frame);
	const int width = frame_side(frame_size.x), height = frame_side(frame_size.y);
	// The image is made over the bytes as they are: they must be exactly one RGBA8 frame.
	if (width <= 0 || height <= 0 ||
			int64_t(pixels.size()) != int64_t(width) * height * 4) {
		report_error("update", VIDEO_FILE, __LINE__,
				"Condition \"frame size does not match the frame's bytes\" is true. Returned: ERR_INVALID_DATA");
		return;
	}
	Ref<Image> image;
	image.create_new();
	image->create(width, height, false, Image::FORMAT_RGBA8, pixels);
	texture->set_data(image);
}

void VideoStreamPlaybackZVNative::update(float p_delta) {
	if (!playing || paused || !file) {
		return;
	}
	elapsed += p_delta;
	REQUIRE_DECODER("update");
	decoder->update(decoder_data, p_delta);
	if (mix_callback && channel_count > 0 && audio_buffer) {
		mix_audio();
	}
	if (refresh_after_seek) {
		fetch_frame();
		refresh_after_seek = false;
	}
	// When the clock is several frames ahead, they are all taken in one call and the last one
	// stays visible. The loop relies on get_videoframe moving the decoder's position on.
	while (playing && elapsed > decoder->get_playback_position(decoder_data)) {
		fetch_frame();
	}
}

// ---- VideoStreamZVNative ----

void VideoStreamZVNative::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_file", &VideoStreamZVNative::set_file);
	ClassDB::bind_method("get_file", &VideoStreamZVNative::get_file);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "file", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"set_file", "get_file");
}

Ref<VideoStreamPlayback> VideoStreamZVNative::instance_playback() {
	Ref<VideoStreamPlaybackZVNative> playback;
	playback.create_new();
	// Keys match by exact spelling: "clip.WEBM" is looked up as "webm", so a library has to
	// register lower-case extensions.
	const zarvo_videodecoder_interface *decoder = VideoDecoderRegistry::find(file.get_extension().to_lower());
	if (!decoder || !playback->open(decoder, file, audio_track)) {
		return Ref<VideoStreamPlayback>();
	}
	return playback;
}

// ---- Loader ----

Ref<Resource> ResourceFormatLoaderVideoStreamZVNative::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	return load_video_stream_file<VideoStreamZVNative>(p_path, r_error);
}

void ResourceFormatLoaderVideoStreamZVNative::get_recognized_extensions(List<String> *p_extensions) const {
	VideoDecoderRegistry::get_extensions(p_extensions);
}

bool ResourceFormatLoaderVideoStreamZVNative::handles_type(const String &p_type) const {
	return ClassDB::is_parent_class(p_type, "VideoStream");
}

String ResourceFormatLoaderVideoStreamZVNative::get_resource_type(const String &p_path) const {
	return VideoDecoderRegistry::has_extension(p_path.get_extension().to_lower()) ? "VideoStreamZVNative" : "";
}

// ---- Rows ----

namespace zvn_rows {

zarvo_int zarvo_videodecoder_file_read(void *p_file, uint8_t *p_buffer, int p_size) {
	FileAccess *file = static_cast<FileAccess *>(p_file);
	if (!file || p_size < 0 || (!p_buffer && p_size > 0)) {
		return -1;
	}
	return zarvo_int(file->get_buffer(p_buffer, uint64_t(p_size)));
}

// As lseek: a position that would fall before the start or, from the start, past the
// end, or an unknown whence, moves nothing and answers -1.
int64_t zarvo_videodecoder_file_seek(void *p_file, int64_t p_offset, int p_whence) {
	FileAccess *file = static_cast<FileAccess *>(p_file);
	if (!file) {
		return -1;
	}
	const int64_t length = int64_t(file->get_len());
	switch (p_whence) {
		case 0:
			if (p_offset < 0 || p_offset > length) {
				return -1;
			}
			file->seek(uint64_t(p_offset));
			break;
		case 1: {
			const int64_t position = int64_t(file->get_position());
			// At position 100 an offset of -100 goes to the start and -101 is refused.
			if (p_offset < 0 && -p_offset > position) {
				return -1;
			}
			file->seek(uint64_t(position + p_offset));
		} break;
		case 2:
			// The offset counts from the end: with a length of 1000, -1000 is the start and -1001
			// is refused.
			if (p_offset < -length) {
				return -1;
			}
			file->seek_end(p_offset);
			break;
		default:
			return -1;
	}
	return int64_t(file->get_position());
}

void zarvo_videodecoder_register_decoder(const zarvo_videodecoder_interface *p_decoder) {
	ERR_FAIL_NULL(p_decoder);
	VideoDecoderRegistry::register_decoder(p_decoder);
}

} // namespace zvn_rows
