/*
 * Gives a physics engine the geometry of its collision shapes: extent along an axis, farthest
 * points in a direction, closest point, segment and point tests, and inertia. Apart from
 * project_range, which takes a transform, the queries work in the shape's local space. The
 * set_data methods store the parameters and then call configure, which keeps the local bounding
 * box and tells the owners. The triangle mesh and the height map also offer cull, which passes
 * nearby triangles to a callback through one reused FaceShapeSW. Several shapes take their inertia
 * from their bounding box instead of their exact form.
 */
#include "servers/physics/shape_sw.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/error_macros.h"
#include "core/image.h"
#include "core/math/face3.h"
#include "core/math/geometry.h"
#include "core/math/quick_hull.h"
#include "core/sort_array.h"

// Must run after the shape's own fields are written, since the owners it notifies may query the
// shape at once.
void ShapeSW::configure(const AABB &p_aabb) {
	aabb = p_aabb;
	configured = true;
	// Every owner once, whatever its count, also when the box did not change: the owners
	// recompute their world bounds from the new geometry.
	for (Map<ShapeOwnerSW *, int>::Element *E = owners.front(); E; E = E->next()) {
		E->key()->shape_changed();
	}
}

// Asks get_supports for a single point. When the shape reports none, the result stays the zero
// vector, and the kind is ignored because one point needs none.
Vector3 ShapeSW::get_support(const Vector3 &p_normal) const {
	Vector3 res;
	int amount = 0;
	SupportKind kind;
	get_supports(p_normal, 1, &res, amount, kind);
	return res;
}

// Counts uses, because one owner may hold the same shape more than once: two adds need two removes
// before the owner is forgotten.
void ShapeSW::add_owner(ShapeOwnerSW *p_owner) {
	Map<ShapeOwnerSW *, int>::Element *E = owners.find(p_owner);
	if (E) {
		E->get()++;
	} else {
		owners.insert(p_owner, 1);
	}
}

// An owner that was never added is reported and the map stays as it is, so a count cannot fall
// below zero.
void ShapeSW::remove_owner(ShapeOwnerSW *p_owner) {
	Map<ShapeOwnerSW *, int>::Element *E = owners.find(p_owner);
	ERR_FAIL_COND(!E);
	E->get()--;
	if (E->get() == 0) {
		owners.erase(E);
	}
}

bool ShapeSW::is_owner(ShapeOwnerSW *p_owner) const {
	return owners.has(p_owner);
}

const Map<ShapeOwnerSW *, int> &ShapeSW::get_owners() const {
	return owners;
}

ShapeSW::~ShapeSW() {
	// The server empties the map before it deletes a shape; an owner left here is not
	// told, so it would keep a dangling entry. The map frees itself either way.
	ERR_FAIL_COND(owners.size());
}

namespace {

// The box formula on a bounding box, shared by the shapes whose inertia stands in for it.
Vector3 box_inertia(const Vector3 &p_half, real_t p_mass) {
	// With half extents h, the x term is m / 3 * (hy² + hz²). For mass 3 and half extents (1, 2,
	// 3), k is 1 and the result is (13, 10, 5).
	const double k = double(p_mass) / 3.0;
	return Vector3(real_t(k * double(p_half.y * p_half.y + p_half.z * p_half.z)),
			real_t(k * double(p_half.x * p_half.x + p_half.z * p_half.z)),
			real_t(k * double(p_half.x * p_half.x + p_half.y * p_half.y)));
}

// Thresholds are double constants; the float under test is widened before comparing.
_FORCE_INLINE_ bool abs_above(real_t p_value, double p_threshold) {
	return std::fabs(double(p_value)) > p_threshold;
}
_FORCE_INLINE_ bool abs_below(real_t p_value, double p_threshold) {
	return std::fabs(double(p_value)) < p_threshold;
}

// A point as the only support, for callers that leave no room for the whole feature.
_FORCE_INLINE_ void single_support(const Vector3 &p_point, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) {
	// With no room r_type stays unwritten, so a caller must look at the amount before the type.
	if (p_max < 1) {
		r_amount = 0;
		return;
	}
	r_supports[0] = p_point;
	r_amount = 1;
	r_type = SUPPORT_POINT;
}

} // namespace

/********** Plane **********/

real_t PlaneShapeSW::get_area() const {
	return std::numeric_limits<real_t>::infinity();
}

void PlaneShapeSW::project_range(const Vector3 &, const Transform &, real_t &r_min, real_t &r_max) const {
	// Infinite: a fixed wide range stands for it.
	r_min = -1e7;
	r_max = 1e7;
}

Vector3 PlaneShapeSW::get_support(const Vector3 &p_normal) const {
	// The plane has no farthest point, so a very distant one along the direction stands for it.
	return p_normal * 1e15f;
}

void PlaneShapeSW::get_supports(const Vector3 &, int, Vector3 *, int &r_amount, SupportKind &) const {
	// No feature can be listed for an unbounded surface. The array and the type are left
	// untouched.
	r_amount = 0;
}

Vector3 PlaneShapeSW::get_closest_point_to(const Vector3 &p_point) const {
	const real_t h = plane.normal.dot(p_point);
	// Everything at or below the plane counts as solid and is its own closest point. With normal
	// (0, 1, 0) and d 2, a point at y 5 has h 5 and drops by 3 to y 2.
	if (h > plane.d) {
		return p_point - plane.normal * (h - plane.d);
	}
	return p_point;
}

bool PlaneShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	if (!plane.intersects_segment(p_begin, p_end, &r_point)) {
		return false;
	}
	// The stored normal is reported whichever side the segment comes from.
	r_normal = plane.normal;
	return true;
}

bool PlaneShapeSW::intersect_point(const Vector3 &p_point) const {
	// Strict, so a point exactly on the plane is not inside.
	return plane.normal.dot(p_point) - plane.d < 0;
}

Vector3 PlaneShapeSW::get_moment_of_inertia(real_t) const {
	return Vector3();
}

void PlaneShapeSW::set_data(const Variant &p_data) {
	plane = p_data;
	// The box is the same for every plane: a cube of side 20000 around the origin, whatever the
	// normal and distance.
	configure(AABB(Vector3(-10000, -10000, -10000), Vector3(20000, 20000, 20000)));
}

Variant PlaneShapeSW::get_data() const {
	return plane;
}

/********** Ray **********/

void RayShapeSW::project_range(const Vector3 &, const Transform &, real_t &r_min, real_t &r_max) const {
	r_min = 0;
	r_max = 1;
}

Vector3 RayShapeSW::get_support(const Vector3 &p_normal) const {
	// The ray runs from the origin to length on local z, so only the sign of z matters. A
	// direction square to the ray gives the origin.
	return p_normal.z > 0 ? Vector3(0, 0, length) : Vector3();
}

void RayShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const {
	// When the direction is almost square to the ray, both ends are equally far along it, so the
	// whole segment is the support.
	if (abs_below(p_normal.z, 0.0002) && p_max >= 2) {
		r_amount = 2;
		r_type = SUPPORT_EDGE;
		r_supports[0] = Vector3();
		r_supports[1] = Vector3(0, 0, length);
		return;
	}
	single_support(get_support(p_normal), p_max, r_supports, r_amount, r_type);
}

Vector3 RayShapeSW::get_closest_point_to(const Vector3 &p_point) const {
	const Vector3 s[2] = { Vector3(), Vector3(0, 0, length) };
	return Geometry::get_closest_point_to_segment(p_point, s);
}

bool RayShapeSW::intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const {
	return false;
}

bool RayShapeSW::intersect_point(const Vector3 &) const {
	return false;
}

Vector3 RayShapeSW::get_moment_of_inertia(real_t) const {
	return Vector3();
}

void RayShapeSW::set_data(const Variant &p_data) {
	// Read without inserting: the caller's dictionary gains no keys.
	const Dictionary d = p_data;
	// A missing key reads as nil, which gives false here and a length of 0 below, so an incomplete
	// dictionary is accepted, unlike for the capsule and the cylinder.
	slips_on_slope = d.get("slips_on_slope", Variant()).truth_value();
	length = d.get("length", Variant());
	// The ray has no width, so the box gets 0.1 on x and y to keep it from being flat.
	configure(AABB(Vector3(0, 0, 0), Vector3(0.1f, 0.1f, length)));
}

Variant RayShapeSW::get_data() const {
	Dictionary d;
	d["length"] = length;
	d["slips_on_slope"] = slips_on_slope;
	return d;
}

/********** Sphere **********/

real_t SphereShapeSW::get_area() const {
	// The value is the volume, 4/3 πr³, and not the surface: radius 1 gives about 4.19. It is
	// computed in double and narrowed once.
	return real_t(4.0 / 3.0 * Math_PI * double(radius) * double(radius) * double(radius));
}

