#include "core/io/resource_loader.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/hashfuncs.h"
#include "core/io/resource_importer.h"
#include "core/os/file_access.h"
#include "core/pool_arrays.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "core/variant_parser.h"

Ref<ResourceFormatLoader> ResourceLoader::loader[ResourceLoader::MAX_LOADERS];
int ResourceLoader::loader_count = 0;
bool ResourceLoader::abort_on_missing_resource = true;
ResourceLoader::LocaleFunc ResourceLoader::locale_func = nullptr;
HashMap<String, Vector<String>> ResourceLoader::translation_remaps;
HashMap<String, String> ResourceLoader::path_remaps;
IntrusiveList<Resource>::List ResourceLoader::remapped_list;

namespace {

// The loader whose default load is asking its own default load_interactive, per thread.
// A plug-in that overrides neither would otherwise bounce between the two defaults until
// the stack runs out.
thread_local const ResourceFormatLoader *default_load_in_progress = nullptr;

// The text before the first "_", or else before the first "-", or the whole locale.
String language_code(const String &p_locale) {
	int sep = p_locale.find("_");
	if (sep < 0) {
		sep = p_locale.find("-");
	}
	return sep < 0 ? p_locale : p_locale.left(sep);
}

} // namespace

// ---- ResourceInteractiveLoader ----

void ResourceInteractiveLoader::register_methods() {
	ClassDB::bind_method("get_resource", &ResourceInteractiveLoader::get_resource);
	ClassDB::bind_method("poll", &ResourceInteractiveLoader::poll);
	ClassDB::bind_method("wait", &ResourceInteractiveLoader::wait);
	ClassDB::bind_method("get_stage", &ResourceInteractiveLoader::get_stage);
	ClassDB::bind_method("get_stage_count", &ResourceInteractiveLoader::get_stage_count);
}

Error ResourceInteractiveLoader::wait() {
	Error err = poll();
	while (err == OK) {
		err = poll();
	}
	return err;
}

ResourceInteractiveLoader::~ResourceInteractiveLoader() {
	if (!path_loading.empty()) {
		ResourceLoader::_remove_from_loading_map_and_thread(path_loading, path_loading_thread);
	}
}

void ResourceInteractiveLoaderDefault::set_translation_remapped(bool p_remapped) {
	if (resource.is_valid()) {
		resource->mark_translation_remapped(p_remapped);
	}
}

// ---- ResourceFormatLoader ----

void ResourceFormatLoader::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::add_virtual_method(cls, MethodSignature(Variant::NIL, "load", PropertyInfo(Variant::STRING, "path"),
											  PropertyInfo(Variant::STRING, "original_path")));
	ClassDB::add_virtual_method(cls, MethodSignature("get_recognized_extensions"));
	ClassDB::add_virtual_method(cls, MethodSignature(Variant::BOOL, "handles_type", PropertyInfo(Variant::STRING, "typename")));
	ClassDB::add_virtual_method(cls, MethodSignature(Variant::STRING, "get_resource_type", PropertyInfo(Variant::STRING, "path")));
	ClassDB::add_virtual_method(cls, MethodSignature("get_dependencies", PropertyInfo(Variant::STRING, "path"),
											  PropertyInfo(Variant::STRING, "add_types")));
	ClassDB::add_virtual_method(cls, MethodSignature(Variant::INT, "rename_dependencies", PropertyInfo(Variant::STRING, "path"),
											  PropertyInfo(Variant::STRING, "renames")));
}

bool ResourceFormatLoader::_script_has(const StringName &p_method) const {
	return get_script_instance() && get_script_instance()->has_method(p_method);
}

Ref<ResourceInteractiveLoader> ResourceFormatLoader::load_interactive(const String &p_path, const String &p_original_path, Error *r_error) {
	if (default_load_in_progress == this) {
		if (r_error) {
			*r_error = ERR_UNAVAILABLE;
		}
		ERR_FAIL_V_MSG(Ref<ResourceInteractiveLoader>(), "The format loader implements neither load nor load_interactive.");
	}

	Ref<Resource> res = load(p_path, p_original_path, r_error);
	if (res.is_null()) {
		return Ref<ResourceInteractiveLoader>();
	}
	Ref<ResourceInteractiveLoaderDefault> ril;
	ril.create_new();
	ril->resource = res;
	return ril;
}

