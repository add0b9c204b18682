// Video decoders from a native library (libs/zvn_video_library.c, "tvid" files): the
// registry by extension, the file rows, frames into the texture (checked against numpy),
// audio blocks to the mix callback, seeks, and the checks of what decoders hand back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/config_file.h"
#include "core/os/file_access.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/zvnative/register_types.h"
#include "modules/zvnative/videodecoder/video_stream_zvnative.h"
#include "modules/zvnative/zvnative.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/zvnative/zvnative_test_project.h"
#include "tests/test_utils.h"

namespace {

// Plays generated video files through a real decoder library and checks what reaches the texture
// and the audio callback. The suite's set-up opens the library once and registers its decoders;
// each test then registers the module, creates a visual server and resets the switches inside the
// library. A test writes its file first, gets a playback for it through the resource loader, and
// moves the clock by hand with update(), so results depend on the seconds passed in and not on
// real time. Decoder choice is read from the project's log, and faults are switched on before the
// playback is made.
typedef std::vector<std::string> Lines;

// The decoder library stays open for the whole run: the registry keeps its records.
Ref<ZVNative> &video_library() {
	// Built at the first call and shared by the suite's set-up and the tests; it holds nothing
	// until SetUpTestSuite fills it.
	static Ref<ZVNative> handle;
	return handle;
}

// Needs the library to be initialized and to export p_name, because callers cast the result to a
// function pointer and call it at once.
void *video_symbol(const char *p_name) {
	void *found = nullptr;
	video_library()->get_symbol(p_name, found, false);
	return found;
}

// Both sides of the mix callback: accept is the most frames it will take in a call, and a test may
// change it between updates; the vectors gain one element per call.
struct MixLog {
	int accept = 1024;
	std::vector<int> offered;
	std::vector<float> first_sample;
};

// The returned count tells the playback how much was taken. With accept at 300 and 1024 frames
// offered it returns 300, which leaves 724 for the next call. p_userdata must be the MixLog passed
// to set_mix_callback.
int mix(void *p_userdata, const float *p_frames, int p_count) {
	MixLog *log = static_cast<MixLog *>(p_userdata);
	log->offered.push_back(p_count);
	// A call with no frames is logged as 0.0 without reading p_frames.
	log->first_sample.push_back(p_count > 0 ? p_frames[0] : 0.0f);
	return std::min(p_count, log->accept);
}

class VideoStreamZVNativeTest : public ::testing::Test {
protected:
	ZVNativeTestProject project;
	VisualServer *vs = nullptr;

	static void SetUpTestSuite() {
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_class<ConfigFile>();
		register_zvnative_types();
		Ref<ConfigFile> config;
		config.create_new();
		config->set_value("entry", "Server", String(ZARVO_ZVNATIVE_TEST_LIBS) + "/zvn_test_video.so");
		Ref<ZVNativeLibrary> library;
		library.create_new();
		library->set_config_file(config);
		video_library().create_new();
		video_library()->set_library(library);
		// A library that does not open ends the set-up here, before its symbols are looked up and
		// called.
		ASSERT_TRUE(video_library()->initialize());
		auto register_decoder = reinterpret_cast<void (*)(int)>(video_symbol("tvid_register"));
		// The order counts: where decoders share an extension, the one registered last is used.
		register_decoder(0);
		register_decoder(1);
		register_decoder(2);
		// What the first playback and texture set up for the run, before any block count.
		struct VideoStreamWarmUp : VideoStreamZVNativeTest {
			// GoogleTest declares TestBody pure virtual, so the struct must define it before it
			// can be created. It derives from the fixture only to reach the file and playback
			// helpers, and is run by hand below.
			void TestBody() override {
				write_tvid("warm.tvid", 2, 2, 1, 1, "");
				Ref<VideoStreamPlayback> p = playback("warm.tvid");
				p->play();
				p->update(0.2f);
			}
		} warm;
		warm.SetUp();
		warm.TestBody();
		warm.TearDown();
		unregister_zvnative_types();
	}

