#ifndef ZARVO_VARIANT_CALL_H
#define ZARVO_VARIANT_CALL_H

// The tables behind Variant::call, Variant::construct and the constant lookups, and the
// registration interface the method files use to fill them. Each family of methods lives
// in a file of its own with one register_*_methods function; register_variant_methods
// calls them once, at core registration, and the tables are read-only afterwards.

#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"

// Every method wrapper: p_self is the called value (always of the table's type, changed
// in place by a method that modifies it), p_args holds at least the registered number of
// arguments (defaults filled in) and is converted by the wrapper itself; r_ret starts as
// Nil and receives the result of a method that has one. Wrappers raise no call error.
typedef void (*BuiltinMethodFunc)(Variant &r_ret, Variant &p_self, const Variant **p_args);

struct BuiltinMethod {
	int32_t argument_count = 0;
	// The defaults of the last arguments, in argument order: default i belongs to
	// argument argument_count - default_arguments.size() + i.
	Vector<Variant> default_arguments;
	// Nil accepts any value.
	Vector<Variant::Type> argument_types;
	// Nil with returns set: a result of any type.
	Variant::Type return_type = Variant::NIL;
	bool is_const = false;
	bool returns = false;
	BuiltinMethodFunc func = nullptr;
};

// An argument at registration; the list of arguments ends at the first one without name.
struct BuiltinArg {
	StringName name;
	Variant::Type type = Variant::NIL;

	BuiltinArg() {}
	BuiltinArg(const char *p_name, Variant::Type p_type) :
			name(p_name), type(p_type) {}
};

void add_builtin_method(bool p_const, Variant::Type p_type, Variant::Type p_return_type, bool p_returns,
		const StringName &p_name, BuiltinMethodFunc p_func, const Vector<Variant> &p_defaults,
		const BuiltinArg &p_arg1 = BuiltinArg(), const BuiltinArg &p_arg2 = BuiltinArg(),
		const BuiltinArg &p_arg3 = BuiltinArg(), const BuiltinArg &p_arg4 = BuiltinArg(),
		const BuiltinArg &p_arg5 = BuiltinArg());

// Builds the value from the registered number of arguments, converting each itself.
typedef void (*BuiltinConstructorFunc)(Variant &r_ret, const Variant **p_args);

void add_builtin_constructor(BuiltinConstructorFunc p_func, Variant::Type p_type, const String &p_name1 = String(),
		Variant::Type p_type1 = Variant::NIL, const String &p_name2 = String(), Variant::Type p_type2 = Variant::NIL,
		const String &p_name3 = String(), Variant::Type p_type3 = Variant::NIL, const String &p_name4 = String(),
		Variant::Type p_type4 = Variant::NIL);

void add_builtin_value_constant(Variant::Type p_type, const StringName &p_name, const Variant &p_value);
void add_builtin_int_constant(Variant::Type p_type, const StringName &p_name, int32_t p_value);

// The constructor lists and constant tables, made empty and destroyed by the method
// table's registration and unregistration.
void create_builtin_constructor_lists();
void destroy_builtin_constructor_lists();
void create_builtin_constant_tables();
void destroy_builtin_constant_tables();

// The families, each in its own file.
void register_string_search_methods();
void register_string_edit_methods();
void register_string_text_methods();
void register_vector2_methods();
void register_rect2_methods();
void register_vector3_methods();
void register_plane_methods();
void register_quat_methods();
void register_color_methods();
void register_rid_methods();
void register_node_path_methods();
void register_dictionary_methods();
void register_array_methods();
void register_pool_array_methods();
void register_aabb_methods();
void register_transform2d_methods();
void register_basis_methods();
void register_transform_methods();
void register_builtin_constructors();
void register_builtin_constants();

// Creates the tables and registers every method, then the constructors, then the
// constants. Called once by register_core_types; unregister_variant_methods (from
// unregister_core_types) destroys them.
void register_variant_methods();
void unregister_variant_methods();

#endif // ZARVO_VARIANT_CALL_H
