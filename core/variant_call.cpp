#include "core/variant_call.h"

#include "core/error_macros.h"
#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/os/memory.h"

#define VARIANT_CALL_FILE "core/variant_call"

// The 27 maps from method name to record. Map orders its keys by the address of the
// interned name, so a lookup compares addresses only and never text.
struct BuiltinMethodTables {
	Map<StringName, BuiltinMethod> maps[Variant::VARIANT_MAX];
};

static BuiltinMethodTables *builtin_method_tables = nullptr;

// p_type has been checked by the caller.
static _FORCE_INLINE_ const BuiltinMethod *find_builtin_method(Variant::Type p_type, const StringName &p_method) {
	if (unlikely(!builtin_method_tables)) {
		return nullptr;
	}
	const Map<StringName, BuiltinMethod>::Element *e = builtin_method_tables->maps[p_type].find(p_method);
	return e ? &e->value() : nullptr;
}

// ---- Registration ----

void add_builtin_method(bool p_const, Variant::Type p_type, Variant::Type p_return_type, bool p_returns,
		const StringName &p_name, BuiltinMethodFunc p_func, const Vector<Variant> &p_defaults,
		const BuiltinArg &p_arg1, const BuiltinArg &p_arg2, const BuiltinArg &p_arg3, const BuiltinArg &p_arg4,
		const BuiltinArg &p_arg5) {
	ERR_FAIL_NULL(builtin_method_tables);
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);

	BuiltinMethod method;
	method.func = p_func;
	method.default_arguments = p_defaults;
	method.is_const = p_const;
	method.returns = p_returns;
	method.return_type = p_return_type;

	// The list of arguments ends at the first one without a name.
	const BuiltinArg *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	for (const BuiltinArg *arg : args) {
		if (arg->name == StringName() || String(arg->name).empty()) {
			break;
		}
		method.argument_types.push_back(arg->type);
	}
	method.argument_count = method.argument_types.size();
	// A record whose defaults outnumber its arguments would make the call path read
	// before the start of its default vector.
	ERR_FAIL_COND(method.default_arguments.size() > method.argument_count);

	Map<StringName, BuiltinMethod> &map = builtin_method_tables->maps[p_type];
	Map<StringName, BuiltinMethod>::Element *e = map.find(p_name);
	if (e) {
		e->value() = method;
	} else {
		map.insert(p_name, method);
	}
}

void register_variant_methods() {
	if (builtin_method_tables) {
		return; // A second core registration keeps the tables it finds.
	}
	builtin_method_tables = new_object<BuiltinMethodTables>();
	create_builtin_constructor_lists();
	create_builtin_constant_tables();

	// Methods type by type: String, Vector2, Rect2, Vector3, Plane, Quat, Color, RID,
	// NodePath, the containers, then AABB, Transform2D, Basis and Transform. The order of
	// the types only decides the order in which the interned names are made; each type's
	// map is independent of the others.
	register_string_search_methods();
	register_string_edit_methods();
	register_string_text_methods();
	register_vector2_methods();
	register_rect2_methods();
	register_vector3_methods();
	register_plane_methods();
	register_quat_methods();
	register_color_methods();
	register_rid_methods();
	register_node_path_methods();
	register_dictionary_methods();
	register_array_methods();
	register_pool_array_methods();
	register_aabb_methods();
	register_transform2d_methods();
	register_basis_methods();
	register_transform_methods();

	register_builtin_constructors();
	register_builtin_constants();
}

void unregister_variant_methods() {
	if (builtin_method_tables) {
		free_object(builtin_method_tables);
		builtin_method_tables = nullptr;
	}
	destroy_builtin_constructor_lists();
	destroy_builtin_constant_tables();
}

// ---- Queries ----

bool Variant::has_builtin_method(Type p_type, const StringName &p_method) {
	ERR_FAIL_INDEX_V_AT(VARIANT_CALL_FILE, __LINE__, p_type, VARIANT_MAX, false);
	return find_builtin_method(p_type, p_method) != nullptr;
}

Vector<Variant> Variant::get_builtin_default_arguments(Type p_type, const StringName &p_method) {
	ERR_FAIL_INDEX_V_AT(VARIANT_CALL_FILE, __LINE__, p_type, VARIANT_MAX, Vector<Variant>());
	const BuiltinMethod *method = find_builtin_method(p_type, p_method);
	return method ? method->default_arguments : Vector<Variant>();
}

