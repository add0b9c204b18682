/*
 * Keeps the description of a native library in two forms that must agree: a configuration with
 * sections and keys, and cached members with the flags and the choice made for the running
 * platform. The flag setters write both forms. set_config_file takes everything over from a
 * configuration and then picks the path and dependencies by feature tags. Editing a keyed property
 * writes one key and runs set_config_file again, so the choice follows the edit. The loader fills
 * the library's own configuration from a file and applies it the same way; the saver writes the
 * flags back into it before storing it.
 */
#include "modules/zvnative/zvnative_library.h"

#include "core/class_db.h"
#include "core/os/os.h"

#include <cstring>

namespace {

const char *const ENTRY_SECTION = "entry";
const char *const DEPENDENCIES_SECTION = "dependencies";
const char *const ENTRY_PREFIX = "entry/";
const char *const DEPENDENCY_PREFIX = "dependency/";

// The value of the first key of p_section whose tags (split at ".", empty parts kept)
// are all features of the running platform; nil when no key matches.
Variant choose_for_platform(const Ref<ConfigFile> &p_config, const String &p_section) {
	List<String> keys;
	if (p_config->has_section(p_section)) {
		p_config->get_section_keys(p_section, &keys);
	}
	OS *os = OS::get_singleton();
	// Keys are tried in the order the configuration lists them, so an earlier general key beats a
	// later specific one: with "linux" listed before "linux.x86_64", a platform that has both
	// features gets the value of "linux".
	for (const List<String>::Element *e = keys.front(); e; e = e->next()) {
		const String &key = e->get();
		const Vector<String> tags = key.split(".", true);
		// Without an OS object no key can match and the result is nil. For a key "a.b" both
		// features are needed; the first missing one ends the tag loop.
		bool matches = os != nullptr;
		for (int i = 0; matches && i < tags.size(); i++) {
			matches = os->has_feature(tags[i]);
		}
		if (matches) {
			return p_config->get_value(p_section, key);
		}
	}
	return Variant();
}

// Replaces p_section of p_to with the one of p_from (none when p_from has none).
void copy_section(const Ref<ConfigFile> &p_from, const Ref<ConfigFile> &p_to, const String &p_section) {
	// Erased first, so that keys p_to has and p_from lacks do not survive. The two must be
	// different configurations, or the source would be gone before it is read.
	if (p_to->has_section(p_section)) {
		p_to->erase_section(p_section);
	}
	if (!p_from->has_section(p_section)) {
		return;
	}
	List<String> keys;
	p_from->get_section_keys(p_section, &keys);
	for (const List<String>::Element *e = keys.front(); e; e = e->next()) {
		const String &key = e->get();
		p_to->set_value(p_section, key, p_from->get_value(p_section, key));
	}
}

// Adds one string property per key, named so that set_dynamic_property can take it apart again:
// "entry/" and the key "linux.x86_64" give "entry/linux.x86_64". A missing section adds nothing.
void list_section(const Ref<ConfigFile> &p_config, const String &p_section, const String &p_prefix, List<PropertyInfo> *p_list) {
	if (!p_config->has_section(p_section)) {
		return;
	}
	List<String> keys;
	p_config->get_section_keys(p_section, &keys);
	for (const List<String>::Element *e = keys.front(); e; e = e->next()) {
		const String &key = e->get();
		p_list->push_back(PropertyInfo(Variant::STRING, p_prefix + key));
	}
}

} // namespace

// The setters write into the configuration without a null test, so it has to exist before one of
// them runs.
ZVNativeLibrary::ZVNativeLibrary() {
	config_file.create_new();
}

// Like the other flag setters, writes the configuration and the member together, so a stored file
// and should_load_once give the same answer.
void ZVNativeLibrary::set_load_once(bool p_load_once) {
	config_file->set_value("general", "load_once", p_load_once);
	load_once = p_load_once;
}

