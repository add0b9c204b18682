#ifndef ZARVO_ZVNATIVE_LIBRARY_H
#define ZARVO_ZVNATIVE_LIBRARY_H

// The description of one native library: which file to open on which platform, what it
// depends on, the prefix of its entry symbols and its behaviour flags. Its stored form is
// a configuration file (".zvnlib") with the sections "general", "entry" and
// "dependencies"; the keys of the last two are feature tags joined by ".".

#include "core/io/config_file.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/resource.h"

class ZVNativeLibrary : public Resource {
	ZARVO_CLASS(ZVNativeLibrary, Resource);

	// The resource's own configuration: never null, never replaced.
	Ref<ConfigFile> config_file;

	String current_library_path;
	PoolStringArray current_dependencies;

	bool singleton = false;
	bool load_once = true;
	String symbol_prefix = "zarvo_";
	bool reloadable = true;

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value) { return set_dynamic_property(p_name, p_value); }
	bool _get(const StringName &p_name, Variant &r_ret) const { return get_dynamic_property(p_name, r_ret); }
	void _get_property_list(List<PropertyInfo> *p_list) const { list_dynamic_properties(p_list); }

public:
	// "entry/<key>" and "dependency/<key>" mirror the keys of the two keyed sections.
	virtual bool set_dynamic_property(const StringName &p_name, const Variant &p_value);
	virtual bool get_dynamic_property(const StringName &p_name, Variant &r_ret) const;
	virtual void list_dynamic_properties(List<PropertyInfo> *p_list) const;

	Ref<ConfigFile> get_config_file() const { return config_file; }
	// Copies the settings of p_config_file into the own configuration and chooses the
	// library path and dependencies of the running platform from it.
	void set_config_file(const Ref<ConfigFile> &p_config_file);

	String get_current_library_path() const { return current_library_path; }
	PoolStringArray get_current_dependencies() const { return current_dependencies; }

	bool should_load_once() const { return load_once; }
	bool is_singleton() const { return singleton; }
	String get_symbol_prefix() const { return symbol_prefix; }
	bool is_reloadable() const { return reloadable; }

	void set_load_once(bool p_load_once);
	void set_singleton(bool p_singleton);
	void set_symbol_prefix(const String &p_symbol_prefix);
	void set_reloadable(bool p_reloadable);

	ZVNativeLibrary();
};

class ZVNativeLibraryResourceLoader : public ResourceFormatLoader {
	ZARVO_CLASS(ZVNativeLibraryResourceLoader, ResourceFormatLoader);

public:
	// Returns a library also when the file cannot be read: it then carries the defaults.
	Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

class ZVNativeLibraryResourceSaver : public ResourceFormatSaver {
	ZARVO_CLASS(ZVNativeLibraryResourceSaver, ResourceFormatSaver);

public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const Ref<Resource> &p_resource) const override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
};

#endif // ZARVO_ZVNATIVE_LIBRARY_H
