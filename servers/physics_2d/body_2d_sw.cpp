/*
 * Holds a 2D body's state and moves it through a step. Setters change mode, pose or shapes and put
 * the body on its space's lists, for activity, inertia and state callbacks, instead of doing the
 * work at once. In a step, force integration turns areas, damping and forces into velocities,
 * contacts are gathered, and velocity integration turns the velocities into a new pose.
 * Constraints link bodies to each other, which is how neighbours are woken and islands collected.
 * The direct state at the end is a locked view of one body that answers defaults once its body is
 * gone.
 */
#include "servers/physics_2d/body_2d_sw.h"

#include "core/local_vector.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"

#include <cmath>
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/server_lock.h"

Body2DSW::Body2DSW() :
		CollisionObject2DSW(TYPE_BODY), active_list(this), inertia_update_list(this), direct_state_query_list(this) {
}

Body2DSW::~Body2DSW() {
	if (fi_callback) {
		free_object(fi_callback);
	}
	// No direct state keeps reading a freed body.
	DirectBodyStates<Physics2DDirectBodyStateSW>::forget(this);
	direct_state_query_list.remove_from_list();
	inertia_update_list.remove_from_list();
	active_list.remove_from_list();
}

// Only queues the body; update_inertias does the computing later, so several shape or mass changes
// cost one update. A body in no space is not queued here, and set_space queues it on entering one.
void Body2DSW::_update_inertia() {
	if (get_space() && !inertia_update_list.in_list()) {
		get_space()->get_inertia_update_list().add(&inertia_update_list);
	}
}

void Body2DSW::shapes_changed() {
	if (!user_inertia) {
		_update_inertia();
	}
	wake_neighbours();
}

// Wakes the rigid bodies that share a constraint with this one, for when this body changes or
// leaves in a way they must react to. The map's value is this body's own index within the
// constraint, which is why that index is skipped. Bodies in other modes are left as they are.
void Body2DSW::wake_neighbours() {
	for (const ConstraintMap2DSW::Element *E = constraint_map.front(); E; E = E->next()) {
		const Constraint2DSW *c = E->key();
		Body2DSW **n = c->get_body_ptr();
		const int bc = c->get_body_count();
		for (int i = 0; i < bc; i++) {
			if (i == E->value()) {
				continue;
			}
			Body2DSW *b = n[i];
			if (b->mode != Physics2DServer::BODY_MODE_RIGID) {
				continue;
			}
			if (!b->is_active()) {
				b->set_active(true);
			}
		}
	}
}

void Body2DSW::activate() {
	if (active) {
		return;
	}
	// The flag is set even without a space or for a static body; only the list entry is held back.
	// set_space reads the flag later and lists an active body then.
	active = true;
	if (mode != Physics2DServer::BODY_MODE_STATIC && get_space()) {
		get_space()->get_active_body_list().add(&active_list);
	}
}

void Body2DSW::set_active(bool p_active) {
	if (active == p_active) {
		return;
	}
	active = p_active;
	if (!get_space()) {
		return;
	}
	if (active) {
		if (mode != Physics2DServer::BODY_MODE_STATIC) {
			get_space()->get_active_body_list().add(&active_list);
		}
	} else {
		get_space()->get_active_body_list().remove(&active_list);
		_queue_area_overlap_checks();
	}
}

void Body2DSW::_queue_area_overlap_checks() {
	// An inactive body's pairs are not set up, so the overlaps its last move began or
	// ended would go unreported: its areas look at them once more.
	for (const ConstraintMap2DSW::Element *E = constraint_map.front(); E; E = E->next()) {
		// AreaPair2DSW gives its constraints this kind in its constructor, so the kind is what
		// makes the cast below valid. Pairs of two areas carry a different kind.
		if (E->key()->get_order_key().kind == ConstraintOrderKey::KIND_AREA_PAIR) {
			static_cast<AreaPair2DSW *>(E->key())->get_area()->queue_overlap_check();
		}
	}
}

