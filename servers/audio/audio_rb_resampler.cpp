/*
 * Moves frames from a linear write buffer into a power-of-two ring and reads them back at another
 * rate. After setup has succeeded, the producer fills the buffer from get_write_buffer and calls
 * write; the reader calls mix, which resamples what is ready and then frees the frames it passed.
 * The reader's place is kept twice: rb_read_pos in whole frames for the writer to see, and offset
 * with the fraction for interpolation, so both are reset together. setup, release and flush change
 * the state of both sides, so neither side may be running during them.
 */
#include "servers/audio/audio_rb_resampler.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

// Source frames per output frame, times 8192 and rounded down: 44100 Hz to 48000 Hz gives 7526. It
// divides by the target rate, so it needs a setup that succeeded.
uint32_t AudioRBResampler::get_increment() const {
	return uint32_t((uint64_t(src_mix_rate) * MIX_FRAC_LEN) / target_mix_rate);
}

Error AudioRBResampler::setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec) {
	ERR_FAIL_COND_V(p_channels != 1 && p_channels != 2 && p_channels != 4 && p_channels != 6, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V_MSG(p_src_mix_rate < 1 || p_src_mix_rate > MAX_RATE || p_target_mix_rate < 1 || p_target_mix_rate > MAX_RATE,
			ERR_INVALID_PARAMETER, "Resampling rates must lie between 1 and 384000 Hz.");

	const double desired_f = p_buffer_msec / 1000.0 * p_src_mix_rate;
	const int64_t desired = desired_f > 0.0 ? int64_t(desired_f) : 0;
	// Finds the highest set bit and goes one power above it, so the ring is longer than the
	// request: 500 ms at 44100 Hz is 22050 frames, highest bit 14, hence 15 bits and 32768 frames.
	// A request of 0 leaves a ring of one frame, which can hold nothing.
	uint32_t bits = 0;
	for (int i = 30; i >= 0; i--) {
		if (desired & (int64_t(1) << i)) {
			bits = uint32_t(i) + 1;
			break;
		}
	}

	if (!rb || bits != rb_bits || uint32_t(p_channels) != channels) {
		if (rb) {
			free_array(rb);
			free_array(read_buf);
			rb = nullptr;
			read_buf = nullptr;
		}
		channels = uint32_t(p_channels);
		rb_bits = bits;
		rb_len = 1u << bits;
		rb_mask = rb_len - 1;
		rb = new_array<float>(size_t(rb_len) * channels);
		read_buf = new_array<float>(size_t(rb_len) * channels);
		if (!rb || !read_buf) {
			if (rb) {
				free_array(rb);
			}
			if (read_buf) {
				free_array(read_buf);
			}
			// With rb null, is_ready is false and the next setup allocates again, even for the
			// same size and channel count.
			rb = nullptr;
			read_buf = nullptr;
			ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, "The resampler's ring could not be allocated.");
		}
	}

	src_mix_rate = uint32_t(p_src_mix_rate);
	target_mix_rate = uint32_t(p_target_mix_rate);
	offset = 0;
	rb_read_pos = 0;
	rb_write_pos = 0;
	for (uint32_t i = 0; i < rb_len * channels; i++) {
		rb[i] = 0.0f;
		read_buf[i] = 0.0f;
	}
	return OK;
}

// Testing rb is enough for both arrays, since setup leaves either both allocated or both null.
void AudioRBResampler::release() {
	if (rb) {
		free_array(rb);
		free_array(read_buf);
	}
	rb = nullptr;
	read_buf = nullptr;
	offset = 0;
	rb_read_pos = 0;
	rb_write_pos = 0;
}

void AudioRBResampler::flush() {
	rb_read_pos = 0;
	rb_write_pos = 0;
	offset = 0;
}

// Equal positions mean empty. In a ring of 8, reading at 6 and writing at 2 leaves 4 frames. The
// acquire pairs with the release in write, so the counted frames are visible to the reader.
int AudioRBResampler::get_reader_space() const {
	const int r = rb_read_pos.load(std::memory_order_relaxed);
	const int w = rb_write_pos.load(std::memory_order_acquire);
	if (r == w) {
		return 0;
	}
	if (w > r) {
		return w - r;
	}
	return int(w - r + int(rb_len));
}

// One frame is always left free, because a full ring would otherwise have equal positions and look
// empty. In a ring of 8, reading at 2 and writing at 6 leaves room for 3.
int AudioRBResampler::get_writer_space() const {
	const int r = rb_read_pos.load(std::memory_order_acquire);
	const int w = rb_write_pos.load(std::memory_order_relaxed);
	if (r == w) {
		return int(rb_len) - 1;
	}
	if (w < r) {
		return r - w - 1;
	}
	return int(rb_len) - 1 - (w - r);
}

