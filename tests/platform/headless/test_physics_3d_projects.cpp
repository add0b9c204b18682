// Projects that drive the 3D physics server from a script, through the real executable:
// the server the project's setting chooses, and the falling-ball example.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/headless/zarvo_process.h"

namespace {

const char *const ENGINE_SCRIPT = "extends SceneTree\n"
								  "\n"
								  "func _init():\n"
								  "\tprint(PhysicsServer.get_class(), \" \", PhysicsServer.get_process_info(PhysicsServer.INFO_ACTIVE_OBJECTS))\n"
								  "\tquit()\n";

TEST(Physics3DProjects, TheSettingChoosesTheServerAndFallsBackToTheDefault) {
	const struct {
		const char *setting;
		const char *expected;
	} cases[] = {
		{ nullptr, "BulletPhysicsServer 0\n" },
		{ "DEFAULT", "BulletPhysicsServer 0\n" },
		{ "Bullet", "BulletPhysicsServer 0\n" },
		{ "ZarvoPhysics", "PhysicsServerSW 0\n" },
		// Not a registered name: the default server.
		{ "Nope", "BulletPhysicsServer 0\n" },
	};
	for (const auto &c : cases) {
		ZarvoSandbox box;
		std::string project = "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n";
		if (c.setting) {
			project += std::string("\n[physics]\n\n3d/physics_engine=\"") + c.setting + "\"\n";
		}
		box.dir.write("project.zarvo", project);
		box.dir.write("engine.zv", ENGINE_SCRIPT);
		const ZarvoRun run = box.run({ "-s", "engine.zv" });
		EXPECT_EQ(run.code, 0) << run.err;
		// The last line, the one the script prints.
		ASSERT_GE(run.out.size(), 2u) << run.out;
		const size_t at = run.out.rfind('\n', run.out.size() - 2) + 1;
		EXPECT_EQ(run.out.substr(at), c.expected);
		EXPECT_EQ(run.err, "");
	}
}

TEST(Physics3DProjects, TheFallingBallExampleComesToRestOnTheFloor) {
	const std::string example = std::string(ZARVO_SCRIPT_TESTS_DIR) + "/../../../examples/falling_ball";
	ZarvoSandbox box;
	const ZarvoRun run = box.run({ "--path", example, "-s", "server_calls.zv" });
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(run.err, "");
	EXPECT_NE(run.out.find("Dropping a ball from 5 m."), std::string::npos) << run.out;
	const std::string rests = "The ball rests at (0, ";
	const size_t at = run.out.find(rests);
	ASSERT_NE(at, std::string::npos) << run.out;
	// The ball of radius 0.5 lies on the floor's top at 0, within the contacts' allowed
	// penetration, and well before the script's ten-second limit.
	const double y = std::atof(run.out.c_str() + at + rests.size());
	EXPECT_GT(y, 0.45);
	EXPECT_LT(y, 0.52);
	EXPECT_NE(run.out.find(", 0) after "), std::string::npos) << run.out;
	EXPECT_EQ(run.out.find("after 10 s."), std::string::npos) << run.out;
}

} // namespace
