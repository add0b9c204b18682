#include "servers/physics/step_sw.h"

#include "core/os/os.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/space_sw.h"

void StepSW::_visit_island_body(BodySW *p_body, BodySW **p_island) {
	p_body->set_island_step(_step);
	p_body->set_island_next(*p_island);
	*p_island = p_body;
	if (island_depth == island_stack.size()) {
		island_stack.resize(island_depth + 1);
	}
	IslandFrame &frame = island_stack.ptrw()[island_depth++];
	frame.body = p_body;
	frame.constraint_element = p_body->get_constraint_map().front();
	frame.constraint = nullptr;
	frame.body_index = 0;
}

// A depth-first walk in the order of each body's constraint map, kept on a stack of our
// own so that a long chain of bodies cannot run out the thread's stack.
void StepSW::_populate_island(BodySW *p_body, BodySW **p_island, ConstraintSW **p_constraint_island) {
	island_depth = 0;
	_visit_island_body(p_body, p_island);
	while (island_depth) {
		IslandFrame &frame = island_stack.ptrw()[island_depth - 1];
		if (!frame.constraint) {
			if (!frame.constraint_element) {
				island_depth--;
				continue;
			}
			ConstraintSW *constraint = frame.constraint_element->key();
			if (constraint->get_island_step() == _step) {
				frame.constraint_element = frame.constraint_element->next();
				continue;
			}
			constraint->set_island_step(_step);
			constraint->set_island_next(*p_constraint_island);
			*p_constraint_island = constraint;
			frame.constraint = constraint;
			frame.body_index = 0;
			continue;
		}
		// The body count is read again after every body a constraint leads to.
		if (frame.body_index >= frame.constraint->get_body_count()) {
			frame.constraint = nullptr;
			frame.constraint_element = frame.constraint_element->next();
			continue;
		}
		const int i = frame.body_index++;
		if (i == frame.constraint_element->get()) {
			continue;
		}
		BodySW *other = frame.constraint->get_body_ptr()[i];
		if (other->get_island_step() == _step) {
			continue;
		}
		// Static and kinematic bodies neither join nor connect islands. A joint may lead to
		// a body of another space, or of none: that body is its own space's to integrate
		// and put to sleep, so it joins no island here; the joint still solves.
		if ((other->get_mode() == PhysicsServer::BODY_MODE_RIGID || other->get_mode() == PhysicsServer::BODY_MODE_CHARACTER) &&
				other->get_space() == p_body->get_space()) {
			_visit_island_body(other, p_island); // The frame reference is stale from here.
		}
	}
}

void StepSW::_setup_island(ConstraintSW *p_island, real_t p_delta) {
	for (ConstraintSW *constraint = p_island; constraint; constraint = constraint->get_island_next()) {
		// A constraint that reports nothing to solve stays in its island: its solve does
		// nothing harmful.
		constraint->setup(p_delta);
	}
}

void StepSW::_solve_island(ConstraintSW *p_island, int p_iterations, real_t p_delta) {
	// A priority asks for that many rounds; it is stored as given, but a step runs at most
	// MAX_SOLVER_ROUNDS of them, so a huge value from a script or a file cannot stall it.
	int level = 1;
	ConstraintSW *working = p_island;
	while (working && level <= MAX_SOLVER_ROUNDS) {
		for (int i = 0; i < p_iterations; i++) {
			for (ConstraintSW *constraint = working; constraint; constraint = constraint->get_island_next()) {
				constraint->solve(p_delta);
			}
		}
		level++;
		// Each later round keeps only the constraints whose priority reaches it. The
		// working chain is relinked; the island's own chain is not read again this step.
		ConstraintSW *head = nullptr;
		ConstraintSW *tail = nullptr;
		for (ConstraintSW *constraint = working; constraint;) {
			ConstraintSW *next = constraint->get_island_next();
			if (constraint->get_priority() >= level) {
				constraint->set_island_next(nullptr);
				if (tail) {
					tail->set_island_next(constraint);
				} else {
					head = constraint;
				}
				tail = constraint;
			}
			constraint = next;
		}
		working = head;
	}
}