	void SetUp() override {
		register_zvnative_types();
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		// These switches live in the library, which stays open between tests, so a fault left on
		// by one test would carry over to the next without this reset.
		fault(0);
		constructing(1);
	}
	void TearDown() override {
		// Undoes SetUp in reverse: the visual server goes while the module is still registered.
		free_object(vs);
		unregister_zvnative_types();
	}

	static void fault(int p_fault) { reinterpret_cast<void (*)(int)>(video_symbol("tvid_set_fault"))(p_fault); }
	static void constructing(int p_index) { reinterpret_cast<void (*)(int)>(video_symbol("tvid_constructing"))(p_index); }

	// A tvid file of p_frames frames; python3 and numpy write the pixels (seeded) and
	// keep them as p_npy for the comparison.
	void write_tvid(const std::string &p_name, int p_width, int p_height, int p_frames, int p_channels,
			const std::string &p_npy) {
		// The header is the four letters and five 32-bit numbers, 24 bytes in all; the last number
		// is the mix rate that the playback reports.
		std::string header("TVID");
		const uint32_t fields[5] = { uint32_t(p_width), uint32_t(p_height), uint32_t(p_frames), uint32_t(p_channels), 1000 };
		header.append(reinterpret_cast<const char *>(fields), sizeof(fields));
		// Has to be written before the script runs, because the script opens the same file for
		// appending and adds the pixels, four bytes each, after the header.
		project.write_file(p_name, header);
		const std::string script = project.dir + "/frames.py";
		project.write_file("frames.py",
				"import numpy as np, sys\n"
				"w, h, n = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
				"frames = np.random.default_rng(170).integers(0, 256, size=(n, h, w, 4), dtype=np.uint8)\n"
				"open(sys.argv[1], 'ab').write(frames.tobytes())\n"
				"if len(sys.argv) > 5: np.save(sys.argv[5], frames)\n");
		// The sixth item of sys.argv exists only when p_npy is given, and the script saves the
		// array only then.
		const std::string command = "/usr/bin/python3 " + script + " " + project.dir + "/" + p_name + " " +
				std::to_string(p_width) + " " + std::to_string(p_height) + " " + std::to_string(p_frames) +
				(p_npy.empty() ? "" : " " + project.dir + "/" + p_npy);
		ASSERT_EQ(system(command.c_str()), 0);
	}

	Ref<VideoStreamPlayback> playback(const std::string &p_name) {
		Ref<Resource> loaded = ResourceLoader::load(String::utf8(("res://" + p_name).c_str()));
		VideoStreamZVNative *stream = Object::cast_to<VideoStreamZVNative>(loaded.ptr());
		return stream ? stream->instance_playback() : Ref<VideoStreamPlayback>();
	}
};

TEST_F(VideoStreamZVNativeTest, DecodersAreFoundByLowerCaseExtensionLastOneWinning) {
	Ref<ResourceFormatLoaderVideoStreamZVNative> loader;
	loader.create_new();
	List<String> extensions;
	loader->get_recognized_extensions(&extensions);
	std::vector<std::string> names;
	for (const List<String>::Element *e = extensions.front(); e; e = e->next()) {
		names.push_back(e->get().utf8().get_data());
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "CAPV", "old", "tvid" }));
	// The path's extension is lowered before the lookup: "TVID" finds "tvid", while a decoder
	// registered as "CAPV" cannot be reached by any spelling, as its key is never lower case.
	EXPECT_EQ(loader->get_resource_type("res://clip.TVID"), "VideoStreamZVNative");
	EXPECT_EQ(loader->get_resource_type("res://clip.capv"), "");
	EXPECT_TRUE(loader->handles_type("VideoStream"));
	EXPECT_FALSE(loader->handles_type("Texture"));

	write_tvid("clip.TVID", 2, 2, 1, 0, "");
	// Removes what was logged so far, so the entries below belong to one playback.
	std::remove(project.log_path.c_str());
	constructing(1);
	// The temporary Ref is released at the end of this statement, which is why the destruct entry
	// is already in the log on the next line.
	EXPECT_TRUE(playback("clip.TVID").is_valid());
	EXPECT_EQ(project.entries(), (Lines{ "construct second", "destruct second" }));
	// Only the first decoder registered "old"; "CAPV" was registered in capitals only.
	write_tvid("clip.old", 2, 2, 1, 0, "");
	write_tvid("clip.CAPV", 2, 2, 1, 0, "");
	EXPECT_TRUE(playback("clip.old").is_valid());
	EXPECT_TRUE(playback("clip.CAPV").is_null());
	// A file the decoder does not take gives no playback.
	project.write_file("junk.tvid", "not a video");
	EXPECT_TRUE(playback("junk.tvid").is_null());
	ReportCapture reports;
	Error err = OK;
	EXPECT_TRUE(loader->load("res://missing.tvid", "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
}

// Claims every file, as a loader registered before the module would.
class ClaimEverythingLoader : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &, const String &, Error *r_error) override {
		if (r_error) {
			*r_error = OK;
		}
		// A plain Resource, so the cast to a video stream fails if this loader was the one that
		// answered.
		Ref<Resource> plain;
		plain.create_new();
		return plain;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("tvid"); }
	bool handles_type(const String &) const override { return true; }
	String get_resource_type(const String &) const override { return "Resource"; }
};