Ref<Resource> ResourceFormatLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (_script_has("load")) {
		Variant res = get_script_instance()->call(StringName("load"), Variant(p_path), Variant(p_original_path));
		if (res.get_type() == Variant::INT) {
			if (r_error) {
				*r_error = Error(int(res));
			}
			return Ref<Resource>();
		}
		// An answer that is not a resource is a failed load, not a successful one with
		// nothing to show.
		Ref<Resource> loaded = Ref<Resource>::from_variant(res);
		if (r_error) {
			*r_error = loaded.is_valid() ? OK : ERR_INVALID_DATA;
		}
		return loaded;
	}

	const ResourceFormatLoader *outer = default_load_in_progress;
	default_load_in_progress = this;
	Ref<ResourceInteractiveLoader> ril = load_interactive(p_path, p_original_path, r_error);
	default_load_in_progress = outer;
	if (ril.is_null()) {
		return Ref<Resource>();
	}
	ril->set_local_path(p_original_path);

	while (true) {
		Error err = ril->poll();
		if (err == ERR_FILE_EOF) {
			if (r_error) {
				*r_error = OK;
			}
			break;
		}
		if (r_error) {
			*r_error = err;
		}
		ERR_FAIL_COND_V(err != OK, RES());
	}
	// A staged load that finished without a resource failed.
	Ref<Resource> loaded = ril->get_resource();
	if (loaded.is_null() && r_error) {
		*r_error = ERR_INVALID_DATA;
	}
	return loaded;
}

bool ResourceFormatLoader::exists(const String &p_path) const {
	return FileAccess::exists(p_path);
}

void ResourceFormatLoader::get_recognized_extensions(List<String> *p_extensions) const {
	if (_script_has("get_recognized_extensions")) {
		PoolStringArray exts = get_script_instance()->call(StringName("get_recognized_extensions"));
		PoolStringArray::Read r = exts.read();
		for (int i = 0; i < exts.size(); i++) {
			p_extensions->push_back(r[i]);
		}
	}
}

void ResourceFormatLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type.empty() || handles_type(p_type)) {
		get_recognized_extensions(p_extensions);
	}
}

bool ResourceFormatLoader::recognize_path(const String &p_path, const String &p_for_type) const {
	return recognize_path_by_extension(p_path, p_for_type);
}

bool ResourceFormatLoader::recognize_path_by_extension(const String &p_path, const String &p_for_type) const {
	const String extension = p_path.get_extension();
	List<String> extensions;
	if (p_for_type.empty()) {
		get_recognized_extensions(&extensions);
	} else {
		get_recognized_extensions_for_type(p_for_type, &extensions);
	}
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		if (E->get().nocasecmp_to(extension) == 0) {
			return true;
		}
	}
	return false;
}

bool ResourceFormatLoader::handles_type(const String &p_type) const {
	if (_script_has("handles_type")) {
		return get_script_instance()->call(StringName("handles_type"), Variant(p_type));
	}
	return false;
}

String ResourceFormatLoader::get_resource_type(const String &p_path) const {
	if (_script_has("get_resource_type")) {
		return get_script_instance()->call(StringName("get_resource_type"), Variant(p_path));
	}
	return String();
}

void ResourceFormatLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	if (_script_has("get_dependencies")) {
		// Passed as a full argument list: a false flag is still an argument.
		const Variant path = p_path;
		const Variant add_types = p_add_types;
		const Variant *args[2] = { &path, &add_types };
		Variant::CallError error;
		PoolStringArray deps = get_script_instance()->call(StringName("get_dependencies"), args, 2, error);
		PoolStringArray::Read r = deps.read();
		for (int i = 0; i < deps.size(); i++) {
			p_dependencies->push_back(r[i]);
		}
	}
}

