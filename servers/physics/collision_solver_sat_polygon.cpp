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
		return hull_rim_edges(p_edges_of, p_transform, [&](const Vector3 &p, const Vector3 &m) {
			for (int j = 0; j < p_points_of.vertices.size(); j++) {
				if (!p_add(rim_axis(p - p_points.get(points, j, p_points_transform), m))) {
					return false;
				}
			}
			return true;
		});
	};
	return rims(p_mesh_A, p_transform_A, p_mesh_B, p_transform_B, p_world_B) && rims(p_mesh_B, p_transform_B, p_mesh_A, p_transform_A, p_world_A);
}

#if defined(__SSE2__)
// The same candidates for two buffered hulls, each row of the other hull's points eight
// at a time straight from its buffer: each lane the difference (and the two crosses of
// rim_axis) as Vector3 computes them, so the same axes in the same order.
template <class Test>
bool hull_margin_axes8(Test &r_test, const ConvexMeshData &p_mesh_A, const Transform &p_transform_A, const WorldHullPoints &p_world_A,
		const SplatHullPoints &p_splat_A, const ConvexMeshData &p_mesh_B, const Transform &p_transform_B, const WorldHullPoints &p_world_B,
		const SplatHullPoints &p_splat_B) {
	// Candidates from a point (or an edge's first end) p to each point of p_points; with
	// p_rim, turned across the edge direction m as rim_axis turns them.
	const auto row = [&](const Vector3 &p, bool p_rim, const Vector3 &m, const WorldHullPoints &p_points) {
		const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z);
		const __m128 mx = _mm_set1_ps(m.x), my = _mm_set1_ps(m.y), mz = _mm_set1_ps(m.z);
		const real_t *xs = p_points.coordinates(0);
		const real_t *ys = p_points.coordinates(1);
		const real_t *zs = p_points.coordinates(2);
		for (int j = 0; j < p_points.count; j += 8) {
			const int lanes = MIN(8, p_points.count - j);
			const int halves = lanes <= 4 ? 1 : 2; // Past the count the padding, then never read.
			__m128 axes[6];
			for (int h = 0; h < halves; h++) {
				const __m128 wx = _mm_sub_ps(px, _mm_load_ps(xs + j + h * 4));
				const __m128 wy = _mm_sub_ps(py, _mm_load_ps(ys + j + h * 4));
				const __m128 wz = _mm_sub_ps(pz, _mm_load_ps(zs + j + h * 4));
				if (!p_rim) {
					axes[h * 3] = wx;
					axes[h * 3 + 1] = wy;
					axes[h * 3 + 2] = wz;
					continue;
				}
				const __m128 cx = _mm_sub_ps(_mm_mul_ps(wy, mz), _mm_mul_ps(wz, my));
				const __m128 cy = _mm_sub_ps(_mm_mul_ps(wz, mx), _mm_mul_ps(wx, mz));
				const __m128 cz = _mm_sub_ps(_mm_mul_ps(wx, my), _mm_mul_ps(wy, mx));
				axes[h * 3] = _mm_sub_ps(_mm_mul_ps(cy, mz), _mm_mul_ps(cz, my));
				axes[h * 3 + 1] = _mm_sub_ps(_mm_mul_ps(cz, mx), _mm_mul_ps(cx, mz));
				axes[h * 3 + 2] = _mm_sub_ps(_mm_mul_ps(cx, my), _mm_mul_ps(cy, mx));
			}
			if (!(halves == 1 ? r_test.template test_axes_normalized8<1>(axes, lanes, p_splat_A, p_splat_B) :
								r_test.test_axes_normalized8(axes, lanes, p_splat_A, p_splat_B))) {
				return false;
			}
		}
		return true;
	};
	for (int i = 0; i < p_world_A.count; i++) {
		if (!row(p_world_A.point(i), false, Vector3(), p_world_B)) {
			return false;
		}
	}
	return hull_rim_edges(p_mesh_A, p_transform_A, [&](const Vector3 &p, const Vector3 &m) { return row(p, true, m, p_world_B); }) &&
			hull_rim_edges(p_mesh_B, p_transform_B, [&](const Vector3 &p, const Vector3 &m) { return row(p, true, m, p_world_A); });
}
#endif

} // namespace