TEST_F(VideoStreamZVNativeTest, TheVideoLoaderIsAskedBeforeEarlierLoaders) {
	// SetUp has already registered the module; it is taken out so that the other loader can be
	// added before it.
	unregister_zvnative_types();
	Ref<ClaimEverythingLoader> earlier(new_object<ClaimEverythingLoader>());
	ResourceLoader::add_resource_format_loader(earlier, true);
	register_zvnative_types();
	write_tvid("clip.tvid", 2, 2, 1, 0, "");
	Ref<Resource> loaded = ResourceLoader::load("res://clip.tvid", "", true);
	EXPECT_NE(Object::cast_to<VideoStreamZVNative>(loaded.ptr()), nullptr);
	loaded = Ref<Resource>();
	// Left registered, this loader would go on claiming files in later tests.
	ResourceLoader::remove_resource_format_loader(earlier);
}

TEST_F(VideoStreamZVNativeTest, FileRowsSeekAsLseek) {
	project.write_file("hundred.bin", std::string(100, 'x'));
	FileAccess *file = FileAccess::open("res://hundred.bin", FileAccess::READ);
	ASSERT_NE(file, nullptr);
	// Whence 0 counts from the start, 1 from the current position and 2 from the end of the 100
	// bytes; another value is refused. The target may be 0 to 100 inclusive: from 5, an offset of
	// -5 gives 0, but -10 would give -5 and returns -1. A refused seek leaves the position at
	// start.
	struct Case {
		int64_t offset;
		int whence;
		int64_t start;
		int64_t expected;
		uint64_t position_after;
	};
	const Case cases[] = {
		{ 100, 0, 0, 100, 100 },
		{ 101, 0, 7, -1, 7 },
		{ -1, 0, 7, -1, 7 },
		{ -10, 1, 5, -1, 5 },
		{ -5, 1, 5, 0, 0 },
		{ 3, 1, 5, 8, 8 },
		{ -100, 2, 5, 0, 0 },
		{ -101, 2, 5, -1, 5 },
		{ 0, 2, 5, 100, 100 },
		{ 10, 65536, 5, -1, 5 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.whence));
		// The rows share one open file, so each sets its own starting position.
		file->seek(uint64_t(c.start));
		EXPECT_EQ(zvn_rows::zarvo_videodecoder_file_seek(file, c.offset, c.whence), c.expected);
		EXPECT_EQ(file->get_position(), c.position_after);
	}
	uint8_t buffer[8];
	// Four bytes are left from 96, so a request for eight returns 4; a negative count or a null
	// file returns -1.
	file->seek(96);
	EXPECT_EQ(zvn_rows::zarvo_videodecoder_file_read(file, buffer, 8), 4);
	EXPECT_EQ(zvn_rows::zarvo_videodecoder_file_read(file, buffer, -1), -1);
	EXPECT_EQ(zvn_rows::zarvo_videodecoder_file_read(nullptr, buffer, 8), -1);
	EXPECT_EQ(zvn_rows::zarvo_videodecoder_file_seek(nullptr, 0, 0), -1);
	file->close();
	free_object(file);
}

