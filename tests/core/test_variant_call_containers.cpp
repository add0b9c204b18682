/*
 * Checks Array and Dictionary methods called by name, including what they leave behind in the
 * container. Rows for run_method_cases give the receiver, method, arguments, result text, receiver
 * text afterwards and error report, where an empty report means silence. Both containers are
 * shared by reference, so several tests change one Variant and look at another. Sorting and
 * searching with a custom order go through an object's call method, and the shuffle test depends
 * on the state of the global random generator.
 */
#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "core/math/random_pcg.h"
#include "core/string_name.h"
#include "tests/core/variant_call_test_support.h"

namespace {

// Answers "less" with the integer order of its two arguments.
class IntOrder : public Object {
public:
	// Object's dispatch by name ends up here during sort_custom and bsearch_custom. The arguments
	// are read as integers, and r_error has to be set because the result alone does not say that
	// the call worked. Other names or argument counts go on to the base class.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
			Variant::CallError &r_error) override {
		if (p_method == StringName("less") && p_argcount == 2) {
			r_error.error = Variant::CallError::CALL_OK;
			return p_args[0]->operator int64_t() < p_args[1]->operator int64_t();
		}
		return Object::call(p_method, p_args, p_argcount, r_error);
	}
};

// Inserting at the end is allowed, so a two-element array accepts positions 0 to 2 and the bound
// in the report is 3.
const char *const INDEX_REPORT_INSERT = "Index p_pos = -1 is out of bounds (size() + 1 = 3).";

} // namespace

