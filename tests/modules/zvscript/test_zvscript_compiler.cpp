#include <gtest/gtest.h>

#include <vector>

#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_function.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"

// The code the compiler writes for a few functions, pinned word by word (line markers
// left out): temporaries, short-circuit values, member addresses, loop slots and the
// entry points of default arguments.

namespace {

int addr(int p_mode, int p_index = 0) {
	return (p_mode << ADDRESS_MODE_SHIFT) | p_index;
}

int tmp(int p_slot) {
	return addr(ADDRESS_TEMPORARY, p_slot);
}

int local(int p_slot) {
	return addr(ADDRESS_LOCAL_VARIABLE, p_slot);
}

int constant(int p_index) {
	return addr(ADDRESS_LOCAL_CONSTANT, p_index);
}

// The words of one instruction, its opcode included.
int instruction_length(const Vector<int32_t> &p_code, int p_ip) {
	static const int fixed[OPC_MAX] = { 5, 4, 4, 4, 4, 4, 4, 3, 3, 3, 2, 2, 4, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 1, 0, 1, 3, 2,
		2, 3, 3, 1, 2, 5, 5, 3, 1, 2, 1 };
	const int op = p_code[p_ip];
	switch (op) {
		case OPC_CONSTRUCT_BUILTIN:
			return 4 + p_code[p_ip + 2];
		case OPC_MAKE_ARRAY:
			return 3 + p_code[p_ip + 1];
		case OPC_MAKE_DICTIONARY:
			return 3 + 2 * p_code[p_ip + 1];
		case OPC_CALL_METHOD:
		case OPC_CALL_METHOD_RESULT:
			return 5 + p_code[p_ip + 1];
		case OPC_CALL_BUILTIN_FUNC:
			return 4 + p_code[p_ip + 2];
		case OPC_CALL_SUPER:
			return 4 + p_code[p_ip + 2];
		default:
			return fixed[op];
	}
}

// The code without its line markers; jump targets are left as they are.
std::vector<int> without_lines(const Vector<int32_t> &p_code) {
	std::vector<int> out;
	for (int ip = 0; ip < p_code.size();) {
		const int len = instruction_length(p_code, ip);
		if (p_code[ip] != OPC_LINE) {
			for (int i = 0; i < len; i++) {
				out.push_back(p_code[ip + i]);
			}
		}
		ip += len;
	}
	return out;
}

class ZVScriptCompilerTest : public ::testing::Test {
protected:
	Ref<ZVScript> script;

	void SetUp() override { ZVScriptTestEnvironment::ensure(); }

	const ZVScriptFunction *compile(const char *p_source, const char *p_function) {
		script.create_new();
		script->set_source_code(String::utf8(p_source));
		EXPECT_EQ(script->reload(), OK) << p_source;
		const Map<StringName, ZVScriptFunction *>::Element *E = script->get_member_functions().find(StringName(p_function));
		return E ? E->get() : nullptr;
	}
};

} // namespace

TEST_F(ZVScriptCompilerTest, ExpressionsUseTheTemporariesAboveTheLocals) {
	const ZVScriptFunction *f = compile("func f(a, b, c):\n\treturn a + b * c\n", "f");
	ASSERT_NE(f, nullptr);
	const std::vector<int> expected = {
		OPC_OPERATOR, Variant::OP_MULTIPLY, local(1), local(2), tmp(3),
		OPC_OPERATOR, Variant::OP_ADD, local(0), tmp(3), tmp(3),
		OPC_RETURN, tmp(3),
		OPC_END
	};
	EXPECT_EQ(without_lines(f->code), expected);
	EXPECT_EQ(f->stack_size, 4);
}

TEST_F(ZVScriptCompilerTest, AndGivesTrueOrFalse) {
	const ZVScriptFunction *f = compile("func g(x):\n\treturn x and 0\n", "g");
	ASSERT_NE(f, nullptr);
	std::vector<int> code = without_lines(f->code);
	ASSERT_EQ(code.size(), 15u);
	// The jumps' targets are code positions: only the shape is pinned here.
	EXPECT_EQ(code[0], OPC_JUMP_IF_FALSE);
	EXPECT_EQ(code[1], local(0));
	EXPECT_EQ(code[3], OPC_JUMP_IF_FALSE);
	EXPECT_EQ(code[4], constant(0));
	EXPECT_EQ(code[6], OPC_COPY_TRUE);
	EXPECT_EQ(code[7], tmp(1));
	EXPECT_EQ(code[8], OPC_JUMP);
	EXPECT_EQ(code[10], OPC_COPY_FALSE);
	EXPECT_EQ(code[11], tmp(1));
	EXPECT_EQ(code[12], OPC_RETURN);
	EXPECT_EQ(code[13], tmp(1));
	// Both failed tests land on the false branch, which the true branch jumps over.
	int first = 0;
	while (f->code[first] != OPC_JUMP_IF_FALSE) {
		first++;
	}
	const int target = f->code[first + 2];
	EXPECT_EQ(f->code[target], OPC_COPY_FALSE);
	EXPECT_EQ(f->code[first + 5], target);
	EXPECT_EQ(f->code[target - 2], OPC_JUMP);
	EXPECT_EQ(f->code[target - 1], target + 2);
}

TEST_F(ZVScriptCompilerTest, AMemberWithoutGetterIsItsSlot) {
	const ZVScriptFunction *f = compile("var m = 1\nvar n = 2 setget , get_n\nfunc get_n():\n\treturn n\nfunc h():\n\treturn self.m\n"
										"func k():\n\treturn self.n\n",
			"h");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(without_lines(f->code), (std::vector<int>{ OPC_RETURN, addr(ADDRESS_MEMBER, 0), OPC_END }));
	// With a getter, self.n goes through the named get that runs it.
	const ZVScriptFunction *k = script->get_member_functions().find(StringName("k"))->get();
	std::vector<int> code = without_lines(k->code);
	ASSERT_GE(code.size(), 4u);
	EXPECT_EQ(code[0], OPC_GET_NAMED);
	EXPECT_EQ(code[1], addr(ADDRESS_SELF));
}

TEST_F(ZVScriptCompilerTest, DefaultArgumentsAndLoopSlots) {
	const ZVScriptFunction *d = compile("func d(a, b = 1, c = 2):\n\treturn c\n", "d");
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(d->default_arguments.size(), 3);
	EXPECT_EQ(d->get_default_argument_count(), 2);
	// Entry 0 is the body, entry 2 the code that stores b's default.
	EXPECT_GT(d->default_arguments[0], d->default_arguments[1]);
	EXPECT_GT(d->default_arguments[1], d->default_arguments[2]);

	const ZVScriptFunction *l = compile("func l(n):\n\tfor i in n:\n\t\tpass\n", "l");
	ASSERT_NE(l, nullptr);
	std::vector<int> code = without_lines(l->code);
	// The loop variable, counter and container take slots 1 to 3 above the argument.
	ASSERT_GE(code.size(), 8u);
	EXPECT_EQ(std::vector<int>(code.begin(), code.begin() + 3), (std::vector<int>{ OPC_COPY, tmp(3), local(0) }));
	EXPECT_EQ(code[3], OPC_ITER_BEGIN);
	EXPECT_EQ(code[4], tmp(2));
	EXPECT_EQ(code[5], tmp(3));
	EXPECT_EQ(code[7], tmp(1));
	// The slot above the three is reserved too (the container's expression level).
	EXPECT_EQ(l->stack_size, 5);
}
