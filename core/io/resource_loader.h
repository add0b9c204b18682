#ifndef ZARVO_RESOURCE_LOADER_H
#define ZARVO_RESOURCE_LOADER_H

// The one road from a path to a live resource: a table of at most 64 format plug-ins and
// the policy around them (local paths, the resource cache, translation and path remaps,
// ".remap" redirect files, and a guard against one thread loading a path it is already
// loading).

#include "core/hash_map.h"
#include "core/intrusive_list.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/resource.h"
#include "core/set.h"
#include "core/ustring.h"
#include "core/vector.h"

class ResourceLoader;
class Script;

// A load advanced one stage at a time. While it lives it holds the (path, thread) entry of
// the loading set that its ResourceLoader::load_interactive made, so the thread that asked
// for it cannot start the same load again until it is released.
class ResourceInteractiveLoader : public Reference {
	ZARVO_CLASS(ResourceInteractiveLoader, Reference);

	friend class ResourceLoader;

	String path_loading;
	Thread::ID path_loading_thread = 0;

protected:
	static void register_methods();

public:
	// The local ("res://") path the finished resource will have.
	virtual void set_local_path(const String &p_local_path) = 0;
	// Null until loading has finished.
	virtual Ref<Resource> get_resource() = 0;
	// OK while stages remain, ERR_FILE_EOF once the resource is complete, any other code
	// on failure.
	virtual Error poll() = 0;
	virtual int get_stage() const = 0;
	virtual int get_stage_count() const = 0;
	virtual void set_translation_remapped(bool p_remapped) = 0;
	// Polls until poll answers anything other than OK, and returns that answer.
	virtual Error wait();

	ResourceInteractiveLoader() = default;
	~ResourceInteractiveLoader() override;
};

// The staged form of a resource that a plug-in loaded in one go.
class ResourceInteractiveLoaderDefault : public ResourceInteractiveLoader {
	ZARVO_CLASS(ResourceInteractiveLoaderDefault, ResourceInteractiveLoader);

public:
	Ref<Resource> resource;

	void set_local_path(const String &p_local_path) override { (void)p_local_path; }
	Ref<Resource> get_resource() override { return resource; }
	Error poll() override { return ERR_FILE_EOF; }
	int get_stage() const override { return 1; }
	int get_stage_count() const override { return 1; }
	void set_translation_remapped(bool p_remapped) override;

	ResourceInteractiveLoaderDefault() = default;
};

// The plug-in interface of the loader table. A plug-in overrides at least one of load and
// load_interactive: each default is built on the other. A script deriving from this class
// may supply "load", "get_recognized_extensions", "handles_type", "get_resource_type",
// "get_dependencies" and "rename_dependencies".
class ResourceFormatLoader : public Reference {
	ZARVO_CLASS(ResourceFormatLoader, Reference);

protected:
	static void register_methods();

	bool _script_has(const StringName &p_method) const;

public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = String(),
			Error *r_error = nullptr);
	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr);
	virtual bool exists(const String &p_path) const;
	virtual void get_recognized_extensions(List<String> *p_extensions) const;
	virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const;
	// Whether the path's extension is one of this loader's (for the type, when given),
	// compared without regard to case.
	virtual bool recognize_path(const String &p_path, const String &p_for_type = String()) const;
	virtual bool handles_type(const String &p_type) const;
	virtual String get_resource_type(const String &p_path) const;
	virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
	virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map);
	virtual bool import_valid(const String &p_path) const;
	virtual bool is_imported_path(const String &p_path) const;
	virtual int import_order(const String &p_path) const;
	virtual String import_group_file(const String &p_path) const;

	// The base extension test alone, whatever a derived class makes of recognize_path.
	bool recognize_path_by_extension(const String &p_path, const String &p_for_type = String()) const;

	ResourceFormatLoader() = default;
};

class ResourceLoader {
	friend class Resource;
	friend class ResourceInteractiveLoader;

public:
	enum {
		MAX_LOADERS = 64,
	};

	// The current locale, from the translation server once it is set up.
	typedef String (*LocaleFunc)();

private:
	struct LoadingKey {
		String path;
		Thread::ID thread = 0;

		uint32_t hash() const;
		bool operator==(const LoadingKey &p_other) const { return thread == p_other.thread && path == p_other.path; }
	};

	static Ref<ResourceFormatLoader> loader[MAX_LOADERS];
	static int loader_count;
	static bool abort_on_missing_resource;

	static LocaleFunc locale_func;
	static HashMap<String, Vector<String>> translation_remaps;
	static HashMap<String, String> path_remaps;
	// Resources loaded through a translation remap, most recent first; guarded by the
	// resource cache's lock.
	static IntrusiveList<Resource>::List remapped_list;

