/*
 * Checks how a VisualShader is stored: the properties it lists, the string keys that read and
 * write its modes, flags and graphs, and what survives a save, a load and a duplicate. Small
 * helpers turn property lists and integer pools into standard containers that gtest can compare
 * and print. Two tests work on a shader in memory; the last one saves it, lets a Python script
 * inspect the text file, and loads it back. Order matters, because a change of mode resets the
 * choices made under the old mode.
 */
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "tests/scene/resources/visual_shader_test_support.h"
#include "tests/test_utils.h"

using visual_shader_test::text;

namespace {

class VisualShaderStoreTest : public visual_shader_test::VisualShaderFixture {
protected:
	// The shader's own entries after its category: "name usage[ hint text]".
	static std::vector<std::string> own_properties(const Object *p_object) {
		List<PropertyInfo> list;
		p_object->get_property_list(&list);
		std::vector<std::string> out;
		// Goes true at the VisualShader category and false again at the next one, so entries of
		// other classes before or after that run stay out.
		bool own = false;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			const PropertyInfo &p = e->get();
			if (p.usage & PROPERTY_USAGE_CATEGORY) {
				own = p.name == "VisualShader";
				continue;
			}
			// A script entry can sit inside the run; it is dropped by name so that the expected
			// lists hold shader entries alone.
			if (own && p.name != "script") {
				// The usage is printed as a plain number, so "mode" with usage 7 and its hint
				// becomes "mode 7 Spatial,CanvasItem,Particles".
				std::string entry = text(p.name) + " " + std::to_string(p.usage);
				if (!p.hint_string.empty()) {
					entry += " " + text(p.hint_string);
				}
				out.push_back(entry);
			}
		}
		return out;
	}

	static PoolVector<int> ints(std::initializer_list<int> p_values) {
		PoolVector<int> a;
		for (int v : p_values) {
			a.push_back(v);
		}
		return a;
	}

	// Copies the pool element by element, since gtest can compare and print a std::vector
	// directly.
	static std::vector<int> vec(const PoolVector<int> &p_values) {
		std::vector<int> out;
		for (int i = 0; i < p_values.size(); i++) {
			out.push_back(p_values[i]);
		}
		return out;
	}

	// Runs the program inside the test directory, so the script can open saved files by bare name.
	// Both output streams go to check.out, which the caller prints on failure; a failed assert
	// makes python3 exit nonzero and the result false.
	bool python(const std::string &p_program) const {
		dir.write("check.py", p_program);
		const std::string command = "cd '" + dir.path() + "' && python3 check.py > check.out 2>&1";
		return system(command.c_str()) == 0;
	}
};

