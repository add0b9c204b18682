#ifndef ZARVO_ZVSCRIPT_FUNCTION_DECODE_H
#define ZARVO_ZVSCRIPT_FUNCTION_DECODE_H

// The form of a function's code that the interpreter runs: one word for each word of the
// code, at the same position, so that jump targets, default-argument entries and the
// position a suspended call saved mean the same in both. The word of each instruction's
// opcode holds the handler that runs it; most handlers are the opcodes themselves and
// read their operands from the code. The common arithmetic, comparison, copy, test and
// return instructions whose operands are all stack slots or constants get handlers of
// their own, and their operand words hold byte offsets instead of addresses: a slot's
// from the stack, a constant's from the instruction itself; their jump targets are
// counted from the instruction too. A handler then needs nothing but the code position
// and the stack.

#include <cstdint>

#include "core/variant.h"
#include "core/vector.h"
#include "modules/zvscript/zvscript_function.h"

// The operators with int and float paths of their own, in handler order.
enum ZVScriptFastOperator : int32_t {
	FAST_OP_ADD,
	FAST_OP_SUBTRACT,
	FAST_OP_MULTIPLY,
	FAST_OP_DIVIDE,
	FAST_OP_MODULE,
	FAST_OP_EQUAL, // the comparisons come last: they also fuse with a following test
	FAST_OP_NOT_EQUAL,
	FAST_OP_LESS,
	FAST_OP_LESS_EQUAL,
	FAST_OP_GREATER,
	FAST_OP_GREATER_EQUAL,
	FAST_OP_MAX,
	FAST_OP_FIRST_COMPARISON = FAST_OP_EQUAL,
	FAST_OP_COMPARISON_COUNT = FAST_OP_MAX - FAST_OP_FIRST_COMPARISON,
};

// Where the member read by HANDLER_GET_NAMED_OPERATOR goes in the operator.
enum ZVScriptGetNamedForm : int32_t {
	GET_NAMED_AS_B, // b, with a in a slot
	GET_NAMED_AS_A_S, // a, with b in a slot
	GET_NAMED_AS_A_K, // a, with b a constant
	GET_NAMED_FORMS
};
// The handlers that may follow the read, in tail order.
enum ZVScriptGetNamedTail : int32_t {
	GET_NAMED_THEN_OPERATOR,
	GET_NAMED_THEN_OPERATOR_COPY,
	GET_NAMED_THEN_OPERATOR_COPY_LINE,
	GET_NAMED_THEN_OPERATOR_SET_NAMED,
	GET_NAMED_TAILS
};

