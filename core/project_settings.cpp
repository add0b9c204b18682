/*
 * Holds the project's settings by name, from built-in defaults through files on disk and back to
 * disk. The constructor fills the store with defaults, then setup finds the project and lays its
 * binary or text settings, and any override files, over them. Values pass through set and get into
 * _set and _get, which share props, the records themselves, and feature_overrides, which sends a
 * plain name to a variant whose feature suffix is active. Suffixes are judged when a name is
 * stored, so custom features have to arrive before the names that use them. save_custom goes the
 * other way: it picks the values that differ from their initial ones, groups them by section and
 * writes them through a temporary file.
 */
#include "core/project_settings.h"

#include "core/array.h"
#include "core/object_class_gate.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/io/compression.h"
#include "core/io/file_access_network.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "core/error_macros.h"
#include "core/pool_arrays.h"
#include "core/io/file_access_pack.h"
#include "core/io/marshalls.h"
#include "core/list.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/variant_parser.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/vector.h"

// Set by the constructor and cleared by the destructor, if it still points at the object being
// destroyed.
ProjectSettings *ProjectSettings::singleton = nullptr;
// Goes up on each _set call, on clear, on converted input actions and when the object is made or
// destroyed, so a reader can compare it with a remembered number to learn that cached values may
// be stale. Changes to order, initial value, restart flag or description leave it alone.
std::atomic<uint64_t> ProjectSettings::change_count{ 0 };

namespace {

// The text before the first "." of a setting name: the name its feature suffixes qualify.
String base_name_of(const String &p_name) {
	// "display/width.mobile" gives "display/width"; a name without a dot comes back whole, as find
	// then answers -1.
	int dot = p_name.find(".");
	return dot < 0 ? p_name : p_name.substr(0, dot);
}

// A copy of what listing needs from one record, so that the entries can be sorted apart from the
// map. The type stays NIL where a caller sorts names alone.
struct ListedSetting {
	StringName name;
	int32_t order = 0;
	Variant::Type type = Variant::NIL;
	bool restart_if_changed = false;
};

// Listing order: by order, ties by name compared by character code.
struct ListedSettingOrder {
	bool operator()(const ListedSetting &p_a, const ListedSetting &p_b) const {
		if (p_a.order != p_b.order) {
			return p_a.order < p_b.order;
		}
		// Names are keys of the map and so differ from each other: no two entries tie here, and
		// the same settings list the same way each time.
		return String(p_a.name) < String(p_b.name);
	}
};

} // namespace

// Custom features are asked first and need no platform object; without an OS they are the ones
// that count.
bool ProjectSettings::_is_feature_active(const String &p_feature) const {
	if (custom_features.has(p_feature)) {
		return true;
	}
	OS *os = OS::get_singleton();
	return os && os->has_feature(p_feature);
}

// Called after p_name has left the store. A name without a suffix is no override target, so there
// is nothing to undo.
void ProjectSettings::_drop_override_to(const StringName &p_name) {
	String name = p_name;
	if (name.find(".") < 0) {
		return;
	}
	Map<StringName, StringName>::Element *e = feature_overrides.find(StringName(base_name_of(name)));
	// The base may point at another variant by now: removing "a.x" while "a" leads to "a.y" must
	// leave that link in place. Once a link is erased, the base name reads its own plain record
	// again.
	if (e && e->value() == p_name) {
		feature_overrides.erase(e);
	}
}

// Stores, replaces or removes one setting, and answers true in each case. A NIL value means
// removal, so NIL cannot be held as a setting's value, and removing a name that is absent is no
// error.
bool ProjectSettings::_set(const StringName &p_name, const Variant &p_value) {
	MutexLock guard(lock);
	// Raised inside the lock, before the store changes: a reader that sees the new number and then
	// calls _get waits for the lock and so finds the finished change.
	change_count.fetch_add(1, std::memory_order_relaxed);

	if (p_value.get_type() == Variant::NIL) {
		if (props.erase(p_name)) {
			_drop_override_to(p_name);
		}
		return true;
	}

	String name = p_name;
	// This name is an instruction and not a setting: "a,b" adds the features "a" and "b", and
	// nothing goes into props. Features add up over calls, and names stored earlier are not judged
	// again.
	if (name == "_custom_features") {
		Vector<String> pieces = String(p_value).split(",");
		for (int i = 0; i < pieces.size(); i++) {
			custom_features.insert(pieces[i]);
		}
		return true;
	}

	// One active suffix is enough: "a/b.x.y" takes over "a/b" if x or y is active. The value is
	// still stored under its full name below; just the link from the base name is made here. When
	// several variants are active, the one stored last holds the link.
	if (name.find(".") >= 0) {
		Vector<String> pieces = name.split(".");
		for (int i = 1; i < pieces.size(); i++) {
			if (_is_feature_active(pieces[i].strip_edges())) {
				feature_overrides[StringName(pieces[0])] = p_name;
				break;
			}
		}
	}

	// A known name changes its value alone and keeps its order, initial value and restart flag,
	// which is what lets a loaded file override a default and still be reverted. A new name goes
	// behind those numbered before it.
	Map<StringName, SettingRecord>::Element *e = props.find(p_name);
	if (e) {
		e->value().value = p_value;
	} else {
		SettingRecord record;
		record.order = last_order++;
		record.value = p_value;
		props.insert(p_name, record);
	}
	return true;
}

// Follows at most one link, from a base name to its active variant, then looks that name up. When
// nothing is found, r_ret is left untouched and the warning shows the name after the link was
// followed.
bool ProjectSettings::_get(const StringName &p_name, Variant &r_ret) const {
	MutexLock guard(lock);

	StringName name = p_name;
	const Map<StringName, StringName>::Element *o = feature_overrides.find(name);
	if (o) {
		name = o->value();
	}
	const Map<StringName, SettingRecord>::Element *e = props.find(name);
	if (!e) {
		WARN_PRINT("Property not found: " + String(name));
		return false;
	}
	r_ret = e->value().value;
	return true;
}

