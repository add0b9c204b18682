/*
 * Carries a body through a physics step and keeps its cached mass data in line with its mode and
 * shapes. A change of mass, mode or shapes queues the body with its space, and
 * update_mass_properties rebuilds the centre of mass and the inverse inertia. integrate_forces
 * gathers area gravity and damping and turns forces into velocities, impulses applied after it
 * alter those velocities, and integrate_velocities turns them into a new transform. The active
 * flag and the place on the space's active list are kept in step by set_active and set_space, so
 * neither should be changed without the other.
 */
#include "servers/physics/body_sw.h"

#include "servers/physics/area_pair_sw.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_direct_state_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/server_lock.h"

// Above this a contact buffer is a mistake, not a need: every pair of every step writes
// into it.
static const int MAX_CONTACTS_REPORTED = 4096;

// Compares the areas' RIDs and ignores ref_count, so add_area and remove_area can search with a
// probe entry that has just its area filled in.
bool BodySW::AreaEntry::operator==(const AreaEntry &p_other) const {
	return area->get_self() == p_other.area->get_self();
}

// Two different areas of the same priority are neither less than each other nor equal, so a lookup
// has to go through operator== and not through this order.
bool BodySW::AreaEntry::operator<(const AreaEntry &p_other) const {
	return area->get_priority() < p_other.area->get_priority();
}

// This and the next two helpers treat a Basis as a plain 3x3 matrix. Their results need not be
// rotations, so they must not be orthonormalized.
static Basis basis_sum(const Basis &p_a, const Basis &p_b) {
	return Basis(p_a[0] + p_b[0], p_a[1] + p_b[1], p_a[2] + p_b[2]);
}

static Basis basis_difference(const Basis &p_a, const Basis &p_b) {
	return Basis(p_a[0] - p_b[0], p_a[1] - p_b[1], p_a[2] - p_b[2]);
}

static Basis basis_times(const Basis &p_a, real_t p_factor) {
	return Basis(p_a[0] * p_factor, p_a[1] * p_factor, p_a[2] * p_factor);
}

// Does nothing outside a space or when the body is already queued, so several changes in a row
// cost one rebuild. A change made without a space is not lost, because set_space queues the body
// on entry.
void BodySW::_queue_inertia_update() {
	if (get_space() && !inertia_update_list.in_list()) {
		get_space()->body_add_to_inertia_update_list(&inertia_update_list);
	}
}

void BodySW::shapes_changed() {
	_queue_inertia_update();
}

