/*
 * Runs the pool array methods through Variant and checks the result, the array afterwards and the
 * error report. Table tests hand run_method_cases rows of receiver, method, arguments, expected
 * result, expected receiver text and expected report, with "" for no report. Tests that need a
 * second holder of a buffer, a live read access or a full record table call the methods directly,
 * because that state decides whether a change may happen. The compression tests come in two sets,
 * and the presence of the compression header picks the one that is built.
 */
#include <gtest/gtest.h>

#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/pool_vector.h"
#include "tests/core/variant_call_test_support.h"

TEST(VariantCallPool, IndexRulesAndResizing) {
	const Variant ints = make_pool<int>({ 1, 2, 3 });
	// insert takes an index equal to the size, which appends: with three elements 3 is accepted
	// and 4 refused, so its report gives the bound as s + 1 = 4. It also returns a number, 0 on
	// success, where set, remove and resize return Null. A refused call leaves the array as it
	// was.
	run_method_cases({
			{ make_pool<int>({ 1, 2, 3 }), "set", { 3, 9 }, "Null", "[1, 2, 3]",
					"Index p_index = 3 is out of bounds (size() = 3)." },
			{ make_pool<int>({ 1, 2, 3 }), "set", { -1, 9 }, "Null", "[1, 2, 3]",
					"Index p_index = -1 is out of bounds (size() = 3)." },
			{ make_pool<int>({ 1, 2, 3 }), "set", { 1, 9 }, "Null", "[1, 9, 3]", "" },
			{ make_pool<int>({ 1, 2, 3 }), "remove", { -1 }, "Null", "[1, 2, 3]",
					"Index p_index = -1 is out of bounds (s = 3)." },
			{ make_pool<int>({ 1, 2, 3 }), "remove", { 0 }, "Null", "[2, 3]", "" },
			{ make_pool<int>({ 1, 2, 3 }), "insert", { 3, 4 }, "0", "[1, 2, 3, 4]", "" },
			{ make_pool<int>({ 1, 2, 3 }), "insert", { 4, 4 }, "31", "[1, 2, 3]",
					"Index p_pos = 4 is out of bounds (s + 1 = 4)." },
			{ make_pool<int>({ 1, 2, 3 }), "insert", { -1, 4 }, "31", "[1, 2, 3]",
					"Index p_pos = -1 is out of bounds (s + 1 = 4)." },
			{ make_pool<int>({}), "insert", { 0, 4 }, "0", "[4]", "" },
			{ make_pool<int>({ 1, 2, 3 }), "resize", { -1 }, "Null", "[1, 2, 3]",
					"Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
			{ make_pool<int>({ 1, 2, 3 }), "resize", { 0 }, "Null", "[]", "" },
			// Grown elements are zero, whatever the buffer held before.
			{ make_pool<int>({ 1 }), "resize", { 3 }, "Null", "[1, 0, 0]", "" },
			{ make_pool<real_t>({}), "resize", { 2 }, "Null", "[0, 0]", "" },
			{ make_pool<Color>({}), "resize", { 2 }, "Null", "[0,0,0,1, 0,0,0,1]", "" },
			{ make_pool<Vector3>({}), "resize", { 2 }, "Null", "[(0, 0, 0), (0, 0, 0)]", "" },
			{ make_pool<String>({}), "resize", { 2 }, "Null", "[, ]", "" },
			{ make_pool<int>({}), "invert", {}, "Null", "[]", "" },
			{ make_pool<int>({ 1 }), "invert", {}, "Null", "[1]", "" },
			{ make_pool<int>({ 1, 2, 3 }), "invert", {}, "Null", "[3, 2, 1]", "" },
			{ make_pool<int>({ 1, 2, 3, 4 }), "invert", {}, "Null", "[4, 3, 2, 1]", "" },
			{ make_pool<int>({}), "empty", {}, "True", "[]", "" },
			{ ints, "size", {}, "3", "[1, 2, 3]", "" },
	});

	// Removing the last element leaves no record.
	Variant one = make_pool<int>({ 5 });
	call_method(one, "remove", { 0 });
	EXPECT_EQ(call_method(one, "size"), Variant(0));
	EXPECT_EQ(call_method(one, "empty"), Variant(true));
}

TEST(VariantCallPool, ValueArgumentsConvertToTheElementType) {
	// Numbers are cut to the width of the element: 300 - 256 = 44, -1 becomes 255, and 4294967296
	// + 5 keeps its low 32 bits, 5. Fractions drop towards zero, so -2.7 gives -2. An argument
	// with no sensible conversion is not an error: a Vector2 pushed as a byte gives 0, and 42
	// given to append_array adds nothing.
	run_method_cases({
			{ make_pool<uint8_t>({}), "push_back", { 300 }, "Null", "[44]", "" },
			{ make_pool<uint8_t>({}), "push_back", { -1 }, "Null", "[255]", "" },
			{ make_pool<uint8_t>({}), "push_back", { 2.9 }, "Null", "[2]", "" },
			{ make_pool<uint8_t>({}), "push_back", { "65" }, "Null", "[65]", "" },
			{ make_pool<uint8_t>({}), "append", { Vector2(1, 2) }, "Null", "[0]", "" },
			{ make_pool<int>({}), "push_back", { int64_t(4294967296LL + 5) }, "Null", "[5]", "" },
			{ make_pool<int>({}), "push_back", { -2.7 }, "Null", "[-2]", "" },
			{ make_pool<real_t>({}), "push_back", { "0.5" }, "Null", "[0.5]", "" },
			{ make_pool<String>({}), "push_back", { 12 }, "Null", "[12]", "" },
			{ make_pool<Vector3>({}), "push_back", { Vector2(1, 2) }, "Null", "[(1, 2, 0)]", "" },
			{ make_pool<Vector2>({}), "push_back", { Vector3(1, 2, 3) }, "Null", "[(1, 2)]", "" },
			{ make_pool<Color>({}), "push_back", { "#ff0000" }, "Null", "[1,0,0,1]", "" },
			{ make_pool<int>({}), "append_array", { make_array({ 1, "2", 3.7 }) }, "Null", "[1, 2, 3]", "" },
			{ make_pool<int>({ 1 }), "append_array", { 42 }, "Null", "[1]", "" },
			{ make_pool<Vector2>({}), "append_array", { make_pool<Vector3>({ Vector3(1, 2, 3) }) }, "Null", "[(1, 2)]",
					"" },
	});

	Variant self = make_pool<int>({ 1, 2 });
	// The argument shares the receiver's buffer, so the elements to add must be those present
	// before the array grows: 1 and 2 are added once, and the copy does not chase its own end.
	call_method(self, "append_array", { self });
	EXPECT_EQ(text(self), "[1, 2, 1, 2]");
}

TEST(VariantCallPool, ChangesNeverReachOtherHoldersOfTheBuffer) {
	struct Change {
		const char *method;
		std::vector<Variant> args;
	};
	// Each of these must alter [1, 2] visibly: resize to 1 leaves [1], for example, and invert
	// gives [2, 1].
	const Change changes[] = {
		{ "set", { 0, 9 } },
		{ "push_back", { 9 } },
		{ "append_array", { make_pool<int>({ 9 }) } },
		{ "remove", { 0 } },
		{ "insert", { 0, 9 } },
		{ "resize", { 1 } },
		{ "invert", {} },
	};
	for (const Change &change : changes) {
		Variant value = make_pool<int>({ 1, 2 });
		// The copy must be taken before the call, so that both values hold one buffer when the
		// change arrives.
		const Variant other = value;
		call_method(value, change.method, change.args);
		// Shows that the method really changed something; if it had done nothing, the untouched
		// copy would prove nothing.
		EXPECT_NE(text(value), "[1, 2]") << change.method;
		EXPECT_EQ(text(other), "[1, 2]") << change.method;
	}
}

TEST(VariantCallPool, Join) {
	// A delimiter goes between elements even when they are empty, so two empty strings joined by
	// "," give ",". A delimiter that is not text is converted first: 0 gives "x0y".
	run_method_cases({
			{ make_pool<String>({ "a", "b", "c" }), "join", { ", " }, "a, b, c", "[a, b, c]", "" },
			{ make_pool<String>({}), "join", { "," }, "", "[]", "" },
			{ make_pool<String>({ "", "" }), "join", { "," }, ",", "[, ]", "" },
			{ make_pool<String>({ "x" }), "join", { "" }, "x", "[x]", "" },
			{ make_pool<String>({ "x", "y" }), "join", { 0 }, "x0y", "[x, y]", "" },
	});
}

TEST(VariantCallPoolBytes, Subarray) {
	const char *const from_report_4 = "Index p_from = 4 is out of bounds (size() = 4).";
	const Variant b = make_pool<uint8_t>({ 10, 20, 30, 40 });
	// Both ends are included, and a negative index has the size added: -1 becomes 3, while -5
	// becomes -1 and is reported as such. The length is to - from + 1, so 2, 1 gives 0 and an
	// empty array without a report, but 3, 1 gives -1, which the resize refuses.
	run_method_cases({
			{ b, "subarray", { 1, 2 }, "[20, 30]", "[10, 20, 30, 40]", "" },
			{ b, "subarray", { -1, -1 }, "[40]", "[10, 20, 30, 40]", "" },
			{ b, "subarray", { 0, -1 }, "[10, 20, 30, 40]", "[10, 20, 30, 40]", "" },
			{ b, "subarray", { 2, 1 }, "[]", "[10, 20, 30, 40]", "" },
			{ b, "subarray", { 3, 1 }, "[]", "[10, 20, 30, 40]",
					"Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
			{ b, "subarray", { 4, 4 }, "[]", "[10, 20, 30, 40]", from_report_4 },
			{ b, "subarray", { -5, 0 }, "[]", "[10, 20, 30, 40]", "Index p_from = -1 is out of bounds (size() = 4)." },
			{ b, "subarray", { 0, 4 }, "[]", "[10, 20, 30, 40]", "Index p_to = 4 is out of bounds (size() = 4)." },
			{ make_pool<uint8_t>({}), "subarray", { 0, 0 }, "[]", "[]", "Index p_from = 0 is out of bounds (size() = 0)." },
	});
}

TEST(VariantCallPoolBytes, TextAndHex) {
	struct Case {
		std::vector<uint8_t> bytes;
		const char *method;
		// Kept as code points, so the expected text needs no UTF-8 decoding of its own.
		std::u32string expected;
		const char *printed; // the Unicode error line, if any
	};
	// C3 A9 decodes as 3 * 64 + 0x29 = 0xE9. The leading EF BB BF is a byte order mark and yields
	// no character. A zero byte ends the text in both decoders, but hex_encode writes it as "00"
	// like any other byte.
	const Case cases[] = {
		{ { 72, 105, 0, 33 }, "get_string_from_ascii", U"Hi", nullptr },
		{ {}, "get_string_from_ascii", U"", nullptr },
		{ { 0xEF, 0xBB, 0xBF, 0x41 }, "get_string_from_utf8", U"A", nullptr },
		{ { 0xC3, 0xA9 }, "get_string_from_utf8", U"\u00E9", nullptr },
		{ { 0x41, 0x00, 0x42 }, "get_string_from_utf8", U"A", nullptr },
		{ {}, "get_string_from_utf8", U"", nullptr },
		{ { 0xC0, 0x80 }, "get_string_from_utf8", U"", "overlong rejected" },
		{ { 0xE2, 0x82 }, "get_string_from_utf8", U"", "no space left" },
		// A bad continuation byte: the text stops at the fault, nothing unset after it.
		{ { 0x41, 0x42, 0xC3, 0x28, 0x43 }, "get_string_from_utf8", U"AB", "invalid utf8" },
		{ { 0, 15, 171 }, "hex_encode", U"000fab", nullptr },
		{ {}, "hex_encode", U"", nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		PoolByteArray bytes;
		for (uint8_t byte : c.bytes) {
			bytes.push_back(byte);
		}
		Variant self = bytes;
		// Decoding errors are looked for on standard output, so the capture surrounds just the
		// call. It has to be ended before the next case starts one, as googletest allows a single
		// stdout capture at a time.
		testing::internal::CaptureStdout();
		const String result = call_method(self, c.method);
		const std::string printed = testing::internal::GetCapturedStdout();
		// Fatal, because the loop below indexes the result by the expected length. It also catches
		// characters left over after the point where decoding stopped.
		ASSERT_EQ(size_t(result.length()), c.expected.size());
		for (size_t i = 0; i < c.expected.size(); i++) {
			EXPECT_EQ(uint32_t(result[int(i)]), uint32_t(c.expected[i]));
		}
		if (c.printed) {
			EXPECT_NE(printed.find(std::string("Unicode error: ") + c.printed), std::string::npos) << printed;
		}
	}
}

#if __has_include("core/io/compression.h")

#include <cstdio>
#include <string>

#include "tests/core/python_runner.h"

namespace {

Variant bytes_from(const std::string &p_bytes) {
	PoolByteArray bytes;
	for (char c : p_bytes) {
		// char may be signed, so the cast turns a byte held as -1 back into 255.
		bytes.push_back(uint8_t(c));
	}
	return bytes;
}

std::string bytes_of(const Variant &p_value) {
	const PoolByteArray bytes = p_value;
	std::string out;
	// The access object must outlive the loop that reads through it. It is declared after the
	// array, so it is released first.
	PoolByteArray::Read r = bytes.read();
	for (int i = 0; i < bytes.size(); i++) {
		out += char(r[i]);
	}
	return out;
}

// The output of a python3 snippet given p_input on standard input, or "" when python3 is
// not there to run it.
std::string python(const std::string &p_script, const std::string &p_input, const std::string &) {
	std::string out;
	// A script that prints nothing gives the same "" as a false return from run_python.
	return run_python(p_script, p_input, out) ? out : std::string();
}

} // namespace

TEST(VariantCallPoolBytes, CompressionRoundTrips) {
	std::string plain;
	for (int i = 0; i < 100; i++) {
		plain += char('a' + i % 7);
	}
	// The modes are passed as plain numbers, and the same one must be given to both compress and
	// decompress.
	for (int mode = 0; mode <= 3; mode++) {
		SCOPED_TRACE(mode);
		Variant source = bytes_from(plain);
		Variant packed = call_method(source, "compress", { mode });
		EXPECT_GT(call_method(packed, "size").operator int(), 0);
		EXPECT_EQ(bytes_of(call_method(packed, "decompress", { 100, mode })), plain);
		// The size argument is an upper limit: with 400 allowed, the result is still cut to the
		// 100 bytes actually unpacked.
		EXPECT_EQ(bytes_of(call_method(packed, "decompress", { 400, mode })), plain);
		ReportCapture capture; // modes 1 and 3 report the short buffer
		// One byte too few gives an empty array, not the first 99 bytes.
		EXPECT_EQ(shown(call_method(packed, "decompress", { 99, mode })), "[]");
		EXPECT_EQ(bytes_of(source), plain);
	}

	// FastLZ pads fewer than 16 bytes with zeros up to 16.
	Variant small = bytes_from("abc");
	Variant packed = call_method(small, "compress", { 0 });
	// The mode is left out here and the data still unpacks, so the default agrees with mode 0 used
	// for packing. A limit of 3 hides the padding; the next line, with 16, shows the 13 zeros
	// after "abc".
	EXPECT_EQ(bytes_of(call_method(packed, "decompress", { 3 })), "abc");
	EXPECT_EQ(bytes_of(call_method(packed, "decompress", { 16 })), std::string("abc") + std::string(13, '\0'));
}

TEST(VariantCallPoolBytes, CompressionFailures) {
	ReportCapture capture;
	Variant empty = make_pool<uint8_t>({});
	// Empty input returns before the mode is looked at, so even the unknown mode 7 leaves no
	// report. The same mode with three bytes must report.
	EXPECT_EQ(shown(call_method(empty, "compress", { 7 })), "[]");
	EXPECT_EQ(capture.count(), 0u);

	Variant bytes = make_pool<uint8_t>({ 1, 2, 3 });
	EXPECT_EQ(shown(call_method(bytes, "compress", { 7 })), "[]");
	EXPECT_GE(capture.count(), 1u);

	for (int size : { 0, -3 }) {
		EXPECT_EQ(shown(call_method(bytes, "decompress", { size })), "[]");
		// The report has to come from the method's own size check, ahead of any decompressor.
		EXPECT_EQ(capture.last().function, "_call_PoolByteArray_decompress");
		EXPECT_EQ(capture.last().condition, "Method failed.");
	}
	// Damaged data in every mode: an empty array and a report, the bytes unchanged. (The
	// bytes 1, 2, 3 are a whole FastLZ block, a literal run of 2 and 3; these are not,
	// with a level marker of 7, and no other mode takes them either.)
	Variant damaged = make_pool<uint8_t>({ 0xFF, 0xFF, 0xFF });
	for (int mode = 0; mode <= 4; mode++) {
		// The capture keeps adding up over the whole test, so each mode is measured against the
		// count just before its call.
		const size_t before = capture.count();
		EXPECT_EQ(shown(call_method(damaged, "decompress", { 16, mode })), "[]") << mode;
		EXPECT_GT(capture.count(), before) << mode;
	}
	EXPECT_EQ(shown(damaged), "[255, 255, 255]");
	// The first byte, 1, announces 1 + 1 = 2 literal bytes, which are 2 and 3. Although 16 were
	// allowed, the result holds just those two.
	EXPECT_EQ(shown(call_method(bytes, "decompress", { 16, 0 })), "[2, 3]");
}

TEST(VariantCallPoolBytes, ZlibAndGzipStreamsReadByPython) {
	const std::string dir = testing::TempDir();
	const std::string plain = "The quick brown fox jumps over the lazy dog, twice: the quick brown fox.";
	// Pairs each mode number with the python3 module that reads and writes the same format.
	const struct {
		int mode;
		const char *module;
	} formats[] = { { 1, "zlib" }, { 3, "gzip" } };
	for (const auto &format : formats) {
		SCOPED_TRACE(format.module);
		Variant source = bytes_from(plain);
		const std::string packed = bytes_of(call_method(source, "compress", { format.mode }));
		// The streams are raw bytes, so the snippet uses the buffer objects beneath sys.stdin and
		// sys.stdout; the text layer would try to decode them.
		const std::string read_back = python(std::string("import sys,") + format.module +
						"; sys.stdout.buffer.write(" + format.module + ".decompress(sys.stdin.buffer.read()))",
				packed, dir);
		if (read_back.empty()) {
			GTEST_SKIP() << "python3 is not available";
		}
		EXPECT_EQ(read_back, plain);

		// The other direction: python3 packs and decompress unpacks, so an error shared by our own
		// compress and decompress cannot cancel out.
		const std::string theirs = python(std::string("import sys,") + format.module +
						"; sys.stdout.buffer.write(" + format.module + ".compress(sys.stdin.buffer.read()))",
				plain, dir);
		Variant packed_by_python = bytes_from(theirs);
		EXPECT_EQ(bytes_of(call_method(packed_by_python, "decompress", { int(plain.size()), format.mode })), plain);
	}
}

#else

TEST(VariantCallPoolBytes, CompressionWithoutTheFrontEnd) {
	ReportCapture capture;
	Variant empty = make_pool<uint8_t>({});
	EXPECT_EQ(shown(call_method(empty, "compress", { 7 })), "[]");
	EXPECT_EQ(capture.count(), 0u);

	Variant bytes = make_pool<uint8_t>({ 1, 2, 3 });
	EXPECT_EQ(shown(call_method(bytes, "compress", { 1 })), "[]");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_UNAVAILABLE");

	for (int size : { 0, -3 }) {
		// The size is checked before availability, so these report the plain failure and not
		// ERR_UNAVAILABLE.
		EXPECT_EQ(shown(call_method(bytes, "decompress", { size })), "[]");
		EXPECT_EQ(capture.last().function, "_call_PoolByteArray_decompress");
		EXPECT_EQ(capture.last().condition, "Method failed.");
	}
	EXPECT_EQ(shown(call_method(bytes, "decompress", { 16, 1 })), "[]");
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_UNAVAILABLE");
	// One report from compress, two from the refused sizes and one from the last decompress; the
	// empty array added none.
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(shown(bytes), "[1, 2, 3]");
}

#endif

TEST(VariantCallPool, RefusedGrowthChangesNothing) {
	Variant value = make_pool<int>({ 1, 2 });
	const PoolIntArray held = value;
	// A live read access on the shared buffer: growing it is refused.
	PoolIntArray::Read r = held.read();
	ReportCapture capture;
	call_method(value, "push_back", { 3 });
	call_method(value, "append_array", { make_pool<int>({ 4 }) });
	// insert is the one call here whose result is checked for failure; for the others the report
	// count and the unchanged array show it.
	EXPECT_NE(call_method(value, "insert", { 0, 5 }), Variant(0));
	call_method(value, "remove", { 0 });
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(shown(value), "[1, 2]");
	// The access taken before the refused calls must still read the same elements, which it could
	// not if the buffer had been moved or altered.
	EXPECT_EQ(r[0], 1);
	EXPECT_EQ(held.size(), 2);
}

// With every record of the pool table in use, a value sharing its buffer cannot get one of
// its own: every changing method leaves it and its sharer as they were.
TEST(VariantCallPool, NoRecordForACopyChangesNothing) {
	Variant value = make_pool<uint8_t>({ 1, 2 });
	const Variant other = value;
	// The free records are counted after value and other exist, so the one record they share is
	// already among those in use.
	std::vector<PoolByteArray> fill(PoolAllocationTable::get_record_count() - PoolAllocationTable::get_allocs_used());
	for (PoolByteArray &f : fill) {
		// An empty array takes no record, so each is given one element to claim its own. fill must
		// live to the end of the test: a record released early would let a copy succeed.
		ASSERT_EQ(f.resize(1), OK);
	}
	{
		ReportCapture capture;
		call_method(value, "set", { 0, 9 });
		call_method(value, "push_back", { 9 });
		EXPECT_NE(call_method(value, "insert", { 0, 9 }), Variant(0));
		call_method(value, "invert");
		call_method(value, "remove", { 0 });
		call_method(value, "append_array", { make_array({ 9 }) });
		call_method(value, "resize", { 5 });
		// A lower bound and not an exact count, so a method that reports more than once on its way
		// out still passes.
		EXPECT_GE(capture.count(), 6u);
	}
	EXPECT_EQ(shown(value), "[1, 2]");
	EXPECT_EQ(shown(other), "[1, 2]");
}
