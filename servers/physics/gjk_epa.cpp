#include "servers/physics/gjk_epa.h"

#include <cmath>
#include <new>

#include "servers/physics/shape_sw.h"

int gjk_iteration_limit = GJK_MAX_ITERATIONS;

namespace {

// Each component divided by p_l.
_FORCE_INLINE_ Vector3 divided(const Vector3 &p_v, real_t p_l) {
	return Vector3(p_v.x / p_l, p_v.y / p_l, p_v.z / p_l);
}

// Vector3::normalized, dividing by the length.
_FORCE_INLINE_ Vector3 unit(const Vector3 &p_v) {
	const real_t l = p_v.x * p_v.x + p_v.y * p_v.y + p_v.z * p_v.z;
	if (l == 0) {
		return Vector3();
	}
	return divided(p_v, Math::sqrt(l));
}

// The shapes whose support the solver computes in line; the others answer through get_support.
enum MinkowskiKind : uint8_t {
	MINKOWSKI_OTHER,
	MINKOWSKI_CYLINDER,
	MINKOWSKI_CAPSULE
};

uint8_t minkowski_kind(const ShapeSW *p_shape) {
	switch (p_shape->get_type()) {
		case PhysicsServer::SHAPE_CYLINDER:
			return MINKOWSKI_CYLINDER;
		case PhysicsServer::SHAPE_CAPSULE:
			return MINKOWSKI_CAPSULE;
		default:
			return MINKOWSKI_OTHER;
	}
}

_FORCE_INLINE_ Vector3 kind_support(uint8_t p_kind, const ShapeSW *p_shape, const Vector3 &p_unit) {
	switch (p_kind) {
		case MINKOWSKI_CYLINDER:
			return static_cast<const CylinderShapeSW *>(p_shape)->support_point(p_unit);
		case MINKOWSKI_CAPSULE:
			return static_cast<const CapsuleShapeSW *>(p_shape)->support_point(p_unit);
		default:
			return p_shape->get_support(p_unit);
	}
}

// support_without_margin and support_with_margin, with the shape's support in line when
// its kind allows.
template <bool with_margin>
_FORCE_INLINE_ Vector3 local_support(uint8_t p_kind, const ShapeSW *p_shape, const Vector3 &p_dir, real_t p_margin) {
	if (!with_margin) {
		return kind_support(p_kind, p_shape, unit(p_dir));
	}
	Vector3 dir = p_dir;
	if ((double)dir.length_squared() < 1.0000000000000002e-10) {
		dir = Vector3(-1, -1, -1);
	}
	dir = divided(dir, dir.length());
	return kind_support(p_kind, p_shape, dir) + dir * p_margin;
}

// MinkowskiDifference::support_A with the support in line.
_FORCE_INLINE_ Vector3 support_A_in_line(const MinkowskiDifference &p_shape, const Vector3 &p_dir) {
	const Vector3 dir = p_shape.transform_A.basis.xform_inv(p_dir);
	if (p_shape.support == support_without_margin) {
		return p_shape.transform_A.xform(local_support<false>(p_shape.kind_A, p_shape.shape_A, dir, p_shape.margin_A));
	}
	if (p_shape.support == support_with_margin) {
		return p_shape.transform_A.xform(local_support<true>(p_shape.kind_A, p_shape.shape_A, dir, p_shape.margin_A));
	}
	return p_shape.support_A(p_dir);
}

// Both shapes' local directions first, then both supports: the two chains of square
// roots and divisions overlap.
template <bool with_margin>
_FORCE_INLINE_ Vector3 pair_support(const MinkowskiDifference &p_shape, const Vector3 &p_unit) {
	const Vector3 dir_B = p_shape.transform_B.basis.xform_inv(-p_unit);
	const Vector3 dir_A = p_shape.transform_A.basis.xform_inv(p_unit);
	const Vector3 b = p_shape.transform_B.xform(local_support<with_margin>(p_shape.kind_B, p_shape.shape_B, dir_B, p_shape.margin_B));
	const Vector3 a = p_shape.transform_A.xform(local_support<with_margin>(p_shape.kind_A, p_shape.shape_A, dir_A, p_shape.margin_A));
	return a - b;
}

constexpr real_t GJK_MIN_DISTANCE = 0.0001f; // Ray length under which the shapes touch.
constexpr real_t GJK_DUPLICATED_EPS = 0.0001f; // A support this close repeats a recent one.
constexpr real_t GJK_ACCURACY = 0.0001f; // Relative accuracy of the termination test.
constexpr real_t GJK_NORMALIZE_DISTANCE = 0.0001f;
// Rounding of a point combined from support points of length L is a few units of
// L * FLT_EPSILON; a closest point nearer than this to the origin cannot be told from it.
constexpr real_t GJK_ROUNDING = 8 * 1.1920929e-7f;

// Just enough of a double precision vector for the projections below to run in double,
// where the float ones cannot tell the side of a large flat simplex the origin lies on.
struct Vector3d {
	double x = 0, y = 0, z = 0;
	Vector3d() {}
	Vector3d(double p_x, double p_y, double p_z) :
			x(p_x), y(p_y), z(p_z) {}
	explicit Vector3d(const Vector3 &p_v) :
			x(p_v.x), y(p_v.y), z(p_v.z) {}
	Vector3 to_float() const { return Vector3(real_t(x), real_t(y), real_t(z)); }
	Vector3d operator+(const Vector3d &p_v) const { return Vector3d(x + p_v.x, y + p_v.y, z + p_v.z); }
	Vector3d operator-(const Vector3d &p_v) const { return Vector3d(x - p_v.x, y - p_v.y, z - p_v.z); }
	Vector3d operator*(double p_s) const { return Vector3d(x * p_s, y * p_s, z * p_s); }
	double dot(const Vector3d &p_v) const { return x * p_v.x + y * p_v.y + z * p_v.z; }
	Vector3d cross(const Vector3d &p_v) const {
		return Vector3d(y * p_v.z - z * p_v.y, z * p_v.x - x * p_v.z, x * p_v.y - y * p_v.x);
	}
	double length_squared() const { return dot(*this); }
	double length() const { return Math::sqrt(length_squared()); }
};

template <class V>
_FORCE_INLINE_ auto det(const V &p_a, const V &p_b, const V &p_c) {
	return p_a.dot(p_b.cross(p_c));
}

template <class V, class R>
R project_origin_segment(const V &p_a, const V &p_b, R *r_w, uint32_t &r_m, V &r_closest) {
	const V d = p_b - p_a;
	const R l = d.length_squared();
	if (l > 0) {
		const R t = -p_a.dot(d) / l;
		if (t >= 1) {
			r_w[0] = 0;
			r_w[1] = 1;
			r_m = 2;
			r_closest = p_b;
			return p_b.length_squared();
		}
		if (t <= 0) {
			r_w[0] = 1;
			r_w[1] = 0;
			r_m = 1;
			r_closest = p_a;
			return p_a.length_squared();
		}
		r_w[0] = 1 - t;
		r_w[1] = t;
		r_m = 3;
		r_closest = p_a + d * t;
		return r_closest.length_squared();
	}
	return -1;
}

template <class V, class R>
R project_origin_triangle(const V &p_a, const V &p_b, const V &p_c, R *r_w, uint32_t &r_m,
		V &r_closest) {
	static const uint32_t imd3[] = { 1, 2, 0 };
	const V *vt[] = { &p_a, &p_b, &p_c };
	const V dl[] = { p_a - p_b, p_b - p_c, p_c - p_a };
	const V n = dl[0].cross(dl[1]);
	const R l = n.length_squared();
	if (!(l > 0)) {
		return -1;
	}
	R mindist = -1;
	R subw[2] = { 0, 0 };
	uint32_t subm = 0;
	for (uint32_t i = 0; i < 3; i++) {
		if (vt[i]->dot(dl[i].cross(n)) > 0) {
			const uint32_t j = imd3[i];
			V closest;
			const R subd = project_origin_segment<V, R>(*vt[i], *vt[j], subw, subm, closest);
			// A degenerate edge has nothing to offer.
			if (subd >= 0 && (mindist < 0 || subd < mindist)) {
				mindist = subd;
				r_m = ((subm & 1) ? 1u << i : 0) + ((subm & 2) ? 1u << j : 0);
				r_w[i] = subw[0];
				r_w[j] = subw[1];
				r_w[imd3[j]] = 0;
				r_closest = closest;
			}
		}
	}
	if (mindist < 0) {
		const R d = p_a.dot(n);
		const R s = Math::sqrt(l);
		const V p = n * (d / l);
		mindist = p.length_squared();
		r_closest = p;
		r_m = 7;
		r_w[0] = dl[1].cross(p_b - p).length() / s;
		r_w[1] = dl[2].cross(p_c - p).length() / s;
		r_w[2] = 1 - (r_w[0] + r_w[1]);
	}
	return mindist;
}

template <class V, class R>
R project_origin_tetrahedron(const V &p_a, const V &p_b, const V &p_c, const V &p_d, R *r_w,
		uint32_t &r_m, V &r_closest) {
	static const uint32_t imd3[] = { 1, 2, 0 };
	const V *vt[] = { &p_a, &p_b, &p_c, &p_d };
	const V dl[] = { p_a - p_d, p_b - p_d, p_c - p_d };
	const R vl = det(dl[0], dl[1], dl[2]);
	const bool ng = (vl * p_a.dot((p_b - p_c).cross(p_a - p_b))) <= 0;
	if (!ng || !(std::fabs(vl) > 0)) {
		return -1;
	}
	R mindist = -1;
	R subw[3] = { 0, 0, 0 };
	uint32_t subm = 0;
	for (uint32_t i = 0; i < 3; i++) {
		const uint32_t j = imd3[i];
		const R s = vl * p_d.dot(dl[i].cross(dl[j]));
		if (s > 0) {
			V closest;
			const R subd = project_origin_triangle<V, R>(*vt[i], *vt[j], p_d, subw, subm, closest);
			if (subd >= 0 && (mindist < 0 || subd < mindist)) {
				mindist = subd;
				r_m = ((subm & 1) ? 1u << i : 0) + ((subm & 2) ? 1u << j : 0) + ((subm & 4) ? 8 : 0);
				r_w[i] = subw[0];
				r_w[j] = subw[1];
				r_w[imd3[j]] = 0;
				r_w[3] = subw[2];
				r_closest = closest;
			}
		}
	}
	if (mindist < 0) {
		mindist = 0;
		r_closest = V();
		r_m = 15;
		r_w[0] = det(p_c, p_b, p_d) / vl;
		r_w[1] = det(p_a, p_c, p_d) / vl;
		r_w[2] = det(p_b, p_a, p_d) / vl;
		r_w[3] = 1 - (r_w[0] + r_w[1] + r_w[2]);
	}
	return mindist;
}

// The projection of the origin onto the first p_rank vertices of the simplex, in double:
// the nearest point and the weights, mask and squared distance as the float ones give them.
real_t project_precisely(const GjkSimplex &p_simplex, uint32_t p_rank, real_t *r_w, uint32_t &r_m, Vector3 &r_closest) {
	Vector3d v[4];
	for (uint32_t i = 0; i < p_rank; i++) {
		v[i] = Vector3d(p_simplex.c[i]->w);
	}
	double w[4] = { 0, 0, 0, 0 };
	Vector3d closest;
	double sqdist = -1;
	switch (p_rank) {
		case 1:
			w[0] = 1;
			r_m = 1;
			closest = v[0];
			sqdist = closest.length_squared();
			break;
		case 2:
			sqdist = project_origin_segment<Vector3d, double>(v[0], v[1], w, r_m, closest);
			break;
		case 3:
			sqdist = project_origin_triangle<Vector3d, double>(v[0], v[1], v[2], w, r_m, closest);
			break;
		case 4:
			sqdist = project_origin_tetrahedron<Vector3d, double>(v[0], v[1], v[2], v[3], w, r_m, closest);
			break;
	}
	for (uint32_t i = 0; i < p_rank; i++) {
		r_w[i] = real_t(w[i]);
	}
	r_closest = closest.to_float();
	return sqdist < 0 ? real_t(-1) : real_t(sqdist);
}

_FORCE_INLINE_ bool repeats_recent(const Vector3 &p_w, const Vector3 *p_lastw) {
	for (uint32_t i = 0; i < 4; i++) {
		if ((p_w - p_lastw[i]).length_squared() < GJK_DUPLICATED_EPS) {
			return true;
		}
	}
	return false;
}

_FORCE_INLINE_ void append_vertex(GjkSolver &r_solver, GjkSimplex &r_simplex, const Vector3 &p_dir) {
	r_simplex.p[r_simplex.rank] = 0;
	r_simplex.c[r_simplex.rank] = r_solver.free[--r_solver.free_count];
	minkowski_support(r_solver, p_dir, *r_simplex.c[r_simplex.rank++]);
}

_FORCE_INLINE_ void remove_vertex(GjkSolver &r_solver, GjkSimplex &r_simplex) {
	r_solver.free[r_solver.free_count++] = r_simplex.c[--r_simplex.rank];
}

} // namespace

