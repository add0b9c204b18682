// The sample resource: its length, seeking, the playback's interpolation and loops, the
// ADPCM decoder against Python's, reads that stay inside the block whatever the loop
// points, and the WAV writer checked by Python's wave module and sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

#include "tests/core/python_runner.h"
#include "tests/scene/audio/audio_scene_test_support.h"
#include "tests/test_utils.h"

namespace {

// Checks the sample resource and its playback by mixing short, known samples and comparing the
// frames with values worked out by hand or by Python. A playback is taken from a sample and
// started before its first mix, and its position and direction carry over from one mix to the
// next. The last tests save to WAV and read the bytes back. The environment object here is
// registered while statics are initialised, before the tests run, and gtest owns and deletes it.
const ::testing::Environment *const audio_sample_classes = ::testing::AddGlobalTestEnvironment(new AudioSceneClasses);

class AudioSampleTest : public AudioServerFixture {
protected:
	// p_frames frames of a new playback of p_sample started at p_from.
	static std::vector<AudioFrame> play(const Ref<AudioStreamSample> &p_sample, int p_frames, float p_from = 0.0f,
			float p_rate = 1.0f) {
		Ref<AudioStreamPlayback> pb = p_sample->instance_playback();
		pb->start(p_from);
		// Mixed values stay close to 1 at most, so a frame that mix did not write stands out as 9.
		std::vector<AudioFrame> out(size_t(p_frames), AudioFrame(9, 9));
		pb->mix(out.data(), p_rate, p_frames);
		return out;
	}

	// The 16-bit values behind frames whose value is 100 times the frame index.
	static std::vector<int> indices(const std::vector<AudioFrame> &p_frames, float p_unit) {
		// Undoes the scaling to float: 300 / 32767 times 32767 over a unit of 100 gives 3.
		// Rounding is needed because the float may lie just below the whole number. Only the left
		// channel is read, and silence comes out as 0, like frame 0.
		std::vector<int> out;
		for (const AudioFrame &f : p_frames) {
			out.push_back(int(std::lround(double(f.l) * 32767.0 / double(p_unit))));
		}
		return out;
	}

