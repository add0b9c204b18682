/*
 * Simulates a vehicle as one rigid body standing on ray-cast wheels. Wheel nodes enter themselves
 * in their parent body's wheel_list, and the body does the physics for them in
 * _direct_state_changed. Each step poses the wheels, casts their rays, turns spring compression
 * into suspension impulses, then solves friction, and last derives the wheel spin from the
 * resulting motion. The order matters, since each stage reads fields the one before wrote into the
 * wheels. The helpers read the member state, which is set just for the length of that callback.
 */
#include "scene/3d/vehicle_body.h"

#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "servers/physics_direct_space_state.h"

// Side-constraint damping, the forward share of the friction circle, and the bound on the
// squared length of a side direction beyond which it is no direction at all.
static constexpr real_t SIDE_DAMPING = 0.2f;
static constexpr real_t FORWARD_SHARE = 0.5f;
static constexpr real_t SIDE_DIRECTION_LIMIT = 1.1f;

// The three drive inputs, which the body and each wheel show alike.
static void add_drive_properties(const StringName &p_class) {
	// Accessors are looked up by name, so a class passed in here has to bind these six methods
	// itself, as both register_methods do.
	ClassDB::add_property(p_class,
			PropertyInfo(Variant::REAL, "engine_force", PROPERTY_HINT_RANGE, "0.00,1024.0,0.01,or_greater"),
			"set_engine_force", "get_engine_force");
	ClassDB::add_property(p_class, PropertyInfo(Variant::REAL, "brake", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"),
			"set_brake", "get_brake");
	ClassDB::add_property(p_class, PropertyInfo(Variant::REAL, "steering", PROPERTY_HINT_RANGE, "-180,180.0,0.01"),
			"set_steering", "get_steering");
}

// VehicleWheel

VehicleBody *VehicleWheel::_parent_body() const {
	// Looks at the direct parent alone: a wheel placed deeper below the body finds no body and
	// takes no part in the simulation.
	return Object::cast_to<VehicleBody>(get_parent());
}

void VehicleWheel::set_suspension_travel(real_t p_length) {
	// Stored in hundredths of the unit the property shows: 0.2 is kept as 20, and _probe_ground
	// multiplies by 0.01 again. Code that reads the field directly has to do the same.
	suspension_travel = real_t(double(p_length) / 0.01);
}

real_t VehicleWheel::get_suspension_travel() const {
	return real_t(double(suspension_travel) * 0.01);
}

void VehicleWheel::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			VehicleBody *body = _parent_body();
			if (!body) {
				return;
			}
			// The position in this list is also the wheel's index in the per-wheel arrays of
			// _solve_friction.
			body->wheel_list.push_back(this);
			// The frame is taken here only: the body overwrites this node's transform each
			// step, so reading it later would feed the simulated pose back into the geometry.
			const Transform local = get_transform();
			local_mount = local.origin;
			// The suspension points down the node's own Y axis and the axle along its X axis, so
			// rotating the wheel node tilts both. An unrotated wheel gives (0, -1, 0) and (1, 0,
			// 0). Normalizing drops any scale on the node.
			local_direction = -local.basis.get_axis(1).normalized();
			local_axle = local.basis.get_axis(0).normalized();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			VehicleBody *body = _parent_body();
			if (!body) {
				return;
			}
			const int index = body->wheel_list.find(this);
			if (index >= 0) {
				body->wheel_list.remove(index);
			}
		} break;
	}
}

String VehicleWheel::get_configuration_warning() const {
	String warning = Spatial::get_configuration_warning();
	if (!_parent_body()) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		warning += String();
	}
	return warning;
}

