/*
 * Keeps the library's items in one map keyed by id and gives access to them in two ways: typed
 * methods, and property paths such as "item/3/mesh". The path side holds no data of its own: _set
 * parses the id, creates the item if needed and hands the value to the typed setter, and _get goes
 * back through the getters. An item has to exist before its fields can be set, so direct callers
 * call create_item first. Setters store the value before they announce it, so whoever reacts reads
 * the new state.
 */
#include "scene/resources/mesh_library.h"

#include "core/class_db.h"
#include "core/key_index.h"

void MeshLibrary::register_methods() {
	ClassDB::bind_method("create_item", &MeshLibrary::create_item);
	ClassDB::bind_method("set_item_name", &MeshLibrary::set_item_name);
	ClassDB::bind_method("set_item_mesh", &MeshLibrary::set_item_mesh);
	ClassDB::bind_method("set_item_navmesh", &MeshLibrary::set_item_navmesh);
	ClassDB::bind_method("set_item_navmesh_transform", &MeshLibrary::set_item_navmesh_transform);
	// Scripts get the underscore versions under the plain names, because the typed pair works on
	// vectors of the ShapeData struct while these convert to and from an Array.
	ClassDB::bind_method("set_item_shapes", &MeshLibrary::_set_item_shapes);
	ClassDB::bind_method("set_item_preview", &MeshLibrary::set_item_preview);
	ClassDB::bind_method("get_item_name", &MeshLibrary::get_item_name);
	ClassDB::bind_method("get_item_mesh", &MeshLibrary::get_item_mesh);
	ClassDB::bind_method("get_item_navmesh", &MeshLibrary::get_item_navmesh);
	ClassDB::bind_method("get_item_navmesh_transform", &MeshLibrary::get_item_navmesh_transform);
	ClassDB::bind_method("get_item_shapes", &MeshLibrary::_get_item_shapes);
	ClassDB::bind_method("get_item_preview", &MeshLibrary::get_item_preview);
	ClassDB::bind_method("remove_item", &MeshLibrary::remove_item);
	ClassDB::bind_method("find_item_by_name", &MeshLibrary::find_item_by_name);
	ClassDB::bind_method("clear", &MeshLibrary::clear);
	ClassDB::bind_method("get_item_list", &MeshLibrary::get_item_list);
	ClassDB::bind_method("get_last_unused_item_id", &MeshLibrary::get_last_unused_item_id);
}

void MeshLibrary::register_base_extension() {
	// The extension is the same text that base_extension returns in the header, so the two have to
	// change together.
	ClassDB::register_resource_extension(StringName("meshlib"), StringName("MeshLibrary"));
}

// ---- Items ----

void MeshLibrary::create_item(int p_item) {
	// Ids start at 0. This leaves -1 free as the "none" answer of find_item_by_name and
	// get_last_unused_item_id.
	ERR_FAIL_COND(p_item < 0);
	// An id in use is refused rather than reset, so the fields of an existing item survive a
	// second call.
	ERR_FAIL_COND(item_map.has(p_item));
	// A new item is not a change anyone listens for: its fields announce themselves.
	item_map[p_item] = Item();
}

// Name and preview matter only to whoever shows the library: owners are told of the
// changes that alter what a grid map builds.

void MeshLibrary::set_item_name(int p_item, const String &p_name) {
	// The check has to come before the indexing: create_item relies on item_map[id] inserting a
	// missing id, and without the check a setter would create items the same way.
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].name = p_name;
	emit_changed();
}

void MeshLibrary::set_item_mesh(int p_item, const Ref<Mesh> &p_mesh) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].mesh = p_mesh;
	// Owners are told after the mesh is stored, since they may rebuild from the library at once.
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::set_item_navmesh(int p_item, const Ref<NavigationMesh> &p_navmesh) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].navmesh = p_navmesh;
	// The mesh and its transform are set by separate calls, so changing both tells the owners
	// twice.
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::set_item_navmesh_transform(int p_item, const Transform &p_transform) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].navmesh_transform = p_transform;
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::set_item_shapes(int p_item, const Vector<ShapeData> &p_shapes) {
	ERR_FAIL_COND(!item_map.has(p_item));
	// The whole list is replaced and entries are taken as they come, empty shapes included;
	// filtering is left to _set_item_shapes.
	item_map[p_item].shapes = p_shapes;
	notify_change_to_owners();
	emit_changed();
}

