// Theme items of a control: the lookup through overrides, theme owners, the project
// theme and the default theme; the overrides and their properties; and how the theme
// owner follows the tree.

#include "core/class_db.h"
#include "core/local_vector.h"
#include "scene/gui/control.h"
#include "scene/resources/font.h"
#include "scene/resources/shader.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"

// The lookup's view of a control's private theme fields.
struct ControlThemeAccess {
	static const Control *owner_of(const Control *p_control) { return p_control->theme_owner; }
	static const Theme *theme_of(const Control *p_control) { return p_control->theme.ptr(); }
	static const HashMap<StringName, Ref<Texture>> &icons(const Control *p_control) { return p_control->icon_overrides; }
	static const HashMap<StringName, Ref<StyleBox>> &styles(const Control *p_control) { return p_control->stylebox_overrides; }
	static const HashMap<StringName, Ref<Font>> &fonts(const Control *p_control) { return p_control->font_overrides; }
	static const HashMap<StringName, Color> &colors(const Control *p_control) { return p_control->color_overrides; }
	static const HashMap<StringName, int> &constants(const Control *p_control) { return p_control->constant_overrides; }
	static LocalArray<StringName> &type_chain(const Control *p_control) { return p_control->theme_type_chain; }
};

namespace {

// The class chain of a type name (the type, its parent class, and so on), read from the
// registry's records only as far as a lookup needs it and only once per lookup, however
// many owners it asks. The records live as long as their classes: the chain points at
// their names instead of copying them. The chain of a control's own class is read from
// what the control keeps.
class TypeChain {
	enum { CAPACITY = 64 };
	const StringName *names[CAPACITY];
	const StringName *kept = nullptr;
	// The control whose own class's chain is kept; asked at the first read past the type.
	const Control *control = nullptr;
	const ClassDB::ClassRecord *last = nullptr;
	int count = 1;
	bool ended = false;
	// Whether the walk ended at a root class (or the capacity), not at a class missing
	// from the registry, which may still be added.
	bool rooted = false;

	void extend() {
		if (count == CAPACITY) {
			ended = true;
			rooted = true;
			return;
		}
		if (count == 1) {
			last = ClassDB::get_class_record(*names[0]);
		}
		if (!last || last->inherits.empty()) {
			ended = true;
			rooted = last != nullptr;
			return;
		}
		names[count++] = &last->inherits;
		// A parent added after its child has no link yet: it is found by its name.
		last = last->parent_record ? last->parent_record : ClassDB::get_class_record(last->inherits);
	}

public:
	TypeChain(const StringName &p_type, const Control *p_control) :
			control(p_control) {
		names[0] = &p_type;
	}

	// For the control's own class, the chain the control keeps, kept now if it is not yet.
	// An object's class never changes, nor does the parent of a registered class; a chain
	// that stops at a missing class is not kept, since adding that class lengthens it.
	void use_kept_chain_of(const Control *p_control, LocalArray<StringName> &r_kept) {
		const StringName &type = *names[0];
		if (r_kept.size() == 0 || r_kept.ptr()[0] != type) {
			if (type != p_control->class_name_ref()) {
				return;
			}
			while (!ended) {
				extend();
			}
			if (!rooted) {
				return;
			}
			r_kept.clear();
			for (int i = 0; i < count; i++) {
				r_kept.push_back(*names[i]);
			}
		}
		kept = r_kept.ptr();
		count = int(r_kept.size());
		ended = true;
	}

