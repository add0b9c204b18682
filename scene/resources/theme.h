#ifndef ZARVO_THEME_H
#define ZARVO_THEME_H

// The look of GUI controls as named items (icons, style boxes, fonts, colours and
// integer constants) grouped by node type. Controls test each theme of their owner
// chain, read from the first that answers, and read the process-wide default theme last
// without testing, so what a read answers for a missing item is what they draw with.
//
// A theme re-emits "changed" for every change of a texture, style box or font it holds:
// each held resource's "changed" is connected to "_emit_theme_changed" with a counted
// connection, one count per place the theme holds it.

#include "core/color.h"
#include "core/hash_map.h"
#include "core/list.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/string_name.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

class Theme : public Resource {
	ZARVO_CLASS(Theme, Resource);

	template <class T>
	using ItemMap = HashMap<StringName, HashMap<StringName, T>>;

	ItemMap<Ref<Texture>> icon_map;
	ItemMap<Ref<StyleBox>> style_map;
	ItemMap<Ref<Font>> font_map;
	ItemMap<Color> color_map;
	ItemMap<int> constant_map;
	Ref<Font> default_font;

	static Ref<Theme> default_theme;
	static Ref<Theme> project_theme;
	static Ref<Texture> fallback_icon;
	static Ref<StyleBox> fallback_style;
	static Ref<Font> fallback_font;

	// The store of the three resource kinds: moves the counted connection from the old
	// item to the new one and answers whether anything changed.
	template <class T>
	bool _store_resource(ItemMap<Ref<T>> &p_map, const StringName &p_name, const StringName &p_node_type,
			const Ref<T> &p_value);
	template <class T>
	bool _store_value(ItemMap<T> &p_map, const StringName &p_name, const StringName &p_node_type, const T &p_value);
	template <class T>
	void _disconnect_all(const ItemMap<Ref<T>> &p_map);
	// The stored item, or null; for the resource kinds only a valid one.
	template <class T>
	static const T *_find(const ItemMap<T> &p_map, const StringName &p_name, const StringName &p_node_type);
	template <class T>
	static const Ref<T> *_find_valid(const ItemMap<Ref<T>> &p_map, const StringName &p_name, const StringName &p_node_type);
	void _connect_item(Resource *p_item);
	void _disconnect_item(Resource *p_item);

	PoolStringArray _get_icon_list(const String &p_node_type) const;
	PoolStringArray _get_stylebox_list(const String &p_node_type) const;
	PoolStringArray _get_font_list(const String &p_node_type) const;
	PoolStringArray _get_color_list(const String &p_node_type) const;
	PoolStringArray _get_constant_list(const String &p_node_type) const;
	PoolStringArray _get_stylebox_types() const;
	PoolStringArray _get_type_list(const String &p_node_type) const;

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	static void register_base_extension();
	String base_extension() const override { return "theme"; }

	static Ref<Theme> get_default_theme();
	static void set_default_theme(const Ref<Theme> &p_theme);
	static Ref<Theme> get_project_theme();
	static void set_project_theme(const Ref<Theme> &p_theme);
	// The two themes without a reference taken, for a lookup that runs nothing which
	// could replace them while it reads.
	static const Theme *default_theme_ptr() { return default_theme.ptr(); }
	static const Theme *project_theme_ptr() { return project_theme.ptr(); }
	static void set_fallback_icon(const Ref<Texture> &p_icon);
	static void set_fallback_style(const Ref<StyleBox> &p_style);
	static void set_fallback_font(const Ref<Font> &p_font);

	void set_icon(const StringName &p_name, const StringName &p_node_type, const Ref<Texture> &p_icon);
	Ref<Texture> get_icon(const StringName &p_name, const StringName &p_node_type) const;
	bool has_icon(const StringName &p_name, const StringName &p_node_type) const;
	// The stored item itself (a resource only when valid), or null: one probe for a
	// caller that would otherwise test and then read.
	const Ref<Texture> *find_icon(const StringName &p_name, const StringName &p_node_type) const;
	void clear_icon(const StringName &p_name, const StringName &p_node_type);
	void get_icon_list(const StringName &p_node_type, List<StringName> *p_list) const;

