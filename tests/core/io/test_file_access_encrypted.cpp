/*
 * Checks the encrypted file format from the outside: the bytes a writer leaves on disk, the
 * damaged files a reader refuses, and the agreement with standard tools on cipher and digest. The
 * fixture's write and read helpers each pass a whole string through a newly opened file, so tests
 * can edit the raw bytes in between. A writer keeps its plaintext in memory until flush_and_check,
 * close or deletion, so the disk is examined only after one of these.
 */
#include "core/io/file_access_encrypted.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/io/small_disk.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// The characters become the key bytes unchanged, with no hashing or padding, so "short" gives a
// 5-byte key, which opening must refuse.
Vector<uint8_t> key_of(const std::string &p_text) {
	Vector<uint8_t> k;
	for (char c : p_text) {
		k.push_back(uint8_t(c));
	}
	return k;
}

const std::string KEY = "0123456789abcdefghijklmnopqrstuv";

class FileAccessEncryptedTest : public testing::Test {
protected:
	TempDir tmp;

	String path_of(const char *p_name) const { return String::utf8((tmp / p_name).c_str()); }

	// OK means only that the file could be opened. An error during the write-out is not returned,
	// so callers read the file back or compare its bytes.
	Error write(const char *p_name, const std::string &p_plain, const Vector<uint8_t> &p_key, bool p_swap = false) {
		Error err;
		FileAccessEncrypted *f = FileAccessEncrypted::open_path(path_of(p_name), FileAccess::WRITE, p_key, &err, p_swap);
		if (!f) {
			return err;
		}
		f->store_buffer(reinterpret_cast<const uint8_t *>(p_plain.data()), p_plain.size());
		free_object(f); // deleting the writer encrypts and stores the file
		return OK;
	}

	// The plaintext, or the error as text.
	std::string read(const char *p_name, const Vector<uint8_t> &p_key, Error *r_error = nullptr, bool p_swap = false) {
		Error err;
		FileAccessEncrypted *f = FileAccessEncrypted::open_path(path_of(p_name), FileAccess::READ, p_key, &err, p_swap);
		if (r_error) {
			*r_error = err;
		}
		if (!f) {
			return "<error>";
		}
		// This is the plaintext length, without the padding on disk. When it is 0, &out[0] still
		// validly refers to the string's terminator.
		std::string out(size_t(f->get_len()), 0);
		f->get_buffer(reinterpret_cast<uint8_t *>(&out[0]), out.size());
		free_object(f);
		return out;
	}
};

} // namespace

TEST_F(FileAccessEncryptedTest, LayoutAndRoundTrip) {
	// The header takes 32 bytes and the plaintext is padded to a multiple of 16: 16 bytes give 32
	// + 16 = 48, 17 give 32 + 32 = 64, and an empty file is the header alone.
	const struct {
		std::string plain;
		size_t file_size;
	} cases[] = {
		{ "", 32 },
		{ std::string(16, 'a'), 48 },
		{ std::string(17, 'b'), 64 },
		{ "hello, encrypted world", 64 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.plain);
		ASSERT_EQ(write("e.bin", c.plain, key_of(KEY)), OK);
		const std::string bytes = tmp.read("e.bin");
		EXPECT_EQ(bytes.size(), c.file_size);
		// The explicit count of 8 keeps the mode's zero bytes, where the string constructor would
		// otherwise stop.
		EXPECT_EQ(bytes.substr(0, 8), std::string("ZVEC\x01\x00\x00\x00", 8));
		// The length field starts at offset 24, low byte first. Each case is shorter than 256, so
		// one byte is enough.
		EXPECT_EQ(uint8_t(bytes[24]), c.plain.size());
		EXPECT_EQ(read("e.bin", key_of(KEY)), c.plain);
	}

	Error err;
	// Reopens the file left by the last case above, whose 22 characters explain the numbers below.
	FileAccessEncrypted *f = FileAccessEncrypted::open_path(path_of("e.bin"), FileAccess::READ, key_of(KEY), &err);
	ASSERT_TRUE(f);
	f->seek(1000);
	EXPECT_EQ(f->get_position(), 22u);
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	f->seek(0);
	EXPECT_FALSE(f->eof_reached());
	uint8_t buf[40];
	EXPECT_EQ(f->get_buffer(buf, 40), 22u);
	EXPECT_TRUE(f->eof_reached());
	{
		ReportCapture capture;
		f->store_8(1);
		EXPECT_EQ(capture.last().condition, "Condition \"!writing\" is true.");
		// A second attach while one is open is refused.
		EXPECT_EQ(f->open_and_parse(nullptr, key_of(KEY), FileAccessEncrypted::MODE_READ), ERR_ALREADY_IN_USE);
	}
	free_object(f);
}

