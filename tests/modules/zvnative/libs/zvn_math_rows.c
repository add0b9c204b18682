// A native library that does its geometry through the table, as a library written in C
// does: colours, vectors, quaternions, bases, planes, rectangles, boxes, handles and both
// transforms, and the later rows of versions 1.1 and 1.2 reached through `next`. It prints
// each result as "label: numbers" (floats with nine significant digits) through the
// engine's zarvo_print; math_rows_expected.py works the same steps out with numpy.

#include "zvn_rows_text.h"

// Both later tables are set in zvn_math_rows_run by following `next`, and are borrowed. ROW11 and
// ROW12 can be used only after that has happened.
static const zarvo_core_api_struct_1_1 *api_1_1;
static const zarvo_core_api_struct_1_2 *api_1_2;

// Fetches a row by name and casts it to the function type given. The compiler cannot check the
// cast, so parameters, constness and above all the return type of the typedef have to agree with
// the row.
#define ROW11(m_type, m_name) ((m_type)api_1_1->m_name)
#define ROW12(m_type, m_name) ((m_type)api_1_2->m_name)

// The records are treated as plain blocks of bytes: the code below never names a field of theirs,
// but copies floats in and out with memcpy. The short names keep the long list of calls readable.
typedef zarvo_color C;
typedef zarvo_vector2 V2;
typedef zarvo_vector3 V3;
typedef zarvo_quat Q;
typedef zarvo_basis B;
typedef zarvo_plane P;
typedef zarvo_rect2 R;
typedef zarvo_aabb A;
typedef zarvo_transform T;
typedef zarvo_transform2d T2;

// ---- Records from and to floats ----

static void floats_of(const void *p_record, float *r_out, int p_count) {
	// Copying avoids reading the record through a pointer of another type, which C's aliasing
	// rules forbid. The caller's count must not exceed the floats in the record.
	memcpy(r_out, p_record, sizeof(float) * (size_t)p_count);
}

// A GNU statement expression whose value is the last line, the filled record. The array
// initialiser converts integers such as 1 to float. The copy is as long as the list of values, so
// a short list leaves zeros at the end, while a list longer than the record would write past it.
#define RECORD(m_type, ...) \
	({ \
		const float m_values[] = { __VA_ARGS__ }; \
		m_type m_record; \
		memset(&m_record, 0, sizeof(m_record)); \
		memcpy(&m_record, m_values, sizeof(m_values)); \
		m_record; \
	})

// ---- Printing ----

static void say(const char *p_label, const char *p_value) {
	// Large enough for a label plus the 1023 characters that say_text can hand over; anything
	// longer would be cut by snprintf.
	char line[2048];
	snprintf(line, sizeof(line), "%s: %s", p_label, p_value);
	print_line(line);
}

// Takes at most 12 floats, the size of the local array, which is exactly what a 3D transform
// needs.
static void say_floats(const char *p_label, const void *p_record, int p_count) {
	float f[12];
	floats_of(p_record, f, p_count);
	// A float printed with nine digits takes at most 15 characters, as in -1.17549435e-38, so
	// twelve of them with their spaces stay below 200.
	char text[512] = "";
	size_t at = 0;
	for (int i = 0; i < p_count; i++) {
		// Nine significant digits identify a float exactly, so 0.2f prints as 0.200000003. The
		// offset moves on by the length just written, and every number but the first brings its
		// own leading space.
		at += (size_t)snprintf(text + at, sizeof(text) - at, i ? " %.9g" : "%.9g", (double)f[i]);
	}
	say(p_label, text);
}

// Passes the address of its own parameter as a record of one float, so single numbers get the same
// format as the longer ones.
static void say_real(const char *p_label, float p_value) {
	say_floats(p_label, &p_value, 1);
}

// Also prints the truth values of the comparison rows, which widen to long long.
static void say_int(const char *p_label, long long p_value) {
	char text[32];
	snprintf(text, sizeof(text), "%lld", p_value);
	say(p_label, text);
}

// The digits are not padded, so leading zero bytes are missing from the output. Callers with a
// signed result narrow it to 32 bits first.
static void say_hex(const char *p_label, unsigned long long p_value) {
	char text[32];
	snprintf(text, sizeof(text), "0x%llX", p_value);
	say(p_label, text);
}

// Takes over the string it is given: the text is copied out and the string destroyed, so a row's
// result can be passed straight in, and must not be used or destroyed again by the caller.
static void say_text(const char *p_label, zarvo_string p_text) {
	char text[1024];
	text_of(&p_text, text, sizeof(text));
	destroy_text(&p_text);
	say(p_label, text);
}

// This and the printers below take the record by value, so that a row's result can be passed
// without naming it. What differs between them is the number of floats, which has to match the
// record type.
static void say_c(const char *p_label, C p_value) {
	say_floats(p_label, &p_value, 4);
}
static void say_v2(const char *p_label, V2 p_value) {
	say_floats(p_label, &p_value, 2);
}
static void say_v3(const char *p_label, V3 p_value) {
	say_floats(p_label, &p_value, 3);
}
static void say_q(const char *p_label, Q p_value) {
	say_floats(p_label, &p_value, 4);
}
static void say_b(const char *p_label, B p_value) {
	say_floats(p_label, &p_value, 9);
}
static void say_p(const char *p_label, P p_value) {
	say_floats(p_label, &p_value, 4);
}
static void say_r(const char *p_label, R p_value) {
	say_floats(p_label, &p_value, 4);
}
static void say_a(const char *p_label, A p_value) {
	say_floats(p_label, &p_value, 6);
}
// Twelve floats fill the buffer in say_floats completely; a larger record would need that array
// enlarged.
static void say_t(const char *p_label, T p_value) {
	say_floats(p_label, &p_value, 12);
}
static void say_t2(const char *p_label, T2 p_value) {
	say_floats(p_label, &p_value, 6);
}

// ---- Colours ----

typedef void (*c_new_rgba_fn)(C *, float, float, float, float);
// Constructor rows fill a record supplied by the caller and return nothing, whereas the operations
// further down return their result by value.
typedef void (*c_new_rgb_fn)(C *, float, float, float);
typedef float (*c_get_fn)(const C *);
typedef void (*c_set_fn)(C *, float);
typedef zarvo_string (*c_text_fn)(const C *);
typedef zarvo_int (*c_int_fn)(const C *);
typedef C (*c_c_fn)(const C *);
typedef C (*c_cc_fn)(const C *, const C *);
typedef C (*c_ccf_fn)(const C *, const C *, float);
typedef C (*c_cf_fn)(const C *, float);
typedef zarvo_string (*c_html_fn)(const C *, zarvo_bool);
typedef zarvo_bool (*c_bool_fn)(const C *, const C *);
// The 1.1 packing rows return unsigned integers of fixed width, so their results go to say_hex
// without the cast that the zarvo_int rows need.
typedef uint32_t (*c_u32_fn)(const C *);
typedef uint64_t (*c_u64_fn)(const C *);
typedef C (*c_hsv_fn)(float, float, float, float);

// Starts with one colour that is changed step by step, so the order of the first calls matters;
// after that each case has its own constant record.
static void colours(void) {
	C c;
	ROW(c_new_rgb_fn, zarvo_color_new_rgb)(&c, 0.2f, 0.4f, 0.6f);
	say_c("color new_rgb", c);
	ROW(c_new_rgba_fn, zarvo_color_new_rgba)(&c, 1, 0, 0, 1);
	// Narrowing to 32 bits comes before the widening in say_hex. A packed colour with 0xFF on top
	// has bit 31 set, and if it arrived as a negative number it would otherwise print with sixteen
	// digits.
	say_hex("color to_rgba32 red", (uint32_t)ROW(c_int_fn, zarvo_color_to_rgba32)(&c));
	say_hex("color to_argb32 red", (uint32_t)ROW(c_int_fn, zarvo_color_to_argb32)(&c));
	// Puts red beyond the 0 to 1 range, so the next line shows what packing into a byte makes of a
	// channel that does not fit.
	ROW(c_set_fn, zarvo_color_set_r)(&c, 2.0f);
	say_hex("color to_rgba32 r=2", (uint32_t)ROW(c_int_fn, zarvo_color_to_rgba32)(&c));
	ROW(c_set_fn, zarvo_color_set_g)(&c, 0.5f);
	ROW(c_set_fn, zarvo_color_set_b)(&c, 0.25f);
	ROW(c_set_fn, zarvo_color_set_a)(&c, 0.75f);
	// If each setter touched its own channel alone, the four values are 2, 0.5, 0.25 and 0.75.
	// They are all different, so swapped channels would show.
	float parts[4] = { ROW(c_get_fn, zarvo_color_get_r)(&c), ROW(c_get_fn, zarvo_color_get_g)(&c),
		ROW(c_get_fn, zarvo_color_get_b)(&c), ROW(c_get_fn, zarvo_color_get_a)(&c) };
	say_floats("color getters", parts, 4);

	// Chosen for the branches of an HSV conversion: red, green or blue as the largest channel, a
	// grey with no spread between channels and so no hue, and black, where dividing by the largest
	// channel would divide by zero.
	const C samples[] = { RECORD(C, 1, 0, 0, 1), RECORD(C, 0, 0, 1, 1), RECORD(C, 0.5f, 0.5f, 0.5f, 1), RECORD(C, 0, 0, 0, 1),
		RECORD(C, 0.3f, 0.9f, 0.1f, 0.5f), RECORD(C, 0.2f, 0.1f, 0.8f, 1) };
	for (int i = 0; i < 6; i++) {
		float hsv[3] = { ROW(c_get_fn, zarvo_color_get_h)(&samples[i]), ROW(c_get_fn, zarvo_color_get_s)(&samples[i]),
			ROW(c_get_fn, zarvo_color_get_v)(&samples[i]) };
		say_floats("color hsv", hsv, 3);
	}
	C html = RECORD(C, 1, 0.5f, 0, 0.25f);
	say_text("color to_html", ROW(c_html_fn, zarvo_color_to_html)(&html, 0));
	say_text("color to_html alpha", ROW(c_html_fn, zarvo_color_to_html)(&html, 1));
	// One channel above 1 and one below 0, to show both ends of the clamping.
	C bright = RECORD(C, 1.5f, -0.5f, 0.5f, 1);
	say_text("color to_html clamped", ROW(c_html_fn, zarvo_color_to_html)(&bright, 0));
	C text = RECORD(C, 1, 0, 0.5f, 1);
	say_text("color as_string", ROW(c_text_fn, zarvo_color_as_string)(&text));
	C g = RECORD(C, 0.3f, 0.6f, 0.9f, 1);
	say_real("color gray", ROW(c_get_fn, zarvo_color_gray)(&g));
	// Same input as the line before, so a difference between the two lines would mean that the
	// first call had changed the record.
	say_real("color gray again", ROW(c_get_fn, zarvo_color_gray)(&g));
	say_c("color inverted", ROW(c_c_fn, zarvo_color_inverted)(&g));
	C con = RECORD(C, 0.75f, 0, 1, 0.3f);
	say_c("color contrasted", ROW(c_c_fn, zarvo_color_contrasted)(&con));
	C a = RECORD(C, 0.2f, 0.4f, 0.6f, 0.8f);
	C b = RECORD(C, 1, 0, 0.5f, 0.4f);
	say_c("color lerp", ROW(c_ccf_fn, zarvo_color_linear_interpolate)(&a, &b, 0.25f));
	say_c("color blend", ROW(c_cc_fn, zarvo_color_blend)(&a, &b));
	// With both alphas at 0 the combined alpha is 0 too, which is the divisor when a blended
	// colour is worked out; the grey channels would reveal a result taken over from the base.
	C clear = RECORD(C, 0, 0, 0, 0);
	C clear_base = RECORD(C, 0.5f, 0.5f, 0.5f, 0);
	say_c("color blend clear", ROW(c_cc_fn, zarvo_color_blend)(&clear_base, &clear));
	// The opposite extreme: the second colour has alpha 1, while the first keeps its 0.8.
	C opaque = RECORD(C, 0.1f, 0.2f, 0.3f, 1);
	say_c("color blend opaque", ROW(c_cc_fn, zarvo_color_blend)(&a, &opaque));
	say_int("color equal", ROW(c_bool_fn, zarvo_color_operator_equal)(&a, &a));
	say_int("color less", ROW(c_bool_fn, zarvo_color_operator_less)(&a, &b));
	// Equal to a in red, green and blue, so the comparison has to reach alpha before it finds a
	// difference.
	C a2 = RECORD(C, 0.2f, 0.4f, 0.6f, 0.9f);
	say_int("color less by alpha", ROW(c_bool_fn, zarvo_color_operator_less)(&a, &a2));

	C red = RECORD(C, 1, 0, 0, 1);
	C white = RECORD(C, 1, 1, 1, 1);
	// White has four equal bytes and says nothing about their order. Red, on the next line, fills
	// just the red and alpha bytes and so shows where they go.
	say_hex("color to_abgr32 white", ROW11(c_u32_fn, zarvo_color_to_abgr32)(&white));
	say_hex("color to_abgr32 red", ROW11(c_u32_fn, zarvo_color_to_abgr32)(&red));
	say_hex("color to_abgr64 red", ROW11(c_u64_fn, zarvo_color_to_abgr64)(&red));
	say_hex("color to_argb64", ROW11(c_u64_fn, zarvo_color_to_argb64)(&a));
	say_hex("color to_rgba64", ROW11(c_u64_fn, zarvo_color_to_rgba64)(&a));
	say_c("color darkened", ROW11(c_cf_fn, zarvo_color_darkened)(&a, 0.25f));
	say_c("color lightened", ROW11(c_cf_fn, zarvo_color_lightened)(&a, 0.25f));
	// Saturation 0 makes a grey of brightness 0.4, for which the hue of 0.7 has no meaning.
	say_c("color from_hsv grey", ROW11(c_hsv_fn, zarvo_color_from_hsv)(0.7f, 0, 0.4f, 1));
	say_c("color from_hsv red", ROW11(c_hsv_fn, zarvo_color_from_hsv)(0, 1, 1, 1));
	// The hues run 0.03, 0.173, 0.316, 0.459, 0.601, 0.744 and 0.887 of a turn. Times six, their
	// whole parts are 0, 1, 1, 2, 3, 4 and 5, so each sixth of the colour circle is visited.
	for (int i = 0; i < 7; i++) {
		say_c("color from_hsv", ROW11(c_hsv_fn, zarvo_color_from_hsv)(i / 7.0f + 0.03f, 0.6f, 0.8f, 0.5f));
	}
}

