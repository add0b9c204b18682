/*
 * Implements the built-in nodes of visual script graphs, each as a pair: a graph node that
 * describes ports and settings, and a run-time node whose step turns input values into output
 * values. create_instance copies settings and counts into the run-time node, so later edits of
 * those reach new instances and not existing ones. A step reports failure through r_error and
 * r_error_str; its return value is the sequence port to leave by, 0 here except where a custom
 * node's script answers. register_visual_script_nodes finally enters a creator function per path
 * name in the language's registry.
 */
#include "modules/visual_script/visual_script_nodes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/global_constants.h"
#include "core/os/input.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "core/translation.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"

// ---- VisualScriptFunction ----

String visual_script_type_list_hint(const char *p_nil_name) {
	// Entry number i must be type number i, because an enum property stores the position picked
	// from this list as the type. Position 0 is nil, whose label the caller chooses; the constant
	// nodes, for example, pass "Null".
	String hint = p_nil_name;
	for (int i = 1; i < Variant::VARIANT_MAX; i++) {
		hint += "," + Variant::get_type_name(i);
	}
	return hint;
}

namespace {

// The port number of "<side>_<N>/<field>" as a 0-based index, and the field (empty
// without a "/").
void parse_numbered_property(const String &p_name, int &r_index, String &r_field) {
	// For "argument_3/type" the underscore is at 8 and the slash at 10, so the number text is "3",
	// the index 2 and the field "type". A number of 0 gives index -1, which the range checks of
	// the callers refuse.
	const int underscore = p_name.find("_");
	const int slash = p_name.find("/", underscore + 1);
	const int number_end = slash < 0 ? p_name.length() : slash;
	r_index = p_name.substr(underscore + 1, number_end - underscore - 1).to_int() - 1;
	r_field = slash < 0 ? String() : p_name.field_at_char('/', 1);
}

String argument_property(int p_index, const char *p_field) {
	// The inverse of parse_numbered_property: index 0 with "name" becomes "argument_1/name". Names
	// count from 1 while the code counts from 0.
	return "argument_" + String::from_int64(p_index + 1) + "/" + p_field;
}

} // namespace

bool VisualScriptFunction::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	// Tested before the "argument_" prefix further down, which this name also begins with; there
	// it would be read as an argument number and refused.
	if (name == "argument_count") {
		const int new_count = p_value;
		// An unchanged count is accepted without a signal, so setting the same value again does
		// not make listeners rebuild the ports.
		if (new_count == arguments.size()) {
			return true;
		}
		// A count outside the property's range would ask the vector for a negative or
		// unbounded size: refused whole, the arguments stay as they were.
		if (new_count < 0 || new_count > MAX_ARGUMENTS) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"new_count < 0 || new_count > MAX_ARGUMENTS\" is true.");
			return true;
		}
		// Arguments that stay keep their name and type. Growing from 1 to 3 adds "arg2" and
		// "arg3"; shrinking drops arguments from the end and the loop below does not run.
		const int old_count = arguments.size();
		arguments.resize(new_count);
		Argument *args = arguments.ptrw();
		for (int i = old_count; i < arguments.size(); i++) {
			args[i] = Argument();
			args[i].name = "arg" + String::from_int64(i + 1);
		}
		ports_changed_notify();
		return true;
	}
	if (name.begins_with("argument_")) {
		int idx;
		String what;
		parse_numbered_property(name, idx, what);
		// An argument entry is accepted once the count covers it, so argument_count has to be set
		// before the numbered entries. The property list gives them in that order.
		ERR_FAIL_INDEX_V(idx, arguments.size(), false);
		if (what == "type") {
			arguments.ptrw()[idx].type = Variant::Type(int(p_value));
			ports_changed_notify();
			return true;
		}
		if (what == "name") {
			arguments.ptrw()[idx].name = p_value;
			ports_changed_notify();
			return true;
		}
	}
	// The stack and rpc settings do not describe ports, so they are stored without the ports
	// signal; the sequenced flag below does send it.
	if (name == "stack/stackless") {
		stack_less = p_value;
		return true;
	}
	if (name == "stack/size") {
		// Stored as given; the range of the property only guides editors.
		stack_size = p_value;
		return true;
	}
	if (name == "rpc/mode") {
		rpc_mode = p_value;
		return true;
	}
	if (name == "sequenced/sequenced") {
		sequenced = p_value;
		ports_changed_notify();
		return true;
	}
	return false;
}

bool VisualScriptFunction::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "argument_count") {
		r_ret = arguments.size();
		return true;
	}
	if (name.begins_with("argument_")) {
		int idx;
		String what;
		parse_numbered_property(name, idx, what);
		// Checked as in _set: a number beyond the current arguments is reported and the property
		// counts as not found.
		ERR_FAIL_INDEX_V(idx, arguments.size(), false);
		if (what == "type") {
			r_ret = int(arguments[idx].type);
			return true;
		}
		if (what == "name") {
			r_ret = arguments[idx].name;
			return true;
		}
	}
	if (name == "stack/stackless") {
		r_ret = stack_less;
		return true;
	}
	if (name == "stack/size") {
		r_ret = stack_size;
		return true;
	}
	if (name == "rpc/mode") {
		r_ret = rpc_mode;
		return true;
	}
	if (name == "sequenced/sequenced") {
		r_ret = sequenced;
		return true;
	}
	return false;
}

void VisualScriptFunction::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "argument_count", PROPERTY_HINT_RANGE, "0,256"));
	// The type list is the same for every argument, so it is built once, and not at all when there
	// is nothing to list.
	const String types = arguments.size() ? visual_script_type_list_hint() : String();
	for (int i = 0; i < arguments.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::INT, argument_property(i, "type"), PROPERTY_HINT_ENUM, types));
		p_list->push_back(PropertyInfo(Variant::STRING, argument_property(i, "name")));
	}
	p_list->push_back(PropertyInfo(Variant::BOOL, "sequenced/sequenced"));
	// A stackless function does not list its stack size. _get and _set still answer to the name,
	// so a stored size is not lost when the flag is switched.
	if (!stack_less) {
		p_list->push_back(PropertyInfo(Variant::INT, "stack/size", PROPERTY_HINT_RANGE, "1,100000"));
	}
	p_list->push_back(PropertyInfo(Variant::BOOL, "stack/stackless"));
	// The mode is stored as the position in this list, so the order of the names must not change:
	// 0 is Disabled, 1 is Remote, and so on.
	p_list->push_back(PropertyInfo(Variant::INT, "rpc/mode", PROPERTY_HINT_ENUM,
			"Disabled,Remote,Master,Puppet,Remote Sync,Master Sync,Puppet Sync"));
}

String VisualScriptFunction::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptFunction::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	// Asking is an error for any index: the arguments of a function appear in the graph as output
	// ports, which the next method describes.
	ERR_FAIL_V(PropertyInfo());
}

PropertyInfo VisualScriptFunction::get_output_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, arguments.size(), PropertyInfo());
	const Argument &arg = arguments[p_idx];
	// The port is built from the argument's type, name and hints; the other fields keep the
	// defaults of an empty PropertyInfo.
	PropertyInfo out;
	out.type = arg.type;
	out.name = arg.name;
	out.hint = arg.hint;
	out.hint_string = arg.hint_string;
	return out;
}

String VisualScriptFunction::get_argument_name(int p_argidx) const {
	ERR_FAIL_INDEX_V(p_argidx, arguments.size(), String());
	return arguments[p_argidx].name;
}

Variant::Type VisualScriptFunction::get_argument_type(int p_argidx) const {
	ERR_FAIL_INDEX_V(p_argidx, arguments.size(), Variant::NIL);
	return arguments[p_argidx].type;
}

VisualScriptNodeInstance *VisualScriptFunction::create_instance(VisualScriptInstance *p_instance) {
	// The node comes from the instance's own memory block while that instance is being wired and
	// from the heap otherwise, so the way to free it depends on where it was made.
	VisualScriptNodeInstanceFunction *instance = make_node_instance<VisualScriptNodeInstanceFunction>(p_instance);
	instance->node = this;
	instance->instance = p_instance;
	// The count is taken once. The step relies on it for the length of both its input and its
	// output table.
	instance->argument_count = arguments.size();
	return instance;
}

// ---- VisualScriptNodeInstanceFunction ----

int VisualScriptNodeInstanceFunction::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	// Here the inputs are the values the function was called with. They are handed on one to one,
	// without conversion to the declared argument types: argument 0 goes to output port 0.
	for (int i = 0; i < argument_count; i++) {
		*p_outputs[i] = *p_inputs[i];
	}
	return 0;
}

// ---- Shared by the node classes below ----

namespace {

// Made on first use: a program that never asks for a port (another tool in the same
// binary) then never makes, nor destroys at exit, a name of the name table.
const PropertyInfo &empty_port() {
	static const PropertyInfo port;
	return port;
}

PropertyInfo typed_port(Variant::Type p_type, const String &p_name) {
	return PropertyInfo(p_type, p_name);
}

} // namespace

// ---- VisualScriptLists ----

namespace {

// Side "input", index 0 and field "type" give "input_1/type", which parse_numbered_property takes
// apart again into index 0 and "type".
String port_property(const char *p_side, int p_index, const char *p_field) {
	return String(p_side) + "_" + String::from_int64(p_index + 1) + "/" + p_field;
}

// One side's "<side>_count" and "<side>_<N>/type|name" entries.
void list_port_properties(const char *p_side, const Vector<VisualScriptLists::Port> &p_ports, List<PropertyInfo> *p_list) {
	// The count comes before the numbered entries, so that whoever restores the properties in this
	// order has the ports in place before naming them. The range given here is a hint; _set does
	// the refusing, by MAX_PORTS.
	p_list->push_back(PropertyInfo(Variant::INT, String(p_side) + "_count", PROPERTY_HINT_RANGE, "0,256"));
	const String types = p_ports.size() ? visual_script_type_list_hint() : String();
	for (int i = 0; i < p_ports.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::INT, port_property(p_side, i, "type"), PROPERTY_HINT_ENUM, types));
		p_list->push_back(PropertyInfo(Variant::STRING, port_property(p_side, i, "name")));
	}
}

PropertyInfo port_info(const VisualScriptLists::Port &p_port) {
	return PropertyInfo(p_port.type, p_port.name);
}

} // namespace

void VisualScriptLists::register_methods() {
	// Only methods are bound. The ports themselves are stored through the numbered names that
	// _get_property_list makes up, as their number varies from node to node.
	ClassDB::bind_method("add_input_data_port", &VisualScriptLists::add_input_data_port);
	ClassDB::bind_method("set_input_data_port_name", &VisualScriptLists::set_input_data_port_name);
	ClassDB::bind_method("set_input_data_port_type", &VisualScriptLists::set_input_data_port_type);
	ClassDB::bind_method("remove_input_data_port", &VisualScriptLists::remove_input_data_port);
	ClassDB::bind_method("add_output_data_port", &VisualScriptLists::add_output_data_port);
	ClassDB::bind_method("set_output_data_port_name", &VisualScriptLists::set_output_data_port_name);
	ClassDB::bind_method("set_output_data_port_type", &VisualScriptLists::set_output_data_port_type);
	ClassDB::bind_method("remove_output_data_port", &VisualScriptLists::remove_output_data_port);
}

bool VisualScriptLists::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	// One row for each side, so inputs and outputs run through the same code. The row ties the
	// property names to the vector they change and to the permission that the node's flags give.
	struct Side {
		const char *count;
		const char *prefix;
		bool editable;
		Vector<Port> *ports;
	};
	const Side sides[2] = { { "input_count", "input_", is_input_port_editable(), &inputports },
		{ "output_count", "output_", is_output_port_editable(), &outputports } };
	for (const Side &side : sides) {
		// A side the node class keeps fixed is skipped, so its names fall through to the final
		// false as unknown properties.
		if (!side.editable) {
			continue;
		}
		Vector<Port> &ports = *side.ports;
		// The count name also begins with the side's prefix, so it has to be tested first.
		if (name == side.count) {
			const int new_count = p_value;
			if (new_count == ports.size()) {
				return true;
			}
			// Refused whole, without a notification: the ports stay as they were.
			ERR_FAIL_COND_V(new_count < 0 || new_count > MAX_PORTS, true);
			// Ports below the old count keep their name and type; new ones are reset and called
			// "arg" with their number, so going from 2 to 3 adds "arg3".
			const int old_count = ports.size();
			ports.resize(new_count);
			Port *w = ports.ptrw();
			for (int i = old_count; i < new_count; i++) {
				w[i] = Port();
				w[i].name = "arg" + String::from_int64(i + 1);
			}
			ports_changed_notify();
			return true;
		}
		if (name.begins_with(side.prefix)) {
			int idx;
			String what;
			parse_numbered_property(name, idx, what);
			// Both branches make the same test. They are apart so that the report quotes the
			// vector that was really too short.
			if (side.ports == &inputports) {
				ERR_FAIL_INDEX_V(idx, inputports.size(), false);
			} else {
				ERR_FAIL_INDEX_V(idx, outputports.size(), false);
			}
			if (what == "type") {
				ports.ptrw()[idx].type = Variant::Type(int(p_value));
				ports_changed_notify();
				return true;
			}
			if (what == "name") {
				ports.ptrw()[idx].name = p_value;
				ports_changed_notify();
				return true;
			}
		}
	}
	if (name == "sequenced/sequenced") {
		sequenced = p_value;
		ports_changed_notify();
		return true;
	}
	// Also reached by a numbered name whose field is neither type nor name, after its index has
	// passed the range check.
	return false;
}

