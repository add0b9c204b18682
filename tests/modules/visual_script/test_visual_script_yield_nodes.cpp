// The yield nodes: their settings, captions and ports, the signal list they offer, and
// signal waits in small graphs: suspended, resumed with the signal's arguments, and the
// ways they fail. Frame and timer waits under a running tree are in scripts/yield*.zv.

#include "core/message_queue.h"
#include "core/project_settings.h"
#include "modules/visual_script/visual_script_yield_nodes.h"
#include "tests/modules/visual_script/visual_script_flow_graph.h"

using namespace visual_script_test;

namespace {

typedef VisualScriptNodeInstance NI;

// Serves as counter and as signal source. Connected to a node's "ports_changed", its count shows
// how many changes the node announced. Its own "poked" carries two arguments, which become two
// output ports on a signal wait, and "_hidden" is there to be left out of the offered list.
class VisualScriptYieldWatch : public Reference {
	ZARVO_CLASS(VisualScriptYieldWatch, Reference);

public:
	int count = 0;
	void changed() { count++; }

protected:
	static void register_methods() {
		ClassDB::bind_method("changed", &VisualScriptYieldWatch::changed);
		ClassDB::add_signal(get_class_static(),
				MethodSignature("poked", PropertyInfo(Variant::INT, "value"), PropertyInfo(Variant::STRING, "why")));
		ClassDB::add_signal(get_class_static(), MethodSignature("_hidden"));
	}
};

// Classes are registered once for the suite and stay registered, while the singletons are made
// before each test and freed after it, so no queued call or setting of theirs carries over into
// the next test.
class VisualScriptYieldTest : public VisualScriptFixture {
protected:
	static void SetUpTestSuite() {
		register_classes();
		// Registration is skipped when the class is already known, as it may be if another suite
		// ran earlier in the process. The two yield classes are registered together, so one check
		// stands for both.
		if (!ClassDB::class_exists("VisualScriptYield")) {
			ClassDB::register_class<VisualScriptYield>();
			ClassDB::register_class<VisualScriptYieldSignal>();
		}
		if (!ClassDB::class_exists("VisualScriptTestRunNode")) {
			ClassDB::register_class<VisualScriptTestRunNode>();
		}
		if (!ClassDB::class_exists("VisualScriptYieldWatch")) {
			ClassDB::register_class<VisualScriptYieldWatch>();
		}
		make<VisualScriptYieldWatch>();
	}

	// These three stay null when the singleton already existed. TearDown frees through them, so it
	// never frees a singleton that SetUp did not create.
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
			// Queued calls are delivered before the queue goes, and while the settings and the
			// language made in SetUp still exist. The three are freed in reverse order of
			// creation.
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

// Counting starts at the moment of connecting, so earlier setter calls leave no trace in count.
// The connection is given a raw pointer, so the caller keeps the returned reference for as long as
// it wants to count.
Ref<VisualScriptYieldWatch> watch(const Ref<VisualScriptNode> &p_node) {
	Ref<VisualScriptYieldWatch> w = make<VisualScriptYieldWatch>();
	p_node->connect("ports_changed", w.ptr(), "changed");
	return w;
}

PropertyInfo property(const Object *p_object, const char *p_name) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			return E->get();
		}
	}
	return PropertyInfo(Variant::NIL, "<none>");
}

struct StepResult {
	int ret = 0;
	Variant::CallError::Error error = Variant::CallError::CALL_OK;
	std::string text;
	// Working memory handed to the step. Still NIL after a failed step, it shows that no suspended
	// state was left behind.
	Variant memory;
};

// Runs one step of an instance directly, without a graph or a script. It passes a single input and
// no output array, so it suits steps that read at most input 0 and write no output. Left out, the
// input is NIL, which a signal wait sees as a null instance.
StepResult step(NI *p_instance, const Variant &p_input = Variant()) {
	StepResult r;
	const Variant *in[1] = { &p_input };
	Variant::CallError error;
	String message;
	r.ret = p_instance->step(in, nullptr, NI::START_MODE_BEGIN_SEQUENCE, &r.memory, error, message);
	r.error = error.error;
	r.text = text(message);
	return r;
}