// Works out the local centre of mass, the principal axes and the inverse mass and inertia, then
// lets update_world_inertia turn them into world orientation. Impulses are scaled by these
// inverses, so a zero here is what keeps a body from being pushed or turned.
void BodySW::update_mass_properties() {
	// Non-rigid bodies take no impulse as a turn: a body that was rigid before must not
	// keep the inertia it had then.
	switch (mode) {
		case PhysicsServer::BODY_MODE_RIGID: {
			const int shape_count = get_shape_count();
			real_t total_area = 0;
			for (int i = 0; i < shape_count; i++) {
				total_area += get_shape_area(i);
			}
			// Shapes with no area at all (planes, rays) share the mass as equal point masses
			// instead of dividing by a zero total.
			const bool equal_masses = total_area == 0;
			// Mass is shared out by area: with mass 10 and areas 1 and 4, the shapes weigh 2 and
			// 8. Two shapes without area would weigh 5 each.
			auto shape_mass = [&](int p_index) -> real_t {
				if (equal_masses) {
					return mass / real_t(shape_count);
				}
				return mass * get_shape_area(p_index) / total_area;
			};

			// The mean of the shape origins, weighted by mass: weights of 2 at x = 0 and 8 at x =
			// 5 sum to 40, and 40 over mass 10 puts the centre at x = 4. Without shapes it stays
			// at the body's origin.
			local_center_of_mass = Vector3();
			if (shape_count > 0) {
				for (int i = 0; i < shape_count; i++) {
					const real_t m = equal_masses ? mass / real_t(shape_count) : get_shape_area(i) * mass / total_area;
					local_center_of_mass += get_shape_transform(i).origin * m;
				}
				local_center_of_mass /= mass;
			}

			// This needs a pass of its own, because the offsets are measured from the finished
			// centre of mass.
			Basis inertia_tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
			bool inertia_set = false;
			for (int i = 0; i < shape_count; i++) {
				if (is_shape_set_as_disabled(i)) {
					continue;
				}
				inertia_set = true;
				const real_t m = shape_mass(i);
				const Vector3 moments = get_shape(i)->get_moment_of_inertia(m);
				const Transform &shape_transform = get_shape_transform(i);
				const Basis shape_basis = shape_transform.basis.orthonormalized();
				const Vector3 offset = shape_transform.origin - local_center_of_mass;
				// Turns the shape's own moments into body axes as R * D * R transposed. That holds
				// for a pure rotation, which is why any scale was taken out of the basis first.
				const Basis rotated = shape_basis * Basis().scaled(moments) * shape_basis.transposed();
				// The parallel axis theorem, for a shape away from the centre of mass: mass 3 at
				// offset (0, 2, 0) adds 12 about x, 12 about z and nothing about y, the axis the
				// offset lies on.
				const Basis parallel_axis = basis_times(basis_difference(basis_times(Basis(), offset.dot(offset)), offset.outer(offset)), m);
				inertia_tensor = basis_sum(inertia_tensor, basis_sum(rotated, parallel_axis));
			}
			// A tensor left at zero would give a body that cannot turn at all. The identity stands
			// in for it, with a moment of 1 about each axis.
			if (!inertia_set) {
				inertia_tensor = Basis();
			}

			// diagonalize leaves the principal moments on the diagonal of inertia_tensor and
			// returns a rotation, whose transpose has the principal axes as its columns.
			const Basis rotation = inertia_tensor.diagonalize();
			local_principal_inertia_axes = rotation.transposed();
			// A zero principal moment (a shape with no extent about that axis) gives no turn
			// about it rather than an infinite one.
			for (int axis = 0; axis < 3; axis++) {
				const real_t moment = inertia_tensor[axis][axis];
				inverse_inertia[axis] = moment > 0 ? real_t(1) / moment : 0;
			}
			inverse_mass = mass == 0 ? 0 : real_t(1) / mass;
		} break;
		case PhysicsServer::BODY_MODE_KINEMATIC:
		case PhysicsServer::BODY_MODE_STATIC: {
			inverse_mass = 0;
			inverse_inertia = Vector3();
		} break;
		case PhysicsServer::BODY_MODE_CHARACTER: {
			inverse_mass = real_t(1) / mass;
			inverse_inertia = Vector3();
		} break;
	}
	// Done for each mode, so a body that has just lost its inverse inertia gets a zero world
	// tensor as well.
	update_world_inertia();
}

// Applies the rotation but not the origin: center_of_mass is an offset from the body's origin in
// world orientation. Has to run again whenever the basis or one of the local values changes, or
// impulses would turn the body about stale axes.
void BodySW::update_world_inertia() {
	const Basis &basis = get_transform().basis;
	center_of_mass = basis.xform(local_center_of_mass);
	principal_inertia_axes = basis * local_principal_inertia_axes;
	inverse_inertia_tensor = principal_inertia_axes * Basis().scaled(inverse_inertia) * principal_inertia_axes.transposed();
}

// Without a space just the flag changes, and set_space puts the body on the list when it enters
// one. The mode has to be written before this call, because the test for a static body reads it.
void BodySW::set_active(bool p_active) {
	if (active == p_active) {
		return;
	}
	// A static body never joins the active list, so it must not count as active either:
	// a later switch to a moving mode would then find it "already active" and never
	// put it on the list.
	if (p_active && mode == PhysicsServer::BODY_MODE_STATIC) {
		return;
	}
	active = p_active;
	if (!get_space()) {
		return;
	}
	if (active) {
		get_space()->body_add_to_active_list(&active_list);
	} else {
		get_space()->body_remove_from_active_list(&active_list);
		_queue_area_overlap_checks();
	}
}

void BodySW::_queue_area_overlap_checks() {
	// An inactive body's pairs are not set up, so the overlaps its last move began or
	// ended would go unreported: its areas look at them once more.
	for (const ConstraintMapSW::Element *E = constraint_map.front(); E; E = E->next()) {
		// The kind has to be tested first, since static_cast does not check what the constraint
		// really is.
		if (E->key()->get_order_key().kind == ConstraintOrderKey::KIND_AREA_PAIR) {
			static_cast<AreaPairSW *>(E->key())->get_area()->queue_overlap_check();
		}
	}
}