void minkowski_support(const GjkSolver &p_solver, const Vector3 &p_dir, GjkVertex &r_vertex) {
	const MinkowskiDifference &shape = p_solver.shape;
	const Vector3 d = divided(p_dir, p_dir.length());
	r_vertex.d = d;
	if (shape.support == support_without_margin) {
		r_vertex.w = pair_support<false>(shape, d);
	} else if (shape.support == support_with_margin) {
		r_vertex.w = pair_support<true>(shape, d);
	} else {
		const Vector3 b = shape.support_B(-d);
		r_vertex.w = shape.support_A(d) - b;
	}
}

GjkStatus gjk_evaluate(GjkSolver &r_solver, const MinkowskiDifference &p_shape, const Vector3 &p_guess) {
	uint32_t iterations = 0;
	real_t sqdist = 0;
	real_t alpha = 0;
	Vector3 lastw[4];
	uint32_t clastw = 0;
	bool precise = false; // Projections in double, once the float rounding may turn the search.
	bool restarted = false; // A stalled search is restarted once.

	r_solver.free[0] = &r_solver.store[0];
	r_solver.free[1] = &r_solver.store[1];
	r_solver.free[2] = &r_solver.store[2];
	r_solver.free[3] = &r_solver.store[3];
	r_solver.free_count = 4;
	r_solver.current = 0;
	r_solver.status = GJK_VALID;
	r_solver.shape = p_shape;
	r_solver.shape.kind_A = minkowski_kind(p_shape.shape_A);
	r_solver.shape.kind_B = minkowski_kind(p_shape.shape_B);
	r_solver.distance = 0;
	r_solver.simplices[0].rank = 0;
	r_solver.ray = p_guess;

	sqdist = r_solver.ray.length_squared();
	append_vertex(r_solver, r_solver.simplices[0], sqdist > 0 ? -r_solver.ray : Vector3(1, 0, 0));
	r_solver.simplices[0].p[0] = 1;
	r_solver.ray = r_solver.simplices[0].c[0]->w;
	lastw[0] = lastw[1] = lastw[2] = lastw[3] = r_solver.ray;

	do {
		const uint32_t next = 1 - r_solver.current;
		GjkSimplex &cs = r_solver.simplices[r_solver.current];
		GjkSimplex &ns = r_solver.simplices[next];

		real_t rl = r_solver.ray.length();
		real_t scale_squared = 0;
		for (uint32_t i = 0; i < cs.rank; i++) {
			scale_squared = MAX(scale_squared, cs.c[i]->w.length_squared());
		}
		const bool large_scale = GJK_ROUNDING * GJK_ROUNDING * scale_squared > GJK_MIN_DISTANCE * GJK_MIN_DISTANCE;
		const real_t touching = large_scale ? GJK_ROUNDING * Math::sqrt(scale_squared) : GJK_MIN_DISTANCE;
		if (rl < touching) {
			r_solver.status = GJK_INSIDE;
			break;
		}
		// The float projections round the ray by a few units of FLT_EPSILON times the
		// support points' length L, which turns the search direction by that over the ray's
		// length and moves the next support point by FLT_EPSILON * L^2 / |ray|: once that
		// may pass about a hundredth (long support points, or a short ray among support
		// points tens of units long), they run in double.
		precise = precise || rl < real_t(1e-5) * scale_squared;
		// The estimate has come within the tolerance of a lower bound on the distance.
		auto converged = [&](real_t p_lower) { return rl - p_lower <= MAX(GJK_ACCURACY * rl, touching); };

		append_vertex(r_solver, cs, -r_solver.ray);
		const Vector3 &w = cs.c[cs.rank - 1]->w;
		real_t weights[4] = { 0, 0, 0, 0 };
		uint32_t mask = 0;
		Vector3 closest;
		bool stop = false;
		bool take_repeat = false; // Set when the support, though near a recent one, is new.
		for (;;) {
			// A support that repeats a recent one, or a simplex too flat to project, makes
			// no progress.
			const bool repeated = !take_repeat && repeats_recent(w, lastw);
			bool stalled = repeated;
			if (!stalled) {
				const real_t omega = r_solver.ray.dot(w) / rl;
				alpha = MAX(omega, alpha);
				if (((rl - alpha) - (GJK_ACCURACY * rl)) <= 0) {
					stop = true;
					break;
				}
				if (precise) {
					sqdist = project_precisely(cs, cs.rank, weights, mask, closest);
				} else {
					switch (cs.rank) {
						case 2:
							sqdist = project_origin_segment<Vector3, real_t>(cs.c[0]->w, cs.c[1]->w, weights, mask, closest);
							break;
						case 3:
							sqdist = project_origin_triangle<Vector3, real_t>(cs.c[0]->w, cs.c[1]->w, cs.c[2]->w, weights, mask,
									closest);
							break;
						case 4:
							sqdist = project_origin_tetrahedron<Vector3, real_t>(cs.c[0]->w, cs.c[1]->w, cs.c[2]->w, cs.c[3]->w,
									weights, mask, closest);
							break;
					}
				}
				stalled = sqdist < 0;
				if (!stalled) {
					clastw = (clastw + 1) & 3;
					lastw[clastw] = w;
					break;
				}
			}
			// That ends the search once the distance bounded from below has come within the
			// tolerance of the estimate. Short of that, the float steps have gone astray:
			// summed or projected from far apart vertices, the ray loses the small sideways
			// part of the nearest point, which turns the search direction (and a flat feature
			// met edge-on answers the same end again). The search then goes on in double,
			// from the previous simplex's nearest point worked out precisely.
			Vector3 nearest;
			real_t unused_w[4];
			uint32_t unused_m = 0;
			const real_t lower = MAX(alpha, r_solver.ray.dot(w) / rl);
			if (converged(lower) || !(project_precisely(cs, cs.rank - 1, unused_w, unused_m, nearest) > 0)) {
				stop = true;
				break;
			}
			if (restarted) {
				if (lower > 0) {
					// A support short of the ray has shown a plane between the shapes: they
					// are apart, by no less than that bound.
					stop = true;
					break;
				}
				if (repeated) {
					// Nothing shows the shapes apart, so the support repeats no vertex of the
					// simplex: those lie the ray's length or more beyond the plane through the
					// origin square to the ray, this one on it or behind it. It is only near a
					// recent support (one that a projection dropped, or the shapes are small
					// against the tolerance); taken into the simplex it moves the search on.
					take_repeat = true;
					continue;
				}
				// Nothing shows the shapes apart and the simplex cannot take the support:
				// the search has failed, it has not found the shapes apart.
				r_solver.status = GJK_FAILED;
				stop = true;
				break;
			}
			precise = true;
			restarted = true;
			r_solver.ray = nearest;
			rl = nearest.length();
			minkowski_support(r_solver, -nearest, *cs.c[cs.rank - 1]);
		}
		if (stop) {
			remove_vertex(r_solver, cs);
			break;
		}

		ns.rank = 0;
		r_solver.ray = Vector3();
		r_solver.current = next;
		for (uint32_t i = 0, ni = cs.rank; i < ni; i++) {
			if (mask & (1u << i)) {
				ns.c[ns.rank] = cs.c[i];
				ns.p[ns.rank++] = weights[i];
				r_solver.ray += cs.c[i]->w * weights[i];
			} else {
				r_solver.free[r_solver.free_count++] = cs.c[i];
			}
		}
		if (precise) {
			// Summed from long support points the weighted ray carries their rounding,
			// which tilts the next search direction; the projection's own point does not.
			r_solver.ray = closest;
		}
		if (mask == 15) {
			r_solver.status = GJK_INSIDE;
		}

		iterations++;
		if (int(iterations) >= gjk_iteration_limit) {
			r_solver.status = GJK_FAILED;
		}
	} while (r_solver.status == GJK_VALID);

	r_solver.simplex = &r_solver.simplices[r_solver.current];
	switch (r_solver.status) {
		case GJK_VALID:
			r_solver.distance = r_solver.ray.length();
			break;
		case GJK_INSIDE:
			r_solver.distance = 0;
			break;
		default:
			break;
	}
	return r_solver.status;
}

