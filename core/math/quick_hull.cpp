#include "core/math/quick_hull.h"

#include <algorithm>
#include <vector>

#include "core/error_macros.h"
#include "core/list.h"
#include "core/map.h"
#include "core/math/math_funcs.h"
#include "core/set.h"

namespace {

struct Edge {
	union {
		uint32_t vertices[2];
		uint64_t id;
	};
	bool operator<(const Edge &p_edge) const { return id < p_edge.id; }
	// The smaller index in the low half, so that maps run by larger index first.
	Edge(int p_vtx_a = 0, int p_vtx_b = 0) {
		if (p_vtx_a > p_vtx_b) {
			SWAP_INDICES(p_vtx_a, p_vtx_b);
		}
		vertices[0] = uint32_t(p_vtx_a);
		vertices[1] = uint32_t(p_vtx_b);
	}
	static void SWAP_INDICES(int &a, int &b) {
		int t = a;
		a = b;
		b = t;
	}
};

struct Face {
	Plane plane;
	uint32_t vertices[3] = { 0, 0, 0 };
	Vector<int> points_over;
	bool operator<(const Face &p_face) const { return points_over.size() < p_face.points_over.size(); }
};

struct FaceConnect {
	List<Face>::Element *left = nullptr;
	List<Face>::Element *right = nullptr;
};

struct RetFaceConnect {
	List<ConvexMeshData::Face>::Element *left = nullptr;
	List<ConvexMeshData::Face>::Element *right = nullptr;
};

// normalize((v0 - v2) x (v0 - v1)), d = normal . v0.
Plane plane_of(const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	Vector3 normal = (p_v0 - p_v2).cross(p_v0 - p_v1);
	normal.normalize();
	return Plane(normal, normal.dot(p_v0));
}

bool is_equal_approx(real_t p_a, real_t p_b) {
	if (p_a == p_b) {
		return true;
	}
	real_t tolerance = real_t(CMP_EPSILON * Math::abs(double(p_a)));
	if (tolerance < real_t(CMP_EPSILON)) {
		tolerance = real_t(CMP_EPSILON);
	}
	return Math::abs(p_a - p_b) < tolerance;
}

bool planes_equal_approx(const Plane &p_a, const Plane &p_b) {
	return is_equal_approx(p_a.normal.x, p_b.normal.x) && is_equal_approx(p_a.normal.y, p_b.normal.y) &&
			is_equal_approx(p_a.normal.z, p_b.normal.z) && is_equal_approx(p_a.d, p_b.d);
}

struct SnappedPoint {
	Vector3 p;
	bool operator<(const SnappedPoint &p_o) const {
		if (p.x != p_o.p.x) {
			return p.x < p_o.p.x;
		}
		if (p.y != p_o.p.y) {
			return p.y < p_o.p.y;
		}
		return p.z < p_o.p.z;
	}
};

// Records p_face on the left side of edge (a, b) when its loop runs from the smaller
// index to the larger, on the right otherwise.
template <class F, class C>
void record_side(Map<Edge, C> &r_map, int p_a, int p_b, F *p_face) {
	Edge e(p_a, p_b);
	typename Map<Edge, C>::Element *G = r_map.find(e);
	if (!G) {
		G = r_map.insert(e, C());
	}
	if (e.vertices[0] == uint32_t(p_a)) {
		G->get().left = p_face;
	} else {
		G->get().right = p_face;
	}
}

} // namespace

