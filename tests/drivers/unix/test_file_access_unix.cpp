#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/project_settings.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/io/small_disk.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

String S(const std::string &p_text) {
	return String::utf8(p_text.c_str(), int(p_text.size()));
}

class FileAccessUnixTest : public ::testing::Test {
protected:
	TempDir tmp;
	FileAccessUnix *f = nullptr;

	void SetUp() override {
		f = new_object<FileAccessUnix>();
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::make_default<FileAccessUnix>(FileAccess::AccessType(i));
		}
	}

	void TearDown() override {
		free_object(f);
		FileAccess::set_backup_save(false);
	}

	String path(const std::string &p_name) const { return S(tmp / p_name); }
};

TEST_F(FileAccessUnixTest, OpenRefusesWhatIsNotAFile) {
	EXPECT_FALSE(f->is_open());
	EXPECT_EQ(f->get_error(), OK);

	// A missing file: the error is also kept.
	EXPECT_EQ(f->reopen(path("missing.txt"), FileAccess::READ), ERR_FILE_NOT_FOUND);
	EXPECT_EQ(f->get_error(), ERR_FILE_NOT_FOUND);

	// A directory: refused, and the last error stays as it was.
	EXPECT_EQ(f->reopen(S(tmp.path()), FileAccess::READ), ERR_FILE_CANT_OPEN);
	EXPECT_EQ(f->get_error(), ERR_FILE_NOT_FOUND);

	for (int mode : { 0, 4, 5, 6, 8 }) {
		EXPECT_EQ(f->reopen(path("x.txt"), mode), ERR_INVALID_PARAMETER) << mode;
	}
	EXPECT_FALSE(tmp.exists("x.txt"));
	EXPECT_FALSE(f->is_open());
}

TEST_F(FileAccessUnixTest, ModesReadWriteAndTruncateAsTheirStreams) {
	tmp.write("f.txt", "hello");
	ASSERT_EQ(f->reopen(path("f.txt"), FileAccess::READ_WRITE), OK);
	f->store_8('J');
	f->close();
	EXPECT_EQ(tmp.read("f.txt"), "Jello"); // Updated in place.

	ASSERT_EQ(f->reopen(path("f.txt"), FileAccess::WRITE_READ), OK);
	EXPECT_EQ(f->get_len(), 0u); // Truncated, and readable.
	f->store_buffer(reinterpret_cast<const uint8_t *>("abc"), 3);
	f->seek(0);
	EXPECT_EQ(f->get_8(), 'a');
	f->close();

	ASSERT_EQ(f->reopen(path("f.txt"), FileAccess::WRITE), OK);
	EXPECT_EQ(f->get_path(), path("f.txt"));
	EXPECT_EQ(f->get_path_absolute(), path("f.txt"));
	f->close();
	EXPECT_EQ(tmp.read("f.txt"), "");
}

TEST_F(FileAccessUnixTest, EndOfFileIsStickyUntilASeek) {
	tmp.write("ten.bin", "0123456789");
	ASSERT_EQ(f->reopen(path("ten.bin"), FileAccess::READ), OK);
	EXPECT_EQ(f->get_len(), 10u);

	uint8_t buf[100];
	EXPECT_EQ(f->get_buffer(buf, 100), 10u); // A short read at the end is no failure.
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	EXPECT_EQ(f->get_8(), 0);

	f->seek_end(0);
	EXPECT_TRUE(f->eof_reached()); // seek_end does not reset it.
	EXPECT_EQ(f->get_position(), 10u);
	f->seek(0);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), '0');

	f->seek(9);
	EXPECT_EQ(f->get_8(), '9');
	EXPECT_FALSE(f->eof_reached()); // Reading the last byte is not reading past it.
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());

	ReportCapture capture;
	EXPECT_EQ(f->get_buffer(nullptr, 0), 0u);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(f->get_buffer(nullptr, 1), uint64_t(-1));
	EXPECT_EQ(capture.last().condition, "Condition \"!p_dst && p_length > 0\" is true. Returned: -1");
}

TEST_F(FileAccessUnixTest, SafeSaveWritesATemporaryFileThatReplacesTheTarget) {
	tmp.write("save.dat", "old");
	FileAccess::set_backup_save(true);

	ASSERT_EQ(f->reopen(path("save.dat"), FileAccess::WRITE), OK);
	EXPECT_EQ(f->get_path(), path("save.dat"));
	EXPECT_EQ(f->get_path_absolute(), path("save.dat.tmp"));
	f->store_string("new");
	f->flush();
	EXPECT_TRUE(tmp.exists("save.dat.tmp"));
	EXPECT_EQ(tmp.read("save.dat"), "old"); // The target is untouched until close.
	f->close();
	EXPECT_FALSE(tmp.exists("save.dat.tmp"));
	EXPECT_EQ(tmp.read("save.dat"), "new");

	// Files opened for reading as well are written in place.
	for (int mode : { int(FileAccess::READ_WRITE), int(FileAccess::WRITE_READ) }) {
		ASSERT_EQ(f->reopen(path("save.dat"), mode), OK);
		EXPECT_EQ(f->get_path_absolute(), path("save.dat"));
		f->close();
	}
	EXPECT_FALSE(tmp.exists("save.dat.tmp"));
}

