/*
 * Checks the shader text that texture, cube map and texture uniform nodes generate, along with
 * their ports, settings and default textures. Table-driven tests call a node directly through
 * node_code and generate_global and compare whole strings, so spacing counts. Other tests place
 * nodes in a shader, connect them and search the generated code, which shows what depends on
 * connections and what is shared between nodes. Graph numbers 0, 1 and 2 stand for vertex,
 * fragment and light, and appear in private uniform names as vtx, frg and lgt.
 */
#include <gtest/gtest.h>

#include "scene/resources/texture.h"
#include "scene/resources/visual_shader_nodes.h"
#include "tests/scene/resources/visual_shader_uniform_test_support.h"
#include "tests/test_utils.h"

using visual_shader_uniform_test::node_code;
using visual_shader_uniform_test::occurrences;
using visual_shader_uniform_test::section;
using visual_shader_uniform_test::text;

namespace {

class VisualShaderTextureNodeTest : public visual_shader_uniform_test::VisualShaderUniformFixture {};

// Plain int copies of the modes, short enough for the case tables and usable in their int fields.
constexpr int SPATIAL = Shader::MODE_SPATIAL;
constexpr int CANVAS = Shader::MODE_CANVAS_ITEM;
constexpr int PARTICLES = Shader::MODE_PARTICLES;

TEST_F(VisualShaderTextureNodeTest, TextureSourcesAndTheirBlocks) {
	using T = VisualShaderNodeTexture;
	// Block lines with "R" for the read line; the fallback forms have none.
	const std::string screen = "\t{\n\t\tR\n\t\tO0 = _tex_read.rgb;\n\t\tO1 = _tex_read.a;\n\t}\n";
	// One call of node_code: source, mode and graph select the branch, and the inputs select the
	// form of the read. An empty or left-out input stands for an unconnected port, so UV.xy takes
	// the place of the coordinates.
	struct Case {
		int source;
		int mode;
		int type;
		std::vector<std::string> in; // uv, lod, sampler
		// Either the full expected text, or just the read line when it starts with "vec4". Sources
		// that the mode or graph does not offer expect zero colour and alpha 1.0; an unconnected
		// sampler port instead reads vec4(0.0), which makes its alpha 0. The depth fallback writes
		// 0.0 because its first output is a scalar.
		std::string code;
	} cases[] = {
		{ T::SOURCE_TEXTURE, PARTICLES, 0, {}, "\tvec4 tex_vtx_12_read = texture(tex_vtx_12, UV.xy);\n"
											   "\tO0 = tex_vtx_12_read.rgb;\n\tO1 = tex_vtx_12_read.a;\n" },
		{ T::SOURCE_TEXTURE, SPATIAL, 1, { "", "L" }, "\tvec4 tex_frg_12_read = textureLod(tex_frg_12, UV.xy, L);\n"
													 "\tO0 = tex_frg_12_read.rgb;\n\tO1 = tex_frg_12_read.a;\n" },
		{ T::SOURCE_TEXTURE, CANVAS, 2, { "U" }, "\tvec4 tex_lgt_12_read = texture(tex_lgt_12, U.xy);\n"
												"\tO0 = tex_lgt_12_read.rgb;\n\tO1 = tex_lgt_12_read.a;\n" },
		{ T::SOURCE_TEXTURE, SPATIAL, 1, { "U", "L" }, "\tvec4 tex_frg_12_read = textureLod(tex_frg_12, U.xy, L);\n"
													  "\tO0 = tex_frg_12_read.rgb;\n\tO1 = tex_frg_12_read.a;\n" },
		{ T::SOURCE_SCREEN, SPATIAL, 1, {}, "vec4 _tex_read = textureLod(SCREEN_TEXTURE, UV.xy, 0.0 );" },
		{ T::SOURCE_SCREEN, CANVAS, 1, { "", "L" }, "vec4 _tex_read = textureLod(SCREEN_TEXTURE, UV.xy, L);" },
		{ T::SOURCE_SCREEN, SPATIAL, 1, { "U" }, "vec4 _tex_read = textureLod(SCREEN_TEXTURE, U.xy, 0.0);" },
		{ T::SOURCE_SCREEN, CANVAS, 1, { "U", "L" }, "vec4 _tex_read = textureLod(SCREEN_TEXTURE, U.xy, L);" },
		{ T::SOURCE_SCREEN, PARTICLES, 1, {}, "\tO0 = vec3(0.0);\n\tO1 = 1.0;\n" },
		{ T::SOURCE_SCREEN, SPATIAL, 0, {}, "\tO0 = vec3(0.0);\n\tO1 = 1.0;\n" },
		{ T::SOURCE_SCREEN, SPATIAL, 2, {}, "\tO0 = vec3(0.0);\n\tO1 = 1.0;\n" },
		{ T::SOURCE_2D_TEXTURE, CANVAS, 1, {}, "vec4 _tex_read = texture(TEXTURE , UV.xy);" },
		{ T::SOURCE_2D_TEXTURE, CANVAS, 1, { "", "L" }, "vec4 _tex_read = textureLod(TEXTURE, UV.xy, L);" },
		{ T::SOURCE_2D_TEXTURE, CANVAS, 1, { "U" }, "vec4 _tex_read = texture(TEXTURE, U.xy);" },
		{ T::SOURCE_2D_TEXTURE, CANVAS, 1, { "U", "L" }, "vec4 _tex_read = textureLod(TEXTURE, U.xy, L);" },
		{ T::SOURCE_2D_TEXTURE, SPATIAL, 1, {}, "\tO0 = vec3(0.0);\n\tO1 = 1.0;\n" },
		{ T::SOURCE_2D_NORMAL, CANVAS, 1, {}, "vec4 _tex_read = texture(NORMAL_TEXTURE, UV.xy);" },
		{ T::SOURCE_2D_NORMAL, CANVAS, 1, { "U", "L" }, "vec4 _tex_read = textureLod(NORMAL_TEXTURE, U.xy, L);" },
		{ T::SOURCE_2D_NORMAL, SPATIAL, 1, {}, "\tO0 = vec3(0.0);\n\tO1 = 1.0;\n" },
		{ T::SOURCE_2D_NORMAL, CANVAS, 0, {}, "\tO0 = vec3(0.0);\n\tO1 = 1.0;\n" },
		{ T::SOURCE_DEPTH, SPATIAL, 1, {}, "\t{\n\t\tfloat _depth = texture(DEPTH_TEXTURE, UV.xy).r;\n"
										   "\t\tO0 = _depth;\n\t\tO1 = 1.0;\n\t}\n" },
		{ T::SOURCE_DEPTH, SPATIAL, 1, { "U", "L" }, "\t{\n\t\tfloat _depth = textureLod(DEPTH_TEXTURE, U.xy, L).r;\n"
													"\t\tO0 = _depth;\n\t\tO1 = 1.0;\n\t}\n" },
		{ T::SOURCE_DEPTH, SPATIAL, 1, { "", "L" }, "\t{\n\t\tfloat _depth = textureLod(DEPTH_TEXTURE, UV.xy, L).r;\n"
												   "\t\tO0 = _depth;\n\t\tO1 = 1.0;\n\t}\n" },
		{ T::SOURCE_DEPTH, CANVAS, 1, {}, "\tO0 = 0.0;\n\tO1 = 1.0;\n" },
		{ T::SOURCE_PORT, PARTICLES, 0, {}, "\t{\n\t\tvec4 _tex_read = vec4(0.0);\n"
											"\t\tO0 = _tex_read.rgb;\n\t\tO1 = _tex_read.a;\n\t}\n" },
		{ T::SOURCE_PORT, SPATIAL, 1, { "", "", "S" }, "\t{\n\t\tvec4 S_tex_read = texture(S, UV.xy);\n"
													  "\t\tO0 = S_tex_read.rgb;\n\t\tO1 = S_tex_read.a;\n\t}\n" },
		{ T::SOURCE_PORT, SPATIAL, 1, { "U", "L", "S" }, "\t{\n\t\tvec4 S_tex_read = textureLod(S, U.xy, L);\n"
														"\t\tO0 = S_tex_read.rgb;\n\t\tO1 = S_tex_read.a;\n\t}\n" },
		{ 9, SPATIAL, 1, {}, "\tO0 = vec3(0.0);\n\tO1 = 1.0;\n" },
	};
	for (const Case &c : cases) {
		// A new node for each case, so no source or port state carries over from the one before.
		const Ref<T> node = make<T>();
		node->set_source(c.source);
		std::string expected = c.code;
		// Full texts start with a tab, so this prefix picks out the short form alone. The first R
		// in the template is the marker: "\t\tR\n" becomes the read line at the same indent, and
		// the two output lines follow unchanged.
		if (expected.compare(0, 4, "vec4") == 0) {
			expected = screen;
			expected.replace(expected.find('R'), 1, c.code);
		}
		// Id 12 ends up in the private names, such as tex_vtx_12 in graph 0 and tex_lgt_12 in
		// graph 2. The sources that read built-in textures use the fixed name _tex_read inside
		// braces, where it cannot clash with another node's.
		EXPECT_EQ(node_code(node.ptr(), c.mode, c.type, 12, c.in, { "O0", "O1" }), expected)
				<< c.source << " " << c.mode << " " << c.type;
	}
}

TEST_F(VisualShaderTextureNodeTest, TextureSettingsPortsAndNames) {
	using T = VisualShaderNodeTexture;
	const Ref<T> node = make<T>();
	EXPECT_EQ(text(node->get_caption()), "Texture");
	// The plain texture read is written without braces, so its outputs can be declared on the
	// lines that assign them.
	EXPECT_TRUE(node->get_inline_output_declarations());
	EXPECT_EQ(text(node->get_input_port_name(2)), "sampler2D");
	EXPECT_EQ(node->get_input_port_type(2), VisualShaderNode::PORT_TYPE_SAMPLER);
	// An index past the last port gives an empty name, not an error.
	EXPECT_EQ(text(node->get_input_port_name(5)), "");
	EXPECT_EQ(text(node->get_input_port_default_hint(0)), "UV.xy");
	EXPECT_EQ(text(node->get_input_port_default_hint(1)), "");
	EXPECT_EQ(node->get_editable_properties().size(), 3);

	// Depth turns the first output into a scalar "depth"; back again restores "rgb".
	node->set_source(T::SOURCE_DEPTH);
	EXPECT_EQ(text(node->get_output_port_name(0)), "depth");
	EXPECT_EQ(node->get_output_port_type(0), VisualShaderNode::PORT_TYPE_SCALAR);
	// The depth read sits in its own braces. Outputs declared in there would be out of scope for
	// later nodes, so they have to be declared ahead of the block.
	EXPECT_FALSE(node->get_inline_output_declarations());
	node->set_source(T::SOURCE_TEXTURE);
	EXPECT_EQ(text(node->get_output_port_name(0)), "rgb");
	EXPECT_EQ(node->get_output_port_type(0), VisualShaderNode::PORT_TYPE_VECTOR);
	EXPECT_TRUE(node->get_inline_output_declarations());
	// A source outside the list is stored and leaves the declaration switch alone.
	node->set_source(9);
	EXPECT_EQ(node->get_source(), 9);
	// Still true because the source before it was SOURCE_TEXTURE; coming straight from
	// SOURCE_DEPTH, the switch would have stayed false.
	EXPECT_TRUE(node->get_inline_output_declarations());
	// With a source other than its own texture the node declares no uniform.
	EXPECT_EQ(text(node->generate_global(Shader::MODE_SPATIAL, 1, 3)), "");
	// The three editable properties seen at the start shrink to the source alone. An assert, since
	// element 0 is read next.
	ASSERT_EQ(node->get_editable_properties().size(), 1);
	EXPECT_EQ(text(node->get_editable_properties()[0]), "source");

	// Hints of the private uniform; names scoped by graph and id.
	node->set_source(T::SOURCE_TEXTURE);
	// Indexed by texture type. The last entry is a type without a hint, which must still give a
	// complete declaration ending in a semicolon.
	const char *hints[] = { "", " : hint_albedo", " : hint_normal", "" };
	for (int type = 0; type < 4; type++) {
		node->set_texture_type(type);
		EXPECT_EQ(text(node->generate_global(Shader::MODE_CANVAS_ITEM, 1, 3)),
				std::string("uniform sampler2D tex_frg_3") + hints[type] + ";\n");
	}
	EXPECT_EQ(text(node->generate_global(Shader::MODE_SPATIAL, 0, 3)), "uniform sampler2D tex_vtx_3;\n");
	// The id is written as it stands, sign included, and nothing is clamped.
	EXPECT_EQ(text(node->generate_global(Shader::MODE_SPATIAL, 2, -4)), "uniform sampler2D tex_lgt_-4;\n");

	// One default texture parameter whatever the source, with or without a texture.
	node->set_source(T::SOURCE_PORT);
	// The parameter carries the private uniform name for graph 1 and id 4, the same scheme as
	// generate_global, so that the texture and its declaration meet by name.
	Vector<VisualShaderNode::DefaultTextureParameter> params = node->get_default_texture_parameters(1, 4);
	ASSERT_EQ(params.size(), 1);
	EXPECT_EQ(text(params[0].name), "tex_frg_4");
	// No texture has been set yet, and the entry is listed all the same with a null reference.
	EXPECT_TRUE(params[0].texture.is_null());
	Ref<ImageTexture> image = make<ImageTexture>();
	node->set_texture(image);
	params = node->get_default_texture_parameters(1, 4);
	EXPECT_TRUE(params[0].texture == Ref<Resource>(image));
	EXPECT_TRUE(node->get_texture() == image);
}

TEST_F(VisualShaderTextureNodeTest, CubeMapForms) {
	using C = VisualShaderNodeCubeMap;
	const Ref<C> node = make<C>();
	EXPECT_EQ(text(node->get_caption()), "CubeMap");
	// Cube map reads are wrapped in braces for an own texture as well, so the outputs are always
	// declared before the block.
	EXPECT_FALSE(node->get_inline_output_declarations());
	EXPECT_EQ(text(node->get_input_port_name(2)), "samplerCube");
	EXPECT_EQ(text(node->get_input_port_default_hint(0)), "vec3(UV, 0.0)");
	// The part shared by the four forms: assigning both outputs and closing the block. The
	// variable name comes from graph 0 and id 3.
	const std::string tail = "\t\tO0 = cube_vtx_3_read.rgb;\n\t\tO1 = cube_vtx_3_read.a;\n\t}\n";
	// The inputs are direction and lod; a lod turns texture into textureLod, and a missing
	// direction is replaced by vec3(UV, 0.0).
	struct Case {
		std::vector<std::string> in;
		std::string read;
	} cases[] = {
		{ {}, "vec4 cube_vtx_3_read = texture(cube_vtx_3 , vec3(UV, 0.0));" },
		{ { "", "L" }, "vec4 cube_vtx_3_read = textureLod(cube_vtx_3 , vec3(UV, 0.0) , L );" },
		{ { "D" }, "vec4 cube_vtx_3_read = texture(cube_vtx_3, D);" },
		{ { "D", "L" }, "vec4 cube_vtx_3_read = textureLod(cube_vtx_3, D, L);" },
	};
	for (const Case &c : cases) {
		// The fixed opening, the read line of the case and the shared tail make up the whole
		// block. Spaces before commas and brackets differ between the forms and are part of the
		// match.
		EXPECT_EQ(node_code(node.ptr(), PARTICLES, 0, 3, c.in, { "O0", "O1" }), "\t{\n\t\t" + c.read + "\n" + tail);
	}
	EXPECT_EQ(text(node->generate_global(Shader::MODE_SPATIAL, 0, 3)), "uniform samplerCube cube_vtx_3;\n");
	// The type adds a hint to the declaration and leaves the uniform's name alone.
	node->set_texture_type(C::TYPE_COLOR);
	EXPECT_EQ(text(node->generate_global(Shader::MODE_SPATIAL, 0, 3)), "uniform samplerCube cube_vtx_3 : hint_albedo;\n");

	node->set_source(C::SOURCE_PORT);
	EXPECT_FALSE(node->get_inline_output_declarations());
	// The variable is named after the connected sampler: S gives S_read, and no sampler gives just
	// _read, set to zero so that both outputs still get a value.
	EXPECT_EQ(node_code(node.ptr(), SPATIAL, 1, 3, {}, { "O0", "O1" }),
			"\t{\n\t\tvec4 _read = vec4(0.0);\n\t\tO0 = _read.rgb;\n\t\tO1 = _read.a;\n\t}\n");
	EXPECT_EQ(node_code(node.ptr(), SPATIAL, 1, 3, { "", "", "S" }, { "O0", "O1" }),
			"\t{\n\t\tvec4 S_read = texture(S , vec3(UV, 0.0));\n\t\tO0 = S_read.rgb;\n\t\tO1 = S_read.a;\n\t}\n");
	// The sampler comes from another node, so declaring a uniform here would add an unused one.
	EXPECT_EQ(text(node->generate_global(Shader::MODE_SPATIAL, 1, 3)), "");
	EXPECT_EQ(node->get_editable_properties().size(), 1);
	node->set_source(2);
	// A source outside the list yields no code at all, unlike the 2D texture node, which falls
	// back to zeros.
	EXPECT_EQ(node_code(node.ptr(), SPATIAL, 1, 3, {}, { "O0", "O1" }), "");
	EXPECT_EQ(text(node->generate_global(Shader::MODE_SPATIAL, 1, 3)), "");
}

TEST_F(VisualShaderTextureNodeTest, CubeMapReachesTheShaderAsItsDefault) {
	const Ref<VisualShader> s = shader();
	Ref<VisualShaderNodeCubeMap> node = make<VisualShaderNodeCubeMap>();
	Ref<CubeMap> cube = make<CubeMap>();
	node->set_cube_map(cube);
	s->add_node(1, node, Vector2(), 5);
	ASSERT_EQ(s->connect_nodes(1, 5, 0, 0, 0), OK);
	// The qualified call is needed: the local string named code hides the fixture's function from
	// its own initializer onwards.
	const std::string code = visual_shader_test::VisualShaderFixture::code(s);
	EXPECT_NE(code.find("uniform samplerCube cube_frg_5;\n"), std::string::npos) << code;
	// Both outputs are declared in front of the braces, although only the first is connected.
	EXPECT_NE(code.find("// CubeMap:5\n\tvec3 n_out5p0;\n\tfloat n_out5p1;\n\t{\n\t\tvec4 cube_frg_5_read = "
						"texture(cube_frg_5 , vec3(UV, 0.0));\n"),
			std::string::npos)
			<< code;
	// The texture set on the node is found under the name of its uniform, which is how the
	// material side gets the node's texture without setting a parameter.
	EXPECT_TRUE(s->get_default_texture_param("cube_frg_5") == Ref<Resource>(cube));

	// A texture node of its own texture: the plain read with inline declarations.
	Ref<VisualShaderNodeTexture> texture = make<VisualShaderNodeTexture>();
	Ref<ImageTexture> image = make<ImageTexture>();
	texture->set_texture(image);
	s->add_node(1, texture, Vector2(), 6);
	ASSERT_EQ(s->connect_nodes(1, 6, 1, 0, 1), OK);
	const std::string with_texture = visual_shader_test::VisualShaderFixture::code(s);
	// No braces here, so each output is declared where it is assigned. That includes the
	// unconnected colour output n_out6p0.
	EXPECT_NE(with_texture.find("// Texture:6\n\tvec4 tex_frg_6_read = texture(tex_frg_6, UV.xy);\n"
								"\tvec3 n_out6p0 = tex_frg_6_read.rgb;\n\tfloat n_out6p1 = tex_frg_6_read.a;\n"),
			std::string::npos)
			<< with_texture;
	EXPECT_TRUE(s->get_default_texture_param("tex_frg_6") == Ref<Resource>(image));

	// A removed node takes its default with it; the other stays.
	s->remove_node(1, 6);
	(void)visual_shader_test::VisualShaderFixture::code(s);
	// Read after the code has been generated again, so that the defaults match the graph without
	// node 6.
	EXPECT_TRUE(s->get_default_texture_param("tex_frg_6").is_null());
	EXPECT_TRUE(s->get_default_texture_param("cube_frg_5") == Ref<Resource>(cube));
}

TEST_F(VisualShaderTextureNodeTest, ScreenTexturePassThrough) {
	// The screen read into ALBEDO, straight through in a spatial fragment.
	const Ref<VisualShader> s = shader();
	Ref<VisualShaderNodeTexture> screen = make<VisualShaderNodeTexture>();
	screen->set_source(VisualShaderNodeTexture::SOURCE_SCREEN);
	s->add_node(1, screen, Vector2(), 2);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 0, 0), OK);
	// The section runs from the start mark through the first end mark, which here is the closing
	// brace of the node's block, not that of the function.
	EXPECT_EQ(section(visual_shader_test::VisualShaderFixture::code(s), "// Texture:2", "}\n"),
			"// Texture:2\n\tvec3 n_out2p0;\n\tfloat n_out2p1;\n\t{\n"
			"\t\tvec4 _tex_read = textureLod(SCREEN_TEXTURE, UV.xy, 0.0 );\n"
			"\t\tn_out2p0 = _tex_read.rgb;\n\t\tn_out2p1 = _tex_read.a;\n\t}\n");
	// The start mark includes ALBEDO because other functions have an "// Output:0" comment of
	// their own. The end mark is the newline after the assignment, not the one inside the start
	// mark.
	EXPECT_EQ(section(visual_shader_test::VisualShaderFixture::code(s), "// Output:0\n\tALBEDO", "\n"),
			"// Output:0\n\tALBEDO = n_out2p0;\n");
}

