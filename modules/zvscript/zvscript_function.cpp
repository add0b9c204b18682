#include "modules/zvscript/zvscript_function.h"

#include <alloca.h>
#include <pthread.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "core/array.h"
#include "core/array_elements.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/thread.h"
#include "core/script_language.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_function_decode.h"
#include "modules/zvscript/zvscript_functions.h"
#include "modules/zvscript/zvscript_values.h"

#define FUNCTION_FILE "modules/zvscript/zvscript_function"

// The interpreter's helpers are inlined into every handler when optimizing. A build that
// does not optimize keeps them as calls: there the loop's one frame keeps every inlined
// copy's locals apart, and would grow large enough to limit how deep scripts can nest on
// the thread's stack. A sanitizer build keeps them as calls too, optimized or not: the
// instrumented copies in every handler made this one file take many minutes to compile,
// for no gain in what the sanitizers check.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZV_SANITIZED
#endif
#if defined(__OPTIMIZE__) && !defined(ZV_SANITIZED)
#define ZV_INLINE _FORCE_INLINE_
#else
#define ZV_INLINE inline
#endif

// ---- Frames of the running thread ----
// Every running call links a record into its thread's chain. The chain bounds the
// nesting depth, and lets an instance that goes away while one of its functions runs
// (its owner freed from inside the call) stop those calls before they touch it again.

namespace {
struct SlowOperands;
void forget_instance(SlowOperands &p_ops, bool p_self_in_instance);
void forget_members(SlowOperands &p_ops);
}

struct ZVScriptFrame {
	ZVScriptFrame *prev = nullptr;
	ZVScriptInstance *instance = nullptr;
	// What the running loop reads the instance through, which an instance that goes away
	// leaves empty; and whether its self value lies in the instance.
	SlowOperands *ops = nullptr;
	bool self_in_instance = false;
	// Set when the instance went away or the thread's calls unwind after an overflow:
	// the call ends with null after the instruction that caused it.
	bool stop = false;
	// The class of an instance that went away under its calls, whose functions they still
	// run on the way out: held by the outermost of them until it ends.
	Ref<ZVScript> gone_script;
};

static thread_local ZVScriptFrame *frame_top = nullptr;
static thread_local int frame_depth = 0;
// Functions freed while this thread's calls ran, freed when the outermost ends.
static thread_local ZVScriptFunction *parked_functions = nullptr;
static std::atomic<int> max_call_depth{ 1024 };

// The lowest native stack address a new call may start at on this thread: what is left
// below it is kept for the native code the call runs into. Deep recursion ends at the
// call depth limit, or here first on a thread with a small stack. While the thread's
// calls are stopped no address qualifies, and before the first call finds the stack's
// bounds none does either: one compare that every call makes anyway serves all three.
static thread_local uintptr_t call_floor = UINTPTR_MAX;
// The floor the stack's bounds give, 0 until the thread's first call finds them.
static thread_local uintptr_t stack_floor = 0;
// Set when a run-away recursion is stopped: every call then running ends with null, and
// no new call starts until they all have. An engine loop between the calls (a signal with
// several listeners, a sort's comparator, a group's nodes) would otherwise start the next
// call below the limit, and the recursion would begin anew with each one.
static thread_local bool calls_stopped = false;
static const uintptr_t STACK_RESERVE = 256 * 1024;

static uintptr_t find_stack_floor() {
	pthread_attr_t attr;
	void *low = nullptr;
	size_t size = 0;
	if (pthread_getattr_np(pthread_self(), &attr) == 0) {
		pthread_attr_getstack(&attr, &low, &size);
		pthread_attr_destroy(&attr);
	}
	if (!low || size <= STACK_RESERVE * 2) {
		return 1; // Unknown bounds: only the depth limit applies.
	}
	return uintptr_t(low) + STACK_RESERVE;
}

int ZVScriptFunction::get_max_call_depth() {
	return max_call_depth.load(std::memory_order_relaxed);
}

void ZVScriptFunction::set_max_call_depth(int p_depth) {
	max_call_depth.store(p_depth < 1 ? 1 : p_depth, std::memory_order_relaxed);
}

// Bumped by every change to a class's functions; a call cache filled under another
// value is stale. 0 is never used, so an empty cache never matches.
static std::atomic<uint32_t> functions_generation{ 1 };

void zvscript_functions_changed() {
	// Which levels take notifications may have changed with them.
	Object::script_handlers_changed();
	if (functions_generation.fetch_add(1, std::memory_order_acq_rel) + 1 == 0) {
		functions_generation.fetch_add(1, std::memory_order_acq_rel);
	}
}

uint32_t zvscript_functions_generation() {
	return functions_generation.load(std::memory_order_acquire);
}

// 2^48 keys: no process draws them all.
static std::atomic<uint64_t> member_keys{ 0 };

uint64_t zvscript_new_member_key() {
	return (member_keys.fetch_add(1, std::memory_order_relaxed) + 1) << 16;
}

void zvscript_free_function(ZVScriptFunction *p_function) {
	if (frame_depth > 0) {
		p_function->parked_next = parked_functions;
		parked_functions = p_function;
		return;
	}
	free_object(p_function);
}

static void free_parked_functions() {
	while (parked_functions) {
		ZVScriptFunction *f = parked_functions;
		parked_functions = f->parked_next;
		free_object(f);
	}
}

void zvscript_instance_gone(ZVScriptInstance *p_instance) {
	ZVScriptFrame *outermost = nullptr;
	for (ZVScriptFrame *f = frame_top; f; f = f->prev) {
		if (f->instance == p_instance) {
			f->stop = true;
			f->instance = nullptr;
			if (f->ops) {
				forget_instance(*f->ops, f->self_in_instance);
			}
			outermost = f;
		}
	}
	if (outermost) {
		outermost->gone_script = Ref<ZVScript>(p_instance->get_zvscript());
	}
}

// The instance's member table moved (a reload keeping state): its running calls take it
// again at their next member access, as after a call out.
void zvscript_members_moved(ZVScriptInstance *p_instance) {
	for (ZVScriptFrame *f = frame_top; f; f = f->prev) {
		if (f->instance == p_instance && f->ops) {
			forget_members(*f->ops);
		}
	}
}

namespace {
struct InstanceSwitch;
}

// The record of a call run in its caller's loop (see "Calls run in their caller's loop"):
// what the caller resumes with when it returns.
struct InlineCall {
	InlineCall *prev; // the caller's own record, null when the caller is the native call
	ZVScriptFunction *function; // the caller, where it goes on and its frame
	const int32_t *resume;
	// The handler of the instruction at resume, read when the call is made: a return goes
	// on to it without reading the code and the handler table first.
	const void *resume_handler;
	char *stack_bytes;
	Variant *result; // the call's destination; null when the call keeps no result
	// A call on another instance: what the caller sees of its own instance meanwhile
	// (follows this record); null when the callee shares the caller's instance.
	InstanceSwitch *switched;
	int line;
	int argc; // the arguments the call passed
	// Followed by the callee's frame: its slots, then its argument pointers.
};
static_assert(sizeof(InlineCall) % alignof(Variant) == 0, "frames follow the record");

// ---- Declared types ----

namespace {

// A running debugger sees every line: stepping counts lines down (at the depth it stays
// at), a breakpoint on the line of this function's source breaks, on the main thread only,
// and the debugger polls its connection in any case. Out of line: no script pays for it
// while no debugger runs.
__attribute__((noinline)) void debugger_line_hook(const StringName &p_source, int p_line) {
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	bool do_break = false;
	if (debugger->get_lines_left() > 0) {
		if (debugger->get_depth() <= 0) {
			debugger->set_lines_left(debugger->get_lines_left() - 1);
			if (debugger->get_lines_left() == 0) {
				do_break = true;
			}
		}
	}
	if (debugger->is_breakpoint(p_line, p_source)) {
		do_break = true;
	}
	if (do_break && Thread::is_main_thread()) {
		ZVScriptLanguage::get_singleton()->debug_break("Breakpoint", true);
	}
	debugger->line_poll();
}

// A call a running debugger sees enters a call level, on the main thread only (the one
// a debugger stops on; the table has no lock). While a "next" steps, the call counts one
// deeper, so that the callee's lines do not end the step. False when no level was entered.
__attribute__((noinline)) bool debugger_enter_call(ZVScriptFunction *p_function, ZVScriptInstance *p_instance,
		Variant *p_stack, int *p_line) {
	if (!Thread::is_main_thread()) {
		return false;
	}
	ZVScriptLanguage::CallLevel level;
	level.stack = p_stack;
	level.function = p_function;
	level.instance = p_instance;
	level.line = p_line;
	// The loop keeps its place as a pointer into the decoded code, not an index: the level
	// has no ip to point at, and nothing that reads levels needs one.
	if (!ZVScriptLanguage::get_singleton()->debug_enter_call_level(level)) {
		return false;
	}
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger && debugger->get_lines_left() > 0 && debugger->get_depth() >= 0) {
		debugger->set_depth(debugger->get_depth() + 1);
	}
	return true;
}

__attribute__((noinline)) void debugger_exit_call() {
	ZVScriptLanguage::get_singleton()->debug_exit_call_level();
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger && debugger->get_lines_left() > 0 && debugger->get_depth() >= 0) {
		debugger->set_depth(debugger->get_depth() - 1);
	}
}
bool script_derives_from(Script *p_script, Script *p_base);
}

bool ZVScriptDataType::is_type(const Variant &p_variant, bool p_allow_implicit_conversion) const {
	if (!has_type) {
		return true;
	}
	switch (kind) {
		case UNINITIALIZED:
			return false;
		case BUILTIN: {
			Variant::Type var_type = p_variant.get_type();
			bool valid = builtin_type == var_type;
			if (!valid && p_allow_implicit_conversion) {
				valid = zvscript_is_convertible(var_type, builtin_type);
			}
			return valid;
		}
		case NATIVE: {
			if (p_variant.get_type() == Variant::NIL) {
				return true;
			}
			if (p_variant.get_type() != Variant::OBJECT) {
				return false;
			}
			Object *obj = p_variant.get_validated_object();
			if (!obj) {
				return false;
			}
			const StringName &cls = obj->class_name_ref();
			if (ClassDB::is_parent_class(cls, native_type)) {
				return true;
			}
			return ClassDB::is_parent_class(cls, StringName("_" + String(native_type)));
		}
		case SCRIPT:
		case ZVSCRIPT: {
			if (p_variant.get_type() == Variant::NIL) {
				return true;
			}
			if (p_variant.get_type() != Variant::OBJECT) {
				return false;
			}
			Object *obj = p_variant.get_validated_object();
			if (!obj || !obj->get_script_instance()) {
				return false;
			}
			return script_derives_from(Object::cast_to<Script>(obj->get_script_instance()->get_script().get()), script_type);
		}
	}
	return false;
}

// ---- Function record ----

ZVScriptFunction::ZVScriptFunction() :
		name("<anonymous>") {}

ZVScriptFunction::~ZVScriptFunction() {
	_free_decoded();
}

void ZVScriptFunction::_free_decoded() {
	if (!_decoded_block) {
		return;
	}
	Variant *copies = static_cast<Variant *>(_decoded_block);
	for (int i = 0; i < _decoded_constants; i++) {
		copies[i].~Variant();
	}
	Memory::free_static(_decoded_block);
	_decoded_block = nullptr;
	_decoded_constants = 0;
	_decoded_ptr = nullptr;
}

void ZVScriptFunction::update_views() {
	_constant_count = constants.size();
	_constants_ptr = _constant_count ? constants.ptrw() : nullptr;
	_global_names_count = global_names.size();
	_global_names_ptr = _global_names_count ? global_names.ptrw() : nullptr;
	if (default_arguments.size()) {
		_default_arg_count = default_arguments.size() - 1;
		_default_arg_ptr = default_arguments.ptrw();
	} else {
		_default_arg_count = 0;
		_default_arg_ptr = nullptr;
	}
	_code_size = code.size();
	_code_ptr = _code_size ? code.ptrw() : nullptr;
	_frame_bytes = uint32_t(size_t(stack_size) * sizeof(Variant) + size_t(call_size) * sizeof(Variant *));
	_call_args_offset = uint32_t(size_t(stack_size) * sizeof(Variant));
	_inline_frame_bytes = uint32_t(sizeof(InlineCall)) + _frame_bytes;
	// Call caches may hold this function's old entry.
	zvscript_functions_changed();
	_free_decoded();
	int call_sites = 0;
	if (_code_size) {
		const size_t bytes = size_t(_constant_count) * sizeof(Variant) + size_t(_code_size) * sizeof(int32_t);
		_decoded_block = Memory::alloc_static(bytes);
		if (!_decoded_block) {
			// Nothing runs: a call gives null.
			_code_ptr = nullptr;
			_code_size = 0;
			ERR_FAIL_MSG("Out of memory for the function's code.");
		}
		Variant *copies = static_cast<Variant *>(_decoded_block);
		for (int i = 0; i < _constant_count; i++) {
			new (&copies[i]) Variant(_constants_ptr[i]);
		}
		_decoded_constants = _constant_count;
		int32_t *words = reinterpret_cast<int32_t *>(copies + _constant_count);
		call_sites = zvscript_decode(_code_ptr, _code_size, stack_size, _constant_count, words);
		_decoded_ptr = words;
	}
	_call_caches.clear();
	_call_caches.resize(call_sites);
	_call_caches_ptr = call_sites ? _call_caches.ptrw() : nullptr;

	const bool starts_with_line = _code_size >= 2 && _code_ptr[0] == OPC_LINE;
	_entry_ip = starts_with_line ? 2 : 0;
	_entry_line = starts_with_line ? _code_ptr[1] : initial_line;

	_runs_in_caller = _code_ptr != nullptr;
	for (int i = 0; i < argument_types.size(); i++) {
		if (argument_types[i].has_type) {
			_runs_in_caller = false;
		}
	}
	for (int ip = 0; _runs_in_caller && ip < _code_size;) {
		const int length = zvscript_instruction_length(_code_ptr, _code_size, ip);
		const int32_t op = _code_ptr[ip];
		if (length <= 0 || op == OPC_YIELD || op == OPC_YIELD_SIGNAL || op == OPC_YIELD_RESULT) {
			_runs_in_caller = false;
		}
		ip += length > 0 ? length : _code_size;
	}
}

void ZVScriptFunction::debug_get_stack_member_state(int p_line, List<Pair<StringName, int>> *r_stackvars) const {
	struct Entry {
		int order = 0;
		List<int> slots;
	};
	Map<StringName, Entry> sdmap;
	int counter = 0;
	for (const List<ZVScriptStackDebug>::Element *E = stack_debug.front(); E; E = E->next()) {
		const ZVScriptStackDebug &sd = E->get();
		if (sd.line > p_line) {
			break;
		}
		if (sd.added) {
			Map<StringName, Entry>::Element *found = sdmap.find(sd.identifier);
			if (!found) {
				Entry entry;
				entry.order = counter++;
				entry.slots.push_back(sd.pos);
				sdmap[sd.identifier] = entry;
			} else {
				found->get().slots.push_back(sd.pos);
			}
		} else {
			Map<StringName, Entry>::Element *found = sdmap.find(sd.identifier);
			if (!found) {
				report_error("debug_get_stack_member_state", FUNCTION_FILE, __LINE__,
						"Condition \"!sdmap.has(sd.identifier)\" is true. Continuing.");
				continue;
			}
			found->get().slots.pop_back();
			if (found->get().slots.empty()) {
				sdmap.erase(found);
			}
		}
	}

	// Orders are distinct, so placing each entry at its rank gives the declaration order.
	Map<int, Pair<StringName, int>> ordered;
	for (const Map<StringName, Entry>::Element *E = sdmap.front(); E; E = E->next()) {
		ordered[E->get().order] = Pair<StringName, int>(E->key(), E->get().slots.back()->get());
	}
	for (const Map<int, Pair<StringName, int>>::Element *E = ordered.front(); E; E = E->next()) {
		r_stackvars->push_back(E->get());
	}
}

ZVScriptDataType ZVScriptFunction::get_argument_type(int p_idx) const {
	ERR_FAIL_INDEX_V_AT(FUNCTION_FILE, __LINE__, p_idx, argument_types.size(), ZVScriptDataType());
	return argument_types[p_idx];
}

String ZVScriptFunction::get_call_error_text(const Variant::CallError &p_err, const String &p_where, const Variant **p_args,
		int p_argcount) {
	switch (p_err.error) {
		case Variant::CallError::CALL_INVALID_ARGUMENT: {
			int idx = p_err.detail;
			String from = p_args && idx >= 0 && idx < p_argcount ? Variant::get_type_name(p_args[idx]->get_type()) : String("?");
			return "Invalid type in " + p_where + ". Cannot convert argument " + String::from_int64(idx + 1) + " from " + from +
					" to " + Variant::get_type_name(p_err.expected_type) + ".";
		}
		case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
		case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
			return "Invalid call to " + p_where + ". Expected " + String::from_int64(p_err.detail) + " arguments.";
		case Variant::CallError::CALL_INVALID_METHOD:
			return "Invalid call. Nonexistent " + p_where + ".";
		case Variant::CallError::CALL_INSTANCE_IS_NULL:
			return "Attempt to call " + p_where + " on a null instance.";
		default:
			return "Bug, call error: #" + String::from_int64(int(p_err.error));
	}
}

Variant ZVScriptFunction::construct(ZVScript *p_script, const Variant **p_args, int p_argcount, Variant::CallError &r_err) {
	return p_script->_new(p_args, p_argcount, r_err);
}

// ---- The interpreter ----

// Whether an instance is of exactly this language's class.
ZV_INLINE bool is_exactly_zvscript_instance(const ScriptInstance *p_instance) {
	return typeid(*p_instance) == typeid(ZVScriptInstance);
}

// A Vector2 (two components) or Vector3 (three) of numbers into a place: written over in
// place when the place holds a plain value, else assigned as a new value.
ZV_INLINE void store_number_vector(Variant *r_dst, int p_count, const float *p_c) {
	if (VariantWrite::is_plain(r_dst->get_type())) {
		if (p_count == 2) {
			variant_assign(*r_dst, Vector2(p_c[0], p_c[1]));
		} else {
			variant_assign(*r_dst, Vector3(p_c[0], p_c[1], p_c[2]));
		}
	} else {
		*r_dst = p_count == 2 ? Variant(Vector2(p_c[0], p_c[1])) : Variant(Vector3(p_c[0], p_c[1], p_c[2]));
	}
}

