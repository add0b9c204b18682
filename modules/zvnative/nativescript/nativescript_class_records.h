#ifndef ZARVO_NATIVESCRIPT_CLASS_RECORDS_H
#define ZARVO_NATIVESCRIPT_CLASS_RECORDS_H

// The script classes native libraries register, one class table per library path. The
// records keep every function record exactly as the library passed it; the library's
// method data goes back to it through the records' free functions once, when the table
// is discarded, and once when a record is replaced by a later registration.

#include "core/insertion_ordered_map.h"
#include "core/map.h"
#include "core/object.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "modules/zvnative/zarvo_native_api.h"

// The three words of every function a library hands over; the function's signature
// depends on its kind (create, destroy, method, setter, getter).
struct NativeScriptFunctionRecord {
	void *function = nullptr;
	void *method_data = nullptr;
	void (*free_function)(void *) = nullptr;

	// Hands the method data back to the library, when it asked for that.
	void release() const {
		if (free_function) {
			free_function(method_data);
		}
	}
};
static_assert(sizeof(NativeScriptFunctionRecord) == sizeof(zarvo_instance_method), "function records are three words");

struct NativeScriptMethod {
	NativeScriptFunctionRecord method;
	MethodSignature signature;
	int32_t rpc_mode = 0;
	String documentation;
};

struct NativeScriptProperty {
	NativeScriptFunctionRecord setter;
	NativeScriptFunctionRecord getter;
	PropertyInfo info;
	Variant default_value;
	int32_t rset_mode = 0;
	String documentation;
};

struct NativeScriptSignal {
	MethodSignature signature;
	String documentation;
};

struct NativeScriptClassRecord {
	Map<StringName, NativeScriptMethod> methods;
	InsertionOrderedMap<StringName, NativeScriptProperty> properties;
	Map<StringName, NativeScriptSignal> signals;
	StringName base_name;
	// The engine class at the root of the base chain.
	StringName native_base_name;
	// The record of a base class of the same library registered earlier; not owned.
	NativeScriptClassRecord *base_record = nullptr;
	NativeScriptFunctionRecord create_function;
	NativeScriptFunctionRecord destroy_function;
	String documentation;
	const void *type_tag = nullptr;
	bool is_tool = false;

	// The library's method data of every record, in the order it is handed back: per
	// property its getter then its setter, then the methods, create, destroy.
	void release_functions() const;

	// One entry each, inserted or replacing the entry of that name; a replaced entry's
	// function records go back to the library.
	void insert_method(const StringName &p_name, const NativeScriptMethod &p_method);
	void insert_property(const StringName &p_path, const NativeScriptProperty &p_property);
	void insert_signal(const StringName &p_name, const NativeScriptSignal &p_signal);

	NativeScriptMethod *find_method(const StringName &p_name);
	NativeScriptProperty *find_property(const StringName &p_path);
	NativeScriptSignal *find_signal(const StringName &p_name);
};

// Class name to record. Map nodes never move, so base_record pointers stay valid until
// the table goes.
typedef Map<StringName, NativeScriptClassRecord> NativeScriptClassTable;

// Registers a class in p_table: its base resolved among the classes registered there
// before it. A name registered again is overwritten in place and keeps its properties.
NativeScriptClassRecord &nativescript_insert_class(NativeScriptClassTable &p_table, const StringName &p_name,
		const StringName &p_base, const NativeScriptFunctionRecord &p_create, const NativeScriptFunctionRecord &p_destroy,
		bool p_is_tool);

// Hands back the method data of every class of the table, in table order.
void nativescript_release_table(const NativeScriptClassTable &p_table);

#endif // ZARVO_NATIVESCRIPT_CLASS_RECORDS_H
