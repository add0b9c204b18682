// The WebM stream and playback: pictures against ffmpeg's decodes and exact colours of a
// lossless frame, the track choice, Vorbis and Opus audio against libvorbis and libopus
// through ffmpeg, the refused audio offered again, and files without video, cut short
// or missing.
#include <gtest/gtest.h>

#include "core/project_settings.h"
#include "modules/webm/video_stream_webm.h"
#include "modules/webm/webm_container.h"
#include "tests/modules/theora/video_test_support.h"

using namespace video_test;

namespace {

const char *SMALL_VIDEO = "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4";

std::string vp8_vorbis() {
	return made_file("vp8_vorbis.webm", std::string("ffmpeg -v error -y ") + SMALL_VIDEO +
					" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.4 -map 0:v -map 1:a -ac 2"
					" -pix_fmt yuv420p -c:v libvpx -c:a libvorbis OUT");
}

std::string vp9_opus() {
	return made_file("vp9_opus.webm", std::string("ffmpeg -v error -y ") + SMALL_VIDEO +
					" -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.4 -map 0:v -map 1:a -ac 2"
					" -pix_fmt yuv420p -c:v libvpx-vp9 -c:a libopus OUT");
}

// A 16 x 16 4:4:4 picture of (Y, Cb, Cr) = (180, 100, 100), coded losslessly.
std::string lossless_frame(bool p_srgb) {
	const std::string y4m = scratch_dir() + "/flat.y4m";
	FILE *f = fopen(y4m.c_str(), "wb");
	EXPECT_NE(f, nullptr);
	if (f) {
		fputs("YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C444\nFRAME\n", f);
		const int values[3] = { 180, 100, 100 };
		for (int plane = 0; plane < 3; plane++) {
			for (int i = 0; i < 256; i++) {
				fputc(values[plane], f);
			}
		}
		fclose(f);
	}
	return made_file(p_srgb ? "flat_srgb.webm" : "flat.webm",
			std::string("vpxenc --codec=vp9 --profile=1 --lossless=1 --i444 ") + (p_srgb ? "--color-space=sRGB " : "") + "-o OUT '" + y4m + "'");
}

class WebmTest : public VideoTest {
protected:
	static void SetUpTestSuite() {
		VideoTest::SetUpTestSuite();
		if (!ClassDB::class_exists("VideoStreamWebm")) {
			ClassDB::register_class<VideoStreamWebm>();
			ClassDB::register_virtual_class<VideoStreamPlaybackWebm>();
		}
	}

