#include "core/resource.h"

#include "core/class_db.h"
#include "core/hash_map.h"

// Interim bodies: the path is stored without cache bookkeeping until the cache exists.

static HashMap<String, Resource *> &resource_cache() {
	static HashMap<String, Resource *> cache;
	return cache;
}

RWLock &LoadedResourceCache::_get_lock() {
	static RWLock lock;
	return lock;
}

bool LoadedResourceCache::has(const String &p_path) {
	RWLockRead read(_get_lock());
	return resource_cache().has(p_path);
}

Resource *LoadedResourceCache::get(const String &p_path) {
	RWLockRead read(_get_lock());
	Resource *const *entry = resource_cache().getptr(p_path);
	return entry ? *entry : nullptr;
}

int LoadedResourceCache::cached_count() {
	RWLockRead read(_get_lock());
	return int(resource_cache().size());
}

void LoadedResourceCache::list_cached(List<Ref<Resource>> *p_resources) {
	(void)p_resources;
}

void LoadedResourceCache::clear() {
}

bool Resource::_is_storage(const PropertyInfo &p_property) {
	return (p_property.usage & PROPERTY_USAGE_STORAGE) != 0;
}

void Resource::register_methods() {
}

void Resource::register_base_extension() {
	ClassDB::register_resource_extension(StringName("res"), StringName("Resource"));
}

void Resource::reload_from_disk() {
}

void Resource::set_path(const String &p_path, bool p_take_over) {
	(void)p_take_over;
	path_cache = p_path;
}

Ref<Resource> Resource::duplicate(bool p_subresources) const {
	(void)p_subresources;
	return Ref<Resource>();
}

void Resource::setup_local_to_scene() {
}

RID Resource::get_rid() const {
	return RID();
}

void Resource::set_name(const String &p_name) {
	name = p_name;
}

Ref<Resource> Resource::duplicate_for_local_scene(Node *p_for_scene, Map<Ref<Resource>, Ref<Resource>> &p_remap_cache) {
	(void)p_for_scene;
	(void)p_remap_cache;
	return Ref<Resource>();
}

void Resource::emit_changed() {
}

void Resource::notify_change_to_owners() {
}

void Resource::add_owner(Object *p_owner) {
	(void)p_owner;
}

void Resource::remove_owner(Object *p_owner) {
	(void)p_owner;
}

void Resource::mark_translation_remapped(bool p_remapped) {
	(void)p_remapped;
}

Resource::Resource() :
		remap_link(this) {
}

Resource::~Resource() {
}
