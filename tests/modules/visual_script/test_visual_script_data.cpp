// The stored form of a visual script: the "data" dictionary written and read back, what
// the reader makes of old, damaged or hand-edited dictionaries, and round trips through
// the binary and text resource files.

#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/project_settings.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/os/temp_dir.h"
#include "tests/modules/visual_script/visual_script_test_support.h"

using namespace visual_script_test;

namespace {

// Tests how a VisualScript is turned into its "data" dictionary and built again from one. The
// dictionary tests take a dictionary from sample() or put one together by hand, pass it to
// set("data"), and check the script and the reports caught by a ReportCapture. sample() and
// summary() belong together: one builds a script with fixed node ids, the other flattens a script
// to text so that a copy can be compared by string. The file tests reuse both, after registering
// the binary and text formats and pointing the project at a temporary directory.
class VisualScriptDataTest : public VisualScriptFixture {
protected:
	Ref<VisualScript> script = make<VisualScript>();

	static Dictionary data(const Ref<VisualScript> &p_script) { return p_script->get("data"); }

	// Finds the function by a linear search and returns the first match. A missing name gives an
	// empty Dictionary, whose get_or_nil answers are nil, so a caller sees empty values instead of
	// a failure.
	static Dictionary function_data(const Ref<VisualScript> &p_script, const char *p_name) {
		const Array funcs = data(p_script).get_or_nil("functions");
		for (int i = 0; i < funcs.size(); i++) {
			const Dictionary fd = funcs[i];
			if (String(fd.get_or_nil("name")) == p_name) {
				return fd;
			}
		}
		return Dictionary();
	}

	// Returns the keys in the dictionary's own order, which is insertion order, so comparing the
	// result also checks the order in which the writer added them.
	static std::vector<std::string> keys(const Dictionary &p_dict) {
		std::vector<std::string> out;
		const Array k = p_dict.keys();
		for (int i = 0; i < k.size(); i++) {
			out.push_back(text(k[i]));
		}
		return out;
	}

	// A function dictionary as the writer makes it, from plain values.
	static Dictionary function(const char *p_name, const Array &p_nodes) {
		// Sets just the name and the nodes. The entry id, scroll and connections stay absent, so a
		// test adds those it needs and otherwise sees what the reader does without them.
		Dictionary fd;
		fd["name"] = p_name;
		fd["nodes"] = p_nodes;
		return fd;
	}

	// Flattens each pair into the three values the reader expects per node: id, position, node.
	// Two pairs thus give an array of six, with a new node object in each group.
	static Array node_entries(std::initializer_list<std::pair<int, Variant>> p_entries) {
		Array nodes;
		for (const auto &e : p_entries) {
			nodes.push_back(e.first);
			nodes.push_back(e.second);
			nodes.push_back(make<VisualScriptTestFixedNode>());
		}
		return nodes;
	}

