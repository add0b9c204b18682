#ifndef ZARVO_RESOURCE_PRELOADER_H
#define ZARVO_RESOURCE_PRELOADER_H

// A node that holds named references to resources, so that they load with the scene that
// contains it and live as long as it does. Its whole content is saved through the one
// property "resources", as the sorted names and the resources at the same indices.

#include "core/map.h"
#include "core/resource.h"
#include "scene/main/node.h"

class ResourcePreloader : public Node {
	ZARVO_CLASS(ResourcePreloader, Node);

	// Ordered by interned-name identity: lookups never compare text. Every value is valid.
	Map<StringName, Ref<Resource>> resources;

protected:
	static void register_methods();

public:
	// The stored form: [PoolStringArray of names sorted by text, Array of the resources].
	void _set_resources(const Array &p_data);
	Array _get_resources() const;

	// A name already in use gets " 2", " 3", ... appended to the requested name.
	void add_resource(const StringName &p_name, const Ref<Resource> &p_resource);
	void remove_resource(const StringName &p_name);
	void rename_resource(const StringName &p_from_name, const StringName &p_to_name);
	bool has_resource(const StringName &p_name) const;
	Ref<Resource> get_resource(const StringName &p_name) const;
	// In the map's own order, which is not text order.
	PoolStringArray get_resource_list() const;

	ResourcePreloader() = default;
};

#endif // ZARVO_RESOURCE_PRELOADER_H