	static std::string read_file(const std::string &p_path) {
		std::ifstream in(p_path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
};

// In a child process: saves under a file size limit and exits with 0 when the save failed
// as it must.
void save_with_file_size_limit(const std::string &p_path) {
	// The default action of SIGXFSZ ends the process. Ignoring it turns a write past the limit
	// into an ordinary error that the writer can return.
	signal(SIGXFSZ, SIG_IGN);
	struct rlimit limit;
	// 20 bytes are fewer than the 44 of the WAV header, so the complete file of 44 + 4096 bytes
	// cannot be written.
	limit.rlim_cur = 20;
	limit.rlim_max = 20;
	setrlimit(RLIMIT_FSIZE, &limit);
	ReportCapture capture;
	Ref<AudioStreamSample> s = audio_sample_bytes(AudioStreamSample::FORMAT_8_BITS, std::vector<uint8_t>(4096, 1));
	const Error err = s->save_to_wav(String::utf8(p_path.c_str()));
	// _exit leaves the child without running destructors or exit handlers, and its code is what
	// the death test in the parent compares with 0.
	_exit(err == ERR_FILE_CANT_WRITE ? 0 : 1);
}

} // namespace

TEST_F(AudioSampleTest, LengthCountsFramesByFormatAndChannels) {
	// Only whole frames count. 88200 bytes of 16-bit stereo are 88200 / 4 = 22050 frames, or half
	// a second at 44100; a byte of mono ADPCM is two frames. Three bytes of 8-bit stereo or 16-bit
	// mono hold one frame and a rest, which get_data still returns.
	const struct {
		AudioStreamSample::Format format;
		int bytes;
		bool stereo;
		int rate;
		float length;
	} cases[] = {
		{ AudioStreamSample::FORMAT_16_BITS, 88200, true, 44100, 0.5f },
		{ AudioStreamSample::FORMAT_IMA_ADPCM, 1000, false, 22050, 2000.0f / 22050.0f },
		{ AudioStreamSample::FORMAT_8_BITS, 441, false, 44100, 0.01f },
		{ AudioStreamSample::FORMAT_8_BITS, 3, true, 1, 1.0f },
		{ AudioStreamSample::FORMAT_16_BITS, 3, false, 1, 1.0f },
	};
	for (const auto &c : cases) {
		Ref<AudioStreamSample> s = audio_sample_bytes(c.format, std::vector<uint8_t>(size_t(c.bytes), 0), c.rate, c.stereo);
		EXPECT_FLOAT_EQ(s->get_length(), c.length) << c.bytes;
		EXPECT_EQ(s->get_data().size(), c.bytes);
	}
	Ref<AudioStreamSample> s;
	s.create_new();
	EXPECT_EQ(s->get_length(), 0.0f);
	EXPECT_EQ(s->get_saved_class(), "AudioStream");
	EXPECT_EQ(s->get_class(), "AudioStreamSample");
}

TEST_F(AudioSampleTest, MixRateRefusesZeroAndNegativeRates) {
	Ref<AudioStreamSample> s;
	s.create_new();
	ReportCapture capture;
	s->set_mix_rate(0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_hz == 0\" is true.");
	s->set_mix_rate(-5);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(s->get_mix_rate(), 44100);
	s->set_mix_rate(8000);
	EXPECT_EQ(s->get_mix_rate(), 8000);
}

TEST_F(AudioSampleTest, FourFramesPlayThenTheMarginThenSilence) {
	Ref<AudioStreamSample> s = audio_sample_16({ 1000, -2000, 32767, -32768 });
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	pb->start(0.0f);
	AudioFrame out[8];
	pb->mix(out, 1.0f, 8);
	// Values are divided by 32767, so 32767 is exactly 1 and -32768 lies slightly below -1. After
	// the four frames the rest of the buffer is filled with zeros in the same call.
	const double expected[8] = { 1000 / 32767.0, -2000 / 32767.0, 1.0, -32768 / 32767.0, 0, 0, 0, 0 };
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(out[i].l, float(expected[i])) << i;
		EXPECT_EQ(out[i].r, out[i].l) << i;
	}
	EXPECT_FALSE(pb->is_playing());
	// A stopped playback writes silence over whatever the buffer held.
	out[0] = AudioFrame(5, 5);
	pb->mix(out, 1.0f, 1);
	EXPECT_EQ(out[0], AudioFrame(0, 0));
}

TEST_F(AudioSampleTest, HalfRateInterpolatesLinearlyIn13BitSteps) {
	// 22050 Hz into 44100: increment 4096, every second frame halfway.
	Ref<AudioStreamSample> s = audio_sample_16({ 0, 1000, -1000, 333 }, 22050);
	const std::vector<AudioFrame> out = play(s, 8);
	// Positions have 8192 units per frame, and 22050 / 44100 * 8192 = 4096. Halfway from -1000 to
	// 333 the step is 1333 * 4096 / 8192 = 666, giving -334. After the last frame the neighbour is
	// a zero: -333 / 2 rounds down to -167, giving 166.
	const int values[8] = { 0, 500, 1000, 0, -1000, -334, 333, 166 };
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(out[i].l, float(double(values[i]) / 32767.0)) << i;
	}
	// A step at or below one position unit is one unit: the playback still moves.
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	pb->start(0.0f);
	AudioFrame tiny[16];
	pb->mix(tiny, 1e-9f, 16);
	EXPECT_TRUE(pb->is_playing());
	EXPECT_EQ(static_cast<AudioStreamPlaybackSample *>(pb.ptr())->get_offset(), 16);
}