Error QuickHull::build(const Vector<Vector3> &p_points, ConvexMeshData &r_mesh) {
	// 1. Bounding box.
	if (p_points.size() == 0) {
		return ERR_CANT_CREATE;
	}
	Vector3 box_min = p_points[0];
	Vector3 box_max = p_points[0];
	for (int i = 1; i < p_points.size(); i++) {
		const Vector3 &p = p_points[i];
		for (int k = 0; k < 3; k++) {
			if (p[k] < box_min[k]) {
				box_min[k] = p[k];
			}
			if (p[k] > box_max[k]) {
				box_max[k] = p[k];
			}
		}
	}
	Vector3 size = box_max - box_min;
	if (size == Vector3()) {
		return ERR_CANT_CREATE;
	}

	// 2. Duplicates after snapping to the grid count once.
	Vector<bool> valid_points;
	valid_points.resize(p_points.size());
	{
		Set<SnappedPoint> valid_cache;
		const double step = double(0.0001f);
		for (int i = 0; i < p_points.size(); i++) {
			SnappedPoint sp;
			for (int k = 0; k < 3; k++) {
				sp.p[k] = real_t(Math::stepify(double(p_points[i][k]), step));
			}
			if (valid_cache.has(sp)) {
				valid_points.write_access[i] = false;
			} else {
				valid_points.write_access[i] = true;
				valid_cache.insert(sp);
			}
		}
	}

	// 3. The longest axis.
	int longest_axis = 0;
	if (size.y > size.x) {
		longest_axis = 1;
	}
	if (size.z > MAX(size.x, size.y)) {
		longest_axis = 2;
	}

	// 4. The extremes along it.
	int simplex[4];
	{
		real_t max = 0, min = 0;
		for (int i = 0; i < p_points.size(); i++) {
			if (!valid_points[i]) {
				continue;
			}
			real_t d = p_points[i][longest_axis];
			if (i == 0 || d < min) {
				simplex[0] = i;
				min = d;
			}
			if (i == 0 || d > max) {
				simplex[1] = i;
				max = d;
			}
		}
	}

	// 5. The point farthest from the line through them.
	bool degenerate = false;
	{
		Vector3 rel12 = p_points[simplex[0]] - p_points[simplex[1]];
		real_t maxd = 0;
		for (int i = 0; i < p_points.size(); i++) {
			if (!valid_points[i]) {
				continue;
			}
			Vector3 n = rel12.cross(p_points[simplex[0]] - p_points[i]).cross(rel12).normalized();
			real_t d = Math::abs(n.dot(p_points[simplex[0]]) - n.dot(p_points[i]));
			if (i == 0 || d > maxd) {
				maxd = d;
				simplex[2] = i;
			}
		}
		degenerate = !(maxd > 0);
	}

	// 6. The point farthest from the plane through the three.
	Plane simplex_plane = plane_of(p_points[simplex[0]], p_points[simplex[1]], p_points[simplex[2]]);
	{
		real_t maxd = 0;
		for (int i = 0; i < p_points.size(); i++) {
			if (!valid_points[i]) {
				continue;
			}
			real_t d = Math::abs(simplex_plane.distance_to(p_points[i]));
			if (i == 0 || d > maxd) {
				maxd = d;
				simplex[3] = i;
			}
		}
		degenerate = degenerate || !(maxd > 0);
	}
	// Collinear or coplanar points span no volume: a flat simplex would give a record
	// of zero planes and repeated indices.
	if (degenerate || simplex_plane.normal == Vector3()) {
		return ERR_CANT_CREATE;
	}

	// 7. The centre, inside every face.
	Vector3 center;
	for (int i = 0; i < 4; i++) {
		center += p_points[simplex[i]];
	}
	center *= 0.25f;

	// 8. The initial faces, oriented away from the centre.
	List<Face> faces;
	{
		static const int face_order[4][3] = { { 0, 1, 2 }, { 0, 1, 3 }, { 0, 2, 3 }, { 1, 2, 3 } };
		Face initial[4];
		for (int i = 0; i < 4; i++) {
			Face &f = initial[i];
			for (int j = 0; j < 3; j++) {
				f.vertices[j] = uint32_t(simplex[face_order[i][j]]);
			}
			f.plane = plane_of(p_points[f.vertices[0]], p_points[f.vertices[1]], p_points[f.vertices[2]]);
			if (f.plane.distance_to(center) > 0) {
				uint32_t t = f.vertices[0];
				f.vertices[0] = f.vertices[1];
				f.vertices[1] = t;
				f.plane = Plane(-f.plane.normal, -f.plane.d);
			}
		}

		// 9. The outside tolerance.
		real_t over_tolerance = real_t(double(size.x + size.y + size.z) * 0.003);

		// 10. Every other valid point to the first face it lies outside.
		for (int i = 0; i < p_points.size(); i++) {
			if (i == simplex[0] || i == simplex[1] || i == simplex[2] || i == simplex[3] || !valid_points[i]) {
				continue;
			}
			for (int j = 0; j < 4; j++) {
				if (initial[j].plane.distance_to(p_points[i]) > over_tolerance) {
					initial[j].points_over.push_back(i);
					break;
				}
			}
		}

		// 11. Fewest outside points first; equal counts keep their order (a stable
		// insertion sort of the four).
		int order[4] = { 0, 1, 2, 3 };
		for (int i = 1; i < 4; i++) {
			for (int j = i; j > 0 && initial[order[j]].points_over.size() < initial[order[j - 1]].points_over.size(); j--) {
				int t = order[j];
				order[j] = order[j - 1];
				order[j - 1] = t;
			}
		}
		for (int i = 0; i < 4; i++) {
			faces.push_back(initial[order[i]]);
		}

		// 12. Expansion. The working lists are kept across rounds, so that a round allocates
		// only when one of them outgrows every earlier round.
		struct LitSide {
			Edge edge;
			bool left;
			List<Face>::Element *face;
		};
		struct LitEdge {
			Edge edge;
			FaceConnect connect;
		};
		std::vector<List<Face>::Element *> lit_faces;
		std::vector<List<Face>::Element *> new_faces;
		std::vector<LitSide> lit_sides;
		std::vector<LitEdge> lit_edges;
		uint32_t debug_stop = 0xFFFFFFFF;
		while (debug_stop > 0 && faces.back()->get().points_over.size()) {
			debug_stop--;
			Face &f = faces.back()->get();

			int next = -1;
			real_t next_d = 0;
			for (int i = 0; i < f.points_over.size(); i++) {
				real_t d = f.plane.distance_to(p_points[f.points_over[i]]);
				if (d > next_d) {
					next_d = d;
					next = i;
				}
			}
			ERR_FAIL_COND_V(next == -1, ERR_BUG);

			Vector3 v = p_points[f.points_over[next]];

			// The lit faces, and each of their edges with the face on either side: entries in
			// the order met, then sorted by edge (stably, so the last face met on a side
			// wins, as a map written in that order would keep it).
			lit_faces.clear();
			lit_sides.clear();
			for (List<Face>::Element *E = faces.front(); E; E = E->next()) {
				if (E->get().plane.distance_to(v) > 0) {
					lit_faces.push_back(E);
					for (int i = 0; i < 3; i++) {
						const uint32_t a = E->get().vertices[i];
						const uint32_t b = E->get().vertices[(i + 1) % 3];
						const Edge e{ int(a), int(b) };
						lit_sides.push_back(LitSide{ e, e.vertices[0] == a, E });
					}
				}
			}
			std::stable_sort(lit_sides.begin(), lit_sides.end(),
					[](const LitSide &p_a, const LitSide &p_b) { return p_a.edge.id < p_b.edge.id; });
			lit_edges.clear();
			for (const LitSide &side : lit_sides) {
				if (lit_edges.empty() || lit_edges.back().edge.id != side.edge.id) {
					lit_edges.push_back(LitEdge{ side.edge, FaceConnect() });
				}
				if (side.left) {
					lit_edges.back().connect.left = side.face;
				} else {
					lit_edges.back().connect.right = side.face;
				}
			}

			new_faces.clear();
			for (const LitEdge &lit : lit_edges) {
				const FaceConnect &fc = lit.connect;
				if (fc.left && fc.right) {
					continue; // Inside the lit region.
				}
				Face face;
				face.vertices[0] = uint32_t(f.points_over[next]);
				face.vertices[1] = lit.edge.vertices[0];
				face.vertices[2] = lit.edge.vertices[1];
				face.plane = plane_of(p_points[face.vertices[0]], p_points[face.vertices[1]], p_points[face.vertices[2]]);
				if (face.plane.distance_to(center) > 0) {
					uint32_t t = face.vertices[0];
					face.vertices[0] = face.vertices[1];
					face.vertices[1] = t;
					face.plane = Plane(-face.plane.normal, -face.plane.d);
				}
				new_faces.push_back(faces.push_back(face));
			}

			for (List<Face>::Element *lit_face : lit_faces) {
				Face &lf = lit_face->get();
				for (int i = 0; i < lf.points_over.size(); i++) {
					if (lf.points_over[i] == f.points_over[next]) {
						continue; // The point of this expansion.
					}
					Vector3 p = p_points[lf.points_over[i]];
					for (List<Face>::Element *new_face : new_faces) {
						Face &ff = new_face->get();
						if (ff.plane.distance_to(p) > over_tolerance) {
							ff.points_over.push_back(lf.points_over[i]);
							break;
						}
					}
				}
			}

			// f is one of the lit faces: nothing reads it after this.
			for (List<Face>::Element *lit_face : lit_faces) {
				faces.erase(lit_face);
			}
			for (List<Face>::Element *new_face : new_faces) {
				if (new_face->get().points_over.size() == 0) {
					faces.move_to_front(new_face);
				}
			}
		}
	}

	// 13. Conversion.
	Map<Edge, RetFaceConnect> ret_edges;
	List<ConvexMeshData::Face> ret_faces;
	for (List<Face>::Element *E = faces.front(); E; E = E->next()) {
		ConvexMeshData::Face f;
		f.plane = E->get().plane;
		for (int i = 0; i < 3; i++) {
			f.indices.push_back(int(E->get().vertices[i]));
		}
		List<ConvexMeshData::Face>::Element *F = ret_faces.push_back(f);
		for (int i = 0; i < 3; i++) {
			uint32_t a = E->get().vertices[i];
			uint32_t b = E->get().vertices[(i + 1) % 3];
			record_side<List<ConvexMeshData::Face>::Element, RetFaceConnect>(ret_edges, int(a), int(b), F);
		}
	}

	// 14. Coplanar merge. Inconsistent bookkeeping is reported and makes the build fail.
	bool consistent = true;
	for (List<ConvexMeshData::Face>::Element *E = ret_faces.front(); E; E = E->next()) {
		ConvexMeshData::Face &f = E->get();
		for (int i = 0; i < f.indices.size(); i++) {
			int a = f.indices[i];
			int b = f.indices[(i + 1) % f.indices.size()];
			Map<Edge, RetFaceConnect>::Element *F = ret_edges.find(Edge(a, b));
			if (!F) {
				consistent = false;
			}
			ERR_CONTINUE(!F);
			List<ConvexMeshData::Face>::Element *O = F->get().left == E ? F->get().right : F->get().left;
			if (O == E || O == nullptr) {
				consistent = false;
			}
			ERR_CONTINUE(O == E);
			ERR_CONTINUE(O == nullptr);

			if (!planes_equal_approx(O->get().plane, f.plane)) {
				continue;
			}
			// Merge O into E.
			int ois = O->get().indices.size();
			int merged = 0;
			for (int j = 0; j < ois; j++) {
				if (O->get().indices[j] == a) {
					for (int k = 0; k < ois; k++) {
						int idx = O->get().indices[(k + j) % ois];
						int idxn = O->get().indices[(k + j + 1) % ois];
						if (idx == b && idxn == a) {
							break;
						}
						if (idx != a) {
							f.indices.insert(i + 1, idx);
							i++;
							merged++;
						}
						Map<Edge, RetFaceConnect>::Element *F2 = ret_edges.find(Edge(idx, idxn));
						if (!F2) {
							consistent = false;
						}
						ERR_CONTINUE(!F2);
						if (F2->get().left == O) {
							F2->get().left = E;
						} else if (F2->get().right == O) {
							F2->get().right = E;
						}
					}
					break;
				}
			}
			(void)merged;
			// No edge may keep pointing at the face that goes away.
			for (Map<Edge, RetFaceConnect>::Element *G = ret_edges.front(); G; G = G->next()) {
				if (G->get().left == O) {
					G->get().left = nullptr;
				}
				if (G->get().right == O) {
					G->get().right = nullptr;
				}
			}
			ret_edges.erase(F);
			ret_faces.erase(O);
		}
	}
	if (!consistent) {
		return ERR_CANT_CREATE;
	}

	// 15. Output.
	r_mesh.faces.clear();
	r_mesh.faces.resize(ret_faces.size());
	int idx = 0;
	for (List<ConvexMeshData::Face>::Element *E = ret_faces.front(); E; E = E->next()) {
		r_mesh.faces.write_access[idx++] = E->get();
	}
	r_mesh.edges.resize(ret_edges.size());
	idx = 0;
	for (Map<Edge, RetFaceConnect>::Element *E = ret_edges.front(); E; E = E->next()) {
		ConvexMeshData::Edge e;
		e.a = int(E->key().vertices[0]);
		e.b = int(E->key().vertices[1]);
		r_mesh.edges.write_access[idx++] = e;
	}
	r_mesh.vertices = p_points;
	return OK;
}
