/*
 * Exercises the VisualShader graph itself: node ids, connection checks, the per-port connection
 * counts, mode changes, uniform naming and deferred regeneration. Tests start from a fresh shader
 * of the fixture, add probe nodes under explicit ids, and compare the graph's state and the exact
 * text of the captured reports. Nodes must be added before they are connected, and edits to a
 * shader whose code is current wait in the message queue until it is flushed or the code is asked
 * for. Within one test the steps build on each other, so reordering them, or the rows of some
 * tables, changes the expected results.
 */
#include <gtest/gtest.h>

#include "tests/scene/resources/visual_shader_test_support.h"
#include "tests/test_utils.h"

using visual_shader_test::text;

namespace {

class VisualShaderGraphTest : public visual_shader_test::VisualShaderFixture {};

// Copies the list into a std::vector, which compares directly with a literal and prints on
// failure. The order is kept, so expectations pin the order of the ids as well.
std::vector<int> ids(const PoolVector<int> &p_list) {
	std::vector<int> out;
	for (int i = 0; i < p_list.size(); i++) {
		out.push_back(p_list[i]);
	}
	return out;
}

// Each graph is born with its output node under id 0. The first id offered is 2, since 0 and 1 are
// reserved.
TEST_F(VisualShaderGraphTest, NewShaderHoldsOneOutputNodePerGraph) {
	const Ref<VisualShader> s = shader();
	for (int t = 0; t < VisualShader::TYPE_MAX; t++) {
		EXPECT_EQ(ids(s->get_node_list(t)), std::vector<int>{ 0 });
		EXPECT_EQ(s->get_valid_node_id(t), 2);
		EXPECT_EQ(s->get_node_position(t, 0), Vector2(400, 150));
		const Ref<VisualShaderNodeOutput> out = s->get_node(t, 0);
		ASSERT_TRUE(out.is_valid());
		EXPECT_EQ(out->get_shader_type(), t);
		EXPECT_EQ(out->get_shader_mode(), Shader::MODE_SPATIAL);
	}
	// Nothing is generated on construction; the first request for the code does it.
	EXPECT_TRUE(s->is_code_stale());
	EXPECT_FALSE(s->is_text_shader());
}

// Ids below 2 are refused for adding and removing alike, which keeps the output node in place. The
// next valid id is the highest used one plus one, counted per graph.
TEST_F(VisualShaderGraphTest, IdsAndTheirRefusals) {
	const Ref<VisualShader> s = shader();
	{
		ReportCapture capture;
		s->add_node(VisualShader::TYPE_VERTEX, make<VisualShaderProbeNode>(), Vector2(), 0);
		s->add_node(VisualShader::TYPE_VERTEX, make<VisualShaderProbeNode>(), Vector2(), 1);
		s->remove_node(VisualShader::TYPE_VERTEX, 0);
		// Three refused calls, one report each, and all from the same check.
		ASSERT_EQ(capture.count(), 3u);
		for (const ReportCapture::Report &r : capture.reports) {
			EXPECT_EQ(r.condition, "Condition \"p_id < 2\" is true.");
		}
		s->add_node(VisualShader::TYPE_VERTEX, Ref<VisualShaderNode>(), Vector2(), 5);
		EXPECT_EQ(capture.last().condition, "Condition \"p_node.is_null()\" is true.");
		// Graph types run from 0 to 2, so 3 is the first invalid one.
		s->add_node(3, make<VisualShaderProbeNode>(), Vector2(), 5);
		EXPECT_NE(capture.last().condition.find("p_type"), std::string::npos);
		EXPECT_EQ(s->get_valid_node_id(7), VisualShader::NODE_ID_INVALID);
	}
	// None of the refused calls left a node behind.
	EXPECT_EQ(ids(s->get_node_list(0)), std::vector<int>{ 0 });

	s->add_node(0, make<VisualShaderProbeNode>(), Vector2(1, 2), 2);
	s->add_node(0, make<VisualShaderProbeNode>(), Vector2(), 7);
	// The highest id here is 7, so 8 is next; graph 1 is still empty apart from its output and
	// stays at 2.
	EXPECT_EQ(s->get_valid_node_id(0), 8);
	EXPECT_EQ(s->get_valid_node_id(1), 2);
	{
		ReportCapture capture;
		s->add_node(0, make<VisualShaderProbeNode>(), Vector2(), 7);
		EXPECT_EQ(capture.last().condition, "Condition \"g->nodes.has(p_id)\" is true.");
		// Reading an unknown id reports and returns a neutral value, a zero position or a null
		// Ref, so callers have to check the result.
		EXPECT_EQ(s->get_node_position(0, 9), Vector2());
		EXPECT_EQ(capture.last().condition, "Condition \"!g->nodes.has(p_id)\" is true. Returned: Vector2()");
		EXPECT_TRUE(s->get_node(0, 9).is_null());
		EXPECT_EQ(capture.last().condition,
				"Condition \"!g->nodes.has(p_id)\" is true. Returned: Ref<VisualShaderNode>()");
	}
	s->remove_node(0, 7);
	// With 7 gone the highest id is 2, so 3 is offered: a freed id at the top does come back.
	EXPECT_EQ(s->get_valid_node_id(0), 3);
	s->add_node(0, make<VisualShaderProbeNode>(), Vector2(), 5);
	EXPECT_EQ(s->get_valid_node_id(0), 6); // the hole at 3 and 4 is never handed out again
	EXPECT_EQ(ids(s->get_node_list(0)), (std::vector<int>{ 0, 2, 5 }));
	EXPECT_EQ(s->get_node_position(0, 2), Vector2(1, 2));
}

// Probe port k has port type k, so the type constants double as port numbers. Scalar, vector and
// boolean convert into each other in the rows tried, while transform and sampler connect only to
// their own kind.
TEST_F(VisualShaderGraphTest, ConnectChecksInOrder) {
	const Ref<VisualShader> s = shader();
	s->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 2);
	s->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 3);
	using P = VisualShaderNode;
	// All rows run on one shader, in order: the seventh repeats the first connection and is
	// refused only because that one was made.
	struct Case {
		int type, from, from_port, to, to_port;
		Error result;
		const char *report; // empty: none
	} cases[] = {
		{ 1, 2, P::PORT_TYPE_SCALAR, 3, P::PORT_TYPE_BOOLEAN, OK, "" },
		{ 1, 2, P::PORT_TYPE_VECTOR, 3, P::PORT_TYPE_SCALAR, OK, "" },
		{ 1, 2, P::PORT_TYPE_SAMPLER, 3, P::PORT_TYPE_SAMPLER, OK, "" },
		{ 1, 2, P::PORT_TYPE_TRANSFORM, 3, P::PORT_TYPE_TRANSFORM, OK, "" },
		{ 1, 2, P::PORT_TYPE_TRANSFORM, 3, P::PORT_TYPE_VECTOR, ERR_INVALID_PARAMETER,
				"Condition \"!is_port_types_compatible(from_port_type, to_port_type)\" is true. Returned: "
				"ERR_INVALID_PARAMETER" },
		{ 1, 2, P::PORT_TYPE_SCALAR, 3, P::PORT_TYPE_SAMPLER, ERR_INVALID_PARAMETER,
				"Condition \"!is_port_types_compatible(from_port_type, to_port_type)\" is true. Returned: "
				"ERR_INVALID_PARAMETER" },
		{ 1, 2, P::PORT_TYPE_SCALAR, 3, P::PORT_TYPE_BOOLEAN, ERR_ALREADY_EXISTS,
				"Method failed. Returning: ERR_ALREADY_EXISTS" },
		{ 3, 2, 0, 3, 0, ERR_CANT_CONNECT, "Index p_type = 3 is out of bounds (TYPE_MAX = 3)." },
		{ 1, 9, 0, 3, 0, ERR_INVALID_PARAMETER,
				"Condition \"!g->nodes.has(p_from_node)\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ 1, 2, 5, 3, 0, ERR_INVALID_PARAMETER,
				"Index p_from_port = 5 is out of bounds (g->nodes[p_from_node].node->get_output_port_count() = 5)." },
		{ 1, 2, 0, 9, 0, ERR_INVALID_PARAMETER,
				"Condition \"!g->nodes.has(p_to_node)\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ 1, 2, 0, 3, -1, ERR_INVALID_PARAMETER,
				"Index p_to_port = -1 is out of bounds (g->nodes[p_to_node].node->get_input_port_count() = 5)." },
		// The output node has no output ports.
		{ 1, 0, 0, 3, 0, ERR_INVALID_PARAMETER,
				"Index p_from_port = 0 is out of bounds (g->nodes[p_from_node].node->get_output_port_count() = 0)." },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		EXPECT_EQ(s->connect_nodes(c.type, c.from, c.from_port, c.to, c.to_port), c.result) << c.report;
		// An empty string marks a row that must pass without a report.
		if (*c.report) {
			// A refusal ends at the first failed check, hence exactly one report.
			ASSERT_EQ(capture.count(), 1u) << c.report;
			EXPECT_EQ(capture.last().condition, c.report);
			EXPECT_EQ(capture.last().function, "connect_nodes");
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
	}
	// The four accepted rows are stored; the refused ones added nothing.
	EXPECT_EQ(s->get_connections(1).size(), 4u);
	EXPECT_TRUE(s->is_node_connection(1, 2, 0, 3, 2));
	EXPECT_FALSE(s->is_node_connection(1, 2, 0, 3, 3));

	// The script name asks the same question.
	Variant::CallError err;
	// The bound method answers true for a connection that connect_nodes would now refuse as a
	// duplicate. Arguments are passed as an array of pointers, so args has to outlive the call.
	const Variant args[] = { 1, 2, 0, 3, 2 };
	const Variant *argp[] = { &args[0], &args[1], &args[2], &args[3], &args[4] };
	EXPECT_TRUE(bool(s->call("can_connect_nodes", argp, 5, err)));

	// The script form is a list of dictionaries in the order the connections were made: entry 0 is
	// scalar to boolean (to_port 2), entry 3 transform to transform (from_port 3). The key order
	// is pinned too.
	const Array list = s->_get_node_connections(1);
	ASSERT_EQ(list.size(), 4);
	Dictionary first = list[0];
	const Array keys = first.keys();
	ASSERT_EQ(keys.size(), 4);
	EXPECT_EQ(text(keys[0]), "from_node");
	EXPECT_EQ(text(keys[1]), "from_port");
	EXPECT_EQ(text(keys[2]), "to_node");
	EXPECT_EQ(text(keys[3]), "to_port");
	EXPECT_EQ(int(first["to_port"]), 2);
	EXPECT_EQ(int(Dictionary(list[3])["from_port"]), 3);
}

