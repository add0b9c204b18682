#ifndef ZARVO_PLUGINSCRIPT_SCRIPT_H
#define ZARVO_PLUGINSCRIPT_SCRIPT_H

// One script of a plug-in language: its source, compiled by the library on reload, and
// what the library's manifest said of it (methods, signals, properties, remote modes,
// base, tool flag), kept here so that questions about the script never reach the library.

#include "core/map.h"
#include "core/script_language.h"
#include "core/set.h"
#include "modules/zvnative/zarvo_native_api.h"

class PluginScriptLanguage;
class PluginScriptInstance;

class PluginScript : public Script {
	ZARVO_CLASS(PluginScript, Script);
	friend class PluginScriptInstance;

	void *_data = nullptr;
	const zarvo_pluginscript_script_desc *_desc = nullptr;
	PluginScriptLanguage *_language = nullptr;
	bool _tool = false;
	bool _valid = false;
	Ref<PluginScript> _ref_base_parent;
	StringName _native_parent;
	String _source;
	String _path;
	Map<StringName, PropertyInfo> _properties_info;
	Map<StringName, MethodSignature> _signals_info;
	Map<StringName, MethodSignature> _methods_info;
	Map<StringName, int> _rpc_modes;
	Map<StringName, int> _rset_modes;

	// Under the language's lock: the owners of live instances, how many live instances
	// were made from each script data, and the data a keep-state reload replaced while
	// instances still used it (finished when the last of them ends).
	Set<Object *> _instances;
	Map<void *, int> _data_users;
	Set<void *> _retired_data;

	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// An instance made from p_data ended: its data is finished when it was replaced and
	// this was its last instance.
	void _instance_ended(Object *p_owner, void *p_data);

protected:
	static void register_methods();

public:
	void init(PluginScriptLanguage *p_language);
	PluginScriptInstance *_create_instance(const Variant **p_args, int p_argcount, Object *p_owner,
			Variant::CallError &r_error);
	Error load_source_code(const String &p_path);
	int get_rpc_mode(const StringName &p_method) const;
	int get_rset_mode(const StringName &p_variable) const;
	bool has_property(const StringName &p_name, Variant::Type *r_type) const;

	// ---- Script ----
	bool can_instance() const override { return _valid; }
	Ref<Script> get_base_script() const override;
	StringName get_instance_base_type() const override;
	ScriptInstance *instance_create(Object *p_this) override;
	ScriptInstance *placeholder_instance_create(Object *p_this) override {
		(void)p_this;
		return nullptr;
	}
	bool instance_has(const Object *p_this) const override;
	bool has_source_code() const override { return !_source.empty(); }
	String get_source_code() const override { return _source; }
	void set_source_code(const String &p_code) override;
	Error reload(bool p_keep_state = false) override;
	bool has_method(const StringName &p_method) const override { return _methods_info.has(p_method); }
	MethodSignature get_method_info(const StringName &p_method) const override;
	bool is_tool() const override { return _tool; }
	bool is_valid() const override { return true; }
	ScriptLanguage *get_language() const override;
	bool has_script_signal(const StringName &p_signal) const override { return _signals_info.has(p_signal); }
	void get_script_signal_list(List<MethodSignature> *r_signals) const override;
	bool get_property_default_value(const StringName &p_property, Variant &r_value) const override {
		(void)p_property, (void)r_value;
		return false;
	}
	void update_exports() override {}
	void get_script_method_list(List<MethodSignature> *r_methods) const override;
	void get_script_property_list(List<PropertyInfo> *r_properties) const override;
	int get_member_line(const StringName &p_member) const override {
		(void)p_member;
		return -1;
	}

	PluginScript() {}
	~PluginScript() override;
};

#endif // ZARVO_PLUGINSCRIPT_SCRIPT_H