	// The i-th class of the chain; null past its end. The type itself needs no chain: most
	// lookups end there.
	const StringName *at(int p_index) {
		if (p_index == 0) {
			return names[0];
		}
		if (control) {
			use_kept_chain_of(control, ControlThemeAccess::type_chain(control));
			control = nullptr;
		}
		if (kept) {
			return p_index < count ? &kept[p_index] : nullptr;
		}
		while (p_index >= count && !ended) {
			extend();
		}
		return p_index < count ? names[p_index] : nullptr;
	}
};

// What differs between the kinds of items.
struct IconKind {
	typedef Ref<Texture> Value;
	static const HashMap<StringName, Value> &overrides(const Control *p_c) { return ControlThemeAccess::icons(p_c); }
	static const Value *find(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->find_icon(p_n, p_k); }
	static Value get(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->get_icon(p_n, p_k); }
	static Value missing() { return Value(); }
};
struct StyleKind {
	typedef Ref<StyleBox> Value;
	static const HashMap<StringName, Value> &overrides(const Control *p_c) { return ControlThemeAccess::styles(p_c); }
	static const Value *find(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->find_stylebox(p_n, p_k); }
	static Value get(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->get_stylebox(p_n, p_k); }
	static Value missing() { return Value(); }
};
struct FontKind {
	typedef Ref<Font> Value;
	static const HashMap<StringName, Value> &overrides(const Control *p_c) { return ControlThemeAccess::fonts(p_c); }
	static const Value *find(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->find_font(p_n, p_k); }
	static Value get(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->get_font(p_n, p_k); }
	static Value missing() { return Value(); }
};
struct ColorKind {
	typedef Color Value;
	static const HashMap<StringName, Value> &overrides(const Control *p_c) { return ControlThemeAccess::colors(p_c); }
	static const Value *find(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->find_color(p_n, p_k); }
	static Value get(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->get_color(p_n, p_k); }
	static Value missing() { return Color(0, 0, 0, 1); }
};
struct ConstantKind {
	typedef int Value;
	static const HashMap<StringName, Value> &overrides(const Control *p_c) { return ControlThemeAccess::constants(p_c); }
	static const Value *find(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->find_constant(p_n, p_k); }
	static Value get(const Theme *p_t, const StringName &p_n, const StringName &p_k) { return p_t->get_constant(p_n, p_k); }
	static Value missing() { return 0; }
};

// The next owner up: the theme owner of the owner's parent control.
const Control *next_owner(const Control *p_owner) {
	const Control *parent = Object::cast_to<Control>(p_owner->get_parent());
	return parent ? ControlThemeAccess::owner_of(parent) : nullptr;
}

// Overrides count only for the control's own class or no type at all.
bool uses_overrides(const Control *p_control, const StringName &p_type) {
	return p_type.empty() || p_type == p_control->class_name_ref();
}

const StringName &effective_type(const Control *p_control, const StringName &p_type) {
	return p_type.empty() ? p_control->class_name_ref() : p_type;
}

// The item of the first owner theme that holds it under a class of the chain; fonts also
// end at an owner theme with a default font, which is then the answer.
template <class K, bool FONT_DEFAULT>
const typename K::Value *find_in_owners(const Control *p_control, const StringName &p_name, TypeChain &r_chain) {
	for (const Control *owner = ControlThemeAccess::owner_of(p_control); owner; owner = next_owner(owner)) {
		const Theme *theme = ControlThemeAccess::theme_of(owner);
		if (!theme) {
			continue;
		}
		for (int i = 0;; i++) {
			const StringName *k = r_chain.at(i);
			if (!k) {
				break;
			}
			if (const typename K::Value *v = K::find(theme, p_name, *k)) {
				return v;
			}
		}
		if constexpr (FONT_DEFAULT) {
			if (const Ref<Font> *font = theme->find_default_font()) {
				return font;
			}
		}
	}
	return nullptr;
}

template <class K>
bool has_item(const Control *p_control, const StringName &p_name, const StringName &p_type) {
	if (uses_overrides(p_control, p_type) && K::overrides(p_control).has(p_name)) {
		return true;
	}
	const StringName &type = effective_type(p_control, p_type);
	if (ControlThemeAccess::owner_of(p_control)) {
		TypeChain chain(type, p_control);
		if (find_in_owners<K, false>(p_control, p_name, chain)) {
			return true;
		}
	}
	const Theme *project = Theme::project_theme_ptr();
	if (project && K::find(project, p_name, type)) {
		return true;
	}
	const Theme *fallback = Theme::default_theme_ptr();
	return fallback && K::find(fallback, p_name, type);
}

// The default theme's answer, which is its own stand-in for a missing item.
template <class K>
typename K::Value from_default(const StringName &p_name, const StringName &p_type) {
	const Theme *fallback = Theme::default_theme_ptr();
	return fallback ? K::get(fallback, p_name, p_type) : K::missing();
}

enum FinalStep {
	PROJECT_THEN_DEFAULT,
	PROJECT_THEN_DEFAULT_CHAIN,
	DEFAULT_ONLY,
};

template <class K, FinalStep FINAL, bool FONT_DEFAULT = false>
typename K::Value get_item(const Control *p_control, const StringName &p_name, const StringName &p_type) {
	if (uses_overrides(p_control, p_type)) {
		if (const typename K::Value *v = K::overrides(p_control).getptr(p_name)) {
			return *v;
		}
	}
	const StringName &type = effective_type(p_control, p_type);
	TypeChain chain(type, p_control);
	if (ControlThemeAccess::owner_of(p_control)) {
		if (const typename K::Value *v = find_in_owners<K, FONT_DEFAULT>(p_control, p_name, chain)) {
			return *v;
		}
	}
	if constexpr (FINAL != DEFAULT_ONLY) {
		const Theme *project = Theme::project_theme_ptr();
		if (project) {
			if (const typename K::Value *v = K::find(project, p_name, type)) {
				return *v;
			}
		}
	}
	if constexpr (FINAL == PROJECT_THEN_DEFAULT_CHAIN) {
		const Theme *fallback = Theme::default_theme_ptr();
		if (fallback) {
			for (int i = 0;; i++) {
				const StringName *k = chain.at(i);
				if (!k) {
					break;
				}
				if (const typename K::Value *v = K::find(fallback, p_name, *k)) {
					return *v;
				}
			}
		}
	}
	return from_default<K>(p_name, type);
}

const char *const override_prefixes[6] = {
	"custom_icons/",
	"custom_shaders/",
	"custom_styles/",
	"custom_fonts/",
	"custom_colors/",
	"custom_constants/",
};

enum OverrideKind {
	OVERRIDE_ICON,
	OVERRIDE_SHADER,
	OVERRIDE_STYLE,
	OVERRIDE_FONT,
	OVERRIDE_COLOR,
	OVERRIDE_CONSTANT,
	OVERRIDE_NONE,
};

// The kind of an override property and its item name: the text after the first "/" up
// to the next "/" or the end.
OverrideKind parse_override_name(const String &p_name, StringName &r_item) {
	for (int i = 0; i < 6; i++) {
		if (p_name.begins_with(override_prefixes[i])) {
			r_item = p_name.field_at_char('/', 1);
			return OverrideKind(i);
		}
	}
	return OVERRIDE_NONE;
}

template <class T>
Ref<T> object_as(const Variant &p_value) {
	T *object = Object::cast_to<T>(p_value.operator Object *());
	return object ? Ref<T>(object) : Ref<T>();
}

template <class V>
void collect_names(const HashMap<StringName, V> &p_map, Vector<String> &r_names) {
	for (const StringName *k = p_map.next(nullptr); k; k = p_map.next(k)) {
		r_names.push_back(*k);
	}
}

} // namespace

