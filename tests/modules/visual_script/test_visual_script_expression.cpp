// The expression node: its parser's grouping and messages, evaluation over inputs, the
// properties that make the inputs, and the run-time node in a graph.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "core/message_queue.h"
#include "core/project_settings.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "tests/modules/visual_script/visual_script_flow_graph.h"

using namespace visual_script_test;

namespace {

// Each test feeds expression texts to a node and compares the value, the call error and the
// message that come out. The direct tests build the node with expression_node and run it once with
// step, which makes a run-time instance, hands it the inputs and frees it again; eval is the same
// with two fixed inputs. The graph tests wire the node into a FlowGraph instead, so its values
// arrive through ports. One test prints random integer expressions with minimal brackets and lets
// python3 supply the expected results. The fixture creates the language, settings and message
// queue singletons around a test when none exist.
typedef VisualScriptNodeInstance NI;

class VisualScriptExpressionTest : public VisualScriptFixture {
protected:
	static void SetUpTestSuite() {
		register_classes();
		if (!ClassDB::class_exists("VisualScriptExpression")) {
			ClassDB::register_class<VisualScriptExpression>();
		}
		// The flow-control suite registers this class as well, so the check keeps it from being
		// registered twice when both suites run in one process.
		if (!ClassDB::class_exists("VisualScriptReturn")) {
			ClassDB::register_class<VisualScriptReturn>();
		}
		if (!ClassDB::class_exists("VisualScriptTestRunNode")) {
			ClassDB::register_class<VisualScriptTestRunNode>();
		}
		// Each class sets up its method table on first use; that lives for the process.
		make<VisualScriptReturn>();
		// The result is dropped at once. Without this, the first node made inside a test that
		// compares live block counts would add the table to the count.
		make<VisualScriptExpression>();
	}

	// These three stay null when the singleton already existed, so TearDown frees only what this
	// very test created.
	VisualScriptLanguage *language = nullptr;
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;

