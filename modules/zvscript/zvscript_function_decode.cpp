#include "modules/zvscript/zvscript_function_decode.h"

#include "modules/zvscript/zvscript_functions.h"

namespace {

const int FIXED_LENGTH[OPC_MAX] = {
	5, // OPC_OPERATOR
	4, // OPC_IS_INSTANCE
	4, // OPC_IS_BUILTIN_TYPE
	4, // OPC_SET_INDEXED
	4, // OPC_GET_INDEXED
	4, // OPC_SET_NAMED
	4, // OPC_GET_NAMED
	3, // OPC_SET_MEMBER
	3, // OPC_GET_MEMBER
	3, // OPC_COPY
	2, // OPC_COPY_TRUE
	2, // OPC_COPY_FALSE
	4, // OPC_COPY_TYPED_BUILTIN
	4, // OPC_COPY_TYPED_NATIVE
	4, // OPC_COPY_TYPED_SCRIPT
	4, // OPC_CAST_BUILTIN
	4, // OPC_CAST_NATIVE
	4, // OPC_CAST_SCRIPT
	-1, // OPC_CONSTRUCT_BUILTIN
	-1, // OPC_MAKE_ARRAY
	-1, // OPC_MAKE_DICTIONARY
	-1, // OPC_CALL_METHOD
	-1, // OPC_CALL_METHOD_RESULT
	-1, // OPC_CALL_BUILTIN_FUNC
	1, // OPC_CALL_SELF
	-1, // OPC_CALL_SUPER
	1, // OPC_YIELD
	3, // OPC_YIELD_SIGNAL
	2, // OPC_YIELD_RESULT
	2, // OPC_JUMP
	3, // OPC_JUMP_IF_TRUE
	3, // OPC_JUMP_IF_FALSE
	1, // OPC_JUMP_DEFAULT_ARGS
	2, // OPC_RETURN
	5, // OPC_ITER_BEGIN
	5, // OPC_ITER_NEXT
	3, // OPC_ASSERT
	1, // OPC_BREAKPOINT
	2, // OPC_LINE
	1, // OPC_END
};

// The fast operator of a value-layer operator, or -1.
int fast_operator_of(int32_t p_op) {
	switch (p_op) {
		case Variant::OP_ADD:
			return FAST_OP_ADD;
		case Variant::OP_SUBTRACT:
			return FAST_OP_SUBTRACT;
		case Variant::OP_MULTIPLY:
			return FAST_OP_MULTIPLY;
		case Variant::OP_DIVIDE:
			return FAST_OP_DIVIDE;
		case Variant::OP_MODULE:
			return FAST_OP_MODULE;
		case Variant::OP_EQUAL:
			return FAST_OP_EQUAL;
		case Variant::OP_NOT_EQUAL:
			return FAST_OP_NOT_EQUAL;
		case Variant::OP_LESS:
			return FAST_OP_LESS;
		case Variant::OP_LESS_EQUAL:
			return FAST_OP_LESS_EQUAL;
		case Variant::OP_GREATER:
			return FAST_OP_GREATER;
		case Variant::OP_GREATER_EQUAL:
			return FAST_OP_GREATER_EQUAL;
		default:
			return -1;
	}
}

struct Operands {
	int stack_size;
	int constant_count;
	// Where the constants lie: this many bytes before word 0 of the decoded code.
	int32_t constants_before;

	static uint32_t mode_of(int32_t p_address) { return uint32_t(p_address) >> ADDRESS_MODE_SHIFT; }
	static int32_t index_of(int32_t p_address) { return p_address & ADDRESS_INDEX_MASK; }