template <bool with_margin>
void collide_convex_polygon_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b,
		const Transform &p_transform_b, ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const ConvexPolygonShapeSW *convex_A = static_cast<const ConvexPolygonShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SeparatingAxisTest<ConvexPolygonShapeSW, ConvexPolygonShapeSW, with_margin> test(convex_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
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
	static const int max_hull_edges = 384; // B's edge directions kept on the stack up to this.

#if defined(__SSE2__)
	if (world_A.cached && world_B.cached && edge_count_B <= max_hull_edges) {
		// Both hulls buffered: the same candidates in the same order, eight at a time.
		const SplatHullPoints splat_A(world_A);
		const SplatHullPoints splat_B(world_B);
		AxisBatch8<decltype(test)> batch(test, splat_A, splat_B);
		for (int i = 0; i < mesh_A.faces.size(); i++) {
			if (!batch.add(world_face_normal(p_transform_a, mesh_A.faces[i].plane))) {
				return;
			}
		}
		for (int i = 0; i < mesh_B.faces.size(); i++) {
			if (!batch.add(world_face_normal(p_transform_b, mesh_B.faces[i].plane))) {
				return;
			}
		}
		if (!batch.flush()) {
			return;
		}
		// B's edges against each of A's, the cross products as Vector3::cross computes them.
		alignas(16) real_t bx[max_hull_edges + 7];
		alignas(16) real_t by[max_hull_edges + 7];
		alignas(16) real_t bz[max_hull_edges + 7];
		for (int j = 0; j < edge_count_B; j++) {
			const Vector3 e2 = p_transform_b.basis.xform(vertices_B[edges_B[j].a]) - p_transform_b.basis.xform(vertices_B[edges_B[j].b]);
			bx[j] = e2.x;
			by[j] = e2.y;
			bz[j] = e2.z;
		}
		for (int j = edge_count_B; j < ((edge_count_B + 7) & ~7); j++) {
			bx[j] = by[j] = bz[j] = 0; // Lanes past the end are computed, never tested.
		}
		for (int i = 0; i < edge_count_A; i++) {
			const Vector3 e1 = p_transform_a.basis.xform(vertices_A[edges_A[i].a]) - p_transform_a.basis.xform(vertices_A[edges_A[i].b]);
			const __m128 ex = _mm_set1_ps(e1.x);
			const __m128 ey = _mm_set1_ps(e1.y);
			const __m128 ez = _mm_set1_ps(e1.z);
			for (int j = 0; j < edge_count_B; j += 8) {
				__m128 axes[6];
				for (int h = 0; h < 2; h++) {
					const __m128 fx = _mm_load_ps(bx + j + h * 4);
					const __m128 fy = _mm_load_ps(by + j + h * 4);
					const __m128 fz = _mm_load_ps(bz + j + h * 4);
					axes[h * 3] = _mm_sub_ps(_mm_mul_ps(ey, fz), _mm_mul_ps(ez, fy));
					axes[h * 3 + 1] = _mm_sub_ps(_mm_mul_ps(ez, fx), _mm_mul_ps(ex, fz));
					axes[h * 3 + 2] = _mm_sub_ps(_mm_mul_ps(ex, fy), _mm_mul_ps(ey, fx));
				}
				const int lanes = MIN(8, edge_count_B - j);
				if (!(lanes <= 4 ? test.template test_axes_normalized8<1>(axes, lanes, splat_A, splat_B) :
								   test.test_axes_normalized8(axes, lanes, splat_A, splat_B))) {
					return;
				}
			}
		}
		if (with_margin && !hull_margin_axes8(test, mesh_A, p_transform_a, world_A, splat_A, mesh_B, p_transform_b, world_B, splat_B)) {
			return;
		}
		test.generate_contacts();
		return;
	}
#endif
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
	Vector3 *edge_dirs_B = nullptr;
	if (edge_count_B <= max_hull_edges && WorldHullPoints::cache_limit > 0) {
		edge_dirs_B = reinterpret_cast<Vector3 *>(edge_storage);
		for (int j = 0; j < edge_count_B; j++) {
			new (&edge_dirs_B[j]) Vector3(p_transform_b.basis.xform(vertices_B[edges_B[j].a]) - p_transform_b.basis.xform(vertices_B[edges_B[j].b]));
		}
	}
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
	test.use_world_points(&world_A, nullptr);
	const ConvexMeshData &mesh = convex_A->get_mesh();
	const Vector3 *vertices = mesh.vertices.ptr();
	const ConvexMeshData::Edge *edges = mesh.edges.ptr();
	const int edge_count = mesh.edges.size();
	const int vertex_count = mesh.vertices.size();
	const Vector3 w[3] = { p_transform_b.xform(face_B->vertex[0]), p_transform_b.xform(face_B->vertex[1]), p_transform_b.xform(face_B->vertex[2]) };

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
		for (int i = 0; i < 3; i++) {
			const Vector3 m = w[(i + 1) % 3] - w[i];
			for (int j = 0; j < vertex_count; j++) {
				if (!test.test_axis_normalized(rim_axis(w[i] - p_transform_a.xform(vertices[j]), m))) {
					return;
				}
			}
		}
	}
	test.generate_contacts();
}

ZARVO_SAT_INSTANTIATE(convex_polygon_convex_polygon)
ZARVO_SAT_INSTANTIATE(convex_polygon_face)