Vector3 SphereShapeSW::get_support(const Vector3 &p_normal) const {
	// Lies on the surface only for a unit normal, since the length of the vector scales the
	// result.
	return p_normal * radius;
}

void SphereShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const {
	single_support(p_normal * radius, p_max, r_supports, r_amount, r_type);
}

Vector3 SphereShapeSW::get_closest_point_to(const Vector3 &p_point) const {
	const real_t l = p_point.length();
	// The centre of a sphere of no radius is the sphere, not a division by zero.
	if (l < radius || l == 0) {
		return p_point;
	}
	// Scales an outside point back to the surface: with radius 2, (0, 0, 5) becomes (0, 0, 2).
	return (p_point / l) * radius;
}

bool SphereShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	return Geometry::segment_intersects_sphere(p_begin, p_end, Vector3(), radius, &r_point, &r_normal);
}

bool SphereShapeSW::intersect_point(const Vector3 &p_point) const {
	return p_point.length() < radius;
}

Vector3 SphereShapeSW::get_moment_of_inertia(real_t p_mass) const {
	// A solid sphere, 2/5 mr², equal about every axis: mass 10 and radius 2 give 16.
	const real_t s = real_t(0.4 * double(p_mass) * double(radius) * double(radius));
	return Vector3(s, s, s);
}

void SphereShapeSW::set_data(const Variant &p_data) {
	radius = p_data;
	configure(AABB(Vector3(-radius, -radius, -radius), Vector3(radius * 2, radius * 2, radius * 2)));
}

Variant SphereShapeSW::get_data() const {
	return radius;
}

/********** Box **********/

real_t BoxShapeSW::get_area() const {
	// The volume, each side being twice its half extent, hence the factor 8.
	return 8 * half_extents.x * half_extents.y * half_extents.z;
}

Vector3 BoxShapeSW::get_support(const Vector3 &p_normal) const {
	// Picks a corner by the signs of the direction. A zero component takes the positive side, so
	// the result is always a true corner and never the middle of a face.
	return Vector3(p_normal.x < 0 ? -half_extents.x : half_extents.x, p_normal.y < 0 ? -half_extents.y : half_extents.y,
			p_normal.z < 0 ? -half_extents.z : half_extents.z);
}

void BoxShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const {
	get_supports_in_line(p_normal, p_max, r_supports, r_amount, r_type);
}

Vector3 BoxShapeSW::get_closest_point_to(const Vector3 &p_point) const {
	// Counts the axes on which the point lies beyond the box: none means inside, one means the
	// nearest point is on a face, more means an edge or a corner.
	int outside = 0;
	Vector3 min_point;
	for (int i = 0; i < 3; i++) {
		if (std::fabs(p_point[i]) > half_extents[i]) {
			outside++;
			if (outside == 1) {
				// The projection onto the face of the first axis outside.
				min_point = p_point;
				// Only the outside axis is clamped. With half extents of 1, (3, 0.5, 0) gives (1,
				// 0.5, 0).
				min_point[i] = half_extents[i] * (p_point[i] < 0 ? -1 : 1);
			}
		}
	}
	if (outside == 0) {
		return p_point;
	}
	if (outside == 1) {
		return min_point;
	}
	// Beyond an edge or a corner: the nearest of the three edges at the nearest corner.
	const Vector3 v(half_extents.x * (p_point.x < 0 ? -1 : 1), half_extents.y * (p_point.y < 0 ? -1 : 1),
			half_extents.z * (p_point.z < 0 ? -1 : 1));
	Vector3 min_res;
	real_t min_dist = 1e20f;
	for (int i = 0; i < 3; i++) {
		// Each edge starts at the nearest corner v and flips one coordinate. With half extents of
		// 1 and the point (3, 4, 0), v is (1, 1, 1), and the z edge wins with (1, 1, 0) at about
		// 3.61 against 3.74 for the other two.
		Vector3 s[2] = { v, v };
		s[1][i] = -s[1][i];
		const Vector3 closest = Geometry::get_closest_point_to_segment(p_point, s);
		const real_t d = p_point.distance_to(closest);
		if (d < min_dist) {
			min_dist = d;
			min_res = closest;
		}
	}
	return min_res;
}

bool BoxShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	const AABB box(-half_extents, half_extents * 2);
	return box.intersects_segment(p_begin, p_end, &r_point, &r_normal);
}

bool BoxShapeSW::intersect_point(const Vector3 &p_point) const {
	// Strict on each axis, so points on the surface are outside, and a box with a zero extent
	// contains nothing.
	return std::fabs(p_point.x) < half_extents.x && std::fabs(p_point.y) < half_extents.y &&
			std::fabs(p_point.z) < half_extents.z;
}

Vector3 BoxShapeSW::get_moment_of_inertia(real_t p_mass) const {
	return box_inertia(half_extents, p_mass);
}

void BoxShapeSW::set_data(const Variant &p_data) {
	// Negative input is made positive, because the corner choice, the point test and the box size
	// all rely on half extents that are not negative.
	half_extents = Vector3(p_data).abs();
	configure(AABB(-half_extents, half_extents * 2));
}

Variant BoxShapeSW::get_data() const {
	return half_extents;
}

/********** Capsule and cylinder **********/

namespace {

// Both curved shapes take { "radius", "height" }; false, with the report, when one is
// missing, and the shape stays as it was.
bool read_radius_height(const Variant &p_data, real_t &r_radius, real_t &r_height) {
	const Dictionary d = p_data;
	// Both keys are checked before either output is written. Otherwise a missing height would
	// leave the new radius paired with the old height.
	if (!d.has("radius")) {
		report_error("set_data", __FILE__, __LINE__, "Condition \"!d.has(\"radius\")\" is true.");
		return false;
	}
	if (!d.has("height")) {
		report_error("set_data", __FILE__, __LINE__, "Condition \"!d.has(\"height\")\" is true.");
		return false;
	}
	r_radius = d.get("radius");
	r_height = d.get("height");
	return true;
}

// Writes the same two keys that read_radius_height requires, so the result of get_data can be
// given back to set_data.
Variant radius_height_data(real_t p_radius, real_t p_height) {
	Dictionary d;
	d["radius"] = p_radius;
	d["height"] = p_height;
	return d;
}

real_t capsule_volume(real_t p_radius, real_t p_height) {
	const double r = p_radius;
	// The height covers only the straight part, and the two half-sphere caps add one full sphere.
	// Radius 1 and height 2 give 2π + 4/3 π, about 10.47.
	return real_t(Math_PI * r * r * double(p_height) + 4.0 / 3.0 * Math_PI * r * r * r);
}

} // namespace

real_t CapsuleShapeSW::get_area() const {
	return capsule_volume(radius, height);
}

Vector3 CapsuleShapeSW::get_support(const Vector3 &p_normal) const {
	return support_point(p_normal);
}

void CapsuleShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const {
	// The capsule's axis is local z. A direction almost square to it touches a whole line along
	// the side, not one point.
	if (abs_below(p_normal.z, 0.0002) && p_max >= 2) {
		// The small z part is dropped and the rest normalized again, so that both ends lie exactly
		// one radius from the axis.
		const Vector3 n = Vector3(p_normal.x, p_normal.y, 0).normalized() * radius;
		r_amount = 2;
		r_type = SUPPORT_EDGE;
		r_supports[0] = n + Vector3(0, 0, height * 0.5f);
		r_supports[1] = n - Vector3(0, 0, height * 0.5f);
		return;
	}
	single_support(get_support(p_normal), p_max, r_supports, r_amount, r_type);
}

Vector3 CapsuleShapeSW::get_closest_point_to(const Vector3 &p_point) const {
	// The capsule is the set of points within one radius of this inner segment, which joins the
	// centres of the caps.
	const Vector3 s[2] = { Vector3(0, 0, -height * 0.5f), Vector3(0, 0, height * 0.5f) };
	const Vector3 p = Geometry::get_closest_point_to_segment(p_point, s);
	if (p.distance_to(p_point) < radius) {
		return p_point;
	}
	// With radius 1 and height 2, the point (3, 0, 0.5) has p at (0, 0, 0.5) and gives (1, 0,
	// 0.5).
	return p + (p_point - p).normalized() * radius;
}

