/*
 * Forwards calls to a method known by a target id and a name, which may be set in either order.
 * The id is looked up again at each use, so no pointer is kept between calls.
 */
#include "core/func_ref.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/error_macros.h"

Variant FuncRef::call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	Object *obj = id == 0 ? nullptr : ObjectDB::get_instance(id);
	if (!obj) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	return obj->call(function, p_args, p_argcount, r_error);
}

// Reports a missing target as an error and returns an empty Variant, where call_func tells its
// caller through r_error without a report.
Variant FuncRef::call_funcv(const Array &p_args) {
	ERR_FAIL_COND_V(id == 0, Variant());
	Object *obj = ObjectDB::get_instance(id);
	ERR_FAIL_COND_V(!obj, Variant());
	return obj->callv(function, p_args);
}

void FuncRef::set_instance(Object *p_obj) {
	ERR_FAIL_NULL(p_obj);
	id = p_obj->get_instance_id();
}

// The name is not checked here; is_valid tests it against the target.
void FuncRef::set_function(const StringName &p_func) {
	function = p_func;
}

StringName FuncRef::get_function() {
	return function;
}

bool FuncRef::is_valid() const {
	if (id == 0) {
		return false;
	}
	Object *obj = ObjectDB::get_instance(id);
	return obj && obj->has_method(function);
}

void FuncRef::register_methods() {
	ClassDB::bind_vararg_method<FuncRef>("call_func", &FuncRef::call_func, MethodSignature("call_func"));
	ClassDB::bind_method("call_funcv", &FuncRef::call_funcv);
	ClassDB::bind_method("set_instance", &FuncRef::set_instance);
	ClassDB::bind_method("is_valid", &FuncRef::is_valid);
	ClassDB::bind_method("set_function", &FuncRef::set_function);
	ClassDB::bind_method("get_function", &FuncRef::get_function);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "function"), "set_function", "get_function");
}