// An edit that fails leaves the array as it was. erase removes just the first match and compares
// types too, so 1.0 does not remove the integer 1. On an empty array front reports an error, while
// pop_front quietly returns Null.
TEST(VariantCallArray, EditingMethods) {
	run_method_cases({
			{ make_array({ 1, 2 }), "size", {}, "2", "[1, 2]", "" },
			{ make_array({}), "empty", {}, "True", "[]", "" },
			{ make_array({ 1, 2 }), "clear", {}, "Null", "[]", "" },
			{ make_array({ 1 }), "push_front", { "a" }, "Null", "[a, 1]", "" },
			{ make_array({ 1 }), "append", { 2.5 }, "Null", "[1, 2.5]", "" },
			{ make_array({ 1, 2 }), "insert", { 2, 3 }, "Null", "[1, 2, 3]", "" },
			{ make_array({ 1, 2 }), "insert", { -1, 3 }, "Null", "[1, 2]", INDEX_REPORT_INSERT },
			// The position goes through the integer conversion.
			{ make_array({ 1, 2 }), "insert", { "1", 9 }, "Null", "[1, 9, 2]", "" },
			{ make_array({ 1, 2 }), "remove", { -1 }, "Null", "[1, 2]",
					"Index p_index = -1 is out of bounds (size() = 2)." },
			{ make_array({ 1, 2, 1 }), "erase", { 1 }, "Null", "[2, 1]", "" },
			{ make_array({ 1, 2 }), "erase", { 1.0 }, "Null", "[1, 2]", "" },
			{ make_array({ 7 }), "resize", { 3 }, "Null", "[7, Null, Null]", "" },
			{ make_array({ 7 }), "resize", { -1 }, "Null", "[7]",
					"Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
			{ make_array({}), "front", {}, "Null", "[]",
					"Condition \"_p->array.size() == 0\" is true. Returned: Variant()" },
			{ make_array({ 1, 2 }), "back", {}, "2", "[1, 2]", "" },
			{ make_array({}), "pop_front", {}, "Null", "[]", "" },
			{ make_array({ 1, 2 }), "pop_front", {}, "1", "[2]", "" },
			{ make_array({ 1, 2, 3 }), "invert", {}, "Null", "[3, 2, 1]", "" },
			// A pooled array is appended element by element, anything else not at all.
			{ make_array({ 1 }), "append_array", { make_pool<int>({ 2, 3 }) }, "Null", "[1, 2, 3]", "" },
			{ make_array({ 1 }), "append_array", { 42 }, "Null", "[1]", "" },
	});
}

// A start below zero means different things: find gives up with -1, while rfind counts from the
// end, so -2 in three elements starts at index 1. An rfind start that is still out of range, such
// as 10 or -5, falls back to the last element. count finds two matches in 1, 1.0, 1, although the
// text shows three equal ones.
TEST(VariantCallArray, SearchesNeedTheSameType) {
	run_method_cases({
			{ make_array({ 1, 2 }), "find", { 1.0 }, "-1", "[1, 2]", "" },
			{ make_array({ 1, 2 }), "find", { 2, -1 }, "-1", "[1, 2]", "" },
			{ make_array({ 1, 2 }), "find", { 2, 5 }, "-1", "[1, 2]", "" },
			{ make_array({ 3, 3, 3 }), "rfind", { 3, 10 }, "2", "[3, 3, 3]", "" },
			{ make_array({ 3, 3, 3 }), "rfind", { 3, -5 }, "2", "[3, 3, 3]", "" },
			{ make_array({ 3, 3, 3 }), "rfind", { 3, -2 }, "1", "[3, 3, 3]", "" },
			{ make_array({}), "rfind", { 3 }, "-1", "[]", "" },
			{ make_array({ 1, 2, 1 }), "find_last", { 1 }, "2", "[1, 2, 1]", "" },
			{ make_array({ 1, 1.0, 1 }), "count", { 1 }, "2", "[1, 1, 1]", "" },
			{ make_array({ "a" }), "has", { "a" }, "True", "[a]", "" },
			{ make_array({ "a" }), "has", { StringName("a") }, "True", "[a]", "" },
	});
}

// Ordering does compare integers with floats, unlike the searches above. bsearch returns the slot
// before equal elements, or after them when its second argument is false: for 2 in [1, 2, 2, 3]
// that is 1 or 3. A missing value gives its insertion point, up to the size. Elements that cannot
// be ordered make min return Null.
TEST(VariantCallArray, OrderSearchAndExtremes) {
	run_method_cases({
			{ make_array({ 3, 1, 2 }), "sort", {}, "Null", "[1, 2, 3]", "" },
			{ make_array({ 2, 1.5, 1 }), "sort", {}, "Null", "[1, 1.5, 2]", "" },
			{ make_array({ 1, 2, 2, 3 }), "bsearch", { 2 }, "1", "[1, 2, 2, 3]", "" },
			{ make_array({ 1, 2, 2, 3 }), "bsearch", { 2, false }, "3", "[1, 2, 2, 3]", "" },
			{ make_array({ 1, 2, 2, 3 }), "bsearch", { 0 }, "0", "[1, 2, 2, 3]", "" },
			{ make_array({ 1, 2, 2, 3 }), "bsearch", { 9 }, "4", "[1, 2, 2, 3]", "" },
			{ make_array({}), "bsearch", { 9 }, "0", "[]", "" },
			{ make_array({}), "max", {}, "Null", "[]", "" },
			{ make_array({ Vector2() }), "max", {}, "(0, 0)", "[(0, 0)]", "" },
			{ make_array({ 2, 5, 5.0 }), "max", {}, "5", "[2, 5, 5]", "" },
			{ make_array({ 2, "x" }), "min", {}, "Null", "[2, x]", "" },
			{ make_array({ 4, 1.5, 3 }), "min", {}, "1.5", "[4, 1.5, 3]", "" },
	});

	// Among equal extremes the earliest wins: the int 5 at index 1, not the float.
	Variant a = make_array({ 2, 5, 5.0 });
	// Both candidates print as 5, so the type has to tell them apart.
	EXPECT_EQ(call_method(a, "max").get_type(), Variant::INT);
}

TEST(VariantCallArray, CustomOrderThroughAnObject) {
	// The test owns this object and must keep it alive until the last call that uses it as a
	// comparator.
	IntOrder *order = new_object<IntOrder>();
	Variant a = make_array({ 5, 3, 9, 1 });
	call_method(a, "sort_custom", { Variant(order), "less" });
	EXPECT_EQ(text(a), "[1, 3, 5, 9]");
	// In the sorted [1, 3, 5, 9] the value 5 sits at index 2, and the slot after it is 3. The
	// array has to be in the comparator's order before the search.
	EXPECT_EQ(call_method(a, "bsearch_custom", { 5, Variant(order), "less" }), Variant(2));
	EXPECT_EQ(call_method(a, "bsearch_custom", { 5, Variant(order), "less", false }), Variant(3));

	// No object (Nil, or a value of another type): reported, order unchanged, search at 0.
	free_object(order);
	Variant b = make_array({ 2, 1 });
	// Opened after the successful calls, so it holds just the three failures below.
	ReportCapture capture;
	call_method(b, "sort_custom", { Variant(), "less" });
	call_method(b, "sort_custom", { a.get(0), "less" });
	EXPECT_EQ(text(b), "[2, 1]");
	EXPECT_EQ(call_method(b, "bsearch_custom", { 1, 3, "less" }), Variant(0));
	// Stops the test on a mismatch, since the lines below index into the reports.
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.reports[0].function, "sort_custom");
	EXPECT_EQ(capture.reports[0].condition, "Parameter \"p_obj\" is null.");
	EXPECT_EQ(capture.reports[2].function, "bsearch_custom");
}

