#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_function.h"
#include "tests/core/script_debugger_stub.h"
#include "tests/core/variant_samples.h"
#include "tests/test_utils.h"

// The interpreter on functions assembled by hand: call entry, the address modes, the
// instructions whose effects the compiled programs do not show, and the depth limit.

namespace {

int addr(int p_mode, int p_index = 0) {
	return (p_mode << ADDRESS_MODE_SHIFT) | p_index;
}

// Registers the language's classes once, so that the first test does not count the class
// records and names they keep for the rest of the run.
class ZVScriptClassesEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ProjectSettings *settings = new_object<ProjectSettings>();
		register_zvscript_types();
		unregister_zvscript_types();
		free_object(settings);
		Dictionary d;
		d["k"] = 1;
	}
};

const ::testing::Environment *const zvscript_classes_environment =
		::testing::AddGlobalTestEnvironment(new ZVScriptClassesEnvironment);

class ZVScriptFunctionTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	Ref<ZVScript> script;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		register_zvscript_types();
		script.create_new();
	}
	void TearDown() override {
		script = Ref<ZVScript>();
		unregister_zvscript_types();
		free_object(settings);
	}

	// A function of p_args arguments (p_defaults of them with defaults) whose code is
	// p_code, with p_stack slots and the given constants.
	ZVScriptFunction *make(int p_args, std::initializer_list<int> p_code, int p_stack, std::initializer_list<Variant> p_constants = {},
			std::initializer_list<int> p_defaults = {}) {
		return make(p_args, std::vector<int>(p_code), p_stack, p_constants, p_defaults);
	}
	ZVScriptFunction *make(int p_args, const std::vector<int> &p_code, int p_stack, std::initializer_list<Variant> p_constants = {},
			std::initializer_list<int> p_defaults = {}) {
		ZVScriptFunction *f = new_object<ZVScriptFunction>();
		f->argument_count = p_args;
		f->argument_types.resize(p_args);
		for (int w : p_code) {
			f->code.push_back(w);
		}
		for (const Variant &c : p_constants) {
			f->constants.push_back(c);
		}
		for (int d : p_defaults) {
			f->default_arguments.push_back(d);
		}
		f->stack_size = p_stack;
		f->call_size = 4;
		f->script = script.ptr();
		f->update_views();
		return f;
	}

	Variant run(ZVScriptFunction *p_f, std::initializer_list<Variant> p_args, Variant::CallError &r_err) {
		std::vector<Variant> args(p_args);
		std::vector<const Variant *> ptrs;
		for (const Variant &a : args) {
			ptrs.push_back(&a);
		}
		return p_f->call(nullptr, ptrs.data(), int(ptrs.size()), r_err);
	}
};

// What the value layer makes of an operator, and how many reports it gives on the way.
struct Evaluated {
	Variant value;
	bool valid = false;
	size_t reports = 0;
};
Evaluated evaluate_counting_reports(Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	Evaluated evaluated;
	ReportCapture capture;
	evaluated.value = Variant::evaluate(p_op, p_a, p_b, &evaluated.valid);
	evaluated.reports = capture.count();
	return evaluated;
}

} // namespace

