#ifndef ZARVO_PLUGINSCRIPT_INSTANCE_H
#define ZARVO_PLUGINSCRIPT_INSTANCE_H

// The per-object state of a plug-in language's script: the library's instance data,
// to which property access, calls and notifications are forwarded; questions about the
// script's members are answered from the script's tables.

#include "core/script_language.h"
#include "modules/zvnative/pluginscript/pluginscript_script.h"

class PluginScriptInstance : public ScriptInstance {
	friend class PluginScript;

	Ref<PluginScript> _script;
	Object *_owner = nullptr;
	void *_data = nullptr;
	// The script data this instance was made from: a keep-state reload may replace the
	// script's while this instance lives.
	void *_script_data = nullptr;
	const zarvo_pluginscript_instance_desc *_desc = nullptr;

public:
	// False when the library gave no instance data.
	bool init(PluginScript *p_script, Object *p_owner);
	void *get_data() const { return _data; }

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;
	Object *get_owner() override { return _owner; }
	void get_method_list(List<MethodSignature> *p_list) const override;
	bool has_method(const StringName &p_method) const override;
	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int p_notification) override;
	String to_string(bool *r_valid) override;
	RefPtr get_script() const override;
	void refcount_incremented() override;
	bool refcount_decremented() override;
	int get_rpc_mode(const StringName &p_method) const override;
	int get_rset_mode(const StringName &p_variable) const override;
	ScriptLanguage *get_language() override;

	~PluginScriptInstance() override;
};

#endif // ZARVO_PLUGINSCRIPT_INSTANCE_H
