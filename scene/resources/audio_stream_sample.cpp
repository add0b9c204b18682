/*
 * Plays 8-bit, 16-bit and IMA ADPCM sample data at a variable rate, with or without a loop, and
 * saves the two uncompressed formats as WAV. The sample owns one block, its data between two
 * zeroed margins, while each playback keeps a reference to the sample and its own position,
 * direction and decoder state. start prepares that state; mix then cuts each output block into
 * segments ending at a loop point, at the end of the data or at the end of the block, and
 * do_resample fills them. Positions are fixed-point numbers with MIX_FRAC_LEN units to a source
 * frame. Setters change what mix reads under the audio server's lock.
 */
#include "scene/resources/audio_stream_sample.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "servers/audio/audio_ima_adpcm.h"
#include "servers/audio_server.h"

// A step above this many position units per output frame (8,192 source frames) is held
// to it, so that neither the step nor the positions it reaches can overflow, and an
// ADPCM decoder, which must decode every code it passes, has a bounded frame.
static const float MAX_FINCREMENT = 67108864.0f;

// ---- Playback ----

void AudioStreamPlaybackSample::start(float p_from_pos) {
	// Each ADPCM code builds on the state left by the one before it, so this format can only begin
	// at frame 0 with a cleared decoder, and p_from_pos has no effect on it.
	if (sample->format == AudioStreamSample::FORMAT_IMA_ADPCM) {
		for (int i = 0; i < 2; i++) {
			ima_adpcm[i].step_index = 0;
			ima_adpcm[i].predictor = 0;
			ima_adpcm[i].loop_step_index = 0;
			ima_adpcm[i].loop_predictor = 0;
			// -1 means that nothing is decoded yet, so the first output frame asks for code 0.
			// loop_pos holds the largest 32-bit value until mix puts the real loop begin there.
			ima_adpcm[i].last_nibble = -1;
			ima_adpcm[i].loop_pos = 0x7FFFFFFF;
		}
		offset = 0;
	} else {
		seek(p_from_pos);
	}
	// A ping-pong or backward loop may have left the direction reversed in an earlier run.
	sign = 1;
	active = true;
}

// offset is kept, so get_playback_position still tells where playback stopped, while mix writes
// silence from now on.
void AudioStreamPlaybackSample::stop() {
	active = false;
}

bool AudioStreamPlaybackSample::is_playing() const {
	return active;
}

int AudioStreamPlaybackSample::get_loop_count() const {
	return 0;
}

float AudioStreamPlaybackSample::get_playback_position() const {
	// The shift drops the fraction, so the result moves in whole source frames: frame 22050 at a
	// mix_rate of 44100 gives 0.5 seconds.
	return float(offset >> MIX_FRAC_BITS) / float(sample->mix_rate);
}

void AudioStreamPlaybackSample::seek(float p_time) {
	if (sample->format == AudioStreamSample::FORMAT_IMA_ADPCM) {
		return; // The decoder only runs forward from the start.
	}
	const float length = sample->get_length();
	if (p_time < 0) {
		p_time = 0;
	} else if (p_time >= length) {
		// A time at or past the end moves to one millisecond before it: with a length of 2
		// seconds, 5 becomes 1.999.
		p_time = float(double(length) - 0.001);
	}
	float frames = p_time * float(sample->mix_rate);
	// A position that no 32-bit frame index holds (or not a number) stays at the start
	// of the data rather than reach an undefined conversion.
	if (!(frames > -2147483648.0f && frames < 2147483648.0f)) {
		frames = 0.0f;
	}
	// The frame is widened before the multiplication, because frame 300,000 times 8,192 units
	// already exceeds 32 bits.
	offset = int64_t(int32_t(frames)) * MIX_FRAC_LEN;
}

// One typed read of the sample's values, taking anything outside the block as silence.
template <class Depth>
static inline int32_t read_value(const Depth *p_src, int64_t p_index, int64_t p_first, int64_t p_last) {
	if (p_index < p_first || p_index > p_last) {
		return 0;
	}
	return int32_t(p_src[p_index]);
}

