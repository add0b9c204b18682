// Rebuilding every hull within the vertex budget: hull vertices are optionally snapped
// onto the input surface, crowded ones dropped, and the incremental hull adds the points
// back one at a time, always the one that adds the most volume.

#include "support/vhacd/vhacd.h"

#include "support/vhacd/hull_topology.h"
#include "support/vhacd/raycast_mesh.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace VHACD {

namespace {

// Rebuilds each hull by growing a closed triangle mesh from a first triangle. simplify_hulls
// prepares the candidate points and hands them to HullBuilder, which works directly on the linked
// mesh inside an IncrementalHull; the result is then copied back over the old hull. The vertex
// list is circular, and its processed elements form one run that ends just before the list head,
// which is where the next point goes in. Planar input is closed with a helper point carrying this
// index, and finish_flat removes it again.
const int32_t AUXILIARY_INDEX = 2147483647;

// (c0 - p) . ((c1 - p) x (c2 - p)); below -1e-15 the face is visible from p.
double face_volume(const HullFace &p_face, const Vec3d &p_point) {
	// The result is six times the signed volume of the tetrahedron from the point to the face. For
	// the face (0,0,0), (1,0,0), (0,1,0) and the point (0,0,1) it is -1, so a point sees the faces
	// that wind counter-clockwise towards it.
	const Vec3d c0 = p_face.vertices[0]->data.position - p_point;
	const Vec3d c1 = p_face.vertices[1]->data.position - p_point;
	const Vec3d c2 = p_face.vertices[2]->data.position - p_point;
	return c0.dot(c1.cross(c2));
}

// Swaps the payload and leaves the list links, the flags and the cached edge where they are. Faces
// point at elements, so both elements must still be unprocessed, or existing faces would change
// shape.
void swap_points(VertexElement *p_a, VertexElement *p_b) {
	std::swap(p_a->data.position, p_b->data.position);
	std::swap(p_a->data.index, p_b->data.index);
}

class HullBuilder {
	IncrementalHull &hull;
	TMMesh &mesh;
	// Set when the points span no volume; process then ends with a two-sided flat mesh.
	bool flat = false;
	Vec3d flat_normal;

	EdgeElement *make_edge(VertexElement *p_a, VertexElement *p_b) {
		HullEdge e;
		e.vertices[0] = p_a;
		e.vertices[1] = p_b;
		return mesh.edges.add(e);
	}
	FaceElement *make_face(VertexElement *p_a, VertexElement *p_b, VertexElement *p_c, EdgeElement *p_e0, EdgeElement *p_e1, EdgeElement *p_e2) {
		HullFace f;
		f.vertices[0] = p_a;
		f.vertices[1] = p_b;
		f.vertices[2] = p_c;
		f.edges[0] = p_e0;
		f.edges[1] = p_e1;
		f.edges[2] = p_e2;
		return mesh.faces.add(f);
	}
	// Fills the first free side of the edge. An edge that already has two faces is left as it is.
	static void link_face(EdgeElement *p_edge, FaceElement *p_face) {
		if (!p_edge->data.faces[0]) {
			p_edge->data.faces[0] = p_face;
		} else if (!p_edge->data.faces[1]) {
			p_edge->data.faces[1] = p_face;
		}
	}
	// The edge from p_vertex to the point being added, made once per added point.
	EdgeElement *side_edge(VertexElement *p_vertex, VertexElement *p_apex) {
		// Two neighbouring cone faces share this edge, so the first one to ask makes it and the
		// second one finds it cached on the vertex. add_head clears the cache after each point.
		if (!p_vertex->data.edge) {
			p_vertex->data.edge = make_edge(p_vertex, p_apex);
		}
		return p_vertex->data.edge;
	}

