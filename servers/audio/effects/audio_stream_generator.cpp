/*
 * Plays audio that other code pushes frame by frame. The generator holds the rate and the buffer
 * length and creates playbacks, each with its own ring buffer. Pushing moves the write position
 * and mixing moves the read position, so the two sides pass frames without a lock; clearing resets
 * both and therefore needs the audio lock and a stopped playback. When the ring runs dry, the
 * mixer fills up with silence and counts a skip.
 */
#include "servers/audio/effects/audio_stream_generator.h"

#include <algorithm>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "servers/audio/effects/effect_math.h"

using namespace effect_math;

void AudioStreamGenerator::set_mix_rate(float p_mix_rate) {
	// The playbacks resample by it while they mix.
	const AudioLock lock;
	mix_rate = p_mix_rate;
}

float AudioStreamGenerator::get_mix_rate() const {
	return mix_rate;
}

// Read when a playback is created; existing rings keep their size.
void AudioStreamGenerator::set_buffer_length(float p_seconds) {
	buffer_len = p_seconds;
}

float AudioStreamGenerator::get_buffer_length() const {
	return buffer_len;
}

Ref<AudioStreamPlayback> AudioStreamGenerator::instance_playback() {
	Ref<AudioStreamGeneratorPlayback> playback;
	playback.create_new();
	playback->generator = this;
	// No larger than the hints allow, whatever was stored.
	const int64_t target = clamped_trunc(double(mix_rate * buffer_len), 0, MAX_BUFFER_FRAMES, 0);
	const uint32_t capacity = ring_length_above(target);
	playback->buffer.assign(capacity, AudioFrame());
	// Masking needs a capacity that is a power of two. One slot stays free, so capacity - 1 frames
	// can wait.
	playback->buffer_mask = capacity - 1;
	playback->read_pos.store(0, std::memory_order_relaxed);
	playback->write_pos.store(0, std::memory_order_relaxed);
	return playback;
}

void AudioStreamGenerator::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mix_rate", &AudioStreamGenerator::set_mix_rate);
	ClassDB::bind_method("get_mix_rate", &AudioStreamGenerator::get_mix_rate);
	ClassDB::bind_method("set_buffer_length", &AudioStreamGenerator::set_buffer_length);
	ClassDB::bind_method("get_buffer_length", &AudioStreamGenerator::get_buffer_length);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "mix_rate", PROPERTY_HINT_RANGE, "20,192000,1"), "set_mix_rate",
			"get_mix_rate");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "buffer_length", PROPERTY_HINT_RANGE, "0.01,10,0.01"),
			"set_buffer_length", "get_buffer_length");
}

int AudioStreamGeneratorPlayback::frames_waiting() const {
	const uint32_t w = write_pos.load(std::memory_order_acquire);
	const uint32_t r = read_pos.load(std::memory_order_acquire);
	// The mask makes the distance right across the wrap: with a mask of 7, write 1 and read 6 give
	// 3. Equal positions mean empty.
	return int((w - r) & buffer_mask);
}

int AudioStreamGeneratorPlayback::get_frames_available() const {
	// The capacity less one: a completely filled ring would have equal positions and look empty.
	return int(buffer_mask) - frames_waiting();
}

bool AudioStreamGeneratorPlayback::push_frame(const Vector2 &p_frame) {
	if (get_frames_available() < 1) {
		return false;
	}
	const uint32_t w = write_pos.load(std::memory_order_relaxed);
	buffer[w] = AudioFrame(p_frame.x, p_frame.y);
	// Stored after the frame with release order, so a mixer that sees the new position also sees
	// the frame. Pushes must not run at the same time as each other, since the position is loaded
	// and stored in separate steps.
	write_pos.store((w + 1) & buffer_mask, std::memory_order_release);
	return true;
}

bool AudioStreamGeneratorPlayback::can_push_buffer(int p_frames) const {
	return get_frames_available() >= p_frames;
}

