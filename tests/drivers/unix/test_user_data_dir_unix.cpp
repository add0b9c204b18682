/*
 * Checks how the user data path is built from project names, without touching the disk, and then
 * that such a directory is really created in a temporary place.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/os/dir_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/user_data_dir_unix.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

String S(const std::string &p_text) {
	return String::utf8(p_text.c_str(), int(p_text.size()));
}

TEST(UserDataDirUnixTest, TheDirectoryIsNamedAfterTheProject) {
	struct Case {
		const char *name;
		bool custom;
		const char *custom_name;
		const char *expected;
	};
	// A blank project name gives the project path, even with a custom directory asked for. In a
	// project name a slash turns into a dash, while a custom name keeps it as a separator and has
	// backslashes turned into slashes. The ".." in "../x" becomes "-", so the result stays below
	// /data.
	const Case cases[] = {
		{ "", false, "", "/proj" },
		{ "  ", true, "ignored", "/proj" },
		{ "My Game: Deluxe", false, "", "/data/zarvo/app_userdata/My Game- Deluxe" },
		{ "My Game: Deluxe", true, "", "/data/My Game- Deluxe" },
		{ "x/y", false, "", "/data/zarvo/app_userdata/x-y" },
		{ "Game", true, "a/b", "/data/a/b" },
		{ "Game", true, "../x", "/data/-/x" },
		{ "Game", true, "a\\b", "/data/a/b" },
	};
	for (const Case &c : cases) {
		UserDataDirUnix::Names names;
		names.app_name = c.name;
		names.use_custom_dir = c.custom;
		names.custom_dir_name = c.custom_name;
		EXPECT_EQ(UserDataDirUnix::get_user_data_dir(names, "/proj", "/data", "zarvo"), String(c.expected)) << c.name;
	}
}

TEST(UserDataDirUnixTest, EnsuringCreatesTheDirectoryWithItsParents) {
	for (int i = 0; i < DirAccess::ACCESS_MAX; i++) {
		DirAccess::make_default<DirAccessUnix>(DirAccess::AccessType(i));
	}
	TempDir tmp;
	EXPECT_EQ(UserDataDirUnix::ensure_user_data_dir(S(tmp / "share/zarvo/app_userdata/Game")), OK);
	EXPECT_TRUE(tmp.is_dir("share/zarvo/app_userdata/Game"));
	// A directory that already exists counts as success.
	EXPECT_EQ(UserDataDirUnix::ensure_user_data_dir(S(tmp / "share/zarvo/app_userdata/Game")), OK);

	// A regular file stands where a parent directory is needed, so creation has to fail and be
	// reported.
	tmp.write("file", "in the way");
	ReportCapture capture;
	EXPECT_NE(UserDataDirUnix::ensure_user_data_dir(S(tmp / "file/Game")), OK);
	ASSERT_GE(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"err != OK\" is true.");
	EXPECT_EQ(capture.last().function, "ensure_user_data_dir");
	EXPECT_EQ(capture.last().file, "core/os/os");
	EXPECT_EQ(capture.last().line, 439);
}

} // namespace