void VehicleWheel::register_methods() {
	const StringName cls = get_class_static();
	// The properties below refer to these methods by string, and some names differ, such as
	// wheel_rest_length and set_suspension_rest_length. Renaming a method means changing both
	// places.
	ClassDB::bind_method("set_radius", &VehicleWheel::set_radius);
	ClassDB::bind_method("get_radius", &VehicleWheel::get_radius);
	ClassDB::bind_method("set_suspension_rest_length", &VehicleWheel::set_suspension_rest_length);
	ClassDB::bind_method("get_suspension_rest_length", &VehicleWheel::get_suspension_rest_length);
	ClassDB::bind_method("set_suspension_travel", &VehicleWheel::set_suspension_travel);
	ClassDB::bind_method("get_suspension_travel", &VehicleWheel::get_suspension_travel);
	ClassDB::bind_method("set_suspension_stiffness", &VehicleWheel::set_suspension_stiffness);
	ClassDB::bind_method("get_suspension_stiffness", &VehicleWheel::get_suspension_stiffness);
	ClassDB::bind_method("set_suspension_max_force", &VehicleWheel::set_suspension_max_force);
	ClassDB::bind_method("get_suspension_max_force", &VehicleWheel::get_suspension_max_force);
	ClassDB::bind_method("set_damping_compression", &VehicleWheel::set_damping_compression);
	ClassDB::bind_method("get_damping_compression", &VehicleWheel::get_damping_compression);
	ClassDB::bind_method("set_damping_relaxation", &VehicleWheel::set_damping_relaxation);
	ClassDB::bind_method("get_damping_relaxation", &VehicleWheel::get_damping_relaxation);
	ClassDB::bind_method("set_use_as_traction", &VehicleWheel::set_use_as_traction);
	ClassDB::bind_method("is_used_as_traction", &VehicleWheel::is_used_as_traction);
	ClassDB::bind_method("set_use_as_steering", &VehicleWheel::set_use_as_steering);
	ClassDB::bind_method("is_used_as_steering", &VehicleWheel::is_used_as_steering);
	ClassDB::bind_method("set_friction_slip", &VehicleWheel::set_friction_slip);
	ClassDB::bind_method("get_friction_slip", &VehicleWheel::get_friction_slip);
	ClassDB::bind_method("is_in_contact", &VehicleWheel::is_in_contact);
	ClassDB::bind_method("set_roll_influence", &VehicleWheel::set_roll_influence);
	ClassDB::bind_method("get_roll_influence", &VehicleWheel::get_roll_influence);
	ClassDB::bind_method("get_skidinfo", &VehicleWheel::get_skidinfo);
	ClassDB::bind_method("get_rpm", &VehicleWheel::get_rpm);
	ClassDB::bind_method("set_engine_force", &VehicleWheel::set_engine_force);
	ClassDB::bind_method("get_engine_force", &VehicleWheel::get_engine_force);
	ClassDB::bind_method("set_brake", &VehicleWheel::set_brake);
	ClassDB::bind_method("get_brake", &VehicleWheel::get_brake);
	ClassDB::bind_method("set_steering", &VehicleWheel::set_steering);
	ClassDB::bind_method("get_steering", &VehicleWheel::get_steering);

	ClassDB::add_property_group(cls, "Per-Wheel Motion", "");
	add_drive_properties(cls);
	ClassDB::add_property_group(cls, "VehicleBody Motion", "");
	// These two flags decide whether the body's set_engine_force and set_steering reach this
	// wheel. The brake has no such flag and goes to every wheel.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_as_traction"), "set_use_as_traction",
			"is_used_as_traction");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_as_steering"), "set_use_as_steering",
			"is_used_as_steering");
	ClassDB::add_property_group(cls, "Wheel", "wheel_");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "wheel_roll_influence"), "set_roll_influence",
			"get_roll_influence");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "wheel_radius"), "set_radius", "get_radius");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "wheel_rest_length"), "set_suspension_rest_length",
			"get_suspension_rest_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "wheel_friction_slip"), "set_friction_slip",
			"get_friction_slip");
	ClassDB::add_property_group(cls, "Suspension", "suspension_");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "suspension_travel"), "set_suspension_travel",
			"get_suspension_travel");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "suspension_stiffness"), "set_suspension_stiffness",
			"get_suspension_stiffness");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "suspension_max_force"), "set_suspension_max_force",
			"get_suspension_max_force");
	ClassDB::add_property_group(cls, "Damping", "damping_");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "damping_compression"), "set_damping_compression",
			"get_damping_compression");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "damping_relaxation"), "set_damping_relaxation",
			"get_damping_relaxation");
}

