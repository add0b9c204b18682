/*
 * Serves visual scripts to the engine: it looks up node creators by path name, makes new scripts,
 * builds the file patterns for base scripts and answers the debugger. Running calls push records
 * of borrowed pointers with enter_function and pop them with exit_function. The stack queries read
 * through those pointers, so they show a call as it stands when asked. A break first sets the
 * error fields and then hands this language to the debugger; the queries answer from a parse error
 * if one is set, otherwise from the recorded calls.
 */
#include "modules/visual_script/visual_script_language.h"

#include "core/os/memory.h"
#include "core/os/thread.h"
#include "core/project_settings.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_instance.h"

static const char *const MAX_CALL_STACK_SETTING = "debug/settings/visual_script/max_call_stack";

// The depth limit is set in every case, but the level array is made only if a debugger already
// exists here. Without the array, enter_function records nothing for the life of this object.
VisualScriptLanguage::VisualScriptLanguage() {
	singleton = this;
	int max = 1024;
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		max = int(settings->define_setting_default(MAX_CALL_STACK_SETTING, 1024));
		// The range is only a property hint. The check below replaces negative values alone, so a
		// setting of 100 is used as it is.
		settings->set_custom_property_info(MAX_CALL_STACK_SETTING,
				PropertyInfo(Variant::INT, MAX_CALL_STACK_SETTING, PROPERTY_HINT_RANGE, "1024,4096,1,or_greater"));
	}
	// A negative depth would size the level array below one record and make every call
	// overflow: refused, the default stands.
	if (max < 0) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"max < 0\" is true.",
				"The visual script call stack setting is negative; using 1024.");
		max = 1024;
	}
	max_call_depth = max;
	if (ScriptDebugger::get_singleton()) {
		_debug_max_call_stack = max;
		// One record more than the limit, so a setting of 0 still allocates a valid array.
		// enter_function stops at the limit: with 1024 it fills indexes 0 to 1023 and leaves the
		// last record unused.
		_call_stack = new_array<CallLevel>(size_t(max) + 1);
	}
}

VisualScriptLanguage::~VisualScriptLanguage() {
	if (_call_stack) {
		free_array(_call_stack);
		_call_stack = nullptr;
	}
	// Another instance built later would have taken over the singleton, so it is cleared only
	// while it still names this one.
	if (singleton == this) {
		singleton = nullptr;
	}
}

void VisualScriptLanguage::add_register_func(const String &p_name, VisualScriptNodeRegisterFunc p_func) {
	// One lookup that adds the name when it is missing: the count tells which happened.
	const int before = register_funcs.size();
	VisualScriptNodeRegisterFunc &slot = register_funcs[p_name];
	if (register_funcs.size() == before) {
		// For a duplicate name the slot is the existing entry; returning here keeps the creator
		// that was registered first.
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"register_funcs.has(p_name)\" is true.");
		return;
	}
	slot = p_func;
}

// Joins the extensions in language registration order, with a comma before each one but the first.
// With no languages the result is empty.
static String script_file_hint_now() {
	String hint;
	for (int i = 0; i < ScriptLanguageRegistry::get_language_count(); i++) {
		List<String> extensions;
		ScriptLanguageRegistry::get_language(i)->get_recognized_extensions(&extensions);
		for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
			if (!hint.empty()) {
				hint += ",";
			}
			hint += "*." + E->get();
		}
	}
	return hint;
}

void VisualScriptLanguage::keep_script_file_hint() {
	kept_script_file_hint = script_file_hint_now();
	// A separate flag, so that a hint that was empty when kept still counts as kept. Calling this
	// again replaces the earlier hint.
	script_file_hint_kept = true;
}

String VisualScriptLanguage::script_file_hint() {
	if (singleton && singleton->script_file_hint_kept) {
		return singleton->kept_script_file_hint;
	}
	return script_file_hint_now();
}

VisualScriptNodeRegisterFunc VisualScriptLanguage::get_register_func(const String &p_name) const {
	const VisualScriptNodeRegisterFunc *func = register_funcs.getptr(p_name);
	return func ? *func : nullptr;
}