bool VisualScriptLists::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	struct Side {
		const char *count;
		const char *prefix;
		bool editable;
		const Vector<Port> *ports;
	};
	// The same two rows as in _set, with read-only vectors. Both tables must agree, or a property
	// could be written and not read back.
	const Side sides[2] = { { "input_count", "input_", is_input_port_editable(), &inputports },
		{ "output_count", "output_", is_output_port_editable(), &outputports } };
	for (const Side &side : sides) {
		if (!side.editable) {
			continue;
		}
		const Vector<Port> &ports = *side.ports;
		if (name == side.count) {
			r_ret = ports.size();
			return true;
		}
		if (name.begins_with(side.prefix)) {
			int idx;
			String what;
			parse_numbered_property(name, idx, what);
			// An index past the ports is reported with the name of its own side, as in _set.
			if (side.ports == &inputports) {
				ERR_FAIL_INDEX_V(idx, inputports.size(), false);
			} else {
				ERR_FAIL_INDEX_V(idx, outputports.size(), false);
			}
			if (what == "type") {
				r_ret = int(ports[idx].type);
				return true;
			}
			if (what == "name") {
				r_ret = ports[idx].name;
				return true;
			}
		}
	}
	if (name == "sequenced/sequenced") {
		r_ret = sequenced;
		return true;
	}
	return false;
}

void VisualScriptLists::_get_property_list(List<PropertyInfo> *p_list) const {
	// Lists a side under the same permission that _set and _get test. Listing a fixed side would
	// offer names that both of them turn down.
	if (is_input_port_editable()) {
		list_port_properties("input", inputports, p_list);
	}
	if (is_output_port_editable()) {
		list_port_properties("output", outputports, p_list);
	}
	p_list->push_back(PropertyInfo(Variant::BOOL, "sequenced/sequenced"));
}

String VisualScriptLists::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptLists::get_input_value_port_info(int p_idx) const {
	// The ports in the vector are the whole truth here: a subclass with a fixed port, such as the
	// array composer's output, overrides the method instead.
	ERR_FAIL_INDEX_V(p_idx, inputports.size(), PropertyInfo());
	return port_info(inputports[p_idx]);
}

PropertyInfo VisualScriptLists::get_output_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, outputports.size(), PropertyInfo());
	return port_info(outputports[p_idx]);
}

void VisualScriptLists::add_input_data_port(int p_type, const String &p_name, int p_index) {
	// These methods are bound for all nodes of the family, so a call on a node with fixed inputs
	// is quietly ignored instead of reported.
	if (!is_input_port_editable()) {
		return;
	}
	Port port;
	port.name = p_name;
	port.type = Variant::Type(p_type);
	// A negative index appends. Any other index inserts before the port now there, so with ports x
	// and y, index 0 puts the new one first.
	if (p_index < 0) {
		inputports.push_back(port);
	} else {
		inputports.insert(p_index, port);
	}
	ports_changed_notify();
}

void VisualScriptLists::set_input_data_port_name(int p_idx, const String &p_name) {
	// Renaming has its own permission, apart from adding and removing: a node may let ports come
	// and go while it keeps their names.
	if (!is_input_port_name_editable()) {
		return;
	}
	ERR_FAIL_INDEX(p_idx, inputports.size());
	inputports.ptrw()[p_idx].name = p_name;
	ports_changed_notify();
}

void VisualScriptLists::set_input_data_port_type(int p_idx, int p_type) {
	// The type, too, has a permission of its own. The permission is tested before the index, so a
	// fixed node ignores even a wrong index without a report.
	if (!is_input_port_type_editable()) {
		return;
	}
	ERR_FAIL_INDEX(p_idx, inputports.size());
	inputports.ptrw()[p_idx].type = Variant::Type(p_type);
	ports_changed_notify();
}

void VisualScriptLists::remove_input_data_port(int p_argidx) {
	if (!is_input_port_editable()) {
		return;
	}
	ERR_FAIL_INDEX(p_argidx, inputports.size());
	// Ports after the removed one move down by one number. Listeners learn of it from the signal
	// and have to read the ports again.
	inputports.remove(p_argidx);
	ports_changed_notify();
}

void VisualScriptLists::add_output_data_port(int p_type, const String &p_name, int p_index) {
	// The output side repeats the rules of the input side, with its own permission: a node can
	// allow new inputs and refuse new outputs, as the array composer does.
	if (!is_output_port_editable()) {
		return;
	}
	Port port;
	port.name = p_name;
	port.type = Variant::Type(p_type);
	// As for inputs, a negative index means the end of the list and index 0 the front.
	if (p_index < 0) {
		outputports.push_back(port);
	} else {
		outputports.insert(p_index, port);
	}
	ports_changed_notify();
}

void VisualScriptLists::set_output_data_port_name(int p_idx, const String &p_name) {
	// Without the permission the call ends here, with no report and no signal.
	if (!is_output_port_name_editable()) {
		return;
	}
	ERR_FAIL_INDEX(p_idx, outputports.size());
	outputports.ptrw()[p_idx].name = p_name;
	ports_changed_notify();
}

void VisualScriptLists::set_output_data_port_type(int p_idx, int p_type) {
	// Changes the declared type of the port. No value is converted here; listeners of the signal
	// read the new type from the port description.
	if (!is_output_port_type_editable()) {
		return;
	}
	ERR_FAIL_INDEX(p_idx, outputports.size());
	outputports.ptrw()[p_idx].type = Variant::Type(p_type);
	ports_changed_notify();
}

void VisualScriptLists::remove_output_data_port(int p_argidx) {
	if (!is_output_port_editable()) {
		return;
	}
	// The index is checked before removal, so a wrong one is reported and neither changes the
	// ports nor sends the signal.
	ERR_FAIL_INDEX(p_argidx, outputports.size());
	outputports.remove(p_argidx);
	ports_changed_notify();
}

// ---- VisualScriptComposeArray ----

VisualScriptComposeArray::VisualScriptComposeArray() {
	flags = 8; // inputs added and removed; names, types and outputs fixed
	sequenced = false;
}

PropertyInfo VisualScriptComposeArray::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// There is one output whatever the inputs are, so the index is not looked at.
	return typed_port(Variant::ARRAY, "out");
}

VisualScriptNodeInstance *VisualScriptComposeArray::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptComposeArrayNode *instance = make_node_instance<VisualScriptComposeArrayNode>(p_instance);
	// The number of inputs is fixed when the instance is made; the step reads exactly this many
	// entries of its input table.
	instance->input_count = inputports.size();
	return instance;
}

int VisualScriptComposeArrayNode::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	// Without inputs the output is still a new Array: never a value an earlier pass left.
	Array array;
	for (int i = 0; i < input_count; i++) {
		// Each input becomes one element, in port order. An input that is itself an Array is added
		// as a single element: 1 and [2, 3] give [1, [2, 3]].
		array.push_back(*p_inputs[i]);
	}
	*p_outputs[0] = array;
	return 0;
}

// ---- VisualScriptOperator ----

namespace {

struct OperatorInfo {
	// The display name serves the property's enum list and the error texts, so it must not contain
	// a comma, which separates the entries of that list.
	const char *display_name;
	// Wide characters, because several captions use signs outside ASCII; get_caption converts them
	// one by one.
	const char32_t *caption;
	int inputs;
	// NIL: the node's declared type.
	Variant::Type a;
	// One-operand rows fill this in as well, since the port description of B can be asked for even
	// there.
	Variant::Type b;
	Variant::Type out;
};

// An entry of this value stands for "whatever type the node was set to"; or_typed puts that type
// in.
constexpr Variant::Type T_ANY = Variant::NIL;

// Indexed directly by Variant::Operator, so the rows must stand in the order of that enumeration.
// A missing row would shift the meaning of those after it and leave the last one with null names.
const OperatorInfo operator_table[Variant::OP_MAX] = {
	{ "Are Equal", U"A = B", 2, T_ANY, T_ANY, Variant::BOOL },
	{ "Are Not Equal", U"A \u2260 B", 2, T_ANY, T_ANY, Variant::BOOL },
	{ "Less Than", U"A < B", 2, T_ANY, T_ANY, Variant::BOOL },
	{ "Less Than or Equal", U"A \u2264 B", 2, T_ANY, T_ANY, Variant::BOOL },
	{ "Greater Than", U"A > B", 2, T_ANY, T_ANY, Variant::BOOL },
	{ "Greater Than or Equal", U"A \u2265 B", 2, T_ANY, T_ANY, Variant::BOOL },
	{ "Add", U"A + B", 2, T_ANY, T_ANY, T_ANY },
	{ "Subtract", U"A - B", 2, T_ANY, T_ANY, T_ANY },
	{ "Multiply", U"A \u00D7 B", 2, T_ANY, T_ANY, T_ANY },
	{ "Divide", U"A \u00F7 B", 2, T_ANY, T_ANY, T_ANY },
	{ "Negate", U"\u00AC A", 1, T_ANY, T_ANY, T_ANY },
	{ "Positive", U"+ A", 1, T_ANY, T_ANY, T_ANY },
	{ "Remainder", U"A mod B", 2, Variant::INT, Variant::INT, Variant::INT },
	{ "Concatenate", U"A .. B", 2, Variant::STRING, Variant::STRING, Variant::STRING },
	{ "Bit Shift Left", U"A << B", 2, Variant::INT, Variant::INT, Variant::INT },
	{ "Bit Shift Right", U"A >> B", 2, Variant::INT, Variant::INT, Variant::INT },
	{ "Bit And", U"A & B", 2, Variant::INT, Variant::INT, Variant::INT },
	{ "Bit Or", U"A | B", 2, Variant::INT, Variant::INT, Variant::INT },
	{ "Bit Xor", U"A ^ B", 2, Variant::INT, Variant::INT, Variant::INT },
	{ "Bit Negate", U"~A", 1, Variant::INT, Variant::INT, Variant::INT },
	{ "And", U"A and B", 2, Variant::BOOL, Variant::BOOL, Variant::BOOL },
	{ "Or", U"A or B", 2, Variant::BOOL, Variant::BOOL, Variant::BOOL },
	{ "Xor", U"A xor B", 2, Variant::BOOL, Variant::BOOL, Variant::BOOL },
	{ "Not", U"not A", 1, Variant::BOOL, Variant::BOOL, Variant::BOOL },
	{ "In", U"A in B", 2, T_ANY, T_ANY, Variant::BOOL },
};

Variant::Type or_typed(Variant::Type p_type, Variant::Type p_typed) {
	// With the node set to INT, Less Than has INT operands and a BOOL result, as its row fixes the
	// result; Add is INT throughout. With the node left at nil, the open entries stay untyped.
	return p_type == T_ANY ? p_typed : p_type;
}

String operator_names_hint() {
	String hint;
	// The position in this list is the operator's number, which is what the "operator" property
	// stores.
	for (int i = 0; i < Variant::OP_MAX; i++) {
		if (i > 0) {
			hint += ",";
		}
		hint += operator_table[i].display_name;
	}
	return hint;
}

} // namespace

String VisualScriptOperator::get_display_name(Variant::Operator p_op) {
	ERR_FAIL_INDEX_V(p_op, Variant::OP_MAX, String());
	return operator_table[p_op].display_name;
}

bool VisualScriptOperator::is_unary(Variant::Operator p_op) {
	// A number outside the table is simply not unary and gets no report, while get_display_name
	// does report it.
	return p_op >= 0 && p_op < Variant::OP_MAX && operator_table[p_op].inputs == 1;
}

void VisualScriptOperator::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_operator", &VisualScriptOperator::set_operator);
	ClassDB::bind_method("get_operator", &VisualScriptOperator::get_operator);
	ClassDB::bind_method("set_typed", &VisualScriptOperator::set_typed);
	ClassDB::bind_method("get_typed", &VisualScriptOperator::get_typed);
	// The operator list comes from the table, so a renamed row shows up in the property without a
	// change here.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "operator", PROPERTY_HINT_ENUM, operator_names_hint()),
			"set_operator", "get_operator");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()), "set_typed",
			"get_typed");
}

String VisualScriptOperator::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptOperator::get_input_value_port_info(int p_idx) const {
	// Also asked for B on a one-input operator: the table answers it all the same.
	ERR_FAIL_INDEX_V(p_idx, 2, PropertyInfo());
	// The operator can index the table unchecked, because set_operator lets no number outside it
	// through.
	const OperatorInfo &info = operator_table[op];
	return typed_port(or_typed(p_idx == 0 ? info.a : info.b, typed), p_idx == 0 ? "A" : "B");
}

PropertyInfo VisualScriptOperator::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The result port carries no name. Comparisons and logic give BOOL whatever the node's type
	// is; arithmetic such as Add gives the node's type.
	return typed_port(or_typed(operator_table[op].out, typed), String());
}

String VisualScriptOperator::get_caption() const {
	String caption;
	// Copied up to the terminating zero. The signs in the table all have codes below 0x10000, so
	// each one fits a single 16-bit unit.
	for (const char32_t *c = operator_table[op].caption; *c; c++) {
		caption += CharType(*c);
	}
	return caption;
}

VisualScriptNodeInstance *VisualScriptOperator::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptNodeInstanceOperator *instance = make_node_instance<VisualScriptNodeInstanceOperator>(p_instance);
	// Decided once, so the step knows whether a second input exists without asking the graph node.
	instance->unary = get_input_value_port_count() == 1;
	instance->op = op;
	return instance;
}