void BodySW::set_param(PhysicsServer::BodyParameter p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::BODY_PARAM_BOUNCE:
			bounce = p_value;
			break;
		case PhysicsServer::BODY_PARAM_FRICTION:
			friction = p_value;
			break;
		// Refusing zero and negative values keeps the divisions by mass in update_mass_properties
		// valid. inverse_mass keeps its old value until the queued update runs.
		case PhysicsServer::BODY_PARAM_MASS: {
			ERR_FAIL_COND(p_value <= 0);
			mass = p_value;
			_queue_inertia_update();
		} break;
		case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
			gravity_scale = p_value;
			break;
		case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		default:
			break;
	}
}

real_t BodySW::get_param(PhysicsServer::BodyParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::BODY_PARAM_BOUNCE:
			return bounce;
		case PhysicsServer::BODY_PARAM_FRICTION:
			return friction;
		case PhysicsServer::BODY_PARAM_MASS:
			return mass;
		case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
			return gravity_scale;
		case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
			return linear_damp;
		case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
			return angular_damp;
		default:
			break;
	}
	return 0;
}

// The new mode is stored first because set_active judges by it. The inverse mass is set here as
// well as in the queued update, so impulses that arrive in between already act according to the
// new mode.
void BodySW::set_mode(PhysicsServer::BodyMode p_mode) {
	const PhysicsServer::BodyMode prev = mode;
	mode = p_mode;
	switch (p_mode) {
		case PhysicsServer::BODY_MODE_STATIC:
		case PhysicsServer::BODY_MODE_KINEMATIC: {
			_set_inv_transform(get_transform().affine_inverse());
			inverse_mass = 0;
			// Impulses must not turn a body that no longer moves by itself, even before its
			// next mass update.
			inverse_inertia = Vector3();
			inverse_inertia_tensor = Basis(0, 0, 0, 0, 0, 0, 0, 0, 0);
			_set_static(p_mode == PhysicsServer::BODY_MODE_STATIC);
			// With a contact buffer a kinematic body stays active even at rest, so it can go on
			// reporting contacts. Without one it is inactive until set_state gives it a transform.
			set_active(p_mode == PhysicsServer::BODY_MODE_KINEMATIC && contacts.size());
			linear_velocity = Vector3();
			angular_velocity = Vector3();
			if (mode == PhysicsServer::BODY_MODE_KINEMATIC && prev != mode) {
				first_time_kinematic = true;
			}
		} break;
		case PhysicsServer::BODY_MODE_RIGID: {
			inverse_mass = mass > 0 ? real_t(1.0 / double(mass)) : 0;
			_set_static(false);
			set_active(true);
		} break;
		case PhysicsServer::BODY_MODE_CHARACTER: {
			inverse_mass = mass > 0 ? real_t(1.0 / double(mass)) : 0;
			inverse_inertia = Vector3();
			inverse_inertia_tensor = Basis(0, 0, 0, 0, 0, 0, 0, 0, 0);
			_set_static(false);
			set_active(true);
			angular_velocity = Vector3();
		} break;
	}
	_queue_inertia_update();
}