bool CapsuleShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	// Hits are ranked by their projection on this direction. The start's own projection is not
	// subtracted, as it would shift all of them equally, so the values may be negative.
	const Vector3 norm = (p_end - p_begin).normalized();
	real_t min_d = 1e20f;
	Vector3 res, n;
	bool collision = false;
	Vector3 auxres, auxn;

	// The body, then the two caps; a later part wins only when strictly nearer.
	if (Geometry::segment_intersects_cylinder(p_begin, p_end, height, radius, &auxres, &auxn, 2)) {
		const real_t d = norm.dot(auxres);
		if (d < min_d) {
			min_d = d;
			res = auxres;
			n = auxn;
			collision = true;
		}
	}
	for (int i = 0; i < 2; i++) {
		const Vector3 centre(0, 0, (i == 0 ? height : -height) * 0.5f);
		if (Geometry::segment_intersects_sphere(p_begin, p_end, centre, radius, &auxres, &auxn)) {
			const real_t d = norm.dot(auxres);
			// With height 2 and radius 1, a segment falling along z from 5 to -5 meets the upper
			// cap at z 2, which projects to -2 and beats a body hit at z 1, which projects to -1.
			if (d < min_d) {
				min_d = d;
				res = auxres;
				n = auxn;
				collision = true;
			}
		}
	}
	if (collision) {
		// The outputs are written only on a hit, so a miss leaves the caller's values alone.
		r_point = res;
		r_normal = n;
	}
	return collision;
}

bool CapsuleShapeSW::intersect_point(const Vector3 &p_point) const {
	if (std::fabs(p_point.z) < height * 0.5f) {
		return Vector3(p_point.x, p_point.y, 0).length() < radius;
	}
	Vector3 p = p_point;
	// Folds both caps onto one sphere at the origin. With height 2 and radius 1, (0, 0, -1.5)
	// becomes (0, 0, 0.5), which is inside.
	p.z = std::fabs(p.z) - height * 0.5f;
	return p.length() < radius;
}

Vector3 CapsuleShapeSW::get_moment_of_inertia(real_t p_mass) const {
	return box_inertia(get_aabb().size * 0.5f, p_mass);
}

void CapsuleShapeSW::set_data(const Variant &p_data) {
	if (!read_radius_height(p_data, radius, height)) {
		return;
	}
	// On z the box reaches past the straight part by one radius at each end, for a total of height
	// + 2 * radius.
	configure(AABB(Vector3(-radius, -radius, -height * 0.5f - radius), Vector3(radius * 2, radius * 2, height + radius * 2)));
}

Variant CapsuleShapeSW::get_data() const {
	return radius_height_data(radius, height);
}

real_t CylinderShapeSW::get_area() const {
	// The solid cylinder: no caps to add.
	const double r = radius;
	return real_t(Math_PI * r * r * double(height));
}

void CylinderShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	// The cylinder's axis is local y, while the capsule's is z. It is normalized so that axis_dot
	// is the cosine of its angle to the direction, for a unit p_normal.
	const Vector3 cylinder_axis = p_transform.basis.get_axis(1).normalized();
	const real_t axis_dot = p_normal.dot(cylinder_axis);
	const Vector3 local(p_normal.dot(p_transform.basis.get_axis(0)), p_normal.dot(p_transform.basis.get_axis(1)),
			p_normal.dot(p_transform.basis.get_axis(2)));
	// How much the transform stretches the shape along the direction: 1 for a pure rotation and a
	// unit normal.
	const real_t scale = local.length();
	real_t length;
	// Rounding can push the cosine slightly past 1, and the square root below would then be of a
	// negative number. Along the axis the radius adds nothing, so only half the height remains.
	if (std::fabs(axis_dot) > 1.0f) {
		length = height * scale * 0.5f;
	} else {
		// Half the height times the cosine plus the radius times the sine. With height 2, radius
		// 1, scale 1 and axis_dot 0.5 this is 0.5 + 0.866, about 1.366.
		length = real_t(double(std::fabs(height * scale * axis_dot * 0.5f)) +
				double(scale * radius * Math::sqrt(1.0f - axis_dot * axis_dot)));
	}
	const real_t distance = p_normal.dot(p_transform.origin);
	r_min = distance - length;
	r_max = distance + length;
}

Vector3 CylinderShapeSW::get_support(const Vector3 &p_normal) const {
	return support_point(p_normal);
}

void CylinderShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const {
	// Within about 2.6 degrees of the axis the whole cap counts as the support.
	if (abs_above(p_normal.y, 0.999)) {
		if (p_max < 3) {
			single_support(get_support(p_normal), p_max, r_supports, r_amount, r_type);
			return;
		}
		// The signed height selects the upper or the lower cap.
		const real_t h = p_normal.y > 0 ? height : -height;
		const Vector3 centre(0, h * 0.5f, 0);
		r_amount = 3;
		r_type = SUPPORT_CIRCLE;
		// The disk is described by its centre and two rim points at right angles, in this order.
		// These three points are not the corners of a polygon.
		r_supports[0] = centre;
		r_supports[1] = centre + Vector3(radius, 0, 0);
		r_supports[2] = centre + Vector3(0, 0, radius);
		return;
	}
	// Almost square to the axis, the support is the line down the side, with the leftover y part
	// removed from the direction as for the capsule.
	if (abs_below(p_normal.y, 0.002) && p_max >= 2) {
		const Vector3 n = Vector3(p_normal.x, 0, p_normal.z).normalized() * radius;
		r_amount = 2;
		r_type = SUPPORT_EDGE;
		r_supports[0] = n + Vector3(0, height * 0.5f, 0);
		r_supports[1] = n - Vector3(0, height * 0.5f, 0);
		return;
	}
	single_support(get_support(p_normal), p_max, r_supports, r_amount, r_type);
}

Vector3 CylinderShapeSW::get_closest_point_to(const Vector3 &p_point) const {
	if (std::fabs(p_point.y) > height * 0.5f) {
		// Beyond a cap: the nearest point of that disk.
		const real_t s = p_point.y > 0 ? 1.0f : -1.0f;
		const Vector3 circle_pos(0, s * height * 0.5f, 0);
		Vector3 proj_point(p_point.x, s * height * 0.5f, p_point.z);
		const Vector3 delta = proj_point - circle_pos;
		const real_t l2 = delta.length_squared();
		// A point over the centre of the cap already projects to the right place, and skipping it
		// avoids dividing by a length of nearly zero.
		if (std::fabs(double(l2)) >= 1e-5) {
			const real_t l = Math::sqrt(l2);
			// The factor is 1 over the disk and pulls points beyond it to the rim. With radius 1
			// and height 2, (3, 5, 0) projects to (3, 1, 0) and is scaled by 1/3 to (1, 1, 0).
			proj_point = circle_pos + delta * (MIN(l, radius) / l);
		}
		return proj_point;
	}
	// Between the caps the nearest axis point has the same y, so the push out to the radius is
	// purely horizontal.
	const Vector3 s[2] = { Vector3(0, -height * 0.5f, 0), Vector3(0, height * 0.5f, 0) };
	const Vector3 p = Geometry::get_closest_point_to_segment(p_point, s);
	if (p.distance_to(p_point) < radius) {
		return p_point;
	}
	return p + (p_point - p).normalized() * radius;
}

bool CylinderShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	// The last argument is the index of the axis: 1 for y here, where the capsule passes 2 for z.
	return Geometry::segment_intersects_cylinder(p_begin, p_end, height, radius, &r_point, &r_normal, 1);
}

bool CylinderShapeSW::intersect_point(const Vector3 &p_point) const {
	return std::fabs(p_point.y) < height * 0.5f && Vector3(p_point.x, 0, p_point.z).length() < radius;
}

Vector3 CylinderShapeSW::get_moment_of_inertia(real_t p_mass) const {
	return box_inertia(get_aabb().size * 0.5f, p_mass);
}

void CylinderShapeSW::set_data(const Variant &p_data) {
	if (!read_radius_height(p_data, radius, height)) {
		return;
	}
	configure(AABB(Vector3(-radius, -height * 0.5f, -radius), Vector3(radius * 2, height, radius * 2)));
}

Variant CylinderShapeSW::get_data() const {
	return radius_height_data(radius, height);
}

/********** Motion **********/

void MotionShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	shape->project_range(p_normal, p_transform, r_min, r_max);
	Transform moved = p_transform;
	// The motion is given in the shape's local space, so the basis turns and scales it, without
	// the origin.
	moved.origin += p_transform.basis.xform(motion);
	real_t min_b, max_b;
	shape->project_range(p_normal, moved, min_b, max_b);
	// The swept range is the union of the ranges at the start and at the end, which also covers
	// the positions between, as the shape moves in a straight line.
	r_min = MIN(r_min, min_b);
	r_max = MAX(r_max, max_b);
}