// ---- 2D vectors ----

typedef void (*v2_new_fn)(V2 *, float, float);
typedef zarvo_string (*v2_text_fn)(const V2 *);
typedef V2 (*v2_v2_fn)(const V2 *);
typedef float (*v2_real_fn)(const V2 *);
typedef zarvo_bool (*v2_bool_fn)(const V2 *);
typedef float (*v2_v2_real_fn)(const V2 *, const V2 *);
// One prototype serves the many rows that take two vectors and return a third; the order of the
// arguments at the call is all that tells the operands apart.
typedef V2 (*v2_v2v2_fn)(const V2 *, const V2 *);
typedef V2 (*v2_v2f_fn)(const V2 *, float);
typedef V2 (*v2_v2v2f_fn)(const V2 *, const V2 *, float);
typedef V2 (*v2_cubic_fn)(const V2 *, const V2 *, const V2 *, const V2 *, float);
typedef zarvo_bool (*v2_v2v2_bool_fn)(const V2 *, const V2 *);
typedef void (*v2_set_fn)(V2 *, float);

// v stays (3, 4), a vector of length 5, until the two setters near the end overwrite it. Cases
// that need v have to be added before those setters.
static void vectors2(void) {
	V2 v;
	ROW(v2_new_fn, zarvo_vector2_new)(&v, 3, 4);
	say_v2("vector2 new", v);
	say_text("vector2 as_string", ROW(v2_text_fn, zarvo_vector2_as_string)(&v));
	say_v2("vector2 normalized", ROW(v2_v2_fn, zarvo_vector2_normalized)(&v));
	// Has length 0, so normalising it cannot divide by the length.
	V2 zero = RECORD(V2, 0, 0);
	say_v2("vector2 normalized zero", ROW(v2_v2_fn, zarvo_vector2_normalized)(&zero));
	say_real("vector2 length", ROW(v2_real_fn, zarvo_vector2_length)(&v));
	say_real("vector2 angle", ROW(v2_real_fn, zarvo_vector2_angle)(&v));
	say_real("vector2 length_squared", ROW(v2_real_fn, zarvo_vector2_length_squared)(&v));
	// 0.36 + 0.64 gives a squared length of 1 up to rounding, while off has 1.0025. The second is
	// close enough to 1 to show how tight the tolerance is.
	V2 unit = RECORD(V2, 0.6f, 0.8f);
	V2 off = RECORD(V2, 1, 0.05f);
	say_int("vector2 is_normalized unit", ROW(v2_bool_fn, zarvo_vector2_is_normalized)(&unit));
	say_int("vector2 is_normalized off", ROW(v2_bool_fn, zarvo_vector2_is_normalized)(&off));
	V2 x = RECORD(V2, 1, 0);
	V2 y = RECORD(V2, 0, 1);
	V2 w = RECORD(V2, -2.5f, 7.25f);
	say_real("vector2 distance_to", ROW(v2_v2_real_fn, zarvo_vector2_distance_to)(&v, &w));
	say_real("vector2 distance_squared_to", ROW(v2_v2_real_fn, zarvo_vector2_distance_squared_to)(&v, &w));
	// As directions, x and y are a quarter turn apart. The next line takes the same pair as
	// points, where the line joining (1, 0) and (0, 1) is a diagonal, so the two rows answer
	// different questions.
	say_real("vector2 angle_to", ROW(v2_v2_real_fn, zarvo_vector2_angle_to)(&x, &y));
	say_real("vector2 angle_to_point", ROW(v2_v2_real_fn, zarvo_vector2_angle_to_point)(&x, &y));
	say_v2("vector2 lerp", ROW(v2_v2v2f_fn, zarvo_vector2_linear_interpolate)(&v, &w, 0.3f));
	// The outer neighbours of the segment from v to w. The call passes the two ends of the segment
	// first and these after them, not in the order along the curve.
	V2 pre = RECORD(V2, -1, 2);
	V2 post = RECORD(V2, 6, -3);
	say_v2("vector2 cubic", ROW(v2_cubic_fn, zarvo_vector2_cubic_interpolate)(&v, &w, &pre, &post, 0.4f));
	say_v2("vector2 rotated", ROW(v2_v2f_fn, zarvo_vector2_rotated)(&v, 0.5f));
	V2 t = RECORD(V2, 1, 2);
	say_v2("vector2 tangent", ROW(v2_v2_fn, zarvo_vector2_tangent)(&t));
	// The negative half separates rounding down from cutting off: -1.5 goes to -2 in the one case
	// and to -1 in the other.
	V2 frac = RECORD(V2, -1.5f, 2.5f);
	say_v2("vector2 floor", ROW(v2_v2_fn, zarvo_vector2_floor)(&frac));
	// 7 on a step of 5 lies nearest to 5, and the step 0 in y must not become a divisor. 7.5 on a
	// step of 5 is exactly halfway between 5 and 10, so it shows how ties are settled.
	V2 s1 = RECORD(V2, 7, 3), by1 = RECORD(V2, 5, 0), s2 = RECORD(V2, 7.5f, 0), by2 = RECORD(V2, 5, 1);
	say_v2("vector2 snapped", ROW(v2_v2v2_fn, zarvo_vector2_snapped)(&s1, &by1));
	say_v2("vector2 snapped half", ROW(v2_v2v2_fn, zarvo_vector2_snapped)(&s2, &by2));
	say_real("vector2 aspect", ROW(v2_real_fn, zarvo_vector2_aspect)(&v));
	say_real("vector2 dot", ROW(v2_v2_real_fn, zarvo_vector2_dot)(&v, &w));
	// Against the normal (0, 1) the dot product is -1. Taking out that part leaves (1, 0);
	// mirroring gives (1, 1) or, with the other sign convention, (-1, -1), which is why bounce and
	// reflect are both printed.
	V2 d = RECORD(V2, 1, -1);
	say_v2("vector2 slide", ROW(v2_v2v2_fn, zarvo_vector2_slide)(&d, &y));
	say_v2("vector2 bounce", ROW(v2_v2v2_fn, zarvo_vector2_bounce)(&d, &y));
	say_v2("vector2 reflect", ROW(v2_v2v2_fn, zarvo_vector2_reflect)(&d, &y));
	say_v2("vector2 abs", ROW(v2_v2_fn, zarvo_vector2_abs)(&w));
	// v has length 5: a limit of 10 has nothing to shorten, and the limit of 1 on the next line
	// does.
	say_v2("vector2 clamped long", ROW(v2_v2f_fn, zarvo_vector2_clamped)(&v, 10));
	say_v2("vector2 clamped short", ROW(v2_v2f_fn, zarvo_vector2_clamped)(&v, 1));
	say_v2("vector2 add", ROW(v2_v2v2_fn, zarvo_vector2_operator_add)(&v, &w));
	say_v2("vector2 subtract", ROW(v2_v2v2_fn, zarvo_vector2_operator_subtract)(&v, &w));
	say_v2("vector2 multiply", ROW(v2_v2v2_fn, zarvo_vector2_operator_multiply)(&v, &w));
	say_v2("vector2 multiply scalar", ROW(v2_v2f_fn, zarvo_vector2_operator_multiply_scalar)(&v, -1.5f));
	say_v2("vector2 divide", ROW(v2_v2v2_fn, zarvo_vector2_operator_divide)(&v, &w));
	say_v2("vector2 divide scalar", ROW(v2_v2f_fn, zarvo_vector2_operator_divide_scalar)(&v, 8));
	// l1 has the smaller x but the larger y, so the result depends on which component is compared
	// first. Comparing l1 with itself tells a strict order from less-or-equal.
	V2 l1 = RECORD(V2, 1, 5), l2 = RECORD(V2, 2, 0);
	say_int("vector2 equal", ROW(v2_v2v2_bool_fn, zarvo_vector2_operator_equal)(&l1, &l1));
	say_int("vector2 less", ROW(v2_v2v2_bool_fn, zarvo_vector2_operator_less)(&l1, &l2));
	say_int("vector2 less self", ROW(v2_v2v2_bool_fn, zarvo_vector2_operator_less)(&l1, &l1));
	say_v2("vector2 neg", ROW(v2_v2_fn, zarvo_vector2_operator_negate)(&w));
	// The values have opposite signs, so the pair printed below would show x and y exchanged.
	ROW(v2_set_fn, zarvo_vector2_set_x)(&v, 9);
	ROW(v2_set_fn, zarvo_vector2_set_y)(&v, -9);
	float xy[2] = { ROW(v2_real_fn, zarvo_vector2_get_x)(&v), ROW(v2_real_fn, zarvo_vector2_get_y)(&v) };
	say_floats("vector2 set get", xy, 2);

	// The points are (3, 4) apart, a distance of 5. A step of 2 leads to (2.2, 2.6), a step of 9
	// is longer than the whole way, and from to itself leaves no direction to go in.
	V2 from = RECORD(V2, 1, 1), to = RECORD(V2, 4, 5);
	say_v2("vector2 move_toward", ROW12(v2_v2v2f_fn, zarvo_vector2_move_toward)(&from, &to, 2));
	say_v2("vector2 move_toward past", ROW12(v2_v2v2f_fn, zarvo_vector2_move_toward)(&from, &to, 9));
	say_v2("vector2 move_toward self", ROW12(v2_v2v2f_fn, zarvo_vector2_move_toward)(&from, &from, 1));
	say_v2("vector2 direction_to", ROW12(v2_v2v2_fn, zarvo_vector2_direction_to)(&from, &to));
	say_v2("vector2 direction_to self", ROW12(v2_v2v2_fn, zarvo_vector2_direction_to)(&from, &from));
}

// ---- 3D vectors ----

