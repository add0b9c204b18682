#ifndef ZARVO_OBJECT_H
#define ZARVO_OBJECT_H

// The root of every engine class, the descriptions of properties and methods, and
// ObjectDB, the registry of live objects.
//
// Every object gets a process-unique instance id from ObjectDB. Code that may outlive an
// object keeps that id and resolves it at the moment of use: a freed object's id never
// resolves again, since ids are not reused.
//
// Classes derived from Object declare themselves with ZARVO_CLASS (below), which gives
// each class level its own handlers for property writes, property reads, property lists
// and notifications and chains them through the levels:
// - writes ask the parent levels first, reads the most derived level first;
// - property lists and notifications run from the base down (from the most derived up
//   when reversed);
// - the script instance, when one is attached, always comes after the class levels.
// A level takes part with protected hooks of its own: _set, _get, _get_property_list
// and _notification, and a static register_methods that adds the class's members to the
// registry once, before anything reads them.

#include <atomic>
#include <type_traits>

#include "core/hash_map.h"
#include "core/list.h"
#include "core/object_id.h"
#include "core/ref_ptr.h"
#include "core/set.h"
#include "core/sorted_vector_map.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"
#include "core/dictionary.h"
#include "core/pool_arrays.h"

class Array;
class Reference;
class ScriptInstance;

enum PropertyHint : int {
	PROPERTY_HINT_NONE = 0,
	PROPERTY_HINT_RANGE,
	PROPERTY_HINT_EXP_RANGE,
	PROPERTY_HINT_ENUM,
	PROPERTY_HINT_EXP_EASING,
	PROPERTY_HINT_LENGTH,
	PROPERTY_HINT_SPRITE_FRAME,
	PROPERTY_HINT_KEY_ACCEL,
	PROPERTY_HINT_FLAGS,
	PROPERTY_HINT_LAYERS_2D_RENDER,
	PROPERTY_HINT_LAYERS_2D_PHYSICS,
	PROPERTY_HINT_LAYERS_3D_RENDER,
	PROPERTY_HINT_LAYERS_3D_PHYSICS,
	PROPERTY_HINT_FILE,
	PROPERTY_HINT_DIR,
	PROPERTY_HINT_GLOBAL_FILE,
	PROPERTY_HINT_GLOBAL_DIR,
	PROPERTY_HINT_RESOURCE_TYPE = 17,
	PROPERTY_HINT_MULTILINE_TEXT = 18,
	// A colour picked without its alpha channel.
	PROPERTY_HINT_COLOR_NO_ALPHA = 20,
	// The node types a node path may name, as class names separated by commas.
	PROPERTY_HINT_NODE_PATH_VALID_TYPES = 35,
};

enum PropertyUsageFlags : uint32_t {
	PROPERTY_USAGE_STORAGE = 1,
	PROPERTY_USAGE_EDITOR = 2,
	PROPERTY_USAGE_NETWORK = 4,
	PROPERTY_USAGE_EDITOR_HELPER = 8,
	PROPERTY_USAGE_CHECKABLE = 16,
	PROPERTY_USAGE_CHECKED = 32,
	PROPERTY_USAGE_INTERNATIONALIZED = 64,
	PROPERTY_USAGE_GROUP = 128,
	PROPERTY_USAGE_CATEGORY = 256,
	// Left out when a node is packed against the scene it was instanced from.
	PROPERTY_USAGE_NO_INSTANCE_STATE = 2048,
	PROPERTY_USAGE_RESTART_IF_CHANGED = 4096,
	PROPERTY_USAGE_SCRIPT_VARIABLE = 8192,
	// Saved even when its value is a null object.
	PROPERTY_USAGE_SAVE_WHEN_NULL = 16384,
	// A Nil type that stands for a value of any type.
	PROPERTY_USAGE_NIL_IS_VARIANT = 524288,
	PROPERTY_USAGE_INTERNAL = 1048576,
	// A resource made from other properties: saved as its own section, not searched.
	PROPERTY_USAGE_GENERATED_RESOURCE = 16777216,
	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK,
	PROPERTY_USAGE_NOEDITOR = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK,
};

enum MethodFlags : uint32_t {
	METHOD_FLAG_NORMAL = 1,
	METHOD_FLAG_EDITOR = 2,
	METHOD_FLAG_NOSCRIPT = 4,
	METHOD_FLAG_CONST = 8,
	METHOD_FLAG_REVERSE = 16,
	METHOD_FLAGS_DEFAULT = METHOD_FLAG_NORMAL,
};