TEST_F(ZVScriptFunctionTest, CallEntryChecksTheArgumentCountAndDeclaredTypes) {
	// f(a, b = 5): return a + b. Entry 0 of the defaults is the body, entry 1 the code
	// that stores b's default.
	const int body = 6;
	ZVScriptFunction *f = make(2,
			{ OPC_JUMP_DEFAULT_ARGS, OPC_COPY, addr(ADDRESS_LOCAL_VARIABLE, 1), addr(ADDRESS_LOCAL_CONSTANT, 0), OPC_JUMP, body,
					OPC_OPERATOR, Variant::OP_ADD, addr(ADDRESS_LOCAL_VARIABLE, 0), addr(ADDRESS_LOCAL_VARIABLE, 1), addr(ADDRESS_TEMPORARY, 2),
					OPC_RETURN, addr(ADDRESS_TEMPORARY, 2) },
			3, { 5 }, { body, 1 });
	struct Case {
		std::vector<Variant> args;
		Variant::CallError::Error error;
		int detail;
		Variant result;
	};
	const Case cases[] = {
		{ { 1, 2 }, Variant::CallError::CALL_OK, 0, 3 },
		{ { 1 }, Variant::CallError::CALL_OK, 0, 6 },
		{ { 1, 2, 3 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 2, Variant() },
		{ {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, Variant() },
	};
	for (const Case &c : cases) {
		std::vector<const Variant *> ptrs;
		for (const Variant &a : c.args) {
			ptrs.push_back(&a);
		}
		Variant::CallError err;
		Variant ret = f->call(nullptr, ptrs.data(), int(ptrs.size()), err);
		EXPECT_EQ(err.error, c.error) << c.args.size();
		if (c.error != Variant::CallError::CALL_OK) {
			EXPECT_EQ(err.detail, c.detail) << c.args.size();
		}
		EXPECT_EQ(ret, c.result) << c.args.size();
	}

	// A float argument receives an int as a float; an int argument refuses an array; an
	// object argument of the wrong class arrives as null.
	ZVScriptFunction *g = make(1, { OPC_RETURN, addr(ADDRESS_LOCAL_VARIABLE, 0) }, 1);
	g->argument_types.ptrw()[0].has_type = true;
	g->argument_types.ptrw()[0].kind = ZVScriptDataType::BUILTIN;
	g->argument_types.ptrw()[0].builtin_type = Variant::REAL;
	Variant::CallError err;
	Variant ret = run(g, { 2 }, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(ret.get_type(), Variant::REAL);
	g->argument_types.ptrw()[0].builtin_type = Variant::INT;
	ret = run(g, { Array() }, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(err.detail, 0);
	EXPECT_EQ(err.expected_type, Variant::INT);
	g->argument_types.ptrw()[0].kind = ZVScriptDataType::NATIVE;
	g->argument_types.ptrw()[0].native_type = StringName("Resource");
	Object *plain = new_object<Object>();
	ret = run(g, { Variant(plain) }, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(ret.get_type(), Variant::NIL);
	free_object(plain);

	// A typed argument refused after an untyped one that holds text: the call fails at the
	// typed one and the text copied before it is released (the block count shows a leak).
	ZVScriptFunction *h = make(2, { OPC_RETURN, addr(ADDRESS_LOCAL_VARIABLE, 0) }, 2);
	h->argument_types.ptrw()[1].has_type = true;
	h->argument_types.ptrw()[1].kind = ZVScriptDataType::BUILTIN;
	h->argument_types.ptrw()[1].builtin_type = Variant::INT;
	ret = run(h, { String("kept apart"), Array() }, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(err.detail, 1);
	EXPECT_EQ(ret, Variant());
	ret = run(h, { String("kept apart"), 3 }, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(ret, Variant(String("kept apart")));

	free_object(f);
	free_object(g);
	free_object(h);
}

TEST_F(ZVScriptFunctionTest, AnAddressThatNamesNothingStopsTheCallWithNull) {
	// A member without an instance names nothing either, read by a copy, an operator, a
	// return or as the base of a call (new() or another method).
	const int words[] = { addr(ADDRESS_RESERVED, 3), int(0x0A000000), addr(ADDRESS_CLASS_CONSTANT, 0), addr(ADDRESS_MEMBER, 0) };
	const int T0 = addr(ADDRESS_TEMPORARY, 0), K0 = addr(ADDRESS_LOCAL_CONSTANT, 0);
	for (int word : words) {
		const std::vector<std::vector<int>> shapes = {
			{ OPC_COPY, T0, word, OPC_RETURN, K0 },
			{ OPC_OPERATOR, Variant::OP_ADD, word, K0, T0, OPC_RETURN, K0 },
			{ OPC_RETURN, word },
			{ OPC_CALL_METHOD_RESULT, 0, word, 0, T0, OPC_RETURN, K0 },
			{ OPC_CALL_METHOD_RESULT, 1, word, 1, K0, T0, OPC_RETURN, K0 },
		};
		for (const std::vector<int> &shape : shapes) {
			ZVScriptFunction *f = make(0, {}, 1, { 7 });
			for (int w : shape) {
				f->code.push_back(w);
			}
			f->global_names.push_back(StringName("NO_SUCH_CONSTANT"));
			f->global_names.push_back(StringName("new"));
			f->update_views();
			ReportCapture capture;
			Variant::CallError err;
			Variant ret = run(f, {}, err);
			EXPECT_EQ(ret, Variant()) << word << " " << shape[0];
			EXPECT_EQ(err.error, Variant::CallError::CALL_OK) << word;
			ASSERT_EQ(capture.count(), 1u) << word << " " << shape[0];
			EXPECT_EQ(capture.last().function, "_get_variant");
			EXPECT_EQ(capture.last().condition, "Method failed. Returning: nullptr");
			free_object(f);
		}
	}
}

TEST_F(ZVScriptFunctionTest, ContainersAndTestsFollowTheInstructionTable) {
	// [k, k2] dictionary with a repeated key keeps the later value; an empty array is 3
	// words; an indexed get may overwrite its own container.
	ZVScriptFunction *f = make(0,
			{ OPC_MAKE_DICTIONARY, 2, addr(ADDRESS_LOCAL_CONSTANT, 0), addr(ADDRESS_LOCAL_CONSTANT, 1), addr(ADDRESS_LOCAL_CONSTANT, 0),
					addr(ADDRESS_LOCAL_CONSTANT, 2), addr(ADDRESS_TEMPORARY, 0),
					OPC_MAKE_ARRAY, 0, addr(ADDRESS_TEMPORARY, 1),
					OPC_MAKE_ARRAY, 2, addr(ADDRESS_TEMPORARY, 0), addr(ADDRESS_TEMPORARY, 1), addr(ADDRESS_TEMPORARY, 2),
					OPC_GET_INDEXED, addr(ADDRESS_TEMPORARY, 2), addr(ADDRESS_LOCAL_CONSTANT, 3), addr(ADDRESS_TEMPORARY, 2),
					OPC_IS_BUILTIN_TYPE, addr(ADDRESS_TEMPORARY, 2), Variant::DICTIONARY, addr(ADDRESS_TEMPORARY, 3),
					OPC_ASSERT, addr(ADDRESS_LOCAL_CONSTANT, 4), addr(ADDRESS_LOCAL_CONSTANT, 4),
					OPC_MAKE_ARRAY, 2, addr(ADDRESS_TEMPORARY, 2), addr(ADDRESS_TEMPORARY, 3), addr(ADDRESS_TEMPORARY, 0),
					OPC_RETURN, addr(ADDRESS_TEMPORARY, 0) },
			4, { "k", 1, 2, 0, false });
	Variant::CallError err;
	Array result = run(f, {}, err);
	ASSERT_EQ(result.size(), 2);
	Dictionary d = result[0];
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ(d["k"], Variant(2));
	EXPECT_EQ(result[1], Variant(true));
	free_object(f);
}

TEST_F(ZVScriptFunctionTest, RunAwayRecursionStopsAtTheDepthLimit) {
	// f() returns f() + 1 through a static call on its class: without the limit it
	// would never end.
	ZVScriptFunction *f = make(0,
			{ OPC_CALL_METHOD_RESULT, 0, addr(ADDRESS_CLASS), 0, addr(ADDRESS_TEMPORARY, 0),
					OPC_OPERATOR, Variant::OP_ADD, addr(ADDRESS_TEMPORARY, 0), addr(ADDRESS_LOCAL_CONSTANT, 0), addr(ADDRESS_TEMPORARY, 0),
					OPC_RETURN, addr(ADDRESS_TEMPORARY, 0) },
			1, { 1 });
	f->is_static = true;
	f->name = StringName("f");
	f->global_names.push_back(StringName("f"));
	f->update_views();
	script->member_functions[StringName("f")] = f;

	const int saved = ZVScriptFunction::get_max_call_depth();
	ZVScriptFunction::set_max_call_depth(64);
	for (int round = 0; round < 2; round++) {
		ReportCapture capture;
		Variant::CallError err;
		Variant ret = run(f, {}, err);
		// Every frame of the thread ends with null, the outermost one included.
		EXPECT_EQ(ret, Variant()) << round;
		size_t overflow_reports = 0;
		for (const ReportCapture::Report &r : capture.reports) {
			overflow_reports += r.condition.find("Stack overflow") != std::string::npos;
		}
		EXPECT_EQ(overflow_reports, 1u) << round;
	}
	ZVScriptFunction::set_max_call_depth(saved);
	// The function belongs to the script now, which deletes it.
}

TEST_F(ZVScriptFunctionTest, OperatorsOnSlotsAndConstantsGiveTheValueLayersResults) {
	// a OP b with b in a slot, b a constant, copied on by the next instruction, and a
	// comparison tested by the next instruction: each gives what Variant::evaluate gives,
	// with the same reports, for the int and float edge cases and for operands that are
	// not numbers.
	const Variant values[] = { 0, 1, -1, 7, -7, 3, INT64_MAX, INT64_MIN, 0.0, -0.0, 0.5, -2.5, 1e308, NAN, INFINITY, true,
		Variant(), String("s") };
	const Variant::Operator ops[] = { Variant::OP_ADD, Variant::OP_SUBTRACT, Variant::OP_MULTIPLY, Variant::OP_DIVIDE,
		Variant::OP_MODULE, Variant::OP_EQUAL, Variant::OP_NOT_EQUAL, Variant::OP_LESS, Variant::OP_LESS_EQUAL,
		Variant::OP_GREATER, Variant::OP_GREATER_EQUAL };
	const int L0 = addr(ADDRESS_LOCAL_VARIABLE, 0), L1 = addr(ADDRESS_LOCAL_VARIABLE, 1);
	const int T2 = addr(ADDRESS_TEMPORARY, 2), T3 = addr(ADDRESS_TEMPORARY, 3);
	const int K0 = addr(ADDRESS_LOCAL_CONSTANT, 0), K1 = addr(ADDRESS_LOCAL_CONSTANT, 1);
	const auto same = value_samples::same_value;
	for (Variant::Operator op : ops) {
		ZVScriptFunction *slots = make(2, { OPC_OPERATOR, op, L0, L1, T2, OPC_RETURN, T2 }, 3);
		// [taken, result]: the jump to 15 is taken when the comparison is false.
		ZVScriptFunction *tested = make(2,
				{ OPC_OPERATOR, op, L0, L1, T2, OPC_JUMP_IF_FALSE, T2, 15,
						OPC_MAKE_ARRAY, 2, K0, T2, T3, OPC_RETURN, T3,
						OPC_MAKE_ARRAY, 2, K1, T2, T3, OPC_RETURN, T3 },
				4, { true, false });
		for (const Variant &a : values) {
			for (const Variant &b : values) {
				const std::string what = std::to_string(int(op)) + " " + String(a).utf8().get_data() + " " + String(b).utf8().get_data();
				const Evaluated evaluated = evaluate_counting_reports(op, a, b);
				const Variant &expected = evaluated.value;
				const size_t expected_reports = evaluated.reports;
				ZVScriptFunction *constant = make(1, { OPC_OPERATOR, op, L0, K0, T2, OPC_RETURN, T2 }, 3, { b });
				// The result copied on by the next instruction: [copy, result].
				ZVScriptFunction *copied = make(1,
						{ OPC_OPERATOR, op, L0, K0, T2, OPC_COPY, L0, T2, OPC_MAKE_ARRAY, 2, L0, T2, T3, OPC_RETURN, T3 }, 4, { b });
				Variant::CallError err;
				ReportCapture capture;
				EXPECT_TRUE(same(run(slots, { a, b }, err), expected)) << what;
				EXPECT_TRUE(same(run(constant, { a }, err), expected)) << what;
				Array c = run(copied, { a }, err);
				ASSERT_EQ(c.size(), 2) << what;
				EXPECT_TRUE(same(c[0], expected) && same(c[1], expected)) << what;
				if (op <= Variant::OP_GREATER_EQUAL) {
					Array r = run(tested, { a, b }, err);
					ASSERT_EQ(r.size(), 2) << what;
					EXPECT_EQ(r[0], Variant(expected.truth_value())) << what;
					EXPECT_TRUE(same(r[1], expected)) << what;
				}
				EXPECT_EQ(capture.count(), expected_reports * (op <= Variant::OP_GREATER_EQUAL ? 4 : 3)) << what;
				free_object(constant);
				free_object(copied);
			}
		}
		free_object(slots);
		free_object(tested);
	}
}

TEST_F(ZVScriptFunctionTest, OperatorsCopiedIntoAnySlotGiveTheValueLayersResults) {
	// a OP b with both operands in slots and the result copied on into a slot that held
	// null, a number or a text (which the copy lets go), the copy followed by nothing, a
	// line marker or a jump: both places get what Variant::evaluate gives, with its reports,
	// and the slot read as an operand is not changed by the write.
	const Variant values[] = { 0, 1, -1, 7, -7, INT64_MAX, INT64_MIN, 0.0, -0.0, 0.5, -2.5, 1e308, NAN, INFINITY, true,
		Variant(), String("s") };
	const Variant priors[] = { Variant(), 3, 2.5, String("old") };
	const Variant::Operator ops[] = { Variant::OP_ADD, Variant::OP_SUBTRACT, Variant::OP_MULTIPLY, Variant::OP_DIVIDE,
		Variant::OP_MODULE };
	const int L0 = addr(ADDRESS_LOCAL_VARIABLE, 0), L1 = addr(ADDRESS_LOCAL_VARIABLE, 1), L2 = addr(ADDRESS_LOCAL_VARIABLE, 2);
	const int T3 = addr(ADDRESS_TEMPORARY, 3), T4 = addr(ADDRESS_TEMPORARY, 4);
	const auto same = value_samples::same_value;
	for (Variant::Operator op : ops) {
		// Each returns [copy, result, a].
		ZVScriptFunction *forms[] = {
			make(3, { OPC_OPERATOR, op, L0, L1, T3, OPC_COPY, L2, T3, OPC_MAKE_ARRAY, 3, L2, T3, L0, T4, OPC_RETURN, T4 }, 5),
			make(3,
					{ OPC_OPERATOR, op, L0, L1, T3, OPC_COPY, L2, T3, OPC_LINE, 9, OPC_MAKE_ARRAY, 3, L2, T3, L0, T4,
							OPC_RETURN, T4 },
					5),
			make(3,
					{ OPC_OPERATOR, op, L0, L1, T3, OPC_COPY, L2, T3, OPC_JUMP, 12, OPC_RETURN, L0, OPC_MAKE_ARRAY, 3, L2,
							T3, L0, T4, OPC_RETURN, T4 },
					5),
		};
		for (const Variant &a : values) {
			for (const Variant &b : values) {
				const Evaluated evaluated = evaluate_counting_reports(op, a, b);
				const Variant &expected = evaluated.value;
				const size_t expected_reports = evaluated.reports;
				for (const Variant &prior : priors) {
					const std::string what = std::to_string(int(op)) + " " + String(a).utf8().get_data() + " " +
							String(b).utf8().get_data() + " over " + String(prior).utf8().get_data();
					ReportCapture capture;
					for (ZVScriptFunction *f : forms) {
						Variant::CallError err;
						Array r = run(f, { a, b, prior }, err);
						ASSERT_EQ(r.size(), 3) << what;
						EXPECT_TRUE(same(r[0], expected) && same(r[1], expected)) << what;
						EXPECT_TRUE(same(r[2], a)) << what;
					}
					EXPECT_EQ(capture.count(), expected_reports * 3) << what;
				}
			}
		}
		for (ZVScriptFunction *f : forms) {
			free_object(f);
		}
	}
}

TEST_F(ZVScriptFunctionTest, ArgumentTypeOutsideTheTableIsReported) {
	ZVScriptFunction *f = make(1, { OPC_END }, 1);
	ReportCapture capture;
	ZVScriptDataType t = f->get_argument_type(1);
	EXPECT_FALSE(t.has_type);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(ZVScriptFunction().name, StringName("<anonymous>"));
	free_object(f);
}

TEST(ZVScriptDataType, MatchesValuesByKind) {
	ZVScriptDataType untyped;
	EXPECT_TRUE(untyped.is_type(Variant()));
	ZVScriptDataType real;
	real.has_type = true;
	real.kind = ZVScriptDataType::BUILTIN;
	real.builtin_type = Variant::REAL;
	EXPECT_FALSE(real.is_type(1, false));
	EXPECT_TRUE(real.is_type(1, true));
	EXPECT_FALSE(real.is_type(Variant(), true));
	ZVScriptDataType object = real;
	object.builtin_type = Variant::OBJECT;
	EXPECT_TRUE(object.is_type(Variant(), true));
	ZVScriptDataType native;
	native.has_type = true;
	native.kind = ZVScriptDataType::NATIVE;
	native.native_type = StringName("Object");
	EXPECT_TRUE(native.is_type(Variant()));
	EXPECT_FALSE(native.is_type(3));
	Object *o = new_object<Object>();
	Variant held(o);
	EXPECT_TRUE(native.is_type(held));
	free_object(o);
	EXPECT_FALSE(native.is_type(held)); // freed
	ZVScriptDataType uninitialized;
	uninitialized.has_type = true;
	EXPECT_FALSE(uninitialized.is_type(Variant()));
}

namespace {

// Counts the lines it is told of.
class LineCountingDebugger : public QuietScriptDebugger {
public:
	int polls = 0;
	void line_poll() override { polls++; }
};

} // namespace

TEST_F(ZVScriptFunctionTest, JumpsIntoAndBackOverFusedInstructions) {
	const int T0 = addr(ADDRESS_TEMPORARY, 0), T1 = addr(ADDRESS_TEMPORARY, 1), T2 = addr(ADDRESS_TEMPORARY, 2),
			  T3 = addr(ADDRESS_TEMPORARY, 3);
	const int K0 = addr(ADDRESS_LOCAL_CONSTANT, 0), K1 = addr(ADDRESS_LOCAL_CONSTANT, 1);
	// f(a, skip): a jump over an operator lands on the copy that runs with it; the copy
	// and the line marker after it still run on their own.
	ZVScriptFunction *into = make(2,
			{ OPC_LINE, 7,
					OPC_COPY, T2, T0,
					OPC_JUMP_IF_TRUE, T1, 13,
					OPC_OPERATOR, Variant::OP_ADD, T0, K0, T2,
					OPC_COPY, T3, T2,
					OPC_LINE, 8,
					OPC_RETURN, T3 },
			4, { 100 });
	// g(a): counts a up to 10 in a loop whose jump goes back to position 0, through an
	// operator and copy pair and a comparison and test pair.
	ZVScriptFunction *loop = make(1,
			{ OPC_LINE, 3,
					OPC_OPERATOR, Variant::OP_ADD, T0, K0, T1,
					OPC_COPY, T0, T1,
					OPC_OPERATOR, Variant::OP_LESS, T0, K1, T2,
					OPC_JUMP_IF_FALSE, T2, 20,
					OPC_JUMP, 0,
					OPC_RETURN, T0 },
			3, { 1, 10 });

	// Without and with a debugger, which sees every line marker run.
	for (int with_debugger = 0; with_debugger < 2; with_debugger++) {
		LineCountingDebugger *debugger = with_debugger ? new_object<LineCountingDebugger>() : nullptr;
		const struct {
			ZVScriptFunction *f;
			std::initializer_list<Variant> args;
			Variant result;
		} cases[] = {
			{ into, { 1, false }, 101 },
			{ into, { 1, true }, 1 },
			{ loop, { 0 }, 10 },
			{ loop, { 15 }, 16 },
		};
		for (const auto &c : cases) {
			Variant::CallError err;
			EXPECT_EQ(run(c.f, c.args, err), c.result) << with_debugger;
			EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		}
		if (debugger) {
			EXPECT_EQ(debugger->polls, 2 + 2 + 10 + 1);
			free_object(debugger);
		}
	}
	free_object(into);
	free_object(loop);
}

TEST_F(ZVScriptFunctionTest, AnElementReadAndComparedAtOnceGivesTheResultsOfTheTwoApart) {
	const int T0 = addr(ADDRESS_TEMPORARY, 0), T1 = addr(ADDRESS_TEMPORARY, 1), T2 = addr(ADDRESS_TEMPORARY, 2),
			  T3 = addr(ADDRESS_TEMPORARY, 3), T4 = addr(ADDRESS_TEMPORARY, 4), T5 = addr(ADDRESS_TEMPORARY, 5);
	// f(a, i, p, skip): t = p; unless skip, t = a[i]; "t <op> p", then the element (taken,
	// past a line marker) or the comparison's result. A jump lands on the comparison. The
	// twin has a line marker between the read and the comparison, which keeps them apart.
	const int ops[] = { Variant::OP_EQUAL, Variant::OP_NOT_EQUAL, Variant::OP_LESS, Variant::OP_LESS_EQUAL, Variant::OP_GREATER,
		Variant::OP_GREATER_EQUAL };
	Array array;
	array.push_back(1);
	array.push_back(5);
	array.push_back(2.5);
	array.push_back("t");
	Dictionary dictionary;
	dictionary[1] = 5;
	const Variant containers[] = { array, dictionary, Variant() };
	const Variant keys[] = { 0, 1, 2, 3, 4, -1, -5, 1.0, "1" };
	const Variant probes[] = { 4, 5, 2.5, "t", Variant() };
	for (int op : ops) {
		ZVScriptFunction *together = make(4,
				{ OPC_LINE, 3,
						OPC_COPY, T4, T2,
						OPC_JUMP_IF_TRUE, T3, 12,
						OPC_GET_INDEXED, T0, T1, T4,
						OPC_OPERATOR, op, T4, T2, T5,
						OPC_JUMP_IF_FALSE, T5, 24,
						OPC_LINE, 4,
						OPC_RETURN, T4,
						OPC_RETURN, T5 },
				6);
		ZVScriptFunction *apart = make(4,
				{ OPC_LINE, 3,
						OPC_COPY, T4, T2,
						OPC_JUMP_IF_TRUE, T3, 14,
						OPC_GET_INDEXED, T0, T1, T4,
						OPC_LINE, 3,
						OPC_OPERATOR, op, T4, T2, T5,
						OPC_JUMP_IF_FALSE, T5, 26,
						OPC_LINE, 4,
						OPC_RETURN, T4,
						OPC_RETURN, T5 },
				6);
		for (int with_debugger = 0; with_debugger < 2; with_debugger++) {
			LineCountingDebugger *debugger = with_debugger ? new_object<LineCountingDebugger>() : nullptr;
			for (const Variant &c : containers) {
				for (const Variant &k : keys) {
					for (const Variant &p : probes) {
						for (int skip = 0; skip < 2; skip++) {
							Variant::CallError err_together, err_apart;
							const int polls_before = debugger ? debugger->polls : 0;
							const Variant r_together = run(together, { c, k, p, bool(skip) }, err_together);
							const int polls_together = debugger ? debugger->polls - polls_before : 0;
							const Variant r_apart = run(apart, { c, k, p, bool(skip) }, err_apart);
							const int polls_apart = debugger ? debugger->polls - polls_before - polls_together : 0;
							const String what = String("op ") + String(Variant(op)) + " " + String(c) + "[" + String(k) + "] ? " + String(p) +
									(skip ? " skipped" : "") + (with_debugger ? " debugged" : "");
							EXPECT_EQ(r_together.get_type(), r_apart.get_type()) << what.utf8().get_data();
							EXPECT_EQ(r_together, r_apart) << what.utf8().get_data();
							EXPECT_EQ(err_together.error, err_apart.error) << what.utf8().get_data();
							// The twin's extra marker runs whenever the read does.
							EXPECT_EQ(polls_apart - polls_together, with_debugger && !skip ? 1 : 0) << what.utf8().get_data();
						}
					}
				}
			}
			if (debugger) {
				free_object(debugger);
			}
		}
		free_object(together);
		free_object(apart);
	}
}

namespace {

// A scan loop "while a[i] <op> p: i <step>= k" as the compiler writes it, the read,
// test and step sharing one temporary or each in its own; with p_apart a line marker
// between the read and the comparison keeps every instruction to its own handler. The
// jump back lands on the read or on the line marker before it. The function returns the
// key and the temporaries as they are when the loop ends.
std::vector<int> scan_code(int p_op, int p_step, bool p_apart, bool p_back_to_line, bool p_own) {
	const int T0 = addr(ADDRESS_TEMPORARY, 0), T1 = addr(ADDRESS_TEMPORARY, 1), T2 = addr(ADDRESS_TEMPORARY, 2);
	const int read = addr(ADDRESS_TEMPORARY, 4);
	const int test = p_own ? addr(ADDRESS_TEMPORARY, 5) : read;
	const int sum = p_own ? addr(ADDRESS_TEMPORARY, 6) : read;
	const int out = addr(ADDRESS_TEMPORARY, 7);
	std::vector<int> code = { OPC_LINE, 3, OPC_GET_INDEXED, T0, T1, read };
	if (p_apart) {
		code.insert(code.end(), { OPC_LINE, 3 });
	}
	const int exit = int(code.size()) + 5 + 3 + 2 + 5 + 3 + 2;
	code.insert(code.end(), { OPC_OPERATOR, p_op, read, T2, test,
									OPC_JUMP_IF_FALSE, test, exit,
									OPC_LINE, 4,
									OPC_OPERATOR, p_step, T1, addr(ADDRESS_LOCAL_CONSTANT, 0), sum,
									OPC_COPY, T1, sum,
									OPC_JUMP, p_back_to_line ? 0 : 2,
									OPC_MAKE_ARRAY, 4, T1, read, test, sum, out,
									OPC_RETURN, out });
	return code;
}

// Where "while a[i] <op> p: i += k" stops on an array of numbers, or -1 when it would read
// past either end (a negative key counts from the end).
int scan_stop(const std::vector<double> &p_array, int p_key, int p_by, int p_op, double p_pivot) {
	const int size = int(p_array.size());
	for (int i = p_key, rounds = 0; rounds <= size + 2; i += p_by, rounds++) {
		if (i < -size || i >= size) {
			return -1;
		}
		const double e = p_array[i < 0 ? i + size : i];
		bool holds = false;
		switch (p_op) {
			case Variant::OP_EQUAL: holds = e == p_pivot; break;
			case Variant::OP_NOT_EQUAL: holds = e != p_pivot; break;
			case Variant::OP_LESS: holds = e < p_pivot; break;
			case Variant::OP_LESS_EQUAL: holds = e <= p_pivot; break;
			case Variant::OP_GREATER: holds = e > p_pivot; break;
			default: holds = e >= p_pivot; break;
		}
		if (!holds) {
			return i;
		}
	}
	return -1;
}

} // namespace

TEST_F(ZVScriptFunctionTest, AScanLoopRunInOneHandlerLeavesWhatItsInstructionsApartLeave) {
	const int ops[] = { Variant::OP_EQUAL, Variant::OP_NOT_EQUAL, Variant::OP_LESS, Variant::OP_LESS_EQUAL, Variant::OP_GREATER,
		Variant::OP_GREATER_EQUAL };
	// Arrays of numbers, scanned from keys inside them (negative ones too) by steps up and
	// down; only the scans that stop inside the array run (past its end the read gives
	// null and a refused comparison leaves the test as it was, which loops for ever).
	const std::vector<std::vector<double>> arrays = { { 1, 3, 5, 7, 9 }, { 9, 7, 5, 3, 1 }, { 2, 2, 2.5, 4, 2 }, { 0.5, -1, 3 } };
	const int keys[] = { 0, 1, 2, 4, -1, -3 };
	const int steps[] = { 1, 2, -1 };
	const double pivots[] = { 0, 2, 2.5, 5, 9, 10 };
	// Mixed and refused cases with the shared temporary, where a refused comparison leaves
	// the element as the test: keys and steps that are not ints, elements that are not
	// numbers, arrays run off either end, containers that are not arrays.
	Array mixed;
	mixed.push_back(1);
	mixed.push_back("t");
	mixed.push_back(Variant());
	mixed.push_back(Array());
	mixed.push_back(4.5);
	mixed.push_back(9);
	Dictionary dictionary;
	dictionary[0] = 1;
	dictionary[1] = 9;
	// An array cut short keeps its old elements' room: the scan stops at its end all the same.
	Array shrunk;
	for (int i = 1; i <= 8; i++) {
		shrunk.push_back(i);
	}
	shrunk.resize(3);
	const Variant containers[] = { mixed, shrunk, dictionary, Variant() };
	const Variant mixed_keys[] = { 0, 4, -1, -7, 6, 1.0, "1" };
	const Variant mixed_pivots[] = { 0, 5, 4.5, "t" };
	const Variant mixed_steps[] = { 1, -1, 1.0 };

	int runs = 0;
	for (int with_debugger = 0; with_debugger < 2; with_debugger++) {
		LineCountingDebugger *debugger = with_debugger ? new_object<LineCountingDebugger>() : nullptr;
		for (int op : ops) {
			for (int own = 0; own < 2; own++) {
				for (int back_to_line = 0; back_to_line < 2; back_to_line++) {
					for (int down = 0; down < 2; down++) {
						const int step_op = down ? Variant::OP_SUBTRACT : Variant::OP_ADD;
						auto compare = [&](const Variant &p_container, const Variant &p_key, const Variant &p_pivot, const Variant &p_by) {
							ZVScriptFunction *together = make(3, scan_code(op, step_op, false, back_to_line, own), 8, { p_by });
							ZVScriptFunction *apart = make(3, scan_code(op, step_op, true, back_to_line, own), 8, { p_by });
							Variant::CallError err_together, err_apart;
							const Variant r_together = run(together, { p_container, p_key, p_pivot }, err_together);
							const Variant r_apart = run(apart, { p_container, p_key, p_pivot }, err_apart);
							const String what = String("op ") + String(Variant(op)) + (down ? " down " : " up ") + String(p_by) + " " +
									String(p_container) + "[" + String(p_key) + "] ? " + String(p_pivot) + (own ? " own" : " shared") +
									(back_to_line ? " to line" : "") + (with_debugger ? " debugged" : "");
							EXPECT_TRUE(value_samples::same_value(r_together, r_apart))
									<< what.utf8().get_data() << ": " << String(r_together).utf8().get_data() << " against "
									<< String(r_apart).utf8().get_data();
							EXPECT_EQ(err_together.error, err_apart.error) << what.utf8().get_data();
							free_object(together);
							free_object(apart);
							runs++;
						};
						for (const std::vector<double> &numbers : arrays) {
							for (int by : steps) {
								for (int key : keys) {
									for (double pivot : pivots) {
										if (scan_stop(numbers, key, down ? -by : by, op, pivot) < 0) {
											continue;
										}
										// The same numbers as ints where they are whole, and the pivot too.
										Array a;
										for (double e : numbers) {
											a.push_back(e == std::floor(e) ? Variant(int64_t(e)) : Variant(e));
										}
										const Variant p = pivot == std::floor(pivot) ? Variant(int64_t(pivot)) : Variant(pivot);
										compare(a, key, p, by);
									}
								}
							}
						}
						if (own || op == Variant::OP_NOT_EQUAL) {
							continue;
						}
						for (const Variant &c : containers) {
							for (const Variant &k : mixed_keys) {
								for (const Variant &p : mixed_pivots) {
									for (const Variant &by : mixed_steps) {
										if (op == Variant::OP_EQUAL && c.get_type() != Variant::ARRAY) {
											continue;
										}
										compare(c, k, p, by);
									}
								}
							}
						}
					}
				}
			}
		}
		if (debugger) {
			free_object(debugger);
		}
	}
	// The filters above leave most of the table.
	EXPECT_GT(runs, 1000);
}

TEST_F(ZVScriptFunctionTest, AnElementMovedAtOnceLeavesWhatTheReadAndTheStoreApartLeave) {
	const int T0 = addr(ADDRESS_TEMPORARY, 0), T1 = addr(ADDRESS_TEMPORARY, 1), T2 = addr(ADDRESS_TEMPORARY, 2),
			  T3 = addr(ADDRESS_TEMPORARY, 3), T4 = addr(ADDRESS_TEMPORARY, 4), T5 = addr(ADDRESS_TEMPORARY, 5);
	// f(a, j, b, i): "b[i] = a[j]" through the temporary, then [a, b, the temporary]; the
	// twin has a line marker between the read and the store, which keeps them apart.
	ZVScriptFunction *together = make(4,
			{ OPC_LINE, 3,
					OPC_GET_INDEXED, T0, T1, T4,
					OPC_SET_INDEXED, T2, T3, T4,
					OPC_MAKE_ARRAY, 3, T0, T2, T4, T5,
					OPC_RETURN, T5 },
			6);
	ZVScriptFunction *apart = make(4,
			{ OPC_LINE, 3,
					OPC_GET_INDEXED, T0, T1, T4,
					OPC_LINE, 3,
					OPC_SET_INDEXED, T2, T3, T4,
					OPC_MAKE_ARRAY, 3, T0, T2, T4, T5,
					OPC_RETURN, T5 },
			6);
	// The source elements: numbers, a text, null, an object and an array.
	auto source = []() {
		Array a;
		a.push_back(10);
		a.push_back(2.5);
		a.push_back("t");
		a.push_back(Variant());
		a.push_back(Array());
		a.push_back(7);
		return a;
	};
	enum Target { SAME, OTHER, COPY_OF_SOURCE, DICTIONARY, NOTHING };
	const Target targets[] = { SAME, OTHER, COPY_OF_SOURCE, DICTIONARY, NOTHING };
	const Variant keys[] = { 0, 1, 2, 3, 4, 5, 6, -1, -6, -7, 1.0, "1", Variant() };
	for (Target target : targets) {
		for (const Variant &j : keys) {
			for (const Variant &i : keys) {
				Variant results[2];
				Variant sources[2];
				for (int run_apart = 0; run_apart < 2; run_apart++) {
					const Array a = source();
					Variant b;
					switch (target) {
						case SAME:
							b = a;
							break;
						case OTHER: {
							Array other;
							other.push_back(Array());
							other.push_back(1);
							other.push_back(2.5);
							other.push_back("u");
							other.push_back(3);
							other.push_back(4);
							b = other;
						} break;
						case COPY_OF_SOURCE:
							// Its elements are the source's until one of the two is written.
							b = a.duplicate();
							break;
						case DICTIONARY: {
							Dictionary d;
							d[1] = 5;
							b = d;
						} break;
						case NOTHING:
							break;
					}
					Variant::CallError err;
					results[run_apart] = run(run_apart ? apart : together, { a, j, b, i }, err);
					EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
					sources[run_apart] = a;
				}
				const String what = String("target ") + String(Variant(int(target))) + " [" + String(i) + "] = [" + String(j) + "]";
				EXPECT_TRUE(value_samples::same_value(results[0], results[1]))
						<< what.utf8().get_data() << ": " << String(results[0]).utf8().get_data() << " against "
						<< String(results[1]).utf8().get_data();
				// The source itself, as the caller's handle sees it.
				EXPECT_TRUE(value_samples::same_value(sources[0], sources[1])) << what.utf8().get_data();
				if (target != NOTHING && target != DICTIONARY) {
					const Array r0 = results[0];
					const Array r1 = results[1];
					EXPECT_TRUE(value_samples::same_value(r0[1], r1[1])) << what.utf8().get_data();
				}
			}
		}
	}
	free_object(together);
	free_object(apart);
}