typedef void (*v3_new_fn)(V3 *, float, float, float);
typedef zarvo_string (*v3_text_fn)(const V3 *);
typedef zarvo_int (*v3_int_fn)(const V3 *);
typedef float (*v3_real_fn)(const V3 *);
typedef zarvo_bool (*v3_bool_fn)(const V3 *);
typedef V3 (*v3_v3_fn)(const V3 *);
typedef V3 (*v3_v3v3_fn)(const V3 *, const V3 *);
typedef V3 (*v3_v3v3f_fn)(const V3 *, const V3 *, float);
typedef V3 (*v3_v3f_fn)(const V3 *, float);
typedef V3 (*v3_cubic_fn)(const V3 *, const V3 *, const V3 *, const V3 *, float);
typedef float (*v3_v3v3_real_fn)(const V3 *, const V3 *);
// This and the next type return nine floats by value. On the common 64-bit calling conventions
// such a result goes through memory supplied by the caller, so a wrong return type here would
// change how the call itself is made.
typedef B (*v3_v3v3_basis_fn)(const V3 *, const V3 *);
typedef B (*v3_basis_fn)(const V3 *);
typedef zarvo_bool (*v3_v3v3_bool_fn)(const V3 *, const V3 *);
// Axes are passed as plain numbers, which lets the calls below use numbers outside 0 to 2 as well.
typedef void (*v3_set_axis_fn)(V3 *, zarvo_int, float);
typedef float (*v3_get_axis_fn)(const V3 *, zarvo_int);

// v and w serve as general operands throughout and are not changed; the setters at the end work on
// a copy.
static void vectors3(void) {
	V3 v;
	ROW(v3_new_fn, zarvo_vector3_new)(&v, 1.5f, -2, 3.25f);
	say_v3("vector3 new", v);
	say_text("vector3 as_string", ROW(v3_text_fn, zarvo_vector3_as_string)(&v));
	// Three different components, three equal ones, a tie for the largest, and the same kind of
	// tie among negative numbers. The ties show which of the equal axes is reported.
	const V3 axes[] = { RECORD(V3, 3, 1, 2), RECORD(V3, 1, 1, 1), RECORD(V3, 2, 5, 5), RECORD(V3, -1, -1, -3) };
	for (int i = 0; i < 4; i++) {
		say_int("vector3 min_axis", ROW(v3_int_fn, zarvo_vector3_min_axis)(&axes[i]));
		say_int("vector3 max_axis", ROW(v3_int_fn, zarvo_vector3_max_axis)(&axes[i]));
	}
	say_real("vector3 length", ROW(v3_real_fn, zarvo_vector3_length)(&v));
	say_real("vector3 length_squared", ROW(v3_real_fn, zarvo_vector3_length_squared)(&v));
	V3 unit = RECORD(V3, 0, 0.6f, 0.8f);
	say_int("vector3 is_normalized", ROW(v3_bool_fn, zarvo_vector3_is_normalized)(&unit));
	say_int("vector3 is_normalized not", ROW(v3_bool_fn, zarvo_vector3_is_normalized)(&v));
	V3 zero = RECORD(V3, 0, 0, 0);
	V3 v034 = RECORD(V3, 0, 3, 4);
	say_v3("vector3 normalized", ROW(v3_v3_fn, zarvo_vector3_normalized)(&v034));
	say_v3("vector3 normalized zero", ROW(v3_v3_fn, zarvo_vector3_normalized)(&zero));
	say_v3("vector3 inverse", ROW(v3_v3_fn, zarvo_vector3_inverse)(&v));
	// Each component has its own step: 1.5 is already a multiple of 0.5, the step 0 cannot be
	// divided by, and 3.25 on a step of 2 lies nearest to 4.
	V3 by = RECORD(V3, 0.5f, 0, 2);
	say_v3("vector3 snapped", ROW(v3_v3v3_fn, zarvo_vector3_snapped)(&v, &by));
	// far_z has length 5, to show that an angle does not depend on the vectors having unit length;
	// minus_x is opposite to x, where the cross product is zero.
	V3 x = RECORD(V3, 1, 0, 0), z = RECORD(V3, 0, 0, 1), far_z = RECORD(V3, 0, 0, 5), minus_x = RECORD(V3, -1, 0, 0);
	// By the right-hand rule a quarter turn about z carries (1, 0, 0) to (0, 1, 0), apart from the
	// rounding of the angle.
	say_v3("vector3 rotated", ROW(v3_v3v3f_fn, zarvo_vector3_rotated)(&x, &z, 1.57079633f));
	V3 w = RECORD(V3, -0.5f, 4, 1);
	V3 pre = RECORD(V3, 0, 0, -2), post = RECORD(V3, 3, 3, 3);
	say_v3("vector3 lerp", ROW(v3_v3v3f_fn, zarvo_vector3_linear_interpolate)(&v, &w, 0.75f));
	say_v3("vector3 cubic", ROW(v3_cubic_fn, zarvo_vector3_cubic_interpolate)(&v, &w, &pre, &post, 0.6f));
	say_real("vector3 dot", ROW(v3_v3v3_real_fn, zarvo_vector3_dot)(&v, &w));
	say_v3("vector3 cross", ROW(v3_v3v3_fn, zarvo_vector3_cross)(&v, &w));
	// The outer product has the rows 4 5 6, 8 10 12 and 12 15 18. With the operands exchanged it
	// would be transposed, so different vectors are needed to notice.
	V3 o1 = RECORD(V3, 1, 2, 3), o2 = RECORD(V3, 4, 5, 6);
	say_b("vector3 outer", ROW(v3_v3v3_basis_fn, zarvo_vector3_outer)(&o1, &o2));
	say_b("vector3 to_diagonal_matrix", ROW(v3_basis_fn, zarvo_vector3_to_diagonal_matrix)(&o1));
	say_v3("vector3 abs", ROW(v3_v3_fn, zarvo_vector3_abs)(&v));
	// Rounding negative zero down keeps its sign in C, and %.9g prints it as "-0". For the
	// ceiling, -1.5 goes to -1, 2.5 to 3, and 3 is already whole.
	V3 fl = RECORD(V3, -1.5f, 2.5f, -0.0f), ce = RECORD(V3, -1.5f, 2.5f, 3);
	say_v3("vector3 floor", ROW(v3_v3_fn, zarvo_vector3_floor)(&fl));
	say_v3("vector3 ceil", ROW(v3_v3_fn, zarvo_vector3_ceil)(&ce));
	say_real("vector3 distance_to", ROW(v3_v3v3_real_fn, zarvo_vector3_distance_to)(&v, &w));
	say_real("vector3 distance_squared_to", ROW(v3_v3v3_real_fn, zarvo_vector3_distance_squared_to)(&v, &w));
	say_real("vector3 angle_to opposite", ROW(v3_v3v3_real_fn, zarvo_vector3_angle_to)(&x, &minus_x));
	say_real("vector3 angle_to square", ROW(v3_v3v3_real_fn, zarvo_vector3_angle_to)(&x, &far_z));
	// The dot product with the normal is -1, so sliding along the plane leaves (1, 0, 2), and the
	// mirrored vector is (1, 1, 2) or its negative.
	V3 n = RECORD(V3, 0, 1, 0), d = RECORD(V3, 1, -1, 2);
	say_v3("vector3 slide", ROW(v3_v3v3_fn, zarvo_vector3_slide)(&d, &n));
	say_v3("vector3 bounce", ROW(v3_v3v3_fn, zarvo_vector3_bounce)(&d, &n));
	say_v3("vector3 reflect", ROW(v3_v3v3_fn, zarvo_vector3_reflect)(&d, &n));
	say_v3("vector3 add", ROW(v3_v3v3_fn, zarvo_vector3_operator_add)(&v, &w));
	say_v3("vector3 subtract", ROW(v3_v3v3_fn, zarvo_vector3_operator_subtract)(&v, &w));
	say_v3("vector3 multiply", ROW(v3_v3v3_fn, zarvo_vector3_operator_multiply)(&v, &w));
	say_v3("vector3 multiply scalar", ROW(v3_v3f_fn, zarvo_vector3_operator_multiply_scalar)(&v, 0.5f));
	say_v3("vector3 divide", ROW(v3_v3v3_fn, zarvo_vector3_operator_divide)(&v, &w));
	say_v3("vector3 divide scalar", ROW(v3_v3f_fn, zarvo_vector3_operator_divide_scalar)(&v, 4));
	// The first two components agree, so the order is decided by the third.
	V3 l1 = RECORD(V3, 1, 2, 3), l2 = RECORD(V3, 1, 2, 4);
	say_int("vector3 equal", ROW(v3_v3v3_bool_fn, zarvo_vector3_operator_equal)(&l1, &l1));
	say_int("vector3 less", ROW(v3_v3v3_bool_fn, zarvo_vector3_operator_less)(&l1, &l2));
	say_int("vector3 less self", ROW(v3_v3v3_bool_fn, zarvo_vector3_operator_less)(&l1, &l1));
	say_v3("vector3 neg", ROW(v3_v3_fn, zarvo_vector3_operator_negate)(&v));
	// The copy gets one write inside the range and one at index 3, outside it. The value 99 is
	// easy to spot if it ends up in the record.
	V3 s = v;
	ROW(v3_set_axis_fn, zarvo_vector3_set_axis)(&s, 1, 42);
	ROW(v3_set_axis_fn, zarvo_vector3_set_axis)(&s, 3, 99);
	say_v3("vector3 set_axis", s);
	// Index 2 exists, while 5 and -1 lie beyond either end of the three components.
	float got[3] = { ROW(v3_get_axis_fn, zarvo_vector3_get_axis)(&s, 2), ROW(v3_get_axis_fn, zarvo_vector3_get_axis)(&s, 5),
		ROW(v3_get_axis_fn, zarvo_vector3_get_axis)(&s, -1) };
	say_floats("vector3 get_axis", got, 3);

	// The difference is (2, 3, 6), of length 7. A step of 2 covers 2/7 of the way, to about
	// (1.571, 1.857, 2.714); 9 is longer than the way, and a negative step points away from the
	// target.
	V3 from = RECORD(V3, 1, 1, 1), to = RECORD(V3, 3, 4, 7);
	say_v3("vector3 move_toward", ROW12(v3_v3v3f_fn, zarvo_vector3_move_toward)(&from, &to, 2));
	say_v3("vector3 move_toward past", ROW12(v3_v3v3f_fn, zarvo_vector3_move_toward)(&from, &to, 9));
	say_v3("vector3 move_toward back", ROW12(v3_v3v3f_fn, zarvo_vector3_move_toward)(&from, &to, -1));
	say_v3("vector3 direction_to", ROW12(v3_v3v3_fn, zarvo_vector3_direction_to)(&from, &to));
	say_v3("vector3 direction_to self", ROW12(v3_v3v3_fn, zarvo_vector3_direction_to)(&from, &from));
}

// ---- Quaternions ----

typedef void (*q_new_fn)(Q *, float, float, float, float);
// Shared by the constructor row and by the 1.1 setter, which take the same arguments: the record
// to fill, the axis and the angle.
typedef void (*q_axis_angle_fn)(Q *, const V3 *, float);
typedef float (*q_get_fn)(const Q *);
typedef void (*q_set_fn)(Q *, float);
typedef zarvo_string (*q_text_fn)(const Q *);
typedef Q (*q_q_fn)(const Q *);
typedef zarvo_bool (*q_bool_fn)(const Q *);
typedef float (*q_qq_real_fn)(const Q *, const Q *);
typedef V3 (*q_xform_fn)(const Q *, const V3 *);
typedef Q (*q_qqf_fn)(const Q *, const Q *, float);
typedef Q (*q_cubic_fn)(const Q *, const Q *, const Q *, const Q *, float);
typedef Q (*q_qf_fn)(const Q *, float);
typedef Q (*q_qq_fn)(const Q *, const Q *);
typedef zarvo_bool (*q_qq_bool_fn)(const Q *, const Q *);
// Used at the end of bases(), where a rotation basis is already at hand.
typedef void (*q_from_basis_fn)(Q *, const B *);
typedef void (*q_from_euler_fn)(Q *, const V3 *);