Vector3 MotionShapeSW::get_support(const Vector3 &p_normal) const {
	const Vector3 support = shape->get_support(p_normal);
	// The farthest point of the sweep lies at the end of the motion when that leads along the
	// direction, and at the start otherwise.
	return p_normal.dot(motion) > 0 ? support + motion : support;
}

/********** Convex polygon **********/

namespace {

// The first vertex with the greatest projection, or -1 without vertices.
int convex_support_index(const Vector<Vector3> &p_vertices, const Vector3 &p_normal) {
	const Vector3 *vrts = p_vertices.ptr();
	const int vertex_count = p_vertices.size();
	int vert_support_idx = -1;
	real_t support_max = 0;
	for (int i = 0; i < vertex_count; i++) {
		const real_t d = p_normal.dot(vrts[i]);
		// The first vertex is taken whatever its value, so projections that are all negative still
		// give a support. The strict comparison keeps the earlier of two equal vertices.
		if (i == 0 || d > support_max) {
			support_max = d;
			vert_support_idx = i;
		}
	}
	return vert_support_idx;
}

} // namespace

Vector3 ConvexPolygonShapeSW::get_support(const Vector3 &p_normal) const {
	const int idx = convex_support_index(mesh.vertices, p_normal);
	return idx < 0 ? Vector3() : mesh.vertices[idx];
}

// Looks for the largest feature that faces the direction: first a face, then an edge, then the
// single farthest vertex. The face and the edge must contain that vertex.
void ConvexPolygonShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const {
	r_amount = 0;
	const int vc = mesh.vertices.size();
	ERR_FAIL_COND(vc == 0);
	if (p_max < 1) {
		return;
	}
	const ConvexMeshData::Face *faces = mesh.faces.ptr();
	const int fc = mesh.faces.size();
	const ConvexMeshData::Edge *edges = mesh.edges.ptr();
	const int ec = mesh.edges.size();
	const Vector3 *vertices = mesh.vertices.ptr();

	const int vtx = convex_support_index(mesh.vertices, p_normal);

	for (int i = 0; i < fc; i++) {
		// Accepts faces within about 1.1 degrees of the direction. Written as a negation so that a
		// dot product that is not a number is skipped as well.
		if (!(double(faces[i].plane.normal.dot(p_normal)) > 0.9998)) {
			continue;
		}
		const int ic = faces[i].indices.size();
		const int *ind = faces[i].indices.ptr();
		bool valid = false;
		for (int j = 0; j < ic; j++) {
			if (ind[j] == vtx) {
				valid = true;
				break;
			}
		}
		// A face can point the right way without holding the farthest vertex, for example next to
		// another face at a very small angle. Such a face is passed over.
		if (!valid) {
			continue;
		}
		// When the face has more corners than the caller has room for, only its first p_max
		// corners are given.
		const int m = MIN(p_max, ic);
		for (int j = 0; j < m; j++) {
			r_supports[j] = vertices[ind[j]];
		}
		r_amount = m;
		r_type = SUPPORT_FACE;
		return;
	}

	if (p_max >= 2) {
		for (int i = 0; i < ec; i++) {
			const real_t dot = (vertices[edges[i].a] - vertices[edges[i].b]).normalized().dot(p_normal);
			// An edge square to the direction has both ends equally far along it. It is the
			// support only when one of its ends is the farthest vertex.
			if (abs_below(dot, 0.0002) && (edges[i].a == vtx || edges[i].b == vtx)) {
				r_amount = 2;
				r_type = SUPPORT_EDGE;
				r_supports[0] = vertices[edges[i].a];
				r_supports[1] = vertices[edges[i].b];
				return;
			}
		}
	}

	r_supports[0] = vertices[vtx];
	r_amount = 1;
	r_type = SUPPORT_POINT;
}

Vector3 ConvexPolygonShapeSW::get_closest_point_to(const Vector3 &p_point) const {
	const ConvexMeshData::Face *faces = mesh.faces.ptr();
	const int fc = mesh.faces.size();
	const Vector3 *vertices = mesh.vertices.ptr();

	bool all_inside = true;
	for (int i = 0; i < fc; i++) {
		// Only faces that have the point on their outer side can hold the closest point. If there
		// are none, the point is inside and is its own answer.
		if (!faces[i].plane.is_point_over(p_point)) {
			continue;
		}
		all_inside = false;
		bool is_inside = true;
		const int ic = faces[i].indices.size();
		const int *indices = faces[i].indices.ptr();
		for (int j = 0; j < ic; j++) {
			const Vector3 a = vertices[indices[j]];
			const Vector3 b = vertices[indices[(j + 1) % ic]];
			// A vector in the plane of the face, square to the edge and pointing out of the face.
			// This relies on the corners being wound to match the plane's normal.
			const Vector3 n = (a - b).cross(faces[i].plane.normal).normalized();
			if (n.dot(p_point) > n.dot(a)) {
				is_inside = false;
				break;
			}
		}
		if (is_inside) {
			// The point lies straight above this face, so dropping it along the normal gives the
			// closest point, and no edge needs testing.
			return p_point - faces[i].plane.normal * faces[i].plane.distance_to(p_point);
		}
	}
	if (all_inside) {
		return p_point;
	}

	// The point is outside but above the inside of no face, so the closest point lies on an edge
	// or at one of its ends.
	real_t min_distance = 1e20f;
	Vector3 min_point;
	const int ec = mesh.edges.size();
	const ConvexMeshData::Edge *edges = mesh.edges.ptr();
	for (int i = 0; i < ec; i++) {
		const Vector3 s[2] = { vertices[edges[i].a], vertices[edges[i].b] };
		const Vector3 closest = Geometry::get_closest_point_to_segment(p_point, s);
		const real_t d = closest.distance_to(p_point);
		if (d < min_distance) {
			min_distance = d;
			min_point = closest;
		}
	}
	return min_point;
}

bool ConvexPolygonShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	const ConvexMeshData::Face *faces = mesh.faces.ptr();
	const int fc = mesh.faces.size();
	const Vector3 *vertices = mesh.vertices.ptr();
	// Left unnormalized, since its dot product with a hit is used only to rank hits along the
	// segment.
	const Vector3 n = p_end - p_begin;
	real_t min = 1e20f;
	bool col = false;
	for (int i = 0; i < fc; i++) {
		// A face seen from behind cannot be where the segment enters.
		if (faces[i].plane.normal.dot(n) > 0) {
			continue;
		}
		const int ic = faces[i].indices.size();
		const int *ind = faces[i].indices.ptr();
		// Splits the face into a fan around its first corner: five corners give (0, 1, 2), (0, 2,
		// 3) and (0, 3, 4).
		for (int j = 1; j < ic - 1; j++) {
			Vector3 result;
			if (Geometry::segment_intersects_triangle(p_begin, p_end, vertices[ind[0]], vertices[ind[j]], vertices[ind[j + 1]], &result)) {
				const real_t d = n.dot(result);
				if (d < min) {
					min = d;
					r_point = result;
					r_normal = faces[i].plane.normal;
					col = true;
				}
				// A face is flat, so one hit on its fan is enough and the other triangles are
				// skipped.
				break;
			}
		}
	}
	return col;
}

bool ConvexPolygonShapeSW::intersect_point(const Vector3 &p_point) const {
	const ConvexMeshData::Face *faces = mesh.faces.ptr();
	const int fc = mesh.faces.size();
	for (int i = 0; i < fc; i++) {
		// Points on a face count as outside, as on the surfaces of the other solids.
		if (faces[i].plane.distance_to(p_point) >= 0) {
			return false;
		}
	}
	return true;
}

Vector3 ConvexPolygonShapeSW::get_moment_of_inertia(real_t p_mass) const {
	return box_inertia(get_aabb().size * 0.5f, p_mass);
}

void ConvexPolygonShapeSW::_setup(const Vector<Vector3> &p_vertices) {
	if (p_vertices.size() > MAX_POINTS) {
		report_error("_setup", __FILE__, __LINE__, "Condition \"p_vertices.size() > MAX_POINTS\" is true.",
				"Too many points for a convex shape; the shape is left as it was.");
		return;
	}
	// A failed build does not return early: the code below then computes the box of the kept hull
	// again and notifies the owners.
	const Error err = QuickHull::build(p_vertices, mesh);
	if (err != OK) {
		// The builder leaves the mesh as it was: the previous hull stays.
		report_error("_setup", __FILE__, __LINE__, "Failed to build QuickHull");
	}

	AABB _aabb;
	for (int i = 0; i < mesh.vertices.size(); i++) {
		if (i == 0) {
			// The first vertex places the box. Expanding from a default box would pull in the
			// origin, so a hull from x 5 to 6 would get a box from 0 to 6.
			_aabb.position = mesh.vertices[i];
		} else {
			_aabb.expand_to(mesh.vertices[i]);
		}
	}
	configure(_aabb);
}

