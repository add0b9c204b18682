// Feeds arbitrary bytes to the reader of a visual script's stored form, two ways chosen by
// the first byte:
// - even: the rest is read as a value in the text notation (objects off); a dictionary
//   goes to the "data" property of a fresh script, with every third element of each
//   function's "nodes" (the node's place) replaced by a new node whose class an integer
//   there picks from a small table;
// - odd: the rest is the content of a binary resource file named "fuzz.vs".
// Any input must load or be refused with reports: no crash, no hang, no sanitizer report
// and no engine block outliving the script. Every node the script holds must be fully a
// member (owned, connected), none may keep a pointer or connection once the script is
// gone, and what the script writes must read back into a fresh script unchanged.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/resource_format_binary.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/variant_parser.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/modules/visual_script/visual_script_test_nodes.h"

namespace {

void release_classes() {
	ClassDB::cleanup();
}

Variant node_from_table(int64_t p_pick) {
	switch (p_pick & 3) {
		case 0: {
			Ref<VisualScriptFunction> entry;
			entry.create_new();
			entry->set("argument_count", int(p_pick >> 2) & 7);
			return entry;
		}
		case 1: {
			Ref<VisualScriptTestFixedNode> fixed;
			fixed.create_new();
			return fixed;
		}
		case 2:
			return Variant(); // no node: refused by add_node
		default:
			return int(p_pick); // not an object: refused as well
	}
}

// Puts nodes from the table where the stored form keeps node objects.
Dictionary with_nodes(const Dictionary &p_data) {
	Dictionary data = p_data.duplicate(false);
	const Variant *functions = data.getptr("functions");
	if (!functions || functions->get_type() != Variant::ARRAY) {
		return data;
	}
	Array funcs = Array(*functions).duplicate(false);
	for (int i = 0; i < funcs.size(); i++) {
		if (funcs[i].get_type() != Variant::DICTIONARY) {
			continue;
		}
		Dictionary fd = Dictionary(funcs[i]).duplicate(false);
		const Variant *nodes_value = fd.getptr("nodes");
		if (nodes_value && nodes_value->get_type() == Variant::ARRAY) {
			Array nodes = Array(*nodes_value).duplicate(false);
			for (int k = 2; k < nodes.size(); k += 3) {
				if (nodes[k].get_type() == Variant::INT) {
					nodes[k] = node_from_table(int64_t(nodes[k]));
				}
			}
			fd["nodes"] = nodes;
		}
		funcs[i] = fd;
	}
	data["functions"] = funcs;
	return data;
}

// Every node in the stored form is a full member of the script.
void check_members(const Ref<VisualScript> &p_script, const Dictionary &p_written) {
	const Array funcs = p_written.get_or_nil("functions");
	for (int i = 0; i < funcs.size(); i++) {
		const Array nodes = Dictionary(funcs[i]).get_or_nil("nodes");
		FUZZ_CHECK(nodes.size() % 3 == 0);
		for (int k = 0; k < nodes.size(); k += 3) {
			const Ref<VisualScriptNode> node = Ref<VisualScriptNode>::from_variant(nodes[k + 2]);
			FUZZ_CHECK(node.is_valid());
			FUZZ_CHECK(node->get_scripts_used().count(p_script.ptr()) == 1);
			FUZZ_CHECK(node->is_connected("ports_changed", p_script.ptr(), "_node_ports_changed"));
			FUZZ_CHECK(node->get_default_input_values().size() >= node->get_input_value_port_count());
		}
	}
}

// Collects the nodes of the stored form, to look at them after the script is gone.
void collect_nodes(const Dictionary &p_written, Vector<Ref<VisualScriptNode>> &r_nodes) {
	const Array funcs = p_written.get_or_nil("functions");
	for (int i = 0; i < funcs.size(); i++) {
		const Array nodes = Dictionary(funcs[i]).get_or_nil("nodes");
		for (int k = 2; k < nodes.size(); k += 3) {
			r_nodes.push_back(Ref<VisualScriptNode>::from_variant(nodes[k]));
		}
	}
}

void check_script(Ref<VisualScript> &r_script) {
	Vector<Ref<VisualScriptNode>> nodes;
	{
		const Dictionary written = r_script->get("data");
		check_members(r_script, written);
		collect_nodes(written, nodes);

		Ref<VisualScript> again;
		again.create_new();
		again->set("data", written);
		const Dictionary rewritten = again->get("data");
		FUZZ_CHECK(String(Variant(rewritten)) == String(Variant(written)));
	}
	r_script.unref();
	for (int i = 0; i < nodes.size(); i++) {
		FUZZ_CHECK(nodes[i]->get_scripts_used().empty());
		List<Object::Connection> connections;
		nodes[i]->list_all_connections(&connections);
		FUZZ_CHECK(connections.size() == 0);
	}
}

void from_text(const uint8_t *p_data, size_t p_size) {
	String source;
	source.parse_utf8((const char *)p_data, int(p_size));
	VariantParser::StreamString stream;
	stream.s = source;
	Variant value;
	String error;
	int line = 0;
	if (VariantParser::parse(&stream, value, error, line, false) != OK || value.get_type() != Variant::DICTIONARY) {
		return;
	}
	Ref<VisualScript> script;
	script.create_new();
	script->set("data", with_nodes(value));
	check_script(script);
}

void from_binary(const uint8_t *p_data, size_t p_size) {
	// An exact copy of the input, so that a read past it is caught.
	uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
	memcpy(bytes, p_data, p_size);
	{
		Ref<ResourceInteractiveLoaderBinary> loader;
		loader.create_new();
		loader->set_localized_path("res://fuzz.vs");
		loader->open(new_object<FuzzFile>(bytes, uint64_t(p_size)));
		int polls = 0;
		while (loader->poll() == OK) {
			polls++;
			FUZZ_CHECK(polls <= loader->get_stage_count());
		}
		Ref<VisualScript> script = loader->get_resource();
		loader.unref();
		if (script.is_valid()) {
			check_script(script);
		}
	}
	Memory::free_static(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	atexit(release_classes);
	ClassDB::register_class<Resource>();
	ClassDB::register_class<VisualScript>();
	ClassDB::register_virtual_class<VisualScriptNode>();
	ClassDB::register_class<VisualScriptFunction>();
	// Not the node whose ports a file could set: its input count sizes the defaults.
	ClassDB::register_class<VisualScriptTestFixedNode>();
	ResourceFormatLoader::register_class_entry();
	ResourceInteractiveLoader::register_class_entry();
	{
		// The records every first object and path leave behind, kept for the run.
		Ref<VisualScript> first;
		first.create_new();
		first->set_path("res://warm.vs");
		first->set_path("");
		Ref<VisualScriptFunction> entry;
		entry.create_new();
		first->add_function("warm");
		first->add_node("warm", 0, entry);
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	if (p_data[0] & 1) {
		from_binary(p_data + 1, p_size - 1);
	} else {
		from_text(p_data + 1, p_size - 1);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
