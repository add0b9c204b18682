// Running visual scripts: the instance's wiring, the executor's flow and data steps, its
// errors, suspended calls, and the instance's script interface.

#include <algorithm>
#include <set>
#include <string>

#include "modules/visual_script/visual_script_language.h"
#include "tests/modules/visual_script/visual_script_run_nodes.h"
#include "tests/modules/visual_script/visual_script_test_support.h"

using namespace visual_script_test;

namespace {

// Builds small node graphs in memory, attaches them to an object and calls them, then compares
// what the nodes saw with what was reported. The fixture supplies a function "run" whose start
// node has id 1. A test adds nodes, connects their sequence and data ports, and only then calls
// attach(), because bad connections and stack sizes are reported while the instance is created. A
// call goes through the owner's script instance, and lambdas placed in step_func stand for the
// nodes' behaviour and record values in the test's locals. Reports are checked through a
// ReportCapture that must be alive before the step expected to report.
typedef VisualScriptNodeInstance NI;

// Owns one language, one script and one owner object per test. Id 1 is taken by the start node, so
// the tests number their own nodes from 2.
class VisualScriptRunTest : public VisualScriptFixture {
protected:
	// Runs once, before the first fixture object is constructed, so the classes are registered by
	// the time the member initialiser below makes the script.
	static void SetUpTestSuite() {
		register_classes();
		ClassDB::register_class<VisualScriptTestRunNode>();
	}

	VisualScriptLanguage *language = nullptr;
	Ref<VisualScript> script = make<VisualScript>();
	// Null once a test has freed the owner itself, which tells TearDown to leave it alone.
	Object *owner = nullptr;
	Ref<VisualScriptFunction> entry;

	void SetUp() override {
		language = new_object<VisualScriptLanguage>();
		owner = new_object<Object>();
		owner->post_initialize();
		// Script errors carry this path as their file, and the flow stack test compares against
		// it.
		script->set_path("res://t.vs");
		script->add_function("run");
		entry = make<VisualScriptFunction>();
		script->add_node("run", 1, entry);
	}
	// The owner with its instance goes first, then the script, and the language they run under
	// goes last.
	void TearDown() override {
		if (owner) {
			free_object(owner);
		}
		// Dropped by hand, because members are destroyed only after TearDown returns, when the
		// language would already be gone.
		script = Ref<VisualScript>();
		free_object(language);
	}

	// Adds a scripted node and returns it, so that a test can set step_func and read steps. With
	// p_sequence_outputs at 0 it is a data node, stepped only when a sequenced node needs its
	// value. The port and memory counts are filled in before add_node, so the script receives a
	// node whose ports already exist.
	Ref<VisualScriptTestRunNode> node(int p_id, int p_sequence_outputs = 1, int p_inputs = 0, int p_outputs = 0,
			int p_working_memory = 0, const char *p_function = "run") {
		Ref<VisualScriptTestRunNode> n = make<VisualScriptTestRunNode>();
		n->sequence_outputs = p_sequence_outputs;
		n->value_inputs = p_inputs;
		n->value_outputs = p_outputs;
		n->working_memory = p_working_memory;
		script->add_node(p_function, p_id, n);
		return n;
	}

	// Setting the script creates the instance and wires its nodes. The cast is unchecked and holds
	// because the script set here is a VisualScript. The owner keeps the instance, so the pointer
	// must not be used after the owner is freed or its script is changed.
	VisualScriptInstance *attach() {
		owner->set_script(RefPtr::share(script.ptr()));
		return static_cast<VisualScriptInstance *>(owner->get_script_instance());
	}

