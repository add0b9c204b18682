/*
 * Fills the hull's vertex ring and carries out queued removals of faces and edges.
 * purge_deleted_edges reads the visible flag through each edge's face pointer, so it must run
 * before purge_deleted_triangles frees those faces.
 */
#include "support/vhacd/hull_topology.h"

namespace VHACD {

TMMesh::~TMMesh() {
	faces.clear();
	edges.clear();
	vertices.clear();
}

bool IncrementalHull::add_points(const Vec3d *p_points, size_t p_count) {
	if (!p_points) {
		return false;
	}
	for (size_t i = 0; i < p_count; i++) {
		HullVertex v;
		v.position = p_points[i];
		v.index = int32_t(i);
		mesh.vertices.add(v);
	}
	return true;
}

bool IncrementalHull::purge_deleted_triangles() {
	for (FaceElement *f : faces_to_delete) {
		if (f) {
			mesh.faces.remove(f);
		}
	}
	faces_to_delete.clear();
	return true;
}

bool IncrementalHull::purge_deleted_edges() {
	for (EdgeElement *e : edges_to_update) {
		HullEdge &edge = e->data;
		if (edge.new_face) {
			if (edge.faces[0]->data.visible) {
				edge.faces[0] = edge.new_face;
			} else {
				edge.faces[1] = edge.new_face;
			}
			// With this cleared, an edge queued twice is not patched again on its other side.
			edge.new_face = nullptr;
		}
	}
	for (EdgeElement *e : edges_to_delete) {
		if (e) {
			mesh.edges.remove(e);
		}
	}
	edges_to_delete.clear();
	edges_to_update.clear();
	return true;
}

} // namespace VHACD
