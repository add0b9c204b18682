// The pooled array families and their accesses, driven from C by a test library
// (libs/zvn_pool_rows.c) and compared with python3's account of the same steps
// (pool_rows_expected.py); and the lifetime and exhausted-table cases from C++.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/variant.h"
#include "modules/zvnative/native_api_table.h"
#include "modules/zvnative/table_functions/table_functions.h"
#include "tests/modules/zvnative/native_rows_test_support.h"
#include "tests/test_utils.h"

namespace {

using zvn_rows_test::PrintedLines;

#define ZVN_ROW_OF(m_table, m_name) reinterpret_cast<decltype(&zvn_rows::m_name)>((m_table)->m_name)

const zarvo_core_api_struct *core() {
	return NativeApiTable::get_core_api();
}

using zvn_rows_test::all_reports;

TEST(NativePoolRows, EveryFamilyFromCMatchesPlainLists) {
	void *library = zvn_rows_test::open_test_library("zvn_pool_rows.so");
	ASSERT_NE(library, nullptr) << dlerror();
	typedef void (*Run)(const zarvo_core_api_struct *, const zarvo_array *);
	Run run = reinterpret_cast<Run>(dlsym(library, "zvn_pool_rows_run"));
	ASSERT_NE(run, nullptr);

	Array source;
	source.push_back(300);
	source.push_back(-1);
	source.push_back(2.9);
	source.push_back("12");
	source.push_back("");
	source.push_back(true);
	source.push_back(Vector2(1, 2));
	source.push_back(Vector3(3, 4, 5));

	const uint64_t live_before = Memory::get_live_blocks();
	const uint32_t records_before = PoolAllocationTable::get_allocs_used();
	std::vector<std::string> lines;
	ReportCapture reports;
	{
		PrintedLines printed;
		run(core(), reinterpret_cast<const zarvo_array *>(&source));
		lines = printed.lines;
	}
	dlclose(library);
	// Every array and access the library made was released exactly once.
	EXPECT_EQ(Memory::get_live_blocks(), live_before);
	EXPECT_EQ(PoolAllocationTable::get_allocs_used(), records_before);

	const std::vector<std::string> expected = zvn_rows_test::python_lines("pool_rows_expected.py");
	ASSERT_GT(expected.size(), 100u);
	zvn_rows_test::expect_lines(lines, expected);

	const std::string conditions = all_reports(reports);
	for (const char *text : {
				 "Index p_pos = -1 is out of bounds (s + 1 = 4).",
				 "Index p_pos = 4 is out of bounds (s + 1 = 4).",
				 "Index p_pos = 5 is out of bounds (s + 1 = 4).",
				 "Index p_index = 5 is out of bounds (size() = 5).",
				 "Index p_index = -1 is out of bounds (size() = 5).",
				 "Index p_index = 4 is out of bounds (s = 4).",
				 "Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER",
				 "Condition \"alloc->lock.get() > 0\" is true. Returned: ERR_LOCKED",
				 "Condition \"alloc->lock.get() > 0\" is true.",
				 "Index p_index = 99 is out of bounds (size() = 4).",
		 }) {
		EXPECT_NE(conditions.find(text), std::string::npos) << text << "\n" << conditions;
	}
	// A bad element index is reported, never as a fatal stop; no row is a stand-in.
	EXPECT_EQ(conditions.find("FATAL"), std::string::npos) << conditions;
	EXPECT_EQ(conditions.find("not available"), std::string::npos) << conditions;
}

TEST(NativePoolRows, AnAccessKeepsItsElementsPastTheLastRecord) {
	void *library = zvn_rows_test::open_test_library("zvn_pool_rows.so");
	ASSERT_NE(library, nullptr) << dlerror();
	typedef float (*Outlive)(const zarvo_core_api_struct *);
	Outlive outlive = reinterpret_cast<Outlive>(dlsym(library, "zvn_pool_rows_outlive"));
	ASSERT_NE(outlive, nullptr);

	const uint32_t records_before = PoolAllocationTable::get_allocs_used();
	ReportCapture reports;
	EXPECT_EQ(outlive(core()), float(2 + 0.1));
	dlclose(library);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().kind, ERR_KIND_WARNING);
	EXPECT_NE(reports.last().condition.find("accesses to its elements were alive"), std::string::npos);
	// The block went with the access.
	EXPECT_EQ(PoolAllocationTable::get_allocs_used(), records_before);