// Writes p_amount frames starting at r_offset, moving by p_increment units per frame, and stores
// the position reached in r_offset, where the next segment goes on. A negative step plays
// uncompressed data backwards. For ADPCM the step must be positive, since the decoder cannot go
// back.
template <class Depth, bool is_stereo, bool is_ima_adpcm>
void AudioStreamPlaybackSample::do_resample(const void *p_src, AudioFrame *p_dst, int64_t &r_offset, int32_t p_increment,
		uint32_t p_amount, uint32_t p_data_bytes) {
	// The values (or ADPCM bytes) that may be read: the data and its zero margins.
	const int64_t pad_values = AudioStreamSample::DATA_PAD / int64_t(sizeof(Depth));
	const int64_t first = -pad_values;
	const int64_t last = int64_t(p_data_bytes) / int64_t(sizeof(Depth)) + pad_values - 1;
	int64_t pos = r_offset;

	if (is_ima_adpcm) {
		const uint8_t *bytes = static_cast<const uint8_t *>(p_src);
		const int64_t byte_end = int64_t(p_data_bytes) + AudioStreamSample::DATA_PAD;
		const int channels = is_stereo ? 2 : 1;
		while (p_amount) {
			p_amount--;
			const int64_t sample_pos = pos >> MIX_FRAC_BITS;
			// Decodes up to and including the code for sample_pos. A step over several frames
			// still decodes all codes between, as each changes the predictor; with a step below
			// one frame, some output frames need no new code and repeat the last value. Channel 0
			// speaks for both channels, which advance together.
			while (sample_pos > ima_adpcm[0].last_nibble) {
				const int64_t next = int64_t(ima_adpcm[0].last_nibble) + 1;
				// A byte holds two codes of one channel, and in stereo the channels take turns
				// byte by byte. For code 5 in stereo, 5 / 2 * 2 gives 4, so the left channel reads
				// byte 4 and the right one byte 5.
				const int64_t byte_base = (next / 2) * channels;
				// Past the data every code is 0, and once the step index has fallen to 0 a
				// 0 code changes nothing: the rest of a long jump can be skipped.
				if (byte_base >= int64_t(p_data_bytes) && ima_adpcm[0].step_index == 0 &&
						(!is_stereo || ima_adpcm[1].step_index == 0)) {
					// The target is held to 32 bits, so last_nibble may stay below sample_pos.
					// That is why a break ends the loop here and not its condition.
					const int32_t target = sample_pos > INT32_MAX ? INT32_MAX : int32_t(sample_pos);
					for (int c = 0; c < channels; c++) {
						ImaAdpcmState &st = ima_adpcm[c];
						// The skip may pass the loop begin without decoding it. As the state no
						// longer changes, the present one is also the one at loop_pos; without
						// saving it, the loop would restart from stale values.
						if (st.loop_pos > st.last_nibble && st.loop_pos <= target) {
							st.loop_step_index = st.step_index;
							st.loop_predictor = st.predictor;
						}
						st.last_nibble = target;
					}
					break;
				}
				for (int c = 0; c < channels; c++) {
					ImaAdpcmState &st = ima_adpcm[c];
					st.last_nibble++;
					const int64_t byte_index = byte_base + c;
					uint8_t nibble = 0;
					if (byte_index >= 0 && byte_index < byte_end) {
						nibble = bytes[byte_index];
					}
					// The low half of a byte is the even code and the high half the odd one: 0x3A
					// yields 0xA first and then 3.
					if (st.last_nibble & 1) {
						nibble >>= 4;
					}
					nibble &= 0xF;

					// The step is looked up with the index from before this code; the index
					// changed below counts only from the next code on.
					const int32_t step = ima_adpcm_step_table[st.step_index];
					int32_t step_index = st.step_index + ima_adpcm_index_table[nibble];
					step_index = step_index < 0 ? 0 : (step_index > 88 ? 88 : step_index);
					st.step_index = int16_t(step_index);

					// Held at full width, as the standard decoder does: the largest sums
					// would wrap in 16 bits.
					int32_t diff = step >> 3;
					// Bits 0 to 2 add a quarter, a half and the whole step to the initial eighth,
					// and bit 3 is the sign. With a step of 16, code 13 (binary 1101) gives 2 + 4
					// + 16 = 22, negated to -22.
					if (nibble & 1) {
						diff += step >> 2;
					}
					if (nibble & 2) {
						diff += step >> 1;
					}
					if (nibble & 4) {
						diff += step;
					}
					if (nibble & 8) {
						diff = -diff;
					}
					int32_t predictor = st.predictor + diff;
					predictor = predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
					st.predictor = predictor;

					// Saved after the code has been applied, so the state already includes the
					// code at loop_pos. This is why mix sets last_nibble to loop_begin itself when
					// it jumps back, and not to one less.
					if (st.last_nibble == st.loop_pos) {
						st.loop_step_index = st.step_index;
						st.loop_predictor = st.predictor;
					}
				}
			}
			// 32767 becomes exactly 1.0, so the lowest value, -32768, lands slightly below -1.0.
			const float left = float(double(ima_adpcm[0].predictor) / 32767.0);
			const float right = is_stereo ? float(double(ima_adpcm[1].predictor) / 32767.0) : left;
			*p_dst++ = AudioFrame(left, right);
			pos += p_increment;
		}
		r_offset = pos;
		return;
	}

	const Depth *src = static_cast<const Depth *>(p_src);
	// 8-bit values are raised to the 16-bit range so that both depths share one divisor: 64
	// becomes 16384, about 0.5.
	const int shift = sizeof(Depth) == 1 ? 8 : 0;
	// The reads of the first and last frame bound all others: the position moves one way
	// through a segment. Inside the block the reads need no checks.
	const int64_t last_pos = (pos + int64_t(p_increment) * int64_t(p_amount > 0 ? p_amount - 1 : 0)) >> MIX_FRAC_BITS;
	const int64_t first_pos = pos >> MIX_FRAC_BITS;
	const int64_t low = first_pos < last_pos ? first_pos : last_pos;
	const int64_t high = first_pos < last_pos ? last_pos : first_pos;
	// A frame is interpolated with the one after it, so mono reads the values p and p + 1, and
	// stereo reads 2p to 2p + 3.
	const int64_t reach = is_stereo ? 3 : 1;
	const int64_t scale = is_stereo ? 2 : 1;
	// One test covers the whole segment. If either end would leave the block, all reads of the
	// segment go through read_value.
	const bool checked = low * scale < first || high * scale + reach > last;

	while (p_amount) {
		p_amount--;
		// Shift and mask agree below zero as well: position -1 is frame -1 with the fraction
		// 8,191, just short of frame 0.
		const int64_t p = pos >> MIX_FRAC_BITS;
		const int32_t frac = int32_t(pos & MIX_FRAC_MASK);
		if (is_stereo) {
			int32_t a_l, b_l, a_r, b_r;
			if (checked) {
				a_l = read_value(src, 2 * p, first, last);
				a_r = read_value(src, 2 * p + 1, first, last);
				b_l = read_value(src, 2 * p + 2, first, last);
				b_r = read_value(src, 2 * p + 3, first, last);
			} else {
				a_l = src[2 * p];
				a_r = src[2 * p + 1];
				b_l = src[2 * p + 2];
				b_r = src[2 * p + 3];
			}
			// Multiplied instead of shifted, since shifting a negative value left was undefined
			// before C++20.
			a_l *= 1 << shift;
			a_r *= 1 << shift;
			b_l *= 1 << shift;
			b_r *= 1 << shift;
			// A straight line from this frame to the next: from 1000 to 2000 with a fraction of
			// 2,048 out of 8,192 gives 1250. The largest product, a difference of 65,535 times
			// 8,191, still fits in 32 bits.
			const int32_t l = a_l + (((b_l - a_l) * frac) >> MIX_FRAC_BITS);
			const int32_t r = a_r + (((b_r - a_r) * frac) >> MIX_FRAC_BITS);
			*p_dst++ = AudioFrame(float(double(l) / 32767.0), float(double(r) / 32767.0));
		} else {
			int32_t a, b;
			if (checked) {
				a = read_value(src, p, first, last);
				b = read_value(src, p + 1, first, last);
			} else {
				a = src[p];
				b = src[p + 1];
			}
			a *= 1 << shift;
			b *= 1 << shift;
			const int32_t v = a + (((b - a) * frac) >> MIX_FRAC_BITS);
			const float f = float(double(v) / 32767.0);
			*p_dst++ = AudioFrame(f, f);
		}
		pos += p_increment;
	}
	r_offset = pos;
}

