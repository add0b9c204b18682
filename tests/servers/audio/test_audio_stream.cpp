// The stream bases: the resampled playback's interpolation and refills, the random-pitch
// and microphone streams; numpy recomputes the interpolation in float32.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>

#include "core/math/math_funcs.h"
#include "servers/audio/audio_stream.h"
#include "tests/core/python_runner.h"
#include "tests/servers/audio/audio_test_support.h"
#include "tests/test_utils.h"

namespace {

// Frames i = 1, 2, 3, ... (in thousandths) on the left and their negatives on the
// right, at its own rate; it stops itself after `length` frames. A start goes on from
// where it was, so its position tells playbacks apart.
class RampPlayback : public AudioStreamPlaybackResampled {
	ZARVO_CLASS(RampPlayback, AudioStreamPlaybackResampled);

public:
	float rate = 44100.0f;
	// Large enough that a ramp left at this default does not end during a test; only a test that
	// sets a smaller length sees the playback stop itself.
	int length = 1 << 30;
	int produced = 0;
	int pulls = 0;
	bool active = false;

	void start(float p_from_pos = 0.0f) override {
		(void)p_from_pos;
		// Set before begin_resample, which already pulls the first block: a ramp shorter than 256
		// frames ends inside that pull, and setting the flag afterwards would mark it as playing
		// again. The produced count is left alone.
		active = true;
		begin_resample();
	}
	void stop() override { active = false; }
	bool is_playing() const override { return active; }
	int get_loop_count() const override { return 0; }
	// Counts the frames handed over in blocks, not those heard, so it moves 256 frames at a time
	// and already reads 256 / rate right after the first start.
	float get_playback_position() const override { return float(produced) / rate; }
	void seek(float p_time) override { (void)p_time; }

protected:
	// The counter goes up before the value is taken, so the first frame is 0.001 and the 1000th
	// wraps to 0. Past the length the rest of the block is filled with silence, since the
	// resampler reads whole blocks.
	void _mix_internal(AudioFrame *p_buffer, int p_frames) override {
		pulls++;
		for (int i = 0; i < p_frames; i++) {
			if (produced < length) {
				produced++;
				const float v = float(produced % 1000) * 0.001f;
				p_buffer[i] = AudioFrame(v, -v);
			} else {
				p_buffer[i] = AudioFrame(0, 0);
				// Reached only when a frame beyond the length is asked for. A ramp whose length
				// ends exactly on a block boundary therefore still counts as playing until the
				// next pull.
				active = false;
			}
		}
	}
	float get_stream_sampling_rate() override { return rate; }
};

// Reads the driver's capture ring directly, without resampling.
class CaptureReader : public AudioStreamPlaybackMicrophone {
	ZARVO_CLASS(CaptureReader, AudioStreamPlaybackMicrophone);

public:
	// Makes the protected _mix_internal callable from a test. No start is needed, so the setting
	// and the driver's consent to capture play no part here.
	void pull(AudioFrame *p_buffer, int p_frames) { _mix_internal(p_buffer, p_frames); }
};

// Hands out a new ramp per call, each with its own counters. Its length is only what get_length
// reports and does not shorten the playbacks it makes.
class RampStream : public AudioStream {
	ZARVO_CLASS(RampStream, AudioStream);

public:
	float length = 2.5f;
	Ref<AudioStreamPlayback> instance_playback() override {
		Ref<RampPlayback> p;
		p.create_new();
		return p;
	}
	String get_stream_name() const override { return "Ramp"; }
	float get_length() const override { return length; }
};

class AudioStreamClasses : public ::testing::Environment {
public:
	// Parents are listed before the classes derived from them. The virtual ones cannot be made by
	// name through ClassDB, though tests still create the playbacks directly with create_new.
	void SetUp() override {
		ClassDB::register_virtual_class<AudioStream>();
		ClassDB::register_virtual_class<AudioStreamPlayback>();
		ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
		ClassDB::register_class<AudioStreamRandomPitch>();
		ClassDB::register_virtual_class<AudioStreamPlaybackRandomPitch>();
		ClassDB::register_class<AudioStreamMicrophone>();
		ClassDB::register_virtual_class<AudioStreamPlaybackMicrophone>();
		ClassDB::register_virtual_class<RampPlayback>();
		ClassDB::register_virtual_class<CaptureReader>();
		ClassDB::register_class<RampStream>();
	}
};

// Initialised before main, so the classes are registered when the first test starts. GoogleTest
// takes ownership of the environment, and nothing here may delete it.
const ::testing::Environment *const audio_stream_classes = ::testing::AddGlobalTestEnvironment(new AudioStreamClasses);

Ref<RampPlayback> new_ramp() {
	Ref<RampPlayback> p;
	p.create_new();
	return p;
}

// The block the ramp's n-th frame (from 0) stands in.
float ramp_value(int p_index) {
	// One is added because the playback counts before it computes: index 0 gives 0.001, index 998
	// gives 0.999 and index 999 gives 0.
	return float((p_index + 1) % 1000) * 0.001f;
}

class AudioStreamBasesTest : public AudioServerFixture {};

} // namespace

