#include "modules/zvnative/pluginscript/pluginscript_instance.h"

#include "core/error_macros.h"
#include "modules/zvnative/pluginscript/pluginscript_language.h"
#include "modules/zvnative/table_functions/records.h"

#define INSTANCE_FILE "modules/zvnative/pluginscript/pluginscript_instance"

bool PluginScriptInstance::init(PluginScript *p_script, Object *p_owner) {
	_script = Ref<PluginScript>(p_script);
	_owner = p_owner;
	_desc = &p_script->_desc->instance_desc;
	_script_data = p_script->_data;
	_data = _desc->init(_script_data, p_owner);
	if (_data == nullptr) {
		report_error("init", INSTANCE_FILE, __LINE__, "Condition \"_data == nullptr\" is true. Returned: false");
		return false;
	}
	// Count changes reach the library only through the entries it gave.
	if (_desc->refcount_decremented) {
		set_hears_counts();
	}
	if (!_desc->refcount_incremented) {
		set_deaf_to_second_owner();
	}
	return true;
}

bool PluginScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	return _desc->set_prop(_data, reinterpret_cast<const zarvo_string *>(&name),
			reinterpret_cast<const zarvo_variant *>(&p_value));
}

bool PluginScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	return _desc->get_prop(_data, reinterpret_cast<const zarvo_string *>(&name), reinterpret_cast<zarvo_variant *>(&r_ret));
}

void PluginScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	_script->get_script_property_list(p_properties);
}

Variant::Type PluginScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	Variant::Type type = Variant::NIL;
	const bool found = _script->has_property(p_name, &type);
	if (r_is_valid) {
		*r_is_valid = found;
	}
	return found ? type : Variant::NIL;
}

void PluginScriptInstance::get_method_list(List<MethodSignature> *p_list) const {
	_script->get_script_method_list(p_list);
}

bool PluginScriptInstance::has_method(const StringName &p_method) const {
	return _script->has_method(p_method);
}

Variant PluginScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	zarvo_variant returned = _desc->call_method(_data, reinterpret_cast<const zarvo_string_name *>(&p_method),
			reinterpret_cast<const zarvo_variant **>(p_args), p_argcount,
			reinterpret_cast<zarvo_variant_call_error *>(&r_error));
	Variant &value = zvn_rows::as<Variant>(&returned);
	Variant result = std::move(value);
	value.~Variant();
	return result;
}

void PluginScriptInstance::call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError error;
	call(p_method, p_args, p_argcount, error);
}

void PluginScriptInstance::call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	call_all_levels(p_method, p_args, p_argcount);
}

void PluginScriptInstance::notification(int p_notification) {
	_desc->notification(_data, p_notification);
}

String PluginScriptInstance::to_string(bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
	return String();
}

RefPtr PluginScriptInstance::get_script() const {
	return _script.is_valid() ? RefPtr::share(_script.ptr()) : RefPtr();
}

void PluginScriptInstance::refcount_incremented() {
	if (_desc->refcount_incremented) {
		_desc->refcount_incremented(_data);
	}
}

bool PluginScriptInstance::refcount_decremented() {
	return _desc->refcount_decremented ? bool(_desc->refcount_decremented(_data)) : true;
}

int PluginScriptInstance::get_rpc_mode(const StringName &p_method) const {
	return _script->get_rpc_mode(p_method);
}

int PluginScriptInstance::get_rset_mode(const StringName &p_variable) const {
	return _script->get_rset_mode(p_variable);
}

ScriptLanguage *PluginScriptInstance::get_language() {
	return _script->get_language();
}

PluginScriptInstance::~PluginScriptInstance() {
	if (_data) {
		_desc->finish(_data);
		// Only an instance that was made counts among the script's.
		_script->_instance_ended(_owner, _script_data);
	}
	_script = Ref<PluginScript>();
}
