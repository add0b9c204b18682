#ifndef ZARVO_NAVIGATION_POLYGON_H
#define ZARVO_NAVIGATION_POLYGON_H

// A walkable 2D region: shared vertices, convex polygons over them by index, and the
// outlines (outer boundaries and holes) from which the polygons can be generated.

#include "core/pool_arrays.h"
#include "core/resource.h"

class NavigationPolygon : public Resource {
	ZARVO_CLASS(NavigationPolygon, Resource);

	PoolVector2Array vertices;
	Vector<Vector<int>> polygons;
	Vector<PoolVector2Array> outlines;

protected:
	static void register_methods();

public:
	void set_vertices(const PoolVector2Array &p_vertices) { vertices = p_vertices; }
	PoolVector2Array get_vertices() const { return vertices; }
	void add_polygon(const PoolIntArray &p_polygon);
	int get_polygon_count() const { return polygons.size(); }
	PoolIntArray get_polygon(int p_idx) const;
	// The index list itself, for the navigation graph.
	const Vector<int> &polygon_indices(int p_idx) const { return polygons[p_idx]; }
	void clear_polygons() { polygons.clear(); }

	void add_outline(const PoolVector2Array &p_outline) { outlines.push_back(p_outline); }
	void add_outline_at_index(const PoolVector2Array &p_outline, int p_index);
	int get_outline_count() const { return outlines.size(); }
	void set_outline(int p_idx, const PoolVector2Array &p_outline);
	PoolVector2Array get_outline(int p_idx) const;
	void remove_outline(int p_idx);
	void clear_outlines() { outlines.clear(); }
	void make_polygons_from_outlines();

	void _set_polygons(const Array &p_array);
	Array _get_polygons() const;
	void _set_outlines(const Array &p_array);
	Array _get_outlines() const;
};

#endif // ZARVO_NAVIGATION_POLYGON_H
