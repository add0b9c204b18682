#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/headless/script_fixtures.h"

// Script programs that play real sound and video files, under media_programs beside this
// file: each runs through "zarvo -s" in a project of its own that holds the suite's Ogg
// Vorbis and MP3 fixtures and a small Theora and WebM clip made by ffmpeg. Beside
// "name.zv" stands "name.out", its whole standard output after the banner; its error
// output must be empty. The thread build runs this suite under ThreadSanitizer, whose
// options pass on to the child, so that any report of the child fails the program.

namespace {

const std::string media_dir = std::string(ZARVO_TEST_SOURCE_DIR) + "/platform/headless/media_programs";
const std::string audio_fixtures = std::string(ZARVO_TEST_SOURCE_DIR) + "/modules/audio_stream_fixtures";

// A project with the media the programs open, by the names they open them by.
void lay_out_media(const ZarvoSandbox &p_box) {
	for (const char *name : { "sine_stereo_1s.ogg", "sine_mono_1s.mp3" }) {
		p_box.dir.write(name, read_fixture_text(audio_fixtures + "/" + name));
	}
	const std::string video = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=1"
							  " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -map 0:v -map 1:a -ac 2"
							  " -pix_fmt yuv420p ";
	const std::string theora = video + "-c:v libtheora -c:a libvorbis '" + (p_box.dir / "small.ogv") + "' > /dev/null 2>&1";
	const std::string webm = video + "-c:v libvpx -c:a libvorbis '" + (p_box.dir / "small.webm") + "' > /dev/null 2>&1";
	ASSERT_EQ(system(theora.c_str()), 0) << theora;
	ASSERT_EQ(system(webm.c_str()), 0) << webm;
}

} // namespace

TEST(ZVScriptMediaThreadPrograms, RunWithTheirExpectedOutputAndNoReport) {
	const std::vector<std::string> names = script_fixture_names(media_dir);
	ASSERT_FALSE(names.empty());
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	lay_out_media(box);
	std::map<std::string, std::string> env = box.env();
	if (const char *options = getenv("TSAN_OPTIONS")) {
		env["TSAN_OPTIONS"] = options;
	}
	for (const std::string &name : names) {
		box.dir.write(name + ".zv", read_fixture_text(media_dir + "/" + name + ".zv"));
		const ZarvoRun run = run_zarvo({ "-s", name + ".zv" }, box.dir.path(), env, 120000);
		EXPECT_EQ(run.code, 0) << name << "\n" << run.err;
		EXPECT_EQ(output_after_banner(run.out), read_fixture_text(media_dir + "/" + name + ".out")) << name << "\n" << run.err;
		EXPECT_EQ(run.err, "") << name;
	}
}
