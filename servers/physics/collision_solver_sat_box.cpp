// The box row of the 3D separating-axis pairs: a box as A.

#include "servers/physics/sat_3d_routines.h"

// ---- Box pairs ----

#if defined(__SSE2__)
// Row c of a basis (coordinate c of its three axes) in lanes 0-2, by whole loads that
// stay within the basis; lane 3 holds another coefficient and is never to be read.
_FORCE_INLINE_ __m128 basis_row(const Basis &p_basis, int p_row) {
	if (p_row < 2) {
		return _mm_loadu_ps(&p_basis.elements[p_row].x);
	}
	const __m128 q = _mm_loadu_ps(&p_basis.elements[1].z);
	return _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 3, 2, 1));
}

// A box's range along a unit axis, as BoxShapeSW::project_range gives it: the three
// local coordinates as the lanes of one sum of products over the basis rows (each lane
// the dot product in its order), their lengths summed left to right.
_FORCE_INLINE_ void box_range_along(const Transform &p_transform, const Vector3 &p_half, const Vector3 &p_axis, real_t &r_min, real_t &r_max) {
	const Basis &b = p_transform.basis;
	const __m128 x = _mm_set1_ps(p_axis.x);
	const __m128 y = _mm_set1_ps(p_axis.y);
	const __m128 z = _mm_set1_ps(p_axis.z);
	const __m128 local = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, basis_row(b, 0)), _mm_mul_ps(y, basis_row(b, 1))), _mm_mul_ps(z, basis_row(b, 2)));
	const __m128 parts = _mm_mul_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), local), _mm_setr_ps(p_half.x, p_half.y, p_half.z, 0));
	const real_t length = _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(parts, _mm_shuffle_ps(parts, parts, _MM_SHUFFLE(1, 1, 1, 1))), _mm_movehl_ps(parts, parts)));
	const real_t distance = p_axis.dot(p_transform.origin);
	r_min = distance - length;
	r_max = distance + length;
}

// test_axis_normalized of A's first face for a box pair, in line: the same steps, both
// ranges in lanes.
template <bool with_margin>
_FORCE_INLINE_ bool test_box_pair_first_face(SeparatingAxisTest<BoxShapeSW, BoxShapeSW, with_margin> &r_test, const BoxShapeSW *p_box_A,
		const Transform &p_transform_a, const BoxShapeSW *p_box_B, const Transform &p_transform_b) {
	const Vector3 axis = p_transform_a.basis.get_axis(0).normalized();
	if (std::fabs((double)axis.x) < 0.00001 && std::fabs((double)axis.y) < 0.00001 && std::fabs((double)axis.z) < 0.00001) {
		return r_test.test_axis(axis); // Tested on the up axis.
	}
	real_t min_A, max_A, min_B, max_B;
	box_range_along(p_transform_a, p_box_A->get_half_extents(), axis, min_A, max_A);
	box_range_along(p_transform_b, p_box_B->get_half_extents(), axis, min_B, max_B);
	return r_test.test_ranges(axis, min_A, max_A, min_B, max_B);
}
#endif

