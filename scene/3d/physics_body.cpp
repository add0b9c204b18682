/*
 * Scene-side physics bodies: each one makes a body on the physics server and drives it by RID,
 * with setters that mostly keep a copy in the node and forward the value. Static and rigid bodies
 * share one path for surface materials, which turns a material's settings into server parameters
 * and repeats this when the material changes. Rigid bodies leave motion to the server, while
 * kinematic bodies ask it to test a motion and then move their own transform. A slide leaves
 * floor, wall and ceiling flags, a floor velocity and contact records behind; the next slide reads
 * that floor velocity before clearing it.
 */
#include "scene/3d/physics_body.h"

#include <cmath>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "scene/resources/physics_material_accessors.h"

namespace {

// May be null: the constructors and RigidBody::get_axis_lock allow for that, while the other
// methods here call through it directly and need a running server.
PhysicsServer *ps() {
	return PhysicsServer::get_singleton();
}

// Runs inside the base-class initialiser of PhysicsBody, before any member of the body exists.
// Without a server the object is built around an empty RID.
RID create_body(PhysicsServer::BodyMode p_mode) {
	return ps() ? ps()->body_create(p_mode, false) : RID();
}

using namespace physics_material_accessors;

// One set of flags for each class, shared by all its instances, so what the accessors record for
// static bodies stays apart from rigid bodies.
DeprecationFlags static_body_deprecations;
DeprecationFlags rigid_body_deprecations;

// B must offer these seven methods under exactly these names. The last one has to be bound because
// _set_surface_material connects a material's signal to it by name, not by pointer.
template <class B>
void bind_surface_methods() {
	ClassDB::bind_method("set_friction", &B::set_friction);
	ClassDB::bind_method("get_friction", &B::get_friction);
	ClassDB::bind_method("set_bounce", &B::set_bounce);
	ClassDB::bind_method("get_bounce", &B::get_bounce);
	ClassDB::bind_method("set_physics_material_override", &B::set_physics_material_override);
	ClassDB::bind_method("get_physics_material_override", &B::get_physics_material_override);
	ClassDB::bind_method("_reload_physics_characteristics", &B::_reload_physics_characteristics);
}

// Neither stored nor shown: the material carries these now.
void add_surface_properties(const StringName &p_class) {
	ClassDB::add_property(p_class, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
			"set_friction", "get_friction");
	ClassDB::add_property(p_class, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
			"set_bounce", "get_bounce");
	// Unlike the two above, which pass a usage of 0, this property keeps the default usage.
	ClassDB::add_property(p_class,
			PropertyInfo(Variant::OBJECT, "physics_material_override", PROPERTY_HINT_RESOURCE_TYPE, "PhysicsMaterial"),
			"set_physics_material_override", "get_physics_material_override");
}

} // namespace

// ---- PhysicsBody ----

PhysicsBody::PhysicsBody(PhysicsServer::BodyMode p_mode) :
		CollisionObject(create_body(p_mode), false) {
}

// Writes one mask to both the layer and the mask, overwriting any difference between them.
void PhysicsBody::_set_layers(uint32_t p_mask) {
	set_collision_layer(p_mask);
	set_collision_mask(p_mask);
}

// Goes from RID to instance id to object, since the server knows nothing of nodes. An exception
// whose object is not a PhysicsBody still takes a place in the array, as null, so callers must
// check each entry.
Array PhysicsBody::get_collision_exceptions() {
	List<RID> exceptions;
	ps()->body_get_collision_exceptions(get_rid(), &exceptions);
	Array ret;
	for (const List<RID>::Element *E = exceptions.front(); E; E = E->next()) {
		const ObjectID id = ps()->body_get_object_instance_id(E->get());
		ret.push_back(Object::cast_to<PhysicsBody>(ObjectDB::get_instance(id)));
	}
	return ret;
}

// Accepts any CollisionObject, which is wider than what get_collision_exceptions can hand back as
// a PhysicsBody. The list lives on the server alone; the node keeps no copy.
void PhysicsBody::add_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_node);
	ERR_FAIL_COND(!collision_object);
	ps()->body_add_collision_exception(get_rid(), collision_object->get_rid());
}

void PhysicsBody::remove_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_node);
	ERR_FAIL_COND(!collision_object);
	ps()->body_remove_collision_exception(get_rid(), collision_object->get_rid());
}

// The server takes one number per property, so the material's two switches travel in the sign: an
// absorbent material with bounce 0.4 is sent as -0.4, and a rough one with friction 0.8 as -0.8.
// With no material the body falls back to bounce 0 and friction 1.
void PhysicsBody::_reload_surface(const Ref<PhysicsMaterial> &p_material) {
	if (p_material.is_valid()) {
		const real_t bounce = p_material->is_absorbent() ? -p_material->get_bounce() : p_material->get_bounce();
		const real_t friction = p_material->is_rough() ? -p_material->get_friction() : p_material->get_friction();
		ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, bounce);
		ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, friction);
	} else {
		ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, 0);
		ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, 1);
	}
}

// r_slot is the calling class's own material field, and p_reload names the method of that class to
// run when the material changes. The old material is disconnected before the slot is overwritten,
// because afterwards it could no longer be reached and its changes would still reload this body.
// Setting the same material again therefore ends with a single connection, not two.
void PhysicsBody::_set_surface_material(Ref<PhysicsMaterial> &r_slot, const Ref<PhysicsMaterial> &p_material,
		const StringName &p_reload) {
	if (r_slot.is_valid() && r_slot->is_connected(CoreNameTable::get_singleton()->changed, this, p_reload)) {
		r_slot->disconnect(CoreNameTable::get_singleton()->changed, this, p_reload);
	}
	r_slot = p_material;
	if (r_slot.is_valid()) {
		r_slot->connect(CoreNameTable::get_singleton()->changed, this, p_reload);
	}
	// The signal only reports later changes, so the present values are sent once here; for an
	// empty material this restores the defaults.
	_reload_surface(r_slot);
}

