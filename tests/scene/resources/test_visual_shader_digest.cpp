#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/math/transform.h"
#include "scene/resources/visual_shader_nodes.h"
#include "tests/scene/resources/visual_shader_bench_graphs.h"
#include "tests/scene/resources/visual_shader_test_support.h"

// Whole texts of large graphs, pinned: the generator's fast paths must keep writing them
// byte for byte. The chain is compared with a plain std::string builder; the mixed graph
// (every catalogue class, conversions, defaults of each type, globals and per-function
// code in all three functions) by its length and a 64-bit FNV-1a digest of its UTF-8.

namespace {

using visual_shader_test::text;

uint64_t fnv1a(const std::string &p_text) {
	uint64_t h = 14695981039346656037ull;
	for (unsigned char c : p_text) {
		h = (h ^ c) * 1099511628211ull;
	}
	return h;
}

using visual_shader_bench::Lcg;

class VisualShaderDigestTest : public visual_shader_test::VisualShaderFixture {
protected:
	static void SetUpTestSuite() {
		visual_shader_test::VisualShaderFixture::SetUpTestSuite();
		if (!ClassDB::class_exists("VisualShaderChainNode")) {
			ClassDB::register_class<VisualShaderChainNode>();
		}
	}

	// p_count random nodes in graph p_type from id 2, each node's first input fed by an
	// earlier node where the types connect (forced, so conversions of every pair occur),
	// every fifth input left open with a default of the next type in turn; the last node
	// feeds the output's first port that takes it.
	static void fill(const Ref<VisualShader> &p_shader, int p_type, int p_count, Lcg &p_random) {
		for (int i = 0; i < p_count; i++) {
			const Ref<VisualShaderNode> n = visual_shader_bench::random_catalogue_node(p_random);
			const int id = 2 + i;
			p_shader->add_node(p_type, n, Vector2(i, 0), id);
			for (int port = 0; port < n->get_input_port_count(); port++) {
				if (i > 0 && p_random.next(5) != 0) {
					const int from = 2 + int(p_random.next(uint32_t(i)));
					const Ref<VisualShaderNode> source = p_shader->get_node(p_type, from);
					const int out = int(p_random.next(uint32_t(source->get_output_port_count())));
					p_shader->connect_nodes_forced(p_type, from, out, id, port);
					continue;
				}
				switch (p_random.next(4)) {
					case 0:
						n->set_input_port_default_value(port, real_t(p_random.next(2000)) / 7.0f - 140.0f);
						break;
					case 1:
						n->set_input_port_default_value(port, Vector3(real_t(p_random.next(100)) / 3.0f, -0.5f, 1e-6f));
						break;
					case 2:
						n->set_input_port_default_value(port, p_random.next(2) == 1);
						break;
					default:
						n->set_input_port_default_value(port,
								Transform(Basis(Vector3(0, 1, 0), real_t(p_random.next(7))), Vector3(1, -2, 0.25f)));
						break;
				}
			}
		}
		// Probes gather every node so that the walk writes them all: probe k takes probe
		// k - 1 on its port 0 and three nodes on ports 1 to 3; the last feeds the output.
		int previous = -1;
		for (int i = 0; i < p_count; i += 3) {
			const int id = 3000 + i;
			Ref<VisualShaderProbeNode> probe = make<VisualShaderProbeNode>();
			probe->per_node = "// per node\n";
			probe->per_func = "// per func ";
			p_shader->add_node(p_type, probe, Vector2(), id);
			if (previous >= 0) {
				p_shader->connect_nodes_forced(p_type, previous, 0, id, 0);
			}
			for (int k = 0; k < 3 && i + k < p_count; k++) {
				const int from = 2 + i + k;
				const int out = int(p_random.next(uint32_t(p_shader->get_node(p_type, from)->get_output_port_count())));
				p_shader->connect_nodes_forced(p_type, from, out, id, 1 + k);
			}
			previous = id;
		}
		if (previous >= 0 && p_shader->get_node(p_type, 0)->get_input_port_count() > 0) {
			p_shader->connect_nodes_forced(p_type, previous, 0, 0, 0);
		}
	}
};

TEST_F(VisualShaderDigestTest, ChainTextMatchesAPlainBuilder) {
	EXPECT_EQ(code(visual_shader_bench::chain_shader(1000)), visual_shader_bench::chain_text(1000));
}

TEST_F(VisualShaderDigestTest, MixedGraphsKeepTheirTexts) {
	struct Case {
		int mode;
		uint32_t seed;
		size_t length;
		uint64_t digest;
	};
	const Case cases[] = {
		{ Shader::MODE_SPATIAL, 12345, 167570, 15499844704899850836ull },
		{ Shader::MODE_CANVAS_ITEM, 777, 169198, 2837726047324102042ull },
		{ Shader::MODE_PARTICLES, 4242, 28889, 11899469946262445662ull },
	};
	for (const Case &c : cases) {
		const Ref<VisualShader> s = shader();
		s->set_mode(c.mode);
		Lcg random;
		random.state = c.seed;
		fill(s, VisualShader::TYPE_VERTEX, 150, random);
		fill(s, VisualShader::TYPE_FRAGMENT, 600, random);
		fill(s, VisualShader::TYPE_LIGHT, 150, random);
		// Globals, per-class and per-function code, inline declarations and ports outside
		// the table, in each function.
		for (int t = 0; t < VisualShader::TYPE_MAX; t++) {
			Ref<VisualShaderProbeNode> probe = make<VisualShaderProbeNode>();
			probe->global = "// global " + String::from_int64(t) + "\n";
			probe->per_node = "// per node\n";
			probe->per_func = "// per func ";
			probe->set_inline(t == 1);
			probe->outputs = 6;
			const int id = 5000 + t;
			s->add_node(t, probe, Vector2(), id);
			s->connect_nodes_forced(t, 10, 0, id, 0);
			s->connect_nodes_forced(t, 11, 0, id, 1);
			if (s->get_node(t, 0)->get_input_port_count() > 1) {
				s->connect_nodes_forced(t, id, 1, 0, 1);
			}
		}
		Ref<VisualShaderNodeExpression> expression = make<VisualShaderNodeExpression>();
		expression->set_inputs("0,0,a;1,1,b;");
		expression->set_outputs("0,1,r;");
		expression->set_expression("r = b * a;\nr += vec3(a);");
		s->add_node(VisualShader::TYPE_FRAGMENT, expression, Vector2(), 6000);
		s->connect_nodes_forced(VisualShader::TYPE_FRAGMENT, 20, 0, 6000, 0);
		s->connect_nodes_forced(VisualShader::TYPE_FRAGMENT, 6000, 0, 3000, 4);
		Ref<VisualShaderNodeGlobalExpression> global = make<VisualShaderNodeGlobalExpression>();
		global->set_expression("float twice(float x) {\nreturn 2.0 * x;\n}");
		s->add_node(VisualShader::TYPE_VERTEX, global, Vector2(), 6001);

		const std::string got = code(s);
		EXPECT_EQ(got.size(), c.length) << c.seed;
		EXPECT_EQ(fnv1a(got), c.digest) << c.seed;
	}
}

} // namespace

