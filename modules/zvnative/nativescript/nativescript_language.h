#ifndef ZARVO_NATIVESCRIPT_LANGUAGE_H
#define ZARVO_NATIVESCRIPT_LANGUAGE_H

// The script language of classes that native libraries register. One per process: it
// keeps, per library path, the handle that opened the library, the classes the library
// registered and the scripts that use it; it runs each library's native-script entry
// once, calls its frame and thread entries, and at shutdown hands every registered
// function's data back and terminates the libraries. It also keeps the binding layers
// through which libraries attach their own data to any engine object.
//
// Locks: the recursive `mutex` serialises every change (and is held while a library's
// native-script entry runs, so its registrations run under it); `lock`, a reader-writer
// lock, guards the tables themselves: lookups read under it and never insert, changes
// write under it briefly; only a binding already made is read without it (see
// BindingHolder). No library function is called while `lock` is held, so a library may
// call back into the rows from any of its functions.

#include <atomic>

#include "core/hash_map.h"
#include "core/local_vector.h"
#include "core/map.h"
#include "core/os/mutex.h"
#include "core/script_language.h"
#include "core/set.h"
#include "modules/zvnative/nativescript/nativescript_class_records.h"
#include "modules/zvnative/zvnative.h"

class NativeScriptLanguage : public ScriptLanguage {
	static NativeScriptLanguage *singleton;

public:
	struct BindingSlot {
		bool in_use = false;
		zarvo_nativescript_binding_functions functions = {};
	};
	// An object's binding pointers, by registration index; null: none yet. Changed only
	// under `lock`, but read by lookups without it: a longer array replaces the array
	// whole, and the arrays it replaced stay until the holder goes, so a reader holding an
	// older array's address reads live memory and a pointer that was current while it ran.
	class BindingHolder {
		struct Entries {
			uint32_t size = 0;
			std::atomic<void *> *pointers = nullptr;
			Entries *replaced = nullptr;
		};
		std::atomic<Entries *> entries{ nullptr };

	public:
		uint32_t size() const {
			const Entries *current = entries.load(std::memory_order_acquire);
			return current ? current->size : 0;
		}
		// The pointer at p_index, null beyond the end; safe without the lock.
		void *get(uint32_t p_index) const {
			const Entries *current = entries.load(std::memory_order_acquire);
			return current && p_index < current->size ? current->pointers[p_index].load(std::memory_order_acquire) : nullptr;
		}
		// Under the write lock: grows the array to at least p_size entries, the new ones null.
		void reserve(uint32_t p_size);
		// Under the write lock, p_index below size().
		void set(uint32_t p_index, void *p_pointer) {
			entries.load(std::memory_order_relaxed)->pointers[p_index].store(p_pointer, std::memory_order_release);
		}
		~BindingHolder();
	};

private:
	int language_index = -1;
	Mutex mutex;
	RWLock lock;

	// Libraries and script users waiting for the next frame (set off the main thread).
	Map<ZVNativeLibrary *, Ref<ZVNativeLibrary>> pending_libraries;
	Vector<Pair<String, Script *>> pending_scripts;
	std::atomic<bool> has_pending{ false };

	LocalArray<BindingSlot> binding_functions;
	Set<BindingHolder *> binding_holders;
	Map<int, HashMap<StringName, const void *>> global_type_tags;

	Map<String, NativeScriptClassTable> class_tables;
	// Where the last change went: a library registers class after class and member after
	// member through one handle, so most changes find their table and class here without
	// comparing paths in the map or interning the class name. Map nodes never move, so the
	// pointers hold until a table is erased, replaced or cleared, which forgets them.
	// Only under `mutex` and the write lock.
	struct ChangeTarget {
		String path;
		NativeScriptClassTable *table = nullptr;
		StringName class_name;
		NativeScriptClassRecord *record = nullptr;
	};
	ChangeTarget change_target;
	NativeScriptClassTable &table_for_change(const String &p_lib_path);
	NativeScriptClassRecord *class_for_change(NativeScriptClassTable &p_table, const char *p_class);
	void forget_change_target() { change_target = ChangeTarget(); }
	// Counts every change of any class table: a record looked up before the count moved
	// may be gone.
	std::atomic<uint64_t> class_tables_version{ 1 };
	Map<String, Ref<ZVNative>> handles_by_library;
	Map<String, Set<Script *>> scripts_by_library;

	// The frame and thread entries of the initialized libraries in path order, looked up
	// once when a library is initialized: a frame copies this (one count) and calls them.
	struct LibraryEntries {
		Ref<ZVNative> handle;
		void (*entries[3])() = { nullptr, nullptr, nullptr };
	};
	enum {
		ENTRY_FRAME,
		ENTRY_THREAD_ENTER,
		ENTRY_THREAD_EXIT,
	};
	Vector<LibraryEntries> library_entries;
	// Moves with every change of library_entries (under the write lock).
	std::atomic<uint64_t> library_entries_version{ 1 };
	// The main thread's copy of library_entries and the version it was taken at: a frame
	// that finds the version unchanged calls the entries without the lock or a count
	// change. Main thread only; while its entries run, an entry that calls back into
	// them takes a locked copy instead, so this copy never changes under a running call.
	Vector<LibraryEntries> main_thread_entries;
	uint64_t main_thread_entries_version = 0;
	int main_thread_entries_depth = 0;
	// Whether main_thread_entries holds anything; written by the main thread only, readable
	// by any thread without a race, so that a frame with no library loaded and nothing
	// left to let go of asks nothing else (not even which thread it runs on).
	std::atomic<bool> main_thread_entries_held{ false };
	void set_main_thread_entries(const Vector<LibraryEntries> &p_entries);
	// Whether library_entries holds any library, readable without the lock: with no library
	// loaded (most projects) a frame's entry call takes no lock.
	std::atomic<bool> has_library_entries{ false };
	// Rebuilds library_entries from handles_by_library; under `mutex`, not under `lock`.
	void update_library_entries();
	static void run_library_entries(const Vector<LibraryEntries> &p_entries, int p_entry);

public:
	// The method names an instance asks its class for, interned once.
	struct InstanceNames {
		StringName set = "_set";
		StringName get = "_get";
		StringName get_property_list = "_get_property_list";
		StringName notification = "_notification";
		StringName to_string = "_to_string";
		StringName refcount_incremented = "_refcount_incremented";
		StringName refcount_decremented = "_refcount_decremented";
	};
	const InstanceNames &get_instance_names() const { return instance_names; }

private:
	InstanceNames instance_names;
	StringName entry_init;
	StringName entry_terminate;
	StringName entry_frame;
	StringName entry_thread_enter;
	StringName entry_thread_exit;

