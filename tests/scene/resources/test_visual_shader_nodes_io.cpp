/*
 * Exercises the nodes that bring built-in shader values into a graph and the node that writes a
 * graph's results out, plus the default input values and preview port held by the node base. Nodes
 * are put into a shader of a chosen mode and graph type, because port lists, names and expressions
 * depend on both. The text from generate_code is then compared exactly, tabs and newlines
 * included. Signal behaviour is observed by connecting counters and reading their hits.
 */
#include <gtest/gtest.h>

#include "tests/scene/resources/visual_shader_test_support.h"
#include "tests/test_utils.h"

using visual_shader_test::text;

namespace {

// The placed helper hands the shader back through r_shader so the caller keeps its own reference
// while querying the node; a Ref local to the helper would be dropped on return.
class VisualShaderNodeIoTest : public visual_shader_test::VisualShaderFixture {
protected:
	// An input or output node placed in a graph of the given mode, as the shader does it.
	template <class T>
	Ref<T> placed(int p_mode, int p_type, Ref<VisualShader> *r_shader) {
		*r_shader = shader();
		(*r_shader)->set_mode(p_mode);
		// The output node is not created here: it is fetched under id 0 from the graph that
		// already holds it. Other nodes are made and added under id 2, which matches the id
		// code_of passes to generate_code.
		if constexpr (std::is_same<T, VisualShaderNodeOutput>::value) {
			return (*r_shader)->get_node(p_type, 0);
		} else {
			Ref<T> n = make<T>();
			(*r_shader)->add_node(p_type, n, Vector2(), 2);
			return n;
		}
	}

	static std::string hint_of(const Object *p_node) {
		List<PropertyInfo> list;
		p_node->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == "input_name") {
				return text(e->get().hint_string);
			}
		}
		return "<none>";
	}

	static std::string code_of(const VisualShaderNode *p_node, const std::vector<String> &p_inputs) {
		std::vector<String> inputs = p_inputs;
		// Pads with empty strings so each port has an entry, plus one spare that keeps the array
		// non-empty for nodes without inputs. Two strings given to a four-port node become max(2,
		// 4) + 1 = 5 entries.
		inputs.resize(std::max<size_t>(inputs.size(), size_t(p_node->get_input_port_count())) + 1);
		// The declaration is part of the output name, so expected code starts with "float
		// n_out2p0" even where the port is a vector or a transform.
		const String outputs[] = { "float n_out2p0" };
		return text(p_node->generate_code(Shader::MODE_SPATIAL, 0, 2, inputs.data(), outputs));
	}
};

TEST_F(VisualShaderNodeIoTest, NodeBaseDefaults) {
	Ref<VisualShaderProbeNode> n = make<VisualShaderProbeNode>();
	EXPECT_EQ(n->get_output_port_for_preview(), -1);
	EXPECT_EQ(n->get_default_input_values().size(), 0);
	EXPECT_TRUE(n->get_inline_output_declarations());

	MaterialTestCounter *counter = new_object<MaterialTestCounter>();
	n->connect("changed", counter, "hit");
	Array values;
	// A flat list of port and value pairs: port 2 gets 1.5 and port 0 gets true. It reads back
	// ordered by port, as 0, true, 2, 1.5, and the whole list emits changed once.
	for (const Variant &v : { Variant(2), Variant(1.5), Variant(0), Variant(true) }) {
		values.push_back(v);
	}
	n->set_default_input_values(values);
	const Array back = n->get_default_input_values();
	ASSERT_EQ(back.size(), 4);
	EXPECT_EQ(int(back[0]), 0);
	EXPECT_EQ(back[1].get_type(), Variant::BOOL);
	EXPECT_EQ(int(back[2]), 2);
	EXPECT_EQ(double(back[3]), 1.5);
	EXPECT_EQ(counter->hits, 1);

	// An odd list stores nothing, and still reports a change.
	Array odd;
	odd.push_back(1);
	odd.push_back(2.0);
	odd.push_back(3);
	n->set_default_input_values(odd);
	EXPECT_EQ(n->get_default_input_values().size(), 4);
	EXPECT_EQ(counter->hits, 2);

	// Ports are converted to integers; other ports keep their values.
	Array keyed;
	// Port 1.9 truncates to 1 and "4" parses to 4, while port 0 has its earlier true replaced by
	// 7.0. Port 2 is not in this list and so still holds 1.5.
	for (const Variant &v : { Variant(1.9), Variant("one"), Variant("4"), Variant(4.0), Variant(0), Variant(7.0) }) {
		keyed.push_back(v);
	}
	n->set_default_input_values(keyed);
	EXPECT_EQ(text(n->get_input_port_default_value(1)), "one");
	EXPECT_EQ(double(n->get_input_port_default_value(4)), 4.0);
	EXPECT_EQ(double(n->get_input_port_default_value(0)), 7.0);
	EXPECT_EQ(double(n->get_input_port_default_value(2)), 1.5);
	// The 7.0 above was a value, not a port, so port 7 has no entry and yields a nil Variant.
	EXPECT_EQ(n->get_input_port_default_value(7).get_type(), Variant::NIL);

	// Reset first, because the keyed list may have added hits; the zero below then speaks for the
	// preview port alone, which is stored without emitting changed.
	counter->hits = 0;
	n->set_output_port_for_preview(99);
	EXPECT_EQ(n->get_output_port_for_preview(), 99);
	EXPECT_EQ(counter->hits, 0);
	free_object(counter);
}

