// The MP3 stream: loading and measuring lame's files, decoding against mpg123, tags,
// seeking, looping, refusals, a file cut short and the data block that outlives a
// replacement while playbacks still decode it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include <mpg123.h>

#include "modules/minimp3/audio_stream_mp3.h"
#include "tests/modules/audio_stream_test_support.h"
#include "tests/support/minimp3/mp3_test_files.h"
#include "tests/test_utils.h"

using namespace audio_stream_test;

// This executable links its calls of libmpg123's constructor here, so that a test can
// have it fail as it does out of memory.
static std::atomic<bool> mpg123_new_fails{ false };

extern "C" mpg123_handle *__real_mpg123_new(const char *p_decoder, int *r_error);

extern "C" mpg123_handle *__wrap_mpg123_new(const char *p_decoder, int *r_error) {
	if (mpg123_new_fails) {
		if (r_error) {
			*r_error = MPG123_OUT_OF_MEM;
		}
		return nullptr;
	}
	return __real_mpg123_new(p_decoder, r_error);
}

namespace {

class Mp3StreamClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_virtual_class<AudioStream>();
		ClassDB::register_virtual_class<AudioStreamPlayback>();
		ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
		ClassDB::register_class<AudioStreamMP3>();
		ClassDB::register_virtual_class<AudioStreamPlaybackMP3>();
	}
};

const ::testing::Environment *const mp3_audio_classes = ::testing::AddGlobalTestEnvironment(new AudioTestClasses);
const ::testing::Environment *const mp3_stream_classes = ::testing::AddGlobalTestEnvironment(new Mp3StreamClasses);

class Mp3StreamTest : public AudioStreamServerFixture {
protected:
	static Ref<AudioStreamMP3> load_bytes(const std::vector<uint8_t> &p_bytes) {
		Ref<AudioStreamMP3> s;
		s.create_new();
		s->set_data(pool_of(p_bytes));
		return s;
	}
	static Ref<AudioStreamMP3> load(const char *p_name) { return load_bytes(mp3_test_files::bytes(p_name)); }
	static std::vector<float> mpg123(const char *p_name) { return mp3_test_files::mpg123_decode(mp3_test_files::path(p_name)); }

	// The left (or right) side of p_frames frames, as floats.
	static std::vector<float> side(const std::vector<AudioFrame> &p_frames, bool p_right, size_t p_from = 0) {
		std::vector<float> out;
		for (size_t i = p_from; i < p_frames.size(); i++) {
			out.push_back(p_right ? p_frames[i].r : p_frames[i].l);
		}
		return out;
	}
	// One channel of interleaved samples from frame p_from on, p_count frames.
	static std::vector<float> channel(const std::vector<float> &p_samples, int p_channels, int p_channel, size_t p_from, size_t p_count) {
		std::vector<float> out;
		for (size_t i = p_from; i < p_from + p_count && (i + 1) * size_t(p_channels) <= p_samples.size(); i++) {
			out.push_back(p_samples[i * size_t(p_channels) + size_t(p_channel)]);
		}
		return out;
	}
};

TEST_F(Mp3StreamTest, EmptyStreamMeasuresNothingAndMakesNoPlayback) {
	Ref<AudioStreamMP3> s;
	s.create_new();
	EXPECT_EQ(s->get_length(), 0.0f);
	EXPECT_EQ(s->get_stream_name(), String());
	EXPECT_EQ(s->base_extension(), String("mp3str"));
	EXPECT_EQ(s->get_data().size(), 0);
	EXPECT_EQ(s->get_class(), String("AudioStreamMP3"));
	EXPECT_TRUE(s->is_class("AudioStream") && s->is_class("Resource") && s->is_class("Reference"));
	ReportCapture capture;
	EXPECT_TRUE(s->instance_playback().is_null());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"data == nullptr\" is true. Returned: mp3s");

	// Stored properties: the bytes out of the editor, the loop settings in it.
	List<PropertyInfo> props;
	ClassDB::get_property_list("AudioStreamMP3", &props, true);
	std::map<std::string, uint32_t> usage;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		usage[e->get().name.utf8().get_data()] = e->get().usage;
	}
	EXPECT_EQ(usage["data"], 5u);
	EXPECT_EQ(usage["loop"], 7u);
	EXPECT_EQ(usage["loop_offset"], 7u);
	EXPECT_EQ(String(ClassDB::get_parent_class("AudioStreamPlaybackMP3")), String("AudioStreamPlaybackResampled"));
}

