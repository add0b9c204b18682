#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/crypto/crypto_core.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/project_settings.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

String S(const std::string &p_text) {
	return String::utf8(p_text.c_str(), int(p_text.size()));
}

std::string to_std(const String &p_text) {
	ByteString b = p_text.utf8();
	return std::string(b.get_data(), size_t(b.length()));
}

// The base operations run on real files through the platform's back end.
class FileAccessTest : public ::testing::Test {
protected:
	TempDir tmp;
	// The create functions found before the test, one per access type. TearDown puts them back, so
	// a test may install its own back end or none at all.
	FileAccess::CreateFunc saved[FileAccess::ACCESS_MAX];

	void SetUp() override {
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			// Read before the next line replaces it; in the other order the fixture would restore
			// its own back end.
			saved[i] = FileAccess::get_create_func(FileAccess::AccessType(i));
			FileAccess::make_default<FileAccessUnix>(FileAccess::AccessType(i));
		}
		DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
	}

	void TearDown() override {
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::set_create_func(FileAccess::AccessType(i), saved[i]);
		}
	}

	String path(const std::string &p_name) const { return S(tmp / p_name); }

	FileAccess *open(const std::string &p_name, int p_mode) {
		Error err;
		FileAccess *f = FileAccess::open(path(p_name), p_mode, &err);
		// This records a failure but does not end the calling test, so callers still assert that
		// the pointer is not null.
		EXPECT_EQ(err, OK);
		return f;
	}

	// Writes through p_write into a fresh file and returns the bytes it left.
	template <class F>
	std::string written(F p_write) {
		FileAccess *f = open("out.bin", FileAccess::WRITE);
		if (!f) {
			return "";
		}
		p_write(f);
		// The object is freed first, so that the file is closed and its bytes are out before
		// TempDir reads them through the C library.
		free_object(f);
		return tmp.read("out.bin");
	}
};

// ---- Byte order ----

TEST_F(FileAccessTest, TypedWritesFollowTheByteOrderAndReadBack) {
	struct Case {
		bool swap;
		int width;
		uint64_t value;
		std::string bytes;
	};
	// Each byte of a value is different, so any wrong order shows. Without swapping the low byte
	// comes first: 0x0102 is stored as 02 01. The lengths are spelled out so that the strings do
	// not depend on a terminator.
	const Case cases[] = {
		{ false, 16, 0x0102, std::string("\x02\x01", 2) },
		{ true, 16, 0x0102, std::string("\x01\x02", 2) },
		{ false, 32, 0x01020304, std::string("\x04\x03\x02\x01", 4) },
		{ true, 32, 0x01020304, std::string("\x01\x02\x03\x04", 4) },
		{ false, 64, 0x0102030405060708ULL, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) },
		{ true, 64, 0x0102030405060708ULL, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "width " << c.width << " swap " << c.swap);
		std::string bytes = written([&](FileAccess *f) {
			f->set_endian_swap(c.swap);
			if (c.width == 16) {
				f->store_16(uint16_t(c.value));
			} else if (c.width == 32) {
				f->store_32(uint32_t(c.value));
			} else {
				f->store_64(c.value);
			}
		});
		EXPECT_EQ(bytes, c.bytes);

		FileAccess *f = open("out.bin", FileAccess::READ);
		ASSERT_NE(f, nullptr);
		// The byte order is not recorded in the file; a reader has to set the same flag as the
		// writer to get the value back.
		f->set_endian_swap(c.swap);
		uint64_t back = c.width == 16 ? f->get_16() : (c.width == 32 ? f->get_32() : f->get_64());
		EXPECT_EQ(back, c.value);
		free_object(f);
	}
}

TEST_F(FileAccessTest, RealsAreFloatsOnWriteAndDoublesOnlyWhenTheReaderSaysSo) {
	std::string bytes = written([](FileAccess *f) {
		f->store_real(1.5f);
		f->store_double(2.25);
		f->store_float(-0.5f);
	});
	// Three values of 4, 8 and 4 bytes make 16; a store_real that wrote a double would make it 20.
	ASSERT_EQ(bytes.size(), 4u + 8u + 4u); // store_real wrote 4 bytes.

	FileAccess *f = open("out.bin", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_real(), 1.5f);
	// The flag changes only how many bytes get_real takes, and it can be switched between reads.
	// Here it must be on for exactly the eight bytes of store_double. All three values are exact
	// as floats, so they compare without tolerance.
	f->real_is_double = true;
	EXPECT_EQ(f->get_real(), 2.25f); // Eight bytes read as a double.
	f->real_is_double = false;
	EXPECT_EQ(f->get_float(), -0.5f);
	free_object(f);
}

