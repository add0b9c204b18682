#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"

#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "servers/audio_server.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

// ---- Playback ----

void AudioStreamPlaybackOGGVorbis::_mix_internal(AudioFrame *p_buffer, int p_frames) {
	ERR_FAIL_COND(!active);

	int todo = p_frames;
	int start_buffer = 0;
	// Set by a wrap and cleared by the first frame after it: a wrap that brings nothing
	// would wrap again for ever on the mixing thread.
	bool wrapped = false;
	while (todo > 0 && active) {
		float *buffer = reinterpret_cast<float *>(p_buffer + start_buffer);
		const int mixed = stb_vorbis_get_samples_float_interleaved(ogg_stream, 2, buffer, todo * 2);
		if (channel_count == 1 && mixed > 0) {
			for (int i = 0; i < mixed; i++) {
				buffer[i * 2 + 1] = buffer[i * 2];
			}
		}
		todo -= mixed;
		frames_decoded += uint32_t(mixed);
		if (mixed > 0) {
			wrapped = false;
		}

		if (todo > 0) {
			// The end of the data, or a packet that failed to decode.
			const bool not_empty = mixed > 0 || stb_vorbis_stream_length_in_samples(ogg_stream) > 0;
			if (stream->loop && not_empty && !wrapped) {
				seek(stream->loop_offset);
				loop_count++;
				wrapped = true;
				start_buffer = p_frames - todo;
			} else {
				for (int i = p_frames - todo; i < p_frames; i++) {
					p_buffer[i] = AudioFrame(0, 0);
				}
				active = false;
			}
		}
	}
}

float AudioStreamPlaybackOGGVorbis::get_stream_sampling_rate() {
	return sample_rate;
}

void AudioStreamPlaybackOGGVorbis::start(float p_from_pos) {
	active = true;
	seek(p_from_pos);
	loop_count = 0;
	begin_resample();
}

void AudioStreamPlaybackOGGVorbis::stop() {
	active = false;
}

bool AudioStreamPlaybackOGGVorbis::is_playing() const {
	return active;
}

int AudioStreamPlaybackOGGVorbis::get_loop_count() const {
	return loop_count;
}

float AudioStreamPlaybackOGGVorbis::get_playback_position() const {
	return float(frames_decoded) / sample_rate;
}

void AudioStreamPlaybackOGGVorbis::seek(float p_time) {
	if (!active) {
		return;
	}
	// Before the start (or not a number) plays from the start, as past the end does.
	if (p_time >= length || !(p_time >= 0.0f)) {
		p_time = 0.0f;
	}
	const float position = p_time * sample_rate;
	frames_decoded = position >= 4294967295.0f ? UINT32_MAX : uint32_t(position);
	stb_vorbis_seek(ogg_stream, frames_decoded);
}

AudioStreamPlaybackOGGVorbis::~AudioStreamPlaybackOGGVorbis() {
	if (ogg_stream) {
		stb_vorbis_close(ogg_stream);
		ogg_stream = nullptr;
	}
	if (decoder_memory) {
		AudioServer *server = AudioServer::get_singleton();
		if (server) {
			server->audio_data_free(decoder_memory);
		}
		decoder_memory = nullptr;
	}
}

// ---- Stream ----