	// A small script with something of every kind.
	static Ref<VisualScript> sample() {
		Ref<VisualScript> s = make<VisualScript>();
		s->set_instance_base_type("Node");
		s->add_variable("speed", 2.5, true);
		Dictionary info;
		info["type"] = int(Variant::REAL);
		info["hint"] = int(PROPERTY_HINT_RANGE);
		info["hint_string"] = "0,10";
		info["usage"] = 5;
		s->set_variable_info("speed", info);
		s->add_variable("label", "hello");
		s->add_custom_signal("hit");
		s->custom_signal_add_argument("hit", Variant::INT, "damage");
		s->custom_signal_add_argument("hit", Variant::VECTOR2, "where");
		s->add_function("run");
		s->set_function_scroll("run", Vector2(12.5f, -3));
		Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
		// The property names count arguments from 1, while get_argument_name and get_argument_type
		// count from 0. So argument_1 here is what summary() reads back as argument 0.
		entry->set("argument_count", 1);
		entry->set("argument_1/name", "delta");
		entry->set("argument_1/type", int(Variant::REAL));
		entry->set("stack/stackless", true);
		s->add_node("run", 4, entry, Vector2(-10, 20));
		Ref<VisualScriptTestFixedNode> fixed = make<VisualScriptTestFixedNode>();
		s->add_node("run", 9, fixed, Vector2(0.25f, 7));
		// Input 1 is also the target of a data connection made below. Its stored default must
		// survive that, which is why the round trip expects the defaults [42, 0.5].
		fixed->set_default_input_value(0, 42);
		fixed->set_default_input_value(1, 0.5);
		// Id 2 is added last although it is the lowest. The writer test expects the order 2, 4, 9,
		// so this tells ordering by id from ordering by insertion.
		s->add_node("run", 2, make<VisualScriptTestFixedNode>(), Vector2(300, 1));
		s->sequence_connect("run", 4, 0, 9);
		s->sequence_connect("run", 9, 1, 2);
		s->data_connect("run", 4, 0, 9, 1);
		s->data_connect("run", 9, 0, 2, 0);
		// A function without nodes or connections must survive a round trip too, and summary()
		// looks for it by this name.
		s->add_function("empty");
		return s;
	}

