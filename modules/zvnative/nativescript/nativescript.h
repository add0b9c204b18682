#ifndef ZARVO_NATIVESCRIPT_H
#define ZARVO_NATIVESCRIPT_H

// A script resource that attaches a class a native library registered to engine objects.
// It holds no code: it names the library and the class, and answers every question from
// the class's record and the records of its registered bases, looked up afresh each time
// (a reloadable library's records come and go with its scripts).

#include <atomic>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/mutex.h"
#include "core/script_language.h"
#include "core/set.h"
#include "modules/zvnative/nativescript/nativescript_class_records.h"
#include "modules/zvnative/zvnative_library.h"

class NativeScript : public Script {
	ZARVO_CLASS(NativeScript, Script);
	friend class NativeScriptInstance;

	Ref<ZVNativeLibrary> library;
	String lib_path;
	String class_name;
	String script_class_name;
	String script_class_icon_path;

	Mutex owner_lock;
	Set<Object *> owner_set;

	// The last record found and the language's class-table count it was found at: taken
	// again while the count has not moved, looked up again otherwise.
	mutable std::atomic<const NativeScriptClassRecord *> cached_record{ nullptr };
	mutable std::atomic<uint64_t> cached_version{ 0 };

	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

protected:
	static void register_methods();

public:
	// The script's own class record, or null; valid until the library's classes change,
	// which happens only on the main thread.
	const NativeScriptClassRecord *get_class_record() const;

	void set_class_name(const String &p_class_name);
	String get_class_name() const;
	void set_library(const Ref<ZVNativeLibrary> &p_library);
	Ref<ZVNativeLibrary> get_library() const;
	String get_lib_path() const { return lib_path; }
	void set_script_class_name(const String &p_name);
	String get_script_class_name() const;
	void set_script_class_icon_path(const String &p_path);
	String get_script_class_icon_path() const;

	String get_class_documentation() const;
	String get_method_documentation(const StringName &p_method) const;
	String get_signal_documentation(const StringName &p_signal) const;
	String get_property_documentation(const StringName &p_path) const;

	// ---- Script ----
	bool can_instance() const override;
	Ref<Script> get_base_script() const override;
	StringName get_instance_base_type() const override;
	ScriptInstance *instance_create(Object *p_this) override;
	ScriptInstance *placeholder_instance_create(Object *p_this) override;
	bool instance_has(const Object *p_this) const override;
	bool has_source_code() const override { return false; }
	String get_source_code() const override { return String(); }
	void set_source_code(const String &p_code) override { (void)p_code; }
	Error reload(bool p_keep_state = false) override;
	bool has_method(const StringName &p_method) const override;
	MethodSignature get_method_info(const StringName &p_method) const override;
	bool is_tool() const override;
	bool is_valid() const override { return true; }
	ScriptLanguage *get_language() const override;
	bool has_script_signal(const StringName &p_signal) const override;
	void get_script_signal_list(List<MethodSignature> *r_signals) const override;
	bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
	void update_exports() override {}
	void get_script_method_list(List<MethodSignature> *r_methods) const override;
	void get_script_property_list(List<PropertyInfo> *r_properties) const override;
	int get_member_line(const StringName &p_member) const override {
		(void)p_member;
		return -1;
	}

	NativeScript() {}
	~NativeScript() override;
};

// The per-object state of a native script: the owner, the script and the library's user
// data; every question goes to the class records and the library's functions.
class NativeScriptInstance : public ScriptInstance {
	friend class NativeScript;

	Object *owner = nullptr;
	Ref<NativeScript> script;
	void *userdata = nullptr;

	// p_function with the levels of the class chain, own class first, until it answers true.
	template <class F>
	bool for_levels(F &&p_function) const;

public:
	void *get_userdata() const { return userdata; }

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;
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

	~NativeScriptInstance() override;
};

// "zvns" files: text resources of type "NativeScript", read and written by the text format.
class ResourceFormatLoaderNativeScript : public ResourceFormatLoader {
	ZARVO_CLASS(ResourceFormatLoaderNativeScript, ResourceFormatLoader);

public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

class ResourceFormatSaverNativeScript : public ResourceFormatSaver {
	ZARVO_CLASS(ResourceFormatSaverNativeScript, ResourceFormatSaver);

public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const Ref<Resource> &p_resource) const override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
};

#endif // ZARVO_NATIVESCRIPT_H
