// Call, property and signal nodes: their ports, captions and refusals, and what their
// steps do to real objects and values when run in a small graph.

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <set>

#include "core/engine.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_language.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/2d/node_2d.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/visual_script/visual_script_run_nodes.h"
#include "tests/modules/visual_script/visual_script_test_support.h"

using namespace visual_script_test;

namespace {

typedef VisualScriptNodeInstance NI;
typedef VisualScriptFunctionCall FC;
typedef VisualScriptPropertySet PS;

// The result of one run of a test graph. The reader node at the end of the graph fills outputs,
// one entry per output port of the node under test, so an empty list means that the run stopped
// before the reader, or that the node has no outputs.
struct Outcome {
	std::vector<Variant> outputs;
	Variant::CallError::Error error = Variant::CallError::CALL_OK;
	std::string text; // the last report, empty when none
};

// Counts "ports_changed".
class VisualScriptFuncNodesWatch : public Reference {
	ZARVO_CLASS(VisualScriptFuncNodesWatch, Reference);

public:
	int count = 0;
	// Holds a two-element array for each "moved" call received, so a test can check how often the
	// signal came as well as the order and values of its arguments.
	Array heard;
	void changed() { count++; }
	void moved(const Variant &p_a, const Variant &p_b) {
		Array pair;
		pair.push_back(p_a);
		pair.push_back(p_b);
		heard.push_back(pair);
	}

protected:
	// The tests reach these methods by name, as signal targets in connect() and, for "changed", as
	// the function of a remote call, so they have to be bound.
	static void register_methods() {
		ClassDB::bind_method("changed", &VisualScriptFuncNodesWatch::changed);
		ClassDB::bind_method("moved", &VisualScriptFuncNodesWatch::moved);
	}
};

// A connected peer that keeps what is sent: the target and mode of each packet.
class VisualScriptRecordingPeer : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(VisualScriptRecordingPeer, NetworkedMultiplayerPeer);

public:
	struct Sent {
		int target = 0;
		TransferMode mode = TRANSFER_MODE_RELIABLE;
		std::string bytes;
	};
	std::vector<Sent> sent;
	// Target and mode are sticky: they are set ahead of a packet and hold until set again.
	// put_packet copies both into the Sent record, so a later change does not alter what was
	// recorded before.
	int target = 0;
	TransferMode mode = TRANSFER_MODE_RELIABLE;

	void set_transfer_mode(TransferMode p_mode) override { mode = p_mode; }
	TransferMode get_transfer_mode() const override { return mode; }
	void set_target_peer(int p_peer) override { target = p_peer; }
	int get_packet_peer() const override { return 1; }
	bool is_server() const override { return true; }
	void poll() override {}
	// Id 1 together with is_server() makes this the server side, and the status below is connected
	// from the start. No handshake is played, which is why the test announces its remote peers by
	// hand with _add_peer.
	int get_unique_id() const override { return 1; }
	void set_refuse_new_connections(bool) override {}
	bool is_refusing_new_connections() const override { return false; }
	ConnectionStatus get_connection_status() const override { return CONNECTION_CONNECTED; }
	int get_available_packet_count() const override { return 0; }
	Error get_packet(const uint8_t **, int &) override { return ERR_UNAVAILABLE; }
	Error put_packet(const uint8_t *p_buffer, int p_size) override {
		Sent s;
		s.target = target;
		s.mode = mode;
		// The buffer belongs to the caller, so its bytes are copied. The size is passed along
		// because packet data may contain zero bytes, where a plain C string copy would stop.
		s.bytes.assign(reinterpret_cast<const char *>(p_buffer), size_t(p_size));
		sent.push_back(s);
		return OK;
	}
	int get_max_packet_size() const override { return 1 << 16; }
};

// The servers and a running tree, for nodes that must be inside one.
struct TreeServers {
	// Non-null when start() had to make the engine itself. An engine that was there before belongs
	// to someone else, and stop() leaves it alone.
	Engine *own_engine = nullptr;
	VisualServerRaster *vs = nullptr;
	PhysicsServer *physics = nullptr;
	SceneTree *tree = nullptr;

	// The order matters: the dummy rasterizer must be current before the visual server is made on
	// it, and both servers must be running before the tree, whose root viewport uses them.
	void start() {
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		physics = new_object<PhysicsServerSW>();
		physics->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
	}
	// Takes everything down in the reverse order of start(), so the tree goes while the servers it
	// uses still exist. A node that a test frees itself must be out of the tree before this call,
	// since the tree takes its remaining nodes along.
	void stop() {
		tree->finish();
		free_object(tree);
		physics->finish();
		free_object(physics);
		vs->finish();
		free_object(vs);
		if (own_engine) {
			free_object(own_engine);
		}
	}
};

class VisualScriptFuncNodesTest : public VisualScriptRuntimeFixture {
protected:
	// gtest runs this for this fixture and again for the death test fixture derived from it, while
	// the class registry lasts as long as the process. The class_exists checks keep the second
	// pass from registering the same classes twice.
	static void SetUpTestSuite() {
		register_classes();
		if (!ClassDB::class_exists("VisualScriptFunctionCall")) {
			ClassDB::register_class<VisualScriptFunctionCall>();
			ClassDB::register_class<VisualScriptPropertySet>();
			ClassDB::register_class<VisualScriptPropertyGet>();
			ClassDB::register_class<VisualScriptEmitSignal>();
		}
		if (!ClassDB::class_exists("VisualScriptTestRunNode")) {
			ClassDB::register_class<VisualScriptTestRunNode>();
		}
		if (!ClassDB::class_exists("VisualScriptFuncNodesWatch")) {
			ClassDB::register_class<VisualScriptFuncNodesWatch>();
			VisualScriptRecordingPeer::register_class_entry();
		}
		// The scene classes' entries are made by their first object and kept for the run.
		Node2D *warm = new_object<Node2D>();
		warm->post_initialize();
		free_object(warm);
		// A tree and the multiplayer layer once, before any test counts blocks.
		ProjectSettings *own_settings = ProjectSettings::get_singleton() ? nullptr : new_object<ProjectSettings>();
		// A null pointer here means that the singleton existed already and is not ours to free;
		// own_settings follows the same rule.
		MessageQueue *own_queue = MessageQueue::get_singleton() ? nullptr : new_object<MessageQueue>();
		TreeServers servers;
		servers.start();
		Ref<MultiplayerAPI> api;
		api.create_new();
		servers.stop();
		// Messages still waiting are dispatched before the queue is freed. The queue goes before
		// the settings, in reverse order of their making.
		if (own_queue) {
			own_queue->flush();
			free_object(own_queue);
		}
		if (own_settings) {
			free_object(own_settings);
		}
	}

