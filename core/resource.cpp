#include "core/resource.h"

#include <mutex>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/io/resource_loader.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/script_language.h"
#include "core/vector.h"

namespace {

// Path to the resource registered under it. Raw pointers: the cache owns nothing.
HashMap<String, Resource *> &resource_cache() {
	static HashMap<String, Resource *> cache;
	return cache;
}

// The owner sets of every resource: nodes made on loading threads that share a resource
// (the shape of a level instanced on several threads) add and remove themselves at once.
std::mutex owners_mutex;

// Takes one more count on a resource that something else already owns, never the
// first-owner count: a handle made here and dropped again must not delete a resource
// whose owner has not taken it yet. A count already at 0 gives an empty handle. For a
// cached resource the caller holds the cache lock, so the resource's destructor (which
// erases its entry under the write lock) has not yet run past that point and the object
// is still readable.
Ref<Resource> take_ref(Resource *p_resource) {
	return Ref<Resource>::from_variant(Variant(RefPtr::share(p_resource)));
}

// The resources whose copies the calling thread is building, innermost first, one frame
// on the stack of each duplicate call. A sub-resource that is among them refers back to
// a resource that contains it: copying it again would never end.
struct CopyFrame {
	const Resource *resource;
	const CopyFrame *outer;
};
thread_local const CopyFrame *copies_in_progress = nullptr;

class CopyScope {
	CopyFrame frame;

public:
	explicit CopyScope(const Resource *p_resource) :
			frame{ p_resource, copies_in_progress } { copies_in_progress = &frame; }
	~CopyScope() { copies_in_progress = frame.outer; }
	CopyScope(const CopyScope &) = delete;
	CopyScope &operator=(const CopyScope &) = delete;
};

bool is_being_copied(const Resource *p_resource) {
	for (const CopyFrame *f = copies_in_progress; f; f = f->outer) {
		if (f->resource == p_resource) {
			return true;
		}
	}
	return false;
}

} // namespace

// ---- LoadedResourceCache ----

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

Ref<Resource> LoadedResourceCache::get_ref(const String &p_path) {
	RWLockRead read(_get_lock());
	Resource *const *entry = resource_cache().getptr(p_path);
	return entry ? take_ref(*entry) : Ref<Resource>();
}

int LoadedResourceCache::cached_count() {
	RWLockRead read(_get_lock());
	return resource_cache().size();
}

void LoadedResourceCache::list_cached(List<Ref<Resource>> *p_resources) {
	RWLockRead read(_get_lock());
	const HashMap<String, Resource *> &cache = resource_cache();
	for (const String *key = cache.next(nullptr); key; key = cache.next(key)) {
		p_resources->push_back(take_ref(cache.get(*key)));
	}
}

void LoadedResourceCache::clear() {
	// The report and the listing wait until the lock is released: error and print
	// handlers may look at the cache.
	bool still_in_use = false;
	List<String> in_use;
	{
		RWLockWrite write(_get_lock());
		HashMap<String, Resource *> &cache = resource_cache();
		still_in_use = cache.size() > 0;
		if (still_in_use && OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
			for (const String *key = cache.next(nullptr); key; key = cache.next(key)) {
				in_use.push_back(vformat("Resource still in use: %s (%s)", *key, cache.get(*key)->get_class()));
			}
		}
		cache.clear();
	}
	if (still_in_use) {
		ERR_PRINT("Resources still in use at exit (run with --verbose for details).");
		for (List<String>::Element *E = in_use.front(); E; E = E->next()) {
			output_line(E->get());
		}
	}
}

// ---- Resource ----

void Resource::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_path", &Resource::_set_path_bind);
	ClassDB::bind_method("take_over_path", &Resource::_take_over_path);
	ClassDB::bind_method("get_path", &Resource::get_path);
	ClassDB::bind_method("set_name", &Resource::set_name);
	ClassDB::bind_method("get_name", &Resource::get_name);
	ClassDB::bind_method("get_rid", &Resource::get_rid);
	ClassDB::bind_method("set_local_to_scene", &Resource::set_local_to_scene);
	ClassDB::bind_method("is_local_to_scene", &Resource::is_local_to_scene);
	ClassDB::bind_method("get_local_scene", &Resource::_get_local_scene_bind);
	ClassDB::bind_method("setup_local_to_scene", &Resource::setup_local_to_scene);
	ClassDB::bind_method("emit_changed", &Resource::emit_changed);
	ClassDB::bind_method("duplicate", &Resource::_duplicate_bind, false);

	ClassDB::add_signal(cls, MethodSignature("changed"));

	ClassDB::add_property_group(cls, "Resource", "resource_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "resource_local_to_scene"), "set_local_to_scene",
			"is_local_to_scene");
	// Editor only: a file never stores the path it is stored under.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "resource_path", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_EDITOR),
			"set_path", "get_path");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "resource_name"), "set_name", "get_name");

	ClassDB::add_virtual_method(cls, MethodSignature("_setup_local_to_scene"));
}