void ZVNativeLibrary::set_singleton(bool p_singleton) {
	config_file->set_value("general", "singleton", p_singleton);
	singleton = p_singleton;
}

void ZVNativeLibrary::set_symbol_prefix(const String &p_symbol_prefix) {
	config_file->set_value("general", "symbol_prefix", p_symbol_prefix);
	symbol_prefix = p_symbol_prefix;
}

void ZVNativeLibrary::set_reloadable(bool p_reloadable) {
	config_file->set_value("general", "reloadable", p_reloadable);
	reloadable = p_reloadable;
}

// Also accepts the library's own configuration, which is how the loader and set_dynamic_property
// refresh the cached members. A missing key takes the default given here, and the setters write
// that default into the own configuration.
void ZVNativeLibrary::set_config_file(const Ref<ConfigFile> &p_config_file) {
	ERR_FAIL_COND(p_config_file.is_null());

	set_singleton(p_config_file->get_value("general", "singleton", false));
	set_load_once(p_config_file->get_value("general", "load_once", true));
	set_symbol_prefix(p_config_file->get_value("general", "symbol_prefix", "zarvo_"));
	set_reloadable(p_config_file->get_value("general", "reloadable", true));

	// The keyed sections come along too: a library set up from another configuration
	// would otherwise save a file without the entries it was opened from.
	if (p_config_file.ptr() != config_file.ptr()) {
		// Not done for the own configuration, where copy_section would erase the very section it
		// is about to read.
		copy_section(p_config_file, config_file, ENTRY_SECTION);
		copy_section(p_config_file, config_file, DEPENDENCIES_SECTION);
	}

	const Variant entry = choose_for_platform(p_config_file, ENTRY_SECTION);
	const Variant dependencies = choose_for_platform(p_config_file, DEPENDENCIES_SECTION);
	// Nil means that no key matched. Path and dependencies are then emptied, not left over from
	// the configuration applied before.
	current_library_path = entry.get_type() == Variant::NIL ? String() : String(entry);
	current_dependencies = dependencies.get_type() == Variant::NIL ? PoolStringArray() : PoolStringArray(dependencies);
}

// The rest of the name after the prefix is the key: "entry/linux" loses its first 6 characters and
// sets "linux" in the section "entry". The prefix "dependency/" belongs to the section
// "dependencies". Other names are refused with false.
bool ZVNativeLibrary::set_dynamic_property(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name.begins_with(ENTRY_PREFIX)) {
		config_file->set_value(ENTRY_SECTION, name.substr(int(strlen(ENTRY_PREFIX))), p_value);
	} else if (name.begins_with(DEPENDENCY_PREFIX)) {
		config_file->set_value(DEPENDENCIES_SECTION, name.substr(int(strlen(DEPENDENCY_PREFIX))), p_value);
	} else {
		return false;
	}
	// Applied anew because the edit may change which key matches first, or the value of the key
	// already chosen.
	set_config_file(config_file);
	return true;
}

// Answers true on the prefix alone, whether or not the section holds the key.
bool ZVNativeLibrary::get_dynamic_property(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name.begins_with(ENTRY_PREFIX)) {
		r_ret = config_file->get_value(ENTRY_SECTION, name.substr(int(strlen(ENTRY_PREFIX))));
		return true;
	}
	if (name.begins_with(DEPENDENCY_PREFIX)) {
		r_ret = config_file->get_value(DEPENDENCIES_SECTION, name.substr(int(strlen(DEPENDENCY_PREFIX))));
		return true;
	}
	return false;
}

void ZVNativeLibrary::list_dynamic_properties(List<PropertyInfo> *p_list) const {
	list_section(config_file, ENTRY_SECTION, ENTRY_PREFIX, p_list);
	list_section(config_file, DEPENDENCIES_SECTION, DEPENDENCY_PREFIX, p_list);
}

