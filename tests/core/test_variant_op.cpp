/*
 * Drives Variant::apply_operator and its shorter form evaluate through operator and operand pairs,
 * checking both the result slot and the validity flag. One large table covers the ordinary pairs
 * and tells apart a result, a refusal that leaves the slot alone, and a refusal that still writes
 * a value. The tests after it handle what a table row cannot show: results written over an
 * operand, storage shared with operands, operator numbers out of range, undefined integer
 * division, freed objects and arrays that hold themselves. ReportCapture counts the error reports,
 * so a test can demand one or demand silence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/color.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/node_path.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/rid.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/test_utils.h"

namespace {

// Keeps the table rows short. V() is also how a row writes Nil, including for the unused right
// operand of a unary operator.
typedef Variant V;

// The flag alone cannot tell the last two apart: both clear it, but only FLAGGED writes to the
// slot. A caller may therefore find a new value there even when the flag is false.
enum Outcome {
	ACCEPTED, // flag true, the expected result
	REJECTED, // flag false, the result slot untouched
	FLAGGED, // flag false, the expected result written (unsupported containment, bad format)
};

// The right operand is ignored by unary operators, as the negation row with "ignored" shows. The
// expected value is not looked at for REJECTED rows, which carry V() as a filler.
struct OpCase {
	Variant::Operator op;
	Variant a;
	Variant b;
	Outcome outcome;
	Variant expected;
};

// Also used as an expected result, for 0.0 / 0.0, so SameValue has to accept NaN against NaN where
// == would not.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// An Object value that points at nothing, which is not the same as Nil. Comparing Nil with 5 is
// accepted and gives false, while comparing a null object with 5 is rejected.
Variant null_object() {
	return Variant(static_cast<Object *>(nullptr));
}

} // namespace

// One table over the kinds of operand pairs: each row an operator, two operands and the
// outcome. A rejected row must leave the caller's result slot exactly as it was.
TEST(VariantOpTable, CasesByKindPair) {
	// Holds the int key 5 for the containment rows, which look at keys and respect their type: 5
	// is found, 5.0 is not.
	Dictionary dict;
	dict[5] = 0;
	// Same entry, separate dictionary: OP_EQUAL must give false for this pair, and true for dict
	// against a Variant made from dict itself.
	Dictionary dict_twin;
	dict_twin[5] = 0;

	// Some rows worked out. 9007199254740993 is 2^53 + 1, which a double rounds to 2^53, so it
	// equals 9007199254740992.0. INT64_MAX * 2 is 2^64 - 2 and wraps to -2. -7 / 2 truncates to
	// -3, and -7 % 3 is -1 because -7 = -2 * 3 - 1. In a byte pool the searched number is cut to
	// 32 bits but not to 8: 2^32 becomes 0 and is found in { 0 }, while 256 stays 256 and is not.
	// 2.7 is cut to 2 and found.
	const std::vector<OpCase> cases = {
		// Logical operators take every pair and never short-circuit.
		{ V::OP_NOT, V(), V(), ACCEPTED, true },
		{ V::OP_AND, 1, "", ACCEPTED, false },
		{ V::OP_OR, 0, make_array({ 1 }), ACCEPTED, true },
		{ V::OP_XOR, true, 5, ACCEPTED, false },
		{ V::OP_AND, Vector2(), 1, ACCEPTED, false },
		{ V::OP_NOT, Color(0, 0, 0, 1), V(), ACCEPTED, true },
		{ V::OP_NOT, Color(0, 0, 0, 0), V(), ACCEPTED, false },
		{ V::OP_NOT, NaN, V(), ACCEPTED, false },
		{ V::OP_NOT, -0.0, V(), ACCEPTED, true },

		// Concatenation of text forms, whatever the types.
		{ V::OP_STRING_CONCAT, 1, 2, ACCEPTED, "12" },
		{ V::OP_STRING_CONCAT, V(), true, ACCEPTED, "NullTrue" },
		{ V::OP_STRING_CONCAT, "v=", Vector2(1, 2), ACCEPTED, "v=(1, 2)" },

		// Equality: Nil and null objects.
		{ V::OP_EQUAL, V(), V(), ACCEPTED, true },
		{ V::OP_NOT_EQUAL, V(), V(), ACCEPTED, false },
		{ V::OP_EQUAL, V(), 5, ACCEPTED, false },
		{ V::OP_EQUAL, 5, V(), ACCEPTED, false },
		{ V::OP_NOT_EQUAL, 5, V(), ACCEPTED, true },
		{ V::OP_EQUAL, "", V(), ACCEPTED, false },
		{ V::OP_EQUAL, V(), null_object(), ACCEPTED, true },
		{ V::OP_EQUAL, null_object(), V(), ACCEPTED, true },
		{ V::OP_EQUAL, null_object(), null_object(), ACCEPTED, true },
		{ V::OP_EQUAL, null_object(), 5, REJECTED, V() },

		// Numbers: int meets float in doubles; bool is no number; IEEE for NaN and zeros.
		{ V::OP_EQUAL, 1, 1.0, ACCEPTED, true },
		{ V::OP_NOT_EQUAL, 1, 1.0, ACCEPTED, false },
		{ V::OP_EQUAL, 1.0, 1, ACCEPTED, true },
		{ V::OP_EQUAL, int64_t(9007199254740993LL), 9007199254740992.0, ACCEPTED, true },
		{ V::OP_EQUAL, NaN, NaN, ACCEPTED, false },
		{ V::OP_NOT_EQUAL, NaN, NaN, ACCEPTED, true },
		{ V::OP_EQUAL, -0.0, 0.0, ACCEPTED, true },
		{ V::OP_EQUAL, true, 1, REJECTED, V() },
		{ V::OP_EQUAL, 1, true, REJECTED, V() },
		{ V::OP_EQUAL, true, true, ACCEPTED, true },
		{ V::OP_EQUAL, 5, "5", REJECTED, V() },

		// Text against paths, in both orders.
		{ V::OP_EQUAL, "a/b", NodePath("a/b"), ACCEPTED, true },
		{ V::OP_EQUAL, NodePath("a/b"), "a/b", ACCEPTED, true },
		{ V::OP_NOT_EQUAL, NodePath("a"), NodePath("b"), ACCEPTED, true },
		{ V::OP_EQUAL, NodePath("a"), 1, REJECTED, V() },

		// Math values: same type only, every float exactly.
		{ V::OP_EQUAL, Vector2(1, 2), Vector2(1, 2), ACCEPTED, true },
		{ V::OP_EQUAL, Vector2(1, 2), Vector3(1, 2, 0), REJECTED, V() },
		{ V::OP_EQUAL, Color(1, 0, 0, 1), Color(1, 0, 0, 0.5), ACCEPTED, false },
		{ V::OP_EQUAL, Transform(), Transform(), ACCEPTED, true },
		{ V::OP_EQUAL, ::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), ::AABB(Vector3(1, 2, 3), Vector3(4, 5, 7)), ACCEPTED, false },
		{ V::OP_NOT_EQUAL, Basis(), Basis(2, 0, 0, 0, 1, 0, 0, 0, 1), ACCEPTED, true },
		{ V::OP_EQUAL, RID(), RID(), ACCEPTED, true },

		// Containers: arrays by element with the plain equality (types must match),
		// dictionaries by identity, pooled arrays by element.
		{ V::OP_EQUAL, make_array({ 1 }), make_array({ 1.0 }), ACCEPTED, false },
		{ V::OP_EQUAL, make_array({ 1, "x" }), make_array({ 1, "x" }), ACCEPTED, true },
		{ V::OP_EQUAL, make_array({ 1 }), make_array({ 1, 2 }), ACCEPTED, false },
		{ V::OP_EQUAL, dict, dict_twin, ACCEPTED, false },
		{ V::OP_EQUAL, dict, Variant(dict), ACCEPTED, true },
		{ V::OP_EQUAL, PoolIntArray(), PoolIntArray(), ACCEPTED, true },
		{ V::OP_EQUAL, make_pool<int>({ 1, 2 }), make_pool<int>({ 1, 2 }), ACCEPTED, true },
		{ V::OP_EQUAL, make_pool<int>({ 1, 2 }), make_pool<int>({ 1, 3 }), ACCEPTED, false },
		{ V::OP_EQUAL, make_pool<int>({ 1 }), make_pool<real_t>({ 1 }), REJECTED, V() },
		{ V::OP_EQUAL, make_pool<real_t>({ float(NaN) }), make_pool<real_t>({ float(NaN) }), ACCEPTED, false },

		// Ordering of scalars and text.
		{ V::OP_LESS, false, true, ACCEPTED, true },
		{ V::OP_LESS, true, false, ACCEPTED, false },
		{ V::OP_GREATER, true, false, ACCEPTED, true },
		{ V::OP_LESS_EQUAL, true, true, REJECTED, V() },
		{ V::OP_GREATER_EQUAL, false, false, REJECTED, V() },
		{ V::OP_LESS, 1, 2, ACCEPTED, true },
		{ V::OP_LESS_EQUAL, 2, 2, ACCEPTED, true },
		{ V::OP_GREATER, 3, 2.5, ACCEPTED, true },
		{ V::OP_GREATER_EQUAL, 2.5, 3, ACCEPTED, false },
		{ V::OP_LESS, int64_t(-1), int64_t(INT64_MAX), ACCEPTED, true },
		{ V::OP_LESS, NaN, 1, ACCEPTED, false },
		{ V::OP_GREATER, NaN, 1, ACCEPTED, false },
		{ V::OP_GREATER_EQUAL, NaN, NaN, ACCEPTED, false },
		{ V::OP_LESS, 100, "", REJECTED, V() },
		{ V::OP_LESS, "a", "b", ACCEPTED, true },
		{ V::OP_LESS, "ab", "a", ACCEPTED, false },
		{ V::OP_LESS_EQUAL, "", "a", ACCEPTED, true },
		{ V::OP_GREATER_EQUAL, "a", "a", ACCEPTED, true },
		{ V::OP_GREATER, "b", NodePath("a"), ACCEPTED, true },
		{ V::OP_GREATER_EQUAL, "a", NodePath("a"), ACCEPTED, true },
		{ V::OP_LESS, NodePath("a"), "b", REJECTED, V() },

		// Vectors order lexicographically.
		{ V::OP_LESS, Vector2(1, 5), Vector2(2, 0), ACCEPTED, true },
		{ V::OP_LESS, Vector2(1, 5), Vector2(1, 6), ACCEPTED, true },
		{ V::OP_LESS, Vector2(1, 5), Vector2(1, 5), ACCEPTED, false },
		{ V::OP_LESS_EQUAL, Vector2(1, 5), Vector2(1, 5), ACCEPTED, true },
		{ V::OP_GREATER, Vector2(2, 0), Vector2(1, 5), ACCEPTED, true },
		{ V::OP_LESS, Vector3(1, 2, 3), Vector3(1, 2, 4), ACCEPTED, true },
		{ V::OP_GREATER, Vector3(1, 3, 0), Vector3(1, 2, 9), ACCEPTED, true },
		{ V::OP_LESS_EQUAL, Vector3(1, 2, 3), Vector3(1, 2, 3), ACCEPTED, true },
		{ V::OP_LESS, Vector2(), Vector3(), REJECTED, V() },

		// Types without an order.
		{ V::OP_LESS, V(), V(), REJECTED, V() },
		{ V::OP_LESS, Rect2(), Rect2(), REJECTED, V() },
		{ V::OP_GREATER, Color(), Color(), REJECTED, V() },
		{ V::OP_LESS, dict, dict, REJECTED, V() },
		{ V::OP_LESS, Quat(), Quat(), REJECTED, V() },

		// Arrays and pooled arrays: lexicographic, the shorter first on a common prefix;
		// equal arrays are neither less nor greater.
		{ V::OP_LESS, make_array({ 1, 2 }), make_array({ 1, 3 }), ACCEPTED, true },
		{ V::OP_LESS, make_array({ 1, 2 }), make_array({ 1, 2 }), ACCEPTED, false },
		{ V::OP_GREATER, make_array({ 1, 2 }), make_array({ 1, 2 }), ACCEPTED, false },
		{ V::OP_LESS, make_array({ 1 }), make_array({ 1, 0 }), ACCEPTED, true },
		{ V::OP_GREATER, make_array({ 1, 0 }), make_array({ 1 }), ACCEPTED, true },
		{ V::OP_LESS, make_array({ 2 }), make_array({ 1, 5 }), ACCEPTED, false },
		{ V::OP_LESS, make_array({ 1 }), make_array({ "a" }), ACCEPTED, true },
		{ V::OP_LESS_EQUAL, make_array({ 1 }), make_array({ 1 }), REJECTED, V() },
		{ V::OP_LESS, make_pool<int>({ 1, 2, 3 }), make_pool<int>({ 1, 2 }), ACCEPTED, false },
		{ V::OP_LESS, make_pool<int>({ 1, 2 }), make_pool<int>({ 1, 2, 3 }), ACCEPTED, true },
		{ V::OP_GREATER, make_pool<int>({ 1, 2 }), make_pool<int>({ 1, 2, 3 }), ACCEPTED, false },
		{ V::OP_GREATER, make_pool<int>({ 5 }), make_pool<int>({ 1, 2 }), ACCEPTED, true },
		{ V::OP_LESS, make_pool<String>({ "a" }), make_pool<String>({ "b" }), ACCEPTED, true },
		{ V::OP_LESS, make_pool<int>({ 1 }), make_pool<uint8_t>({ 1 }), REJECTED, V() },
		{ V::OP_GREATER_EQUAL, make_pool<int>({ 1 }), make_pool<int>({ 1 }), REJECTED, V() },

		// Integer arithmetic wraps; division truncates; the remainder has the left's sign.
		{ V::OP_ADD, 2, 3, ACCEPTED, 5 },
		{ V::OP_ADD, int64_t(INT64_MAX), 1, ACCEPTED, int64_t(INT64_MIN) },
		{ V::OP_SUBTRACT, int64_t(INT64_MIN), 1, ACCEPTED, int64_t(INT64_MAX) },
		{ V::OP_MULTIPLY, int64_t(INT64_MAX), 2, ACCEPTED, -2 },
		{ V::OP_NEGATE, int64_t(INT64_MIN), V(), ACCEPTED, int64_t(INT64_MIN) },
		{ V::OP_NEGATE, 5, "ignored", ACCEPTED, -5 },
		{ V::OP_POSITIVE, 5, V(), ACCEPTED, 5 },
		{ V::OP_DIVIDE, 7, 2, ACCEPTED, 3 },
		{ V::OP_DIVIDE, -7, 2, ACCEPTED, -3 },
		{ V::OP_DIVIDE, 7, 2.0, ACCEPTED, 3.5 },
		{ V::OP_DIVIDE, 7.0, 2, ACCEPTED, 3.5 },
		{ V::OP_MODULE, -7, 3, ACCEPTED, -1 },
		{ V::OP_MODULE, 7, -3, ACCEPTED, 1 },
		{ V::OP_MODULE, 7.5, 2, REJECTED, V() },
		{ V::OP_MODULE, 7, 2.0, REJECTED, V() },
		{ V::OP_ADD, 2, true, REJECTED, V() },
		{ V::OP_ADD, true, true, REJECTED, V() },
		{ V::OP_MULTIPLY, true, 2, REJECTED, V() },

		// Mixed numbers go to doubles.
		{ V::OP_ADD, 1, 0.5, ACCEPTED, 1.5 },
		{ V::OP_SUBTRACT, 1.0, 2, ACCEPTED, -1.0 },
		{ V::OP_MULTIPLY, 2, 0.25, ACCEPTED, 0.5 },
		{ V::OP_NEGATE, 0.0, V(), ACCEPTED, -0.0 },
		{ V::OP_DIVIDE, 1.0, 0.0, ACCEPTED, INF },
		{ V::OP_DIVIDE, 0.0, 0.0, ACCEPTED, NaN },
		{ V::OP_DIVIDE, 1, 0.0, ACCEPTED, INF },

		// Bits: int with int, shifts by 0 to 63 only.
		{ V::OP_SHIFT_LEFT, 1, 63, ACCEPTED, int64_t(INT64_MIN) },
		{ V::OP_SHIFT_LEFT, -1, 1, ACCEPTED, -2 },
		{ V::OP_SHIFT_LEFT, 1, 64, REJECTED, V() },
		{ V::OP_SHIFT_LEFT, 1, -1, REJECTED, V() },
		{ V::OP_SHIFT_LEFT, 1, 1.0, REJECTED, V() },
		{ V::OP_SHIFT_RIGHT, -8, 1, ACCEPTED, -4 },
		{ V::OP_SHIFT_RIGHT, -1, 63, ACCEPTED, -1 },
		{ V::OP_SHIFT_RIGHT, 1, 64, REJECTED, V() },
		{ V::OP_BIT_AND, 6, 3, ACCEPTED, 2 },
		{ V::OP_BIT_OR, 6, 3, ACCEPTED, 7 },
		{ V::OP_BIT_XOR, 6, 3, ACCEPTED, 5 },
		{ V::OP_BIT_AND, 6, 3.0, REJECTED, V() },
		{ V::OP_BIT_NEGATE, 0, V(), ACCEPTED, -1 },
		{ V::OP_BIT_NEGATE, 1.0, V(), REJECTED, V() },

		// Vectors: component by component, scalars narrowed to 32 bits, on either side.
		{ V::OP_ADD, Vector2(1, 2), Vector2(3, 4), ACCEPTED, Vector2(4, 6) },
		{ V::OP_SUBTRACT, Vector3(1, 2, 3), Vector3(1, 1, 1), ACCEPTED, Vector3(0, 1, 2) },
		{ V::OP_MULTIPLY, Vector2(1, 2), 2, ACCEPTED, Vector2(2, 4) },
		{ V::OP_MULTIPLY, 2, Vector2(1, 2), ACCEPTED, Vector2(2, 4) },
		{ V::OP_MULTIPLY, 2.5, Vector3(2, 0, 1), ACCEPTED, Vector3(5, 0, 2.5) },
		{ V::OP_MULTIPLY, Vector2(1, 2), Vector2(3, 4), ACCEPTED, Vector2(3, 8) },
		{ V::OP_DIVIDE, Vector2(1, 0), 0, ACCEPTED, Vector2(INF, NaN) },
		{ V::OP_DIVIDE, Vector3(2, 4, 6), Vector3(2, 2, 2), ACCEPTED, Vector3(1, 2, 3) },
		{ V::OP_ADD, Vector2(), Vector3(), REJECTED, V() },
		{ V::OP_ADD, Vector2(), 1, REJECTED, V() },
		{ V::OP_DIVIDE, 1, Vector2(1, 1), REJECTED, V() },
		{ V::OP_NEGATE, Vector2(1, -2), V(), ACCEPTED, Vector2(-1, 2) },
		{ V::OP_POSITIVE, Vector3(1, -2, 3), V(), ACCEPTED, Vector3(1, -2, 3) },

		// Quaternions: no scalar on the left, no int scalar, division by the reciprocal.
		{ V::OP_ADD, Quat(1, 2, 3, 4), Quat(1, 1, 1, 1), ACCEPTED, Quat(2, 3, 4, 5) },
		{ V::OP_SUBTRACT, Quat(1, 2, 3, 4), Quat(1, 1, 1, 1), ACCEPTED, Quat(0, 1, 2, 3) },
		{ V::OP_MULTIPLY, Quat(1, 2, 3, 4), 2, REJECTED, V() },
		{ V::OP_MULTIPLY, Quat(1, 2, 3, 4), 2.0, ACCEPTED, Quat(2, 4, 6, 8) },
		{ V::OP_MULTIPLY, 2.0, Quat(1, 2, 3, 4), REJECTED, V() },
		{ V::OP_DIVIDE, Quat(1, 2, 3, 4), 2.0, ACCEPTED, Quat(0.5, 1, 1.5, 2) },
		{ V::OP_DIVIDE, Quat(1, 2, 3, 4), 2, REJECTED, V() },
		{ V::OP_MULTIPLY, Quat(1, 0, 0, 0), Quat(0, 1, 0, 0), ACCEPTED, Quat(0, 0, 1, 0) },
		{ V::OP_MULTIPLY, Quat(0, 0, 1, 0), Vector3(1, 0, 0), ACCEPTED, Vector3(-1, 0, 0) },
		{ V::OP_MULTIPLY, Quat(0, 0, 0, 2), Vector3(1, 2, 3), ACCEPTED, Vector3(1, 2, 3) },
		{ V::OP_NEGATE, Quat(1, -2, 3, -4), V(), ACCEPTED, Quat(-1, 2, -3, 4) },

		// Colours: the negation inverts, and there is no unary plus or scalar on the left.
		{ V::OP_MULTIPLY, Color(1, 0.5, 0, 1), 2, ACCEPTED, Color(2, 1, 0, 2) },
		{ V::OP_MULTIPLY, Color(1, 0.5, 0, 1), Color(0.5, 0.5, 0.5, 0.5), ACCEPTED, Color(0.5, 0.25, 0, 0.5) },
		{ V::OP_DIVIDE, Color(1, 0.5, 0, 1), 2.0, ACCEPTED, Color(0.5, 0.25, 0, 0.5) },
		{ V::OP_ADD, Color(1, 0.5, 0, 1), Color(0, 0.25, 1, 0), ACCEPTED, Color(1, 0.75, 1, 1) },
		{ V::OP_NEGATE, Color(1, 0.5, 0, 1), V(), ACCEPTED, Color(0, 0.5, 1, 0) },
		{ V::OP_POSITIVE, Color(1, 0.5, 0, 1), V(), REJECTED, V() },
		{ V::OP_MULTIPLY, 2, Color(1, 0.5, 0, 1), REJECTED, V() },

		// Planes negate whole; transforms apply to vectors and compose.
		{ V::OP_NEGATE, Plane(Vector3(0, 1, 0), 5), V(), ACCEPTED, Plane(Vector3(0, -1, 0), -5) },
		{ V::OP_POSITIVE, Plane(Vector3(0, 1, 0), 5), V(), ACCEPTED, Plane(Vector3(0, 1, 0), 5) },
		{ V::OP_ADD, Plane(), Plane(), REJECTED, V() },
		{ V::OP_MULTIPLY, Transform2D(1, 0, 0, 1, 1, 2), Vector2(3, 4), ACCEPTED, Vector2(4, 6) },
		{ V::OP_MULTIPLY, Transform2D(2, 0, 0, 2, 0, 0), Transform2D(1, 0, 0, 1, 1, 1), ACCEPTED, Transform2D(2, 0, 0, 2, 2, 2) },
		{ V::OP_MULTIPLY, Basis(2, 0, 0, 0, 3, 0, 0, 0, 4), Vector3(1, 1, 1), ACCEPTED, Vector3(2, 3, 4) },
		{ V::OP_MULTIPLY, Basis(2, 0, 0, 0, 3, 0, 0, 0, 4), Basis(1, 1, 0, 0, 1, 0, 0, 0, 1), ACCEPTED, Basis(2, 2, 0, 0, 3, 0, 0, 0, 4) },
		{ V::OP_MULTIPLY, Transform(Basis(), Vector3(1, 2, 3)), Vector3(1, 1, 1), ACCEPTED, Vector3(2, 3, 4) },
		{ V::OP_MULTIPLY, Transform(Basis(), Vector3(1, 2, 3)), Transform(Basis(), Vector3(1, 1, 1)), ACCEPTED, Transform(Basis(), Vector3(2, 3, 4)) },
		{ V::OP_MULTIPLY, Vector3(1, 1, 1), Transform(), REJECTED, V() },
		{ V::OP_MULTIPLY, Transform(), Vector2(), REJECTED, V() },
		{ V::OP_MULTIPLY, Transform2D(), 2.0, REJECTED, V() },

		// Text and containers.
		{ V::OP_ADD, "a", "b", ACCEPTED, "ab" },
		{ V::OP_ADD, "a", NodePath("b/c"), ACCEPTED, "ab/c" },
		{ V::OP_ADD, NodePath("b"), "a", REJECTED, V() },
		{ V::OP_ADD, "a", 1, REJECTED, V() },
		{ V::OP_ADD, make_array({ 1, 2 }), make_array({ 3 }), ACCEPTED, make_array({ 1, 2, 3 }) },
		{ V::OP_ADD, make_array({ 1 }), make_pool<int>({ 2 }), REJECTED, V() },
		{ V::OP_ADD, make_pool<int>({ 1, 2 }), make_pool<int>({ 3 }), ACCEPTED, make_pool<int>({ 1, 2, 3 }) },
		{ V::OP_ADD, make_pool<int>({ 1 }), make_pool<real_t>({ 2 }), REJECTED, V() },
		{ V::OP_ADD, make_pool<String>({ "a" }), make_pool<String>({ "b" }), ACCEPTED, make_pool<String>({ "a", "b" }) },
		{ V::OP_ADD, PoolColorArray(), make_pool<Color>({ Color(1, 0, 0) }), ACCEPTED, make_pool<Color>({ Color(1, 0, 0) }) },
		{ V::OP_ADD, dict, dict, REJECTED, V() },
		{ V::OP_MODULE, "%d", 3, ACCEPTED, "3" },
		{ V::OP_MODULE, "%s-%s", make_array({ 1, "x" }), ACCEPTED, "1-x" },
		{ V::OP_MODULE, "%d %d", make_array({ 1 }), FLAGGED, "not enough arguments for format string" },
		{ V::OP_MODULE, "plain", 1, FLAGGED, "not all arguments converted during string formatting" },

		// Containment, decided by the right operand.
		{ V::OP_IN, "", "abc", ACCEPTED, false },
		{ V::OP_IN, "abc", "abc", ACCEPTED, true },
		{ V::OP_IN, "b", "abc", ACCEPTED, true },
		{ V::OP_IN, 5, "abc", FLAGGED, false },
		{ V::OP_IN, 1, make_array({ 1.0 }), ACCEPTED, true },
		{ V::OP_IN, "x", make_array({ 1, "x" }), ACCEPTED, true },
		{ V::OP_IN, V(), make_array({ null_object() }), ACCEPTED, true },
		{ V::OP_IN, 3, make_array({ 1, 2 }), ACCEPTED, false },
		{ V::OP_IN, 5, dict, ACCEPTED, true },
		{ V::OP_IN, 5.0, dict, ACCEPTED, false },
		{ V::OP_IN, 2.7, make_pool<uint8_t>({ 2 }), ACCEPTED, true },
		{ V::OP_IN, 256, make_pool<uint8_t>({ 0 }), ACCEPTED, false },
		{ V::OP_IN, int64_t(1) << 32, make_pool<uint8_t>({ 0 }), ACCEPTED, true },
		{ V::OP_IN, -1, make_pool<uint8_t>({ 255 }), ACCEPTED, false },
		{ V::OP_IN, 7, make_pool<int>({ 1, 7 }), ACCEPTED, true },
		{ V::OP_IN, 1.5, make_pool<real_t>({ 1.5 }), ACCEPTED, true },
		{ V::OP_IN, "b", make_pool<String>({ "a", "b" }), ACCEPTED, true },
		{ V::OP_IN, Vector2(1, 2), make_pool<Vector2>({ Vector2(1, 2) }), ACCEPTED, true },
		{ V::OP_IN, Vector3(1, 2, 3), make_pool<Vector3>({ Vector3(1, 2, 4) }), ACCEPTED, false },
		{ V::OP_IN, Color(1, 0, 0), make_pool<Color>({ Color(1, 0, 0) }), ACCEPTED, true },
		{ V::OP_IN, 1, PoolIntArray(), ACCEPTED, false },
		{ V::OP_IN, 1, make_pool<String>({ "1" }), FLAGGED, false },
		{ V::OP_IN, "a", null_object(), ACCEPTED, false },
		{ V::OP_IN, 1, Vector2(1, 2), FLAGGED, false },
		{ V::OP_IN, V(), V(), FLAGGED, false },
	};

	// Spans the whole table and is checked once after the loop, so refusals such as int + bool
	// have to stay silent. Pairs that do report, such as an int divided by zero, belong in a test
	// of their own.
	ReportCapture capture;
	for (size_t i = 0; i < cases.size(); i++) {
		const OpCase &c = cases[i];
		// The table rows have no names, so the index, the operands and the operator identify a
		// failing one.
		SCOPED_TRACE(::testing::Message() << "case " << i << ": " << text(c.a) << " "
										  << utf8(Variant::get_operator_name(c.op)) << " " << text(c.b));
		// A fresh marker for each row, with a text that no row expects as its result. Finding it
		// afterwards means the slot was not written, and an accepted row cannot pass on a leftover
		// from the row before.
		const Variant untouched = "untouched";
		Variant result = untouched;
		// Starts false, so an accepted row passes only if the evaluator sets the flag itself.
		bool valid = false;
		Variant::apply_operator(c.op, c.a, c.b, result, valid);
		switch (c.outcome) {
			case ACCEPTED:
				EXPECT_TRUE(valid);
				EXPECT_TRUE(SameValue(result, c.expected));
				break;
			case REJECTED:
				EXPECT_FALSE(valid);
				EXPECT_TRUE(SameValue(result, untouched));
				break;
			// Covers containment in a type that does not support it, where false is written, and
			// bad format strings, where the message replaces the text. For example, "%d %d" with
			// [1] yields "not enough arguments for format string".
			case FLAGGED:
				EXPECT_FALSE(valid);
				EXPECT_TRUE(SameValue(result, c.expected));
				break;
		}
	}
	// None of these pairs is an error the evaluator reports.
	EXPECT_EQ(capture.count(), 0u);
}

TEST(VariantOpTable, FlagIsSetTrueAndResultMayBeAnOperand) {
	Variant result;
	bool valid = false;
	Variant::apply_operator(Variant::OP_ADD, 1, 2, result, valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(result, 3));

	// a = a + b and a = b + a, in place.
	Variant a = "x";
	// The result slot is also the left operand, so the evaluator must be done reading both
	// operands before it writes. Clearing the slot first would lose the "x".
	Variant::apply_operator(Variant::OP_ADD, a, Variant("y"), a, valid);
	EXPECT_TRUE(SameValue(a, "xy"));
	Variant arr = make_array({ 1 });
	// All three are one array here. Appending to the left operand while walking the right would
	// lengthen the very array being read, so the sum has to be built apart.
	Variant::apply_operator(Variant::OP_ADD, arr, arr, arr, valid);
	EXPECT_TRUE(SameValue(arr, make_array({ 1, 1 })));
	Variant t = Transform(Basis(), Vector3(1, 0, 0));
	// The second origin (1, 0, 0) goes through the identity basis and gains the first origin,
	// giving (2, 0, 0). Writing the product into t piece by piece would spoil the operand still in
	// use.
	Variant::apply_operator(Variant::OP_MULTIPLY, t, t, t, valid);
	EXPECT_TRUE(SameValue(t, Transform(Basis(), Vector3(2, 0, 0))));

	// The convenience form gives Nil for a rejection.
	bool ok = true;
	// The flag starts true, so the check below proves that evaluate clears it.
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_ADD, 2, true, &ok), Variant()));
	EXPECT_FALSE(ok);
	// The flag pointer may be left out. The caller then sees only the value, and a Nil from a
	// refusal looks like any other Nil.
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_MULTIPLY, 2.0, 4.0), 8.0));
}

TEST(VariantOpTable, ContainerResultsShareNeitherOperand) {
	Array left = make_array({ 1, 2 });
	Array right = make_array({ 3 });
	Variant sum;
	bool valid;
	Variant::apply_operator(Variant::OP_ADD, left, right, sum, valid);
	// Taking the Array out of the Variant shares its storage, so the push below changes the sum
	// itself. If the sum shared storage with an operand, that operand's size would grow too.
	Array result = sum;
	result.push_back(4);
	EXPECT_EQ(left.size(), 2);
	EXPECT_EQ(right.size(), 1);

	// A pooled array added to itself: the elements twice, the operand unchanged.
	PoolIntArray pool = make_pool<int>({ 1, 2 });
	Variant pool_value = pool;
	Variant twice;
	// Both operands are the same pool, so its size must be taken before anything is appended: two
	// elements give four, and the original keeps its two.
	Variant::apply_operator(Variant::OP_ADD, pool_value, pool_value, twice, valid);
	EXPECT_TRUE(SameValue(twice, make_pool<int>({ 1, 2, 1, 2 })));
	EXPECT_EQ(pool.size(), 2);
	EXPECT_TRUE(SameValue(pool_value, make_pool<int>({ 1, 2 })));
}

TEST(VariantOpTable, OperatorNames) {
	// The position in this list is the operator's number, from 0 for "==" to 24 for "in". The loop
	// below runs up to OP_MAX, so a new operator needs its name inserted at the matching place, or
	// the loop compares wrong names or reads past the end of the list.
	const char *const names[] = { "==", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/", "- (negation)", "+ (positive)", "%",
		"+ (concatenation)", "<<", ">>", "&", "|", "^", "~", "and", "or", "xor", "not", "in" };
	for (int i = 0; i < Variant::OP_MAX; i++) {
		EXPECT_EQ(Variant::get_operator_name(Variant::Operator(i)), String(names[i])) << i;
	}

	// 25 is the first number past the table, -1 lies below it and 1000 is far outside.
	for (int bad : { 25, -1, 1000 }) {
		ReportCapture capture;
		EXPECT_EQ(Variant::get_operator_name(Variant::Operator(bad)), String());
		// Stops here if nothing was reported, since the lines below read the last report.
		ASSERT_EQ(capture.count(), 1u);
		// Function, file, line and condition text are all compared exactly, so changing any of
		// them in the report means changing them here.
		EXPECT_EQ(capture.last().function, "get_operator_name");
		EXPECT_EQ(capture.last().file, "core/variant_op");
		EXPECT_EQ(capture.last().line, 3755);
		EXPECT_EQ(capture.last().condition,
				"Index p_op = " + std::to_string(bad) + " is out of bounds (OP_MAX = 25).");
	}
}

// Operator numbers reach the evaluator unchecked from native code: one outside the table
// is refused, never used as an index.
TEST(VariantOpTable, UnknownOperatorIsRejected) {
	for (int bad : { 25, -1, 1 << 20 }) {
		ReportCapture capture;
		// Both outputs are preset to the opposite of what is expected: the flag must be cleared
		// and the marker must survive.
		Variant result = "untouched";
		bool valid = true;
		// 1 and 2 suit many of the valid operators, which leaves the operator number as the only
		// ground for refusal.
		Variant::apply_operator(Variant::Operator(bad), 1, 2, result, valid);
		EXPECT_FALSE(valid);
		EXPECT_TRUE(SameValue(result, "untouched"));
		EXPECT_EQ(capture.count(), 1u);
	}
}

// Integer division and remainder by zero, and the smallest int divided by -1, would stop
// the process in hardware: they are reported and rejected.
TEST(VariantOpTable, UndefinedIntegerDivisionIsReportedAndRejected) {
	// The operands are int64_t so that they become int Variants at full width. A float zero would
	// take the double path instead, where division by zero is defined.
	struct Case {
		Variant::Operator op;
		int64_t a;
		int64_t b;
	};
	// INT64_MIN / -1 would be 2^63, one more than INT64_MAX can hold. The remainder would be 0
	// mathematically, but in C++ it is undefined too whenever the quotient does not fit, so both
	// operators need the check.
	const Case cases[] = {
		{ Variant::OP_DIVIDE, 7, 0 },
		{ Variant::OP_DIVIDE, 0, 0 },
		{ Variant::OP_MODULE, 7, 0 },
		{ Variant::OP_DIVIDE, INT64_MIN, -1 },
		{ Variant::OP_MODULE, INT64_MIN, -1 },
	};
	for (const Case &c : cases) {
		// Created anew for each pair, so every one of them has to produce its own single report.
		ReportCapture capture;
		Variant result = "untouched";
		bool valid = true;
		Variant::apply_operator(c.op, c.a, c.b, result, valid);
		EXPECT_FALSE(valid) << c.a << " " << c.b;
		EXPECT_TRUE(SameValue(result, "untouched"));
		EXPECT_EQ(capture.count(), 1u);
	}
	// Nearby pairs stay defined.
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_DIVIDE, int64_t(INT64_MIN), 1), int64_t(INT64_MIN)));
	// One step above the minimum the quotient fits again, so -1 as a divisor must not be refused
	// in general.
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_MODULE, int64_t(INT64_MIN + 1), -1), 0));
	// One float operand moves the division to doubles, where dividing by zero gives infinity
	// rather than a refusal.
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_DIVIDE, 7, 0.0), INF));
}

// A value naming a plain object that has been freed behaves as null everywhere in the
// table, and the freed memory is never read (the sanitizer build would see it).
TEST(VariantOpTable, FreedObjectBehavesAsNull) {
	Object *obj = new_object<Object>();
	// This value and held both name the same object before it is freed. The first two checks
	// establish that they are equal and not null while it lives, so the later answers can only
	// come from the freeing.
	Variant live = obj;
	Variant other = new_object<Object>();
	// Kept as a raw pointer because the Variant is set to Nil before the object is freed at the
	// end.
	Object *other_obj = other;
	Variant held = obj;
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_EQUAL, held, live), true));
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_EQUAL, held, V()), false));
	// The value held is not told about this. It still names the old object, so each operator below
	// has to notice that the object is gone before using it.
	free_object(obj);

	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_EQUAL, held, V()), true));
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_EQUAL, V(), held), true));
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_EQUAL, held, null_object()), true));
	// The freed value counts as null, and null is not equal to an object that still lives.
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_EQUAL, held, other), false));
	// In the order of objects null comes before a live one, and the next check shows that null
	// against null satisfies >=.
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_LESS, held, other), true));
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_GREATER_EQUAL, held, null_object()), true));
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_NOT, held, V()), true));

	// Preset to false, so the checks below show that looking inside a freed object is accepted
	// with the answer false. That matches the null object row of the table, and holds for an int
	// on the left as well as for a name.
	bool valid = false;
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_IN, "name", held, &valid), false));
	EXPECT_TRUE(valid);
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_IN, 5, held, &valid), false));
	EXPECT_TRUE(valid);
	// The element comparison inside the array follows the same rule, so Nil matches the freed
	// entry.
	EXPECT_TRUE(SameValue(Variant::evaluate(Variant::OP_IN, V(), make_array({ held }), &valid), true));

	other = Variant();
	free_object(other_obj);
}

// An array that holds itself makes element-wise comparison endless: it stops at the
// nesting limit with a report instead of running out of stack.
TEST(VariantOpTable, SelfHoldingArraysStopAtTheNestingLimit) {
	// Two separate arrays, each holding itself. Both have one element, so neither the size nor a
	// value ever differs: comparing a with b leads to comparing a with b again.
	Array a;
	Array b;
	a.push_back(a);
	b.push_back(b);
	{
		// Only the end of the calls and the presence of a report are checked, so the results and
		// the flag go unread and the number of reports is left open.
		ReportCapture capture;
		Variant result;
		bool valid;
		Variant::apply_operator(Variant::OP_EQUAL, a, b, result, valid);
		Variant::apply_operator(Variant::OP_LESS, a, b, result, valid);
		// Containment compares the searched value with each element, so it runs into the same
		// endless pair one level further in.
		Variant::apply_operator(Variant::OP_IN, a, make_array({ b }), result, valid);
		EXPECT_GE(capture.count(), 1u);
	}
	// Break the cycles so that the blocks can go.
	a.clear();
	b.clear();
}
