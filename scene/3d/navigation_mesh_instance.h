#ifndef ZARVO_NAVIGATION_MESH_INSTANCE_H
#define ZARVO_NAVIGATION_MESH_INSTANCE_H

// Places a navigation mesh into the graph of the nearest Navigation up its chain of
// spatial parents: registered while inside the tree, enabled and holding a mesh, moved
// with the node's transform relative to that Navigation, removed on leaving the tree.

#include "scene/3d/spatial.h"
#include "scene/resources/navigation_mesh.h"

class Navigation;

class NavigationMeshInstance : public Spatial {
	ZARVO_CLASS(NavigationMeshInstance, Spatial);

	bool enabled = true;
	// The id Navigation::navmesh_add gave; -1 while not registered.
	int nav_id = -1;
	// Found on entering the tree; not owned, and null outside it.
	Navigation *navigation = nullptr;
	Ref<NavigationMesh> navmesh;

	// The node itself or the nearest Spatial ancestor that is a Navigation; a parent
	// that is not a Spatial ends the search.
	Navigation *_find_navigation() const;
	void _register();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_navigation_mesh(const Ref<NavigationMesh> &p_navmesh);
	Ref<NavigationMesh> get_navigation_mesh() const { return navmesh; }
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }

	// The id of the current registration, -1 when none.
	int get_registration_id() const { return nav_id; }

	String get_configuration_warning() const override;

	NavigationMeshInstance();
	~NavigationMeshInstance() override;
};

#endif // ZARVO_NAVIGATION_MESH_INSTANCE_H