void BodySW::set_state(PhysicsServer::BodyState p_state, const Variant &p_variant) {
	switch (p_state) {
		case PhysicsServer::BODY_STATE_TRANSFORM: {
			if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
				// For a kinematic body the transform is a target: integrate_forces derives the
				// velocity from it and integrate_velocities puts the body there. The first one
				// after a switch to this mode is applied at once, since a jump of 10 units in a
				// step of 0.1 would otherwise count as a velocity of 100.
				new_transform = p_variant;
				set_active(true);
				if (first_time_kinematic) {
					_set_transform(p_variant);
					_set_inv_transform(get_transform().affine_inverse());
					first_time_kinematic = false;
				}
			} else if (mode == PhysicsServer::BODY_MODE_STATIC) {
				_set_transform(p_variant);
				_set_inv_transform(get_transform().affine_inverse());
				// Sleeping bodies that rested on this one would not notice that it moved away.
				wake_neighbours();
			} else {
				// The basis is reduced to a pure rotation because inverse(), used below, is valid
				// for nothing else. Static and kinematic bodies keep their scale and therefore use
				// affine_inverse().
				const Transform t = Transform(p_variant).orthonormalized();
				new_transform = get_transform(); // Only kinematic bodies read the target.
				if (new_transform == t) {
					break;
				}
				_set_transform(t);
				_set_inv_transform(get_transform().inverse());
				wake_up();
			}
		} break;
		case PhysicsServer::BODY_STATE_LINEAR_VELOCITY: {
			linear_velocity = p_variant;
			wake_up();
		} break;
		case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY: {
			angular_velocity = p_variant;
			wake_up();
		} break;
		case PhysicsServer::BODY_STATE_SLEEPING: {
			if (mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC) {
				break;
			}
			const bool do_sleep = p_variant;
			// The velocities are cleared so that the body does not take up its old motion again
			// when it wakes.
			if (do_sleep) {
				linear_velocity = Vector3();
				angular_velocity = Vector3();
				set_active(false);
			} else {
				set_active(true);
			}
		} break;
		case PhysicsServer::BODY_STATE_CAN_SLEEP: {
			can_sleep = p_variant;
			// Forbidding sleep does not end one by itself, as sleep_test merely refuses to begin
			// another, so a sleeping rigid body is woken here.
			if (mode == PhysicsServer::BODY_MODE_RIGID && !active && !can_sleep) {
				set_active(true);
			}
		} break;
	}
}

Variant BodySW::get_state(PhysicsServer::BodyState p_state) const {
	switch (p_state) {
		case PhysicsServer::BODY_STATE_TRANSFORM:
			return get_transform();
		case PhysicsServer::BODY_STATE_LINEAR_VELOCITY:
			return linear_velocity;
		case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY:
			return angular_velocity;
		case PhysicsServer::BODY_STATE_SLEEPING:
			return !active;
		case PhysicsServer::BODY_STATE_CAN_SLEEP:
			return can_sleep;
	}
	return Variant();
}

// The body has to leave the old space's lists before move_to_space, because afterwards get_space()
// names the new space and the old entries could not be taken out. The mass update is queued
// afresh, and the first integrate_forces in the new space applies neither forces nor damping.
void BodySW::set_space(SpaceSW *p_space) {
	if (get_space()) {
		if (inertia_update_list.in_list()) {
			get_space()->body_remove_from_inertia_update_list(&inertia_update_list);
		}
		if (active_list.in_list()) {
			get_space()->body_remove_from_active_list(&active_list);
		}
		if (direct_state_query_list.in_list()) {
			get_space()->body_remove_from_state_query_list(&direct_state_query_list);
		}
	}
	move_to_space(p_space);
	if (get_space()) {
		_queue_inertia_update();
		if (active) {
			get_space()->body_add_to_active_list(&active_list);
		}
	}
	skip_next_force_integration = true;
}

void BodySW::set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock) {
	if (p_lock) {
		locked_axes |= uint16_t(p_axis);
	} else {
		locked_axes &= uint16_t(~uint32_t(p_axis));
	}
}

bool BodySW::is_axis_locked(PhysicsServer::BodyAxis p_axis) const {
	return locked_axes & uint16_t(p_axis);
}

// A binary search that relies on add_collision_exception keeping the list sorted by RID. It
// returns -1 for a missing RID, and for an empty list too, where high starts at -1.
int BodySW::_find_exception(const RID &p_exception) const {
	int low = 0;
	int high = exceptions.size() - 1;
	while (low <= high) {
		const int middle = (low + high) / 2;
		if (exceptions[middle] == p_exception) {
			return middle;
		}
		if (exceptions[middle] < p_exception) {
			low = middle + 1;
		} else {
			high = middle - 1;
		}
	}
	return -1;
}

void BodySW::add_collision_exception(const RID &p_exception) {
	if (has_collision_exception(p_exception)) {
		return;
	}
	// Goes in before the first larger RID: with ids 2, 5 and 9 in the list, 7 lands at position 2.
	// Appending instead would break the binary search.
	int position = 0;
	while (position < exceptions.size() && exceptions[position] < p_exception) {
		position++;
	}
	exceptions.insert(position, p_exception);
}

void BodySW::remove_collision_exception(const RID &p_exception) {
	const int index = _find_exception(p_exception);
	if (index >= 0) {
		exceptions.remove(index);
	}
}