	bool build_first_solid();
	// False when adding stops.
	bool add_head(size_t &r_added, size_t p_budget, double p_min_volume);
	bool mesh_is_sound() const;
	void finish_flat();

public:
	explicit HullBuilder(IncrementalHull &p_hull) :
			hull(p_hull), mesh(p_hull.mesh) {}
	void process(size_t p_budget, double p_min_volume);
};

// Builds a closed, zero-thickness solid: one triangle with two faces of opposite winding over the
// same three edges. Every edge therefore has two faces from the start, and add_head needs no
// special case for its first point. It needs at least four points, so that the element after c is
// not a again.
bool HullBuilder::build_first_solid() {
	VertexElement *head = mesh.vertices.get_head();
	VertexElement *a = head;
	while (true) {
		// Looks for three consecutive points whose cross product is not exactly zero. There is no
		// tolerance in this test.
		const Vec3d n = (a->next->data.position - a->data.position).cross(a->next->next->data.position - a->data.position);
		if (n.x != 0.0 || n.y != 0.0 || n.z != 0.0) {
			break;
		}
		a = a->next;
		if (a == head) {
			return false; // all points collinear
		}
	}
	VertexElement *b = a->next;
	VertexElement *c = b->next;
	a->data.processed = b->data.processed = c->data.processed = true;
	EdgeElement *ab = make_edge(a, b);
	EdgeElement *bc = make_edge(b, c);
	EdgeElement *ca = make_edge(c, a);
	FaceElement *f0 = make_face(a, b, c, ab, bc, ca);
	FaceElement *f1 = make_face(c, b, a, ab, bc, ca);
	for (EdgeElement *e : { ab, bc, ca }) {
		e->data.faces[0] = f0;
		e->data.faces[1] = f1;
	}
	VertexElement *d = c->next;
	// A point in the plane of the triangle sees neither face, so one off the plane is brought next
	// to c.
	if (std::fabs(face_volume(f0->data, d->data.position)) < 1e-15) {
		VertexElement *found = nullptr;
		// The list is circular, so this also reaches the points that the collinearity search
		// skipped before a.
		for (VertexElement *v = d->next; v != a; v = v->next) {
			if (!v->data.processed && std::fabs(face_volume(f0->data, v->data.position)) >= 1e-15) {
				found = v;
				break;
			}
		}
		if (found) {
			swap_points(found, d);
		} else {
			// Planar input: a point off the plane closes the solid; it is taken out
			// again at the end.
			Vec3d mean;
			VertexElement *v = mesh.vertices.get_head();
			for (size_t i = 0; i < mesh.vertices.size(); i++, v = v->next) {
				mean = mean + v->data.position;
			}
			mean = mean * (1.0 / double(mesh.vertices.size()));
			const Vec3d n = (b->data.position - a->data.position).cross(c->data.position - a->data.position);
			flat_normal = n * (1.0 / std::sqrt(n.dot(n)));
			HullVertex aux;
			// The helper stands one unit off the plane, above the mean of all points.
			aux.position = mean + flat_normal;
			aux.index = AUXILIARY_INDEX;
			// The list inserts after its head.
			mesh.vertices.set_head(c);
			mesh.vertices.add(aux);
			flat = true;
		}
	}
	// The head is now the first unprocessed element, where process and add_head expect it.
	mesh.vertices.set_head(c->next);
	return true;
}

// Adds the unprocessed point that gains the most volume: the faces it sees are removed and a cone
// of new faces joins their outline to it. Returns true also when the chosen point is discarded,
// since the search can go on without it.
bool HullBuilder::add_head(size_t &r_added, size_t p_budget, double p_min_volume) {
	if (r_added >= p_budget) {
		return false;
	}
	// Until five points are in, any positive gain is accepted, so that a small hull still gets a
	// basic shape.
	const double threshold = r_added >= 5 ? p_min_volume : 0.0;
	VertexElement *head = mesh.vertices.get_head();
	VertexElement *chosen = nullptr;
	double best = threshold;
	VertexElement *v = head;
	for (size_t i = 0; i < mesh.vertices.size(); i++, v = v->next) {
		if (v->data.processed) {
			continue;
		}
		// Sums six-fold tetrahedron volumes over the faces this point sees. A point inside the
		// hull sees none and stays at 0.
		double visible = 0.0;
		FaceElement *f = mesh.faces.get_head();
		for (size_t n = 0; n < mesh.faces.size(); n++, f = f->next) {
			const double volume = face_volume(f->data, v->data.position);
			if (volume < -1e-15) {
				visible += std::fabs(volume);
			}
		}
		if (visible > best) {
			best = visible;
			chosen = v;
		}
	}
	if (!chosen) {
		return false;
	}
	// Moving the chosen point to the head keeps the processed elements in one unbroken run, which
	// the clean-up below walks backwards.
	swap_points(chosen, head);
	head->data.processed = true;

	const Vec3d &point = head->data.position;
	size_t visible_count = 0;
	FaceElement *f = mesh.faces.get_head();
	for (size_t n = 0; n < mesh.faces.size(); n++, f = f->next) {
		if (face_volume(f->data, point) < -1e-15) {
			f->data.visible = true;
			hull.faces_to_delete.push_back(f);
			visible_count++;
		}
	}
	// No point can see all faces of a closed solid, so this is a rounding failure. The marks are
	// undone and the point is discarded below.
	if (visible_count == mesh.faces.size()) {
		f = mesh.faces.get_head();
		for (size_t n = 0; n < mesh.faces.size(); n++, f = f->next) {
			f->data.visible = false;
		}
		visible_count = 0;
	}
	if (visible_count == 0) {
		// The queue has to be emptied, or the next purge would delete faces that are still in use.
		hull.faces_to_delete.clear();
		mesh.vertices.remove(head);
		return true;
	}

	// The existing edges, before any cone edge is made.
	std::vector<EdgeElement *> edges;
	edges.reserve(mesh.edges.size());
	EdgeElement *e = mesh.edges.get_head();
	for (size_t n = 0; n < mesh.edges.size(); n++, e = e->next) {
		edges.push_back(e);
	}
	for (EdgeElement *edge : edges) {
		HullEdge &ed = edge->data;
		// Both sides can be read without a null check: build_first_solid sets them, and
		// mesh_is_sound has confirmed them after each later point.
		const bool v0 = ed.faces[0]->data.visible;
		const bool v1 = ed.faces[1]->data.visible;
		// An edge between two visible faces vanishes with them. One with a single visible face
		// lies on the outline and gets a cone face; the rest are untouched.
		if (v0 && v1) {
			hull.edges_to_delete.push_back(edge);
			continue;
		}
		if (!v0 && !v1) {
			continue;
		}
		const HullFace &visible = (v0 ? ed.faces[0] : ed.faces[1])->data;
		VertexElement *p = ed.vertices[0];
		VertexElement *q = ed.vertices[1];
		// Keep the edge's direction as the visible face runs it.
		for (int k = 0; k < 3; k++) {
			// The cone face replaces the visible face along this edge, so it has to run the edge
			// in the same direction to keep its winding outward.
			if (visible.vertices[k] == q && visible.vertices[(k + 1) % 3] == p) {
				std::swap(p, q);
				break;
			}
		}
		EdgeElement *side_p = side_edge(p, head);
		EdgeElement *side_q = side_edge(q, head);
		FaceElement *cone = make_face(p, q, head, edge, side_q, side_p);
		link_face(side_p, cone);
		link_face(side_q, cone);
		// The replacement is only recorded here; the visible face stays in ed.faces while the loop
		// runs.
		ed.new_face = cone;
		hull.edges_to_update.push_back(edge);
	}
	r_added++;
	hull.purge_deleted_edges();
	hull.purge_deleted_triangles();
	// A vertex that is still an end of some edge is on the hull. The marks are cleared again
	// below, ready for the next point.
	e = mesh.edges.get_head();
	for (size_t n = 0; n < mesh.edges.size(); n++, e = e->next) {
		e->data.vertices[0]->data.on_hull = true;
		e->data.vertices[1]->data.on_hull = true;
	}
	// Processed points the new cone swallowed are dropped.
	for (VertexElement *w = head->prev; w != head && w->data.processed;) {
		// Read before w may be removed from the list.
		VertexElement *previous = w->prev;
		if (!w->data.on_hull) {
			mesh.vertices.remove(w);
			// A swallowed point gives its place in the budget back.
			r_added--;
		} else {
			w->data.on_hull = false;
			// A stale edge would make side_edge return the link to this apex when the next point
			// is added.
			w->data.edge = nullptr;
		}
		w = previous;
	}
	head->data.on_hull = false;
	head->data.edge = nullptr;
	if (!mesh_is_sound()) {
		VertexElement *w = mesh.vertices.get_head();
		for (size_t n = 0; n < mesh.vertices.size(); n++, w = w->next) {
			if (w->data.index == AUXILIARY_INDEX) {
				mesh.vertices.remove(w);
				break;
			}
		}
		return false;
	}
	// Once every point is processed this wraps round to a processed element, which ends the loop
	// in process.
	mesh.vertices.set_head(head->next);
	return true;
}

// True when each edge has two faces and each face fills exactly one side of each of its edges. It
// follows edge pointers unchecked, so it must not run on the edgeless faces made for three points
// or by finish_flat.
bool HullBuilder::mesh_is_sound() const {
	const EdgeElement *e = mesh.edges.get_head();
	for (size_t n = 0; n < mesh.edges.size(); n++, e = e->next) {
		if (!e->data.faces[0] || !e->data.faces[1]) {
			return false;
		}
	}
	const FaceElement *f = mesh.faces.get_head();
	for (size_t n = 0; n < mesh.faces.size(); n++, f = f->next) {
		for (const EdgeElement *edge : f->data.edges) {
			// A sum of 0 means the edge does not know the face, and 2 means the face is on both of
			// its sides.
			if ((edge->data.faces[0] == f) + (edge->data.faces[1] == f) != 1) {
				return false;
			}
		}
	}
	return true;
}

// Opens the solid that the helper point closed and leaves a two-sided polygon. For a convex
// quadrilateral the solid has two base faces and four side faces; the sides go, and the base faces
// are doubled to four triangles.
void HullBuilder::finish_flat() {
	VertexElement *aux = nullptr;
	VertexElement *v = mesh.vertices.get_head();
	for (size_t n = 0; n < mesh.vertices.size(); n++, v = v->next) {
		if (v->data.index == AUXILIARY_INDEX) {
			aux = v;
		}
	}
	// Elements are collected first and removed afterwards, because the walks count on the list
	// keeping its size.
	std::vector<VertexElement *> kept;
	std::vector<FaceElement *> doomed;
	FaceElement *f = mesh.faces.get_head();
	for (size_t n = 0; n < mesh.faces.size(); n++, f = f->next) {
		const HullFace &face = f->data;
		if (face.vertices[0] == aux || face.vertices[1] == aux || face.vertices[2] == aux) {
			doomed.push_back(f);
		} else {
			kept.insert(kept.end(), { face.vertices[0], face.vertices[1], face.vertices[2] });
		}
	}
	for (FaceElement *face : doomed) {
		for (EdgeElement *edge : face->data.edges) {
			// The links are cleared before the face goes, so that no edge keeps a pointer to it
			// and the edges left without faces can be found.
			for (FaceElement *&link : edge->data.faces) {
				if (link == face) {
					link = nullptr;
				}
			}
		}
		mesh.faces.remove(face);
	}
	std::vector<EdgeElement *> bare;
	EdgeElement *e = mesh.edges.get_head();
	for (size_t n = 0; n < mesh.edges.size(); n++, e = e->next) {
		if (!e->data.faces[0] && !e->data.faces[1]) {
			bare.push_back(e);
		}
	}
	for (EdgeElement *edge : bare) {
		mesh.edges.remove(edge);
	}
	if (aux) {
		mesh.vertices.remove(aux);
	}
	v = mesh.vertices.get_head();
	for (size_t n = 0; n < mesh.vertices.size(); n++, v = v->next) {
		v->data.processed = false;
	}
	hull.purge_deleted_edges();
	hull.purge_deleted_triangles();
	for (size_t k = 0; k + 2 < kept.size(); k += 3) {
		// Swapping two corners reverses the winding, which makes the back side. These faces have
		// no edges, because the mesh is not grown further.
		make_face(kept[k + 1], kept[k], kept[k + 2], nullptr, nullptr, nullptr);
	}
}

// With fewer than three points, or with all points collinear, the vertices stay and no face is
// made.
void HullBuilder::process(size_t p_budget, double p_min_volume) {
	const size_t count = mesh.vertices.size();
	if (count < 3) {
		return;
	}
	if (count == 3) {
		VertexElement *c0 = mesh.vertices.get_head();
		VertexElement *c1 = c0->next;
		VertexElement *c2 = c1->next;
		// Three points give one triangle seen from both sides.
		make_face(c0, c1, c2, nullptr, nullptr, nullptr);
		make_face(c1, c0, c2, nullptr, nullptr, nullptr);
		const Vec3d n = (c1->data.position - c0->data.position).cross(c2->data.position - c0->data.position);
		const double length = std::sqrt(n.dot(n));
		flat_normal = length > 0.0 ? n * (1.0 / length) : n;
		flat = true;
		return;
	}
	if (!build_first_solid()) {
		return;
	}
	// The first triangle counts towards the budget, and so does the helper of planar input: a
	// budget of 64 leaves such a hull at most 63 vertices.
	size_t added = 3;
	bool sound = true;
	while (!mesh.vertices.get_head()->data.processed) {
		const size_t before = mesh.vertices.size();
		if (!add_head(added, p_budget, p_min_volume)) {
			sound = mesh_is_sound();
			break;
		}
		(void)before;
	}
	if (!sound) {
		return;
	}
	// Points never added are dropped.
	std::vector<VertexElement *> unprocessed;
	VertexElement *v = mesh.vertices.get_head();
	for (size_t n = 0; n < mesh.vertices.size(); n++, v = v->next) {
		if (!v->data.processed) {
			unprocessed.push_back(v);
		}
	}
	for (VertexElement *w : unprocessed) {
		mesh.vertices.remove(w);
	}
	if (flat) {
		finish_flat();
	}
}

} // namespace

