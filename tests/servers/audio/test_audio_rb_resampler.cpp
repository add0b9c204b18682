// The ring-buffer resampler: ring sizes, reader and writer space, the fixed-point step,
// fading when data runs short, channel layouts, refusals; numpy recomputes a mix.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "servers/audio/audio_rb_resampler.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

// Writes p_frames frames whose channel c of frame i is p_base + i + c / 10.
void write_frames(AudioRBResampler &p_rb, int p_frames, float p_base) {
	// The buffer is a staging area with interleaved channels: frame i starts at i * ch. Nothing
	// reaches the ring until write is called.
	float *w = p_rb.get_write_buffer();
	const int ch = p_rb.get_channel_count();
	for (int i = 0; i < p_frames; i++) {
		for (int c = 0; c < ch; c++) {
			w[i * ch + c] = p_base + float(i) + float(c) * 0.1f;
		}
	}
	// Moves the staged frames into the ring. p_frames must stay below the ring length, or write
	// refuses the whole lot.
	p_rb.write(uint32_t(p_frames));
}

} // namespace

TEST(AudioRBResamplerTest, RingSizeFollowsTheBufferTime) {
	AudioRBResampler rb;
	EXPECT_FALSE(rb.is_ready());
	AudioFrame out[4];
	// Before a setup, mix answers false and leaves the block to the caller. Once set up, it
	// answers true even with nothing to play.
	EXPECT_FALSE(rb.mix(out, 4));
	EXPECT_EQ(rb.get_num_of_ready_frames(), 0);
	ASSERT_EQ(rb.setup(2, 44100, 48000, 500), OK);
	EXPECT_TRUE(rb.is_ready());
	// The ring takes the next power of two above the buffer time: 44100 * 500 / 1000 = 22050
	// frames, so 32768.
	EXPECT_EQ(rb.get_ring_length(), 32768u);
	// Puts something in the ring, so that the second setup can be seen to empty it.
	write_frames(rb, 100, 1.0f);
	float *staging = rb.get_write_buffer();
	// The same arguments keep the arrays and empty the ring.
	ASSERT_EQ(rb.setup(2, 44100, 48000, 500), OK);
	EXPECT_EQ(rb.get_write_buffer(), staging);
	EXPECT_EQ(rb.get_reader_space(), 0);
	// One slot stays unused, so that a full ring can be told from an empty one.
	EXPECT_EQ(rb.get_writer_space(), 32767);
	ASSERT_EQ(rb.setup(2, 44100, 44100, 0), OK);
	// A time of 0 still gives a ring of one slot, which by the same rule has no room for a frame.
	EXPECT_EQ(rb.get_ring_length(), 1u);
	rb.release();
	EXPECT_FALSE(rb.is_ready());
}

TEST(AudioRBResamplerTest, RefusesUnsupportedChannelsRatesAndWholeRingWrites) {
	AudioRBResampler rb;
	ReportCapture capture;
	EXPECT_EQ(rb.setup(3, 44100, 48000, 100), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition,
			"Condition \"p_channels != 1 && p_channels != 2 && p_channels != 4 && p_channels != 6\" is true. Returned: ERR_INVALID_PARAMETER");
	// Pairs of source rate and mix rate: zero, negative or too high on either side. 384001 fails
	// here while 384000 passes below, which puts the limit exactly there.
	const int rates[][2] = { { 0, 48000 }, { 44100, 0 }, { -5, 48000 }, { 384001, 48000 }, { 44100, 400000 } };
	for (const auto &r : rates) {
		EXPECT_EQ(rb.setup(2, r[0], r[1], 100), ERR_INVALID_PARAMETER) << r[0] << " " << r[1];
	}
	EXPECT_FALSE(rb.is_ready());
	ASSERT_EQ(rb.setup(2, 384000, 1, 10), OK);
	ASSERT_EQ(rb.setup(1, 44100, 44100, 20), OK); // 882 frames: a ring of 1024
	capture.reports.clear();
	// A write as long as the ring would leave no unused slot, so it is refused whole and the
	// reader space stays 0.
	rb.write(1024);
	EXPECT_EQ(capture.last().condition, "Condition \"p_frames >= rb_len\" is true.");
	EXPECT_EQ(rb.get_reader_space(), 0);
	// The previous ring stays when a setup is refused.
	write_frames(rb, 10, 0.0f);
	EXPECT_EQ(rb.setup(5, 44100, 44100, 20), ERR_INVALID_PARAMETER);
	// The arguments are checked before the old ring is touched, so its ten frames can still be
	// read.
	EXPECT_EQ(rb.get_reader_space(), 10);
}