// VehicleBody

VehicleBody::VehicleBody() {
	// The rays start one radius above the wheel mount, often within the vehicle's own shape, so
	// without this exclusion a wheel could find its own body as ground.
	ray_exclusions.insert(get_rid());
	set_mass(40);
}

// Each traction wheel receives the full force, not a share: 100 with two such wheels makes 200 in
// total. The value is copied at the time of the call, so a wheel that joins later, or becomes a
// traction wheel later, keeps its own value until the next call.
void VehicleBody::set_engine_force(real_t p_force) {
	engine_force = p_force;
	for (int i = 0; i < wheel_list.size(); i++) {
		if (wheel_list[i]->use_as_traction) {
			wheel_list[i]->engine_force = p_force;
		}
	}
}

// Overwrites whatever brake was set on the single wheels, driven or not.
void VehicleBody::set_brake(real_t p_brake) {
	brake = p_brake;
	for (int i = 0; i < wheel_list.size(); i++) {
		wheel_list[i]->brake = p_brake;
	}
}

void VehicleBody::set_steering(real_t p_steering) {
	steering = p_steering;
	for (int i = 0; i < wheel_list.size(); i++) {
		if (wheel_list[i]->use_as_steering) {
			wheel_list[i]->steering = p_steering;
		}
	}
}

Vector3 VehicleBody::_velocity_at(const Vector3 &p_offset) const {
	// The linear velocity plus the part due to rotation. The offset runs from the body's origin in
	// world axes: turning at 1 about Y, a point 2 along Z moves at 2 along X. Needs state to be
	// set.
	return state->get_linear_velocity() + state->get_angular_velocity().cross(p_offset);
}

// The ground's velocity at a world point; zero without a ground body.
static Vector3 ground_velocity_at(PhysicsBody *p_ground, const Vector3 &p_point) {
	if (!p_ground) {
		return Vector3();
	}
	// Subtracting this from the body's velocity makes friction act on the motion relative to the
	// ground, so a vehicle is carried along by a moving platform.
	return p_ground->get_linear_velocity() +
			p_ground->get_angular_velocity().cross(p_point - p_ground->get_global_transform().origin);
}

void VehicleBody::_refresh_wheel_frame(VehicleWheel &p_wheel) {
	// Clears the contact so that a wheel counts as airborne until its ray hits in this step.
	p_wheel.in_contact = false;
	const Transform t = state->get_transform();
	// The mount is a point and takes the body's full transform; the two directions take the basis
	// alone, as translation must not shift them.
	p_wheel.world_mount = t.xform(p_wheel.local_mount);
	p_wheel.world_direction = t.basis.xform(p_wheel.local_direction).normalized();
	p_wheel.world_axle = t.basis.xform(p_wheel.local_axle).normalized();
}

void VehicleBody::_pose_wheel(VehicleWheel &p_wheel) {
	const Vector3 up = -p_wheel.world_direction;
	const Vector3 right = p_wheel.world_axle;
	const Vector3 forward = up.cross(right).normalized();
	Basis frame;
	frame.set_axis(0, right);
	frame.set_axis(1, up);
	frame.set_axis(2, forward);
	const Basis steer(up, p_wheel.steering);
	const Basis spin(right, p_wheel.spin_angle);
	// Applied from right to left: the frame is spun about the axle first and then steered about
	// the up axis. The spin uses the unsteered axle, so swapping the two would make a steered
	// wheel wobble. Spin leaves the axle column as it is, so column 0 ends up as the steered axle,
	// which _solve_friction reads to find its directions.
	p_wheel.simulated_transform.basis = steer * spin * frame;
	// With the previous step's length: this step's ray is cast after the pose.
	p_wheel.simulated_transform.origin = p_wheel.world_mount + p_wheel.world_direction * p_wheel.spring_length;
}

