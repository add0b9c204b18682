#include "modules/visual_script/visual_script_nodes.h"

#include "core/os/memory.h"

// ---- VisualScriptFunction ----

namespace {

// "Any" for NIL, then every other value type's name: the enumeration index is the type.
String type_list_hint() {
	String hint = "Any";
	for (int i = 1; i < Variant::VARIANT_MAX; i++) {
		hint += "," + Variant::get_type_name(i);
	}
	return hint;
}

// The argument number of "argument_<N>/<field>" as a 0-based index, and the field.
void parse_argument_property(const String &p_name, int &r_index, String &r_field) {
	const int underscore = p_name.find("_");
	const int slash = p_name.find("/", underscore + 1);
	const int number_end = slash < 0 ? p_name.length() : slash;
	r_index = p_name.substr(underscore + 1, number_end - underscore - 1).to_int() - 1;
	r_field = slash < 0 ? String() : p_name.field_at_char('/', 1);
}

String argument_property(int p_index, const char *p_field) {
	return "argument_" + String::from_int64(p_index + 1) + "/" + p_field;
}

} // namespace

bool VisualScriptFunction::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "argument_count") {
		const int new_count = p_value;
		if (new_count == arguments.size()) {
			return true;
		}
		// A count outside the property's range would ask the vector for a negative or
		// unbounded size: refused whole, the arguments stay as they were.
		if (new_count < 0 || new_count > MAX_ARGUMENTS) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"new_count < 0 || new_count > MAX_ARGUMENTS\" is true.");
			return true;
		}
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
		parse_argument_property(name, idx, what);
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
		parse_argument_property(name, idx, what);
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
	const String types = arguments.size() ? type_list_hint() : String();
	for (int i = 0; i < arguments.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::INT, argument_property(i, "type"), PROPERTY_HINT_ENUM, types));
		p_list->push_back(PropertyInfo(Variant::STRING, argument_property(i, "name")));
	}
	p_list->push_back(PropertyInfo(Variant::BOOL, "sequenced/sequenced"));
	if (!stack_less) {
		p_list->push_back(PropertyInfo(Variant::INT, "stack/size", PROPERTY_HINT_RANGE, "1,100000"));
	}
	p_list->push_back(PropertyInfo(Variant::BOOL, "stack/stackless"));
	p_list->push_back(PropertyInfo(Variant::INT, "rpc/mode", PROPERTY_HINT_ENUM,
			"Disabled,Remote,Master,Puppet,Remote Sync,Master Sync,Puppet Sync"));
}

String VisualScriptFunction::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptFunction::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	ERR_FAIL_V(PropertyInfo());
}

PropertyInfo VisualScriptFunction::get_output_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, arguments.size(), PropertyInfo());
	const Argument &arg = arguments[p_idx];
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
	VisualScriptNodeInstanceFunction *instance = new_object<VisualScriptNodeInstanceFunction>();
	instance->node = this;
	instance->instance = p_instance;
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
	for (int i = 0; i < argument_count; i++) {
		*p_outputs[i] = *p_inputs[i];
	}
	return 0;
}
