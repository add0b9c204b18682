/*
 * Runs the directory operations on a real temporary directory: opening, making parents, erasing
 * contents, copying files and finding the current drive. The fixture installs the Unix back ends
 * in the factories before each test, and DirAccess::open and copy draw their objects from there.
 * Tests set up and inspect files through TempDir, so the engine's own classes do not vouch for
 * themselves. Subclasses of the back ends record calls or fail on purpose where a real disk would
 * not. The factories and the safe saving switch are shared by the whole process, so changes to
 * them must not outlive a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

String S(const std::string &p_text) {
	return String::utf8(p_text.c_str(), int(p_text.size()));
}

std::string to_std(const String &p_text) {
	// The bytes live in b, so the result is copied out before b goes away. The length counts
	// bytes, not characters.
	ByteString b = p_text.utf8();
	return std::string(b.get_data(), size_t(b.length()));
}

// The base operations run on real directories through the platform's back end.
class DirAccessTest : public ::testing::Test {
protected:
	// Built before SetUp and destroyed after TearDown, once per test, so each test begins with an
	// empty directory.
	TempDir tmp;

	void SetUp() override {
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::make_default<FileAccessUnix>(FileAccess::AccessType(i));
			DirAccess::make_default<DirAccessUnix>(DirAccess::AccessType(i));
		}
	}

	void TearDown() override {
		// A test may have put FailingSource in the factory or switched safe saving on, and either
		// would leak into later tests. A directory factory that was cleared is filled again by the
		// next SetUp.
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::make_default<FileAccessUnix>(FileAccess::AccessType(i));
		}
		FileAccess::set_backup_save(false);
	}

	String path(const std::string &p_name) const { return S(tmp / p_name); }

	DirAccess *open_tmp() {
		// Starting from FAILED shows that open itself wrote OK. The expectation below does not end
		// the calling test, so callers assert the pointer before using it, and they free the
		// object.
		Error err = FAILED;
		DirAccess *da = DirAccess::open(S(tmp.path()), &err);
		EXPECT_EQ(err, OK);
		return da;
	}
};

TEST_F(DirAccessTest, OpenEntersTheDirectoryOrGivesTheBackEndsError) {
	DirAccess *da = open_tmp();
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(da->get_current_dir(), S(tmp.path()));
	EXPECT_EQ(da->get_access_type(), DirAccess::ACCESS_FILESYSTEM);
	free_object(da);

	Error err = OK;
	EXPECT_EQ(DirAccess::open(path("missing"), &err), nullptr);
	EXPECT_EQ(err, ERR_INVALID_PARAMETER);

	// Without a create function no object can be made, so open returns before it touches the
	// error. The OK set below would otherwise hide that.
	DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, nullptr);
	ReportCapture capture;
	err = OK;
	EXPECT_EQ(DirAccess::open(S(tmp.path()), &err), nullptr);
	EXPECT_EQ(err, OK); // Left as it was.
	EXPECT_EQ(capture.last().condition, "Condition \"!da\" is true. Returned: nullptr");
	EXPECT_EQ(DirAccess::create(DirAccess::ACCESS_FILESYSTEM), nullptr);
}

TEST_F(DirAccessTest, MakeDirRecursiveCreatesEveryMissingParentOnce) {
	DirAccess *da = open_tmp();
	ASSERT_NE(da, nullptr);

	EXPECT_EQ(da->make_dir_recursive(path("a/b/c")), OK);
	EXPECT_TRUE(tmp.is_dir("a/b/c"));
	EXPECT_EQ(da->make_dir_recursive(path("a/b/c")), OK); // Idempotent.
	EXPECT_EQ(da->make_dir_recursive("rel/x"), OK); // Relative to the current directory.
	EXPECT_TRUE(tmp.is_dir("rel/x"));
	// The backslash counts as a separator: d is made inside the existing a, rather than one
	// directory with a backslash in its name.
	EXPECT_EQ(da->make_dir_recursive(path("a\\d")), OK);
	EXPECT_TRUE(tmp.is_dir("a/d"));
	EXPECT_EQ(da->make_dir_recursive(""), OK);

	// A file in the way is the first error.
	tmp.write("file", "x");
	ReportCapture capture;
	EXPECT_EQ(da->make_dir_recursive(path("file/sub")), ERR_CANT_CREATE);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: err");
	free_object(da);
}

// Records the directories the base asks for, to check the walk itself.
class RecordingDir : public DirAccessUnix {
public:
	std::vector<std::string> made;
	String current;
	// Given for the first make_dir after made was last cleared; later calls answer OK.
	Error answer_for_first = OK;

	// Replaces the real current directory, so a relative path can be walked from any root without
	// anything being created on disk.
	virtual String get_current_dir() override { return current; }
	virtual Error make_dir(String p_dir) override {
		made.push_back(to_std(p_dir));
		// The path was just added, so a size of 1 marks the first call. Clearing made between
		// walks is what arms answer_for_first again.
		return made.size() == 1 ? answer_for_first : OK;
	}
};

TEST_F(DirAccessTest, MakeDirRecursiveWalksFromTheRoot) {
	RecordingDir *rd = new_object<RecordingDir>();

	rd->answer_for_first = ERR_ALREADY_EXISTS; // Passed over.
	EXPECT_EQ(rd->make_dir_recursive("res://a/b"), OK);
	EXPECT_EQ(rd->made, (std::vector<std::string>{ "res://a", "res://a/b" }));

	rd->made.clear();
	rd->answer_for_first = OK;
	EXPECT_EQ(rd->make_dir_recursive("D:\\x\\y"), OK);
	EXPECT_EQ(rd->made, (std::vector<std::string>{ "D:/x", "D:/x/y" }));

	rd->made.clear();
	rd->current = "user://saves";
	EXPECT_EQ(rd->make_dir_recursive("slot/../deep"), OK);
	// The path is joined to the current directory and simplified before the walk, so slot, which
	// the .. cancels, is never made.
	EXPECT_EQ(rd->made, (std::vector<std::string>{ "user://saves", "user://saves/deep" }));

	// A relative path on a back end whose current directory has no root.
	rd->made.clear();
	rd->current = "";
	ReportCapture capture;
	EXPECT_EQ(rd->make_dir_recursive("x"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_INVALID_PARAMETER");
	EXPECT_TRUE(rd->made.empty());
	free_object(rd);
}

TEST_F(DirAccessTest, EraseContentsRemovesEverythingBelowButNotThroughLinks) {
	tmp.mkdir("work");
	tmp.mkdir("work/sub");
	tmp.mkdir("work/sub/deeper");
	tmp.write("work/top.txt", "1");
	tmp.write("work/sub/mid.txt", "2");
	tmp.write("work/sub/deeper/low.txt", "3");
	tmp.write("work/.hidden", "4");

	// Outside the tree, reached through links inside it.
	tmp.mkdir("outside");
	tmp.write("outside/precious.txt", "keep");
	// Asserted, because without the links the test would prove nothing. An erase that followed
	// them would reach precious.txt.
	ASSERT_EQ(symlink((tmp / "outside").c_str(), (tmp / "work/link_dir").c_str()), 0);
	ASSERT_EQ(symlink((tmp / "outside/precious.txt").c_str(), (tmp / "work/sub/link_file").c_str()), 0);

	Error err;
	DirAccess *da = DirAccess::open(path("work"), &err);
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(da->erase_contents_recursive(), OK);
	EXPECT_EQ(da->get_current_dir(), path("work")); // Back where it started.
	free_object(da);

	EXPECT_TRUE(tmp.is_dir("work"));
	// exists uses lstat, so a link that was left behind would still be found here, whatever became
	// of its target.
	for (const char *gone : { "work/sub", "work/top.txt", "work/.hidden", "work/link_dir" }) {
		EXPECT_FALSE(tmp.exists(gone)) << gone;
	}
	EXPECT_EQ(tmp.read("outside/precious.txt"), "keep");

	// An empty directory is already done.
	da = DirAccess::open(path("work"), &err);
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(da->erase_contents_recursive(), OK);
	free_object(da);
}

TEST_F(DirAccessTest, EraseContentsStopsAtTheFirstFailure) {
	if (geteuid() == 0) {
		GTEST_SKIP() << "permissions do not bind the superuser";
	}
	tmp.mkdir("work");
	tmp.mkdir("work/locked");
	tmp.write("work/locked/f.txt", "x");
	// Without write permission the directory can be entered and listed, but no entry can be
	// removed from it, so deleting f.txt fails.
	chmod((tmp / "work/locked").c_str(), 0555);

	Error err;
	DirAccess *da = DirAccess::open(path("work"), &err);
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(da->erase_contents_recursive(), FAILED);
	free_object(da);
	// Write permission has to come back, or TempDir could not remove the file when the test ends.
	chmod((tmp / "work/locked").c_str(), 0755);
	EXPECT_TRUE(tmp.exists("work/locked/f.txt"));
}

TEST_F(DirAccessTest, CopyDuplicatesTheBytesAndOptionallyThePermissions) {
	std::string content(200000, '\0');
	for (size_t i = 0; i < content.size(); i++) {
		// A period of 251 shares no factor with any power of two, so a block of such a size that
		// is lost or copied twice changes the bytes.
		content[i] = char(i % 251);
	}
	tmp.write("src.bin", content);
	tmp.write("empty.bin", "");

	DirAccess *da = open_tmp();
	ASSERT_NE(da, nullptr);
	EXPECT_EQ(da->copy(path("src.bin"), path("dst.bin")), OK);
	EXPECT_EQ(tmp.read("dst.bin"), content);

	EXPECT_EQ(da->copy(path("empty.bin"), path("empty_copy.bin")), OK);
	// read gives an empty string for a missing file too, so the copy's existence is checked
	// separately.
	EXPECT_TRUE(tmp.exists("empty_copy.bin"));
	EXPECT_EQ(tmp.read("empty_copy.bin"), "");

	EXPECT_EQ(da->copy(path("src.bin"), path("private.bin"), 0600), OK);
	struct stat st;
	ASSERT_EQ(stat((tmp / "private.bin").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	// -1 leaves the permissions to the new file's defaults.
	mode_t mask = umask(0);
	// The mask can only be read by setting it, so the old one goes straight back. With a mask of
	// 022 the expected permissions are 0644.
	umask(mask);
	ASSERT_EQ(stat((tmp / "dst.bin").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
	free_object(da);
}

TEST_F(DirAccessTest, CopyOntoItselfIsRefusedAndKeepsTheFile) {
	tmp.write("self.txt", "keep me");
	DirAccess *da = open_tmp();
	ASSERT_NE(da, nullptr);
	ReportCapture capture;
	// The two paths differ as text but name one file, so comparing the strings as given would not
	// catch it.
	EXPECT_EQ(da->copy(path("self.txt"), path("./self.txt")), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(tmp.read("self.txt"), "keep me");
	free_object(da);
}

TEST_F(DirAccessTest, CopyReportsFilesThatDoNotOpen) {
	tmp.write("src.txt", "data");
	DirAccess *da = open_tmp();
	ASSERT_NE(da, nullptr);

	ReportCapture capture;
	EXPECT_EQ(da->copy(path("missing.txt"), path("dst.txt")), ERR_FILE_NOT_FOUND);
	EXPECT_EQ(capture.last().condition, "Failed to open " + tmp / "missing.txt");
	EXPECT_EQ(capture.last().function, "copy");
	EXPECT_FALSE(tmp.exists("dst.txt"));

	// Both failures return the same error; the path in the report tells which of the two files did
	// not open.
	EXPECT_EQ(da->copy(path("src.txt"), path("no/such/dir/dst.txt")), ERR_FILE_NOT_FOUND);
	EXPECT_EQ(capture.last().condition, "Failed to open " + tmp / "no/such/dir/dst.txt");
	free_object(da);
}

// A source whose reads stop delivering after the first block, as a failing disk.
class FailingSource : public FileAccessUnix {
	// Mutable because get_buffer is const. Each object counts its own reads.
	mutable int reads = 0;

public:
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override {
		return ++reads > 1 ? 0 : FileAccessUnix::get_buffer(p_dst, p_length);
	}
};

TEST_F(DirAccessTest, AFailedCopyLeavesNoPartialDestination) {
	// The content has to be longer than one block of the copy, or the first read would deliver it
	// all and nothing would fail.
	std::string content(300000, 'z');
	tmp.write("src.bin", content);
	DirAccess *da = open_tmp();
	ASSERT_NE(da, nullptr);
	// Files made by the factory from here on are of this class, the destination included. Only
	// get_buffer differs, so writing works as usual.
	FileAccess::make_default<FailingSource>(FileAccess::ACCESS_FILESYSTEM);

	EXPECT_EQ(da->copy(path("src.bin"), path("dst.bin")), ERR_FILE_CANT_READ);
	EXPECT_FALSE(tmp.exists("dst.bin"));

	// With safe saving on, the old destination survives the failed copy.
	tmp.write("old.bin", "previous content");
	FileAccess::set_backup_save(true);
	EXPECT_EQ(da->copy(path("src.bin"), path("old.bin")), ERR_FILE_CANT_READ);
	EXPECT_EQ(tmp.read("old.bin"), "previous content");
	EXPECT_FALSE(tmp.exists("old.bin.tmp"));
	free_object(da);
}

TEST_F(DirAccessTest, CurrentDriveIsTheFirstDriveThatPrefixesTheCurrentDirectory) {
	tmp.mkdir("home");
	tmp.mkdir("home/.config");
	tmp.mkdir("home/.config/gtk-3.0");
	tmp.mkdir("books");
	// The / operator binds tighter than +, so the path is joined first. The line reads as a file
	// address, a blank and a label.
	tmp.write("home/.config/gtk-3.0/bookmarks", "file://" + tmp / "books" + " Books\n");

	const char *old_home = getenv("HOME");
	// The value is copied because setenv may invalidate the pointer from getenv. Later old_home is
	// only tested for null, to tell an unset HOME from an empty one.
	std::string saved = old_home ? old_home : "";
	setenv("HOME", (tmp / "home").c_str(), 1);

	Error err;
	DirAccess *da = DirAccess::open(path("books"), &err);
	ASSERT_NE(da, nullptr);
	ASSERT_EQ(da->get_drive_count(), 2);
	// The order of the two drives is left open, so the index of books is looked up; with two
	// drives, 1 - books is the other one.
	int books = da->get_drive(0) == path("books") ? 0 : 1;
	EXPECT_EQ(da->get_current_drive(), books);
	EXPECT_EQ(da->change_dir(path("home")), OK);
	EXPECT_EQ(da->get_current_drive(), 1 - books);
	free_object(da);

	if (old_home) {
		setenv("HOME", saved.c_str(), 1);
	} else {
		unsetenv("HOME");
	}
}

} // namespace