void Body2DSW::set_param(Physics2DServer::BodyParameter p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE:
			bounce = p_value;
			break;
		case Physics2DServer::BODY_PARAM_FRICTION:
			friction = p_value;
			break;
		case Physics2DServer::BODY_PARAM_MASS: {
			// Zero and negative masses are refused, since the character branch of update_inertias
			// divides by the mass without a test.
			ERR_FAIL_COND(p_value <= 0);
			mass = p_value;
			if (!user_inertia) {
				_update_inertia();
			}
		} break;
		case Physics2DServer::BODY_PARAM_INERTIA: {
			// Zero or less gives the inertia back to the shapes. A positive value is kept through
			// later shape changes: 4 is stored together with its inverse, 0.25.
			if (p_value <= 0) {
				user_inertia = false;
				_update_inertia();
			} else {
				user_inertia = true;
				inertia = p_value;
				_inv_inertia = 1.0f / p_value;
			}
		} break;
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE:
			gravity_scale = p_value;
			break;
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		default:
			break;
	}
}

real_t Body2DSW::get_param(Physics2DServer::BodyParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE:
			return bounce;
		case Physics2DServer::BODY_PARAM_FRICTION:
			return friction;
		case Physics2DServer::BODY_PARAM_MASS:
			return mass;
		case Physics2DServer::BODY_PARAM_INERTIA:
			return inertia;
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE:
			return gravity_scale;
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP:
			return linear_damp;
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP:
			return angular_damp;
		default:
			break;
	}
	return 0;
}

void Body2DSW::set_mode(Physics2DServer::BodyMode p_mode) {
	const Physics2DServer::BodyMode prev = mode;
	// Stored before the switch because activate and set_active read the mode to decide whether the
	// body belongs on the active list.
	mode = p_mode;

	switch (p_mode) {
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC: {
			_set_inv_transform(get_transform().affine_inverse());
			// With both inverses at 0, no impulse or torque scaled by them can change the body's
			// velocity.
			_inv_mass = 0;
			_inv_inertia = 0;
			_set_static(p_mode == Physics2DServer::BODY_MODE_STATIC);
			// A kinematic body that reports contacts must be stepped to find them.
			set_active(p_mode == Physics2DServer::BODY_MODE_KINEMATIC && !contacts.empty());
			linear_velocity = Vector2();
			angular_velocity = 0;
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC && prev != mode) {
				// The first pose given after this change is applied at once. Otherwise the body
				// would sweep from its old place to the new one in a single step, with a huge
				// velocity.
				first_time_kinematic = true;
			}
		} break;
		case Physics2DServer::BODY_MODE_RIGID: {
			_inv_mass = mass > 0 ? (1.0f / mass) : 0;
			_inv_inertia = inertia > 0 ? (1.0f / inertia) : 0;
			_set_static(false);
			activate();
			// update_inertias computes the inertia only in rigid mode, so a body whose shapes were
			// added while it was static may arrive here with none and needs an update queued.
			if (_inv_inertia == 0 && !user_inertia) {
				_update_inertia();
			}
		} break;
		case Physics2DServer::BODY_MODE_CHARACTER: {
			_inv_mass = mass > 0 ? (1.0f / mass) : 0;
			// A character keeps its mass but gets no inverse inertia, so forces push it while
			// torques cannot turn it.
			_inv_inertia = 0;
			_set_static(false);
			activate();
			angular_velocity = 0;
		} break;
	}
}

