#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/script_language.h"
#include "tests/scene/resources/visual_shader_uniform_test_support.h"
#include "tests/test_utils.h"

using visual_shader_uniform_test::node_code;
using visual_shader_uniform_test::text;

namespace {

// A script instance whose methods are given by the test: each answers from its
// arguments. Every call is written down.
class VisualShaderCustomTestInstance : public ScriptInstance {
public:
	using Method = std::function<Variant(const Variant **, int)>;
	// has_method and call look in this same map, so a name left out is both denied and uncallable.
	// Entries may be added after construction, as long as that happens before the node asks.
	std::map<std::string, Method> methods;
	// Borrowed from the fixture, not owned; null turns the logging off.
	std::string *calls = nullptr;
	RefPtr script;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override { return methods.count(text(p_method)) != 0; }
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
			Variant::CallError &r_error) override {
		const auto it = methods.find(text(p_method));
		// An unknown name fails before the log is touched, so the log holds answered calls only.
		if (it == methods.end()) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		// Each name is followed by one space, so two calls read as "first second ", trailing space
		// included.
		if (calls) {
			*calls += text(p_method) + " ";
		}
		return it->second(p_args, p_argcount);
	}
	using ScriptInstance::call;
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return script; }
};

class VisualShaderCustomNodeTest : public visual_shader_uniform_test::VisualShaderUniformFixture {
protected:
	std::string calls;

	// A custom node whose script has the given methods, each returning a fixed value.
	Ref<VisualShaderNodeCustom> custom(const std::map<std::string, Variant> &p_answers,
			const Ref<Script> &p_script = Ref<Script>()) {
		Ref<VisualShaderNodeCustom> node = make<VisualShaderNodeCustom>();
		VisualShaderCustomTestInstance *instance = new_object<VisualShaderCustomTestInstance>();
		instance->calls = &calls;
		// Without a script argument get_script() answers an empty RefPtr; nodes given the same
		// script share one, which the test of global code relies on.
		instance->script = p_script.is_valid() ? RefPtr::share(p_script.ptr()) : RefPtr();
		for (const auto &answer : p_answers) {
			// The lambda keeps its own copy: p_answers is usually a temporary of the calling
			// expression and is gone when the node calls the method.
			const Variant value = answer.second;
			instance->methods[answer.first] = [value](const Variant **, int) { return value; };
		}
		node->set_script_instance(instance);
		return node;
	}
	// The cast is unchecked, so this is for nodes made by custom() alone; other nodes have no
	// instance of this class.
	static VisualShaderCustomTestInstance *instance_of(const Ref<VisualShaderNodeCustom> &p_node) {
		return static_cast<VisualShaderCustomTestInstance *>(p_node->get_script_instance());
	}
};

// Optional methods have fallbacks: with _get_code alone the node is "Unnamed", has no ports and
// writes no global code.
TEST_F(VisualShaderCustomNodeTest, DefaultsOfAScriptWithOnlyItsCode) {
	const Ref<VisualShaderNodeCustom> node = custom({ { "_get_code", String("x;") } });
	node->update_ports();
	EXPECT_EQ(text(node->get_caption()), "Unnamed");
	EXPECT_EQ(node->get_input_port_count(), 0);
	EXPECT_EQ(node->get_output_port_count(), 0);
	EXPECT_EQ(text(node->generate_global_per_node(Shader::MODE_SPATIAL, 1, 2)), "");
	EXPECT_FALSE(node->get_inline_output_declarations());

	// Two inputs with neither names nor types: "in0", "in1", scalars.
	const Ref<VisualShaderNodeCustom> two = custom({ { "_get_input_port_count", 2 }, { "_get_output_port_count", 1 },
			{ "_get_code", String() } });
	two->update_ports();
	ASSERT_EQ(two->get_input_port_count(), 2);
	EXPECT_EQ(text(two->get_input_port_name(1)), "in1");
	EXPECT_EQ(two->get_input_port_type(1), VisualShaderNode::PORT_TYPE_SCALAR);
	EXPECT_EQ(text(two->get_output_port_name(0)), "out0");
	// Both reads below are one past the end: input 2 of 2 and output 1 of 1. Each gives a default
	// and one report.
	ReportCapture capture;
	EXPECT_EQ(two->get_input_port_type(2), VisualShaderNode::PORT_TYPE_SCALAR);
	EXPECT_EQ(text(two->get_output_port_name(1)), "");
	// An ASSERT, because the next lines index into the reports.
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_NE(capture.reports[0].condition.find("p_port"), std::string::npos);
	EXPECT_NE(capture.reports[0].condition.find("input_ports.size()"), std::string::npos);
}