TEST_F(VisualShaderTextureNodeTest, TextureUniformDeclarations) {
	using U = VisualShaderNodeTextureUniform;
	// Texture type and default colour together choose the hint. Black changes it for data and
	// colour textures, but has no effect on normal maps. The ending includes the semicolon, so a
	// missing terminator fails the match.
	struct Case {
		int type;
		int color_default;
		const char *ending;
	} cases[] = {
		{ U::TYPE_DATA, U::COLOR_DEFAULT_WHITE, ";\n" },
		{ U::TYPE_DATA, U::COLOR_DEFAULT_BLACK, " : hint_black;\n" },
		{ U::TYPE_COLOR, U::COLOR_DEFAULT_WHITE, " : hint_albedo;\n" },
		{ U::TYPE_COLOR, U::COLOR_DEFAULT_BLACK, " : hint_black_albedo;\n" },
		{ U::TYPE_COLOR, 7, " : hint_albedo;\n" }, // any other default counts as white
		{ U::TYPE_NORMALMAP, U::COLOR_DEFAULT_WHITE, " : hint_normal;\n" },
		{ U::TYPE_NORMALMAP, U::COLOR_DEFAULT_BLACK, " : hint_normal;\n" },
		{ U::TYPE_ANISO, U::COLOR_DEFAULT_BLACK, " : hint_aniso;\n" },
		// A type of no hint is closed as data, never left without its terminator.
		{ 4, U::COLOR_DEFAULT_BLACK, ";\n" },
		{ -1, U::COLOR_DEFAULT_WHITE, ";\n" },
	};
	// The 2D and the cube map uniform go through the same table and must agree on the ending; just
	// the sampler type and the name differ.
	for (const Case &c : cases) {
		const Ref<U> u = make<U>();
		u->set_uniform_name("albedo_map");
		u->set_texture_type(c.type);
		u->set_color_default(c.color_default);
		// A uniform node uses the name given to it, so neither the graph nor the id shows up in
		// the declaration.
		EXPECT_EQ(text(u->generate_global(Shader::MODE_SPATIAL, 1, 2)), std::string("uniform sampler2D albedo_map") + c.ending)
				<< c.type << " " << c.color_default;
		const Ref<VisualShaderNodeCubeMapUniform> cube = make<VisualShaderNodeCubeMapUniform>();
		cube->set_uniform_name("sky");
		cube->set_texture_type(c.type);
		cube->set_color_default(c.color_default);
		EXPECT_EQ(text(cube->generate_global(Shader::MODE_SPATIAL, 0, 2)), std::string("uniform samplerCube sky") + c.ending);
	}
	// Renamed to nothing in a graph: no declaration, and zeros for the sampled outputs.
	const Ref<VisualShaderNodeTextureUniformTriplanar> nameless = make<VisualShaderNodeTextureUniformTriplanar>();
	// No name is ever set on this node. A declaration with an empty name would not compile, so
	// nothing is written.
	EXPECT_EQ(text(nameless->generate_global(Shader::MODE_SPATIAL, 1, 2)), "");
	// Three outputs are passed and two are assigned: O2 is the sampler, which cannot be given a
	// value in shader code.
	EXPECT_EQ(node_code(nameless.ptr(), SPATIAL, 1, 2, {}, { "O0", "O1", "O2" }),
			"\tO0 = vec3(0.0, 0.0, 0.0);\n\tO1 = 0.0;\n");
}

