#include "modules/zvscript/zvscript.h"

#include <cmath>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/global_constants.h"
#include "core/list.h"

ZVScriptLanguage *ZVScriptLanguage::singleton = nullptr;

void ZVScript::set_source_code(const String &p_code) {
	if (source == p_code) {
		return;
	}
	source = p_code;
}

Ref<Script> ZVScript::get_base_script() const {
	if (base_pointer) {
		return Ref<ZVScript>(base_pointer);
	}
	return Ref<Script>();
}

StringName ZVScript::get_instance_base_type() const {
	if (native.is_valid()) {
		return native->get_name();
	}
	if (base.is_valid() && base->is_valid()) {
		return base->get_instance_base_type();
	}
	return StringName();
}

void ZVScriptLanguage::add_global_constant(const StringName &p_variable, const Variant &p_value) {
	const Map<StringName, int>::Element *existing = global_indices.find(p_variable);
	if (existing) {
		// Indices are handed to compiled code: an existing name keeps its place.
		global_values.set(existing->get(), p_value);
		global_values_direct = global_values.ptrw();
		return;
	}
	global_indices[p_variable] = global_values.size();
	global_values.push_back(p_value);
	global_values_direct = global_values.ptrw();
}

void ZVScriptLanguage::add_named_global_constant(const StringName &p_name, const Variant &p_value) {
	named_globals[p_name] = p_value;
}

void ZVScriptLanguage::remove_named_global_constant(const StringName &p_name) {
	ERR_FAIL_COND(!named_globals.has(p_name));
	named_globals.erase(p_name);
}

void ZVScriptLanguage::init() {
	for (int i = 0; i < global_constant_count(); i++) {
		add_global_constant(StringName(global_constant_name(i)), global_constant_value(i));
	}

	add_global_constant(StringName("PI"), M_PI);
	add_global_constant(StringName("TAU"), 2.0 * M_PI);
	add_global_constant(StringName("INF"), HUGE_VAL);
	add_global_constant(StringName("NAN"), NAN);

	List<StringName> class_list;
	ClassDB::get_class_list(&class_list);
	for (const List<StringName>::Element *E = class_list.front(); E; E = E->next()) {
		StringName name = E->get();
		String s = name;
		if (s.begins_with("_")) {
			name = s.substr(1, s.length());
		}
		if (global_indices.has(name)) {
			continue;
		}
		Ref<ZVScriptNativeClass> native_class(new_object<ZVScriptNativeClass>(E->get()));
		add_global_constant(name, native_class);
	}

	List<Engine::Singleton> singletons;
	if (Engine::get_singleton()) {
		Engine::get_singleton()->get_singletons(&singletons);
	}
	for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		add_global_constant(E->get().name, E->get().ptr);
	}
}

ZVScriptLanguage::ZVScriptLanguage() {
	ERR_FAIL_COND(singleton);
	singleton = this;
}

ZVScriptLanguage::~ZVScriptLanguage() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
