// The table's value, text, name, object, memory and printing rows, called from C by a
// test library (tests/modules/zvnative/libs/zvn_api_rows.c) and through the table from C++.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/pool_arrays.h"
#include "core/print_string.h"
#include "core/global_constants.h"
#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/rid.h"
#include "modules/zvnative/native_api_table.h"
#include "modules/zvnative/table_functions/table_functions.h"
#include "tests/modules/zvnative/native_rows_test_support.h"
#include "tests/test_utils.h"

namespace {

using zvn_rows_test::PrintedLines;

// What a shell tool or python3 prints for a command, without the line break.
std::string output_of(const std::string &p_command) {
	// A pipe that cannot be opened gives an empty text. The expected line then lacks its digest
	// and the comparison fails, without a read from a null pipe.
	FILE *pipe = popen(p_command.c_str(), "r");
	if (!pipe) {
		return "";
	}
	std::string out;
	char buffer[256];
	// fgets delivers at most 255 characters at a time, so a longer line arrives in pieces that are
	// joined here.
	while (fgets(buffer, sizeof(buffer), pipe)) {
		out += buffer;
	}
	pclose(pipe);
	// md5sum and sha256sum end a line read from standard input with spaces, a dash and a line
	// break. Stripping these three characters from the end leaves the bare digest; a command whose
	// real output ends in a dash would lose that too.
	while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '-')) {
		out.pop_back();
	}
	return out;
}