// Fills all p_frames frames, with silence where there is nothing to play. offset, sign, active and
// the decoder state carry over to the next call, so that consecutive blocks join without a gap.
void AudioStreamPlaybackSample::mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) {
	if (p_frames <= 0) {
		return;
	}
	const AudioStreamSample *s = sample.ptr();
	const AudioStreamSample::Format format = s->format;
	const bool known_format = format == AudioStreamSample::FORMAT_8_BITS || format == AudioStreamSample::FORMAT_16_BITS ||
			format == AudioStreamSample::FORMAT_IMA_ADPCM;
	// Missing data alone gives silence but leaves active as it was, so playback goes on from the
	// same offset once set_data has supplied a block.
	if (!s->data || !active || !known_format) {
		// A format the playback cannot read has nothing to play.
		if (!known_format) {
			active = false;
		}
		for (int i = 0; i < p_frames; i++) {
			p_buffer[i] = AudioFrame(0, 0);
		}
		return;
	}

	const int64_t loop_begin_fp = int64_t(s->loop_begin) * MIX_FRAC_LEN;
	const int64_t loop_end_fp = int64_t(s->loop_end) * MIX_FRAC_LEN;
	const int64_t length_fp = s->get_frame_count() * MIX_FRAC_LEN;
	const bool looping = s->loop_mode != AudioStreamSample::LOOP_DISABLED;
	// These limits are where a segment ends in either direction: the loop points when looping,
	// otherwise the start and the end of the data.
	const int64_t begin_limit = looping ? loop_begin_fp : 0;
	const int64_t end_limit = looping ? loop_end_fp : length_fp;
	const bool is_stereo = s->stereo;
	const bool ima = format == AudioStreamSample::FORMAT_IMA_ADPCM;

	// ADPCM is left out because its decoder cannot run backwards; it keeps the forward direction
	// that start has set.
	if (s->loop_mode == AudioStreamSample::LOOP_BACKWARD && !ima) {
		sign = -1;
	}

	AudioServer *server = AudioServer::get_singleton();
	const float base_rate = server ? server->get_global_rate_scale() * server->get_mix_rate() : 44100.0f;
	// The step in position units: a 22050 Hz sample at a scale of 1 and a base rate of 44100 moves
	// 0.5 * 8,192 = 4,096 units per output frame.
	float fincrement = (float(s->mix_rate) * p_rate_scale) / base_rate * float(MIX_FRAC_LEN);
	if (fincrement > MAX_FINCREMENT) {
		fincrement = MAX_FINCREMENT;
	}
	// The step is at least 1, so that each frame moves on and the division by increment below is
	// not by zero. A zero or negative scale ends up at 1 too, as does a result that is not a
	// number, because the comparison is then false.
	int32_t increment = fincrement > 1.0f ? int32_t(fincrement) : 1;
	increment *= sign;

	AudioStreamSample::LoopMode loop_format = s->loop_mode;
	// ADPCM plays each loop mode as a forward loop. loop_pos tells do_resample at which code to
	// save the state that the jump back restores.
	if (ima && looping) {
		ima_adpcm[0].loop_pos = s->loop_begin;
		ima_adpcm[1].loop_pos = s->loop_begin;
		loop_format = AudioStreamSample::LOOP_FORWARD;
	}

	// src points at the first data byte, so the front margin is reached with negative indexes.
	const uint8_t *src = static_cast<const uint8_t *>(s->data) + AudioStreamSample::DATA_PAD;
	const uint32_t data_bytes = s->data_bytes;
	int remaining = p_frames;
	AudioFrame *dst = p_buffer;

	while (remaining > 0) {
		if (increment < 0) {
			if (loop_format != AudioStreamSample::LOOP_DISABLED && offset < loop_begin_fp) {
				if (loop_format == AudioStreamSample::LOOP_PING_PONG) {
					// The overshoot is mirrored at the loop begin: with loop_begin at frame 100
					// and the offset at 98.5, playback turns round and goes on from 101.5.
					offset = loop_begin_fp + (loop_begin_fp - offset);
					increment = -increment;
					sign = -sign;
				} else {
					// The overshoot is carried over to the other end: in a loop from 100 to 200,
					// frame 97 continues at 197, which keeps the loop in time.
					offset = loop_end_fp - (loop_begin_fp - offset);
				}
			} else if (offset < 0) {
				active = false;
				// The frames of the block that are not written yet are silenced after the loop.
				break;
			}
		} else {
			if (loop_format != AudioStreamSample::LOOP_DISABLED && offset >= loop_end_fp) {
				if (loop_format == AudioStreamSample::LOOP_PING_PONG) {
					offset = loop_end_fp - (offset - loop_end_fp);
					increment = -increment;
					sign = -sign;
				} else if (ima) {
					// Brings back the decoder state saved at loop_begin. Playback goes on from
					// exactly that frame, so an overshoot past loop_end is dropped here, unlike in
					// the other formats.
					for (int i = 0; i < 2; i++) {
						ima_adpcm[i].step_index = ima_adpcm[i].loop_step_index;
						ima_adpcm[i].predictor = ima_adpcm[i].loop_predictor;
						ima_adpcm[i].last_nibble = s->loop_begin;
					}
					offset = loop_begin_fp;
				} else {
					// In a loop from 100 to 200, an offset at frame 203 continues at 103.
					offset = loop_begin_fp + (offset - loop_end_fp);
				}
			} else if (offset >= length_fp) {
				active = false;
				break;
			}
		}

		const int64_t limit = increment < 0 ? begin_limit : end_limit;
		// A segment longer than a 32-bit count is still a long segment, not a wrapped one.
		int64_t aux = (limit - offset) / increment;
		if (aux > INT32_MAX - 1) {
			aux = INT32_MAX - 1;
		} else if (aux < INT32_MIN) {
			aux = INT32_MIN;
		}
		// The whole steps that fit, plus the frame at the present position; the bound above is one
		// below the maximum to leave room for this addition. With 10 units to go and a step of 4,
		// 10 / 4 + 1 = 3 frames are read at 0, 4 and 8. The offset is then 12, past the limit, and
		// the checks at the top of the loop take over.
		int32_t target = int32_t(aux) + 1;
		if (target > remaining) {
			target = remaining;
		}
		// Catches a loop that cannot move on. With loop_begin and loop_end both 0 and a step of
		// 8,192, uncompressed data plays one frame; after that (0 - 8,192) / 8,192 + 1 is 0.
		// Without the stop, remaining would not shrink and this loop would not end.
		if (target <= 0) {
			active = false;
			break;
		}
		remaining -= target;

		switch (format) {
			case AudioStreamSample::FORMAT_8_BITS:
				if (is_stereo) {
					do_resample<int8_t, true, false>(src, dst, offset, increment, uint32_t(target), data_bytes);
				} else {
					do_resample<int8_t, false, false>(src, dst, offset, increment, uint32_t(target), data_bytes);
				}
				break;
			case AudioStreamSample::FORMAT_16_BITS:
				if (is_stereo) {
					do_resample<int16_t, true, false>(src, dst, offset, increment, uint32_t(target), data_bytes);
				} else {
					do_resample<int16_t, false, false>(src, dst, offset, increment, uint32_t(target), data_bytes);
				}
				break;
			// The format was checked at the top, so only ADPCM is left for this case. int8_t as
			// Depth fits it because its data is addressed in bytes.
			default:
				if (is_stereo) {
					do_resample<int8_t, true, true>(src, dst, offset, increment, uint32_t(target), data_bytes);
				} else {
					do_resample<int8_t, false, true>(src, dst, offset, increment, uint32_t(target), data_bytes);
				}
				break;
		}
		dst += target;
	}

	// remaining is lowered only once a segment is certain to be written, so after a break p_frames
	// - remaining is the exact number of frames filled so far.
	for (int i = p_frames - remaining; i < p_frames; i++) {
		p_buffer[i] = AudioFrame(0, 0);
	}
}

