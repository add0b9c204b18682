// The Ogg Theora stream and playback: pictures and audio against ffmpeg's decodes, the
// shown picture region, the choice of Vorbis track, the clock, and files that are cut
// short, carry no video or cannot be opened.
#include <gtest/gtest.h>

#include <cmath>

#include "core/project_settings.h"
#include "modules/theora/video_stream_theora.h"
#include "tests/modules/theora/video_test_support.h"

using namespace video_test;

namespace {

// 0.4 s at 25 frames a second is ten frames, 0 to 9. Only the input is given here; each caller
// adds its own mapping and codecs.
const char *SMALL_VIDEO = "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4";

// The sine source is mono and -ac 2 makes it stereo, which matches the default channel count of
// AudioSink. 0.8 s at 44100 Hz is 35280 frames.
std::string small_ogv() {
	// The audio outlasts the pictures by 0.4 s.
	return made_file("small.ogv", std::string("ffmpeg -v error -y ") + SMALL_VIDEO +
					" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.8 -map 0:v -map 1:a -ac 2"
					" -pix_fmt yuv420p -c:v libtheora -q:v 8 -c:a libvorbis OUT");
}

// The two tracks differ in both channel count and rate, so a playback's own figures tell which of
// them it opened.
std::string two_track_ogv() {
	return made_file("two_tracks.ogv", std::string("ffmpeg -v error -y ") + SMALL_VIDEO +
					" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.4"
					" -f lavfi -i sine=frequency=660:sample_rate=22050:duration=0.4"
					" -map 0:v -map 1:a -map 2:a -ac:a:0 2 -ac:a:1 1 -pix_fmt yuv420p -c:v libtheora -c:a libvorbis OUT");
}

// With no audio track, the clock tests depend on the pictures alone.
std::string silent_ogv() {
	return made_file("silent.ogv", std::string("ffmpeg -v error -y ") + SMALL_VIDEO + " -pix_fmt yuv420p -c:v libtheora OUT");
}

class TheoraTest : public VideoTest {
protected:
	// The base suite registers the parent classes, so it goes first. The check keeps a second
	// suite in the same process from registering the classes again.
	static void SetUpTestSuite() {
		VideoTest::SetUpTestSuite();
		if (!ClassDB::class_exists("VideoStreamTheora")) {
			ClassDB::register_class<VideoStreamTheora>();
			ClassDB::register_virtual_class<VideoStreamPlaybackTheora>();
		}
	}

	// File and track are set before the playback is made, as it is opened from them. A file that
	// is missing or refused still gives a valid playback, so callers look at has_file() to learn
	// whether it opened.
	static Ref<VideoStreamPlaybackTheora> open(const std::string &p_path, int p_track = 0) {
		Ref<VideoStreamTheora> stream;
		stream.create_new();
		stream->set_file(String::utf8(p_path.c_str()));
		stream->set_audio_track(p_track);
		Ref<VideoStreamPlayback> playback = stream->instance_playback();
		return Ref<VideoStreamPlaybackTheora>(Object::cast_to<VideoStreamPlaybackTheora>(playback.ptr()));
	}
};

TEST_F(TheoraTest, EachUpdateShowsTheFrameDueAtTheClock) {
	const std::string path = silent_ogv();
	// All frames of ffmpeg's decode, one after another; rgba_of_420 picks frame k by its offset
	// and converts it for an exact comparison.
	const std::vector<uint8_t> planes = ffmpeg_planes(path);
	Ref<VideoStreamPlaybackTheora> playback = open(path);
	ASSERT_TRUE(playback.is_valid());
	EXPECT_EQ(playback->get_channels(), 0);
	playback->play();
	ASSERT_TRUE(playback->is_playing());
	// 25 frames a second: frame k is shown until 0.04 (k + 1).
	const float clocks[] = { 0.01f, 0.05f, 0.09f, 0.13f };
	// update() takes a step and not a time, so the previous clock is kept to get the difference:
	// 0.01 first, then 0.04 each time.
	float at = 0;
	for (int k = 0; k < 4; k++) {
		playback->update(clocks[k] - at);
		at = clocks[k];
		EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, k, 64, 48)) << "frame " << k;
	}
	// A jump decodes the frames in between and shows only the one due.
	playback->update(0.2f);
	// The clock is now 0.13 + 0.2 = 0.33 s, and 0.33 / 0.04 = 8.25, so frame 8 is due; frames 4 to
	// 7 are passed over.
	EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 8, 64, 48));
	EXPECT_NEAR(playback->get_playback_position(), 0.33f, 1e-6);

	// The last frame ends the playback; it is open at its start again.
	EXPECT_LE(play_through(playback, 0.04f, 20), 3);
	// Three steps of 0.04 lead from 0.33 to 0.45 at most, beyond the 0.4 s that the ten frames
	// last.
	EXPECT_FALSE(playback->is_playing());
	EXPECT_TRUE(playback->has_file());
	EXPECT_EQ(playback->get_playback_position(), 0.0f);
	// Played again without reopening: frame 0 must come back, so the decoder has to be rewound
	// along with the clock.
	playback->play();
	playback->update(0.01f);
	EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 0, 64, 48));
}

