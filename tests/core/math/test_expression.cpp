/*
 * Runs short expression texts through a parser and evaluator and checks the result, its type and
 * the exact wording of errors. Most checks go through one helper that builds a new Expression,
 * parses, stops there on a syntax error, otherwise executes quietly and hands back the flags,
 * value and error text together. Tests about state that outlives a call, such as the last error,
 * permissions or re-entry, keep one Expression and call it directly. Engine reports are counted
 * apart from expression errors, since a bad text alone must not cause one. The random tests share
 * the process-wide generator.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/math/expression.h"
#include "core/math/math_funcs.h"
#include "core/math/random_pcg.h"
#include "tests/test_utils.h"

namespace {

// A default Ref points to no object, so create_new() has to run before any method is called
// through it.
Ref<Expression> make_expression() {
	Ref<Expression> e;
	e.create_new();
	return e;
}

// The buffer returned by utf8() is a temporary that lives until the end of the return expression,
// so its bytes are copied into the std::string before it goes away.
std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// The text notation of a value, its type included where the notation hides it.
std::string describe(const Variant &p_value) {
	return text(Variant::get_type_name(p_value.get_type())) + " " + text(String(p_value));
}

// When parsed is false nothing was executed: failed stays false and value stays Nil. Check parsed
// before reading the other two. The error text comes from whichever stage ran last.
struct Outcome {
	bool parsed = false;
	bool failed = false;
	Variant value;
	std::string error;
};

// Inputs are matched to names by position. p_base is a raw pointer, so the caller must keep the
// object alive during the call.
Outcome run(const String &p_text, const Vector<String> &p_names = Vector<String>(), const Array &p_inputs = Array(),
		Object *p_base = nullptr) {
	// A new object for each run matters because an old error text survives a later successful
	// execution and would otherwise show up in the wrong Outcome.
	Ref<Expression> e = make_expression();
	Outcome o;
	o.parsed = e->parse(p_text, p_names) == OK;
	// Returning here avoids executing after a failed parse, which is refused with an engine report
	// of its own.
	if (!o.parsed) {
		o.error = text(e->get_error_text());
		return o;
	}
	// The last argument turns off reporting, so a failing expression shows only in the flag and
	// the text and does not add to a ReportCapture in the calling test.
	o.value = e->execute(p_inputs, p_base, false);
	o.failed = e->has_execute_failed();
	o.error = text(e->get_error_text());
	return o;
}

Vector<String> names(std::initializer_list<const char *> p_names) {
	Vector<String> v;
	for (const char *n : p_names) {
		v.push_back(n);
	}
	return v;
}

Array inputs(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

} // namespace

// Values of texts that parse and run: tokens, priorities and built-ins as scripts see
// them, each result with its type.
TEST(Expression, Values) {
	struct Case {
		const char *text;
		Variant expected;
	};
	// The priority rows are chosen so that a wrong grouping changes the result. "6 & 3 ^ 1" is (6
	// & 3) ^ 1 = 2 ^ 1 = 3, while 6 & (3 ^ 1) would give 2. "1 << 2 + 1" is 1 << 3 = 8, not 4 + 1
	// = 5. Among the built-ins, max(0.1, 0.2) yields the 32-bit float nearest 0.2 widened to
	// double, nearest_po2(3000000000) gives 0 because 2^32 does not fit in 32 bits, and
	// dectime(-10, 2, 3) moves 2 * 3 = 6 towards zero, to -4.
	const Case cases[] = {
		// Numbers and names.
		{ ".5", 0.5 },
		{ "5.", 5.0 },
		{ "12", 12 },
		{ "1.5e3", 1500.0 },
		{ "2e3", 2000.0 },
		{ "2e+3", 2000.0 },
		{ "1e-2", 0.01 },
		{ "''", String() },
		{ "'a\"b'", String("a\"b") },
		{ "\"a'b\"", String("a'b") },
		{ "'\\u0041'", String("A") },
		{ "'\\q'", String("q") },
		{ "'\\t\\\\'", String("\t\\") },
		{ "PI", Math_PI },
		{ "null", Variant() },
		{ "  \n true", true },
		// Priorities.
		{ "1 + 2 * 3", 7 },
		{ "10 - 4 - 3", 3 },
		{ "2 * -3", -6 },
		{ "-2 * 3", -6 },
		{ "1 < 2 == true", true },
		{ "6 & 3 ^ 1", 3 },
		{ "1 | 6 & 3", 3 },
		{ "1 << 2 + 1", 8 },
		{ "not 1 == 2", true },
		{ "true and not false", true },
		{ "~5", -6 },
		{ "2 in [1, 2] or false", true },
		{ "[1, 2,].size()", 2 },
		{ "max(1, 2,)", 2 },
		{ "{1: 2,}[1]", 2 },
		{ "[]", Array() },
		{ "{'a': 1, 'a': 2}['a']", 2 },
		{ "{'a': 1, 'a': 2}.size()", 1 },
		{ "Vector2(1, 2).x", 1.0 },
		{ "'abc'.length()", 3 },
		{ "randi() >= 0", true },
		// Built-ins.
		{ "abs(-2)", 2 },
		{ "abs(-2.5)", 2.5 },
		{ "sign(0)", 0 },
		{ "sign(-0.5)", -1.0 },
		{ "max(1, 2)", 2 },
		{ "max(1, 2.5)", 2.5 },
		{ "max(0.1, 0.2)", 0.20000000298023224 },
		{ "min(0.1, 3)", 0.10000000149011612 },
		{ "clamp(5, 1, 3)", 3 },
		{ "clamp(0.5, 1, 3)", 1.0 },
		{ "posmod(-1, 3)", 2 },
		{ "posmod(5, -3)", -1 },
		{ "posmod(-2147483648, -1)", 0 },
		{ "fposmod(-1.5, 1)", 0.5 },
		{ "wrapi(-1, 0, 3)", 2 },
		{ "wrapi(5, 2, 2)", 2 },
		{ "wrapf(5.5, 0, 5)", 0.5 },
		{ "nearest_po2(5)", 8 },
		{ "nearest_po2(8)", 8 },
		{ "nearest_po2(0)", 0 },
		{ "nearest_po2(3000000000)", 0 },
		{ "typeof(1.0)", 3 },
		{ "typeof('x')", 4 },
		{ "char(65)", String("A") },
		{ "char(0)", String() },
		{ "ord('A')", 65 },
		{ "str(1.5)", String("1.5") },
		{ "lerp(0, 10, 0.25)", 2.5 },
		{ "inverse_lerp(0, 10, 2.5)", 0.25 },
		{ "range_lerp(5, 0, 10, 0, 100)", 50.0 },
		{ "smoothstep(0, 1, 0.5)", 0.5 },
		{ "smoothstep(1, 1, 0.5)", 1.0 },
		{ "move_toward(0, 10, 3)", 3.0 },
		{ "move_toward(0, -1, 3)", -1.0 },
		{ "dectime(-10, 2, 3)", -4.0 },
		{ "stepify(1.26, 0.1)", 1.3 },
		{ "decimals(0.001)", 3 },
		{ "deg2rad(180)", Math_PI },
		{ "type_exists('Expression')", true },
		{ "type_exists('NoSuchClass')", false },
		{ "convert('12', 2)", 12 },
		{ "str2var('Vector2(1, 2)')", Vector2(1, 2) },
		{ "var2str([1])", String("[ 1 ]") },
		{ "bytes2var(var2bytes(7, false), false)", 7 },
		{ "color_named('red', 0.5)", String("1, 0, 0, 0.5") },
		{ "polar2cartesian(2, 0)", Vector2(2, 0) },
		{ "cartesian2polar(0, 2).x", 2.0 },
	};
	for (const Case &c : cases) {
		Outcome o = run(c.text);
		// A fatal check, because the flag and value mean nothing for a text that did not parse. It
		// also ends the loop, so later rows are not tried.
		ASSERT_TRUE(o.parsed) << c.text << ": " << o.error;
		EXPECT_FALSE(o.failed) << c.text << ": " << o.error;
		// Comparing descriptions makes the type count: an int 1 does not pass for a real 1.0, and
		// color_named() must return a String, not a Color.
		EXPECT_EQ(describe(o.value), describe(c.expected)) << c.text;
	}
}

TEST(Expression, NumbersAndConstantsOfSpecialValues) {
	// NaN compares unequal even to itself, so these values are tested by predicate instead of by
	// an expected value.
	EXPECT_TRUE(std::isinf(double(run("INF").value)));
	EXPECT_TRUE(std::isnan(double(run("NAN").value)));
	EXPECT_TRUE(bool(run("is_nan(NAN)").value));
	EXPECT_TRUE(bool(run("is_inf(-INF)").value));
	// Only the lower-case exponent: "1E5" is 1 followed by the name E5.
	EXPECT_EQ(run("1E5").error, "Expected end of expression.");
	// There is no hexadecimal notation: the number ends after 0 and the rest is left over.
	EXPECT_EQ(run("0x1F").error, "Expected end of expression.");
	// Names that only look like constants are plain names, looked up on the base.
	for (const char *name : { "True", "Pi", "Null", "sin2" }) {
		// These texts parse, and fail only on execution because run() passes no base instance
		// here. "sin2" shows that a built-in is recognised by its whole name, not by its
		// beginning.
		Outcome o = run(name);
		ASSERT_TRUE(o.parsed) << name;
		EXPECT_TRUE(o.failed) << name;
		EXPECT_EQ(o.error, "self can't be used because instance is null (not passed)");
	}
}

TEST(Expression, ParseErrors) {
	struct Case {
		const char *text;
		const char *error;
	};
	// "$2147483648" is 2^31, one more than the largest signed 32-bit integer. "a.max" fails
	// because a built-in's name is not accepted as a member name after the dot, and "1 ~ 2"
	// because ~ is only a prefix operator.
	const Case cases[] = {
		{ "", "Expected expression." },
		{ " \n ", "Expected expression." },
		{ "a=b", "Expected '='" },
		{ "$", "Expected number after '$'" },
		{ "$x", "Expected number after '$'" },
		{ "$2147483648", "Input number too large after '$'" },
		{ "'abc", "Unterminated String" },
		{ "'ab\\", "Unterminated String" },
		{ "'\\u00", "Unterminated String" },
		{ "'\\u00G1'", "Malformed hex constant in string" },
		{ "#", "Unexpected character." },
		{ "@", "Unexpected character." },
		{ "\xc3\xa9", "Unexpected character." },
		{ "(1", "Expected ')'" },
		{ "[,]", "Expected expression." },
		{ "{1 2}", "Expected ':'" },
		{ "{1: 2 3}", "Expected ',' or '}'" },
		{ "[1 2]", "Expected ',' or ']'" },
		{ "max(1 2)", "Expected ',' or ')'" },
		{ "sin(1, 2)", "Builtin func 'sin' expects 1 arguments." },
		{ "range_lerp(1)", "Builtin func 'range_lerp' expects 5 arguments." },
		{ "sin", "Expected '('" },
		{ "Vector2", "Expected '('" },
		{ "a[0", "Expected ']' at end of index." },
		{ "a.max", "Expected identifier after '.'" },
		{ "a.", "Expected identifier after '.'" },
		{ "a == not b", "Unexpected two consecutive operators." },
		{ "a not b", "Expected an operator between two operands." },
		{ "1 ~ 2", "Expected an operator between two operands." },
		{ "1 2", "Expected end of expression." },
		{ "12 34", "Expected end of expression." },
		{ "1 +", "Expected expression." },
		{ "-", "Expected expression." },
		// The first error is the one kept.
		{ "[1 2, #]", "Expected ',' or ']'" },
	};
	for (const Case &c : cases) {
		Ref<Expression> e = make_expression();
		// Opened before parse() and kept to the end of the loop body. Its count is cumulative: 0
		// after the parse, then 1 after the refused execution.
		ReportCapture capture;
		EXPECT_EQ(e->parse(c.text), ERR_INVALID_PARAMETER) << c.text;
		EXPECT_EQ(text(e->get_error_text()), c.error) << c.text;
		// Errors in the text are the caller's, never reports of an engine fault.
		EXPECT_EQ(capture.count(), 0u) << c.text;
		// No tree is left: execution is refused.
		EXPECT_EQ(e->execute(Array()).get_type(), Variant::NIL);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"error_set\" is true. Returned: Variant()");
		EXPECT_EQ(capture.last().function, "execute");
		// A later parse of another text works normally.
		ASSERT_EQ(e->parse("1 + 1"), OK);
		EXPECT_EQ(int(e->execute(Array())), 2);
	}
}

TEST(Expression, DeepOrLongTextsFailWithoutExhaustingTheStack) {
	struct Case {
		std::string text;
		const char *error;
	};
	// Depth and length have separate limits. A run of 100000 minus signs meets the length limit
	// first, while 300 of them are short enough for that but still too deep. Opening brackets meet
	// the depth limit, whether or not they are closed.
	const std::vector<Case> cases = {
		{ std::string(100000, '('), "Expression nested too deeply." },
		{ std::string(100000, '[') + std::string(100000, ']'), "Expression nested too deeply." },
		{ std::string(100000, '-') + "1", "Expression too long." },
		{ std::string(300, '-') + "1", "Expression nested too deeply." },
	};
	for (const Case &c : cases) {
		Ref<Expression> e = make_expression();
		EXPECT_EQ(e->parse(String(c.text.c_str())), ERR_INVALID_PARAMETER) << c.text.substr(0, 10);
		EXPECT_EQ(text(e->get_error_text()), c.error) << c.text.substr(0, 10);
	}
	// Chains of parenthesised chains: the tree height counts them all together.
	std::string nested = "1";
	// Each pass wraps the text and adds two additions: "(1+1+1)", then "((1+1+1)+1+1)", and so on.
	// After 200 passes, 400 additions are stacked on one another, although each parenthesised
	// chain is short.
	for (int i = 0; i < 200; i++) {
		nested = "(" + nested + "+1+1)";
	}
	Ref<Expression> e = make_expression();
	EXPECT_EQ(e->parse(String(nested.c_str())), ERR_INVALID_PARAMETER);
	EXPECT_EQ(text(e->get_error_text()), "Expression nested too deeply.");

	// Long flat texts are fine within the limits.
	std::string sum = "0";
	// 200 additions in a single chain stay within the height limit, so the sum is 0 + 200 = 200.
	for (int i = 0; i < 200; i++) {
		sum += "+1";
	}
	ASSERT_EQ(e->parse(String(sum.c_str())), OK);
	EXPECT_EQ(int(e->execute(Array())), 200);
	std::string array = "[";
	// Array elements lie side by side and do not deepen the tree, so 20000 of them are accepted.
	// The trailing comma adds no element.
	for (int i = 0; i < 20000; i++) {
		array += "1,";
	}
	array += "].size()";
	ASSERT_EQ(e->parse(String(array.c_str())), OK);
	EXPECT_EQ(int(e->execute(Array())), 20000);
}

TEST(Expression, InputsAndBaseInstance) {
	Outcome o = run("a + b", names({ "a", "b" }), inputs({ 2, 3 }));
	EXPECT_EQ(describe(o.value), describe(5));
	// Parsing does not know how many inputs will come, so a missing one is found only on
	// execution. The message gives its zero-based position: 1 for b.
	o = run("a + b", names({ "a", "b" }), inputs({ 2 }));
	EXPECT_TRUE(o.failed);
	EXPECT_EQ(o.error, "Invalid input 1 (not passed) in expression");
	EXPECT_EQ(describe(run("$0 * 2", Vector<String>(), inputs({ 4 })).value), describe(8));
	// The first equal name wins.
	EXPECT_EQ(describe(run("foo", names({ "x", "foo", "foo" }), inputs({ 0, 1, 2 })).value), describe(1));

	// Names and calls go to the base instance.
	Ref<Expression> base = make_expression();
	// The base serves only as an object with known answers: after a good parse its failure flag is
	// false and its error text is empty.
	base->parse("1");
	o = run("has_execute_failed()", Vector<String>(), Array(), base.ptr());
	EXPECT_FALSE(o.failed) << o.error;
	EXPECT_EQ(describe(o.value), describe(false));
	o = run("self.get_error_text()", Vector<String>(), Array(), base.ptr());
	EXPECT_EQ(describe(o.value), describe(String()));
	o = run("self.no_such_method()", Vector<String>(), Array(), base.ptr());
	EXPECT_TRUE(o.failed);
	EXPECT_EQ(o.error, "On call to 'no_such_method':");
	o = run("no_such_property", Vector<String>(), Array(), base.ptr());
	EXPECT_TRUE(o.failed);
	EXPECT_EQ(o.error, "Invalid named index 'no_such_property' for base type Object");
}

TEST(Expression, ExecutionErrors) {
	struct Case {
		const char *text;
		const char *error;
	};
	// A prefix operator is evaluated with Nil as its second operand, which is why the messages
	// name Nil. posmod(5, 0.5) counts as division by zero because 0.5 becomes the integer 0. The
	// first wrapi row has a span of 2^64 - 2, and in the second the value minus the lower bound is
	// 2^63; neither fits in a signed 64-bit integer.
	const Case cases[] = {
		{ "self", "self can't be used because instance is null (not passed)" },
		// Both sides of "and" are evaluated.
		{ "false and undefined_name", "self can't be used because instance is null (not passed)" },
		{ "[1] - 1", "Invalid operands to operator -, Array and int." },
		{ "-'a'", "Invalid operands to operator - (negation), String and Nil." },
		// A run of prefix operators applies the innermost first: -(not false).
		{ "- not false", "Invalid operands to operator - (negation), bool and Nil." },
		{ "[1]['a']", "Invalid index of type String for base type Array" },
		{ "Vector2(1, 2, 3)", "Invalid arguments to construct 'Vector2'" },
		{ "sin('a')", "Builtin Call Failed. " },
		{ "ord('ab')", "Builtin Call Failed. Expected a string of length 1 (a character)." },
		{ "convert(1, 99)", "Builtin Call Failed. Invalid type argument to convert(), use TYPE_* constants." },
		{ "str2var('Vector2(')", "Builtin Call Failed. " },
		{ "bytes2var(PoolByteArray(), false)", "Builtin Call Failed. Not enough bytes for decoding bytes, or invalid format." },
		{ "weakref(1)", "Builtin Call Failed. " },
		// A zero divisor and spans past 64 bits fail the call instead of trapping.
		{ "posmod(5, 0)", "Builtin Call Failed. Division by zero in posmod()." },
		{ "posmod(5, 0.5)", "Builtin Call Failed. Division by zero in posmod()." },
		{ "wrapi(0, -9223372036854775807, 9223372036854775807)", "Builtin Call Failed. Integer overflow in wrapi()." },
		{ "wrapi(9223372036854775807, -1, 1)", "Builtin Call Failed. Integer overflow in wrapi()." },
	};
	for (const Case &c : cases) {
		Outcome o = run(c.text);
		ASSERT_TRUE(o.parsed) << c.text << ": " << o.error;
		EXPECT_TRUE(o.failed) << c.text;
		EXPECT_EQ(o.error, c.error) << c.text;
	}
	// str2var's failure leaves its message as the result.
	Outcome o = run("str2var('Vector2(')");
	EXPECT_EQ(o.value.get_type(), Variant::STRING);
	// rfind() with position 0 can match only at the start, so this is a prefix test that leaves
	// the rest of the message open.
	EXPECT_EQ(text(String(o.value)).rfind("Parse error at line ", 0), 0u) << describe(o.value);
}

TEST(Expression, ParsingItselfFromItsOwnExecutionIsRefused) {
	Ref<Expression> e = make_expression();
	// The refused inner parse() does not fail the run. Its error code becomes the first element
	// and evaluation goes on to the 5.
	ASSERT_EQ(e->parse("[self.parse('1'), 5]"), OK);
	ReportCapture capture;
	Variant v = e->execute(Array(), e.ptr(), false);
	ASSERT_FALSE(e->has_execute_failed()) << text(e->get_error_text());
	Array a = v;
	ASSERT_EQ(a.size(), 2);
	EXPECT_EQ(int(a[0]), int(ERR_BUSY));
	EXPECT_EQ(int(a[1]), 5);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"executing > 0\" is true. Returned: ERR_BUSY");

	// Executing itself through its base recurses only a few levels deep.
	ASSERT_EQ(e->parse("self.execute([], self, false)"), OK);
	// The result is ignored because only the report matters. Each level passes itself on as the
	// base, so nothing but the re-entry limit ends the recursion. The capture already holds the
	// earlier report, hence the search by condition instead of a count.
	e->execute(Array(), e.ptr(), false);
	EXPECT_TRUE(capture.has_condition("Condition \"executing >= MAX_REENTRY\" is true. Returned: Variant()"));
	// Once the run is over, parsing works again.
	EXPECT_EQ(e->parse("2"), OK);
}

TEST(Expression, WeakrefAndFuncrefResultsOwnTheirObjects) {
	Ref<Expression> base = make_expression();
	// run() has destroyed its Expression by the time it returns, so the returned array alone must
	// keep the two new objects alive.
	Outcome o = run("[weakref(self), funcref(self, 'get_error_text')]", Vector<String>(), Array(), base.ptr());
	ASSERT_FALSE(o.failed) << o.error;
	Array a = o.value;
	ASSERT_EQ(a.size(), 2);
	// A raw pointer taken from a Variant holds no reference, so the array must stay in scope while
	// weak and func are used.
	Object *weak = a[0];
	ASSERT_NE(weak, nullptr);
	EXPECT_EQ(weak->get_class(), String("WeakRef"));
	Object *target = weak->call("get_ref");
	EXPECT_EQ(target, static_cast<Object *>(base.ptr()));
	Object *func = a[1];
	ASSERT_NE(func, nullptr);
	EXPECT_TRUE(bool(func->call("is_valid")));
}

TEST(Expression, ShowErrorAndTheLastErrorText) {
	Ref<Expression> e = make_expression();
	ASSERT_EQ(e->parse("x", names({ "x" })), OK);
	{
		ReportCapture capture;
		// With reporting on, a failed run also raises one engine report, and still returns Nil.
		EXPECT_EQ(e->execute(Array(), nullptr, true).get_type(), Variant::NIL);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_show_error\" is true. Returned: Variant()");
	}
	EXPECT_TRUE(e->has_execute_failed());
	// A successful run clears the flag but keeps the old text.
	EXPECT_EQ(int(e->execute(inputs({ 9 }))), 9);
	EXPECT_FALSE(e->has_execute_failed());
	// Because the text is left over, has_execute_failed() and not an empty text tells whether the
	// last run succeeded. The next parse() clears it.
	EXPECT_EQ(text(e->get_error_text()), "Invalid input 0 (not passed) in expression");
	ASSERT_EQ(e->parse("1"), OK);
	EXPECT_EQ(text(e->get_error_text()), "");
}

TEST(Expression, ObjectsFromDecodedValuesNeedTheOwnersConsent) {
	// The text of an object and its binary form.
	const char *object_text = "str2var('Object(Reference,\"script\":null)')";
	Ref<Reference> r;
	r.create_new();
	int len = 0;
	// The first call has no buffer and only measures, so that the array can be sized before the
	// second call writes into it.
	ASSERT_EQ(encode_variant(Variant(r.ptr()), nullptr, 0, len, true), OK);
	PoolByteArray bytes;
	bytes.resize(len);
	{
		// The write access ends with this block, before the array is handed to an expression.
		PoolByteArray::Write w = bytes.write();
		encode_variant(Variant(r.ptr()), w.ptr(), len, len, true);
	}

	Ref<Expression> e = make_expression();
	ASSERT_EQ(e->parse(object_text), OK);
	e->execute(Array(), nullptr, false);
	// The two refusals show differently: str2var() fails the run, while for bytes2var() the test
	// requires only that no object comes out.
	EXPECT_TRUE(e->has_execute_failed());
	ASSERT_EQ(e->parse("bytes2var($0, true)"), OK);
	Variant v = e->execute(inputs({ bytes }), nullptr, false);
	EXPECT_NE(v.get_type(), Variant::OBJECT);

	// The permission belongs to the Expression and lasts across the parses that follow.
	e->set_allow_objects(true);
	ASSERT_EQ(e->parse(object_text), OK);
	v = e->execute(Array(), nullptr, false);
	ASSERT_FALSE(e->has_execute_failed()) << text(e->get_error_text());
	EXPECT_EQ(v.get_type(), Variant::OBJECT);
	ASSERT_EQ(e->parse("bytes2var($0, true)"), OK);
	v = e->execute(inputs({ bytes }), nullptr, false);
	ASSERT_FALSE(e->has_execute_failed()) << text(e->get_error_text());
	EXPECT_EQ(v.get_type(), Variant::OBJECT);
	// The text's own flag still has to ask for them.
	ASSERT_EQ(e->parse("bytes2var($0, false)"), OK);
	v = e->execute(inputs({ bytes }), nullptr, false);
	EXPECT_NE(v.get_type(), Variant::OBJECT);
}

TEST(Expression, RandomBuiltinsUseTheGlobalGenerator) {
	Math::seed(99);
	// rand_seed() works from the seed it is given, so two calls agree whatever state the global
	// generator is in.
	Outcome first = run("rand_seed(1)");
	Outcome again = run("rand_seed(1)");
	EXPECT_EQ(describe(first.value), describe(again.value));
	Array pair = first.value;
	ASSERT_EQ(pair.size(), 2);
	uint64_t seed = 1;
	// rand_seeded() advances seed in place, so the next check compares the second element with the
	// new seed and must come after this one. The drawn value is expected as a signed 32-bit
	// number, unlike randi() below, which is compared as unsigned.
	EXPECT_EQ(int64_t(pair[0]), int64_t(int32_t(Math::rand_seeded(&seed))));
	EXPECT_EQ(int64_t(pair[1]), int64_t(seed));

	run("seed(5)");
	uint32_t expected = Math::rand();
	// Seeding again rewinds the generator, so randi() has to repeat the number that Math::rand()
	// just drew.
	run("seed(5)");
	EXPECT_EQ(int64_t(run("randi()").value), int64_t(expected));
	float f = float(double(run("randf()").value));
	EXPECT_TRUE(f >= 0.0f && f <= 1.0f);
	// Puts the shared generator back on its default seed, so tests that run later do not depend on
	// the state left here.
	Math::seed(PCG32::DEFAULT_SEED);
}

TEST(Expression, ScriptFacingMethods) {
	Ref<Expression> e = make_expression();
	PoolVector<String> input_names;
	input_names.push_back("n");
	// Goes through call() by name, as a script would, so the bound methods, the conversion of the
	// name list and the default arguments are tested too.
	EXPECT_EQ(int(e->call("parse", "n * 3", input_names)), int(OK));
	EXPECT_EQ(int(e->call("execute", inputs({ 5 }))), 15);
	EXPECT_FALSE(bool(e->call("has_execute_failed")));
	EXPECT_EQ(int(e->call("parse", "(")), int(ERR_INVALID_PARAMETER));
	EXPECT_EQ(text(String(e->call("get_error_text"))), "Expected expression.");
	EXPECT_EQ(int(e->call("parse", "2 + 2")), int(OK));
	EXPECT_EQ(int(e->call("execute")), 4);

	EXPECT_EQ(text(Expression::get_func_name(Expression::COLORN)), "color_named");
	ReportCapture capture;
	// FUNC_MAX is not a function but the bound of the range: it yields an empty name and one
	// report.
	EXPECT_EQ(text(Expression::get_func_name(Expression::FUNC_MAX)), "");
	EXPECT_EQ(capture.count(), 1u);
}

TEST(Expression, DisabledBuiltinsFailToParse) {
	Ref<Expression> e = make_expression();
	e->set_builtin_disabled(Expression::TEXT_PRINT, true);
	EXPECT_TRUE(e->is_builtin_disabled(Expression::TEXT_PRINT));
	EXPECT_FALSE(e->is_builtin_disabled(Expression::TEXT_STR));
	// The ban takes effect while parsing, even inside a larger expression, so print never runs.
	EXPECT_NE(e->parse("1 + print(2)"), OK);
	EXPECT_EQ(text(e->get_error_text()), "Builtin func 'print' is not available.");
	ASSERT_EQ(e->parse("str(2)"), OK);
	EXPECT_EQ(e->execute(Array(), nullptr, false), Variant("2"));
	e->set_builtin_disabled(Expression::TEXT_PRINT, false);
	EXPECT_EQ(e->parse("print(2)"), OK);
	ReportCapture capture;
	// An index outside the enum must be refused with a report.
	e->set_builtin_disabled(Expression::BuiltinFunc(-1), true);
	EXPECT_EQ(capture.count(), 1u);
}
