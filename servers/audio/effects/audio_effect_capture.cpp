/*
 * Copies audio through unchanged while storing it in a ring that scripts drain. The first
 * successful instance() call sizes the ring; until then the mask is 0 and nothing can be stored.
 * After that, process() hands each block to push_block(), which moves the write position, and
 * get_buffer() takes frames out and moves the read position. The ring belongs to the effect, so
 * its instances share it, and making another instance discards what was unread.
 */
#include "servers/audio/effects/audio_effect_capture.h"

#include <algorithm>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "servers/audio_server.h"

void AudioEffectCaptureInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	// push_block() converts the count to unsigned, so a negative one must not get that far.
	if (p_frame_count <= 0) {
		return;
	}
	std::copy(p_src, p_src + p_frame_count, p_dst);
	base->push_block(p_src, p_frame_count);
}

uint32_t AudioEffectCapture::data_left() const {
	const uint32_t mask = buffer_mask.load(std::memory_order_acquire);
	const uint32_t w = write_position.load(std::memory_order_acquire);
	const uint32_t r = read_position.load(std::memory_order_acquire);
	// Unsigned wraparound and the mask give the distance even when the writer has passed the
	// ring's end: with 8 slots, w = 1 and r = 6 leave 3 waiting.
	return (w - r) & mask;
}

void AudioEffectCapture::push_block(const AudioFrame *p_frames, int p_frame_count) {
	const uint32_t mask = buffer_mask.load(std::memory_order_relaxed);
	const uint32_t w = write_position.load(std::memory_order_relaxed);
	const uint32_t r = read_position.load(std::memory_order_acquire);
	const uint32_t waiting = (w - r) & mask;
	// One slot always stays free, because equal positions mean empty; a completely full ring would
	// look the same.
	const uint64_t room = uint64_t(mask) - waiting;
	if (room < uint64_t(p_frame_count)) {
		// Frames already waiting are kept and the new block is dropped, since making room would
		// mean moving the reader's position from this side.
		discarded_frames.fetch_add(uint64_t(p_frame_count), std::memory_order_relaxed);
		return;
	}
	// The block is split at the ring's end. With 8 slots, w = 6 and 4 frames, 2 go to slots 6 and
	// 7, 2 to slots 0 and 1, and the write position becomes 2.
	const uint32_t first = std::min(uint32_t(p_frame_count), mask + 1 - w);
	std::copy(p_frames, p_frames + first, buffer.data() + w);
	std::copy(p_frames + first, p_frames + p_frame_count, buffer.data());
	write_position.store((w + uint32_t(p_frame_count)) & mask, std::memory_order_release);
	pushed_frames.fetch_add(uint64_t(p_frame_count), std::memory_order_relaxed);
}

Ref<AudioEffectInstance> AudioEffectCapture::instance() {
	// The ring is made once. A buffer length set after that is stored but does not resize it.
	if (!buffer_initialized.load(std::memory_order_acquire)) {
		// A ring longer than the hint allows is not made: ten seconds is the most a script
		// is offered, and an unchecked length could ask for gigabytes.
		const float length = std::min(buffer_length_seconds, MAX_BUFFER_LENGTH);
		float target_buffer_size = AudioServer::get_singleton() ? AudioServer::get_singleton()->get_mix_rate() * length : 0.0f;
		if (!(target_buffer_size > 0)) {
			target_buffer_size = 0; // NaN fails as zero does
		}
		// With no server or an unusable length the caller gets a null reference. The flag stays
		// false, so a later call tries again.
		ERR_FAIL_COND_V(target_buffer_size <= 0 || target_buffer_size >= (1 << 27), Ref<AudioEffectInstance>());
		const uint32_t frames = uint32_t(target_buffer_size);
		// Capacity is the power of two strictly above the frame count, as masking needs: 0.1 s at
		// 44100 Hz is 4410 frames, giving 8192.
		uint32_t capacity = 1;
		for (int bit = 30; bit >= 0; bit--) {
			if (frames & (1u << bit)) {
				capacity = 1u << (bit + 1);
				break;
			}
		}
		buffer.assign(capacity, AudioFrame());
		read_position.store(0, std::memory_order_relaxed);
		write_position.store(0, std::memory_order_relaxed);
		buffer_mask.store(capacity - 1, std::memory_order_release);
		// Set last, so a thread that sees the flag also sees the allocated ring, its positions and
		// its mask.
		buffer_initialized.store(true, std::memory_order_release);
	}
	clear_buffer();

	Ref<AudioEffectCaptureInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectCapture>(this);
	return ins;
}