// One property of an object, or a group or category marker in a property list.
struct PropertyInfo {
	Variant::Type type = Variant::NIL;
	String name;
	StringName class_name;
	PropertyHint hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	Dictionary to_dict() const;
	// Absent keys keep the defaults. The class name comes from its own key only.
	static PropertyInfo from_dict(const Dictionary &p_dict);

	PropertyInfo() {}
	// With the resource-type hint the class name is the hint text, whatever p_class_name says.
	PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE,
			const String &p_hint_string = String(), uint32_t p_usage = PROPERTY_USAGE_DEFAULT,
			const StringName &p_class_name = StringName());
};

// The dictionary form of each description, in list order.
Array convert_property_list(const List<PropertyInfo> *p_list);

// One method or signal. The default values are in declaration order.
struct MethodSignature {
	String name;
	PropertyInfo return_info;
	uint32_t flags = METHOD_FLAGS_DEFAULT;
	int32_t id = 0;
	List<PropertyInfo> arguments;
	Vector<Variant> default_arguments;

	Dictionary to_dict() const;
	// The id is not read back: it stays 0.
	static MethodSignature from_dict(const Dictionary &p_dict);

	MethodSignature() {}
	explicit MethodSignature(const String &p_name);
	MethodSignature(const String &p_name, const PropertyInfo &p_arg1);
	MethodSignature(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2);
	MethodSignature(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
			const PropertyInfo &p_arg3);
	MethodSignature(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
			const PropertyInfo &p_arg3, const PropertyInfo &p_arg4);
	MethodSignature(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1);
	MethodSignature(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1,
			const PropertyInfo &p_arg2);
};

// The class that declares a member function, for telling whether a class level has a
// hook of its own or inherits its parent's.
template <class M>
struct MemberOwner;
template <class C, class R, class... A>
struct MemberOwner<R (C::*)(A...)> {
	typedef C type;
};
template <class C, class R, class... A>
struct MemberOwner<R (C::*)(A...) const> {
	typedef C type;
};

#define ZARVO_DECLARES_OWN(m_class, m_member) \
	(std::is_same<typename MemberOwner<decltype(&m_class::m_member)>::type, m_class>::value)

void global_lock();
void global_unlock();

// Holds the engine's recursive global lock while a class enters the registry: the same
// lock the registration entry points hold, so an entry run from a new object's
// post-initialisation never interleaves with a registration or another thread's entry.
struct ClassEntryLock {
	ClassEntryLock() { global_lock(); }
	~ClassEntryLock() { global_unlock(); }
	ClassEntryLock(const ClassEntryLock &) = delete;
	ClassEntryLock &operator=(const ClassEntryLock &) = delete;
};

// The class-declaration pattern. Put it first in the body of every class derived from
// Object, with the class and its parent.
#define ZARVO_CLASS(m_class, m_inherits)                                                                         \
private:                                                                                                         \
	friend class ClassDB;                                                                                        \
	inline static std::atomic<bool> _class_initialized{ false };                                                 \
	/* The class registry's own name of the class, once registered: a copy costs no interning. */             \
	inline static std::atomic<const StringName *> _registered_class_name{ nullptr };                             \
                                                                                                                 \
