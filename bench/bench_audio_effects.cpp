#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <fftw3.h>
#include <sox.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/string_name.h"
#include "servers/audio/effects/audio_effect_amplify.h"
#include "servers/audio/effects/audio_effect_chorus.h"
#include "servers/audio/effects/audio_effect_compressor.h"
#include "servers/audio/effects/audio_effect_delay.h"
#include "servers/audio/effects/audio_effect_distortion.h"
#include "servers/audio/effects/audio_effect_eq.h"
#include "servers/audio/effects/audio_effect_filter.h"
#include "servers/audio/effects/audio_effect_limiter.h"
#include "servers/audio/effects/audio_effect_panner.h"
#include "servers/audio/effects/audio_effect_phaser.h"
#include "servers/audio/effects/audio_effect_pitch_shift.h"
#include "servers/audio/effects/audio_effect_record.h"
#include "servers/audio/effects/audio_effect_reverb.h"
#include "servers/audio/effects/audio_effect_spectrum_analyzer.h"
#include "servers/audio/effects/audio_effect_stereo_enhance.h"

// The bus effects' process on 1,024 stereo frames at 44.1 kHz, against references in the
// same run:
// - every effect against the real time the block covers (23.2 ms): the counter
//   "of_real_time" is the fraction;
// - the 4-stage low pass and the 21-band equalizer against sox's "lowpass" (4 in series)
//   and 21 "equalizer" effects through libsox, and the compressor against sox's
//   "compand": sox runs its effects' flow functions directly on the same block;
// - the chorus, phaser, reverb and pitch shift against sox's "chorus", "phaser",
//   "reverb" and "pitch";
// - fft_in_place against FFTW's single-precision complex transform at 1024 to 8192
//   points (the radix-2 form is fixed).
// Every ratio is a measurement, none a target.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for
// interleaved medians.

namespace {

const int BLOCK = 1024;
const double RATE = 44100.0;
const double EQ21_FREQS[] = { 22, 32, 44, 63, 90, 125, 175, 250, 350, 500, 700, 1000, 1400, 2000, 2800, 4000, 5600, 8000,
	11000, 16000, 22000 };

struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		CoreNameTable::create();
		sox_init();
	}
};

void ensure_engine() {
	static EngineSetup setup;
}

std::vector<AudioFrame> block_signal() {
	std::vector<AudioFrame> s(BLOCK);
	for (int i = 0; i < BLOCK; i++) {
		s[size_t(i)] = AudioFrame(0.6f * std::sin(float(i) * 0.05f), 0.5f * std::sin(float(i) * 0.013f));
	}
	return s;
}