	// A script of base p_base whose "run" feeds p_inputs to p_node and records its
	// outputs; p_setup adds to the script before p_owner takes it.
	Ref<VisualScript> graph(const Ref<VisualScriptNode> &p_node, const std::vector<Variant> &p_inputs, Outcome &r_run,
			const char *p_base = "Node2D", const std::function<void(VisualScript *)> &p_setup = nullptr) {
		// The graph has four nodes: 1 is the function entry, 10 the source of the inputs, 3 the
		// node under test and 4 the reader of its outputs. Sequence runs 1 to 3 to 4, and data
		// runs 10 to 3 to 4, port by port with equal indices.
		Ref<VisualScript> script = make<VisualScript>();
		script->set_path("res://func_nodes.vs");
		script->set_instance_base_type(p_base);
		script->add_function("run");
		// Runs before the nodes go in, because a node may take its ports from the script. A signal
		// node, for example, has input ports only once its signal is declared, and those ports are
		// counted on by the data connections below.
		if (p_setup) {
			p_setup(script.ptr());
		}
		script->add_node("run", 1, make<VisualScriptFunction>());
		Ref<VisualScriptTestRunNode> source = make<VisualScriptTestRunNode>();
		// With no sequence port connected, the source is not a step of its own. It is evaluated
		// when the node under test asks for its inputs.
		source->sequence_outputs = 0;
		source->value_outputs = int(p_inputs.size());
		// The values are captured by copy because the script outlives this call: some tests pass a
		// temporary list here and run the graph later.
		source->step_func = [p_inputs](const Variant **, Variant **p_out, NI::StartMode, Variant *, Variant::CallError &,
									String &) {
			for (size_t i = 0; i < p_inputs.size(); i++) {
				*p_out[i] = p_inputs[i];
			}
			return 0;
		};
		script->add_node("run", 10, source);
		script->add_node("run", 3, p_node);
		// Read after the node has joined the script, since the script can affect its ports. The
		// count is fixed from here on, both for the reader's inputs and for its step.
		const int outputs = p_node->get_output_value_port_count();
		Ref<VisualScriptTestRunNode> reader = make<VisualScriptTestRunNode>();
		reader->value_inputs = outputs;
		// r_run is captured by reference, so the Outcome given to graph() has to live for as long
		// as the script may still be run.
		reader->step_func = [&r_run, outputs](const Variant **p_in, Variant **, NI::StartMode, Variant *,
									Variant::CallError &, String &) {
			for (int i = 0; i < outputs; i++) {
				r_run.outputs.push_back(*p_in[i]);
			}
			return 0;
		};
		script->add_node("run", 4, reader);
		// A node without a sequence port, such as a getter or a const built-in method, cannot be
		// stepped to. The entry then leads straight to the reader, and the node is evaluated
		// because the reader needs its outputs.
		if (p_node->has_input_sequence_port()) {
			script->sequence_connect("run", 1, 0, 3);
			script->sequence_connect("run", 3, 0, 4);
		} else {
			script->sequence_connect("run", 1, 0, 4);
		}
		for (size_t i = 0; i < p_inputs.size(); i++) {
			script->data_connect("run", 10, int(i), 3, int(i));
		}
		for (int i = 0; i < outputs; i++) {
			script->data_connect("run", 3, i, 4, i);
		}
		return script;
	}

	// Runs the node once on p_owner and returns what came of it. A new script and a new instance
	// are built for each call, so a test may change the node's settings between two runs and see
	// them take effect.
	Outcome run(const Ref<VisualScriptNode> &p_node, const std::vector<Variant> &p_inputs, Object *p_owner,
			const char *p_base = "Node2D") {
		Outcome result;
		Ref<VisualScript> script = graph(p_node, p_inputs, result, p_base);
		p_owner->set_script(RefPtr::share(script.ptr()));
		// Opened after the graph is built and the script is set, so that the text kept below comes
		// from the run itself.
		ReportCapture capture;
		Variant::CallError error;
		p_owner->get_script_instance()->call("run", nullptr, 0, error);
		result.error = error.error;
		if (capture.count()) {
			result.text = capture.last().condition;
		}
		// Ends the script instance before returning, as its reader step holds a reference to the
		// local result. It also leaves the owner free to take the script of the next run.
		p_owner->set_script(RefPtr());
		return result;
	}
};

// The caller owns the node until add_child hands it to a parent. Freeing a parent frees its
// children too, which is why the tests free the owner and not its child.
Node2D *new_node2d(const char *p_name) {
	Node2D *node = new_object<Node2D>();
	node->post_initialize();
	node->set_name(p_name);
	return node;
}

// The function is set last, when the mode and base type it is to be looked up in are already
// there. That lookup gives the argument count and the number of defaults that the port tests rely
// on.
Ref<FC> call_node(int p_mode, const char *p_function, const char *p_base = "Object") {
	Ref<FC> n = make<FC>();
	n->set_call_mode(p_mode);
	n->set_base_type(p_base);
	n->set_function(p_function);
	return n;
}

// ---- Function calls ----

TEST_F(VisualScriptFuncNodesTest, CallPortsFollowTheModeTheMethodAndItsDefaults) {
	// A node with no function still has a result port and both sequence ports, and its caption is
	// just the two-space prefix of self mode with empty brackets.
	Ref<FC> fresh = make<FC>();
	EXPECT_EQ(fresh->get_input_value_port_count(), 0);
	EXPECT_EQ(fresh->get_output_value_port_count(), 1);
	EXPECT_TRUE(fresh->has_input_sequence_port());
	EXPECT_EQ(fresh->get_output_sequence_port_count(), 1);
	EXPECT_EQ(text(fresh->get_caption()), "  ()");
	EXPECT_TRUE(fresh->get_text().empty());
	EXPECT_EQ(text(fresh->get_category()), "functions");

	// Object.connect: five arguments, two defaults, a result.
	Ref<FC> connect = call_node(FC::CALL_MODE_INSTANCE, "connect");
	EXPECT_EQ(connect->get_use_default_args(), 2);
	// One port for the instance plus the arguments that are not left to their defaults: 1 + 5 - 2
	// = 4.
	EXPECT_EQ(connect->get_input_value_port_count(), 1 + 5 - 2);
	EXPECT_EQ(connect->get_output_value_port_count(), 2); // the instance passed on, then the result
	EXPECT_EQ(text(connect->get_input_value_port_info(0).name), "instance");
	EXPECT_EQ(text(connect->get_caption()), "  Object.connect()");
	// Calling a chosen peer adds a port for its id, giving 5 in all. In instance mode it comes
	// after the instance, at index 1, and moves the method's own arguments up to start at index 2.
	connect->set_rpc_call_mode(FC::RPC_UNRELIABLE_TO_ID);
	EXPECT_EQ(connect->get_input_value_port_count(), 1 + 1 + 5 - 2);
	EXPECT_EQ(text(connect->get_input_value_port_info(1).name), "peer_id");
	EXPECT_EQ(connect->get_input_value_port_info(2).type, Variant::NIL);
	EXPECT_EQ(text(connect->get_text()), "RPC");
	// A negative or outsized count of defaults never takes the ports outside the method's.
	connect->set_use_default_args(-1000000);
	EXPECT_EQ(connect->get_input_value_port_count(), 1 + 1 + 5);
	// The upper limit is the number of arguments, not the number that have defaults: all five
	// argument ports go, leaving the instance and the peer id. The negative count above acts as 0
	// and shows all five, so 7 ports.
	connect->set_use_default_args(1000000);
	EXPECT_EQ(connect->get_input_value_port_count(), 1 + 1);

	// In self mode the peer port comes first.
	Ref<FC> self_rpc = call_node(FC::CALL_MODE_SELF, "get_name");
	self_rpc->set_rpc_call_mode(FC::RPC_RELIABLE_TO_ID);
	EXPECT_EQ(text(self_rpc->get_input_value_port_info(0).name), "peer_id");

	// Variable arguments: ten more, all defaulted, so none has a port.
	Ref<FC> vararg = call_node(FC::CALL_MODE_INSTANCE, "call");
	EXPECT_EQ(vararg->get_use_default_args(), 10);
	Dictionary cache = vararg->_get_argument_cache();
	const Array args = cache["args"];
	// The ten added arguments are at the end of the list, so indexing from the end finds them
	// whether or not the method declares arguments of its own in front.
	ASSERT_GE(args.size(), 10);
	Dictionary first = args[args.size() - 10];
	Dictionary last = args[args.size() - 1];
	EXPECT_EQ(text(String(first["name"])), "arg0");
	EXPECT_EQ(text(String(last["name"])), "arg9");
	EXPECT_EQ(vararg->get_input_value_port_count(), 1);

	// A built-in method of a value: its own base port, and no sequence for a const one.
	Ref<FC> length = make<FC>();
	length->set_call_mode(FC::CALL_MODE_BASIC_TYPE);
	length->set_basic_type(Variant::VECTOR2);
	length->set_function("length");
	EXPECT_EQ(text(length->get_caption()), "Vector2.length()");
	EXPECT_EQ(text(length->get_input_value_port_info(0).name), "vector2");
	EXPECT_EQ(length->get_input_value_port_count(), 1);
	EXPECT_EQ(length->get_output_value_port_count(), 1);
	// A const method changes nothing, so it needs no place in the sequence and is evaluated when
	// its result is asked for. The run of this same node further down goes through the reader
	// alone.
	EXPECT_FALSE(length->has_input_sequence_port());
	EXPECT_EQ(length->get_output_sequence_port_count(), 0);

	Ref<FC> by_path = call_node(FC::CALL_MODE_NODE_PATH, "get_name");
	// The caption shows the path simplified: "a" is cancelled by the ".." after it and "." is
	// dropped, which leaves "b/c".
	by_path->set_base_path(NodePath("a/../b/./c"));
	EXPECT_EQ(text(by_path->get_caption()), " [b/c].get_name()");
	Ref<FC> singleton = call_node(FC::CALL_MODE_SINGLETON, "get_name");
	// No singleton has been named yet, so nothing stands before the colon.
	EXPECT_EQ(text(singleton->get_caption()), ":get_name()");
}