public:                                                                                                          \
	typedef m_inherits inherited;                                                                                \
	typedef m_class own_class;                                                                                   \
	static const char *get_class_static() { return #m_class; }                                                   \
	static const char *get_parent_class_static() { return m_inherits::get_class_static(); }                      \
	static const void *get_class_tag_static() {                                                                  \
		static const char tag = 0;                                                                               \
		return &tag;                                                                                             \
	}                                                                                                            \
	String get_class() const override { return String(#m_class); }                                               \
	bool is_class(const String &p_class) const override {                                                        \
		return p_class == #m_class || m_inherits::is_class(p_class);                                             \
	}                                                                                                            \
	bool is_class_tag(const void *p_tag) const override {                                                        \
		return p_tag == get_class_tag_static() || m_inherits::is_class_tag(p_tag);                               \
	}                                                                                                            \
	const StringName *class_name_ptr() const override {                                                          \
		if (!_class_name_cache().filled()) {                                                                     \
			const StringName *registered = _registered_class_name.load(std::memory_order_acquire);               \
			/* The registry's own name is shared, not copied first: one count taken, not three. */               \
			if (registered) {                                                                                    \
				_class_name_cache().fill_once(*registered);                                                      \
			} else {                                                                                             \
				_class_name_cache().fill_once(StringName(StaticCString::create(#m_class)));                      \
			}                                                                                                    \
		}                                                                                                        \
		return &_class_name_cache();                                                                             \
	}                                                                                                            \
	/* Registers the class once, after its parent. */                                                            \
	static void register_class_entry() {                                                                         \
		if (_class_initialized.load(std::memory_order_acquire)) {                                                \
			return;                                                                                              \
		}                                                                                                        \
		/* First objects of a class made on several threads at once enter it once. */                            \
		ClassEntryLock entry_lock;                                                                               \
		if (_class_initialized.load(std::memory_order_relaxed)) {                                                \
			return;                                                                                              \
		}                                                                                                        \
		m_inherits::register_class_entry();                                                                      \
		/* The registry runs register_methods when the class's members are first asked for. A class */          \
		/* without register_methods of its own has nothing to add: its parent's runs for the parent. */          \
		Object::_add_class_to_registry(#m_class, m_inherits::get_class_static(), &_registered_class_name,        \
				&m_class::register_methods != &m_inherits::register_methods ? &m_class::register_methods : nullptr); \
		_class_initialized.store(true, std::memory_order_release);                                               \
	}                                                                                                            \
                                                                                                                 \
protected:                                                                                                       \
	void _register_class_entry() override { m_class::register_class_entry(); }                                   \
	bool dispatch_set(const StringName &p_name, const Variant &p_value) override {                               \
		if (m_inherits::dispatch_set(p_name, p_value)) {                                                         \
			return true;                                                                                         \
		}                                                                                                        \
		if constexpr (ZARVO_DECLARES_OWN(m_class, _set)) {                                                       \
			return m_class::_set(p_name, p_value);                                                               \
		}                                                                                                        \
		return false;                                                                                            \
	}                                                                                                            \
	bool dispatch_get(const StringName &p_name, Variant &r_ret) const override {                                 \
		if constexpr (ZARVO_DECLARES_OWN(m_class, _get)) {                                                       \
			if (m_class::_get(p_name, r_ret)) {                                                                  \
				return true;                                                                                     \
			}                                                                                                    \
		}                                                                                                        \
		return m_inherits::dispatch_get(p_name, r_ret);                                                          \
	}                                                                                                            \
	void dispatch_get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const override {                \
		if (!p_reversed) {                                                                                       \
			m_inherits::dispatch_get_property_list(p_list, p_reversed);                                          \
		}                                                                                                        \
		Object::_append_class_level_properties(#m_class, this, p_list);                                          \
		if constexpr (ZARVO_DECLARES_OWN(m_class, _get_property_list)) {                                         \
			m_class::_get_property_list(p_list);                                                                 \
		}                                                                                                        \
		if (p_reversed) {                                                                                        \
			m_inherits::dispatch_get_property_list(p_list, p_reversed);                                          \
		}                                                                                                        \
	}                                                                                                            \
	void dispatch_notification(int p_what, bool p_reversed) override {                                           \
		if constexpr (ZARVO_DECLARES_OWN(m_class, _notification)) {                                                 \
			/* A level that freed the object ends the walk: no later level reads it. */                                \
			const ObjectID self_id = get_instance_id();                                                                \
			const uint64_t destroyed = Object::destroyed_on_thread();                                                  \
			if (!p_reversed) {                                                                                         \
				m_inherits::dispatch_notification(p_what, p_reversed);                                                    \
				if (unlikely(Object::destroyed_on_thread() != destroyed) && !Object::is_instance_alive(self_id)) {        \
					return;                                                                                                  \
				}                                                                                                         \
			}                                                                                                          \
			m_class::_notification(p_what);                                                                            \
			if (p_reversed) {                                                                                          \
				if (unlikely(Object::destroyed_on_thread() != destroyed) && !Object::is_instance_alive(self_id)) {        \
					return;                                                                                                  \
				}                                                                                                         \
				m_inherits::dispatch_notification(p_what, p_reversed);                                                    \
			}                                                                                                          \
		} else {                                                                                                    \
			m_inherits::dispatch_notification(p_what, p_reversed);                                                     \
		}                                                                                                           \
	}                                                                                                            \
                                                                                                                 \
private:

// Whether T is declared with the class-declaration pattern (it names itself as its own
// class).
template <class T, class = void>
struct _has_own_tag : std::false_type {};
template <class T>
struct _has_own_tag<T, std::void_t<typename T::own_class>> : std::is_same<typename T::own_class, std::remove_cv_t<T>> {};

class Object {
	friend class ObjectDB;
	friend class ClassDB;

public:
	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

	enum ConnectFlags {
		CONNECT_DEFERRED = 1,
		CONNECT_PERSIST = 2,
		CONNECT_ONESHOT = 4,
		CONNECT_REFERENCE_COUNTED = 8,
	};

	// The connection records of signals. Connecting and emitting come with the signal
	// system; the object already keeps both sides so that destruction can release them.
	struct Connection {
		Object *source = nullptr;
		StringName signal;
		Object *target = nullptr;
		StringName method;
		uint32_t flags = 0;
		Vector<Variant> binds;
	};

	// Connections are ordered by target id, then by method (the connection's own name, so
	// that a signal holds each name of a target once).
	struct ConnectionKey {
		ObjectID target_id = 0;
		StringName method;

		bool operator<(const ConnectionKey &p_other) const {
			return target_id == p_other.target_id ? method < p_other.method : target_id < p_other.target_id;
		}
	};

	struct ConnectionSlot {
		int32_t reference_count = 0;
		Connection connection;
		// The entry of this connection in the target's incoming list.
		List<Connection>::Element *incoming_entry = nullptr;
	};

	struct Signal {
		// A user signal's description; an empty name for the signals of the class or the
		// script.
		MethodSignature user_signature;
		SortedVectorMap<ConnectionKey, ConnectionSlot> slot_map;
		// Made for a signal of the class by its first connection, and erased with its last,
		// so that an object that lives on keeps nothing for signals no longer connected.
		bool of_class = false;
	};

	// Number of binding slots: script languages with an index below this can bind data.
	static constexpr int BINDING_SLOT_COUNT = 8;

	// What the engine is working on in one thread, innermost last: an object being sent a
	// notification or a virtual callback, emitting a signal, taking input, being stepped
	// by physics or playing an animation. A script's free() of such an object (or of a
	// node above it) must not pull it from under that work, so it waits for the next
	// flush of the message queue. Entries past the capacity are counted but not kept. An
	// entry may outlive its object, and its address may be taken by a new one: that one
	// then counts as busy too, which only makes its free() wait.
	static constexpr uint32_t WORK_STACK_CAPACITY = 256;
	struct WorkStack {
		uint32_t depth;
		const Object *entries[WORK_STACK_CAPACITY];
	};

	// Marks the engine at work on an object (or on none, for null) for its lifetime. It
	// never touches the object when it ends, so the work may destroy it (a counted
	// object's last release).
	class WorkScope {
	public:
		_FORCE_INLINE_ explicit WorkScope(const Object *p_object) { _push_work(p_object); }
		_FORCE_INLINE_ ~WorkScope() { work_stack.depth--; }
		WorkScope(const WorkScope &) = delete;
		WorkScope &operator=(const WorkScope &) = delete;
	};

	// Marks a script thread running a method of an object, for its lifetime. Unlike the
	// work stack it is seen from every thread: the object (and a node above it) is busy
	// for all of them, so that a free() or queue_free() from the game waits until the
	// thread's call has returned instead of pulling the object from under it.
	class ScriptThreadScope {
		const Object *object;

	public:
		explicit ScriptThreadScope(const Object *p_object);
		~ScriptThreadScope();
		ScriptThreadScope(const ScriptThreadScope &) = delete;
		ScriptThreadScope &operator=(const ScriptThreadScope &) = delete;
	};

private:
	// Defined here with its constant start value, so that readers on hot paths use it
	// directly instead of through a thread-local initialisation check.
	static inline thread_local uint64_t objects_destroyed_on_thread = 0;
	static inline thread_local WorkStack work_stack = {};
	_FORCE_INLINE_ static void _push_work(const Object *p_object) {
		WorkStack &w = work_stack;
		if (likely(w.depth < WORK_STACK_CAPACITY)) {
			w.entries[w.depth] = p_object;
		}
		w.depth++;
	}
	static inline uint64_t metadata_changes = 1;
	// What every notification reads comes first, beside the virtual table pointer: a
	// frame that notifies thousands of objects then loads one cache line of each for it.
	ObjectID instance_id = 0;
	ScriptInstance *script_instance = nullptr;
	// The signals with connections or of the user.
	HashMap<StringName, Signal> signal_map;
	// The connections that call into this object, in the order they were made.
	List<Connection> connections;
	bool block_signals = false;
	// 0 while alive; 1 from the start of free_object (a pre-delete handler that puts it
	// back to 0 keeps the object alive); 2 once the destructor has retired the id.
	int32_t predelete_state = 0;
	Set<Object *> change_listeners;
	bool can_translate = true;
	// True while a direct callback of one of this object's signals runs.
	bool emitting = false;
	// Whether objects on any thread connect to this object's signals (a server's): its
	// signal map is then changed and read under one lock, and an emission finds each
	// target by id, with a count held on a counted one for its call.
	bool signals_shared = false;
	// The script notification epoch under which the script instance found that no level
	// of its script takes notifications; 0: not known. Any other value than the current
	// epoch means "ask the instance".
	uint32_t script_quiet_epoch = 0;
	RefPtr script;
	// Made on first use: most objects never get metadata, and an absent block reads as empty.
	mutable Dictionary *metadata = nullptr;
	// Filled on first use, possibly by const readers on several threads at once.
	mutable StringName class_name_cache;
	// Spares a virtual call on every lookup by class name once the object is complete;
	// null before post-initialisation and again from the moment destruction is decided.
	const StringName *class_name_ptr_cache = nullptr;
	std::atomic<uint32_t> binding_count{ 0 };
	void *binding_slots[BINDING_SLOT_COUNT] = {};
	bool queued_for_deletion = false;
	// The script instance lies in this object's block (set_script_instance_in_block).
	bool script_instance_in_block = false;
	// What the attached instance hears of a counted owner's count, copied when it is
	// attached, so that a count change reads this object alone: whether it is told of a
	// second owner, and of releases. False without an instance.
	bool script_hears_second_owner = false;
	bool script_hears_releases = false;
	// A Reference: set before the object is registered and never changed, so the registry
	// can tell a counted object without a virtual call (see get_instance_counted).
	bool counted = false;
	// A counted object whose last count went and whose destruction is about to begin:
	// written and read under the registry's lock, so a look-up never reaches into a
	// destructor that has already taken the counted part down.
	bool counted_retired = false;

	inline static std::atomic<bool> _class_initialized{ false };
	inline static std::atomic<const StringName *> _registered_class_name{ nullptr };

	bool _predelete();
	Dictionary &_metadata_block() const;
	// Attaches p_instance (or none) as the script instance, with what it hears of counts.
	void _store_script_instance(ScriptInstance *p_instance);
	void _notify_script_instance(int p_what);
	void _release_connections();
	// Ends the script instance (the pointer still set while its destructor runs), then
	// clears it.
	void _end_script_instance();
	void _emit_script_changed();
	// Declared by the class registry for this class, or by the attached script.
	bool _is_declared_signal(const StringName &p_signal) const;
	// The part of an emission that calls the connections, when there are any.
	// The live target of a connection of a shared signal, with a count held on a counted one.
	Object *_shared_signal_target(const StringName &p_signal, const ConnectionKey &p_key, RefPtr &r_held) const;
	Error _emit_to_connections(const SortedVectorMap<ConnectionKey, ConnectionSlot> &p_slots, const StringName &p_name,
			const Variant **p_args, int p_argcount);

protected:
	// The class-name cache, for the class-declaration pattern.
	StringName &_class_name_cache() const { return class_name_cache; }

	// For a counted object: whether its script instance is told of a second owner, and of
	// releases (see _store_script_instance).
	_FORCE_INLINE_ bool _script_hears_second_owner() const {
		return script_hears_second_owner || binding_count.load(std::memory_order_relaxed) != 0;
	}
	_FORCE_INLINE_ bool _script_hears_releases() const {
		return script_hears_releases || binding_count.load(std::memory_order_relaxed) != 0;
	}
	// What the attached instance alone hears, without the languages holding bindings.
	_FORCE_INLINE_ bool _instance_hears_second_owner() const { return script_hears_second_owner; }
	_FORCE_INLINE_ bool _instance_hears_releases() const { return script_hears_releases; }
	// Tells the language of every filled binding slot of a second owner, and of a release
	// (their answers joined by a logical and); nothing once the languages are finished.
	void _bindings_refcount_incremented();
	bool _bindings_refcount_decremented();

	// Helpers of the class-declaration pattern, out of line so that the pattern needs no
	// registry header.
	// The registry points p_name_slot at its record's name until the registry is cleared.
	// p_register_methods, when given, adds the class's members the first time they are asked for.
	static void _add_class_to_registry(const char *p_class, const char *p_inherits,
			std::atomic<const StringName *> *p_name_slot, void (*p_register_methods)());
	static void _append_class_level_properties(const char *p_class, const Object *p_object, List<PropertyInfo> *p_list);

	// The hooks a class level may declare; the base has none of its own.
	bool _set(const StringName &, const Variant &) { return false; }
	bool _get(const StringName &, Variant &) const { return false; }
	void _get_property_list(List<PropertyInfo> *) const {}
	void _notification(int) {}

	virtual void _register_class_entry() { register_class_entry(); }
	virtual bool dispatch_set(const StringName &p_name, const Variant &p_value);
	virtual bool dispatch_get(const StringName &p_name, Variant &r_ret) const;
	virtual void dispatch_get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const;
	// The base level has no handler; inline, so that the levels above need no call for it.
	virtual void dispatch_notification(int p_what, bool p_reversed) {
		(void)p_what;
		(void)p_reversed;
	}
	// Objects destroyed on this thread so far, and whether an id still names a live
	// object: a caller that may have freed an object by calling into it checks the count
	// first, which is cheap, and the id only when something was freed.
	static uint64_t destroyed_on_thread() { return objects_destroyed_on_thread; }
	static bool is_instance_alive(ObjectID p_id);
	// A change notice from another object; nothing sends one yet.
	virtual void changed_callback(Object *p_changed, const char *p_prop);

	// Called from a NOTIFICATION_PREDELETE handler to keep the object alive.
	void cancel_deletion() { predelete_state = 0; }
	// For Reference, whose objects are counted.
	struct CountedTag {};
	explicit Object(CountedTag);
	// For an object whose signals objects connect to from any thread (a server), in its
	// constructor, before anything connects.
	void set_signals_shared() { signals_shared = true; }
	// An object the engine owns for itself (a tree's root, the main loop) reports why a
	// script cannot free it, and answers true.
	virtual bool _refuses_free_by_script() { return false; }

	// Registers the script-facing members of Object.
	static void register_methods();

	// The script-facing forms of members whose native signatures scripts cannot reach.
	void _set_bind(const String &p_name, const Variant &p_value);
	Variant _get_bind(const String &p_name) const;
	void _set_indexed_bind(const NodePath &p_path, const Variant &p_value);
	Variant _get_indexed_bind(const NodePath &p_path) const;
	Array _get_property_list_bind() const;
	Array _get_method_list_bind() const;
	PoolStringArray _get_meta_list_bind() const;
	void _add_user_signal(const String &p_name, const Array &p_args);
	Array _get_signal_list() const;
	Array _get_signal_connection_list(const String &p_signal) const;
	Array _get_incoming_connections() const;
	Error _connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
			const Array &p_binds, uint32_t p_flags);
	void _property_list_changed_notify() {}
	// "notification" as scripts call it: the engine's own lifecycle numbers are refused.
	void _notification_bind(int p_what, bool p_reversed);
	Variant _emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// The part of call for an object with a script, or for the name "free".
	Variant _call_scripted_or_free(const StringName &p_method, const Variant **p_args, int p_argcount,
			Variant::CallError &r_error);

public:
	typedef Object own_class;
	static const char *get_class_static() { return "Object"; }
	static const char *get_parent_class_static() { return ""; }
	static const void *get_class_tag_static() {
		static const char tag = 0;
		return &tag;
	}
	// Registers "Object" once.
	static void register_class_entry();
	// Run after a class is registered as instantiable; resource classes map their file
	// extension here. A class without one of its own runs its nearest ancestor's.
	static void register_base_extension() {}

	// Run-time class checks: null in, or an object of another class, gives null.
	template <class T>
	static T *cast_to(Object *p_object) {
		return p_object ? dynamic_cast<T *>(p_object) : nullptr;
	}
	template <class T>
	static const T *cast_to(const Object *p_object) {
		return p_object ? dynamic_cast<const T *>(p_object) : nullptr;
	}

	virtual const StringName *class_name_ptr() const;
	// Lets a class adjust the description of one of its registered properties.
	virtual void validate_property(PropertyInfo &p_property) const;
	virtual String get_class() const { return "Object"; }
	// The class name stored when the object is saved.
	virtual String get_saved_class() const { return get_class(); }
	virtual bool is_class(const String &p_class) const { return p_class == "Object"; }
	// Whether the object's class is the class of p_tag or derives from it. p_tag is only
	// compared, never read: any pointer is safe to ask about.
	virtual bool is_class_tag(const void *p_tag) const { return p_tag == get_class_tag_static(); }

	// Calls the named method: "free", then the script instance, then the bound native
	// method of the class or an ancestor.
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// The script's method, then the native one; nothing is returned.
	virtual void call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount);
	// The native method, then the script's.
	virtual void call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	// The script's text form when it gives one, else "[" class ":" id "]".
	virtual String to_string();
	// Keyed read and write by a key of any type. The base versions know no key: Nil, and
	// the flag false.
	virtual Variant get_keyed(const Variant &p_key, bool *r_valid = nullptr) const;
	virtual void set_keyed(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);
	// Appends the texts of the properties marked for translation.
	virtual void collect_translatable_strings(List<String> *p_strings) const;
	virtual void list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const;

	_FORCE_INLINE_ ObjectID get_instance_id() const { return instance_id; }
	StringName get_class_name() const { return class_name_ref(); }
	// The same without a copy (and its count), for lookups on hot paths.
	_FORCE_INLINE_ const StringName &class_name_ref() const {
		return class_name_ptr_cache ? *class_name_ptr_cache : *class_name_ptr();
	}

	// Out of line, with the object marked busy while it runs: one copy of the dispatch
	// serves every caller.
	void notification(int p_what, bool p_reversed = false);

protected:
	// The notification itself, without marking the object busy: what a script sends by
	// hand, where the script is the only caller and nothing here reads a freed object.
	void _send_notification(int p_what, bool p_reversed) {
		const ObjectID id = get_instance_id();
		const uint64_t destroyed_before = objects_destroyed_on_thread;
		dispatch_notification(p_what, p_reversed);
		// A class level may have freed the object (a script freeing its node as it becomes
		// ready): then nothing of it may be read any more.
		if (unlikely(objects_destroyed_on_thread != destroyed_before) && !is_instance_alive(id)) {
			return;
		}
		// Also when reversed, the script instance comes after the class levels; one known
		// to take none is not asked.
		if (script_instance && script_quiet_epoch != script_notification_epoch.load(std::memory_order_acquire)) {
			_notify_script_instance(p_what);
		}
	}

public:
	// Last step of every creation.
	void post_initialize();
	// The same for an object that is seldom looked up by its class's name (a script class's
	// plain counted owner): the name is taken at the first lookup instead of now, and only
	// then given back when the object goes.
	void post_initialize_unnamed();

	// The five-value forms pass the leading values that are not Nil: a Nil ends the list.
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void call_all_levels(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	Variant callv(const StringName &p_method, const Array &p_args);
	bool has_method(const StringName &p_method) const;

	void set_script(const RefPtr &p_script);
	RefPtr get_script() const { return script; }
	// Ownership of the instance passes to the object.
	void set_script_instance(ScriptInstance *p_instance);
	// The same for an instance placed in the object's own block, after the object: the
	// object ends it where it lies, and its memory goes with the object's. p_script is what
	// the instance's get_script would answer, given by a caller that knows it.
	void set_script_instance_in_block(ScriptInstance *p_instance, Reference *p_script);
	_FORCE_INLINE_ ScriptInstance *get_script_instance() const { return script_instance; }
	// Script notifications: an instance none of whose script's levels takes them marks its
	// owner, which then stops passing them on until the mark's epoch ends. A language
	// ends the epoch whenever a script's handlers may have changed.
	static inline std::atomic<uint32_t> script_notification_epoch{ 1 };
	static void script_handlers_changed() {
		if (script_notification_epoch.fetch_add(1, std::memory_order_acq_rel) + 1 == 0) {
			script_notification_epoch.fetch_add(1, std::memory_order_acq_rel);
		}
	}
	void set_script_quiet_epoch(uint32_t p_epoch) { script_quiet_epoch = p_epoch; }

	void set_block_signals(bool p_block) { block_signals = p_block; }
	bool is_blocking_signals() const { return block_signals; }
	void set_message_translation(bool p_enable) { can_translate = p_enable; }
	bool can_translate_messages() const { return can_translate; }
	StringName tr(const StringName &p_message) const;
	bool is_queued_for_deletion() const { return queued_for_deletion; }
	void set_queued_for_deletion(bool p_queued) { queued_for_deletion = p_queued; }
	// Whether the engine is at work on this object in this thread (see WorkScope) or a
	// script thread runs a method of it (see ScriptThreadScope); a node also while it
	// walks its children, and while anything in its branch is busy.
	virtual bool is_busy() const;
	// Whether p_match holds for a live object the engine is working on in this thread, or
	// that a script thread runs a method of; also true once the work nests deeper than the
	// stack keeps.
	static bool any_work(bool (*p_match)(const Object *p_work, const Object *p_context), const Object *p_context);
	// Whether any script thread is inside a ScriptThreadScope now.
	static bool script_threads_at_work();
	// free() as a script calls it: a counted object is refused (false); an object the
	// engine keeps for itself reports and stays; a busy one is freed at the next flush of
	// the message queue; any other goes now.
	bool free_by_script();

	// Properties by name: the script instance, the registered accessors, "script" and
	// "__meta__", the class levels' hooks, then the keyed access.
	void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	Variant get(const StringName &p_name, bool *r_valid = nullptr) const;
	// Nested access: the first name on this object, the others on the values read.
	void set_indexed(const Vector<StringName> &p_names, const Variant &p_value, bool *r_valid = nullptr);
	Variant get_indexed(const Vector<StringName> &p_names, bool *r_valid = nullptr) const;
	void get_property_list(List<PropertyInfo> *p_list, bool p_reversed = false) const;

	void set_meta(const String &p_name, const Variant &p_value);
	Variant get_meta(const String &p_name) const;
	bool has_meta(const String &p_name) const;
	void remove_meta(const String &p_name);
	Vector<String> get_meta_list() const;
	// True when the metadata is also held outside this object (handed out whole as
	// "__meta__"), where it can change without this object's knowledge.
	bool is_metadata_shared() const;

	// A count that moves whenever any object's metadata is set, removed, replaced or
	// handed out whole. A value read from metadata and kept with the count it was read at
	// is still the one there while the count has not moved; the count is never 0, so 0 can
	// mark a value that was not kept.
	static uint64_t get_metadata_changes() { return __atomic_load_n(&metadata_changes, __ATOMIC_RELAXED); }
	static void note_metadata_change() { __atomic_fetch_add(&metadata_changes, 1, __ATOMIC_RELAXED); }

	// ---- Signals ----
	// A signal can be connected when the class (or an ancestor) or the attached script
	// declares it, or when it was added to this object as a user signal. Targets are
	// called in the order of their instance ids, then of their method names' identity.
	Error connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method,
			const Vector<Variant> &p_binds = Vector<Variant>(), uint32_t p_flags = 0);
	void disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method);
	// p_force removes a reference-counted connection whatever its count.
	void _disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, bool p_force = false);
	bool is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const;
	Error emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount);
	// Whether anything is connected to p_signal here: without a connection an emission
	// calls nothing, so a caller may spare making its arguments.
	bool has_connections(const StringName &p_signal) const {
		if (signal_map.empty()) {
			return false;
		}
		const Signal *s = signal_map.getptr(p_signal);
		return s && !s->slot_map.empty();
	}
	Error emit_signal(const StringName &p_name, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void add_user_signal(const MethodSignature &p_signal);
	bool has_signal(const StringName &p_signal) const;
	bool has_user_signal(const StringName &p_signal) const;
	// The script's signals, the class's and its ancestors', then the user signals.
	void get_signal_list(List<MethodSignature> *p_signals) const;
	// Every outgoing connection, signal by signal, in call order.
	void list_all_connections(List<Connection> *p_connections) const;
	// The connections that call into this object, in the order they were made.
	const List<Connection> &get_incoming_connections() const { return connections; }

	// Queued on the MessageQueue, run at its next flush if the object still lives then.
	void call_deferred(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
			const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void set_deferred(const StringName &p_property, const Variant &p_value);

	uint32_t get_binding_count() const { return binding_count.load(); }
	// The binding of the script language at p_script_language_index, made by that
	// language's create_binding_data when the slot is still empty; null when the language
	// makes none or the index is outside the slots (reported).
	void *get_script_instance_binding(int p_script_language_index);
	// The slot as it stands, without filling it.
	void *peek_script_instance_binding(int p_script_language_index) const {
		if (p_script_language_index < 0 || p_script_language_index >= BINDING_SLOT_COUNT) {
			return nullptr;
		}
		return __atomic_load_n(&binding_slots[p_script_language_index], __ATOMIC_ACQUIRE);
	}

	// Pre-delete steps of deletion: true when the destructor may run.
	friend bool predelete_handler(Object *p_object);

	Object();
	virtual ~Object();
	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;
};

// free_object finds this overload for every engine object: the pre-delete notification
// (most derived level first, then the script instance) may cancel the deletion.
bool predelete_handler(Object *p_object);

// The registry of live objects, by id and by address, under one reader-writer lock.
// Objects register themselves when constructed and leave when destroyed.
class ObjectDB {
	friend class Object;

	static ObjectID register_instance(Object *p_object);
	static void unregister_instance(Object *p_object);

public:
	// Marks a counted object whose last count went as no longer to be found by
	// get_instance_counted, before its destruction begins.
	static void retire_counted(Object *p_object);
	// The live object with that id; null for 0 and for the id of a freed object. Ids are
	// never reused, so a non-null answer is the very object the id was given to.
	static Object *get_instance(ObjectID p_id);
	// get_instance for a caller that may use the object while another thread lets it go:
	// a counted object comes with one count of it in r_count, taken under the registry's
	// lock, so that another thread's last release cannot delete it until r_count lets it
	// go. A counted object whose count already reached 0 is being deleted: null, as for a
	// freed one, with r_dying set when asked.
	static Object *get_instance_counted(ObjectID p_id, RefPtr &r_count, bool *r_dying = nullptr);
	// Whether the address belongs to a registered object. The object is not touched, so
	// a pointer to a freed object is safe to test; but a freed object's address may be
	// taken by a new object, so code that must know whether one particular object is
	// still alive asks by id.
	static bool instance_validate(const Object *p_object);
	static bool is_live_object(const Object *p_object) { return instance_validate(p_object); }
	static bool contains_object(const Object *p_object) { return instance_validate(p_object); }
	static int get_object_count();
	// At core teardown: reports the objects still alive and forgets them (they are not
	// freed).
	static void cleanup();
};

#endif // ZARVO_OBJECT_H
