// The built-in methods of Color, NodePath and RID. All are const and return new values.

#include "core/variant_call_wrappers.h"

#include "core/color.h"
#include "core/node_path.h"
#include "core/rid.h"

// ---- Color ----

ZV_CALL(Color, COLOR, to_argb32, int64_t(self.to_argb32()))
ZV_CALL(Color, COLOR, to_abgr32, int64_t(self.to_abgr32()))
ZV_CALL(Color, COLOR, to_rgba32, int64_t(self.to_rgba32()))
// The 64 bits as they are: a highest field of 32768 or more reads as a negative int.
ZV_CALL(Color, COLOR, to_argb64, int64_t(self.to_argb64()))
ZV_CALL(Color, COLOR, to_abgr64, int64_t(self.to_abgr64()))
ZV_CALL(Color, COLOR, to_rgba64, int64_t(self.to_rgba64()))
ZV_CALL(Color, COLOR, gray, self.gray())
ZV_CALL(Color, COLOR, inverted, self.inverted())
ZV_CALL(Color, COLOR, contrasted, self.contrasted())
ZV_CALL(Color, COLOR, linear_interpolate, self.linear_interpolate(ARG_COLOR(0), ARG_REAL(1)))
ZV_CALL(Color, COLOR, blend, self.blend(ARG_COLOR(0)))
ZV_CALL(Color, COLOR, lightened, self.lightened(ARG_REAL(0)))
ZV_CALL(Color, COLOR, darkened, self.darkened(ARG_REAL(0)))
ZV_CALL(Color, COLOR, to_html, self.to_html(ARG_BOOL(0)))
// The colour it is called on plays no part.
ZV_CALL(Color, COLOR, from_hsv, Color::from_hsv(ARG_REAL(0), ARG_REAL(1), ARG_REAL(2), ARG_REAL(3)))
ZV_CALL(Color, COLOR, is_equal_approx, self.is_equal_approx(ARG_COLOR(0)))

// ---- NodePath ----

ZV_CALL(NodePath, NODE_PATH, is_empty, self.is_empty())
ZV_CALL(NodePath, NODE_PATH, get_as_property_path, self.get_as_property_path())
ZV_CALL(NodePath, NODE_PATH, get_concatenated_subnames, String(self.get_concatenated_subnames()))
ZV_CALL(NodePath, NODE_PATH, get_subname, String(self.get_subname(ARG_INT(0))))
ZV_CALL(NodePath, NODE_PATH, get_subname_count, self.get_subname_count())
ZV_CALL(NodePath, NODE_PATH, get_name, String(self.get_name(ARG_INT(0))))
ZV_CALL(NodePath, NODE_PATH, get_name_count, self.get_name_count())
ZV_CALL(NodePath, NODE_PATH, is_absolute, self.is_absolute())

// ---- RID ----

ZV_CALL(RID, _RID, get_id, int64_t(self.get_id()))

void register_color_methods() {
	const Variant::Type C = Variant::COLOR;
	const Variant::Type INT = Variant::INT;
	const Variant::Type REAL = Variant::REAL;
	// An empty list of defaults, for the methods whose arguments must all be given by the caller.
	const Vector<Variant> none;

// The one name given here makes both the method's string and, by token pasting, the wrapper that
// ZV_CALL defined above. A name without such a wrapper does not compile. The ## before __VA_ARGS__
// drops the comma for methods without arguments.
#define ZV_ADD(m_ret, m_name, m_defaults, ...) \
	add_builtin_method(true, C, m_ret, true, #m_name, _call_Color_##m_name, m_defaults, ##__VA_ARGS__)
	ZV_ADD(INT, to_argb32, none);
	ZV_ADD(INT, to_abgr32, none);
	ZV_ADD(INT, to_rgba32, none);
	ZV_ADD(INT, to_argb64, none);
	ZV_ADD(INT, to_abgr64, none);
	ZV_ADD(INT, to_rgba64, none);
	ZV_ADD(REAL, gray, none);
	ZV_ADD(C, inverted, none);
	ZV_ADD(C, contrasted, none);
	// The order of the BuiltinArg entries has to follow the ARG_ indexes in the wrapper: "to" is
	// read as ARG_COLOR(0) and "weight" as ARG_REAL(1).
	ZV_ADD(C, linear_interpolate, none, BuiltinArg("to", C), BuiltinArg("weight", REAL));
	ZV_ADD(C, blend, none, BuiltinArg("over", C));
	ZV_ADD(C, lightened, none, BuiltinArg("amount", REAL));
	ZV_ADD(C, darkened, none, BuiltinArg("amount", REAL));
	// The single default belongs to with_alpha, so to_html() gives the same as to_html(true).
	ZV_ADD(Variant::STRING, to_html, make_variant_vector(true), BuiltinArg("with_alpha", Variant::BOOL));
	// Defaults fill the last arguments. One default for four arguments stands for "a", so
	// from_hsv(0.5, 1, 1) runs with an alpha of 1.0, while h, s and v must be given.
	ZV_ADD(C, from_hsv, make_variant_vector(1.0), BuiltinArg("h", REAL), BuiltinArg("s", REAL), BuiltinArg("v", REAL),
			BuiltinArg("a", REAL));
	ZV_ADD(Variant::BOOL, is_equal_approx, none, BuiltinArg("color", C));
#undef ZV_ADD
}

void register_rid_methods() {
	add_builtin_method(true, Variant::_RID, Variant::INT, true, "get_id", _call_RID_get_id, Vector<Variant>());
}

void register_node_path_methods() {
	const Variant::Type N = Variant::NODE_PATH;
	const Variant::Type INT = Variant::INT;
	const Variant::Type S = Variant::STRING;
	const Vector<Variant> none;
	// One descriptor serves both get_subname and get_name, as each reads its index through
	// ARG_INT(0).
	const BuiltinArg idx("idx", INT);

// Unlike the macro for Color this one takes no defaults: no NodePath method has an optional
// argument, so the empty list is fixed in the call.
#define ZV_ADD(m_ret, m_name, ...) \
	add_builtin_method(true, N, m_ret, true, #m_name, _call_NodePath_##m_name, none, ##__VA_ARGS__)
	ZV_ADD(Variant::BOOL, is_empty);
	ZV_ADD(N, get_as_property_path);
	// The wrapper turns the result into a String, and the type declared here has to agree with
	// that. The same holds for get_subname and get_name.
	ZV_ADD(S, get_concatenated_subnames);
	ZV_ADD(S, get_subname, idx);
	ZV_ADD(INT, get_subname_count);
	ZV_ADD(S, get_name, idx);
	ZV_ADD(INT, get_name_count);
	ZV_ADD(Variant::BOOL, is_absolute);
#undef ZV_ADD
}
