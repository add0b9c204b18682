/*
 * Fixes the binary contract between the engine and native libraries, for C and C++ alike. A
 * library receives zarvo_init_options, walks from its api_table through the extensions array and
 * the next links to the tables it needs, and casts their rows to the signatures declared here.
 * Where a library supplies behaviour, it fills a record of callbacks and passes it to a register
 * row. The row lists are X macros that make the table fields and, for the core, a check of each
 * row's offset. The assertions at the end stop a build in which a checked offset or size has
 * moved.
 */
#ifndef ZARVO_NATIVE_API_H
#define ZARVO_NATIVE_API_H

// The one header a native library needs: the records that cross the boundary, the entry
// records, and the constant function tables the engine hands to the library.
//
// Binary layout: little-endian, natural alignment, 64-bit pointers. Every table starts
// with the same 24-byte header; core 1.0 then carries the extension array and its rows
// from offset 40, every other table its rows from offset 24. A row never moves: a row of
// a later version lives in that version's own table, reached through `next`.
//
// Records are opaque byte arrays on purpose. A record of up to 16 bytes declared this
// way comes back from a function in the two integer return registers, a larger one
// through the caller's result location; declaring them as structures of floats would
// move them to the floating-point registers and break libraries already compiled.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// alignas can raise a type's alignment but not lower it; the records ask for 4 or 8 over plain
// bytes, whose own alignment is 1, so the request always holds.
#define ZARVO_ALIGNAS(m_align) alignas(m_align)
// Takes a text each time, since C11 and C++11 accept no static assertion without one.
#define ZARVO_STATIC_ASSERT(m_cond, m_text) static_assert(m_cond, m_text)
extern "C" {
#else
// The C11 spelling of the same request, so that a library in C and one in C++ give each record the
// same alignment.
#define ZARVO_ALIGNAS(m_align) _Alignas(m_align)
#define ZARVO_STATIC_ASSERT(m_cond, m_text) _Static_assert(m_cond, m_text)
#endif

// ---- Scalars ----

typedef uint8_t zarvo_bool; // 0 false, 1 true
// Fixed at 32 bits. Some signatures below say plain int instead, which has the same width on the
// usual 64-bit platforms.
typedef int32_t zarvo_int;
// Single precision whatever number type a library uses itself; the float records count on 4 bytes
// for each component.
typedef float zarvo_real;
typedef int32_t zarvo_error; // the engine's Error; 0 is OK
// Being void, it can be used through a pointer only, and any object address converts to it, so the
// compiler does not catch a wrong object.
typedef void zarvo_object; // an engine Object, by address
typedef void zarvo_method_bind; // an engine MethodBind, by address

// The cast gives the constant the one-byte type of the flags in the records; a bare 0 would be an
// int.
#define ZARVO_FALSE ((zarvo_bool)0)
#define ZARVO_TRUE ((zarvo_bool)1)

// ---- Records ----

#define ZARVO_OPAQUE_RECORD(m_name, m_size, m_align) \
	typedef struct m_name { \
		ZARVO_ALIGNAS(m_align) uint8_t _opaque[m_size]; \
	} m_name

// Values of 32-bit floats.
ZARVO_OPAQUE_RECORD(zarvo_color, 16, 4);
// Two floats, x and y, in 8 bytes. get_render_targetsize and get_texture_size below return it by
// value, so it travels in one integer register.
ZARVO_OPAQUE_RECORD(zarvo_vector2, 8, 4);
// Three floats make 12 bytes, still within the 16 that come back in registers.
ZARVO_OPAQUE_RECORD(zarvo_vector3, 12, 4);
// A position and a size of two floats each: exactly at the 16-byte limit.
ZARVO_OPAQUE_RECORD(zarvo_rect2, 16, 4);
// A normal of three floats and d.
ZARVO_OPAQUE_RECORD(zarvo_plane, 16, 4);
// Four floats: x, y, z and w.
ZARVO_OPAQUE_RECORD(zarvo_quat, 16, 4);
// A position and a size of three floats each. At 24 bytes it is the first record here that is too
// large for the return registers.
ZARVO_OPAQUE_RECORD(zarvo_aabb, 24, 4);
// Nine floats, 9 x 4 = 36 bytes; a size that is no multiple of 8 is possible because the alignment
// is 4.
ZARVO_OPAQUE_RECORD(zarvo_basis, 36, 4);
// Six floats, the same 24 bytes as zarvo_aabb, yet a type of its own, so the compiler refuses one
// in place of the other.
ZARVO_OPAQUE_RECORD(zarvo_transform2d, 24, 4);
// A basis of 36 bytes and an origin of 12.
ZARVO_OPAQUE_RECORD(zarvo_transform, 48, 4);
// Counted engine handles, one pointer each: released once through their family's destroy.
ZARVO_OPAQUE_RECORD(zarvo_string, 8, 8);
// Core 1.0 has a length, a data and a destroy row for it but no copy row, so a library keeps the
// one handle it got and destroys it once.
ZARVO_OPAQUE_RECORD(zarvo_char_string, 8, 8);
// Has its own destroy row. It must not be released through the one for zarvo_string, although both
// records are 8 bytes and look alike once they are copied into a byte field.
ZARVO_OPAQUE_RECORD(zarvo_string_name, 8, 8);
ZARVO_OPAQUE_RECORD(zarvo_node_path, 8, 8);
// Core 1.0 has one row for each of the seven pooled arrays that makes this general array from it,
// rows 325 to 331.
ZARVO_OPAQUE_RECORD(zarvo_array, 8, 8);
ZARVO_OPAQUE_RECORD(zarvo_dictionary, 8, 8);
// The first of seven pooled arrays. A video decoder returns the address of one of these for each
// frame, holding width x height x 4 bytes: 640 x 480 needs 1228800.
ZARVO_OPAQUE_RECORD(zarvo_pool_byte_array, 8, 8);
ZARVO_OPAQUE_RECORD(zarvo_pool_int_array, 8, 8);
ZARVO_OPAQUE_RECORD(zarvo_pool_real_array, 8, 8);
ZARVO_OPAQUE_RECORD(zarvo_pool_string_array, 8, 8);
ZARVO_OPAQUE_RECORD(zarvo_pool_vector2_array, 8, 8);
ZARVO_OPAQUE_RECORD(zarvo_pool_vector3_array, 8, 8);
ZARVO_OPAQUE_RECORD(zarvo_pool_color_array, 8, 8);
// A server handle, not counted.
ZARVO_OPAQUE_RECORD(zarvo_rid, 8, 8);
// The engine's dynamic value.
ZARVO_OPAQUE_RECORD(zarvo_variant, 24, 8);
// Error kind, argument index, expected type: three signed 32-bit integers.
ZARVO_OPAQUE_RECORD(zarvo_variant_call_error, 12, 4);

// Accesses to the elements of a pooled array, by address only: made by the array's read
// or write row, released by their own destroy row. While one is alive the array cannot
// change its size, and it keeps the elements alive even past the array's last record.
#define ZARVO_POOL_ACCESS_TYPES(m_kind) \
	typedef struct zarvo_pool_##m_kind##_array_read_access zarvo_pool_##m_kind##_array_read_access; \
	typedef struct zarvo_pool_##m_kind##_array_write_access zarvo_pool_##m_kind##_array_write_access
// Declares two incomplete types, one for reading and one for writing. Their size is unknown here,
// so a library can hold their addresses but cannot make or copy one itself.
ZARVO_POOL_ACCESS_TYPES(byte);
ZARVO_POOL_ACCESS_TYPES(int);
ZARVO_POOL_ACCESS_TYPES(real);
ZARVO_POOL_ACCESS_TYPES(string);
ZARVO_POOL_ACCESS_TYPES(vector2);
ZARVO_POOL_ACCESS_TYPES(vector3);
// Seven kinds with four rows each (copy, data pointer, assign, destroy) give the 28 read rows 267
// to 294 and the 28 write rows 295 to 322 of core 1.0.
ZARVO_POOL_ACCESS_TYPES(color);

// ---- Versions and table headers ----

typedef struct zarvo_api_version {
	// Two 32-bit halves give the pair an alignment of 4, which lets it follow the 4-byte type in a
	// table header at offset 4.
	uint32_t major;
	uint32_t minor;
} zarvo_api_version;

// The `type` of a table header.
enum {
	// Compiled libraries contain these numbers, so they are written out and must not be reused.
	// The core is 0 and the extensions are 1 to 6, which matches the 6 in num_extensions.
	NATIVE_API_CORE = 0,
	NATIVE_EXT_NATIVESCRIPT = 1,
	NATIVE_EXT_PLUGINSCRIPT = 2,
	// Keeps its place in the numbering; its table is zarvo_reserved_api_struct.
	NATIVE_EXT_RESERVED = 3,
	NATIVE_EXT_ARVR = 4,
	NATIVE_EXT_VIDEODECODER = 5,
	NATIVE_EXT_NET = 6,
};

// The header every table begins with.
typedef struct zarvo_api_struct {
	// Tells which family a table belongs to; read it before casting the header to a full table
	// type.
	uint32_t type;
	// Tables of one family share their type and differ here, so both fields are needed to know
	// which rows follow.
	zarvo_api_version version;
	// Follow it until the wanted version or null; for the core the chain runs 1.0, 1.1, 1.2. It
	// stands at 16 and not at 12, since a 64-bit pointer needs a multiple of 8.
	const struct zarvo_api_struct *next; // the next version of the same type, or null
} zarvo_api_struct;

// A row whose signature its own family fixes; call it through a pointer of that type.
typedef void (*zarvo_api_row)(void);

// Turns a list entry into one pointer field. The index is dropped, so a field's place follows from
// the order of the list alone; for the core lists ZARVO_ROW_AT compares the two.
#define ZARVO_API_ROW_FIELD(m_index, m_name) zarvo_api_row m_name;

// Core 1.0: value types, objects, method bindings, memory and printing.
#define ZARVO_CORE_API_1_0_ROWS(X) \
	X(0, zarvo_color_new_rgba) \
	X(1, zarvo_color_new_rgb) \
	X(2, zarvo_color_get_r) \
	X(3, zarvo_color_set_r) \
	X(4, zarvo_color_get_g) \
	X(5, zarvo_color_set_g) \
	X(6, zarvo_color_get_b) \
	X(7, zarvo_color_set_b) \
	X(8, zarvo_color_get_a) \
	X(9, zarvo_color_set_a) \
	X(10, zarvo_color_get_h) \
	X(11, zarvo_color_get_s) \
	X(12, zarvo_color_get_v) \
	X(13, zarvo_color_as_string) \
	X(14, zarvo_color_to_rgba32) \
	X(15, zarvo_color_to_argb32) \
	X(16, zarvo_color_gray) \
	X(17, zarvo_color_inverted) \
	X(18, zarvo_color_contrasted) \
	X(19, zarvo_color_linear_interpolate) \
	X(20, zarvo_color_blend) \
	X(21, zarvo_color_to_html) \
	X(22, zarvo_color_operator_equal) \
	X(23, zarvo_color_operator_less) \
	X(24, zarvo_vector2_new) \
	X(25, zarvo_vector2_as_string) \
	X(26, zarvo_vector2_normalized) \
	X(27, zarvo_vector2_length) \
	X(28, zarvo_vector2_angle) \
	X(29, zarvo_vector2_length_squared) \
	X(30, zarvo_vector2_is_normalized) \
	X(31, zarvo_vector2_distance_to) \
	X(32, zarvo_vector2_distance_squared_to) \
	X(33, zarvo_vector2_angle_to) \
	X(34, zarvo_vector2_angle_to_point) \
	X(35, zarvo_vector2_linear_interpolate) \
	X(36, zarvo_vector2_cubic_interpolate) \
	X(37, zarvo_vector2_rotated) \
	X(38, zarvo_vector2_tangent) \
	X(39, zarvo_vector2_floor) \
	X(40, zarvo_vector2_snapped) \
	X(41, zarvo_vector2_aspect) \
	X(42, zarvo_vector2_dot) \
	X(43, zarvo_vector2_slide) \
	X(44, zarvo_vector2_bounce) \
	X(45, zarvo_vector2_reflect) \
	X(46, zarvo_vector2_abs) \
	X(47, zarvo_vector2_clamped) \
	X(48, zarvo_vector2_operator_add) \
	X(49, zarvo_vector2_operator_subtract) \
	X(50, zarvo_vector2_operator_multiply) \
	X(51, zarvo_vector2_operator_multiply_scalar) \
	X(52, zarvo_vector2_operator_divide) \
	X(53, zarvo_vector2_operator_divide_scalar) \
	X(54, zarvo_vector2_operator_equal) \
	X(55, zarvo_vector2_operator_less) \
	X(56, zarvo_vector2_operator_negate) \
	X(57, zarvo_vector2_set_x) \
	X(58, zarvo_vector2_set_y) \
	X(59, zarvo_vector2_get_x) \
	X(60, zarvo_vector2_get_y) \
	X(61, zarvo_quat_new) \
	X(62, zarvo_quat_new_with_axis_angle) \
	X(63, zarvo_quat_get_x) \
	X(64, zarvo_quat_set_x) \
	X(65, zarvo_quat_get_y) \
	X(66, zarvo_quat_set_y) \
	X(67, zarvo_quat_get_z) \
	X(68, zarvo_quat_set_z) \
	X(69, zarvo_quat_get_w) \
	X(70, zarvo_quat_set_w) \
	X(71, zarvo_quat_as_string) \
	X(72, zarvo_quat_length) \
	X(73, zarvo_quat_length_squared) \
	X(74, zarvo_quat_normalized) \
	X(75, zarvo_quat_is_normalized) \
	X(76, zarvo_quat_inverse) \
	X(77, zarvo_quat_dot) \
	X(78, zarvo_quat_xform) \
	X(79, zarvo_quat_slerp) \
	X(80, zarvo_quat_slerpni) \
	X(81, zarvo_quat_cubic_slerp) \
	X(82, zarvo_quat_operator_multiply_scalar) \
	X(83, zarvo_quat_operator_add) \
	X(84, zarvo_quat_operator_subtract) \
	X(85, zarvo_quat_operator_divide_scalar) \
	X(86, zarvo_quat_operator_equal) \
	X(87, zarvo_quat_operator_negate) \
	X(88, zarvo_basis_new_with_rows) \
	X(89, zarvo_basis_new_with_axis_angle) \
	X(90, zarvo_basis_new_with_euler) \
	X(91, zarvo_basis_as_string) \
	X(92, zarvo_basis_inverse) \
	X(93, zarvo_basis_transposed) \
	X(94, zarvo_basis_orthonormalized) \
	X(95, zarvo_basis_determinant) \
	X(96, zarvo_basis_rotated) \
	X(97, zarvo_basis_scaled) \
	X(98, zarvo_basis_get_scale) \
	X(99, zarvo_basis_get_euler) \
	X(100, zarvo_basis_tdotx) \
	X(101, zarvo_basis_tdoty) \
	X(102, zarvo_basis_tdotz) \
	X(103, zarvo_basis_xform) \
	X(104, zarvo_basis_xform_inv) \
	X(105, zarvo_basis_get_orthogonal_index) \
	X(106, zarvo_basis_new_identity) \
	X(107, zarvo_basis_new_with_quat) \
	X(108, zarvo_basis_get_elements) \
	X(109, zarvo_basis_get_axis) \
	X(110, zarvo_basis_set_axis) \
	X(111, zarvo_basis_get_row) \
	X(112, zarvo_basis_set_row) \
	X(113, zarvo_basis_operator_equal) \
	X(114, zarvo_basis_operator_add) \
	X(115, zarvo_basis_operator_subtract) \
	X(116, zarvo_basis_operator_multiply) \
	X(117, zarvo_basis_operator_multiply_scalar) \
	X(118, zarvo_vector3_new) \
	X(119, zarvo_vector3_as_string) \
	X(120, zarvo_vector3_min_axis) \
	X(121, zarvo_vector3_max_axis) \
	X(122, zarvo_vector3_length) \
	X(123, zarvo_vector3_length_squared) \
	X(124, zarvo_vector3_is_normalized) \
	X(125, zarvo_vector3_normalized) \
	X(126, zarvo_vector3_inverse) \
	X(127, zarvo_vector3_snapped) \
	X(128, zarvo_vector3_rotated) \
	X(129, zarvo_vector3_linear_interpolate) \
	X(130, zarvo_vector3_cubic_interpolate) \
	X(131, zarvo_vector3_dot) \
	X(132, zarvo_vector3_cross) \
	X(133, zarvo_vector3_outer) \
	X(134, zarvo_vector3_to_diagonal_matrix) \
	X(135, zarvo_vector3_abs) \
	X(136, zarvo_vector3_floor) \
	X(137, zarvo_vector3_ceil) \
	X(138, zarvo_vector3_distance_to) \
	X(139, zarvo_vector3_distance_squared_to) \
	X(140, zarvo_vector3_angle_to) \
	X(141, zarvo_vector3_slide) \
	X(142, zarvo_vector3_bounce) \
	X(143, zarvo_vector3_reflect) \
	X(144, zarvo_vector3_operator_add) \
	X(145, zarvo_vector3_operator_subtract) \
	X(146, zarvo_vector3_operator_multiply) \
	X(147, zarvo_vector3_operator_multiply_scalar) \
	X(148, zarvo_vector3_operator_divide) \
	X(149, zarvo_vector3_operator_divide_scalar) \
	X(150, zarvo_vector3_operator_equal) \
	X(151, zarvo_vector3_operator_less) \
	X(152, zarvo_vector3_operator_negate) \
	X(153, zarvo_vector3_set_axis) \
	X(154, zarvo_vector3_get_axis) \
	X(155, zarvo_pool_byte_array_new) \
	X(156, zarvo_pool_byte_array_new_copy) \
	X(157, zarvo_pool_byte_array_new_with_array) \
	X(158, zarvo_pool_byte_array_append) \
	X(159, zarvo_pool_byte_array_append_array) \
	X(160, zarvo_pool_byte_array_insert) \
	X(161, zarvo_pool_byte_array_invert) \
	X(162, zarvo_pool_byte_array_push_back) \
	X(163, zarvo_pool_byte_array_remove) \
	X(164, zarvo_pool_byte_array_resize) \
	X(165, zarvo_pool_byte_array_read) \
	X(166, zarvo_pool_byte_array_write) \
	X(167, zarvo_pool_byte_array_set) \
	X(168, zarvo_pool_byte_array_get) \
	X(169, zarvo_pool_byte_array_size) \
	X(170, zarvo_pool_byte_array_destroy) \
	X(171, zarvo_pool_int_array_new) \
	X(172, zarvo_pool_int_array_new_copy) \
	X(173, zarvo_pool_int_array_new_with_array) \
	X(174, zarvo_pool_int_array_append) \
	X(175, zarvo_pool_int_array_append_array) \
	X(176, zarvo_pool_int_array_insert) \
	X(177, zarvo_pool_int_array_invert) \
	X(178, zarvo_pool_int_array_push_back) \
	X(179, zarvo_pool_int_array_remove) \
	X(180, zarvo_pool_int_array_resize) \
	X(181, zarvo_pool_int_array_read) \
	X(182, zarvo_pool_int_array_write) \
	X(183, zarvo_pool_int_array_set) \
	X(184, zarvo_pool_int_array_get) \
	X(185, zarvo_pool_int_array_size) \
	X(186, zarvo_pool_int_array_destroy) \
	X(187, zarvo_pool_real_array_new) \
	X(188, zarvo_pool_real_array_new_copy) \
	X(189, zarvo_pool_real_array_new_with_array) \
	X(190, zarvo_pool_real_array_append) \
	X(191, zarvo_pool_real_array_append_array) \
	X(192, zarvo_pool_real_array_insert) \
	X(193, zarvo_pool_real_array_invert) \
	X(194, zarvo_pool_real_array_push_back) \
	X(195, zarvo_pool_real_array_remove) \
	X(196, zarvo_pool_real_array_resize) \
	X(197, zarvo_pool_real_array_read) \
	X(198, zarvo_pool_real_array_write) \
	X(199, zarvo_pool_real_array_set) \
	X(200, zarvo_pool_real_array_get) \
	X(201, zarvo_pool_real_array_size) \
	X(202, zarvo_pool_real_array_destroy) \
	X(203, zarvo_pool_string_array_new) \
	X(204, zarvo_pool_string_array_new_copy) \
	X(205, zarvo_pool_string_array_new_with_array) \
	X(206, zarvo_pool_string_array_append) \
	X(207, zarvo_pool_string_array_append_array) \
	X(208, zarvo_pool_string_array_insert) \
	X(209, zarvo_pool_string_array_invert) \
	X(210, zarvo_pool_string_array_push_back) \
	X(211, zarvo_pool_string_array_remove) \
	X(212, zarvo_pool_string_array_resize) \
	X(213, zarvo_pool_string_array_read) \
	X(214, zarvo_pool_string_array_write) \
	X(215, zarvo_pool_string_array_set) \
	X(216, zarvo_pool_string_array_get) \
	X(217, zarvo_pool_string_array_size) \
	X(218, zarvo_pool_string_array_destroy) \
	X(219, zarvo_pool_vector2_array_new) \
	X(220, zarvo_pool_vector2_array_new_copy) \
	X(221, zarvo_pool_vector2_array_new_with_array) \
	X(222, zarvo_pool_vector2_array_append) \
	X(223, zarvo_pool_vector2_array_append_array) \
	X(224, zarvo_pool_vector2_array_insert) \
	X(225, zarvo_pool_vector2_array_invert) \
	X(226, zarvo_pool_vector2_array_push_back) \
	X(227, zarvo_pool_vector2_array_remove) \
	X(228, zarvo_pool_vector2_array_resize) \
	X(229, zarvo_pool_vector2_array_read) \
	X(230, zarvo_pool_vector2_array_write) \
	X(231, zarvo_pool_vector2_array_set) \
	X(232, zarvo_pool_vector2_array_get) \
	X(233, zarvo_pool_vector2_array_size) \
	X(234, zarvo_pool_vector2_array_destroy) \
	X(235, zarvo_pool_vector3_array_new) \
	X(236, zarvo_pool_vector3_array_new_copy) \
	X(237, zarvo_pool_vector3_array_new_with_array) \
	X(238, zarvo_pool_vector3_array_append) \
	X(239, zarvo_pool_vector3_array_append_array) \
	X(240, zarvo_pool_vector3_array_insert) \
	X(241, zarvo_pool_vector3_array_invert) \
	X(242, zarvo_pool_vector3_array_push_back) \
	X(243, zarvo_pool_vector3_array_remove) \
	X(244, zarvo_pool_vector3_array_resize) \
	X(245, zarvo_pool_vector3_array_read) \
	X(246, zarvo_pool_vector3_array_write) \
	X(247, zarvo_pool_vector3_array_set) \
	X(248, zarvo_pool_vector3_array_get) \
	X(249, zarvo_pool_vector3_array_size) \
	X(250, zarvo_pool_vector3_array_destroy) \
	X(251, zarvo_pool_color_array_new) \
	X(252, zarvo_pool_color_array_new_copy) \
	X(253, zarvo_pool_color_array_new_with_array) \
	X(254, zarvo_pool_color_array_append) \
	X(255, zarvo_pool_color_array_append_array) \
	X(256, zarvo_pool_color_array_insert) \
	X(257, zarvo_pool_color_array_invert) \
	X(258, zarvo_pool_color_array_push_back) \
	X(259, zarvo_pool_color_array_remove) \
	X(260, zarvo_pool_color_array_resize) \
	X(261, zarvo_pool_color_array_read) \
	X(262, zarvo_pool_color_array_write) \
	X(263, zarvo_pool_color_array_set) \
	X(264, zarvo_pool_color_array_get) \
	X(265, zarvo_pool_color_array_size) \
	X(266, zarvo_pool_color_array_destroy) \
	X(267, zarvo_pool_byte_array_read_access_copy) \
	X(268, zarvo_pool_byte_array_read_access_data_pointer) \
	X(269, zarvo_pool_byte_array_read_access_operator_assign) \
	X(270, zarvo_pool_byte_array_read_access_destroy) \
	X(271, zarvo_pool_int_array_read_access_copy) \
	X(272, zarvo_pool_int_array_read_access_data_pointer) \
	X(273, zarvo_pool_int_array_read_access_operator_assign) \
	X(274, zarvo_pool_int_array_read_access_destroy) \
	X(275, zarvo_pool_real_array_read_access_copy) \
	X(276, zarvo_pool_real_array_read_access_data_pointer) \
	X(277, zarvo_pool_real_array_read_access_operator_assign) \
	X(278, zarvo_pool_real_array_read_access_destroy) \
	X(279, zarvo_pool_string_array_read_access_copy) \
	X(280, zarvo_pool_string_array_read_access_data_pointer) \
	X(281, zarvo_pool_string_array_read_access_operator_assign) \
	X(282, zarvo_pool_string_array_read_access_destroy) \
	X(283, zarvo_pool_vector2_array_read_access_copy) \
	X(284, zarvo_pool_vector2_array_read_access_data_pointer) \
	X(285, zarvo_pool_vector2_array_read_access_operator_assign) \
	X(286, zarvo_pool_vector2_array_read_access_destroy) \
	X(287, zarvo_pool_vector3_array_read_access_copy) \
	X(288, zarvo_pool_vector3_array_read_access_data_pointer) \
	X(289, zarvo_pool_vector3_array_read_access_operator_assign) \
	X(290, zarvo_pool_vector3_array_read_access_destroy) \
	X(291, zarvo_pool_color_array_read_access_copy) \
	X(292, zarvo_pool_color_array_read_access_data_pointer) \
	X(293, zarvo_pool_color_array_read_access_operator_assign) \
	X(294, zarvo_pool_color_array_read_access_destroy) \
	X(295, zarvo_pool_byte_array_write_access_copy) \
	X(296, zarvo_pool_byte_array_write_access_data_pointer) \
	X(297, zarvo_pool_byte_array_write_access_operator_assign) \
	X(298, zarvo_pool_byte_array_write_access_destroy) \
	X(299, zarvo_pool_int_array_write_access_copy) \
	X(300, zarvo_pool_int_array_write_access_data_pointer) \
	X(301, zarvo_pool_int_array_write_access_operator_assign) \
	X(302, zarvo_pool_int_array_write_access_destroy) \
	X(303, zarvo_pool_real_array_write_access_copy) \
	X(304, zarvo_pool_real_array_write_access_data_pointer) \
	X(305, zarvo_pool_real_array_write_access_operator_assign) \
	X(306, zarvo_pool_real_array_write_access_destroy) \
	X(307, zarvo_pool_string_array_write_access_copy) \
	X(308, zarvo_pool_string_array_write_access_data_pointer) \
	X(309, zarvo_pool_string_array_write_access_operator_assign) \
	X(310, zarvo_pool_string_array_write_access_destroy) \
	X(311, zarvo_pool_vector2_array_write_access_copy) \
	X(312, zarvo_pool_vector2_array_write_access_data_pointer) \
	X(313, zarvo_pool_vector2_array_write_access_operator_assign) \
	X(314, zarvo_pool_vector2_array_write_access_destroy) \
	X(315, zarvo_pool_vector3_array_write_access_copy) \
	X(316, zarvo_pool_vector3_array_write_access_data_pointer) \
	X(317, zarvo_pool_vector3_array_write_access_operator_assign) \
	X(318, zarvo_pool_vector3_array_write_access_destroy) \
	X(319, zarvo_pool_color_array_write_access_copy) \
	X(320, zarvo_pool_color_array_write_access_data_pointer) \
	X(321, zarvo_pool_color_array_write_access_operator_assign) \
	X(322, zarvo_pool_color_array_write_access_destroy) \
	X(323, zarvo_array_new) \
	X(324, zarvo_array_new_copy) \
	X(325, zarvo_array_new_pool_color_array) \
	X(326, zarvo_array_new_pool_vector3_array) \
	X(327, zarvo_array_new_pool_vector2_array) \
	X(328, zarvo_array_new_pool_string_array) \
	X(329, zarvo_array_new_pool_real_array) \
	X(330, zarvo_array_new_pool_int_array) \
	X(331, zarvo_array_new_pool_byte_array) \
	X(332, zarvo_array_set) \
	X(333, zarvo_array_get) \
	X(334, zarvo_array_operator_index) \
	X(335, zarvo_array_operator_index_const) \
	X(336, zarvo_array_append) \
	X(337, zarvo_array_clear) \
	X(338, zarvo_array_count) \
	X(339, zarvo_array_empty) \
	X(340, zarvo_array_erase) \
	X(341, zarvo_array_front) \
	X(342, zarvo_array_back) \
	X(343, zarvo_array_find) \
	X(344, zarvo_array_find_last) \
	X(345, zarvo_array_has) \
	X(346, zarvo_array_hash) \
	X(347, zarvo_array_insert) \
	X(348, zarvo_array_invert) \
	X(349, zarvo_array_pop_back) \
	X(350, zarvo_array_pop_front) \
	X(351, zarvo_array_push_back) \
	X(352, zarvo_array_push_front) \
	X(353, zarvo_array_remove) \
	X(354, zarvo_array_resize) \
	X(355, zarvo_array_rfind) \
	X(356, zarvo_array_size) \
	X(357, zarvo_array_sort) \
	X(358, zarvo_array_sort_custom) \
	X(359, zarvo_array_bsearch) \
	X(360, zarvo_array_bsearch_custom) \
	X(361, zarvo_array_destroy) \
	X(362, zarvo_dictionary_new) \
	X(363, zarvo_dictionary_new_copy) \
	X(364, zarvo_dictionary_destroy) \
	X(365, zarvo_dictionary_size) \
	X(366, zarvo_dictionary_empty) \
	X(367, zarvo_dictionary_clear) \
	X(368, zarvo_dictionary_has) \
	X(369, zarvo_dictionary_has_all) \
	X(370, zarvo_dictionary_erase) \
	X(371, zarvo_dictionary_hash) \
	X(372, zarvo_dictionary_keys) \
	X(373, zarvo_dictionary_values) \
	X(374, zarvo_dictionary_get) \
	X(375, zarvo_dictionary_set) \
	X(376, zarvo_dictionary_operator_index) \
	X(377, zarvo_dictionary_operator_index_const) \
	X(378, zarvo_dictionary_next) \
	X(379, zarvo_dictionary_operator_equal) \
	X(380, zarvo_dictionary_to_json) \
	X(381, zarvo_node_path_new) \
	X(382, zarvo_node_path_new_copy) \
	X(383, zarvo_node_path_destroy) \
	X(384, zarvo_node_path_as_string) \
	X(385, zarvo_node_path_is_absolute) \
	X(386, zarvo_node_path_get_name_count) \
	X(387, zarvo_node_path_get_name) \
	X(388, zarvo_node_path_get_subname_count) \
	X(389, zarvo_node_path_get_subname) \
	X(390, zarvo_node_path_get_concatenated_subnames) \
	X(391, zarvo_node_path_is_empty) \
	X(392, zarvo_node_path_operator_equal) \
	X(393, zarvo_plane_new_with_reals) \
	X(394, zarvo_plane_new_with_vectors) \
	X(395, zarvo_plane_new_with_normal) \
	X(396, zarvo_plane_as_string) \
	X(397, zarvo_plane_normalized) \
	X(398, zarvo_plane_center) \
	X(399, zarvo_plane_get_any_point) \
	X(400, zarvo_plane_is_point_over) \
	X(401, zarvo_plane_distance_to) \
	X(402, zarvo_plane_has_point) \
	X(403, zarvo_plane_project) \
	X(404, zarvo_plane_intersect_3) \
	X(405, zarvo_plane_intersects_ray) \
	X(406, zarvo_plane_intersects_segment) \
	X(407, zarvo_plane_operator_negate) \
	X(408, zarvo_plane_operator_equal) \
	X(409, zarvo_plane_set_normal) \
	X(410, zarvo_plane_get_normal) \
	X(411, zarvo_plane_get_d) \
	X(412, zarvo_plane_set_d) \
	X(413, zarvo_rect2_new_with_position_and_size) \
	X(414, zarvo_rect2_new) \
	X(415, zarvo_rect2_as_string) \
	X(416, zarvo_rect2_get_area) \
	X(417, zarvo_rect2_intersects) \
	X(418, zarvo_rect2_encloses) \
	X(419, zarvo_rect2_has_no_area) \
	X(420, zarvo_rect2_clip) \
	X(421, zarvo_rect2_merge) \
	X(422, zarvo_rect2_has_point) \
	X(423, zarvo_rect2_grow) \
	X(424, zarvo_rect2_expand) \
	X(425, zarvo_rect2_operator_equal) \
	X(426, zarvo_rect2_get_position) \
	X(427, zarvo_rect2_get_size) \
	X(428, zarvo_rect2_set_position) \
	X(429, zarvo_rect2_set_size) \
	X(430, zarvo_aabb_new) \
	X(431, zarvo_aabb_get_position) \
	X(432, zarvo_aabb_set_position) \
	X(433, zarvo_aabb_get_size) \
	X(434, zarvo_aabb_set_size) \
	X(435, zarvo_aabb_as_string) \
	X(436, zarvo_aabb_get_area) \
	X(437, zarvo_aabb_has_no_area) \
	X(438, zarvo_aabb_has_no_surface) \
	X(439, zarvo_aabb_intersects) \
	X(440, zarvo_aabb_encloses) \
	X(441, zarvo_aabb_merge) \
	X(442, zarvo_aabb_intersection) \
	X(443, zarvo_aabb_intersects_plane) \
	X(444, zarvo_aabb_intersects_segment) \
	X(445, zarvo_aabb_has_point) \
	X(446, zarvo_aabb_get_support) \
	X(447, zarvo_aabb_get_longest_axis) \
	X(448, zarvo_aabb_get_longest_axis_index) \
	X(449, zarvo_aabb_get_longest_axis_size) \
	X(450, zarvo_aabb_get_shortest_axis) \
	X(451, zarvo_aabb_get_shortest_axis_index) \
	X(452, zarvo_aabb_get_shortest_axis_size) \
	X(453, zarvo_aabb_expand) \
	X(454, zarvo_aabb_grow) \
	X(455, zarvo_aabb_get_endpoint) \
	X(456, zarvo_aabb_operator_equal) \
	X(457, zarvo_rid_new) \
	X(458, zarvo_rid_get_id) \
	X(459, zarvo_rid_new_with_resource) \
	X(460, zarvo_rid_operator_equal) \
	X(461, zarvo_rid_operator_less) \
	X(462, zarvo_transform_new_with_axis_origin) \
	X(463, zarvo_transform_new) \
	X(464, zarvo_transform_get_basis) \
	X(465, zarvo_transform_set_basis) \
	X(466, zarvo_transform_get_origin) \
	X(467, zarvo_transform_set_origin) \
	X(468, zarvo_transform_as_string) \
	X(469, zarvo_transform_inverse) \
	X(470, zarvo_transform_affine_inverse) \
	X(471, zarvo_transform_orthonormalized) \
	X(472, zarvo_transform_rotated) \
	X(473, zarvo_transform_scaled) \
	X(474, zarvo_transform_translated) \
	X(475, zarvo_transform_looking_at) \
	X(476, zarvo_transform_xform_plane) \
	X(477, zarvo_transform_xform_inv_plane) \
	X(478, zarvo_transform_new_identity) \
	X(479, zarvo_transform_operator_equal) \
	X(480, zarvo_transform_operator_multiply) \
	X(481, zarvo_transform_xform_vector3) \
	X(482, zarvo_transform_xform_inv_vector3) \
	X(483, zarvo_transform_xform_aabb) \
	X(484, zarvo_transform_xform_inv_aabb) \
	X(485, zarvo_transform2d_new) \
	X(486, zarvo_transform2d_new_with_axis_origin) \
	X(487, zarvo_transform2d_as_string) \
	X(488, zarvo_transform2d_inverse) \
	X(489, zarvo_transform2d_affine_inverse) \
	X(490, zarvo_transform2d_get_rotation) \
	X(491, zarvo_transform2d_get_origin) \
	X(492, zarvo_transform2d_get_scale) \
	X(493, zarvo_transform2d_orthonormalized) \
	X(494, zarvo_transform2d_rotated) \
	X(495, zarvo_transform2d_scaled) \
	X(496, zarvo_transform2d_translated) \
	X(497, zarvo_transform2d_xform_vector2) \
	X(498, zarvo_transform2d_xform_inv_vector2) \
	X(499, zarvo_transform2d_basis_xform_vector2) \
	X(500, zarvo_transform2d_basis_xform_inv_vector2) \
	X(501, zarvo_transform2d_interpolate_with) \
	X(502, zarvo_transform2d_operator_equal) \
	X(503, zarvo_transform2d_operator_multiply) \
	X(504, zarvo_transform2d_new_identity) \
	X(505, zarvo_transform2d_xform_rect2) \
	X(506, zarvo_transform2d_xform_inv_rect2) \
	X(507, zarvo_variant_get_type) \
	X(508, zarvo_variant_new_copy) \
	X(509, zarvo_variant_new_nil) \
	X(510, zarvo_variant_new_bool) \
	X(511, zarvo_variant_new_uint) \
	X(512, zarvo_variant_new_int) \
	X(513, zarvo_variant_new_real) \
	X(514, zarvo_variant_new_string) \
	X(515, zarvo_variant_new_vector2) \
	X(516, zarvo_variant_new_rect2) \
	X(517, zarvo_variant_new_vector3) \
	X(518, zarvo_variant_new_transform2d) \
	X(519, zarvo_variant_new_plane) \
	X(520, zarvo_variant_new_quat) \
	X(521, zarvo_variant_new_aabb) \
	X(522, zarvo_variant_new_basis) \
	X(523, zarvo_variant_new_transform) \
	X(524, zarvo_variant_new_color) \
	X(525, zarvo_variant_new_node_path) \
	X(526, zarvo_variant_new_rid) \
	X(527, zarvo_variant_new_object) \
	X(528, zarvo_variant_new_dictionary) \
	X(529, zarvo_variant_new_array) \
	X(530, zarvo_variant_new_pool_byte_array) \
	X(531, zarvo_variant_new_pool_int_array) \
	X(532, zarvo_variant_new_pool_real_array) \
	X(533, zarvo_variant_new_pool_string_array) \
	X(534, zarvo_variant_new_pool_vector2_array) \
	X(535, zarvo_variant_new_pool_vector3_array) \
	X(536, zarvo_variant_new_pool_color_array) \
	X(537, zarvo_variant_as_bool) \
	X(538, zarvo_variant_as_uint) \
	X(539, zarvo_variant_as_int) \
	X(540, zarvo_variant_as_real) \
	X(541, zarvo_variant_as_string) \
	X(542, zarvo_variant_as_vector2) \
	X(543, zarvo_variant_as_rect2) \
	X(544, zarvo_variant_as_vector3) \
	X(545, zarvo_variant_as_transform2d) \
	X(546, zarvo_variant_as_plane) \
	X(547, zarvo_variant_as_quat) \
	X(548, zarvo_variant_as_aabb) \
	X(549, zarvo_variant_as_basis) \
	X(550, zarvo_variant_as_transform) \
	X(551, zarvo_variant_as_color) \
	X(552, zarvo_variant_as_node_path) \
	X(553, zarvo_variant_as_rid) \
	X(554, zarvo_variant_as_object) \
	X(555, zarvo_variant_as_dictionary) \
	X(556, zarvo_variant_as_array) \
	X(557, zarvo_variant_as_pool_byte_array) \
	X(558, zarvo_variant_as_pool_int_array) \
	X(559, zarvo_variant_as_pool_real_array) \
	X(560, zarvo_variant_as_pool_string_array) \
	X(561, zarvo_variant_as_pool_vector2_array) \
	X(562, zarvo_variant_as_pool_vector3_array) \
	X(563, zarvo_variant_as_pool_color_array) \
	X(564, zarvo_variant_call) \
	X(565, zarvo_variant_has_method) \
	X(566, zarvo_variant_operator_equal) \
	X(567, zarvo_variant_operator_less) \
	X(568, zarvo_variant_hash_compare) \
	X(569, zarvo_variant_booleanize) \
	X(570, zarvo_variant_destroy) \
	X(571, zarvo_char_string_length) \
	X(572, zarvo_char_string_get_data) \
	X(573, zarvo_char_string_destroy) \
	X(574, zarvo_string_new) \
	X(575, zarvo_string_new_copy) \
	X(576, zarvo_string_new_with_wide_string) \
	X(577, zarvo_string_operator_index) \
	X(578, zarvo_string_operator_index_const) \
	X(579, zarvo_string_wide_str) \
	X(580, zarvo_string_operator_equal) \
	X(581, zarvo_string_operator_less) \
	X(582, zarvo_string_operator_plus) \
	X(583, zarvo_string_length) \
	X(584, zarvo_string_casecmp_to) \
	X(585, zarvo_string_nocasecmp_to) \
	X(586, zarvo_string_naturalnocasecmp_to) \
	X(587, zarvo_string_begins_with) \
	X(588, zarvo_string_begins_with_char_array) \
	X(589, zarvo_string_bigrams) \
	X(590, zarvo_string_from_char) \
	X(591, zarvo_string_ends_with) \
	X(592, zarvo_string_find) \
	X(593, zarvo_string_find_from) \
	X(594, zarvo_string_find_any) \
	X(595, zarvo_string_find_any_from) \
	X(596, zarvo_string_find_any_from_with_key) \
	X(597, zarvo_string_findn) \
	X(598, zarvo_string_findn_from) \
	X(599, zarvo_string_find_last) \
	X(600, zarvo_string_format) \
	X(601, zarvo_string_format_with_placeholder) \
	X(602, zarvo_string_hex_encode_buffer) \
	X(603, zarvo_string_hex_to_int) \
	X(604, zarvo_string_hex_to_int_with_prefix) \
	X(605, zarvo_string_insert) \
	X(606, zarvo_string_is_numeric) \
	X(607, zarvo_string_is_subsequence_of) \
	X(608, zarvo_string_is_subsequence_ofi) \
	X(609, zarvo_string_pad_left) \
	X(610, zarvo_string_pad_left_with_character) \
	X(611, zarvo_string_match) \
	X(612, zarvo_string_matchn) \
	X(613, zarvo_string_md5) \
	X(614, zarvo_string_num) \
	X(615, zarvo_string_num_int64) \
	X(616, zarvo_string_num_int64_capitalized) \
	X(617, zarvo_string_from_real) \
	X(618, zarvo_string_num_scientific) \
	X(619, zarvo_string_num_with_decimals) \
	X(620, zarvo_string_pad_decimals) \
	X(621, zarvo_string_pad_zeros) \
	X(622, zarvo_string_replace_first) \
	X(623, zarvo_string_replace) \
	X(624, zarvo_string_replacen) \
	X(625, zarvo_string_rfind) \
	X(626, zarvo_string_rfindn) \
	X(627, zarvo_string_rfind_from) \
	X(628, zarvo_string_rfindn_from) \
	X(629, zarvo_string_pad_right) \
	X(630, zarvo_string_pad_right_with_character) \
	X(631, zarvo_string_similarity) \
	X(632, zarvo_string_sprintf) \
	X(633, zarvo_string_substr) \
	X(634, zarvo_string_to_double) \
	X(635, zarvo_string_to_float) \
	X(636, zarvo_string_to_int) \
	X(637, zarvo_string_camel_to_snake_case) \
	X(638, zarvo_string_camel_to_snake_case_lowercased) \
	X(639, zarvo_string_capitalize) \
	X(640, zarvo_string_chars_to_double) \
	X(641, zarvo_string_chars_to_int) \
	X(642, zarvo_string_wide_chars_to_int) \
	X(643, zarvo_string_chars_to_int_with_length) \
	X(644, zarvo_string_wide_chars_to_int_with_length) \
	X(645, zarvo_string_hex_to_int64) \
	X(646, zarvo_string_hex_to_int64_with_prefix) \
	X(647, zarvo_string_to_int64) \
	X(648, zarvo_string_wide_chars_to_double) \
	X(649, zarvo_string_get_slice_count) \
	X(650, zarvo_string_get_slice) \
	X(651, zarvo_string_get_slice_by_char) \
	X(652, zarvo_string_split) \
	X(653, zarvo_string_split_allow_empty) \
	X(654, zarvo_string_split_floats) \
	X(655, zarvo_string_split_floats_allow_empty) \
	X(656, zarvo_string_split_floats_multi) \
	X(657, zarvo_string_split_floats_multi_allow_empty) \
	X(658, zarvo_string_split_ints) \
	X(659, zarvo_string_split_ints_allow_empty) \
	X(660, zarvo_string_split_ints_multi) \
	X(661, zarvo_string_split_ints_multi_allow_empty) \
	X(662, zarvo_string_split_spaces) \
	X(663, zarvo_string_char_lowercase) \
	X(664, zarvo_string_char_uppercase) \
	X(665, zarvo_string_to_lower) \
	X(666, zarvo_string_to_upper) \
	X(667, zarvo_string_get_basename) \
	X(668, zarvo_string_get_extension) \
	X(669, zarvo_string_left) \
	X(670, zarvo_string_ord_at) \
	X(671, zarvo_string_plus_file) \
	X(672, zarvo_string_right) \
	X(673, zarvo_string_strip_edges) \
	X(674, zarvo_string_strip_escapes) \
	X(675, zarvo_string_erase) \
	X(676, zarvo_string_ascii) \
	X(677, zarvo_string_ascii_extended) \
	X(678, zarvo_string_utf8) \
	X(679, zarvo_string_parse_utf8) \
	X(680, zarvo_string_parse_utf8_with_length) \
	X(681, zarvo_string_from_utf8) \
	X(682, zarvo_string_from_utf8_with_length) \
	X(683, zarvo_string_hash) \
	X(684, zarvo_string_hash64) \
	X(685, zarvo_string_hash_chars) \
	X(686, zarvo_string_hash_chars_with_length) \
	X(687, zarvo_string_hash_wide_chars) \
	X(688, zarvo_string_hash_wide_chars_with_length) \
	X(689, zarvo_string_md5_buffer) \
	X(690, zarvo_string_md5_text) \
	X(691, zarvo_string_sha256_buffer) \
	X(692, zarvo_string_sha256_text) \
	X(693, zarvo_string_empty) \
	X(694, zarvo_string_get_base_dir) \
	X(695, zarvo_string_get_file) \
	X(696, zarvo_string_humanize_size) \
	X(697, zarvo_string_is_abs_path) \
	X(698, zarvo_string_is_rel_path) \
	X(699, zarvo_string_is_resource_file) \
	X(700, zarvo_string_path_to) \
	X(701, zarvo_string_path_to_file) \
	X(702, zarvo_string_simplify_path) \
	X(703, zarvo_string_c_escape) \
	X(704, zarvo_string_c_escape_multiline) \
	X(705, zarvo_string_c_unescape) \
	X(706, zarvo_string_http_escape) \
	X(707, zarvo_string_http_unescape) \
	X(708, zarvo_string_json_escape) \
	X(709, zarvo_string_word_wrap) \
	X(710, zarvo_string_xml_escape) \
	X(711, zarvo_string_xml_escape_with_quotes) \
	X(712, zarvo_string_xml_unescape) \
	X(713, zarvo_string_percent_decode) \
	X(714, zarvo_string_percent_encode) \
	X(715, zarvo_string_is_valid_float) \
	X(716, zarvo_string_is_valid_hex_number) \
	X(717, zarvo_string_is_valid_html_color) \
	X(718, zarvo_string_is_valid_identifier) \
	X(719, zarvo_string_is_valid_integer) \
	X(720, zarvo_string_is_valid_ip_address) \
	X(721, zarvo_string_destroy) \
	X(722, zarvo_string_name_new) \
	X(723, zarvo_string_name_new_from_chars) \
	X(724, zarvo_string_name_get_name) \
	X(725, zarvo_string_name_get_hash) \
	X(726, zarvo_string_name_get_unique_pointer) \
	X(727, zarvo_string_name_operator_equal) \
	X(728, zarvo_string_name_operator_less) \
	X(729, zarvo_string_name_destroy) \
	X(730, zarvo_object_destroy) \
	X(731, zarvo_global_get_singleton) \
	X(732, zarvo_method_bind_get_method) \
	X(733, zarvo_method_bind_ptrcall) \
	X(734, zarvo_method_bind_call) \
	X(735, zarvo_get_class_constructor) \
	X(736, zarvo_get_global_constants) \
	X(737, zarvo_register_native_call_type) \
	X(738, zarvo_alloc) \
	X(739, zarvo_realloc) \
	X(740, zarvo_free) \
	X(741, zarvo_print_error) \
	X(742, zarvo_print_warning) \
	X(743, zarvo_print)

// Core 1.1: the rows version 1.1 added, reached through core 1.0's next.
#define ZARVO_CORE_API_1_1_ROWS(X) \
	X(0, zarvo_color_to_abgr32) \
	X(1, zarvo_color_to_abgr64) \
	X(2, zarvo_color_to_argb64) \
	X(3, zarvo_color_to_rgba64) \
	X(4, zarvo_color_darkened) \
	X(5, zarvo_color_from_hsv) \
	X(6, zarvo_color_lightened) \
	X(7, zarvo_array_duplicate) \
	X(8, zarvo_array_max) \
	X(9, zarvo_array_min) \
	X(10, zarvo_array_shuffle) \
	X(11, zarvo_basis_slerp) \
	X(12, zarvo_dictionary_get_with_default) \
	X(13, zarvo_dictionary_erase_with_return) \
	X(14, zarvo_node_path_get_as_property_path) \
	X(15, zarvo_quat_set_axis_angle) \
	X(16, zarvo_rect2_grow_individual) \
	X(17, zarvo_rect2_grow_margin) \
	X(18, zarvo_rect2_abs) \
	X(19, zarvo_string_dedent) \
	X(20, zarvo_string_trim_prefix) \
	X(21, zarvo_string_trim_suffix) \
	X(22, zarvo_string_rstrip) \
	X(23, zarvo_string_rsplit) \
	X(24, zarvo_basis_get_quat) \
	X(25, zarvo_basis_set_quat) \
	X(26, zarvo_basis_set_axis_angle_scale) \
	X(27, zarvo_basis_set_euler_scale) \
	X(28, zarvo_basis_set_quat_scale) \
	X(29, zarvo_is_instance_valid) \
	X(30, zarvo_quat_new_with_basis) \
	X(31, zarvo_quat_new_with_euler) \
	X(32, zarvo_transform_new_with_quat) \
	X(33, zarvo_variant_get_operator_name) \
	X(34, zarvo_variant_evaluate)

// Core 1.2: the rows version 1.2 added, reached through core 1.1's next.
#define ZARVO_CORE_API_1_2_ROWS(X) \
	X(0, zarvo_dictionary_duplicate) \
	X(1, zarvo_vector3_move_toward) \
	X(2, zarvo_vector2_move_toward) \
	X(3, zarvo_string_count) \
	X(4, zarvo_string_countn) \
	X(5, zarvo_vector3_direction_to) \
	X(6, zarvo_vector2_direction_to) \
	X(7, zarvo_array_slice) \
	X(8, zarvo_pool_byte_array_empty) \
	X(9, zarvo_pool_int_array_empty) \
	X(10, zarvo_pool_real_array_empty) \
	X(11, zarvo_pool_string_array_empty) \
	X(12, zarvo_pool_vector2_array_empty) \
	X(13, zarvo_pool_vector3_array_empty) \
	X(14, zarvo_pool_color_array_empty) \
	X(15, zarvo_get_class_tag) \
	X(16, zarvo_object_cast_to) \
	X(17, zarvo_object_get_instance_from_id)

// ---- Native script records ----
// What a library hands over while it registers its script classes. Texts and values
// inside records are the engine's records as bytes: some lie at offsets that are not
// multiples of 8, so they are byte arrays here and copied in and out with memcpy.

// One function of a class with the library's data for it. free_func, when not null, gets
// method_data once, when the engine discards the record.
#define ZARVO_NATIVESCRIPT_FUNCTION_RECORD(m_name, m_function) \
	typedef struct m_name { \
		m_function; \
		void *method_data; \
		void (*free_func)(void *); \
	} m_name
// The commas of the parameter list stand inside parentheses, so the preprocessor takes the whole
// pointer declaration as one macro argument. It becomes the first field, before method_data and
// free_func.
ZARVO_NATIVESCRIPT_FUNCTION_RECORD(zarvo_instance_create_func, void *(*create_func)(zarvo_object *, void *));
// Takes one pointer more than create_func and returns nothing, so the two records are not
// interchangeable although both are three words long.
ZARVO_NATIVESCRIPT_FUNCTION_RECORD(zarvo_instance_destroy_func, void (*destroy_func)(zarvo_object *, void *, void *));
// The int and the array of zarvo_variant addresses carry the arguments of the call. The result is
// 24 bytes by value, so it goes through the caller's result location and not through a register.
ZARVO_NATIVESCRIPT_FUNCTION_RECORD(zarvo_instance_method,
		zarvo_variant (*method)(zarvo_object *, void *, void *, int, zarvo_variant **));
// Gets the value by address and returns nothing, so it has no way to report a value it cannot
// take.
ZARVO_NATIVESCRIPT_FUNCTION_RECORD(zarvo_property_set_func, void (*set_func)(zarvo_object *, void *, void *, zarvo_variant *));
// Returns the value itself, unlike get_prop of a plug-in script instance, which writes it through
// a pointer and returns a flag.
ZARVO_NATIVESCRIPT_FUNCTION_RECORD(zarvo_property_get_func, zarvo_variant (*get_func)(zarvo_object *, void *, void *));

// Only one number, but a structure of its own, so the compiler keeps it apart from other integers
// in the method row, where it is passed by value.
typedef struct zarvo_nativescript_method_options {
	int32_t rpc_type; // the remote-call mode
} zarvo_nativescript_method_options;

// Laid out without gaps: rset_type at 0, type at 4, hint at 8, hint_string at 12, usage at 20 and
// default_value at 24, 48 bytes in all.
typedef struct zarvo_nativescript_property_options {
	int32_t rset_type;
	int32_t type;
	int32_t hint;
	// A real zarvo_string needs a multiple of 8 and would move from 12 to 16, shifting what
	// follows. As bytes it stays, but a cast pointer to it would be misaligned.
	uint8_t hint_string[8]; // a zarvo_string
	uint32_t usage;
	// 24 is a multiple of 8, but the structure as a whole is aligned to 4 only, so the address may
	// still not suit a zarvo_variant.
	uint8_t default_value[24]; // a zarvo_variant
} zarvo_nativescript_property_options;

// 8 + 4 + 4 + 8 + 4 + 24 = 52 bytes with alignment 4. In an array the second element starts at 52,
// so there even its first field is not on a multiple of 8.
typedef struct zarvo_nativescript_signal_argument {
	uint8_t name[8]; // a zarvo_string
	int32_t type;
	int32_t hint;
	// At 16 within its element, and so at 52 + 16 = 68 for the second element of an array.
	uint8_t hint_string[8]; // a zarvo_string
	uint32_t usage;
	// At 28, directly after usage. Whether it counts depends on the argument's place in the list:
	// see num_default_args in the signal record.
	uint8_t default_value[24]; // a zarvo_variant
} zarvo_nativescript_signal_argument;

// Unlike its arguments this record has natural alignment: name at 0, num_args at 8, args at 16
// after 4 bytes of padding, num_default_args at 24.
typedef struct zarvo_nativescript_signal_record {
	zarvo_string name;
	// The number of elements at args, which lie 52 bytes apart.
	int32_t num_args;
	// The arguments are not part of the record; they stay in the library's memory and have to be
	// there while the record is read.
	const zarvo_nativescript_signal_argument *args;
	// The first num_default_args arguments also give their default values.
	int32_t num_default_args;
} zarvo_nativescript_signal_record;

// Natural alignment leaves no gaps here, 8 + 4 + 4 + 8 = 24, so real zarvo_string fields can be
// used. Unlike a signal argument it has no usage and no default value.
typedef struct zarvo_nativescript_method_argument {
	zarvo_string name;
	int32_t type;
	int32_t hint;
	// At 16, a multiple of 8, hence the record type and not a byte array.
	zarvo_string hint_string;
} zarvo_nativescript_method_argument;

// Six pointers, 48 bytes, passed by value to the register row. The functions manage binding data:
// a pointer of the library's that goes with an engine object.
typedef struct zarvo_nativescript_binding_functions {
	// Its result is the p_binding that the three functions below get for that object.
	void *(*alloc_instance_binding_data)(void *p_data, const void *p_global_type_tag, zarvo_object *p_object);
	// The counterpart of the allocation: the binding comes back here to be freed, together with
	// p_data but without the object.
	void (*free_instance_binding_data)(void *p_data, void *p_binding);
	// Gets the binding and the object but not p_data, so whatever it needs from there has to be
	// reachable through the binding.
	void (*refcount_incremented_instance_binding)(void *p_binding, zarvo_object *p_object);
	// Answers with one byte; a library that declares the result as int would leave its meaning to
	// the unused bits of the register.
	zarvo_bool (*refcount_decremented_instance_binding)(void *p_binding, zarvo_object *p_object);
	// The library's own pointer, for the p_data parameters of these functions.
	void *data;
	void (*free_func)(void *p_data);
} zarvo_nativescript_binding_functions;

// The signatures of the native script rows, for calling them through the tables.
typedef void (*zarvo_nativescript_register_class_row)(void *p_handle, const char *p_name, const char *p_base,
		zarvo_instance_create_func p_create, zarvo_instance_destroy_func p_destroy);
// Both records go by value, 4 and 24 bytes, so a library can build them on its stack. The class is
// named by text, as in the row that registers it.
typedef void (*zarvo_nativescript_register_method_row)(void *p_handle, const char *p_class, const char *p_method,
		zarvo_nativescript_method_options p_options, zarvo_instance_method p_method_record);
// The options go by address here, while the setter and getter records go by value, 24 bytes each.
typedef void (*zarvo_nativescript_register_property_row)(void *p_handle, const char *p_class, const char *p_path,
		const zarvo_nativescript_property_options *p_options, zarvo_property_set_func p_set, zarvo_property_get_func p_get);
// One record describes the whole signal; its args pointer leads to the argument list.
typedef void (*zarvo_nativescript_register_signal_row)(void *p_handle, const char *p_class,
		const zarvo_nativescript_signal_record *p_signal);
// Needs no handle and no class name: the object alone leads to the data.
typedef void *(*zarvo_nativescript_get_userdata_row)(const zarvo_object *p_object);
// p_args must hold p_count records of 24 bytes; a count that is too large would be read past the
// end of the array.
typedef void (*zarvo_nativescript_set_method_argument_information_row)(void *p_handle, const char *p_class,
		const char *p_method, int p_count, const zarvo_nativescript_method_argument *p_args);
// p_doc goes by value, which means its 8-byte handle and not the text itself.
typedef void (*zarvo_nativescript_set_class_documentation_row)(void *p_handle, const char *p_class, zarvo_string p_doc);
// One signature for three rows, the documentation of methods, of properties and of signals.
// p_member names the member, and the row that is called decides which kind it is.
typedef void (*zarvo_nativescript_set_member_documentation_row)(void *p_handle, const char *p_class,
		const char *p_member, zarvo_string p_doc);
// Finds its class through an index and a name, whereas set_type_tag below takes a library handle.
typedef void (*zarvo_nativescript_set_global_type_tag_row)(int p_idx, const char *p_name, const void *p_tag);
// Asks with the same index and name under which the tag was set.
typedef const void *(*zarvo_nativescript_get_global_type_tag_row)(int p_idx, const char *p_name);
// Sets a tag by class name; the getter below starts from an object instead, so code that holds
// just an object can ask for its tag.
typedef void (*zarvo_nativescript_set_type_tag_row)(void *p_handle, const char *p_class, const void *p_tag);
typedef const void *(*zarvo_nativescript_get_type_tag_row)(const zarvo_object *p_object);
// Takes the 48-byte record by value and returns an int, the type of the index that the two rows
// below take.
typedef int (*zarvo_nativescript_register_binding_functions_row)(zarvo_nativescript_binding_functions p_functions);
typedef void (*zarvo_nativescript_unregister_binding_functions_row)(int p_idx);
// Needs the index as well as the object, since binding data belongs to the pair and not to the
// object alone.
typedef void *(*zarvo_nativescript_get_instance_binding_data_row)(int p_idx, zarvo_object *p_object);
// The time is a plain 64-bit count; the type does not say its unit.
typedef void (*zarvo_nativescript_profiling_add_data_row)(const char *p_signature, uint64_t p_time);

// Native script registration 1.0.
#define ZARVO_NATIVESCRIPT_API_1_0_ROWS(X) \
	X(0, zarvo_nativescript_register_class) \
	X(1, zarvo_nativescript_register_tool_class) \
	X(2, zarvo_nativescript_register_method) \
	X(3, zarvo_nativescript_register_property) \
	X(4, zarvo_nativescript_register_signal) \
	X(5, zarvo_nativescript_get_userdata)

// Native script registration 1.1: descriptions, type tags, binding data, profiling.
#define ZARVO_NATIVESCRIPT_API_1_1_ROWS(X) \
	X(0, zarvo_nativescript_set_method_argument_information) \
	X(1, zarvo_nativescript_set_class_documentation) \
	X(2, zarvo_nativescript_set_method_documentation) \
	X(3, zarvo_nativescript_set_property_documentation) \
	X(4, zarvo_nativescript_set_signal_documentation) \
	X(5, zarvo_nativescript_set_global_type_tag) \
	X(6, zarvo_nativescript_get_global_type_tag) \
	X(7, zarvo_nativescript_set_type_tag) \
	X(8, zarvo_nativescript_get_type_tag) \
	X(9, zarvo_nativescript_register_binding_functions) \
	X(10, zarvo_nativescript_unregister_binding_functions) \
	X(11, zarvo_nativescript_get_instance_binding_data) \
	X(12, zarvo_nativescript_profiling_add_data)

// ---- Plug-in script language records ----
// A library that adds a whole script language fills one language descriptor and hands it
// to the plug-in script row. The engine copies the descriptor; the texts, text lists and
// functions it points to must stay valid while the language exists. Language, script and
// instance data are the library's own pointers, handed back unchanged.

// What a script's init hands back: the script data and five engine values the engine
// releases after reading (a name, a dictionary and three arrays of dictionaries). The
// value fields have alignment 1, so every field after is_tool is unaligned.
typedef struct zarvo_pluginscript_script_manifest {
	// The script data. It goes to the script's finish and to init for each new instance, so it has
	// to live until that finish.
	void *data;
	// Keeps its 8 bytes although nothing reads it as a name; they hold is_tool at 16. The engine
	// still releases the value, so it must be a proper one.
	uint8_t name[8]; // a zarvo_string_name, not used
	// One byte at 16. The next field follows at 17 without padding, because byte arrays need no
	// alignment.
	zarvo_bool is_tool;
	// At 17, so it has to be written with memcpy; a pointer cast to zarvo_string_name would be
	// misaligned.
	uint8_t base[8]; // a zarvo_string_name: empty, a class name or a script path
	// At 25. It is among the values the engine releases, so it must hold a proper dictionary even
	// though its contents are not used.
	uint8_t member_lines[8]; // a zarvo_dictionary, not used
	// At 33; the two arrays after it follow at steps of 8, 41 and 49.
	uint8_t methods[8]; // a zarvo_array of method dictionaries (may carry "rpc_mode")
	uint8_t signals[8]; // a zarvo_array of signal dictionaries
	// Ends at 57. Seven bytes of padding bring the size to 64, since the pointer at the start
	// gives the structure an alignment of 8.
	uint8_t properties[8]; // a zarvo_array of property dictionaries (may carry "rset_mode")
} zarvo_pluginscript_script_manifest;

// The callbacks for the instances of a script. What init returns is the p_data of the others, so
// each call finds its instance through that pointer.
typedef struct zarvo_pluginscript_instance_desc {
	// Gets the script data and not the language data, along with the engine object the instance
	// belongs to, which exists before the instance does.
	void *(*init)(void *p_script_data, zarvo_object *p_owner); // null: no instance
	// Ends what init began: the library frees p_data here.
	void (*finish)(void *p_data);
	// Name and value come as const addresses: the library may read or copy them, but their release
	// stays with the engine.
	zarvo_bool (*set_prop)(void *p_data, const zarvo_string *p_name, const zarvo_variant *p_value);
	// Has two results, a flag and a value, so the value goes through r_ret.
	zarvo_bool (*get_prop)(void *p_data, const zarvo_string *p_name, zarvo_variant *r_ret);
	// p_args is an array of p_argcount addresses, not of values, so the arguments are not copied.
	// The result comes back by value, and an error is told apart through the 12 bytes at r_error.
	zarvo_variant (*call_method)(void *p_data, const zarvo_string_name *p_method, const zarvo_variant **p_args,
			int p_argcount, zarvo_variant_call_error *r_error);
	void (*notification)(void *p_data, int p_notification);
	// Two pointers, offsets 48 to 63, that hold refcount_incremented at 64. Removing them would
	// shift the last two functions in descriptors already compiled.
	void *reserved[2];
	// Optional: told of the second owner of a counted owner, and asked at a release
	// whether the owner may go.
	void (*refcount_incremented)(void *p_data);
	zarvo_bool (*refcount_decremented)(void *p_data);
} zarvo_pluginscript_instance_desc;

// The callbacks for a script as a whole, with those for its instances embedded: 8 + 8 + 80 = 96
// bytes.
typedef struct zarvo_pluginscript_script_desc {
	// Returns the 64-byte manifest by value, so through the caller's result location. An error
	// goes through r_error, because the manifest has no field for one.
	zarvo_pluginscript_script_manifest (*init)(void *p_language_data, const zarvo_string *p_path,
			const zarvo_string *p_source, zarvo_error *r_error);
	// Gets the data field of the manifest, not the manifest itself.
	void (*finish)(void *p_script_data);
	// Embedded and not pointed to: at 16 here, and therefore at 264 + 16 = 280 in the language
	// descriptor.
	zarvo_pluginscript_instance_desc instance_desc;
} zarvo_pluginscript_script_desc;

// Texts are zero-terminated 8-bit strings; lists of them end with a null entry. Entries
// marked optional may be null.
typedef struct zarvo_pluginscript_language_desc {
	const char *name;
	const char *type; // not used: the scripts' type is always "PluginScript"
	const char *extension; // the one extension the language's loader and saver claim
	// A list that may hold more than the field above, which alone decides what the loader and
	// saver claim.
	const char **recognized_extensions;
	// Returns the language data: the p_data of the functions below down to get_public_constants,
	// and the p_language_data of the script's init.
	void *(*init)(void);
	// Gets the language data back so that the library can free it; no other callback should count
	// on it afterwards.
	void (*finish)(void *p_data);
	// A null here means that there is no list. A list that is given must end with a null entry, or
	// a reader would run past it.
	const char **reserved_words; // optional
	const char **comment_delimiters; // optional
	const char **string_delimiters; // optional
	// This flag and the next take offsets 72 and 73; 6 bytes of padding follow, so the function
	// pointers start again at 80.
	zarvo_bool has_named_classes;
	zarvo_bool supports_builtin_mode;
	// All optional from here to add_global_constant, and after it.
	zarvo_string (*get_template_source_code)(void *p_data, const zarvo_string *p_class_name,
			const zarvo_string *p_base_class_name);
	// Besides the flag it has four places for results: the line, the column and the text of an
	// error, and a list of functions.
	zarvo_bool (*validate)(void *p_data, const zarvo_string *p_script, int *r_line_error, int *r_col_error,
			zarvo_string *r_test_error, const zarvo_string *p_path, zarvo_pool_string_array *r_functions);
	int (*find_function)(void *p_data, const zarvo_string *p_function, const zarvo_string *p_code);
	// A zarvo_string returned by value hands its handle on. Handles are released once, so the
	// library must not destroy this one as well.
	zarvo_string (*make_function)(void *p_data, const zarvo_string *p_class, const zarvo_string *p_name,
			const zarvo_pool_string_array *p_args);
	// The error is the return value; the options, the force flag and the call hint go through the
	// three pointers at the end.
	zarvo_error (*complete_code)(void *p_data, const zarvo_string *p_code, const zarvo_string *p_path,
			zarvo_object *p_owner, zarvo_array *r_options, zarvo_bool *r_force, zarvo_string *r_call_hint);
	// Changes the text in place, which is why p_code is not const here, unlike the source texts
	// given to the functions above.
	void (*indent_code)(void *p_data, zarvo_string *p_code, int p_from_line, int p_to_line);
	// At 128, in the middle of optional functions, so a library cannot leave this whole group
	// null.
	void (*add_global_constant)(void *p_data, const zarvo_string *p_variable, const zarvo_variant *p_value); // required
	zarvo_string (*debug_get_error)(void *p_data);
	// Says how many stack levels there are; the functions below that take p_level ask about one of
	// them.
	int (*debug_get_stack_level_count)(void *p_data);
	int (*debug_get_stack_level_line)(void *p_data, int p_level);
	zarvo_string (*debug_get_stack_level_function)(void *p_data, int p_level);
	zarvo_string (*debug_get_stack_level_source)(void *p_data, int p_level);
	// Texts go to p_locals and values to p_values, so an entry belongs to the one at the same
	// place in the other list. The two maximums limit how much of a nested value is given.
	void (*debug_get_stack_level_locals)(void *p_data, int p_level, zarvo_pool_string_array *p_locals,
			zarvo_array *p_values, int p_max_subitems, int p_max_depth);
	// Same shape as the function for locals, but for the members seen at that level.
	void (*debug_get_stack_level_members)(void *p_data, int p_level, zarvo_pool_string_array *p_members,
			zarvo_array *p_values, int p_max_subitems, int p_max_depth);
	// Has no p_level, since globals belong to no single stack level.
	void (*debug_get_globals)(void *p_data, zarvo_pool_string_array *p_locals, zarvo_array *p_values,
			int p_max_subitems, int p_max_depth);
	// The result is text and not a zarvo_variant, so the library turns the value into text itself,
	// within the two limits.
	zarvo_string (*debug_parse_stack_level_expression)(void *p_data, int p_level, const zarvo_string *p_expression,
			int p_max_subitems, int p_max_depth);
	// Fills an array that it is given instead of returning one, so the array stays the engine's to
	// release.
	void (*get_public_functions)(void *p_data, zarvo_array *r_functions);
	// Uses a dictionary where the functions use an array, so a constant is found by its key and
	// appears once.
	void (*get_public_constants)(void *p_data, zarvo_dictionary *r_constants);
	// 5 x 8 = 40 bytes from 224 to 263, which hold script_desc at 264.
	void *reserved[5]; // never read
	// By value, so one descriptor carries the language, script and instance callbacks together:
	// 264 + 96 = 360 bytes.
	zarvo_pluginscript_script_desc script_desc;
} zarvo_pluginscript_language_desc;

// One address is enough for a whole language, as the script and instance descriptors travel inside
// the language descriptor.
typedef void (*zarvo_pluginscript_register_language_row)(const zarvo_pluginscript_language_desc *p_desc);

// Plug-in script languages 1.0.
#define ZARVO_PLUGINSCRIPT_API_1_0_ROWS(X) \
	X(0, zarvo_pluginscript_register_language)

// ---- XR interface records ----
// A library that drives an XR device fills one record and keeps it alive while any
// interface object uses it. The engine reads no field past what the version promises:
// 1.1 adds the four fields from get_external_texture_for_eye, 1.2 the last one, so a 1.0
// record may end after process. `data` is what the constructor returned.
typedef struct zarvo_arvr_interface {
	// Has to match the real length of the record. One for 1.0 ends at 128, one for 1.1 at 152 and
	// one for 1.2 at 160; a number that promises more than is there would let the engine read past
	// the end.
	zarvo_api_version version;
	// Gets the engine object of the interface; a library that wants to reach that object later has
	// to keep its address in the data it returns.
	void *(*constructor)(zarvo_object *p_interface);
	void (*destructor)(void *p_data);
	// p_data is const in the queries. The functions for an eye get it writable although they also
	// return values, so a library may update its state there.
	zarvo_string (*get_name)(const void *p_data);
	zarvo_int (*get_capabilities)(const void *p_data);
	zarvo_bool (*get_anchor_detection_is_enabled)(const void *p_data);
	void (*set_anchor_detection_is_enabled)(void *p_data, zarvo_bool p_enable);
	zarvo_bool (*is_stereo)(const void *p_data);
	// Separate from the constructor: an interface object can exist while its device is not
	// initialised, and this tells the two states apart.
	zarvo_bool (*is_initialized)(const void *p_data);
	// May fail and says so in its result; p_data lives on in either case until the destructor.
	zarvo_bool (*initialize)(void *p_data);
	// Undoes initialize, not the constructor, so p_data has to stay usable after it.
	void (*uninitialize)(void *p_data);
	// Returned as an 8-byte record in an integer register. A library that declared a structure of
	// two floats would put them in a floating-point register, and the engine would read something
	// else.
	zarvo_vector2 (*get_render_targetsize)(const void *p_data);
	// The 48-byte result comes through the caller's result location. The camera's transform is
	// passed in so that the one for the eye can build on it.
	zarvo_transform (*get_transform_for_eye)(void *p_data, zarvo_int p_eye, const zarvo_transform *p_cam_transform);
	// p_projection: 16 floats, column by column, filled with the identity beforehand.
	void (*get_projection_for_eye)(void *p_data, zarvo_real *p_projection, zarvo_int p_eye, zarvo_real p_aspect,
			zarvo_real p_z_near, zarvo_real p_z_far);
	// The render target is a server handle, which is not counted, so the library has nothing to
	// release afterwards.
	void (*commit_for_eye)(void *p_data, zarvo_int p_eye, const zarvo_rid *p_render_target, const zarvo_rect2 *p_screen_rect);
	// At 120, the last field of a 1.0 record.
	void (*process)(void *p_data);
	// Version 1.1 and later.
	uint32_t (*get_external_texture_for_eye)(void *p_data, zarvo_int p_eye);
	// At 136, in the part that 1.1 added; a record that gives version 1.0 gets no notifications.
	void (*notification)(void *p_data, zarvo_int p_what);
	// Ends the 1.1 part: 144 + 8 = 152, where the field of 1.2 begins.
	uint32_t (*get_camera_feed_id)(void *p_data);
	// Version 1.2 and later.
	uint32_t (*get_external_depth_for_eye)(void *p_data, zarvo_int p_eye);
} zarvo_arvr_interface;

// Hands over an address and not a copy, which is why the record has to stay alive.
typedef void (*zarvo_arvr_register_interface_row)(const zarvo_arvr_interface *p_interface);
// Takes no interface, so the scale does not belong to one device.
typedef zarvo_real (*zarvo_arvr_get_worldscale_row)(void);
// Also without an argument; the transform comes through the caller's result location.
typedef zarvo_transform (*zarvo_arvr_get_reference_frame_row)(void);
typedef void (*zarvo_arvr_blit_to_screen_row)(int p_eye, const zarvo_rid *p_render_target, const zarvo_rect2 *p_rect);
// Turns the handle of a render target into a plain 32-bit number for its texture.
typedef uint32_t (*zarvo_arvr_get_texid_row)(const zarvo_rid *p_render_target);
// The result is the p_controller_id for the rows below, so a library keeps it until it removes the
// controller.
typedef zarvo_int (*zarvo_arvr_add_controller_row)(const char *p_device_name, zarvo_int p_hand, zarvo_bool p_tracks_orientation,
		zarvo_bool p_tracks_position);
typedef void (*zarvo_arvr_remove_controller_row)(zarvo_int p_controller_id);
// Both tracking flags come again with each transform, so a device can report that it has lost its
// position while its orientation still holds.
typedef void (*zarvo_arvr_set_controller_transform_row)(zarvo_int p_controller_id, const zarvo_transform *p_transform,
		zarvo_bool p_tracks_orientation, zarvo_bool p_tracks_position);
typedef void (*zarvo_arvr_set_controller_button_row)(zarvo_int p_controller_id, zarvo_int p_button, zarvo_bool p_is_pressed);
// p_can_be_negative tells an axis that runs to both sides of 0, like a stick, from one that runs
// to one side, like a trigger.
typedef void (*zarvo_arvr_set_controller_axis_row)(zarvo_int p_controller_id, zarvo_int p_axis, zarvo_real p_value,
		zarvo_bool p_can_be_negative);
// Runs against the direction of the button and axis rows: here the library asks and the engine
// answers.
typedef zarvo_real (*zarvo_arvr_get_controller_rumble_row)(zarvo_int p_controller_id);
// Binds a record to an interface object that exists already, whereas the register row takes a
// record alone.
typedef void (*zarvo_arvr_set_interface_row)(zarvo_object *p_interface, const zarvo_arvr_interface *p_record);
// Has the signature of the texture row but lives in the 1.2 table, so a library has to find that
// table first.
typedef uint32_t (*zarvo_arvr_get_depthid_row)(const zarvo_rid *p_render_target);

// XR interface bridge 1.1.
#define ZARVO_ARVR_API_1_1_ROWS(X) \
	X(0, zarvo_arvr_register_interface) \
	X(1, zarvo_arvr_get_worldscale) \
	X(2, zarvo_arvr_get_reference_frame) \
	X(3, zarvo_arvr_blit_to_screen) \
	X(4, zarvo_arvr_get_texid) \
	X(5, zarvo_arvr_add_controller) \
	X(6, zarvo_arvr_remove_controller) \
	X(7, zarvo_arvr_set_controller_transform) \
	X(8, zarvo_arvr_set_controller_button) \
	X(9, zarvo_arvr_set_controller_axis) \
	X(10, zarvo_arvr_get_controller_rumble)

// XR interface bridge 1.2.
#define ZARVO_ARVR_API_1_2_ROWS(X) \
	X(0, zarvo_arvr_set_interface) \
	X(1, zarvo_arvr_get_depthid)

// ---- Video decoder records ----
// A decoder a library registers for the file extensions it names; kept alive for the rest
// of the process. `data` is what the constructor returned for one playback; the file
// handle given to open_file is read through the two file rows only. What a decoder hands
// back is checked: frames must be RGBA8 of 1 to 16384 pixels a side and exactly
// width x height x 4 bytes, audio counts are held to 0 to the frames asked.
typedef struct zarvo_videodecoder_interface {
	// Takes 8 bytes, and with reserved after it the constructor stands at 16, one pointer later
	// than in zarvo_arvr_interface.
	zarvo_api_version version;
	void *reserved;
	// The first call for a playback, made before a track or a file is given. A null result is
	// accepted, but the destructor is then not called.
	void *(*constructor)(zarvo_object *p_playback);
	// Runs before the engine closes the file, so the handle from open_file can still be used here
	// but not later.
	void (*destructor)(void *p_data);
	// The field may be null, and so may its result; the decoder then has an empty name.
	const char *(*get_decoder_name)(void);
	// r_count points to a 0 that the library overwrites with the length of the array. Null entries
	// are skipped. Lookups use lower case, so "ogv" is found and "OGV" is not.
	const char **(*get_extensions)(int *r_count);
	// Comes after set_audio_track. p_file is null when the file could not be opened, and the file
	// rows answer -1 for it. A result of 0 means that no playback is handed out.
	zarvo_bool (*open_file)(void *p_data, void *p_file);
	zarvo_real (*get_length)(const void *p_data);
	// Paces the frames: the playback asks for another while its clock is past this value, so it
	// has to rise as frames are taken. With the clock at 0.10 and positions of 0.04, 0.08 and 0.12
	// in turn, two frames are fetched.
	zarvo_real (*get_playback_position)(const void *p_data);
	// Called before the playback sets its own clock and drops pending audio; stopping a running
	// playback seeks to 0.
	void (*seek)(void *p_data, zarvo_real p_time);
	// The first call comes before open_file, so the decoder has to remember the track until it has
	// a file.
	void (*set_audio_track)(void *p_data, zarvo_int p_track);
	// Comes ahead of the requests for audio and frames in the same step, and gives the time
	// passed, not the time reached.
	void (*update)(void *p_data, zarvo_real p_delta);
	// The playback reads the array through this address and does not destroy it, so its release
	// stays with the decoder. Null ends the playback.
	zarvo_pool_byte_array *(*get_videoframe)(void *p_data);
	// The playback asks for 1024 frames in a buffer of 1024 x channels floats, 2048 for stereo.
	// The result counts frames, not floats; fewer than asked is accepted, and a negative count is
	// taken as 0.
	zarvo_int (*get_audioframes)(void *p_data, float *p_buffer, int p_frames);
	// Read once after open_file. The audio buffer is sized by it, so a decoder must go on writing
	// that number of channels. With 0 or less no audio is asked for.
	zarvo_int (*get_channels)(const void *p_data);
	// Read once in the same place, so a later change would not reach the player.
	zarvo_int (*get_mix_rate)(const void *p_data);
	// Read once when the file opens; fractions are cut off, so 639.9 counts as 639. A frame whose
	// bytes do not match this size is reported and not shown.
	zarvo_vector2 (*get_texture_size)(const void *p_data);
} zarvo_videodecoder_interface;

// Gives the number of bytes read, or -1 for a null file, a negative size or a missing buffer, so a
// decoder has to check the result before using it as a length.
typedef zarvo_int (*zarvo_videodecoder_file_read_row)(void *p_file, uint8_t *p_buffer, int p_size);
// p_whence is 0 for the start, 1 for the current position and 2 for the end. The result is the new
// position: in a file of 1000 bytes, -100 from the end gives 900.
typedef int64_t (*zarvo_videodecoder_file_seek_row)(void *p_file, int64_t p_offset, int p_whence);
// Calls get_decoder_name and get_extensions at once, so these two have to work before any playback
// exists.
typedef void (*zarvo_videodecoder_register_decoder_row)(const zarvo_videodecoder_interface *p_decoder);

// Video decoder bridge 0.1.
#define ZARVO_VIDEODECODER_API_0_1_ROWS(X) \
	X(0, zarvo_videodecoder_file_read) \
	X(1, zarvo_videodecoder_file_seek) \
	X(2, zarvo_videodecoder_register_decoder)

// ---- Network peer records ----
// The transport behind a peer object, filled by the library and kept alive while an object
// uses it. Every function gets user_data first. Sizes and counts a record hands back are
// checked: a packet of 0 to the peer's maximum size at a real buffer, a partial count of
// 0 to the bytes asked; anything else is refused as ERR_INVALID_DATA.
#define ZARVO_NET_PACKET_PEER_FIELDS \
	zarvo_api_version version; \
	void *user_data; \
	zarvo_error (*get_packet)(void *p_user, const uint8_t **r_buffer, int *r_size); \
	zarvo_error (*put_packet)(void *p_user, const uint8_t *p_buffer, int p_size); \
	zarvo_int (*get_available_packet_count)(const void *p_user); \
	zarvo_int (*get_max_packet_size)(const void *p_user);

// Holds the shared fields and nothing else: version at 0, user_data at 8 and four functions from
// 16, 48 bytes in all.
typedef struct zarvo_net_packet_peer_interface {
	ZARVO_NET_PACKET_PEER_FIELDS
} zarvo_net_packet_peer_interface;

// Begins with the same 48 bytes as the packet record and adds ten functions, 48 + 10 x 8 = 128
// bytes. A field added to the shared macro would shift all ten.
typedef struct zarvo_net_multiplayer_peer_interface {
	ZARVO_NET_PACKET_PEER_FIELDS
	void (*set_transfer_mode)(void *p_user, zarvo_int p_mode);
	zarvo_int (*get_transfer_mode)(const void *p_user);
	// put_packet has no parameter for the receiver, so the receiver is chosen here beforehand.
	void (*set_target_peer)(void *p_user, zarvo_int p_peer_id);
	// get_packet does not name the sender either; this is where to ask for it.
	zarvo_int (*get_packet_peer)(const void *p_user);
	zarvo_bool (*is_server)(const void *p_user);
	// Gives the library a turn to do its work. It returns nothing, so a change of state shows
	// through get_connection_status.
	void (*poll)(void *p_user);
	zarvo_int (*get_unique_id)(const void *p_user);
	void (*set_refuse_new_connections)(void *p_user, zarvo_bool p_enable);
	zarvo_bool (*is_refusing_new_connections)(const void *p_user);
	zarvo_int (*get_connection_status)(const void *p_user);
} zarvo_net_multiplayer_peer_interface;

// The reads come first here.
typedef struct zarvo_net_stream_peer_interface {
	// The first two fields stand where the packet records have them, but are written out here,
	// since the functions that follow differ.
	zarvo_api_version version;
	void *user_data;
	// Has no place for a count, so it is meant for exactly p_bytes; a read that may fall short
	// belongs to the next function.
	zarvo_error (*get_data)(void *p_user, uint8_t *p_buffer, int p_bytes);
	// r_received says how much arrived, so a short read can be told apart from an error.
	zarvo_error (*get_partial_data)(void *p_user, uint8_t *p_buffer, int p_bytes, int *r_received);
	zarvo_error (*put_data)(void *p_user, const uint8_t *p_data, int p_bytes);
	// r_sent says how far it got: of 1000 bytes with 400 sent, the caller still has the 600 from
	// offset 400 on.
	zarvo_error (*put_partial_data)(void *p_user, const uint8_t *p_data, int p_bytes, int *r_sent);
	zarvo_int (*get_available_bytes)(const void *p_user);
} zarvo_net_stream_peer_interface;

// Ties a record to one peer object. The compiler checks the type of the record but not the kind of
// peer, since p_peer is a plain address.
typedef void (*zarvo_net_set_stream_peer_interface_row)(zarvo_object *p_peer, const zarvo_net_stream_peer_interface *p_record);
typedef void (*zarvo_net_set_packet_peer_interface_row)(zarvo_object *p_peer, const zarvo_net_packet_peer_interface *p_record);
typedef void (*zarvo_net_set_multiplayer_peer_interface_row)(zarvo_object *p_peer,
		const zarvo_net_multiplayer_peer_interface *p_record);

// Network peer bridges 3.1.
#define ZARVO_NET_API_3_1_ROWS(X) \
	X(0, zarvo_net_set_stream_peer_interface) \
	X(1, zarvo_net_set_packet_peer_interface) \
	X(2, zarvo_net_set_multiplayer_peer_interface)

// Network 3.2: the WebRTC library and its peer connection and data channel records.
#define ZARVO_NET_API_3_2_ROWS(X) \
	X(0, zarvo_net_set_webrtc_library) \
	X(1, zarvo_net_set_webrtc_peer_connection_interface) \
	X(2, zarvo_net_set_webrtc_data_channel_interface)

// ---- The tables ----

#define ZARVO_API_HEADER_FIELDS \
	uint32_t type; \
	zarvo_api_version version; \
	const zarvo_api_struct *next;

// The table a library starts from. Two fields stand between its header and its rows, so row n lies
// at 40 + 8 x n, and the last, 743, at 5984.
typedef struct zarvo_core_api_struct {
	// Three plain fields rather than a zarvo_api_struct member, but at the same offsets, so the
	// address of a table can be read as a header.
	ZARVO_API_HEADER_FIELDS
	uint32_t num_extensions; // 6
	// Each element is the address of a header: look at its type, then cast it to that family's
	// table. Later versions are not listed here but hang on its next.
	const zarvo_api_struct *const *extensions; // the oldest table of each extension
	// Each list entry becomes a zarvo_api_row. Cast it to the row's real signature before a call;
	// as it stands it takes no arguments and returns nothing.
	ZARVO_CORE_API_1_0_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_core_api_struct;

// The row numbers start again at 0, from offset 24; the last, 34, lies at 296. The rows of 1.0 are
// not repeated, so a library keeps both tables.
typedef struct zarvo_core_api_struct_1_1 {
	ZARVO_API_HEADER_FIELDS
	ZARVO_CORE_API_1_1_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_core_api_struct_1_1;

// The third table of the core chain: 18 rows, the last at 24 + 8 x 17 = 160.
typedef struct zarvo_core_api_struct_1_2 {
	ZARVO_API_HEADER_FIELDS
	ZARVO_CORE_API_1_2_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_core_api_struct_1_2;

// Six rows from 24, so 72 bytes; the row typedefs above give the signatures to cast to.
typedef struct zarvo_nativescript_api_struct {
	ZARVO_API_HEADER_FIELDS
	ZARVO_NATIVESCRIPT_API_1_0_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_nativescript_api_struct;

// Has no row that registers a class, so a library needs the 1.0 table beside it.
typedef struct zarvo_nativescript_api_struct_1_1 {
	ZARVO_API_HEADER_FIELDS
	ZARVO_NATIVESCRIPT_API_1_1_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_nativescript_api_struct_1_1;

// One row, 32 bytes: the rest of a language goes through the descriptor given to it.
typedef struct zarvo_pluginscript_api_struct {
	ZARVO_API_HEADER_FIELDS
	ZARVO_PLUGINSCRIPT_API_1_0_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_pluginscript_api_struct;

// Reserved extension 1.1: four rows that read no argument and return null.
typedef struct zarvo_reserved_api_struct {
	ZARVO_API_HEADER_FIELDS
	void *(*zarvo_reserved_entry_0)(void);
	// These rows have their signature in the table itself, so they are called without a cast.
	void *(*zarvo_reserved_entry_1)(void);
	void *(*zarvo_reserved_entry_2)(void);
	void *(*zarvo_reserved_entry_3)(void);
} zarvo_reserved_api_struct;

typedef struct zarvo_arvr_api_struct {
	ZARVO_API_HEADER_FIELDS
	ZARVO_ARVR_API_1_1_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_arvr_api_struct;

// Holds just the two rows that 1.2 added; registration stays in the 1.1 table.
typedef struct zarvo_arvr_api_struct_1_2 {
	ZARVO_API_HEADER_FIELDS
	ZARVO_ARVR_API_1_2_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_arvr_api_struct_1_2;

// The first two rows serve a decoder while it plays; the third, at 24 + 8 x 2 = 40, registers it.
typedef struct zarvo_videodecoder_api_struct {
	ZARVO_API_HEADER_FIELDS
	ZARVO_VIDEODECODER_API_0_1_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_videodecoder_api_struct;

// One row for each kind of peer record above.
typedef struct zarvo_net_api_struct {
	ZARVO_API_HEADER_FIELDS
	ZARVO_NET_API_3_1_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_net_api_struct;

// Has three rows like 3.1 and so the same size; only the version in the header tells the two
// apart.
typedef struct zarvo_net_api_struct_3_2 {
	ZARVO_API_HEADER_FIELDS
	ZARVO_NET_API_3_2_ROWS(ZARVO_API_ROW_FIELD)
} zarvo_net_api_struct_3_2;

// ---- Entry records ----

// Handed to the library's "zvnative_init" entry.
typedef struct zarvo_init_options {
	// One byte at 0; the 7 after it are padding, so that the 64-bit hashes start at 8.
	zarvo_bool editor_hint; // 0: the engine is no editor
	// Three separate numbers that end at 32. A 0 says that there is nothing to compare with, not
	// that the methods differ.
	uint64_t interface_hashes[3]; // 0: this engine keeps no method hash data
	// Report that an extension needs a version the table lacks: `have` is what the table
	// offers, `want` what the library needs.
	void (*on_version_mismatch)(const zarvo_object *p_library, const char *p_extension,
			zarvo_api_version p_want, zarvo_api_version p_have);
	// Like the report above it takes the library object first, for which library_object below is
	// at hand.
	void (*on_loading_error)(const zarvo_object *p_library, const char *p_message);
	zarvo_object *library_object; // the ZVNativeLibrary; no reference is held for the library
	// Newer core rows are found through its next, the other families through its extensions.
	const zarvo_core_api_struct *api_table; // core 1.0, the way to every other table
	// A library that needs the path later has to copy the string during the call, not keep this
	// address.
	const zarvo_string *library_path; // the absolute path opened; valid during the call only
} zarvo_init_options;

// Handed to the library's "zvnative_terminate" entry.
typedef struct zarvo_terminate_options {
	// The one field, so the record is a single byte. It offers no way to the tables, so a library
	// has to have kept what it needs for its clean-up.
	zarvo_bool editor_hint;
} zarvo_terminate_options;

// ---- Layout checks ----

#define ZARVO_ROW_AT(m_struct, m_first, m_index, m_name) \
	ZARVO_STATIC_ASSERT(offsetof(m_struct, m_name) == (m_first) + 8 * (m_index), #m_name " is not at its row");

// is_tool in the script manifest stands at 16 with base right after it at 17; a wider flag would
// move base and all that follows.
ZARVO_STATIC_ASSERT(sizeof(zarvo_bool) == 1, "zarvo_bool is one byte");
// Size decides how a record is returned as well as where fields lie, so a change here would break
// calls too.
ZARVO_STATIC_ASSERT(sizeof(zarvo_color) == 16 && sizeof(zarvo_vector2) == 8 && sizeof(zarvo_vector3) == 12, "record sizes");
// All three sit exactly on the 16-byte limit; any growth would move their results out of the
// registers.
ZARVO_STATIC_ASSERT(sizeof(zarvo_rect2) == 16 && sizeof(zarvo_plane) == 16 && sizeof(zarvo_quat) == 16, "record sizes");
// These are over 16 bytes and come back through the caller's result location.
ZARVO_STATIC_ASSERT(sizeof(zarvo_aabb) == 24 && sizeof(zarvo_basis) == 36 && sizeof(zarvo_transform2d) == 24, "record sizes");
// The 24 bytes of the variant are repeated as the length of the default_value byte arrays above,
// which would have to change with it.
ZARVO_STATIC_ASSERT(sizeof(zarvo_transform) == 48 && sizeof(zarvo_variant) == 24 && sizeof(zarvo_variant_call_error) == 12, "record sizes");
// Three stand for the group: the other handles come from the same macro with the same size and
// alignment.
ZARVO_STATIC_ASSERT(sizeof(zarvo_string) == 8 && sizeof(zarvo_rid) == 8 && sizeof(zarvo_pool_color_array) == 8, "record sizes");
ZARVO_STATIC_ASSERT(sizeof(zarvo_api_version) == 8, "version pair");
// Bytes 12 to 15 are padding. With 32-bit pointers next would land on 12 and the build would stop
// here.
ZARVO_STATIC_ASSERT(offsetof(zarvo_api_struct, version) == 4 && offsetof(zarvo_api_struct, next) == 16, "header layout");
// 16 + 8. This 24 is also the first-row offset used by the checks of core 1.1 and 1.2 below.
ZARVO_STATIC_ASSERT(sizeof(zarvo_api_struct) == 24, "header size");
// Directly after the header. Its 4 bytes end at 28, and 4 bytes of padding follow.
ZARVO_STATIC_ASSERT(offsetof(zarvo_core_api_struct, num_extensions) == 24, "core extension count");
// 32 + 8 = 40 is where row 0 starts.
ZARVO_STATIC_ASSERT(offsetof(zarvo_core_api_struct, extensions) == 32, "core extension array");
// A row list passes just an index and a name, so this adds the table and its first offset. Row 24
// has to lie at 40 + 8 x 24 = 232.
#define ZARVO_CORE_ROW_AT(m_index, m_name) ZARVO_ROW_AT(zarvo_core_api_struct, 40, m_index, m_name)
// Expands the list a second time, now into one assertion for each row. An entry whose number does
// not match its place stops the build, and the message names the row.
ZARVO_CORE_API_1_0_ROWS(ZARVO_CORE_ROW_AT)
#define ZARVO_CORE_1_1_ROW_AT(m_index, m_name) ZARVO_ROW_AT(zarvo_core_api_struct_1_1, 24, m_index, m_name)
ZARVO_CORE_API_1_1_ROWS(ZARVO_CORE_1_1_ROW_AT)
#define ZARVO_CORE_1_2_ROW_AT(m_index, m_name) ZARVO_ROW_AT(zarvo_core_api_struct_1_2, 24, m_index, m_name)
ZARVO_CORE_API_1_2_ROWS(ZARVO_CORE_1_2_ROW_AT)
ZARVO_STATIC_ASSERT(sizeof(zarvo_core_api_struct) == 40 + 8 * 744, "core 1.0 has 744 rows");
// The row checks cover number and order, the size covers the count: a row added at the end with
// the next number passes those but fails here.
ZARVO_STATIC_ASSERT(sizeof(zarvo_core_api_struct_1_1) == 24 + 8 * 35, "core 1.1 has 35 rows");
// A later version's rows belong in a new table, so this count stays fixed like the two before it.
ZARVO_STATIC_ASSERT(sizeof(zarvo_core_api_struct_1_2) == 24 + 8 * 18, "core 1.2 has 18 rows");
// From here on the size of a table is checked and not each of its rows, so the order in these
// lists has to be kept by hand.
ZARVO_STATIC_ASSERT(sizeof(zarvo_nativescript_api_struct) == 24 + 8 * 6, "native script 1.0 has 6 rows");
ZARVO_STATIC_ASSERT(sizeof(zarvo_nativescript_api_struct_1_1) == 24 + 8 * 13, "native script 1.1 has 13 rows");
ZARVO_STATIC_ASSERT(sizeof(zarvo_pluginscript_api_struct) == 24 + 8 * 1, "plug-in script 1.0 has 1 row");
// Counts the hand-written rows: 24 + 32 = 56 bytes.
ZARVO_STATIC_ASSERT(sizeof(zarvo_reserved_api_struct) == 24 + 8 * 4, "reserved 1.1 has 4 rows");
ZARVO_STATIC_ASSERT(sizeof(zarvo_arvr_api_struct) == 24 + 8 * 11, "XR 1.1 has 11 rows");
ZARVO_STATIC_ASSERT(sizeof(zarvo_arvr_api_struct_1_2) == 24 + 8 * 2, "XR 1.2 has 2 rows");
// 48 bytes; a fourth row would need a table of a new version, reached through next.
ZARVO_STATIC_ASSERT(sizeof(zarvo_videodecoder_api_struct) == 24 + 8 * 3, "video decoder 0.1 has 3 rows");
ZARVO_STATIC_ASSERT(sizeof(zarvo_net_api_struct) == 24 + 8 * 3, "network 3.1 has 3 rows");
ZARVO_STATIC_ASSERT(sizeof(zarvo_net_api_struct_3_2) == 24 + 8 * 3, "network 3.2 has 3 rows");
ZARVO_STATIC_ASSERT(offsetof(zarvo_init_options, interface_hashes) == 8, "init options layout");
// 8 + 3 x 8 = 32; a fourth hash would push the report functions and the table address along.
ZARVO_STATIC_ASSERT(offsetof(zarvo_init_options, on_version_mismatch) == 32, "init options layout");
ZARVO_STATIC_ASSERT(offsetof(zarvo_init_options, on_loading_error) == 40, "init options layout");
ZARVO_STATIC_ASSERT(offsetof(zarvo_init_options, library_object) == 48, "init options layout");
// A library reaches the rows through this field, so if it moved, not even the report functions'
// partner tables could be found.
ZARVO_STATIC_ASSERT(offsetof(zarvo_init_options, api_table) == 56, "init options layout");
ZARVO_STATIC_ASSERT(offsetof(zarvo_init_options, library_path) == 64, "init options layout");
// 64 + 8. A field added at the end passes the offset checks above but stops here.
ZARVO_STATIC_ASSERT(sizeof(zarvo_init_options) == 72, "init options size");
ZARVO_STATIC_ASSERT(sizeof(zarvo_terminate_options) == 1, "terminate options size");
// One of the five stands for them all, since the same macro makes them with three pointers each.
ZARVO_STATIC_ASSERT(sizeof(zarvo_instance_method) == 24, "function records are three words");
// 12 and 20 show that nothing is padded; with an 8-aligned string they would be 16 and 24.
ZARVO_STATIC_ASSERT(sizeof(zarvo_nativescript_property_options) == 48 &&
				offsetof(zarvo_nativescript_property_options, hint_string) == 12 &&
				offsetof(zarvo_nativescript_property_options, usage) == 20 &&
				offsetof(zarvo_nativescript_property_options, default_value) == 24,
		"property options layout");
// 52 is possible only while the alignment is 4; with one 8-aligned field the size would be rounded
// up to 56 and the elements of an array would move apart.
ZARVO_STATIC_ASSERT(sizeof(zarvo_nativescript_signal_argument) == 52 &&
				offsetof(zarvo_nativescript_signal_argument, hint_string) == 16 &&
				offsetof(zarvo_nativescript_signal_argument, default_value) == 28,
		"signal argument layout");
// num_args ends at 12, so args waits until 16; its 8 bytes then put num_default_args at 24.
ZARVO_STATIC_ASSERT(offsetof(zarvo_nativescript_signal_record, num_args) == 8 &&
				offsetof(zarvo_nativescript_signal_record, args) == 16 &&
				offsetof(zarvo_nativescript_signal_record, num_default_args) == 24,
		"signal record layout");
// No padding, so the records in an argument list lie exactly 24 bytes apart.
ZARVO_STATIC_ASSERT(sizeof(zarvo_nativescript_method_argument) == 24, "method argument layout");
// 6 x 8. The size matters for the call as well, since this record is passed by value.
ZARVO_STATIC_ASSERT(sizeof(zarvo_nativescript_binding_functions) == 48, "binding functions record");
// 128 and 152 are where records of 1.0 and 1.1 end, and compiled libraries rely on them, so a new
// field can only follow the last one.
ZARVO_STATIC_ASSERT(offsetof(zarvo_arvr_interface, constructor) == 8 && offsetof(zarvo_arvr_interface, process) == 120 &&
				offsetof(zarvo_arvr_interface, get_external_texture_for_eye) == 128 &&
				offsetof(zarvo_arvr_interface, get_external_depth_for_eye) == 152 && sizeof(zarvo_arvr_interface) == 160,
		"XR interface record layout");
// The multiplayer fields start at 48, exactly where the packet record ends, which keeps the shared
// start of both records in place.
ZARVO_STATIC_ASSERT(offsetof(zarvo_net_packet_peer_interface, get_packet) == 16 &&
				offsetof(zarvo_net_packet_peer_interface, get_max_packet_size) == 40 &&
				offsetof(zarvo_net_multiplayer_peer_interface, set_transfer_mode) == 48 &&
				offsetof(zarvo_net_multiplayer_peer_interface, get_connection_status) == 120 &&
				offsetof(zarvo_net_stream_peer_interface, get_data) == 16 &&
				offsetof(zarvo_net_stream_peer_interface, get_available_bytes) == 48,
		"network peer record layouts");
// 16 is version and reserved together. From there on the fields are pointers: open_file is the
// fifth, at 16 + 4 x 8 = 48.
ZARVO_STATIC_ASSERT(offsetof(zarvo_videodecoder_interface, constructor) == 16 &&
				offsetof(zarvo_videodecoder_interface, open_file) == 48 &&
				offsetof(zarvo_videodecoder_interface, get_videoframe) == 96 &&
				offsetof(zarvo_videodecoder_interface, get_texture_size) == 128,
		"video decoder record layout");
// The odd offsets are intended: base at 17 and then steps of 8. If base had a record type of
// alignment 8, it would move to 24 and the build would stop.
ZARVO_STATIC_ASSERT(sizeof(zarvo_pluginscript_script_manifest) == 64 &&
				offsetof(zarvo_pluginscript_script_manifest, is_tool) == 16 &&
				offsetof(zarvo_pluginscript_script_manifest, base) == 17 &&
				offsetof(zarvo_pluginscript_script_manifest, member_lines) == 25 &&
				offsetof(zarvo_pluginscript_script_manifest, methods) == 33 &&
				offsetof(zarvo_pluginscript_script_manifest, signals) == 41 &&
				offsetof(zarvo_pluginscript_script_manifest, properties) == 49,
		"script manifest layout");
// 40 + 8 + 2 x 8 = 64 puts the optional functions behind notification and the two reserved
// pointers.
ZARVO_STATIC_ASSERT(sizeof(zarvo_pluginscript_instance_desc) == 80 &&
				offsetof(zarvo_pluginscript_instance_desc, notification) == 40 &&
				offsetof(zarvo_pluginscript_instance_desc, refcount_incremented) == 64,
		"instance descriptor layout");
// Two pointers and then the embedded descriptor: 16 + 80 = 96.
ZARVO_STATIC_ASSERT(sizeof(zarvo_pluginscript_script_desc) == 96 &&
				offsetof(zarvo_pluginscript_script_desc, instance_desc) == 16,
		"script descriptor layout");
// The nested offset, 264 + 16 = 280, ties the three descriptors together, so growth of the script
// part before the instance callbacks shows here as well. get_public_constants lies 11 pointers
// after add_global_constant: 128 + 88 = 216.
ZARVO_STATIC_ASSERT(sizeof(zarvo_pluginscript_language_desc) == 360 &&
				offsetof(zarvo_pluginscript_language_desc, has_named_classes) == 72 &&
				offsetof(zarvo_pluginscript_language_desc, get_template_source_code) == 80 &&
				offsetof(zarvo_pluginscript_language_desc, add_global_constant) == 128 &&
				offsetof(zarvo_pluginscript_language_desc, get_public_constants) == 216 &&
				offsetof(zarvo_pluginscript_language_desc, script_desc) == 264 &&
				offsetof(zarvo_pluginscript_language_desc, script_desc.instance_desc) == 280,
		"language descriptor layout");

#ifdef __cplusplus
}
#endif

#endif // ZARVO_NATIVE_API_H
