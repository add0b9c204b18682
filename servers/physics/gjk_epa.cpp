#include "servers/physics/gjk_epa.h"

#include <cmath>

#include "servers/physics/shape_sw.h"

namespace {

constexpr real_t GJK_MIN_DISTANCE = 0.0001f; // Ray length under which the shapes touch.
constexpr real_t GJK_DUPLICATED_EPS = 0.0001f; // A support this close repeats a recent one.
constexpr real_t GJK_ACCURACY = 0.0001f; // Relative accuracy of the termination test.
constexpr real_t GJK_NORMALIZE_DISTANCE = 0.0001f;

_FORCE_INLINE_ real_t det(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
	return p_a.dot(p_b.cross(p_c));
}

real_t project_origin_segment(const Vector3 &p_a, const Vector3 &p_b, real_t *r_w, uint32_t &r_m) {
	const Vector3 d = p_b - p_a;
	const real_t l = d.length_squared();
	if (l > 0) {
		const real_t t = -p_a.dot(d) / l;
		if (t >= 1) {
			r_w[0] = 0;
			r_w[1] = 1;
			r_m = 2;
			return p_b.length_squared();
		}
		if (t <= 0) {
			r_w[0] = 1;
			r_w[1] = 0;
			r_m = 1;
			return p_a.length_squared();
		}
		r_w[0] = 1 - t;
		r_w[1] = t;
		r_m = 3;
		return (p_a + d * t).length_squared();
	}
	return -1;
}

real_t project_origin_triangle(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, real_t *r_w, uint32_t &r_m) {
	static const uint32_t imd3[] = { 1, 2, 0 };
	const Vector3 *vt[] = { &p_a, &p_b, &p_c };
	const Vector3 dl[] = { p_a - p_b, p_b - p_c, p_c - p_a };
	const Vector3 n = dl[0].cross(dl[1]);
	const real_t l = n.length_squared();
	if (!(l > 0)) {
		return -1;
	}
	real_t mindist = -1;
	real_t subw[2] = { 0, 0 };
	uint32_t subm = 0;
	for (uint32_t i = 0; i < 3; i++) {
		if (vt[i]->dot(dl[i].cross(n)) > 0) {
			const uint32_t j = imd3[i];
			const real_t subd = project_origin_segment(*vt[i], *vt[j], subw, subm);
			// A degenerate edge has nothing to offer.
			if (subd >= 0 && (mindist < 0 || subd < mindist)) {
				mindist = subd;
				r_m = ((subm & 1) ? 1u << i : 0) + ((subm & 2) ? 1u << j : 0);
				r_w[i] = subw[0];
				r_w[j] = subw[1];
				r_w[imd3[j]] = 0;
			}
		}
	}
	if (mindist < 0) {
		const real_t d = p_a.dot(n);
		const real_t s = Math::sqrt(l);
		const Vector3 p = n * (d / l);
		mindist = p.length_squared();
		r_m = 7;
		r_w[0] = dl[1].cross(p_b - p).length() / s;
		r_w[1] = dl[2].cross(p_c - p).length() / s;
		r_w[2] = 1 - (r_w[0] + r_w[1]);
	}
	return mindist;
}

real_t project_origin_tetrahedron(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, const Vector3 &p_d, real_t *r_w,
		uint32_t &r_m) {
	static const uint32_t imd3[] = { 1, 2, 0 };
	const Vector3 *vt[] = { &p_a, &p_b, &p_c, &p_d };
	const Vector3 dl[] = { p_a - p_d, p_b - p_d, p_c - p_d };
	const real_t vl = det(dl[0], dl[1], dl[2]);
	const bool ng = (vl * p_a.dot((p_b - p_c).cross(p_a - p_b))) <= 0;
	if (!ng || !(std::fabs(vl) > 0)) {
		return -1;
	}
	real_t mindist = -1;
	real_t subw[3] = { 0, 0, 0 };
	uint32_t subm = 0;
	for (uint32_t i = 0; i < 3; i++) {
		const uint32_t j = imd3[i];
		const real_t s = vl * p_d.dot(dl[i].cross(dl[j]));
		if (s > 0) {
			const real_t subd = project_origin_triangle(*vt[i], *vt[j], p_d, subw, subm);
			if (subd >= 0 && (mindist < 0 || subd < mindist)) {
				mindist = subd;
				r_m = ((subm & 1) ? 1u << i : 0) + ((subm & 2) ? 1u << j : 0) + ((subm & 4) ? 8 : 0);
				r_w[i] = subw[0];
				r_w[j] = subw[1];
				r_w[imd3[j]] = 0;
				r_w[3] = subw[2];
			}
		}
	}
	if (mindist < 0) {
		mindist = 0;
		r_m = 15;
		r_w[0] = det(p_c, p_b, p_d) / vl;
		r_w[1] = det(p_a, p_c, p_d) / vl;
		r_w[2] = det(p_b, p_a, p_d) / vl;
		r_w[3] = 1 - (r_w[0] + r_w[1] + r_w[2]);
	}
	return mindist;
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
	r_vertex.d = p_dir / p_dir.length();
	const Vector3 b = shape.support_B(-r_vertex.d);
	r_vertex.w = shape.support_A(r_vertex.d) - b;
}

GjkStatus gjk_evaluate(GjkSolver &r_solver, const MinkowskiDifference &p_shape, const Vector3 &p_guess) {
	uint32_t iterations = 0;
	real_t sqdist = 0;
	real_t alpha = 0;
	Vector3 lastw[4];
	uint32_t clastw = 0;

	r_solver.free[0] = &r_solver.store[0];
	r_solver.free[1] = &r_solver.store[1];
	r_solver.free[2] = &r_solver.store[2];
	r_solver.free[3] = &r_solver.store[3];
	r_solver.free_count = 4;
	r_solver.current = 0;
	r_solver.status = GJK_VALID;
	r_solver.shape = p_shape;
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

		const real_t rl = r_solver.ray.length();
		if (rl < GJK_MIN_DISTANCE) {
			r_solver.status = GJK_INSIDE;
			break;
		}

		append_vertex(r_solver, cs, -r_solver.ray);
		const Vector3 &w = cs.c[cs.rank - 1]->w;
		bool found = false;
		for (uint32_t i = 0; i < 4; i++) {
			if ((w - lastw[i]).length_squared() < GJK_DUPLICATED_EPS) {
				found = true;
				break;
			}
		}
		if (found) {
			// The support repeats a recent one: no further progress.
			remove_vertex(r_solver, cs);
			break;
		}
		clastw = (clastw + 1) & 3;
		lastw[clastw] = w;

		const real_t omega = r_solver.ray.dot(w) / rl;
		alpha = MAX(omega, alpha);
		if (((rl - alpha) - (GJK_ACCURACY * rl)) <= 0) {
			remove_vertex(r_solver, cs);
			break;
		}

		real_t weights[4] = { 0, 0, 0, 0 };
		uint32_t mask = 0;
		switch (cs.rank) {
			case 2:
				sqdist = project_origin_segment(cs.c[0]->w, cs.c[1]->w, weights, mask);
				break;
			case 3:
				sqdist = project_origin_triangle(cs.c[0]->w, cs.c[1]->w, cs.c[2]->w, weights, mask);
				break;
			case 4:
				sqdist = project_origin_tetrahedron(cs.c[0]->w, cs.c[1]->w, cs.c[2]->w, cs.c[3]->w, weights, mask);
				break;
		}
		if (sqdist < 0) {
			// A degenerate simplex: the previous one holds the answer.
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
		if (mask == 15) {
			r_solver.status = GJK_INSIDE;
		}

		iterations++;
		if (iterations == GJK_MAX_ITERATIONS) {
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
	return p_shape->get_support(p_dir.normalized());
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
