/*
 * Keeps the native libraries of scripts loaded, holds their class tables, and manages the binding
 * data that language layers attach to objects. A library's first use on the main thread calls its
 * init entry, which registers classes through insert_class; other threads queue the work for
 * frame. When a reloadable library loses its last script, or at finish, method data goes back
 * before the terminate entry runs. `mutex` serialises whole operations, including library calls
 * that come back here, while `lock` guards the tables and is released before library entries and
 * binding callbacks run.
 */
#include "modules/zvnative/nativescript/nativescript_language.h"

#include "modules/zvnative/nativescript/nativescript.h"

#include <cstddef>

#include "core/error_macros.h"
#include "core/os/thread.h"

NativeScriptLanguage *NativeScriptLanguage::singleton = nullptr;

// Signature of the init and terminate entries: the handle is the address of a String with the
// library's path, valid for the length of the call.
typedef void (*NativeScriptPathEntry)(void *p_handle);
typedef void (*NativeScriptPlainEntry)();

NativeScriptLanguage::NativeScriptLanguage() {
	// These are only the tails of the symbols; each lookup puts the library's symbol prefix in
	// front.
	entry_init = StringName("nativescript_init");
	entry_terminate = StringName("nativescript_terminate");
	entry_frame = StringName("nativescript_frame");
	entry_thread_enter = StringName("nativescript_thread_enter");
	entry_thread_exit = StringName("nativescript_thread_exit");
	singleton = this;
}

NativeScriptLanguage::~NativeScriptLanguage() {
	MutexLock guard(mutex);
	// This only closes the handles. Method data goes back in finish, which has to come first, or
	// the records are dropped without their free functions being called.
	for (Map<String, Ref<ZVNative>>::Element *e = handles_by_library.front(); e; e = e->next()) {
		const Ref<ZVNative> &handle = e->value();
		// Singleton libraries are the module's to terminate.
		if (handle.is_valid() && handle->is_initialized() &&
				!(handle->get_library().is_valid() && handle->get_library()->is_singleton())) {
			handle->terminate();
		}
	}
	{
		RWLockWrite write(lock);
		class_tables_version.fetch_add(1);
		class_tables.clear();
		forget_change_target();
		handles_by_library.clear();
		scripts_by_library.clear();
		library_entries.clear();
		library_entries_version.fetch_add(1, std::memory_order_release);
		has_library_entries.store(false);
		pending_libraries.clear();
	}
	// The main thread's copy holds handle references of its own, which clearing the maps above
	// does not let go.
	set_main_thread_entries(Vector<LibraryEntries>());
	if (singleton == this) {
		singleton = nullptr;
	}
}

// ---- Libraries ----

void NativeScriptLanguage::init_library(const Ref<ZVNativeLibrary> &p_library) {
	// `mutex` has to be re-entrant: it stays held while the init entry runs, and insert_class
	// locks it again from inside that call.
	MutexLock guard(mutex);
	ERR_FAIL_COND(p_library.is_null());
	const String lib_path = p_library->get_current_library_path();
	ERR_FAIL_COND(lib_path.length() == 0);
	// Changes to handles_by_library here are made under both `mutex` and `lock`, so holding
	// `mutex` is enough to read it. A path already present is left alone and its init entry is not
	// called again.
	if (handles_by_library.has(lib_path)) {
		return;
	}

	Ref<ZVNative> handle;
	handle.create_new();
	handle->set_library(p_library);
	if (!handle->initialize()) {
		// The handle reported why; nothing is kept, so the next use tries again.
		return;
	}
	{
		// The handle and an empty class table are stored before the init entry runs, so
		// is_library_initialized already answers true while the library registers its classes. The
		// write lock ends with this block, because insert_class takes it from inside the entry.
		RWLockWrite write(lock);
		handles_by_library[lib_path] = handle;
		class_tables_version.fetch_add(1);
		class_tables[lib_path] = NativeScriptClassTable();
		forget_change_target();
		// add_script_user may have made the set before the library was loaded; those users must
		// not be lost.
		if (!scripts_by_library.has(lib_path)) {
			scripts_by_library[lib_path] = Set<Script *>();
		}
	}

	update_library_entries();

	void *entry = nullptr;
	const String symbol = p_library->get_symbol_prefix() + String(entry_init);
	if (handle->get_symbol(StringName(symbol), entry, true) != OK || !entry) {
		ERR_PRINT("No " + String(entry_init) + " in \"" + lib_path + "\" found");
		return;
	}
	// The library registers its classes from inside this call, under `mutex`.
	String path_for_library = lib_path;
	reinterpret_cast<NativeScriptPathEntry>(entry)(&path_for_library);
}