// ---- Lines, tokens, CSV ----

TEST_F(FileAccessTest, GetLineDropsCarriageReturnsAndStopsAtLineFeedOrZero) {
	// The length of 24 is given because the text holds a zero byte, at which a plain C string
	// would end.
	tmp.write("lines.txt", std::string("a\r\nb\rc\nfirst\0second\nlast", 24));
	FileAccess *f = open("lines.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_line(), "a");
	// The carriage return disappears from the middle of a line as well, not just before a line
	// feed.
	EXPECT_EQ(f->get_line(), "bc");
	EXPECT_EQ(f->get_line(), "first");
	EXPECT_EQ(f->get_line(), "second");
	EXPECT_EQ(f->get_line(), "last"); // The last line needs no line feed.
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_line(), "");
	free_object(f);
}

TEST_F(FileAccessTest, GetLineGrowsPastItsInlineBufferAndDecodesUtf8) {
	std::string longline(300, 'x');
	// The accented letter is two bytes in the file, C3 A9, and must arrive as one character.
	tmp.write("long.txt", longline + "\n" + "h\xC3\xA9llo\n");
	FileAccess *f = open("long.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	String l = f->get_line();
	EXPECT_EQ(l.length(), 300);
	EXPECT_EQ(to_std(l), longline);
	EXPECT_EQ(f->get_line(), S("h\xC3\xA9llo"));
	free_object(f);
}

TEST_F(FileAccessTest, GetTokenSkipsLeadingSeparatorsAndConsumesTheOneThatEndsIt) {
	// The line feed after cd ends that token and is consumed; the second line feed and the blank
	// are then skipped as leading separators. The last token is ended by the end of the file.
	tmp.write("tokens.txt", "  ab\tcd\n\n ef");
	FileAccess *f = open("tokens.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_token(), "ab");
	EXPECT_EQ(f->get_token(), "cd");
	EXPECT_EQ(f->get_token(), "ef");
	free_object(f);
}

TEST_F(FileAccessTest, CsvRecordsSpanLinesWhileAQuoteIsOpen) {
	tmp.write("data.csv", "a,\"b\nc\",d\nx\"\"y,\"x\"\"y\"\n");
	FileAccess *f = open("data.csv", FileAccess::READ);
	ASSERT_NE(f, nullptr);

	// The first line feed falls inside an open quote, so the next line is joined to the record and
	// the line feed becomes part of the second field.
	Vector<String> first = f->get_csv_line(",");
	ASSERT_EQ(first.size(), 3);
	EXPECT_EQ(first[0], "a");
	EXPECT_EQ(first[1], "b\nc");
	EXPECT_EQ(first[2], "d");

	// Called without a delimiter, it splits at commas. Inside quotes a doubled quote stands for
	// one, which gives the second field its single quote.
	Vector<String> second = f->get_csv_line();
	ASSERT_EQ(second.size(), 2);
	EXPECT_EQ(second[0], "xy"); // Outside quotes a doubled quote only toggles twice.
	EXPECT_EQ(second[1], "x\"y");

	// At the end of the file: one empty field.
	Vector<String> end = f->get_csv_line();
	ASSERT_EQ(end.size(), 1);
	EXPECT_EQ(end[0], "");

	ReportCapture capture;
	// A refused delimiter gives no fields at all, unlike the end of the file, which gives one
	// empty field.
	EXPECT_EQ(f->get_csv_line(";;").size(), 0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_delim.length() != 1\" is true. Returned: Vector<String>()");
	EXPECT_EQ(capture.last().function, "get_csv_line");
	free_object(f);
}

TEST_F(FileAccessTest, StoreCsvLineQuotesOnlyWhereNeeded) {
	std::string bytes = written([](FileAccess *f) {
		Vector<String> values;
		values.push_back("a");
		values.push_back("b,c");
		values.push_back("d\"e");
		values.push_back("r\rs");
		f->store_csv_line(values, ",");
		// A record without values still writes its line feed, which is the second one at the end
		// of the expected bytes.
		f->store_csv_line(Vector<String>());
	});
	// Quotes go around the fields holding the delimiter or a quote, and an inner quote is doubled.
	// The lone carriage return does not bring quotes.
	EXPECT_EQ(bytes, "a,\"b,c\",\"d\"\"e\",r\rs\n\n");

	ReportCapture capture;
	std::string none = written([](FileAccess *f) {
		Vector<String> values;
		values.push_back("a");
		f->store_csv_line(values, "");
	});
	// The delimiter is checked before anything is written, so not even a line feed is left in the
	// file.
	EXPECT_EQ(none, "");
	EXPECT_EQ(capture.last().condition, "Condition \"p_delim.length() != 1\" is true.");
}

// ---- Strings with lengths ----

TEST_F(FileAccessTest, PascalStringsCarryTheirUtf8ByteCountInTheFileByteOrder) {
	String e_acute = S("\xC3\xA9");
	// One character, but a stored count of 2, since the count is in UTF-8 bytes. Four bytes of
	// count and two of text make the 6.
	EXPECT_EQ(written([&](FileAccess *f) { f->store_pascal_string(e_acute); }), std::string("\x02\x00\x00\x00\xC3\xA9", 6));
	EXPECT_EQ(written([&](FileAccess *f) {
		f->set_endian_swap(true);
		f->store_pascal_string(e_acute);
	}),
			std::string("\x00\x00\x00\x02\xC3\xA9", 6));

	// Three strings in a row show that each read takes exactly its own bytes; the empty one takes
	// just its four bytes of count.
	written([&](FileAccess *f) {
		f->store_pascal_string("one");
		f->store_pascal_string(e_acute);
		f->store_pascal_string("");
	});
	FileAccess *f = open("out.bin", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_pascal_string(), "one");
	EXPECT_EQ(f->get_pascal_string(), e_acute);
	EXPECT_EQ(f->get_pascal_string(), "");
	free_object(f);
}

TEST_F(FileAccessTest, PascalStringLengthBeyondTheFileIsRefused) {
	// A stored length of 2^31 + 5 with three bytes behind it: neither buffer nor file
	// could hold it.
	for (const std::string &bytes : { std::string("\x05\x00\x00\x80" "abc", 7), std::string("\x10\x00\x00\x00" "abc", 7) }) {
		// The second case stores a length of 16, which a buffer could hold but the three bytes
		// left in the file cannot fill. The literals are split before abc because a hex escape
		// would otherwise swallow those letters as further digits.
		tmp.write("bad.bin", bytes);
		FileAccess *f = open("bad.bin", FileAccess::READ);
		ASSERT_NE(f, nullptr);
		ReportCapture capture;
		EXPECT_EQ(f->get_pascal_string(), "");
		EXPECT_EQ(capture.count(), 1u);
		free_object(f);
	}
}

TEST_F(FileAccessTest, CountedUtf8IncludesTheTerminatorAndTheOptionalFlag) {
	// The count is 3 for two letters, as the closing zero byte is counted and written too.
	EXPECT_EQ(written([](FileAccess *f) { f->store_counted_utf8("ab"); }), std::string("\x03\x00\x00\x00" "ab\0", 7));
	// The flag is the top bit of the count: an empty string counts 1 for its terminator, and with
	// the flag the stored value is 0x80000001, low byte first.
	EXPECT_EQ(written([](FileAccess *f) { f->store_counted_utf8("", true); }), std::string("\x01\x00\x00\x80\0", 5));
}

// ---- Bulk reads ----

// The platform file with the base's byte-by-byte get_buffer, to check the base itself.
class BytewiseFile : public FileAccessUnix {
public:
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override {
		return FileAccess::get_buffer(p_dst, p_length);
	}
};

TEST_F(FileAccessTest, BaseGetBufferRefusesANullDestinationOnlyWhenBytesAreAsked) {
	tmp.write("ten.bin", "0123456789");
	// Made directly and opened with reopen, because the factory would hand out a plain
	// FileAccessUnix.
	BytewiseFile *f = new_object<BytewiseFile>();
	ASSERT_EQ(f->reopen(path("ten.bin"), FileAccess::READ), OK);

	ReportCapture capture;
	EXPECT_EQ(f->get_buffer(nullptr, 0), 0u);
	EXPECT_EQ(capture.count(), 0u);
	// The -1 arrives as the largest unsigned value, so a caller cannot mistake it for a short
	// read.
	EXPECT_EQ(f->get_buffer(nullptr, 5), uint64_t(-1));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_dst && p_length > 0\" is true. Returned: -1");

	// Reading starts at the first digit, which shows that the refused call did not move the
	// position.
	uint8_t buf[4];
	EXPECT_EQ(f->get_buffer(buf, 4), 4u);
	EXPECT_EQ(memcmp(buf, "0123", 4), 0);
	free_object(f);
}

// The read that runs into the end of the file brings no byte, so it is not counted.
TEST_F(FileAccessTest, BaseGetBufferCountsOnlyTheBytesTheFileHeld) {
	tmp.write("ten.bin", "0123456789");
	BytewiseFile *f = new_object<BytewiseFile>();
	ASSERT_EQ(f->reopen(path("ten.bin"), FileAccess::READ), OK);

	uint8_t buf[20];
	// The filler shows where writing stopped: comparing five bytes covers the four that were read
	// and the first one that must stay untouched.
	memset(buf, 'x', sizeof(buf));
	f->seek(6);
	EXPECT_EQ(f->get_buffer(buf, 20), 4u);
	EXPECT_EQ(memcmp(buf, "6789x", 5), 0);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_buffer(buf, 20), 0u);

	// Seeking back makes the file readable again after its end was met. A request for exactly the
	// ten bytes counts them all.
	f->seek(0);
	EXPECT_EQ(f->get_buffer(buf, 10), 10u);
	EXPECT_EQ(memcmp(buf, "0123456789", 10), 0);
	free_object(f);
}