	// What a round trip must keep, as text: everything but the identities of the nodes.
	static std::string summary(const Ref<VisualScript> &p_script) {
		std::string out = "base " + text(p_script->get_instance_base_type()) + " tool " +
				std::to_string(p_script->is_tool()) + "\n";
		List<StringName> vars;
		p_script->get_variable_list(&vars);
		for (const List<StringName>::Element *e = vars.front(); e; e = e->next()) {
			const PropertyInfo p = p_script->get_variable_info(e->get());
			out += "var " + text(e->get()) + " " + std::to_string(int(p.type)) + " " + std::to_string(int(p.hint)) + " " +
					text(p.hint_string) + " " + std::to_string(p.usage) + " " +
					text(p_script->get_variable_default_value(e->get())) + " " +
					std::to_string(p_script->get_variable_export(e->get())) + "\n";
		}
		List<MethodSignature> sigs;
		p_script->get_script_signal_list(&sigs);
		for (const List<MethodSignature>::Element *e = sigs.front(); e; e = e->next()) {
			out += "signal " + text(e->get().name);
			for (const List<PropertyInfo>::Element *a = e->get().arguments.front(); a; a = a->next()) {
				out += " " + text(a->get().name) + ":" + std::to_string(int(a->get().type));
			}
			out += "\n";
		}
		// Goes by the names sample() uses, so a function under another name does not show up in
		// the summary. A missing one is skipped and leaves its block out, which makes the
		// comparison fail if the other script has it.
		for (const char *f : { "run", "empty" }) {
			if (!p_script->has_function(f)) {
				continue;
			}
			const Dictionary fd = function_data(p_script, f);
			out += std::string("function ") + f + " entry " + std::to_string(p_script->get_function_node_id(f)) + " scroll " +
					text(Variant(p_script->get_function_scroll(f))) + "\n";
			const Array nodes = fd.get_or_nil("nodes");
			// The array holds three values per node, so i is the id, i + 1 the position and i + 2
			// the node itself.
			for (int i = 0; i < nodes.size(); i += 3) {
				const Ref<VisualScriptNode> n = Ref<VisualScriptNode>::from_variant(nodes[i + 2]);
				out += "  node " + text(nodes[i]) + " at " + text(nodes[i + 1]) + " " + (n.is_valid() ? text(n->get_class()) : "none");
				if (n.is_valid()) {
					out += " defaults " + text(Variant(n->get_default_input_values()));
					// Adds text when the node does not list this script among its users. A copy
					// that took over the nodes without registering itself would therefore differ
					// from the expected summary.
					if (!n->get_scripts_used().count(p_script.ptr())) {
						out += " (not owned)";
					}
				}
				out += "\n";
			}
			out += "  sequence " + text(Variant(fd.get_or_nil("sequence_connections"))) + "\n";
			out += "  data " + text(Variant(fd.get_or_nil("data_connections"))) + "\n";
		}
		if (p_script->has_function("run")) {
			// Node 4 is the entry sample() creates. The typed reference is null if that id holds
			// another kind of node, and then the entry line is left out.
			const Ref<VisualScriptFunction> entry = p_script->get_node("run", 4);
			if (entry.is_valid()) {
				out += "entry " + std::to_string(entry->get_output_value_port_count()) + " " + text(entry->get_argument_name(0)) +
						" " + std::to_string(int(entry->get_argument_type(0))) + " stackless " +
						std::to_string(entry->stack_less) + "\n";
			}
		}
		return out;
	}
};

TEST_F(VisualScriptDataTest, TheWriterLaysOutEveryKeyInOrder) {
	const Ref<VisualScript> s = sample();
	const Dictionary d = data(s);
	EXPECT_EQ(keys(d), (std::vector<std::string>{ "base_type", "variables", "signals", "functions", "is_tool_script", "vs_unify" }));
	EXPECT_TRUE(bool(d.get_or_nil("vs_unify")));
	EXPECT_EQ(text(d.get_or_nil("base_type")), "Node");

	const Array vars = d.get_or_nil("variables");
	ASSERT_EQ(vars.size(), 2);
	EXPECT_EQ(keys(vars[0]), (std::vector<std::string>{ "type", "name", "hint", "hint_string", "usage", "default_value", "export" }));
	const Array sigs = d.get_or_nil("signals");
	ASSERT_EQ(sigs.size(), 1);
	// Arguments are stored flat as name and type in turn: damage with 2 for Variant::INT, where
	// with 5 for Variant::VECTOR2.
	EXPECT_EQ(text(Variant(Dictionary(sigs[0]).get_or_nil("arguments"))), "[damage, 2, where, 5]");

	const Dictionary run = function_data(s, "run");
	EXPECT_EQ(keys(run), (std::vector<std::string>{ "name", "function_id", "scroll", "nodes", "sequence_connections", "data_connections" }));
	// The sample never sets this id itself. It comes from adding the VisualScriptFunction as node
	// 4.
	EXPECT_EQ(int(run.get_or_nil("function_id")), 4);
	const Array nodes = run.get_or_nil("nodes");
	ASSERT_EQ(nodes.size(), 9);
	EXPECT_EQ((std::vector<int>{ int(nodes[0]), int(nodes[3]), int(nodes[6]) }), (std::vector<int>{ 2, 4, 9 }));
	EXPECT_EQ(nodes[4].get_type(), Variant::VECTOR2);
	// Each group is source node, output port, target node. The connection into node 2 comes out
	// before the one into node 9 although it was made second, so the stored order is not the order
	// of the connect calls.
	EXPECT_EQ(ints(run.get_or_nil("sequence_connections")), (std::vector<int>{ 9, 1, 2, 4, 0, 9 }));
	// Data connections take four values, with the target's input port last: 4, 0, 9, 1 means
	// output 0 of node 4 feeds input 1 of node 9.
	EXPECT_EQ(ints(run.get_or_nil("data_connections")), (std::vector<int>{ 9, 0, 2, 0, 4, 0, 9, 1 }));

	// Writing changes nothing.
	EXPECT_EQ(text(Variant(data(s))), text(Variant(d)));

	List<PropertyInfo> list;
	s->get_property_list(&list);
	int found = 0;
	String category;
	// A category entry comes before the properties it heads, so the last one seen is the category
	// "data" is listed under. The counter makes sure the property appears exactly once.
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().usage & PROPERTY_USAGE_CATEGORY) {
			category = e->get().name;
		}
		if (e->get().name == "data") {
			found++;
			EXPECT_EQ(category, "VisualScript");
			EXPECT_EQ(e->get().type, Variant::DICTIONARY);
			EXPECT_EQ(e->get().usage, 1048581u);
		}
	}
	EXPECT_EQ(found, 1);
	EXPECT_TRUE(s->has_signal("node_ports_changed"));
	EXPECT_EQ(s->base_extension(), "vs");
	List<String> extensions;
	ClassDB::get_extensions_for_class("VisualScript", &extensions);
	bool vs = false;
	for (const List<String>::Element *e = extensions.front(); e; e = e->next()) {
		vs = vs || e->get() == "vs";
	}
	EXPECT_TRUE(vs);
}