void Body2DSW::set_state(Physics2DServer::BodyState p_state, const Variant &p_variant) {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM: {
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
				// A kinematic body does not jump: the pose waits here, integrate_forces derives
				// the velocities that lead to it, and integrate_velocities adopts it. That gives
				// the bodies it touches a velocity to react to.
				pending_transform = p_variant;
				activate();
				if (first_time_kinematic) {
					_set_transform(p_variant);
					_set_inv_transform(get_transform().affine_inverse());
					first_time_kinematic = false;
				}
			} else if (mode == Physics2DServer::BODY_MODE_STATIC) {
				_set_transform(p_variant);
				_set_inv_transform(get_transform().affine_inverse());
				wake_neighbours();
			} else {
				// Scale and skew are removed so that the plain inverse below is correct; it holds
				// only for a rotation with a translation.
				const Transform2D t = Transform2D(p_variant).orthonormalized();
				pending_transform = get_transform();
				if (pending_transform == t) {
					// Leaves the whole switch, so setting the pose a body already has does not
					// reach the wakeup below.
					break;
				}
				_set_transform(t);
				_set_inv_transform(get_transform().inverse());
			}
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY: {
			linear_velocity = p_variant;
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY: {
			angular_velocity = p_variant;
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_SLEEPING: {
			if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC) {
				break;
			}
			const bool do_sleep = p_variant;
			if (do_sleep) {
				// The velocities are cleared first, so a body woken later starts from rest and
				// does not resume its old motion.
				linear_velocity = Vector2();
				angular_velocity = 0;
				set_active(false);
			} else {
				activate();
			}
		} break;
		case Physics2DServer::BODY_STATE_CAN_SLEEP: {
			can_sleep = p_variant;
			// A rigid body already asleep is woken when sleeping is forbidden, since nothing else
			// here would bring it back to the active list.
			if (mode == Physics2DServer::BODY_MODE_RIGID && !active && !can_sleep) {
				activate();
			}
		} break;
	}
}

Variant Body2DSW::get_state(Physics2DServer::BodyState p_state) const {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM:
			return get_transform();
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY:
			return linear_velocity;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY:
			return angular_velocity;
		case Physics2DServer::BODY_STATE_SLEEPING:
			return !active;
		case Physics2DServer::BODY_STATE_CAN_SLEEP:
			return can_sleep;
	}
	return Variant();
}

// Moves the body between spaces, either of which may be null. The three lists belong to the space,
// so the body leaves the old ones before the move and joins the new ones after it.
void Body2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		// Done before the move, while the constraints that lead to the neighbours still exist. A
		// body resting on this one would otherwise stay asleep with its support gone.
		wake_neighbours();
		if (inertia_update_list.in_list()) {
			get_space()->get_inertia_update_list().remove(&inertia_update_list);
		}
		if (active_list.in_list()) {
			get_space()->get_active_body_list().remove(&active_list);
		}
		if (direct_state_query_list.in_list()) {
			get_space()->get_state_query_list().remove(&direct_state_query_list);
		}
	}

	move_to_space(p_space);

	if (get_space()) {
		if (!user_inertia) {
			_update_inertia();
		}
		if (active) {
			get_space()->get_active_body_list().add(&active_list);
		}
	}

	first_integration = false;
}

// Sets how many contacts are kept per step; 0 turns reporting off. The stored contacts are
// forgotten, and a kinematic body is made active because it would otherwise sleep and find none.
void Body2DSW::set_max_contacts_reported(int p_size) {
	ERR_FAIL_COND_MSG(p_size > MAX_CONTACTS_REPORTED, "More reported contacts than a body can keep.");
	if (contacts.resize(p_size) != OK) {
		return;
	}
	contact_count = 0;
	if (mode == Physics2DServer::BODY_MODE_KINEMATIC && p_size) {
		set_active(true);
	}
}

// Records one contact of the current step. With two slots holding depths 0.1 and 0.3, a contact of
// depth 0.2 replaces the 0.1, while one of depth 0.05 is dropped. A contact exactly as deep as the
// shallowest is dropped too.
void Body2DSW::add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape,
		const Vector2 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id, const RID &p_collider,
		const Vector2 &p_collider_velocity_at_pos) {
	const int c_max = contacts.size();
	if (c_max == 0) {
		return;
	}

	Contact *c = contacts.ptrw();
	int idx = -1;
	if (contact_count < c_max) {
		idx = contact_count++;
	} else {
		// Full: the new contact replaces the shallowest one, if it is deeper.
		real_t least_depth = 1e20f;
		int least_deep = -1;
		for (int i = 0; i < c_max; i++) {
			if (i == 0 || c[i].depth < least_depth) {
				least_deep = i;
				least_depth = c[i].depth;
			}
		}
		if (least_deep >= 0 && least_depth < p_depth) {
			idx = least_deep;
		}
		if (idx == -1) {
			return;
		}
	}

	c[idx].local_pos = p_local_pos;
	c[idx].local_normal = p_local_normal;
	c[idx].depth = p_depth;
	c[idx].local_shape = p_local_shape;
	c[idx].collider_pos = p_collider_pos;
	c[idx].collider_shape = p_collider_shape;
	c[idx].collider_instance_id = p_collider_instance_id;
	c[idx].collider = p_collider;
	c[idx].collider_velocity_at_pos = p_collider_velocity_at_pos;
}

