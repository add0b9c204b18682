/*
 * Exercises the uniform nodes of visual shaders: the text each kind declares and reads, the
 * signals a rename sends, how a reference node finds its kind, and how expression nodes come
 * through duplication. The tests make nodes, name them and compare the generated text exactly,
 * tabs and newlines included. Reference nodes look names up in a static registry, which is filled
 * either by hand with add_uniform or by uniforms that join a graph. A reference resolves its kind
 * inside set_uniform_name, so the registry has to be filled before the name is set.
 */
#include <gtest/gtest.h>

#include "tests/scene/resources/visual_shader_uniform_test_support.h"
#include "tests/test_utils.h"

using visual_shader_uniform_test::node_code;
using visual_shader_uniform_test::text;

namespace {

// Writes down the signals it receives, in order.
class VisualShaderUniformSignalLog : public Object {
	ZARVO_CLASS(VisualShaderUniformSignalLog, Object);

public:
	// Each handler appends its signal's name and a trailing space, so one string comparison checks
	// both the order and the number of deliveries.
	std::string events;
	void on_name() { events += "name_changed "; }
	void on_changed() { events += "changed "; }

protected:
	// connect() is given its handler as a string, so both handlers have to be bound under exactly
	// the names the rename test passes.
	static void register_methods() {
		ClassDB::bind_method("on_name", &VisualShaderUniformSignalLog::on_name);
		ClassDB::bind_method("on_changed", &VisualShaderUniformSignalLog::on_changed);
	}
};

class VisualShaderUniformTest : public visual_shader_uniform_test::VisualShaderUniformFixture {
protected:
	// This hides the fixture's static function of the same name, so the fixture's own setup runs
	// only because it is called here by name.
	static void SetUpTestSuite() {
		VisualShaderUniformFixture::SetUpTestSuite();
		// The check keeps a second run of the suite in one process from registering the class
		// twice.
		if (!ClassDB::class_exists("VisualShaderUniformSignalLog")) {
			ClassDB::register_class<VisualShaderUniformSignalLog>();
		}
	}
};

// One table drives the test twice: first every node is named "amount" and must declare and read
// it, then the names are cleared and the same nodes must fall back to constants.
TEST_F(VisualShaderUniformTest, ValueUniformsDeclareAndRead) {
	using P = VisualShaderNode;
	// The row order matters, because the checks after the loops pick nodes by index: 0 is scalar,
	// 1 boolean, 2 colour and 4 transform. The code column assumes output variables OUT0 and OUT1;
	// kinds with one port leave OUT1 unused.
	struct Case {
		Ref<VisualShaderNodeUniform> node;
		const char *caption;
		const char *declaration;
		const char *code;
		std::vector<std::pair<const char *, int>> outputs; // name and type of ports 0, 1, ...
	} cases[] = {
		{ make<VisualShaderNodeScalarUniform>(), "ScalarUniform", "uniform float amount;\n", "\tOUT0 = amount;\n",
				{ { "", P::PORT_TYPE_SCALAR } } },
		{ make<VisualShaderNodeBooleanUniform>(), "BooleanUniform", "uniform bool amount;\n", "\tOUT0 = amount;\n",
				{ { "", P::PORT_TYPE_BOOLEAN } } },
		{ make<VisualShaderNodeColorUniform>(), "ColorUniform", "uniform vec4 amount : hint_color;\n",
				"\tOUT0 = amount.rgb;\n\tOUT1 = amount.a;\n",
				{ { "color", P::PORT_TYPE_VECTOR }, { "alpha", P::PORT_TYPE_SCALAR } } },
		{ make<VisualShaderNodeVec3Uniform>(), "VectorUniform", "uniform vec3 amount;\n", "\tOUT0 = amount;\n",
				{ { "", P::PORT_TYPE_VECTOR } } },
		{ make<VisualShaderNodeTransformUniform>(), "TransformUniform", "uniform mat4 amount;\n", "\tOUT0 = amount;\n",
				{ { "", P::PORT_TYPE_TRANSFORM } } },
	};
	for (Case &c : cases) {
		c.node->set_uniform_name("amount");
		EXPECT_EQ(text(c.node->get_caption()), c.caption);
		EXPECT_EQ(c.node->get_input_port_count(), 0) << c.caption;
		EXPECT_EQ(c.node->get_output_port_count(), int(c.outputs.size())) << c.caption;
		for (size_t k = 0; k < c.outputs.size(); k++) {
			EXPECT_EQ(text(c.node->get_output_port_name(int(k))), c.outputs[k].first) << c.caption;
			EXPECT_EQ(c.node->get_output_port_type(int(k)), c.outputs[k].second) << c.caption;
		}
		EXPECT_TRUE(c.node->get_inline_output_declarations()) << c.caption;
		// Mode, graph and id play no part.
		for (int mode = 0; mode < 3; mode++) {
			// The id passed here runs from 7 to 9 along with the mode, yet the declaration has to
			// stay the same text.
			EXPECT_EQ(text(c.node->generate_global(Shader::Mode(mode), mode, 7 + mode)), c.declaration);
			// Mode and graph run in opposite directions (0 with 2, 1 with 1, 2 with 0), so a
			// dependence on either one would change the text in some round.
			EXPECT_EQ(node_code(c.node.ptr(), mode, 2 - mode, mode, {}, { "OUT0", "OUT1" }), c.code);
		}
	}
	// A uniform renamed to nothing after joining a graph declares nothing and reads zeros.
	for (Case &c : cases) {
		c.node->set_uniform_name("");
		EXPECT_EQ(text(c.node->generate_global(Shader::MODE_SPATIAL, 1, 2)), "") << c.caption;
	}
	// The fallback literal has the type of the port, so the generated assignment still compiles:
	// 0.0 for a scalar, false for a boolean.
	EXPECT_EQ(node_code(cases[0].node.ptr(), 0, 1, 2, {}, { "A" }), "\tA = 0.0;\n");
	EXPECT_EQ(node_code(cases[1].node.ptr(), 0, 1, 2, {}, { "A" }), "\tA = false;\n");
	// Both colour ports have to be written even without a name, since either may be connected
	// further on.
	EXPECT_EQ(node_code(cases[2].node.ptr(), 0, 1, 2, {}, { "A", "B" }), "\tA = vec3(0.0, 0.0, 0.0);\n\tB = 0.0;\n");
	// mat4(1.0) is the identity matrix, so an unnamed transform leaves what it multiplies
	// unchanged instead of collapsing it to zero.
	EXPECT_EQ(node_code(cases[4].node.ptr(), 0, 1, 2, {}, { "A" }), "\tA = mat4(1.0);\n");

	// Every colour port past the first is its alpha.
	const Ref<VisualShaderNodeColorUniform> color = make<VisualShaderNodeColorUniform>();
	// A colour uniform has two ports, so index 3 lies past its count and still gets a name and a
	// type.
	EXPECT_EQ(text(color->get_output_port_name(3)), "alpha");
	EXPECT_EQ(color->get_output_port_type(3), P::PORT_TYPE_SCALAR);
}

// Both signals go to one log, which makes their relative order visible.
TEST_F(VisualShaderUniformTest, RenameEmitsNameChangedBeforeChanged) {
	Ref<VisualShaderNodeScalarUniform> u = make<VisualShaderNodeScalarUniform>();
	VisualShaderUniformSignalLog *log = new_object<VisualShaderUniformSignalLog>();
	// The signal is not declared by the class: only a connection made to the name sees it.
	u->set_uniform_name("quiet");
	// The signal is added to this one object, so that the connection by name on the next line can
	// succeed.
	u->add_user_signal(MethodSignature("name_changed"));
	ASSERT_EQ(u->connect("name_changed", log, "on_name"), OK);
	ASSERT_EQ(u->connect("changed", log, "on_changed"), OK);
	u->set_uniform_name("a");
	u->set_uniform_name("a"); // the same name emits both again
	// Two renames give two pairs. The earlier rename to "quiet" left no trace because nothing was
	// connected yet.
	EXPECT_EQ(log->events, "name_changed changed name_changed changed ");
	EXPECT_EQ(text(u->get_uniform_name()), "a");
	// The log is freed by hand while u lives to the end of the scope, so both connections are
	// taken away first.
	u->_disconnect("name_changed", log, "on_name");
	u->_disconnect("changed", log, "on_changed");
	free_object(log);
}

// Follows a reference through its states: no name, a name the registry lacks, each registered
// kind, and finally a record made for the placeholder name itself.
TEST_F(VisualShaderUniformTest, ReferenceTakesItsKindWhenItsNameIsSet) {
	using P = VisualShaderNode;
	using R = VisualShaderNodeUniformRef;
	const Ref<R> ref = make<R>();
	EXPECT_EQ(text(ref->get_caption()), "UniformRef");
	EXPECT_EQ(text(ref->get_uniform_name()), "[None]");
	EXPECT_EQ(ref->get_uniform_kind(), R::UNIFORM_KIND_SCALAR);
	ASSERT_EQ(ref->get_output_port_count(), 1);
	EXPECT_EQ(ref->get_output_port_type(0), P::PORT_TYPE_SCALAR);
	// A reference that names nothing reads a typed zero, not the text "[None]".
	EXPECT_EQ(node_code(ref.ptr(), 0, 1, 2, {}, { "float n_out2p0" }), "\tfloat n_out2p0 = 0.0;\n");
	// The empty name is treated like "[None]" and also reads the constant.
	ref->set_uniform_name("");
	EXPECT_EQ(node_code(ref.ptr(), 0, 1, 2, {}, { "o" }), "\to = 0.0;\n");

	// An empty registry makes every reference scalar.
	ref->set_uniform_name("tint");
	EXPECT_EQ(ref->get_output_port_count(), 1);
	// Unlike "[None]" and the empty name, an unknown name is still written out as an identifier,
	// so the code reads tint and not 0.0.
	EXPECT_EQ(node_code(ref.ptr(), 0, 1, 2, {}, { "o" }), "\to = tint;\n");

	// Two rows expect no code. A sampler has a port but cannot be assigned to a local variable in
	// the shading language. The kind 9 comes back unchanged from get_uniform_kind, yet has neither
	// ports nor code.
	struct Case {
		int kind;
		std::vector<std::pair<const char *, int>> outputs;
		const char *code;
	} cases[] = {
		{ R::UNIFORM_KIND_SCALAR, { { "", P::PORT_TYPE_SCALAR } }, "\tA = tint;\n" },
		{ R::UNIFORM_KIND_BOOLEAN, { { "", P::PORT_TYPE_BOOLEAN } }, "\tA = tint;\n" },
		{ R::UNIFORM_KIND_VECTOR, { { "", P::PORT_TYPE_VECTOR } }, "\tA = tint;\n" },
		{ R::UNIFORM_KIND_TRANSFORM, { { "", P::PORT_TYPE_TRANSFORM } }, "\tA = tint;\n" },
		{ R::UNIFORM_KIND_COLOR, { { "rgb", P::PORT_TYPE_VECTOR }, { "alpha", P::PORT_TYPE_SCALAR } },
				"\tA = tint.rgb;\n\tB = tint.a;\n" },
		{ R::UNIFORM_KIND_SAMPLER, { { "", P::PORT_TYPE_SAMPLER } }, "" },
		{ 9, {}, "" },
	};
	for (const Case &c : cases) {
		// The registry is shared by all references and the first record of a name wins, so a
		// "tint" left from before would hide this row's kind.
		R::clear_uniforms();
		// An unrelated record comes first, so a lookup that ignored the name would wrongly answer
		// with a transform.
		R::add_uniform("other", R::UNIFORM_KIND_TRANSFORM);
		R::add_uniform("tint", c.kind);
		R::add_uniform("tint", R::UNIFORM_KIND_BOOLEAN); // the first record decides
		const Ref<R> r = make<R>();
		r->set_uniform_name("tint");
		EXPECT_EQ(r->get_uniform_kind(), c.kind);
		ASSERT_EQ(r->get_output_port_count(), int(c.outputs.size())) << c.kind;
		for (size_t k = 0; k < c.outputs.size(); k++) {
			EXPECT_EQ(text(r->get_output_port_name(int(k))), c.outputs[k].first) << c.kind;
			EXPECT_EQ(r->get_output_port_type(int(k)), c.outputs[k].second) << c.kind;
		}
		EXPECT_EQ(node_code(r.ptr(), 1, 0, 3, {}, { "A", "B" }), c.code) << c.kind;
		// A record added later changes nothing until the name is set again.
		R::clear_uniforms();
		// The kind was stored when the name was set, so emptying the registry does not reach it.
		EXPECT_EQ(r->get_uniform_kind(), c.kind);
		r->set_uniform_name("tint");
		// Setting the same name again repeats the lookup, which now finds nothing and falls back
		// to scalar.
		EXPECT_EQ(r->get_uniform_kind(), R::UNIFORM_KIND_SCALAR);
	}
	// "[None]" is scalar whatever the registry says of it.
	R::add_uniform("[None]", R::UNIFORM_KIND_COLOR);
	// The registry was emptied at the end of the last row, so the colour record just added is the
	// only one, and a plain lookup would have found it.
	ref->set_uniform_name("[None]");
	EXPECT_EQ(ref->get_uniform_kind(), R::UNIFORM_KIND_SCALAR);
	// The kind is not among the editable properties; it follows from the name.
	ASSERT_EQ(ref->get_editable_properties().size(), 1);
	EXPECT_EQ(text(ref->get_editable_properties()[0]), "uniform_name");
}

// Here the registry is filled by the graph instead of by hand: uniforms write to it when they join
// and when they are renamed, and a reference outside the graph shows what was recorded.
TEST_F(VisualShaderUniformTest, GraphMakesItsUniformsKnownToReferences) {
	using R = VisualShaderNodeUniformRef;
	const Ref<VisualShader> s = shader();
	Ref<VisualShaderNodeColorUniform> color = make<VisualShaderNodeColorUniform>();
	color->set_uniform_name("tint");
	// The node is named before it joins, so it is recorded as "tint". Ids are counted per graph,
	// which lets the scalar below use id 2 as well in graph 0.
	s->add_node(1, color, Vector2(), 2);
	Ref<VisualShaderNodeScalarUniform> scalar = make<VisualShaderNodeScalarUniform>();
	s->add_node(0, scalar, Vector2(), 2); // no name: the caption
	EXPECT_EQ(text(scalar->get_uniform_name()), "ScalarUniform");

	// A colour reference named "tint": ports "rgb" and "alpha".
	Ref<R> ref = make<R>();
	ref->set_uniform_name("tint");
	EXPECT_EQ(ref->get_uniform_kind(), R::UNIFORM_KIND_COLOR);
	ASSERT_EQ(ref->get_output_port_count(), 2);
	EXPECT_EQ(text(ref->get_output_port_name(0)), "rgb");
	EXPECT_EQ(text(ref->get_output_port_name(1)), "alpha");

	// A rename in the graph is known at once.
	scalar->set_uniform_name("amount");
	ref->set_uniform_name("amount");
	EXPECT_EQ(ref->get_uniform_kind(), R::UNIFORM_KIND_SCALAR);
	// A uniform of the same name but of another kind takes the name's record over.
	s->remove_node(1, 2);
	Ref<VisualShaderNodeVec3Uniform> vector = make<VisualShaderNodeVec3Uniform>();
	vector->set_uniform_name("tint");
	s->add_node(1, vector, Vector2(), 3);
	ref->set_uniform_name("tint");
	EXPECT_EQ(ref->get_uniform_kind(), R::UNIFORM_KIND_VECTOR);
	// A removed node no longer writes to the registry.
	color->set_uniform_name("tint");
	ref->set_uniform_name("tint");
	EXPECT_EQ(ref->get_uniform_kind(), R::UNIFORM_KIND_VECTOR);

	// The reference in the same graph reads the declared uniform; the declaration is
	// written once, before the code.
	ref->set_uniform_name("tint");
	s->add_node(1, ref, Vector2(), 4);
	ASSERT_EQ(s->connect_nodes(1, 4, 0, 0, 0), OK);
	// The qualified name is needed: within its own initializer, a plain code would mean the
	// variable being declared.
	const std::string code = visual_shader_test::VisualShaderFixture::code(s);
	// One occurrence shows that the vector node declares the uniform and the reference adds no
	// declaration of its own.
	EXPECT_EQ(visual_shader_uniform_test::occurrences(code, "uniform vec3 tint;\n"), 1u) << code;
	// The local takes its type from the kind the reference resolved (vector gives vec3) and its
	// name from node id 4 and port 0.
	EXPECT_NE(code.find("// UniformRef:4\n\tvec3 n_out4p0 = tint;\n"), std::string::npos) << code;
	EXPECT_EQ(R::get_uniforms().size(), 3u); // tint, ScalarUniform, amount
}

TEST_F(VisualShaderUniformTest, RegisteredClassesAndTheirParents) {
	// creatable is false for a class that is registered as a parent but cannot be instanced by
	// name.
	struct Case {
		const char *cls;
		const char *parent;
		bool creatable;
	} cases[] = {
		{ "VisualShaderNodeCustom", "VisualShaderNode", true },
		{ "VisualShaderNodeGroupBase", "VisualShaderNode", true },
		{ "VisualShaderNodeTexture", "VisualShaderNode", true },
		{ "VisualShaderNodeCubeMap", "VisualShaderNode", true },
		{ "VisualShaderNodeUniform", "VisualShaderNode", false },
		{ "VisualShaderNodeUniformRef", "VisualShaderNode", true },
		{ "VisualShaderNodeScalarUniform", "VisualShaderNodeUniform", true },
		{ "VisualShaderNodeBooleanUniform", "VisualShaderNodeUniform", true },
		{ "VisualShaderNodeColorUniform", "VisualShaderNodeUniform", true },
		{ "VisualShaderNodeVec3Uniform", "VisualShaderNodeUniform", true },
		{ "VisualShaderNodeTransformUniform", "VisualShaderNodeUniform", true },
		{ "VisualShaderNodeTextureUniform", "VisualShaderNodeUniform", true },
		{ "VisualShaderNodeTextureUniformTriplanar", "VisualShaderNodeTextureUniform", true },
		{ "VisualShaderNodeCubeMapUniform", "VisualShaderNodeTextureUniform", true },
		{ "VisualShaderNodeExpression", "VisualShaderNodeGroupBase", true },
		{ "VisualShaderNodeGlobalExpression", "VisualShaderNodeExpression", true },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(ClassDB::class_exists(c.cls)) << c.cls;
		EXPECT_EQ(text(ClassDB::get_parent_class(c.cls)), c.parent) << c.cls;
		EXPECT_EQ(ClassDB::can_instance(c.cls), c.creatable) << c.cls;
		if (!c.creatable) {
			// The capture lasts for this branch, so whatever the refused call reports goes to it.
			ReportCapture quiet;
			EXPECT_EQ(ClassDB::instance(c.cls), nullptr);
			continue;
		}
		Object *made = ClassDB::instance(c.cls);
		ASSERT_NE(made, nullptr) << c.cls;
		// instance() hands back a raw pointer; holding it in a Ref releases the object at the end
		// of the row.
		Ref<Reference> hold(Object::cast_to<Reference>(made));
		EXPECT_EQ(text(made->get_class()), c.cls);
		// is_class has to hold along the whole chain: VisualShaderNodeCubeMapUniform reaches
		// VisualShaderNode through its texture uniform parent and VisualShaderNodeUniform.
		EXPECT_TRUE(made->is_class(c.parent));
		EXPECT_TRUE(made->is_class("VisualShaderNode"));
		EXPECT_TRUE(made->is_class("Object"));
	}
	// The script API the stored form and scripts reach by name.
	EXPECT_EQ(ClassDB::get_integer_constant("VisualShaderNodeTexture", "SOURCE_PORT"), 5);
	EXPECT_EQ(ClassDB::get_integer_constant("VisualShaderNodeCubeMap", "SOURCE_PORT"), 1);
	EXPECT_EQ(ClassDB::get_integer_constant("VisualShaderNodeTextureUniform", "COLOR_DEFAULT_BLACK"), 1);
	EXPECT_EQ(ClassDB::get_integer_constant("VisualShaderNodeTextureUniform", "TYPE_ANISO"), 3);
	for (const char *method : { "set_inputs", "get_outputs", "add_input_port", "remove_output_port",
				 "set_input_port_type", "get_free_output_port_id", "is_valid_port_name", "clear_input_ports" }) {
		EXPECT_TRUE(ClassDB::has_method("VisualShaderNodeGroupBase", method)) << method;
	}
	EXPECT_TRUE(ClassDB::has_method("VisualShaderNodeExpression", "set_expression"));
	EXPECT_TRUE(ClassDB::has_method("VisualShaderNodeCustom", "_set_input_port_default_value"));
	EXPECT_TRUE(ClassDB::has_method("VisualShaderNodeUniformRef", "set_uniform_name"));
}

// Builds a small graph, input 3 into expression 2 into output 0, and checks that a duplicate
// generates the same shader text from nodes of its own.
TEST_F(VisualShaderUniformTest, GroupsAndExpressionsSurviveTheStoredForm) {
	const Ref<VisualShader> s = shader();
	Ref<VisualShaderNodeExpression> e = make<VisualShaderNodeExpression>();
	// Each port is written as id, type and name, closed by a semicolon: "0,1,uv;" is port 0 of
	// type 1, a vector, named uv. The output r has type 0, a scalar.
	e->set_inputs("0,1,uv;");
	e->set_outputs("0,0,r;");
	e->set_expression("r = uv.x;");
	e->set_size(Vector2(3, 4));
	s->add_node(1, e, Vector2(), 2);
	s->add_node(1, input("uv"), Vector2(), 3);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 2, 0), OK);
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 0, 1), OK);
	// The path is made of the graph (1 is "fragment"), the node id and the node's property.
	EXPECT_EQ(text(s->get("nodes/fragment/2/input_ports")), "0,1,uv;");
	EXPECT_EQ(text(s->get("nodes/fragment/2/expression")), "r = uv.x;");
	const std::string code = visual_shader_test::VisualShaderFixture::code(s);
	// Port names in the expression are replaced by the graph's variables: r becomes n_out2p0, and
	// uv becomes n_out3p0, the output it is connected to.
	EXPECT_NE(code.find("\t\tn_out2p0 = n_out3p0.x;\n"), std::string::npos) << code;
	const Ref<VisualShader> copy = s->duplicate(false);
	ASSERT_TRUE(copy.is_valid());
	EXPECT_EQ(visual_shader_test::VisualShaderFixture::code(copy), code);
	const Ref<VisualShaderNodeExpression> copied = copy->get_node(1, 2);
	ASSERT_TRUE(copied.is_valid());
	// A different pointer shows that the node itself was copied and is not shared between the two
	// shaders.
	EXPECT_NE(copied.ptr(), e.ptr());
	// The size does not appear in the shader text compared above, so it needs a check of its own.
	EXPECT_EQ(copied->get_size(), Vector2(3, 4));
}

} // namespace