TEST(NativeApiRowsFromC, ValuesTextsObjectsMemoryAndPrinting) {
	// RTLD_NOW resolves the library's functions at load time, so a missing one fails at the
	// assertion below with its name in dlerror(), and not in the middle of the run. RTLD_LOCAL
	// keeps its symbols from serving libraries loaded later.
	void *library = dlopen((std::string(ZARVO_ZVNATIVE_TEST_LIBS) + "/zvn_api_rows.so").c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(library, nullptr) << dlerror();
	typedef void (*Run)(const zarvo_core_api_struct *, const zarvo_array *);
	Run run = reinterpret_cast<Run>(dlsym(library, "zvn_rows_run"));
	ASSERT_NE(run, nullptr);

	// The keys are built before the live blocks are counted, so their own storage is part of the
	// baseline and does not look like a leak of the library.
	Array keys;
	keys.push_back("wor");
	keys.push_back("llo");
	const uint64_t live_before = Memory::get_live_blocks();
	std::vector<std::string> lines;
	ReportCapture reports;
	{
		PrintedLines printed;
		run(NativeApiTable::get_core_api(), reinterpret_cast<const zarvo_array *>(&keys));
		lines = printed.lines;
	}
	dlclose(library);
	// Every text, name, value and block the library made was released exactly once.
	EXPECT_EQ(Memory::get_live_blocks(), live_before);

	// The lines stand in the order in which the library prints them. Some results worth knowing:
	// hash_chars of "a" is 5381 * 33 + 97 = 177670, while the byte ff counts as -1 and gives
	// 177572. hex_to_int stops at the 32-bit limits, so 0x80000000 gives 2147483647. humanize_size
	// changes unit only above 1024, so 1073741824 reads 1024 MiB and not 1 GiB. The digests come
	// from the shell tools, fed with the bytes of the text in octal.
	const std::vector<std::string> expected = {
		"nil type: 0",
		"uint max type: 2",
		"uint max as_int: -1",
		"text as_uint: 2147483647",
		"text as_int: 99999999999",
		"int as_color: 1 0 0 1",
		"5 < 1.0: 1",
		"1.0 < 5: 0",
		"5 == 1.0: 0",
		"transform2d type: 8",
		"transform2d round trip: 1",
		"transform2d as_vector2: 0 0",
		"bool of 0: 0 0",
		"bool of 7: 1 1",
		"real as_string: 2.5",
		"from_real 3: 3.0",
		"from_real 0.33333333333333331: 0.333333",
		"from_real 0.66666666666666663: 0.666667",
		"from_real 0.99999990000000005: 1.000000",
		"from_real 2.5: 2.5",
		"from_real -0.25: -0.25",
		"from_real -0: 0.0",
		"md5 of 00..0f: 000102030405060708090a0b0c0d0e0f",
		"hex of ab 01: ab01",
		"hex of nothing: ",
		"md5 of hello: " + output_of("printf 'h\\303\\251llo' | md5sum"),
		"sha256 of hello: " + output_of("printf 'h\\303\\251llo' | sha256sum"),
		"humanize_size 0: 0 B",
		"humanize_size 1025: 1.00 KiB",
		"humanize_size 1073741824: 1024 MiB",
		"humanize_size 18446744073709551615: 16.00 EiB",
		"hex_to_int 0xff: 255",
		"hex_to_int ff: 0",
		"hex_to_int -0x10: -16",
		"hex_to_int 0X10: 0",
		"hex_to_int 0x: 0",
		"hex_to_int 0x7FFFFFFF: 2147483647",
		"hex_to_int 0x80000000: 2147483647",
		"hex_to_int -0x80000000: -2147483648",
		"hex_to_int -0x80000001: -2147483648",
		"hex_to_int 0xfg: 0",
		"chars_to_double 1e600: inf",
		"chars_to_double  -2.5e2: -250",
		"hash of empty: 5381",
		"hash_chars of empty: 5381",
		"hash_chars of a: " + std::to_string(5381u * 33u + 97u),
		"hash_chars ff: " + std::to_string(5381u * 33u - 1u),
		"hash_chars length 0: 5381",
		"find_last a: 5",
		"find_last z: -1",
		"casecmp ab abc: -1",
		"casecmp abc ab: 1",
		"casecmp empty empty: 0",
		"word_wrap 0 4: ab\\ncd\\nef",
		"word_wrap 1 3: abcd\\nefgh\\n",
		"word_wrap 2 3: abcd\\nef",
		"word_wrap 3 0: a\\nb\\nc\\n",
		"word_wrap 4 3: ab\\ncd\\nef",
		"slice_count: 4",
		"slice_count of empty: 0",
		"slice -1: ",
		"slice 0: a",
		"slice 1: b",
		"slice 2: ",
		"slice 3: c",
		"slice 4: ",
		"slice without splitter: abc",
		"find_any: 2",
		"find_any key: 1",
		"find_any from 3: 6",
		"find_any from 3 key: 0",
		"find_any from -1: -1",
		"find_any from -1 key: -7",
		"written copy: aXc",
		"its source: ABC",
		"index past the end is null: 1",
		"const index at length: 0",
		"const index at length + 1: 0",
		"wide -1: wide",
		"wide 3: wid",
		"wide null: ",
		"html color '#ff00AA': 1",
		"html color '80ff00aa': 1",
		"html color '#fff': 0",
		"html color 'ff00a': 0",
		"html color 'gg0000': 0",
		"html color '': 0",
		"numeric '-': 1",
		"numeric '-12': 1",
		"numeric '1.5': 0",
		"numeric '+3': 0",
		"numeric '': 0",
		"names equal: 1",
		"names less: 0",
		"name hash is djb2: 1",
		"empty name hash: 0",
		"empty name pointer: 1",
		"no constructor: 1",
		"get_class: Node",
		"get_class error: 0",
		"valid before destroy: 1",
		"valid after destroy: 0",
		"id -1: 1",
		"alloc -1 is null: 1",
		"realloc keeps: abc",
		"realloc -1 is null: 1",
	};
	zvn_rows_test::expect_lines(lines, expected);

	const std::string conditions = zvn_rows_test::all_reports(reports);
	for (const char *text : {
				 "Exponent too high",
				 "A block of a negative size cannot be allocated.",
				 "A block cannot be resized to a negative size.",
				 "Index p_index = 3 is out of bounds (length() = 3).",
		 }) {
		EXPECT_NE(conditions.find(text), std::string::npos) << text << "\n" << conditions;
	}
	EXPECT_EQ(conditions.find("not available"), std::string::npos) << conditions;
	// The error and the warning checked here have to be the last two reports of the library's run.
	// The count is unsigned, so this bound also keeps the subtraction below from wrapping.
	ASSERT_GE(reports.count(), 2u);
	const ReportCapture::Report &error = reports.reports[reports.count() - 2];
	// Joining the fields shows the whole report when the check fails. Nothing follows the bar,
	// because this report carries a condition and an empty message.
	EXPECT_EQ(error.function + " " + error.file + ":" + std::to_string(error.line) + " " + error.condition + "|" + error.message,
			"f x.c:7 boom|");
	EXPECT_EQ(error.kind, ERR_KIND_ERROR);
	EXPECT_EQ(reports.last().condition, "careful");
	EXPECT_EQ(reports.last().kind, ERR_KIND_WARNING);
}

} // namespace

