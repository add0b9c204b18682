#ifndef ZARVO_RESOURCE_H
#define ZARVO_RESOURCE_H

// The base of every shareable, file-backed object, and the process-wide cache that maps
// a resource path to the live resource loaded from (or saved to) it.
//
// The cache holds no reference: a resource is in it exactly while it has a non-empty
// path, and leaves it when the path changes or the resource is destroyed. One
// reader-writer lock guards the cache and the loader's list of resources loaded through a
// translation remap; it is never held while a format plug-in runs.

#include "core/intrusive_list.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/mutex.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/ustring.h"

class Node;

class Resource : public Reference {
	ZARVO_CLASS(Resource, Reference);

	friend class ResourceLoader;
	friend class LoadedResourceCache;

	Set<ObjectID> owners;
	bool _has_owner(ObjectID p_id) const;
	bool _has_owners() const;
	String name;
	String path_cache;
	int32_t subindex = 0;
	bool local_to_scene = false;
	// The scene root a local copy was made for (a Node; held as its base so that this
	// layer needs no scene header). Not owned.
	Object *local_scene = nullptr;
	// Membership in the loader's list of translation-remapped resources.
	IntrusiveList<Resource> remap_link;

protected:
	static void register_methods();

	// The script-facing forms of the virtual operations that take arguments scripts
	// cannot pass.
	void _set_path_bind(const String &p_path) { set_path(p_path, false); }
	void _take_over_path(const String &p_path) { set_path(p_path, true); }
	Ref<Resource> _duplicate_bind(bool p_subresources) const { return duplicate(p_subresources); }
	Object *_get_local_scene_bind() const { return local_scene; }

public:
	// A property usage bit: the value, a sub-resource, is copied by duplicate even when
	// sub-resources are otherwise shared.
	enum {
		PROPERTY_USAGE_COPY_ON_DUPLICATE = 1 << 21,
	};

	// Resource classes without an extension of their own are stored as "res" files.
	static void register_base_extension();

	// For the loader of a file that it may not trust with code (see
	// ResourceLoader::may_set_from_untrusted): drops every script this resource would give the
	// objects it makes later (a scene's nodes) that the check refuses. A resource that
	// makes no objects has nothing to drop.
	virtual void drop_refused_scripts(const String & /*p_file*/, const Set<ObjectID> & /*p_made_by_file*/) {}

	// The default file extension for saving this kind of resource.
	virtual String base_extension() const { return "res"; }
	virtual bool allows_builtin_script() const { return true; }
	// Run at the end of every successful path change.
	virtual void path_changed_hook() {}
	// Called by a loader on the loading thread just before the resource enters the cache,
	// where every thread that loads its path takes it: a resource that builds some state
	// when first asked, and tells its listeners of it, builds it here, so that the threads
	// that share it never meet that first build (and its listeners' calls) at once.
	virtual void prepare_to_share() {}
	virtual bool editor_can_reload() const { return true; }
	// Reads the stored properties again from the resource's file; only whole files under
	// "res://" are reloaded. The object keeps its identity, path and cache entry.
	virtual void reload_from_disk();
	// The path setter with cache bookkeeping. Without take-over, a path that another live
	// resource holds is refused and this resource keeps its old path; with take-over the
	// other resource loses the cache entry (and its name).
	virtual void set_path(const String &p_path, bool p_take_over = false);
	// A new resource of the same class with the stored properties copied; arrays and
	// dictionaries are copied, sub-resources are copied only with p_subresources (or when
	// their property asks for it).
	virtual Ref<Resource> duplicate(bool p_subresources = false) const;
	// Run on a local copy after a scene that uses it was instanced.
	virtual void setup_local_to_scene();
	// The handle of the server-side object behind the resource; the empty handle for a
	// resource that has none.
	virtual RID get_rid() const;

	// The same operation under the name texture classes know it by.
	void reload_from_file() { reload_from_disk(); }

	void take_over_path(const String &p_path) { set_path(p_path, true); }
	String get_path() const { return path_cache; }

	void set_name(const String &p_name);
	String get_name() const { return name; }

	void set_subindex(int p_index) { subindex = p_index; }
	int get_subindex() const { return subindex; }

	void set_local_to_scene(bool p_enable) { local_to_scene = p_enable; }
	bool is_local_to_scene() const { return local_to_scene; }
	// Marks the resource as belonging to the scene whose root this is (a Node), in place.
	void set_local_scene(Object *p_scene) { local_scene = p_scene; }
	// The scene root as a Node; instantiated where Node is known.
	template <class T = Node>
	T *get_local_scene() const {
		return Object::cast_to<T>(local_scene);
	}

	// A copy made for one instance of a scene: sub-resources marked local to scene are
	// copied (each once per remap cache), everything else is shared.
	// p_for_scene is the scene root (a Node).
	Ref<Resource> duplicate_for_local_scene(Object *p_for_scene, Map<Ref<Resource>, Ref<Resource>> &p_remap_cache);

	// Emits "changed".
	void emit_changed();
	// Calls "resource_changed" on every owner, in ascending id order.
	void notify_change_to_owners();
	// The objects told of changes; adding a present one or removing a missing one does
	// nothing.
	void add_owner(Object *p_owner);
	void remove_owner(Object *p_owner);
	// A copy: nodes on other threads may add or remove themselves meanwhile.
	Set<ObjectID> get_owners() const;

	// Links or unlinks this resource in the loader's list of translation-remapped
	// resources, under the cache write lock.
	void mark_translation_remapped(bool p_remapped);
	bool is_translation_remapped() const { return remap_link.in_list(); }

	Resource();
	~Resource() override;
};

typedef Ref<Resource> RES;

// The map from resource path to the live resource registered under it. Entries are raw
// pointers: a caller that keeps a resource wraps it in a Ref, and a Ref that comes out
// null (the count already reached 0 on another thread) means "not cached".
class LoadedResourceCache {
	friend class Resource;
	friend class ResourceLoader;

	static RWLock &_get_lock();

public:
	static bool has(const String &p_path);
	static Resource *get(const String &p_path);
	// A handle to the cached resource, taken under the lock; empty when the path is not
	// cached or its resource is being destroyed.
	static Ref<Resource> get_ref(const String &p_path);
	static int cached_count();
	// Appends a handle to every cached resource (an empty handle for one being destroyed).
	static void list_cached(List<Ref<Resource>> *p_resources);
	// At engine shutdown: reports the resources still cached (each one by name with
	// verbose output) and forgets them.
	static void clear();
};

#endif // ZARVO_RESOURCE_H