	static Ref<VideoStreamPlaybackWebm> open(const std::string &p_path, int p_track = 0) {
		Ref<VideoStreamWebm> stream;
		stream.create_new();
		stream->set_file(String::utf8(p_path.c_str()));
		stream->set_audio_track(p_track);
		Ref<VideoStreamPlayback> playback = stream->instance_playback();
		VideoStreamPlaybackWebm *webm = Object::cast_to<VideoStreamPlaybackWebm>(playback.ptr());
		return webm ? Ref<VideoStreamPlaybackWebm>(webm) : Ref<VideoStreamPlaybackWebm>();
	}
};

TEST_F(WebmTest, LosslessPicturesGiveTheirExactColours) {
	struct Case {
		bool srgb;
		uint8_t r, g, b;
	};
	// sRGB pictures carry green, blue and red in their three planes.
	const Case cases[] = { { false, 146, 224, 136 }, { true, 100, 180, 100 } };
	for (const Case &c : cases) {
		Ref<VideoStreamPlaybackWebm> playback = open(lossless_frame(c.srgb));
		ASSERT_TRUE(playback.is_valid()) << c.srgb;
		EXPECT_EQ(playback->get_channels(), 0);
		playback->play();
		playback->update(0.0f);
		const std::vector<uint8_t> pixels = texture_pixels(playback->get_texture());
		ASSERT_EQ(pixels.size(), 16u * 16u * 4u) << c.srgb;
		for (size_t i = 0; i < pixels.size(); i += 4) {
			ASSERT_TRUE(pixels[i] == c.r && pixels[i + 1] == c.g && pixels[i + 2] == c.b && pixels[i + 3] == 255)
					<< c.srgb << " pixel " << i / 4 << ": " << int(pixels[i]) << "," << int(pixels[i + 1]) << "," << int(pixels[i + 2]);
		}
		// One picture: the next update finds the end of the file.
		playback->update(0.04f);
		EXPECT_FALSE(playback->is_playing());
	}
}

// The muxer starts the pictures a few milliseconds in: frame k is at 0.04 k plus that.
TEST_F(WebmTest, PicturesMatchFfmpegAndFollowTheClock) {
	for (const std::string &path : { vp8_vorbis(), vp9_opus() }) {
		const std::vector<uint8_t> planes = ffmpeg_planes(path);
		Ref<VideoStreamPlaybackWebm> playback = open(path);
		ASSERT_TRUE(playback.is_valid()) << path;
		EXPECT_NEAR(playback->get_length(), 0.4f, 0.05f);
		AudioSink sink;
		playback->set_mix_callback(&AudioSink::take, &sink);
		playback->play();
		EXPECT_EQ(playback->get_playback_position(), 0.0f);
		playback->update(0.0f);
		EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 0, 64, 48)) << path;
		EXPECT_LT(playback->get_playback_position(), 0.01f);
		playback->update(0.03f);
		EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 1, 64, 48)) << path;
		// A jump: the late frames are decoded, and the first one not late is shown.
		playback->update(0.1f);
		EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 4, 64, 48)) << path;
		const float at = playback->get_playback_position();
		EXPECT_GE(at, 0.16f);
		EXPECT_LT(at, 0.17f);
		playback->set_paused(true);
		playback->update(1.0f);
		EXPECT_EQ(playback->get_playback_position(), at);
		playback->set_paused(false);
		EXPECT_LT(play_through(playback, 0.04f, 100), 100);
		EXPECT_FALSE(playback->is_playing());
		EXPECT_EQ(playback->get_playback_position(), 0.0f);
		// Stopped at the end, the file is open again at its start.
		playback->play();
		playback->update(0.0f);
		EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 0, 64, 48)) << path;
	}
}

// The delay compensation moves the time a picture is due: frames earlier than the clock
// plus the delay are late.
TEST_F(WebmTest, DelayCompensationMakesEarlierFramesLate) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_setting("audio/video_delay_compensation_ms", 100);
	const std::string path = vp8_vorbis();
	const std::vector<uint8_t> planes = ffmpeg_planes(path);
	Ref<VideoStreamPlaybackWebm> playback = open(path);
	AudioSink sink;
	playback->set_mix_callback(&AudioSink::take, &sink);
	playback->play();
	playback->update(0.0f);
	// Frames at 0.003, 0.043 and 0.083 s are before 0.1: the one at 0.123 s is shown.
	EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 3, 64, 48));
	free_object(settings);
}

// Without a callback each update reads one picture at most: a jump is caught up with
// over the next updates.
TEST_F(WebmTest, WithoutAudioEachUpdateReadsOnePicture) {
	const std::string path = vp8_vorbis();
	const std::vector<uint8_t> planes = ffmpeg_planes(path);
	Ref<VideoStreamPlaybackWebm> playback = open(path);
	playback->play();
	playback->update(0.0f);
	playback->update(0.13f);
	// Frame 1 is late and not shown; the texture keeps frame 0.
	EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 0, 64, 48));
	playback->update(0.0f);
	playback->update(0.0f);
	playback->update(0.0f);
	EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 4, 64, 48));
}

// Plays with a callback that takes everything; the interleaved frames it got.
std::vector<float> all_audio(const Ref<VideoStreamPlaybackWebm> &p_playback, int p_channels, std::vector<int> *r_offers = nullptr) {
	AudioSink sink;
	sink.channels = p_channels;
	p_playback->set_mix_callback(&AudioSink::take, &sink);
	p_playback->play();
	play_through(p_playback, 0.02f, 500);
	EXPECT_FALSE(p_playback->is_playing());
	if (r_offers) {
		*r_offers = sink.offers;
	}
	return sink.samples;
}