static void quaternions(void) {
	Q q;
	// The four setters replace all of these values, so any 1, 2, 3 or 4 among the getters' results
	// would be a setter that did not arrive.
	ROW(q_new_fn, zarvo_quat_new)(&q, 1, 2, 3, 4);
	ROW(q_set_fn, zarvo_quat_set_x)(&q, 0.5f);
	ROW(q_set_fn, zarvo_quat_set_y)(&q, -1);
	ROW(q_set_fn, zarvo_quat_set_z)(&q, 2);
	ROW(q_set_fn, zarvo_quat_set_w)(&q, 0.25f);
	float parts[4] = { ROW(q_get_fn, zarvo_quat_get_x)(&q), ROW(q_get_fn, zarvo_quat_get_y)(&q), ROW(q_get_fn, zarvo_quat_get_z)(&q),
		ROW(q_get_fn, zarvo_quat_get_w)(&q) };
	say_floats("quat getters", parts, 4);
	say_text("quat as_string", ROW(q_text_fn, zarvo_quat_as_string)(&q));
	// zero gives no direction to turn about, z2 has length 2, and axis is not of unit length
	// either, so the constructor has to deal with the length in each case.
	V3 zero = RECORD(V3, 0, 0, 0), z2 = RECORD(V3, 0, 0, 2), axis = RECORD(V3, 1, 2, -0.5f);
	Q a;
	ROW(q_axis_angle_fn, zarvo_quat_new_with_axis_angle)(&a, &zero, 1);
	say_q("quat axis_angle zero", a);
	// Half of this angle is a quarter turn, with sine 1 and cosine about 0, so the w component is
	// a tiny rounding remainder and not an exact zero.
	ROW(q_axis_angle_fn, zarvo_quat_new_with_axis_angle)(&a, &z2, 3.14159265f);
	say_q("quat axis_angle half turn", a);
	Q r1, r2;
	ROW(q_axis_angle_fn, zarvo_quat_new_with_axis_angle)(&r1, &axis, 0.7f);
	say_q("quat axis_angle", r1);
	// Gives a second rotation that is unrelated to r1; the pair is used for the dot product and
	// the interpolations below.
	V3 axis2 = RECORD(V3, -0.3f, 1, 0.2f);
	ROW(q_axis_angle_fn, zarvo_quat_new_with_axis_angle)(&r2, &axis2, 2.1f);
	// The squared length is 0.25 + 1 + 4 + 0.0625 = 5.3125, so normalising this quaternion really
	// changes it.
	say_real("quat length", ROW(q_get_fn, zarvo_quat_length)(&q));
	say_real("quat length_squared", ROW(q_get_fn, zarvo_quat_length_squared)(&q));
	say_q("quat normalized", ROW(q_q_fn, zarvo_quat_normalized)(&q));
	// 1.001 squared is about 1.002, a small deviation from 1 that tests the tolerance.
	Q ident = RECORD(Q, 0, 0, 0, 1), off = RECORD(Q, 0, 0, 0, 1.001f);
	say_int("quat is_normalized", ROW(q_bool_fn, zarvo_quat_is_normalized)(&ident));
	say_int("quat is_normalized off", ROW(q_bool_fn, zarvo_quat_is_normalized)(&off));
	// Not a unit quaternion: its squared length is 30. An inverse that merely changes the signs of
	// x, y and z therefore differs from one that also divides by the squared length.
	Q p = RECORD(Q, 1, 2, 3, 4);
	say_q("quat inverse", ROW(q_q_fn, zarvo_quat_inverse)(&p));
	say_q("quat neg", ROW(q_q_fn, zarvo_quat_operator_negate)(&p));
	say_real("quat dot", ROW(q_qq_real_fn, zarvo_quat_dot)(&r1, &r2));
	V3 x = RECORD(V3, 1, 0, 0), zaxis = RECORD(V3, 0, 0, 1), v = RECORD(V3, 0.5f, -2, 3);
	Q quarter;
	ROW(q_axis_angle_fn, zarvo_quat_new_with_axis_angle)(&quarter, &zaxis, 1.57079633f);
	say_v3("quat xform quarter", ROW(q_xform_fn, zarvo_quat_xform)(&quarter, &x));
	say_v3("quat xform", ROW(q_xform_fn, zarvo_quat_xform)(&r1, &v));
	say_q("quat slerp", ROW(q_qqf_fn, zarvo_quat_slerp)(&r1, &r2, 0.3f));
	// Describes the same rotation as r1 with all signs reversed, so their dot product is about -1.
	// Interpolating needs one of them flipped, as the sine of the angle between them is close to
	// zero.
	Q neg = ROW(q_q_fn, zarvo_quat_operator_negate)(&r1);
	say_q("quat slerp flipped", ROW(q_qqf_fn, zarvo_quat_slerp)(&r1, &neg, 0.5f));
	say_q("quat slerpni", ROW(q_qqf_fn, zarvo_quat_slerpni)(&r1, &r2, 0.3f));
	// Their dot product is 0.99995, so the angle between them is about 0.01. This is the nearly
	// parallel case, where dividing by the sine of the angle loses accuracy.
	Q near1 = RECORD(Q, 0, 0, 0, 1), near2 = RECORD(Q, 0.0099995f, 0, 0, 0.99995f);
	say_q("quat slerpni near", ROW(q_qqf_fn, zarvo_quat_slerpni)(&near1, &near2, 0.5f));
	// quarter and ident are the outer control rotations. The next line repeats the call at weight
	// 0, the start of the curve.
	say_q("quat cubic_slerp", ROW(q_cubic_fn, zarvo_quat_cubic_slerp)(&r1, &r2, &quarter, &ident, 0.4f));
	say_q("quat cubic_slerp 0", ROW(q_cubic_fn, zarvo_quat_cubic_slerp)(&r1, &r2, &quarter, &ident, 0));
	say_q("quat multiply", ROW(q_qf_fn, zarvo_quat_operator_multiply_scalar)(&p, 0.5f));
	say_q("quat add", ROW(q_qq_fn, zarvo_quat_operator_add)(&p, &r1));
	say_q("quat subtract", ROW(q_qq_fn, zarvo_quat_operator_subtract)(&p, &r1));
	say_q("quat divide", ROW(q_qf_fn, zarvo_quat_operator_divide_scalar)(&p, 4));
	say_int("quat equal", ROW(q_qq_bool_fn, zarvo_quat_operator_equal)(&p, &p));
	say_int("quat equal not", ROW(q_qq_bool_fn, zarvo_quat_operator_equal)(&p, &r1));

	// Begins with the values of p, so the output tells whether a zero axis leaves the old values
	// in place or replaces them.
	Q set = p;
	ROW11(q_axis_angle_fn, zarvo_quat_set_axis_angle)(&set, &zero, 1);
	say_q("quat set_axis_angle zero", set);
	// Same axis and angle as r1, so this line can be held against "quat axis_angle" above.
	ROW11(q_axis_angle_fn, zarvo_quat_set_axis_angle)(&set, &axis, 0.7f);
	say_q("quat set_axis_angle", set);
	V3 euler = RECORD(V3, 0.3f, -0.8f, 1.1f);
	Q e;
	ROW11(q_from_euler_fn, zarvo_quat_new_with_euler)(&e, &euler);
	say_q("quat new_with_euler", e);
}

// ---- Bases ----

typedef void (*b_rows_fn)(B *, const V3 *, const V3 *, const V3 *);
typedef void (*b_axis_angle_fn)(B *, const V3 *, float);
typedef void (*b_euler_fn)(B *, const V3 *);
typedef zarvo_string (*b_text_fn)(const B *);
typedef B (*b_b_fn)(const B *);
typedef float (*b_real_fn)(const B *);
typedef B (*b_rotated_fn)(const B *, const V3 *, float);
typedef B (*b_bv3_fn)(const B *, const V3 *);
typedef V3 (*b_v3_fn)(const B *);
typedef float (*b_tdot_fn)(const B *, const V3 *);
typedef V3 (*b_xform_fn)(const B *, const V3 *);
typedef zarvo_int (*b_int_fn)(const B *);
typedef void (*b_new_fn)(B *);
typedef void (*b_quat_fn)(B *, const Q *);
// Writes three vectors to an array supplied by the caller, which therefore must have room for
// three.
typedef void (*b_elements_fn)(const B *, V3 *);
typedef V3 (*b_get_fn)(const B *, zarvo_int);
typedef void (*b_set_fn)(B *, zarvo_int, const V3 *);
typedef zarvo_bool (*b_bb_bool_fn)(const B *, const B *);
typedef B (*b_bb_fn)(const B *, const B *);
typedef B (*b_bf_fn)(const B *, float);
typedef B (*b_slerp_fn)(const B *, const B *, float);
typedef Q (*b_get_quat_fn)(const B *);
typedef void (*b_set_quat_fn)(B *, const Q *);
typedef void (*b_axis_angle_scale_fn)(B *, const V3 *, float, const V3 *);
typedef void (*b_euler_scale_fn)(B *, const V3 *, const V3 *);
typedef void (*b_quat_scale_fn)(B *, const Q *, const V3 *);

