/*
 * Drives the script-facing _File and _Directory objects against real files in a temporary
 * directory. Most tests write through one side and check through the other: bytes stored by _File
 * are read back raw with tmp, and files laid down with tmp are opened by _File. ReportCapture
 * collects the error reports of the calls made while it is in scope, so refused calls are checked
 * by their report as well as their return value. Digests and free space are compared with md5sum,
 * sha256sum and df, run through Python, so these must be installed. The classes used here are
 * registered beforehand by the test environment, BindTarget among them for the stored-object test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <sys/statvfs.h>

#include "core/bind/core_bind.h"
#include "core/io/marshalls.h"
#include "tests/core/bind/core_bind_test_support.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

// GoogleTest builds a new fixture object for each test, so each test has its own tmp, and short
// names such as "a" or "plain" can be reused between tests.
class CoreBindFileTest : public testing::Test {
protected:
	TempDir tmp;

	String path_of(const char *p_name) const { return String::utf8((tmp / p_name).c_str()); }

	static Ref<_File> make_file() {
		Ref<_File> f;
		f.create_new();
		return f;
	}

	// Copies by the string's length, not up to a NUL. The cast keeps bytes above 127 intact where
	// char is signed.
	static PoolVector<uint8_t> bytes(const std::string &p_text) {
		PoolVector<uint8_t> b;
		for (char c : p_text) {
			b.push_back(uint8_t(c));
		}
		return b;
	}
};

} // namespace

// The three queries before the capture are valid without a file. The nine calls after it need one,
// and each must leave exactly one report.
TEST_F(CoreBindFileTest, EveryCallWithoutAFileReportsAndAnswersNeutrally) {
	Ref<_File> f = make_file();
	EXPECT_FALSE(f->is_open());
	EXPECT_EQ(f->get_error(), ERR_UNCONFIGURED);
	EXPECT_FALSE(f->get_endian_swap());
	ReportCapture capture;
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_EQ(f->get_path(), "");
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_line(), "");
	EXPECT_EQ(f->get_csv_line().size(), 0);
	EXPECT_EQ(f->get_buffer(4).size(), 0);
	EXPECT_EQ(f->get_var().get_type(), Variant::NIL);
	f->store_var(1);
	f->seek(0);
	// Entry i belongs to the i-th call after the capture began, so a call added or moved above
	// needs the same change here.
	const char *expected[] = {
		"Condition \"!f\" is true. Returned: 0",
		"Condition \"!f\" is true. Returned: \"\"",
		"Condition \"!f\" is true. Returned: false",
		"Condition \"!f\" is true. Returned: String()",
		"Condition \"!f\" is true. Returned: Vector<String>()",
		"Condition \"!f\" is true. Returned: data",
		"Condition \"!f\" is true. Returned: Variant()",
		"Condition \"!f\" is true.",
		"Condition \"!f\" is true.",
	};
	// Must stop the test on a mismatch: the loop below runs to capture.count() and would read past
	// the end of expected if there were more reports.
	ASSERT_EQ(capture.count(), sizeof(expected) / sizeof(expected[0]));
	for (size_t i = 0; i < capture.count(); i++) {
		EXPECT_EQ(capture.reports[i].condition, expected[i]) << i;
		EXPECT_EQ(capture.reports[i].file, "core/bind/core_bind_file.cpp");
	}
	EXPECT_EQ(capture.reports[0].function, "get_8");
}

// The flag is first set with no file open and must still apply to the file opened next: 0x1234 is
// then stored as 12 34. It is cleared while "le" is already open, and the very next store gives 34
// 12. The single byte FF has no order to swap.
TEST_F(CoreBindFileTest, EndianSwapSurvivesOpensAndOrdersBytes) {
	Ref<_File> f = make_file();
	f->set_endian_swap(true);
	ASSERT_EQ(f->open(path_of("be"), _File::WRITE), OK);
	f->store_16(0x1234);
	f->close();
	ASSERT_EQ(f->open(path_of("le"), _File::WRITE), OK);
	f->set_endian_swap(false);
	f->store_16(0x1234);
	f->store_8(0xFF);
	f->close();
	EXPECT_EQ(tmp.read("be"), std::string("\x12\x34", 2));
	EXPECT_EQ(tmp.read("le"), std::string("\x34\x12\xFF", 3));
}

// "a" is deliberately left open, so the first is_open() check shows that a failed open also lets
// go of the file held before. The later opens name the existing "a", which means they fail on the
// mode and not on a missing path.
TEST_F(CoreBindFileTest, OpenFailuresLeaveNoFile) {
	Ref<_File> f = make_file();
	ASSERT_EQ(f->open(path_of("a"), _File::WRITE), OK);
	EXPECT_EQ(f->open(path_of("missing"), _File::READ), ERR_FILE_NOT_FOUND);
	EXPECT_FALSE(f->is_open());
	ReportCapture capture;
	EXPECT_EQ(f->open(path_of("a"), 4), ERR_INVALID_PARAMETER);
	EXPECT_FALSE(f->is_open());
	EXPECT_EQ(f->open_compressed(path_of("a"), _File::READ_WRITE), ERR_UNAVAILABLE);
	EXPECT_FALSE(f->is_open());
}

TEST_F(CoreBindFileTest, ValueRecordsAreALengthThenTheEncoding) {
	Ref<_File> f = make_file();
	ASSERT_EQ(f->open(path_of("vars"), _File::WRITE), OK);
	Array value;
	value.push_back("text");
	value.push_back(7);
	value.push_back(Vector2(1, 2));
	f->store_var(value);
	f->store_var(3.5);
	f->close();

	// With a null buffer encode_variant writes nothing and only sets n to the encoded size.
	int n = 0;
	ASSERT_EQ(encode_variant(value, nullptr, 0, n), OK);
	const std::string data = tmp.read("vars");
	ASSERT_GE(data.size(), size_t(4 + n));
	// Rebuilds the length from four little-endian bytes. A size of 40 would be stored as 28 00 00
	// 00. The casts stop a byte above 127 from being sign-extended into the higher ones.
	EXPECT_EQ(uint8_t(data[0]) | uint8_t(data[1]) << 8 | uint8_t(data[2]) << 16 | uint8_t(data[3]) << 24, n);

	ASSERT_EQ(f->open(path_of("vars"), _File::READ), OK);
	EXPECT_EQ(f->get_var(), Variant(value));
	// Reading a record must consume its four length bytes and n bytes of data, no more, or the
	// second value would be read from the wrong place.
	EXPECT_EQ(f->get_position(), uint64_t(4 + n));
	EXPECT_EQ(f->get_var(), Variant(3.5));
}

// The literal is split before "abc" because a, b and c are hex digits and would otherwise be taken
// into the last \xFF escape.
TEST_F(CoreBindFileTest, LyingRecordLengthsAllocateOnlyWhatTheFileHolds) {
	// A length of 4 GiB - 1 in front of three bytes: the read is short, reported, null.
	tmp.write("short", std::string("\xFF\xFF\xFF\xFF" "abc", 7));
	Ref<_File> f = make_file();
	ASSERT_EQ(f->open(path_of("short"), _File::READ), OK);
	ReportCapture capture;
	EXPECT_EQ(f->get_var().get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"(uint32_t)buff.size() != len\" is true. Returned: Variant()");
	// get_buffer asked for far more than is left gets what is left.
	f->seek(4);
	// Position 4 of the 7-byte file leaves three bytes, against a request of 1 TiB.
	EXPECT_EQ(f->get_buffer(int64_t(1) << 40).size(), 3);
	EXPECT_TRUE(f->eof_reached());
}

TEST_F(CoreBindFileTest, ObjectsAreDecodedOnlyWhenAllowed) {
	Ref<BindTarget> target;
	target.create_new();
	// Differs from the default of 0, so the final check proves that the property travelled through
	// the file.
	target->level = 9;
	Ref<_File> f = make_file();
	ASSERT_EQ(f->open(path_of("obj"), _File::WRITE), OK);
	f->store_var(target, true);
	f->close();
	ASSERT_EQ(f->open(path_of("obj"), _File::READ), OK);
	{
		ReportCapture capture;
		EXPECT_EQ(f->get_var(false).get_type(), Variant::NIL);
		EXPECT_TRUE(capture.has_condition("Condition \"err != OK\" is true. Returned: Variant()"));
	}
	// Goes back to the start of the same record, which the refused read has already consumed.
	f->seek(0);
	ReportCapture capture; // the decoder's note that it leaves scripts out
	Variant v = f->get_var(true);
	ASSERT_EQ(v.get_type(), Variant::OBJECT);
	Object *obj = v;
	ASSERT_NE(Object::cast_to<BindTarget>(obj), nullptr);
	EXPECT_EQ(Object::cast_to<BindTarget>(obj)->level, 9);
}

// End of file is set by asking for more than is left, not by reaching the end: 4 of 4 bytes leaves
// it clear, 10 of 4 sets it. A negative seek is reported and leaves the position at 2.
TEST_F(CoreBindFileTest, BuffersTextAndLines) {
	tmp.write("four", "abcd");
	Ref<_File> f = make_file();
	ASSERT_EQ(f->open(path_of("four"), _File::READ), OK);
	EXPECT_EQ(f->get_buffer(4).size(), 4);
	EXPECT_FALSE(f->eof_reached());
	f->seek(0);
	EXPECT_EQ(f->get_buffer(10).size(), 4);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	{
		ReportCapture capture;
		f->seek(2);
		f->seek(-1);
		EXPECT_EQ(f->get_position(), 2u);
		EXPECT_EQ(f->get_buffer(-1).size(), 0);
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"p_position < 0\" is true.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"p_length < 0\" is true. Returned: data");
	}

	// Seven bytes with an embedded NUL, hence the explicit length. The expected text shows the
	// carriage return dropped and the NUL ending a line just as a newline does. get_as_text starts
	// from the beginning although the position is 1, then puts the position back.
	tmp.write("text", std::string("a\r\nb\0c\n", 7));
	ASSERT_EQ(f->open(path_of("text"), _File::READ), OK);
	f->seek(1);
	EXPECT_EQ(f->get_as_text(), "a\nb\nc\n");
	EXPECT_EQ(f->get_position(), 1u);

	ASSERT_EQ(f->open(path_of("csv"), _File::WRITE), OK);
	Vector<String> values;
	values.push_back("plain");
	values.push_back("with \"quote\"");
	values.push_back("a,b");
	f->store_csv_line(values);
	// Stored right after the CSV line, so reading it back shows that get_csv_line consumed its own
	// line and nothing beyond.
	f->store_pascal_string("pascal");
	f->close();
	ASSERT_EQ(f->open(path_of("csv"), _File::READ), OK);
	PoolVector<String> line = f->get_csv_line();
	ASSERT_EQ(line.size(), 3);
	EXPECT_EQ(line[1], "with \"quote\"");
	EXPECT_EQ(line[2], "a,b");
	EXPECT_EQ(f->get_pascal_string(), "pascal");
	ReportCapture capture;
	f->seek(0);
	// The delimiter must be a single character; two give an empty result even though the line
	// itself is valid.
	EXPECT_EQ(f->get_csv_line(";;").size(), 0);
}

TEST_F(CoreBindFileTest, EncryptedOpensCheckBeforeTouchingThePath) {
	tmp.write("keep", "precious");
	Ref<_File> f = make_file();
	// Sixteen bytes, where a key needs 32. The literal key used below has the full 32, so that
	// call can only fail on its mode.
	PoolVector<uint8_t> short_key = bytes("0123456789abcdef");
	{
		ReportCapture capture;
		EXPECT_EQ(f->open_encrypted(path_of("keep"), _File::WRITE, short_key), ERR_INVALID_PARAMETER);
		EXPECT_EQ(f->open_encrypted(path_of("keep"), _File::WRITE_READ, bytes("0123456789abcdefghijklmnopqrstuv")), ERR_INVALID_PARAMETER);
		EXPECT_EQ(f->open_encrypted_pass(path_of("keep"), _File::WRITE_READ, "pw"), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.count(), 3u);
	}
	EXPECT_FALSE(f->is_open());
	// Opening for writing would have emptied the file, so intact contents show that the key and
	// mode were checked first.
	EXPECT_EQ(tmp.read("keep"), "precious");
	{
		// A short key for reading is refused by the decoder; the plain file is closed again.
		ReportCapture capture;
		EXPECT_EQ(f->open_encrypted(path_of("keep"), _File::READ, short_key), ERR_INVALID_PARAMETER);
		EXPECT_FALSE(f->is_open());
	}

	ASSERT_EQ(f->open_encrypted_pass(path_of("secret"), _File::WRITE, "password"), OK);
	f->store_string("hidden text");
	f->close();
	EXPECT_EQ(tmp.read("secret").find("hidden"), std::string::npos);
	// Read-write opens for reading.
	ASSERT_EQ(f->open_encrypted_pass(path_of("secret"), _File::READ_WRITE, "password"), OK);
	EXPECT_EQ(f->get_as_text(), "hidden text");
	f->close();
	// The key is the MD5 of the password in lower-case hex, taken as 32 bytes.
	ASSERT_EQ(f->open_encrypted(path_of("secret"), _File::READ, bytes("5f933566e6a228758725650790720349")), OK);
	EXPECT_EQ(f->get_as_text(), "hidden text");
	f->close();
	{
		ReportCapture capture;
		// Only failure is required here, not a particular error code.
		EXPECT_NE(f->open_encrypted_pass(path_of("secret"), _File::READ, "wrong"), OK);
		EXPECT_FALSE(f->is_open());
	}
}

TEST_F(CoreBindFileTest, CompressedFilesCarryTheirMagic) {
	Ref<_File> f = make_file();
	ASSERT_EQ(f->open_compressed(path_of("z"), _File::WRITE, _File::COMPRESSION_ZSTD), OK);
	for (int i = 0; i < 1000; i++) {
		f->store_32(uint32_t(i));
	}
	f->close();
	EXPECT_EQ(tmp.read("z").substr(0, 4), "ZCPF");
	ASSERT_EQ(f->open_compressed(path_of("z"), _File::READ, _File::COMPRESSION_ZSTD), OK);
	// Positions count uncompressed bytes: 4 * 999 = 3996 is the start of the last of the 1000
	// four-byte integers.
	f->seek(4 * 999);
	EXPECT_EQ(f->get_32(), 999u);
	f->close();
	ReportCapture capture;
	// An unknown mode is refused before the file is touched.
	EXPECT_EQ(f->open_compressed(path_of("z"), _File::WRITE, 9), ERR_INVALID_PARAMETER);
	EXPECT_EQ(tmp.read("z").substr(0, 4), "ZCPF");
	EXPECT_EQ(capture.last().condition, "Condition \"p_compress_mode < COMPRESSION_FASTLZ || p_compress_mode > COMPRESSION_GZIP\" is true. Returned: ERR_INVALID_PARAMETER");
	tmp.write("plain", "not compressed at all");
	EXPECT_EQ(f->open_compressed(path_of("plain"), _File::READ), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(f->is_open());
}

TEST_F(CoreBindFileTest, ReadsOfAFileOpenForWritingFailAndEnd) {
	// Plain, compressed and encrypted files opened for writing: every read fails at once
	// with a report, and what was written stays as written.
	struct Open {
		const char *name;
		// Each entry fixes the path and the way of opening and leaves the mode open, so the same
		// one serves for writing and then for reading back.
		std::function<Error(_File *, int)> open;
	};
	const Open opens[] = {
		{ "plain", [this](_File *f, int p_mode) { return f->open(path_of("w"), p_mode); } },
		{ "compressed", [this](_File *f, int p_mode) { return f->open_compressed(path_of("w"), p_mode, _File::COMPRESSION_GZIP); } },
		{ "encrypted", [this](_File *f, int p_mode) { return f->open_encrypted_pass(path_of("w"), p_mode, "pass"); } },
	};
	for (const Open &o : opens) {
		Ref<_File> f = make_file();
		ASSERT_EQ(o.open(f.ptr(), _File::WRITE), OK) << o.name;
		f->store_string("ab\ncd");
		{
			ReportCapture capture;
			EXPECT_EQ(f->get_as_text(), "") << o.name;
			EXPECT_EQ(f->get_line(), "") << o.name;
			// Both an empty list and a single empty field are accepted as the answer of a failed
			// read.
			const PoolVector<String> fields = f->get_csv_line();
			EXPECT_TRUE(fields.size() == 0 || (fields.size() == 1 && fields[0] == "")) << o.name;
			EXPECT_EQ(f->get_buffer(10).size(), 0) << o.name;
			EXPECT_GE(capture.count(), 1u) << o.name;
		}
		// "ab\ncd" is five bytes, so the failed reads have not moved the write position.
		EXPECT_EQ(f->get_position(), 5u) << o.name;
		f->close();
		ASSERT_EQ(o.open(f.ptr(), _File::READ), OK) << o.name;
		EXPECT_EQ(f->get_as_text(), "ab\ncd") << o.name;
	}
}

TEST_F(CoreBindFileTest, DigestsMatchTheSystemTools) {
	tmp.write("digest", std::string(70000, 'q') + "tail");
	Ref<_File> f = make_file();
	const std::string md5 = f->get_md5(path_of("digest")).utf8().get_data();
	const std::string sha = f->get_sha256(path_of("digest")).utf8().get_data();
	EXPECT_EQ(f->get_md5(path_of("missing")), "");
	std::string out;
	// The path goes to the script on standard input and is used unstripped, then passed to the
	// tools as one argument without a shell. The script prints the MD5 first and the SHA-256
	// second, the order in which the expected text is joined.
	ASSERT_TRUE(run_python("import subprocess, sys\np = sys.stdin.read()\n"
						   "print(subprocess.check_output(['md5sum', p]).split()[0].decode())\n"
						   "print(subprocess.check_output(['sha256sum', p]).split()[0].decode())\n",
			tmp / "digest", out));
	EXPECT_EQ(out, md5 + "\n" + sha + "\n");
	EXPECT_TRUE(f->file_exists(path_of("digest")));
	EXPECT_FALSE(f->file_exists(path_of("missing")));
	EXPECT_GT(f->get_modified_time(path_of("digest")), 0u);
}

// ---- _Directory ----

namespace {

class CoreBindDirectoryTest : public testing::Test {
protected:
	TempDir tmp;

	String path_of(const char *p_name) const { return String::utf8((tmp / p_name).c_str()); }

	static Ref<_Directory> make_dir() {
		Ref<_Directory> d;
		d.create_new();
		return d;
	}
};

} // namespace

// Unlike _File, which drops its file when an open fails, _Directory stays where it was.
TEST_F(CoreBindDirectoryTest, OpenKeepsThePreviousDirectoryOnFailure) {
	Ref<_Directory> d = make_dir();
	ASSERT_EQ(d->open(String::utf8(tmp.path().c_str())), OK);
	String before = d->get_current_dir();
	EXPECT_EQ(d->open(path_of("missing")), ERR_INVALID_PARAMETER);
	EXPECT_EQ(d->get_current_dir(), before);
}

TEST_F(CoreBindDirectoryTest, ListingSkipsNavigationAndHiddenEntries) {
	tmp.write(".hidden", "");
	tmp.write("a", "");
	tmp.write("b", "");
	Ref<_Directory> d = make_dir();
	ASSERT_EQ(d->open(String::utf8(tmp.path().c_str())), OK);
	// True means skip, for both flags. The checks inside are EXPECT because GoogleTest's ASSERT
	// macros return without a value and cannot be used in a lambda that returns one.
	auto listing = [&](bool p_nav, bool p_hidden) {
		std::vector<std::string> names;
		EXPECT_EQ(d->list_dir_begin(p_nav, p_hidden), OK);
		for (String n = d->get_next(); n != ""; n = d->get_next()) {
			names.push_back(n.utf8().get_data());
		}
		// Directory order is not specified, so names are sorted before comparison.
		std::sort(names.begin(), names.end());
		// Exhausted, it stays exhausted.
		EXPECT_EQ(d->get_next(), "");
		return names;
	};
	EXPECT_EQ(listing(true, true), (std::vector<std::string>{ "a", "b" }));
	EXPECT_EQ(listing(false, false), (std::vector<std::string>{ ".", "..", ".hidden", "a", "b" }));
	// The two flags are independent: "." and ".." start with a dot but are not dropped as hidden.
	EXPECT_EQ(listing(false, true), (std::vector<std::string>{ ".", "..", "a", "b" }));
}

// Relative names resolve against the opened directory, absolute ones leave it unchanged. Both
// forms must reach the same entries, so "deep/er/est" is created by its absolute path and found by
// its relative one.
TEST_F(CoreBindDirectoryTest, AbsolutePathsUseATemporaryAccess) {
	Ref<_Directory> d = make_dir();
	ASSERT_EQ(d->open(String::utf8(tmp.path().c_str())), OK);
	String before = d->get_current_dir();
	EXPECT_EQ(d->make_dir(path_of("abs")), OK);
	EXPECT_EQ(d->get_current_dir(), before);
	EXPECT_TRUE(tmp.is_dir("abs"));
	EXPECT_EQ(d->make_dir("rel"), OK);
	EXPECT_TRUE(tmp.is_dir("rel"));
	EXPECT_EQ(d->make_dir("rel"), ERR_ALREADY_EXISTS);
	EXPECT_EQ(d->make_dir_recursive(path_of("deep/er/est")), OK);
	EXPECT_TRUE(d->dir_exists(path_of("deep/er")));
	EXPECT_TRUE(d->dir_exists("deep/er/est"));
	tmp.write("file", "x");
	EXPECT_TRUE(d->file_exists(path_of("file")));
	EXPECT_TRUE(d->file_exists("file"));
	EXPECT_FALSE(d->file_exists("rel"));
	EXPECT_EQ(d->remove(path_of("abs")), OK);
	EXPECT_FALSE(tmp.exists("abs"));
	EXPECT_EQ(d->remove("rel"), OK);
}

TEST_F(CoreBindDirectoryTest, RenameTakesFilesOnlyAndCopyCopiesBytes) {
	tmp.write("from", "contents");
	Ref<_Directory> d = make_dir();
	ASSERT_EQ(d->open(String::utf8(tmp.path().c_str())), OK);
	ASSERT_EQ(d->make_dir("dir"), OK);
	{
		ReportCapture capture;
		// The source is checked with file_exists, which is false for a directory, so an existing
		// directory is refused just like a missing path.
		EXPECT_EQ(d->rename("dir", "other"), ERR_DOES_NOT_EXIST);
		EXPECT_EQ(d->rename(path_of("nothing"), path_of("other")), ERR_DOES_NOT_EXIST);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().condition, "Condition \"!d->file_exists(p_from)\" is true. Returned: ERR_DOES_NOT_EXIST");
	}
	EXPECT_TRUE(tmp.is_dir("dir"));
	EXPECT_EQ(d->rename("from", path_of("to")), OK);
	EXPECT_EQ(tmp.read("to"), "contents");
	EXPECT_EQ(d->copy(path_of("to"), path_of("copy")), OK);
	EXPECT_EQ(tmp.read("copy"), "contents");
}

TEST_F(CoreBindDirectoryTest, SpaceLeftInWholeKibibytesAsDfReports) {
	Ref<_Directory> d = make_dir();
	ASSERT_EQ(d->open(String::utf8(tmp.path().c_str())), OK);
	// Hands failure back as false so that the caller can assert on it. Word 0 of df's output is
	// the column heading and word 1 the figure, in bytes because of -B1.
	auto df_avail = [this](uint64_t &r_bytes) {
		std::string out;
		if (!run_python("import subprocess, sys\n"
						"f = subprocess.check_output(['df', '-B1', '--output=avail', sys.stdin.read()]).split()\n"
						"print(int(f[1]))\n",
					tmp.path(), out)) {
			return false;
		}
		r_bytes = std::stoull(out);
		return true;
	};
	// What an ordinary process may still use, df's "Avail" (the blocks kept for the
	// superuser left out). The volume is shared and other tests write to it meanwhile, so
	// our answer is bracketed by df's before and after it, and asked again when writes in
	// between moved the figures too far.
	bool agreed = false;
	uint64_t ours = 0, before = 0, after = 0;
	for (int attempt = 0; attempt < 10 && !agreed; attempt++) {
		ASSERT_TRUE(df_avail(before));
		ours = d->get_space_left();
		ASSERT_TRUE(df_avail(after));
		const uint64_t low = std::min(before, after), high = std::max(before, after);
		const uint64_t slack = uint64_t(16) << 20;
		// If df says 1000 MiB before and 990 after, answers from 974 to 1016 MiB pass. Slack is
		// added to ours instead of being subtracted from low, because the values are unsigned and
		// a nearly full volume would wrap around. A spread above 64 MiB makes the bracket too
		// loose to prove anything, so the attempt is repeated.
		agreed = ours + slack >= low && ours <= high + slack && high - low <= (uint64_t(64) << 20);
	}
	EXPECT_TRUE(agreed) << ours << " against df's " << before << " and " << after;
	EXPECT_EQ(ours % 1024, 0u);
}

TEST_F(CoreBindFileTest, FilesThatReportNoLengthStillReadWhole) {
	// The kernel's files report a length of 0 but hold text.
	Ref<_File> f = make_file();
	ASSERT_EQ(f->open("/proc/self/status", _File::READ), OK);
	EXPECT_EQ(f->get_len(), 0u);
	// The 1 MiB is only an upper bound. Trimming the request to the reported length of 0 would
	// return nothing, so the read has to go on until the data ends.
	PoolVector<uint8_t> data = f->get_buffer(1 << 20);
	EXPECT_GT(data.size(), 16);
	EXPECT_EQ(data[0], 'N'); // "Name:"
}
