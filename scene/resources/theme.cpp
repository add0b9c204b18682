/*
 * Keeps GUI look items in maps keyed first by node type and then by item name, and passes on
 * changes of the resources held there. Script calls and property paths reach the same setters,
 * which write through _store_resource or _store_value and then emit "changed". Reads go through
 * the find_ lookups and turn to a fallback or a plain default when nothing usable is stored. A
 * resource is connected when it is stored and has to be disconnected before its entry is replaced
 * or dropped, so that connection counts and places stay equal. The property list walks the same
 * maps to name what can be saved.
 */
#include "scene/resources/theme.h"

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/error_macros.h"
#include "core/set.h"

// These static handles own a reference, so whatever they hold stays alive until another value, or
// null, is set in its place.
Ref<Theme> Theme::default_theme;
Ref<Theme> Theme::project_theme;
Ref<Texture> Theme::fallback_icon;
Ref<StyleBox> Theme::fallback_style;
Ref<Font> Theme::fallback_font;

namespace {

// Interned on each use: a name kept in a static would outlive the name table and count
// as a block never freed when the engine checks at exit.
StringName emit_method() {
	return StringName("_emit_theme_changed");
}

// Saved even when null, so an item stored as null comes back as an entry on load.
const uint32_t RESOURCE_ITEM_USAGE = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SAVE_WHEN_NULL;

// Appends the item names of one node type in the map's own order, without clearing p_list first.
// An unknown type appends nothing. Names whose stored resource is null are listed too, although
// the has_ methods answer false for them.
template <class T>
void list_names(const HashMap<StringName, HashMap<StringName, T>> &p_map, const StringName &p_node_type,
		List<StringName> *p_list) {
	const HashMap<StringName, T> *inner = p_map.getptr(p_node_type);
	if (!inner) {
		return;
	}
	// Passing null to next() asks for the first key, and a null answer ends the walk. The other
	// map walks here follow the same pattern.
	const StringName *key = nullptr;
	while ((key = inner->next(key))) {
		p_list->push_back(*key);
	}
}

template <class T>
void list_types(const HashMap<StringName, T> &p_map, Set<StringName> &r_types) {
	const StringName *key = nullptr;
	while ((key = p_map.next(key))) {
		r_types.insert(*key);
	}
}

// Builds one property description per stored item by copying p_info and filling in the path. Node
// type "Button", kind "icons" and name "close" give "Button/icons/close", the form that
// parse_item_path takes apart again, so the two have to agree.
template <class T>
void list_paths(const HashMap<StringName, HashMap<StringName, T>> &p_map, const char *p_kind, const PropertyInfo &p_info,
		List<PropertyInfo> &r_list) {
	const StringName *type = nullptr;
	while ((type = p_map.next(type))) {
		const HashMap<StringName, T> &inner = p_map.get(*type);
		const String prefix = String(*type) + "/" + p_kind + "/";
		const StringName *name = nullptr;
		while ((name = inner.next(name))) {
			PropertyInfo info = p_info;
			info.name = prefix + String(*name);
			r_list.push_back(info);
		}
	}
}

PoolStringArray to_string_array(const List<StringName> &p_names) {
	PoolStringArray result;
	// Sized before the write access is taken, so the index below runs from 0 to size - 1 without
	// the array growing while it is being written.
	result.resize(p_names.size());
	PoolStringArray::Write w = result.write();
	int i = 0;
	for (const List<StringName>::Element *E = p_names.front(); E; E = E->next()) {
		w[i++] = String(E->get());
	}
	return result;
}

// Orders descriptions by full path, which makes the listing independent of the order in which the
// hash maps hand out their keys.
struct PathOrder {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

} // namespace

void Theme::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_icon", &Theme::set_icon);
	ClassDB::bind_method("get_icon", &Theme::get_icon);
	ClassDB::bind_method("has_icon", &Theme::has_icon);
	ClassDB::bind_method("clear_icon", &Theme::clear_icon);
	// Scripts get the underscore form under the public name, because the public method fills a
	// List through a pointer while this one returns an array. The other list methods are bound the
	// same way.
	ClassDB::bind_method("get_icon_list", &Theme::_get_icon_list);
	ClassDB::bind_method("set_stylebox", &Theme::set_stylebox);
	ClassDB::bind_method("get_stylebox", &Theme::get_stylebox);
	ClassDB::bind_method("has_stylebox", &Theme::has_stylebox);
	ClassDB::bind_method("clear_stylebox", &Theme::clear_stylebox);
	ClassDB::bind_method("get_stylebox_list", &Theme::_get_stylebox_list);
	ClassDB::bind_method("get_stylebox_types", &Theme::_get_stylebox_types);
	ClassDB::bind_method("set_font", &Theme::set_font);
	ClassDB::bind_method("get_font", &Theme::get_font);
	ClassDB::bind_method("has_font", &Theme::has_font);
	ClassDB::bind_method("clear_font", &Theme::clear_font);
	ClassDB::bind_method("get_font_list", &Theme::_get_font_list);
	ClassDB::bind_method("set_color", &Theme::set_color);
	ClassDB::bind_method("get_color", &Theme::get_color);
	ClassDB::bind_method("has_color", &Theme::has_color);
	ClassDB::bind_method("clear_color", &Theme::clear_color);
	ClassDB::bind_method("get_color_list", &Theme::_get_color_list);
	ClassDB::bind_method("set_constant", &Theme::set_constant);
	ClassDB::bind_method("get_constant", &Theme::get_constant);
	ClassDB::bind_method("has_constant", &Theme::has_constant);
	ClassDB::bind_method("clear_constant", &Theme::clear_constant);
	ClassDB::bind_method("get_constant_list", &Theme::_get_constant_list);
	ClassDB::bind_method("clear", &Theme::clear);
	ClassDB::bind_method("set_default_font", &Theme::set_default_font);
	ClassDB::bind_method("get_default_font", &Theme::get_default_font);
	ClassDB::bind_method("get_type_list", &Theme::_get_type_list);
	// The counted connections find their target by this name, so it has to stay identical to the
	// string in emit_method().
	ClassDB::bind_method("_emit_theme_changed", &Theme::_emit_theme_changed);
	ClassDB::bind_method("copy_default_theme", &Theme::copy_default_theme);
	ClassDB::bind_method("copy_theme", &Theme::copy_theme);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "default_font", PROPERTY_HINT_RESOURCE_TYPE, "Font"),
			"set_default_font", "get_default_font");
}

