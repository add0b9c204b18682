/*
 * Turns the audio passing through into a ring of magnitude spectra and answers queries about them.
 * The mixing side gathers samples until a span of twice the FFT size is full, transforms both
 * channels and publishes the result as the newest frame. A query estimates how far back the
 * audible moment lies, steps back through the ring by that time and reduces the wanted bins to one
 * value per channel. instance() fixes the sizes and the rate, while the tap-back position is read
 * from the effect at each query.
 */
#include "servers/audio/effects/audio_effect_spectrum_analyzer.h"

#include <algorithm>
#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/os.h"
#include "servers/audio/effects/audio_effect_pitch_shift.h"
#include "servers/audio/effects/effect_math.h"

using namespace effect_math;

// Gives 0 when there is no OS object; queries take a capture time of 0 to mean that nothing has
// been captured.
static uint64_t ticks_usec() {
	return OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
}

void AudioEffectSpectrumAnalyzerInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	const uint64_t time = ticks_usec();
	// Keeps the copy below from getting an end before its start.
	if (p_frame_count < 0) {
		p_frame_count = 0;
	}
	std::copy(p_src, p_src + p_frame_count, p_dst);

	// Real input gives a spectrum whose upper half mirrors the lower, so fft_size useful bins take
	// twice as many samples: 2048 for 1024 bins.
	const int frame_span = fft_size * 2;
	float *fftw = temporal_fft.data();
	int remaining = p_frame_count;
	while (remaining > 0) {
		const int to_fill = std::min(frame_span - temporal_fft_pos, remaining);
		for (int i = 0; i < to_fill; i++) {
			const int p = temporal_fft_pos;
			const float window = float(0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * double(p) / double(fft_size)));
			fftw[p * 2] = window * p_src->l;
			// The transform works in place and leaves its results here, so the imaginary parts
			// must be cleared for each new span.
			fftw[p * 2 + 1] = 0.0f;
			// The right channel lies behind the left's complex values: with 1024 bins the left
			// fills floats 0 to 4095 and the right starts at 4096.
			fftw[(p + frame_span) * 2] = window * p_src->r;
			fftw[(p + frame_span) * 2 + 1] = 0.0f;
			temporal_fft_pos++;
			p_src++;
		}
		remaining -= to_fill;

		if (temporal_fft_pos == frame_span) {
			fft_in_place(fftw, frame_span, -1);
			fft_in_place(fftw + frame_span * 2, frame_span, -1);

			// Written to the slot after the current one, so the frame that queries see as newest
			// stays whole until fft_pos moves on.
			const int next = (fft_pos.load(std::memory_order_relaxed) + 1) % fft_count;
			Magnitude *hw = fft_history[size_t(next)].data();
			const float divisor = float(fft_size);
			for (int i = 0; i < fft_size; i++) {
				const float lr = fftw[i * 2];
				const float li = fftw[i * 2 + 1];
				const float rr = fftw[(frame_span + i) * 2];
				const float ri = fftw[(frame_span + i) * 2 + 1];
				hw[i].l = sqrtf(lr * lr + li * li) / divisor;
				hw[i].r = sqrtf(rr * rr + ri * ri) / divisor;
			}
			fft_pos.store(next, std::memory_order_release);
			temporal_fft_pos = 0;
		}
	}

	// Samples gathered since the last transform are not in any frame yet, so the capture time is
	// moved back by them: 512 frames at 44100 Hz are about 11.6 ms.
	const float behind = float(temporal_fft_pos) / mix_rate;
	const double usec = double(behind) * 1000000.0;
	// Converting an infinite value or one that is not a number to an integer is undefined, and a
	// mix rate of 0 would produce one.
	const uint64_t back = std::isfinite(usec) && usec > 0.0 ? uint64_t(usec) : 0;
	last_fft_time.store(time - back, std::memory_order_release);
}

