/*
 * Exposes the 2D physics server, the direct body state and the motion test result to scripts, and
 * keeps track of which server is current. The body state supplies a standard gravity and damping
 * step built only on its own getters and setters. Constructing a server puts it in the singleton
 * slot, and destroying it empties the slot only if it is still the one there. The manager
 * functions at the end forward to a single table, through which servers are registered and created
 * by name.
 */
#include "servers/physics_2d_server.h"

#include "core/class_db.h"
#include "core/project_settings.h"
#include "servers/server_class_table.h"

// The contact gives an instance id rather than a pointer, so the object is looked up on each call.
// The result is null for an id of 0, and also when the object has been freed since the contact was
// recorded.
Object *Physics2DDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
	const ObjectID id = get_contact_collider_id(p_contact_idx);
	return id ? ObjectDB::get_instance(id) : nullptr;
}

// Reads both velocities, changes local copies and writes them back at the end. Gravity is added
// before damping, so the speed gained in this step is damped as well. Forces and torques given to
// the body are not read here; gravity and the two damping values are the only influences this step
// applies.
void Physics2DDirectBodyState::integrate_forces() {
	const real_t step = get_step();
	Vector2 lv = get_linear_velocity();
	// With gravity (0, 100) and a step of 0.1, a velocity of (5, 0) becomes (5, 10).
	lv += get_total_gravity() * step;
	real_t av = get_angular_velocity();

	// Damping is a rate per unit of time, applied as a linear factor for the step. A damping of 2
	// with a step of 0.1 gives 0.8, which turns (5, 10) into (4, 8).
	real_t damp = 1.0f - step * get_total_linear_damp();
	// When step times damping exceeds 1 the factor is negative and would reverse the motion. A
	// damping of 15 with a step of 0.1 gives -0.5, which becomes 0 and stops the body instead.
	if (damp < 0) {
		damp = 0;
	}
	lv *= damp;

	// The variable is reused for the angular factor, with the same floor at zero. Rotation has no
	// counterpart to gravity here, so damping is its only change.
	damp = 1.0f - step * get_total_angular_damp();
	if (damp < 0) {
		damp = 0;
	}
	av *= damp;

	// Nothing is written before this point, so the getters above all saw the state from before the
	// step.
	set_linear_velocity(lv);
	set_angular_velocity(av);
}