TEST_F(AudioStreamBasesTest, TheFirstFramesMixInTheSilenceBeforeTheBlock) {
	Ref<RampPlayback> p = new_ramp();
	p->start();
	AudioFrame out[3];
	p->mix(out, 1.0f, 3);
	const float y = ramp_value(0);
	// The first window is three silent frames followed by frame 0, so only the outer weight
	// touches it: 0.001 comes out as about 0.0000316.
	EXPECT_EQ(out[0].l, 0.031645026f * y);
	EXPECT_EQ(out[0].r, 0.031645026f * -y);
	// At one frame per frame mu stays 0: each frame is c0 of its window.
	for (int i = 0; i < 3; i++) {
		const float y0 = i >= 3 ? ramp_value(i - 3) : 0.0f;
		const float y1 = i >= 2 ? ramp_value(i - 2) : 0.0f;
		const float y2 = i >= 1 ? ramp_value(i - 1) : 0.0f;
		const float y3 = ramp_value(i);
		// For i = 2 the window is 0, 0.001, 0.002, 0.003, which gives 0.46835497 * 0.003 +
		// 0.031645026 * 0.003, about 0.0015. The comparison is exact, so the sums must be formed
		// in the same order as in the mixer.
		EXPECT_EQ(out[i].l, 0.46835497f * (y1 + y2) + 0.031645026f * (y0 + y3)) << i;
	}
}

TEST_F(AudioStreamBasesTest, ALargeStepRefillsSeveralTimesForOneFrame) {
	Ref<RampPlayback> p = new_ramp();
	p->start();
	EXPECT_EQ(p->pulls, 1);
	AudioFrame out[2];
	// 600 source frames per output frame.
	p->mix_with_increment(out, uint64_t(600) << 16, 2);
	// The start pulls one block. After the first output frame the offset is 600, which takes two
	// refills and leaves 88; after the second it is 688, which takes two more and leaves 176. That
	// makes 1 + 2 + 2 pulls.
	EXPECT_EQ(p->pulls, 5);
	EXPECT_EQ(p->produced, 5 * 256);
}

TEST_F(AudioStreamBasesTest, BufferedFramesAreHeardAfterThePlaybackEnds) {
	Ref<RampPlayback> p = new_ramp();
	p->length = 300;
	p->start();
	std::vector<AudioFrame> out(1024);
	p->mix(out.data(), 1.0f, 1024);
	EXPECT_FALSE(p->is_playing());
	// The second block held frames 256 to 299 and then silence; frame 299 is last
	// heard at output 302, the end of its window.
	EXPECT_NE(out[302].l, 0.0f);
	// The loop runs beyond output 512, where the second block is used up. The playback has ended
	// by then, so those frames must be silent without another pull, and the pull count below stays
	// at 2.
	for (int i = 303; i < 1024; i++) {
		ASSERT_EQ(out[size_t(i)], AudioFrame(0, 0)) << i;
	}
	EXPECT_EQ(p->pulls, 2);
	EXPECT_EQ(p->produced, 300);
}