// One second of lame's 44.1, 22.05 and 8 kHz files is exactly 1.0 s long and plays as
// mpg123 decodes it, a mono file the same on both sides; past the last sample the fill is
// silence and the playback stops at the end position.
TEST_F(Mp3StreamTest, DecodesAsMpg123AndEndsInSilence) {
	const struct {
		const char *name;
		int channels;
		float rate;
	} cases[] = { { "mono_1s.mp3", 1, 44100.0f }, { "stereo_22k.mp3", 2, 22050.0f }, { "mono_8k.mp3", 1, 8000.0f } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<AudioStreamMP3> s = load(c.name);
		EXPECT_EQ(s->get_length(), 1.0f);
		EXPECT_EQ(s->get_channel_count(), c.channels);
		EXPECT_EQ(s->get_sample_rate(), c.rate);
		EXPECT_EQ(s->get_data().size(), int(mp3_test_files::bytes(c.name).size()));

		const size_t frames = size_t(c.rate);
		const std::vector<float> want = mpg123(c.name);
		ASSERT_EQ(want.size(), frames * size_t(c.channels));
		Ref<AudioStreamPlayback> pb = s->instance_playback();
		ASSERT_TRUE(pb.is_valid());
		EXPECT_FALSE(pb->is_playing());
		pb->start(0.0f);
		// start already took one block of 256 frames; go on from there.
		const std::vector<AudioFrame> got = pull_frames(pb, int(frames) - 256 + 300);
		for (int ch = 0; ch < 2; ch++) {
			const std::vector<float> expected = channel(want, c.channels, c.channels == 1 ? 0 : ch, 256, frames - 256);
			const std::vector<float> heard = side(got, ch == 1);
			EXPECT_LT(rms_difference(heard.data(), expected.data(), expected.size()), 1e-4) << ch;
		}
		for (size_t i = frames - 256; i < got.size(); i++) {
			ASSERT_EQ(got[i].l, 0.0f) << i;
			ASSERT_EQ(got[i].r, 0.0f) << i;
		}
		if (c.channels == 1) {
			for (const AudioFrame &f : got) {
				ASSERT_EQ(f.l, f.r);
			}
		}
		EXPECT_FALSE(pb->is_playing());
		EXPECT_FLOAT_EQ(pb->get_playback_position(), 1.0f);

		ReportCapture capture;
		std::vector<AudioFrame> untouched(4, AudioFrame(3, 3));
		MixAccess::pull(Object::cast_to<AudioStreamPlaybackResampled>(pb.ptr()), untouched.data(), 4);
		EXPECT_EQ(capture.last().condition, "Condition \"!active\" is true.");
		EXPECT_EQ(untouched[0].l, 3.0f);
	}
}

// ID3v2 in front and APEv2, "TAG+" and ID3v1 behind change neither the length nor a
// sample.
TEST_F(Mp3StreamTest, TagsChangeNeitherLengthNorSamples) {
	const std::vector<uint8_t> plain = mp3_test_files::bytes("mono_1s.mp3");
	// lame's 128 kbit/s frames at 44.1 kHz: 417 bytes, 418 with padding; the last one is
	// found where the next would start.
	size_t last = 0;
	for (size_t at = 0; at + 4 <= plain.size(); at++) {
		if (plain[at] == 0xFF && (plain[at + 1] & 0xFE) == 0xFA && at + 417 + ((plain[at + 2] >> 1) & 1) == plain.size()) {
			last = at;
		}
	}
	ASSERT_GT(last, 0u);
	Ref<AudioStreamMP3> tagged = load_bytes(mp3_test_files::with_tags(plain, plain.size() - last));
	Ref<AudioStreamMP3> untagged = load_bytes(plain);
	EXPECT_EQ(tagged->get_length(), 1.0f);
	Ref<AudioStreamPlayback> a = tagged->instance_playback();
	Ref<AudioStreamPlayback> b = untagged->instance_playback();
	a->start(0.25f);
	b->start(0.25f);
	const std::vector<AudioFrame> from_tagged = pull_frames(a, 44100);
	const std::vector<AudioFrame> from_plain = pull_frames(b, 44100);
	for (size_t i = 0; i < from_plain.size(); i++) {
		ASSERT_EQ(from_tagged[i].l, from_plain[i].l) << i;
	}
	EXPECT_FALSE(a->is_playing());
}