void PhysicsBody::register_methods() {
	ClassDB::bind_method("_set_layers", &PhysicsBody::_set_layers);
	ClassDB::bind_method("_get_layers", &PhysicsBody::_get_layers);
	ClassDB::bind_method("get_collision_exceptions", &PhysicsBody::get_collision_exceptions);
	ClassDB::bind_method("add_collision_exception_with", &PhysicsBody::add_collision_exception_with);
	ClassDB::bind_method("remove_collision_exception_with", &PhysicsBody::remove_collision_exception_with);
}

// ---- StaticBody ----

StaticBody::StaticBody() :
		PhysicsBody(PhysicsServer::BODY_MODE_STATIC) {
}

// The friction and bounce accessors of this class hold no value of their own: they hand the body
// and the class's flags to the shared helpers.
void StaticBody::set_friction(real_t p_friction) {
	deprecated_set_friction(this, p_friction, static_body_deprecations);
}

real_t StaticBody::get_friction() const {
	return deprecated_get_friction(this, static_body_deprecations);
}

void StaticBody::set_bounce(real_t p_bounce) {
	deprecated_set_bounce(this, p_bounce, static_body_deprecations);
}

real_t StaticBody::get_bounce() const {
	return deprecated_get_bounce(this, static_body_deprecations);
}

void StaticBody::set_physics_material_override(const Ref<PhysicsMaterial> &p_physics_material_override) {
	_set_surface_material(physics_material_override, p_physics_material_override, "_reload_physics_characteristics");
}

// Target of the material's changed signal; it resends both values, whichever of them changed.
void StaticBody::_reload_physics_characteristics() {
	_reload_surface(physics_material_override);
}

// The body was created in static mode, so this is a velocity state given to a body that does not
// travel by it. A kinematic body standing on something takes the reported collider velocity as its
// floor velocity.
void StaticBody::set_constant_linear_velocity(const Vector3 &p_vel) {
	constant_linear_velocity = p_vel;
	ps()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, constant_linear_velocity);
}

void StaticBody::set_constant_angular_velocity(const Vector3 &p_vel) {
	constant_angular_velocity = p_vel;
	ps()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, constant_angular_velocity);
}

void StaticBody::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_constant_linear_velocity", &StaticBody::set_constant_linear_velocity);
	ClassDB::bind_method("set_constant_angular_velocity", &StaticBody::set_constant_angular_velocity);
	ClassDB::bind_method("get_constant_linear_velocity", &StaticBody::get_constant_linear_velocity);
	ClassDB::bind_method("get_constant_angular_velocity", &StaticBody::get_constant_angular_velocity);
	bind_surface_methods<StaticBody>();
	add_surface_properties(cls);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "constant_linear_velocity"), "set_constant_linear_velocity",
			"get_constant_linear_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "constant_angular_velocity"),
			"set_constant_angular_velocity", "get_constant_angular_velocity");
}

// ---- RigidBody ----

RigidBody::RigidBody() :
		PhysicsBody(PhysicsServer::BODY_MODE_RIGID) {
	// The server is given the method by name, so _direct_state_changed must stay bound in
	// register_methods under this same name.
	if (ps()) {
		ps()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed");
	}
}

RigidBody::~RigidBody() {
	// The watched nodes' links to this body go with it in the object model.
	if (contact_monitor) {
		free_object(contact_monitor);
	}
}

void RigidBody::set_mode(Mode p_mode) {
	// Scripts and stored scenes hand over any integer; a mode the server has no match for
	// is refused rather than kept unsent.
	ERR_FAIL_INDEX(int(p_mode), 4);
	mode = p_mode;
	// Each mode is translated by name, so the numeric order of the node's enum does not have to
	// match the server's.
	switch (p_mode) {
		case MODE_RIGID:
			ps()->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_RIGID);
			break;
		case MODE_STATIC:
			ps()->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_STATIC);
			break;
		case MODE_CHARACTER:
			ps()->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_CHARACTER);
			break;
		case MODE_KINEMATIC:
			ps()->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_KINEMATIC);
			break;
		default:
			break;
	}
}

// A mass of zero or less is refused before anything is stored, so the field and the server both
// keep the previous mass.
void RigidBody::set_mass(real_t p_mass) {
	ERR_FAIL_COND(p_mass <= 0);
	mass = p_mass;
	ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_MASS, mass);
}

// Read from the project settings at each call, with 9.8 as the default and as the fallback when
// there are no settings. Weight is derived from it, so a changed setting changes the weight
// reported for an unchanged mass.
real_t physics_default_gravity() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	return settings ? real_t(float(settings->define_setting_default("physics/3d/default_gravity", 9.8))) : 9.8f;
}

void RigidBody::set_weight(real_t p_weight) {
	const real_t p_mass = p_weight / physics_default_gravity();
	// The refusal names set_mass, whose check this is.
	if (p_mass <= 0) {
		report_error("set_mass", __FILE__, __LINE__, "Condition \"p_mass <= 0\" is true.");
		return;
	}
	set_mass(p_mass);
}

real_t RigidBody::get_weight() const {
	return mass * physics_default_gravity();
}

void RigidBody::set_friction(real_t p_friction) {
	deprecated_set_friction(this, p_friction, rigid_body_deprecations);
}

real_t RigidBody::get_friction() const {
	return deprecated_get_friction(this, rigid_body_deprecations);
}

void RigidBody::set_bounce(real_t p_bounce) {
	deprecated_set_bounce(this, p_bounce, rigid_body_deprecations);
}

real_t RigidBody::get_bounce() const {
	return deprecated_get_bounce(this, rigid_body_deprecations);
}

void RigidBody::set_physics_material_override(const Ref<PhysicsMaterial> &p_physics_material_override) {
	_set_surface_material(physics_material_override, p_physics_material_override, "_reload_physics_characteristics");
}

