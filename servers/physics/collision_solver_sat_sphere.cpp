// The sphere row of the 3D separating-axis pairs: a sphere as A.

#include "servers/physics/sat_3d_routines.h"

// ---- Sphere pairs ----

// B's supports along p_direction; a box's in line.
template <class ShapeB>
_FORCE_INLINE_ void sphere_pair_supports(const ShapeB *p_shape, const Vector3 &p_direction, int p_max, Vector3 *r_supports, int &r_count,
		SupportKind &r_kind) {
	p_shape->ShapeB::get_supports(p_direction, p_max, r_supports, r_count, r_kind);
}

template <>
_FORCE_INLINE_ void sphere_pair_supports<BoxShapeSW>(const BoxShapeSW *p_shape, const Vector3 &p_direction, int p_max, Vector3 *r_supports,
		int &r_count, SupportKind &r_kind) {
	p_shape->get_supports_in_line(p_direction, p_max, r_supports, r_count, r_kind);
}

// B's supports along the best axis (B's frame, normalised), as the contact step takes
// them: only what the generators may read past the count (at most the first three
// points of a feature) is zeroed, not the whole buffer.
template <class ShapeB>
struct SphereSupportsB {
	static const int max_supports = 16;
	alignas(Vector3) unsigned char storage[max_supports * sizeof(Vector3)];
	Vector3 *points = reinterpret_cast<Vector3 *>(storage);
	int count = 0;
	SupportKind kind = SUPPORT_POINT;

	template <class Test>
	_FORCE_INLINE_ SphereSupportsB(const Test &p_test, const Vector3 &p_best_axis) {
		for (int i = 0; i < 3; i++) {
			new (&points[i]) Vector3();
		}
		const Transform &transform_B = p_test.get_transform_B();
		sphere_pair_supports(p_test.get_shape_B(), transform_B.basis.xform_inv(p_best_axis).normalized(), max_supports, points, count, kind);
	}
	SphereSupportsB(const SphereSupportsB &) = delete;
	SphereSupportsB &operator=(const SphereSupportsB &) = delete;
};

// Whether two vectors hold the same bits (-0 is not +0; a NaN is itself).
_FORCE_INLINE_ bool same_bits(const Vector3 &p_a, const Vector3 &p_b) {
	uint32_t a[3], b[3];
	std::memcpy(a, &p_a, sizeof(a));
	std::memcpy(b, &p_b, sizeof(b));
	return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) == 0;
}

// The pair of points a sphere routine reports for a best axis. It depends on that axis,
// the shapes, their transforms and margins only, so a routine may work it out for the
// best axis so far and keep it when the later candidates leave that axis best.
struct SphereContact {
	enum Kind {
		NONE, // B has no feature (an empty hull): nothing is reported.
		PAIR, // point_A against point_B.
		GENERAL, // A kind of feature only the general path knows.
	};
	Kind kind = NONE;
	Vector3 point_A;
	Vector3 point_B;
};

// What generate_contacts does for a sphere as A, up to the report. Its support is always
// one point, which comes first (no kind is lower) and meets B's feature directly; B's
// points are placed in the world only as far as that generator reads them. The same
// arithmetic, in the same order, as the general path.
template <class ShapeB, bool with_margin>
_FORCE_INLINE_ SphereContact sphere_contact(const SeparatingAxisTest<SphereShapeSW, ShapeB, with_margin> &p_test, const Vector3 &p_best_axis,
		real_t p_margin_A, real_t p_margin_B) {
	SphereContact contact;
	const Transform &transform_A = p_test.get_transform_A();
	contact.point_A = transform_A.xform(transform_A.basis.xform_inv(-p_best_axis).normalized() * p_test.get_shape_A()->get_radius());
	if (with_margin) {
		contact.point_A -= p_best_axis * p_margin_A;
	}

	const SphereSupportsB<ShapeB> supports(p_test, p_best_axis);
	const Vector3 *supports_B = supports.points;
	const int count_B = supports.count;
	const SupportKind kind_B = supports.kind;
	const Transform &transform_B = p_test.get_transform_B();
	if (count_B == 0) {
		return contact;
	}
	// Only the points the generator of B's kind reads, each kept in registers: a point
	// stored and read back whole waits for its stores.
	const auto place = [&](const Vector3 &p_point) {
		Vector3 point = transform_B.xform(p_point);
		if (with_margin) {
			point += p_best_axis * p_margin_B;
		}
		return point;
	};
	const Vector3 &point_A = contact.point_A;
	contact.kind = SphereContact::PAIR;
	switch (kind_B) {
		case SUPPORT_POINT:
			contact.point_B = place(supports_B[0]);
			break;
		case SUPPORT_EDGE: {
			const Vector3 b_0 = place(supports_B[0]);
			const Vector3 b_1 = count_B > 1 ? place(supports_B[1]) : supports_B[1];
			contact.point_B = closest_on_line(b_0, b_1, point_A);
		} break;
		case SUPPORT_FACE:
		case SUPPORT_CIRCLE: {
			const Vector3 b_0 = place(supports_B[0]);
			const Vector3 b_1 = count_B > 1 ? place(supports_B[1]) : supports_B[1];
			const Vector3 b_2 = count_B > 2 ? place(supports_B[2]) : supports_B[2];
			const FeaturePlane plane(b_0, b_1, b_2);
			contact.point_B = plane.project(point_A);
		} break;
		default:
			contact.kind = SphereContact::GENERAL;
			break;
	}
	return contact;
}