// On another thread the library is only queued, so its classes may not be there yet when this
// returns. The queue is keyed by pointer: two requests for one library before the next frame leave
// one entry, whose reference keeps the library alive.
void NativeScriptLanguage::use_library(const Ref<ZVNativeLibrary> &p_library) {
	if (Thread::is_main_thread()) {
		init_library(p_library);
		return;
	}
	ERR_FAIL_COND(p_library.is_null());
	MutexLock guard(mutex);
	pending_libraries[p_library.ptr()] = p_library;
	has_pending.store(true);
}

// The users form a set, so adding a script twice counts once and a single removal undoes it. A
// path without a set gets one.
void NativeScriptLanguage::add_script_user(const String &p_lib_path, Script *p_script) {
	MutexLock guard(mutex);
	RWLockWrite write(lock);
	scripts_by_library[p_lib_path].insert(p_script);
}

// The queue holds a bare pointer, so a script that goes away before the next frame must call
// remove_script_user, which takes its entries out.
void NativeScriptLanguage::queue_script_user(const String &p_lib_path, Script *p_script) {
	MutexLock guard(mutex);
	pending_scripts.push_back(Pair<String, Script *>(p_lib_path, p_script));
	has_pending.store(true);
}

bool NativeScriptLanguage::is_library_initialized(const String &p_lib_path) {
	RWLockRead read(lock);
	return handles_by_library.has(p_lib_path);
}

// The reference is taken under the lock, so the handle outlives its removal from the map by
// another thread.
Ref<ZVNative> NativeScriptLanguage::get_library_handle(const String &p_lib_path) {
	RWLockRead read(lock);
	const Map<String, Ref<ZVNative>>::Element *e = handles_by_library.find(p_lib_path);
	return e ? e->value() : Ref<ZVNative>();
}

// Returns null for an unknown class. The pointer is used after the read lock is gone, so it holds
// good only until class_tables_version moves.
const NativeScriptClassRecord *NativeScriptLanguage::find_class(const String &p_lib_path, const StringName &p_class) {
	{
		RWLockRead read(lock);
		const Map<String, NativeScriptClassTable>::Element *table = class_tables.find(p_lib_path);
		if (table) {
			const NativeScriptClassTable::Element *record = table->value().find(p_class);
			return record ? &record->value() : nullptr;
		}
	}
	// An unknown path gets an empty table, so the next lookup ends under the read lock. That lock
	// is dropped first, as the write lock would wait for it. The version stays put, because an
	// empty table changes no answer.
	RWLockWrite write(lock);
	class_tables[p_lib_path];
	return nullptr;
}