void RigidBody::_reload_physics_characteristics() {
	_reload_surface(physics_material_override);
}

// While state is set, the velocity is written straight to that object; otherwise it goes to the
// server by RID. The field is updated first in both cases. The angular setter follows the same
// rule.
void RigidBody::set_linear_velocity(const Vector3 &p_velocity) {
	linear_velocity = p_velocity;
	if (state) {
		state->set_linear_velocity(linear_velocity);
	} else {
		ps()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, linear_velocity);
	}
}

void RigidBody::set_angular_velocity(const Vector3 &p_velocity) {
	angular_velocity = p_velocity;
	if (state) {
		state->set_angular_velocity(angular_velocity);
	} else {
		ps()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, angular_velocity);
	}
}

void RigidBody::set_gravity_scale(real_t p_gravity_scale) {
	gravity_scale = p_gravity_scale;
	ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_GRAVITY_SCALE, gravity_scale);
}

// -1 itself is accepted; anything lower is refused and leaves the old damping in the field and on
// the server. The angular setter has the same limit.
void RigidBody::set_linear_damp(real_t p_linear_damp) {
	ERR_FAIL_COND(p_linear_damp < -1);
	linear_damp = p_linear_damp;
	ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_LINEAR_DAMP, linear_damp);
}

void RigidBody::set_angular_damp(real_t p_angular_damp) {
	ERR_FAIL_COND(p_angular_damp < -1);
	angular_damp = p_angular_damp;
	ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_ANGULAR_DAMP, angular_damp);
}

void RigidBody::set_max_contacts_reported(int p_amount) {
	max_contacts_reported = p_amount;
	ps()->body_set_max_contacts_reported(get_rid(), p_amount);
}

// Returns early when nothing changes, so the server is only told of real switches. The flag is
// passed on with the same sense: true makes the server omit its own force integration.
void RigidBody::set_use_custom_integrator(bool p_enable) {
	if (custom_integrator == p_enable) {
		return;
	}
	custom_integrator = p_enable;
	ps()->body_set_omit_force_integration(get_rid(), p_enable);
}

void RigidBody::set_use_continuous_collision_detection(bool p_enable) {
	ccd = p_enable;
	ps()->body_set_enable_continuous_collision_detection(get_rid(), p_enable);
}

// Replaces the part of the velocity that lies along p_axis and keeps the rest. With a velocity of
// (3, 2, 0) and p_axis (0, 5, 0), the part along the axis is (0, 2, 0); removing it leaves (3, 0,
// 0), and adding p_axis gives (3, 5, 0).
void RigidBody::set_axis_velocity(const Vector3 &p_axis) {
	Vector3 v = state ? state->get_linear_velocity() : linear_velocity;
	const Vector3 axis = p_axis.normalized();
	v -= axis * axis.dot(v);
	v += p_axis;
	if (state) {
		set_linear_velocity(v);
	} else {
		// The server does the replacement on its own velocity, which may be newer than the field.
		// The field gets the value worked out from the last known velocity, so a second call for
		// another axis builds on this one.
		ps()->body_set_axis_velocity(get_rid(), p_axis);
		linear_velocity = v;
	}
}

// Forces and impulses go straight to the server; the node keeps no record of them, and its
// velocity fields are not touched here.
void RigidBody::add_central_force(const Vector3 &p_force) {
	ps()->body_add_central_force(get_rid(), p_force);
}

void RigidBody::add_force(const Vector3 &p_force, const Vector3 &p_pos) {
	ps()->body_add_force(get_rid(), p_force, p_pos);
}

void RigidBody::add_torque(const Vector3 &p_torque) {
	ps()->body_add_torque(get_rid(), p_torque);
}

void RigidBody::apply_central_impulse(const Vector3 &p_impulse) {
	ps()->body_apply_central_impulse(get_rid(), p_impulse);
}

// Takes the position first and the impulse second, the reverse of add_force. Both are vectors, so
// swapped arguments still compile.
void RigidBody::apply_impulse(const Vector3 &p_pos, const Vector3 &p_impulse) {
	ps()->body_apply_impulse(get_rid(), p_pos, p_impulse);
}

void RigidBody::apply_torque_impulse(const Vector3 &p_impulse) {
	ps()->body_apply_torque_impulse(get_rid(), p_impulse);
}

void RigidBody::set_sleeping(bool p_sleeping) {
	sleeping = p_sleeping;
	ps()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_SLEEPING, sleeping);
}

void RigidBody::set_can_sleep(bool p_active) {
	can_sleep = p_active;
	ps()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP, p_active);
}

// The locks are held by the server alone, and the getter reads them back from there. KinematicBody
// differs: it also keeps a mask of its own.
void RigidBody::set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock) {
	ps()->body_set_axis_lock(get_rid(), p_axis, p_lock);
}

bool RigidBody::get_axis_lock(PhysicsServer::BodyAxis p_axis) const {
	return ps() ? ps()->body_is_axis_locked(get_rid(), p_axis) : false;
}

String RigidBody::get_configuration_warning() const {
	String warning = CollisionObject::get_configuration_warning();
	if (mode == MODE_RIGID || mode == MODE_CHARACTER) {
		const Transform t = get_global_transform();
		// A scaled rigid body collides with its unscaled shapes; the note has no text here.
		if (std::fabs(double(t.basis.get_axis(0).length()) - 1.0) > 0.05 ||
				std::fabs(double(t.basis.get_axis(1).length()) - 1.0) > 0.05 ||
				std::fabs(double(t.basis.get_axis(2).length()) - 1.0) > 0.05) {
			if (warning != String()) {
				warning += "\n\n";
			}
		}
	}
	return warning;
}