TEST_F(VisualScriptFuncNodesTest, CallSettersNotifyOnChangeAndRefuseModesAndTypesOutsideTheirTables) {
	Ref<FC> n = make<FC>();
	Ref<VisualScriptFuncNodesWatch> w = make<VisualScriptFuncNodesWatch>();
	n->connect("ports_changed", w.ptr(), "changed");
	n->set_function("get_name");
	// Setting the value that is already there is not a change, so the count stays at 1.
	n->set_function("get_name");
	EXPECT_EQ(w->count, 1);
	// Validation affects how a failed call is treated and not which ports exist, so listeners of
	// "ports_changed" hear nothing.
	n->set_validate(false);
	EXPECT_EQ(w->count, 1);
	// Both ends of the range are tried: the first value past the last mode, and -1. A fresh
	// capture per value shows that each refusal reports exactly once.
	for (int bad : { int(FC::CALL_MODE_MAX), -1 }) {
		ReportCapture capture;
		n->set_call_mode(bad);
		EXPECT_EQ(capture.count(), 1u);
	}
	for (int bad : { int(Variant::VARIANT_MAX), -1 }) {
		ReportCapture capture;
		n->set_basic_type(bad);
		EXPECT_EQ(capture.count(), 1u);
	}
	for (int bad : { int(FC::RPC_MAX), -1 }) {
		ReportCapture capture;
		n->set_rpc_call_mode(bad);
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(n->get_call_mode(), int(FC::CALL_MODE_SELF));
	EXPECT_EQ(n->get_basic_type(), int(Variant::NIL));
	EXPECT_EQ(n->get_rpc_call_mode(), int(FC::RPC_DISABLED));
	// The six refusals must not notify either; the single count is still the one from
	// set_function.
	EXPECT_EQ(w->count, 1);
	// Still a caption and a text for every stored mode.
	EXPECT_EQ(text(n->get_caption()), "  get_name()");
}

TEST_F(VisualScriptFuncNodesTest, CallStepsInEachModeWithValidationOnAndOff) {
	Node2D *owner = new_node2d("owner");
	Node2D *child = new_node2d("child");
	owner->add_child(child);

	const struct {
		int mode;
		const char *function;
		const char *path;
		std::vector<Variant> inputs;
		// With validation on, a call that fails stops the run with an error. With it off, the run
		// goes on and the result port gives Null.
		bool validate;
		Variant::CallError::Error error;
		const char *result; // the result port's value as text; null when not checked
	} cases[] = {
		{ FC::CALL_MODE_SELF, "get_name", "", {}, true, Variant::CallError::CALL_OK, "owner" },
		{ FC::CALL_MODE_NODE_PATH, "get_name", "child", {}, true, Variant::CallError::CALL_OK, "child" },
		{ FC::CALL_MODE_INSTANCE, "get_name", "", { Variant(child) }, true, Variant::CallError::CALL_OK, "child" },
		{ FC::CALL_MODE_SELF, "no_such_method", "", {}, true, Variant::CallError::CALL_INVALID_METHOD, nullptr },
		{ FC::CALL_MODE_SELF, "no_such_method", "", {}, false, Variant::CallError::CALL_OK, "Null" },
		{ FC::CALL_MODE_INSTANCE, "get_name", "", { Variant() }, true, Variant::CallError::CALL_INVALID_METHOD,
				nullptr },
		{ FC::CALL_MODE_INSTANCE, "get_name", "", { Variant() }, false, Variant::CallError::CALL_OK, "Null" },
		// Failures of the lookup itself are reported with validation off too.
		{ FC::CALL_MODE_NODE_PATH, "get_name", "nobody", {}, false, Variant::CallError::CALL_INVALID_METHOD, nullptr },
		{ FC::CALL_MODE_SINGLETON, "get_name", "", {}, false, Variant::CallError::CALL_INVALID_METHOD, nullptr },
	};
	for (const auto &c : cases) {
		// All settings are made for each case, also those its mode does not use. A self call is
		// thus shown to ignore the missing singleton, and the singleton case to fail because of
		// it.
		Ref<FC> n = call_node(c.mode, c.function, "Node");
		n->set_base_path(NodePath(c.path));
		n->set_validate(c.validate);
		n->set_singleton("NoSuchSingleton");
		Outcome r = run(n, c.inputs, owner);
		EXPECT_EQ(r.error, c.error) << c.function << " mode " << c.mode;
		// The result is read from the last port because instance mode puts the passed-on object in
		// front of it. In self and node-path mode the result is the first and last port at once.
		if (c.result) {
			ASSERT_FALSE(r.outputs.empty()) << c.function;
			EXPECT_EQ(text(r.outputs.back()), c.result) << c.function << " mode " << c.mode;
		}
		// The outputs are empty when the call failed with validation on, as the run ended before
		// the reader. The case that gets this far after a failure is the one with validation off,
		// where the null instance comes out as it went in.
		if (c.mode == FC::CALL_MODE_INSTANCE && !r.outputs.empty()) {
			EXPECT_TRUE(r.outputs[0] == c.inputs[0]); // the base passes through, also on failure
		}
		if (c.mode == FC::CALL_MODE_NODE_PATH && c.error != Variant::CallError::CALL_OK) {
			EXPECT_EQ(r.text, "Path does not lead Node!");
		}
	}

	// A plain object for a node-path call, and a built-in method on a value.
	Ref<VisualScriptFuncNodesWatch> plain = make<VisualScriptFuncNodesWatch>();
	// The script's base type is given as "Reference" to fit this owner, which is no Node and so
	// has no tree position from which a path could be followed.
	Outcome not_node = run(call_node(FC::CALL_MODE_NODE_PATH, "get_name"), {}, plain.ptr(), "Reference");
	EXPECT_EQ(not_node.text, "Base object is not a Node!");
	Ref<FC> length = make<FC>();
	length->set_call_mode(FC::CALL_MODE_BASIC_TYPE);
	length->set_basic_type(Variant::VECTOR2);
	length->set_function("length");
	Outcome value = run(length, { Vector2(3, 4) }, owner);
	// A const built-in method has one output, the result, and no instance passed on: the length of
	// (3, 4) is the square root of 9 + 16, which is 5.
	ASSERT_EQ(value.outputs.size(), 1u);
	EXPECT_EQ(double(value.outputs[0]), 5.0);

	// A freed object is a null one: the call fails, nothing is touched.
	Node2D *gone = new_node2d("gone");
	// The Variant is made while the node is alive and then outlives it, which gives the graph a
	// reference to an object that no longer exists.
	const Variant stale(gone);
	free_object(gone);
	Outcome freed = run(call_node(FC::CALL_MODE_INSTANCE, "get_name", "Node"), { stale }, owner);
	EXPECT_NE(freed.error, Variant::CallError::CALL_OK);
	free_object(owner);
}

TEST_F(VisualScriptFuncNodesTest, RemoteCallsOutsideATreeOrOnAPlainObjectSendNothing) {
	Node2D *owner = new_node2d("owner");
	Ref<VisualScriptFuncNodesWatch> plain = make<VisualScriptFuncNodesWatch>();
	// Instance mode with a plain object: nothing sent, the object passes on, no error.
	Ref<FC> n = call_node(FC::CALL_MODE_INSTANCE, "changed", "Reference");
	n->set_rpc_call_mode(FC::RPC_UNRELIABLE);
	Outcome r = run(n, { Variant(plain.ptr()) }, owner);
	EXPECT_EQ(r.error, Variant::CallError::CALL_OK);
	ASSERT_FALSE(r.outputs.empty());
	EXPECT_EQ(r.outputs[0].operator Object *(), plain.ptr());
	// Not sent does not mean called locally instead: the method itself must not have run.
	EXPECT_EQ(plain->count, 0);
	r.outputs.clear();
	free_object(owner);
}

TEST_F(VisualScriptFuncNodesTest, RemoteCallsGoThroughTheMultiplayerLayerToTheirPeers) {
	TreeServers servers;
	servers.start();
	SceneTree *tree = servers.tree;
	Ref<MultiplayerAPI> api;
	api.create_new();
	Ref<VisualScriptRecordingPeer> peer;
	peer.create_new();
	// The layer addresses nodes by their path from this root, so the owner is added below it
	// before anything is sent.
	api->set_root_node(tree->get_root());
	api->set_network_peer(peer);
	api->_add_peer(7);
	api->_add_peer(9);
	Node2D *owner = new_node2d("owner");
	tree->get_root()->add_child(owner);
	// Makes the owner's remote calls go through this layer, and with it to the recording peer,
	// instead of through the tree's own.
	owner->set_custom_multiplayer(api);

	// Self mode to peer 7, reliably, with two values.
	Ref<FC> to_id = call_node(FC::CALL_MODE_SELF, "set_name", "Node");
	to_id->set_rpc_call_mode(FC::RPC_RELIABLE_TO_ID);
	// In self mode the peer id is the first input and the method's argument follows. In the
	// instance call further down the object comes first, and a broadcast has no peer port at all.
	Outcome direct = run(to_id, { 7, "renamed" }, owner);
	EXPECT_EQ(direct.error, Variant::CallError::CALL_OK);
	// Instance mode to everyone, unreliably; the object passes on.
	Ref<FC> broadcast = call_node(FC::CALL_MODE_INSTANCE, "set_name", "Node");
	broadcast->set_rpc_call_mode(FC::RPC_UNRELIABLE);
	Outcome all = run(broadcast, { Variant(owner), "again" }, owner);
	EXPECT_EQ(all.error, Variant::CallError::CALL_OK);
	ASSERT_FALSE(all.outputs.empty());
	EXPECT_EQ(all.outputs[0].operator Object *(), owner);

	// The layer may send the node's path ahead of a call: the calls are the packets that
	// carry their values. A broadcast may go out once per peer.
	const auto packets_with = [&peer](const char *p_value) {
		std::vector<VisualScriptRecordingPeer::Sent> found;
		for (const VisualScriptRecordingPeer::Sent &s : peer->sent) {
			if (s.bytes.find(p_value) != std::string::npos) {
				found.push_back(s);
			}
		}
		return found;
	};
	const std::vector<VisualScriptRecordingPeer::Sent> renamed = packets_with("renamed");
	// Exactly one packet carries the value, and it goes to 7: peer 9 is connected as well but must
	// not receive a call meant for another.
	ASSERT_EQ(renamed.size(), 1u);
	EXPECT_EQ(renamed[0].target, 7);
	EXPECT_EQ(renamed[0].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	EXPECT_NE(renamed[0].bytes.find("set_name"), std::string::npos);
	const std::vector<VisualScriptRecordingPeer::Sent> again = packets_with("again");
	ASSERT_FALSE(again.empty());
	std::set<int> reached;
	for (const VisualScriptRecordingPeer::Sent &s : again) {
		EXPECT_EQ(s.mode, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
		reached.insert(s.target);
	}
	// Target 0 stands for all peers, so a broadcast shows up either as one target 0 or as both
	// peers by number. A mix of the two, or one peer missing, fails here.
	EXPECT_TRUE(reached == std::set<int>({ 0 }) || reached == std::set<int>({ 7, 9 })) << again.size();
	EXPECT_EQ(text(String(owner->get_name())), "owner"); // sent, not called here

	// The owner lets go of the layer and the layer of the peer, then the owner leaves the tree and
	// is freed. If it stayed under the root, the tree would free it as well.
	owner->set_custom_multiplayer(Ref<MultiplayerAPI>());
	api->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	tree->get_root()->remove_child(owner);
	free_object(owner);
	servers.stop();
}

TEST_F(VisualScriptFuncNodesTest, ByTypePathsOnePerBuiltInMethodAndTypeNamesCompareExactly) {
	VisualScriptLanguage *lang = VisualScriptLanguage::get_singleton();
	// The nodes may have been registered earlier in the process, so one known path is checked
	// first. A second registration could upset the exact count of paths below.
	if (!lang->has_register_func("functions/call")) {
		register_visual_script_func_nodes();
	}
	// Counted from the engine's own method tables instead of written as a number, so the test
	// stays right when a built-in method is added.
	int expected = 0;
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		List<MethodSignature> methods;
		Variant::get_builtin_method_list(Variant::Type(t), &methods);
		expected += methods.size();
	}
	List<String> names;
	lang->get_registered_node_names(&names);
	int by_type = 0;
	for (const List<String>::Element *E = names.front(); E; E = E->next()) {
		by_type += E->get().begins_with("functions/by_type/") ? 1 : 0;
	}
	// Guards the comparison after it: if both lists came back empty, 0 would equal 0 and prove
	// nothing.
	EXPECT_GT(expected, 100);
	EXPECT_EQ(by_type, expected);

	const char *const classes[][2] = { { "functions/call", "VisualScriptFunctionCall" },
		{ "functions/set", "VisualScriptPropertySet" }, { "functions/get", "VisualScriptPropertyGet" },
		{ "functions/emit_signal", "VisualScriptEmitSignal" } };
	for (const auto &c : classes) {
		Ref<VisualScriptNode> n = lang->get_register_func(c[0])(c[0]);
		ASSERT_TRUE(n.is_valid());
		EXPECT_EQ(text(n->get_class()), c[1]);
		EXPECT_EQ(text(ClassDB::get_parent_class(c[1])), "VisualScriptNode");
		EXPECT_EQ(text(n->get_category()), "functions");
	}
	Ref<FC> fresh = lang->get_register_func("functions/call")("functions/call");
	EXPECT_EQ(fresh->get_call_mode(), int(FC::CALL_MODE_SELF));
	EXPECT_EQ(text(fresh->get_base_type()), "Object");

	// The path splits into four pieces at the slashes; the third names the type and the fourth the
	// method. The first refused path below has a type in the wrong letter case, the second has
	// three pieces where four are needed.
	Ref<FC> made = create_basic_type_call_node("functions/by_type/Vector2/length");
	ASSERT_TRUE(made.is_valid());
	EXPECT_EQ(made->get_call_mode(), int(FC::CALL_MODE_BASIC_TYPE));
	EXPECT_EQ(made->get_basic_type(), int(Variant::VECTOR2));
	EXPECT_EQ(text(made->get_caption()), "Vector2.length()");

	const struct {
		const char *path;
		const char *condition;
	} refused[] = {
		{ "functions/by_type/vector2/length",
				"Condition \"type == Variant::VARIANT_MAX\" is true. Returned: Ref<VisualScriptNode>()" },
		{ "functions/by_type/Vector2", "Condition \"path.size() < 4\" is true. Returned: Ref<VisualScriptNode>()" },
	};
	for (const auto &c : refused) {
		ReportCapture capture;
		EXPECT_TRUE(create_basic_type_call_node(c.path).is_null());
		EXPECT_EQ(conditions(capture), std::vector<std::string>{ c.condition });
	}
}

// ---- Properties ----

TEST_F(VisualScriptFuncNodesTest, SetterCaptionsTextsAndPortsByMode) {
	Ref<PS> n = make<PS>();
	n->set_property("position");
	EXPECT_EQ(text(n->get_caption()), "Set position");
	n->set_index("x");
	n->set_assign_op(PS::ASSIGN_OP_ADD);
	EXPECT_EQ(text(n->get_caption()), "Add position.x");
	EXPECT_EQ(text(n->get_text()), "On Self");
	// Indexed by operator, so the words must stand in the order of the enum, one for each of its
	// 11 values. A new operator needs a new word here and a new entry in the hint string checked
	// below.
	const char *const words[] = { "Set", "Add", "Subtract", "Multiply", "Divide", "Mod", "ShiftLeft", "ShiftRight",
		"BitAnd", "BitOr", "BitXor" };
	for (int op = 0; op < PS::ASSIGN_OP_MAX; op++) {
		n->set_assign_op(op);
		EXPECT_EQ(text(n->get_caption()), std::string(words[op]) + " position.x");
	}
	List<PropertyInfo> list;
	n->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "assign_op") {
			EXPECT_EQ(text(E->get().hint_string), "Assign,Add,Sub,Mul,Div,Mod,ShiftLeft,ShiftRight,BitAnd,BitOr,Bitxor");
		}
	}

	// A new property drops the index; refusals leave the node as it was.
	n->set_property("scale");
	EXPECT_TRUE(n->get_index() == StringName());
	{
		// The three refusals are counted together, one report for each setter. The operator left
		// from the loop above is its last one, and that is the value still expected afterwards.
		ReportCapture capture;
		n->set_assign_op(PS::ASSIGN_OP_MAX);
		n->set_call_mode(7);
		n->set_basic_type(Variant::VARIANT_MAX);
		EXPECT_EQ(capture.count(), 3u);
		EXPECT_TRUE(capture.has_condition("Index p_op = 11 is out of bounds (ASSIGN_OP_MAX = 11)."));
	}
	EXPECT_EQ(n->get_assign_op(), int(PS::ASSIGN_OP_BIT_XOR));
	EXPECT_EQ(n->get_call_mode(), int(PS::CALL_MODE_SELF));

	// On a basic type the write goes to a copy that leaves by "out". Nothing outside the graph
	// changes, so the node has no sequence ports and its two inputs are the base value and the
	// value to write.
	n->set_call_mode(PS::CALL_MODE_BASIC_TYPE);
	n->set_basic_type(Variant::VECTOR2);
	EXPECT_FALSE(n->has_input_sequence_port());
	EXPECT_EQ(n->get_output_sequence_port_count(), 0);
	EXPECT_EQ(n->get_input_value_port_count(), 2);
	EXPECT_EQ(text(n->get_input_value_port_info(0).name), "vector2");
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), "out");
	EXPECT_EQ(n->get_output_value_port_info(0).type, Variant::VECTOR2);
	EXPECT_EQ(text(n->get_text()), "On Vector2");

	n->set_call_mode(PS::CALL_MODE_INSTANCE);
	n->set_base_type("Node2D");
	n->set_property("position");
	EXPECT_EQ(text(n->get_input_value_port_info(0).name), "instance");
	EXPECT_EQ(text(n->get_input_value_port_info(1).name), "value");
	EXPECT_EQ(n->get_input_value_port_info(1).type, Variant::VECTOR2);
	// With an index the value port takes the type of the member: a whole position is a Vector2,
	// its y a real number.
	n->set_index("y");
	EXPECT_EQ(n->get_input_value_port_info(1).type, Variant::REAL);
	const PropertyInfo pass = n->get_output_value_port_info(0);
	EXPECT_EQ(text(pass.name), "pass");
	EXPECT_EQ(int(pass.hint), 24);
	EXPECT_EQ(text(pass.hint_string), "Node2D");
	// The guess follows what is plugged into the instance port, here a Sprite, and so is narrower
	// than the Node2D the node was set up with.
	TypeGuess in;
	in.type = Variant::OBJECT;
	in.class_name = "Sprite";
	EXPECT_EQ(text(n->guess_output_type(&in, 0).class_name), "Sprite");
}

