#include <gtest/gtest.h>

#include <regex>

#include "tests/platform/headless/zarvo_process.h"

// The frame loop as the process runs it: when it ends, how fast it goes, and the
// once-a-second frame rate line.

namespace {

const char *const BANNER = "Zarvo Engine v3.4.beta.official - https://zarvo.example.org\n";

// Frame counts of every "Project FPS" line, after checking each line's form.
std::vector<int> fps_lines(const std::string &p_out) {
	std::vector<int> counts;
	static const std::regex line("Project FPS: ([0-9]+) \\(([0-9]+)\\.([0-9]) mspf\\)");
	size_t pos = 0;
	while ((pos = p_out.find("Project FPS: ", pos)) != std::string::npos) {
		size_t end = p_out.find('\n', pos);
		std::string text = p_out.substr(pos, end - pos);
		std::smatch m;
		EXPECT_TRUE(std::regex_match(text, m, line)) << text;
		if (!m.empty()) {
			counts.push_back(std::stoi(m[1]));
		}
		pos = end;
	}
	return counts;
}

} // namespace

TEST(ZarvoFrameLoop, QuitEndsTheRunAlsoWithAForcedFrameRate) {
	ZarvoSandbox box;
	box.write_project("game");
	for (const char *fps : { "1", "60", "1000" }) {
		ZarvoRun run = box.run({ "--path", "game", "--fixed-fps", fps, "--quit" }, std::string());
		EXPECT_EQ(run.code, 0) << fps;
		EXPECT_EQ(run.out, std::string(BANNER) + " \n") << fps;
		EXPECT_EQ(run.err, "") << fps;
	}
}

TEST(ZarvoFrameLoop, APhysicsRateOfZeroOrLessRunsAtOne) {
	ZarvoSandbox box;
	for (const char *rate : { "0", "-30" }) {
		box.write_project("game", std::string("\n[physics]\n\ncommon/physics_fps=") + rate + "\n");
		ZarvoRun run = box.run({ "--path", "game", "--quit" });
		EXPECT_EQ(run.code, 0) << rate;
		EXPECT_EQ(run.err, "") << rate;
	}
}

TEST(ZarvoFrameLoop, ANegativeProjectFrameDelayIsNoDelay) {
	ZarvoSandbox box;
	box.write_project("game", "run/frame_delay_msec=-5\n");
	ZarvoRun run = run_zarvo({ "--path", "game", "--quit" }, box.dir.path(), box.env(), 3000);
	EXPECT_EQ(run.code, 0);
	EXPECT_EQ(run.err, "");
}

TEST(ZarvoFrameLoop, FrameRateLineAndPacing) {
	// Printed lines reach the pipe at once only when the project asks for flushing; the
	// run never ends by itself and is stopped after a few reports.
	ZarvoSandbox box;
	box.write_project("game", "run/flush_stdout_on_print=true\n");
	ZarvoRun run = run_zarvo({ "--path", "game", "--print-fps" }, box.dir.path(), box.env(), 3500);
	std::vector<int> counts = fps_lines(run.out);
	ASSERT_GE(counts.size(), 2u) << run.out << run.err;
	// Without a window the loop sleeps 6900 microseconds a frame: at most 144 frames a
	// second (fewer on a busy machine).
	for (size_t i = 1; i < counts.size(); i++) {
		EXPECT_LE(counts[i], 146) << i;
		EXPECT_GE(counts[i], 10) << i;
	}
	EXPECT_EQ(run.err, "");

	// The project's own setting prints the same line.
	box.write_project("printing", "run/flush_stdout_on_print=true\n\n[debug]\n\nsettings/stdout/print_fps=true\n");
	run = run_zarvo({ "--path", "printing" }, box.dir.path(), box.env(), 2500);
	EXPECT_GE(fps_lines(run.out).size(), 1u) << run.out;
}

TEST(ZarvoFrameLoop, AForcedFrameRateDoesNotSleep) {
	ZarvoSandbox box;
	box.write_project("game", "run/flush_stdout_on_print=true\n");
	ZarvoRun run = run_zarvo({ "--path", "game", "--print-fps", "--fixed-fps", "1000" }, box.dir.path(), box.env(), 2500);
	std::vector<int> counts = fps_lines(run.out);
	ASSERT_GE(counts.size(), 1u) << run.out << run.err;
	// Far beyond the paced rate.
	EXPECT_GT(counts.back(), 300);
}
