#ifndef ZARVO_COLLISION_SOLVER_2D_SW_H
#define ZARVO_COLLISION_SOLVER_2D_SW_H

// Whether two placed shapes, each optionally moving and the first thickened by a margin,
// touch, with every contact reported as (point on A, point on B) in world space, in the
// caller's order of the shapes however the solver reorders them inside. Lines, rays and
// concave polygons take paths of their own; every other pair goes to the separating-axis
// dispatcher. The solver keeps no state.

#include "servers/physics_2d/collision_solver_2d_sat.h"

class Shape2DSW;
class ConcaveShape2DSW;

class CollisionSolver2DSW {
public:
	typedef CollisionCallbackResult2D CallbackResult;

private:
	static bool solve_static_line(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Shape2DSW *p_shape_B,
			const Transform2D &p_transform_B, CallbackResult p_result_callback, void *p_userdata, bool p_swap_result);
	static void concave_callback(void *p_userdata, Shape2DSW *p_convex);
	static bool solve_concave(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
			const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, const Vector2 &p_motion_B,
			CallbackResult p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *sep_axis = nullptr,
			real_t p_margin_A = 0, real_t p_margin_B = 0);
	static bool solve_raycast(const Shape2DSW *p_shape_A, const Vector2 &p_motion_A, const Transform2D &p_transform_A,
			const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, CallbackResult p_result_callback, void *p_userdata,
			bool p_swap_result, Vector2 *sep_axis = nullptr);

public:
	static bool solve(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
			const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, const Vector2 &p_motion_B,
			CallbackResult p_result_callback, void *p_userdata, Vector2 *sep_axis = nullptr, real_t p_margin_A = 0);
};

#endif // ZARVO_COLLISION_SOLVER_2D_SW_H