// The box pair tested in four-lane groups (or axis by axis without SSE2).
template <bool with_margin>
__attribute__((noinline)) void collide_box_box_groups(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b,
		const Transform &p_transform_b, ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const BoxShapeSW *box_B = static_cast<const BoxShapeSW *>(p_b);
	SeparatingAxisTest<BoxShapeSW, BoxShapeSW, with_margin> test(box_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
#if defined(__SSE2__)
	{
		// The same candidates in the same order. A's first face alone (pairs found apart
		// mostly are found there, and one axis costs less than a group's latency), then
		// A's other faces, B's and three crosses by eight lanes, then the last six crosses,
		// then the margin's seven.
		if (!test_box_pair_first_face(test, box_A, p_transform_a, box_B, p_transform_b)) {
			return;
		}
		const BoxPairProjector project{ p_transform_a, p_transform_b, box_A->get_half_extents(), box_B->get_half_extents() };
		// Row c of each basis holds coordinate c of its three axes, in lanes 0-2.
		__m128 row_A[3], row_B[3];
		for (int c = 0; c < 3; c++) {
			row_A[c] = basis_row(p_transform_a.basis, c);
			row_B[c] = basis_row(p_transform_b.basis, c);
		}
		// u x v lane by lane, as Vector3::cross.
		const auto cross = [](const __m128 *p_u, const __m128 *p_v, __m128 *r_axes) {
			r_axes[0] = _mm_sub_ps(_mm_mul_ps(p_u[1], p_v[2]), _mm_mul_ps(p_u[2], p_v[1]));
			r_axes[1] = _mm_sub_ps(_mm_mul_ps(p_u[2], p_v[0]), _mm_mul_ps(p_u[0], p_v[2]));
			r_axes[2] = _mm_sub_ps(_mm_mul_ps(p_u[0], p_v[1]), _mm_mul_ps(p_u[1], p_v[0]));
		};
		__m128 axes[6];
		{
			// Lanes a1, a2, b0, b1; then b2 and a0 x b0, a0 x b1, a0 x b2.
			__m128 u[3], v[3];
			for (int c = 0; c < 3; c++) {
				axes[c] = _mm_shuffle_ps(row_A[c], row_B[c], _MM_SHUFFLE(1, 0, 2, 1));
				u[c] = _mm_shuffle_ps(row_A[c], row_A[c], _MM_SHUFFLE(0, 0, 0, 0));
				v[c] = _mm_shuffle_ps(row_B[c], row_B[c], _MM_SHUFFLE(2, 1, 0, 2));
			}
			cross(u, v, axes + 3);
			for (int c = 0; c < 3; c++) {
				axes[3 + c] = _mm_move_ss(axes[3 + c], v[c]);
			}
		}
		if (!test.test_axes8(axes, 8, 0xe0, project)) {
			return;
		}
		{
			// Lanes a1 x b0, a1 x b1, a1 x b2, a2 x b0; then a2 x b1, a2 x b2 and two lanes
			// computed, never tested.
			__m128 u[6], v[6];
			for (int c = 0; c < 3; c++) {
				u[c] = _mm_shuffle_ps(row_A[c], row_A[c], _MM_SHUFFLE(2, 1, 1, 1));
				v[c] = _mm_shuffle_ps(row_B[c], row_B[c], _MM_SHUFFLE(0, 2, 1, 0));
				u[3 + c] = _mm_shuffle_ps(row_A[c], row_A[c], _MM_SHUFFLE(2, 2, 2, 2));
				v[3 + c] = _mm_shuffle_ps(row_B[c], row_B[c], _MM_SHUFFLE(2, 1, 2, 1));
			}
			cross(u, v, axes);
			cross(u + 3, v + 3, axes + 3);
		}
		if (!test.test_axes8(axes, 6, 0x3f, project)) {
			return;
		}
		if (with_margin) {
			alignas(16) real_t xyz[3][8];
			const auto put = [&](int p_lane, const Vector3 &p_axis) {
				xyz[0][p_lane] = p_axis.x;
				xyz[1][p_lane] = p_axis.y;
				xyz[2][p_lane] = p_axis.z;
			};
			// Grown boxes can be kept apart by their nearest corners alone.
			const Vector3 a = box_corner_facing(p_transform_a, box_A->get_half_extents(), p_transform_b.origin);
			const Vector3 b = box_corner_facing(p_transform_b, box_B->get_half_extents(), p_transform_a.origin);
			const Vector3 w = a - b;
			put(0, w);
			for (int i = 0; i < 3; i++) {
				put(1 + i * 2, rim_axis(w, p_transform_a.basis.get_axis(i)));
				put(2 + i * 2, rim_axis(w, p_transform_b.basis.get_axis(i)));
			}
			put(7, Vector3());
			load_axes8(xyz, 0, axes);
			if (!test.test_axes8(axes, 7, 0, project)) {
				return;
			}
		}
		generate_box_box_contacts<with_margin>(test.get_best_axis(), box_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
		return;
	}
#endif
	if (!test_face_axes(test, p_transform_a) || !test_face_axes(test, p_transform_b)) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!test.test_cross_axis(p_transform_a.basis.get_axis(i).cross(p_transform_b.basis.get_axis(j)))) {
				return;
			}
		}
	}
	if (with_margin) {
		// Grown boxes can be kept apart by their nearest corners alone.
		const Vector3 a = box_corner_facing(p_transform_a, box_A->get_half_extents(), p_transform_b.origin);
		const Vector3 b = box_corner_facing(p_transform_b, box_B->get_half_extents(), p_transform_a.origin);
		const Vector3 w = a - b;
		if (!test.test_axis_normalized(w)) {
			return;
		}
		for (int i = 0; i < 3; i++) {
			if (!test.test_axis_normalized(rim_axis(w, p_transform_a.basis.get_axis(i)))) {
				return;
			}
			if (!test.test_axis_normalized(rim_axis(w, p_transform_b.basis.get_axis(i)))) {
				return;
			}
		}
	}
	generate_box_box_contacts<with_margin>(test.get_best_axis(), box_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
}

template <bool with_margin>
void collide_box_box(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	collide_box_box_groups<with_margin>(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_margin_a, p_margin_b);
}

