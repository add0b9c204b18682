#ifndef ZARVO_COLOR_H
#define ZARVO_COLOR_H

// The engine's colour value: four 32-bit floats, 1.0 being full intensity or full opacity.
// Besides the value itself, this reads HTML hexadecimal notation and the named colours.

#include "core/typedefs.h"

class String;

struct Color {
	float r = 0.0f;
	float g = 0.0f;
	float b = 0.0f;
	float a = 1.0f;

	// Opaque black: also the result of every failed conversion.
	Color() {}
	Color(float p_r, float p_g, float p_b, float p_a = 1.0f) :
			r(p_r), g(p_g), b(p_b), a(p_a) {}

	// Exact comparison of every component: NaN components never compare equal.
	bool operator==(const Color &p_color) const { return r == p_color.r && g == p_color.g && b == p_color.b && a == p_color.a; }
	bool operator!=(const Color &p_color) const { return !(*this == p_color); }

	// Packed forms: each component clamped to 0..1, scaled to 255 (or 65535) and rounded
	// half away from zero; the name gives the order, highest field first.
	uint32_t to_argb32() const;
	uint32_t to_abgr32() const;
	uint32_t to_rgba32() const;
	uint64_t to_argb64() const;
	uint64_t to_abgr64() const;
	uint64_t to_rgba64() const;
	// Lowercase hexadecimal without "#": alpha first when p_alpha, then red, green, blue.
	String to_html(bool p_alpha = true) const;

	// The mean of red, green and blue. Deprecated: warns on the first call.
	float gray() const;
	// Hue in [0, 1), saturation and value (the largest channel) of r, g, b; alpha takes
	// no part.
	float get_h() const;
	float get_s() const;
	float get_v() const;
	Color inverted() const;
	// Each colour component moved by half the range, wrapping within 0..1.
	Color contrasted() const;
	Color linear_interpolate(const Color &p_to, float p_weight) const;
	// p_over composited on top of this colour.
	Color blend(const Color &p_over) const;
	Color lightened(float p_amount) const;
	Color darkened(float p_amount) const;
	bool is_equal_approx(const Color &p_color) const;

	// Hue (any real, one turn per 1.0), saturation and value; the alpha is set too.
	void set_hsv(float p_h, float p_s, float p_v, float p_alpha = 1.0f);
	static Color from_hsv(float p_h, float p_s, float p_v, float p_alpha = 1.0f);

	// "#rgb", "#argb", "#rrggbb" or "#aarrggbb", the "#" optional; with eight digits the
	// alpha pair comes first. The empty text gives Color() without a report.
	static Color html(const String &p_color);
	// A colour of the named-colour table. Case, spaces, "-", "_", "'" and "." in the name
	// do not matter ("Dark Sea-Green" is "darkseagreen").
	static Color named(const String &p_name);
	// Calls p_func with every entry of the named-colour table, in table order.
	typedef void (*NamedColorFunc)(void *p_userdata, const String &p_name, const Color &p_color);
	static void for_each_named_color(NamedColorFunc p_func, void *p_userdata);

	// The components as real numbers, joined by ", ": "1, 0.5, 0, 1".
	String to_string() const;
	operator String() const;
};

// The value 0 to 255 of the two hexadecimal digits at p_from and p_from + 1, or -1 when
// either is missing or not a hexadecimal digit.
float parse_hex_byte(const String &p_text, int p_from);

#endif // ZARVO_COLOR_H