// The delay compensation holds the clock back: nothing is decoded before it has passed.
TEST_F(TheoraTest, DelayCompensationHoldsTheClockBack) {
	// The settings object exists before the stream is opened, so the playback finds the value
	// whenever it reads it.
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_setting("audio/video_delay_compensation_ms", 100);
	const std::string path = silent_ogv();
	const std::vector<uint8_t> planes = ffmpeg_planes(path);
	Ref<VideoStreamPlaybackTheora> playback = open(path);
	playback->play();
	playback->update(0.05f);
	// The clock starts at -0.1 s and stands at -0.05 s after this step. No picture is due yet, and
	// texture_pixels gives an empty vector for a texture without an image.
	EXPECT_TRUE(texture_pixels(playback->get_texture()).empty());
	EXPECT_NEAR(playback->get_playback_position(), -0.05f, 1e-6);
	// This step brings the clock to 0, where frame 0 is due; the next one brings it to 0.05,
	// within frame 1.
	playback->update(0.05f);
	EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 0, 64, 48));
	playback->update(0.05f);
	EXPECT_EQ(texture_pixels(playback->get_texture()), rgba_of_420(planes, 1, 64, 48));
	EXPECT_NEAR(playback->get_playback_position(), 0.05f, 1e-6);
	// Freed by hand, since no reference holds it. The checks above are all EXPECT, which do not
	// leave the test on failure, so this line is reached.
	free_object(settings);
}

TEST_F(TheoraTest, PausingFreezesTheClock) {
	Ref<VideoStreamPlaybackTheora> playback = open(silent_ogv());
	playback->play();
	playback->update(0.05f);
	playback->set_paused(true);
	// A full second is longer than the 0.4 s video: if the paused clock moved, the playback would
	// end and the checks below would fail.
	playback->update(1.0f);
	EXPECT_NEAR(playback->get_playback_position(), 0.05f, 1e-6);
	playback->set_paused(false);
	playback->update(0.01f);
	EXPECT_NEAR(playback->get_playback_position(), 0.06f, 1e-6);
	EXPECT_TRUE(playback->is_playing());
}

// A 1920 x 1080 picture is coded in a 1920 x 1088 frame: only the picture is shown.
TEST_F(TheoraTest, ShowsThePictureRegionNotTheCodedFrame) {
	const std::string path =
			made_file("hd.ogv", "ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25:duration=0.08 -pix_fmt yuv420p -c:v libtheora OUT");
	Ref<VideoStreamPlaybackTheora> playback = open(path);
	ASSERT_TRUE(playback.is_valid());
	EXPECT_EQ(playback->get_frame_width(), 1920);
	EXPECT_EQ(playback->get_frame_height(), 1080);
	// The texture must have the picture's size before the first update, when nothing has been
	// shown yet.
	EXPECT_EQ(playback->get_texture()->get_width(), 1920);
	EXPECT_EQ(playback->get_texture()->get_height(), 1080);
	playback->play();
	playback->update(0.01f);
	// ffmpeg also gives the picture region only, so a frame takes 1920 x 1080 + 2 x 960 x 540 =
	// 3110400 bytes. Rows of the coded height would shift the chroma planes.
	const std::vector<uint8_t> planes = ffmpeg_planes(path);
	EXPECT_TRUE(texture_pixels(playback->get_texture()) == rgba_of_420(planes, 0, 1920, 1080));
}

