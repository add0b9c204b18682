/*
 * Plays WebM video with optional sound, and makes such files loadable as stream resources. The
 * resource opens a playback object, which builds a container reader and the decoders that read
 * from it. Each update() advances a clock, reads packets, pushes decoded sound to the mix callback
 * and turns a due picture into texture pixels. Going back to the start means freeing all of this
 * and opening the file again, which stop() does and play() relies on. Sound that the callback does
 * not accept stays in a shared buffer and holds back further reading.
 */
#include "modules/webm/video_stream_webm.h"

#include <cstring>

#include "core/class_db.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "modules/webm/webm_container.h"
#include "support/yuv_to_rgba.h"

VideoStreamPlaybackWebm::VideoStreamPlaybackWebm() {
	// Created once and kept through every reopening, so whoever holds the texture goes on seeing
	// the same object.
	texture.create_new();
}

VideoStreamPlaybackWebm::~VideoStreamPlaybackWebm() {
	release_decoding_state();
	texture.unref();
	rgba_buffer.resize(0);
}

// Expects nothing to be open, since it overwrites the pointers; stop() releases the old state
// first. Failure of the container or the video decoder undoes the work and returns false, while a
// failing audio decoder just means silent playback.
bool VideoStreamPlaybackWebm::open_file(const String &p_file) {
	file_path = p_file;
	container = new_object<WebmContainerReader>(new MkvReader(p_file), 0, audio_track);
	if (!container->is_open()) {
		free_object(container);
		container = nullptr;
		return false;
	}
	const int processors = OS::get_singleton() ? OS::get_singleton()->get_processor_count() : 1;
	video_decoder = new_object<VpxVideoDecoder>(*container, VpxVideoDecoder::thread_count_for(processors));
	if (!video_decoder->is_open()) {
		free_object(video_decoder);
		video_decoder = nullptr;
		free_object(container);
		container = nullptr;
		return false;
	}
	audio_decoder = new_object<WebmAudioDecoder>(*container);
	if (audio_decoder->is_open()) {
		audio_packet = new WebmPacket();
		// Holds interleaved samples for one decode: 2 channels and 960 frames per decode would
		// need 1920 floats. The buffer, the audio packet and the decoder exist together, so
		// testing audio_decoder is enough elsewhere.
		pcm_buffer = new_array<float>(size_t(container->get_channels()) * size_t(audio_decoder->get_frames_per_decode()));
	} else {
		free_object(audio_decoder);
		audio_decoder = nullptr;
	}
	const int w = container->get_width();
	const int h = container->get_height();
	// The pixels are allocated with the first picture of this size: the size a file
	// declares costs nothing until a picture really has it.
	rgba_buffer.resize(0);
	// For a size outside these limits the texture is not set up; publish_picture() refuses the
	// same sizes.
	if (w > 0 && h > 0 && w <= Image::MAX_WIDTH && h <= Image::MAX_HEIGHT) {
		texture->create(w, h, Image::FORMAT_RGBA8, Texture::FLAG_FILTER | Texture::FLAG_VIDEO_SURFACE);
	}
	return true;
}

// Frees the decoders before the container they were built on. Every pointer and count is cleared,
// so a second call does nothing.
void VideoStreamPlaybackWebm::release_decoding_state() {
	if (pcm_buffer) {
		free_array(pcm_buffer);
		pcm_buffer = nullptr;
	}
	delete audio_packet;
	audio_packet = nullptr;
	if (video_queue) {
		// Runs to the capacity, not to queued_count: slots past the queued ones hold spare packets
		// that are owned too.
		for (int i = 0; i < queue_capacity; i++) {
			delete video_queue[i];
		}
		free_array(video_queue);
		video_queue = nullptr;
	}
	if (video_decoder) {
		free_object(video_decoder);
		video_decoder = nullptr;
	}
	if (audio_decoder) {
		free_object(audio_decoder);
		audio_decoder = nullptr;
	}
	if (container) {
		free_object(container);
		container = nullptr;
	}
	queued_count = 0;
	queue_capacity = 0;
}

void VideoStreamPlaybackWebm::stop() {
	// If nothing was playing, the freshly opened file is still at its start and only the clock
	// needs resetting.
	if (playing) {
		release_decoding_state();
		open_file(file_path);
		decoded_frames = 0;
		// The leftover offset points into the buffer that was just freed. A stale shown_time would
		// make update() wait until the clock had passed it.
		pending_offset = -1;
		shown_time = 0.0;
	}
	playback_time = 0.0;
	playing = false;
}

void VideoStreamPlaybackWebm::play() {
	stop();
	// A file that could not be opened again has nothing that could ever end.
	ERR_FAIL_COND(!video_decoder);
	delay_compensation = 0.0;
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		// The setting is in milliseconds, the clock in seconds: 200 becomes 0.2.
		delay_compensation = double(settings->get("audio/video_delay_compensation_ms")) / 1000.0;
	}
	playing = true;
}

float VideoStreamPlaybackWebm::get_length() const {
	return container ? float(container->get_length()) : 0.0f;
}

