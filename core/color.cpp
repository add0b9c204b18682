#include "core/color.h"

#include "core/error_macros.h"
#include "core/map.h"
#include "core/math/math_funcs.h"
#include "core/os/mutex.h"
#include "core/static_init.h"
#include "core/ustring.h"

// Filled on the first lookup by name, under the lock; from then on it is only read.
static Map<String, Color> named_colors ZARVO_STATIC_INIT(STATIC_INIT_NAMED_COLORS);
static Mutex named_colors_mutex;

struct NamedColor {
	const char *name;
	Color color;
};

static const NamedColor named_color_table[] = {
#include "core/color_names.inc"
};

static int hex_digit_value(CharType p_char) {
	if (p_char >= '0' && p_char <= '9') {
		return p_char - '0';
	}
	if (p_char >= 'a' && p_char <= 'f') {
		return p_char - 'a' + 10;
	}
	if (p_char >= 'A' && p_char <= 'F') {
		return p_char - 'A' + 10;
	}
	return -1;
}

float parse_hex_byte(const String &p_text, int p_from) {
	if (p_from < 0 || p_from + 1 >= p_text.length()) {
		return -1;
	}
	const int high = hex_digit_value(p_text[p_from]);
	const int low = hex_digit_value(p_text[p_from + 1]);
	if (high < 0 || low < 0) {
		return -1;
	}
	return float(high * 16 + low);
}

Color Color::html(const String &p_color) {
	String color = p_color;
	if (color.length() == 0) {
		return Color();
	}
	if (color[0] == '#') {
		color = color.substr(1, color.length() - 1);
	}
	// Short forms: each digit stands for two ("f80" is "ff8800").
	if (color.length() == 3 || color.length() == 4) {
		String exp_color;
		for (int i = 0; i < color.length(); i++) {
			exp_color += color[i];
			exp_color += color[i];
		}
		color = exp_color;
	}

	bool alpha = false;
	if (color.length() == 8) {
		alpha = true;
	} else if (color.length() == 6) {
		alpha = false;
	} else {
		ERR_FAIL_V(Color());
	}

	float a = 255;
	if (alpha) {
		a = parse_hex_byte(color, 0);
		ERR_FAIL_COND_V(a < 0, Color());
	}
	const int from = alpha ? 2 : 0;
	const float r = parse_hex_byte(color, from + 0);
	ERR_FAIL_COND_V(r < 0, Color());
	const float g = parse_hex_byte(color, from + 2);
	ERR_FAIL_COND_V(g < 0, Color());
	const float b = parse_hex_byte(color, from + 4);
	ERR_FAIL_COND_V(b < 0, Color());

	return Color(float(r / 255.0), float(g / 255.0), float(b / 255.0), float(a / 255.0));
}

static void fill_named_colors() {
	MutexLock lock(named_colors_mutex);
	if (named_colors.empty()) {
		for (const NamedColor &entry : named_color_table) {
			named_colors.insert(entry.name, entry.color);
		}
	}
}

void Color::for_each_named_color(NamedColorFunc p_func, void *p_userdata) {
	// Straight from the constant table: the lookup map is filled only by lookups, and
	// stays for the whole process once it is.
	for (const NamedColor &entry : named_color_table) {
		p_func(p_userdata, entry.name, entry.color);
	}
}

Color Color::named(const String &p_name) {
	fill_named_colors();
	String name = p_name;
	// Names match whatever their case and their separators.
	name = name.replace(" ", "");
	name = name.replace("-", "");
	name = name.replace("_", "");
	name = name.replace("'", "");
	name = name.replace(".", "");
	name = name.to_lower();

	const Map<String, Color>::Element *color = named_colors.find(name);
	ERR_FAIL_NULL_V(color, Color());
	return color->value();
}

String Color::to_string() const {
	return String::num(r) + ", " + String::num(g) + ", " + String::num(b) + ", " + String::num(a);
}

Color::operator String() const {
	return to_string();
}

// One packed field: out-of-range components clamp rather than wrap into the neighbouring
// bits, and NaN packs as 0.
static uint32_t pack_component(float p_component, float p_scale) {
	if (!(p_component > 0.0f)) {
		return 0;
	}
	if (p_component > 1.0f) {
		p_component = 1.0f;
	}
	return uint32_t(Math::round(p_component * p_scale));
}

uint32_t Color::to_argb32() const {
	return (pack_component(a, 255.0f) << 24) | (pack_component(r, 255.0f) << 16) | (pack_component(g, 255.0f) << 8) |
			pack_component(b, 255.0f);
}

uint32_t Color::to_abgr32() const {
	return (pack_component(a, 255.0f) << 24) | (pack_component(b, 255.0f) << 16) | (pack_component(g, 255.0f) << 8) |
			pack_component(r, 255.0f);
}

uint32_t Color::to_rgba32() const {
	return (pack_component(r, 255.0f) << 24) | (pack_component(g, 255.0f) << 16) | (pack_component(b, 255.0f) << 8) |
			pack_component(a, 255.0f);
}

static uint64_t pack64(float p_high, float p_second, float p_third, float p_low) {
	return (uint64_t(pack_component(p_high, 65535.0f)) << 48) | (uint64_t(pack_component(p_second, 65535.0f)) << 32) |
			(uint64_t(pack_component(p_third, 65535.0f)) << 16) | uint64_t(pack_component(p_low, 65535.0f));
}