TEST_F(VisualShaderTextureNodeTest, TextureUniformPortsAndCode) {
	using U = VisualShaderNodeTextureUniform;
	const Ref<U> u = make<U>();
	u->set_uniform_name("albedo_map");
	EXPECT_FALSE(u->get_inline_output_declarations());
	// Index 7 still answers "lod", so a name is no proof that a port exists; the port count has to
	// bound the index.
	EXPECT_EQ(text(u->get_input_port_name(7)), "lod");
	EXPECT_EQ(text(u->get_output_port_name(2)), "sampler2D");
	EXPECT_EQ(u->get_output_port_type(2), VisualShaderNode::PORT_TYPE_SAMPLER);
	EXPECT_EQ(text(u->get_output_port_name(3)), "");
	EXPECT_EQ(u->get_editable_properties().size(), 2);
	// The variable has the fixed name n_tex_read whatever the uniform is called, which the braces
	// around the block make possible.
	const std::string tail = "\t\tO0 = n_tex_read.rgb;\n\t\tO1 = n_tex_read.a;\n\t}\n";
	EXPECT_EQ(node_code(u.ptr(), SPATIAL, 1, 2, {}, { "O0", "O1" }),
			"\t{\n\t\tvec4 n_tex_read = texture(albedo_map, UV.xy);\n" + tail);
	// An unconnected uv falls back to UV.xy independently of the lod, which alone decides between
	// texture and textureLod.
	EXPECT_EQ(node_code(u.ptr(), SPATIAL, 1, 2, { "", "L" }, { "O0", "O1" }),
			"\t{\n\t\tvec4 n_tex_read = textureLod(albedo_map, UV.xy, L);\n" + tail);
	EXPECT_EQ(node_code(u.ptr(), SPATIAL, 1, 2, { "U", "L" }, { "O0", "O1" }),
			"\t{\n\t\tvec4 n_tex_read = textureLod(albedo_map, U.xy, L);\n" + tail);

	// Only the sampler connected: the declaration and no block.
	const Ref<VisualShader> s = shader();
	s->add_node(1, u, Vector2(), 2);
	Ref<VisualShaderNodeTexture> reader = make<VisualShaderNodeTexture>();
	reader->set_source(VisualShaderNodeTexture::SOURCE_PORT);
	s->add_node(1, reader, Vector2(), 3);
	// Output 2 of the uniform is its sampler, and input 2 of the texture node is the sampler it
	// reads from.
	ASSERT_EQ(s->connect_nodes(1, 2, 2, 3, 2), OK);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 0, 0), OK);
	std::string code = visual_shader_test::VisualShaderFixture::code(s);
	EXPECT_NE(code.find("uniform sampler2D albedo_map;\n"), std::string::npos) << code;
	// The reader's own variable does not match this search: it is albedo_map_tex_read, where a "p"
	// and not an "n" comes before _tex_read.
	EXPECT_EQ(code.find("n_tex_read"), std::string::npos) << code;
	// The sampler travels through the connection as the uniform's name, which is both the argument
	// of the read and the start of the variable's name.
	EXPECT_NE(code.find("\t\tvec4 albedo_map_tex_read = texture(albedo_map, UV.xy);\n"), std::string::npos) << code;
	// With alpha connected the whole block, both outputs assigned.
	ASSERT_EQ(s->connect_nodes(1, 2, 1, 0, 1), OK);
	code = visual_shader_test::VisualShaderFixture::code(s);
	EXPECT_NE(code.find("// TextureUniform:2\n\tvec3 n_out2p0;\n\tfloat n_out2p1;\n\t{\n"
						"\t\tvec4 n_tex_read = texture(albedo_map, UV.xy);\n"
						"\t\tn_out2p0 = n_tex_read.rgb;\n\t\tn_out2p1 = n_tex_read.a;\n\t}\n"),
			std::string::npos)
			<< code;

	// A cube-map uniform only declares, and hands its sampler on.
	const Ref<VisualShaderNodeCubeMapUniform> cube = make<VisualShaderNodeCubeMapUniform>();
	EXPECT_EQ(text(cube->get_caption()), "CubeMapUniform");
	EXPECT_EQ(cube->get_output_port_count(), 1);
	// Index 4 lies beyond the single output and still answers like port 0, so the index is not
	// checked here.
	EXPECT_EQ(text(cube->get_output_port_name(4)), "samplerCube");
	EXPECT_EQ(cube->get_output_port_type(4), VisualShaderNode::PORT_TYPE_SAMPLER);
	// A sampler output is not assigned, so the node's body stays empty and all its text is the
	// global declaration.
	EXPECT_EQ(node_code(cube.ptr(), SPATIAL, 1, 2, {}, { "O0" }), "");
	EXPECT_EQ(cube->get_editable_properties().size(), 2);
	EXPECT_FALSE(cube->is_code_generated());
}