TEST(VariantCallArray, FreedObjectIsNoComparator) {
	IntOrder *order = new_object<IntOrder>();
	// Taken while the object is alive, so at the time of the sort the Variant is not Nil but
	// refers to something already freed. It has to be treated like a missing object, not called.
	const Variant held(order);
	free_object(order);
	Variant a = make_array({ 2, 1 });
	ReportCapture capture;
	call_method(a, "sort_custom", { held, "less" });
	EXPECT_EQ(text(a), "[2, 1]");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_obj\" is null.");
}

// The number of draws matters because the generator is global: one draw more or less would shift
// the random numbers that follow. The value drawn after the shuffle is compared with the one found
// by reseeding and skipping size - 1 draws, so four for five elements.
TEST(VariantCallArray, ShuffleDrawsOneNumberLessThanTheSize) {
	for (int size : { 0, 1, 5 }) {
		Math::seed(1234);
		Variant a = make_array({});
		for (int i = 0; i < size; i++) {
			call_method(a, "push_back", { i });
		}
		call_method(a, "shuffle");
		const uint32_t next = Math::rand();
		Math::seed(1234);
		// The signed count matters: for size 0 the limit is -1 and the loop does not run.
		for (int i = 0; i < size - 1; i++) {
			Math::rand();
		}
		EXPECT_EQ(next, Math::rand()) << size;
	}

	// Seeded, the permutation repeats.
	Math::seed(99);
	Variant first = make_array({ 1, 2, 3, 4, 5, 6 });
	call_method(first, "shuffle");
	// The first shuffle moved the generator on, so it is seeded again before the second.
	Math::seed(99);
	Variant second = make_array({ 1, 2, 3, 4, 5, 6 });
	call_method(second, "shuffle");
	EXPECT_EQ(text(first), text(second));
}

TEST(VariantCallArray, CopiesSlicesAndHashes) {
	Variant inner = make_array({ 1 });
	Variant outer = make_array({ inner });
	Variant shallow = call_method(outer, "duplicate");
	Variant deep = call_method(outer, "duplicate", { true });
	// Copying the element out still refers to the same inner array, so the push below reaches
	// inner and the shallow copy, but not the deep one.
	Variant shallow_inner = shallow.get(0);
	call_method(shallow_inner, "push_back", { 2 });
	EXPECT_EQ(text(inner), "[1, 2]");
	EXPECT_EQ(text(deep), "[[1]]");

	// Both ends of a slice are included, so 0 to 2 gives three elements, and negative bounds count
	// from the end. A range running against its step is empty without a report; a zero step is
	// empty with one.
	run_method_cases({
			{ make_array({ "a", "b", "c", "d" }), "slice", { 0, 2 }, "[a, b, c]", "[a, b, c, d]", "" },
			{ make_array({ "a", "b", "c", "d" }), "slice", { 3, 0, -1 }, "[d, c, b, a]", "[a, b, c, d]", "" },
			{ make_array({ "a", "b", "c", "d" }), "slice", { -2, -1 }, "[c, d]", "[a, b, c, d]", "" },
			{ make_array({ "a", "b", "c", "d" }), "slice", { 3, 1 }, "[]", "[a, b, c, d]", "" },
			{ make_array({ "a", "b" }), "slice", { 0, 1, 0 }, "[]", "[a, b]",
					"Condition \"p_step == 0\" is true. Returned: new_arr" },
			{ make_array({}), "hash", {}, "177573", "[]", "" },
	});

	// The hash is the unsigned 32-bit value, never negative.
	Variant a = make_array({ "some", "text", 1, 2.5 });
	const int64_t hash = call_method(a, "hash");
	EXPECT_GE(hash, 0);
	EXPECT_EQ(uint32_t(hash), a.hash());
}