// Unloads a reloadable library when its last script leaves; a library that is not reloadable keeps
// its handle and class table.
void NativeScriptLanguage::remove_script_user(const String &p_lib_path, Script *p_script) {
	MutexLock guard(mutex);
	bool last_user = false;
	{
		RWLockWrite write(lock);
		Map<String, Set<Script *>>::Element *users = scripts_by_library.find(p_lib_path);
		if (users) {
			users->value().erase(p_script);
			if (users->value().empty()) {
				// With the empty set gone, a second removal for this path finds no users, so the
				// unloading below does not run twice.
				scripts_by_library.erase(users);
				last_user = true;
			}
		}
	}
	// Looked up after the write block has ended, because get_library_handle takes the same lock.
	// The reference keeps the handle alive through the steps below, even once it has left the map.
	Ref<ZVNative> handle = last_user ? get_library_handle(p_lib_path) : Ref<ZVNative>();
	if (handle.is_valid() && handle->get_library().is_valid() && handle->get_library()->is_reloadable()) {
		// Every function's data goes back first, from a copy of the table; then the library
		// hears that its classes are gone before its handle closes it, so that a later
		// initialisation pairs with this termination.
		NativeScriptClassTable table;
		bool had_table = false;
		{
			RWLockRead read(lock);
			const Map<String, NativeScriptClassTable>::Element *e = class_tables.find(p_lib_path);
			if (e) {
				table = e->value();
				had_table = true;
			}
		}
		if (had_table) {
			// Runs without `lock`, since the free functions are library code and may call back
			// into this class.
			nativescript_release_table(table);
			RWLockWrite write(lock);
			// The new version makes scripts drop the record pointers they kept, which the erase is
			// about to invalidate.
			class_tables_version.fetch_add(1);
			class_tables.erase(p_lib_path);
			forget_change_target();
		}
		if (handle->is_initialized()) {
			void *entry = nullptr;
			const String symbol = handle->get_library()->get_symbol_prefix() + String(entry_terminate);
			if (handle->get_symbol(StringName(symbol), entry, true) == OK && entry) {
				String path_for_library = p_lib_path;
				reinterpret_cast<NativeScriptPathEntry>(entry)(&path_for_library);
			}
			handle->terminate();
		}
		{
			// Only from here on can init_library load the path again; while the handle is in the
			// map it takes the library as initialised.
			RWLockWrite write(lock);
			handles_by_library.erase(p_lib_path);
		}
		// Takes the closed library's function pointers, and the handle reference kept beside them,
		// out of the entry list.
		update_library_entries();
	}
	// Walked from the end, so that removing an entry does not shift the ones still to be looked
	// at.
	for (int i = pending_scripts.size() - 1; i >= 0; i--) {
		if (pending_scripts[i].second == p_script) {
			pending_scripts.remove(i);
		}
	}
}

Script *NativeScriptLanguage::create_script() const {
	return new_object<NativeScript>();
}

// Also true for a path that has only the empty table find_class left there.
bool NativeScriptLanguage::has_class_table(const String &p_lib_path) {
	RWLockRead read(lock);
	return class_tables.has(p_lib_path);
}

void NativeScriptLanguage::frame() {
	// The flag spares frames without queued work the mutex.
	if (has_pending.load()) {
		MutexLock guard(mutex);
		// Taken over first: an entry that queues more work leaves it for the next frame.
		Map<ZVNativeLibrary *, Ref<ZVNativeLibrary>> libraries = pending_libraries;
		pending_libraries.clear();
		Vector<Pair<String, Script *>> scripts = pending_scripts;
		pending_scripts.clear();
		has_pending.store(false);
		for (Map<ZVNativeLibrary *, Ref<ZVNativeLibrary>>::Element *e = libraries.front(); e; e = e->next()) {
			init_library(e->value());
		}
		for (int i = 0; i < scripts.size(); i++) {
			add_script_user(scripts[i].first, scripts[i].second);
		}
	}
	// Runs after `mutex` is let go, so a library's frame code does not hold up threads waiting for
	// it.
	call_library_entries(ENTRY_FRAME);
}

void NativeScriptLanguage::thread_enter() {
	call_library_entries(ENTRY_THREAD_ENTER);
}

void NativeScriptLanguage::thread_exit() {
	call_library_entries(ENTRY_THREAD_EXIT);
}

