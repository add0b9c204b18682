#include <gtest/gtest.h>

#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "tests/core/variant_call_test_support.h"

TEST(VariantCallPool, IndexRulesAndResizing) {
	const Variant ints = make_pool<int>({ 1, 2, 3 });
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
	call_method(self, "append_array", { self });
	EXPECT_EQ(text(self), "[1, 2, 1, 2]");
}

TEST(VariantCallPool, ChangesNeverReachOtherHoldersOfTheBuffer) {
	struct Change {
		const char *method;
		std::vector<Variant> args;
	};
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
		const Variant other = value;
		call_method(value, change.method, change.args);
		EXPECT_NE(text(value), "[1, 2]") << change.method;
		EXPECT_EQ(text(other), "[1, 2]") << change.method;
	}
}

TEST(VariantCallPool, Join) {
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
		std::u32string expected;
		const char *printed; // the Unicode error line, if any
	};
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
		testing::internal::CaptureStdout();
		const String result = call_method(self, c.method);
		const std::string printed = testing::internal::GetCapturedStdout();
		ASSERT_EQ(size_t(result.length()), c.expected.size());
		for (size_t i = 0; i < c.expected.size(); i++) {
			EXPECT_EQ(uint32_t(result[int(i)]), uint32_t(c.expected[i]));
		}
		if (c.printed) {
			EXPECT_NE(printed.find(std::string("Unicode error: ") + c.printed), std::string::npos) << printed;
		}
	}
}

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
		EXPECT_EQ(shown(call_method(bytes, "decompress", { size })), "[]");
		EXPECT_EQ(capture.last().function, "_call_PoolByteArray_decompress");
		EXPECT_EQ(capture.last().condition, "Method failed.");
	}
	EXPECT_EQ(shown(call_method(bytes, "decompress", { 16, 1 })), "[]");
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_UNAVAILABLE");
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(shown(bytes), "[1, 2, 3]");
}