// An unknown kind of B's feature: all of B's points placed and the general generators
// (which report it), with the sphere's point as sphere_contact gives it.
template <class ShapeB, bool with_margin>
void generate_sphere_contacts_general(const SeparatingAxisTest<SphereShapeSW, ShapeB, with_margin> &p_test, ContactCollector *p_collector,
		const Vector3 &p_point_A, real_t p_margin_B) {
	const Vector3 best_axis = p_test.get_best_axis();
	SphereSupportsB<ShapeB> supports(p_test, best_axis);
	Vector3 *supports_B = supports.points;
	const int count_B = supports.count;
	const Transform &transform_B = p_test.get_transform_B();
	for (int i = 0; i < count_B; i++) {
		supports_B[i] = transform_B.xform(supports_B[i]);
		if (with_margin) {
			supports_B[i] += best_axis * p_margin_B;
		}
	}
	generate_contacts_from_supports(&p_point_A, 1, SUPPORT_POINT, supports_B, count_B, supports.kind, p_collector);
}

// The contact step of a sphere routine, given the contact for its best axis (p_early,
// worked out for p_early_axis, when that is the best axis bit for bit; else worked out
// here).
template <class ShapeB, bool with_margin>
_FORCE_INLINE_ void generate_sphere_contacts(const SeparatingAxisTest<SphereShapeSW, ShapeB, with_margin> &p_test,
		ContactCollector *p_collector, real_t p_margin_A, real_t p_margin_B, const SphereContact *p_early = nullptr,
		const Vector3 *p_early_axis = nullptr) {
	const Vector3 best_axis = p_test.get_best_axis();
	if (!p_collector->wants_points(best_axis)) {
		return;
	}
	const SphereContact contact = p_early && same_bits(*p_early_axis, best_axis) ?
			*p_early :
			sphere_contact(p_test, best_axis, p_margin_A, p_margin_B);
	p_collector->normal = best_axis;
	if (p_collector->previous_axis) {
		*p_collector->previous_axis = best_axis;
	}
	p_collector->collided = true;
	switch (contact.kind) {
		case SphereContact::NONE:
			return; // A shape without a feature (an empty hull) touches nothing.
		case SphereContact::PAIR:
			p_collector->report(contact.point_A, contact.point_B);
			return;
		case SphereContact::GENERAL:
			generate_sphere_contacts_general(p_test, p_collector, contact.point_A, p_margin_B);
			return;
	}
}