// Rebuilds the entry list from the initialised handles. The caller holds `mutex`, which keeps
// handles_by_library still during the walk; symbols are looked up before the write lock is taken,
// to keep that lock short.
void NativeScriptLanguage::update_library_entries() {
	Vector<LibraryEntries> entries;
	// The position here is the index into entries that call_library_entries is later given, so
	// this order has to match the ENTRY_ constants.
	const StringName names[3] = { entry_frame, entry_thread_enter, entry_thread_exit };
	for (const Map<String, Ref<ZVNative>>::Element *e = handles_by_library.front(); e; e = e->next()) {
		const Ref<ZVNative> &handle = e->value();
		if (handle.is_null() || !handle->is_initialized() || handle->get_library().is_null()) {
			continue;
		}
		LibraryEntries library;
		library.handle = handle;
		const String prefix = handle->get_library()->get_symbol_prefix();
		for (int i = 0; i < 3; i++) {
			void *entry = nullptr;
			// A library need not export all three: a missing one leaves its slot alone, and
			// run_library_entries skips null slots.
			if (handle->get_symbol(StringName(prefix + String(names[i])), entry, true) == OK) {
				library.entries[i] = reinterpret_cast<void (*)()>(entry);
			}
		}
		entries.push_back(library);
	}
	RWLockWrite write(lock);
	library_entries = entries;
	library_entries_version.fetch_add(1, std::memory_order_release);
	has_library_entries.store(!entries.empty());
	// A depth above zero means the main thread is walking this very copy. Replacing it then would
	// pull the list from under the loop, so the change waits for the next outermost call.
	if (Thread::is_main_thread() && main_thread_entries_depth == 0) {
		// Taken over at once, so that the handles left out go now, not at the next frame.
		set_main_thread_entries(library_entries);
		main_thread_entries_version = library_entries_version.load(std::memory_order_relaxed);
	}
}

// main_thread_entries_held mirrors whether the copy has entries, so other threads can test that
// without touching the vector.
void NativeScriptLanguage::set_main_thread_entries(const Vector<LibraryEntries> &p_entries) {
	main_thread_entries = p_entries;
	main_thread_entries_held.store(!main_thread_entries.empty(), std::memory_order_relaxed);
}

void NativeScriptLanguage::run_library_entries(const Vector<LibraryEntries> &p_entries, int p_entry) {
	for (int i = 0; i < p_entries.size(); i++) {
		const LibraryEntries &library = p_entries[i];
		// An entry called earlier in this walk may have led to a later library being terminated,
		// so the handle is asked again right before its call.
		if (library.entries[p_entry] && library.handle->is_initialized()) {
			library.entries[p_entry]();
		}
	}
}

void NativeScriptLanguage::call_library_entries(int p_entry) {
	if (!has_library_entries.load()) {
		// Nothing loaded: the main thread's copy lets go of the handles it may still hold.
		if (main_thread_entries_held.load(std::memory_order_relaxed) && Thread::is_main_thread() &&
				main_thread_entries_depth == 0) {
			set_main_thread_entries(Vector<LibraryEntries>());
			main_thread_entries_version = library_entries_version.load(std::memory_order_acquire);
		}
		return;
	}
	// The main thread walks its own copy and refreshes it only when the version has moved: with
	// the copy at 3 and the list at 4 it copies again, at 4 and 4 it takes no lock.
	if (Thread::is_main_thread() && main_thread_entries_depth == 0) {
		if (library_entries_version.load(std::memory_order_acquire) != main_thread_entries_version) {
			RWLockRead read(lock);
			set_main_thread_entries(library_entries);
			// Relaxed is enough, since the version changes under the write lock, which the read
			// lock keeps out.
			main_thread_entries_version = library_entries_version.load(std::memory_order_relaxed);
		}
		// Marks the copy as in use, so an entry that loads or unloads a library, or comes back
		// here, leaves it alone.
		main_thread_entries_depth++;
		run_library_entries(main_thread_entries, p_entry);
		main_thread_entries_depth--;
		return;
	}
	// Other threads, and main-thread calls nested in an entry, walk a copy of their own, whose
	// references keep the handles alive.
	Vector<LibraryEntries> entries;
	{
		RWLockRead read(lock);
		entries = library_entries;
	}
	run_library_entries(entries, p_entry);
}