void Resource::register_base_extension() {
	ClassDB::register_resource_extension(StringName("res"), StringName("Resource"));
}

void Resource::set_path(const String &p_path, bool p_take_over) {
	if (path_cache == p_path) {
		return;
	}

	bool exists = false;
	{
		// One write lock for the clash test and both cache changes, so that no other
		// thread can slip a resource in between them.
		RWLockWrite write(LoadedResourceCache::_get_lock());
		HashMap<String, Resource *> &cache = resource_cache();

		if (!p_path.empty()) {
			Resource **entry = cache.getptr(p_path);
			// A resource whose count reached 0 is being destroyed and cannot be loaded
			// again; its place is free.
			Resource *other = (entry && *entry != this && (*entry)->get_reference_count() > 0) ? *entry : nullptr;
			if (other) {
				if (p_take_over) {
					// The other resource keeps its path text but is no longer the entry.
					other->name = String();
				} else {
					// Refused before anything changed: this resource keeps its old path
					// and its place in the cache.
					exists = true;
				}
			}
		}

		if (!exists) {
			if (!path_cache.empty()) {
				Resource **old_entry = cache.getptr(path_cache);
				if (old_entry && *old_entry == this) {
					cache.erase(path_cache);
				}
			}
			path_cache = p_path;
			if (!path_cache.empty()) {
				cache[path_cache] = this;
			}
		}
	}
	// Reported once the lock is released: error handlers may look at the cache.
	ERR_FAIL_COND(exists);

	path_changed_hook();
}

void Resource::set_name(const String &p_name) {
	name = p_name;
}

RID Resource::get_rid() const {
	return RID();
}

void Resource::emit_changed() {
	// The shared name while the core names exist; interned here only outside them.
	if (const CoreNameTable *core = CoreNameTable::get_singleton()) {
		emit_signal(core->changed);
	} else {
		emit_signal(StringName("changed"));
	}
}

void Resource::add_owner(Object *p_owner) {
	ERR_FAIL_NULL(p_owner);
	std::lock_guard<std::mutex> lock(owners_mutex);
	owners.insert(p_owner->get_instance_id());
}

void Resource::remove_owner(Object *p_owner) {
	ERR_FAIL_NULL(p_owner);
	std::lock_guard<std::mutex> lock(owners_mutex);
	owners.erase(p_owner->get_instance_id());
}

Set<ObjectID> Resource::get_owners() const {
	std::lock_guard<std::mutex> lock(owners_mutex);
	return owners;
}

bool Resource::_has_owners() const {
	std::lock_guard<std::mutex> lock(owners_mutex);
	return !owners.empty();
}

bool Resource::_has_owner(ObjectID p_id) const {
	std::lock_guard<std::mutex> lock(owners_mutex);
	return owners.has(p_id);
}

void Resource::notify_change_to_owners() {
	// An owner may react by dropping the last other handle to this resource: it must
	// outlive the walk.
	const Ref<Resource> keep_alive = take_ref(this);
	// Walk a copy: an owner that reacts by removing itself (or another owner) would free
	// the set element the walk stands on.
	const Set<ObjectID> ids = get_owners();
	for (const Set<ObjectID>::Element *E = ids.front(); E; E = E->next()) {
		// One that was removed by an earlier owner's reaction no longer listens.
		if (!_has_owner(E->get())) {
			continue;
		}
		Object *obj = ObjectDB::get_instance(E->get());
		ERR_CONTINUE(!obj);
		obj->call(StringName("resource_changed"), Variant(RefPtr::share(this)));
	}
}

// The new, empty resource of this one's class, or null when the class cannot make one.
static Ref<Resource> instance_same_class(const Resource *p_resource) {
	Object *created = ClassDB::instance(StringName(p_resource->get_class()));
	Resource *res = Object::cast_to<Resource>(created);
	if (!res) {
		if (created) {
			free_object(created);
		}
		return Ref<Resource>();
	}
	return Ref<Resource>(res);
}

