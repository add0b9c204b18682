// The box row of the 3D separating-axis pairs: a box as A.

#include "servers/physics/sat_3d_routines.h"

// ---- Box pairs ----

template <bool with_margin>
void collide_box_box(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const BoxShapeSW *box_B = static_cast<const BoxShapeSW *>(p_b);
	SeparatingAxisTest<BoxShapeSW, BoxShapeSW, with_margin> test(box_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	// The axis kept from an earlier contact goes first and may settle the pair with one test. If
	// it does not separate, its depth stands as the first candidate and wins ties. Here and below,
	// a plain return means no contact, since collided is still false.
	if (!test.test_previous_axis()) {
		return;
	}
	if (!test_face_axes(test, p_transform_a) || !test_face_axes(test, p_transform_b)) {
		return;
	}
	// Nine products of edge directions. For two boxes turned alike, the three with i equal to j
	// vanish and are left out by test_cross_axis; the other six repeat face directions.
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!test.test_cross_axis(p_transform_a.basis.get_axis(i).cross(p_transform_b.basis.get_axis(j)))) {
				return;
			}
		}
	}
	// A margin widens the ranges equally along every axis, which rounds corners and edges, so the
	// axes above no longer suffice. Take aligned boxes whose nearest corners are 1 apart in x, y
	// and z, with margins of 0.8 each: the face axes see a gap of 1 against 1.6, but the corner
	// direction sees 1.73 and separates them.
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
	// Box pairs have a generator of their own, which takes the best axis and both boxes instead of
	// the support features the other routines here use.
	generate_box_box_contacts<with_margin>(test.get_best_axis(), box_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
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
	// The capsule lies along its local z axis, the cylinder below along its local y. Unit length
	// is needed for the projection in the corner loop.
	const Vector3 n = p_transform_b.basis.get_axis(2).normalized();
	for (int i = 0; i < 3; i++) {
		if (!test.test_cross_axis(p_transform_a.basis.get_axis(i).cross(n))) {
			return;
		}
	}
	// Corner against the capsule's side: taking away the part of r along n leaves the shortest way
	// from the axis line to the corner. With n (0, 0, 1) and r (3, 4, 5) that is (3, 4, 0). A
	// corner on the line leaves a zero vector, which test_axis replaces with the up axis.
	for (int k = 0; k < 8; k++) {
		const Vector3 r = box_corner(p_transform_a, he, k) - p_transform_b.origin;
		if (!test.test_axis_normalized(r - n * n.dot(r))) {
			return;
		}
	}
	const Vector3 cap = p_transform_b.basis.get_axis(2) * (capsule_B->get_height() * 0.5f);
	// Each round end against the box's corner and edges. This runs without margins too, because
	// the ends are round to begin with.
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
	if (!test_face_axes(test, p_transform_a)) {
		return;
	}
	// The normal of both flat ends. It is already of unit length, which test_axis needs for its
	// depths to be distances.
	if (!test.test_axis(n)) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		if (!test.test_cross_axis(p_transform_a.basis.get_axis(i).cross(n))) {
			return;
		}
	}
	// Also fills corners, which the edge loop below reads, so this loop must stay ahead of it.
	for (int k = 0; k < 8; k++) {
		corners[k] = box_corner(p_transform_a, he, k);
		const Vector3 r = corners[k] - p_transform_b.origin;
		if (!test.test_axis_normalized(r - n * n.dot(r))) {
			return;
		}
	}
	const auto test_rim_axis = [&](const Vector3 &p_axis) { return test.test_axis_normalized(p_axis); };
	// The two indices of each pair differ in one bit, so the list matches the box's edges only
	// while box_corner lets each bit of k choose the side along one axis.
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
			// Where the edge's line, not just the edge, meets the plane of this cap. With n and c
			// both (0, 1, 0), q0 (2, 0, 0) and u (0.6, 0.8, 0), t is 0.8, the step is 1 / 0.8 =
			// 1.25 and p is (2.75, 1, 0).
			const Vector3 p = q0 + u * ((c - q0).dot(n) / t);
			// The first product is the rim's tangent at its point towards p; crossing it with u
			// gives an axis square to both the rim and the edge.
			if (!test_rim_axis((c - p).cross(n).cross(u))) {
				return;
			}
		}
	}
	test.generate_contacts();
}

template <bool with_margin>
void collide_box_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SeparatingAxisTest<BoxShapeSW, ConvexPolygonShapeSW, with_margin> test(box_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	const WorldHullPoints world_B(convex_B->get_mesh(), p_transform_b);
	// Must come before the first test so that the kept axis uses the buffer too. A hull of more
	// than 128 points is not cached, and the test then projects the shape itself.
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
			// Only the basis is applied, since the origin would cancel out in the difference.
			const Vector3 e = p_transform_b.basis.xform(vertices[edges[j].a]) - p_transform_b.basis.xform(vertices[edges[j].b]);
			// A hull edge exactly parallel to the box axis gives a zero product, which is tested
			// on the up axis rather than left out.
			if (!test.test_axis_normalized(axis.cross(e))) {
				return;
			}
		}
	}
	if (with_margin) {
		const Vector3 he = box_A->get_half_extents();
		// Each hull vertex against the box corner facing it, then against the three edge
		// directions of the box.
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
		// The reverse case, box corners against hull edges: a hull with 12 edges adds 96 tests.
		// Pairs separated earlier never get this far.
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
	// The triangle's normal is the first axis tested, as the kept axis is not tried here, so it
	// wins ties of depth. Its sign does not matter, since test_ranges turns the best axis from B
	// towards A.
	if (!test.test_axis_normalized((f[0] - f[2]).cross(f[0] - f[1]))) {
		return;
	}
	if (!test_face_axes(test, p_transform_a)) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		// The remainder closes the triangle: for i = 2 the edge joins vertices 2 and 0.
		const Vector3 e = f[i] - f[(i + 1) % 3];
		for (int j = 0; j < 3; j++) {
			if (!test.test_axis_normalized(e.cross(p_transform_a.basis.get_axis(j)))) {
				return;
			}
		}
	}
	if (with_margin) {
		const Vector3 he = box_A->get_half_extents();
		// Needed only with margins, which round the triangle's corners and the box's edges.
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
		// Eight box corners against three triangle edges, 24 more axes.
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

// The templates are defined here while the tables in collision_solver_sat.cpp take their
// addresses, so a new box pair needs its own line here to link.
ZARVO_SAT_INSTANTIATE(box_box)
ZARVO_SAT_INSTANTIATE(box_capsule)
ZARVO_SAT_INSTANTIATE(box_cylinder)
ZARVO_SAT_INSTANTIATE(box_convex_polygon)
ZARVO_SAT_INSTANTIATE(box_face)