void VisualScriptOperator::set_operator(int p_op) {
	// Every table of the class is indexed by the operator: one outside them is refused.
	ERR_FAIL_INDEX(p_op, Variant::OP_MAX);
	// Choosing the operator already set sends no signal.
	if (p_op == op) {
		return;
	}
	op = Variant::Operator(p_op);
	ports_changed_notify();
}

void VisualScriptOperator::set_typed(int p_type) {
	// Like set_operator, this keeps quiet when nothing changes. The type affects the port
	// descriptions alone: the run-time node gets no copy of it.
	if (p_type == typed) {
		return;
	}
	typed = Variant::Type(p_type);
	ports_changed_notify();
}

namespace {

// The report of an operator that does not apply; out of the step, which is made on every
// pass.
__attribute__((noinline, cold)) int operator_failed(Variant::Operator p_op, bool p_unary, const Variant &p_a,
		const Variant &p_b, const Variant &p_result, Variant::CallError &r_error, String &r_error_str) {
	// The text has three sources, tried in order: a String the evaluation left in the result, then
	// the operator's name with one operand type, then the name with both. A failed Subtract
	// without a message of its own begins with "Subtract: Invalid arguments: A: ", in the tool's
	// language.
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	if (p_result.get_type() == Variant::STRING) {
		r_error_str = p_result;
	} else if (p_unary) {
		r_error_str = String(operator_table[p_op].display_name) + tool_tr(": Invalid argument of type: ") +
				Variant::get_type_name(p_a.get_type());
	} else {
		r_error_str = String(operator_table[p_op].display_name) + tool_tr(": Invalid arguments: ") + "A: " +
				Variant::get_type_name(p_a.get_type()) + "  B: " + Variant::get_type_name(p_b.get_type());
	}
	return 0;
}

} // namespace

int VisualScriptNodeInstanceOperator::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	// Stands in for the missing second operand. It is static so that no new empty value has to be
	// made on each pass.
	static const Variant nil;
	const Variant &a = *p_inputs[0];
	// For a one-operand operator the second entry of the input table is not read, as the node has
	// no such port.
	const Variant &b = unary ? nil : *p_inputs[1];
	// The result starts empty, so a String in it after a failure is the evaluation's own
	// message, never a value an earlier pass left in the slot. It is made in the output
	// itself unless that is also an input.
	bool valid;
	Variant &out = *p_outputs[0];
	// If the output slot is also an operand, clearing it first would destroy that operand before
	// it is used. The other branch therefore works in a temporary.
	if (&out != &a && &out != &b) {
		out = Variant();
		Variant::apply_operator(op, a, b, out, valid);
	} else {
		Variant result;
		Variant::apply_operator(op, a, b, result, valid);
		// Stored after a failure too, so that operator_failed finds the evaluation's message in
		// the output in both branches.
		out = result;
	}
	if (likely(valid)) {
		return 0;
	}
	return operator_failed(op, unary, a, b, out, r_error, r_error_str);
}

// ---- VisualScriptSelect ----

void VisualScriptSelect::register_methods() {
	ClassDB::bind_method("set_typed", &VisualScriptSelect::set_typed);
	ClassDB::bind_method("get_typed", &VisualScriptSelect::get_typed);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()),
			"set_typed", "get_typed");
}

String VisualScriptSelect::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptSelect::get_input_value_port_info(int p_idx) const {
	// Port 0 is the condition, 1 the value for true and 2 the value for false; the step relies on
	// the same order.
	if (p_idx == 0) {
		return typed_port(Variant::BOOL, "cond");
	}
	return typed_port(typed, p_idx == 1 ? "a" : "b");
}

PropertyInfo VisualScriptSelect::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The output has the type declared for a and b, since it is one of the two passed on.
	return typed_port(typed, "out");
}

VisualScriptNodeInstance *VisualScriptSelect::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	// Nothing is copied into the run-time node: the type is there for the port descriptions, and
	// the step passes values on as they are.
	return make_node_instance<VisualScriptNodeInstanceSelect>(p_instance);
}

void VisualScriptSelect::set_typed(int p_type) {
	// The same type again is no change and is not announced.
	if (p_type == typed) {
		return;
	}
	typed = Variant::Type(p_type);
	ports_changed_notify();
}

// Copies one of the two values by the condition: with 0 or an empty text the output is b, with 2
// it is a. The value not chosen is ignored, whatever its type.
int VisualScriptNodeInstanceSelect::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	// Any value but its type's zero is true: the String "false" among them.
	*p_outputs[0] = p_inputs[0]->is_zero() ? *p_inputs[2] : *p_inputs[1];
	return 0;
}

// ---- VisualScriptVariableGet, VisualScriptVariableSet ----

namespace {

// The get and the set node have the same single setting, so one template binds it for both. The
// class must offer set_variable and get_variable.
template <class T>
void register_variable_node_methods() {
	ClassDB::bind_method("set_variable", &T::set_variable);
	ClassDB::bind_method("get_variable", &T::get_variable);
	ClassDB::add_property(T::get_class_static(), PropertyInfo(Variant::STRING, "var_name"), "set_variable", "get_variable");
}

// The port under p_name, typed after the script's declaration of the variable.
PropertyInfo variable_port_info(const VisualScriptNode *p_node, const StringName &p_variable, const String &p_name) {
	// The port starts untyped and stays so when the node is in no script or the script has no such
	// variable. A variable removed from under its node thus leaves a usable port description and
	// no error.
	PropertyInfo info(Variant::NIL, p_name);
	Ref<VisualScript> script = p_node->get_visual_script();
	if (script.is_valid() && script->has_variable(p_variable)) {
		// Type and hints follow the declaration, but the port keeps the name it was given, "value"
		// or "set", and not that of the variable.
		const PropertyInfo declared = script->get_variable_info(p_variable);
		info.type = declared.type;
		info.hint = declared.hint;
		info.hint_string = declared.hint_string;
	}
	return info;
}

// "var_name" offers the script's variables.
void validate_variable_property(const VisualScriptNode *p_node, PropertyInfo &p_property) {
	// Called for each property of the node; those other than the variable's name pass through
	// untouched.
	if (p_property.name != "var_name") {
		return;
	}
	Ref<VisualScript> script = p_node->get_visual_script();
	// Without a script there is nothing to offer, and the property stays a plain text field.
	if (script.is_null()) {
		return;
	}
	List<StringName> variables;
	script->get_variable_list(&variables);
	p_property.hint = PROPERTY_HINT_ENUM;
	p_property.hint_string = String();
	for (const List<StringName>::Element *E = variables.front(); E; E = E->next()) {
		// The separator goes in once the text holds something, so there is none before the first
		// name. The names arrive sorted from get_variable_list.
		if (!p_property.hint_string.empty()) {
			p_property.hint_string += ",";
		}
		p_property.hint_string += String(E->get());
	}
}


} // namespace

void VisualScriptVariableGet::register_methods() {
	register_variable_node_methods<VisualScriptVariableGet>();
}

void VisualScriptVariableGet::validate_property(PropertyInfo &p_property) const {
	validate_variable_property(this, p_property);
}

String VisualScriptVariableGet::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptVariableGet::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	// Reading a variable takes no input, so any index gets the empty description.
	return empty_port();
}

PropertyInfo VisualScriptVariableGet::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// Looked up anew at each call, so a changed declaration of the variable shows in the port
	// without any change to this node.
	return variable_port_info(this, variable, "value");
}

VisualScriptNodeInstance *VisualScriptVariableGet::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceVariableGet *instance = make_node_instance<VisualScriptNodeInstanceVariableGet>(p_instance);
	instance->node = this;
	instance->instance = p_instance;
	instance->variable = variable;
	// The variable is searched by name once, here, and the step then reads through the pointer.
	// That holds as long as the instance does not move its variables. The pointer is null when
	// there is no instance or no such variable.
	instance->value = p_instance ? p_instance->find_variable(variable) : nullptr;
	return instance;
}

void VisualScriptVariableGet::set_variable(const StringName &p_variable) {
	// The signal is sent if the name really changes, since the port's type depends on which
	// variable is named.
	set_notifying(variable, p_variable, this);
}

void VisualScriptVariableSet::register_methods() {
	register_variable_node_methods<VisualScriptVariableSet>();
}

void VisualScriptVariableSet::validate_property(PropertyInfo &p_property) const {
	validate_variable_property(this, p_property);
}

String VisualScriptVariableSet::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptVariableSet::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	// The one input is typed like the variable, so the graph can show what should be connected.
	// The step itself does not enforce that type.
	return variable_port_info(this, variable, "set");
}

PropertyInfo VisualScriptVariableSet::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// A set node gives nothing back, unlike the set node for local variables, which also has an
	// output.
	return empty_port();
}

VisualScriptNodeInstance *VisualScriptVariableSet::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceVariableSet *instance = make_node_instance<VisualScriptNodeInstanceVariableSet>(p_instance);
	instance->node = this;
	instance->instance = p_instance;
	// The name is kept beside the pointer for the error text, in which a null pointer alone could
	// not say what was missing.
	instance->variable = variable;
	instance->value = p_instance ? p_instance->find_variable(variable) : nullptr;
	return instance;
}

void VisualScriptVariableSet::set_variable(const StringName &p_variable) {
	set_notifying(variable, p_variable, this);
}

namespace {

// A member the script does not have; out of the steps, which are made on every pass.
__attribute__((noinline, cold)) int missing_member(const char *p_text, const StringName &p_variable,
		Variant::CallError &r_error, String &r_error_str) {
	// Builds one text for both nodes: for a variable called speed the get node says "VariableGet
	// not found in script: 'speed'", with the first part translated.
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	r_error_str = tool_tr(p_text) + "'" + String(p_variable) + "'";
	return 0;
}

} // namespace

int VisualScriptNodeInstanceVariableGet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	// The missing variable was already known when the instance was made. It is reported here so
	// that the error belongs to the step that needs the value.
	if (unlikely(!value)) {
		return missing_member("VariableGet not found in script: ", variable, r_error, r_error_str);
	}
	*p_outputs[0] = *value;
	return 0;
}

int VisualScriptNodeInstanceVariableSet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_outputs;
	(void)p_start_mode;
	(void)p_working_mem;
	// After this test the input is stored as it comes, without conversion to the variable's
	// declared type.
	if (unlikely(!value)) {
		return missing_member("VariableSet not found in script: ", variable, r_error, r_error_str);
	}
	*value = *p_inputs[0];
	return 0;
}

// ---- VisualScriptLocalVar, VisualScriptLocalVarSet ----

namespace {

// Shared by the node that reads a local variable and the one that writes it. Each stores its own
// name and type, so changing one of them does not change the other.
template <class T>
void register_local_var_methods() {
	const StringName cls = T::get_class_static();
	ClassDB::bind_method("set_var_name", &T::set_var_name);
	ClassDB::bind_method("get_var_name", &T::get_var_name);
	ClassDB::bind_method("set_var_type", &T::set_var_type);
	ClassDB::bind_method("get_var_type", &T::get_var_type);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "var_name"), "set_var_name", "get_var_name");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()), "set_var_type",
			"get_var_type");
}

} // namespace

void VisualScriptLocalVar::register_methods() {
	register_local_var_methods<VisualScriptLocalVar>();
}

String VisualScriptLocalVar::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptLocalVar::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptLocalVar::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The output is named after the variable itself, so the graph shows which one is read.
	return typed_port(type, String(name));
}

VisualScriptNodeInstance *VisualScriptLocalVar::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceLocalVar *instance = make_node_instance<VisualScriptNodeInstanceLocalVar>(p_instance);
	instance->instance = p_instance;
	// The step does not look at the name. It works on the memory cell it is handed, so a get and a
	// set node share a variable if both are given the same cell.
	instance->name = name;
	return instance;
}

void VisualScriptLocalVar::set_var_name(const StringName &p_name) {
	set_notifying(name, p_name, this);
}

void VisualScriptLocalVar::set_var_type(int p_type) {
	// Announced even when the type stays the same, unlike the name, which goes through
	// set_notifying.
	type = Variant::Type(p_type);
	ports_changed_notify();
}

void VisualScriptLocalVarSet::register_methods() {
	register_local_var_methods<VisualScriptLocalVarSet>();
}

String VisualScriptLocalVarSet::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptLocalVarSet::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	// The value to store; the output below has the same type because the stored value is passed
	// on.
	return typed_port(type, "set");
}

PropertyInfo VisualScriptLocalVarSet::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return typed_port(type, "get");
}

VisualScriptNodeInstance *VisualScriptLocalVarSet::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceLocalVarSet *instance = make_node_instance<VisualScriptNodeInstanceLocalVarSet>(p_instance);
	instance->instance = p_instance;
	instance->name = name;
	return instance;
}

void VisualScriptLocalVarSet::set_var_name(const StringName &p_name) {
	set_notifying(name, p_name, this);
}

void VisualScriptLocalVarSet::set_var_type(int p_type) {
	// As in the get node, the new type is announced without a comparison with the old one.
	type = Variant::Type(p_type);
	ports_changed_notify();
}

// Copies the cell to the output. p_working_mem must point to a real cell: it is read without a
// test. Until a set node has written to it, the output is what the cell held at the start.
int VisualScriptNodeInstanceLocalVar::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)r_error;
	(void)r_error_str;
	*p_outputs[0] = *p_working_mem;
	return 0;
}