static void bases(void) {
	// The determinant is 2 + 4 - 9 = -3. With 9 in place of the 10 it would be 0 and the basis
	// could not be inverted.
	V3 r0 = RECORD(V3, 1, 2, 3), r1 = RECORD(V3, 4, 5, 6), r2 = RECORD(V3, 7, 8, 10);
	B m;
	ROW(b_rows_fn, zarvo_basis_new_with_rows)(&m, &r0, &r1, &r2);
	say_b("basis rows", m);
	say_text("basis as_string", ROW(b_text_fn, zarvo_basis_as_string)(&m));
	say_real("basis determinant", ROW(b_real_fn, zarvo_basis_determinant)(&m));
	// Kept in a variable so that it can be multiplied back: the product is the identity up to
	// rounding, which makes the size of the error visible.
	B inv = ROW(b_b_fn, zarvo_basis_inverse)(&m);
	say_b("basis inverse", inv);
	say_b("basis times inverse", ROW(b_bb_fn, zarvo_basis_operator_multiply)(&m, &inv));
	say_b("basis transposed", ROW(b_b_fn, zarvo_basis_transposed)(&m));
	// A skewed but well-conditioned basis: Gram-Schmidt in single precision on the one above
	// loses digits the reference keeps.
	V3 k0 = RECORD(V3, 2, 0.3f, 0.1f), k1 = RECORD(V3, 0.2f, 1.5f, -0.4f), k2 = RECORD(V3, 0.1f, 0.5f, 3);
	B skewed;
	ROW(b_rows_fn, zarvo_basis_new_with_rows)(&skewed, &k0, &k1, &k2);
	say_b("basis orthonormalized", ROW(b_b_fn, zarvo_basis_orthonormalized)(&skewed));
	// The axis has unit length, as 0.36 + 0.64 = 1. The three scale factors differ, so exchanged
	// axes would show in the results.
	V3 axis = RECORD(V3, 0.6f, 0, 0.8f), scale = RECORD(V3, 2, 3, 4), euler = RECORD(V3, 0.4f, -1.2f, 2.5f);
	B rot;
	ROW(b_axis_angle_fn, zarvo_basis_new_with_axis_angle)(&rot, &axis, 0.9f);
	say_b("basis axis_angle", rot);
	say_b("basis rotated", ROW(b_rotated_fn, zarvo_basis_rotated)(&m, &axis, 0.9f));
	B ident;
	ROW(b_new_fn, zarvo_basis_new_identity)(&ident);
	say_b("basis identity", ident);
	say_real("basis identity determinant", ROW(b_real_fn, zarvo_basis_determinant)(&ident));
	say_int("basis identity orthogonal_index", ROW(b_int_fn, zarvo_basis_get_orthogonal_index)(&ident));
	B scaled = ROW(b_bv3_fn, zarvo_basis_scaled)(&ident, &scale);
	say_b("basis scaled", scaled);
	say_v3("basis get_scale", ROW(b_v3_fn, zarvo_basis_get_scale)(&scaled));
	// Flipping one axis makes the determinant -1. The lengths of the columns are still 1, so a
	// scale read from lengths alone would miss the mirroring.
	V3 mirror = RECORD(V3, -1, 1, 1);
	B mirrored = ROW(b_bv3_fn, zarvo_basis_scaled)(&ident, &mirror);
	say_v3("basis get_scale mirrored", ROW(b_v3_fn, zarvo_basis_get_scale)(&mirrored));
	B e;
	ROW(b_euler_fn, zarvo_basis_new_with_euler)(&e, &euler);
	say_b("basis euler", e);
	// Reads the angles back from the basis that was just built from them.
	say_v3("basis get_euler", ROW(b_v3_fn, zarvo_basis_get_euler)(&e));
	// The unit vector picks single elements out of m. For v, the products with the rows of m are
	// 4.5, 9 and 15.5 and those with its columns 10.5, 12 and 15.5, so the first two numbers tell
	// rows from columns.
	V3 ux = RECORD(V3, 1, 0, 0), v = RECORD(V3, 0.5f, -1, 2);
	say_real("basis tdotx", ROW(b_tdot_fn, zarvo_basis_tdotx)(&m, &ux));
	float tdots[3] = { ROW(b_tdot_fn, zarvo_basis_tdotx)(&m, &v), ROW(b_tdot_fn, zarvo_basis_tdoty)(&m, &v),
		ROW(b_tdot_fn, zarvo_basis_tdotz)(&m, &v) };
	say_floats("basis tdots", tdots, 3);
	say_v3("basis xform x", ROW(b_xform_fn, zarvo_basis_xform)(&m, &ux));
	say_v3("basis xform", ROW(b_xform_fn, zarvo_basis_xform)(&m, &v));
	say_v3("basis xform_inv", ROW(b_xform_fn, zarvo_basis_xform_inv)(&m, &v));
	// Neither has unit length: q2 is the identity rotation stretched to 2, and the squared length
	// of q is 1.02. The conversion's treatment of the length is thus part of the result.
	Q q2 = RECORD(Q, 0, 0, 0, 2), q = RECORD(Q, 0.2f, -0.4f, 0.1f, 0.9f);
	B fromq;
	ROW(b_quat_fn, zarvo_basis_new_with_quat)(&fromq, &q2);
	say_b("basis quat long identity", fromq);
	ROW(b_quat_fn, zarvo_basis_new_with_quat)(&fromq, &q);
	say_b("basis quat", fromq);
	V3 elements[3];
	ROW(b_elements_fn, zarvo_basis_get_elements)(&m, elements);
	// Three vectors lie one after another in the array, so they can be printed as a single record
	// of nine floats.
	say_floats("basis get_elements", elements, 9);
	say_v3("basis get_axis 0", ROW(b_get_fn, zarvo_basis_get_axis)(&m, 0));
	say_v3("basis get_row 0", ROW(b_get_fn, zarvo_basis_get_row)(&m, 0));
	// Indices 3 and -1 fall just outside the three axes and rows, one at each end.
	say_v3("basis get_axis 3", ROW(b_get_fn, zarvo_basis_get_axis)(&m, 3));
	say_v3("basis get_row -1", ROW(b_get_fn, zarvo_basis_get_row)(&m, -1));
	// The row is written after the axis, so it overwrites the 9 the two have in common. If an axis
	// is a column and the calls with 7 and -4 change nothing, the rows end as 1 9 3, 4 9 6 and 6 6
	// 6.
	B edit = m;
	V3 nine = RECORD(V3, 9, 9, 9), six = RECORD(V3, 6, 6, 6);
	ROW(b_set_fn, zarvo_basis_set_axis)(&edit, 1, &nine);
	ROW(b_set_fn, zarvo_basis_set_row)(&edit, 2, &six);
	ROW(b_set_fn, zarvo_basis_set_axis)(&edit, 7, &nine);
	ROW(b_set_fn, zarvo_basis_set_row)(&edit, -4, &nine);
	say_b("basis set_axis set_row", edit);
	say_int("basis equal", ROW(b_bb_bool_fn, zarvo_basis_operator_equal)(&m, &m));
	say_int("basis equal not", ROW(b_bb_bool_fn, zarvo_basis_operator_equal)(&m, &edit));
	say_b("basis add", ROW(b_bb_fn, zarvo_basis_operator_add)(&m, &rot));
	say_b("basis subtract", ROW(b_bb_fn, zarvo_basis_operator_subtract)(&m, &rot));
	say_b("basis multiply", ROW(b_bb_fn, zarvo_basis_operator_multiply)(&m, &rot));
	say_b("basis multiply scalar", ROW(b_bf_fn, zarvo_basis_operator_multiply_scalar)(&m, -0.5f));

	B rot2;
	ROW(b_euler_fn, zarvo_basis_new_with_euler)(&rot2, &euler);
	// big carries both a different rotation and a scale, while rot has no scale, so the
	// interpolation has to handle the two together.
	B big = ROW(b_bv3_fn, zarvo_basis_scaled)(&rot2, &scale);
	say_b("basis slerp", ROW11(b_slerp_fn, zarvo_basis_slerp)(&rot, &big, 0.35f));
	say_q("basis get_quat", ROW11(b_get_quat_fn, zarvo_basis_get_quat)(&rot));
	// Starts from m, which is no rotation; the four setters below each replace what the previous
	// one left, so old elements showing through would be noticed.
	B set = m;
	ROW11(b_set_quat_fn, zarvo_basis_set_quat)(&set, &q);
	say_b("basis set_quat", set);
	ROW11(b_axis_angle_scale_fn, zarvo_basis_set_axis_angle_scale)(&set, &axis, 0.9f, &scale);
	say_b("basis set_axis_angle_scale", set);
	ROW11(b_euler_scale_fn, zarvo_basis_set_euler_scale)(&set, &euler, &scale);
	say_b("basis set_euler_scale", set);
	ROW11(b_quat_scale_fn, zarvo_basis_set_quat_scale)(&set, &q, &scale);
	say_b("basis set_quat_scale", set);
	Q back;
	// Made from the same rotation as the "basis get_quat" line, so the two ways from basis to
	// quaternion can be compared.
	ROW11(q_from_basis_fn, zarvo_quat_new_with_basis)(&back, &rot);
	say_q("quat new_with_basis", back);
}

// ---- Planes ----

typedef void (*p_reals_fn)(P *, float, float, float, float);
typedef void (*p_points_fn)(P *, const V3 *, const V3 *, const V3 *);
typedef void (*p_normal_fn)(P *, const V3 *, float);
typedef zarvo_string (*p_text_fn)(const P *);
typedef P (*p_p_fn)(const P *);
typedef V3 (*p_v3_fn)(const P *);
typedef zarvo_bool (*p_over_fn)(const P *, const V3 *);
typedef float (*p_distance_fn)(const P *, const V3 *);
typedef zarvo_bool (*p_has_fn)(const P *, const V3 *, float);
typedef V3 (*p_project_fn)(const P *, const V3 *);
// The intersection rows answer yes or no and write the point through the second argument. The
// point has a meaning only when the answer is yes.
typedef zarvo_bool (*p_intersect_3_fn)(const P *, V3 *, const P *, const P *);
typedef zarvo_bool (*p_ray_fn)(const P *, V3 *, const V3 *, const V3 *);
typedef zarvo_bool (*p_pp_bool_fn)(const P *, const P *);
typedef void (*p_set_normal_fn)(P *, const V3 *);
typedef float (*p_get_d_fn)(const P *);
typedef void (*p_set_d_fn)(P *, float);

static void planes(void) {
	P p;
	// The normal has length 2, so normalising has to halve both parts, giving the normal (0, 0, 1)
	// and the distance 2.
	ROW(p_reals_fn, zarvo_plane_new_with_reals)(&p, 0, 0, 2, 4);
	say_p("plane reals", p);
	say_text("plane as_string", ROW(p_text_fn, zarvo_plane_as_string)(&p));
	say_p("plane normalized", ROW(p_p_fn, zarvo_plane_normalized)(&p));
	P zero = RECORD(P, 0, 0, 0, 0);
	say_p("plane normalized zero", ROW(p_p_fn, zarvo_plane_normalized)(&zero));
	// o, x and y span a plane, but o, x and x2 lie on one line, where the cross product that would
	// give the normal is zero.
	V3 o = RECORD(V3, 0, 0, 0), x = RECORD(V3, 1, 0, 0), y = RECORD(V3, 0, 1, 0), x2 = RECORD(V3, 2, 0, 0);
	P through;
	ROW(p_points_fn, zarvo_plane_new_with_vectors)(&through, &o, &x, &y);
	say_p("plane three points", through);
	ROW(p_points_fn, zarvo_plane_new_with_vectors)(&through, &o, &x, &x2);
	say_p("plane collinear points", through);
	V3 a = RECORD(V3, 1, 2, 3), b = RECORD(V3, -1, 0.5f, 2), c = RECORD(V3, 0.25f, -3, 1);
	ROW(p_points_fn, zarvo_plane_new_with_vectors)(&through, &a, &b, &c);
	say_p("plane points", through);
	P tilted;
	// A unit normal, so the distances below are true lengths: the plane's point nearest to the
	// origin is 1.5 times the normal, (0.9, 0, 1.2).
	V3 n = RECORD(V3, 0.6f, 0, 0.8f);
	ROW(p_normal_fn, zarvo_plane_new_with_normal)(&tilted, &n, 1.5f);
	say_v3("plane center", ROW(p_v3_fn, zarvo_plane_center)(&tilted));
	say_v3("plane get_any_point", ROW(p_v3_fn, zarvo_plane_get_any_point)(&tilted));
	// For the point (1, 2, 3) the normal gives 0.6 + 2.4 = 3, which is 1.5 above the plane. The
	// origin gives 0 and lies below.
	say_int("plane is_point_over", ROW(p_over_fn, zarvo_plane_is_point_over)(&tilted, &a));
	say_int("plane is_point_over not", ROW(p_over_fn, zarvo_plane_is_point_over)(&tilted, &o));
	say_real("plane distance_to", ROW(p_distance_fn, zarvo_plane_distance_to)(&tilted, &a));
	// 0.54 + 0.96 = 1.5 puts this point on the plane whatever its y, hence the arbitrary 7. On the
	// line after next, a distance of 1.5 exceeds the tolerance of 0.5.
	V3 on = RECORD(V3, 0.9f, 7, 1.2f);
	say_int("plane has_point", ROW(p_has_fn, zarvo_plane_has_point)(&tilted, &on, 0.0001f));
	say_int("plane has_point not", ROW(p_has_fn, zarvo_plane_has_point)(&tilted, &a, 0.5f));
	// Going back 1.5 along the normal from (1, 2, 3) leads to (0.1, 2, 1.8).
	say_v3("plane project", ROW(p_project_fn, zarvo_plane_project)(&tilted, &a));
	// The first three planes meet in (1, 2, 3). px2 is parallel to px, so with it there is no
	// common point.
	P px = RECORD(P, 1, 0, 0, 1), py = RECORD(P, 0, 1, 0, 2), pz = RECORD(P, 0, 0, 1, 3), px2 = RECORD(P, 1, 0, 0, 5);
	// The sevens are a marker. The record is reset before the parallel case so that the print
	// afterwards shows whether the row wrote anything.
	V3 result = RECORD(V3, 7, 7, 7);
	say_int("plane intersect_3", ROW(p_intersect_3_fn, zarvo_plane_intersect_3)(&px, &result, &py, &pz));
	say_v3("plane intersect_3 point", result);
	result = RECORD(V3, 7, 7, 7);
	say_int("plane intersect_3 parallel", ROW(p_intersect_3_fn, zarvo_plane_intersect_3)(&px, &result, &px2, &pz));
	say_v3("plane intersect_3 untouched", result);
	// From z = 5 the ray downwards meets the plane z = 3 in (0, 0, 3), the one upwards leads away
	// from it, and the sideways one runs parallel.
	V3 from = RECORD(V3, 0, 0, 5), down = RECORD(V3, 0, 0, -1), up = RECORD(V3, 0, 0, 1), side = RECORD(V3, 1, 0, 0);
	result = RECORD(V3, 7, 7, 7);
	say_int("plane intersects_ray", ROW(p_ray_fn, zarvo_plane_intersects_ray)(&pz, &result, &from, &down));
	say_v3("plane intersects_ray point", result);
	say_int("plane intersects_ray away", ROW(p_ray_fn, zarvo_plane_intersects_ray)(&pz, &result, &from, &up));
	say_int("plane intersects_ray parallel", ROW(p_ray_fn, zarvo_plane_intersects_ray)(&pz, &result, &from, &side));
	// From z = 5 to z = -1 the plane z = 3 is reached after a third of the way, at about (1.333,
	// 1.667, 3). The short segment stops at z = 4, before the plane.
	V3 begin = RECORD(V3, 1, 1, 5), end = RECORD(V3, 2, 3, -1), short_end = RECORD(V3, 1, 1, 4);
	result = RECORD(V3, 7, 7, 7);
	say_int("plane intersects_segment", ROW(p_ray_fn, zarvo_plane_intersects_segment)(&pz, &result, &begin, &end));
	say_v3("plane intersects_segment point", result);
	say_int("plane intersects_segment short", ROW(p_ray_fn, zarvo_plane_intersects_segment)(&pz, &result, &begin, &short_end));
	say_p("plane neg", ROW(p_p_fn, zarvo_plane_operator_negate)(&tilted));
	say_int("plane equal", ROW(p_pp_bool_fn, zarvo_plane_operator_equal)(&tilted, &tilted));
	say_int("plane equal not", ROW(p_pp_bool_fn, zarvo_plane_operator_equal)(&tilted, &pz));
	// Overwrites tilted, so it has to come after the cases that rely on the original plane.
	ROW(p_set_normal_fn, zarvo_plane_set_normal)(&tilted, &y);
	ROW(p_set_d_fn, zarvo_plane_set_d)(&tilted, -2);
	say_v3("plane get_normal", ROW(p_v3_fn, zarvo_plane_get_normal)(&tilted));
	say_real("plane get_d", ROW(p_get_d_fn, zarvo_plane_get_d)(&tilted));
}