	void SetUp() override {
		if (!VisualScriptLanguage::get_singleton()) {
			language = new_object<VisualScriptLanguage>();
		}
		if (!ProjectSettings::get_singleton()) {
			settings = new_object<ProjectSettings>();
		}
		if (!MessageQueue::get_singleton()) {
			queue = new_object<MessageQueue>();
		}
	}
	// Frees in the reverse order of SetUp. The queue is flushed first, while the settings and the
	// language still exist for whatever the pending messages reach.
	void TearDown() override {
		if (queue) {
			queue->flush();
			free_object(queue);
		}
		if (settings) {
			free_object(settings);
		}
		if (language) {
			free_object(language);
		}
	}
};

// What one step leaves behind. A fresh outcome is nil with CALL_OK and no text.
struct Outcome {
	Variant value;
	Variant::CallError::Error error = Variant::CallError::CALL_OK;
	std::string text;
};

// Goes through the properties by name, as an editor or a loaded scene would. The count also names
// the inputs: with 2 the text may use a and b.
Ref<VisualScriptExpression> expression_node(const String &p_text, int p_inputs) {
	Ref<VisualScriptExpression> e = make<VisualScriptExpression>();
	e->set("input_count", p_inputs);
	e->set("expression", p_text);
	return e;
}

// One step of a run-time node made from p_node, with p_inputs on its ports.
Outcome step(const Ref<VisualScriptExpression> &p_node, const std::vector<Variant> &p_inputs) {
	NI *instance = p_node->create_instance(nullptr);
	// No graph prepares the instance here, so the number of ports is set by hand. It has to match
	// the array passed to the step, as the instance cannot measure that array itself.
	instance->input_port_count = int(p_inputs.size());
	// The step takes an array of pointers. They point into p_inputs, which outlives the call, so
	// nothing is copied.
	std::vector<const Variant *> in;
	for (const Variant &v : p_inputs) {
		in.push_back(&v);
	}
	Outcome out;
	// The output port points straight at the outcome's value, so what the step writes is what gets
	// returned.
	Variant *outputs[1] = { &out.value };
	Variant::CallError error;
	String error_text;
	instance->step(in.data(), outputs, NI::START_MODE_BEGIN_SEQUENCE, nullptr, error, error_text);
	out.error = error.error;
	out.text = text(error_text);
	// create_instance hands the instance over to the caller. The outcome holds its own value and
	// text, so it stays valid after this.
	free_object(instance);
	return out;
}

// With inputs a = 3 and b = 4.
Outcome eval(const String &p_text) {
	return step(expression_node(p_text, 2), { 3, 4 });
}

// Puts the type name before the text, so that an int 1 and a float 1, which may print alike, still
// compare as different.
std::string shown(const Variant &p_value) {
	return text(Variant::get_type_name(p_value.get_type())) + " " + text(p_value.operator String());
}

// Rows are chosen so that a wrong grouping changes the result. In "2 + 3 * 4 << 1" the product
// comes first, then the sum 14, then the shift, giving 28. In "1 | 2 ^ 3 & 1" the steps are 3 & 1
// = 1, 2 ^ 1 = 3 and 1 | 3 = 3. "a or b and 0" is True only because "and" is reduced first; from
// the left it would be False.
TEST_F(VisualScriptExpressionTest, PrioritiesGroupAsTheTableSays) {
	const struct {
		const char *text;
		const char *value; // type and text
	} cases[] = {
		{ "a * 2 + b", "int 10" },
		{ "-a * b", "int -12" },
		{ "not a == b", "bool True" },
		{ "~a & b", "int 4" },
		{ "1e-3", "float 0.001" },
		{ "Vector2(1, 2).x", "float 1" },
		{ "a - b - 1", "int -2" }, // from the left
		{ "2 + 3 * 4 << 1", "int 28" },
		{ "1 | 2 ^ 3 & 1", "int 3" }, // & before ^ before |
		{ "not a and b", "bool False" },
		{ "a or b and 0", "bool True" },
		{ "- -a", "int 3" },
		{ "~-a", "int 2" },
		{ "1 2", "int 1" }, // text after a complete expression is ignored
		{ "a b", "int 3" },
		{ "12", "int 12" },
		{ "1.", "float 1" },
		{ "1.5", "float 1.5" },
		{ "1e5", "float 100000" }, // an exponent makes a real, never 15
		{ "2e+3", "float 2000" },
		{ "\"\\u00e9\\q\"", "String \xC3\xA9q" },
		{ "[1, 2][0]", "int 1" },
		{ "[1, 2,]", "Array [1, 2]" },
		{ "{}", "Dictionary {}" },
		{ "{1: 2, 1: 3}", "Dictionary {1:3}" },
		{ "sqrt(b)", "float 2" },
		{ "str(a) + \"x\"", "String 3x" },
		{ "PI > 3 and TAU > 6", "bool True" },
		{ "\"abc\".length()", "int 3" },
		{ "a != b && a < b || false", "bool True" },
		{ "int(2.5)", "int 2" },
	};
	for (const auto &c : cases) {
		const Outcome o = eval(c.text);
		// The error text is printed with a failure, so a row that no longer parses shows the
		// parser's message and not just a wrong value.
		EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << c.text << ": " << o.text;
		EXPECT_EQ(shown(o.value), c.value) << c.text;
	}
	// The constants of the words, bit for bit.
	EXPECT_TRUE(std::isnan(double(eval("NAN").value)));
	EXPECT_TRUE(std::isinf(double(eval("INF").value)));
	// Compared without a tolerance: a constant that had passed through a 32-bit float would be
	// about 3.14159274 and fail.
	EXPECT_EQ(double(eval("PI").value), 3.141592653589793);
}

// Inside brackets a separator is required, so "[1 2]" fails although a bare "1 2" is accepted. "a
// + not b" fails because "not" binds looser than "+": when the sum is reduced, its right side is
// still an operator. "- -a" has no such conflict.
TEST_F(VisualScriptExpressionTest, ParseErrorsKeepTheFirstMessageAndFailEveryStep) {
	const struct {
		const char *text;
		const char *message;
	} cases[] = {
		{ "", "Expected expression." },
		{ "   ", "Expected expression." },
		{ "+a", "Expected expression." },
		{ "a and", "Expected expression." },
		{ "not", "Expected expression." },
		{ ".5", "Expected expression." },
		{ "a + not b", "Unexpected two consecutive operators." },
		{ "a == not b", "Unexpected two consecutive operators." },
		{ "a not b", "Yet another parser bug...." },
		{ "sqrt(1, 2)", "Builtin func 'sqrt' expects 1 arguments." },
		{ "randf(1)", "Builtin func 'randf' expects 0 arguments." },
		{ "\"\\u00g0\"", "Malformed hex constant in string" },
		{ "\"abc", "Unterminated String" },
		{ "\"\\u00", "Unterminated String" },
		{ "a = b", "Expected '='" },
		{ "zz", "Invalid input identifier 'zz'. For script variables, use self (locals are for inputs)." },
		{ "{1 2}", "Expected ':'" },
		{ "{1: 2 3}", "Expected ',' or '}'" },
		{ "[1 2]", "Expected ',' or ']'" },
		{ "Vector2(1 2)", "Expected ',' or ')'" },
		{ "(1", "Expected ')'" },
		{ "sin 1", "Expected '('" },
		{ "int", "Expected '('" },
		{ "[1][0", "Expected ']' at end of index." },
		{ "a.floor()", "Expected identifier after '.'" },
		{ "a.1", "Expected identifier after '.'" },
		{ "a # b", "Unexpected character." },
		{ "a $", "Unexpected character." },
	};
	for (const auto &c : cases) {
		// Built once per row and kept for both passes, since the point is what the node remembers
		// between them.
		Ref<VisualScriptExpression> e = expression_node(c.text, 2);
		// Takes in the engine reports that some of these texts raise. This loop does not check
		// them; the block below does so for one text.
		ReportCapture capture;
		// The second pass makes a new instance from the unchanged node. It has to fail with the
		// same message, so neither the failure nor its text may be used up by the first step.
		for (int i = 0; i < 2; i++) {
			const Outcome o = step(e, { 3, 4 });
			EXPECT_EQ(o.error, Variant::CallError::CALL_INVALID_METHOD) << c.text;
			EXPECT_EQ(o.text, c.message) << c.text;
		}
		EXPECT_TRUE(e->has_parse_error());
	}
	{
		// The two parser faults that are also reported, from the parser.
		ReportCapture capture;
		eval("a ~ b");
		// An assertion rather than an expectation, because last() below needs at least one report.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "_parse_expression");
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: nullptr");
	}
}

// The depth limit counts levels of the finished tree, not just brackets in the text. Each of the
// five texts reaches it by another route: brackets, prefix operators, a chain of sums, a chain of
// members and array literals.
TEST_F(VisualScriptExpressionTest, DeepNestingFailsToParseAndLongChainsFreeWithoutRecursion) {
	const std::string message = "Expression too deeply nested.";
	std::string parens = std::string(300, '(') + "1" + std::string(300, ')');
	std::string negations;
	for (int i = 0; i < 100000; i++) {
		negations += "-";
	}
	negations += "1";
	std::string sum = "1";
	// There are no brackets here, but each "+" takes everything to its left as its left operand,
	// so 300 of them give a tree 300 levels deep.
	for (int i = 0; i < 300; i++) {
		sum += "+1";
	}
	std::string members = "Vector2(1, 2)";
	// Each ".x" wraps the whole expression before it, so a chain of members nests just as brackets
	// do.
	for (int i = 0; i < 300; i++) {
		members += ".x";
	}
	// The last text opens 300 arrays and closes none. The depth message has to win over the
	// missing "]", which means that the parser stops on the way down.
	for (const std::string &t : { parens, negations, sum, members, std::string(300, '[') }) {
		const Outcome o = eval(t.c_str());
		EXPECT_EQ(o.error, Variant::CallError::CALL_INVALID_METHOD) << t.substr(0, 20);
		EXPECT_EQ(o.text, message) << t.substr(0, 20);
	}
	// 255 levels are still fine.
	const std::string deep = std::string(254, '(') + "7" + std::string(254, ')');
	// The 254 brackets and the number within them make up the 255 levels.
	EXPECT_EQ(int(eval(deep.c_str()).value), 7);

	// Half a million nodes on one chain, freed one after another.
	std::string wide = "[";
	// The elements are siblings, so the depth limit does not apply to them however many there are.
	// The trailing comma is allowed. Freeing such a chain with one call frame per node would need
	// half a million frames.
	for (int i = 0; i < 500000; i++) {
		wide += "1,";
	}
	wide += "]";
	Ref<VisualScriptExpression> e = expression_node(wide.c_str(), 0);
	const Outcome o = step(e, {});
	EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << o.text;
	EXPECT_EQ(Array(o.value).size(), 500000);
	// Replacing the text alone is not the whole test: the next step makes an instance, and with
	// that comes the new parse.
	e->set("expression", "1");
	EXPECT_EQ(int(step(e, {}).value), 1); // the re-parse frees the old chain
}

// All rows but the last parse and then fail while being evaluated. The last one shows the order:
// the whole text is parsed before anything is computed, so the unknown identifier is reported and
// not the bad sum to its left.
TEST_F(VisualScriptExpressionTest, EvaluationFailuresNameWhatWentWrong) {
	const struct {
		const char *text;
		Variant::CallError::Error error;
		const char *message;
	} cases[] = {
		{ "a + \"x\"", Variant::CallError::CALL_INVALID_METHOD, "Invalid operands to operator +: int and String." },
		{ "[1, 2][5]", Variant::CallError::CALL_INVALID_METHOD, "Invalid index of type int for base of type Array." },
		{ "Vector2(1, 2).q", Variant::CallError::CALL_INVALID_METHOD, "Invalid index 'q' for base of type Vector2." },
		{ "Vector2(1, 2, 3)", Variant::CallError::CALL_INVALID_METHOD, "Invalid arguments to construct 'Vector2'." },
		// "in" is reduced after the comparison on its right.
		{ "a in [3] == true", Variant::CallError::CALL_INVALID_METHOD, "Invalid operands to operator ==: Array and bool." },
		{ "sqrt(\"x\")", Variant::CallError::CALL_INVALID_ARGUMENT, "Builtin Call Failed. " },
		{ "\"abc\".m(1)", Variant::CallError::CALL_INVALID_METHOD, "On call to 'm':" },
		{ "(a + \"x\") * undefined_never_parsed", Variant::CallError::CALL_INVALID_METHOD,
				"Invalid input identifier 'undefined_never_parsed'. For script variables, use self (locals are for "
				"inputs)." },
	};
	for (const auto &c : cases) {
		const Outcome o = eval(c.text);
		EXPECT_EQ(o.error, c.error) << c.text;
		EXPECT_EQ(o.text, c.message) << c.text;
	}
	// No value is ever converted to a declared type.
	Ref<VisualScriptExpression> e = expression_node("1.5", 0);
	// The declared type describes the port only. The value leaves the node as it was computed,
	// here still a float.
	e->set("out_type", Variant::INT);
	EXPECT_EQ(shown(step(e, {}).value), "float 1.5");
}

// A size an expression asks for is bounded before anything is allocated: one element
// past the largest block is refused with its report, the call goes on with nothing made,
// and the input it was asked of keeps its elements.
TEST_F(VisualScriptExpressionTest, ResizePastTheLargestBlockIsRefused) {
	// These strings repeat the text of the checked conditions in the containers, so rewording such
	// a condition means changing them too. Array reports from cowdata, the pooled arrays from
	// pool_vector.
	const char *const pooled = "Condition \"new_bytes > MAX_ALLOC_BYTES\" is true. Returned: ERR_OUT_OF_MEMORY";
	const char *const buffer = "Condition \"!_get_alloc_size_checked(p_size, &alloc_size)\" is true. Returned: ERR_OUT_OF_MEMORY";
	const struct {
		Variant::Type type;
		size_t element_size;
		const char *file;
		const char *condition;
	} cases[] = {
		{ Variant::ARRAY, sizeof(Variant), "./core/cowdata", buffer },
		{ Variant::POOL_INT_ARRAY, sizeof(int), "./core/pool_vector", pooled },
		{ Variant::POOL_REAL_ARRAY, sizeof(real_t), "./core/pool_vector", pooled },
		{ Variant::POOL_STRING_ARRAY, sizeof(String), "./core/pool_vector", pooled },
		{ Variant::POOL_VECTOR2_ARRAY, sizeof(Vector2), "./core/pool_vector", pooled },
		{ Variant::POOL_VECTOR3_ARRAY, sizeof(Vector3), "./core/pool_vector", pooled },
		{ Variant::POOL_COLOR_ARRAY, sizeof(Color), "./core/pool_vector", pooled },
	};
	for (const auto &c : cases) {
		const String type_name = Variant::get_type_name(c.type);
		SCOPED_TRACE(text(type_name));
		// The smallest count whose bytes exceed 2^31. For 4-byte elements it is 536870912 + 1,
		// which is 2147483652 bytes. The division rounds down, so adding one passes the limit for
		// other sizes too: with 12 bytes it gives 178956971 elements and again 2147483652 bytes.
		const int64_t past = int64_t((uint64_t(1) << 31) / c.element_size) + 1;
		Array two;
		// A plain array of two nils is the source; constructing c.type from it gives a typed array
		// of two elements without a separate case for each type.
		two.resize(2);
		const Variant from = two;
		const Variant *argument = &from;
		Variant::CallError made;
		const Variant input = Variant::construct(c.type, &argument, 1, made);
		ASSERT_EQ(made.error, Variant::CallError::CALL_OK);

		// On an input and on a value the expression makes.
		const String expression = "[a.resize(" + String::from_int64(past) + "), a.size(), " + type_name + "().resize(" + String::from_int64(past) + ")]";
		// Counted before the node exists. The node, its tree and the instance are gone when the
		// step statement ends, so what remains above this number belongs to the outcome.
		const uint64_t blocks = Memory::get_live_blocks();
		ReportCapture capture;
		const Outcome o = step(expression_node(expression, 1), { input });
		EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << o.text;
		// Both refused calls yield Null. The size in the middle is asked for after the first
		// refusal and still finds the two elements.
		EXPECT_EQ(text(o.value.operator String()), "[Null, 2, Null]");
		// One report for each of the two resize calls.
		ASSERT_EQ(capture.count(), 2u);
		for (const ReportCapture::Report &report : capture.reports) {
			EXPECT_EQ(report.function, "resize");
			EXPECT_EQ(report.file, c.file);
			EXPECT_EQ(report.condition, c.condition);
		}
		EXPECT_EQ(input.operator Array().size(), 2);
		// Drops the three results, so that the count below sees only what the array itself still
		// holds.
		o.value.operator Array().clear();
		EXPECT_LE(Memory::get_live_blocks(), blocks + 1); // the result array's own block
	}
}

TEST_F(VisualScriptExpressionTest, InputsAreNamedAndTypedByTheCount) {
	Ref<VisualScriptExpression> e = make<VisualScriptExpression>();
	EXPECT_EQ(int(e->get("input_count")), 0);
	EXPECT_EQ(e->get_caption(), "Expression");
	EXPECT_EQ(e->get_category(), "operators");
	EXPECT_EQ(e->get_output_value_port_count(), 1);
	// Only port 0 exists, but the description does not depend on the index.
	EXPECT_EQ(e->get_output_value_port_info(5).name, "result");
	EXPECT_EQ(e->get_output_sequence_port_count(), 0);
	EXPECT_FALSE(e->has_input_sequence_port());

	// Inputs added to an empty list take this type, so a, b and c start as INT. Inputs added later
	// take the type of the last one present: c has become STRING by then, so d and e are STRING as
	// well.
	e->set("out_type", Variant::INT);
	e->set("input_count", 3);
	e->set("input_2/type", Variant::STRING);
	e->set("input_count", 5);
	std::vector<std::string> names;
	std::vector<int> types;
	for (int i = 0; i < e->get_input_value_port_count(); i++) {
		names.push_back(text(e->get_input_value_port_info(i).name));
		types.push_back(e->get_input_value_port_info(i).type);
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "a", "b", "c", "d", "e" }));
	EXPECT_EQ(types, (std::vector<int>{ Variant::INT, Variant::INT, Variant::STRING, Variant::STRING, Variant::STRING }));
	e->set("input_count", 1);
	EXPECT_EQ(e->get_input_value_port_count(), 1);

	// Past z come two letters; the range of the property is kept.
	e->set("input_count", 64);
	EXPECT_EQ(e->get_input_value_port_info(25).name, "z");
	EXPECT_EQ(e->get_input_value_port_info(26).name, "aa");
	EXPECT_EQ(e->get_input_value_port_info(27).name, "ab");
	// After the 26 single letters, 63 - 26 = 37 is left, which is 1 * 26 + 11: the second letter
	// of the alphabet followed by the twelfth.
	EXPECT_EQ(e->get_input_value_port_info(63).name, "bl");
	{
		ReportCapture capture;
		bool valid = true;
		// The count may be 0 to 64. A value outside is refused with a report and not clamped, so
		// the 64 inputs stay as they are.
		e->set("input_count", 65, &valid);
		EXPECT_FALSE(valid);
		EXPECT_EQ(int(e->get("input_count")), 64);
		e->set("input_count", -1, &valid);
		EXPECT_FALSE(valid);
		EXPECT_EQ(int(e->get("input_count")), 64);
		EXPECT_EQ(capture.count(), 2u);
	}
	// Back to two inputs, which makes index 7 below out of range and keeps the property list
	// short.
	e->set("input_count", 2);
	{
		ReportCapture capture;
		bool valid = true;
		e->set("input_7/name", "q", &valid);
		EXPECT_FALSE(valid);
		EXPECT_EQ(capture.count(), 1u);
		// The index is valid and only the last part of the name is unknown. That is refused
		// without a report, so the count stays at 1.
		e->set("input_0/other", 1, &valid);
		EXPECT_FALSE(valid);
		EXPECT_EQ(capture.count(), 1u);
	}

	std::vector<std::string> props;
	List<PropertyInfo> list;
	e->get_property_list(&list);
	// The entry named after the class marks where its own properties begin; what comes before it
	// is skipped.
	bool after_category = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "VisualScriptExpression") {
			after_category = true;
		} else if (after_category && props.size() < 8) {
			props.push_back(text(E->get().name));
		}
	}
	EXPECT_EQ(props, (std::vector<std::string>{ "expression", "out_type", "input_count", "sequenced", "input_0/type",
							 "input_0/name", "input_1/type", "input_1/name" }));
}