uint64_t Color::to_argb64() const {
	return pack64(a, r, g, b);
}

uint64_t Color::to_abgr64() const {
	return pack64(a, b, g, r);
}

uint64_t Color::to_rgba64() const {
	return pack64(r, g, b, a);
}

static String component_to_hex(float p_component) {
	static const char digits[] = "0123456789abcdef";
	const uint32_t n = pack_component(p_component, 255.0f);
	String text;
	text += CharType(digits[n >> 4]);
	text += CharType(digits[n & 0xF]);
	return text;
}

String Color::to_html(bool p_alpha) const {
	String text;
	if (p_alpha) {
		text += component_to_hex(a);
	}
	text += component_to_hex(r);
	text += component_to_hex(g);
	text += component_to_hex(b);
	return text;
}

float Color::gray() const {
	WARN_DEPRECATED_MSG("'Color.gray()' is deprecated and will be removed in a future version. Use 'Color.v' for a "
						"better grayscale approximation.");
	return (r + g + b) / 3.0f;
}

float Color::get_v() const {
	return MAX(r, MAX(g, b));
}

float Color::get_s() const {
	const float max = MAX(r, MAX(g, b));
	const float min = MIN(r, MIN(g, b));
	return max == 0.0f ? 0.0f : (max - min) / max;
}

float Color::get_h() const {
	const float max = MAX(r, MAX(g, b));
	const float min = MIN(r, MIN(g, b));
	const float delta = max - min;
	if (delta == 0.0f) {
		return 0.0f;
	}
	float h;
	if (r == max) {
		h = (g - b) / delta;
	} else if (g == max) {
		h = 2.0f + (b - r) / delta;
	} else {
		h = 4.0f + (r - g) / delta;
	}
	h /= 6.0f;
	if (h < 0.0f) {
		h += 1.0f;
	}
	return h;
}

Color Color::inverted() const {
	return Color(1.0f - r, 1.0f - g, 1.0f - b, a);
}

Color Color::contrasted() const {
	return Color(float(Math::fmod(double(r) + 0.5, 1.0)), float(Math::fmod(double(g) + 0.5, 1.0)),
			float(Math::fmod(double(b) + 0.5, 1.0)), a);
}

Color Color::linear_interpolate(const Color &p_to, float p_weight) const {
	return Color((p_to.r - r) * p_weight + r, (p_to.g - g) * p_weight + g, (p_to.b - b) * p_weight + b,
			(p_to.a - a) * p_weight + a);
}

Color Color::blend(const Color &p_over) const {
	const float sa = 1.0f - p_over.a;
	const float alpha = sa * a + p_over.a;
	if (alpha == 0) {
		return Color(0, 0, 0, 0);
	}
	return Color((r * a * sa + p_over.r * p_over.a) / alpha, (g * a * sa + p_over.g * p_over.a) / alpha,
			(b * a * sa + p_over.b * p_over.a) / alpha, alpha);
}

Color Color::lightened(float p_amount) const {
	return Color((1.0f - r) * p_amount + r, (1.0f - g) * p_amount + g, (1.0f - b) * p_amount + b, a);
}

Color Color::darkened(float p_amount) const {
	return Color(r * (1.0f - p_amount), g * (1.0f - p_amount), b * (1.0f - p_amount), a);
}

bool Color::is_equal_approx(const Color &p_color) const {
	return Math::is_equal_approx(r, p_color.r) && Math::is_equal_approx(g, p_color.g) &&
			Math::is_equal_approx(b, p_color.b) && Math::is_equal_approx(a, p_color.a);
}

void Color::set_hsv(float p_h, float p_s, float p_v, float p_alpha) {
	a = p_alpha;
	if (p_s == 0) {
		r = g = b = p_v; // Grey: the hue plays no part.
		return;
	}
	// A negative hue is the same turn as its positive remainder; without this it would
	// fall into no sector and take the last one's formula.
	if (p_h < 0) {
		p_h -= Math::floor(p_h);
	}
	const float d = Math::fmod(p_h * 6.0f, 6.0f);
	// NaN and infinite hues reach here as a NaN sector and take the last formula.
	const int i = Math::is_nan(d) ? 5 : int(Math::floor(d));
	const float f = d - float(i);
	const float p = (1.0f - p_s) * p_v;
	const float q = (1.0f - f * p_s) * p_v;
	const float t = (1.0f - p_s * (1.0f - f)) * p_v;
	switch (i) {
		case 0:
			r = p_v;
			g = t;
			b = p;
			break;
		case 1:
			r = q;
			g = p_v;
			b = p;
			break;
		case 2:
			r = p;
			g = p_v;
			b = t;
			break;
		case 3:
			r = p;
			g = q;
			b = p_v;
			break;
		case 4:
			r = t;
			g = p;
			b = p_v;
			break;
		default:
			r = p_v;
			g = p;
			b = q;
			break;
	}
}

Color Color::from_hsv(float p_h, float p_s, float p_v, float p_alpha) {
	Color c;
	c.set_hsv(p_h, p_s, p_v, p_alpha);
	return c;
}