void ProjectSettings::_get_property_list(List<PropertyInfo> *p_list) const {
	MutexLock guard(lock);

	Vector<ListedSetting> listed;
	for (const Map<StringName, SettingRecord>::Element *e = props.front(); e; e = e->next()) {
		ListedSetting entry;
		entry.name = e->key();
		entry.order = e->value().order;
		entry.type = e->value().value.get_type();
		entry.restart_if_changed = e->value().restart_if_changed;
		// push_back answers true when it fails, so the condition reads as the error itself.
		ERR_FAIL_COND_MSG(listed.push_back(entry), "Out of memory listing the settings.");
	}
	listed.sort_custom<ListedSettingOrder>();

	for (int i = 0; i < listed.size(); i++) {
		const ListedSetting &entry = listed[i];
		String name = entry.name;
		uint32_t usage = PROPERTY_USAGE_STORAGE;
		// Settings under these prefixes are stored but not marked for the editor. This applies to
		// settings without a description, as a description brings its own usage below.
		if (!(name.begins_with("input/") || name.begins_with("import/") || name.begins_with("export/") ||
					name.begins_with("/remap") || name.begins_with("/locale") || name.begins_with("/autoload"))) {
			usage |= PROPERTY_USAGE_EDITOR;
		}
		if (entry.restart_if_changed) {
			usage |= PROPERTY_USAGE_RESTART_IF_CHANGED;
		}

		// Looked up by base name, so "a/b.x" shares the description given for "a/b". The full name
		// is put back into the copy before it is listed.
		const Map<StringName, PropertyInfo>::Element *info = custom_prop_info.find(StringName(base_name_of(name)));
		if (info) {
			// A description states its own usage, which the list answers as stored; the
			// setting's restart flag is added, so a description never hides it.
			PropertyInfo pi = info->value();
			pi.name = name;
			if (entry.restart_if_changed) {
				pi.usage |= PROPERTY_USAGE_RESTART_IF_CHANGED;
			}
			p_list->push_back(pi);
		} else {
			p_list->push_back(PropertyInfo(entry.type, name, PROPERTY_HINT_NONE, String(), usage));
		}
	}
}

// Answers the matching names in listing order by one of two ways: through the full property list
// when a script is attached, or straight from the store, which filters before it sorts and builds
// no PropertyInfo. Running out of memory gives an empty list, not a partial one.
Vector<String> ProjectSettings::get_setting_names_with_prefix(const char *p_prefix) const {
	Vector<String> names;
	if (get_script_instance()) {
		// A script may list properties of its own: take them from the whole list.
		List<PropertyInfo> list;
		get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name.begins_with(p_prefix)) {
				ERR_FAIL_COND_V_MSG(names.push_back(E->get().name), Vector<String>(), "Out of memory listing the settings.");
			}
		}
		return names;
	}

	MutexLock guard(lock);
	Vector<ListedSetting> listed;
	for (const Map<StringName, SettingRecord>::Element *e = props.front(); e; e = e->next()) {
		if (!e->key().begins_with(p_prefix)) {
			continue;
		}
		ListedSetting entry;
		entry.name = e->key();
		entry.order = e->value().order;
		ERR_FAIL_COND_V_MSG(listed.push_back(entry), Vector<String>(), "Out of memory listing the settings.");
	}
	listed.sort_custom<ListedSettingOrder>();
	for (int i = 0; i < listed.size(); i++) {
		ERR_FAIL_COND_V_MSG(names.push_back(String(listed[i].name)), Vector<String>(), "Out of memory listing the settings.");
	}
	return names;
}

// Asks for the exact stored name and follows no feature link: with just "a.x" stored and active,
// "a" is absent here although get_setting answers it.
bool ProjectSettings::has_setting(const String &p_name) const {
	MutexLock guard(lock);
	return props.has(p_name);
}

// A NIL value removes the setting, as in _set.
void ProjectSettings::set_setting(const String &p_name, const Variant &p_value) {
	set(p_name, p_value);
}

// An active feature variant answers in place of the plain name, as in _get.
Variant ProjectSettings::get_setting(const String &p_name) const {
	return get(p_name);
}

void ProjectSettings::set_initial_value(const String &p_name, const Variant &p_value) {
	// The name has to exist first, since indexing props with an unknown name would add an empty
	// record. The setters below check for the same reason.
	ERR_FAIL_COND(!props.has(p_name));
	props[p_name].initial = p_value;
}

// Moves a setting into the range below NO_BUILTIN_ORDER_BASE, with numbers given in order of the
// calls. A setting already in that range keeps its place, so repeating the call changes nothing.
void ProjectSettings::set_builtin_order(const String &p_name) {
	ERR_FAIL_COND(!props.has(p_name));
	SettingRecord &record = props[p_name];
	if (record.order >= NO_BUILTIN_ORDER_BASE) {
		record.order = last_builtin_order++;
	}
}

// The flag shows up in the property list as PROPERTY_USAGE_RESTART_IF_CHANGED, with or without a
// description.
void ProjectSettings::set_restart_if_changed(const String &p_name, bool p_restart) {
	ERR_FAIL_COND(!props.has(p_name));
	props[p_name].restart_if_changed = p_restart;
}

void ProjectSettings::set_custom_property_info(const String &p_prop, const PropertyInfo &p_info) {
	PropertyInfo info = p_info;
	// The description takes the name it is filed under, whatever name the caller left in it. An
	// earlier description of the same setting is replaced.
	info.name = p_prop;
	// Classes describe their settings as they are made, on any thread.
	MutexLock guard(lock);
	ERR_FAIL_COND(!props.has(p_prop));
	custom_prop_info[p_prop] = info;
}

// The dictionary form of set_custom_property_info. "name" and "type" are required and the setting
// must exist; "hint" and "hint_string" may be left out.
void ProjectSettings::add_property_info(const Dictionary &p_info) {
	ERR_FAIL_COND(!p_info.has("name"));
	ERR_FAIL_COND(!p_info.has("type"));

	PropertyInfo pinfo;
	pinfo.name = p_info.get("name");
	ERR_FAIL_COND(!props.has(pinfo.name));
	int type = p_info.get("type");
	// The index is checked as an int: an out-of-range value is no valid Variant::Type.
	if (unlikely(type < 0 || type >= Variant::VARIANT_MAX)) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, type, Variant::VARIANT_MAX, "pinfo.type",
				"Variant::VARIANT_MAX");
		return;
	}
	pinfo.type = Variant::Type(type);
	if (p_info.has("hint")) {
		pinfo.hint = PropertyHint(int(p_info.get("hint")));
	}
	if (p_info.has("hint_string")) {
		pinfo.hint_string = p_info.get("hint_string");
	}
	// The usage is fixed here and not read from the dictionary. As the list answers a
	// description's usage as stored, describing an "input/" setting replaces the storage-only
	// usage it would otherwise get.
	pinfo.usage = PROPERTY_USAGE_DEFAULT;
	set_custom_property_info(pinfo.name, pinfo);
}

// The number decides the place both in the property list and within a section of a saved file.
// Equal numbers are allowed and fall back to the name.
void ProjectSettings::set_order(const String &p_name, int p_order) {
	ERR_FAIL_COND(!props.has(p_name));
	props[p_name].order = p_order;
}

