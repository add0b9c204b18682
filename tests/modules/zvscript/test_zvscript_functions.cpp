/*
 * Checks the table of functions built into the script language: their names, which of them can be
 * folded to constants, how ids are dispatched, and what calls return or refuse. Most tests are
 * tables of cases. Each row goes through call_builtin, which lays the arguments out as the pointer
 * array that F::call takes, and text_of turns the answer into "type:text", so one string
 * comparison covers both type and value. Reports are caught by a ReportCapture, which must exist
 * before the call whose report it counts. Two longer tests call F::call directly instead, because
 * they need a result that already holds something or that is the argument itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/list.h"
#include "core/reference.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/pool_vector.h"
#include "modules/zvscript/zvscript_functions.h"
#include "tests/test_utils.h"

typedef ZVScriptFunctions F;

TEST(ZVScriptFunctions, NamesByIdAndTheirBound) {
	EXPECT_STREQ(F::get_func_name(F::MATH_SIN), "sin");
	EXPECT_STREQ(F::get_func_name(F::GEN_RANGE), "range");
	EXPECT_STREQ(F::get_func_name(F::COLOR8), "Color8");
	EXPECT_STREQ(F::get_func_name(F::IS_INSTANCE_VALID), "is_instance_valid");
	// Pins the size of the table. A function added to the enum changes this number, the text of
	// the bounds report below and the meaning of id 91 in the dispatch test.
	EXPECT_EQ(int(F::FUNC_MAX), 90);

	ReportCapture capture;
	// FUNC_MAX is one past the last id, the nearest value that must be refused. The caller still
	// gets an empty string to print, along with exactly one report.
	EXPECT_STREQ(F::get_func_name(F::FUNC_MAX), "");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Index p_func = 90 is out of bounds (FUNC_MAX = 90).");
}

TEST(ZVScriptFunctions, ConstantFoldableSubset) {
	int count = 0;
	// The loop includes FUNC_MAX itself, so the query has to cope with the bound as well as with
	// real ids. The total catches a function that changes sides without being named in the lists
	// below.
	for (int i = 0; i <= F::FUNC_MAX; i++) {
		count += F::is_constant_foldable(F::Function(i)) ? 1 : 0;
	}
	EXPECT_EQ(count, 54);
	for (F::Function f : { F::MATH_ISEQUALAPPROX, F::MATH_LERP_ANGLE, F::GEN_RANGE, F::HASH, F::MATH_RAND, F::COLORN }) {
		EXPECT_FALSE(F::is_constant_foldable(f)) << F::get_func_name(f);
	}
	for (F::Function f : { F::TEXT_STR, F::TYPE_CONVERT, F::LEN, F::COLOR8 }) {
		EXPECT_TRUE(F::is_constant_foldable(f)) << F::get_func_name(f);
	}
}

TEST(ZVScriptFunctions, DispatchOfIdsOutsideTheTable) {
	// The 7 is a marker: a call that finds no function must leave the result as it was.
	Variant result = 7;
	Variant::CallError error;
	// Starts as a failure, so that finding CALL_OK afterwards proves the call wrote the field.
	error.error = Variant::CallError::CALL_INVALID_METHOD;
	{
		ReportCapture capture;
		F::call(F::FUNC_MAX, nullptr, 0, result, error);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed.");
	}
	EXPECT_EQ(int(result), 7);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);

	// Set to a failure again, because the call above has already left CALL_OK here.
	error.error = Variant::CallError::CALL_INVALID_METHOD;
	ReportCapture capture;
	// FUNC_MAX is reported, but ids beyond it or below zero pass in silence. In both cases the
	// result stays 7 and the error reads CALL_OK, so a caller can't learn from the error that
	// nothing ran.
	F::call(F::Function(91), nullptr, 0, result, error);
	F::call(F::Function(-1), nullptr, 0, result, error);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(int(result), 7);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
}

TEST(ZVScriptFunctions, EveryDescriptionIsTheSameEmptyRecord) {
	const MethodSignature description = F::get_func_description(F::MATH_SIN);
	EXPECT_TRUE(description.name.empty());
	EXPECT_EQ(description.return_info.type, Variant::NIL);
	EXPECT_EQ(description.return_info.usage, 0x80007u);
	EXPECT_EQ(description.flags, uint32_t(METHOD_FLAG_NORMAL));
	// sin takes one argument, as the failure table further down shows, yet none is listed here.
	// Argument counts are enforced by the call, not by this record.
	EXPECT_TRUE(description.arguments.empty());
}

namespace {

// The result starts as Nil, which is why a refused call that leaves no message shows up as
// "Nil:Null" in the tables.
struct CallOutcome {
	Variant result;
	Variant::CallError error;
};

// The pointers refer to the caller's vector and are used only during the call. The outcome is
// returned by value, so a braced list of temporaries can be passed as the arguments.
CallOutcome call_builtin(F::Function p_func, const std::vector<Variant> &p_args) {
	std::vector<const Variant *> pointers;
	for (const Variant &v : p_args) {
		pointers.push_back(&v);
	}
	CallOutcome outcome;
	// data() of an empty vector may or may not be null, so a call without arguments passes an
	// explicit null with a count of 0.
	F::call(p_func, pointers.empty() ? nullptr : pointers.data(), int(pointers.size()), outcome.result, outcome.error);
	return outcome;
}

String utf8(const char *p_text) {
	String s;
	s.parse_utf8(p_text);
	return s;
}

Array make_array_of_one() {
	Array a;
	a.push_back(1);
	return a;
}

// The type name keeps apart values that print alike: posmod(-1, 5) gives "int:4" and fposmod(-1.0,
// 5.0) gives "float:4".
std::string text_of(const Variant &p_value) {
	std::string type = Variant::get_type_name(p_value.get_type()).utf8().get_data();
	return type + ":" + std::string(String(p_value).utf8().get_data());
}

} // namespace

TEST(ZVScriptFunctions, ValueBuiltins) {
	// The range rows fix the end as exclusive and the step's sign as the direction: 0, 10, 3 stops
	// at 9, 10, 0, -3 stops at 1, and a step pointing away from the end gives an empty array
	// rather than an error. Arguments are converted first, so 1.9 counts as 1 and "3" as 3. Color8
	// divides by 255 without clamping, so 510 becomes 2.
	struct Case {
		F::Function func;
		std::vector<Variant> args;
		const char *expected; // "type:text" of the result
	} cases[] = {
		{ F::GEN_RANGE, { 5 }, "Array:[0, 1, 2, 3, 4]" },
		{ F::GEN_RANGE, { -3 }, "Array:[]" },
		{ F::GEN_RANGE, { 2, 5 }, "Array:[2, 3, 4]" },
		{ F::GEN_RANGE, { 5, 2 }, "Array:[]" },
		{ F::GEN_RANGE, { 0, 10, 3 }, "Array:[0, 3, 6, 9]" },
		{ F::GEN_RANGE, { 10, 0, -3 }, "Array:[10, 7, 4, 1]" },
		{ F::GEN_RANGE, { 0, 10, -1 }, "Array:[]" },
		{ F::GEN_RANGE, { 3, 3, 1 }, "Array:[]" },
		{ F::GEN_RANGE, { 1.9 }, "Array:[0]" },
		{ F::GEN_RANGE, { "3" }, "Array:[0, 1, 2]" },
		{ F::TEXT_ORD, { "A" }, "int:65" },
		{ F::TEXT_CHAR, { 65 }, "String:A" },
		{ F::TEXT_CHAR, { 0 }, "String:" },
		{ F::TEXT_STR, { 1, "a", Variant() }, "String:1aNull" },
		{ F::TYPE_OF, { Variant() }, "int:0" },
		{ F::TYPE_OF, { 1.0 }, "int:3" },
		{ F::TYPE_CONVERT, { 1.9, 2 }, "int:1" },
		{ F::TYPE_CONVERT, { "12", 2 }, "int:12" },
		{ F::LEN, { utf8("h\xC3\xA9llo") }, "int:5" },
		{ F::COLOR8, { 255, 0, 0 }, "Color:1,0,0,1" },
		{ F::COLOR8, { 255, 0, 0, 0 }, "Color:1,0,0,0" },
		{ F::COLOR8, { 510, 0, 0 }, "Color:2,0,0,1" },
		{ F::INSTANCE_FROM_ID, { 0 }, "Object:[Object:null]" },
		{ F::IS_INSTANCE_VALID, { 5 }, "bool:False" },
		{ F::HASH, { "a" }, "int:177670" },
		{ F::STR_TO_VAR, { "Vector2(1, 2)" }, "Vector2:(1, 2)" },
		{ F::STR_TO_VAR, { "" }, "String:" },
		{ F::VAR_TO_STR, { Vector2(1, 2) }, "String:Vector2( 1, 2 )" },
	};
	for (const Case &c : cases) {
		const CallOutcome outcome = call_builtin(c.func, c.args);
		// The message names the function but not the row. Rows of one function are told apart by
		// the expected text in the next check.
		EXPECT_EQ(outcome.error.error, Variant::CallError::CALL_OK) << F::get_func_name(c.func);
		EXPECT_EQ(text_of(outcome.result), c.expected) << F::get_func_name(c.func);
	}

	// A value survives the binary form.
	const CallOutcome bytes = call_builtin(F::VAR_TO_BYTES, { Vector3(1, 2, 3) });
	// Stops the test here if the encoding failed, since the next line feeds these bytes back into
	// the decoder.
	ASSERT_EQ(bytes.result.get_type(), Variant::POOL_BYTE_ARRAY);
	EXPECT_EQ(text_of(call_builtin(F::BYTES_TO_VAR, { bytes.result }).result), "Vector3:(1, 2, 3)");
}

// str() of one value moves its text into the result, and an int's text is made by the
// decimal path of its own: both must give what the general conversion gives, whatever the
// result held before.
TEST(ZVScriptFunctions, TextOfOneValueIsTheGeneralText) {
	Dictionary entries;
	entries[1] = "x";
	// Integers sit where a decimal routine can slip: INT64_MIN has no positive counterpart, and 9,
	// 10, 99 and 100 straddle a change in the number of digits. The floats include both zeros, the
	// non-finite values, and the smallest subnormal and normal doubles. The text mixes characters
	// of one to four UTF-8 bytes.
	const std::vector<Variant> values = { INT64_MIN, INT64_MAX, int64_t(0), int64_t(-1), int64_t(9), int64_t(10), int64_t(99),
		int64_t(100), int64_t(-100), int64_t(1000000007), 0.0, -0.0, NAN, INFINITY, -INFINITY, 1e16, 0.1, 5e-324,
		2.2250738585072014e-308, -1.5, 1e300, utf8("h\xC3\xA9llo \xE6\x97\xA5\xF0\x9F\x98\x80"), String(), true,
		Variant(), Vector2(1.5, -0.0), make_array_of_one(), entries };
	Ref<Reference> counted(new_object<Reference>());
	// What the result may hold before the call. The list's copy of the handle raises the count of
	// the object to 2, the number expected again at the end.
	const std::vector<Variant> before = { Variant(), Variant("old text"), Variant(5), Variant(make_array_of_one()),
		Variant(counted) };
	for (const Variant &value : values) {
		List<const void *> visited;
		const String general = value.to_string_guarded(visited);
		for (const Variant &held : before) {
			// A fresh copy each time, so the list keeps its values for the next round. With the
			// counted object the copy adds a reference, which the call must drop when it
			// overwrites the result.
			Variant result = held;
			Variant::CallError error;
			const Variant *args[1] = { &value };
			F::call(F::TEXT_STR, args, 1, result, error);
			EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
			ASSERT_EQ(result.get_type(), Variant::STRING);
			const String text = result;
			EXPECT_TRUE(text == general) << general.utf8().get_data();
			EXPECT_EQ(text.size(), general.size()) << general.utf8().get_data();
		}
		// Integers get a second comparison, against the conversion for any base, so the expected
		// text doesn't rest on one routine alone.
		if (value.get_type() == Variant::INT) {
			EXPECT_TRUE(String(value) == String::from_integer_base(int64_t(value), 10));
		}
	}
	// The result may be the argument itself.
	Variant same = int64_t(-42);
	Variant::CallError error;
	const Variant *args[1] = { &same };
	// Argument and result are the same variable, so the number has to be read before the text
	// replaces it.
	F::call(F::TEXT_STR, args, 1, same, error);
	EXPECT_EQ(text_of(same), "String:-42");
	// What each result held is let go: only the test's handle and the list's are left.
	EXPECT_EQ(counted->get_reference_count(), 2u);
}

// len() of every kind of value that has one, read where the value holds it: into a result
// that held nothing, an object or text, and into the argument itself.
TEST(ZVScriptFunctions, LengthOfEveryKindOfContainer) {
	Array three;
	three.push_back(1);
	three.push_back("b");
	// A nested empty array counts as one element, so the length of the outer array is 3.
	three.push_back(Array());
	Dictionary two;
	two[1] = "x";
	two["y"] = 2;
	// The pool arrays get seven different lengths, 1 to 7, so a length read through the wrong
	// element type can't match by chance.
	PoolVector<uint8_t> bytes;
	bytes.resize(4);
	PoolVector<int> ints;
	ints.resize(2);
	PoolVector<real_t> reals;
	reals.resize(7);
	PoolVector<String> texts;
	texts.push_back("a");
	PoolVector<Vector2> points2;
	points2.resize(3);
	PoolVector<Vector3> points3;
	points3.resize(5);
	PoolVector<Color> colors;
	colors.resize(6);
	// Text is measured in characters, not bytes: the first row has 7 characters in 11 bytes of
	// UTF-8. Empty containers are listed too, since they must give 0 rather than an error.
	const struct {
		Variant value;
		int64_t length;
	} cases[] = {
		{ utf8("h\xC3\xA9llo \xF0\x9F\x98\x80"), 7 },
		{ String(), 0 },
		{ three, 3 },
		{ Array(), 0 },
		{ two, 2 },
		{ Dictionary(), 0 },
		{ bytes, 4 },
		{ ints, 2 },
		{ reals, 7 },
		{ texts, 1 },
		{ points2, 3 },
		{ points3, 5 },
		{ colors, 6 },
		{ PoolVector<Color>(), 0 },
	};
	Ref<Reference> counted(new_object<Reference>());
	// The middle entry takes a second reference to the object, so the final count shows whether
	// any overwritten result kept one.
	const Variant before[] = { Variant(), Variant(counted), Variant("old text") };
	for (const auto &c : cases) {
		const std::string name = Variant::get_type_name(c.value.get_type()).utf8().get_data();
		for (const Variant &held : before) {
			Variant result = held;
			Variant::CallError error;
			const Variant *args[1] = { &c.value };
			F::call(F::LEN, args, 1, result, error);
			EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << name;
			EXPECT_EQ(text_of(result), "int:" + std::to_string(c.length)) << name;
		}
		// The result written over the argument: the length is taken before it goes.
		Variant same = c.value;
		Variant::CallError error;
		const Variant *args[1] = { &same };
		F::call(F::LEN, args, 1, same, error);
		EXPECT_EQ(text_of(same), "int:" + std::to_string(c.length)) << name;
	}
	// The old results were let go: only the test's handle and the list's are left.
	EXPECT_EQ(counted->get_reference_count(), 2u);
	// A container keeps its contents: nothing was taken from the argument.
	EXPECT_EQ(three.size(), 3);
	EXPECT_EQ(two.size(), 2);
}

TEST(ZVScriptFunctions, ValueBuiltinFailures) {
	typedef Variant::CallError CE;
	struct Case {
		F::Function func;
		std::vector<Variant> args;
		CE::Error error;
		// The meaning depends on the error: the least count accepted for too few arguments, the
		// greatest for too many, and the index of the refused argument for an invalid one. So
		// range() gives 1, range with four arguments gives 3, and convert(1, 27) gives 1 for its
		// second argument.
		int detail;
		// Some refusals leave an explanation in the result and others leave Nil. ord("ab") has the
		// right type but the wrong length and returns a message, while ord(5) has the wrong type
		// and returns Nil.
		const char *result;
	} cases[] = {
		{ F::GEN_RANGE, { 1, 2, 0 }, CE::CALL_INVALID_METHOD, 0, "String:Step argument is zero!" },
		{ F::GEN_RANGE, {}, CE::CALL_TOO_FEW_ARGUMENTS, 1, "Nil:Null" },
		{ F::GEN_RANGE, { 1, 2, 3, 4 }, CE::CALL_TOO_MANY_ARGUMENTS, 3, "Nil:Null" },
		{ F::TEXT_ORD, { "" }, CE::CALL_INVALID_ARGUMENT, 0, "String:Expected a string of length 1 (a character)." },
		{ F::TEXT_ORD, { "ab" }, CE::CALL_INVALID_ARGUMENT, 0, "String:Expected a string of length 1 (a character)." },
		{ F::TEXT_ORD, { 5 }, CE::CALL_INVALID_ARGUMENT, 0, "Nil:Null" },
		{ F::TEXT_STR, {}, CE::CALL_TOO_FEW_ARGUMENTS, 1, "Nil:Null" },
		{ F::TYPE_CONVERT, { 1, 27 }, CE::CALL_INVALID_ARGUMENT, 1, "String:Invalid type argument to convert(), use TYPE_* constants." },
		{ F::TYPE_CONVERT, { 1, -1 }, CE::CALL_INVALID_ARGUMENT, 1, "String:Invalid type argument to convert(), use TYPE_* constants." },
		{ F::LEN, { 5 }, CE::CALL_INVALID_ARGUMENT, 0, "String:Object can't provide a length." },
		{ F::VAR_TO_BYTES, { 1, 2, 3 }, CE::CALL_TOO_MANY_ARGUMENTS, 2, "Nil:Null" },
		{ F::VAR_TO_BYTES, { 1, 2 }, CE::CALL_INVALID_ARGUMENT, 1, "Nil:Null" },
		{ F::BYTES_TO_VAR, { PoolVector<uint8_t>() }, CE::CALL_INVALID_ARGUMENT, 0, "String:Not enough bytes for decoding bytes, or invalid format." },
		{ F::BYTES_TO_VAR, { 5 }, CE::CALL_INVALID_ARGUMENT, 0, "Nil:Null" },
		{ F::COLOR8, { 1, 2 }, CE::CALL_TOO_FEW_ARGUMENTS, 3, "Nil:Null" },
		{ F::COLORN, { 5 }, CE::CALL_INVALID_ARGUMENT, 0, "Nil:Null" },
		{ F::OBJ_WEAKREF, { 3 }, CE::CALL_INVALID_ARGUMENT, 0, "Nil:Null" },
		{ F::INSTANCE_FROM_ID, { "1" }, CE::CALL_INVALID_ARGUMENT, 0, "Nil:Null" },
		{ F::PUSH_ERROR, { 5 }, CE::CALL_INVALID_ARGUMENT, 0, "Nil:Null" },
		// Fixed counts are checked before any argument is read.
		{ F::TYPE_OF, {}, CE::CALL_TOO_FEW_ARGUMENTS, 1, "Nil:Null" },
		{ F::MATH_SIN, {}, CE::CALL_TOO_FEW_ARGUMENTS, 1, "Nil:Null" },
		{ F::MATH_ATAN2, { 1, 2, 3 }, CE::CALL_TOO_MANY_ARGUMENTS, 2, "Nil:Null" },
		{ F::MATH_ABS, { "5" }, CE::CALL_INVALID_ARGUMENT, 0, "Nil:Null" },
		{ F::MATH_SIGN, { "5" }, CE::CALL_INVALID_ARGUMENT, 0, "Nil:Null" },
	};
	ReportCapture capture;
	for (const Case &c : cases) {
		const CallOutcome outcome = call_builtin(c.func, c.args);
		EXPECT_EQ(outcome.error.error, c.error) << F::get_func_name(c.func);
		// The detail is not compared for an invalid method, so the 0 in the row for a zero step is
		// only a filler.
		if (c.error != CE::CALL_INVALID_METHOD) {
			EXPECT_EQ(outcome.error.detail, c.detail) << F::get_func_name(c.func);
		}
		EXPECT_EQ(text_of(outcome.result), c.result) << F::get_func_name(c.func);
	}
}

TEST(ZVScriptFunctions, MathBuiltins) {
	// posmod follows the sign of the divisor: -7 by 3 leaves -1, plus 3 is 2, and 7 by -3 leaves
	// 1, minus 3 is -2. INT64_MIN by -1 is listed because the plain machine division overflows.
	// Approximate equality scales with the values: a gap of 0.9 passes at 100000, while 0.00002
	// fails at 1.
	struct Case {
		F::Function func;
		std::vector<Variant> args;
		// A single float among the arguments can make the answer a float, as in clamp(5, 0, 3.0).
		// An empty range wraps to its lower end, so wrapping 5 into 3 to 3 gives 3. Rounding
		// 2147483649 up would need 2^32, and the answer is 0. Interpolating between a Vector2 and
		// a Vector3 gives the float 0 with no error.
		const char *expected;
	} cases[] = {
		{ F::MATH_POSMOD, { -1, 5 }, "int:4" },
		{ F::MATH_POSMOD, { -7, 3 }, "int:2" },
		{ F::MATH_POSMOD, { 7, -3 }, "int:-2" },
		{ F::MATH_POSMOD, { int64_t(INT64_MIN), -1 }, "int:0" },
		{ F::MATH_FPOSMOD, { -1.0, 5.0 }, "float:4" },
		{ F::MATH_SIGN, { -0.0 }, "float:0" },
		{ F::MATH_SIGN, { -3 }, "int:-1" },
		{ F::MATH_SQRT, { "4" }, "float:2" },
		{ F::MATH_ABS, { int64_t(INT64_MIN) }, "int:-9223372036854775808" },
		{ F::MATH_ROUND, { -2.5 }, "float:-3" },
		{ F::MATH_ISEQUALAPPROX, { 100000.0, 100000.9 }, "bool:True" },
		{ F::MATH_ISEQUALAPPROX, { 0.0, 0.000005 }, "bool:True" },
		{ F::MATH_ISEQUALAPPROX, { 1.0, 1.00002 }, "bool:False" },
		{ F::MATH_SMOOTHSTEP, { 0.0, 0.0, 5.0 }, "float:0" },
		{ F::MATH_SMOOTHSTEP, { 0.0, 1.0, -1.0 }, "float:0" },
		{ F::MATH_SMOOTHSTEP, { 0.0, 1.0, 0.5 }, "float:0.5" },
		{ F::MATH_MOVE_TOWARD, { 0.0, 10.0, 3.0 }, "float:3" },
		{ F::MATH_MOVE_TOWARD, { 0.0, 10.0, 30.0 }, "float:10" },
		{ F::MATH_MOVE_TOWARD, { 5.0, 0.0, 2.0 }, "float:3" },
		{ F::MATH_WRAP, { -1, 0, 10 }, "int:9" },
		{ F::MATH_WRAP, { 5, 3, 3 }, "int:3" },
		{ F::MATH_WRAP, { int64_t(INT64_MIN), 0, -1 }, "int:0" },
		{ F::MATH_WRAPF, { -0.5, 0.0, 1.0 }, "float:0.5" },
		{ F::MATH_WRAPF, { 7.0, 2.0, 2.000001 }, "float:2" },
		{ F::LOGIC_NEAREST_PO2, { 0 }, "int:0" },
		{ F::LOGIC_NEAREST_PO2, { 3 }, "int:4" },
		{ F::LOGIC_NEAREST_PO2, { 1025 }, "int:2048" },
		{ F::LOGIC_NEAREST_PO2, { int64_t(2147483649LL) }, "int:0" },
		{ F::LOGIC_MAX, { 1, 2.5 }, "float:2.5" },
		{ F::LOGIC_MAX, { 3, 2 }, "int:3" },
		{ F::LOGIC_CLAMP, { 5, 0, 3 }, "int:3" },
		{ F::LOGIC_CLAMP, { 5, 0, 3.0 }, "float:3" },
		{ F::MATH_LERP, { Vector2(0, 0), Vector2(2, 4), 0.5 }, "Vector2:(1, 2)" },
		{ F::MATH_LERP, { Vector2(0, 0), Vector3(2, 4, 1), 0.5 }, "float:0" },
		{ F::MATH_DEG2RAD, { 180 }, "float:3.141593" },
	};
	for (const Case &c : cases) {
		const CallOutcome outcome = call_builtin(c.func, c.args);
		EXPECT_EQ(outcome.error.error, Variant::CallError::CALL_OK) << F::get_func_name(c.func);
		EXPECT_EQ(text_of(outcome.result), c.expected) << F::get_func_name(c.func);
	}

	// Signs of zero are kept where they are part of the answer.
	// A remainder by zero refuses its divisor (argument 1) and gives 0; nothing traps.
	{
		const auto outcome = call_builtin(F::MATH_POSMOD, { 7, 0 });
		EXPECT_EQ(outcome.error.error, Variant::CallError::CALL_INVALID_ARGUMENT);
		EXPECT_EQ(outcome.error.detail, 1);
		EXPECT_EQ(outcome.error.expected_type, Variant::INT);
		// Unlike the refusals that leave Nil or a message, this one leaves a usable integer beside
		// the error.
		EXPECT_EQ(text_of(outcome.result), "int:0");
	}
	// The sign bit is read directly because 0.0 and -0.0 compare equal. -5.0 is an exact multiple
	// of 5.0, and the remainder must come out as positive zero.
	EXPECT_FALSE(std::signbit(double(call_builtin(F::MATH_FPOSMOD, { -5.0, 5.0 }).result)));
	EXPECT_TRUE(std::signbit(double(call_builtin(F::MATH_DECTIME, { -1.0, 2.0, 1.0 }).result)));
	// The turn from 0 to 6 radians takes the short way round: 6 minus a full turn of about 6.2832
	// is -0.2832.
	EXPECT_NEAR(double(call_builtin(F::MATH_LERP_ANGLE, { 0.0, 6.0, 1.0 }).result), -0.2832, 0.0001);

	// The seeded draw leaves the process-wide generator alone and continues from its second element.
	const Variant first = call_builtin(F::MATH_RANDSEED, { 7 }).result;
	const Array pair = first;
	ASSERT_EQ(pair.size(), 2);
	const Variant again = call_builtin(F::MATH_RANDSEED, { 7 }).result;
	// The same seed must give the same pair, both the drawn number and the value to continue from.
	EXPECT_EQ(String(first), String(again));

	// The deprecation warning comes once per process.
	ReportCapture capture;
	EXPECT_EQ(text_of(call_builtin(F::MATH_DECIMALS, { 0.01 }).result), "int:2");
	call_builtin(F::MATH_DECIMALS, { 0.01 });
	// At most one, not exactly one: an earlier call in the same process may already have used up
	// the warning.
	EXPECT_LE(capture.count(), 1u);
}

TEST(ZVScriptFunctions, InstanceFromIdFindsOnlyTheExactId) {
	Object *object = new_object<Object>();
	const int64_t id = int64_t(object->get_instance_id());
	// The ids tried below differ from this one only if its upper half is empty; setting bit 32
	// would otherwise change nothing if it was already set. An id this small also converts to
	// double exactly, which the float lookup relies on.
	ASSERT_LE(id, int64_t(UINT32_MAX));
	EXPECT_EQ(static_cast<Object *>(call_builtin(F::INSTANCE_FROM_ID, { id }).result), object);
	EXPECT_EQ(static_cast<Object *>(call_builtin(F::INSTANCE_FROM_ID, { double(id) }).result), object);
	// The same low bits with higher ones set, or a negative id, is no object.
	for (const int64_t other : { id | (int64_t(1) << 32), id + (int64_t(7) << 40), -id, int64_t(-1) }) {
		const CallOutcome outcome = call_builtin(F::INSTANCE_FROM_ID, { other });
		// An id that matches nothing is an ordinary answer, a null object with CALL_OK, so callers
		// have to test the object and not the error.
		EXPECT_EQ(outcome.error.error, Variant::CallError::CALL_OK) << other;
		EXPECT_EQ(static_cast<Object *>(outcome.result), nullptr) << other;
	}
	// A plain Object has no reference count, so the test frees it by hand, after the last lookup
	// that needs it alive.
	free_object(object);
}