namespace {

// A row of the core tables as the C++ declaration of the function behind it.
#define ZVN_ROW_OF(m_table, m_name) reinterpret_cast<decltype(&zvn_rows::m_name)>((m_table)->m_name)

const zarvo_core_api_struct *core() {
	return NativeApiTable::get_core_api();
}
const zarvo_core_api_struct_1_1 *core_1_1() {
	// The later tables hang on the core table as a chain. The cast relies on the 1.1 table being
	// the first link; another table in between would be read with the wrong layout.
	return reinterpret_cast<const zarvo_core_api_struct_1_1 *>(core()->next);
}
const zarvo_core_api_struct_1_2 *core_1_2() {
	// The 1.2 table is the link after the 1.1 table, so it is reached through that one and not
	// from the core table directly.
	return reinterpret_cast<const zarvo_core_api_struct_1_2 *>(core_1_1()->next);
}

TEST(NativeApiRowsThroughTheTable, ObjectValuesCountReferencesOnlyWhenTheyHoldThem) {
	Reference *counted = new_object<Reference>();
	// This reference keeps the object alive for the whole test and accounts for the count of 1.
	// The value built below adds one, and destroying the value takes it away again.
	Ref<Reference> owner(counted);
	ASSERT_EQ(counted->get_reference_count(), 1u);

	zarvo_variant value;
	ZVN_ROW_OF(core(), zarvo_variant_new_object)(&value, counted);
	EXPECT_EQ(counted->get_reference_count(), 2u);
	// The row hands back a bare pointer and takes no reference for the caller, so the count stays
	// at 2.
	EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_variant_as_object)(&value), counted);
	EXPECT_EQ(counted->get_reference_count(), 2u);
	ZVN_ROW_OF(core(), zarvo_variant_destroy)(&value);
	EXPECT_EQ(counted->get_reference_count(), 1u);

	// A class tag finds the object's class and its ancestors only.
	EXPECT_EQ(ZVN_ROW_OF(core_1_2(), zarvo_object_cast_to)(counted, Reference::get_class_tag_static()), counted);
	EXPECT_EQ(ZVN_ROW_OF(core_1_2(), zarvo_object_cast_to)(counted, Object::get_class_tag_static()), counted);
	// Resource is neither the object's class nor one of its ancestors, so the cast gives null. A
	// null object gives null as well.
	EXPECT_EQ(ZVN_ROW_OF(core_1_2(), zarvo_object_cast_to)(counted, Resource::get_class_tag_static()), nullptr);
	EXPECT_EQ(ZVN_ROW_OF(core_1_2(), zarvo_object_cast_to)(nullptr, Object::get_class_tag_static()), nullptr);

	EXPECT_EQ(ZVN_ROW_OF(core_1_2(), zarvo_object_get_instance_from_id)(zarvo_int(counted->get_instance_id())), counted);
	EXPECT_TRUE(ZVN_ROW_OF(core_1_1(), zarvo_is_instance_valid)(counted));
	// The address of a local variable belongs to no live object. The row has to answer false for
	// it and must not treat the memory as an object.
	EXPECT_FALSE(ZVN_ROW_OF(core_1_1(), zarvo_is_instance_valid)(&value));
}