// The handles stay open and in the map; the destructor terminates those that do not belong to
// singleton libraries.
void NativeScriptLanguage::finish() {
	MutexLock guard(mutex);
	// Every function's data goes back first, library by library in path order; only then
	// are the libraries told to terminate, each with its own path.
	Vector<String> paths;
	for (const Map<String, NativeScriptClassTable>::Element *e = class_tables.front(); e; e = e->next()) {
		nativescript_release_table(e->value());
		paths.push_back(e->key());
	}
	for (int i = 0; i < paths.size(); i++) {
		Ref<ZVNative> handle;
		{
			RWLockWrite write(lock);
			// The table is erased before the terminate entry is called, so a lookup made from
			// inside that entry no longer finds the classes.
			class_tables_version.fetch_add(1);
			class_tables.erase(paths[i]);
			forget_change_target();
			const Map<String, Ref<ZVNative>>::Element *e = handles_by_library.find(paths[i]);
			if (e) {
				handle = e->value();
			}
		}
		// A table may have no open library behind it, such as one find_class made for an unknown
		// path.
		if (handle.is_null() || handle->get_library().is_null() || !handle->is_initialized()) {
			continue;
		}
		void *entry = nullptr;
		const String symbol = handle->get_library()->get_symbol_prefix() + String(entry_terminate);
		if (handle->get_symbol(StringName(symbol), entry, true) == OK && entry) {
			String path_for_library = paths[i];
			reinterpret_cast<NativeScriptPathEntry>(entry)(&path_for_library);
		}
	}
}

// Moves the version up front, so scripts look their records up again. It takes no lock, and a
// missing table is created, so the caller has to hold `lock` for writing.
NativeScriptClassTable &NativeScriptLanguage::class_table_for_change(const String &p_lib_path) {
	class_tables_version.fetch_add(1);
	return table_for_change(p_lib_path);
}

// Successive changes to one library reuse the remembered table without a map lookup. The pointer
// stays good because map nodes do not move and the code that erases or replaces a table calls
// forget_change_target.
NativeScriptClassTable &NativeScriptLanguage::table_for_change(const String &p_lib_path) {
	if (change_target.table && change_target.path == p_lib_path) {
		return *change_target.table;
	}
	NativeScriptClassTable *table = &class_tables[p_lib_path];
	// Resetting the whole target also drops the remembered record, which belongs to the previous
	// table.
	change_target = ChangeTarget();
	change_target.path = p_lib_path;
	change_target.table = table;
	return *table;
}

// Compares the text with the remembered name first, so a run of changes to one class needs no new
// StringName and no lookup. An unregistered class gives null and leaves the remembered one in
// place.
NativeScriptClassRecord *NativeScriptLanguage::class_for_change(NativeScriptClassTable &p_table, const char *p_class) {
	if (change_target.record && change_target.table == &p_table && change_target.class_name == p_class) {
		return change_target.record;
	}
	const StringName name(p_class);
	NativeScriptClassTable::Element *e = p_table.find(name);
	if (!e) {
		return nullptr;
	}
	if (change_target.table == &p_table) {
		change_target.class_name = name;
		change_target.record = &e->value();
	}
	return &e->value();
}

NativeScriptClassRecord &NativeScriptLanguage::insert_class(const String &p_lib_path, const StringName &p_name,
		const StringName &p_base, const NativeScriptFunctionRecord &p_create, const NativeScriptFunctionRecord &p_destroy,
		bool p_is_tool) {
	MutexLock guard(mutex);
	RWLockWrite write(lock);
	class_tables_version.fetch_add(1);
	NativeScriptClassTable &table = table_for_change(p_lib_path);
	NativeScriptClassRecord &record = nativescript_insert_class(table, p_name, p_base, p_create, p_destroy, p_is_tool);
	// Remembers the new class, so a class_for_change for it that follows finds the record at once.
	if (change_target.table == &table) {
		change_target.class_name = p_name;
		change_target.record = &record;
	}
	return record;
}