int VisualScriptNodeInstanceLocalVarSet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)r_error;
	(void)r_error_str;
	// Stored and passed on as given: the declared type only describes the ports.
	*p_working_mem = *p_inputs[0];
	*p_outputs[0] = *p_working_mem;
	return 0;
}

// ---- VisualScriptIndexGet, VisualScriptIndexSet ----

String VisualScriptIndexGet::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptIndexGet::get_input_value_port_info(int p_idx) const {
	// Both ports are untyped: the base may be any value that can be indexed, and the kind of index
	// depends on the base.
	return typed_port(Variant::NIL, p_idx == 0 ? "base" : "index");
}

PropertyInfo VisualScriptIndexGet::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The type of the element is not known until the step has run, so the output is described as
	// an empty port.
	return empty_port();
}

VisualScriptNodeInstance *VisualScriptIndexGet::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	// The node has no settings, so the new run-time node needs nothing filled in.
	return make_node_instance<VisualScriptNodeInstanceIndexGet>(p_instance);
}

int VisualScriptNodeInstanceIndexGet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	bool valid;
	*p_outputs[0] = p_inputs[0]->get(*p_inputs[1], &valid);
	// The output has been written by this point, even on failure. The text quotes the base value;
	// the set node's text quotes the index.
	if (!valid) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_error_str = "Invalid get: " + p_inputs[0]->operator String();
	}
	return 0;
}

String VisualScriptIndexSet::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptIndexSet::get_input_value_port_info(int p_idx) const {
	// The step reads its inputs in this order: the container, the place in it, the new value.
	return typed_port(Variant::NIL, p_idx == 0 ? "base" : p_idx == 1 ? "index" : "value");
}

PropertyInfo VisualScriptIndexSet::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

VisualScriptNodeInstance *VisualScriptIndexSet::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	return make_node_instance<VisualScriptNodeInstanceIndexSet>(p_instance);
}

int VisualScriptNodeInstanceIndexSet::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_outputs;
	(void)p_start_mode;
	(void)p_working_mem;
	// A copy: only a base whose data is shared (an object, an Array, a Dictionary) shows
	// the write to anyone else.
	Variant base = *p_inputs[0];
	bool valid;
	// If the base is a plain value such as a vector, the write ends with this copy. To keep the
	// result, the graph has to change the variable that holds the vector.
	base.set(*p_inputs[1], *p_inputs[2], &valid);
	if (!valid) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_error_str = "Invalid set: " + p_inputs[1]->operator String();
	}
	return 0;
}

// ---- VisualScriptConstructor ----

Map<String, VisualScriptConstructor::ConstructorEntry> VisualScriptConstructor::constructor_map;

namespace {

// Writes the pieces one after the other into a text sized for them all at once: the
// catalogue builds one such name per constructor at every start.
String joined_text(const String *const *p_pieces, int p_count) {
	// Two passes: the first adds up the lengths, the second copies. Pieces of 23, 4 and 1
	// characters make a length of 28, and the text is sized to 29 to leave room for the closing
	// zero.
	int length = 0;
	for (int i = 0; i < p_count; i++) {
		length += p_pieces[i]->length();
	}
	String text;
	// With nothing to join, or when the memory is not granted, the text is returned before any
	// copying starts.
	if (length == 0 || text.resize(length + 1) != OK) {
		return text;
	}
	CharType *out = text.ptrw();
	for (int i = 0; i < p_count; i++) {
		const int piece = p_pieces[i]->length();
		// An empty piece is passed over, so memcpy is not called with the pointer of a text that
		// has no characters.
		if (piece) {
			memcpy(out, p_pieces[i]->ptr(), size_t(piece) * sizeof(CharType));
			out += piece;
		}
	}
	*out = 0;
	return text;
}

} // namespace

void VisualScriptConstructor::fill_constructor_map(List<String> *r_names) {
	// The texts every name is made of are made once.
	String type_names[Variant::VARIANT_MAX];
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		type_names[t] = Variant::get_type_name(t);
	}
	// Kept in named variables because the list of pieces holds pointers to them. They must outlive
	// each call of joined_text below.
	const String prefix = "functions/constructors/";
	const String open = "(";
	const String close = ")";
	const String comma = ", ";
	std::vector<const String *> pieces;
	// Starts at 1: nil is not a type to construct.
	for (int t = 1; t < Variant::VARIANT_MAX; t++) {
		List<MethodSignature> constructors;
		Variant::get_constructor_list(Variant::Type(t), &constructors);
		for (const List<MethodSignature>::Element *E = constructors.front(); E; E = E->next()) {
			const MethodSignature &signature = E->get();
			// A constructor without arguments gets no entry, so no node is offered for it.
			if (signature.arguments.size() == 0) {
				continue;
			}
			pieces.clear();
			pieces.push_back(&prefix);
			pieces.push_back(&type_names[t]);
			pieces.push_back(&open);
			// Declared outside the branch that fills it, because its address stays in the list of
			// pieces until the name has been joined.
			String other_type;
			// A single argument is shown by its type and several by their names: "(x, y)" for
			// arguments x and y. Going by type keeps conversions from different types apart even
			// if their argument has the same name.
			if (signature.arguments.size() == 1) {
				const int arg_type = signature.arguments.front()->get().type;
				// The number indexes the array of type names; one outside it is sent to
				// get_type_name instead.
				if (arg_type >= 0 && arg_type < Variant::VARIANT_MAX) {
					pieces.push_back(&type_names[arg_type]);
				} else {
					other_type = Variant::get_type_name(arg_type);
					pieces.push_back(&other_type);
				}
			} else {
				for (const List<PropertyInfo>::Element *A = signature.arguments.front(); A; A = A->next()) {
					// The separator goes before each name but the first.
					if (A != signature.arguments.front()) {
						pieces.push_back(&comma);
					}
					pieces.push_back(&A->get().name);
				}
			}
			pieces.push_back(&close);
			const String name = joined_text(pieces.data(), int(pieces.size()));
			// One walk down the table; a name met again takes this constructor.
			bool made;
			ConstructorEntry &entry = constructor_map.find_or_insert(name, ConstructorEntry(), made)->value();
			entry.type = Variant::Type(t);
			entry.constructor = signature;
			// The caller may pass null when the table alone is wanted. A name that comes up twice
			// is also listed twice, although the table has one entry for it.
			if (r_names) {
				r_names->push_back(name);
			}
		}
	}
}

void VisualScriptConstructor::clear_constructor_map() {
	// After this, create_constructor_node refuses any name until the table has been filled again.
	constructor_map.clear();
}

Ref<VisualScriptNode> create_constructor_node(const String &p_name) {
	const Map<String, VisualScriptConstructor::ConstructorEntry> &constructor_map = VisualScriptConstructor::constructor_map;
	// The path name is the key into the table, so this one function can serve all constructors,
	// while most other creators ignore their argument. A name not in the table is reported and
	// gives a null reference.
	ERR_FAIL_COND_V(!constructor_map.has(p_name), Ref<VisualScriptNode>());
	const VisualScriptConstructor::ConstructorEntry &entry = constructor_map.find(p_name)->get();
	Ref<VisualScriptConstructor> node;
	node.create_new();
	// The type is set apart from the signature because the constructor's dictionary is not used to
	// work it out.
	node->set_constructor_type(entry.type);
	// Through the stored form, as a saved node would read it back.
	node->set_constructor(entry.constructor.to_dict());
	return node;
}

void VisualScriptConstructor::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_constructor_type", &VisualScriptConstructor::set_constructor_type);
	ClassDB::bind_method("get_constructor_type", &VisualScriptConstructor::get_constructor_type);
	ClassDB::bind_method("set_constructor", &VisualScriptConstructor::set_constructor);
	ClassDB::bind_method("get_constructor", &VisualScriptConstructor::get_constructor);
	// Both properties are meant for storage and not for editing: the pair comes from the table,
	// and editing one half alone could leave a type with another type's arguments.
	const uint32_t usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_NONE, "", usage), "set_constructor_type",
			"get_constructor_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "constructor", PROPERTY_HINT_NONE, "", usage),
			"set_constructor", "get_constructor");
}

String VisualScriptConstructor::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptConstructor::get_input_value_port_info(int p_idx) const {
	// The input ports are the constructor's arguments, taken from the vector that set_constructor
	// fills.
	ERR_FAIL_INDEX_V(p_idx, arguments.size(), PropertyInfo());
	return arguments[p_idx];
}

PropertyInfo VisualScriptConstructor::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return typed_port(type, "value");
}

VisualScriptNodeInstance *VisualScriptConstructor::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceConstructor *instance = make_node_instance<VisualScriptNodeInstanceConstructor>(p_instance);
	instance->instance = p_instance;
	instance->type = type;
	// Copied so that the step passes exactly this many inputs to the construction.
	instance->argcount = arguments.size();
	return instance;
}

void VisualScriptConstructor::set_constructor_type(int p_type) {
	// No signal for the type already set. Changing the type leaves the arguments alone; they come
	// from set_constructor.
	if (p_type == type) {
		return;
	}
	type = Variant::Type(p_type);
	ports_changed_notify();
}

void VisualScriptConstructor::set_constructor(const Dictionary &p_constructor) {
	constructor = MethodSignature::from_dict(p_constructor);
	// Emptied first, or the arguments of an earlier constructor would stay in front. The vector
	// repeats the signature's list so that a port can be found by number.
	arguments.clear();
	for (const List<PropertyInfo>::Element *E = constructor.arguments.front(); E; E = E->next()) {
		arguments.push_back(E->get());
	}
	ports_changed_notify();
}

Dictionary VisualScriptConstructor::get_constructor() const {
	// Gives the same form that set_constructor takes, so a saved node gets its ports back without
	// the constructor table.
	return constructor.to_dict();
}

int VisualScriptNodeInstanceConstructor::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	// A local error keeps r_error untouched when the construction succeeds.
	Variant::CallError construct_error;
	*p_outputs[0] = Variant::construct(type, p_inputs, argcount, construct_error, true);
	if (construct_error.error != Variant::CallError::CALL_OK) {
		// The whole error is handed on and not just its code, so further details in it reach the
		// caller. The output has been assigned by now in either case.
		r_error = construct_error;
		r_error_str = "Invalid arguments for constructor";
	}
	return 0;
}

// ---- VisualScriptDeconstruct ----

void VisualScriptDeconstruct::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_deconstruct_type", &VisualScriptDeconstruct::set_deconstruct_type);
	ClassDB::bind_method("get_deconstruct_type", &VisualScriptDeconstruct::get_deconstruct_type);
	ClassDB::bind_method("_set_elem_cache", &VisualScriptDeconstruct::_set_elem_cache);
	ClassDB::bind_method("_get_elem_cache", &VisualScriptDeconstruct::_get_elem_cache);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()),
			"set_deconstruct_type", "get_deconstruct_type");
	// The element list is stored beside the type. If the cache is set first and a different type
	// after it, set_deconstruct_type replaces the cached elements with those it finds itself.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::ARRAY, "elem_cache", PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_elem_cache", "_get_elem_cache");
}

String VisualScriptDeconstruct::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptDeconstruct::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return typed_port(type, "value");
}

PropertyInfo VisualScriptDeconstruct::get_output_value_port_info(int p_idx) const {
	// Each element of the value is one output port, under the element's own name and type.
	ERR_FAIL_INDEX_V(p_idx, elements.size(), PropertyInfo());
	return typed_port(elements[p_idx].type, String(elements[p_idx].name));
}

VisualScriptNodeInstance *VisualScriptDeconstruct::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceDeconstruct *instance = make_node_instance<VisualScriptNodeInstanceDeconstruct>(p_instance);
	instance->instance = p_instance;
	// Only the names are copied: the step fetches each element by name and has no use for the
	// declared types.
	for (int i = 0; i < elements.size(); i++) {
		instance->outputs.push_back(elements[i].name);
	}
	return instance;
}

void VisualScriptDeconstruct::set_deconstruct_type(int p_type) {
	// The type already set keeps the present elements, also those that came from the cache.
	if (p_type == type) {
		return;
	}
	type = Variant::Type(p_type);
	elements.clear();
	Variant::CallError error;
	// A default value of the type is made just to ask it for its members, as the list is obtained
	// from a value and not from the type number.
	const Variant value = Variant::construct(type, nullptr, 0, error, true);
	List<PropertyInfo> members;
	// The order of the members becomes the order of the output ports, so connections by port
	// number depend on it.
	value.list_members(&members);
	for (const List<PropertyInfo>::Element *E = members.front(); E; E = E->next()) {
		Element element;
		element.name = StringName(E->get().name);
		element.type = E->get().type;
		elements.push_back(element);
	}
	ports_changed_notify();
}

void VisualScriptDeconstruct::_set_elem_cache(const Array &p_elements) {
	// The cache is a flat row of name, type, name, type: four entries make two elements. An odd
	// length cannot be paired and is refused before the present elements are touched.
	ERR_FAIL_COND(p_elements.size() % 2 == 1);
	elements.resize(p_elements.size() / 2);
	Element *w = elements.ptrw();
	for (int i = 0; i < elements.size(); i++) {
		w[i].name = p_elements[i * 2];
		w[i].type = Variant::Type(int(p_elements[i * 2 + 1]));
	}
}