void MeshLibrary::set_item_preview(int p_item, const Ref<Texture> &p_preview) {
	ERR_FAIL_COND(!item_map.has(p_item));
	item_map[p_item].preview = p_preview;
	emit_changed();
}

String MeshLibrary::get_item_name(int p_item) const {
	ERR_FAIL_COND_V(!item_map.has(p_item), "");
	return item_map[p_item].name;
}

Ref<Mesh> MeshLibrary::get_item_mesh(int p_item) const {
	// An unknown id is reported and gives an empty reference, which is also what an item without a
	// mesh gives; has_item tells the two apart.
	ERR_FAIL_COND_V(!item_map.has(p_item), Ref<Mesh>());
	return item_map[p_item].mesh;
}

Ref<NavigationMesh> MeshLibrary::get_item_navmesh(int p_item) const {
	ERR_FAIL_COND_V(!item_map.has(p_item), Ref<NavigationMesh>());
	return item_map[p_item].navmesh;
}

Transform MeshLibrary::get_item_navmesh_transform(int p_item) const {
	// The fallback equals the transform of a freshly created item, so the result alone does not
	// show that the id was unknown.
	ERR_FAIL_COND_V(!item_map.has(p_item), Transform());
	return item_map[p_item].navmesh_transform;
}

Vector<MeshLibrary::ShapeData> MeshLibrary::get_item_shapes(int p_item) const {
	ERR_FAIL_COND_V(!item_map.has(p_item), Vector<ShapeData>());
	return item_map[p_item].shapes;
}

Ref<Texture> MeshLibrary::get_item_preview(int p_item) const {
	ERR_FAIL_COND_V(!item_map.has(p_item), Ref<Texture>());
	return item_map[p_item].preview;
}

// The script form of a shape list: shape, transform, shape, transform, ...
void MeshLibrary::_set_item_shapes(int p_item, const Array &p_shapes) {
	// An odd count is refused as a whole and the item keeps its old shapes. Past this check
	// p_shapes[i + 1] exists for each even i: with 4 elements, i is 0 and 2, and the last read is
	// at 3.
	ERR_FAIL_COND(p_shapes.size() & 1);
	Vector<ShapeData> shapes;
	for (int i = 0; i < p_shapes.size(); i += 2) {
		ShapeData sd;
		// Anything but a shape (nil, another resource) drops its pair.
		sd.shape = Ref<Shape>::from_variant(p_shapes[i]);
		if (sd.shape.is_null()) {
			continue;
		}
		// Converted only once the shape is accepted. A list of shape, transform, nil, transform
		// therefore ends up as one entry.
		sd.transform = p_shapes[i + 1];
		shapes.push_back(sd);
	}
	// The id is checked there, and owners hear of one change however many pairs were given.
	set_item_shapes(p_item, shapes);
}

Array MeshLibrary::_get_item_shapes(int p_item) const {
	// For an unknown id this is empty after the report, so the script gets an empty array.
	const Vector<ShapeData> shapes = get_item_shapes(p_item);
	Array out;
	for (int i = 0; i < shapes.size(); i++) {
		out.push_back(shapes[i].shape);
		out.push_back(shapes[i].transform);
	}
	return out;
}

void MeshLibrary::remove_item(int p_item) {
	ERR_FAIL_COND(!item_map.has(p_item));
	// Other items keep their ids; nothing is renumbered to fill the gap.
	item_map.erase(p_item);
	notify_change_to_owners();
	emit_changed();
}

int MeshLibrary::find_item_by_name(const String &p_name) const {
	// Names need not be unique. The walk goes up through the ids, so of two items with the same
	// name the lower id is returned.
	for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			return E->key();
		}
	}
	return -1;
}

void MeshLibrary::clear() {
	// Announced once for the whole library, and also when it was already empty.
	item_map.clear();
	notify_change_to_owners();
	emit_changed();
}

PoolIntArray MeshLibrary::get_item_list() const {
	PoolIntArray out;
	// Sized up front so the loop can write straight through the pointer; i ends at
	// item_map.size(), with the ids in ascending order.
	out.resize(item_map.size());
	PoolIntArray::Write w = out.write();
	int i = 0;
	for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
		w.ptr()[i++] = E->key();
	}
	return out;
}