void RigidBody::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mode", &RigidBody::set_mode);
	ClassDB::bind_method("get_mode", &RigidBody::get_mode);
	ClassDB::bind_method("set_mass", &RigidBody::set_mass);
	ClassDB::bind_method("get_mass", &RigidBody::get_mass);
	ClassDB::bind_method("set_weight", &RigidBody::set_weight);
	ClassDB::bind_method("get_weight", &RigidBody::get_weight);
	bind_surface_methods<RigidBody>();
	ClassDB::bind_method("set_linear_velocity", &RigidBody::set_linear_velocity);
	ClassDB::bind_method("get_linear_velocity", &RigidBody::get_linear_velocity);
	ClassDB::bind_method("set_angular_velocity", &RigidBody::set_angular_velocity);
	ClassDB::bind_method("get_angular_velocity", &RigidBody::get_angular_velocity);
	ClassDB::bind_method("get_inverse_inertia_tensor", &RigidBody::get_inverse_inertia_tensor);
	ClassDB::bind_method("set_gravity_scale", &RigidBody::set_gravity_scale);
	ClassDB::bind_method("get_gravity_scale", &RigidBody::get_gravity_scale);
	ClassDB::bind_method("set_linear_damp", &RigidBody::set_linear_damp);
	ClassDB::bind_method("get_linear_damp", &RigidBody::get_linear_damp);
	ClassDB::bind_method("set_angular_damp", &RigidBody::set_angular_damp);
	ClassDB::bind_method("get_angular_damp", &RigidBody::get_angular_damp);
	ClassDB::bind_method("set_max_contacts_reported", &RigidBody::set_max_contacts_reported);
	ClassDB::bind_method("get_max_contacts_reported", &RigidBody::get_max_contacts_reported);
	ClassDB::bind_method("set_use_custom_integrator", &RigidBody::set_use_custom_integrator);
	ClassDB::bind_method("is_using_custom_integrator", &RigidBody::is_using_custom_integrator);
	ClassDB::bind_method("set_contact_monitor", &RigidBody::set_contact_monitor);
	ClassDB::bind_method("is_contact_monitor_enabled", &RigidBody::is_contact_monitor_enabled);
	ClassDB::bind_method("set_use_continuous_collision_detection", &RigidBody::set_use_continuous_collision_detection);
	ClassDB::bind_method("is_using_continuous_collision_detection", &RigidBody::is_using_continuous_collision_detection);
	ClassDB::bind_method("set_axis_velocity", &RigidBody::set_axis_velocity);
	ClassDB::bind_method("add_central_force", &RigidBody::add_central_force);
	ClassDB::bind_method("add_force", &RigidBody::add_force);
	ClassDB::bind_method("add_torque", &RigidBody::add_torque);
	ClassDB::bind_method("apply_central_impulse", &RigidBody::apply_central_impulse);
	ClassDB::bind_method("apply_impulse", &RigidBody::apply_impulse);
	ClassDB::bind_method("apply_torque_impulse", &RigidBody::apply_torque_impulse);
	ClassDB::bind_method("set_sleeping", &RigidBody::set_sleeping);
	ClassDB::bind_method("is_sleeping", &RigidBody::is_sleeping);
	ClassDB::bind_method("set_can_sleep", &RigidBody::set_can_sleep);
	ClassDB::bind_method("is_able_to_sleep", &RigidBody::is_able_to_sleep);
	ClassDB::bind_method("_direct_state_changed", &RigidBody::_direct_state_changed);
	ClassDB::bind_method("_body_enter_tree", &RigidBody::_body_enter_tree);
	ClassDB::bind_method("_body_exit_tree", &RigidBody::_body_exit_tree);
	ClassDB::bind_method("set_axis_lock", &RigidBody::set_axis_lock);
	ClassDB::bind_method("get_axis_lock", &RigidBody::get_axis_lock);
	ClassDB::bind_method("get_colliding_bodies", &RigidBody::get_colliding_bodies);

	// The RID and the shape numbers accompany the node, so a handler can tell which pair of shapes
	// is meant when one body touches with several.
	MethodSignature shape_entered("body_shape_entered", PropertyInfo(Variant::_RID, "body_rid"),
			PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node"),
			PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape"));
	ClassDB::add_signal(cls, shape_entered);
	// Copied and renamed, so that the enter and exit signals carry the same arguments and one
	// handler signature fits both.
	MethodSignature shape_exited = shape_entered;
	shape_exited.name = "body_shape_exited";
	ClassDB::add_signal(cls, shape_exited);
	ClassDB::add_signal(cls, MethodSignature("body_entered",
			PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodSignature("body_exited",
			PropertyInfo(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ClassDB::add_signal(cls, MethodSignature("sleeping_state_changed"));

	// An enum hint names the values from 0 upward by position, so this order has to follow the
	// values of Mode.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"),
			"set_mode", "get_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"),
			"set_mass", "get_mass");
	// Editor usage only: the weight is shown but not saved. The mass is what gets stored, so
	// loading a scene under another gravity setting keeps the mass and changes the weight.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", PROPERTY_USAGE_EDITOR),
			"set_weight", "get_weight");
	add_surface_properties(cls);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"),
			"set_gravity_scale", "get_gravity_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator",
			"is_using_custom_integrator");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "continuous_cd"), "set_use_continuous_collision_detection",
			"is_using_continuous_collision_detection");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "contacts_reported", PROPERTY_HINT_RANGE, "0,64,1,or_greater"),
			"set_max_contacts_reported", "get_max_contacts_reported");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor",
			"is_contact_monitor_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
	ClassDB::add_property_group(cls, "Axis Lock", "axis_lock_");
	const char *const lock_names[] = { "axis_lock_linear_x", "axis_lock_linear_y", "axis_lock_linear_z",
		"axis_lock_angular_x", "axis_lock_angular_y", "axis_lock_angular_z" };
	// The last argument is handed to the setter and getter as the axis, as a bit and not a
	// position: i = 0 gives 1 for linear x, i = 3 gives 8 for angular x. The names above must
	// therefore stay in bit order.
	for (int i = 0; i < 6; i++) {
		ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, lock_names[i]), "set_axis_lock", "get_axis_lock", 1 << i);
	}
	ClassDB::add_property_group(cls, "Linear", "linear_");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "linear_velocity"), "set_linear_velocity",
			"get_linear_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"),
			"set_linear_damp", "get_linear_damp");
	ClassDB::add_property_group(cls, "Angular", "angular_");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "angular_velocity"), "set_angular_velocity",
			"get_angular_velocity");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"),
			"set_angular_damp", "get_angular_damp");

	ClassDB::bind_integer_constant(cls, "Mode", "MODE_RIGID", MODE_RIGID);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_STATIC", MODE_STATIC);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_CHARACTER", MODE_CHARACTER);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_KINEMATIC", MODE_KINEMATIC);
}