	void set_stylebox(const StringName &p_name, const StringName &p_node_type, const Ref<StyleBox> &p_style);
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_node_type) const;
	bool has_stylebox(const StringName &p_name, const StringName &p_node_type) const;
	const Ref<StyleBox> *find_stylebox(const StringName &p_name, const StringName &p_node_type) const;
	void clear_stylebox(const StringName &p_name, const StringName &p_node_type);
	void get_stylebox_list(const StringName &p_node_type, List<StringName> *p_list) const;
	void get_stylebox_types(List<StringName> *p_list) const;

	void set_font(const StringName &p_name, const StringName &p_node_type, const Ref<Font> &p_font);
	// The stored font, else the theme's default font, else the process-wide fallback.
	Ref<Font> get_font(const StringName &p_name, const StringName &p_node_type) const;
	bool has_font(const StringName &p_name, const StringName &p_node_type) const;
	const Ref<Font> *find_font(const StringName &p_name, const StringName &p_node_type) const;
	void clear_font(const StringName &p_name, const StringName &p_node_type);
	void get_font_list(const StringName &p_node_type, List<StringName> *p_list) const;

	void set_color(const StringName &p_name, const StringName &p_node_type, const Color &p_color);
	// Opaque black for a missing colour.
	Color get_color(const StringName &p_name, const StringName &p_node_type) const;
	bool has_color(const StringName &p_name, const StringName &p_node_type) const;
	const Color *find_color(const StringName &p_name, const StringName &p_node_type) const;
	void clear_color(const StringName &p_name, const StringName &p_node_type);
	void get_color_list(const StringName &p_node_type, List<StringName> *p_list) const;

	void set_constant(const StringName &p_name, const StringName &p_node_type, int p_constant);
	int get_constant(const StringName &p_name, const StringName &p_node_type) const;
	bool has_constant(const StringName &p_name, const StringName &p_node_type) const;
	const int *find_constant(const StringName &p_name, const StringName &p_node_type) const;
	void clear_constant(const StringName &p_name, const StringName &p_node_type);
	void get_constant_list(const StringName &p_node_type, List<StringName> *p_list) const;

	void set_default_font(const Ref<Font> &p_font);
	Ref<Font> get_default_font() const { return default_font; }
	// The default font when the theme has one, else null.
	const Ref<Font> *find_default_font() const { return default_font.is_valid() ? &default_font : nullptr; }

	// Every node type that has an outer entry in any of the five maps, once each.
	void get_type_list(List<StringName> *p_list) const;
	// One description per stored item, sorted by path.
	void list_item_properties(List<PropertyInfo> *p_list) const;

	// Empties every map; the default font stays.
	void clear();
	// Shares the other theme's icons, styles and fonts (adding to this theme's own) and
	// replaces this theme's colours and constants by copies of the other's.
	void copy_theme(const Ref<Theme> &p_other);
	void copy_default_theme();
	void _emit_theme_changed();

	Theme() = default;
	~Theme() override = default;
};

// Inline: the lookups of controls ask these once per owner and class.
template <class T>
inline const T *Theme::_find(const ItemMap<T> &p_map, const StringName &p_name, const StringName &p_node_type) {
	const HashMap<StringName, T> *inner = p_map.getptr(p_node_type);
	return inner ? inner->getptr(p_name) : nullptr;
}

template <class T>
inline const Ref<T> *Theme::_find_valid(const ItemMap<Ref<T>> &p_map, const StringName &p_name, const StringName &p_node_type) {
	const Ref<T> *item = _find(p_map, p_name, p_node_type);
	return item && item->is_valid() ? item : nullptr;
}

inline const Ref<Texture> *Theme::find_icon(const StringName &p_name, const StringName &p_node_type) const {
	return _find_valid(icon_map, p_name, p_node_type);
}

inline const Ref<StyleBox> *Theme::find_stylebox(const StringName &p_name, const StringName &p_node_type) const {
	return _find_valid(style_map, p_name, p_node_type);
}

inline const Ref<Font> *Theme::find_font(const StringName &p_name, const StringName &p_node_type) const {
	return _find_valid(font_map, p_name, p_node_type);
}

inline const Color *Theme::find_color(const StringName &p_name, const StringName &p_node_type) const {
	return _find(color_map, p_name, p_node_type);
}

inline const int *Theme::find_constant(const StringName &p_name, const StringName &p_node_type) const {
	return _find(constant_map, p_name, p_node_type);
}

#endif // ZARVO_THEME_H
