#ifndef ZARVO_ZVSCRIPT_FUNCTION_H
#define ZARVO_ZVSCRIPT_FUNCTION_H

// The compiled form of a script function, the bytecode it carries, the interpreter that
// runs it, and the state a suspended call (yield) leaves behind.

#include "core/intrusive_list.h"
#include "core/list.h"
#include "core/pair.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "core/vector.h"

class ZVScript;
class ZVScriptInstance;
class ZVScriptFunction;
class ZVScriptFunctionState;

// The declared type of a member, argument, local or return value.
struct ZVScriptDataType {
	enum Kind : int32_t {
		UNINITIALIZED,
		BUILTIN,
		NATIVE,
		SCRIPT, // a script class of any language
		ZVSCRIPT, // a script class of this language
	};

	bool has_type = false;
	Kind kind = UNINITIALIZED;
	Variant::Type builtin_type = Variant::NIL;
	StringName native_type;
	Script *script_type = nullptr;
	Ref<Script> script_type_ref; // may be empty while script_type is set

	// Whether the value fits the declaration; with implicit conversion a built-in value
	// that the strict conversion table allows fits too.
	bool is_type(const Variant &p_variant, bool p_allow_implicit_conversion = false) const;
};

// An operand word packs a mode in bits 24 to 31 and an index in bits 0 to 23.
enum ZVScriptAddress : int32_t {
	ADDRESS_INDEX_BITS = 24,
	ADDRESS_INDEX_MASK = (1 << ADDRESS_INDEX_BITS) - 1,
	ADDRESS_MODE_SHIFT = ADDRESS_INDEX_BITS,

	ADDRESS_SELF = 0, // the owner object of the running instance
	ADDRESS_CLASS = 1, // the script class the function runs in
	ADDRESS_MEMBER = 2, // a slot of the instance's member table
	ADDRESS_CLASS_CONSTANT = 3, // a class constant named by a global-name index
	ADDRESS_LOCAL_CONSTANT = 4, // an entry of the function's constant table
	ADDRESS_TEMPORARY = 5, // a stack slot holding a temporary
	ADDRESS_LOCAL_VARIABLE = 6, // a stack slot holding an argument or local
	ADDRESS_GLOBAL = 7, // an entry of the language's global value array
	ADDRESS_RESERVED = 8, // never produced: an invalid address
	ADDRESS_NIL = 9, // the function's own null value
};

// Opcodes. Operand kinds: A address, I integer, N global-name index, T code position.
enum ZVScriptOpcode : int32_t {
	OPC_OPERATOR, // I operator, A a, A b, A dst
	OPC_IS_INSTANCE, // A value, A class, A dst
	OPC_IS_BUILTIN_TYPE, // A value, I type, A dst
	OPC_SET_INDEXED, // A container, A key, A value
	OPC_GET_INDEXED, // A container, A key, A dst
	OPC_SET_NAMED, // A container, N name, A value
	OPC_GET_NAMED, // A container, N name, A dst
	OPC_SET_MEMBER, // N name, A value
	OPC_GET_MEMBER, // N name, A dst
	OPC_COPY, // A dst, A src
	OPC_COPY_TRUE, // A dst
	OPC_COPY_FALSE, // A dst
	OPC_COPY_TYPED_BUILTIN, // I type, A dst, A src
	OPC_COPY_TYPED_NATIVE, // A class, A dst, A src
	OPC_COPY_TYPED_SCRIPT, // A script, A dst, A src
	OPC_CAST_BUILTIN, // I type, A src, A dst
	OPC_CAST_NATIVE, // A class, A src, A dst
	OPC_CAST_SCRIPT, // A script, A src, A dst
	OPC_CONSTRUCT_BUILTIN, // I type, I n, A argument x n, A dst
	OPC_MAKE_ARRAY, // I n, A item x n, A dst
	OPC_MAKE_DICTIONARY, // I n, (A key, A value) x n, A dst
	OPC_CALL_METHOD, // I n, A base, N method, A argument x n, A dst (not written)
	OPC_CALL_METHOD_RESULT, // I n, A base, N method, A argument x n, A dst
	OPC_CALL_BUILTIN_FUNC, // I function, I n, A argument x n, A dst
	OPC_CALL_SELF, // (none): ends the function
	OPC_CALL_SUPER, // N method, I n, A argument x n, A dst
	OPC_YIELD, // (none)
	OPC_YIELD_SIGNAL, // A object, A signal
	OPC_YIELD_RESULT, // A dst
	OPC_JUMP, // T target
	OPC_JUMP_IF_TRUE, // A test, T target
	OPC_JUMP_IF_FALSE, // A test, T target
	OPC_JUMP_DEFAULT_ARGS, // (none): jumps by the omitted-argument count
	OPC_RETURN, // A value
	OPC_ITER_BEGIN, // A counter, A container, T exit, A iterator
	OPC_ITER_NEXT, // A counter, A container, T exit, A iterator
	OPC_ASSERT, // A test, A message (no effect)
	OPC_BREAKPOINT, // (none, no effect)
	OPC_LINE, // I line
	OPC_END, // (none): returns null
	OPC_MAX
};