TEST_F(VisualScriptDataTest, ReadingWhatWasWrittenGivesTheSameScript) {
	const Ref<VisualScript> s = sample();
	const Ref<VisualScript> copy = make<VisualScript>();
	ReportCapture capture;
	copy->set("data", data(s));
	EXPECT_EQ(capture.count(), 0u);
	// The nodes are shared, so each belongs to both scripts now.
	const std::string expected = summary(s);
	std::string got = summary(copy);
	EXPECT_EQ(got, expected);
	// These two literal checks keep the comparison above from passing on two summaries that lack
	// the same thing. The first reads as one output value port, named delta, of type 3
	// (Variant::REAL), on a stackless entry.
	EXPECT_NE(expected.find("entry 1 delta 3 stackless 1"), std::string::npos);
	EXPECT_NE(expected.find("node 9 at (0.25, 7) VisualScriptTestFixedNode defaults [42, 0.5]"), std::string::npos) << expected;
}

TEST_F(VisualScriptDataTest, AnEmptyDictionaryEmptiesAllButTheBaseType) {
	const Ref<VisualScript> s = sample();
	// Holding this reference keeps node 9 alive after the script has dropped its functions, so the
	// test can look at what the script left behind on it.
	const Ref<VisualScriptNode> fixed = s->get_node("run", 9);
	Dictionary d = data(s);
	// Turned on first, so that the later check for false shows the empty dictionary resetting the
	// flag and not just a default that never changed.
	d["is_tool_script"] = true;
	s->set("data", d);
	EXPECT_TRUE(s->is_tool());

	ReportCapture capture;
	s->set("data", Dictionary());
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(s->get_instance_base_type(), StringName("Node"));
	EXPECT_FALSE(s->is_tool());
	EXPECT_FALSE(s->has_function("run"));
	EXPECT_FALSE(s->has_variable("speed"));
	EXPECT_FALSE(s->has_custom_signal("hit"));
	// The nodes of the discarded functions were let go as remove_function lets them go.
	EXPECT_TRUE(fixed->get_scripts_used().empty());
	EXPECT_FALSE(fixed->is_connected("ports_changed", s.ptr(), "_node_ports_changed"));
	// and their ids are free.
	s->add_function("again");
	// Adding the very same node under its old id would be reported if the script still held the id
	// or the node still counted as in use.
	s->add_node("again", 9, fixed);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(s->get_node("again", 9), fixed);
}