// The platform file whose reads fail from a position on without reaching the end, as a
// device error would: they give 0 and move nothing. Bulk reads go through the base.
class FailingReadsFile : public FileAccessUnix {
public:
	// The first position at which reads fail. At 0 not a single byte can be read.
	uint64_t fail_at = 0;
	virtual uint8_t get_8() const override {
		// A failed read leaves the position where it is and never reports the end, so a loop that
		// waits only for eof_reached would run forever.
		return get_position() < fail_at ? FileAccessUnix::get_8() : 0;
	}
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override {
		return FileAccess::get_buffer(p_dst, p_length);
	}
};

TEST_F(FileAccessTest, ReadLoopsEndAtTheFirstFailedRead) {
	// Each read loop meets reads that fail without reaching the end: it ends there, with
	// a report, and gives what came before. "+" joins the fields of a record.
	struct Case {
		const char *name;
		std::string content;
		uint64_t fail_at;
		std::function<std::string(FileAccess *)> read;
		std::string expected;
	};
	auto token = [](FileAccess *f) { return to_std(f->get_token()); };
	auto csv = [](FileAccess *f) {
		std::string joined;
		const Vector<String> fields = f->get_csv_line();
		for (int i = 0; i < fields.size(); i++) {
			joined += (i ? "+" : "") + to_std(fields[i]);
		}
		return joined;
	};
	auto buffer = [](FileAccess *f) {
		uint8_t bytes[16] = {};
		const uint64_t got = f->get_buffer(bytes, sizeof(bytes));
		return std::string(reinterpret_cast<const char *>(bytes), size_t(got));
	};
	// The blanks case fails while separators are still being skipped. The record fails at offset
	// 5, just after the line feed inside the quote, and keeps a and b. The last case delivers
	// three of four bytes; the zero among them is data and must not be taken for a failure.
	const Case cases[] = {
		{ "a token from the first byte", "ab", 0, token, "" },
		{ "a token after blanks", "   ab", 2, token, "" },
		{ "a record whose quote stays open", "a,\"b\nc\"\n", 5, csv, "a+b" },
		{ "bytes", std::string("x\0yz", 4), 3, buffer, std::string("x\0y", 3) },
	};
	for (const Case &c : cases) {
		tmp.write("failing.txt", c.content);
		FailingReadsFile *f = new_object<FailingReadsFile>();
		ASSERT_EQ(f->reopen(path("failing.txt"), FileAccess::READ), OK);
		f->fail_at = c.fail_at;
		ReportCapture capture;
		EXPECT_EQ(c.read(f), c.expected) << c.name;
		// Exactly one report: the loop stops at the first failure instead of trying and reporting
		// again.
		EXPECT_EQ(capture.count(), 1u) << c.name;
		free_object(f);
	}
}

