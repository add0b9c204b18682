#include "modules/zvnative/pluginscript/pluginscript_script.h"

#include <cstring>
#include <new>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "core/reference.h"
#include "modules/zvnative/native_error.h"
#include "modules/zvnative/pluginscript/pluginscript_instance.h"
#include "modules/zvnative/pluginscript/pluginscript_language.h"

#define SCRIPT_FILE "modules/zvnative/pluginscript/pluginscript_script"

namespace {

const zarvo_string *record(const String &p_text) {
	return reinterpret_cast<const zarvo_string *>(&p_text);
}

// One engine value of the manifest, copied out of its unaligned bytes and released when
// this goes. An all-zero record (a library that filled nothing) reads as an empty value.
template <class T>
class ManifestValue {
	alignas(T) unsigned char bytes[sizeof(T)];

public:
	explicit ManifestValue(const uint8_t *p_field) {
		static const uint8_t zero[sizeof(T)] = {};
		if (memcmp(p_field, zero, sizeof(T)) == 0) {
			new (bytes) T();
		} else {
			memcpy(bytes, p_field, sizeof(T));
		}
	}
	ManifestValue(const ManifestValue &) = delete;
	ManifestValue &operator=(const ManifestValue &) = delete;
	T &get() { return *std::launder(reinterpret_cast<T *>(bytes)); }
	~ManifestValue() { get().~T(); }
};

// The six values the library handed over with a manifest, all released together.
struct ManifestValues {
	ManifestValue<StringName> name;
	ManifestValue<StringName> base;
	ManifestValue<Dictionary> member_lines;
	ManifestValue<Array> methods;
	ManifestValue<Array> signals;
	ManifestValue<Array> properties;

	explicit ManifestValues(const zarvo_pluginscript_script_manifest &p_manifest) :
			name(p_manifest.name),
			base(p_manifest.base),
			member_lines(p_manifest.member_lines),
			methods(p_manifest.methods),
			signals(p_manifest.signals),
			properties(p_manifest.properties) {}
};

// An integer mode from a dictionary entry; 0 (disabled) when the entry is absent or nil.
int mode_of(const Dictionary &p_entry, const char *p_key) {
	const Variant mode = p_entry.get(p_key, Variant());
	return mode.get_type() == Variant::NIL ? 0 : int(mode);
}

Dictionary as_dictionary(const Variant &p_value) {
	return p_value.get_type() == Variant::DICTIONARY ? Dictionary(p_value) : Dictionary();
}

} // namespace

void PluginScript::init(PluginScriptLanguage *p_language) {
	_language = p_language;
	_desc = &p_language->get_desc().script_desc;
}

PluginScript::~PluginScript() {
	// Every instance holds the script, so no data is in use any longer.
	if (_language && _data) {
		_desc->finish(_data);
	}
}

Ref<Script> PluginScript::get_base_script() const {
	return _ref_base_parent.is_valid() ? Ref<Script>(_ref_base_parent.ptr()) : Ref<Script>();
}

StringName PluginScript::get_instance_base_type() const {
	if (_native_parent != StringName()) {
		return _native_parent;
	}
	if (_ref_base_parent.is_valid()) {
		return _ref_base_parent->get_instance_base_type();
	}
	return StringName();
}

ScriptInstance *PluginScript::instance_create(Object *p_this) {
	const StringName base_type = get_instance_base_type();
	if (base_type != StringName() && !ClassDB::is_parent_class(p_this->get_class_name(), base_type)) {
		report_error("instance_create", SCRIPT_FILE, __LINE__, "Method failed. Returning: nullptr");
		return nullptr;
	}
	Variant::CallError error;
	return _create_instance(nullptr, 0, p_this, error);
}

PluginScriptInstance *PluginScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner,
		Variant::CallError &r_error) {
	(void)p_args;
	r_error.error = Variant::CallError::CALL_OK;
	PluginScriptInstance *instance = new_object<PluginScriptInstance>();
	if (!instance->init(this, p_owner)) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		free_object(instance);
		report_error("_create_instance", SCRIPT_FILE, __LINE__, "Method failed. Returning: nullptr");
		return nullptr;
	}
	_language->lock();
	_instances.insert(p_owner);
	_data_users[instance->_script_data]++;
	_language->unlock();
	if (p_argcount > 0) {
		report_error("_create_instance", SCRIPT_FILE, __LINE__, "PluginScript doesn't support arguments in the constructor",
				ERR_KIND_WARNING);
	}
	return instance;
}

