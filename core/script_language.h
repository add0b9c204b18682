#ifndef ZARVO_SCRIPT_LANGUAGE_H
#define ZARVO_SCRIPT_LANGUAGE_H

// Scripts: the languages that run them, resources that hold the code attached to
// objects, the per-object state of an attached script, and the registry of languages and
// of the project's named script classes. An object forwards calls, properties and
// notifications to its script instance; a counted object tells it of count changes.

#include <atomic>

#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/map.h"
#include "core/pair.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/set.h"

class MultiplayerAPI;
class ScriptInstance;
class ScriptLanguage;

// One function's figures from a language's profiler; times in microseconds.
struct ProfilingInfo {
	StringName signature;
	uint64_t call_count = 0;
	uint64_t total_time = 0;
	uint64_t self_time = 0;
};

class Script : public Resource {
	ZARVO_CLASS(Script, Resource);

protected:
	static void register_methods();

	// Script-facing forms of the list operations: descriptions as dictionaries.
	Variant _get_base_script() const;
	Array _get_script_property_list();
	Array _get_script_method_list();
	Array _get_script_signal_list();
	Dictionary _get_script_constant_map();
	Variant _get_property_default_value(const StringName &p_property);

public:
	// Every language's script is saved under this one class name.
	String get_saved_class() const override { return "Script"; }

	// A language's script overrides what it knows; the answers here are those of a script
	// that has no code.
	virtual void placeholder_erased(Object *p_placeholder) { (void)p_placeholder; }
	// Whether instance_create can give an instance; a script without a language cannot.
	virtual bool can_instance() const { return false; }
	virtual Ref<Script> get_base_script() const { return Ref<Script>(); }
	virtual StringName get_instance_base_type() const { return StringName(); }
	// A new instance for p_this, owned by that object; null when none can be made.
	virtual ScriptInstance *instance_create(Object *p_this) {
		(void)p_this;
		return nullptr;
	}
	virtual ScriptInstance *placeholder_instance_create(Object *p_this) {
		(void)p_this;
		return nullptr;
	}
	virtual bool instance_has(const Object *p_this) const {
		(void)p_this;
		return false;
	}
	virtual bool has_source_code() const { return false; }
	virtual String get_source_code() const { return String(); }
	virtual void set_source_code(const String &p_code) { (void)p_code; }
	virtual Error reload(bool p_keep_state = false) {
		(void)p_keep_state;
		return ERR_UNAVAILABLE;
	}
	virtual bool has_method(const StringName &p_method) const {
		(void)p_method;
		return false;
	}
	virtual MethodSignature get_method_info(const StringName &p_method) const {
		(void)p_method;
		return MethodSignature();
	}
	virtual bool is_tool() const { return false; }
	virtual bool is_valid() const { return false; }
	// Null for a script that belongs to no language.
	virtual ScriptLanguage *get_language() const { return nullptr; }
	virtual bool has_script_signal(const StringName &p_signal) const {
		(void)p_signal;
		return false;
	}
	virtual void get_script_signal_list(List<MethodSignature> *r_signals) const { (void)r_signals; }
	// True when the script has a default for the property; r_value holds it then.
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const {
		(void)p_property;
		(void)r_value;
		return false;
	}
	virtual void update_exports() {}
	virtual void get_script_method_list(List<MethodSignature> *r_methods) const { (void)r_methods; }
	virtual void get_script_property_list(List<PropertyInfo> *r_properties) const { (void)r_properties; }
	// The source line of a member, -1 when unknown.
	virtual int get_member_line(const StringName &p_member) const {
		(void)p_member;
		return -1;
	}
	virtual void get_constants(Map<StringName, Variant> *r_constants) { (void)r_constants; }
	virtual void get_members(Set<StringName> *r_members) { (void)r_members; }
	virtual bool is_placeholder_fallback_enabled() const { return false; }
};

