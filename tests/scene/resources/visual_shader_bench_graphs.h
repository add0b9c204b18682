/*
 * Builds visual shader graphs of a chosen size, along with the text the simple one should
 * generate. chain_shader links identical nodes into one line, and chain_text writes the expected
 * code for the same length without using the generator, so the two must agree on ids, captions and
 * default values. For varied graphs, the caller keeps one Lcg and passes it to
 * random_catalogue_node again and again. Each call draws from that shared state, so the order and
 * number of draws decide the whole graph.
 */
#ifndef ZARVO_TESTS_VISUAL_SHADER_BENCH_GRAPHS_H
#define ZARVO_TESTS_VISUAL_SHADER_BENCH_GRAPHS_H

// The benchmark's graphs, which the tests pin too: a chain of one user node class, and
// random nodes of the catalogue classes from a fixed generator (the same on every run).

#include <cstdint>
#include <string>

#include "core/class_db.h"
#include "scene/resources/visual_shader.h"

// One scalar in, one scalar out: "{o0} = {i0} + 1.0;".
class VisualShaderChainNode : public VisualShaderNode {
	// The caption "Chain" and the " + 1.0" below also appear in chain_text, so a change to either
	// must be made in both places.
	ZARVO_CLASS(VisualShaderChainNode, VisualShaderNode);

public:
	String get_caption() const override { return "Chain"; }
	int get_input_port_count() const override { return 1; }
	PortType get_input_port_type(int) const override { return PORT_TYPE_SCALAR; }
	String get_input_port_name(int) const override { return "in"; }
	int get_output_port_count() const override { return 1; }
	PortType get_output_port_type(int) const override { return PORT_TYPE_SCALAR; }
	String get_output_port_name(int) const override { return "out"; }
	String generate_code(Shader::Mode, int, int, const String *p_in, const String *p_out, bool) const override {
		// The expected text reads "float n_out2p0 = ...", so the type has to arrive as part of
		// p_out[0]; this node does not write it.
		return "\t" + p_out[0] + " = " + p_in[0] + " + 1.0;\n";
	}
};