Error ResourceFormatLoader::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	if (_script_has("rename_dependencies")) {
		Dictionary renames;
		for (const Map<String, String>::Element *E = p_map.front(); E; E = E->next()) {
			renames[E->key()] = E->get();
		}
		const Variant path = p_path;
		const Variant renames_value = renames;
		const Variant *args[2] = { &path, &renames_value };
		Variant::CallError error;
		Variant res = get_script_instance()->call(StringName("rename_dependencies"), args, 2, error);
		return Error(int(res));
	}
	return OK;
}

bool ResourceFormatLoader::import_valid(const String &p_path) const {
	(void)p_path;
	return true;
}

bool ResourceFormatLoader::is_imported_path(const String &p_path) const {
	(void)p_path;
	return false;
}

int ResourceFormatLoader::import_order(const String &p_path) const {
	(void)p_path;
	return 0;
}

String ResourceFormatLoader::import_group_file(const String &p_path) const {
	(void)p_path;
	return String();
}

// ---- ResourceLoader: the table ----

void ResourceLoader::add_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader, bool p_at_front) {
	ERR_FAIL_COND(p_format_loader.is_null());
	ERR_FAIL_COND(loader_count >= MAX_LOADERS);

	if (p_at_front) {
		for (int i = loader_count; i > 0; i--) {
			loader[i] = loader[i - 1];
		}
		loader[0] = p_format_loader;
	} else {
		loader[loader_count] = p_format_loader;
	}
	loader_count++;
}

void ResourceLoader::remove_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader) {
	ERR_FAIL_COND(p_format_loader.is_null());

	int i = 0;
	for (; i < loader_count; i++) {
		if (loader[i] == p_format_loader) {
			break;
		}
	}
	ERR_FAIL_COND(i >= loader_count);

	for (; i < loader_count - 1; i++) {
		loader[i] = loader[i + 1];
	}
	loader[loader_count - 1].unref();
	loader_count--;
}

Ref<ResourceFormatLoader> ResourceLoader::get_loader(int p_index) {
	ERR_FAIL_INDEX_V(p_index, loader_count, Ref<ResourceFormatLoader>());
	return loader[p_index];
}

// ---- ResourceLoader: the loading set ----

uint32_t ResourceLoader::LoadingKey::hash() const {
	return uint32_t(path.hash() + hash_one_uint64(thread));
}

Mutex &ResourceLoader::_loading_map_mutex() {
	static Mutex mutex;
	return mutex;
}

HashMap<ResourceLoader::LoadingKey, bool> &ResourceLoader::_loading_map() {
	static HashMap<LoadingKey, bool> map;
	return map;
}

Mutex &ResourceLoader::_cache_entry_mutex() {
	static Mutex mutex;
	return mutex;
}

bool ResourceLoader::trusts_scripts_of(const String &p_file, bool p_allow_all) {
	return p_allow_all || p_file.begins_with("res://");
}

bool ResourceLoader::may_set_from_untrusted(const String &p_file, const Object *p_target, const StringName &p_name,
		const Variant &p_value, const Set<ObjectID> &p_made_by_file) {
	const CoreNameTable *core_names = CoreNameTable::get_singleton();
	if (p_name == core_names->resource_path && Object::cast_to<Script>(p_target)) {
		WARN_PRINT("Not setting the path of a script loaded from outside \"res://\": " + p_file + ".");
		return false;
	}
	if (p_name != core_names->script || p_value.get_type() == Variant::NIL) {
		return true;
	}
	const Object *object = p_value.get_type() == Variant::OBJECT ? static_cast<Object *>(p_value) : nullptr;
	if (p_value.get_type() == Variant::OBJECT && !object) {
		// No script at all: nothing runs.
		return true;
	}
	const Script *script = Object::cast_to<Script>(object);
	const Resource *resource = Object::cast_to<Resource>(object);
	const String script_path = resource ? resource->get_path() : String();
	// A built-in script's path names the file it sits in and its place there ("::").
	if (script && script_path.begins_with("res://") && script_path.find("::") == -1 &&
			!p_made_by_file.has(script->get_instance_id())) {
		return true;
	}
	WARN_PRINT("Not setting the script of a resource loaded from outside \"res://\": " + p_file + " (its script \"" +
			script_path + "\" is not one of the project's script files).");
	return false;
}