// One code-completion proposal a script language hands to a text editor. A plain value:
// copies share the texts and take their own count of the icon.
struct CompletionOption {
	enum Kind : int32_t {
		KIND_PLAIN_TEXT = 9,
	};

	int32_t kind = KIND_PLAIN_TEXT;
	String display;
	String insert_text;
	Ref<Resource> icon;
	Variant default_value;

	CompletionOption() {}
	// A proposal whose shown and inserted texts are the same.
	CompletionOption(const String &p_text, int32_t p_kind) :
			kind(p_kind), display(p_text), insert_text(p_text) {}
};

class ScriptInstance;

// The state of one script attached to one object. The object owns it and deletes it with
// the engine allocator.
class ScriptInstance {
public:
	// True when the script took the property.
	virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
	// True when the script answered for the property.
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
	// The type of a script property; r_is_valid false (and Nil) for one the script lacks.
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const {
		(void)p_name;
		if (r_is_valid) {
			*r_is_valid = false;
		}
		return Variant::NIL;
	}
	// The object this instance belongs to.
	virtual Object *get_owner() { return nullptr; }
	virtual void get_method_list(List<MethodSignature> *p_list) const { (void)p_list; }
	virtual bool has_method(const StringName &p_method) const = 0;
	// Passes the leading values that are not Nil: a Nil ends the list.
	virtual Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	virtual void call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) = 0;
	virtual void call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) = 0;
	// A frame's "_physics_process" (p_physics) or "_process" with the step: the calls
	// call_all_levels makes for that name with the step as its one argument.
	virtual void call_process_levels(bool p_physics, double p_step);
	// Told each notification after the object's class levels.
	virtual void notification(int p_notification) = 0;
	// The script's text form of its object; r_valid false when the script has none.
	virtual String to_string(bool *r_valid) {
		if (r_valid) {
			*r_valid = false;
		}
		return String();
	}
	// The script this is an instance of.
	virtual RefPtr get_script() const = 0;

	// Told that the count of the counted owner went from 1 to 2.
	virtual void refcount_incremented() {}
	// Told that the count of the counted owner fell to 1 or 0; false at 0 keeps the
	// object from being deleted. Only an instance that hears counts is told (the answer of
	// one that does not is this one).
	virtual bool refcount_decremented() { return true; }
	// Whether refcount_decremented does anything. An owner telling such an instance of a
	// release keeps the object from being deleted by another owner's release meanwhile,
	// which costs two locked operations a release near the end of the count.
	bool hears_counts() const { return counts_heard; }
	// Whether refcount_incremented does anything; true unless the instance said otherwise.
	bool hears_second_owner() const { return second_owner_heard; }

protected:
	// For an instance whose refcount_decremented does something: set before the instance
	// is given to its owner.
	void set_hears_counts() { counts_heard = true; }
	// For an instance whose refcount_incremented does nothing: its owner then skips the
	// call. Set before the instance is given to its owner.
	void set_deaf_to_second_owner() { second_owner_heard = false; }

private:
	bool counts_heard = false;
	bool second_owner_heard = true;

public:

	// A placeholder stands in for a script that cannot run here (a tool script's editor
	// copy); it only keeps property values.
	virtual bool is_placeholder() const { return false; }

	// The multiplayer mode (a MultiplayerAPI::RPCMode) the script gives a method or a
	// member variable for remote calls and sets; 0, disabled, when it gives none.
	virtual int get_rpc_mode(const StringName &p_method) const {
		(void)p_method;
		return 0;
	}
	virtual int get_rset_mode(const StringName &p_variable) const {
		(void)p_variable;
		return 0;
	}
	// Property access a placeholder takes over when the script lacks the property.
	virtual void property_set_fallback(const StringName &p_name, const Variant &p_value, bool *r_valid) {
		(void)p_name;
		(void)p_value;
		if (r_valid) {
			*r_valid = false;
		}
	}
	virtual Variant property_get_fallback(const StringName &p_name, bool *r_valid) {
		(void)p_name;
		if (r_valid) {
			*r_valid = false;
		}
		return Variant();
	}
	virtual ScriptLanguage *get_language() { return nullptr; }

	virtual ~ScriptInstance() {}
};