// Counts repeated overlaps with the same area, so an area added twice has to be removed twice
// before it stops acting on the body.
void BodySW::add_area(AreaSW *p_area) {
	AreaEntry entry;
	entry.area = p_area;
	const int index = areas.find(entry);
	if (index >= 0) {
		areas.ptrw()[index].ref_count += 1;
		return;
	}
	entry.ref_count = 1;
	areas.ordered_insert(entry);
}

void BodySW::remove_area(AreaSW *p_area) {
	AreaEntry entry;
	entry.area = p_area;
	const int index = areas.find(entry);
	if (index < 0) {
		return;
	}
	areas.ptrw()[index].ref_count -= 1;
	if (areas[index].ref_count < 1) {
		areas.remove(index);
	}
}

// The count is reset in each case, because after a shrink it could reach past the end of the
// buffer. An oversized request leaves the buffer at its former size. A kinematic body is woken
// because it may have gone inactive while it had nothing to report.
void BodySW::set_max_contacts_reported(int p_size) {
	if (p_size > MAX_CONTACTS_REPORTED) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_size > MAX_CONTACTS_REPORTED\" is true.",
				"At most 4096 contacts are reported.");
	} else {
		contacts.resize(p_size);
	}
	contact_count = 0;
	if (mode == PhysicsServer::BODY_MODE_KINEMATIC && p_size) {
		set_active(true);
	}
}

void BodySW::add_contact(const Vector3 &p_local_pos, const Vector3 &p_local_normal, real_t p_depth, int p_local_shape,
		const Vector3 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id, const RID &p_collider,
		const Vector3 &p_collider_velocity_at_pos) {
	const int size = contacts.size();
	if (size == 0) {
		return;
	}
	ContactReport *c = contacts.ptrw();
	int index = -1;
	if (contact_count < size) {
		index = contact_count++;
	} else {
		// A full buffer keeps the deepest contacts: with depths 0.1 and 0.3 stored, a new 0.2
		// replaces the 0.1, while a new 0.05 is dropped. At equal depth the older report stays.
		real_t least_depth = 1e20;
		int least_deep = -1;
		for (int i = 0; i < size; i++) {
			if (i == 0 || c[i].depth < least_depth) {
				least_deep = i;
				least_depth = c[i].depth;
			}
		}
		if (least_deep >= 0 && least_depth < p_depth) {
			index = least_deep;
		}
	}
	if (index < 0) {
		return;
	}
	c[index].local_position = p_local_pos;
	c[index].local_normal = p_local_normal;
	c[index].depth = p_depth;
	c[index].local_shape = p_local_shape;
	c[index].collider_position = p_collider_pos;
	c[index].collider_shape = p_collider_shape;
	c[index].collider_id = p_collider_instance_id;
	c[index].collider = p_collider;
	c[index].collider_velocity_at_position = p_collider_velocity_at_pos;
}

void BodySW::wake_neighbours() {
	for (const ConstraintMapSW::Element *E = constraint_map.front(); E; E = E->next()) {
		const ConstraintSW *constraint = E->key();
		BodySW **bodies = constraint->get_body_ptr();
		for (int i = 0; i < constraint->get_body_count(); i++) {
			// The map's value is this body's own index in the constraint's array, so the remaining
			// entries are its neighbours.
			if (i == E->get()) {
				continue;
			}
			BodySW *other = bodies[i];
			if (other->mode == PhysicsServer::BODY_MODE_RIGID && !other->active) {
				other->set_active(true);
			}
		}
	}
}

void BodySW::_add_area_gravity_and_damping(const AreaSW *p_area) {
	if (p_area->is_gravity_point()) {
		// In point mode the gravity vector is a position in the area's space, and the pull is
		// directed towards it. With distance scale 1 and the point 3 away, falloff is 4, so a
		// gravity of 16 acts as 16 / 16 = 1. The added 1 keeps the divisor from reaching zero at
		// the point itself.
		const Vector3 v = p_area->get_transform().xform(p_area->get_gravity_vector()) - get_transform().origin;
		const real_t distance_scale = p_area->get_gravity_distance_scale();
		if (distance_scale > 0) {
			const real_t falloff = v.length() * distance_scale + 1;
			gravity += v.normalized() * (p_area->get_gravity() / (falloff * falloff));
		} else {
			gravity += v.normalized() * p_area->get_gravity();
		}
	} else {
		gravity += p_area->get_gravity_vector() * p_area->get_gravity();
	}
	total_linear_damp += p_area->get_linear_damp();
	total_angular_damp += p_area->get_angular_damp();
}