// ---- Lookup ----

Ref<Texture> Control::get_icon(const StringName &p_name, const StringName &p_type) const {
	return get_item<IconKind, PROJECT_THEN_DEFAULT>(this, p_name, p_type);
}

Ref<StyleBox> Control::get_stylebox(const StringName &p_name, const StringName &p_type) const {
	return get_item<StyleKind, PROJECT_THEN_DEFAULT_CHAIN>(this, p_name, p_type);
}

Ref<Font> Control::get_font(const StringName &p_name, const StringName &p_type) const {
	return get_item<FontKind, DEFAULT_ONLY, true>(this, p_name, p_type);
}

Color Control::get_color(const StringName &p_name, const StringName &p_type) const {
	return get_item<ColorKind, PROJECT_THEN_DEFAULT>(this, p_name, p_type);
}

int Control::get_constant(const StringName &p_name, const StringName &p_type) const {
	return get_item<ConstantKind, PROJECT_THEN_DEFAULT>(this, p_name, p_type);
}

bool Control::has_icon(const StringName &p_name, const StringName &p_type) const {
	return has_item<IconKind>(this, p_name, p_type);
}

bool Control::has_stylebox(const StringName &p_name, const StringName &p_type) const {
	return has_item<StyleKind>(this, p_name, p_type);
}