template <bool with_margin>
void collide_box_capsule(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const CapsuleShapeSW *capsule_B = static_cast<const CapsuleShapeSW *>(p_b);
	SeparatingAxisTest<BoxShapeSW, CapsuleShapeSW, with_margin> test(box_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	if (!test_face_axes(test, p_transform_a)) {
		return;
	}
	const Vector3 he = box_A->get_half_extents();
	const Vector3 n = p_transform_b.basis.get_axis(2).normalized();
	for (int i = 0; i < 3; i++) {
		if (!test.test_cross_axis(p_transform_a.basis.get_axis(i).cross(n))) {
			return;
		}
	}
	for (int k = 0; k < 8; k++) {
		const Vector3 r = box_corner(p_transform_a, he, k) - p_transform_b.origin;
		if (!test.test_axis_normalized(r - n * n.dot(r))) {
			return;
		}
	}
	const Vector3 cap = p_transform_b.basis.get_axis(2) * (capsule_B->get_height() * 0.5f);
	for (int side = 0; side < 2; side++) {
		const Vector3 e = side == 0 ? p_transform_b.origin + cap : p_transform_b.origin - cap;
		const Vector3 p = e - box_corner_facing(p_transform_a, he, e);
		if (!test.test_axis_normalized(p)) {
			return;
		}
		for (int j = 0; j < 3; j++) {
			if (!test.test_axis_normalized(rim_axis(p, p_transform_a.basis.get_axis(j)))) {
				return;
			}
		}
	}
	test.generate_contacts();
}


template <bool with_margin>
void collide_box_cylinder(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const CylinderShapeSW *cylinder_B = static_cast<const CylinderShapeSW *>(p_b);
	SeparatingAxisTest<BoxShapeSW, CylinderShapeSW, with_margin> test(box_A, p_transform_a, cylinder_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	const Vector3 n = p_transform_b.basis.get_axis(1).normalized();
	const Vector3 he = box_A->get_half_extents();
	Vector3 corners[8];
#if defined(__SSE2__)
	// In order, eight lanes at a time after the first four axes: A's faces, B's axis
	// (normalised in its lane as above, so tested as it is), the three crosses, the
	// corners' axes, the rim axes.
	const BoxCylinderProjector project{ p_transform_a, he, p_transform_b, cylinder_B->get_height(), cylinder_B->get_radius(), n };
	LaneBatch8<SeparatingAxisTest<BoxShapeSW, CylinderShapeSW, with_margin>, BoxCylinderProjector> batch(test, project);
	// The first face alone, then the next three: pairs found apart mostly are there.
	if (!test.test_axis_normalized(p_transform_a.basis.get_axis(0))) {
		return;
	}
	batch.add(p_transform_a.basis.get_axis(1));
	batch.add(p_transform_a.basis.get_axis(2));
	batch.add(p_transform_b.basis.get_axis(1));
	if (!batch.flush()) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		batch.add(p_transform_a.basis.get_axis(i).cross(n), true);
	}
	for (int k = 0; k < 8; k++) {
		corners[k] = box_corner(p_transform_a, he, k);
		const Vector3 r = corners[k] - p_transform_b.origin;
		if (!batch.add(r - n * n.dot(r))) {
			return;
		}
	}
	const auto test_rim_axis = [&](const Vector3 &p_axis) { return batch.add(p_axis); };
#else
	if (!test_face_axes(test, p_transform_a)) {
		return;
	}
	if (!test.test_axis(n)) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		if (!test.test_cross_axis(p_transform_a.basis.get_axis(i).cross(n))) {
			return;
		}
	}
	for (int k = 0; k < 8; k++) {
		corners[k] = box_corner(p_transform_a, he, k);
		const Vector3 r = corners[k] - p_transform_b.origin;
		if (!test.test_axis_normalized(r - n * n.dot(r))) {
			return;
		}
	}
	const auto test_rim_axis = [&](const Vector3 &p_axis) { return test.test_axis_normalized(p_axis); };
#endif
	static const int edges[12][2] = { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 0, 2 }, { 1, 3 }, { 4, 6 }, { 5, 7 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } };
	const Vector3 cap = n * (cylinder_B->get_height() * 0.5f);
	for (int side = 0; side < 2; side++) {
		const Vector3 c = side == 0 ? p_transform_b.origin + cap : p_transform_b.origin - cap;
		for (int i = 0; i < 12; i++) {
			const Vector3 &q0 = corners[edges[i][0]];
			const Vector3 u = (corners[edges[i][1]] - q0).normalized();
			const real_t t = u.dot(n);
			if (std::fabs((double)t) < 0.00001) {
				continue; // Parallel to the cap plane: the edge never meets the rim's plane.
			}
			const Vector3 p = q0 + u * ((c - q0).dot(n) / t);
			if (!test_rim_axis((c - p).cross(n).cross(u))) {
				return;
			}
		}
	}