TEST_F(VisualScriptExpressionTest, AnInstanceReadsOnlyTheInputsItWasMadeWith) {
	Ref<VisualScriptExpression> e = expression_node("a", 1);
	// Made while the node has one input, and kept across the change below.
	NI *old_instance = e->create_instance(nullptr);
	old_instance->input_port_count = 1;
	// The node grows and is parsed again for a newer instance.
	e->set("input_count", 2);
	e->set("expression", "b");
	// Making this instance parses the node again, now for two inputs. It has done its work by then
	// and is freed unused.
	NI *newer = e->create_instance(nullptr);
	free_object(newer);

	const Variant a = 1;
	// The array has one element, while "b" would be the input at index 1. The older instance must
	// fail on its own port count of 1 and not read past the end.
	const Variant *in[1] = { &a };
	Variant result;
	Variant *out[1] = { &result };
	Variant::CallError error;
	String message;
	old_instance->step(in, out, NI::START_MODE_BEGIN_SEQUENCE, nullptr, error, message);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_FALSE(message.empty());
	free_object(old_instance);

	// A renamed input fails the next parse by its old name.
	Ref<VisualScriptExpression> r = expression_node("a + 1", 1);
	// The rename below has to be what breaks the text, so it is shown working first.
	EXPECT_EQ(int(step(r, { 1 }).value), 2);
	r->set("input_0/name", "x");
	EXPECT_EQ(step(r, { 1 }).text, "Invalid input identifier 'a'. For script variables, use self (locals are for inputs).");
}