Ref<Resource> Resource::duplicate(bool p_subresources) const {
	Ref<Resource> r = instance_same_class(this);
	ERR_FAIL_COND_V(r.is_null(), Ref<Resource>());
	CopyScope scope(this);

	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		const PropertyInfo &prop = E->get();
		if (!(prop.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		const StringName pname(prop.name);
		Variant value = get(pname);
		const Variant::Type type = value.get_type();

		if (type == Variant::DICTIONARY || type == Variant::ARRAY) {
			r->set(pname, value.duplicate(p_subresources));
		} else if (type == Variant::OBJECT && (p_subresources || (prop.usage & PROPERTY_USAGE_COPY_ON_DUPLICATE))) {
			Ref<Resource> sub = Ref<Resource>::from_variant(value);
			if (sub.is_valid()) {
				const bool refers_back = is_being_copied(sub.ptr());
				ERR_CONTINUE_MSG(refers_back, "The sub-resource \"" + String(pname) +
								"\" leads back to a resource that is being copied; it is left out of the copy.");
				r->set(pname, sub->duplicate(p_subresources));
			}
			// A null or non-resource object is left at the new resource's default.
		} else {
			r->set(pname, value);
		}
	}
	return r;
}

Ref<Resource> Resource::duplicate_for_local_scene(Object *p_for_scene, Map<Ref<Resource>, Ref<Resource>> &p_remap_cache) {
	Ref<Resource> r = instance_same_class(this);
	ERR_FAIL_COND_V(r.is_null(), Ref<Resource>());

	r->local_scene = p_for_scene;
	CopyScope scope(this);

	List<PropertyInfo> plist;
	get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		const PropertyInfo &prop = E->get();
		if (!(prop.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		const StringName pname(prop.name);
		Variant value = get(pname);
		if (value.get_type() == Variant::OBJECT) {
			Ref<Resource> sub = Ref<Resource>::from_variant(value);
			if (sub.is_valid() && sub->is_local_to_scene()) {
				Map<Ref<Resource>, Ref<Resource>>::Element *known = p_remap_cache.find(sub);
				if (known) {
					value = Variant(known->get());
				} else {
					const bool refers_back = is_being_copied(sub.ptr());
					ERR_CONTINUE_MSG(refers_back, "The sub-resource \"" + String(pname) +
								"\" leads back to a resource that is being copied; it is left out of the copy.");
					Ref<Resource> copy = sub->duplicate_for_local_scene(p_for_scene, p_remap_cache);
					p_remap_cache[sub] = copy;
					value = Variant(copy);
				}
			}
		}
		r->set(pname, value);
	}
	return r;
}

void Resource::setup_local_to_scene() {
	if (get_script_instance()) {
		get_script_instance()->call(StringName("_setup_local_to_scene"));
	}
}

void Resource::reload_from_disk() {
	const String path = get_path();
	if (!path.begins_with("res://") || path.find("::") != -1) {
		return;
	}

	Ref<Resource> fresh = ResourceLoader::load(ResourceLoader::_path_remap(path), get_class(), true);
	if (fresh.is_null()) {
		return;
	}

	List<PropertyInfo> plist;
	fresh->get_property_list(&plist);
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		const PropertyInfo &prop = E->get();
		if (!(prop.usage & PROPERTY_USAGE_STORAGE) || prop.name == "resource_path") {
			continue;
		}
		const StringName pname(prop.name);
		set(pname, fresh->get(pname));
	}
}

void Resource::mark_translation_remapped(bool p_remapped) {
	if (remap_link.in_list() == p_remapped) {
		return;
	}
	RWLockWrite write(LoadedResourceCache::_get_lock());
	if (p_remapped) {
		ResourceLoader::remapped_list.add(&remap_link);
	} else {
		ResourceLoader::remapped_list.remove(&remap_link);
	}
}

Resource::Resource() :
		remap_link(this) {
	// A loaded resource is shared by everything that loads its path, on any thread: the
	// nodes of levels instanced on loading threads connect to it at once.
	set_signals_shared();
}

Resource::~Resource() {
	if (!path_cache.empty() || remap_link.in_list()) {
		RWLockWrite write(LoadedResourceCache::_get_lock());
		if (!path_cache.empty()) {
			// Only this resource's own entry: after a take-over the path names another
			// resource, which must stay findable.
			Resource **entry = resource_cache().getptr(path_cache);
			if (entry && *entry == this) {
				resource_cache().erase(path_cache);
			}
		}
		if (remap_link.in_list()) {
			ResourceLoader::remapped_list.remove(&remap_link);
		}
	}
	if (_has_owners()) {
		WARN_PRINT("Resource is still owned.");
	}
}