// Where a named local enters (added) or leaves a stack slot, for the debugger.
struct ZVScriptStackDebug {
	int32_t line = 0;
	int32_t pos = 0;
	bool added = false;
	StringName identifier;
};

// The saved frame of a suspended call.
struct ZVScriptCallState {
	ZVScript *script = nullptr;
	ZVScriptInstance *instance = nullptr;
	Vector<uint8_t> stack;
	int32_t stack_size = 0;
	Variant self;
	uint32_t alloca_size = 0;
	int32_t ip = 0;
	int32_t line = 0;
	int32_t defarg = 0;
	Variant result;
};

// What a method call last found: the function that p_script's chain of classes runs for
// the called name, valid while no class has changed its functions since
// (zvscript_functions_changed).
// Threads share the caches: an odd sequence marks an entry being written, and a reader
// that sees the sequence change while it reads takes the entry as missing.
struct ZVScriptCallCache {
	ZVScript *script = nullptr;
	ZVScriptFunction *function = nullptr;
	uint32_t generation = 0;
	uint32_t sequence = 0;
	// Whether the function may run in its caller's loop when called from this site, and
	// where it then starts when no debugger runs.
	uint32_t runs_in_caller = 0;
	union {
		const int32_t *entry = nullptr;
		// At a new() on a class constant: the constant the name finds for the class in
		// script, null when the site makes nothing with new() (another method, no such
		// constant).
		const Variant *constant;
	};
	// At a named member get or set: the member key of the class it was learned for (see
	// zvscript_new_member_key) with the member's place in the instance's table in the low
	// 16 bits, MEMBER_ENTRY_GENERAL there when the name needs the general path (a getter or
	// setter, a typed member on a set, no such member, a place beyond 16 bits). One word, so
	// that one plain read gives a consistent entry; all ones when empty, which no class's
	// key matches.
	uint64_t member_entry = ~uint64_t(0);
};

// The low bits of a member entry that mean "the general path".
static constexpr uint64_t MEMBER_ENTRY_GENERAL = 0xffff;

// A new member key: never given out before in this process, with its low 16 bits clear.
uint64_t zvscript_new_member_key();

// Every change to any class's set of functions (compiled, cleared, freed) makes what the
// call caches hold stale.
void zvscript_functions_changed();
// The count those changes have reached (never 0).
uint32_t zvscript_functions_generation();

// Frees a function of a class that drops its functions (a reload, a clear). While calls run
// on this thread one of them may be running it: it then goes when the outermost ends.
void zvscript_free_function(ZVScriptFunction *p_function);

class ZVScriptFunction {
	friend class ZVScriptCompiler;
	friend class ZVScriptFunctionState;

public:
	StringName source;
	Variant nil;

private:
	Variant *_constants_ptr = nullptr;
	int32_t _constant_count = 0;
	StringName *_global_names_ptr = nullptr;
	int32_t _global_names_count = 0;
	int32_t *_default_arg_ptr = nullptr;
	int32_t _default_arg_count = 0;
	int32_t *_code_ptr = nullptr;
	int32_t _code_size = 0;
	// The code in the form the interpreter runs (zvscript_function_decode.h), after a copy
	// of the constants in the same block, rebuilt with the views; and one cache for each
	// method call in it.
	void *_decoded_block = nullptr;
	int32_t _decoded_constants = 0;
	Vector<ZVScriptCallCache> _call_caches;
	void _free_decoded();
	const int32_t *_decoded_ptr = nullptr;
	ZVScriptCallCache *_call_caches_ptr = nullptr;
	// A call's frame in bytes: the slots, then the argument pointers of its calls out.
	uint32_t _frame_bytes = 0;
	uint32_t _call_args_offset = 0;
	// The same with the record of a call run in its caller's loop before it.
	uint32_t _inline_frame_bytes = 0;
	// Whether a self call into this function may run in its caller's loop, on the thread's
	// value stack: its arguments are untyped and it never suspends.
	bool _runs_in_caller = false;