TEST_F(VisualShaderStoreTest, PropertyListOfEachMode) {
	const Ref<VisualShader> s = shader();
	// The shader starts in spatial mode. The comparison is exact in order as well as content: mode
	// comes first among the choices, then modes, flags and the three graphs.
	EXPECT_EQ(own_properties(s.ptr()),
			std::vector<std::string>({ "graph_offset 5", "mode 7 Spatial,CanvasItem,Particles", "modes/blend 7 mix,add,sub,mul",
					"modes/cull 7 back,front,disabled", "modes/depth_draw 7 opaque,always,never,alpha_prepass",
					"modes/diffuse 7 lambert,lambert_wrap,oren_nayar,burley,toon",
					"modes/specular 7 schlick_ggx,blinn,phong,toon,disabled", "flags/ambient_light_disabled 7",
					"flags/depth_test_disable 7", "flags/ensure_correct_normals 7", "flags/shadow_to_opacity 7",
					"flags/shadows_disabled 7", "flags/skip_vertex_transform 7", "flags/unshaded 7",
					"flags/vertex_lighting 7", "flags/world_vertex_coords 7", "nodes/vertex/0/position 5",
					"nodes/vertex/connections 5", "nodes/fragment/0/position 5", "nodes/fragment/connections 5",
					"nodes/light/0/position 5", "nodes/light/connections 5" }));

	s->set_mode(Shader::MODE_CANVAS_ITEM);
	// Graph 1 is the fragment graph, so id 5 shows up under "nodes/fragment/5" between the output
	// node and the connections.
	s->add_node(1, make<VisualShaderProbeNode>(), Vector2(), 5);
	// The output node 0 lists a position but no "/node" entry, while node 5 lists both. Its usage
	// is 5 + 2097152 = 2097157, one high bit more than its position has.
	EXPECT_EQ(own_properties(s.ptr()),
			std::vector<std::string>({ "graph_offset 5", "mode 7 Spatial,CanvasItem,Particles",
					"modes/blend 7 mix,add,sub,mul,premul_alpha,disabled", "flags/light_only 7",
					"flags/skip_vertex_transform 7", "flags/unshaded 7", "nodes/vertex/0/position 5",
					"nodes/vertex/connections 5", "nodes/fragment/0/position 5", "nodes/fragment/5/node 2097157 VisualShaderNode",
					"nodes/fragment/5/position 5", "nodes/fragment/connections 5", "nodes/light/0/position 5",
					"nodes/light/connections 5" }));

	s->set_mode(Shader::MODE_PARTICLES);
	const std::vector<std::string> particles = own_properties(s.ptr());
	// Compares just the leading entries; taking begin() + 5 needs a list of at least five.
	EXPECT_EQ(std::vector<std::string>(particles.begin(), particles.begin() + 5),
			std::vector<std::string>({ "graph_offset 5", "mode 7 Spatial,CanvasItem,Particles", "flags/disable_force 7",
					"flags/disable_velocity 7", "flags/keep_data 7" }));
}