TEST_F(AudioSampleTest, StereoAndEightBitFramesReadTheirOwnChannels) {
	Ref<AudioStreamSample> st = audio_sample_16({ 100, -100, 200, -200 }, 44100, true);
	std::vector<AudioFrame> out = play(st, 2);
	EXPECT_EQ(out[0], AudioFrame(float(100 / 32767.0), float(-100 / 32767.0)));
	EXPECT_EQ(out[1], AudioFrame(float(200 / 32767.0), float(-200 / 32767.0)));

	// Bytes are signed and multiplied by 256: 0x80 is -128 * 256 = -32768, and 0x7F is 127 * 256 =
	// 32512.
	Ref<AudioStreamSample> s8 = audio_sample_bytes(AudioStreamSample::FORMAT_8_BITS, { 1, 0x80, 0x7F });
	out = play(s8, 3);
	EXPECT_EQ(out[0].l, float(256 / 32767.0));
	EXPECT_EQ(out[1].l, float(-32768 / 32767.0));
	EXPECT_EQ(out[2].l, float(127 * 256 / 32767.0));
}

TEST_F(AudioSampleTest, SeekClampsToTheSampleAndAdpcmCannotSeek) {
	Ref<AudioStreamSample> s = audio_sample_constant(0, 44100);
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	// A time at or past the end lands a little before it: 0.999 s * 44100 = 44055.9, cut to frame
	// 44055. Negative times and NAN go to the start.
	const struct {
		float time;
		int64_t frame;
	} cases[] = { { 10.0f, 44055 }, { 1.0f, 44055 }, { -1.0f, 0 }, { 0.5f, 22050 }, { NAN, 0 } };
	for (const auto &c : cases) {
		pb->seek(c.time);
		EXPECT_EQ(static_cast<AudioStreamPlaybackSample *>(pb.ptr())->get_offset(), c.frame * 8192) << c.time;
	}
	pb->seek(0.5f);
	EXPECT_EQ(pb->get_playback_position(), 0.5f);

	Ref<AudioStreamSample> adpcm = audio_sample_bytes(AudioStreamSample::FORMAT_IMA_ADPCM, std::vector<uint8_t>(100, 0x11));
	Ref<AudioStreamPlayback> apb = adpcm->instance_playback();
	// Each ADPCM value builds on the ones before it, so playback cannot jump into the middle; a
	// start time and a seek both leave the position at 0.
	apb->start(0.1f);
	EXPECT_EQ(apb->get_playback_position(), 0.0f);
	apb->seek(0.001f);
	EXPECT_EQ(apb->get_playback_position(), 0.0f);
}

TEST_F(AudioSampleTest, LoopModesVisitTheFramesInTheirOrder) {
	std::vector<int16_t> values;
	for (int i = 0; i < 10; i++) {
		values.push_back(int16_t(100 * i));
	}
	// With a loop from 2 to 6, forward plays through frame 6 and then goes back 6 - 2 = 4 frames,
	// so position 7 becomes 3 and frame 2 is heard once. Ping-pong turns at 6 and at 2 without
	// repeating either. Backward is inside the loop from its first frame, runs down to 2 and goes
	// on from 5. Without a loop, the closing zeros are silence.
	const struct {
		AudioStreamSample::LoopMode mode;
		std::vector<int> frames;
	} cases[] = {
		{ AudioStreamSample::LOOP_FORWARD, { 0, 1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 3, 4, 5, 6, 3 } },
		{ AudioStreamSample::LOOP_PING_PONG, { 0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 3, 4, 5, 6, 5 } },
		{ AudioStreamSample::LOOP_BACKWARD, { 4, 3, 2, 5, 4, 3, 2, 5, 4, 3, 2, 5, 4, 3, 2, 5 } },
		{ AudioStreamSample::LOOP_DISABLED, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0 } },
	};
	for (const auto &c : cases) {
		Ref<AudioStreamSample> s = audio_sample_16(values);
		s->set_loop_mode(c.mode);
		s->set_loop_begin(2);
		s->set_loop_end(6);
		// Mixed in small pieces too: the direction and position carry over between calls.
		Ref<AudioStreamPlayback> pb = s->instance_playback();
		pb->start(0.0f);
		std::vector<AudioFrame> out(16);
		pb->mix(out.data(), 1.0f, 5);
		pb->mix(out.data() + 5, 1.0f, 11);
		EXPECT_EQ(indices(out, 100.0f), c.frames) << c.mode;
	}
	// The backward loop on 8-bit data too.
	std::vector<uint8_t> bytes;
	for (int i = 0; i < 10; i++) {
		bytes.push_back(uint8_t(10 * i));
	}
	Ref<AudioStreamSample> s8 = audio_sample_bytes(AudioStreamSample::FORMAT_8_BITS, bytes);
	s8->set_loop_mode(AudioStreamSample::LOOP_BACKWARD);
	s8->set_loop_begin(2);
	s8->set_loop_end(6);
	// A byte of 10 * i is multiplied by 256, so one frame index is worth 2560.
	EXPECT_EQ(indices(play(s8, 8), 2560.0f), std::vector<int>({ 4, 3, 2, 5, 4, 3, 2, 5 }));
}