// The body owns the callback record: the old one is freed here or in the destructor. An id of 0
// leaves none, and integrate_velocities then no longer queues the body for state queries.
void Body2DSW::set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata) {
	if (fi_callback) {
		free_object(fi_callback);
		fi_callback = nullptr;
	}
	if (p_id != 0) {
		fi_callback = new_object<ForceIntegrationCallback>();
		fi_callback->id = p_id;
		fi_callback->method = p_method;
		fi_callback->udata = p_udata;
	}
}

// Uses a stack of its own. The overload below takes the caller's, so its storage can be reused
// from one island to the next.
void Body2DSW::populate_island(uint64_t p_step, Body2DSW **r_island, Constraint2DSW **r_constraint_island) {
	IslandStack stack;
	populate_island(p_step, r_island, r_constraint_island, stack);
}

// Collects the bodies and constraints reachable from this body by prepending them to the two
// lists. With constraints joining A to B and B to C, a walk from A gives the body list C, B, A.
// The step number serves as the visited mark, so nothing has to be cleared between steps. The
// starting body is linked without a test, so the caller must not pass one already marked with
// p_step, or its link in the earlier list would be overwritten.
void Body2DSW::populate_island(uint64_t p_step, Body2DSW **r_island, Constraint2DSW **r_constraint_island,
		IslandStack &r_stack) {
	// A body is marked and linked when its frame is pushed, and its frame pops once its map
	// is done, so the order is exactly that of a recursive walk.
	r_stack.clear();

	auto visit = [&](Body2DSW *p_body) {
		p_body->island_step = p_step;
		p_body->island_next = *r_island;
		*r_island = p_body;
		r_stack.push_back({ p_body->constraint_map.front(), -1 });
	};
	visit(this);

	while (!r_stack.empty()) {
		IslandFrame &top = r_stack[r_stack.size() - 1];
		if (!top.E) {
			r_stack.resize(r_stack.size() - 1);
			continue;
		}
		Constraint2DSW *c = top.E->key();
		// A negative next_body means this constraint has not been entered from this frame. If
		// another body already reached it in this step it is skipped whole, because linking it
		// twice would break the list.
		if (top.next_body < 0) {
			if (c->get_island_step() == p_step) {
				top.E = top.E->next();
				continue;
			}
			c->set_island_step(p_step);
			c->set_island_next(*r_constraint_island);
			*r_constraint_island = c;
			top.next_body = 0;
		}
		if (top.next_body >= c->get_body_count()) {
			top.E = top.E->next();
			top.next_body = -1;
			continue;
		}
		// Advanced before the visit below, because the push may move the stack's storage and top
		// cannot be written afterwards. When the pushed frame is done, this one resumes with the
		// next body.
		const int i = top.next_body++;
		if (i == top.E->value()) {
			continue;
		}
		Body2DSW *b = c->get_body_ptr()[i];
		// Static and kinematic bodies end an island.
		if (!b || b->island_step == p_step || b->mode == Physics2DServer::BODY_MODE_STATIC ||
				b->mode == Physics2DServer::BODY_MODE_KINEMATIC) {
			continue;
		}
		visit(b); // Invalidates top.
	}
}

// Equality is by handle, for finding an area, while the order is by priority, for sorting. Two
// different areas of equal priority are therefore neither equal nor ordered.
bool Body2DSW::AreaRef::operator==(const AreaRef &p_other) const {
	return area->get_self() == p_other.area->get_self();
}

bool Body2DSW::AreaRef::operator<(const AreaRef &p_other) const {
	return area->get_priority() < p_other.area->get_priority();
}

