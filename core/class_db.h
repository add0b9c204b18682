#ifndef ZARVO_CLASS_DB_H
#define ZARVO_CLASS_DB_H

// The registry of native classes by name.
//
// Every class has one record: its parent, how to create an instance, whether instancing
// is enabled, the tier it was registered under, and the tables of its methods, properties,
// signals and integer constants. Scripts, scene files and resource loaders reach native
// classes only through it.
//
// A class enters the registry through its one-time register_class_entry (which enters the
// parent first, then the class, with its register_methods), and becomes visible through one
// of the three registration entry points: register_class (instantiable),
// register_virtual_class (exposed, never created by name) and
// register_custom_instance_class (created through a factory hook that a module installs).
//
// A class's register_methods runs as the class registers, after those of its ancestors,
// which registered before it: every table lists its members in registration order.
//
// Locks: the registry has one reader-writer lock for the class table and the fallbacks.
// The three registration entry points and bind_vararg_method hold the engine's global
// mutex around their whole work instead; the table writes inside them take the registry
// lock themselves. The lock is never held while an object is constructed or a native
// method runs. The tables of default values have a lock of their own, held while a class
// is sampled.

#include "core/method_bind.h"
#include "core/object.h"
#include "core/os/mutex.h"

#include <type_traits>

enum ApiTier : int32_t {
	API_TIER_CORE = 0,
	API_TIER_EDITOR = 1,
	API_TIER_NONE = 2,
};

class ClassDB {
public:
	typedef Object *(*CreationFunc)();

	struct PropertyAccessor {
		int32_t index = -1; // -1: the accessors take no index argument.
		Variant::Type type = Variant::NIL;
		// What the names resolved to at registration; null when they did not resolve.
		MethodBind *setter_bind = nullptr;
		MethodBind *getter_bind = nullptr;
		// A name is kept here only when it did not resolve: a binder is entered under its
		// own name, which it keeps as long as the registry keeps this accessor.
		StringName unresolved_setter;
		StringName unresolved_getter;

		const StringName &setter() const { return setter_bind ? setter_bind->get_name() : unresolved_setter; }
		const StringName &getter() const { return getter_bind ? getter_bind->get_name() : unresolved_getter; }
		bool has_setter() const { return setter_bind || !unresolved_setter.empty(); }
		bool has_getter() const { return getter_bind || !unresolved_getter.empty(); }
	};

	// The class tables are only ever filled, and all of them go at once in cleanup: their
	// entries, and the binders bind_method makes, come from large blocks the registry owns,
	// which cleanup frees after the last record and binder are gone. A method table's entry
	// takes its binder with it, so that cleanup reaches each binder once, where its table
	// lets go of it, rather than by a lookup of every name. The bucket arrays of a class's
	// tables are small and come from the blocks too; a table that outgrows one leaves it
	// there, and only arrays larger than TABLE_IN_BLOCKS_BYTES are heap blocks of their own.
	struct TableEntries {
		static constexpr size_t TABLE_IN_BLOCKS_BYTES = 2048;

		static void *make_table(size_t p_bytes) {
			if (p_bytes <= TABLE_IN_BLOCKS_BYTES) {
				return _table_entry_memory(p_bytes, alignof(void *));
			}
			return Memory::alloc_static(p_bytes, false);
		}
		static void free_table(void *p_table, size_t p_bytes) {
			if (p_bytes > TABLE_IN_BLOCKS_BYTES) {
				Memory::free_static(p_table, false);
			}
		}

		template <class E, class = void>
		struct HoldsBinder : std::false_type {};
		template <class E>
		struct HoldsBinder<E, std::void_t<decltype(E::value)>> : std::is_same<decltype(E::value), MethodBind *> {};

		template <class E, class... Args>
		static E *make(Args &&...p_args) {
			return new (_table_entry_memory(sizeof(E), alignof(E))) E(std::forward<Args>(p_args)...);
		}
		template <class E>
		static void destroy(E *p_entry) {
			if constexpr (HoldsBinder<E>::value) {
				_end_bind(p_entry->value);
			}
			p_entry->~E();
		}
	};
	template <class V>
	using Table = HashMap<StringName, V, HashMapHasherDefault, HashMapComparatorDefault<StringName>, 3, 8, TableEntries>;

	// One property of a class's list, in the order added; placed in the registry's blocks.
	struct PropertyEntry {
		PropertyInfo info;
		PropertyEntry *next = nullptr;
		explicit PropertyEntry(const PropertyInfo &p_info) :
				info(p_info) {}
		explicit PropertyEntry(PropertyInfo &&p_info) :
				info(std::move(p_info)) {}
	};

	typedef void (*MembersFunc)();

