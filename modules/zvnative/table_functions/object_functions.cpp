// Interned names, engine objects and their bound methods, the global services, the
// engine allocator and printing.

#include "modules/zvnative/table_functions/table_functions.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "core/global_constants.h"
#include "core/method_bind.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "modules/zvnative/zvnative.h"

namespace zvn_rows {

// ---- Interned names ----

void zarvo_string_name_new(zarvo_string_name *r_dest, const zarvo_string *p_name) {
	new (r_dest->_opaque) StringName(as<String>(p_name));
}

void zarvo_string_name_new_from_chars(zarvo_string_name *r_dest, const char *p_name) {
	new (r_dest->_opaque) StringName(p_name);
}

zarvo_string zarvo_string_name_get_name(const zarvo_string_name *p_self) {
	return string_record(String(as<StringName>(p_self)));
}

uint32_t zarvo_string_name_get_hash(const zarvo_string_name *p_self) {
	return as<StringName>(p_self).hash();
}

const void *zarvo_string_name_get_unique_pointer(const zarvo_string_name *p_self) {
	return as<StringName>(p_self).data_unique_pointer();
}

// Names are interned once, so the data pointers alone decide equality and order.
zarvo_bool zarvo_string_name_operator_equal(const zarvo_string_name *p_self, const zarvo_string_name *p_other) {
	return as<StringName>(p_self) == as<StringName>(p_other);
}

zarvo_bool zarvo_string_name_operator_less(const zarvo_string_name *p_self, const zarvo_string_name *p_other) {
	return uintptr_t(as<StringName>(p_self).data_unique_pointer()) < uintptr_t(as<StringName>(p_other).data_unique_pointer());
}

void zarvo_string_name_destroy(zarvo_string_name *p_self) {
	as<StringName>(p_self).~StringName();
}

// ---- Objects and bound methods ----

void zarvo_object_destroy(zarvo_object *p_object) {
	free_object(static_cast<Object *>(p_object));
}

zarvo_object *zarvo_global_get_singleton(const char *p_name) {
	return Engine::get_singleton()->get_singleton_object(p_name);
}

zarvo_method_bind *zarvo_method_bind_get_method(const char *p_class, const char *p_method) {
	return ClassDB::get_method(StringName(p_class), StringName(p_method));
}

// No conversion at all: every argument must already be of the parameter's native type.
void zarvo_method_bind_ptrcall(zarvo_method_bind *p_method, zarvo_object *p_object, const void **p_args, void *r_ret) {
	static_cast<MethodBind *>(p_method)->ptrcall(static_cast<Object *>(p_object), p_args, r_ret);
}

zarvo_variant zarvo_method_bind_call(zarvo_method_bind *p_method, zarvo_object *p_object, const zarvo_variant **p_args, zarvo_int p_argcount, zarvo_variant_call_error *r_error) {
	Variant::CallError error;
	Variant result = static_cast<MethodBind *>(p_method)->call(static_cast<Object *>(p_object),
			reinterpret_cast<const Variant **>(p_args), p_argcount, error);
	if (r_error) {
		as<Variant::CallError>(r_error) = error;
	}
	return record_of<zarvo_variant>(std::move(result));
}

zarvo_class_constructor zarvo_get_class_constructor(const char *p_class) {
	ClassDB::CreationCache cache;
	return reinterpret_cast<zarvo_class_constructor>(ClassDB::creation_func(StringName(p_class), cache));
}

// A new dictionary on every call, owned by the caller.
zarvo_dictionary zarvo_get_global_constants() {
	Dictionary constants;
	for (int i = 0; i < global_constant_count(); i++) {
		constants[String(global_constant_name(i))] = global_constant_value(i);
	}
	return record_of<zarvo_dictionary>(std::move(constants));
}

// A name registered before gets the new callback.
void zarvo_register_native_call_type(const char *p_call_type, NativeCallHandler p_callback) {
	NativeCallTypeRegistry *registry = NativeCallTypeRegistry::get_singleton();
	ERR_FAIL_COND_MSG(!registry, "Native call types can only be registered while the native extension module is set up.");
	registry->register_native_call_type(StringName(p_call_type), p_callback);
}

zarvo_bool zarvo_is_instance_valid(const zarvo_object *p_object) {
	return ObjectDB::instance_validate(static_cast<const Object *>(p_object));
}

zarvo_object *zarvo_object_cast_to(const zarvo_object *p_object, const void *p_class_tag) {
	const Object *object = static_cast<const Object *>(p_object);
	if (!object || !object->is_class_tag(p_class_tag)) {
		return nullptr;
	}
	return const_cast<Object *>(object);
}

// The 32-bit id is widened with its sign, so -1 looks for the id 2^64 - 1.
zarvo_object *zarvo_object_get_instance_from_id(zarvo_int p_id) {
	return ObjectDB::get_instance(ObjectID(int64_t(p_id)));
}

// ---- Memory ----

// Blocks without a size header. A negative size would widen to a huge request: it is
// refused with a report.
void *zarvo_alloc(zarvo_int p_bytes) {
	ERR_FAIL_COND_V_MSG(p_bytes < 0, nullptr, "A block of a negative size cannot be allocated.");
	return Memory::alloc_static(size_t(p_bytes), false);
}

void *zarvo_realloc(void *p_block, zarvo_int p_bytes) {
	ERR_FAIL_COND_V_MSG(p_bytes < 0, nullptr, "A block cannot be resized to a negative size.");
	if (!p_block) {
		return zarvo_alloc(p_bytes);
	}
	return Memory::realloc_static(p_block, size_t(p_bytes), false);
}

void zarvo_free(void *p_block) {
	Memory::free_static(p_block, false);
}

// ---- Printing ----

// The description stands where the reporter prints a failed condition.
void zarvo_print_error(const char *p_description, const char *p_function, const char *p_file, zarvo_int p_line) {
	report_error(p_function, p_file, p_line, p_description, "", ERR_KIND_ERROR);
}

void zarvo_print_warning(const char *p_description, const char *p_function, const char *p_file, zarvo_int p_line) {
	report_error(p_function, p_file, p_line, p_description, "", ERR_KIND_WARNING);
}

void zarvo_print(const zarvo_string *p_message) {
	output_line(as<String>(p_message));
}

} // namespace zvn_rows