// ---- Language answers ----

bool NativeScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
		const String &p_path, List<String> *r_functions) const {
	(void)p_script, (void)r_line_error, (void)r_col_error, (void)r_test_error, (void)p_path, (void)r_functions;
	return true;
}

void NativeScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("zvns");
}

// ---- Global type tags ----

void NativeScriptLanguage::set_global_type_tag(int p_idx, const StringName &p_class_name, const void *p_tag) {
	MutexLock guard(mutex);
	RWLockWrite write(lock);
	global_type_tags[p_idx].set(p_class_name, p_tag);
}

// Null when the index has no tags or the class has none there; get_instance_binding_data passes
// that null on to the allocation callback.
const void *NativeScriptLanguage::get_global_type_tag(int p_idx, const StringName &p_class_name) {
	RWLockRead read(lock);
	const Map<int, HashMap<StringName, const void *>>::Element *tags = global_type_tags.find(p_idx);
	if (!tags) {
		return nullptr;
	}
	const void *const *tag = tags->value().getptr(p_class_name);
	return tag ? *tag : nullptr;
}

// ---- Binding layers ----

void NativeScriptLanguage::BindingHolder::reserve(uint32_t p_size) {
	// Only ever grows the holder. Callers hold `lock` for writing, so two threads cannot both
	// replace the block, but readers may be using the old one without a lock.
	Entries *current = entries.load(std::memory_order_relaxed);
	const uint32_t size = current ? current->size : 0;
	if (p_size <= size) {
		return;
	}
	Entries *grown = new_object<Entries>();
	grown->size = p_size;
	grown->pointers = new_array<std::atomic<void *>>(p_size);
	for (uint32_t i = 0; i < p_size; i++) {
		// Growing from 2 to 4 copies entries 0 and 1 and starts 2 and 3 at null, which reads as no
		// binding made yet.
		new (&grown->pointers[i]) std::atomic<void *>(i < size ? current->pointers[i].load(std::memory_order_relaxed) : nullptr);
	}
	// The old block is chained rather than freed, because a reader without the lock may still be
	// in it; the destructor frees the chain. The release store publishes the new block only after
	// its entries are filled.
	grown->replaced = current;
	entries.store(grown, std::memory_order_release);
}

NativeScriptLanguage::BindingHolder::~BindingHolder() {
	Entries *e = entries.load(std::memory_order_relaxed);
	while (e) {
		Entries *replaced = e->replaced;
		free_array(e->pointers);
		free_object(e);
		e = replaced;
	}
}

// Takes no lock itself, so callers hold `lock` while it reads the size; the error is reported
// under the function name and line they pass.
bool NativeScriptLanguage::binding_index_valid(int p_idx, const char *p_function, int p_line) const {
	if (p_idx < 0 || p_idx >= int(binding_functions.size())) {
		report_index_error(p_function, __FILE__, p_line, p_idx, int64_t(binding_functions.size()), "p_idx",
				"binding_functions.size()");
		return false;
	}
	return true;
}

int NativeScriptLanguage::register_binding_functions(const zarvo_nativescript_binding_functions &p_functions) {
	MutexLock guard(mutex);
	RWLockWrite write(lock);
	// The first free slot is reused: with slot 1 of 0 to 2 free the answer is 1, with none free it
	// is 3. Unregistering keeps the slot, so the indices of other layers do not shift.
	uint32_t idx = 0;
	while (idx < binding_functions.size() && binding_functions[idx].in_use) {
		idx++;
	}
	if (idx == binding_functions.size()) {
		binding_functions.push_back(BindingSlot());
	}
	binding_functions[idx].in_use = true;
	binding_functions[idx].functions = p_functions;
	return int(idx);
}