void ConvexPolygonShapeSW::set_data(const Variant &p_data) {
	_setup(p_data);
}

Variant ConvexPolygonShapeSW::get_data() const {
	// These are the vertices of the built hull, not the list that was passed in.
	return mesh.vertices;
}

/********** Face **********/

FaceShapeSW::FaceShapeSW() {
	// The cull code writes the corners and the normal straight into a face without calling
	// configure, so this box does not follow them.
	configure(AABB());
}

void FaceShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	for (int i = 0; i < 3; i++) {
		const real_t d = p_normal.dot(p_transform.xform(vertex[i]));
		// The first corner sets both outputs, so whatever values the caller left in them do not
		// matter.
		if (i == 0 || d > r_max) {
			r_max = d;
		}
		if (i == 0 || d < r_min) {
			r_min = d;
		}
	}
}

namespace {

// The corner farthest along p_normal; ties go to the lower index.
int face_support_index(const Vector3 *p_vertex, const Vector3 &p_normal) {
	int vert_support_idx = 0;
	real_t support_max = p_normal.dot(p_vertex[0]);
	for (int i = 1; i < 3; i++) {
		const real_t d = p_normal.dot(p_vertex[i]);
		if (d > support_max) {
			support_max = d;
			vert_support_idx = i;
		}
	}
	return vert_support_idx;
}

} // namespace

Vector3 FaceShapeSW::get_support(const Vector3 &p_normal) const {
	return vertex[face_support_index(vertex, p_normal)];
}

void FaceShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const {
	if (p_max < 1) {
		r_amount = 0;
		return;
	}
	// The absolute value makes both sides of the triangle count, so the whole face is the support
	// for a direction along the normal or against it.
	if (abs_above(normal.dot(p_normal), 0.9998)) {
		if (p_max < 3) {
			single_support(get_support(p_normal), p_max, r_supports, r_amount, r_type);
			return;
		}
		r_amount = 3;
		r_type = SUPPORT_FACE;
		for (int i = 0; i < 3; i++) {
			r_supports[i] = vertex[i];
		}
		return;
	}

	const int vert_support_idx = face_support_index(vertex, p_normal);

	if (p_max >= 2) {
		for (int i = 0; i < 3; i++) {
			const int nx = (i + 1) % 3;
			// Only the two edges that touch the farthest corner can be the support. For corner 1
			// these are 0-1 and 1-2, and 2-0 is skipped.
			if (i != vert_support_idx && nx != vert_support_idx) {
				continue;
			}
			const real_t dot = (vertex[i] - vertex[nx]).normalized().dot(p_normal);
			if (abs_below(dot, 0.0002)) {
				r_amount = 2;
				r_type = SUPPORT_EDGE;
				r_supports[0] = vertex[i];
				r_supports[1] = vertex[nx];
				return;
			}
		}
	}

	r_amount = 1;
	r_type = SUPPORT_POINT;
	r_supports[0] = vertex[vert_support_idx];
}

Vector3 FaceShapeSW::get_closest_point_to(const Vector3 &p_point) const {
	return Face3(vertex[0], vertex[1], vertex[2]).get_closest_point_to(p_point);
}

bool FaceShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	if (!Geometry::segment_intersects_triangle(p_begin, p_end, vertex[0], vertex[1], vertex[2], &r_point)) {
		return false;
	}
	// Worked out from the corners and not read from the stored normal, then turned to face the
	// start of the segment.
	r_normal = (vertex[0] - vertex[2]).cross(vertex[0] - vertex[1]).normalized();
	// Never along the segment, from whichever side it comes.
	if (r_normal.dot(p_end - p_begin) > 0) {
		r_normal = -r_normal;
	}
	return true;
}

Vector3 FaceShapeSW::get_moment_of_inertia(real_t) const {
	return Vector3();
}

/********** Concave polygon **********/

struct ConcavePolygonShapeSW::FaceCullQuery {
	AABB aabb;
	Callback callback = nullptr;
	void *userdata = nullptr;
	const Face *faces = nullptr;
	const Vector3 *vertices = nullptr;
	const BVH *bvh = nullptr;
	// One scratch face, owned by cull and refilled for each triangle found. The array pointers
	// above are borrowed from read accesses that cull holds for the whole walk.
	FaceShapeSW *face = nullptr;
};

struct ConcavePolygonShapeSW::SegmentCullQuery {
	Vector3 from;
	Vector3 to;
	const Face *faces = nullptr;
	const Vector3 *vertices = nullptr;
	const BVH *bvh = nullptr;
	Vector3 dir;
	Vector3 result;
	Vector3 normal;
	// Distance from the start to the nearest hit so far. It only shrinks during the walk, and
	// result and normal are replaced together with it.
	real_t min_d = 1e20f;
	int collisions = 0;
};

void ConcavePolygonShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	const int count = vertices.size();
	if (count == 0) {
		// A mesh without vertices reports an empty range at 0, so the outputs are always set.
		r_min = 0;
		r_max = 0;
		return;
	}
	typename PoolVector<Vector3>::Read r = vertices.read();
	const Vector3 *vptr = r.ptr();
	for (int i = 0; i < count; i++) {
		const real_t d = p_normal.dot(p_transform.xform(vptr[i]));
		if (i == 0 || d > r_max) {
			r_max = d;
		}
		if (i == 0 || d < r_min) {
			r_min = d;
		}
	}
}

Vector3 ConcavePolygonShapeSW::get_support(const Vector3 &p_normal) const {
	const int count = vertices.size();
	if (count == 0) {
		return Vector3();
	}
	typename PoolVector<Vector3>::Read r = vertices.read();
	const Vector3 *vptr = r.ptr();
	int best = 0;
	real_t max = p_normal.dot(vptr[0]);
	for (int i = 1; i < count; i++) {
		const real_t d = p_normal.dot(vptr[i]);
		if (d > max) {
			max = d;
			best = i;
		}
	}
	return vptr[best];
}

void ConcavePolygonShapeSW::_cull_segment(int p_idx, SegmentCullQuery *p_params) const {
	const BVH *bvh = &p_params->bvh[p_idx];
	if (!bvh->aabb.intersects_segment(p_params->from, p_params->to)) {
		return;
	}
	// A face index of 0 or more marks a leaf. Inner nodes carry -1 and only lead on to their
	// children.
	if (bvh->face_index >= 0) {
		const Face *f = &p_params->faces[bvh->face_index];
		const Vector3 v0 = p_params->vertices[f->indices[0]];
		const Vector3 v1 = p_params->vertices[f->indices[1]];
		const Vector3 v2 = p_params->vertices[f->indices[2]];
		Vector3 res;
		if (Geometry::segment_intersects_triangle(p_params->from, p_params->to, v0, v1, v2, &res)) {
			// Measured from the start along the unit direction. A hit exactly at the start has
			// distance 0 and is not counted.
			const real_t d = p_params->dir.dot(res) - p_params->dir.dot(p_params->from);
			if (d > 0 && d < p_params->min_d) {
				p_params->min_d = d;
				p_params->result = res;
				// The side follows the winding of the triangle and is not turned against the
				// segment, unlike in FaceShapeSW::intersect_segment.
				p_params->normal = (v0 - v2).cross(v0 - v1).normalized();
				p_params->collisions++;
			}
		}
		return;
	}
	if (bvh->left >= 0) {
		_cull_segment(bvh->left, p_params);
	}
	// The right side is visited even after a hit on the left, because the boxes may overlap and
	// the nearer triangle can be in either.
	if (bvh->right >= 0) {
		_cull_segment(bvh->right, p_params);
	}
}

bool ConcavePolygonShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	if (faces.size() == 0) {
		return false;
	}
	// Read access for the whole walk keeps the arrays from being resized under it.
	typename PoolVector<Face>::Read fr = faces.read();
	typename PoolVector<Vector3>::Read vr = vertices.read();
	typename PoolVector<BVH>::Read br = bvh.read();

	SegmentCullQuery params;
	params.from = p_begin;
	params.to = p_end;
	// A segment without length gives a zero direction, so every distance is 0 and nothing is hit.
	params.dir = (p_end - p_begin).normalized();
	params.faces = fr.ptr();
	params.vertices = vr.ptr();
	params.bvh = br.ptr();

	// The tree is stored with its root first, so every walk starts at index 0. The check for faces
	// above makes sure that this node exists.
	_cull_segment(0, &params);

	if (params.collisions >= 1) {
		r_point = params.result;
		r_normal = params.normal;
		return true;
	}
	return false;
}