Vector3 support_without_margin(const ShapeSW *p_shape, const Vector3 &p_dir, real_t) {
	return local_support<false>(MINKOWSKI_OTHER, p_shape, p_dir, 0);
}

bool gjk_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, const Vector3 &p_guess, DistanceResult &r_result) {
	r_result.status = DISTANCE_SEPARATED;
	r_result.witness_A = Vector3();
	r_result.witness_B = Vector3();

	MinkowskiDifference shape;
	shape.shape_A = p_shape_A;
	shape.transform_A = p_transform_A;
	shape.shape_B = p_shape_B;
	shape.transform_B = p_transform_B;
	shape.margin_A = 0;
	shape.margin_B = 0;
	shape.support = support_without_margin;

	GjkSolver gjk;
	const GjkStatus gjk_status = gjk_evaluate(gjk, shape, p_guess);
	if (gjk_status == GJK_INSIDE) {
		r_result.status = DISTANCE_PENETRATING;
		return false;
	}
	if (gjk_status != GJK_VALID) {
		r_result.status = DISTANCE_GJK_FAILED;
		return false;
	}

	Vector3 w0, w1;
	for (uint32_t i = 0; i < gjk.simplex->rank; i++) {
		const real_t p = gjk.simplex->p[i];
		w0 += shape.support_A(gjk.simplex->c[i]->d) * p;
		w1 += shape.support_B(-gjk.simplex->c[i]->d) * p;
	}
	r_result.witness_A = w0;
	r_result.witness_B = w1;
	r_result.normal = w0 - w1;
	r_result.distance = r_result.normal.length();
	if (r_result.distance > GJK_NORMALIZE_DISTANCE) {
		r_result.normal /= r_result.distance;
	}
	return true;
}

