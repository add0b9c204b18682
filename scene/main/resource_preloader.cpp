/*
 * Keeps a map from names to resources, so that a resource can be fetched by name while the map's
 * reference holds it. Adding never replaces an entry: a taken name gets a numbered variant, and
 * renaming goes through the same path. For storage the map is turned into a pair of parallel
 * arrays, names and resources, and rebuilt from that pair on load.
 */
#include "scene/main/resource_preloader.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/set.h"

void ResourcePreloader::_set_resources(const Array &p_data) {
	// Whatever follows, the old content is gone: a bad stored form loads as empty.
	resources.clear();

	ERR_FAIL_COND(p_data.size() != 2);
	const PoolStringArray names = p_data[0];
	const Array resdata = p_data[1];
	// Entry i of one array belongs to entry i of the other, so unequal lengths leave the map
	// empty.
	ERR_FAIL_COND(names.size() != resdata.size());

	PoolStringArray::Read read = names.read();
	for (int i = 0; i < resdata.size(); i++) {
		const Ref<Resource> resource = Ref<Resource>::from_variant(resdata[i]);
		// An entry that holds no resource is reported and dropped; the rest still load.
		ERR_CONTINUE(!resource.is_valid());
		// Written directly: a name stored twice keeps the later resource.
		resources[StringName(read[i])] = resource;
	}
}

Array ResourcePreloader::_get_resources() const {
	// Sorted as text, because the map's own key order is not alphabetical; equal content thus
	// gives equal arrays.
	Set<String> sorted;
	for (const Map<StringName, Ref<Resource>>::Element *e = resources.front(); e; e = e->next()) {
		sorted.insert(String(e->key()));
	}

	PoolStringArray names;
	Array resdata;
	for (const Set<String>::Element *e = sorted.front(); e; e = e->next()) {
		names.push_back(e->get());
		resdata.push_back(resources[StringName(e->get())]);
	}

	Array result;
	result.push_back(names);
	result.push_back(resdata);
	return result;
}

void ResourcePreloader::add_resource(const StringName &p_name, const Ref<Resource> &p_resource) {
	ERR_FAIL_COND(p_resource.is_null());
	if (!resources.has(p_name)) {
		resources[p_name] = p_resource;
		return;
	}
	// Candidates always grow from the requested name: "a", "a 2", "a 3", ...
	const String base = String(p_name);
	// With "a" and "a 2" held, adding "a" stores "a 3"; adding "a 2" stores "a 2 2".
	for (int64_t n = 2;; n++) {
		const StringName candidate = StringName(base + " " + String::from_int64(n));
		if (!resources.has(candidate)) {
			resources[candidate] = p_resource;
			return;
		}
	}
}

void ResourcePreloader::remove_resource(const StringName &p_name) {
	ERR_FAIL_COND(!resources.has(p_name));
	resources.erase(p_name);
}

void ResourcePreloader::rename_resource(const StringName &p_from_name, const StringName &p_to_name) {
	ERR_FAIL_COND(!resources.has(p_from_name));
	// This reference keeps the resource alive once its entry is erased. Erasing before adding lets
	// a rename to the same name keep it, where the reverse order would yield "a 2".
	const Ref<Resource> resource = resources[p_from_name];
	resources.erase(p_from_name);
	add_resource(p_to_name, resource);
}

bool ResourcePreloader::has_resource(const StringName &p_name) const {
	return resources.has(p_name);
}

Ref<Resource> ResourcePreloader::get_resource(const StringName &p_name) const {
	ERR_FAIL_COND_V(!resources.has(p_name), RES());
	return resources[p_name];
}

// Names come in the map's order, unlike the sorted stored form.
PoolStringArray ResourcePreloader::get_resource_list() const {
	PoolStringArray list;
	for (const Map<StringName, Ref<Resource>>::Element *e = resources.front(); e; e = e->next()) {
		list.push_back(String(e->key()));
	}
	return list;
}

void ResourcePreloader::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_set_resources", &ResourcePreloader::_set_resources);
	ClassDB::bind_method("_get_resources", &ResourcePreloader::_get_resources);
	ClassDB::bind_method("add_resource", &ResourcePreloader::add_resource);
	ClassDB::bind_method("remove_resource", &ResourcePreloader::remove_resource);
	ClassDB::bind_method("rename_resource", &ResourcePreloader::rename_resource);
	ClassDB::bind_method("has_resource", &ResourcePreloader::has_resource);
	ClassDB::bind_method("get_resource", &ResourcePreloader::get_resource);
	ClassDB::bind_method("get_resource_list", &ResourcePreloader::get_resource_list);

	// The accessors are given by the names bound above.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::ARRAY, "resources", PROPERTY_HINT_NONE, String(),
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_resources", "_get_resources");
}