void run_effect(benchmark::State &state, const Ref<AudioEffect> &p_effect) {
	const std::vector<AudioFrame> in = block_signal();
	std::vector<AudioFrame> out(BLOCK);
	Ref<AudioEffectInstance> ins = p_effect->instance();
	for (auto _ : state) {
		ins->process(in.data(), out.data(), BLOCK);
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["of_real_time"] = benchmark::Counter(double(state.iterations()) * double(BLOCK) / RATE,
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
Ref<T> make() {
	ensure_engine();
	return Ref<T>(new_object<T>());
}

void BM_Amplify(benchmark::State &state) {
	Ref<AudioEffectAmplify> e = make<AudioEffectAmplify>();
	e->set_volume_db(-6.0f);
	run_effect(state, e);
}
BENCHMARK(BM_Amplify);

void BM_Panner(benchmark::State &state) {
	Ref<AudioEffectPanner> e = make<AudioEffectPanner>();
	e->set_pan(0.3f);
	run_effect(state, e);
}
BENCHMARK(BM_Panner);

void BM_StereoEnhance(benchmark::State &state) {
	Ref<AudioEffectStereoEnhance> e = make<AudioEffectStereoEnhance>();
	e->set_time_pullout(10.0f);
	e->set_surround(0.5f);
	run_effect(state, e);
}
BENCHMARK(BM_StereoEnhance);

void BM_Distortion(benchmark::State &state) {
	Ref<AudioEffectDistortion> e = make<AudioEffectDistortion>();
	e->set_mode(AudioEffectDistortion::Mode(state.range(0)));
	e->set_drive(0.5f);
	run_effect(state, e);
}
BENCHMARK(BM_Distortion)->DenseRange(0, 4);

void BM_Limiter(benchmark::State &state) {
	Ref<AudioEffectLimiter> e = make<AudioEffectLimiter>();
	e->set_threshold_db(-10.0f);
	run_effect(state, e);
}
BENCHMARK(BM_Limiter);

void BM_LowPass4Stages(benchmark::State &state) {
	Ref<AudioEffectLowPassFilter> e = make<AudioEffectLowPassFilter>();
	e->set_db(AudioEffectFilter::FILTER_24DB);
	e->set_cutoff(1000.0f);
	run_effect(state, e);
}
BENCHMARK(BM_LowPass4Stages);

void BM_EQ6(benchmark::State &state) {
	run_effect(state, make<AudioEffectEQ6>());
}
BENCHMARK(BM_EQ6);

void BM_EQ21(benchmark::State &state) {
	Ref<AudioEffectEQ21> e = make<AudioEffectEQ21>();
	for (int i = 0; i < 21; i++) {
		e->set_band_gain_db(i, float(i % 5) - 2.0f);
	}
	run_effect(state, e);
}
BENCHMARK(BM_EQ21);

void BM_Compressor(benchmark::State &state) {
	Ref<AudioEffectCompressor> e = make<AudioEffectCompressor>();
	e->set_threshold(-12.0f);
	run_effect(state, e);
}
BENCHMARK(BM_Compressor);

void BM_Delay(benchmark::State &state) {
	Ref<AudioEffectDelay> e = make<AudioEffectDelay>();
	e->set_feedback_active(true);
	run_effect(state, e);
}
BENCHMARK(BM_Delay);

void BM_Chorus(benchmark::State &state) {
	Ref<AudioEffectChorus> e = make<AudioEffectChorus>();
	e->set_voice_count(int(state.range(0)));
	run_effect(state, e);
}
BENCHMARK(BM_Chorus)->Arg(2)->Arg(4);

void BM_Phaser(benchmark::State &state) {
	run_effect(state, make<AudioEffectPhaser>());
}
BENCHMARK(BM_Phaser);

void BM_Reverb(benchmark::State &state) {
	Ref<AudioEffectReverb> e = make<AudioEffectReverb>();
	e->set_hpf(0.2f);
	run_effect(state, e);
}
BENCHMARK(BM_Reverb);

// Arguments: the FFT size selector and the oversampling.
void BM_PitchShift(benchmark::State &state) {
	Ref<AudioEffectPitchShift> e = make<AudioEffectPitchShift>();
	e->set_pitch_scale(1.5f);
	e->set_fft_size(AudioEffectPitchShift::FFT_Size(state.range(0)));
	e->set_oversampling(int(state.range(1)));
	run_effect(state, e);
}
BENCHMARK(BM_PitchShift)->Args({ 3, 4 })->Args({ 4, 32 });

// The floor under the pitch shift: the library calls its bins make in double. A stereo
// 1,024-frame block at length 2048, oversampling 4 runs four analyses of 1,025 bins,
// each one atan2 and one sin/cos pair (which the compiler joins into one sincos), so
// an iteration here makes the block's 4,100 calls into arrays, as the shifter does.
const int LIBM_CALLS_PER_BLOCK = 4 * 1025;

std::vector<double> libm_arguments(double p_range, uint32_t p_seed) {
	std::vector<double> v(static_cast<size_t>(LIBM_CALLS_PER_BLOCK));
	uint32_t x = p_seed;
	for (double &d : v) {
		x = x * 1664525u + 1013904223u;
		// Floats, as the shifter's spectra and running phases are.
		d = double(float(p_range * (double(x) / 2147483648.0 - 1.0)));
	}
	return v;
}

void BM_LibmAtan2(benchmark::State &state) {
	const std::vector<double> re = libm_arguments(50.0, 1), im = libm_arguments(50.0, 2);
	std::vector<double> out(re.size());
	for (auto _ : state) {
		for (size_t i = 0; i < re.size(); i++) {
			out[i] = std::atan2(im[i], re[i]);
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * double(re.size()),
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibmAtan2);

// Argument: the largest phase. Running phases grow with every step of a long run; past
// about 1e8 the library takes its slower reduction.
void BM_LibmSinCos(benchmark::State &state) {
	const std::vector<double> phase = libm_arguments(double(state.range(0)), 3);
	std::vector<double> c(phase.size()), s(phase.size());
	for (auto _ : state) {
		for (size_t i = 0; i < phase.size(); i++) {
			c[i] = std::cos(phase[i]);
			s[i] = std::sin(phase[i]);
		}
		benchmark::DoNotOptimize(c.data());
		benchmark::DoNotOptimize(s.data());
	}
	state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * double(phase.size()),
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibmSinCos)->Arg(4)->Arg(1000000)->Arg(1000000000);

void BM_SpectrumAnalyzer(benchmark::State &state) {
	run_effect(state, make<AudioEffectSpectrumAnalyzer>());
}
BENCHMARK(BM_SpectrumAnalyzer);

void BM_Record(benchmark::State &state) {
	run_effect(state, make<AudioEffectRecord>());
}
BENCHMARK(BM_Record);

// ---- Transform against FFTW ----

std::vector<float> fft_signal(int p_size) {
	std::vector<float> s(size_t(p_size) * 2);
	for (int i = 0; i < p_size; i++) {
		s[size_t(2 * i)] = std::sin(float(i) * 0.37f);
		s[size_t(2 * i + 1)] = 0.0f;
	}
	return s;
}

void BM_FftInPlace(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> src = fft_signal(n);
	std::vector<float> buf = src;
	for (auto _ : state) {
		std::copy(src.begin(), src.end(), buf.begin());
		fft_in_place(buf.data(), n, -1);
		benchmark::DoNotOptimize(buf.data());
	}
}
BENCHMARK(BM_FftInPlace)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192);

void BM_Fftw(benchmark::State &state) {
	const int n = int(state.range(0));
	const std::vector<float> src = fft_signal(n);
	fftwf_complex *buf = fftwf_alloc_complex(size_t(n));
	fftwf_plan plan = fftwf_plan_dft_1d(n, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
	for (auto _ : state) {
		memcpy(buf, src.data(), src.size() * sizeof(float));
		fftwf_execute(plan);
		benchmark::DoNotOptimize(buf);
	}
	fftwf_destroy_plan(plan);
	fftwf_free(buf);
}
BENCHMARK(BM_Fftw)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192);

// ---- sox ----

// One sox effect, started on a signal of p_channels channels.
sox_effect_t *sox_effect(const char *p_name, std::vector<std::string> p_args, unsigned p_channels) {
	sox_effect_t *e = sox_create_effect(sox_find_effect(p_name));
	std::vector<char *> argv;
	for (std::string &a : p_args) {
		argv.push_back(&a[0]);
	}
	sox_effect_options(e, int(argv.size()), argv.data());
	sox_signalinfo_t signal = {};
	signal.rate = RATE;
	signal.channels = p_channels;
	signal.precision = 32;
	e->in_signal = signal;
	e->out_signal = signal;
	e->handler.start(e);
	return e;
}

// Runs each effect of the chain over p_samples in turn (sox's effects keep their own state).
void sox_flow(const std::vector<sox_effect_t *> &p_chain, std::vector<sox_sample_t> &p_a, std::vector<sox_sample_t> &p_b) {
	for (sox_effect_t *e : p_chain) {
		size_t isamp = p_a.size(), osamp = p_b.size();
		e->handler.flow(e, p_a.data(), p_b.data(), &isamp, &osamp);
		p_a.swap(p_b);
	}
}

std::vector<sox_sample_t> mono_block(int p_channel) {
	const std::vector<AudioFrame> s = block_signal();
	std::vector<sox_sample_t> out(BLOCK);
	for (int i = 0; i < BLOCK; i++) {
		const float v = p_channel == 0 ? s[size_t(i)].l : s[size_t(i)].r;
		out[size_t(i)] = sox_sample_t(double(v) * 2147483647.0);
	}
	return out;
}

// sox's biquads run one channel each, so a stereo block is two mono chains.
void run_sox_mono_chains(benchmark::State &state, const std::vector<sox_effect_t *> p_chains[2]) {
	const std::vector<sox_sample_t> src[2] = { mono_block(0), mono_block(1) };
	std::vector<sox_sample_t> a, b(BLOCK);
	for (auto _ : state) {
		for (int c = 0; c < 2; c++) {
			a = src[c];
			sox_flow(p_chains[c], a, b);
			benchmark::DoNotOptimize(a.data());
		}
	}
	for (int c = 0; c < 2; c++) {
		for (sox_effect_t *e : p_chains[c]) {
			e->handler.stop(e);
			sox_delete_effect(e); // kills it too
		}
	}
}

void BM_SoxLowPass4(benchmark::State &state) {
	ensure_engine();
	std::vector<sox_effect_t *> chains[2];
	for (int c = 0; c < 2; c++) {
		for (int i = 0; i < 4; i++) {
			chains[c].push_back(sox_effect("lowpass", { "1000", "0.5q" }, 1));
		}
	}
	run_sox_mono_chains(state, chains);
}
BENCHMARK(BM_SoxLowPass4);

void BM_SoxEqualizer21(benchmark::State &state) {
	ensure_engine();
	std::vector<sox_effect_t *> chains[2];
	for (int c = 0; c < 2; c++) {
		for (int i = 0; i < 21; i++) {
			// The top band sits at the Nyquist limit, which sox refuses: a hair below it.
			const double f = EQ21_FREQS[i] >= 22000 ? 21000 : EQ21_FREQS[i];
			chains[c].push_back(sox_effect("equalizer", { std::to_string(f), "1o", std::to_string(i % 5 - 2) }, 1));
		}
	}
	run_sox_mono_chains(state, chains);
}
BENCHMARK(BM_SoxEqualizer21);

void BM_SoxCompand(benchmark::State &state) {
	ensure_engine();
	sox_effect_t *e = sox_effect("compand", { "0.00002,0.25", "-12,-12,0,-9" }, 2);
	const std::vector<sox_sample_t> l = mono_block(0), r = mono_block(1);
	std::vector<sox_sample_t> in(BLOCK * 2), out(BLOCK * 2);
	for (int i = 0; i < BLOCK; i++) {
		in[size_t(i) * 2] = l[size_t(i)];
		in[size_t(i) * 2 + 1] = r[size_t(i)];
	}
	for (auto _ : state) {
		size_t isamp = in.size(), osamp = out.size();
		e->handler.flow(e, in.data(), out.data(), &isamp, &osamp);
		benchmark::DoNotOptimize(out.data());
	}
	e->handler.stop(e);
	sox_delete_effect(e); // kills it too
}
BENCHMARK(BM_SoxCompand);

// Effects that sox runs one channel at a time: two mono instances for a stereo block.
void run_sox_mono_pair(benchmark::State &state, const char *p_name, const std::vector<std::string> &p_args) {
	ensure_engine();
	std::vector<sox_effect_t *> chains[2];
	for (int c = 0; c < 2; c++) {
		chains[c].push_back(sox_effect(p_name, p_args, 1));
	}
	run_sox_mono_chains(state, chains);
}

void BM_SoxChorus(benchmark::State &state) {
	// Two swept voices, as the chorus's defaults, at the delays sox allows (over 20 ms).
	run_sox_mono_pair(state, "chorus", { "0.7", "0.9", "25", "0.4", "0.8", "2", "-s", "30", "0.4", "1.2", "3", "-s" });
}
BENCHMARK(BM_SoxChorus);

void BM_SoxPhaser(benchmark::State &state) {
	run_sox_mono_pair(state, "phaser", { "0.8", "0.74", "3", "0.4", "0.5", "-s" });
}
BENCHMARK(BM_SoxPhaser);

void BM_SoxReverb(benchmark::State &state) {
	ensure_engine();
	sox_effect_t *e = sox_effect("reverb", { "50", "50", "80", "100", "150" }, 2);
	const std::vector<sox_sample_t> l = mono_block(0), r = mono_block(1);
	std::vector<sox_sample_t> in(BLOCK * 2), out(BLOCK * 2);
	for (int i = 0; i < BLOCK; i++) {
		in[size_t(i) * 2] = l[size_t(i)];
		in[size_t(i) * 2 + 1] = r[size_t(i)];
	}
	for (auto _ : state) {
		size_t isamp = in.size(), osamp = out.size();
		e->handler.flow(e, in.data(), out.data(), &isamp, &osamp);
		benchmark::DoNotOptimize(out.data());
	}
	e->handler.stop(e);
	sox_delete_effect(e);
}
BENCHMARK(BM_SoxReverb);

void BM_SoxPitch(benchmark::State &state) {
	// A fifth up (700 cents), the pitch shift's 1.5.
	run_sox_mono_pair(state, "pitch", { "700" });
}
BENCHMARK(BM_SoxPitch);

} // namespace
