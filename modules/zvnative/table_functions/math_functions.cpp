// The colour, vector, quaternion and basis families. Their records are the engine's own
// values used in place; every row computes on the caller's copies and keeps no state.
//
// Choices a library relies on, being the interface: a colour packs by wrapping each
// rounded channel to its field (2.0 gives 0xFE), not by clamping as the engine's own
// packing does; the 2D vector's normalized of (0, 0) is the vector itself, the 3D
// vector's is (0, 0, 0). Component and row indices outside 0 to 2 are reported and read
// as zero or change nothing: no row reads or writes past its record.

#include "modules/zvnative/table_functions/table_functions.h"

#include <atomic>
#include <cmath>

#include "core/color.h"
#include "core/error_macros.h"
#include "core/math/basis.h"
#include "core/math/math_funcs.h"
#include "core/math/quat.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"

// These checks guard the in-place views below: a record's bytes are read and written as the engine
// value itself, so a size mismatch, for example from an engine built with double components, has
// to stop the build. They compare sizes alone; the order of the components is taken on trust.
static_assert(sizeof(Color) == sizeof(zarvo_color), "a colour record holds r, g, b, a");
static_assert(sizeof(Vector2) == sizeof(zarvo_vector2), "a 2D vector record holds x, y");
static_assert(sizeof(Vector3) == sizeof(zarvo_vector3), "a 3D vector record holds x, y, z");
static_assert(sizeof(Quat) == sizeof(zarvo_quat), "a quaternion record holds x, y, z, w");
static_assert(sizeof(Basis) == sizeof(zarvo_basis), "a basis record holds three rows");