template <bool with_margin>
void collide_sphere_sphere(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const SphereShapeSW *sphere_B = static_cast<const SphereShapeSW *>(p_b);
	SeparatingAxisTest<SphereShapeSW, SphereShapeSW, with_margin> test(sphere_A, p_transform_a, sphere_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	if (!test.test_axis_normalized(p_transform_a.origin - p_transform_b.origin)) {
		return;
	}
	generate_sphere_contacts(test, p_collector, p_margin_a, p_margin_b);
}

template <bool with_margin>
void collide_sphere_box(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const BoxShapeSW *box_B = static_cast<const BoxShapeSW *>(p_b);
	SeparatingAxisTest<SphereShapeSW, BoxShapeSW, with_margin> test(sphere_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	if (!test_face_axes(test, p_transform_b)) {
		return;
	}
	const Vector3 &centre = p_transform_a.origin;
	const Vector3 he = box_B->get_half_extents();
	const Vector3 c = p_transform_b.basis.xform_inv(centre - p_transform_b.origin);
	const Vector3 corner = p_transform_b.xform(Vector3(c.x < 0 ? -he.x : he.x, c.y < 0 ? -he.y : he.y, c.z < 0 ? -he.z : he.z));
	const Vector3 to_centre = centre - corner;
	const Vector3 point_axis = to_centre.normalized();
	if (!test.test_axis(point_axis)) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		if (!test.test_axis_normalized(rim_axis(point_axis, p_transform_b.basis.get_axis(i)))) {
			return;
		}
	}
	generate_sphere_contacts(test, p_collector, p_margin_a, p_margin_b);
}

template <bool with_margin>
void collide_sphere_capsule(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const CapsuleShapeSW *capsule_B = static_cast<const CapsuleShapeSW *>(p_b);
	SeparatingAxisTest<SphereShapeSW, CapsuleShapeSW, with_margin> test(sphere_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	const Vector3 &a0 = p_transform_a.origin;
	const Vector3 &b0 = p_transform_b.origin;
	const Vector3 cap = p_transform_b.basis.get_axis(2) * (capsule_B->get_height() * 0.5f);
	if (!test.test_axis_normalized((b0 + cap) - a0)) {
		return;
	}
	if (!test.test_axis_normalized((b0 - cap) - a0)) {
		return;
	}
	if (!test.test_axis_normalized((a0 - b0).cross(cap).cross(cap))) {
		return;
	}
	generate_sphere_contacts(test, p_collector, p_margin_a, p_margin_b);
}

template <bool with_margin>
void collide_sphere_cylinder(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const CylinderShapeSW *cylinder_B = static_cast<const CylinderShapeSW *>(p_b);
	SeparatingAxisTest<SphereShapeSW, CylinderShapeSW, with_margin> test(sphere_A, p_transform_a, cylinder_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	if (!test.test_previous_axis()) {
		return;
	}
	const Vector3 &a0 = p_transform_a.origin;
	const Vector3 &b0 = p_transform_b.origin;
	const Vector3 col_y = p_transform_b.basis.get_axis(1);
	const Vector3 u = col_y.normalized();
	if (!test.test_axis(u)) {
		return;
	}
	if (!test.test_axis_normalized(u.cross(b0 - a0).cross(u))) {
		return;
	}
	const real_t h = (real_t)((double)cylinder_B->get_height() * 0.5 * (double)col_y.length());
	const real_t cap_radius = p_transform_b.basis.get_axis(0).length() * cylinder_B->get_radius();
	for (int side = 0; side < 2; side++) {
		const Vector3 axis_dir = side == 0 ? u : -u;
		const Vector3 cap_centre = b0 + axis_dir * h;
		const Vector3 v = a0 - cap_centre;
		const Vector3 p = v - axis_dir * v.dot(axis_dir);
		const real_t pl = p.length();
		if ((double)pl < 0.00001) {
			continue;
		}
		const Vector3 rim_point = cap_centre + p * (cap_radius / pl);
		if (!test.test_axis_normalized(rim_point - a0)) {
			return;
		}
	}
	generate_sphere_contacts(test, p_collector, p_margin_a, p_margin_b);
}

template <bool with_margin>
void collide_sphere_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	SeparatingAxisTest<SphereShapeSW, ConvexPolygonShapeSW, with_margin> test(sphere_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	const WorldHullPoints world_B(convex_B->get_mesh(), p_transform_b);
	test.use_world_points(nullptr, &world_B);
	if (!test.test_previous_axis()) {
		return;
	}
	const ConvexMeshData &mesh = convex_B->get_mesh();
	const Vector3 &a0 = p_transform_a.origin;
	for (int i = 0; i < mesh.faces.size(); i++) {
		if (!test.test_axis_normalized(world_face_normal(p_transform_b, mesh.faces[i].plane))) {
			return;
		}
	}
	const Vector3 *vertices = mesh.vertices.ptr();
	for (int i = 0; i < mesh.edges.size(); i++) {
		const Vector3 pa = p_transform_b.xform(vertices[mesh.edges[i].a]);
		const Vector3 pb = p_transform_b.xform(vertices[mesh.edges[i].b]);
		const Vector3 e = pb - pa;
		const Vector3 w = pb - a0;
		if (!test.test_axis_normalized(e.cross(w).cross(e))) {
			return;
		}
	}
	for (int i = 0; i < mesh.vertices.size(); i++) {
		if (!test.test_axis_normalized(a0 - p_transform_b.xform(vertices[i]))) {
			return;
		}
	}
	generate_sphere_contacts(test, p_collector, p_margin_a, p_margin_b);
}

template <bool with_margin>
void collide_sphere_face(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b,
		ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SeparatingAxisTest<SphereShapeSW, FaceShapeSW, with_margin> test(sphere_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);
	const Vector3 &a0 = p_transform_a.origin;
	const Vector3 f[3] = { p_transform_b.xform(face_B->vertex[0]), p_transform_b.xform(face_B->vertex[1]), p_transform_b.xform(face_B->vertex[2]) };
	if (!test.test_axis_normalized((f[0] - f[2]).cross(f[0] - f[1]))) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		const Vector3 s = f[i] - a0;
		if (!test.test_axis_normalized(s)) {
			return;
		}
		const Vector3 t = f[(i + 1) % 3] - f[i];
		if (!test.test_axis_normalized(s.cross(t).cross(t))) {
			return;
		}
	}
	generate_sphere_contacts(test, p_collector, p_margin_a, p_margin_b);
}

ZARVO_SAT_INSTANTIATE(sphere_sphere)
ZARVO_SAT_INSTANTIATE(sphere_box)
ZARVO_SAT_INSTANTIATE(sphere_capsule)
ZARVO_SAT_INSTANTIATE(sphere_cylinder)
ZARVO_SAT_INSTANTIATE(sphere_convex_polygon)
ZARVO_SAT_INSTANTIATE(sphere_face)