int MeshLibrary::get_last_unused_item_id() const {
	// Handled first because an empty map has no last element for back() to return.
	if (item_map.empty()) {
		return 0;
	}
	// Gaps below the highest id are not handed out again; above the largest id there is
	// no id left to hand out.
	const int highest = item_map.back()->key();
	const int largest = INT32_MAX;
	ERR_FAIL_COND_V_MSG(highest == largest, -1, "The highest item id is the largest there is: no id is unused above it.");
	// With ids 0, 2 and 7 this gives 8. The check above keeps the addition from overflowing.
	return highest + 1;
}

// ---- Stored form ----

bool MeshLibrary::_set(const StringName &p_name, const Variant &p_value) {
	// The path is cut at its slashes: "item/3/mesh" gives "item" as field 0, the id "3" as field 1
	// and "mesh" as field 2.
	const String name = p_name;
	if (!name.begins_with("item/")) {
		return false;
	}
	// An id that is empty or no number names no item: it must not make or touch item 0.
	// A negative id is an id, refused by create_item with its own report.
	int idx = 0;
	if (!parse_key_integer(name.field_at("/", 1), idx)) {
		return false;
	}
	const String what = name.field_at("/", 2);
	// The first stored key of an item makes it.
	if (!item_map.has(idx)) {
		create_item(idx);
	}

	// Each branch goes through the public setter, so loading a property checks and announces just
	// like a direct call.
	if (what == "name") {
		set_item_name(idx, p_value);
	} else if (what == "mesh") {
		set_item_mesh(idx, Ref<Mesh>::from_variant(p_value));
	} else if (what == "shape") {
		// An older single-shape key: kept as one entry even when it holds no shape.
		Vector<ShapeData> shapes;
		// The transform keeps its default, as this key carries the shape alone.
		ShapeData sd;
		sd.shape = Ref<Shape>::from_variant(p_value);
		shapes.push_back(sd);
		set_item_shapes(idx, shapes);
	} else if (what == "shapes") {
		_set_item_shapes(idx, p_value);
	} else if (what == "preview") {
		set_item_preview(idx, Ref<Texture>::from_variant(p_value));
	} else if (what == "navmesh") {
		set_item_navmesh(idx, Ref<NavigationMesh>::from_variant(p_value));
	} else if (what == "navmesh_transform") {
		set_item_navmesh_transform(idx, p_value);
	} else {
		return false;
	}
	return true;
}

bool MeshLibrary::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	// Only item paths are the library's: any other name belongs to another level.
	if (!name.begins_with("item/")) {
		return false;
	}
	int idx = 0;
	if (!parse_key_integer(name.field_at("/", 1), idx)) {
		return false;
	}
	// A well-formed path to an absent item is reported, while the malformed names above are turned
	// down silently. Unlike _set, reading does not create the item.
	ERR_FAIL_COND_V(!item_map.has(idx), false);
	const String what = name.field_at("/", 2);

	// There is no branch for the older "shape" key: what it loaded is read back through "shapes".
	if (what == "name") {
		r_ret = get_item_name(idx);
	} else if (what == "mesh") {
		r_ret = get_item_mesh(idx);
	} else if (what == "shapes") {
		r_ret = _get_item_shapes(idx);
	} else if (what == "navmesh") {
		r_ret = get_item_navmesh(idx);
	} else if (what == "navmesh_transform") {
		r_ret = get_item_navmesh_transform(idx);
	} else if (what == "preview") {
		r_ret = get_item_preview(idx);
	} else {
		// "mesh_transform" is listed but has no field: it reads as nothing.
		return false;
	}
	return true;
}

void MeshLibrary::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
		// For id 3 the prefix is "item/3/", the form that _set and _get take apart again. A new
		// field needs an entry here and a branch in both of them.
		const String prefix = "item/" + String::from_int64(E->key()) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "name"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"));
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, prefix + "mesh_transform"));
		p_list->push_back(PropertyInfo(Variant::ARRAY, prefix + "shapes"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "navmesh", PROPERTY_HINT_RESOURCE_TYPE, "NavigationMesh"));
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, prefix + "navmesh_transform"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "preview", PROPERTY_HINT_RESOURCE_TYPE, "Texture",
				PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_EDITOR_HELPER));
	}
}