// Seeks land on the sample asked for (0.5 s matches the whole decode from sample 22,050
// on); positions at or past the end, or before the start, play from 0; a stopped
// playback does not move.
TEST_F(Mp3StreamTest, SeeksLandOnTheirSample) {
	Ref<AudioStreamMP3> s = load("mono_1s.mp3");
	const std::vector<float> want = mpg123("mono_1s.mp3");
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	pb->seek(0.5f);
	EXPECT_EQ(pb->get_playback_position(), 0.0f);

	const struct {
		float from;
		size_t frame;
	} cases[] = { { 0.5f, 22050 }, { 1.0f, 0 }, { 7.0f, 0 }, { -2.0f, 0 }, { 0.25f, 11025 }, { 0.99f, 43659 } };
	for (const auto &c : cases) {
		pb->start(c.from);
		EXPECT_EQ(pb->get_playback_position(), float(c.frame + 256) / 44100.0f) << c.from;
		const size_t count = std::min<size_t>(44100 - c.frame - 256, 4096);
		const std::vector<float> heard = side(pull_frames(pb, int(count)), false);
		EXPECT_LT(rms_difference(heard.data(), want.data() + c.frame + 256, count), 1e-4) << c.from;
	}
}

// A looping playback plays the file through twice: the second pass from the start, or
// from the loop offset; an offset past the end resumes at 0. Every wrap is counted.
TEST_F(Mp3StreamTest, LoopsPlayTheFileThroughAgain) {
	const std::vector<float> want = mpg123("mono_1s.mp3");
	const struct {
		float offset;
		size_t resume;
	} cases[] = { { 0.0f, 0 }, { 0.5f, 22050 }, { 5.0f, 0 } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.offset);
		Ref<AudioStreamMP3> s = load("mono_1s.mp3");
		s->set_loop(true);
		s->set_loop_offset(c.offset);
		EXPECT_TRUE(s->has_loop());
		EXPECT_EQ(s->get_loop_offset(), c.offset);
		Ref<AudioStreamPlayback> pb = s->instance_playback();
		pb->start(0.0f);
		const size_t second = 44100 - c.resume;
		const std::vector<AudioFrame> got = pull_frames(pb, int(44100 - 256 + second));
		EXPECT_EQ(pb->get_loop_count(), 1);
		EXPECT_TRUE(pb->is_playing());
		const std::vector<float> first_pass = side(got, false);
		EXPECT_LT(rms_difference(first_pass.data(), want.data() + 256, 44100 - 256), 1e-4);
		EXPECT_LT(rms_difference(first_pass.data() + 44100 - 256, want.data() + c.resume, second), 1e-4);
		// Exactly at the end of the second pass: the next frame wraps again.
		EXPECT_FLOAT_EQ(pb->get_playback_position(), 1.0f);
		pull_frames(pb, 1);
		EXPECT_EQ(pb->get_loop_count(), 2);
		EXPECT_FLOAT_EQ(pb->get_playback_position(), float(c.resume + 1) / 44100.0f);
	}
}

// Frames that yield no sample (Layer II, found and measured but not decoded): the
// stream's length is 0 and a looping playback, whose wrap brings nothing, ends in silence
// instead of wrapping for ever on the mixing thread.
TEST_F(Mp3StreamTest, LoopThatBringsNothingEnds) {
	const uint8_t header[4] = { 0xFF, 0xFD, 0x90, 0x04 };
	std::vector<uint8_t> bytes;
	for (int i = 0; i < 8; i++) {
		const size_t at = bytes.size();
		bytes.resize(at + 522, 0);
		memcpy(bytes.data() + at, header, 4);
	}
	Ref<AudioStreamMP3> s = load_bytes(bytes);
	ASSERT_EQ(s->get_data().size(), int(bytes.size()));
	EXPECT_EQ(s->get_length(), 0.0f);
	s->set_loop(true);
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	pb->start(0.0f);
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(pb->get_loop_count(), 1);
	std::vector<AudioFrame> out(512, AudioFrame(5, 5));
	pb->mix(out.data(), 1.0f, 512);
	for (const AudioFrame &f : out) {
		ASSERT_EQ(f.l, 0.0f);
		ASSERT_EQ(f.r, 0.0f);
	}
}