TEST_F(VisualShaderNodeIoTest, InputNodeLooksNamesUpInItsGraph) {
	// Outside a graph: no entries, a scalar port, and the zero fallback.
	Ref<VisualShaderNodeInput> loose = make<VisualShaderNodeInput>();
	EXPECT_EQ(text(loose->get_input_name()), "[None]");
	EXPECT_EQ(hint_of(loose.ptr()), "");
	EXPECT_EQ(loose->get_output_port_type(0), VisualShaderNode::PORT_TYPE_SCALAR);
	EXPECT_EQ(text(loose->get_input_real_name()), "");
	EXPECT_EQ(code_of(loose.ptr(), {}), "\tfloat n_out2p0 = 0.0;\n");
	EXPECT_EQ(text(loose->get_caption()), "Input");
	EXPECT_EQ(loose->get_input_port_count(), 0);
	EXPECT_EQ(loose->get_output_port_count(), 1);

	struct Case {
		int mode, type;
		const char *name;
		VisualShaderNode::PortType port;
		// An empty expression marks a name the graph does not offer.
		const char *expression;
	} cases[] = {
		{ 0, 0, "viewport_size", VisualShaderNode::PORT_TYPE_VECTOR, "vec3(VIEWPORT_SIZE, 0)" },
		{ 0, 1, "viewport_size", VisualShaderNode::PORT_TYPE_VECTOR, "vec3(VIEWPORT_SIZE, 0.0)" },
		{ 0, 2, "viewport_size", VisualShaderNode::PORT_TYPE_VECTOR, "vec3(VIEWPORT_SIZE, 0.0)" },
		{ 1, 0, "uv", VisualShaderNode::PORT_TYPE_VECTOR, "vec3(UV,0.0)" },
		{ 1, 1, "uv", VisualShaderNode::PORT_TYPE_VECTOR, "vec3(UV, 0.0)" },
		{ 0, 1, "side", VisualShaderNode::PORT_TYPE_SCALAR, "float(FRONT_FACING ? 1.0 : 0.0)" },
		{ 0, 1, "front_facing", VisualShaderNode::PORT_TYPE_BOOLEAN, "FRONT_FACING" },
		{ 0, 0, "world", VisualShaderNode::PORT_TYPE_TRANSFORM, "WORLD_MATRIX" },
		{ 2, 0, "index", VisualShaderNode::PORT_TYPE_SCALAR, "float(INDEX)" },
		{ 1, 2, "light_vec", VisualShaderNode::PORT_TYPE_VECTOR, "vec3(LIGHT_VEC, 0.0)" },
		{ 0, 0, "VERTEX", VisualShaderNode::PORT_TYPE_SCALAR, "" }, // names compare exactly
		{ 0, 0, "screen_texture", VisualShaderNode::PORT_TYPE_SCALAR, "" }, // fragment only
	};
	for (const Case &c : cases) {
		Ref<VisualShader> s;
		Ref<VisualShaderNodeInput> n = placed<VisualShaderNodeInput>(c.mode, c.type, &s);
		n->set_input_name(c.name);
		EXPECT_EQ(n->get_output_port_type(0), c.port) << c.name;
		EXPECT_EQ(text(n->get_input_real_name()), c.expression) << c.name;
		// Unknown names have an empty real name, yet the generated code must still assign
		// something, so it falls back to 0.0.
		const std::string value = *c.expression ? c.expression : "0.0";
		EXPECT_EQ(code_of(n.ptr(), {}), "\tfloat n_out2p0 = " + value + ";\n") << c.name;
	}

	Ref<VisualShader> s;
	Ref<VisualShaderNodeInput> n = placed<VisualShaderNodeInput>(0, 1, &s);
	// The hint offers exactly the names of this mode and graph type, in table order.
	EXPECT_EQ(hint_of(n.ptr()), "fragcoord,vertex,normal,tangent,binormal,view,uv,uv2,color,alpha,point_coord,"
								"screen_uv,side,world,inv_camera,camera,projection,inv_projection,time,"
								"viewport_size,output_is_srgb,front_facing,screen_texture,depth_texture");
	n->set_input_name("screen_texture");
	EXPECT_EQ(n->get_output_port_type(0), VisualShaderNode::PORT_TYPE_SAMPLER);
	// Shader languages do not let a sampler be assigned to a local variable, so no line is
	// generated even though the real name resolves.
	EXPECT_EQ(code_of(n.ptr(), {}), "");
	EXPECT_EQ(text(n->get_input_real_name()), "SCREEN_TEXTURE");
}