// stb_vorbis trusts the lengths in a file's comment header: a length past the packet has
// it write outside the work area, and a comment list it cannot allocate has it read
// through a null list while it gives up. This walks the header's pages as the decoder
// will (the identification page, then the comment packet over as many pages as it
// continues on) and gives the bytes the decoder allocates for the comment list. False
// when a length runs past the packet or the packet is cut short: such a file is refused
// before the decoder sees it. Headers that are no comment header are left to the decoder,
// which refuses them before it reads a length.
static bool measure_comment_header(const uint8_t *p_data, int p_size, uint32_t &r_list_bytes) {
	r_list_bytes = 0;
	const size_t size = size_t(p_size);
	auto page_at = [&](size_t p_offset, size_t &r_body, size_t &r_segments) -> bool {
		if (p_offset + 27 > size || memcmp(p_data + p_offset, "OggS", 4) != 0) {
			return false;
		}
		r_segments = p_data[p_offset + 26];
		r_body = p_offset + 27 + r_segments;
		return r_body <= size;
	};
	size_t body = 0;
	size_t segments = 0;
	if (!page_at(0, body, segments)) {
		return true; // No Ogg page at all: the decoder refuses it.
	}
	size_t page = body;
	for (size_t i = 0; i < segments; i++) {
		page += p_data[27 + i];
	}

	std::vector<uint8_t> packet;
	bool complete = false;
	while (!complete) {
		if (!page_at(page, body, segments)) {
			return false;
		}
		size_t at = body;
		for (size_t i = 0; i < segments && !complete; i++) {
			const size_t length = p_data[page + 27 + i];
			if (at + length > size) {
				return false;
			}
			packet.insert(packet.end(), p_data + at, p_data + at + length);
			at += length;
			complete = length < 255;
		}
		// A packet still open at the end of the page goes on at the next page.
		page = at;
	}

	if (packet.size() < 7 || packet[0] != 3 || memcmp(packet.data() + 1, "vorbis", 6) != 0) {
		return true;
	}
	size_t at = 7;
	auto read32 = [&](uint32_t &r_value) -> bool {
		if (at + 4 > packet.size()) {
			return false;
		}
		r_value = uint32_t(packet[at]) | uint32_t(packet[at + 1]) << 8 | uint32_t(packet[at + 2]) << 16 | uint32_t(packet[at + 3]) << 24;
		at += 4;
		return true;
	};
	uint32_t vendor = 0;
	if (!read32(vendor) || vendor > packet.size() - at) {
		return false;
	}
	at += vendor;
	uint32_t count = 0;
	if (!read32(count) || count > (packet.size() - at) / 4) {
		return false;
	}
	for (uint32_t i = 0; i < count; i++) {
		uint32_t length = 0;
		if (!read32(length) || length > packet.size() - at) {
			return false;
		}
		at += length;
	}
	// The decoder rounds every block up to 8 bytes.
	r_list_bytes = ((vendor + 1 + 7) & ~7u) + ((count * 8 + 7) & ~7u);
	return true;
}

void AudioStreamOGGVorbis::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_data", &AudioStreamOGGVorbis::set_data);
	ClassDB::bind_method("get_data", &AudioStreamOGGVorbis::get_data);
	ClassDB::bind_method("set_loop", &AudioStreamOGGVorbis::set_loop);
	ClassDB::bind_method("has_loop", &AudioStreamOGGVorbis::has_loop);
	ClassDB::bind_method("set_loop_offset", &AudioStreamOGGVorbis::set_loop_offset);
	ClassDB::bind_method("get_loop_offset", &AudioStreamOGGVorbis::get_loop_offset);
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_data", "get_data");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "loop", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT),
			"set_loop", "has_loop");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "loop_offset", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT),
			"set_loop_offset", "get_loop_offset");
}

void AudioStreamOGGVorbis::register_base_extension() {
	ClassDB::register_resource_extension(StringName("oggstr"), StringName("AudioStreamOGGVorbis"));
}

