#include "core/io/resource_loader.h"

#include "core/error_macros.h"

// Interim bodies: no plug-in is consulted yet, so every load answers that nothing could
// be loaded.

Ref<ResourceFormatLoader> ResourceLoader::loader[ResourceLoader::MAX_LOADERS];
int ResourceLoader::loader_count = 0;
bool ResourceLoader::abort_on_missing_resource = true;
HashMap<String, Vector<String>> ResourceLoader::translation_remaps;
HashMap<String, String> ResourceLoader::path_remaps;
IntrusiveList<Resource>::List ResourceLoader::remapped_list;

void ResourceInteractiveLoader::register_methods() {
}

Error ResourceInteractiveLoader::wait() {
	Error err = poll();
	while (err == OK) {
		err = poll();
	}
	return err;
}

ResourceInteractiveLoader::~ResourceInteractiveLoader() {
}

void ResourceInteractiveLoaderDefault::set_translation_remapped(bool p_remapped) {
	if (resource.is_valid()) {
		resource->mark_translation_remapped(p_remapped);
	}
}

void ResourceFormatLoader::register_methods() {
}

bool ResourceFormatLoader::_script_has(const StringName &p_method) const {
	(void)p_method;
	return false;
}

Ref<ResourceInteractiveLoader> ResourceFormatLoader::load_interactive(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_path;
	(void)p_original_path;
	if (r_error) {
		*r_error = ERR_UNAVAILABLE;
	}
	return Ref<ResourceInteractiveLoader>();
}

Ref<Resource> ResourceFormatLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_path;
	(void)p_original_path;
	if (r_error) {
		*r_error = ERR_UNAVAILABLE;
	}
	return Ref<Resource>();
}

bool ResourceFormatLoader::exists(const String &p_path) const {
	(void)p_path;
	return false;
}

void ResourceFormatLoader::get_recognized_extensions(List<String> *p_extensions) const {
	(void)p_extensions;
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
	(void)p_path;
	(void)p_for_type;
	return false;
}

bool ResourceFormatLoader::handles_type(const String &p_type) const {
	(void)p_type;
	return false;
}

String ResourceFormatLoader::get_resource_type(const String &p_path) const {
	(void)p_path;
	return String();
}

void ResourceFormatLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	(void)p_path;
	(void)p_dependencies;
	(void)p_add_types;
}

Error ResourceFormatLoader::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	(void)p_path;
	(void)p_map;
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

uint32_t ResourceLoader::LoadingKey::hash() const {
	return path.hash();
}

Mutex &ResourceLoader::_loading_map_mutex() {
	static Mutex mutex;
	return mutex;
}

HashMap<ResourceLoader::LoadingKey, bool> &ResourceLoader::_loading_map() {
	static HashMap<LoadingKey, bool> map;
	return map;
}

String ResourceLoader::_local_path(const String &p_path) {
	return p_path;
}

void ResourceLoader::_remove_from_loading_map_and_thread(const String &p_path, Thread::ID p_thread) {
	(void)p_path;
	(void)p_thread;
}

void ResourceLoader::add_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader, bool p_at_front) {
	(void)p_format_loader;
	(void)p_at_front;
}

void ResourceLoader::remove_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader) {
	(void)p_format_loader;
}

Ref<Resource> ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	(void)p_path;
	(void)p_type_hint;
	(void)p_no_cache;
	if (r_error) {
		*r_error = ERR_UNAVAILABLE;
	}
	return Ref<Resource>();
}

Ref<Resource> ResourceLoader::_load(const String &p_path, const String &p_original_path, const String &p_type_hint, Error *r_error) {
	(void)p_path;
	(void)p_original_path;
	(void)p_type_hint;
	if (r_error) {
		*r_error = ERR_UNAVAILABLE;
	}
	return Ref<Resource>();
}

Ref<ResourceInteractiveLoader> ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
	(void)p_path;
	(void)p_type_hint;
	return Ref<ResourceInteractiveLoader>();
}

bool ResourceLoader::exists(const String &p_path, const String &p_type_hint) {
	(void)p_path;
	(void)p_type_hint;
	return false;
}

void ResourceLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	(void)p_path;
	(void)p_dependencies;
	(void)p_add_types;
}

void ResourceLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) {
	(void)p_type;
	(void)p_extensions;
}

String ResourceLoader::_path_remap(const String &p_path, bool *r_translation_remapped) {
	(void)r_translation_remapped;
	return p_path;
}

String ResourceLoader::import_remap(const String &p_path) {
	return p_path;
}

void ResourceLoader::load_translation_remap_table() {
}

void ResourceLoader::clear_translation_remaps() {
	translation_remaps.clear();
}

void ResourceLoader::load_path_remaps() {
}

void ResourceLoader::clear_path_remaps() {
	path_remaps.clear();
}

void ResourceLoader::reload_translated_resources() {
}

bool ResourceLoader::add_custom_resource_format_loader(const String &p_script_path) {
	(void)p_script_path;
	return false;
}

void ResourceLoader::add_script_class_loaders() {
}

void ResourceLoader::remove_script_class_loaders() {
}

bool ResourceLoader::enter_loading_map(const String &p_path) {
	(void)p_path;
	return false;
}

void ResourceLoader::leave_loading_map(const String &p_path) {
	(void)p_path;
}

void ResourceLoader::leave_loading_map(const String &p_path, Thread::ID p_thread) {
	(void)p_path;
	(void)p_thread;
}

bool ResourceLoader::is_loading(const String &p_path) {
	(void)p_path;
	return false;
}

void ResourceLoader::finalize() {
}