TEST_F(AudioStreamBasesTest, StepsThatAreNotFinitePositiveNumbersMixSilence) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const struct {
		float rate;
		float scale;
		float target;
		float global;
		// Source frames per output frame in 16.16 fixed point: rate * scale / (target * global) *
		// 65536. The third case is 44100 * 2 / 48000 * 65536 = 120422.4, kept as 120422. A step
		// that cannot be used becomes 0, and one that is too large is held at MAX_INCREMENT.
		uint64_t increment;
	} cases[] = {
		{ 44100, 1, 44100, 1, 65536 },
		{ 22050, 1, 44100, 1, 32768 },
		{ 44100, 2, 48000, 1, 120422 },
		{ 44100, 0, 44100, 1, 0 },
		{ 44100, -1, 44100, 1, 0 },
		{ 44100, nan, 44100, 1, 0 },
		{ 44100, 1, 0, 1, 0 },
		{ 44100, 1, 44100, 0, 0 },
		{ inf, 1, 44100, 1, 0 },
		{ 1e30f, 1, 1, 1, AudioStreamPlaybackResampled::MAX_INCREMENT },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(AudioStreamPlaybackResampled::compute_increment(c.rate, c.scale, c.target, c.global), c.increment)
				<< c.rate << " " << c.scale << " " << c.target << " " << c.global;
	}
	Ref<RampPlayback> p = new_ramp();
	p->start();
	// Filled with 9 so that the check proves silence was written and the buffer was not merely
	// left as it was.
	std::vector<AudioFrame> out(64, AudioFrame(9, 9));
	p->mix(out.data(), nan, 64);
	for (const AudioFrame &f : out) {
		ASSERT_EQ(f, AudioFrame(0, 0));
	}
	// The largest step still ends: 1024 source frames per output frame.
	p->rate = 1e30f;
	p->mix(out.data(), 1.0f, 64);
	// Each of the 64 output frames moves on by 1024 source frames, or four blocks of 256. The 1 is
	// the pull made by the start, so the mix with the NaN scale pulled nothing.
	EXPECT_EQ(p->pulls, 1 + 64 * 4);
}

TEST_F(AudioStreamBasesTest, TheGlobalRateScaleSlowsEveryResampledPlayback) {
	Ref<RampPlayback> p = new_ramp();
	p->start();
	// The global scale multiplies the target rate, giving an increment of 32768. After 512 output
	// frames the offset is exactly 256, and reaching the block's end is enough to trigger the
	// second pull.
	server->set_global_rate_scale(2.0f);
	std::vector<AudioFrame> out(512);
	p->mix(out.data(), 1.0f, 512);
	// Half a source frame per output frame: 256 frames in, one block.
	EXPECT_EQ(p->pulls, 2);
}