void Physics2DDirectBodyState::register_methods() {
	// The strings are the names scripts use. The C++ method can be renamed freely, but a changed
	// string breaks the scripts that call it and, for an accessor, the property below that refers
	// to it.
	ClassDB::bind_method("get_total_gravity", &Physics2DDirectBodyState::get_total_gravity);
	ClassDB::bind_method("get_total_linear_damp", &Physics2DDirectBodyState::get_total_linear_damp);
	ClassDB::bind_method("get_total_angular_damp", &Physics2DDirectBodyState::get_total_angular_damp);
	ClassDB::bind_method("get_inverse_mass", &Physics2DDirectBodyState::get_inverse_mass);
	ClassDB::bind_method("get_inverse_inertia", &Physics2DDirectBodyState::get_inverse_inertia);
	ClassDB::bind_method("set_linear_velocity", &Physics2DDirectBodyState::set_linear_velocity);
	ClassDB::bind_method("get_linear_velocity", &Physics2DDirectBodyState::get_linear_velocity);
	ClassDB::bind_method("set_angular_velocity", &Physics2DDirectBodyState::set_angular_velocity);
	ClassDB::bind_method("get_angular_velocity", &Physics2DDirectBodyState::get_angular_velocity);
	ClassDB::bind_method("set_transform", &Physics2DDirectBodyState::set_transform);
	ClassDB::bind_method("get_transform", &Physics2DDirectBodyState::get_transform);
	ClassDB::bind_method("add_central_force", &Physics2DDirectBodyState::add_central_force);
	ClassDB::bind_method("add_force", &Physics2DDirectBodyState::add_force);
	ClassDB::bind_method("add_torque", &Physics2DDirectBodyState::add_torque);
	// An impulse changes the velocity at once, while a force takes effect over the length of a
	// step. The two families are therefore not interchangeable, even with equal numbers.
	ClassDB::bind_method("apply_central_impulse", &Physics2DDirectBodyState::apply_central_impulse);
	ClassDB::bind_method("apply_torque_impulse", &Physics2DDirectBodyState::apply_torque_impulse);
	ClassDB::bind_method("apply_impulse", &Physics2DDirectBodyState::apply_impulse);
	ClassDB::bind_method("set_sleep_state", &Physics2DDirectBodyState::set_sleep_state);
	ClassDB::bind_method("is_sleeping", &Physics2DDirectBodyState::is_sleeping);
	// The contact getters that follow take an index from 0 to get_contact_count() - 1, so a script
	// reads this count first.
	ClassDB::bind_method("get_contact_count", &Physics2DDirectBodyState::get_contact_count);
	ClassDB::bind_method("get_contact_local_position", &Physics2DDirectBodyState::get_contact_local_position);
	ClassDB::bind_method("get_contact_local_normal", &Physics2DDirectBodyState::get_contact_local_normal);
	ClassDB::bind_method("get_contact_local_shape", &Physics2DDirectBodyState::get_contact_local_shape);
	ClassDB::bind_method("get_contact_collider", &Physics2DDirectBodyState::get_contact_collider);
	ClassDB::bind_method("get_contact_collider_position", &Physics2DDirectBodyState::get_contact_collider_position);
	// The collider can be reached in three ways: get_contact_collider gives its server handle,
	// this one its instance id, and get_contact_collider_object the object found from that id. The
	// id can outlast the object, in which case the lookup gives null.
	ClassDB::bind_method("get_contact_collider_id", &Physics2DDirectBodyState::get_contact_collider_id);
	ClassDB::bind_method("get_contact_collider_object", &Physics2DDirectBodyState::get_contact_collider_object);
	ClassDB::bind_method("get_contact_collider_shape", &Physics2DDirectBodyState::get_contact_collider_shape);
	ClassDB::bind_method("get_contact_collider_shape_metadata", &Physics2DDirectBodyState::get_contact_collider_shape_metadata);
	ClassDB::bind_method("get_contact_collider_velocity_at_position",
			&Physics2DDirectBodyState::get_contact_collider_velocity_at_position);
	ClassDB::bind_method("get_step", &Physics2DDirectBodyState::get_step);
	// Lets a script run the gravity and damping step on this state itself, for instance before
	// adding its own changes to the velocities.
	ClassDB::bind_method("integrate_forces", &Physics2DDirectBodyState::integrate_forces);
	ClassDB::bind_method("get_space_state", &Physics2DDirectBodyState::get_space_state);

	const StringName cls = get_class_static();
	// An empty setter name makes a property read-only. The step length, the inverse mass and
	// inertia and the totals are therefore visible to scripts but cannot be assigned.
	const StringName none;
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "step"), none, "get_step");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inverse_mass"), none, "get_inverse_mass");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inverse_inertia"), none, "get_inverse_inertia");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_angular_damp"), none, "get_total_angular_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_linear_damp"), none, "get_total_linear_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "total_gravity"), none, "get_total_gravity");
	// The remaining four properties have setters too, so assigning one from a script goes through
	// the same method as the direct call.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_velocity"), "set_angular_velocity", "get_angular_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "linear_velocity"), "set_linear_velocity", "get_linear_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleep_state", "is_sleeping");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "transform"), "set_transform", "get_transform");
}

// The lookup happens on each read, so the answer can change from an object to null between two
// calls if the collider is freed in the meantime.
Object *Physics2DTestMotionResult::get_collider() const {
	return result.collider_id ? ObjectDB::get_instance(result.collider_id) : nullptr;
}

