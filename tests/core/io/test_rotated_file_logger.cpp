/*
 * Runs a rotating file logger against real files in a temporary directory and checks what is left
 * on disk. Most tests lay out earlier files, take one logger through construction, a line and
 * destruction, then read the directory back. Rotation happens on construction, so the earlier
 * files must be in place before the logger is made. The printing switches are globals that the
 * logger obeys, so the fixture sets them before each test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <dirent.h>
#include <string>
#include <vector>

#include "core/io/logger.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/os/temp_dir.h"

namespace {

// The byte count goes along with the text, which is decoded as UTF-8.
String S(const std::string &p_text) {
	return String::utf8(p_text.c_str(), int(p_text.size()));
}

// log_formatted takes a va_list, so this wrapper turns an ordinary argument list into one.
void log_line(Logger *p_logger, bool p_err, const char *p_format, ...) {
	va_list list;
	va_start(list, p_format);
	p_logger->log_formatted(p_format, list, p_err);
	va_end(list);
}

class RotatedFileLoggerTest : public ::testing::Test {
protected:
	TempDir tmp;
	bool saved_lines, saved_errors, saved_flush;

	// File and directory access get the Unix implementation for every access type, since the tests
	// work on real paths.
	void SetUp() override {
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::make_default<FileAccessUnix>(FileAccess::AccessType(i));
			DirAccess::make_default<DirAccessUnix>(DirAccess::AccessType(i));
		}
		saved_lines = print_lines_flag;
		saved_errors = print_errors_flag;
		saved_flush = flush_on_print_flag;
		print_lines_flag = true;
		print_errors_flag = true;
		// With flushing on print off, text that reaches the file while a logger still holds it got
		// there by the error path's own flush.
		flush_on_print_flag = false;
	}

	// Runs after a failed ASSERT as well, so changed switches do not leak into later tests.
	void TearDown() override {
		print_lines_flag = saved_lines;
		print_errors_flag = saved_errors;
		flush_on_print_flag = saved_flush;
	}

	// Lists files and directories alike, and gives an empty list when the directory cannot be
	// opened. The result is sorted because readdir promises no order, and tests compare whole
	// lists or rely on positions.
	std::vector<std::string> names(const std::string &p_dir) const {
		std::vector<std::string> out;
		DIR *d = opendir((tmp / p_dir).c_str());
		if (!d) {
			return out;
		}
		while (dirent *e = readdir(d)) {
			std::string n = e->d_name;
			if (n != "." && n != "..") {
				out.push_back(n);
			}
		}
		closedir(d);
		std::sort(out.begin(), out.end());
		return out;
	}

	// Runs one logger's life: construction (the rotation), one line, destruction.
	void run(const std::string &p_path, int p_max, const char *p_line) {
		RotatedFileLogger *logger = new_object<RotatedFileLogger>(S(tmp / p_path), p_max);
		log_line(logger, false, "%s", p_line);
		// Plain lines are not flushed one by one here, so callers read the file only after the
		// logger is gone.
		free_object(logger);
	}
};

TEST_F(RotatedFileLoggerTest, AFirstRunCreatesTheDirectoriesAndTheLog) {
	run("logs/deep/zarvo.log", 5, "hello\n");
	EXPECT_EQ(tmp.read("logs/deep/zarvo.log"), "hello\n");
	EXPECT_EQ(names("logs/deep"), std::vector<std::string>{ "zarvo.log" });
}

TEST_F(RotatedFileLoggerTest, TheLogPathIsSimplified) {
	run("logs/./x/../zarvo.log", 5, "simple\n");
	EXPECT_EQ(tmp.read("logs/zarvo.log"), "simple\n");
}

TEST_F(RotatedFileLoggerTest, APreviousLogIsBackedUpAndTheOldestBackupsGo) {
	tmp.mkdir("logs");
	const char *earlier[] = {
		"zarvo_1960-01-01_00.00.00.log",
		"zarvo_1961-06-15_12.30.00.log",
		"zarvo_1962-02-02_02.02.02.log",
		"zarvo_1963-03-03_03.03.03.log",
		"zarvo_1964-04-04_04.04.04.log",
	};
	for (const char *name : earlier) {
		tmp.write(std::string("logs/") + name, name);
	}
	// Files that share the log's name and extension but are not its backups.
	tmp.write("logs/zarvo_notes.log", "mine");
	// A date without a time part does not make a backup name, so pruning must pass it over.
	tmp.write("logs/zarvo_1999-99-99.log", "mine too");
	tmp.write("logs/zarvo.txt", "other extension");
	tmp.mkdir("logs/zarvo_2000-01-01_00.00.00.log"); // A directory.
	tmp.write("logs/zarvo.log", "previous run\n");

	// The limit counts the log itself. Five earlier backups and the one made now are six; a limit
	// of 3 leaves room for two, so 1960 to 1963 go.
	run("logs/zarvo.log", 3, "this run\n");

	EXPECT_EQ(tmp.read("logs/zarvo.log"), "this run\n");
	std::vector<std::string> after = names("logs");
	std::vector<std::string> backups;
	for (const std::string &n : after) {
		// The directory's name fits the backup pattern too, so only the is_dir check keeps it out
		// of the count.
		if (RotatedFileLogger::is_backup_name(S(n), "zarvo", "log") && !tmp.is_dir("logs/" + n)) {
			backups.push_back(n);
		}
	}
	// Two backups besides the log: the newest earlier one and the one just made.
	ASSERT_EQ(backups.size(), 2u);
	// Stamps run from year down to second with fixed widths, so sorting by name is sorting by time
	// and the new backup comes last.
	EXPECT_EQ(backups[0], "zarvo_1964-04-04_04.04.04.log");
	EXPECT_EQ(tmp.read("logs/" + backups[1]), "previous run\n");
	for (const char *kept : { "zarvo_notes.log", "zarvo_1999-99-99.log", "zarvo.txt", "zarvo_2000-01-01_00.00.00.log" }) {
		EXPECT_TRUE(tmp.exists(std::string("logs/") + kept)) << kept;
	}
}

TEST_F(RotatedFileLoggerTest, KeepingOneFileOverwritesThePreviousLog) {
	for (int max : { 0, 1 }) {
		SCOPED_TRACE(max);
		tmp.mkdir("logs");
		tmp.write("logs/zarvo.log", "previous run\n");
		tmp.write("logs/zarvo_1960-01-01_00.00.00.log", "old backup");
		run("logs/zarvo.log", max, "this run\n");
		EXPECT_EQ(tmp.read("logs/zarvo.log"), "this run\n");
		// No new backup is made, and the old one is not pruned either. A limit of 0 acts like 1.
		EXPECT_EQ(names("logs"), (std::vector<std::string>{ "zarvo.log", "zarvo_1960-01-01_00.00.00.log" }));
	}
}

TEST_F(RotatedFileLoggerTest, LogsWithoutAnExtensionArePrunedToo) {
	tmp.mkdir("logs");
	tmp.write("logs/server_1960-01-01_00.00.00", "a");
	tmp.write("logs/server_1961-01-01_00.00.00", "b");
	tmp.write("logs/server", "previous run\n");
	// A limit of 2 leaves the log and one backup, so both earlier ones go and only the previous
	// run's remains.
	run("logs/server", 2, "this run\n");

	std::vector<std::string> after = names("logs");
	ASSERT_EQ(after.size(), 2u);
	EXPECT_EQ(after[0], "server");
	EXPECT_TRUE(RotatedFileLogger::is_backup_name(S(after[1]), "server", ""));
	EXPECT_EQ(tmp.read("logs/" + after[1]), "previous run\n");
}

TEST_F(RotatedFileLoggerTest, BackupNamesFollowTheTimeStampPattern) {
	struct Case {
		const char *name;
		const char *stem;
		const char *ext;
		bool backup;
	};
	// The whole name must be the stem, an underscore, the stamp and the extension, if there is
	// one. A longer stem, a wrong separator, a letter among the digits or an unexpected extension
	// each rule it out, while a dot inside the stem does not.
	const Case cases[] = {
		{ "zarvo_2024-03-05_14.07.09.log", "zarvo", "log", true },
		{ "zarvo_2024-03-05_14.07.09", "zarvo", "", true },
		{ "zarvo_2024-03-05_14.07.09.log", "zarvo", "", false },
		{ "zarvo_2024-03-05_14.07.09.txt", "zarvo", "log", false },
		{ "zarvo_2024-03-05_14.07.0x.log", "zarvo", "log", false },
		{ "zarvo_2024-03-05-14.07.09.log", "zarvo", "log", false },
		{ "zarvo.log", "zarvo", "log", false },
		{ "zarvo_notes.log", "zarvo", "log", false },
		{ "zarvox_2024-03-05_14.07.09.log", "zarvo", "log", false },
		{ "my.app_2024-03-05_14.07.09.log", "my.app", "log", true },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(RotatedFileLogger::is_backup_name(c.name, c.stem, c.ext), c.backup) << c.name;
	}
}

TEST_F(RotatedFileLoggerTest, LongLinesReachTheFileWhole) {
	std::string line(600, 'w');
	line += "\n";
	run("zarvo.log", 5, line.c_str());
	EXPECT_EQ(tmp.read("zarvo.log"), line);
}

TEST_F(RotatedFileLoggerTest, ErrorsAreWrittenAndFlushedAtOnce) {
	RotatedFileLogger *logger = new_object<RotatedFileLogger>(S(tmp / "zarvo.log"), 5);
	// With a message, the message heads the report and the condition ends the second line. The
	// next call has an empty message, so its condition fills both places.
	logger->log_error("fn", "a/b", 12, "T", "M", ERR_KIND_WARNING);
	logger->log_error("fn", "a/b", 13, "only condition", "", ERR_KIND_ERROR);
	// Error lines are flushed as they come, while the logger still holds the file.
	EXPECT_EQ(tmp.read("zarvo.log"),
			"**WARNING**: M\n"
			"   At: a/b:12:fn() - T\n"
			"**ERROR**: only condition\n"
			"   At: a/b:13:fn() - only condition\n");
	free_object(logger);
}

TEST_F(RotatedFileLoggerTest, ThePrintingSwitchesSilenceTheFileToo) {
	RotatedFileLogger *logger = new_object<RotatedFileLogger>(S(tmp / "zarvo.log"), 5);
	print_errors_flag = false;
	logger->log_error("fn", "file", 1, "cond", "msg");
	// The error switch covers formatted lines marked as errors as well as log_error, but leaves
	// plain lines alone.
	log_line(logger, true, "error line\n");
	log_line(logger, false, "plain line\n");
	print_errors_flag = true;
	print_lines_flag = false;
	log_line(logger, false, "hidden line\n");
	log_line(logger, true, "error again\n");
	free_object(logger);
	EXPECT_EQ(tmp.read("zarvo.log"), "plain line\nerror again\n");
}

TEST_F(RotatedFileLoggerTest, ALogThatCannotBeOpenedStaysSilent) {
	tmp.mkdir("zarvo.log"); // A directory where the file should be.
	RotatedFileLogger *logger = new_object<RotatedFileLogger>(S(tmp / "zarvo.log"), 5);
	log_line(logger, false, "nowhere\n");
	logger->log_error("fn", "file", 1, "cond", "msg");
	free_object(logger);
	// The directory was neither replaced by a log nor moved aside as a backup.
	EXPECT_TRUE(tmp.is_dir("zarvo.log"));
}

} // namespace