#if defined(__SSE2__)
	if (!batch.flush()) {
		return;
	}
#endif
	test.generate_contacts();
}

template <bool with_margin>
void collide_box_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SeparatingAxisTest<BoxShapeSW, ConvexPolygonShapeSW, with_margin> test(box_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	const WorldHullPoints world_B(convex_B->get_mesh(), p_transform_b);
	test.use_world_points(nullptr, &world_B);
	if (!test.test_previous_axis()) {
		return;
	}
	if (!test_face_axes(test, p_transform_a)) {
		return;
	}
	const ConvexMeshData &mesh = convex_B->get_mesh();
	const Vector3 *vertices = mesh.vertices.ptr();
	const ConvexMeshData::Edge *edges = mesh.edges.ptr();
	const int edge_count = mesh.edges.size();
	for (int i = 0; i < mesh.faces.size(); i++) {
		if (!test.test_axis_normalized(world_face_normal(p_transform_b, mesh.faces[i].plane))) {
			return;
		}
	}
	for (int i = 0; i < 3; i++) {
		const Vector3 axis = p_transform_a.basis.get_axis(i);
		for (int j = 0; j < edge_count; j++) {
			const Vector3 e = p_transform_b.basis.xform(vertices[edges[j].a]) - p_transform_b.basis.xform(vertices[edges[j].b]);
			if (!test.test_axis_normalized(axis.cross(e))) {
				return;
			}
		}
	}
	if (with_margin) {
		const Vector3 he = box_A->get_half_extents();
		for (int i = 0; i < mesh.vertices.size(); i++) {
			const Vector3 w = p_transform_b.xform(vertices[i]);
			const Vector3 p = box_corner_facing(p_transform_a, he, w) - w;
			if (!test.test_axis_normalized(p)) {
				return;
			}
			for (int j = 0; j < 3; j++) {
				if (!test.test_axis_normalized(rim_axis(p, p_transform_a.basis.get_axis(j)))) {
					return;
				}
			}
		}
		for (int k = 0; k < 8; k++) {
			const Vector3 v = box_corner(p_transform_a, he, k);
			for (int j = 0; j < edge_count; j++) {
				const Vector3 q0 = p_transform_b.xform(vertices[edges[j].a]);
				const Vector3 q1 = p_transform_b.xform(vertices[edges[j].b]);
				const Vector3 e = q1 - q0;
				if (!test.test_axis_normalized(rim_axis(v - q1, e))) {
					return;
				}
			}
		}
	}
	test.generate_contacts();
}

template <bool with_margin>
void collide_box_face(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SeparatingAxisTest<BoxShapeSW, FaceShapeSW, with_margin> test(box_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	const Vector3 f[3] = { p_transform_b.xform(face_B->vertex[0]), p_transform_b.xform(face_B->vertex[1]), p_transform_b.xform(face_B->vertex[2]) };
	if (!test.test_axis_normalized((f[0] - f[2]).cross(f[0] - f[1]))) {
		return;
	}
	if (!test_face_axes(test, p_transform_a)) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		const Vector3 e = f[i] - f[(i + 1) % 3];
		for (int j = 0; j < 3; j++) {
			if (!test.test_axis_normalized(e.cross(p_transform_a.basis.get_axis(j)))) {
				return;
			}
		}
	}
	if (with_margin) {
		const Vector3 he = box_A->get_half_extents();
		for (int i = 0; i < 3; i++) {
			const Vector3 p = box_corner_facing(p_transform_a, he, f[i]) - f[i];
			if (!test.test_axis_normalized(p)) {
				return;
			}
			for (int j = 0; j < 3; j++) {
				if (!test.test_axis_normalized(rim_axis(p, p_transform_a.basis.get_axis(j)))) {
					return;
				}
			}
		}
		for (int k = 0; k < 8; k++) {
			const Vector3 v = box_corner(p_transform_a, he, k);
			for (int j = 0; j < 3; j++) {
				const Vector3 &f1 = f[(j + 1) % 3];
				const Vector3 e = f1 - f[j];
				if (!test.test_axis_normalized(rim_axis(v - f1, e))) {
					return;
				}
			}
		}
	}
	test.generate_contacts();
}

ZARVO_SAT_INSTANTIATE(box_box)
ZARVO_SAT_INSTANTIATE(box_capsule)
ZARVO_SAT_INSTANTIATE(box_cylinder)
ZARVO_SAT_INSTANTIATE(box_convex_polygon)
ZARVO_SAT_INSTANTIATE(box_face)
