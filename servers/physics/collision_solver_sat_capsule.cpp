// The capsule and cylinder rows of the 3D separating-axis pairs.

#include "servers/physics/sat_3d_routines.h"

// ---- Capsule pairs ----

template <bool with_margin>
void collide_capsule_capsule(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	// The casts are unchecked, so both shapes must really be capsules. Each is treated as a
	// segment with a ball at either end, and the candidates come from the two segments and their
	// four end points. A candidate that finds the shapes apart returns before generate_contacts,
	// so nothing is reported.
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const CapsuleShapeSW *capsule_B = static_cast<const CapsuleShapeSW *>(p_b);
	SeparatingAxisTest<CapsuleShapeSW, CapsuleShapeSW, with_margin> test(capsule_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	// Half the segment, with the basis's scale left in: axis (0, 0, 1), height 2 and origin (5, 0,
	// 0) give u = (0, 0, 1) and the ends (5, 0, 1) and (5, 0, -1).
	const Vector3 u = p_transform_a.basis.get_axis(2) * (capsule_A->get_height() * 0.5f);
	const Vector3 v = p_transform_b.basis.get_axis(2) * (capsule_B->get_height() * 0.5f);
	const Vector3 p1 = p_transform_a.origin + u;
	const Vector3 p2 = p_transform_a.origin - u;
	const Vector3 q1 = p_transform_b.origin + v;
	const Vector3 q2 = p_transform_b.origin - v;
	// A rim entry needs only one end of its own segment: p1 - q1 and p2 - q1 differ by 2u, which
	// lies along u itself. For parallel capsules u.cross(v) is zero and gives no direction, so the
	// other entries have to cover that case.
	const Vector3 axes[9] = {
		p1 - q1,
		p1 - q2,
		p2 - q1,
		p2 - q2,
		rim_axis(p1 - q1, u),
		rim_axis(p1 - q2, u),
		rim_axis(q1 - p1, v),
		rim_axis(q1 - p2, v),
		u.cross(v),
	};
	for (int i = 0; i < 9; i++) {
		if (!test.test_axis_normalized(axes[i])) {
			return;
		}
	}
	test.generate_contacts();
}

template <bool with_margin>
void collide_capsule_cylinder(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const CylinderShapeSW *cylinder_B = static_cast<const CylinderShapeSW *>(p_b);
	typedef SeparatingAxisTest<CapsuleShapeSW, CylinderShapeSW, with_margin> Test;
	Test test(capsule_A, p_transform_a, cylinder_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	// The capsule runs along its axis 2 and the cylinder along its axis 1, so the two indices are
	// not interchangeable. This one keeps the basis's scale because u is built from it; c is made
	// unit length.
	const Vector3 a = p_transform_a.basis.get_axis(2);
	const Vector3 u = a * (capsule_A->get_height() * 0.5f);
	const Vector3 p1 = p_transform_a.origin + u;
	const Vector3 p2 = p_transform_a.origin - u;
	const Vector3 c = p_transform_b.basis.get_axis(1).normalized();
	const Vector3 d = p_transform_b.origin - p_transform_a.origin;
	// The part of d across a, times a's squared length: a = (0, 0, 1) and d = (3, 0, 4) give (0,
	// 3, 0) and then (3, 0, 0). It is zero when d runs along a.
	const Vector3 side_A = a.cross(d).cross(a);
	const Vector3 axes[5] = {
		c,
		rim_axis(p_transform_b.origin - p1, c),
		rim_axis(p_transform_b.origin - p2, c),
		side_A,
		c.cross(d).cross(c),
	};
	// The count must match the array above. No generate_contacts follows, so this call has to
	// finish the pair.
	fixed_axes_then_witness_axis(test, axes, 5, a, c, p_margin_a, p_margin_b);
}

template <bool with_margin>
void collide_capsule_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SeparatingAxisTest<CapsuleShapeSW, ConvexPolygonShapeSW, with_margin> test(capsule_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	// The test receives this object's address, so it must live until generate_contacts returns. It
	// is handed over before the previous axis is tried, so that every test can use it.
	const WorldHullPoints world_B(convex_B->get_mesh(), p_transform_b);
	test.use_world_points(nullptr, &world_B);
	if (!test.test_previous_axis()) {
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
	const Vector3 a = p_transform_a.basis.get_axis(2);
	// Hull edges against the capsule's segment. Only the basis is applied, since the origin would
	// cancel in the difference.
	for (int i = 0; i < edge_count; i++) {
		const Vector3 e = p_transform_b.basis.xform(vertices[edges[i].a]) - p_transform_b.basis.xform(vertices[edges[i].b]);
		if (!test.test_axis_normalized(e.cross(a))) {
			return;
		}
	}
	const Vector3 u = a * (capsule_A->get_height() * 0.5f);
	// Side 0 is the ball at origin + u, side 1 the one at origin - u. The first end of an edge is
	// enough for the offset, as the second differs from it only along e.
	for (int side = 0; side < 2; side++) {
		const Vector3 p = side == 0 ? p_transform_a.origin + u : p_transform_a.origin - u;
		for (int i = 0; i < edge_count; i++) {
			const Vector3 e = p_transform_b.basis.xform(vertices[edges[i].a]) - p_transform_b.basis.xform(vertices[edges[i].b]);
			if (!test.test_axis_normalized(rim_axis(p - p_transform_b.xform(vertices[edges[i].a]), e))) {
				return;
			}
		}
	}
	test.generate_contacts();
}

template <bool with_margin>
void collide_capsule_face(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SeparatingAxisTest<CapsuleShapeSW, FaceShapeSW, with_margin> test(capsule_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	// The corners are placed in the world first, so the normal and edges below belong to the
	// triangle as scaled and turned by the basis.
	const Vector3 w[3] = { p_transform_b.xform(face_B->vertex[0]), p_transform_b.xform(face_B->vertex[1]), p_transform_b.xform(face_B->vertex[2]) };
	if (!test.test_axis_normalized((w[0] - w[2]).cross(w[0] - w[1]))) {
		return;
	}
	const Vector3 u = p_transform_a.basis.get_axis(2) * (capsule_A->get_height() * 0.5f);
	const Vector3 p1 = p_transform_a.origin + u;
	const Vector3 p2 = p_transform_a.origin - u;
	// Six candidates for each edge and its first corner, 18 after the normal. The modulo closes
	// the triangle: i = 2 takes w[2] - w[0]. The rim about u may start from the capsule's origin,
	// because p1 and p2 differ from it only along u.
	for (int i = 0; i < 3; i++) {
		const Vector3 e = w[i] - w[(i + 1) % 3];
		const Vector3 axes[6] = {
			e.cross(u),
			rim_axis(p_transform_a.origin - w[i], u),
			p1 - w[i],
			rim_axis(p1 - w[i], e),
			p2 - w[i],
			rim_axis(p2 - w[i], e),
		};
		for (int j = 0; j < 6; j++) {
			if (!test.test_axis_normalized(axes[j])) {
				return;
			}
		}
	}
	test.generate_contacts();
}

// ---- Cylinder pairs ----

template <bool with_margin>
void collide_cylinder_cylinder(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const CylinderShapeSW *cylinder_A = static_cast<const CylinderShapeSW *>(p_a);
	const CylinderShapeSW *cylinder_B = static_cast<const CylinderShapeSW *>(p_b);
	SeparatingAxisTest<CylinderShapeSW, CylinderShapeSW, with_margin> test(cylinder_A, p_transform_a, cylinder_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	const Vector3 a = p_transform_a.basis.get_axis(1);
	const Vector3 b = p_transform_b.basis.get_axis(1);
	const Vector3 d = p_transform_b.origin - p_transform_a.origin;
	// When both centres lie on one shared axis, d is parallel to a and b and the last two entries
	// are zero. The witness axis is then the only other source of a direction.
	const Vector3 axes[4] = { a, b, a.cross(d).cross(a), b.cross(d).cross(b) };
	fixed_axes_then_witness_axis(test, axes, 4, a, b, p_margin_a, p_margin_b);
}

template <bool with_margin>
void collide_cylinder_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const CylinderShapeSW *cylinder_A = static_cast<const CylinderShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	// The solver's callback gets this object by address, so it must be the same one that
	// generate_contacts reads afterwards.
	SeparatingAxisTest<CylinderShapeSW, ConvexPolygonShapeSW, with_margin> test(cylinder_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	// Only the solver's witness axis: a hull has no fixed axes against a round side.
	if (!gjk_epa_penetration_fallback(cylinder_A, p_transform_a, convex_B, p_transform_b,
				test_witness_axis<CylinderShapeSW, ConvexPolygonShapeSW, with_margin>, &test, p_margin_a, p_margin_b)) {
		return;
	}
	test.generate_contacts();
}

template <bool with_margin>
void collide_cylinder_face(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const CylinderShapeSW *cylinder_A = static_cast<const CylinderShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SeparatingAxisTest<CylinderShapeSW, FaceShapeSW, with_margin> test(cylinder_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	const Vector3 w[3] = { p_transform_b.xform(face_B->vertex[0]), p_transform_b.xform(face_B->vertex[1]), p_transform_b.xform(face_B->vertex[2]) };
	if (!test.test_axis_normalized((w[0] - w[2]).cross(w[0] - w[1]))) {
		return;
	}
	// The unit length matters below: test_axis takes c as it is, c * c.dot(r) is a projection only
	// for a unit c, and k is a cosine only if both g and c are unit vectors.
	const Vector3 c = p_transform_a.basis.get_axis(1).normalized();
	if (!test.test_axis(c)) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		if (!test.test_cross_axis((w[i] - w[(i + 1) % 3]).cross(c))) {
			return;
		}
	}
	// The direction from the cylinder's axis out to each corner: c = (0, 1, 0) and r = (3, 5, 4)
	// leave (3, 0, 4).
	for (int i = 0; i < 3; i++) {
		const Vector3 r = w[i] - p_transform_a.origin;
		if (!test.test_axis_normalized(r - c * c.dot(r))) {
			return;
		}
	}
	const Vector3 cap = c * (cylinder_A->get_height() * 0.5f);
	for (int side = 0; side < 2; side++) {
		const Vector3 cap_centre = side == 0 ? p_transform_a.origin + cap : p_transform_a.origin - cap;
		for (int j = 0; j < 3; j++) {
			const Vector3 g = (w[(j + 1) % 3] - w[j]).normalized();
			const real_t k = g.dot(c);
			if (std::fabs((double)k) < 0.00001) {
				continue; // Parallel to the cap plane, or no length.
			}
			// Here t is the height from corner to cap plane, and t / k the distance along g. With
			// c = (0, 1, 0), cap centre (0, 1, 0), corner (2, 3, 0) and g = (0.6, -0.8, 0), k =
			// -0.8 and t = -2, so the crossing is 2.5 along, at (3.5, 1, 0). It is on the edge's
			// whole line and may lie beyond either corner.
			const real_t t = (cap_centre - w[j]).dot(c);
			const Vector3 crossing = w[j] + Vector3(g.x * t / k, g.y * t / k, g.z * t / k);
			// The first product is a tangent of the cap's rim, the second is square to both that
			// tangent and the edge. The numbers above give (0, 0, -3.5) and then (-2.8, -2.1, 0).
			if (!test.test_axis_normalized((cap_centre - crossing).cross(c).cross(g))) {
				return;
			}
		}
	}
	test.generate_contacts();
}

// The templates are defined in this source file, so the versions used elsewhere have to be
// instantiated here. A new pair needs its own line.
ZARVO_SAT_INSTANTIATE(capsule_capsule)
ZARVO_SAT_INSTANTIATE(capsule_cylinder)
ZARVO_SAT_INSTANTIATE(capsule_convex_polygon)
ZARVO_SAT_INSTANTIATE(capsule_face)
ZARVO_SAT_INSTANTIATE(cylinder_cylinder)
ZARVO_SAT_INSTANTIATE(cylinder_convex_polygon)
ZARVO_SAT_INSTANTIATE(cylinder_face)