void StepSW::_check_suspend(BodySW *p_island, real_t p_delta) {
	bool can_sleep = true;
	for (BodySW *body = p_island; body; body = body->get_island_next()) {
		if (body->get_mode() == PhysicsServer::BODY_MODE_STATIC || body->get_mode() == PhysicsServer::BODY_MODE_KINEMATIC) {
			continue;
		}
		// Every body is asked, so each one's still time advances or resets.
		if (!body->sleep_test(p_delta)) {
			can_sleep = false;
		}
	}
	for (BodySW *body = p_island; body; body = body->get_island_next()) {
		if (body->get_mode() == PhysicsServer::BODY_MODE_STATIC || body->get_mode() == PhysicsServer::BODY_MODE_KINEMATIC) {
			continue;
		}
		if (body->is_active() != can_sleep) {
			continue;
		}
		body->set_active(!can_sleep);
	}
}

void StepSW::step(SpaceSW *p_space, real_t p_delta, int p_iterations) {
	p_space->lock();
	p_space->reset_debug_contact_count();

	IntrusiveList<BodySW>::List &inertia_list = p_space->get_inertia_update_list();
	while (IntrusiveList<BodySW> *first = inertia_list.first()) {
		first->self()->update_mass_properties();
		inertia_list.remove(first);
	}

	OS *os = OS::get_singleton();
	auto ticks = [os]() -> uint64_t { return os ? os->get_ticks_usec() : 0; };

	uint64_t profile_begtime = ticks();
	uint64_t profile_endtime = 0;

	const IntrusiveList<BodySW>::List &body_list = p_space->get_active_body_list();
	int active_count = 0;
	for (const IntrusiveList<BodySW> *b = body_list.first(); b; b = b->next()) {
		b->self()->integrate_forces(p_delta);
		active_count++;
	}
	p_space->set_active_objects(active_count);

	profile_endtime = ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_INTEGRATE_FORCES, profile_endtime - profile_begtime);
	profile_begtime = profile_endtime;

	BodySW *island_list = nullptr;
	ConstraintSW *constraint_island_list = nullptr;
	int island_count = 0;
	for (const IntrusiveList<BodySW> *b = body_list.first(); b; b = b->next()) {
		BodySW *body = b->self();
		if (body->get_island_step() == _step) {
			continue;
		}
		BodySW *island = nullptr;
		ConstraintSW *constraint_island = nullptr;
		_populate_island(body, &island, &constraint_island);
		island->set_island_list_next(island_list);
		island_list = island;
		if (constraint_island) {
			constraint_island->set_island_list_next(constraint_island_list);
			constraint_island_list = constraint_island;
			island_count++;
		}
	}
	p_space->set_island_count(island_count);

	// The pairs of areas that moved are set up and solved as islands of their own.
	IntrusiveList<AreaSW>::List &moved_areas = p_space->get_moved_area_list();
	while (IntrusiveList<AreaSW> *first = moved_areas.first()) {
		for (const ConstraintSetSW::Element *E = first->self()->get_constraints().front(); E; E = E->next()) {
			ConstraintSW *constraint = E->get();
			if (constraint->get_island_step() == _step) {
				continue;
			}
			constraint->set_island_step(_step);
			constraint->set_island_next(nullptr);
			constraint->set_island_list_next(constraint_island_list);
			constraint_island_list = constraint;
		}
		moved_areas.remove(first);
	}

	profile_endtime = ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_GENERATE_ISLANDS, profile_endtime - profile_begtime);
	profile_begtime = profile_endtime;

	for (ConstraintSW *island = constraint_island_list; island; island = island->get_island_list_next()) {
		_setup_island(island, p_delta);
	}

	profile_endtime = ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_SETUP_CONSTRAINTS, profile_endtime - profile_begtime);
	profile_begtime = profile_endtime;

	// The solver rounds relink each island's chain, so the next island is read first.
	for (ConstraintSW *island = constraint_island_list; island;) {
		ConstraintSW *next = island->get_island_list_next();
		_solve_island(island, p_iterations, p_delta);
		island = next;
	}

	profile_endtime = ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_SOLVE_CONSTRAINTS, profile_endtime - profile_begtime);
	profile_begtime = profile_endtime;

	// A body may leave the active list as it integrates: the next one is read first.
	for (const IntrusiveList<BodySW> *b = body_list.first(); b;) {
		const IntrusiveList<BodySW> *next = b->next();
		b->self()->integrate_velocities(p_delta);
		b = next;
	}

	for (BodySW *island = island_list; island; island = island->get_island_list_next()) {
		_check_suspend(island, p_delta);
	}

	profile_endtime = ticks();
	p_space->set_elapsed_time(SpaceSW::ELAPSED_TIME_INTEGRATE_VELOCITIES, profile_endtime - profile_begtime);

	p_space->get_broadphase()->update();

	p_space->unlock();
	_step++;
}