TEST(NativeApiRowsThroughTheTable, HandleRecordsAreAddressesLookedUpBeforeUse) {
	struct Record : public RID_Data {};
	RID_Owner<Record> owner;
	Record *record = new_object<Record>();
	const RID rid = owner.make_rid(record);

	// Out: the record's address; a value that is not a handle gives 0.
	Variant value = rid;
	const zarvo_rid out = ZVN_ROW_OF(core(), zarvo_variant_as_rid)(reinterpret_cast<const zarvo_variant *>(&value));
	const void *address = nullptr;
	// The record is an opaque array of bytes, so the address is copied out of it and not read
	// through a pointer of another type.
	memcpy(&address, out._opaque, sizeof(address));
	EXPECT_EQ(address, static_cast<const void *>(record));
	Variant number = 3;
	const zarvo_rid none = ZVN_ROW_OF(core(), zarvo_variant_as_rid)(reinterpret_cast<const zarvo_variant *>(&number));
	// The copy overwrites the address from the first record, so the null seen below really comes
	// from the number.
	memcpy(&address, none._opaque, sizeof(address));
	EXPECT_EQ(address, nullptr);

	// In: the live handle, which the owner accepts as its own.
	ReportCapture reports;
	zarvo_variant made;
	ZVN_ROW_OF(core(), zarvo_variant_new_rid)(&made, &out);
	// This reference looks at the storage of the record, which three calls below fill in turn. The
	// record has no destructor of its own, so each value is destroyed by hand before the next one
	// is built in the same place.
	Variant &back = *reinterpret_cast<Variant *>(&made);
	ASSERT_EQ(back.get_type(), Variant::_RID);
	EXPECT_EQ(owner.get(RID(back)), record);
	// The id shows that the row found the original handle again and did not make a new one for the
	// same record.
	EXPECT_EQ(RID(back).get_id(), rid.get_id());
	back.~Variant();
	EXPECT_EQ(reports.count(), 0u);

	// Once the server freed the record, the address is never read: the handle is empty.
	owner.free(rid);
	// The owner gives up the handle first, then the record is released. The earlier result still
	// carries the old address, so the next call passes a pointer to storage that is gone; it
	// yields an empty handle and one report.
	free_object(record);
	ZVN_ROW_OF(core(), zarvo_variant_new_rid)(&made, &out);
	EXPECT_EQ(back.get_type(), Variant::_RID);
	EXPECT_FALSE(RID(back).is_valid());
	EXPECT_EQ(reports.count(), 1u);
	back.~Variant();
	// A record of zeros means no handle. It gives an empty handle without a report, so the count
	// stays at 1.
	const zarvo_rid empty = {};
	ZVN_ROW_OF(core(), zarvo_variant_new_rid)(&made, &empty);
	EXPECT_FALSE(RID(back).is_valid());
	EXPECT_EQ(reports.count(), 1u);
	back.~Variant();
}

TEST(NativeApiRowsThroughTheTable, GlobalConstantsComeAsANewDictionaryEachCall) {
	// The constants are shared by the whole process. The test registers them only if there are
	// none and removes them only if it did so itself, which leaves the state as other tests expect
	// it.
	const bool registered_here = global_constant_count() == 0;
	if (registered_here) {
		register_global_constants();
	}
	zarvo_dictionary first = ZVN_ROW_OF(core(), zarvo_get_global_constants)();
	zarvo_dictionary second = ZVN_ROW_OF(core(), zarvo_get_global_constants)();
	// The rows return the dictionaries as plain records, seen here through references. The test
	// owns both and has to run their destructors itself at the end.
	Dictionary &a = *reinterpret_cast<Dictionary *>(&first);
	Dictionary &b = *reinterpret_cast<Dictionary *>(&second);
	EXPECT_EQ(a.size(), global_constant_count());
	ASSERT_GT(a.size(), 0);
	EXPECT_EQ(int(a[String(global_constant_name(0))]), global_constant_value(0));
	EXPECT_TRUE(a.has("TYPE_NIL"));
	// Writing into the first dictionary and finding the old 0 in the second proves that the two
	// calls share no storage.
	a["TYPE_NIL"] = 99;
	EXPECT_EQ(int(b["TYPE_NIL"]), 0);
	a.~Dictionary();
	b.~Dictionary();
	if (registered_here) {
		unregister_global_constants();
	}
}

// The two handlers do the same thing; the test only compares their addresses and makes no call of
// the registered type.
zarvo_variant first_handler(void *, zarvo_array *) {
	return zarvo_variant();
}
zarvo_variant second_handler(void *, zarvo_array *) {
	return zarvo_variant();
}

TEST(NativeApiRowsThroughTheTable, ASecondCallTypeRegistrationReplacesTheFirst) {
	// The row is given no registry, yet its handler is read back through this object, so the
	// registry has to exist before the first registration.
	NativeCallTypeRegistry registry;
	ZVN_ROW_OF(core(), zarvo_register_native_call_type)("zvn_rows_call", &first_handler);
	EXPECT_EQ(registry.get_handler("zvn_rows_call"), &first_handler);
	ZVN_ROW_OF(core(), zarvo_register_native_call_type)("zvn_rows_call", &second_handler);
	EXPECT_EQ(registry.get_handler("zvn_rows_call"), &second_handler);
}

