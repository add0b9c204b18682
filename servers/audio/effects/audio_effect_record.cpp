/*
 * Passes a bus's audio through unchanged while keeping a copy of it, and turns that copy into a
 * sample resource on request. The mixing thread puts frames into a ring, a writer thread drains
 * the ring into a float vector, and get_recording encodes a snapshot of that vector. The effect's
 * recording_active flag drives the writer: clearing it makes the writer stop the collection, drain
 * once more and end. A restart has to join the old writer before the flag is set again and the
 * ring indices return to zero.
 */
#include "servers/audio/effects/audio_effect_record.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/os.h"
#include "servers/audio/audio_ima_adpcm.h"
#include "servers/audio/effects/effect_math.h"

using namespace effect_math;

void AudioEffectRecordInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	if (p_frame_count <= 0) {
		return;
	}
	std::copy(p_src, p_src + p_frame_count, p_dst);
	// Announced before collecting is read (both in sequential consistency): either the
	// writer sees this block in progress and waits for it, or this call sees that the
	// collection has stopped.
	storing.fetch_add(1);
	if (!collecting.load()) {
		storing.fetch_sub(1);
		return;
	}
	const uint32_t w = write_index.load(std::memory_order_relaxed);
	// The indices run freely and are masked on access, so unsigned subtraction gives the fill even
	// after a wrap: w = 5 with a read index of 4294967290 means 11 frames waiting. This needs a
	// power-of-two ring length.
	const uint32_t room = ring_mask + 1 - (w - read_index.load(std::memory_order_acquire));
	const uint32_t count = std::min(uint32_t(p_frame_count), room);
	for (uint32_t i = 0; i < count; i++) {
		ring[(w + i) & ring_mask] = p_src[i];
	}
	if (count < uint32_t(p_frame_count)) {
		dropped_frames.fetch_add(uint32_t(p_frame_count) - count, std::memory_order_relaxed);
	}
	// Release order makes the copied frames visible to the writer once it loads this index with
	// acquire. Storing it before the copy would let drain read stale slots.
	write_index.store(w + count, std::memory_order_release);
	storing.fetch_sub(1);
}

void AudioEffectRecordInstance::count_dropped_frames() {
	const uint32_t dropped = dropped_frames.exchange(0, std::memory_order_relaxed);
	if (dropped == 0) {
		return;
	}
	// Warned before the count grows: whoever sees frames lost sees the warning made too.
	if (!overrun_warned) {
		overrun_warned = true;
		WARN_PRINT("The recording fell behind the mix; frames were lost.");
	}
	lost_frames.fetch_add(dropped, std::memory_order_release);
}

// Repeats until it catches up with the mix, since process may add frames during a pass. The lock
// is taken anew for each pass, which gives get_recording a chance to copy in between.
bool AudioEffectRecordInstance::drain() {
	uint32_t r = read_index.load(std::memory_order_relaxed);
	uint32_t w = write_index.load(std::memory_order_acquire);
	count_dropped_frames();
	while (w != r) {
		const uint32_t waiting = w - r;
		{
			MutexLock lock(data_lock);
			// Samples are appended in pairs, so the size stays even and the division is exact.
			// With 4 floats left and 5 frames waiting, 2 frames are taken and the result is false;
			// with exactly 2 waiting the recording fills up and the result is still true.
			const size_t room = (MAX_RECORDING_FLOATS - recording_data.size()) / 2;
			const uint32_t take = uint32_t(std::min<size_t>(waiting, room));
			for (uint32_t i = 0; i < take; i++) {
				const AudioFrame &frame = ring[(r + i) & ring_mask];
				recording_data.push_back(frame.l);
				recording_data.push_back(frame.r);
			}
			r += take;
			read_index.store(r, std::memory_order_release);
			if (take < waiting) {
				if (!limit_warned) {
					limit_warned = true;
					WARN_PRINT("The recording reached its size limit and stopped.");
				}
				return false;
			}
		}
		w = write_index.load(std::memory_order_acquire);
		count_dropped_frames();
	}
	return true;
}