void ConcavePolygonShapeSW::_cull(int p_idx, FaceCullQuery *p_params) const {
	const BVH *bvh = &p_params->bvh[p_idx];
	// Strict overlap: boxes that only touch are apart.
	if (!p_params->aabb.intersects(bvh->aabb)) {
		return;
	}
	if (bvh->face_index >= 0) {
		const Face *f = &p_params->faces[bvh->face_index];
		FaceShapeSW *face = p_params->face;
		face->normal = f->normal;
		face->vertex[0] = p_params->vertices[f->indices[0]];
		face->vertex[1] = p_params->vertices[f->indices[1]];
		face->vertex[2] = p_params->vertices[f->indices[2]];
		// The next triangle overwrites the same object, so the callback has to copy whatever it
		// wants to keep. Only the boxes were compared, and the triangle itself may still miss the
		// query box.
		p_params->callback(p_params->userdata, face);
		return;
	}
	if (bvh->left >= 0) {
		_cull(bvh->left, p_params);
	}
	if (bvh->right >= 0) {
		_cull(bvh->right, p_params);
	}
}

void ConcavePolygonShapeSW::cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const {
	if (faces.size() == 0) {
		return;
	}
	typename PoolVector<Face>::Read fr = faces.read();
	typename PoolVector<Vector3>::Read vr = vertices.read();
	typename PoolVector<BVH>::Read br = bvh.read();

	FaceShapeSW face;
	FaceCullQuery params;
	params.aabb = p_local_aabb;
	params.callback = p_callback;
	params.userdata = p_userdata;
	params.faces = fr.ptr();
	params.vertices = vr.ptr();
	params.bvh = br.ptr();
	params.face = &face;

	_cull(0, &params);
}

Vector3 ConcavePolygonShapeSW::get_moment_of_inertia(real_t p_mass) const {
	return box_inertia(get_aabb().size * 0.5f, p_mass);
}

namespace {

// One triangle as seen by the tree builder: its box, the centre of that box for sorting, and its
// place in the face array.
struct VolumeElement {
	AABB aabb;
	Vector3 center;
	int face_index = 0;
};

template <int AXIS>
struct VolumeCompare {
	_FORCE_INLINE_ bool operator()(const VolumeElement &p_a, const VolumeElement &p_b) const {
		return p_a.center[AXIS] < p_b.center[AXIS];
	}
};

// Builds the subtree of p_count elements into r_nodes from r_next on, in pre-order: the
// node, its left subtree, then its right subtree.
void build_volume_tree(VolumeElement *p_elements, int p_count, ConcavePolygonShapeSW::BVH *r_nodes, int &r_next) {
	// The reference stays valid through the recursion below because the node array already has its
	// full size and never grows here. Callers must pass at least one element.
	ConcavePolygonShapeSW::BVH &node = r_nodes[r_next];
	r_next++;
	if (p_count == 1) {
		node.aabb = p_elements[0].aabb;
		node.face_index = p_elements[0].face_index;
		node.left = -1;
		node.right = -1;
		return;
	}
	AABB aabb = p_elements[0].aabb;
	for (int i = 1; i < p_count; i++) {
		aabb = aabb.merge(p_elements[i].aabb);
	}
	node.aabb = aabb;
	node.face_index = -1;

	// Splits across the longest side of the box. Equal sides favour x, then y: a size of (1, 3, 3)
	// is split on y.
	int axis = 0;
	if (aabb.size.y > aabb.size.x) {
		axis = 1;
	}
	if (aabb.size.z > MAX(aabb.size.x, aabb.size.y)) {
		axis = 2;
	}
	switch (axis) {
		case 0: {
			IntroSorter<VolumeElement, VolumeCompare<0>> sorter;
			sorter.sort(p_elements, p_count);
		} break;
		case 1: {
			IntroSorter<VolumeElement, VolumeCompare<1>> sorter;
			sorter.sort(p_elements, p_count);
		} break;
		default: {
			IntroSorter<VolumeElement, VolumeCompare<2>> sorter;
			sorter.sort(p_elements, p_count);
		} break;
	}

	// Halving the sorted list keeps the tree balanced, so the recursion depth grows only with the
	// logarithm of the count. Five elements split into 2 and 3.
	const int split = p_count / 2;
	node.left = r_next;
	build_volume_tree(p_elements, split, r_nodes, r_next);
	// The right child's index is known only once the whole left subtree has been written. Three
	// triangles give the root 0, the leaf 1, the inner node 2 and its leaves 3 and 4.
	node.right = r_next;
	build_volume_tree(p_elements + split, p_count - split, r_nodes, r_next);
}

} // namespace

void ConcavePolygonShapeSW::_setup(const PoolVector<Vector3> &p_faces) {
	const int src_face_count = p_faces.size();
	if (src_face_count == 0) {
		// No triangles: nothing is left of the earlier mesh either.
		faces = PoolVector<Face>();
		vertices = PoolVector<Vector3>();
		bvh = PoolVector<BVH>();
		configure(AABB());
		return;
	}
	// Each triangle takes three points in a row, so any other count is refused before the stored
	// mesh is touched.
	ERR_FAIL_COND(src_face_count % 3);
	const int face_count = src_face_count / 3;
	if (face_count > MAX_FACES) {
		report_error("_setup", __FILE__, __LINE__, "Condition \"face_count > MAX_FACES\" is true.",
				"Too many triangles for a concave shape; the shape is left as it was.");
		return;
	}

	// Built apart and swapped in whole, so a refused allocation keeps the earlier mesh.
	PoolVector<Face> new_faces;
	PoolVector<Vector3> new_vertices;
	PoolVector<BVH> new_bvh;
	Vector<VolumeElement> elements;
	// A binary tree with n leaves, each inner node having two children, holds exactly 2n - 1
	// nodes, so the builder fills the array completely.
	if (new_faces.resize(face_count) != OK || new_vertices.resize(face_count * 3) != OK ||
			new_bvh.resize(face_count * 2 - 1) != OK || elements.resize(face_count) != OK) {
		return;
	}

	AABB _aabb;
	{
		typename PoolVector<Vector3>::Read r = p_faces.read();
		typename PoolVector<Face>::Write fw = new_faces.write();
		typename PoolVector<Vector3>::Write vw = new_vertices.write();
		if (!fw.ptr() || !vw.ptr()) {
			return;
		}
		const Vector3 *facesr = r.ptr();
		Face *facesw = fw.ptr();
		Vector3 *verticesw = vw.ptr();
		VolumeElement *bvh_arrayw = elements.ptrw();

		for (int i = 0; i < face_count; i++) {
			const Face3 face(facesr[i * 3 + 0], facesr[i * 3 + 1], facesr[i * 3 + 2]);
			AABB box(face.vertex[0], Vector3());
			box.expand_to(face.vertex[1]);
			box.expand_to(face.vertex[2]);
			bvh_arrayw[i].aabb = box;
			bvh_arrayw[i].center = box.position + box.size * 0.5f;
			// The tree builder reorders the elements while sorting, so each has to carry its own
			// index into the face array.
			bvh_arrayw[i].face_index = i;
			// Corners are not shared between triangles: triangle 2 always uses vertices 6, 7 and
			// 8, in the order of the input.
			facesw[i].indices[0] = i * 3 + 0;
			facesw[i].indices[1] = i * 3 + 1;
			facesw[i].indices[2] = i * 3 + 2;
			facesw[i].normal = face.get_plane().normal;
			verticesw[i * 3 + 0] = face.vertex[0];
			verticesw[i * 3 + 1] = face.vertex[1];
			verticesw[i * 3 + 2] = face.vertex[2];
			if (i == 0) {
				_aabb = box;
			} else {
				_aabb = _aabb.merge(box);
			}
		}
	}
	{
		typename PoolVector<BVH>::Write bw = new_bvh.write();
		if (!bw.ptr()) {
			return;
		}
		int next = 0;
		build_volume_tree(elements.ptrw(), face_count, bw.ptr(), next);
	}

	// The three arrays refer to each other by index and must be replaced together. Configure comes
	// last, so that owners see the finished mesh.
	faces = new_faces;
	vertices = new_vertices;
	bvh = new_bvh;
	configure(_aabb);
}

void ConcavePolygonShapeSW::set_data(const Variant &p_data) {
	// A pooled array of points is shared as it is; anything else is converted.
	_setup(p_data);
}

Variant ConcavePolygonShapeSW::get_data() const {
	PoolVector<Vector3> rfaces;
	const int fc = faces.size();
	if (rfaces.resize(fc * 3) != OK) {
		return rfaces;
	}
	typename PoolVector<Face>::Read fr = faces.read();
	typename PoolVector<Vector3>::Read vr = vertices.read();
	typename PoolVector<Vector3>::Write w = rfaces.write();
	for (int i = 0; i < fc; i++) {
		for (int j = 0; j < 3; j++) {
			// Writes the corners out as a flat list, three points per triangle, the same layout
			// that _setup reads.
			w[i * 3 + j] = vr[fr[i].indices[j]];
		}
	}
	return rfaces;
}

