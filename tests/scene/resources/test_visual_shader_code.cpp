/*
 * These tests compare the shader text generated from a visual shader graph with literal expected
 * strings. Each test builds a new shader, adds nodes by id to one of its three function graphs,
 * links ports, generates the code and checks either the head of the text or the fragment body.
 * Most of them use probe nodes, which print the names and expressions they receive for their
 * ports. In the graph calls the first argument selects the function (0 vertex, 1 fragment, 2
 * light), and node 0 is the output node. Because whitespace is compared too, a changed newline in
 * the generator shows up here.
 */
#include <gtest/gtest.h>

#include "core/math/transform.h"
#include "tests/scene/resources/visual_shader_test_support.h"
#include "tests/test_utils.h"

using visual_shader_test::text;

namespace {

// Both helpers are static and work on plain strings, so no state passes between tests.
class VisualShaderCodeTest : public visual_shader_test::VisualShaderFixture {
protected:
	// The three functions of a shader whose graphs hold only their output nodes.
	static std::string empty_functions() {
		// Each function brings its own leading newline. Callers that put a header in front must
		// therefore count one newline fewer at the end of the header than the full text shows.
		return "\nvoid vertex() {\n// Output:0\n\n}\n"
			   "\nvoid fragment() {\n// Output:0\n\n}\n"
			   "\nvoid light() {\n// Output:0\n\n}\n";
	}