TEST_F(VisualScriptExpressionTest, InAGraphItReadsItsPortsAndSelf) {
	{
		FlowGraph g;
		Ref<VisualScriptExpression> e = expression_node("a * 2 + b", 2);
		// With this set the node has a sequence output and takes its turn in the flow. Otherwise
		// it is evaluated only when another node asks for its value.
		e->set("sequenced", true);
		EXPECT_EQ(e->get_output_sequence_port_count(), 1);
		const int expr = g.add(e);
		Ref<VisualScriptReturn> ret = make<VisualScriptReturn>();
		ret->set_enable_return_value(true);
		const int r = g.add(ret);
		// Id 1 is the node from which the graph's flow starts; every graph here hangs its first
		// node on it.
		g.seq(1, 0, expr);
		g.seq(expr, 0, r);
		g.data(g.constant(5), 0, expr, 0);
		// Port 1 is left unconnected, so its default value is used: 5 * 2 + 7 = 17.
		e->set_default_input_value(1, 7);
		g.data(expr, 0, r, 0);
		const FlowCall c = g.call();
		EXPECT_EQ(c.error, Variant::CallError::CALL_OK) << c.text;
		EXPECT_EQ(int(c.value), 17);
	}
}

TEST_F(VisualScriptExpressionTest, SelfIsTheOwner) {
	{
		FlowGraph s;
		Ref<VisualScriptReturn> ret = make<VisualScriptReturn>();
		ret->set_enable_return_value(true);
		const int r = s.add(ret);
		s.seq(1, 0, r);
		// Not sequenced, so it runs when the return node needs its value.
		s.data(s.add(expression_node("self", 0)), 0, r, 0);
		Object *owner = new_object<Object>();
		owner->post_initialize();
		const FlowCall c = s.call(owner);
		EXPECT_EQ(c.value.operator Object *(), owner);
		free_object(owner);
	}
}