// One script language. The object model calls the operations below; the rest of a
// language's interface (editing, completion, debugging, profiling) belongs to the
// languages themselves.
class ScriptLanguage {
public:
	virtual String get_name() const = 0;
	// Prepares the language once the project's global classes are known.
	virtual void init() = 0;
	// The class name of the language's scripts.
	virtual String get_type() const = 0;
	virtual String get_extension() const = 0;
	virtual void finish() = 0;

	// Editing services: answers tools get about source text without running it. A
	// language without them offers nothing.
	virtual void get_reserved_words(List<String> *p_words) const { (void)p_words; }
	virtual void get_comment_delimiters(List<String> *p_delimiters) const { (void)p_delimiters; }
	// Each entry is an opening and a closing delimiter separated by one space.
	virtual void get_string_delimiters(List<String> *p_delimiters) const { (void)p_delimiters; }
	virtual Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const {
		(void)p_class_name;
		(void)p_base_class_name;
		return Ref<Script>();
	}
	virtual void make_template(const String &p_class_name, const String &p_base_class_name, Ref<Script> &p_script) {
		(void)p_class_name;
		(void)p_base_class_name;
		(void)p_script;
	}
	// Whether p_script parses; the error's position and text otherwise. r_functions
	// receives "name:line" for each function found.
	virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
			const String &p_path = "", List<String> *r_functions = nullptr) const {
		(void)p_script;
		(void)r_line_error;
		(void)r_col_error;
		(void)r_test_error;
		(void)p_path;
		(void)r_functions;
		return false;
	}
	// A new empty script of the language, owned by the caller; null when it makes none.
	virtual Script *create_script() const { return nullptr; }
	// The line that defines p_function in p_code, or -1.
	virtual int find_function(const String &p_function, const String &p_code) const {
		(void)p_function;
		(void)p_code;
		return -1;
	}
	virtual String make_function(const String &p_class, const String &p_name, const PoolStringArray &p_args) const {
		(void)p_class;
		(void)p_name;
		(void)p_args;
		return String();
	}
	virtual Error complete_code(const String &p_code, const String &p_path, Object *p_owner, List<String> *r_options,
			bool &r_force, String &r_call_hint) {
		(void)p_code;
		(void)p_path;
		(void)p_owner;
		(void)r_options;
		(void)r_force;
		(void)r_call_hint;
		return ERR_UNAVAILABLE;
	}
	// Re-indents the lines p_from_line to p_to_line (from 0) of r_code.
	virtual void indent_code(String &r_code, int p_from_line, int p_to_line) const {
		(void)r_code;
		(void)p_from_line;
		(void)p_to_line;
	}

	// Makes a name visible to every script of the language, such as a global autoload node.
	virtual void add_global_constant(const StringName &p_variable, const Variant &p_value) {
		(void)p_variable;
		(void)p_value;
	}

	// Called on a new engine thread before its function runs, and after it returns.
	virtual void thread_enter() {}
	virtual void thread_exit() {}

	// Once per frame, on the main thread.
	virtual void frame() {}

	// The language's data bound to an object at the language's index.
	virtual void *create_binding_data(Object *p_object) {
		(void)p_object;
		return nullptr;
	}
	virtual void destroy_binding_data(void *p_data) { (void)p_data; }
	// As the script instance's pair, for an object holding this language's binding.
	virtual void binding_refcount_incremented(Object *p_object) { (void)p_object; }
	virtual bool binding_refcount_decremented(Object *p_object) {
		(void)p_object;
		return true;
	}

	// ---- Debugging: what the debuggers ask of the language that stopped ----
	// The answers here are those of a language that runs nothing.

	struct StackInfo {
		String file;
		String func;
		int line = 0;
	};

	// Why execution stopped: "Breakpoint", or the error text.
	virtual String debug_get_error() const { return String(); }
	// Level 0 is the innermost call.
	virtual int debug_get_stack_level_count() const { return 0; }
	virtual int debug_get_stack_level_line(int p_level) const {
		(void)p_level;
		return -1;
	}
	virtual String debug_get_stack_level_function(int p_level) const {
		(void)p_level;
		return String();
	}
	virtual String debug_get_stack_level_source(int p_level) const {
		(void)p_level;
		return String();
	}
	// Append names and values in step; -1 limits mean none.
	virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
			int p_max_subitems = -1, int p_max_depth = -1) {
		(void)p_level, (void)p_locals, (void)p_values, (void)p_max_subitems, (void)p_max_depth;
	}
	virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
			int p_max_subitems = -1, int p_max_depth = -1) {
		(void)p_level, (void)p_members, (void)p_values, (void)p_max_subitems, (void)p_max_depth;
	}
	virtual ScriptInstance *debug_get_stack_level_instance(int p_level) {
		(void)p_level;
		return nullptr;
	}
	virtual void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1,
			int p_max_depth = -1) {
		(void)p_globals, (void)p_values, (void)p_max_subitems, (void)p_max_depth;
	}
	// The result of the expression as text, or the error the evaluation gave.
	virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1,
			int p_max_depth = -1) {
		(void)p_level, (void)p_expression, (void)p_max_subitems, (void)p_max_depth;
		return String();
	}
	// The calls running now, innermost first; empty when the language runs nothing.
	virtual Vector<StackInfo> debug_get_current_stack_info() { return Vector<StackInfo>(); }

	virtual void reload_all_scripts() {}

	virtual void get_recognized_extensions(List<String> *p_extensions) const { (void)p_extensions; }
	// The language's built-in functions and named constants, as tools list them.
	virtual void get_public_functions(List<MethodSignature> *p_functions) const { (void)p_functions; }
	virtual void get_public_constants(List<Pair<String, Variant>> *p_constants) const { (void)p_constants; }

	virtual void profiling_start() {}
	virtual void profiling_stop() {}
	// Both write at most p_info_max records and return how many they wrote.
	virtual int profiling_get_accumulated_data(ProfilingInfo *p_info_arr, int p_info_max) {
		(void)p_info_arr, (void)p_info_max;
		return 0;
	}
	virtual int profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) {
		(void)p_info_arr, (void)p_info_max;
		return 0;
	}

	virtual ~ScriptLanguage() {}
};