TEST_F(AudioSampleTest, AdpcmDecodesAsPythonsAudioopDoesAtFullWidth) {
	if (!python_available()) {
		GTEST_SKIP() << "python3 is not installed";
	}
	// Runs of 7 and F climb to the largest steps, where a 16-bit difference would wrap.
	std::vector<uint8_t> bytes(40, 0x77);
	bytes.insert(bytes.end(), 40, 0xFF);
	std::mt19937 rng(7);
	for (int i = 0; i < 400; i++) {
		bytes.push_back(uint8_t(rng()));
	}
	Ref<AudioStreamSample> s = audio_sample_bytes(AudioStreamSample::FORMAT_IMA_ADPCM, bytes);
	const int frames = int(bytes.size() * 2);
	const std::vector<AudioFrame> out = play(s, frames);

	std::string input;
	// Swaps the two halves of each byte, since the playback takes the low one first: 0x12 is sent
	// as 0x21.
	for (uint8_t b : bytes) {
		// Python reads the high nibble first.
		input += std::to_string(int(uint8_t((b << 4) | (b >> 4)))) + " ";
	}
	std::string result;
	// With None as the state, Python starts its decoder from zero, as a fresh playback does. The
	// warnings filter is set before audioop is imported, because the import itself can warn.
	ASSERT_TRUE(run_python("import sys, warnings\nwarnings.simplefilter('ignore')\nimport audioop\n"
						   "data = bytes(int(x) for x in sys.stdin.read().split())\n"
						   "pcm, _ = audioop.adpcm2lin(data, 2, None)\n"
						   "import struct\nprint(' '.join(str(v) for v in struct.unpack('<%dh' % (len(pcm) // 2), pcm)))\n",
			input, result));
	std::vector<int> expected;
	{
		size_t pos = 0;
		while (pos < result.size()) {
			size_t used = 0;
			expected.push_back(std::stoi(result.substr(pos), &used));
			pos += used;
			// Skipping the separators also consumes the final newline; otherwise stoi would be
			// called on blank text and throw.
			while (pos < result.size() && (result[pos] == ' ' || result[pos] == '\n')) {
				pos++;
			}
		}
	}
	ASSERT_EQ(int(expected.size()), frames);
	int mismatches = 0;
	for (int i = 0; i < frames; i++) {
		if (out[size_t(i)].l != float(double(expected[size_t(i)]) / 32767.0)) {
			mismatches++;
		}
	}
	EXPECT_EQ(mismatches, 0);
}