Variant::Type Variant::get_builtin_return_type(Type p_type, const StringName &p_method, bool *r_has_return) {
	ERR_FAIL_INDEX_V_AT(VARIANT_CALL_FILE, __LINE__, p_type, VARIANT_MAX, NIL);
	const BuiltinMethod *method = find_builtin_method(p_type, p_method);
	if (!method) {
		return NIL;
	}
	if (r_has_return) {
		*r_has_return = method->returns;
	}
	return method->return_type;
}

Vector<Variant::Type> Variant::get_builtin_argument_types(Type p_type, const StringName &p_method) {
	ERR_FAIL_INDEX_V_AT(VARIANT_CALL_FILE, __LINE__, p_type, VARIANT_MAX, Vector<Type>());
	const BuiltinMethod *method = find_builtin_method(p_type, p_method);
	return method ? method->argument_types : Vector<Type>();
}

bool Variant::is_builtin_method_const(Type p_type, const StringName &p_method) {
	ERR_FAIL_INDEX_V_AT(VARIANT_CALL_FILE, __LINE__, p_type, VARIANT_MAX, false);
	const BuiltinMethod *method = find_builtin_method(p_type, p_method);
	return method && method->is_const;
}

void Variant::get_builtin_method_list(Type p_type, List<MethodSignature> *p_list) {
	ERR_FAIL_NULL(p_list);
	ERR_FAIL_INDEX_AT(VARIANT_CALL_FILE, __LINE__, p_type, VARIANT_MAX);
	if (!builtin_method_tables) {
		return;
	}
	for (const Map<StringName, BuiltinMethod>::Element *e = builtin_method_tables->maps[p_type].front(); e;
			e = e->next()) {
		const BuiltinMethod &method = e->value();
		MethodSignature signature;
		signature.name = e->key();
		signature.flags = METHOD_FLAG_NORMAL;
		if (method.is_const) {
			signature.flags |= METHOD_FLAG_CONST;
		}
		for (int i = 0; i < method.argument_types.size(); i++) {
			PropertyInfo argument;
			argument.type = method.argument_types[i];
			signature.arguments.push_back(argument);
		}
		signature.default_arguments = method.default_arguments;
		p_list->push_back(signature);
	}
}

// ---- Calls ----

void Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret,
		CallError &r_error) {
	// The method works on this value and writes its result here: r_ret may be this very
	// value, and must not change before the method has read it.
	Variant ret;

	if (type == OBJECT) {
		// A plain object freed since it was stored is looked up by id, never touched.
		Object *obj = get_validated_object();
		if (!obj) {
			r_error.error = CallError::CALL_INSTANCE_IS_NULL;
			return;
		}
		ret = obj->call(p_method, p_args, p_argcount, r_error);
	} else {
		r_error.error = CallError::CALL_OK;
		const BuiltinMethod *method = find_builtin_method(type, p_method);
		if (unlikely(!method)) {
			r_error.error = CallError::CALL_INVALID_METHOD;
			return;
		}
		const int count = method->argument_count;
		if (p_argcount >= count) {
			method->func(ret, *this, p_args);
		} else {
			const int defaults = method->default_arguments.size();
			const int least = count - defaults;
			if (p_argcount < least) {
				// No default exists for the first missing arguments.
				r_error.error = CallError::CALL_TOO_FEW_ARGUMENTS;
				r_error.detail = least;
				return;
			}
			const Variant *args[5];
			int i = 0;
			for (; i < p_argcount; i++) {
				args[i] = p_args[i];
			}
			const Variant *defaults_ptr = method->default_arguments.ptr();
			for (; i < count; i++) {
				args[i] = &defaults_ptr[i - least];
			}
			method->func(ret, *this, args);
		}
	}

	if (r_error.error == CallError::CALL_OK && r_ret) {
		*r_ret = ret;
	}
}

Variant Variant::call_returning(const StringName &p_method, const Variant **p_args, int p_argcount,
		CallError &r_error) {
	Variant ret;
	call(p_method, p_args, p_argcount, &ret, r_error);
	return ret;
}