bool Control::has_font(const StringName &p_name, const StringName &p_type) const {
	return has_item<FontKind>(this, p_name, p_type);
}

bool Control::has_color(const StringName &p_name, const StringName &p_type) const {
	return has_item<ColorKind>(this, p_name, p_type);
}

bool Control::has_constant(const StringName &p_name, const StringName &p_type) const {
	return has_item<ConstantKind>(this, p_name, p_type);
}

bool Control::has_icon_override(const StringName &p_name) const {
	return icon_overrides.has(p_name);
}

bool Control::has_shader_override(const StringName &p_name) const {
	return shader_overrides.has(p_name);
}

bool Control::has_stylebox_override(const StringName &p_name) const {
	return stylebox_overrides.has(p_name);
}

bool Control::has_font_override(const StringName &p_name) const {
	return font_overrides.has(p_name);
}

bool Control::has_color_override(const StringName &p_name) const {
	return color_overrides.has(p_name);
}

bool Control::has_constant_override(const StringName &p_name) const {
	return constant_overrides.has(p_name);
}

// ---- Overrides ----

namespace {

// A resource override follows its resource's changes through one counted connection
// per name it is stored under.
template <class T>
void store_resource_override(Control *p_control, HashMap<StringName, Ref<T>> &r_map, const StringName &p_name,
		const Ref<T> &p_value) {
	if (Ref<T> *old = r_map.getptr(p_name)) {
		(*old)->disconnect(SceneStringNames::get_singleton()->changed, p_control, "_override_changed");
	}
	if (p_value.is_null()) {
		r_map.erase(p_name);
	} else {
		r_map.set(p_name, p_value);
		p_value->connect(SceneStringNames::get_singleton()->changed, p_control, "_override_changed", Vector<Variant>(), Object::CONNECT_REFERENCE_COUNTED);
	}
	p_control->notification(Control::NOTIFICATION_THEME_CHANGED);
}

template <class T>
void clear_resource_override(Control *p_control, HashMap<StringName, Ref<T>> &r_map, const StringName &p_name) {
	if (Ref<T> *old = r_map.getptr(p_name)) {
		(*old)->disconnect(SceneStringNames::get_singleton()->changed, p_control, "_override_changed");
		r_map.erase(p_name);
	}
}

} // namespace

void Control::add_icon_override(const StringName &p_name, const Ref<Texture> &p_icon) {
	store_resource_override(this, icon_overrides, p_name, p_icon);
}

void Control::add_shader_override(const StringName &p_name, const Ref<Shader> &p_shader) {
	store_resource_override(this, shader_overrides, p_name, p_shader);
}

void Control::add_stylebox_override(const StringName &p_name, const Ref<StyleBox> &p_style) {
	store_resource_override(this, stylebox_overrides, p_name, p_style);
}

void Control::add_font_override(const StringName &p_name, const Ref<Font> &p_font) {
	store_resource_override(this, font_overrides, p_name, p_font);
}

