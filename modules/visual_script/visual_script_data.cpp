// The stored form of a visual script (its "data" dictionary) and its script-facing API.

#include "modules/visual_script/visual_script.h"

#include "core/class_db.h"
#include "modules/visual_script/visual_script_errors.h"

// Converts a visual script to and from one nested dictionary and binds the script-facing methods.
// `_get_data` flattens nodes, connections and signal arguments into arrays with a fixed number of
// elements per entry, and `_set_data` walks the same groups and rebuilds the script through calls
// such as `add_function`, `add_node` and `data_connect`. The writing and reading halves must
// therefore agree on key names, group sizes and element order. Loading replaces variables, signals
// and functions in that order, and inside a function the nodes come before the connections that
// refer to them.
void VisualScript::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_node_ports_changed", &VisualScript::_node_ports_changed);

	ClassDB::bind_method("add_function", &VisualScript::add_function);
	ClassDB::bind_method("has_function", &VisualScript::has_function);
	ClassDB::bind_method("remove_function", &VisualScript::remove_function);
	ClassDB::bind_method("rename_function", &VisualScript::rename_function);
	ClassDB::bind_method("set_function_scroll", &VisualScript::set_function_scroll);
	ClassDB::bind_method("get_function_scroll", &VisualScript::get_function_scroll);

	// Values after the method pointer are defaults for the trailing parameters, so a script may
	// leave out the position here.
	ClassDB::bind_method("add_node", &VisualScript::add_node, Point2());
	ClassDB::bind_method("remove_node", &VisualScript::remove_node);
	ClassDB::bind_method("get_function_node_id", &VisualScript::get_function_node_id);
	ClassDB::bind_method("get_node", &VisualScript::get_node);
	ClassDB::bind_method("has_node", &VisualScript::has_node);
	ClassDB::bind_method("set_node_position", &VisualScript::set_node_position);
	ClassDB::bind_method("get_node_position", &VisualScript::get_node_position);

	ClassDB::bind_method("sequence_connect", &VisualScript::sequence_connect);
	ClassDB::bind_method("sequence_disconnect", &VisualScript::sequence_disconnect);
	ClassDB::bind_method("has_sequence_connection", &VisualScript::has_sequence_connection);
	ClassDB::bind_method("data_connect", &VisualScript::data_connect);
	ClassDB::bind_method("data_disconnect", &VisualScript::data_disconnect);
	ClassDB::bind_method("has_data_connection", &VisualScript::has_data_connection);

	ClassDB::bind_method("add_variable", &VisualScript::add_variable, Variant(), false);
	ClassDB::bind_method("has_variable", &VisualScript::has_variable);
	ClassDB::bind_method("remove_variable", &VisualScript::remove_variable);
	ClassDB::bind_method("set_variable_default_value", &VisualScript::set_variable_default_value);
	ClassDB::bind_method("get_variable_default_value", &VisualScript::get_variable_default_value);
	ClassDB::bind_method("set_variable_info", &VisualScript::set_variable_info);
	// The public name differs from the C++ one: scripts get the dictionary form that `_get_data`
	// also starts from.
	ClassDB::bind_method("get_variable_info", &VisualScript::_get_variable_info);
	ClassDB::bind_method("set_variable_export", &VisualScript::set_variable_export);
	ClassDB::bind_method("get_variable_export", &VisualScript::get_variable_export);
	ClassDB::bind_method("rename_variable", &VisualScript::rename_variable);

	ClassDB::bind_method("add_custom_signal", &VisualScript::add_custom_signal);
	ClassDB::bind_method("has_custom_signal", &VisualScript::has_custom_signal);
	ClassDB::bind_method("custom_signal_add_argument", &VisualScript::custom_signal_add_argument, -1);
	ClassDB::bind_method("custom_signal_set_argument_type", &VisualScript::custom_signal_set_argument_type);
	ClassDB::bind_method("custom_signal_get_argument_type", &VisualScript::custom_signal_get_argument_type);
	ClassDB::bind_method("custom_signal_set_argument_name", &VisualScript::custom_signal_set_argument_name);
	ClassDB::bind_method("custom_signal_get_argument_name", &VisualScript::custom_signal_get_argument_name);
	ClassDB::bind_method("custom_signal_remove_argument", &VisualScript::custom_signal_remove_argument);
	ClassDB::bind_method("custom_signal_get_argument_count", &VisualScript::custom_signal_get_argument_count);
	ClassDB::bind_method("custom_signal_swap_argument", &VisualScript::custom_signal_swap_argument);
	ClassDB::bind_method("remove_custom_signal", &VisualScript::remove_custom_signal);
	ClassDB::bind_method("rename_custom_signal", &VisualScript::rename_custom_signal);

	ClassDB::bind_method("set_instance_base_type", &VisualScript::set_instance_base_type);

	// The property below refers to these two by their bound names, so the strings must stay the
	// same in both places.
	ClassDB::bind_method("_set_data", &VisualScript::_set_data);
	ClassDB::bind_method("_get_data", &VisualScript::_get_data);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_data", "_get_data");

	ClassDB::add_signal(cls,
			MethodSignature("node_ports_changed", PropertyInfo(Variant::STRING, "function"), PropertyInfo(Variant::INT, "id")));
}

