#ifndef ZARVO_ZVNATIVE_TABLE_FUNCTIONS_H
#define ZARVO_ZVNATIVE_TABLE_FUNCTIONS_H

// The rows of the core tables that the engine provides, one family per file, each under
// its row's own name. The tables take a row from here when it is declared, and its
// reporting stand-in otherwise.

#include "modules/zvnative/table_functions/records.h"
#include "modules/zvnative/zvnative.h"

namespace zvn_rows {

// The creation function of a registered class: a new object, owned by the caller.
typedef void *(*zarvo_class_constructor)();

// ---- Dynamic values (variant_functions.cpp) ----
zarvo_int zarvo_variant_get_type(const zarvo_variant *p_self);
void zarvo_variant_new_copy(zarvo_variant *r_dest, const zarvo_variant *p_source);
void zarvo_variant_new_nil(zarvo_variant *r_dest);
void zarvo_variant_new_bool(zarvo_variant *r_dest, zarvo_bool p_value);
void zarvo_variant_new_uint(zarvo_variant *r_dest, uint64_t p_value);
void zarvo_variant_new_int(zarvo_variant *r_dest, int64_t p_value);
void zarvo_variant_new_real(zarvo_variant *r_dest, double p_value);
void zarvo_variant_new_string(zarvo_variant *r_dest, const zarvo_string *p_text);
void zarvo_variant_new_vector2(zarvo_variant *r_dest, const zarvo_vector2 *p_value);
void zarvo_variant_new_rect2(zarvo_variant *r_dest, const zarvo_rect2 *p_value);
void zarvo_variant_new_vector3(zarvo_variant *r_dest, const zarvo_vector3 *p_value);
void zarvo_variant_new_transform2d(zarvo_variant *r_dest, const zarvo_transform2d *p_value);
void zarvo_variant_new_plane(zarvo_variant *r_dest, const zarvo_plane *p_value);
void zarvo_variant_new_quat(zarvo_variant *r_dest, const zarvo_quat *p_value);
void zarvo_variant_new_aabb(zarvo_variant *r_dest, const zarvo_aabb *p_value);
void zarvo_variant_new_basis(zarvo_variant *r_dest, const zarvo_basis *p_value);
void zarvo_variant_new_transform(zarvo_variant *r_dest, const zarvo_transform *p_value);
void zarvo_variant_new_color(zarvo_variant *r_dest, const zarvo_color *p_value);
void zarvo_variant_new_rid(zarvo_variant *r_dest, const zarvo_rid *p_value);
void zarvo_variant_new_node_path(zarvo_variant *r_dest, const zarvo_node_path *p_value);
void zarvo_variant_new_object(zarvo_variant *r_dest, const zarvo_object *p_object);
void zarvo_variant_new_dictionary(zarvo_variant *r_dest, const zarvo_dictionary *p_value);
void zarvo_variant_new_array(zarvo_variant *r_dest, const zarvo_array *p_value);
void zarvo_variant_new_pool_byte_array(zarvo_variant *r_dest, const zarvo_pool_byte_array *p_value);
void zarvo_variant_new_pool_int_array(zarvo_variant *r_dest, const zarvo_pool_int_array *p_value);
void zarvo_variant_new_pool_real_array(zarvo_variant *r_dest, const zarvo_pool_real_array *p_value);
void zarvo_variant_new_pool_string_array(zarvo_variant *r_dest, const zarvo_pool_string_array *p_value);
void zarvo_variant_new_pool_vector2_array(zarvo_variant *r_dest, const zarvo_pool_vector2_array *p_value);
void zarvo_variant_new_pool_vector3_array(zarvo_variant *r_dest, const zarvo_pool_vector3_array *p_value);
void zarvo_variant_new_pool_color_array(zarvo_variant *r_dest, const zarvo_pool_color_array *p_value);
zarvo_bool zarvo_variant_as_bool(const zarvo_variant *p_self);
uint64_t zarvo_variant_as_uint(const zarvo_variant *p_self);
int64_t zarvo_variant_as_int(const zarvo_variant *p_self);
double zarvo_variant_as_real(const zarvo_variant *p_self);
zarvo_string zarvo_variant_as_string(const zarvo_variant *p_self);
zarvo_vector2 zarvo_variant_as_vector2(const zarvo_variant *p_self);
zarvo_rect2 zarvo_variant_as_rect2(const zarvo_variant *p_self);
zarvo_vector3 zarvo_variant_as_vector3(const zarvo_variant *p_self);
zarvo_transform2d zarvo_variant_as_transform2d(const zarvo_variant *p_self);
zarvo_plane zarvo_variant_as_plane(const zarvo_variant *p_self);
zarvo_quat zarvo_variant_as_quat(const zarvo_variant *p_self);
zarvo_aabb zarvo_variant_as_aabb(const zarvo_variant *p_self);
zarvo_basis zarvo_variant_as_basis(const zarvo_variant *p_self);
zarvo_transform zarvo_variant_as_transform(const zarvo_variant *p_self);
zarvo_color zarvo_variant_as_color(const zarvo_variant *p_self);
zarvo_rid zarvo_variant_as_rid(const zarvo_variant *p_self);
zarvo_node_path zarvo_variant_as_node_path(const zarvo_variant *p_self);
zarvo_object *zarvo_variant_as_object(const zarvo_variant *p_self);
zarvo_dictionary zarvo_variant_as_dictionary(const zarvo_variant *p_self);
zarvo_array zarvo_variant_as_array(const zarvo_variant *p_self);
zarvo_pool_byte_array zarvo_variant_as_pool_byte_array(const zarvo_variant *p_self);
zarvo_pool_int_array zarvo_variant_as_pool_int_array(const zarvo_variant *p_self);
zarvo_pool_real_array zarvo_variant_as_pool_real_array(const zarvo_variant *p_self);
zarvo_pool_string_array zarvo_variant_as_pool_string_array(const zarvo_variant *p_self);
zarvo_pool_vector2_array zarvo_variant_as_pool_vector2_array(const zarvo_variant *p_self);
zarvo_pool_vector3_array zarvo_variant_as_pool_vector3_array(const zarvo_variant *p_self);
zarvo_pool_color_array zarvo_variant_as_pool_color_array(const zarvo_variant *p_self);
zarvo_variant zarvo_variant_call(zarvo_variant *p_self, const zarvo_string *p_method, const zarvo_variant **p_args, zarvo_int p_argcount, zarvo_variant_call_error *r_error);
zarvo_bool zarvo_variant_has_method(const zarvo_variant *p_self, const zarvo_string *p_method);
zarvo_bool zarvo_variant_operator_equal(const zarvo_variant *p_self, const zarvo_variant *p_other);
zarvo_bool zarvo_variant_operator_less(const zarvo_variant *p_self, const zarvo_variant *p_other);
zarvo_bool zarvo_variant_hash_compare(const zarvo_variant *p_self, const zarvo_variant *p_other);
zarvo_bool zarvo_variant_booleanize(const zarvo_variant *p_self);
void zarvo_variant_evaluate(zarvo_int p_op, const zarvo_variant *p_a, const zarvo_variant *p_b, zarvo_variant *r_result, zarvo_bool *r_valid);
void zarvo_variant_destroy(zarvo_variant *p_self);

// ---- Texts (string_functions.cpp) ----
zarvo_int zarvo_char_string_length(const zarvo_char_string *p_self);
const char *zarvo_char_string_get_data(const zarvo_char_string *p_self);
void zarvo_char_string_destroy(zarvo_char_string *p_self);
void zarvo_string_new(zarvo_string *r_dest);
void zarvo_string_new_copy(zarvo_string *r_dest, const zarvo_string *p_source);
void zarvo_string_new_with_wide_string(zarvo_string *r_dest, const wchar_t *p_contents, zarvo_int p_size);
wchar_t *zarvo_string_operator_index(zarvo_string *p_self, zarvo_int p_index);
wchar_t zarvo_string_operator_index_const(const zarvo_string *p_self, zarvo_int p_index);
const wchar_t *zarvo_string_wide_str(const zarvo_string *p_self);
zarvo_bool zarvo_string_operator_equal(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_bool zarvo_string_operator_less(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_string zarvo_string_operator_plus(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_int zarvo_string_length(const zarvo_string *p_self);
zarvo_int zarvo_string_casecmp_to(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_int zarvo_string_nocasecmp_to(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_int zarvo_string_naturalnocasecmp_to(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_bool zarvo_string_begins_with(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_bool zarvo_string_begins_with_char_array(const zarvo_string *p_self, const char *p_prefix);
zarvo_array zarvo_string_bigrams(const zarvo_string *p_self);
zarvo_string zarvo_string_from_char(wchar_t p_char);
zarvo_bool zarvo_string_ends_with(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_int zarvo_string_find(const zarvo_string *p_self, zarvo_string p_text);
zarvo_int zarvo_string_find_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from);
zarvo_int zarvo_string_find_any_from_with_key(const zarvo_string *p_self, const zarvo_array *p_keys, zarvo_int p_from, zarvo_int *r_key);
zarvo_int zarvo_string_find_any(const zarvo_string *p_self, const zarvo_array *p_keys);
zarvo_int zarvo_string_find_any_from(const zarvo_string *p_self, const zarvo_array *p_keys, zarvo_int p_from);
zarvo_int zarvo_string_findn(const zarvo_string *p_self, zarvo_string p_text);
zarvo_int zarvo_string_findn_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from);
zarvo_int zarvo_string_find_last(const zarvo_string *p_self, zarvo_string p_text);
zarvo_string zarvo_string_format(const zarvo_string *p_self, const zarvo_variant *p_values);
zarvo_string zarvo_string_format_with_placeholder(const zarvo_string *p_self, const zarvo_variant *p_values, const char *p_placeholder);
zarvo_string zarvo_string_hex_encode_buffer(const uint8_t *p_bytes, zarvo_int p_length);
zarvo_int zarvo_string_hex_to_int(const zarvo_string *p_self);
zarvo_int zarvo_string_hex_to_int_with_prefix(const zarvo_string *p_self);
zarvo_string zarvo_string_insert(const zarvo_string *p_self, zarvo_int p_position, zarvo_string p_text);
zarvo_bool zarvo_string_is_numeric(const zarvo_string *p_self);
zarvo_string zarvo_string_pad_left(const zarvo_string *p_self, zarvo_int p_min_length);
zarvo_string zarvo_string_pad_left_with_character(const zarvo_string *p_self, zarvo_int p_min_length, const zarvo_string *p_character);
zarvo_bool zarvo_string_match(const zarvo_string *p_self, const zarvo_string *p_pattern);
zarvo_bool zarvo_string_matchn(const zarvo_string *p_self, const zarvo_string *p_pattern);
zarvo_string zarvo_string_md5(const uint8_t *p_digest);
zarvo_string zarvo_string_num(double p_number);
zarvo_string zarvo_string_num_int64(int64_t p_number, zarvo_int p_base);
zarvo_string zarvo_string_num_int64_capitalized(int64_t p_number, zarvo_int p_base);
zarvo_string zarvo_string_from_real(double p_number);
// The text forms of the 2D math values: their components as number text, joined by ", ".
zarvo_string zarvo_vector2_as_string(const zarvo_vector2 *p_self);
zarvo_string zarvo_rect2_as_string(const zarvo_rect2 *p_self);
zarvo_string zarvo_transform2d_as_string(const zarvo_transform2d *p_self);
zarvo_string zarvo_string_num_scientific(double p_number);
zarvo_string zarvo_string_num_with_decimals(double p_number, zarvo_int p_decimals);
zarvo_string zarvo_string_pad_decimals(const zarvo_string *p_self, zarvo_int p_digits);
zarvo_string zarvo_string_pad_zeros(const zarvo_string *p_self, zarvo_int p_digits);
zarvo_string zarvo_string_replace_first(const zarvo_string *p_self, zarvo_string p_key, zarvo_string p_with);
zarvo_string zarvo_string_replace(const zarvo_string *p_self, zarvo_string p_key, zarvo_string p_with);
zarvo_int zarvo_string_rfind(const zarvo_string *p_self, zarvo_string p_text);
zarvo_int zarvo_string_rfindn(const zarvo_string *p_self, zarvo_string p_text);
zarvo_int zarvo_string_rfind_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from);
zarvo_int zarvo_string_rfindn_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from);
zarvo_string zarvo_string_pad_right(const zarvo_string *p_self, zarvo_int p_min_length);
zarvo_string zarvo_string_pad_right_with_character(const zarvo_string *p_self, zarvo_int p_min_length, const zarvo_string *p_character);
zarvo_string zarvo_string_sprintf(const zarvo_string *p_self, const zarvo_array *p_values, zarvo_bool *r_error);
zarvo_string zarvo_string_substr(const zarvo_string *p_self, zarvo_int p_from, zarvo_int p_count);
double zarvo_string_to_double(const zarvo_string *p_self);
zarvo_real zarvo_string_to_float(const zarvo_string *p_self);
zarvo_int zarvo_string_to_int(const zarvo_string *p_self);
zarvo_string zarvo_string_camel_to_snake_case(const zarvo_string *p_self);
zarvo_string zarvo_string_camel_to_snake_case_lowercased(const zarvo_string *p_self);
zarvo_string zarvo_string_capitalize(const zarvo_string *p_self);
double zarvo_string_chars_to_double(const char *p_text);
zarvo_int zarvo_string_chars_to_int(const char *p_text);
int64_t zarvo_string_wide_chars_to_int(const wchar_t *p_text);
zarvo_int zarvo_string_chars_to_int_with_length(const char *p_text, zarvo_int p_length);
int64_t zarvo_string_wide_chars_to_int_with_length(const wchar_t *p_text, zarvo_int p_length);
int64_t zarvo_string_hex_to_int64(const zarvo_string *p_self);
int64_t zarvo_string_hex_to_int64_with_prefix(const zarvo_string *p_self);
int64_t zarvo_string_to_int64(const zarvo_string *p_self);
double zarvo_string_wide_chars_to_double(const wchar_t *p_text, const wchar_t **r_end);
zarvo_int zarvo_string_get_slice_count(const zarvo_string *p_self, zarvo_string p_splitter);
zarvo_string zarvo_string_get_slice(const zarvo_string *p_self, zarvo_string p_splitter, zarvo_int p_index);
zarvo_string zarvo_string_get_slice_by_char(const zarvo_string *p_self, wchar_t p_splitter, zarvo_int p_index);
zarvo_array zarvo_string_split(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_allow_empty(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_ints(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_ints_allow_empty(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_ints_multi(const zarvo_string *p_self, const zarvo_array *p_splitters);
zarvo_array zarvo_string_split_ints_multi_allow_empty(const zarvo_string *p_self, const zarvo_array *p_splitters);
zarvo_array zarvo_string_split_spaces(const zarvo_string *p_self);
wchar_t zarvo_string_char_lowercase(wchar_t p_char);
wchar_t zarvo_string_char_uppercase(wchar_t p_char);
zarvo_string zarvo_string_to_lower(const zarvo_string *p_self);
zarvo_string zarvo_string_to_upper(const zarvo_string *p_self);
zarvo_string zarvo_string_get_basename(const zarvo_string *p_self);
zarvo_string zarvo_string_get_extension(const zarvo_string *p_self);
zarvo_string zarvo_string_left(const zarvo_string *p_self, zarvo_int p_position);
wchar_t zarvo_string_ord_at(const zarvo_string *p_self, zarvo_int p_index);
zarvo_string zarvo_string_plus_file(const zarvo_string *p_self, const zarvo_string *p_file);
zarvo_string zarvo_string_right(const zarvo_string *p_self, zarvo_int p_position);
zarvo_string zarvo_string_strip_edges(const zarvo_string *p_self, zarvo_bool p_left, zarvo_bool p_right);
zarvo_string zarvo_string_strip_escapes(const zarvo_string *p_self);
void zarvo_string_erase(zarvo_string *p_self, zarvo_int p_position, zarvo_int p_count);
zarvo_char_string zarvo_string_ascii(const zarvo_string *p_self);
zarvo_char_string zarvo_string_ascii_extended(const zarvo_string *p_self);
zarvo_char_string zarvo_string_utf8(const zarvo_string *p_self);
zarvo_bool zarvo_string_parse_utf8(zarvo_string *p_self, const char *p_bytes);
zarvo_bool zarvo_string_parse_utf8_with_length(zarvo_string *p_self, const char *p_bytes, zarvo_int p_length);
zarvo_string zarvo_string_from_utf8(const char *p_bytes);
zarvo_string zarvo_string_from_utf8_with_length(const char *p_bytes, zarvo_int p_length);
uint32_t zarvo_string_hash(const zarvo_string *p_self);
uint64_t zarvo_string_hash64(const zarvo_string *p_self);
uint32_t zarvo_string_hash_chars_with_length(const char *p_bytes, zarvo_int p_length);
uint32_t zarvo_string_hash_chars(const char *p_bytes);
uint32_t zarvo_string_hash_wide_chars_with_length(const wchar_t *p_chars, zarvo_int p_length);
uint32_t zarvo_string_hash_wide_chars(const wchar_t *p_chars);
zarvo_pool_byte_array zarvo_string_md5_buffer(const zarvo_string *p_self);
zarvo_string zarvo_string_md5_text(const zarvo_string *p_self);
zarvo_pool_byte_array zarvo_string_sha256_buffer(const zarvo_string *p_self);
zarvo_string zarvo_string_sha256_text(const zarvo_string *p_self);
zarvo_bool zarvo_string_empty(const zarvo_string *p_self);
zarvo_string zarvo_string_get_base_dir(const zarvo_string *p_self);
zarvo_string zarvo_string_get_file(const zarvo_string *p_self);
zarvo_string zarvo_string_humanize_size(uint64_t p_size);
zarvo_bool zarvo_string_is_abs_path(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_rel_path(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_resource_file(const zarvo_string *p_self);
zarvo_string zarvo_string_path_to(const zarvo_string *p_self, const zarvo_string *p_path);
zarvo_string zarvo_string_path_to_file(const zarvo_string *p_self, const zarvo_string *p_path);
zarvo_string zarvo_string_simplify_path(const zarvo_string *p_self);
zarvo_string zarvo_string_c_escape(const zarvo_string *p_self);
zarvo_string zarvo_string_c_unescape(const zarvo_string *p_self);
zarvo_string zarvo_string_http_unescape(const zarvo_string *p_self);
zarvo_string zarvo_string_json_escape(const zarvo_string *p_self);
zarvo_string zarvo_string_word_wrap(const zarvo_string *p_self, zarvo_int p_width);
zarvo_string zarvo_string_xml_escape(const zarvo_string *p_self);
zarvo_string zarvo_string_xml_escape_with_quotes(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_float(const zarvo_string *p_self);
zarvo_string zarvo_string_xml_unescape(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_hex_number(const zarvo_string *p_self, zarvo_bool p_with_prefix);
zarvo_bool zarvo_string_is_valid_html_color(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_identifier(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_integer(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_ip_address(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_subsequence_of(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_bool zarvo_string_is_subsequence_ofi(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_real zarvo_string_similarity(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_string zarvo_string_replacen(const zarvo_string *p_self, zarvo_string p_key, zarvo_string p_with);
zarvo_string zarvo_string_c_escape_multiline(const zarvo_string *p_self);
zarvo_string zarvo_string_http_escape(const zarvo_string *p_self);
zarvo_string zarvo_string_percent_encode(const zarvo_string *p_self);
zarvo_array zarvo_string_split_floats(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_floats_allow_empty(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_floats_multi(const zarvo_string *p_self, const zarvo_array *p_splitters);
zarvo_array zarvo_string_split_floats_multi_allow_empty(const zarvo_string *p_self, const zarvo_array *p_splitters);
zarvo_string zarvo_string_trim_prefix(const zarvo_string *p_self, const zarvo_string *p_prefix);
zarvo_string zarvo_string_trim_suffix(const zarvo_string *p_self, const zarvo_string *p_suffix);
zarvo_string zarvo_string_rstrip(const zarvo_string *p_self, const zarvo_string *p_chars);
zarvo_string zarvo_string_percent_decode(const zarvo_string *p_self);
zarvo_pool_string_array zarvo_string_rsplit(const zarvo_string *p_self, const zarvo_string *p_divisor, zarvo_bool p_allow_empty, zarvo_int p_maxsplit);
zarvo_string zarvo_string_dedent(const zarvo_string *p_self);
void zarvo_string_destroy(zarvo_string *p_self);

// ---- Names, objects, bound methods, memory and printing (object_functions.cpp) ----
void zarvo_string_name_new(zarvo_string_name *r_dest, const zarvo_string *p_name);
void zarvo_string_name_new_from_chars(zarvo_string_name *r_dest, const char *p_name);
zarvo_string zarvo_string_name_get_name(const zarvo_string_name *p_self);
uint32_t zarvo_string_name_get_hash(const zarvo_string_name *p_self);
const void *zarvo_string_name_get_unique_pointer(const zarvo_string_name *p_self);
zarvo_bool zarvo_string_name_operator_equal(const zarvo_string_name *p_self, const zarvo_string_name *p_other);
zarvo_bool zarvo_string_name_operator_less(const zarvo_string_name *p_self, const zarvo_string_name *p_other);
void zarvo_string_name_destroy(zarvo_string_name *p_self);
void zarvo_object_destroy(zarvo_object *p_object);
zarvo_object *zarvo_global_get_singleton(const char *p_name);
zarvo_method_bind *zarvo_method_bind_get_method(const char *p_class, const char *p_method);
void zarvo_method_bind_ptrcall(zarvo_method_bind *p_method, zarvo_object *p_object, const void **p_args, void *r_ret);
zarvo_variant zarvo_method_bind_call(zarvo_method_bind *p_method, zarvo_object *p_object, const zarvo_variant **p_args, zarvo_int p_argcount, zarvo_variant_call_error *r_error);
zarvo_class_constructor zarvo_get_class_constructor(const char *p_class);
zarvo_dictionary zarvo_get_global_constants();
void zarvo_register_native_call_type(const char *p_call_type, NativeCallHandler p_callback);
zarvo_bool zarvo_is_instance_valid(const zarvo_object *p_object);
zarvo_object *zarvo_object_cast_to(const zarvo_object *p_object, const void *p_class_tag);
zarvo_object *zarvo_object_get_instance_from_id(zarvo_int p_id);
void *zarvo_alloc(zarvo_int p_bytes);
void *zarvo_realloc(void *p_block, zarvo_int p_bytes);
void zarvo_free(void *p_block);
void zarvo_print_error(const char *p_description, const char *p_function, const char *p_file, zarvo_int p_line);
void zarvo_print_warning(const char *p_description, const char *p_function, const char *p_file, zarvo_int p_line);
void zarvo_print(const zarvo_string *p_message);

// ---- Pooled arrays and their accesses (pool_array_functions.cpp) ----
// One family per element type: the element as the rows take it (m_in), give it back
// (m_out) and point at it through an access (m_element).
#define ZVN_DECLARE_POOL_ROWS(m_kind, m_in, m_out, m_element) \
	void zarvo_pool_##m_kind##_array_new(zarvo_pool_##m_kind##_array *r_dest); \
	void zarvo_pool_##m_kind##_array_new_copy(zarvo_pool_##m_kind##_array *r_dest, const zarvo_pool_##m_kind##_array *p_source); \
	void zarvo_pool_##m_kind##_array_new_with_array(zarvo_pool_##m_kind##_array *r_dest, const zarvo_array *p_source); \
	void zarvo_pool_##m_kind##_array_append(zarvo_pool_##m_kind##_array *p_self, m_in p_element); \
	void zarvo_pool_##m_kind##_array_append_array(zarvo_pool_##m_kind##_array *p_self, const zarvo_pool_##m_kind##_array *p_other); \
	zarvo_error zarvo_pool_##m_kind##_array_insert(zarvo_pool_##m_kind##_array *p_self, zarvo_int p_position, m_in p_element); \
	void zarvo_pool_##m_kind##_array_invert(zarvo_pool_##m_kind##_array *p_self); \
	void zarvo_pool_##m_kind##_array_push_back(zarvo_pool_##m_kind##_array *p_self, m_in p_element); \
	void zarvo_pool_##m_kind##_array_remove(zarvo_pool_##m_kind##_array *p_self, zarvo_int p_index); \
	zarvo_error zarvo_pool_##m_kind##_array_resize(zarvo_pool_##m_kind##_array *p_self, zarvo_int p_size); \
	zarvo_pool_##m_kind##_array_read_access *zarvo_pool_##m_kind##_array_read(const zarvo_pool_##m_kind##_array *p_self); \
	zarvo_pool_##m_kind##_array_write_access *zarvo_pool_##m_kind##_array_write(zarvo_pool_##m_kind##_array *p_self); \
	void zarvo_pool_##m_kind##_array_set(zarvo_pool_##m_kind##_array *p_self, zarvo_int p_index, m_in p_element); \
	m_out zarvo_pool_##m_kind##_array_get(const zarvo_pool_##m_kind##_array *p_self, zarvo_int p_index); \
	zarvo_int zarvo_pool_##m_kind##_array_size(const zarvo_pool_##m_kind##_array *p_self); \
	void zarvo_pool_##m_kind##_array_destroy(zarvo_pool_##m_kind##_array *p_self); \
	zarvo_pool_##m_kind##_array_read_access *zarvo_pool_##m_kind##_array_read_access_copy(const zarvo_pool_##m_kind##_array_read_access *p_other); \
	const m_element *zarvo_pool_##m_kind##_array_read_access_data_pointer(const zarvo_pool_##m_kind##_array_read_access *p_self); \
	void zarvo_pool_##m_kind##_array_read_access_operator_assign(zarvo_pool_##m_kind##_array_read_access *p_self, zarvo_pool_##m_kind##_array_read_access *p_other); \
	void zarvo_pool_##m_kind##_array_read_access_destroy(zarvo_pool_##m_kind##_array_read_access *p_self); \
	zarvo_pool_##m_kind##_array_write_access *zarvo_pool_##m_kind##_array_write_access_copy(const zarvo_pool_##m_kind##_array_write_access *p_other); \
	m_element *zarvo_pool_##m_kind##_array_write_access_data_pointer(const zarvo_pool_##m_kind##_array_write_access *p_self); \
	void zarvo_pool_##m_kind##_array_write_access_operator_assign(zarvo_pool_##m_kind##_array_write_access *p_self, zarvo_pool_##m_kind##_array_write_access *p_other); \
	void zarvo_pool_##m_kind##_array_write_access_destroy(zarvo_pool_##m_kind##_array_write_access *p_self);

// The seven families in table order, with the engine type of their elements.
#define ZVN_POOL_KINDS(X) \
	X(byte, uint8_t, uint8_t, uint8_t, uint8_t) \
	X(int, int, zarvo_int, zarvo_int, zarvo_int) \
	X(real, float, zarvo_real, zarvo_real, zarvo_real) \
	X(string, String, const zarvo_string *, zarvo_string, zarvo_string) \
	X(vector2, Vector2, const zarvo_vector2 *, zarvo_vector2, zarvo_vector2) \
	X(vector3, Vector3, const zarvo_vector3 *, zarvo_vector3, zarvo_vector3) \
	X(color, Color, const zarvo_color *, zarvo_color, zarvo_color)

#define ZVN_DECLARE_POOL_KIND(m_kind, m_type, m_in, m_out, m_element) ZVN_DECLARE_POOL_ROWS(m_kind, m_in, m_out, m_element)
ZVN_POOL_KINDS(ZVN_DECLARE_POOL_KIND)
#undef ZVN_DECLARE_POOL_KIND

// ---- Arrays, dictionaries and node paths (container_functions.cpp) ----
void zarvo_array_new(zarvo_array *r_dest);
void zarvo_array_new_copy(zarvo_array *r_dest, const zarvo_array *p_source);
void zarvo_array_new_pool_color_array(zarvo_array *r_dest, const zarvo_pool_color_array *p_source);
void zarvo_array_new_pool_vector3_array(zarvo_array *r_dest, const zarvo_pool_vector3_array *p_source);
void zarvo_array_new_pool_vector2_array(zarvo_array *r_dest, const zarvo_pool_vector2_array *p_source);
void zarvo_array_new_pool_string_array(zarvo_array *r_dest, const zarvo_pool_string_array *p_source);
void zarvo_array_new_pool_real_array(zarvo_array *r_dest, const zarvo_pool_real_array *p_source);
void zarvo_array_new_pool_int_array(zarvo_array *r_dest, const zarvo_pool_int_array *p_source);
void zarvo_array_new_pool_byte_array(zarvo_array *r_dest, const zarvo_pool_byte_array *p_source);
void zarvo_array_set(zarvo_array *p_self, zarvo_int p_index, const zarvo_variant *p_value);
zarvo_variant zarvo_array_get(const zarvo_array *p_self, zarvo_int p_index);
zarvo_variant *zarvo_array_operator_index(zarvo_array *p_self, zarvo_int p_index);
const zarvo_variant *zarvo_array_operator_index_const(const zarvo_array *p_self, zarvo_int p_index);
void zarvo_array_append(zarvo_array *p_self, const zarvo_variant *p_value);
void zarvo_array_clear(zarvo_array *p_self);
zarvo_int zarvo_array_count(const zarvo_array *p_self, const zarvo_variant *p_value);
zarvo_bool zarvo_array_empty(const zarvo_array *p_self);
void zarvo_array_erase(zarvo_array *p_self, const zarvo_variant *p_value);
zarvo_variant zarvo_array_front(const zarvo_array *p_self);
zarvo_variant zarvo_array_back(const zarvo_array *p_self);
zarvo_int zarvo_array_find(const zarvo_array *p_self, const zarvo_variant *p_value, zarvo_int p_from);
zarvo_int zarvo_array_find_last(const zarvo_array *p_self, const zarvo_variant *p_value);
zarvo_bool zarvo_array_has(const zarvo_array *p_self, const zarvo_variant *p_value);
uint32_t zarvo_array_hash(const zarvo_array *p_self);
void zarvo_array_insert(zarvo_array *p_self, zarvo_int p_position, const zarvo_variant *p_value);
void zarvo_array_invert(zarvo_array *p_self);
zarvo_variant zarvo_array_pop_back(zarvo_array *p_self);
zarvo_variant zarvo_array_pop_front(zarvo_array *p_self);
void zarvo_array_push_back(zarvo_array *p_self, const zarvo_variant *p_value);
void zarvo_array_push_front(zarvo_array *p_self, const zarvo_variant *p_value);
void zarvo_array_remove(zarvo_array *p_self, zarvo_int p_index);
void zarvo_array_resize(zarvo_array *p_self, zarvo_int p_size);
zarvo_int zarvo_array_rfind(const zarvo_array *p_self, const zarvo_variant *p_value, zarvo_int p_from);
zarvo_int zarvo_array_size(const zarvo_array *p_self);
void zarvo_array_sort(zarvo_array *p_self);
void zarvo_array_sort_custom(zarvo_array *p_self, zarvo_object *p_object, const zarvo_string *p_method);
zarvo_int zarvo_array_bsearch(zarvo_array *p_self, const zarvo_variant *p_value, zarvo_bool p_before);
zarvo_int zarvo_array_bsearch_custom(zarvo_array *p_self, const zarvo_variant *p_value, zarvo_object *p_object, const zarvo_string *p_method, zarvo_bool p_before);
void zarvo_array_destroy(zarvo_array *p_self);
zarvo_array zarvo_array_duplicate(const zarvo_array *p_self, zarvo_bool p_deep);
zarvo_array zarvo_array_slice(const zarvo_array *p_self, zarvo_int p_begin, zarvo_int p_end, zarvo_int p_step, zarvo_bool p_deep);

void zarvo_dictionary_new(zarvo_dictionary *r_dest);
void zarvo_dictionary_new_copy(zarvo_dictionary *r_dest, const zarvo_dictionary *p_source);
void zarvo_dictionary_destroy(zarvo_dictionary *p_self);
zarvo_int zarvo_dictionary_size(const zarvo_dictionary *p_self);
zarvo_bool zarvo_dictionary_empty(const zarvo_dictionary *p_self);
void zarvo_dictionary_clear(zarvo_dictionary *p_self);
zarvo_bool zarvo_dictionary_has(const zarvo_dictionary *p_self, const zarvo_variant *p_key);
zarvo_bool zarvo_dictionary_has_all(const zarvo_dictionary *p_self, const zarvo_array *p_keys);
void zarvo_dictionary_erase(zarvo_dictionary *p_self, const zarvo_variant *p_key);
uint32_t zarvo_dictionary_hash(const zarvo_dictionary *p_self);
zarvo_array zarvo_dictionary_keys(const zarvo_dictionary *p_self);
zarvo_array zarvo_dictionary_values(const zarvo_dictionary *p_self);
zarvo_variant zarvo_dictionary_get(const zarvo_dictionary *p_self, const zarvo_variant *p_key);
void zarvo_dictionary_set(zarvo_dictionary *p_self, const zarvo_variant *p_key, const zarvo_variant *p_value);
zarvo_variant *zarvo_dictionary_operator_index(zarvo_dictionary *p_self, const zarvo_variant *p_key);
zarvo_variant *zarvo_dictionary_operator_index_const(const zarvo_dictionary *p_self, const zarvo_variant *p_key);
const zarvo_variant *zarvo_dictionary_next(const zarvo_dictionary *p_self, const zarvo_variant *p_key);
zarvo_bool zarvo_dictionary_operator_equal(const zarvo_dictionary *p_self, const zarvo_dictionary *p_other);
zarvo_string zarvo_dictionary_to_json(const zarvo_dictionary *p_self);
zarvo_dictionary zarvo_dictionary_duplicate(const zarvo_dictionary *p_self, zarvo_bool p_deep);

void zarvo_node_path_new(zarvo_node_path *r_dest, const zarvo_string *p_from);
void zarvo_node_path_new_copy(zarvo_node_path *r_dest, const zarvo_node_path *p_source);
void zarvo_node_path_destroy(zarvo_node_path *p_self);
zarvo_string zarvo_node_path_as_string(const zarvo_node_path *p_self);
zarvo_bool zarvo_node_path_is_absolute(const zarvo_node_path *p_self);
zarvo_int zarvo_node_path_get_name_count(const zarvo_node_path *p_self);
zarvo_string zarvo_node_path_get_name(const zarvo_node_path *p_self, zarvo_int p_index);
zarvo_int zarvo_node_path_get_subname_count(const zarvo_node_path *p_self);
zarvo_string zarvo_node_path_get_subname(const zarvo_node_path *p_self, zarvo_int p_index);
zarvo_string zarvo_node_path_get_concatenated_subnames(const zarvo_node_path *p_self);
zarvo_bool zarvo_node_path_is_empty(const zarvo_node_path *p_self);
zarvo_bool zarvo_node_path_operator_equal(const zarvo_node_path *p_self, const zarvo_node_path *p_other);

} // namespace zvn_rows

#endif // ZARVO_ZVNATIVE_TABLE_FUNCTIONS_H
