#include "core/color.h"

#include "core/error_macros.h"
#include "core/map.h"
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
