#ifndef ZARVO_VISUAL_SCRIPT_LANGUAGE_H
#define ZARVO_VISUAL_SCRIPT_LANGUAGE_H

// The visual script language: what the engine's language registry and the debuggers see
// of visual scripts, the registry of node creators, and the lock over every script's
// table of live instances.

#include "core/hash_map.h"
#include "core/os/mutex.h"
#include "core/script_language.h"
#include "modules/visual_script/visual_script_node.h"

class VisualScriptInstance;

typedef Ref<VisualScriptNode> (*VisualScriptNodeRegisterFunc)(const String &p_type);

class VisualScriptLanguage : public ScriptLanguage {
	inline static VisualScriptLanguage *singleton = nullptr;

	// Looked up by name and filled with hundreds of names at start-up, which share long
	// prefixes ("functions/constructors/"): hashed, and put in text order only when the
	// names are listed.
	HashMap<String, VisualScriptNodeRegisterFunc> register_funcs;

	String kept_script_file_hint;
	bool script_file_hint_kept = false;

public:
	// One running call as the debugger reads it; every pointer is borrowed from the call.
	struct CallLevel {
		Variant *stack = nullptr;
		Variant **work_mem = nullptr;
		const StringName *function = nullptr;
		VisualScriptInstance *instance = nullptr;
		int *current_id = nullptr;
	};

	int _debug_parse_err_node = -1;
	String _debug_parse_err_file;
	String _debug_error;
	int _debug_call_stack_pos = 0;
	int _debug_max_call_stack = 0;
	CallLevel *_call_stack = nullptr;

	StringName notification = "_notification";
	StringName _step = "_step";
	StringName _subcall = "_subcall";

	Mutex lock;

	static VisualScriptLanguage *get_singleton() { return singleton; }

	// The deepest nesting of visual script calls on one thread.
	int get_max_call_depth() const { return max_call_depth; }

	// Records a call level on the main thread while a debugger exists; false when none
	// was recorded (then exit_function is not called).
	bool enter_function(Variant *p_stack, Variant **p_work_mem, const StringName *p_function,
			VisualScriptInstance *p_instance, int *p_current_id);
	void exit_function();

	void add_register_func(const String &p_name, VisualScriptNodeRegisterFunc p_func);

	// "*.vs,*.zv": the files a base script may be, for the nodes that name one. The module
	// keeps the patterns of the languages registered as its node classes register, so that
	// a class whose members are bound later describes the same files. Without a kept hint
	// (or a language), the languages registered now.
	void keep_script_file_hint();
	static String script_file_hint();
	bool has_register_func(const String &p_name) const { return register_funcs.has(p_name); }
	VisualScriptNodeRegisterFunc get_register_func(const String &p_name) const;
	// Every registered path name, in text order.
	void get_registered_node_names(List<String> *r_names) const;

	bool debug_break(const String &p_error, bool p_allow_continue = true);
	bool debug_break_parse(const String &p_file, int p_node, const String &p_error);

	String get_name() const override { return "VisualScript"; }
	void init() override {}
	String get_type() const override { return "VisualScript"; }
	String get_extension() const override { return "vs"; }
	void finish() override {}

	Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const override;
	void make_template(const String &p_class_name, const String &p_base_class_name, Ref<Script> &p_script) override;
	bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
			const String &p_path = "", List<String> *r_functions = nullptr) const override;
	Script *create_script() const override;

	String debug_get_error() const override { return _debug_error; }
	int debug_get_stack_level_count() const override;
	int debug_get_stack_level_line(int p_level) const override;
	String debug_get_stack_level_function(int p_level) const override;
	String debug_get_stack_level_source(int p_level) const override;
	void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
			int p_max_subitems = -1, int p_max_depth = -1) override;
	void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
			int p_max_subitems = -1, int p_max_depth = -1) override;

	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("vs"); }

	VisualScriptLanguage();
	~VisualScriptLanguage() override;
	VisualScriptLanguage(const VisualScriptLanguage &) = delete;
	VisualScriptLanguage &operator=(const VisualScriptLanguage &) = delete;

private:
	int max_call_depth = 1024;
};

#endif // ZARVO_VISUAL_SCRIPT_LANGUAGE_H
