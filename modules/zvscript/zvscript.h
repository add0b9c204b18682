#ifndef ZARVO_ZVSCRIPT_H
#define ZARVO_ZVSCRIPT_H

// The engine's own script language: the script resource (one class of the language),
// the per-object instance of a script, the handle through which scripts name an engine
// class, the language object that owns the global table, and the file loader and saver.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/map.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/pool_arrays.h"
#include "core/script_language.h"
#include "core/set.h"
#include "modules/zvscript/zvscript_function.h"

// The value a script sees for the name of an engine class.
class ZVScriptNativeClass : public Reference {
	ZARVO_CLASS(ZVScriptNativeClass, Reference);

	StringName name;
	// Every new object of a script class on this native class is made here.
	ClassDB::CreationCache creation;

protected:
	static void register_methods();
	bool _get(const StringName &p_name, Variant &r_ret) const;

public:
	_FORCE_INLINE_ const StringName &get_name() const { return name; }
	Variant _new();
	Object *instance();
	// What instance() calls (null, reported, when the class cannot be made).
	ClassDB::CreationFunc creation_func() { return ClassDB::creation_func(name, creation); }

	explicit ZVScriptNativeClass(const StringName &p_name = StringName());
};

class ZVScript : public Script {
	ZARVO_CLASS(ZVScript, Script);

public:
	struct MemberInfo {
		int32_t index = 0;
		StringName setter;
		StringName getter;
		int32_t rset_mode = 0;
		ZVScriptDataType data_type;
	};

	// The tables are read directly by the parser, the compiler and the interpreter.
	friend class ZVScriptInstance;
	friend class ZVScriptFunction;
	friend class ZVScriptFunctionState;
	friend class ZVScriptCompiler;
	friend class ZVScriptLanguage;
	friend class ZVScriptFunctions; // "dict2inst" creates instances

	bool tool = false;
	bool valid = false;

	Ref<ZVScriptNativeClass> native;
	Ref<ZVScript> base;
	ZVScript *outer = nullptr;

	Set<StringName> member_names;
	Map<StringName, Variant> constants;
	Map<StringName, ZVScriptFunction *> member_functions;
	Map<StringName, MemberInfo> member_indices;
	Map<StringName, Ref<ZVScript>> subclasses;
	Map<StringName, Vector<StringName>> signals;
	Map<StringName, PropertyInfo> member_info;

	ZVScriptFunction *initializer = nullptr;
	// The class's own "_notification" function, or null: every notification of every
	// instance asks for it, so it is found once when the class is compiled.
	ZVScriptFunction *notification_function = nullptr;
	// Likewise "_process" and "_physics_process", which every processing instance is
	// called with every frame: kept in step with the table as the compiler fills it.
	ZVScriptFunction *process_function = nullptr;
	ZVScriptFunction *physics_process_function = nullptr;

	// The live instances of this class, linked through the instances themselves: making
	// and freeing one allocates nothing here.
	IntrusiveList<ZVScriptInstance>::List instances;
	String source;
	// Read from a compiled token stream: there is no source text to save.
	bool from_byte_code = false;
	String path;
	String name;
	String qualified_name;

	IntrusiveList<ZVScriptFunctionState>::List pending_function_states;

	// Names what a named member get or set learns from this class's member table: a value
	// of zvscript_new_member_key(), drawn again whenever the compiler rebuilds the table.
	uint64_t member_key = zvscript_new_member_key();

private:
	void _clear_functions();
	// The path the script is known by: its resource path, or, while its loader compiles it
	// before it enters the cache, the path it is being loaded as.
	String _known_path() const;
	// p_room, when given, is the place _make_owner left for the instance in the owner's block.
	ZVScriptInstance *_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, Variant::CallError &r_error,
			void *p_room = nullptr);
	// The instance of p_owner, made and registered but not yet initialized.
	ZVScriptInstance *_attach_instance(Object *p_owner, void *p_room = nullptr);
	// A new object of p_root's native class to own an instance of this class, or null. An
	// object of the plain counted class comes in a block with room for the instance and its
	// members after it, at r_room (null otherwise). Defined in line in its callers' file.
	Object *_make_owner(ZVScript *p_root, void *&r_room) const;
	// For a construction the interpreter runs in its own loop: whether new() with
	// p_argcount arguments makes a counted instance whose initializer can run there.
	bool _initializes_in_caller(int p_argcount) const {
		if (!valid || !initializer || !initializer->runs_in_caller_with(p_argcount)) {
			return false;
		}
		// The chain's classes and their functions change only together with the functions
		// generation (a compile ends with a change of it): what was learned under the
		// current one still holds.
		const uint64_t known = plain_construction.load(std::memory_order_relaxed);
		if (uint32_t(known >> 1) == zvscript_functions_generation()) {
			return known & 1;
		}
		return _learn_plain_construction();
	}
	// What that learns from the chain of classes (the root is the plain counted class and no
	// class names a script function new): the functions generation it was learned at,
	// shifted up one, and the answer in the low bit; 0 before the first time.
	mutable std::atomic<uint64_t> plain_construction{ 0 };
	bool _learn_plain_construction() const;
	// Then: a new owner, held by r_made (which holds null before), with its instance made
	// but not initialized (null and nothing made if the native class makes no object).
	ZVScriptInstance *_instance_to_initialize(Variant &r_made);
	// Gives every live instance a member table of the current size, keeping values by name.
	void _resize_instances(const Map<StringName, MemberInfo> &p_old_members);

