// The Ogg Vorbis stream: loading and measuring, decoding against oggdec, mono and
// multichannel files, looping, refusals, the decoder's memory budget and the data block
// that outlives a replacement while playbacks still decode it.
#include <gtest/gtest.h>

#include <cstring>

#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"
#include "tests/modules/audio_stream_test_support.h"
#include "tests/test_utils.h"

using namespace audio_stream_test;

namespace {

class OggVorbisClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_virtual_class<AudioStream>();
		ClassDB::register_virtual_class<AudioStreamPlayback>();
		ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
		ClassDB::register_class<AudioStreamOGGVorbis>();
		ClassDB::register_virtual_class<AudioStreamPlaybackOGGVorbis>();
	}
};

const ::testing::Environment *const ogg_vorbis_audio_classes = ::testing::AddGlobalTestEnvironment(new AudioTestClasses);
const ::testing::Environment *const ogg_vorbis_classes = ::testing::AddGlobalTestEnvironment(new OggVorbisClasses);

class OggVorbisStreamTest : public AudioStreamServerFixture {
protected:
	static Ref<AudioStreamOGGVorbis> load(const char *p_name) {
		Ref<AudioStreamOGGVorbis> s;
		s.create_new();
		s->set_data(fixture(p_name));
		return s;
	}

	// oggdec's decode of a fixture as floats, interleaved, all channels.
	static std::vector<float> oggdec(const char *p_name) {
		std::vector<uint8_t> raw;
		EXPECT_TRUE(run_tool("oggdec -Q -R -b 16 -e 0 -s 1 -o - '" + fixture_path(p_name) + "'", raw));
		std::vector<float> out(raw.size() / 2);
		for (size_t i = 0; i < out.size(); i++) {
			const int16_t v = int16_t(uint16_t(raw[i * 2]) | uint16_t(raw[i * 2 + 1]) << 8);
			out[i] = float(v) / 32768.0f;
		}
		return out;
	}
};

TEST_F(OggVorbisStreamTest, EmptyStreamMeasuresNothingAndMakesNoPlayback) {
	Ref<AudioStreamOGGVorbis> s;
	s.create_new();
	EXPECT_EQ(s->get_length(), 0.0f);
	EXPECT_EQ(s->get_stream_name(), String());
	EXPECT_EQ(s->base_extension(), String("oggstr"));
	EXPECT_EQ(s->get_data().size(), 0);
	EXPECT_TRUE(s->is_class("AudioStream") && s->is_class("Resource") && s->is_class("Reference"));
	ReportCapture capture;
	EXPECT_TRUE(s->instance_playback().is_null());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"data == nullptr\" is true. Returned: ovs");

	// Stored properties: the bytes out of the editor, the loop settings in it.
	List<PropertyInfo> props;
	ClassDB::get_property_list("AudioStreamOGGVorbis", &props, true);
	std::map<std::string, uint32_t> usage;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		usage[e->get().name.utf8().get_data()] = e->get().usage;
	}
	EXPECT_EQ(usage["data"], 5u);
	EXPECT_EQ(usage["loop"], 7u);
	EXPECT_EQ(usage["loop_offset"], 7u);
}