// Handlers beyond the opcodes. "_S"/"_K": the second operand is a stack slot or a constant.
enum ZVScriptHandler : int32_t {
	// OPC_OPERATOR with a in a slot, b in a slot or a constant, dst in a slot:
	// HANDLER_OPERATOR + 2 * fast operator + (b is a constant).
	HANDLER_OPERATOR = OPC_MAX,
	// The same comparison followed by OPC_JUMP_IF_FALSE on its dst: both run at once; the
	// dst is still written. HANDLER_COMPARE_JUMP + 2 * (comparison - first) + (b constant).
	HANDLER_COMPARE_JUMP = HANDLER_OPERATOR + 2 * FAST_OP_MAX,
	HANDLER_COPY_S = HANDLER_COMPARE_JUMP + 2 * FAST_OP_COMPARISON_COUNT, // dst slot, src slot
	HANDLER_COPY_K, // dst slot, src constant
	HANDLER_JUMP_IF_TRUE_S, // test slot
	HANDLER_JUMP_IF_FALSE_S, // test slot
	HANDLER_RETURN_S,
	HANDLER_RETURN_K,
	// OPC_CALL_METHOD and OPC_CALL_METHOD_RESULT on self (base word -1) or a slot, with
	// arguments in slots or constants (odd: a constant's offset + 1) and dst in a slot; the
	// method word holds the call-site cache's number.
	HANDLER_CALL,
	HANDLER_CALL_RESULT,
	HANDLER_CALL_SELF_RESULT, // the same on self, with a result
	// OPC_OPERATOR ADD, SUBTRACT or MULTIPLY with a a member (a byte offset into the
	// member table, checked against its size at run time), b a slot or constant, dst a
	// slot: HANDLER_OPERATOR_M + 2 * fast operator + (b is a constant).
	HANDLER_OPERATOR_M,
	HANDLER_COPY_MS = HANDLER_OPERATOR_M + 2 * (FAST_OP_MULTIPLY + 1), // dst member, src slot
	HANDLER_COPY_SM, // dst slot, src member
	HANDLER_RETURN_M,
	// The slot operators ADD to MODULE, and the member ones, followed by OPC_COPY of their
	// dst into a slot (member) run with the copy; the dst is still written.
	// HANDLER_OPERATOR_COPY + 2 * fast operator + (b is a constant), and the same from
	// HANDLER_MEMBER_OPERATOR_COPY.
	HANDLER_OPERATOR_COPY,
	HANDLER_MEMBER_OPERATOR_COPY = HANDLER_OPERATOR_COPY + 2 * (FAST_OP_MODULE + 1),
	// OPC_JUMP, its target counted from the instruction.
	HANDLER_JUMP = HANDLER_MEMBER_OPERATOR_COPY + 2 * (FAST_OP_MULTIPLY + 1),
	// HANDLER_OPERATOR_COPY and HANDLER_COMPARE_JUMP followed by OPC_LINE (on the way on,
	// for the test): they run the marker too. Word 1 holds its line.
	HANDLER_OPERATOR_COPY_LINE,
	HANDLER_COMPARE_JUMP_LINE = HANDLER_OPERATOR_COPY_LINE + 2 * (FAST_OP_MODULE + 1),
	// OPC_GET_NAMED with the container and dst in slots (word 1 and 3 their offsets), and
	// OPC_SET_NAMED with the container in a slot and the value in a slot or a constant
	// (word 3 as a call argument's: odd for a constant). Word 2 holds ~cache, as the plain
	// forms' does.
	HANDLER_GET_NAMED_S = HANDLER_COMPARE_JUMP_LINE + 2 * FAST_OP_COMPARISON_COUNT,
	HANDLER_SET_NAMED_S,
	// OPC_GET_INDEXED with the container and dst in slots and the key in a slot or a
	// constant, and OPC_SET_INDEXED with the container in a slot and the key and value in
	// slots or constants (keys and values as call arguments: odd for a constant).
	HANDLER_GET_INDEXED_S,
	HANDLER_SET_INDEXED_S,
	// HANDLER_GET_INDEXED_S into a temporary followed by another that reads an element of
	// that temporary into the same temporary ("grid[y][x]"): both run at once, the inner
	// array not stored where the outer element is stored next. The second keeps its own
	// handler for jumps that land on it.
	HANDLER_GET_INDEXED_2,
	// The three instructions of a store into an element of an element ("grid[y][x] = v"):
	// HANDLER_GET_INDEXED_S of the inner value into a temporary, HANDLER_SET_INDEXED_S into
	// that temporary, and the store of the temporary back where it was read. When the
	// inner value is an array they run at once, the inner array neither stored in the
	// temporary nor stored back over itself. The second and third keep their own handlers.
	HANDLER_SET_INDEXED_2,
	// OPC_ITER_BEGIN and OPC_ITER_NEXT with the counter, container and iterator in slots
	// (words 1, 2 and 4 their offsets) and the exit counted from the instruction (word 3).
	HANDLER_ITER_BEGIN_S,
	HANDLER_ITER_NEXT_S,
	// HANDLER_GET_INDEXED_S with the key in a slot, and HANDLER_SET_INDEXED_S with the key
	// and the value in slots: the same words, with no constant to tell apart.
	HANDLER_GET_INDEXED_SS,
	HANDLER_SET_INDEXED_SS,
	// HANDLER_SET_NAMED_S with the value in a slot.
	HANDLER_SET_NAMED_SS,
	// HANDLER_OPERATOR_COPY followed by OPC_JUMP (a loop's last statement and its jump
	// back): the jump runs too, its target read from the jump's own decoded form.
	HANDLER_OPERATOR_COPY_JUMP,
	// OPC_COPY into a member from a constant (a member's declared start value).
	HANDLER_COPY_MK = HANDLER_OPERATOR_COPY_JUMP + 2 * (FAST_OP_MODULE + 1),
	// HANDLER_GET_INDEXED_SS into the slot a following HANDLER_COMPARE_JUMP(_LINE) with b
	// in a slot compares ("a[i] < p"): the comparison runs in the same handler once the
	// element is read; the read's dst is still written. The comparison keeps its own
	// handler for jumps that land on it.
	// HANDLER_GET_INDEXED_COMPARE + (comparison - first).
	HANDLER_GET_INDEXED_COMPARE,
	// HANDLER_OPERATOR ADD, SUBTRACT or MULTIPLY whose dst is the one argument of the
	// HANDLER_CALL_SELF_RESULT that follows ("f(n - 1)"), or the value of the
	// HANDLER_RETURN_S that follows ("return a + b"): the second runs straight after the
	// operator, which still writes its dst. The second keeps its own handler for jumps that
	// land on it. HANDLER_OPERATOR_CALL_SELF + 2 * fast operator + (b is a constant), and
	// the same from HANDLER_OPERATOR_RETURN.
	HANDLER_OPERATOR_CALL_SELF = HANDLER_GET_INDEXED_COMPARE + FAST_OP_COMPARISON_COUNT,
	HANDLER_OPERATOR_RETURN = HANDLER_OPERATOR_CALL_SELF + 2 * (FAST_OP_MULTIPLY + 1),
	// OPC_CALL_BUILTIN_FUNC of sqrt, sin or cos with its argument and dst in slots (words
	// 3 and 4 their offsets; word 1 still the function).
	HANDLER_MATH_CALL_S = HANDLER_OPERATOR_RETURN + 2 * (FAST_OP_MULTIPLY + 1),
	// HANDLER_OPERATOR ADD to DIVIDE whose dst is the value of the HANDLER_SET_NAMED_SS
	// that follows ("o.m -= d"): the store runs straight after the operator, which still
	// writes its dst; the store keeps its own handler for jumps that land on it.
	// HANDLER_OPERATOR_SET_NAMED + 2 * fast operator + (b is a constant).
	HANDLER_OPERATOR_SET_NAMED,
	// HANDLER_GET_NAMED_S into a slot that the operator ADD to DIVIDE right after it reads
	// ("x - o.m"), when that operator's handler is HANDLER_OPERATOR, HANDLER_OPERATOR_COPY,
	// HANDLER_OPERATOR_COPY_LINE or HANDLER_OPERATOR_SET_NAMED: once the member is read, the
	// operator and what its handler runs after it run in the same handler; the read's dst
	// is still written. The operator keeps its own handler for jumps that land on it.
	// HANDLER_GET_NAMED_OPERATOR + GET_NAMED_FORMS * (FAST_OP_DIVIDE + 1) * tail +
	// GET_NAMED_FORMS * fast operator + form, tail in the order of the handlers above
	// and form one of ZVScriptGetNamedForm.
	HANDLER_GET_NAMED_OPERATOR = HANDLER_OPERATOR_SET_NAMED + 2 * (FAST_OP_DIVIDE + 1),
	// HANDLER_GET_INDEXED_SS into a temporary that the HANDLER_COPY_S right after it copies
	// into another slot ("var b = list[i]"): an element that is a counted object is copied
	// into both at once. The copy keeps its own handler for jumps that land on it.
	HANDLER_GET_INDEXED_COPY = HANDLER_GET_NAMED_OPERATOR + GET_NAMED_FORMS * (FAST_OP_DIVIDE + 1) * GET_NAMED_TAILS,
	// HANDLER_GET_INDEXED_COMPARE whose key the loop body steps by a constant and jumps
	// back to the read ("while a[i] < p: i += 1"): the test, an optional line marker,
	// OPC_OPERATOR ADD or SUBTRACT of the key and a constant into a slot, OPC_COPY of
	// that slot into the key and OPC_JUMP to the read, or to a line marker just before it.
	// While the key is an int inside the array and every value involved is a number, the
	// loop turns in the handler, each round writing what the plain handlers write; any
	// other round goes on through them. Every instruction keeps its own handler.
	// HANDLER_GET_INDEXED_SCAN + 2 * (comparison - first) + (the step subtracts).
	HANDLER_GET_INDEXED_SCAN,
	// HANDLER_GET_INDEXED_SS into a temporary that the HANDLER_SET_INDEXED_SS right after it
	// stores into an element ("a[i] = a[j]"): a number moved between elements of arrays,
	// over a number, runs in one handler; the temporary is still written. The store keeps
	// its own handler for jumps that land on it.
	HANDLER_GET_INDEXED_SET = HANDLER_GET_INDEXED_SCAN + 2 * FAST_OP_COMPARISON_COUNT,
	// OPC_CALL_METHOD_RESULT on a class constant (word 2 as in the code) with arguments in
	// slots or constants and dst in a slot, decoded as HANDLER_CALL_RESULT's: word 3 holds
	// the call-site cache's number, which keeps the constant a new() there makes its
	// object of.
	HANDLER_CONSTRUCT,
	// HANDLER_MEMBER_OPERATOR_COPY whose copy goes back into the member the operator reads
	// ("x += d"): ints run with one check of the member table; anything else runs as
	// HANDLER_MEMBER_OPERATOR_COPY. HANDLER_MEMBER_UPDATE + 2 * fast operator + (b is a
	// constant).
	HANDLER_MEMBER_UPDATE,
	// OPC_CONSTRUCT_BUILTIN of a Vector2 from two values or a Vector3 from three, in slots
	// or constants (words as a call's arguments: odd for a constant), into a slot (word
	// 3 + n its offset); words 1 and 2 still the type and the count.
	HANDLER_CONSTRUCT_VECTOR_S = HANDLER_MEMBER_UPDATE + 2 * (FAST_OP_MULTIPLY + 1),
	HANDLER_MAX
};

// The number of words of the instruction at p_ip, or 0 when it is not a valid
// instruction or runs past p_size.
int zvscript_instruction_length(const int32_t *p_code, int p_size, int p_ip);

// Fills r_decoded (p_size words) for p_code; returns the number of call-site caches the
// decoded calls use. The decoded code follows a copy of the function's constants, which
// its handlers reach by offsets from the instruction that reads them: the block holds the
// constants, then the words.
int zvscript_decode(const int32_t *p_code, int p_size, int p_stack_size, int p_constant_count, int32_t *r_decoded);

#endif // ZARVO_ZVSCRIPT_FUNCTION_DECODE_H