// ---- Writing ----

Dictionary VisualScript::_get_data() const {
	Dictionary d;
	d["base_type"] = String(base_type);

	Array vars;
	for (const Map<StringName, Variable>::Element *E = variables.front(); E; E = E->next()) {
		// The info dictionary is extended in place, so a stored variable is one flat dictionary.
		// On loading, the whole of it goes back to `set_variable_info`, including the three keys
		// added here.
		Dictionary var = _get_variable_info(E->key());
		var["name"] = String(E->key());
		var["default_value"] = E->get().default_value;
		var["export"] = E->get()._export;
		vars.push_back(var);
	}
	d["variables"] = vars;

	Array sigs;
	for (const Map<StringName, Vector<Argument>>::Element *E = custom_signals.front(); E; E = E->next()) {
		Dictionary cs;
		cs["name"] = String(E->key());
		Array args;
		// Each argument takes two elements, name then type, so two arguments give four elements.
		// The type is saved as its enum number, which means that renumbering `Variant::Type` would
		// change the meaning of stored scripts.
		for (int i = 0; i < E->get().size(); i++) {
			args.push_back(E->get()[i].name);
			args.push_back(int(E->get()[i].type));
		}
		cs["arguments"] = args;
		sigs.push_back(cs);
	}
	d["signals"] = sigs;

	Array funcs;
	for (const Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		const Function &func = E->get();
		Dictionary fd;
		fd["name"] = String(E->key());
		fd["function_id"] = func.function_id;
		fd["scroll"] = func.scroll;

		Array nodes;
		// Three elements per node: id, position, node. `_add_stored_function` picks them out by
		// index, so a change of order or count here needs the same change there.
		for (const Map<int, NodeData>::Element *F = func.nodes.front(); F; F = F->next()) {
			nodes.push_back(F->key());
			nodes.push_back(F->get().position);
			nodes.push_back(F->get().node);
		}
		fd["nodes"] = nodes;

		Array sequence;
		// Three elements per connection, in the argument order of `sequence_connect` after the
		// function name.
		for (const Set<SequenceConnection>::Element *F = func.sequence_connections.front(); F; F = F->next()) {
			sequence.push_back(int(F->get().from_node()));
			sequence.push_back(int(F->get().from_output()));
			sequence.push_back(int(F->get().to_node()));
		}
		fd["sequence_connections"] = sequence;

		Array data;
		// Four elements here, because a data connection also names the port it enters.
		for (const Set<DataConnection>::Element *F = func.data_connections.front(); F; F = F->next()) {
			data.push_back(int(F->get().from_node()));
			data.push_back(int(F->get().from_port()));
			data.push_back(int(F->get().to_node()));
			data.push_back(int(F->get().to_port()));
		}
		fd["data_connections"] = data;

		funcs.push_back(fd);
	}
	d["functions"] = funcs;
	d["is_tool_script"] = is_tool_script;
	// Marks the positions as already sharing one canvas. The loader tests only that the key is
	// present; without it, each save and reload would shift the graphs again.
	d["vs_unify"] = true;
	return d;
}

// ---- Reading ----

// A flat array of groups whose last group is incomplete: the whole groups are read and the
// rest is reported, never read past the end.
static int whole_groups(const Array &p_array, int p_group, const char *p_key) {
	// Integer division drops the remainder: 7 elements in groups of 3 give 2 groups, and since 2 *
	// 3 is not 7 the leftover is reported. An empty array gives 0 groups and no report.
	const int groups = p_array.size() / p_group;
	if (groups * p_group != p_array.size()) {
		report_error("_set_data", VS_FILE, __LINE__,
				"Condition \"" + String(p_key) + ".size() % " + String::from_int64(p_group) + " != 0\" is true.",
				String("The incomplete last entry is skipped."));
	}
	return groups;
}