void ZVNativeLibrary::register_methods() {
	// The properties further down name their accessors by the strings bound here, so a renamed
	// binding has to be changed in both places.
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_config_file", &ZVNativeLibrary::get_config_file);
	ClassDB::bind_method("set_config_file", &ZVNativeLibrary::set_config_file);
	ClassDB::bind_method("get_current_library_path", &ZVNativeLibrary::get_current_library_path);
	ClassDB::bind_method("get_current_dependencies", &ZVNativeLibrary::get_current_dependencies);
	ClassDB::bind_method("should_load_once", &ZVNativeLibrary::should_load_once);
	ClassDB::bind_method("is_singleton", &ZVNativeLibrary::is_singleton);
	ClassDB::bind_method("get_symbol_prefix", &ZVNativeLibrary::get_symbol_prefix);
	ClassDB::bind_method("is_reloadable", &ZVNativeLibrary::is_reloadable);
	ClassDB::bind_method("set_load_once", &ZVNativeLibrary::set_load_once);
	ClassDB::bind_method("set_singleton", &ZVNativeLibrary::set_singleton);
	ClassDB::bind_method("set_symbol_prefix", &ZVNativeLibrary::set_symbol_prefix);
	ClassDB::bind_method("set_reloadable", &ZVNativeLibrary::set_reloadable);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "config_file", PROPERTY_HINT_RESOURCE_TYPE, "ConfigFile", 0),
			"set_config_file", "get_config_file");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "load_once"), "set_load_once", "should_load_once");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "singleton"), "set_singleton", "is_singleton");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "symbol_prefix"), "set_symbol_prefix", "get_symbol_prefix");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "reloadable"), "set_reloadable", "is_reloadable");
}

// ---- Loader ----

Ref<Resource> ZVNativeLibraryResourceLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	Ref<ZVNativeLibrary> library;
	library.create_new();
	// This is the library's own configuration, not a copy, so loading into it fills the library
	// directly; set_config_file then only has to derive the members.
	const Ref<ConfigFile> config = library->get_config_file();
	const Error err = config->load(p_path);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		// A file that failed part way leaves what it had read before the fault; a
		// library taken from that would open an entry of a file reported as broken.
		config->clear();
	}
	// Needed after a failure too: the cleared configuration yields the default flags, an empty
	// path and no dependencies.
	library->set_config_file(config);
	return library;
}

void ZVNativeLibraryResourceLoader::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("zvnlib");
}

bool ZVNativeLibraryResourceLoader::handles_type(const String &p_type) const {
	return p_type == "ZVNativeLibrary";
}

String ZVNativeLibraryResourceLoader::get_resource_type(const String &p_path) const {
	return p_path.get_extension().to_lower() == "zvnlib" ? String("ZVNativeLibrary") : String();
}

// ---- Saver ----

Error ZVNativeLibraryResourceSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	(void)p_flags;
	Ref<ZVNativeLibrary> library = p_resource;
	if (library.is_null()) {
		return ERR_INVALID_DATA;
	}
	const Ref<ConfigFile> config = library->get_config_file();
	// A library whose flags were not set since its construction has no "general" keys yet, and the
	// configuration can be edited directly through get_config_file. Writing the members here makes
	// the stored flags those the library reports.
	config->set_value("general", "singleton", library->is_singleton());
	config->set_value("general", "load_once", library->should_load_once());
	config->set_value("general", "symbol_prefix", library->get_symbol_prefix());
	config->set_value("general", "reloadable", library->is_reloadable());
	return config->save(p_path);
}

bool ZVNativeLibraryResourceSaver::recognize(const Ref<Resource> &p_resource) const {
	return Object::cast_to<ZVNativeLibrary>(p_resource.ptr()) != nullptr;
}

void ZVNativeLibraryResourceSaver::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	if (Object::cast_to<ZVNativeLibrary>(p_resource.ptr()) != nullptr) {
		p_extensions->push_back("zvnlib");
	}
}