bool ResourceLoader::enter_loading_map(const String &p_path) {
	LoadingKey key;
	key.path = p_path;
	key.thread = Thread::get_caller_id();

	MutexLock lock(_loading_map_mutex());
	if (_loading_map().has(key)) {
		return false;
	}
	_loading_map()[key] = true;
	return true;
}

void ResourceLoader::leave_loading_map(const String &p_path) {
	_remove_from_loading_map_and_thread(p_path, Thread::get_caller_id());
}

void ResourceLoader::leave_loading_map(const String &p_path, Thread::ID p_thread) {
	_remove_from_loading_map_and_thread(p_path, p_thread);
}

void ResourceLoader::_remove_from_loading_map_and_thread(const String &p_path, Thread::ID p_thread) {
	LoadingKey key;
	key.path = p_path;
	key.thread = p_thread;

	MutexLock lock(_loading_map_mutex());
	_loading_map().erase(key);
}

bool ResourceLoader::is_loading(const String &p_path) {
	LoadingKey key;
	key.path = p_path;
	key.thread = Thread::get_caller_id();

	MutexLock lock(_loading_map_mutex());
	return _loading_map().has(key);
}

void ResourceLoader::finalize() {
	MutexLock lock(_loading_map_mutex());
	HashMap<LoadingKey, bool> &map = _loading_map();
	for (const LoadingKey *key = map.next(nullptr); key; key = map.next(key)) {
		ERR_PRINT("Exited while resource is being loaded: " + key->path);
	}
	map.clear();
}

// ---- ResourceLoader: loading ----

Ref<Resource> ResourceLoader::enter_cache(const Ref<Resource> &p_resource, const String &p_path) {
	// The test and the entry under one lock that every entry made here takes, so that of
	// two loads finishing at once the second finds the first's resource instead of having
	// its own refused with a report. A resource being destroyed no longer holds its path.
	ERR_FAIL_COND_V(p_resource.is_null(), Ref<Resource>());
	// Before the lock: what it builds may tell its listeners.
	p_resource->prepare_to_share();
	MutexLock lock(_cache_entry_mutex());
	Ref<Resource> first = LoadedResourceCache::get_ref(p_path);
	if (first.is_valid() && first != p_resource) {
		return first;
	}
	p_resource->set_path(p_path);
	return p_resource;
}

String ResourceLoader::_local_path(const String &p_path) {
	if (!p_path.is_abs_path()) {
		return "res://" + p_path;
	}
	ProjectSettings *settings = ProjectSettings::get_singleton();
	return settings ? settings->localize_path(p_path) : p_path;
}

Ref<Resource> ResourceLoader::_load(const String &p_path, const String &p_original_path, const String &p_type_hint, Error *r_error) {
	bool found = false;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize_path(p_path, p_type_hint)) {
			continue;
		}
		found = true;
		Ref<Resource> res = loader[i]->load(p_path, p_original_path.empty() ? p_path : p_original_path, r_error);
		if (res.is_null()) {
			continue;
		}
		return res;
	}

	ERR_FAIL_COND_V(found, RES());
	ERR_FAIL_V(RES());
}