TEST_F(VisualScriptExpressionTest, AFailureInAGraphNamesTheNode) {
	{
		// A failing expression reports its text with the node's id.
		FlowGraph f;
		const int bad = f.add(expression_node("1 + \"x\"", 0));
		Ref<VisualScriptReturn> ret = make<VisualScriptReturn>();
		ret->set_enable_return_value(true);
		const int r = f.add(ret);
		f.seq(1, 0, r);
		f.data(bad, 0, r, 0);
		const FlowCall c = f.call();
		EXPECT_EQ(c.text, "Invalid operands to operator +: int and String.");
		// The return node is the one being stepped, but the failure is charged to the expression
		// that feeds it.
		EXPECT_EQ(c.line, bad);
	}
}

// ---- Random integer expressions against python3 ----

// The shared priorities: a smaller number binds tighter.
struct GenNode {
	std::string op; // "" for a leaf
	// Stays -1 for a leaf, which is below every operator's number, so a leaf never needs brackets.
	int priority = -1;
	bool unary = false;
	bool logical = false; // and, or, not: python gives operands, not truth values
	// Computed only for arithmetic, where it serves to reject trees. Comparisons and logic leave
	// it at 0.
	int64_t value = 0;
	std::string leaf;
	// A unary node uses a alone and leaves b null.
	std::unique_ptr<GenNode> a, b;
};

