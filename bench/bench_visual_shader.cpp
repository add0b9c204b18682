/*
 * Measures how the engine generates shader code, names uniforms, parses port lists and loads
 * shaders, each beside a reference that must give the same result. Each benchmark calls engine_up
 * first, which builds the engine once and registers its teardown, then prepares inputs outside the
 * clock and collects samples with timed and median. Alternating the two sides within a round lets
 * drift in machine speed fall on both. The last results of both sides are compared after the loop,
 * and a mismatch marks the run as an error, because a ratio between different work would mean
 * nothing.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/register_scene_types.h"
#include "scene/resources/visual_shader.h"
#include "servers/visual/shader_builtin_table.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/resources/visual_shader_bench_graphs.h"

// Visual shaders against plain references, in the same run. Each round runs every side
// once, interleaved; the medians of the rounds' CPU times are compared:
// - get_code() of a 1,000-node chain, against a std::string builder writing the same text;
// - 1,000 uniforms added under one name, against the same renaming over a std::set of the
//   names taken;
// - loading a 1,000-node shader from its text form, against the same shader in the binary
//   form;
// - the code of an expression node with 32 ports and a 10 KiB text, against a std::string
//   scan replacing the same names at the same boundaries;
// - set_inputs with 1,000 ports, against splitting the same text with std::string.
// Ratios: the counters ratio (ours over the reference).

class BenchUniform : public VisualShaderNodeUniform {
	ZARVO_CLASS(BenchUniform, VisualShaderNodeUniform);

public:
	String get_caption() const override { return "Uniform"; }
	int get_input_port_count() const override { return 0; }
	PortType get_input_port_type(int) const override { return PORT_TYPE_SCALAR; }
	String get_input_port_name(int) const override { return String(); }
	int get_output_port_count() const override { return 1; }
	PortType get_output_port_type(int) const override { return PORT_TYPE_SCALAR; }
	String get_output_port_name(int) const override { return String(); }
	String generate_code(Shader::Mode, int, int, const String *, const String *p_out, bool) const override {
		// Reads the uniform's name at generation time, so a name changed by add_node is the one
		// that appears in the shader text.
		return "\t" + p_out[0] + " = " + get_uniform_name() + ";\n";
	}
};

namespace {

// Odd, so the median is a measured sample: index 3 of the 7 sorted times. The loops that run
// ROUNDS * 3 have 21 samples and take index 10.
constexpr int ROUNDS = 7;
constexpr int NODES = 1000;

// Doubles as the flag that the engine is up: engine_up returns at once when this is set.
ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServer *server = nullptr;
// Set only when engine_up had to create the table itself; otherwise it stays null.
ShaderBuiltinTable *builtins = nullptr;

// Takes things down in the reverse order of engine_up, so the server, queue and settings are gone
// before the types they were built on are unregistered. The server must finish before it is freed.
void engine_down() {
	free_object(builtins);
	server->finish();
	free_object(server);
	free_object(message_queue);
	free_object(settings);
	unregister_scene_types();
	unregister_core_types();
}

// Can be called by every benchmark, in whatever order or selection they run: the first call builds
// everything and later ones return at once. Type registration comes first because the objects
// below and the two bench node classes rely on it, and the dummy rasterizer is made current before
// the server is created and initialised.
void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_scene_types();
	ClassDB::register_class<VisualShaderChainNode>();
	ClassDB::register_class<BenchUniform>();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	// Creates the table only if an earlier step has not already installed one, so there are never
	// two.
	if (!ShaderBuiltinTable::get_singleton()) {
		builtins = new_object<ShaderBuiltinTable>();
	}
	// Registered last, once everything engine_down touches has been set up. It runs at normal
	// process exit, after the benchmarks.
	atexit(engine_down);
}

// CPU time used by the whole process, summed over its threads. Time spent asleep or waiting is not
// counted, so only the difference between two readings is of use, and it is not elapsed time.
double cpu_seconds() {
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Takes a copy because sorting would reorder the caller's samples. The list must not be empty;
// with an even count the upper of the two middle values is returned.
double median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values[p_values.size() / 2];
}

template <class F>
double timed(F p_work) {
	// The work hands its result out through captured variables, which the callers read afterwards,
	// so the compiler cannot drop it as unused.
	const double start = cpu_seconds();
	p_work();
	return cpu_seconds() - start;
}

Ref<VisualShader> chain_shader() {
	return visual_shader_bench::chain_shader(NODES);
}

void BM_ChainCode(benchmark::State &p_state) {
	engine_up();
	const Ref<VisualShader> s = chain_shader();
	// Held so that each round can change one of its inputs; without that change the shader could
	// answer from text it has already generated.
	const Ref<VisualShaderNode> first = s->get_node(VisualShader::TYPE_FRAGMENT, 2);
	std::vector<double> ours, plain;
	std::string ours_text, plain_text;
	for (auto _ : p_state) {
		// Setting BENCH_VS_REPEAT raises the rounds from 7 to 1,400, which gives a profiler more
		// to sample. The variable is read again each round, but outside both timed parts.
		for (int round = 0; round < ROUNDS * (getenv("BENCH_VS_REPEAT") ? 200 : 1); round++) {
			first->set_input_port_default_value(0, 0.0); // marks the text stale
			String generated;
			ours.push_back(timed([&] { generated = s->get_code(); }));
			ours_text = generated.utf8().get_data();
			// Handles the calls queued during the round here, between the two timed parts, so they
			// are charged to neither side and do not pile up over the rounds.
			message_queue->flush();
			plain.push_back(timed([&] { plain_text = visual_shader_bench::chain_text(NODES); }));
		}
		// With manual time this is the figure the library reports, so the reported time is the
		// median of our side and leaves out the reference and the set-up.
		p_state.SetIterationTime(median(ours));
	}
	if (ours_text != plain_text) {
		p_state.SkipWithError("the sides wrote different texts");
	}
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	// Above 1 our side is slower than the reference: 3 ms against 2 ms gives 1.5.
	p_state.counters["ratio"] = median(ours) / median(plain);
}
// One iteration is enough because the rounds inside it do the repeating; more would only append
// further samples to the same lists.
BENCHMARK(BM_ChainCode)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The naming rule over a set of taken names: strip leading non-letters, keep letters,
// digits and '_', spaces to '_', then number from 2 while the name is taken.
std::string reference_name(const std::string &p_name, const std::set<std::string> &p_taken) {
	std::string name = p_name;
	// Underscores and digits are stripped here too, since only letters may start the name: "2_a b"
	// becomes "a b", and then "a_b" below.
	while (!name.empty() && !isalpha((unsigned char)name[0])) {
		name.erase(0, 1);
	}
	std::string cleaned;
	for (char c : name) {
		if (isalnum((unsigned char)c) || c == '_') {
			cleaned += c;
		} else if (c == ' ') {
			cleaned += '_';
		}
	}
	// A name with no letter at all ends up empty and falls back to "Uniform".
	name = cleaned.empty() ? "Uniform" : cleaned;
	int k = 2;
	// Asking for "value" while "value" and "value2" are taken tries "value", "value2", then
	// "value3". Old digits are removed before each new number, so the result is "value3" and not
	// "value23". Every call starts again from 2, so the work per name grows with the number of
	// names taken.
	while (p_taken.count(name)) {
		while (!name.empty() && isdigit((unsigned char)name.back())) {
			name.pop_back();
		}
		name += std::to_string(k++);
	}
	return name;
}

void BM_UniformNames(benchmark::State &p_state) {
	engine_up();
	std::vector<double> ours, plain;
	std::string ours_last, plain_last;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			Ref<VisualShader> s;
			s.create_new();
			// The nodes are created and named before the clock starts, so the timed part holds
			// only the additions and the renaming they cause.
			std::vector<Ref<BenchUniform>> uniforms(NODES);
			for (Ref<BenchUniform> &u : uniforms) {
				u.create_new();
				u->set_uniform_name("value");
			}
			ours.push_back(timed([&] {
				for (int i = 0; i < NODES; i++) {
					// Ids run from 2 to 1001. All nodes ask for the same name, so each addition
					// after the first meets a collision.
					s->add_node(VisualShader::TYPE_FRAGMENT, uniforms[i], Vector2(), 2 + i);
				}
			}));
			// The last name sums up the whole run: the first uniform keeps "value" and the n-th
			// becomes "value" followed by n, so both sides should end at "value1000".
			ours_last = uniforms.back()->get_uniform_name().utf8().get_data();
			message_queue->flush();

			plain.push_back(timed([&] {
				// Starts empty in each round, as the new shader does, and filling it is part of
				// the timed work.
				std::set<std::string> taken;
				for (int i = 0; i < NODES; i++) {
					plain_last = reference_name("value", taken);
					taken.insert(plain_last);
				}
			}));
		}
		p_state.SetIterationTime(median(ours));
	}
	if (ours_last != plain_last) {
		p_state.SkipWithError("the sides gave different names");
	}
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio"] = median(ours) / median(plain);
}
BENCHMARK(BM_UniformNames)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Saves the shader in both forms under /tmp, then loads each form once a round; the
// ratio is the text form's median over the binary form's.
void time_text_against_binary(benchmark::State &p_state, const Ref<VisualShader> &p_shader, const std::string &p_name) {
	// The process id keeps the files of two benchmark runs at the same time apart; the name given
	// by the caller separates the benchmarks within one run.
	const std::string base = "/tmp/" + p_name + std::to_string(getpid());
	const String text_path = String((base + ".tres").c_str());
	const String binary_path = String((base + ".res").c_str());
	// The file extension selects the format: ".tres" for text, ".res" for binary. Saving happens
	// once, before the rounds, and is not timed.
	if (ResourceSaver::save(text_path, p_shader) != OK || ResourceSaver::save(binary_path, p_shader) != OK) {
		p_state.SkipWithError("cannot save the shader");
		return;
	}
	std::vector<double> ours, binary;
	std::string ours_code, binary_code;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			Ref<VisualShader> a, b;
			ours.push_back(timed([&] { a = ResourceLoader::load(text_path, "", true); }));
			binary.push_back(timed([&] { b = ResourceLoader::load(binary_path, "", true); }));
			if (a.is_null() || b.is_null()) {
				p_state.SkipWithError("a side did not load");
				return;
			}
			// Generating the code comes after both loads have been timed, so it only serves the
			// comparison below and adds nothing to the load times.
			ours_code = a->get_code().utf8().get_data();
			binary_code = b->get_code().utf8().get_data();
			message_queue->flush();
		}
		p_state.SetIterationTime(median(ours));
	}
	unlink((base + ".tres").c_str());
	unlink((base + ".res").c_str());
	// Equal generated code stands in for comparing the two shaders node by node.
	if (ours_code != binary_code) {
		p_state.SkipWithError("the two forms loaded different shaders");
	}
	p_state.counters["binary_ms"] = median(binary) * 1000.0;
	p_state.counters["ratio"] = median(ours) / median(binary);
}

void BM_LoadText(benchmark::State &p_state) {
	engine_up();
	time_text_against_binary(p_state, chain_shader(), "bench_visual_shader_");
}
BENCHMARK(BM_LoadText)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int EXPRESSION_PORTS = 16; // inputs, and as many outputs

// About 10 KiB of statements over the ports i0..i15 and o0..o15, with names inside longer
// identifiers and after a '.' that must stay.
std::string expression_text() {
	std::string text;
	// Stops after the first statement that reaches 10,240 characters, so the text may run slightly
	// over.
	for (int k = 0; text.size() < 10 * 1024; k++) {
		const std::string a = "i" + std::to_string(k % EXPRESSION_PORTS);
		const std::string b = "i" + std::to_string((k * 7 + 3) % EXPRESSION_PORTS);
		const std::string o = "o" + std::to_string((k * 5) % EXPRESSION_PORTS);
		// For k = 1 this gives "o5 = i1 * (i10 - s.i1) + i1x;". The first i1, i10 and o5 are to be
		// replaced; "s.i1" stays because '.' is no leading symbol, and "i1x" because 'x' is no
		// trailing one.
		text += o + " = " + a + " * (" + b + " - s." + a + ") + " + a + "x;\n";
	}
	return text;
}

bool reference_leading(char c) {
	// strchr also finds the terminating zero of its list, so a zero character has to be ruled out
	// separately. A newline is not in this list, which matters for names at the start of a line.
	return strchr("\t,;{[](-*/+=&|! ", c) != nullptr && c != 0;
}