TEST_F(AudioStreamBasesTest, NumpyRecomputesTheInterpolationBitForBit) {
	if (!python_available()) {
		GTEST_SKIP() << "no python3 on this machine";
	}
	Ref<RampPlayback> p = new_ramp();
	// With the scale of 1.1 this steps about 0.798 source frames at a time, so the fraction keeps
	// changing and all five coefficients matter. The 2000 outputs cover roughly 1596 source
	// frames, enough to cross six refills.
	p->rate = 32000.0f;
	p->start();
	std::vector<AudioFrame> out(2000);
	p->mix(out.data(), 1.1f, 2000);
	const uint64_t increment = AudioStreamPlaybackResampled::compute_increment(32000.0f, 1.1f, 44100.0f, 1.0f);
	// The script takes the first line as the increment and every later one as a sample, so the
	// increment has to go in first.
	std::string input = std::to_string(increment) + "\n";
	char line[64];
	for (const AudioFrame &f : out) {
		uint32_t bits;
		// The bits travel as hexadecimal because a rounded decimal could hide a difference in the
		// last place. Only the left channel is compared.
		memcpy(&bits, &f.l, 4);
		snprintf(line, sizeof(line), "%08x\n", bits);
		input += line;
	}
	// Python's own floats are doubles, so each operation is wrapped in float32 to round where the
	// mixer rounds. A refill keeps the last four frames of the old block in front of the new one,
	// because a window near the boundary needs them.
	const char *script = R"PY(
import sys
import numpy as np
f = np.float32
lines = sys.stdin.read().split()
inc = int(lines[0])
got = [int(x, 16) for x in lines[1:]]
def src(n):
    return f(f((n + 1) % 1000) * f(0.001))
buf = [f(0)] * 4 + [src(n) for n in range(256)]
made = 256
off = 0
bad = 0
for i in range(len(got)):
    pos = off >> 16
    mu = f(f(off & 0xFFFF) / f(65536))
    y0, y1, y2, y3 = buf[pos + 1], buf[pos + 2], buf[pos + 3], buf[pos + 4]
    even1 = f(y1 + y2); odd1 = f(y2 - y1); even2 = f(y0 + y3); odd2 = f(y3 - y0)
    c0 = f(f(f(0.46835497) * even1) + f(f(0.031645026) * even2))
    c1 = f(f(f(0.56001294) * odd1) + f(f(0.14666238) * odd2))
    c2 = f(f(f(-0.25003877) * even1) + f(f(0.25003877) * even2))
    c3 = f(f(f(-0.49949852) * odd1) + f(f(0.16649936) * odd2))
    c4 = f(f(f(0.00016095224) * even1) - f(f(0.00016095811) * even2))
    r = f(f(f(f(f(f(f(f(c4 * mu) + c3) * mu) + c2) * mu) + c1) * mu) + c0)
    if int(np.array([r], dtype=np.float32).view(np.uint32)[0]) != got[i]:
        bad += 1
    off += inc
    while (off >> 16) >= 256:
        buf = buf[256:260] + [src(made + n) for n in range(256)]
        made += 256
        off -= 256 << 16
print(bad, len(got))
)PY";
	std::string result;
	ASSERT_TRUE(run_python(script, input, result));
	// The second number shows that all samples arrived; without it, an empty input would also
	// report 0 mismatches.
	EXPECT_EQ(result, "0 2000\n");
}

TEST_F(AudioStreamBasesTest, RandomPitchDrawsWithinItsRangeAndWrapsItsStream) {
	Ref<AudioStreamRandomPitch> rp;
	rp.create_new();
	rp->set_random_pitch(0.5f);
	// A pitch below 1 is raised to 1, at which the range from 1 / pitch to pitch shrinks to a
	// single value.
	EXPECT_EQ(rp->get_random_pitch(), 1.0f);
	EXPECT_EQ(rp->get_stream_name(), "RandomPitch");
	EXPECT_EQ(rp->get_length(), 0.0f);
	{
		Ref<AudioStreamPlayback> bare = rp->instance_playback();
		bare->start();
		EXPECT_FALSE(bare->is_playing());
		EXPECT_EQ(static_cast<AudioStreamPlaybackRandomPitch *>(bare.ptr())->get_pitch_scale(), 1.0f);
		std::vector<AudioFrame> out(16, AudioFrame(1, 1));
		bare->mix(out.data(), 1.0f, 16);
		EXPECT_EQ(out[15], AudioFrame(0, 0));
		EXPECT_EQ(bare->get_playback_position(), 0.0f);
	}

	Ref<RampStream> ramp;
	ramp.create_new();
	ramp->set_name("steps");
	rp->set_audio_stream(ramp);
	rp->set_random_pitch(2.0f);
	EXPECT_EQ(rp->get_stream_name(), "Random: steps");
	EXPECT_EQ(rp->get_length(), 2.5f);
	Ref<AudioStreamPlayback> pb = rp->instance_playback();
	AudioStreamPlaybackRandomPitch *rpb = static_cast<AudioStreamPlaybackRandomPitch *>(pb.ptr());
	// Every start draws a new scale between 1 / 2 and 2. The bounds hold for any draw, so the test
	// does not depend on the random seed.
	for (int i = 0; i < 200; i++) {
		pb->start();
		ASSERT_GE(rpb->get_pitch_scale(), 0.5f);
		ASSERT_LE(rpb->get_pitch_scale(), 2.0f);
	}
	EXPECT_TRUE(pb->is_playing());

	// A new wrapped stream is heard from the next start on.
	Ref<RampStream> other;
	other.create_new();
	rp->set_audio_stream(other);
	std::vector<AudioFrame> out(1024);
	pb->mix(out.data(), 1.0f, 1024);
	const float before = pb->get_playback_position();
	// Even at the slowest scale, 0.5, the 1024 outputs use 512 source frames, which is two more
	// blocks after the one pulled by a start: 3 * 256 = 768. The old ramp is still the one
	// playing.
	EXPECT_GE(before, 768.0f / 44100.0f);
	rp->set_audio_stream(other);
	EXPECT_EQ(pb->get_playback_position(), before);
	pb->stop();
	EXPECT_FALSE(pb->is_playing());
	pb->start();
	EXPECT_TRUE(pb->is_playing());
	// Exactly one block means a ramp whose counter began at 0. The old ramp would have gone on
	// from its earlier position and read far more.
	EXPECT_EQ(pb->get_playback_position(), 256.0f / 44100.0f);
}