// One second at 44.1 kHz is exactly 1.0 s long and decodes as oggdec does; past the last
// frame the fill is silence and the playback stops at the end position.
TEST_F(OggVorbisStreamTest, DecodesAsOggdecAndEndsInSilence) {
	Ref<AudioStreamOGGVorbis> s = load("sine_stereo_1s.ogg");
	EXPECT_EQ(s->get_length(), 1.0f);
	EXPECT_EQ(s->get_channel_count(), 2);
	EXPECT_EQ(s->get_sample_rate(), 44100.0f);
	const uint32_t memory = s->get_decoder_memory_size();
	EXPECT_TRUE(memory >= 1024 && (memory & (memory - 1)) == 0) << memory;
	EXPECT_EQ(s->get_data().size(), int(read_file(fixture_path("sine_stereo_1s.ogg")).size()));

	const std::vector<float> want = oggdec("sine_stereo_1s.ogg");
	ASSERT_EQ(want.size(), 44100u * 2);
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	ASSERT_TRUE(pb.is_valid());
	EXPECT_FALSE(pb->is_playing());
	pb->start(0.0f);
	// start already took one block of 256 frames; go on from there.
	std::vector<AudioFrame> got = pull_frames(pb, 44100 - 256 + 300);
	float worst = 0.0f;
	for (size_t i = 0; i + 256 < 44100; i++) {
		worst = std::max(worst, std::fabs(got[i].l - want[(i + 256) * 2]));
		worst = std::max(worst, std::fabs(got[i].r - want[(i + 256) * 2 + 1]));
	}
	EXPECT_LT(worst, 1e-3f);
	for (size_t i = 44100 - 256; i < got.size(); i++) {
		ASSERT_EQ(got[i].l, 0.0f) << i;
		ASSERT_EQ(got[i].r, 0.0f) << i;
	}
	EXPECT_FALSE(pb->is_playing());
	EXPECT_FLOAT_EQ(pb->get_playback_position(), 1.0f);

	ReportCapture capture;
	std::vector<AudioFrame> untouched(4, AudioFrame(3, 3));
	MixAccess::pull(Object::cast_to<AudioStreamPlaybackResampled>(pb.ptr()), untouched.data(), 4);
	EXPECT_EQ(capture.last().condition, "Condition \"!active\" is true.");
	EXPECT_EQ(untouched[0].l, 3.0f);
}

// A mono file plays the same on both sides; a file of three channels plays its first two.
TEST_F(OggVorbisStreamTest, MonoIsCopiedAndExtraChannelsAreDropped) {
	Ref<AudioStreamOGGVorbis> mono = load("sine_mono_half.ogg");
	EXPECT_EQ(mono->get_channel_count(), 1);
	EXPECT_EQ(mono->get_sample_rate(), 22050.0f);
	EXPECT_EQ(mono->get_length(), 0.5f);
	Ref<AudioStreamPlayback> pb = mono->instance_playback();
	pb->start(0.0f);
	const std::vector<float> mono_want = oggdec("sine_mono_half.ogg");
	std::vector<AudioFrame> got = pull_frames(pb, 2000);
	for (size_t i = 0; i < got.size(); i++) {
		ASSERT_EQ(got[i].l, got[i].r) << i;
		ASSERT_NEAR(got[i].l, mono_want[i + 256], 1e-3f) << i;
	}

	Ref<AudioStreamOGGVorbis> three = load("three_channels.ogg");
	EXPECT_EQ(three->get_channel_count(), 3);
	const std::vector<float> three_want = oggdec("three_channels.ogg");
	pb = three->instance_playback();
	pb->start(0.0f);
	got = pull_frames(pb, 2000);
	for (size_t i = 0; i < got.size(); i++) {
		ASSERT_NEAR(got[i].l, three_want[(i + 256) * 3], 1e-3f) << i;
		ASSERT_NEAR(got[i].r, three_want[(i + 256) * 3 + 1], 1e-3f) << i;
	}
}

// Seeks land on the frame asked for; positions at or past the end, or before the start,
// play from 0; a stopped playback does not move.
TEST_F(OggVorbisStreamTest, SeeksLandOnTheirFrame) {
	Ref<AudioStreamOGGVorbis> s = load("sine_stereo_1s.ogg");
	const std::vector<float> want = oggdec("sine_stereo_1s.ogg");
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	pb->seek(0.5f);
	EXPECT_EQ(pb->get_playback_position(), 0.0f);

	const struct {
		float from;
		size_t frame;
	} cases[] = { { 0.5f, 22050 }, { 1.0f, 0 }, { 7.0f, 0 }, { -2.0f, 0 }, { 0.25f, 11025 } };
	for (const auto &c : cases) {
		pb->start(c.from);
		EXPECT_EQ(pb->get_playback_position(), float(c.frame + 256) / 44100.0f) << c.from;
		std::vector<AudioFrame> got = pull_frames(pb, 512);
		for (size_t i = 0; i < got.size(); i++) {
			ASSERT_NEAR(got[i].l, want[(c.frame + 256 + i) * 2], 1e-3f) << c.from << " " << i;
		}
	}
}