int ProjectSettings::get_order(const String &p_name) const {
	// -1 stands for an unknown name.
	ERR_FAIL_COND_V(!props.has(p_name), -1);
	return props.find(p_name)->value().order;
}

// Unlike setting NIL, this reports a name that is not stored.
void ProjectSettings::clear(const String &p_name) {
	ERR_FAIL_COND(!props.has(p_name));
	change_count.fetch_add(1, std::memory_order_relaxed);
	props.erase(p_name);
	// A base name left pointing at a removed setting would read as missing from then on.
	_drop_override_to(p_name);
}

bool ProjectSettings::property_can_revert(const String &p_name) {
	const Map<StringName, SettingRecord>::Element *e = props.find(p_name);
	if (!e) {
		return false;
	}
	const SettingRecord &record = e->value();
	// A change of type counts as a difference by itself: an int 1 against a real 1.0 can be
	// reverted, whatever the comparison below would say. save_custom uses the same test.
	if (record.value.get_type() != record.initial.get_type()) {
		return true;
	}
	return bool(Variant::evaluate(Variant::OP_NOT_EQUAL, record.initial, record.value));
}

// NIL for an unknown name, and also for a setting that was given no initial value.
Variant ProjectSettings::property_get_revert(const String &p_name) {
	const Map<StringName, SettingRecord>::Element *e = props.find(p_name);
	if (!e) {
		return Variant();
	}
	return e->value().initial;
}

// Declares a setting and answers its current value. A value already stored, say from a project
// file, is kept and p_default becomes just its initial value, so the call may come before or after
// loading. A NIL default stores nothing and ends in the reports at the bottom.
Variant ProjectSettings::define_setting_default(const String &p_name, const Variant &p_default, bool p_restart_if_changed) {
	const StringName name = p_name;
	bool present;
	{
		// Held for the look-up alone: set and get below take the same lock again in _set and _get.
		MutexLock guard(lock);
		present = props.has(name);
	}
	if (!present) {
		set(name, p_default);
	}
	// Read through get, so the answer can be that of an active feature variant and differ from the
	// record updated below.
	Variant value = get(name);
	{
		MutexLock guard(lock);
		Map<StringName, SettingRecord>::Element *e = props.find(name);
		if (e) {
			// What the three setters below do, with one look-up.
			SettingRecord &record = e->value();
			record.initial = p_default;
			if (record.order >= NO_BUILTIN_ORDER_BASE) {
				record.order = last_builtin_order++;
			}
			record.restart_if_changed = p_restart_if_changed;
			return value;
		}
	}
	// A setting the store refused: each step reports it.
	set_initial_value(p_name, p_default);
	set_builtin_order(p_name);
	set_restart_if_changed(p_name, p_restart_if_changed);
	return value;
}

String ProjectSettings::localize_path(const String &p_path) const {
	// No project directory is known yet, so there is nothing to measure the path against.
	if (resource_path.empty()) {
		return p_path;
	}
	if (p_path.begins_with("res://") || p_path.begins_with("user://") ||
			(p_path.is_abs_path() && !p_path.begins_with(resource_path))) {
		return p_path.simplify_path();
	}

	String path = p_path.replace("\\", "/").simplify_path();
	DirAccess *dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ERR_FAIL_NULL_V(dir, p_path);

	// Works for directories that exist, and makes a relative path absolute by asking where the
	// change led. A file or a missing directory fails here and goes on to the split below.
	if (dir->change_dir(path) == OK) {
		String cwd = dir->get_current_dir().replace("\\", "/");
		free_object(dir);
		// Both sides get a closing slash before they are compared; otherwise "/game2" would pass
		// as lying inside "/game".
		cwd = cwd.plus_file("");
		String res_path = resource_path.plus_file("");
		if (!cwd.begins_with(res_path)) {
			return p_path;
		}
		return cwd.replace_once(res_path, "res://");
	}

	// Let go before the recursive call, which opens a DirAccess of its own.
	free_object(dir);
	int sep = path.rfind("/");
	// A bare name has no parent to ask about and is taken to lie at the project's root.
	if (sep == -1) {
		return "res://" + path;
	}
	String parent = localize_path(path.substr(0, sep));
	if (parent.empty()) {
		return String();
	}
	String file = path.substr(sep + 1);
	// A localized directory ends in "/" while a parent returned unchanged may not, so the slash is
	// added just where it is lacking.
	return parent.ends_with("/") ? parent + file : parent + "/" + file;
}

String ProjectSettings::globalize_path(const String &p_path) const {
	if (p_path.begins_with("res://")) {
		if (!resource_path.empty()) {
			return p_path.replace("res:/", resource_path);
		}
		return p_path.replace("res://", "");
	}
	if (p_path.begins_with("user://")) {
		String data_dir = OS::get_singleton() ? OS::get_singleton()->get_user_data_dir() : String();
		if (!data_dir.empty()) {
			return p_path.replace("user:/", data_dir);
		}
		return p_path.replace("user://", "");
	}
	return p_path;
}

// False without a report when there is no pack registry or packs are disabled. using_datapack is
// set just after a pack was really added.
bool ProjectSettings::load_resource_pack(const String &p_pack, bool p_replace_files, int p_offset) {
	PackRegistry *packs = PackRegistry::get_singleton();
	if (!packs || packs->is_disabled()) {
		return false;
	}
	// Checked before the cast below, which would turn a negative offset into a huge one.
	ERR_FAIL_COND_V(p_offset < 0, false);
	if (!packs->add_pack(p_pack, p_replace_files, uint64_t(p_offset))) {
		return false;
	}
	// Directory listings of "res://" now show what the packs hold.
	packs->install_dir_access();
	using_datapack = true;
	return true;
}