void expect_same_audio(const std::vector<float> &p_ours, const std::vector<float> &p_reference, size_t p_tail_slack) {
	ASSERT_GE(p_ours.size() + p_tail_slack, p_reference.size());
	ASSERT_LE(p_ours.size(), p_reference.size() + p_tail_slack);
	const size_t n = std::min(p_ours.size(), p_reference.size());
	for (size_t i = 0; i < n; i++) {
		ASSERT_NEAR(p_ours[i], p_reference[i], 1e-4) << "sample " << i;
	}
}

TEST_F(WebmTest, VorbisAudioMatchesLibvorbis) {
	const std::string path = vp8_vorbis();
	Ref<VideoStreamPlaybackWebm> playback = open(path);
	EXPECT_EQ(playback->get_channels(), 2);
	EXPECT_EQ(playback->get_mix_rate(), 44100);
	std::vector<int> offers;
	const std::vector<float> ours = all_audio(playback, 2, &offers);
	for (int n : offers) {
		ASSERT_LE(n, 2048);
	}
	// The stream's end trims its last block; the decoders may end a block apart.
	expect_same_audio(ours, ffmpeg_audio(path, 0, "libvorbis"), 2 * 2048);
	EXPECT_GE(ours.size(), size_t(2 * 17000));
}

// Six channels decode 682 frames at a time, less than one long block: the rest of each
// block waits for the next decode instead of being dropped.
TEST_F(WebmTest, VorbisBlocksLargerThanOneDecodeAreNotDropped) {
	const std::string path = made_file("surround.webm", std::string("ffmpeg -v error -y ") + SMALL_VIDEO +
					" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.4 -map 0:v -map 1:a -ac 6"
					" -pix_fmt yuv420p -c:v libvpx -c:a libvorbis OUT");
	Ref<VideoStreamPlaybackWebm> playback = open(path);
	ASSERT_EQ(playback->get_channels(), 6);
	std::vector<int> offers;
	const std::vector<float> ours = all_audio(playback, 6, &offers);
	for (int n : offers) {
		ASSERT_LE(n, 682);
	}
	expect_same_audio(ours, ffmpeg_audio(path, 0, "libvorbis"), 6 * 2048);
}

// The encoder's pre-skip is dropped from the start, as libopus's own users do.
TEST_F(WebmTest, OpusAudioMatchesLibopusFromItsFirstSample) {
	const std::string path = vp9_opus();
	Ref<VideoStreamPlaybackWebm> playback = open(path);
	EXPECT_EQ(playback->get_channels(), 2);
	EXPECT_EQ(playback->get_mix_rate(), 48000);
	const std::vector<float> reference = ffmpeg_audio(path, 0, "libopus");
	std::vector<int> offers;
	const std::vector<float> ours = all_audio(playback, 2, &offers);
	for (int n : offers) {
		ASSERT_LE(n, 2880);
	}
	expect_same_audio(ours, reference, 2 * 2880);
}

TEST_F(WebmTest, RefusedAudioIsOfferedFirstAtTheNextUpdate) {
	const std::string path = vp8_vorbis();
	const std::vector<float> reference = ffmpeg_audio(path, 0, "libvorbis");
	Ref<VideoStreamPlaybackWebm> playback = open(path);
	AudioSink sink;
	sink.room = 100;
	playback->set_mix_callback(&AudioSink::take, &sink);
	playback->play();
	playback->update(0.01f);
	// The first decode is offered, 100 frames are taken, and reading stops there.
	ASSERT_EQ(sink.offers.size(), 1u);
	const int refused = sink.offers[0] - 100;
	ASSERT_GT(refused, 0);
	EXPECT_EQ(sink.samples.size(), 200u);
	sink.offers.clear();
	sink.room = -1;
	playback->update(0.01f);
	ASSERT_FALSE(sink.offers.empty());
	EXPECT_EQ(sink.offers[0], refused) << "the refused rest comes first";
	play_through(playback, 0.02f, 500);
	expect_same_audio(sink.samples, reference, 2 * 2048);
}