// Rebuilds one function from its dictionary. `r_offset` and `r_previous` carry the layout from one
// call to the next, so for the old layout the result depends on the order in which functions are
// loaded.
void VisualScript::_add_stored_function(const Dictionary &p_function, bool p_legacy_layout, Vector2 &r_offset,
		Vector2 &r_previous) {
	const StringName name = p_function.get_or_nil("name");
	add_function(name);
	set_function_scroll(name, p_function.get_or_nil("scroll"));

	const Array nodes = p_function.get_or_nil("nodes");
	const int node_count = whole_groups(nodes, 3, "nodes");
	// The bounds below start from the first node, so there must be one. A function without nodes
	// leaves both running values as they were and takes up no room.
	const bool legacy = p_legacy_layout && node_count > 0;
	Vector2 offset;
	if (legacy) {
		// The graph moves along the diagonal by half the previous function's extent and
		// half its own; stored positions keep their own origin.
		Vector2 min = nodes[1];
		// Starting from a real node instead of zero keeps the origin out of the extent when all
		// nodes lie far from it.
		Vector2 max = min;
		for (int i = 0; i < node_count; i++) {
			const Vector2 p = nodes[i * 3 + 1];
			min.x = MIN(min.x, p.x);
			min.y = MIN(min.y, p.y);
			max.x = MAX(max.x, p.x);
			max.y = MAX(max.y, p.y);
		}
		const Vector2 size = max - min;
		// Example with two functions, starting at (-200, -200): a first extent of (400, 200) gives
		// the offset (0, -100). A second extent of (600, 100) then gives x = 200 + 0 + 300 = 500
		// and y = 100 - 100 + 50 = 50.
		r_offset.y = (r_previous.y * 0.5f + r_offset.y) + size.y * 0.5f;
		r_offset.x = (r_previous.x * 0.5f + r_offset.x) + size.x * 0.5f;
		offset = r_offset;
		// Stored only after the offset is computed, because the lines above still need the
		// preceding function's extent.
		r_previous = size;
	}
	for (int i = 0; i < node_count; i++) {
		// In the current layout the offset is still zero, so positions load exactly as stored.
		const Vector2 position = Vector2(nodes[i * 3 + 1]) + offset;
		const Ref<VisualScriptNode> node = Ref<VisualScriptNode>::from_variant(nodes[i * 3 + 2]);
		add_node(name, int(nodes[i * 3]), node, position);
	}

	const Array sequence = p_function.get_or_nil("sequence_connections");
	const int sequence_count = whole_groups(sequence, 3, "sequence_connections");
	for (int i = 0; i < sequence_count; i++) {
		sequence_connect(name, sequence[i * 3], sequence[i * 3 + 1], sequence[i * 3 + 2]);
	}

	const Array data = p_function.get_or_nil("data_connections");
	const int data_count = whole_groups(data, 4, "data_connections");
	for (int i = 0; i < data_count; i++) {
		data_connect(name, data[i * 4], data[i * 4 + 1], data[i * 4 + 2], data[i * 4 + 3]);
	}
}

// Replaces the script's contents with the stored form. Missing lists leave their part empty and a
// missing tool flag becomes false, but a missing base type keeps the present one.
void VisualScript::_set_data(const Dictionary &p_data) {
	// Emptying the maps under live instances would leave them pointing at discarded
	// records: the whole load is refused before anything changes.
	VS_FAIL_COND(instances.size());

	if (p_data.has("base_type")) {
		base_type = p_data.get_or_nil("base_type");
	}

	variables.clear();
	const Array vars = p_data.get_or_nil("variables");
	for (int i = 0; i < vars.size(); i++) {
		const Dictionary v = vars[i];
		const StringName name = v.get_or_nil("name");
		// The entry is created first because the setters that follow address it by name.
		add_variable(name);
		set_variable_info(name, v);
		set_variable_default_value(name, v.get_or_nil("default_value"));
		set_variable_export(name, v.has("export") && bool(v.get_or_nil("export")));
	}

	custom_signals.clear();
	const Array sigs = p_data.get_or_nil("signals");
	for (int i = 0; i < sigs.size(); i++) {
		const Dictionary cs = sigs[i];
		const StringName name = cs.get_or_nil("name");
		add_custom_signal(name);
		const Array args = cs.get_or_nil("arguments");
		const int arg_count = whole_groups(args, 2, "arguments");
		for (int j = 0; j < arg_count; j++) {
			// Pairs are stored name first while the call takes the type first, hence the crossed
			// indexes.
			custom_signal_add_argument(name, Variant::Type(int(args[j * 2 + 1])), args[j * 2], -1);
		}
	}

	const Array funcs = p_data.get_or_nil("functions");
	// The old nodes leave as remove_function lets them go: no connection to this script
	// and no owner entry may stay behind.
	for (Map<StringName, Function>::Element *E = functions.front(); E; E = E->next()) {
		_detach_nodes(E->get());
	}
	// Must follow the loop above, which reaches the old nodes through this map.
	functions.clear();

	const bool legacy_layout = !p_data.has("vs_unify");
	// The start moves back 100 units on both axes per function, so three functions begin at (-300,
	// -300). The product is formed in 64 bits, so it cannot overflow before the conversion to
	// float.
	const float start = float(int64_t(-100) * int64_t(funcs.size()));
	Vector2 offset(start, start);
	Vector2 previous;
	for (int i = 0; i < funcs.size(); i++) {
		_add_stored_function(funcs[i], legacy_layout, offset, previous);
	}

	is_tool_script = p_data.has("is_tool_script") && bool(p_data.get_or_nil("is_tool_script"));
}