Array VisualScriptDeconstruct::_get_elem_cache() const {
	Array cache;
	// Writes the pairs that _set_elem_cache reads, with names as text and types as numbers.
	for (int i = 0; i < elements.size(); i++) {
		cache.push_back(String(elements[i].name));
		cache.push_back(int(elements[i].type));
	}
	return cache;
}

int VisualScriptNodeInstanceDeconstruct::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	// Taken as a copy, so that writing an output cannot change the value the remaining elements
	// are read from.
	const Variant input = *p_inputs[0];
	for (int i = 0; i < outputs.size(); i++) {
		bool valid;
		*p_outputs[i] = input.get(String(outputs[i]), &valid);
		// The step ends at the first element the value does not have. Outputs before it are
		// already written, and those after it keep what they held.
		if (!valid) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			r_error_str = "Can't obtain element '" + String(outputs[i]) + "' from " +
					Variant::get_type_name(input.get_type());
			return 0;
		}
	}
	return 0;
}

// ---- Constant nodes ----

namespace {

// The seven short names under which the servers are also registered as singletons: each
// has a long name in the same list, so the hint offers only those.
bool is_server_alias(const String &p_name) {
	static const char *const aliases[] = { "VS", "PS", "PS2D", "AS", "TS", "SS", "SS2D" };
	for (const char *alias : aliases) {
		if (p_name == alias) {
			return true;
		}
	}
	return false;
}

String joined(const List<String> &p_names) {
	String out;
	for (const List<String>::Element *E = p_names.front(); E; E = E->next()) {
		// Compares the position and not the text, so an empty name in the middle would still get
		// its separator.
		if (E != p_names.front()) {
			out += ",";
		}
		out += E->get();
	}
	return out;
}

// Converts the names to text for the helpers below. A type without constants gives an empty list,
// which the callers treat as "nothing to choose".
List<String> basic_type_constant_names(Variant::Type p_type) {
	List<StringName> constants;
	Variant::get_constants_for_type(p_type, &constants);
	List<String> names;
	for (const List<StringName>::Element *E = constants.front(); E; E = E->next()) {
		names.push_back(String(E->get()));
	}
	return names;
}

List<String> own_class_constant_names(const StringName &p_class) {
	List<String> names;
	ClassDB::get_integer_constant_list(p_class, &names, true);
	return names;
}

// The chosen name when the list has it, else the list's first, else none.
StringName kept_or_first(const StringName &p_name, const List<String> &p_names) {
	if (p_names.empty()) {
		return StringName();
	}
	// With ONE and TWO in the list, TWO is kept and FOUR becomes ONE. A change of type thus keeps
	// the constant's name if the new type also has it.
	const String current = p_name;
	for (const List<String>::Element *E = p_names.front(); E; E = E->next()) {
		if (E->get() == current) {
			return p_name;
		}
	}
	return StringName(p_names.front()->get());
}

// Records the failure but does not end the step: the caller has to return by itself if it must not
// go on.
void fail_step(Variant::CallError &r_error, String &r_error_str, const String &p_text) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	r_error_str = p_text;
}

} // namespace

// VisualScriptConstant

void VisualScriptConstant::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_constant_type", &VisualScriptConstant::set_constant_type);
	ClassDB::bind_method("get_constant_type", &VisualScriptConstant::get_constant_type);
	ClassDB::bind_method("set_constant_value", &VisualScriptConstant::set_constant_value);
	ClassDB::bind_method("get_constant_value", &VisualScriptConstant::get_constant_value);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "type", PROPERTY_HINT_ENUM, visual_script_type_list_hint("Null")),
			"set_constant_type", "get_constant_type");
	// Declared without a fixed type, because the value can be of any; validate_property narrows it
	// to the type that has been chosen.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::NIL, "value", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT),
			"set_constant_value", "get_constant_value");
}

void VisualScriptConstant::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "value") {
		return;
	}
	// Shows the value as the chosen type, so an editor can offer the matching field.
	p_property.type = type;
	if (type == Variant::NIL) {
		p_property.usage = 0; // nothing to edit or store until a type is chosen
	}
}

String VisualScriptConstant::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptConstant::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptConstant::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The port is named after the value's text, so the graph shows the constant itself.
	return typed_port(type, value.operator String());
}

VisualScriptNodeInstance *VisualScriptConstant::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptNodeInstanceConstant *instance = make_node_instance<VisualScriptNodeInstanceConstant>(p_instance);
	// Taken when the instance is made; a later set_constant_value does not reach this run-time
	// node.
	instance->constant = value;
	return instance;
}

void VisualScriptConstant::set_constant_type(int p_type) {
	// The type builds the default value: one outside the value types is refused.
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	// Choosing the same type again keeps the value. A different type throws it away for that
	// type's default, so the type has to be set before the value.
	if (p_type == type) {
		return;
	}
	type = Variant::Type(p_type);
	Variant::CallError error;
	value = Variant::construct(type, nullptr, 0, error);
	ports_changed_notify();
}

void VisualScriptConstant::set_constant_value(const Variant &p_value) {
	// Values of different types are unequal here, so 1 replaces 1.0.
	if (p_value.get_type() == value.get_type() && p_value == value) {
		return;
	}
	value = p_value; // kept as given, not converted to the chosen type
	ports_changed_notify();
}

int VisualScriptNodeInstanceConstant::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	*p_outputs[0] = constant;
	return 0;
}

// VisualScriptBasicTypeConstant

void VisualScriptBasicTypeConstant::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_basic_type", &VisualScriptBasicTypeConstant::set_basic_type);
	ClassDB::bind_method("get_basic_type", &VisualScriptBasicTypeConstant::get_basic_type);
	ClassDB::bind_method("set_basic_type_constant", &VisualScriptBasicTypeConstant::set_basic_type_constant);
	ClassDB::bind_method("get_basic_type_constant", &VisualScriptBasicTypeConstant::get_basic_type_constant);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "basic_type", PROPERTY_HINT_ENUM, visual_script_type_list_hint("Null")),
			"set_basic_type", "get_basic_type");
	// The list of names is empty here, since it depends on the type; validate_property fills it in
	// for the node at hand.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "constant", PROPERTY_HINT_ENUM, ""),
			"set_basic_type_constant", "get_basic_type_constant");
}

void VisualScriptBasicTypeConstant::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "constant") {
		return;
	}
	const List<String> names = basic_type_constant_names(type);
	// A type without constants hides the property instead of offering an empty list.
	if (names.empty()) {
		p_property.usage = 0;
		return;
	}
	p_property.hint_string = joined(names);
}

String VisualScriptBasicTypeConstant::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptBasicTypeConstant::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptBasicTypeConstant::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return typed_port(type, "value");
}

String VisualScriptBasicTypeConstant::get_text() const {
	String out = Variant::get_type_name(type);
	// Gives the type alone while no constant is chosen, and type, dot and name afterwards.
	if (name != StringName()) {
		out += "." + String(name);
	}
	return out;
}

VisualScriptNodeInstance *VisualScriptBasicTypeConstant::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptNodeInstanceBasicTypeConstant *instance = make_node_instance<VisualScriptNodeInstanceBasicTypeConstant>(p_instance);
	// Looked up once for the life of the run-time node. An unknown name is remembered in valid and
	// not reported until the step runs.
	instance->value = Variant::get_constant_value(type, name, &instance->valid);
	return instance;
}

void VisualScriptBasicTypeConstant::set_basic_type(int p_type) {
	// The type indexes the value types' constant tables: one outside them is refused.
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	// The type must change first, because the names to choose from are those of the new type. If
	// it has none, the name becomes empty.
	type = Variant::Type(p_type);
	name = kept_or_first(name, basic_type_constant_names(type));
	ports_changed_notify();
}

void VisualScriptBasicTypeConstant::set_basic_type_constant(const StringName &p_name) {
	// The name is not checked against the type here; one that does not fit shows up when an
	// instance is made.
	name = p_name;
	ports_changed_notify();
}

int VisualScriptNodeInstanceBasicTypeConstant::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	// There is no return after the report, so the value that the failed lookup gave is still
	// written to the output.
	if (!valid) {
		fail_step(r_error, r_error_str, "Invalid constant name, pick a valid basic type constant.");
	}
	*p_outputs[0] = value;
	return 0;
}

// VisualScriptMathConstant

namespace {

struct MathConstantEntry {
	// Shown in the property's list and as the port's name. The list is separated by commas, so a
	// name must not contain one.
	const char *name;
	double value;
};

// The rows follow the MATH_CONSTANT values that register_methods binds: the node stores the
// number, and the number picks the row. PI/2, for example, is row 2.
const MathConstantEntry math_constants[VisualScriptMathConstant::MATH_CONSTANT_MAX] = {
	{ "One", 1.0 },
	{ "PI", Math_PI },
	{ "PI/2", Math_PI * 0.5 },
	{ "TAU", Math_TAU },
	{ "E", 2.718281828459045 },
	{ "Sqrt2", std::sqrt(2.0) },
	{ "INF", std::numeric_limits<double>::infinity() },
	{ "NAN", std::numeric_limits<double>::quiet_NaN() },
};

} // namespace

const char *VisualScriptMathConstant::get_constant_name(int p_constant) {
	// Out of range gives an empty text and a report, so the result can be used as a port name
	// without a null test.
	ERR_FAIL_INDEX_V(p_constant, MATH_CONSTANT_MAX, "");
	return math_constants[p_constant].name;
}

double VisualScriptMathConstant::get_constant_value(int p_constant) {
	ERR_FAIL_INDEX_V(p_constant, MATH_CONSTANT_MAX, 0.0);
	return math_constants[p_constant].value;
}

void VisualScriptMathConstant::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_math_constant", &VisualScriptMathConstant::set_math_constant);
	ClassDB::bind_method("get_math_constant", &VisualScriptMathConstant::get_math_constant);
	String hint;
	// The position in the list equals the constant's number, as both come from the order of the
	// table.
	for (int i = 0; i < MATH_CONSTANT_MAX; i++) {
		if (i > 0) {
			hint += ",";
		}
		hint += math_constants[i].name;
	}
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "constant", PROPERTY_HINT_ENUM, hint), "set_math_constant",
			"get_math_constant");
	ClassDB::bind_integer_constant(cls, StringName(), "MATH_CONSTANT_ONE", MATH_CONSTANT_ONE);
	ClassDB::bind_integer_constant(cls, StringName(), "MATH_CONSTANT_PI", MATH_CONSTANT_PI);
	ClassDB::bind_integer_constant(cls, StringName(), "MATH_CONSTANT_HALF_PI", MATH_CONSTANT_HALF_PI);
	ClassDB::bind_integer_constant(cls, StringName(), "MATH_CONSTANT_TAU", MATH_CONSTANT_TAU);
	ClassDB::bind_integer_constant(cls, StringName(), "MATH_CONSTANT_E", MATH_CONSTANT_E);
	ClassDB::bind_integer_constant(cls, StringName(), "MATH_CONSTANT_SQRT2", MATH_CONSTANT_SQRT2);
	ClassDB::bind_integer_constant(cls, StringName(), "MATH_CONSTANT_INF", MATH_CONSTANT_INF);
	ClassDB::bind_integer_constant(cls, StringName(), "MATH_CONSTANT_NAN", MATH_CONSTANT_NAN);
	ClassDB::bind_integer_constant(cls, StringName(), "MATH_CONSTANT_MAX", MATH_CONSTANT_MAX);
}

String VisualScriptMathConstant::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptMathConstant::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptMathConstant::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The port carries the constant's display name, such as "PI/2".
	return typed_port(Variant::REAL, get_constant_name(constant));
}

VisualScriptNodeInstance *VisualScriptMathConstant::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptNodeInstanceMathConstant *instance = make_node_instance<VisualScriptNodeInstanceMathConstant>(p_instance);
	instance->valid = constant >= 0 && constant < MATH_CONSTANT_MAX;
	// Narrowed to single precision: PI is kept as about 3.14159274 and not 3.14159265. The step
	// widens it again, which does not bring the lost digits back. Infinity and NaN pass through
	// unchanged.
	instance->constant = instance->valid ? float(math_constants[constant].value) : 0.0f;
	return instance;
}

void VisualScriptMathConstant::set_math_constant(int p_constant) {
	// The port name and the value are read from the table: one outside it is refused.
	ERR_FAIL_INDEX(p_constant, MATH_CONSTANT_MAX);
	constant = p_constant;
	ports_changed_notify();
}

int VisualScriptNodeInstanceMathConstant::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	if (!valid) {
		fail_step(r_error, r_error_str, "Invalid math constant, pick one of the listed constants.");
		// Returns before the output is written, unlike the nodes for type and class constants,
		// which write it even after a report.
		return 0;
	}
	*p_outputs[0] = double(constant);
	return 0;
}

// VisualScriptGlobalConstant

void VisualScriptGlobalConstant::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_global_constant", &VisualScriptGlobalConstant::set_global_constant);
	ClassDB::bind_method("get_global_constant", &VisualScriptGlobalConstant::get_global_constant);
	String hint;
	// Built from the global table at registration; the property stores the position in it, not the
	// name. A table with a different order would give a stored number another meaning.
	for (int i = 0; i < global_constant_count(); i++) {
		if (i > 0) {
			hint += ",";
		}
		hint += global_constant_name(i);
	}
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "constant", PROPERTY_HINT_ENUM, hint), "set_global_constant",
			"get_global_constant");
}

String VisualScriptGlobalConstant::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptGlobalConstant::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptGlobalConstant::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// Asked often while a graph is edited: an index the table no longer holds is a
	// nameless port here, and the step reports it.
	const bool known = index >= 0 && index < global_constant_count();
	return typed_port(Variant::INT, known ? String(global_constant_name(index)) : String());
}