TEST_F(AudioSampleTest, AdpcmLoopsForwardFromTheStateSavedAtTheLoopStart) {
	std::mt19937 rng(3);
	std::vector<uint8_t> bytes;
	for (int i = 0; i < 16; i++) {
		bytes.push_back(uint8_t(rng()));
	}
	// ADPCM can only be decoded forwards, so all three modes must give the same forward loop.
	for (AudioStreamSample::LoopMode mode : { AudioStreamSample::LOOP_FORWARD, AudioStreamSample::LOOP_PING_PONG,
				 AudioStreamSample::LOOP_BACKWARD }) {
		Ref<AudioStreamSample> s = audio_sample_bytes(AudioStreamSample::FORMAT_IMA_ADPCM, bytes);
		s->set_loop_mode(mode);
		s->set_loop_begin(5);
		s->set_loop_end(20);
		// Frames 0 to 20 are 21, and each pass from 5 to 20 is 16, the end being included.
		// Repeating them exactly needs the decoder state from frame 5, not the one reached at 20.
		const std::vector<AudioFrame> out = play(s, 21 + 16 + 16);
		// Frames 0..20, then the loop plays frames 5..20 again, and again.
		for (int i = 0; i < 16; i++) {
			EXPECT_EQ(out[size_t(21 + i)], out[size_t(5 + i)]) << mode << " " << i;
			EXPECT_EQ(out[size_t(37 + i)], out[size_t(5 + i)]) << mode << " " << i;
		}
	}
}

TEST_F(AudioSampleTest, OddLoopPointsAndShortDataNeverReadOutsideTheBlock) {
	// Run under the address sanitizer, these catch any read past the margins.
	const struct {
		AudioStreamSample::Format format;
		int bytes;
		bool stereo;
		AudioStreamSample::LoopMode mode;
		int begin, end;
		float rate_scale;
	} cases[] = {
		{ AudioStreamSample::FORMAT_16_BITS, 1, false, AudioStreamSample::LOOP_DISABLED, 0, 0, 1.0f },
		{ AudioStreamSample::FORMAT_16_BITS, 8, true, AudioStreamSample::LOOP_FORWARD, 0, 100000, 1.0f },
		{ AudioStreamSample::FORMAT_8_BITS, 4, false, AudioStreamSample::LOOP_PING_PONG, -50, 3, 7.5f },
		{ AudioStreamSample::FORMAT_8_BITS, 4, true, AudioStreamSample::LOOP_BACKWARD, 1000, -1000, 3.0f },
		{ AudioStreamSample::FORMAT_16_BITS, 6, false, AudioStreamSample::LOOP_PING_PONG, 2, 2, 100.0f },
		{ AudioStreamSample::FORMAT_IMA_ADPCM, 3, true, AudioStreamSample::LOOP_FORWARD, 0, 1 << 30, 1e30f },
		{ AudioStreamSample::FORMAT_16_BITS, 2, false, AudioStreamSample::LOOP_FORWARD, INT32_MIN, INT32_MAX, 1e30f },
		{ AudioStreamSample::Format(7), 16, false, AudioStreamSample::LOOP_FORWARD, 0, 4, 1.0f },
	};
	for (const auto &c : cases) {
		Ref<AudioStreamSample> s = audio_sample_bytes(c.format, std::vector<uint8_t>(size_t(c.bytes), 0x5A), 44100, c.stereo);
		s->set_loop_mode(c.mode);
		s->set_loop_begin(c.begin);
		s->set_loop_end(c.end);
		Ref<AudioStreamPlayback> pb = s->instance_playback();
		pb->start(0.9f);
		for (int round = 0; round < 4; round++) {
			// NAN marks frames that mix leaves unwritten; isfinite below fails on them.
			std::vector<AudioFrame> out(1024, AudioFrame(NAN, NAN));
			pb->mix(out.data(), c.rate_scale, 1024);
			for (const AudioFrame &f : out) {
				ASSERT_TRUE(std::isfinite(f.l) && std::isfinite(f.r)) << c.format << " " << c.bytes;
				// The bound is a little above 1 because -32768 / 32767 is about -1.00003.
				ASSERT_LE(std::fabs(f.l), 1.01f);
			}
		}
	}
	// A format that is none of the three mixes silence and stops.
	Ref<AudioStreamSample> odd = audio_sample_bytes(AudioStreamSample::Format(9), std::vector<uint8_t>(8, 0x40));
	Ref<AudioStreamPlayback> pb = odd->instance_playback();
	pb->start(0.0f);
	AudioFrame f[2];
	pb->mix(f, 1.0f, 2);
	EXPECT_EQ(f[1], AudioFrame(0, 0));
	EXPECT_FALSE(pb->is_playing());
}