TEST(NativeApiRowsThroughTheTable, AllocatorBlocksAreCountedAndNullIsReported) {
	const uint64_t live = Memory::get_live_blocks();
	void *block = ZVN_ROW_OF(core(), zarvo_alloc)(16);
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), live + 1);
	// A resize may move the block, so the returned pointer replaces the old one. It still counts
	// as a single block.
	block = ZVN_ROW_OF(core(), zarvo_realloc)(block, 64);
	EXPECT_EQ(Memory::get_live_blocks(), live + 1);
	ZVN_ROW_OF(core(), zarvo_free)(block);
	EXPECT_EQ(Memory::get_live_blocks(), live);
	// Resizing a null pointer works as a fresh allocation and raises the count by one, so this
	// block needs its own free.
	void *fresh = ZVN_ROW_OF(core(), zarvo_realloc)(nullptr, 8);
	EXPECT_EQ(Memory::get_live_blocks(), live + 1);
	ZVN_ROW_OF(core(), zarvo_free)(fresh);

	ReportCapture reports;
	// Freeing null is reported and changes nothing: the count has to be back at the value from the
	// start of the test.
	ZVN_ROW_OF(core(), zarvo_free)(nullptr);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().condition, "Condition \"p_ptr == nullptr\" is true.");
	EXPECT_EQ(Memory::get_live_blocks(), live);
}

// The text of a row's result record, which the helper then destroys.
std::string taken(zarvo_string p_text) {
	// The parameter is a bitwise copy of the record, so it is the one owner of the text and is
	// destroyed here exactly once. Callers pass a row's result straight in and must not destroy it
	// again. The characters are copied out first.
	String &text = *reinterpret_cast<String *>(&p_text);
	const std::string out = text.utf8().get_data();
	ZVN_ROW_OF(core(), zarvo_string_destroy)(&p_text);
	return out;
}

std::string floats_in(zarvo_array p_array) {
	Array &array = *reinterpret_cast<Array *>(&p_array);
	std::string out;
	for (int i = 0; i < array.size(); i++) {
		out += String(array[i]).utf8().get_data();
		// A question mark after a number shows an element that is not a real, so the expected
		// texts below check the types along with the values.
		out += array[i].get_type() == Variant::REAL ? " " : "? ";
	}
	// The array came in as a plain record, so its destructor has to be called by hand.
	array.~Array();
	return out;
}