namespace visual_shader_bench {

// Nodes 2 .. p_nodes + 1 in the fragment graph, each feeding the next; the last feeds ALPHA.
inline Ref<VisualShader> chain_shader(int p_nodes) {
	Ref<VisualShader> s;
	s.create_new();
	for (int i = 0; i < p_nodes; i++) {
		Ref<VisualShaderChainNode> n;
		n.create_new();
		// Only the first node has an open input. The others read the output of the node before
		// them and need no default.
		if (i == 0) {
			n->set_input_port_default_value(0, 0.0);
		}
		s->add_node(VisualShader::TYPE_FRAGMENT, n, Vector2(i, 0), 2 + i);
		if (i) {
			// Node i has id 2 + i, so its predecessor has id 1 + i: for i = 1 this joins node 2 to
			// node 3.
			s->connect_nodes(VisualShader::TYPE_FRAGMENT, 1 + i, 0, 2 + i, 0);
		}
	}
	// With three nodes the ids are 2, 3 and 4, and 4 goes to port 1 of the output node, whose id
	// is 0. p_nodes must be at least 1, because id 1 is never added.
	s->connect_nodes(VisualShader::TYPE_FRAGMENT, 1 + p_nodes, 0, 0, 1);
	return s;
}

// The chain's text, written with std::string.
inline std::string chain_text(int p_nodes) {
	// Line breaks count: the result stands for the generated text character by character, empty
	// sections included.
	std::string out = "shader_type spatial;\nrender_mode specular_schlick_ggx;\n\n\n\n";
	// Nothing is added to the vertex or light graph, so each contributes only its output node's
	// comment.
	out += "\nvoid vertex() {\n// Output:0\n\n}\n";
	out += "\nvoid fragment() {\n";
	for (int i = 0; i < p_nodes; i++) {
		const std::string id = std::to_string(2 + i);
		out += "// Chain:" + id + "\n";
		std::string input;
		if (i == 0) {
			// The default value 0.0 is declared as a variable of its own, named after node 2 and
			// input port 0, and printed with five decimals.
			out += "\tfloat n_in2p0 = 0.00000;\n";
			input = "n_in2p0";
		} else {
			input = "n_out" + std::to_string(1 + i) + "p0";
		}
		out += "\tfloat n_out" + id + "p0 = " + input + " + 1.0;\n\n";
	}
	// Uses the last node's id, as chain_shader does: three nodes give n_out4p0.
	out += "// Output:0\n\tALPHA = n_out" + std::to_string(1 + p_nodes) + "p0;\n\n}\n";
	out += "\nvoid light() {\n// Output:0\n\n}\n";
	return out;
}

// A catalogue class and, when it has one, its choice property and number of values.
struct CatalogueClass {
	const char *name;
	const char *choice;
	// An exclusive upper limit: 10 stands for the choices 0 to 9. Not read when choice is null.
	int values;
};

// A row is picked by its index, so adding, removing or moving one changes the random graphs built
// from the same start state.
inline const CatalogueClass catalogue_classes[] = {
	{ "VisualShaderNodeScalarConstant", nullptr, 0 },
	{ "VisualShaderNodeBooleanConstant", nullptr, 0 },
	{ "VisualShaderNodeColorConstant", nullptr, 0 },
	{ "VisualShaderNodeVec3Constant", nullptr, 0 },
	{ "VisualShaderNodeTransformConstant", nullptr, 0 },
	{ "VisualShaderNodeScalarOp", "operator", 10 },
	{ "VisualShaderNodeVectorOp", "operator", 12 },
	{ "VisualShaderNodeColorOp", "operator", 9 },
	{ "VisualShaderNodeTransformMult", "operator", 4 },
	{ "VisualShaderNodeTransformVecMult", "operator", 4 },
	{ "VisualShaderNodeScalarFunc", "function", 32 },
	{ "VisualShaderNodeVectorFunc", "function", 35 },
	{ "VisualShaderNodeColorFunc", "function", 2 },
	{ "VisualShaderNodeTransformFunc", "function", 2 },
	{ "VisualShaderNodeDotProduct", nullptr, 0 },
	{ "VisualShaderNodeVectorLen", nullptr, 0 },
	{ "VisualShaderNodeDeterminant", nullptr, 0 },
	{ "VisualShaderNodeScalarDerivativeFunc", "function", 3 },
	{ "VisualShaderNodeVectorDerivativeFunc", "function", 3 },
	{ "VisualShaderNodeScalarClamp", nullptr, 0 },
	{ "VisualShaderNodeVectorClamp", nullptr, 0 },
	{ "VisualShaderNodeFaceForward", nullptr, 0 },
	{ "VisualShaderNodeOuterProduct", nullptr, 0 },
	{ "VisualShaderNodeVectorScalarStep", nullptr, 0 },
	{ "VisualShaderNodeScalarSmoothStep", nullptr, 0 },
	{ "VisualShaderNodeVectorSmoothStep", nullptr, 0 },
	{ "VisualShaderNodeVectorScalarSmoothStep", nullptr, 0 },
	{ "VisualShaderNodeVectorDistance", nullptr, 0 },
	{ "VisualShaderNodeVectorRefract", nullptr, 0 },
	{ "VisualShaderNodeScalarInterp", nullptr, 0 },
	{ "VisualShaderNodeVectorInterp", nullptr, 0 },
	{ "VisualShaderNodeVectorScalarMix", nullptr, 0 },
	{ "VisualShaderNodeVectorCompose", nullptr, 0 },
	{ "VisualShaderNodeTransformCompose", nullptr, 0 },
	{ "VisualShaderNodeVectorDecompose", nullptr, 0 },
	{ "VisualShaderNodeTransformDecompose", nullptr, 0 },
	{ "VisualShaderNodeIf", nullptr, 0 },
	{ "VisualShaderNodeSwitch", nullptr, 0 },
	{ "VisualShaderNodeScalarSwitch", nullptr, 0 },
	{ "VisualShaderNodeFresnel", nullptr, 0 },
	{ "VisualShaderNodeIs", "function", 2 },
	{ "VisualShaderNodeCompare", "function", 6 },
};

// A small fixed generator, so every run builds the same graph.
struct Lcg {
	// Every new instance starts here and so repeats the same sequence. One instance has to be kept
	// for a whole graph, or each node would come out the same.
	uint32_t state = 12345;
	uint32_t next(uint32_t p_bound) {
		// Relies on unsigned overflow wrapping round at 32 bits, which the language defines.
		state = state * 1664525u + 1013904223u;
		// The low bits of such a generator repeat after short periods, so the lowest eight are
		// dropped before the remainder is taken. The result runs from 0 to p_bound - 1, and
		// p_bound must not be zero.
		return (state >> 8) % p_bound;
	}
};

inline Ref<VisualShaderNode> random_catalogue_node(Lcg &p_random) {
	const CatalogueClass &c =
			catalogue_classes[p_random.next(sizeof(catalogue_classes) / sizeof(catalogue_classes[0]))];
	// The class is created by name, so it must be registered in ClassDB before this runs; the node
	// is used right away.
	Ref<VisualShaderNode> node = Ref<VisualShaderNode>(Object::cast_to<VisualShaderNode>(ClassDB::instance(c.name)));
	if (c.choice) {
		// Classes without a choice skip this draw, so the number of values used up depends on the
		// class that was picked.
		node->set(c.choice, int(p_random.next(uint32_t(c.values))));
	}
	// This class has a second choice that the table has no column for. It costs one more draw,
	// giving a type from 0 to 3.
	if (node->is_class("VisualShaderNodeCompare")) {
		node->set("type", int(p_random.next(4)));
	}
	return node;
}

} // namespace visual_shader_bench

#endif // ZARVO_TESTS_VISUAL_SHADER_BENCH_GRAPHS_H