bool reference_trailing(char c) {
	// Unlike the leading list this one holds '.' and the newline, so the name in "i0.x" is
	// replaced. A digit is not in it, which keeps "i1" from matching the start of "i10".
	return strchr("\t\n,;}[]). -*/+=&|!", c) != nullptr && c != 0;
}

// The same substitution over std::string: each name replaced where a leading symbol stands
// before it and a trailing one after it, judged against the text before that name's pass.
std::string reference_replace(const std::string &p_text, const std::string &p_name, const std::string &p_with) {
	std::string out;
	out.reserve(p_text.size());
	size_t copied = 0;
	// Starts at 1 and stops short of the end because a match needs a character on both sides; a
	// name at the very start or end of the text is left alone.
	for (size_t at = 1; at + p_name.size() < p_text.size();) {
		// The comparison of the first character comes first as it rejects most positions cheaply;
		// the full comparison runs last.
		if (p_text[at] != p_name[0] || !reference_leading(p_text[at - 1]) ||
				!reference_trailing(p_text[at + p_name.size()]) || p_text.compare(at, p_name.size(), p_name) != 0) {
			at++;
			continue;
		}
		out.append(p_text, copied, at - copied);
		out += p_with;
		// Continues in the source text behind the name, so inserted text is never searched in this
		// pass. The symbol after one name can also be the one before the next: in "i1 i1" both are
		// replaced.
		at += p_name.size();
		copied = at;
	}
	out.append(p_text, copied, std::string::npos);
	return out;
}