void PluginScript::_instance_ended(Object *p_owner, void *p_data) {
	void *finished = nullptr;
	bool finish = false;
	_language->lock();
	_instances.erase(p_owner);
	Map<void *, int>::Element *users = _data_users.find(p_data);
	if (users && --users->value() <= 0) {
		_data_users.erase(users);
		if (_retired_data.has(p_data)) {
			_retired_data.erase(p_data);
			finished = p_data;
			finish = true;
		}
	}
	_language->unlock();
	if (finish) {
		_desc->finish(finished);
	}
}

bool PluginScript::instance_has(const Object *p_this) const {
	if (!_language) {
		return false;
	}
	_language->lock();
	const bool has = _instances.has(const_cast<Object *>(p_this));
	_language->unlock();
	return has;
}

void PluginScript::set_source_code(const String &p_code) {
	if (_source != p_code) {
		_source = p_code;
	}
}

Error PluginScript::reload(bool p_keep_state) {
	if (!_language) {
		report_error("reload", SCRIPT_FILE, __LINE__, "Condition \"!_language\" is true. Returned: ERR_UNCONFIGURED");
		return ERR_UNCONFIGURED;
	}
	_language->lock();
	if (!p_keep_state && _instances.size()) {
		_language->unlock();
		report_error("reload", SCRIPT_FILE, __LINE__,
				"Condition \"!p_keep_state && _instances.size()\" is true. Returned: ERR_ALREADY_IN_USE");
		return ERR_ALREADY_IN_USE;
	}
	// Data live instances were made from stays until the last of them ends.
	bool in_use = false;
	void *old_data = _data;
	if (old_data) {
		in_use = _data_users.has(old_data);
		if (in_use) {
			_retired_data.insert(old_data);
		}
	}
	_language->unlock();

	_valid = false;
	_data = nullptr;
	if (old_data && !in_use) {
		_desc->finish(old_data);
	}

	zarvo_error err = OK;
	const zarvo_pluginscript_script_manifest manifest = _desc->init(_language->get_data(), record(_path), record(_source), &err);
	ManifestValues values(manifest);
	if (err != OK) {
		return native_error(err);
	}

	const StringName &base = values.base.get();
	if (base != StringName()) {
		if (ClassDB::class_exists(base)) {
			_native_parent = base;
		} else {
			Ref<Resource> loaded = ResourceLoader::load(String(base));
			PluginScript *parent = Object::cast_to<PluginScript>(loaded.ptr());
			if (!parent) {
				// The script data the library made for this manifest goes back to it.
				if (manifest.data) {
					_desc->finish(manifest.data);
				}
				report_error("reload", SCRIPT_FILE, __LINE__, "Method failed. Returning: ERR_PARSE_ERROR");
				return ERR_PARSE_ERROR;
			}
			_ref_base_parent = Ref<PluginScript>(parent);
		}
	}

	_valid = true;
	_data = manifest.data;
	_tool = manifest.is_tool;

	// The tables describe this source alone: members an earlier source had and this one
	// dropped go with it.
	_methods_info.clear();
	_rpc_modes.clear();
	_signals_info.clear();
	_properties_info.clear();
	_rset_modes.clear();

	const Array &methods = values.methods.get();
	for (int i = 0; i < methods.size(); i++) {
		const Dictionary entry = as_dictionary(methods[i]);
		const MethodSignature info = MethodSignature::from_dict(entry);
		_methods_info[info.name] = info;
		_rpc_modes[info.name] = mode_of(entry, "rpc_mode");
	}
	const Array &signals = values.signals.get();
	for (int i = 0; i < signals.size(); i++) {
		const MethodSignature info = MethodSignature::from_dict(as_dictionary(signals[i]));
		_signals_info[info.name] = info;
	}
	const Array &properties = values.properties.get();
	for (int i = 0; i < properties.size(); i++) {
		const Dictionary entry = as_dictionary(properties[i]);
		const PropertyInfo info = PropertyInfo::from_dict(entry);
		_properties_info[info.name] = info;
		_rset_modes[info.name] = mode_of(entry, "rset_mode");
	}
	return OK;
}