// Only getters are bound. The record is filled through get_result_ptr, which is not among the
// bindings, so a script cannot alter what a test reported.
void Physics2DTestMotionResult::register_methods() {
	ClassDB::bind_method("get_motion", &Physics2DTestMotionResult::get_motion);
	ClassDB::bind_method("get_motion_remainder", &Physics2DTestMotionResult::get_motion_remainder);
	ClassDB::bind_method("get_collision_point", &Physics2DTestMotionResult::get_collision_point);
	ClassDB::bind_method("get_collision_normal", &Physics2DTestMotionResult::get_collision_normal);
	ClassDB::bind_method("get_collider_velocity", &Physics2DTestMotionResult::get_collider_velocity);
	ClassDB::bind_method("get_collider_id", &Physics2DTestMotionResult::get_collider_id);
	ClassDB::bind_method("get_collider_rid", &Physics2DTestMotionResult::get_collider_rid);
	ClassDB::bind_method("get_collider", &Physics2DTestMotionResult::get_collider);
	ClassDB::bind_method("get_collider_shape", &Physics2DTestMotionResult::get_collider_shape);

	// Read-only: only the motion test writes the result.
	const StringName cls = get_class_static();
	const StringName none;
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion"), none, "get_motion");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion_remainder"), none, "get_motion_remainder");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "collision_point"), none, "get_collision_point");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "collision_normal"), none, "get_collision_normal");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "collider_velocity"), none, "get_collider_velocity");
	// Hint 23 marks an object id; no named hint constant stands for it.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collider_id", PropertyHint(23)), none, "get_collider_id");
	ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "collider_rid"), none, "get_collider_rid");
	// This value is computed when it is read, unlike the stored id and handle above, so it may be
	// null while collider_id is still nonzero.
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "collider"), none, "get_collider");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collider_shape"), none, "get_collider_shape");
}

// Null until a server is constructed; after that only the constructor and destructor below change
// it in this code.
Physics2DServer *Physics2DServer::singleton = nullptr;

// The script form of the motion test. It unwraps the optional result object into a pointer to its
// inner record and leaves the work to the native overload, whose boolean it returns unchanged.
bool Physics2DServer::body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
		float p_margin, const Ref<Physics2DTestMotionResult> &p_result) {
	// A script may leave the result out, in which case null goes to the native overload. An
	// implementation of that overload must therefore accept null and still give its boolean
	// answer.
	MotionResult *result = p_result.is_valid() ? p_result->get_result_ptr() : nullptr;
	// The raw pointer and the seventh argument select the native overload; otherwise this would
	// call itself. The last argument is fixed at true, and scripts have no parameter for it.
	return body_test_motion(p_body, p_from, p_motion, p_infinite_inertia, p_margin, result, true);
}