TEST_F(VisualShaderCustomNodeTest, CountsAndTypesAreConvertedAndChecked) {
	struct Case {
		// What the script returns as its port count. Text "3" becomes 3, 2.9 is cut to 2, and an
		// array or a negative number ends as 0 without a report. Only 1 << 20 (1048576) is
		// reported, and it is held at MAX_PORTS.
		Variant count;
		int ports;
		size_t reports;
	} cases[] = {
		{ String("3"), 3, 0 },
		{ Array(), 0, 0 },
		{ 2.9, 2, 0 },
		{ true, 1, 0 },
		{ -4, 0, 0 },
		{ 1 << 20, VisualShaderNodeGroupBase::MAX_PORTS, 1 },
	};
	for (const Case &c : cases) {
		const Ref<VisualShaderNodeCustom> node = custom({ { "_get_output_port_count", c.count } });
		// A new capture per case, so that reports of one case are not counted in the next.
		ReportCapture capture;
		node->update_ports();
		EXPECT_EQ(node->get_output_port_count(), c.ports) << text(c.count.operator String());
		EXPECT_EQ(capture.count(), c.reports);
	}
	// A type of no port is refused: the port stays, as a scalar, with a report.
	const Ref<VisualShaderNodeCustom> typed = custom({ { "_get_input_port_count", 1 } });
	// Type 7 lies beyond the last port type (PORT_TYPE_MAX is 5), and the single port, index 0,
	// gets it.
	instance_of(typed)->methods["_get_input_port_type"] = [](const Variant **p_args, int) {
		return int(*p_args[0]) == 0 ? Variant(7) : Variant(1);
	};
	instance_of(typed)->methods["_get_input_port_name"] = [](const Variant **, int) { return Variant("v"); };
	ReportCapture capture;
	typed->update_ports();
	EXPECT_EQ(capture.count(), 1u);
	ASSERT_EQ(typed->get_input_port_count(), 1);
	EXPECT_EQ(typed->get_input_port_type(0), VisualShaderNode::PORT_TYPE_SCALAR);
	EXPECT_EQ(text(typed->get_input_port_name(0)), "v");
}

// The body is put in its own braces at one tab, with each of its lines at two. One closing newline
// is swallowed, so "x;" and "x;\n" give the same text, and an empty body still yields a block with
// one blank indented line.
TEST_F(VisualShaderCustomNodeTest, CodeIsWrappedInABlock) {
	struct Case {
		const char *body;
		const char *code;
	} cases[] = {
		{ "x;", "\t{\n\t\tx;\n\t}\n" },
		{ "x;\n", "\t{\n\t\tx;\n\t}\n" },
		{ "a;\nb;", "\t{\n\t\ta;\n\t\tb;\n\t}\n" },
		{ "", "\t{\n\t\t\n\t}\n" },
		{ "\n", "\t{\n\t\t\n\t}\n" },
	};
	for (const Case &c : cases) {
		const Ref<VisualShaderNodeCustom> node = custom({ { "_get_code", String(c.body) } });
		EXPECT_EQ(node_code(node.ptr(), 0, 1, 2, {}, {}), c.code) << c.body;
	}

	// The script receives the port texts, the mode and the graph.
	const Ref<VisualShaderNodeCustom> node = custom({ { "_get_input_port_count", 2 }, { "_get_output_port_count", 1 } });
	// Arguments come as input texts, output texts, mode, graph type. With node_code's 2, 1 and 9
	// the trailing comment reads "2 1 4": mode 2, type 1, four arguments; the node id 9 is not
	// passed on.
	instance_of(node)->methods["_get_code"] = [](const Variant **p_args, int p_count) {
		const Array in = *p_args[0];
		const Array out = *p_args[1];
		return Variant(String(out[0]) + " = " + String(in[0]) + " + " + String(in[1]) + "; // " +
				String::from_int64(int(*p_args[2])) + " " + String::from_int64(int(*p_args[3])) + " " +
				String::from_int64(p_count));
	};
	node->update_ports();
	EXPECT_EQ(node_code(node.ptr(), 2, 1, 9, { "I0", "I1" }, { "O0" }), "\t{\n\t\tO0 = I0 + I1; // 2 1 4\n\t}\n");
}