MethodSignature PluginScript::get_method_info(const StringName &p_method) const {
	const Map<StringName, MethodSignature>::Element *e = _methods_info.find(p_method);
	return e ? e->value() : MethodSignature();
}

ScriptLanguage *PluginScript::get_language() const {
	return _language;
}

void PluginScript::get_script_signal_list(List<MethodSignature> *r_signals) const {
	for (const Map<StringName, MethodSignature>::Element *e = _signals_info.front(); e; e = e->next()) {
		r_signals->push_back(e->value());
	}
}

void PluginScript::get_script_method_list(List<MethodSignature> *r_methods) const {
	for (const Map<StringName, MethodSignature>::Element *e = _methods_info.front(); e; e = e->next()) {
		r_methods->push_back(e->value());
	}
}

void PluginScript::get_script_property_list(List<PropertyInfo> *r_properties) const {
	for (const Map<StringName, PropertyInfo>::Element *e = _properties_info.front(); e; e = e->next()) {
		r_properties->push_back(e->value());
	}
}

bool PluginScript::has_property(const StringName &p_name, Variant::Type *r_type) const {
	const Map<StringName, PropertyInfo>::Element *e = _properties_info.find(p_name);
	if (e && r_type) {
		*r_type = e->value().type;
	}
	return e != nullptr;
}

int PluginScript::get_rpc_mode(const StringName &p_method) const {
	const Map<StringName, int>::Element *e = _rpc_modes.find(p_method);
	return e ? e->value() : 0;
}

int PluginScript::get_rset_mode(const StringName &p_variable) const {
	const Map<StringName, int>::Element *e = _rset_modes.find(p_variable);
	return e ? e->value() : 0;
}

Error PluginScript::load_source_code(const String &p_path) {
	Error err = OK;
	FileAccess *file = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!file && err == OK) {
		err = ERR_FILE_CANT_OPEN;
	}
	if (err) {
		if (file) {
			free_object(file);
		}
		report_error("load_source_code", SCRIPT_FILE, __LINE__, "Condition \"err\" is true. Returned: err");
		return err;
	}
	const uint64_t len = file->get_len();
	Vector<uint8_t> bytes;
	uint64_t read = 0;
	if (len < uint64_t(INT32_MAX) && bytes.resize(int(len) + 1) == OK) {
		read = file->get_buffer(bytes.ptrw(), len);
	}
	file->close();
	free_object(file);
	if (read != len) {
		report_error("load_source_code", SCRIPT_FILE, __LINE__, "Condition \"r != len\" is true. Returned: ERR_CANT_OPEN");
		return ERR_CANT_OPEN;
	}
	bytes.ptrw()[len] = 0;
	String source;
	if (source.parse_utf8(reinterpret_cast<const char *>(bytes.ptr()), int(len))) {
		report_error("load_source_code", SCRIPT_FILE, __LINE__, "Method failed. Returning: ERR_INVALID_DATA");
		return ERR_INVALID_DATA;
	}
	_source = source;
	_path = p_path;
	return OK;
}

Variant PluginScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	if (!can_instance()) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	const StringName base_type = get_instance_base_type();
	Object *owner = base_type == StringName() ? new_object<Reference>() : ClassDB::instance(base_type);
	if (!owner) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	Reference *reference = Object::cast_to<Reference>(owner);
	Ref<Reference> keep;
	if (reference) {
		keep = Ref<Reference>(reference);
	}
	PluginScriptInstance *instance = _create_instance(p_args, p_argcount, owner, r_error);
	if (!instance) {
		if (!reference) {
			free_object(owner);
		}
		return Variant();
	}
	owner->set_script_instance(instance);
	return keep.is_valid() ? Variant(keep) : Variant(owner);
}

void PluginScript::register_methods() {
	ClassDB::bind_vararg_method<PluginScript>("new", &PluginScript::_new, MethodSignature("new"));
}