void Control::add_color_override(const StringName &p_name, const Color &p_color) {
	color_overrides.set(p_name, p_color);
	notification(NOTIFICATION_THEME_CHANGED);
}

void Control::add_constant_override(const StringName &p_name, int p_constant) {
	constant_overrides.set(p_name, p_constant);
	notification(NOTIFICATION_THEME_CHANGED);
}

void Control::_override_changed() {
	notification(NOTIFICATION_THEME_CHANGED);
	minimum_size_changed();
}

bool Control::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (!name.begins_with("custom")) {
		return false;
	}
	StringName item;
	const OverrideKind kind = parse_override_name(name, item);
	if (kind == OVERRIDE_NONE) {
		return false;
	}
	if (p_value.get_type() == Variant::NIL) {
		switch (kind) {
			case OVERRIDE_ICON:
				clear_resource_override(this, icon_overrides, item);
				break;
			case OVERRIDE_SHADER:
				clear_resource_override(this, shader_overrides, item);
				break;
			case OVERRIDE_STYLE:
				clear_resource_override(this, stylebox_overrides, item);
				break;
			case OVERRIDE_FONT:
				clear_resource_override(this, font_overrides, item);
				break;
			case OVERRIDE_COLOR:
				color_overrides.erase(item);
				break;
			case OVERRIDE_CONSTANT:
				constant_overrides.erase(item);
				break;
			case OVERRIDE_NONE:
				break;
		}
		notification(NOTIFICATION_THEME_CHANGED);
		return true;
	}
	switch (kind) {
		case OVERRIDE_ICON:
			add_icon_override(item, object_as<Texture>(p_value));
			break;
		case OVERRIDE_SHADER:
			add_shader_override(item, object_as<Shader>(p_value));
			break;
		case OVERRIDE_STYLE:
			add_stylebox_override(item, object_as<StyleBox>(p_value));
			break;
		case OVERRIDE_FONT:
			add_font_override(item, object_as<Font>(p_value));
			break;
		case OVERRIDE_COLOR:
			add_color_override(item, p_value);
			break;
		case OVERRIDE_CONSTANT:
			add_constant_override(item, int(p_value));
			break;
		case OVERRIDE_NONE:
			break;
	}
	return true;
}

bool Control::_get(const StringName &p_name, Variant &r_ret) const {
	StringName item;
	const OverrideKind kind = parse_override_name(p_name, item);
	r_ret = Variant();
	switch (kind) {
		case OVERRIDE_ICON:
			if (const Ref<Texture> *v = icon_overrides.getptr(item)) {
				r_ret = *v;
			}
			return true;
		case OVERRIDE_SHADER:
			if (const Ref<Shader> *v = shader_overrides.getptr(item)) {
				r_ret = *v;
			}
			return true;
		case OVERRIDE_STYLE:
			if (const Ref<StyleBox> *v = stylebox_overrides.getptr(item)) {
				r_ret = *v;
			}
			return true;
		case OVERRIDE_FONT:
			if (const Ref<Font> *v = font_overrides.getptr(item)) {
				r_ret = *v;
			}
			return true;
		case OVERRIDE_COLOR:
			if (const Color *v = color_overrides.getptr(item)) {
				r_ret = *v;
			}
			return true;
		case OVERRIDE_CONSTANT:
			if (const int *v = constant_overrides.getptr(item)) {
				r_ret = *v;
			}
			return true;
		case OVERRIDE_NONE:
			break;
	}
	return false;
}

