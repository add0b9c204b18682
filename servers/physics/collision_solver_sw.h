#ifndef ZARVO_COLLISION_SOLVER_SW_H
#define ZARVO_COLLISION_SOLVER_SW_H

// The 3D narrow phase: whether two shapes under their world transforms are apart, and
// where their closest points are.

#include "core/math/aabb.h"
#include "core/math/transform.h"

class ShapeSW;

// A contact as (point on the caller's A, point on the caller's B), both in world space.
typedef void (*ContactCallback)(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

// What the concave solvers hand through cull to their per-face callbacks.
struct ConcaveCullContext {
	const Transform *transform_A = nullptr; // The convex operand's world transform.
	const ShapeSW *shape_A = nullptr; // The convex operand.
	const Transform *transform_B = nullptr; // The concave shape's; its faces are in its frame.
	ContactCallback callback = nullptr; // Null in the distance query.
	void *userdata = nullptr;
	bool swap = false; // The convex operand is the caller's B.
	bool collided = false;
	int32_t face_count = 0; // Faces handed to the per-face callback.
	int32_t collision_count = 0; // Faces that collided, or were measured apart.
	bool tested = false; // The distance query has a closest pair.
	real_t margin_A = 0;
	real_t margin_B = 0;
	Vector3 closest_A;
	Vector3 closest_B;
};

class CollisionSolverSW {
	static void concave_distance_callback(void *p_userdata, ShapeSW *p_convex);
	static void concave_static_callback(void *p_userdata, ShapeSW *p_convex);
	static bool solve_distance_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
			const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B);

public:
	// The contact tests behind solve_static; p_swap means the first operand is the caller's B.
	static bool solve_static_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
			const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap);
	static bool solve_static_ray(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
			const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap);
	static bool solve_static_concave(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
			const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap, real_t p_margin);

	// True when the shapes touch; every contact goes to the callback (may be null) as
	// (point on A, point on B). r_sep_axis, when not null, is the separating-axis cache
	// kept from step to step. p_margin grows A, or the convex one against a concave shape.
	static bool solve_static(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
			const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, Vector3 *r_sep_axis = nullptr,
			real_t p_margin = 0);

	// True when the shapes are apart; the points are then the closest points on A and B.
	// A concave A is refused. p_concave_hint, when not all zero, bounds in world space the
	// faces of a concave B worth measuring.
	static bool solve_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
			const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B, const AABB &p_concave_hint = AABB());
};

#endif // ZARVO_COLLISION_SOLVER_SW_H