TEST_F(FileAccessTest, AsUtf8StringReadsTheWholeFileOnlyFromTheStart) {
	tmp.write("text.txt", "h\xC3\xA9llo, 10");
	FileAccess *f = open("text.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_as_utf8_string(), S("h\xC3\xA9llo, 10"));

	// From position 1 only 9 of the file's 10 bytes are left, so the read falls short of the
	// length and the result is empty rather than a partial text.
	f->seek(1);
	ReportCapture capture;
	EXPECT_EQ(f->get_as_utf8_string(), "");
	EXPECT_EQ(capture.last().condition, "Condition \"r != len\" is true. Returned: String()");
	free_object(f);

	tmp.write("bad.txt", "\xFF\xFE");
	f = open("bad.txt", FileAccess::READ);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->get_as_utf8_string(), ""); // Not UTF-8.
	free_object(f);
}

// ---- Whole-file helpers ----

// A file that promises more bytes than it holds, as a file shrinking while it is read.
class ShrinkingFile : public FileAccessUnix {
public:
	// The excess makes a reader ask for bytes that never come, while the reads themselves behave
	// as usual.
	virtual uint64_t get_len() const override { return FileAccessUnix::get_len() + 100; }
};

// A file whose reads deliver at most 1000 bytes per call, as a pipe or network file.
class TricklingFile : public FileAccessUnix {
public:
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override {
		// Asking for less is no error: the caller gets a short count and has to call again for the
		// rest.
		return FileAccessUnix::get_buffer(p_dst, MIN(p_length, uint64_t(1000)));
	}
};

