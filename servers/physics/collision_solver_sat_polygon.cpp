// The convex polygon row of the 3D separating-axis pairs.

#include "servers/physics/sat_3d_routines.h"

// ---- Convex polygon pairs ----

namespace {

// Each edge of a hull as the rim candidates take it: its first end in the world and its
// direction m = bs(q) - bs(p); p_row(p, m) is false once the hulls are found apart.
template <class Row>
bool hull_rim_edges(const ConvexMeshData &p_mesh, const Transform &p_transform, const Row &p_row) {
	const Vector3 *vertices = p_mesh.vertices.ptr();
	const ConvexMeshData::Edge *edges = p_mesh.edges.ptr();
	for (int i = 0; i < p_mesh.edges.size(); i++) {
		const ConvexMeshData::Edge &edge = edges[i];
		const Vector3 m = p_transform.basis.xform(vertices[edge.b]) - p_transform.basis.xform(vertices[edge.a]);
		// One end is enough for a rim, because the other differs from it only along m. A false
		// result stops the walk and is passed up; a mesh without edges returns true.
		if (!p_row(p_transform.xform(vertices[edge.a]), m)) {
			return false;
		}
	}
	return true;
}

// The margin's candidates of two hulls, in order: point to point, then each edge's rim
// about each point of the other hull, A's edges first. p_add(axis) is false once the
// hulls are found apart.
template <class Add>
bool hull_margin_axes(const Add &p_add, const ConvexMeshData &p_mesh_A, const Transform &p_transform_A, const WorldHullPoints &p_world_A,
		const ConvexMeshData &p_mesh_B, const Transform &p_transform_B, const WorldHullPoints &p_world_B) {
	const Vector3 *vertices_A = p_mesh_A.vertices.ptr();
	const Vector3 *vertices_B = p_mesh_B.vertices.ptr();
	// The cost is a product of sizes: two cubes of 8 points and 12 edges give 64 point pairs, then
	// 96 rims for each hull's edges, 256 candidates in all. A's point is fetched outside the inner
	// loop, once for all of B's.
	for (int i = 0; i < p_mesh_A.vertices.size(); i++) {
		const Vector3 va = p_world_A.get(vertices_A, i, p_transform_A);
		for (int j = 0; j < p_mesh_B.vertices.size(); j++) {
			if (!p_add(va - p_world_B.get(vertices_B, j, p_transform_B))) {
				return false;
			}
		}
	}
	// Each edge of one hull about each point of the other.
	const auto rims = [&](const ConvexMeshData &p_edges_of, const Transform &p_transform, const ConvexMeshData &p_points_of,
							  const Transform &p_points_transform, const WorldHullPoints &p_points) {
		const Vector3 *points = p_points_of.vertices.ptr();
		// The inner callback's false ends the edge walk as well as its own loop, so one separating
		// axis stops everything.
		return hull_rim_edges(p_edges_of, p_transform, [&](const Vector3 &p, const Vector3 &m) {
			for (int j = 0; j < p_points_of.vertices.size(); j++) {
				if (!p_add(rim_axis(p - p_points.get(points, j, p_points_transform), m))) {
					return false;
				}
			}
			return true;
		});
	};
	// The && keeps the order and skips B's edges once A's have found the hulls apart.
	return rims(p_mesh_A, p_transform_A, p_mesh_B, p_transform_B, p_world_B) && rims(p_mesh_B, p_transform_B, p_mesh_A, p_transform_A, p_world_A);
}

} // namespace

template <bool with_margin>
void collide_convex_polygon_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b,
		const Transform &p_transform_b, ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const ConvexPolygonShapeSW *convex_A = static_cast<const ConvexPolygonShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SeparatingAxisTest<ConvexPolygonShapeSW, ConvexPolygonShapeSW, with_margin> test(convex_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	// The test keeps using these two objects through the pointers given below, so they must stay
	// alive until generate_contacts has run.
	const WorldHullPoints world_A(convex_A->get_mesh(), p_transform_a);
	const WorldHullPoints world_B(convex_B->get_mesh(), p_transform_b);
	test.use_world_points(&world_A, &world_B);
	if (!test.test_previous_axis()) {
		return;
	}
	const ConvexMeshData &mesh_A = convex_A->get_mesh();
	const ConvexMeshData &mesh_B = convex_B->get_mesh();
	const Vector3 *vertices_A = mesh_A.vertices.ptr();
	const Vector3 *vertices_B = mesh_B.vertices.ptr();
	const ConvexMeshData::Edge *edges_A = mesh_A.edges.ptr();
	const ConvexMeshData::Edge *edges_B = mesh_B.edges.ptr();
	const int edge_count_A = mesh_A.edges.size();
	const int edge_count_B = mesh_B.edges.size();
	// With 12-byte vectors this is 4608 bytes of stack. A hull with 385 edges is still handled,
	// but its directions are worked out again for each of A's edges.
	static const int max_hull_edges = 384; // B's edge directions kept on the stack up to this.

	// Face normals come before the edge pairs because they are few: their number is the sum of the
	// two face counts, while the edge loop below runs over a product.
	for (int i = 0; i < mesh_A.faces.size(); i++) {
		if (!test.test_axis_normalized(world_face_normal(p_transform_a, mesh_A.faces[i].plane))) {
			return;
		}
	}
	for (int i = 0; i < mesh_B.faces.size(); i++) {
		if (!test.test_axis_normalized(world_face_normal(p_transform_b, mesh_B.faces[i].plane))) {
			return;
		}
	}
	// B's edge directions in the world, once for all of A's edges when they fit here.
	alignas(Vector3) unsigned char edge_storage[max_hull_edges * sizeof(Vector3)];
	// Null means that nothing was stored, and the edge loop then computes each direction itself
	// with the same expression. A cache_limit of 0 turns the storing off whatever the edge count.
	Vector3 *edge_dirs_B = nullptr;
	if (edge_count_B <= max_hull_edges && WorldHullPoints::cache_limit > 0) {
		edge_dirs_B = reinterpret_cast<Vector3 *>(edge_storage);
		for (int j = 0; j < edge_count_B; j++) {
			// The storage is raw bytes, so each vector has to be constructed in place before it is
			// read. Only the first edge_count_B slots are filled, and the edge loop reads no
			// others.
			new (&edge_dirs_B[j]) Vector3(p_transform_b.basis.xform(vertices_B[edges_B[j].a]) - p_transform_b.basis.xform(vertices_B[edges_B[j].b]));
		}
	}
	// Every edge of A against every edge of B, 144 products for two cubes. Parallel edges give a
	// zero product, which holds no direction.
	for (int i = 0; i < edge_count_A; i++) {
		const Vector3 e1 = p_transform_a.basis.xform(vertices_A[edges_A[i].a]) - p_transform_a.basis.xform(vertices_A[edges_A[i].b]);
		for (int j = 0; j < edge_count_B; j++) {
			const Vector3 e2 = edge_dirs_B ? edge_dirs_B[j] :
					p_transform_b.basis.xform(vertices_B[edges_B[j].a]) - p_transform_b.basis.xform(vertices_B[edges_B[j].b]);
			if (!test.test_axis_normalized(e1.cross(e2))) {
				return;
			}
		}
	}
	// A margin reaches equally far in every direction, which rounds corners and edges, so face
	// normals and edge products no longer suffice. Take box corners 0.3 apart in x and 0.4 in y
	// with margins adding up to 0.45: both face directions overlap, yet along the line between the
	// corners the gap is 0.5 and the shapes are apart. Without a margin the && skips the call.
	if (with_margin && !hull_margin_axes([&](const Vector3 &p_axis) { return test.test_axis_normalized(p_axis); }, mesh_A,
							   p_transform_a, world_A, mesh_B, p_transform_b, world_B)) {
		return;
	}
	test.generate_contacts();
}

