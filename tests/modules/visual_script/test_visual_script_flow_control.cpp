// The flow-control nodes in small graphs on the executor: return, condition, while,
// sequence, the for-each iterator, switch and type cast, with and without a flow stack,
// and the paths they are offered under.

#include <algorithm>

#include "core/message_queue.h"
#include "core/project_settings.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/zvscript/zvscript.h"
#include "tests/modules/visual_script/visual_script_flow_graph.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"

using namespace visual_script_test;

namespace {

// Small graphs of flow-control nodes are run, and the log they write shows which branches were
// taken and in what order. Nodes are joined by seq for the flow and by data for values, starting
// at node 1; call then runs the graph and returns the value, error, message and failing node.
// Logger nodes record their name and, if they have an input, the value that reached it. Ports,
// properties and change signals are checked on the nodes directly. The type-cast suite extends the
// same fixture with compiled scripts.
typedef VisualScriptNodeInstance NI;

// Counts how often a signal reaches it, which lets a test tell a real change from setting the same
// value again.
class VisualScriptFlowWatch : public Reference {
	ZARVO_CLASS(VisualScriptFlowWatch, Reference);

public:
	int count = 0;
	void changed() { count++; }

protected:
	// The signal is connected by method name, so the method has to be bound to be found.
	static void register_methods() { ClassDB::bind_method("changed", &VisualScriptFlowWatch::changed); }
};

// An object that starts an iteration and then cannot go on: it has no "_iter_next".
class VisualScriptFlowHalfIterable : public Reference {
	ZARVO_CLASS(VisualScriptFlowHalfIterable, Reference);

public:
	bool _iter_init(const Array &p_state) {
		(void)p_state;
		// Accepts the start, so the iterator gets as far as the first element and fails only when
		// it asks for the next one.
		return true;
	}
	Variant _iter_get(const Variant &p_state) {
		(void)p_state;
		return 7;
	}

protected:
	static void register_methods() {
		ClassDB::bind_method("_iter_init", &VisualScriptFlowHalfIterable::_iter_init);
		ClassDB::bind_method("_iter_get", &VisualScriptFlowHalfIterable::_iter_get);
	}
};

class VisualScriptFlowControlTest : public VisualScriptFixture {
protected:
	static void SetUpTestSuite() {
		register_classes();
		if (!ClassDB::class_exists("VisualScriptSequence")) {
			ClassDB::register_class<VisualScriptTypeCast>();
			ClassDB::register_class<VisualScriptReturn>();
			ClassDB::register_class<VisualScriptCondition>();
			ClassDB::register_class<VisualScriptWhile>();
			ClassDB::register_class<VisualScriptIterator>();
			ClassDB::register_class<VisualScriptSequence>();
			ClassDB::register_class<VisualScriptSwitch>();
		}
		if (!ClassDB::class_exists("VisualScriptTestRunNode")) {
			ClassDB::register_class<VisualScriptTestRunNode>();
		}
		if (!ClassDB::class_exists("VisualScriptFlowWatch")) {
			ClassDB::register_class<VisualScriptFlowWatch>();
			ClassDB::register_class<VisualScriptFlowHalfIterable>();
		}
	}

