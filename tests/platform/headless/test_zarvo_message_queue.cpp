#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/platform/headless/zarvo_process.h"

// The message queue as a game meets it: the project's setting sizes it, and a frame that
// fills it goes on to the next frames with a report whose length does not grow with the
// buffer.

namespace {

// Three levels of sprites enter the tree and are freed in one frame, as a level streamed
// in too big does: their redraws fill the queue of 64 KB (2730 messages) and most of those
// are then for freed sprites. Two frames later ten deferred calls are made.
const char *const BURST = R"zv(extends SceneTree
var frames = 0
var ran = 0
func _tick():
	ran += 1
func _idle(_d):
	frames += 1
	if frames == 1:
		for l in range(3):
			var level = Node2D.new()
			for i in range(1500):
				level.add_child(Sprite.new())
			root.add_child(level)
			level.free()
	elif frames == 3:
		for i in range(10):
			call_deferred("_tick")
	elif frames == 5:
		print("frame ", frames, ": ", ran, " deferred calls ran")
		quit()
)zv";

size_t count_of(const std::string &p_text, const std::string &p_part) {
	size_t count = 0;
	for (size_t at = p_text.find(p_part); at != std::string::npos; at = p_text.find(p_part, at + 1)) {
		count++;
	}
	return count;
}

} // namespace

TEST(ZarvoMessageQueue, AFrameThatFillsTheQueueReportsOnceAndTheGameGoesOn) {
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nconfig/name=\"Burst\"\n"
								   "run/main_loop_type=\"SceneTree\"\n\n[memory]\n\nlimits/message_queue/max_size_kb=64\n");
	box.dir.write("burst.zv", BURST);
	ZarvoRun run = run_zarvo({ "-s", "burst.zv" }, box.dir.path(), box.env());
	ASSERT_EQ(run.code, 0) << run.err.substr(0, 2000);

	// Reached its later frames, and the calls made there all ran.
	EXPECT_NE(run.out.find("\nframe 5: 10 deferred calls ran\n"), std::string::npos) << run.out.substr(0, 2000);
	// One report: its statistics count the freed sprites in one line, and show the buffer
	// the setting sized (65536 bytes, filled to the last whole message that fits).
	EXPECT_EQ(count_of(run.out, "Failed method: Sprite:_update_callback target ID: "), 1u) << run.out.substr(0, 2000);
	EXPECT_EQ(count_of(run.out, "Object was deleted while awaiting a callback ("), 1u);
	EXPECT_EQ(count_of(run.out, "TOTAL BYTES: 65520\n"), 1u);
	EXPECT_EQ(count_of(run.err, "Method failed. Returning: ERR_OUT_OF_MEMORY"), 1u) << run.err.substr(0, 2000);
	EXPECT_TRUE(std::regex_search(run.err, std::regex("ERROR: flush: Message queue was full: [0-9]+ deferred calls were "
													  "dropped in all\\. Raise \"memory/limits/message_queue/max_size_kb\" "
													  "to hold more\\.\n")))
			<< run.err.substr(0, 2000);
	// The whole output, and the log that copies it, stay small.
	EXPECT_LT(run.out.size() + run.err.size(), 4096u);
	const std::string log = box.dir.read("home/.local/share/zarvo/app_userdata/Burst/logs/zarvo.log");
	EXPECT_NE(log.find("TOTAL BYTES: 65520"), std::string::npos);
	EXPECT_LT(log.size(), 4096u);
}
