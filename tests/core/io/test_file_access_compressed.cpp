/*
 * Exercises the block-compressed file: 4096-byte blocks behind a header and a table of compressed
 * sizes, with the four-character magic at both ends. Writers gather everything in memory and put
 * it on disk at close, on deletion or when a saver asks for a check, so lost writes surface there
 * and not while storing. Readers decode the first block on opening and later ones as reading or
 * seeking reaches them, which decides whether damage shows up in the open or afterwards. The
 * damage test changes bytes of a good file, so it depends on the exact layout.
 */
#include "core/io/file_access_compressed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/io/small_disk.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A byte depends on its index alone, so a shorter sample is the start of a longer one. The shifted
// index keeps blocks apart: byte 0 is 0, while byte 4096 is 0 ^ 128 = 128, so reading the wrong
// block shows.
Bytes sample(size_t p_len) {
	Bytes b(p_len);
	for (size_t i = 0; i < p_len; i++) {
		b[i] = uint8_t((i * 7) ^ (i >> 5));
	}
	return b;
}

// Little-endian whatever the machine. Going through uint8_t stops a char of 0x80 or more from
// spreading its sign bit over the higher bytes.
uint32_t u32_at(const std::string &p_bytes, size_t p_at) {
	return uint32_t(uint8_t(p_bytes[p_at])) | uint32_t(uint8_t(p_bytes[p_at + 1])) << 8 |
			uint32_t(uint8_t(p_bytes[p_at + 2])) << 16 | uint32_t(uint8_t(p_bytes[p_at + 3])) << 24;
}

void put_u32(std::string &r_bytes, size_t p_at, uint32_t p_value) {
	for (int i = 0; i < 4; i++) {
		r_bytes[p_at + i] = char(p_value >> (8 * i));
	}
}

class FileAccessCompressedTest : public testing::Test {
protected:
	TempDir tmp;
	int saved_zlib_level = Compression::zlib_level;

	void TearDown() override { Compression::zlib_level = saved_zlib_level; }

	String path_of(const char *p_name) const { return String::utf8((tmp / p_name).c_str()); }

	void write(const char *p_name, const Bytes &p_data, int p_mode = Compression::MODE_ZSTD, const char *p_magic = "ZCPF") {
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		fac->configure(p_magic, p_mode);
		ASSERT_EQ(fac->reopen(path_of(p_name), FileAccess::WRITE), OK);
		fac->store_buffer(p_data.data(), p_data.size());
		EXPECT_EQ(fac->get_len(), p_data.size());
		free_object(fac); // deleting an open writer stores the file
	}

	// An open reader, or null with the error in r_error.
	FileAccessCompressed *open(const char *p_name, Error *r_error = nullptr, const char *p_magic = "ZCPF") {
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		// No mode is passed for reading: it is taken from the file, as the tests that write in all
		// four modes and open this way show.
		fac->configure(p_magic);
		Error err = fac->reopen(path_of(p_name), FileAccess::READ);
		if (r_error) {
			*r_error = err;
		}
		if (err != OK) {
			free_object(fac);
			return nullptr;
		}
		return fac;
	}
};

} // namespace

TEST_F(FileAccessCompressedTest, HelloLayoutAndEndOfFile) {
	write("h.zc", Bytes{ 'h', 'e', 'l', 'l', 'o' });
	const std::string bytes = tmp.read("h.zc");
	ASSERT_GE(bytes.size(), 24u);
	EXPECT_EQ(bytes.substr(0, 4), "ZCPF");
	EXPECT_EQ(u32_at(bytes, 4), 2u);
	EXPECT_EQ(u32_at(bytes, 8), 4096u);
	EXPECT_EQ(u32_at(bytes, 12), 5u);
	// The first and here sole table entry: five bytes fit one block. The file is then 16 bytes of
	// header, 4 of table, the frame, and 4 for the closing magic.
	const uint32_t frame = u32_at(bytes, 16);
	EXPECT_EQ(bytes.size(), 20u + frame + 4);
	EXPECT_EQ(bytes.substr(20, 4), "\x28\xB5\x2F\xFD"); // a Zstandard frame
	EXPECT_EQ(bytes.substr(bytes.size() - 4), "ZCPF");

	FileAccessCompressed *f = open("h.zc");
	ASSERT_TRUE(f);
	uint8_t buf[5];
	EXPECT_EQ(f->get_buffer(buf, 5), 5u);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 5), "hello");
	EXPECT_FALSE(f->eof_reached()) << "reaching the end by reading does not set it";
	EXPECT_EQ(f->get_error(), OK);
	// Asking for a byte past the end is what sets the flag; the 0 it returns looks like data, so
	// callers have to check.
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	free_object(f);
}

