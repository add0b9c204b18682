#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/os/os.h"
#include "core/project_settings.h"
#include "drivers/unix/dir_access_unix.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

String S(const std::string &p_text) {
	return String::utf8(p_text.c_str(), int(p_text.size()));
}

// Takes the length from the encoded bytes, not from the characters, since one character may need
// several bytes.
std::string to_std(const String &p_text) {
	ByteString b = p_text.utf8();
	return std::string(b.get_data(), size_t(b.length()));
}

class DirAccessUnixTest : public ::testing::Test {
protected:
	TempDir tmp;
	DirAccessUnix *da = nullptr;

	void SetUp() override {
		da = new_object<DirAccessUnix>();
		ASSERT_EQ(da->change_dir(S(tmp.path())), OK);
	}

	void TearDown() override { free_object(da); }

	String path(const std::string &p_name) const { return S(tmp / p_name); }

	// Sorts by name alone, because the system returns directory entries in no fixed order.
	struct Entry {
		std::string name;
		bool dir;
		bool hidden;
		bool link;
		bool operator<(const Entry &p_other) const { return name < p_other.name; }
	};

	// The current_is_* calls describe the entry that get_next returned last, so they are read
	// before the next step. An empty name ends the loop, which means that an entry whose name
	// decoded to "" would cut the listing short.
	std::vector<Entry> list() {
		std::vector<Entry> out;
		EXPECT_EQ(da->list_dir_begin(), OK);
		for (String n = da->get_next(); n != ""; n = da->get_next()) {
			out.push_back({ to_std(n), da->current_is_dir(), da->current_is_hidden(), da->current_is_link() });
		}
		std::sort(out.begin(), out.end());
		return out;
	}
};

TEST_F(DirAccessUnixTest, ListingNamesEveryEntryWithItsKind) {
	tmp.mkdir("sub");
	tmp.mkdir(".git");
	tmp.write("file.txt", "x");
	ASSERT_EQ(symlink((tmp / "sub").c_str(), (tmp / "to_sub").c_str()), 0);
	ASSERT_EQ(symlink((tmp / "file.txt").c_str(), (tmp / "to_file").c_str()), 0);

	std::vector<Entry> entries = list();
	// In byte order, as list() sorts: the dot comes before the letters. "." and ".." are not
	// hidden although they begin with a dot, while ".git" is.
	std::vector<Entry> expected = {
		{ ".", true, false, false },
		{ "..", true, false, false },
		{ ".git", true, true, false },
		{ "file.txt", false, false, false },
		{ "sub", true, false, false },
		{ "to_file", false, false, true },
		{ "to_sub", true, false, true }, // A link to a directory counts as a directory.
	};
	ASSERT_EQ(entries.size(), expected.size());
	for (size_t i = 0; i < expected.size(); i++) {
		SCOPED_TRACE(expected[i].name);
		EXPECT_EQ(entries[i].name, expected[i].name);
		EXPECT_EQ(entries[i].dir, expected[i].dir);
		EXPECT_EQ(entries[i].hidden, expected[i].hidden);
		EXPECT_EQ(entries[i].link, expected[i].link);
	}

	// The listing ended itself; further calls keep answering "".
	EXPECT_EQ(da->get_next(), "");
	EXPECT_EQ(da->get_next(), "");
	// Once the listing has ended there is no current entry, and the query answers false instead of
	// keeping the last entry's kind.
	EXPECT_FALSE(da->current_is_dir());
}

TEST_F(DirAccessUnixTest, NamesThatAreNotUtf8StillListAndDoNotEndTheListing) {
	// A lone E9 byte announces a longer UTF-8 sequence, which the "." after it does not continue,
	// so the name is not valid UTF-8.
	tmp.write("caf\xE9.txt", "latin-1 name");
	tmp.write("z.txt", "");
	std::vector<Entry> entries = list();
	EXPECT_EQ(entries.size(), 4u); // ".", "..", and both files.
	EXPECT_EQ(da->normalize_unicode_name("caf\xC3\xA9"), S("caf\xC3\xA9"));
	// When decoding fails, each byte becomes one character: four bytes give four characters, the
	// last being 0xE9.
	String latin = da->normalize_unicode_name("caf\xE9");
	ASSERT_EQ(latin.length(), 4);
	EXPECT_EQ(latin[3], 0xE9);
}

TEST_F(DirAccessUnixTest, ListingAMissingDirectoryFails) {
	tmp.mkdir("gone");
	ASSERT_EQ(da->change_dir("gone"), OK);
	// Removed behind the object's back, after change_dir had accepted it, so the failure must come
	// from opening the listing.
	rmdir((tmp / "gone").c_str());
	EXPECT_EQ(da->list_dir_begin(), ERR_CANT_OPEN);
	EXPECT_EQ(da->get_next(), "");
}