VisualScriptNodeInstance *VisualScriptGlobalConstant::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptNodeInstanceGlobalConstant *instance = make_node_instance<VisualScriptNodeInstanceGlobalConstant>(p_instance);
	// The run-time node keeps the number alone and reads the value from the table at each step.
	instance->index = index;
	return instance;
}

void VisualScriptGlobalConstant::set_global_constant(int p_index) {
	// An index outside the table is refused, and the earlier choice stays.
	ERR_FAIL_INDEX(p_index, global_constant_count());
	index = p_index;
	ports_changed_notify();
}

int VisualScriptNodeInstanceGlobalConstant::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	// The stored index is tested again before the table is read, since the run-time node takes it
	// over from the graph node unchecked.
	if (index < 0 || index >= global_constant_count()) {
		fail_step(r_error, r_error_str, "Invalid global constant, pick one of the listed constants.");
		return 0;
	}
	*p_outputs[0] = global_constant_value(index);
	return 0;
}

// VisualScriptClassConstant

void VisualScriptClassConstant::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_class_constant", &VisualScriptClassConstant::set_class_constant);
	ClassDB::bind_method("get_class_constant", &VisualScriptClassConstant::get_class_constant);
	ClassDB::bind_method("set_base_type", &VisualScriptClassConstant::set_base_type);
	ClassDB::bind_method("get_base_type", &VisualScriptClassConstant::get_base_type);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "base_type", PropertyHint(24), "Object"), "set_base_type",
			"get_base_type");
	// The names depend on the class, so the list is left empty here and filled in by
	// validate_property.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "constant", PROPERTY_HINT_ENUM, ""), "set_class_constant",
			"get_class_constant");
}

void VisualScriptClassConstant::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "constant") {
		return;
	}
	// Uses the same list as set_base_type, so a name kept or picked there is also among those
	// offered here.
	p_property.hint_string = joined(own_class_constant_names(base_type));
}

String VisualScriptClassConstant::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptClassConstant::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptClassConstant::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The port shows class and constant joined by a dot, or the class alone while no constant is
	// chosen.
	String port = base_type;
	if (name != StringName()) {
		port += "." + String(name);
	}
	return typed_port(Variant::INT, port);
}

VisualScriptNodeInstance *VisualScriptClassConstant::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptNodeInstanceClassConstant *instance = make_node_instance<VisualScriptNodeInstanceClassConstant>(p_instance);
	// As with type constants, the lookup happens once, and its success is kept for the step to
	// report.
	instance->value = ClassDB::get_integer_constant(base_type, name, &instance->valid);
	return instance;
}

void VisualScriptClassConstant::set_class_constant(const StringName &p_name) {
	name = p_name;
	ports_changed_notify();
}

void VisualScriptClassConstant::set_base_type(const StringName &p_type) {
	// The new class is stored first, so that the old name is checked against its constants and not
	// against those of the class before.
	base_type = p_type;
	name = kept_or_first(name, own_class_constant_names(base_type));
	ports_changed_notify();
}

int VisualScriptNodeInstanceClassConstant::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	// The report does not stop the step; the output receives the value the lookup gave for the
	// unknown name.
	if (!valid) {
		fail_step(r_error, r_error_str, "Invalid constant name, pick a valid class constant.");
	}
	*p_outputs[0] = value;
	return 0;
}

// VisualScriptEngineSingleton

void VisualScriptEngineSingleton::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_singleton", &VisualScriptEngineSingleton::set_singleton);
	ClassDB::bind_method("get_singleton", &VisualScriptEngineSingleton::get_singleton);
	// Registered as plain text. The choices are read from the engine when the property is shown,
	// so singletons added after registration are included.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "constant"), "set_singleton", "get_singleton");
}

void VisualScriptEngineSingleton::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "constant") {
		return;
	}
	List<String> names;
	// Without an engine the list stays empty, but the property is still turned into a choice.
	if (Engine::get_singleton()) {
		List<Engine::Singleton> singletons;
		Engine::get_singleton()->get_singletons(&singletons);
		for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
			const String singleton_name = E->get().name;
			// Leaves the short names out of the choices. A node that has such a name set keeps it,
			// as set_singleton takes any text.
			if (!is_server_alias(singleton_name)) {
				names.push_back(singleton_name);
			}
		}
	}
	p_property.hint = PROPERTY_HINT_ENUM;
	p_property.hint_string = joined(names);
}

String VisualScriptEngineSingleton::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptEngineSingleton::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptEngineSingleton::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The port is named after the singleton, whether or not one is registered under that name.
	return typed_port(Variant::OBJECT, singleton);
}

VisualScriptNodeInstance *VisualScriptEngineSingleton::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptNodeInstanceEngineSingleton *instance = make_node_instance<VisualScriptNodeInstanceEngineSingleton>(p_instance);
	// An unknown name is reported here, once; every step then gives a null object.
	instance->singleton = Engine::get_singleton() ? Engine::get_singleton()->get_singleton_object(singleton) : nullptr;
	return instance;
}

TypeGuess VisualScriptEngineSingleton::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	(void)p_inputs;
	(void)p_output;
	TypeGuess guess;
	guess.type = Variant::OBJECT;
	// Guessed while editing: a name that is not registered yet is no error.
	if (Engine::get_singleton() && Engine::get_singleton()->has_singleton(singleton)) {
		// The live object tells its class and script, which say more than "some object". Without
		// it the guess ends at the object type.
		const Object *object = Engine::get_singleton()->get_singleton_object(singleton);
		if (object) {
			guess.class_name = object->get_class_name();
			guess.script = Ref<Script>::from_variant(Variant(object->get_script()));
		}
	}
	return guess;
}

void VisualScriptEngineSingleton::set_singleton(const String &p_name) {
	// Stored without a check, so a node can name a singleton that is registered later.
	singleton = p_name;
	ports_changed_notify();
}

// Gives out the pointer found when the run-time node was made, without asking the engine again. A
// singleton registered under the name after that is not noticed.
int VisualScriptNodeInstanceEngineSingleton::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	*p_outputs[0] = Variant(static_cast<const Object *>(singleton));
	return 0;
}

// ---- Scene access, resource paths and preloads ----

namespace {

// The owner of p_instance as a Node, or the step's error when it is none.
Node *owner_node(VisualScriptInstance *p_instance, Variant::CallError &r_error, String &r_error_str) {
	// The cast gives null for an owner of another class. The error is then already recorded, so
	// callers just return.
	Node *node = Object::cast_to<Node>(p_instance->get_owner());
	if (!node) {
		fail_step(r_error, r_error_str, "Base object is not a Node!");
	}
	return node;
}

} // namespace

// VisualScriptSelf

String VisualScriptSelf::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptSelf::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptSelf::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	const Ref<VisualScript> script = get_visual_script();
	// A node that is in no script cannot tell its base class and describes its output as a plain
	// "instance".
	if (script.is_null()) {
		return typed_port(Variant::OBJECT, "instance");
	}
	// The class the script extends serves as the port's name and also as its class, so the graph
	// shows what kind of object to expect.
	const StringName base = script->get_instance_base_type();
	return PropertyInfo(Variant::OBJECT, String(base), PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, base);
}

VisualScriptNodeInstance *VisualScriptSelf::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSelf *instance = make_node_instance<VisualScriptNodeInstanceSelf>(p_instance);
	// The owner is fetched from the instance at each step and not stored here.
	instance->instance = p_instance;
	return instance;
}

TypeGuess VisualScriptSelf::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	(void)p_inputs;
	(void)p_output;
	TypeGuess guess;
	guess.type = Variant::OBJECT;
	// The fallback for a node without a script; with one, the base type below replaces it.
	guess.class_name = "Object";
	const Ref<VisualScript> script = get_visual_script();
	if (script.is_valid()) {
		guess.class_name = script->get_instance_base_type();
		// The script itself goes into the guess, so that members it adds to the base class can be
		// found as well.
		guess.script = script;
	}
	return guess;
}

int VisualScriptNodeInstanceSelf::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	*p_outputs[0] = Variant(static_cast<const Object *>(instance->get_owner()));
	return 0;
}

// VisualScriptSceneNode

void VisualScriptSceneNode::register_methods() {
	ClassDB::bind_method("set_node_path", &VisualScriptSceneNode::set_node_path);
	ClassDB::bind_method("get_node_path", &VisualScriptSceneNode::get_node_path);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::NODE_PATH, "node_path", PropertyHint(25)),
			"set_node_path", "get_node_path");
}

String VisualScriptSceneNode::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptSceneNode::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptSceneNode::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// Shown in simplified form, while the step looks up the path exactly as it was set.
	return typed_port(Variant::OBJECT, String(node_path.simplified()));
}

VisualScriptNodeInstance *VisualScriptSceneNode::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSceneNode *instance = make_node_instance<VisualScriptNodeInstanceSceneNode>(p_instance);
	instance->node = this;
	instance->instance = p_instance;
	instance->node_path = node_path;
	return instance;
}

TypeGuess VisualScriptSceneNode::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	(void)p_inputs;
	(void)p_output;
	TypeGuess guess;
	guess.type = Variant::OBJECT;
	// The path is not followed while editing, so no class more exact than Node can be given.
	guess.class_name = "Node";
	return guess;
}

void VisualScriptSceneNode::set_node_path(const NodePath &p_path) {
	node_path = p_path;
	ports_changed_notify();
}

int VisualScriptNodeInstanceSceneNode::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	// A path is looked up from the owner, so the script must sit on a Node; otherwise the step
	// ends here with the error already set.
	const Node *owner = owner_node(instance, r_error, r_error_str);
	if (!owner) {
		return 0;
	}
	// Searched at each step, so a node that was replaced under the same path is found anew. If
	// nothing is there, the output keeps its earlier value.
	const Node *found = owner->get_node(node_path);
	if (!found) {
		fail_step(r_error, r_error_str, "Path does not lead Node!");
		return 0;
	}
	*p_outputs[0] = Variant(static_cast<const Object *>(found));
	return 0;
}

// VisualScriptSceneTree

String VisualScriptSceneTree::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptSceneTree::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptSceneTree::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo(Variant::OBJECT, "Scene Tree", PropertyHint(24), "SceneTree");
}

VisualScriptNodeInstance *VisualScriptSceneTree::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSceneTree *instance = make_node_instance<VisualScriptNodeInstanceSceneTree>(p_instance);
	instance->node = this;
	instance->instance = p_instance;
	return instance;
}

TypeGuess VisualScriptSceneTree::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	(void)p_inputs;
	(void)p_output;
	TypeGuess guess;
	guess.type = Variant::OBJECT;
	// The class is known without running anything, so the guess names it outright.
	guess.class_name = "SceneTree";
	return guess;
}

int VisualScriptNodeInstanceSceneTree::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	const Node *owner = owner_node(instance, r_error, r_error_str);
	if (!owner) {
		return 0;
	}
	// A Node outside the tree is a valid owner but has no tree to give, which is an error of its
	// own with its own text.
	SceneTree *tree = owner->get_tree();
	if (!tree) {
		fail_step(r_error, r_error_str, "Attempt to get SceneTree while node is not in the active tree.");
		return 0;
	}
	*p_outputs[0] = Variant(static_cast<const Object *>(tree));
	return 0;
}

// VisualScriptResourcePath

void VisualScriptResourcePath::register_methods() {
	ClassDB::bind_method("set_resource_path", &VisualScriptResourcePath::set_resource_path);
	ClassDB::bind_method("get_resource_path", &VisualScriptResourcePath::get_resource_path);
	// The file hint lets an editor offer a file dialog for what is stored as plain text.
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "path", PROPERTY_HINT_FILE),
			"set_resource_path", "get_resource_path");
}

String VisualScriptResourcePath::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptResourcePath::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptResourcePath::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The port is named after the path, so the graph shows it without opening the node.
	return typed_port(Variant::STRING, path);
}

VisualScriptNodeInstance *VisualScriptResourcePath::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptNodeInstanceResourcePath *instance = make_node_instance<VisualScriptNodeInstanceResourcePath>(p_instance);
	instance->path = path;
	return instance;
}

void VisualScriptResourcePath::set_resource_path(const String &p_path) {
	path = p_path;
	ports_changed_notify();
}

// Gives the path as text. Nothing is loaded or looked for, so a wrong path is not noticed here.
int VisualScriptNodeInstanceResourcePath::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	*p_outputs[0] = path;
	return 0;
}

// VisualScriptPreload

void VisualScriptPreload::register_methods() {
	ClassDB::bind_method("set_preload", &VisualScriptPreload::set_preload);
	ClassDB::bind_method("get_preload", &VisualScriptPreload::get_preload);
	ClassDB::add_property(get_class_static(),
			PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_preload",
			"get_preload");
}

String VisualScriptPreload::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptPreload::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptPreload::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// Without a resource there is no class or path to show, and the port says so in its name.
	if (preload.is_null()) {
		return typed_port(Variant::OBJECT, "<empty>");
	}
	const String cls = preload->get_class();
	PropertyInfo info(Variant::OBJECT, String(), PROPERTY_HINT_RESOURCE_TYPE, cls);
	const String path = preload->get_path();
	// A resource with a file of its own is shown by its path. A path with "::" belongs to a
	// resource stored inside another file and says little, so such a one is shown by its name, or
	// by its class if it has none.
	if (path.begins_with("res://") && path.find("::") < 0) {
		info.name = path;
	} else {
		info.name = preload->get_name().empty() ? cls : preload->get_name();
	}
	return info;
}