// Forcing skips only the type and duplicate checks; unknown nodes and ports out of range are still
// refused.
TEST_F(VisualShaderGraphTest, ForcedConnectsSkipTypeAndDuplicateChecks) {
	const Ref<VisualShader> s = shader();
	s->add_node(0, make<VisualShaderProbeNode>(), Vector2(), 2);
	s->add_node(0, make<VisualShaderProbeNode>(), Vector2(), 3);
	{
		ReportCapture capture;
		s->connect_nodes_forced(0, 2, 3, 3, 1); // transform into vector
		// The same connection again is stored as a second, equal entry.
		s->connect_nodes_forced(0, 2, 3, 3, 1);
		EXPECT_EQ(capture.count(), 0u);
		s->connect_nodes_forced(0, 2, 0, 3, 5);
		EXPECT_EQ(capture.last().condition,
				"Index p_to_port = 5 is out of bounds (g->nodes[p_to_node].node->get_input_port_count() = 5).");
		s->connect_nodes_forced(0, 4, 0, 3, 0);
		EXPECT_EQ(capture.last().condition, "Condition \"!g->nodes.has(p_from_node)\" is true.");
	}
	EXPECT_EQ(s->get_connections(0).size(), 2u);
	// Removes one of the two equal entries, not both.
	s->disconnect_nodes(0, 2, 3, 3, 1);
	EXPECT_EQ(s->get_connections(0).size(), 1u);
	{
		ReportCapture capture;
		s->disconnect_nodes(0, 2, 0, 3, 0); // not there: silent
		EXPECT_EQ(capture.count(), 0u);
	}
	// One connection is left, so the port still counts as connected.
	const Ref<VisualShaderNode> target = s->get_node(0, 3);
	// The count went from 2 to 1. Clearing the flag on every disconnect would wrongly show the
	// port as free here.
	EXPECT_TRUE(target->input_port_connected[1]);
	EXPECT_EQ(s->get_node(0, 2)->output_port_connections[3], 1);
}