TEST_F(DirAccessUnixTest, ChangeDirResolvesRelativePathsAsText) {
	tmp.mkdir("a");
	tmp.mkdir("a/sub");
	tmp.mkdir("a/other");

	EXPECT_EQ(da->change_dir("a"), OK);
	EXPECT_EQ(da->get_current_dir(), path("a"));
	EXPECT_EQ(da->change_dir("sub/../other"), OK);
	EXPECT_EQ(da->get_current_dir(), path("a/other"));
	EXPECT_EQ(da->change_dir(".."), OK);
	EXPECT_EQ(da->get_current_dir(), path("a"));

	// A failed change must leave the current directory as it was, both for a missing name and,
	// below, for a plain file.
	EXPECT_EQ(da->change_dir("missing"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(da->get_current_dir(), path("a"));
	tmp.write("a/file", "x");
	EXPECT_EQ(da->change_dir("file"), ERR_INVALID_PARAMETER);

	// The process's working directory is never touched.
	char before[4096];
	ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
	EXPECT_EQ(da->change_dir(path("a/sub")), OK);
	char after[4096];
	ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
	EXPECT_EQ(std::string(before), std::string(after));
}

TEST_F(DirAccessUnixTest, AnObjectRootedInTheProjectCannotLeaveIt) {
	tmp.mkdir("proj");
	tmp.mkdir("proj/levels");
	// Shares the leading text "proj" with the root, so a bare prefix comparison would wrongly
	// place it inside.
	tmp.mkdir("proj-x");
	tmp.mkdir("elsewhere");
	ASSERT_EQ(symlink((tmp / "proj/levels").c_str(), (tmp / "proj/shortcut").c_str()), 0);
	ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), (tmp / "proj/way_out").c_str()), 0);

	ProjectSettings settings;
	settings.set_resource_path(path("proj"));
	DirAccessUnix *res = new_object<DirAccessUnix>();
	res->set_access_type(DirAccess::ACCESS_RESOURCES);

	EXPECT_EQ(res->change_dir("res://"), OK);
	EXPECT_EQ(res->get_current_dir(), "res://");
	EXPECT_EQ(res->change_dir("levels"), OK);
	EXPECT_EQ(res->get_current_dir(), "res://levels");
	EXPECT_EQ(res->change_dir("res://shortcut"), OK);
	EXPECT_EQ(res->get_current_dir(), "res://shortcut");

	// A link inside the root that leads out of it is not followed.
	EXPECT_EQ(res->change_dir("res://way_out"), OK);
	// change_dir answers OK even though it stayed put, so only the current directory tells whether
	// the move took place.
	EXPECT_EQ(res->get_current_dir(), "res://shortcut");
	EXPECT_EQ(res->change_dir("res://"), OK);
	EXPECT_EQ(res->change_dir("way_out"), OK);
	EXPECT_EQ(res->get_current_dir(), "res://");

	EXPECT_EQ(res->change_dir("res://"), OK);
	// ".." at the root, a sibling whose name begins with the root's, and an absolute path
	// that names the root and climbs: each keeps the current directory.
	EXPECT_EQ(res->change_dir(".."), OK);
	EXPECT_EQ(res->get_current_dir(), "res://");
	EXPECT_EQ(res->change_dir(path("proj-x")), OK);
	EXPECT_EQ(res->get_current_dir(), "res://");
	EXPECT_EQ(res->change_dir(path("proj/../elsewhere")), OK);
	EXPECT_EQ(res->get_current_dir(), "res://");

	// A root-relative path that climbs is refused outright.
	ReportCapture capture;
	EXPECT_EQ(res->change_dir("res://../elsewhere"), ERR_INVALID_PARAMETER);
	// Counted before the next calls, which may add reports of their own.
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(res->get_current_dir(), "res://");
	EXPECT_FALSE(res->dir_exists("res://../elsewhere"));
	EXPECT_EQ(res->make_dir("res://../made"), ERR_FILE_BAD_PATH);
	// Climbing out of proj would have put the new directory here, beside it.
	EXPECT_FALSE(tmp.exists("made"));

	// A resource directory given with a trailing slash names the same root.
	settings.set_resource_path(path("proj/"));
	EXPECT_EQ(res->change_dir("res://levels"), OK);
	EXPECT_EQ(res->get_current_dir(), "res://levels");
	free_object(res);
}