bool AudioStreamGeneratorPlayback::push_buffer(const PoolVector2Array &p_frames) {
	const int count = p_frames.size();
	// All or nothing: a block that does not fit is refused whole, and the caller can retry it
	// later.
	if (get_frames_available() < count) {
		return false;
	}
	PoolVector2Array::Read r = p_frames.read();
	const uint32_t w = write_pos.load(std::memory_order_relaxed);
	const uint32_t capacity = buffer_mask + 1;
	for (int i = 0; i < count; i++) {
		buffer[(w + uint32_t(i)) & buffer_mask] = AudioFrame(r[i].x, r[i].y);
	}
	// Published once, after the last frame, so the mixer never sees part of the block.
	write_pos.store((w + uint32_t(count)) % capacity, std::memory_order_release);
	return true;
}

// Counts mix calls that ran short, not missing frames; start() sets it back to 0.
int AudioStreamGeneratorPlayback::get_skips() const {
	return skips.load(std::memory_order_relaxed);
}

void AudioStreamGeneratorPlayback::clear_buffer() {
	// Both positions are reset, the reader's too: the mixer must not start the playback
	// between the check and the reset.
	const AudioLock lock;
	ERR_FAIL_COND(active);
	read_pos.store(0, std::memory_order_release);
	write_pos.store(0, std::memory_order_release);
	// A zero time also makes the next start() begin resampling afresh.
	mixed_time.store(0.0f, std::memory_order_relaxed);
}

void AudioStreamGeneratorPlayback::_mix_internal(AudioFrame *p_buffer, int p_frames) {
	const int waiting = frames_waiting();
	const int read = std::min(p_frames, waiting);
	const uint32_t r = read_pos.load(std::memory_order_relaxed);
	const uint32_t capacity = buffer_mask + 1;
	// The waiting frames may wrap round the end: with a capacity of 8, position 6 and 5 frames, 2
	// are copied from the end and 3 from the beginning.
	const uint32_t first = std::min(uint32_t(read), capacity - r);
	std::copy(buffer.data() + r, buffer.data() + r + first, p_buffer);
	std::copy(buffer.data(), buffer.data() + (uint32_t(read) - first), p_buffer + first);
	// Released after the copy, so a push cannot overwrite slots that are still being read.
	read_pos.store((r + uint32_t(read)) & buffer_mask, std::memory_order_release);

	if (read < p_frames) {
		for (int i = read; i < p_frames; i++) {
			p_buffer[i] = AudioFrame(0, 0);
		}
		skips.fetch_add(1, std::memory_order_relaxed);
	}
	// Counts the silence too, so the position keeps moving through an underrun.
	mixed_time.store(mixed_time.load(std::memory_order_relaxed) + float(p_frames) / (generator ? generator->mix_rate : 0.0f),
			std::memory_order_relaxed);
}

float AudioStreamGeneratorPlayback::get_stream_sampling_rate() {
	return generator ? generator->mix_rate : 0.0f;
}

void AudioStreamGeneratorPlayback::start(float p_from_pos) {
	(void)p_from_pos;
	// Tested before the time is reset below. After a stop in mid-stream the time is not zero, so
	// the resampler carries on from its earlier state.
	if (mixed_time.load(std::memory_order_relaxed) == 0.0f) {
		begin_resample();
	}
	skips.store(0, std::memory_order_relaxed);
	active.store(true, std::memory_order_release);
	mixed_time.store(0.0f, std::memory_order_relaxed);
}

// Leaves waiting frames in the ring, to be played after the next start() unless clear_buffer is
// called.
void AudioStreamGeneratorPlayback::stop() {
	active.store(false, std::memory_order_release);
}

bool AudioStreamGeneratorPlayback::is_playing() const {
	return active.load(std::memory_order_acquire);
}

float AudioStreamGeneratorPlayback::get_playback_position() const {
	return mixed_time.load(std::memory_order_relaxed);
}

// Binds the filling side; starting, stopping and mixing are not bound here.
void AudioStreamGeneratorPlayback::register_methods() {
	ClassDB::bind_method("push_frame", &AudioStreamGeneratorPlayback::push_frame);
	ClassDB::bind_method("can_push_buffer", &AudioStreamGeneratorPlayback::can_push_buffer);
	ClassDB::bind_method("push_buffer", &AudioStreamGeneratorPlayback::push_buffer);
	ClassDB::bind_method("get_frames_available", &AudioStreamGeneratorPlayback::get_frames_available);
	ClassDB::bind_method("get_skips", &AudioStreamGeneratorPlayback::get_skips);
	ClassDB::bind_method("clear_buffer", &AudioStreamGeneratorPlayback::clear_buffer);
}