// Nodes hold connection flags and counts of their own, which must agree with the graph's list
// after each kind of change: connecting, removing a node and switching the mode.
TEST_F(VisualShaderGraphTest, PortBookkeepingFollowsTheConnectionList) {
	const Ref<VisualShader> s = shader();
	const Ref<VisualShaderProbeNode> a = make<VisualShaderProbeNode>();
	const Ref<VisualShaderProbeNode> b = make<VisualShaderProbeNode>();
	const Ref<VisualShaderProbeNode> c = make<VisualShaderProbeNode>();
	s->add_node(1, a, Vector2(), 2);
	s->add_node(1, b, Vector2(), 3);
	s->add_node(1, c, Vector2(), 4);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 3, 0), OK);
	ASSERT_EQ(s->connect_nodes(1, 3, 1, 4, 1), OK);
	ASSERT_EQ(s->connect_nodes(1, 3, 1, 3, 2), OK); // into itself
	// Input 2 of b now has two sources, b itself and c; connect_nodes does not limit an input to
	// one.
	ASSERT_EQ(s->connect_nodes(1, 4, 0, 3, 2), OK);
	EXPECT_TRUE(b->is_output_port_connected(1));
	// Output 1 of b feeds c and b itself, so it counts 2.
	EXPECT_EQ(b->output_port_connections[1], 2);

	// Removing b drops every connection naming it; the nodes at the other ends no longer
	// count them (the source side too, which adjusting edit by edit would miss).
	s->remove_node(1, 3);
	EXPECT_TRUE(s->get_connections(1).empty());
	EXPECT_FALSE(a->is_output_port_connected(0));
	EXPECT_FALSE(c->is_output_port_connected(0));
	EXPECT_FALSE(c->input_port_connected[1]);

	// A mode change drops connections that touch input or output nodes, and the counts
	// follow.
	const Ref<VisualShaderNodeInput> in = input("alpha");
	s->add_node(1, in, Vector2(), 5);
	// Three connections: input node to c, c to the output node, and a to c. Only the last touches
	// neither an input nor an output node, so it alone survives the mode change.
	ASSERT_EQ(s->connect_nodes(1, 5, 0, 4, 0), OK);
	ASSERT_EQ(s->connect_nodes(1, 4, 0, 0, 1), OK);
	ASSERT_EQ(s->connect_nodes(1, 2, 1, 4, 1), OK);
	EXPECT_TRUE(in->is_output_port_connected(0));
	// Set to values other than the defaults first, so that the reset by the mode change can be
	// seen.
	s->set("modes/blend", 1);
	s->set("flags/unshaded", true);
	s->set_mode(Shader::MODE_CANVAS_ITEM);
	ASSERT_EQ(s->get_connections(1).size(), 1u);
	EXPECT_EQ(s->get_connections(1)[0].from_node, 2);
	EXPECT_FALSE(in->is_output_port_connected(0));
	EXPECT_FALSE(c->input_port_connected[0]);
	EXPECT_FALSE(c->is_output_port_connected(0));
	// Nodes are told the new mode, while the graph type stays that of the graph they are in.
	EXPECT_EQ(in->get_shader_mode(), Shader::MODE_CANVAS_ITEM);
	EXPECT_EQ(in->get_shader_type(), VisualShader::TYPE_FRAGMENT);
	EXPECT_EQ(int(s->get("modes/blend")), 0);
	EXPECT_FALSE(bool(s->get("flags/unshaded")));
	// The light graph was not edited, yet its output node follows the mode as well.
	const Ref<VisualShaderNodeOutput> out = s->get_node(2, 0);
	EXPECT_EQ(out->get_shader_mode(), Shader::MODE_CANVAS_ITEM);

	// The same mode again keeps the choices.
	s->set("modes/blend", 2);
	s->set_mode(Shader::MODE_CANVAS_ITEM);
	EXPECT_EQ(int(s->get("modes/blend")), 2);
	{
		ReportCapture capture;
		s->set_mode(3);
		EXPECT_EQ(capture.last().condition, "Index p_mode = 3 is out of bounds (Mode::MODE_MAX = 3).");
	}
}

