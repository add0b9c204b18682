/*
 * Turns values into decisions about which sequence port of a visual script node runs next. A node
 * object holds the settings and describes the ports; its create_instance makes the run-time object
 * and copies over the settings that step needs, so a later change to the node does not reach
 * instances already made. A step returns the number of the port to follow, with flag bits or'ed
 * in, and its start mode tells a fresh entry from a return after a pushed branch has ended. What
 * must survive between two steps of a loop or sequence lives in the working memory cells, not in
 * the instance. The function at the end ties the creation paths to these classes.
 */
#include "modules/visual_script/visual_script_flow_control.h"

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/memory.h"
#include "core/script_language.h"
#include "core/translation.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/visual_script/visual_script_nodes.h"

typedef VisualScriptNodeInstance NI;

namespace {

// The class-name hint: the hint text names the class a value must be or derive from.
constexpr PropertyHint HINT_CLASS_NAME = PropertyHint(24);

// Sets only the back pointer that the instance classes here have in common. The node pointer and
// copied settings differ by class, so each create_instance fills them in afterwards.
template <class T>
T *new_node_instance(VisualScriptInstance *p_instance) {
	T *instance = make_node_instance<T>(p_instance);
	instance->instance = p_instance;
	return instance;
}

// A value is true when it is not its type's zero.
bool is_true(const Variant &p_value) {
	return !p_value.is_zero();
}

} // namespace

// ---- VisualScriptReturn ----

void VisualScriptReturn::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_return_type", &VisualScriptReturn::set_return_type);
	ClassDB::bind_method("get_return_type", &VisualScriptReturn::get_return_type);
	ClassDB::bind_method("set_enable_return_value", &VisualScriptReturn::set_enable_return_value);
	ClassDB::bind_method("is_return_value_enabled", &VisualScriptReturn::is_return_value_enabled);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "return_enabled"), "set_enable_return_value",
			"is_return_value_enabled");
	// The property is a plain integer that set_return_type casts straight to Variant::Type, so the
	// entries of the hint list have to stand in the order of that enum.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "return_type", PROPERTY_HINT_ENUM, visual_script_type_list_hint()),
			"set_return_type", "get_return_type");
}

String VisualScriptReturn::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptReturn::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	// The declared type only describes the port: the step copies whatever value arrives and
	// neither checks nor converts it.
	return PropertyInfo(type, "result");
}

PropertyInfo VisualScriptReturn::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo();
}

VisualScriptNodeInstance *VisualScriptReturn::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceReturn *instance = new_node_instance<VisualScriptNodeInstanceReturn>(p_instance);
	instance->node = this;
	instance->with_value = with_value;
	return instance;
}

void VisualScriptReturn::set_return_type(int p_type) {
	if (p_type == type) {
		return;
	}
	type = Variant::Type(p_type);
	ports_changed_notify();
}

// Switching this changes the number of input value ports between 0 and 1, hence the notification.
// Setting the same value again returns early and announces nothing.
void VisualScriptReturn::set_enable_return_value(bool p_enable) {
	if (p_enable == with_value) {
		return;
	}
	with_value = p_enable;
	ports_changed_notify();
}

// Without a value there is no input port, so p_inputs is not read. Cell 0 is still overwritten
// with an empty Variant, otherwise whatever the cell held before would be handed back as the
// result.
int VisualScriptNodeInstanceReturn::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_outputs;
	(void)p_start_mode;
	(void)r_error;
	(void)r_error_str;
	// The executor hands cell 0 back as the call's value.
	if (with_value) {
		*p_working_mem = *p_inputs[0];
	} else {
		*p_working_mem = Variant();
	}
	// No port number goes with the bit, since the node has no sequence outputs to follow.
	return STEP_EXIT_FUNCTION_BIT;
}

// ---- VisualScriptCondition ----

String VisualScriptCondition::get_output_sequence_port_text(int p_port) const {
	// These numbers are the ones the step returns: 0 for true, 1 for false, 2 once either branch
	// has ended.
	if (p_port == 0) {
		return "true";
	}
	return p_port == 1 ? "false" : "done";
}

PropertyInfo VisualScriptCondition::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo(Variant::BOOL, "cond");
}

PropertyInfo VisualScriptCondition::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo();
}