TEST_F(DirAccessUnixTest, MakeDirRenameAndRemove) {
	// umask can be read only by setting it, so it is set to 0 and put back at once.
	mode_t mask = umask(0);
	umask(mask);

	EXPECT_EQ(da->make_dir("new"), OK);
	struct stat st;
	ASSERT_EQ(stat((tmp / "new").c_str(), &st), 0);
	// The process's mask still applies: with a mask of 022, 0775 becomes 0755.
	EXPECT_EQ(st.st_mode & 0777, 0775u & ~mask);
	EXPECT_EQ(da->make_dir("new"), ERR_ALREADY_EXISTS);
	// Only the last component is created, so a missing parent is an error.
	EXPECT_EQ(da->make_dir("missing/child"), ERR_CANT_CREATE);

	tmp.write("new/f.txt", "x");
	EXPECT_EQ(da->remove("new"), FAILED); // Not empty.
	// Both names are relative to the current directory, so the file leaves "new" for its parent.
	// That empties "new", and the removal that failed above succeeds below.
	EXPECT_EQ(da->rename("new/f.txt", "g.txt"), OK);
	EXPECT_EQ(tmp.read("g.txt"), "x");
	EXPECT_EQ(da->rename("nothing", "else"), FAILED);
	EXPECT_EQ(da->remove("new"), OK);
	EXPECT_EQ(da->remove(path("g.txt")), OK);
	EXPECT_EQ(da->remove("g.txt"), FAILED);

	// A link is removed itself, never what it leads to.
	tmp.mkdir("target");
	// A file in the target makes it visible if removal went through the link.
	tmp.write("target/kept.txt", "x");
	ASSERT_EQ(symlink((tmp / "target").c_str(), (tmp / "link").c_str()), 0);
	EXPECT_EQ(da->remove("link"), OK);
	EXPECT_FALSE(tmp.exists("link"));
	EXPECT_TRUE(tmp.exists("target/kept.txt"));
}

TEST_F(DirAccessUnixTest, ExistenceQueriesTellFilesFromDirectories) {
	tmp.mkdir("d");
	tmp.write("f", "x");
	EXPECT_TRUE(da->file_exists("f"));
	EXPECT_FALSE(da->file_exists("d"));
	EXPECT_TRUE(da->dir_exists("d"));
	EXPECT_FALSE(da->dir_exists("f"));
	EXPECT_FALSE(da->file_exists("missing"));
	EXPECT_TRUE(da->dir_exists(path("d")));
	EXPECT_GT(da->get_space_left(), 0u);
	EXPECT_EQ(da->get_filesystem_type(), "");

	struct stat st;
	ASSERT_EQ(stat((tmp / "f").c_str(), &st), 0);
	EXPECT_EQ(da->get_modified_time("f"), uint64_t(st.st_mtime));
	ReportCapture capture;
	EXPECT_EQ(da->get_modified_time("missing"), 0u);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: 0");
}

TEST_F(DirAccessUnixTest, UserPathsReplaceOnlyTheLeadingScheme) {
	DirAccessUnix *user = new_object<DirAccessUnix>();
	user->set_access_type(DirAccess::ACCESS_USERDATA);
	String dir = OS::get_singleton()->get_user_data_dir();
	String expected = dir.empty() ? String("a/user:/b") : dir + "/a/user:/b";
	EXPECT_EQ(user->fix_path("user://a/user://b"), expected);
	EXPECT_EQ(user->fix_path("/plain/path"), "/plain/path");
	free_object(user);
}

// HOME belongs to the whole process, so it is saved before each test and restored after it.
// had_home tells an unset variable from an empty one, which saved_home alone could not.
class DirAccessUnixDrivesTest : public DirAccessUnixTest {
protected:
	std::string saved_home;
	bool had_home = false;

	void SetUp() override {
		DirAccessUnixTest::SetUp();
		const char *home = getenv("HOME");
		had_home = home != nullptr;
		// Copied, because a later setenv or unsetenv may invalidate the pointer from getenv.
		saved_home = home ? home : "";
	}

	void TearDown() override {
		if (had_home) {
			setenv("HOME", saved_home.c_str(), 1);
		} else {
			unsetenv("HOME");
		}
		DirAccessUnixTest::TearDown();
	}
};

TEST_F(DirAccessUnixDrivesTest, WithoutAHomeThereAreNoDrives) {
	unsetenv("HOME");
	EXPECT_EQ(da->get_drive_count(), 0);
	ReportCapture capture;
	EXPECT_EQ(da->get_drive(0), "");
	EXPECT_EQ(capture.last().condition, "Index p_drive = 0 is out of bounds (list.size() = 0).");
	EXPECT_EQ(capture.last().function, "get_drive");
}

TEST_F(DirAccessUnixDrivesTest, DrivesAreTheHomeAndTheDesktopBookmarks) {
	tmp.mkdir(".config");
	tmp.mkdir(".config/gtk-3.0");
	// Five lines yield two drives. Text after the space is a label and is dropped, and %20 is
	// decoded to a space. The sftp line and the empty file path are skipped, and the repeated
	// folder counts once despite its other label.
	tmp.write(".config/gtk-3.0/bookmarks",
			"file:///home/u/My%20Music Music\n"
			"sftp://server/ignored\n"
			"file://\n"
			"file:///a/first\n"
			"file:///home/u/My%20Music again\n");
	// The object already exists, so HOME and the bookmarks must be read when drives are asked for,
	// not at construction.
	setenv("HOME", tmp.path().c_str(), 1);

	// Two bookmarks and the home itself. "/a/first" comes before "/home/u/My Music" although the
	// file lists it later.
	ASSERT_EQ(da->get_drive_count(), 3);
	EXPECT_EQ(da->get_drive(0), "/a/first");
	EXPECT_EQ(da->get_drive(1), "/home/u/My Music");
	EXPECT_EQ(da->get_drive(2), S(tmp.path()));
}

} // namespace