TEST_F(FileAccessEncryptedTest, WritesAppendAndOverwrite) {
	Error err;
	FileAccessEncrypted *f = FileAccessEncrypted::open_path(path_of("w.bin"), FileAccess::WRITE, key_of(KEY), &err);
	ASSERT_TRUE(f);
	f->store_buffer(reinterpret_cast<const uint8_t *>("abcdef"), 6);
	// Five bytes from position 2 replace cdef and add one past the old end, giving abXYZW_. The
	// next byte lands at position 7, so the length is 8.
	f->seek(2);
	f->store_buffer(reinterpret_cast<const uint8_t *>("XYZW_"), 5);
	f->store_8('!');
	EXPECT_EQ(f->get_len(), 8u);
	{
		ReportCapture capture;
		EXPECT_EQ(f->get_8(), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"writing\" is true. Returned: 0");
	}
	free_object(f);
	EXPECT_EQ(read("w.bin", key_of(KEY)), "abXYZW_!");
}

TEST_F(FileAccessEncryptedTest, OpeningChecksInOrder) {
	ASSERT_EQ(write("ok.bin", "sixteen byte txt", key_of(KEY)), OK);
	ASSERT_EQ(write("odd.bin", "seventeen bytes!!", key_of(KEY)), OK);
	const std::string ok = tmp.read("ok.bin");
	const std::string odd = tmp.read("odd.bin");
	auto with_mode = [&](uint8_t p_mode) {
		std::string b = ok;
		b[4] = char(p_mode);
		return b;
	};
	struct Case {
		const char *name;
		std::string bytes;
		std::string key;
		Error expected;
		std::string condition;
	};
	// The two source files hold 16 and 17 bytes of plaintext. Cutting one byte from the first
	// leaves 47, less than 32 + 16, so the length check refuses it. Cutting the second leaves 63,
	// still more than 32 + 17, so it fails later, when only 31 of its 32 padded bytes can be read.
	// The wrong key also has 32 bytes, so it passes the size check and is caught by the digest.
	const Case cases[] = {
		{ "not encrypted", "RSRC and some other bytes of a file", KEY, ERR_FILE_UNRECOGNIZED,
				"Condition \"magic != 0x4345565A\" is true. Returned: ERR_FILE_UNRECOGNIZED" },
		{ "mode 0", with_mode(0), KEY, ERR_FILE_CORRUPT, "Condition \"mode == 0\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "mode 7", with_mode(7), KEY, ERR_FILE_CORRUPT, "Index mode = 7 is out of bounds (MODE_MAX = 2)." },
		{ "length a multiple of 16, cut", ok.substr(0, ok.size() - 1), KEY, ERR_FILE_CORRUPT,
				"Condition \"p_base->get_len() < base + length\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "padded length, cut", odd.substr(0, odd.size() - 1), KEY, ERR_FILE_CORRUPT,
				"Condition \"blen != ds\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "huge length", ok.substr(0, 24) + std::string(8, '\xFF') + ok.substr(32), KEY, ERR_FILE_CORRUPT,
				"Condition \"p_base->get_len() < base + length\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "wrong key", ok, "another key of thirty-two bytes!", ERR_FILE_CORRUPT,
				"Condition \"String::md5(hash) != String::md5(md5d)\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "short key", ok, KEY.substr(0, 31), ERR_INVALID_PARAMETER,
				"Condition \"p_key.size() != 32\" is true. Returned: ERR_INVALID_PARAMETER" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		tmp.write("bad.bin", c.bytes);
		ReportCapture capture;
		Error err = OK;
		EXPECT_EQ(read("bad.bin", key_of(c.key), &err), "<error>");
		EXPECT_EQ(err, c.expected);
		// Exactly one report shows that opening stops at the first check that fails.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.condition);
	}
}

TEST_F(FileAccessEncryptedTest, BadRequestsLeaveExistingFilesAlone) {
	tmp.write("keep.bin", "precious");
	ReportCapture capture;
	Error err = OK;
	// A short key for writing, and flags that would empty the file before failing.
	EXPECT_EQ(FileAccessEncrypted::open_path(path_of("keep.bin"), FileAccess::WRITE, key_of("short"), &err), nullptr);
	EXPECT_EQ(err, ERR_INVALID_PARAMETER);
	for (int flags : { int(FileAccess::WRITE_READ), int(FileAccess::READ_WRITE) }) {
		EXPECT_EQ(FileAccessEncrypted::open_path(path_of("keep.bin"), flags, key_of(KEY), &err), nullptr);
		EXPECT_EQ(err, ERR_INVALID_PARAMETER);
		EXPECT_EQ(FileAccessEncrypted::open_path_password(path_of("keep.bin"), flags, "pw", &err), nullptr);
	}
	EXPECT_EQ(tmp.read("keep.bin"), "precious");
	// One report for the short key, then two for each of the two flag sets: 1 + 2 * 2 = 5.
	EXPECT_EQ(capture.count(), 5u);
}

TEST_F(FileAccessEncryptedTest, EndianSwapAppliesToTheHeader) {
	// The swap reverses the bytes of each header number, so the mode ends in 1 instead of starting
	// with it. The reader must be given the same flag, or the magic does not match.
	ASSERT_EQ(write("be.bin", "big", key_of(KEY), true), OK);
	EXPECT_EQ(tmp.read("be.bin").substr(0, 8), std::string("CEVZ\x00\x00\x00\x01", 8));
	EXPECT_EQ(read("be.bin", key_of(KEY), nullptr, true), "big");
	ReportCapture capture;
	Error err;
	EXPECT_EQ(read("be.bin", key_of(KEY), &err), "<error>");
	EXPECT_EQ(err, ERR_FILE_UNRECOGNIZED);
}

static std::string hex(const std::string &p_bytes) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (char c : p_bytes) {
		// Where char is signed, a byte of 0x80 or more would be negative without the cast and
		// index outside the table.
		out += digits[uint8_t(c) >> 4];
		out += digits[uint8_t(c) & 15];
	}
	return out;
}

// Returns what the command printed and ignores its exit status and error output. A missing or
// failing tool therefore shows up as empty or unexpected text, which the callers' checks catch.
static std::string run(const std::string &p_command) {
	std::string out;
	FILE *p = popen((p_command + " 2>/dev/null").c_str(), "r");
	if (!p) {
		return out;
	}
	char buf[256];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
		out.append(buf, n);
	}
	pclose(p);
	return out;
}