void AudioEffectRecordInstance::writer_loop(void *p_instance) {
	AudioEffectRecordInstance *self = static_cast<AudioEffectRecordInstance *>(p_instance);
	while (self->collecting.load(std::memory_order_acquire)) {
		const bool active = !self->quit.load(std::memory_order_acquire) && self->base &&
				self->base->recording_active.load(std::memory_order_acquire);
		if (!active) {
			// process stores nothing from now on; what it stored before, including a block
			// it is storing now, is drained once.
			self->collecting.store(false);
			// Waiting here before the drain below keeps the tail of the recording: a block that
			// passed the collecting check may not have moved write_index yet.
			while (self->storing.load() > 0) {
				std::this_thread::yield();
			}
		}
		if (!self->drain()) {
			self->collecting.store(false, std::memory_order_release);
			if (self->base) {
				// Reaching the limit ends the recording from this side, so is_recording_active
				// turns false without a call from outside. The finished thread stays joinable
				// until join_writer runs.
				self->base->recording_active.store(false, std::memory_order_release);
			}
			break;
		}
		if (!active) {
			break;
		}
		if (OS::get_singleton()) {
			OS::get_singleton()->delay_usec(500);
		} else {
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
	}
}

// Expects the previous writer to be joined already, because the indices and warning flags are
// reset without regard to one still running. Old frames may stay in the ring, as nothing reads
// beyond write_index.
void AudioEffectRecordInstance::begin_recording() {
	{
		// Under the server's lock, so that no block is being stored while the indices
		// start again.
		AudioLock lock;
		write_index.store(0, std::memory_order_relaxed);
		read_index.store(0, std::memory_order_relaxed);
		dropped_frames.store(0, std::memory_order_relaxed);
		lost_frames.store(0, std::memory_order_relaxed);
		overrun_warned = false;
		limit_warned = false;
		{
			MutexLock lock(data_lock);
			// Swapping with an empty vector gives the old recording's memory back, whereas clear()
			// would keep its capacity.
			std::vector<float>().swap(recording_data);
		}
		// Must be set before the thread starts, since writer_loop returns at once when it finds
		// this false.
		collecting.store(true, std::memory_order_release);
	}
	writer_thread.start(&AudioEffectRecordInstance::writer_loop, this);
}

// Doesn't ask the writer to stop. Callers first clear recording_active or set quit, otherwise this
// could block for as long as the recording goes on.
void AudioEffectRecordInstance::join_writer() {
	if (writer_thread.is_started()) {
		writer_thread.wait_to_finish();
	}
}

AudioEffectRecordInstance::~AudioEffectRecordInstance() {
	quit.store(true, std::memory_order_release);
	// The writer uses the ring, the mutex and the vector, so it has to end before these members
	// are destroyed.
	join_writer();
}

Ref<AudioEffectInstance> AudioEffectRecord::instance() {
	Ref<AudioEffectRecordInstance> ins;
	ins.create_new();
	ins->base = this;

	// Room for about one and a half seconds of audio, 72000 frames at a rate of 48000, against a
	// writer pause of 500 microseconds.
	const float target = mix_rate() * 1.5f;
	const uint32_t length = ring_length_above(clamped_trunc(double(target), 0, INT32_MAX, 0));
	ins->ring.assign(length, AudioFrame());
	ins->ring_mask = length - 1;
	ins->write_index.store(0, std::memory_order_relaxed);
	ins->read_index.store(0, std::memory_order_relaxed);

	// The old writer reads its base pointer without a lock, so it is joined before that pointer is
	// cleared. The earlier instance's recording can't be fetched through this effect once it is
	// replaced.
	stop_recording();
	if (current_instance.is_valid()) {
		current_instance->base = nullptr;
	}
	current_instance = ins;
	return ins;
}

void AudioEffectRecord::stop_recording() {
	recording_active.store(false, std::memory_order_release);
	if (current_instance.is_valid()) {
		current_instance->join_writer();
	}
}

// Turning off returns without waiting, and the writer does its last drain on its own. Turning on
// discards the previous recording, even when one is still running.
void AudioEffectRecord::set_recording_active(bool p_record) {
	if (!p_record) {
		recording_active.store(false, std::memory_order_release);
		return;
	}
	if (current_instance.is_null()) {
		WARN_PRINT("Recording should not be set as active before Zarvo has initialized.");
		recording_active.store(false, std::memory_order_release);
		return;
	}
	// Has to come before the flag is set: an old writer that saw it true again would keep running,
	// and the join would not return.
	stop_recording();
	recording_active.store(true, std::memory_order_release);
	current_instance->begin_recording();
}

bool AudioEffectRecord::is_recording_active() const {
	return recording_active.load(std::memory_order_acquire);
}

void AudioEffectRecord::set_format(int p_format) {
	// Takes effect when get_recording encodes; the recording itself is kept as floats, so the
	// format can change after it was made.
	format = p_format;
}

int AudioEffectRecord::get_format() const {
	return format;
}

// v is already scaled; out-of-range values are held to the limits, the rest truncated.
static int32_t clamp_truncate(float p_value, int32_t p_min, int32_t p_max) {
	if (p_value < float(p_min)) {
		return p_min;
	}
	if (p_value > float(p_max)) {
		return p_max;
	}
	// NaN fails both comparisons above and arrives here, where converting it to an integer would
	// be undefined.
	return std::isnan(p_value) ? 0 : int32_t(p_value);
}

PoolByteArray AudioEffectRecord::encode_ima_adpcm(const std::vector<float> &p_samples) {
	const int64_t frames = int64_t(p_samples.size());
	// An odd count is padded with one zero sample to fill the last byte: 5 samples give 6 codes,
	// so 3 bytes after the header. Empty input gives the header alone.
	const int64_t datamax = frames + (frames & 1);
	PoolByteArray dst;
	dst.resize(int(datamax / 2 + 4));
	PoolByteArray::Write w = dst.write();
	uint8_t *out = reinterpret_cast<uint8_t *>(&w[0]);
	out[0] = 0;
	out[1] = 0;
	out[2] = 0;
	out[3] = 0;

	int prev = 0;
	int step_idx = 0;
	for (int64_t i = 0; i < datamax; i++) {
		int xm_sample = 0;
		if (i < frames) {
			const double scaled = double(p_samples[size_t(i)]) * 32767.0;
			xm_sample = std::isnan(scaled) ? 0 : int(std::max(-32768.0, std::min(32767.0, scaled)));
		}
		const int step = ima_adpcm_step_table[step_idx];
		int diff = xm_sample - prev;
		uint8_t nibble = 0;
		if (diff < 0) {
			nibble = 8;
			diff = -diff;
		}
		// Rebuilds the difference a decoder will get from the code. With step 16 and a difference
		// of 21, the parts 16 and 4 are taken, the code is 5 and the result is 2 + 16 + 4 = 22.
		int vpdiff = step >> 3;
		int mask = 4;
		int s = step;
		for (int bit = 0; bit < 3; bit++) {
			if (diff >= s) {
				nibble |= uint8_t(mask);
				diff -= s;
				vpdiff += s;
			}
			mask >>= 1;
			s >>= 1;
		}
		// Follows the decoder's value, not the true sample, so each rounding error enters the next
		// difference instead of adding up.
		prev = (nibble & 8) ? prev - vpdiff : prev + vpdiff;
		prev = std::max(-32768, std::min(32767, prev));
		step_idx = std::max(0, std::min(88, step_idx + ima_adpcm_index_table[nibble]));

		uint8_t &byte = out[4 + i / 2];
		if (i & 1) {
			byte |= uint8_t(nibble << 4);
		} else {
			// The even sample assigns the whole byte and the odd one then adds its high half, so
			// codes 5 and 9 give 0x95.
			byte = nibble;
		}
	}
	return dst;
}

// The engine's failed-condition report for a function that returns a null reference.
#define RECORD_FAIL_COND_NULL(m_cond)                                                                       \
	do {                                                                                                    \
		if (unlikely(m_cond)) {                                                                             \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Returned: nullptr"); \
			return Ref<AudioStream>();                                                                      \
		}                                                                                                   \
	} while (0)

Ref<AudioStream> AudioEffectRecord::get_recording() {
	RECORD_FAIL_COND_NULL(current_instance.is_null());
	std::vector<float> data;
	{
		MutexLock lock(current_instance->data_lock);
		RECORD_FAIL_COND_NULL(current_instance->recording_data.size() == 0);
		// Copied under the lock and encoded after it, so a running writer is held up for the copy
		// alone. During a recording this is the part drained so far.
		data = current_instance->recording_data;
	}

	PoolByteArray dst_data;
	const size_t n = data.size();
	switch (format) {
		case FORMAT_8_BITS: {
			dst_data.resize(int(n));
			PoolByteArray::Write w = dst_data.write();
			for (size_t i = 0; i < n; i++) {
				// Signed 8-bit: 0.5 becomes 64, and 1.0 scales to 128 and is held at 127.
				w[int(i)] = uint8_t(int8_t(clamp_truncate(data[i] * 128.0f, -128, 127)));
			}
		} break;
		case FORMAT_16_BITS: {
			dst_data.resize(int(n * 2));
			PoolByteArray::Write w = dst_data.write();
			for (size_t i = 0; i < n; i++) {
				const uint16_t v = uint16_t(int16_t(clamp_truncate(data[i] * 32768.0f, -32768, 32767)));
				// Low byte first whatever the host's byte order: 0.5 becomes 16384, stored as
				// 0x00, 0x40.
				w[int(2 * i)] = uint8_t(v & 0xff);
				w[int(2 * i + 1)] = uint8_t(v >> 8);
			}
		} break;
		case FORMAT_IMA_ADPCM: {
			// The encoder predicts from the previous sample, so each channel is coded separately.
			// The two results have equal length and are then interleaved byte by byte, headers
			// included.
			std::vector<float> left(n / 2), right(n / 2);
			for (size_t i = 0; i < n / 2; i++) {
				left[i] = data[2 * i];
				right[i] = data[2 * i + 1];
			}
			const PoolByteArray bleft = encode_ima_adpcm(left);
			const PoolByteArray bright = encode_ima_adpcm(right);
			const int m = bleft.size();
			dst_data.resize(m * 2);
			PoolByteArray::Write w = dst_data.write();
			PoolByteArray::Read rl = bleft.read();
			PoolByteArray::Read rr = bright.read();
			for (int i = 0; i < m; i++) {
				w[2 * i] = rl[i];
				w[2 * i + 1] = rr[i];
			}
		} break;
		default: {
			ERR_PRINT("Format not implemented.");
		} break;
	}

	// The sample resource belongs to the scene layer; it is made through the class
	// registry so the servers need not link it.
	Object *object = ClassDB::instance("AudioStreamSample");
	ERR_FAIL_COND_V_MSG(!object, Ref<AudioStream>(), "The AudioStreamSample class is not registered.");
	Ref<AudioStream> sample(Object::cast_to<AudioStream>(object));
	ERR_FAIL_COND_V(sample.is_null(), Ref<AudioStream>());
	const float rate = mix_rate();
	sample->call("set_data", dst_data);
	sample->call("set_format", format);
	sample->call("set_mix_rate", int(clamped_trunc(double(rate), INT32_MIN, INT32_MAX, 0)));
	sample->call("set_loop_mode", 0);
	sample->call("set_loop_begin", 0);
	sample->call("set_loop_end", 0);
	sample->call("set_stereo", true);
	return sample;
}

AudioEffectRecord::~AudioEffectRecord() {
	// The writer may still use this effect through base, so it is joined first. The instance can
	// outlive the effect if others hold it, and then finds base null.
	stop_recording();
	if (current_instance.is_valid()) {
		current_instance->base = nullptr;
	}
}

void AudioEffectRecord::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_recording_active", &AudioEffectRecord::set_recording_active);
	ClassDB::bind_method("is_recording_active", &AudioEffectRecord::is_recording_active);
	ClassDB::bind_method("set_format", &AudioEffectRecord::set_format);
	ClassDB::bind_method("get_format", &AudioEffectRecord::get_format);
	ClassDB::bind_method("get_recording", &AudioEffectRecord::get_recording);
	// The hint's names follow the order of Format, whose values run from 0 to 2.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "format", PROPERTY_HINT_ENUM, "8-Bit,16-Bit,IMA-ADPCM"), "set_format",
			"get_format");
}
