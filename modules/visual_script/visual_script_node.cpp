/*
 * Gives graph nodes their common behaviour: default values for input ports, the lookup of an
 * owning script, and the ports_changed signal. The defaults live in one Array, which the stored
 * property hands in and out shared, so its length can differ from the port count until
 * _get_default_input_values or conform_default_input_values adjusts it. Single defaults are read
 * and written by port number and refused beyond the array's current length.
 */
#include "modules/visual_script/visual_script_node.h"

#include "core/class_db.h"
#include "core/os/memory.h"
#include "modules/visual_script/visual_script.h"

// ---- VisualScriptNode ----

void VisualScriptNode::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_visual_script", &VisualScriptNode::get_visual_script);
	ClassDB::bind_method("set_default_input_value", &VisualScriptNode::set_default_input_value);
	ClassDB::bind_method("get_default_input_value", &VisualScriptNode::get_default_input_value);
	ClassDB::bind_method("ports_changed_notify", &VisualScriptNode::ports_changed_notify);
	ClassDB::bind_method("_set_default_input_values", &VisualScriptNode::_set_default_input_values);
	ClassDB::bind_method("_get_default_input_values", &VisualScriptNode::_get_default_input_values);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::ARRAY, "_default_input_values", PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_default_input_values", "_get_default_input_values");
	ClassDB::add_signal(cls, MethodSignature("ports_changed"));
}

TypeGuess VisualScriptNode::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	(void)p_inputs;
	const PropertyInfo info = get_output_value_port_info(p_output);
	TypeGuess guess;
	guess.type = info.type;
	// For a resource port the hint string holds the class name, which makes the guess more exact
	// than a bare object type.
	if (info.hint == PROPERTY_HINT_RESOURCE_TYPE) {
		guess.class_name = StringName(info.hint_string);
	}
	return guess;
}

Ref<VisualScript> VisualScriptNode::get_visual_script() const {
	if (scripts_used.empty()) {
		return Ref<VisualScript>();
	}
	return Ref<VisualScript>(*scripts_used.begin());
}

void VisualScriptNode::set_default_input_value(int p_port, const Variant &p_value) {
	// The bound is the stored array, not the port count: a port that has no slot yet is refused.
	ERR_FAIL_INDEX(p_port, default_input_values.size());
	default_input_values[p_port] = p_value;
}

Variant VisualScriptNode::get_default_input_value(int p_port) const {
	ERR_FAIL_INDEX_V(p_port, default_input_values.size(), Variant());
	return default_input_values[p_port];
}

void VisualScriptNode::ports_changed_notify() {
	emit_signal("ports_changed");
}

void VisualScriptNode::_set_default_input_values(const Array &p_values) {
	default_input_values = p_values;
}

Array VisualScriptNode::_get_default_input_values() const {
	// The stored form carries exactly one default per current port: the array itself is
	// trimmed or grown, and handed out shared.
	Array &values = const_cast<Array &>(default_input_values);
	values.resize(get_input_value_port_count());
	return values;
}

void VisualScriptNode::conform_default_input_values() {
	if (default_input_values.size() < get_input_value_port_count()) {
		default_input_values.resize(get_input_value_port_count());
	}
	// The count is asked again each round: a conversion may not change it, but a node
	// that reports it from its own state is not trusted to keep it fixed.
	for (int i = 0; i < get_input_value_port_count(); i++) {
		const Variant::Type type = get_input_value_port_info(i).type;
		if (i >= default_input_values.size()) {
			break;
		}
		const Variant value = default_input_values[i];
		// A port of type NIL takes anything, so its value is left alone.
		if (type == Variant::NIL || value.get_type() == type) {
			continue;
		}
		const Variant *args[1] = { &value };
		Variant::CallError error;
		Variant converted = Variant::construct(type, args, 1, error, false);
		if (error.error != Variant::CallError::CALL_OK) {
			// A value that cannot be converted is dropped for the type's own default, so the slot
			// does not keep a value of the old type.
			converted = Variant::construct(type, nullptr, 0, error);
		}
		default_input_values[i] = converted;
	}
}

// ---- VisualScriptNodeInstance ----

VisualScriptNodeInstance::~VisualScriptNodeInstance() = default;