namespace {

// A script error of running code: the function, the script's path and the current line.
void report_script_error(const ZVScriptFunction *p_function, int p_line, const String &p_text) {
	String source = p_function->source;
	report_error(String(p_function->name).utf8().get_data(), source.empty() ? "built-in" : source.utf8().get_data(), p_line,
			p_text, ERR_KIND_SCRIPT);
}

// Reports a method call of a running function that failed: the method, and the base's type
// when the base is no object.
__attribute__((noinline)) void report_method_call_error(const ZVScriptFunction *p_function, int p_line, const StringName &p_method,
		const Variant &p_base, const Variant::CallError &p_err, const Variant **p_args, int p_argcount) {
	String where = "function '" + String(p_method) + "'";
	if (p_base.get_type() != Variant::OBJECT) {
		where += " in base '" + Variant::get_type_name(p_base.get_type()) + "'";
	}
	report_script_error(p_function, p_line, ZVScriptFunction::get_call_error_text(p_err, where, p_args, p_argcount));
}

// The class constant named p_name, searched outward through the enclosing classes of
// each class on the base chain.
Variant *find_class_constant(ZVScript *p_script, const StringName &p_name) {
	for (ZVScript *base = p_script; base; base = base->get_base()) {
		for (ZVScript *s = base; s; s = s->get_outer()) {
			Map<StringName, Variant>::Element *E = const_cast<Map<StringName, Variant> &>(s->get_constant_map()).find(p_name);
			if (E) {
				return &E->value();
			}
		}
	}
	return nullptr;
}

bool script_derives_from(Script *p_script, Script *p_base) {
	Ref<Script> s;
	if (p_script) {
		s = Ref<Script>(p_script);
	}
	while (s.is_valid()) {
		if (s.ptr() == p_base) {
			return true;
		}
		s = s->get_base_script();
	}
	return false;
}

// Writes a number or truth value into a place. A place that holds nothing to release
// takes the tag and the payload's first word, each as wide as its later reads: a whole
// fresh value would be stored in two halves and read back whole, which stalls the
// processor on every operation. No test of the old type is needed on the way.
ZV_INLINE void set_result(Variant &r_dst, int64_t p_value) {
	if (likely(uint32_t(r_dst.get_type()) <= uint32_t(Variant::REAL))) {
		new (&r_dst) Variant(p_value);
	} else {
		// Not released in place: the old value may be the last hold on the instance
		// whose member table r_dst lies in.
		r_dst.store_plain(Variant(p_value));
	}
}
ZV_INLINE void set_result(Variant &r_dst, double p_value) {
	if (likely(uint32_t(r_dst.get_type()) <= uint32_t(Variant::REAL))) {
		new (&r_dst) Variant(p_value);
	} else {
		// Not released in place: the old value may be the last hold on the instance
		// whose member table r_dst lies in.
		r_dst.store_plain(Variant(p_value));
	}
}
ZV_INLINE void set_result(Variant &r_dst, bool p_value) {
	if (likely(uint32_t(r_dst.get_type()) <= uint32_t(Variant::REAL))) {
		new (&r_dst) Variant(p_value);
	} else {
		// Not released in place: the old value may be the last hold on the instance
		// whose member table r_dst lies in.
		r_dst.store_plain(Variant(p_value));
	}
}

// "a = a + b" where both are texts and r_result is the temporary the sum passes through
// (it may be b's own place): b is appended to a's own text, which grows in place when a
// alone holds it (a temporary still sharing a's text from the last round lets it go
// first), and the temporary then shares the result. The values are those the plain sum
// and copy give. False: not this case, or too long for the quick path (the plain path
// reports it); nothing was changed.
ZV_INLINE bool append_text_in_place(Variant &r_left, const Variant &p_right, Variant &r_result) {
	if (r_left.get_type() != Variant::STRING || p_right.get_type() != Variant::STRING || &r_result == &r_left) {
		return false;
	}
	String &left = VariantPayload<Variant::STRING>::getw(r_left);
	const String &right = VariantPayload<Variant::STRING>::get(p_right);
	if (left.empty() || right.empty() || int64_t(left.length()) + right.length() >= INT32_MAX / 2) {
		return false;
	}
	if (&r_result != &p_right) {
		r_result = Variant();
	}
	left += right;
	r_result = r_left;
	return true;
}

// Copies a value. Numbers and truth values go by their payload alone, for the reason
// given above: a whole-value copy of a payload stored in part stalls.
ZV_INLINE void copy_value(Variant &r_dst, const Variant &p_src) {
	switch (p_src.get_type()) {
		case Variant::INT:
			set_result(r_dst, zvscript_int_of(p_src));
			return;
		case Variant::REAL:
			set_result(r_dst, zvscript_real_of(p_src));
			return;
		case Variant::BOOL:
			set_result(r_dst, VariantPayload<Variant::BOOL>::get(p_src));
			return;
		default:
			if (!VariantWrite::copy_object(r_dst, p_src)) {
				r_dst = p_src;
			}
	}
}

// The same into a place that holds no value yet.
ZV_INLINE void construct_copy(Variant *r_place, const Variant &p_src) {
	// Ints first and in line: the common argument.
	if (likely(p_src.get_type() == Variant::INT)) {
		new (r_place) Variant(zvscript_int_of(p_src));
		return;
	}
	switch (p_src.get_type()) {
		case Variant::REAL:
			new (r_place) Variant(zvscript_real_of(p_src));
			return;
		case Variant::BOOL:
			new (r_place) Variant(VariantPayload<Variant::BOOL>::get(p_src));
			return;
		default:
			new (r_place) Variant(p_src);
	}
}


// Whether the call site's cache was filled for p_script since the last change to any
// class's functions: then what the entry holds is read, and counts when cache_kept holds
// after it for the sequence read here.
ZV_INLINE bool cache_open(const ZVScriptCallCache *p_cache, const ZVScript *p_script, uint32_t &r_sequence) {
	r_sequence = __atomic_load_n(&p_cache->sequence, __ATOMIC_ACQUIRE);
	return !(r_sequence & 1) && __atomic_load_n(&p_cache->script, __ATOMIC_RELAXED) == p_script &&
			__atomic_load_n(&p_cache->generation, __ATOMIC_RELAXED) == functions_generation.load(std::memory_order_acquire);
}
ZV_INLINE bool cache_kept(const ZVScriptCallCache *p_cache, uint32_t p_sequence) {
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	return __atomic_load_n(&p_cache->sequence, __ATOMIC_RELAXED) == p_sequence;
}

// The function the call site's cache holds for p_script.
ZV_INLINE bool cached_method(const ZVScriptCallCache *p_cache, const ZVScript *p_script, ZVScriptFunction *&r_function,
		uint32_t *r_runs_in_caller = nullptr, const int32_t **r_entry = nullptr) {
	uint32_t sequence;
	if (!cache_open(p_cache, p_script, sequence)) {
		return false;
	}
	r_function = __atomic_load_n(&p_cache->function, __ATOMIC_RELAXED);
	if (r_runs_in_caller) {
		*r_runs_in_caller = __atomic_load_n(&p_cache->runs_in_caller, __ATOMIC_RELAXED);
	}
	if (r_entry) {
		*r_entry = __atomic_load_n(&p_cache->entry, __ATOMIC_RELAXED);
	}
	return cache_kept(p_cache, sequence);
}

// The class constant a new() site's cache holds for the running class p_script.
ZV_INLINE bool cached_constant(const ZVScriptCallCache *p_cache, const ZVScript *p_script, const Variant *&r_constant) {
	uint32_t sequence;
	if (!cache_open(p_cache, p_script, sequence)) {
		return false;
	}
	r_constant = __atomic_load_n(&p_cache->constant, __ATOMIC_RELAXED);
	return cache_kept(p_cache, sequence);
}

// Fills a site's cache for p_script: p_store writes what the entry holds. One thread fills
// the entry at a time; one that finds it busy leaves it.
template <typename F>
ZV_INLINE void fill_cache(ZVScriptCallCache *p_cache, ZVScript *p_script, uint32_t p_generation, F p_store) {
	uint32_t sequence = __atomic_load_n(&p_cache->sequence, __ATOMIC_RELAXED);
	if (!(sequence & 1) &&
			__atomic_compare_exchange_n(&p_cache->sequence, &sequence, sequence + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
		__atomic_thread_fence(__ATOMIC_RELEASE);
		__atomic_store_n(&p_cache->script, p_script, __ATOMIC_RELAXED);
		p_store();
		__atomic_store_n(&p_cache->generation, p_generation, __ATOMIC_RELAXED);
		__atomic_store_n(&p_cache->sequence, sequence + 2, __ATOMIC_RELEASE);
	}
}

// Where p_name lies in the member tables of p_script's instances when a named get (or, with
// p_set, a set) of it may read (write) the table directly; MEMBER_ENTRY_GENERAL: it goes the
// general way. Found once per class at a site and kept in the site's cache under the class's member
// key, which the compiler draws again whenever it rebuilds the class's table.
__attribute__((noinline)) uint64_t find_member(ZVScriptCallCache *p_cache, ZVScript *p_script, const StringName &p_name, bool p_set) {
	// Read before the search: a rebuild during it leaves the entry stale.
	const uint64_t key = p_script->get_member_key();
	uint64_t index = MEMBER_ENTRY_GENERAL;
	const Map<StringName, ZVScript::MemberInfo>::Element *E = p_script->debug_get_member_indices().find(p_name);
	if (E) {
		const ZVScript::MemberInfo &m = E->get();
		if ((p_set ? m.setter.empty() && !m.data_type.has_type : m.getter.empty()) && m.index >= 0 &&
				uint64_t(m.index) < MEMBER_ENTRY_GENERAL) {
			index = uint64_t(m.index);
		}
	}
	__atomic_store_n(&p_cache->member_entry, key | index, __ATOMIC_RELAXED);
	return index;
}

// The member place a named get or set at this site reaches in p_instance when the site's
// cache already holds the instance's class, or null (look it up: member_place). One read
// of the entry and one compare prove the class and where the member lies in its table;
// the table's size is still checked, as a reload may leave a table shorter for a while.
// The place is computed from the entry's low bits alone, not from the comparison's result:
// the member's address then waits on the instance and its table only, while the proof of
// the class, two loads further on, is a predicted branch that nothing waits on.
ZV_INLINE Variant *cached_member_place(const ZVScriptCallCache *p_cache, ZVScriptInstance *p_instance) {
	const uint64_t entry = __atomic_load_n(&p_cache->member_entry, __ATOMIC_RELAXED);
	if ((entry ^ p_instance->get_zvscript()->get_member_key()) >= MEMBER_ENTRY_GENERAL) {
		return nullptr;
	}
	const uint32_t index = uint32_t(entry) & uint32_t(MEMBER_ENTRY_GENERAL);
	ZVScriptMemberTable &members = p_instance->get_members();
	if (index >= uint32_t(members.size())) {
		return nullptr;
	}
	Variant *place = members.ptrw() + index;
	// A table with a value at the index has its values somewhere: the caller's test of the
	// result needs no second look on this way.
	if (place == nullptr) {
		__builtin_unreachable();
	}
	return place;
}

// The member place a named get or set at this site reaches directly in p_instance, or null.
ZV_INLINE Variant *member_place(ZVScriptCallCache *p_cache, ZVScriptInstance *p_instance, const StringName &p_name, bool p_set) {
	ZVScript *script = p_instance->get_zvscript();
	uint64_t index = __atomic_load_n(&p_cache->member_entry, __ATOMIC_RELAXED) ^ script->get_member_key();
	if (index > MEMBER_ENTRY_GENERAL) {
		index = find_member(p_cache, script, p_name, p_set);
	}
	ZVScriptMemberTable &members = p_instance->get_members();
	if (index >= MEMBER_ENTRY_GENERAL || uint32_t(index) >= uint32_t(members.size())) {
		return nullptr;
	}
	return members.ptrw() + index;
}

__attribute__((noinline)) Variant *looked_up_member_place(ZVScriptCallCache *p_cache, ZVScriptInstance *p_instance,
		const StringName &p_name, bool p_set) {
	return member_place(p_cache, p_instance, p_name, p_set);
}

// The element of p_container at p_key when the container is an array and the key an int
// inside it, else null.
ZV_INLINE const Variant *array_element(const Variant &p_container, const Variant &p_key) {
	if (p_container.get_type() != Variant::ARRAY || p_key.get_type() != Variant::INT) {
		return nullptr;
	}
	const Array &a = VariantPayload<Variant::ARRAY>::get(p_container);
	const int64_t index = zvscript_int_of(p_key);
	return uint64_t(index) < uint64_t(ArrayElements::size(a)) ? &ArrayElements::get(a, int(index)) : nullptr;
}

// The script instance of this language in a value holding a live object, or null.
// An instance of exactly this language's class is known by its dynamic type, without the
// virtual call; any other asks its language.
ZV_INLINE bool is_zvscript_instance(ScriptInstance *p_instance) {
	return is_exactly_zvscript_instance(p_instance) || p_instance->get_language() == ZVScriptLanguage::get_singleton();
}

// Told of a second owner, an instance of this language does nothing: a handler that takes
// two counts of its owner at once tells it nothing.
static_assert(std::is_same<decltype(&ZVScriptInstance::refcount_incremented), void (ScriptInstance::*)()>::value,
		"an instance of this language is told of counts");

ZV_INLINE ZVScriptInstance *zvscript_instance_in(const Variant &p_value) {
	if (p_value.get_type() != Variant::OBJECT) {
		return nullptr;
	}
	Object *obj = VariantPayload<Variant::OBJECT>::live(p_value);
	ScriptInstance *si = obj ? obj->get_script_instance() : nullptr;
	return si && is_zvscript_instance(si) ? static_cast<ZVScriptInstance *>(si) : nullptr;
}

// The live object in a value when it has no script instance: a named get or set on it
// reaches the class's properties first, as the object's own get and set would after
// asking the (absent) instance. Null for anything else, which takes the general path.
ZV_INLINE Object *native_object_in(const Variant &p_value) {
	if (p_value.get_type() != Variant::OBJECT) {
		return nullptr;
	}
	Object *obj = VariantPayload<Variant::OBJECT>::live(p_value);
	return obj && !obj->get_script_instance() ? obj : nullptr;
}

// The component p_name names in a vector or a colour (x and y of a Vector2; x, y and z of a
// Vector3; r, g, b and a of a Color), where a named get or set of it reads or writes, or
// null for any other value or name, which the value layer takes.
ZV_INLINE real_t *component_place(Variant &p_value, const StringName &p_name) {
	const CoreNameTable *n = CoreNameTable::get_singleton();
	switch (p_value.get_type()) {
		case Variant::VECTOR2: {
			Vector2 &v = VariantPayload<Variant::VECTOR2>::getw(p_value);
			return p_name == n->x ? &v.x : (p_name == n->y ? &v.y : nullptr);
		}
		case Variant::VECTOR3: {
			Vector3 &v = VariantPayload<Variant::VECTOR3>::getw(p_value);
			return p_name == n->x ? &v.x : (p_name == n->y ? &v.y : (p_name == n->z ? &v.z : nullptr));
		}
		case Variant::COLOR: {
			Color &c = VariantPayload<Variant::COLOR>::getw(p_value);
			if (p_name == n->r) {
				return &c.r;
			}
			if (p_name == n->g) {
				return &c.g;
			}
			return p_name == n->b ? &c.b : (p_name == n->a ? &c.a : nullptr);
		}
		default:
			return nullptr;
	}
}

// The function p_script's chain of classes runs for p_method (null: none), stored in the
// call site's cache when there is one.
// p_argcount: the site's argument count, which decides whether the function found may run
// in the caller's loop.
__attribute__((noinline)) ZVScriptFunction *find_method(ZVScriptCallCache *p_cache, ZVScript *p_script, const StringName &p_method,
		int p_argcount) {
	// Read before the search: a change during it leaves the entry stale.
	const uint32_t generation = functions_generation.load(std::memory_order_acquire);
	ZVScriptFunction *found = nullptr;
	for (ZVScript *s = p_script; s; s = s->get_base()) {
		const Map<StringName, ZVScriptFunction *>::Element *E = s->get_member_functions().find(p_method);
		if (E) {
			found = E->get();
			break;
		}
	}
	if (p_cache) {
		fill_cache(p_cache, p_script, generation, [&]() {
			__atomic_store_n(&p_cache->function, found, __ATOMIC_RELAXED);
			__atomic_store_n(&p_cache->runs_in_caller, uint32_t(found && found->runs_in_caller_with(p_argcount)), __ATOMIC_RELAXED);
			__atomic_store_n(&p_cache->entry, found ? found->get_entry() : nullptr, __ATOMIC_RELAXED);
		});
	}
	return found;
}

// The class constant a call at a site on the constant named by p_name (a global-name index)
// makes its object of when the called method p_method (another) is new(), searched from
// the running class p_script and stored in the site's cache; null when the method is
// another or no constant has the name, for the general call to run or report.
__attribute__((noinline)) const Variant *find_construct_constant(ZVScriptCallCache *p_cache, ZVScript *p_script,
		const ZVScriptFunction *p_function, uint32_t p_name, int32_t p_method, const StringName &p_new) {
	// Read before the search: a change during it leaves the entry stale.
	const uint32_t generation = functions_generation.load(std::memory_order_acquire);
	const Variant *found = nullptr;
	const int names = p_function->global_names.size();
	if (p_script && p_name < uint32_t(names) && uint32_t(p_method) < uint32_t(names) && p_function->global_names[p_method] == p_new) {
		found = find_class_constant(p_script, p_function->global_names[int(p_name)]);
	}
	fill_cache(p_cache, p_script, generation, [&]() { __atomic_store_n(&p_cache->constant, found, __ATOMIC_RELAXED); });
	return found;
}

// The class p_base holds when it is one of this language that new() may make in the
// caller's loop (no script attached to the class itself), else null.
ZV_INLINE ZVScript *class_to_make(const Variant &p_base) {
	if (p_base.get_type() != Variant::OBJECT) {
		return nullptr;
	}
	Object *o = VariantPayload<Variant::OBJECT>::live(p_base);
	return o && typeid(*o) == typeid(ZVScript) && !o->get_script_instance() ? static_cast<ZVScript *>(o) : nullptr;
}

// A call on a value: object methods (script functions first), or a method of the value's
// type. Calls into an instance of this language go straight to the function found.
// p_self: the running instance when the base is self, whose object needs no look-up.
// p_base_stable: the base lies in a stack slot of the caller (or is its self), which keeps
// the object alive and unchanged for the whole call; the callee then takes it as its self.
// p_cache: the call site's cache, or null.
ZV_INLINE void call_on_value(Variant &p_base, ZVScriptInstance *p_self, bool p_base_stable, const StringName &p_method,
		ZVScriptCallCache *p_cache, const Variant **p_args, int p_argcount, Variant *r_ret, Variant::CallError &r_err) {
	if (p_base.get_type() == Variant::OBJECT) {
		// The running instance is of this language: its owner is read without a virtual call.
		Object *obj = p_self ? p_self->ZVScriptInstance::get_owner() : VariantPayload<Variant::OBJECT>::live(p_base);
		if (unlikely(!obj)) {
			r_err.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
			return;
		}
		ScriptInstance *si = p_self ? p_self : obj->get_script_instance();
		if (si && (p_self || is_zvscript_instance(si))) {
			ZVScriptInstance *zi = static_cast<ZVScriptInstance *>(si);
			ZVScriptFunction *f;
			if (!p_cache || !cached_method(p_cache, zi->get_zvscript(), f)) {
				f = find_method(p_cache, zi->get_zvscript(), p_method, p_argcount);
			}
			if (f) {
				r_err.error = Variant::CallError::CALL_OK;
				// A plain owner is read through its instance anyway; a counted one is held
				// by the caller's slot, so the callee needs no reference of its own.
				const Variant *self_value = p_base_stable && zi->is_owner_counted() ? &p_base : nullptr;
				if (r_ret) {
					Variant result = f->_call(zi, p_args, p_argcount, r_err, nullptr, self_value);
					copy_value(*r_ret, result);
				} else {
					f->_call(zi, p_args, p_argcount, r_err, nullptr, self_value);
				}
				return;
			}
			// No class of the instance has the function: the object's own call would ask
			// the instance, which walks the same classes, and then run the native method.
			// That method runs straight away; "free" and a name no class binds keep the
			// object's call, which handles and reports them.
			if (likely(p_method != CoreNameTable::get_singleton()->free)) {
				if (MethodBind *native = ClassDB::get_method(obj->class_name_ref(), p_method)) {
					r_err.error = Variant::CallError::CALL_OK;
					if (r_ret) {
						*r_ret = native->call(obj, p_args, p_argcount, r_err);
					} else {
						native->call(obj, p_args, p_argcount, r_err);
					}
					return;
				}
			}
		}
		if (!si && typeid(*obj) == typeid(ZVScript) && p_method == "new") {
			// A class of this language made with new(): its own function of that name when
			// it has one, else the instance is made as the bound method makes it, without
			// looking the method up.
			ZVScript *class_script = static_cast<ZVScript *>(obj);
			ZVScriptFunction *f;
			if (!p_cache || !cached_method(p_cache, class_script, f)) {
				f = find_method(p_cache, class_script, p_method, p_argcount);
			}
			if (!f) {
				Variant made = ZVScriptFunction::construct(class_script, p_args, p_argcount, r_err);
				if (r_ret) {
					copy_value(*r_ret, made);
				}
				return;
			}
		}
		if (r_ret) {
			*r_ret = obj->call(p_method, p_args, p_argcount, r_err);
		} else {
			obj->call(p_method, p_args, p_argcount, r_err);
		}
		return;
	}
	if (p_base.get_type() == Variant::ARRAY && p_argcount == 1) {
		// One value added at the end of an array, as the array's method adds it, without
		// looking the method up.
		const ZVScriptLanguage::MethodNames &names = ZVScriptLanguage::get_singleton()->method_names;
		if (p_method == names.append || p_method == names.push_back) {
			VariantPayload<Variant::ARRAY>::getw(p_base).push_back(*p_args[0]);
			r_err.error = Variant::CallError::CALL_OK;
			if (r_ret) {
				*r_ret = Variant();
			}
			return;
		}
	}
	zvscript_call_value_method(p_base, p_method, p_args, p_argcount, r_ret, r_err);
}

// Add, subtract, multiply and divide on floats; false for the other operators.
ZV_INLINE bool float_arithmetic(int p_op, double a, double b, Variant &r_dst) {
	switch (p_op) {
		case Variant::OP_ADD:
			set_result(r_dst, a + b);
			return true;
		case Variant::OP_SUBTRACT:
			set_result(r_dst, a - b);
			return true;
		case Variant::OP_MULTIPLY:
			set_result(r_dst, a * b);
			return true;
		case Variant::OP_DIVIDE:
			set_result(r_dst, a / b);
			return true;
		default:
			return false;
	}
}

// Add, subtract and multiply on ints, wrapping as the value layer's do.
ZV_INLINE int64_t wrapping_int_arithmetic(int p_op, int64_t a, int64_t b) {
	switch (p_op) {
		case Variant::OP_ADD:
			return int64_t(uint64_t(a) + uint64_t(b));
		case Variant::OP_SUBTRACT:
			return int64_t(uint64_t(a) - uint64_t(b));
		default:
			return int64_t(uint64_t(a) * uint64_t(b));
	}
}

// The five arithmetic operators on two ints as fast_operator computes them, the result in
// r_result; false where the value layer is to compute (and report) it instead.
ZV_INLINE bool int_arithmetic(int p_op, int64_t a, int64_t b, int64_t &r_result) {
	switch (p_op) {
		case Variant::OP_ADD:
		case Variant::OP_SUBTRACT:
		case Variant::OP_MULTIPLY:
			r_result = wrapping_int_arithmetic(p_op, a, b);
			return true;
		case Variant::OP_DIVIDE:
		case Variant::OP_MODULE:
			if (b == 0 || (b == -1 && a == INT64_MIN)) {
				return false;
			}
			r_result = p_op == Variant::OP_DIVIDE ? a / b : a % b;
			return true;
		default:
			return false;
	}
}

// The same on two floats (no remainder), as float_arithmetic computes them.
ZV_INLINE bool real_arithmetic(int p_op, double a, double b, double &r_result) {
	switch (p_op) {
		case Variant::OP_ADD:
			r_result = a + b;
			return true;
		case Variant::OP_SUBTRACT:
			r_result = a - b;
			return true;
		case Variant::OP_MULTIPLY:
			r_result = a * b;
			return true;
		case Variant::OP_DIVIDE:
			r_result = a / b;
			return true;
		default:
			return false;
	}
}

// The int and float operations whose value-layer results are plain arithmetic; every
// other case goes to the value layer.
ZV_INLINE bool fast_operator(int p_op, const Variant &p_a, const Variant &p_b, Variant &r_dst) {
	const Variant::Type ta = p_a.get_type();
	const Variant::Type tb = p_b.get_type();
	// The unary ones read only the left operand.
	switch (p_op) {
		case Variant::OP_NEGATE:
			if (ta == Variant::INT) {
				set_result(r_dst, int64_t(uint64_t(0) - uint64_t(zvscript_int_of(p_a))));
				return true;
			}
			if (ta == Variant::REAL) {
				set_result(r_dst, -zvscript_real_of(p_a));
				return true;
			}
			return false;
		case Variant::OP_POSITIVE:
			if (ta == Variant::INT) {
				set_result(r_dst, zvscript_int_of(p_a));
				return true;
			}
			if (ta == Variant::REAL) {
				set_result(r_dst, zvscript_real_of(p_a));
				return true;
			}
			return false;
		case Variant::OP_BIT_NEGATE:
			if (ta == Variant::INT) {
				set_result(r_dst, ~zvscript_int_of(p_a));
				return true;
			}
			return false;
		case Variant::OP_NOT:
			if (ta == Variant::BOOL) {
				set_result(r_dst, !VariantPayload<Variant::BOOL>::get(p_a));
				return true;
			}
			return false;
		default:
			break;
	}
	if (ta == Variant::INT && tb == Variant::INT) {
		const int64_t a = zvscript_int_of(p_a);
		const int64_t b = zvscript_int_of(p_b);
		switch (p_op) {
			case Variant::OP_BIT_AND:
				set_result(r_dst, a & b);
				return true;
			case Variant::OP_BIT_OR:
				set_result(r_dst, a | b);
				return true;
			case Variant::OP_BIT_XOR:
				set_result(r_dst, a ^ b);
				return true;
			case Variant::OP_SHIFT_LEFT:
			case Variant::OP_SHIFT_RIGHT:
				// Counts outside 0 to 63 are the value layer's to refuse.
				if (uint64_t(b) > 63) {
					return false;
				}
				set_result(r_dst, p_op == Variant::OP_SHIFT_LEFT ? int64_t(uint64_t(a) << b) : a >> b);
				return true;
			case Variant::OP_ADD:
				set_result(r_dst, int64_t(uint64_t(a) + uint64_t(b)));
				return true;
			case Variant::OP_SUBTRACT:
				set_result(r_dst, int64_t(uint64_t(a) - uint64_t(b)));
				return true;
			case Variant::OP_MULTIPLY:
				set_result(r_dst, int64_t(uint64_t(a) * uint64_t(b)));
				return true;
			case Variant::OP_EQUAL:
				set_result(r_dst, a == b);
				return true;
			case Variant::OP_NOT_EQUAL:
				set_result(r_dst, a != b);
				return true;
			case Variant::OP_LESS:
				set_result(r_dst, a < b);
				return true;
			case Variant::OP_LESS_EQUAL:
				set_result(r_dst, a <= b);
				return true;
			case Variant::OP_GREATER:
				set_result(r_dst, a > b);
				return true;
			case Variant::OP_GREATER_EQUAL:
				set_result(r_dst, a >= b);
				return true;
			case Variant::OP_DIVIDE:
			case Variant::OP_MODULE:
				// Zero divisors and the one overflowing quotient are the value layer's to report.
				if (b == 0 || (b == -1 && a == INT64_MIN)) {
					return false;
				}
				set_result(r_dst, p_op == Variant::OP_DIVIDE ? a / b : a % b);
				return true;
			default:
				return false;
		}
	}
	if (ta == Variant::REAL && tb == Variant::REAL) {
		// Two floats, as the mixed case below computes them, without its conversions.
		if (float_arithmetic(p_op, zvscript_real_of(p_a), zvscript_real_of(p_b), r_dst)) {
			return true;
		}
	}
	if ((ta == Variant::REAL || ta == Variant::INT) && (tb == Variant::REAL || tb == Variant::INT)) {
		const double a = ta == Variant::REAL ? zvscript_real_of(p_a) : double(zvscript_int_of(p_a));
		const double b = tb == Variant::REAL ? zvscript_real_of(p_b) : double(zvscript_int_of(p_b));
		if (float_arithmetic(p_op, a, b, r_dst)) {
			return true;
		}
		switch (p_op) {
			case Variant::OP_EQUAL:
				set_result(r_dst, a == b);
				return true;
			case Variant::OP_NOT_EQUAL:
				set_result(r_dst, a != b);
				return true;
			case Variant::OP_LESS:
				set_result(r_dst, a < b);
				return true;
			case Variant::OP_LESS_EQUAL:
				set_result(r_dst, a <= b);
				return true;
			case Variant::OP_GREATER:
				set_result(r_dst, a > b);
				return true;
			case Variant::OP_GREATER_EQUAL:
				set_result(r_dst, a >= b);
				return true;
			default:
				return false;
		}
	}
	if (ta == tb && (ta == Variant::VECTOR2 || ta == Variant::VECTOR3) && (p_op == Variant::OP_ADD || p_op == Variant::OP_SUBTRACT) &&
			VariantWrite::is_plain(r_dst.get_type())) {
		// The sum or difference of two vectors of one kind, component by component as the
		// value layer computes it, over a place that holds nothing to release.
		const bool add = p_op == Variant::OP_ADD;
		if (ta == Variant::VECTOR2) {
			const Vector2 &a = VariantPayload<Variant::VECTOR2>::get(p_a);
			const Vector2 &b = VariantPayload<Variant::VECTOR2>::get(p_b);
			variant_assign(r_dst, add ? a + b : a - b);
		} else {
			const Vector3 &a = VariantPayload<Variant::VECTOR3>::get(p_a);
			const Vector3 &b = VariantPayload<Variant::VECTOR3>::get(p_b);
			variant_assign(r_dst, add ? a + b : a - b);
		}
		return true;
	}
	return false;
}

// One comparison of two numbers of one type; false for an operator that is not one.
template <class T>
ZV_INLINE bool compare_numbers(int p_op, T p_a, T p_b, bool &r_result) {
	switch (p_op) {
		case Variant::OP_EQUAL:
			r_result = p_a == p_b;
			return true;
		case Variant::OP_NOT_EQUAL:
			r_result = p_a != p_b;
			return true;
		case Variant::OP_LESS:
			r_result = p_a < p_b;
			return true;
		case Variant::OP_LESS_EQUAL:
			r_result = p_a <= p_b;
			return true;
		case Variant::OP_GREATER:
			r_result = p_a > p_b;
			return true;
		case Variant::OP_GREATER_EQUAL:
			r_result = p_a >= p_b;
			return true;
		default:
			return false;
	}
}

// The comparisons of fast_operator on the same operands, their truth handed back in
// r_result rather than written: a compare-and-jump then tests it without reading the
// written value back.
ZV_INLINE bool fast_comparison(int p_op, const Variant &p_a, const Variant &p_b, bool &r_result) {
	const Variant::Type ta = p_a.get_type();
	const Variant::Type tb = p_b.get_type();
	if (ta == Variant::INT && tb == Variant::INT) {
		return compare_numbers<int64_t>(p_op, zvscript_int_of(p_a), zvscript_int_of(p_b), r_result);
	}
	if ((ta == Variant::REAL || ta == Variant::INT) && (tb == Variant::REAL || tb == Variant::INT)) {
		const double a = ta == Variant::REAL ? zvscript_real_of(p_a) : double(zvscript_int_of(p_a));
		const double b = tb == Variant::REAL ? zvscript_real_of(p_b) : double(zvscript_int_of(p_b));
		return compare_numbers<double>(p_op, a, b, r_result);
	}
	return false;
}

// A frame's slots past its arguments start as null. Most frames are small: up to eight
// slots are cleared without a loop.
ZV_INLINE void construct_nil_slots(Variant *p_slots, int p_count) {
	switch (p_count) {
#define ZV_NIL_SLOT(m_index)                  \
	case m_index + 1:                         \
		VariantWrite::construct_nil(&p_slots[m_index]); \
		[[fallthrough]];
		ZV_NIL_SLOT(7)
		ZV_NIL_SLOT(6)
		ZV_NIL_SLOT(5)
		ZV_NIL_SLOT(4)
		ZV_NIL_SLOT(3)
		ZV_NIL_SLOT(2)
		ZV_NIL_SLOT(1)
		ZV_NIL_SLOT(0)
#undef ZV_NIL_SLOT
		case 0:
			return;
		default:
			for (int i = 0; i < p_count; i++) {
				VariantWrite::construct_nil(&p_slots[i]);
			}
	}
}

// Ends a frame's slots. Most frames end holding numbers, truth values and nulls only, the
// types numbered below STRING, whose payloads release nothing: the slots' types are read
// together (without a loop for up to eight), and only a frame with another type in it
// ends slot by slot.
static_assert(Variant::NIL == 0 && Variant::BOOL == 1 && Variant::INT == 2 && Variant::REAL == 3 && Variant::STRING == 4,
		"the plain types are the first four");
// True when every slot holds a value with nothing to release.
ZV_INLINE bool slots_hold_plain(const Variant *p_slots, int p_count) {
	uint32_t types = 0;
	switch (p_count) {
#define ZV_SLOT_TYPE(m_index)                                 \
	case m_index + 1:                                         \
		types |= uint32_t(p_slots[m_index].get_type());       \
		[[fallthrough]];
		ZV_SLOT_TYPE(7)
		ZV_SLOT_TYPE(6)
		ZV_SLOT_TYPE(5)
		ZV_SLOT_TYPE(4)
		ZV_SLOT_TYPE(3)
		ZV_SLOT_TYPE(2)
		ZV_SLOT_TYPE(1)
		ZV_SLOT_TYPE(0)
#undef ZV_SLOT_TYPE
		case 0:
			break;
		default:
			for (int i = 0; i < p_count; i++) {
				types |= uint32_t(p_slots[i].get_type());
			}
	}
	return types <= uint32_t(Variant::REAL);
}

// True when every slot held a value with nothing to release, so that no destructor ran.
ZV_INLINE bool destroy_slots(Variant *p_slots, int p_count) {
	if (slots_hold_plain(p_slots, p_count)) {
		return true;
	}
	for (int i = 0; i < p_count; i++) {
		p_slots[i].~Variant();
	}
	return false;
}

// ---- Calls run in their caller's loop ----
// A self call into a function that takes its arguments untyped and never suspends runs in
// the loop of the call that made it: its record and slots go on the thread's value stack,
// and its return resumes the caller's instruction. Such calls share their caller's frame
// record (same instance) but each counts towards the thread's call depth.

// One block per thread, taken on the first such call; used last in, first out by the
// nested loops of the thread. A call that does not fit is made as a native call.
static thread_local char *value_stack_top = nullptr;
static thread_local char *value_stack_end = nullptr;
// Set once the thread's block went at its exit: calls made after that are native calls.
static thread_local bool value_stack_gone = false;
static const size_t VALUE_STACK_BYTES = 4 * 1024 * 1024;

struct ValueStackBlock {
	char *block = nullptr;
	~ValueStackBlock() {
		std::free(block);
		value_stack_top = nullptr;
		value_stack_end = nullptr;
		value_stack_gone = true;
	}
};

__attribute__((noinline)) bool take_value_stack() {
	if (value_stack_gone) {
		return false;
	}
	static thread_local ValueStackBlock owner;
	if (owner.block) {
		return false; // Taken already: it is full.
	}
	owner.block = static_cast<char *>(std::malloc(VALUE_STACK_BYTES));
	if (!owner.block) {
		return false;
	}
	value_stack_top = owner.block;
	value_stack_end = owner.block + VALUE_STACK_BYTES;
	return true;
}

struct FrameGuard {
	ZVScriptFrame frame;
	// Under a debugger: whether the call entered a call level, and the line that level
	// reads, copied there by the line marker's hook. Kept here, in memory the frame needs
	// anyway, so that the loop pays nothing for them while no debugger runs.
	bool debug_level = false;
	int debug_line = 0;
	FrameGuard(ZVScriptInstance *p_instance) {
		frame.prev = frame_top;
		frame.instance = p_instance;
		frame_top = &frame;
		frame_depth++;
	}
	~FrameGuard() {
		frame_top = frame.prev;
		if (--frame_depth == 0 && unlikely(parked_functions != nullptr)) {
			free_parked_functions();
		}
	}
};

// What the rarer address modes need. Kept apart from the stack and constant bases and the
// code position, which the loop reads on every instruction and which stay in registers
// as long as nothing takes their address.
struct SlowOperands {
	ZVScriptInstance *instance = nullptr;
	// The class self calls look their function up in: the running class while the instance
	// has its owner and runs that class, taken again after every call out (which may free
	// the owner or reload the class); null: self calls go the general way.
	ZVScript *self_script = nullptr;
	// Set when the instance went away under the call: what still reads it finds nothing and
	// ends the call, which the stop already reports.
	bool gone = false;
	Variant *self_ptr = nullptr;
	Variant *class_value = nullptr;
	ZVScript *run_script = nullptr;
	// The member table, made unique on the first member access; taken again after every
	// call out, which may replace it (a reload keeping state). -1: not taken yet.
	Variant *members = nullptr;
	int members_size = -1;
	// The table's size in bytes while it is taken, else 0: the bound of decoded member
	// offsets.
	uint32_t members_bytes = 0;

	SlowOperands() = default;
	// In four 16-byte moves: the compiler copies a block of this size with a string
	// instruction, which is slow to start, or field by field, and a view is saved and taken
	// back on every call on another instance.
	ZV_INLINE SlowOperands(const SlowOperands &p_other) { *this = p_other; }
	ZV_INLINE SlowOperands &operator=(const SlowOperands &p_other) {
		typedef long long Block __attribute__((vector_size(16), aligned(1), may_alias));
		Block *to = reinterpret_cast<Block *>(this);
		const Block *from = reinterpret_cast<const Block *>(&p_other);
		const Block b0 = from[0], b1 = from[1], b2 = from[2], b3 = from[3];
		to[0] = b0;
		to[1] = b1;
		to[2] = b2;
		to[3] = b3;
		return *this;
	}
};
static_assert(sizeof(SlowOperands) == 64 && std::is_trivially_destructible<SlowOperands>::value, "copied in four blocks");

// A call on another instance run in its caller's loop: the callee gets a frame record of
// its own (which a freed instance stops, as a native call's), and the caller's view of
// its instance waits here, where its own frame record points meanwhile.
struct InstanceSwitch {
	SlowOperands saved_ops;
	ZVScriptFrame frame;
	Variant class_value;
	// A construction's initializer: the new object, as new() holds it and then returns
	// it; the initializer's self reads it (held only then).
	bool construct;
	Variant made;
};
static_assert(sizeof(InstanceSwitch) % alignof(Variant) == 0, "frames follow the record");

// The instance went away while a call read it: the call finds none from here on. A self
// value that lay in the instance reads as null.
void forget_instance(SlowOperands &p_ops, bool p_self_in_instance) {
	static Variant gone_self;
	p_ops.instance = nullptr;
	p_ops.members = nullptr;
	p_ops.members_size = 0;
	p_ops.members_bytes = 0;
	p_ops.self_script = nullptr;
	p_ops.gone = true;
	if (p_self_in_instance) {
		p_ops.self_ptr = &gone_self;
	}
}

// The member table is taken again at the next member access.
void forget_members(SlowOperands &p_ops) {
	p_ops.members = nullptr;
	p_ops.members_size = -1;
	p_ops.members_bytes = 0;
}

// Takes the running instance's member table (none without an instance).
__attribute__((noinline)) bool take_members(SlowOperands &p_ops) {
	p_ops.members = p_ops.instance ? p_ops.instance->get_members().ptrw() : nullptr;
	p_ops.members_size = p_ops.instance ? p_ops.instance->get_members().size() : 0;
	p_ops.members_bytes = uint32_t(p_ops.members_size) * uint32_t(sizeof(Variant));
	return true;
}

// The same, for an instance known to be there, in line.
ZV_INLINE void take_members_of(SlowOperands &p_ops, ZVScriptInstance *p_instance) {
	ZVScriptMemberTable &table = p_instance->get_members();
	p_ops.members = table.ptrw();
	p_ops.members_size = table.size();
	p_ops.members_bytes = uint32_t(p_ops.members_size) * uint32_t(sizeof(Variant));
}

// Resolves one operand word into a value place; null (reported) when it names none.
__attribute__((noinline)) Variant *resolve_operand(SlowOperands &p_ops, ZVScriptFunction *p_function, char *p_stack_bytes,
		char *p_constant_bytes, int32_t p_address) {
	const uint32_t address = uint32_t(p_address);
	const uint32_t index = address & ADDRESS_INDEX_MASK;
	const uint32_t mode = address >> ADDRESS_MODE_SHIFT;
	switch (mode) {
		case ADDRESS_TEMPORARY:
		case ADDRESS_LOCAL_VARIABLE:
			return reinterpret_cast<Variant *>(p_stack_bytes) + index;
		case ADDRESS_LOCAL_CONSTANT:
			return reinterpret_cast<Variant *>(p_constant_bytes) + index;
		case ADDRESS_MEMBER:
			if (p_ops.members_size < 0) {
				take_members(p_ops);
			}
			if (likely(int(index) < p_ops.members_size)) {
				return &p_ops.members[index];
			}
			break;
		case ADDRESS_SELF:
			return p_ops.self_ptr;
		case ADDRESS_CLASS:
			if (p_ops.class_value->get_type() == Variant::NIL) {
				*p_ops.class_value = Variant(Ref<ZVScript>(p_ops.run_script));
			}
			return p_ops.class_value;
		case ADDRESS_CLASS_CONSTANT: {
			Variant *c = find_class_constant(p_ops.run_script, p_function->global_names[index]);
			if (c) {
				return c;
			}
		} break;
		case ADDRESS_GLOBAL: {
			// Read where it is used: few functions read a global, and adding one may move the
			// language's array.
			ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
			if (language) {
				return &language->get_global_array()[index];
			}
		} break;
		case ADDRESS_NIL:
			return &p_function->nil;
		default:
			break;
	}
	if (!p_ops.gone) {
		report_error("_get_variant", FUNCTION_FILE, __LINE__, "Method failed. Returning: nullptr");
	}
	return nullptr;
}

// Makes a value null; one with nothing to release only takes the tag.
ZV_INLINE void clear_value(Variant &r_value) {
	if (likely(uint32_t(r_value.get_type()) <= uint32_t(Variant::REAL))) {
		VariantWrite::construct_nil(&r_value);
	} else {
		r_value = Variant();
	}
}

// Writes a slot's value as the function's result, numbers by their payload alone (see
// copy_value). The result is still null when a return runs (it is written only on the
// way out), so the value is built in its place without releasing anything first.
ZV_INLINE void set_return(Variant &r_ret, const Variant &p_value) {
	construct_copy(&r_ret, p_value);
}

} // namespace

// A call the depth limit or the floor turned away: whether it may start after all. It
// may when the floor was only not found yet, or when the calls stopped by a run-away
// recursion have all ended. Otherwise the call ends with null; the first to overflow
// stops every call running on the thread and reports it.
static __attribute__((noinline)) bool call_may_start(ZVScriptFunction *p_function, uintptr_t p_frame) {
	if (calls_stopped) {
		if (frame_depth > 0) {
			return false;
		}
		calls_stopped = false;
	}
	if (!stack_floor) {
		stack_floor = find_stack_floor();
	}
	call_floor = stack_floor;
	if (frame_depth < max_call_depth.load(std::memory_order_relaxed) && p_frame >= stack_floor) {
		return true;
	}
	// Frames stopped already (their instance went away) reported why.
	bool reported = false;
	for (ZVScriptFrame *f = frame_top; f; f = f->prev) {
		reported = reported || f->stop;
		f->stop = true;
	}
	calls_stopped = true;
	call_floor = UINTPTR_MAX;
	if (!reported) {
		report_script_error(p_function, p_function->initial_line,
				"Stack overflow: script calls nest deeper than " + String::from_int64(max_call_depth.load()) +
						" levels or than the thread's stack allows. Check for infinite recursion in the script.");
	}
	return false;
}

Variant ZVScriptFunction::_run(ZVScriptFunction *fn, ZVScriptInstance *p_instance, const Variant **p_args, int p_argcount,
		Variant::CallError &r_err, ZVScriptCallState *p_state, const Variant *p_self_value) {
	// Every way out returns this one value, which is built in the caller's place.
	Variant retvalue;
	if (!fn->_code_ptr) {
		return retvalue;
	}
	r_err.error = Variant::CallError::CALL_OK;

	if (unlikely(frame_depth >= max_call_depth.load(std::memory_order_relaxed) ||
				uintptr_t(__builtin_frame_address(0)) < call_floor) &&
			!call_may_start(fn, uintptr_t(__builtin_frame_address(0)))) {
		return retvalue;
	}

	// A counted owner is held by this value for the whole call; any other owner is read
	// through its instance's own value, which needs no copy.
	Variant self;
	Variant class_value;
	SlowOperands ops;
	ops.self_ptr = &self;
	ops.class_value = &class_value;
	ops.run_script = fn->script;
	Variant *stack = nullptr;
	int defarg = 0;
	int line = fn->initial_line;
	int start_ip = 0;
	ZVScriptInstance *instance = p_instance;

	if (p_state) {
		stack = p_state->stack.size() ? reinterpret_cast<Variant *>(p_state->stack.ptrw()) : nullptr;
		line = p_state->line;
		start_ip = p_state->ip;
		defarg = p_state->defarg;
		instance = p_state->instance;
		self = p_state->self;
		ops.run_script = p_state->script;
	} else {
		if (likely(ScriptDebugger::get_singleton() == nullptr)) {
			start_ip = fn->_entry_ip;
			line = fn->_entry_line;
		}
		// Both ends of the allowed count in one test: too many gives a negative difference.
		defarg = fn->argument_count - p_argcount;
		if (unlikely(uint32_t(defarg) > uint32_t(fn->_default_arg_count))) {
			if (defarg < 0) {
				r_err.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
				r_err.detail = fn->argument_count;
			} else {
				r_err.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
				r_err.detail = fn->argument_count - fn->_default_arg_count;
			}
			return retvalue;
		}
		if (fn->_frame_bytes) {
			char *block = static_cast<char *>(alloca(fn->_frame_bytes));
			stack = reinterpret_cast<Variant *>(block);
		}
		const ZVScriptDataType *arg_types = fn->argument_types.ptr();
		// The first untyped argument is copied before the loop, which then often has
		// nothing left to do.
		int first = 0;
		if (p_argcount > 0 && !arg_types[0].has_type) {
			construct_copy(&stack[0], *p_args[0]);
			first = 1;
		}
		for (int i = first; i < p_argcount; i++) {
			const ZVScriptDataType &t = arg_types[i];
			if (!t.has_type) {
				construct_copy(&stack[i], *p_args[i]);
				continue;
			}
			if (!t.is_type(*p_args[i], true)) {
				if (t.is_type(Variant(), true)) {
					new (&stack[i]) Variant();
					continue;
				}
				r_err.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_err.detail = i;
				r_err.expected_type = t.kind == ZVScriptDataType::BUILTIN ? t.builtin_type : Variant::OBJECT;
				for (int j = 0; j < i; j++) {
					stack[j].~Variant();
				}
				return retvalue;
			}
			if (t.kind == ZVScriptDataType::BUILTIN) {
				Variant::CallError cerr;
				new (&stack[i]) Variant(zvscript_construct(t.builtin_type, &p_args[i], 1, cerr));
			} else {
				new (&stack[i]) Variant(*p_args[i]);
			}
		}
		construct_nil_slots(stack + p_argcount, fn->stack_size - p_argcount);
		if (instance) {
			if (p_self_value) {
				// Only read: no instruction writes to the self place.
				ops.self_ptr = const_cast<Variant *>(p_self_value);
			} else if (instance->owner_reference) {
				// Built in place over the null value, which holds nothing to release: the
				// owner's count is not taken again for a copy of a temporary.
				new (&self) Variant(Ref<Reference>(instance->owner_reference));
			} else {
				ops.self_ptr = &instance->owner_value;
			}
			ops.run_script = instance->script.ptr();
		}
	}

	FrameGuard guard(instance);
	// While the loop runs, the thread's innermost frame record is that of the instance the
	// running function sees: the native call's own, or that of a call on another instance
	// run in this loop (calls out have ended theirs when they return).
	ops.instance = instance;
	guard.frame.ops = &ops;
	// From here on the instance is read through ops, which forgets it if it goes away.
#define ZV_SELF_SCRIPT()                                                                                     \
	(ops.instance && ops.instance->owner && ops.instance->get_zvscript() == ops.run_script ? ops.run_script \
																						   : nullptr)
	if (instance) {
		guard.frame.self_in_instance = ops.self_ptr == &instance->owner_value;
		ops.self_script = ZV_SELF_SCRIPT();
		// The member table is taken now, as its first access would: nearly every method
		// reads a member.
		take_members_of(ops, instance);
	}
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	if (unlikely(ScriptDebugger::get_singleton() != nullptr)) {
		// The level reads its line from the guard, where the line marker's hook copies it:
		// the loop's own line stays a plain local.
		guard.debug_line = line;
		guard.debug_level = debugger_enter_call(fn, instance, stack, &guard.debug_line);
	}

	// The loop runs the decoded words; the handlers of plain opcodes read their operands
	// from the code words at the same position.
	// All but pc change only where a call runs in this loop or returns to it.
	const int32_t *pc = fn->_decoded_ptr + start_ip;
	char *stack_bytes = reinterpret_cast<char *>(stack);
	InlineCall *inline_call = nullptr;
	// The int an operator fused with the self call or return that follows has just written
	// to its dst, handed on in a register: the second reads it there, not back from the slot.
	int64_t carried_int = 0;

#define ZV_CODE(m_ofs) fn->_code_ptr[(pc - fn->_decoded_ptr) + (m_ofs)]
// The argument pointers of the calls the running function makes: after its slots.
#define ZV_CALL_ARGS reinterpret_cast<Variant **>(stack_bytes + fn->_call_args_offset)
// Operands of the decoded handlers: byte offsets from the stack or the constant table.
#define ZV_S(m_ofs) reinterpret_cast<Variant *>(stack_bytes + pc[m_ofs])
#define ZV_K(m_ofs) reinterpret_cast<const Variant *>(reinterpret_cast<const char *>(pc) + pc[m_ofs])
// A decoded call's argument: a slot, or a constant (an odd word: its offset plus one). Only
// read, though the call takes it as a value of its own.
#define ZV_ARG(m_ofs)                                                                                              \
	reinterpret_cast<Variant *>((pc[m_ofs] & 1 ? const_cast<char *>(reinterpret_cast<const char *>(pc)) - 1 : stack_bytes) + \
			pc[m_ofs])
// Whether a member offset lies inside the table, which is taken here if it was not yet.
#define ZV_M_TAKEN(m_ofs) \
	(uint32_t(pc[m_ofs]) < ops.members_bytes || (ops.members_size < 0 && take_members(ops) && uint32_t(pc[m_ofs]) < ops.members_bytes))
#define ZV_M(m_ofs) reinterpret_cast<Variant *>(reinterpret_cast<char *>(ops.members) + pc[m_ofs])
// The cache of a decoded named get or set.
#define ZV_NAMED_CACHE() reinterpret_cast<ZVScriptCallCache *>(reinterpret_cast<char *>(fn->_call_caches_ptr) + ~pc[2])

#define ZV_GET(m_var, m_ofs)                                                                                       \
	Variant *m_var;                                                                                                \
	{                                                                                                              \
		const uint32_t zv_address = uint32_t(ZV_CODE(m_ofs));                                                      \
		const uint32_t zv_mode = zv_address >> ADDRESS_MODE_SHIFT;                                                 \
		const uint32_t zv_index = zv_address & ADDRESS_INDEX_MASK;                                                 \
		if (likely(zv_mode - ADDRESS_TEMPORARY <= ADDRESS_LOCAL_VARIABLE - ADDRESS_TEMPORARY)) {                   \
			m_var = reinterpret_cast<Variant *>(stack_bytes) + zv_index;                                           \
		} else if (zv_mode == ADDRESS_LOCAL_CONSTANT) {                                                            \
			m_var = fn->_constants_ptr + zv_index;                                                                 \
		} else if (zv_mode == ADDRESS_MEMBER && int(zv_index) < ops.members_size) {                                \
			m_var = ops.members + zv_index;                                                                        \
		} else {                                                                                                   \
			m_var = resolve_operand(ops, fn, stack_bytes, reinterpret_cast<char *>(fn->_constants_ptr), int32_t(zv_address)); \
			if (unlikely(!m_var)) {                                                                                \
				goto exit_fail;                                                                                    \
			}                                                                                                      \
		}                                                                                                          \
	}

#define ZV_CHECK_STOP()                                      \
	if (unlikely(frame_top->stop)) {                         \
		goto exit_fail;                                      \
	}                                                        \
	ops.members_size = -1;                                   \
	ops.members_bytes = 0;                                   \
	ops.self_script = ZV_SELF_SCRIPT();

#define ZV_OPERATOR_LABELS(m_name) &&l_OPERATOR_##m_name##_S, &&l_OPERATOR_##m_name##_K
#define ZV_COMPARE_JUMP_LABELS(m_name) &&l_COMPARE_JUMP_##m_name##_S, &&l_COMPARE_JUMP_##m_name##_K
#define ZV_MEMBER_OPERATOR_LABELS(m_name) &&l_MEMBER_OPERATOR_##m_name##_S, &&l_MEMBER_OPERATOR_##m_name##_K
#define ZV_OPERATOR_COPY_LABELS(m_name) &&l_OPERATOR_COPY_##m_name##_S, &&l_OPERATOR_COPY_##m_name##_K
#define ZV_OPERATOR_COPY_LINE_LABELS(m_name) &&l_OPERATOR_COPY_LINE_##m_name##_S, &&l_OPERATOR_COPY_LINE_##m_name##_K
#define ZV_OPERATOR_COPY_JUMP_LABELS(m_name) &&l_OPERATOR_COPY_JUMP_##m_name##_S, &&l_OPERATOR_COPY_JUMP_##m_name##_K
#define ZV_COMPARE_JUMP_LINE_LABELS(m_name) &&l_COMPARE_JUMP_LINE_##m_name##_S, &&l_COMPARE_JUMP_LINE_##m_name##_K
#define ZV_MEMBER_OPERATOR_COPY_LABELS(m_name) &&l_MEMBER_OPERATOR_COPY_##m_name##_S, &&l_MEMBER_OPERATOR_COPY_##m_name##_K
#define ZV_MEMBER_UPDATE_LABELS(m_name) &&l_MEMBER_UPDATE_##m_name##_S, &&l_MEMBER_UPDATE_##m_name##_K
#define ZV_OPERATOR_CALL_SELF_LABELS(m_name) &&l_OPERATOR_CALL_SELF_##m_name##_S, &&l_OPERATOR_CALL_SELF_##m_name##_K
#define ZV_OPERATOR_RETURN_LABELS(m_name) &&l_OPERATOR_RETURN_##m_name##_S, &&l_OPERATOR_RETURN_##m_name##_K
#define ZV_OPERATOR_SET_NAMED_LABELS(m_name) &&l_OPERATOR_SET_NAMED_##m_name##_S, &&l_OPERATOR_SET_NAMED_##m_name##_K
#define ZV_GET_NAMED_OPERATOR_LABELS(m_tail, m_name) \
	&&l_GET_NAMED_##m_tail##_##m_name##_B, &&l_GET_NAMED_##m_tail##_##m_name##_AS, &&l_GET_NAMED_##m_tail##_##m_name##_AK
#define ZV_GET_NAMED_TAIL_LABELS(m_tail)                                                         \
	ZV_GET_NAMED_OPERATOR_LABELS(m_tail, ADD), ZV_GET_NAMED_OPERATOR_LABELS(m_tail, SUBTRACT), \
			ZV_GET_NAMED_OPERATOR_LABELS(m_tail, MULTIPLY), ZV_GET_NAMED_OPERATOR_LABELS(m_tail, DIVIDE)

#define ZV_GET_INDEXED_SCAN_LABELS(m_name) &&l_GET_INDEXED_SCAN_##m_name##_ADD, &&l_GET_INDEXED_SCAN_##m_name##_SUBTRACT

	static const void *const dispatch_table[] = {
		&&l_OPC_OPERATOR,
		&&l_OPC_IS_INSTANCE,
		&&l_OPC_IS_BUILTIN_TYPE,
		&&l_OPC_SET_INDEXED,
		&&l_OPC_GET_INDEXED,
		&&l_OPC_SET_NAMED,
		&&l_OPC_GET_NAMED,
		&&l_OPC_SET_MEMBER,
		&&l_OPC_GET_MEMBER,
		&&l_OPC_COPY,
		&&l_OPC_COPY_TRUE,
		&&l_OPC_COPY_FALSE,
		&&l_OPC_COPY_TYPED_BUILTIN,
		&&l_OPC_COPY_TYPED_NATIVE,
		&&l_OPC_COPY_TYPED_SCRIPT,
		&&l_OPC_CAST_BUILTIN,
		&&l_OPC_CAST_NATIVE,
		&&l_OPC_CAST_SCRIPT,
		&&l_OPC_CONSTRUCT_BUILTIN,
		&&l_OPC_MAKE_ARRAY,
		&&l_OPC_MAKE_DICTIONARY,
		&&l_OPC_CALL_METHOD,
		&&l_OPC_CALL_METHOD_RESULT,
		&&l_OPC_CALL_BUILTIN_FUNC,
		&&l_OPC_CALL_SELF,
		&&l_OPC_CALL_SUPER,
		&&l_OPC_YIELD,
		&&l_OPC_YIELD_SIGNAL,
		&&l_OPC_YIELD_RESULT,
		&&l_OPC_JUMP,
		&&l_OPC_JUMP_IF_TRUE,
		&&l_OPC_JUMP_IF_FALSE,
		&&l_OPC_JUMP_DEFAULT_ARGS,
		&&l_OPC_RETURN,
		&&l_OPC_ITER_BEGIN,
		&&l_OPC_ITER_NEXT,
		&&l_OPC_ASSERT,
		&&l_OPC_BREAKPOINT,
		&&l_OPC_LINE,
		&&l_OPC_END,
		ZV_OPERATOR_LABELS(ADD),
		ZV_OPERATOR_LABELS(SUBTRACT),
		ZV_OPERATOR_LABELS(MULTIPLY),
		ZV_OPERATOR_LABELS(DIVIDE),
		ZV_OPERATOR_LABELS(MODULE),
		ZV_OPERATOR_LABELS(EQUAL),
		ZV_OPERATOR_LABELS(NOT_EQUAL),
		ZV_OPERATOR_LABELS(LESS),
		ZV_OPERATOR_LABELS(LESS_EQUAL),
		ZV_OPERATOR_LABELS(GREATER),
		ZV_OPERATOR_LABELS(GREATER_EQUAL),
		ZV_COMPARE_JUMP_LABELS(EQUAL),
		ZV_COMPARE_JUMP_LABELS(NOT_EQUAL),
		ZV_COMPARE_JUMP_LABELS(LESS),
		ZV_COMPARE_JUMP_LABELS(LESS_EQUAL),
		ZV_COMPARE_JUMP_LABELS(GREATER),
		ZV_COMPARE_JUMP_LABELS(GREATER_EQUAL),
		&&l_COPY_S,
		&&l_COPY_K,
		&&l_JUMP_IF_TRUE_S,
		&&l_JUMP_IF_FALSE_S,
		&&l_RETURN_S,
		&&l_RETURN_K,
		&&l_CALL,
		&&l_CALL_RESULT,
		&&l_CALL_SELF_RESULT,
		ZV_MEMBER_OPERATOR_LABELS(ADD),
		ZV_MEMBER_OPERATOR_LABELS(SUBTRACT),
		ZV_MEMBER_OPERATOR_LABELS(MULTIPLY),
		&&l_COPY_MS,
		&&l_COPY_SM,
		&&l_RETURN_M,
		ZV_OPERATOR_COPY_LABELS(ADD),
		ZV_OPERATOR_COPY_LABELS(SUBTRACT),
		ZV_OPERATOR_COPY_LABELS(MULTIPLY),
		ZV_OPERATOR_COPY_LABELS(DIVIDE),
		ZV_OPERATOR_COPY_LABELS(MODULE),
		ZV_MEMBER_OPERATOR_COPY_LABELS(ADD),
		ZV_MEMBER_OPERATOR_COPY_LABELS(SUBTRACT),
		ZV_MEMBER_OPERATOR_COPY_LABELS(MULTIPLY),
		&&l_JUMP,
		ZV_OPERATOR_COPY_LINE_LABELS(ADD),
		ZV_OPERATOR_COPY_LINE_LABELS(SUBTRACT),
		ZV_OPERATOR_COPY_LINE_LABELS(MULTIPLY),
		ZV_OPERATOR_COPY_LINE_LABELS(DIVIDE),
		ZV_OPERATOR_COPY_LINE_LABELS(MODULE),
		ZV_COMPARE_JUMP_LINE_LABELS(EQUAL),
		ZV_COMPARE_JUMP_LINE_LABELS(NOT_EQUAL),
		ZV_COMPARE_JUMP_LINE_LABELS(LESS),
		ZV_COMPARE_JUMP_LINE_LABELS(LESS_EQUAL),
		ZV_COMPARE_JUMP_LINE_LABELS(GREATER),
		ZV_COMPARE_JUMP_LINE_LABELS(GREATER_EQUAL),
		&&l_GET_NAMED_S,
		&&l_SET_NAMED_S,
		&&l_GET_INDEXED_S,
		&&l_SET_INDEXED_S,
		&&l_GET_INDEXED_2,
		&&l_SET_INDEXED_2,
		&&l_ITER_S,
		&&l_ITER_S,
		&&l_GET_INDEXED_SS,
		&&l_SET_INDEXED_SS,
		&&l_SET_NAMED_SS,
		ZV_OPERATOR_COPY_JUMP_LABELS(ADD),
		ZV_OPERATOR_COPY_JUMP_LABELS(SUBTRACT),
		ZV_OPERATOR_COPY_JUMP_LABELS(MULTIPLY),
		ZV_OPERATOR_COPY_JUMP_LABELS(DIVIDE),
		ZV_OPERATOR_COPY_JUMP_LABELS(MODULE),
		&&l_COPY_MK,
		&&l_GET_INDEXED_COMPARE_EQUAL,
		&&l_GET_INDEXED_COMPARE_NOT_EQUAL,
		&&l_GET_INDEXED_COMPARE_LESS,
		&&l_GET_INDEXED_COMPARE_LESS_EQUAL,
		&&l_GET_INDEXED_COMPARE_GREATER,
		&&l_GET_INDEXED_COMPARE_GREATER_EQUAL,
		ZV_OPERATOR_CALL_SELF_LABELS(ADD),
		ZV_OPERATOR_CALL_SELF_LABELS(SUBTRACT),
		ZV_OPERATOR_CALL_SELF_LABELS(MULTIPLY),
		ZV_OPERATOR_RETURN_LABELS(ADD),
		ZV_OPERATOR_RETURN_LABELS(SUBTRACT),
		ZV_OPERATOR_RETURN_LABELS(MULTIPLY),
		&&l_MATH_CALL_S,
		ZV_OPERATOR_SET_NAMED_LABELS(ADD),
		ZV_OPERATOR_SET_NAMED_LABELS(SUBTRACT),
		ZV_OPERATOR_SET_NAMED_LABELS(MULTIPLY),
		ZV_OPERATOR_SET_NAMED_LABELS(DIVIDE),
		ZV_GET_NAMED_TAIL_LABELS(OPERATOR),
		ZV_GET_NAMED_TAIL_LABELS(COPY),
		ZV_GET_NAMED_TAIL_LABELS(COPY_LINE),
		ZV_GET_NAMED_TAIL_LABELS(SET_NAMED),
		&&l_GET_INDEXED_COPY,
		ZV_GET_INDEXED_SCAN_LABELS(EQUAL),
		ZV_GET_INDEXED_SCAN_LABELS(NOT_EQUAL),
		ZV_GET_INDEXED_SCAN_LABELS(LESS),
		ZV_GET_INDEXED_SCAN_LABELS(LESS_EQUAL),
		ZV_GET_INDEXED_SCAN_LABELS(GREATER),
		ZV_GET_INDEXED_SCAN_LABELS(GREATER_EQUAL),
		&&l_GET_INDEXED_SET,
		&&l_CONSTRUCT,
		ZV_MEMBER_UPDATE_LABELS(ADD),
		ZV_MEMBER_UPDATE_LABELS(SUBTRACT),
		ZV_MEMBER_UPDATE_LABELS(MULTIPLY),
		&&l_CONSTRUCT_VECTOR_S,
};
	static_assert(sizeof(dispatch_table) / sizeof(dispatch_table[0]) == HANDLER_MAX, "one label for every handler");

// A computed goto leaves scopes without running destructors: every handler ends its
// values' lifetimes in inner blocks before it dispatches.
#define ZV_DISPATCH() goto *dispatch_table[*pc]

	ZV_DISPATCH();

// The decoded operators: int and float operands run here; everything else (and every
// failure, with its report) is the plain handler's, which reads the same instruction.
#define ZV_OPERATOR_HANDLERS(m_name, m_b)                                              \
	l_OPERATOR_##m_name##_##m_b : {                                                    \
		ZV_FRAME_IN_REGISTER()                                                         \
		if (likely(fast_operator(Variant::OP_##m_name, *ZV_FS(2), *ZV_F##m_b(3), *ZV_FS(4)))) { \
			pc += 5;                                                                   \
			ZV_DISPATCH();                                                             \
		}                                                                              \
		goto l_OPC_OPERATOR;                                                           \
	}
// The same followed by the self call or the return that reads the result: the second runs
// without a dispatch of its own; its handler reads the dst the operator wrote.
#define ZV_OPERATOR_THEN(m_kind, m_name, m_b, m_next)                                 \
	l_OPERATOR_##m_kind##_##m_name##_##m_b : {                                         \
		ZV_FRAME_IN_REGISTER()                                                         \
		if (likely(fast_operator(Variant::OP_##m_name, *ZV_FS(2), *ZV_F##m_b(3), *ZV_FS(4)))) { \
			pc += 5;                                                                   \
			goto m_next;                                                               \
		}                                                                              \
		goto l_OPC_OPERATOR;                                                           \
	}
// Two ints into a place that holds nothing to release go on to m_int_next with the
// result also in carried_int.
#define ZV_OPERATOR_THEN_INT(m_kind, m_name, m_b, m_int_next, m_next)                 \
	l_OPERATOR_##m_kind##_##m_name##_##m_b : {                                         \
		ZV_FRAME_IN_REGISTER()                                                         \
		const Variant *zv_a = ZV_FS(2);                                                \
		const Variant *zv_b = ZV_F##m_b(3);                                            \
		Variant *zv_dst = ZV_FS(4);                                                    \
		if (likely(zv_a->get_type() == Variant::INT && zv_b->get_type() == Variant::INT && \
					uint32_t(zv_dst->get_type()) <= uint32_t(Variant::REAL))) {        \
			carried_int = wrapping_int_arithmetic(Variant::OP_##m_name, zvscript_int_of(*zv_a), zvscript_int_of(*zv_b)); \
			new (zv_dst) Variant(carried_int);                                         \
			pc += 5;                                                                   \
			goto m_int_next;                                                           \
		}                                                                              \
		if (likely(fast_operator(Variant::OP_##m_name, *zv_a, *zv_b, *zv_dst))) {      \
			pc += 5;                                                                   \
			goto m_next;                                                               \
		}                                                                              \
		goto l_OPC_OPERATOR;                                                           \
	}
#define ZV_OPERATOR_THEN_HANDLERS(m_name, m_b)                                              \
	ZV_OPERATOR_THEN_INT(CALL_SELF, m_name, m_b, l_CALL_SELF_ONE_INT, l_CALL_SELF_ONE_SLOT) \
	ZV_OPERATOR_THEN_INT(RETURN, m_name, m_b, l_RETURN_INT, l_RETURN_S)
// The same followed by the store of the result into a member ("o.m -= d").
#define ZV_OPERATOR_SET_NAMED_HANDLERS(m_name)                       \
	ZV_OPERATOR_THEN(SET_NAMED, m_name, S, l_SET_NAMED_SS)           \
	ZV_OPERATOR_THEN(SET_NAMED, m_name, K, l_SET_NAMED_SS)
// A comparison and the test of its result: the result is written as the comparison
// alone writes it, then the test at the next instruction is taken here.
// The "_L" forms also run the line marker that follows the pair (its line in word 1):
// the marker's own handler runs instead while a debugger needs its hook.
#define ZV_PAST_LINE(m_length)                                      \
	if (likely(ScriptDebugger::get_singleton() == nullptr)) {       \
		line = pc[1];                                               \
		pc += (m_length) + 2;                                       \
	} else {                                                        \
		pc += (m_length);                                           \
	}
#define ZV_STEP(m_length) pc += (m_length);
// The step past a pair and the jump that follows it (its target counted from the jump).
#define ZV_STEP_JUMP(m_length) \
	pc += (m_length);          \
	pc += pc[1];               \
	ZV_AT_LINE()
// A jump that lands on a line marker runs it on the way.
#define ZV_AT_LINE()                                                                     \
	if (*pc == OPC_LINE && likely(ScriptDebugger::get_singleton() == nullptr)) {         \
		line = pc[1];                                                                    \
		pc += 2;                                                                         \
	}
#define ZV_COMPARE_JUMP_BODY(m_label, m_name, m_b, m_next)                            \
	m_label : {                                                                        \
		bool zv_true;                                                                  \
		ZV_FRAME_IN_REGISTER()                                                         \
		if (likely(fast_comparison(Variant::OP_##m_name, *ZV_FS(2), *ZV_F##m_b(3), zv_true))) { \
			set_result(*ZV_FS(4), zv_true);                                            \
			if (zv_true) {                                                             \
				m_next(8)                                                              \
			} else {                                                                   \
				pc += 5 + pc[7];                                                       \
				ZV_AT_LINE()                                                           \
			}                                                                          \
			ZV_DISPATCH();                                                             \
		}                                                                              \
		goto l_OPC_OPERATOR;                                                           \
	}
#define ZV_COMPARE_JUMP_HANDLERS(m_name, m_b)                                                         \
	ZV_COMPARE_JUMP_BODY(l_COMPARE_JUMP_##m_name##_##m_b, m_name, m_b, ZV_STEP)                      \
	ZV_COMPARE_JUMP_BODY(l_COMPARE_JUMP_LINE_##m_name##_##m_b, m_name, m_b, ZV_PAST_LINE)

// The same with a member as a: an offset outside the table goes to the plain handler,
// which reports.
#define ZV_MEMBER_OPERATOR_HANDLERS(m_name, m_b)                                                               \
	l_MEMBER_OPERATOR_##m_name##_##m_b : {                                                                     \
		if (likely(ZV_M_TAKEN(2) && fast_operator(Variant::OP_##m_name, *ZV_M(2), *ZV_##m_b(3), *ZV_S(4)))) { \
			pc += 5;                                                                                           \
			ZV_DISPATCH();                                                                                     \
		}                                                                                                      \
		goto l_OPC_OPERATOR;                                                                                   \
	}

// An operator and the copy of its result that follows, run at once. "s = s + t" on texts
// appends to s where it stands instead of building a third text.
// Two ints or two floats into places that hold nothing to release write both from the
// result at hand, not reading the dst back for the copy.
#define ZV_OPERATOR_COPY_BODY(m_label, m_name, m_b, m_next)                                         \
	m_label : {                                                                                     \
		ZV_FRAME_IN_REGISTER()                                                                      \
		const Variant *zv_a = ZV_FS(2);                                                             \
		const Variant *zv_b = ZV_F##m_b(3);                                                         \
		Variant *zv_dst = ZV_FS(4);                                                                 \
		Variant *zv_copy = ZV_FS(6);                                                                \
		if ((uint32_t(zv_dst->get_type()) | uint32_t(zv_copy->get_type())) <= uint32_t(Variant::REAL)) { \
			if (zv_a->get_type() == Variant::INT && zv_b->get_type() == Variant::INT) {             \
				int64_t zv_r;                                                                       \
				if (likely(int_arithmetic(Variant::OP_##m_name, zvscript_int_of(*zv_a), zvscript_int_of(*zv_b), zv_r))) { \
					new (zv_dst) Variant(zv_r);                                                     \
					new (zv_copy) Variant(zv_r);                                                    \
					m_next(8)                                                                       \
					ZV_DISPATCH();                                                                  \
				}                                                                                   \
			} else if (zv_a->get_type() == Variant::REAL && zv_b->get_type() == Variant::REAL) {    \
				double zv_r;                                                                        \
				if (likely(real_arithmetic(Variant::OP_##m_name, zvscript_real_of(*zv_a), zvscript_real_of(*zv_b), zv_r))) { \
					new (zv_dst) Variant(zv_r);                                                     \
					new (zv_copy) Variant(zv_r);                                                    \
					m_next(8)                                                                       \
					ZV_DISPATCH();                                                                  \
				}                                                                                   \
			}                                                                                       \
		}                                                                                           \
		if (likely(fast_operator(Variant::OP_##m_name, *zv_a, *zv_b, *zv_dst))) {                   \
			copy_value(*zv_copy, *zv_dst);                                                          \
			m_next(8)                                                                               \
			ZV_DISPATCH();                                                                          \
		}                                                                                           \
		if (Variant::OP_##m_name == Variant::OP_ADD && ZV_S(6) == ZV_S(2) &&                        \
				append_text_in_place(*ZV_S(2), *ZV_##m_b(3), *zv_dst)) {                            \
			m_next(8)                                                                               \
			ZV_DISPATCH();                                                                          \
		}                                                                                           \
		goto l_OPC_OPERATOR;                                                                        \
	}
#define ZV_OPERATOR_COPY_HANDLERS(m_name, m_b)                                                      \
	ZV_OPERATOR_COPY_BODY(l_OPERATOR_COPY_##m_name##_##m_b, m_name, m_b, ZV_STEP)                  \
	ZV_OPERATOR_COPY_BODY(l_OPERATOR_COPY_LINE_##m_name##_##m_b, m_name, m_b, ZV_PAST_LINE)        \
	ZV_OPERATOR_COPY_BODY(l_OPERATOR_COPY_JUMP_##m_name##_##m_b, m_name, m_b, ZV_STEP_JUMP)
#define ZV_MEMBER_OPERATOR_COPY_HANDLERS(m_name, m_b)                                               \
	l_MEMBER_OPERATOR_COPY_##m_name##_##m_b : {                                                     \
		Variant *zv_dst = ZV_S(4);                                                                  \
		if (likely(ZV_M_TAKEN(2) && ZV_M_TAKEN(6) &&                                                \
					fast_operator(Variant::OP_##m_name, *ZV_M(2), *ZV_##m_b(3), *zv_dst))) {        \
			/* What the result replaced may have taken the instance with it. */                     \
			if (unlikely(ops.gone)) {                                                               \
				goto exit_fail;                                                                     \
			}                                                                                       \
			copy_value(*ZV_M(6), *zv_dst);                                                          \
			pc += 8;                                                                                \
			ZV_DISPATCH();                                                                          \
		}                                                                                           \
		goto l_OPC_OPERATOR;                                                                        \
	}

// The same where the copy goes back into the member the operator reads ("x += d"): two
// ints need one check of the table and write over numbers, which releases nothing.
#define ZV_MEMBER_UPDATE_HANDLERS(m_name, m_b)                                                          \
	l_MEMBER_UPDATE_##m_name##_##m_b : {                                                                \
		if (likely(uint32_t(pc[2]) < ops.members_bytes)) {                                              \
			Variant *zv_member = ZV_M(2);                                                               \
			const Variant *zv_b = ZV_##m_b(3);                                                          \
			Variant *zv_dst = ZV_S(4);                                                                  \
			if (likely(zv_member->get_type() == Variant::INT && zv_b->get_type() == Variant::INT &&     \
						uint32_t(zv_dst->get_type()) <= uint32_t(Variant::REAL))) {                     \
				const int64_t zv_result =                                                               \
						wrapping_int_arithmetic(Variant::OP_##m_name, zvscript_int_of(*zv_member), zvscript_int_of(*zv_b)); \
				new (zv_dst) Variant(zv_result);                                                        \
				new (zv_member) Variant(zv_result);                                                     \
				pc += 8;                                                                                \
				ZV_DISPATCH();                                                                          \
			}                                                                                           \
		}                                                                                               \
		goto l_MEMBER_OPERATOR_COPY_##m_name##_##m_b;                                                   \
	}

// Ends what the compiler knows of a value's origin, so that it is held in a register from
// here on instead of being read again from the frame (the loop is too large for it to
// keep every value there). The operators and comparisons read the frame's address once
// for their three operands.
#define ZV_IN_REGISTER(m_var) __asm__("" : "+r"(m_var));
#define ZV_FRAME_IN_REGISTER()    \
	char *zv_frame = stack_bytes; \
	ZV_IN_REGISTER(zv_frame)
#define ZV_FS(m_ofs) reinterpret_cast<Variant *>(zv_frame + pc[m_ofs])
#define ZV_FK(m_ofs) ZV_K(m_ofs)

	ZV_OPERATOR_COPY_HANDLERS(ADD, S)
	ZV_OPERATOR_COPY_HANDLERS(ADD, K)
	ZV_OPERATOR_COPY_HANDLERS(SUBTRACT, S)
	ZV_OPERATOR_COPY_HANDLERS(SUBTRACT, K)
	ZV_OPERATOR_COPY_HANDLERS(MULTIPLY, S)
	ZV_OPERATOR_COPY_HANDLERS(MULTIPLY, K)
	ZV_OPERATOR_COPY_HANDLERS(DIVIDE, S)
	ZV_OPERATOR_COPY_HANDLERS(DIVIDE, K)
	ZV_OPERATOR_COPY_HANDLERS(MODULE, S)
	ZV_OPERATOR_COPY_HANDLERS(MODULE, K)
	ZV_MEMBER_OPERATOR_COPY_HANDLERS(ADD, S)
	ZV_MEMBER_OPERATOR_COPY_HANDLERS(ADD, K)
	ZV_MEMBER_OPERATOR_COPY_HANDLERS(SUBTRACT, S)
	ZV_MEMBER_OPERATOR_COPY_HANDLERS(SUBTRACT, K)
	ZV_MEMBER_OPERATOR_COPY_HANDLERS(MULTIPLY, S)
	ZV_MEMBER_OPERATOR_COPY_HANDLERS(MULTIPLY, K)
	ZV_MEMBER_OPERATOR_HANDLERS(ADD, S)
	ZV_MEMBER_OPERATOR_HANDLERS(ADD, K)
	ZV_MEMBER_OPERATOR_HANDLERS(SUBTRACT, S)
	ZV_MEMBER_OPERATOR_HANDLERS(SUBTRACT, K)
	ZV_MEMBER_OPERATOR_HANDLERS(MULTIPLY, S)
	ZV_MEMBER_OPERATOR_HANDLERS(MULTIPLY, K)
	ZV_OPERATOR_THEN_HANDLERS(ADD, S)
	ZV_OPERATOR_THEN_HANDLERS(ADD, K)
	ZV_OPERATOR_THEN_HANDLERS(SUBTRACT, S)
	ZV_OPERATOR_THEN_HANDLERS(SUBTRACT, K)
	ZV_OPERATOR_THEN_HANDLERS(MULTIPLY, S)
	ZV_OPERATOR_THEN_HANDLERS(MULTIPLY, K)
	ZV_OPERATOR_SET_NAMED_HANDLERS(ADD)
	ZV_OPERATOR_SET_NAMED_HANDLERS(SUBTRACT)
	ZV_OPERATOR_SET_NAMED_HANDLERS(MULTIPLY)
	ZV_OPERATOR_SET_NAMED_HANDLERS(DIVIDE)
	ZV_OPERATOR_HANDLERS(ADD, S)
	ZV_OPERATOR_HANDLERS(ADD, K)
	ZV_OPERATOR_HANDLERS(SUBTRACT, S)
	ZV_OPERATOR_HANDLERS(SUBTRACT, K)
	ZV_OPERATOR_HANDLERS(MULTIPLY, S)
	ZV_OPERATOR_HANDLERS(MULTIPLY, K)
	ZV_OPERATOR_HANDLERS(DIVIDE, S)
	ZV_OPERATOR_HANDLERS(DIVIDE, K)
	ZV_OPERATOR_HANDLERS(MODULE, S)
	ZV_OPERATOR_HANDLERS(MODULE, K)
	ZV_OPERATOR_HANDLERS(EQUAL, S)
	ZV_OPERATOR_HANDLERS(EQUAL, K)
	ZV_OPERATOR_HANDLERS(NOT_EQUAL, S)
	ZV_OPERATOR_HANDLERS(NOT_EQUAL, K)
	ZV_OPERATOR_HANDLERS(LESS, S)
	ZV_OPERATOR_HANDLERS(LESS, K)
	ZV_OPERATOR_HANDLERS(LESS_EQUAL, S)
	ZV_OPERATOR_HANDLERS(LESS_EQUAL, K)
	ZV_OPERATOR_HANDLERS(GREATER, S)
	ZV_OPERATOR_HANDLERS(GREATER, K)
	ZV_OPERATOR_HANDLERS(GREATER_EQUAL, S)
	ZV_OPERATOR_HANDLERS(GREATER_EQUAL, K)
	ZV_COMPARE_JUMP_HANDLERS(EQUAL, S)
	ZV_COMPARE_JUMP_HANDLERS(EQUAL, K)
	ZV_COMPARE_JUMP_HANDLERS(NOT_EQUAL, S)
	ZV_COMPARE_JUMP_HANDLERS(NOT_EQUAL, K)
	ZV_COMPARE_JUMP_HANDLERS(LESS, S)
	ZV_COMPARE_JUMP_HANDLERS(LESS, K)
	ZV_COMPARE_JUMP_HANDLERS(LESS_EQUAL, S)
	ZV_COMPARE_JUMP_HANDLERS(LESS_EQUAL, K)
	ZV_COMPARE_JUMP_HANDLERS(GREATER, S)
	ZV_COMPARE_JUMP_HANDLERS(GREATER, K)
	ZV_COMPARE_JUMP_HANDLERS(GREATER_EQUAL, S)
	ZV_COMPARE_JUMP_HANDLERS(GREATER_EQUAL, K)
#undef ZV_FRAME_IN_REGISTER
#undef ZV_FS
#undef ZV_FK

l_COPY_S : {
	copy_value(*ZV_S(1), *ZV_S(2));
	pc += 3;
	ZV_DISPATCH();
}

l_COPY_K : {
	copy_value(*ZV_S(1), *ZV_K(2));
	pc += 3;
	ZV_DISPATCH();
}

l_GET_INDEXED_COPY : {
	// The element read into the temporary and copied on into the slot of the copy that
	// follows (words 4 to 6), at once when it is a counted object whose script instance,
	// if any, is of exactly this language's class: such an instance does nothing when told
	// of a second owner, so both counts are taken with one add. The object the slot held
	// goes last, as the copy lets it go. A number over numbers is copied into both as the
	// two handlers copy it. Any other case runs the read on its own.
	const Variant *container = ZV_S(1);
	const Variant *key = ZV_S(2);
	if (likely(container->get_type() == Variant::ARRAY && key->get_type() == Variant::INT)) {
		const Array &a = VariantPayload<Variant::ARRAY>::get(*container);
		const int64_t index = zvscript_int_of(*key);
		if (likely(uint64_t(index) < uint64_t(ArrayElements::size(a)))) {
			const Variant &element = ArrayElements::get(a, int(index));
			Variant *temporary = ZV_S(3);
			Variant *slot = ZV_S(5);
			if ((uint32_t(element.get_type()) | uint32_t(temporary->get_type()) | uint32_t(slot->get_type())) <= uint32_t(Variant::REAL)) {
				VariantWrite::copy_number(*temporary, element);
				VariantWrite::copy_number(*slot, element);
			} else if (!VariantWrite::copy_object_twice(*temporary, *slot, element, [](Reference *p_object) {
						   const ScriptInstance *si = p_object->get_script_instance();
						   return !si || is_exactly_zvscript_instance(si);
					   })) {
				goto l_GET_INDEXED_SS;
			}
			pc += 7;
			ZV_AT_LINE();
			ZV_DISPATCH();
		}
	}
	goto l_GET_INDEXED_SS;
}

l_GET_INDEXED_SET : {
	// The element read into the temporary and stored on into the element of the store that
	// follows (words 5 to 7), at once when both keys are ints inside arrays, the element and
	// the two places it goes hold numbers and the stored-into elements are this array's
	// own: no value is released and no elements are copied. Any other case runs the read on
	// its own.
	const Variant *container = ZV_S(1);
	const Variant *key = ZV_S(2);
	Variant *target = ZV_S(5);
	const Variant *target_key = ZV_S(6);
	if (likely(container->get_type() == Variant::ARRAY && key->get_type() == Variant::INT &&
				target->get_type() == Variant::ARRAY && target_key->get_type() == Variant::INT)) {
		const Array &a = VariantPayload<Variant::ARRAY>::get(*container);
		Array &b = VariantPayload<Variant::ARRAY>::getw(*target);
		const int64_t index = zvscript_int_of(*key);
		const int64_t target_index = zvscript_int_of(*target_key);
		if (likely(uint64_t(index) < uint64_t(ArrayElements::size(a)) && uint64_t(target_index) < uint64_t(ArrayElements::size(b)))) {
			const Variant &element = ArrayElements::get(a, int(index));
			Variant *temporary = ZV_S(3);
			Variant *own = ArrayElements::writable(b, int(target_index));
			if (likely(own != nullptr &&
						(uint32_t(element.get_type()) | uint32_t(temporary->get_type()) | uint32_t(own->get_type())) <= uint32_t(Variant::REAL))) {
				VariantWrite::copy_number(*temporary, element);
				VariantWrite::copy_number(*own, *temporary);
				pc += 8;
				ZV_AT_LINE();
				ZV_DISPATCH();
			}
		}
	}
	goto l_GET_INDEXED_SS;
}

l_COPY_MS : {
	if (unlikely(!ZV_M_TAKEN(1))) {
		goto l_OPC_COPY;
	}
	copy_value(*ZV_M(1), *ZV_S(2));
	pc += 3;
	ZV_DISPATCH();
}

l_COPY_MK : {
	if (unlikely(!ZV_M_TAKEN(1))) {
		goto l_OPC_COPY;
	}
	copy_value(*ZV_M(1), *ZV_K(2));
	pc += 3;
	ZV_DISPATCH();
}

l_COPY_SM : {
	if (unlikely(!ZV_M_TAKEN(2))) {
		goto l_OPC_COPY;
	}
	copy_value(*ZV_S(1), *ZV_M(2));
	pc += 3;
	ZV_DISPATCH();
}

l_JUMP : {
	pc += pc[1];
	ZV_AT_LINE();
	ZV_DISPATCH();
}

l_JUMP_IF_TRUE_S : {
	const Variant *test = ZV_S(1);
	if (test->get_type() == Variant::BOOL ? VariantPayload<Variant::BOOL>::get(*test) : test->truth_value()) {
		pc += pc[2];
	} else {
		pc += 3;
	}
	ZV_DISPATCH();
}

l_JUMP_IF_FALSE_S : {
	const Variant *test = ZV_S(1);
	if (!(test->get_type() == Variant::BOOL ? VariantPayload<Variant::BOOL>::get(*test) : test->truth_value())) {
		pc += pc[2];
	} else {
		pc += 3;
	}
	ZV_DISPATCH();
}

// A call run in this loop has ended: its record leaves the value stack and its caller
// goes on where the call was made.
#define ZV_INLINE_POP(m_call)                                 \
	inline_call = m_call->prev;                               \
	value_stack_top = reinterpret_cast<char *>(m_call);       \
	frame_depth--;                                            \
	fn = m_call->function;                                    \
	pc = m_call->resume;                                      \
	stack_bytes = m_call->stack_bytes;                        \
	line = m_call->line;

// A call run in this loop that returns a number, a truth value or null into a place that
// holds one, from a frame whose slots hold nothing to release: the value goes straight to
// the caller's destination, without passing through the result, and the caller resumes
// as at the end of the plain way out.
#define ZV_RETURN_BODY(m_label, m_value) ZV_RETURN_BODY_WITH(m_label, , m_value)
#define ZV_RETURN_BODY_WITH(m_label, m_decl, m_value)                                                             \
	m_label : {                                                                                                   \
		m_decl                                                                                                    \
		if (inline_call) {                                                                                        \
			InlineCall *call = inline_call;                                                                       \
			ZV_IN_REGISTER(call)                                                                                  \
			Variant *dst = call->result;                                                                          \
			const Variant *value = (m_value);                                                                     \
			if (likely(dst && !call->switched &&                                                                  \
						(uint32_t(dst->get_type()) | uint32_t(value->get_type())) <= uint32_t(Variant::REAL) &&     \
						slots_hold_plain(reinterpret_cast<const Variant *>(stack_bytes), fn->stack_size))) {     \
				VariantWrite::copy_number(*dst, *value);                                                          \
				const void *zv_next = call->resume_handler;                                                       \
				ZV_INLINE_POP(call)                                                                               \
				if (unlikely(frame_top->stop)) {                                                                  \
					goto exit_fail;                                                                               \
				}                                                                                                 \
				goto *zv_next;                                                                                    \
			}                                                                                                     \
		}                                                                                                         \
		set_return(retvalue, *(m_value));                                                                         \
		goto exit;                                                                                                \
	}
	ZV_RETURN_BODY(l_RETURN_S, ZV_S(1))
	ZV_RETURN_BODY(l_RETURN_K, ZV_K(1))
// carried_int as a value, in place: an int needs no destructor, and the handlers leave
// its scope by computed jumps, which must not pass a variable that has one.
#define ZV_CARRIED_VALUE                                           \
	alignas(Variant) unsigned char zv_carried_bytes[sizeof(Variant)]; \
	const Variant &zv_carried = *new (zv_carried_bytes) Variant(carried_int);
	// The slot the operator wrote, pc at the return, with its value from carried_int.
	ZV_RETURN_BODY_WITH(l_RETURN_INT, ZV_CARRIED_VALUE, &zv_carried)
#undef ZV_RETURN_BODY_WITH

l_RETURN_M : {
	if (unlikely(!ZV_M_TAKEN(1))) {
		goto l_OPC_RETURN;
	}
	set_return(retvalue, *ZV_M(1));
	goto exit;
}

// A call run in this loop: the record and the callee's slots go on the value stack at
// m_call, with m_extra bytes between them (the record of a switch of instance); the
// arguments are copied from the call instruction, whose result goes to m_result (null:
// none). ZV_INLINE_RUN then starts the callee.
#define ZV_INLINE_RECORD(m_call, m_extra, m_f, m_argc, m_result, m_switched, m_arg)          \
	char *callee_bytes = reinterpret_cast<char *>(m_call + 1) + (m_extra);                  \
	{                                                                                       \
		Variant *callee_stack = reinterpret_cast<Variant *>(callee_bytes);                  \
		if (m_argc == 1) {                                                                  \
			construct_copy(&callee_stack[0], *m_arg(0));                                    \
		} else {                                                                            \
			for (int i = 0; i < m_argc; i++) {                                              \
				construct_copy(&callee_stack[i], *m_arg(i));                                \
			}                                                                               \
		}                                                                                   \
		construct_nil_slots(callee_stack + m_argc, m_f->stack_size - m_argc);              \
		m_call->prev = inline_call;                                                         \
		m_call->function = fn;                                                              \
		m_call->resume = pc + 5 + m_argc;                                                   \
		m_call->resume_handler = dispatch_table[pc[5 + m_argc]];                            \
		m_call->result = (m_result);                                                        \
		m_call->switched = (m_switched);                                                    \
		m_call->argc = m_argc;                                                              \
		m_call->stack_bytes = stack_bytes;                                                  \
		m_call->line = line;                                                                \
	}
#define ZV_INLINE_RUN(m_call, m_f, m_entry)                                                 \
	inline_call = m_call;                                                                   \
	value_stack_top = callee_bytes + m_f->_frame_bytes;                                     \
	frame_depth++;                                                                          \
	fn = m_f;                                                                               \
	pc = m_entry;                                                                           \
	line = m_f->_entry_line;                                                                \
	stack_bytes = callee_bytes;                                                             \
	ZV_DISPATCH();
// The running function's view of its instance moves to the record m_sw, and the callee
// about to run sees m_instance of class m_script, with m_self as its self value; its
// member table is taken now, as a native call's start takes it.
#define ZV_SWITCH_INSTANCE(m_sw, m_instance, m_script, m_self)     \
	new (&m_sw->saved_ops) SlowOperands(ops);                      \
	new (&m_sw->frame) ZVScriptFrame();                            \
	new (&m_sw->class_value) Variant();                            \
	m_sw->frame.prev = frame_top;                                  \
	m_sw->frame.instance = m_instance;                             \
	m_sw->frame.ops = &ops;                                        \
	ops.self_ptr = (m_self);                                       \
	m_sw->frame.self_in_instance = ops.self_ptr == &m_instance->owner_value; \
	frame_top->ops = &m_sw->saved_ops;                             \
	frame_top = &m_sw->frame;                                      \
	ops.instance = m_instance;                                     \
	ops.class_value = &m_sw->class_value;                          \
	ops.run_script = m_script;                                     \
	ops.gone = false;                                              \
	take_members_of(ops, m_instance);                              \
	ops.self_script = ZV_SELF_SCRIPT();
// The arguments of a decoded call, and of a plain one whose operands were taken.
#define ZV_ARG_DECODED(m_i) ZV_ARG(4 + (m_i))
#define ZV_ARG_TAKEN(m_i) ZV_CALL_ARGS[m_i]
// Whether a call may run in this loop with m_need bytes of the thread's value stack (taken
// on first use). Not while a debugger runs: each call then enters a call level of its own
// as a native call, where it has a line of its own and leaves its level on every way out.
#define ZV_RUNS_IN_LOOP(m_need)                                               \
	(likely(ScriptDebugger::get_singleton() == nullptr) &&                    \
			(likely(size_t(value_stack_end - value_stack_top) >= (m_need)) || \
					(take_value_stack() && size_t(value_stack_end - value_stack_top) >= (m_need))))

// A self call with one argument that its operator's handler has just written into a slot
// ("f(n - 1)"), reached from that handler with pc at the call: when it runs in this loop
// its argument is read from the slot without telling a constant apart. Any other case
// goes to the call's own handler.
#define ZV_ARG_SLOT(m_i) ZV_S(4 + (m_i))
#define ZV_ARG_CARRIED(m_i) (&zv_carried)
#define ZV_CALL_SELF_ONE_BODY(m_label, m_decl, m_arg)                                             \
	m_label : {                                                                                   \
		ZVScriptCallCache *cache = fn->_call_caches_ptr + pc[3];                                  \
		ZVScriptFunction *f = nullptr;                                                            \
		uint32_t runs_here = 0;                                                                   \
		const int32_t *entry = nullptr;                                                           \
		if (likely(ops.self_script && cached_method(cache, ops.self_script, f, &runs_here, &entry) && runs_here && \
					frame_depth < max_call_depth.load(std::memory_order_relaxed))) {              \
			ZVScriptFunction *callee = f;                                                         \
			ZV_IN_REGISTER(callee)                                                                \
			if (ZV_RUNS_IN_LOOP(callee->_inline_frame_bytes)) {                                   \
				InlineCall *call = reinterpret_cast<InlineCall *>(value_stack_top);               \
				m_decl                                                                            \
				ZV_INLINE_RECORD(call, 0, callee, 1, ZV_S(5), nullptr, m_arg)                     \
				ZV_INLINE_RUN(call, callee, entry)                                                \
			}                                                                                     \
		}                                                                                         \
		goto l_CALL_SELF_RESULT;                                                                  \
	}
	ZV_CALL_SELF_ONE_BODY(l_CALL_SELF_ONE_SLOT, , ZV_ARG_SLOT)
	// The same when the operator handed its int result on in carried_int.
	ZV_CALL_SELF_ONE_BODY(l_CALL_SELF_ONE_INT, ZV_CARRIED_VALUE, ZV_ARG_CARRIED)
#undef ZV_CALL_SELF_ONE_BODY
#undef ZV_ARG_CARRIED
#undef ZV_CARRIED_VALUE
#undef ZV_ARG_SLOT

l_CALL_SELF_RESULT : {
	// A function of this instance's own classes found by the site's cache is called
	// without going through the general call on a value; the rest goes through it.
	const int argc = pc[1];
	ZVScriptCallCache *cache = fn->_call_caches_ptr + pc[3];
	ZVScriptFunction *f = nullptr;
	uint32_t runs_here = 0;
	const int32_t *entry = nullptr;
	const bool cached = likely(ops.self_script && cached_method(cache, ops.self_script, f, &runs_here, &entry));
	// The callee runs here when it can (the cache says so only of a function): it sees the
	// same instance, self and class as a native call would give it.
	if (cached && likely(runs_here && frame_depth < max_call_depth.load(std::memory_order_relaxed))) {
		// Held in a register while the call is set up, not reloaded from the frame; its
		// start is the site's entry, read with the function.
		ZVScriptFunction *callee = f;
		ZV_IN_REGISTER(callee)
		if (ZV_RUNS_IN_LOOP(callee->_inline_frame_bytes)) {
			InlineCall *call = reinterpret_cast<InlineCall *>(value_stack_top);
			if (argc == 1) {
				// The most common count, set up with its words at known places.
				ZV_INLINE_RECORD(call, 0, callee, 1, ZV_S(5), nullptr, ZV_ARG_DECODED)
				ZV_INLINE_RUN(call, callee, entry)
			}
			ZV_INLINE_RECORD(call, 0, callee, argc, ZV_S(4 + argc), nullptr, ZV_ARG_DECODED)
			ZV_INLINE_RUN(call, callee, entry)
		}
	}
#undef ZV_IN_REGISTER
	const bool found = cached && f;
	if (argc == 1) {
		ZV_CALL_ARGS[0] = ZV_ARG(4);
	} else {
		for (int i = 0; i < argc; i++) {
			ZV_CALL_ARGS[i] = ZV_ARG(4 + i);
		}
	}
	Variant *dst = ZV_S(4 + argc);
	Variant::CallError cerr;
	if (found) {
		cerr.error = Variant::CallError::CALL_OK;
		Variant result = f->_call(ops.instance, const_cast<const Variant **>(ZV_CALL_ARGS), argc, cerr, nullptr,
				ops.instance->is_owner_counted() ? ops.self_ptr : nullptr);
		copy_value(*dst, result);
	} else {
		call_on_value(*ops.self_ptr, ops.instance, true, fn->_global_names_ptr[ZV_CODE(3)], cache, const_cast<const Variant **>(ZV_CALL_ARGS),
				argc, dst, cerr);
	}
	ZV_CHECK_STOP();
	if (unlikely(cerr.error != Variant::CallError::CALL_OK)) {
		report_method_call_error(fn, line, fn->_global_names_ptr[ZV_CODE(3)], *ops.self_ptr, cerr, const_cast<const Variant **>(ZV_CALL_ARGS), argc);
	}
	pc += 5 + argc;
	ZV_DISPATCH();
}

l_CALL:
l_CALL_RESULT : {
	const int argc = pc[1];
	const bool on_self = pc[2] < 0;
	if (!on_self) {
		// A call on another instance of this language into a function that may run in this
		// loop runs here, as a call on self does: the callee sees that instance, its owner
		// (held by the slot of the base for a counted one) and its class, as a native call
		// would give them, and its own frame record.
		Variant *other_base = ZV_S(2);
		ZVScriptInstance *other = zvscript_instance_in(*other_base);
		if (other) {
			ZVScript *other_script = other->get_zvscript();
			ZVScriptCallCache *cache = fn->_call_caches_ptr + pc[3];
			ZVScriptFunction *f;
			uint32_t runs_here = 0;
			const int32_t *entry = nullptr;
			if (!cached_method(cache, other_script, f, &runs_here, &entry)) {
				f = find_method(cache, other_script, fn->_global_names_ptr[ZV_CODE(3)], argc);
				runs_here = f && f->runs_in_caller_with(argc);
				entry = f ? f->get_entry() : nullptr;
			}
			if (f && runs_here && frame_depth < max_call_depth.load(std::memory_order_relaxed) &&
					ZV_RUNS_IN_LOOP(f->_inline_frame_bytes + sizeof(InstanceSwitch))) {
				InlineCall *call = reinterpret_cast<InlineCall *>(value_stack_top);
				InstanceSwitch *sw = reinterpret_cast<InstanceSwitch *>(call + 1);
				Variant *self_value = other->is_owner_counted() ? other_base : &other->owner_value;
				// The common counts are set up with their words at known places.
#define ZV_CALL_OTHER(m_argc)                                                                                     \
	{                                                                                                             \
		ZV_INLINE_RECORD(call, sizeof(InstanceSwitch), f, m_argc, *pc == HANDLER_CALL_RESULT ? ZV_S(4 + m_argc) : nullptr, \
				sw, ZV_ARG_DECODED)                                                                               \
		sw->construct = false;                                                                                    \
		ZV_SWITCH_INSTANCE(sw, other, other_script, self_value)                                                   \
		ZV_INLINE_RUN(call, f, entry)                                                                             \
	}
				switch (argc) {
					case 0:
						ZV_CALL_OTHER(0)
					case 1:
						ZV_CALL_OTHER(1)
					case 2:
						ZV_CALL_OTHER(2)
					default:
						ZV_CALL_OTHER(argc)
				}
#undef ZV_CALL_OTHER
			}
		}
	} else if (*pc == HANDLER_CALL && ops.self_script) {
		// A self call whose result is not kept runs here as one that keeps it does.
		ZVScriptCallCache *cache = fn->_call_caches_ptr + pc[3];
		ZVScriptFunction *f;
		uint32_t runs_here = 0;
		const int32_t *entry = nullptr;
		if (cached_method(cache, ops.self_script, f, &runs_here, &entry) && f && runs_here &&
				frame_depth < max_call_depth.load(std::memory_order_relaxed) && ZV_RUNS_IN_LOOP(f->_inline_frame_bytes)) {
			InlineCall *call = reinterpret_cast<InlineCall *>(value_stack_top);
			ZV_INLINE_RECORD(call, 0, f, argc, nullptr, nullptr, ZV_ARG_DECODED)
			ZV_INLINE_RUN(call, f, entry)
		}
	}
	Variant *base = on_self ? ops.self_ptr : ZV_S(2);
	for (int i = 0; i < argc; i++) {
		ZV_CALL_ARGS[i] = ZV_ARG(4 + i);
	}
	const StringName &method = fn->_global_names_ptr[ZV_CODE(3)];
	Variant::CallError cerr;
	// The destination is a stack slot, which outlives anything the call may free: the
	// result goes straight in.
	call_on_value(*base, on_self ? ops.instance : nullptr, true, method, fn->_call_caches_ptr + pc[3],
			const_cast<const Variant **>(ZV_CALL_ARGS), argc, *pc == HANDLER_CALL_RESULT ? ZV_S(4 + argc) : nullptr, cerr);
	ZV_CHECK_STOP();
	if (unlikely(cerr.error != Variant::CallError::CALL_OK)) {
		report_method_call_error(fn, line, method, *base, cerr, const_cast<const Variant **>(ZV_CALL_ARGS), argc);
	}
	pc += 5 + argc;
	ZV_DISPATCH();
}

l_GET_NAMED_S : {
	// A member of another instance of this language read straight from its table. Nothing
	// runs but the copy, which releases nothing when the slot held a number, a truth value
	// or null: then no destructor can have changed what the loop holds.
	ZVScriptInstance *other = zvscript_instance_in(*ZV_S(1));
	if (unlikely(!other)) {
		goto l_OPC_GET_NAMED;
	}
	const Variant *place = cached_member_place(ZV_NAMED_CACHE(), other);
	if (unlikely(!place)) {
		place = looked_up_member_place(ZV_NAMED_CACHE(), other, fn->_global_names_ptr[ZV_CODE(2)], false);
		if (!place) {
			goto l_OPC_GET_NAMED;
		}
	}
	Variant *dst = ZV_S(3);
	if (likely((uint32_t(dst->get_type()) | uint32_t(place->get_type())) <= uint32_t(Variant::REAL))) {
		VariantWrite::copy_number(*dst, *place);
	} else if (uint32_t(dst->get_type()) <= uint32_t(Variant::REAL)) {
		copy_value(*dst, *place);
	} else {
		copy_value(*dst, *place);
		ZV_CHECK_STOP();
	}
	pc += 4;
	ZV_DISPATCH();
}

// The same for a store: a number over a number releases nothing. The running instance's
// own table, if the loop holds it, was made unique when taken, so the write finds it where
// it is. The "_SS" form has its value in a slot.
#define ZV_SET_NAMED_BODY(m_label, m_value)                                                                   \
	m_label : {                                                                                               \
		ZVScriptInstance *other = zvscript_instance_in(*ZV_S(1));                                             \
		if (unlikely(!other)) {                                                                               \
			goto l_OPC_SET_NAMED;                                                                             \
		}                                                                                                     \
		Variant *place = cached_member_place(ZV_NAMED_CACHE(), other);                                        \
		if (unlikely(!place)) {                                                                               \
			place = looked_up_member_place(ZV_NAMED_CACHE(), other, fn->_global_names_ptr[ZV_CODE(2)], true); \
			if (!place) {                                                                                     \
				goto l_OPC_SET_NAMED;                                                                         \
			}                                                                                                 \
		}                                                                                                     \
		const Variant *value = (m_value);                                                                     \
		if (likely((uint32_t(place->get_type()) | uint32_t(value->get_type())) <= uint32_t(Variant::REAL))) { \
			VariantWrite::copy_number(*place, *value);                                                        \
		} else {                                                                                              \
			*place = *value;                                                                                  \
			ZV_CHECK_STOP();                                                                                  \
		}                                                                                                     \
		pc += 4;                                                                                              \
		ZV_AT_LINE();                                                                                         \
		ZV_DISPATCH();                                                                                        \
	}
	ZV_SET_NAMED_BODY(l_SET_NAMED_S, ZV_ARG(3))
	ZV_SET_NAMED_BODY(l_SET_NAMED_SS, ZV_S(3))

// A member read as above, then the operator right after it that takes the value read
// (words 4 to 8), and what that operator's handler runs after it, all as their own
// handlers run them: a number read over a number, int and float operands. Any other case
// of the read goes to the read's handler, any other of the operator to the operator's.
#define ZV_GET_NAMED_THEN_OPERATOR \
	pc += 5;                       \
	ZV_DISPATCH();
#define ZV_GET_NAMED_THEN_COPY              \
	copy_value(*ZV_S(6), *ZV_S(4));         \
	pc += 8;                                \
	ZV_DISPATCH();
#define ZV_GET_NAMED_THEN_COPY_LINE         \
	copy_value(*ZV_S(6), *ZV_S(4));         \
	ZV_PAST_LINE(8)                         \
	ZV_DISPATCH();
#define ZV_GET_NAMED_THEN_SET_NAMED \
	pc += 5;                        \
	goto l_SET_NAMED_SS;
#define ZV_GET_NAMED_OPERATOR_BODY(m_label, m_name, m_a, m_b, m_tail)                                                   \
	m_label : {                                                                                                         \
		ZVScriptInstance *other = zvscript_instance_in(*ZV_S(1));                                                       \
		if (likely(other != nullptr)) {                                                                                 \
			const Variant *place = cached_member_place(ZV_NAMED_CACHE(), other);                                        \
			Variant *zv_read = ZV_S(3);                                                                                 \
			if (likely(place && (uint32_t(zv_read->get_type()) | uint32_t(place->get_type())) <= uint32_t(Variant::REAL))) { \
				VariantWrite::copy_number(*zv_read, *place);                                                            \
				pc += 4;                                                                                                \
				/* The operands are read after the store: either may be the value read. */                             \
				if (likely(fast_operator(Variant::OP_##m_name, m_a, m_b, *ZV_S(4)))) {                                  \
					m_tail                                                                                              \
				}                                                                                                       \
				ZV_DISPATCH();                                                                                          \
			}                                                                                                           \
		}                                                                                                               \
		goto l_GET_NAMED_S;                                                                                             \
	}
#define ZV_GET_NAMED_OPERATOR_HANDLERS(m_tail, m_name)                                                                    \
	ZV_GET_NAMED_OPERATOR_BODY(l_GET_NAMED_##m_tail##_##m_name##_B, m_name, *ZV_S(2), *zv_read, ZV_GET_NAMED_THEN_##m_tail)  \
	ZV_GET_NAMED_OPERATOR_BODY(l_GET_NAMED_##m_tail##_##m_name##_AS, m_name, *zv_read, *ZV_S(3), ZV_GET_NAMED_THEN_##m_tail) \
	ZV_GET_NAMED_OPERATOR_BODY(l_GET_NAMED_##m_tail##_##m_name##_AK, m_name, *zv_read, *ZV_K(3), ZV_GET_NAMED_THEN_##m_tail)
#define ZV_GET_NAMED_TAIL_HANDLERS(m_tail)              \
	ZV_GET_NAMED_OPERATOR_HANDLERS(m_tail, ADD)         \
	ZV_GET_NAMED_OPERATOR_HANDLERS(m_tail, SUBTRACT)    \
	ZV_GET_NAMED_OPERATOR_HANDLERS(m_tail, MULTIPLY)    \
	ZV_GET_NAMED_OPERATOR_HANDLERS(m_tail, DIVIDE)
	ZV_GET_NAMED_TAIL_HANDLERS(OPERATOR)
	ZV_GET_NAMED_TAIL_HANDLERS(COPY)
	ZV_GET_NAMED_TAIL_HANDLERS(COPY_LINE)
	ZV_GET_NAMED_TAIL_HANDLERS(SET_NAMED)
#undef ZV_GET_NAMED_TAIL_HANDLERS
#undef ZV_GET_NAMED_OPERATOR_HANDLERS
#undef ZV_GET_NAMED_OPERATOR_BODY
#undef ZV_GET_NAMED_THEN_OPERATOR
#undef ZV_GET_NAMED_THEN_COPY
#undef ZV_GET_NAMED_THEN_COPY_LINE
#undef ZV_GET_NAMED_THEN_SET_NAMED

// An int index inside an array, as the plain handler takes it; a number read over a
// number releases nothing. The "_SS" form has its key in a slot.
#define ZV_GET_INDEXED_BODY(m_label, m_key)                                                                     \
	m_label : {                                                                                                 \
		const Variant *container = ZV_S(1);                                                                     \
		const Variant *key = (m_key);                                                                           \
		if (likely(container->get_type() == Variant::ARRAY && key->get_type() == Variant::INT)) {               \
			const Array &a = VariantPayload<Variant::ARRAY>::get(*container);                                   \
			const int64_t index = zvscript_int_of(*key);                                                        \
			if (likely(uint64_t(index) < uint64_t(ArrayElements::size(a)))) {                                  \
				Variant *dst = ZV_S(3);                                                                         \
				const Variant &element = ArrayElements::get(a, int(index));                                     \
				if (likely((uint32_t(dst->get_type()) | uint32_t(element.get_type())) <= uint32_t(Variant::REAL))) { \
					VariantWrite::copy_number(*dst, element);                                                   \
				} else if (uint32_t(dst->get_type()) <= uint32_t(Variant::REAL)) {                              \
					/* Over a number, a truth value or null: nothing is released, the element is copied in. */ \
					if (!VariantWrite::copy_object(*dst, element)) {                                            \
						new (dst) Variant(element);                                                             \
					}                                                                                           \
				} else {                                                                                        \
					copy_value(*dst, element);                                                                  \
					ZV_CHECK_STOP();                                                                            \
				}                                                                                               \
				pc += 4;                                                                                        \
				ZV_AT_LINE();                                                                                   \
				ZV_DISPATCH();                                                                                  \
			}                                                                                                   \
		}                                                                                                       \
		goto m_label##_OTHER;                                                                                   \
	}
	ZV_GET_INDEXED_BODY(l_GET_INDEXED_S, ZV_ARG(2))
	ZV_GET_INDEXED_BODY(l_GET_INDEXED_SS, ZV_S(2))

l_GET_INDEXED_2 : {
	// Both reads at once when the temporary holds nothing to release and both indices are
	// ints inside arrays: the temporary would hold the inner array only until the second
	// read replaces it. Otherwise the first runs alone.
	Variant *dst = ZV_S(3);
	const Variant *inner = uint32_t(dst->get_type()) <= uint32_t(Variant::REAL) ? array_element(*ZV_S(1), *ZV_ARG(2)) : nullptr;
	if (likely(inner)) {
		pc += 4;
		// The second read's key, in its own decoded form.
		const Variant *element = array_element(*inner, *ZV_ARG(2));
		if (likely(element)) {
			copy_value(*dst, *element);
			pc += 4;
			ZV_AT_LINE();
			ZV_DISPATCH();
		}
		pc -= 4;
	}
	goto l_GET_INDEXED_S;
}

l_SET_INDEXED_2 : {
	// "a[i][j] = v" at once when a[i] is another array and the store releases nothing: the
	// plain three would store that array in the temporary (which holds nothing to release
	// here, and is left as it is) and then back over itself, and no destructor can run in
	// between. An inner array that is the outer one itself (its own element) takes the
	// plain way: the inner store may replace the element the store back rewrites.
	const Variant *container = ZV_S(1);
	const Variant *inner = uint32_t(ZV_S(3)->get_type()) <= uint32_t(Variant::REAL) ? array_element(*container, *ZV_ARG(2)) : nullptr;
	if (likely(inner)) {
		// The second instruction's key and value, in its own decoded form (a constant's
		// offset counts from that instruction).
		pc += 4;
		const Variant *key2 = ZV_ARG(2);
		const Variant *value = ZV_ARG(3);
		pc -= 4;
		const Variant *element = array_element(*inner, *key2);
		if (likely(element && &ArrayElements::get(VariantPayload<Variant::ARRAY>::get(*inner), 0) !=
										&ArrayElements::get(VariantPayload<Variant::ARRAY>::get(*container), 0) &&
					(uint32_t(element->get_type()) | uint32_t(value->get_type())) <= uint32_t(Variant::REAL))) {
			// Only the array the element refers to is written, as through the temporary.
			Array &b = VariantPayload<Variant::ARRAY>::getw(const_cast<Variant &>(*inner));
			const int index2 = int(zvscript_int_of(*key2));
			Variant *own = ArrayElements::writable(b, index2);
			copy_value(likely(own != nullptr) ? *own : b[index2], *value);
			pc += 12;
			ZV_AT_LINE();
			ZV_DISPATCH();
		}
	}
	goto l_GET_INDEXED_S;
}

// The "_SS" form has its key and value in slots.
#define ZV_SET_INDEXED_BODY(m_label, m_key, m_value)                                                          \
	m_label : {                                                                                               \
		Variant *container = ZV_S(1);                                                                         \
		const Variant *key = (m_key);                                                                         \
		if (likely(container->get_type() == Variant::ARRAY && key->get_type() == Variant::INT)) {             \
			Array &a = VariantPayload<Variant::ARRAY>::getw(*container);                                      \
			const int64_t index = zvscript_int_of(*key);                                                      \
			if (likely(uint64_t(index) < uint64_t(ArrayElements::size(a)))) {                                \
				const Variant *value = (m_value);                                                             \
				Variant *own = ArrayElements::writable(a, int(index));                                        \
				Variant &element = likely(own != nullptr) ? *own : a[int(index)];                             \
				if (likely((uint32_t(element.get_type()) | uint32_t(value->get_type())) <= uint32_t(Variant::REAL))) { \
					VariantWrite::copy_number(element, *value);                                               \
				} else {                                                                                      \
					element = *value;                                                                         \
					ZV_CHECK_STOP();                                                                          \
				}                                                                                             \
				pc += 4;                                                                                      \
				ZV_AT_LINE();                                                                                 \
				ZV_DISPATCH();                                                                                \
			}                                                                                                 \
		}                                                                                                     \
		goto m_label##_OTHER;                                                                                 \
	}
	ZV_SET_INDEXED_BODY(l_SET_INDEXED_S, ZV_ARG(2), ZV_ARG(3))
	ZV_SET_INDEXED_BODY(l_SET_INDEXED_SS, ZV_S(2), ZV_S(3))

// The same reads and stores on a dictionary, apart from the array paths (the container is
// read again here, so that they keep nothing of it for this case): a value read as the
// general read gives it, null for an absent key; a number stored as the general store
// makes it, an absent key going last. A store over a number releases nothing; over
// another value a share of the handle keeps the entries until the store is complete.
// Other containers, and stores of other values, take the general way.
#define ZV_OTHER_CONTAINER(m_general)                                                                        \
	const Variant *container = ZV_S(1);                                                                       \
	__asm__("" : "+r"(container));                                                                            \
	if (container->get_type() != Variant::DICTIONARY) {                                                       \
		goto m_general;                                                                                       \
	}
#define ZV_GET_INDEXED_DICTIONARY_BODY(m_label, m_key)                                                       \
	m_label##_OTHER : {                                                                                       \
		ZV_OTHER_CONTAINER(l_OPC_GET_INDEXED)                                                                 \
		const Variant *found = VariantPayload<Variant::DICTIONARY>::get(*container).getptr(*(m_key));         \
		Variant *dst = ZV_S(3);                                                                               \
		if (likely(found && (uint32_t(dst->get_type()) | uint32_t(found->get_type())) <= uint32_t(Variant::REAL))) { \
			VariantWrite::copy_number(*dst, *found);                                                          \
			pc += 4;                                                                                          \
			ZV_AT_LINE();                                                                                     \
			ZV_DISPATCH();                                                                                    \
		}                                                                                                     \
		{                                                                                                     \
			Variant result = found ? *found : Variant();                                                      \
			*dst = result;                                                                                    \
		}                                                                                                     \
		ZV_CHECK_STOP();                                                                                      \
		pc += 4;                                                                                              \
		ZV_DISPATCH();                                                                                        \
	}
#define ZV_SET_INDEXED_DICTIONARY_BODY(m_label, m_key, m_value)                                              \
	m_label##_OTHER : {                                                                                       \
		ZV_OTHER_CONTAINER(l_OPC_SET_INDEXED)                                                                 \
		const Variant *value = (m_value);                                                                     \
		VariantOrderedTable *table = VariantPayload<Variant::DICTIONARY>::get(*container).entries();          \
		if (likely(table && uint32_t(value->get_type()) <= uint32_t(Variant::REAL))) {                        \
			Variant &place = table->get_or_insert(*(m_key));                                                  \
			if (likely(uint32_t(place.get_type()) <= uint32_t(Variant::REAL))) {                              \
				VariantWrite::copy_number(place, *value);                                                     \
				pc += 4;                                                                                      \
				ZV_AT_LINE();                                                                                 \
				ZV_DISPATCH();                                                                                \
			}                                                                                                 \
			{                                                                                                 \
				const Dictionary keep = VariantPayload<Variant::DICTIONARY>::get(*container);                 \
				place = *value;                                                                               \
			}                                                                                                 \
			ZV_CHECK_STOP();                                                                                  \
			pc += 4;                                                                                          \
			ZV_DISPATCH();                                                                                    \
		}                                                                                                     \
		goto l_OPC_SET_INDEXED;                                                                               \
	}
	ZV_GET_INDEXED_DICTIONARY_BODY(l_GET_INDEXED_S, ZV_ARG(2))
	ZV_GET_INDEXED_DICTIONARY_BODY(l_GET_INDEXED_SS, ZV_S(2))
	ZV_SET_INDEXED_DICTIONARY_BODY(l_SET_INDEXED_S, ZV_ARG(2), ZV_ARG(3))
	ZV_SET_INDEXED_DICTIONARY_BODY(l_SET_INDEXED_SS, ZV_S(2), ZV_S(3))
#undef ZV_OTHER_CONTAINER

l_OPC_OPERATOR : {
	ZV_GET(a, 2);
	ZV_GET(b, 3);
	ZV_GET(dst, 4);
	const int op = ZV_CODE(1);
	if (!fast_operator(op, *a, *b, *dst)) {
		bool valid;
		Variant::apply_operator(Variant::Operator(op), *a, *b, *dst, valid);
	}
	pc += 5;
	ZV_DISPATCH();
}

l_OPC_IS_INSTANCE : {
	ZV_GET(value, 1);
	ZV_GET(type, 2);
	ZV_GET(dst, 3);
	bool result = false;
	Object *obj = value->get_type() == Variant::OBJECT ? value->get_validated_object() : nullptr;
	Object *type_obj = type->get_type() == Variant::OBJECT ? type->get_validated_object() : nullptr;
	if (obj && type_obj) {
		ZVScript *zs = Object::cast_to<ZVScript>(type_obj);
		if (zs) {
			ScriptInstance *si = obj->get_script_instance();
			if (si && si->get_language() == language) {
				for (ZVScript *s = static_cast<ZVScriptInstance *>(si)->get_zvscript(); s; s = s->get_base()) {
					if (s == zs) {
						result = true;
						break;
					}
				}
			}
		} else {
			ZVScriptNativeClass *nc = Object::cast_to<ZVScriptNativeClass>(type_obj);
			if (nc) {
				result = ClassDB::is_parent_class(obj->class_name_ref(), nc->get_name());
			}
		}
	}
	set_result(*dst, result);
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_IS_BUILTIN_TYPE : {
	ZV_GET(value, 1);
	ZV_GET(dst, 3);
	set_result(*dst, value->get_type() == Variant::Type(ZV_CODE(2)));
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_SET_INDEXED : {
	ZV_GET(container, 1);
	ZV_GET(key, 2);
	ZV_GET(value, 3);
	if (container->get_type() == Variant::ARRAY && key->get_type() == Variant::INT) {
		// An int index inside an array: the element is written as the general set writes it.
		Array &a = VariantPayload<Variant::ARRAY>::getw(*container);
		const int64_t index = zvscript_int_of(*key);
		if (likely(uint64_t(index) < uint64_t(ArrayElements::size(a)))) {
			a[int(index)] = *value;
			ZV_CHECK_STOP();
			pc += 4;
			ZV_DISPATCH();
		}
	}
	bool valid;
	container->set(*key, *value, &valid);
	ZV_CHECK_STOP();
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_GET_INDEXED : {
	ZV_GET(container, 1);
	ZV_GET(key, 2);
	ZV_GET(dst, 3);
	if (container->get_type() == Variant::ARRAY && key->get_type() == Variant::INT) {
		// An int index inside an array. The copy is safe when dst holds the array itself:
		// the new value is in place before the old one is let go.
		const Array &a = VariantPayload<Variant::ARRAY>::get(*container);
		const int64_t index = zvscript_int_of(*key);
		if (likely(uint64_t(index) < uint64_t(ArrayElements::size(a)))) {
			copy_value(*dst, ArrayElements::get(a, int(index)));
			ZV_CHECK_STOP();
			pc += 4;
			ZV_DISPATCH();
		}
	}
	{
		bool valid;
		Variant result = container->get(*key, &valid);
		*dst = result;
	}
	ZV_CHECK_STOP();
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_SET_NAMED : {
	ZV_GET(container, 1);
	ZV_GET(value, 3);
	if (pc[2] < 0) {
		ZVScriptInstance *other = zvscript_instance_in(*container);
		Variant *place = other ? member_place(ZV_NAMED_CACHE(), other, fn->_global_names_ptr[ZV_CODE(2)], true) : nullptr;
		if (place) {
			*place = *value;
			ZV_CHECK_STOP();
			pc += 4;
			ZV_DISPATCH();
		}
	}
	if (value->get_type() == Variant::REAL || value->get_type() == Variant::INT) {
		// A number into a component, converted as the value layer converts it.
		if (real_t *component = component_place(*container, fn->_global_names_ptr[ZV_CODE(2)])) {
			*component = value->get_type() == Variant::REAL ? real_t(zvscript_real_of(*value)) : real_t(zvscript_int_of(*value));
			pc += 4;
			ZV_DISPATCH();
		}
	}
	{
		bool valid;
		Object *native = native_object_in(*container);
		if (!native || !ClassDB::set_property(native, fn->_global_names_ptr[ZV_CODE(2)], *value, &valid)) {
			container->set_named(fn->_global_names_ptr[ZV_CODE(2)], *value, &valid);
		}
	}
	ZV_CHECK_STOP();
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_GET_NAMED : {
	ZV_GET(container, 1);
	ZV_GET(dst, 3);
	if (pc[2] < 0) {
		ZVScriptInstance *other = zvscript_instance_in(*container);
		const Variant *place = other ? member_place(ZV_NAMED_CACHE(), other, fn->_global_names_ptr[ZV_CODE(2)], false) : nullptr;
		if (place) {
			copy_value(*dst, *place);
			ZV_CHECK_STOP();
			pc += 4;
			ZV_DISPATCH();
		}
	}
	if (const real_t *component = component_place(*container, fn->_global_names_ptr[ZV_CODE(2)])) {
		set_result(*dst, double(*component));
		ZV_CHECK_STOP();
		pc += 4;
		ZV_DISPATCH();
	}
	{
		Object *native = native_object_in(*container);
		Variant result;
		if (!native || !ClassDB::get_property(native, fn->_global_names_ptr[ZV_CODE(2)], result)) {
			bool valid;
			result = container->get_named(fn->_global_names_ptr[ZV_CODE(2)], &valid);
		}
		VariantWrite::move_value(*dst, result);
	}
	ZV_CHECK_STOP();
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_SET_MEMBER : {
	ZV_GET(value, 2);
	if (unlikely(!ops.instance)) {
		if (!ops.gone) {
			report_script_error(fn, line, "Attempt to access a member without an instance.");
		}
		goto exit_fail;
	}
	Object *owner = ops.instance->owner;
	if (!owner) {
		goto exit_fail;
	}
	bool valid;
	ClassDB::set_property(owner, fn->_global_names_ptr[ZV_CODE(1)], *value, &valid);
	ZV_CHECK_STOP();
	pc += 3;
	ZV_DISPATCH();
}

l_OPC_GET_MEMBER : {
	ZV_GET(dst, 2);
	if (unlikely(!ops.instance)) {
		if (!ops.gone) {
			report_script_error(fn, line, "Attempt to access a member without an instance.");
		}
		goto exit_fail;
	}
	Object *owner = ops.instance->owner;
	if (!owner) {
		goto exit_fail;
	}
	ClassDB::get_property(owner, fn->_global_names_ptr[ZV_CODE(1)], *dst);
	ZV_CHECK_STOP();
	pc += 3;
	ZV_DISPATCH();
}

l_OPC_COPY : {
	ZV_GET(dst, 1);
	ZV_GET(src, 2);
	copy_value(*dst, *src);
	pc += 3;
	ZV_DISPATCH();
}

l_OPC_COPY_TRUE : {
	ZV_GET(dst, 1);
	set_result(*dst, true);
	pc += 2;
	ZV_DISPATCH();
}

l_OPC_COPY_FALSE : {
	ZV_GET(dst, 1);
	set_result(*dst, false);
	pc += 2;
	ZV_DISPATCH();
}

l_OPC_COPY_TYPED_BUILTIN : {
	ZV_GET(dst, 2);
	ZV_GET(src, 3);
	const Variant::Type type = Variant::Type(ZV_CODE(1));
	if (src->get_type() == type) {
		*dst = *src;
	} else if (unlikely(!zvscript_implicit_conversion_allowed(src->get_type(), type))) {
		// A value the parser would have refused, had its type been known there: the
		// strict construction would make some value of it (text to a number gives 0),
		// and the wrong value would be kept without a word.
		report_script_error(fn, line, "The assigned value's type (" + Variant::get_type_name(src->get_type()) +
						") doesn't match the variable's type (" + Variant::get_type_name(type) + ").");
		goto exit_fail;
	} else {
		Variant::CallError cerr;
		const Variant *arg = src;
		*dst = zvscript_construct(type, &arg, 1, cerr);
	}
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_COPY_TYPED_NATIVE:
l_OPC_COPY_TYPED_SCRIPT : {
	ZV_GET(dst, 2);
	ZV_GET(src, 3);
	*dst = *src;
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_CAST_BUILTIN : {
	ZV_GET(src, 2);
	ZV_GET(dst, 3);
	Variant::CallError cerr;
	const Variant *arg = src;
	*dst = zvscript_construct(Variant::Type(ZV_CODE(1)), &arg, 1, cerr);
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_CAST_NATIVE : {
	ZV_GET(type, 1);
	ZV_GET(src, 2);
	ZV_GET(dst, 3);
	Object *obj = src->get_type() == Variant::OBJECT ? src->get_validated_object() : nullptr;
	ZVScriptNativeClass *nc = Object::cast_to<ZVScriptNativeClass>(type->get_validated_object());
	if (obj && nc && !ClassDB::is_parent_class(obj->class_name_ref(), nc->get_name())) {
		*dst = Variant();
	} else {
		*dst = *src;
	}
	pc += 4;
	ZV_DISPATCH();
}

l_OPC_CAST_SCRIPT : {
	ZV_GET(type, 1);
	ZV_GET(src, 2);
	ZV_GET(dst, 3);
	Object *obj = src->get_type() == Variant::OBJECT ? src->get_validated_object() : nullptr;
	Script *target = Object::cast_to<Script>(type->get_validated_object());
	bool fits = false;
	if (obj && target && obj->get_script_instance()) {
		fits = script_derives_from(Object::cast_to<Script>(obj->get_script_instance()->get_script().get()), target);
	}
	if (fits) {
		*dst = *src;
	} else {
		*dst = Variant();
	}
	pc += 4;
	ZV_DISPATCH();
}

l_CONSTRUCT_VECTOR_S : {
	// A vector of numbers built as the plain handler builds it, from decoded operands;
	// any other value goes to the plain handler, which reads the same instruction.
	const int argc = pc[2];
	float c[3];
	int numbers = 0;
	for (; numbers < argc; numbers++) {
		const Variant &v = *ZV_ARG(3 + numbers);
		if (v.get_type() == Variant::REAL) {
			c[numbers] = float(zvscript_real_of(v));
		} else if (v.get_type() == Variant::INT) {
			c[numbers] = float(zvscript_int_of(v));
		} else {
			break;
		}
	}
	if (unlikely(numbers != argc)) {
		goto l_OPC_CONSTRUCT_BUILTIN;
	}
	store_number_vector(ZV_S(3 + argc), argc, c);
	pc += 4 + argc;
	ZV_DISPATCH();
}

l_OPC_CONSTRUCT_BUILTIN : {
	const Variant::Type type = Variant::Type(ZV_CODE(1));
	const int argc = ZV_CODE(2);
	for (int i = 0; i < argc; i++) {
		ZV_GET(v, 3 + i);
		ZV_CALL_ARGS[i] = v;
	}
	ZV_GET(dst, 3 + argc);
	// Vectors of numbers (range(a, b) and range(a, b, c) over values known only at run time
	// among them): each component as the value layer's float conversion gives it.
	if ((type == Variant::VECTOR2 && argc == 2) || (type == Variant::VECTOR3 && argc == 3)) {
		const Variant *const *args = ZV_CALL_ARGS;
		float c[3];
		int numbers = 0;
		for (; numbers < argc; numbers++) {
			const Variant &v = *args[numbers];
			if (v.get_type() == Variant::INT) {
				c[numbers] = float(zvscript_int_of(v));
			} else if (v.get_type() == Variant::REAL) {
				c[numbers] = float(zvscript_real_of(v));
			} else {
				break;
			}
		}
		if (numbers == argc) {
			store_number_vector(dst, argc, c);
			pc += 4 + argc;
			ZV_DISPATCH();
		}
	}
	Variant::CallError cerr;
	*dst = zvscript_construct(type, const_cast<const Variant **>(ZV_CALL_ARGS), argc, cerr);
	pc += 4 + argc;
	ZV_DISPATCH();
}

l_OPC_MAKE_ARRAY : {
	const int argc = ZV_CODE(1);
	{
		Array array;
		array.resize(argc);
		for (int i = 0; i < argc; i++) {
			ZV_GET(v, 2 + i);
			array[i] = *v;
		}
		ZV_GET(dst, 2 + argc);
		*dst = array;
	}
	pc += 3 + argc;
	ZV_DISPATCH();
}

l_OPC_MAKE_DICTIONARY : {
	const int argc = ZV_CODE(1);
	{
		Dictionary dict;
		for (int i = 0; i < argc; i++) {
			ZV_GET(k, 2 + i * 2);
			ZV_GET(v, 3 + i * 2);
			dict[*k] = *v;
		}
		ZV_GET(dst, 2 + argc * 2);
		*dst = dict;
	}
	pc += 3 + argc * 2;
	ZV_DISPATCH();
}

// The class made_class of this language made with new() from a site whose arguments
// m_arg(i) are read where the callee's slots are filled, and whose result goes to the stack
// slot m_result (null: none): the initializer runs in this loop as a call on the new
// instance, and the call's result is then the new object. Any other case goes on after
// the block.
#define ZV_CONSTRUCT(m_argc, m_arg)                                                    \
	{                                                                                  \
		ZV_INLINE_RECORD(call, sizeof(InstanceSwitch), f, m_argc, result, sw, m_arg)   \
		sw->construct = true;                                                          \
		ZV_SWITCH_INSTANCE(sw, made, made_class, &sw->made)                            \
		ZV_INLINE_RUN(call, f, f->get_entry())                                         \
	}
#define ZV_CONSTRUCT_IN_LOOP(m_argc, m_arg, m_result)                                                                 \
	{                                                                                                                 \
		ZVScriptFunction *f = made_class->initializer;                                                                \
		if (made_class->_initializes_in_caller(m_argc) && frame_depth < max_call_depth.load(std::memory_order_relaxed) && \
				ZV_RUNS_IN_LOOP(f->_inline_frame_bytes + sizeof(InstanceSwitch))) {                                   \
			InlineCall *call = reinterpret_cast<InlineCall *>(value_stack_top);                                       \
			InstanceSwitch *sw = reinterpret_cast<InstanceSwitch *>(call + 1);                                        \
			new (&sw->made) Variant();                                                                                \
			ZVScriptInstance *made = made_class->_instance_to_initialize(sw->made);                                   \
			if (likely(made)) {                                                                                       \
				Variant *result = (m_result);                                                                         \
				/* The common counts are set up with their words at known places. */                                  \
				switch (m_argc) {                                                                                     \
					case 0:                                                                                           \
						ZV_CONSTRUCT(0, m_arg)                                                                        \
					case 1:                                                                                           \
						ZV_CONSTRUCT(1, m_arg)                                                                        \
					case 2:                                                                                           \
						ZV_CONSTRUCT(2, m_arg)                                                                        \
					default:                                                                                          \
						ZV_CONSTRUCT(m_argc, m_arg)                                                                   \
				}                                                                                                     \
			}                                                                                                         \
			sw->made.~Variant();                                                                                      \
		}                                                                                                             \
	}
l_CONSTRUCT : {
	// new() on a class constant, the arguments and the destination decoded: the site's
	// cache holds the constant the name finds for the running class, learned with the
	// method's name. Anything but a class made in this loop is the plain handler's.
	ZVScriptCallCache *cache = fn->_call_caches_ptr + pc[3];
	const Variant *constant = nullptr;
	if (unlikely(!cached_constant(cache, ops.run_script, constant))) {
		constant = find_construct_constant(cache, ops.run_script, fn, uint32_t(pc[2]) & ADDRESS_INDEX_MASK, ZV_CODE(3),
				language->method_names.new_);
	}
	if (likely(constant != nullptr)) {
		ZVScript *made_class = class_to_make(*constant);
		if (likely(made_class != nullptr)) {
			const int argc = pc[1];
			ZV_CONSTRUCT_IN_LOOP(argc, ZV_ARG_DECODED, ZV_S(4 + argc))
		}
	}
	goto l_OPC_CALL_METHOD_RESULT;
}

l_OPC_CALL_METHOD:
l_OPC_CALL_METHOD_RESULT : {
	const bool want_result = ZV_CODE(0) == OPC_CALL_METHOD_RESULT;
	const int argc = ZV_CODE(1);
	ZV_GET(base, 2);
	const StringName &method = fn->_global_names_ptr[ZV_CODE(3)];
	for (int i = 0; i < argc; i++) {
		ZV_GET(v, 4 + i);
		ZV_CALL_ARGS[i] = v;
	}
	if (base->get_type() == Variant::OBJECT && method == language->method_names.new_) {
		const uint32_t dst_mode = want_result ? uint32_t(ZV_CODE(4 + argc)) >> ADDRESS_MODE_SHIFT : uint32_t(ADDRESS_TEMPORARY);
		ZVScript *made_class = class_to_make(*base);
		if (made_class && dst_mode - ADDRESS_TEMPORARY <= ADDRESS_LOCAL_VARIABLE - ADDRESS_TEMPORARY) {
			ZV_CONSTRUCT_IN_LOOP(argc, ZV_ARG_TAKEN,
					want_result ? reinterpret_cast<Variant *>(stack_bytes) + (uint32_t(ZV_CODE(4 + argc)) & ADDRESS_INDEX_MASK) : nullptr)
		}
	}
#undef ZV_CONSTRUCT_IN_LOOP
#undef ZV_CONSTRUCT
	Variant::CallError cerr;
	// A call on self needs no look-up of the object: the running instance holds it.
	ZVScriptInstance *known = ZV_CODE(2) == ADDRESS_SELF ? ops.instance : nullptr;
	const uint32_t base_mode = uint32_t(ZV_CODE(2)) >> ADDRESS_MODE_SHIFT;
	const bool base_stable = base_mode == ADDRESS_SELF || base_mode == ADDRESS_TEMPORARY || base_mode == ADDRESS_LOCAL_VARIABLE;
	if (want_result) {
		const int32_t dst_address = ZV_CODE(4 + argc);
		ZV_GET(dst, 4 + argc);
		if (uint32_t(dst_address >> ADDRESS_MODE_SHIFT) - ADDRESS_TEMPORARY <= ADDRESS_LOCAL_VARIABLE - ADDRESS_TEMPORARY) {
			// A stack slot outlives anything the call may free: the result goes straight in.
			call_on_value(*base, known, base_stable, method, nullptr, const_cast<const Variant **>(ZV_CALL_ARGS), argc, dst, cerr);
			ZV_CHECK_STOP();
		} else {
			Variant result;
			call_on_value(*base, known, base_stable, method, nullptr, const_cast<const Variant **>(ZV_CALL_ARGS), argc, &result, cerr);
			ZV_CHECK_STOP();
			*dst = result;
		}
	} else {
		call_on_value(*base, known, base_stable, method, nullptr, const_cast<const Variant **>(ZV_CALL_ARGS), argc, nullptr, cerr);
		ZV_CHECK_STOP();
	}
	if (unlikely(cerr.error != Variant::CallError::CALL_OK)) {
		report_method_call_error(fn, line, method, *base, cerr, const_cast<const Variant **>(ZV_CALL_ARGS), argc);
	}
	pc += 5 + argc;
	ZV_DISPATCH();
}

l_MATH_CALL_S : {
	// The plain handler's square root, sine or cosine of a number, with the operands
	// decoded; anything else is the plain handler's.
	const Variant *x = ZV_S(3);
	if (likely(x->get_type() == Variant::REAL || x->get_type() == Variant::INT)) {
		const double v = x->get_type() == Variant::REAL ? zvscript_real_of(*x) : double(zvscript_int_of(*x));
		Variant *dst = ZV_S(4);
		const Variant::Type old_type = dst->get_type();
		const int func = pc[1];
		set_result(*dst, func == ZVScriptFunctions::MATH_SQRT ? std::sqrt(v) : func == ZVScriptFunctions::MATH_SIN ? std::sin(v) : std::cos(v));
		if (unlikely(old_type > Variant::REAL)) {
			ZV_CHECK_STOP();
		}
		pc += 5;
		ZV_DISPATCH();
	}
	goto l_OPC_CALL_BUILTIN_FUNC;
}

l_OPC_CALL_BUILTIN_FUNC : {
	const int func = ZV_CODE(1);
	const int argc = ZV_CODE(2);
	if (argc == 1 && (func == ZVScriptFunctions::MATH_SQRT || func == ZVScriptFunctions::MATH_SIN || func == ZVScriptFunctions::MATH_COS)) {
		// A number's square root, sine or cosine, as the built-in computes them.
		ZV_GET(x, 3);
		if (x->get_type() == Variant::REAL || x->get_type() == Variant::INT) {
			const double v = x->get_type() == Variant::REAL ? zvscript_real_of(*x) : double(zvscript_int_of(*x));
			ZV_GET(dst, 4);
			const Variant::Type old_type = dst->get_type();
			set_result(*dst, func == ZVScriptFunctions::MATH_SQRT ? std::sqrt(v) : func == ZVScriptFunctions::MATH_SIN ? std::sin(v) : std::cos(v));
			if (unlikely(old_type > Variant::REAL)) {
				ZV_CHECK_STOP();
			}
			pc += 5;
			ZV_DISPATCH();
		}
	}
	for (int i = 0; i < argc; i++) {
		ZV_GET(v, 3 + i);
		ZV_CALL_ARGS[i] = v;
	}
	ZV_GET(dst, 3 + argc);
	Variant::CallError cerr;
	{
		// The result is made apart (the arguments may lie in the destination), then moved
		// in: what the destination held is released as an assignment releases it.
		Variant result;
		ZVScriptFunctions::call(ZVScriptFunctions::Function(func), const_cast<const Variant **>(ZV_CALL_ARGS), argc, result, cerr);
		VariantWrite::move_value(*dst, result);
	}
	ZV_CHECK_STOP();
	if (unlikely(cerr.error != Variant::CallError::CALL_OK)) {
		String where = "built-in function '" + String(ZVScriptFunctions::get_func_name(ZVScriptFunctions::Function(func))) + "'";
		report_script_error(fn, line, get_call_error_text(cerr, where, const_cast<const Variant **>(ZV_CALL_ARGS), argc));
	}
	pc += 4 + argc;
	ZV_DISPATCH();
}

l_OPC_CALL_SUPER : {
	const StringName &method = fn->_global_names_ptr[ZV_CODE(1)];
	const int argc = ZV_CODE(2);
	for (int i = 0; i < argc; i++) {
		ZV_GET(v, 3 + i);
		ZV_CALL_ARGS[i] = v;
	}
	ZV_GET(dst, 3 + argc);
	if (unlikely(!ops.instance)) {
		if (!ops.gone) {
			report_script_error(fn, line, "Attempt to call the parent's function '" + String(method) + "' without an instance.");
		}
		goto exit_fail;
	}
	ZVScript *s = fn->script;
	ZVScriptFunction *found = nullptr;
	while (s->get_base()) {
		s = s->get_base();
		const Map<StringName, ZVScriptFunction *>::Element *E = s->get_member_functions().find(method);
		if (E) {
			found = E->get();
			break;
		}
	}
	Variant::CallError cerr;
	if (found) {
		Variant result = found->call(ops.instance, const_cast<const Variant **>(ZV_CALL_ARGS), argc, cerr);
		ZV_CHECK_STOP();
		*dst = result;
	} else if (method == language->method_names._init) {
		// A constructor always has a parent to chain to: the native one does nothing.
	} else if (s->get_native().is_valid()) {
		MethodBind *mb = ClassDB::get_method(s->get_native()->get_name(), method);
		if (mb) {
			Variant result = mb->call(ops.instance->owner, const_cast<const Variant **>(ZV_CALL_ARGS), argc, cerr);
			ZV_CHECK_STOP();
			*dst = result;
		} else {
			cerr.error = Variant::CallError::CALL_INVALID_METHOD;
		}
	} else {
		cerr.error = Variant::CallError::CALL_INVALID_METHOD;
	}
	if (cerr.error != Variant::CallError::CALL_OK) {
		report_script_error(fn, line,
				get_call_error_text(cerr, "function '" + String(method) + "' in the parent class", const_cast<const Variant **>(ZV_CALL_ARGS), argc));
		goto exit_fail;
	}
	pc += 4 + argc;
	ZV_DISPATCH();
}

l_OPC_YIELD:
l_OPC_YIELD_SIGNAL : {
	const bool on_signal = ZV_CODE(0) == OPC_YIELD_SIGNAL;
	Object *signal_object = nullptr;
	StringName signal_name;
	if (on_signal) {
		ZV_GET(obj_value, 1);
		ZV_GET(sig_value, 2);
		signal_object = obj_value->get_type() == Variant::OBJECT ? obj_value->get_validated_object() : nullptr;
		if (!signal_object) {
			report_script_error(fn, line, "First argument of yield() is not an object.");
			goto exit_fail;
		}
		signal_name = StringName(String(*sig_value));
	}
	Ref<ZVScriptFunctionState> gs;
	gs.create_new();
	ZVScriptCallState &st = gs->state;
	size_t frame_bytes = size_t(fn->stack_size) * sizeof(Variant) + size_t(fn->call_size) * sizeof(Variant *);
	st.stack.resize(int(frame_bytes));
	Variant *saved = frame_bytes ? reinterpret_cast<Variant *>(st.stack.ptrw()) : nullptr;
	for (int i = 0; i < fn->stack_size; i++) {
		new (&saved[i]) Variant(stack[i]);
	}
	st.stack_size = fn->stack_size;
	st.self = *ops.self_ptr;
	st.alloca_size = uint32_t(frame_bytes);
	st.ip = int(pc - fn->_decoded_ptr) + (on_signal ? 3 : 1);
	st.line = line;
	st.script = fn->script;
	st.defarg = defarg;
	gs->function = fn;
	{
		std::lock_guard<const ZVScriptLanguageLock> lock(language->lock);
		fn->script->pending_function_states.add(&gs->scripts_list);
		if (ops.instance) {
			st.instance = ops.instance;
			ops.instance->pending_function_states.add(&gs->instances_list);
		} else {
			st.instance = nullptr;
		}
	}
	retvalue = gs;
	if (on_signal) {
		Vector<Variant> binds;
		binds.push_back(gs);
		signal_object->connect(signal_name, gs.ptr(), StringName("_signal_callback"), binds, Object::CONNECT_ONESHOT);
	}
	goto exit;
}

l_OPC_YIELD_RESULT : {
	ZV_GET(dst, 1);
	if (unlikely(!p_state)) {
		report_script_error(fn, line, "A yield result without a resumed call.");
		goto exit_fail;
	}
	*dst = p_state->result;
	pc += 2;
	ZV_DISPATCH();
}

l_OPC_JUMP : {
	pc = fn->_decoded_ptr + ZV_CODE(1);
	ZV_DISPATCH();
}

l_OPC_JUMP_IF_TRUE : {
	ZV_GET(test, 1);
	if (test->get_type() == Variant::BOOL ? VariantPayload<Variant::BOOL>::get(*test) : test->truth_value()) {
		pc = fn->_decoded_ptr + ZV_CODE(2);
	} else {
		pc += 3;
	}
	ZV_DISPATCH();
}

l_OPC_JUMP_IF_FALSE : {
	ZV_GET(test, 1);
	if (!(test->get_type() == Variant::BOOL ? VariantPayload<Variant::BOOL>::get(*test) : test->truth_value())) {
		pc = fn->_decoded_ptr + ZV_CODE(2);
	} else {
		pc += 3;
	}
	ZV_DISPATCH();
}

l_OPC_JUMP_DEFAULT_ARGS : {
	// A call run in this loop omitted what its call instruction did not pass; defarg is the
	// native call's.
	const int omitted = inline_call ? fn->argument_count - inline_call->argc : defarg;
	pc = fn->_default_arg_ptr ? fn->_decoded_ptr + fn->_default_arg_ptr[omitted] : pc + 1;
	ZV_DISPATCH();
}

l_OPC_RETURN : {
	ZV_GET(value, 1);
	set_return(retvalue, *value);
	goto exit;
}

l_ITER_S : {
	// A step of a loop over a count, a range or an array whose counter and loop variable
	// hold nothing to release, as the plain handler takes it; every other case is the
	// plain handler's, which reads the same instruction from the code.
	const bool begin = *pc == HANDLER_ITER_BEGIN_S;
	Variant *counter = ZV_S(1);
	const Variant *container = ZV_S(2);
	Variant *iterator = ZV_S(4);
	const Variant::Type counter_type = counter->get_type();
	if (likely((uint32_t(counter_type) | uint32_t(iterator->get_type())) <= uint32_t(Variant::REAL) &&
				(begin || counter_type == Variant::INT))) {
		int64_t next;
		bool more;
		switch (container->get_type()) {
			case Variant::INT:
				next = begin ? 0 : zvscript_int_of(*counter) + 1;
				more = next < zvscript_int_of(*container);
				if (!more && begin) {
					set_result(*counter, int64_t(0));
				}
				break;
			case Variant::VECTOR2: {
				const Vector2 &range = VariantPayload<Variant::VECTOR2>::get(*container);
				const int64_t to = VariantRange::bound(range.y);
				next = begin ? VariantRange::bound(range.x) : 0;
				more = begin ? next < to : !__builtin_add_overflow(zvscript_int_of(*counter), int64_t(1), &next) && next < to;
				if (!more && begin) {
					set_result(*counter, next);
				}
			} break;
			case Variant::ARRAY: {
				const Array &a = VariantPayload<Variant::ARRAY>::get(*container);
				next = begin ? 0 : int64_t(int32_t(zvscript_int_of(*counter))) + 1;
				more = next < ArrayElements::size(a);
				if (more) {
					const Variant &element = ArrayElements::get(a, int(next));
					if (unlikely(uint32_t(element.get_type()) > uint32_t(Variant::REAL))) {
						// The loop variable takes a counted value: the plain handler's, whose
						// store is followed by its checks.
						goto l_OPC_ITER_NEXT;
					}
					set_result(*counter, next);
					copy_value(*iterator, element);
					pc += 5;
					ZV_DISPATCH();
				}
			} break;
			default:
				goto l_OPC_ITER_NEXT;
		}
		if (!more) {
			pc += pc[3];
			ZV_DISPATCH();
		}
		set_result(*counter, next);
		set_result(*iterator, next);
		pc += 5;
		ZV_DISPATCH();
	}
	if (container->get_type() == Variant::ARRAY && uint32_t(counter_type) <= uint32_t(Variant::REAL) &&
			(begin || counter_type == Variant::INT)) {
		// The elements of an array where the loop variable holds a counted value (the last
		// element, an instance of a class): the plain handler's steps, with the store
		// followed by its checks.
		const Array &a = VariantPayload<Variant::ARRAY>::get(*container);
		const int64_t next = begin ? 0 : int64_t(int32_t(zvscript_int_of(*counter))) + 1;
		if (next >= ArrayElements::size(a)) {
			pc += pc[3];
			ZV_DISPATCH();
		}
		set_result(*counter, next);
		copy_value(*iterator, ArrayElements::get(a, int(next)));
		ZV_CHECK_STOP();
		pc += 5;
		ZV_DISPATCH();
	}
	goto l_OPC_ITER_NEXT;
}

l_OPC_ITER_BEGIN:
l_OPC_ITER_NEXT : {
	const bool begin = ZV_CODE(0) == OPC_ITER_BEGIN;
	ZV_GET(counter, 1);
	ZV_GET(container, 2);
	ZV_GET(iterator, 4);
	if (container->get_type() == Variant::OBJECT && !container->get_validated_object()) {
		report_script_error(fn, line, "Unable to iterate over a null or freed object.");
		goto exit_fail;
	}
	if (container->get_type() == Variant::INT && (begin || counter->get_type() == Variant::INT)) {
		// A count: the counter runs from 0 to below the number.
		const int64_t n = zvscript_int_of(*container);
		const int64_t c = begin ? 0 : zvscript_int_of(*counter) + 1;
		if (c >= n) {
			if (begin) {
				*counter = int64_t(0);
			}
			pc = fn->_decoded_ptr + ZV_CODE(3);
			ZV_DISPATCH();
		}
		*counter = c;
		*iterator = c;
		pc += 5;
		ZV_DISPATCH();
	}
	if (container->get_type() == Variant::VECTOR2 && (begin || counter->get_type() == Variant::INT)) {
		// range(from, to): the counter starts at from (written even when the range is
		// empty) and steps by one below to, as the value layer's iteration goes.
		const Vector2 &range = VariantPayload<Variant::VECTOR2>::get(*container);
		const int64_t to = VariantRange::bound(range.y);
		int64_t c = begin ? VariantRange::bound(range.x) : 0;
		const bool more = begin ? c < to : !__builtin_add_overflow(zvscript_int_of(*counter), int64_t(1), &c) && c < to;
		// A write over a value that releases something is followed by the check the general
		// path makes after it.
		if (begin || more) {
			const bool plain = uint32_t(counter->get_type()) <= uint32_t(Variant::REAL);
			set_result(*counter, c);
			if (unlikely(!plain)) {
				ZV_CHECK_STOP();
			}
		}
		if (more) {
			const bool plain = uint32_t(iterator->get_type()) <= uint32_t(Variant::REAL);
			set_result(*iterator, c);
			if (unlikely(!plain)) {
				ZV_CHECK_STOP();
			}
		}
		if (!more) {
			pc = fn->_decoded_ptr + ZV_CODE(3);
			ZV_DISPATCH();
		}
		pc += 5;
		ZV_DISPATCH();
	}
	if (container->get_type() == Variant::ARRAY && uint32_t(counter->get_type()) <= uint32_t(Variant::REAL) &&
			(begin || counter->get_type() == Variant::INT)) {
		// The elements of an array by their int position, as the value layer steps through
		// them (a 32-bit position); a counter with nothing to release is written in place.
		const Array &a = VariantPayload<Variant::ARRAY>::get(*container);
		const int64_t size = ArrayElements::size(a);
		const int64_t next = begin ? 0 : int64_t(int32_t(zvscript_int_of(*counter))) + 1;
		if (next >= size) {
			pc = fn->_decoded_ptr + ZV_CODE(3);
			ZV_DISPATCH();
		}
		set_result(*counter, next);
		const Variant &element = ArrayElements::get(a, int(next));
		if (likely((uint32_t(iterator->get_type()) | uint32_t(element.get_type())) <= uint32_t(Variant::REAL))) {
			copy_value(*iterator, element);
		} else {
			*iterator = element;
			ZV_CHECK_STOP();
		}
		pc += 5;
		ZV_DISPATCH();
	}
	bool valid;
	bool more = begin ? container->iter_init(*counter, valid) : container->iter_next(*counter, valid);
	ZV_CHECK_STOP();
	if (!valid || !more) {
		pc = fn->_decoded_ptr + ZV_CODE(3);
		ZV_DISPATCH();
	}
	{
		Variant element = container->iter_get(*counter, valid);
		*iterator = element;
	}
	ZV_CHECK_STOP();
	pc += 5;
	ZV_DISPATCH();
}

l_OPC_ASSERT : {
	pc += 3;
	ZV_DISPATCH();
}

l_OPC_BREAKPOINT : {
	pc += 1;
	ZV_DISPATCH();
}

l_OPC_LINE : {
	line = pc[1];
	pc += 2;
	if (unlikely(ScriptDebugger::get_singleton() != nullptr)) {
		guard.debug_line = line;
		debugger_line_hook(fn->source, line);
	}
	ZV_DISPATCH();
}

l_OPC_CALL_SELF:
l_OPC_END : {
	goto exit;
}

exit_fail:
	retvalue = Variant();

exit:
	if (inline_call) {
		// A call run in this loop returns: its slots go, then its caller resumes at the call
		// with the result in the call's destination, as after a native call.
		const bool plain = destroy_slots(reinterpret_cast<Variant *>(stack_bytes), fn->stack_size);
		InlineCall *call = inline_call;
		ZV_INLINE_POP(call)
		if (call->switched) {
			// Back to the caller's instance, as it was left or as its going away left it.
			// What the callee's frame held goes as a native call's would at its end.
			InstanceSwitch *sw = call->switched;
			frame_top = sw->frame.prev;
			frame_top->ops = &ops;
			ops = sw->saved_ops;
			sw->saved_ops.~SlowOperands();
			sw->frame.~ZVScriptFrame();
			sw->class_value.~Variant();
			if (sw->construct) {
				clear_value(retvalue);
				// The new object's hold passes to the destination (a stack slot, outside the
				// object) as it is.
				if (call->result) {
					VariantWrite::move_value(*call->result, sw->made);
				}
				sw->made.~Variant();
			} else if (call->result) {
				copy_value(*call->result, retvalue);
			}
			clear_value(retvalue);
			// The caller's view waited in the record its frame pointed at, where an end of its
			// instance or a move of its member table meanwhile left their mark: only the stop
			// is left to see.
			if (unlikely(frame_top->stop)) {
				goto exit_fail;
			}
			ZV_DISPATCH();
		}
		if (!call->result) {
			// A result not kept goes as the native call's does.
			if (likely(plain && uint32_t(retvalue.get_type()) <= uint32_t(Variant::REAL))) {
				VariantWrite::construct_nil(&retvalue);
				if (unlikely(frame_top->stop)) {
					goto exit_fail;
				}
			} else {
				retvalue = Variant();
				ZV_CHECK_STOP();
			}
			ZV_DISPATCH();
		}
		{
			Variant *dst = call->result;
			if (likely(plain && (uint32_t(dst->get_type()) | uint32_t(retvalue.get_type())) <= uint32_t(Variant::REAL))) {
				copy_value(*dst, retvalue);
				VariantWrite::construct_nil(&retvalue);
				// The callee shared this instance and took the member table and the self
				// call class again after its own calls out; with no destructor run since,
				// only the stop is left to see.
				if (unlikely(frame_top->stop)) {
					goto exit_fail;
				}
			} else {
				copy_value(*dst, retvalue);
				retvalue = Variant();
				ZV_CHECK_STOP();
			}
		}
		ZV_DISPATCH();
	}
	if (p_state) {
		for (int i = 0; i < p_state->stack_size; i++) {
			stack[i].~Variant();
		}
		p_state->stack_size = 0;
	} else {
		destroy_slots(reinterpret_cast<Variant *>(stack_bytes), fn->stack_size);
	}
	if (unlikely(guard.frame.stop)) {
		// Stopped where no call out came after (a released value freed the instance): the
		// call still ends with null.
		retvalue = Variant();
	}
	if (unlikely(guard.debug_level)) {
		debugger_exit_call();
	}
	return retvalue;

// Placed after the way out: only the dispatch reaches them.
// The read as above of a number into a temporary, then the comparison that follows on it
// (its a is the temporary, its words follow the read's), as its own handler runs it; a
// line marker after the pair is passed as that handler passes it. Any other case of the
// read goes to the read's handler, any other of the comparison to the comparison's.
#define ZV_GET_INDEXED_COMPARE_BODY(m_name)                                                                   \
	l_GET_INDEXED_COMPARE_##m_name : {                                                                        \
		char *zv_frame = stack_bytes;                                                                         \
		__asm__("" : "+r"(zv_frame));                                                                         \
		const Variant *container = reinterpret_cast<const Variant *>(zv_frame + pc[1]);                       \
		const Variant *key = reinterpret_cast<const Variant *>(zv_frame + pc[2]);                             \
		if (likely(container->get_type() == Variant::ARRAY && key->get_type() == Variant::INT)) {             \
			const Array &a = VariantPayload<Variant::ARRAY>::get(*container);                                 \
			const int64_t index = zvscript_int_of(*key);                                                      \
			if (likely(uint64_t(index) < uint64_t(ArrayElements::size(a)))) {                                \
				Variant *dst = reinterpret_cast<Variant *>(zv_frame + pc[3]);                                 \
				const Variant &element = ArrayElements::get(a, int(index));                                   \
				if (likely((uint32_t(dst->get_type()) | uint32_t(element.get_type())) <= uint32_t(Variant::REAL))) { \
					VariantWrite::copy_number(*dst, element);                                                 \
					/* b is read after the store: it may be the temporary itself. */                         \
					bool zv_true;                                                                             \
					if (likely(fast_comparison(Variant::OP_##m_name, *dst,                                    \
								*reinterpret_cast<const Variant *>(zv_frame + pc[7]), zv_true))) {          \
						set_result(*reinterpret_cast<Variant *>(zv_frame + pc[8]), zv_true);                 \
						pc += zv_true ? 12 : 9 + pc[11];                                                      \
						ZV_AT_LINE()                                                                          \
						ZV_DISPATCH();                                                                        \
					}                                                                                         \
					pc += 4;                                                                                  \
					ZV_DISPATCH();                                                                            \
				}                                                                                             \
			}                                                                                                 \
		}                                                                                                     \
		goto l_GET_INDEXED_SS;                                                                                \
	}
	ZV_GET_INDEXED_COMPARE_BODY(EQUAL)
	ZV_GET_INDEXED_COMPARE_BODY(NOT_EQUAL)
	ZV_GET_INDEXED_COMPARE_BODY(LESS)
	ZV_GET_INDEXED_COMPARE_BODY(LESS_EQUAL)
	ZV_GET_INDEXED_COMPARE_BODY(GREATER)
	ZV_GET_INDEXED_COMPARE_BODY(GREATER_EQUAL)
#undef ZV_GET_INDEXED_COMPARE_BODY

// The read and comparison as above, then, while the test passes, the loop body's step of
// the key and the jump back, all as their handlers run them, round after round: the
// element read into the temporary, the comparison's result into its slot, the key and the
// constant's sum or difference into its slot and from there into the key, and the line
// markers passed. The rounds run here while the key is an int inside the array, the
// element a number and the three slots written hold nothing to release (they then hold
// numbers only: no release can run, and neither the array nor the key changes but by
// these stores). A round that the handlers would run otherwise leaves at the instruction
// it has reached, to that instruction's handler; so does the first while a debugger needs
// the line hooks.
#define ZV_GET_INDEXED_SCAN_BODY(m_name, m_step)                                                                \
	l_GET_INDEXED_SCAN_##m_name##_##m_step : {                                                                  \
		char *zv_frame = stack_bytes;                                                                           \
		__asm__("" : "+r"(zv_frame));                                                                           \
		const Variant *container = reinterpret_cast<const Variant *>(zv_frame + pc[1]);                         \
		Variant *key = reinterpret_cast<Variant *>(zv_frame + pc[2]);                                           \
		Variant *dst = reinterpret_cast<Variant *>(zv_frame + pc[3]);                                           \
		const Variant *b = reinterpret_cast<const Variant *>(zv_frame + pc[7]);                                 \
		Variant *test = reinterpret_cast<Variant *>(zv_frame + pc[8]);                                          \
		/* The step's words: past the test and the line marker, if any. */                                     \
		const int32_t *step = pc + 12;                                                                          \
		int32_t round_line = line;                                                                              \
		if (*step == OPC_LINE) {                                                                                \
			round_line = step[1];                                                                               \
			step += 2;                                                                                          \
		}                                                                                                       \
		const Variant *constant = reinterpret_cast<const Variant *>(reinterpret_cast<const char *>(step) + step[3]); \
		Variant *sum = reinterpret_cast<Variant *>(zv_frame + step[4]);                                         \
		/* The jump back, and the line marker it passes, if any. */                                             \
		const int32_t *back = step + 8 + step[9];                                                               \
		if (*back == OPC_LINE) {                                                                                \
			round_line = back[1];                                                                               \
		}                                                                                                       \
		if (unlikely(container->get_type() != Variant::ARRAY || key->get_type() != Variant::INT ||              \
					constant->get_type() != Variant::INT ||                                                     \
					(uint32_t(dst->get_type()) | uint32_t(test->get_type()) | uint32_t(sum->get_type())) >        \
							uint32_t(Variant::REAL) ||                                                          \
					ScriptDebugger::get_singleton() != nullptr)) {                                              \
			goto l_GET_INDEXED_COMPARE_##m_name;                                                                \
		}                                                                                                       \
		const Array &a = VariantPayload<Variant::ARRAY>::get(*container);                                       \
		const uint64_t size = uint64_t(ArrayElements::size(a));                                                 \
		const Variant *elements = size ? &ArrayElements::get(a, 0) : nullptr;                                   \
		const int64_t by = zvscript_int_of(*constant);                                                          \
		int64_t index = zvscript_int_of(*key);                                                                  \
		for (;;) {                                                                                              \
			if (unlikely(uint64_t(index) >= size)) {                                                            \
				goto l_GET_INDEXED_SS;                                                                          \
			}                                                                                                   \
			const Variant &element = elements[index];                                                           \
			if (unlikely(uint32_t(element.get_type()) > uint32_t(Variant::REAL))) {                             \
				goto l_GET_INDEXED_SS;                                                                          \
			}                                                                                                   \
			VariantWrite::copy_number(*dst, element);                                                           \
			/* b is read after the store: it may be the temporary itself. */                                   \
			bool zv_true;                                                                                       \
			if (unlikely(!fast_comparison(Variant::OP_##m_name, *dst, *b, zv_true))) {                          \
				pc += 4;                                                                                        \
				ZV_DISPATCH();                                                                                  \
			}                                                                                                   \
			new (test) Variant(zv_true);                                                                        \
			if (!zv_true) {                                                                                     \
				pc += 9 + pc[11];                                                                               \
				ZV_AT_LINE()                                                                                    \
				/* The loop's way out is often a jump on to the next statement. */                             \
				if (*pc == HANDLER_JUMP) {                                                                      \
					pc += pc[1];                                                                                \
					ZV_AT_LINE()                                                                                \
				}                                                                                               \
				ZV_DISPATCH();                                                                                  \
			}                                                                                                   \
			/* No slot written since the key was read is the key. */                                           \
			index = ZV_SCAN_STEP_##m_step(index, by);                                                           \
			new (sum) Variant(index);                                                                           \
			VariantPayload<Variant::INT>::getw(*key) = index;                                                   \
			line = round_line;                                                                                  \
		}                                                                                                       \
	}
#define ZV_SCAN_STEP_ADD(m_a, m_b) int64_t(uint64_t(m_a) + uint64_t(m_b))
#define ZV_SCAN_STEP_SUBTRACT(m_a, m_b) int64_t(uint64_t(m_a) - uint64_t(m_b))
#define ZV_GET_INDEXED_SCAN_HANDLERS(m_name) \
	ZV_GET_INDEXED_SCAN_BODY(m_name, ADD)    \
	ZV_GET_INDEXED_SCAN_BODY(m_name, SUBTRACT)
	ZV_GET_INDEXED_SCAN_HANDLERS(EQUAL)
	ZV_GET_INDEXED_SCAN_HANDLERS(NOT_EQUAL)
	ZV_GET_INDEXED_SCAN_HANDLERS(LESS)
	ZV_GET_INDEXED_SCAN_HANDLERS(LESS_EQUAL)
	ZV_GET_INDEXED_SCAN_HANDLERS(GREATER)
	ZV_GET_INDEXED_SCAN_HANDLERS(GREATER_EQUAL)
	// The member updates, placed here so that the handlers before keep their places.
	ZV_MEMBER_UPDATE_HANDLERS(ADD, S)
	ZV_MEMBER_UPDATE_HANDLERS(ADD, K)
	ZV_MEMBER_UPDATE_HANDLERS(SUBTRACT, S)
	ZV_MEMBER_UPDATE_HANDLERS(SUBTRACT, K)
	ZV_MEMBER_UPDATE_HANDLERS(MULTIPLY, S)
	ZV_MEMBER_UPDATE_HANDLERS(MULTIPLY, K)
#undef ZV_GET_INDEXED_SCAN_HANDLERS
#undef ZV_GET_INDEXED_SCAN_BODY
#undef ZV_GET_INDEXED_SCAN_LABELS
#undef ZV_SCAN_STEP_ADD
#undef ZV_SCAN_STEP_SUBTRACT

#undef ZV_GET
#undef ZV_CHECK_STOP
#undef ZV_SELF_SCRIPT
#undef ZV_DISPATCH
#undef ZV_CODE
#undef ZV_CALL_ARGS
#undef ZV_S
#undef ZV_K
#undef ZV_ARG
#undef ZV_M
#undef ZV_M_TAKEN
#undef ZV_NAMED_CACHE
#undef ZV_INLINE_RECORD
#undef ZV_INLINE_RUN
#undef ZV_INLINE_POP
#undef ZV_RETURN_BODY
#undef ZV_RUNS_IN_LOOP
#undef ZV_SWITCH_INSTANCE
#undef ZV_ARG_DECODED
#undef ZV_ARG_TAKEN
#undef ZV_MEMBER_OPERATOR_LABELS
#undef ZV_OPERATOR_SET_NAMED_LABELS
#undef ZV_OPERATOR_SET_NAMED_HANDLERS
#undef ZV_GET_NAMED_OPERATOR_LABELS
#undef ZV_GET_NAMED_TAIL_LABELS
#undef ZV_MEMBER_OPERATOR_HANDLERS
#undef ZV_OPERATOR_COPY_LABELS
#undef ZV_MEMBER_OPERATOR_COPY_LABELS
#undef ZV_MEMBER_UPDATE_LABELS
#undef ZV_OPERATOR_COPY_HANDLERS
#undef ZV_OPERATOR_COPY_BODY
#undef ZV_OPERATOR_COPY_LINE_LABELS
#undef ZV_OPERATOR_COPY_JUMP_LABELS
#undef ZV_STEP_JUMP
#undef ZV_GET_INDEXED_BODY
#undef ZV_SET_INDEXED_BODY
#undef ZV_SET_NAMED_BODY
#undef ZV_COMPARE_JUMP_LINE_LABELS
#undef ZV_COMPARE_JUMP_BODY
#undef ZV_PAST_LINE
#undef ZV_STEP
#undef ZV_AT_LINE
#undef ZV_MEMBER_OPERATOR_COPY_HANDLERS
#undef ZV_MEMBER_UPDATE_HANDLERS
#undef ZV_OPERATOR_LABELS
#undef ZV_COMPARE_JUMP_LABELS
#undef ZV_OPERATOR_HANDLERS
#undef ZV_COMPARE_JUMP_HANDLERS
}

// ---- Suspended calls ----

ZVScriptFunctionState::ZVScriptFunctionState() :
		scripts_list(this), instances_list(this) {}

ZVScriptFunctionState::~ZVScriptFunctionState() {
	_clear_stack();
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	if (language) {
		std::lock_guard<const ZVScriptLanguageLock> lock(language->lock);
		scripts_list.remove_from_list();
		instances_list.remove_from_list();
	} else {
		scripts_list.remove_from_list();
		instances_list.remove_from_list();
	}
}

void ZVScriptFunctionState::_clear_stack() {
	if (state.stack_size) {
		Variant *stack = reinterpret_cast<Variant *>(state.stack.ptrw());
		for (int i = 0; i < state.stack_size; i++) {
			stack[i].~Variant();
		}
		state.stack_size = 0;
	}
}

bool ZVScriptFunctionState::is_valid(bool p_extended_check) const {
	if (!function) {
		return false;
	}
	if (!p_extended_check) {
		return true;
	}
	std::lock_guard<const ZVScriptLanguageLock> lock(ZVScriptLanguage::get_singleton()->lock);
	return scripts_list.in_list() && (!state.instance || instances_list.in_list());
}

Variant ZVScriptFunctionState::resume(const Variant &p_arg) {
	ERR_FAIL_COND_V_AT(FUNCTION_FILE, __LINE__, !function, Variant());
	{
		std::lock_guard<const ZVScriptLanguageLock> lock(ZVScriptLanguage::get_singleton()->lock);
		if (!scripts_list.in_list() || (state.instance && !instances_list.in_list())) {
			return Variant();
		}
		scripts_list.remove_from_list();
		instances_list.remove_from_list();
	}
	// Resuming may drop the last outside reference to this state (a signal binding).
	Ref<ZVScriptFunctionState> keep(this);
	state.result = p_arg;
	Variant::CallError err;
	Variant ret = function->call(nullptr, nullptr, 0, err, &state);

	bool completed = true;
	if (ret.get_type() == Variant::OBJECT) {
		ZVScriptFunctionState *next = Object::cast_to<ZVScriptFunctionState>(ret.get_validated_object());
		if (next && next->function == function) {
			completed = false;
			next->first_state = first_state.is_valid() ? first_state : Ref<ZVScriptFunctionState>(this);
		}
	}
	function = nullptr;
	state.result = Variant();
	if (completed) {
		if (first_state.is_valid()) {
			first_state->emit_signal("completed", ret);
		} else {
			emit_signal("completed", ret);
		}
	}
	return ret;
}

Variant ZVScriptFunctionState::_signal_callback(const Variant **p_args, int p_argc, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	if (p_argc == 0) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.detail = 1;
		return Variant();
	}
	Variant arg;
	if (p_argc == 2) {
		arg = *p_args[0];
	} else if (p_argc > 2) {
		Array extra;
		for (int i = 0; i < p_argc - 1; i++) {
			extra.push_back(*p_args[i]);
		}
		arg = extra;
	}
	Ref<ZVScriptFunctionState> self_state = Ref<ZVScriptFunctionState>::from_variant(*p_args[p_argc - 1]);
	if (self_state.is_null()) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = p_argc - 1;
		r_error.expected_type = Variant::OBJECT;
		return Variant();
	}
	return resume(arg);
}

void ZVScriptFunctionState::register_methods() {
	ClassDB::bind_method("resume", &ZVScriptFunctionState::resume, Variant());
	ClassDB::bind_method("is_valid", &ZVScriptFunctionState::is_valid, false);
	ClassDB::bind_vararg_method<ZVScriptFunctionState>("_signal_callback", &ZVScriptFunctionState::_signal_callback,
			MethodSignature("_signal_callback"));
	ClassDB::add_signal(get_class_static(),
			MethodSignature("completed", PropertyInfo(Variant::NIL, "result", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT)));
}