	struct ClassRecord {
		ClassRecord() {}
		ClassRecord(const ClassRecord &) = delete;
		ClassRecord &operator=(const ClassRecord &) = delete;
		~ClassRecord() {
			if (name_slot) {
				name_slot->store(nullptr, std::memory_order_release);
			}
			for (PropertyEntry *e = property_first; e;) {
				PropertyEntry *next = e->next;
				TableEntries::destroy(e);
				e = next;
			}
		}
		template <class Info>
		void add_property_entry(Info &&p_info) {
			PropertyEntry *entry = TableEntries::make<PropertyEntry>(std::forward<Info>(p_info));
			(property_last ? property_last->next : property_first) = entry;
			property_last = entry;
		}

		ApiTier api_tier = API_TIER_NONE;
		// Null for a root: Object, or a class whose parent was missing when it was added.
		ClassRecord *parent_record = nullptr;
		// The identity of the class, handed out by the native extension interface.
		const void *class_tag = nullptr;
		Table<MethodBind *> method_map;
		Table<int32_t> constant_table;
		Table<List<StringName>> enum_table;
		Table<MethodSignature> signal_table;
		PropertyEntry *property_first = nullptr;
		PropertyEntry *property_last = nullptr;
		Table<PropertyAccessor> accessor_table;
		StringName inherits;
		StringName name;
		bool disabled = false;
		bool is_exposed = false;
		CreationFunc creation_func = nullptr;
		// A class's pointer at this record's name, so that new objects copy the name.
		std::atomic<const StringName *> *name_slot = nullptr;
	};

	template <class T>
	static Object *creator() {
		Object *object = new_object<T>();
		object->post_initialize();
		return object;
	}

	// Calls the factory a module installed for T, or gives null when none is installed.
	template <class T>
	static Object *hook_creator() {
		return T::create_hook ? T::create_hook() : nullptr;
	}

	template <class T>
	static void register_class() {
		MutexLock lock(get_global_mutex());
		T::register_class_entry();
		ClassRecord *t = _get_record_unlocked(T::get_class_static());
		if (!t) {
			report_error("register_class", "./core/class_db", 178, "Condition \"!t\" is true.");
			return;
		}
		t->creation_func = &creator<T>;
		_creation_changed();
		t->is_exposed = true;
		t->class_tag = T::get_class_tag_static();
		T::register_base_extension();
	}

	template <class T>
	static void register_virtual_class() {
		MutexLock lock(get_global_mutex());
		T::register_class_entry();
		ClassRecord *t = _get_record_unlocked(T::get_class_static());
		if (!t) {
			report_error("register_virtual_class", "./core/class_db", 190, "Condition \"!t\" is true.");
			return;
		}
		t->is_exposed = true;
		t->class_tag = T::get_class_tag_static();
	}

	template <class T>
	static void register_custom_instance_class() {
		MutexLock lock(get_global_mutex());
		T::register_class_entry();
		ClassRecord *t = _get_record_unlocked(T::get_class_static());
		if (!t) {
			report_error("register_custom_instance_class", "./core/class_db", 206, "Condition \"!t\" is true.");
			return;
		}
		t->creation_func = &hook_creator<T>;
		_creation_changed();
		t->is_exposed = true;
		t->class_tag = T::get_class_tag_static();
		T::register_base_extension();
	}

	// ---- Classes ----

	// A given name slot is pointed at the new record's name, and cleared with the registry.
	// p_register_members adds the class's members, at once.
	static void _add_class2(const StringName &p_class, const StringName &p_inherits,
			std::atomic<const StringName *> *p_name_slot = nullptr, MembersFunc p_register_members = nullptr);
	static bool class_exists(const StringName &p_class);
	// Without the lock, for callers that hold it; an unregistered class is reported.
	static StringName _get_parent_class(const StringName &p_class);
	static StringName get_parent_class(const StringName &p_class);
	// The empty name for an unregistered class, without a report.
	static StringName get_parent_class_quiet(const StringName &p_class);
	// Whether p_inherits is p_class itself or one of its ancestors.
	static bool is_parent_class(const StringName &p_class, const StringName &p_inherits);
	// Every class name, then the whole list sorted by interned-name order (stable within
	// one run, not alphabetical).
	static void get_class_list(List<StringName> *p_classes);
	// The identity stored for the class at its registration; null for an unknown name.
	static const void *get_class_tag(const StringName &p_class);
	static void get_inheriters_from_class(const StringName &p_class, List<StringName> *p_classes);
	static bool can_instance(const StringName &p_class);
	// A new object of the class, or of its fallback when the class cannot be instanced.
	static Object *instance(const StringName &p_class);
	// What creating a class by name came to, kept by one caller until the registry's
	// classes, their creation functions, enabled states or fallbacks next change.
	struct CreationCache {
		std::atomic<uint32_t> sequence{ 0 }; // Odd while a caller writes the other two.
		std::atomic<uint64_t> generation{ 0 };
		std::atomic<CreationFunc> creation_func{ nullptr };
	};
	// instance(p_class), without the look-up while r_cache still holds for the registry.
	static Object *instance(const StringName &p_class, CreationCache &r_cache);
	// Calls p_make, a class's creation function. Off the main thread the deferred work the
	// new object queues for itself while it is made (a first update) waits until it is
	// whole: the main thread's flush would otherwise call it half-built.
	static Object *make_object(CreationFunc p_make);
	// The function that instance(p_class, r_cache) calls now, or null, with the same report,
	// when it would refuse.
	static CreationFunc creation_func(const StringName &p_class, CreationCache &r_cache);
	static bool is_class_enabled(const StringName &p_class);
	static void set_class_enabled(const StringName &p_class, bool p_enable = false);
	static void add_class_fallback(const StringName &p_class, const StringName &p_fallback);
	// Records that the class once named p_old_name is now p_current_name (replacing an
	// earlier entry for the old name); is_class_enabled answers for it under the old name.
	static void add_compatibility_name(const StringName &p_old_name, const StringName &p_current_name);
	static StringName get_category(const StringName &p_class);
	// The record of a class, for the native extension interface, which reads its identity
	// and creation function, and for scripts, which read its tables; null for an
	// unregistered class. The class and its ancestors have their members bound.
	static const ClassRecord *get_class_record(const StringName &p_class);