// ---- Rectangles ----

typedef void (*r_pos_size_fn)(R *, const V2 *, const V2 *);
typedef void (*r_new_fn)(R *, float, float, float, float);
typedef zarvo_string (*r_text_fn)(const R *);
typedef float (*r_real_fn)(const R *);
typedef zarvo_bool (*r_rr_bool_fn)(const R *, const R *);
typedef zarvo_bool (*r_bool_fn)(const R *);
typedef R (*r_rr_fn)(const R *, const R *);
typedef zarvo_bool (*r_point_fn)(const R *, const V2 *);
typedef R (*r_rf_fn)(const R *, float);
typedef R (*r_expand_fn)(const R *, const V2 *);
typedef V2 (*r_v2_fn)(const R *);
typedef void (*r_set_fn)(R *, const V2 *);
typedef R (*r_grow_individual_fn)(const R *, float, float, float, float);
typedef R (*r_grow_margin_fn)(const R *, zarvo_int, float);
typedef R (*r_r_fn)(const R *);

static void rectangles(void) {
	// r covers x from 1 to 5 and y from 2 to 5; s covers 3 to 8 and 4 to 5.5. Their common part
	// starts at (3, 4) with size (2, 1), and the rectangle around both starts at (1, 2) with size
	// (7, 3.5).
	V2 pos = RECORD(V2, 1, 2), size = RECORD(V2, 4, 3);
	R r, s;
	ROW(r_pos_size_fn, zarvo_rect2_new_with_position_and_size)(&r, &pos, &size);
	ROW(r_new_fn, zarvo_rect2_new)(&s, 3, 4, 5, 1.5f);
	say_r("rect2 position size", r);
	say_r("rect2 new", s);
	say_text("rect2 as_string", ROW(r_text_fn, zarvo_rect2_as_string)(&r));
	say_real("rect2 get_area", ROW(r_real_fn, zarvo_rect2_get_area)(&r));
	// Begins at x = 5, just where r ends, so the two share a border but no area. It serves both
	// the intersection test and the clipping.
	R edge = RECORD(R, 5, 2, 1, 1);
	say_int("rect2 intersects", ROW(r_rr_bool_fn, zarvo_rect2_intersects)(&r, &s));
	say_int("rect2 intersects edge", ROW(r_rr_bool_fn, zarvo_rect2_intersects)(&r, &edge));
	say_r("rect2 clip", ROW(r_rr_fn, zarvo_rect2_clip)(&r, &s));
	say_r("rect2 clip edge", ROW(r_rr_fn, zarvo_rect2_clip)(&r, &edge));
	R inner = RECORD(R, 2, 3, 1, 1);
	say_int("rect2 encloses", ROW(r_rr_bool_fn, zarvo_rect2_encloses)(&r, &inner));
	say_int("rect2 encloses self", ROW(r_rr_bool_fn, zarvo_rect2_encloses)(&r, &r));
	say_int("rect2 encloses not", ROW(r_rr_bool_fn, zarvo_rect2_encloses)(&r, &s));
	// No width but a height of 5, so a test that looked at one side only could miss it.
	R flat = RECORD(R, 0, 0, 0, 5);
	say_int("rect2 has_no_area", ROW(r_bool_fn, zarvo_rect2_has_no_area)(&flat));
	say_int("rect2 has_no_area not", ROW(r_bool_fn, zarvo_rect2_has_no_area)(&r));
	say_r("rect2 merge", ROW(r_rr_fn, zarvo_rect2_merge)(&r, &s));
	// Two opposite corners of r and a point inside, to show which of the borders count as
	// belonging to the rectangle.
	V2 tl = RECORD(V2, 1, 2), br = RECORD(V2, 5, 5), mid = RECORD(V2, 3, 3);
	say_int("rect2 has_point top left", ROW(r_point_fn, zarvo_rect2_has_point)(&r, &tl));
	say_int("rect2 has_point bottom right", ROW(r_point_fn, zarvo_rect2_has_point)(&r, &br));
	say_int("rect2 has_point inside", ROW(r_point_fn, zarvo_rect2_has_point)(&r, &mid));
	say_r("rect2 grow", ROW(r_rf_fn, zarvo_rect2_grow)(&r, 0.5f));
	// Lies to the left of r and beyond its far y edge. Stretching r to reach it gives x from -3 to
	// 5 and y from 2 to 9, so the size becomes (8, 7).
	V2 outside = RECORD(V2, -3, 9);
	say_r("rect2 expand", ROW(r_expand_fn, zarvo_rect2_expand)(&r, &outside));
	say_int("rect2 equal", ROW(r_rr_bool_fn, zarvo_rect2_operator_equal)(&r, &r));
	say_int("rect2 equal not", ROW(r_rr_bool_fn, zarvo_rect2_operator_equal)(&r, &s));
	R edit = r;
	ROW(r_set_fn, zarvo_rect2_set_position)(&edit, &outside);
	ROW(r_set_fn, zarvo_rect2_set_size)(&edit, &tl);
	say_v2("rect2 get_position", ROW(r_v2_fn, zarvo_rect2_get_position)(&edit));
	say_v2("rect2 get_size", ROW(r_v2_fn, zarvo_rect2_get_size)(&edit));

	// Four different amounts, so the result shows which argument belongs to which side.
	say_r("rect2 grow_individual", ROW11(r_grow_individual_fn, zarvo_rect2_grow_individual)(&r, 1, 2, 3, 4));
	// Sides 0 to 3 and then 4, which is one past the last side.
	for (int margin = 0; margin < 5; margin++) {
		say_r("rect2 grow_margin", ROW11(r_grow_margin_fn, zarvo_rect2_grow_margin)(&r, margin, 2));
	}
	// A width of -2 from x = 0 covers the same area as a width of 2 from x = -2.
	R negative = RECORD(R, 0, 0, -2, 3);
	say_r("rect2 abs", ROW11(r_r_fn, zarvo_rect2_abs)(&negative));
}

// ---- Boxes ----

typedef void (*a_new_fn)(A *, const V3 *, const V3 *);
typedef V3 (*a_v3_fn)(const A *);
typedef void (*a_set_fn)(A *, const V3 *);
typedef zarvo_string (*a_text_fn)(const A *);
typedef float (*a_real_fn)(const A *);
typedef zarvo_bool (*a_bool_fn)(const A *);
typedef zarvo_bool (*a_aa_bool_fn)(const A *, const A *);
typedef A (*a_aa_fn)(const A *, const A *);
typedef zarvo_bool (*a_plane_fn)(const A *, const P *);
typedef zarvo_bool (*a_segment_fn)(const A *, const V3 *, const V3 *);
typedef zarvo_bool (*a_point_fn)(const A *, const V3 *);
typedef V3 (*a_support_fn)(const A *, const V3 *);
typedef zarvo_int (*a_int_fn)(const A *);
typedef A (*a_expand_fn)(const A *, const V3 *);
typedef A (*a_grow_fn)(const A *, float);
// Takes the corner as a number, so numbers outside the eight corners can be passed too.
typedef V3 (*a_endpoint_fn)(const A *, zarvo_int);

static void boxes(void) {
	// The box spans x 1 to 3, y 2 to 6 and z 3 to 4. The cases below are placed relative to these
	// limits, so changing them changes what the cases test.
	V3 pos = RECORD(V3, 1, 2, 3), size = RECORD(V3, 2, 4, 1);
	A box;
	ROW(a_new_fn, zarvo_aabb_new)(&box, &pos, &size);
	say_a("aabb new", box);
	say_v3("aabb get_position", ROW(a_v3_fn, zarvo_aabb_get_position)(&box));
	say_v3("aabb get_size", ROW(a_v3_fn, zarvo_aabb_get_size)(&box));
	say_text("aabb as_string", ROW(a_text_fn, zarvo_aabb_as_string)(&box));
	say_real("aabb get_area", ROW(a_real_fn, zarvo_aabb_get_area)(&box));
	// flat has no thickness in y yet still has two faces, while none has no positive size at all;
	// this separates the test for volume from the one for surface.
	A flat = RECORD(A, 0, 0, 0, 1, 0, 1), none = RECORD(A, 0, 0, 0, 0, -1, 0);
	say_int("aabb has_no_area", ROW(a_bool_fn, zarvo_aabb_has_no_area)(&flat));
	say_int("aabb has_no_surface flat", ROW(a_bool_fn, zarvo_aabb_has_no_surface)(&flat));
	say_int("aabb has_no_surface none", ROW(a_bool_fn, zarvo_aabb_has_no_surface)(&none));
	// other overlaps the box from (2, 5, 3.5) with size (1, 1, 0.5), face touches it at x = 3
	// without sharing volume, and apart is well away from it.
	A other = RECORD(A, 2, 5, 3.5f, 3, 3, 3), face = RECORD(A, 3, 2, 3, 1, 1, 1), apart = RECORD(A, 10, 10, 10, 1, 1, 1);
	say_int("aabb intersects", ROW(a_aa_bool_fn, zarvo_aabb_intersects)(&box, &other));
	say_int("aabb intersects face", ROW(a_aa_bool_fn, zarvo_aabb_intersects)(&box, &face));
	A inner = RECORD(A, 1, 2.5f, 3.25f, 1, 1, 0.5f);
	say_int("aabb encloses", ROW(a_aa_bool_fn, zarvo_aabb_encloses)(&box, &inner));
	say_int("aabb encloses self", ROW(a_aa_bool_fn, zarvo_aabb_encloses)(&box, &box));
	say_a("aabb merge", ROW(a_aa_fn, zarvo_aabb_merge)(&box, &other));
	say_a("aabb intersection", ROW(a_aa_fn, zarvo_aabb_intersection)(&box, &other));
	say_a("aabb intersection face", ROW(a_aa_fn, zarvo_aabb_intersection)(&box, &face));
	say_a("aabb intersection apart", ROW(a_aa_fn, zarvo_aabb_intersection)(&box, &apart));
	// Planes through the middle at z = 3.5, above the box at z = 10, and exactly in its top face
	// at z = 4. For tilted, the near edge gives 2.2 and the far edge 6.6, on either side of its
	// distance 3.
	P cut = RECORD(P, 0, 0, 1, 3.5f), above = RECORD(P, 0, 0, 1, 10), top = RECORD(P, 0, 0, 1, 4), tilted = RECORD(P, 0.6f, 0.8f, 0, 3);
	say_int("aabb intersects_plane", ROW(a_plane_fn, zarvo_aabb_intersects_plane)(&box, &cut));
	say_int("aabb intersects_plane under", ROW(a_plane_fn, zarvo_aabb_intersects_plane)(&box, &above));
	say_int("aabb intersects_plane top face", ROW(a_plane_fn, zarvo_aabb_intersects_plane)(&box, &top));
	say_int("aabb intersects_plane tilted", ROW(a_plane_fn, zarvo_aabb_intersects_plane)(&box, &tilted));
	// The first segment is inside the x and y limits from 1/4 to 3/4 of its length and inside the
	// z limits from 3/7 to 4/7, so it passes through. The other goes towards negative x and never
	// reaches x = 1.
	V3 s_from = RECORD(V3, 0, 0, 0), s_to = RECORD(V3, 4, 8, 7), s_miss = RECORD(V3, -5, 8, 0);
	say_int("aabb intersects_segment", ROW(a_segment_fn, zarvo_aabb_intersects_segment)(&box, &s_from, &s_to));
	say_int("aabb intersects_segment miss", ROW(a_segment_fn, zarvo_aabb_intersects_segment)(&box, &s_from, &s_miss));
	// The far corner of the box itself, and a point half a unit beyond it in y.
	V3 corner = RECORD(V3, 3, 6, 4), outside = RECORD(V3, 3, 6.5f, 4);
	say_int("aabb has_point corner", ROW(a_point_fn, zarvo_aabb_has_point)(&box, &corner));
	say_int("aabb has_point outside", ROW(a_point_fn, zarvo_aabb_has_point)(&box, &outside));
	// The farthest corner in this direction has x = 3 and y = 2. The direction has no z part, so
	// both z limits are equally far and the result shows which is taken.
	V3 dir = RECORD(V3, 1, -1, 0);
	say_v3("aabb get_support", ROW(a_support_fn, zarvo_aabb_get_support)(&box, &dir));
	A cube = RECORD(A, 0, 0, 0, 2, 2, 2);
	// In the box the longest side is y with 4 and the shortest z with 1. cube and other have three
	// equal sides, and flat ties for the longest with 0 as the shortest, so the order of
	// preference shows.
	const A *shapes[] = { &box, &cube, &other, &flat };
	for (int i = 0; i < 4; i++) {
		say_v3("aabb get_longest_axis", ROW(a_v3_fn, zarvo_aabb_get_longest_axis)(shapes[i]));
		say_int("aabb get_longest_axis_index", ROW(a_int_fn, zarvo_aabb_get_longest_axis_index)(shapes[i]));
		say_real("aabb get_longest_axis_size", ROW(a_real_fn, zarvo_aabb_get_longest_axis_size)(shapes[i]));
		say_v3("aabb get_shortest_axis", ROW(a_v3_fn, zarvo_aabb_get_shortest_axis)(shapes[i]));
		say_int("aabb get_shortest_axis_index", ROW(a_int_fn, zarvo_aabb_get_shortest_axis_index)(shapes[i]));
		say_real("aabb get_shortest_axis_size", ROW(a_real_fn, zarvo_aabb_get_shortest_axis_size)(shapes[i]));
	}
	// Outside the box in x and y, but within its z limits, so z must stay as it is: the stretched
	// box starts at (-1, 2, 3) with size (4, 8, 1).
	V3 far = RECORD(V3, -1, 10, 3.5f);
	say_a("aabb expand", ROW(a_expand_fn, zarvo_aabb_expand)(&box, &far));
	say_a("aabb grow", ROW(a_grow_fn, zarvo_aabb_grow)(&box, 0.5f));
	// Goes through the eight corners in index order, which fixes the numbering; the indices 8 and
	// -1 follow separately.
	for (int i = 0; i < 8; i++) {
		say_v3("aabb get_endpoint", ROW(a_endpoint_fn, zarvo_aabb_get_endpoint)(&box, i));
	}
	say_v3("aabb get_endpoint 8", ROW(a_endpoint_fn, zarvo_aabb_get_endpoint)(&box, 8));
	say_v3("aabb get_endpoint -1", ROW(a_endpoint_fn, zarvo_aabb_get_endpoint)(&box, -1));
	say_int("aabb equal", ROW(a_aa_bool_fn, zarvo_aabb_operator_equal)(&box, &box));
	say_int("aabb equal not", ROW(a_aa_bool_fn, zarvo_aabb_operator_equal)(&box, &other));
	A edit = box;
	ROW(a_set_fn, zarvo_aabb_set_position)(&edit, &corner);
	// dir has a negative and a zero component, so the last line shows what the setter stores for
	// an unusual size.
	ROW(a_set_fn, zarvo_aabb_set_size)(&edit, &dir);
	say_a("aabb set", edit);
}