VisualScriptNodeInstance *VisualScriptCondition::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceCondition *instance = new_node_instance<VisualScriptNodeInstanceCondition>(p_instance);
	instance->node = this;
	return instance;
}

int VisualScriptNodeInstanceCondition::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_outputs;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	// This test comes before the input is looked at, so the condition is decided once per entry,
	// even if the branch changed what feeds it. Port 2 goes out without the push bit, which ends
	// the node's part in the flow.
	if (p_start_mode == START_MODE_CONTINUE_SEQUENCE) {
		return 2; // the branch has ended: "done"
	}
	// A true input gives port 0 and a false one port 1, both pushed, so that the end of the branch
	// leads back here and on to "done".
	return (is_true(*p_inputs[0]) ? 0 : 1) | STEP_PUSH_STACK_BIT;
}

// ---- VisualScriptWhile ----

String VisualScriptWhile::get_output_sequence_port_text(int p_port) const {
	return p_port == 0 ? "repeat" : "exit";
}

PropertyInfo VisualScriptWhile::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo(Variant::BOOL, "cond");
}

PropertyInfo VisualScriptWhile::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo();
}

VisualScriptNodeInstance *VisualScriptWhile::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceWhile *instance = new_node_instance<VisualScriptNodeInstanceWhile>(p_instance);
	instance->node = this;
	return instance;
}

// The start mode is ignored because the first entry and every return do the same thing: test the
// condition. If it is false at the first entry, the body never runs. Port 1 carries no push bit,
// and that is what ends the loop.
int VisualScriptNodeInstanceWhile::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_outputs;
	(void)p_start_mode;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	// Each time the body ends the node is stepped again with fresh inputs.
	return is_true(*p_inputs[0]) ? (0 | STEP_PUSH_STACK_BIT) : 1;
}

// ---- VisualScriptIterator ----

String VisualScriptIterator::get_output_sequence_port_text(int p_port) const {
	return p_port == 0 ? "each" : "exit";
}

PropertyInfo VisualScriptIterator::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	// The port is left untyped because whether a value can be iterated is found out only by the
	// step.
	return PropertyInfo(Variant::NIL, "input");
}

PropertyInfo VisualScriptIterator::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo(Variant::NIL, "elem");
}

VisualScriptNodeInstance *VisualScriptIterator::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceIterator *instance = new_node_instance<VisualScriptNodeInstanceIterator>(p_instance);
	instance->node = this;
	return instance;
}

namespace {

// An iteration that cannot go on: the text, with the input's type name when one is given.
// Out of the step, which is made for every element.
__attribute__((noinline, cold)) int iteration_failed(const char *p_text, const Variant *p_input,
		Variant::CallError &r_error, String &r_error_str) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	// The type name is appended after translation, so the translated text does not depend on the
	// type.
	r_error_str = tool_tr(p_text);
	if (p_input) {
		r_error_str += Variant::get_type_name(p_input->get_type());
	}
	// The failure itself travels in r_error and r_error_str. The returned 0 has no push bit, so a
	// failed iteration does not ask to be come back to.
	return 0;
}

} // namespace

// For an array [a, b] the first step outputs a and the second b, both on port 0 with the push bit;
// the third finds nothing more and returns 1. Each iteration call reports through valid, which is
// tested before the call's result is used.
int VisualScriptNodeInstanceIterator::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	bool valid;
	if (p_start_mode == START_MODE_BEGIN_SEQUENCE) {
		// Later rounds iterate this cell instead of the input port, so feeding the port another
		// value during the loop does not switch the loop to it.
		p_working_mem[0] = *p_inputs[0];
		const bool can_iterate = p_inputs[0]->iter_init(p_working_mem[1], valid);
		if (unlikely(!valid)) {
			return iteration_failed("Input type not iterable: ", p_inputs[0], r_error, r_error_str);
		}
		// An input with no elements leaves by "exit" at once: the body does not run and "elem" is
		// not written.
		if (!can_iterate) {
			return 1;
		}
	} else {
		// On a return the state in cell 1 still stands at the element just handled, so it is
		// advanced before anything is read.
		const bool more = p_working_mem[0].iter_next(p_working_mem[1], valid);
		if (unlikely(!valid)) {
			return iteration_failed("Iterator became invalid: ", p_inputs[0], r_error, r_error_str);
		}
		if (!more) {
			return 1;
		}
	}
	*p_outputs[0] = p_working_mem[0].iter_get(p_working_mem[1], valid);
	if (unlikely(!valid)) {
		return iteration_failed("Iterator became invalid", nullptr, r_error, r_error_str);
	}
	// Both the first round and the later ones end here; the push bit brings the flow back for the
	// next element.
	return 0 | STEP_PUSH_STACK_BIT;
}