// Regenerating after an edit gives what a fresh shader with the same edit writes, whether
// the text keeps its length or not and wherever it differs (the render_mode line, per-node
// and per-function code, a node's default in the middle of a function); an edit that
// changes nothing gives the same text.
TEST_F(VisualShaderDigestTest, RegeneratedTextsMatchAFreshShaders) {
	struct Edit {
		int blend;
		const char *per_node;
		const char *per_func;
		double value;
	};
	const Edit edits[] = {
		{ 1, "// node A\n", "// func A ", 0.0 }, // as built
		{ 2, "// node A\n", "// func A ", 0.0 }, // blend_sub: same length, first line
		{ 2, "// node B\n", "// func A ", 0.0 }, // per-node code, same length
		{ 2, "// node B\n", "// func B ", 0.0 }, // per-function code, same length
		{ 2, "// node B\n", "// func B ", 1.0 }, // a default, same length
		{ 2, "// node B\n", "// func B ", 10.0 }, // a default, one longer
		{ 2, "// node B\n", "", 10.0 }, // shorter
		{ 1, "// node A\n", "// func A ", 0.0 }, // back to the first text
	};
	auto apply = [](const Ref<VisualShader> &p_shader, const Ref<VisualShaderProbeNode> &p_probe, const Edit &p_edit) {
		p_probe->per_node = p_edit.per_node;
		p_probe->per_func = p_edit.per_func;
		p_shader->set("modes/blend", p_edit.blend);
		p_shader->get_node(VisualShader::TYPE_FRAGMENT, 2)->set_input_port_default_value(0, p_edit.value);
	};
	auto build = [](Ref<VisualShaderProbeNode> *r_probe) {
		const Ref<VisualShader> s = visual_shader_bench::chain_shader(200);
		*r_probe = make<VisualShaderProbeNode>();
		s->add_node(VisualShader::TYPE_LIGHT, *r_probe, Vector2(), 5000);
		s->connect_nodes_forced(VisualShader::TYPE_LIGHT, 5000, 1, 0, 0);
		return s;
	};
	Ref<VisualShaderProbeNode> probe;
	const Ref<VisualShader> s = build(&probe);
	for (const Edit &e : edits) {
		apply(s, probe, e);
		const String before = s->get_code();
		Ref<VisualShaderProbeNode> fresh_probe;
		const Ref<VisualShader> fresh = build(&fresh_probe);
		apply(fresh, fresh_probe, e);
		EXPECT_EQ(text(before), code(fresh)) << e.per_node << e.per_func << e.value;

		// The same edit again: the same text.
		s->get_node(VisualShader::TYPE_FRAGMENT, 2)->set_input_port_default_value(0, e.value);
		EXPECT_TRUE(s->is_code_stale());
		const String again = s->get_code();
		EXPECT_EQ(text(again), text(before));
	}
	EXPECT_NE(code(s).find("render_mode blend_add"), std::string::npos);
}