template <bool with_margin>
void collide_convex_polygon_face(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const ConvexPolygonShapeSW *convex_A = static_cast<const ConvexPolygonShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SeparatingAxisTest<ConvexPolygonShapeSW, FaceShapeSW, with_margin> test(convex_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	const WorldHullPoints world_A(convex_A->get_mesh(), p_transform_a);
	// Only the hull has a point table; the triangle's three corners are placed in w instead.
	test.use_world_points(&world_A, nullptr);
	const ConvexMeshData &mesh = convex_A->get_mesh();
	const Vector3 *vertices = mesh.vertices.ptr();
	const ConvexMeshData::Edge *edges = mesh.edges.ptr();
	const int edge_count = mesh.edges.size();
	const int vertex_count = mesh.vertices.size();
	const Vector3 w[3] = { p_transform_b.xform(face_B->vertex[0]), p_transform_b.xform(face_B->vertex[1]), p_transform_b.xform(face_B->vertex[2]) };

	// Corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) give (0, -1, 0) cross (-1, 0, 0) = (0, 0, -1).
	// Three corners in one line give zero.
	if (!test.test_axis_normalized((w[0] - w[2]).cross(w[0] - w[1]))) {
		return;
	}
	for (int i = 0; i < mesh.faces.size(); i++) {
		if (!test.test_axis_normalized(p_transform_a.basis.xform(mesh.faces[i].plane.normal))) {
			return;
		}
	}
	for (int i = 0; i < edge_count; i++) {
		const Vector3 e1 = p_transform_a.xform(vertices[edges[i].a]) - p_transform_a.xform(vertices[edges[i].b]);
		for (int j = 0; j < 3; j++) {
			const Vector3 e2 = w[j] - w[(j + 1) % 3];
			if (!test.test_axis_normalized(e1.cross(e2))) {
				return;
			}
		}
	}
	// The same three groups as hull_margin_axes, with the triangle as the second shape: point
	// pairs, hull edges about the corners, then triangle edges about the hull's points. A cube
	// adds 24 + 36 + 24 = 84 candidates.
	if (with_margin) {
		for (int i = 0; i < vertex_count; i++) {
			const Vector3 va = p_transform_a.xform(vertices[i]);
			for (int j = 0; j < 3; j++) {
				if (!test.test_axis_normalized(va - w[j])) {
					return;
				}
			}
		}
		for (int i = 0; i < edge_count; i++) {
			const Vector3 p = p_transform_a.xform(vertices[edges[i].a]);
			const Vector3 m = p_transform_a.basis.xform(vertices[edges[i].b]) - p_transform_a.basis.xform(vertices[edges[i].a]);
			for (int j = 0; j < 3; j++) {
				if (!test.test_axis_normalized(rim_axis(p - w[j], m))) {
					return;
				}
			}
		}
		// The roles are swapped here: the triangle gives the edge and the hull the points. The
		// modulo makes the third edge run from w[2] back to w[0].
		for (int i = 0; i < 3; i++) {
			const Vector3 m = w[(i + 1) % 3] - w[i];
			for (int j = 0; j < vertex_count; j++) {
				if (!test.test_axis_normalized(rim_axis(w[i] - p_transform_a.xform(vertices[j]), m))) {
					return;
				}
			}
		}
	}
	// Reached only when no candidate found the shapes apart.
	test.generate_contacts();
}

ZARVO_SAT_INSTANTIATE(convex_polygon_convex_polygon)
ZARVO_SAT_INSTANTIATE(convex_polygon_face)