class ExpressionGenerator {
	// The seed is fixed and the sequence of mt19937 is laid down by the C++ standard, so each run
	// gets the same texts and a failure can be repeated.
	std::mt19937 rng{ 20261231 };

	int pick(int n) { return int(rng() % uint32_t(n)); }

	// Both bounds, plus and minus 2^40, are themselves excluded.
	static bool fits(int64_t v) { return v > -(int64_t(1) << 40) && v < (int64_t(1) << 40); }

public:
	// Integer arithmetic; false when a value leaves the range where both sides agree.
	std::unique_ptr<GenNode> arith(int p_depth, bool &r_ok) {
		std::unique_ptr<GenNode> n(new GenNode);
		if (p_depth == 0 || pick(10) < 3) {
			// Values 0 to 9 become that digit, 10 and 11 the two inputs. Their values must match
			// the ones eval passes and the ones the python program sets.
			const int k = pick(12);
			if (k == 10) {
				n->leaf = "a";
				n->value = 3;
			} else if (k == 11) {
				n->leaf = "b";
				n->value = 4;
			} else {
				n->leaf = std::to_string(k);
				n->value = k;
			}
			return n;
		}
		if (pick(5) == 0) {
			n->unary = true;
			const bool neg = pick(2);
			n->op = neg ? "-" : "~";
			n->priority = neg ? 1 : 0;
			n->a = arith(p_depth - 1, r_ok);
			n->value = neg ? -n->a->value : ~n->a->value;
			return n;
		}
		static const char *const ops[] = { "+", "-", "*", "<<", ">>", "&", "^", "|" };
		// Runs parallel to ops, and the switch below uses the same index. A new operator needs an
		// entry in both tables, a case there and a larger pick.
		static const int priorities[] = { 3, 3, 2, 4, 4, 5, 6, 7 };
		const int k = pick(8);
		n->op = ops[k];
		n->priority = priorities[k];
		n->a = arith(p_depth - 1, r_ok);
		n->b = arith(p_depth - 1, r_ok);
		const int64_t x = n->a->value, y = n->b->value;
		switch (k) {
			case 0:
				n->value = x + y;
				break;
			case 1:
				n->value = x - y;
				break;
			case 2:
				// This cannot overflow 64 bits at the depth of 3 used here: one level reaches at
				// most 9 << 8 = 2304, two levels 2304 * 2304 = 5308416, and the square of that is
				// about 2.8 * 10^13.
				n->value = x * y;
				break;
			case 3:
			case 4:
				// Python raises an error for a negative shift count, which would end its whole
				// run, so such trees are dropped along with large shifts.
				if (y < 0 || y > 8 || !(x > -(int64_t(1) << 30) && x < (int64_t(1) << 30))) {
					r_ok = false;
					return n;
				}
				// Multiplies because a left shift of a negative value is undefined before C++20: 3
				// << 2 is computed as 3 * 4 = 12.
				n->value = k == 3 ? x * (int64_t(1) << y) : x >> y;
				break;
			case 5:
				n->value = x & y;
				break;
			case 6:
				n->value = x ^ y;
				break;
			default:
				n->value = x | y;
				break;
		}
		if (!fits(n->value)) {
			// The flag is only ever cleared, so one bad value anywhere spoils the whole tree and
			// the caller throws it away.
			r_ok = false;
		}
		return n;
	}