TEST_F(FileAccessEncryptedTest, PasswordsAndStandardTools) {
	const std::string plain = "The plaintext, long enough for three blocks of AES.";
	Error err;
	FileAccessEncrypted *f = FileAccessEncrypted::open_path_password(path_of("p.bin"), FileAccess::WRITE, "s3cret", &err);
	ASSERT_TRUE(f);
	f->store_string(String(plain.c_str()));
	free_object(f);

	// The key is the 32 hex characters of the password's MD5, used as bytes.
	const std::string password_key = run("python3 -c 'import hashlib; print(hashlib.md5(b\"s3cret\").hexdigest(), end=\"\")'");
	ASSERT_EQ(password_key.size(), 32u);
	EXPECT_EQ(read("p.bin", key_of(password_key)), plain);
	f = FileAccessEncrypted::open_path_password(path_of("p.bin"), FileAccess::READ, "s3cret", &err);
	ASSERT_TRUE(f);
	EXPECT_EQ(f->get_len(), plain.size());
	free_object(f);
	{
		ReportCapture capture;
		EXPECT_EQ(FileAccessEncrypted::open_path_password(path_of("p.bin"), FileAccess::READ, "S3cret", &err), nullptr);
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
	}

	// openssl decrypts the ciphertext; python's MD5 of the plaintext is the stored digest.
	const std::string bytes = tmp.read("p.bin");
	tmp.write("cipher.bin", bytes.substr(32));
	const std::string decrypted = run("openssl enc -d -aes-256-ecb -nopad -K " + hex(password_key) + " -in " + (tmp / "cipher.bin"));
	// The 51 characters need four 16-byte blocks, 64 bytes in all. With -nopad openssl leaves the
	// last 13 bytes, all zeros, in its output.
	ASSERT_EQ(decrypted.size(), 64u);
	EXPECT_EQ(decrypted.substr(0, plain.size()), plain);
	EXPECT_EQ(decrypted.substr(plain.size()), std::string(64 - plain.size(), '\0'));
	tmp.write("plain.txt", plain);
	EXPECT_EQ(run("python3 -c 'import hashlib,sys; print(hashlib.md5(open(sys.argv[1],\"rb\").read()).hexdigest(), end=\"\")' " + (tmp / "plain.txt")),
			hex(bytes.substr(8, 16)));
}