// Every wrap is counted, several in one fill for a file shorter than the fill; a loop
// offset past the end resumes at 0.
TEST_F(OggVorbisStreamTest, LoopsCountEveryWrap) {
	// 92 frames, shorter than a fill.
	Ref<AudioStreamOGGVorbis> tiny = load("tiny_mono_92.ogg");
	ASSERT_EQ(tiny->get_length(), 92.0f / 44100.0f);
	tiny->set_loop(true);
	EXPECT_TRUE(tiny->has_loop());
	Ref<AudioStreamPlayback> pb = tiny->instance_playback();
	pb->start(0.0f);
	EXPECT_EQ(pb->get_loop_count(), 2);
	EXPECT_TRUE(pb->is_playing());
	std::vector<AudioFrame> got = pull_frames(pb, 256);
	EXPECT_EQ(pb->get_loop_count(), 5);
	// 512 frames in all: 52 frames into the sixth pass.
	EXPECT_FLOAT_EQ(pb->get_playback_position(), 52.0f / 44100.0f);

	Ref<AudioStreamOGGVorbis> s = load("sine_stereo_1s.ogg");
	s->set_loop(true);
	s->set_loop_offset(5.0f);
	EXPECT_EQ(s->get_loop_offset(), 5.0f);
	pb = s->instance_playback();
	pb->start(0.99f);
	pull_frames(pb, 1024);
	EXPECT_EQ(pb->get_loop_count(), 1);
	EXPECT_TRUE(pb->is_playing());
	EXPECT_LT(pb->get_playback_position(), 0.03f);
}

// A file that states a length but whose packets all fail to decode: the wrap brings
// nothing, so the looping playback ends in silence instead of wrapping for ever.
TEST_F(OggVorbisStreamTest, LoopThatBringsNothingEnds) {
	Ref<AudioStreamOGGVorbis> s = load("no_audio_packets.ogg");
	ASSERT_EQ(s->get_length(), 1.0f);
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

// Bytes that are not Ogg Vorbis are refused and leave the loaded file playable.
TEST_F(OggVorbisStreamTest, RefusesWhatIsNotOggVorbisAndKeepsItsFile) {
	Ref<AudioStreamOGGVorbis> s = load("sine_stereo_1s.ogg");
	std::vector<uint8_t> good = read_file(fixture_path("sine_stereo_1s.ogg"));
	std::vector<uint8_t> truncated(good.begin(), good.begin() + 60);
	std::vector<uint8_t> garbage(4096, 0x5a);
	std::vector<uint8_t> bad_header = good;
	bad_header[29] ^= 0xff; // inside the identification header's "vorbis" signature
	const std::vector<uint8_t> inputs[] = { {}, truncated, garbage, bad_header };
	for (const std::vector<uint8_t> &in : inputs) {
		ReportCapture capture;
		s->set_data(pool_of(in));
		ASSERT_EQ(capture.count(), 1u) << in.size();
		EXPECT_EQ(capture.last().condition, "Condition \"ogg_stream == nullptr\" is true.");
	}
	EXPECT_EQ(s->get_length(), 1.0f);
	EXPECT_EQ(s->get_data().size(), int(good.size()));
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	ASSERT_TRUE(pb.is_valid());
	pb->start(0.0f);
	EXPECT_TRUE(pb->is_playing());
}

// The comment header's lengths are checked before the decoder trusts them: one past the
// packet is refused, and a long comment list is no reason to fail (or crash) while the
// work area is measured.
TEST_F(OggVorbisStreamTest, CommentHeadersAreCheckedBeforeDecoding) {
	Ref<AudioStreamOGGVorbis> many = load("many_comments.ogg");
	EXPECT_EQ(many->get_length(), 92.0f / 44100.0f);
	Ref<AudioStreamPlayback> pb = many->instance_playback();
	ASSERT_TRUE(pb.is_valid());
	pb->start(0.0f);
	EXPECT_EQ(pb->get_loop_count(), 0);

	const std::vector<uint8_t> good = read_file(fixture_path("sine_stereo_1s.ogg"));
	size_t comment = 0;
	for (size_t i = 0; i + 7 < good.size(); i++) {
		if (good[i] == 3 && memcmp(good.data() + i + 1, "vorbis", 6) == 0) {
			comment = i;
			break;
		}
	}
	ASSERT_GT(comment, 0u);
	uint32_t vendor = 0;
	memcpy(&vendor, good.data() + comment + 7, 4);
	const size_t count_at = comment + 11 + vendor;
	auto with_word = [&](size_t p_at, uint32_t p_value) {
		std::vector<uint8_t> bytes = good;
		memcpy(bytes.data() + p_at, &p_value, 4);
		return bytes;
	};
	const std::vector<uint8_t> cases[] = {
		with_word(comment + 7, 0xFFFFFFFFu), // vendor, one byte before 4 GiB
		with_word(comment + 7, 100000u), // vendor past the packet
		with_word(count_at, 0x7FFFFFFFu), // more comments than the packet holds
		with_word(count_at + 4, 0xFFFFFFF0u), // the first comment's length
		std::vector<uint8_t>(good.begin(), good.begin() + long(count_at) + 2), // cut inside the list
	};
	Ref<AudioStreamOGGVorbis> s;
	s.create_new();
	for (const std::vector<uint8_t> &bytes : cases) {
		ReportCapture capture;
		s->set_data(pool_of(bytes));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"ogg_stream == nullptr\" is true.");
		EXPECT_EQ(s->get_data().size(), 0);
	}
}