TEST(NativeApiRowsThroughTheTable, TextRowsOfTheLaterTables) {
	String hello = String::utf8("h\xc3\xa9llo w");
	const zarvo_string *h = reinterpret_cast<const zarvo_string *>(&hello);
	EXPECT_EQ(taken(ZVN_ROW_OF(core(), zarvo_string_http_escape)(h)), "h%C3%A9llo%20w");
	// Both rows encode the two UTF-8 bytes of the accented letter and the space. They differ in
	// the hex digits: this one writes small letters, the one above capitals.
	EXPECT_EQ(taken(ZVN_ROW_OF(core(), zarvo_string_percent_encode)(h)), "h%c3%a9llo%20w");

	const String quoted = "a\\b\"c\n";
	// The backslash and the quote are escaped, while the line break stays a real line break.
	EXPECT_EQ(taken(ZVN_ROW_OF(core(), zarvo_string_c_escape_multiline)(reinterpret_cast<const zarvo_string *>(&quoted))), "a\\\\b\\\"c\n");

	struct Pair {
		const char *self;
		const char *other;
		const char *expected;
	};
	// The pairs separate the rows that ignore case from those that do not. In "Hello World" the
	// key "WORLD" is replaced, but it is not trimmed as a suffix. "ABC" lies in "aXbYc" only when
	// case is ignored, which gives 0 1. The last two pairs trim one end each and leave the other
	// alone.
	const Pair pairs[] = {
		{ "Hello World", "WORLD", "replacen: Hello you | subsequence: 0 0 | prefix: Hello World | suffix: Hello World" },
		{ "abc", "aXbYc", "replacen: abc | subsequence: 1 1 | prefix: abc | suffix: abc" },
		{ "ABC", "aXbYc", "replacen: ABC | subsequence: 0 1 | prefix: ABC | suffix: ABC" },
		{ "res://x.png", "res://", "replacen: youx.png | subsequence: 0 0 | prefix: x.png | suffix: res://x.png" },
		{ "x.png", ".png", "replacen: xyou | subsequence: 0 0 | prefix: x.png | suffix: x" },
	};
	for (const Pair &pair : pairs) {
		const String self = pair.self;
		const String other = pair.other;
		const String you = "you";
		// The rows read these String objects in place. The key and the replacement of replacen go
		// in by value as record bytes, but the local objects remain the owners and release the
		// texts at the end of each pass.
		const zarvo_string *a = reinterpret_cast<const zarvo_string *>(&self);
		const zarvo_string *b = reinterpret_cast<const zarvo_string *>(&other);
		// is_subsequence_of asks whether self's code points occur in the other text.
		const std::string got = "replacen: " +
				taken(ZVN_ROW_OF(core(), zarvo_string_replacen)(a, *b, *reinterpret_cast<const zarvo_string *>(&you))) +
				" | subsequence: " + std::to_string(ZVN_ROW_OF(core(), zarvo_string_is_subsequence_of)(a, b)) + " " +
				std::to_string(ZVN_ROW_OF(core(), zarvo_string_is_subsequence_ofi)(a, b)) +
				" | prefix: " + taken(ZVN_ROW_OF(core_1_1(), zarvo_string_trim_prefix)(a, b)) +
				" | suffix: " + taken(ZVN_ROW_OF(core_1_1(), zarvo_string_trim_suffix)(a, b));
		EXPECT_EQ(got, pair.expected);
	}

	const String night = "night";
	const String nacht = "nacht";
	const String n = "n";
	// The result is twice the number of shared letter pairs over the pairs of both texts: for
	// "night" and "nacht" 2 * 1 / (4 + 4) = 0.25. A single letter has no pair, so it gives 0
	// against "night".
	auto similarity = [](const String &p_a, const String &p_b) {
		return ZVN_ROW_OF(core(), zarvo_string_similarity)(reinterpret_cast<const zarvo_string *>(&p_a),
				reinterpret_cast<const zarvo_string *>(&p_b));
	};
	EXPECT_FLOAT_EQ(similarity(night, nacht), 0.25f); // "ht" shared, 4 + 4 bigrams
	EXPECT_FLOAT_EQ(similarity(night, night), 1.0f);
	EXPECT_FLOAT_EQ(similarity(n, night), 0.0f);

	// The pieces are "1.5", an empty one, "x" and "-2e1". The text "x" reads as 0. The plain row
	// drops the empty piece, and the one that allows it gives a second 0.
	const String numbers = "1.5,,x,-2e1";
	const String comma = ",";
	const zarvo_string *nums = reinterpret_cast<const zarvo_string *>(&numbers);
	EXPECT_EQ(floats_in(ZVN_ROW_OF(core(), zarvo_string_split_floats)(nums, reinterpret_cast<const zarvo_string *>(&comma))), "1.5 0 -20 ");
	EXPECT_EQ(floats_in(ZVN_ROW_OF(core(), zarvo_string_split_floats_allow_empty)(nums, reinterpret_cast<const zarvo_string *>(&comma))),
			"1.5 0 0 -20 ");
	Array splitters;
	splitters.push_back(",");
	splitters.push_back("x");
	// Both splitters apply in one pass: the pieces are "1", "2", an empty one between the commas,
	// and "3". Only the second row below keeps the empty piece, as 0.
	const String mixed = "1x2,,3";
	EXPECT_EQ(floats_in(ZVN_ROW_OF(core(), zarvo_string_split_floats_multi)(reinterpret_cast<const zarvo_string *>(&mixed),
					  reinterpret_cast<const zarvo_array *>(&splitters))),
			"1 2 3 ");
	EXPECT_EQ(floats_in(ZVN_ROW_OF(core(), zarvo_string_split_floats_multi_allow_empty)(reinterpret_cast<const zarvo_string *>(&mixed),
					  reinterpret_cast<const zarvo_array *>(&splitters))),
			"1 2 0 3 ");

	const String padded = "abc. ..";
	// The second text is a set of characters and not a suffix: dots and spaces are removed from
	// the end in whatever order they stand, until the "c" stops it.
	const String dots = ". ";
	EXPECT_EQ(taken(ZVN_ROW_OF(core_1_1(), zarvo_string_rstrip)(reinterpret_cast<const zarvo_string *>(&padded),
					  reinterpret_cast<const zarvo_string *>(&dots))),
			"abc");
}

