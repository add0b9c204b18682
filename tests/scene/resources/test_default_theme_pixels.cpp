/*
 * Builds the default theme at four scales and reduces each result to one 64-bit hash, which is
 * compared with a recorded value. Filled produces the theme, its font and the two fallbacks; the
 * digest functions then walk the theme and feed an Fnv in a fixed order. One digest covers image
 * bytes, the other covers entry values and which objects are shared. Both sort types and names
 * first, because the hash depends on order and the theme's own listing order must not matter.
 * Changing what is fed in, or its sequence, invalidates the recorded digests even if the theme
 * itself is unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/image.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "tests/scene/resources/style_test_support.h"
#include "tests/test_utils.h"

// The pixels of every image the default theme holds, at each kind of scaling, against
// digests taken once: any change to decoding, the pixel-art doubling or the resample that
// alters a single byte shows here.

namespace {

// Running 64-bit FNV-1a: xor a byte in, then multiply, with unsigned overflow wrapping by design.
// Adding zero bytes leaves the hash as it was, so variable-length data needs its length or a
// terminator hashed with it.
struct Fnv {
	uint64_t hash = 14695981039346656037ull;
	void add(const uint8_t *p_data, size_t p_size) {
		for (size_t i = 0; i < p_size; i++) {
			hash = (hash ^ p_data[i]) * 1099511628211ull;
		}
	}
	// The extra byte is the terminating null. It keeps neighbouring texts apart: "ab" then "c"
	// hashes differently from "a" then "bc".
	void add_text(const std::string &p_text) { add(reinterpret_cast<const uint8_t *>(p_text.c_str()), p_text.size() + 1); }
	// Widening to 64 bits makes each integer contribute eight bytes, whatever its source type.
	// They go in as they lie in memory, so the digests depend on the machine's byte order.
	void add_int(int64_t p_value) { add(reinterpret_cast<const uint8_t *>(&p_value), sizeof(p_value)); }
};

std::string text(const StringName &p_name) {
	return std::string(String(p_name).utf8().get_data());
}

void add_texture(Fnv &p_fnv, const std::string &p_label, const Ref<Texture> &p_texture) {
	p_fnv.add_text(p_label);
	const Ref<Image> image = p_texture.is_valid() ? p_texture->get_data() : Ref<Image>();
	if (image.is_null()) {
		// A missing texture or image still leaves its label and this marker, so losing an image
		// changes the digest.
		p_fnv.add_int(-1);
		return;
	}
	// Size and format go in before the bytes: a 2 by 8 and a 4 by 4 image with equal bytes would
	// otherwise hash alike.
	p_fnv.add_int(image->get_width());
	p_fnv.add_int(image->get_height());
	p_fnv.add_int(int64_t(image->get_format()));
	const PoolVector<uint8_t> data = image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	p_fnv.add(r.ptr(), size_t(data.size()));
}

// Every icon and every texture style box of the theme, by type and name in alphabetical
// order, then the font's atlas.
uint64_t theme_pixels_digest(const Ref<Theme> &p_theme, const Ref<Font> &p_font) {
	List<StringName> type_names;
	p_theme->get_type_list(&type_names);
	std::vector<std::pair<std::string, StringName>> types;
	for (const List<StringName>::Element *E = type_names.front(); E; E = E->next()) {
		types.push_back({ text(E->get()), E->get() });
	}
	std::sort(types.begin(), types.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

	Fnv fnv;
	for (const auto &type : types) {
		for (int kind = 0; kind < 2; kind++) {
			List<StringName> item_names;
			if (kind == 0) {
				p_theme->get_icon_list(type.second, &item_names);
			} else {
				p_theme->get_stylebox_list(type.second, &item_names);
			}
			std::vector<std::pair<std::string, StringName>> items;
			for (const List<StringName>::Element *E = item_names.front(); E; E = E->next()) {
				items.push_back({ text(E->get()), E->get() });
			}
			std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
			for (const auto &item : items) {
				const std::string label = type.first + (kind == 0 ? "/icon/" : "/style/") + item.first;
				if (kind == 0) {
					add_texture(fnv, label, p_theme->get_icon(item.second, type.second));
				} else {
					// A style box of another class gives a null reference here and is skipped
					// without even its label. A texture box without a texture does add its label
					// and -1.
					const Ref<StyleBoxTexture> box = p_theme->get_stylebox(item.second, type.second);
					if (box.is_valid()) {
						add_texture(fnv, label, box->get_texture());
					}
				}
			}
		}
	}
	// The reference is null if the font is not a bitmap font; the loop tests that before asking
	// for the texture count, so no atlas is added then.
	const Ref<BitmapFont> bitmap = p_font;
	for (int i = 0; bitmap.is_valid() && i < bitmap->get_texture_count(); i++) {
		add_texture(fnv, "font/" + std::to_string(i), bitmap->get_texture(i));
	}
	return fnv.hash;
}

void add_float(Fnv &p_fnv, float p_value) {
	uint32_t bits;
	// Hashing the bit pattern makes the comparison exact: 1.0f goes in as 0x3F800000, and 0.0f
	// differs from -0.0f although they compare equal.
	memcpy(&bits, &p_value, sizeof(bits));
	p_fnv.add_int(bits);
}

void add_color(Fnv &p_fnv, const Color &p_color) {
	add_float(p_fnv, p_color.r);
	add_float(p_fnv, p_color.g);
	add_float(p_fnv, p_color.b);
	add_float(p_fnv, p_color.a);
}

// An object by the order of its first appearance, so that sharing is part of the digest.
struct Identities {
	// Plain pointers that keep nothing alive. The objects must outlive this table, or a new object
	// at a reused address would pass for the old one.
	std::vector<const Object *> seen;
	// Returns the object's index in the table, appending it if new. Objects A, B, A, null give 0,
	// 1, 0, -1.
	int64_t of(const Object *p_object) {
		if (!p_object) {
			return -1;
		}
		for (size_t i = 0; i < seen.size(); i++) {
			if (seen[i] == p_object) {
				return int64_t(i);
			}
		}
		seen.push_back(p_object);
		return int64_t(seen.size() - 1);
	}
};

void add_texture_entry(Fnv &p_fnv, Identities &p_ids, const Ref<Texture> &p_texture) {
	p_fnv.add_int(p_ids.of(p_texture.ptr()));
	if (p_texture.is_valid()) {
		p_fnv.add_int(p_texture->get_width());
		p_fnv.add_int(p_texture->get_height());
		p_fnv.add_int(p_texture->get_flags());
	}
}

// The fields are hashed again at each appearance of a shared style, not just its number. A class
// that is neither textured nor flat contributes its class name and default margins only.
void add_style_entry(Fnv &p_fnv, Identities &p_ids, const Ref<StyleBox> &p_style) {
	p_fnv.add_int(p_ids.of(p_style.ptr()));
	if (p_style.is_null()) {
		return;
	}
	p_fnv.add_text(std::string(String(p_style->get_class()).utf8().get_data()));
	for (int m = 0; m < 4; m++) {
		add_float(p_fnv, p_style->get_default_margin(Margin(m)));
	}
	if (const StyleBoxTexture *t = Object::cast_to<StyleBoxTexture>(p_style.ptr())) {
		// Textures, styles and fonts draw numbers from the same table, so a texture used both as
		// an icon and in a style box gets one number.
		add_texture_entry(p_fnv, p_ids, t->get_texture());
		for (int m = 0; m < 4; m++) {
			add_float(p_fnv, t->get_margin_size(Margin(m)));
			add_float(p_fnv, t->get_expand_margin_size(Margin(m)));
		}
		p_fnv.add_int(t->is_draw_center_enabled());
		const Rect2 region = t->get_region_rect();
		add_float(p_fnv, region.position.x);
		add_float(p_fnv, region.position.y);
		add_float(p_fnv, region.size.x);
		add_float(p_fnv, region.size.y);
		add_color(p_fnv, t->get_modulate());
	}
	if (const StyleBoxFlat *f = Object::cast_to<StyleBoxFlat>(p_style.ptr())) {
		add_color(p_fnv, f->get_bg_color());
		add_color(p_fnv, f->get_border_color());
		// One index serves both enums, as sides and corners each number four.
		for (int m = 0; m < 4; m++) {
			p_fnv.add_int(f->get_border_width(Margin(m)));
			add_float(p_fnv, f->get_expand_margin_size(Margin(m)));
			p_fnv.add_int(f->get_corner_radius(Corner(m)));
		}
	}
}

// Pairs each name with its text: the text decides the order, the StringName is what the theme
// lookups take.
std::vector<std::pair<std::string, StringName>> sorted(const List<StringName> &p_names) {
	std::vector<std::pair<std::string, StringName>> out;
	for (const List<StringName>::Element *E = p_names.front(); E; E = E->next()) {
		out.push_back({ text(E->get()), E->get() });
	}
	std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
	return out;
}

// Every entry of every kind, by type and name in alphabetical order: values bit for bit,
// shared objects by the order they first appear in.
uint64_t theme_entries_digest(const Ref<Theme> &p_theme, const Ref<Font> &p_font) {
	List<StringName> type_names;
	p_theme->get_type_list(&type_names);
	Fnv fnv;
	Identities ids;
	// Called for its side effect: a non-null font takes number 0 before any entry is visited, so
	// entries using it hash 0 wherever they come.
	ids.of(p_font.ptr());
	for (const auto &type : sorted(type_names)) {
		for (int kind = 0; kind < 5; kind++) {
			List<StringName> names;
			switch (kind) {
				case 0: p_theme->get_icon_list(type.second, &names); break;
				case 1: p_theme->get_stylebox_list(type.second, &names); break;
				case 2: p_theme->get_font_list(type.second, &names); break;
				case 3: p_theme->get_color_list(type.second, &names); break;
				default: p_theme->get_constant_list(type.second, &names); break;
			}
			for (const auto &item : sorted(names)) {
				// The kind number keeps equal names apart: an icon "a" of type "T" is "T/0/a", a
				// colour "a" is "T/3/a".
				fnv.add_text(type.first + "/" + std::to_string(kind) + "/" + item.first);
				switch (kind) {
					case 0: add_texture_entry(fnv, ids, p_theme->get_icon(item.second, type.second)); break;
					case 1: add_style_entry(fnv, ids, p_theme->get_stylebox(item.second, type.second)); break;
					case 2: fnv.add_int(ids.of(p_theme->get_font(item.second, type.second).ptr())); break;
					case 3: add_color(fnv, p_theme->get_color(item.second, type.second)); break;
					default: fnv.add_int(p_theme->get_constant(item.second, type.second)); break;
				}
			}
		}
	}
	return fnv.hash;
}

// A theme filled at one scale, with the font of that density and the two fallbacks.
struct Filled {
	Ref<Font> font;
	Ref<Theme> theme;
	Ref<Texture> icon;
	Ref<StyleBox> style;

	explicit Filled(float p_scale) {
		// Of the scales tested, only 2.0 selects the font for true; 1.5 still takes the other one.
		const DefaultThemeFont &f = default_theme_font(p_scale >= 2.0f);
		font = bitmap_font_from_tables(f.height, f.ascent, f.glyphs, f.glyph_count, f.atlas);
		theme.create_new();
		ReportCapture capture; // at 0.5 the hue strip refuses to shrink, with its report
		populate_default_theme(theme, font, font, icon, style, p_scale);
	}
};

class DefaultThemePixels : public StyleTestBase {};

TEST_F(DefaultThemePixels, EveryImageKeepsItsBytesAtEachScale) {
	struct Case {
		float scale;
		uint64_t digest;
	} cases[] = {
		{ 1.0f, 0xa8299f0846498304ull }, // as decoded
		{ 2.0f, 0x8e34cb44bbc47d9aull }, // pixel-art doubling alone
		{ 1.5f, 0x4bc803bb840eecd7ull }, // doubling, then the resample down
		{ 0.5f, 0x1ba48da0172deaf7ull }, // the resample alone
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.scale);
		const Filled filled(c.scale);
		const uint64_t digest = theme_pixels_digest(filled.theme, filled.font);
		// A mismatch does not stop the loop, so one run reports each scale that differs, with the
		// actual digest in hex like the table.
		EXPECT_EQ(digest, c.digest) << std::hex << digest;
	}
}

TEST_F(DefaultThemePixels, EveryEntryKeepsItsValueAtEachScale) {
	struct Case {
		float scale;
		uint64_t digest;
	} cases[] = {
		{ 1.0f, 0x929906a52c754533ull },
		{ 2.0f, 0x9d2b9fcf51293e35ull },
		{ 1.5f, 0x6c7a140aeb3d6414ull },
		{ 0.5f, 0xcd7470a0ef1f02ffull },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.scale);
		const Filled filled(c.scale);
		Fnv fnv;
		fnv.add_int(int64_t(theme_entries_digest(filled.theme, filled.font)));
		// A fresh table restarts the numbering for the fallbacks. Sharing between the icon and the
		// style's texture is recorded, but sharing with the theme's entries is not.
		Identities ids;
		add_texture_entry(fnv, ids, filled.icon);
		add_style_entry(fnv, ids, filled.style);
		EXPECT_EQ(fnv.hash, c.digest) << std::hex << fnv.hash;
	}
}

} // namespace