// ---- KinematicCollision ----

namespace {

// The node that owns shape number p_shape of p_object, as the object numbers them now.
Object *shape_index_owner(const CollisionObject *p_object, int p_shape) {
	return p_object->shape_owner_get_owner(p_object->shape_find_owner(p_shape));
}

} // namespace

// The owner is set to null when the body is destroyed, so a collision object that outlives it
// returns null here instead of reaching into freed memory.
Object *KinematicCollision::get_local_shape() const {
	return owner ? shape_index_owner(owner, record.local_shape_index) : nullptr;
}

// The record holds an id and not a pointer, so the collider is looked up afresh each time and may
// be freed between the move and this call. An id of 0 means there is no collider.
Object *KinematicCollision::get_collider() const {
	return record.collider_id ? ObjectDB::get_instance(record.collider_id) : nullptr;
}

// The shape is resolved through the collider as it is now, so this gives null once the collider no
// longer resolves to a CollisionObject.
Object *KinematicCollision::get_collider_shape() const {
	const CollisionObject *collider = Object::cast_to<CollisionObject>(get_collider());
	return collider ? shape_index_owner(collider, record.collider_shape_index) : nullptr;
}

void KinematicCollision::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_position", &KinematicCollision::get_position);
	ClassDB::bind_method("get_normal", &KinematicCollision::get_normal);
	ClassDB::bind_method("get_travel", &KinematicCollision::get_travel);
	ClassDB::bind_method("get_remainder", &KinematicCollision::get_remainder);
	ClassDB::bind_method("get_local_shape", &KinematicCollision::get_local_shape);
	ClassDB::bind_method("get_collider", &KinematicCollision::get_collider);
	ClassDB::bind_method("get_collider_id", &KinematicCollision::get_collider_id);
	ClassDB::bind_method("get_collider_shape", &KinematicCollision::get_collider_shape);
	ClassDB::bind_method("get_collider_shape_index", &KinematicCollision::get_collider_shape_index);
	ClassDB::bind_method("get_collider_velocity", &KinematicCollision::get_collider_velocity);
	ClassDB::bind_method("get_collider_metadata", &KinematicCollision::get_collider_metadata);

	const struct {
		Variant::Type type;
		const char *name;
		const char *getter;
	} properties[] = {
		{ Variant::VECTOR3, "position", "get_position" },
		{ Variant::VECTOR3, "normal", "get_normal" },
		{ Variant::VECTOR3, "travel", "get_travel" },
		{ Variant::VECTOR3, "remainder", "get_remainder" },
		{ Variant::OBJECT, "local_shape", "get_local_shape" },
		{ Variant::OBJECT, "collider", "get_collider" },
		{ Variant::INT, "collider_id", "get_collider_id" },
		{ Variant::OBJECT, "collider_shape", "get_collider_shape" },
		{ Variant::INT, "collider_shape_index", "get_collider_shape_index" },
		{ Variant::VECTOR3, "collider_velocity", "get_collider_velocity" },
	};
	// An empty setter name makes these properties read-only: a script can look at a collision but
	// not change it.
	for (const auto &p : properties) {
		ClassDB::add_property(cls, PropertyInfo(p.type, p.name), StringName(), p.getter);
	}
	// Kept out of the table because it passes a usage value of its own; its type is NIL as the
	// metadata may be any Variant.
	ClassDB::add_property(cls, PropertyInfo(Variant::NIL, "collider_metadata", PROPERTY_HINT_NONE, "", 524288),
			StringName(), "get_collider_metadata");
}

// ---- KinematicBody ----

KinematicBody::KinematicBody() :
		PhysicsBody(PhysicsServer::BODY_MODE_KINEMATIC) {
	// Sends the field's initial margin, so that the server and the node agree before anyone calls
	// set_safe_margin.
	if (ps()) {
		ps()->body_set_kinematic_safe_margin(get_rid(), safe_margin);
	}
}

KinematicBody::~KinematicBody() {
	// Scripts may still hold these objects: they must not reach back into a freed body.
	if (motion_collision.is_valid()) {
		motion_collision->owner = nullptr;
	}
	// _get_slide_collision grows this list by resizing, so an index that was skipped leaves an
	// empty reference behind; hence the check on each slot.
	for (int i = 0; i < slide_collision_objects.size(); i++) {
		if (slide_collision_objects[i].is_valid()) {
			slide_collision_objects[i]->owner = nullptr;
		}
	}
}

void KinematicBody::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		// The floor normal stays: scripts read it across a re-parenting.
		on_floor = false;
		on_ceiling = false;
		on_wall = false;
		slide_collisions.clear();
		// move_and_slide adds this velocity to its motion, so a leftover value would carry the
		// body along with a platform from its former place in the tree.
		floor_velocity = Vector3();
	}
}

// Bits 0 to 2 of the mask stand for x, y and z; higher bits, such as the angular locks, are
// ignored. With only y locked the mask is 2, and (1, 2, 3) becomes (1, 0, 3).
Vector3 KinematicBody::_lock_linear(const Vector3 &p_v) const {
	Vector3 v = p_v;
	for (int i = 0; i < 3; i++) {
		if (locked_axes & (1 << i)) {
			v[i] = 0;
		}
	}
	return v;
}