// ---- VisualScriptSequence ----

void VisualScriptSequence::register_methods() {
	ClassDB::bind_method("set_steps", &VisualScriptSequence::set_steps);
	ClassDB::bind_method("get_steps", &VisualScriptSequence::get_steps);
	// The upper limit belongs to the hint alone; the setter checks only the lower one.
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "steps", PROPERTY_HINT_RANGE, "1,64,1"),
			"set_steps", "get_steps");
}

String VisualScriptSequence::get_output_sequence_port_text(int p_port) const {
	// Labels count from 1 while ports and the "current" output count from 0: port 0 is shown as
	// "1".
	return String::from_int64(int64_t(p_port) + 1);
}

PropertyInfo VisualScriptSequence::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo();
}

PropertyInfo VisualScriptSequence::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo(Variant::INT, "current");
}

VisualScriptNodeInstance *VisualScriptSequence::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSequence *instance = new_node_instance<VisualScriptNodeInstanceSequence>(p_instance);
	instance->node = this;
	instance->steps = steps;
	return instance;
}

void VisualScriptSequence::set_steps(int p_steps) {
	// At least one step is needed for the end test in the step function to hold. With 0 steps,
	// current + 1 would start at 1 and never equal the count.
	ERR_FAIL_COND(p_steps < 1);
	if (p_steps == steps) {
		return;
	}
	steps = p_steps;
	ports_changed_notify();
}

// With steps = 3 the returns are 0 pushed, 1 pushed, then 2 without the bit. With steps = 1 the
// first step is already the last and returns 0 unpushed.
int VisualScriptNodeInstanceSequence::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_inputs;
	(void)r_error;
	(void)r_error_str;
	// A new entry starts again from port 0, whatever index an earlier run left in the cell.
	if (p_start_mode == START_MODE_BEGIN_SEQUENCE) {
		*p_working_mem = 0;
	}
	// Read into a local first, because the cell is moved on to the next port below while this step
	// still has to return the present one.
	const int current = *p_working_mem;
	*p_outputs[0] = current;
	if (current + 1 == steps) {
		return current; // the last port: nothing to come back for
	}
	*p_working_mem = current + 1;
	return current | STEP_PUSH_STACK_BIT;
}

// ---- VisualScriptSwitch ----

bool VisualScriptSwitch::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "case_count") {
		const int count = p_value;
		// A negative count is no list of cases: refused, and nothing is announced.
		ERR_FAIL_COND_V(count < 0, false);
		// The count has to be set before the cases: "case/N" is refused while N lies outside the
		// present size. Shrinking drops the cases at the end.
		case_values.resize(count);
		ports_changed_notify();
		return true;
	}
	if (name.begins_with("case/")) {
		// The index is the part after the slash, so "case/2" addresses the third case.
		const int idx = name.field_at("/", 1).to_int();
		ERR_FAIL_INDEX_V(idx, case_values.size(), false);
		// The number stored is a Variant::Type and becomes the type of that case's input port,
		// which is why a change here is announced as a port change.
		case_values.ptrw()[idx] = int(p_value);
		ports_changed_notify();
		return true;
	}
	return false;
}

bool VisualScriptSwitch::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "case_count") {
		r_ret = case_values.size();
		return true;
	}
	if (name.begins_with("case/")) {
		const int idx = name.field_at("/", 1).to_int();
		ERR_FAIL_INDEX_V(idx, case_values.size(), false);
		r_ret = case_values[idx];
		return true;
	}
	return false;
}

void VisualScriptSwitch::_get_property_list(List<PropertyInfo> *p_list) const {
	// Listed ahead of the cases, so that properties applied in list order size the list before its
	// entries are set.
	p_list->push_back(PropertyInfo(Variant::INT, "case_count", PROPERTY_HINT_RANGE, "0,128"));
	const String types = visual_script_type_list_hint();
	for (int i = 0; i < case_values.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::INT, "case/" + String::from_int64(i), PROPERTY_HINT_ENUM, types));
	}
}