TEST(VariantCallArray, AppendingAnArrayToItselfDoublesIt) {
	// Source and target are the same array, so the number of elements to copy must not follow the
	// growing size.
	Variant a = make_array({ 1, 2 });
	call_method(a, "append_array", { a });
	EXPECT_EQ(text(a), "[1, 2, 1, 2]");
}

// Keys match by type as well as value: the key 1 is not found by 1.0, and get then returns its
// second argument, or Null without one. has_all is true when there is nothing to look for. Keys
// and values are listed in insertion order.
TEST(VariantCallDictionary, Methods) {
	Dictionary d;
	d[1] = "one";
	d["b"] = make_array({ 2 });
	run_method_cases({
			{ d, "size", {}, "2", "{1:one, b:[2]}", "" },
			{ Dictionary(), "empty", {}, "True", "{}", "" },
			{ d, "has", { 1.0 }, "False", "{1:one, b:[2]}", "" },
			{ d, "get", { 1.0 }, "Null", "{1:one, b:[2]}", "" },
			{ d, "get", { 1.0, 5 }, "5", "{1:one, b:[2]}", "" },
			{ d, "get", { 1 }, "one", "{1:one, b:[2]}", "" },
			{ d, "has_all", { make_array({}) }, "True", "{1:one, b:[2]}", "" },
			{ Dictionary(), "has_all", { make_array({}) }, "True", "{}", "" },
			{ d, "has_all", { make_pool<int>({ 1 }) }, "True", "{1:one, b:[2]}", "" },
			{ d, "has_all", { make_array({ 1, "c" }) }, "False", "{1:one, b:[2]}", "" },
			// Neither an array nor a pooled array: no keys to test.
			{ d, "has_all", { 7 }, "True", "{1:one, b:[2]}", "" },
			{ d, "keys", {}, "[1, b]", "{1:one, b:[2]}", "" },
			{ d, "values", {}, "[one, [2]]", "{1:one, b:[2]}", "" },
			{ Dictionary(), "keys", {}, "[]", "{}", "" },
			{ Dictionary(), "hash", {}, "177591", "{}", "" },
	});

	// NaN keys count as equal to each other whatever their sign, though NaN never equals itself in
	// arithmetic. Positive and negative zero are one key too.
	Dictionary nan_keys;
	nan_keys[NAN] = "nan";
	nan_keys[0.0] = "zero";
	Variant v = nan_keys;
	EXPECT_EQ(call_method(v, "has", { -NAN }), Variant(true));
	EXPECT_EQ(call_method(v, "get", { -0.0 }), Variant("zero"));
}

TEST(VariantCallDictionary, ErasingAndCopying) {
	Dictionary d;
	d["a"] = make_array({ 1 });
	d["b"] = 2;
	Variant v = d;
	// d, v and shared are now three handles on one dictionary, so an erase or clear through v
	// shows in the others.
	Variant shared = v;
	EXPECT_EQ(call_method(v, "erase", { "x" }), Variant(false));
	EXPECT_EQ(call_method(v, "erase", { "a" }), Variant(true));
	EXPECT_EQ(text(shared), "{b:2}");
	// An erased key that is added again goes to the end, giving b before a.
	d["a"] = make_array({ 1 });
	EXPECT_EQ(text(call_method(v, "keys")), "[b, a]");

	Variant shallow = call_method(v, "duplicate");
	Variant deep = call_method(v, "duplicate", { true });
	EXPECT_EQ(text(call_method(shallow, "keys")), "[b, a]");
	// The shallow copy holds this same inner array and sees the push; the deep copy keeps [1].
	// Both keep the key order.
	Variant inner = d["a"];
	call_method(inner, "push_back", { 2 });
	EXPECT_EQ(text(call_method(shallow, "values")), "[2, [1, 2]]");
	EXPECT_EQ(text(call_method(deep, "values")), "[2, [1]]");
	EXPECT_EQ(text(call_method(deep, "keys")), "[b, a]");

	call_method(v, "clear");
	EXPECT_EQ(text(shared), "{}");
	EXPECT_EQ(call_method(shared, "size"), Variant(0));
}