TEST_F(VisualScriptDataTest, TheReaderConvertsLooseValues) {
	// Without a name the reader converts nil to text, so this variable ends up being called
	// "Null".
	Dictionary var_no_name;
	var_no_name["default_value"] = 3;
	Dictionary var_bare;
	var_bare["name"] = "bare";
	Array vars;
	vars.push_back(var_no_name);
	vars.push_back(var_bare);
	vars.push_back(7); // not a dictionary: read as an empty one, named "Null" again

	Array nodes;
	nodes.push_back(1.9); // floats are truncated
	// The first two components are kept, giving (5, 6). The string used as the second node's
	// position gives (0, 0), and its id "2" is read as the number 2.
	nodes.push_back(Vector3(5, 6, 7));
	nodes.push_back(make<VisualScriptFunction>());
	nodes.push_back("2");
	nodes.push_back("not a vector");
	nodes.push_back(make<VisualScriptTestFixedNode>());
	Dictionary fd = function("f", nodes);
	fd["function_id"] = -1; // ignored: the entry node sets it
	Array f2_nodes;
	f2_nodes.push_back(8);
	f2_nodes.push_back(Vector2(1, 1));
	f2_nodes.push_back(make<VisualScriptTestFixedNode>());
	Dictionary again = function("f", f2_nodes); // a repeated name adds to the first
	again["scroll"] = Vector2(9, 9);

	Array funcs;
	funcs.push_back(fd);
	funcs.push_back(again);
	Dictionary d;
	d["variables"] = vars;
	d["functions"] = funcs;
	d["vs_unify"] = false; // present: positions are kept whatever its value

	ReportCapture capture;
	script->set("data", d);
	EXPECT_EQ(reports(capture), (std::vector<std::string>{ "add_variable: Condition \"variables.has(p_name)\" is true.", "add_function: Condition \"functions.has(p_name)\" is true." }));
	EXPECT_TRUE(script->has_variable("Null"));
	// The repeated name was refused, and the rest of its entry applied to the first.
	EXPECT_EQ(script->get_variable_default_value("Null"), Variant());
	EXPECT_FALSE(script->get_variable_export("bare"));
	EXPECT_EQ(script->get_variable_default_value("bare"), Variant());
	// The id is 1 and not the stored -1: the first node's id 1.9 was cut to 1, and that node is
	// the entry.
	EXPECT_EQ(script->get_function_node_id("f"), 1);
	EXPECT_EQ(script->get_node_position("f", 1), Vector2(5, 6));
	EXPECT_EQ(script->get_node_position("f", 2), Vector2());
	EXPECT_EQ(script->get_node_position("f", 8), Vector2(1, 1));
	EXPECT_EQ(script->get_function_scroll("f"), Vector2(9, 9));
	// Without "scroll" the first entry gave (0, 0), not the new function's (-50, -100).
	Dictionary lone = function("g", Array());
	Array one;
	one.push_back(lone);
	d["functions"] = one;
	// The variables are still in d, so this second read meets the repeated "Null" again. Nothing
	// below looks at the reports any more.
	script->set("data", d);
	EXPECT_EQ(script->get_function_scroll("g"), Vector2());
}

TEST_F(VisualScriptDataTest, WithoutTheUnifyKeyGraphsAreLaidOutAlongTheDiagonal) {
	Array funcs;
	// These two nodes span 200 by 100. The layout uses that extent both to shift this function and
	// to move on to the next one.
	funcs.push_back(function("first", node_entries({ { 0, Vector2(0, 0) }, { 1, Vector2(200, 100) } })));
	funcs.push_back(function("second", node_entries({ { 2, Vector2(10, 20) } })));
	funcs.push_back(function("none", Array())); // skipped by the layout
	Dictionary d;
	d["functions"] = funcs;

	ReportCapture capture;
	script->set("data", d);
	EXPECT_EQ(capture.count(), 0u);
	// Three functions: the offset starts at (-300, -300).
	EXPECT_EQ(script->get_node_position("first", 0), Vector2(-200, -250));
	EXPECT_EQ(script->get_node_position("first", 1), Vector2(0, -150));
	EXPECT_EQ(script->get_node_position("second", 2), Vector2(-90, -180));

	// The worked example of two functions, and the same with the key present.
	funcs.remove(2);
	// The dictionary shares the array with funcs, so the removal shows here without assigning it
	// again. Two functions start at (-200, -200), which puts "first" at (-100, -150). The sums
	// begin from the stored positions again, since the earlier layout moved the script's nodes and
	// not the values in d.
	script->set("data", d);
	EXPECT_EQ(script->get_node_position("first", 0), Vector2(-100, -150));
	EXPECT_EQ(script->get_node_position("first", 1), Vector2(100, -50));
	EXPECT_EQ(script->get_node_position("second", 2), Vector2(10, -80));
	d["vs_unify"] = false;
	script->set("data", d);
	EXPECT_EQ(script->get_node_position("first", 1), Vector2(200, 100));
	EXPECT_EQ(script->get_node_position("second", 2), Vector2(10, 20));
}