TEST_F(AudioStreamBasesTest, RandomPitchRefusesAStreamThatContainsItself) {
	// Three random-pitch streams, a wrapping b wrapping c wrapping a ramp of 2.5 s. Each
	// case sets one stream's inner stream; a loop back to the stream itself is refused
	// with a report and the stream keeps what it played, so its length stays the ramp's.
	struct Case {
		const char *name;
		int target; // 0 = a, 1 = b, 2 = c
		int inner;
	};
	const Case cases[] = {
		{ "itself", 0, 0 },
		{ "its inner stream's inner stream", 1, 0 },
		{ "the top of its chain", 2, 0 },
		{ "a stream between", 2, 1 },
	};
	Ref<RampStream> ramp;
	ramp.create_new();
	Ref<AudioStreamRandomPitch> chain[3];
	for (Ref<AudioStreamRandomPitch> &rp : chain) {
		rp.create_new();
	}
	for (const Case &c : cases) {
		// The chain is set up again for each case, before the capture begins, so that only the
		// refused call can add to the report count.
		chain[0]->set_audio_stream(chain[1]);
		chain[1]->set_audio_stream(chain[2]);
		chain[2]->set_audio_stream(ramp);
		const Ref<AudioStream> before = chain[c.target]->get_audio_stream();
		ReportCapture capture;
		chain[c.target]->set_audio_stream(chain[c.inner]);
		EXPECT_EQ(capture.count(), 1u) << c.name;
		EXPECT_EQ(chain[c.target]->get_audio_stream(), before) << c.name;
		// Each length is passed up through the wrapped streams from the ramp. Had a loop been
		// accepted, following the inner streams would never reach the ramp.
		for (const Ref<AudioStreamRandomPitch> &rp : chain) {
			EXPECT_EQ(rp->get_length(), 2.5f) << c.name;
		}
	}
	// Streams that wrap each other without a loop are still taken, sideways as well.
	Ref<AudioStreamRandomPitch> side;
	side.create_new();
	side->set_audio_stream(chain[1]);
	// The second stream is now wrapped by a different one, and the first reaches it through that.
	// Sharing an inner stream is allowed, since following the chain still ends at the ramp.
	chain[0]->set_audio_stream(side);
	EXPECT_EQ(chain[0]->get_audio_stream(), side);
	EXPECT_EQ(chain[0]->get_length(), 2.5f);
}