void VideoStreamPlaybackWebm::seek(float) {
	WARN_PRINT_ONCE(VIDEO_STREAM_SEEK_UNSUPPORTED);
}

void VideoStreamPlaybackWebm::set_mix_callback(AudioMixCallback p_callback, void *p_userdata) {
	mix_callback = p_callback;
	mix_user_data = p_userdata;
}

int VideoStreamPlaybackWebm::get_channels() const {
	return audio_decoder ? container->get_channels() : 0;
}

int VideoStreamPlaybackWebm::get_mix_rate() const {
	return audio_decoder ? int(container->get_sampling_rate()) : 0;
}

// Offers the decoded frames from p_from on and returns true once none are left. If 960 frames are
// decoded and the callback takes 400, pending_offset becomes 400 and the result is false; the next
// call offers the remaining 560. Needs a callback to be set.
bool VideoStreamPlaybackWebm::offer_audio(int p_from) {
	const int n = decoded_frames - p_from;
	if (n <= 0) {
		pending_offset = -1;
		return true;
	}
	int accepted = mix_callback(mix_user_data, pcm_buffer + size_t(p_from) * size_t(container->get_channels()), n);
	// Clamped to 0..n so that the offset can neither move back nor pass the end of the decoded
	// frames.
	accepted = accepted < 0 ? 0 : (accepted > n ? n : accepted);
	if (accepted == n) {
		pending_offset = -1;
		return true;
	}
	pending_offset = p_from + accepted;
	return false;
}

// Converts the decoder's current picture to RGBA and hands it to the texture. On any false return
// the texture keeps its previous picture.
bool VideoStreamPlaybackWebm::publish_picture() {
	DecodedPicture picture;
	if (video_decoder->get_picture(picture) != VpxVideoDecoder::PICTURE_OK) {
		return false;
	}
	const int w = container->get_width();
	const int h = container->get_height();
	// The texture was set up with the container's size, so a picture of another size is skipped.
	if (picture.width != w || picture.height != h || w <= 0 || h <= 0 || w > Image::MAX_WIDTH || h > Image::MAX_HEIGHT) {
		return false;
	}
	const int sx = picture.chroma_shift_x;
	const int sy = picture.chroma_shift_y;
	// Lets through 4:4:4, 4:2:0 and 4:2:2 chroma, the layouts that the converters below cover.
	if (!((sx == 0 && sy == 0) || (sx == 1 && sy == 1) || (sx == 1 && sy == 0))) {
		return false;
	}
	if (rgba_buffer.size() != w * h * 4 && rgba_buffer.resize(w * h * 4) != OK) {
		return false;
	}
	{
		// Write access lasts only for this block, so it has ended by the time the buffer is passed
		// to the image.
		PoolVector<uint8_t>::Write write = rgba_buffer.write();
		uint8_t *dst = write.ptr();
		if (sx == 0 && sy == 0 && picture.color_space == VPX_CS_SRGB) {
			// An sRGB picture carries green, blue and red in planes 0, 1 and 2.
			for (int y = 0; y < h; y++) {
				const uint8_t *g = picture.planes[0] + ptrdiff_t(y) * picture.strides[0];
				const uint8_t *b = picture.planes[1] + ptrdiff_t(y) * picture.strides[1];
				const uint8_t *r = picture.planes[2] + ptrdiff_t(y) * picture.strides[2];
				uint8_t *row = dst + size_t(y) * size_t(w) * 4;
				for (int x = 0; x < w; x++) {
					row[x * 4 + 0] = r[x];
					row[x * 4 + 1] = g[x];
					row[x * 4 + 2] = b[x];
					row[x * 4 + 3] = 255;
				}
			}
		} else {
			void (*convert)(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int, int, int, int, int) =
					(sx == 0) ? yuv444_to_rgba8 : (sy == 1 ? yuv420_to_rgba8 : yuv422_to_rgba8);
			convert(dst, picture.planes[0], picture.planes[1], picture.planes[2], w, h, picture.strides[0], picture.strides[1], w * 4);
		}
	}
	Ref<Image> image = Ref<Image>(new_object<Image>(w, h, false, Image::FORMAT_RGBA8, rgba_buffer));
	texture->set_data(image);
	return true;
}