TEST_F(WebmTest, TheLaterMatchingAudioTrackWins) {
	const std::string path = made_file("two_tracks.webm", std::string("ffmpeg -v error -y ") + SMALL_VIDEO +
					" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.4"
					" -f lavfi -i sine=frequency=660:sample_rate=22050:duration=0.4"
					" -map 0:v -map 1:a -map 2:a -ac:a:0 2 -ac:a:1 1 -pix_fmt yuv420p -c:v libvpx -c:a libvorbis OUT");
	struct Case {
		int track, channels, rate;
	};
	// Past the last track, the last supported one stays chosen.
	const Case cases[] = { { 0, 2, 44100 }, { 1, 1, 22050 }, { 5, 1, 22050 } };
	for (const Case &c : cases) {
		Ref<VideoStreamPlaybackWebm> playback = open(path, c.track);
		ASSERT_TRUE(playback.is_valid());
		EXPECT_EQ(playback->get_channels(), c.channels) << c.track;
		EXPECT_EQ(playback->get_mix_rate(), c.rate) << c.track;
	}
	Ref<VideoStreamPlaybackWebm> second = open(path, 1);
	expect_same_audio(all_audio(second, 1), ffmpeg_audio(path, 1, "libvorbis"), 2048);
}

TEST_F(WebmTest, FilesWithoutUsableVideoGiveNoPlayback) {
	const std::string audio_only =
			made_file("audio_only.webm", "ffmpeg -v error -y -f lavfi -i sine=duration=0.2 -c:a libvorbis OUT");
	EXPECT_TRUE(open(audio_only).is_null());
	{
		ReportCapture reports;
		EXPECT_TRUE(open(scratch_dir() + "/missing.webm").is_null());
		EXPECT_TRUE(reports.has_condition("Condition \"!file\" is true."));
	}
	{
		ReportCapture reports;
		EXPECT_TRUE(open("").is_null());
		EXPECT_TRUE(reports.has_condition("Condition \"!file\" is true."));
	}
	const std::string not_webm = truncated_copy(lossless_frame(false) /* any bytes */, "garbage.webm", 3);
	EXPECT_TRUE(open(not_webm).is_null());
}

TEST_F(WebmTest, AFileCutShortPlaysWhatItHoldsAndEnds) {
	const std::string whole = vp8_vorbis();
	const size_t size = audio_stream_test::read_file(whole).size();
	for (size_t cut : { size / 2, size * 3 / 4, size - 1 }) {
		const std::string path = truncated_copy(whole, "cut.webm", cut);
		Ref<VideoStreamPlaybackWebm> playback = open(path);
		if (playback.is_null()) {
			continue; // Cut before the tracks: no playback, as for any file without video.
		}
		AudioSink sink;
		playback->set_mix_callback(&AudioSink::take, &sink);
		playback->play();
		EXPECT_LT(play_through(playback, 0.02f, 500), 500) << cut;
		EXPECT_FALSE(playback->is_playing());
	}
}

TEST_F(WebmTest, PlayIsRefusedOnceTheFileIsGone) {
	const std::string path = truncated_copy(vp8_vorbis(), "vanishing.webm", size_t(1) << 30);
	Ref<VideoStreamPlaybackWebm> playback = open(path);
	ASSERT_TRUE(playback.is_valid());
	playback->play();
	playback->update(0.05f);
	remove(path.c_str());
	ReportCapture reports;
	// Stopping a playing file opens it again, which now fails.
	playback->stop();
	EXPECT_TRUE(reports.has_condition("Condition \"!file\" is true."));
	playback->play();
	EXPECT_TRUE(reports.has_condition("Condition \"!video_decoder\" is true."));
	EXPECT_FALSE(playback->is_playing());
	EXPECT_EQ(playback->get_channels(), 0);
	EXPECT_EQ(playback->get_length(), 0.0f);
	playback->update(0.1f);
}