/********** Height map **********/

Vector3 HeightMapShapeSW::_get_point(const real_t *p_heights, int p_x, int p_z) const {
	// Samples are stored row by row along x and lie one unit apart, centred on the origin. With a
	// width of 5, column 0 is at x -2 and column 4 at x 2.
	return Vector3(real_t(double(p_x) - double(width - 1) * 0.5), p_heights[p_z * width + p_x],
			real_t(double(p_z) - double(depth - 1) * 0.5));
}

void HeightMapShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
	// On the bounding box placed by the transform.
	const AABB local = get_aabb();
	const Vector3 lower = local.position;
	const Vector3 upper = local.position + local.size;
	Vector3 min, max;
	for (int i = 0; i < 3; i++) {
		min[i] = max[i] = p_transform.origin[i];
		for (int j = 0; j < 3; j++) {
			const real_t b = p_transform.basis[i][j];
			const real_t e = b * lower[j];
			const real_t f = b * upper[j];
			// Each matrix entry adds its smaller product to the minimum and its larger to the
			// maximum. With b -2, lower -1 and upper 3 the products are 2 and -6, so min gains -6
			// and max gains 2.
			if (e < f) {
				min[i] += e;
				max[i] += f;
			} else {
				min[i] += f;
				max[i] += e;
			}
		}
	}
	const Vector3 half = (max - min) * 0.5f;
	const Vector3 center = min + half;
	// The reach of an axis-aligned box along the normal. Since it covers a box around the terrain,
	// the range can be wider than the terrain itself.
	const real_t length = std::fabs(p_normal.x) * half.x + std::fabs(p_normal.y) * half.y + std::fabs(p_normal.z) * half.z;
	const real_t distance = p_normal.dot(center);
	r_min = distance - length;
	r_max = distance + length;
}

Vector3 HeightMapShapeSW::get_support(const Vector3 &p_normal) const {
	// The corner of the bounding box farthest along the direction.
	const AABB box = get_aabb();
	const Vector3 end = box.position + box.size;
	// This corner need not touch any sample, as it takes the highest or lowest height wherever
	// that occurs. A zero component picks the lower side.
	return Vector3(p_normal.x > 0 ? end.x : box.position.x, p_normal.y > 0 ? end.y : box.position.y,
			p_normal.z > 0 ? end.z : box.position.z);
}

// Reads the samples at p_x + 1 and p_z + 1 too, so callers must keep p_x within 0 and width - 2
// and p_z within 0 and depth - 2.
void HeightMapShapeSW::_get_cell(const real_t *p_heights, int p_x, int p_z, int p_triangle, FaceShapeSW &r_face) const {
	// Cells split along the diagonal from P10 to P01.
	if (p_triangle == 0) {
		r_face.vertex[0] = _get_point(p_heights, p_x, p_z);
		r_face.vertex[1] = _get_point(p_heights, p_x + 1, p_z);
		r_face.vertex[2] = _get_point(p_heights, p_x, p_z + 1);
	} else {
		r_face.vertex[0] = _get_point(p_heights, p_x + 1, p_z);
		r_face.vertex[1] = _get_point(p_heights, p_x + 1, p_z + 1);
		r_face.vertex[2] = _get_point(p_heights, p_x, p_z + 1);
	}
	// Both triangles are wound so that flat ground gives (0, 1, 0).
	r_face.normal = (r_face.vertex[0] - r_face.vertex[2]).cross(r_face.vertex[0] - r_face.vertex[1]).normalized();
}

bool HeightMapShapeSW::_cell_segment_test(const real_t *p_heights, int p_x, int p_z, const Vector3 &p_begin, const Vector3 &p_end, FaceShapeSW &r_face,
		Vector3 &r_point, Vector3 &r_normal) const {
	for (int t = 0; t < 2; t++) {
		_get_cell(p_heights, p_x, p_z, t, r_face);
		// The first triangle that is hit gives the answer, and the second is tried only after a
		// miss. The normal comes back turned against the segment.
		if (r_face.intersect_segment(p_begin, p_end, r_point, r_normal)) {
			return true;
		}
	}
	return false;
}

namespace {

// Grid coordinates far past any grid, or not numbers at all, are held to a range that
// the int conversion and the one-cell widening cannot overflow.
_FORCE_INLINE_ int grid_int(double p_value) {
	static const double limit = double(1 << 30);
	// Written as a negation because a comparison with a value that is not a number is false, which
	// sends such a value to the lower limit.
	if (!(p_value > -limit)) {
		return -(1 << 30);
	}
	if (p_value > limit) {
		return 1 << 30;
	}
	return int(p_value);
}

_FORCE_INLINE_ int round_half_away(real_t p_value) {
	const double v = p_value;
	// Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3.
	return grid_int(v < 0 ? std::trunc(v - 0.5) : std::trunc(v + 0.5));
}

} // namespace

void HeightMapShapeSW::_quantize_point(const Vector3 &p_point, int r_out[3]) const {
	const AABB box = get_aabb();
	// The limits are in grid space, where x runs from 0 to width - 1, so the point has to be
	// shifted by center_offset beforehand. With a width of 5, an x of 7.2 is held to 4.
	const Vector3 lower = box.position + center_offset;
	const Vector3 upper = lower + box.size;
	for (int i = 0; i < 3; i++) {
		real_t v = p_point[i];
		if (v < lower[i]) {
			v = lower[i];
		} else if (v > upper[i]) {
			v = upper[i];
		}
		r_out[i] = round_half_away(v);
	}
}

bool HeightMapShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const {
	// A grid under 2 x 2 has no cell to hit.
	if (heights.size() == 0 || width < 2 || depth < 2) {
		return false;
	}
	typename PoolVector<real_t>::Read r = heights.read();

	// In grid space the samples sit on whole numbers, so rounding down gives the cell: x 2.7 lies
	// in cell 2. The triangle tests still use the unshifted segment.
	const Vector3 local_begin = p_begin + center_offset;
	const Vector3 local_end = p_end + center_offset;
	const int begin_x = grid_int(std::floor(double(local_begin.x)));
	const int begin_z = grid_int(std::floor(double(local_begin.z)));
	const int end_x = grid_int(std::floor(double(local_end.x)));
	const int end_z = grid_int(std::floor(double(local_end.z)));

	FaceShapeSW face;
	if (begin_x == end_x && begin_z == end_z) {
		// A position on the last grid line rounds down to width - 1, which is no cell, so it is
		// brought back to the last one. Testing a border cell for a segment outside the grid does
		// no harm, as the triangles decide.
		const int x = CLAMP(begin_x, 0, width - 2);
		const int z = CLAMP(begin_z, 0, depth - 2);
		return _cell_segment_test(r.ptr(), x, z, p_begin, p_end, face, r_point, r_normal);
	}

	// The walk goes from cell to cell in the x-z plane only, and height matters only in the
	// triangle tests. Distances along the walk are measured on this flat projection.
	const Vector2 proj(local_end.x - local_begin.x, local_end.z - local_begin.z);
	const real_t length = proj.length();
	// A segment that is no number would never reach its end.
	if (!std::isfinite(length)) {
		return false;
	}
	int step_x = 0, step_z = 0;
	real_t delta_x = 1e20f, delta_z = 1e20f;
	real_t cross_x = 1e20f, cross_z = 1e20f;
	int x = begin_x;
	int z = begin_z;
	// A nearly vertical segment has no usable direction. Both steps stay 0, the loop tests the
	// same cell once more, and the distance of 1e20 then ends it.
	if (!(double(length) < 0.00001)) {
		const Vector2 dir = proj / length;
		step_x = double(dir.x) > 0.00001 ? 1 : (double(dir.x) < -0.00001 ? -1 : 0);
		step_z = double(dir.y) > 0.00001 ? 1 : (double(dir.y) < -0.00001 ? -1 : 0);
		// The distance travelled between two grid lines of the same axis. For the direction (0.6,
		// 0.8) it is about 1.67 on x and 1.25 on z.
		delta_x = step_x != 0 ? 1.0f / std::fabs(dir.x) : 1e20f;
		delta_z = step_z != 0 ? 1.0f / std::fabs(dir.y) : 1e20f;
		if (step_x == 1) {
			// The distance to the first grid line ahead. From x 2.25 with delta_x 1.67, the line
			// at 3 is 0.75 * 1.67, about 1.25 away.
			cross_x = (std::ceil(local_begin.x) - local_begin.x) * delta_x;
		} else if (step_x == -1) {
			cross_x = (local_begin.x - std::floor(local_begin.x)) * delta_x;
		}
		if (step_z == 1) {
			cross_z = (std::ceil(local_begin.z) - local_begin.z) * delta_z;
		} else if (step_z == -1) {
			cross_z = (local_begin.z - std::floor(local_begin.z)) * delta_z;
		}
		// A start on a grid line begins in the cell the segment heads into.
		if (std::fabs(double(cross_x)) < 0.00001) {
			cross_x += delta_x;
			if (step_x == -1) {
				// Rounding down puts a start at x 3 in cell 3, but a segment heading towards lower
				// x enters cell 2.
				x -= 1;
			}
		}
		if (std::fabs(double(cross_z)) < 0.00001) {
			cross_z += delta_z;
			if (step_z == -1) {
				z -= 1;
			}
		}
	}

	const int xs = CLAMP(x, 0, width - 2);
	const int zs = CLAMP(z, 0, depth - 2);
	if (_cell_segment_test(r.ptr(), xs, zs, p_begin, p_end, face, r_point, r_normal)) {
		return true;
	}
	// Moves the next crossing along by the cells that the clamp skipped. Starting in cell -3 and
	// stepping up to cell 0 adds three times delta_x, so it again marks the far side of the
	// current cell.
	cross_x += step_x * delta_x * (xs - x);
	cross_z += step_z * delta_z * (zs - z);
	x = xs;
	z = zs;

	while (true) {
		real_t dist;
		// Crosses whichever grid line comes first. On a tie z steps first and x follows on the
		// next pass.
		if (cross_x < cross_z) {
			dist = cross_x;
			cross_x += delta_x;
			x += step_x;
		} else {
			dist = cross_z;
			cross_z += delta_z;
			z += step_z;
		}
		// Each axis moves in one direction only, so a walk that has left the grid cannot come
		// back.
		if (x < 0 || z < 0 || x >= width - 1 || z >= depth - 1) {
			return false;
		}
		if (_cell_segment_test(r.ptr(), x, z, p_begin, p_end, face, r_point, r_normal)) {
			return true;
		}
		// This is where the cell just tested was entered. Checking it after the test lets the last
		// cell be tested even when rounding puts its border slightly past the end.
		if (dist > length) {
			return false;
		}
	}
}