TEST_F(VisualShaderCustomNodeTest, GlobalCodeOncePerScriptAndPortsReadOnce) {
	Ref<Script> script;
	script.create_new();
	script->set_path("res://blur_node.zv");
	const std::map<std::string, Variant> answers = { { "_get_name", "Blur" },
		{ "_get_global_code", "float f(float x) { return x; }" }, { "_get_output_port_count", 1 },
		{ "_get_output_port_type", 0 }, { "_get_code", "{out} = 1.0;" } };
	const Ref<VisualShaderNodeCustom> a = custom(answers, script);
	// The global code is headed by the caption as a comment and closed with a newline.
	EXPECT_EQ(text(a->generate_global_per_node(Shader::MODE_SPATIAL, 1, 2)), "// Blur\nfloat f(float x) { return x; }\n");

	const Ref<VisualShader> s = shader();
	// Cleared so that the log shows what add_node alone asks: the port count, then the type of the
	// one output. Methods the script lacks leave no trace.
	calls.clear();
	s->add_node(1, a, Vector2(), 2);
	EXPECT_EQ(calls, "_get_output_port_count _get_output_port_type ");
	const Ref<VisualShaderNodeCustom> b = custom(answers, script);
	s->add_node(1, b, Vector2(), 3);
	// Both nodes feed the output node, so both are written, and the global code could appear twice
	// if it were not shared by script.
	ASSERT_EQ(s->connect_nodes(1, 2, 0, 0, 1), OK);
	ASSERT_EQ(s->connect_nodes(1, 3, 0, 0, 2), OK);
	calls.clear();
	const std::string code = visual_shader_test::VisualShaderFixture::code(s);
	EXPECT_EQ(visual_shader_uniform_test::occurrences(code, "// Blur\nfloat f(float x) { return x; }\n"), 1u) << code;
	// The script's text goes in as it is; "{out}" is not replaced by the node.
	EXPECT_NE(code.find("// Blur:2\n\tfloat n_out2p0;\n\t{\n\t\t{out} = 1.0;\n\t}\n"), std::string::npos) << code;
	// Only the caption and code are asked again, never the ports.
	EXPECT_EQ(calls.find("port"), std::string::npos) << calls;

	// After the initialisation the base's ways of setting defaults are closed.
	a->_set_initialized(true);
	// The code was just generated, so a later stale flag can only come from the calls below.
	EXPECT_FALSE(s->is_code_stale());
	a->set_input_port_default_value(0, 1.0);
	a->set_default_input_values(Array());
	EXPECT_TRUE(a->get_input_port_default_value(0).get_type() == Variant::NIL);
	EXPECT_FALSE(s->is_code_stale());
	// The underscored setter remains open: it stores the value and marks the shader's code stale.
	a->_set_input_port_default_value(0, 2.0);
	EXPECT_EQ(double(a->get_input_port_default_value(0)), 2.0);
	EXPECT_TRUE(s->is_code_stale());
	a->call("set_input_port_default_value", 0, 3.0); // bound through the base: still closed
	EXPECT_EQ(double(a->get_input_port_default_value(0)), 2.0);
}

// A node without a script instance answers with empty results and a report instead of calling
// through a null pointer.
TEST_F(VisualShaderCustomNodeTest, MissingScriptIsReportedNeverFollowed) {
	const Ref<VisualShaderNodeCustom> node = make<VisualShaderNodeCustom>();
	ReportCapture capture;
	node->update_ports();
	EXPECT_TRUE(capture.has_condition("Condition \"!get_script_instance()\" is true."));
	EXPECT_EQ(text(node->get_caption()), "");
	EXPECT_TRUE(capture.has_condition("Condition \"!get_script_instance()\" is true. Returned: \"\""));
	EXPECT_EQ(node_code(node.ptr(), 0, 1, 2, {}, {}), "");
	EXPECT_EQ(text(node->generate_global_per_node(Shader::MODE_SPATIAL, 1, 2)), "");
	// One report from each of the four calls: update_ports, get_caption, node_code and
	// generate_global_per_node.
	EXPECT_EQ(capture.count(), 4u);

	// In a graph it contributes its empty caption and no code.
	const Ref<VisualShader> s = shader();
	s->add_node(1, node, Vector2(), 2);
	EXPECT_NE(visual_shader_test::VisualShaderFixture::code(s).find("void fragment"), std::string::npos);

	// Here an instance exists but lacks _get_code, which fails a different check with the same
	// empty result.
	const Ref<VisualShaderNodeCustom> no_code = custom({ { "_get_name", "N" } });
	EXPECT_EQ(node_code(no_code.ptr(), 0, 1, 2, {}, {}), "");
	EXPECT_TRUE(capture.has_condition(
			"Condition \"!get_script_instance()->has_method(\"_get_code\")\" is true. Returned: \"\""));
}

} // namespace