	void call_library_entries(int p_entry);
	// Reports an index outside the binding table as p_function's; under `lock`.
	bool binding_index_valid(int p_idx, const char *p_function, int p_line) const;
	// The (binding, function) pairs of p_object's filled entries whose slot is in use and
	// has the function at p_offset of its record, copied under the read lock.
	void collect_binding_calls(Object *p_object, size_t p_offset, LocalArray<Pair<void *, void *>> &r_calls);

public:
	static NativeScriptLanguage *get_singleton() { return singleton; }

	void set_language_index(int p_index) { language_index = p_index; }
	int get_language_index() const { return language_index; }

	// Opens the library's current path and runs its native-script entry, once per path.
	// A library whose handle cannot be initialized is not recorded: its next use tries again.
	void init_library(const Ref<ZVNativeLibrary> &p_library);
	// init_library now on the main thread; from another thread at the next frame.
	void use_library(const Ref<ZVNativeLibrary> &p_library);
	void add_script_user(const String &p_lib_path, Script *p_script);
	// add_script_user at the next frame, for a script set up off the main thread.
	void queue_script_user(const String &p_lib_path, Script *p_script);
	bool has_pending_work() const { return has_pending.load(); }
	bool is_library_initialized(const String &p_lib_path);
	Ref<ZVNative> get_library_handle(const String &p_lib_path);

	// ---- Class tables ----
	// The library's table, made when missing; only while `mutex` is held (registration).
	NativeScriptClassTable &class_table_for_change(const String &p_lib_path);
	// Runs p_change on the library's table (made when missing) under `mutex` and the write
	// lock.
	template <class F>
	void change_class_table(const String &p_lib_path, F &&p_change) {
		MutexLock guard(mutex);
		RWLockWrite write(lock);
		class_tables_version.fetch_add(1);
		p_change(table_for_change(p_lib_path));
	}
	// Runs p_change on the named class of the library's table, or on null when the table
	// has no such class, under `mutex` and the write lock.
	template <class F>
	void change_class(const String &p_lib_path, const char *p_class, F &&p_change) {
		MutexLock guard(mutex);
		RWLockWrite write(lock);
		class_tables_version.fetch_add(1);
		p_change(class_for_change(table_for_change(p_lib_path), p_class));
	}
	// Registers a class in the library's table (made when missing) under `mutex` and the
	// write lock; the class becomes the one later changes look at first.
	NativeScriptClassRecord &insert_class(const String &p_lib_path, const StringName &p_name, const StringName &p_base,
			const NativeScriptFunctionRecord &p_create, const NativeScriptFunctionRecord &p_destroy, bool p_is_tool);
	// A copy-free look at one class: p_read gets the record or null, under the read lock.
	template <class F>
	auto read_class(const String &p_lib_path, const StringName &p_class, F &&p_read) {
		RWLockRead read(lock);
		const Map<String, NativeScriptClassTable>::Element *table = class_tables.find(p_lib_path);
		const NativeScriptClassTable::Element *record = table ? table->value().find(p_class) : nullptr;
		return p_read(record ? &record->value() : nullptr);
	}
	bool has_class_table(const String &p_lib_path);
	// The record of a class, or null; a path without a table gets an empty one. The record
	// stays valid until the library's classes change (only on the main thread).
	const NativeScriptClassRecord *find_class(const String &p_lib_path, const StringName &p_class);
	uint64_t get_class_tables_version() const { return class_tables_version.load(std::memory_order_acquire); }
	// A script going away: it leaves the users of its path, and when it was the last user
	// of a reloadable library the library's classes are released and the library closed.
	void remove_script_user(const String &p_lib_path, Script *p_script);

	// ---- Global type tags and binding layers ----
	void set_global_type_tag(int p_idx, const StringName &p_class_name, const void *p_tag);
	const void *get_global_type_tag(int p_idx, const StringName &p_class_name);
	int register_binding_functions(const zarvo_nativescript_binding_functions &p_functions);
	void unregister_binding_functions(int p_idx);
	void *get_instance_binding_data(int p_idx, Object *p_object);

	// ---- ScriptLanguage ----
	String get_name() const override { return "NativeScript"; }
	void init() override {}
	String get_type() const override { return "NativeScript"; }
	String get_extension() const override { return "zvns"; }
	void finish() override;
	bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
			const String &p_path = "", List<String> *r_functions = nullptr) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	void frame() override;
	void thread_enter() override;
	void thread_exit() override;
	Script *create_script() const override;
	void *create_binding_data(Object *p_object) override;
	void destroy_binding_data(void *p_data) override;
	void binding_refcount_incremented(Object *p_object) override;
	bool binding_refcount_decremented(Object *p_object) override;

	NativeScriptLanguage();
	~NativeScriptLanguage() override;
};

#endif // ZARVO_NATIVESCRIPT_LANGUAGE_H