TEST_F(VisualScriptDataTest, DamagedDictionariesAreReportedAndTheRestLoads) {
	Dictionary bad_var;
	// An identifier may not start with a digit, so add_variable refuses the name. The reader still
	// goes on to the info, the default and the export flag, which is why this one entry causes
	// four reports.
	bad_var["name"] = "2bad";
	bad_var["export"] = true;
	Array vars;
	vars.push_back(bad_var);

	Dictionary sig;
	sig["name"] = "s";
	Array args;
	args.push_back("a");
	args.push_back(int(Variant::INT));
	args.push_back("dangling");
	sig["arguments"] = args;
	Array sigs;
	sigs.push_back(sig);

	// Makes ten values: two good nodes, one group whose third value is no node, and a lone id 4.
	// Since 10 % 3 is 1 the size is reported, the full groups are still read, and the string turns
	// into a null node that add_node refuses.
	Array nodes = node_entries({ { 1, Vector2() }, { 2, Vector2() } });
	nodes.push_back(3);
	nodes.push_back(Vector2());
	nodes.push_back("not a node");
	nodes.push_back(4); // an incomplete last group
	Dictionary fd = function("f", nodes);
	Array sequence;
	// Five values hold one full group, output 0 of node 1 to node 2, and two left over that are
	// dropped.
	sequence.push_back(1);
	sequence.push_back(0);
	sequence.push_back(2);
	sequence.push_back(2);
	sequence.push_back(0);
	fd["sequence_connections"] = sequence;
	Array dataconns;
	// Nine values: the same connection twice and one left over. The size is reported first, then
	// data_connect refuses the second copy, and the first one stays.
	for (int v : { 1, 0, 2, 0, 1, 0, 2, 0, 1 }) {
		dataconns.push_back(v);
	}
	fd["data_connections"] = dataconns;
	Array funcs;
	funcs.push_back(fd);
	Dictionary d;
	d["variables"] = vars;
	d["signals"] = sigs;
	d["functions"] = funcs;
	d["vs_unify"] = true;

	ReportCapture capture;
	script->set("data", d);
	// The order matters as well as the content: variables, then signals, then for the function its
	// nodes, sequence connections and data connections.
	EXPECT_EQ(reports(capture),
			(std::vector<std::string>{ "add_variable: Condition \"!String(p_name).is_valid_identifier()\" is true.",
					"set_variable_info: Condition \"!variables.has(p_name)\" is true.",
					"set_variable_default_value: Condition \"!variables.has(p_name)\" is true.",
					"set_variable_export: Condition \"!variables.has(p_name)\" is true.",
					"_set_data: Condition \"arguments.size() % 2 != 0\" is true.",
					"_set_data: Condition \"nodes.size() % 3 != 0\" is true.",
					"add_node: Condition \"p_node.is_null()\" is true.",
					"_set_data: Condition \"sequence_connections.size() % 3 != 0\" is true.",
					"_set_data: Condition \"data_connections.size() % 4 != 0\" is true.",
					"data_connect: Condition \"func.data_connections.has(dc)\" is true." }));
	EXPECT_EQ(script->custom_signal_get_argument_count("s"), 1);
	EXPECT_TRUE(script->has_node("f", 1));
	EXPECT_TRUE(script->has_node("f", 2));
	EXPECT_FALSE(script->has_node("f", 3));
	EXPECT_FALSE(script->has_node("f", 4));
	EXPECT_TRUE(script->has_sequence_connection("f", 1, 0, 2));
	EXPECT_TRUE(script->has_data_connection("f", 1, 0, 2, 0));
}

// Saved through the resource savers and read back through the loaders, as files of the
// user's directory: the binary form under the script's own extension, and the text form.
class VisualScriptFileTest : public VisualScriptDataTest {
protected:
	TempDir dir;
	ProjectSettings *settings = nullptr;
	Ref<ResourceFormatLoaderBinary> binary_loader;
	Ref<ResourceFormatSaverBinary> binary_saver;
	Ref<ResourceFormatLoaderText> text_loader;
	Ref<ResourceFormatSaverText> text_saver;