// What matters is the port type, not the name: "uv" to "normal" stays a vector and keeps the
// connection, while "alpha" turns the output into a scalar and drops it.
TEST_F(VisualShaderGraphTest, InputTypeChangeDropsItsOutgoingConnections) {
	const Ref<VisualShader> s = shader();
	const Ref<VisualShaderNodeInput> in = input("uv");
	const Ref<VisualShaderProbeNode> probe = make<VisualShaderProbeNode>();
	s->add_node(1, in, Vector2(), 2);
	s->add_node(1, probe, Vector2(), 3);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 3, 1), OK);
	in->set_input_name("normal"); // still a vector
	EXPECT_EQ(s->get_connections(1).size(), 1u);
	in->set_input_name("alpha"); // now a scalar
	EXPECT_TRUE(s->get_connections(1).empty());
	EXPECT_FALSE(probe->input_port_connected[1]);

	// Removed, the node no longer reaches the shader.
	s->remove_node(1, 2);
	// A connection that does not involve the removed node; renaming that node afterwards must
	// leave it alone.
	ASSERT_EQ(s->connect_nodes(1, 3, 1, 0, 0), OK);
	in->set_input_name("uv");
	EXPECT_EQ(s->get_connections(1).size(), 1u);
}

TEST_F(VisualShaderGraphTest, UniformNamesAreCleanedAndMadeUnique) {
	const Ref<VisualShader> s = shader();
	int id = 2;
	// The name is set before the node is added, and add_node cleans it and makes it unique. The
	// returned text is therefore the shader's choice, not the given one.
	auto add = [&](const char *p_name, int p_type = 0) {
		Ref<VisualShaderTestUniform> u = make<VisualShaderTestUniform>();
		u->set_uniform_name(String::utf8(p_name));
		s->add_node(p_type, u, Vector2(), id++);
		return text(u->get_uniform_name());
	};
	// Characters before the first letter are dropped, inner spaces become underscores and other
	// unusable characters vanish: "  9 lives!" gives "lives". An empty result falls back to the
	// caption. Names are unique across all three graphs, so a second "value" becomes "value2" even
	// in another graph.
	struct Case {
		const char *given;
		int type;
		const char *result;
	} cases[] = {
		{ "value", 0, "value" },
		{ "value", 1, "value2" },
		{ "value", 2, "value3" },
		{ "  9 lives!", 0, "lives" },
		{ "1st value", 0, "st_value" },
		{ "caf\xc3\xa9 au lait", 1, "caf_au_lait" },
		{ "", 0, "TestUniform" },
		{ "#!", 0, "TestUniform2" }, // the caption, made unique
		{ "tex2", 0, "tex2" },
		{ "tex2", 2, "tex3" }, // tex2 is taken, so is tex followed by 2
	};
	// The names pile up in one shader, so each result depends on the rows before it.
	for (const Case &c : cases) {
		EXPECT_EQ(add(c.given, c.type), c.result) << c.given;
	}

	// A caption of digits alone cannot be numbered: the uniform gets the empty name.
	Ref<VisualShaderTestUniform> first = make<VisualShaderTestUniform>();
	first->caption = "42";
	s->add_node(1, first, Vector2(), id++);
	EXPECT_EQ(text(first->get_uniform_name()), "42");
	// "42" is taken now, and cutting the trailing digits to renumber it leaves nothing to put a
	// number after.
	Ref<VisualShaderTestUniform> second = make<VisualShaderTestUniform>();
	second->caption = "42";
	ReportCapture capture;
	s->add_node(1, second, Vector2(), id++);
	EXPECT_EQ(text(second->get_uniform_name()), "");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"name == String()\" is true. Returned: String()");
	EXPECT_EQ(capture.last().function, "validate_uniform_name");
	// id was already advanced by the call, so the node just added is id - 1.
	EXPECT_TRUE(s->get_node(1, id - 1).is_valid()); // still added
}

