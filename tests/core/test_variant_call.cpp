/*
 * Tests the process-wide table of built-in Variant methods, calls by name through it, construction
 * by type, and the constants kept for each type. The table tests hold expected rows against the
 * answers of the static queries. The call and construction tests use two helpers that turn a
 * vector of values into the pointer array the interface takes, and read the outcome from a
 * CallError. Many results are compared in text form, so a change in how a type prints shows up
 * here as well. One test adds rows to the shared table and has to rebuild it before it ends,
 * because the other tests read the same table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/list.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

// The table, the call path and construction by type. The behaviour of each container
// method is in the tests of its family.

namespace {

typedef Variant::CallError CE;

// The receiver is a non-const reference because the called method may change it. The error is
// copied out only when r_error is given, so a call without it shows a failure only through the
// returned value.
Variant call_by_name(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, CE *r_error = nullptr) {
	std::vector<const Variant *> argptrs;
	for (const Variant &arg : p_args) {
		// These point into the caller's vector, which is neither resized nor destroyed before the
		// call returns.
		argptrs.push_back(&arg);
	}
	CE error;
	// An empty list is passed as a null pointer with count 0, since data() of an empty vector may
	// or may not be null.
	Variant ret = p_self.call_returning(p_method, argptrs.empty() ? nullptr : argptrs.data(), int(argptrs.size()), error);
	if (r_error) {
		*r_error = error;
	}
	return ret;
}

// Unlike call_by_name, the error is a required output. p_strict is true unless given, so a test
// has to pass false to reach the looser one-argument conversion.
Variant construct(Variant::Type p_type, const std::vector<Variant> &p_args, CE &r_error, bool p_strict = true) {
	std::vector<const Variant *> argptrs;
	for (const Variant &arg : p_args) {
		argptrs.push_back(&arg);
	}
	return Variant::construct(p_type, argptrs.empty() ? nullptr : argptrs.data(), int(argptrs.size()), r_error,
			p_strict);
}

// Joins type names with a bare comma, so INT followed by NIL gives "int,Nil" and an empty vector
// gives "". The argument columns of the rows have to be written in exactly this form.
std::string types_text(const Vector<Variant::Type> &p_types) {
	std::string out;
	for (int i = 0; i < p_types.size(); i++) {
		if (i) {
			out += ",";
		}
		out += utf8(Variant::get_type_name(p_types[i]));
	}
	return out;
}

// One expected table entry. The strings are raw pointers, so whatever they point to must outlive
// the row.
struct MethodRow {
	Variant::Type type;
	const char *name;
	const char *arguments; // registered types, comma-separated
	// Defaults belong to the last arguments: slice has four arguments and "[1, False]", so step
	// and deep are optional while begin and end are required.
	const char *defaults; // text form of the default vector as an Array
	// NIL stands both for no result and for a result of no fixed type. The returns flag separates
	// them: Array's clear is NIL with false, its front is NIL with true.
	Variant::Type return_type;
	bool returns;
	bool is_const;
};

// Checks one row through each of the static queries. It returns void because ASSERT_TRUE leaves
// the function by a plain return; that ends only this row, and the caller's loop goes on with the
// next.
void expect_row(const MethodRow &p_row) {
	SCOPED_TRACE(utf8(Variant::get_type_name(p_row.type)) + "." + p_row.name);
	const StringName name(p_row.name);
	ASSERT_TRUE(Variant::has_builtin_method(p_row.type, name));
	EXPECT_EQ(types_text(Variant::get_builtin_argument_types(p_row.type, name)), p_row.arguments);
	Vector<Variant> defaults = Variant::get_builtin_default_arguments(p_row.type, name);
	EXPECT_EQ(text(Variant(defaults)), p_row.defaults);
	// Starts as the opposite of the expected value, so the check fails if the query does not write
	// the flag. For clear, which expects false, it starts as true.
	bool returns = !p_row.returns;
	EXPECT_EQ(Variant::get_builtin_return_type(p_row.type, name, &returns), p_row.return_type);
	EXPECT_EQ(returns, p_row.returns);
	EXPECT_EQ(Variant::is_builtin_method_const(p_row.type, name), p_row.is_const);
}

// Counts the registered methods, to catch an extra one that no expected row mentions.
int method_count(Variant::Type p_type) {
	List<MethodSignature> methods;
	Variant::get_builtin_method_list(p_type, &methods);
	return methods.size();
}

} // namespace

// ---- The table ----

TEST(VariantCallTable, ArrayAndDictionaryRows) {
	const Variant::Type A = Variant::ARRAY;
	const Variant::Type D = Variant::DICTIONARY;
	const Variant::Type NIL = Variant::NIL;
	const Variant::Type INT = Variant::INT;
	const Variant::Type BOOL = Variant::BOOL;
	// The last two columns vary independently: pop_back returns a value and is not const, because
	// it also shortens the array. Equal names can differ between the types too: erase returns
	// nothing on an Array and a bool on a Dictionary.
	const MethodRow rows[] = {
		{ A, "size", "", "[]", INT, true, true },
		{ A, "empty", "", "[]", BOOL, true, true },
		{ A, "clear", "", "[]", NIL, false, false },
		{ A, "hash", "", "[]", INT, true, true },
		{ A, "push_back", "Nil", "[]", NIL, false, false },
		{ A, "push_front", "Nil", "[]", NIL, false, false },
		{ A, "append", "Nil", "[]", NIL, false, false },
		{ A, "append_array", "Array", "[]", NIL, false, false },
		{ A, "resize", "int", "[]", NIL, false, false },
		{ A, "insert", "int,Nil", "[]", NIL, false, false },
		{ A, "remove", "int", "[]", NIL, false, false },
		{ A, "erase", "Nil", "[]", NIL, false, false },
		{ A, "front", "", "[]", NIL, true, true },
		{ A, "back", "", "[]", NIL, true, true },
		{ A, "find", "Nil,int", "[0]", INT, true, true },
		{ A, "rfind", "Nil,int", "[-1]", INT, true, true },
		{ A, "find_last", "Nil", "[]", INT, true, true },
		{ A, "count", "Nil", "[]", INT, true, true },
		{ A, "has", "Nil", "[]", BOOL, true, true },
		{ A, "pop_back", "", "[]", NIL, true, false },
		{ A, "pop_front", "", "[]", NIL, true, false },
		{ A, "sort", "", "[]", NIL, false, false },
		{ A, "sort_custom", "Object,String", "[]", NIL, false, false },
		{ A, "shuffle", "", "[]", NIL, false, false },
		{ A, "bsearch", "Nil,bool", "[True]", INT, true, true },
		{ A, "bsearch_custom", "Nil,Object,String,bool", "[True]", INT, true, true },
		{ A, "invert", "", "[]", NIL, false, false },
		{ A, "duplicate", "bool", "[False]", A, true, true },
		{ A, "slice", "int,int,int,bool", "[1, False]", A, true, true },
		{ A, "max", "", "[]", NIL, true, true },
		{ A, "min", "", "[]", NIL, true, true },

		{ D, "size", "", "[]", INT, true, true },
		{ D, "empty", "", "[]", BOOL, true, true },
		{ D, "clear", "", "[]", NIL, false, false },
		{ D, "has", "Nil", "[]", BOOL, true, true },
		{ D, "has_all", "Array", "[]", BOOL, true, true },
		{ D, "erase", "Nil", "[]", BOOL, true, false },
		{ D, "hash", "", "[]", INT, true, true },
		{ D, "keys", "", "[]", A, true, true },
		{ D, "values", "", "[]", A, true, true },
		{ D, "duplicate", "bool", "[False]", D, true, true },
		{ D, "get", "Nil,Nil", "[Null]", NIL, true, true },
	};
	for (const MethodRow &row : rows) {
		expect_row(row);
	}
	// There are 31 Array rows and 11 Dictionary rows above. With each row found, equal counts mean
	// the table has no further methods, so adding a method needs both a new row and a new count.
	EXPECT_EQ(method_count(A), 31);
	EXPECT_EQ(method_count(D), 11);
}

TEST(VariantCallTable, PooledArrayRows) {
	const Variant::Type NIL = Variant::NIL;
	const Variant::Type INT = Variant::INT;
	struct Pool {
		Variant::Type type;
		const char *element;
		// Ten methods are common to the pooled types. The byte array adds six and the string array
		// adds join, which gives 16 and 11.
		int methods;
	};
	const Pool pools[] = {
		{ Variant::POOL_BYTE_ARRAY, "int", 16 },
		{ Variant::POOL_INT_ARRAY, "int", 10 },
		{ Variant::POOL_REAL_ARRAY, "float", 10 },
		{ Variant::POOL_STRING_ARRAY, "String", 11 },
		{ Variant::POOL_VECTOR2_ARRAY, "Vector2", 10 },
		{ Variant::POOL_VECTOR3_ARRAY, "Vector3", 10 },
		{ Variant::POOL_COLOR_ARRAY, "Color", 10 },
	};
	// Every pooled method is registered const, the ones that change the array included.
	for (const Pool &pool : pools) {
		// These three strings are named locals because the rows keep only their c_str() pointers.
		// A temporary would be destroyed before expect_row reads it.
		const std::string element = pool.element;
		const std::string own = utf8(Variant::get_type_name(pool.type));
		const std::string index_value = "int," + element;
		// The common methods differ only in the element type and the array's own type. Here insert
		// returns an int, whereas Array's insert returns nothing.
		const MethodRow rows[] = {
			{ pool.type, "size", "", "[]", INT, true, true },
			{ pool.type, "empty", "", "[]", Variant::BOOL, true, true },
			{ pool.type, "set", index_value.c_str(), "[]", NIL, false, true },
			{ pool.type, "push_back", element.c_str(), "[]", NIL, false, true },
			{ pool.type, "append", element.c_str(), "[]", NIL, false, true },
			{ pool.type, "append_array", own.c_str(), "[]", NIL, false, true },
			{ pool.type, "remove", "int", "[]", NIL, false, true },
			{ pool.type, "insert", index_value.c_str(), "[]", INT, true, true },
			{ pool.type, "resize", "int", "[]", NIL, false, true },
			{ pool.type, "invert", "", "[]", NIL, false, true },
		};
		for (const MethodRow &row : rows) {
			expect_row(row);
		}
		EXPECT_EQ(method_count(pool.type), pool.methods) << own;
	}

	const Variant::Type B = Variant::POOL_BYTE_ARRAY;
	// The methods beyond the common ten. For decompress the single default fills the second int,
	// so the first stays required, while compress can be called with no argument at all.
	const MethodRow rows[] = {
		{ Variant::POOL_STRING_ARRAY, "join", "String", "[]", Variant::STRING, true, true },
		{ B, "subarray", "int,int", "[]", B, true, true },
		{ B, "get_string_from_ascii", "", "[]", Variant::STRING, true, true },
		{ B, "get_string_from_utf8", "", "[]", Variant::STRING, true, true },
		{ B, "hex_encode", "", "[]", Variant::STRING, true, true },
		{ B, "compress", "int", "[0]", B, true, true },
		{ B, "decompress", "int,int", "[0]", B, true, true },
	};
	for (const MethodRow &row : rows) {
		expect_row(row);
	}
}

TEST(VariantCallTable, TypesWithoutMethodsAnswerEmpty) {
	for (Variant::Type type : { Variant::NIL, Variant::BOOL, Variant::INT, Variant::REAL, Variant::OBJECT }) {
		EXPECT_EQ(method_count(type), 0);
		EXPECT_FALSE(Variant::has_builtin_method(type, "size"));
		EXPECT_EQ(Variant::get_builtin_default_arguments(type, "size").size(), 0);
		EXPECT_EQ(Variant::get_builtin_argument_types(type, "size").size(), 0);
		// Set to true so that a written false would show. A missing method yields NIL and leaves
		// the flag alone, and NIL is also the answer for existing methods, so a caller has to ask
		// has_builtin_method to tell the cases apart.
		bool returns = true;
		EXPECT_EQ(Variant::get_builtin_return_type(type, "size", &returns), Variant::NIL);
		EXPECT_TRUE(returns); // untouched
	}
}

TEST(VariantCallTable, TypesOutOfRangeAreReported) {
	// Has to exist before the first query below, because the reports are counted for all of them
	// together.
	ReportCapture capture;
	// Valid types run from 0 to 26, so 27, equal to VARIANT_MAX, is the first value out of range.
	const Variant::Type bad = Variant::Type(27);
	EXPECT_FALSE(Variant::has_builtin_method(bad, "size"));
	EXPECT_EQ(Variant::get_builtin_default_arguments(bad, "size").size(), 0);
	EXPECT_EQ(Variant::get_builtin_return_type(bad, "size"), Variant::NIL);
	EXPECT_EQ(Variant::get_builtin_argument_types(bad, "size").size(), 0);
	EXPECT_FALSE(Variant::is_builtin_method_const(bad, "size"));
	List<MethodSignature> methods;
	Variant::get_builtin_method_list(bad, &methods);
	EXPECT_EQ(methods.size(), 0);
	// Six queries with a bad type give one report each. Each query also answers with an empty or
	// false value instead of stopping the program.
	ASSERT_EQ(capture.count(), 6u);
	for (const ReportCapture::Report &report : capture.reports) {
		EXPECT_EQ(report.file, "core/variant_call");
		EXPECT_EQ(report.condition, "Index p_type = 27 is out of bounds (VARIANT_MAX = 27).");
	}
}

TEST(VariantCallTable, MethodListDescribesArgumentsByTypeOnly) {
	List<MethodSignature> methods;
	Variant::get_builtin_method_list(Variant::ARRAY, &methods);
	// The checks for these two methods sit inside name comparisons and would be skipped silently
	// if a name were absent. The flags make that a failure.
	bool saw_slice = false;
	bool saw_push_back = false;
	for (const List<MethodSignature>::Element *e = methods.front(); e; e = e->next()) {
		const MethodSignature &m = e->get();
		// The list gives NIL as return type even for methods such as size, which is registered as
		// returning int. The registered type comes from get_builtin_return_type.
		EXPECT_EQ(m.return_info.type, Variant::NIL);
		for (const List<PropertyInfo>::Element *a = m.arguments.front(); a; a = a->next()) {
			EXPECT_TRUE(a->get().name.empty());
			EXPECT_EQ(a->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
		}
		if (m.name == "slice") {
			saw_slice = true;
			// The const flag is added to the normal one and does not replace it, so code testing
			// for a const method has to test the bit and not compare the whole value.
			EXPECT_EQ(m.flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_CONST));
			// Asserted because the next line dereferences the last element, which an empty list
			// does not have.
			ASSERT_EQ(m.arguments.size(), 4);
			EXPECT_EQ(m.arguments.back()->get().type, Variant::BOOL);
			EXPECT_EQ(text(Variant(m.default_arguments)), "[1, False]");
		}
		if (m.name == "push_back") {
			saw_push_back = true;
			EXPECT_EQ(m.flags, uint32_t(METHOD_FLAG_NORMAL));
		}
	}
	EXPECT_TRUE(saw_slice);
	EXPECT_TRUE(saw_push_back);
}

TEST(VariantCallTable, RegistrationEndsArgumentsAtFirstUnnamedAndReplacesByName) {
	// A scratch type row that no caller uses: Nil has no methods of its own.
	add_builtin_method(true, Variant::NIL, Variant::INT, true, "probe", nullptr, Vector<Variant>(),
			BuiltinArg("a", Variant::INT), BuiltinArg(), BuiltinArg("c", Variant::REAL));
	// Three arguments were passed, but the unnamed second one ends the list: "a" is kept and "c"
	// is dropped. The null function does no harm because this row is only queried, never called.
	EXPECT_EQ(types_text(Variant::get_builtin_argument_types(Variant::NIL, "probe")), "int");
	// A second registration under the same name replaces the whole row, not just parts of it: the
	// argument is gone, the return type goes from INT to REAL, and the const mark is cleared.
	add_builtin_method(false, Variant::NIL, Variant::REAL, true, "probe", nullptr, Vector<Variant>());
	EXPECT_EQ(Variant::get_builtin_argument_types(Variant::NIL, "probe").size(), 0);
	EXPECT_EQ(Variant::get_builtin_return_type(Variant::NIL, "probe"), Variant::REAL);
	EXPECT_FALSE(Variant::is_builtin_method_const(Variant::NIL, "probe"));

	// More defaults than arguments would put a default before the first argument.
	{
		ReportCapture capture;
		// Two defaults for one argument would start at position 1 - 2 = -1. The registration is
		// refused with one report and leaves no row behind.
		add_builtin_method(true, Variant::NIL, Variant::INT, true, "probe2", nullptr, make_variant_vector(1, 2),
				BuiltinArg("a", Variant::INT));
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_FALSE(Variant::has_builtin_method(Variant::NIL, "probe2"));
	}

	// Restores the empty row for the tests that follow.
	unregister_variant_methods();
	// Registration has to follow the removal: the table is shared by the whole test program, and
	// later tests would otherwise find no methods on any type.
	register_variant_methods();
	EXPECT_FALSE(Variant::has_builtin_method(Variant::NIL, "probe"));
}

// ---- Calls ----

TEST(VariantCall, DefaultsFillMissingTrailingArguments) {
	Variant a = make_array({ 5, 6, 5, 6 });
	// The value 6 is at indexes 1 and 3. The default start of 0 finds the first, and the explicit
	// start of 2 in the next call finds the second.
	EXPECT_EQ(call_by_name(a, "find", { 6 }), Variant(1));
	EXPECT_EQ(call_by_name(a, "find", { 6, 2 }), Variant(3));
	// A start of -1 means the last element, so the search runs backwards from index 3 and meets 5
	// at index 2.
	EXPECT_EQ(call_by_name(a, "rfind", { 5 }), Variant(2)); // from = -1
	// Arguments beyond the registered count are passed along and ignored.
	CE error;
	EXPECT_EQ(call_by_name(a, "find", { 6, 2, "extra", 9 }, &error), Variant(3));
	EXPECT_EQ(error.error, CE::CALL_OK);
	// Two defaults on slice: begin and end given, step 1 and deep false filled.
	EXPECT_EQ(text(call_by_name(a, "slice", { 1, 2 })), "[6, 5]");
}

TEST(VariantCall, FailedLookupsLeaveResultUntouched) {
	struct Case {
		const char *method;
		std::vector<Variant> args;
		CE::Error error;
		// For too few arguments, the smallest number the method accepts, which is its arguments
		// minus its defaults: 4 - 2 = 2 for slice, 2 - 0 = 2 for insert.
		int detail;
	};
	const Case cases[] = {
		{ "no_such_method", {}, CE::CALL_INVALID_METHOD, 0 },
		// insert needs both its arguments, slice at least begin and end.
		{ "insert", { 0 }, CE::CALL_TOO_FEW_ARGUMENTS, 2 },
		{ "slice", { 0 }, CE::CALL_TOO_FEW_ARGUMENTS, 2 },
		{ "push_back", {}, CE::CALL_TOO_FEW_ARGUMENTS, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		Variant a = make_array({ 1 });
		// A recognisable value, so that any write to the result slot by a failed call can be seen.
		Variant result = "untouched";
		std::vector<const Variant *> argptrs;
		for (const Variant &arg : c.args) {
			argptrs.push_back(&arg);
		}
		CE error;
		// Uses call directly and not the helper, because only this form has a result slot whose
		// content before and after can be compared.
		a.call(c.method, argptrs.data(), int(argptrs.size()), &result, error);
		EXPECT_EQ(error.error, c.error);
		// The detail is compared only for this error. The 0 in the row for the unknown method is a
		// filler that is never checked.
		if (c.error == CE::CALL_TOO_FEW_ARGUMENTS) {
			EXPECT_EQ(error.detail, c.detail);
		}
		EXPECT_EQ(result, Variant("untouched"));
		// The array keeps its single element, which shows that the method did not run before the
		// error was found.
		EXPECT_EQ(text(a), "[1]");
	}
}

// The result slot may be the receiver itself. The method therefore has to finish with the array
// before the slot is overwritten.
TEST(VariantCall, ResultMayBeTheCalledValue) {
	Variant a = make_array({ 7, 8, 9 });
	CE error;
	a.call("size", nullptr, 0, &a, error);
	EXPECT_EQ(error.error, CE::CALL_OK);
	EXPECT_EQ(a, Variant(3));

	Variant b = make_array({ 4, 5 });
	// The method takes 5 out of the array, and that 5 then replaces the array in b.
	b.call("pop_back", nullptr, 0, &b, error);
	EXPECT_EQ(b, Variant(5));

	// A successful call always writes the slot: Nil from a method without a result.
	Variant c = make_array({ 1 });
	// Starts as a non-Nil value, so that the Nil written by push_back can be told from a slot that
	// was never touched.
	Variant slot = 42;
	const Variant two = 2;
	const Variant *args[] = { &two };
	c.call("push_back", args, 1, &slot, error);
	EXPECT_EQ(error.error, CE::CALL_OK);
	EXPECT_EQ(slot.get_type(), Variant::NIL);
	EXPECT_EQ(text(c), "[1, 2]");
}

TEST(VariantCall, ObjectsAnswerThemselvesAndFreedOnesAreNull) {
	PlainObject *object = new_object<PlainObject>();
	Variant value(object);
	CE error;
	// The object's own call: it has no method of this name.
	call_by_name(value, "size", {}, &error);
	EXPECT_EQ(error.error, CE::CALL_INVALID_METHOD);

	// The variant still refers to the object after it is freed. The call has to notice this and
	// answer with the same error as for a null object, without reaching into the released memory.
	free_object(object);
	Variant result = "untouched";
	value.call("size", nullptr, 0, &result, error);
	EXPECT_EQ(error.error, CE::CALL_INSTANCE_IS_NULL);
	EXPECT_EQ(result, Variant("untouched"));

	// The cast selects the constructor that takes an Object pointer, giving a value of type OBJECT
	// that holds null.
	Variant null_object(static_cast<Object *>(nullptr));
	null_object.call("size", nullptr, 0, &result, error);
	EXPECT_EQ(error.error, CE::CALL_INSTANCE_IS_NULL);
}

TEST(VariantCall, SharedContainersSeeChangesAndPooledArraysCopyOnWrite) {
	Variant a = make_array({ 1 });
	// Copying a Variant that holds an Array shares the elements, so a push through one is visible
	// through the other.
	Variant shared = a;
	call_by_name(a, "push_back", { 2 });
	EXPECT_EQ(text(shared), "[1, 2]");

	Variant p = make_pool<int>({ 1 });
	// A pooled array behaves as a separate value after copying: the push on p leaves copy at
	// "[1]", and the later set on copy leaves p at "[1, 2]".
	Variant copy = p;
	call_by_name(p, "push_back", { 2 });
	EXPECT_EQ(text(p), "[1, 2]");
	EXPECT_EQ(text(copy), "[1]");
	call_by_name(copy, "set", { 0, 9 });
	EXPECT_EQ(text(p), "[1, 2]");
	EXPECT_EQ(text(copy), "[9]");
}

// ---- Construction ----

TEST(VariantConstruct, DefaultsCopiesAndConversions) {
	CE error;
	struct Case {
		Variant::Type type;
		std::vector<Variant> args;
		bool strict;
		Variant::Type result_type;
		const char *result;
	};
	// No argument gives the type's default. One argument is converted if the type allows it, else
	// passed to a constructor; more arguments go to a constructor. A colour integer holds red,
	// green, blue and alpha from the highest byte down: 0xFF0000FF is opaque red, and 255.7
	// becomes 255, which fills only the alpha byte and gives opaque black.
	const Case cases[] = {
		{ Variant::INT, {}, true, Variant::INT, "0" },
		{ Variant::QUAT, {}, true, Variant::QUAT, "(0, 0, 0, 1)" },
		{ Variant::COLOR, {}, true, Variant::COLOR, "0,0,0,1" },
		{ Variant::TRANSFORM2D, {}, true, Variant::TRANSFORM2D, "((1, 0), (0, 1), (0, 0))" },
		{ Variant::INT, { 2.9 }, true, Variant::INT, "2" },
		{ Variant::BOOL, { "0" }, true, Variant::BOOL, "True" }, // non-empty text is true
		{ Variant::STRING, { Vector2(1, 2) }, true, Variant::STRING, "(1, 2)" },
		{ Variant::COLOR, { int64_t(0xFF0000FF) }, true, Variant::COLOR, "1,0,0,1" },
		{ Variant::COLOR, { "#00ff00" }, true, Variant::COLOR, "0,1,0,1" },
		// Non-strict: any value converts, a float through its integer part.
		{ Variant::COLOR, { 255.7 }, false, Variant::COLOR, "0,0,0,1" },
		{ Variant::QUAT, { Vector3(0, 0, 0) }, false, Variant::QUAT, "(0, 0, 0, 1)" },
		// Strict: not convertible, so the one-argument constructor (Euler angles).
		{ Variant::QUAT, { Vector3(0, 0, 0) }, true, Variant::QUAT, "(0, 0, 0, 1)" },
		{ Variant::VECTOR2, { "1.5", 2 }, true, Variant::VECTOR2, "(1.5, 2)" },
		{ Variant::RECT2, { 1, 2, 3, 4 }, true, Variant::RECT2, "(1, 2, 3, 4)" },
		{ Variant::PLANE, { Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1) }, true, Variant::PLANE,
				"0, 0, 0, 0" },
		{ Variant::PLANE, { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }, true, Variant::PLANE,
				"-0, -0, -1, -0" },
		{ Variant::QUAT, { Vector3(0, 0, 0), 1.0 }, true, Variant::QUAT, "(0, 0, 0, 0)" },
		{ Variant::COLOR, { 0.5, 0.25, 1 }, true, Variant::COLOR, "0.5,0.25,1,1" },
		{ Variant::ARRAY, { make_pool<uint8_t>({ 255 }) }, true, Variant::ARRAY, "[255]" },
		{ Variant::POOL_INT_ARRAY, { make_array({ 1.5, "2" }) }, true, Variant::POOL_INT_ARRAY, "[1, 2]" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(utf8(Variant::get_type_name(c.type)) + " from " + std::to_string(c.args.size()));
		const Variant value = construct(c.type, c.args, error, c.strict);
		EXPECT_EQ(error.error, CE::CALL_OK);
		EXPECT_EQ(value.get_type(), c.result_type);
		// The text keeps the sign of a zero, hence "-0" in the plane. The plane through (0,0,0),
		// (1,0,0) and (0,1,0) has the normal (0,0,-1), so the order of the points decides its
		// side. Three equal points have no normal, and a zero axis has no direction; both give all
		// zeros instead of a division by zero.
		EXPECT_EQ(text(value), c.result);
	}

	// Containers built without arguments are new, never shared.
	Variant first = construct(Variant::ARRAY, {}, error);
	Variant second = construct(Variant::ARRAY, {}, error);
	call_by_name(first, "push_back", { 1 });
	EXPECT_EQ(text(second), "[]");

	// Quaternion from axis and angle: the axis is divided by its length.
	const Quat q = construct(Variant::QUAT, { Vector3(0, 0, 2), float(Math_PI) }, error);
	// The axis (0,0,2) becomes (0,0,1), and half the angle has a sine of 1, so z is 1. Without the
	// division it would be 2.
	EXPECT_FLOAT_EQ(q.z, 1.0f);
	// Pi is rounded to float, so the cosine of its half is only close to zero and needs a
	// tolerance.
	EXPECT_NEAR(q.w, 0.0f, 1e-7);

	// Basis from axes: the axes are its columns.
	const Basis b = construct(Variant::BASIS, { Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9) }, error);
	// The elements are stored as rows, so the first row collects the x parts of the three axes: 1,
	// 4 and 7.
	EXPECT_EQ(b.elements[0], Vector3(1, 4, 7));
}

TEST(VariantConstruct, Failures) {
	CE error;
	// Vector3 has no constructor with two arguments. The failure returns Nil, not a default
	// Vector3.
	Variant value = construct(Variant::VECTOR3, { 1, 2 }, error);
	EXPECT_EQ(error.error, CE::CALL_INVALID_METHOD);
	EXPECT_EQ(value.get_type(), Variant::NIL);

	value = construct(Variant::VECTOR2, { Vector3(1, 2, 3), 1 }, error);
	EXPECT_EQ(error.error, CE::CALL_INVALID_ARGUMENT);
	// For an invalid argument the detail is the index of the offending one, here the first, and
	// expected_type names what it should have been. For too few arguments the same field holds a
	// count.
	EXPECT_EQ(error.detail, 0);
	EXPECT_EQ(error.expected_type, Variant::REAL);

	// Strict one-argument construction with no conversion and no constructor.
	value = construct(Variant::VECTOR2, { 5 }, error);
	EXPECT_EQ(error.error, CE::CALL_INVALID_METHOD);

	// Created after the cases above, so that only the report for the type out of range is counted.
	ReportCapture capture;
	value = construct(Variant::Type(27), {}, error);
	EXPECT_EQ(error.error, CE::CALL_INVALID_METHOD);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "construct");
	EXPECT_EQ(capture.last().file, "core/variant_call");
	EXPECT_EQ(capture.last().condition, "Index p_type = 27 is out of bounds (VARIANT_MAX = 27).");
}

TEST(VariantConstruct, ConvertibilityAndConstructorList) {
	struct Case {
		Variant::Type from;
		Variant::Type to;
		bool convertible;
	};
	// Conversion has a direction and does not chain: a pooled colour array converts to Array, and
	// Array to other pooled types, but not one pooled type straight to another. REAL to COLOR is
	// false here although the non-strict construction above makes a colour from 255.7. A target
	// out of range is simply not convertible.
	const Case cases[] = {
		{ Variant::NIL, Variant::OBJECT, true },
		{ Variant::NIL, Variant::INT, false },
		{ Variant::OBJECT, Variant::STRING, false },
		{ Variant::VECTOR2, Variant::VECTOR3, false },
		{ Variant::ARRAY, Variant::NIL, true },
		{ Variant::VECTOR3, Variant::BASIS, true },
		{ Variant::BASIS, Variant::QUAT, true },
		{ Variant::REAL, Variant::COLOR, false },
		{ Variant::OBJECT, Variant::_RID, true },
		{ Variant::POOL_COLOR_ARRAY, Variant::ARRAY, true },
		{ Variant::POOL_COLOR_ARRAY, Variant::POOL_INT_ARRAY, false },
		{ Variant::ARRAY, Variant::POOL_VECTOR3_ARRAY, true },
		{ Variant::DICTIONARY, Variant::ARRAY, false },
		{ Variant::INT, Variant::Type(27), false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Variant::is_convertible(c.from, c.to), c.convertible) << c.from << " -> " << c.to;
	}

	// Writes each constructor as "(name:type name:type )", with a space after every argument,
	// including the last. The checks inside are EXPECT because ASSERT works only in functions
	// returning void, and this one returns a string.
	auto list = [](Variant::Type p_type) {
		List<MethodSignature> signatures;
		Variant::get_constructor_list(p_type, &signatures);
		std::string out;
		for (const List<MethodSignature>::Element *e = signatures.front(); e; e = e->next()) {
			EXPECT_EQ(e->get().name, Variant::get_type_name(p_type));
			EXPECT_EQ(e->get().return_info.type, p_type);
			out += "(";
			for (const List<PropertyInfo>::Element *a = e->get().arguments.front(); a; a = a->next()) {
				out += utf8(a->get().name) + ":" + utf8(Variant::get_type_name(a->get().type)) + " ";
			}
			out += ")";
		}
		return out;
	};
	EXPECT_EQ(list(Variant::VECTOR2), "(x:float y:float )");
	// Conversions are listed along with the constructors, as a single argument named "from". Here
	// that is the entry taking a Transform.
	EXPECT_EQ(list(Variant::TRANSFORM2D),
			"(rotation:float position:Vector2 )(x_axis:Vector2 y_axis:Vector2 origin:Vector2 )(from:Transform )");
	List<MethodSignature> string_list;
	Variant::get_constructor_list(Variant::STRING, &string_list);
	EXPECT_EQ(string_list.size(), 24);

	int total = 0;
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		List<MethodSignature> signatures;
		Variant::get_constructor_list(Variant::Type(t), &signatures);
		for (const List<MethodSignature>::Element *e = signatures.front(); e; e = e->next()) {
			const PropertyInfo &first = e->get().arguments.front()->get();
			// Adds 1 for each constructor whose first argument is not named "from", which leaves
			// the conversions out of the sum. Vector2 contributes 1 and Transform2D 2. The line
			// above relies on every listed constructor having at least one argument.
			total += first.name != "from";
		}
	}
	EXPECT_EQ(total, 19);

	ReportCapture capture;
	List<MethodSignature> none;
	Variant::get_constructor_list(Variant::Type(30), &none);
	EXPECT_EQ(none.size(), 0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Index p_type = 30 is out of bounds (VARIANT_MAX = 27).");
}

// ---- Constants ----

TEST(VariantConstants, LookupsByTypeAndName) {
	bool valid = false;
	Variant value = Variant::get_constant_value(Variant::VECTOR3, "AXIS_Z", &valid);
	EXPECT_TRUE(valid);
	// A type's constants may be plain integers, such as the axis numbers, or values of the type
	// itself, such as ZERO.
	EXPECT_EQ(value, Variant(2));
	EXPECT_EQ(Variant::get_constant_value(Variant::VECTOR3, "ZERO", &valid), Variant(Vector3()));
	// Up is negative y for Vector2.
	EXPECT_EQ(Variant::get_constant_value(Variant::VECTOR2, "UP", &valid), Variant(Vector2(0, -1)));
	EXPECT_EQ(Variant::get_constant_value(Variant::TRANSFORM, "FLIP_Y", &valid),
			Variant(Transform(Basis(1, 0, 0, 0, -1, 0, 0, 0, 1), Vector3())));
	// The validity pointer may be left out when the name is known to exist.
	const Vector2 inf = Variant::get_constant_value(Variant::VECTOR2, "INF");
	EXPECT_EQ(inf.x, INFINITY);
	EXPECT_EQ(inf.y, INFINITY);

	// An unknown name looks like an integer constant of -1; only the flag tells.
	value = Variant::get_constant_value(Variant::INT, "AXIS_Z", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(value, Variant(-1));

	// Names are matched with their case.
	EXPECT_TRUE(Variant::has_constant(Variant::COLOR, "transparent"));
	EXPECT_FALSE(Variant::has_constant(Variant::COLOR, "Transparent"));
	const Color transparent = Variant::get_constant_value(Variant::COLOR, "transparent");
	EXPECT_EQ(transparent.a, 0.0f);
	const Color webgray = Variant::get_constant_value(Variant::COLOR, "webgray");
	EXPECT_EQ(webgray, Color(0.5f, 0.5f, 0.5f, 1.0f));

	// Keeps the order in which the names are listed, because the check on the first two entries
	// depends on it.
	auto names = [](Variant::Type p_type) {
		List<StringName> list;
		Variant::get_constants_for_type(p_type, &list);
		std::vector<std::string> out;
		for (const List<StringName>::Element *e = list.front(); e; e = e->next()) {
			out.push_back(utf8(e->get()));
		}
		return out;
	};
	const std::vector<std::string> vector2 = names(Variant::VECTOR2);
	// Asserted because the next check reads the first two entries. The order between the two axis
	// names is not fixed, so either one may come first.
	ASSERT_EQ(vector2.size(), 9u);
	// The integer constants first.
	EXPECT_TRUE((vector2[0] == "AXIS_X" && vector2[1] == "AXIS_Y") || (vector2[0] == "AXIS_Y" && vector2[1] == "AXIS_X"));
	EXPECT_EQ(names(Variant::COLOR).size(), 146u);
	EXPECT_EQ(names(Variant::STRING).size(), 0u);
	EXPECT_EQ(names(Variant::VECTOR3).size(), 12u);
	EXPECT_EQ(names(Variant::TRANSFORM).size(), 4u);
	EXPECT_EQ(names(Variant::QUAT).size(), 1u);
}

TEST(VariantConstants, TypesOutOfRangeAreReported) {
	ReportCapture capture;
	// Starts as true, so that a lookup that returned early without clearing the flag would fail
	// the test.
	bool valid = true;
	// A type out of range gives 0, while an unknown name in a valid type gives -1.
	EXPECT_EQ(Variant::get_constant_value(Variant::Type(27), "ZERO", &valid), Variant(0));
	EXPECT_FALSE(valid);
	EXPECT_FALSE(Variant::has_constant(Variant::Type(27), "ZERO"));
	List<StringName> list;
	Variant::get_constants_for_type(Variant::Type(27), &list);
	EXPECT_EQ(list.size(), 0);
	ASSERT_EQ(capture.count(), 3u);
	// The reports are kept in the order of the calls, so each index matches one lookup above.
	EXPECT_EQ(capture.reports[0].function, "get_constant_value");
	EXPECT_EQ(capture.reports[1].function, "has_constant");
	EXPECT_EQ(capture.reports[2].function, "get_constants_for_type");
	EXPECT_EQ(capture.reports[2].file, "core/variant_call");
	// The comparison is exact, and the bound is spelled with its class name here, unlike in the
	// messages of the method and constructor queries.
	EXPECT_EQ(capture.reports[2].condition, "Index p_type = 27 is out of bounds (Variant::VARIANT_MAX = 27).");
}