TEST_F(TheoraTest, AudioMatchesFfmpegAndOutlastsThePictures) {
	const std::string path = small_ogv();
	const std::vector<float> expected = ffmpeg_audio(path, 0);
	Ref<VideoStreamPlaybackTheora> playback = open(path);
	ASSERT_TRUE(playback.is_valid());
	EXPECT_EQ(playback->get_channels(), 2);
	EXPECT_EQ(playback->get_mix_rate(), 44100);
	AudioSink sink;
	// Set before play() so that the first samples are not missed. The playback gets a plain
	// pointer, so the sink must live for as long as updates run.
	playback->set_mix_callback(&AudioSink::take, &sink);
	playback->play();
	// 200 steps are 4 s, five times the length of the audio. Reaching that limit would leave the
	// playback running and fail the next check.
	play_through(playback, 0.02f, 200);
	EXPECT_FALSE(playback->is_playing());
	// An offer counts frames, not samples: 2048 stereo frames are 4096 floats.
	for (int offer : sink.offers) {
		ASSERT_LE(offer, 2048);
	}
	// Every sample is delivered, also those after the last picture: 0.8 s of them, as the
	// last page's position counts (ffmpeg's decode ends 128 frames earlier).
	ASSERT_EQ(sink.samples.size(), size_t(2 * 35280));
	// Guards the loop below, which stops at the shorter vector and would pass without comparing
	// anything if ffmpeg had returned nothing.
	ASSERT_GE(expected.size(), size_t(2 * 35000));
	for (size_t i = 0; i < expected.size() && i < sink.samples.size(); i++) {
		// Two decoders may round differently, hence a tolerance where the pictures are compared
		// exactly.
		ASSERT_NEAR(sink.samples[i], expected[i], 1e-4) << i;
	}
}

TEST_F(TheoraTest, AFullCallbackGetsTheRefusedAudioLater) {
	const std::string path = small_ogv();
	const std::vector<float> expected = ffmpeg_audio(path, 0);
	Ref<VideoStreamPlaybackTheora> playback = open(path);
	AudioSink sink;
	// With no room the sink records each offer but takes 0 frames of it.
	sink.room = 0;
	playback->set_mix_callback(&AudioSink::take, &sink);
	playback->play();
	playback->update(0.01f);
	EXPECT_TRUE(sink.samples.empty());
	// Shows that audio was really offered and refused, and not merely absent so far.
	ASSERT_FALSE(sink.offers.empty());
	// The picture is still shown while the audio waits.
	EXPECT_FALSE(texture_pixels(playback->get_texture()).empty());
	// A negative room accepts everything. The total must still be all 35280 frames, so the refused
	// audio was neither dropped nor delivered twice.
	sink.room = -1;
	play_through(playback, 0.02f, 200);
	ASSERT_EQ(sink.samples.size(), size_t(2 * 35280));
	// Index 1000 is the left sample of frame 500, near the start, where a lost or repeated block
	// would show as a shift.
	EXPECT_NEAR(sink.samples[1000], expected[1000], 1e-4);
}

TEST_F(TheoraTest, AudioTrackChoosesAmongTheVorbisStreams) {
	const std::string path = two_track_ogv();
	struct Case {
		int track, channels, rate;
	};
	// The file has tracks 0 and 1 only. Track 2 selects no audio, giving 0 channels and rate 0,
	// but the pictures must play all the same.
	const Case cases[] = { { 0, 2, 44100 }, { 1, 1, 22050 }, { 2, 0, 0 } };
	for (const Case &c : cases) {
		Ref<VideoStreamPlaybackTheora> playback = open(path, c.track);
		ASSERT_TRUE(playback.is_valid());
		EXPECT_EQ(playback->get_channels(), c.channels) << c.track;
		EXPECT_EQ(playback->get_mix_rate(), c.rate) << c.track;
		playback->play();
		playback->update(0.05f);
		EXPECT_TRUE(playback->is_playing()) << c.track;
		EXPECT_FALSE(texture_pixels(playback->get_texture()).empty()) << c.track;
	}
	// The second track decodes as ffmpeg's second audio stream.
	const std::vector<float> expected = ffmpeg_audio(path, 1);
	Ref<VideoStreamPlaybackTheora> playback = open(path, 1);
	AudioSink sink;
	// Must match the track: take() copies frames times channels floats, and a count of 2 would
	// read beyond a mono block.
	sink.channels = 1;
	playback->set_mix_callback(&AudioSink::take, &sink);
	playback->play();
	play_through(playback, 0.02f, 200);
	ASSERT_EQ(sink.samples.size(), size_t(8820));
	// 8820 samples are 0.4 s at 22050 Hz in one channel. Every 97th is compared, about ninety
	// points spread over the whole track.
	for (size_t i = 0; i < expected.size() && i < sink.samples.size(); i += 97) {
		ASSERT_NEAR(sink.samples[i], expected[i], 1e-4) << i;
	}
}