	static void register_resource_extension(const StringName &p_extension, const StringName &p_class);
	static void get_resource_extensions(List<String> *p_extensions);
	static void get_extensions_for_class(const StringName &p_class, List<String> *p_extensions);
	// The class an extension was first registered for; the empty name when none was.
	static StringName get_resource_extension_class(const StringName &p_extension);

	static void set_current_api_tier(ApiTier p_tier);
	static ApiTier get_current_api_tier();
	static uint64_t get_api_hash(ApiTier p_tier);

	// ---- Methods ----

	// Enters a binder in its class's method table; null (and the binder destroyed) when
	// the class is unknown or already binds the name.
	static MethodBind *bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const char *p_name,
			const Variant **p_defs, int p_defcount);

	// Binds a member function under p_name, with up to five defaults for its trailing
	// arguments given in declaration order.
	template <class M, class... D>
	static MethodBind *bind_method(const char *p_name, M p_method, const D &...p_defaults) {
		static_assert(sizeof...(D) <= 5, "at most five default values");
		MethodBind *bind = _create_bind(p_method);
		const Variant values[sizeof...(D) + 1] = { Variant(p_defaults)..., Variant() };
		const Variant *ptrs[sizeof...(D) + 1] = {};
		for (size_t i = 0; i < sizeof...(D); i++) {
			ptrs[i] = &values[i];
		}
		return bind_methodfi(METHOD_FLAGS_DEFAULT, bind, p_name, ptrs, int(sizeof...(D)));
	}

	// Binds a method that takes the argument array itself; defaults are kept in the order
	// given.
	template <class T>
	static MethodBind *bind_vararg_method(const char *p_name, typename MethodBindVarArg<T>::NativeCall p_method,
			const MethodSignature &p_info, const Vector<Variant> &p_defaults = Vector<Variant>()) {
		MutexLock lock(get_global_mutex());
		MethodBind *bind = new_object<MethodBindVarArg<T>>(p_method, p_info.arguments.size());
		bind->set_name(StringName(p_name));
		bind->set_default_arguments(p_defaults);
		return _add_vararg_bind(bind);
	}

	static void set_method_flags(const StringName &p_class, const StringName &p_method, uint32_t p_flags);
	static MethodBind *get_method(const StringName &p_class, const StringName &p_method);
	static bool has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance = false);
	// Names only, the class's own before its ancestors'.
	static void get_method_list(const StringName &p_class, List<MethodSignature> *p_methods, bool p_no_inheritance = false);
	// Accepted and discarded: overridable script methods are not listed.
	static void add_virtual_method(const StringName &p_class, const MethodSignature &p_method, bool p_virtual = true);

	// ---- Properties ----

	static void add_property(const StringName &p_class, const PropertyInfo &p_info, const StringName &p_setter,
			const StringName &p_getter, int p_index = -1);
	// The same for a description made for the call: the registry takes its texts over
	// instead of sharing them.
	static void add_property(const StringName &p_class, PropertyInfo &&p_info, const StringName &p_setter,
			const StringName &p_getter, int p_index = -1);
	static void add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix = String());
	// With a validator, each entry is passed through its validate_property first.
	static void get_property_list(const StringName &p_class, List<PropertyInfo> *p_list, bool p_no_inheritance = false,
			const Object *p_validator = nullptr);
	// True when the class chain has the property (read through its getter) or an integer
	// constant of that name.
	static bool get_property(Object *p_object, const StringName &p_property, Variant &r_value);
	// True when the class chain has the property; r_valid tells whether the write worked.
	static bool set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid = nullptr);
	static StringName get_property_getter(const StringName &p_class, const StringName &p_property);
	static Variant::Type get_property_type(const StringName &p_class, const StringName &p_property, bool *r_is_valid = nullptr);

	// The value a new object of the class has for the property: set explicitly, or read
	// once per class from a probe instance (never from a live engine singleton). Nil when
	// unknown.
	static void set_property_default_value(const StringName &p_class, const StringName &p_property, const Variant &p_value);
	static Variant get_property_default_value(const StringName &p_class, const StringName &p_property);
	static Variant get_class_default_value(const StringName &p_class, const StringName &p_property) {
		return get_property_default_value(p_class, p_property);
	}
	// Forgets every default; core teardown runs it before cleanup.
	static void cleanup_defaults();

	// ---- Signals and constants ----

	static void add_signal(const StringName &p_class, const MethodSignature &p_signal);
	static bool has_signal(const StringName &p_class, const StringName &p_signal);
	static bool get_signal(const StringName &p_class, const StringName &p_signal, MethodSignature *r_signal);
	static void get_signal_list(const StringName &p_class, List<MethodSignature> *p_signals, bool p_no_inheritance = false);

	// A dotted enum name files the constant under its second piece.
	static void bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name, int32_t p_constant);
	static int32_t get_integer_constant(const StringName &p_class, const StringName &p_name, bool *p_success = nullptr);
	static void get_integer_constant_list(const StringName &p_class, List<String> *p_constants, bool p_no_inheritance = false);
	// The constants of an enum, in registration order; empty when there is none.
	static void get_enum_constants(const StringName &p_class, const StringName &p_enum, List<StringName> *p_constants);

	// Destroys every binder, then forgets every class, extension and fallback.
	static void cleanup();