// Bytes with no MP3 frame are refused and leave the loaded file playable.
TEST_F(Mp3StreamTest, RefusesDataWithoutFramesAndKeepsItsFile) {
	Ref<AudioStreamMP3> s = load("mono_1s.mp3");
	const std::vector<uint8_t> good = mp3_test_files::bytes("mono_1s.mp3");
	std::vector<uint8_t> id3_only = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0x10, 0 };
	id3_only.resize(10 + 2048, 0);
	std::vector<uint8_t> tags_only(128, 0);
	memcpy(tags_only.data(), "TAG", 3);
	const std::vector<uint8_t> inputs[] = { {}, std::vector<uint8_t>(4096, 0x5a), id3_only, tags_only,
		std::vector<uint8_t>(good.begin(), good.begin() + 300) };
	for (const std::vector<uint8_t> &in : inputs) {
		ReportCapture capture;
		s->set_data(pool_of(in));
		ASSERT_EQ(capture.count(), 1u) << in.size();
		EXPECT_EQ(capture.last().condition, "Condition \"err != 0\" is true.");
		EXPECT_EQ(capture.last().function, "set_data");
	}
	EXPECT_EQ(s->get_length(), 1.0f);
	EXPECT_EQ(s->get_data().size(), int(good.size()));
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	ASSERT_TRUE(pb.is_valid());
	pb->start(0.0f);
	EXPECT_TRUE(pb->is_playing());
}

// Cut in the middle, a file plays what its whole frames hold and ends, looping or not.
TEST_F(Mp3StreamTest, TruncatedFilePlaysWhatItHoldsAndEnds) {
	std::vector<uint8_t> bytes = mp3_test_files::bytes("mono_1s.mp3");
	bytes.resize(bytes.size() / 2);
	const std::vector<float> want = mpg123("mono_1s.mp3");
	Ref<AudioStreamMP3> s = load_bytes(bytes);
	// The Info frame still tells the whole length.
	EXPECT_EQ(s->get_length(), 1.0f);
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	pb->start(0.0f);
	const std::vector<AudioFrame> got = pull_frames(pb, 44100);
	EXPECT_FALSE(pb->is_playing());
	const size_t played = size_t(pb->get_playback_position() * 44100.0f + 0.5f);
	EXPECT_GT(played, 15000u);
	EXPECT_LT(played, 25000u);
	const std::vector<float> heard = side(got, false);
	EXPECT_LT(rms_difference(heard.data(), want.data() + 256, played - 256), 1e-4);
	for (size_t i = played - 256; i < got.size(); i++) {
		ASSERT_EQ(got[i].l, 0.0f) << i;
	}
}

// New data for a stream with a live playback: the playback goes on decoding the bytes it
// was opened on, which are returned once it is released.
TEST_F(Mp3StreamTest, ReplacedDataLivesWhilePlaybacksDecodeIt) {
	Ref<AudioStreamMP3> s = load("stereo_22k.mp3");
	const std::vector<float> want = mpg123("stereo_22k.mp3");
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	Ref<AudioStreamPlayback> second = s->instance_playback();
	pb->start(0.0f);
	const AudioDataBlock old_block = s->get_data_block();
	EXPECT_EQ(old_block.holders(), 4u);

	ReportCapture capture;
	s->set_data(pool_of(mp3_test_files::bytes("mono_1s.mp3")));
	EXPECT_EQ(s->get_channel_count(), 1);
	EXPECT_EQ(old_block.holders(), 3u);
	// The stereo decode goes on where it was, from the old bytes.
	const std::vector<float> heard = side(pull_frames(pb, 4096), true);
	const std::vector<float> expected = channel(want, 2, 1, 256, 4096);
	EXPECT_LT(rms_difference(heard.data(), expected.data(), expected.size()), 1e-4);
	pb.unref();
	second.unref();
	EXPECT_EQ(old_block.holders(), 1u);
	EXPECT_EQ(capture.count(), 0u);
}