TEST_F(AudioStreamBasesTest, TheMicrophoneNeedsTheSettingAndACapturingDriver) {
	Ref<AudioStreamMicrophone> mic;
	mic.create_new();
	EXPECT_EQ(mic->get_stream_name(), "Microphone");
	EXPECT_EQ(mic->get_length(), 0.0f);
	Ref<AudioStreamPlayback> pb = mic->instance_playback();
	{
		ReportCapture capture;
		pb->start();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
		EXPECT_EQ(capture.last().condition, "Need to enable Project settings > Audio > Enable Audio Input option to use capturing.");
		EXPECT_FALSE(pb->is_playing());
	}
	settings->set_setting("audio/enable_audio_input", true);
	{
		ReportCapture capture;
		pb->start(); // the driver refuses to capture: silently inactive
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_FALSE(pb->is_playing());
		std::vector<AudioFrame> out(32, AudioFrame(1, 1));
		pb->mix(out.data(), 1.0f, 32);
		EXPECT_EQ(out[31], AudioFrame(0, 0));
	}
	// A capturing driver's ring is read in pairs and wraps.
	driver.capture_ok = true;
	driver.mix_rate = 10; // a start-up delay of 0 values
	// The last value is a product because shifting a negative number left is undefined before
	// C++20. Four values make two stereo frames.
	driver.set_capture({ 1 << 16, 2 << 16, 3 << 16, -4 * (1 << 16) }, 4);
	pb->start();
	EXPECT_TRUE(pb->is_playing());
	pb->stop();
	EXPECT_FALSE(pb->is_playing());

	Ref<CaptureReader> reader;
	reader.create_new();
	AudioFrame frames[3];
	reader->pull(frames, 3);
	// Full scale is 2^31, so a captured 1 << 16 becomes 65536 / 2147483648 = 1 / 32768.
	const float unit = 1.0f / 32768.0f;
	EXPECT_EQ(frames[0], AudioFrame(unit, 2 * unit));
	EXPECT_EQ(frames[1], AudioFrame(3 * unit, -4 * unit));
	// The third frame finds the four values used up and reads the first pair again.
	EXPECT_EQ(frames[2], AudioFrame(unit, 2 * unit));
	// Less captured than the start-up delay: silence, from the start again.
	driver.mix_rate = 44100;
	driver.set_capture({ 1 << 16, 2 << 16, 3 << 16, 4 << 16 }, 1);
	reader->pull(frames, 1);
	EXPECT_EQ(frames[0], AudioFrame(0, 0));
}

TEST_F(AudioStreamBasesTest, AudioStreamIsAbstractAndBindsItsLength) {
	ReportCapture capture;
	EXPECT_EQ(ClassDB::instance("AudioStream"), nullptr);
	EXPECT_EQ(ClassDB::instance("AudioEffect"), nullptr);
	EXPECT_EQ(ClassDB::instance("AudioEffectInstance"), nullptr);
	Ref<RampStream> ramp;
	ramp.create_new();
	Object *o = ramp.ptr();
	// Calls the method by name, which works only if AudioStream has bound it, and the override in
	// RampStream must still be the one that answers.
	EXPECT_EQ(float(o->call("get_length")), 2.5f);
	Ref<TestAudioEffect> fx = new_effect();
	EXPECT_TRUE(fx->is_class("Resource"));
	EXPECT_TRUE(fx->is_class("AudioEffect"));
}

// Each exchange of a random-pitch stream's playbacks waits for the server lock, which
// the mixing thread holds while it starts and mixes them.
TEST_F(AudioStreamBasesTest, RandomPitchExchangesWaitForTheServerLock) {
	Ref<AudioStreamRandomPitch> rp;
	rp.create_new();
	Ref<RampStream> ramp;
	ramp.create_new();
	rp->set_audio_stream(ramp);
	Ref<AudioStreamPlayback> held = rp->instance_playback();
	// This must stay the only reference to its playback, because the last case relies on unref
	// destroying it.
	Ref<AudioStreamPlayback> dropped = rp->instance_playback();
	Ref<RampStream> other;
	other.create_new();
	const struct {
		const char *what;
		std::function<void()> run;
	} cases[] = {
		{ "set_audio_stream", [&] { rp->set_audio_stream(other); } },
		{ "instance_playback", [&] { rp->instance_playback(); } },
		{ "start", [&] { held->start(); } },
		{ "destruction", [&] { dropped.unref(); } },
	};
	for (const auto &c : cases) {
		std::atomic<bool> done{ false };
		server->lock();
		std::thread t([&] {
			c.run();
			done = true;
		});
		// A thread that is slow to start can only make the next check pass too easily, never fail,
		// so the short wait does not make the test unreliable on a busy machine.
		std::this_thread::sleep_for(std::chrono::milliseconds(40));
		// Must not become an ASSERT: returning here would leave the server locked and destroy a
		// thread that has not been joined, which ends the program.
		EXPECT_FALSE(done) << c.what << " ran while the mixing thread held the lock";
		// Has to come before the join, since the thread cannot finish until it gets the lock.
		server->unlock();
		t.join();
		EXPECT_TRUE(done) << c.what;
	}
	EXPECT_TRUE(held->is_playing());
}