protected:
	static void register_methods();
	bool _get(const StringName &p_name, Variant &r_ret) const;
	bool _set(const StringName &p_name, const Variant &p_value);
	void _get_property_list(List<PropertyInfo> *p_properties) const;

	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

public:
	// The class name a global class declaration gives the file, for the class-name lookup.
	String global_class_name;

	bool can_instance() const override { return valid; }
	Ref<Script> get_base_script() const override;
	StringName get_instance_base_type() const override;
	ScriptInstance *instance_create(Object *p_this) override;
	ScriptInstance *placeholder_instance_create(Object *p_this) override {
		(void)p_this;
		return nullptr;
	}
	bool instance_has(const Object *p_this) const override;

	bool has_source_code() const override { return !source.empty(); }
	String get_source_code() const override { return source; }
	bool is_from_byte_code() const { return from_byte_code && source.empty(); }
	void set_source_code(const String &p_code) override;
	Error reload(bool p_keep_state = false) override;

	bool has_method(const StringName &p_method) const override;
	MethodSignature get_method_info(const StringName &p_method) const override;
	bool is_tool() const override { return tool; }
	bool is_valid() const override { return valid; }
	ScriptLanguage *get_language() const override;
	bool has_script_signal(const StringName &p_signal) const override;
	void get_script_signal_list(List<MethodSignature> *r_signals) const override;
	bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
	void get_script_method_list(List<MethodSignature> *r_methods) const override;
	void get_script_property_list(List<PropertyInfo> *r_properties) const override;
	int get_member_line(const StringName &p_member) const override;
	void get_constants(Map<StringName, Variant> *r_constants) override;
	void get_members(Set<StringName> *r_members) override;

	// Calls a function of the class without an instance (a static function).
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;

	const Map<StringName, ZVScriptFunction *> &get_member_functions() const { return member_functions; }
	const Map<StringName, Variant> &get_constant_map() const { return constants; }
	const Map<StringName, MemberInfo> &debug_get_member_indices() const { return member_indices; }
	uint64_t get_member_key() const { return __atomic_load_n(&member_key, __ATOMIC_ACQUIRE); }
	const Map<StringName, Ref<ZVScript>> &get_subclasses() const { return subclasses; }
	Ref<ZVScriptNativeClass> get_native() const { return native; }
	ZVScript *get_base() const { return base.ptr(); }
	ZVScript *get_outer() const { return outer; }
	const String &get_script_class_name() const { return name; }
	const String &get_qualified_name() const { return qualified_name; }
	const String &get_script_path() const { return path; }
	void set_script_path(const String &p_path);
	PoolByteArray get_as_byte_code() const;
	Error load_source_code(const String &p_path);
	// Loads a compiled token stream (".zvc", or ".zve" encrypted with the build's script
	// key), then parses and compiles it as source would be.
	Error load_byte_code(const String &p_path);
	// The text a script error report starts with: the path, or "built-in".
	String get_error_origin() const;

	ZVScript();
	~ZVScript();
};