TEST_F(FileAccessCompressedTest, BlockBoundariesPositionsAndSeeks) {
	for (int mode = 0; mode <= 3; mode++) {
		SCOPED_TRACE(testing::Message() << "mode " << mode);
		// Empty: one block compressed from nothing.
		write("e.zc", Bytes(), mode);
		FileAccessCompressed *f = open("e.zc");
		ASSERT_TRUE(f);
		EXPECT_EQ(f->get_len(), 0u);
		EXPECT_EQ(f->get_8(), 0);
		EXPECT_TRUE(f->eof_reached());
		free_object(f);

		// An exact multiple of the block size ends in an extra empty block.
		const Bytes two = sample(8192);
		write("t.zc", two, mode);
		EXPECT_EQ(u32_at(tmp.read("t.zc"), 12), 8192u);
		f = open("t.zc");
		ASSERT_TRUE(f);
		Bytes got(8192);
		EXPECT_EQ(f->get_buffer(got.data(), 8192), 8192u);
		EXPECT_EQ(got, two);
		EXPECT_FALSE(f->eof_reached());
		EXPECT_EQ(f->get_position(), 8192u);
		EXPECT_EQ(f->get_8(), 0);
		EXPECT_TRUE(f->eof_reached());
		free_object(f);

		const Bytes data = sample(5000);
		write("f.zc", data, mode);
		f = open("f.zc");
		ASSERT_TRUE(f);
		// Five bytes short of the end, so a request for 10 gives 5 and sets the flag, which the
		// next seek clears.
		f->seek(4995);
		uint8_t buf[10];
		EXPECT_EQ(f->get_buffer(buf, 10), 5u);
		EXPECT_TRUE(f->eof_reached());
		EXPECT_EQ(f->get_position(), 5000u);
		// Back into the first block, then a seek within it.
		f->seek(10);
		EXPECT_FALSE(f->eof_reached());
		EXPECT_EQ(f->get_8(), data[10]);
		f->seek(4096);
		EXPECT_EQ(f->get_8(), data[4096]);
		EXPECT_EQ(f->get_position(), 4097u);
		f->seek_end(0);
		EXPECT_EQ(f->get_position(), 5000u);
		EXPECT_FALSE(f->eof_reached());
		EXPECT_EQ(f->get_8(), 0);
		EXPECT_TRUE(f->eof_reached());
		{
			ReportCapture capture;
			// One past the length is refused, while the length itself, reached by seek_end above,
			// is a valid position.
			f->seek(5001);
			EXPECT_EQ(capture.last().condition, "Condition \"p_position > read_total\" is true.");
		}
		free_object(f);
	}
}