TEST_F(AudioSampleTest, EmptyDataFreesTheBlockAndMixesSilence) {
	Ref<AudioStreamSample> s = audio_sample_16({ 1000, 1000 });
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	pb->start(0.0f);
	// Takes the data away from a playback that has already started; the next mix has to write
	// zeros over the 3s.
	s->set_data(PoolByteArray());
	EXPECT_EQ(s->get_data().size(), 0);
	AudioFrame f(3, 3);
	pb->mix(&f, 1.0f, 1);
	EXPECT_EQ(f, AudioFrame(0, 0));
}

TEST_F(AudioSampleTest, WavFileOfFourEightBitValuesIsTheCanonical48Bytes) {
	Ref<AudioStreamSample> s = audio_sample_bytes(AudioStreamSample::FORMAT_8_BITS, { 0, 127, 0x80, 0xFF }, 22050);
	// The process id keeps runs side by side from sharing a file. The name has no extension, and
	// the writer adds .wav.
	const std::string base = testing::TempDir() + "zarvo_wav_" + std::to_string(getpid());
	ASSERT_EQ(s->save_to_wav(String::utf8(base.c_str())), OK);
	const std::string bytes = read_file(base + ".wav");
	ASSERT_EQ(bytes.size(), 48u);
	// 8-bit WAV data is unsigned, so each signed value is moved up by 128: 0 becomes 0x80, 127
	// becomes 0xFF, -128 becomes 0 and -1 becomes 0x7F. The RIFF size is 36 + 4 = 40, and 22050 is
	// 0x5622, stored low byte first.
	const unsigned char expected[48] = { 'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
		1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 0x80, 0xFF, 0x00, 0x7F };
	EXPECT_EQ(memcmp(bytes.data(), expected, 48), 0);

	if (python_available()) {
		std::string out;
		ASSERT_TRUE(run_python("import wave, sys\nw = wave.open(sys.stdin.readline().strip(), 'rb')\n"
							   "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), w.readframes(4).hex())\n",
				base + ".wav\n", out));
		EXPECT_EQ(out, "1 1 22050 4 80ff007f\n");
	}
	if (access("/usr/bin/soxi", X_OK) == 0) {
		const std::string f = base + ".wav";
		// Asks for channels, rate, bits and sample count in turn. tr turns line ends into spaces,
		// hence the closing space in the expected text, and 2>&1 lets a complaint from soxi fail
		// the comparison.
		const std::string command = "for o in -c -r -b -s; do /usr/bin/soxi -V1 $o " + f + "; done 2>&1 | tr '\\n' ' '";
		FILE *p = popen(command.c_str(), "r");
		ASSERT_NE(p, nullptr);
		char buffer[256] = {};
		const size_t n = fread(buffer, 1, sizeof(buffer) - 1, p);
		pclose(p);
		EXPECT_EQ(std::string(buffer, n), "1 22050 8 4 ");
	}
	remove((base + ".wav").c_str());
}

