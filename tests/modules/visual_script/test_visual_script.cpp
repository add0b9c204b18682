// The graph side of a visual script: functions, nodes joining and leaving, connections and
// their key order, the repair after a node's ports change, and refusals while instances
// exist.

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/core/os/temp_dir.h"
#include "tests/modules/visual_script/visual_script_test_support.h"

using namespace visual_script_test;

namespace {

// Each test starts with an empty script of its own, held by the fixture.
class VisualScriptGraphTest : public VisualScriptFixture {
protected:
	Ref<VisualScript> script = make<VisualScript>();

	// Reads the connections back through the script's data property, so they come in the order the
	// script keeps them. The list is flat: three numbers for a sequence connection (from, output,
	// to) and four for a data connection (from, port, to, port). An unknown function gives an
	// empty list.
	std::vector<int> stored(const char *p_key, const char *p_function = "f") const {
		const Array funcs = Dictionary(script->get("data")).get_or_nil("functions");
		for (int i = 0; i < funcs.size(); i++) {
			const Dictionary fd = funcs[i];
			if (String(fd.get_or_nil("name")) == p_function) {
				return ints(fd.get_or_nil(p_key));
			}
		}
		return {};
	}
};

// Each refused row breaks a single rule, so its report shows which check fired. Renaming a
// function to its own name is accepted without a report, although that name is already taken by a
// function.
TEST_F(VisualScriptGraphTest, FunctionOperationsCheckInOrder) {
	script->add_variable("taken_var");
	script->add_custom_signal("taken_sig");
	script->add_function("f");
	script->add_function("g");

	struct Case {
		const char *name;
		const char *new_name;
		const char *report;
	};
	const Case cases[] = {
		{ "missing", "x", "Condition \"!functions.has(p_name)\" is true." },
		{ "f", "f", nullptr },
		{ "f", "9lives", "Condition \"!String(p_new_name).is_valid_identifier()\" is true." },
		{ "f", "g", "Condition \"functions.has(p_new_name)\" is true." },
		{ "f", "taken_var", "Condition \"variables.has(p_new_name)\" is true." },
		{ "f", "taken_sig", "Condition \"custom_signals.has(p_new_name)\" is true." },
	};
	for (const Case &c : cases) {
		// A new capture for each row makes the count cover this one call.
		ReportCapture capture;
		script->rename_function(c.name, c.new_name);
		if (c.report) {
			ASSERT_EQ(capture.count(), 1u) << c.new_name;
			EXPECT_EQ(capture.last().condition, c.report);
			EXPECT_EQ(capture.last().function, "rename_function");
			EXPECT_EQ(capture.last().file, "modules/visual_script/visual_script");
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
		EXPECT_TRUE(script->has_function("f"));
	}

	// A function may share a name with a variable or a signal when it is made.
	{
		ReportCapture capture;
		script->add_function("taken_var");
		script->add_function("taken_sig");
		EXPECT_EQ(capture.count(), 0u);
		// The first name is already a function's and the second is no identifier, which gives the
		// two reports in this order.
		script->add_function("f");
		script->add_function("1f");
		EXPECT_EQ(conditions(capture), (std::vector<std::string>{ "Condition \"functions.has(p_name)\" is true.", "Condition \"!String(p_name).is_valid_identifier()\" is true." }));
	}

	// Renaming moves the record whole.
	script->add_node("f", 3, make<VisualScriptFunction>(), Vector2(1, 2));
	script->set_function_scroll("f", Vector2(7, 8));
	script->rename_function("f", "h");
	EXPECT_FALSE(script->has_function("f"));
	EXPECT_EQ(script->get_function_node_id("h"), 3);
	EXPECT_EQ(script->get_function_scroll("h"), Vector2(7, 8));
	EXPECT_EQ(script->get_node_position("h", 3), Vector2(1, 2));
	// A function whose scroll was never set answers (-50, -100), whereas an unknown function,
	// asked below, answers the zero vector. The two cases can thus be told apart.
	EXPECT_EQ(script->get_function_scroll("g"), Vector2(-50, -100));

	ReportCapture capture;
	EXPECT_EQ(script->get_function_node_id("f"), -1);
	EXPECT_EQ(script->get_function_scroll("f"), Vector2());
	EXPECT_EQ(script->get_node_position("h", 99), Vector2());
	EXPECT_EQ(conditions(capture), (std::vector<std::string>{ "Condition \"!functions.has(p_name)\" is true. Returned: -1", "Condition \"!functions.has(p_name)\" is true. Returned: Vector2()", "Condition \"!func.nodes.has(p_id)\" is true. Returned: Point2()" }));
}

TEST_F(VisualScriptGraphTest, AddNodeChecksEverythingBeforeChangingAnything) {
	script->add_function("f");
	script->add_function("g");
	const Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
	// A VisualScriptFunction node is the function's entry: its id becomes the function's node id.
	// A function takes only one, which the last case below relies on.
	script->add_node("f", 1, entry);
	script->add_node("g", 2, make<VisualScriptTestFixedNode>());

	struct Case {
		const char *func;
		int id;
		Ref<VisualScriptNode> node;
		const char *report;
	};
	// Ids are unique across the whole script, so id 2 is refused in f because g holds it. The
	// limit is 24 bits: 1 << 24 is 16777216, one more than the largest id allowed.
	const Case cases[] = {
		{ "none", 5, make<VisualScriptTestFixedNode>(), "Condition \"!functions.has(p_func)\" is true." },
		{ "f", 5, Ref<VisualScriptNode>(), "Condition \"p_node.is_null()\" is true." },
		{ "f", -1, make<VisualScriptTestFixedNode>(), "Condition \"p_id < 0 || p_id > NODE_ID_MAX\" is true." },
		{ "f", 1 << 24, make<VisualScriptTestFixedNode>(), "Condition \"p_id < 0 || p_id > NODE_ID_MAX\" is true." },
		{ "f", 2, make<VisualScriptTestFixedNode>(), "Condition \"E->get().nodes.has(p_id)\" is true." },
		{ "f", 5, make<VisualScriptFunction>(), "Condition \"func.function_id >= 0\" is true." },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		script->add_node(c.func, c.id, c.node);
		ASSERT_EQ(capture.count(), 1u) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
		EXPECT_EQ(capture.last().function, "add_node");
		if (c.node.is_valid()) {
			// The refused node is neither connected nor owned.
			EXPECT_TRUE(c.node->get_scripts_used().empty());
			EXPECT_FALSE(c.node->is_connected("ports_changed", script.ptr(), "_node_ports_changed"));
			EXPECT_TRUE(c.node->get_visual_script().is_null());
		}
	}
	// Id 5 was tried in f with a null node and with a second entry node. Neither attempt may leave
	// a record behind or replace the entry node 1.
	EXPECT_FALSE(script->has_node("f", 5));
	EXPECT_EQ(script->get_function_node_id("f"), 1);

	// The largest id that fits a key is accepted.
	script->add_node("f", (1 << 24) - 1, make<VisualScriptTestFixedNode>());
	EXPECT_TRUE(script->has_node("f", (1 << 24) - 1));
	EXPECT_FALSE(script->has_node("g", 1)); // only this function is searched

	// One node object under two ids: its signal cannot reach the script twice, so the
	// second membership is refused instead of left deaf to port changes.
	const Ref<VisualScriptTestFixedNode> twice = make<VisualScriptTestFixedNode>();
	script->add_node("f", 10, twice);
	{
		ReportCapture capture;
		// Id 11 is free and g exists, so the signal connection is the only step that can fail. It
		// comes from the same object to the same script and method as the one made for id 10.
		script->add_node("g", 11, twice);
		EXPECT_TRUE(capture.has_condition("Condition \"connected != OK\" is true."));
	}
	EXPECT_TRUE(script->has_node("f", 10));
	EXPECT_FALSE(script->has_node("g", 11));
	// The refusal must not undo the first membership: the node still counts this script once.
	EXPECT_EQ(twice->get_scripts_used().size(), 1u);
}

TEST_F(VisualScriptGraphTest, NodesJoinAndLeaveTheScript) {
	script->add_function("f");
	const Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
	const Ref<VisualScriptTestFixedNode> fixed = make<VisualScriptTestFixedNode>();
	script->add_node("f", 1, entry);
	script->add_node("f", 2, fixed, Vector2(4, 5));
	EXPECT_EQ(script->get_function_node_id("f"), 1);
	EXPECT_EQ(script->get_node("f", 2), fixed);
	EXPECT_EQ(fixed->get_visual_script(), script);
	EXPECT_TRUE(fixed->is_connected("ports_changed", script.ptr(), "_node_ports_changed"));
	// Joining conforms the defaults to the ports: an int and a real.
	ASSERT_EQ(fixed->get_default_input_values().size(), 2);
	EXPECT_EQ(fixed->get_default_input_values()[0].get_type(), Variant::INT);
	EXPECT_EQ(fixed->get_default_input_values()[1].get_type(), Variant::REAL);

	script->add_node("f", 3, make<VisualScriptTestFixedNode>());
	// Node 2 is a source and a target in both kinds of connection, while 3 to 1 and 3 to itself do
	// not touch it. The removal below therefore has connections to drop and connections to keep.
	script->sequence_connect("f", 1, 0, 2);
	script->sequence_connect("f", 2, 1, 3);
	script->sequence_connect("f", 3, 0, 1);
	script->data_connect("f", 3, 0, 2, 1);
	script->data_connect("f", 2, 0, 3, 0);
	script->data_connect("f", 3, 0, 3, 1);

	// Removing node 2 takes every connection touching it, in both directions, and no other.
	script->remove_node("f", 2);
	EXPECT_EQ(stored("sequence_connections"), (std::vector<int>{ 3, 0, 1 }));
	EXPECT_EQ(stored("data_connections"), (std::vector<int>{ 3, 0, 3, 1 }));
	EXPECT_TRUE(fixed->get_scripts_used().empty());
	EXPECT_FALSE(fixed->is_connected("ports_changed", script.ptr(), "_node_ports_changed"));

	// Removing the entry node also resets the function's node id to -1, so a function without an
	// entry can be told from one whose entry has id 0.
	script->remove_node("f", 1);
	EXPECT_EQ(script->get_function_node_id("f"), -1);
	EXPECT_TRUE(entry->get_scripts_used().empty());

	// The ids of removed nodes are free again, in any function; node 3's stays taken.
	script->add_function("g");
	{
		ReportCapture capture;
		script->add_node("g", 2, make<VisualScriptTestFixedNode>());
		// The removed entry node can be used again, here as the entry of another function, because
		// leaving f cleared its link to the script.
		script->add_node("g", 1, entry);
		EXPECT_EQ(capture.count(), 0u);
		script->add_node("g", 3, make<VisualScriptTestFixedNode>());
		EXPECT_EQ(conditions(capture), (std::vector<std::string>{ "Condition \"E->get().nodes.has(p_id)\" is true." }));
	}
	script->remove_node("g", 1);

	ReportCapture capture;
	script->remove_node("f", 1);
	EXPECT_EQ(script->get_node("f", 1), Ref<VisualScriptNode>());
	EXPECT_FALSE(script->has_node("none", 1));
	EXPECT_EQ(conditions(capture),
			(std::vector<std::string>{ "Condition \"!func.nodes.has(p_id)\" is true.",
					"Condition \"!func.nodes.has(p_id)\" is true. Returned: Ref<VisualScriptNode>()",
					"Condition \"!functions.has(p_func)\" is true. Returned: false" }));
}

// The test holds its own references to the nodes, so they outlive the function or script they left
// and their remaining links can be inspected.
TEST_F(VisualScriptGraphTest, LeavingWithTheFunctionOrTheScriptDetachesEveryNode) {
	const Ref<VisualScriptTestFixedNode> a = make<VisualScriptTestFixedNode>();
	const Ref<VisualScriptTestFixedNode> b = make<VisualScriptTestFixedNode>();
	script->add_function("f");
	script->add_node("f", 1, a);
	script->remove_function("f");
	EXPECT_FALSE(script->has_function("f"));
	EXPECT_TRUE(a->get_scripts_used().empty());
	EXPECT_FALSE(a->is_connected("ports_changed", script.ptr(), "_node_ports_changed"));
	// A renamed function keeps its ids taken; a removed one frees them.
	script->add_function("g");
	script->add_node("g", 1, a);
	script->rename_function("g", "h");
	{
		ReportCapture capture;
		script->add_function("k");
		// Id 1 still belongs to h, the renamed g, so this is refused. Once h is removed, the same
		// id is accepted in k.
		script->add_node("k", 1, make<VisualScriptTestFixedNode>());
		EXPECT_EQ(capture.count(), 1u);
	}
	script->remove_function("h");
	script->add_node("k", 1, a);
	EXPECT_TRUE(script->has_node("k", 1));
	script->remove_function("k");

	{
		// This is the only reference to the script, so it is destroyed at the end of the block
		// while b lives on.
		Ref<VisualScript> other = make<VisualScript>();
		other->add_function("g");
		other->add_node("g", 1, b);
		EXPECT_EQ(b->get_scripts_used().size(), 1u);
	}
	// The script is gone; the node keeps no pointer to it and no connection.
	EXPECT_TRUE(b->get_scripts_used().empty());
	EXPECT_TRUE(b->get_visual_script().is_null());
	List<Object::Connection> connections;
	// A connection left behind would let the next ports_changed signal reach for a destroyed
	// script.
	b->list_all_connections(&connections);
	EXPECT_EQ(connections.size(), 0);
	b->ports_changed_notify(); // reaches no one, and nothing breaks
}

TEST_F(VisualScriptGraphTest, ANodeInTwoScriptsNamesTheLowerAddress) {
	Ref<VisualScript> other = make<VisualScript>();
	const Ref<VisualScriptTestFixedNode> shared = make<VisualScriptTestFixedNode>();
	script->add_function("f");
	other->add_function("f");
	script->add_node("f", 1, shared);
	other->add_node("f", 1, shared);
	// Allocation promises no order of addresses, so the test works out at run time which script
	// the node should name.
	const Ref<VisualScript> lower = script.ptr() < other.ptr() ? script : other;
	EXPECT_EQ(shared->get_visual_script(), lower);
	lower->remove_node("f", 1);
	// Leaving one script must not cut the node off from the other, which it names from now on.
	EXPECT_NE(shared->get_visual_script(), lower);
	EXPECT_TRUE(shared->get_visual_script().is_valid());
}

TEST_F(VisualScriptGraphTest, ConnectionsAndTheirChecks) {
	script->add_function("f");
	struct Case {
		bool sequence;
		int a, b, c, d;
		const char *report;
	};
	// The rows build on each other: each duplicate repeats a connection that an earlier row
	// stored. Node ids have 24 bits, sequence outputs 16 and data ports 8, so 65535 and 255 are
	// the last values accepted and 65536 and 256 the first refused. The fourth number is used by
	// data connections only.
	const Case cases[] = {
		{ true, 1, 0, 2, 0, nullptr },
		{ true, 1, 0, 2, 0, "Condition \"func.sequence_connections.has(sc)\" is true." },
		{ true, 100, 65535, 200, 0, nullptr }, // nodes need not exist
		{ true, 1, 65536, 2, 0, "Condition \"!sequence_fits(p_from_node, p_from_output, p_to_node)\" is true." },
		{ true, -1, 0, 2, 0, "Condition \"!sequence_fits(p_from_node, p_from_output, p_to_node)\" is true." },
		{ true, 1, 0, 1 << 24, 0, "Condition \"!sequence_fits(p_from_node, p_from_output, p_to_node)\" is true." },
		{ false, 1, 0, 2, 0, nullptr },
		{ false, 1, 0, 2, 0, "Condition \"func.data_connections.has(dc)\" is true." },
		{ false, 1, 255, 2, 255, nullptr },
		{ false, 1, 256, 2, 0, "Condition \"!data_fits(p_from_node, p_from_port, p_to_node, p_to_port)\" is true." },
		{ false, 1, 0, 2, 256, "Condition \"!data_fits(p_from_node, p_from_port, p_to_node, p_to_port)\" is true." },
		{ false, 1, -1, 2, 0, "Condition \"!data_fits(p_from_node, p_from_port, p_to_node, p_to_port)\" is true." },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		if (c.sequence) {
			script->sequence_connect("f", c.a, c.b, c.c);
		} else {
			script->data_connect("f", c.a, c.b, c.c, c.d);
		}
		if (c.report) {
			ASSERT_EQ(capture.count(), 1u) << c.report;
			EXPECT_EQ(capture.last().condition, c.report);
		} else {
			EXPECT_EQ(capture.count(), 0u) << c.a << " " << c.b << " " << c.c;
		}
	}
	// A port past its width would have aliased another key; it was not stored.
	EXPECT_FALSE(script->has_sequence_connection("f", 1, 65536, 2));
	// The target node weighs more than the source or the output, so target 2 comes before target
	// 200. For data connections the target port weighs most: both go to node 2, and port 0 comes
	// before port 255.
	EXPECT_EQ(stored("sequence_connections"), (std::vector<int>{ 1, 0, 2, 100, 65535, 200 }));
	EXPECT_EQ(stored("data_connections"), (std::vector<int>{ 1, 0, 2, 0, 1, 255, 2, 255 }));

	EXPECT_TRUE(script->has_sequence_connection("f", 1, 0, 2));
	EXPECT_TRUE(script->has_data_connection("f", 1, 255, 2, 255));
	script->sequence_disconnect("f", 1, 0, 2);
	script->data_disconnect("f", 1, 255, 2, 255);
	EXPECT_FALSE(script->has_sequence_connection("f", 1, 0, 2));
	EXPECT_FALSE(script->has_data_connection("f", 1, 255, 2, 255));

	// Disconnecting what is already gone is reported. Asking about a connection in an unknown
	// function is reported as well and answers false.
	ReportCapture capture;
	script->sequence_disconnect("f", 1, 0, 2);
	script->data_disconnect("f", 1, 255, 2, 255);
	EXPECT_FALSE(script->has_sequence_connection("g", 1, 0, 2));
	EXPECT_FALSE(script->has_data_connection("g", 1, 0, 2, 0));
	EXPECT_EQ(conditions(capture), (std::vector<std::string>{ "Condition \"!func.sequence_connections.has(sc)\" is true.", "Condition \"!func.data_connections.has(dc)\" is true.", "Condition \"!functions.has(p_func)\" is true. Returned: false", "Condition \"!functions.has(p_func)\" is true. Returned: false" }));
}

// Both sets order by the key as an unsigned number; python's struct lays out the same
// fields little-endian byte by byte, and its sort gives the order to expect.
TEST_F(VisualScriptGraphTest, ConnectionsOrderByTheirUnsignedKeys) {
	// The key holds the source in its low 24 bits, the output in the next 16 and the target in the
	// top 24. The order is thus by target, then output, then source: for target 2 it is (4, 0, 2),
	// (7, 0, 2), (0, 1, 2), (3, 256, 2). Target 16777215 sets the top bit, so a signed comparison
	// would wrongly put it first.
	const std::vector<std::vector<int>> sequence = { { 7, 0, 2 }, { 1, 3, 5 }, { 16777215, 65535, 0 }, { 0, 1, 2 },
		{ 5, 0, 16777215 }, { 3, 256, 2 }, { 4, 0, 2 } };
	// Here the fields are source (24 bits), source port (8), target (24) and target port (8), from
	// low to high. The target port decides first: (9, 3, 7, 0) comes before (1, 0, 2, 1) although
	// its target is larger.
	const std::vector<std::vector<int>> data = { { 1, 0, 2, 1 }, { 9, 3, 7, 0 }, { 2, 255, 0, 0 }, { 16777215, 0, 1, 0 },
		{ 0, 0, 16777215, 255 }, { 5, 5, 5, 1 }, { 3, 0, 2, 0 } };
	script->add_function("f");
	for (const std::vector<int> &s : sequence) {
		script->sequence_connect("f", s[0], s[1], s[2]);
	}
	for (const std::vector<int> &d : data) {
		script->data_connect("f", d[0], d[1], d[2], d[3]);
	}

	std::ostringstream program;
	program << "import struct\n"
			<< "seq = [";
	for (const std::vector<int> &s : sequence) {
		program << "(" << s[0] << "," << s[1] << "," << s[2] << "),";
	}
	program << "]\ndata = [";
	for (const std::vector<int> &d : data) {
		program << "(" << d[0] << "," << d[1] << "," << d[2] << "," << d[3] << "),";
	}
	// Packing with '<I' gives four little-endian bytes, and cutting to three leaves the 24 bits of
	// a node id. Three, two and three bytes make the sequence key, and three, one, three and one
	// the data key: eight bytes each, which '<Q' reads as one unsigned number.
	program << "]\n"
			<< "def skey(t):\n"
			<< "    return struct.unpack('<Q', struct.pack('<I', t[0])[:3] + struct.pack('<H', t[1]) + struct.pack('<I', t[2])[:3])[0]\n"
			<< "def dkey(t):\n"
			<< "    return struct.unpack('<Q', struct.pack('<I', t[0])[:3] + struct.pack('<B', t[1]) + struct.pack('<I', t[2])[:3] + struct.pack('<B', t[3]))[0]\n"
			<< "print(' '.join(str(v) for t in sorted(seq, key=skey) for v in t))\n"
			<< "print(' '.join(str(v) for t in sorted(data, key=dkey) for v in t))\n";
	TempDir dir;
	dir.write("order.py", program.str());
	const std::string command = "python3 '" + (dir / "order.py") + "' > '" + (dir / "order.out") + "'";
	// Stops here when python3 fails, since the comparison with its output would then mean nothing.
	ASSERT_EQ(system(command.c_str()), 0);
	std::istringstream expected(dir.read("order.out"));
	std::string sequence_line, data_line;
	std::getline(expected, sequence_line);
	std::getline(expected, data_line);

	// Writes the numbers as the Python program prints them, with single spaces between them and
	// none at the end, so whole lines can be compared.
	auto joined = [](const std::vector<int> &p_values) {
		std::string out;
		for (size_t i = 0; i < p_values.size(); i++) {
			out += (i ? " " : "") + std::to_string(p_values[i]);
		}
		return out;
	};
	EXPECT_EQ(joined(stored("sequence_connections")), sequence_line);
	EXPECT_EQ(joined(stored("data_connections")), data_line);
	// The two orders the key layout promises, spelled out.
	const std::vector<int> seq = stored("sequence_connections");
	// This connection has the largest source and output possible and still comes first, because
	// its target is 0.
	EXPECT_EQ(std::vector<int>(seq.begin(), seq.begin() + 3), (std::vector<int>{ 16777215, 65535, 0 }));
	const std::vector<int> dat = stored("data_connections");
	// Index 3 is the target port of the first connection, and the last number is the target port
	// of the last one.
	EXPECT_EQ(dat[3], 0); // data into port 0 first
	EXPECT_EQ(dat[dat.size() - 1], 255);
}

TEST_F(VisualScriptGraphTest, PortChangesDropWhatNoLongerFits) {
	script->add_function("f");
	// The node starts with enough ports for every connection made below: three sequence outputs,
	// four value inputs and two value outputs.
	const Ref<VisualScriptTestPortsNode> node = ports_node(3, 4, 2);
	// Inputs 1 and 2 ask for a real, so the int and the array set on them later do not fit and
	// have to be conformed.
	node->input_types = { Variant::NIL, Variant::REAL, Variant::REAL, Variant::NIL };
	script->add_node("f", 1, node);
	script->add_node("f", 2, ports_node(3, 4, 2));
	for (int out = 0; out < 3; out++) {
		script->sequence_connect("f", 1, out, 2);
	}
	script->sequence_connect("f", 2, 0, 1);
	for (int port = 0; port < 4; port++) {
		script->data_connect("f", 2, 0, 1, port);
	}
	script->data_connect("f", 1, 1, 2, 0);
	script->data_connect("f", 1, 0, 2, 1);

	node->set_default_input_value(1, 5);
	// An array cannot be turned into a real, so this value is replaced by the type's default of
	// 0.0, while the int 5 on input 1 keeps its amount.
	Array unconvertible;
	unconvertible.push_back(1);
	node->set_default_input_value(2, unconvertible);
	// Nothing changed yet: the values stay as set until the next announcement.
	EXPECT_EQ(node->get_default_input_value(1).get_type(), Variant::INT);

	// Only output 0 is left, so the connections from outputs 1 and 2 of node 1 go. Node 2 still
	// has three outputs and its connection into node 1 stays; it is listed first because its
	// target is lower.
	node->set_sequence_outputs(1);
	EXPECT_EQ(stored("sequence_connections"), (std::vector<int>{ 2, 0, 1, 1, 0, 2 }));
	// The announcement conformed the defaults: 5 became 5.0, the text the type's default.
	EXPECT_EQ(node->get_default_input_value(1).get_type(), Variant::REAL);
	EXPECT_EQ(double(node->get_default_input_value(1)), 5.0);
	EXPECT_EQ(node->get_default_input_value(2).get_type(), Variant::REAL);
	EXPECT_EQ(double(node->get_default_input_value(2)), 0.0);

	// Assigning the field announces nothing, so the script learns of both changes when the setter
	// on the next line announces. Inputs 2 and 3 then lose their connections from node 2, and
	// output 1 loses its connection to node 2. The three that fit stay, ordered by target port and
	// then by target.
	node->value_inputs = 2;
	node->set_value_outputs(1);
	EXPECT_EQ(stored("data_connections"), (std::vector<int>{ 2, 0, 1, 0, 2, 0, 1, 1, 1, 0, 2, 1 }));
	// Conforming only grows: the defaults of the dropped ports are kept.
	EXPECT_EQ(node->get_default_input_values().size(), 4);

	// Without a sequence input the connection from node 2 into this node is dropped. The node's
	// own output 0 is not affected.
	node->set_sequence_input(false);
	EXPECT_EQ(stored("sequence_connections"), (std::vector<int>{ 1, 0, 2 }));

	// An id no function holds is reported.
	ReportCapture capture;
	// Calls the signal's handler directly with an id that is in no function, which must end in a
	// report and not in a change.
	script->_node_ports_changed(77);
	EXPECT_EQ(conditions(capture), (std::vector<std::string>{ "Condition \"function == StringName()\" is true." }));
}

// Most changes to functions, nodes, variables and signals are refused while the script has
// instances. The test builds a small script first, then marks it as having one, tries the
// forbidden calls and last the permitted ones.
TEST_F(VisualScriptGraphTest, WhileInstancesExistTheStructureIsFixed) {
	Ref<VisualScriptWithInstances> live;
	live.create_new();
	const Ref<VisualScriptTestFixedNode> node = make<VisualScriptTestFixedNode>();
	live->add_function("f");
	live->add_node("f", 1, node);
	live->add_variable("v", 1);
	live->add_custom_signal("s");
	live->custom_signal_add_argument("s", Variant::INT, "a");
	live->sequence_connect("f", 1, 0, 1);
	live->data_connect("f", 1, 0, 1, 0);
	Object *owner = new_object<Object>();
	// From here on the script's instances are not empty, which is the condition named in each of
	// the reports below.
	live->pretend_instance(owner);

	// Opened after the setup, so that only the refused calls are counted.
	ReportCapture capture;
	live->add_function("g");
	live->remove_function("f");
	live->rename_function("f", "f"); // the instance check comes before the same-name return
	live->add_node("f", 2, make<VisualScriptTestFixedNode>());
	live->remove_node("f", 1);
	live->set_node_position("f", 1, Vector2(1, 1));
	live->sequence_connect("f", 1, 1, 1);
	live->data_connect("f", 1, 0, 1, 1);
	live->set_instance_base_type("Node");
	live->add_variable("w");
	live->rename_variable("v", "w");
	live->set_variable_info("v", Dictionary());
	live->add_custom_signal("t");
	live->remove_custom_signal("s");
	live->rename_custom_signal("s", "t");
	live->custom_signal_add_argument("s", Variant::INT, "b");
	live->custom_signal_set_argument_type("s", 0, Variant::REAL);
	live->custom_signal_set_argument_name("s", 0, "z");
	live->custom_signal_remove_argument("s", 0);
	live->custom_signal_swap_argument("s", 0, 0);
	Dictionary replacement;
	// The replacement names another base type and holds no functions. Had any part of it been
	// applied, the base type would no longer be Object or node 1 would be gone, which the checks
	// below would show.
	replacement["base_type"] = "Node";
	live->set("data", replacement);
	// Twenty method calls and one load through the data property, with one report each. The load
	// came last, so its report has index 20.
	ASSERT_EQ(capture.count(), 21u);
	for (const ReportCapture::Report &r : capture.reports) {
		// The function name in the message tells which call gave a different report.
		EXPECT_EQ(r.condition, "Condition \"instances.size()\" is true.") << r.function;
	}
	EXPECT_EQ(capture.reports[20].function, "_set_data");

	// The refused load changed nothing; disconnecting, scrolling and variable values still work.
	EXPECT_EQ(live->get_instance_base_type(), StringName("Object"));
	EXPECT_TRUE(live->has_node("f", 1));
	// The refused remove_node and the refused load must leave the node's signal connected as well,
	// or later port changes would not reach the script.
	EXPECT_TRUE(node->is_connected("ports_changed", live.ptr(), "_node_ports_changed"));
	EXPECT_EQ(live->custom_signal_get_argument_count("s"), 1);
	// A second capture starts its count at zero, apart from the 21 refusals above.
	ReportCapture allowed;
	live->sequence_disconnect("f", 1, 0, 1);
	live->data_disconnect("f", 1, 0, 1, 0);
	live->set_function_scroll("f", Vector2(3, 3));
	live->set_variable_default_value("v", 2);
	live->set_variable_export("v", true);
	// Removing a variable is permitted although adding or renaming one is not.
	live->remove_variable("v");
	EXPECT_EQ(allowed.count(), 0u);
	EXPECT_EQ(live->get_function_scroll("f"), Vector2(3, 3));
	EXPECT_FALSE(live->has_variable("v"));
	// The instance is dropped before its owner is freed, so the script does not keep an entry for
	// an object that is gone. The owner is a plain Object without reference counting and has to be
	// freed by hand.
	live->drop_instances();
	free_object(owner);
}

} // namespace