// Finds the ground under one wheel and derives from it the spring length, the contact data and the
// suspension speed that the force loop then uses.
void VehicleBody::_probe_ground(VehicleWheel &p_wheel) {
	_refresh_wheel_frame(p_wheel);

	const real_t ray_length = p_wheel.wheel_rest_length + p_wheel.wheel_radius;
	p_wheel.contact_point = p_wheel.world_mount + p_wheel.world_direction * ray_length;
	// Starting a radius above the mount lets the ray still find ground that has come up as far as
	// the mount. The ray is therefore the rest length plus two radii long.
	const Vector3 source = p_wheel.world_mount - p_wheel.world_direction * p_wheel.wheel_radius;
	const Vector3 target = p_wheel.contact_point;

	p_wheel.ground_body = 0;
	PhysicsDirectSpaceState *space = state->get_space_state();
	PhysicsDirectSpaceState::RayResult hit;
	// The vehicle's own collision mask decides what its wheels can stand on. Without a space there
	// is no hit, and the wheel counts as airborne.
	const bool found = space && space->intersect_ray(source, target, hit, ray_exclusions, get_collision_mask(), true,
										false, false);

	if (found) {
		// Measured along the whole ray but scaled by rest length plus one radius.
		const real_t fraction = (hit.position - source).length() / (target - source).length();
		// With a rest length of 0.2 and a radius of 0.4 the ray is 1.0 long. A hit 0.9 along it
		// gives 0.9 * 0.6 = 0.54, and taking off the radius leaves a spring length of 0.14.
		const real_t hit_distance = fraction * ray_length;
		p_wheel.contact_normal = hit.normal;
		p_wheel.in_contact = true;
		PhysicsBody *ground = Object::cast_to<PhysicsBody>(hit.collider);
		// Kept as an id, not a pointer, because the body may be freed before it is used. A
		// collider that is no PhysicsBody still gives contact, but with id 0 it is treated as
		// ground that does not move.
		p_wheel.ground_body = ground ? ground->get_instance_id() : 0;

		p_wheel.spring_length = hit_distance - p_wheel.wheel_radius;
		const real_t travel = p_wheel.suspension_travel * 0.01f;
		const real_t min_length = p_wheel.wheel_rest_length - travel;
		const real_t max_length = p_wheel.wheel_rest_length + travel;
		// The lower bound also limits the compression, and with it the spring force: rest length
		// 0.15 and travel 0.05 never give a spring shorter than 0.10.
		if (p_wheel.spring_length < min_length) {
			p_wheel.spring_length = min_length;
		}
		if (p_wheel.spring_length > max_length) {
			p_wheel.spring_length = max_length;
		}
		p_wheel.contact_point = hit.position;

		const real_t denominator = p_wheel.contact_normal.dot(p_wheel.world_direction);
		const Vector3 origin = state->get_transform().origin;
		const real_t projected = p_wheel.contact_normal.dot(_velocity_at(p_wheel.contact_point - origin));
		// The denominator is -1 when the suspension meets the ground head-on, giving a factor of
		// 1; at 60 degrees it is -0.5 and the factor is 2. From -0.1 upwards the division would
		// grow without bound or change sign, so the factor stays at 10, the value reached at that
		// edge, and damping is left out.
		if (denominator >= -0.1f) {
			p_wheel.suspension_speed = 0;
			p_wheel.contact_factor = 10.0f;
		} else {
			const real_t inverse = -1.0f / denominator;
			// Negative while the body moves towards the ground, which is how the force loop tells
			// compression from relaxation.
			p_wheel.suspension_speed = projected * inverse;
			p_wheel.contact_factor = inverse;
		}
	} else {
		p_wheel.in_contact = false;
		// An airborne wheel hangs at its rest length, and the next step's pose shows it there.
		p_wheel.spring_length = p_wheel.wheel_rest_length;
		p_wheel.suspension_speed = 0;
		p_wheel.contact_normal = -p_wheel.world_direction;
		p_wheel.contact_factor = 1.0f;
	}

	// The node's local pose, through the orthonormal inverse of the body's transform.
	p_wheel.set_transform(state->get_transform().inverse() * p_wheel.simulated_transform);
}