	void open_formats() {
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(dir.path().c_str());
		binary_loader.create_new();
		binary_saver.create_new();
		text_loader.create_new();
		text_saver.create_new();
		ResourceLoader::add_resource_format_loader(binary_loader);
		ResourceSaver::add_resource_format_saver(binary_saver);
		ResourceLoader::add_resource_format_loader(text_loader);
		ResourceSaver::add_resource_format_saver(text_saver);
	}

	// Each format is unregistered while its reference is still held, since the reference is what
	// tells the loader or saver list which one to remove. The settings go last, as they were made
	// first.
	void close_formats() {
		ResourceLoader::remove_resource_format_loader(binary_loader);
		ResourceSaver::remove_resource_format_saver(binary_saver);
		ResourceLoader::remove_resource_format_loader(text_loader);
		ResourceSaver::remove_resource_format_saver(text_saver);
		binary_loader.unref();
		binary_saver.unref();
		text_loader.unref();
		text_saver.unref();
		free_object(settings);
	}

	// Saving samples the defaults of the classes it writes into a cache that stays, and
	// the formats make what they keep on first use. One round trip here, before the leak
	// check, makes all of that; emptying the cache at the end instead also dropped the
	// defaults other classes declare when they register, so the count depended on which
	// tests had run before.
	struct WarmUp;
	static void SetUpTestSuite();

	void SetUp() override { open_formats(); }
	void TearDown() override { close_formats(); }
};

struct VisualScriptFileTest::WarmUp : VisualScriptFileTest {
	// The test base class leaves TestBody pure virtual, so it needs a body before a WarmUp object
	// can be created outside a test.
	void TestBody() override {}
	void round_trip() {
		// The test framework does not run SetUp for an object made by hand, so the formats are
		// opened and closed here directly.
		open_formats();
		const Ref<VisualScript> s = sample();
		for (const char *path : { "user://warm.vs", "user://warm.tres" }) {
			ResourceSaver::save(path, s);
			// The results are not checked, as just the side effects count here. The real test
			// below checks both formats.
			Error err = FAILED;
			ResourceLoader::load(path, "", true, &err);
		}
		close_formats();
	}
};

void VisualScriptFileTest::SetUpTestSuite() {
	// This static function hides the one of the base class, and the framework calls just the
	// hiding one, so the base setup has to be called by hand. It goes first so that the round trip
	// finds it done.
	VisualScriptDataTest::SetUpTestSuite();
	WarmUp warm;
	warm.round_trip();
}

TEST_F(VisualScriptFileTest, RoundTripsThroughBinaryAndTextFiles) {
	const Ref<VisualScript> s = sample();
	Dictionary tool = data(s);
	tool["is_tool_script"] = true;
	s->set("data", tool);
	const std::string expected = summary(s);

	for (const char *path : { "user://t.vs", "user://t.tres" }) {
		ReportCapture capture(false);
		ASSERT_EQ(ResourceSaver::save(path, s), OK) << path;
		// Starts as a failure, so a load that never writes the error cannot pass for a success.
		Error err = FAILED;
		// The third argument bypasses the resource cache, so the script is really built from the
		// file.
		const Ref<VisualScript> back = ResourceLoader::load(path, "", true, &err);
		ASSERT_EQ(err, OK) << path;
		ASSERT_TRUE(back.is_valid()) << path;
		EXPECT_EQ(summary(back), expected) << path;
		EXPECT_TRUE(back->is_tool());
		EXPECT_EQ(capture.count(), 0u) << path;
	}
	EXPECT_TRUE(dir.exists("t.vs"));
	EXPECT_NE(dir.read("t.tres").find("[zv_resource type=\"VisualScript\""), std::string::npos);
}

} // namespace