	// The body of the fragment function, between its opening and closing lines.
	static std::string fragment_body(const std::string &p_code) {
		// The match includes the opening brace and its newline, so the returned body starts
		// directly with the first node's comment line.
		const std::string open = "\nvoid fragment() {\n";
		const size_t from = p_code.find(open);
		// The body ends at the first closing brace that is followed by a newline, with no nesting
		// taken into account. Node text used with this helper must not contain that pair, or the
		// result is cut short. When the opening is not found, from is npos, this search fails as
		// well, and the marker text below is returned, which matches no expected body.
		const size_t to = p_code.find("}\n", from);
		if (from == std::string::npos || to == std::string::npos) {
			return "<no fragment function>";
		}
		return p_code.substr(from + open.size(), to - from - open.size());
	}
};

TEST_F(VisualShaderCodeTest, EmptyShadersOfEachMode) {
	const Ref<VisualShader> s = shader();
	// Four newlines follow the render_mode line: two end that line's block and two stand for the
	// empty sections before the functions. The modes below have no render_mode line by default and
	// keep only the newline of the shader_type line plus those two.
	EXPECT_EQ(code(s), "shader_type spatial;\nrender_mode specular_schlick_ggx;\n\n\n\n" + empty_functions());

	// The same shader object is switched from mode to mode, so this also checks that the spatial
	// render_mode line does not survive the change.
	s->set_mode(Shader::MODE_CANVAS_ITEM);
	EXPECT_EQ(code(s), "shader_type canvas_item;\n\n\n" + empty_functions());
	EXPECT_EQ(s->get_mode(), Shader::MODE_CANVAS_ITEM);
	s->set_mode(Shader::MODE_PARTICLES);
	EXPECT_EQ(code(s), "shader_type particles;\n\n\n" + empty_functions());
}

TEST_F(VisualShaderCodeTest, RenderModeLine) {
	struct Case {
		int mode;
		// Property names and values, applied in the listed order once the mode is set. The value
		// 99 for modes/blend lies outside the known choices and must add nothing to the line.
		std::vector<std::pair<const char *, Variant>> keys;
		const char *line; // empty: no render_mode line
	} cases[] = {
		{ 0, {}, "render_mode specular_schlick_ggx;" },
		{ 0, { { "modes/blend", 1 } }, "render_mode blend_add, specular_schlick_ggx;" },
		{ 0, { { "modes/blend", 99 } }, "render_mode specular_schlick_ggx;" },
		{ 0, { { "modes/specular", 4 }, { "modes/cull", 2 }, { "modes/depth_draw", 3 }, { "modes/diffuse", 1 } },
				"render_mode depth_draw_alpha_prepass, cull_disabled, diffuse_lambert_wrap, specular_disabled;" },
		// Flags in the language's order, whatever the order they were set in.
		{ 0, { { "flags/vertex_lighting", true }, { "flags/unshaded", true }, { "flags/depth_test_disable", true } },
				"render_mode specular_schlick_ggx, depth_test_disable, unshaded, vertex_lighting;" },
		{ 1, {}, "" },
		{ 1, { { "modes/blend", 4 }, { "flags/light_only", true } }, "render_mode blend_premul_alpha, light_only;" },
		{ 1, { { "flags/unshaded", true }, { "flags/skip_vertex_transform", true } },
				"render_mode skip_vertex_transform, unshaded;" },
		{ 2, { { "flags/keep_data", true }, { "flags/disable_force", true }, { "modes/blend", 1 } },
				"render_mode disable_force, keep_data;" },
		// A flag of another mode is kept but names nothing.
		{ 2, { { "flags/unshaded", true } }, "" },
	};
	for (const Case &c : cases) {
		const Ref<VisualShader> s = shader();
		s->set_mode(c.mode);
		for (const auto &key : c.keys) {
			s->set(key.first, key.second);
		}
		const std::string got = code(s);
		const std::string head = std::string("shader_type ") +
				(c.mode == 0 ? "spatial" : c.mode == 1 ? "canvas_item" : "particles") + ";\n";
		// A row with an empty line expects no render_mode block at all, not an empty one. For mode
		// 1 without keys this gives "shader_type canvas_item;" and three newlines.
		const std::string expected = head + (*c.line ? std::string(c.line) + "\n\n" : "") + "\n\n";
		EXPECT_EQ(got.substr(0, expected.size()), expected) << c.line;
		EXPECT_EQ(got.substr(expected.size()), empty_functions()) << c.line;
	}
}

TEST_F(VisualShaderCodeTest, InputNodeFeedsTheOutputNode) {
	const Ref<VisualShader> s = shader();
	// Ids for added nodes start at 2 here. The arguments of connect_nodes are function, source
	// node, source port, target node and target port, so the next call wires port 0 of node 2 to
	// output port 0, which is written as ALBEDO.
	s->add_node(1, input("uv"), Vector2(), 2);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 0, 0), OK);
	s->add_node(1, input("alpha"), Vector2(), 3);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 0, 1), OK);
	// The scalar is first widened to vec3 and then cut down by the swizzle that the port name
	// carries, giving vec3(n_out3p0).xy. Node 3 feeds two output ports but is declared once.
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 0, 15), OK); // scalar into the "ANISOTROPY_FLOW:xy" vector
	EXPECT_EQ(fragment_body(code(s)), "// Input:2\n"
									  "\tvec3 n_out2p0 = vec3(UV, 0.0);\n"
									  "\n"
									  "// Input:3\n"
									  "\tfloat n_out3p0 = COLOR.a;\n"
									  "\n"
									  "// Output:0\n"
									  "\tALBEDO = n_out2p0;\n"
									  "\tALPHA = n_out3p0;\n"
									  "\tANISOTROPY_FLOW = vec3(n_out3p0).xy;\n"
									  "\n");
}

