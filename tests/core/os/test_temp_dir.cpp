#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "tests/core/os/temp_dir.h"

namespace {

std::string probe_path(pid_t p_parent) {
	return "/tmp/zarvo_temp_dir_probe_" + std::to_string(p_parent);
}

bool exists(const std::string &p_path) {
	struct stat st;
	return lstat(p_path.c_str(), &st) == 0;
}

// Makes a directory with a file in it, tells the test process its name, and ends the
// process while the directory is still alive, as a death test's child does.
[[noreturn]] void make_and_exit() {
	TempDir dir;
	dir.mkdir("home");
	dir.write("home/file", "x");
	FILE *f = fopen(probe_path(getppid()).c_str(), "wb");
	if (f) {
		fputs(dir.path().c_str(), f);
		fclose(f);
	}
	exit(0);
}

} // namespace

// The child of a death test runs the test body again and exits inside the statement: the
// directories it made there go with its exit.
TEST(TempDirDeathTest, ADirectoryAliveAtItsProcessExitIsRemoved) {
	const std::string probe = probe_path(getpid());
	::remove(probe.c_str());
	EXPECT_EXIT(make_and_exit(), ::testing::ExitedWithCode(0), "");
	FILE *f = fopen(probe.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	char name[256] = {};
	ASSERT_NE(fgets(name, sizeof(name), f), nullptr);
	fclose(f);
	::remove(probe.c_str());
	EXPECT_EQ(std::string(name).rfind("/tmp/zarvo-test-", 0), 0u) << name;
	EXPECT_FALSE(exists(name)) << name;
}

// A forked child that exits leaves the directories of the process it was forked from.
TEST(TempDir, AForkedChildLeavesItsParentsDirectory) {
	TempDir dir;
	dir.write("kept", "y");
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		exit(0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(dir.exists("kept"));
}
