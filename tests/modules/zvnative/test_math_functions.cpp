// The colour, vector, quaternion, basis, plane, rectangle, box, handle and transform
// families, and the later rows of versions 1.1 and 1.2, driven from C by a test library
// (libs/zvn_math_rows.c) and compared with numpy in 32-bit floats
// (math_rows_expected.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/os/memory.h"
#include "modules/zvnative/native_api_table.h"
#include "tests/modules/zvnative/native_rows_test_support.h"
#include "tests/test_utils.h"

namespace {

using zvn_rows_test::PrintedLines;

// The numbers of a "label: numbers" line, and its label.
bool split_line(const std::string &p_line, std::string &r_label, std::vector<std::string> &r_words) {
	const size_t colon = p_line.find(": ");
	if (colon == std::string::npos) {
		return false;
	}
	r_label = p_line.substr(0, colon);
	std::istringstream words(p_line.substr(colon + 2));
	std::string word;
	r_words.clear();
	while (words >> word) {
		r_words.push_back(word);
	}
	return true;
}

// Numbers agree within 2e-5 of the larger of 1 and the expected size: the rows compute
// in single precision, numpy's reference mostly in double; texts and integers exactly.
void expect_close_lines(const std::vector<std::string> &p_lines, const std::vector<std::string> &p_expected) {
	ASSERT_EQ(p_lines.size(), p_expected.size());
	for (size_t i = 0; i < p_expected.size(); i++) {
		std::string label, expected_label;
		std::vector<std::string> got, want;
		ASSERT_TRUE(split_line(p_lines[i], label, got)) << p_lines[i];
		ASSERT_TRUE(split_line(p_expected[i], expected_label, want)) << p_expected[i];
		ASSERT_EQ(label, expected_label) << "line " << i;
		bool numeric = got.size() == want.size();
		for (size_t k = 0; numeric && k < want.size(); k++) {
			char *end_got = nullptr;
			char *end_want = nullptr;
			const double g = strtod(got[k].c_str(), &end_got);
			const double w = strtod(want[k].c_str(), &end_want);
			if (*end_got || *end_want || want[k].rfind("0x", 0) == 0) {
				numeric = false;
				break;
			}
			EXPECT_LE(std::fabs(g - w), 2e-5 * std::fmax(1.0, std::fabs(w))) << p_lines[i] << "\nwanted " << p_expected[i];
		}
		if (!numeric) {
			EXPECT_EQ(p_lines[i], p_expected[i]) << "line " << i;
		}
	}
}

TEST(NativeMathRows, EveryFamilyFromCMatchesNumpy) {
	void *library = zvn_rows_test::open_test_library("zvn_math_rows.so");
	ASSERT_NE(library, nullptr) << dlerror();
	typedef void (*Run)(const zarvo_core_api_struct *, const void *);
	Run run = reinterpret_cast<Run>(dlsym(library, "zvn_math_rows_run"));
	ASSERT_NE(run, nullptr);

	Object *plain = new_object<Object>();
	const uint64_t live_before = Memory::get_live_blocks();
	std::vector<std::string> lines;
	ReportCapture reports;
	{
		PrintedLines printed;
		run(NativeApiTable::get_core_api(), plain);
		lines = printed.lines;
	}
	EXPECT_EQ(Memory::get_live_blocks(), live_before);
	free_object(plain);
	dlclose(library);

	const std::vector<std::string> expected = zvn_rows_test::python_lines("math_rows_expected.py");
	ASSERT_GT(expected.size(), 400u);
	expect_close_lines(lines, expected);

	// Out-of-range component, row and corner indices are reported and never read; the
	// deprecation warning of gray comes once; no row is a stand-in any more.
	const std::string conditions = zvn_rows_test::all_reports(reports);
	for (const char *text : {
				 "set_axis|Index p_axis = 3 is out of bounds (3 = 3).",
				 "get_axis|Index p_axis = 5 is out of bounds (3 = 3).",
				 "get_axis|Index p_axis = -1 is out of bounds (3 = 3).",
				 "get_axis|Index p_axis = 3 is out of bounds (3 = 3).",
				 "get_row|Index p_row = -1 is out of bounds (3 = 3).",
				 "set_axis|Index p_axis = 7 is out of bounds (3 = 3).",
				 "set_row|Index p_row = -4 is out of bounds (3 = 3).",
				 "get_endpoint|Method failed. Returning: Vector3()",
		 }) {
		EXPECT_NE(conditions.find(text), std::string::npos) << text << "\n" << conditions;
	}
	int gray_warnings = 0;
	int endpoint_reports = 0;
	for (const ReportCapture::Report &r : reports.reports) {
		if (r.function == "gray") {
			gray_warnings++;
			EXPECT_EQ(r.file, "core/color");
			EXPECT_EQ(r.line, 453);
			EXPECT_EQ(r.kind, ERR_KIND_WARNING);
			EXPECT_EQ(r.message, "'Color.gray()' is deprecated and will be removed in a future version. Use 'Color.v' for "
								 "a better grayscale approximation.");
		}
		if (r.function == "get_endpoint") {
			endpoint_reports++;
			EXPECT_EQ(r.file, "./core/math/aabb.h");
			EXPECT_EQ(r.line, 207);
		}
	}
	EXPECT_EQ(gray_warnings, 1);
	EXPECT_EQ(endpoint_reports, 2);
	EXPECT_EQ(conditions.find("not available"), std::string::npos) << conditions;
	EXPECT_EQ(conditions.find("FATAL"), std::string::npos) << conditions;
}

// The records are opaque byte arrays so that a colour comes back in the integer
// registers; a library that declares it as a structure of floats reads the floating-point
// registers instead and gets something else than the inverted colour.
TEST(NativeMathRows, AColourDeclaredAsFloatsComesBackWrong) {
	void *library = zvn_rows_test::open_test_library("zvn_math_rows.so");
	ASSERT_NE(library, nullptr) << dlerror();
	typedef void (*Run)(const zarvo_core_api_struct *, float *);
	Run run = reinterpret_cast<Run>(dlsym(library, "zvn_math_rows_float_declared"));
	ASSERT_NE(run, nullptr);
	float got[4] = { 0, 0, 0, 0 };
	run(NativeApiTable::get_core_api(), got);
	dlclose(library);
	const float inverted[4] = { 0.75f, 0.5f, 0.25f, 1.0f };
	bool all_equal = true;
	for (int i = 0; i < 4; i++) {
		all_equal = all_equal && got[i] == inverted[i];
	}
	EXPECT_FALSE(all_equal);
}

} // namespace