// ---- Sample ----

void AudioStreamSample::register_base_extension() {
	ClassDB::register_resource_extension(StringName("sample"), StringName("AudioStreamSample"));
}

// What the playbacks read while they mix changes only under the server lock, so that a
// block is mixed from one shape of the sample.
void AudioStreamSample::set_format(Format p_format) {
	const AudioLock lock;
	format = p_format;
}

void AudioStreamSample::set_loop_mode(LoopMode p_loop_mode) {
	const AudioLock lock;
	loop_mode = p_loop_mode;
}

void AudioStreamSample::set_loop_begin(int p_frame) {
	const AudioLock lock;
	loop_begin = p_frame;
}

void AudioStreamSample::set_loop_end(int p_frame) {
	const AudioLock lock;
	loop_end = p_frame;
}

void AudioStreamSample::set_stereo(bool p_enable) {
	const AudioLock lock;
	stereo = p_enable;
}

void AudioStreamSample::set_mix_rate(int p_hz) {
	// get_length and get_playback_position divide by mix_rate, so zero must not get in.
	ERR_FAIL_COND(p_hz == 0);
	// A negative rate would step the playback backwards through nothing it can play.
	ERR_FAIL_COND(p_hz < 0);
	const AudioLock lock;
	mix_rate = p_hz;
}

