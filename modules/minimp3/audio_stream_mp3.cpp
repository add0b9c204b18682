#include "modules/minimp3/audio_stream_mp3.h"

#include <cstring>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "servers/audio_server.h"
#include "support/minimp3/mp3_reader.h"

// ---- Playback ----

void AudioStreamPlaybackMP3::_mix_internal(AudioFrame *p_buffer, int p_frames) {
	ERR_FAIL_COND(!active);

	int i = 0;
	// Set by a wrap and cleared by the first frame after it: a wrap that brings nothing
	// would wrap again for ever on the mixing thread.
	bool wrapped = false;
	while (i < p_frames && active) {
		const float *samples = nullptr;
		const int got = read_mp3_samples(reader, channel_count, &samples);
		if (got > 0) {
			p_buffer[i++] = AudioFrame(samples[0], samples[got - 1]);
			mixed_frames++;
			wrapped = false;
			continue;
		}
		// The end of the data, the end of the gapless length, or a reader error.
		if (stream->loop && !wrapped) {
			seek(stream->loop_offset);
			loop_count++;
			wrapped = true;
		} else {
			for (; i < p_frames; i++) {
				p_buffer[i] = AudioFrame(0, 0);
			}
			active = false;
		}
	}
}

float AudioStreamPlaybackMP3::get_stream_sampling_rate() {
	return sample_rate;
}

void AudioStreamPlaybackMP3::start(float p_from_pos) {
	active = true;
	seek(p_from_pos);
	loop_count = 0;
	begin_resample();
}

void AudioStreamPlaybackMP3::stop() {
	active = false;
}

bool AudioStreamPlaybackMP3::is_playing() const {
	return active;
}

int AudioStreamPlaybackMP3::get_loop_count() const {
	return loop_count;
}

float AudioStreamPlaybackMP3::get_playback_position() const {
	return float(mixed_frames) / sample_rate;
}

void AudioStreamPlaybackMP3::seek(float p_time) {
	if (!active) {
		return;
	}
	// Before the start (or not a number) plays from the start, as past the end does.
	if (p_time >= length || !(p_time >= 0.0f)) {
		p_time = 0.0f;
	}
	const float position = p_time * sample_rate;
	mixed_frames = position >= 2147483520.0f ? INT32_MAX : int32_t(position);
	seek_mp3_reader(reader, uint64_t(mixed_frames) * uint64_t(channel_count));
}

AudioStreamPlaybackMP3::~AudioStreamPlaybackMP3() {
	if (reader) {
		release_mp3_reader(reader);
		AudioServer *server = AudioServer::get_singleton();
		if (server) {
			server->audio_data_free(reader);
		}
		reader = nullptr;
	}
}

// ---- Stream ----

void AudioStreamMP3::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_data", &AudioStreamMP3::set_data);
	ClassDB::bind_method("get_data", &AudioStreamMP3::get_data);
	ClassDB::bind_method("set_loop", &AudioStreamMP3::set_loop);
	ClassDB::bind_method("has_loop", &AudioStreamMP3::has_loop);
	ClassDB::bind_method("set_loop_offset", &AudioStreamMP3::set_loop_offset);
	ClassDB::bind_method("get_loop_offset", &AudioStreamMP3::get_loop_offset);
	// The bytes are stored but not shown; the loop settings are shown to be edited.
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_data", "get_data");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "loop", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT), "set_loop", "has_loop");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "loop_offset", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT),
			"set_loop_offset", "get_loop_offset");
}

void AudioStreamMP3::register_base_extension() {
	ClassDB::register_resource_extension(StringName("mp3str"), StringName("AudioStreamMP3"));
}

void AudioStreamMP3::set_data(const PoolVector<uint8_t> &p_bytes) {
	const int src_data_len = p_bytes.size();
	PoolVector<uint8_t>::Read r = p_bytes.read();
	const uint8_t *src_datar = src_data_len > 0 ? r.ptr() : nullptr;
	int err = src_datar ? 0 : MP3_READER_BAD_PARAMETER;
	ERR_FAIL_COND(err != 0);

	Mp3StreamReader *reader = static_cast<Mp3StreamReader *>(Memory::alloc_static(sizeof(Mp3StreamReader)));
	ERR_FAIL_NULL(reader);
	err = open_mp3_reader(reader, src_datar, uint64_t(src_data_len));
	if (err == MP3_READER_SCAN_ENDED) {
		err = MP3_READER_OK;
	}
	const bool has_handle = reader->decoder.handle != nullptr;
	// Bytes with no frame would open as a stream of no channels at no rate.
	if (err == 0 && (reader->first_frame.layer == 0 || reader->first_frame.sample_rate <= 0)) {
		err = MP3_READER_BAD_PARAMETER;
	}
	const int channels = reader->first_frame.channel_count;
	const float rate = float(reader->first_frame.sample_rate);
	const uint64_t total = reader->total_samples;
	release_mp3_reader(reader);
	Memory::free_static(reader);
	ERR_FAIL_COND_MSG(!has_handle, "The MP3 decoder could not be made.");
	ERR_FAIL_COND(err != 0);

	AudioDataBlock block = AudioDataBlock::copy_of(src_datar, uint32_t(src_data_len));
	ERR_FAIL_COND(block == nullptr);
	channel_count = channels;
	sample_rate = rate;
	length = float(double(total) / (double(channels) * double(rate)));
	data = block;
}

PoolVector<uint8_t> AudioStreamMP3::get_data() const {
	PoolVector<uint8_t> vdata;
	if (data.size() > 0) {
		vdata.resize(int(data.size()));
		PoolVector<uint8_t>::Write w = vdata.write();
		memcpy(w.ptr(), data.ptr(), data.size());
	}
	return vdata;
}

// The playbacks read the loop settings while they mix.
void AudioStreamMP3::set_loop(bool p_enable) {
	const AudioLock lock;
	loop = p_enable;
}

bool AudioStreamMP3::has_loop() const {
	return loop;
}

void AudioStreamMP3::set_loop_offset(float p_seconds) {
	const AudioLock lock;
	loop_offset = p_seconds;
}

float AudioStreamMP3::get_loop_offset() const {
	return loop_offset;
}

Ref<AudioStreamPlayback> AudioStreamMP3::instance_playback() {
	Ref<AudioStreamPlaybackMP3> mp3s;
	ERR_FAIL_COND_V(data == nullptr, mp3s);
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_NULL_V(server, mp3s);

	mp3s.create_new();
	mp3s->stream = Ref<AudioStreamMP3>(this);
	mp3s->data = data;
	mp3s->channel_count = channel_count;
	mp3s->sample_rate = sample_rate;
	mp3s->length = length;
	Mp3StreamReader *reader = static_cast<Mp3StreamReader *>(server->audio_data_alloc(uint32_t(sizeof(Mp3StreamReader))));
	int result = MP3_READER_OUT_OF_MEMORY;
	if (reader) {
		result = open_mp3_reader(reader, mp3s->data.ptr(), mp3s->data.size());
		// Kept even when the open failed, so that the destructor releases what it holds.
		mp3s->reader = reader;
	}
	const bool errorcode = result != MP3_READER_OK && result != MP3_READER_SCAN_ENDED;
	ERR_FAIL_COND_V(errorcode, Ref<AudioStreamPlaybackMP3>());
	if (!reader->decoder.handle) {
		// Such a playback reads no sample: it plays silence and ends.
		ERR_PRINT("The MP3 decoder could not be made: the playback stays silent.");
	}
	return mp3s;
}

String AudioStreamMP3::get_stream_name() const {
	return "";
}

float AudioStreamMP3::get_length() const {
	return length;
}
