#include "modules/zvnative/nativescript/nativescript_rows.h"

#include "modules/zvnative/nativescript/nativescript.h"

#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "modules/zvnative/nativescript/nativescript_language.h"
#include "modules/zvnative/table_functions/records.h"

namespace zvn_rows {

namespace {

// The language the rows fill, which lives from the module's registration to its
// teardown; null, reported, outside that span.
NativeScriptLanguage *language() {
	NativeScriptLanguage *singleton = NativeScriptLanguage::get_singleton();
	if (unlikely(!singleton)) {
		ERR_PRINT("The native script language does not exist now.");
	}
	return singleton;
}

// The library path a handle points at.
const String &handle_path(void *p_handle) {
	return *static_cast<const String *>(p_handle);
}

// Engine records inside library records that lie at any offset: copied out as bytes, then
// copied as values (the library keeps its own).
String string_at(const uint8_t *p_bytes) {
	zarvo_string record;
	memcpy(&record, p_bytes, sizeof(record));
	return as<String>(&record);
}

Variant variant_at(const uint8_t *p_bytes) {
	zarvo_variant record;
	memcpy(&record, p_bytes, sizeof(record));
	return as<Variant>(&record);
}

template <class R>
NativeScriptFunctionRecord function_record(const R &p_record) {
	static_assert(sizeof(R) == sizeof(NativeScriptFunctionRecord), "function records are three words");
	NativeScriptFunctionRecord record;
	memcpy(static_cast<void *>(&record), &p_record, sizeof(record));
	return record;
}

enum ClassChange {
	CHANGED,
	NO_CLASS,
	NO_MEMBER,
};

// Runs p_change on the named class of the handle's library under the language's write
// lock; p_change answers whether it found its member.
template <class F>
ClassChange change_class(void *p_handle, const char *p_class, F &&p_change) {
	ClassChange result = NO_CLASS;
	NativeScriptLanguage *scripts = language();
	if (!scripts) {
		return result;
	}
	scripts->change_class(handle_path(p_handle), p_class, [&](NativeScriptClassRecord *p_record) {
		if (p_record) {
			result = p_change(*p_record) ? CHANGED : NO_MEMBER;
		}
	});
	return result;
}

void register_class(void *p_handle, const char *p_name, const char *p_base, zarvo_instance_create_func p_create,
		zarvo_instance_destroy_func p_destroy, bool p_tool) {
	const StringName name(p_name);
	const StringName base(p_base);
	NativeScriptLanguage *scripts = language();
	if (!scripts) {
		return;
	}
	scripts->insert_class(handle_path(p_handle), name, base, function_record(p_create), function_record(p_destroy), p_tool);
}

Vector<PropertyInfo> argument_list(int p_count, const zarvo_nativescript_method_argument *p_args) {
	Vector<PropertyInfo> arguments;
	for (int i = 0; i < p_count; i++) {
		const zarvo_nativescript_method_argument &arg = p_args[i];
		arguments.push_back(PropertyInfo(Variant::Type(arg.type), as<String>(&arg.name), PropertyHint(arg.hint),
				as<String>(&arg.hint_string), PROPERTY_USAGE_DEFAULT));
	}
	return arguments;
}

} // namespace

void zarvo_nativescript_register_class(void *p_handle, const char *p_name, const char *p_base,
		zarvo_instance_create_func p_create, zarvo_instance_destroy_func p_destroy) {
	register_class(p_handle, p_name, p_base, p_create, p_destroy, false);
}

void zarvo_nativescript_register_tool_class(void *p_handle, const char *p_name, const char *p_base,
		zarvo_instance_create_func p_create, zarvo_instance_destroy_func p_destroy) {
	register_class(p_handle, p_name, p_base, p_create, p_destroy, true);
}

void zarvo_nativescript_register_method(void *p_handle, const char *p_class, const char *p_method,
		zarvo_nativescript_method_options p_options, zarvo_instance_method p_method_record) {
	NativeScriptMethod method;
	method.method = function_record(p_method_record);
	method.signature.name = String(p_method);
	method.rpc_mode = p_options.rpc_type;
	const StringName name(p_method);
	const bool E = change_class(p_handle, p_class, [&](NativeScriptClassRecord &p_record) {
		p_record.insert_method(name, method);
		return true;
	}) == CHANGED;
	ERR_FAIL_COND(!E);
}

void zarvo_nativescript_register_property(void *p_handle, const char *p_class, const char *p_path,
		const zarvo_nativescript_property_options *p_options, zarvo_property_set_func p_set, zarvo_property_get_func p_get) {
	NativeScriptProperty property;
	property.setter = function_record(p_set);
	property.getter = function_record(p_get);
	property.info = PropertyInfo(Variant::Type(p_options->type), String(p_path), PropertyHint(p_options->hint),
			string_at(p_options->hint_string), p_options->usage);
	property.default_value = variant_at(p_options->default_value);
	property.rset_mode = p_options->rset_type;
	const StringName path(p_path);
	const bool E = change_class(p_handle, p_class, [&](NativeScriptClassRecord &p_record) {
		p_record.insert_property(path, property);
		return true;
	}) == CHANGED;
	ERR_FAIL_COND(!E);
}

void zarvo_nativescript_register_signal(void *p_handle, const char *p_class, const zarvo_nativescript_signal_record *p_signal) {
	NativeScriptSignal signal;
	signal.signature.name = as<String>(&p_signal->name);
	for (int i = 0; i < p_signal->num_args; i++) {
		const zarvo_nativescript_signal_argument &arg = p_signal->args[i];
		PropertyInfo info;
		info.type = Variant::Type(arg.type);
		info.name = string_at(arg.name);
		info.hint = PropertyHint(arg.hint);
		info.hint_string = string_at(arg.hint_string);
		info.usage = arg.usage;
		signal.signature.arguments.push_back(info);
	}
	// The defaults are those of the first arguments; a count beyond the arguments would
	// read past the library's array.
	const int defaults = MIN(p_signal->num_default_args, p_signal->num_args);
	for (int i = 0; i < defaults; i++) {
		signal.signature.default_arguments.push_back(variant_at(p_signal->args[i].default_value));
	}
	const StringName name(signal.signature.name);
	const bool E = change_class(p_handle, p_class, [&](NativeScriptClassRecord &p_record) {
		p_record.insert_signal(name, signal);
		return true;
	}) == CHANGED;
	ERR_FAIL_COND(!E);
}

// The user data of the object's native script instance; null for any other object.
void *zarvo_nativescript_get_userdata(const zarvo_object *p_object) {
	const Object *object = static_cast<const Object *>(p_object);
	ScriptInstance *instance = object ? object->get_script_instance() : nullptr;
	if (!instance || instance->get_language() != NativeScriptLanguage::get_singleton()) {
		return nullptr;
	}
	return static_cast<NativeScriptInstance *>(instance)->get_userdata();
}

void zarvo_nativescript_set_method_argument_information(void *p_handle, const char *p_class, const char *p_method,
		int p_count, const zarvo_nativescript_method_argument *p_args) {
	const Vector<PropertyInfo> arguments = argument_list(p_count, p_args);
	const StringName name(p_method);
	const ClassChange change = change_class(p_handle, p_class, [&](NativeScriptClassRecord &p_record) {
		NativeScriptMethod *method = p_record.find_method(name);
		if (!method) {
			return false;
		}
		method->signature.arguments.clear();
		for (int i = 0; i < arguments.size(); i++) {
			method->signature.arguments.push_back(arguments[i]);
		}
		return true;
	});
	const bool E = change != NO_CLASS;
	ERR_FAIL_COND(!E);
	const bool method = change == CHANGED;
	ERR_FAIL_COND(!method);
}

void zarvo_nativescript_set_class_documentation(void *p_handle, const char *p_class, zarvo_string p_doc) {
	const String doc = as<String>(&p_doc);
	const bool E = change_class(p_handle, p_class, [&](NativeScriptClassRecord &p_record) {
		p_record.documentation = doc;
		return true;
	}) == CHANGED;
	ERR_FAIL_COND(!E);
}

void zarvo_nativescript_set_method_documentation(void *p_handle, const char *p_class, const char *p_method, zarvo_string p_doc) {
	const String doc = as<String>(&p_doc);
	const StringName name(p_method);
	const ClassChange change = change_class(p_handle, p_class, [&](NativeScriptClassRecord &p_record) {
		NativeScriptMethod *entry = p_record.find_method(name);
		if (entry) {
			entry->documentation = doc;
		}
		return entry != nullptr;
	});
	const bool E = change != NO_CLASS;
	ERR_FAIL_COND(!E);
	const bool method = change == CHANGED;
	ERR_FAIL_COND(!method);
}

void zarvo_nativescript_set_property_documentation(void *p_handle, const char *p_class, const char *p_path, zarvo_string p_doc) {
	const String doc = as<String>(&p_doc);
	const StringName path(p_path);
	const ClassChange change = change_class(p_handle, p_class, [&](NativeScriptClassRecord &p_record) {
		NativeScriptProperty *entry = p_record.find_property(path);
		if (entry) {
			entry->documentation = doc;
		}
		return entry != nullptr;
	});
	const bool E = change != NO_CLASS;
	ERR_FAIL_COND(!E);
	const bool property = change == CHANGED;
	ERR_FAIL_COND(!property);
}

void zarvo_nativescript_set_signal_documentation(void *p_handle, const char *p_class, const char *p_signal, zarvo_string p_doc) {
	const String doc = as<String>(&p_doc);
	const StringName name(p_signal);
	const ClassChange change = change_class(p_handle, p_class, [&](NativeScriptClassRecord &p_record) {
		NativeScriptSignal *entry = p_record.find_signal(name);
		if (entry) {
			entry->documentation = doc;
		}
		return entry != nullptr;
	});
	const bool E = change != NO_CLASS;
	ERR_FAIL_COND(!E);
	const bool signal = change == CHANGED;
	ERR_FAIL_COND(!signal);
}

void zarvo_nativescript_set_global_type_tag(int p_idx, const char *p_name, const void *p_tag) {
	NativeScriptLanguage *scripts = language();
	if (!scripts) {
		return;
	}
	scripts->set_global_type_tag(p_idx, StringName(p_name), p_tag);
}

const void *zarvo_nativescript_get_global_type_tag(int p_idx, const char *p_name) {
	NativeScriptLanguage *scripts = language();
	if (!scripts) {
		return nullptr;
	}
	return scripts->get_global_type_tag(p_idx, StringName(p_name));
}

void zarvo_nativescript_set_type_tag(void *p_handle, const char *p_class, const void *p_tag) {
	const bool E = change_class(p_handle, p_class, [&](NativeScriptClassRecord &p_record) {
		p_record.type_tag = p_tag;
		return true;
	}) == CHANGED;
	ERR_FAIL_COND(!E);
}

const void *zarvo_nativescript_get_type_tag(const zarvo_object *p_object) {
	// The tag is that of the object's native script class; objects get native scripts
	// once native script resources are attached to them, so until then none has a tag.
	(void)p_object;
	return nullptr;
}

int zarvo_nativescript_register_binding_functions(zarvo_nativescript_binding_functions p_functions) {
	NativeScriptLanguage *scripts = language();
	if (!scripts) {
		return -1;
	}
	return scripts->register_binding_functions(p_functions);
}

void zarvo_nativescript_unregister_binding_functions(int p_idx) {
	NativeScriptLanguage *scripts = language();
	if (!scripts) {
		return;
	}
	scripts->unregister_binding_functions(p_idx);
}

void *zarvo_nativescript_get_instance_binding_data(int p_idx, zarvo_object *p_object) {
	NativeScriptLanguage *scripts = language();
	if (!scripts) {
		return nullptr;
	}
	return scripts->get_instance_binding_data(p_idx, static_cast<Object *>(p_object));
}

void zarvo_nativescript_profiling_add_data(const char *p_signature, uint64_t p_time) {
	(void)p_time;
	const StringName name(p_signature);
	(void)name;
}

const void *zarvo_get_class_tag(const zarvo_string_name *p_class) {
	return ClassDB::get_class_tag(as<StringName>(p_class));
}

} // namespace zvn_rows