void VideoStreamPlaybackWebm::update(float p_delta) {
	if (!playing || paused || !video_decoder) {
		return;
	}
	playback_time += double(p_delta);
	// The last packet taken is still ahead of the clock: with shown_time 0.10 and the clock at
	// 0.08 there is nothing to do yet.
	if (shown_time > playback_time) {
		return;
	}
	bool audio_full = false;
	// Goes before any decoding, which would overwrite the frames still waiting in pcm_buffer.
	if (pending_offset >= 0 && mix_callback) {
		audio_full = !offer_audio(pending_offset);
	}
	const bool has_audio = audio_decoder && mix_callback;
	const double due = playback_time + delay_compensation;

	for (;;) {
		const bool enough_video = queued_count > 0 && video_queue[queued_count - 1]->time >= due;
		// With sound, reading goes on until the callback is full or the newest queued picture
		// reaches the due time. Without sound, one queued picture is enough.
		if (!((has_audio && !audio_full && !enough_video) || (!has_audio && queued_count == 0))) {
			break;
		}
		if (has_audio) {
			// Frames left over from earlier packets go first, then the packet read last;
			// nothing decoded is dropped.
			while (!audio_full && (audio_decoder->has_pending_frames() || audio_packet->size > 0)) {
				int frames = 0;
				bool decoded;
				if (audio_decoder->has_pending_frames()) {
					frames = audio_decoder->take_pending_frames(pcm_buffer);
					decoded = true;
				} else {
					decoded = audio_decoder->decode_to_float(*audio_packet, pcm_buffer, &frames);
					// Size 0 marks the packet as used up. It is set even when decoding fails, so a
					// bad packet cannot keep this loop going.
					audio_packet->size = 0;
				}
				if (decoded && frames > 0) {
					decoded_frames = frames;
					audio_full = !offer_audio(0);
				}
			}
			if (audio_packet->size > 0) {
				// The callback is full before this packet was decoded: it waits, and so
				// does reading.
				break;
			}
		}
		// Grows by one slot, and only when all are in use. The existing packets move over by
		// pointer, and slots are reused afterwards.
		if (queued_count == queue_capacity) {
			WebmPacket **grown = new_array<WebmPacket *>(size_t(queue_capacity) + 1);
			ERR_FAIL_COND(!grown);
			for (int i = 0; i < queue_capacity; i++) {
				grown[i] = video_queue[i];
			}
			grown[queue_capacity] = new WebmPacket();
			if (video_queue) {
				free_array(video_queue);
			}
			video_queue = grown;
			queue_capacity++;
		}
		if (!container->read_packet(video_queue[queued_count], audio_decoder ? audio_packet : nullptr)) {
			break;
		}
		// A read that brought no video leaves the count alone, so the same slot is offered to the
		// next read.
		if (video_queue[queued_count]->size > 0) {
			queued_count++;
		}
	}

	bool published = false;
	while (queued_count > 0 && !published) {
		WebmPacket *packet = video_queue[0];
		// Late pictures are decoded too, because later ones are predicted from them, but not
		// shown. With due at 1.00 and packets at 0.96 and 1.00, the first is only decoded and the
		// second is published.
		if (video_decoder->decode(*packet) && packet->time >= due) {
			published = publish_picture();
		}
		shown_time = packet->time;
		// Moves the used packet behind the queued ones for reuse: A, B, C becomes B, C, A with a
		// count of 2.
		for (int i = 1; i < queued_count; i++) {
			video_queue[i - 1] = video_queue[i];
		}
		video_queue[queued_count - 1] = packet;
		queued_count--;
	}

	if (queued_count == 0 && container->is_at_end()) {
		// Pictures the decoder still holds come out now; the last one stays on show.
		if (video_decoder->drain()) {
			publish_picture();
		}
		// Has to follow the draining, since it frees the decoder. It also reopens the file, ready
		// for the next play().
		stop();
	}
}

// ---- The resource ----

void VideoStreamWebm::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_file", &VideoStreamWebm::set_file);
	ClassDB::bind_method("get_file", &VideoStreamWebm::get_file);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "file", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"set_file", "get_file");
}

Ref<VideoStreamPlayback> VideoStreamWebm::instance_playback() {
	Ref<VideoStreamPlaybackWebm> playback;
	playback.create_new();
	// The track must be set before opening, because open_file() passes it to the container reader.
	playback->set_audio_track(audio_track);
	if (!playback->open_file(file)) {
		return Ref<VideoStreamPlayback>();
	}
	return playback;
}

// ---- The loader ----

Ref<Resource> ResourceFormatLoaderWebm::load(const String &p_path, const String &, Error *r_error) {
	return load_video_stream_file<VideoStreamWebm>(p_path, r_error);
}

void ResourceFormatLoaderWebm::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("webm");
}

bool ResourceFormatLoaderWebm::handles_type(const String &p_type) const {
	return ClassDB::is_parent_class(p_type, "VideoStream");
}

String ResourceFormatLoaderWebm::get_resource_type(const String &p_path) const {
	return p_path.get_extension().to_lower() == "webm" ? "VideoStreamWebm" : "";
}

static Ref<ResourceFormatLoaderWebm> resource_loader_webm;

void register_webm_types() {
	// Keeps a repeated call from adding a second loader.
	if (resource_loader_webm.is_null()) {
		resource_loader_webm.create_new();
		ResourceLoader::add_resource_format_loader(resource_loader_webm, true);
	}
	ClassDB::register_class<VideoStreamWebm>();
	ClassDB::register_virtual_class<VideoStreamPlaybackWebm>();
}

void unregister_webm_types() {
	if (resource_loader_webm.is_valid()) {
		ResourceLoader::remove_resource_format_loader(resource_loader_webm);
		resource_loader_webm.unref();
	}
}
