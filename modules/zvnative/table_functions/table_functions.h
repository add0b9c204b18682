/*
 * Declares the free functions through which engine values are built, read, changed and ended,
 * using records and pointers in place of engine classes. A value usually has a short path: a "new"
 * row fills storage that the caller supplies as r_dest, other rows take it as p_self, and a
 * "destroy" row ends it where its family has one. Results come back by value or through parameters
 * that start with r_. There are no overloads and no default arguments, so a variation of an
 * operation has a name of its own, such as find and find_from. The pooled array rows are generated
 * from one list of element kinds, which keeps those families alike.
 */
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
// Variants have a destroy row, so a second variant should come from here and not from assigning
// one record to another. An assignment would leave two records to destroy after one value was
// made.
void zarvo_variant_new_copy(zarvo_variant *r_dest, const zarvo_variant *p_source);
// The rows from here to the colour array pick the content type by name, since nothing in the
// arguments could tell a row which type was meant. Apart from nil, they each have a partner among
// the "as" rows below, so a content type has to be added to or dropped from both lists together.
void zarvo_variant_new_nil(zarvo_variant *r_dest);
void zarvo_variant_new_bool(zarvo_variant *r_dest, zarvo_bool p_value);
// Signed and unsigned whole numbers have separate rows because their 64-bit ranges differ.
// 9223372036854775808, which is 2 to the power 63, fits uint64_t but not int64_t, so passing it to
// the signed row would change its value before the row even runs.
void zarvo_variant_new_uint(zarvo_variant *r_dest, uint64_t p_value);
void zarvo_variant_new_int(zarvo_variant *r_dest, int64_t p_value);
// Takes a double, while the pooled real arrays hold float elements. A float that arrives here is
// widened but gains no accuracy: 0.1 stored as a float becomes about 0.10000000149, which is not
// equal to the double 0.1.
void zarvo_variant_new_real(zarvo_variant *r_dest, double p_value);
// From here on the value comes by const pointer and no longer by value, so the argument must point
// at a real record for the whole call. The scalar rows above accept plain numbers.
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
// The seven pooled kinds are written out by hand here, among the "as" rows and among the array
// constructors. ZVN_POOL_KINDS generates the rows of the pooled arrays themselves and nothing in
// these three lists, so a new kind needs an entry in each of them too.
void zarvo_variant_new_pool_byte_array(zarvo_variant *r_dest, const zarvo_pool_byte_array *p_value);
void zarvo_variant_new_pool_int_array(zarvo_variant *r_dest, const zarvo_pool_int_array *p_value);
void zarvo_variant_new_pool_real_array(zarvo_variant *r_dest, const zarvo_pool_real_array *p_value);
void zarvo_variant_new_pool_string_array(zarvo_variant *r_dest, const zarvo_pool_string_array *p_value);
void zarvo_variant_new_pool_vector2_array(zarvo_variant *r_dest, const zarvo_pool_vector2_array *p_value);
void zarvo_variant_new_pool_vector3_array(zarvo_variant *r_dest, const zarvo_pool_vector3_array *p_value);
void zarvo_variant_new_pool_color_array(zarvo_variant *r_dest, const zarvo_pool_color_array *p_value);
// The "as" rows have no error output, so a caller cannot learn from them that the variant held
// some other type. Where that matters, ask zarvo_variant_get_type first and choose the row by its
// answer.
zarvo_bool zarvo_variant_as_bool(const zarvo_variant *p_self);
uint64_t zarvo_variant_as_uint(const zarvo_variant *p_self);
int64_t zarvo_variant_as_int(const zarvo_variant *p_self);
double zarvo_variant_as_real(const zarvo_variant *p_self);
// Strings, node paths, dictionaries, arrays and pooled arrays come back as records of types that
// have a destroy row, so reading one out of a variant leaves the caller a further value to end.
// Vectors, colours, transforms and the other plain math records have no such row and need no
// ending.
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
// Gives a pointer where its neighbours give a record. The const on p_self covers the variant and
// not the object, so the result can go straight to rows that change an object, such as
// zarvo_method_bind_call.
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
// p_args is an array of pointers to variants, not an array of variants, and p_argcount is the one
// statement of its length. p_self is not const because a called method may change the value. The
// outcome goes to r_error, apart from the returned variant, since a method may well return nil
// after a successful call.
zarvo_variant zarvo_variant_call(zarvo_variant *p_self, const zarvo_string *p_method, const zarvo_variant **p_args, zarvo_int p_argcount, zarvo_variant_call_error *r_error);
zarvo_bool zarvo_variant_has_method(const zarvo_variant *p_self, const zarvo_string *p_method);
zarvo_bool zarvo_variant_operator_equal(const zarvo_variant *p_self, const zarvo_variant *p_other);
// With equality this covers the usual orderings: "a greater than b" is asked by swapping the two
// arguments, so no row for it is needed.
zarvo_bool zarvo_variant_operator_less(const zarvo_variant *p_self, const zarvo_variant *p_other);
zarvo_bool zarvo_variant_hash_compare(const zarvo_variant *p_self, const zarvo_variant *p_other);
zarvo_bool zarvo_variant_booleanize(const zarvo_variant *p_self);
// Returns nothing, so both the result and its validity come through pointers. Read r_valid before
// using r_result. The operator is a plain number, and zarvo_variant_get_operator_name near the end
// of the header takes the same kind of number, which helps when reporting a failed operation.
void zarvo_variant_evaluate(zarvo_int p_op, const zarvo_variant *p_a, const zarvo_variant *p_b, zarvo_variant *r_result, zarvo_bool *r_valid);
// Ends the value, while the record's storage stays with the caller, who provided it as r_dest or
// received it by value. Call it while that storage still exists, so before a local record goes out
// of scope.
void zarvo_variant_destroy(zarvo_variant *p_self);