TEST_F(VisualShaderCodeTest, ConversionsBetweenPortTypes) {
	using P = VisualShaderNode;
	struct Case {
		int out_type;
		int in_type;
		// Q stands for the digit of the source port and is replaced in the loop. An empty text
		// means the connection must leave the probe's input blank.
		const char *text;
	} cases[] = {
		{ P::PORT_TYPE_SCALAR, P::PORT_TYPE_SCALAR, "n_out2pQ" },
		{ P::PORT_TYPE_VECTOR, P::PORT_TYPE_SCALAR, "dot(n_out2pQ, vec3(0.333333, 0.333333, 0.333333))" },
		{ P::PORT_TYPE_SCALAR, P::PORT_TYPE_VECTOR, "vec3(n_out2pQ)" },
		{ P::PORT_TYPE_VECTOR, P::PORT_TYPE_BOOLEAN, "all(bvec3(n_out2pQ))" },
		{ P::PORT_TYPE_SCALAR, P::PORT_TYPE_BOOLEAN, "n_out2pQ > 0.0 ? true : false" },
		{ P::PORT_TYPE_BOOLEAN, P::PORT_TYPE_SCALAR, "(n_out2pQ ? 1.0 : 0.0)" },
		{ P::PORT_TYPE_BOOLEAN, P::PORT_TYPE_VECTOR, "vec3(n_out2pQ ? 1.0 : 0.0)" },
		{ P::PORT_TYPE_TRANSFORM, P::PORT_TYPE_TRANSFORM, "n_out2pQ" },
		{ P::PORT_TYPE_TRANSFORM, P::PORT_TYPE_VECTOR, "" },
		{ P::PORT_TYPE_SCALAR, P::PORT_TYPE_TRANSFORM, "" },
		{ P::PORT_TYPE_SAMPLER, P::PORT_TYPE_SAMPLER, "" }, // the probe has no name to give
	};
	for (const Case &c : cases) {
		const Ref<VisualShader> s = shader();
		Ref<VisualShaderProbeNode> from = make<VisualShaderProbeNode>();
		Ref<VisualShaderProbeNode> to = make<VisualShaderProbeNode>();
		s->add_node(1, from, Vector2(), 2);
		s->add_node(1, to, Vector2(), 3);
		// The probe's port numbers equal the port type constants, so a type doubles as a port
		// index on both sides. The forced call lets one loop also cover pairs for which no
		// conversion text is expected.
		s->connect_nodes_forced(1, 2, c.out_type, 3, c.in_type);
		// Only nodes that reach the output are written, so without this link neither probe would
		// appear in the body.
		s->connect_nodes(1, 3, 0, 0, 1);
		std::string in[5] = { "", "", "", "", "" };
		std::string expected = c.text;
		// Only the first Q is replaced, which is enough because no row holds more than one. Vector
		// to scalar has source port 1, so the expected text becomes dot(n_out2p1, vec3(0.333333,
		// 0.333333, 0.333333)). The single digit works because the port types stay below 10.
		const size_t q = expected.find('Q');
		if (q != std::string::npos) {
			expected[q] = char('0' + c.out_type);
		}
		in[c.in_type] = expected;
		const std::string body = fragment_body(code(s));
		const std::string line = "\tprobe(" + in[0] + "|" + in[1] + "|" + in[2] + "|" + in[3] + "|" + in[4] + ")";
		EXPECT_NE(body.find("// Probe:3\n" + line), std::string::npos) << c.text << "\n" << body;
	}

	// A port type outside the table has no variable, and a connection from it no text.
	{
		const Ref<VisualShader> odd = shader();
		Ref<VisualShaderProbeNode> from = make<VisualShaderProbeNode>();
		// Seven outputs give ports 0 to 6. Ports 4, 5 and 6 have no variable, hence the three bars
		// after n_out2p3 in the expected text, and the forced link from port 6 leaves the input of
		// node 3 blank.
		from->outputs = 7;
		odd->add_node(1, from, Vector2(), 2);
		odd->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 3);
		odd->connect_nodes_forced(1, 2, 6, 3, 0);
		ASSERT_EQ(odd->connect_nodes(1, 3, 0, 0, 1), OK);
		ASSERT_EQ(odd->connect_nodes(1, 2, 0, 0, 2), OK);
		const std::string body = fragment_body(code(odd));
		EXPECT_NE(body.find("-> (float n_out2p0|vec3 n_out2p1|bool n_out2p2|mat4 n_out2p3|||);"), std::string::npos)
				<< body;
		EXPECT_NE(body.find("// Probe:3\n\tprobe(||||)"), std::string::npos) << body;
	}

	// A sampler from an input node passes the built-in's name.
	const Ref<VisualShader> s = shader();
	s->add_node(1, input("screen_texture"), Vector2(), 2);
	s->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 3);
	// Port 4 is the probe's sampler input. A sampler gets no variable, so the input node writes
	// only its comment line and SCREEN_TEXTURE appears directly in the probe's arguments.
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 3, 4), OK);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 0, 1), OK);
	EXPECT_EQ(fragment_body(code(s)), "// Input:2\n"
									  "\n"
									  "// Probe:3\n"
									  "\tprobe(||||SCREEN_TEXTURE) -> (float n_out3p0|vec3 n_out3p1|bool n_out3p2|mat4 n_out3p3|);\n"
									  "\n"
									  "// Output:0\n"
									  "\tALPHA = n_out3p0;\n"
									  "\n");
}

