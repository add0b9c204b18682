#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "tests/platform/headless/script_fixtures.h"

// A game whose buses cannot be mixed in real time, through "zarvo -s": the sound falls
// behind, and the game still runs its frames. The program under audio_programs prints
// what "mix_behind_real_time.out" beside it holds, then a last line with the frames it ran
// in five seconds and its longest wait for a player's getter. The thread build runs this
// suite under ThreadSanitizer, whose options pass on to the child, so that any report of
// the child fails the program.

namespace {

const std::string programs_dir = std::string(ZARVO_TEST_SOURCE_DIR) + "/platform/headless/audio_programs";

} // namespace

TEST(AudioMixBehindGame, TheGameRunsItsFramesWhileTheMixFallsBehind) {
	const std::string name = "mix_behind_real_time";
	ZarvoSandbox box;
	// At 192 kHz a block of the mix lasts 5.3 ms, and 5 ms of latency makes each callback
	// one block: the buses fall far behind real time while a block stays short.
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n"
								   "\n[audio]\n\nmix_rate=192000\noutput_latency=5\n");
	box.dir.write(name + ".zv", read_fixture_text(programs_dir + "/" + name + ".zv"));
	const auto started = std::chrono::steady_clock::now();
	// Far above what any build takes: the run is five seconds and the quit one block.
	const ZarvoRun run = run_zarvo({ "-s", name + ".zv" }, box.dir.path(), box.env_with_sanitizer_options(), 240000);
	const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
	ASSERT_EQ(run.code, 0) << run.out << "\n" << run.err;
	EXPECT_EQ(run.err, "");

	const std::string out = output_after_banner(run.out);
	const size_t last = out.rfind("the game ran ");
	ASSERT_NE(last, std::string::npos) << out;
	EXPECT_EQ(out.substr(0, last), read_fixture_text(programs_dir + "/" + name + ".out"));
	int frames = -1;
	int longest_wait_ms = -1;
	ASSERT_EQ(std::sscanf(out.c_str() + last, "the game ran %d frames; its longest wait for a getter was %d ms", &frames,
					  &longest_wait_ms),
			2)
			<< out;
	EXPECT_GE(frames, 1);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the game ran " << frames << " frames and waited at most " << longest_wait_ms
				 << " ms: a sanitizer build mixes one block in longer than the bound on a getter's wait, so only "
					"the normal build is held to the bounds";
#endif
	// Bounds on liveness, far from what the game does (hundreds of frames, waits of about
	// one block, a run of five seconds and a little): a game that stalls with its mix runs
	// a handful of frames and waits seconds.
	EXPECT_GE(frames, 100);
	EXPECT_LT(longest_wait_ms, 250);
	// Nor does the quit wait for a backlog of the mix: the run is five seconds of frames.
	EXPECT_LT(took.count(), 20000);
}