Vector2 AudioEffectSpectrumAnalyzerInstance::get_magnitude_for_frequency_range(float p_begin, float p_end,
		MagnitudeMode p_mode) const {
	const uint64_t capture = last_fft_time.load(std::memory_order_acquire);
	// No block has been processed yet.
	if (capture == 0) {
		return Vector2();
	}
	const uint64_t now = ticks_usec();
	const int current = fft_pos.load(std::memory_order_acquire);
	const uint64_t elapsed = now - capture;

	const float tap_back = base->tapback_pos;
	// Age of the newest frame plus the tap-back, less the output latency below. 5 ms of age, 10 ms
	// of tap-back and 15 ms of latency cancel out; a zero or negative result selects the newest
	// frame.
	float time = float(double(elapsed) / 1000000.0 + double(tap_back));
	const double latency = AudioServer::get_singleton() ? AudioServer::get_singleton()->get_output_latency() : 0.0;
	time = float(double(time) - latency);

	const float step = float(fft_size) / mix_rate;
	int fft_index = current;
	// The number of turns the loop below would take: it stops once time is no greater than step,
	// so an exact multiple takes one turn fewer. A count that is not finite leaves the newest
	// frame selected.
	const double steps_needed = std::ceil(double(time) / double(step)) - 1.0;
	if (std::isfinite(steps_needed) && steps_needed > double(fft_count) * 2.0) {
		// Long after the last block: the steps are taken modulo the ring at once, so the
		// walk ends however long the bus was silent.
		const int64_t back = int64_t(std::fmod(steps_needed, double(fft_count)));
		// Adding fft_count keeps the remainder from going negative: from index 1, 3 back in a ring
		// of 5 is 3.
		fft_index = int((int64_t(current) - back % fft_count + fft_count) % fft_count);
	} else if (std::isfinite(steps_needed)) {
		// With a step of 23.2 ms, a time of 50 ms drops to 26.8 and then 3.6, which is two frames
		// back.
		while (time > step) {
			time -= step;
			fft_index--;
			if (fft_index < 0) {
				fft_index = fft_count - 1;
			}
		}
	}

	const double half_rate = double(mix_rate * 0.5f);
	auto bin = [&](float p_hz) {
		// The bins cover 0 to half the rate evenly: 440 Hz with 1024 bins at 44100 Hz is 20.4, so
		// bin 20. Frequencies outside are held to the first or last bin.
		const double at = double(p_hz * float(fft_size)) / half_rate;
		return int(clamped_trunc(at, 0, fft_size - 1, 0));
	};
	int begin_pos = bin(p_begin);
	int end_pos = bin(p_end);
	// The limits may come in either order.
	if (begin_pos > end_pos) {
		std::swap(begin_pos, end_pos);
	}

	const Magnitude *r = fft_history[size_t(fft_index)].data();
	if (p_mode == MAGNITUDE_AVERAGE) {
		Vector2 avg;
		for (int i = begin_pos; i <= end_pos; i++) {
			avg.x += r[i].l.get();
			avg.y += r[i].r.get();
		}
		// Both ends are included, so the count is at least 1 even when the limits share a bin.
		avg.x /= float(end_pos - begin_pos + 1);
		avg.y /= float(end_pos - begin_pos + 1);
		return avg;
	}
	Vector2 max;
	for (int i = begin_pos; i <= end_pos; i++) {
		max.x = std::max(max.x, r[i].l.get());
		max.y = std::max(max.y, r[i].r.get());
	}
	return max;
}

void AudioEffectSpectrumAnalyzerInstance::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_magnitude_for_frequency_range",
			&AudioEffectSpectrumAnalyzerInstance::get_magnitude_for_frequency_range, int(MAGNITUDE_MAX));
	ClassDB::bind_integer_constant(cls, StringName(), "MAGNITUDE_AVERAGE", MAGNITUDE_AVERAGE);
	ClassDB::bind_integer_constant(cls, StringName(), "MAGNITUDE_MAX", MAGNITUDE_MAX);
}