private:
	// Room for one table entry, or one binder, in the registry's blocks; a failed
	// allocation has been reported by the allocator and stops the run. A table entry is
	// made only by its table's writer, who holds the registry lock.
	static void *_table_entry_memory(size_t p_size, size_t p_align);
	static void *_binder_memory(size_t p_size, size_t p_align);
	// Destroys a binder the registry refused or no longer needs, wherever it was made.
	static void _destroy_bind(MethodBind *p_bind);
	// Ends a binder its method table lets go of: one placed in the blocks only lets go of
	// what it holds, as the blocks go after it; any other is destroyed and freed.
	static void _end_bind(MethodBind *p_bind);

	template <class B, class M>
	static MethodBind *_place_bind(M p_method) {
		static_assert(sizeof(B) < 65536, "a binder's size is kept in 16 bits");
		static_assert(B::HOLDS_ONLY_THE_METHOD, "a placed binder is ended by releasing what its base holds");
		B *bind = new (_binder_memory(sizeof(B), alignof(B))) B(p_method);
		bind->registry_block_bytes = uint16_t(sizeof(B));
		return bind;
	}
	template <class T, class R, class... P>
	static MethodBind *_create_bind(R (T::*p_method)(P...)) {
		static_assert(sizeof...(P) <= 13, "bound methods take at most 13 arguments");
		return _place_bind<MethodBindFixed<T, R, false, P...>>(p_method);
	}
	template <class T, class R, class... P>
	static MethodBind *_create_bind(R (T::*p_method)(P...) const) {
		static_assert(sizeof...(P) <= 13, "bound methods take at most 13 arguments");
		return _place_bind<MethodBindFixed<T, R, true, P...>>(p_method);
	}
	// Frees the blocks; every table entry and binder in them is destroyed by then.
	static void _free_table_entry_blocks();

	struct CreationView;
	enum FallbackRule {
		NO_FALLBACK,
		FALLBACK_WHEN_NOT_CREATABLE,
		FALLBACK_WHEN_DISABLED_TOO,
	};
	// Looks the class (or its fallback, by the rule) up and copies what creating it needs;
	// null when there is no such class. Takes and lets go of the registry lock.
	// r_generation, when given, receives the registry's creation generation the view is of.
	static const CreationView *_creation_view(const StringName &p_class, FallbackRule p_rule, CreationView &r_view,
			uint64_t *r_generation = nullptr);
	// Ends every CreationCache's hold: called after any change to what creation resolves to.
	static void _creation_changed();
	static ClassRecord *_get_record_unlocked(const char *p_class);

	static MethodBind *_add_vararg_bind(MethodBind *p_bind);
	static bool _is_parent_class(const StringName &p_class, const StringName &p_inherits);
};

#endif // ZARVO_CLASS_DB_H