// A frame is one moment across all channels. 10 bytes of 16-bit stereo hold 5 values and therefore
// 2 whole frames; the odd value is not counted. ADPCM packs two codes into a byte, and an unknown
// format counts as empty.
int64_t AudioStreamSample::get_frame_count() const {
	int64_t frames;
	switch (format) {
		case FORMAT_8_BITS:
			frames = data_bytes;
			break;
		case FORMAT_16_BITS:
			frames = data_bytes / 2;
			break;
		case FORMAT_IMA_ADPCM:
			frames = int64_t(data_bytes) * 2;
			break;
		default:
			return 0;
	}
	if (stereo) {
		frames /= 2;
	}
	return frames;
}

float AudioStreamSample::get_length() const {
	return float(get_frame_count()) / float(mix_rate);
}

// Takes no lock itself: set_data calls it with the lock already held. data_owner is null for a
// block that was allocated without an audio server, and such a block goes back to Memory. The
// fields are cleared, so that a second call does nothing.
void AudioStreamSample::free_data() {
	if (!data) {
		return;
	}
	if (data_owner && data_owner == AudioServer::get_singleton()) {
		data_owner->audio_data_free(data);
	} else {
		Memory::free_static(data);
	}
	data = nullptr;
	data_bytes = 0;
	data_owner = nullptr;
}