TEST_F(VideoStreamZVNativeTest, FramesReachTheTextureAsTheClockPasses) {
	write_tvid("clip.tvid", 4, 3, 5, 0, "frames.npy");
	Ref<VideoStreamPlayback> p = playback("clip.tvid");
	ASSERT_TRUE(p.is_valid());
	// Fetched once before playing; the frames must arrive in this same texture.
	Ref<ImageTexture> texture(Object::cast_to<ImageTexture>(p->get_texture().ptr()));
	ASSERT_TRUE(texture.is_valid());
	EXPECT_EQ(texture->get_width(), 4);
	EXPECT_EQ(texture->get_height(), 3);
	EXPECT_EQ(texture->get_flags(), 2052u);
	EXPECT_EQ(p->get_channels(), 0);
	EXPECT_FLOAT_EQ(p->get_length(), 0.5f);

	p->play();
	p->update(0.25f); // frames 0, 1 and 2 (positions 0, 0.1, 0.2 are behind 0.25)
	// The position is that of the next frame to decode, so after three frames of 0.1 seconds it is
	// 0.3, ahead of the clock at 0.25.
	EXPECT_FLOAT_EQ(p->get_playback_position(), 0.3f);
	Ref<Image> shown = texture->get_data();
	ASSERT_TRUE(shown.is_valid());
	const PoolByteArray bytes = shown->get_data();
	ASSERT_EQ(bytes.size(), 4 * 3 * 4);
	{
		// The enclosing block closes the stream, and so flushes it, before the script reads the
		// bytes.
		std::ofstream out(project.dir + "/shown.bin", std::ios::binary);
		out.write(reinterpret_cast<const char *>(bytes.read().ptr()), bytes.size());
	}
	// The picture must equal frame 2 and differ from frame 1, so stopping a frame early is
	// noticed.
	project.write_file("compare.py",
			"import numpy as np, sys\n"
			"frames = np.load(sys.argv[1])\n"
			"shown = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(frames.shape[1:])\n"
			"sys.exit(0 if np.array_equal(shown, frames[2]) and not np.array_equal(shown, frames[1]) else 1)\n");
	const std::string command = "/usr/bin/python3 " + project.dir + "/compare.py " + project.dir + "/frames.npy " +
			project.dir + "/shown.bin";
	EXPECT_EQ(system(command.c_str()), 0);

	p->update(1.0f); // past the end: the video stops by itself
	EXPECT_FALSE(p->is_playing());
}

TEST_F(VideoStreamZVNativeTest, BackwardSeekRefreshesAndForwardDoesNot) {
	write_tvid("clip.tvid", 2, 2, 200, 0, "");
	Ref<VideoStreamPlayback> p = playback("clip.tvid");
	ASSERT_TRUE(p.is_valid());
	p->play();
	// One update catches up over a hundred frames, 0 to 99, and ends with the decoder at 10.0.
	p->update(10.0f);
	EXPECT_FLOAT_EQ(p->get_playback_position(), 10.0f); // frames up to the clock
	p->seek(2.0f);
	// The decoder is at 2.0 and the clock too: nothing would be due, but the seek went back.
	p->update(0.0f);
	// The seek back makes one frame due whatever the clock says, which moves the position from 2.0
	// to 2.1.
	EXPECT_FLOAT_EQ(p->get_playback_position(), 2.1f);
	p->seek(5.0f);
	p->update(0.0f);
	// Going forward from 2.1 forces no such frame, so the position stays where the seek put it.
	EXPECT_FLOAT_EQ(p->get_playback_position(), 5.0f);
}