// The values of an instance's members. Made with the instance, in the instance's own
// block; a reload that changes the members gives the table a block of its own.
class ZVScriptMemberTable {
	Variant *values = nullptr;
	int count = 0;
	bool own_block = false;

public:
	int size() const { return count; }
	const Variant *ptr() const { return values; }
	Variant *ptrw() { return values; }
	const Variant &operator[](int p_index) const { return values[p_index]; }
	void set(int p_index, const Variant &p_value) { values[p_index] = p_value; }
	// p_count nulls at p_values, memory the table does not own. Made in line: every
	// instance made places its table once.
	_FORCE_INLINE_ void place(Variant *p_values, int p_count) {
		if (unlikely(values || count)) {
			clear();
		}
		for (int i = 0; i < p_count; i++) {
			new (&p_values[i]) Variant();
		}
		values = p_values;
		count = p_count;
	}
	// Copies of p_values, in a block of the table's own.
	void replace(const Vector<Variant> &p_values);
	// The table is empty before the values go, so that a destructor run by one of them
	// finds no half-ended values. In line: values that hold nothing to release (numbers,
	// booleans, nulls) go without a call.
	_FORCE_INLINE_ void clear() {
		Variant *gone = values;
		const int n = count;
		const bool owned = own_block;
		values = nullptr;
		count = 0;
		own_block = false;
		for (int i = 0; i < n; i++) {
			gone[i].~Variant();
		}
		if (unlikely(owned)) {
			Memory::free_static(gone, false);
		}
	}

	ZVScriptMemberTable() {}
	ZVScriptMemberTable(const ZVScriptMemberTable &) = delete;
	ZVScriptMemberTable &operator=(const ZVScriptMemberTable &) = delete;
	// An instance clears its table as it ends: the destructor then has nothing to do.
	~ZVScriptMemberTable() {
		if (values || count) {
			clear();
		}
	}
};

// An instance's reference to its script. It holds a count of its own, except in an
// instance that lies in its owner's block: that owner takes its own reference to the
// same script when the instance is attached and gives it back only after the instance
// has ended, so the instance borrows it and the script's count is not moved twice for
// every instance made and freed.
class ZVScriptInstanceScript {
	ZVScript *script = nullptr;
	bool counted = false;

	// Gives back a count held on p_script.
	static void _give_back(ZVScript *p_script);

public:
	_FORCE_INLINE_ ZVScript *ptr() const { return script; }
	_FORCE_INLINE_ ZVScript *operator->() const { return script; }
	_FORCE_INLINE_ bool is_valid() const { return script != nullptr; }
	_FORCE_INLINE_ bool is_null() const { return script == nullptr; }
	// Stops naming the script, giving back its count when it holds one. A borrowed one,
	// the instance in its owner's block, is only forgotten, in line.
	_FORCE_INLINE_ void unref() {
		ZVScript *gone = script;
		const bool was_counted = counted;
		script = nullptr;
		counted = false;
		if (was_counted) {
			_give_back(gone);
		}
	}

	// p_borrowed: the owner keeps the script alive for as long as the instance lives.
	ZVScriptInstanceScript(ZVScript *p_script, bool p_borrowed) {
		if (p_borrowed) {
			script = p_script;
		} else if (p_script && p_script->init_ref()) {
			script = p_script;
			counted = true;
		}
	}
	ZVScriptInstanceScript(const ZVScriptInstanceScript &) = delete;
	ZVScriptInstanceScript &operator=(const ZVScriptInstanceScript &) = delete;
	// An instance gives the script back as it ends: then nothing is left to do here.
	~ZVScriptInstanceScript() {
		if (script) {
			unref();
		}
	}
};

class ZVScriptInstance : public ScriptInstance {
	friend class ZVScript;
	friend class ZVScriptFunction;
	friend class ZVScriptFunctionState;

	Object *owner = nullptr;
	// How a running function holds its self value: a counted owner through a new
	// reference, any other owner through this value, made once.
	Reference *owner_reference = nullptr;
	Variant owner_value;
	ZVScriptInstanceScript script;
	ZVScriptMemberTable members;
	IntrusiveList<ZVScriptFunctionState>::List pending_function_states;
	// The link in its class's list of live instances.
	IntrusiveList<ZVScriptInstance> script_link;

public:
	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;
	Object *get_owner() override { return owner; }
	void get_method_list(List<MethodSignature> *p_list) const override;
	bool has_method(const StringName &p_method) const override;
	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_process_levels(bool p_physics, double p_step) override;
	void notification(int p_notification) override;
	String to_string(bool *r_valid) override;
	RefPtr get_script() const override;
	ScriptLanguage *get_language() override;

	int get_rpc_mode(const StringName &p_method) const override;
	int get_rset_mode(const StringName &p_variable) const override;