// ---- Server handles ----

typedef void (*rid_new_fn)(zarvo_rid *);
typedef zarvo_int (*rid_id_fn)(const zarvo_rid *);
typedef zarvo_bool (*rid_rr_fn)(const zarvo_rid *, const zarvo_rid *);
typedef void (*rid_resource_fn)(zarvo_rid *, const zarvo_object *);

// The object is handed on to the row and is not looked into here. Two empty handles are made so
// that equality is tested between separate records.
static void handles(const zarvo_object *p_plain_object) {
	zarvo_rid a, b;
	ROW(rid_new_fn, zarvo_rid_new)(&a);
	ROW(rid_new_fn, zarvo_rid_new)(&b);
	say_int("rid empty id", ROW(rid_id_fn, zarvo_rid_get_id)(&a));
	say_int("rid empty equal", ROW(rid_rr_fn, zarvo_rid_operator_equal)(&a, &b));
	say_int("rid empty less", ROW(rid_rr_fn, zarvo_rid_operator_less)(&a, &b));
	zarvo_rid c;
	ROW(rid_resource_fn, zarvo_rid_new_with_resource)(&c, p_plain_object);
	say_int("rid of a plain object is empty", ROW(rid_rr_fn, zarvo_rid_operator_equal)(&a, &c));
	// c is filled anew for each case, while a stays empty as the value to compare with.
	ROW(rid_resource_fn, zarvo_rid_new_with_resource)(&c, NULL);
	say_int("rid of null is empty", ROW(rid_rr_fn, zarvo_rid_operator_equal)(&a, &c));
	// A made-up address is never read: its id is 0.
	uintptr_t made_up = 0x1234560;
	// Replaces the pointer-sized start of the handle directly, since no constructor row used here
	// accepts an address.
	memcpy(&c, &made_up, sizeof(made_up));
	say_int("rid made-up id", ROW(rid_id_fn, zarvo_rid_get_id)(&c));
	// Compares the empty handle with one that holds a non-zero address, so the two sides are sure
	// to differ.
	say_int("rid made-up less", ROW(rid_rr_fn, zarvo_rid_operator_less)(&a, &c));
}

// ---- 3D transforms ----

typedef void (*t_axes_fn)(T *, const V3 *, const V3 *, const V3 *, const V3 *);
// Takes a complete basis and an origin, where the type above takes the three axes one by one.
typedef void (*t_new_fn)(T *, const B *, const V3 *);
typedef B (*t_basis_fn)(const T *);
typedef void (*t_set_basis_fn)(T *, const B *);
typedef V3 (*t_origin_fn)(const T *);
typedef void (*t_set_origin_fn)(T *, const V3 *);
typedef zarvo_string (*t_text_fn)(const T *);
typedef T (*t_t_fn)(const T *);
typedef T (*t_rotated_fn)(const T *, const V3 *, float);
typedef T (*t_tv3_fn)(const T *, const V3 *);
typedef T (*t_looking_at_fn)(const T *, const V3 *, const V3 *);
typedef P (*t_plane_fn)(const T *, const P *);
typedef void (*t_identity_fn)(T *);
typedef zarvo_bool (*t_tt_bool_fn)(const T *, const T *);
typedef T (*t_tt_fn)(const T *, const T *);
typedef V3 (*t_xform_fn)(const T *, const V3 *);
typedef A (*t_aabb_fn)(const T *, const A *);
typedef void (*t_quat_fn)(T *, const Q *, const V3 *);

static void transforms(void) {
	// The axes are at right angles to each other but not of unit length: x has length 2 and the
	// other two about 1.118. Transposing the basis is therefore not enough to invert it, and
	// inverse and affine_inverse need not agree.
	V3 x = RECORD(V3, 2, 0, 0), y = RECORD(V3, 0, 0.5f, 1), z = RECORD(V3, 0, -1, 0.5f), origin = RECORD(V3, 1, 2, 3);
	T t;
	ROW(t_axes_fn, zarvo_transform_new_with_axis_origin)(&t, &x, &y, &z, &origin);
	say_t("transform axes", t);
	say_b("transform get_basis", ROW(t_basis_fn, zarvo_transform_get_basis)(&t));
	say_v3("transform get_origin", ROW(t_origin_fn, zarvo_transform_get_origin)(&t));
	say_text("transform as_string", ROW(t_text_fn, zarvo_transform_as_string)(&t));
	say_t("transform inverse", ROW(t_t_fn, zarvo_transform_inverse)(&t));
	say_t("transform affine_inverse", ROW(t_t_fn, zarvo_transform_affine_inverse)(&t));
	say_t("transform orthonormalized", ROW(t_t_fn, zarvo_transform_orthonormalized)(&t));
	// A unit axis, and a scale that stretches, mirrors and shrinks, one axis each.
	V3 axis = RECORD(V3, 0, 0.6f, 0.8f), scale = RECORD(V3, 2, -1, 0.5f), offset = RECORD(V3, 1, -1, 2);
	say_t("transform rotated", ROW(t_rotated_fn, zarvo_transform_rotated)(&t, &axis, 0.6f));
	say_t("transform scaled", ROW(t_tv3_fn, zarvo_transform_scaled)(&t, &scale));
	say_t("transform translated", ROW(t_tv3_fn, zarvo_transform_translated)(&t, &offset));
	V3 target = RECORD(V3, 4, -2, 7), up = RECORD(V3, 0, 1, 0);
	say_t("transform looking_at", ROW(t_looking_at_fn, zarvo_transform_looking_at)(&t, &target, &up));
	// The target is the transform's own origin, so there is no direction to look in.
	say_t("transform looking_at itself", ROW(t_looking_at_fn, zarvo_transform_looking_at)(&t, &origin, &up));
	P plane = RECORD(P, 0, 0.6f, 0.8f, 2);
	say_p("transform xform_plane", ROW(t_plane_fn, zarvo_transform_xform_plane)(&t, &plane));
	say_p("transform xform_inv_plane", ROW(t_plane_fn, zarvo_transform_xform_inv_plane)(&t, &plane));
	T ident;
	ROW(t_identity_fn, zarvo_transform_new_identity)(&ident);
	say_t("transform identity", ident);
	B rotation;
	ROW(b_axis_angle_fn, zarvo_basis_new_with_axis_angle)(&rotation, &axis, 1.1f);
	// A pure rotation with an origin, without scale. Both kinds of inverse are right for it, so
	// the two lines below agree up to rounding, in contrast to the ones for t.
	T rigid;
	ROW(t_new_fn, zarvo_transform_new)(&rigid, &rotation, &origin);
	say_t("transform rigid inverse", ROW(t_t_fn, zarvo_transform_inverse)(&rigid));
	say_t("transform rigid affine_inverse", ROW(t_t_fn, zarvo_transform_affine_inverse)(&rigid));
	say_int("transform equal", ROW(t_tt_bool_fn, zarvo_transform_operator_equal)(&t, &t));
	say_int("transform equal not", ROW(t_tt_bool_fn, zarvo_transform_operator_equal)(&t, &rigid));
	say_t("transform multiply", ROW(t_tt_fn, zarvo_transform_operator_multiply)(&t, &rigid));
	V3 v = RECORD(V3, -1, 0.5f, 2);
	// Kept so that the inverse row can bring it back; with the rigid transform the result is v
	// again, (-1, 0.5, 2), up to rounding.
	V3 moved = ROW(t_xform_fn, zarvo_transform_xform_vector3)(&rigid, &v);
	say_v3("transform xform_vector3", moved);
	say_v3("transform xform_inv_vector3 back", ROW(t_xform_fn, zarvo_transform_xform_inv_vector3)(&rigid, &moved));
	// Here the transform is t, whose basis is scaled, so a method that relies on the transposed
	// basis gives something other than the true inverse.
	say_v3("transform xform_inv_vector3", ROW(t_xform_fn, zarvo_transform_xform_inv_vector3)(&t, &v));
	// Spans x -1 to 1, y 0 to 3 and z 1 to 1.5. Under the identity the box has to come out
	// unchanged.
	A box = RECORD(A, -1, 0, 1, 2, 3, 0.5f);
	say_a("transform xform_aabb", ROW(t_aabb_fn, zarvo_transform_xform_aabb)(&t, &box));
	say_a("transform xform_aabb identity", ROW(t_aabb_fn, zarvo_transform_xform_aabb)(&ident, &box));
	say_a("transform xform_inv_aabb", ROW(t_aabb_fn, zarvo_transform_xform_inv_aabb)(&rigid, &box));
	// A copy again, as t is the reference for the cases above; both of its parts are replaced
	// before it is printed.
	T edit = t;
	ROW(t_set_basis_fn, zarvo_transform_set_basis)(&edit, &rotation);
	ROW(t_set_origin_fn, zarvo_transform_set_origin)(&edit, &v);
	say_t("transform set", edit);
	// The identity rotation with length 2, as in bases(), so the treatment of the length shows in
	// the basis part.
	Q q = RECORD(Q, 0, 0, 0, 2);
	T from_quat;
	ROW11(t_quat_fn, zarvo_transform_new_with_quat)(&from_quat, &q, &origin);
	say_t("transform new_with_quat", from_quat);
}

// ---- 2D transforms ----