Ref<Resource> ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}

	const String local_path = _local_path(p_path);

	if (!p_no_cache) {
		const bool success = enter_loading_map(local_path);
		ERR_FAIL_COND_V(!success, RES());

		// A resource whose count already reached 0 is being destroyed elsewhere: the
		// path counts as not cached.
		Ref<Resource> cached = LoadedResourceCache::get_ref(local_path);
		if (cached.is_valid()) {
			if (r_error) {
				*r_error = OK;
			}
			leave_loading_map(local_path);
			return cached;
		}
	}

	bool translation_remapped = false;
	const String path = _path_remap(local_path, &translation_remapped);
	if (path.empty()) {
		if (!p_no_cache) {
			leave_loading_map(local_path);
		}
		ERR_FAIL_V(RES());
	}

	output_verbose("Loading resource: " + path);
	Ref<Resource> res = _load(path, local_path, p_type_hint, r_error);

	if (res.is_null()) {
		if (!p_no_cache) {
			leave_loading_map(local_path);
		}
		return Ref<Resource>();
	}

	if (!p_no_cache) {
		res = enter_cache(res, local_path);
	}
	if (translation_remapped) {
		res->mark_translation_remapped(true);
	}

	if (!p_no_cache) {
		leave_loading_map(local_path);
	}
	return res;
}

Ref<ResourceInteractiveLoader> ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
	const String local_path = _local_path(p_path);
	const Thread::ID thread = Thread::get_caller_id();

	const bool success = enter_loading_map(local_path);
	ERR_FAIL_COND_V(!success, RES());

	// A cached resource that is being destroyed elsewhere counts as not cached: a loader
	// holding nothing would report a finished load without a resource.
	Ref<Resource> cached = LoadedResourceCache::get_ref(local_path);
	if (cached.is_valid()) {
		output_verbose("Loading resource: " + local_path + " (cached)");
		Ref<ResourceInteractiveLoaderDefault> ril;
		ril.create_new();
		ril->resource = cached;
		ril->path_loading = local_path;
		ril->path_loading_thread = thread;
		return ril;
	}

	bool translation_remapped = false;
	const String path = _path_remap(local_path, &translation_remapped);
	if (path.empty()) {
		leave_loading_map(local_path);
		ERR_FAIL_V(RES());
	}

	output_verbose("Loading resource: " + path);

	bool found = false;
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize_path(path, p_type_hint)) {
			continue;
		}
		found = true;
		Ref<ResourceInteractiveLoader> ril = loader[i]->load_interactive(path, local_path);
		if (ril.is_null()) {
			continue;
		}
		ril->set_local_path(local_path);
		ril->path_loading = local_path;
		ril->path_loading_thread = thread;
		if (translation_remapped) {
			ril->set_translation_remapped(true);
		}
		return ril;
	}

	leave_loading_map(local_path);
	ERR_FAIL_COND_V(found, Ref<ResourceInteractiveLoader>());
	ERR_FAIL_V(Ref<ResourceInteractiveLoader>());
}

bool ResourceLoader::exists(const String &p_path, const String &p_type_hint) {
	const String local_path = _local_path(p_path);
	if (LoadedResourceCache::has(local_path)) {
		return true;
	}

	const String path = _path_remap(local_path);
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize_path(path, p_type_hint)) {
			continue;
		}
		if (loader[i]->exists(path)) {
			return true;
		}
	}
	return false;
}

void ResourceLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	const String local_path = _local_path(_path_remap(p_path));
	for (int i = 0; i < loader_count; i++) {
		if (!loader[i]->recognize_path(local_path)) {
			continue;
		}
		loader[i]->get_dependencies(local_path, p_dependencies, p_add_types);
	}
}

void ResourceLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) {
	for (int i = 0; i < loader_count; i++) {
		loader[i]->get_recognized_extensions_for_type(p_type, p_extensions);
	}
}

// ---- ResourceLoader: remaps ----

String ResourceLoader::_current_locale() {
	return locale_func ? locale_func() : String();
}