	ZVScript *get_zvscript() const { return script.ptr(); }
	bool is_owner_counted() const { return owner_reference != nullptr; }
	ZVScriptMemberTable &get_members() { return members; }

	// An instance of p_script, attached to nothing yet, with no member table. One that will
	// lie in its owner's block borrows the owner's reference to the script. Made only by
	// ZVScript, where it is defined in line.
	ZVScriptInstance(ZVScript *p_script, bool p_in_owner_block);
	~ZVScriptInstance();

private:
	// Sends p_notification to every level that has a _notification function.
	_NO_INLINE_ void _notify_levels(int p_notification);
};

// The language's lock over its lists of instances, classes and waiting calls. The
// thread holding it may take it again (a value released under it may end an instance,
// which takes it too). It is held for a list change or two on every instance made and
// ended, so taking it uncontended costs one compare-and-swap and leaving it a plain
// store; a thread that finds it held spins, yielding the processor after a while.
class ZVScriptLanguageLock {
	// The holder, known by the address of its thread's marker; null while free.
	mutable std::atomic<const void *> holder{ nullptr };
	// Times the holder took it; read and written by the holder only.
	mutable int depth = 0;

	static const void *thread_marker() {
		static thread_local char marker;
		return &marker;
	}

	// Waits for the holder to let go, then takes it.
	__attribute__((noinline)) void _lock_waiting(const void *p_me) const {
		int spins = 0;
		int yields = 0;
		for (;;) {
			const void *expected = nullptr;
			if (holder.compare_exchange_weak(expected, p_me, std::memory_order_acquire, std::memory_order_relaxed)) {
				break;
			}
			while (holder.load(std::memory_order_relaxed)) {
				if (++spins >= 64) {
					spins = 0;
					// A holder that runs script code (a value released under the lock) may
					// keep it long: after a while the waiter sleeps instead of spinning.
					if (yields < 64) {
						yields++;
						std::this_thread::yield();
					} else {
						std::this_thread::sleep_for(std::chrono::microseconds(100));
					}
				}
			}
		}
		depth = 1;
	}

public:
	// Held for a scope with std::lock_guard<const ZVScriptLanguageLock>. Taking it free,
	// or again, is done in line.
	_FORCE_INLINE_ void lock() const {
		const void *me = thread_marker();
		if (holder.load(std::memory_order_relaxed) == me) {
			depth++;
			return;
		}
		const void *expected = nullptr;
		if (likely(holder.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed))) {
			depth = 1;
			return;
		}
		_lock_waiting(me);
	}
	_FORCE_INLINE_ void unlock() const {
		if (--depth > 0) {
			return;
		}
		holder.store(nullptr, std::memory_order_release);
	}
};

class ZVScriptLanguage : public ScriptLanguage {
	friend class ZVScript;
	friend class ZVScriptFunction;
	friend class ZVScriptFunctionState;
	friend class ZVScriptInstance;

	static ZVScriptLanguage *singleton;

	Variant *global_values_direct = nullptr;

public:
	// Read by the parser to resolve global names; changed only through the additions below.
	Vector<Variant> global_values;
	Map<StringName, int> global_indices;
	Map<StringName, Variant> named_globals;

	// One running call as the debugger sees it: the frame's first stack slot, the
	// function, its instance (none for a static call) and where the frame keeps its
	// instruction pointer and current line.
	struct CallLevel {
		Variant *stack = nullptr;
		ZVScriptFunction *function = nullptr;
		ZVScriptInstance *instance = nullptr;
		int *ip = nullptr;
		int *line = nullptr;
	};

private:
	// A parse break (a script that failed to compile while a debugger runs) stands as the
	// one level while its line is 0 or more.
	int _debug_parse_error_line = -1;
	String _debug_parse_error_file;
	String _debug_error;
	// Levels oldest first; the filled count is the depth.
	Vector<CallLevel> _debug_call_levels;
	int _debug_call_stack_pos = 0;
	int _debug_max_call_stack = 0;

	// The index of a valid level counted from the newest, or -1 after reporting it.
	int _debug_level_index(int p_level, const char *p_function) const;

	void _add_global(const StringName &p_name, const Variant &p_value);
	String _global_class_name(const String &p_path, String *r_base_type, String *r_icon_path, Set<String> &r_visited) const;

public:
	struct MethodNames {
		StringName _init;
		StringName _ready;
		StringName _notification;
		StringName _set;
		StringName _get;
		StringName _get_property_list;
		StringName _script_source;
		StringName _to_string;
		StringName new_;
		// The methods that add one value at the end of an array.
		StringName append;
		StringName push_back;
	};