TEST_F(VisualScriptFuncNodesTest, AssignmentsApplyTheirOperatorWithTheOldValueOnTheLeft) {
	Node2D *owner = new_node2d("owner");
	// The operands 12 and 3 tell the two orders apart: 3 - 12 would be -9, not 9. In bits they are
	// 1100 and 0011 and share none, so "and" gives 0 while "or" and "xor" both give 15; 12 shifted
	// by 3 gives 96 to the left and 1 to the right.
	const struct {
		int op;
		int expected; // 12 op 3
	} cases[] = { { PS::ASSIGN_OP_NONE, 3 }, { PS::ASSIGN_OP_ADD, 15 }, { PS::ASSIGN_OP_SUB, 9 },
		{ PS::ASSIGN_OP_MUL, 36 }, { PS::ASSIGN_OP_DIV, 4 }, { PS::ASSIGN_OP_MOD, 0 }, { PS::ASSIGN_OP_SHIFT_LEFT, 96 },
		{ PS::ASSIGN_OP_SHIFT_RIGHT, 1 }, { PS::ASSIGN_OP_BIT_AND, 0 }, { PS::ASSIGN_OP_BIT_OR, 15 },
		{ PS::ASSIGN_OP_BIT_XOR, 15 } };
	for (const auto &c : cases) {
		// A dictionary travels by reference: the write lands in it and it passes on.
		Dictionary d;
		d["v"] = 12;
		Ref<PS> n = make<PS>();
		n->set_call_mode(PS::CALL_MODE_INSTANCE);
		n->set_property("v");
		n->set_assign_op(c.op);
		Outcome r = run(n, { d, 3 }, owner);
		EXPECT_EQ(r.error, Variant::CallError::CALL_OK) << c.op;
		EXPECT_EQ(int(d["v"]), c.expected) << c.op;
		ASSERT_EQ(r.outputs.size(), 1u);
		EXPECT_TRUE(r.outputs[0] == Variant(d));
	}

	// A rejected operator fails the step and writes nothing.
	Dictionary words;
	// Text plus a number has no meaning, so the operator fails before any write. The same is then
	// tried on an object's property, where the unchanged name shows that the setter did not store
	// a half-made value.
	words["v"] = "text";
	Ref<PS> add = make<PS>();
	add->set_call_mode(PS::CALL_MODE_INSTANCE);
	add->set_property("v");
	add->set_assign_op(PS::ASSIGN_OP_ADD);
	Outcome rejected = run(add, { words, 1 }, owner);
	EXPECT_EQ(rejected.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(rejected.text, "Invalid operands 'String' and 'int' in assignment with operator '+'.");
	EXPECT_EQ(text(words["v"]), "text");
	owner->set_name("kept");
	Ref<PS> rename = make<PS>();
	rename->set_property("name");
	rename->set_assign_op(PS::ASSIGN_OP_ADD);
	Outcome on_self = run(rename, { 1 }, owner);
	EXPECT_EQ(on_self.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(text(String(owner->get_name())), "kept");

	// position.x of the owner: set, added to, subtracted from; the other member stays.
	owner->set_position(Vector2(10, 1));
	Ref<PS> x = make<PS>();
	x->set_property("position");
	x->set_index("x");
	x->set_assign_op(PS::ASSIGN_OP_ADD);
	run(x, { 5.0 }, owner);
	EXPECT_EQ(owner->get_position(), Vector2(15, 1));
	x->set_assign_op(PS::ASSIGN_OP_SUB);
	owner->set_position(Vector2(10, 1));
	run(x, { 3.0 }, owner);
	EXPECT_EQ(owner->get_position(), Vector2(7, 1));
	x->set_assign_op(PS::ASSIGN_OP_NONE);
	run(x, { 2.0 }, owner);
	EXPECT_EQ(owner->get_position(), Vector2(2, 1));

	// A value's member: only the copy changes and leaves by "out".
	Ref<PS> vec = make<PS>();
	vec->set_call_mode(PS::CALL_MODE_BASIC_TYPE);
	vec->set_basic_type(Variant::VECTOR2);
	vec->set_property("x");
	// x of (1, 2) becomes 7 and y stays, so (7, 2) comes out.
	Outcome out = run(vec, { Vector2(1, 2), 7.0 }, owner);
	ASSERT_EQ(out.outputs.size(), 1u);
	EXPECT_EQ(Vector2(out.outputs[0]), Vector2(7, 2));

	// Refused writes name the value, the property and the target.
	Ref<PS> missing = make<PS>();
	missing->set_property("no_such_property");
	// In self mode the message gives the value and the class of the owner. In instance mode, just
	// below, it adds the type of the value, and a null target is called Nil.
	EXPECT_EQ(run(missing, { 4 }, owner).text, "Invalid set value '4' on property 'no_such_property' of type Node2D");
	Ref<PS> on_nil = make<PS>();
	on_nil->set_call_mode(PS::CALL_MODE_INSTANCE);
	on_nil->set_property("x");
	Outcome nil = run(on_nil, { Variant(), 4 }, owner);
	EXPECT_EQ(nil.text, "Invalid set value '4' (int) on property 'x' of type Nil");
	Ref<PS> lost = make<PS>();
	lost->set_call_mode(PS::CALL_MODE_NODE_PATH);
	lost->set_base_path(NodePath("nobody"));
	lost->set_property("position");
	EXPECT_EQ(run(lost, { Vector2() }, owner).text, "Path does not lead Node!");
	free_object(owner);
}

TEST_F(VisualScriptFuncNodesTest, GetterReadsAMemberOfTheProperty) {
	Node2D *owner = new_node2d("owner");
	Node2D *child = new_node2d("child");
	owner->add_child(child);
	owner->set_position(Vector2(3, 4));
	Ref<VisualScriptPropertyGet> n = make<VisualScriptPropertyGet>();
	n->set_base_type("Node2D");
	n->set_property("position");
	n->set_index("y");
	// Unlike the setter, the getter leaves the index out of its caption and shows it in the name
	// of its output port instead.
	EXPECT_EQ(text(n->get_caption()), "Get position");
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), "value.y");
	// The port keeps the type of the whole property, although the run below delivers just the
	// member: y of (3, 4) arrives as the real number 4.
	EXPECT_EQ(n->get_output_value_port_info(0).type, Variant::VECTOR2);
	EXPECT_EQ(n->_get_type_cache(), int(Variant::VECTOR2));
	EXPECT_FALSE(n->has_input_sequence_port());
	Outcome y = run(n, {}, owner);
	ASSERT_EQ(y.outputs.size(), 1u);
	EXPECT_EQ(double(y.outputs[0]), 4.0);

	Ref<VisualScriptPropertyGet> color = make<VisualScriptPropertyGet>();
	color->set_call_mode(VisualScriptPropertyNode::CALL_MODE_BASIC_TYPE);
	color->set_basic_type(Variant::COLOR);
	// Set after the basic type, because the type of "r" is looked up in Color; the cached type is
	// then that of the member.
	color->set_property("r");
	EXPECT_EQ(color->_get_type_cache(), int(Variant::REAL));
	EXPECT_EQ(text(color->get_output_value_port_info(0).name), "value");
	EXPECT_EQ(text(color->get_input_value_port_info(0).name), "color");
	{
		ReportCapture capture;
		color->set_basic_type(Variant::VARIANT_MAX);
		color->set_call_mode(VisualScriptPropertyNode::CALL_MODE_MAX);
		EXPECT_EQ(capture.count(), 2u);
	}
	EXPECT_EQ(color->get_basic_type(), int(Variant::COLOR));
	EXPECT_EQ(color->get_call_mode(), int(VisualScriptPropertyNode::CALL_MODE_BASIC_TYPE));

	Dictionary d;
	d["key"] = 9;
	Ref<VisualScriptPropertyGet> keyed = make<VisualScriptPropertyGet>();
	keyed->set_call_mode(VisualScriptPropertyNode::CALL_MODE_INSTANCE);
	// On a dictionary the property name serves as the key, so the getter reads d["key"].
	keyed->set_property("key");
	Outcome k = run(keyed, { d }, owner);
	ASSERT_EQ(k.outputs.size(), 1u);
	EXPECT_EQ(int(k.outputs[0]), 9);

	Ref<VisualScriptPropertyGet> missing = make<VisualScriptPropertyGet>();
	missing->set_property("no_such_property");
	Outcome m = run(missing, {}, owner);
	EXPECT_EQ(m.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(m.text, "Invalid index property name.");
	// The same failure is worded by mode: a self call gives a general message, a node-path call
	// names the property and the node it was looked for in.
	missing->set_call_mode(VisualScriptPropertyNode::CALL_MODE_NODE_PATH);
	missing->set_base_path(NodePath("child"));
	EXPECT_EQ(run(missing, {}, owner).text, "Invalid index property name 'no_such_property' in node child.");
	free_object(owner);
}

// ---- Signals ----

TEST_F(VisualScriptFuncNodesTest, EmitSignalOffersTheScriptsSignalsSortedAndPassesItsPorts) {
	Ref<VisualScriptEmitSignal> n = make<VisualScriptEmitSignal>();
	n->set_signal("moved");
	EXPECT_EQ(n->get_input_value_port_count(), 0); // in no script
	EXPECT_EQ(text(n->get_caption()), "Emit moved");

	Outcome unused;
	// The signals are declared through the setup function because the node learns its ports from
	// the script it is in. They are added out of order on purpose, and the list offered to the
	// editor must come back sorted.
	Ref<VisualScript> script = graph(n, { 4, "four" }, unused, "Node2D", [](VisualScript *p_script) {
		for (const char *name : { "b", "moved", "a", "ab" }) {
			p_script->add_custom_signal(name);
		}
		// The position -1 appends, so "count" becomes port 0 and "label" port 1, matching the
		// inputs 4 and "four".
		p_script->custom_signal_add_argument("moved", Variant::INT, "count", -1);
		p_script->custom_signal_add_argument("moved", Variant::STRING, "label", -1);
	});
	ASSERT_EQ(n->get_input_value_port_count(), 2);
	EXPECT_EQ(text(n->get_input_value_port_info(1).name), "label");
	EXPECT_EQ(n->get_input_value_port_info(1).type, Variant::STRING);
	List<PropertyInfo> list;
	n->get_property_list(&list);
	std::string offered;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "signal") {
			offered = text(E->get().hint_string);
		}
	}
	EXPECT_EQ(offered, "a,ab,b,moved");

	Node2D *owner = new_node2d("owner");
	// run() is not used here, because the connection has to be made between setting the script and
	// calling it: "moved" is the script's signal, and the owner has it only once the script is
	// set.
	owner->set_script(RefPtr::share(script.ptr()));
	Ref<VisualScriptFuncNodesWatch> w = make<VisualScriptFuncNodesWatch>();
	owner->connect("moved", w.ptr(), "moved");
	Variant::CallError error;
	owner->get_script_instance()->call("run", nullptr, 0, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	ASSERT_EQ(w->heard.size(), 1);
	EXPECT_EQ(text(Variant(w->heard[0])), "[4, four]");
	owner->set_script(RefPtr());
	free_object(owner);
}

} // namespace