TEST_F(VisualShaderCodeTest, DefaultValuesOfUnconnectedInputs) {
	const Ref<VisualShader> s = shader();
	Ref<VisualShaderProbeNode> probe = make<VisualShaderProbeNode>();
	probe->set_input_port_default_value(0, 2);
	// Values are printed with five decimals, so 1e-7 comes out as 0.00000.
	probe->set_input_port_default_value(1, Vector3(0.1, -0.5, 1e-7));
	probe->set_input_port_default_value(2, true);
	Transform xf;
	// The generated mat4 is written column by column. The row (1, 2, 3) therefore supplies the
	// first component of three separate vec4 values, while the origin becomes the fourth column
	// with 1.0 at its end.
	xf.basis.elements[0] = Vector3(1, 2, 3); // a row: its values land in three columns
	xf.origin = Vector3(1, 2, 3);
	probe->set_input_port_default_value(3, xf);
	probe->set_input_port_default_value(4, Color(1, 0, 0)); // no variable for a colour
	s->add_node(1, probe, Vector2(), 7);
	ASSERT_EQ(s->connect_nodes(1, 7, 0, 0, 1), OK);
	EXPECT_EQ(fragment_body(code(s)),
			"// Probe:7\n"
			"\tfloat n_in7p0 = 2.00000;\n"
			"\tvec3 n_in7p1 = vec3(0.10000, -0.50000, 0.00000);\n"
			"\tbool n_in7p2 = true;\n"
			"\tmat4 n_in7p3 = mat4(vec4(1.00000, 0.00000, 0.00000, 0.0), vec4(2.00000, 1.00000, 0.00000, 0.0), "
			"vec4(3.00000, 0.00000, 1.00000, 0.0), vec4(1.00000, 2.00000, 3.00000, 1.0));\n"
			"\tprobe(n_in7p0|n_in7p1|n_in7p2|n_in7p3|) -> (float n_out7p0|vec3 n_out7p1|bool n_out7p2|mat4 n_out7p3|);\n"
			"\n"
			"// Output:0\n"
			"\tALPHA = n_out7p0;\n"
			"\n");

	// Bare names after declarations, when the node asks for them.
	probe->set_inline(false);
	// The empty array does not clear earlier defaults: the text expected below still holds the
	// values of ports 1 to 3, and only port 0 changes, through the next call.
	probe->set_default_input_values(Array()); // emits "changed"
	probe->set_input_port_default_value(0, -0.0);
	// In this form the sampler port is passed as the bare name n_out7p4, although no declaration
	// is written for it.
	EXPECT_EQ(fragment_body(code(s)),
			"// Probe:7\n"
			"\tfloat n_in7p0 = -0.00000;\n" // as the engine's formatter writes a negative zero
			"\tvec3 n_in7p1 = vec3(0.10000, -0.50000, 0.00000);\n"
			"\tbool n_in7p2 = true;\n"
			"\tmat4 n_in7p3 = mat4(vec4(1.00000, 0.00000, 0.00000, 0.0), vec4(2.00000, 1.00000, 0.00000, 0.0), "
			"vec4(3.00000, 0.00000, 1.00000, 0.0), vec4(1.00000, 2.00000, 3.00000, 1.0));\n"
			"\tfloat n_out7p0;\n"
			"\tvec3 n_out7p1;\n"
			"\tbool n_out7p2;\n"
			"\tmat4 n_out7p3;\n"
			"\tprobe(n_in7p0|n_in7p1|n_in7p2|n_in7p3|) -> (n_out7p0|n_out7p1|n_out7p2|n_out7p3|n_out7p4);\n"
			"\n"
			"// Output:0\n"
			"\tALPHA = n_out7p0;\n"
			"\n");
}