void Physics2DServer::register_methods() {
	// These bindings use pointers to members of the base class. A call through a pointer to a
	// virtual member still reaches the override of the actual object, so one registration here
	// serves the servers derived from this class.
	ClassDB::bind_method("line_shape_create", &Physics2DServer::line_shape_create);
	ClassDB::bind_method("ray_shape_create", &Physics2DServer::ray_shape_create);
	ClassDB::bind_method("segment_shape_create", &Physics2DServer::segment_shape_create);
	ClassDB::bind_method("circle_shape_create", &Physics2DServer::circle_shape_create);
	ClassDB::bind_method("rectangle_shape_create", &Physics2DServer::rectangle_shape_create);
	ClassDB::bind_method("capsule_shape_create", &Physics2DServer::capsule_shape_create);
	ClassDB::bind_method("convex_polygon_shape_create", &Physics2DServer::convex_polygon_shape_create);
	ClassDB::bind_method("concave_polygon_shape_create", &Physics2DServer::concave_polygon_shape_create);
	ClassDB::bind_method("shape_set_data", &Physics2DServer::shape_set_data);
	ClassDB::bind_method("shape_get_type", &Physics2DServer::shape_get_type);
	ClassDB::bind_method("shape_get_data", &Physics2DServer::shape_get_data);
	ClassDB::bind_method("space_create", &Physics2DServer::space_create);
	ClassDB::bind_method("space_set_active", &Physics2DServer::space_set_active);
	ClassDB::bind_method("space_is_active", &Physics2DServer::space_is_active);
	ClassDB::bind_method("space_set_param", &Physics2DServer::space_set_param);
	ClassDB::bind_method("space_get_param", &Physics2DServer::space_get_param);
	ClassDB::bind_method("space_get_direct_state", &Physics2DServer::space_get_direct_state);
	ClassDB::bind_method("area_create", &Physics2DServer::area_create);
	ClassDB::bind_method("area_set_space", &Physics2DServer::area_set_space);
	ClassDB::bind_method("area_get_space", &Physics2DServer::area_get_space);
	ClassDB::bind_method("area_set_space_override_mode", &Physics2DServer::area_set_space_override_mode);
	ClassDB::bind_method("area_get_space_override_mode", &Physics2DServer::area_get_space_override_mode);
	// The two trailing values are defaults for the last parameters, an identity transform and
	// false, so a script may leave both out.
	ClassDB::bind_method("area_add_shape", &Physics2DServer::area_add_shape, Transform2D(), false);
	ClassDB::bind_method("area_set_shape", &Physics2DServer::area_set_shape);
	ClassDB::bind_method("area_set_shape_transform", &Physics2DServer::area_set_shape_transform);
	ClassDB::bind_method("area_set_shape_disabled", &Physics2DServer::area_set_shape_disabled);
	ClassDB::bind_method("area_get_shape_count", &Physics2DServer::area_get_shape_count);
	ClassDB::bind_method("area_get_shape", &Physics2DServer::area_get_shape);
	ClassDB::bind_method("area_get_shape_transform", &Physics2DServer::area_get_shape_transform);
	ClassDB::bind_method("area_remove_shape", &Physics2DServer::area_remove_shape);
	ClassDB::bind_method("area_clear_shapes", &Physics2DServer::area_clear_shapes);
	ClassDB::bind_method("area_set_collision_layer", &Physics2DServer::area_set_collision_layer);
	ClassDB::bind_method("area_set_collision_mask", &Physics2DServer::area_set_collision_mask);
	ClassDB::bind_method("area_set_param", &Physics2DServer::area_set_param);
	ClassDB::bind_method("area_set_transform", &Physics2DServer::area_set_transform);
	ClassDB::bind_method("area_get_param", &Physics2DServer::area_get_param);
	ClassDB::bind_method("area_get_transform", &Physics2DServer::area_get_transform);
	ClassDB::bind_method("area_attach_object_instance_id", &Physics2DServer::area_attach_object_instance_id);
	ClassDB::bind_method("area_get_object_instance_id", &Physics2DServer::area_get_object_instance_id);
	ClassDB::bind_method("area_attach_canvas_instance_id", &Physics2DServer::area_attach_canvas_instance_id);
	ClassDB::bind_method("area_get_canvas_instance_id", &Physics2DServer::area_get_canvas_instance_id);
	ClassDB::bind_method("area_set_monitor_callback", &Physics2DServer::area_set_monitor_callback);
	ClassDB::bind_method("area_set_area_monitor_callback", &Physics2DServer::area_set_area_monitor_callback);
	ClassDB::bind_method("area_set_monitorable", &Physics2DServer::area_set_monitorable);
	ClassDB::bind_method("body_create", &Physics2DServer::body_create);
	ClassDB::bind_method("body_set_space", &Physics2DServer::body_set_space);
	ClassDB::bind_method("body_get_space", &Physics2DServer::body_get_space);
	ClassDB::bind_method("body_set_mode", &Physics2DServer::body_set_mode);
	ClassDB::bind_method("body_get_mode", &Physics2DServer::body_get_mode);
	// Carries the same defaults as area_add_shape. They are written out separately, so a change to
	// one has to be repeated in the other to keep areas and bodies alike.
	ClassDB::bind_method("body_add_shape", &Physics2DServer::body_add_shape, Transform2D(), false);
	ClassDB::bind_method("body_set_shape", &Physics2DServer::body_set_shape);
	ClassDB::bind_method("body_set_shape_transform", &Physics2DServer::body_set_shape_transform);
	// The value set here is what queries hand back as the metadata of a hit on this shape.
	ClassDB::bind_method("body_set_shape_metadata", &Physics2DServer::body_set_shape_metadata);
	ClassDB::bind_method("body_get_shape_count", &Physics2DServer::body_get_shape_count);
	ClassDB::bind_method("body_get_shape", &Physics2DServer::body_get_shape);
	ClassDB::bind_method("body_get_shape_transform", &Physics2DServer::body_get_shape_transform);
	ClassDB::bind_method("body_get_shape_metadata", &Physics2DServer::body_get_shape_metadata);
	ClassDB::bind_method("body_remove_shape", &Physics2DServer::body_remove_shape);
	ClassDB::bind_method("body_clear_shapes", &Physics2DServer::body_clear_shapes);
	ClassDB::bind_method("body_set_shape_disabled", &Physics2DServer::body_set_shape_disabled);
	ClassDB::bind_method("body_set_shape_as_one_way_collision", &Physics2DServer::body_set_shape_as_one_way_collision);
	// The id attached here is how a hit on the body leads back to an engine object: it is the
	// collider_id in query and motion results. A body without one still collides, but its hits
	// name no object.
	ClassDB::bind_method("body_attach_object_instance_id", &Physics2DServer::body_attach_object_instance_id);
	ClassDB::bind_method("body_get_object_instance_id", &Physics2DServer::body_get_object_instance_id);
	// This is the id that intersect_point_on_canvas filters by, separate from the object id above.
	// A body attached to no canvas is left out of that query for a particular canvas.
	ClassDB::bind_method("body_attach_canvas_instance_id", &Physics2DServer::body_attach_canvas_instance_id);
	ClassDB::bind_method("body_get_canvas_instance_id", &Physics2DServer::body_get_canvas_instance_id);
	ClassDB::bind_method("body_set_continuous_collision_detection_mode", &Physics2DServer::body_set_continuous_collision_detection_mode);
	ClassDB::bind_method("body_get_continuous_collision_detection_mode", &Physics2DServer::body_get_continuous_collision_detection_mode);
	ClassDB::bind_method("body_set_collision_layer", &Physics2DServer::body_set_collision_layer);
	ClassDB::bind_method("body_get_collision_layer", &Physics2DServer::body_get_collision_layer);
	ClassDB::bind_method("body_set_collision_mask", &Physics2DServer::body_set_collision_mask);
	ClassDB::bind_method("body_get_collision_mask", &Physics2DServer::body_get_collision_mask);
	ClassDB::bind_method("body_set_param", &Physics2DServer::body_set_param);
	ClassDB::bind_method("body_get_param", &Physics2DServer::body_get_param);
	ClassDB::bind_method("body_set_state", &Physics2DServer::body_set_state);
	ClassDB::bind_method("body_get_state", &Physics2DServer::body_get_state);
	ClassDB::bind_method("body_apply_central_impulse", &Physics2DServer::body_apply_central_impulse);
	ClassDB::bind_method("body_apply_torque_impulse", &Physics2DServer::body_apply_torque_impulse);
	ClassDB::bind_method("body_apply_impulse", &Physics2DServer::body_apply_impulse);
	ClassDB::bind_method("body_add_central_force", &Physics2DServer::body_add_central_force);
	ClassDB::bind_method("body_add_force", &Physics2DServer::body_add_force);
	ClassDB::bind_method("body_add_torque", &Physics2DServer::body_add_torque);
	ClassDB::bind_method("body_set_axis_velocity", &Physics2DServer::body_set_axis_velocity);
	ClassDB::bind_method("body_add_collision_exception", &Physics2DServer::body_add_collision_exception);
	ClassDB::bind_method("body_remove_collision_exception", &Physics2DServer::body_remove_collision_exception);
	// This limit bounds what get_contact_count on the body's direct state can reach, so a script
	// that wants to read contacts has to raise it first.
	ClassDB::bind_method("body_set_max_contacts_reported", &Physics2DServer::body_set_max_contacts_reported);
	ClassDB::bind_method("body_get_max_contacts_reported", &Physics2DServer::body_get_max_contacts_reported);
	// With the standard integration omitted, gravity and damping reach the body only if something
	// applies them, such as a call to integrate_forces on its direct state.
	ClassDB::bind_method("body_set_omit_force_integration", &Physics2DServer::body_set_omit_force_integration);
	ClassDB::bind_method("body_is_omitting_force_integration", &Physics2DServer::body_is_omitting_force_integration);
	// The null default stands for the last argument, so a script can register a callback without
	// extra data.
	ClassDB::bind_method("body_set_force_integration_callback", &Physics2DServer::body_set_force_integration_callback, Variant());
	// body_test_motion has two overloads, so its bare address would be ambiguous; the cast picks
	// the script form. The defaults cover the margin, 0.08, and the result, a null Variant that
	// arrives as an invalid reference. The body, the start transform, the motion and the inertia
	// flag remain required.
	ClassDB::bind_method("body_test_motion", static_cast<bool (Physics2DServer::*)(RID, const Transform2D &, const Vector2 &, bool, float, const Ref<Physics2DTestMotionResult> &)>(&Physics2DServer::body_test_motion), 0.08, Variant());
	ClassDB::bind_method("body_get_direct_state", &Physics2DServer::body_get_direct_state);
	ClassDB::bind_method("joint_set_param", &Physics2DServer::joint_set_param);
	ClassDB::bind_method("joint_get_param", &Physics2DServer::joint_get_param);
	// The empty RID makes the last argument optional, so the joint can be created with that body
	// left out.
	ClassDB::bind_method("pin_joint_create", &Physics2DServer::pin_joint_create, RID());
	// Two defaults here, against one for the pin and spring joints: both trailing bodies may be
	// omitted.
	ClassDB::bind_method("groove_joint_create", &Physics2DServer::groove_joint_create, RID(), RID());
	ClassDB::bind_method("damped_spring_joint_create", &Physics2DServer::damped_spring_joint_create, RID());
	ClassDB::bind_method("damped_string_joint_set_param", &Physics2DServer::damped_string_joint_set_param);
	ClassDB::bind_method("damped_string_joint_get_param", &Physics2DServer::damped_string_joint_get_param);
	ClassDB::bind_method("joint_get_type", &Physics2DServer::joint_get_type);
	ClassDB::bind_method("free_rid", &Physics2DServer::free_rid);
	ClassDB::bind_method("set_active", &Physics2DServer::set_active);
	ClassDB::bind_method("set_collision_iterations", &Physics2DServer::set_collision_iterations);
	ClassDB::bind_method("get_process_info", &Physics2DServer::get_process_info);

	// Plain class constants, without enumeration names.
	const StringName server = static_string_name(get_class_static());
	// The values come from the enumerators, so reordering an enumeration changes the numbers
	// scripts receive. The text is matched by hand: a new enumerator needs its own line here, and
	// a renamed one keeps its old script name until the string is changed.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SPACE_PARAM_CONTACT_RECYCLE_RADIUS"), SPACE_PARAM_CONTACT_RECYCLE_RADIUS);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SPACE_PARAM_CONTACT_MAX_SEPARATION"), SPACE_PARAM_CONTACT_MAX_SEPARATION);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION"), SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD"), SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD"), SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SPACE_PARAM_BODY_TIME_TO_SLEEP"), SPACE_PARAM_BODY_TIME_TO_SLEEP);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS"), SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH"), SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH);
	// The SHAPE_ values are what a script compares the answer of shape_get_type with.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SHAPE_LINE"), SHAPE_LINE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SHAPE_RAY"), SHAPE_RAY);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SHAPE_SEGMENT"), SHAPE_SEGMENT);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SHAPE_CIRCLE"), SHAPE_CIRCLE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SHAPE_RECTANGLE"), SHAPE_RECTANGLE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SHAPE_CAPSULE"), SHAPE_CAPSULE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SHAPE_CONVEX_POLYGON"), SHAPE_CONVEX_POLYGON);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SHAPE_CONCAVE_POLYGON"), SHAPE_CONCAVE_POLYGON);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("SHAPE_CUSTOM"), SHAPE_CUSTOM);
	// The AREA_PARAM_ values are the keys for area_set_param and area_get_param. What type of
	// value belongs with a key depends on the key: the gravity vector is a vector, the gravity
	// strength a number.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_PARAM_GRAVITY"), AREA_PARAM_GRAVITY);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_PARAM_GRAVITY_VECTOR"), AREA_PARAM_GRAVITY_VECTOR);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_PARAM_GRAVITY_IS_POINT"), AREA_PARAM_GRAVITY_IS_POINT);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_PARAM_GRAVITY_DISTANCE_SCALE"), AREA_PARAM_GRAVITY_DISTANCE_SCALE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_PARAM_GRAVITY_POINT_ATTENUATION"), AREA_PARAM_GRAVITY_POINT_ATTENUATION);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_PARAM_LINEAR_DAMP"), AREA_PARAM_LINEAR_DAMP);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_PARAM_ANGULAR_DAMP"), AREA_PARAM_ANGULAR_DAMP);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_PARAM_PRIORITY"), AREA_PARAM_PRIORITY);
	// These belong to area_set_space_override_mode, not to area_set_param. The two names that join
	// COMBINE and REPLACE differ only in order and are distinct modes, so they must not be
	// swapped.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_SPACE_OVERRIDE_DISABLED"), AREA_SPACE_OVERRIDE_DISABLED);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_SPACE_OVERRIDE_COMBINE"), AREA_SPACE_OVERRIDE_COMBINE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_SPACE_OVERRIDE_COMBINE_REPLACE"), AREA_SPACE_OVERRIDE_COMBINE_REPLACE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_SPACE_OVERRIDE_REPLACE"), AREA_SPACE_OVERRIDE_REPLACE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_SPACE_OVERRIDE_REPLACE_COMBINE"), AREA_SPACE_OVERRIDE_REPLACE_COMBINE);
	// Modes for body_set_mode, which body_get_mode gives back.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_MODE_STATIC"), BODY_MODE_STATIC);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_MODE_KINEMATIC"), BODY_MODE_KINEMATIC);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_MODE_RIGID"), BODY_MODE_RIGID);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_MODE_CHARACTER"), BODY_MODE_CHARACTER);
	// Keys for body_set_param and body_get_param.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_PARAM_BOUNCE"), BODY_PARAM_BOUNCE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_PARAM_FRICTION"), BODY_PARAM_FRICTION);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_PARAM_MASS"), BODY_PARAM_MASS);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_PARAM_INERTIA"), BODY_PARAM_INERTIA);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_PARAM_GRAVITY_SCALE"), BODY_PARAM_GRAVITY_SCALE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_PARAM_LINEAR_DAMP"), BODY_PARAM_LINEAR_DAMP);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_PARAM_ANGULAR_DAMP"), BODY_PARAM_ANGULAR_DAMP);
	// Marks the end of the parameter list rather than a parameter, so it serves as a bound when
	// walking the keys and is not one to set.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_PARAM_MAX"), BODY_PARAM_MAX);
	// Keys for body_set_state and body_get_state. They cover the motion and sleep of a body, which
	// change as it is simulated, while the parameters above describe its lasting properties.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_STATE_TRANSFORM"), BODY_STATE_TRANSFORM);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_STATE_LINEAR_VELOCITY"), BODY_STATE_LINEAR_VELOCITY);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_STATE_ANGULAR_VELOCITY"), BODY_STATE_ANGULAR_VELOCITY);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_STATE_SLEEPING"), BODY_STATE_SLEEPING);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("BODY_STATE_CAN_SLEEP"), BODY_STATE_CAN_SLEEP);
	// The kinds of joint that joint_get_type tells apart.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("JOINT_PIN"), JOINT_PIN);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("JOINT_GROOVE"), JOINT_GROOVE);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("JOINT_DAMPED_SPRING"), JOINT_DAMPED_SPRING);
	// Keys for joint_set_param and joint_get_param, which apply to joints in general.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("JOINT_PARAM_BIAS"), JOINT_PARAM_BIAS);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("JOINT_PARAM_MAX_BIAS"), JOINT_PARAM_MAX_BIAS);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("JOINT_PARAM_MAX_FORCE"), JOINT_PARAM_MAX_FORCE);
	// These keys go with damped_string_joint_set_param and its getter. They must not be passed to
	// joint_set_param, whose keys are the JOINT_PARAM_ values above.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("DAMPED_STRING_REST_LENGTH"), DAMPED_STRING_REST_LENGTH);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("DAMPED_STRING_STIFFNESS"), DAMPED_STRING_STIFFNESS);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("DAMPED_STRING_DAMPING"), DAMPED_STRING_DAMPING);
	// Choices for body_set_continuous_collision_detection_mode.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("CCD_MODE_DISABLED"), CCD_MODE_DISABLED);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("CCD_MODE_CAST_RAY"), CCD_MODE_CAST_RAY);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("CCD_MODE_CAST_SHAPE"), CCD_MODE_CAST_SHAPE);
	// These are not settings but values a monitor callback receives, telling it whether an object
	// has entered or left the area.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_BODY_ADDED"), AREA_BODY_ADDED);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("AREA_BODY_REMOVED"), AREA_BODY_REMOVED);
	// Keys for get_process_info, each asking for one figure about the running simulation.
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("INFO_ACTIVE_OBJECTS"), INFO_ACTIVE_OBJECTS);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("INFO_COLLISION_PAIRS"), INFO_COLLISION_PAIRS);
	ClassDB::bind_integer_constant(server, StringName(), static_string_name("INFO_ISLAND_COUNT"), INFO_ISLAND_COUNT);
}