// The server tests the motion from the node's present transform, and the node then moves itself by
// the distance the server allowed. r_collision is written only when something was hit, so a caller
// must look at the return value before reading it. With p_test_only the node stays where it is and
// only the answer and the record come back.
bool KinematicBody::move_and_collide(const Vector3 &p_motion, bool p_infinite_inertia,
		KinematicCollisionRecord &r_collision, bool p_exclude_raycast_shapes, bool p_test_only) {
	Transform gt = get_global_transform();
	PhysicsServer::MotionTestResult result;
	const bool colliding = ps()->body_test_motion(get_rid(), gt, p_motion, p_infinite_inertia, &result,
			p_exclude_raycast_shapes);
	if (colliding) {
		r_collision.position = result.collision_point;
		r_collision.normal = result.collision_normal;
		r_collision.collider_velocity = result.collider_velocity;
		r_collision.collider_id = result.collider_id;
		r_collision.collider_shape_index = result.collider_shape;
		r_collision.remainder = result.remainder;
		r_collision.travel = result.motion;
		r_collision.local_shape_index = result.collision_local_shape;
	}
	// The record keeps the server's travel; only the node's own move honours the locks.
	if (!p_test_only) {
		// Runs with or without a hit: result.motion is the distance that can be travelled, so a
		// free move relies on it just as a blocked one does.
		gt.origin += _lock_linear(result.motion);
		set_global_transform(gt);
	}
	return colliding;
}

// The form of move_and_collide that scripts see. One collision object is created at the first hit
// and reused, so a result kept from an earlier call shows the newest contact after the next hit. A
// move without a hit returns an empty reference and leaves that object unchanged.
Ref<KinematicCollision> KinematicBody::_move(const Vector3 &p_motion, bool p_infinite_inertia,
		bool p_exclude_raycast_shapes, bool p_test_only) {
	KinematicCollisionRecord record;
	if (!move_and_collide(p_motion, p_infinite_inertia, record, p_exclude_raycast_shapes, p_test_only)) {
		return Ref<KinematicCollision>();
	}
	if (motion_collision.is_null()) {
		motion_collision.create_new();
		motion_collision->owner = this;
	}
	motion_collision->record = record;
	return motion_collision;
}

// Lets the server work out how far the body must shift to free its ray shapes, applies that shift,
// and reports one contact out of at most eight. The shift is applied even when no contact is
// reported.
bool KinematicBody::separate_ray_shapes(bool p_infinite_inertia, KinematicCollisionRecord &r_collision) {
	constexpr int MAX_RESULTS = 8;
	PhysicsServer::RaySeparationResult results[MAX_RESULTS];
	Transform gt = get_global_transform();
	Vector3 recover;
	const int hits = ps()->body_test_ray_separation(get_rid(), gt, p_infinite_inertia, recover, results, MAX_RESULTS,
			safe_margin);
	int deepest = -1;
	for (int i = 0; i < hits; i++) {
		// Picks the deepest contact, and the first one on a tie: depths of 0.1, 0.3 and 0.3 select
		// index 1.
		if (deepest < 0 || results[i].collision_depth > results[deepest].collision_depth) {
			deepest = i;
		}
	}
	gt.origin += recover;
	set_global_transform(gt);
	if (deepest < 0) {
		return false;
	}
	const PhysicsServer::RaySeparationResult &r = results[deepest];
	r_collision.collider_id = r.collider_id;
	r_collision.collider_shape_index = r.collider_shape;
	r_collision.collider_velocity = r.collider_velocity;
	r_collision.position = r.collision_point;
	r_collision.normal = r.collision_normal;
	r_collision.local_shape_index = r.collision_local_shape;
	r_collision.travel = recover;
	r_collision.remainder = Vector3();
	return true;
}

namespace {

// The angle test of floors and ceilings. acos is fed the dot product unclamped: a value
// rounded past 1 gives no number, and the comparison then fails.
bool within_angle(const Vector3 &p_normal, const Vector3 &p_up, real_t p_floor_max_angle) {
	// Both vectors must have unit length for the dot product to be a cosine. The extra 0.01 radian
	// lets slopes right at the limit pass: the default of 0.7853982 (45 degrees) accepts normals
	// up to about 45.6 degrees from up.
	return std::acos(p_normal.dot(p_up)) <= double(p_floor_max_angle) + 0.01;
}

} // namespace

// Sorts one contact into floor, ceiling or wall, and returns true only when the body should stop
// dead on a slope. It sets flags but never clears them, so the contacts of one slide add up and a
// body in a corner can be on the floor and on a wall together. p_up must be zero or of unit
// length.
bool KinematicBody::_classify_contact(const KinematicCollisionRecord &p_record, const Vector3 &p_direction,
		const Vector3 &p_up, bool p_stop_on_slope, real_t p_floor_max_angle) {
	const Vector3 n = p_record.normal;
	// Without an up direction there is no telling floor from ceiling, so each contact counts as a
	// wall.
	if (p_up == Vector3()) {
		on_wall = true;
		return false;
	}
	// Tested before the ceiling, so with a limit wide enough for both tests to match, the contact
	// is a floor. Its velocity is kept for the next move_and_slide, which lets the body ride
	// along.
	if (within_angle(n, p_up, p_floor_max_angle)) {
		on_floor = true;
		floor_normal = n;
		floor_velocity = p_record.collider_velocity;
		// For unit vectors the sum is near zero only when the velocity points straight against up,
		// as when gravity alone acts on a standing body. Travel of 1 unit or more is left alone.
		if (p_stop_on_slope && double((p_direction + p_up).length()) < 0.01 && p_record.travel.length() < 1.0f) {
			Transform gt = get_global_transform();
			// Takes back the sideways part of the move and keeps the part along up. With up (0, 1,
			// 0) and a travel of (0.1, -0.2, 0), the kept part is (0, -0.2, 0), so the origin is
			// moved back by (0.1, 0, 0).
			gt.origin -= p_record.travel - p_up * p_up.dot(p_record.travel);
			set_global_transform(gt);
			return true;
		}
		return false;
	}
	// The same angle limit is measured from the opposite of up; whatever fits neither test is a
	// wall.
	if (within_angle(n, -p_up, p_floor_max_angle)) {
		on_ceiling = true;
	} else {
		on_wall = true;
	}
	return false;
}

