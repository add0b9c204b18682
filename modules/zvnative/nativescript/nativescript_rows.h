#ifndef ZARVO_NATIVESCRIPT_ROWS_H
#define ZARVO_NATIVESCRIPT_ROWS_H

// The native script rows of the API table, and the class-tag row of core 1.2. The rows
// that take a library handle run inside that library's native-script entry.

#include "modules/zvnative/zarvo_native_api.h"

namespace zvn_rows {

void zarvo_nativescript_register_class(void *p_handle, const char *p_name, const char *p_base,
		zarvo_instance_create_func p_create, zarvo_instance_destroy_func p_destroy);
void zarvo_nativescript_register_tool_class(void *p_handle, const char *p_name, const char *p_base,
		zarvo_instance_create_func p_create, zarvo_instance_destroy_func p_destroy);
void zarvo_nativescript_register_method(void *p_handle, const char *p_class, const char *p_method,
		zarvo_nativescript_method_options p_options, zarvo_instance_method p_method_record);
void zarvo_nativescript_register_property(void *p_handle, const char *p_class, const char *p_path,
		const zarvo_nativescript_property_options *p_options, zarvo_property_set_func p_set, zarvo_property_get_func p_get);
void zarvo_nativescript_register_signal(void *p_handle, const char *p_class, const zarvo_nativescript_signal_record *p_signal);
void *zarvo_nativescript_get_userdata(const zarvo_object *p_object);

void zarvo_nativescript_set_method_argument_information(void *p_handle, const char *p_class, const char *p_method,
		int p_count, const zarvo_nativescript_method_argument *p_args);
void zarvo_nativescript_set_class_documentation(void *p_handle, const char *p_class, zarvo_string p_doc);
void zarvo_nativescript_set_method_documentation(void *p_handle, const char *p_class, const char *p_method, zarvo_string p_doc);
void zarvo_nativescript_set_property_documentation(void *p_handle, const char *p_class, const char *p_path, zarvo_string p_doc);
void zarvo_nativescript_set_signal_documentation(void *p_handle, const char *p_class, const char *p_signal, zarvo_string p_doc);
void zarvo_nativescript_set_global_type_tag(int p_idx, const char *p_name, const void *p_tag);
const void *zarvo_nativescript_get_global_type_tag(int p_idx, const char *p_name);
void zarvo_nativescript_set_type_tag(void *p_handle, const char *p_class, const void *p_tag);
const void *zarvo_nativescript_get_type_tag(const zarvo_object *p_object);
int zarvo_nativescript_register_binding_functions(zarvo_nativescript_binding_functions p_functions);
void zarvo_nativescript_unregister_binding_functions(int p_idx);
void *zarvo_nativescript_get_instance_binding_data(int p_idx, zarvo_object *p_object);
void zarvo_nativescript_profiling_add_data(const char *p_signature, uint64_t p_time);

const void *zarvo_get_class_tag(const zarvo_string_name *p_class);

} // namespace zvn_rows

#endif // ZARVO_NATIVESCRIPT_ROWS_H