TEST_F(VisualShaderStoreTest, KeysReadAndWrite) {
	const Ref<VisualShader> s = shader();
	s->set("modes/blend", 2);
	EXPECT_EQ(int(s->get("modes/blend")), 2);
	// Going back to the first choice must overwrite the stored 2, not be ignored as an empty
	// value.
	s->set("modes/blend", 0);
	EXPECT_EQ(int(s->get("modes/blend")), 0);
	s->set("flags/unshaded", true);
	EXPECT_TRUE(bool(s->get("flags/unshaded")));
	s->set("flags/unshaded", false);
	EXPECT_FALSE(bool(s->get("flags/unshaded")));
	s->set("mode", 1);
	EXPECT_EQ(int(s->get("mode")), 1);

	s->add_node(0, make<VisualShaderProbeNode>(), Vector2(), 2);
	s->add_node(0, make<VisualShaderProbeNode>(), Vector2(), 3);
	bool valid = false;
	s->set("nodes/vertex/2/position", Vector2(3, 4), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(s->get_node_position(0, 2), Vector2(3, 4));

	// Connections as flat groups of four, type checks skipped as a stored file needs.
	s->set("nodes/vertex/connections", ints({ 2, 0, 0, 1, 3, 3, 2, 1 }));
	// Each group reads from node, from port, to node, to port: 2, 0, 0, 1 joins port 0 of node 2
	// to port 1 of the output node.
	EXPECT_EQ(vec(s->get("nodes/vertex/connections")), (std::vector<int>{ 2, 0, 0, 1, 3, 3, 2, 1 }));

	// Broken keys are reported and not handled; nothing changes.
	struct Case {
		const char *key;
		Variant value;
		const char *report;
	} cases[] = {
		{ "nodes/vertex/connections", ints({ 2, 0, 0, 1, 3, 3 }), "not groups of four" },
		{ "nodes/geometry/2/position", Vector2(9, 9), "Unknown graph 'geometry'" },
		{ "nodes/vertex/2/size", Vector2(9, 9), "is a VisualShaderProbeNode, not a VisualShaderNodeGroupBase" },
		{ "nodes/vertex/2/expression", "x", "not a VisualShaderNodeExpression" },
		{ "nodes/vertex/8/input_ports", "x", "Condition \"!g->nodes.has(p_id)\" is true. Returned: Ref<VisualShaderNode>()" },
	};
	// The first case has six integers, one full group and half of another. Its full group equals
	// an existing connection, so the later comparison shows that the second connection was not
	// lost to a partial write.
	for (const Case &c : cases) {
		ReportCapture capture;
		// Starts as true so that the false checked below must come from set() itself.
		valid = true;
		s->set(c.key, c.value, &valid);
		EXPECT_FALSE(valid) << c.key;
		// An assert, because reports[0] is read next. More than one report is allowed, as an outer
		// call may add its own.
		ASSERT_GE(capture.count(), 1u) << c.key;
		// The expected text may be in either part: the missing node 8 is found in the condition,
		// the others in the message.
		const std::string all = capture.reports[0].condition + " " + capture.reports[0].message;
		EXPECT_NE(all.find(c.report), std::string::npos) << c.key << ": " << all;
	}
	EXPECT_EQ(vec(s->get("nodes/vertex/connections")), (std::vector<int>{ 2, 0, 0, 1, 3, 3, 2, 1 }));
	EXPECT_EQ(s->get_node_position(0, 2), Vector2(3, 4));
	{
		ReportCapture capture;
		s->get("nodes/vertex/2/size", &valid);
		EXPECT_FALSE(valid);
		s->set("nodes/vertex/2/colour", 1, &valid);
		EXPECT_FALSE(valid);
		// A "/node" value that is no node is refused by add_node, and still counts as handled.
		s->set("nodes/vertex/4/node", 5, &valid);
		EXPECT_TRUE(valid);
		// Takes the last report, as the refused calls above share this capture.
		EXPECT_EQ(capture.last().condition, "Condition \"p_node.is_null()\" is true.");
	}
	// Id 4 is absent, which confirms that the refused value left no node behind.
	EXPECT_EQ(vec(s->get_node_list(0)), (std::vector<int>{ 0, 2, 3 }));
	// A key whose node id is empty or no number names no node: read as 0 it would move the
	// output node, or place a node at its id.
	const Vector2 output_at = s->get_node_position(0, 0);
	// "2x" and " 2" are here because a lenient number parser would read both as 2 and move an
	// existing node.
	for (const char *key : { "nodes/vertex//position", "nodes/vertex/x/position", "nodes/vertex/2x/position",
				 "nodes/vertex/ 2/position", "nodes/vertex//node" }) {
		ReportCapture capture;
		valid = true;
		// The "/node" key gets a real node, so the refusal has to come from the empty id and not
		// from the value. The std::string makes this a comparison of text instead of pointers.
		s->set(key, key == std::string("nodes/vertex//node") ? Variant(make<VisualShaderProbeNode>()) : Variant(Vector2(7, 7)), &valid);
		EXPECT_FALSE(valid) << key;
		s->get(key, &valid);
		EXPECT_FALSE(valid) << key;
		// Unlike the broken keys above, these go unhandled without a report.
		EXPECT_EQ(capture.count(), 0u) << key;
	}
	EXPECT_EQ(s->get_node_position(0, 0), output_at);
	EXPECT_EQ(s->get_node_position(0, 2), Vector2(3, 4));
	EXPECT_EQ(vec(s->get_node_list(0)), (std::vector<int>{ 0, 2, 3 }));
	const Ref<VisualShaderNode> node = Ref<VisualShaderNode>::from_variant(s->get("nodes/vertex/3/node"));
	EXPECT_EQ(node, s->get_node(0, 3));
}

TEST_F(VisualShaderStoreTest, SavedResourceLoadsBackAndDuplicates) {
	Ref<VisualShader> s = shader();
	s->set("modes/cull", 1);
	s->set("flags/unshaded", true);
	s->set_graph_offset(Vector2(10, 20));
	Ref<VisualShaderNodeInput> uv = input("uv");
	s->add_node(1, uv, Vector2(100, 50), 2);
	Ref<VisualShaderProbeNode> probe = make<VisualShaderProbeNode>();
	probe->set_input_port_default_value(0, 0.25);
	s->add_node(1, probe, Vector2(200, 50), 4);
	// Node 2 feeds port 1 of node 4, and node 4 feeds the output node; flattened, this is the 2,
	// 0, 4, 1, 4, 1, 0, 0 expected below.
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 4, 1), OK);
	ASSERT_EQ(s->connect_nodes(1, 4, 1, 0, 0), OK);
	// Taken before saving, as the reference for both the loaded shader and the duplicate.
	const std::string generated = code(s);

	ASSERT_EQ(ResourceSaver::save("res://shader.tres", s), OK);
	// The script keeps the keys of the [resource] section in file order and drops those it does
	// not list, so extra keys are tolerated but a changed order fails.
	ASSERT_TRUE(python(R"PY(
import re
text = open('shader.tres').read()
body = text[text.index('[resource]'):]
keys = [line.split(' = ')[0] for line in body.splitlines()[1:] if ' = ' in line]
want = ['code', 'graph_offset', 'modes/cull', 'flags/unshaded',
        'nodes/fragment/2/node', 'nodes/fragment/2/position',
        'nodes/fragment/4/node', 'nodes/fragment/4/position', 'nodes/fragment/connections']
got = [k for k in keys if k in want]
assert got == want, got
assert 'nodes/fragment/connections = PoolIntArray( 2, 0, 4, 1, 4, 1, 0, 0 )' in body, body
assert 'nodes/fragment/4/position = Vector2( 200, 50 )' in body, body
assert re.search(r'input_name = "uv"', text), text
assert keys.index('mode') < keys.index('modes/cull') if 'mode' in keys else True
)PY")) << dir.read("check.out");

	// The last argument bypasses the resource cache; otherwise the loader could hand back an
	// object already in memory and the file would go untested.
	const Ref<VisualShader> back = ResourceLoader::load("res://shader.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	// Must be asked before code(back) generates the text.
	EXPECT_TRUE(back->is_code_stale());
	EXPECT_EQ(code(back), generated);
	EXPECT_EQ(back->get_graph_offset(), Vector2(10, 20));
	EXPECT_EQ(back->get_node_position(1, 4), Vector2(200, 50));
	const Ref<VisualShaderNodeInput> uv_back = back->get_node(1, 2);
	ASSERT_TRUE(uv_back.is_valid());
	EXPECT_EQ(text(uv_back->get_input_name()), "uv");
	// The input node has to learn its graph on loading too, since that decides which inputs it
	// offers.
	EXPECT_EQ(uv_back->get_shader_type(), VisualShader::TYPE_FRAGMENT);

	// A duplicate without sub-resources still gets nodes of its own.
	const Ref<VisualShader> copy = s->duplicate(false);
	ASSERT_TRUE(copy.is_valid());
	EXPECT_NE(copy->get_node(1, 4), s->get_node(1, 4));
	EXPECT_EQ(code(copy), generated);
	EXPECT_EQ(vec(copy->get("nodes/fragment/connections")), (std::vector<int>{ 2, 0, 4, 1, 4, 1, 0, 0 }));
	EXPECT_EQ(double(copy->get_node(1, 4)->get_input_port_default_value(0)), 0.25);

	// A mode stored after its choices would wipe them; the saved order keeps them.
	s->set_mode(Shader::MODE_CANVAS_ITEM);
	// Choice 3 counts from zero in "mix,add,sub,mul", hence blend_mul below.
	s->set("modes/blend", 3);
	ASSERT_EQ(ResourceSaver::save("res://canvas.tres", s), OK);
	const Ref<VisualShader> canvas = ResourceLoader::load("res://canvas.tres", "", true);
	ASSERT_TRUE(canvas.is_valid());
	EXPECT_EQ(canvas->get_mode(), Shader::MODE_CANVAS_ITEM);
	EXPECT_EQ(int(canvas->get("modes/blend")), 3);
	// Position 0 means the code begins with this text. The unshaded flag set earlier is missing
	// from render_mode, so the mode change cleared it.
	EXPECT_EQ(code(canvas).find("shader_type canvas_item;\nrender_mode blend_mul;\n"), 0u);
}

} // namespace