namespace zvn_rows {

namespace {

// The const and mutable overloads in this group return references into the caller's record, not
// copies. That is why the setters further down can assign through them, and why a reference must
// not outlive the record. The pointer is not checked for null here.
const Color &color(const zarvo_color *p_self) {
	return as<Color>(p_self);
}
Color &color(zarvo_color *p_self) {
	return as<Color>(p_self);
}
const Vector2 &vec2(const zarvo_vector2 *p_self) {
	return as<Vector2>(p_self);
}
Vector2 &vec2(zarvo_vector2 *p_self) {
	return as<Vector2>(p_self);
}
const Vector3 &vec3(const zarvo_vector3 *p_self) {
	return as<Vector3>(p_self);
}
Vector3 &vec3(zarvo_vector3 *p_self) {
	return as<Vector3>(p_self);
}
const Quat &quat(const zarvo_quat *p_self) {
	return as<Quat>(p_self);
}
Quat &quat(zarvo_quat *p_self) {
	return as<Quat>(p_self);
}
const Basis &basis(const zarvo_basis *p_self) {
	return as<Basis>(p_self);
}
Basis &basis(zarvo_basis *p_self) {
	return as<Basis>(p_self);
}

// These five go the other way: they turn a finished engine value into a record that can be
// returned by value, so a row's result shares no storage with its arguments.
zarvo_color color_record(const Color &p_value) {
	return record_of<zarvo_color>(p_value);
}
zarvo_vector2 vector2_record(const Vector2 &p_value) {
	return record_of<zarvo_vector2>(p_value);
}
zarvo_vector3 vector3_record(const Vector3 &p_value) {
	return record_of<zarvo_vector3>(p_value);
}
zarvo_quat quat_record(const Quat &p_value) {
	return record_of<zarvo_quat>(p_value);
}
zarvo_basis basis_record(const Basis &p_value) {
	return record_of<zarvo_basis>(p_value);
}

// One packed field: scaled, rounded half away from zero, and only the field's low bits
// kept, so a component outside 0 to 1 wraps.
uint64_t packed_field(float p_component, float p_scale, uint64_t p_mask) {
	// The step through int64_t matters: converting a negative float straight to an unsigned type
	// is undefined, while signed to unsigned wraps modulo 2^64. So -0.5 at scale 255 is -127.5,
	// rounds to -128 and masks to 0x80; 0.5 gives 127.5, which rounds to 128, also 0x80.
	return uint64_t(int64_t(std::round(p_component * p_scale))) & p_mask;
}
// The first argument lands in the top byte and the last in the bottom one, so a caller picks the
// layout purely by the order it passes the channels. Each field is masked before shifting, so an
// out-of-range channel cannot spill into its neighbour. Passing (1, 0, 0, 1) gives 0xFF0000FF.
uint32_t pack8(float p_high, float p_second, float p_third, float p_low) {
	return uint32_t((packed_field(p_high, 255.0f, 0xFF) << 24) | (packed_field(p_second, 255.0f, 0xFF) << 16) |
			(packed_field(p_third, 255.0f, 0xFF) << 8) | packed_field(p_low, 255.0f, 0xFF));
}
// Same scheme as pack8 with four 16-bit fields. The fields are already 64 bits wide when shifted
// by 48, so nothing is lost off the top; (1, 0, 0, 1) gives 0xFFFF00000000FFFF.
uint64_t pack16(float p_high, float p_second, float p_third, float p_low) {
	return (packed_field(p_high, 65535.0f, 0xFFFF) << 48) | (packed_field(p_second, 65535.0f, 0xFFFF) << 32) |
			(packed_field(p_third, 65535.0f, 0xFFFF) << 16) | packed_field(p_low, 65535.0f, 0xFFFF);
}

// Two lower-case digits of round(c * 255) clamped to 0 to 255.
String html_digits(float p_component) {
	static const char digits[] = "0123456789abcdef";
	float scaled = std::round(p_component * 255.0f);
	// The test is written in the negative so that NaN, for which every ordered comparison is
	// false, also becomes 0 instead of reaching the integer conversion.
	if (!(scaled > 0.0f)) {
		scaled = 0.0f;
	}
	// The upper clamp is done while the value is still a float, so infinity or a huge component
	// becomes 255 before the cast. The result always fits two digits: 0.5 gives 128, whose high
	// nibble is 8 and low nibble 0, hence "80".
	const int n = scaled > 255.0f ? 255 : int(scaled);
	String text;
	text += CharType(digits[n >> 4]);
	text += CharType(digits[n & 0xF]);
	return text;
}

// floor(c / s + 0.5) * s in double precision; a step of exactly 0 leaves c.
float snapped_component(float p_value, float p_step) {
	// Besides meaning "no snapping", this keeps the division below from dividing by zero.
	if (p_step == 0.0f) {
		return p_value;
	}
	// Adding 0.5 before the floor picks the nearest multiple, with halves going up. With a step of
	// 5, the value 7 gives floor(1.9) * 5 = 5 and 8 gives floor(2.1) * 5 = 10, while -2.5 gives
	// floor(0) * 5 = 0.
	return float(std::floor(double(p_value) / double(p_step) + 0.5) * double(p_step));
}

// Takes the squared length, which spares callers a square root. A tolerance of 0.001 on the square
// is roughly 0.0005 on the length: 1.0004 passes (square about 1.0008), 1.0006 does not (about
// 1.0012). NaN is never near one.
bool near_one(float p_squared_length) {
	return p_squared_length == 1.0f || std::fabs(p_squared_length - 1.0f) < 0.001f;
}

template <class T>
T catmull_rom(const T &p_pre_a, const T &p_a, const T &p_b, const T &p_post_b, float p_t) {
	const float t2 = p_t * p_t;
	const float t3 = t2 * p_t;
	return ((p_a * 2.0f) + (p_b - p_pre_a) * p_t + (p_pre_a * 2.0f - p_a * 5.0f + p_b * 4.0f - p_post_b) * t2 +
				   (p_a * 3.0f - p_pre_a - p_b * 3.0f + p_post_b) * t3) *
			0.5f;
}

// Shared gate for the axis and row functions. It reports a bad index but cannot stop the caller,
// which must test the result before it indexes anything. Both ends are checked because the index
// is signed.
bool component_index_valid(int p_index, const char *p_function, const char *p_file, const char *p_expression) {
	if (p_index >= 0 && p_index < 3) {
		return true;
	}
	report_index_error(p_function, p_file, 0, p_index, 3, p_expression, "3");
	return false;
}

} // namespace

// ---- Colours ----

void zarvo_color_new_rgba(zarvo_color *r_dest, zarvo_real p_r, zarvo_real p_g, zarvo_real p_b, zarvo_real p_a) {
	// Placement new builds the value straight in the caller's storage, so r_dest may be
	// uninitialised memory; its old bytes are not read. The other rows that take r_dest work the
	// same way.
	new (r_dest->_opaque) Color(p_r, p_g, p_b, p_a);
}
void zarvo_color_new_rgb(zarvo_color *r_dest, zarvo_real p_r, zarvo_real p_g, zarvo_real p_b) {
	// With no alpha given the colour is fully opaque.
	new (r_dest->_opaque) Color(p_r, p_g, p_b, 1.0f);
}
zarvo_real zarvo_color_get_r(const zarvo_color *p_self) {
	return color(p_self).r;
}
void zarvo_color_set_r(zarvo_color *p_self, zarvo_real p_value) {
	color(p_self).r = p_value;
}
zarvo_real zarvo_color_get_g(const zarvo_color *p_self) {
	return color(p_self).g;
}
void zarvo_color_set_g(zarvo_color *p_self, zarvo_real p_value) {
	color(p_self).g = p_value;
}
zarvo_real zarvo_color_get_b(const zarvo_color *p_self) {
	return color(p_self).b;
}
void zarvo_color_set_b(zarvo_color *p_self, zarvo_real p_value) {
	color(p_self).b = p_value;
}
zarvo_real zarvo_color_get_a(const zarvo_color *p_self) {
	return color(p_self).a;
}
void zarvo_color_set_a(zarvo_color *p_self, zarvo_real p_value) {
	color(p_self).a = p_value;
}

// Hue, saturation and value are not stored, since the record holds just r, g, b and a. These three
// getters ask the engine to derive them from the channels on each call.
zarvo_real zarvo_color_get_h(const zarvo_color *p_self) {
	return color(p_self).get_h();
}

zarvo_real zarvo_color_get_s(const zarvo_color *p_self) {
	return color(p_self).get_s();
}

zarvo_real zarvo_color_get_v(const zarvo_color *p_self) {
	return color(p_self).get_v();
}

zarvo_string zarvo_color_as_string(const zarvo_color *p_self) {
	return string_record(color(p_self).to_string());
}

// Red goes in the top byte and alpha in the bottom one, so opaque red is 0xFF0000FF; the ARGB
// variant below gives 0xFFFF0000 for the same colour.
zarvo_int zarvo_color_to_rgba32(const zarvo_color *p_self) {
	const Color &c = color(p_self);
	return zarvo_int(pack8(c.r, c.g, c.b, c.a));
}
zarvo_int zarvo_color_to_argb32(const zarvo_color *p_self) {
	const Color &c = color(p_self);
	return zarvo_int(pack8(c.a, c.r, c.g, c.b));
}

zarvo_real zarvo_color_gray(const zarvo_color *p_self) {
	// One flag for the whole process, so the deprecation warning does not repeat on each call. It
	// is atomic because calls may come from several threads; relaxed ordering is enough, as no
	// other data is published through it.
	static std::atomic<bool> warned{ false };
	if (!warned.load(std::memory_order_relaxed)) {
		report_error("gray", "core/color", 453, "This method has been deprecated and will be removed in the future.",
				"'Color.gray()' is deprecated and will be removed in a future version. Use 'Color.v' for a better "
				"grayscale approximation.",
				ERR_KIND_WARNING);
		warned.store(true, std::memory_order_relaxed);
	}
	const Color &c = color(p_self);
	// A plain average with equal weights, alpha ignored: pure red, green and blue all give about
	// 0.333.
	return (c.r + c.g + c.b) / 3.0f;
}

zarvo_color zarvo_color_inverted(const zarvo_color *p_self) {
	const Color &c = color(p_self);
	return color_record(Color(1.0f - c.r, 1.0f - c.g, 1.0f - c.b, c.a));
}

zarvo_color zarvo_color_contrasted(const zarvo_color *p_self) {
	const Color &c = color(p_self);
	return color_record(Color(float(std::fmod(double(c.r) + 0.5, 1.0)), float(std::fmod(double(c.g) + 0.5, 1.0)),
			float(std::fmod(double(c.b) + 0.5, 1.0)), c.a));
}

// Alpha is interpolated along with the colour channels. The weight is not clamped, so values
// outside 0 to 1 extrapolate past either end.
zarvo_color zarvo_color_linear_interpolate(const zarvo_color *p_self, const zarvo_color *p_b, zarvo_real p_t) {
	const Color &a = color(p_self);
	const Color &b = color(p_b);
	return color_record(Color(a.r + (b.r - a.r) * p_t, a.g + (b.g - a.g) * p_t, a.b + (b.b - a.b) * p_t,
			a.a + (b.a - a.a) * p_t));
}

// Lays p_over on top of p_self. The channels are not premultiplied, so each is weighted by its own
// alpha and the sum divided by the resulting alpha. Opaque red under blue at alpha 0.5: sa is 0.5,
// ra is 1 * 0.5 + 0.5 = 1, and the result is (0.5, 0, 0.5, 1).
zarvo_color zarvo_color_blend(const zarvo_color *p_self, const zarvo_color *p_over) {
	const Color &c = color(p_self);
	const Color &over = color(p_over);
	const float sa = 1.0f - over.a;
	const float ra = c.a * sa + over.a;
	// A resulting alpha of 0, as when both colours are fully transparent, would make the divisions
	// below 0 / 0, so the answer is fixed as transparent black.
	if (ra == 0.0f) {
		return color_record(Color(0, 0, 0, 0));
	}
	return color_record(Color((c.r * c.a * sa + over.r * over.a) / ra, (c.g * c.a * sa + over.g * over.a) / ra,
			(c.b * c.a * sa + over.b * over.a) / ra, ra));
}

// Alpha comes first when asked for, giving aarrggbb: opaque red is "ffff0000" with alpha and
// "ff0000" without. There is no leading '#'. The digits clamp, unlike the packed integer forms,
// which wrap.
zarvo_string zarvo_color_to_html(const zarvo_color *p_self, zarvo_bool p_with_alpha) {
	const Color &c = color(p_self);
	String text;
	if (p_with_alpha) {
		text += html_digits(c.a);
	}
	text += html_digits(c.r);
	text += html_digits(c.g);
	text += html_digits(c.b);
	return string_record(text);
}

// Exact comparison with no tolerance, so two colours that differ by a rounding error are unequal,
// and one holding NaN is not equal even to itself.
zarvo_bool zarvo_color_operator_equal(const zarvo_color *p_self, const zarvo_color *p_b) {
	const Color &a = color(p_self);
	const Color &b = color(p_b);
	return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Orders by r, then g, then b, then a: the first channel that differs decides. Equal colours give
// false both ways round, as a sort or an ordered map needs.
zarvo_bool zarvo_color_operator_less(const zarvo_color *p_self, const zarvo_color *p_b) {
	const Color &a = color(p_self);
	const Color &b = color(p_b);
	if (a.r != b.r) {
		return a.r < b.r;
	}
	if (a.g != b.g) {
		return a.g < b.g;
	}
	if (a.b != b.b) {
		return a.b < b.b;
	}
	return a.a < b.a;
}

// The channels are passed in reverse, which puts red in the lowest byte: opaque red is 0xFF0000FF
// and opaque blue 0xFFFF0000. This one returns the unsigned 32-bit pattern, not zarvo_int.
uint32_t zarvo_color_to_abgr32(const zarvo_color *p_self) {
	const Color &c = color(p_self);
	return pack8(c.a, c.b, c.g, c.r);
}
uint64_t zarvo_color_to_abgr64(const zarvo_color *p_self) {
	const Color &c = color(p_self);
	return pack16(c.a, c.b, c.g, c.r);
}
// Opaque red gives 0xFFFFFFFF00000000 here, with alpha in the top 16 bits and red in the next.
uint64_t zarvo_color_to_argb64(const zarvo_color *p_self) {
	const Color &c = color(p_self);
	return pack16(c.a, c.r, c.g, c.b);
}
uint64_t zarvo_color_to_rgba64(const zarvo_color *p_self) {
	const Color &c = color(p_self);
	return pack16(c.r, c.g, c.b, c.a);
}

// Scales the channels towards black and keeps alpha: 0.8 darkened by 0.25 is 0.6. An amount of 1
// gives black and a negative amount brightens, as nothing is clamped.
zarvo_color zarvo_color_darkened(const zarvo_color *p_self, zarvo_real p_amount) {
	const Color &c = color(p_self);
	return color_record(Color(c.r * (1.0f - p_amount), c.g * (1.0f - p_amount), c.b * (1.0f - p_amount), c.a));
}

// Moves each channel the given share of its way to 1: 0.2 lightened by 0.5 is 0.2 + 0.8 * 0.5 =
// 0.6. An amount of 1 gives white with the old alpha.
zarvo_color zarvo_color_lightened(const zarvo_color *p_self, zarvo_real p_amount) {
	const Color &c = color(p_self);
	return color_record(Color(c.r + (1.0f - c.r) * p_amount, c.g + (1.0f - c.g) * p_amount,
			c.b + (1.0f - c.b) * p_amount, c.a));
}

zarvo_color zarvo_color_from_hsv(zarvo_real p_h, zarvo_real p_s, zarvo_real p_v, zarvo_real p_alpha) {
	// Without saturation the hue has no effect, so all three channels take the value.
	if (p_s == 0.0f) {
		return color_record(Color(p_v, p_v, p_v, p_alpha));
	}
	// Hue is a fraction of a full turn, split into six sectors. The fmod folds whole turns away,
	// so a hue of 1.0 gives the same colour as 0.0, and a non-negative hue ends up in sector 0 to
	// 5.
	const float h6 = std::fmod(p_h * 6.0f, 6.0f);
	const int i = int(std::floor(h6));
	const float f = h6 - float(i);
	// Within a sector one channel stays at p_v, one at the low level p, and the third moves
	// between them: q falls and t rises as f grows. For hue 0.25 with full saturation and value,
	// h6 is 1.5, i is 1, f is 0.5, p is 0 and q is 0.5, so case 1 returns (0.5, 1, 0).
	const float p = p_v * (1.0f - p_s);
	const float q = p_v * (1.0f - p_s * f);
	const float t = p_v * (1.0f - p_s * (1.0f - f));
	switch (i) {
		case 0:
			return color_record(Color(p_v, t, p, p_alpha));
		case 1:
			return color_record(Color(q, p_v, p, p_alpha));
		case 2:
			return color_record(Color(p, p_v, t, p_alpha));
		case 3:
			return color_record(Color(p, q, p_v, p_alpha));
		case 4:
			return color_record(Color(t, p, p_v, p_alpha));
		// For a non-negative hue this is sector 5, between magenta and red.
		default:
			return color_record(Color(p_v, p, q, p_alpha));
	}
}

// ---- 2D vectors ----

void zarvo_vector2_new(zarvo_vector2 *r_dest, zarvo_real p_x, zarvo_real p_y) {
	new (r_dest->_opaque) Vector2(p_x, p_y);
}

zarvo_vector2 zarvo_vector2_normalized(const zarvo_vector2 *p_self) {
	const Vector2 &v = vec2(p_self);
	const float l = v.x * v.x + v.y * v.y;
	// The test is on the squared length, so a vector so short that its squares underflow to zero
	// is returned unchanged too. Otherwise (3, 4) has l = 25, a root of 5, and becomes (0.6, 0.8).
	if (l == 0.0f) {
		return vector2_record(v);
	}
	const float root = std::sqrt(l);
	return vector2_record(Vector2(v.x / root, v.y / root));
}

zarvo_real zarvo_vector2_length(const zarvo_vector2 *p_self) {
	const Vector2 &v = vec2(p_self);
	return std::sqrt(v.x * v.x + v.y * v.y);
}
zarvo_real zarvo_vector2_angle(const zarvo_vector2 *p_self) {
	const Vector2 &v = vec2(p_self);
	// atan2 takes y first and covers the full circle from -pi to pi: (0, 1) gives pi / 2, and (0,
	// 0) gives 0 instead of failing.
	return std::atan2(v.y, v.x);
}
// Leaves out the square root, which is enough when lengths are just compared with each other.
zarvo_real zarvo_vector2_length_squared(const zarvo_vector2 *p_self) {
	const Vector2 &v = vec2(p_self);
	return v.x * v.x + v.y * v.y;
}
zarvo_bool zarvo_vector2_is_normalized(const zarvo_vector2 *p_self) {
	const Vector2 &v = vec2(p_self);
	return near_one(v.x * v.x + v.y * v.y);
}
zarvo_real zarvo_vector2_distance_to(const zarvo_vector2 *p_self, const zarvo_vector2 *p_to) {
	const Vector2 d = vec2(p_self) - vec2(p_to);
	return std::sqrt(d.x * d.x + d.y * d.y);
}
zarvo_real zarvo_vector2_distance_squared_to(const zarvo_vector2 *p_self, const zarvo_vector2 *p_to) {
	const Vector2 d = vec2(p_self) - vec2(p_to);
	return d.x * d.x + d.y * d.y;
}
zarvo_real zarvo_vector2_angle_to(const zarvo_vector2 *p_self, const zarvo_vector2 *p_to) {
	const Vector2 &a = vec2(p_self);
	const Vector2 &b = vec2(p_to);
	// The cross product supplies the sine and the dot product the cosine, both scaled by the same
	// two lengths, so neither vector needs normalizing. The angle is signed: from (1, 0) to (0, 1)
	// it is pi / 2, and swapping the two gives -pi / 2.
	return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
}
zarvo_real zarvo_vector2_angle_to_point(const zarvo_vector2 *p_self, const zarvo_vector2 *p_to) {
	const Vector2 &a = vec2(p_self);
	const Vector2 &b = vec2(p_to);
	// The subtraction is self minus target, so the angle is that of the line from p_to back to
	// p_self, the opposite of zarvo_vector2_direction_to. With self (0, 0) and target (1, 0) the
	// result is pi, not 0.
	return std::atan2(a.y - b.y, a.x - b.x);
}
zarvo_vector2 zarvo_vector2_linear_interpolate(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b, zarvo_real p_t) {
	const Vector2 &a = vec2(p_self);
	const Vector2 &b = vec2(p_b);
	return vector2_record(Vector2(a.x + (b.x - a.x) * p_t, a.y + (b.y - a.y) * p_t));
}
// p_self and p_b are the two ends of the segment; p_pre_a and p_post_b are the points before and
// after it, which shape the curve. Note that the engine call takes p_b before p_pre_a.
zarvo_vector2 zarvo_vector2_cubic_interpolate(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b,
		const zarvo_vector2 *p_pre_a, const zarvo_vector2 *p_post_b, zarvo_real p_t) {
	return vector2_record(vec2(p_self).cubic_interpolate(vec2(p_b), vec2(p_pre_a), vec2(p_post_b), p_t));
}
zarvo_vector2 zarvo_vector2_rotated(const zarvo_vector2 *p_self, zarvo_real p_phi) {
	const Vector2 &v = vec2(p_self);
	// Works in polar form: the angle is advanced, then the point is rebuilt at its old length. (2,
	// 0) turned by pi / 2 gives about (0, 2). The trigonometry rounds, so even a turn of 0 may
	// change the last bits.
	const float angle = std::atan2(v.y, v.x) + p_phi;
	const float r = std::sqrt(v.x * v.x + v.y * v.y);
	return vector2_record(Vector2(std::cos(angle) * r, std::sin(angle) * r));
}
// A quarter turn without trigonometry, so it is exact and keeps the length: (1, 0) becomes (0,
// -1).
zarvo_vector2 zarvo_vector2_tangent(const zarvo_vector2 *p_self) {
	const Vector2 &v = vec2(p_self);
	return vector2_record(Vector2(v.y, -v.x));
}
// Rounds towards negative infinity, not towards zero: -1.5 becomes -2.
zarvo_vector2 zarvo_vector2_floor(const zarvo_vector2 *p_self) {
	const Vector2 &v = vec2(p_self);
	return vector2_record(Vector2(std::floor(v.x), std::floor(v.y)));
}
// Each axis has its own step, so a step of (5, 0) snaps x and leaves y as it was.
zarvo_vector2 zarvo_vector2_snapped(const zarvo_vector2 *p_self, const zarvo_vector2 *p_by) {
	const Vector2 &v = vec2(p_self);
	const Vector2 &by = vec2(p_by);
	return vector2_record(Vector2(snapped_component(v.x, by.x), snapped_component(v.y, by.y)));
}
// y is not checked for zero; floating-point division then gives an infinity, or NaN when x is zero
// as well.
zarvo_real zarvo_vector2_aspect(const zarvo_vector2 *p_self) {
	const Vector2 &v = vec2(p_self);
	return v.x / v.y;
}
zarvo_real zarvo_vector2_dot(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b) {
	const Vector2 &a = vec2(p_self);
	const Vector2 &b = vec2(p_b);
	return a.x * b.x + a.y * b.y;
}
// Removes the part of the vector that lies along p_n, which must be of unit length since it is not
// normalized here. (3, 4) against (0, 1) has a dot product of 4 and leaves (3, 0); with (0, 2)
// instead, the dot is 8 and the result is (3, -12).
zarvo_vector2 zarvo_vector2_slide(const zarvo_vector2 *p_self, const zarvo_vector2 *p_n) {
	const Vector2 &v = vec2(p_self);
	const Vector2 &n = vec2(p_n);
	return vector2_record(v - n * (v.x * n.x + v.y * n.y));
}
// Takes away the part along the unit vector p_n twice, which reverses it: (3, -4) against (0, 1)
// has a dot of -4 and gives (3, 4).
zarvo_vector2 zarvo_vector2_bounce(const zarvo_vector2 *p_self, const zarvo_vector2 *p_n) {
	const Vector2 &v = vec2(p_self);
	const Vector2 &n = vec2(p_n);
	return vector2_record(v - n * 2.0f * (v.x * n.x + v.y * n.y));
}
// The exact negative of bounce: it keeps the part along p_n and reverses the rest. (3, -4) about
// (0, 1) gives (-3, -4).
zarvo_vector2 zarvo_vector2_reflect(const zarvo_vector2 *p_self, const zarvo_vector2 *p_n) {
	const Vector2 &v = vec2(p_self);
	const Vector2 &n = vec2(p_n);
	return vector2_record(n * 2.0f * (v.x * n.x + v.y * n.y) - v);
}
zarvo_vector2 zarvo_vector2_abs(const zarvo_vector2 *p_self) {
	const Vector2 &v = vec2(p_self);
	return vector2_record(Vector2(std::fabs(v.x), std::fabs(v.y)));
}
zarvo_vector2 zarvo_vector2_clamped(const zarvo_vector2 *p_self, zarvo_real p_length) {
	const Vector2 &v = vec2(p_self);
	const float l = std::sqrt(v.x * v.x + v.y * v.y);
	// Shortens but never lengthens: (3, 4) limited to 2 becomes (1.2, 1.6), while a limit of 10
	// leaves it alone. A negative limit is below any length and so flips the direction; the l > 0
	// test then keeps a zero vector from being divided by zero.
	if (l > 0.0f && l > p_length) {
		return vector2_record(Vector2(v.x / l * p_length, v.y / l * p_length));
	}
	return vector2_record(v);
}
zarvo_vector2 zarvo_vector2_operator_add(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b) {
	return vector2_record(vec2(p_self) + vec2(p_b));
}
zarvo_vector2 zarvo_vector2_operator_subtract(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b) {
	return vector2_record(vec2(p_self) - vec2(p_b));
}
// Component by component, not a dot product: (2, 3) times (4, 5) is (8, 15).
zarvo_vector2 zarvo_vector2_operator_multiply(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b) {
	const Vector2 &a = vec2(p_self);
	const Vector2 &b = vec2(p_b);
	return vector2_record(Vector2(a.x * b.x, a.y * b.y));
}
zarvo_vector2 zarvo_vector2_operator_multiply_scalar(const zarvo_vector2 *p_self, zarvo_real p_s) {
	const Vector2 &a = vec2(p_self);
	return vector2_record(Vector2(a.x * p_s, a.y * p_s));
}
// Divisors are not checked in either division row; a zero gives an infinity or NaN in that
// component by the usual floating-point rules.
zarvo_vector2 zarvo_vector2_operator_divide(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b) {
	const Vector2 &a = vec2(p_self);
	const Vector2 &b = vec2(p_b);
	return vector2_record(Vector2(a.x / b.x, a.y / b.y));
}
zarvo_vector2 zarvo_vector2_operator_divide_scalar(const zarvo_vector2 *p_self, zarvo_real p_s) {
	const Vector2 &a = vec2(p_self);
	return vector2_record(Vector2(a.x / p_s, a.y / p_s));
}
zarvo_bool zarvo_vector2_operator_equal(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b) {
	const Vector2 &a = vec2(p_self);
	const Vector2 &b = vec2(p_b);
	return a.x == b.x && a.y == b.y;
}
zarvo_bool zarvo_vector2_operator_less(const zarvo_vector2 *p_self, const zarvo_vector2 *p_b) {
	const Vector2 &a = vec2(p_self);
	const Vector2 &b = vec2(p_b);
	// Orders by x and falls back to y on a tie, so (1, 5) comes before (2, 0).
	return a.x == b.x ? a.y < b.y : a.x < b.x;
}
zarvo_vector2 zarvo_vector2_operator_negate(const zarvo_vector2 *p_self) {
	const Vector2 &a = vec2(p_self);
	return vector2_record(Vector2(-a.x, -a.y));
}
void zarvo_vector2_set_x(zarvo_vector2 *p_self, zarvo_real p_x) {
	vec2(p_self).x = p_x;
}
void zarvo_vector2_set_y(zarvo_vector2 *p_self, zarvo_real p_y) {
	vec2(p_self).y = p_y;
}
zarvo_real zarvo_vector2_get_x(const zarvo_vector2 *p_self) {
	return vec2(p_self).x;
}
zarvo_real zarvo_vector2_get_y(const zarvo_vector2 *p_self) {
	return vec2(p_self).y;
}

// Reaches the target when the step covers the distance (or there is next to none left);
// a negative step moves away from it.
zarvo_vector2 zarvo_vector2_move_toward(const zarvo_vector2 *p_self, const zarvo_vector2 *p_target, zarvo_real p_delta) {
	const Vector2 &from = vec2(p_self);
	const Vector2 &to = vec2(p_target);
	const Vector2 d = to - from;
	const float len = std::sqrt(d.x * d.x + d.y * d.y);
	// The second test matters when p_delta is zero or negative, where the first cannot catch a
	// vanishing distance and d / len would divide by almost nothing. From (0, 0) to (3, 4) a step
	// of 2 gives (1.2, 1.6), a step of 5 or more gives the target, and -1 gives (-0.6, -0.8).
	if (len <= p_delta || len < 1e-5f) {
		return vector2_record(to);
	}
	return vector2_record(from + d / len * p_delta);
}
zarvo_vector2 zarvo_vector2_direction_to(const zarvo_vector2 *p_self, const zarvo_vector2 *p_target) {
	const Vector2 d = vec2(p_target) - vec2(p_self);
	const float len = std::sqrt(d.x * d.x + d.y * d.y);
	// When both points coincide the zero difference itself is returned, which avoids 0 / 0.
	return vector2_record(len == 0.0f ? d : d / len);
}

// ---- 3D vectors ----

void zarvo_vector3_new(zarvo_vector3 *r_dest, zarvo_real p_x, zarvo_real p_y, zarvo_real p_z) {
	new (r_dest->_opaque) Vector3(p_x, p_y, p_z);
}
zarvo_string zarvo_vector3_as_string(const zarvo_vector3 *p_self) {
	return string_record(String(vec3(p_self)));
}
zarvo_int zarvo_vector3_min_axis(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	// The comparisons are strict, so a tie goes to the later axis here: (1, 1, 2) gives 1 and (1,
	// 1, 1) gives 2.
	return v.x < v.y ? (v.x < v.z ? 0 : 2) : (v.y < v.z ? 1 : 2);
}
zarvo_int zarvo_vector3_max_axis(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	// Here a tie goes to the earlier axis, so (1, 1, 1) gives 0. A vector with equal components
	// therefore has different minimum and maximum axes.
	return v.x < v.y ? (v.y < v.z ? 2 : 1) : (v.x < v.z ? 2 : 0);
}
zarvo_real zarvo_vector3_length(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
zarvo_real zarvo_vector3_length_squared(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	return v.x * v.x + v.y * v.y + v.z * v.z;
}
zarvo_bool zarvo_vector3_is_normalized(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	return near_one(v.x * v.x + v.y * v.y + v.z * v.z);
}
zarvo_vector3 zarvo_vector3_normalized(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	const float l = v.x * v.x + v.y * v.y + v.z * v.z;
	if (l == 0.0f) {
		return vector3_record(Vector3(0, 0, 0));
	}
	const float root = std::sqrt(l);
	return vector3_record(Vector3(v.x / root, v.y / root, v.z / root));
}
// The reciprocal of each component, not the negated vector: (2, 4, -1) becomes (0.5, 0.25, -1). A
// zero component gives an infinity.
zarvo_vector3 zarvo_vector3_inverse(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	return vector3_record(Vector3(1.0f / v.x, 1.0f / v.y, 1.0f / v.z));
}
zarvo_vector3 zarvo_vector3_snapped(const zarvo_vector3 *p_self, const zarvo_vector3 *p_by) {
	const Vector3 &v = vec3(p_self);
	const Vector3 &by = vec3(p_by);
	return vector3_record(
			Vector3(snapped_component(v.x, by.x), snapped_component(v.y, by.y), snapped_component(v.z, by.z)));
}
zarvo_vector3 zarvo_vector3_rotated(const zarvo_vector3 *p_self, const zarvo_vector3 *p_axis, zarvo_real p_phi) {
	// The rotation goes through a temporary basis. The axis is handed to the engine as given and
	// not normalized here, so callers should pass one of unit length.
	Basis rotation;
	rotation.set_axis_angle(vec3(p_axis), p_phi);
	return vector3_record(rotation.xform(vec3(p_self)));
}
zarvo_vector3 zarvo_vector3_linear_interpolate(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b, zarvo_real p_t) {
	const Vector3 &a = vec3(p_self);
	const Vector3 &b = vec3(p_b);
	return vector3_record(Vector3(a.x + (b.x - a.x) * p_t, a.y + (b.y - a.y) * p_t, a.z + (b.z - a.z) * p_t));
}
zarvo_vector3 zarvo_vector3_cubic_interpolate(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b,
		const zarvo_vector3 *p_pre_a, const zarvo_vector3 *p_post_b, zarvo_real p_t) {
	return vector3_record(vec3(p_self).cubic_interpolate(vec3(p_b), vec3(p_pre_a), vec3(p_post_b), p_t));
}
zarvo_real zarvo_vector3_dot(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	return vec3(p_self).dot(vec3(p_b));
}
// The order of the operands sets the sign: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapping
// them gives (0, 0, -1).
zarvo_vector3 zarvo_vector3_cross(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	const Vector3 &a = vec3(p_self);
	const Vector3 &b = vec3(p_b);
	return vector3_record(Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
}
zarvo_basis zarvo_vector3_outer(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	const Vector3 &a = vec3(p_self);
	const Vector3 &b = vec3(p_b);
	// Row i is p_b scaled by component i of p_self, so swapping the arguments transposes the
	// result. For (1, 2, 3) and (4, 5, 6) the middle row is (8, 10, 12).
	return basis_record(Basis(b * a.x, b * a.y, b * a.z));
}
zarvo_basis zarvo_vector3_to_diagonal_matrix(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	return basis_record(Basis(v.x, 0, 0, 0, v.y, 0, 0, 0, v.z));
}
zarvo_vector3 zarvo_vector3_abs(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	return vector3_record(Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)));
}
zarvo_vector3 zarvo_vector3_floor(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	return vector3_record(Vector3(std::floor(v.x), std::floor(v.y), std::floor(v.z)));
}
zarvo_vector3 zarvo_vector3_ceil(const zarvo_vector3 *p_self) {
	const Vector3 &v = vec3(p_self);
	return vector3_record(Vector3(std::ceil(v.x), std::ceil(v.y), std::ceil(v.z)));
}
zarvo_real zarvo_vector3_distance_to(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	const Vector3 d = vec3(p_b) - vec3(p_self);
	return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
zarvo_real zarvo_vector3_distance_squared_to(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	const Vector3 d = vec3(p_b) - vec3(p_self);
	return d.x * d.x + d.y * d.y + d.z * d.z;
}
zarvo_real zarvo_vector3_angle_to(const zarvo_vector3 *p_self, const zarvo_vector3 *p_to) {
	const Vector3 &a = vec3(p_self);
	const Vector3 &b = vec3(p_to);
	// Unlike the 2D form this has no sign: the length of the cross product is never negative, so
	// the angle runs from 0 to pi. Using atan2 avoids both normalizing the inputs and the domain
	// trouble acos has when rounding pushes a cosine past 1.
	return std::atan2(a.cross(b).length(), a.dot(b));
}
// As in 2D, p_n must be of unit length for this and the next two. For (1, -2, 3) against (0, 1,
// 0), slide gives (1, 0, 3), bounce (1, 2, 3) and reflect (-1, -2, -3).
zarvo_vector3 zarvo_vector3_slide(const zarvo_vector3 *p_self, const zarvo_vector3 *p_n) {
	const Vector3 &v = vec3(p_self);
	const Vector3 &n = vec3(p_n);
	return vector3_record(v - n * v.dot(n));
}
zarvo_vector3 zarvo_vector3_bounce(const zarvo_vector3 *p_self, const zarvo_vector3 *p_n) {
	const Vector3 &v = vec3(p_self);
	const Vector3 &n = vec3(p_n);
	return vector3_record(v - n * 2.0f * v.dot(n));
}
zarvo_vector3 zarvo_vector3_reflect(const zarvo_vector3 *p_self, const zarvo_vector3 *p_n) {
	const Vector3 &v = vec3(p_self);
	const Vector3 &n = vec3(p_n);
	return vector3_record(n * 2.0f * v.dot(n) - v);
}
zarvo_vector3 zarvo_vector3_operator_add(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	return vector3_record(vec3(p_self) + vec3(p_b));
}
zarvo_vector3 zarvo_vector3_operator_subtract(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	return vector3_record(vec3(p_self) - vec3(p_b));
}
zarvo_vector3 zarvo_vector3_operator_multiply(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	const Vector3 &a = vec3(p_self);
	const Vector3 &b = vec3(p_b);
	return vector3_record(Vector3(a.x * b.x, a.y * b.y, a.z * b.z));
}
zarvo_vector3 zarvo_vector3_operator_multiply_scalar(const zarvo_vector3 *p_self, zarvo_real p_s) {
	const Vector3 &a = vec3(p_self);
	return vector3_record(Vector3(a.x * p_s, a.y * p_s, a.z * p_s));
}
zarvo_vector3 zarvo_vector3_operator_divide(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	const Vector3 &a = vec3(p_self);
	const Vector3 &b = vec3(p_b);
	return vector3_record(Vector3(a.x / b.x, a.y / b.y, a.z / b.z));
}
zarvo_vector3 zarvo_vector3_operator_divide_scalar(const zarvo_vector3 *p_self, zarvo_real p_s) {
	const Vector3 &a = vec3(p_self);
	return vector3_record(Vector3(a.x / p_s, a.y / p_s, a.z / p_s));
}
zarvo_bool zarvo_vector3_operator_equal(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	const Vector3 &a = vec3(p_self);
	const Vector3 &b = vec3(p_b);
	return a.x == b.x && a.y == b.y && a.z == b.z;
}
// Compares x, then y, then z; later components count only when the earlier ones are equal.
zarvo_bool zarvo_vector3_operator_less(const zarvo_vector3 *p_self, const zarvo_vector3 *p_b) {
	const Vector3 &a = vec3(p_self);
	const Vector3 &b = vec3(p_b);
	if (a.x != b.x) {
		return a.x < b.x;
	}
	if (a.y != b.y) {
		return a.y < b.y;
	}
	return a.z < b.z;
}
zarvo_vector3 zarvo_vector3_operator_negate(const zarvo_vector3 *p_self) {
	const Vector3 &a = vec3(p_self);
	return vector3_record(Vector3(-a.x, -a.y, -a.z));
}
void zarvo_vector3_set_axis(zarvo_vector3 *p_self, zarvo_int p_axis, zarvo_real p_value) {
	if (component_index_valid(p_axis, "set_axis", "core/math/vector3", "p_axis")) {
		vec3(p_self)[p_axis] = p_value;
	}
}
zarvo_real zarvo_vector3_get_axis(const zarvo_vector3 *p_self, zarvo_int p_axis) {
	if (!component_index_valid(p_axis, "get_axis", "core/math/vector3", "p_axis")) {
		return 0.0f;
	}
	return vec3(p_self)[p_axis];
}

zarvo_vector3 zarvo_vector3_move_toward(const zarvo_vector3 *p_self, const zarvo_vector3 *p_target, zarvo_real p_delta) {
	const Vector3 &from = vec3(p_self);
	const Vector3 &to = vec3(p_target);
	const Vector3 d = to - from;
	const float len = d.length();
	// The same rules as the 2D version: the target is returned exactly when the step covers the
	// distance, which prevents overshooting, and the small limit protects the division when the
	// step is zero or negative.
	if (len <= p_delta || len < 1e-5f) {
		return vector3_record(to);
	}
	return vector3_record(from + d / len * p_delta);
}
zarvo_vector3 zarvo_vector3_direction_to(const zarvo_vector3 *p_self, const zarvo_vector3 *p_target) {
	const Vector3 d = vec3(p_target) - vec3(p_self);
	const float len = d.length();
	return vector3_record(len == 0.0f ? Vector3(0, 0, 0) : d / len);
}

// ---- Quaternions ----

namespace {

// The rotation of p_angle about p_axis, which need not be of unit length; a zero axis
// gives (0, 0, 0, 0), not the identity.
Quat axis_angle_quat(const Vector3 &p_axis, float p_angle) {
	const float d = p_axis.length();
	if (d == 0.0f) {
		return Quat(0, 0, 0, 0);
	}
	// A quaternion holds half the angle, because it acts on a vector twice when rotating it.
	// Dividing the sine by d normalizes the axis on the way: axis (0, 0, 2) with angle pi gives a
	// sine of 1, s = 0.5 and the quaternion (0, 0, 1, 0), apart from rounding in w.
	const double half = double(p_angle) * 0.5;
	const float s = float(std::sin(half)) / d;
	return Quat(p_axis.x * s, p_axis.y * s, p_axis.z * s, float(std::cos(half)));
}

// Spherical interpolation along the arc between the two quaternions as given. It does not negate
// one of them when the dot product is negative, so it may take the longer way round.
Quat slerpni(const Quat &p_from, const Quat &p_to, float p_t) {
	const float dot = p_from.dot(p_to);
	// Close to parallel or opposite, within about 0.014 radians, sin(theta) nears zero and k below
	// would blow up. The answer is then p_from whatever p_t is, even at 1. The test also keeps a
	// dot product that rounding pushed past 1 away from acos.
	if (std::fabs(double(dot)) > 0.9999) {
		return p_from;
	}
	const float theta = std::acos(dot);
	const float k = 1.0f / std::sin(theta);
	// The two weights run from (1, 0) for p_inv and p_new at p_t = 0 to (0, 1) at p_t = 1. Halfway
	// along a right angle both are sin(pi / 4), about 0.707, which keeps a unit result of unit
	// length.
	const float new_factor = std::sin(p_t * theta) * k;
	const float inv_factor = float(std::sin(double(theta) * (1.0 - double(p_t)))) * k;
	return Quat(inv_factor * p_from.x + new_factor * p_to.x, inv_factor * p_from.y + new_factor * p_to.y,
			inv_factor * p_from.z + new_factor * p_to.z, inv_factor * p_from.w + new_factor * p_to.w);
}

} // namespace

void zarvo_quat_new(zarvo_quat *r_dest, zarvo_real p_x, zarvo_real p_y, zarvo_real p_z, zarvo_real p_w) {
	new (r_dest->_opaque) Quat(p_x, p_y, p_z, p_w);
}
void zarvo_quat_new_with_axis_angle(zarvo_quat *r_dest, const zarvo_vector3 *p_axis, zarvo_real p_angle) {
	new (r_dest->_opaque) Quat(axis_angle_quat(vec3(p_axis), p_angle));
}
zarvo_real zarvo_quat_get_x(const zarvo_quat *p_self) {
	return quat(p_self).x;
}
void zarvo_quat_set_x(zarvo_quat *p_self, zarvo_real p_value) {
	quat(p_self).x = p_value;
}
zarvo_real zarvo_quat_get_y(const zarvo_quat *p_self) {
	return quat(p_self).y;
}
void zarvo_quat_set_y(zarvo_quat *p_self, zarvo_real p_value) {
	quat(p_self).y = p_value;
}
zarvo_real zarvo_quat_get_z(const zarvo_quat *p_self) {
	return quat(p_self).z;
}
void zarvo_quat_set_z(zarvo_quat *p_self, zarvo_real p_value) {
	quat(p_self).z = p_value;
}
zarvo_real zarvo_quat_get_w(const zarvo_quat *p_self) {
	return quat(p_self).w;
}
void zarvo_quat_set_w(zarvo_quat *p_self, zarvo_real p_value) {
	quat(p_self).w = p_value;
}
zarvo_string zarvo_quat_as_string(const zarvo_quat *p_self) {
	return string_record(String(quat(p_self)));
}
zarvo_real zarvo_quat_length(const zarvo_quat *p_self) {
	return std::sqrt(quat(p_self).length_squared());
}
zarvo_real zarvo_quat_length_squared(const zarvo_quat *p_self) {
	return quat(p_self).length_squared();
}
// Has no zero case, unlike the vector versions, so the quaternion must have a non-zero length.
zarvo_quat zarvo_quat_normalized(const zarvo_quat *p_self) {
	const Quat &q = quat(p_self);
	return quat_record(q * (1.0f / std::sqrt(q.length_squared())));
}
zarvo_bool zarvo_quat_is_normalized(const zarvo_quat *p_self) {
	return near_one(quat(p_self).length_squared());
}
// Negating x, y and z gives the true inverse just for a unit quaternion. For (0, 0, 0, 2) it
// returns the same value, and the product of the two has w = 4 instead of 1.
zarvo_quat zarvo_quat_inverse(const zarvo_quat *p_self) {
	const Quat &q = quat(p_self);
	return quat_record(Quat(-q.x, -q.y, -q.z, q.w));
}
zarvo_real zarvo_quat_dot(const zarvo_quat *p_self, const zarvo_quat *p_b) {
	return quat(p_self).dot(quat(p_b));
}
zarvo_vector3 zarvo_quat_xform(const zarvo_quat *p_self, const zarvo_vector3 *p_v) {
	return vector3_record(quat(p_self).xform(vec3(p_v)));
}
zarvo_quat zarvo_quat_slerp(const zarvo_quat *p_self, const zarvo_quat *p_b, zarvo_real p_t) {
	return quat_record(quat(p_self).slerp(quat(p_b), p_t));
}
zarvo_quat zarvo_quat_slerpni(const zarvo_quat *p_self, const zarvo_quat *p_b, zarvo_real p_t) {
	return quat_record(slerpni(quat(p_self), quat(p_b), p_t));
}
zarvo_quat zarvo_quat_cubic_slerp(const zarvo_quat *p_self, const zarvo_quat *p_b, const zarvo_quat *p_pre_a,
		const zarvo_quat *p_post_b, zarvo_real p_t) {
	// The blend weight 2t(1 - t) is 0 at both ends and peaks at 0.5 in the middle; at t = 0.25 it
	// is 0.375. So the curve meets p_self and p_b at its ends, while the outer pair bends it in
	// between.
	const float t2 = float(2.0 * double(p_t) * (1.0 - double(p_t)));
	// The inner pair uses the engine's slerp; the outer pair and the final blend use the local
	// slerpni, which follows the signs it is given.
	const Quat sp = quat(p_self).slerp(quat(p_b), p_t);
	const Quat sq = slerpni(quat(p_pre_a), quat(p_post_b), p_t);
	return quat_record(slerpni(sp, sq, t2));
}
zarvo_quat zarvo_quat_operator_multiply_scalar(const zarvo_quat *p_self, zarvo_real p_s) {
	return quat_record(quat(p_self) * p_s);
}
zarvo_quat zarvo_quat_operator_add(const zarvo_quat *p_self, const zarvo_quat *p_b) {
	return quat_record(quat(p_self) + quat(p_b));
}
zarvo_quat zarvo_quat_operator_subtract(const zarvo_quat *p_self, const zarvo_quat *p_b) {
	return quat_record(quat(p_self) - quat(p_b));
}
zarvo_quat zarvo_quat_operator_divide_scalar(const zarvo_quat *p_self, zarvo_real p_s) {
	return quat_record(quat(p_self) * (1.0f / p_s));
}
zarvo_bool zarvo_quat_operator_equal(const zarvo_quat *p_self, const zarvo_quat *p_b) {
	return quat(p_self) == quat(p_b);
}
// Negating all four components leaves the rotation the same, but it does change which way slerpni
// travels.
zarvo_quat zarvo_quat_operator_negate(const zarvo_quat *p_self) {
	return quat_record(-quat(p_self));
}

// Same formula as axis_angle_quat, but the half angle is computed in single precision here and in
// double there, so the two may differ in the last bits. Merging them would change results.
void zarvo_quat_set_axis_angle(zarvo_quat *p_self, const zarvo_vector3 *p_axis, zarvo_real p_angle) {
	const Vector3 &axis = vec3(p_axis);
	const float length = axis.length();
	if (length == 0.0f) {
		quat(p_self) = Quat(0, 0, 0, 0);
		return;
	}
	const float s = std::sin(p_angle * 0.5f) / length;
	quat(p_self) = Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(p_angle * 0.5f));
}
void zarvo_quat_new_with_basis(zarvo_quat *r_dest, const zarvo_basis *p_basis) {
	new (r_dest->_opaque) Quat(basis(p_basis).to_quat());
}
void zarvo_quat_new_with_euler(zarvo_quat *r_dest, const zarvo_vector3 *p_euler) {
	const Vector3 &e = vec3(p_euler);
	// Half-angle sines and cosines for each axis. The expressions below are the product qy * qx *
	// qz written out, so a vector is turned about z first, then x, then y. With angles (0, pi, 0)
	// only sy is 1 among the sines, and the result is (0, 1, 0, 0) up to rounding.
	const float cx = std::cos(e.x * 0.5f), sx = std::sin(e.x * 0.5f);
	const float cy = std::cos(e.y * 0.5f), sy = std::sin(e.y * 0.5f);
	const float cz = std::cos(e.z * 0.5f), sz = std::sin(e.z * 0.5f);
	new (r_dest->_opaque) Quat(sz * cx * sy + cz * cy * sx, cx * sy * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
			sy * sx * sz + cz * cy * cx);
}

// ---- Bases ----

void zarvo_basis_new_with_rows(zarvo_basis *r_dest, const zarvo_vector3 *p_x_axis, const zarvo_vector3 *p_y_axis,
		const zarvo_vector3 *p_z_axis) {
	// The vectors become rows, despite the parameter names, whereas an axis in
	// zarvo_basis_get_axis and zarvo_basis_set_axis is a column. Passing a frame's axes here
	// stores the transpose of what three set_axis calls would.
	new (r_dest->_opaque) Basis(vec3(p_x_axis), vec3(p_y_axis), vec3(p_z_axis));
}
void zarvo_basis_new_with_axis_angle(zarvo_basis *r_dest, const zarvo_vector3 *p_axis, zarvo_real p_phi) {
	// The basis must exist as an object before a member function can fill it in, hence the default
	// construction first.
	Basis *b = new (r_dest->_opaque) Basis();
	b->set_axis_angle(vec3(p_axis), p_phi);
}
void zarvo_basis_new_with_euler(zarvo_basis *r_dest, const zarvo_vector3 *p_euler) {
	Basis *b = new (r_dest->_opaque) Basis();
	b->set_euler(vec3(p_euler));
}
zarvo_string zarvo_basis_as_string(const zarvo_basis *p_self) {
	return string_record(String(basis(p_self)));
}

zarvo_basis zarvo_basis_inverse(const zarvo_basis *p_self) {
	const Basis &m = basis(p_self);
	// Cofactors of the first row. They serve twice: for the determinant, and, transposed, as the
	// first column of the inverse. Full inversion also handles scale and skew, which a plain
	// transpose would not, but needs a non-zero determinant. For diagonal (2, 4, 5), co0 is 20,
	// det is 40, and the first element is 20 / 40 = 0.5.
	const float co0 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
	const float co1 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
	const float co2 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
	const float det = m[0][0] * co0 + m[0][1] * co1 + m[0][2] * co2;
	const float s = 1.0f / det;
	return basis_record(Basis(co0 * s, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s,
			(m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s, co1 * s, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s,
			(m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s, co2 * s, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s,
			(m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s));
}
zarvo_basis zarvo_basis_transposed(const zarvo_basis *p_self) {
	return basis_record(basis(p_self).transposed());
}
zarvo_basis zarvo_basis_orthonormalized(const zarvo_basis *p_self) {
	return basis_record(basis(p_self).orthonormalized());
}
zarvo_real zarvo_basis_determinant(const zarvo_basis *p_self) {
	const Basis &m = basis(p_self);
	// Expanded along the first column, where the inverse above uses the first row; the two agree
	// mathematically but may round differently. Diagonal (2, 4, 5) gives 40, and a negative value
	// means the basis mirrors.
	return m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) - m[1][0] * (m[0][1] * m[2][2] - m[2][1] * m[0][2]) +
			m[2][0] * (m[0][1] * m[1][2] - m[1][1] * m[0][2]);
}
zarvo_basis zarvo_basis_rotated(const zarvo_basis *p_self, const zarvo_vector3 *p_axis, zarvo_real p_phi) {
	return basis_record(basis(p_self).rotated(vec3(p_axis), p_phi));
}
zarvo_basis zarvo_basis_scaled(const zarvo_basis *p_self, const zarvo_vector3 *p_scale) {
	const Basis &m = basis(p_self);
	const Vector3 &s = vec3(p_scale);
	// Scales the rows, which is the same as multiplying by a diagonal matrix on the left: the
	// scale acts after the basis, along the outer axes. The set_..._scale functions below scale
	// the columns instead.
	return basis_record(Basis(m[0] * s.x, m[1] * s.y, m[2] * s.z));
}
zarvo_vector3 zarvo_basis_get_scale(const zarvo_basis *p_self) {
	return vector3_record(basis(p_self).get_scale());
}
zarvo_vector3 zarvo_basis_get_euler(const zarvo_basis *p_self) {
	return vector3_record(basis(p_self).get_euler());
}
zarvo_real zarvo_basis_tdotx(const zarvo_basis *p_self, const zarvo_vector3 *p_v) {
	return basis(p_self).tdotx(vec3(p_v));
}
zarvo_real zarvo_basis_tdoty(const zarvo_basis *p_self, const zarvo_vector3 *p_v) {
	return basis(p_self).tdoty(vec3(p_v));
}
zarvo_real zarvo_basis_tdotz(const zarvo_basis *p_self, const zarvo_vector3 *p_v) {
	return basis(p_self).tdotz(vec3(p_v));
}
zarvo_vector3 zarvo_basis_xform(const zarvo_basis *p_self, const zarvo_vector3 *p_v) {
	return vector3_record(basis(p_self).xform(vec3(p_v)));
}
zarvo_vector3 zarvo_basis_xform_inv(const zarvo_basis *p_self, const zarvo_vector3 *p_v) {
	return vector3_record(basis(p_self).xform_inv(vec3(p_v)));
}
zarvo_int zarvo_basis_get_orthogonal_index(const zarvo_basis *p_self) {
	return basis(p_self).get_orthogonal_index();
}
void zarvo_basis_new_identity(zarvo_basis *r_dest) {
	new (r_dest->_opaque) Basis();
}
void zarvo_basis_new_with_quat(zarvo_basis *r_dest, const zarvo_quat *p_quat) {
	Basis *b = new (r_dest->_opaque) Basis();
	b->set_from_quat(quat(p_quat));
}
// Writes the three rows in order, so r_elements must have room for three records; they are
// constructed in place and need no prior value.
void zarvo_basis_get_elements(const zarvo_basis *p_self, zarvo_vector3 *r_elements) {
	const Basis &m = basis(p_self);
	for (int i = 0; i < 3; i++) {
		new (r_elements[i]._opaque) Vector3(m[i]);
	}
}
zarvo_vector3 zarvo_basis_get_axis(const zarvo_basis *p_self, zarvo_int p_axis) {
	if (!component_index_valid(p_axis, "get_axis", "core/math/basis", "p_axis")) {
		return vector3_record(Vector3());
	}
	return vector3_record(basis(p_self).get_axis(p_axis));
}
void zarvo_basis_set_axis(zarvo_basis *p_self, zarvo_int p_axis, const zarvo_vector3 *p_value) {
	if (component_index_valid(p_axis, "set_axis", "core/math/basis", "p_axis")) {
		Basis &m = basis(p_self);
		const Vector3 &v = vec3(p_value);
		// An axis is a column, so the value is spread over the three rows: setting axis 1 to (4,
		// 5, 6) writes m[0][1], m[1][1] and m[2][1].
		m[0][p_axis] = v.x;
		m[1][p_axis] = v.y;
		m[2][p_axis] = v.z;
	}
}
zarvo_vector3 zarvo_basis_get_row(const zarvo_basis *p_self, zarvo_int p_row) {
	if (!component_index_valid(p_row, "get_row", "core/math/basis", "p_row")) {
		return vector3_record(Vector3());
	}
	return vector3_record(basis(p_self)[p_row]);
}
void zarvo_basis_set_row(zarvo_basis *p_self, zarvo_int p_row, const zarvo_vector3 *p_value) {
	if (component_index_valid(p_row, "set_row", "core/math/basis", "p_row")) {
		// A row is contiguous, so it can be replaced in one assignment, unlike a column.
		basis(p_self)[p_row] = vec3(p_value);
	}
}
zarvo_bool zarvo_basis_operator_equal(const zarvo_basis *p_self, const zarvo_basis *p_b) {
	return basis(p_self) == basis(p_b);
}
zarvo_basis zarvo_basis_operator_add(const zarvo_basis *p_self, const zarvo_basis *p_b) {
	const Basis &a = basis(p_self);
	const Basis &b = basis(p_b);
	return basis_record(Basis(a[0] + b[0], a[1] + b[1], a[2] + b[2]));
}
zarvo_basis zarvo_basis_operator_subtract(const zarvo_basis *p_self, const zarvo_basis *p_b) {
	const Basis &a = basis(p_self);
	const Basis &b = basis(p_b);
	return basis_record(Basis(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
}
zarvo_basis zarvo_basis_operator_multiply(const zarvo_basis *p_self, const zarvo_basis *p_b) {
	const Basis &a = basis(p_self);
	const Basis &b = basis(p_b);
	Basis r;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// Row i of the left operand times column j of the right one. The order matters:
			// applied to a column vector, the product acts with p_b first and then p_self.
			// Collecting into r keeps both operands intact, so a basis may be multiplied by
			// itself.
			r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
		}
	}
	return basis_record(r);
}
zarvo_basis zarvo_basis_operator_multiply_scalar(const zarvo_basis *p_self, zarvo_real p_s) {
	const Basis &a = basis(p_self);
	return basis_record(Basis(a[0] * p_s, a[1] * p_s, a[2] * p_s));
}

zarvo_basis zarvo_basis_slerp(const zarvo_basis *p_self, const zarvo_basis *p_b, zarvo_real p_weight) {
	const Basis &from = basis(p_self);
	const Basis &to = basis(p_b);
	// Rotation and scale are interpolated apart: the rotations go through quaternions, and the
	// loop below then puts the scale back.
	Basis r(from.to_quat().slerp(to.to_quat(), p_weight));
	for (int axis = 0; axis < 3; axis++) {
		const float a = from.get_axis(axis).length();
		const float b = to.get_axis(axis).length();
		// The length of each column is blended linearly and applied to the rotated column: lengths
		// 1 and 3 at weight 0.25 give 1.5. The weight is not clamped here.
		const float length = a + (b - a) * p_weight;
		for (int row = 0; row < 3; row++) {
			r[row][axis] *= length;
		}
	}
	return basis_record(r);
}
zarvo_quat zarvo_basis_get_quat(const zarvo_basis *p_self) {
	return quat_record(basis(p_self).to_quat());
}
void zarvo_basis_set_quat(zarvo_basis *p_self, const zarvo_quat *p_quat) {
	basis(p_self).set_from_quat(quat(p_quat));
}
void zarvo_basis_set_axis_angle_scale(zarvo_basis *p_self, const zarvo_vector3 *p_axis, zarvo_real p_angle,
		const zarvo_vector3 *p_scale) {
	const Vector3 &s = vec3(p_scale);
	Basis rotation;
	rotation.set_axis_angle(vec3(p_axis), p_angle);
	// The diagonal matrix stands on the right, so column 0 is scaled by s.x and so on: the scale
	// acts along the basis's own axes, before the rotation. A quarter turn about z with scale (2,
	// 1, 1) has first column (0, 2, 0). The old contents of p_self are overwritten, not combined.
	basis(p_self) = rotation * Basis(s.x, 0, 0, 0, s.y, 0, 0, 0, s.z);
}
void zarvo_basis_set_euler_scale(zarvo_basis *p_self, const zarvo_vector3 *p_euler, const zarvo_vector3 *p_scale) {
	const Vector3 &s = vec3(p_scale);
	Basis rotation;
	rotation.set_euler(vec3(p_euler));
	// Same order as above, rotation times scale; swapping the factors would scale along the outer
	// axes instead.
	basis(p_self) = rotation * Basis(s.x, 0, 0, 0, s.y, 0, 0, 0, s.z);
}
void zarvo_basis_set_quat_scale(zarvo_basis *p_self, const zarvo_quat *p_quat, const zarvo_vector3 *p_scale) {
	const Vector3 &s = vec3(p_scale);
	Basis rotation;
	// The quaternion is used as given, without normalizing it here, so it should be of unit length
	// for p_scale alone to set the lengths of the columns.
	rotation.set_from_quat(quat(p_quat));
	basis(p_self) = rotation * Basis(s.x, 0, 0, 0, s.y, 0, 0, 0, s.z);
}

} // namespace zvn_rows