void AudioStreamOGGVorbis::set_data(const PoolVector<uint8_t> &p_bytes) {
	const int src_data_len = p_bytes.size();
	PoolVector<uint8_t>::Read r = p_bytes.read();
	const uint8_t *src_datar = src_data_len > 0 ? r.ptr() : nullptr;

	// The decoder's working memory is found by trying: 1 KiB, doubled after every open
	// that ran out of it, up to the budget. Any other failure ends the search.
	uint32_t alloc_try = 1024;
	stb_vorbis *ogg_stream = nullptr;
	uint32_t comment_bytes = 0;
	const bool headers_safe = src_datar && measure_comment_header(src_datar, src_data_len, comment_bytes);
	// Sizes too small for the decoder's own state and the comment list are passed over:
	// an open that runs out of memory there is one the decoder does not survive.
	int tries = 0;
	while (tries < 20 && alloc_try < uint64_t(comment_bytes) + 4096) {
		alloc_try *= 2;
		tries++;
	}
	for (; headers_safe && tries < 20 && alloc_try <= decoder_memory_budget; tries++) {
		char *work = static_cast<char *>(Memory::alloc_static(alloc_try));
		ERR_FAIL_NULL(work);
		stb_vorbis_alloc alloc;
		alloc.alloc_buffer = work;
		alloc.alloc_buffer_length_in_bytes = int(alloc_try);
		int error = 0;
		ogg_stream = stb_vorbis_open_memory(src_datar, src_data_len, &error, &alloc);
		if (!ogg_stream && error == VORBIS_outofmem) {
			Memory::free_static(work);
			alloc_try *= 2;
			continue;
		}
		if (ogg_stream) {
			const stb_vorbis_info info = stb_vorbis_get_info(ogg_stream);
			const unsigned int samples = stb_vorbis_stream_length_in_samples(ogg_stream);
			stb_vorbis_close(ogg_stream);
			Memory::free_static(work);

			channel_count = info.channels;
			decoder_memory_size = alloc_try;
			sample_rate = float(info.sample_rate);
			length = float(samples) / float(info.sample_rate);
			data = AudioDataBlock::copy_of(src_datar, uint32_t(src_data_len));
			return;
		}
		Memory::free_static(work);
		break;
	}
	ERR_FAIL_COND_MSG(alloc_try > decoder_memory_budget, "The Ogg Vorbis decoder needs more working memory than its budget allows.");
	ERR_FAIL_COND(ogg_stream == nullptr);
}

PoolVector<uint8_t> AudioStreamOGGVorbis::get_data() const {
	PoolVector<uint8_t> vdata;
	if (data.size() > 0) {
		vdata.resize(int(data.size()));
		PoolVector<uint8_t>::Write w = vdata.write();
		memcpy(w.ptr(), data.ptr(), data.size());
	}
	return vdata;
}

// The playbacks read the loop settings while they mix.
void AudioStreamOGGVorbis::set_loop(bool p_enable) {
	const AudioLock lock;
	loop = p_enable;
}

bool AudioStreamOGGVorbis::has_loop() const {
	return loop;
}

void AudioStreamOGGVorbis::set_loop_offset(float p_seconds) {
	const AudioLock lock;
	loop_offset = p_seconds;
}

float AudioStreamOGGVorbis::get_loop_offset() const {
	return loop_offset;
}

Ref<AudioStreamPlayback> AudioStreamOGGVorbis::instance_playback() {
	Ref<AudioStreamPlaybackOGGVorbis> ovs;
	ERR_FAIL_COND_V(data == nullptr, ovs);
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_NULL_V(server, ovs);

	ovs.create_new();
	ovs->stream = Ref<AudioStreamOGGVorbis>(this);
	ovs->data = data;
	ovs->channel_count = channel_count;
	ovs->sample_rate = sample_rate;
	ovs->length = length;
	ovs->decoder_memory = static_cast<char *>(server->audio_data_alloc(decoder_memory_size));
	ovs->decoder_memory_size = int(decoder_memory_size);
	ovs->frames_decoded = 0;
	ovs->active = false;
	ovs->loop_count = 0;
	if (ovs->decoder_memory) {
		stb_vorbis_alloc alloc;
		alloc.alloc_buffer = ovs->decoder_memory;
		alloc.alloc_buffer_length_in_bytes = ovs->decoder_memory_size;
		int error = 0;
		ovs->ogg_stream = stb_vorbis_open_memory(ovs->data.ptr(), int(ovs->data.size()), &error, &alloc);
	}
	if (!ovs->ogg_stream) {
		if (ovs->decoder_memory) {
			server->audio_data_free(ovs->decoder_memory);
			ovs->decoder_memory = nullptr;
		}
		ERR_FAIL_COND_V(!ovs->ogg_stream, Ref<AudioStreamPlaybackOGGVorbis>());
	}
	return ovs;
}

String AudioStreamOGGVorbis::get_stream_name() const {
	return "";
}

float AudioStreamOGGVorbis::get_length() const {
	return length;
}
