#ifndef ZARVO_STEP_SW_H
#define ZARVO_STEP_SW_H

// Advances one 3D space by one step: mass updates, force integration, islands over the
// constraints, setup and solver rounds, velocity integration, the sleep pass and the
// broad phase's upkeep. Islands are threaded through the bodies and constraints
// themselves and marked by the step counter, so a step allocates nothing.

#include "core/map.h"
#include "core/vector.h"
#include "servers/physics/constraint_sw.h"

class BodySW;
class SpaceSW;

class StepSW {
public:
	// The most priority rounds one island is solved in per step.
	static constexpr int MAX_SOLVER_ROUNDS = 1024;

private:
	uint64_t _step = 1;

	// One body of the island walk: the constraint of its map being followed and the next
	// of that constraint's bodies to look at.
	struct IslandFrame {
		BodySW *body = nullptr;
		const ConstraintMapSW::Element *constraint_element = nullptr;
		ConstraintSW *constraint = nullptr;
		int body_index = 0;
	};
	// Kept between steps, so a step allocates only when an island is deeper than any
	// before.
	Vector<IslandFrame> island_stack;
	int island_depth = 0;

	void _visit_island_body(BodySW *p_body, BodySW **p_island);
	void _populate_island(BodySW *p_body, BodySW **p_island, ConstraintSW **p_constraint_island);
	void _setup_island(ConstraintSW *p_island, real_t p_delta);
	void _solve_island(ConstraintSW *p_island, int p_iterations, real_t p_delta);
	void _check_suspend(BodySW *p_island, real_t p_delta);

public:
	void step(SpaceSW *p_space, real_t p_delta, int p_iterations);
	uint64_t get_step_counter() const { return _step; }
};

#endif // ZARVO_STEP_SW_H