void Theme::register_base_extension() {
	// The extension has to match what base_extension() returns for this class.
	ClassDB::register_resource_extension(StringName("theme"), StringName("Theme"));
}

// ---- Process-wide themes and fallbacks ----

Ref<Theme> Theme::get_default_theme() {
	return default_theme;
}

void Theme::set_default_theme(const Ref<Theme> &p_theme) {
	// Only the handle is swapped: no signal is emitted here, neither by the old theme nor by the
	// new one. The other process-wide setters below behave alike.
	if (default_theme != p_theme) {
		default_theme = p_theme;
	}
}

Ref<Theme> Theme::get_project_theme() {
	return project_theme;
}

void Theme::set_project_theme(const Ref<Theme> &p_theme) {
	if (project_theme != p_theme) {
		project_theme = p_theme;
	}
}

void Theme::set_fallback_icon(const Ref<Texture> &p_icon) {
	if (fallback_icon != p_icon) {
		fallback_icon = p_icon;
	}
}

void Theme::set_fallback_style(const Ref<StyleBox> &p_style) {
	if (fallback_style != p_style) {
		fallback_style = p_style;
	}
}

void Theme::set_fallback_font(const Ref<Font> &p_font) {
	if (fallback_font != p_font) {
		fallback_font = p_font;
	}
}

// ---- The store ----