TEST_F(VisualShaderNodeIoTest, InputNameSignals) {
	Ref<VisualShader> s;
	Ref<VisualShaderNodeInput> n = placed<VisualShaderNodeInput>(0, 0, &s);
	// Set before the counters are connected, so this first change is not counted.
	n->set_input_name("vertex");
	MaterialTestCounter *changed = new_object<MaterialTestCounter>();
	MaterialTestCounter *retyped = new_object<MaterialTestCounter>();
	n->connect("changed", changed, "hit");
	n->connect("input_type_changed", retyped, "hit");
	// Both names have the same port type, so changed fires without input_type_changed; moving on
	// to "alpha" fires both.
	n->set_input_name("normal");
	EXPECT_EQ(changed->hits, 1);
	EXPECT_EQ(retyped->hits, 0);
	n->set_input_name("alpha");
	EXPECT_EQ(changed->hits, 2);
	EXPECT_EQ(retyped->hits, 1);
	n->set_input_name("no such input"); // stored as given; a scalar, like alpha
	EXPECT_EQ(text(n->get_input_name()), "no such input");
	EXPECT_EQ(retyped->hits, 1);
	free_object(changed);
	free_object(retyped);
}

TEST_F(VisualShaderNodeIoTest, OutputNodePortsOfEachGraph) {
	struct Case {
		int mode, type;
		const char *names; // capitalised, comma-joined
	} cases[] = {
		{ 0, 0, "Vertex,Normal,Tangent,Binormal,Uv,Uv 2,Color,Alpha,Roughness" },
		{ 0, 1,
				"Albedo,Alpha,Metallic,Roughness,Specular,Emission,Ao,Normal,Normalmap,Normalmap Depth,Rim,Rim Tint,"
				"Clearcoat,Clearcoat Gloss,Anisotropy,Anisotropy Flow,Subsurf Scatter,Transmission,Alpha Scissor,"
				"Ao Light Affect" },
		{ 0, 2, "Diffuse,Specular" },
		{ 1, 0, "Vertex,Uv,Color,Alpha" },
		{ 1, 1, "Color,Alpha,Normal,Normalmap,Normalmap Depth" },
		{ 1, 2, "Light,Light Alpha" },
		{ 2, 0, "Color,Alpha,Velocity,Custom,Custom Alpha,Transform" },
		{ 2, 1, "" },
	};
	for (const Case &c : cases) {
		Ref<VisualShader> s;
		const Ref<VisualShaderNodeOutput> out = placed<VisualShaderNodeOutput>(c.mode, c.type, &s);
		std::string names;
		std::string separators;
		// Mode 2 with type 1 has no ports, so the loop does not run and both strings stay empty.
		for (int i = 0; i < out->get_input_port_count(); i++) {
			names += (i ? "," : "") + text(out->get_input_port_name(i));
			if (out->is_port_separator(i)) {
				separators += std::to_string(i) + " ";
			}
		}
		EXPECT_EQ(names, c.names);
		// Separators occur only in the mode 0, type 1 list, at Normal (7), Rim (10) and Alpha
		// Scissor (18).
		EXPECT_EQ(separators, c.mode == 0 && c.type == 1 ? "7 10 18 " : "") << c.names;
		// Out-of-range ports answer with a scalar type and an empty name.
		EXPECT_EQ(out->get_input_port_type(99), VisualShaderNode::PORT_TYPE_SCALAR);
		EXPECT_EQ(text(out->get_input_port_name(-1)), "");
	}

	Ref<VisualShader> s;
	Ref<VisualShaderNodeOutput> out = placed<VisualShaderNodeOutput>(1, 0, &s);
	// Empty inputs write nothing, so only port 2, Color, produces a line. It targets .rgb because
	// alpha has a port of its own.
	EXPECT_EQ(code_of(out.ptr(), { "", "", "n_out3p0" }), "\tCOLOR.rgb = n_out3p0;\n");
	// VERTEX and UV are two-component here while the inputs are vectors of three, hence the .xy.
	EXPECT_EQ(code_of(out.ptr(), { "a", "b" }), "\tVERTEX = a.xy;\n\tUV = b.xy;\n");
	out = placed<VisualShaderNodeOutput>(1, 2, &s);
	EXPECT_EQ(code_of(out.ptr(), { "x" }), "\tLIGHT.rgb = x;\n");
	out = placed<VisualShaderNodeOutput>(2, 0, &s);
	EXPECT_EQ(out->get_input_port_type(5), VisualShaderNode::PORT_TYPE_TRANSFORM);
	EXPECT_EQ(code_of(out.ptr(), { "", "", "", "", "", "m" }), "\tTRANSFORM = m;\n");
	EXPECT_EQ(text(out->get_caption()), "Output");
	EXPECT_EQ(out->get_output_port_count(), 0);
}

} // namespace