TEST(NativeApiRowsThroughTheTable, TwoDimensionalValuesAsNumberTextsJoinedByCommas) {
	const Vector2 v(1, 2.5f);
	EXPECT_EQ(taken(ZVN_ROW_OF(core(), zarvo_vector2_as_string)(reinterpret_cast<const zarvo_vector2 *>(&v))), "1, 2.5");
	const Rect2 r(0, 0, 10, 20);
	EXPECT_EQ(taken(ZVN_ROW_OF(core(), zarvo_rect2_as_string)(reinterpret_cast<const zarvo_rect2 *>(&r))), "0, 0, 10, 20");
	// The six numbers come out in the order of these constructor arguments, and whole numbers are
	// written without a decimal part.
	const Transform2D t(1, 0, 0, -1, 3, -0.5f);
	EXPECT_EQ(taken(ZVN_ROW_OF(core(), zarvo_transform2d_as_string)(reinterpret_cast<const zarvo_transform2d *>(&t))),
			"1, 0, 0, -1, 3, -0.5");
}

TEST(NativeApiRowsThroughTheTable, EvaluateWritesTheOutcomeAndRefusesUnknownOperators) {
	const Variant two = 2;
	const Variant three = 3.5;
	// The result starts with a live text, because the row has to replace a value that already
	// exists. The flag starts at 7, so a row that never wrote it would be noticed. The sum is 2 +
	// 3.5 = 5.5.
	Variant result = String("held before");
	zarvo_bool valid = 7;
	const zarvo_variant *a = reinterpret_cast<const zarvo_variant *>(&two);
	const zarvo_variant *b = reinterpret_cast<const zarvo_variant *>(&three);
	ZVN_ROW_OF(core_1_1(), zarvo_variant_evaluate)(Variant::OP_ADD, a, b, reinterpret_cast<zarvo_variant *>(&result), &valid);
	EXPECT_EQ(valid, 1);
	EXPECT_EQ(result, Variant(5.5));

	const Variant text = "x";
	// A text minus a number has no meaning, so the flag turns 0. What the result then holds is not
	// checked.
	ZVN_ROW_OF(core_1_1(), zarvo_variant_evaluate)(Variant::OP_SUBTRACT, reinterpret_cast<const zarvo_variant *>(&text), b,
			reinterpret_cast<zarvo_variant *>(&result), &valid);
	EXPECT_EQ(valid, 0);

	ReportCapture reports;
	// The previous call left the flag at 0, so it is set to 7 again; otherwise the check below
	// would pass even if the row wrote nothing.
	valid = 7;
	ZVN_ROW_OF(core_1_1(), zarvo_variant_evaluate)(Variant::OP_MAX, a, b, reinterpret_cast<zarvo_variant *>(&result), &valid);
	EXPECT_EQ(valid, 0);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().message, "The operator number " + std::to_string(Variant::OP_MAX) + " names no operator.");
}

TEST(NativeApiRowsThroughTheTable, PercentDecodingAndSplittingFromTheEnd) {
	// Hex digits are accepted in either case. A percent sign without two hex digits after it is
	// kept as it stands and decoding goes on behind it, so "%zz%41" becomes "%zzA".
	struct Case {
		const char *text;
		const char *decoded;
	} cases[] = {
		{ "h%c3%A9llo%20w", "h\xc3\xa9llo w" },
		{ "100%", "100%" },
		{ "%4", "%4" },
		{ "%zz%41", "%zzA" },
	};
	for (const Case &c : cases) {
		const String text = c.text;
		EXPECT_EQ(taken(ZVN_ROW_OF(core(), zarvo_string_percent_decode)(reinterpret_cast<const zarvo_string *>(&text))), c.decoded);
	}

	const String path = "a/b//c";
	const String slash = "/";
	// With one split allowed, only the last slash divides the text. The slash before it stays in
	// the first piece, which is why that piece is "a/b/".
	zarvo_pool_string_array pieces = ZVN_ROW_OF(core_1_1(), zarvo_string_rsplit)(reinterpret_cast<const zarvo_string *>(&path),
			reinterpret_cast<const zarvo_string *>(&slash), ZARVO_FALSE, 1);
	PoolVector<String> &pool = *reinterpret_cast<PoolVector<String> *>(&pieces);
	ASSERT_EQ(pool.size(), 2);
	EXPECT_EQ(pool[0], "a/b/");
	EXPECT_EQ(pool[1], "c");
	// The returned record owns the pooled array, and this explicit destructor call releases it.
	pool.~PoolVector<String>();
}

