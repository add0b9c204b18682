#ifndef ZARVO_PROJECT_SETTINGS_H
#define ZARVO_PROJECT_SETTINGS_H

#include <atomic>

#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/mutex.h"
#include "core/set.h"
#include "core/ustring.h"
#include "core/vector.h"

// The one store of the engine's configuration: slash-separated setting names mapped to
// values, each with its default, a listing order and an optional editor description. A
// name may carry feature suffixes ("x.debug"); writing such a name while one of its
// features is active makes reads of the plain name return the suffixed value.
class ProjectSettings : public Object {
	ZARVO_CLASS(ProjectSettings, Object);

public:
	// Orders below this are handed to built-in settings in definition order; orders from
	// here up are creation orders of settings nothing has defined.
	enum {
		NO_BUILTIN_ORDER_BASE = 1 << 16,
		// The settings file layout this store writes; newer files are refused on load.
		CONFIG_VERSION = 4,
	};

	struct SettingRecord {
		int32_t order = 0;
		Variant value;
		Variant initial;
		bool restart_if_changed = false;
	};

private:
	static ProjectSettings *singleton;
	static std::atomic<uint64_t> change_count;

	mutable Mutex lock;
	int32_t last_order = NO_BUILTIN_ORDER_BASE;
	int32_t last_builtin_order = 0;
	uint64_t last_save_time = 0;
	Map<StringName, SettingRecord> props;
	String resource_path;
	Map<StringName, PropertyInfo> custom_prop_info;
	bool using_datapack = false;
	Set<String> custom_features;
	Map<StringName, StringName> feature_overrides;

	// Forgets the override that points at p_name, so that reads of the base name fall
	// back to the base setting once the suffixed one is gone.
	void _drop_override_to(const StringName &p_name);
	bool _is_feature_active(const String &p_feature) const;

	// The value a save writes for a full setting name: the caller's when given, else the
	// store's as read (so an active override is saved under the base name).
	Variant _saved_value(const String &p_name, const Map<String, Variant> &p_custom) const;
	Error _save_settings_text(const String &p_path, const Map<String, List<String>> &p_sections,
			const Map<String, Variant> &p_custom, const String &p_custom_features);
	Error _save_settings_binary(const String &p_path, const Map<String, List<String>> &p_sections,
			const Map<String, Variant> &p_custom, const String &p_custom_features);
	Error _save_custom_bind(const String &p_path);

	// Files written before input actions carried a dead zone hold bare event lists.
	void _convert_old_input_actions();
	// The thirteen "ui_" actions with their keys and joypad buttons.
	void _define_default_input_actions();
	Error _setup(const String &p_path, const String &p_main_pack, bool p_upwards);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void register_methods();

public:
	static ProjectSettings *get_singleton() { return singleton; }
	// Moves on every write or removal of a setting in any store, and when a store comes
	// or goes: a reader that keeps a setting it reads often reads it again only then.
	static uint64_t get_change_count() { return change_count.load(std::memory_order_relaxed); }

	// The names of the settings that begin with the 7-bit text p_prefix, in the order the
	// property list gives them, without building the whole list.
	Vector<String> get_setting_names_with_prefix(const char *p_prefix) const;

	bool has_setting(const String &p_name) const;
	void set_setting(const String &p_name, const Variant &p_value);
	Variant get_setting(const String &p_name) const;

	void set_initial_value(const String &p_name, const Variant &p_value);
	void set_builtin_order(const String &p_name);
	void set_restart_if_changed(const String &p_name, bool p_restart);
	void set_custom_property_info(const String &p_prop, const PropertyInfo &p_info);
	void add_property_info(const Dictionary &p_info);

	void set_order(const String &p_name, int p_order);
	int get_order(const String &p_name) const;
	void clear(const String &p_name);

	bool property_can_revert(const String &p_name);
	Variant property_get_revert(const String &p_name);

	Variant define_setting_default(const String &p_name, const Variant &p_default, bool p_restart_if_changed = false);

	String get_resource_path() const { return resource_path; }
	void set_resource_path(const String &p_path) { resource_path = p_path; }
	String localize_path(const String &p_path) const;
	String globalize_path(const String &p_path) const;

	bool is_using_datapack() const { return using_datapack; }
	bool has_custom_feature(const String &p_feature) const { return custom_features.has(p_feature); }
	uint64_t get_last_save_time() const { return last_save_time; }

	// No pack format is readable yet, so no pack ever mounts.
	bool load_resource_pack(const String &p_pack, bool p_replace_files = true, int p_offset = 0);

	// One settings file of either form, written into the store in file order. A missing
	// file gives ERR_FILE_NOT_FOUND without a report.
	Error _load_settings_text(const String &p_path);
	Error _apply_override(const String &p_path);
	bool _is_inside_project(const String &p_path) const;
	Error _load_settings_binary(const String &p_path);
	Error _load_settings_text_or_binary(const String &p_text_path, const String &p_binary_path);

	// Finds and loads the project: a main pack, a pack beside the executable, or a
	// directory holding "project.zarvo" or "project.binary" (searched upwards on request),
	// then the override files.
	Error setup(const String &p_path, const String &p_main_pack, bool p_upwards = false);

	Error save();
	// Writes what differs from the defaults, plus p_custom in place of or besides the
	// store's values, in the text form (".zarvo", "override.cfg") or the binary one
	// (".binary"). The target is replaced only by a file written whole.
	Error save_custom(const String &p_path, const Map<String, Variant> &p_custom = Map<String, Variant>(),
			const Vector<String> &p_custom_features = Vector<String>());

	ProjectSettings();
	~ProjectSettings();
	ProjectSettings(const ProjectSettings &) = delete;
	ProjectSettings &operator=(const ProjectSettings &) = delete;
};

#endif // ZARVO_PROJECT_SETTINGS_H