// In a child process: a safe save that runs into the file size limit. The stream takes
// the failed write without complaint at close, so only the recorded error can stop the
// rename.
void safe_save_past_the_size_limit(FileAccessUnix *p_file, const String &p_path) {
	signal(SIGXFSZ, SIG_IGN);
	rlimit limit;
	limit.rlim_cur = 4096;
	limit.rlim_max = RLIM_INFINITY;
	if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
		_exit(2);
	}
	FileAccess::set_backup_save(true);
	if (p_file->reopen(p_path, FileAccess::WRITE) != OK) {
		_exit(3);
	}
	static uint8_t bytes[65536];
	memset(bytes, 'n', sizeof(bytes));
	std::string conditions;
	{
		ReportCapture capture;
		p_file->store_buffer(bytes, sizeof(bytes));
		// A seek clears the last error; the failed write must still count.
		p_file->seek(0);
		p_file->close();
		for (const ReportCapture::Report &r : capture.reports) {
			conditions += r.condition + "|";
		}
	}
	fprintf(stderr, "%s\n", conditions.c_str());
	fflush(stderr);
	_exit(0);
}

TEST_F(FileAccessUnixTest, SafeSaveWithAFailedWriteKeepsTheOldTarget) {
	tmp.write("save.dat", "old");
	EXPECT_EXIT(safe_save_past_the_size_limit(f, path("save.dat")), ::testing::ExitedWithCode(0),
			"Condition \"fwrite\\(p_src, 1, p_length, f\\) != p_length\" is true\\.\\|"
			"Condition \"write_failed\" is true\\.\\|\n");
	EXPECT_EQ(tmp.read("save.dat"), "old");
}

// A seek writes the stream's buffer out, and a write lost there fails no call of the
// file's; the stream still holds the failure, so the check before a save and the safe
// save's rename both see it.
TEST_F(FileAccessUnixTest, AWriteLostWhileASeekFlushedIsStillSeen) {
	if (!SmallDisk::can_mount()) {
		GTEST_SKIP() << "mounting a small disk needs the superuser (root)";
	}
	SmallDisk disk;
	ASSERT_EQ(disk.error(), "");
	const String target = disk / "save.dat";
	ASSERT_EQ(f->reopen(target, FileAccess::WRITE), OK);
	f->store_string("old");
	f->close();
	ASSERT_TRUE(disk.leave_free(0));

	FileAccess::set_backup_save(true);
	for (bool check : { true, false }) {
		SCOPED_TRACE(check ? "checked" : "closed only");
		ReportCapture capture;
		ASSERT_EQ(f->reopen(target, FileAccess::WRITE), OK);
		f->store_string("new"); // Buffered: no room is needed yet.
		f->seek(0);
		if (check) {
			EXPECT_EQ(f->flush_and_check(), ERR_FILE_CANT_WRITE);
			EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
		}
		f->close();
		EXPECT_TRUE(capture.has_condition("Condition \"write_failed\" is true."));
		EXPECT_EQ(disk.read("save.dat"), "old");
	}
}

TEST_F(FileAccessUnixTest, ReopeningCompletesThePendingSafeSave) {
	FileAccess::set_backup_save(true);
	ASSERT_EQ(f->reopen(path("a.dat"), FileAccess::WRITE), OK);
	f->store_string("first");
	// A second safe save on the same object: the first one must not be lost in its
	// temporary file.
	ASSERT_EQ(f->reopen(path("b.dat"), FileAccess::WRITE), OK);
	f->store_string("second");
	f->close();
	EXPECT_EQ(tmp.read("a.dat"), "first");
	EXPECT_EQ(tmp.read("b.dat"), "second");
	EXPECT_FALSE(tmp.exists("a.dat.tmp"));
	EXPECT_FALSE(tmp.exists("b.dat.tmp"));
}

TEST_F(FileAccessUnixTest, DiscardingRemovesOnlyWhatThisOpenWrote) {
	tmp.write("keep.dat", "old");

	FileAccess::set_backup_save(true);
	ASSERT_EQ(f->reopen(path("keep.dat"), FileAccess::WRITE), OK);
	f->store_string("partial");
	f->close_discarding();
	EXPECT_EQ(tmp.read("keep.dat"), "old"); // The safe save leaves the old target.
	EXPECT_FALSE(tmp.exists("keep.dat.tmp"));

	FileAccess::set_backup_save(false);
	ASSERT_EQ(f->reopen(path("fresh.dat"), FileAccess::WRITE), OK);
	f->store_string("partial");
	f->close_discarding();
	EXPECT_FALSE(tmp.exists("fresh.dat"));

	ASSERT_EQ(f->reopen(path("keep.dat"), FileAccess::READ_WRITE), OK);
	f->close_discarding();
	EXPECT_EQ(tmp.read("keep.dat"), "old"); // Updated in place: never removed.

	ASSERT_EQ(f->reopen(path("keep.dat"), FileAccess::READ), OK);
	f->close_discarding();
	EXPECT_TRUE(tmp.exists("keep.dat"));
}

