// The transform, the pitch shift and the spectrum analyzer. The transform is checked
// against a direct DFT in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <thread>

#include "servers/audio/effects/audio_effect_pitch_shift.h"
#include "servers/audio/effects/audio_effect_spectrum_analyzer.h"
#include "tests/servers/audio/effects/effect_test_support.h"
#include "tests/test_utils.h"

// The running phases of a shifter, which only its own steps otherwise reach.
struct SpectralPitchShifterTestAccess {
	static float *sum_phase(SpectralPitchShifter &p_shifter) { return p_shifter.sum_phase; }
};

namespace {

class AudioEffectSpectralTest : public AudioEffectChainFixture {
protected:
	template <class T>
	static Ref<T> make() {
		Ref<T> fx;
		fx.create_new();
		return fx;
	}

	static std::vector<AudioFrame> sine(float p_hz, float p_amp, size_t p_frames) {
		std::vector<AudioFrame> s(p_frames);
		for (size_t i = 0; i < p_frames; i++) {
			const float v = p_amp * float(std::sin(2.0 * 3.141592653589793 * double(p_hz) * double(i) / 44100.0));
			s[i] = AudioFrame(v, v * 0.5f);
		}
		return s;
	}

	// A fresh shifter over one side of p_in (every other float), in uneven calls as a bus
	// gives them; FNV-1a over the raw bits of what it writes, every NaN counted as one
	// (the compiler may take a NaN's sign and payload from either operand of a sum).
	// With p_other_scale set, every other call shifts by that scale instead.
	static uint64_t shifter_output_hash(int64_t p_length, int64_t p_osamp, float p_scale, const std::vector<float> &p_in,
			float p_other_scale = 0.0f) {
		std::unique_ptr<SpectralPitchShifter> shifter(new SpectralPitchShifter());
		const int64_t frames = int64_t(p_in.size() / 2);
		std::vector<float> out(p_in.size());
		for (int64_t at = 0; at < frames; at += 333) {
			const int64_t count = std::min<int64_t>(333, frames - at);
			const float scale = p_other_scale != 0.0f && (at / 333) % 2 ? p_other_scale : p_scale;
			shifter->pitch_shift(scale, count, p_length, p_osamp, 44100.0f, p_in.data() + 2 * at, out.data() + 2 * at);
		}
		uint64_t hash = 14695981039346656037ull;
		for (int64_t i = 0; i < frames; i++) {
			uint32_t bits = 0x7fc00000u;
			if (!std::isnan(out[size_t(2 * i)])) {
				memcpy(&bits, &out[size_t(2 * i)], 4);
			}
			for (int b = 0; b < 4; b++) {
				hash = (hash ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
			}
		}
		return hash;
	}

	static std::vector<AudioFrame> direct(const Ref<AudioEffectInstance> &p_ins, const std::vector<AudioFrame> &p_in, int p_call) {
		std::vector<AudioFrame> out(p_in.size());
		for (size_t at = 0; at < p_in.size(); at += size_t(p_call)) {
			const int n = int(std::min<size_t>(size_t(p_call), p_in.size() - at));
			p_ins->process(p_in.data() + at, out.data() + at, n);
		}
		return out;
	}
};

} // namespace

TEST_F(AudioEffectSpectralTest, TransformMatchesADirectDft) {
	for (int n : { 2, 8, 64, 1024 }) {
		std::vector<float> buf(size_t(2 * n));
		uint32_t x = 99;
		for (float &v : buf) {
			x = x * 1664525u + 1013904223u;
			v = float(int32_t(x)) / 2147483648.0f;
		}
		const std::vector<float> input = buf;
		fft_in_place(buf.data(), n, -1);
		double worst = 0.0;
		for (int k = 0; k < n; k++) {
			std::complex<double> sum;
			for (int t = 0; t < n; t++) {
				const double a = -2.0 * 3.141592653589793 * double(k) * double(t) / double(n);
				sum += std::complex<double>(input[size_t(2 * t)], input[size_t(2 * t + 1)]) * std::polar(1.0, a);
			}
			worst = std::max(worst, std::abs(sum - std::complex<double>(buf[size_t(2 * k)], buf[size_t(2 * k + 1)])));
		}
		EXPECT_LT(worst, 1e-4 * std::sqrt(double(n))) << n;
		// Forward then inverse gives the input times N: neither direction scales.
		fft_in_place(buf.data(), n, 1);
		for (size_t i = 0; i < buf.size(); i++) {
			ASSERT_NEAR(buf[i], input[i] * float(n), 2e-4f * float(n)) << n << " " << i;
		}
	}
	// A unit impulse at 0 gives exactly 1 in every bin.
	std::vector<float> imp(512, 0.0f);
	imp[0] = 1.0f;
	fft_in_place(imp.data(), 256, -1);
	for (int k = 0; k < 256; k++) {
		ASSERT_EQ(imp[size_t(2 * k)], 1.0f);
		ASSERT_EQ(imp[size_t(2 * k + 1)], 0.0f);
	}
}

// The transform as written plainly: twiddles by the float recurrence per call, one
// butterfly at a time. The engine's kept tables and paired butterflies must give the
// same bits, signed zeros and infinities included.
static void plain_fft(float *p_buffer, int p_size, int p_sign) {
	for (int c = 1, r = 0; c < p_size - 1; c++) {
		int bit = p_size >> 1;
		while (r & bit) {
			r ^= bit;
			bit >>= 1;
		}
		r |= bit;
		if (c < r) {
			std::swap(p_buffer[2 * c], p_buffer[2 * r]);
			std::swap(p_buffer[2 * c + 1], p_buffer[2 * r + 1]);
		}
	}
	for (int m = 2; m <= p_size; m <<= 1) {
		const int half = m >> 1;
		const float angle = float(2.0 * 3.141592653589793 / double(m));
		const float wr = cosf(angle);
		const float wi = float(p_sign) * sinf(angle);
		for (int g = 0; g < p_size; g += m) {
			float ur = 1.0f, ui = 0.0f;
			for (int j = 0; j < half; j++) {
				float *a = p_buffer + 2 * (g + j);
				float *b = a + 2 * half;
				const float tr = b[0] * ur - b[1] * ui;
				const float ti = b[0] * ui + b[1] * ur;
				b[0] = a[0] - tr;
				b[1] = a[1] - ti;
				a[0] += tr;
				a[1] += ti;
				const float next_r = ur * wr - ui * wi;
				ui = ur * wi + ui * wr;
				ur = next_r;
			}
		}
	}
}

TEST_F(AudioEffectSpectralTest, TransformGivesThePlainTransformsBits) {
	const float specials[] = { 0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-45f, -3.4e38f, 1.0f };
	for (int sign : { -1, 1, 2 }) {
		for (int n = 2; n <= SpectralPitchShifter::MAX_FRAME_LENGTH; n <<= 1) {
			for (bool special : { false, true }) {
				std::vector<float> ours(size_t(2 * n));
				uint32_t x = uint32_t(n * 7 + sign + (special ? 1000 : 0));
				for (size_t i = 0; i < ours.size(); i++) {
					x = x * 1664525u + 1013904223u;
					ours[i] = special && (x >> 28) < 3 ? specials[(x >> 8) % 8] : float(int32_t(x)) / 65536.0f;
				}
				std::vector<float> plain = ours;
				fft_in_place(ours.data(), n, sign);
				plain_fft(plain.data(), n, sign);
				// NaN payloads are left to the compiler, which may swap the operands of a
				// sum; every other value must match to the bit, signed zeros included.
				for (size_t i = 0; i < ours.size(); i++) {
					if (std::isnan(ours[i]) && std::isnan(plain[i])) {
						continue;
					}
					uint32_t a, b;
					memcpy(&a, &ours[i], 4);
					memcpy(&b, &plain[i], 4);
					ASSERT_EQ(a, b) << "n " << n << " sign " << sign << " special " << special << " at " << i;
				}
			}
		}
	}
}

TEST_F(AudioEffectSpectralTest, PitchShiftLagsByTheFrameLength) {
	Ref<AudioEffectPitchShift> shift = make<AudioEffectPitchShift>();
	chain(shift);
	// N 2048, O 4: the first 512 samples of each channel are exactly 0, and a steady sine
	// at scale 1 comes back N samples later at 1.5 times its amplitude.
	const std::vector<AudioFrame> out = run(sine(1000.0f, 0.4f, 16384));
	for (size_t i = 0; i < 512; i++) {
		ASSERT_TRUE(out[i] == AudioFrame()) << i;
	}
	float peak = 0.0f;
	for (size_t i = 8192; i < out.size(); i++) {
		peak = std::max(peak, out[i].l);
	}
	EXPECT_NEAR(peak, 0.6f, 0.01f);
	const std::vector<AudioFrame> in = sine(1000.0f, 0.4f, 16384);
	for (size_t i = 8192; i < 8292; i++) {
		EXPECT_NEAR(out[i].l, 1.5f * in[i - 2048].l, 0.01f) << i;
	}

	// An impulse at sample 100 with N 256 peaks at 356.
	shift->set_fft_size(AudioEffectPitchShift::FFT_SIZE_256);
	std::vector<AudioFrame> imp(1024);
	imp[100] = AudioFrame(1.0f, 1.0f);
	const std::vector<AudioFrame> o2 = direct(shift->instance(), imp, 1024);
	size_t at = 0;
	for (size_t i = 0; i < o2.size(); i++) {
		if (std::fabs(o2[i].l) > std::fabs(o2[at].l)) {
			at = i;
		}
	}
	EXPECT_EQ(at, 356u);
}

TEST_F(AudioEffectSpectralTest, PitchShiftMovesBinsAndChecksItsSetters) {
	Ref<AudioEffectPitchShift> shift = make<AudioEffectPitchShift>();
	shift->set_fft_size(AudioEffectPitchShift::FFT_SIZE_1024);
	// Scale 2 doubles a sine's frequency: zero crossings twice as often.
	shift->set_pitch_scale(2.0f);
	const std::vector<AudioFrame> out = direct(shift->instance(), sine(500.0f, 0.5f, 16384), 1024);
	int crossings = 0;
	for (size_t i = 8001; i < 12411; i++) {
		crossings += (out[i - 1].l < 0.0f) != (out[i].l < 0.0f);
	}
	EXPECT_NEAR(crossings, 200, 6); // 0.1 s of 1000 Hz
	// Scale 16 keeps only the lowest bins: a 5 kHz sine vanishes.
	shift->set_pitch_scale(16.0f);
	const std::vector<AudioFrame> high = direct(shift->instance(), sine(5000.0f, 0.5f, 8192), 1024);
	float peak = 0.0f;
	for (size_t i = 4096; i < high.size(); i++) {
		peak = std::max(peak, std::fabs(high[i].l));
	}
	EXPECT_LT(peak, 1e-3f);

	ReportCapture reports;
	shift->set_pitch_scale(0.0f);
	shift->set_pitch_scale(-1.0f);
	EXPECT_EQ(shift->get_pitch_scale(), 16.0f);
	shift->set_oversampling(3);
	EXPECT_EQ(shift->get_oversampling(), 4);
	shift->set_fft_size(AudioEffectPitchShift::FFT_Size(5));
	shift->set_fft_size(AudioEffectPitchShift::FFT_Size(-1));
	EXPECT_EQ(shift->get_fft_size(), AudioEffectPitchShift::FFT_SIZE_1024);
	ASSERT_EQ(reports.count(), 5u);
	EXPECT_EQ(reports.reports[0].condition, "Condition \"p_pitch_scale <= 0.0\" is true.");
	EXPECT_EQ(reports.reports[2].condition, "Condition \"p_oversampling < 4\" is true.");
	EXPECT_NE(reports.reports[3].condition.find("FFT_SIZE_MAX"), std::string::npos);
	EXPECT_EQ(reports.reports[0].function, "set_pitch_scale");

	// Oversampling above 32 is held there; raising it mid-stream moves the position to
	// the new offset rather than reading before the output queue.
	shift->set_pitch_scale(1.0f);
	shift->set_oversampling(5);
	Ref<AudioEffectInstance> ins = shift->instance();
	const std::vector<AudioFrame> in = sine(300.0f, 0.5f, 4096);
	std::vector<AudioFrame> o(4096);
	ins->process(in.data(), o.data(), 1000);
	shift->set_oversampling(1000);
	ins->process(in.data() + 1000, o.data() + 1000, 1000);
	shift->set_oversampling(4);
	ins->process(in.data() + 2000, o.data() + 2000, 2096);
	for (const AudioFrame &f : o) {
		ASSERT_TRUE(std::isfinite(f.l) && std::isfinite(f.r));
	}
	// fft_size is read when an instance is made, not while it runs.
	EXPECT_EQ(int(double(shift->get("fft_size"))), 2);
}

TEST_F(AudioEffectSpectralTest, SpectrumFindsTheSineBin) {
	Ref<AudioEffectSpectrumAnalyzer> analyzer = make<AudioEffectSpectrumAnalyzer>();
	chain(analyzer);
	Ref<AudioEffectSpectrumAnalyzerInstance> ins = server->get_bus_effect_instance(0, 1);
	ASSERT_TRUE(ins.is_valid());
	EXPECT_EQ(ins->get_history_frames(), 87);
	// Nothing processed yet: (0, 0).
	EXPECT_TRUE(ins->get_magnitude_for_frequency_range(0, 20000) == Vector2());

	const std::vector<AudioFrame> in = sine(1000.0f, 0.5f, 44100);
	const std::vector<AudioFrame> out = run(in);
	for (size_t i = 0; i < in.size(); i++) {
		ASSERT_TRUE(out[i] == in[i]) << i; // the audio passes untouched
	}
	// A long tap-back reaches frames of the sine; bin 46 is trunc(1000 * 1024 / 22050).
	analyzer->set_tap_back_pos(0.1f);
	const Vector2 at_46 = ins->get_magnitude_for_frequency_range(1000.0f, 1000.0f);
	const Vector2 at_30 = ins->get_magnitude_for_frequency_range(646.0f, 646.0f);
	const Vector2 wide = ins->get_magnitude_for_frequency_range(100.0f, 5000.0f);
	EXPECT_GT(at_46.x, 0.1f);
	EXPECT_NEAR(at_46.y, at_46.x * 0.5f, at_46.x * 0.01f);
	EXPECT_LT(at_30.x, at_46.x * 0.05f);
	EXPECT_EQ(wide.x, at_46.x); // the maximum of the range is the sine's bin
	// Reversed ranges swap; a mode other than 0 is the maximum.
	EXPECT_TRUE(ins->get_magnitude_for_frequency_range(5000.0f, 100.0f) == wide);
	EXPECT_TRUE(ins->get_magnitude_for_frequency_range(100.0f, 5000.0f, AudioEffectSpectrumAnalyzerInstance::MagnitudeMode(2)) ==
			wide);
	const Vector2 avg = ins->get_magnitude_for_frequency_range(100.0f, 5000.0f, AudioEffectSpectrumAnalyzerInstance::MAGNITUDE_AVERAGE);
	EXPECT_LT(avg.x, wide.x);
	EXPECT_GT(avg.x, 0.0f);
	// Out of range frequencies clamp to the first and last bins.
	EXPECT_TRUE(ins->get_magnitude_for_frequency_range(-50.0f, -10.0f) == ins->get_magnitude_for_frequency_range(0.0f, 0.0f));
	ins->get_magnitude_for_frequency_range(1e9f, NAN);
	// A tap-back far beyond the ring still ends the walk.
	analyzer->set_tap_back_pos(1e12f);
	ins->get_magnitude_for_frequency_range(0.0f, 100.0f);
	analyzer->set_tap_back_pos(INFINITY);
	ins->get_magnitude_for_frequency_range(0.0f, 100.0f);
}

TEST_F(AudioEffectSpectralTest, SpectrumHistoryIsHeldToItsRange) {
	Ref<AudioEffectSpectrumAnalyzer> analyzer = make<AudioEffectSpectrumAnalyzer>();
	const struct {
		float length;
		int fft;
		int frames;
	} rows[] = { { 2.0f, 2, 87 }, { 0.1f, 2, 5 }, { 4.0f, 0, 690 }, { 100.0f, 2, 173 }, { -0.1f, 2, 1 }, { NAN, 2, 1 } };
	for (const auto &row : rows) {
		analyzer->set_buffer_length(row.length);
		analyzer->set_fft_size(AudioEffectSpectrumAnalyzer::FFT_Size(row.fft));
		Ref<AudioEffectSpectrumAnalyzerInstance> ins = analyzer->instance();
		EXPECT_EQ(ins->get_history_frames(), row.frames) << row.length;
		// One frame of history still processes and answers.
		std::vector<AudioFrame> in(5000, AudioFrame(0.25f, 0.25f)), out(5000);
		ins->process(in.data(), out.data(), 5000);
		ins->get_magnitude_for_frequency_range(0.0f, 100.0f);
	}
	ReportCapture reports;
	analyzer->set_fft_size(AudioEffectSpectrumAnalyzer::FFT_Size(5));
	EXPECT_EQ(reports.count(), 1u);
	EXPECT_EQ(analyzer->get_fft_size(), AudioEffectSpectrumAnalyzer::FFT_SIZE_1024);
	EXPECT_EQ(analyzer->get_tap_back_pos(), 0.01f);
}

TEST_F(AudioEffectSpectralTest, SpectrumQueriesWhileTheMixRuns) {
	// Queries on another thread while blocks are processed, without a lock: the published
	// frame, the capture time and every bin are atomic (the thread sanitizer sees no race
	// on them). A ring of one frame (no buffer length) is always the frame being written,
	// so there every query reads bins while the mix writes them.
	const float lengths[] = { 2.0f, 0.0f };
	for (const float length : lengths) {
		Ref<AudioEffectSpectrumAnalyzer> analyzer = make<AudioEffectSpectrumAnalyzer>();
		analyzer->set_fft_size(AudioEffectSpectrumAnalyzer::FFT_SIZE_256);
		analyzer->set_buffer_length(length);
		Ref<AudioEffectSpectrumAnalyzerInstance> ins = analyzer->instance();
		std::atomic<bool> done{ false };
		std::thread reader([&]() {
			while (!done.load()) {
				const Vector2 v = ins->get_magnitude_for_frequency_range(0.0f, 22050.0f);
				EXPECT_TRUE(std::isfinite(v.x)) << length;
			}
		});
		const std::vector<AudioFrame> in = sine(440.0f, 0.5f, 1024);
		std::vector<AudioFrame> out(1024);
		for (int i = 0; i < 200; i++) {
			ins->process(in.data(), out.data(), 1024);
		}
		done.store(true);
		reader.join();
		EXPECT_GT(ins->get_magnitude_for_frequency_range(400.0f, 480.0f).x, 0.0f) << length;
	}
}

TEST_F(AudioEffectSpectralTest, PitchShiftOutputKeepsItsBits) {
	// The shifter's output for a table of lengths, overlaps and scales, hashed bit by bit
	// (FNV-1a over the raw floats); the hashes were taken from the straightforward
	// bin-by-bin loops (each running phase wrapped into one cycle as it is stored), so any
	// reordering of the arithmetic shows here.
	struct Case {
		int64_t length;
		int64_t osamp;
		float scale;
		uint64_t hash;
	};
	const Case cases[] = {
		{ 256, 4, 1.5f, 1914665875453340551ull },
		{ 512, 8, 0.5f, 457672128080319017ull },
		{ 1024, 4, 2.0f, 2070323274764029074ull },
		{ 2048, 4, 1.5f, 16922241975774484350ull },
		{ 4096, 32, 0.75f, 13027927863638602696ull },
		{ 8192, 4, 1.25f, 14560062150461884354ull },
	};
	for (const Case &c : cases) {
		const int64_t frames = 3 * c.length + 100;
		std::vector<float> in(size_t(2 * frames));
		uint32_t x = uint32_t(c.length);
		for (int64_t i = 0; i < frames; i++) {
			x = x * 1664525u + 1013904223u;
			in[size_t(2 * i)] = 0.5f * std::sin(float(i) * 0.031f) + float(int32_t(x)) * 1e-10f;
		}
		EXPECT_EQ(shifter_output_hash(c.length, c.osamp, c.scale, in), c.hash)
				<< "length " << c.length << " osamp " << c.osamp << " scale " << c.scale;
	}
}

TEST_F(AudioEffectSpectralTest, PitchShiftOutputKeepsItsBitsOnHardInput) {
	// As above, on what the bins meet less often: long runs (phases summed far from zero),
	// tiny lengths (a handful of bins), oversampling that does not divide the length, and
	// input with denormals, signed zeros, values near the float limit, infinities and NaNs.
	struct Case {
		const char *what;
		int64_t length;
		int64_t osamp;
		float scale;
		int64_t frames;
		int special; // every that-many frames a special value, 0 for none; -1 a steady -0.5 and
		// -2 alternating +-0.5 (phase steps on multiples of pi)
		uint64_t hash;
	};
	const Case cases[] = {
		{ "long run", 2048, 4, 1.5f, 200000, 0, 3992332457396578702ull },
		{ "long run, fine overlap", 256, 32, 0.9f, 60000, 0, 2300231512701806555ull },
		{ "length 2", 2, 2, 1.5f, 400, 0, 14206843097670978053ull },
		{ "length 8", 8, 4, 1.5f, 400, 0, 8369234631415034904ull },
		{ "length 16", 16, 8, 3.0f, 400, 0, 7729630008072444685ull },
		{ "osamp 6", 1024, 6, 1.5f, 6000, 0, 11374372289372167844ull },
		{ "osamp 5, scale 1", 512, 5, 1.0f, 4000, 0, 15439253097445585834ull },
		{ "scale 0.01", 1024, 4, 0.01f, 5000, 0, 13833416344160341304ull },
		{ "scale 16", 1024, 4, 16.0f, 5000, 0, 1239995619445973933ull },
		{ "special values", 512, 4, 1.5f, 4000, 97, 9075629323559846349ull },
		{ "steady negative", 1024, 4, 1.5f, 6000, -1, 7313789576845963645ull },
		{ "alternating", 512, 8, 0.5f, 4000, -2, 1783515923336902933ull },
		{ "special values, length 4096", 4096, 8, 0.75f, 20000, 1009, 14202009461860824297ull },
	};
	const float specials[] = { 1e-40f, -1e-45f, 0.0f, -0.0f, 3.4e38f, -3.4e38f, INFINITY, -INFINITY, NAN };
	for (const Case &c : cases) {
		std::vector<float> in(size_t(2 * c.frames));
		uint32_t x = uint32_t(c.length + c.frames);
		for (int64_t i = 0; i < c.frames; i++) {
			x = x * 1664525u + 1013904223u;
			in[size_t(2 * i)] = 0.7f * std::sin(float(i) * 0.0173f) + float(int32_t(x)) * 1e-10f;
			if (c.special == -1) {
				in[size_t(2 * i)] = -0.5f;
			} else if (c.special == -2) {
				in[size_t(2 * i)] = i % 2 ? 0.5f : -0.5f;
			} else if (c.special > 0 && i % c.special == c.special - 1) {
				in[size_t(2 * i)] = specials[(i / c.special) % 9];
			}
		}
		EXPECT_EQ(shifter_output_hash(c.length, c.osamp, c.scale, in), c.hash) << c.what;
	}
}

TEST_F(AudioEffectSpectralTest, PitchShiftFollowsTheScaleFromCallToCall) {
	// A scale that changes between calls (as a script may set it between blocks) moves
	// the bins by the new scale from that call on.
	struct Case {
		int64_t length;
		float scale;
		float other_scale;
		uint64_t hash;
	};
	const Case cases[] = {
		{ 1024, 1.5f, 0.75f, 444572051921959392ull },
		{ 512, 2.0f, 2.0001f, 3644437103985616091ull },
		{ 256, 0.5f, 16.0f, 3884489408970572277ull },
	};
	for (const Case &c : cases) {
		std::vector<float> in(size_t(2 * 8000));
		for (size_t i = 0; i < in.size(); i += 2) {
			in[i] = 0.6f * std::sin(float(i) * 0.011f) + 0.2f * std::sin(float(i) * 0.29f);
		}
		EXPECT_EQ(shifter_output_hash(c.length, 4, c.scale, in, c.other_scale), c.hash) << c.scale << " and " << c.other_scale;
	}
}

TEST_F(AudioEffectSpectralTest, PitchShiftPhasesStayInOneCycleOverALongRun) {
	// 2^26 samples (25 minutes at 44100 Hz) of a steady chord through one shifter. Its
	// running phases stay in [0, 2*pi), and its last block equals that of a copy taken just
	// before it whose phases the test wraps into one cycle itself: a phase summed without
	// end would by then be off by radians at every step, and the two would part.
	const int64_t length = 256;
	const int64_t osamp = 4;
	const int64_t block = 1024;
	const int64_t total = int64_t(1) << 26;
	const double two_pi = 2.0 * 3.141592653589793;
	std::vector<float> in(size_t(2 * block));
	std::vector<float> out(size_t(2 * block));
	auto fill = [&](int64_t p_from) {
		for (int64_t i = 0; i < block; i++) {
			const double t = double(p_from + i) / 44100.0;
			in[size_t(2 * i)] = float(0.25 * std::sin(two_pi * std::fmod(440.0 * t, 1.0)) + 0.125 * std::sin(two_pi * std::fmod(1234.5 * t, 1.0)));
		}
	};
	std::unique_ptr<SpectralPitchShifter> shifter(new SpectralPitchShifter());
	int64_t at = 0;
	for (; at < total - block; at += block) {
		fill(at);
		shifter->pitch_shift(1.5f, block, length, osamp, 44100.0f, in.data(), out.data());
	}
	const float *phases = SpectralPitchShifterTestAccess::sum_phase(*shifter);
	for (int64_t k = 0; k <= length / 2; k++) {
		EXPECT_GE(phases[k], 0.0f) << "bin " << k;
		EXPECT_LT(double(phases[k]), two_pi) << "bin " << k;
	}

	std::unique_ptr<SpectralPitchShifter> fresh(new SpectralPitchShifter(*shifter));
	float *fresh_phases = SpectralPitchShifterTestAccess::sum_phase(*fresh);
	for (int64_t k = 0; k <= length / 2; k++) {
		const double phase = double(fresh_phases[k]);
		if (phase < 0.0 || phase >= two_pi) {
			fresh_phases[k] = float(phase - two_pi * std::floor(phase / two_pi));
		}
	}
	fill(at);
	std::vector<float> fresh_out(size_t(2 * block));
	shifter->pitch_shift(1.5f, block, length, osamp, 44100.0f, in.data(), out.data());
	fresh->pitch_shift(1.5f, block, length, osamp, 44100.0f, in.data(), fresh_out.data());
	float worst = 0.0f;
	for (int64_t i = 0; i < block; i++) {
		worst = std::max(worst, std::fabs(out[size_t(2 * i)] - fresh_out[size_t(2 * i)]));
	}
	EXPECT_LE(worst, 1e-6f);
}