String VisualScriptSwitch::get_output_sequence_port_text(int p_port) const {
	// The port after the last case is "done": with 3 cases, ports 0 to 2 belong to the cases and 3
	// is "done".
	return p_port == case_values.size() ? "done" : String();
}

PropertyInfo VisualScriptSwitch::get_input_value_port_info(int p_idx) const {
	// With 2 cases, value ports 0 and 1 take the case values and port 2 the tested input. An index
	// outside the cases gets the description of "input".
	if (p_idx >= 0 && p_idx < case_values.size()) {
		return PropertyInfo(Variant::Type(case_values[p_idx]), " =");
	}
	return PropertyInfo(Variant::NIL, "input");
}

PropertyInfo VisualScriptSwitch::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo();
}

VisualScriptNodeInstance *VisualScriptSwitch::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceSwitch *instance = new_node_instance<VisualScriptNodeInstanceSwitch>(p_instance);
	// Only the count is needed at run time. The step compares the types of the values that
	// actually arrive, not the types set on the node.
	instance->case_count = case_values.size();
	return instance;
}

int VisualScriptNodeInstanceSwitch::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_outputs;
	(void)p_working_mem;
	(void)r_error;
	(void)r_error_str;
	// The sequence port for "done" has the same number as the count of cases, and so does the
	// value port of the tested input read below.
	if (p_start_mode == START_MODE_CONTINUE_SEQUENCE) {
		return case_count;
	}
	const Variant &input = *p_inputs[case_count];
	// Cases are tried in port order and the first match wins, so a later case with an equal value
	// is not reached.
	for (int i = 0; i < case_count; i++) {
		// No conversion: an int case never matches a float input of the same value.
		if (p_inputs[i]->get_type() != input.get_type()) {
			continue;
		}
		Variant equal;
		bool valid;
		Variant::apply_operator(Variant::OP_EQUAL, *p_inputs[i], input, equal, valid);
		// If the comparison is not valid for this type, the case counts as no match and the search
		// goes on without raising an error.
		if (valid && is_true(equal)) {
			return i | STEP_PUSH_STACK_BIT;
		}
	}
	// No match also leads to "done", but without the push bit, as there is no branch to return
	// from. The flow after the switch therefore runs either way.
	return case_count;
}

// ---- VisualScriptTypeCast ----

void VisualScriptTypeCast::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_base_type", &VisualScriptTypeCast::set_base_type);
	ClassDB::bind_method("get_base_type", &VisualScriptTypeCast::get_base_type);
	ClassDB::bind_method("set_base_script", &VisualScriptTypeCast::set_base_script);
	ClassDB::bind_method("get_base_script", &VisualScriptTypeCast::get_base_script);

	const String script_ext_hint = VisualScriptLanguage::script_file_hint();
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "base_type", HINT_CLASS_NAME, "Object"), "set_base_type",
			"get_base_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "base_script", PROPERTY_HINT_FILE, script_ext_hint),
			"set_base_script", "get_base_script");
}

String VisualScriptTypeCast::get_output_sequence_port_text(int p_port) const {
	return p_port == 0 ? "yes" : "no";
}

PropertyInfo VisualScriptTypeCast::get_input_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo(Variant::OBJECT, "instance");
}

PropertyInfo VisualScriptTypeCast::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	// The hint names the native class even when a script is set; the script is told through
	// guess_output_type instead.
	return PropertyInfo(Variant::OBJECT, "", HINT_CLASS_NAME, String(base_type));
}

String VisualScriptTypeCast::get_text() const {
	// A set script takes the place of the base type here, just as it does in the step. With the
	// default settings the text reads "Is Object?".
	return "Is " + (script.empty() ? String(base_type) : script.get_file()) + "?";
}

VisualScriptNodeInstance *VisualScriptTypeCast::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceTypeCast *instance = new_node_instance<VisualScriptNodeInstanceTypeCast>(p_instance);
	instance->base_type = base_type;
	instance->script = script;
	return instance;
}