void Theme::_connect_item(Resource *p_item) {
	// Counted: a resource held in several places has one connection, one count a place.
	p_item->connect(CoreNameTable::get_singleton()->changed, this, emit_method(), Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
}

// Takes back one count of the connection, not the whole of it. A texture stored under two names
// keeps its connection after the first call and loses it with the second, so each call must answer
// one earlier _connect_item.
void Theme::_disconnect_item(Resource *p_item) {
	p_item->disconnect(CoreNameTable::get_singleton()->changed, this, emit_method());
}

// Replaces one entry and moves one connection count with it. The result is true for a new entry or
// a different handle. Storing null under a new name therefore counts as a change, even though the
// has_ methods still answer false afterwards.
template <class T>
bool Theme::_store_resource(ItemMap<Ref<T>> &p_map, const StringName &p_name, const StringName &p_node_type,
		const Ref<T> &p_value) {
	// The argument may be a handle inside one of the maps: keep the resource alive here.
	const Ref<T> value = p_value;
	HashMap<StringName, Ref<T>> *inner = p_map.getptr(p_node_type);
	Ref<T> *slot = inner ? inner->getptr(p_name) : nullptr;
	// Worked out before the write below, which overwrites the old handle that the comparison
	// needs.
	const bool changed = !slot || !(*slot == value);
	// The old item gives up its count even when the same resource is stored again; the connect
	// below then restores it, so the count goes from 1 to 0 and back to 1 instead of growing to 2.
	// This has to come before the assignment, which drops the map's reference to the old item.
	if (slot && slot->is_valid()) {
		_disconnect_item(slot->ptr());
	}
	// The index operators create the node type's inner map and the entry when they are missing.
	p_map[p_node_type][p_name] = value;
	if (value.is_valid()) {
		_connect_item(value.ptr());
	}
	return changed;
}

// The counterpart for colours and constants, which send no signals and so need no connection.
// Setting a constant from 4 to 4 returns false and its setter stays silent; setting it from 4 to
// 5, or for the first time even to 0, returns true.
template <class T>
bool Theme::_store_value(ItemMap<T> &p_map, const StringName &p_name, const StringName &p_node_type, const T &p_value) {
	HashMap<StringName, T> *inner = p_map.getptr(p_node_type);
	T *slot = inner ? inner->getptr(p_name) : nullptr;
	const bool changed = !slot || !(*slot == p_value);
	p_map[p_node_type][p_name] = p_value;
	return changed;
}

// A different value for an existing icon, font, colour or constant is announced like a
// new item, or controls that listen for "changed" would keep drawing the old one.
void Theme::set_icon(const StringName &p_name, const StringName &p_node_type, const Ref<Texture> &p_icon) {
	if (_store_resource(icon_map, p_name, p_node_type, p_icon)) {
		emit_changed();
	}
}

// An entry that holds null is not found by find_icon, so it reads as the fallback icon, just like
// a missing one.
Ref<Texture> Theme::get_icon(const StringName &p_name, const StringName &p_node_type) const {
	const Ref<Texture> *icon = find_icon(p_name, p_node_type);
	return icon ? *icon : fallback_icon;
}

bool Theme::has_icon(const StringName &p_name, const StringName &p_node_type) const {
	return find_icon(p_name, p_node_type) != nullptr;
}

void Theme::clear_icon(const StringName &p_name, const StringName &p_node_type) {
	// The node type is tested first because indexing with an unknown type would add an empty inner
	// map. The tests look at raw entries, so an item stored as null can be cleared although
	// has_icon denies it. A missing item reports an error and changes nothing.
	ERR_FAIL_COND(!icon_map.has(p_node_type));
	ERR_FAIL_COND(!icon_map[p_node_type].has(p_name));
	HashMap<StringName, Ref<Texture>> &inner = icon_map[p_node_type];
	if (inner[p_name].is_valid()) {
		_disconnect_item(inner[p_name].ptr());
	}
	// Only the name goes; the inner map stays even when this was its last item, so the node type
	// still appears in get_type_list. The disconnect comes first because erasing may release the
	// last reference to the icon.
	inner.erase(p_name);
	emit_changed();
}

void Theme::get_icon_list(const StringName &p_node_type, List<StringName> *p_list) const {
	list_names(icon_map, p_node_type, p_list);
}

void Theme::set_stylebox(const StringName &p_name, const StringName &p_node_type, const Ref<StyleBox> &p_style) {
	// The answer is not used: a style box is announced on each call, even when the same one is
	// stored again, unlike the other kinds.
	_store_resource(style_map, p_name, p_node_type, p_style);
	emit_changed();
}

Ref<StyleBox> Theme::get_stylebox(const StringName &p_name, const StringName &p_node_type) const {
	const Ref<StyleBox> *style = find_stylebox(p_name, p_node_type);
	return style ? *style : fallback_style;
}

bool Theme::has_stylebox(const StringName &p_name, const StringName &p_node_type) const {
	return find_stylebox(p_name, p_node_type) != nullptr;
}

void Theme::clear_stylebox(const StringName &p_name, const StringName &p_node_type) {
	ERR_FAIL_COND(!style_map.has(p_node_type));
	ERR_FAIL_COND(!style_map[p_node_type].has(p_name));
	HashMap<StringName, Ref<StyleBox>> &inner = style_map[p_node_type];
	if (inner[p_name].is_valid()) {
		_disconnect_item(inner[p_name].ptr());
	}
	inner.erase(p_name);
	emit_changed();
}

void Theme::get_stylebox_list(const StringName &p_node_type, List<StringName> *p_list) const {
	list_names(style_map, p_node_type, p_list);
}

// Lists the outer keys alone, so a node type whose style boxes were all cleared one by one is
// still included until clear() empties the map.
void Theme::get_stylebox_types(List<StringName> *p_list) const {
	const StringName *key = nullptr;
	while ((key = style_map.next(key))) {
		p_list->push_back(*key);
	}
}

void Theme::set_font(const StringName &p_name, const StringName &p_node_type, const Ref<Font> &p_font) {
	if (_store_resource(font_map, p_name, p_node_type, p_font)) {
		emit_changed();
	}
}

Ref<Font> Theme::get_font(const StringName &p_name, const StringName &p_node_type) const {
	const Ref<Font> *font = find_font(p_name, p_node_type);
	if (font) {
		return *font;
	}
	// Reached for a missing font and also for one stored as null, since find_font accepts valid
	// handles only.
	return default_font.is_valid() ? default_font : fallback_font;
}

bool Theme::has_font(const StringName &p_name, const StringName &p_node_type) const {
	return find_font(p_name, p_node_type) != nullptr;
}

void Theme::clear_font(const StringName &p_name, const StringName &p_node_type) {
	ERR_FAIL_COND(!font_map.has(p_node_type));
	ERR_FAIL_COND(!font_map[p_node_type].has(p_name));
	HashMap<StringName, Ref<Font>> &inner = font_map[p_node_type];
	if (inner[p_name].is_valid()) {
		_disconnect_item(inner[p_name].ptr());
	}
	inner.erase(p_name);
	emit_changed();
}

void Theme::get_font_list(const StringName &p_node_type, List<StringName> *p_list) const {
	list_names(font_map, p_node_type, p_list);
}

void Theme::set_color(const StringName &p_name, const StringName &p_node_type, const Color &p_color) {
	if (_store_value(color_map, p_name, p_node_type, p_color)) {
		emit_changed();
	}
}

Color Theme::get_color(const StringName &p_name, const StringName &p_node_type) const {
	const Color *color = find_color(p_name, p_node_type);
	return color ? *color : Color();
}

bool Theme::has_color(const StringName &p_name, const StringName &p_node_type) const {
	return find_color(p_name, p_node_type) != nullptr;
}

void Theme::clear_color(const StringName &p_name, const StringName &p_node_type) {
	ERR_FAIL_COND(!color_map.has(p_node_type));
	ERR_FAIL_COND(!color_map[p_node_type].has(p_name));
	color_map[p_node_type].erase(p_name);
	emit_changed();
}

void Theme::get_color_list(const StringName &p_node_type, List<StringName> *p_list) const {
	list_names(color_map, p_node_type, p_list);
}

void Theme::set_constant(const StringName &p_name, const StringName &p_node_type, int p_constant) {
	if (_store_value(constant_map, p_name, p_node_type, p_constant)) {
		emit_changed();
	}
}

int Theme::get_constant(const StringName &p_name, const StringName &p_node_type) const {
	const int *constant = find_constant(p_name, p_node_type);
	// A missing constant reads the same as a stored 0; has_constant or find_constant tells them
	// apart.
	return constant ? *constant : 0;
}

bool Theme::has_constant(const StringName &p_name, const StringName &p_node_type) const {
	return find_constant(p_name, p_node_type) != nullptr;
}

void Theme::clear_constant(const StringName &p_name, const StringName &p_node_type) {
	ERR_FAIL_COND(!constant_map.has(p_node_type));
	ERR_FAIL_COND(!constant_map[p_node_type].has(p_name));
	constant_map[p_node_type].erase(p_name);
	emit_changed();
}

void Theme::get_constant_list(const StringName &p_node_type, List<StringName> *p_list) const {
	list_names(constant_map, p_node_type, p_list);
}

void Theme::get_type_list(List<StringName> *p_list) const {
	// Ordered by the names' shared records: stable within a run, not alphabetical.
	Set<StringName> types;
	list_types(icon_map, types);
	list_types(style_map, types);
	list_types(font_map, types);
	list_types(color_map, types);
	list_types(constant_map, types);
	for (const Set<StringName>::Element *E = types.front(); E; E = E->next()) {
		p_list->push_back(E->get());
	}
}

// ---- Script forms of the lists ----

PoolStringArray Theme::_get_icon_list(const String &p_node_type) const {
	List<StringName> names;
	get_icon_list(p_node_type, &names);
	return to_string_array(names);
}

PoolStringArray Theme::_get_stylebox_list(const String &p_node_type) const {
	List<StringName> names;
	get_stylebox_list(p_node_type, &names);
	return to_string_array(names);
}

PoolStringArray Theme::_get_font_list(const String &p_node_type) const {
	List<StringName> names;
	get_font_list(p_node_type, &names);
	return to_string_array(names);
}

PoolStringArray Theme::_get_color_list(const String &p_node_type) const {
	List<StringName> names;
	get_color_list(p_node_type, &names);
	return to_string_array(names);
}

PoolStringArray Theme::_get_constant_list(const String &p_node_type) const {
	List<StringName> names;
	get_constant_list(p_node_type, &names);
	return to_string_array(names);
}

PoolStringArray Theme::_get_stylebox_types() const {
	List<StringName> names;
	get_stylebox_types(&names);
	return to_string_array(names);
}

// The argument is accepted but not read: the answer covers the whole theme.
PoolStringArray Theme::_get_type_list(const String &p_node_type) const {
	(void)p_node_type;
	List<StringName> names;
	get_type_list(&names);
	return to_string_array(names);
}

// ---- Whole-theme operations ----

template <class T>
void Theme::_disconnect_all(const ItemMap<Ref<T>> &p_map) {
	const StringName *type = nullptr;
	while ((type = p_map.next(type))) {
		const HashMap<StringName, Ref<T>> &inner = p_map.get(*type);
		const StringName *name = nullptr;
		while ((name = inner.next(name))) {
			const Ref<T> &item = inner.get(*name);
			if (item.is_valid()) {
				_disconnect_item(item.ptr());
			}
		}
	}
}

void Theme::clear() {
	// The connections go first, while the maps still hold the handles needed to reach the
	// resources. The default font lies outside the maps and keeps both its place and its
	// connection.
	_disconnect_all(icon_map);
	_disconnect_all(style_map);
	_disconnect_all(font_map);
	icon_map.clear();
	style_map.clear();
	font_map.clear();
	color_map.clear();
	constant_map.clear();
	// One announcement for the whole operation, made when all five maps are already empty, so a
	// listener that reads the theme at once sees no leftovers.
	emit_changed();
}

// A null theme means clearing this one. The default font of the other theme is not taken over.
void Theme::copy_theme(const Ref<Theme> &p_other) {
	if (p_other.is_null()) {
		clear();
		return;
	}
	// A handle of its own keeps the source alive for the whole walk. The setters below emit
	// "changed", and p_other may refer to a handle such as default_theme that a listener could
	// replace.
	const Ref<Theme> other = p_other;
	// Copying a theme into itself stores every item again in place: no entry is added
	// while its map is walked.
	const StringName *type = nullptr;
	while ((type = other->icon_map.next(type))) {
		const StringName *name = nullptr;
		while ((name = other->icon_map.get(*type).next(name))) {
			// Going through the setter gives this theme its own connection to the shared resource,
			// which assigning the whole map would not do. Entries holding null are copied as well.
			// For an icon that is already the same, the setter emits nothing.
			set_icon(*name, *type, other->icon_map.get(*type).get(*name));
		}
	}
	type = nullptr;
	while ((type = other->style_map.next(type))) {
		const StringName *name = nullptr;
		while ((name = other->style_map.get(*type).next(name))) {
			set_stylebox(*name, *type, other->style_map.get(*type).get(*name));
		}
	}
	type = nullptr;
	while ((type = other->font_map.next(type))) {
		const StringName *name = nullptr;
		while ((name = other->font_map.get(*type).next(name))) {
			set_font(*name, *type, other->font_map.get(*type).get(*name));
		}
	}
	// Colours and constants have no connections, so whole maps can be assigned. Names that only
	// this theme had are lost here, whereas its own icons, styles and fonts survive. For a copy
	// onto itself there is nothing to assign.
	if (other.ptr() != this) {
		color_map = other->color_map;
		constant_map = other->constant_map;
	}
	// Needed even after the setters' own signals, because the two map assignments above announce
	// nothing.
	emit_changed();
}

void Theme::copy_default_theme() {
	// With no default theme set, the handle is null and this theme is cleared.
	copy_theme(default_theme);
}

void Theme::set_default_font(const Ref<Font> &p_font) {
	if (default_font == p_font) {
		return;
	}
	// Gives back the count of the default font place only. If the same font is also stored in
	// font_map, that place keeps its own count and changes of the font are still passed on.
	if (default_font.is_valid()) {
		_disconnect_item(default_font.ptr());
	}
	default_font = p_font;
	if (default_font.is_valid()) {
		_connect_item(default_font.ptr());
	}
	emit_changed();
}

// Target of the connections made by _connect_item: a change inside a held resource becomes a
// change of this theme.
void Theme::_emit_theme_changed() {
	emit_changed();
}

// ---- Property paths ----

namespace {

// The values from KIND_ICONS on start at 0 and index the word table in parse_item_path, so both
// have to keep the same order.
enum ItemKind {
	KIND_NONE = -1,
	KIND_ICONS,
	KIND_STYLES,
	KIND_FONTS,
	KIND_COLORS,
	KIND_CONSTANTS,
};

// Splits a path node_type/kind/name; parts after the third are ignored.
ItemKind parse_item_path(const StringName &p_path, StringName &r_node_type, StringName &r_name) {
	const String path = p_path;
	// A plain property name such as "default_font" has no slash and is not an item path.
	if (path.find("/") == -1) {
		return KIND_NONE;
	}
	const String kind = path.field_at_char('/', 1);
	static const char *const words[] = { "icons", "styles", "fonts", "colors", "constants" };
	ItemKind found = KIND_NONE;
	for (int i = 0; i < 5; i++) {
		if (kind == words[i]) {
			// The table position is the kind: "fonts" matches at i = 2, which is KIND_FONTS.
			found = ItemKind(i);
			break;
		}
	}
	if (found == KIND_NONE) {
		return KIND_NONE;
	}
	// The outputs are written only once the kind is known, so a rejected path leaves the caller's
	// names untouched. "Button/fonts/title" gives node type "Button" and name "title".
	r_node_type = path.field_at_char('/', 0);
	r_name = path.field_at_char('/', 2);
	return found;
}

} // namespace

// Stores an item by its path through the public setters, so a value that is loaded or edited this
// way gets the same connections and signals as a direct call. False means that the path names no
// item of this theme.
bool Theme::_set(const StringName &p_name, const Variant &p_value) {
	StringName node_type;
	StringName name;
	switch (parse_item_path(p_name, node_type, name)) {
		case KIND_ICONS:
			set_icon(name, node_type, Ref<Texture>::from_variant(p_value));
			return true;
		case KIND_STYLES:
			set_stylebox(name, node_type, Ref<StyleBox>::from_variant(p_value));
			return true;
		case KIND_FONTS:
			set_font(name, node_type, Ref<Font>::from_variant(p_value));
			return true;
		case KIND_COLORS:
			set_color(name, node_type, p_value.operator Color());
			return true;
		case KIND_CONSTANTS:
			set_constant(name, node_type, p_value.operator int());
			return true;
		case KIND_NONE:
			break;
	}
	return false;
}

bool Theme::_get(const StringName &p_name, Variant &r_ret) const {
	StringName node_type;
	StringName name;
	// Paths read what is stored: never a fallback, a default font or a fallback font.
	switch (parse_item_path(p_name, node_type, name)) {
		case KIND_ICONS:
			// The has_ test keeps get_icon from answering with the fallback icon, which would
			// otherwise be saved as if the theme held it. A missing item and one stored as null
			// both give null. Styles and fonts are guarded in the same way.
			r_ret = has_icon(name, node_type) ? get_icon(name, node_type) : Ref<Texture>();
			return true;
		case KIND_STYLES:
			r_ret = has_stylebox(name, node_type) ? get_stylebox(name, node_type) : Ref<StyleBox>();
			return true;
		case KIND_FONTS:
			r_ret = has_font(name, node_type) ? get_font(name, node_type) : Ref<Font>();
			return true;
		case KIND_COLORS:
			// Needs no test first, as colours and constants have no process-wide fallback. A
			// well-formed path still returns true when nothing is stored, with the getter's
			// default as its value.
			r_ret = get_color(name, node_type);
			return true;
		case KIND_CONSTANTS:
			r_ret = get_constant(name, node_type);
			return true;
		case KIND_NONE:
			break;
	}
	return false;
}

void Theme::_get_property_list(List<PropertyInfo> *p_list) const {
	list_item_properties(p_list);
}

void Theme::list_item_properties(List<PropertyInfo> *p_list) const {
	// Collected in a list of its own so that the sort covers only the items, and entries already
	// in p_list keep their order.
	List<PropertyInfo> items;
	list_paths(icon_map, "icons", PropertyInfo(Variant::OBJECT, String(), PROPERTY_HINT_RESOURCE_TYPE, "Texture", RESOURCE_ITEM_USAGE), items);
	list_paths(style_map, "styles", PropertyInfo(Variant::OBJECT, String(), PROPERTY_HINT_RESOURCE_TYPE, "StyleBox", RESOURCE_ITEM_USAGE), items);
	list_paths(font_map, "fonts", PropertyInfo(Variant::OBJECT, String(), PROPERTY_HINT_RESOURCE_TYPE, "Font", RESOURCE_ITEM_USAGE), items);
	list_paths(color_map, "colors", PropertyInfo(Variant::COLOR, String()), items);
	list_paths(constant_map, "constants", PropertyInfo(Variant::INT, String()), items);
	// Sorting by path groups by node type and then by kind in alphabetical order:
	// "Button/colors/font" comes before "Button/icons/close", although icons were collected first.
	items.sort_custom<PathOrder>();
	for (const List<PropertyInfo>::Element *E = items.front(); E; E = E->next()) {
		p_list->push_back(E->get());
	}
}