// The lock is held from the release of the old block until the fields describe the new one, so
// that mix does not read a freed block. After an empty p_data or a failed allocation the sample
// has no data, which mix plays as silence.
void AudioStreamSample::set_data(const PoolByteArray &p_data) {
	AudioServer *server = AudioServer::get_singleton();
	if (server) {
		server->lock();
	}
	free_data();
	const int len = p_data.size();
	if (len > 0) {
		const uint32_t alloc_len = uint32_t(len) + DATA_PAD * 2;
		void *block = server ? server->audio_data_alloc(alloc_len) : Memory::alloc_static(alloc_len);
		if (block) {
			// The margins must be zero because do_resample reads into them: the last frame, for
			// example, is interpolated with the value after it.
			memset(block, 0, alloc_len);
			PoolByteArray::Read r = p_data.read();
			memcpy(static_cast<uint8_t *>(block) + DATA_PAD, r.ptr(), size_t(len));
			data = block;
			data_bytes = uint32_t(len);
			data_owner = server;
		}
	}
	if (server) {
		server->unlock();
	}
}

// Returns a copy of the data without the margins, the same bytes that set_data was given.
PoolByteArray AudioStreamSample::get_data() const {
	PoolByteArray out;
	if (data && data_bytes) {
		if (out.resize(int(data_bytes)) == OK) {
			PoolByteArray::Write w = out.write();
			memcpy(w.ptr(), static_cast<const uint8_t *>(data) + DATA_PAD, data_bytes);
		}
	}
	return out;
}