void HeightMapShapeSW::cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const {
	if (heights.size() == 0) {
		return;
	}
	AABB local_aabb = p_local_aabb;
	local_aabb.position += center_offset;

	int start[3], end[3];
	_quantize_point(local_aabb.position, start);
	_quantize_point(local_aabb.position + local_aabb.size, end);
	// Rounding to the nearest line can skip the cell where the box starts, so the range is widened
	// by one on each side. A box from x 2.6 to 3.2 rounds to 3 and 3 and then covers cells 2 and
	// 3.
	const int start_x = MAX(0, start[0] - 1);
	const int end_x = MIN(width - 1, end[0] + 1);
	const int start_z = MAX(0, start[2] - 1);
	const int end_z = MIN(depth - 1, end[2] + 1);

	typename PoolVector<real_t>::Read r = heights.read();
	FaceShapeSW face;
	for (int z = start_z; z < end_z; z++) {
		// The end is exclusive and at most width - 1, so x + 1 is always a valid column. Cells are
		// chosen by x and z alone, and the height of the box is not compared.
		for (int x = start_x; x < end_x; x++) {
			for (int t = 0; t < 2; t++) {
				_get_cell(r.ptr(), x, z, t, face);
				p_callback(p_userdata, &face);
			}
		}
	}
}

Vector3 HeightMapShapeSW::get_moment_of_inertia(real_t p_mass) const {
	return box_inertia(get_aabb().size * 0.5f, p_mass);
}

void HeightMapShapeSW::set_data(const Variant &p_data) {
	ERR_FAIL_COND(p_data.get_type() != Variant::DICTIONARY);
	const Dictionary d = p_data;
	ERR_FAIL_COND(!d.has("width"));
	ERR_FAIL_COND(!d.has("depth"));
	ERR_FAIL_COND(!d.has("heights"));

	// These locals hide the members of the same name until everything has been checked, so a
	// refused dictionary leaves the stored size untouched.
	const int width = d.get("width", Variant());
	const int depth = d.get("depth", Variant());
	ERR_FAIL_COND(width <= 0.0);
	ERR_FAIL_COND(depth <= 0.0);
	// The product in 64 bits: two valid ints can overflow an int.
	const int64_t sample_count = int64_t(width) * int64_t(depth);
	ERR_FAIL_COND_MSG(sample_count > MAX_SAMPLES, "Too many samples for a height map; the shape is left as it was.");

	const Variant heights_variant = d.get("heights", Variant());
	PoolVector<real_t> heights_buffer;
	if (heights_variant.get_type() == Variant::POOL_REAL_ARRAY) {
		heights_buffer = heights_variant;
	} else if (heights_variant.get_type() == Variant::OBJECT) {
		const Image *image = Object::cast_to<Image>(heights_variant.operator Object *());
		if (!image) {
			report_error("set_data", __FILE__, __LINE__, "Condition \"image.is_null()\" is true.");
			return;
		}
		// This format stores one 32-bit float per pixel, which is what lets the bytes be copied
		// straight into the height array.
		ERR_FAIL_COND(image->get_format() != Image::FORMAT_RF);
		const int64_t image_samples = int64_t(image->get_width()) * int64_t(image->get_height());
		// The count must match before anything is allocated, and the bytes must hold it.
		ERR_FAIL_COND_MSG(image_samples != sample_count, "The image's size does not match the width and depth.");
		const PoolVector<uint8_t> im_data = image->get_data();
		ERR_FAIL_COND_MSG(int64_t(im_data.size()) < image_samples * int64_t(sizeof(real_t)),
				"The image holds fewer bytes than its samples need.");
		ERR_FAIL_COND(heights_buffer.resize(int(image_samples)) != OK);
		typename PoolVector<real_t>::Write w = heights_buffer.write();
		typename PoolVector<uint8_t>::Read rp = im_data.read();
		ERR_FAIL_COND(!w.ptr());
		memcpy(static_cast<void *>(w.ptr()), rp.ptr(), size_t(image_samples) * sizeof(real_t));
	} else {
		report_error("set_data", __FILE__, __LINE__, "Method failed.");
		return;
	}

	real_t min_height = 0;
	real_t max_height = 0;
	// The range counts only when both keys are present. Otherwise both limits start at 0, so
	// samples from 2 to 5 give a box from 0 to 5.
	const bool given_range = d.has("min_height") && d.has("max_height");
	if (given_range) {
		min_height = d.get("min_height", Variant());
		max_height = d.get("max_height", Variant());
	}
	ERR_FAIL_COND(min_height > max_height);
	// An array passed in directly has its length checked only here. The int product is within the
	// sample limit tested above.
	ERR_FAIL_COND(heights_buffer.size() != (width * depth));
	{
		// The range always spans every sample, so the box holds the whole terrain; given
		// heights can only widen it.
		typename PoolVector<real_t>::Read r = heights_buffer.read();
		const int count = heights_buffer.size();
		for (int i = 0; i < count; i++) {
			const real_t h = r[i];
			// One branch per sample is enough, because the minimum never exceeds the maximum and
			// no value can be below one and above the other.
			if (h < min_height) {
				min_height = h;
			} else if (h > max_height) {
				max_height = h;
			}
		}
	}

	// From here on nothing can be refused. The array and the two sizes change together, because
	// the cell code indexes the array by them without checking.
	heights = heights_buffer;
	this->width = width;
	this->depth = depth;
	// Half the extent of the grid, which turns local positions into grid positions: a width of 5
	// and a depth of 3 give (2, 0, 1).
	center_offset = Vector3(real_t(double(width - 1) * 0.5), 0, real_t(double(depth - 1) * 0.5));
	// A row of n samples spans n - 1 units, so the box is one unit shorter than the sample count
	// on x and z.
	configure(AABB(Vector3(-center_offset.x, min_height, -center_offset.z),
			Vector3(real_t(width - 1), max_height - min_height, real_t(depth - 1))));
}

Variant HeightMapShapeSW::get_data() const {
	const AABB box = get_aabb();
	Dictionary d;
	d["width"] = width;
	d["depth"] = depth;
	// The height range is kept only in the box, so it is read back from there and includes any
	// widening done by set_data.
	d["min_height"] = box.position.y;
	d["max_height"] = box.position.y + box.size.y;
	d["heights"] = heights;
	return d;
}