// The walk goes from the output back through its inputs and writes a node after the nodes that
// feed it. Node 4 takes port 0 from node 3, which needs node 2, so the order is 2, 3, 4 even
// though the links are made in another order. Node 2 is reached along two paths and still written
// once.
TEST_F(VisualShaderCodeTest, WalkOrderAndWhatEachNodeWrites) {
	const Ref<VisualShader> s = shader();
	// 2 feeds 3 and 4; 3 feeds 4; 4 feeds the output. 5 feeds nothing that is written.
	Ref<VisualShaderProbeNode> n2 = make<VisualShaderProbeNode>();
	Ref<VisualShaderProbeNode> n3 = make<VisualShaderProbeNode>();
	Ref<VisualShaderProbeNode> n4 = make<VisualShaderProbeNode>();
	Ref<VisualShaderProbeNode> n5 = make<VisualShaderProbeNode>();
	n2->global = "// global 2\n";
	n2->per_node = "// per class\n";
	// The text ends in a space because the function's index follows it. It is expected in all
	// three functions, although node 2 exists only in the fragment graph.
	n2->per_func = "\t// per function ";
	n3->global = "// global 3\n";
	// Node 3 then has no block in the body, yet its global code is still written and node 4 still
	// refers to n_out3p0.
	n3->code_generated = false;
	n5->global = "// global 5\n";
	s->add_node(1, n2, Vector2(), 2);
	s->add_node(1, n3, Vector2(), 3);
	s->add_node(1, n4, Vector2(), 4);
	s->add_node(1, n5, Vector2(), 5);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 4, 0), OK);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 4, 1), OK);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 3, 0), OK);
	// This link is replaced by the next one into the same port, which leaves node 5 unreachable.
	// Its global text must then be missing from the header.
	ASSERT_EQ(s->connect_nodes(1, 5, 0, 0, 1), OK);
	ASSERT_EQ(s->connect_nodes(1, 4, 0, 0, 1), OK); // the last connection into a port wins
	ASSERT_EQ(s->connect_nodes(1, 4, 0, 0, 2), OK);
	const std::string got = code(s);
	EXPECT_EQ(got.substr(0, got.find("\nvoid vertex")),
			"shader_type spatial;\nrender_mode specular_schlick_ggx;\n\n"
			"// global 2\n// global 3\n\n\n"
			"// per class\n");
	EXPECT_EQ(fragment_body(got), "// Probe:2\n"
								  "\tprobe(||||) -> (float n_out2p0|vec3 n_out2p1|bool n_out2p2|mat4 n_out2p3|);\n"
								  "\n"
								  "// Probe:4\n"
								  "\tprobe(n_out3p0|vec3(n_out2p0)|||) -> (float n_out4p0|vec3 n_out4p1|bool n_out4p2|mat4 "
								  "n_out4p3|);\n"
								  "\n"
								  "// Output:0\n"
								  "\tALPHA = n_out4p0;\n"
								  "\tMETALLIC = n_out4p0;\n"
								  "\n"
								  "\t// per function 1\n");
	// The per-function code of each function ends it.
	EXPECT_NE(got.find("// Output:0\n\n\t// per function 0\n}\n\nvoid fragment"), std::string::npos) << got;
	EXPECT_NE(got.find("// Output:0\n\n\t// per function 2\n}\n"), std::string::npos);
}

TEST_F(VisualShaderCodeTest, CyclesAreSkippedAndLongChainsWritten) {
	const Ref<VisualShader> s = shader();
	s->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 2);
	s->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 3);
	// A cycle as a stored file may hold it: 2 -> 3 -> 2, and 3 feeds the output.
	s->set("nodes/fragment/connections", PoolVector<int>([] {
		PoolVector<int> a;
		// The flat list holds four numbers per connection: source node, source port, target node,
		// target port. The last group, 3, 0, 0, 1, feeds ALPHA from node 3.
		for (int v : { 2, 0, 3, 0, 3, 0, 2, 0, 3, 0, 0, 1 }) {
			a.push_back(v);
		}
		return a;
	}()));
	// All three connections must be stored, cycle included; otherwise the generator would have no
	// cycle to meet below.
	ASSERT_EQ(s->get_connections(1).size(), 3u);
	{
		// The capture has to exist before the code is generated, since it counts the reports made
		// meanwhile. Coming from the output, the walk enters 3, then 2, and meets 3 again while it
		// is still open. That link is reported once and not followed, so node 2 is written first
		// and names n_out3p0 ahead of its declaration.
		ReportCapture capture;
		const std::string body = fragment_body(code(s));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_NE(capture.last().condition.find("cycle"), std::string::npos);
		EXPECT_EQ(body, "// Probe:2\n"
						"\tprobe(n_out3p0||||) -> (float n_out2p0|vec3 n_out2p1|bool n_out2p2|mat4 n_out2p3|);\n"
						"\n"
						"// Probe:3\n"
						"\tprobe(n_out2p0||||) -> (float n_out3p0|vec3 n_out3p1|bool n_out3p2|mat4 n_out3p3|);\n"
						"\n"
						"// Output:0\n"
						"\tALPHA = n_out3p0;\n"
						"\n");
	}

	// A chain of 100,000 nodes, each feeding the next, ends at the output.
	const Ref<VisualShader> chain = shader();
	// Ids run from 2 to 100001, and the last one feeds ALPHA. At this depth a walk using one
	// nested call per node could run out of stack. Three spot checks cover the first node, the
	// last link and the output.
	const int count = 100000;
	for (int i = 0; i < count; i++) {
		chain->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 2 + i);
		if (i) {
			chain->connect_nodes_forced(1, 1 + i, 0, 2 + i, 0);
		}
	}
	chain->connect_nodes_forced(1, 1 + count, 0, 0, 1);
	const std::string body = fragment_body(code(chain));
	EXPECT_EQ(body.find("// Probe:2\n"), 0u);
	EXPECT_NE(body.find("\tprobe(n_out100000p0||||)"), std::string::npos);
	EXPECT_NE(body.find("// Output:0\n\tALPHA = n_out100001p0;\n"), std::string::npos);
}