// ADPCM is turned down before the file is opened, so no empty file is left behind. The other
// formats get the usual 44-byte header followed by the values.
Error AudioStreamSample::save_to_wav(const String &p_path) {
	if (format == FORMAT_IMA_ADPCM) {
		WARN_PRINT("Saving IMA_ADPC samples are not supported yet");
		return ERR_UNAVAILABLE;
	}

	String path = p_path;
	// The comparison is case-sensitive, so "a.WAV" is saved as "a.WAV.wav".
	if (path.substr(path.length() - 4, 4) != ".wav") {
		path += ".wav";
	}

	FileAccess *file = FileAccess::open(path, FileAccess::WRITE);
	ERR_FAIL_COND_V(!file, ERR_FILE_CANT_WRITE);

	const uint32_t channels = stereo ? 2 : 1;
	const uint32_t bytes_per_sample = format == FORMAT_16_BITS ? 2 : 1;
	// An odd last byte of 16-bit data is no whole value and is not written, so the sizes
	// count only the bytes that are.
	const uint32_t written_bytes = format == FORMAT_16_BITS ? data_bytes / 2 * 2 : data_bytes;

	file->store_string("RIFF");
	// This size counts what follows the field: 36 header bytes, made up of 4 for "WAVE", 24 for
	// the format chunk and 8 for the head of the data chunk, plus the values. 101 bytes of 16-bit
	// data write 100 and give 136 here.
	file->store_32(written_bytes + 36);
	file->store_string("WAVE");
	file->store_string("fmt ");
	// Sixteen bytes of format follow: 1 for plain PCM, channels, rate, bytes per second, bytes per
	// frame and bits per value. For 16-bit stereo at 44100 Hz the last three are 176400, 4 and 16.
	file->store_32(16);
	file->store_16(1);
	file->store_16(uint16_t(channels));
	file->store_32(uint32_t(mix_rate));
	file->store_32(uint32_t(mix_rate) * channels * bytes_per_sample);
	file->store_16(uint16_t(channels * bytes_per_sample));
	file->store_16(uint16_t(bytes_per_sample * 8));
	file->store_string("data");
	file->store_32(written_bytes);

	const PoolByteArray bytes = get_data();
	if (bytes.size() > 0) {
		PoolByteArray::Read r = bytes.read();
		const uint8_t *src = r.ptr();
		if (format == FORMAT_8_BITS) {
			// WAV holds 8-bit samples unsigned.
			Vector<uint8_t> converted;
			converted.resize(int(data_bytes));
			uint8_t *dst = converted.ptrw();
			for (uint32_t i = 0; i < data_bytes; i++) {
				// The signed values -128, 0 and 127 become 0, 128 and 255. -128 is held as byte
				// 128, and 128 + 128 = 256 is cut to 0 by the cast.
				dst[i] = uint8_t(src[i] + 128);
			}
			file->store_buffer(dst, data_bytes);
		} else {
			for (uint32_t i = 0; i < data_bytes / 2; i++) {
				// The value is put together low byte first, whatever the byte order of the
				// machine.
				file->store_16(uint16_t(src[i * 2] | (src[i * 2 + 1] << 8)));
			}
		}
	}

	// A full disk or a failed write must not read as a saved file.
	file->flush();
	if (file->get_error() != OK) {
		file->close_discarding();
		free_object(file);
		ERR_FAIL_V_MSG(ERR_FILE_CANT_WRITE, "Could not write the WAV file.");
	}
	// Closing can fail as well, so the error is read once more after it, and before the file
	// object is freed. ERR_FILE_EOF does not count as a failure here.
	file->close();
	const Error closed = file->get_error();
	free_object(file);
	ERR_FAIL_COND_V(closed != OK && closed != ERR_FILE_EOF, ERR_FILE_CANT_WRITE);
	return OK;
}