// Runs after subdivide, which sets reference_volume. A cancel between two hulls leaves the
// remaining ones as they were.
void VHACD::simplify_hulls(const DecompositionParameters &p_parameters) {
	if (cancelled || p_parameters.max_hull_vertices <= 3) {
		return;
	}
	start_stage(p_parameters, "Simplify convex-hulls");
	operation_name = "Simplify convex-hulls";
	if (p_parameters.log_sink) {
		message << "+ Simplify " << hulls.size() << " convex-hulls ";
		flush_log(p_parameters);
	}
	update_progress(p_parameters, 0, 0);
	for (uint64_t i = 0; i < hulls.size() && !cancelled; i++) {
		HullMesh &mesh = *hulls[i];
		if (p_parameters.log_sink) {
			char index[16];
			snprintf(index, sizeof(index), "%05u", unsigned(i));
			message << "\t\t Simplify CH[" << index << "] " << mesh.points.size() << " V, " << mesh.triangles.size() << " T";
			flush_log(p_parameters);
		}
		// A budget of 4 only logs; rebuilding starts at 5.
		if (p_parameters.max_hull_vertices <= 4) {
			continue;
		}
		std::vector<Vec3d> points;
		if (raycast_mesh && !mesh.points.empty()) {
			Vec3d lo = mesh.points[0], hi = mesh.points[0];
			for (const Vec3d &p : mesh.points) {
				for (int a = 0; a < 3; a++) {
					lo[a] = std::min(lo[a], p[a]);
					hi[a] = std::max(hi[a], p[a]);
				}
			}
			const Vec3d centre = (lo + hi) * 0.5;
			const Vec3d span = hi - lo;
			// No vertex is farther from the centre than the box diagonal, so a ray of that length
			// reaches past each of them.
			const double diagonal = std::sqrt(span.dot(span));
			const double snap_limit = 0.05 * diagonal;
			// Compared with squared distances. For a diagonal of 2 the snap limit is 0.1, and
			// points closer than 0.02 count as crowded, which is 0.0004 squared.
			const double crowding = (0.01 * diagonal) * (0.01 * diagonal);
			for (const Vec3d &x : mesh.points) {
				Vec3d u = x - centre;
				const double length = std::sqrt(u.dot(u));
				// A vertex exactly at the centre has no direction; u stays zero and the ray has no
				// length.
				if (length != 0.0) {
					u = u * (1.0 / length);
				}
				Vec3d candidate = x;
				const Vec3d to = centre + u * diagonal;
				double hit[3];
				if (raycast_mesh->raycast(&centre.x, &to.x, &x.x, hit, nullptr)) {
					const Vec3d h(hit[0], hit[1], hit[2]);
					const Vec3d off = h - x;
					// A hit too far away belongs to another part of the surface, for instance
					// across a concavity, so the vertex stays where it was.
					candidate = off.dot(off) > snap_limit * snap_limit ? x : h;
				}
				bool crowded = false;
				// Crowding is tested after snapping, because snapping can bring vertices together.
				// The earlier point wins.
				for (const Vec3d &r : points) {
					const Vec3d d = candidate - r;
					if (d.dot(d) < crowding) {
						crowded = true;
						break;
					}
				}
				if (!crowded) {
					points.push_back(candidate);
				}
			}
		} else {
			points.assign(mesh.points.begin(), mesh.points.end());
		}
		IncrementalHull incremental;
		incremental.add_points(points.data(), points.size());
		// The builder works on the referenced hull, so the result is read from incremental once
		// this temporary is gone.
		HullBuilder(incremental).process(p_parameters.max_hull_vertices, reference_volume * p_parameters.min_hull_volume_fraction);
		mesh.points.clear();
		mesh.triangles.clear();
		TMMesh &tm = incremental.mesh;
		VertexElement *v = tm.vertices.get_head();
		for (size_t n = 0; n < tm.vertices.size(); n++, v = v->next) {
			// The list position is stored on the vertex so that the faces below can turn their
			// pointers into indices. This loop must come first.
			v->data.reserved = int64_t(n);
			mesh.points.push_back(v->data.position);
		}
		FaceElement *f = tm.faces.get_head();
		for (size_t n = 0; n < tm.faces.size(); n++, f = f->next) {
			const HullFace &face = f->data;
			mesh.push_triple(int32_t(face.vertices[0]->data.reserved), int32_t(face.vertices[1]->data.reserved), int32_t(face.vertices[2]->data.reserved));
		}
	}
	overall_progress = 100;
	update_progress(p_parameters, 100, 100);
	end_stage(p_parameters);
}

} // namespace VHACD