	// Set only when this test created the singleton. The test that made one also frees it, and one
	// that already existed is left alone.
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
	void TearDown() override {
		if (queue) {
			// Pending messages are delivered before the queue goes, while the settings and the
			// language are still there.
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

// The node is given a plain pointer, so the caller keeps the returned Ref for as long as it reads
// the count.
Ref<VisualScriptFlowWatch> watch(const Ref<VisualScriptNode> &p_node) {
	Ref<VisualScriptFlowWatch> w = make<VisualScriptFlowWatch>();
	p_node->connect("ports_changed", w.ptr(), "changed");
	return w;
}

// Keeps the order of the list, because callers check which property follows which.
std::vector<std::string> property_names(const Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		names.push_back(text(E->get().name));
	}
	return names;
}

// ---- Return, condition, while, sequence ----

TEST_F(VisualScriptFlowControlTest, ReturnGainsItsValuePortWhenEnabledAndNotifiesOnlyChanges) {
	// A new return node passes no value: it has no input port until that is enabled, and no
	// sequence output ever, since the flow ends here.
	Ref<VisualScriptReturn> r = make<VisualScriptReturn>();
	EXPECT_EQ(r->get_input_value_port_count(), 0);
	EXPECT_EQ(r->get_output_sequence_port_count(), 0);
	EXPECT_TRUE(r->has_input_sequence_port());
	// The description is answered even while the port is absent.
	EXPECT_EQ(text(r->get_input_value_port_info(0).name), "result");
	Ref<VisualScriptFlowWatch> w = watch(r);
	r->set_enable_return_value(true);
	r->set_enable_return_value(true);
	// The second call sets what is already set and stays silent. The same holds for the type
	// below, which brings the total to 2.
	EXPECT_EQ(w->count, 1);
	r->set_return_type(Variant::VECTOR2);
	r->set_return_type(Variant::VECTOR2);
	EXPECT_EQ(w->count, 2);
	EXPECT_EQ(r->get_input_value_port_count(), 1);
	EXPECT_EQ(r->get_input_value_port_info(0).type, Variant::VECTOR2);
	r->set_name("leave");
	EXPECT_EQ(text(r->get_text()), "leave");
	EXPECT_EQ(text(r->get_category()), "flow_control");

	const PropertyInfo types = [&] {
		List<PropertyInfo> list;
		r->get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == "return_type") {
				return E->get();
			}
		}
		// If the property were missing, an empty description would come back and the checks on its
		// hint would fail.
		return PropertyInfo();
	}();
	EXPECT_EQ(types.hint, PROPERTY_HINT_ENUM);
	// An enum hint numbers its names by position, so this list has to follow the order of
	// Variant::Type: "int" is the third name and stands for 2, the value of Variant::INT.
	EXPECT_EQ(text(types.hint_string),
			"Any,bool,int,float,String,Vector2,Rect2,Vector3,Transform2D,Plane,Quat,AABB,Basis,Transform,Color,"
			"NodePath,RID,Object,Dictionary,Array,PoolByteArray,PoolIntArray,PoolRealArray,PoolStringArray,"
			"PoolVector2Array,PoolVector3Array,PoolColorArray");
	const std::vector<std::string> names = property_names(r.ptr());
	const auto enabled = std::find(names.begin(), names.end(), "return_enabled");
	ASSERT_NE(enabled, names.end());
	EXPECT_EQ(*(enabled + 1), "return_type");
}

TEST_F(VisualScriptFlowControlTest, AReturnEndsTheWholeFunctionFromInsideLoopsAndSequences) {
	{
		// Return with a value from a sequence's first port: the second never runs.
		FlowGraph g;
		Ref<VisualScriptSequence> s = make<VisualScriptSequence>();
		// Two ports, so that there is something left to run when the return on the first one ends
		// the function.
		s->set_steps(2);
		const int seq = g.add(s);
		Ref<VisualScriptReturn> r = make<VisualScriptReturn>();
		r->set_enable_return_value(true);
		const int ret = g.add(r);
		const int second = g.logger("second");
		g.seq(1, 0, seq);
		g.seq(seq, 0, ret);
		g.seq(seq, 1, second);
		g.data(g.constant(42), 0, ret, 0);
		const FlowCall c = g.call();
		EXPECT_EQ(c.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(int(c.value), 42);
		// The sequence would normally come back for port 1; an empty log shows that the return
		// dropped it as a waiting node.
		EXPECT_TRUE(g.log.empty());
	}
	{
		// Return without a value in a while body: nil, and the loop is never stepped again.
		FlowGraph g;
		const int loop = g.add(make<VisualScriptWhile>());
		const int body = g.logger("body");
		const int ret = g.add(make<VisualScriptReturn>());
		const int after = g.logger("after");
		g.seq(1, 0, loop);
		g.seq(loop, 0, body);
		g.seq(body, 0, ret);
		g.seq(loop, 1, after);
		// The condition never turns false, so only the return in the body can end this loop.
		g.data(g.constant(true), 0, loop, 0);
		const FlowCall c = g.call();
		EXPECT_EQ(c.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(c.value.get_type(), Variant::NIL);
		EXPECT_EQ(g.log, (std::vector<std::string>{ "body" }));
	}
}

// Truth here means "not zero" for the value's own type. An array counts by its size, so one
// holding a single 0 is true, and a string by being non-empty, so "false" is true as well.
TEST_F(VisualScriptFlowControlTest, ConditionTakesItsBranchThenDoneAndTruthIsNotZero) {
	const struct {
		Variant cond;
		bool connect_branches;
		std::vector<std::string> log;
	} cases[] = {
		{ Array(), true, { "false", "done" } },
		{ array_of({ 0 }), true, { "true", "done" } },
		{ String("false"), true, { "true", "done" } }, // any non-empty text is true
		{ 0.0, true, { "false", "done" } },
		{ Vector2(), true, { "false", "done" } },
		{ 3, false, { "done" } }, // an unconnected branch goes straight on
	};
	for (const auto &c : cases) {
		FlowGraph g;
		Ref<VisualScriptCondition> cond = make<VisualScriptCondition>();
		const int node = g.add(cond);
		g.seq(1, 0, node);
		// Without this the two branch ports stay open, and the node must still go on to port 2.
		if (c.connect_branches) {
			g.seq(node, 0, g.logger("true"));
			g.seq(node, 1, g.logger("false"));
		}
		g.seq(node, 2, g.logger("done"));
		g.data(g.constant(c.cond), 0, node, 0);
		EXPECT_EQ(g.call().error, Variant::CallError::CALL_OK);
		EXPECT_EQ(g.log, c.log) << text(String(c.cond));
	}
	Ref<VisualScriptCondition> cond = make<VisualScriptCondition>();
	EXPECT_EQ(text(cond->get_output_sequence_port_text(0)), "true");
	EXPECT_EQ(text(cond->get_output_sequence_port_text(1)), "false");
	// Every index other than 0 and 1 is named "done", even one past the last port.
	EXPECT_EQ(text(cond->get_output_sequence_port_text(7)), "done");
	EXPECT_EQ(text(cond->get_text()), "if (cond) is:  ");
	EXPECT_EQ(cond->get_input_value_port_info(0).type, Variant::BOOL);
}

TEST_F(VisualScriptFlowControlTest, WhileRepeatsWithFreshInputsUntilTheConditionFails) {
	FlowGraph g;
	// The lambdas below hold this by reference, so it has to live until the call is over.
	int counter = 0;
	const int loop = g.add(make<VisualScriptWhile>());
	const int body = g.logger("body", 1);
	const int exit = g.logger("exit", 1);
	// A source calls its function each time its value is asked for. That is how the test sees
	// whether inputs are read anew in each round.
	const int count = g.source([&counter]() { return counter; });
	const int test = g.source([&counter]() { return counter < 3; });
	Ref<VisualScriptTestRunNode> bump = make<VisualScriptTestRunNode>();
	// Returning 0 sends the flow to sequence port 0. Nothing is connected there, so the body ends
	// and the loop is stepped again.
	bump->step_func = [&counter](const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
		counter++;
		return 0;
	};
	const int inc = g.add(bump);
	g.seq(1, 0, loop);
	g.seq(loop, 0, body);
	g.seq(body, 0, inc);
	g.seq(loop, 1, exit);
	g.data(test, 0, loop, 0);
	g.data(count, 0, body, 0);
	g.data(count, 0, exit, 0);
	EXPECT_EQ(g.call().error, Variant::CallError::CALL_OK);
	// The body logs before the counter goes up, hence 0, 1 and 2. At 3 the condition fails, and
	// the exit reads the counter anew and gets 3.
	EXPECT_EQ(g.log, (std::vector<std::string>{ "body:0", "body:1", "body:2", "exit:3" }));
	Ref<VisualScriptWhile> w = make<VisualScriptWhile>();
	EXPECT_EQ(text(w->get_output_sequence_port_text(0)), "repeat");
	EXPECT_EQ(text(w->get_output_sequence_port_text(1)), "exit");
}

TEST_F(VisualScriptFlowControlTest, SequenceRunsItsPortsInOrderAndRefusesFewerThanOneStep) {
	FlowGraph g;
	Ref<VisualScriptSequence> s = make<VisualScriptSequence>();
	s->set_steps(3);
	const int seq = g.add(s);
	g.seq(1, 0, seq);
	for (int i = 0; i < 3; i++) {
		const int port_log = g.logger("port" + std::to_string(i), 1);
		g.seq(seq, i, port_log);
		// The node's value output holds the index of the running port, so each logger should see
		// its own number.
		g.data(seq, 0, port_log, 0);
	}
	EXPECT_EQ(g.call().error, Variant::CallError::CALL_OK);
	EXPECT_EQ(g.log, (std::vector<std::string>{ "port0:0", "port1:1", "port2:2" }));
	// A second call starts from the first port again.
	g.log.clear();
	g.call();
	// Only the count is checked: three entries again means that no position was carried over from
	// the first call.
	EXPECT_EQ(g.log.size(), 3u);

	// Port labels count from one, while the index on the value output counts from zero.
	EXPECT_EQ(text(s->get_output_sequence_port_text(2)), "3");
	EXPECT_EQ(s->get_output_value_port_info(0).type, Variant::INT);
	Ref<VisualScriptFlowWatch> w = watch(s);
	ReportCapture capture;
	s->set_steps(0);
	// Neither call may notify: 0 was refused, so the count is still 3 and this one changes
	// nothing.
	s->set_steps(3);
	EXPECT_EQ(s->get_steps(), 3);
	EXPECT_EQ(w->count, 0);
	EXPECT_EQ(conditions(capture), (std::vector<std::string>{ "Condition \"p_steps < 1\" is true." }));
	// The range of the hint is not the setter's.
	s->set_steps(100);
	// The setter has a lower bound of 1 but accepts more steps than the editor's hint offers.
	EXPECT_EQ(s->get_output_sequence_port_count(), 100);
	EXPECT_EQ(w->count, 1);
}

TEST_F(VisualScriptFlowControlTest, WithoutAFlowStackNoNodeIsComeBackTo) {
	{
		// The argument builds the graph without a flow stack. A node then runs the branch it picks
		// and is forgotten, so "done" is not reached after "true".
		FlowGraph g(true);
		const int cond = g.add(make<VisualScriptCondition>());
		g.seq(1, 0, cond);
		g.seq(cond, 0, g.logger("true"));
		g.seq(cond, 2, g.logger("done"));
		g.data(g.constant(true), 0, cond, 0);
		EXPECT_EQ(g.call().error, Variant::CallError::CALL_OK);
		EXPECT_EQ(g.log, (std::vector<std::string>{ "true" }));
	}
	{
		FlowGraph g(true);
		const int loop = g.add(make<VisualScriptWhile>());
		g.seq(1, 0, loop);
		g.seq(loop, 0, g.logger("body"));
		// With a stack this would loop forever; here the body runs once and the flow ends with it.
		g.data(g.constant(true), 0, loop, 0);
		EXPECT_EQ(g.call().error, Variant::CallError::CALL_OK);
		EXPECT_EQ(g.log, (std::vector<std::string>{ "body" }));
	}
	{
		FlowGraph g(true);
		Ref<VisualScriptSequence> s = make<VisualScriptSequence>();
		s->set_steps(3);
		const int seq = g.add(s);
		g.seq(1, 0, seq);
		for (int i = 0; i < 3; i++) {
			g.seq(seq, i, g.logger("port" + std::to_string(i)));
		}
		EXPECT_EQ(g.call().error, Variant::CallError::CALL_OK);
		// Only the first of the three ports runs, because going on to the next one needs a way
		// back to the sequence.
		EXPECT_EQ(g.log, (std::vector<std::string>{ "port0" }));
	}
}

// ---- Iterator ----

TEST_F(VisualScriptFlowControlTest, IteratorVisitsWhatTheValuesIterate) {
	// Inserted as "b" and then "a", so the expected log shows insertion order and not sorted keys.
	Dictionary keys;
	keys["b"] = 1;
	keys["a"] = 2;
	// A number n counts from 0 to n - 1. Vector2(2, 5) runs from 2 up to but not including 5.
	// Vector3(5, 0, -2) adds a step: 5, 3, 1, and the next value, -1, is past the end. After the
	// loop the output keeps the last element, or stays Null when there was none.
	const struct {
		Variant input;
		std::vector<std::string> log;
	} cases[] = {
		{ 3, { "each:0", "each:1", "each:2", "exit:2" } },
		{ 0, { "exit:Null" } },
		{ -2, { "exit:Null" } },
		{ Vector2(2, 5), { "each:2", "each:3", "each:4", "exit:4" } },
		{ Vector3(5, 0, -2), { "each:5", "each:3", "each:1", "exit:1" } },
		{ Vector3(1, 1, 1), { "exit:Null" } },
		{ String("abc"), { "each:a", "each:b", "each:c", "exit:c" } },
		{ keys, { "each:b", "each:a", "exit:a" } },
		{ array_of({ 4, "x" }), { "each:4", "each:x", "exit:x" } },
	};
	for (const auto &c : cases) {
		FlowGraph g;
		const int it = g.add(make<VisualScriptIterator>());
		const int each = g.logger("each", 1);
		const int exit = g.logger("exit", 1);
		g.seq(1, 0, it);
		g.seq(it, 0, each);
		g.seq(it, 1, exit);
		g.data(g.constant(c.input), 0, it, 0);
		g.data(it, 0, each, 0);
		// The exit reads the same output as the body, which shows what is left on it once the loop
		// is over.
		g.data(it, 0, exit, 0);
		EXPECT_EQ(g.call().error, Variant::CallError::CALL_OK);
		EXPECT_EQ(g.log, c.log) << text(String(c.input));
	}
}

TEST_F(VisualScriptFlowControlTest, IteratorFailuresNameTheInputsType) {
	// Leaves a Variant that still refers to an object already freed. Such a value has to be
	// refused by its type alone.
	Object *gone = new_object<Object>();
	const Variant freed = gone;
	free_object(gone);
	const struct {
		Variant input;
		const char *text;
	} cases[] = {
		{ Variant(), "Input type not iterable: Nil" },
		{ Color(1, 0, 0), "Input type not iterable: Color" },
		{ freed, "Input type not iterable: Object" }, // never called into
		{ Variant(make<VisualScriptFlowHalfIterable>()), "Iterator became invalid: Object" },
	};
	for (const auto &c : cases) {
		FlowGraph g;
		const int it = g.add(make<VisualScriptIterator>());
		const int each = g.logger("each", 1);
		g.seq(1, 0, it);
		g.seq(it, 0, each);
		g.data(g.constant(c.input), 0, it, 0);
		g.data(it, 0, each, 0);
		const FlowCall call = g.call();
		EXPECT_EQ(call.error, Variant::CallError::CALL_INVALID_METHOD);
		// The message carries the type's name, and its first words tell a value that cannot start
		// from one that started and then broke off.
		EXPECT_EQ(call.text, c.text);
		EXPECT_EQ(call.function, "run");
		EXPECT_EQ(call.line, it); // the failing node's id
	}
}

TEST_F(VisualScriptFlowControlTest, AnUnconnectedEachRunsThroughAndALoopBackRestarts) {
	{
		FlowGraph g;
		const int it = g.add(make<VisualScriptIterator>());
		const int exit = g.logger("exit", 1);
		g.seq(1, 0, it);
		g.seq(it, 1, exit);
		g.data(g.constant(array_of({ 1, 2, 3 })), 0, it, 0);
		g.data(it, 0, exit, 0);
		g.call();
		// Nothing hangs on the "each" port, but the iterator still steps through all three
		// elements, so 3 is left on the output.
		EXPECT_EQ(g.log, (std::vector<std::string>{ "exit:3" }));
	}
	{
		// The body loops back into the iterator's sequence input twice: each time the
		// iteration starts over from the first element.
		FlowGraph g;
		int rounds = 0;
		const int it = g.add(make<VisualScriptIterator>());
		const int each = g.logger("each", 1);
		Ref<VisualScriptTestRunNode> chooser = make<VisualScriptTestRunNode>();
		chooser->sequence_outputs = 2;
		// The first two rounds leave by port 0, which leads back into the iterator. Later rounds
		// leave by port 1, which is unconnected, so the body ends and the iterator goes on.
		chooser->step_func = [&rounds](const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &,
									 String &) { return ++rounds <= 2 ? 0 : 1; };
		const int again = g.add(chooser);
		g.seq(1, 0, it);
		g.seq(it, 0, each);
		g.seq(each, 0, again);
		g.seq(again, 0, it);
		g.data(g.constant(array_of({ 1, 2 })), 0, it, 0);
		g.data(it, 0, each, 0);
		const FlowCall c = g.call();
		EXPECT_EQ(c.error, Variant::CallError::CALL_OK) << c.text;
		// Rounds one and two log 1 and jump back. Round three logs 1 and ends normally, so the
		// iterator moves on to 2.
		EXPECT_EQ(g.log, (std::vector<std::string>{ "each:1", "each:1", "each:1", "each:2" }));
	}
}

TEST_F(VisualScriptFlowControlTest, ALoopBackLeavesNoWaitingNodeAboveTheReenteredOne) {
	// iterator -> condition -> body -> back into the iterator: the condition, pushed
	// above the iterator, must not still count as waiting when the restarted loop
	// reaches it again.
	FlowGraph g;
	int rounds = 0;
	const int it = g.add(make<VisualScriptIterator>());
	const int cond = g.add(make<VisualScriptCondition>());
	const int body = g.logger("body", 1);
	Ref<VisualScriptTestRunNode> chooser = make<VisualScriptTestRunNode>();
	chooser->sequence_outputs = 2;
	// Jumps back once, then lets the body end.
	chooser->step_func = [&rounds](const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &,
								 String &) { return ++rounds <= 1 ? 0 : 1; };
	const int again = g.add(chooser);
	const int done = g.logger("done");
	g.seq(1, 0, it);
	g.seq(it, 0, cond);
	g.seq(cond, 0, body);
	g.seq(body, 0, again);
	g.seq(again, 0, it);
	g.seq(it, 1, done);
	g.data(g.constant(true), 0, cond, 0);
	g.data(g.constant(array_of({ 1, 2 })), 0, it, 0);
	g.data(it, 0, body, 0);
	const FlowCall c = g.call();
	EXPECT_EQ(c.error, Variant::CallError::CALL_OK) << c.text;
	// A condition still counted as waiting would be met a second time and end the call with a
	// message.
	EXPECT_EQ(c.text, "");
	// The jump back happens after the first "body:1". The restarted loop then visits 1 and 2 in
	// full, and "done" comes once, since the interrupted run leaves nothing behind.
	EXPECT_EQ(g.log, (std::vector<std::string>{ "body:1", "body:1", "body:2", "done" }));
}

// ---- Switch ----

TEST_F(VisualScriptFlowControlTest, SwitchTakesTheFirstCaseOfTheSameTypeAndEqualValue) {
	const struct {
		Variant input;
		std::vector<std::string> log;
	} cases[] = {
		{ 2, { "case1", "done" } },
		{ 2.0, { "done" } }, // no conversion: an int case never matches a float
		{ 1, { "case0", "done" } },
		{ 5, { "done" } },
		{ 7, { "case2", "done" } }, // the first of two equal cases
	};
	for (const auto &c : cases) {
		FlowGraph g;
		Ref<VisualScriptSwitch> sw = make<VisualScriptSwitch>();
		sw->set("case_count", 4);
		for (int i = 0; i < 4; i++) {
			// Each case has a type of its own, stored under "case/" and its index; all four are
			// INT here.
			sw->set("case/" + String::from_int64(i), int(Variant::INT));
		}
		const int node = g.add(sw);
		g.seq(1, 0, node);
		const int values[4] = { 1, 2, 7, 7 };
		for (int i = 0; i < 4; i++) {
			g.seq(node, i, g.logger("case" + std::to_string(i)));
			// Value ports 0 to 3 take the values to compare with. The input comes after them, on
			// port 4.
			g.data(g.constant(values[i]), 0, node, i);
		}
		// The sequence ports are laid out the same way: one for each case and then "done". With n
		// cases, "done" is port n.
		g.seq(node, 4, g.logger("done"));
		g.data(g.constant(c.input), 0, node, 4);
		EXPECT_EQ(g.call().error, Variant::CallError::CALL_OK);
		EXPECT_EQ(g.log, c.log) << text(String(c.input));
	}
}

TEST_F(VisualScriptFlowControlTest, SwitchCasesAreDynamicPropertiesAndBadCountsAreRefused) {
	Ref<VisualScriptSwitch> sw = make<VisualScriptSwitch>();
	EXPECT_EQ(sw->get_output_sequence_port_count(), 1);
	EXPECT_EQ(sw->get_input_value_port_count(), 1);
	EXPECT_EQ(text(sw->get_output_sequence_port_text(0)), "done");
	EXPECT_EQ(text(sw->get_input_value_port_info(0).name), "input");
	EXPECT_TRUE(sw->has_mixed_ports());
	{
		// A case-less switch goes to "done" at once.
		FlowGraph g;
		// Without cases the input and "done" are both port 0, the only ones of their kind.
		const int node = g.add(sw);
		g.seq(1, 0, node);
		g.seq(node, 0, g.logger("done"));
		g.call();
		EXPECT_EQ(g.log, (std::vector<std::string>{ "done" }));
	}

	Ref<VisualScriptFlowWatch> w = watch(sw);
	sw->set("case_count", 5);
	for (int i = 0; i < 5; i++) {
		// Type numbers 1 to 5, so case 1 gets 2, which is Variant::INT. Shrinking to three cases
		// below drops the last two and keeps the rest.
		sw->set("case/" + String::from_int64(i), i + 1);
	}
	sw->set("case_count", 3);
	EXPECT_EQ(int(sw->get("case_count")), 3);
	EXPECT_EQ(int(sw->get("case/2")), 3);
	EXPECT_EQ(sw->get_input_value_port_info(1).type, Variant::INT);
	EXPECT_EQ(text(sw->get_input_value_port_info(1).name), " =");
	// An index past the cases is described as the input.
	EXPECT_EQ(text(sw->get_input_value_port_info(9).name), "input");
	// One notice for growing to 5, five for the types and one for shrinking to 3.
	EXPECT_EQ(w->count, 7);
	const std::vector<std::string> names = property_names(sw.ptr());
	const auto count = std::find(names.begin(), names.end(), "case_count");
	ASSERT_NE(count, names.end());
	EXPECT_EQ(std::vector<std::string>(count, count + 4),
			(std::vector<std::string>{ "case_count", "case/0", "case/1", "case/2" }));

	ReportCapture capture;
	bool valid = true;
	// Three cases remain, so index 7 is refused with a report.
	sw->set("case/7", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(capture.count(), 1);
	// A negative count is refused whole: no cases lost, nothing announced.
	sw->set("case_count", -1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(int(sw->get("case_count")), 3);
	EXPECT_EQ(w->count, 7);
	sw->set("case_count", 0);
	EXPECT_EQ(sw->get_output_sequence_port_count(), 1);
}

// ---- Type cast ----

class VisualScriptTypeCastTest : public VisualScriptFlowControlTest {
protected:
	static void SetUpTestSuite() {
		// This function hides the one of the base class and googletest calls only this one, so the
		// base registration has to be called by hand.
		VisualScriptFlowControlTest::SetUpTestSuite();
		ZVScriptTestEnvironment::ensure();
	}

	static Ref<ZVScript> compiled(const char *p_source, const char *p_path) {
		Ref<ZVScript> s;
		s.create_new();
		s->set_source_code(String::utf8(p_source));
		if (p_path) {
			// Later scripts name this one by its path in "extends", so a script serving as a base
			// needs one. The topmost script can do without.
			s->set_path(p_path);
		}
		// An expectation, as googletest's assertions can only be used in functions that return
		// void.
		EXPECT_EQ(s->reload(), OK) << p_source;
		return s;
	}

	// Casts p_input with p_cast; the log tells the branch, the output what passed.
	static std::vector<std::string> cast(const Ref<VisualScriptTypeCast> &p_cast, const Variant &p_input,
			FlowCall *r_call = nullptr) {
		FlowGraph g;
		const int node = g.add(p_cast);
		const int yes = g.logger("yes", 1);
		const int no = g.logger("no", 1);
		g.seq(1, 0, node);
		g.seq(node, 0, yes);
		g.seq(node, 1, no);
		g.data(g.constant(p_input), 0, node, 0);
		g.data(node, 0, yes, 0);
		// The output goes to both branches, so either log entry also shows the value. If the cast
		// itself fails, neither branch runs and the log is empty.
		g.data(node, 0, no, 0);
		const FlowCall c = g.call();
		if (r_call) {
			*r_call = c;
		}
		return g.log;
	}
};

TEST_F(VisualScriptTypeCastTest, ClassTestFollowsTheClassChain) {
	Ref<VisualScriptTypeCast> tc = make<VisualScriptTypeCast>();
	EXPECT_EQ(text(tc->get_text()), "Is Object?");
	Ref<Resource> res = make<Resource>();
	EXPECT_EQ(cast(tc, res).size(), 1u);
	// Only the start is compared, since the rest is the object's own text.
	EXPECT_EQ(cast(tc, res)[0].substr(0, 4), "yes:");
	tc->set_base_type("Reference");
	EXPECT_EQ(cast(tc, res)[0].substr(0, 4), "yes:");
	tc->set_base_type("Node");
	EXPECT_EQ(cast(tc, res), (std::vector<std::string>{ "no:Null" })); // the output stays nil
	EXPECT_EQ(tc->get_output_value_port_info(0).hint_string, "Node");
	EXPECT_EQ(int(tc->get_output_value_port_info(0).hint), 24);

	FlowCall call;
	// A value that is no object is an error and not a "no", so neither branch may run. The same
	// goes for the freed object below.
	EXPECT_TRUE(cast(tc, 5, &call).empty());
	EXPECT_EQ(call.text, "Instance is null");
	Object *gone = new_object<Object>();
	const Variant freed = gone;
	free_object(gone);
	EXPECT_TRUE(cast(tc, freed, &call).empty());
	EXPECT_EQ(call.text, "Instance is null");
}

TEST_F(VisualScriptTypeCastTest, ScriptTestComparesTheLoadedScriptAlongTheBaseChain) {
	Ref<ZVScript> base = compiled("extends Reference\n", "res://cast/base.zv");
	Ref<ZVScript> middle = compiled("extends \"res://cast/base.zv\"\n", "res://cast/middle.zv");
	Ref<ZVScript> top = compiled("extends \"res://cast/middle.zv\"\n", nullptr);
	// Checked first, because the cast below can succeed only by walking from top through middle to
	// base.
	ASSERT_EQ(top->get_base_script().ptr(), middle.ptr());
	Ref<Reference> obj = make<Reference>();
	obj->set_script(RefPtr::share(top.ptr()));

	Ref<VisualScriptTypeCast> tc = make<VisualScriptTypeCast>();
	tc->set_base_type("Node"); // ignored once a script is set
	tc->set_base_script("res://cast/base.zv");
	EXPECT_EQ(text(tc->get_text()), "Is base.zv?");
	EXPECT_EQ(cast(tc, obj)[0].substr(0, 4), "yes:");
	EXPECT_EQ(tc->guess_output_type(nullptr, 0).script.ptr(), base.ptr());
	// An object without a script has no chain to follow and takes "no", with the output left nil.
	EXPECT_EQ(cast(tc, make<Reference>()), (std::vector<std::string>{ "no:Null" }));

	// Not loaded at the moment of the step: "no", whatever the object carries.
	tc->set_base_script("res://cast/never_loaded.zv");
	EXPECT_EQ(cast(tc, obj), (std::vector<std::string>{ "no:Null" }));

	// A resource that can be found under the given path but is no script. This ends the call with
	// an error, unlike a path under which nothing is loaded.
	Ref<Resource> not_a_script = make<Resource>();
	not_a_script->set_path("res://cast/texture.tres");
	tc->set_base_script("res://cast/texture.tres");
	FlowCall call;
	EXPECT_TRUE(cast(tc, obj, &call).empty());
	EXPECT_EQ(call.text, "Script path is not a script: res://cast/texture.tres");
	obj->set_script(RefPtr());
}

// ---- Paths and classes ----

TEST_F(VisualScriptFlowControlTest, TheEightPathsMakeTheirNodes) {
	VisualScriptLanguage *lang = VisualScriptLanguage::get_singleton();
	// One path stands for all eight, since a single call registers them together.
	if (!lang->has_register_func("flow_control/while")) {
		register_flow_control_nodes();
	}
	const char *const paths[] = { "flow_control/return", "flow_control/return_with_value", "flow_control/condition",
		"flow_control/while", "flow_control/iterator", "flow_control/sequence", "flow_control/switch",
		"flow_control/type_cast" };
	// Matches paths entry by entry. Two paths make the same class and differ only in whether the
	// value port is enabled.
	const char *const classes[] = { "VisualScriptReturn", "VisualScriptReturn", "VisualScriptCondition",
		"VisualScriptWhile", "VisualScriptIterator", "VisualScriptSequence", "VisualScriptSwitch",
		"VisualScriptTypeCast" };
	for (int i = 0; i < 8; i++) {
		ASSERT_TRUE(lang->has_register_func(paths[i])) << paths[i];
		// The path is passed to the function as well, so one function may serve several paths.
		Ref<VisualScriptNode> n = lang->get_register_func(paths[i])(paths[i]);
		ASSERT_TRUE(n.is_valid());
		EXPECT_EQ(text(n->get_class()), classes[i]);
		EXPECT_TRUE(n->is_class("Resource"));
		EXPECT_FALSE(n->is_class("VisualScriptFunction"));
		EXPECT_EQ(text(n->get_category()), "flow_control");
	}
	EXPECT_EQ(lang->get_register_func("flow_control/return")("")->get_input_value_port_count(), 0);
	Ref<VisualScriptReturn> with_value =
			Ref<VisualScriptReturn>(Object::cast_to<VisualScriptReturn>(lang->get_register_func("flow_control/return_with_value")("").ptr()));
	ASSERT_TRUE(with_value.is_valid());
	EXPECT_TRUE(with_value->is_return_value_enabled());
	EXPECT_EQ(text(with_value->get_input_value_port_info(0).name), "result");

	// Made by class name and not by a path, the sequence still starts with one step, the least its
	// setter allows.
	Object *by_name = ClassDB::instance("VisualScriptSequence");
	ASSERT_NE(by_name, nullptr);
	Ref<VisualScriptSequence> seq = Ref<VisualScriptSequence>(Object::cast_to<VisualScriptSequence>(by_name));
	EXPECT_EQ(seq->get_steps(), 1);
}

} // namespace