// Moves the body for one frame and, at each contact, goes on with what is left of the motion along
// the surface. Returns the velocity with the parts along the contact normals removed, for the
// caller to pass in next time. The floor's velocity is used for moving but is not part of the
// result, or it would be added again at each call.
Vector3 KinematicBody::move_and_slide(const Vector3 &p_linear_velocity, const Vector3 &p_up_direction,
		bool p_stop_on_slope, int p_max_slides, real_t p_floor_max_angle, bool p_infinite_inertia) {
	Vector3 velocity = p_linear_velocity;
	const Vector3 direction =
			p_linear_velocity.length_squared() == 0 ? Vector3() : p_linear_velocity.normalized();
	const Vector3 up = p_up_direction.length_squared() == 0 ? Vector3() : p_up_direction.normalized();
	velocity = _lock_linear(velocity);

	const Engine *engine = Engine::get_singleton();
	// The motion is a distance, so the step has to match the kind of frame the call comes from:
	// the physics step inside a physics frame, the ordinary frame time otherwise.
	const real_t delta = engine && engine->is_in_physics_frame() ? get_physics_process_delta_time() : get_process_delta_time();
	// Uses the floor velocity found by the previous call, so this must come before the reset
	// below. A velocity of (6, 0, 0) with a step of 1/60 and a still floor gives a motion of (0.1,
	// 0, 0).
	Vector3 motion = (floor_velocity + velocity) * delta;

	// The flags describe this call alone: _classify_contact only ever sets them, so without this a
	// body that walked off a ledge would remain on the floor.
	on_floor = false;
	on_ceiling = false;
	on_wall = false;
	slide_collisions.clear();
	floor_normal = Vector3();
	floor_velocity = Vector3();

	// A negative limit runs no pass, like 0: counting it down would loop for billions of
	// passes in one frame whenever every pass finds something.
	int slides_left = p_max_slides;
	while (slides_left > 0) {
		KinematicCollisionRecord record;
		bool found = false;
		// Pass 0 moves the body (ray shapes left out); pass 1 lifts its ray shapes out of
		// what they rest on. Each contact is handled before the next pass runs.
		for (int pass = 0; pass < 2; pass++) {
			bool collided;
			if (pass == 0) {
				collided = move_and_collide(motion, p_infinite_inertia, record, true, false);
				if (!collided) {
					// The whole motion was used up. Clearing it keeps the ray pass from handing
					// the same distance on as a remainder, which would move the body twice.
					motion = Vector3();
				}
			} else {
				collided = separate_ray_shapes(p_infinite_inertia, record);
				if (collided) {
					// separate_ray_shapes reports no remainder, yet what pass 0 left over must
					// survive, as the remainder becomes the motion below. The travel is cleared so
					// that the slope stop does not take back any of the lift.
					record.remainder = motion;
					record.travel = Vector3();
				}
			}
			if (!collided) {
				continue;
			}
			found = true;
			// Either pass can add a record, so the list may grow to twice the slide limit: up to 8
			// records with 4 slides.
			slide_collisions.push_back(record);
			motion = record.remainder;
			// Stopping on a slope ends the slide at once with zero velocity. The floor flag,
			// normal and velocity set by this contact stay in place.
			if (_classify_contact(record, direction, up, p_stop_on_slope, p_floor_max_angle)) {
				return Vector3();
			}
			// Removes the part along the normal, so the rest runs along the surface: a motion of
			// (1, -1, 0) on a floor with normal (0, 1, 0) becomes (1, 0, 0).
			motion = motion - record.normal * motion.dot(record.normal);
			// Sliding can put speed back on a locked axis, so the lock is applied again. With y
			// locked, (1, 0, 0) against the normal (-0.6, 0.8, 0) gives (0.64, 0.48, 0), and the
			// lock makes that (0.64, 0, 0).
			velocity = _lock_linear(velocity - record.normal * velocity.dot(record.normal));
		}
		// Ends early when neither pass met anything or no motion is left; only a round that must
		// go on uses up a slide.
		if (!found || motion == Vector3()) {
			break;
		}
		slides_left--;
	}
	return velocity;
}

// Does a normal slide, then looks along p_snap for a floor and pulls the body onto it, so that it
// keeps contact over bumps and down slopes. A zero p_snap turns this off, which is how a caller
// lets the body leave the floor.
Vector3 KinematicBody::move_and_slide_with_snap(const Vector3 &p_linear_velocity, const Vector3 &p_snap,
		const Vector3 &p_up_direction, bool p_stop_on_slope, int p_max_slides, real_t p_floor_max_angle,
		bool p_infinite_inertia) {
	const Vector3 up = p_up_direction.length_squared() == 0 ? Vector3() : p_up_direction.normalized();
	// Read before the slide, which clears the flag. Only a body that was on the floor beforehand
	// is pulled back; one already in the air is left to fall.
	const bool was_on_floor = on_floor;
	const Vector3 result =
			move_and_slide(p_linear_velocity, up, p_stop_on_slope, p_max_slides, p_floor_max_angle, p_infinite_inertia);
	if (!was_on_floor || p_snap == Vector3()) {
		return result;
	}
	Transform gt = get_global_transform();
	KinematicCollisionRecord record;
	// A test only, so a surface that turns out too steep leaves the body unmoved. Ray shapes are
	// included here, unlike in the sliding pass, because they may be what the body stands on.
	if (!move_and_collide(p_snap, p_infinite_inertia, record, false, true)) {
		return result;
	}
	if (up != Vector3()) {
		// Too steep to be a floor: the result of the slide stands, and its flags are not changed.
		if (!within_angle(record.normal, up, p_floor_max_angle)) {
			return result;
		}
		// The slide itself may have ended without touching the floor, so the floor state is filled
		// in here. The next call then sees the body as grounded and can use this floor's velocity.
		on_floor = true;
		floor_normal = record.normal;
		floor_velocity = record.collider_velocity;
		if (p_stop_on_slope) {
			// Only along up, so standing on a slope does not creep down it.
			record.travel = up * (record.travel.dot(up) / up.dot(up));
		}
	}
	gt.origin += record.travel;
	set_global_transform(gt);
	return result;
}