void VisualScriptLanguage::get_registered_node_names(List<String> *r_names) const {
	// Sorted in a list of its own, so names the caller already has in r_names keep their place and
	// the new ones follow them.
	List<String> names;
	for (const String *name = register_funcs.next(nullptr); name; name = register_funcs.next(name)) {
		names.push_back(*name);
	}
	names.sort();
	for (const List<String>::Element *E = names.front(); E; E = E->next()) {
		r_names->push_back(E->get());
	}
}

// Stores addresses, not values: the call can move to another node or working memory without
// reporting it here. Everything pointed to must therefore outlive the matching exit_function.
bool VisualScriptLanguage::enter_function(Variant *p_stack, Variant **p_work_mem, const StringName *p_function,
		VisualScriptInstance *p_instance, int *p_current_id) {
	if (!_call_stack || !ScriptDebugger::get_singleton() || !Thread::is_main_thread()) {
		return false;
	}
	// The call depth is limited before this, so a full array only means a level is not
	// shown; the call runs all the same.
	if (_debug_call_stack_pos >= _debug_max_call_stack) {
		return false;
	}
	CallLevel &level = _call_stack[_debug_call_stack_pos];
	level.stack = p_stack;
	level.work_mem = p_work_mem;
	level.function = p_function;
	level.instance = p_instance;
	level.current_id = p_current_id;
	_debug_call_stack_pos++;
	return true;
}

// Only the position moves back; the old record stays in the array, but the queries check against
// the position and cannot reach it. Calling this after enter_function returned false would drop
// the level of an outer call.
void VisualScriptLanguage::exit_function() {
	if (_debug_call_stack_pos > 0) {
		_debug_call_stack_pos--;
	}
}

bool VisualScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !Thread::is_main_thread()) {
		return false;
	}
	// Clearing the node id sends the queries back to the recorded calls after an earlier parse
	// error.
	_debug_parse_err_node = -1;
	_debug_parse_err_file = String();
	_debug_error = p_error;
	debugger->debug(this, p_allow_continue, true);
	return true;
}

// A node id of zero or more makes the stack queries report one level, made of this file and node,
// instead of the running calls. That lasts until debug_break resets the id. Continuing is not
// allowed from this break.
bool VisualScriptLanguage::debug_break_parse(const String &p_file, int p_node, const String &p_error) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (!debugger || !Thread::is_main_thread()) {
		return false;
	}
	_debug_parse_err_node = p_node;
	_debug_parse_err_file = p_file;
	_debug_error = p_error;
	debugger->debug(this, false, true);
	return true;
}

Ref<Script> VisualScriptLanguage::get_template(const String &p_class_name, const String &p_base_class_name) const {
	(void)p_class_name;
	Ref<VisualScript> script;
	script.create_new();
	script->set_instance_base_type(p_base_class_name);
	return script;
}

void VisualScriptLanguage::make_template(const String &p_class_name, const String &p_base_class_name, Ref<Script> &p_script) {
	(void)p_class_name;
	// A script of another type makes the cast give null and is left unchanged.
	VisualScript *script = Object::cast_to<VisualScript>(p_script.ptr());
	if (script) {
		script->set_instance_base_type(p_base_class_name);
	}
}

bool VisualScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
		const String &p_path, List<String> *r_functions) const {
	(void)p_script, (void)r_line_error, (void)r_col_error, (void)r_test_error, (void)p_path, (void)r_functions;
	return false;
}

// Nothing here keeps the new script, so the caller must take charge of the raw pointer.
Script *VisualScriptLanguage::create_script() const {
	VisualScript *script = new_object<VisualScript>();
	script->post_initialize();
	return script;
}

// ---- Debugger queries ----

int VisualScriptLanguage::debug_get_stack_level_count() const {
	if (_debug_parse_err_node >= 0) {
		return 1;
	}
	return _debug_call_stack_pos;
}

// The "line" of a visual script is a node id: the one the call is at now, or the failing node of a
// parse error. A level out of range gives -1.
int VisualScriptLanguage::debug_get_stack_level_line(int p_level) const {
	if (_debug_parse_err_node >= 0) {
		return _debug_parse_err_node;
	}
	ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, -1);
	// Level 0 is the innermost call, which is stored last. With three calls recorded, level 0
	// reads index 2 and level 2 reads index 0.
	const int l = _debug_call_stack_pos - p_level - 1;
	return *_call_stack[l].current_id;
}