TEST_F(FileAccessCompressedTest, WritingSeeksOverwriteAndModes) {
	FileAccessCompressed *fac = new_object<FileAccessCompressed>();
	fac->configure("ZCPF", Compression::MODE_FASTLZ);
	// WRITE_READ counts as writing.
	ASSERT_EQ(fac->reopen(path_of("w.zc"), FileAccess::WRITE_READ), OK);
	for (int i = 0; i < 300; i++) {
		fac->store_8(uint8_t(i));
	}
	fac->seek(0);
	fac->store_8('x');
	fac->store_8('y');
	// Length is the furthest point written, not the position: two bytes overwritten at the front
	// leave 300.
	EXPECT_EQ(fac->get_len(), 300u);
	EXPECT_EQ(fac->get_position(), 2u);
	{
		ReportCapture capture;
		fac->seek(301);
		EXPECT_EQ(capture.last().condition, "Condition \"p_position > write_max\" is true.");
		EXPECT_EQ(fac->get_8(), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"writing\" is true. Returned: 0");
	}
	fac->close();
	EXPECT_FALSE(fac->is_open());

	{
		ReportCapture capture;
		EXPECT_EQ(fac->reopen(path_of("w.zc"), FileAccess::READ_WRITE), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.last().condition, "Condition \"p_mode_flags == READ_WRITE\" is true. Returned: ERR_UNAVAILABLE");
	}
	ASSERT_EQ(fac->reopen(path_of("w.zc"), FileAccess::READ), OK);
	EXPECT_EQ(fac->get_8(), 'x');
	EXPECT_EQ(fac->get_8(), 'y');
	EXPECT_EQ(fac->get_8(), 2);
	{
		ReportCapture capture;
		fac->store_8(1);
		EXPECT_EQ(capture.last().condition, "Condition \"!writing\" is true.");
	}
	free_object(fac);

	// The magic is cut or padded to four characters.
	write("m.zc", Bytes{ 1 }, Compression::MODE_DEFLATE, "LONGER");
	EXPECT_EQ(tmp.read("m.zc").substr(0, 4), "LONG");
	write("p.zc", Bytes{ 1 }, Compression::MODE_GZIP, "AB");
	EXPECT_EQ(tmp.read("p.zc").substr(0, 4), "AB  ");
	// The reader pads its magic the same way, so the short form matches the stored AB and two
	// spaces.
	FileAccessCompressed *f = open("p.zc", nullptr, "AB");
	ASSERT_TRUE(f);
	EXPECT_EQ(f->get_8(), 1);
	free_object(f);

	// Closed: every query is refused.
	FileAccessCompressed closed;
	ReportCapture capture;
	EXPECT_EQ(closed.get_len(), 0u);
	EXPECT_EQ(capture.last().condition, "Condition \"!f\" is true. Returned: 0");
	// A refused read gives the largest uint64_t, so it cannot be mistaken for a read of 0 bytes.
	EXPECT_EQ(closed.get_buffer(nullptr, 0), uint64_t(-1));
	EXPECT_EQ(capture.last().condition, "Condition \"!f\" is true. Returned: -1");
}

TEST_F(FileAccessCompressedTest, UnconfiguredWritesAreRefusedBeforeOpening) {
	tmp.write("keep.zc", "old");
	FileAccessCompressed fac;
	ReportCapture capture;
	// Opening for writing would truncate the file, so the refusal has to come first; the old
	// contents are the proof.
	EXPECT_EQ(fac.reopen(path_of("keep.zc"), FileAccess::WRITE), ERR_UNCONFIGURED);
	EXPECT_FALSE(fac.is_open());
	EXPECT_EQ(tmp.read("keep.zc"), "old");
}

TEST_F(FileAccessCompressedTest, BlocksThatCannotBeCompressedLeaveAFileThatFailsToOpen) {
	Compression::zlib_level = 42; // zlib refuses the stream set-up
	{
		ReportCapture capture;
		write("bad.zc", sample(100), Compression::MODE_DEFLATE);
		EXPECT_EQ(capture.count(), 1u);
	}
	// Back to zlib's default level, so that the failure to open comes from the file and not from
	// the setting.
	Compression::zlib_level = -1;
	ReportCapture capture;
	Error err = OK;
	EXPECT_EQ(open("bad.zc", &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_UNRECOGNIZED);
}

TEST_F(FileAccessCompressedTest, DamagedFilesFailCleanly) {
	write("good.zc", sample(10000));
	const std::string good = tmp.read("good.zc");
	const uint32_t first_block = u32_at(good, 16);
	// 10000 bytes take 10000 / 4096 + 1 = 3 blocks, so three 4-byte table entries follow the
	// 16-byte header and the data starts at 28.
	const size_t data_start = 16 + 3 * 4;

	struct Case {
		const char *name;
		std::string bytes;
	};
	std::vector<Case> cases;
	auto patched = [&](size_t p_at, uint32_t p_value) {
		std::string b = good;
		put_u32(b, p_at, p_value);
		return b;
	};
	cases.push_back({ "other magic", "ZCMP" + good.substr(4) });
	cases.push_back({ "block size 0", patched(8, 0) });
	cases.push_back({ "huge block size", patched(8, 0x7FFFFFFF) });
	// 4294967295 / 4096 + 1 = 1048576 entries would need a 4 MiB table, far beyond this file.
	cases.push_back({ "total too large for the table", patched(12, 0xFFFFFFFF) });
	cases.push_back({ "block larger than the file", patched(16, 0x7FFFFFFF) });
	cases.push_back({ "first block short", patched(16, first_block - 1) });
	// Zstandard frames carry no checksum here: damage their header, which it checks.
	std::string flipped = good;
	flipped[data_start] ^= 0x5A;
	cases.push_back({ "first block corrupt", flipped });
	// 14 falls inside the 16-byte header, 22 inside the table that runs from 16 to 28.
	cases.push_back({ "header cut", good.substr(0, 14) });
	cases.push_back({ "table cut", good.substr(0, 22) });
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		tmp.write("bad.zc", c.bytes);
		ReportCapture capture;
		Error err = OK;
		EXPECT_EQ(open("bad.zc", &err), nullptr);
		EXPECT_EQ(err, ERR_FILE_UNRECOGNIZED);
	}

	// A damaged later block is found when reading reaches it: no stale data, an error.
	std::string late = good;
	// Offset 3 into the second block is the last byte of its Zstandard magic number, so decoding
	// that block must fail.
	late[data_start + first_block + 3] ^= 0x5A;
	tmp.write("late.zc", late);
	FileAccessCompressed *f = open("late.zc");
	ASSERT_TRUE(f);
	Bytes out(10000);
	ReportCapture capture;
	EXPECT_EQ(f->get_buffer(out.data(), 10000), 4096u);
	EXPECT_EQ(f->get_error(), ERR_FILE_CORRUPT);
	EXPECT_EQ(f->get_position(), 4096u) << "at the start of the damaged block";
	EXPECT_EQ(f->get_8(), 0);
	f->seek(4100);
	EXPECT_EQ(f->get_error(), ERR_FILE_CORRUPT) << "the damaged block is read again, and fails again";
	// A seek back into the good block reads again.
	f->seek(5);
	EXPECT_EQ(f->get_error(), OK);
	EXPECT_EQ(f->get_8(), sample(10000)[5]);
	free_object(f);
}