// Answers only whether p_motion from p_from would hit something: no result is requested, the node
// does not move, and ray shapes are left out. Outside the tree it reports an error and returns
// false.
bool KinematicBody::test_move(const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia) {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	return ps()->body_test_motion(get_rid(), p_from, p_motion, p_infinite_inertia, nullptr, true);
}

// The lock is kept twice and both copies must change together: the mask is what _lock_linear
// applies when the node moves itself, and the server's copy is what the getter returns. Unlocking
// clears just the given bit: a mask of 5 (x and z) without 4 leaves 1 (x).
void KinematicBody::set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock) {
	if (p_lock) {
		locked_axes |= uint16_t(p_axis);
	} else {
		locked_axes &= uint16_t(~uint16_t(p_axis));
	}
	ps()->body_set_axis_lock(get_rid(), p_axis, p_lock);
}

bool KinematicBody::get_axis_lock(PhysicsServer::BodyAxis p_axis) const {
	return ps()->body_is_axis_locked(get_rid(), p_axis);
}

// Stored as well as sent, because separate_ray_shapes passes the field to the server with each
// test.
void KinematicBody::set_safe_margin(real_t p_margin) {
	safe_margin = p_margin;
	ps()->body_set_kinematic_safe_margin(get_rid(), p_margin);
}

// Returns a copy, so it stays valid after the next slide clears the list. An index out of range
// reports an error and gives an empty record.
KinematicCollisionRecord KinematicBody::get_slide_collision_record(int p_bounce) const {
	ERR_FAIL_INDEX_V(p_bounce, slide_collisions.size(), KinematicCollisionRecord());
	return slide_collisions[p_bounce];
}

// The range is checked against the contacts of the latest slide, not against the cached objects,
// which can be more numerous. The error is reported by hand so that it carries the names given
// here.
Ref<KinematicCollision> KinematicBody::_get_slide_collision(int p_bounce) {
	if (p_bounce < 0 || p_bounce >= slide_collisions.size()) {
		report_index_error("_get_slide_collision", __FILE__, __LINE__, p_bounce, slide_collisions.size(), "p_bounce",
				"colliders.size()");
		return Ref<KinematicCollision>();
	}
	// One object per index for the life of the body, refreshed only here.
	if (slide_collision_objects.size() < p_bounce + 1) {
		slide_collision_objects.resize(p_bounce + 1);
	}
	// Taken after the resize, which may move the storage. If index 2 is asked for first, the list
	// grows to three slots and only this one is filled.
	Ref<KinematicCollision> &slot = slide_collision_objects.ptrw()[p_bounce];
	if (slot.is_null()) {
		slot.create_new();
		slot->owner = this;
	}
	slot->record = slide_collisions[p_bounce];
	return slot;
}

void KinematicBody::register_methods() {
	const StringName cls = get_class_static();
	const real_t default_angle = 0.7853982f;
	// Scripts get _move under this name, since the method really called move_and_collide fills a
	// plain record through a reference. The values given here are defaults for the last
	// parameters, so only the motion is required.
	ClassDB::bind_method("move_and_collide", &KinematicBody::_move, true, true, false);
	// The default up direction is zero, so a script that leaves it out has each contact counted as
	// a wall and never stands on a floor. The default angle is 45 degrees in radians.
	ClassDB::bind_method("move_and_slide", &KinematicBody::move_and_slide, Vector3(), false, 4, default_angle, true);
	ClassDB::bind_method("move_and_slide_with_snap", &KinematicBody::move_and_slide_with_snap, Vector3(), false, 4,
			default_angle, true);
	ClassDB::bind_method("test_move", &KinematicBody::test_move, true);
	ClassDB::bind_method("is_on_floor", &KinematicBody::is_on_floor);
	ClassDB::bind_method("is_on_ceiling", &KinematicBody::is_on_ceiling);
	ClassDB::bind_method("is_on_wall", &KinematicBody::is_on_wall);
	ClassDB::bind_method("get_floor_normal", &KinematicBody::get_floor_normal);
	ClassDB::bind_method("get_floor_velocity", &KinematicBody::get_floor_velocity);
	ClassDB::bind_method("set_axis_lock", &KinematicBody::set_axis_lock);
	ClassDB::bind_method("get_axis_lock", &KinematicBody::get_axis_lock);
	ClassDB::bind_method("set_safe_margin", &KinematicBody::set_safe_margin);
	ClassDB::bind_method("get_safe_margin", &KinematicBody::get_safe_margin);
	ClassDB::bind_method("get_slide_count", &KinematicBody::get_slide_count);
	ClassDB::bind_method("get_slide_collision", &KinematicBody::get_slide_collision);

	const char *const lock_names[] = { "move_lock_x", "move_lock_y", "move_lock_z" };
	for (int i = 0; i < 3; i++) {
		// Saved with the scene but not shown in the editor. The index is again the axis bit: 1, 2
		// and 4 for x, y and z, the same bits that _lock_linear tests.
		ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, lock_names[i], PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
				"set_axis_lock", "get_axis_lock", 1 << i);
	}
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "collision/safe_margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"),
			"set_safe_margin", "get_safe_margin");
}