// A saver's check writes the file out early: with nothing written after it the file holds
// the same bytes as one written on close alone, and what is written after it, appended or
// over earlier bytes, is written out again on close, not lost.
TEST_F(FileAccessEncryptedTest, TheSaveCheckWritesOutAndLaterWritesAreNotLost) {
	// The check writes out "before", then "after" is stored from seek_to. In the last row XYZW_!
	// replaces cdef and adds two bytes, so close must replace 6 stored bytes with 8.
	const struct {
		const char *before;
		uint64_t seek_to;
		const char *after;
		const char *plain;
	} cases[] = {
		{ "abcdefghijklmnopqrst", 20, "", "abcdefghijklmnopqrst" },
		{ "abcdef", 6, "ghijklmnopqrst", "abcdefghijklmnopqrst" },
		{ "abcdef", 2, "XYZW_!", "abXYZW_!" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.plain);
		Error err;
		FileAccessEncrypted *f = FileAccessEncrypted::open_path(path_of("checked.bin"), FileAccess::WRITE, key_of(KEY), &err);
		ASSERT_TRUE(f);
		f->store_buffer(reinterpret_cast<const uint8_t *>(c.before), strlen(c.before));
		EXPECT_EQ(f->flush_and_check(), OK);
		f->seek(c.seek_to);
		f->store_buffer(reinterpret_cast<const uint8_t *>(c.after), strlen(c.after));
		f->close();
		EXPECT_EQ(f->get_error(), OK);
		free_object(f);
		EXPECT_EQ(read("checked.bin", key_of(KEY)), c.plain);
		ASSERT_EQ(write("plain.bin", c.plain, key_of(KEY)), OK);
		// Whole files can be compared because the same key and plaintext give the same bytes,
		// header included.
		EXPECT_EQ(tmp.read("checked.bin"), tmp.read("plain.bin"));
	}
}

// The underlying file's lost write is the encrypted file's error, whether a saver's check
// or close wrote the file out.
TEST_F(FileAccessEncryptedTest, AWriteOutThatDoesNotReachTheDiskIsItsError) {
	if (!SmallDisk::can_mount()) {
		GTEST_SKIP() << "mounting a small disk needs the superuser (root)";
	}
	SmallDisk disk;
	ASSERT_EQ(disk.error(), "");
	ASSERT_TRUE(disk.leave_free(0));
	const std::string plain(9000, 'p');
	for (bool check : { true, false }) {
		SCOPED_TRACE(check ? "checked" : "closed only");
		ReportCapture capture;
		Error err;
		FileAccessEncrypted *f = FileAccessEncrypted::open_path(disk / "full.bin", FileAccess::WRITE, key_of(KEY), &err);
		ASSERT_TRUE(f);
		f->store_buffer(reinterpret_cast<const uint8_t *>(plain.data()), plain.size());
		EXPECT_EQ(f->get_error(), OK); // Nothing went to the disk yet.
		if (check) {
			// The failed check leaves its error on the object, and the close that follows must not
			// reset it to OK.
			EXPECT_EQ(f->flush_and_check(), ERR_FILE_CANT_WRITE);
			EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
		}
		f->close();
		EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
		free_object(f);
		EXPECT_GT(capture.count(), 0u);
	}
}