TEST(AudioRBResamplerTest, ReaderAndWriterSpaceAlwaysSumToTheRingLessOne) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(2, 44100, 44100, 20), OK);
	ASSERT_EQ(rb.get_ring_length(), 1024u);
	write_frames(rb, 1000, 0.0f);
	EXPECT_EQ(rb.get_reader_space(), 1000);
	// 1023 usable slots less 1000 written.
	EXPECT_EQ(rb.get_writer_space(), 23);
	std::vector<AudioFrame> out(600);
	// At equal rates 600 output frames use up 600 source frames, which leaves 400 to read.
	ASSERT_TRUE(rb.mix(out.data(), 600));
	// The write position goes from 1000 to 1500, which is slot 476 of 1024. The reader then has
	// 400 + 500 = 900 frames.
	write_frames(rb, 500, 0.0f); // wraps
	EXPECT_EQ(rb.get_reader_space() + rb.get_writer_space(), 1023);
	EXPECT_EQ(rb.get_reader_space(), 900);
	rb.flush();
	EXPECT_EQ(rb.get_reader_space(), 0);
	// flush empties the ring but keeps the setup, so writing can go on at once.
	EXPECT_TRUE(rb.is_ready());
}

TEST(AudioRBResamplerTest, EqualRatesStepOneFrameAndTheFirstFrameIsOneStepIn) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(2, 44100, 44100, 20), OK);
	// One more than is mixed: output starts at source frame 1, so the hundredth output frame needs
	// source frame 100.
	write_frames(rb, 101, 1.0f);
	EXPECT_EQ(rb.get_num_of_ready_frames(), 101);
	std::vector<AudioFrame> out(100);
	ASSERT_TRUE(rb.mix(out.data(), 100));
	// The position advances before the ring is read, so frame 0 with its 1.0 is skipped and frame
	// 1, holding 2.0 and 2.1, comes first.
	EXPECT_EQ(out[0], AudioFrame(2.0f, 2.1f));
	EXPECT_EQ(out[99], AudioFrame(101.0f, 101.1f));
	EXPECT_EQ(rb.get_reader_space(), 1);
}

TEST(AudioRBResamplerTest, From44100To48000TheStepIs7526) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(2, 44100, 48000, 100), OK);
	write_frames(rb, 1000, 0.0f);
	// The step is 44100 * 8192 / 48000, cut to 7526. 1000 source frames hold 1000 * 8192 / 7526 =
	// 1088.5 steps, so 1088 whole ones are ready.
	EXPECT_EQ(rb.get_num_of_ready_frames(), 1088);
	std::vector<AudioFrame> out(1088);
	ASSERT_TRUE(rb.mix(out.data(), 1088));
	// The low 13 bits are the part between two frames, and 0.0001220703125 is 1 / 8192. The first
	// output lies about 0.919 of the way from frame 0 to frame 1.
	const float frac = float(7526 & 8191) * 0.0001220703125f;
	EXPECT_EQ(out[0].l, 0.0f + (1.0f - 0.0f) * frac);
	// 1088 steps pass 999 whole frames.
	EXPECT_EQ(rb.get_reader_space(), 1);
}

TEST(AudioRBResamplerTest, ShortDataFadesOutAndTheRestIsSilent) {
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(1, 44100, 44100, 20), OK);
	float *w = rb.get_write_buffer();
	for (int i = 0; i < 11; i++) {
		w[i] = 0.5f;
	}
	rb.write(11);
	// Filled with 7, so that a frame the mix leaves untouched cannot pass for silence.
	std::vector<AudioFrame> out(32, AudioFrame(7, 7));
	ASSERT_TRUE(rb.mix(out.data(), 32));
	// Eleven frames are made, the last from the empty slot after the data, and faded.
	for (int i = 0; i < 10; i++) {
		// The fade is linear over the frames made: frame 0 keeps its full 0.5, and frame 5 is
		// scaled by 6/11 to about 0.27.
		EXPECT_EQ(out[size_t(i)].l, 0.5f * float(11 - i) / float(11)) << i;
	}
	EXPECT_EQ(out[10], AudioFrame(0, 0));
	for (int i = 11; i < 32; i++) {
		EXPECT_EQ(out[size_t(i)], AudioFrame(0, 0)) << i;
	}
	// Nothing ready at all: a silent block.
	std::vector<AudioFrame> none(8, AudioFrame(7, 7));
	// The first mix used up all eleven frames, so this one starts with an empty ring.
	ASSERT_TRUE(rb.mix(none.data(), 8));
	EXPECT_EQ(none[0], AudioFrame(0, 0));
	EXPECT_EQ(none[7], AudioFrame(0, 0));
}