Ref<AudioEffectInstance> AudioEffectSpectrumAnalyzer::instance() {
	Ref<AudioEffectSpectrumAnalyzerInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectSpectrumAnalyzer>(this);
	// The same sizes as the pitch shift's; the setter keeps the selector in range.
	ins->fft_size = AudioEffectPitchShift::get_fft_frame_length(fft_size);
	ins->mix_rate = mix_rate();
	ins->fft_pos.store(0, std::memory_order_relaxed);
	ins->last_fft_time.store(0, std::memory_order_relaxed);

	// Between one frame and the longest history offered; a length that is not a number
	// keeps one frame.
	float length = buffer_length;
	// The negated test catches negative lengths and values that are not numbers alike.
	if (!(length >= 0.0f)) {
		length = 0.0f;
	}
	length = std::min(length, MAX_BUFFER_LENGTH);
	// 2 s with 1024 bins at 44100 Hz is 86.1 steps, plus one and cut to 87 frames.
	const float frames = length / (float(ins->fft_size) / ins->mix_rate) + 1.0f;
	ins->fft_count = int(clamped_trunc(double(frames), 1, 1 << 20, 1));
	ins->fft_history.assign(size_t(ins->fft_count), std::vector<AudioEffectSpectrumAnalyzerInstance::Magnitude>(size_t(ins->fft_size)));
	// Two channels of 2 * fft_size samples, each a real and an imaginary float.
	ins->temporal_fft.assign(size_t(ins->fft_size) * 8, 0.0f);
	ins->temporal_fft_pos = 0;
	return ins;
}

// Sizes the ring of instances made afterwards; existing ones keep theirs.
void AudioEffectSpectrumAnalyzer::set_buffer_length(float p_seconds) {
	buffer_length = p_seconds;
}

float AudioEffectSpectrumAnalyzer::get_buffer_length() const {
	return buffer_length;
}

void AudioEffectSpectrumAnalyzer::set_tap_back_pos(float p_seconds) {
	tapback_pos = p_seconds;
}

float AudioEffectSpectrumAnalyzer::get_tap_back_pos() const {
	return tapback_pos;
}

void AudioEffectSpectrumAnalyzer::set_fft_size(FFT_Size p_fft_size) {
	// An unknown selector is refused and the old one stays.
	ERR_FAIL_INDEX(p_fft_size, FFT_SIZE_MAX);
	fft_size = p_fft_size;
}

AudioEffectSpectrumAnalyzer::FFT_Size AudioEffectSpectrumAnalyzer::get_fft_size() const {
	return fft_size;
}

void AudioEffectSpectrumAnalyzer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_buffer_length", &AudioEffectSpectrumAnalyzer::set_buffer_length);
	ClassDB::bind_method("get_buffer_length", &AudioEffectSpectrumAnalyzer::get_buffer_length);
	ClassDB::bind_method("set_tap_back_pos", &AudioEffectSpectrumAnalyzer::set_tap_back_pos);
	ClassDB::bind_method("get_tap_back_pos", &AudioEffectSpectrumAnalyzer::get_tap_back_pos);
	ClassDB::bind_method("set_fft_size", &AudioEffectSpectrumAnalyzer::set_fft_size);
	ClassDB::bind_method("get_fft_size", &AudioEffectSpectrumAnalyzer::get_fft_size);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "buffer_length", PROPERTY_HINT_RANGE, "0.1,4,0.1"),
			"set_buffer_length", "get_buffer_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "tap_back_pos", PROPERTY_HINT_RANGE, "0.1,4,0.1"),
			"set_tap_back_pos", "get_tap_back_pos");
	// The listed order must match FFT_Size, as the stored value is the position in the list: 2
	// means 1024.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fft_size", PROPERTY_HINT_ENUM, "256,512,1024,2048,4096"),
			"set_fft_size", "get_fft_size");

	AudioEffectPitchShift::bind_fft_size_constants(cls);
}