void NativeScriptLanguage::unregister_binding_functions(int p_idx) {
	// Held to the end, so no other thread can register a new layer at this index while the old
	// one's data is still being freed.
	MutexLock guard(mutex);
	LocalArray<void *> freed;
	zarvo_nativescript_binding_functions functions;
	{
		RWLockWrite write(lock);
		if (!binding_index_valid(p_idx, "unregister_binding_functions", __LINE__)) {
			return;
		}
		// The callbacks are copied out and run after the write lock is gone, as they may come back
		// here for a lookup.
		functions = binding_functions[p_idx].functions;
		for (Set<BindingHolder *>::Element *e = binding_holders.front(); e; e = e->next()) {
			void *binding = e->get()->get(uint32_t(p_idx));
			if (binding) {
				freed.push_back(binding);
				e->get()->set(uint32_t(p_idx), nullptr);
			}
		}
		binding_functions[p_idx].in_use = false;
	}
	if (functions.free_instance_binding_data) {
		for (uint32_t i = 0; i < freed.size(); i++) {
			functions.free_instance_binding_data(functions.data, freed[i]);
		}
	}
	// Comes last, because the calls above still pass the layer's data.
	if (functions.free_func) {
		functions.free_func(functions.data);
	}
}

void *NativeScriptLanguage::get_instance_binding_data(int p_idx, Object *p_object) {
	// A null object is not refused yet: the index is checked and reported first, and only then
	// does a null object give null.
	BindingHolder *holder = p_object ? static_cast<BindingHolder *>(p_object->peek_script_instance_binding(language_index)) : nullptr;
	// A binding once made is read without the lock: an entry is only set while its layer is
	// in use (under `mutex`, which unregistering takes too, and which clears the entries
	// before the layer), so a set entry answers exactly what the checks below would.
	if (holder && p_idx >= 0) {
		void *binding = holder->get(uint32_t(p_idx));
		if (binding) {
			return binding;
		}
	}
	{
		RWLockRead read(lock);
		if (!binding_index_valid(p_idx, "get_instance_binding_data", __LINE__)) {
			return nullptr;
		}
		if (!binding_functions[p_idx].in_use) {
			report_error("get_instance_binding_data", __FILE__, __LINE__,
					"Condition \"!binding_functions[p_idx].first\" is true. Returned: nullptr");
			return nullptr;
		}
		if (!p_object) {
			return nullptr;
		}
	}
	if (!holder) {
		// Asked for outside the read lock, because create_binding_data, which makes holders, takes
		// `lock` for writing.
		holder = static_cast<BindingHolder *>(p_object->get_script_instance_binding(language_index));
		if (!holder) {
			return nullptr;
		}
	}

	// First request: made under `mutex`, so that one layer allocates once per object.
	MutexLock guard(mutex);
	zarvo_nativescript_binding_functions functions;
	{
		RWLockRead read(lock);
		// Unregistered meanwhile, or made by a thread that got here first.
		ERR_FAIL_COND_V(p_idx >= int(binding_functions.size()) || !binding_functions[p_idx].in_use, nullptr);
		void *binding = holder->get(uint32_t(p_idx));
		if (binding) {
			return binding;
		}
		functions = binding_functions[p_idx].functions;
	}
	// The tag lookup and the allocation run without `lock`, since the first takes it itself and
	// the second is library code. A null binding is stored as null, so the next request allocates
	// again.
	const void *tag = get_global_type_tag(p_idx, p_object->get_class_name());
	void *binding = functions.alloc_instance_binding_data ? functions.alloc_instance_binding_data(functions.data, tag, p_object) : nullptr;
	RWLockWrite write(lock);
	// The holder may be older than the layer: one made when a single layer existed has to grow to
	// 3 entries before index 2 can be set.
	holder->reserve(uint32_t(p_idx) + 1);
	holder->set(uint32_t(p_idx), binding);
	return binding;
}