// Two playbacks of one stream decode on their own, and the stream lives on while a
// playback holds it.
TEST_F(Mp3StreamTest, PlaybacksAreIndependentAndKeepTheStream) {
	Ref<AudioStreamMP3> s = load("mono_1s.mp3");
	const std::vector<float> want = mpg123("mono_1s.mp3");
	Ref<AudioStreamPlayback> a = s->instance_playback();
	Ref<AudioStreamPlayback> b = s->instance_playback();
	a->start(0.0f);
	pull_frames(a, 1000);
	b->start(0.0f);
	s.unref();
	const std::vector<float> from_b = side(pull_frames(b, 1000), false);
	const std::vector<float> from_a = side(pull_frames(a, 1000), false);
	EXPECT_LT(rms_difference(from_b.data(), want.data() + 256, 1000), 1e-4);
	EXPECT_LT(rms_difference(from_a.data(), want.data() + 1256, 1000), 1e-4);
	EXPECT_FLOAT_EQ(b->get_playback_position(), 1256.0f / 44100.0f);
	EXPECT_FLOAT_EQ(a->get_playback_position(), 2256.0f / 44100.0f);
}

// A decoder handle the library cannot make: new data are refused with a report, and a
// playback made meanwhile is reported and plays silence until it ends, decoding nothing.
TEST_F(Mp3StreamTest, MissingDecoderHandleIsReportedAndSilent) {
	Ref<AudioStreamMP3> s = load("mono_1s.mp3");
	ReportCapture capture;
	mpg123_new_fails = true;
	s->set_data(pool_of(mp3_test_files::bytes("stereo_22k.mp3")));
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	mpg123_new_fails = false;
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!has_handle\" is true.");
	EXPECT_EQ(capture.reports[0].message, "The MP3 decoder could not be made.");
	EXPECT_EQ(capture.reports[1].condition, "The MP3 decoder could not be made: the playback stays silent.");
	EXPECT_EQ(s->get_channel_count(), 1);
	EXPECT_EQ(s->get_length(), 1.0f);

	ASSERT_TRUE(pb.is_valid());
	pb->start(0.0f);
	std::vector<AudioFrame> out(512, AudioFrame(5, 5));
	pb->mix(out.data(), 1.0f, 512);
	for (const AudioFrame &f : out) {
		ASSERT_EQ(f.l, 0.0f);
		ASSERT_EQ(f.r, 0.0f);
	}
	EXPECT_FALSE(pb->is_playing());
	EXPECT_EQ(pb->get_playback_position(), 0.0f);
}

// A playback mixed on another thread, as the mixing thread does, while the stream takes
// new data again and again and makes playbacks of them: the mixed playback goes on with
// the bytes it was opened on to the end of its file.
TEST_F(Mp3StreamTest, MixesOnAnotherThreadWhileTheStreamTakesNewData) {
	Ref<AudioStreamMP3> s = load("stereo_22k.mp3");
	const std::vector<float> want = mpg123("stereo_22k.mp3");
	const PoolVector<uint8_t> mono = pool_of(mp3_test_files::bytes("mono_1s.mp3"));
	const PoolVector<uint8_t> stereo = pool_of(mp3_test_files::bytes("stereo_22k.mp3"));
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	pb->start(0.0f);
	std::vector<AudioFrame> heard;
	std::thread mixer([&]() { heard = pull_frames(pb, 22050, 128); });
	for (int i = 0; i < 20; i++) {
		s->set_data(i % 2 ? stereo : mono);
		Ref<AudioStreamPlayback> other = s->instance_playback();
		other->start(0.5f);
	}
	mixer.join();
	EXPECT_FALSE(pb->is_playing());
	const std::vector<float> right = side(heard, true);
	const std::vector<float> expected = channel(want, 2, 1, 256, 22050 - 256);
	EXPECT_LT(rms_difference(right.data(), expected.data(), expected.size()), 1e-4);
}

} // namespace