	// The same when the engine drops the last reference, here a value the library made.
	PoolVector<String> texts;
	texts.push_back("kept");
	zarvo_pool_string_array record;
	ZVN_ROW_OF(core(), zarvo_pool_string_array_new_copy)(&record, reinterpret_cast<const zarvo_pool_string_array *>(&texts));
	zarvo_pool_string_array_write_access *w = ZVN_ROW_OF(core(), zarvo_pool_string_array_write)(&record);
	texts = PoolVector<String>();
	Variant held(*reinterpret_cast<PoolVector<String> *>(&record));
	ZVN_ROW_OF(core(), zarvo_pool_string_array_destroy)(&record);
	held = Variant();
	EXPECT_EQ(reports.count(), 2u);
	const String &element = *reinterpret_cast<const String *>(ZVN_ROW_OF(core(), zarvo_pool_string_array_write_access_data_pointer)(w));
	EXPECT_EQ(element, "kept");
	ZVN_ROW_OF(core(), zarvo_pool_string_array_write_access_destroy)(w);
	EXPECT_EQ(PoolAllocationTable::get_allocs_used(), records_before);
}

TEST(NativePoolRows, AFullRecordTableRefusesChangesToSharedArrays) {
	PoolVector<int> source;
	source.push_back(1);
	zarvo_pool_int_array copy;
	ZVN_ROW_OF(core(), zarvo_pool_int_array_new_copy)(&copy, reinterpret_cast<const zarvo_pool_int_array *>(&source));

	ReportCapture reports;
	// Every record still free taken by a one-element array.
	std::vector<PoolVector<uint8_t>> holders(PoolAllocationTable::RECORD_COUNT - PoolAllocationTable::get_allocs_used());
	for (PoolVector<uint8_t> &holder : holders) {
		ASSERT_EQ(holder.resize(1), OK);
	}
	ASSERT_EQ(reports.count(), 0u);

	// No record for a private copy: nothing written reaches the source, and a write
	// access answers a null element pointer.
	zarvo_pool_int_array_write_access *w = ZVN_ROW_OF(core(), zarvo_pool_int_array_write)(&copy);
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_pool_int_array_write_access_data_pointer)(w), nullptr);
	ZVN_ROW_OF(core(), zarvo_pool_int_array_write_access_destroy)(w);
	ZVN_ROW_OF(core(), zarvo_pool_int_array_set)(&copy, 0, 7);
	ZVN_ROW_OF(core(), zarvo_pool_int_array_invert)(&copy);
	ZVN_ROW_OF(core(), zarvo_pool_int_array_push_back)(&copy, 8);
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_pool_int_array_insert)(&copy, 0, 9), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_pool_int_array_resize)(&copy, 3), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(source.size(), 1);
	EXPECT_EQ(source[0], 1);
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_pool_int_array_size)(&copy), 1);
	EXPECT_TRUE(reports.has_condition("Method failed.")) << all_reports(reports);

	// An empty array gets no record at all.
	zarvo_pool_int_array fresh;
	ZVN_ROW_OF(core(), zarvo_pool_int_array_new)(&fresh);
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_pool_int_array_resize)(&fresh, 2), ERR_OUT_OF_MEMORY);
	EXPECT_TRUE(reports.has_condition("Method failed. Returning: ERR_OUT_OF_MEMORY"));
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_pool_int_array_size)(&fresh), 0);
	ZVN_ROW_OF(core(), zarvo_pool_int_array_destroy)(&fresh);

	holders.clear();
	ZVN_ROW_OF(core(), zarvo_pool_int_array_set)(&copy, 0, 7);
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_pool_int_array_get)(&copy, 0), 7);
	EXPECT_EQ(source[0], 1);
	ZVN_ROW_OF(core(), zarvo_pool_int_array_destroy)(&copy);
}

} // namespace