// The work area is measured within a budget: a file that needs more is refused with a
// report instead of being probed up to half a gigabyte.
TEST_F(OggVorbisStreamTest, DecoderMemoryStaysWithinItsBudget) {
	Ref<AudioStreamOGGVorbis> s = load("sine_mono_half.ogg");
	const uint32_t needed = s->get_decoder_memory_size();
	ASSERT_GT(needed, 2048u);
	EXPECT_LE(needed, AudioStreamOGGVorbis::DECODER_MEMORY_BUDGET);

	Ref<AudioStreamOGGVorbis> other;
	other.create_new();
	ReportCapture capture;
	other->set_decoder_memory_budget(needed / 2);
	other->set_data(fixture("sine_mono_half.ogg"));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"alloc_try > decoder_memory_budget\" is true.");
	EXPECT_EQ(capture.last().function, "set_data");
	EXPECT_EQ(other->get_data().size(), 0);
	other->set_decoder_memory_budget(needed);
	other->set_data(fixture("sine_mono_half.ogg"));
	EXPECT_EQ(other->get_decoder_memory_size(), needed);
}

// New data for a stream with a live playback: the playback goes on decoding the bytes it
// was opened on, which are returned once it is released.
TEST_F(OggVorbisStreamTest, ReplacedDataLivesWhilePlaybacksDecodeIt) {
	Ref<AudioStreamOGGVorbis> s = load("sine_stereo_1s.ogg");
	const std::vector<float> want = oggdec("sine_stereo_1s.ogg");
	Ref<AudioStreamPlayback> pb = s->instance_playback();
	Ref<AudioStreamPlayback> second = s->instance_playback();
	pb->start(0.0f);
	const AudioDataBlock old_block = s->get_data_block();
	EXPECT_EQ(old_block.holders(), 4u);

	ReportCapture capture;
	s->set_data(fixture("sine_mono_half.ogg"));
	EXPECT_EQ(s->get_channel_count(), 1);
	EXPECT_EQ(old_block.holders(), 3u);
	// The stereo decode goes on where it was, from the old bytes.
	std::vector<AudioFrame> got = pull_frames(pb, 4096);
	for (size_t i = 0; i < got.size(); i++) {
		ASSERT_NEAR(got[i].r, want[(i + 256) * 2 + 1], 1e-3f) << i;
	}
	pb.unref();
	second.unref();
	EXPECT_EQ(old_block.holders(), 1u);
	EXPECT_EQ(capture.count(), 0u);
}

// Two playbacks of one stream decode on their own, and the stream lives on while a
// playback holds it.
TEST_F(OggVorbisStreamTest, PlaybacksAreIndependentAndKeepTheStream) {
	Ref<AudioStreamOGGVorbis> s = load("sine_stereo_1s.ogg");
	Ref<AudioStreamPlayback> a = s->instance_playback();
	Ref<AudioStreamPlayback> b = s->instance_playback();
	a->start(0.0f);
	pull_frames(a, 1000);
	b->start(0.0f);
	s.unref();
	std::vector<AudioFrame> from_b = pull_frames(b, 1000);
	std::vector<AudioFrame> from_a = pull_frames(a, 1000);
	EXPECT_NE(from_a[0].l, from_b[0].l);
	EXPECT_FLOAT_EQ(b->get_playback_position(), 1256.0f / 44100.0f);
	EXPECT_FLOAT_EQ(a->get_playback_position(), 2256.0f / 44100.0f);
}

} // namespace