TEST_F(FileAccessUnixTest, ResourcePathsAreResolvedAgainstTheResourceDirectory) {
	ProjectSettings settings;
	settings.set_resource_path(S(tmp.path()));
	f->set_access_type(FileAccess::ACCESS_RESOURCES);

	tmp.mkdir("a");
	tmp.write("a/b.txt", "inside");
	ASSERT_EQ(f->reopen("res://a\\b.txt", FileAccess::READ), OK);
	EXPECT_EQ(f->get_path(), "res://a\\b.txt");
	EXPECT_EQ(f->get_path_absolute(), path("a/b.txt"));
	EXPECT_EQ(f->get_line(), "inside");
	EXPECT_TRUE(f->file_exists("res://a/b.txt"));
	EXPECT_FALSE(f->file_exists("res://a"));

	ReportCapture capture;
	EXPECT_EQ(f->reopen("res://a/../../etc/passwd", FileAccess::READ), ERR_FILE_BAD_PATH);
	EXPECT_FALSE(f->is_open());
	EXPECT_FALSE(f->file_exists("res://../a/b.txt"));

	// With an empty resource directory the path is relative to the working directory.
	settings.set_resource_path("");
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	ASSERT_EQ(chdir(tmp.path().c_str()), 0);
	Error err = f->reopen("res://a/b.txt", FileAccess::READ);
	EXPECT_EQ(chdir(cwd), 0);
	EXPECT_EQ(err, OK);
	EXPECT_EQ(f->get_path_absolute(), "a/b.txt");
}

// Reaches the back end's permission query, which the base keeps for itself.
class PermissionProbe : public FileAccessUnix {
public:
	using FileAccessUnix::_get_unix_permissions;
};

TEST_F(FileAccessUnixTest, PathQueriesReportPermissionsTimesAndExistence) {
	tmp.write("f.txt", "x");
	EXPECT_EQ(f->file_exists(path("f.txt")), true);
	EXPECT_EQ(f->file_exists(S(tmp.path())), false);
	EXPECT_EQ(f->file_exists(path("missing")), false);

	PermissionProbe *probe = new_object<PermissionProbe>();
	EXPECT_EQ(FileAccess::set_unix_permissions(path("f.txt"), 06754), OK);
	// Permission, sticky and set-group-id bits; set-user-id is never handed out.
	EXPECT_EQ(probe->_get_unix_permissions(path("f.txt")), 02754u);
	EXPECT_EQ(FileAccess::set_unix_permissions(path("f.txt"), 0640), OK);
	EXPECT_EQ(probe->_get_unix_permissions(path("f.txt")), 0640u);
	EXPECT_EQ(FileAccess::set_unix_permissions(path("missing"), 0644), FAILED);
	{
		ReportCapture capture;
		EXPECT_EQ(probe->_get_unix_permissions(path("missing")), 0u);
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: 0");
	}
	free_object(probe);

	struct stat st;
	ASSERT_EQ(stat((tmp / "f.txt").c_str(), &st), 0);

	EXPECT_EQ(FileAccess::get_modified_time(path("f.txt")), uint64_t(st.st_mtime));

	ReportCapture capture;
	EXPECT_EQ(FileAccess::get_modified_time(path("missing")), 0u);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: 0");
	EXPECT_EQ(capture.last().function, "_get_modified_time");
}

TEST_F(FileAccessUnixTest, CallsWithoutAnOpenFileAreReported) {
	ReportCapture capture;
	uint8_t b = 1;

	f->seek(0);
	EXPECT_EQ(capture.last().condition, "Condition \"!f\" is true.");
	f->seek_end(0);
	f->flush();
	f->store_8(1);
	f->store_buffer(&b, 1);
	EXPECT_EQ(capture.count(), 5u);
	for (const ReportCapture::Report &r : capture.reports) {
		EXPECT_EQ(r.condition, "Condition \"!f\" is true.");
		EXPECT_NE(r.file.find("drivers/unix/file_access_unix"), std::string::npos);
	}

	EXPECT_EQ(f->get_position(), 0u);
	EXPECT_EQ(f->get_len(), 0u);
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!f\" is true. Returned: 0");
	EXPECT_EQ(f->get_buffer(&b, 1), uint64_t(-1));
	EXPECT_EQ(capture.last().condition, "Condition \"!f\" is true. Returned: -1");
}

TEST_F(FileAccessUnixTest, WriteFailuresAreRecordedAsWellAsReported) {
	tmp.write("ro.txt", "data");
	ASSERT_EQ(f->reopen(path("ro.txt"), FileAccess::READ), OK);

	ReportCapture capture;
	f->store_buffer(nullptr, 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_src\" is true.");

	// A read-only stream refuses writes (buffered: the failure shows at the flush at the
	// latest).
	f->store_8('x');
	f->flush();
	EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
	f->close();
	EXPECT_EQ(tmp.read("ro.txt"), "data");
}

} // namespace