void BodySW::integrate_forces(real_t p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC) {
		return;
	}
	AreaSW *def_area = get_space()->get_default_area();
	ERR_FAIL_COND(!def_area);

	gravity = Vector3();
	total_linear_damp = 0;
	total_angular_damp = 0;
	bool stopped = false;
	if (!areas.empty()) {
		// Walked from the highest priority down. The combine modes add to what was gathered, the
		// replace modes discard it first, and COMBINE_REPLACE and REPLACE also end the walk. The
		// space's default area joins in if nothing ended it.
		areas.sort();
		for (int i = areas.size() - 1; i >= 0 && !stopped; i--) {
			const AreaSW *area = areas[i].area;
			const PhysicsServer::AreaSpaceOverrideMode area_mode = area->get_space_override_mode();
			switch (area_mode) {
				case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE:
				case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE: {
					_add_area_gravity_and_damping(area);
					stopped = area_mode == PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE;
				} break;
				case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE:
				case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE: {
					gravity = Vector3();
					total_linear_damp = 0;
					total_angular_damp = 0;
					_add_area_gravity_and_damping(area);
					stopped = area_mode == PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE;
				} break;
				default:
					break;
			}
		}
	}
	if (!stopped) {
		_add_area_gravity_and_damping(def_area);
	}
	gravity *= gravity_scale;

	// The body's own damping, when set, replaces what the areas gathered.
	if (angular_damp >= 0) {
		total_angular_damp = angular_damp;
	}
	if (linear_damp >= 0) {
		total_linear_damp = linear_damp;
	}

	Vector3 motion;
	bool do_motion = false;
	if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		// The velocities that reach the target within this step.
		motion = new_transform.origin - get_transform().origin;
		do_motion = true;
		linear_velocity = motion / p_step;
		// The turn in world axes from the current basis to the target. The transpose equals the
		// inverse just for a rotation, hence the orthonormalizing. A turn of 0.2 radians in a step
		// of 0.1 gives an angular speed of 2.
		const Basis rotation = new_transform.basis.orthonormalized() * get_transform().basis.orthonormalized().transposed();
		Vector3 axis;
		real_t angle;
		rotation.get_axis_angle(axis, angle);
		axis.normalize();
		angular_velocity = axis * (angle / p_step);
	} else {
		if (!omit_force_integration && !skip_next_force_integration) {
			const Vector3 force = gravity * mass + applied_force;
			const Vector3 torque = applied_torque;
			// Held at zero so that strong damping stops a body instead of reversing it: a step of
			// 0.1 with damping 2 keeps 0.8 of the velocity, but damping 15 would give -0.5.
			real_t damp = 1 - p_step * total_linear_damp;
			if (damp < 0) {
				damp = 0;
			}
			real_t angular_damp_factor = 1 - p_step * total_angular_damp;
			if (angular_damp_factor < 0) {
				angular_damp_factor = 0;
			}
			linear_velocity *= damp;
			angular_velocity *= angular_damp_factor;
			linear_velocity += force * inverse_mass * p_step;
			angular_velocity += inverse_inertia_tensor.xform(torque) * p_step;
		}
		if (continuous_cd) {
			motion = linear_velocity * p_step;
			do_motion = true;
		}
	}

	// Forces last for one step and have to be added again for the next. The biased velocities are
	// cleared before new corrections are gathered, or old ones would move the body twice.
	applied_force = Vector3();
	applied_torque = Vector3();
	biased_angular_velocity = Vector3();
	biased_linear_velocity = Vector3();
	skip_next_force_integration = false;

	if (do_motion) {
		update_shapes_with_motion(motion);
	}
	// Drops the previous step's reports, so contacts of this step have to be added after this
	// call.
	contact_count = 0;
}