TEST(NativeApiRowsThroughTheTable, NaturalOrderWithoutCase) {
	// Runs of digits compare by value, so 2 comes before 10 and 007 equals 7, and letters compare
	// without case. A leading dot sorts before a letter, an empty text before any other, and a
	// text before its own continuation. The swapped pairs check that the sign turns round.
	struct Case {
		const char *a;
		const char *b;
		int expected;
	} cases[] = {
		{ "file2", "file10", -1 },
		{ "file10", "file2", 1 },
		{ "File007", "file7", 0 },
		{ "ABC", "abd", -1 },
		{ ".hidden", "a", -1 },
		{ "a", ".hidden", 1 },
		{ "", "a", -1 },
		{ "a", "", 1 },
		{ "", "", 0 },
		{ "ab", "abc", -1 },
	};
	for (const Case &c : cases) {
		const String a = c.a;
		const String b = c.b;
		EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_string_naturalnocasecmp_to)(reinterpret_cast<const zarvo_string *>(&a),
						  reinterpret_cast<const zarvo_string *>(&b)),
				c.expected)
				<< c.a << " " << c.b;
	}
}

TEST(NativeApiRowsThroughTheTable, DecimalNumberTestAndXmlUnescaping) {
	// One digit on either side of the point is enough, so "+.5" and "3." pass and "." fails. An
	// exponent needs digits both before and after the "e" and takes no point of its own. The
	// hexadecimal form is refused.
	struct Float {
		const char *text;
		bool valid;
	} floats[] = {
		{ "1.5", true }, { "-2", true }, { "+.5", true }, { "3.", true }, { "1e5", true }, { "1.5E-3", true },
		{ "", false }, { ".", false }, { "1.2.3", false }, { "1e", false }, { "e5", false }, { "1e5.0", false }, { "0x1", false },
	};
	for (const Float &f : floats) {
		const String text = f.text;
		EXPECT_EQ(ZVN_ROW_OF(core(), zarvo_string_is_valid_float)(reinterpret_cast<const zarvo_string *>(&text)), f.valid) << f.text;
	}
	// The text is unescaped once only, so "&amp;amp;" ends as "&amp;" and not as "&". Numeric
	// references work in decimal, 65 giving A, and in hexadecimal, 42 giving B, also for code
	// points that need four UTF-8 bytes. Unknown or unfinished references stay as they are.
	struct Xml {
		const char *text;
		const char *unescaped;
	} xmls[] = {
		{ "a &lt;b&gt; &amp;amp; &quot;q&quot; &apos;", "a <b> &amp; \"q\" '" },
		{ "&#65;&#x42;&#x1F600;", "AB\xf0\x9f\x98\x80" },
		{ "&unknown; & &#; &#12", "&unknown; & &#; &#12" },
	};
	for (const Xml &x : xmls) {
		const String text = x.text;
		EXPECT_EQ(taken(ZVN_ROW_OF(core(), zarvo_string_xml_unescape)(reinterpret_cast<const zarvo_string *>(&text))), x.unescaped);
	}
}

TEST(NativeApiRowsThroughTheTable, DedentRemovesTheIndentationOfEveryLine) {
	// The indentation shared by the lines is removed: with four, six and four spaces, four go and
	// the middle line keeps two. Tabs work the same way, but a tab does not match spaces, so the
	// mixed text stays unchanged. So does a text with one line that is not indented.
	struct Case {
		const char *text;
		const char *dedented;
	} cases[] = {
		{ "    a\n      b\n    c", "a\n  b\nc" },
		{ "\ta\n\t\tb", "a\n\tb" },
		{ "  a\n\tb", "  a\n\tb" },
		{ "a\n  b", "a\n  b" },
		{ "", "" },
	};
	for (const Case &c : cases) {
		const String text = c.text;
		EXPECT_EQ(taken(ZVN_ROW_OF(core_1_1(), zarvo_string_dedent)(reinterpret_cast<const zarvo_string *>(&text))), c.dedented);
	}
}

} // namespace