TEST_F(VideoStreamZVNativeTest, AudioBlocksTheCallbackDidNotTakeAreOfferedFirst) {
	write_tvid("clip.tvid", 2, 2, 100, 2, "");
	Ref<VideoStreamPlayback> p = playback("clip.tvid");
	ASSERT_TRUE(p.is_valid());
	EXPECT_EQ(p->get_channels(), 2);
	EXPECT_EQ(p->get_mix_rate(), 1000);
	MixLog log;
	// The first update offers 1024 frames and 300 are taken. With the limit raised, the second
	// offers the other 724 and then a new block of 1024, and the third offers one more block.
	log.accept = 300;
	p->set_mix_callback(&mix, &log);
	p->play();
	p->update(0.01f);
	log.accept = 1024;
	p->update(0.01f);
	p->update(0.01f);
	// The rest first; once it is taken whole, a new block in the same update.
	EXPECT_EQ(log.offered, (std::vector<int>{ 1024, 724, 1024, 1024 }));
	// The rest starts at frame 300 of the sine.
	EXPECT_FLOAT_EQ(log.first_sample[1], sinf(2.0f * 3.14159265f * 100.0f * 300.0f / 1000.0f));
}

TEST_F(VideoStreamZVNativeTest, DecoderCountsAndFramesAreChecked) {
	write_tvid("clip.tvid", 2, 2, 100, 1, "");
	MixLog log;
	struct Case {
		int fault;
		int offered;
	};
	// Whatever count the decoder hands back under these faults, the callback must see one full
	// block of 1024 in the first case and 0 in the second.
	for (const Case c : { Case{ 2, 1024 }, Case{ 3, 0 } }) {
		SCOPED_TRACE(c.fault);
		fault(c.fault);
		Ref<VideoStreamPlayback> p = playback("clip.tvid");
		// The log is shared by both cases, and exactly one call is expected in each.
		log.offered.clear();
		p->set_mix_callback(&mix, &log);
		p->play();
		p->update(0.01f);
		ASSERT_EQ(log.offered.size(), 1u);
		EXPECT_EQ(log.offered[0], c.offered);
	}

	// A frame one byte short, or a frame size out of range or not a number, never reaches
	// an image.
	for (const int bad : { 1, 4, 5, 6 }) {
		SCOPED_TRACE(bad);
		fault(bad);
		Ref<VideoStreamPlayback> p = playback("clip.tvid");
		ASSERT_TRUE(p.is_valid());
		ReportCapture reports;
		p->play();
		// Only frame 0 is due at 0.05, since the next one stands at 0.1.
		p->update(0.05f);
		EXPECT_GE(reports.count(), 1u);
		EXPECT_TRUE(reports.has_condition(
				"Condition \"frame size does not match the frame's bytes\" is true. Returned: ERR_INVALID_DATA"));
		// Either no image or an empty one is accepted; the null test comes first because the
		// second half calls into the image.
		EXPECT_TRUE(Object::cast_to<ImageTexture>(p->get_texture().ptr())->get_data().is_null() ||
				Object::cast_to<ImageTexture>(p->get_texture().ptr())->get_data()->is_empty());
	}
}

TEST_F(VideoStreamZVNativeTest, NoAudioWithoutChannels) {
	write_tvid("clip.tvid", 2, 2, 10, 0, "");
	Ref<VideoStreamPlayback> p = playback("clip.tvid");
	MixLog log;
	p->set_mix_callback(&mix, &log);
	p->play();
	// Frames become due here although the callback must stay unused, so the silence is not just a
	// video that never ran.
	p->update(0.3f);
	EXPECT_TRUE(log.offered.empty());
	p->stop();
	EXPECT_FLOAT_EQ(p->get_playback_position(), 0.0f); // stop rewinds
}

} // namespace