// The newest server takes the slot: a wrapper is built after the server it wraps and
// must be the one the engine calls.
Physics2DServer::Physics2DServer() {
	// Resources and nodes made on any thread connect to the server's signals.
	set_signals_shared();
	// The slot is taken without looking at what it held. The earlier server is neither deleted nor
	// remembered here, so a wrapper must keep its own pointer to the server it wraps. Building
	// server A and then wrapper B leaves B as the current one.
	singleton = this;
}

Physics2DServer::~Physics2DServer() {
	// A wrapped server dies while its wrapper still holds the slot.
	if (singleton == this) {
		// If A is wrapped by B and A dies first, the slot keeps B and is emptied when B dies. If B
		// dies first, the slot becomes null and does not fall back to A.
		singleton = nullptr;
	}
}

namespace {

// The one table behind the manager functions below, visible only in this file. It is built during
// static initialization, whose order between source files C++ does not fix, so servers should be
// registered from ordinary startup code and not from another file's static initializer.
ServerClassTable<Physics2DServer> physics_2d_servers(Physics2DServerManager::setting_property_name, __FILE__, "servers/physics_2d_server");

} // namespace

// Takes the means of making a server, not a server: no instance is built in this function, and the
// singleton slot stays as it was.
void Physics2DServerManager::register_server(const String &p_name, CreatePhysics2DServerCallback p_creat_callback) {
	physics_2d_servers.register_server(p_name, p_creat_callback);
}