std::string reference_expression_code(const std::string &p_expression, const std::vector<std::string> &p_in,
		const std::vector<std::string> &p_out) {
	// The tabs put here and after each newline give a name at the start of a line its leading
	// symbol; without them the outputs that open each statement would not be replaced.
	std::string text = "\n\t\t";
	for (char c : p_expression) {
		text += c;
		if (c == '\n') {
			text += "\t\t";
		}
	}
	// Each pass works on the result of the one before. With the names used here a replacement such
	// as "n_out100p0" cannot be hit by a later pass, since its 'o' follows an underscore.
	for (int i = 0; i < EXPRESSION_PORTS; i++) {
		text = reference_replace(text, "i" + std::to_string(i), p_in[i]);
	}
	for (int i = 0; i < EXPRESSION_PORTS; i++) {
		text = reference_replace(text, "o" + std::to_string(i), p_out[i]);
	}
	std::string code;
	for (int i = 0; i < EXPRESSION_PORTS; i++) {
		// Every output gets a value before the block, so one the expression never assigns is still
		// defined.
		code += "\t" + p_out[i] + " = 0.0;\n";
	}
	return code + "\t{" + text + "\n\t}\n";
}

void BM_ExpressionSubstitution(benchmark::State &p_state) {
	engine_up();
	const std::string expression = expression_text();
	Ref<VisualShaderNodeExpression> node;
	node.create_new();
	std::string inputs, outputs;
	std::vector<std::string> in_vars, out_vars;
	std::vector<String> in_texts, out_texts;
	for (int i = 0; i < EXPRESSION_PORTS; i++) {
		// Each entry is id, type and name, closed by a semicolon, as in "3,0,i3;". All 32 ports
		// use type 0, which is why the reference can write 0.0 for each output.
		inputs += std::to_string(i) + ",0,i" + std::to_string(i) + ";";
		outputs += std::to_string(i) + ",0,o" + std::to_string(i) + ";";
		in_vars.push_back("n_out" + std::to_string(100 + i) + "p0");
		out_vars.push_back("n_out2p" + std::to_string(i));
		// Both sides get their variable names ready in their own string type, so no conversion
		// falls inside the timed parts.
		in_texts.push_back(String(in_vars.back().c_str()));
		out_texts.push_back(String(out_vars.back().c_str()));
	}
	node->set_inputs(String(inputs.c_str()));
	node->set_outputs(String(outputs.c_str()));
	node->set_expression(String(expression.c_str()));
	std::vector<double> ours, plain;
	std::string ours_text, plain_text;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS * 3; round++) {
			String generated;
			ours.push_back(timed([&] {
				generated = node->generate_code(Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, 2, in_texts.data(),
						out_texts.data(), false);
			}));
			ours_text = generated.utf8().get_data();
			plain.push_back(timed([&] { plain_text = reference_expression_code(expression, in_vars, out_vars); }));
		}
		p_state.SetIterationTime(median(ours));
	}
	if (ours_text != plain_text) {
		p_state.SkipWithError("the sides wrote different texts");
	}
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio"] = median(ours) / median(plain);
	node.unref();
	message_queue->flush();
}
BENCHMARK(BM_ExpressionSubstitution)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GroupSetInputs(benchmark::State &p_state) {
	engine_up();
	std::string list;
	for (int i = 0; i < NODES; i++) {
		// Entry 7 reads "7,2,port_7;": the types cycle through 0 to 4 and the names are all
		// different.
		list += std::to_string(i) + "," + std::to_string(i % 5) + ",port_" + std::to_string(i) + ";";
	}
	const String text(list.c_str());
	Ref<VisualShaderNodeGroupBase> node;
	node.create_new();
	std::vector<double> ours, plain;
	size_t plain_count = 0;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS * 3; round++) {
			// Empties the list outside the clock, so each timed call builds all the ports anew
			// instead of meeting the list it already holds.
			node->set_inputs(String());
			ours.push_back(timed([&] { node->set_inputs(text); }));
			plain.push_back(timed([&] {
				struct Port {
					int type;
					std::string name;
				};
				std::map<int, Port> ports;
				size_t from = 0;
				while (from < list.size()) {
					size_t end = list.find(';', from);
					// A last entry without a semicolon runs to the end of the text; from then
					// passes the size and the loop ends.
					if (end == std::string::npos) {
						end = list.size();
					}
					// Skips empty entries, such as between two semicolons in a row.
					if (end > from) {
						const std::string entry = list.substr(from, end - from);
						const size_t a = entry.find(',');
						const size_t b = entry.find(',', a + 1);
						// For "7,2,port_7" the commas are at 1 and 3, giving id 7, type 2 and name
						// "port_7". A repeated id would overwrite the earlier port.
						ports[atoi(entry.substr(0, a).c_str())] = { atoi(entry.substr(a + 1, b - a - 1).c_str()),
							entry.substr(b + 1) };
					}
					from = end + 1;
				}
				plain_count = ports.size();
			}));
		}
		p_state.SetIterationTime(median(ours));
	}
	// Compares only the number of ports, not their types or names, and also requires the full
	// 1,000 so that two equally short results do not pass.
	if (node->get_input_port_count() != int(plain_count) || plain_count != size_t(NODES)) {
		p_state.SkipWithError("the sides read different port counts");
	}
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio"] = median(ours) / median(plain);
	node.unref();
	message_queue->flush();
}
BENCHMARK(BM_GroupSetInputs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// ---- The node catalogue ----
// - generate_code of 10,000 catalogue nodes (random classes and choices), against plain
//   std::string formatting of the same templates (each node's template read back once by
//   rendering it with the placeholders as its texts);
// - loading a 2,000-node shader of catalogue nodes from its text form, against the same
//   shader in the binary form.

#include "scene/resources/visual_shader_nodes.h"

namespace {

constexpr int CATALOGUE_NODES = 10000;
constexpr int CATALOGUE_STORED_NODES = 2000;

using visual_shader_bench::Lcg;
using visual_shader_bench::random_catalogue_node;

// One node's texts: variables as the generator would name them.
struct NodeTexts {
	// The same texts are held twice, as the engine's strings and as standard ones, so neither side
	// converts while it is timed.
	std::vector<String> in, out;
	std::vector<std::string> in_plain, out_plain;
};

// Substitutes "{iN}" and "{oN}" in a template read back from the node itself.
void format_plain(std::string &r_out, const std::string &p_template, const NodeTexts &p_texts) {
	const char *c = p_template.data();
	const char *end = c + p_template.size();
	while (c < end) {
		// A placeholder is exactly four characters with a single digit, so ports 0 to 9 can be
		// expressed. The bounds check comes before the later characters are read.
		if (c[0] == '{' && c + 3 < end && (c[1] == 'i' || c[1] == 'o') && c[2] >= '0' && c[2] <= '9' && c[3] == '}') {
			const std::vector<std::string> &texts = c[1] == 'i' ? p_texts.in_plain : p_texts.out_plain;
			r_out += texts[size_t(c[2] - '0')];
			c += 4;
			continue;
		}
		const char *run = c;
		while (c < end && *c != '{') {
			c++;
		}
		// Reached at a brace that opens no placeholder, such as one in the shader code itself.
		// Taking it as a run of one character keeps the loop moving.
		if (run == c) {
			c++;
		}
		r_out.append(run, size_t(c - run));
	}
}

void BM_CatalogueCode(benchmark::State &p_state) {
	engine_up();
	Lcg random;
	std::vector<Ref<VisualShaderNode>> nodes;
	std::vector<NodeTexts> texts(CATALOGUE_NODES);
	std::vector<std::string> templates;
	for (int i = 0; i < CATALOGUE_NODES; i++) {
		nodes.push_back(random_catalogue_node(random));
		const Ref<VisualShaderNode> &n = nodes.back();
		NodeTexts &t = texts[i];
		std::vector<String> in_marks, out_marks;
		for (int p = 0; p < n->get_input_port_count(); p++) {
			t.in_plain.push_back("n_out" + std::to_string(i + 1) + "p" + std::to_string(p));
			t.in.push_back(String(t.in_plain.back().c_str()));
			in_marks.push_back(String(("{i" + std::to_string(p) + "}").c_str()));
		}
		for (int p = 0; p < n->get_output_port_count(); p++) {
			// The text carries a type, like a declaration, whatever the port's real type is: the
			// result is only compared as text and never compiled here.
			t.out_plain.push_back("vec3 n_out" + std::to_string(i + 2) + "p" + std::to_string(p));
			t.out.push_back(String(t.out_plain.back().c_str()));
			out_marks.push_back(String(("{o" + std::to_string(p) + "}").c_str()));
		}
		// The extra empty string makes sure a node without ports still passes a pointer to a real
		// element, since data() of an empty vector may be null.
		in_marks.push_back(String());
		out_marks.push_back(String());
		t.in.push_back(String());
		t.out.push_back(String());
		// Mode, type and id must equal those of the timed call below, so that the port texts are
		// the only difference between the template and the final code.
		templates.push_back(n->generate_code(Shader::MODE_SPATIAL, 1, i + 2, in_marks.data(), out_marks.data(), false)
									.utf8()
									.get_data());
	}

	std::vector<double> ours, plain;
	std::string ours_text, plain_text;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			String code;
			ours.push_back(timed([&] {
				for (int i = 0; i < CATALOGUE_NODES; i++) {
					code += nodes[i]->generate_code(Shader::MODE_SPATIAL, 1, i + 2, texts[i].in.data(),
							texts[i].out.data(), false);
				}
			}));
			ours_text = code.utf8().get_data();
			plain.push_back(timed([&] {
				plain_text.clear();
				for (int i = 0; i < CATALOGUE_NODES; i++) {
					// Builds each node's text separately and then appends it, matching the engine
					// side, where every generate_code call returns a string of its own.
					std::string one;
					format_plain(one, templates[i], texts[i]);
					plain_text += one;
				}
			}));
		}
		p_state.SetIterationTime(median(ours));
	}
	if (ours_text != plain_text) {
		p_state.SkipWithError("the sides wrote different texts");
	}
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio"] = median(ours) / median(plain);
}
BENCHMARK(BM_CatalogueCode)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 2,000 random catalogue nodes in the fragment graph, each node's first input fed by the
// output port 0 of an earlier node where the two types connect.
Ref<VisualShader> catalogue_shader() {
	Lcg random;
	Ref<VisualShader> s;
	s.create_new();
	for (int i = 0; i < CATALOGUE_STORED_NODES; i++) {
		const Ref<VisualShaderNode> n = random_catalogue_node(random);
		const int id = 2 + i;
		s->add_node(VisualShader::TYPE_FRAGMENT, n, Vector2(i % 40, i / 40), id);
		if (i > 0 && n->get_input_port_count() > 0) {
			// Links run only from a lower id to a higher one, so no cycle can form. For i = 5 the
			// node has id 7 and the source is one of 2 to 6.
			const int from = 2 + int(random.next(uint32_t(i)));
			const Ref<VisualShaderNode> source = s->get_node(VisualShader::TYPE_FRAGMENT, from);
			if (VisualShader::is_port_types_compatible(source->get_output_port_type(0), n->get_input_port_type(0))) {
				s->connect_nodes(VisualShader::TYPE_FRAGMENT, from, 0, id, 0);
			}
		}
	}
	// The last node feeds the output, so the generated text covers the graph.
	const Ref<VisualShaderNode> last = s->get_node(VisualShader::TYPE_FRAGMENT, 1 + CATALOGUE_STORED_NODES);
	// Id 0 is the graph's output node; the nodes added above have ids 2 to 2001.
	const Ref<VisualShaderNode> output = s->get_node(VisualShader::TYPE_FRAGMENT, 0);
	for (int port = 0; port < output->get_input_port_count(); port++) {
		if (VisualShader::is_port_types_compatible(last->get_output_port_type(0), output->get_input_port_type(port))) {
			s->connect_nodes(VisualShader::TYPE_FRAGMENT, 1 + CATALOGUE_STORED_NODES, 0, 0, port);
			// One link is enough, so the search stops at the first port whose type fits.
			break;
		}
	}
	return s;
}

void BM_CatalogueLoadText(benchmark::State &p_state) {
	engine_up();
	// The prefix differs from that of the chain benchmark, so the two never share a file within
	// one process.
	time_text_against_binary(p_state, catalogue_shader(), "bench_visual_shader_catalogue_");
}
BENCHMARK(BM_CatalogueLoadText)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