TEST_F(AudioSampleTest, WavHeadersForStereoEmptyOddAndUpperCasePaths) {
	const std::string base = testing::TempDir() + "zarvo_wav2_" + std::to_string(getpid());
	// riff is 36 plus the data size, and byte_rate is the rate times align, as in 44100 * 4 =
	// 176400 for 16-bit stereo. written differs from path where the extension is not exactly .wav:
	// the upper-case name gets a second one.
	struct Case {
		AudioStreamSample::Format format;
		std::vector<uint8_t> data;
		bool stereo;
		std::string path, written;
		uint32_t riff, byte_rate, data_size;
		uint16_t align;
	} cases[] = {
		{ AudioStreamSample::FORMAT_16_BITS, { 1, 2, 3, 4, 5, 6, 7, 8 }, true, base + "a.wav", base + "a.wav", 44, 176400, 8, 4 },
		{ AudioStreamSample::FORMAT_8_BITS, {}, false, base + "b.wav", base + "b.wav", 36, 44100, 0, 1 },
		// The odd byte of 16-bit data is no value and is not written; the sizes agree.
		{ AudioStreamSample::FORMAT_16_BITS, { 1, 2, 3 }, false, base + "c.wav", base + "c.wav", 38, 88200, 2, 2 },
		{ AudioStreamSample::FORMAT_8_BITS, { 0 }, false, base + "d.WAV", base + "d.WAV.wav", 37, 44100, 1, 1 },
	};
	for (const Case &c : cases) {
		Ref<AudioStreamSample> s = audio_sample_bytes(c.format, c.data, 44100, c.stereo);
		ASSERT_EQ(s->save_to_wav(String::utf8(c.path.c_str())), OK) << c.path;
		const std::string bytes = read_file(c.written);
		ASSERT_EQ(bytes.size(), 44u + c.data_size) << c.written;
		// Each char goes through uint8_t first, because a negative char would set the higher bits
		// of the result.
		auto u32 = [&](int p_at) { return uint32_t(uint8_t(bytes[p_at])) | uint32_t(uint8_t(bytes[p_at + 1])) << 8 |
										  uint32_t(uint8_t(bytes[p_at + 2])) << 16 | uint32_t(uint8_t(bytes[p_at + 3])) << 24; };
		EXPECT_EQ(u32(4), c.riff);
		EXPECT_EQ(u32(28), c.byte_rate);
		EXPECT_EQ(uint16_t(uint8_t(bytes[32]) | uint8_t(bytes[33]) << 8), c.align);
		EXPECT_EQ(u32(40), c.data_size);
		if (c.format == AudioStreamSample::FORMAT_16_BITS && c.data_size) {
			EXPECT_EQ(bytes.substr(44), std::string(c.data.begin(), c.data.begin() + c.data_size));
		}
		remove(c.written.c_str());
	}
}

TEST_F(AudioSampleTest, WavWriterRefusesAdpcmAndReportsFailedWrites) {
	Ref<AudioStreamSample> adpcm = audio_sample_bytes(AudioStreamSample::FORMAT_IMA_ADPCM, { 1, 2 });
	const std::string base = testing::TempDir() + "zarvo_wav3_" + std::to_string(getpid());
	{
		ReportCapture capture;
		EXPECT_EQ(adpcm->save_to_wav(String::utf8(base.c_str())), ERR_UNAVAILABLE);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Saving IMA_ADPC samples are not supported yet");
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	}
	// A refused save must not leave a file behind.
	EXPECT_NE(access((base + ".wav").c_str(), F_OK), 0);
	{
		ReportCapture capture;
		Ref<AudioStreamSample> s = audio_sample_bytes(AudioStreamSample::FORMAT_8_BITS, { 1 });
		EXPECT_EQ(s->save_to_wav(String::utf8((testing::TempDir() + "no/such/dir/x").c_str())), ERR_FILE_CANT_WRITE);
		EXPECT_TRUE(capture.has_condition("Condition \"!file\" is true. Returned: ERR_FILE_CANT_WRITE"));
	}
	// A file size limit stands in for a full disk: the writes fail, and so must the save.
	EXPECT_EXIT(save_with_file_size_limit(base + "full"), ::testing::ExitedWithCode(0), "");
	remove((base + "full.wav").c_str());
}