// Free space is not checked here: p_frames must not exceed get_writer_space, or unread frames are
// overwritten.
void AudioRBResampler::write(uint32_t p_frames) {
	ERR_FAIL_COND(p_frames >= rb_len);
	if (!rb) {
		return;
	}
	uint32_t wp = uint32_t(rb_write_pos.load(std::memory_order_relaxed));
	for (uint32_t i = 0; i < p_frames; i++) {
		for (uint32_t c = 0; c < channels; c++) {
			rb[(wp * channels) + c] = read_buf[i * channels + c];
		}
		wp = (wp + 1) & rb_mask;
	}
	// Published after the frames are in the ring.
	rb_write_pos.store(int(wp), std::memory_order_release);
}

int AudioRBResampler::get_num_of_ready_frames() const {
	if (!is_ready()) {
		return 0;
	}
	const uint32_t increment = get_increment();
	// The step rounds down to 0 when the target rate is more than 8192 times the source rate; the
	// division below needs it positive.
	if (increment == 0) {
		return 0;
	}
	return int((int64_t(get_reader_space()) << MIX_FRAC_BITS) / int64_t(increment));
}

// Writes p_todo frames and returns how many whole source frames were passed. read starts from the
// carried fraction alone: a fraction of 4096 and two steps of 7526 make 19148, so 2 frames are
// passed and 2764 is carried on in offset.
uint32_t AudioRBResampler::resample(AudioFrame *p_dest, uint32_t p_todo, uint32_t p_increment) {
	uint64_t read = offset & MIX_FRAC_MASK;
	const uint64_t wrap = (uint64_t(1) << (rb_bits + MIX_FRAC_BITS)) - 1;

	for (uint32_t i = 0; i < p_todo; i++) {
		offset = (offset + p_increment) & wrap;
		read += p_increment;
		const uint32_t pos = uint32_t(offset >> MIX_FRAC_BITS);
		const float frac = float(uint32_t(offset & MIX_FRAC_MASK)) * 0.0001220703125f;
		ERR_FAIL_COND_V(pos >= rb_len, 0);
		const uint32_t pos_next = (pos + 1) & rb_mask;

		if (channels == 1) {
			const float v0 = rb[pos];
			const float v0n = rb[pos_next];
			const float x = v0 + (v0n - v0) * frac;
			p_dest[i] = AudioFrame(x, x);
		} else {
			// With 4 or 6 channels only the first two are heard.
			const float v0 = rb[pos * channels + 0];
			const float v1 = rb[pos * channels + 1];
			const float v0n = rb[pos_next * channels + 0];
			const float v1n = rb[pos_next * channels + 1];
			p_dest[i] = AudioFrame(v0 + (v0n - v0) * frac, v1 + (v1n - v1) * frac);
		}
	}
	return uint32_t(read >> MIX_FRAC_BITS);
}

// Returns false, with p_dest untouched, only without a ring or for a negative count; a ring that
// has run dry still returns true and gives silence.
bool AudioRBResampler::mix(AudioFrame *p_dest, int p_frames) {
	if (!rb || p_frames < 0) {
		return false;
	}
	const uint32_t increment = get_increment();
	const int read_space = get_reader_space();
	int target_todo = MIN(get_num_of_ready_frames(), p_frames);

	uint32_t src_read = 0;
	switch (channels) {
		case 1:
		case 2:
		case 4:
		case 6:
			src_read = resample(p_dest, uint32_t(target_todo), increment);
			break;
		default:
			break;
	}
	if (src_read > uint32_t(read_space)) {
		src_read = uint32_t(read_space);
	}
	// Released after the frames passed over were read.
	rb_read_pos.store(int((uint32_t(rb_read_pos.load(std::memory_order_relaxed)) + src_read) & rb_mask), std::memory_order_release);

	if (p_frames > target_todo) {
		// The data ran short: fade out what there is, silence after.
		for (int i = 0; i < target_todo; i++) {
			// Four ready frames get gains of 1, 0.75, 0.5 and 0.25. With none ready the loop is
			// skipped, so nothing is divided by zero.
			p_dest[i] = p_dest[i] * float(target_todo - i) / float(target_todo);
		}
		for (int i = target_todo; i < p_frames; i++) {
			p_dest[i] = AudioFrame(0, 0);
		}
	}
	return true;
}

AudioRBResampler::~AudioRBResampler() {
	release();
}