Vector3 support_with_margin(const ShapeSW *p_shape, const Vector3 &p_dir, real_t p_margin) {
	return local_support<true>(MINKOWSKI_OTHER, p_shape, p_dir, p_margin);
}

namespace {

// Inline where EPA makes its faces: each face asks up to three times.
_FORCE_INLINE_ bool edge_distance(const Vector3 &p_normal, const Vector3 &p_a, const Vector3 &p_b, real_t &r_distance) {
	const Vector3 ba = p_b - p_a;
	const Vector3 n_ab = ba.cross(p_normal);
	if (p_a.dot(n_ab) >= 0) {
		return false; // The origin projects inside this edge.
	}
	if (p_a.dot(ba) > 0) {
		r_distance = p_a.length();
	} else if (p_b.dot(ba) < 0) {
		r_distance = p_b.length();
	} else {
		// In double: for an edge that passes close to the origin the two products nearly
		// cancel, and in float what is left of them is mostly rounding.
		const Vector3d a(p_a), b(p_b);
		const double q = (a.length_squared() * b.length_squared() - a.dot(b) * a.dot(b)) / (b - a).length_squared();
		r_distance = q > 0 ? (real_t)std::sqrt(q) : 0;
	}
	return true;
}

} // namespace

bool epa_edge_distance(const Vector3 &p_normal, const Vector3 &p_a, const Vector3 &p_b, real_t &r_distance) {
	return edge_distance(p_normal, p_a, p_b, r_distance);
}

