#include <gtest/gtest.h>

#include <functional>

#include "tests/scene/resources/visual_shader_uniform_test_support.h"
#include "tests/test_utils.h"

using visual_shader_uniform_test::node_code;
using visual_shader_uniform_test::text;

namespace {

class VisualShaderGroupPortsTest : public visual_shader_uniform_test::VisualShaderUniformFixture {
protected:
	using Group = VisualShaderNodeGroupBase;

	// "key:type:name" of every input (or output) port, in key order.
	static std::string table(const Ref<Group> &p_node, bool p_output) {
		std::string out;
		const int count = p_output ? p_node->get_output_port_count() : p_node->get_input_port_count();
		for (int key = -2, found = 0; found < count && key < 2048; key++) {
			if (!(p_output ? p_node->has_output_port(key) : p_node->has_input_port(key))) {
				continue;
			}
			found++;
			ReportCapture quiet;
			const int type = p_output ? p_node->get_output_port_type(key) : p_node->get_input_port_type(key);
			const String name = p_output ? p_node->get_output_port_name(key) : p_node->get_input_port_name(key);
			out += std::to_string(key) + ":" + std::to_string(type) + ":" + text(name) + " ";
		}
		return out;
	}
};

TEST_F(VisualShaderGroupPortsTest, SetInputsKeepsTheIdsAsWritten) {
	const Ref<Group> g = make<Group>();
	EXPECT_EQ(text(g->get_caption()), "Group");
	EXPECT_FALSE(g->get_inline_output_declarations());
	g->set_inputs("0,1,uv;1,0,amount;");
	EXPECT_EQ(table(g, false), "0:1:uv 1:0:amount ");
	// Empty pieces are dropped; a last entry without ";" is read.
	g->set_inputs(";;4,0,a;;7,2,b");
	EXPECT_EQ(table(g, false), "4:0:a 7:2:b ");
	EXPECT_EQ(g->get_input_port_count(), 2);
	EXPECT_EQ(g->get_free_input_port_id(), 2);
	{
		ReportCapture capture;
		EXPECT_EQ(g->get_input_port_type(0), VisualShaderNode::PORT_TYPE_SCALAR);
		EXPECT_TRUE(capture.has_condition("Condition \"!input_ports.has(p_id)\" is true. Returned: (PortType)0"));
		EXPECT_EQ(text(g->get_output_port_name(0)), "");
		EXPECT_TRUE(capture.has_condition("Condition \"!output_ports.has(p_id)\" is true. Returned: \"\""));
	}
	// Any edit keys the entries by position again.
	g->set_input_port_type(4, 3);
	EXPECT_EQ(text(g->get_inputs()), "0,3,a;1,2,b;");
	EXPECT_EQ(table(g, false), "0:3:a 1:2:b ");

	// A malformed entry stops the read with the entries before it in place.
	{
		ReportCapture capture;
		g->set_inputs("0,0,a;1,0;2,0,c;");
		EXPECT_TRUE(capture.has_condition("Condition \"arr.size() != 3\" is true."));
	}
	EXPECT_EQ(text(g->get_inputs()), "0,0,a;1,0;2,0,c;");
	EXPECT_EQ(table(g, false), "0:0:a ");
	// A repeated id overwrites; an unknown type is refused with a report.
	{
		ReportCapture capture;
		g->set_outputs("0,0,x;0,1,y;1,9,z;2,-1,w;3,4,s;");
		EXPECT_EQ(capture.count(), 2u);
	}
	EXPECT_EQ(table(g, true), "0:1:y 3:4:s ");
}

TEST_F(VisualShaderGroupPortsTest, AddRemoveRenumberByPosition) {
	const Ref<Group> g = make<Group>();
	g->add_input_port(10, 1, "x");
	EXPECT_EQ(text(g->get_inputs()), "0,1,x;");
	EXPECT_EQ(table(g, false), "0:1:x ");

	// Eleven ports, then one more in front: ids follow positions.
	const Ref<Group> many = make<Group>();
	for (int i = 0; i < 11; i++) {
		many->add_input_port(i, 0, "p" + String::from_int64(i));
	}
	many->add_input_port(0, 2, "first");
	const std::string list = text(many->get_inputs());
	EXPECT_EQ(list.substr(0, 22), "0,2,first;1,0,p0;2,0,p");
	EXPECT_NE(list.find("11,0,p10;"), std::string::npos) << list;
	EXPECT_EQ(many->get_free_input_port_id(), many->get_input_port_count());
	EXPECT_EQ(many->get_input_port_count(), 12);

	// A negative id adds nothing but still renumbers and rebuilds.
	const Ref<Group> loaded = make<Group>();
	loaded->set_inputs("5,0,a;9,1,b;");
	loaded->add_input_port(-1, 0, "c");
	EXPECT_EQ(text(loaded->get_inputs()), "0,0,a;1,1,b;");
	EXPECT_EQ(table(loaded, false), "0:0:a 1:1:b ");

	// Removing port 1 of three: names of the others stay whatever they hold.
	const Ref<Group> three = make<Group>();
	three->set_inputs("0,0,a b;1,1,mid;2,2,x-y;");
	three->remove_input_port(1);
	EXPECT_EQ(text(three->get_inputs()), "0,0,a b;1,2,x-y;");
	EXPECT_EQ(table(three, false), "0:0:a b 1:2:x-y ");
	{
		ReportCapture capture;
		three->remove_input_port(5);
		EXPECT_TRUE(capture.has_condition("Condition \"!has_input_port(p_id)\" is true."));
		three->remove_output_port(0);
		EXPECT_TRUE(capture.has_condition("Condition \"!has_output_port(p_id)\" is true."));
	}
	EXPECT_EQ(text(three->get_inputs()), "0,0,a b;1,2,x-y;");

	// A name holding "," makes the rebuild report the three-field error.
	{
		ReportCapture capture;
		three->add_input_port(9, 0, "bad,name");
		EXPECT_TRUE(capture.has_condition("Condition \"arr.size() != 3\" is true."));
	}
	// An unknown type is refused before anything changes.
	const Ref<Group> typed = make<Group>();
	{
		ReportCapture capture;
		typed->add_output_port(0, 5, "x");
		typed->add_output_port(0, -1, "y");
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_TRUE(capture.has_condition("Condition \"p_type < 0 || p_type >= PORT_TYPE_MAX\" is true."));
	}
	EXPECT_EQ(text(typed->get_outputs()), "");
}

TEST_F(VisualShaderGroupPortsTest, RenameAndRetype) {
	const Ref<Group> g = make<Group>();
	g->add_input_port(0, 0, "a");
	g->add_output_port(0, 1, "result");
	ReportCapture capture;
	// One name space for inputs and outputs.
	g->set_input_port_name(0, "result");
	EXPECT_TRUE(capture.has_condition("Condition \"!is_valid_port_name(p_name)\" is true."));
	g->set_input_port_name(0, "1st");
	g->set_input_port_name(0, "");
	EXPECT_EQ(capture.count(), 3u);
	// A port renamed to its own name is left alone silently.
	g->set_input_port_name(0, "a");
	EXPECT_EQ(capture.count(), 3u);
	g->set_input_port_name(3, "b");
	EXPECT_TRUE(capture.has_condition("Condition \"!has_input_port(p_id)\" is true."));
	g->set_output_port_name(0, "value");
	EXPECT_EQ(text(g->get_outputs()), "0,1,value;");

	g->set_input_port_type(0, 5);
	g->set_input_port_type(0, -1);
	EXPECT_TRUE(capture.has_condition("Condition \"p_type < 0 || p_type >= PORT_TYPE_MAX\" is true."));
	const size_t before = capture.count();
	g->set_input_port_type(0, 4);
	EXPECT_EQ(capture.count(), before);
	EXPECT_EQ(text(g->get_inputs()), "0,4,a;");
	EXPECT_FALSE(g->is_valid_port_name("value"));
	EXPECT_TRUE(g->is_valid_port_name("_free2"));

	// The entry is found before a malformed one is met: renamed, then the rebuild
	// reports the malformed entry.
	g->set_inputs("0,0,a;1,0;");
	g->set_input_port_name(0, "z");
	EXPECT_EQ(text(g->get_inputs()), "0,0,z;1,0;");
	EXPECT_EQ(table(g, false), "0:0:z ");

	// Ids out of list order: the edit finds the entry the table names, and every later
	// edit finds the port the rebuilt table shows.
	g->set_inputs("4,0,a;0,0,b;");
	g->set_input_port_type(4, 1);
	EXPECT_EQ(text(g->get_inputs()), "0,1,a;1,0,b;");
	g->set_input_port_name(0, "first");
	EXPECT_EQ(table(g, false), "0:1:first 1:0:b ");
}

TEST_F(VisualShaderGroupPortsTest, EditsEmitChangedAndClearEmptiesTheText) {
	const Ref<VisualShader> s = shader();
	const Ref<Group> g = make<VisualShaderNodeExpression>();
	s->add_node(1, g, Vector2(), 2);
	(void)s->get_code();
	queue->flush();
	ASSERT_FALSE(s->is_code_stale());
	// Every edit of the ports marks the shader stale.
	const std::vector<std::pair<const char *, std::function<void()>>> edits = {
		{ "set_inputs", [&] { g->set_inputs("0,0,a;"); } },
		{ "add_output_port", [&] { g->add_output_port(0, 0, "r"); } },
		{ "set_output_port_name", [&] { g->set_output_port_name(0, "q"); } },
		{ "set_output_port_type", [&] { g->set_output_port_type(0, 1); } },
		{ "remove_input_port", [&] { g->remove_input_port(0); } },
		{ "set_expression", [&] { Ref<VisualShaderNodeExpression>(g)->set_expression("q = vec3(1.0);"); } },
		{ "clear_output_ports", [&] { g->clear_output_ports(); } },
	};
	for (const auto &edit : edits) {
		edit.second();
		EXPECT_TRUE(s->is_code_stale()) << edit.first;
		(void)s->get_code();
		queue->flush();
	}
	// Clearing takes the text with the table: nothing comes back on the next edit.
	EXPECT_EQ(text(g->get_outputs()), "");
	g->add_input_port(0, 0, "b");
	EXPECT_EQ(g->get_output_port_count(), 0);
	g->clear_input_ports();
	EXPECT_EQ(text(g->get_inputs()), "");
	EXPECT_EQ(g->get_input_port_count(), 0);
	// The same text again changes nothing and emits nothing.
	g->set_inputs("0,0,a;");
	(void)s->get_code();
	queue->flush();
	g->set_inputs("0,0,a;");
	EXPECT_FALSE(s->is_code_stale());
}

TEST_F(VisualShaderGroupPortsTest, PortCountsAreCapped) {
	const Ref<Group> g = make<Group>();
	std::string list;
	for (int i = 0; i < Group::MAX_PORTS + 3; i++) {
		list += std::to_string(i) + ",0,p" + std::to_string(i) + ";";
	}
	{
		ReportCapture capture;
		g->set_inputs(String::utf8(list.c_str()));
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(g->get_input_port_count(), Group::MAX_PORTS);
	{
		ReportCapture capture;
		g->set_inputs(String::utf8(list.substr(0, list.find("1024,")).c_str()));
		EXPECT_EQ(g->get_input_port_count(), Group::MAX_PORTS);
		g->add_input_port(0, 0, "more");
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(g->get_input_port_count(), Group::MAX_PORTS);
}

class VisualShaderExpressionTest : public visual_shader_uniform_test::VisualShaderUniformFixture {
protected:
	// An expression node with inputs a, b and outputs result (scalar) and the given extras.
	static Ref<VisualShaderNodeExpression> expression(const char *p_text, const char *p_outputs = "0,0,result;") {
		Ref<VisualShaderNodeExpression> e = make<VisualShaderNodeExpression>();
		e->set_inputs("0,0,a;1,0,b;");
		e->set_outputs(p_outputs);
		e->set_expression(p_text);
		return e;
	}
};

TEST_F(VisualShaderExpressionTest, PortNamesBetweenSymbols) {
	struct Case {
		const char *expression;
		const char *body; // between the block's braces
	} cases[] = {
		{ "result = a + b;", "\t\tO0 = I0 + I1;" },
		{ "result = ab + a;", "\t\tO0 = ab + I0;" },
		{ "result = a+a+a+a;", "\t\tO0 = I0+I0+I0+I0;" },
		{ "result = a", "\t\tO0 = a" }, // nothing after the name
		{ "result = a.x + f(b) + s.a;", "\t\tO0 = I0.x + f(I1) + s.a;" },
		{ "result = a(b);", "\t\tO0 = a(I1);" },
		{ "result = a<b?a:b%a;", "\t\tO0 = a<b?a:b%a;" },
		{ "result = !a&&b||-a*b/a;", "\t\tO0 = !I0&&I1||-I0*I1/I0;" },
		{ "result=[a]{b}\tresult,a;", "\t\tO0=[I0]{I1}\tO0,I0;" },
		{ "", "\t\t" },
		{ "result = a;\n", "\t\tO0 = I0;\n\t\t" },
		{ "float t = a;\nresult = t * b;", "\t\tfloat t = I0;\n\t\tO0 = t * I1;" },
	};
	for (const Case &c : cases) {
		const Ref<VisualShaderNodeExpression> e = expression(c.expression);
		EXPECT_EQ(node_code(e.ptr(), 0, 1, 2, { "I0", "I1" }, { "O0" }),
				std::string("\tO0 = 0.0;\n\t{\n") + c.body + "\n\t}\n")
				<< c.expression;
	}
	EXPECT_EQ(text(expression("")->get_caption()), "Expression");
}

TEST_F(VisualShaderExpressionTest, InitialisersByOutputType) {
	const Ref<VisualShaderNodeExpression> e =
			expression("x;", "0,0,s;1,1,v;2,2,b;3,3,t;4,4,p;");
	EXPECT_EQ(node_code(e.ptr(), 0, 1, 2, { "I0", "I1" }, { "S", "V", "B", "T", "P" }),
			"\tS = 0.0;\n\tV = vec3(0.0, 0.0, 0.0);\n\tB = false;\n\tT = mat4(1.0);\n\t{\n\t\tx;\n\t}\n");
}

TEST_F(VisualShaderExpressionTest, EmptyAndOddPortNamesEndTheScan) {
	// Loaded lists may carry any name: an empty one is skipped, one made of symbols is
	// replaced where it stands between symbols.
	const Ref<VisualShaderNodeExpression> e = make<VisualShaderNodeExpression>();
	e->set_inputs("0,0,;1,0,+;");
	e->set_outputs("0,0,r;");
	e->set_expression("r = a + b;");
	EXPECT_EQ(node_code(e.ptr(), 0, 1, 2, { "I0", "I1" }, { "O0" }), "\tO0 = 0.0;\n\t{\n\t\tO0 = a I1 b;\n\t}\n");
	EXPECT_EQ(text(VisualShaderNodeExpression::replace_port_name("\taaa;", "aa", "X")), "\taaa;");
	EXPECT_EQ(text(VisualShaderNodeExpression::replace_port_name("\ta a;", "a", "")), "\t ;");
}

TEST_F(VisualShaderExpressionTest, InAGraph) {
	const Ref<VisualShader> s = shader();
	const Ref<VisualShaderNodeExpression> e = expression("result = a + b;");
	e->set_input_port_default_value(0, 1.0);
	s->add_node(1, e, Vector2(), 2);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 0, 1), OK);
	Ref<VisualShaderNodeGlobalExpression> global = make<VisualShaderNodeGlobalExpression>();
	global->set_expression("float twice(float x) {\n\treturn x * 2.0;\n}");
	s->add_node(0, global, Vector2(), 5);
	EXPECT_EQ(text(global->get_caption()), "GlobalExpression");
	EXPECT_EQ(text(global->generate_global(Shader::MODE_SPATIAL, 0, 5)), "float twice(float x) {\n\treturn x * 2.0;\n}");
	const std::string code = visual_shader_test::VisualShaderFixture::code(s);
	EXPECT_NE(code.find("// GlobalExpression:0\n\tfloat twice(float x) {\n\t\treturn x * 2.0;\n\t}\n"),
			std::string::npos)
			<< code;
	EXPECT_NE(code.find("// Expression:2\n"
						"\tfloat n_in2p0 = 1.00000;\n"
						"\tfloat n_out2p0;\n"
						"\tn_out2p0 = 0.0;\n"
						"\t{\n"
						"\t\tn_out2p0 = n_in2p0 + ;\n"
						"\t}\n"),
			std::string::npos)
			<< code;
	// A new text regenerates the shader.
	e->set_expression("result = a;\n");
	EXPECT_NE(visual_shader_test::VisualShaderFixture::code(s).find("\t\tn_out2p0 = n_in2p0;\n\t\t\n\t}\n"),
			std::string::npos);
}

} // namespace
