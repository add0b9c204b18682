// The array, dictionary and node path families, driven from C by a test library
// (libs/zvn_container_rows.c) and compared with python3's lists, dicts and JSON writer
// (container_rows_expected.py); and the rows from the pooled arrays and with script
// comparators, from C++.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/variant.h"
#include "modules/zvnative/native_api_table.h"
#include "modules/zvnative/table_functions/table_functions.h"
#include "tests/modules/zvnative/native_rows_test_support.h"
#include "tests/test_utils.h"

namespace {

using zvn_rows_test::PrintedLines;

// The cast changes only the pointer's type: decltype reads the signature of the function in
// zvn_rows, while the call still goes through the address stored in the table. The two signatures
// have to agree in how they pass arguments and results.
#define ZVN_ROW_OF(m_table, m_name) reinterpret_cast<decltype(&zvn_rows::m_name)>((m_table)->m_name)

const zarvo_core_api_struct *core() {
	return NativeApiTable::get_core_api();
}

TEST(NativeContainerRows, ArraysDictionariesAndPathsFromCMatchPython) {
	void *library = zvn_rows_test::open_test_library("zvn_container_rows.so");
	ASSERT_NE(library, nullptr) << dlerror();
	typedef void (*Run)(const zarvo_core_api_struct *);
	Run run = reinterpret_cast<Run>(dlsym(library, "zvn_container_rows_run"));
	ASSERT_NE(run, nullptr);

	// The baseline is taken before the library runs and compared after it is closed, so an array,
	// dictionary or path that the C side forgets to destroy shows up as a higher count.
	const uint64_t live_before = Memory::get_live_blocks();
	std::vector<std::string> lines;
	ReportCapture reports;
	{
		// The capture lives only in this block. Its lines are copied out before it ends, and the
		// block count below is read once it is gone.
		PrintedLines printed;
		run(core());
		lines = printed.lines;
	}
	dlclose(library);
	EXPECT_EQ(Memory::get_live_blocks(), live_before);

	const std::vector<std::string> expected = zvn_rows_test::python_lines("container_rows_expected.py");
	// If the script fails and prints nothing, an empty list could be compared with an empty list.
	// The lower bound makes that case fail here.
	ASSERT_GT(expected.size(), 60u);
	zvn_rows_test::expect_lines(lines, expected);

	// The reports are joined into one text and searched for "function|condition" pieces, so this
	// checks that each message occurs, not how often or in which order.
	const std::string conditions = zvn_rows_test::all_reports(reports);
	// pop_back of an empty array reports nothing; front does.
	ASSERT_GT(reports.count(), 0u);
	EXPECT_EQ(reports.reports[0].function, "front");
	for (const char *text : {
				 "front|Condition \"_p->array.size() == 0\" is true. Returned: Variant()",
				 "back|Condition \"_p->array.size() == 0\" is true. Returned: Variant()",
				 "Index p_pos = 6 is out of bounds (size() + 1 = 6).",
				 "remove|Index p_index = 99 is out of bounds (size() = 4).",
				 "set|Index p_index = 4 is out of bounds (size() = 4).",
				 "get|Index p_index = 4 is out of bounds (size() = 4).",
				 "operator[]|Index p_index = -1 is out of bounds (size() = 4).",
				 "Condition \"p_step == 0\" is true. Returned: new_arr",
				 "Index p_idx = 2 is out of bounds (data->path.size() = 2).",
				 "Index p_idx = 2 is out of bounds (data->subpath.size() = 2).",
				 "Condition \"!data\" is true. Returned: StringName()",
		 }) {
		EXPECT_NE(conditions.find(text), std::string::npos) << text << "\n" << conditions;
	}
	EXPECT_EQ(conditions.find("FATAL"), std::string::npos) << conditions;
	EXPECT_EQ(conditions.find("not available"), std::string::npos) << conditions;
}

// The value a row returned in an array record, which the helper then destroys.
Array taken(zarvo_array *p_record) {
	// The copy has to be made before the destroy row runs, because afterwards the record is raw
	// storage again and no longer holds an array.
	Array out = *reinterpret_cast<Array *>(p_record);
	ZVN_ROW_OF(core(), zarvo_array_destroy)(p_record);
	return out;
}

TEST(NativeContainerRows, ArraysFromPooledArraysHoldTheElementsAsValues) {
	// One uninitialised record serves all five constructor rows below. Each row builds an array in
	// it and taken() destroys that array, so the next row never writes over a live one.
	zarvo_array record;
	PoolVector<uint8_t> bytes;
	bytes.push_back(0);
	bytes.push_back(255);
	ZVN_ROW_OF(core(), zarvo_array_new_pool_byte_array)(&record, reinterpret_cast<const zarvo_pool_byte_array *>(&bytes));
	Array a = taken(&record);
	ASSERT_EQ(a.size(), 2);
	EXPECT_EQ(a[1].get_type(), Variant::INT);
	// The byte 255 has to arrive as 255; read as a signed byte it would be -1.
	EXPECT_EQ(int64_t(a[1]), 255);

	PoolVector<float> reals;
	reals.push_back(0.1f);
	ZVN_ROW_OF(core(), zarvo_array_new_pool_real_array)(&record, reinterpret_cast<const zarvo_pool_real_array *>(&reals));
	a = taken(&record);
	ASSERT_EQ(a.size(), 1);
	EXPECT_EQ(a[0].get_type(), Variant::REAL);
	// The expected value is the float widened to double, about 0.10000000149, and not the double
	// 0.1.
	EXPECT_EQ(double(a[0]), double(0.1f));

	// Texts share their buffers with the pooled array, which changes on its own after.
	PoolVector<String> texts;
	texts.push_back("shared");
	ZVN_ROW_OF(core(), zarvo_array_new_pool_string_array)(&record, reinterpret_cast<const zarvo_pool_string_array *>(&texts));
	a = taken(&record);
	// Equal buffer addresses prove the sharing. Setting the pooled element afterwards must leave
	// the array's text alone, which the next two lines check.
	EXPECT_EQ(String(a[0]).ptr(), texts[0].ptr());
	texts.set(0, "changed");
	EXPECT_EQ(String(a[0]), "shared");

	PoolVector<Color> colors;
	// The resize leaves one default colour, which is opaque black: the fourth component is 1, not
	// 0.
	colors.resize(1);
	ZVN_ROW_OF(core(), zarvo_array_new_pool_color_array)(&record, reinterpret_cast<const zarvo_pool_color_array *>(&colors));
	a = taken(&record);
	EXPECT_EQ(Color(a[0]), Color(0, 0, 0, 1));

	PoolVector<int> none;
	ZVN_ROW_OF(core(), zarvo_array_new_pool_int_array)(&record, reinterpret_cast<const zarvo_pool_int_array *>(&none));
	// An empty pool still builds an array in the record, so it goes through taken() like the
	// others.
	EXPECT_EQ(taken(&record).size(), 0);
}

TEST(NativeContainerRows, ComparatorRowsRefuseANullObject) {
	Array a;
	// The elements start in descending order, so an ascending sort that ran despite the null
	// object would move 1 to the front.
	a.push_back(2);
	a.push_back(1);
	const String method = "less";
	const Variant one = 1;
	ReportCapture reports;
	ZVN_ROW_OF(core(), zarvo_array_sort_custom)(reinterpret_cast<zarvo_array *>(&a), nullptr, reinterpret_cast<const zarvo_string *>(&method));
	EXPECT_EQ(int64_t(a[0]), 2);
	// The refused search returns 0, which is also a valid position. Only the second report counted
	// below tells the refusal from a real result.
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_array_bsearch_custom)(reinterpret_cast<zarvo_array *>(&a), reinterpret_cast<const zarvo_variant *>(&one),
					  nullptr, reinterpret_cast<const zarvo_string *>(&method), ZARVO_TRUE),
			0);
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_EQ(reports.reports[0].condition, "Parameter \"p_obj\" is null.");
	EXPECT_EQ(reports.reports[1].condition, "Parameter \"p_obj\" is null.");
}

} // namespace

namespace {

TEST(NativeContainerRows, HashesChainTheElementHashes) {
	const Variant one = 1;
	const Variant x = "x";
	Array a;
	a.push_back(one);
	a.push_back(x);
	// Each step multiplies by 33 and adds the next element's hash, in unsigned 32-bit arithmetic
	// that wraps on overflow. The order of the elements therefore matters.
	const uint32_t array_hash = (177573u * 33u + one.hash()) * 33u + x.hash();
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_array_hash)(reinterpret_cast<const zarvo_array *>(&a)), array_hash);

	Dictionary d;
	// The expected hash takes the entries in insertion order, key before value. These two
	// assignments must stay in step with the two chained lines below.
	d[one] = x;
	d[x] = one;
	uint32_t dictionary_hash = 177591u;
	dictionary_hash = (dictionary_hash * 33u + one.hash()) * 33u + x.hash();
	dictionary_hash = (dictionary_hash * 33u + x.hash()) * 33u + one.hash();
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_dictionary_hash)(reinterpret_cast<const zarvo_dictionary *>(&d)), dictionary_hash);
}

} // namespace