TEST_F(VisualShaderTextureNodeTest, TriplanarSharedCodeOnce) {
	using P = VisualShaderNodeTextureUniformTriplanar;
	const Ref<P> a = make<P>();
	a->set_uniform_name("rock");
	EXPECT_EQ(text(a->get_input_port_name(0)), "weights");
	// A word for display, not an expression: an unconnected position really reads the varying
	// triplanar_pos, as the code below shows.
	EXPECT_EQ(text(a->get_input_port_default_hint(1)), "default");
	EXPECT_EQ(text(a->get_input_port_name(2)), "");
	const std::string tail = "\t\tO0 = n_tex_read.rgb;\n\t\tO1 = n_tex_read.a;\n\t}\n";
	// Weights and position fall back separately to the varyings that the shared vertex code fills
	// in, so that code must be present whenever an input is left open.
	EXPECT_EQ(node_code(a.ptr(), SPATIAL, 1, 2, {}, { "O0", "O1" }),
			"\t{\n\t\tvec4 n_tex_read = triplanar_texture( rock, triplanar_power_normal, triplanar_pos );\n" + tail);
	EXPECT_EQ(node_code(a.ptr(), SPATIAL, 1, 2, { "", "P" }, { "O0", "O1" }),
			"\t{\n\t\tvec4 n_tex_read = triplanar_texture( rock, triplanar_power_normal,P );\n" + tail);
	EXPECT_EQ(node_code(a.ptr(), SPATIAL, 1, 2, { "W" }, { "O0", "O1" }),
			"\t{\n\t\tvec4 n_tex_read = triplanar_texture( rock, W, triplanar_pos );\n" + tail);
	// The shared per-function code belongs to the vertex graph alone, so graphs 1 and 2 get
	// nothing in any of the three modes.
	for (int mode = 0; mode < 3; mode++) {
		EXPECT_EQ(text(a->generate_global_per_func(Shader::Mode(mode), 1, 2)), "");
		EXPECT_EQ(text(a->generate_global_per_func(Shader::Mode(mode), 2, 2)), "");
	}

	// Two triplanar uniforms: one copy of the shared code, one vertex block just before
	// the vertex function's end, two declarations and two blocks.
	const Ref<VisualShader> s = shader();
	const Ref<P> b = make<P>();
	b->set_uniform_name("moss");
	s->add_node(1, a, Vector2(), 2);
	s->add_node(1, b, Vector2(), 3);
	// The two nodes feed different outputs so that both are reached from the output node and both
	// generate their blocks.
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 0, 0), OK);
	ASSERT_EQ(s->connect_nodes(1, 3, 1, 0, 1), OK);
	const std::string code = visual_shader_test::VisualShaderFixture::code(s);
	// A second copy would define triplanar_texture and its varyings twice, which the shader
	// language does not accept.
	EXPECT_EQ(occurrences(code, "// TRIPLANAR FUNCTION GLOBAL CODE\n"), 1u);
	EXPECT_EQ(occurrences(code, "// TRIPLANAR FUNCTION VERTEX CODE\n"), 1u);
	// The function reads the texture on three planes and weights each by the axis across it: xy by
	// z, xz by y and zy by x. The section ends at the last varying, so uniforms and varyings are
	// compared in order too.
	EXPECT_EQ(section(code, "// TRIPLANAR FUNCTION GLOBAL CODE", "varying vec3 triplanar_pos;\n"),
			"// TRIPLANAR FUNCTION GLOBAL CODE\n"
			"\tvec4 triplanar_texture(sampler2D p_sampler, vec3 p_weights, vec3 p_triplanar_pos) {\n"
			"\t\tvec4 samp = vec4(0.0);\n"
			"\t\tsamp += texture(p_sampler, p_triplanar_pos.xy) * p_weights.z;\n"
			"\t\tsamp += texture(p_sampler, p_triplanar_pos.xz) * p_weights.y;\n"
			"\t\tsamp += texture(p_sampler, p_triplanar_pos.zy * vec2(-1.0, 1.0)) * p_weights.x;\n"
			"\t\treturn samp;\n"
			"\t}\n"
			"\n"
			"\tuniform vec3 triplanar_scale = vec3(1.0, 1.0, 1.0);\n"
			"\tuniform vec3 triplanar_offset;\n"
			"\tuniform float triplanar_sharpness = 0.5;\n"
			"\n"
			"\tvarying vec3 triplanar_power_normal;\n"
			"\tvarying vec3 triplanar_pos;\n");
	// The dot product with vec3(1.0) is the sum of the components, so the division makes the
	// weights add up to 1. With sharpness 0.5, a normal of (0.6, 0, 0.8) gives roots of about
	// (0.775, 0, 0.894), a sum of 1.669 and weights of about (0.464, 0, 0.536). The last line
	// flips y: with scale 1 and offset 0, vertex (1, 2, 3) becomes (1, -2, 3).
	EXPECT_EQ(section(code, "\nvoid vertex() {", "}\n"),
			"\nvoid vertex() {\n// Output:0\n\n"
			"\t// TRIPLANAR FUNCTION VERTEX CODE\n"
			"\t\ttriplanar_power_normal = pow(abs(NORMAL), vec3(triplanar_sharpness));\n"
			"\t\ttriplanar_power_normal /= dot(triplanar_power_normal, vec3(1.0));\n"
			"\t\ttriplanar_pos = VERTEX * triplanar_scale + triplanar_offset;\n"
			"\t\ttriplanar_pos *= vec3(1.0, -1.0, 1.0);\n"
			"}\n");
	// Sharing covers the function and varyings; the samplers stay separate, one declaration for
	// each uniform name.
	EXPECT_EQ(occurrences(code, "uniform sampler2D rock;\n"), 1u);
	EXPECT_EQ(occurrences(code, "uniform sampler2D moss;\n"), 1u);
	// The space after the bracket counts calls and leaves out the definition, which is written
	// "triplanar_texture(sampler2D" without one.
	EXPECT_EQ(occurrences(code, "triplanar_texture( "), 2u);
}

} // namespace