real_t VehicleBody::_solve_lateral_impulse(const Vector3 &p_point, PhysicsBody *p_ground, const Vector3 &p_direction,
		real_t p_roll_influence) {
	if (p_direction.dot(p_direction) > SIDE_DIRECTION_LIMIT) {
		return 0;
	}
	const Vector3 origin = state->get_transform().origin;
	const real_t relative = p_direction.dot(_velocity_at(p_point - origin) - ground_velocity_at(p_ground, p_point));
	real_t damping = SIDE_DAMPING;
	if (p_roll_influence > 0) {
		// A larger roll influence weakens the side grip. With a step of 1/60, an influence of 0.1
		// gives 0.167, while 0.05 would give 0.33 and is held at 0.2.
		damping = MIN(SIDE_DAMPING, state->get_step() / p_roll_influence);
	}
	const double ground_inverse_mass = p_ground ? double(p_ground->get_inverse_mass()) : 0.0;
	// The combined mass of vehicle and ground. Ground with no inverse mass leaves the vehicle's
	// own mass, 40 for example; ground of mass 40 as well halves it to 20.
	const real_t mass_term = real_t(1.0 / (1.0 / double(get_mass()) + ground_inverse_mass));
	// Takes away a part of the sideways speed per step, not all of it: 40 of mass slipping at 1
	// with damping 0.2 gives an impulse of -8.
	return (-damping * relative) * mass_term;
}

// Computes the impulse that would stop the contact point along the given direction, then limits it
// to the bound either way. A bound of 0.5 turns -3 into -0.5 and leaves 0.2 alone; a bound of zero
// gives no impulse, so an unbraked wheel rolls freely.
real_t VehicleBody::_brake_impulse(const Vector3 &p_point, PhysicsBody *p_ground, const Vector3 &p_direction,
		real_t p_bound) {
	const Vector3 origin = state->get_transform().origin;
	const Vector3 arm = p_point - origin;
	const Vector3 torque_axis = arm.cross(p_direction);
	const Vector3 turned = state->get_inverse_inertia_tensor().xform_inv(torque_axis);
	const Vector3 lever = turned.cross(arm);
	// How readily the contact point yields to an impulse: the inverse mass plus the share from
	// turning the body about its origin. When the line of the impulse passes through the origin
	// the second part is zero, and the impulse is simply mass times speed.
	const real_t denominator = state->get_inverse_mass() + p_direction.dot(lever);
	const real_t k = 1.0f / denominator;
	const real_t impulse = -(p_direction.dot(_velocity_at(p_point - origin) - ground_velocity_at(p_ground, p_point))) * k;
	if (impulse < -p_bound) {
		return -p_bound;
	}
	return MIN(p_bound, impulse);
}