// Called once for each pair of entries that begins to overlap, so several shapes can hold the same
// area. The count keeps it listed until enough of them have left.
void Body2DSW::add_area(Area2DSW *p_area) {
	const int index = areas.find(AreaRef(p_area));
	if (index >= 0) {
		areas.write_access[index].ref_count++;
		return;
	}
	// After every area of the same priority.
	int pos = areas.size();
	// Keeps the list ascending: a new area of priority 0 joining priorities 0, 0, 5 goes in at
	// index 2.
	for (int i = 0; i < areas.size(); i++) {
		if (areas[i].area->get_priority() > p_area->get_priority()) {
			pos = i;
			break;
		}
	}
	areas.insert(pos, AreaRef(p_area));
}

void Body2DSW::remove_area(Area2DSW *p_area) {
	const int index = areas.find(AreaRef(p_area));
	if (index < 0) {
		return;
	}
	if (--areas.write_access[index].ref_count < 1) {
		areas.remove(index);
	}
}

void Body2DSW::update_inertias() {
	switch (mode) {
		case Physics2DServer::BODY_MODE_RIGID: {
			// Restores the inverse from the given inertia, which is needed after a mode that set
			// the inverse to 0.
			if (user_inertia) {
				_inv_inertia = inertia > 0 ? (1.0f / inertia) : 0;
				break;
			}
			real_t total_area = 0;
			for (int i = 0; i < get_shape_count(); i++) {
				const Rect2 &box = get_shape_aabb(i);
				total_area += box.size.width * box.size.height;
			}
			real_t new_inertia = 0;
			// With no area to share the mass by, every share is undefined: the body gets no
			// rotational inertia rather than a NaN.
			if (total_area > 0) {
				for (int i = 0; i < get_shape_count(); i++) {
					if (is_shape_set_as_disabled(i)) {
						continue;
					}
					const Rect2 &box = get_shape_aabb(i);
					const real_t area = box.size.width * box.size.height;
					// Each shape gets mass in proportion to the area of its box: with mass 2 and
					// boxes of area 1 and 3, the shares are 0.5 and 1.5.
					const real_t shape_mass = area * mass / total_area;
					const Transform2D &mtx = get_shape_transform(i);
					const Vector2 scale = mtx.get_scale();
					// By the parallel axis theorem, a shape away from the body's origin adds its
					// mass times the squared distance. A share of 0.5 at (2, 0) adds 0.5 * 4 = 2
					// to the shape's own moment.
					new_inertia += get_shape(i)->get_moment_of_inertia(shape_mass, scale) +
							shape_mass * mtx.get_origin().length_squared();
				}
			}
			inertia = new_inertia;
			_inv_inertia = inertia > 0 ? (1.0f / inertia) : 0;
			_inv_mass = mass ? (1.0f / mass) : 0;
		} break;
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC:
			_inv_inertia = 0;
			_inv_mass = 0;
			break;
		case Physics2DServer::BODY_MODE_CHARACTER:
			_inv_inertia = 0;
			_inv_mass = 1.0f / mass;
			break;
	}
}

static void _add_area_contribution(const Area2DSW *p_area, const Vector2 &p_origin, Vector2 &r_gravity,
		real_t &r_linear_damp, real_t &r_angular_damp) {
	if (p_area->is_gravity_point()) {
		// For point gravity the vector is a position in the area's own space, so it follows the
		// area's transform, and the pull runs from the body towards it.
		const Vector2 v = p_area->get_transform().xform(p_area->get_gravity_vector()) - p_origin;
		if (p_area->get_gravity_distance_scale() > 0) {
			// The added 1 keeps the divisor at 1 or more, even at the centre. With gravity 10,
			// scale 1 and distance 1, d is 2 and the pull is 10 / 4 = 2.5.
			const real_t d = v.length() * p_area->get_gravity_distance_scale() + 1;
			r_gravity += v.normalized() * (p_area->get_gravity() / (d * d));
		} else {
			r_gravity += v.normalized() * p_area->get_gravity();
		}
	} else {
		r_gravity += p_area->get_gravity_vector() * p_area->get_gravity();
	}
	r_linear_damp += p_area->get_linear_damp();
	r_angular_damp += p_area->get_angular_damp();
}