	std::unique_ptr<GenNode> comparison(bool &r_ok) {
		if (pick(3) == 0) {
			return arith(3, r_ok);
		}
		std::unique_ptr<GenNode> n(new GenNode);
		static const char *const ops[] = { "==", "!=", "<", "<=", ">", ">=" };
		n->op = ops[pick(6)];
		n->priority = 8;
		// Both operands are plain arithmetic, so a comparison never has another one as its
		// operand. Python would read "a < b < c" as a chain, a < b and b < c, and not group it
		// from the left.
		n->a = arith(2, r_ok);
		n->b = arith(2, r_ok);
		return n;
	}

	std::unique_ptr<GenNode> logic(int p_depth, bool &r_ok) {
		if (p_depth == 0 || pick(3) == 0) {
			return comparison(r_ok);
		}
		std::unique_ptr<GenNode> n(new GenNode);
		n->logical = true;
		const int k = pick(3);
		if (k == 0) {
			n->unary = true;
			n->op = "not";
			n->priority = 11;
			n->a = logic(p_depth - 1, r_ok);
			return n;
		}
		n->op = k == 1 ? "and" : "or";
		n->priority = k == 1 ? 12 : 13;
		n->a = logic(p_depth - 1, r_ok);
		n->b = logic(p_depth - 1, r_ok);
		return n;
	}

	// With only the brackets the priorities need.
	static std::string print(const GenNode &p_node) {
		if (p_node.op.empty()) {
			return p_node.leaf;
		}
		if (p_node.unary) {
			const GenNode &c = *p_node.a;
			std::string inner = print(c);
			// A sign or "~" over a binary operand needs brackets: -(3 + 4) is -7, but "-3 + 4" is
			// 1. "not" binds looser than arithmetic and comparisons, so it needs them only over
			// "and" and "or".
			if (!c.op.empty() && !c.unary && (p_node.op != "not" || c.priority > p_node.priority)) {
				inner = "(" + inner + ")";
			}
			return p_node.op == "not" ? "not " + inner : p_node.op + inner;
		}
		std::string left = print(*p_node.a);
		std::string right = print(*p_node.b);
		// Equal priority needs no brackets on the left, because (8 - 3) - 2 and "8 - 3 - 2" group
		// alike.
		if (!p_node.a->op.empty() && !p_node.a->unary && p_node.a->priority > p_node.priority) {
			left = "(" + left + ")";
		}
		if (!p_node.a->op.empty() && p_node.a->unary && p_node.a->priority > p_node.priority) {
			left = "(" + left + ")"; // "not x" under and/or needs none; under others it is never made
		}
		// On the right equal priority does need them: 8 - (3 - 2) is 7, while "8 - 3 - 2" is 3.
		if (!p_node.b->op.empty() && !p_node.b->unary && p_node.b->priority >= p_node.priority) {
			right = "(" + right + ")";
		}
		if (!p_node.b->op.empty() && p_node.b->unary && p_node.b->op == "not") {
			right = "(" + right + ")"; // a binary operator never takes a bare "not" on its right
		}
		return left + " " + p_node.op + " " + right;
	}
};