TEST_F(VisualScriptYieldTest, WaitNodesShowTheirModeAndStoreTheTimeOnlyForTime) {
	Ref<VisualScriptYield> y = make<VisualScriptYield>();
	EXPECT_EQ(y->get_yield_mode(), VisualScriptYield::YIELD_FRAME);
	EXPECT_EQ(y->get_wait_time(), 1.0f);
	EXPECT_EQ(y->get_caption(), "Wait");
	EXPECT_EQ(y->get_text(), "Next Frame");
	EXPECT_EQ(y->get_category(), "functions");
	EXPECT_EQ(y->get_output_sequence_port_count(), 1);
	EXPECT_TRUE(y->has_input_sequence_port());
	// Zero usage means the time is neither saved nor shown while the mode has no use for it; the
	// mode itself is saved but kept out of the inspector.
	EXPECT_EQ(property(y.ptr(), "wait_time").usage, 0u);
	EXPECT_EQ(property(y.ptr(), "mode").usage, uint32_t(PROPERTY_USAGE_NOEDITOR));

	Ref<VisualScriptYieldWatch> w = watch(y);
	y->set_yield_mode(VisualScriptYield::YIELD_FRAME);
	EXPECT_EQ(w->count, 0); // the same mode announces nothing
	y->set_yield_mode(VisualScriptYield::YIELD_WAIT);
	EXPECT_EQ(w->count, 1);
	EXPECT_EQ(y->get_text(), "1 sec(s)");
	EXPECT_EQ(property(y.ptr(), "wait_time").usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	y->set_wait_time(0.25f);
	EXPECT_EQ(y->get_text(), "0.25 sec(s)");
	y->set_wait_time(0.25f);
	// One announcement came from the mode change and one from the first 0.25; setting the same
	// time again adds none.
	EXPECT_EQ(w->count, 2);
	y->set_yield_mode(VisualScriptYield::YIELD_PHYSICS_FRAME);
	EXPECT_EQ(y->get_text(), "Next Physics Frame");
	y->set_yield_mode(VisualScriptYield::YIELD_EXIT_FUNCTION);
	EXPECT_EQ(y->get_caption(), "Yield");
	EXPECT_EQ(y->get_text(), "");
	{
		// A mode without a wait is refused.
		ReportCapture capture;
		// One value above the modes and one below: each must add one report and leave the mode as
		// it was.
		y->set_yield_mode(4);
		y->set_yield_mode(-1);
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(y->get_yield_mode(), VisualScriptYield::YIELD_EXIT_FUNCTION);
	}

	const struct {
		const char *path;
		int mode;
	} paths[] = {
		{ "functions/wait/wait_frame", VisualScriptYield::YIELD_FRAME },
		{ "functions/wait/wait_physics_frame", VisualScriptYield::YIELD_PHYSICS_FRAME },
		{ "functions/wait/wait_time", VisualScriptYield::YIELD_WAIT },
		{ "functions/yield", VisualScriptYield::YIELD_EXIT_FUNCTION },
	};
	VisualScriptLanguage *vs = VisualScriptLanguage::get_singleton();
	if (!vs->has_register_func("functions/yield")) {
		register_visual_script_yield_nodes();
	}
	for (const auto &p : paths) {
		// The lookup returns a creating function, which is then called with the same path that
		// found it.
		Ref<VisualScriptNode> n = vs->get_register_func(p.path)(p.path);
		ASSERT_TRUE(n.is_valid()) << p.path;
		// The reference is to the base node type, so the mode is read by name, which also needs
		// the getter to be bound.
		EXPECT_EQ(int(n->call("get_yield_mode")), p.mode) << p.path;
	}
	Ref<VisualScriptNode> s = vs->get_register_func("functions/yield_signal")("functions/yield_signal");
	EXPECT_EQ(s->get_class(), "VisualScriptYieldSignal");
}

TEST_F(VisualScriptYieldTest, SignalWaitPortsCaptionsAndSignalList) {
	Ref<VisualScriptYieldSignal> y = make<VisualScriptYieldSignal>();
	const char *captions[] = { "WaitSignal", "WaitNodeSignal", "WaitInstanceSigna;" };
	for (int m = 0; m < 3; m++) {
		y->set_call_mode(m);
		EXPECT_EQ(y->get_caption(), captions[m]);
	}
	y->set_base_type("VisualScriptYieldWatch");
	y->set_signal("poked");
	// The loop above left mode 2 set, hence the single "instance" input. The outputs follow the
	// arguments of "poked": port 0 is "value", port 1 is "why".
	EXPECT_EQ(y->get_input_value_port_count(), 1);
	EXPECT_EQ(y->get_input_value_port_info(0).name, "instance");
	EXPECT_EQ(y->get_input_value_port_info(0).type, Variant::OBJECT);
	EXPECT_EQ(y->get_output_value_port_count(), 2);
	EXPECT_EQ(y->get_output_value_port_info(1).name, "why");
	EXPECT_EQ(y->get_text(), "  VisualScriptYieldWatch.poked()");
	{
		ReportCapture capture;
		// With two outputs the valid indexes are 0 and 1, so 2 is the first one past the end.
		EXPECT_EQ(y->get_output_value_port_info(2).type, Variant::NIL);
		EXPECT_EQ(capture.count(), 1u);
	}
	y->set_signal("nothing");
	EXPECT_EQ(y->get_output_value_port_count(), 0);

	// The list offered: sorted, nothing private, names without their ":" part.
	const String list = property(y.ptr(), "signal").hint_string;
	EXPECT_EQ(property(y.ptr(), "signal").hint, PROPERTY_HINT_ENUM);
	EXPECT_NE(list.find("poked"), -1);
	EXPECT_EQ(list.find("_hidden"), -1);
	Vector<String> names = list.split(",");
	Vector<String> sorted = names;
	sorted.sort();
	EXPECT_EQ(names, sorted);
	EXPECT_EQ(property(y.ptr(), "base_type").usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(property(y.ptr(), "node_path").usage, 0u);
	y->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
	EXPECT_EQ(property(y.ptr(), "base_type").usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
	EXPECT_EQ(property(y.ptr(), "node_path").usage, uint32_t(PROPERTY_USAGE_DEFAULT));

	// Connected when the path mode is already set, so the next call repeats the current mode and
	// must announce nothing.
	Ref<VisualScriptYieldWatch> w = watch(y);
	y->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
	EXPECT_EQ(w->count, 0);
	{
		ReportCapture capture;
		y->set_call_mode(3);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(y->get_call_mode(), VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
	}
	y->set_base_type("NoSuchClassAnywhere");
	{
		ReportCapture capture;
		EXPECT_EQ(property(y.ptr(), "signal").hint_string, "");
		// The number of reports for an unknown class is left open; at least one is required.
		EXPECT_GE(capture.count(), 1u);
	}
}

TEST_F(VisualScriptYieldTest, StepsThatCannotWaitFailTheCall) {
	// No scene tree runs the process here.
	NI *frame = make<VisualScriptYield>()->create_instance(nullptr);
	StepResult r = step(frame);
	EXPECT_EQ(r.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(r.text, "Main Loop is not SceneTree");
	EXPECT_EQ(r.memory.get_type(), Variant::NIL);
	free_object(frame);

	Ref<VisualScriptYieldSignal> y = make<VisualScriptYieldSignal>();
	y->set_call_mode(VisualScriptYieldSignal::CALL_MODE_INSTANCE);
	NI *instance_wait = y->create_instance(nullptr);
	r = step(instance_wait, Variant());
	EXPECT_EQ(r.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(r.text, "Supplied instance input is null.");

	// A signal the object does not have: the call fails, no state waits forever.
	Ref<VisualScriptYieldWatch> target = make<VisualScriptYieldWatch>();
	// Set on the running instance, past the node's own settings, so the same instance can be
	// stepped again with another signal name.
	static_cast<VisualScriptNodeInstanceYieldSignal *>(instance_wait)->signal = "nope";
	{
		ReportCapture capture;
		r = step(instance_wait, Variant(target.ptr()));
	}
	EXPECT_EQ(r.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(r.text, "Cannot wait for signal 'nope' of VisualScriptYieldWatch.");
	EXPECT_EQ(r.memory.get_type(), Variant::NIL);

	// A stored mode outside the known ones fails the step instead of waiting on nothing.
	static_cast<VisualScriptNodeInstanceYieldSignal *>(instance_wait)->call_mode = 7;
	r = step(instance_wait, Variant(target.ptr()));
	EXPECT_EQ(r.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(r.ret, 0);
	free_object(instance_wait);

	// Self on an owner that is no node, for a path.
	VisualScriptNodeInstanceYieldSignal path_wait;
	path_wait.call_mode = VisualScriptYieldSignal::CALL_MODE_NODE_PATH;
	r = step(&path_wait);
	EXPECT_EQ(r.text, "Base object is not a Node!");
}

// Runs a whole wait: the call suspends at node 10, the signal resumes it, and the logger, node 11,
// receives the arguments. Node 1 is the function's entry, and the constant supplying the target
// becomes node 12.
TEST_F(VisualScriptYieldTest, ASignalWaitResumesOnceWithTheSignalsArguments) {
	FlowGraph g;
	Ref<VisualScriptYieldSignal> y = make<VisualScriptYieldSignal>();
	y->set_call_mode(VisualScriptYieldSignal::CALL_MODE_INSTANCE);
	y->set_base_type("VisualScriptYieldWatch");
	y->set_signal("poked");
	const int wait = g.add(y);
	const int after = g.logger("after", 2);
	Ref<VisualScriptYieldWatch> target = make<VisualScriptYieldWatch>();
	g.seq(1, 0, wait);
	g.seq(wait, 0, after);
	g.data(g.constant(target), 0, wait, 0);
	g.data(wait, 0, after, 0);
	g.data(wait, 1, after, 1);

	// The owner is made here instead of using FlowGraph::call, which frees its own owner before
	// returning; this one has to outlive the call until the signal arrives.
	Object *owner = new_object<Object>();
	owner->post_initialize();
	owner->set_script(RefPtr::share(g.script.ptr()));
	Variant::CallError error;
	// The call returns at the wait, and its value is the function state, not a result of "run".
	// The empty log below confirms that the logger has not run yet.
	const Variant state = owner->get_script_instance()->call("run", nullptr, 0, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	Ref<VisualScriptFunctionState> s = Ref<VisualScriptFunctionState>::from_variant(state);
	ASSERT_TRUE(s.is_valid());
	EXPECT_TRUE(s->is_valid());
	EXPECT_TRUE(g.log.empty());

	// Resumption happens inside the emit, so the log can be checked right after it: 42 and
	// "because" pass through outputs 0 and 1 and give "after:42:because".
	target->emit_signal("poked", 42, "because");
	EXPECT_EQ(g.log, (std::vector<std::string>{ "after:42:because" }));
	target->emit_signal("poked", 43, "again");
	EXPECT_EQ(g.log.size(), 1u); // one wait, one resumption
	EXPECT_FALSE(s->is_valid());
	owner->set_script(RefPtr());
	free_object(owner);
}

} // namespace