TEST_F(FileAccessTest, FileAsArrayReturnsTheBytesOrFailsVisibly) {
	std::string content(70000, '\0');
	for (size_t i = 0; i < content.size(); i++) {
		content[i] = char(i * 7);
	}
	tmp.write("data.bin", content);

	Error err = FAILED;
	Vector<uint8_t> data = FileAccess::get_file_as_array(path("data.bin"), &err);
	EXPECT_EQ(err, OK);
	ASSERT_EQ(data.size(), 70000);
	EXPECT_EQ(memcmp(data.ptr(), content.data(), content.size()), 0);

	// Short reads are read on, not returned as the whole file.
	FileAccess::make_default<TricklingFile>(FileAccess::ACCESS_FILESYSTEM);
	// At most 1000 bytes come per call, so the 70000 take at least 70 reads.
	data = FileAccess::get_file_as_array(path("data.bin"), &err);
	EXPECT_EQ(err, OK);
	EXPECT_EQ(data.size(), 70000);

	ReportCapture capture;
	FileAccess::make_default<ShrinkingFile>(FileAccess::ACCESS_FILESYSTEM);
	// The length claims 70100 bytes but reading ends at 70000. The result is empty with an error,
	// not the bytes that did arrive.
	data = FileAccess::get_file_as_array(path("data.bin"), &err);
	EXPECT_EQ(data.size(), 0);
	EXPECT_EQ(err, ERR_FILE_CANT_READ);
	EXPECT_EQ(capture.count(), 1u);

	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	data = FileAccess::get_file_as_array(path("missing.bin"), &err);
	EXPECT_EQ(data.size(), 0);
	EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: Vector<uint8_t>()");
}