TEST(AudioRBResamplerTest, MonoReachesBothSidesAndWideSourcesUseTheirFirstTwo) {
	const int layouts[] = { 1, 2, 4, 6 };
	for (int ch : layouts) {
		AudioRBResampler rb;
		ASSERT_EQ(rb.setup(ch, 48000, 48000, 20), OK);
		write_frames(rb, 10, 3.0f);
		AudioFrame out[4];
		ASSERT_TRUE(rb.mix(out, 4));
		EXPECT_EQ(out[0].l, 4.0f) << ch;
		// Frame 1 holds 4.0 and 4.1 in its first two channels. Mono repeats its one channel on the
		// right, and a wide source mixing in its third channel would miss 4.1.
		EXPECT_EQ(out[0].r, ch == 1 ? 4.0f : 4.1f) << ch;
	}
}

TEST(AudioRBResamplerTest, NumpyRecomputesTheLinearInterpolation) {
	if (!python_available()) {
		GTEST_SKIP() << "no python3 on this machine";
	}
	AudioRBResampler rb;
	ASSERT_EQ(rb.setup(2, 44100, 48000, 100), OK);
	std::string input;
	char line[64];
	std::vector<AudioFrame> out(512);
	// Each block writes 480 frames and its 512 outputs use up about 470, so the ring always holds
	// enough and no block is faded.
	for (int block = 0; block < 6; block++) {
		float *w = rb.get_write_buffer();
		for (int i = 0; i < 480; i++) {
			const int n = block * 480 + i;
			// The two sides use different multipliers and moduli, so swapped channels would show.
			// The script rebuilds the same values from n.
			w[i * 2] = float((n * 37) % 101) * 0.01f - 0.5f;
			w[i * 2 + 1] = float((n * 53) % 97) * 0.01f - 0.5f;
		}
		rb.write(480);
		ASSERT_TRUE(rb.mix(out.data(), 512));
		for (const AudioFrame &f : out) {
			uint32_t a, b;
			// The raw bits are passed on as hex, because a decimal text could hide a difference in
			// the last bit.
			memcpy(&a, &f.l, 4);
			memcpy(&b, &f.r, 4);
			snprintf(line, sizeof(line), "%08x %08x\n", a, b);
			input += line;
		}
	}
	// The script keeps its own ring of 8192 slots, the size 100 ms at 44100 leads to (4410
	// frames). It wraps each intermediate result in float32, because Python would otherwise work
	// in double precision and round differently. Frames used up are counted from the fraction left
	// by the previous block.
	const char *script = R"PY(
import sys
import numpy as np
f = np.float32
vals = sys.stdin.read().split()
got = [(int(vals[i], 16), int(vals[i + 1], 16)) for i in range(0, len(vals), 2)]
rb_bits = 13
rb_len = 1 << rb_bits
ring = [(f(0), f(0))] * rb_len
inc = (44100 * 8192) // 48000
offset = 0
rpos = 0
wpos = 0
bad = 0
k = 0
def bits(x):
    return int(np.array([x], dtype=np.float32).view(np.uint32)[0])
for block in range(6):
    for i in range(480):
        n = block * 480 + i
        ring[wpos] = (f(f(f((n * 37) % 101) * f(0.01)) - f(0.5)), f(f(f((n * 53) % 97) * f(0.01)) - f(0.5)))
        wpos = (wpos + 1) & (rb_len - 1)
    readable = (wpos - rpos) % rb_len
    count = min((readable * 8192) // inc, 512)
    read = offset & 8191
    outs = []
    for i in range(count):
        offset = (offset + inc) & ((1 << (rb_bits + 13)) - 1)
        read += inc
        pos = offset >> 13
        frac = f(f(offset & 8191) * f(0.0001220703125))
        nxt = (pos + 1) & (rb_len - 1)
        a, b = ring[pos], ring[nxt]
        outs.append((f(a[0] + f(f(b[0] - a[0]) * frac)), f(a[1] + f(f(b[1] - a[1]) * frac))))
    consumed = min(read >> 13, readable)
    rpos = (rpos + consumed) & (rb_len - 1)
    if count < 512:
        outs = [(f(f(o[0] * f(count - i)) / f(count)), f(f(o[1] * f(count - i)) / f(count))) for i, o in enumerate(outs)]
        outs += [(f(0), f(0))] * (512 - count)
    for o in outs:
        if (bits(o[0]), bits(o[1])) != got[k]:
            bad += 1
        k += 1
print(bad, k)
)PY";
	std::string result;
	ASSERT_TRUE(run_python(script, input, result));
	// No frame differs, out of 6 * 512 = 3072 compared.
	EXPECT_EQ(result, "0 3072\n");
}
