/*
 * Lets tests see what the visual shader generator hands to a node, by using nodes that write the
 * received texts straight into their code. The fixture registers those nodes once, then gives each
 * test a fresh raster visual server on the dummy rasterizer and makes sure a built-in table
 * exists. Tests build graphs with the small factory helpers and read the result through code(),
 * which triggers no drawing and returns a std::string. Setup and teardown both go through the base
 * fixture, whose server is replaced rather than kept.
 */
#ifndef ZARVO_TESTS_VISUAL_SHADER_TEST_SUPPORT_H
#define ZARVO_TESTS_VISUAL_SHADER_TEST_SUPPORT_H

// Small nodes for the visual shader tests: one port of every type on each side, whose code
// shows exactly the texts the generator handed it, and a uniform that declares itself.

#include <string>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "scene/resources/visual_shader.h"
#include "servers/visual/shader_builtin_table.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/resources/material_test_support.h"

// Inputs and outputs: scalar, vector, boolean, transform, sampler. Its code lists what it
// received: "\tprobe(i0|i1|...) -> (o0|o1|...);\n".
class VisualShaderProbeNode : public VisualShaderNode {
	// A port's index is also its type on both sides, so a connection between two probes can test
	// any pair of types by choosing port numbers.
	ZARVO_CLASS(VisualShaderProbeNode, VisualShaderNode);

public:
	// Returned by is_code_generated, so a test can switch the node's code off.
	bool code_generated = true;
	int outputs = 5; // more than 5 gives ports of types outside the table
	// These three texts are empty by default, so a probe adds nothing outside its function body
	// unless a test asks for it.
	String global;
	String per_node;
	String per_func;

	// Makes the base class's flag settable from a test.
	void set_inline(bool p_inline) { inline_output_declarations = p_inline; }

	String get_caption() const override { return "Probe"; }
	int get_input_port_count() const override { return 5; }
	PortType get_input_port_type(int p_port) const override { return PortType(p_port); }
	String get_input_port_name(int p_port) const override { return "in" + String::from_int64(p_port); }
	int get_output_port_count() const override { return outputs; }
	// With outputs = 6 the last port gets type value 5, one past the sampler.
	PortType get_output_port_type(int p_port) const override { return PortType(p_port); }
	String get_output_port_name(int p_port) const override { return "out" + String::from_int64(p_port); }
	bool is_code_generated() const override { return code_generated; }
	String generate_global(Shader::Mode, int, int) const override { return global; }
	String generate_global_per_node(Shader::Mode, int, int) const override { return per_node; }
	String generate_global_per_func(Shader::Mode, int p_type, int) const override {
		// The type number is added so a test can tell which function the text was made for: "f"
		// becomes "f1" and a line break for type 1. An empty text stays empty instead of leaving a
		// lone number.
		return per_func.empty() ? String() : per_func + String::from_int64(p_type) + "\n";
	}
	// With outputs = 2 the result is "probe(a|b|c|d|e) -> (x|y);". An empty text still keeps its
	// place between the bars, so a missing input is visible. p_in must hold five entries and p_out
	// as many as outputs.
	String generate_code(Shader::Mode, int, int, const String *p_in, const String *p_out, bool) const override {
		String code = "\tprobe(";
		for (int i = 0; i < 5; i++) {
			code += (i ? "|" : "") + p_in[i];
		}
		code += ") -> (";
		for (int i = 0; i < outputs; i++) {
			code += (i ? "|" : "") + p_out[i];
		}
		return code + ");\n";
	}
};

// A scalar uniform with a caption the test chooses.
class VisualShaderTestUniform : public VisualShaderNodeUniform {
	// The declaration and the assignment both ask get_uniform_name, so they agree whatever name
	// the test sets.
	ZARVO_CLASS(VisualShaderTestUniform, VisualShaderNodeUniform);

public:
	String caption = "TestUniform";

	String get_caption() const override { return caption; }
	// Having no inputs, the node can leave p_in unused in generate_code.
	int get_input_port_count() const override { return 0; }
	PortType get_input_port_type(int) const override { return PORT_TYPE_SCALAR; }
	String get_input_port_name(int) const override { return String(); }
	int get_output_port_count() const override { return 1; }
	PortType get_output_port_type(int) const override { return PORT_TYPE_SCALAR; }
	String get_output_port_name(int) const override { return String(); }
	String generate_global(Shader::Mode, int, int) const override {
		return "uniform float " + get_uniform_name() + ";\n";
	}
	String generate_code(Shader::Mode, int, int, const String *, const String *p_out, bool) const override {
		return "\t" + p_out[0] + " = " + get_uniform_name() + ";\n";
	}
};

namespace visual_shader_test {

using material_test::text;

// A headless visual server, a message queue, and the shading language's built-in table.
class VisualShaderFixture : public material_test::Fixture {
protected:
	// A member, so the directory outlives TearDown and is there for as long as the test uses the
	// resource path.
	TempDir dir;
	// Stays null when a table already existed; only a table made here is freed here.
	ShaderBuiltinTable *builtins = nullptr;

	static void SetUpTestSuite() {
		material_test::Fixture::SetUpTestSuite();
		// Each suite built on this fixture runs this in the same process, so a second registration
		// has to be skipped. Both classes are registered together, which is why checking one is
		// enough.
		if (!ClassDB::class_exists("VisualShaderProbeNode")) {
			ClassDB::register_class<VisualShaderProbeNode>();
			ClassDB::register_class<VisualShaderTestUniform>();
		}
	}

	void SetUp() override {
		material_test::Fixture::SetUp();
		// The base fixture has already made a server. It is shut down and freed before the new one
		// is created, and the dummy rasterizer is made current before that new server starts.
		vs->finish();
		free_object(vs);
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		settings->set_resource_path(dir.path().c_str());
		if (!ShaderBuiltinTable::get_singleton()) {
			builtins = new_object<ShaderBuiltinTable>();
		}
	}

	void TearDown() override {
		// The table goes before the base fixture takes down the rest, in reverse order of setup.
		if (builtins) {
			free_object(builtins);
			builtins = nullptr;
		}
		material_test::Fixture::TearDown();
	}

	static Ref<VisualShader> shader() {
		Ref<VisualShader> s;
		s.create_new();
		return s;
	}
	template <class T>
	static Ref<T> make() {
		// A new Ref is null; create_new makes the object it holds.
		Ref<T> n;
		n.create_new();
		return n;
	}
	static Ref<VisualShaderNodeInput> input(const char *p_name) {
		Ref<VisualShaderNodeInput> n = make<VisualShaderNodeInput>();
		n->set_input_name(p_name);
		return n;
	}
	// Converted to std::string so that tests can compare it with plain literals and get readable
	// failures.
	static std::string code(const Ref<VisualShader> &p_shader) { return text(p_shader->get_code()); }
};

} // namespace visual_shader_test

#endif // ZARVO_TESTS_VISUAL_SHADER_TEST_SUPPORT_H
