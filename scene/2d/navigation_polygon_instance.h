#ifndef ZARVO_NAVIGATION_POLYGON_INSTANCE_H
#define ZARVO_NAVIGATION_POLYGON_INSTANCE_H

// Places one navigation polygon into the graph of the nearest Navigation2D reached
// through Node2D parents, under this node's transform relative to it, while the node is
// in the tree, enabled and holding a polygon.

#include "scene/2d/navigation_polygon.h"
#include "scene/2d/node_2d.h"

class Navigation2D;

class NavigationPolygonInstance : public Node2D {
	ZARVO_CLASS(NavigationPolygonInstance, Node2D);

	bool enabled = true;
	int nav_id = -1;
	// Held by id: a navigation freed first is then found missing, never touched.
	ObjectID navigation_id = 0;
	Ref<NavigationPolygon> navpoly;

	Navigation2D *navigation() const;
	Navigation2D *find_navigation() const;
	void register_polygon(Navigation2D *p_navigation);
	void unregister_polygon();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_navigation_polygon(const Ref<NavigationPolygon> &p_navpoly);
	Ref<NavigationPolygon> get_navigation_polygon() const { return navpoly; }
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void _navpoly_changed() {}

	int get_registration_id() const { return nav_id; }
	String get_configuration_warning() const override;

	NavigationPolygonInstance();
};

#endif // ZARVO_NAVIGATION_POLYGON_INSTANCE_H