	bool is_slot(int32_t p_address) const {
		const uint32_t mode = mode_of(p_address);
		return (mode == ADDRESS_TEMPORARY || mode == ADDRESS_LOCAL_VARIABLE) && index_of(p_address) < stack_size;
	}
	static bool is_member(int32_t p_address) { return mode_of(p_address) == ADDRESS_MEMBER; }
	bool is_constant(int32_t p_address) const {
		return mode_of(p_address) == ADDRESS_LOCAL_CONSTANT && index_of(p_address) < constant_count;
	}
	static int32_t offset_of(int32_t p_address) { return index_of(p_address) * int32_t(sizeof(Variant)); }
	// A slot's offset from the stack, or a constant's from the instruction at p_ip.
	int32_t offset_of(int32_t p_address, int p_ip) const {
		return is_constant(p_address) ? offset_of(p_address) - constants_before - p_ip * int32_t(sizeof(int32_t)) : offset_of(p_address);
	}
};

// The loop body after an element read at p_read, compared and tested, that steps the key
// by a constant and jumps back to the read, the body starting at p_body (past the test):
// 0 for a step up, 1 for one down, -1 for any other body.
int scan_step(const int32_t *p_code, int p_size, const Operands &p_operands, int p_read, int p_body) {
	const int32_t container = p_code[p_read + 1];
	const int32_t key = p_code[p_read + 2];
	const int32_t read = p_code[p_read + 3];
	const int32_t test = p_code[p_read + 8];
	int ip = p_body;
	if (zvscript_instruction_length(p_code, p_size, ip) == 2 && p_code[ip] == OPC_LINE) {
		ip += 2;
	}
	if (zvscript_instruction_length(p_code, p_size, ip) != 5 || p_code[ip] != OPC_OPERATOR) {
		return -1;
	}
	const int32_t *op = p_code + ip;
	const int32_t sum = op[4];
	if ((op[1] != Variant::OP_ADD && op[1] != Variant::OP_SUBTRACT) || op[2] != key || !p_operands.is_constant(op[3]) ||
			!p_operands.is_slot(sum) || sum == key || sum == container || key == container || key == read || key == test) {
		return -1;
	}
	const int32_t *copy = op + 5;
	if (zvscript_instruction_length(p_code, p_size, ip + 5) != 3 || copy[0] != OPC_COPY || copy[1] != key || copy[2] != sum) {
		return -1;
	}
	const int jump = ip + 8;
	if (zvscript_instruction_length(p_code, p_size, jump) != 2 || p_code[jump] != OPC_JUMP) {
		return -1;
	}
	const int32_t target = p_code[jump + 1];
	const bool to_read = target == p_read ||
			(target == p_read - 2 && zvscript_instruction_length(p_code, p_size, target) == 2 && p_code[target] == OPC_LINE);
	if (!to_read) {
		return -1;
	}
	return op[1] == Variant::OP_SUBTRACT ? 1 : 0;
}

} // namespace

int zvscript_instruction_length(const int32_t *p_code, int p_size, int p_ip) {
	if (p_ip < 0 || p_ip >= p_size) {
		return 0;
	}
	const int32_t op = p_code[p_ip];
	if (op < 0 || op >= OPC_MAX) {
		return 0;
	}
	int64_t length = FIXED_LENGTH[op];
	if (length < 0) {
		// The count word follows the opcode, or the function word (built-ins, super calls).
		const int count_at = (op == OPC_CALL_BUILTIN_FUNC || op == OPC_CALL_SUPER || op == OPC_CONSTRUCT_BUILTIN) ? 2 : 1;
		if (p_ip + count_at >= p_size) {
			return 0;
		}
		const int64_t n = p_code[p_ip + count_at];
		if (n < 0) {
			return 0;
		}
		switch (op) {
			case OPC_CONSTRUCT_BUILTIN:
			case OPC_CALL_BUILTIN_FUNC:
			case OPC_CALL_SUPER:
				length = 4 + n;
				break;
			case OPC_MAKE_ARRAY:
				length = 3 + n;
				break;
			case OPC_MAKE_DICTIONARY:
				length = 3 + 2 * n;
				break;
			default: // the method calls
				length = 5 + n;
				break;
		}
	}
	return length <= int64_t(p_size - p_ip) ? int(length) : 0;
}