Ref<AudioStreamPlayback> AudioStreamSample::instance_playback() {
	Ref<AudioStreamPlaybackSample> playback;
	playback.create_new();
	// The reference keeps the sample and its data alive for as long as the playback exists. Each
	// call makes a separate playback, so one sample can sound several times at once from different
	// positions.
	playback->sample = Ref<AudioStreamSample>(this);
	return playback;
}

String AudioStreamSample::get_stream_name() const {
	return String();
}

AudioStreamSample::~AudioStreamSample() {
	free_data();
}

// The methods are bound first because the properties below refer to them by name as setters and
// getters, so a renamed method must be changed in both places.
void AudioStreamSample::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_data", &AudioStreamSample::set_data);
	ClassDB::bind_method("get_data", &AudioStreamSample::get_data);
	ClassDB::bind_method("set_format", &AudioStreamSample::set_format);
	ClassDB::bind_method("get_format", &AudioStreamSample::get_format);
	ClassDB::bind_method("set_loop_mode", &AudioStreamSample::set_loop_mode);
	ClassDB::bind_method("get_loop_mode", &AudioStreamSample::get_loop_mode);
	ClassDB::bind_method("set_loop_begin", &AudioStreamSample::set_loop_begin);
	ClassDB::bind_method("get_loop_begin", &AudioStreamSample::get_loop_begin);
	ClassDB::bind_method("set_loop_end", &AudioStreamSample::set_loop_end);
	ClassDB::bind_method("get_loop_end", &AudioStreamSample::get_loop_end);
	ClassDB::bind_method("set_mix_rate", &AudioStreamSample::set_mix_rate);
	ClassDB::bind_method("get_mix_rate", &AudioStreamSample::get_mix_rate);
	ClassDB::bind_method("set_stereo", &AudioStreamSample::set_stereo);
	ClassDB::bind_method("is_stereo", &AudioStreamSample::is_stereo);
	ClassDB::bind_method("save_to_wav", &AudioStreamSample::save_to_wav);

	// The raw bytes are kept out of the editor by the usage flag.
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_data", "get_data");
	// The words of an enum hint are numbered from 0 in the order given, so they must follow the
	// values of Format; the loop_mode words below must follow LoopMode in the same way.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "format", PROPERTY_HINT_ENUM, "8-Bit,16-Bit,IMA-ADPCM"),
			"set_format", "get_format");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "loop_mode", PROPERTY_HINT_ENUM, "Disabled,Forward,Ping-Pong,Backward"),
			"set_loop_mode", "get_loop_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "loop_begin"), "set_loop_begin", "get_loop_begin");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "loop_end"), "set_loop_end", "get_loop_end");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mix_rate"), "set_mix_rate", "get_mix_rate");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stereo"), "set_stereo", "is_stereo");

	ClassDB::bind_integer_constant(cls, StringName(), "FORMAT_8_BITS", FORMAT_8_BITS);
	ClassDB::bind_integer_constant(cls, StringName(), "FORMAT_16_BITS", FORMAT_16_BITS);
	ClassDB::bind_integer_constant(cls, StringName(), "FORMAT_IMA_ADPCM", FORMAT_IMA_ADPCM);
	ClassDB::bind_integer_constant(cls, StringName(), "LOOP_DISABLED", LOOP_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "LOOP_FORWARD", LOOP_FORWARD);
	ClassDB::bind_integer_constant(cls, StringName(), "LOOP_PING_PONG", LOOP_PING_PONG);
	ClassDB::bind_integer_constant(cls, StringName(), "LOOP_BACKWARD", LOOP_BACKWARD);
}
