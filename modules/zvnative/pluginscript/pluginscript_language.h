#ifndef ZARVO_PLUGINSCRIPT_LANGUAGE_H
#define ZARVO_PLUGINSCRIPT_LANGUAGE_H

// A script language a native library adds by handing over one descriptor (see
// zarvo_native_api.h). The engine keeps a copy of the descriptor and answers the
// language's questions through its entries; optional entries left null give the answers
// of a language that offers nothing there.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/mutex.h"
#include "core/script_language.h"
#include "modules/zvnative/zarvo_native_api.h"

class ResourceFormatLoaderPluginScript;
class ResourceFormatSaverPluginScript;

class PluginScriptLanguage : public ScriptLanguage {
	friend class ResourceFormatLoaderPluginScript;
	friend class ResourceFormatSaverPluginScript;

	Ref<ResourceFormatLoaderPluginScript> _resource_loader;
	Ref<ResourceFormatSaverPluginScript> _resource_saver;
	const zarvo_pluginscript_language_desc _desc;
	void *_data = nullptr;
	// Guards the scripts' sets of instance owners and the use counts of their data.
	Mutex _lock;

public:
	const zarvo_pluginscript_language_desc &get_desc() const { return _desc; }
	void *get_data() const { return _data; }
	void lock() { _lock.lock(); }
	void unlock() { _lock.unlock(); }

	Ref<ResourceFormatLoaderPluginScript> get_resource_loader() const;
	Ref<ResourceFormatSaverPluginScript> get_resource_saver() const;

	// The completion options as the library gave them: each text an option of kind 9.
	Error complete_code_options(const String &p_code, const String &p_path, Object *p_owner,
			List<CompletionOption> *r_options, bool &r_force, String &r_call_hint);

	// ---- ScriptLanguage ----
	String get_name() const override;
	void init() override;
	String get_type() const override { return "PluginScript"; }
	String get_extension() const override;
	Error execute_file(const String &p_path) {
		(void)p_path;
		return OK;
	}
	void finish() override;
	void get_reserved_words(List<String> *p_words) const override;
	void get_comment_delimiters(List<String> *p_delimiters) const override;
	void get_string_delimiters(List<String> *p_delimiters) const override;
	Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const override;
	bool is_using_templates() const { return false; }
	bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
			const String &p_path = "", List<String> *r_functions = nullptr) const override;
	String validate_path(const String &p_path) const {
		(void)p_path;
		return String();
	}
	Script *create_script() const override;
	bool has_named_classes() const { return _desc.has_named_classes; }
	bool supports_builtin_mode() const { return _desc.supports_builtin_mode; }
	bool can_inherit_from_file() const { return true; }
	int find_function(const String &p_function, const String &p_code) const override;
	String make_function(const String &p_class, const String &p_name, const PoolStringArray &p_args) const override;
	Error open_in_external_editor(const Ref<Script> &p_script, int p_line, int p_col) {
		(void)p_script, (void)p_line, (void)p_col;
		return ERR_UNAVAILABLE;
	}
	bool overrides_external_editor() const { return false; }
	Error complete_code(const String &p_code, const String &p_path, Object *p_owner, List<String> *r_options,
			bool &r_force, String &r_call_hint) override;
	void indent_code(String &r_code, int p_from_line, int p_to_line) const override;
	void add_global_constant(const StringName &p_variable, const Variant &p_value) override;

	String debug_get_error() const override;
	int debug_get_stack_level_count() const override;
	int debug_get_stack_level_line(int p_level) const override;
	String debug_get_stack_level_function(int p_level) const override;
	String debug_get_stack_level_source(int p_level) const override;
	void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
			int p_max_subitems = -1, int p_max_depth = -1) override;
	void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
			int p_max_subitems = -1, int p_max_depth = -1) override;
	ScriptInstance *debug_get_stack_level_instance(int p_level) override {
		(void)p_level;
		return nullptr;
	}
	void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1,
			int p_max_depth = -1) override;
	String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1,
			int p_max_depth = -1) override;
	Vector<StackInfo> debug_get_current_stack_info() override { return Vector<StackInfo>(); }

	void get_recognized_extensions(List<String> *p_extensions) const override;
	void get_public_functions(List<MethodSignature> *p_functions) const override;
	void get_public_constants(List<Pair<String, Variant>> *p_constants) const override;

	explicit PluginScriptLanguage(const zarvo_pluginscript_language_desc *p_desc);
	~PluginScriptLanguage() override;
};

// The languages libraries registered, in registration order; the module's teardown
// unregisters them, removes their loaders and savers and deletes them.
int pluginscript_language_count();
PluginScriptLanguage *pluginscript_get_language(int p_index);
void pluginscript_unregister_languages();

namespace zvn_rows {
void zarvo_pluginscript_register_language(const zarvo_pluginscript_language_desc *p_desc);
} // namespace zvn_rows

#endif // ZARVO_PLUGINSCRIPT_LANGUAGE_H