	// Where a call enters when no debugger runs: past a first line marker, whose line it
	// starts at.
	int32_t _entry_ip = 0;
	int32_t _entry_line = 0;

	// The interpreter: runs fn's call, and in the same loop the self calls it makes that
	// can run there (see _runs_in_caller).
	static Variant _run(ZVScriptFunction *fn, ZVScriptInstance *p_instance, const Variant **p_args, int p_argcount,
			Variant::CallError &r_err, ZVScriptCallState *p_state, const Variant *p_self_value);

public:
	// The next function freed while its thread's calls ran (zvscript_free_function).
	ZVScriptFunction *parked_next = nullptr;
	int32_t argument_count = 0;
	int32_t stack_size = 0;
	int32_t call_size = 0;
	int32_t initial_line = 0;
	bool is_static = false;
	int32_t rpc_mode = 0;
	ZVScript *script = nullptr;
	StringName name;
	Vector<Variant> constants;
	Vector<StringName> global_names;
	Vector<int32_t> default_arguments;
	Vector<int32_t> code;
	Vector<ZVScriptDataType> argument_types;
	ZVScriptDataType return_type;
	List<ZVScriptStackDebug> stack_debug;

	// Where a call starts when no debugger runs.
	const int32_t *get_entry() const { return _decoded_ptr ? _decoded_ptr + _entry_ip : nullptr; }
	// Whether a self call with p_argcount arguments may run in the caller's loop.
	bool runs_in_caller_with(int p_argcount) const {
		return _runs_in_caller && uint32_t(argument_count - p_argcount) <= uint32_t(_default_arg_count);
	}

	// Points the four views at the finished vectors; called once compilation is done.
	void update_views();

	// The locals live at p_line: (name, stack slot) of each name's innermost declaration,
	// in the order the names were first declared.
	void debug_get_stack_member_state(int p_line, List<Pair<StringName, int>> *r_stackvars) const;

	int get_default_argument_count() const { return _default_arg_count; }
	const int32_t *get_default_argument_ptr() const { return _default_arg_ptr; }
	ZVScriptDataType get_argument_type(int p_idx) const;

	// Runs the function for p_instance (null for a static call), or continues the
	// suspended call p_state.
	Variant call(ZVScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
			ZVScriptCallState *p_state = nullptr) {
		return _call(p_instance, p_args, p_argcount, r_err, p_state, nullptr);
	}
	// p_self_value: a value holding the instance's owner that outlives the call (a stack
	// slot of the calling function), used as the self value instead of a new one.
	Variant _call(ZVScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
			ZVScriptCallState *p_state, const Variant *p_self_value) {
		return _run(this, p_instance, p_args, p_argcount, r_err, p_state, p_self_value);
	}

	// A new instance of p_script, as its bound "new" method makes it (the interpreter's
	// path for a class without a function of that name).
	static Variant construct(ZVScript *p_script, const Variant **p_args, int p_argcount, Variant::CallError &r_err);

	// The text the engine reports for a failed call into a script function.
	// p_args holds the p_argcount arguments the call was made with; an argument index the
	// callee reports beyond them (a nested call's own) names no argument type.
	static String get_call_error_text(const Variant::CallError &p_err, const String &p_where, const Variant **p_args,
			int p_argcount);
	// The calls this thread can still nest; beyond it a script call stops with null.
	static int get_max_call_depth();
	static void set_max_call_depth(int p_depth);

	ZVScriptFunction();
	ZVScriptFunction(const ZVScriptFunction &) = delete;
	ZVScriptFunction &operator=(const ZVScriptFunction &) = delete;
	~ZVScriptFunction();
};

class ZVScriptFunctionState : public Reference {
	ZARVO_CLASS(ZVScriptFunctionState, Reference);

	friend class ZVScriptFunction;
	friend class ZVScriptInstance;
	friend class ZVScript;

	ZVScriptFunction *function = nullptr;
	ZVScriptCallState state;
	Ref<ZVScriptFunctionState> first_state;

	IntrusiveList<ZVScriptFunctionState> scripts_list;
	IntrusiveList<ZVScriptFunctionState> instances_list;

	Variant _signal_callback(const Variant **p_args, int p_argc, Variant::CallError &r_error);

protected:
	static void register_methods();

public:
	bool is_valid(bool p_extended_check = false) const;
	Variant resume(const Variant &p_arg = Variant());
	// Releases the saved values; the state can no longer be resumed meaningfully.
	void _clear_stack();

	ZVScriptFunctionState();
	~ZVScriptFunctionState();
};

#endif // ZARVO_ZVSCRIPT_FUNCTION_H