// ---- Texts (string_functions.cpp) ----
zarvo_int zarvo_char_string_length(const zarvo_char_string *p_self);
// The pointer is borrowed from p_self and carries no length of its own; zarvo_char_string_length
// supplies that. Finish reading, or copy the bytes, before destroying the record.
const char *zarvo_char_string_get_data(const zarvo_char_string *p_self);
void zarvo_char_string_destroy(zarvo_char_string *p_self);
void zarvo_string_new(zarvo_string *r_dest);
void zarvo_string_new_copy(zarvo_string *r_dest, const zarvo_string *p_source);
// p_size states how much of p_contents to take. The unit is wchar_t, whose width depends on the
// platform: 16 bits on Windows and 32 bits on Linux. A character above U+FFFF therefore counts as
// two units on the first and as one on the second.
void zarvo_string_new_with_wide_string(zarvo_string *r_dest, const wchar_t *p_contents, zarvo_int p_size);
// Needs a changeable string because the returned pointer lets the caller overwrite a character in
// place. The const form below gives the character by value, so it offers no way to write.
wchar_t *zarvo_string_operator_index(zarvo_string *p_self, zarvo_int p_index);
wchar_t zarvo_string_operator_index_const(const zarvo_string *p_self, zarvo_int p_index);
const wchar_t *zarvo_string_wide_str(const zarvo_string *p_self);
zarvo_bool zarvo_string_operator_equal(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_bool zarvo_string_operator_less(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_string zarvo_string_operator_plus(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_int zarvo_string_length(const zarvo_string *p_self);
// The three comparison rows return a number and not a yes or no, so one call can tell less, equal
// and greater apart. Natural order differs from plain order where digits occur: it puts "file2"
// before "file10", while a character by character comparison puts "file10" first because 1 sorts
// before 2.
zarvo_int zarvo_string_casecmp_to(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_int zarvo_string_nocasecmp_to(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_int zarvo_string_naturalnocasecmp_to(const zarvo_string *p_self, const zarvo_string *p_text);
zarvo_bool zarvo_string_begins_with(const zarvo_string *p_self, const zarvo_string *p_text);
// Takes C text directly, which saves building and destroying a string just to test a fixed prefix.
// With no length passed, the prefix must end with a zero character.
zarvo_bool zarvo_string_begins_with_char_array(const zarvo_string *p_self, const char *p_prefix);
zarvo_array zarvo_string_bigrams(const zarvo_string *p_self);
zarvo_string zarvo_string_from_char(wchar_t p_char);
zarvo_bool zarvo_string_ends_with(const zarvo_string *p_self, const zarvo_string *p_text);
// The searched text is the record itself, not a pointer to it as in most of the string rows. This
// is part of the function's type: a function pointer that calls this row must be declared the same
// way, or the argument is read wrongly. The find, replace, insert and slice rows share this form.
zarvo_int zarvo_string_find(const zarvo_string *p_self, zarvo_string p_text);
zarvo_int zarvo_string_find_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from);
// Gives back two numbers: the position as the return value and, through r_key, which of the keys
// was found there. The two rows below drop that second answer, so use this one when the keys must
// be told apart.
zarvo_int zarvo_string_find_any_from_with_key(const zarvo_string *p_self, const zarvo_array *p_keys, zarvo_int p_from, zarvo_int *r_key);
zarvo_int zarvo_string_find_any(const zarvo_string *p_self, const zarvo_array *p_keys);
zarvo_int zarvo_string_find_any_from(const zarvo_string *p_self, const zarvo_array *p_keys, zarvo_int p_from);
zarvo_int zarvo_string_findn(const zarvo_string *p_self, zarvo_string p_text);
zarvo_int zarvo_string_findn_from(const zarvo_string *p_self, zarvo_string p_text, zarvo_int p_from);
zarvo_int zarvo_string_find_last(const zarvo_string *p_self, zarvo_string p_text);
// The replacement values arrive as one variant, so a container has to be wrapped in a variant
// first. zarvo_string_sprintf differs on both counts: it takes an array directly and has an
// r_error output to look at.
zarvo_string zarvo_string_format(const zarvo_string *p_self, const zarvo_variant *p_values);
zarvo_string zarvo_string_format_with_placeholder(const zarvo_string *p_self, const zarvo_variant *p_values, const char *p_placeholder);
// Works on raw bytes and has no p_self. p_length counts bytes, and a byte takes two hexadecimal
// digits, so a buffer of 3 bytes needs 6 digits.
zarvo_string zarvo_string_hex_encode_buffer(const uint8_t *p_bytes, zarvo_int p_length);
zarvo_int zarvo_string_hex_to_int(const zarvo_string *p_self);
zarvo_int zarvo_string_hex_to_int_with_prefix(const zarvo_string *p_self);
zarvo_string zarvo_string_insert(const zarvo_string *p_self, zarvo_int p_position, zarvo_string p_text);
zarvo_bool zarvo_string_is_numeric(const zarvo_string *p_self);
zarvo_string zarvo_string_pad_left(const zarvo_string *p_self, zarvo_int p_min_length);
zarvo_string zarvo_string_pad_left_with_character(const zarvo_string *p_self, zarvo_int p_min_length, const zarvo_string *p_character);
zarvo_bool zarvo_string_match(const zarvo_string *p_self, const zarvo_string *p_pattern);
zarvo_bool zarvo_string_matchn(const zarvo_string *p_self, const zarvo_string *p_pattern);
// No length is passed, so the row relies on the block having a fixed size. An MD5 digest is 16
// bytes, and a shorter block would be read past its end.
zarvo_string zarvo_string_md5(const uint8_t *p_digest);
zarvo_string zarvo_string_num(double p_number);
// p_base is the number base of the text. 255 in base 16 is written "ff", and the capitalized row
// that follows exists for "FF"; in base 2 it is "11111111". The two rows differ just where a digit
// is a letter, so from base 11 up.
zarvo_string zarvo_string_num_int64(int64_t p_number, zarvo_int p_base);
zarvo_string zarvo_string_num_int64_capitalized(int64_t p_number, zarvo_int p_base);
zarvo_string zarvo_string_from_real(double p_number);
// The text forms of the 2D math values: their components as number text, joined by ", ".
zarvo_string zarvo_vector2_as_string(const zarvo_vector2 *p_self);
zarvo_string zarvo_rect2_as_string(const zarvo_rect2 *p_self);
// Has six numbers to write, since a 2D transform is made of three 2D vectors: the two axes and the
// origin.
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
// The last argument is a count and not an end position. From "abcdef", a start of 2 and a count of
// 3 take "cde". zarvo_array_slice works with a begin and an end instead, so the same pair of
// numbers does not select the same part there.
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
// The length lets a caller parse a number out of the middle of a longer buffer without writing a
// zero after it. The rows without a length depend on the text ending by itself.
zarvo_int zarvo_string_chars_to_int_with_length(const char *p_text, zarvo_int p_length);
int64_t zarvo_string_wide_chars_to_int_with_length(const wchar_t *p_text, zarvo_int p_length);
// The 64-bit forms exist for numbers beyond the range of a 32-bit integer. Hexadecimal 100000000
// is 4294967296, one more than the largest unsigned 32-bit value, so it needs this row and not
// zarvo_string_hex_to_int.
int64_t zarvo_string_hex_to_int64(const zarvo_string *p_self);
int64_t zarvo_string_hex_to_int64_with_prefix(const zarvo_string *p_self);
int64_t zarvo_string_to_int64(const zarvo_string *p_self);
// r_end is a second output next to the number and has the type of a position in wide text, much
// like the end pointer of the C function wcstod. It is a pointer to a pointer, so pass the address
// of a const wchar_t pointer.
double zarvo_string_wide_chars_to_double(const wchar_t *p_text, const wchar_t **r_end);
// A splitter that occurs twice parts a text into three slices: "a,b,c" has two commas and three
// slices. Use the count to bound p_index in the two rows below.
zarvo_int zarvo_string_get_slice_count(const zarvo_string *p_self, zarvo_string p_splitter);
zarvo_string zarvo_string_get_slice(const zarvo_string *p_self, zarvo_string p_splitter, zarvo_int p_index);
zarvo_string zarvo_string_get_slice_by_char(const zarvo_string *p_self, wchar_t p_splitter, zarvo_int p_index);
// The plain and the "allow_empty" forms differ when splitters touch or stand at an end. "a,,b"
// split at the comma has three pieces, one of them empty, or two if empty pieces are dropped. Keep
// the empty ones where the position of a piece carries meaning, as in a table row.
zarvo_array zarvo_string_split(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_allow_empty(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_ints(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_ints_allow_empty(const zarvo_string *p_self, const zarvo_string *p_splitter);
zarvo_array zarvo_string_split_ints_multi(const zarvo_string *p_self, const zarvo_array *p_splitters);
zarvo_array zarvo_string_split_ints_multi_allow_empty(const zarvo_string *p_self, const zarvo_array *p_splitters);
zarvo_array zarvo_string_split_spaces(const zarvo_string *p_self);
// One character goes in and one comes out, so a mapping that changes the number of characters
// cannot be expressed. The German sharp s, for example, is conventionally written with two letters
// in capitals.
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
// Changes the string in place and returns nothing, unlike zarvo_string_insert, which takes a const
// string and returns a new one. Copy the string first if its old content is still needed.
void zarvo_string_erase(zarvo_string *p_self, zarvo_int p_position, zarvo_int p_count);
// The three byte conversions return a char string record of their own, which ends with
// zarvo_char_string_destroy and not with the string row. Keep that record in a variable while its
// bytes are in use: the data row needs a pointer to it, and the bytes belong to it.
zarvo_char_string zarvo_string_ascii(const zarvo_string *p_self);
zarvo_char_string zarvo_string_ascii_extended(const zarvo_string *p_self);
zarvo_char_string zarvo_string_utf8(const zarvo_string *p_self);
// Fills an existing string and reports through the returned flag. zarvo_string_from_utf8 makes a
// new string and has no such flag, so choose this row where the outcome of the decoding must be
// known.
zarvo_bool zarvo_string_parse_utf8(zarvo_string *p_self, const char *p_bytes);
// p_length counts bytes and not characters. The letter é is one character but two bytes in UTF-8,
// so a length taken from the decoded string would cut the text short, possibly inside a character.
zarvo_bool zarvo_string_parse_utf8_with_length(zarvo_string *p_self, const char *p_bytes, zarvo_int p_length);
zarvo_string zarvo_string_from_utf8(const char *p_bytes);
zarvo_string zarvo_string_from_utf8_with_length(const char *p_bytes, zarvo_int p_length);
// Equal strings have equal hashes, but the reverse does not hold: there are more strings than
// 32-bit numbers. After two hashes match, confirm with zarvo_string_operator_equal. The 64-bit row
// makes a chance match rarer but does not rule it out.
uint32_t zarvo_string_hash(const zarvo_string *p_self);
uint64_t zarvo_string_hash64(const zarvo_string *p_self);
uint32_t zarvo_string_hash_chars_with_length(const char *p_bytes, zarvo_int p_length);
uint32_t zarvo_string_hash_chars(const char *p_bytes);
uint32_t zarvo_string_hash_wide_chars_with_length(const wchar_t *p_chars, zarvo_int p_length);
uint32_t zarvo_string_hash_wide_chars(const wchar_t *p_chars);
// The digests come in two forms with different types and destroy rows: bytes in a pooled array, or
// text in a string. MD5 gives 16 bytes, which take 32 characters in hexadecimal; SHA-256 gives 32
// bytes, which take 64.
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
// Escaping is not harmless to repeat. A quote becomes a backslash and a quote, and a second pass
// escapes both of those again, giving four characters. Unescape as many times as the text was
// escaped, and undo mixed kinds in reverse order: text escaped for JSON and then for XML is
// unescaped as XML first.
zarvo_string zarvo_string_c_escape(const zarvo_string *p_self);
zarvo_string zarvo_string_c_unescape(const zarvo_string *p_self);
zarvo_string zarvo_string_http_unescape(const zarvo_string *p_self);
zarvo_string zarvo_string_json_escape(const zarvo_string *p_self);
zarvo_string zarvo_string_word_wrap(const zarvo_string *p_self, zarvo_int p_width);
zarvo_string zarvo_string_xml_escape(const zarvo_string *p_self);
// Quotes need escaping when the text goes inside a quoted XML attribute, where a bare quote would
// end the value early. Between tags they may stand as they are.
zarvo_string zarvo_string_xml_escape_with_quotes(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_float(const zarvo_string *p_self);
zarvo_string zarvo_string_xml_unescape(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_hex_number(const zarvo_string *p_self, zarvo_bool p_with_prefix);
zarvo_bool zarvo_string_is_valid_html_color(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_identifier(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_integer(const zarvo_string *p_self);
zarvo_bool zarvo_string_is_valid_ip_address(const zarvo_string *p_self);
// The order of the arguments matters: the question is about p_self inside p_text. "ace" is a
// subsequence of "abcde", because its letters occur there in that order with gaps allowed, but
// "abcde" is not one of "ace".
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
// Takes a whole suffix, while zarvo_string_rstrip below takes a set of characters. With "text.txt"
// and ".txt", removing the suffix leaves "text", but stripping those characters from the right
// leaves "te", since the t and x before the dot belong to the set as well.
zarvo_string zarvo_string_trim_suffix(const zarvo_string *p_self, const zarvo_string *p_suffix);
zarvo_string zarvo_string_rstrip(const zarvo_string *p_self, const zarvo_string *p_chars);
zarvo_string zarvo_string_percent_decode(const zarvo_string *p_self);
// Returns a pooled string array, while the split rows above return a general array. The result
// must be read and destroyed with the pooled string rows.
zarvo_pool_string_array zarvo_string_rsplit(const zarvo_string *p_self, const zarvo_string *p_divisor, zarvo_bool p_allow_empty, zarvo_int p_maxsplit);
zarvo_string zarvo_string_dedent(const zarvo_string *p_self);
void zarvo_string_destroy(zarvo_string *p_self);

// ---- Names, objects, bound methods, memory and printing (object_functions.cpp) ----
void zarvo_string_name_new(zarvo_string_name *r_dest, const zarvo_string *p_name);
void zarvo_string_name_new_from_chars(zarvo_string_name *r_dest, const char *p_name);
zarvo_string zarvo_string_name_get_name(const zarvo_string_name *p_self);
uint32_t zarvo_string_name_get_hash(const zarvo_string_name *p_self);
// The pointer is untyped because it serves to identify the name: compare it with the pointer of
// another name, but do not read through it. zarvo_string_name_get_name gives the text.
const void *zarvo_string_name_get_unique_pointer(const zarvo_string_name *p_self);
zarvo_bool zarvo_string_name_operator_equal(const zarvo_string_name *p_self, const zarvo_string_name *p_other);
zarvo_bool zarvo_string_name_operator_less(const zarvo_string_name *p_self, const zarvo_string_name *p_other);
void zarvo_string_name_destroy(zarvo_string_name *p_self);
void zarvo_object_destroy(zarvo_object *p_object);
// Singletons are looked up and not created here. The object is shared with the rest of the engine,
// so this pointer does not give the caller an object to destroy.
zarvo_object *zarvo_global_get_singleton(const char *p_name);
// Finds the handle that both call rows below need. The lookup works by class and method text and
// does not depend on an object, so one handle can serve calls on many objects of that class.
zarvo_method_bind *zarvo_method_bind_get_method(const char *p_class, const char *p_method);
// The quick way to call: the arguments are untyped pointers, with no count and no error output.
// The caller must know the method's exact parameters, pass an address for each in order, and give
// r_ret storage that fits the return type. A mismatch cannot be reported from here.
void zarvo_method_bind_ptrcall(zarvo_method_bind *p_method, zarvo_object *p_object, const void **p_args, void *r_ret);
// The checked counterpart of the pointer call. Values travel as variants that carry their type,
// p_argcount gives their number, and r_error tells how the call went. Look at r_error before
// relying on the returned variant, which the caller then destroys.
zarvo_variant zarvo_method_bind_call(zarvo_method_bind *p_method, zarvo_object *p_object, const zarvo_variant **p_args, zarvo_int p_argcount, zarvo_variant_call_error *r_error);
// Gives a function and not an object. Each call of that function makes a new object, which its
// caller ends with zarvo_object_destroy when it is not handed over to another owner. The class
// text is needed once, and the function can then be kept and called again.
zarvo_class_constructor zarvo_get_class_constructor(const char *p_class);
zarvo_dictionary zarvo_get_global_constants();
void zarvo_register_native_call_type(const char *p_call_type, NativeCallHandler p_callback);
zarvo_bool zarvo_is_instance_valid(const zarvo_object *p_object);
// The class is given as an untyped tag and not by name, so the compiler cannot check that the
// pointer is a class tag at all. The input is const and the result is not, so the cast also
// removes that protection from the object.
zarvo_object *zarvo_object_cast_to(const zarvo_object *p_object, const void *p_class_tag);
// Lets a caller keep a number in place of a pointer. A number can be looked up again after the
// object may have gone, while an old pointer says nothing about whether its object still exists.
zarvo_object *zarvo_object_get_instance_from_id(zarvo_int p_id);
void *zarvo_alloc(zarvo_int p_bytes);
// The block may move, so replace the old pointer with the returned one and refresh other pointers
// into the block. The size is the new total in bytes and not the amount to add: growing 100 bytes
// by 50 means passing 150.
void *zarvo_realloc(void *p_block, zarvo_int p_bytes);
// Takes blocks from the two rows above. Memory from malloc or new belongs to another allocator and
// must go back to that one, and an object is ended with zarvo_object_destroy instead.
void zarvo_free(void *p_block);
// The description, function and file are three neighbouring parameters of the same type, so the
// compiler will not notice a wrong order. The message would then name the wrong place. The warning
// row has the same order.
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
	zarvo_bool zarvo_pool_##m_kind##_array_empty(const zarvo_pool_##m_kind##_array *p_self); \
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

// Adapts the five columns of ZVN_POOL_KINDS to the four that the row macro takes, leaving out the
// engine type, which no declaration here uses. The kind passes through this macro before it is
// pasted into a name, so it is macro-expanded on the way: a macro called byte, int or real that is
// defined earlier would change the generated names.
#define ZVN_DECLARE_POOL_KIND(m_kind, m_type, m_in, m_out, m_element) ZVN_DECLARE_POOL_ROWS(m_kind, m_in, m_out, m_element)
// Expands to 25 declarations for each of seven kinds, 175 in all. The string entry, for example,
// yields zarvo_pool_string_array_get, which returns a zarvo_string, and
// zarvo_pool_string_array_set, which takes a const zarvo_string pointer. The row macro ends in its
// own semicolon, so none follows here.
ZVN_POOL_KINDS(ZVN_DECLARE_POOL_KIND)
#undef ZVN_DECLARE_POOL_KIND

// ---- Arrays, dictionaries and node paths (container_functions.cpp) ----
void zarvo_array_new(zarvo_array *r_dest);
void zarvo_array_new_copy(zarvo_array *r_dest, const zarvo_array *p_source);
// Converts from the pooled kinds in the reverse of the order in ZVN_POOL_KINDS, from colour down
// to byte. The way back is the new_with_array row that each pooled family has.
void zarvo_array_new_pool_color_array(zarvo_array *r_dest, const zarvo_pool_color_array *p_source);
void zarvo_array_new_pool_vector3_array(zarvo_array *r_dest, const zarvo_pool_vector3_array *p_source);
void zarvo_array_new_pool_vector2_array(zarvo_array *r_dest, const zarvo_pool_vector2_array *p_source);
void zarvo_array_new_pool_string_array(zarvo_array *r_dest, const zarvo_pool_string_array *p_source);
void zarvo_array_new_pool_real_array(zarvo_array *r_dest, const zarvo_pool_real_array *p_source);
void zarvo_array_new_pool_int_array(zarvo_array *r_dest, const zarvo_pool_int_array *p_source);
void zarvo_array_new_pool_byte_array(zarvo_array *r_dest, const zarvo_pool_byte_array *p_source);
void zarvo_array_set(zarvo_array *p_self, zarvo_int p_index, const zarvo_variant *p_value);
// Returns a variant by value, which the caller destroys after use. The index rows below return a
// pointer instead, which is not a variant of the caller's own and must not be destroyed as one.
zarvo_variant zarvo_array_get(const zarvo_array *p_self, zarvo_int p_index);
// Gives access to an element for reading and writing. Take the pointer again after an operation
// that may change the array's size, such as append, insert or resize, because elements may move
// when an array grows.
zarvo_variant *zarvo_array_operator_index(zarvo_array *p_self, zarvo_int p_index);
const zarvo_variant *zarvo_array_operator_index_const(const zarvo_array *p_self, zarvo_int p_index);
void zarvo_array_append(zarvo_array *p_self, const zarvo_variant *p_value);
void zarvo_array_clear(zarvo_array *p_self);
zarvo_int zarvo_array_count(const zarvo_array *p_self, const zarvo_variant *p_value);
zarvo_bool zarvo_array_empty(const zarvo_array *p_self);
// Takes a value to look for, while zarvo_array_remove takes an index. An integer held in a variant
// is still a value here: with the array 5, 7, 1, erasing 1 is aimed at the last element, not at
// the one in position 1.
void zarvo_array_erase(zarvo_array *p_self, const zarvo_variant *p_value);
zarvo_variant zarvo_array_front(const zarvo_array *p_self);
zarvo_variant zarvo_array_back(const zarvo_array *p_self);
zarvo_int zarvo_array_find(const zarvo_array *p_self, const zarvo_variant *p_value, zarvo_int p_from);
zarvo_int zarvo_array_find_last(const zarvo_array *p_self, const zarvo_variant *p_value);
zarvo_bool zarvo_array_has(const zarvo_array *p_self, const zarvo_variant *p_value);
uint32_t zarvo_array_hash(const zarvo_array *p_self);
void zarvo_array_insert(zarvo_array *p_self, zarvo_int p_position, const zarvo_variant *p_value);
void zarvo_array_invert(zarvo_array *p_self);
// Both pop rows shorten the array and hand the element over as a variant that the caller ends.
// Front and back above take a const array, so they leave it as it is.
zarvo_variant zarvo_array_pop_back(zarvo_array *p_self);
zarvo_variant zarvo_array_pop_front(zarvo_array *p_self);
void zarvo_array_push_back(zarvo_array *p_self, const zarvo_variant *p_value);
void zarvo_array_push_front(zarvo_array *p_self, const zarvo_variant *p_value);
void zarvo_array_remove(zarvo_array *p_self, zarvo_int p_index);
void zarvo_array_resize(zarvo_array *p_self, zarvo_int p_size);
zarvo_int zarvo_array_rfind(const zarvo_array *p_self, const zarvo_variant *p_value, zarvo_int p_from);
zarvo_int zarvo_array_size(const zarvo_array *p_self);
void zarvo_array_sort(zarvo_array *p_self);
// The comparison is a method named by text on p_object, so a misspelt name shows up when the
// program runs and not when it is compiled. The object must stay alive for the whole call.
void zarvo_array_sort_custom(zarvo_array *p_self, zarvo_object *p_object, const zarvo_string *p_method);
// A binary search halves the range by comparing, so its answer has meaning just for an array that
// is already in order. Sort with zarvo_array_sort before this row, and with the same object and
// method before the custom row: an array sorted by another rule can send the search into the wrong
// half.
zarvo_int zarvo_array_bsearch(zarvo_array *p_self, const zarvo_variant *p_value, zarvo_bool p_before);
zarvo_int zarvo_array_bsearch_custom(zarvo_array *p_self, const zarvo_variant *p_value, zarvo_object *p_object, const zarvo_string *p_method, zarvo_bool p_before);
void zarvo_array_destroy(zarvo_array *p_self);
// p_deep decides about containers inside the array. A shallow duplicate of an array that holds
// another array shares the inner one, so a change inside it shows through both; a deep one
// duplicates the inner array as well.
zarvo_array zarvo_array_duplicate(const zarvo_array *p_self, zarvo_bool p_deep);
zarvo_array zarvo_array_slice(const zarvo_array *p_self, zarvo_int p_begin, zarvo_int p_end, zarvo_int p_step, zarvo_bool p_deep);

void zarvo_dictionary_new(zarvo_dictionary *r_dest);
void zarvo_dictionary_new_copy(zarvo_dictionary *r_dest, const zarvo_dictionary *p_source);
void zarvo_dictionary_destroy(zarvo_dictionary *p_self);
zarvo_int zarvo_dictionary_size(const zarvo_dictionary *p_self);
zarvo_bool zarvo_dictionary_empty(const zarvo_dictionary *p_self);
void zarvo_dictionary_clear(zarvo_dictionary *p_self);
// Asks about one key, and the row below about a whole array of keys. Use it before
// zarvo_dictionary_get when a missing key must be told apart from a key whose value is nil.
zarvo_bool zarvo_dictionary_has(const zarvo_dictionary *p_self, const zarvo_variant *p_key);
zarvo_bool zarvo_dictionary_has_all(const zarvo_dictionary *p_self, const zarvo_array *p_keys);
void zarvo_dictionary_erase(zarvo_dictionary *p_self, const zarvo_variant *p_key);
uint32_t zarvo_dictionary_hash(const zarvo_dictionary *p_self);
zarvo_array zarvo_dictionary_keys(const zarvo_dictionary *p_self);
zarvo_array zarvo_dictionary_values(const zarvo_dictionary *p_self);
zarvo_variant zarvo_dictionary_get(const zarvo_dictionary *p_self, const zarvo_variant *p_key);
void zarvo_dictionary_set(zarvo_dictionary *p_self, const zarvo_variant *p_key, const zarvo_variant *p_value);
// Returns a pointer to the value so that it can be changed where it is. The entry belongs to the
// dictionary: do not destroy it, and fetch the pointer again after entries have been added or
// erased.
zarvo_variant *zarvo_dictionary_operator_index(zarvo_dictionary *p_self, const zarvo_variant *p_key);
// Const applies to the dictionary argument here but not to the result, so the returned pointer
// still permits a write. The array row of the same name returns a const pointer.
zarvo_variant *zarvo_dictionary_operator_index_const(const zarvo_dictionary *p_self, const zarvo_variant *p_key);
// Steps through the dictionary one key at a time. The dictionary is const and keeps no position,
// so the caller's key is the whole state of the walk, and two walks over one dictionary do not
// disturb each other. Avoid erasing the current key before asking for the next one.
const zarvo_variant *zarvo_dictionary_next(const zarvo_dictionary *p_self, const zarvo_variant *p_key);
zarvo_bool zarvo_dictionary_operator_equal(const zarvo_dictionary *p_self, const zarvo_dictionary *p_other);
zarvo_string zarvo_dictionary_to_json(const zarvo_dictionary *p_self);
zarvo_dictionary zarvo_dictionary_duplicate(const zarvo_dictionary *p_self, zarvo_bool p_deep);

// There is no row for a node path without a source text, so an empty path is made from an empty
// string. The string stays the caller's and is destroyed separately.
void zarvo_node_path_new(zarvo_node_path *r_dest, const zarvo_string *p_from);
void zarvo_node_path_new_copy(zarvo_node_path *r_dest, const zarvo_node_path *p_source);
void zarvo_node_path_destroy(zarvo_node_path *p_self);
zarvo_string zarvo_node_path_as_string(const zarvo_node_path *p_self);
zarvo_bool zarvo_node_path_is_absolute(const zarvo_node_path *p_self);
zarvo_int zarvo_node_path_get_name_count(const zarvo_node_path *p_self);
zarvo_string zarvo_node_path_get_name(const zarvo_node_path *p_self, zarvo_int p_index);
// Names and subnames are counted separately, so each index has to be checked against its own
// count. In a path like "A/B:c" the names are A and B and the one subname is c.
zarvo_int zarvo_node_path_get_subname_count(const zarvo_node_path *p_self);
zarvo_string zarvo_node_path_get_subname(const zarvo_node_path *p_self, zarvo_int p_index);
zarvo_string zarvo_node_path_get_concatenated_subnames(const zarvo_node_path *p_self);
zarvo_bool zarvo_node_path_is_empty(const zarvo_node_path *p_self);
zarvo_bool zarvo_node_path_operator_equal(const zarvo_node_path *p_self, const zarvo_node_path *p_other);

// ---- Colours, vectors, quaternions and bases (math_functions.cpp) ----
void zarvo_color_new_rgba(zarvo_color *r_dest, zarvo_real p_r, zarvo_real p_g, zarvo_real p_b, zarvo_real p_a);
void zarvo_color_new_rgb(zarvo_color *r_dest, zarvo_real p_r, zarvo_real p_g, zarvo_real p_b);
zarvo_real zarvo_color_get_r(const zarvo_color *p_self);
void zarvo_color_set_r(zarvo_color *p_self, zarvo_real p_value);
zarvo_real zarvo_color_get_g(const zarvo_color *p_self);
void zarvo_color_set_g(zarvo_color *p_self, zarvo_real p_value);
zarvo_real zarvo_color_get_b(const zarvo_color *p_self);
void zarvo_color_set_b(zarvo_color *p_self, zarvo_real p_value);
zarvo_real zarvo_color_get_a(const zarvo_color *p_self);
void zarvo_color_set_a(zarvo_color *p_self, zarvo_real p_value);
// Hue, saturation and value can be read but have no set rows. To change one of them, read all
// three, alter the one and build a new colour with zarvo_color_from_hsv, passing the alpha along
// because it is not part of the three.
zarvo_real zarvo_color_get_h(const zarvo_color *p_self);
zarvo_real zarvo_color_get_s(const zarvo_color *p_self);
zarvo_real zarvo_color_get_v(const zarvo_color *p_self);
zarvo_string zarvo_color_as_string(const zarvo_color *p_self);
// The packed colour comes back as a zarvo_int, while the abgr32 row returns uint32_t. Where
// zarvo_int is a signed 32-bit type, a pattern with its top bit set reads as negative: FF0000FF is
// -16776961. Convert to uint32_t before comparing, printing or widening it.
zarvo_int zarvo_color_to_rgba32(const zarvo_color *p_self);
zarvo_int zarvo_color_to_argb32(const zarvo_color *p_self);
zarvo_real zarvo_color_gray(const zarvo_color *p_self);
zarvo_color zarvo_color_inverted(const zarvo_color *p_self);
zarvo_color zarvo_color_contrasted(const zarvo_color *p_self);
zarvo_color zarvo_color_linear_interpolate(const zarvo_color *p_self, const zarvo_color *p_b, zarvo_real p_t);
zarvo_color zarvo_color_blend(const zarvo_color *p_self, const zarvo_color *p_over);
zarvo_string zarvo_color_to_html(const zarvo_color *p_self, zarvo_bool p_with_alpha);
zarvo_bool zarvo_color_operator_equal(const zarvo_color *p_self, const zarvo_color *p_b);
zarvo_bool zarvo_color_operator_less(const zarvo_color *p_self, const zarvo_color *p_b);
uint32_t zarvo_color_to_abgr32(const zarvo_color *p_self);
// Four components in 64 bits have 16 bits each, so a full component is 65535 here against 255 in
// the 32-bit forms. The results are unsigned, so the top component cannot turn the number
// negative.
uint64_t zarvo_color_to_abgr64(const zarvo_color *p_self);
uint64_t zarvo_color_to_argb64(const zarvo_color *p_self);
uint64_t zarvo_color_to_rgba64(const zarvo_color *p_self);
zarvo_color zarvo_color_darkened(const zarvo_color *p_self, zarvo_real p_amount);
zarvo_color zarvo_color_lightened(const zarvo_color *p_self, zarvo_real p_amount);
zarvo_color zarvo_color_from_hsv(zarvo_real p_h, zarvo_real p_s, zarvo_real p_v, zarvo_real p_alpha);
void zarvo_vector2_new(zarvo_vector2 *r_dest, zarvo_real p_x, zarvo_real p_y);
zarvo_vector2 zarvo_vector2_normalized(const zarvo_vector2 *p_self);
zarvo_real zarvo_vector2_length(const zarvo_vector2 *p_self);
zarvo_real zarvo_vector2_angle(const zarvo_vector2 *p_self);
// Comparing squared lengths gives the same order as comparing lengths and needs no square root.
// The limit has to be squared too: to test for a length below 5, compare with 25.
zarvo_real zarvo_vector2_length_squared(const zarvo_vector2 *p_self);
zarvo_bool zarvo_vector2_is_normalized(const zarvo_vector2 *p_self);
zarvo_real zarvo_vector2_distance_to(const zarvo_vector2 *p_self, const zarvo_vector2 *p_to);
zarvo_real zarvo_vector2_distance_squared_to(const zarvo_vector2 *p_self, const zarvo_vector2 *p_to);
zarvo_real zarvo_vector2_angle_to(const zarvo_vector2 *p_self, const zarvo_vector2 *p_to);
zarvo_real zarvo_vector2_angle_to_point(const zarvo_vector2 *p_self, const zarvo_vector2 *p_to);
zarvo_vector2 zarvo_vector2_linear_interpolate(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b, zarvo_real p_t);
// Needs two points beyond the segment to shape the curve. For four successive points, the stretch
// between the second and third takes the second as p_self, the third as p_b, the first as p_pre_a
// and the fourth as p_post_b.
zarvo_vector2 zarvo_vector2_cubic_interpolate(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b, const zarvo_vector2 *p_pre_a, const zarvo_vector2 *p_post_b, zarvo_real p_t);
zarvo_vector2 zarvo_vector2_rotated(const zarvo_vector2 *p_self, zarvo_real p_phi);
zarvo_vector2 zarvo_vector2_tangent(const zarvo_vector2 *p_self);
zarvo_vector2 zarvo_vector2_floor(const zarvo_vector2 *p_self);
zarvo_vector2 zarvo_vector2_snapped(const zarvo_vector2 *p_self, const zarvo_vector2 *p_by);
zarvo_real zarvo_vector2_aspect(const zarvo_vector2 *p_self);
zarvo_real zarvo_vector2_dot(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b);
zarvo_vector2 zarvo_vector2_slide(const zarvo_vector2 *p_self, const zarvo_vector2 *p_n);
zarvo_vector2 zarvo_vector2_bounce(const zarvo_vector2 *p_self, const zarvo_vector2 *p_n);
zarvo_vector2 zarvo_vector2_reflect(const zarvo_vector2 *p_self, const zarvo_vector2 *p_n);
zarvo_vector2 zarvo_vector2_abs(const zarvo_vector2 *p_self);
zarvo_vector2 zarvo_vector2_clamped(const zarvo_vector2 *p_self, zarvo_real p_length);
zarvo_vector2 zarvo_vector2_operator_add(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b);
zarvo_vector2 zarvo_vector2_operator_subtract(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b);
// Gives a vector, so it is not the dot product, which is a single number. For (2, 3) and (4, 5)
// the dot product is 8 + 15 = 23, while multiplying component by component gives (8, 15).
zarvo_vector2 zarvo_vector2_operator_multiply(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b);
zarvo_vector2 zarvo_vector2_operator_multiply_scalar(const zarvo_vector2 *p_self, zarvo_real p_s);
zarvo_vector2 zarvo_vector2_operator_divide(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b);
zarvo_vector2 zarvo_vector2_operator_divide_scalar(const zarvo_vector2 *p_self, zarvo_real p_s);
// Computed components carry rounding errors, so two ways of reaching the same point can differ in
// the last digits. Where a tolerance matters, test zarvo_vector2_distance_squared_to against a
// limit of your own.
zarvo_bool zarvo_vector2_operator_equal(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b);
zarvo_bool zarvo_vector2_operator_less(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b);
zarvo_vector2 zarvo_vector2_operator_negate(const zarvo_vector2 *p_self);
void zarvo_vector2_set_x(zarvo_vector2 *p_self, zarvo_real p_x);
void zarvo_vector2_set_y(zarvo_vector2 *p_self, zarvo_real p_y);
zarvo_real zarvo_vector2_get_x(const zarvo_vector2 *p_self);
zarvo_real zarvo_vector2_get_y(const zarvo_vector2 *p_self);
zarvo_vector2 zarvo_vector2_move_toward(const zarvo_vector2 *p_self, const zarvo_vector2 *p_target, zarvo_real p_delta);
zarvo_vector2 zarvo_vector2_direction_to(const zarvo_vector2 *p_self, const zarvo_vector2 *p_target);
void zarvo_vector3_new(zarvo_vector3 *r_dest, zarvo_real p_x, zarvo_real p_y, zarvo_real p_z);
zarvo_string zarvo_vector3_as_string(const zarvo_vector3 *p_self);
zarvo_int zarvo_vector3_min_axis(const zarvo_vector3 *p_self);
zarvo_int zarvo_vector3_max_axis(const zarvo_vector3 *p_self);
zarvo_real zarvo_vector3_length(const zarvo_vector3 *p_self);
zarvo_real zarvo_vector3_length_squared(const zarvo_vector3 *p_self);
zarvo_bool zarvo_vector3_is_normalized(const zarvo_vector3 *p_self);
zarvo_vector3 zarvo_vector3_normalized(const zarvo_vector3 *p_self);
zarvo_vector3 zarvo_vector3_inverse(const zarvo_vector3 *p_self);
zarvo_vector3 zarvo_vector3_snapped(const zarvo_vector3 *p_self, const zarvo_vector3 *p_by);
zarvo_vector3 zarvo_vector3_rotated(const zarvo_vector3 *p_self, const zarvo_vector3 *p_axis, zarvo_real p_phi);
zarvo_vector3 zarvo_vector3_linear_interpolate(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b, zarvo_real p_t);
zarvo_vector3 zarvo_vector3_cubic_interpolate(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b, const zarvo_vector3 *p_pre_a, const zarvo_vector3 *p_post_b, zarvo_real p_t);
zarvo_real zarvo_vector3_dot(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
// The order of the arguments sets the sign: x cross y is (0, 0, 1), and y cross x is (0, 0, -1).
// Parallel vectors give the zero vector, which has no direction to normalize.
zarvo_vector3 zarvo_vector3_cross(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
// The outer product of two 3D vectors has nine numbers, one for each pair of components, so it
// comes back as a basis and not as a vector.
zarvo_basis zarvo_vector3_outer(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
zarvo_basis zarvo_vector3_to_diagonal_matrix(const zarvo_vector3 *p_self);
zarvo_vector3 zarvo_vector3_abs(const zarvo_vector3 *p_self);
zarvo_vector3 zarvo_vector3_floor(const zarvo_vector3 *p_self);
zarvo_vector3 zarvo_vector3_ceil(const zarvo_vector3 *p_self);
zarvo_real zarvo_vector3_distance_to(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
zarvo_real zarvo_vector3_distance_squared_to(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
zarvo_real zarvo_vector3_angle_to(const zarvo_vector3 *p_self, const zarvo_vector3 *p_to);
zarvo_vector3 zarvo_vector3_slide(const zarvo_vector3 *p_self, const zarvo_vector3 *p_n);
zarvo_vector3 zarvo_vector3_bounce(const zarvo_vector3 *p_self, const zarvo_vector3 *p_n);
zarvo_vector3 zarvo_vector3_reflect(const zarvo_vector3 *p_self, const zarvo_vector3 *p_n);
zarvo_vector3 zarvo_vector3_operator_add(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
zarvo_vector3 zarvo_vector3_operator_subtract(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
zarvo_vector3 zarvo_vector3_operator_multiply(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
zarvo_vector3 zarvo_vector3_operator_multiply_scalar(const zarvo_vector3 *p_self, zarvo_real p_s);
zarvo_vector3 zarvo_vector3_operator_divide(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
zarvo_vector3 zarvo_vector3_operator_divide_scalar(const zarvo_vector3 *p_self, zarvo_real p_s);
zarvo_bool zarvo_vector3_operator_equal(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
zarvo_bool zarvo_vector3_operator_less(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b);
zarvo_vector3 zarvo_vector3_operator_negate(const zarvo_vector3 *p_self);
// The axis is a number, and a 3D vector has three of them. 2D vectors have a separate get and set
// row for x and y instead, so code for both kinds cannot share one loop over axes.
void zarvo_vector3_set_axis(zarvo_vector3 *p_self, zarvo_int p_axis, zarvo_real p_value);
zarvo_real zarvo_vector3_get_axis(const zarvo_vector3 *p_self, zarvo_int p_axis);
zarvo_vector3 zarvo_vector3_move_toward(const zarvo_vector3 *p_self, const zarvo_vector3 *p_target, zarvo_real p_delta);
zarvo_vector3 zarvo_vector3_direction_to(const zarvo_vector3 *p_self, const zarvo_vector3 *p_target);
// The scalar part comes last, so the quaternion that rotates nothing is 0, 0, 0, 1. A turn of 90
// degrees about the y axis is about 0, 0.7071, 0, 0.7071: the sine of half the angle along the
// axis, then the cosine of half the angle.
void zarvo_quat_new(zarvo_quat *r_dest, zarvo_real p_x, zarvo_real p_y, zarvo_real p_z, zarvo_real p_w);
void zarvo_quat_new_with_axis_angle(zarvo_quat *r_dest, const zarvo_vector3 *p_axis, zarvo_real p_angle);
zarvo_real zarvo_quat_get_x(const zarvo_quat *p_self);
void zarvo_quat_set_x(zarvo_quat *p_self, zarvo_real p_value);
zarvo_real zarvo_quat_get_y(const zarvo_quat *p_self);
void zarvo_quat_set_y(zarvo_quat *p_self, zarvo_real p_value);
zarvo_real zarvo_quat_get_z(const zarvo_quat *p_self);
void zarvo_quat_set_z(zarvo_quat *p_self, zarvo_real p_value);
zarvo_real zarvo_quat_get_w(const zarvo_quat *p_self);
void zarvo_quat_set_w(zarvo_quat *p_self, zarvo_real p_value);
zarvo_string zarvo_quat_as_string(const zarvo_quat *p_self);
zarvo_real zarvo_quat_length(const zarvo_quat *p_self);
zarvo_real zarvo_quat_length_squared(const zarvo_quat *p_self);
zarvo_quat zarvo_quat_normalized(const zarvo_quat *p_self);
zarvo_bool zarvo_quat_is_normalized(const zarvo_quat *p_self);
zarvo_quat zarvo_quat_inverse(const zarvo_quat *p_self);
zarvo_real zarvo_quat_dot(const zarvo_quat *p_self, const zarvo_quat *p_b);
zarvo_vector3 zarvo_quat_xform(const zarvo_quat *p_self, const zarvo_vector3 *p_v);
// Interpolating rotations assumes unit quaternions, and rounding in repeated arithmetic slowly
// takes them away from unit length. Normalize them from time to time, before they are passed here.
zarvo_quat zarvo_quat_slerp(const zarvo_quat *p_self, const zarvo_quat *p_b, zarvo_real p_t);
zarvo_quat zarvo_quat_slerpni(const zarvo_quat *p_self, const zarvo_quat *p_b, zarvo_real p_t);
zarvo_quat zarvo_quat_cubic_slerp(const zarvo_quat *p_self, const zarvo_quat *p_b, const zarvo_quat *p_pre_a, const zarvo_quat *p_post_b, zarvo_real p_t);
// The family multiplies by a number but has no row for the product of two quaternions. To join two
// rotations, convert them with zarvo_basis_new_with_quat, multiply the bases and read the result
// back with zarvo_basis_get_quat.
zarvo_quat zarvo_quat_operator_multiply_scalar(const zarvo_quat *p_self, zarvo_real p_s);
zarvo_quat zarvo_quat_operator_add(const zarvo_quat *p_self, const zarvo_quat *p_b);
zarvo_quat zarvo_quat_operator_subtract(const zarvo_quat *p_self, const zarvo_quat *p_b);
zarvo_quat zarvo_quat_operator_divide_scalar(const zarvo_quat *p_self, zarvo_real p_s);
zarvo_bool zarvo_quat_operator_equal(const zarvo_quat *p_self, const zarvo_quat *p_b);
// Negating a quaternion does not reverse its rotation: a quaternion and its negative stand for the
// same one. Use zarvo_quat_inverse to turn back. For the same reason, two quaternions can compare
// as unequal and still rotate alike.
zarvo_quat zarvo_quat_operator_negate(const zarvo_quat *p_self);
void zarvo_quat_set_axis_angle(zarvo_quat *p_self, const zarvo_vector3 *p_axis, zarvo_real p_angle);
void zarvo_quat_new_with_basis(zarvo_quat *r_dest, const zarvo_basis *p_basis);
void zarvo_quat_new_with_euler(zarvo_quat *r_dest, const zarvo_vector3 *p_euler);
void zarvo_basis_new_with_rows(zarvo_basis *r_dest, const zarvo_vector3 *p_x_axis, const zarvo_vector3 *p_y_axis, const zarvo_vector3 *p_z_axis);
void zarvo_basis_new_with_axis_angle(zarvo_basis *r_dest, const zarvo_vector3 *p_axis, zarvo_real p_phi);
void zarvo_basis_new_with_euler(zarvo_basis *r_dest, const zarvo_vector3 *p_euler);
zarvo_string zarvo_basis_as_string(const zarvo_basis *p_self);
zarvo_basis zarvo_basis_inverse(const zarvo_basis *p_self);
// For a pure rotation the transposed matrix equals the inverse. With scale in it that no longer
// holds: a scale of 2 stays 2 when transposed, but its inverse is 0.5.
zarvo_basis zarvo_basis_transposed(const zarvo_basis *p_self);
zarvo_basis zarvo_basis_orthonormalized(const zarvo_basis *p_self);
// A determinant of zero means that the matrix flattens space and has no inverse, so test for it
// before zarvo_basis_inverse if the scale may be zero. A negative one means that the matrix
// mirrors.
zarvo_real zarvo_basis_determinant(const zarvo_basis *p_self);
zarvo_basis zarvo_basis_rotated(const zarvo_basis *p_self, const zarvo_vector3 *p_axis, zarvo_real p_phi);
zarvo_basis zarvo_basis_scaled(const zarvo_basis *p_self, const zarvo_vector3 *p_scale);
zarvo_vector3 zarvo_basis_get_scale(const zarvo_basis *p_self);
zarvo_vector3 zarvo_basis_get_euler(const zarvo_basis *p_self);
zarvo_real zarvo_basis_tdotx(const zarvo_basis *p_self, const zarvo_vector3 *p_v);
zarvo_real zarvo_basis_tdoty(const zarvo_basis *p_self, const zarvo_vector3 *p_v);
zarvo_real zarvo_basis_tdotz(const zarvo_basis *p_self, const zarvo_vector3 *p_v);
zarvo_vector3 zarvo_basis_xform(const zarvo_basis *p_self, const zarvo_vector3 *p_v);
zarvo_vector3 zarvo_basis_xform_inv(const zarvo_basis *p_self, const zarvo_vector3 *p_v);
zarvo_int zarvo_basis_get_orthogonal_index(const zarvo_basis *p_self);
void zarvo_basis_new_identity(zarvo_basis *r_dest);
void zarvo_basis_new_with_quat(zarvo_basis *r_dest, const zarvo_quat *p_quat);
// Writes several vectors to r_elements without being told how much room there is. A 3 by 3 matrix
// is three vectors of three numbers, so supply an array of three zarvo_vector3.
void zarvo_basis_get_elements(const zarvo_basis *p_self, zarvo_vector3 *r_elements);
// Axis and row are different cuts through the same matrix, one down its columns and one along its
// rows. They agree for a symmetric matrix such as a plain scale, so a mix-up shows just once a
// rotation is involved.
zarvo_vector3 zarvo_basis_get_axis(const zarvo_basis *p_self, zarvo_int p_axis);
void zarvo_basis_set_axis(zarvo_basis *p_self, zarvo_int p_axis, const zarvo_vector3 *p_value);
zarvo_vector3 zarvo_basis_get_row(const zarvo_basis *p_self, zarvo_int p_row);
void zarvo_basis_set_row(zarvo_basis *p_self, zarvo_int p_row, const zarvo_vector3 *p_value);
zarvo_bool zarvo_basis_operator_equal(const zarvo_basis *p_self, const zarvo_basis *p_b);
zarvo_basis zarvo_basis_operator_add(const zarvo_basis *p_self, const zarvo_basis *p_b);
zarvo_basis zarvo_basis_operator_subtract(const zarvo_basis *p_self, const zarvo_basis *p_b);
zarvo_basis zarvo_basis_operator_multiply(const zarvo_basis *p_self, const zarvo_basis *p_b);
zarvo_basis zarvo_basis_operator_multiply_scalar(const zarvo_basis *p_self, zarvo_real p_s);
zarvo_basis zarvo_basis_slerp(const zarvo_basis *p_self, const zarvo_basis *p_b, zarvo_real p_weight);
zarvo_quat zarvo_basis_get_quat(const zarvo_basis *p_self);
void zarvo_basis_set_quat(zarvo_basis *p_self, const zarvo_quat *p_quat);
// The three rows that end in "scale" set rotation and scale of an existing basis in one call, so
// neither has to be multiplied in afterwards. Scaling before a rotation and scaling after it
// differ when the scale is uneven.
void zarvo_basis_set_axis_angle_scale(zarvo_basis *p_self, const zarvo_vector3 *p_axis, zarvo_real p_angle, const zarvo_vector3 *p_scale);
void zarvo_basis_set_euler_scale(zarvo_basis *p_self, const zarvo_vector3 *p_euler, const zarvo_vector3 *p_scale);
void zarvo_basis_set_quat_scale(zarvo_basis *p_self, const zarvo_quat *p_quat, const zarvo_vector3 *p_scale);

// ---- Planes, rectangles, boxes, handles and transforms (geometry_functions.cpp) ----
void zarvo_plane_new_with_reals(zarvo_plane *r_dest, zarvo_real p_a, zarvo_real p_b, zarvo_real p_c, zarvo_real p_d);
// Three points fix a plane unless they lie on one line. Their order decides which way the normal
// faces: swapping two of them turns it round and with it the answer of zarvo_plane_is_point_over.
void zarvo_plane_new_with_vectors(zarvo_plane *r_dest, const zarvo_vector3 *p_v1, const zarvo_vector3 *p_v2, const zarvo_vector3 *p_v3);
void zarvo_plane_new_with_normal(zarvo_plane *r_dest, const zarvo_vector3 *p_normal, zarvo_real p_d);
zarvo_string zarvo_plane_as_string(const zarvo_plane *p_self);
zarvo_plane zarvo_plane_normalized(const zarvo_plane *p_self);
zarvo_vector3 zarvo_plane_center(const zarvo_plane *p_self);
zarvo_vector3 zarvo_plane_get_any_point(const zarvo_plane *p_self);
zarvo_bool zarvo_plane_is_point_over(const zarvo_plane *p_self, const zarvo_vector3 *p_point);
zarvo_real zarvo_plane_distance_to(const zarvo_plane *p_self, const zarvo_vector3 *p_point);
// p_epsilon is the distance still accepted as "on the plane". A computed point seldom has a
// distance of exactly zero, so a value of 0 would reject points that are off by rounding alone.
// Scale it to the size of the coordinates in use.
zarvo_bool zarvo_plane_has_point(const zarvo_plane *p_self, const zarvo_vector3 *p_point, zarvo_real p_epsilon);
zarvo_vector3 zarvo_plane_project(const zarvo_plane *p_self, const zarvo_vector3 *p_point);
// r_dest comes second here, after p_self, while the "new" rows have it first. Three planes meet in
// a single point unless their normals lie in one plane, as with two parallel ones, so check the
// returned flag before using r_dest.
zarvo_bool zarvo_plane_intersect_3(const zarvo_plane *p_self, zarvo_vector3 *r_dest, const zarvo_plane *p_b, const zarvo_plane *p_c);
// A ray takes a start and a direction, the segment row below a start and an end. Both are plain
// vectors, so a mix-up compiles. The segment from (0, 0, 2) to (0, 0, 5) has the direction (0, 0,
// 3), not (0, 0, 5).
zarvo_bool zarvo_plane_intersects_ray(const zarvo_plane *p_self, zarvo_vector3 *r_dest, const zarvo_vector3 *p_from, const zarvo_vector3 *p_dir);
zarvo_bool zarvo_plane_intersects_segment(const zarvo_plane *p_self, zarvo_vector3 *r_dest, const zarvo_vector3 *p_begin, const zarvo_vector3 *p_end);
zarvo_plane zarvo_plane_operator_negate(const zarvo_plane *p_self);
zarvo_bool zarvo_plane_operator_equal(const zarvo_plane *p_self, const zarvo_plane *p_b);
void zarvo_plane_set_normal(zarvo_plane *p_self, const zarvo_vector3 *p_normal);
zarvo_vector3 zarvo_plane_get_normal(const zarvo_plane *p_self);
zarvo_real zarvo_plane_get_d(const zarvo_plane *p_self);
void zarvo_plane_set_d(zarvo_plane *p_self, zarvo_real p_d);
void zarvo_rect2_new_with_position_and_size(zarvo_rect2 *r_dest, const zarvo_vector2 *p_pos, const zarvo_vector2 *p_size);
// The last two numbers are a width and a height, not a second corner. The rectangle between the
// corners (2, 3) and (10, 8) is made with 2, 3, 8, 5. The box rows take position and size in the
// same way.
void zarvo_rect2_new(zarvo_rect2 *r_dest, zarvo_real p_x, zarvo_real p_y, zarvo_real p_width, zarvo_real p_height);
zarvo_real zarvo_rect2_get_area(const zarvo_rect2 *p_self);
zarvo_bool zarvo_rect2_intersects(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b);
// Enclosing depends on the order, unlike intersecting: a large rectangle may enclose a small one,
// but not the reverse. Intersecting gives the same answer with the arguments swapped.
zarvo_bool zarvo_rect2_encloses(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b);
zarvo_bool zarvo_rect2_has_no_area(const zarvo_rect2 *p_self);
zarvo_rect2 zarvo_rect2_clip(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b);
zarvo_rect2 zarvo_rect2_merge(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b);
zarvo_bool zarvo_rect2_has_point(const zarvo_rect2 *p_self, const zarvo_vector2 *p_point);
zarvo_rect2 zarvo_rect2_grow(const zarvo_rect2 *p_self, zarvo_real p_by);
zarvo_rect2 zarvo_rect2_expand(const zarvo_rect2 *p_self, const zarvo_vector2 *p_to);
zarvo_bool zarvo_rect2_operator_equal(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b);
zarvo_vector2 zarvo_rect2_get_position(const zarvo_rect2 *p_self);
zarvo_vector2 zarvo_rect2_get_size(const zarvo_rect2 *p_self);
void zarvo_rect2_set_position(zarvo_rect2 *p_self, const zarvo_vector2 *p_pos);
void zarvo_rect2_set_size(zarvo_rect2 *p_self, const zarvo_vector2 *p_size);
zarvo_rect2 zarvo_rect2_grow_individual(const zarvo_rect2 *p_self, zarvo_real p_left, zarvo_real p_top, zarvo_real p_right, zarvo_real p_bottom);
// The side is a whole number and the amount a real number, so swapped arguments can be converted
// silently. zarvo_rect2_grow_individual names all four sides and avoids that.
zarvo_rect2 zarvo_rect2_grow_margin(const zarvo_rect2 *p_self, zarvo_int p_margin, zarvo_real p_by);
// A negative size describes the same area from another corner. Position (10, 10) with size (-4,
// -2) covers 6 to 10 and 8 to 10, so the normal form is position (6, 8) with size (4, 2). Use this
// before tests that expect positive sizes.
zarvo_rect2 zarvo_rect2_abs(const zarvo_rect2 *p_self);
void zarvo_aabb_new(zarvo_aabb *r_dest, const zarvo_vector3 *p_pos, const zarvo_vector3 *p_size);
zarvo_vector3 zarvo_aabb_get_position(const zarvo_aabb *p_self);
void zarvo_aabb_set_position(zarvo_aabb *p_self, const zarvo_vector3 *p_pos);
zarvo_vector3 zarvo_aabb_get_size(const zarvo_aabb *p_self);
void zarvo_aabb_set_size(zarvo_aabb *p_self, const zarvo_vector3 *p_size);
zarvo_string zarvo_aabb_as_string(const zarvo_aabb *p_self);
zarvo_real zarvo_aabb_get_area(const zarvo_aabb *p_self);
zarvo_bool zarvo_aabb_has_no_area(const zarvo_aabb *p_self);
zarvo_bool zarvo_aabb_has_no_surface(const zarvo_aabb *p_self);
zarvo_bool zarvo_aabb_intersects(const zarvo_aabb *p_self, const zarvo_aabb *p_with);
zarvo_bool zarvo_aabb_encloses(const zarvo_aabb *p_self, const zarvo_aabb *p_with);
zarvo_aabb zarvo_aabb_merge(const zarvo_aabb *p_self, const zarvo_aabb *p_with);
zarvo_aabb zarvo_aabb_intersection(const zarvo_aabb *p_self, const zarvo_aabb *p_with);
zarvo_bool zarvo_aabb_intersects_plane(const zarvo_aabb *p_self, const zarvo_plane *p_plane);
zarvo_bool zarvo_aabb_intersects_segment(const zarvo_aabb *p_self, const zarvo_vector3 *p_from, const zarvo_vector3 *p_to);
zarvo_bool zarvo_aabb_has_point(const zarvo_aabb *p_self, const zarvo_vector3 *p_point);
zarvo_vector3 zarvo_aabb_get_support(const zarvo_aabb *p_self, const zarvo_vector3 *p_dir);
// Three rows answer the same question in different forms: a direction, an axis number and a
// length. For a box of size (2, 5, 3) the longest side runs along y and has length 5. The three
// rows for the shortest axis match them.
zarvo_vector3 zarvo_aabb_get_longest_axis(const zarvo_aabb *p_self);
zarvo_int zarvo_aabb_get_longest_axis_index(const zarvo_aabb *p_self);
zarvo_real zarvo_aabb_get_longest_axis_size(const zarvo_aabb *p_self);
zarvo_vector3 zarvo_aabb_get_shortest_axis(const zarvo_aabb *p_self);
zarvo_int zarvo_aabb_get_shortest_axis_index(const zarvo_aabb *p_self);
zarvo_real zarvo_aabb_get_shortest_axis_size(const zarvo_aabb *p_self);
zarvo_aabb zarvo_aabb_expand(const zarvo_aabb *p_self, const zarvo_vector3 *p_to);
zarvo_aabb zarvo_aabb_grow(const zarvo_aabb *p_self, zarvo_real p_by);
// A box has eight corners, so p_idx has eight meaningful values. Visiting them all is a way to
// find the bounds of a box after a transform that its own rows do not cover.
zarvo_vector3 zarvo_aabb_get_endpoint(const zarvo_aabb *p_self, zarvo_int p_idx);
zarvo_bool zarvo_aabb_operator_equal(const zarvo_aabb *p_self, const zarvo_aabb *p_b);
void zarvo_rid_new(zarvo_rid *r_dest);
zarvo_int zarvo_rid_get_id(const zarvo_rid *p_self);
void zarvo_rid_new_with_resource(zarvo_rid *r_dest, const zarvo_object *p_from);
// Handles have no destroy row. Dropping a record frees nothing by itself, and two records can be
// copied and compared as plain values.
zarvo_bool zarvo_rid_operator_equal(const zarvo_rid *p_self, const zarvo_rid *p_b);
zarvo_bool zarvo_rid_operator_less(const zarvo_rid *p_self, const zarvo_rid *p_b);
void zarvo_transform_new_with_axis_origin(zarvo_transform *r_dest, const zarvo_vector3 *p_x_axis, const zarvo_vector3 *p_y_axis, const zarvo_vector3 *p_z_axis, const zarvo_vector3 *p_origin);
void zarvo_transform_new(zarvo_transform *r_dest, const zarvo_basis *p_basis, const zarvo_vector3 *p_origin);
void zarvo_transform_new_with_quat(zarvo_transform *r_dest, const zarvo_quat *p_quat, const zarvo_vector3 *p_origin);
zarvo_basis zarvo_transform_get_basis(const zarvo_transform *p_self);
void zarvo_transform_set_basis(zarvo_transform *p_self, const zarvo_basis *p_v);
zarvo_vector3 zarvo_transform_get_origin(const zarvo_transform *p_self);
void zarvo_transform_set_origin(zarvo_transform *p_self, const zarvo_vector3 *p_v);
zarvo_string zarvo_transform_as_string(const zarvo_transform *p_self);
// The two inverses are separate rows and not synonyms. Undoing a pure rotation needs no more than
// a transposed matrix, while a transform with scale needs a true matrix inverse, so do not swap
// one for the other without knowing whether scale can occur.
zarvo_transform zarvo_transform_inverse(const zarvo_transform *p_self);
zarvo_transform zarvo_transform_affine_inverse(const zarvo_transform *p_self);
zarvo_transform zarvo_transform_orthonormalized(const zarvo_transform *p_self);
zarvo_transform zarvo_transform_rotated(const zarvo_transform *p_self, const zarvo_vector3 *p_axis, zarvo_real p_phi);
zarvo_transform zarvo_transform_scaled(const zarvo_transform *p_self, const zarvo_vector3 *p_scale);
zarvo_transform zarvo_transform_translated(const zarvo_transform *p_self, const zarvo_vector3 *p_offset);
zarvo_transform zarvo_transform_looking_at(const zarvo_transform *p_self, const zarvo_vector3 *p_target, const zarvo_vector3 *p_up);
zarvo_plane zarvo_transform_xform_plane(const zarvo_transform *p_self, const zarvo_plane *p_v);
zarvo_plane zarvo_transform_xform_inv_plane(const zarvo_transform *p_self, const zarvo_plane *p_v);
void zarvo_transform_new_identity(zarvo_transform *r_dest);
zarvo_bool zarvo_transform_operator_equal(const zarvo_transform *p_self, const zarvo_transform *p_b);
// The order matters. Turning (1, 0, 0) by 90 degrees about z and then moving it by (5, 0, 0) gives
// (5, 1, 0); moving first and then turning gives (0, 6, 0).
zarvo_transform zarvo_transform_operator_multiply(const zarvo_transform *p_self, const zarvo_transform *p_b);
zarvo_vector3 zarvo_transform_xform_vector3(const zarvo_transform *p_self, const zarvo_vector3 *p_v);
zarvo_vector3 zarvo_transform_xform_inv_vector3(const zarvo_transform *p_self, const zarvo_vector3 *p_v);
zarvo_aabb zarvo_transform_xform_aabb(const zarvo_transform *p_self, const zarvo_aabb *p_v);
zarvo_aabb zarvo_transform_xform_inv_aabb(const zarvo_transform *p_self, const zarvo_aabb *p_v);
// Takes a rotation and a position, so a scale has to be added afterwards or given through the
// length of the axes in the row below.
void zarvo_transform2d_new(zarvo_transform2d *r_dest, zarvo_real p_rot, const zarvo_vector2 *p_pos);
void zarvo_transform2d_new_with_axis_origin(zarvo_transform2d *r_dest, const zarvo_vector2 *p_x_axis, const zarvo_vector2 *p_y_axis, const zarvo_vector2 *p_origin);
zarvo_transform2d zarvo_transform2d_inverse(const zarvo_transform2d *p_self);
zarvo_transform2d zarvo_transform2d_affine_inverse(const zarvo_transform2d *p_self);
zarvo_real zarvo_transform2d_get_rotation(const zarvo_transform2d *p_self);
zarvo_vector2 zarvo_transform2d_get_origin(const zarvo_transform2d *p_self);
zarvo_vector2 zarvo_transform2d_get_scale(const zarvo_transform2d *p_self);
zarvo_transform2d zarvo_transform2d_orthonormalized(const zarvo_transform2d *p_self);
zarvo_transform2d zarvo_transform2d_rotated(const zarvo_transform2d *p_self, zarvo_real p_phi);
zarvo_transform2d zarvo_transform2d_scaled(const zarvo_transform2d *p_self, const zarvo_vector2 *p_scale);
zarvo_transform2d zarvo_transform2d_translated(const zarvo_transform2d *p_self, const zarvo_vector2 *p_offset);
zarvo_vector2 zarvo_transform2d_xform_vector2(const zarvo_transform2d *p_self, const zarvo_vector2 *p_v);
zarvo_vector2 zarvo_transform2d_xform_inv_vector2(const zarvo_transform2d *p_self, const zarvo_vector2 *p_v);
// The basis rows are for directions and sizes, the full ones for points. With unit axes and the
// origin at (10, 0), the point (1, 2) moves to (11, 2), but the direction (1, 2) must stay as it
// is.
zarvo_vector2 zarvo_transform2d_basis_xform_vector2(const zarvo_transform2d *p_self, const zarvo_vector2 *p_v);
zarvo_vector2 zarvo_transform2d_basis_xform_inv_vector2(const zarvo_transform2d *p_self, const zarvo_vector2 *p_v);
zarvo_transform2d zarvo_transform2d_interpolate_with(const zarvo_transform2d *p_self, const zarvo_transform2d *p_m, zarvo_real p_c);
zarvo_bool zarvo_transform2d_operator_equal(const zarvo_transform2d *p_self, const zarvo_transform2d *p_b);
zarvo_transform2d zarvo_transform2d_operator_multiply(const zarvo_transform2d *p_self, const zarvo_transform2d *p_b);
void zarvo_transform2d_new_identity(zarvo_transform2d *r_dest);
// A rectangle here has upright sides, so a rotated one is represented by a box around it. Turned
// by 45 degrees, a unit square needs a box about 1.414 wide, so applying a transform and then its
// inverse need not give back the first rectangle.
zarvo_rect2 zarvo_transform2d_xform_rect2(const zarvo_transform2d *p_self, const zarvo_rect2 *p_v);
zarvo_rect2 zarvo_transform2d_xform_inv_rect2(const zarvo_transform2d *p_self, const zarvo_rect2 *p_v);

// ---- Later rows of the container, text and value families ----
zarvo_node_path zarvo_node_path_get_as_property_path(const zarvo_node_path *p_self);
zarvo_variant zarvo_array_max(const zarvo_array *p_self);
zarvo_variant zarvo_array_min(const zarvo_array *p_self);
void zarvo_array_shuffle(zarvo_array *p_self);
// Takes the fallback in the same call, so no separate test for the key is needed. The dictionary
// is const, so the default is not stored in it. p_default remains the caller's to destroy.
zarvo_variant zarvo_dictionary_get_with_default(const zarvo_dictionary *p_self, const zarvo_variant *p_key, const zarvo_variant *p_default);
// Does the work of zarvo_dictionary_erase and adds an answer, as a row of its own because the type
// of the older one returns nothing.
zarvo_bool zarvo_dictionary_erase_with_return(zarvo_dictionary *p_self, const zarvo_variant *p_key);
// Takes a range as two positions, from and to, where zarvo_string_substr takes a start and a
// count. The text to look for is passed by value, as in the find rows.
zarvo_int zarvo_string_count(const zarvo_string *p_self, zarvo_string p_what, zarvo_int p_from, zarvo_int p_to);
zarvo_int zarvo_string_countn(const zarvo_string *p_self, zarvo_string p_what, zarvo_int p_from, zarvo_int p_to);
zarvo_string zarvo_variant_get_operator_name(zarvo_int p_op);

} // namespace zvn_rows

#endif // ZARVO_ZVNATIVE_TABLE_FUNCTIONS_H