// A saver's check writes the file out early: with nothing written after it the file holds
// the same bytes as one written on close alone, and what is written after it is written
// out again on close, not lost.
TEST_F(FileAccessCompressedTest, TheSaveCheckWritesOutAndLaterWritesAreNotLost) {
	const Bytes data = sample(9000);
	write("plain.zc", data);
	// With 9000 the second store adds nothing. 3000 is not on a block boundary, so the part block
	// written by the check has to be compressed again with the bytes that follow it.
	for (size_t checked_at : { data.size(), size_t(3000) }) {
		SCOPED_TRACE(checked_at);
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		fac->configure("ZCPF");
		ASSERT_EQ(fac->reopen(path_of("checked.zc"), FileAccess::WRITE), OK);
		fac->store_buffer(data.data(), checked_at);
		EXPECT_EQ(fac->flush_and_check(), OK);
		fac->store_buffer(data.data() + checked_at, data.size() - checked_at);
		fac->close();
		EXPECT_EQ(fac->get_error(), OK);
		free_object(fac);
		// Byte equality also relies on configure's default mode being the one the helper writes
		// with.
		EXPECT_EQ(tmp.read("checked.zc"), tmp.read("plain.zc"));
	}
}

// The underlying file's lost write is the compressed file's error, whether a saver's
// check or close wrote the file out.
TEST_F(FileAccessCompressedTest, AWriteOutThatDoesNotReachTheDiskIsItsError) {
	if (!SmallDisk::can_mount()) {
		GTEST_SKIP() << "mounting a small disk needs the superuser (root)";
	}
	SmallDisk disk;
	ASSERT_EQ(disk.error(), "");
	// With no page free the file can still be created and opened; its data is what finds no room.
	ASSERT_TRUE(disk.leave_free(0));
	const Bytes data = sample(9000);
	for (bool check : { true, false }) {
		SCOPED_TRACE(check ? "checked" : "closed only");
		ReportCapture capture;
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		fac->configure("ZCPF");
		ASSERT_EQ(fac->reopen(disk / "full.zc", FileAccess::WRITE), OK);
		fac->store_buffer(data.data(), data.size());
		EXPECT_EQ(fac->get_error(), OK); // Nothing went to the disk yet.
		if (check) {
			EXPECT_EQ(fac->flush_and_check(), ERR_FILE_CANT_WRITE);
			EXPECT_EQ(fac->get_error(), ERR_FILE_CANT_WRITE);
		}
		// Closing must not reset the error: with the check it is already set, without it close is
		// what finds out.
		fac->close();
		EXPECT_EQ(fac->get_error(), ERR_FILE_CANT_WRITE);
		free_object(fac);
		EXPECT_GT(capture.count(), 0u);
	}
}