// The priority is passed on for the table to weigh rival defaults; nothing is compared here.
void Physics2DServerManager::set_default_server(const String &p_name, int p_priority) {
	physics_2d_servers.set_default_server(p_name, p_priority);
}

int Physics2DServerManager::find_server_id(const String &p_name) {
	return physics_2d_servers.find_server_id(p_name);
}

// Together with get_server_name this lets a caller list the registered servers, walking the ids
// from 0 to the count minus 1.
int Physics2DServerManager::get_servers_count() {
	return physics_2d_servers.get_servers_count();
}

String Physics2DServerManager::get_server_name(int p_id) {
	return physics_2d_servers.get_server_name(p_id);
}

// Whatever server is made runs the Physics2DServer constructor, so a successful call also moves
// the singleton slot to the new instance.
Physics2DServer *Physics2DServerManager::new_default_server() {
	return physics_2d_servers.new_default_server();
}

// Affects the singleton slot in the same way as new_default_server. A server made while another is
// current displaces it from the slot without deleting it, so the caller must still hold a pointer
// to the old one.
Physics2DServer *Physics2DServerManager::new_server(const String &p_name) {
	return physics_2d_servers.new_server(p_name);
}

// Deals with the table alone. This function does not touch the singleton slot, which is emptied by
// the destructor of the current server.
void Physics2DServerManager::cleanup() {
	physics_2d_servers.cleanup();
}