String ResourceLoader::_path_remap(const String &p_path, bool *r_translation_remapped) {
	String new_path = p_path;

	if (translation_remaps.has(p_path)) {
		const String locale = _current_locale();
		ERR_FAIL_COND_V(locale.length() < 2, p_path);
		const String lang = language_code(locale);

		const Vector<String> &entries = translation_remaps.get(p_path);
		bool near_match = false;
		for (int i = 0; i < entries.size(); i++) {
			const String &entry = entries[i];
			const int split = entry.rfind(":");
			if (split == -1) {
				continue;
			}
			const String entry_locale = entry.right(split + 1).strip_edges();
			if (entry_locale == locale) {
				new_path = entry.left(split);
				break;
			}
			if (near_match) {
				continue;
			}
			if (language_code(entry_locale) == lang) {
				new_path = entry.left(split);
				near_match = true;
			}
		}

		if (r_translation_remapped) {
			*r_translation_remapped = true;
		}
	}

	const String *remapped = path_remaps.getptr(new_path);
	if (remapped) {
		new_path = *remapped;
	}

	if (new_path == p_path) {
		const String remap_path = p_path + ".remap";
		// A redirect file decides which file is read, so only one inside the project is
		// trusted, and only to point at another file inside the project.
		if (!p_path.begins_with("res://")) {
			if (FileAccess::exists(remap_path)) {
				ERR_PRINT("Ignoring the remap file of a path outside the project: " + remap_path + ".");
			}
			return new_path;
		}

		Error err;
		FileAccess *f = FileAccess::open(remap_path, FileAccess::READ, &err);
		if (!f) {
			// An absent redirect is the common case; any other failure is worth a word, so
			// that an unreadable redirect is not taken for a missing one.
			if (err != ERR_FILE_NOT_FOUND) {
				ERR_PRINT("Cannot read the remap file " + remap_path + ", error code " + String(Variant(int(err))) + ".");
			}
			return new_path;
		}

		VariantParser::StreamFile stream(f);
		int lines = 0;
		while (true) {
			VariantParser::Tag tag;
			String assign;
			Variant value;
			String error_text;
			err = VariantParser::parse_tag_or_assignment(&stream, lines, error_text, tag, assign, value);
			if (err == ERR_FILE_EOF) {
				break;
			}
			if (err != OK) {
				ERR_PRINT("Parse error: " + p_path + ".remap:" + String(Variant(lines)) + " error: " + error_text + ".");
				break;
			}
			if (assign == "path") {
				const String target = value;
				if (target.begins_with("res://")) {
					new_path = target;
				} else {
					ERR_PRINT("Ignoring the remap file " + remap_path + ": its target is outside the project.");
				}
				break;
			}
			if (assign.empty() && tag.name == "remap") {
				continue;
			}
			break;
		}
		free_object(f);
	}

	return new_path;
}

String ResourceLoader::import_remap(const String &p_path) {
	ResourceFormatImporter *importer = ResourceFormatImporter::get_singleton();
	if (importer && importer->recognize_path(p_path)) {
		const String internal = importer->get_internal_resource_path(p_path);
		if (!internal.empty()) {
			return internal;
		}
	}
	return p_path;
}

void ResourceLoader::load_translation_remap_table() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting("locale/translation_remaps")) {
		return;
	}
	const Dictionary remaps = settings->get_setting("locale/translation_remaps");
	const Array keys = remaps.keys();
	for (int i = 0; i < keys.size(); i++) {
		const Array entries = remaps.get(keys[i]);
		Vector<String> targets;
		for (int j = 0; j < entries.size(); j++) {
			targets.push_back(entries[j]);
		}
		translation_remaps[String(keys[i])] = targets;
	}
}

void ResourceLoader::clear_translation_remaps() {
	translation_remaps.clear();
}

void ResourceLoader::clear_translation_remapped_list() {
	RWLockWrite write(LoadedResourceCache::_get_lock());
	while (remapped_list.first()) {
		remapped_list.remove(remapped_list.first());
	}
}

void ResourceLoader::load_path_remaps() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting("path_remap/remapped_paths")) {
		return;
	}
	const PoolStringArray remaps = settings->get_setting("path_remap/remapped_paths");
	const int rc = remaps.size();
	ERR_FAIL_COND_AT("core/io/resource_loader", 877, rc & 1);
	PoolStringArray::Read r = remaps.read();
	for (int i = 0; i < rc; i += 2) {
		path_remaps[r[i]] = r[i + 1];
	}
}