namespace {

constexpr uint32_t EPA_MAX_VERTICES = 128;
constexpr uint32_t EPA_MAX_FACES = 256;
constexpr uint32_t EPA_MAX_ITERATIONS = 255;
constexpr real_t EPA_ACCURACY = 0.00001f;
constexpr real_t EPA_PLANE_EPS = 0.00001f;

enum EpaStatus {
	EPA_STATUS_VALID,
	EPA_STATUS_TOUCHING,
	EPA_STATUS_DEGENERATE,
	EPA_STATUS_NON_CONVEX,
	EPA_STATUS_INVALID_HULL,
	EPA_STATUS_OUT_OF_FACES,
	EPA_STATUS_OUT_OF_VERTICES,
	EPA_STATUS_ACCURACY_REACHED,
	EPA_STATUS_FALLBACK,
	EPA_STATUS_FAILED
};

struct EpaFace {
	Vector3 n;
	real_t d = 0;
	GjkVertex *c[3] = { nullptr, nullptr, nullptr };
	EpaFace *f[3] = { nullptr, nullptr, nullptr };
	EpaFace *l[2] = { nullptr, nullptr }; // Previous and next in the list that holds the face.
	uint8_t e[3] = { 0, 0, 0 }; // The shared edge's number in each neighbour.
	uint8_t pass = 0;
};

struct EpaList {
	EpaFace *root = nullptr;
	uint32_t count = 0;
};

struct EpaHorizon {
	EpaFace *cf = nullptr;
	EpaFace *ff = nullptr;
	uint32_t nf = 0;
};

struct EpaSolver {
	EpaStatus status = EPA_STATUS_FAILED;
	GjkSimplex result;
	Vector3 normal;
	real_t depth = 0;
	// The vertex and face stores, each item made when first handed out: clearing both
	// whole on every call would cost more than most solves.
	alignas(GjkVertex) unsigned char sv_store[sizeof(GjkVertex) * EPA_MAX_VERTICES];
	alignas(EpaFace) unsigned char fc_store[sizeof(EpaFace) * EPA_MAX_FACES];
	uint32_t nextsv = 0;
	uint32_t nextfc = 0; // Faces of the store not yet handed out, from this index on.
	EpaList hull;
	// The free faces: those handed back, most recent first, then the store's faces from
	// nextfc on, in index order.
	EpaList stock;
	// Faces taken down in the current pass. They go back to the stock only once the pass
	// is over: a face handed out again while the walk still runs would hide that it was
	// visited, and a stale link to it would lead the walk into the new fan.
	EpaList retired;
};

const uint32_t NEXT_EDGE[3] = { 1, 2, 0 };
const uint32_t PREVIOUS_EDGE[3] = { 2, 0, 1 };

void list_append(EpaList &r_list, EpaFace *p_face) {
	p_face->l[0] = nullptr;
	p_face->l[1] = r_list.root;
	if (r_list.root) {
		r_list.root->l[0] = p_face;
	}
	r_list.root = p_face;
	r_list.count++;
}

void list_remove(EpaList &r_list, EpaFace *p_face) {
	if (p_face->l[1]) {
		p_face->l[1]->l[0] = p_face->l[0];
	}
	if (p_face->l[0]) {
		p_face->l[0]->l[1] = p_face->l[1];
	}
	if (p_face == r_list.root) {
		r_list.root = p_face->l[1];
	}
	r_list.count--;
}

void bind_faces(EpaFace *p_fa, uint32_t p_ea, EpaFace *p_fb, uint32_t p_eb) {
	p_fa->e[p_ea] = (uint8_t)p_eb;
	p_fa->f[p_ea] = p_fb;
	p_fb->e[p_eb] = (uint8_t)p_ea;
	p_fb->f[p_eb] = p_fa;
}

// Grows the simplex into a tetrahedron of non-zero volume; on false it is as it was.
bool gjk_enclose_origin(GjkSolver &r_solver) {
	GjkSimplex &s = *r_solver.simplex;
	switch (s.rank) {
		case 1: {
			for (int i = 0; i < 3; i++) {
				Vector3 axis;
				axis[i] = 1;
				append_vertex(r_solver, s, axis);
				if (gjk_enclose_origin(r_solver)) {
					return true;
				}
				remove_vertex(r_solver, s);
				append_vertex(r_solver, s, -axis);
				if (gjk_enclose_origin(r_solver)) {
					return true;
				}
				remove_vertex(r_solver, s);
			}
		} break;
		case 2: {
			const Vector3 d = s.c[1]->w - s.c[0]->w;
			for (int i = 0; i < 3; i++) {
				Vector3 axis;
				axis[i] = 1;
				const Vector3 p = d.cross(axis);
				if (p.length_squared() > 0) {
					append_vertex(r_solver, s, p);
					if (gjk_enclose_origin(r_solver)) {
						return true;
					}
					remove_vertex(r_solver, s);
					append_vertex(r_solver, s, -p);
					if (gjk_enclose_origin(r_solver)) {
						return true;
					}
					remove_vertex(r_solver, s);
				}
			}
		} break;
		case 3: {
			const Vector3 n = (s.c[1]->w - s.c[0]->w).cross(s.c[2]->w - s.c[0]->w);
			if (n.length_squared() > 0) {
				append_vertex(r_solver, s, n);
				if (gjk_enclose_origin(r_solver)) {
					return true;
				}
				remove_vertex(r_solver, s);
				append_vertex(r_solver, s, -n);
				if (gjk_enclose_origin(r_solver)) {
					return true;
				}
				remove_vertex(r_solver, s);
			}
		} break;
		case 4: {
			if (std::fabs(det(s.c[0]->w - s.c[3]->w, s.c[1]->w - s.c[3]->w, s.c[2]->w - s.c[3]->w)) > 0) {
				return true;
			}
		} break;
		default:
			break;
	}
	return false;
}

EpaFace *epa_new_face(EpaSolver &r_epa, GjkVertex *p_a, GjkVertex *p_b, GjkVertex *p_c, bool p_forced) {
	EpaFace *face = r_epa.stock.root;
	if (face) {
		list_remove(r_epa.stock, face);
	} else if (r_epa.nextfc < EPA_MAX_FACES) {
		face = new (r_epa.fc_store + sizeof(EpaFace) * r_epa.nextfc++) EpaFace;
	} else {
		r_epa.status = EPA_STATUS_OUT_OF_FACES;
		return nullptr;
	}
	list_append(r_epa.hull, face);
	face->pass = 0;
	face->c[0] = p_a;
	face->c[1] = p_b;
	face->c[2] = p_c;
	face->n = (p_b->w - p_a->w).cross(p_c->w - p_a->w);
	const real_t l = face->n.length();
	if (l > EPA_ACCURACY) {
		if (!(edge_distance(face->n, p_a->w, p_b->w, face->d) || edge_distance(face->n, p_b->w, p_c->w, face->d) ||
					edge_distance(face->n, p_c->w, p_a->w, face->d))) {
			// The origin projects into the triangle: the plane's distance.
			face->d = p_a->w.dot(face->n) / l;
		}
		face->n = divided(face->n, l);
		if (p_forced || face->d >= -EPA_PLANE_EPS) {
			return face;
		}
		r_epa.status = EPA_STATUS_NON_CONVEX;
	} else {
		r_epa.status = EPA_STATUS_DEGENERATE;
	}
	list_remove(r_epa.hull, face);
	list_append(r_epa.stock, face);
	return nullptr;
}

EpaFace *epa_find_best(EpaSolver &r_epa) {
	EpaFace *minf = r_epa.hull.root;
	real_t mind = minf->d * minf->d;
	for (EpaFace *f = minf->l[1]; f; f = f->l[1]) {
		const real_t sqd = f->d * f->d;
		if (sqd < mind) {
			minf = f;
			mind = sqd;
		}
	}
	return minf;
}

bool epa_expand(EpaSolver &r_epa, uint32_t p_pass, GjkVertex *p_w, EpaFace *p_face, uint32_t p_edge, EpaHorizon &r_horizon) {
	if (p_face->pass == (uint8_t)p_pass) {
		// Already taken down in this pass (reached again round a vertex the new point
		// sees): the shared edge lies inside the region being replaced, not on its
		// horizon, so there is nothing to add here.
		return true;
	}
	const uint32_t e1 = NEXT_EDGE[p_edge];
	// Against the face's plane, not its distance: where the origin projects outside the
	// face its distance is that of an edge, farther than the plane, and a support in the
	// plane (in line with an edge of the face) would count as behind it and make a flat
	// new face on that edge.
	if (p_face->n.dot(p_w->w - p_face->c[0]->w) < -EPA_PLANE_EPS) {
		// The face stays; its edge belongs to the horizon.
		EpaFace *nf = epa_new_face(r_epa, p_face->c[e1], p_face->c[p_edge], p_w, false);
		if (!nf) {
			return false;
		}
		bind_faces(nf, 0, p_face, p_edge);
		if (r_horizon.cf) {
			bind_faces(r_horizon.cf, 1, nf, 2);
		} else {
			r_horizon.ff = nf;
		}
		r_horizon.cf = nf;
		r_horizon.nf++;
		return true;
	}
	const uint32_t e2 = PREVIOUS_EDGE[p_edge];
	p_face->pass = (uint8_t)p_pass;
	if (epa_expand(r_epa, p_pass, p_w, p_face->f[e1], p_face->e[e1], r_horizon) &&
			epa_expand(r_epa, p_pass, p_w, p_face->f[e2], p_face->e[e2], r_horizon)) {
		list_remove(r_epa.hull, p_face);
		list_append(r_epa.retired, p_face);
		return true;
	}
	return false;
}

void epa_return_retired(EpaSolver &r_epa) {
	while (r_epa.retired.root) {
		EpaFace *f = r_epa.retired.root;
		list_remove(r_epa.retired, f);
		list_append(r_epa.stock, f);
	}
}

void epa_evaluate(EpaSolver &r_epa, GjkSolver &r_gjk, const Vector3 &p_guess) {
	GjkSimplex &simplex = *r_gjk.simplex;
	r_epa.status = EPA_STATUS_FAILED;
	r_epa.nextsv = 0;
	r_epa.nextfc = 0;
	if (simplex.rank > 1 && gjk_enclose_origin(r_gjk)) {
		while (r_epa.hull.root) {
			EpaFace *f = r_epa.hull.root;
			list_remove(r_epa.hull, f);
			list_append(r_epa.stock, f);
		}
		r_epa.status = EPA_STATUS_VALID;
		if (det(simplex.c[0]->w - simplex.c[3]->w, simplex.c[1]->w - simplex.c[3]->w, simplex.c[2]->w - simplex.c[3]->w) < 0) {
			GjkVertex *tc = simplex.c[0];
			simplex.c[0] = simplex.c[1];
			simplex.c[1] = tc;
			const real_t tp = simplex.p[0];
			simplex.p[0] = simplex.p[1];
			simplex.p[1] = tp;
		}
		EpaFace *tetra[4] = {
			epa_new_face(r_epa, simplex.c[0], simplex.c[1], simplex.c[2], true),
			epa_new_face(r_epa, simplex.c[1], simplex.c[0], simplex.c[3], true),
			epa_new_face(r_epa, simplex.c[2], simplex.c[1], simplex.c[3], true),
			epa_new_face(r_epa, simplex.c[0], simplex.c[2], simplex.c[3], true)
		};
		if (r_epa.hull.count == 4) {
			EpaFace *best = epa_find_best(r_epa);
			EpaFace outer = *best;
			uint32_t pass = 0;
			bind_faces(tetra[0], 0, tetra[1], 0);
			bind_faces(tetra[0], 1, tetra[2], 0);
			bind_faces(tetra[0], 2, tetra[3], 0);
			bind_faces(tetra[1], 1, tetra[3], 2);
			bind_faces(tetra[1], 2, tetra[2], 1);
			bind_faces(tetra[2], 2, tetra[3], 1);
			r_epa.status = EPA_STATUS_VALID;
			for (uint32_t iterations = 0; iterations < EPA_MAX_ITERATIONS; iterations++) {
				if (r_epa.nextsv >= EPA_MAX_VERTICES) {
					r_epa.status = EPA_STATUS_OUT_OF_VERTICES;
					break;
				}
				EpaHorizon horizon;
				GjkVertex *w = new (r_epa.sv_store + sizeof(GjkVertex) * r_epa.nextsv++) GjkVertex;
				bool valid = true;
				best->pass = (uint8_t)(++pass);
				minkowski_support(r_gjk, best->n, *w);
				const real_t wdist = best->n.dot(w->w) - best->d;
				if (wdist <= EPA_ACCURACY) {
					r_epa.status = EPA_STATUS_ACCURACY_REACHED;
					break;
				}
				for (uint32_t j = 0; j < 3 && valid; j++) {
					valid &= epa_expand(r_epa, pass, w, best->f[j], best->e[j], horizon);
				}
				epa_return_retired(r_epa);
				if (!valid || horizon.nf < 3) {
					if (r_epa.status == EPA_STATUS_DEGENERATE) {
						// The support lies in line with an edge of the horizon, so no face can
						// be built on it. The surface along the best normal lies no farther
						// out than that support, and the expansion has come within wdist of
						// it: end there, on the plane through the support, so the depth is one
						// the normal reaches rather than the best face's, short of it.
						outer.d = best->n.dot(w->w);
					}
					r_epa.status = EPA_STATUS_INVALID_HULL;
					break;
				}
				bind_faces(horizon.cf, 1, horizon.ff, 2);
				list_remove(r_epa.hull, best);
				list_append(r_epa.stock, best);
				best = epa_find_best(r_epa);
				outer = *best;
			}
			const Vector3 projection = outer.n * outer.d;
			r_epa.normal = outer.n;
			r_epa.depth = outer.d;
			r_epa.result.rank = 3;
			r_epa.result.c[0] = outer.c[0];
			r_epa.result.c[1] = outer.c[1];
			r_epa.result.c[2] = outer.c[2];
			r_epa.result.p[0] = (outer.c[1]->w - projection).cross(outer.c[2]->w - projection).length();
			r_epa.result.p[1] = (outer.c[2]->w - projection).cross(outer.c[0]->w - projection).length();
			r_epa.result.p[2] = (outer.c[0]->w - projection).cross(outer.c[1]->w - projection).length();
			const real_t sum = r_epa.result.p[0] + r_epa.result.p[1] + r_epa.result.p[2];
			r_epa.result.p[0] /= sum;
			r_epa.result.p[1] /= sum;
			r_epa.result.p[2] /= sum;
			return;
		}
	}
	// No enclosing tetrahedron: the guess stands in for the normal, at depth 0.
	r_epa.status = EPA_STATUS_FALLBACK;
	const real_t nl = p_guess.length();
	r_epa.normal = nl > 0 ? p_guess / nl : Vector3(1, 0, 0);
	r_epa.depth = 0;
	r_epa.result.rank = 1;
	r_epa.result.c[0] = simplex.c[0];
	r_epa.result.p[0] = 1;
}

} // namespace