// Sums gravity and damping from the areas, then derives this step's velocities. A kinematic body
// takes them from its pending pose; the others take them from damping, gravity and applied forces.
// It also resets what the constraints fill in afterwards.
void Body2DSW::integrate_forces(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC) {
		return;
	}
	Area2DSW *def_area = get_space()->get_default_area();
	ERR_FAIL_COND(!def_area);

	gravity = Vector2();
	area_linear_damp = 0;
	area_angular_damp = 0;

	const Vector2 origin = get_transform().get_origin();
	bool stopped = false;
	if (!areas.empty()) {
		// Sorted again each step because an area's priority can change after it was added. The
		// loop then runs from the end, highest priority first.
		areas.sort();
		for (int i = areas.size() - 1; i >= 0 && !stopped; i--) {
			const Area2DSW *area = areas[i].area;
			switch (area->get_space_override_mode()) {
				case Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE:
					_add_area_contribution(area, origin, gravity, area_linear_damp, area_angular_damp);
					break;
				// Adds to what higher priorities gave and shuts out everything lower, the default
				// area included.
				case Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE:
					_add_area_contribution(area, origin, gravity, area_linear_damp, area_angular_damp);
					stopped = true;
					break;
				// Discards what higher priorities gave as well. If an area above combined a
				// gravity of 3 and this one has 10 in the same direction, the result is 10, where
				// COMBINE_REPLACE would give 13.
				case Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE:
					gravity = Vector2();
					area_linear_damp = 0;
					area_angular_damp = 0;
					_add_area_contribution(area, origin, gravity, area_linear_damp, area_angular_damp);
					stopped = true;
					break;
				case Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE:
					gravity = Vector2();
					area_linear_damp = 0;
					area_angular_damp = 0;
					_add_area_contribution(area, origin, gravity, area_linear_damp, area_angular_damp);
					break;
				default:
					break;
			}
		}
	}
	if (!stopped) {
		_add_area_contribution(def_area, origin, gravity, area_linear_damp, area_angular_damp);
	}

	gravity *= gravity_scale;

	// A body's own damping replaces the areas' total when it is zero or more; a negative value
	// means the areas decide.
	if (angular_damp >= 0) {
		area_angular_damp = angular_damp;
	}
	if (linear_damp >= 0) {
		area_linear_damp = linear_damp;
	}

	Vector2 motion;
	bool do_motion = false;

	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		// The velocities that carry the body to its new pose in one step. A step that is
		// not positive has no such velocity: the body is given none.
		motion = pending_transform.get_origin() - get_transform().get_origin();
		if (p_step > 0) {
			linear_velocity = motion / p_step;
			const double turn = double(pending_transform.get_rotation()) - double(get_transform().get_rotation());
			// The remainder takes the short way round: from 3.0 to -3.0 radians the difference is
			// -6.0, which becomes about 0.283. Without it the body would seem to spin almost a
			// full turn in one step.
			angular_velocity = real_t(std::remainder(turn, Math_TAU)) / p_step;
		} else {
			linear_velocity = Vector2();
			angular_velocity = 0;
		}
		do_motion = true;
	} else {
		if (!omit_force_integration && !first_integration) {
			// The clamp stops strong damping from reversing the motion. With a step of 0.1, a
			// damping of 2 keeps 0.8 of the velocity, while 12 would give -0.2 and is held at 0.
			const real_t damp = MAX(real_t(0), 1 - p_step * area_linear_damp);
			const real_t angular_damp_factor = MAX(real_t(0), 1 - p_step * area_angular_damp);
			// Gravity is multiplied by the mass and then by its inverse, so it accelerates every
			// mass alike: gravity 10 over a step of 0.1 adds 1. Applied forces are divided by the
			// mass.
			linear_velocity = linear_velocity * damp + (gravity * mass + applied_force) * (_inv_mass * p_step);
			angular_velocity = angular_velocity * angular_damp_factor + applied_torque * _inv_inertia * p_step;
		}
		if (continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED) {
			motion = linear_velocity * p_step;
			do_motion = true;
		}
	}

	first_integration = false;
	// The biased velocities are added to the pose in integrate_velocities but not kept in the real
	// ones, so they start from zero in each step.
	biased_angular_velocity = 0;
	biased_linear_velocity = Vector2();

	if (do_motion) {
		// The bounds are stretched along the coming motion, so that the broad phase also pairs the
		// body with what lies on its path.
		refresh_shape_bounds_with_motion(motion);
	}

	// The contacts of the last step stay readable until here; those added from now on belong to
	// this step.
	contact_count = 0;
}