VisualScriptNodeInstance *VisualScriptPreload::create_instance(VisualScriptInstance *p_instance) {
	(void)p_instance;
	VisualScriptNodeInstancePreload *instance = make_node_instance<VisualScriptNodeInstancePreload>(p_instance);
	// The run-time node takes over the reference itself, so a later set_preload on the graph node
	// does not change what it gives out.
	instance->preload = preload;
	return instance;
}

void VisualScriptPreload::set_preload(const Ref<Resource> &p_resource) {
	// Compares the references: setting the same resource again is no change, while another
	// resource with equal contents is.
	if (p_resource == preload) {
		return;
	}
	preload = p_resource;
	ports_changed_notify();
}

int VisualScriptNodeInstancePreload::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	// An object value even when empty: readers test for an object, not for nil.
	*p_outputs[0] = Variant(static_cast<const Object *>(preload.ptr()));
	return 0;
}

// ---- VisualScriptInputAction ----

void VisualScriptInputAction::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_action_name", &VisualScriptInputAction::set_action_name);
	ClassDB::bind_method("get_action_name", &VisualScriptInputAction::get_action_name);
	ClassDB::bind_method("set_action_mode", &VisualScriptInputAction::set_action_mode);
	ClassDB::bind_method("get_action_mode", &VisualScriptInputAction::get_action_mode);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "action"), "set_action_name", "get_action_name");
	// The mode is stored as the position in this list, which must follow the order of the MODE
	// values bound below.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Pressed,Released,JustPressed,JustReleased"),
			"set_action_mode", "get_action_mode");
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_PRESSED", MODE_PRESSED);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_RELEASED", MODE_RELEASED);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_JUST_PRESSED", MODE_JUST_PRESSED);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_JUST_RELEASED", MODE_JUST_RELEASED);
}

void VisualScriptInputAction::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "action") {
		return;
	}
	p_property.hint = PROPERTY_HINT_ENUM;
	Vector<String> actions;
	// The actions are read from the project settings each time, so new ones appear without a
	// restart. Without settings the list is empty.
	if (ProjectSettings::get_singleton()) {
		List<PropertyInfo> settings;
		ProjectSettings::get_singleton()->get_property_list(&settings);
		for (const List<PropertyInfo>::Element *E = settings.front(); E; E = E->next()) {
			if (E->get().name.begins_with("input/")) {
				// Cuts off the 6 characters of the prefix: "input/jump" is 10 long, so 4
				// characters from position 6 give "jump".
				actions.push_back(E->get().name.substr(6, E->get().name.length() - 6));
			}
		}
	}
	// Sorted by name, so the choices do not depend on the order of the settings.
	actions.sort();
	p_property.hint_string = String();
	for (int i = 0; i < actions.size(); i++) {
		if (i > 0) {
			p_property.hint_string += ",";
		}
		p_property.hint_string += actions[i];
	}
}

String VisualScriptInputAction::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptInputAction::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

PropertyInfo VisualScriptInputAction::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	static const char *const names[MODE_MAX] = { "pressed", "not pressed", "just pressed", "just released" };
	// The port's name tells what is being asked about the action. The range is tested here as
	// well, so a bad mode gives an empty name and no read past the array.
	return typed_port(Variant::BOOL, mode >= 0 && mode < MODE_MAX ? names[mode] : "");
}

VisualScriptNodeInstance *VisualScriptInputAction::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceInputAction *instance = make_node_instance<VisualScriptNodeInstanceInputAction>(p_instance);
	instance->instance = p_instance;
	// Action and mode are copied, so the step does not go back to the graph node.
	instance->action = action;
	instance->mode = mode;
	return instance;
}

void VisualScriptInputAction::set_action_name(const StringName &p_name) {
	// The name of the action is not checked against the project's actions, so a node can refer to
	// one that is added later.
	set_notifying(action, p_name, this);
}

void VisualScriptInputAction::set_action_mode(int p_mode) {
	// The port name and the step are chosen by the mode: one outside them is refused.
	ERR_FAIL_INDEX(p_mode, MODE_MAX);
	set_notifying(mode, int32_t(p_mode), this);
}

int VisualScriptNodeInstanceInputAction::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	const Input *input = Input::get_singleton();
	// Without an Input object the output is left as it was, and no error is raised.
	if (!input) {
		return 0;
	}
	// Released is the plain opposite of pressed and holds for as long as the action is up; the two
	// "just" modes ask Input about the change itself.
	switch (mode) {
		case VisualScriptInputAction::MODE_PRESSED:
			*p_outputs[0] = input->is_action_pressed(action);
			break;
		case VisualScriptInputAction::MODE_RELEASED:
			*p_outputs[0] = !input->is_action_pressed(action);
			break;
		case VisualScriptInputAction::MODE_JUST_PRESSED:
			*p_outputs[0] = input->is_action_just_pressed(action);
			break;
		case VisualScriptInputAction::MODE_JUST_RELEASED:
			*p_outputs[0] = input->is_action_just_released(action);
			break;
		default:
			break;
	}
	return 0;
}

// ---- VisualScriptComment ----

void VisualScriptComment::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_title", &VisualScriptComment::set_title);
	ClassDB::bind_method("get_title", &VisualScriptComment::get_title);
	ClassDB::bind_method("set_description", &VisualScriptComment::set_description);
	ClassDB::bind_method("get_description", &VisualScriptComment::get_description);
	ClassDB::bind_method("set_size", &VisualScriptComment::set_size);
	ClassDB::bind_method("get_size", &VisualScriptComment::get_size);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "description", PROPERTY_HINT_MULTILINE_TEXT),
			"set_description", "get_description");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
}

String VisualScriptComment::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptComment::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	// A comment has no ports, but the interface has to answer for any index.
	return empty_port();
}

PropertyInfo VisualScriptComment::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return empty_port();
}

VisualScriptNodeInstance *VisualScriptComment::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceComment *instance = make_node_instance<VisualScriptNodeInstanceComment>(p_instance);
	instance->instance = p_instance;
	return instance;
}

void VisualScriptComment::set_title(const String &p_title) {
	// Sends the ports signal although a comment has no ports; it is how listeners learn that the
	// node has changed.
	set_notifying(title, p_title, this);
}

void VisualScriptComment::set_description(const String &p_description) {
	set_notifying(description, p_description, this);
}

void VisualScriptComment::set_size(const Size2 &p_size) {
	set_notifying(size, p_size, this);
}

int VisualScriptNodeInstanceComment::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)p_outputs;
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	// A comment does no work when run: it leaves the outputs, the memory and the error alone.
	return 0;
}

// ---- VisualScriptCustomNode ----

namespace {

// The answer of the node's script to p_method, or null when it has no such method.
bool ask_script(const Object *p_node, const char *p_method, Variant &r_ret, const Variant &p_arg = Variant(),
		bool p_with_arg = false) {
	ScriptInstance *si = p_node->get_script_instance();
	const StringName method(p_method);
	// Needs both an instance of a script and the method in it. If either is missing, r_ret keeps
	// its content, so callers must look at the result first.
	if (!si || !si->has_method(method)) {
		return false;
	}
	// A flag says whether an argument is passed, as a nil argument could not be told from none.
	// Otherwise a method that takes no parameters would be called with one.
	r_ret = p_with_arg ? si->call(method, p_arg) : si->call(method);
	return true;
}

// The language's names of the methods a script supplies to the custom and sub-call nodes.
StringName step_method_name() {
	// Without the language singleton the name is made from the text, so the lookup still works.
	const VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	return language ? language->_step : StringName("_step");
}

StringName subcall_method_name() {
	const VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	return language ? language->_subcall : StringName("_subcall");
}

// A port or cell count: the executor sizes its tables by it, so one below 0 reads as 0.
int ask_count(const Object *p_node, const char *p_method) {
	Variant ret;
	// A script that does not define the method has none of the ports or cells in question.
	if (!ask_script(p_node, p_method, ret)) {
		return 0;
	}
	const int count = ret;
	ERR_FAIL_COND_V_MSG(count < 0, 0, String("The script's ") + p_method + " gave a negative count: " + String::from_int64(count) + ".");
	return count;
}

String ask_text(const Object *p_node, const char *p_method, const String &p_default) {
	Variant ret;
	// A script's answer of another type is turned into text; the default is for scripts that do
	// not define the method.
	return ask_script(p_node, p_method, ret) ? ret.operator String() : p_default;
}

PropertyInfo ask_port(const Object *p_node, const char *p_type_method, const char *p_name_method, int p_idx) {
	PropertyInfo info;
	Variant ret;
	// Type and name are asked for separately, each with the port number. A script may define just
	// one of them, and the other keeps its empty value.
	if (ask_script(p_node, p_type_method, ret, p_idx, true)) {
		info.type = Variant::Type(int(ret));
	}
	if (ask_script(p_node, p_name_method, ret, p_idx, true)) {
		info.name = ret;
	}
	return info;
}

} // namespace

VisualScriptCustomNode::VisualScriptCustomNode() {
	// All ports of this node come from its script, so a change of script has to be announced as a
	// change of ports.
	connect("script_changed", this, "_script_changed");
}

void VisualScriptCustomNode::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_script_changed", &VisualScriptCustomNode::_script_changed);
	// Bound so that a script can compare the start mode it receives and combine the step bits into
	// the number it returns.
	ClassDB::bind_integer_constant(cls, StringName(), "START_MODE_BEGIN_SEQUENCE", VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE);
	ClassDB::bind_integer_constant(cls, StringName(), "START_MODE_CONTINUE_SEQUENCE",
			VisualScriptNodeInstance::START_MODE_CONTINUE_SEQUENCE);
	ClassDB::bind_integer_constant(cls, StringName(), "START_MODE_RESUME_YIELD", VisualScriptNodeInstance::START_MODE_RESUME_YIELD);
	ClassDB::bind_integer_constant(cls, StringName(), "STEP_PUSH_STACK_BIT", VisualScriptNodeInstance::STEP_PUSH_STACK_BIT);
	ClassDB::bind_integer_constant(cls, StringName(), "STEP_GO_BACK_BIT", VisualScriptNodeInstance::STEP_GO_BACK_BIT);
	ClassDB::bind_integer_constant(cls, StringName(), "STEP_NO_ADVANCE_BIT", VisualScriptNodeInstance::STEP_NO_ADVANCE_BIT);
	ClassDB::bind_integer_constant(cls, StringName(), "STEP_EXIT_FUNCTION_BIT", VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT);
	ClassDB::bind_integer_constant(cls, StringName(), "STEP_YIELD_BIT", VisualScriptNodeInstance::STEP_YIELD_BIT);
}

int VisualScriptCustomNode::get_output_sequence_port_count() const {
	// The script is asked at each call and nothing is cached, so the answer can change while the
	// node is edited.
	return ask_count(this, "_get_output_sequence_port_count");
}

bool VisualScriptCustomNode::has_input_sequence_port() const {
	Variant ret;
	// A script without this method means a node without an input sequence port; otherwise any
	// answer that is not zero counts as yes.
	return ask_script(this, "_has_input_sequence_port", ret) && !ret.is_zero();
}

String VisualScriptCustomNode::get_output_sequence_port_text(int p_port) const {
	Variant ret;
	return ask_script(this, "_get_output_sequence_port_text", ret, p_port, true) ? ret.operator String() : String();
}

int VisualScriptCustomNode::get_input_value_port_count() const {
	return ask_count(this, "_get_input_value_port_count");
}

int VisualScriptCustomNode::get_output_value_port_count() const {
	return ask_count(this, "_get_output_value_port_count");
}

PropertyInfo VisualScriptCustomNode::get_input_value_port_info(int p_idx) const {
	// The index is passed to the script unchecked, so the script decides what a port beyond its
	// count looks like.
	return ask_port(this, "_get_input_value_port_type", "_get_input_value_port_name", p_idx);
}

PropertyInfo VisualScriptCustomNode::get_output_value_port_info(int p_idx) const {
	return ask_port(this, "_get_output_value_port_type", "_get_output_value_port_name", p_idx);
}

String VisualScriptCustomNode::get_caption() const {
	// This text also shows while the node has no script yet.
	return ask_text(this, "_get_caption", "CustomNode");
}

String VisualScriptCustomNode::get_text() const {
	return ask_text(this, "_get_text", String());
}

String VisualScriptCustomNode::get_category() const {
	return ask_text(this, "_get_category", "Custom");
}

VisualScriptNodeInstance *VisualScriptCustomNode::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceCustomNode *instance = make_node_instance<VisualScriptNodeInstanceCustomNode>(p_instance);
	instance->instance = p_instance;
	instance->node = this;
	// The counts and the memory size are asked for once, and the step keeps to them. If a script
	// gives other numbers later, the tables of this run-time node still fit.
	instance->method = step_method_name();
	instance->input_count = get_input_value_port_count();
	instance->output_count = get_output_value_port_count();
	instance->working_memory_size = ask_count(this, "_get_working_memory_size");
	return instance;
}

void VisualScriptCustomNode::_script_changed() {
	// Deferred, so that listeners ask for the ports after the change of script is over and not in
	// the middle of it.
	call_deferred("ports_changed_notify");
}