// Works in passes: directions and side impulses, then forward impulses and the grip limit, then
// scaling, then applying. Nothing is applied until each impulse is known, so one wheel's friction
// does not change the velocities another wheel's is computed from.
void VehicleBody::_solve_friction(real_t p_step) {
	const int count = wheel_list.size();
	traction_directions.resize(count);
	lateral_directions.resize(count);
	traction_impulses.resize(count);
	lateral_impulses.resize(count);
	ground_bodies.resize(count);
	for (int i = 0; i < count; i++) {
		// The arrays keep their contents between steps, so the impulses are cleared here. An
		// airborne wheel stays at zero, which keeps the last pass from using its outdated
		// directions.
		lateral_impulses[i] = 0;
		traction_impulses[i] = 0;
		// A ground freed since the ray found it is no ground.
		ground_bodies[i] = Object::cast_to<PhysicsBody>(ObjectDB::get_instance(wheel_list[i]->ground_body));
	}
	PhysicsBody *const *grounds = ground_bodies.data();

	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *wheel_list[i];
		if (!wheel.in_contact) {
			continue;
		}
		Vector3 axle = wheel.simulated_transform.basis.get_axis(0);
		// Removes the part of the axle along the ground normal, so that the side direction lies in
		// the contact plane and friction does not lift or press the body.
		axle -= wheel.contact_normal * axle.dot(wheel.contact_normal);
		axle = axle.normalized();
		lateral_directions[i] = axle;
		traction_directions[i] = wheel.contact_normal.cross(axle).normalized();
		lateral_impulses[i] =
				_solve_lateral_impulse(wheel.contact_point, grounds[i], axle, wheel.wheel_roll_influence);
	}

	bool sliding = false;
	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *wheel_list[i];
		real_t rolling = 0;
		if (wheel.in_contact) {
			// A driven wheel ignores its brake.
			if (wheel.engine_force != 0) {
				// For an upright, unsteered wheel the traction direction is the normal crossed
				// with the axle, Y x X = -Z. The minus sign makes a positive engine force push
				// along the body's +Z, the direction whose speed also counts as positive spin
				// below.
				rolling = -wheel.engine_force * p_step;
			} else {
				// The brake value is used directly as the largest impulse per step; unlike the
				// engine force it is not multiplied by the step.
				rolling = _brake_impulse(wheel.contact_point, grounds[i], traction_directions[i], wheel.brake);
			}
		}
		traction_impulses[i] = 0;
		wheel.skid_info = 1;
		if (wheel.in_contact) {
			// The grip limit grows with the load before the maximum force bounds it.
			const real_t limit = wheel.suspension_force * p_step * wheel.wheel_friction_slip;
			traction_impulses[i] = rolling;
			const real_t x = rolling * FORWARD_SHARE;
			const real_t y = lateral_impulses[i];
			const real_t squared = y * y + x * x;
			// A suspension force of 300, a step of 1/60 and a friction slip of 1 give a limit of
			// 5. A rolling impulse of -16 counts as -8 and combines with a side impulse of 6 to
			// 10, so skid_info becomes 0.5. With no load the limit is 0 and any impulse counts as
			// sliding; when both are 0 the strict comparison avoids dividing by zero.
			if (squared > limit * limit) {
				sliding = true;
				wheel.skid_info *= limit / std::sqrt(squared);
			}
		}
	}

	if (sliding) {
		for (int i = 0; i < count; i++) {
			VehicleWheel &wheel = *wheel_list[i];
			if (lateral_impulses[i] != 0 && wheel.skid_info < 1) {
				// Both parts shrink by the same factor, which keeps the direction of the combined
				// impulse. In the example above, -16 and 6 become -8 and 3.
				traction_impulses[i] *= wheel.skid_info;
				lateral_impulses[i] *= wheel.skid_info;
			}
		}
	}

	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *wheel_list[i];
		Vector3 arm = wheel.contact_point - state->get_transform().origin;
		if (traction_impulses[i] != 0) {
			state->apply_impulse(arm, traction_directions[i] * traction_impulses[i]);
		}
		if (lateral_impulses[i] != 0) {
			// The side impulse acts at the contact point lowered (or raised) towards the
			// height of the body's origin, by the share the roll influence leaves.
			const Vector3 up = state->get_transform().basis.get_axis(1);
			// With the contact 0.5 below the origin and a roll influence of 0.1, the impulse acts
			// 0.05 below it. An influence of 0 removes the lever that tips the body over in turns,
			// and 1 leaves it whole.
			arm -= up * (up.dot(arm) * (1 - wheel.wheel_roll_influence));
			state->apply_impulse(arm, lateral_directions[i] * lateral_impulses[i]);
		}
	}
}