String VisualScriptLanguage::debug_get_stack_level_function(int p_level) const {
	if (_debug_parse_err_node >= 0) {
		return String();
	}
	ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, String());
	const int l = _debug_call_stack_pos - p_level - 1;
	return String(*_call_stack[l].function);
}

String VisualScriptLanguage::debug_get_stack_level_source(int p_level) const {
	if (_debug_parse_err_node >= 0) {
		return _debug_parse_err_file;
	}
	ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, String());
	const int l = _debug_call_stack_pos - p_level - 1;
	return _call_stack[l].instance->get_visual_script()->get_path();
}

// Each name pushed to p_locals has its value pushed to p_values at once, so equal positions in the
// two lists belong together. The size and depth limits are ignored.
void VisualScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
	(void)p_max_subitems, (void)p_max_depth;
	if (_debug_parse_err_node >= 0) {
		return;
	}
	ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
	const int l = _debug_call_stack_pos - p_level - 1;
	const CallLevel &level = _call_stack[l];
	const StringName *f = level.function;
	ERR_FAIL_COND(!_call_stack[l].instance->functions.has(*f));
	VisualScriptNodeInstance *node = level.instance->get_node_instance(*level.current_id);
	ERR_FAIL_COND(!node);

	p_locals->push_back("node_name");
	p_values->push_back(node->graph_node->get_text());

	const Vector<Variant> &defaults = level.instance->get_default_values();
	for (int i = 0; i < node->input_port_count; i++) {
		String name = node->graph_node->get_input_value_port_info(i).name;
		// Unnamed ports are listed by position, so the first input becomes "input/in_0".
		if (name.empty()) {
			name = "in_" + String::from_int64(i);
		}
		// An input port number carries a flag beside its index. With the flag set, index 3 means
		// the instance's default value 3; without it, slot 3 of the call's stack.
		const int port = node->input_ports[i];
		const int index = port & VisualScriptNodeInstance::PORT_INDEX_MASK;
		Variant value;
		if (port & VisualScriptNodeInstance::PORT_DEFAULT_VALUE_BIT) {
			// An index past the defaults leaves an empty Variant, which is still listed so that
			// names and values stay paired.
			if (index < defaults.size()) {
				value = defaults[index];
			}
		} else {
			value = level.stack[index];
		}
		p_locals->push_back("input/" + name);
		p_values->push_back(value);
	}
	for (int i = 0; i < node->output_port_count; i++) {
		String name = node->graph_node->get_output_value_port_info(i).name;
		if (name.empty()) {
			name = "out_" + String::from_int64(i);
		}
		p_locals->push_back("output/" + name);
		// Output ports carry no default flag, so the number is used directly as a stack slot.
		p_values->push_back(level.stack[node->output_ports[i]]);
	}
	// The record holds the address of the call's own pointer, so this reads the working memory in
	// use now. Null means there is none to list.
	Variant *work_mem = *level.work_mem;
	if (work_mem) {
		for (int i = 0; i < node->get_working_memory_size(); i++) {
			p_locals->push_back("working_mem/mem_" + String::from_int64(i));
			p_values->push_back(work_mem[i]);
		}
	}
}

void VisualScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
	(void)p_max_subitems, (void)p_max_depth;
	if (_debug_parse_err_node >= 0) {
		return;
	}
	ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
	const int l = _debug_call_stack_pos - p_level - 1;
	VisualScriptInstance *instance = _call_stack[l].instance;
	const Ref<VisualScript> &script = instance->get_visual_script();
	if (script.is_null()) {
		return;
	}
	List<StringName> names;
	// The script's variable list decides the order and the instance supplies the values; a
	// variable the instance does not hold is skipped.
	script->get_variable_list(&names);
	for (const List<StringName>::Element *n = names.front(); n; n = n->next()) {
		const StringName &name = n->get();
		const Map<StringName, Variant>::Element *e = instance->get_variables().find(name);
		if (e) {
			p_members->push_back("variables/" + String(name));
			p_values->push_back(e->get());
		}
	}
}