	ZVScriptLanguageLock lock;
	Map<String, ObjectID> orphaned_subclasses;
	MethodNames method_names;

	_FORCE_INLINE_ static ZVScriptLanguage *get_singleton() { return singleton; }
	// What compiled code reads by index.
	_FORCE_INLINE_ Variant *get_global_array() { return global_values_direct; }
	// The value of the global at an index of get_global_map.
	const Variant &get_global(int p_index) const { return global_values[p_index]; }
	_FORCE_INLINE_ int get_global_array_size() const { return global_values.size(); }
	const Map<StringName, int> &get_global_map() const { return global_indices; }
	const Map<StringName, Variant> &get_named_globals_map() const { return named_globals; }

	String get_name() const override { return "ZVScript"; }
	void init() override;
	String get_type() const override { return "ZVScript"; }
	String get_extension() const override { return "zv"; }
	void finish() override {}
	void add_global_constant(const StringName &p_variable, const Variant &p_value) override;
	void add_named_global_constant(const StringName &p_name, const Variant &p_value);
	void remove_named_global_constant(const StringName &p_name);
	void get_reserved_words(List<String> *p_words) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_global_class_type(const String &p_type) const { return p_type == "ZVScript"; }
	// The class name a script file declares, with its base and icon path; empty when none.
	String get_global_class_name(const String &p_path, String *r_base_type = nullptr, String *r_icon_path = nullptr) const;

	// The debugger hears a parse or compile error of a script: only with a debugger, and
	// only on the main thread.
	bool debug_break_parse(const String &p_file, int p_line, const String &p_error);
	bool debug_break(const String &p_error, bool p_allow_continue = true);

	// Call levels, for the debugger's stack inspection: while a debugger runs, every call
	// on the main thread enters one as it starts and leaves it on its way out, whatever
	// the way (a return, an error, a yield). False when the table is full: the call then
	// runs without a level and must not leave one.
	bool debug_enter_call_level(const CallLevel &p_level);
	void debug_exit_call_level();

	String debug_get_error() const override;
	int debug_get_stack_level_count() const override;
	int debug_get_stack_level_line(int p_level) const override;
	String debug_get_stack_level_function(int p_level) const override;
	String debug_get_stack_level_source(int p_level) const override;
	void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values, int p_max_subitems = -1,
			int p_max_depth = -1) override;
	void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values, int p_max_subitems = -1,
			int p_max_depth = -1) override;
	ScriptInstance *debug_get_stack_level_instance(int p_level) override;
	void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1,
			int p_max_depth = -1) override;
	Vector<StackInfo> debug_get_current_stack_info() override;

	void get_public_functions(List<MethodSignature> *p_functions) const override;
	void get_public_constants(List<Pair<String, Variant>> *p_constants) const override;

	// Editing services.
	void get_comment_delimiters(List<String> *p_delimiters) const override;
	void get_string_delimiters(List<String> *p_delimiters) const override;
	Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const override;
	void make_template(const String &p_class_name, const String &p_base_class_name, Ref<Script> &p_script) override;
	bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "",
			List<String> *r_functions = nullptr) const override;
	Script *create_script() const override;
	int find_function(const String &p_function, const String &p_code) const override;
	String make_function(const String &p_class, const String &p_name, const PoolStringArray &p_args) const override;
	Error complete_code(const String &p_code, const String &p_path, Object *p_owner, List<String> *r_options, bool &r_force,
			String &r_call_hint) override;
	void indent_code(String &r_code, int p_from_line, int p_to_line) const override;
	virtual String process_template(const String &p_template, const String &p_base_class_name) const;
	virtual String get_indentation() const { return "\t"; }

	ZVScriptLanguage();
	~ZVScriptLanguage();
};

class ResourceFormatLoaderZVScript : public ResourceFormatLoader {
	ZARVO_CLASS(ResourceFormatLoaderZVScript, ResourceFormatLoader);

public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
};

class ResourceFormatSaverZVScript : public ResourceFormatSaver {
	ZARVO_CLASS(ResourceFormatSaverZVScript, ResourceFormatSaver);

public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
	bool recognize(const Ref<Resource> &p_resource) const override;
};

void register_zvscript_types();
void unregister_zvscript_types();

#endif // ZARVO_ZVSCRIPT_H