TEST_F(WebmTest, SeekWarnsOnceAndChangesNothing) {
	Ref<VideoStreamPlaybackWebm> playback = open(vp8_vorbis());
	playback->play();
	playback->update(0.05f);
	const float at = playback->get_playback_position();
	ReportCapture reports;
	playback->seek(5.0f);
	playback->seek(1.0f);
	size_t warnings = 0;
	for (const ReportCapture::Report &r : reports.reports) {
		warnings += r.kind == ERR_KIND_WARNING && r.condition ==
						"Seeking in Theora and WebM videos is not implemented yet (it's only supported for ZVNative-provided video streams).";
	}
	EXPECT_LE(warnings, 1u);
	EXPECT_EQ(playback->get_playback_position(), at);
	EXPECT_TRUE(playback->is_playing());
}

TEST_F(WebmTest, LoaderAndResource) {
	ResourceFormatLoaderWebm loader;
	EXPECT_EQ(loader.get_resource_type("res://a.WEBM"), "VideoStreamWebm");
	EXPECT_EQ(loader.get_resource_type("res://a.mkv"), "");
	EXPECT_TRUE(loader.handles_type("VideoStream"));
	EXPECT_FALSE(loader.handles_type("AudioStream"));
	Error err = OK;
	const String path = String::utf8(vp8_vorbis().c_str());
	Ref<VideoStreamWebm> stream = loader.load(path, String(), &err);
	ASSERT_TRUE(stream.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(stream->get("file"), Variant(path));
	// Two playbacks of one resource play on their own.
	Ref<VideoStreamPlayback> a = stream->instance_playback();
	Ref<VideoStreamPlayback> b = stream->instance_playback();
	ASSERT_TRUE(a.is_valid() && b.is_valid());
	a->play();
	a->update(0.1f);
	EXPECT_GT(a->get_playback_position(), 0.0f);
	EXPECT_EQ(b->get_playback_position(), 0.0f);
	EXPECT_TRUE(loader.load(String::utf8((scratch_dir() + "/missing.webm").c_str()), String(), &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
}

TEST(WebmVorbisPrivateData, SplitsXiphLacingAndRefusesSizesPastTheData) {
	struct Case {
		std::vector<uint8_t> bytes;
		bool ok;
		size_t lengths[3];
	};
	std::vector<uint8_t> long_first = { 2, 255, 1, 0 };
	long_first.resize(4 + 256 + 0 + 3, 7);
	const Case cases[] = {
		{ { 2, 1, 1, 9, 8, 7, 6 }, true, { 1, 1, 2 } },
		{ long_first, true, { 256, 0, 3 } },
		{ { 2, 1, 1, 9, 8 }, true, { 1, 1, 0 } },
		{ { 2, 1 }, false, {} },
		{ { 3, 1, 1, 9, 8, 7 }, false, {} },
		// The sizes reach past the bytes present.
		{ { 2, 16, 16, 1, 2, 3, 4, 5 }, false, {} },
		{ { 2, 3, 1, 9, 8 }, false, {} },
		// A run of 255s that never ends.
		{ { 2, 255, 255, 255 }, false, {} },
	};
	for (const Case &c : cases) {
		const uint8_t *headers[3];
		size_t lengths[3];
		const bool ok = split_vorbis_private_data(c.bytes.data(), c.bytes.size(), headers, lengths);
		ASSERT_EQ(ok, c.ok) << c.bytes.size();
		if (ok) {
			for (int h = 0; h < 3; h++) {
				EXPECT_EQ(lengths[h], c.lengths[h]) << h;
			}
			EXPECT_EQ(headers[2] + lengths[2], c.bytes.data() + c.bytes.size());
		}
	}
}

TEST(WebmVideoDecoder, ThreadsFollowTheProcessorsUpToEight) {
	const int cases[][2] = { { 0, 1 }, { 1, 1 }, { 4, 4 }, { 8, 8 }, { 9, 8 }, { 64, 8 }, { -3, 8 } };
	for (const auto &c : cases) {
		EXPECT_EQ(VpxVideoDecoder::thread_count_for(c[0]), c[1]) << c[0];
	}
}

} // namespace