// Reads the file entry by entry and hands each assignment to set, so later entries win over
// earlier ones and over what the store held. After "[application]", the line config/name="x" sets
// "application/config/name". Entries read before an error stay in the store.
Error ProjectSettings::_load_settings_text(const String &p_path) {
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!file) {
		// A missing file is an ordinary answer; any other cause is passed on as it is,
		// so that an unreadable project is not taken for an absent one.
		return err == OK ? ERR_FILE_NOT_FOUND : err;
	}

	VariantParser::StreamFile stream(file);
	String section;
	int lines = 0;
	int config_version = 0;
	while (true) {
		VariantParser::Tag tag;
		String assign;
		Variant value;
		String error_text;
		{
			// Input actions hold their events as objects; no other class may be built
			// from a settings file, and no script attached.
			ObjectClassGate gate(StringName("InputEvent"));
			err = VariantParser::parse_tag_or_assignment(&stream, lines, error_text, tag, assign, value, nullptr, false,
					true, false);
		}
		// The end of the file is the one way to succeed; the work that needs all entries is done
		// here.
		if (err == ERR_FILE_EOF) {
			free_object(file);
			// A file that states no version counts as version 0 and is converted as well. That
			// suits an override file, as actions already in the newer form are passed over.
			if (config_version != CONFIG_VERSION) {
				_convert_old_input_actions();
			}
			// Only a project file that exists has a time; asking for another would report.
			String project_file = resource_path.plus_file("project.zarvo");
			if (resource_path != "" && FileAccess::exists(project_file)) {
				last_save_time = FileAccess::get_modified_time(project_file);
			}
			return OK;
		}
		if (err != OK) {
			ERR_PRINT("Error parsing " + p_path + " at line " + String(Variant(lines)) + ": " + error_text +
					" File might be corrupted.");
			free_object(file);
			return err;
		}

		if (assign != "") {
			// Counts as the version before the first section header only; later it is an ordinary
			// key of its section. A version newer than this reader knows is refused.
			if (section == "" && assign == "config_version") {
				config_version = value;
				if (config_version > CONFIG_VERSION) {
					free_object(file);
					ERR_FAIL_V(ERR_FILE_CANT_OPEN);
				}
			} else {
				set(section == "" ? assign : section + "/" + assign, value);
			}
		} else if (tag.name != "") {
			section = tag.name;
		}
	}
}

// Turns input actions held as a bare array of events into the dictionary form, with the array
// under "events" and a deadzone of 0.5, matching _define_default_input_actions. Converted actions
// are no longer arrays, so a second run changes nothing.
void ProjectSettings::_convert_old_input_actions() {
	Vector<StringName> names;
	for (const Map<StringName, SettingRecord>::Element *e = props.front(); e; e = e->next()) {
		if (String(e->key()).begins_with("input/") && e->value().value.get_type() == Variant::ARRAY) {
			ERR_FAIL_COND(names.push_back(e->key()));
		}
	}
	for (int i = 0; i < names.size(); i++) {
		Dictionary action;
		action["deadzone"] = 0.5;
		action["events"] = props[names[i]].value;
		props[names[i]].value = action;
		// The value was written straight into the record, past _set, so the change has to be
		// counted here.
		change_count.fetch_add(1, std::memory_order_relaxed);
	}
}