	// Calls without arguments, so it suits functions that expect none. It needs an attached
	// script, as the instance pointer is not checked.
	Variant run(Variant::CallError &r_error, const char *p_method = "run") {
		return owner->get_script_instance()->call(p_method, nullptr, 0, r_error);
	}
};

// With room for three entries, nodes 1, 2 and 3 fill the flow stack and node 4 is the one too
// many. The call must end with nil and a single report, without ever stepping node 4.
TEST_F(VisualScriptRunTest, AChainLongerThanTheFlowStackStopsAtItsLastEntry) {
	entry->stack_size = 3;
	node(2);
	node(3);
	Ref<VisualScriptTestRunNode> fourth = node(4);
	script->sequence_connect("run", 1, 0, 2);
	script->sequence_connect("run", 2, 0, 3);
	script->sequence_connect("run", 3, 0, 4);
	attach();
	ReportCapture capture;
	Variant::CallError error;
	EXPECT_EQ(run(error).get_type(), Variant::NIL);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(fourth->steps, 0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Stack overflow with stack depth: 3");
	EXPECT_EQ(capture.last().function, "run");
	EXPECT_EQ(capture.last().file, "res://t.vs");
	// The line of a script report is a node id: here node 3, the last one that fitted.
	EXPECT_EQ(capture.last().line, 3);
	EXPECT_EQ(capture.last().kind, ERR_KIND_SCRIPT);
}

// A data node is stepped once for each sequenced node that reads it, not once per connection.
// Three connections leave the counter, yet it steps twice: node 2 reads 1 on both inputs and node
// 3 then reads 2.
TEST_F(VisualScriptRunTest, DataNodesStepOncePerReadingStep) {
	// A counter read by two sequenced nodes, and by both inputs of a third.
	Ref<VisualScriptTestRunNode> counter = node(10, 0, 0, 1);
	int count = 0;
	counter->step_func = [&count](const Variant **, Variant **p_out, NI::StartMode, Variant *, Variant::CallError &, String &) {
		*p_out[0] = ++count;
		return 0;
	};
	std::vector<int> seen;
	auto reader = [&seen](const Variant **p_in, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
		seen.push_back(int(*p_in[0]));
		seen.push_back(int(*p_in[1]));
		return 0;
	};
	node(2, 1, 2)->step_func = reader;
	node(3, 1, 2)->step_func = reader;
	script->sequence_connect("run", 1, 0, 2);
	script->sequence_connect("run", 2, 0, 3);
	script->data_connect("run", 10, 0, 2, 0);
	// The same output feeds both inputs of node 2. A step for each connection would give 1 and 2
	// here in place of 1 and 1.
	script->data_connect("run", 10, 0, 2, 1);
	script->data_connect("run", 10, 0, 3, 0);
	attach();
	Variant::CallError error;
	ReportCapture capture;
	run(error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(counter->steps, 2);
	// Node 3's second input is unconnected: its stored default (nil after the index error).
	EXPECT_EQ(seen, (std::vector<int>{ 1, 1, 2, 0 }));
}

TEST_F(VisualScriptRunTest, InstancesOfOneScriptRunTheirOwnNodesWhateverTheirBlock) {
	// A counter feeding a sequenced reader. Every instance after the first puts its nodes
	// in one block sized from the one before; the first made after the script grew has
	// more nodes than that block holds.
	std::vector<int> seen;
	// The count lives in working memory, not in a captured variable, so it grows between steps of
	// one call and shows whether a later call or another instance starts from old memory.
	Ref<VisualScriptTestRunNode> counter = node(10, 0, 0, 1, 1);
	counter->step_func = [](const Variant **, Variant **p_out, NI::StartMode, Variant *p_mem, Variant::CallError &, String &) {
		*p_mem = int(*p_mem) + 1;
		*p_out[0] = *p_mem;
		return 0;
	};
	auto reader = [&seen](const Variant **p_in, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
		seen.push_back(int(*p_in[0]));
		return 0;
	};
	node(2, 1, 1)->step_func = reader;
	script->sequence_connect("run", 1, 0, 2);
	script->data_connect("run", 10, 0, 2, 0);

	uint64_t blocks = 0;
	// Gives p_count new objects the same script, calls each one, then frees them all. The objects
	// are made first and called afterwards, so the instances exist side by side and any overlap in
	// their memory could show in the results.
	auto run_owners = [&blocks, this](int p_count, const std::vector<int> &p_ids) {
		std::vector<Object *> owners;
		for (int i = 0; i < p_count; i++) {
			Object *o = new_object<Object>();
			o->post_initialize();
			o->set_script(RefPtr::share(script.ptr()));
			owners.push_back(o);
		}
		// Collects node instance addresses across all owners. Three owners with three ids must
		// give nine different pointers, or two instances would be sharing a node.
		std::set<VisualScriptNodeInstance *> distinct;
		for (Object *o : owners) {
			VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(o->get_script_instance());
			for (int id : p_ids) {
				VisualScriptNodeInstance *n = instance->get_node_instance(id);
				ASSERT_NE(n, nullptr);
				EXPECT_EQ(n->id, id);
				distinct.insert(n);
			}
			Variant::CallError error;
			instance->call("run", nullptr, 0, error);
			EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
		}
		EXPECT_EQ(distinct.size(), owners.size() * p_ids.size());
		for (Object *o : owners) {
			free_object(o);
		}
		// Zero means no baseline has been taken yet, as in the first round. Later rounds must
		// return to the baseline, so every block the instances took has been given back.
		if (blocks) {
			EXPECT_EQ(Memory::get_live_blocks(), blocks);
		}
	};
	// The first run also makes what calls keep for good (names, the language's tables).
	run_owners(1, { 1, 2, 10 });
	blocks = Memory::get_live_blocks();
	run_owners(3, { 1, 2, 10 });
	// One value comes from the first round and three from the second. Each is 1, because every
	// instance counts from the start.
	EXPECT_EQ(seen, (std::vector<int>{ 1, 1, 1, 1 }));

	// The script now has four nodes where the earlier instances had three.
	node(3, 1, 1)->step_func = reader;
	script->sequence_connect("run", 2, 0, 3);
	script->data_connect("run", 10, 0, 3, 0);
	seen.clear();
	// Taken again because the new node and its connections belong to the script and stay allocated
	// after the owners are freed.
	blocks = Memory::get_live_blocks();
	run_owners(3, { 1, 2, 3, 10 });
	// Each call starts with fresh working memory and steps the counter once per reader.
	EXPECT_EQ(seen, (std::vector<int>{ 1, 2, 1, 2, 1, 2 }));
}

TEST_F(VisualScriptRunTest, LongChainsReadByManyNodesStepAlikeWhateverTheWalk) {
	// 400 data nodes in a chain, each one more than the one it reads, read whole by 400
	// sequenced nodes: more than the instance lays out in step orders, so the later
	// readers walk the chain as they step. Every reader sees the same, and every read
	// steps the whole chain again.
	const int chain = 400;
	const int readers = 400;
	// The start node and 400 readers make a flow of 401 entries, so 402 is enough to keep the flow
	// stack limit out of this test.
	entry->stack_size = readers + 2;
	int steps = 0;
	for (int i = 0; i < chain; i++) {
		// The first node gives 1 and each later one adds 1, so the last, id 1399, gives 400. The
		// ids start at 1000 to stay clear of the readers, which take 2 to 401.
		node(1000 + i, 0, i ? 1 : 0, 1)->step_func = [&steps, i](const Variant **p_in, Variant **p_out, NI::StartMode,
															 Variant *, Variant::CallError &, String &) {
			steps++;
			*p_out[0] = i ? int(*p_in[0]) + 1 : 1;
			return 0;
		};
		if (i) {
			script->data_connect("run", 1000 + i - 1, 0, 1000 + i, 0);
		}
	}
	std::vector<int> seen;
	for (int r = 0; r < readers; r++) {
		node(2 + r, 1, 1)->step_func = [&seen](const Variant **p_in, Variant **, NI::StartMode, Variant *,
											   Variant::CallError &, String &) {
			seen.push_back(int(*p_in[0]));
			return 0;
		};
		// Reader r has id 2 + r and follows the one before it: reader 5 is node 7 and hangs from
		// node 6, while reader 0 hangs from the start node.
		script->sequence_connect("run", r ? 1 + r : 1, 0, 2 + r);
		script->data_connect("run", 1000 + chain - 1, 0, 2 + r, 0);
	}
	attach();
	Variant::CallError error;
	run(error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(seen, std::vector<int>(readers, chain));
	// Each of the 400 readers steps all 400 chain nodes, 160000 steps in all. A smaller number
	// would mean a value was kept from one reader to the next.
	EXPECT_EQ(steps, chain * readers);
}

// Connects node 51 of "other" to an input of node 2 in "run". Creating the instance must report
// the connection and go on without it, so the call still succeeds, node 51 is never stepped and
// its 5 never arrives.
TEST_F(VisualScriptRunTest, ADataConnectionFromAnotherFunctionIsLeftOut) {
	// The other function's node has its own place in its own function's call memory.
	script->add_function("other");
	script->add_node("other", 50, make<VisualScriptFunction>());
	Ref<VisualScriptTestRunNode> source = node(51, 0, 0, 1, 0, "other");
	source->step_func = [](const Variant **, Variant **p_out, NI::StartMode, Variant *, Variant::CallError &, String &) {
		*p_out[0] = 5;
		return 0;
	};
	std::vector<Variant> seen;
	node(2, 1, 1)->step_func = [&seen](const Variant **p_in, Variant **, NI::StartMode, Variant *, Variant::CallError &,
									   String &) {
		seen.push_back(*p_in[0]);
		return 0;
	};
	script->sequence_connect("run", 1, 0, 2);
	script->data_connect("run", 51, 0, 2, 0);
	// Starts before attach(), since the connection is rejected while the instance is being wired,
	// not when the function is called.
	ReportCapture capture;
	attach();
	EXPECT_TRUE(capture.has_condition("Condition \"!vsfn.nodes.has(dc.from_node)\" is true. Continuing."));
	Variant::CallError error;
	run(error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(source->steps, 0);
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_NE(seen[0], Variant(5));
}

// Each row makes the node fail with one error code and checks the finished text. The detail counts
// arguments from zero for a bad argument, so 1 reads as "argument 2", but for a wrong argument
// count it is the expected number itself. A node's own text is kept and the explanation is joined
// to it with a space.
TEST_F(VisualScriptRunTest, ErrorsNameTheFailingNodeAndCompleteTheirText) {
	const struct {
		Variant::CallError::Error code;
		int detail;
		Variant::Type type;
		const char *text;
		const char *expected;
	} rows[] = {
		{ Variant::CallError::CALL_INVALID_METHOD, 0, Variant::NIL, "", "Invalid Call." },
		{ Variant::CallError::CALL_INVALID_METHOD, 0, Variant::NIL, "own", "own" },
		{ Variant::CallError::CALL_INVALID_ARGUMENT, 1, Variant::INT, "Bad:", "Bad: Cannot convert argument 2 to int." },
		{ Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 4, Variant::NIL, "", "Expected 4 arguments." },
		{ Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 2, Variant::NIL, "", "Expected 2 arguments." },
		{ Variant::CallError::CALL_INSTANCE_IS_NULL, 0, Variant::NIL, "x", "x Base Instance is null" },
	};
	// The failing node is a dependency: its id is the line.
	Ref<VisualScriptTestRunNode> failing = node(20, 0, 0, 1);
	node(2, 1, 1);
	script->sequence_connect("run", 1, 0, 2);
	script->data_connect("run", 20, 0, 2, 0);
	attach();
	for (const auto &row : rows) {
		// The behaviour is replaced while the instance stays attached, so the next step must use
		// the new lambda. It holds row by reference, which lasts because the call is made within
		// the same pass of the loop.
		failing->step_func = [&row](const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &r_error, String &r_text) {
			r_error.error = row.code;
			r_error.detail = row.detail;
			r_error.expected_type = row.type;
			r_text = row.text;
			return 0;
		};
		ReportCapture capture;
		Variant::CallError error;
		run(error);
		EXPECT_EQ(error.error, row.code) << row.expected;
		ASSERT_EQ(capture.count(), 1u) << row.expected;
		EXPECT_EQ(capture.last().condition, row.expected);
		EXPECT_EQ(capture.last().line, 20) << row.expected;
	}
}

// Errors found before any node runs come back only through the error argument and leave no report.
// For both wrong counts the detail holds the 2 arguments that "run" expects.
TEST_F(VisualScriptRunTest, ArgumentCountsAndUnknownFunctions) {
	entry->set("argument_count", 2);
	attach();
	const Variant a = 1;
	// Three entries, so that even the row passing one argument too many points at real values.
	const Variant *args[3] = { &a, &a, &a };
	const struct {
		const char *method;
		int count;
		Variant::CallError::Error code;
	} rows[] = {
		{ "nothing", 0, Variant::CallError::CALL_INVALID_METHOD },
		{ "run", 1, Variant::CallError::CALL_TOO_FEW_ARGUMENTS },
		{ "run", 3, Variant::CallError::CALL_TOO_MANY_ARGUMENTS },
		{ "run", 2, Variant::CallError::CALL_OK },
	};
	for (const auto &row : rows) {
		ReportCapture capture;
		Variant::CallError error;
		owner->get_script_instance()->call(row.method, args, row.count, error);
		EXPECT_EQ(error.error, row.code) << row.count;
		if (row.code == Variant::CallError::CALL_TOO_FEW_ARGUMENTS || row.code == Variant::CallError::CALL_TOO_MANY_ARGUMENTS) {
			EXPECT_EQ(error.detail, 2);
		}
		EXPECT_EQ(capture.count(), 0u) << row.count;
	}
}

// The modes recorded at the end tell a fresh entry from a return to a pushed one: the first step
// begins, the second continues after the push, and the third begins again because port 0 was left
// without the push bit.
TEST_F(VisualScriptRunTest, FlowStackPushesReturnAndGoBack) {
	// A pusher leaving port 1 (unconnected) with the push bit is stepped again at once to
	// continue; it then leaves port 0 for a node that goes back to it, and at its third
	// step it does not advance, which ends the call.
	Ref<VisualScriptTestRunNode> pusher = node(2, 2);
	// A plain pointer, because a Ref captured by the node's own step_func would make the node hold
	// itself and never be freed.
	VisualScriptTestRunNode *p = pusher.ptr();
	pusher->step_func = [p](const Variant **, Variant **, NI::StartMode p_mode, Variant *, Variant::CallError &, String &) {
		// The count already includes the current step, so this holds from the third step on and
		// keeps the two nodes from looping for ever.
		if (p->steps >= 3) {
			return int(NI::STEP_NO_ADVANCE_BIT);
		}
		return p_mode == NI::START_MODE_BEGIN_SEQUENCE ? (1 | NI::STEP_PUSH_STACK_BIT) : 0;
	};
	Ref<VisualScriptTestRunNode> back = node(3);
	back->step_func = [](const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
		return int(NI::STEP_GO_BACK_BIT);
	};
	script->sequence_connect("run", 1, 0, 2);
	script->sequence_connect("run", 2, 0, 3);
	attach();
	Variant::CallError error;
	ReportCapture capture;
	run(error);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(pusher->start_modes, (std::vector<int>{ NI::START_MODE_BEGIN_SEQUENCE, NI::START_MODE_CONTINUE_SEQUENCE,
										   NI::START_MODE_BEGIN_SEQUENCE }));
	EXPECT_EQ(back->steps, 1);
}

// Follows three suspended calls: one resumed by hand, one resumed by a signal, and one whose owner
// is freed first. Node 3 counts how often the flow got past the yield.
TEST_F(VisualScriptRunTest, AYieldResumesOnceAndAFreedOwnerRunsNothing) {
	Ref<VisualScriptTestRunNode> yielder = node(2, 1, 0, 0, 1);
	Array delivered;
	yielder->step_func = [&delivered](const Variant **, Variant **, NI::StartMode p_mode, Variant *p_mem, Variant::CallError &, String &) {
		// On resuming, the first working memory slot no longer holds the state but an Array of the
		// values delivered.
		if (p_mode == NI::START_MODE_RESUME_YIELD) {
			delivered = *p_mem;
			return 0;
		}
		// To yield, a node leaves a function state in its first working memory slot and returns
		// the yield bit. That state becomes the result of the call.
		Ref<VisualScriptFunctionState> state;
		state.create_new();
		*p_mem = state;
		return int(NI::STEP_YIELD_BIT);
	};
	Ref<VisualScriptTestRunNode> after = node(3);
	script->sequence_connect("run", 1, 0, 2);
	script->sequence_connect("run", 2, 0, 3);
	attach();
	Variant::CallError error;
	Ref<VisualScriptFunctionState> state = Ref<VisualScriptFunctionState>::from_variant(run(error));
	ASSERT_TRUE(state.is_valid());
	EXPECT_TRUE(state->is_valid());
	EXPECT_EQ(after->steps, 0);
	// The rest of the function runs inside resume(), so node 3 has been stepped by the time it
	// returns, and the state is used up.
	state->resume(Array());
	EXPECT_FALSE(state->is_valid());
	EXPECT_EQ(after->steps, 1);
	EXPECT_EQ(delivered.size(), 0);
	{
		ReportCapture capture;
		// A second resume must report and return nil without stepping node 3 again.
		EXPECT_EQ(state->resume(Array()).get_type(), Variant::NIL);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"function == StringName()\" is true. Returned: Variant()");
		EXPECT_EQ(capture.last().function, "resume");
	}
	EXPECT_EQ(after->steps, 1);

	// Through a signal: its arguments, then the bound ones, reach the node.
	Object *emitter = new_object<Object>();
	emitter->post_initialize();
	emitter->add_user_signal(MethodSignature("fired"));
	// A used state cannot be resumed again, so each part of the test calls "run" anew to get its
	// own.
	state = Ref<VisualScriptFunctionState>::from_variant(run(error));
	ASSERT_TRUE(state.is_valid());
	Array bound;
	bound.push_back(7);
	state->connect_to_signal(emitter, "fired", bound);
	emitter->emit_signal("fired", 5);
	EXPECT_EQ(ints(delivered), (std::vector<int>{ 5, 7 }));
	EXPECT_EQ(after->steps, 2);

	// The owner goes before the signal: nothing runs.
	state = Ref<VisualScriptFunctionState>::from_variant(run(error));
	ASSERT_TRUE(state.is_valid());
	state->connect_to_signal(emitter, "fired", Array());
	free_object(owner);
	// Cleared so that TearDown does not free the same object twice.
	owner = nullptr;
	emitter->emit_signal("fired", 9);
	// Still 2 from the earlier resumes, so the signal sent after the owner's end ran nothing.
	EXPECT_EQ(after->steps, 2);
	free_object(emitter);
}

// Node 2 is added with no working memory, so it has no slot in which to leave a function state.
// The yield bit alone must end the call with nil and a report that names the node.
TEST_F(VisualScriptRunTest, AYieldWithoutWorkingMemoryIsAnError) {
	node(2)->step_func = [](const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
		return int(NI::STEP_YIELD_BIT);
	};
	script->sequence_connect("run", 1, 0, 2);
	attach();
	ReportCapture capture;
	Variant::CallError error;
	EXPECT_EQ(run(error).get_type(), Variant::NIL);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition,
			"A node yielded without working memory, please read the docs on how to yield properly!");
	EXPECT_EQ(capture.last().line, 2);
}

// The exit bit ends the call at once, and the value in the first working memory slot of the
// exiting node becomes the function's result.
TEST_F(VisualScriptRunTest, ExitReturnsTheFirstWorkingMemory) {
	node(2, 1, 0, 0, 1)->step_func = [](const Variant **, Variant **, NI::StartMode, Variant *p_mem, Variant::CallError &, String &) {
		*p_mem = 42;
		return int(NI::STEP_EXIT_FUNCTION_BIT);
	};
	script->sequence_connect("run", 1, 0, 2);
	attach();
	Variant::CallError error;
	EXPECT_EQ(int(run(error)), 42);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
}

// Node 2 calls its own function again through the owner, so every level adds one script call until
// the language refuses the next one.
TEST_F(VisualScriptRunTest, CallsNestOnlyAsDeepAsTheLimit) {
	int depth = 0;
	int deepest = 0;
	Variant::CallError last;
	node(2)->step_func = [&](const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
		depth++;
		deepest = MAX(deepest, depth);
		Variant::CallError inner;
		owner->get_script_instance()->call("run", nullptr, 0, inner);
		// Only a refused call stores its error. The levels above it finish normally, so their
		// results leave the stored one in place.
		if (inner.error != Variant::CallError::CALL_OK) {
			last = inner;
		}
		depth--;
		return 0;
	};
	script->sequence_connect("run", 1, 0, 2);
	attach();
	ReportCapture capture;
	Variant::CallError error;
	run(error);
	// The call made by the test is level 1, so the deepest step equals the limit, and the refused
	// call never reaches the node.
	EXPECT_EQ(deepest, language->get_max_call_depth());
	EXPECT_EQ(last.error, Variant::CallError::CALL_INVALID_METHOD);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Stack overflow with call depth: 1024");
}

// With a limit of 3 the numbers would be: three steps, one for each level; one refusal, the first
// call of level 3; and three silent calls, the second calls of levels 3, 2 and 1.
TEST_F(VisualScriptRunTest, AfterAStopNoCallStartsUntilTheStoppedCallsReturn) {
	// Each call makes two more, as an engine loop over two listeners would. Past the limit
	// the deepest is refused; every call made before the calls then running have all
	// returned ends at once with null and no report, or the calls would double with each
	// level on the way back up.
	int steps = 0;
	int silent = 0;
	int refused = 0;
	node(2)->step_func = [&](const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
		steps++;
		for (int i = 0; i < 2; i++) {
			const int before = steps;
			Variant::CallError inner;
			const Variant result = owner->get_script_instance()->call("run", nullptr, 0, inner);
			if (inner.error != Variant::CallError::CALL_OK) {
				// A refused call carries an error. A silent one says CALL_OK, and only the
				// unchanged step count shows that nothing ran.
				refused++;
			} else if (steps == before) {
				silent++;
				EXPECT_EQ(result.get_type(), Variant::NIL);
			}
		}
		return 0;
	};
	script->sequence_connect("run", 1, 0, 2);
	attach();
	const int limit = language->get_max_call_depth();
	// The second round must give the same numbers, which shows that calls start again once the
	// outermost one has returned.
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		steps = silent = refused = 0;
		ReportCapture capture;
		Variant::CallError error;
		run(error);
		EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(steps, limit);
		EXPECT_EQ(refused, 1);
		// The second call of every level, the deepest's first excepted.
		EXPECT_EQ(silent, limit);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Stack overflow with call depth: " + std::to_string(limit));
	}
}

// Sizes that are too large or negative give one warning and are replaced by one that works, so the
// second node still runs. A size of 2 holds exactly the start node and node 2, and passes without
// a warning.
TEST_F(VisualScriptRunTest, FlowStackSizesOutsideTheRangeAreMadeSafe) {
	const struct {
		int size;
		bool warns;
		bool runs_second;
	} rows[] = { { 200000, true, true }, { -5, true, true }, { 2, false, true } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.size);
		entry->stack_size = row.size;
		Ref<VisualScriptTestRunNode> second = node(2);
		script->sequence_connect("run", 1, 0, 2);
		// Placed before attach(), because the size is checked when the instance is created. The
		// count is read before the call, so it covers only that check.
		ReportCapture capture;
		attach();
		EXPECT_EQ(capture.count(), row.warns ? 1u : 0u);
		if (row.warns) {
			EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
		}
		Variant::CallError error;
		run(error);
		EXPECT_EQ(second->steps, 1);
		// Dropping the instance and then node 2 lets the next row add the same id again and build
		// a new instance with its own stack size.
		owner->set_script(RefPtr());
		script->remove_node("run", 2);
	}
}

// The last argument of add_variable decides only whether the instance lists the variable. The
// hidden one is missing from that list but can still be set and read by name, and the script's own
// list has both. Unknown names make get and set return false.
TEST_F(VisualScriptRunTest, VariablesAndLocalsShareTheirSlots) {
	script->add_variable("shown", 1, true);
	script->add_variable("hidden", 2, false);
	VisualScriptInstance *instance = attach();
	List<PropertyInfo> listed;
	instance->get_property_list(&listed);
	ASSERT_EQ(listed.size(), 1);
	EXPECT_EQ(text(listed.front()->get().name), "shown");
	EXPECT_TRUE(listed.front()->get().usage & PROPERTY_USAGE_SCRIPT_VARIABLE);
	List<PropertyInfo> all;
	script->get_script_property_list(&all);
	EXPECT_EQ(all.size(), 2);
	for (const char *name : { "shown", "hidden" }) {
		EXPECT_TRUE(instance->set(name, 9)) << name;
		Variant value;
		EXPECT_TRUE(instance->get(name, value)) << name;
		EXPECT_EQ(int(value), 9) << name;
	}
	Variant value;
	EXPECT_FALSE(instance->get("none", value));
	EXPECT_FALSE(instance->set("none", 1));
	EXPECT_FALSE(instance->has_method("f_312843592"));
	EXPECT_TRUE(instance->has_method("run"));
}

// A function with no start node is reported when the instance is created and then behaves as if it
// did not exist, while the other functions of the script stay callable.
TEST_F(VisualScriptRunTest, AFunctionWithoutStartNodeIsSkipped) {
	script->add_function("broken");
	script->add_function("f_312843592");
	ReportCapture capture;
	VisualScriptInstance *instance = attach();
	// The hidden function is skipped without a word.
	EXPECT_EQ(reports(capture), (std::vector<std::string>{ "create: Condition \"function.node < 0\" is true. Continuing." }));
	EXPECT_FALSE(instance->has_method("f_312843592"));
	Variant::CallError error;
	run(error, "broken");
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	run(error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
}

// Compares three descriptions of the same functions: get_method_info, the script's method list and
// the instance's method list. They differ in which functions they name and in whether the flags
// follow the sequenced setting.
TEST_F(VisualScriptRunTest, MethodDescriptionsMarkUnsequencedFunctionsConst) {
	entry->set("argument_count", 2);
	entry->set("argument_1/type", int(Variant::INT));
	entry->set("argument_1/name", "a");
	entry->set("argument_2/name", "b");
	script->add_function("empty");
	script->add_function("f_312843592");
	script->add_node("f_312843592", 50, make<VisualScriptFunction>());
	VisualScriptInstance *instance = attach();
	for (bool sequenced : { true, false }) {
		// Changed after the instance was made, yet its method list must follow, so the flags have
		// to come from the node's current value and not from a copy taken at creation.
		entry->sequenced = sequenced;
		// An unsequenced function adds 8 to the usual 1, which gives 9.
		const uint32_t flags = sequenced ? 1u : 9u;
		const MethodSignature info = script->get_method_info("run");
		EXPECT_EQ(text(info.name), "run");
		ASSERT_EQ(info.arguments.size(), 2);
		EXPECT_EQ(info.arguments.front()->get().type, Variant::INT);
		EXPECT_EQ(text(info.arguments.back()->get().name), "b");
		EXPECT_EQ(info.flags, flags);

		List<MethodSignature> script_list;
		script->get_script_method_list(&script_list);
		std::vector<std::string> names;
		for (const List<MethodSignature>::Element *e = script_list.front(); e; e = e->next()) {
			names.push_back(text(e->get().name));
			// The script's list keeps the flags at 1 even when the function is unsequenced, unlike
			// the other two descriptions.
			EXPECT_EQ(e->get().flags, 1u);
		}
		// Functions list in the order of their interned names, which is the order the names
		// were first made in this process: compare as a set.
		std::sort(names.begin(), names.end());
		// "empty" has no start node and is left out here, while f_312843592 is named. The
		// instance's list below does the opposite.
		EXPECT_EQ(names, (std::vector<std::string>{ "f_312843592", "run" }));

		List<MethodSignature> instance_list;
		instance->get_method_list(&instance_list);
		names.clear();
		for (const List<MethodSignature>::Element *e = instance_list.front(); e; e = e->next()) {
			names.push_back(text(e->get().name));
			if (e->get().name == "run") {
				EXPECT_EQ(e->get().flags, flags);
			}
		}
		std::sort(names.begin(), names.end());
		EXPECT_EQ(names, (std::vector<std::string>{ "empty", "run" }));
	}
	// An unknown function gives a signature with an empty name.
	EXPECT_EQ(text(script->get_method_info("none").name), "");
}

// Two different factories are needed so that the registration test can tell which of them was kept
// under a shared name.
Ref<VisualScriptNode> make_run_node(const String &) {
	return make<VisualScriptTestRunNode>();
}
Ref<VisualScriptNode> make_function_node(const String &) {
	return make<VisualScriptFunction>();
}

TEST_F(VisualScriptRunTest, TheLanguageAnswersForVisualScripts) {
	EXPECT_EQ(text(language->get_name()), "VisualScript");
	EXPECT_EQ(text(language->get_extension()), "vs");
	List<String> extensions;
	// An entry already in the list shows that the language appends its extension and does not
	// clear what is there.
	extensions.push_back("x");
	language->get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 2);
	EXPECT_EQ(text(extensions.back()->get()), "vs");
	{
		ReportCapture capture;
		language->add_register_func("operators/expression", &make_run_node);
		// The second registration under a taken name is reported and ignored, so looking the name
		// up still gives the first factory.
		language->add_register_func("operators/expression", &make_function_node);
		EXPECT_EQ(reports(capture), (std::vector<std::string>{ "add_register_func: Condition \"register_funcs.has(p_name)\" is true." }));
		EXPECT_EQ(language->get_register_func("operators/expression"), &make_run_node);
	}
	// The second argument becomes the base type of the new script, and the first leaves no trace
	// in what is checked here.
	Ref<Script> made = language->get_template("Ignored", "Node");
	ASSERT_TRUE(made.is_valid());
	EXPECT_EQ(text(made->get_instance_base_type()), "Node");
	EXPECT_EQ(made->get_language(), language);
	// Without a debugger nothing is recorded and the breaks refuse.
	EXPECT_EQ(language->_call_stack, nullptr);
	EXPECT_FALSE(language->debug_break("x"));
	EXPECT_EQ(language->debug_get_stack_level_count(), 0);
	ReportCapture capture;
	// With no stack levels, even level 0 is out of range: the answer is -1 together with one
	// report.
	EXPECT_EQ(language->debug_get_stack_level_line(0), -1);
	EXPECT_EQ(capture.count(), 1u);
}

} // namespace