// The registered languages and the project's named script classes. Registered, started,
// unregistered and finished on the main thread while no other engine thread runs; read
// from any thread in between, which relies on the table staying put meanwhile.
class ScriptLanguageRegistry {
public:
	static constexpr int MAX_LANGUAGES = 16;

	struct GlobalClassEntry {
		StringName language;
		String path;
		String base;
	};

private:
	inline static ScriptLanguage *_languages[MAX_LANGUAGES] = {};
	inline static int _language_count = 0;
	inline static bool languages_finished = false;
	inline static bool languages_started = false;
	static HashMap<StringName, GlobalClassEntry> &global_classes();

public:
	static void register_language(ScriptLanguage *p_language);
	// The last language moves into the gap: other languages' indices may change.
	static void unregister_language(ScriptLanguage *p_language);
	static ScriptLanguage *get_language(int p_idx);
	static int get_language_count() { return _language_count; }
	// Once set, counted objects stop telling languages of count changes.
	static bool are_languages_finished() { return languages_finished; }
	// Set once the engine has started the languages registered by then; a language
	// registered later starts itself.
	static bool are_languages_started() { return languages_started; }
	static void set_languages_started() { languages_started = true; }

	// Loads the project's global classes, then starts every language.
	static void init_languages();
	// Finishes every language and forgets the global classes.
	static void finish_languages();
	static void thread_enter();
	static void thread_exit();
	static void frame();