// Reads the layout that _save_settings_binary writes: the four letters, an entry count, then for
// each entry a key length, the key in UTF-8, a value length and the encoded value. A missing file
// is answered without a report, so the caller can turn to the text file.
Error ProjectSettings::_load_settings_binary(const String &p_path) {
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!file) {
		return err == OK ? ERR_FILE_NOT_FOUND : err;
	}

	uint8_t magic[4] = {};
	if (file->get_buffer(magic, 4) != 4 || magic[0] != 'E' || magic[1] != 'C' || magic[2] != 'F' || magic[3] != 'G') {
		free_object(file);
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}

	// Every count and length is checked against the bytes left before anything is
	// allocated: a damaged or hostile file must not make the reader allocate or read past
	// its end.
	uint64_t length = file->get_len();
	// A file cut inside its entry count would read as holding no entries, and loading it
	// would hide the text file beside it.
	if (length < 8) {
		free_object(file);
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	uint32_t count = file->get_32();
	// An entry takes at least 8 bytes, its two lengths, so the count cannot exceed an eighth of
	// what is left. The product is taken in 64 bits: in 32 bits, a count of 0x20000000 times 8
	// would wrap to 0 and pass.
	if (file->get_position() > length || uint64_t(count) * 8 > length - file->get_position()) {
		free_object(file);
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}

	for (uint32_t i = 0; i < count; i++) {
		// Measured before the length is read, so the 4 bytes of the length itself are taken off in
		// the test: with 10 bytes left, a key may have 6. Testing left < 4 first keeps the
		// subtraction from wrapping.
		uint64_t left = length - file->get_position();
		uint32_t key_length = file->get_32();
		if (left < 4 || uint64_t(key_length) > left - 4) {
			free_object(file);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		Vector<uint8_t> key_bytes;
		if (key_bytes.resize(key_length) != OK || file->get_buffer(key_bytes.ptrw(), key_length) != key_length) {
			free_object(file);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		String key;
		if (key_length > 0) {
			key.parse_utf8(reinterpret_cast<const char *>(key_bytes.ptr()), int(key_length));
		}

		left = length - file->get_position();
		uint32_t value_length = file->get_32();
		// The same test as for the key, and a limit from decode_variant, which takes the length as
		// an int.
		if (left < 4 || uint64_t(value_length) > left - 4 || value_length > uint32_t(INT32_MAX)) {
			free_object(file);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		Vector<uint8_t> value_bytes;
		if (value_bytes.resize(value_length) != OK ||
				file->get_buffer(value_bytes.ptrw(), value_length) != value_length) {
			free_object(file);
			ERR_FAIL_V(ERR_FILE_CORRUPT);
		}
		Variant value;
		// Only input events, the events of the input actions, may be built from a settings
		// file: no other class, and no script attached.
		{
			ObjectClassGate gate(StringName("InputEvent"));
			err = decode_variant(value, value_bytes.ptr(), int(value_length), nullptr, true, false);
		}
		// A value that cannot be decoded costs just its own entry: its bytes have been read
		// already, so the next entry starts at the right place, and the load still ends in OK.
		ERR_CONTINUE(err != OK);
		set(key, value);
	}
	free_object(file);
	return OK;
}

// The binary file goes first, and once it loads the text file is not looked at. If it is missing
// or fails, the text file gets its turn.
Error ProjectSettings::_load_settings_text_or_binary(const String &p_text_path, const String &p_binary_path) {
	Error err = _load_settings_binary(p_binary_path);
	if (err == OK) {
		return OK;
	}
	if (err != ERR_FILE_NOT_FOUND) {
		ERR_PRINT("Couldn't load file '" + p_binary_path + "', error code " + String(Variant(int(err))) + ".");
	}

	err = _load_settings_text(p_text_path);
	// A missing text file is not reported: while _setup climbs through parent directories, that is
	// the usual answer.
	if (err == OK || err == ERR_FILE_NOT_FOUND) {
		return err;
	}
	ERR_PRINT("Couldn't load file '" + p_text_path + "', error code " + String(Variant(int(err))) + ".");
	return err;
}

Error ProjectSettings::_setup(const String &p_path, const String &p_main_pack, bool p_upwards) {
	if (NetworkFileClient::get_singleton()) {
		// "res://" is served by the file server; no local file or pack is looked at.
		Error err = _load_settings_text_or_binary("res://project.zarvo", "res://project.binary");
		if (err == OK) {
			_apply_override("res://override.cfg");
		}
		return err;
	}
	if (p_main_pack != "") {
		bool ok = load_resource_pack(p_main_pack, true, 0);
		ERR_FAIL_COND_V_AT("core/project_settings", 332, !ok, ERR_CANT_OPEN);
		Error err = _load_settings_text_or_binary("res://project.zarvo", "res://project.binary");
		if (err == OK) {
			_apply_override(p_main_pack.get_base_dir().plus_file("override.cfg"));
		}
		return err;
	}

	String exec_path = OS::get_singleton() ? OS::get_singleton()->get_executable_path() : String();
	if (exec_path != "") {
		// Only candidates beside the executable: a pack picked up from the working
		// directory would let whoever controls that directory choose the game code.
		String exec_dir = exec_path.get_base_dir();
		String exec_file = exec_path.get_file();
		String exec_base = exec_file.get_basename();
		// For "/opt/game.bin" this tries the executable itself, then "/opt/game.pck", then
		// "/opt/game.bin.pck", and stops at the first that loads.
		bool found = load_resource_pack(exec_path) || load_resource_pack(exec_dir.plus_file(exec_base + ".pck")) ||
				load_resource_pack(exec_dir.plus_file(exec_file + ".pck"));
		if (found) {
			Error err = _load_settings_text_or_binary("res://project.zarvo", "res://project.binary");
			if (err == OK) {
				_apply_override(exec_dir.plus_file("override.cfg"));
			}
			return err;
		}
	}

	DirAccess *d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ERR_FAIL_COND_V_AT("core/project_settings", 417, !d, ERR_CANT_CREATE);
	if (p_path != "" && d->change_dir(p_path) != OK) {
		// Loading whatever project lies in the working directory instead would run the
		// wrong game.
		free_object(d);
		ERR_FAIL_V_MSG(ERR_FILE_NOT_FOUND, "Cannot open the project directory \"" + p_path + "\".");
	}

	String dir = d->get_current_dir();
	// Remembers the starting directory, which becomes resource_path if the search finds no
	// project.
	String candidate = dir;
	bool found = false;
	Error err = ERR_FILE_NOT_FOUND;
	// Looks in one directory per round. With p_upwards, any failure moves on to the parent, and
	// err holds the answer of the last directory tried.
	while (true) {
		err = _load_settings_text_or_binary(dir.plus_file("project.zarvo"), dir.plus_file("project.binary"));
		if (err == OK) {
			_apply_override(dir.plus_file("override.cfg"));
			candidate = dir;
			found = true;
			break;
		}
		if (!p_upwards) {
			break;
		}
		d->change_dir("..");
		// Going up from the root leads nowhere new; without this test the loop would not end.
		if (d->get_current_dir() == dir) {
			break;
		}
		dir = d->get_current_dir();
	}

	resource_path = candidate.replace("\\", "/");
	free_object(d);
	if (!found) {
		return err;
	}
	// globalize_path supplies the slash itself, so a closing one here would give "/game//a.png". A
	// lone "/" is kept, because an empty resource_path means that no project directory is known.
	if (resource_path.length() > 1 && resource_path.ends_with("/")) {
		resource_path = resource_path.substr(0, resource_path.length() - 1);
	}
	return OK;
}

// Runs the file through the text reader on top of what is loaded, so its entries win. A missing
// file is the common case and passes without a word.
Error ProjectSettings::_apply_override(const String &p_path) {
	Error err = _load_settings_text(p_path);
	if (err == OK) {
		// An override silently changing settings is hard to diagnose; say which file did it.
		output_line("Applied settings override file \"" + p_path + "\".");
	}
	return err;
}

bool ProjectSettings::_is_inside_project(const String &p_path) const {
	if (p_path.begins_with("res://")) {
		// Walk the parts: a ".." that climbs above the root leaves the project.
		Vector<String> parts = p_path.substr(6, p_path.length() - 6).replace("\\", "/").split("/");
		// Counts how far below the root the path stands: "a/../b" goes 1, 0, 1 and stays inside,
		// while "a/../../b" goes 1, 0, -1 and is refused at once, even if it would come back
		// later.
		int depth = 0;
		for (int i = 0; i < parts.size(); i++) {
			if (parts[i] == "..") {
				if (--depth < 0) {
					return false;
				}
			} else if (parts[i] != "" && parts[i] != ".") {
				depth++;
			}
		}
		return true;
	}
	if (!p_path.is_abs_path() || resource_path == "") {
		return false;
	}
	String root = resource_path.simplify_path();
	// The closing slash keeps "/game2/x.cfg" from passing as a path under "/game".
	if (!root.ends_with("/")) {
		root += "/";
	}
	return p_path.simplify_path().begins_with(root);
}

// Loads the project, then hands the compression settings on, and last reads the override file that
// the project itself names. The compression values are copied even when loading failed; the
// constructor's defaults stand in then.
Error ProjectSettings::setup(const String &p_path, const String &p_main_pack, bool p_upwards) {
	Error err = _setup(p_path, p_main_pack, p_upwards);
	// The compression front end keeps its own copy: later changes to the settings do not
	// reach it.
	Compression::zstd_long_distance_matching = bool(get_setting("compression/formats/zstd/long_distance_matching"));
	Compression::zstd_level = int(get_setting("compression/formats/zstd/compression_level"));
	Compression::zstd_window_log_size = int(get_setting("compression/formats/zstd/window_log_size"));
	Compression::zlib_level = int(get_setting("compression/formats/zlib/compression_level"));
	Compression::gzip_level = int(get_setting("compression/formats/gzip/compression_level"));
	if (err == OK) {
		String custom = define_setting_default("application/config/project_settings_override", "");
		if (custom != "") {
			// The named file may replace any setting, so only one that is part of the project
			// itself is trusted; a path elsewhere would let outside files steer the game.
			if (_is_inside_project(custom)) {
				_apply_override(custom);
			} else {
				ERR_PRINT("The project settings override file \"" + custom + "\" lies outside the project; it is not read.");
			}
		}
	}
	return err;
}

// Writes the text form into the project directory. last_save_time moves on just after a successful
// save, so a failed one leaves the time of the earlier file.
Error ProjectSettings::save() {
	String path = resource_path.plus_file("project.zarvo");
	Error err = save_custom(path);
	if (err == OK) {
		last_save_time = FileAccess::get_modified_time(path);
	}
	return err;
}

// The form bound for scripts: one path, with no replacement values and no custom features.
Error ProjectSettings::_save_custom_bind(const String &p_path) {
	return save_custom(p_path, Map<String, Variant>(), Vector<String>());
}

namespace {

// Name and place of one setting to be written; the value is fetched later, by _saved_value.
struct SavedEntry {
	String name;
	int32_t order = 0;
};

struct SavedEntryOrder {
	bool operator()(const SavedEntry &p_a, const SavedEntry &p_b) const {
		if (p_a.order != p_b.order) {
			return p_a.order < p_b.order;
		}
		return p_a.name < p_b.name;
	}
};


// Opened under a temporary name beside the target, so that a write that fails half way
// never leaves the target truncated: the target is replaced only once every byte is out.
FileAccess *open_temporary(const String &p_path, String &r_temp_path, Error &r_err) {
	// The name lies in the target's own directory, so the rename at the end does not have to cross
	// file systems.
	r_temp_path = p_path + ".tmp";
	return FileAccess::open(r_temp_path, FileAccess::WRITE, &r_err);
}

// Puts the finished temporary file in the target's place. Takes over p_file, which is freed on
// success and on failure alike.
Error finish_temporary(FileAccess *p_file, const String &p_temp_path, const String &p_path) {
	// Flushed before the error is asked for, so that a failure of writes still held in a buffer
	// shows up while the target can be left alone.
	p_file->flush();
	if (p_file->get_error() != OK) {
		p_file->close_discarding();
		free_object(p_file);
		ERR_FAIL_V_MSG(ERR_FILE_CANT_WRITE, "Could not write the settings file \"" + p_path + "\".");
	}
	// Closed before the rename, as some platforms, Windows among them, may refuse to move a file
	// that is open.
	p_file->close();
	free_object(p_file);

	DirAccess *dir = DirAccess::create_for_path(p_path);
	ERR_FAIL_NULL_V(dir, ERR_CANT_CREATE);
	Error err = dir->rename(p_temp_path, p_path);
	if (err != OK) {
		dir->remove(p_temp_path);
	}
	free_object(dir);
	ERR_FAIL_COND_V_MSG(err != OK, err, "Could not replace the settings file \"" + p_path + "\".");
	return OK;
}

// Ends a save that failed while its entries were being written. The target has not been touched at
// that point.
void discard_temporary(FileAccess *p_file) {
	p_file->close_discarding();
	free_object(p_file);
}

} // namespace

// The caller's replacement values win over the store, and may name settings the store does not
// hold.
Variant ProjectSettings::_saved_value(const String &p_name, const Map<String, Variant> &p_custom) const {
	const Map<String, Variant>::Element *c = p_custom.find(p_name);
	if (c) {
		return c->value();
	}
	return get(p_name);
}

// Collects the settings to write, sorts them, splits them into sections and passes them to the
// writer chosen by the path's ending. Settings equal to their initial value are left out, so a
// later change of a default reaches projects that did not alter it.
Error ProjectSettings::save_custom(const String &p_path, const Map<String, Variant> &p_custom,
		const Vector<String> &p_custom_features) {
	ERR_FAIL_COND_V(p_path == "", ERR_INVALID_PARAMETER);

	Vector<SavedEntry> entries;
	for (const Map<StringName, SettingRecord>::Element *e = props.front(); e; e = e->next()) {
		String name = e->key();
		// Added by the loop over p_custom below, whether or not the value differs from the initial
		// one; taking it here too would write it twice.
		if (p_custom.has(name)) {
			continue;
		}
		const SettingRecord &record = e->value();
		bool differs = record.value.get_type() != record.initial.get_type() ||
				bool(Variant::evaluate(Variant::OP_NOT_EQUAL, record.initial, record.value));
		if (!differs) {
			continue;
		}
		SavedEntry entry;
		entry.name = name;
		entry.order = record.order;
		ERR_FAIL_COND_V(entries.push_back(entry), ERR_OUT_OF_MEMORY);
	}
	for (const Map<String, Variant>::Element *c = p_custom.front(); c; c = c->next()) {
		SavedEntry entry;
		entry.name = c->key();
		const Map<StringName, SettingRecord>::Element *e = props.find(c->key());
		// Values the store does not hold go after everything else.
		entry.order = e ? e->value().order : 0xFFFFFFF;
		ERR_FAIL_COND_V(entries.push_back(entry), ERR_OUT_OF_MEMORY);
	}
	entries.sort_custom<SavedEntryOrder>();

	// Sorted entries are appended one by one, so each section keeps their order. In the text form,
	// names without a section have to precede the first header, since no header leads back to the
	// top level.
	Map<String, List<String>> sections;
	for (int i = 0; i < entries.size(); i++) {
		const String &name = entries[i].name;
		// "application/config/name" becomes the key "config/name" in the section "application";
		// the loader joins the two again with "/".
		int slash = name.find("/");
		// A name that begins with "/" stays whole at top level: split at that "/", its full
		// name would be rebuilt without it and the setting saved as a missing one.
		if (slash <= 0) {
			sections[""].push_back(name);
		} else {
			sections[name.substr(0, slash)].push_back(name.substr(slash + 1));
		}
	}

	String features;
	for (int i = 0; i < p_custom_features.size(); i++) {
		if (i > 0) {
			features += ",";
		}
		// Quotes are removed because the text form puts the whole list between quotes. The comma
		// separates features, as in _set.
		features += p_custom_features[i].strip_edges().replace("\"", "");
	}

	if (p_path.ends_with(".zarvo") || p_path.ends_with("override.cfg")) {
		return _save_settings_text(p_path, sections, p_custom, features);
	}
	if (p_path.ends_with(".binary")) {
		return _save_settings_binary(p_path, sections, p_custom, features);
	}
	// An ending that belongs to neither form is refused before any file is opened.
	ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
}

Error ProjectSettings::_save_settings_text(const String &p_path, const Map<String, List<String>> &p_sections,
		const Map<String, Variant> &p_custom, const String &p_custom_features) {
	Error err;
	String temp_path;
	FileAccess *file = open_temporary(p_path, temp_path, err);
	ERR_FAIL_COND_V(err != OK, err);

	file->store_line("; Engine configuration file.");
	file->store_line("; It's best edited using the editor UI and not directly,");
	file->store_line("; since the parameters that go here are not all obvious.");
	file->store_line(";");
	file->store_line("; Format:");
	file->store_line(";   [section] ; section goes between []");
	file->store_line(";   param=value ; assign values to parameters");
	file->store_line("");
	// Written ahead of the first section, since the loader takes it for the version just there.
	file->store_string("config_version=" + String(Variant(int(CONFIG_VERSION))) + "\n");
	if (p_custom_features != "") {
		file->store_string("custom_features=\"" + p_custom_features + "\"\n");
	}
	file->store_string("\n");

	bool first = true;
	for (const Map<String, List<String>>::Element *s = p_sections.front(); s; s = s->next()) {
		if (!first) {
			file->store_string("\n");
		}
		first = false;
		if (s->key() != "") {
			file->store_string("[" + s->key() + "]\n\n");
		}
		for (const List<String>::Element *k = s->value().front(); k; k = k->next()) {
			// The full name is needed to fetch the value, while the line written below carries the
			// short key; the section header supplies the rest.
			String full = s->key() == "" ? k->get() : s->key() + "/" + k->get();
			String text;
			// A value that has no text form gives up the whole save, so the earlier file stays
			// complete instead of losing one setting.
			if (VariantTextWriter::write_to_string(_saved_value(full, p_custom), text) != OK) {
				discard_temporary(file);
				ERR_FAIL_V_MSG(ERR_INVALID_DATA, "Could not write the setting \"" + full + "\" as text.");
			}
			file->store_string(encode_setting_key(k->get()) + "=" + text + "\n");
		}
	}
	return finish_temporary(file, temp_path, p_path);
}

Error ProjectSettings::_save_settings_binary(const String &p_path, const Map<String, List<String>> &p_sections,
		const Map<String, Variant> &p_custom, const String &p_custom_features) {
	Error err;
	String temp_path;
	FileAccess *file = open_temporary(p_path, temp_path, err);
	ERR_FAIL_COND_V(err != OK, err);

	const uint8_t magic[4] = { 'E', 'C', 'F', 'G' };
	file->store_buffer(magic, 4);

	// The count stands in front of the entries in the file, so it is added up before the first one
	// is written.
	uint32_t count = 0;
	for (const Map<String, List<String>>::Element *s = p_sections.front(); s; s = s->next()) {
		count += uint32_t(s->value().size());
	}

	if (p_custom_features != "") {
		// The feature list is stored as one entry more. It comes first because _set judges a
		// suffix at the moment a name is stored: read later, the features would miss the names
		// before them.
		file->store_32(count + 1);
		int len;
		// With a null buffer the encoder just reports the length needed; the second call fills a
		// buffer of that size. The entries below are encoded the same way.
		err = encode_variant(p_custom_features, nullptr, 0, len, false);
		if (err != OK) {
			discard_temporary(file);
			ERR_FAIL_V(err);
		}
		Vector<uint8_t> buffer;
		if (buffer.resize(len) != OK) {
			discard_temporary(file);
			ERR_FAIL_V(ERR_OUT_OF_MEMORY);
		}
		err = encode_variant(p_custom_features, buffer.ptrw(), len, len, false);
		if (err != OK) {
			discard_temporary(file);
			ERR_FAIL_V(err);
		}
		file->store_pascal_string("_custom_features");
		file->store_32(uint32_t(len));
		file->store_buffer(buffer.ptr(), len);
	} else {
		file->store_32(count);
	}

	for (const Map<String, List<String>>::Element *s = p_sections.front(); s; s = s->next()) {
		for (const List<String>::Element *k = s->value().front(); k; k = k->next()) {
			String full = s->key() == "" ? k->get() : s->key() + "/" + k->get();
			Variant value = _saved_value(full, p_custom);
			int len;
			// Objects are allowed here, unlike for the feature list, because input actions hold
			// their events as objects. The loader admits them through its class gate.
			err = encode_variant(value, nullptr, 0, len, true);
			Vector<uint8_t> buffer;
			if (err == OK && buffer.resize(len) != OK) {
				discard_temporary(file);
				ERR_FAIL_V(ERR_OUT_OF_MEMORY);
			}
			if (err == OK) {
				err = encode_variant(value, buffer.ptrw(), len, len, true);
			}
			if (err != OK) {
				discard_temporary(file);
				ERR_FAIL_COND_V(err != OK, ERR_INVALID_DATA);
			}
			// This form has no sections, so each entry carries its full name.
			file->store_pascal_string(full);
			file->store_32(uint32_t(len));
			file->store_buffer(buffer.ptr(), len);
		}
	}
	return finish_temporary(file, temp_path, p_path);
}

void ProjectSettings::register_methods() {
	ClassDB::bind_method("has_setting", &ProjectSettings::has_setting);
	ClassDB::bind_method("set_setting", &ProjectSettings::set_setting);
	ClassDB::bind_method("get_setting", &ProjectSettings::get_setting);
	ClassDB::bind_method("set_order", &ProjectSettings::set_order);
	ClassDB::bind_method("get_order", &ProjectSettings::get_order);
	ClassDB::bind_method("set_initial_value", &ProjectSettings::set_initial_value);
	ClassDB::bind_method("add_property_info", &ProjectSettings::add_property_info);
	ClassDB::bind_method("clear", &ProjectSettings::clear);
	ClassDB::bind_method("localize_path", &ProjectSettings::localize_path);
	ClassDB::bind_method("globalize_path", &ProjectSettings::globalize_path);
	ClassDB::bind_method("save", &ProjectSettings::save);
	// The two values are the defaults for the last arguments: files already present are replaced,
	// and the pack starts at offset 0.
	ClassDB::bind_method("load_resource_pack", &ProjectSettings::load_resource_pack, true, 0);
	ClassDB::bind_method("property_can_revert", &ProjectSettings::property_can_revert);
	ClassDB::bind_method("property_get_revert", &ProjectSettings::property_get_revert);
	ClassDB::bind_method("save_custom", &ProjectSettings::_save_custom_bind);
}

void ProjectSettings::_define_default_input_actions() {
	// One row of the table below. A key of 0 marks an unused place, shift applies to each key of
	// the row but not to the button, and a joy_button of -1 means none.
	struct DefaultAction {
		const char *name;
		uint32_t keys[3];
		bool shift;
		int joy_button;
	};
	static const DefaultAction actions[] = {
		{ "input/ui_accept", { KEY_ENTER, KEY_KP_ENTER, KEY_SPACE }, false, 0 },
		{ "input/ui_select", { KEY_SPACE, 0, 0 }, false, 3 },
		{ "input/ui_cancel", { KEY_ESCAPE, 0, 0 }, false, 1 },
		{ "input/ui_focus_next", { KEY_TAB, 0, 0 }, false, -1 },
		{ "input/ui_focus_prev", { KEY_TAB, 0, 0 }, true, -1 },
		{ "input/ui_left", { KEY_LEFT, 0, 0 }, false, JOY_DPAD_LEFT },
		{ "input/ui_right", { KEY_RIGHT, 0, 0 }, false, JOY_DPAD_RIGHT },
		{ "input/ui_up", { KEY_UP, 0, 0 }, false, JOY_DPAD_UP },
		{ "input/ui_down", { KEY_DOWN, 0, 0 }, false, JOY_DPAD_DOWN },
		{ "input/ui_page_up", { KEY_PAGEUP, 0, 0 }, false, -1 },
		{ "input/ui_page_down", { KEY_PAGEDOWN, 0, 0 }, false, -1 },
		{ "input/ui_home", { KEY_HOME, 0, 0 }, false, -1 },
		{ "input/ui_end", { KEY_END, 0, 0 }, false, -1 },
	};
	for (const DefaultAction &action : actions) {
		Array events;
		for (uint32_t key : action.keys) {
			if (key == 0) {
				continue;
			}
			Ref<InputEventKey> event(new_object<InputEventKey>());
			event->set_scancode(key);
			event->set_shift(action.shift);
			events.push_back(event);
		}
		// Button 0 is a real button, used by "input/ui_accept", so the test is against negative
		// numbers and not against zero.
		if (action.joy_button >= 0) {
			Ref<InputEventJoypadButton> event(new_object<InputEventJoypadButton>());
			event->set_button_index(action.joy_button);
			events.push_back(event);
		}
		Dictionary value;
		value["deadzone"] = 0.5;
		value["events"] = events;
		define_setting_default(action.name, value);
	}
}

// Fills the empty store with the built-in settings, before setup reads a file, so that file values
// replace the values while the defaults stay as initial ones. Each define_setting_default call
// takes the next built-in order number: moving a line moves the setting in lists and saved files.
ProjectSettings::ProjectSettings() {
	singleton = this;
	change_count.fetch_add(1, std::memory_order_relaxed);

	define_setting_default("application/config/name", "");
	define_setting_default("application/config/description", "");
	// Descriptions are put straight into the map here, without the check of
	// set_custom_property_info that the setting exists.
	custom_prop_info["application/config/description"] = PropertyInfo(Variant::STRING, "application/config/description", PROPERTY_HINT_MULTILINE_TEXT);
	define_setting_default("application/run/main_scene", "");
	custom_prop_info["application/run/main_scene"] = PropertyInfo(Variant::STRING, "application/run/main_scene", PROPERTY_HINT_FILE, "*.tscn,*.scn,*.res");
	define_setting_default("application/run/disable_stdout", false);
	define_setting_default("application/run/disable_stderr", false);
	define_setting_default("application/config/use_custom_user_dir", false);
	define_setting_default("application/config/custom_user_dir_name", "");
	define_setting_default("application/config/project_settings_override", "");
	define_setting_default("audio/default_bus_layout", "res://default_bus_layout.tres");
	custom_prop_info["audio/default_bus_layout"] = PropertyInfo(Variant::STRING, "audio/default_bus_layout", PROPERTY_HINT_FILE, "*.tres");
	define_setting_default("editor/main_run_args", "");

	PoolStringArray extensions;
	extensions.push_back("zv");
	// Decided once, at construction: the singleton has to be registered with the engine before
	// this object is made for "cs" to be part of the default.
	if (Engine::get_singleton() && Engine::get_singleton()->has_singleton("ZarvoSharp")) {
		extensions.push_back("cs");
	}
	extensions.push_back("shader");
	define_setting_default("editor/search_in_file_extensions", extensions);
	custom_prop_info["editor/search_in_file_extensions"] = PropertyInfo(Variant::POOL_STRING_ARRAY, "editor/search_in_file_extensions");
	define_setting_default("editor/script_templates_search_path", "res://script_templates");
	custom_prop_info["editor/script_templates_search_path"] = PropertyInfo(Variant::STRING, "editor/script_templates_search_path", PROPERTY_HINT_DIR);

	_define_default_input_actions();

	define_setting_default("debug/settings/profiler/max_functions", 16384);
	custom_prop_info["debug/settings/profiler/max_functions"] = PropertyInfo(Variant::INT, "debug/settings/profiler/max_functions", PROPERTY_HINT_RANGE, "128,65535,1");
	define_setting_default("compression/formats/zstd/long_distance_matching", false);
	custom_prop_info["compression/formats/zstd/long_distance_matching"] = PropertyInfo(Variant::BOOL, "compression/formats/zstd/long_distance_matching");
	define_setting_default("compression/formats/zstd/compression_level", 3);
	custom_prop_info["compression/formats/zstd/compression_level"] = PropertyInfo(Variant::INT, "compression/formats/zstd/compression_level", PROPERTY_HINT_RANGE, "1,22,1");
	define_setting_default("compression/formats/zstd/window_log_size", 27);
	custom_prop_info["compression/formats/zstd/window_log_size"] = PropertyInfo(Variant::INT, "compression/formats/zstd/window_log_size", PROPERTY_HINT_RANGE, "10,30,1");
	// In zlib, -1 asks for the library's own default level, which is why the ranges for zlib and
	// gzip start there.
	define_setting_default("compression/formats/zlib/compression_level", -1);
	custom_prop_info["compression/formats/zlib/compression_level"] = PropertyInfo(Variant::INT, "compression/formats/zlib/compression_level", PROPERTY_HINT_RANGE, "-1,9,1");
	define_setting_default("compression/formats/gzip/compression_level", -1);
	custom_prop_info["compression/formats/gzip/compression_level"] = PropertyInfo(Variant::INT, "compression/formats/gzip/compression_level", PROPERTY_HINT_RANGE, "-1,9,1");
	define_setting_default("android/modules", "");

	// These four have a description but no default here. The description takes effect once a
	// setting of that name is stored; until then the property list, which walks the stored
	// settings, does not show it.
	custom_prop_info["display/window/handheld/orientation"] = PropertyInfo(Variant::STRING, "display/window/handheld/orientation", PROPERTY_HINT_ENUM, "landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor");
	custom_prop_info["rendering/threads/thread_model"] = PropertyInfo(Variant::INT, "rendering/threads/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
	custom_prop_info["physics/2d/thread_model"] = PropertyInfo(Variant::INT, "physics/2d/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
	custom_prop_info["rendering/quality/intended_usage/framebuffer_allocation"] = PropertyInfo(Variant::INT, "rendering/quality/intended_usage/framebuffer_allocation", PROPERTY_HINT_ENUM, "2D,2D Without Sampling,3D,3D Without Effects");

	using_datapack = false;
}

ProjectSettings::~ProjectSettings() {
	// Counted so that a reader holding cached values sees that this store is going away.
	change_count.fetch_add(1, std::memory_order_relaxed);
	// If another object has become the singleton since, its pointer is left in place.
	if (singleton == this) {
		singleton = nullptr;
	}
}