bool gjk_epa_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, const Vector3 &p_guess, PenetrationResult &r_result, real_t p_margin_A, real_t p_margin_B) {
	r_result.status = PENETRATION_SEPARATED;
	r_result.witness_a = Vector3();
	r_result.witness_b = Vector3();

	MinkowskiDifference shape;
	shape.shape_A = p_shape_A;
	shape.transform_A = p_transform_A;
	shape.shape_B = p_shape_B;
	shape.transform_B = p_transform_B;
	shape.margin_A = p_margin_A;
	shape.margin_B = p_margin_B;
	shape.support = (p_margin_A > 0 || p_margin_B > 0) ? support_with_margin : support_without_margin;

	GjkSolver gjk;
	const GjkStatus gjk_status = gjk_evaluate(gjk, shape, -p_guess);
	if (gjk_status == GJK_FAILED) {
		r_result.status = PENETRATION_GJK_FAILED;
		return false;
	}
	if (gjk_status != GJK_INSIDE) {
		return false;
	}

	EpaSolver epa;
	epa_evaluate(epa, gjk, p_guess);
	Vector3 w0;
	for (uint32_t i = 0; i < epa.result.rank; i++) {
		w0 += support_A_in_line(gjk.shape, epa.result.c[i]->d) * epa.result.p[i];
	}
	r_result.witness_a = w0;
	r_result.witness_b = w0 - epa.normal * epa.depth;
	r_result.normal = -epa.normal;
	r_result.distance = -epa.depth;
	r_result.status = PENETRATION_PENETRATING;
	return true;
}