void BodySW::integrate_velocities(real_t p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC) {
		return;
	}
	// Placed before the kinematic branch returns, so that kinematic bodies get their callback too.
	if (fi_callback) {
		get_space()->body_add_to_state_query_list(&direct_state_query_list);
	}

	// Locked linear axes also hold a kinematic target where the body is.
	for (int axis = 0; axis < 3; axis++) {
		// Bits 0 to 2 lock movement along x, y and z, and bits 3 to 5 lock turning about them: for
		// axis 1 the masks are 2 and 16.
		if (locked_axes & (1 << axis)) {
			linear_velocity[axis] = 0;
			biased_linear_velocity[axis] = 0;
			new_transform.origin[axis] = get_transform().origin[axis];
		}
		if (locked_axes & (1 << (axis + 3))) {
			angular_velocity[axis] = 0;
			biased_angular_velocity[axis] = 0;
		}
	}

	if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		// The boxes keep the sweep integrate_forces gave them.
		_set_transform(new_transform, false);
		_set_inv_transform(new_transform.affine_inverse());
		if (contacts.size() == 0 && linear_velocity == Vector3() && angular_velocity == Vector3()) {
			set_active(false);
		}
		return;
	}

	// The biased velocities move the body in this step but are not added to its real velocities,
	// so a position correction leaves no speed behind.
	const Vector3 total_angular_velocity = angular_velocity + biased_angular_velocity;
	const real_t angle = total_angular_velocity.length();
	Transform transform = get_transform();
	if (angle != 0) {
		// Turned about the centre of mass, not the origin.
		const Basis rotation(total_angular_velocity / angle, angle * p_step);
		// The origin moves by whatever keeps the centre of mass in place: with the centre 1 along
		// x and a half turn about z, the origin shifts by 2 along x and the centre stays where it
		// was.
		const Basis shift = basis_difference(Basis(), rotation) * transform.basis;
		transform.origin += shift.xform(local_center_of_mass);
		transform.basis = rotation * transform.basis;
		transform.basis.orthonormalize();
	}
	transform.origin += (linear_velocity + biased_linear_velocity) * p_step;
	_set_transform(transform);
	_set_inv_transform(get_transform().inverse());
	// The centre of mass offset and the inverse tensor are kept in world orientation and went
	// stale with the new basis.
	update_world_inertia();
}

// Tells whether this body lets its island sleep; it does not put the body to sleep itself. Static
// and kinematic bodies never hold an island awake.
bool BodySW::sleep_test(real_t p_step) {
	if (mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		return true;
	}
	if (mode == PhysicsServer::BODY_MODE_CHARACTER) {
		// A character never starts a sleep; it only lets its island sleep once asleep.
		return !active;
	}
	if (!can_sleep) {
		return false;
	}
	const real_t angular_threshold = get_space()->get_body_angular_velocity_sleep_threshold();
	const real_t linear_threshold = get_space()->get_body_linear_velocity_sleep_threshold();
	if (angular_velocity.length() < angular_threshold &&
			linear_velocity.length_squared() < linear_threshold * linear_threshold) {
		// The time has to exceed the limit, not just reach it: with a limit of 0.5 and steps of
		// 0.25, the third still step is the first to return true.
		still_time += p_step;
		return still_time > get_space()->get_body_time_to_sleep();
	}
	still_time = 0;
	return false;
}

// An id of 0 just removes the callback. The old one is freed here, so a pointer to it must not be
// used after this call.
void BodySW::set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata) {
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

void BodySW::call_queries(DirectBodyStates<PhysicsDirectBodyStateSW> &p_states) {
	if (!fi_callback) {
		return;
	}
	PhysicsDirectBodyStateSW *state = p_states.point(this);
	Object *receiver = ObjectDB::get_instance(fi_callback->id);
	if (!receiver) {
		set_force_integration_callback(0, StringName());
		return;
	}
	// The receiver may replace the callback or free this body while it runs.
	const StringName method = fi_callback->method;
	const Variant udata = fi_callback->udata;
	const Variant state_value(static_cast<const Object *>(state));
	const Variant *args[2] = { &state_value, &udata };
	Variant::CallError error;
	// The user data is passed only when it is not nil, so the receiver's method is called with one
	// argument or with two.
	ServerLock::call_unlocked(receiver, method, args, udata.get_type() == Variant::NIL ? 1 : 2, error);
}

BodySW::BodySW() :
		CollisionObjectSW(TYPE_BODY),
		active_list(this),
		inertia_update_list(this),
		direct_state_query_list(this) {
	_set_static(false);
}

BodySW::~BodySW() {
	if (fi_callback) {
		free_object(fi_callback);
	}
	// No direct state keeps reading a freed body.
	DirectBodyStates<PhysicsDirectBodyStateSW>::forget(this);
}