TEST_F(VisualScriptExpressionTest, TenThousandRandomIntegerExpressionsAgreeWithPython) {
	ExpressionGenerator gen;
	std::vector<std::string> texts;
	std::vector<bool> logical;
	// Rejected trees are replaced, so exactly 10000 texts are compared.
	while (texts.size() < 10000) {
		bool ok = true;
		std::unique_ptr<GenNode> n = gen.logic(2, ok);
		if (!ok) {
			continue;
		}
		texts.push_back(ExpressionGenerator::print(*n));
		// Decides how the line is compared: by truth for logic and comparisons, by exact number
		// for arithmetic.
		logical.push_back(n->logical || n->priority == 8);
	}
	// A writable array, because mkdtemp replaces the X characters in place.
	char dir[] = "/tmp/vs_expr_XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string in_path = std::string(dir) + "/in.txt";
	const std::string out_path = std::string(dir) + "/out.txt";
	{
		// The inner scope closes the stream, which writes out its buffer before python opens the
		// file.
		std::ofstream in(in_path);
		for (size_t i = 0; i < texts.size(); i++) {
			in << (logical[i] ? "L " : "I ") << texts[i] << "\n";
		}
	}
	// Prints one answer for each line read, so answer i belongs to texts[i]. The letter in front
	// selects a truth value or a number.
	const std::string program = "import sys\n"
								"a, b = 3, 4\n"
								"for line in open(sys.argv[1]):\n"
								"    kind, text = line[0], line[2:].rstrip('\\n')\n"
								"    v = eval(text)\n"
								"    print(('true' if v else 'false') if kind == 'L' else int(v))\n";
	const std::string prog_path = std::string(dir) + "/eval.py";
	{
		std::ofstream prog(prog_path);
		prog << program;
	}
	const std::string command = "/usr/bin/python3 " + prog_path + " " + in_path + " > " + out_path;
	// Also fails when python stops on an exception, as it then exits with a nonzero status.
	ASSERT_EQ(std::system(command.c_str()), 0);
	std::ifstream out(out_path);
	std::string expected;
	int compared = 0;
	// Ends early if there are fewer answers than texts; the count checked after the loop turns
	// that into a failure.
	for (size_t i = 0; i < texts.size() && std::getline(out, expected); i++) {
		const Outcome o = eval(texts[i].c_str());
		ASSERT_EQ(o.error, Variant::CallError::CALL_OK) << texts[i] << ": " << o.text;
		std::string ours;
		if (logical[i]) {
			ours = !o.value.is_zero() ? "true" : "false";
		} else {
			ASSERT_EQ(o.value.get_type(), Variant::INT) << texts[i];
			ours = std::to_string(int64_t(o.value));
		}
		EXPECT_EQ(ours, expected) << texts[i];
		compared++;
	}
	EXPECT_EQ(compared, 10000);
	std::remove(in_path.c_str());
	std::remove(out_path.c_str());
	std::remove(prog_path.c_str());
	// A directory must be empty to be removed, so the three files go first.
	rmdir(dir);
}

TEST_F(VisualScriptExpressionTest, TheNodeIsOfferedAsOperatorsExpression) {
	VisualScriptLanguage *vs = VisualScriptLanguage::get_singleton();
	// The language may outlive this test and already know the path, so registration happens only
	// when it is missing.
	if (!vs->has_register_func("operators/expression")) {
		register_expression_node();
	}
	Ref<VisualScriptNode> n = vs->get_register_func("operators/expression")("operators/expression");
	ASSERT_TRUE(n.is_valid());
	EXPECT_EQ(n->get_class(), "VisualScriptExpression");
	EXPECT_EQ(int(n->get("input_count")), 0);
}

// A flat list of operators as long as a text may make, whose tree stays shallow: four
// levels of 24 operators each, about 780,000 characters. The reduction is linear in the
// list; reducing it by repeated searches takes minutes.
TEST_F(VisualScriptExpressionTest, AVeryLongFlatExpressionParses) {
	// Gives 25 copies of the part with 24 operators between them, without brackets.
	auto join = [](const std::string &p_part, const char *p_op) {
		std::string out = p_part;
		for (int i = 0; i < 24; i++) {
			out += p_op + p_part;
		}
		return out;
	};
	// The operators go from tight to loose, so each join groups as a unit. The length grows from 1
	// to 49, 1249, 31249 and 781249 characters. The tree gets at most 24 levels from each join, 96
	// in all and well below the limit.
	const std::string text_in = join(join(join(join("1", "*"), "+"), "&"), "|");
	ASSERT_GT(text_in.size(), 750000u);
	const Outcome o = eval(text_in.c_str());
	EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << o.text;
	// The products are 1, the sums 25, and "&" and "|" of equal numbers leave 25.
	EXPECT_EQ(int(o.value), 25);
	// The same reduction keeps its refusals: the first of them in reduction order wins.
	EXPECT_EQ(eval("a + not b * a not b").text, "Unexpected two consecutive operators.");
	EXPECT_EQ(eval("a not b + a").text, "Yet another parser bug....");
}

} // namespace