void *NativeScriptLanguage::create_binding_data(Object *p_object) {
	(void)p_object;
	// Objects keep one binding per language index below their slot count.
	ERR_FAIL_COND_V_MSG(language_index < 0 || language_index >= Object::BINDING_SLOT_COUNT, nullptr,
			"The native script language's index is outside the objects' binding slots.");
	MutexLock guard(mutex);
	RWLockWrite write(lock);
	BindingHolder *holder = new_object<BindingHolder>();
	holder->reserve(binding_functions.size());
	// Listed so that unregister_binding_functions can find and clear this holder's entries.
	binding_holders.insert(holder);
	return holder;
}

void NativeScriptLanguage::destroy_binding_data(void *p_data) {
	if (!p_data) {
		return;
	}
	BindingHolder *holder = static_cast<BindingHolder *>(p_data);
	// Keeps unregistering out until the end, so a binding is freed either there or here, not in
	// both.
	MutexLock guard(mutex);
	LocalArray<Pair<void *, zarvo_nativescript_binding_functions>> frees;
	{
		RWLockWrite write(lock);
		// Both bounds are needed: layers registered after the holder was made may lie beyond its
		// size, and they have no binding in it.
		for (uint32_t i = 0; i < holder->size() && i < binding_functions.size(); i++) {
			void *binding = holder->get(i);
			if (binding && binding_functions[i].in_use && binding_functions[i].functions.free_instance_binding_data) {
				frees.push_back(Pair<void *, zarvo_nativescript_binding_functions>(binding, binding_functions[i].functions));
			}
		}
		binding_holders.erase(holder);
	}
	for (uint32_t i = 0; i < frees.size(); i++) {
		frees[i].second.free_instance_binding_data(frees[i].second.data, frees[i].first);
	}
	free_object(holder);
}

// Gathers pairs of binding and callback under the read lock, so that the callers can run them
// after it is released. p_offset is the byte position of the wanted pointer in the function
// struct; an object without a holder adds nothing.
void NativeScriptLanguage::collect_binding_calls(Object *p_object, size_t p_offset, LocalArray<Pair<void *, void *>> &r_calls) {
	BindingHolder *holder = static_cast<BindingHolder *>(p_object->peek_script_instance_binding(language_index));
	if (!holder) {
		return;
	}
	RWLockRead read(lock);
	for (uint32_t i = 0; i < holder->size() && i < binding_functions.size(); i++) {
		void *binding = holder->get(i);
		if (!binding || !binding_functions[i].in_use) {
			continue;
		}
		void *function = nullptr;
		// Copied as bytes because the member's function type depends on the offset; the caller
		// casts it back to the right signature.
		memcpy(&function, reinterpret_cast<const char *>(&binding_functions[i].functions) + p_offset, sizeof(function));
		if (function) {
			r_calls.push_back(Pair<void *, void *>(binding, function));
		}
	}
}

void NativeScriptLanguage::binding_refcount_incremented(Object *p_object) {
	LocalArray<Pair<void *, void *>> calls;
	collect_binding_calls(p_object, offsetof(zarvo_nativescript_binding_functions, refcount_incremented_instance_binding), calls);
	for (uint32_t i = 0; i < calls.size(); i++) {
		reinterpret_cast<void (*)(void *, zarvo_object *)>(calls[i].second)(calls[i].first, p_object);
	}
}

bool NativeScriptLanguage::binding_refcount_decremented(Object *p_object) {
	LocalArray<Pair<void *, void *>> calls;
	collect_binding_calls(p_object, offsetof(zarvo_nativescript_binding_functions, refcount_decremented_instance_binding), calls);
	// The object may die unless a layer objects, so one without bindings gives true. The first
	// false ends the loop: after true, false, a third layer is not asked.
	bool may_die = true;
	for (uint32_t i = 0; i < calls.size() && may_die; i++) {
		may_die = reinterpret_cast<zarvo_bool (*)(void *, zarvo_object *)>(calls[i].second)(calls[i].first, p_object) != 0;
	}
	return may_die;
}