	static Mutex &_loading_map_mutex();
	static HashMap<LoadingKey, bool> &_loading_map();
	static Mutex &_cache_entry_mutex();

	static String _local_path(const String &p_path);
	static String _current_locale();
	static void _remove_from_loading_map_and_thread(const String &p_path, Thread::ID p_thread);

public:
	static void add_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader, bool p_at_front = false);
	static void remove_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader);
	static int get_loader_count() { return loader_count; }
	// The loader in a slot; null outside 0 to the count.
	static Ref<ResourceFormatLoader> get_loader(int p_index);

	static Ref<Resource> load(const String &p_path, const String &p_type_hint = String(), bool p_no_cache = false,
			Error *r_error = nullptr);
	// Enters a loaded resource in the cache under p_path, unless another live resource
	// holds the path already: a load of it on another thread that finished first. Loads of
	// one path on several threads at once so agree on one cached resource, without a
	// report. Answers the resource cached under the path: p_resource, or the one there
	// (p_resource then keeps the path it had).
	static Ref<Resource> enter_cache(const Ref<Resource> &p_resource, const String &p_path);
	// Runs the first plug-in that recognises the path and gives a resource.
	static Ref<Resource> _load(const String &p_path, const String &p_original_path, const String &p_type_hint,
			Error *r_error);
	static Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = String());
	static bool exists(const String &p_path, const String &p_type_hint = String());
	static void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
	// Every plug-in's extensions for the type, in table order (duplicates kept).
	static void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions);

	static void set_abort_on_missing_resources(bool p_abort) { abort_on_missing_resource = p_abort; }
	static bool get_abort_on_missing_resources() { return abort_on_missing_resource; }

	// The path that is really read for p_path: a translation remap for the current locale,
	// then the project's path remap table, then a ".remap" file next to the path.
	static String _path_remap(const String &p_path, bool *r_translation_remapped = nullptr);
	// The path of the imported file that a ".import" file next to p_path names, else
	// p_path unchanged.
	static String import_remap(const String &p_path);

	// Until a translation server installs its locale, the locale is empty and a
	// translation remap keeps its source path.
	static void set_locale_func(LocaleFunc p_func) { locale_func = p_func; }

	static void load_translation_remap_table();
	static void clear_translation_remaps();
	// Forgets which resources were loaded through a translation remap, so that a later
	// locale change reloads none of them.
	static void clear_translation_remapped_list();
	static void load_path_remaps();
	static void clear_path_remaps();
	// Reloads every resource loaded through a translation remap, after a locale change.
	static void reload_translated_resources();
	static void reload_remapped_resources() { reload_translated_resources(); }

	// Registers a script class deriving from ResourceFormatLoader as a loader; false when
	// it is already registered or cannot be used.
	static bool add_custom_resource_format_loader(const String &p_script_path);
	// The steps script-class loaders and savers share: loads the script at p_script_path
	// and makes an object of its instance base type, which must derive from p_base_class.
	// Null on failure, reported in the name of the caller (p_function, p_file, p_line).
	static Object *_instance_script_class(const String &p_script_path, const StringName &p_base_class,
			Ref<Script> *r_script, const char *p_function, const char *p_file, int p_line);
	static void add_script_class_loaders();
	static void remove_script_class_loaders();
	static void register_script_loaders() { add_script_class_loaders(); }
	static void unregister_script_loaders() { remove_script_class_loaders(); }

	// Scripts in files from outside the project. A file under "res://" (or any file, with
	// p_allow_all) may set every script it holds. A file from anywhere else (a save game
	// under "user://", an absolute path) may set as a script only one of the project's own
	// script files, loaded by its path: never code the file carries itself, nor a script
	// from another place, since such a file may come from anyone.
	static bool trusts_scripts_of(const String &p_file, bool p_allow_all);
	// Whether a file loaded from p_file that is not trusted with scripts may set the
	// property p_name of p_target (null: an object made later, a scene's node) to p_value.
	// Its "script" values must be project script files, not objects in p_made_by_file
	// (those the file's loader made from the file itself, its built-in resources, whatever
	// path they came to name); its scripts may not take another path ("resource_path"),
	// which would let them stand in the cache for a script of the project. Every other
	// property is set. A refusal is reported, naming the file and, for a script value, the
	// script's path.
	static bool may_set_from_untrusted(const String &p_file, const Object *p_target, const StringName &p_name,
			const Variant &p_value, const Set<ObjectID> &p_made_by_file);

	// The loading set: a thread that enters a path it already holds is refused.
	static bool enter_loading_map(const String &p_path);
	static void leave_loading_map(const String &p_path);
	static void leave_loading_map(const String &p_path, Thread::ID p_thread);
	static bool is_loading(const String &p_path);

	// At shutdown: reports every path still being loaded and forgets them.
	static void finalize();
};

#endif // ZARVO_RESOURCE_LOADER_H