namespace {

// name -> (usage, hint, hint string) of an object's listed properties.
std::map<std::string, std::tuple<uint32_t, int, std::string>> listed(const Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	std::map<std::string, std::tuple<uint32_t, int, std::string>> out;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		// A name that is listed twice keeps its last entry.
		out[text(E->get().name)] = std::make_tuple(E->get().usage, int(E->get().hint), text(E->get().hint_string));
	}
	return out;
}

} // namespace

TEST_F(VisualScriptFuncNodesTest, PropertyListsShowWhatTheModeUses) {
	// Such a property is saved with the node but not shown in the editor. A usage of 0, as
	// expected for several settings below, means neither saved nor shown.
	const uint32_t hidden = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	Ref<PS> set = make<PS>();
	auto props = listed(set.ptr());
	// Self mode: base type stored but hidden; the other modes' settings neither.
	EXPECT_EQ(std::get<0>(props["base_type"]), hidden);
	EXPECT_EQ(std::get<0>(props["base_script"]), 0u);
	EXPECT_EQ(std::get<0>(props["basic_type"]), 0u);
	EXPECT_EQ(std::get<0>(props["node_path"]), 0u);
	EXPECT_EQ(std::get<0>(props["type_cache"]), hidden);
	EXPECT_EQ(std::get<0>(props["index"]), 0u); // a nil type cache has no members
	Dictionary cache;
	// The index choices come from the cached type of the property. Giving the cache by hand shows
	// this without a base class to look the property up in: a Vector2 offers x and y.
	cache["type"] = int(Variant::VECTOR2);
	set->_set_type_cache(cache);
	props = listed(set.ptr());
	EXPECT_EQ(std::get<0>(props["index"]), uint32_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(std::get<2>(props["index"]), ",x,y"); // an empty first choice
	set->set_call_mode(PS::CALL_MODE_BASIC_TYPE);
	set->set_basic_type(Variant::COLOR);
	props = listed(set.ptr());
	EXPECT_EQ(std::get<0>(props["basic_type"]), uint32_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(std::get<1>(props["property"]), 30);
	EXPECT_EQ(std::get<2>(props["property"]), "Color");
	set->set_call_mode(PS::CALL_MODE_INSTANCE);
	set->set_base_type("Node2D");
	props = listed(set.ptr());
	EXPECT_EQ(std::get<0>(props["base_type"]), uint32_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(std::get<1>(props["property"]), 31);
	EXPECT_EQ(std::get<2>(props["property"]), "Node2D");

	Ref<FC> call = call_node(FC::CALL_MODE_INSTANCE, "connect");
	props = listed(call.ptr());
	EXPECT_EQ(std::get<1>(props["function"]), 27);
	EXPECT_EQ(std::get<2>(props["function"]), "Object");
	EXPECT_EQ(std::get<1>(props["use_default_args"]), int(PROPERTY_HINT_RANGE));
	// The editor offers 0 to 2 in steps of 1, the number of defaults that connect() has, even
	// though the setter itself accepts a count up to all five arguments.
	EXPECT_EQ(std::get<2>(props["use_default_args"]), "0,2,1");
	EXPECT_EQ(std::get<0>(props["argument_cache"]), hidden);
	call->set_function("get_name"); // no defaults: nothing to choose
	props = listed(call.ptr());
	EXPECT_EQ(std::get<0>(props["use_default_args"]), 0u);
	call->set_call_mode(FC::CALL_MODE_BASIC_TYPE);
	call->set_basic_type(Variant::VECTOR2);
	props = listed(call.ptr());
	EXPECT_EQ(std::get<1>(props["function"]), 26);
	EXPECT_EQ(std::get<2>(props["function"]), "Vector2");
	// Remote calls and singletons mean nothing for a method of a plain value, so both settings
	// drop out in this mode.
	EXPECT_EQ(std::get<0>(props["rpc_call_mode"]), 0u);
	EXPECT_EQ(std::get<0>(props["singleton"]), 0u);
}

TEST_F(VisualScriptFuncNodesTest, RunTimeNodesKeepTheSettingsTheyWereMadeWith) {
	Node2D *owner = new_node2d("owner");
	Ref<PS> x = make<PS>();
	x->set_property("position");
	x->set_index("x");
	Ref<VisualScript> script;
	Outcome unused;
	script = graph(x, { 4.0 }, unused);
	owner->set_script(RefPtr::share(script.ptr()));
	// The running instance took its settings when the script was set, so it still writes x and the
	// result is (4, 0). Had it followed the node, the 4 would have landed in y.
	x->set_index("y"); // after the instance was built
	Variant::CallError error;
	owner->get_script_instance()->call("run", nullptr, 0, error);
	EXPECT_EQ(owner->get_position(), Vector2(4, 0));
	owner->set_script(RefPtr());
	free_object(owner);
}

// ---- What a run-time node keeps of the registry ----

namespace {

// A property "level" whose writes are counted.
class VisualScriptBindsLevel : public Node {
	ZARVO_CLASS(VisualScriptBindsLevel, Node);

public:
	int level = 0;
	int writes = 0;
	void set_level(int p_level) {
		level = p_level;
		writes++;
	}
	int get_level() const { return level; }
	// Goes through set_level, so a doubled write is counted in writes just like a plain one.
	void set_level_doubled(int p_level) { set_level(p_level * 2); }

protected:
	static void register_methods() {
		ClassDB::bind_method("set_level", &VisualScriptBindsLevel::set_level);
		ClassDB::bind_method("get_level", &VisualScriptBindsLevel::get_level);
		ClassDB::bind_method("set_level_doubled", &VisualScriptBindsLevel::set_level_doubled);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
	}
};

// The same name on another class, with a setter of its own.
class VisualScriptBindsTenfold : public Node {
	ZARVO_CLASS(VisualScriptBindsTenfold, Node);

public:
	int level = 0;
	// Stores ten times what it is given while the getter returns the stored number, so a write
	// through this class's setter can be told from one through VisualScriptBindsLevel's.
	void set_level(int p_level) { level = p_level * 10; }
	int get_level() const { return level; }

protected:
	static void register_methods() {
		ClassDB::bind_method("set_level", &VisualScriptBindsTenfold::set_level);
		ClassDB::bind_method("get_level", &VisualScriptBindsTenfold::get_level);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
	}
};

// Inherits "level" until the test gives it one of its own.
class VisualScriptBindsDerived : public VisualScriptBindsLevel {
	ZARVO_CLASS(VisualScriptBindsDerived, VisualScriptBindsLevel);
};

// Sets the field directly instead of through the setter, so the write count starts at 0 and the
// tenfold class starts at 1, not at 10.
template <class T>
T *level_node(int p_level) {
	T *node = new_object<T>();
	node->post_initialize();
	node->level = p_level;
	return node;
}

} // namespace

// Run in a child process: the classes and the property added to the registry stay there.
class VisualScriptFuncNodesDeathTest : public VisualScriptFuncNodesTest {
protected:
	// What the node at "t" holds after each call, its level read back beside it, in order.
	void follow_targets_and_registry() {
		ClassDB::register_class<VisualScriptBindsLevel>();
		ClassDB::register_class<VisualScriptBindsTenfold>();
		ClassDB::register_class<VisualScriptBindsDerived>();
		Node2D *owner = new_node2d("owner");
		// level += 1 on the node at "t"; one instance, several calls.
		Ref<PS> add = make<PS>();
		add->set_call_mode(PS::CALL_MODE_NODE_PATH);
		add->set_base_path(NodePath("t"));
		add->set_property("level");
		add->set_assign_op(PS::ASSIGN_OP_ADD);
		Outcome unused;
		Ref<VisualScript> script = graph(add, { 1 }, unused);
		// graph() gives its scripts one fixed path, and here two of them are alive at once. This
		// one is renamed before the reader script below takes that path.
		script->set_path("res://func_nodes_set.vs");
		owner->set_script(RefPtr::share(script.ptr()));
		// Its level read by a node beside it.
		Ref<VisualScriptPropertyGet> get = make<VisualScriptPropertyGet>();
		get->set_call_mode(VisualScriptPropertyNode::CALL_MODE_NODE_PATH);
		// The watcher is a child of the owner, as the target is, so the path goes up one level and
		// down again.
		get->set_base_path(NodePath("../t"));
		get->set_property("level");
		Outcome read;
		Ref<VisualScript> reader = graph(get, {}, read);
		Node2D *watcher = new_node2d("watcher");
		watcher->set_script(RefPtr::share(reader.ptr()));
		owner->add_child(watcher);

		std::string seen;
		// Puts p_target at "t", runs the adding script and then the reading one, and appends what
		// was seen. p_level is null for a class that does not derive from VisualScriptBindsLevel,
		// and the field and write count are then left out.
		auto step = [&](VisualScriptBindsLevel *p_level, Node *p_target) {
			p_target->set_name("t");
			owner->add_child(p_target);
			Variant::CallError set_error;
			owner->get_script_instance()->call("run", nullptr, 0, set_error);
			// Clears the value of the step before, so that a read which fails shows as "-" and not
			// as an old number.
			read.outputs.clear();
			Variant::CallError get_error;
			watcher->get_script_instance()->call("run", nullptr, 0, get_error);
			// Frees the name "t" for the next target; two children of one parent cannot share a
			// name.
			owner->remove_child(p_target);
			// An entry reads as level from outside, level from the reader, then the field itself
			// with its number of writes, so "2/2/2w1" is a level of 2 all round after one write. A
			// "!" marks a failed call.
			seen += " " + std::to_string(int(p_target->get("level"))) + "/" +
					(read.outputs.empty() ? std::string("-") : std::to_string(int(read.outputs[0])));
			if (p_level) {
				seen += "/" + std::to_string(p_level->level) + "w" + std::to_string(p_level->writes);
			}
			if (set_error.error != Variant::CallError::CALL_OK || get_error.error != Variant::CallError::CALL_OK) {
				seen += "!";
			}
		};

		VisualScriptBindsLevel *plain = level_node<VisualScriptBindsLevel>(1);
		step(plain, plain);
		// Another class at the same path runs its own accessors.
		VisualScriptBindsTenfold *tenfold = level_node<VisualScriptBindsTenfold>(1);
		// Adding gives 1 + 1 = 2, which this class's own setter stores as 20. With the setter kept
		// from the target before, it would be 2.
		step(nullptr, tenfold);
		// A class that comes to shadow the property it inherited is written through its own.
		VisualScriptBindsDerived *derived = level_node<VisualScriptBindsDerived>(1);
		step(derived, derived);
		// Added between two calls of the same script instance. The next step reads 2, adds 1 and
		// writes 3 through the doubling setter, so the level becomes 6 and the write count 2.
		ClassDB::add_property("VisualScriptBindsDerived", PropertyInfo(Variant::INT, "level"), "set_level_doubled", "get_level");
		step(derived, derived);
		// A script on the target that declares the name is asked first, for reads and writes.
		Ref<VisualScript> holder = make<VisualScript>();
		holder->set_instance_base_type("Node");
		// The script's variable hides the property of the class: 100 + 1 gives 101, while the
		// field stays at 6 with 2 writes.
		holder->add_variable("level", 100);
		derived->set_script(RefPtr::share(holder.ptr()));
		step(derived, derived);

		// EXPECT_EXIT matches its pattern against what the child writes to stderr, so the whole
		// record goes out as one line.
		fprintf(stderr, "seen%s\n", seen.c_str());
		fflush(stderr);
		// Leaves at once, without destructors or exit handlers, so the objects made here are not
		// freed one by one. It does not flush stdio either, hence the fflush before it.
		_exit(0);
	}
};

// The accessors a property node keeps are those of the target's class as the registry has
// them at each call, behind the target's script.
TEST_F(VisualScriptFuncNodesDeathTest, PropertyNodesFollowTheTargetsClassTheRegistryAndTheTargetsScript) {
	EXPECT_EXIT(follow_targets_and_registry(), ::testing::ExitedWithCode(0),
			"seen 2/2/2w1 20/20 2/2/2w1 6/6/6w2 101/101/6w2");
}