// An edit marks the code stale and queues one deferred update; further edits before the flush join
// it. The counter shows how often "changed" reaches listeners.
TEST_F(VisualShaderGraphTest, EditsCoalesceIntoOneRegeneration) {
	const Ref<VisualShader> s = shader();
	MaterialTestCounter *counter = new_object<MaterialTestCounter>();
	// Filling a fresh shader queues nothing: asking for its code generates it at once.
	const Ref<VisualShaderProbeNode> probe = make<VisualShaderProbeNode>();
	s->add_node(1, probe, Vector2(), 2);
	ASSERT_EQ(s->connect_nodes(1, 2, 1, 0, 0), OK);
	// Connected only after the graph is built, so the hits count signals of the generation and not
	// of the setup.
	s->connect("changed", counter, "hit");
	EXPECT_EQ(queue->get_buffer_usage(), 0u);
	EXPECT_NE(code(s).find("\tALBEDO = n_out2p1;\n"), std::string::npos);
	EXPECT_FALSE(s->is_code_stale());
	EXPECT_EQ(counter->hits, 2); // set_code's, and one for a text that differs

	// Ten edits, one deferred call, one regeneration.
	counter->hits = 0;
	// The first edit after a generation queues the call; its size in the queue is the measure for
	// the nine that follow.
	probe->set_input_port_default_value(0, 100);
	const uint32_t one_call = queue->get_buffer_usage();
	EXPECT_GT(one_call, 0u);
	for (int i = 0; i < 9; i++) {
		probe->set_input_port_default_value(0, i);
	}
	EXPECT_TRUE(s->is_code_stale());
	// An unchanged size means that no second call was queued.
	EXPECT_EQ(queue->get_buffer_usage(), one_call);
	queue->flush();
	EXPECT_FALSE(s->is_code_stale());
	EXPECT_EQ(counter->hits, 2);
	// The loop ends with i = 8, so only the last value reaches the text; 100 and the others are
	// never written.
	EXPECT_NE(code(s).find("\tfloat n_in2p0 = 8.00000;\n"), std::string::npos);

	// A regeneration with the same text emits set_code's signal alone.
	counter->hits = 0;
	// Setting the value it already has still regenerates, but the text is the same, so the second
	// signal is left out.
	probe->set_input_port_default_value(0, 8);
	queue->flush();
	EXPECT_EQ(counter->hits, 1);

	counter->hits = 0;
	s->_update_shader(); // nothing stale: nothing emitted
	EXPECT_EQ(counter->hits, 0);
	s->set_node_position(1, 2, Vector2(6, 6)); // positions and offsets change no text
	s->set_graph_offset(Vector2(1, 1));
	EXPECT_EQ(queue->get_buffer_usage(), 0u);
	EXPECT_FALSE(s->is_code_stale());
	// The counter is a plain object without a Ref, so the test has to free it.
	free_object(counter);
}