void Body2DSW::integrate_velocities(real_t p_step) {
	if (mode == Physics2DServer::BODY_MODE_STATIC) {
		return;
	}

	if (fi_callback) {
		get_space()->get_state_query_list().add(&direct_state_query_list);
	}

	// The bounds follow the new pose at once, also for bodies whose next step sweeps them
	// anew: a space query between steps must find the body where it now is, and the box
	// swept in phase 1 was made before the solve and misses any turn.
	if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
		_set_transform(pending_transform);
		_set_inv_transform(pending_transform.affine_inverse());
		// After a move the velocities are not yet zero, so the body stays active for one more
		// step. Its pose then equals the pending one, both velocities come out as 0, and it can
		// sleep without keeping a stale velocity. A body that reports contacts never sleeps here.
		if (contacts.empty() && linear_velocity == Vector2() && angular_velocity == 0) {
			set_active(false);
		}
		return;
	}

	const real_t total_angular_velocity = angular_velocity + biased_angular_velocity;
	const Vector2 total_linear_velocity = linear_velocity + biased_linear_velocity;

	const real_t angle = get_transform().get_rotation() + total_angular_velocity * p_step;
	const Vector2 pos = get_transform().get_origin() + total_linear_velocity * p_step;

	// The pose is rebuilt from an angle and a position, so it stays free of scale and skew and the
	// plain inverse is enough.
	_set_transform(Transform2D(angle, pos));
	_set_inv_transform(get_transform().inverse());

	if (continuous_cd_mode != Physics2DServer::CCD_MODE_DISABLED) {
		pending_transform = get_transform();
	}
}

// ---- Direct body state ----

// A state whose body was freed answers nothing rather than read freed memory.
#define BODY_OR_RETURN(m_value) ERR_FAIL_COND_V_MSG(!body, m_value, "The direct state points at no body.")
// The form for methods that return nothing. Callers take the lock before this test, so the test
// and the use of the body fall under the same lock.
#define BODY_OR_FAIL() ERR_FAIL_COND_MSG(!body, "The direct state points at no body.")

// The value of the last force integration, already multiplied by the body's gravity scale.
Vector2 Physics2DDirectBodyStateSW::get_total_gravity() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector2());
	return body->get_gravity();
}

// The damping last used for the body: its own if that is not negative, otherwise the areas' total.
real_t Physics2DDirectBodyStateSW::get_total_linear_damp() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_area_linear_damp();
}

real_t Physics2DDirectBodyStateSW::get_total_angular_damp() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_area_angular_damp();
}

real_t Physics2DDirectBodyStateSW::get_inverse_mass() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_inv_mass();
}

real_t Physics2DDirectBodyStateSW::get_inverse_inertia() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_inv_inertia();
}

void Physics2DDirectBodyStateSW::set_linear_velocity(const Vector2 &p_velocity) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_linear_velocity(p_velocity);
}

Vector2 Physics2DDirectBodyStateSW::get_linear_velocity() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector2());
	return body->get_linear_velocity();
}

void Physics2DDirectBodyStateSW::set_angular_velocity(real_t p_velocity) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_angular_velocity(p_velocity);
}

real_t Physics2DDirectBodyStateSW::get_angular_velocity() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_angular_velocity();
}

void Physics2DDirectBodyStateSW::set_transform(const Transform2D &p_transform) {
	ServerLock lock;
	BODY_OR_FAIL();
	// Goes through set_state, so a kinematic body gets its pose deferred and a rigid one has its
	// scale removed, as with any other caller.
	body->set_state(Physics2DServer::BODY_STATE_TRANSFORM, p_transform);
}