void AudioEffectCapture::set_buffer_length(float p_buffer_length_seconds) {
	buffer_length_seconds = p_buffer_length_seconds;
}

float AudioEffectCapture::get_buffer_length() const {
	return buffer_length_seconds;
}

// Before the ring exists the mask of 0 makes data_left() 0, so a request for one or more frames is
// refused.
bool AudioEffectCapture::can_get_buffer(int p_frames) const {
	return int64_t(data_left()) >= int64_t(p_frames);
}

PoolVector2Array AudioEffectCapture::get_buffer(int p_frames) {
	ERR_FAIL_COND_V(!buffer_initialized, PoolVector2Array());
	const int64_t capacity = int64_t(buffer_mask.load(std::memory_order_acquire)) + 1;
	// Asking for the full capacity is an error, because at most capacity - 1 frames can ever wait.
	if (p_frames < 0 || p_frames >= capacity) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_frames, capacity, "p_frames", "buffer.size()");
		return PoolVector2Array();
	}
	PoolVector2Array ret;
	// Too few frames is not an error: the result is empty and nothing is consumed, so the caller
	// can retry later.
	if (p_frames == 0 || int64_t(data_left()) < p_frames) {
		return ret;
	}
	ret.resize(p_frames);
	const uint32_t mask = uint32_t(capacity - 1);
	const uint32_t r = read_position.load(std::memory_order_relaxed);
	{
		PoolVector2Array::Write w = ret.write();
		for (int i = 0; i < p_frames; i++) {
			const AudioFrame &f = buffer[(r + uint32_t(i)) & mask];
			w[i] = Vector2(f.l, f.r);
		}
	}
	// Moved only after the copy; earlier, the writer could overwrite slots still being read.
	read_position.store((r + uint32_t(p_frames)) & mask, std::memory_order_release);
	return ret;
}

void AudioEffectCapture::clear_buffer() {
	// Everything written so far counts as read; the writer's position stays.
	read_position.store(write_position.load(std::memory_order_acquire), std::memory_order_release);
}

int AudioEffectCapture::get_frames_available() const {
	ERR_FAIL_COND_V(!buffer_initialized, 0);
	return int(data_left());
}

int64_t AudioEffectCapture::get_discarded_frames() const {
	return int64_t(discarded_frames.load(std::memory_order_relaxed));
}

// The ring's capacity, one more than get_frames_available() can reach.
int AudioEffectCapture::get_buffer_length_frames() const {
	ERR_FAIL_COND_V(!buffer_initialized, 0);
	return int(buffer_mask.load(std::memory_order_acquire) + 1);
}

int64_t AudioEffectCapture::get_pushed_frames() const {
	return int64_t(pushed_frames.load(std::memory_order_relaxed));
}

void AudioEffectCapture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("can_get_buffer", &AudioEffectCapture::can_get_buffer);
	ClassDB::bind_method("get_buffer", &AudioEffectCapture::get_buffer);
	ClassDB::bind_method("clear_buffer", &AudioEffectCapture::clear_buffer);
	ClassDB::bind_method("set_buffer_length", &AudioEffectCapture::set_buffer_length);
	ClassDB::bind_method("get_buffer_length", &AudioEffectCapture::get_buffer_length);
	ClassDB::bind_method("get_frames_available", &AudioEffectCapture::get_frames_available);
	ClassDB::bind_method("get_discarded_frames", &AudioEffectCapture::get_discarded_frames);
	ClassDB::bind_method("get_buffer_length_frames", &AudioEffectCapture::get_buffer_length_frames);
	ClassDB::bind_method("get_pushed_frames", &AudioEffectCapture::get_pushed_frames);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "buffer_length", PROPERTY_HINT_RANGE, "0.01,10,0.01"),
			"set_buffer_length", "get_buffer_length");
}