TypeGuess VisualScriptTypeCast::guess_output_type(TypeGuess *p_inputs, int p_output) const {
	(void)p_inputs;
	(void)p_output;
	TypeGuess guess;
	guess.type = Variant::OBJECT;
	if (!script.empty()) {
		// Unlike the step, this goes through the resource loader, so asking for the guess can load
		// the script.
		guess.script = Ref<Script>(Object::cast_to<Script>(ResourceLoader::load(script).ptr()));
	}
	return guess;
}

void VisualScriptTypeCast::set_base_type(const StringName &p_type) {
	if (p_type == base_type) {
		return;
	}
	base_type = p_type;
	// The class name is part of the output port's description, so a new one changes the port.
	ports_changed_notify();
}

void VisualScriptTypeCast::set_base_script(const String &p_path) {
	if (p_path == script) {
		return;
	}
	script = p_path;
	ports_changed_notify();
}

int VisualScriptNodeInstanceTypeCast::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	*p_outputs[0] = Variant();
	// The output was emptied first, so "no" and the failures leave no object from an earlier step
	// behind. A value that is not an object is handled like a null one and reported as an error,
	// not answered with "no".
	Object *obj = p_inputs[0]->get_type() == Variant::OBJECT ? p_inputs[0]->get_validated_object() : nullptr;
	if (!obj) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_error_str = "Instance is null";
		return 0;
	}

	// The native class is consulted only when no script is set; otherwise the script alone
	// decides.
	if (script.empty()) {
		if (ClassDB::is_parent_class(obj->get_class_name(), base_type)) {
			*p_outputs[0] = *p_inputs[0];
			return 0;
		}
		return 1;
	}

	Ref<Script> obj_script = Ref<Script>::from_variant(Variant(obj->get_script()));
	// An object without a script, or a wanted script that is not loaded at the moment, is a plain
	// "no" and raises no error.
	if (obj_script.is_null() || !LoadedResourceCache::has(script)) {
		return 1;
	}
	Resource *cached = LoadedResourceCache::get(script);
	Script *wanted = Object::cast_to<Script>(cached);
	// Something else than a script is loaded at that path. This is reported as an error because
	// the setting itself cannot be met, whatever the object.
	if (!wanted) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_error_str = "Script path is not a script: " + script;
		return 1;
	}
	// Walks from the object's own script up through its bases and compares identity, not paths. If
	// C extends B and B extends A, a test for A matches in the third round. A chain that ends
	// without a match is a "no".
	for (Ref<Script> s = obj_script; s.is_valid(); s = s->get_base_script()) {
		if (s.ptr() == wanted) {
			*p_outputs[0] = *p_inputs[0];
			return 0;
		}
	}
	return 1;
}

// ---- Node paths ----

namespace {

// The flag is a template parameter because the language takes a plain function for each path,
// which has no room for extra data. Each value of the flag gives a function of its own.
template <bool WITH_VALUE>
Ref<VisualScriptNode> new_return_node(const String &p_type) {
	(void)p_type;
	Ref<VisualScriptReturn> node;
	node.create_new();
	if (WITH_VALUE) {
		node->set_enable_return_value(true);
	}
	return node;
}

} // namespace

void register_flow_control_nodes(VisualScriptLanguage *p_language) {
	VisualScriptLanguage *language = p_language ? p_language : VisualScriptLanguage::get_singleton();
	// Reached with null only when none was passed and there is no singleton either; then no path
	// is added.
	ERR_FAIL_COND(!language);
	// Two paths create the same class and differ only in whether the value port is enabled from
	// the start.
	language->add_register_func("flow_control/return", &new_return_node<false>);
	language->add_register_func("flow_control/return_with_value", &new_return_node<true>);
	language->add_register_func("flow_control/condition", &create_node_of_class<VisualScriptCondition>);
	language->add_register_func("flow_control/while", &create_node_of_class<VisualScriptWhile>);
	language->add_register_func("flow_control/iterator", &create_node_of_class<VisualScriptIterator>);
	language->add_register_func("flow_control/sequence", &create_node_of_class<VisualScriptSequence>);
	language->add_register_func("flow_control/switch", &create_node_of_class<VisualScriptSwitch>);
	language->add_register_func("flow_control/type_cast", &create_node_of_class<VisualScriptTypeCast>);
}