TEST_F(FileAccessTest, DigestsCoverTheWholeFile) {
	tmp.write("abc.txt", "abc");
	tmp.write("empty.txt", "");
	// The expected values for abc and for empty input are the widely published ones of MD5 and
	// SHA-256, independent of the engine's code.
	EXPECT_EQ(FileAccess::get_md5(path("abc.txt")), "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(FileAccess::get_sha256(path("abc.txt")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
	EXPECT_EQ(FileAccess::get_md5(path("empty.txt")), "d41d8cd98f00b204e9800998ecf8427e");
	// A missing file gives an empty string, so it stays distinct from an empty file, which has a
	// digest of its own.
	EXPECT_EQ(FileAccess::get_md5(path("missing.txt")), "");
	EXPECT_EQ(FileAccess::get_sha256(path("missing.txt")), "");

	// Several chunks, read by a file that hands out little at a time: the digest must
	// not stop at the first short read.
	std::string content(100000, 'q');
	tmp.write("big.bin", content);
	unsigned char md5[16];
	// The reference digest is computed in one call from memory, so it does not depend on how the
	// file is cut into chunks.
	ASSERT_EQ(CryptoCore::md5(reinterpret_cast<const uint8_t *>(content.data()), int(content.size()), md5), OK);
	char hex[33];
	for (int i = 0; i < 16; i++) {
		// Each step writes two digits and a terminator, and the next step overwrites that
		// terminator. The last one lands at index 32, which is why hex has 33 places.
		snprintf(hex + i * 2, 3, "%02x", md5[i]);
	}
	FileAccess::make_default<TricklingFile>(FileAccess::ACCESS_FILESYSTEM);
	EXPECT_EQ(FileAccess::get_md5(path("big.bin")), hex);

	// A file that ends before its length is no digest at all.
	ReportCapture capture;
	FileAccess::make_default<ShrinkingFile>(FileAccess::ACCESS_FILESYSTEM);
	EXPECT_EQ(FileAccess::get_md5(path("big.bin")), "");
	EXPECT_EQ(FileAccess::get_sha256(path("big.bin")), "");
	// One report from each of the two digests.
	EXPECT_EQ(capture.count(), 2u);
}

TEST_F(FileAccessTest, ModifiedTimeAndPermissionsGoThroughTheBackEndOfThePath) {
	tmp.write("f.txt", "x");
	EXPECT_GT(FileAccess::get_modified_time(path("f.txt")), 0u);
	EXPECT_EQ(FileAccess::set_unix_permissions(path("f.txt"), 0640), OK);
	struct stat st;
	ASSERT_EQ(stat((tmp / "f.txt").c_str(), &st), 0);
	// The mask drops the file type bits that st_mode also carries.
	EXPECT_EQ(st.st_mode & 0777, 0640u);

	// With no back end to ask, each helper reports and returns its own failure value: 0 for the
	// time, an error for the permissions. TearDown restores the function.
	FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, nullptr);
	ReportCapture capture;
	EXPECT_EQ(FileAccess::get_modified_time(path("f.txt")), 0u);
	EXPECT_EQ(capture.last().condition, "Condition \"!fa\" is true. Returned: 0");
	EXPECT_EQ(FileAccess::set_unix_permissions(path("f.txt"), 0600), ERR_CANT_CREATE);
	EXPECT_EQ(capture.last().condition, "Condition \"!fa\" is true. Returned: ERR_CANT_CREATE");
}

// ---- Factory and paths ----