// Runs one simulation step for all wheels from the physics state handed in. The base class goes
// first, and the wheels are left untouched if the object is not a body state.
void VehicleBody::_direct_state_changed(Object *p_state) {
	RigidBody::_direct_state_changed(p_state);

	state = Object::cast_to<PhysicsDirectBodyState>(p_state);
	ERR_FAIL_COND(!state);

	const real_t step = state->get_step();
	const int count = wheel_list.size();

	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *wheel_list[i];
		// The pose is built from the world mount, direction and axle, so these have to be
		// refreshed first.
		_refresh_wheel_frame(wheel);
		_pose_wheel(wheel);
	}

	for (int i = 0; i < count; i++) {
		_probe_ground(*wheel_list[i]);
	}

	const real_t mass = get_mass();
	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *wheel_list[i];
		if (!wheel.in_contact) {
			wheel.suspension_force = 0;
			continue;
		}
		// Compression times stiffness, less damping, then scaled by the mass, so the same
		// stiffness suits light and heavy bodies. Stiffness 50 at 0.05 compression and factor 1
		// gives 2.5; closing at -0.5 with damping 1 adds 0.5, and a mass of 40 makes 120.
		real_t force = wheel.suspension_stiffness * (wheel.wheel_rest_length - wheel.spring_length) * wheel.contact_factor;
		const real_t damping = wheel.suspension_speed < 0 ? wheel.damping_compression : wheel.damping_relaxation;
		force -= damping * wheel.suspension_speed;
		wheel.suspension_force = force * mass;
		// The spring can push the body away from the ground but not pull it down, even when strong
		// relaxation damping outweighs it.
		if (wheel.suspension_force < 0) {
			wheel.suspension_force = 0;
		}
	}

	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *wheel_list[i];
		// The maximum bounds just the push applied here; the wheel keeps the unbounded force for
		// its grip limit. Airborne wheels need no check, as their force was set to zero above.
		const real_t force = MIN(wheel.suspension_force, wheel.suspension_max_force);
		const Vector3 arm = wheel.contact_point - state->get_transform().origin;
		state->apply_impulse(arm, wheel.contact_normal * force * step);
	}

	if (count > 0) {
		_solve_friction(step);
	}

	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *wheel_list[i];
		const Transform t = state->get_transform();
		const Vector3 velocity = _velocity_at(wheel.world_mount - t.origin);
		if (wheel.in_contact) {
			Vector3 forward = t.basis.get_axis(2);
			forward -= wheel.contact_normal * forward.dot(wheel.contact_normal);
			// The angle turned in this step, from the speed along the body's forward axis laid
			// flat on the ground. At speed 10, a step of 1/60 and a radius of 0.5 it is 0.333,
			// which gives about 191 rpm. The radius must not be zero.
			wheel.spin_step = forward.dot(velocity) * step / wheel.wheel_radius;
		}
		wheel.spin_angle += wheel.spin_step;
		wheel.rpm = real_t(double((wheel.spin_step / step) * 60.0f) / 6.283185307179586);
		// Without contact the wheel keeps turning, slowing by a hundredth a step.
		wheel.spin_step *= 0.99f;
	}

	// The state object belongs to this callback, so the pointer is not kept; the helpers that use
	// it must not be called from outside.
	state = nullptr;
}

void VehicleBody::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_engine_force", &VehicleBody::set_engine_force);
	ClassDB::bind_method("get_engine_force", &VehicleBody::get_engine_force);
	ClassDB::bind_method("set_brake", &VehicleBody::set_brake);
	ClassDB::bind_method("get_brake", &VehicleBody::get_brake);
	ClassDB::bind_method("set_steering", &VehicleBody::set_steering);
	ClassDB::bind_method("get_steering", &VehicleBody::get_steering);

	ClassDB::add_property_group(cls, "Motion", "");
	add_drive_properties(cls);
}