Transform2D Physics2DDirectBodyStateSW::get_transform() const {
	ServerLock lock;
	BODY_OR_RETURN(Transform2D());
	return body->get_transform();
}

void Physics2DDirectBodyStateSW::add_central_force(const Vector2 &p_force) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->add_central_force(p_force);
}

void Physics2DDirectBodyStateSW::add_force(const Vector2 &p_offset, const Vector2 &p_force) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->add_force(p_offset, p_force);
}

void Physics2DDirectBodyStateSW::add_torque(real_t p_torque) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->add_torque(p_torque);
}

void Physics2DDirectBodyStateSW::apply_central_impulse(const Vector2 &p_impulse) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_central_impulse(p_impulse);
}

void Physics2DDirectBodyStateSW::apply_torque_impulse(real_t p_torque) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_torque_impulse(p_torque);
}

void Physics2DDirectBodyStateSW::apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_impulse(p_offset, p_impulse);
}

void Physics2DDirectBodyStateSW::set_sleep_state(bool p_sleep) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_active(!p_sleep);
}

bool Physics2DDirectBodyStateSW::is_sleeping() const {
	ServerLock lock;
	BODY_OR_RETURN(false);
	return !body->is_active();
}

int Physics2DDirectBodyStateSW::get_contact_count() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_contact_count();
}

Vector2 Physics2DDirectBodyStateSW::get_contact_local_position(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(Vector2());
	// Checked against the contacts counted in this step and not the slots allocated, since slots
	// past the count can hold contacts of earlier steps. The other contact getters do the same.
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Vector2());
	return body->contacts[p_contact_idx].local_pos;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_local_normal(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(Vector2());
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Vector2());
	return body->contacts[p_contact_idx].local_normal;
}

int Physics2DDirectBodyStateSW::get_contact_local_shape(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, -1);
	return body->contacts[p_contact_idx].local_shape;
}

RID Physics2DDirectBodyStateSW::get_contact_collider(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(RID());
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, RID());
	return body->contacts[p_contact_idx].collider;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_collider_position(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(Vector2());
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Vector2());
	return body->contacts[p_contact_idx].collider_pos;
}

ObjectID Physics2DDirectBodyStateSW::get_contact_collider_id(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(ObjectID());
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, 0);
	return body->contacts[p_contact_idx].collider_instance_id;
}

Object *Physics2DDirectBodyStateSW::get_contact_collider_object(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(nullptr);
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, nullptr);
	const ObjectID id = body->contacts[p_contact_idx].collider_instance_id;
	return id ? ObjectDB::get_instance(id) : nullptr;
}

int Physics2DDirectBodyStateSW::get_contact_collider_shape(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, 0);
	return body->contacts[p_contact_idx].collider_shape;
}

Variant Physics2DDirectBodyStateSW::get_contact_collider_shape_metadata(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(Variant());
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Variant());
	const Body2DSW::Contact &contact = body->contacts[p_contact_idx];
	Physics2DServerSW *server = Physics2DServerSW::singletonsw;
	// The contact keeps only the collider's handle and shape index. The body may have been freed
	// or have lost shapes since, so both are looked up again, and an empty Variant is returned
	// when either no longer fits.
	Body2DSW *other = server ? server->get_body_owner().get(contact.collider) : nullptr;
	if (!other || contact.collider_shape < 0 || contact.collider_shape >= other->get_shape_count()) {
		return Variant();
	}
	return other->get_shape_metadata(contact.collider_shape);
}

Vector2 Physics2DDirectBodyStateSW::get_contact_collider_velocity_at_position(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(Vector2());
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Vector2());
	// The velocity recorded with the contact, not the one the collider has now.
	return body->contacts[p_contact_idx].collider_velocity_at_pos;
}

// Needs no body: the step length is stored in the state itself.
real_t Physics2DDirectBodyStateSW::get_step() const {
	ServerLock lock;
	return step;
}

Physics2DDirectSpaceState *Physics2DDirectBodyStateSW::get_space_state() {
	ServerLock lock;
	BODY_OR_RETURN(nullptr);
	// A body can exist outside any space, and then there is no space state to give.
	return body->get_space() ? body->get_space()->get_direct_state() : nullptr;
}