int zvscript_decode(const int32_t *p_code, int p_size, int p_stack_size, int p_constant_count, int32_t *r_decoded) {
	int32_t *dec = r_decoded;
	for (int i = 0; i < p_size; i++) {
		dec[i] = p_code[i];
	}
	const Operands operands{ p_stack_size, p_constant_count, p_constant_count * int32_t(sizeof(Variant)) };
	int call_sites = 0;
	int previous_ip = -1;
	// Code that does not decode as instructions (hand-made, never the compiler's) keeps its
	// words from the first such place on: it runs as the opcodes say.
	for (int ip = 0; ip < p_size;) {
		const int length = zvscript_instruction_length(p_code, p_size, ip);
		if (!length) {
			break;
		}
		const int32_t *w = p_code + ip;
		switch (w[0]) {
			case OPC_OPERATOR: {
				const int fast = fast_operator_of(w[1]);
				const bool b_constant = operands.is_constant(w[3]);
				if (fast < 0 || !(b_constant || operands.is_slot(w[3])) || !operands.is_slot(w[4])) {
					break;
				}
				// A copy of the result into a slot (from a slot operator) or a member (from a
				// member one) that follows.
				const int next = ip + length;
				const bool copied = zvscript_instruction_length(p_code, p_size, next) && p_code[next] == OPC_COPY &&
						p_code[next + 2] == w[4];
				if (copied) {
					dec[next + 1] = Operands::offset_of(p_code[next + 1]);
				}
				if (Operands::is_member(w[2]) && fast <= FAST_OP_MULTIPLY) {
					dec[ip] = (copied && Operands::is_member(p_code[next + 1]) ? HANDLER_MEMBER_OPERATOR_COPY : HANDLER_OPERATOR_M) +
							2 * fast + int(b_constant);
					if (copied && p_code[next + 1] == w[2]) {
						dec[ip] = HANDLER_MEMBER_UPDATE + 2 * fast + int(b_constant);
					}
					dec[ip + 2] = Operands::offset_of(w[2]);
					dec[ip + 3] = operands.offset_of(w[3], ip);
					dec[ip + 4] = Operands::offset_of(w[4]);
					break;
				}
				if (!operands.is_slot(w[2])) {
					break;
				}
				dec[ip] = (copied && fast <= FAST_OP_MODULE && operands.is_slot(p_code[next + 1]) ? HANDLER_OPERATOR_COPY : HANDLER_OPERATOR) +
						2 * fast + int(b_constant);
				if (fast >= FAST_OP_FIRST_COMPARISON && zvscript_instruction_length(p_code, p_size, next) &&
						p_code[next] == OPC_JUMP_IF_FALSE && p_code[next + 1] == w[4]) {
					dec[ip] = HANDLER_COMPARE_JUMP + 2 * (fast - FAST_OP_FIRST_COMPARISON) + int(b_constant);
					// The test that follows is decoded on its own too (its operand is a slot),
					// with the same relative target, which the pair's handler reads.
					dec[next + 2] = p_code[next + 2] - next;
				}
				dec[ip + 2] = Operands::offset_of(w[2]);
				dec[ip + 3] = operands.offset_of(w[3], ip);
				dec[ip + 4] = Operands::offset_of(w[4]);
				if (dec[ip] == HANDLER_COMPARE_JUMP + 2 * (fast - FAST_OP_FIRST_COMPARISON) && previous_ip == ip - 4 &&
						dec[previous_ip] == HANDLER_GET_INDEXED_SS && p_code[previous_ip + 3] == w[2]) {
					// An element read into a and compared at once.
					dec[previous_ip] = HANDLER_GET_INDEXED_COMPARE + (fast - FAST_OP_FIRST_COMPARISON);
					const int step = scan_step(p_code, p_size, operands, previous_ip, next + 3);
					if (step >= 0) {
						dec[previous_ip] = HANDLER_GET_INDEXED_SCAN + 2 * (fast - FAST_OP_FIRST_COMPARISON) + step;
					}
				}
				// A pair followed by a line marker runs it too; word 1 (the operator, which
				// only the plain handler reads, from the code) holds its line.
				const int32_t h = dec[ip];
				const int after = ip + 8;
				if (zvscript_instruction_length(p_code, p_size, after) && p_code[after] == OPC_LINE) {
					if (h >= HANDLER_OPERATOR_COPY && h < HANDLER_OPERATOR_COPY + 2 * (FAST_OP_MODULE + 1)) {
						dec[ip] = HANDLER_OPERATOR_COPY_LINE + (h - HANDLER_OPERATOR_COPY);
						dec[ip + 1] = p_code[after + 1];
					} else if (h >= HANDLER_COMPARE_JUMP && h < HANDLER_COMPARE_JUMP + 2 * FAST_OP_COMPARISON_COUNT) {
						dec[ip] = HANDLER_COMPARE_JUMP_LINE + (h - HANDLER_COMPARE_JUMP);
						dec[ip + 1] = p_code[after + 1];
					}
				} else if (zvscript_instruction_length(p_code, p_size, after) && p_code[after] == OPC_JUMP &&
						h >= HANDLER_OPERATOR_COPY && h < HANDLER_OPERATOR_COPY + 2 * (FAST_OP_MODULE + 1)) {
					// The jump is decoded on its own when the loop reaches it.
					dec[ip] = HANDLER_OPERATOR_COPY_JUMP + (h - HANDLER_OPERATOR_COPY);
				}
				// A self call taking the result as its one argument into a slot, or a return of
				// it; decoded on their own when the loop reaches them.
				if (h == HANDLER_OPERATOR + 2 * fast + int(b_constant) && fast <= FAST_OP_MULTIPLY &&
						zvscript_instruction_length(p_code, p_size, next)) {
					const int32_t *n = p_code + next;
					if (n[0] == OPC_CALL_METHOD_RESULT && n[1] == 1 && n[2] == (ADDRESS_SELF << ADDRESS_MODE_SHIFT) && n[4] == w[4] &&
							operands.is_slot(n[5])) {
						dec[ip] = HANDLER_OPERATOR_CALL_SELF + 2 * fast + int(b_constant);
					} else if (n[0] == OPC_RETURN && n[1] == w[4]) {
						dec[ip] = HANDLER_OPERATOR_RETURN + 2 * fast + int(b_constant);
					}
				}
				// A store of the result into a member of an object in a slot; decoded on its own
				// when the loop reaches it.
				if (h == HANDLER_OPERATOR + 2 * fast + int(b_constant) && fast <= FAST_OP_DIVIDE &&
						zvscript_instruction_length(p_code, p_size, next) == 4) {
					const int32_t *n = p_code + next;
					if (n[0] == OPC_SET_NAMED && n[3] == w[4] && operands.is_slot(n[1])) {
						dec[ip] = HANDLER_OPERATOR_SET_NAMED + 2 * fast + int(b_constant);
					}
				}
				// A member read into one of the operands just before: the read runs the operator
				// and what the operator's handler runs after it.
				if (fast <= FAST_OP_DIVIDE && previous_ip == ip - 4 && dec[previous_ip] == HANDLER_GET_NAMED_S) {
					const int32_t read = p_code[previous_ip + 3];
					const int32_t base = 2 * fast + int(b_constant);
					const int32_t final = dec[ip];
					int tail = -1;
					if (final == HANDLER_OPERATOR + base) {
						tail = GET_NAMED_THEN_OPERATOR;
					} else if (final == HANDLER_OPERATOR_COPY + base) {
						tail = GET_NAMED_THEN_OPERATOR_COPY;
					} else if (final == HANDLER_OPERATOR_COPY_LINE + base) {
						tail = GET_NAMED_THEN_OPERATOR_COPY_LINE;
					} else if (final == HANDLER_OPERATOR_SET_NAMED + base) {
						tail = GET_NAMED_THEN_OPERATOR_SET_NAMED;
					}
					int form = -1;
					if (!b_constant && w[3] == read) {
						form = GET_NAMED_AS_B;
					} else if (w[2] == read) {
						form = b_constant ? GET_NAMED_AS_A_K : GET_NAMED_AS_A_S;
					}
					if (tail >= 0 && form >= 0) {
						dec[previous_ip] = HANDLER_GET_NAMED_OPERATOR + GET_NAMED_FORMS * (FAST_OP_DIVIDE + 1) * tail +
								GET_NAMED_FORMS * fast + form;
					}
				}
			} break;
			case OPC_COPY: {
				const bool src_constant = operands.is_constant(w[2]);
				if (Operands::is_member(w[1]) != Operands::is_member(w[2]) &&
						(operands.is_slot(w[1]) || operands.is_slot(w[2]))) {
					dec[ip] = Operands::is_member(w[1]) ? HANDLER_COPY_MS : HANDLER_COPY_SM;
					dec[ip + 1] = Operands::offset_of(w[1]);
					dec[ip + 2] = Operands::offset_of(w[2]);
					break;
				}
				if (Operands::is_member(w[1]) && src_constant) {
					dec[ip] = HANDLER_COPY_MK;
					dec[ip + 1] = Operands::offset_of(w[1]);
					dec[ip + 2] = operands.offset_of(w[2], ip);
					break;
				}
				if (!operands.is_slot(w[1]) || !(src_constant || operands.is_slot(w[2]))) {
					break;
				}
				dec[ip] = src_constant ? HANDLER_COPY_K : HANDLER_COPY_S;
				dec[ip + 1] = Operands::offset_of(w[1]);
				dec[ip + 2] = operands.offset_of(w[2], ip);
			} break;
			case OPC_JUMP:
				dec[ip] = HANDLER_JUMP;
				dec[ip + 1] = w[1] - ip;
				break;
			case OPC_JUMP_IF_TRUE:
			case OPC_JUMP_IF_FALSE: {
				if (!operands.is_slot(w[1])) {
					break;
				}
				dec[ip] = w[0] == OPC_JUMP_IF_TRUE ? HANDLER_JUMP_IF_TRUE_S : HANDLER_JUMP_IF_FALSE_S;
				dec[ip + 1] = Operands::offset_of(w[1]);
				dec[ip + 2] = w[2] - ip;
			} break;
			case OPC_RETURN: {
				const bool constant = operands.is_constant(w[1]);
				if (Operands::is_member(w[1])) {
					dec[ip] = HANDLER_RETURN_M;
					dec[ip + 1] = Operands::offset_of(w[1]);
					break;
				}
				if (!constant && !operands.is_slot(w[1])) {
					break;
				}
				dec[ip] = constant ? HANDLER_RETURN_K : HANDLER_RETURN_S;
				dec[ip + 1] = operands.offset_of(w[1], ip);
			} break;
			case OPC_CALL_METHOD:
			case OPC_CALL_METHOD_RESULT: {
				const int argc = w[1];
				const bool on_self = w[2] == (ADDRESS_SELF << ADDRESS_MODE_SHIFT);
				// A construction's class is a constant of the class, made with a kept result.
				const bool on_constant = Operands::mode_of(w[2]) == ADDRESS_CLASS_CONSTANT && w[0] == OPC_CALL_METHOD_RESULT;
				bool plain = (on_self || on_constant || operands.is_slot(w[2])) && (w[0] == OPC_CALL_METHOD || operands.is_slot(w[4 + argc]));
				for (int i = 0; plain && i < argc; i++) {
					plain = operands.is_slot(w[4 + i]) || operands.is_constant(w[4 + i]);
				}
				if (!plain) {
					break;
				}
				dec[ip] = w[0] == OPC_CALL_METHOD ? HANDLER_CALL : (on_self ? HANDLER_CALL_SELF_RESULT : HANDLER_CALL_RESULT);
				if (on_constant) {
					dec[ip] = HANDLER_CONSTRUCT;
				} else {
					dec[ip + 2] = on_self ? -1 : Operands::offset_of(w[2]);
				}
				dec[ip + 3] = call_sites++;
				for (int i = 0; i < argc; i++) {
					// Slot offsets are multiples of the value size, hence even, and so are
					// constants' offsets from the instruction: an odd word is a constant's offset
					// plus one.
					dec[ip + 4 + i] = operands.offset_of(w[4 + i], ip) + int32_t(operands.is_constant(w[4 + i]));
				}
				if (w[0] == OPC_CALL_METHOD_RESULT) {
					dec[ip + 4 + argc] = Operands::offset_of(w[4 + argc]);
				}
			} break;
			case OPC_GET_INDEXED:
			case OPC_SET_INDEXED: {
				const bool key_plain = operands.is_slot(w[2]) || operands.is_constant(w[2]);
				const bool third_plain = w[0] == OPC_GET_INDEXED ? operands.is_slot(w[3]) : operands.is_slot(w[3]) || operands.is_constant(w[3]);
				if (!operands.is_slot(w[1]) || !key_plain || !third_plain) {
					break;
				}
				dec[ip] = w[0] == OPC_GET_INDEXED ? HANDLER_GET_INDEXED_S : HANDLER_SET_INDEXED_S;
				if (operands.is_slot(w[2]) && (w[0] == OPC_GET_INDEXED || operands.is_slot(w[3]))) {
					dec[ip] = w[0] == OPC_GET_INDEXED ? HANDLER_GET_INDEXED_SS : HANDLER_SET_INDEXED_SS;
				}
				dec[ip + 1] = Operands::offset_of(w[1]);
				dec[ip + 2] = operands.offset_of(w[2], ip) + int32_t(operands.is_constant(w[2]));
				dec[ip + 3] = operands.offset_of(w[3], ip) + int32_t(operands.is_constant(w[3]));
				const int next = ip + length;
				if (w[0] == OPC_GET_INDEXED && Operands::mode_of(w[3]) == ADDRESS_TEMPORARY && w[1] != w[3] &&
						zvscript_instruction_length(p_code, p_size, next) == 4 && p_code[next] == OPC_GET_INDEXED &&
						p_code[next + 1] == w[3] && p_code[next + 3] == w[3] && p_code[next + 2] != w[3] &&
						(operands.is_slot(p_code[next + 2]) || operands.is_constant(p_code[next + 2]))) {
					// The second is decoded on its own when the loop reaches it; the pair's
					// handler reads its key from there, counted from the pair's start.
					dec[ip] = HANDLER_GET_INDEXED_2;
				}
				if (dec[ip] == HANDLER_GET_INDEXED_SS && Operands::mode_of(w[3]) == ADDRESS_TEMPORARY && w[1] != w[3] &&
						w[2] != w[3] && zvscript_instruction_length(p_code, p_size, next) == 3 && p_code[next] == OPC_COPY &&
						p_code[next + 2] == w[3] && operands.is_slot(p_code[next + 1]) && p_code[next + 1] != w[1] &&
						p_code[next + 1] != w[2] && p_code[next + 1] != w[3]) {
					// The copy is decoded on its own when the loop reaches it; the pair's
					// handler reads its dst from there.
					dec[ip] = HANDLER_GET_INDEXED_COPY;
				}
				if (dec[ip] == HANDLER_GET_INDEXED_SS && Operands::mode_of(w[3]) == ADDRESS_TEMPORARY && w[1] != w[3] &&
						w[2] != w[3] && zvscript_instruction_length(p_code, p_size, next) == 4 && p_code[next] == OPC_SET_INDEXED &&
						p_code[next + 3] == w[3] && p_code[next + 1] != w[3] && p_code[next + 2] != w[3] &&
						operands.is_slot(p_code[next + 1]) && operands.is_slot(p_code[next + 2])) {
					// The store is decoded on its own when the loop reaches it; the pair's
					// handler reads its container and key from there.
					dec[ip] = HANDLER_GET_INDEXED_SET;
				}
				const int after = next + 4;
				if (w[0] == OPC_GET_INDEXED && Operands::mode_of(w[3]) == ADDRESS_TEMPORARY && w[1] != w[3] && w[2] != w[3] &&
						zvscript_instruction_length(p_code, p_size, next) == 4 && p_code[next] == OPC_SET_INDEXED &&
						p_code[next + 1] == w[3] && p_code[next + 2] != w[3] && p_code[next + 3] != w[3] &&
						(operands.is_slot(p_code[next + 2]) || operands.is_constant(p_code[next + 2])) &&
						(operands.is_slot(p_code[next + 3]) || operands.is_constant(p_code[next + 3])) &&
						zvscript_instruction_length(p_code, p_size, after) == 4 && p_code[after] == OPC_SET_INDEXED &&
						p_code[after + 1] == w[1] && p_code[after + 2] == w[2] && p_code[after + 3] == w[3]) {
					// The second and third are decoded on their own when the loop reaches them; the
					// handler reads the inner key and the value from the second.
					dec[ip] = HANDLER_SET_INDEXED_2;
				}
			} break;
			case OPC_ITER_BEGIN:
			case OPC_ITER_NEXT:
				if (operands.is_slot(w[1]) && operands.is_slot(w[2]) && operands.is_slot(w[4])) {
					dec[ip] = w[0] == OPC_ITER_BEGIN ? HANDLER_ITER_BEGIN_S : HANDLER_ITER_NEXT_S;
					dec[ip + 1] = Operands::offset_of(w[1]);
					dec[ip + 2] = Operands::offset_of(w[2]);
					dec[ip + 3] = w[3] - ip;
					dec[ip + 4] = Operands::offset_of(w[4]);
				}
				break;
			case OPC_CALL_BUILTIN_FUNC:
				if (w[2] == 1 && (w[1] == ZVScriptFunctions::MATH_SQRT || w[1] == ZVScriptFunctions::MATH_SIN || w[1] == ZVScriptFunctions::MATH_COS) &&
						operands.is_slot(w[3]) && operands.is_slot(w[4])) {
					dec[ip] = HANDLER_MATH_CALL_S;
					dec[ip + 3] = Operands::offset_of(w[3]);
					dec[ip + 4] = Operands::offset_of(w[4]);
				}
				break;
			case OPC_CONSTRUCT_BUILTIN: {
				const int argc = w[2];
				bool plain = ((w[1] == Variant::VECTOR2 && argc == 2) || (w[1] == Variant::VECTOR3 && argc == 3)) &&
						operands.is_slot(w[3 + argc]);
				for (int i = 0; plain && i < argc; i++) {
					plain = operands.is_slot(w[3 + i]) || operands.is_constant(w[3 + i]);
				}
				if (!plain) {
					break;
				}
				dec[ip] = HANDLER_CONSTRUCT_VECTOR_S;
				for (int i = 0; i < argc; i++) {
					dec[ip + 3 + i] = operands.offset_of(w[3 + i], ip) + int32_t(operands.is_constant(w[3 + i]));
				}
				dec[ip + 3 + argc] = Operands::offset_of(w[3 + argc]);
			} break;
			case OPC_GET_NAMED:
			case OPC_SET_NAMED:
				// The name word's decoded twin holds the site's cache, as a negative number
				// (~ its byte offset among the caches): words left undecoded keep the name's,
				// which is never negative.
				dec[ip + 2] = ~int32_t(call_sites++ * int32_t(sizeof(ZVScriptCallCache)));
				if (!operands.is_slot(w[1])) {
					break;
				}
				if (w[0] == OPC_GET_NAMED && operands.is_slot(w[3])) {
					dec[ip] = HANDLER_GET_NAMED_S;
					dec[ip + 1] = Operands::offset_of(w[1]);
					dec[ip + 3] = Operands::offset_of(w[3]);
				} else if (w[0] == OPC_SET_NAMED && (operands.is_slot(w[3]) || operands.is_constant(w[3]))) {
					dec[ip] = operands.is_slot(w[3]) ? HANDLER_SET_NAMED_SS : HANDLER_SET_NAMED_S;
					dec[ip + 1] = Operands::offset_of(w[1]);
					dec[ip + 3] = operands.offset_of(w[3], ip) + int32_t(operands.is_constant(w[3]));
				}
				break;
			default:
				break;
		}
		previous_ip = ip;
		ip += length;
	}
	return call_sites;
}