TEST_F(FileAccessTest, FactoryChoosesTheAccessTypeByPrefix) {
	struct Case {
		const char *path;
		FileAccess::AccessType type;
	};
	const Case cases[] = {
		{ "res://a.txt", FileAccess::ACCESS_RESOURCES },
		{ "user://a.txt", FileAccess::ACCESS_USERDATA },
		{ "/tmp/a.txt", FileAccess::ACCESS_FILESYSTEM },
		{ "relative.txt", FileAccess::ACCESS_FILESYSTEM },
	};
	for (const Case &c : cases) {
		// The object is only created, not opened, so none of these files has to exist. Any path
		// without one of the two schemes belongs to the file system.
		FileAccess *f = FileAccess::create_for_path(c.path);
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(f->get_access_type(), c.type) << c.path;
		EXPECT_FALSE(f->is_open());
		free_object(f);
	}

	tmp.write("there.txt", "x");
	EXPECT_TRUE(FileAccess::exists(path("there.txt")));
	EXPECT_FALSE(FileAccess::exists(path("missing.txt")));
	EXPECT_FALSE(FileAccess::exists(S(tmp.path()))); // A directory is not a file.

	// Set to OK so that the error checked below must come from open.
	Error err = OK;
	EXPECT_EQ(FileAccess::open(path("missing.txt"), FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
}

TEST_F(FileAccessTest, PathsThatClimbOutOfTheirRootAreFound) {
	struct Case {
		const char *rest;
		bool leaves;
	};
	const Case cases[] = {
		{ "a/b", false },
		{ "a/../b", false },
		{ "a/./../b/..", false },
		{ "..", true },
		{ "../x", true },
		{ "a/../../x", true },
		{ "a\\..\\..\\x", true },
		{ "a//..//..", true },
		{ "...", false },
		{ "..a/b", false },
		{ "", false },
	};
	// What matters is the depth along the way, not where the path ends: a/../../x goes 1, 0, -1
	// and so leaves, while a/./../b/.. never drops below 0. Empty parts between slashes do not
	// count, backslashes separate like slashes, and names such as ... or ..a are ordinary.
	for (const Case &c : cases) {
		EXPECT_EQ(FileAccess::path_leaves_root(c.rest), c.leaves) << c.rest;
	}
}

TEST_F(FileAccessTest, ResourcePathsResolveInsideTheResourceDirectoryOnly) {
	// The object is not handed to the file class, yet fix_path takes the resource directory from
	// it, so it has to live as long as the paths are resolved.
	ProjectSettings settings;
	settings.set_resource_path(S(tmp.path()));
	FileAccess *fa = FileAccess::create(FileAccess::ACCESS_RESOURCES);
	ASSERT_NE(fa, nullptr);

	String dir = S(tmp.path());
	EXPECT_EQ(fa->fix_path("res://a/b.txt"), dir + "/a/b.txt");
	EXPECT_EQ(fa->fix_path("res://a\\b.txt"), dir + "/a/b.txt");
	EXPECT_EQ(fa->fix_path("res://a/../b.txt"), dir + "/b.txt");
	// Only the leading scheme stands for the directory.
	EXPECT_EQ(fa->fix_path("res://x/res://y"), dir + "/x/res:/y");
	// Other paths are the file system's.
	EXPECT_EQ(fa->fix_path("/etc/passwd"), "/etc/passwd");

	ReportCapture capture;
	// A path that climbs out gives an empty string and one report. The second path first returns
	// to the root through a and only then climbs above it.
	EXPECT_EQ(fa->fix_path("res://../secret"), "");
	EXPECT_EQ(fa->fix_path("res://a/../../secret"), "");
	EXPECT_EQ(capture.count(), 2u);

	// Refused paths do not open.
	tmp.write("inside.txt", "x");
	EXPECT_EQ(fa->reopen("res://inside.txt", FileAccess::READ), OK);
	fa->close();
	// The error is a bad path, not a missing file, which shows that the path was refused before
	// the file system was asked for it.
	EXPECT_EQ(fa->reopen("res://../inside.txt", FileAccess::READ), ERR_FILE_BAD_PATH);
	free_object(fa);

	// Without a resource directory, the scheme is removed and the path is relative.
	settings.set_resource_path("");
	fa = FileAccess::create(FileAccess::ACCESS_RESOURCES);
	EXPECT_EQ(fa->fix_path("res://icon.png"), "icon.png");
	free_object(fa);
}

TEST_F(FileAccessTest, UserPathsResolveInsideTheUserDataDirectoryOnly) {
	EXPECT_EQ(FileAccess::fix_root_path("user://save/slot1.dat", 7, "/home/u/data"), "/home/u/data/save/slot1.dat");
	// With nothing after the scheme, the result is the directory with a slash at its end.
	EXPECT_EQ(FileAccess::fix_root_path("user://", 7, "/home/u/data"), "/home/u/data/");
	// With no directory to resolve against, only the scheme is cut off and the path stays
	// relative.
	EXPECT_EQ(FileAccess::fix_root_path("user://a", 7, ""), "a");

	ReportCapture capture;
	EXPECT_EQ(FileAccess::fix_root_path("user://../../etc/passwd", 7, "/home/u/data"), "");
	EXPECT_EQ(capture.count(), 1u);

	FileAccess *fa = FileAccess::create(FileAccess::ACCESS_USERDATA);
	ASSERT_NE(fa, nullptr);
	// The same rule has to hold when the path goes through an object of the user data type. The
	// capture is still the one from above, so the count rises to 2.
	EXPECT_EQ(fa->fix_path("user://../x"), "");
	EXPECT_EQ(capture.count(), 2u);
	free_object(fa);
}

} // namespace