typedef void (*t2_new_fn)(T2 *, float, const V2 *);
typedef void (*t2_axes_fn)(T2 *, const V2 *, const V2 *, const V2 *);
typedef zarvo_string (*t2_text_fn)(const T2 *);
typedef T2 (*t2_t2_fn)(const T2 *);
typedef float (*t2_real_fn)(const T2 *);
typedef V2 (*t2_v2_fn)(const T2 *);
typedef T2 (*t2_rotated_fn)(const T2 *, float);
typedef T2 (*t2_tv2_fn)(const T2 *, const V2 *);
typedef V2 (*t2_xform_fn)(const T2 *, const V2 *);
typedef T2 (*t2_interpolate_fn)(const T2 *, const T2 *, float);
typedef zarvo_bool (*t2_tt_bool_fn)(const T2 *, const T2 *);
typedef T2 (*t2_tt_fn)(const T2 *, const T2 *);
typedef void (*t2_identity_fn)(T2 *);
typedef R (*t2_rect_fn)(const T2 *, const R *);

// t is built twice, first with angle 0 and then with 0.8. The later cases use the second, a
// rotation with origin (3, 4) and no scale.
static void transforms2(void) {
	V2 pos = RECORD(V2, 3, 4);
	T2 t, ident;
	ROW(t2_new_fn, zarvo_transform2d_new)(&t, 0, &pos);
	ROW(t2_identity_fn, zarvo_transform2d_new_identity)(&ident);
	say_t2("transform2d new", t);
	say_t2("transform2d identity translated", ROW(t2_tv2_fn, zarvo_transform2d_translated)(&ident, &pos));
	ROW(t2_new_fn, zarvo_transform2d_new)(&t, 0.8f, &pos);
	say_t2("transform2d rotation", t);
	// The axes have a dot product of 0.5 and a determinant of 3.5, so they are neither at right
	// angles nor of unit length. This is the general case for m, on which the two inverses differ.
	V2 xa = RECORD(V2, 2, 1), ya = RECORD(V2, -0.5f, 1.5f), o = RECORD(V2, -1, 2);
	T2 m;
	ROW(t2_axes_fn, zarvo_transform2d_new_with_axis_origin)(&m, &xa, &ya, &o);
	say_t2("transform2d axes", m);
	say_text("transform2d as_string", ROW(t2_text_fn, zarvo_transform2d_as_string)(&m));
	say_t2("transform2d inverse", ROW(t2_t2_fn, zarvo_transform2d_inverse)(&m));
	say_t2("transform2d affine_inverse", ROW(t2_t2_fn, zarvo_transform2d_affine_inverse)(&m));
	V2 twos = RECORD(V2, 2, 2);
	// Between the other two: the axes stay at right angles but have length 2, so an inverse by
	// transposing is still wrong in scale.
	T2 uniform = ROW(t2_tv2_fn, zarvo_transform2d_scaled)(&t, &twos);
	say_t2("transform2d uniform inverse", ROW(t2_t2_fn, zarvo_transform2d_inverse)(&uniform));
	say_t2("transform2d uniform affine_inverse", ROW(t2_t2_fn, zarvo_transform2d_affine_inverse)(&uniform));
	say_real("transform2d get_rotation", ROW(t2_real_fn, zarvo_transform2d_get_rotation)(&m));
	say_real("transform2d get_rotation identity", ROW(t2_real_fn, zarvo_transform2d_get_rotation)(&ident));
	say_v2("transform2d get_origin", ROW(t2_v2_fn, zarvo_transform2d_get_origin)(&m));
	say_v2("transform2d get_scale", ROW(t2_v2_fn, zarvo_transform2d_get_scale)(&m));
	// Flips y and so makes the determinant negative, which the lengths of the axes alone do not
	// reveal.
	V2 flip = RECORD(V2, 1, -1);
	T2 mirrored = ROW(t2_tv2_fn, zarvo_transform2d_scaled)(&ident, &flip);
	say_v2("transform2d get_scale mirrored", ROW(t2_v2_fn, zarvo_transform2d_get_scale)(&mirrored));
	say_t2("transform2d orthonormalized", ROW(t2_t2_fn, zarvo_transform2d_orthonormalized)(&m));
	say_t2("transform2d rotated", ROW(t2_rotated_fn, zarvo_transform2d_rotated)(&m, -0.4f));
	// Used as the factors of a scaling and, on the line after it, as the offset of a translation.
	V2 scale = RECORD(V2, 0.5f, 3);
	say_t2("transform2d scaled", ROW(t2_tv2_fn, zarvo_transform2d_scaled)(&m, &scale));
	say_t2("transform2d translated", ROW(t2_tv2_fn, zarvo_transform2d_translated)(&m, &scale));
	V2 v = RECORD(V2, 1.5f, -2);
	// Moved with t, not m: t is rigid, so the inverse row below can bring the point back to (1.5,
	// -2).
	V2 moved = ROW(t2_xform_fn, zarvo_transform2d_xform_vector2)(&t, &v);
	say_v2("transform2d xform_vector2", ROW(t2_xform_fn, zarvo_transform2d_xform_vector2)(&m, &v));
	say_v2("transform2d xform_inv_vector2", ROW(t2_xform_fn, zarvo_transform2d_xform_inv_vector2)(&m, &v));
	say_v2("transform2d xform_inv_vector2 back", ROW(t2_xform_fn, zarvo_transform2d_xform_inv_vector2)(&t, &moved));
	// The basis rows leave out the origin: m turns v into (4, -1.5) without it and into (3, 0.5)
	// with it.
	say_v2("transform2d basis_xform", ROW(t2_xform_fn, zarvo_transform2d_basis_xform_vector2)(&m, &v));
	say_v2("transform2d basis_xform_inv", ROW(t2_xform_fn, zarvo_transform2d_basis_xform_inv_vector2)(&m, &v));
	// Weights 0 and 1 are the ends of the interpolation, where the result can be held against t
	// and uniform themselves.
	say_t2("transform2d interpolate 0", ROW(t2_interpolate_fn, zarvo_transform2d_interpolate_with)(&t, &uniform, 0));
	say_t2("transform2d interpolate 1", ROW(t2_interpolate_fn, zarvo_transform2d_interpolate_with)(&t, &uniform, 1));
	say_int("transform2d equal", ROW(t2_tt_bool_fn, zarvo_transform2d_operator_equal)(&m, &m));
	say_int("transform2d equal not", ROW(t2_tt_bool_fn, zarvo_transform2d_operator_equal)(&m, &t));
	say_t2("transform2d multiply", ROW(t2_tt_fn, zarvo_transform2d_operator_multiply)(&m, &t));
	// The corners go to (0.5, 4.5), (4.5, 6.5), (-1, 9) and (3, 11). The upright rectangle around
	// them starts at (-1, 4.5) with size (5.5, 6.5).
	R r = RECORD(R, 1, 1, 2, 3);
	say_r("transform2d xform_rect2", ROW(t2_rect_fn, zarvo_transform2d_xform_rect2)(&m, &r));
	say_r("transform2d xform_inv_rect2", ROW(t2_rect_fn, zarvo_transform2d_xform_inv_rect2)(&m, &r));
}

// ---- Later text, value and pooled rows ----

typedef zarvo_int (*count_fn)(const zarvo_string *, zarvo_string, zarvo_int, zarvo_int);
typedef zarvo_string (*operator_name_fn)(zarvo_int);
typedef void (*pool_new_fn)(zarvo_pool_byte_array *);
typedef zarvo_error (*pool_resize_fn)(zarvo_pool_byte_array *, zarvo_int);
typedef zarvo_bool (*pool_empty_fn)(const zarvo_pool_byte_array *);
typedef void (*pool_destroy_fn)(zarvo_pool_byte_array *);

static void later_rows(void) {
	// All four strings are owned here and are used for several calls before being destroyed
	// together, including when one is passed by value.
	zarvo_string aaaa = utf8("aaaa"), aa = utf8("aa"), AA = utf8("AA"), empty = utf8("");
	// Passed as the last two arguments. Among them are a reversed pair, a negative start and an
	// end of 99, far beyond the four characters. "aa" fits into "aaaa" at three overlapping places
	// but only twice side by side, so the counts show which rule applies.
	const zarvo_int ranges[][2] = { { 0, 0 }, { 1, 0 }, { 0, 3 }, { 2, 1 }, { -1, 0 }, { 0, 99 } };
	for (int i = 0; i < 6; i++) {
		say_int("string count", ROW12(count_fn, zarvo_string_count)(&aaaa, aa, ranges[i][0], ranges[i][1]));
	}
	say_int("string count other case", ROW12(count_fn, zarvo_string_count)(&aaaa, AA, 0, 0));
	say_int("string countn", ROW12(count_fn, zarvo_string_countn)(&aaaa, AA, 0, 0));
	say_int("string count empty", ROW12(count_fn, zarvo_string_count)(&aaaa, empty, 0, 0));
	say_int("string count longer", ROW12(count_fn, zarvo_string_count)(&aa, aaaa, 0, 0));
	destroy_text(&aaaa);
	destroy_text(&aa);
	destroy_text(&AA);
	destroy_text(&empty);
	// Goes through the operator numbers 0 to 24; say_text releases each returned name.
	for (int op = 0; op < 25; op++) {
		say_text("operator name", ROW11(operator_name_fn, zarvo_variant_get_operator_name)(op));
	}
	// The seven emptiness rows, in their own slots, each on an array of its own kind; every
	// pooled array record is one pointer, so one record type serves all seven.
	const zarvo_api_row *empties = &api_1_2->zarvo_pool_byte_array_empty;
	// Rows are reached by position from the first one. The rows of one array kind are 16 apart,
	// with resize at 9 and destroy at 15, so kind 2 uses rows 32, 41 and 47. This depends on the
	// table's layout, so a changed order of rows breaks it without a compiler error.
	const zarvo_api_row *news = &api->zarvo_pool_byte_array_new;
	for (int kind = 0; kind < 7; kind++) {
		zarvo_pool_byte_array pool;
		((pool_new_fn)news[16 * kind])(&pool);
		// Asked three times: for a new array, after growing to 3 elements and after shrinking to
		// 0. The answers are stored because the array is destroyed before they are printed.
		const int empty_new = ((pool_empty_fn)empties[kind])(&pool);
		((pool_resize_fn)news[16 * kind + 9])(&pool, 3);
		const int empty_three = ((pool_empty_fn)empties[kind])(&pool);
		((pool_resize_fn)news[16 * kind + 9])(&pool, 0);
		const int empty_zero = ((pool_empty_fn)empties[kind])(&pool);
		((pool_destroy_fn)news[16 * kind + 15])(&pool);
		char text[32];
		snprintf(text, sizeof(text), "%d %d %d", empty_new, empty_three, empty_zero);
		say("pool empty", text);
	}
}

ZVN_EXPORT void zvn_math_rows_run(const zarvo_core_api_struct *p_api, const zarvo_object *p_plain_object) {
	api = p_api;
	// Each later table hangs off the one before, so the tables must be taken in this order.
	// Neither link is checked, so the caller has to pass a table that carries both versions.
	api_1_1 = (const zarvo_core_api_struct_1_1 *)api->next;
	api_1_2 = (const zarvo_core_api_struct_1_2 *)api_1_1->next;
	// The groups share nothing but the table pointers, so their order matters only for the order
	// of the printed lines, which the expected output has to follow.
	colours();
	vectors2();
	vectors3();
	quaternions();
	bases();
	planes();
	rectangles();
	boxes();
	handles(p_plain_object);
	transforms();
	transforms2();
	later_rows();
}

// The inverted colour through a prototype that declares the colour as a structure of
// floats: the row hands its result back in the integer registers, the caller reads the
// floating-point ones, and what it gets is not the colour.
typedef struct { float r, g, b, a; } FloatColor;
// Same size as the colour record but declared with float members. This alone changes the registers
// in which the caller looks for the result.
typedef FloatColor (*float_color_fn)(const FloatColor *);

// Sets the main table itself and uses no later one, so it can be called without zvn_math_rows_run.
// r_out must have room for four floats.
ZVN_EXPORT void zvn_math_rows_float_declared(const zarvo_core_api_struct *p_api, float *r_out) {
	api = p_api;
	// The inverted colour would be 0.75, 0.5, 0.25 with alpha 1, which gives the values to compare
	// r_out with.
	const FloatColor c = { 0.25f, 0.5f, 0.75f, 1.0f };
	const FloatColor got = ROW(float_color_fn, zarvo_color_inverted)(&c);
	r_out[0] = got.r;
	r_out[1] = got.g;
	r_out[2] = got.b;
	r_out[3] = got.a;
}