// Abstract bases can be looked up but not created by name. The output node cannot either: each
// graph brings its own.
TEST_F(VisualShaderGraphTest, RegisteredClassesAndTheirParents) {
	struct Case {
		const char *cls;
		const char *parent;
		bool creatable;
	} cases[] = {
		{ "VisualShader", "Shader", true },
		{ "VisualShaderNode", "Resource", false },
		{ "VisualShaderNodeInput", "VisualShaderNode", true },
		{ "VisualShaderNodeOutput", "VisualShaderNode", false },
		{ "VisualShaderNodeUniform", "VisualShaderNode", false },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(ClassDB::class_exists(c.cls)) << c.cls;
		EXPECT_EQ(text(ClassDB::get_parent_class(c.cls)), c.parent);
		EXPECT_EQ(ClassDB::can_instance(c.cls), c.creatable) << c.cls;
	}
	Object *made = ClassDB::instance("VisualShaderNodeInput");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(text(made->get_class()), "VisualShaderNodeInput");
	EXPECT_TRUE(made->is_class("VisualShaderNode"));
	EXPECT_TRUE(made->is_class("Resource"));
	EXPECT_TRUE(made->is_class("Object"));
	// The registry returns a raw pointer; this Ref takes it over and releases the object at the
	// end of the test. The checks before it are EXPECTs, since an ASSERT failing there would
	// return early and leak it.
	Ref<Reference> hold(Object::cast_to<Reference>(made));
	EXPECT_EQ(ClassDB::get_integer_constant("VisualShader", "NODE_ID_INVALID"), -1);
	EXPECT_EQ(ClassDB::get_integer_constant("VisualShaderNode", "PORT_TYPE_MAX"), 5);
	EXPECT_TRUE(ClassDB::has_signal("VisualShaderNodeInput", "input_type_changed"));
	EXPECT_TRUE(ClassDB::has_signal("VisualShaderNode", "editor_refresh_request"));
	// Registered under its name, so that it can be called by name.
	EXPECT_TRUE(ClassDB::has_method("VisualShader", "_update_shader"));
}

} // namespace