	// Reads a list of class descriptions (dictionaries with "class", "language", "path"
	// and "base"), replacing the classes known so far.
	static void load_global_classes(const Array &p_classes);
	static void add_global_class(const StringName &p_class, const StringName &p_base, const StringName &p_language, const String &p_path);
	static bool is_global_class(const StringName &p_class);
	static String get_global_class_path(const StringName &p_class);
	// The first class up the base chain that is not a global class.
	static StringName get_global_class_native_base(const StringName &p_class);
	static void clear_global_classes();
	// Appends the names of the global classes in alphabetical order.
	static void get_global_class_list(List<StringName> *r_classes);
};

// The one script debugger of the process, if any: the languages ask it at every line
// whether to stop and hand it control when they do. Its step state is written by an
// interrupt handler as well, so both counters are lock-free atomics.
class ScriptDebugger {
	inline static ScriptDebugger *singleton = nullptr;

	// Lines still to run before stopping (-1: run freely), and the call depth a "next"
	// stays at (-1: any depth).
	std::atomic<int32_t> lines_left{ -1 };
	std::atomic<int32_t> depth{ -1 };

	// Line to the sources with a breakpoint on it; a line has an entry only while its set
	// is not empty.
	Map<int, Set<StringName>> breakpoints;

	ScriptLanguage *break_lang = nullptr;

public:
	static_assert(std::atomic<int32_t>::is_always_lock_free, "the interrupt handler writes the step state");

	static ScriptDebugger *get_singleton() { return singleton; }

	void set_lines_left(int p_left) { lines_left.store(p_left); }
	int get_lines_left() const { return lines_left.load(); }
	void set_depth(int p_depth) { depth.store(p_depth); }
	int get_depth() const { return depth.load(); }

	// A language calls this at every line it runs: true when execution should stop there
	// for a breakpoint.
	bool is_breakpoint(int p_line, const StringName &p_source) const;
	bool is_breakpoint_line(int p_line) const { return breakpoints.has(p_line); }
	void insert_breakpoint(int p_line, const StringName &p_source);
	void remove_breakpoint(int p_line, const StringName &p_source);
	void clear_breakpoints() { breakpoints.clear(); }
	const Map<int, Set<StringName>> &get_breakpoints() const { return breakpoints; }

	void set_break_language(ScriptLanguage *p_lang) { break_lang = p_lang; }
	ScriptLanguage *get_break_language() const { return break_lang; }

	// Execution stopped in p_lang; returns when the user lets it go on.
	virtual void debug(ScriptLanguage *p_lang, bool p_can_continue = true, bool p_is_error_breakpoint = false) = 0;
	// Once a frame, on the main thread.
	virtual void idle_poll() {}
	// As script lines run, on whichever thread runs them.
	virtual void line_poll() {}
	virtual void send_message(const String &p_message, const Array &p_args) = 0;
	virtual void send_error(const String &p_func, const String &p_file, int p_line, const String &p_err,
			const String &p_descr, ErrorKind p_type, const Vector<ScriptLanguage::StackInfo> &p_stack_info) = 0;
	virtual bool is_remote() const { return false; }
	virtual void request_quit() {}
	virtual void set_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer) { (void)p_multiplayer; }
	virtual bool is_profiling() const = 0;
	virtual void add_profiling_frame_data(const StringName &p_name, const Array &p_data) = 0;
	virtual void profiling_start() = 0;
	virtual void profiling_end() = 0;
	// Seconds: the whole frame, the idle step, the physics steps, the fixed physics step.
	virtual void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
			float p_physics_frame_time) = 0;

	ScriptDebugger();
	virtual ~ScriptDebugger();
	ScriptDebugger(const ScriptDebugger &) = delete;
	ScriptDebugger &operator=(const ScriptDebugger &) = delete;
};

#endif // ZARVO_SCRIPT_LANGUAGE_H