int VisualScriptNodeInstanceCustomNode::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	// The script is looked up at each step. If it is gone, the node does nothing and leaves by
	// port 0 without an error.
	ScriptInstance *si = node->get_script_instance();
	if (!si) {
		return 0;
	}
	Array inputs;
	for (int i = 0; i < input_count; i++) {
		inputs.push_back(*p_inputs[i]);
	}
	Array outputs;
	// Sized before the call, so the script can assign to its outputs by index. An output it does
	// not assign comes back as nil.
	if (output_count > 0) {
		outputs.resize(output_count);
	}
	Array working_memory;
	// The script works on a copy of the memory cells; they are written back after a call that
	// succeeded.
	for (int i = 0; i < working_memory_size; i++) {
		working_memory.push_back(p_working_mem[i]);
	}
	// The call takes pointers to values, so each argument needs a variable that lives until it
	// returns. The arrays inside are shared with the ones above, which is how the script's writes
	// get back here.
	const Variant inputs_arg = inputs;
	const Variant outputs_arg = outputs;
	const Variant mode_arg = int(p_start_mode);
	const Variant memory_arg = working_memory;
	const Variant *args[4] = { &inputs_arg, &outputs_arg, &mode_arg, &memory_arg };
	// A failed call gives nil, which the test of the result reports.
	Variant::CallError call_error;
	const Variant ret = si->call(method, args, 4, call_error);
	// A text as the answer is the script's way to report an error. Neither outputs nor memory are
	// copied back then, so the cells keep what they held before the step.
	if (ret.get_type() == Variant::STRING) {
		r_error_str = ret;
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return 0;
	}
	// A real number is accepted and cut to an integer at the end, so 1.0 means port 1. Anything
	// else, nil included, is an error.
	if (ret.get_type() != Variant::INT && ret.get_type() != Variant::REAL) {
		r_error_str = tool_tr("Invalid return value from _step(), must be integer (seq out), or string (error).");
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return 0;
	}
	// The script may have resized the arrays: only the elements that remain come back.
	for (int i = 0; i < output_count && i < outputs.size(); i++) {
		*p_outputs[i] = outputs[i];
	}
	// The cells keep their old content past the end of an array that the script has shortened.
	for (int i = 0; i < working_memory_size && i < working_memory.size(); i++) {
		p_working_mem[i] = working_memory[i];
	}
	// Port and step bits travel in this one number: 16777217 is 1 plus STEP_PUSH_STACK_BIT, which
	// means leaving by port 1 and asking to be returned to.
	return int(ret);
}

// ---- VisualScriptSubCall ----

Ref<Script> VisualScriptSubCall::subcall_script() const {
	// A script without the sub-call method is treated like no script at all, so the other methods
	// need a single test.
	Ref<Script> script = Ref<Script>::from_variant(get_script());
	if (script.is_valid() && script->has_method(subcall_method_name())) {
		return script;
	}
	return Ref<Script>();
}

String VisualScriptSubCall::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

int VisualScriptSubCall::get_input_value_port_count() const {
	Ref<Script> script = subcall_script();
	// The ports follow the arguments the script declares for the method, so the node has none
	// until a suitable script is set.
	return script.is_valid() ? script->get_method_info(subcall_method_name()).arguments.size() : 0;
}

PropertyInfo VisualScriptSubCall::get_input_value_port_info(int p_idx) const {
	Ref<Script> script = subcall_script();
	if (script.is_null()) {
		return empty_port();
	}
	const MethodSignature signature = script->get_method_info(subcall_method_name());
	// Must come before the walk below, which follows the list without testing for its end.
	ERR_FAIL_INDEX_V(p_idx, signature.arguments.size(), PropertyInfo());
	const List<PropertyInfo>::Element *E = signature.arguments.front();
	for (int i = 0; i < p_idx; i++) {
		E = E->next();
	}
	return E->get();
}

PropertyInfo VisualScriptSubCall::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	Ref<Script> script = subcall_script();
	// The output is described by the return value the method declares; without a usable script it
	// is an empty port.
	return script.is_valid() ? script->get_method_info(subcall_method_name()).return_info : empty_port();
}

String VisualScriptSubCall::get_text() const {
	// Takes the script as set, even if it lacks the sub-call method, so the node still shows which
	// script it has.
	Ref<Script> script = Ref<Script>::from_variant(get_script());
	if (script.is_null()) {
		return String();
	}
	// The script's own name comes first, then the file name if it has a file of its own, and last
	// its class.
	if (!script->get_name().empty()) {
		return script->get_name();
	}
	const String path = script->get_path();
	if (path.begins_with("res://") && path.find("::") < 0) {
		return path.get_file();
	}
	return script->get_class();
}

VisualScriptNodeInstance *VisualScriptSubCall::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSubCall *instance = make_node_instance<VisualScriptNodeInstanceSubCall>(p_instance);
	instance->instance = p_instance;
	instance->subcall = this;
	instance->method = subcall_method_name();
	// Settled when the run-time node is made. A script given to the graph node later does not make
	// this one usable.
	instance->valid = subcall_script().is_valid();
	if (instance->valid) {
		// Filled in for a valid node only, as the step reports an invalid one before it would use
		// the number.
		instance->input_args = get_input_value_port_count();
	}
	return instance;
}

int VisualScriptNodeInstanceSubCall::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	// Past this test the method is called on the graph node itself, which objects using the same
	// script share, so what the called script stores there is shared too. An error of the call
	// goes straight into r_error.
	if (!valid) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_error_str = "Node requires a script with a _subcall(<args>) method to work.";
		return 0;
	}
	*p_outputs[0] = subcall->call(method, p_inputs, input_args, r_error);
	return 0;
}

// ---- The catalogue ----

namespace {

// The registry takes a plain function that is told just the path, so each operator needs a
// function of its own; the template parameter carries which one.
template <int OP>
Ref<VisualScriptNode> create_operator_node(const String &p_name) {
	(void)p_name;
	Ref<VisualScriptOperator> node;
	node.create_new();
	node->set_operator(OP);
	return node;
}

// As for operators, one function per type. Going through set_deconstruct_type also finds the
// elements, so the new node has its output ports at once.
template <int TYPE>
Ref<VisualScriptNode> create_deconstruct_node(const String &p_name) {
	(void)p_name;
	Ref<VisualScriptDeconstruct> node;
	node.create_new();
	node->set_deconstruct_type(TYPE);
	return node;
}

} // namespace

void register_visual_script_nodes(VisualScriptLanguage *p_language) {
	// The caller can name the language to fill; with null the registered one is used, and if there
	// is none nothing is registered.
	VisualScriptLanguage *language = p_language ? p_language : VisualScriptLanguage::get_singleton();
	ERR_FAIL_COND(!language);

	// The first argument is the path under which a node is found and made, with slashes for the
	// groups. These creators give a node with its class's defaults.
	language->add_register_func("data/set_variable", &create_node_of_class<VisualScriptVariableSet>);
	language->add_register_func("data/get_variable", &create_node_of_class<VisualScriptVariableGet>);
	language->add_register_func("data/engine_singleton", &create_node_of_class<VisualScriptEngineSingleton>);
	language->add_register_func("data/scene_node", &create_node_of_class<VisualScriptSceneNode>);
	language->add_register_func("data/scene_tree", &create_node_of_class<VisualScriptSceneTree>);
	language->add_register_func("data/resource_path", &create_node_of_class<VisualScriptResourcePath>);
	language->add_register_func("data/self", &create_node_of_class<VisualScriptSelf>);
	language->add_register_func("data/comment", &create_node_of_class<VisualScriptComment>);
	language->add_register_func("data/get_local_variable", &create_node_of_class<VisualScriptLocalVar>);
	language->add_register_func("data/set_local_variable", &create_node_of_class<VisualScriptLocalVarSet>);
	language->add_register_func("data/preload", &create_node_of_class<VisualScriptPreload>);
	language->add_register_func("data/action", &create_node_of_class<VisualScriptInputAction>);
	language->add_register_func("constants/constant", &create_node_of_class<VisualScriptConstant>);
	language->add_register_func("constants/math_constant", &create_node_of_class<VisualScriptMathConstant>);
	language->add_register_func("constants/class_constant", &create_node_of_class<VisualScriptClassConstant>);
	language->add_register_func("constants/global_constant", &create_node_of_class<VisualScriptGlobalConstant>);
	language->add_register_func("constants/basic_type_constant", &create_node_of_class<VisualScriptBasicTypeConstant>);
	language->add_register_func("custom/custom_node", &create_node_of_class<VisualScriptCustomNode>);
	language->add_register_func("custom/sub_call", &create_node_of_class<VisualScriptSubCall>);
	language->add_register_func("index/get_index", &create_node_of_class<VisualScriptIndexGet>);
	language->add_register_func("index/set_index", &create_node_of_class<VisualScriptIndexSet>);

	// One class stands behind all of these paths; they differ in the operator that the creator
	// sets. The last part of a path is independent of the display name in the operator table.
	language->add_register_func("operators/compare/equal", &create_operator_node<Variant::OP_EQUAL>);
	language->add_register_func("operators/compare/not_equal", &create_operator_node<Variant::OP_NOT_EQUAL>);
	language->add_register_func("operators/compare/less", &create_operator_node<Variant::OP_LESS>);
	language->add_register_func("operators/compare/less_equal", &create_operator_node<Variant::OP_LESS_EQUAL>);
	language->add_register_func("operators/compare/greater", &create_operator_node<Variant::OP_GREATER>);
	language->add_register_func("operators/compare/greater_equal", &create_operator_node<Variant::OP_GREATER_EQUAL>);
	language->add_register_func("operators/math/add", &create_operator_node<Variant::OP_ADD>);
	language->add_register_func("operators/math/subtract", &create_operator_node<Variant::OP_SUBTRACT>);
	language->add_register_func("operators/math/multiply", &create_operator_node<Variant::OP_MULTIPLY>);
	language->add_register_func("operators/math/divide", &create_operator_node<Variant::OP_DIVIDE>);
	language->add_register_func("operators/math/negate", &create_operator_node<Variant::OP_NEGATE>);
	language->add_register_func("operators/math/positive", &create_operator_node<Variant::OP_POSITIVE>);
	language->add_register_func("operators/math/remainder", &create_operator_node<Variant::OP_MODULE>);
	language->add_register_func("operators/math/string_concat", &create_operator_node<Variant::OP_STRING_CONCAT>);
	language->add_register_func("operators/bitwise/shift_left", &create_operator_node<Variant::OP_SHIFT_LEFT>);
	language->add_register_func("operators/bitwise/shift_right", &create_operator_node<Variant::OP_SHIFT_RIGHT>);
	language->add_register_func("operators/bitwise/bit_and", &create_operator_node<Variant::OP_BIT_AND>);
	language->add_register_func("operators/bitwise/bit_or", &create_operator_node<Variant::OP_BIT_OR>);
	language->add_register_func("operators/bitwise/bit_xor", &create_operator_node<Variant::OP_BIT_XOR>);
	language->add_register_func("operators/bitwise/bit_negate", &create_operator_node<Variant::OP_BIT_NEGATE>);
	language->add_register_func("operators/logic/and", &create_operator_node<Variant::OP_AND>);
	language->add_register_func("operators/logic/or", &create_operator_node<Variant::OP_OR>);
	language->add_register_func("operators/logic/xor", &create_operator_node<Variant::OP_XOR>);
	language->add_register_func("operators/logic/not", &create_operator_node<Variant::OP_NOT>);
	language->add_register_func("operators/logic/in", &create_operator_node<Variant::OP_IN>);
	// Listed among the logic operators, but a class of its own with three inputs and no row in the
	// operator table.
	language->add_register_func("operators/logic/select", &create_node_of_class<VisualScriptSelect>);

	// The type appears twice in each line, in the path and as the template parameter, and the two
	// must agree.
	const String deconstruct = "functions/deconstruct/";
	language->add_register_func(deconstruct + "Vector2", &create_deconstruct_node<Variant::VECTOR2>);
	language->add_register_func(deconstruct + "Vector3", &create_deconstruct_node<Variant::VECTOR3>);
	language->add_register_func(deconstruct + "Color", &create_deconstruct_node<Variant::COLOR>);
	language->add_register_func(deconstruct + "Rect2", &create_deconstruct_node<Variant::RECT2>);
	language->add_register_func(deconstruct + "Transform2D", &create_deconstruct_node<Variant::TRANSFORM2D>);
	language->add_register_func(deconstruct + "Plane", &create_deconstruct_node<Variant::PLANE>);
	language->add_register_func(deconstruct + "Quat", &create_deconstruct_node<Variant::QUAT>);
	language->add_register_func(deconstruct + "AABB", &create_deconstruct_node<Variant::AABB>);
	language->add_register_func(deconstruct + "Basis", &create_deconstruct_node<Variant::BASIS>);
	language->add_register_func(deconstruct + "Transform", &create_deconstruct_node<Variant::TRANSFORM>);
	language->add_register_func("functions/compose_array", &create_node_of_class<VisualScriptComposeArray>);

	// Two constructors of one type may give one name: the registry keeps the first
	// registration (and reports the second), the table the constructor seen last.
	List<String> constructors;
	// The table has to be filled before a constructor node can be made, because
	// create_constructor_node looks its path up there. The names collected on the way are the
	// paths to register.
	VisualScriptConstructor::fill_constructor_map(&constructors);
	for (const List<String>::Element *E = constructors.front(); E; E = E->next()) {
		language->add_register_func(E->get(), &create_constructor_node);
	}
}