// Ids far apart are looked up another way than ids handed out one after another; the
// text is the same either way.
TEST_F(VisualShaderCodeTest, SparseIdsWalkAsCompactOnes) {
	// The largest id still fits a 32-bit int. In each round far feeds the lower port of node 7, so
	// it is written before node 2 despite its higher id: order follows the connections, not the
	// ids.
	for (const int far : { 8, 1000000, 2000000000 }) {
		const Ref<VisualShader> s = shader();
		s->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 2);
		s->add_node(1, make<VisualShaderProbeNode>(), Vector2(), far);
		s->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 7);
		// far feeds 7's port 0 and 2 its port 1; 7 feeds ALPHA.
		s->set("nodes/fragment/connections", PoolVector<int>([far] {
			PoolVector<int> a;
			for (int v : { far, 0, 7, 0, 2, 0, 7, 1, 7, 0, 0, 1 }) {
				a.push_back(v);
			}
			return a;
		}()));
		const std::string f = std::to_string(far);
		EXPECT_EQ(fragment_body(code(s)),
				"// Probe:" + f + "\n\tprobe(||||) -> (float n_out" + f + "p0|vec3 n_out" + f + "p1|bool n_out" + f +
						"p2|mat4 n_out" + f + "p3|);\n\n"
						"// Probe:2\n\tprobe(||||) -> (float n_out2p0|vec3 n_out2p1|bool n_out2p2|mat4 n_out2p3|);\n\n"
						"// Probe:7\n\tprobe(n_out" +
						f +
						"p0|vec3(n_out2p0)|||) -> (float n_out7p0|vec3 n_out7p1|bool n_out7p2|mat4 n_out7p3|);\n\n"
						"// Output:0\n\tALPHA = n_out7p0;\n\n")
				<< far;
	}
}

TEST_F(VisualShaderCodeTest, UniformsAreDeclaredOnceFromTheWalk) {
	const Ref<VisualShader> s = shader();
	Ref<VisualShaderTestUniform> u = make<VisualShaderTestUniform>();
	u->set_uniform_name("strength");
	Ref<VisualShaderTestUniform> unused = make<VisualShaderTestUniform>();
	// Both uniforms ask for the same name, in different graphs. The one added first keeps it and
	// the other ends up as strength2, so names are unique across the whole shader and not just
	// within one function.
	unused->set_uniform_name("strength");
	s->add_node(1, u, Vector2(), 2);
	s->add_node(0, unused, Vector2(), 2); // in the vertex graph, feeding nothing
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 0, 2), OK);
	const std::string got = code(s);
	// Only the uniform that the walk reaches is declared, so strength2 must not appear in the
	// header.
	EXPECT_EQ(got.substr(0, got.find("\nvoid vertex")),
			"shader_type spatial;\nrender_mode specular_schlick_ggx;\n\nuniform float strength;\n\n\n");
	EXPECT_EQ(text(unused->get_uniform_name()), "strength2");
	EXPECT_NE(fragment_body(got).find("\tfloat n_out2p0 = strength;\n"), std::string::npos);
	EXPECT_FALSE(u->declared_for_references);
}

} // namespace