void ResourceLoader::clear_path_remaps() {
	path_remaps.clear();
}

void ResourceLoader::reload_translated_resources() {
	// Handles, not raw pointers: a resource dropped on another thread once the lock is
	// released must stay alive until its reload is done.
	List<Ref<Resource>> to_reload;
	{
		RWLockRead read(LoadedResourceCache::_get_lock());
		for (IntrusiveList<Resource> *E = remapped_list.first(); E; E = E->next()) {
			// One more count, never the first-owner one; none for a resource whose count
			// already reached 0.
			Ref<Resource> handle = Ref<Resource>::from_variant(Variant(RefPtr::share(E->self())));
			if (handle.is_valid()) {
				to_reload.push_back(handle);
			}
		}
	}

	for (List<Ref<Resource>>::Element *E = to_reload.front(); E; E = E->next()) {
		E->get()->reload_from_disk();
	}
}

// ---- ResourceLoader: script-class loaders ----

// A failed step reads as the caller's own check, under its name and at its call.
#define SCRIPT_CLASS_FAIL_COND(m_cond)                                                                           \
	do {                                                                                                         \
		if (unlikely(m_cond)) {                                                                                  \
			report_error(p_function, p_file, p_line, "Condition \"" _STR(m_cond) "\" is true. Returned: false"); \
			return nullptr;                                                                                      \
		}                                                                                                        \
	} while (0)

Object *ResourceLoader::_instance_script_class(const String &p_script_path, const StringName &p_base_class,
		Ref<Script> *r_script, const char *p_function, const char *p_file, int p_line) {
	Ref<Resource> res = ResourceLoader::load(p_script_path);
	SCRIPT_CLASS_FAIL_COND(res.is_null());
	SCRIPT_CLASS_FAIL_COND(!res->is_class("Script"));

	Ref<Script> s = res;
	const StringName ibt = s->get_instance_base_type();
	const bool valid_type = ClassDB::is_parent_class(ibt, p_base_class);
	SCRIPT_CLASS_FAIL_COND(!valid_type);

	Object *obj = ClassDB::instance(ibt);
	SCRIPT_CLASS_FAIL_COND(obj == nullptr);
	*r_script = s;
	return obj;
}

#undef SCRIPT_CLASS_FAIL_COND

bool ResourceLoader::add_custom_resource_format_loader(const String &p_script_path) {
	for (int i = 0; i < loader_count; i++) {
		Ref<Script> script = Ref<Script>::from_variant(Variant(loader[i]->get_script()));
		if (script.is_valid() && script->get_path() == p_script_path) {
			return false;
		}
	}

	Ref<Script> s;
	Object *obj = _instance_script_class(p_script_path, "ResourceFormatLoader", &s, FUNCTION_STR, __FILE__, __LINE__);
	if (!obj) {
		return false;
	}
	ResourceFormatLoader *format_loader = Object::cast_to<ResourceFormatLoader>(obj);
	if (!format_loader) {
		free_object(obj);
		return false;
	}
	Ref<ResourceFormatLoader> handle(format_loader);
	format_loader->set_script(RefPtr::share(s.ptr()));
	add_resource_format_loader(handle);
	return true;
}

void ResourceLoader::add_script_class_loaders() {
	List<StringName> classes;
	ScriptLanguageRegistry::get_global_class_list(&classes);
	for (List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		if (ScriptLanguageRegistry::get_global_class_native_base(E->get()) == StringName("ResourceFormatLoader")) {
			add_custom_resource_format_loader(ScriptLanguageRegistry::get_global_class_path(E->get()));
		}
	}
}

void ResourceLoader::remove_script_class_loaders() {
	List<Ref<ResourceFormatLoader>> scripted;
	for (int i = 0; i < loader_count; i++) {
		if (loader[i]->get_script_instance()) {
			scripted.push_back(loader[i]);
		}
	}
	for (List<Ref<ResourceFormatLoader>>::Element *E = scripted.front(); E; E = E->next()) {
		remove_resource_format_loader(E->get());
	}
}
