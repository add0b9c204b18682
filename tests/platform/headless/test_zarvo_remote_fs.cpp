/*
 * Runs the engine against a fake file server on the loopback address, once with the right password
 * and once with a wrong one. The port is read only after start(), because the address passed to
 * --remote-fs is built from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/core/io/fake_file_server.h"
#include "tests/platform/headless/zarvo_process.h"

TEST(ZarvoRemoteFs, ProjectRunsFromTheFileServer) {
	ZarvoSandbox box;
	box.mkdirs("empty"); // no project on disk: only the server has one
	FakeFileServer server;
	server.password = "pw";
	server.files["res://project.zarvo"] = "config_version=4\n\n[application]\n\nrun/main_loop_type=\"MainLoop\"\n";
	server.start();
	const std::string address = "127.0.0.1:" + std::to_string(server.port());
	// The served settings name no main scene, and such a project is refused with 255 unless an
	// argument is left for the game, hence "leftover".
	ZarvoRun run = box.run({ "--remote-fs", address, "--remote-fs-password", "pw", "--quit", "leftover" }, "empty");
	EXPECT_EQ(run.code, 0) << run.out << run.err;
	bool asked_binary = false;
	bool asked_text = false;
	for (const FakeFileServer::Command &c : server.log()) {
		if (c.code == 0) { // open
			// Each flag stays set once matched, so the order of the opens and repeats do not
			// matter.
			asked_binary = asked_binary || c.path == "res://project.binary";
			asked_text = asked_text || c.path == "res://project.zarvo";
		}
	}
	EXPECT_TRUE(asked_binary);
	EXPECT_TRUE(asked_text);
	EXPECT_EQ(run.err.find("pw"), std::string::npos);
}

TEST(ZarvoRemoteFs, RefusedPasswordEndsTheSetup) {
	ZarvoSandbox box;
	// With a valid project on disk, a missing project cannot explain the 255.
	box.write_project("game");
	FakeFileServer server;
	server.password = "right";
	server.start();
	const std::string address = "127.0.0.1:" + std::to_string(server.port());
	ZarvoRun run = box.run({ "--path", "game", "--remote-fs", address, "--remote-fs-password", "wrong-one" });
	EXPECT_EQ(run.code, 255);
	EXPECT_NE(run.err.find("Could not connect to remotefs: " + address + ".\n"), std::string::npos) << run.err;
	EXPECT_EQ(run.err.find("wrong-one"), std::string::npos);
}