TEST_F(TheoraTest, BrokenFilesEndCleanly) {
	const std::string whole = small_ogv();
	const size_t size = audio_stream_test::read_file(whole).size();
	{
		const std::string cut = truncated_copy(whole, "cut_headers.ogv", 300);
		// Capturing starts before open(), since the headers are read while the playback is being
		// made and the message goes straight to stderr.
		testing::internal::CaptureStderr();
		Ref<VideoStreamPlaybackTheora> playback = open(cut);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "End of file while searching for codec headers.\n");
		EXPECT_FALSE(playback->has_file());
		ReportCapture reports;
		// Without a file play() reports the condition and leaves the playback stopped.
		playback->play();
		EXPECT_TRUE(reports.has_condition("Condition \"!file\" is true."));
		EXPECT_FALSE(playback->is_playing());
	}
	{
		// Cut inside the last pages: no end-of-stream page ever comes.
		const std::string cut = truncated_copy(whole, "cut_data.ogv", size - 2500);
		Ref<VideoStreamPlaybackTheora> playback = open(cut);
		ASSERT_TRUE(playback->has_file());
		AudioSink sink;
		playback->set_mix_callback(&AudioSink::take, &sink);
		playback->play();
		// The limit amounts to 20 s for less than a second of media. Fewer steps than that mean
		// the playback ended by itself when the data ran out.
		EXPECT_LT(play_through(playback, 0.02f, 1000), 1000);
		EXPECT_FALSE(playback->is_playing());
	}
	{
		// Audio alone is no video: refused, and update does nothing.
		const std::string audio = made_file("audio_only.ogg", "ffmpeg -v error -y -f lavfi -i sine=duration=0.2 -c:a libvorbis OUT");
		Ref<VideoStreamPlaybackTheora> playback = open(audio);
		EXPECT_FALSE(playback->has_file());
		// The file does hold a Vorbis track, but a refused file must not leave its channel count
		// behind.
		EXPECT_EQ(playback->get_channels(), 0);
		ReportCapture reports;
		playback->play();
		playback->update(0.1f);
		EXPECT_FALSE(playback->is_playing());
	}
	{
		// Made before open() because here opening itself reports; with the cut headers above, the
		// condition came from play().
		ReportCapture reports;
		Ref<VideoStreamPlaybackTheora> playback = open(scratch_dir() + "/missing.ogv");
		EXPECT_TRUE(reports.has_condition("Condition \"!file\" is true."));
		EXPECT_TRUE(playback.is_valid());
		EXPECT_FALSE(playback->has_file());
	}
}

TEST_F(TheoraTest, SeekWarnsOnceAndChangesNothing) {
	Ref<VideoStreamPlaybackTheora> playback = open(silent_ogv());
	playback->play();
	playback->update(0.05f);
	ReportCapture reports;
	playback->seek(5.0f);
	playback->seek(1.0f);
	// A second playback seeks as well, so a warning remembered per object would be counted twice.
	Ref<VideoStreamPlaybackTheora> other = open(silent_ogv());
	other->seek(1.0f);
	const std::string text =
			"Seeking in Theora and WebM videos is not implemented yet (it's only supported for ZVNative-provided video streams).";
	size_t warnings = 0;
	for (const ReportCapture::Report &r : reports.reports) {
		// The comparison adds 1 for each matching warning; reports of another kind or text add 0.
		warnings += r.condition == text && r.kind == ERR_KIND_WARNING;
	}
	// Once per process: an earlier test of this process may have had it already.
	EXPECT_LE(warnings, 1u);
	EXPECT_NEAR(playback->get_playback_position(), 0.05f, 1e-6);
}

TEST_F(TheoraTest, LoaderNamesTheFileWithoutReadingIt) {
	ResourceFormatLoaderTheora loader;
	// The extension decides, in upper case too, and .ogg is not claimed although it is also an Ogg
	// file.
	EXPECT_EQ(loader.get_resource_type("res://intro.OGV"), "VideoStreamTheora");
	EXPECT_EQ(loader.get_resource_type("res://intro.ogg"), "");
	EXPECT_TRUE(loader.handles_type("VideoStream"));
	EXPECT_TRUE(loader.handles_type("VideoStreamTheora"));
	EXPECT_FALSE(loader.handles_type("Texture"));
	Error err = OK;
	const String path = String::utf8(silent_ogv().c_str());
	Ref<VideoStreamTheora> stream = loader.load(path, String(), &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(stream.is_valid());
	EXPECT_EQ(stream->get_file(), path);
	// The file is also readable as a property by name, with the same path as the getter.
	EXPECT_EQ(stream->get("file"), Variant(path));
	// A missing file gives a null reference and an error code, unlike open() above, where the
	// stream is built directly and the playback stays valid.
	Ref<Resource> none = loader.load(String::utf8((scratch_dir() + "/missing.ogv").c_str()), String(), &err);
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_TRUE(none.is_null());
}

} // namespace
