/*
 * Exercises a file object laid over a caller's byte array. Reads and writes act on that array
 * directly and cannot grow it, so a transfer that reaches the end is cut short and reported. The
 * last test uses an object with no array attached, whose calls must fail with a report or a plain
 * negative answer.
 */
#include "core/io/file_access_memory.h"

#include <gtest/gtest.h>

#include "tests/test_utils.h"

TEST(FileAccessMemory, ReadsToTheEndAndStopsThere) {
	uint8_t bytes[4] = { 1, 2, 3, 4 };
	FileAccessMemory f;
	ASSERT_EQ(f.open_custom(bytes, 4), OK);
	EXPECT_TRUE(f.is_open());
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(f.get_8(), bytes[i]);
	}
	// At the end exactly: no read has failed yet, but nothing is left.
	EXPECT_FALSE(f.eof_reached());
	EXPECT_EQ(f.get_error(), ERR_FILE_EOF);
	EXPECT_EQ(f.get_8(), 0);
	EXPECT_TRUE(f.eof_reached());
	EXPECT_EQ(f.get_position(), 4u);

	// A short read moves by what it read, so a loop on eof_reached ends.
	f.seek(2);
	EXPECT_FALSE(f.eof_reached());
	uint8_t buf[10] = {};
	{
		ReportCapture capture;
		EXPECT_EQ(f.get_buffer(buf, 10), 2u);
		EXPECT_EQ(buf[0], 3);
		EXPECT_EQ(buf[1], 4);
		EXPECT_EQ(f.get_position(), 4u);
		EXPECT_TRUE(f.eof_reached());
		// Nothing is left, yet this read warns too, which brings the count to 2.
		EXPECT_EQ(f.get_buffer(buf, 10), 0u);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().condition, "Reading less data than requested");
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	}
	// Any position may be sought; nothing is read there.
	f.seek(100);
	EXPECT_TRUE(f.eof_reached());
	EXPECT_EQ(f.get_8(), 0);
	f.seek_end(-4);
	// Bytes 1, 2, 3, 4 taken low byte first give 0x04030201. With the swap on, the first two give
	// 0x0102.
	EXPECT_EQ(f.get_32(), 0x04030201u);
	f.set_endian_swap(true);
	f.seek(0);
	EXPECT_EQ(f.get_16(), 0x0102u);
}

TEST(FileAccessMemory, WritesStayInsideTheBuffer) {
	uint8_t bytes[4] = { 0, 0, 0, 0 };
	FileAccessMemory f;
	f.open_custom(bytes, 4);
	f.seek(2);
	ReportCapture capture;
	const uint8_t src[3] = { 7, 8, 9 };
	// Only two bytes fit from position 2, so 7 and 8 are stored and 9 is dropped.
	f.store_buffer(src, 3);
	EXPECT_EQ(capture.last().condition, "Writing less data than requested");
	EXPECT_EQ(bytes[2], 7);
	EXPECT_EQ(bytes[3], 8);
	EXPECT_EQ(f.get_position(), 4u);
	f.store_8(1);
	EXPECT_EQ(capture.last().condition, "Condition \"pos >= length\" is true.");
	EXPECT_EQ(f.get_position(), 4u);
	f.seek(0);
	f.store_32(0x0A0B0C0D);
	EXPECT_EQ(bytes[0], 0x0D);
	EXPECT_EQ(bytes[3], 0x0A);
}

TEST(FileAccessMemory, ClosedOrOpenedByName) {
	FileAccessMemory f;
	ReportCapture capture;
	EXPECT_EQ(f.reopen("res://anything", FileAccess::READ), ERR_FILE_NOT_FOUND);
	EXPECT_EQ(capture.last().condition, "Condition \"!files\" is true. Returned: ERR_FILE_NOT_FOUND");
	EXPECT_FALSE(f.is_open());
	EXPECT_EQ(f.get_len(), 0u);
	EXPECT_EQ(capture.last().condition, "Condition \"!data\" is true. Returned: 0");
	uint8_t buf[2];
	// All bits set marks a failure, which keeps it apart from 0, the result when nothing is left.
	EXPECT_EQ(f.get_buffer(buf, 2), uint64_t(-1));
	EXPECT_EQ(capture.last().condition, "Condition \"!data\" is true. Returned: -1");
	// The object is still closed, so this report shows that the null destination is checked first.
	EXPECT_EQ(f.get_buffer(nullptr, 2), uint64_t(-1));
	EXPECT_EQ(capture.last().condition, "Condition \"!p_dst && p_length > 0\" is true. Returned: -1");
	f.seek(1);
	EXPECT_EQ(capture.last().condition, "Condition \"!data\" is true.");
	EXPECT_FALSE(f.file_exists("x"));
}