void Control::_get_property_list(List<PropertyInfo> *p_list) const {
	const Ref<Theme> fallback = Theme::get_default_theme();
	const StringName &type = class_name_ref();

	struct KindInfo {
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
	};
	const KindInfo kinds[6] = {
		{ Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Texture" },
		{ Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Shader,VisualShader" },
		{ Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "StyleBox" },
		{ Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Font" },
		{ Variant::COLOR, PROPERTY_HINT_NONE, "" },
		{ Variant::INT, PROPERTY_HINT_RANGE, "-16384,16384" },
	};
	const uint32_t unset_usage = PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE;
	const uint32_t set_usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE | PROPERTY_USAGE_CHECKED;

	for (int kind = 0; kind < 6; kind++) {
		List<StringName> theme_names;
		if (fallback.is_valid()) {
			switch (kind) {
				case OVERRIDE_ICON:
					fallback->get_icon_list(type, &theme_names);
					break;
				case OVERRIDE_STYLE:
					fallback->get_stylebox_list(type, &theme_names);
					break;
				case OVERRIDE_FONT:
					fallback->get_font_list(type, &theme_names);
					break;
				case OVERRIDE_COLOR:
					fallback->get_color_list(type, &theme_names);
					break;
				case OVERRIDE_CONSTANT:
					fallback->get_constant_list(type, &theme_names);
					break;
				default:
					break; // Themes hold no shaders.
			}
		}
		Vector<String> stored;
		switch (kind) {
			case OVERRIDE_ICON:
				collect_names(icon_overrides, stored);
				break;
			case OVERRIDE_SHADER:
				collect_names(shader_overrides, stored);
				break;
			case OVERRIDE_STYLE:
				collect_names(stylebox_overrides, stored);
				break;
			case OVERRIDE_FONT:
				collect_names(font_overrides, stored);
				break;
			case OVERRIDE_COLOR:
				collect_names(color_overrides, stored);
				break;
			case OVERRIDE_CONSTANT:
				collect_names(constant_overrides, stored);
				break;
		}
		const String prefix = override_prefixes[kind];
		for (const List<StringName>::Element *E = theme_names.front(); E; E = E->next()) {
			const int at = stored.find(E->get());
			if (at >= 0) {
				stored.remove(at);
			}
			p_list->push_back(PropertyInfo(kinds[kind].type, prefix + String(E->get()), kinds[kind].hint,
					kinds[kind].hint_string, at >= 0 ? set_usage : unset_usage));
		}
		// Overrides under names the default theme does not know still belong in a save.
		stored.sort();
		for (int i = 0; i < stored.size(); i++) {
			p_list->push_back(PropertyInfo(kinds[kind].type, prefix + stored[i], kinds[kind].hint,
					kinds[kind].hint_string, set_usage));
		}
	}
}

void Control::list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	CanvasItem::list_argument_options(p_function, p_idx, r_options);
	if (p_idx != 0) {
		return;
	}
	const Ref<Theme> fallback = Theme::get_default_theme();
	if (fallback.is_null()) {
		return;
	}
	const String f = p_function;
	List<StringName> names;
	if (f == "add_color_override" || f == "has_color" || f == "has_color_override" || f == "get_color") {
		fallback->get_color_list(get_class_name(), &names);
	} else if (f == "add_font_override" || f == "has_font" || f == "has_font_override" || f == "get_font") {
		fallback->get_font_list(get_class_name(), &names);
	} else if (f == "add_stylebox_override" || f == "has_stylebox" || f == "has_stylebox_override" || f == "get_stylebox") {
		fallback->get_stylebox_list(get_class_name(), &names);
	} else if (f == "add_constant_override" || f == "has_constant" || f == "has_constant_override" || f == "get_constant") {
		fallback->get_constant_list(get_class_name(), &names);
	}
	Vector<String> sorted;
	for (const List<StringName>::Element *E = names.front(); E; E = E->next()) {
		sorted.push_back(E->get());
	}
	sorted.sort();
	for (int i = 0; i < sorted.size(); i++) {
		r_options->push_back("\"" + sorted[i] + "\"");
	}
}

// ---- Themes and their owners ----

void Control::set_theme(const Ref<Theme> &p_theme) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (theme == p_theme) {
		return;
	}
	if (theme.is_valid()) {
		theme->disconnect(sn->changed, this, "_theme_changed");
	}
	theme = p_theme;
	if (theme.is_valid()) {
		theme_owner = this;
		_propagate_theme_changed(this, this);
	} else {
		Control *parent = Object::cast_to<Control>(get_parent());
		_propagate_theme_changed(this, parent && parent->theme_owner ? parent->theme_owner : nullptr);
	}
	if (theme.is_valid()) {
		theme->connect(sn->changed, this, "_theme_changed", Vector<Variant>(), CONNECT_DEFERRED);
	}
}

Ref<Theme> Control::get_theme() const {
	return theme;
}

void Control::_theme_changed() {
	_propagate_theme_changed(this, this, false);
}

void Control::_propagate_theme_changed(CanvasItem *p_at, Control *p_owner, bool p_assign) {
	// A control with a theme of its own owns its subtree: neither it nor anything below
	// it is touched.
	auto owns_itself = [p_owner](CanvasItem *p_item) {
		Control *c = Object::cast_to<Control>(p_item);
		return c && c != p_owner && c->theme.is_valid();
	};
	if (owns_itself(p_at)) {
		return;
	}
	// Children before their parent, in child order, with a stack of its own: a tree may
	// nest deeper than the call stack allows. The child count is read again for every
	// child, since a handler may add or remove children.
	struct Frame {
		CanvasItem *item;
		int next_child;
	};
	LocalArray<Frame> stack;
	stack.push_back({ p_at, 0 });
	while (!stack.empty()) {
		Frame &top = stack[stack.size() - 1];
		if (top.next_child < top.item->get_child_count()) {
			CanvasItem *child = Object::cast_to<CanvasItem>(top.item->get_child(top.next_child));
			top.next_child++;
			if (child && !owns_itself(child)) {
				stack.push_back({ child, 0 });
			}
			continue;
		}
		CanvasItem *done = top.item;
		stack.resize(stack.size() - 1);
		if (Control *c = Object::cast_to<Control>(done)) {
			if (p_assign) {
				c->theme_owner = p_owner;
			}
			c->notification(NOTIFICATION_THEME_CHANGED);
		}
	}
}

void Control::_take_theme_owner_on_enter_canvas() {
	if (theme.is_valid()) {
		return;
	}
	if (is_set_as_toplevel()) {
		Control *parent = Object::cast_to<Control>(get_parent());
		if (parent && parent->theme_owner) {
			theme_owner = parent->theme_owner;
			notification(NOTIFICATION_THEME_CHANGED);
		}
		return;
	}
	for (Node *n = get_parent(); n; n = n->get_parent()) {
		CanvasItem *ci = Object::cast_to<CanvasItem>(n);
		if (!ci || ci->is_set_as_toplevel()) {
			return;
		}
		if (Control *c = Object::cast_to<Control>(ci)) {
			if (c->theme_owner) {
				theme_owner = c->theme_owner;
				notification(NOTIFICATION_THEME_CHANGED);
			}
			return;
		}
	}
}

void Control::child_added_notify(Node *p_child) {
	CanvasItem::child_added_notify(p_child);
	Control *child = Object::cast_to<Control>(p_child);
	if (child && child->theme.is_null() && theme_owner) {
		_propagate_theme_changed(child, theme_owner);
	}
}

void Control::child_removed_notify(Node *p_child) {
	CanvasItem::child_removed_notify(p_child);
	Control *child = Object::cast_to<Control>(p_child);
	if (child) {
		if (child->theme_owner && child->theme.is_null()) {
			_propagate_theme_changed(child, nullptr);
		}
	} else if (!is_inside_tree()) {
		// Controls below a plain canvas item took this control's owner through it; once
		// it leaves they must not keep an owner that may be freed without them.
		if (CanvasItem *item = Object::cast_to<CanvasItem>(p_child)) {
			_propagate_theme_changed(item, nullptr);
		}
	}
}

void Control::child_moved_notify(Node *p_child) {
	(void)p_child;
}
