#ifndef ZARVO_GJK_EPA_H
#define ZARVO_GJK_EPA_H

// The GJK distance solver on the Minkowski difference of two convex shapes, each under
// its world transform. Everything lives in the caller's solver record: no allocation,
// at most GJK_MAX_ITERATIONS rounds.

#include "core/math/transform.h"

class ShapeSW;

struct MinkowskiDifference {
	typedef Vector3 (*SupportFunction)(const ShapeSW *p_shape, const Vector3 &p_dir, real_t p_margin);

	const ShapeSW *shape_A = nullptr;
	const ShapeSW *shape_B = nullptr;
	Transform transform_A;
	Transform transform_B;
	real_t margin_A = 0;
	real_t margin_B = 0;
	SupportFunction support = nullptr;
	// Each shape's kind for the supports taken in line (see MinkowskiKind); set by gjk_evaluate.
	uint8_t kind_A = 0;
	uint8_t kind_B = 0;

	// One shape's support along a world direction, in world space.
	_FORCE_INLINE_ Vector3 support_A(const Vector3 &p_dir) const {
		return transform_A.xform(support(shape_A, transform_A.basis.xform_inv(p_dir), margin_A));
	}
	_FORCE_INLINE_ Vector3 support_B(const Vector3 &p_dir) const {
		return transform_B.xform(support(shape_B, transform_B.basis.xform_inv(p_dir), margin_B));
	}
};

struct GjkVertex {
	Vector3 d; // The unit search direction.
	Vector3 w; // The pair's support point along d.
};

struct GjkSimplex {
	GjkVertex *c[4] = { nullptr, nullptr, nullptr, nullptr };
	real_t p[4] = { 0, 0, 0, 0 }; // Barycentric weights of the vertices.
	uint32_t rank = 0;
};

enum GjkStatus : int32_t {
	GJK_VALID, // Separated; the distance is valid.
	GJK_INSIDE, // The origin is enclosed or within reach.
	GJK_FAILED // No convergence within the iteration limit.
};

struct GjkSolver {
	MinkowskiDifference shape;
	Vector3 ray;
	real_t distance = 0;
	GjkSimplex simplices[2];
	GjkVertex store[4];
	GjkVertex *free[4] = { nullptr, nullptr, nullptr, nullptr };
	uint32_t free_count = 0;
	uint32_t current = 0;
	GjkSimplex *simplex = nullptr;
	GjkStatus status = GJK_FAILED;
};

enum DistanceStatus : int32_t {
	DISTANCE_SEPARATED,
	DISTANCE_PENETRATING,
	DISTANCE_GJK_FAILED
};

struct DistanceResult {
	int32_t status = DISTANCE_SEPARATED;
	Vector3 witness_A; // Closest point on shape A.
	Vector3 witness_B; // Closest point on shape B.
	Vector3 normal; // From B towards A; unit only when the distance is above 0.0001.
	real_t distance = 0;
};

static constexpr int GJK_MAX_ITERATIONS = 128;
// The round limit the solver applies: GJK_MAX_ITERATIONS, lowered only by tests of what
// callers do when the solver gives up, which no input found makes it do.
extern int gjk_iteration_limit;

// Sets p_vertex.d to the unit p_dir and p_vertex.w to the pair's support along it. The
// solver's first field is its MinkowskiDifference; the penetration solver shares this.
void minkowski_support(const GjkSolver &p_solver, const Vector3 &p_dir, GjkVertex &r_vertex);

GjkStatus gjk_evaluate(GjkSolver &r_solver, const MinkowskiDifference &p_shape, const Vector3 &p_guess);

// True when the shapes are apart; the result then holds the witness points.
bool gjk_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, const Vector3 &p_guess, DistanceResult &r_result);

// The shape's own support along the normalised direction; the margin is ignored.
Vector3 support_without_margin(const ShapeSW *p_shape, const Vector3 &p_dir, real_t p_margin);

// The shape's support along the direction, pushed out by the margin; a near-zero direction
// stands for (-1, -1, -1) so the point is always defined.
Vector3 support_with_margin(const ShapeSW *p_shape, const Vector3 &p_dir, real_t p_margin);

enum PenetrationStatus : int32_t {
	PENETRATION_SEPARATED,
	PENETRATION_PENETRATING,
	PENETRATION_GJK_FAILED
};

struct PenetrationResult {
	int32_t status = PENETRATION_SEPARATED;
	Vector3 witness_a; // Deepest point of A inside B.
	Vector3 witness_b; // The matching point on B's surface.
	Vector3 normal;
	real_t distance = 0; // The negated depth.
};

// GJK, then EPA from its final simplex: true when the shapes (grown by their margins)
// penetrate. The solver's vertices and faces live on the stack.
bool gjk_epa_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, const Vector3 &p_guess, PenetrationResult &r_result, real_t p_margin_A = 0,
		real_t p_margin_B = 0);

// The distance from the origin to the edge a-b of a face with normal p_normal, when the
// origin's projection lies outside that edge; false otherwise.
bool epa_edge_distance(const Vector3 &p_normal, const Vector3 &p_a, const Vector3 &p_b, real_t &r_distance);

#endif // ZARVO_GJK_EPA_H
