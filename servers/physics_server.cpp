/*
 * Publishes the 3D physics interface to scripts and holds the parts of it that depend on no
 * particular physics engine. Registration ties script names to native methods, constants and
 * properties. A script query enters through an underscore-named wrapper, which unpacks its
 * arguments or a parameter object, calls the virtual query that a server's space overrides, and
 * repacks the answer as a Dictionary or Array. The soft body operations here ignore their
 * arguments and answer with empty values. A PhysicsServer claims the static singleton slot when
 * constructed and gives it up when destroyed, while PhysicsServerManager forwards to one
 * file-local table of servers known by name.
 */
#include "servers/physics_server.h"

#include "core/class_db.h"
#include "core/project_settings.h"
#include "core/resource.h"
#include "servers/server_class_table.h"
#include "servers/server_lock.h"

// Points at the server that holds the slot, or null when there is none. The constructor fills it
// and the destructor empties it; nothing here deletes the server through it.
PhysicsServer *PhysicsServer::singleton = nullptr;

// Every script-visible operation and constant of the interface, in the order scripts list
// them: the constants come in groups after the methods they belong with, with no
// enumeration name. Operations left out here (margins, solver bias, contact debugging,
// applied forces, user flags, exception listing, motion tests, the simple hinge, soft
// bodies and the frame loop's own calls) are reachable from native code only.
void PhysicsServer::register_methods() {
	// The class name is built once and used for every constant bound below; the method bindings
	// need no such argument because the member pointer already carries the class.
	const StringName server = static_string_name(get_class_static());
	// Holds the class name by reference, which works because the lambda is called only inside this
	// function. The empty second argument sits where an enumeration name would go. Enumerators
	// reach p_value by implicit conversion, so one from a scoped enum would need a cast at the
	// call.
	auto bind_constant = [&server](const char *p_name, int32_t p_value) {
		ClassDB::bind_integer_constant(server, StringName(), static_string_name(p_name), p_value);
	};
	// The string is what scripts call and the pointer is what runs; the compiler does not compare
	// the two. Renaming a native method must leave its string alone, or scripts that use the old
	// name stop finding it.
	ClassDB::bind_method("shape_create", &PhysicsServer::shape_create);
	ClassDB::bind_method("shape_set_data", &PhysicsServer::shape_set_data);
	ClassDB::bind_method("shape_get_type", &PhysicsServer::shape_get_type);
	ClassDB::bind_method("shape_get_data", &PhysicsServer::shape_get_data);
	ClassDB::bind_method("space_create", &PhysicsServer::space_create);
	ClassDB::bind_method("space_set_active", &PhysicsServer::space_set_active);
	ClassDB::bind_method("space_is_active", &PhysicsServer::space_is_active);
	ClassDB::bind_method("space_set_param", &PhysicsServer::space_set_param);
	ClassDB::bind_method("space_get_param", &PhysicsServer::space_get_param);
	ClassDB::bind_method("space_get_direct_state", &PhysicsServer::space_get_direct_state);
	ClassDB::bind_method("area_create", &PhysicsServer::area_create);
	ClassDB::bind_method("area_set_space", &PhysicsServer::area_set_space);
	ClassDB::bind_method("area_get_space", &PhysicsServer::area_get_space);
	ClassDB::bind_method("area_set_space_override_mode", &PhysicsServer::area_set_space_override_mode);
	ClassDB::bind_method("area_get_space_override_mode", &PhysicsServer::area_get_space_override_mode);
	// Values after the method pointer are defaults for the last parameters, in order. Scripts may
	// therefore leave out the flag alone, or both the transform and the flag, and get a
	// default-constructed Transform and false.
	ClassDB::bind_method("area_add_shape", &PhysicsServer::area_add_shape, Transform(), false);
	ClassDB::bind_method("area_set_shape", &PhysicsServer::area_set_shape);
	ClassDB::bind_method("area_set_shape_transform", &PhysicsServer::area_set_shape_transform);
	ClassDB::bind_method("area_set_shape_disabled", &PhysicsServer::area_set_shape_disabled);
	ClassDB::bind_method("area_get_shape_count", &PhysicsServer::area_get_shape_count);
	ClassDB::bind_method("area_get_shape", &PhysicsServer::area_get_shape);
	ClassDB::bind_method("area_get_shape_transform", &PhysicsServer::area_get_shape_transform);
	ClassDB::bind_method("area_remove_shape", &PhysicsServer::area_remove_shape);
	ClassDB::bind_method("area_clear_shapes", &PhysicsServer::area_clear_shapes);
	ClassDB::bind_method("area_set_collision_layer", &PhysicsServer::area_set_collision_layer);
	ClassDB::bind_method("area_set_collision_mask", &PhysicsServer::area_set_collision_mask);
	ClassDB::bind_method("area_set_param", &PhysicsServer::area_set_param);
	ClassDB::bind_method("area_set_transform", &PhysicsServer::area_set_transform);
	ClassDB::bind_method("area_get_param", &PhysicsServer::area_get_param);
	ClassDB::bind_method("area_get_transform", &PhysicsServer::area_get_transform);
	ClassDB::bind_method("area_attach_object_instance_id", &PhysicsServer::area_attach_object_instance_id);
	ClassDB::bind_method("area_get_object_instance_id", &PhysicsServer::area_get_object_instance_id);
	ClassDB::bind_method("area_set_monitor_callback", &PhysicsServer::area_set_monitor_callback);
	ClassDB::bind_method("area_set_area_monitor_callback", &PhysicsServer::area_set_area_monitor_callback);
	ClassDB::bind_method("area_set_monitorable", &PhysicsServer::area_set_monitorable);
	ClassDB::bind_method("area_set_ray_pickable", &PhysicsServer::area_set_ray_pickable);
	ClassDB::bind_method("area_is_ray_pickable", &PhysicsServer::area_is_ray_pickable);
	// The mode is cast so that the default is stored as a plain integer and not as an enum value.
	// A script call without arguments asks for a rigid body and passes false for the flag.
	ClassDB::bind_method("body_create", &PhysicsServer::body_create, int(BODY_MODE_RIGID), false);
	ClassDB::bind_method("body_set_space", &PhysicsServer::body_set_space);
	ClassDB::bind_method("body_get_space", &PhysicsServer::body_get_space);
	ClassDB::bind_method("body_set_mode", &PhysicsServer::body_set_mode);
	ClassDB::bind_method("body_get_mode", &PhysicsServer::body_get_mode);
	ClassDB::bind_method("body_set_collision_layer", &PhysicsServer::body_set_collision_layer);
	ClassDB::bind_method("body_get_collision_layer", &PhysicsServer::body_get_collision_layer);
	ClassDB::bind_method("body_set_collision_mask", &PhysicsServer::body_set_collision_mask);
	ClassDB::bind_method("body_get_collision_mask", &PhysicsServer::body_get_collision_mask);
	ClassDB::bind_method("body_add_shape", &PhysicsServer::body_add_shape, Transform(), false);
	ClassDB::bind_method("body_set_shape", &PhysicsServer::body_set_shape);
	ClassDB::bind_method("body_set_shape_transform", &PhysicsServer::body_set_shape_transform);
	ClassDB::bind_method("body_set_shape_disabled", &PhysicsServer::body_set_shape_disabled);
	ClassDB::bind_method("body_get_shape_count", &PhysicsServer::body_get_shape_count);
	ClassDB::bind_method("body_get_shape", &PhysicsServer::body_get_shape);
	ClassDB::bind_method("body_get_shape_transform", &PhysicsServer::body_get_shape_transform);
	ClassDB::bind_method("body_remove_shape", &PhysicsServer::body_remove_shape);
	ClassDB::bind_method("body_clear_shapes", &PhysicsServer::body_clear_shapes);
	ClassDB::bind_method("body_attach_object_instance_id", &PhysicsServer::body_attach_object_instance_id);
	ClassDB::bind_method("body_get_object_instance_id", &PhysicsServer::body_get_object_instance_id);
	ClassDB::bind_method("body_set_enable_continuous_collision_detection", &PhysicsServer::body_set_enable_continuous_collision_detection);
	ClassDB::bind_method("body_is_continuous_collision_detection_enabled", &PhysicsServer::body_is_continuous_collision_detection_enabled);
	ClassDB::bind_method("body_set_param", &PhysicsServer::body_set_param);
	ClassDB::bind_method("body_get_param", &PhysicsServer::body_get_param);
	ClassDB::bind_method("body_set_kinematic_safe_margin", &PhysicsServer::body_set_kinematic_safe_margin);
	ClassDB::bind_method("body_get_kinematic_safe_margin", &PhysicsServer::body_get_kinematic_safe_margin);
	ClassDB::bind_method("body_set_state", &PhysicsServer::body_set_state);
	ClassDB::bind_method("body_get_state", &PhysicsServer::body_get_state);
	ClassDB::bind_method("body_add_central_force", &PhysicsServer::body_add_central_force);
	ClassDB::bind_method("body_add_force", &PhysicsServer::body_add_force);
	ClassDB::bind_method("body_add_torque", &PhysicsServer::body_add_torque);
	ClassDB::bind_method("body_apply_central_impulse", &PhysicsServer::body_apply_central_impulse);
	ClassDB::bind_method("body_apply_impulse", &PhysicsServer::body_apply_impulse);
	ClassDB::bind_method("body_apply_torque_impulse", &PhysicsServer::body_apply_torque_impulse);
	ClassDB::bind_method("body_set_axis_velocity", &PhysicsServer::body_set_axis_velocity);
	ClassDB::bind_method("body_set_axis_lock", &PhysicsServer::body_set_axis_lock);
	ClassDB::bind_method("body_is_axis_locked", &PhysicsServer::body_is_axis_locked);
	ClassDB::bind_method("body_add_collision_exception", &PhysicsServer::body_add_collision_exception);
	ClassDB::bind_method("body_remove_collision_exception", &PhysicsServer::body_remove_collision_exception);
	ClassDB::bind_method("body_set_max_contacts_reported", &PhysicsServer::body_set_max_contacts_reported);
	ClassDB::bind_method("body_get_max_contacts_reported", &PhysicsServer::body_get_max_contacts_reported);
	ClassDB::bind_method("body_set_omit_force_integration", &PhysicsServer::body_set_omit_force_integration);
	ClassDB::bind_method("body_is_omitting_force_integration", &PhysicsServer::body_is_omitting_force_integration);
	// The last argument may be left out, in which case the server receives a nil Variant in its
	// place.
	ClassDB::bind_method("body_set_force_integration_callback", &PhysicsServer::body_set_force_integration_callback, Variant());
	ClassDB::bind_method("body_set_ray_pickable", &PhysicsServer::body_set_ray_pickable);
	ClassDB::bind_method("body_is_ray_pickable", &PhysicsServer::body_is_ray_pickable);
	ClassDB::bind_method("body_get_direct_state", &PhysicsServer::body_get_direct_state);
	bind_constant("JOINT_PIN", JOINT_PIN);
	bind_constant("JOINT_HINGE", JOINT_HINGE);
	bind_constant("JOINT_SLIDER", JOINT_SLIDER);
	bind_constant("JOINT_CONE_TWIST", JOINT_CONE_TWIST);
	bind_constant("JOINT_6DOF", JOINT_6DOF);
	ClassDB::bind_method("joint_create_pin", &PhysicsServer::joint_create_pin);
	ClassDB::bind_method("pin_joint_set_param", &PhysicsServer::pin_joint_set_param);
	ClassDB::bind_method("pin_joint_get_param", &PhysicsServer::pin_joint_get_param);
	ClassDB::bind_method("pin_joint_set_local_a", &PhysicsServer::pin_joint_set_local_a);
	ClassDB::bind_method("pin_joint_get_local_a", &PhysicsServer::pin_joint_get_local_a);
	ClassDB::bind_method("pin_joint_set_local_b", &PhysicsServer::pin_joint_set_local_b);
	ClassDB::bind_method("pin_joint_get_local_b", &PhysicsServer::pin_joint_get_local_b);
	bind_constant("PIN_JOINT_BIAS", PIN_JOINT_BIAS);
	bind_constant("PIN_JOINT_DAMPING", PIN_JOINT_DAMPING);
	bind_constant("PIN_JOINT_IMPULSE_CLAMP", PIN_JOINT_IMPULSE_CLAMP);
	bind_constant("HINGE_JOINT_BIAS", HINGE_JOINT_BIAS);
	bind_constant("HINGE_JOINT_LIMIT_UPPER", HINGE_JOINT_LIMIT_UPPER);
	bind_constant("HINGE_JOINT_LIMIT_LOWER", HINGE_JOINT_LIMIT_LOWER);
	bind_constant("HINGE_JOINT_LIMIT_BIAS", HINGE_JOINT_LIMIT_BIAS);
	bind_constant("HINGE_JOINT_LIMIT_SOFTNESS", HINGE_JOINT_LIMIT_SOFTNESS);
	bind_constant("HINGE_JOINT_LIMIT_RELAXATION", HINGE_JOINT_LIMIT_RELAXATION);
	bind_constant("HINGE_JOINT_MOTOR_TARGET_VELOCITY", HINGE_JOINT_MOTOR_TARGET_VELOCITY);
	bind_constant("HINGE_JOINT_MOTOR_MAX_IMPULSE", HINGE_JOINT_MOTOR_MAX_IMPULSE);
	bind_constant("HINGE_JOINT_FLAG_USE_LIMIT", HINGE_JOINT_FLAG_USE_LIMIT);
	bind_constant("HINGE_JOINT_FLAG_ENABLE_MOTOR", HINGE_JOINT_FLAG_ENABLE_MOTOR);
	ClassDB::bind_method("joint_create_hinge", &PhysicsServer::joint_create_hinge);
	ClassDB::bind_method("hinge_joint_set_param", &PhysicsServer::hinge_joint_set_param);
	ClassDB::bind_method("hinge_joint_get_param", &PhysicsServer::hinge_joint_get_param);
	ClassDB::bind_method("hinge_joint_set_flag", &PhysicsServer::hinge_joint_set_flag);
	ClassDB::bind_method("hinge_joint_get_flag", &PhysicsServer::hinge_joint_get_flag);
	ClassDB::bind_method("joint_create_slider", &PhysicsServer::joint_create_slider);
	ClassDB::bind_method("slider_joint_set_param", &PhysicsServer::slider_joint_set_param);
	ClassDB::bind_method("slider_joint_get_param", &PhysicsServer::slider_joint_get_param);
	bind_constant("SLIDER_JOINT_LINEAR_LIMIT_UPPER", SLIDER_JOINT_LINEAR_LIMIT_UPPER);
	bind_constant("SLIDER_JOINT_LINEAR_LIMIT_LOWER", SLIDER_JOINT_LINEAR_LIMIT_LOWER);
	bind_constant("SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS", SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS);
	bind_constant("SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION", SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION);
	bind_constant("SLIDER_JOINT_LINEAR_LIMIT_DAMPING", SLIDER_JOINT_LINEAR_LIMIT_DAMPING);
	bind_constant("SLIDER_JOINT_LINEAR_MOTION_SOFTNESS", SLIDER_JOINT_LINEAR_MOTION_SOFTNESS);
	bind_constant("SLIDER_JOINT_LINEAR_MOTION_RESTITUTION", SLIDER_JOINT_LINEAR_MOTION_RESTITUTION);
	bind_constant("SLIDER_JOINT_LINEAR_MOTION_DAMPING", SLIDER_JOINT_LINEAR_MOTION_DAMPING);
	bind_constant("SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS", SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS);
	bind_constant("SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION", SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION);
	bind_constant("SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING", SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING);
	bind_constant("SLIDER_JOINT_ANGULAR_LIMIT_UPPER", SLIDER_JOINT_ANGULAR_LIMIT_UPPER);
	bind_constant("SLIDER_JOINT_ANGULAR_LIMIT_LOWER", SLIDER_JOINT_ANGULAR_LIMIT_LOWER);
	bind_constant("SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS", SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS);
	bind_constant("SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION", SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION);
	bind_constant("SLIDER_JOINT_ANGULAR_LIMIT_DAMPING", SLIDER_JOINT_ANGULAR_LIMIT_DAMPING);
	bind_constant("SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS", SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS);
	bind_constant("SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION", SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION);
	bind_constant("SLIDER_JOINT_ANGULAR_MOTION_DAMPING", SLIDER_JOINT_ANGULAR_MOTION_DAMPING);
	bind_constant("SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS", SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS);
	bind_constant("SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION", SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION);
	bind_constant("SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING", SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING);
	// Among the joint parameter groups bound here, the slider's is the one that also publishes its
	// MAX enumerator. Scripts can name it like the others, so dropping it would break them.
	bind_constant("SLIDER_JOINT_MAX", SLIDER_JOINT_MAX);
	ClassDB::bind_method("joint_create_cone_twist", &PhysicsServer::joint_create_cone_twist);
	ClassDB::bind_method("cone_twist_joint_set_param", &PhysicsServer::cone_twist_joint_set_param);
	ClassDB::bind_method("cone_twist_joint_get_param", &PhysicsServer::cone_twist_joint_get_param);
	bind_constant("CONE_TWIST_JOINT_SWING_SPAN", CONE_TWIST_JOINT_SWING_SPAN);
	bind_constant("CONE_TWIST_JOINT_TWIST_SPAN", CONE_TWIST_JOINT_TWIST_SPAN);
	bind_constant("CONE_TWIST_JOINT_BIAS", CONE_TWIST_JOINT_BIAS);
	bind_constant("CONE_TWIST_JOINT_SOFTNESS", CONE_TWIST_JOINT_SOFTNESS);
	bind_constant("CONE_TWIST_JOINT_RELAXATION", CONE_TWIST_JOINT_RELAXATION);
	bind_constant("G6DOF_JOINT_LINEAR_LOWER_LIMIT", G6DOF_JOINT_LINEAR_LOWER_LIMIT);
	bind_constant("G6DOF_JOINT_LINEAR_UPPER_LIMIT", G6DOF_JOINT_LINEAR_UPPER_LIMIT);
	bind_constant("G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS", G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS);
	bind_constant("G6DOF_JOINT_LINEAR_RESTITUTION", G6DOF_JOINT_LINEAR_RESTITUTION);
	bind_constant("G6DOF_JOINT_LINEAR_DAMPING", G6DOF_JOINT_LINEAR_DAMPING);
	bind_constant("G6DOF_JOINT_LINEAR_MOTOR_TARGET_VELOCITY", G6DOF_JOINT_LINEAR_MOTOR_TARGET_VELOCITY);
	bind_constant("G6DOF_JOINT_LINEAR_MOTOR_FORCE_LIMIT", G6DOF_JOINT_LINEAR_MOTOR_FORCE_LIMIT);
	bind_constant("G6DOF_JOINT_ANGULAR_LOWER_LIMIT", G6DOF_JOINT_ANGULAR_LOWER_LIMIT);
	bind_constant("G6DOF_JOINT_ANGULAR_UPPER_LIMIT", G6DOF_JOINT_ANGULAR_UPPER_LIMIT);
	bind_constant("G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS", G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS);
	bind_constant("G6DOF_JOINT_ANGULAR_DAMPING", G6DOF_JOINT_ANGULAR_DAMPING);
	bind_constant("G6DOF_JOINT_ANGULAR_RESTITUTION", G6DOF_JOINT_ANGULAR_RESTITUTION);
	bind_constant("G6DOF_JOINT_ANGULAR_FORCE_LIMIT", G6DOF_JOINT_ANGULAR_FORCE_LIMIT);
	bind_constant("G6DOF_JOINT_ANGULAR_ERP", G6DOF_JOINT_ANGULAR_ERP);
	bind_constant("G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY", G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY);
	bind_constant("G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT", G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT);
	bind_constant("G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT", G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT);
	bind_constant("G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT", G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT);
	bind_constant("G6DOF_JOINT_FLAG_ENABLE_MOTOR", G6DOF_JOINT_FLAG_ENABLE_MOTOR);
	bind_constant("G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR", G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR);
	ClassDB::bind_method("joint_get_type", &PhysicsServer::joint_get_type);
	ClassDB::bind_method("joint_set_solver_priority", &PhysicsServer::joint_set_solver_priority);
	ClassDB::bind_method("joint_get_solver_priority", &PhysicsServer::joint_get_solver_priority);
	ClassDB::bind_method("joint_create_generic_6dof", &PhysicsServer::joint_create_generic_6dof);
	ClassDB::bind_method("generic_6dof_joint_set_param", &PhysicsServer::generic_6dof_joint_set_param);
	ClassDB::bind_method("generic_6dof_joint_get_param", &PhysicsServer::generic_6dof_joint_get_param);
	ClassDB::bind_method("generic_6dof_joint_set_flag", &PhysicsServer::generic_6dof_joint_set_flag);
	ClassDB::bind_method("generic_6dof_joint_get_flag", &PhysicsServer::generic_6dof_joint_get_flag);
	// The create calls above have no matching free of their own among the bound names; this is the
	// one call that releases a handle.
	ClassDB::bind_method("free_rid", &PhysicsServer::free_rid);
	ClassDB::bind_method("set_active", &PhysicsServer::set_active);
	ClassDB::bind_method("get_process_info", &PhysicsServer::get_process_info);
	// No methods follow from here on: the remaining constants serve operations bound much earlier,
	// such as those on areas, bodies and spaces. Because position decides the order scripts see, a
	// new constant belongs inside its own group and not at the end.
	bind_constant("SHAPE_PLANE", SHAPE_PLANE);
	bind_constant("SHAPE_RAY", SHAPE_RAY);
	bind_constant("SHAPE_SPHERE", SHAPE_SPHERE);
	bind_constant("SHAPE_BOX", SHAPE_BOX);
	bind_constant("SHAPE_CAPSULE", SHAPE_CAPSULE);
	bind_constant("SHAPE_CYLINDER", SHAPE_CYLINDER);
	bind_constant("SHAPE_CONVEX_POLYGON", SHAPE_CONVEX_POLYGON);
	bind_constant("SHAPE_CONCAVE_POLYGON", SHAPE_CONCAVE_POLYGON);
	bind_constant("SHAPE_HEIGHTMAP", SHAPE_HEIGHTMAP);
	bind_constant("SHAPE_CUSTOM", SHAPE_CUSTOM);
	bind_constant("AREA_PARAM_GRAVITY", AREA_PARAM_GRAVITY);
	bind_constant("AREA_PARAM_GRAVITY_VECTOR", AREA_PARAM_GRAVITY_VECTOR);
	bind_constant("AREA_PARAM_GRAVITY_IS_POINT", AREA_PARAM_GRAVITY_IS_POINT);
	bind_constant("AREA_PARAM_GRAVITY_DISTANCE_SCALE", AREA_PARAM_GRAVITY_DISTANCE_SCALE);
	bind_constant("AREA_PARAM_GRAVITY_POINT_ATTENUATION", AREA_PARAM_GRAVITY_POINT_ATTENUATION);
	bind_constant("AREA_PARAM_LINEAR_DAMP", AREA_PARAM_LINEAR_DAMP);
	bind_constant("AREA_PARAM_ANGULAR_DAMP", AREA_PARAM_ANGULAR_DAMP);
	bind_constant("AREA_PARAM_PRIORITY", AREA_PARAM_PRIORITY);
	bind_constant("AREA_SPACE_OVERRIDE_DISABLED", AREA_SPACE_OVERRIDE_DISABLED);
	bind_constant("AREA_SPACE_OVERRIDE_COMBINE", AREA_SPACE_OVERRIDE_COMBINE);
	bind_constant("AREA_SPACE_OVERRIDE_COMBINE_REPLACE", AREA_SPACE_OVERRIDE_COMBINE_REPLACE);
	bind_constant("AREA_SPACE_OVERRIDE_REPLACE", AREA_SPACE_OVERRIDE_REPLACE);
	bind_constant("AREA_SPACE_OVERRIDE_REPLACE_COMBINE", AREA_SPACE_OVERRIDE_REPLACE_COMBINE);
	bind_constant("BODY_MODE_STATIC", BODY_MODE_STATIC);
	bind_constant("BODY_MODE_KINEMATIC", BODY_MODE_KINEMATIC);
	bind_constant("BODY_MODE_RIGID", BODY_MODE_RIGID);
	bind_constant("BODY_MODE_CHARACTER", BODY_MODE_CHARACTER);
	bind_constant("BODY_PARAM_BOUNCE", BODY_PARAM_BOUNCE);
	bind_constant("BODY_PARAM_FRICTION", BODY_PARAM_FRICTION);
	bind_constant("BODY_PARAM_MASS", BODY_PARAM_MASS);
	bind_constant("BODY_PARAM_GRAVITY_SCALE", BODY_PARAM_GRAVITY_SCALE);
	bind_constant("BODY_PARAM_LINEAR_DAMP", BODY_PARAM_LINEAR_DAMP);
	bind_constant("BODY_PARAM_ANGULAR_DAMP", BODY_PARAM_ANGULAR_DAMP);
	bind_constant("BODY_PARAM_MAX", BODY_PARAM_MAX);
	bind_constant("BODY_STATE_TRANSFORM", BODY_STATE_TRANSFORM);
	bind_constant("BODY_STATE_LINEAR_VELOCITY", BODY_STATE_LINEAR_VELOCITY);
	bind_constant("BODY_STATE_ANGULAR_VELOCITY", BODY_STATE_ANGULAR_VELOCITY);
	bind_constant("BODY_STATE_SLEEPING", BODY_STATE_SLEEPING);
	bind_constant("BODY_STATE_CAN_SLEEP", BODY_STATE_CAN_SLEEP);
	bind_constant("AREA_BODY_ADDED", AREA_BODY_ADDED);
	bind_constant("AREA_BODY_REMOVED", AREA_BODY_REMOVED);
	bind_constant("INFO_ACTIVE_OBJECTS", INFO_ACTIVE_OBJECTS);
	bind_constant("INFO_COLLISION_PAIRS", INFO_COLLISION_PAIRS);
	bind_constant("INFO_ISLAND_COUNT", INFO_ISLAND_COUNT);
	bind_constant("SPACE_PARAM_CONTACT_RECYCLE_RADIUS", SPACE_PARAM_CONTACT_RECYCLE_RADIUS);
	bind_constant("SPACE_PARAM_CONTACT_MAX_SEPARATION", SPACE_PARAM_CONTACT_MAX_SEPARATION);
	bind_constant("SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION", SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);
	bind_constant("SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD", SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD);
	bind_constant("SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD", SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD);
	bind_constant("SPACE_PARAM_BODY_TIME_TO_SLEEP", SPACE_PARAM_BODY_TIME_TO_SLEEP);
	bind_constant("SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO", SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO);
	bind_constant("SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS", SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS);
	bind_constant("SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH", SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH);
	bind_constant("BODY_AXIS_LINEAR_X", BODY_AXIS_LINEAR_X);
	bind_constant("BODY_AXIS_LINEAR_Y", BODY_AXIS_LINEAR_Y);
	bind_constant("BODY_AXIS_LINEAR_Z", BODY_AXIS_LINEAR_Z);
	bind_constant("BODY_AXIS_ANGULAR_X", BODY_AXIS_ANGULAR_X);
	bind_constant("BODY_AXIS_ANGULAR_Y", BODY_AXIS_ANGULAR_Y);
	bind_constant("BODY_AXIS_ANGULAR_Z", BODY_AXIS_ANGULAR_Z);
}

// Binds the methods first and then builds properties on top of them. A property refers to its
// accessors by name, not by pointer, so each accessor string below has to match a name bound
// above, and a typing mistake there still compiles.
void PhysicsDirectBodyState::register_methods() {
	ClassDB::bind_method("get_total_gravity", &PhysicsDirectBodyState::get_total_gravity);
	ClassDB::bind_method("get_total_linear_damp", &PhysicsDirectBodyState::get_total_linear_damp);
	ClassDB::bind_method("get_total_angular_damp", &PhysicsDirectBodyState::get_total_angular_damp);
	ClassDB::bind_method("get_center_of_mass", &PhysicsDirectBodyState::get_center_of_mass);
	ClassDB::bind_method("get_principal_inertia_axes", &PhysicsDirectBodyState::get_principal_inertia_axes);
	ClassDB::bind_method("get_inverse_mass", &PhysicsDirectBodyState::get_inverse_mass);
	ClassDB::bind_method("get_inverse_inertia", &PhysicsDirectBodyState::get_inverse_inertia);
	ClassDB::bind_method("set_linear_velocity", &PhysicsDirectBodyState::set_linear_velocity);
	ClassDB::bind_method("get_linear_velocity", &PhysicsDirectBodyState::get_linear_velocity);
	ClassDB::bind_method("set_angular_velocity", &PhysicsDirectBodyState::set_angular_velocity);
	ClassDB::bind_method("get_angular_velocity", &PhysicsDirectBodyState::get_angular_velocity);
	ClassDB::bind_method("set_transform", &PhysicsDirectBodyState::set_transform);
	ClassDB::bind_method("get_transform", &PhysicsDirectBodyState::get_transform);
	ClassDB::bind_method("add_central_force", &PhysicsDirectBodyState::add_central_force);
	ClassDB::bind_method("add_force", &PhysicsDirectBodyState::add_force);
	ClassDB::bind_method("add_torque", &PhysicsDirectBodyState::add_torque);
	ClassDB::bind_method("apply_central_impulse", &PhysicsDirectBodyState::apply_central_impulse);
	ClassDB::bind_method("apply_impulse", &PhysicsDirectBodyState::apply_impulse);
	ClassDB::bind_method("apply_torque_impulse", &PhysicsDirectBodyState::apply_torque_impulse);
	ClassDB::bind_method("set_sleep_state", &PhysicsDirectBodyState::set_sleep_state);
	ClassDB::bind_method("is_sleeping", &PhysicsDirectBodyState::is_sleeping);
	ClassDB::bind_method("get_contact_count", &PhysicsDirectBodyState::get_contact_count);
	ClassDB::bind_method("get_contact_local_position", &PhysicsDirectBodyState::get_contact_local_position);
	ClassDB::bind_method("get_contact_local_normal", &PhysicsDirectBodyState::get_contact_local_normal);
	ClassDB::bind_method("get_contact_impulse", &PhysicsDirectBodyState::get_contact_impulse);
	ClassDB::bind_method("get_contact_local_shape", &PhysicsDirectBodyState::get_contact_local_shape);
	ClassDB::bind_method("get_contact_collider", &PhysicsDirectBodyState::get_contact_collider);
	ClassDB::bind_method("get_contact_collider_position", &PhysicsDirectBodyState::get_contact_collider_position);
	ClassDB::bind_method("get_contact_collider_id", &PhysicsDirectBodyState::get_contact_collider_id);
	ClassDB::bind_method("get_contact_collider_object", &PhysicsDirectBodyState::get_contact_collider_object);
	ClassDB::bind_method("get_contact_collider_shape", &PhysicsDirectBodyState::get_contact_collider_shape);
	ClassDB::bind_method("get_contact_collider_velocity_at_position", &PhysicsDirectBodyState::get_contact_collider_velocity_at_position);
	ClassDB::bind_method("get_step", &PhysicsDirectBodyState::get_step);
	ClassDB::bind_method("integrate_forces", &PhysicsDirectBodyState::integrate_forces);
	ClassDB::bind_method("get_space_state", &PhysicsDirectBodyState::get_space_state);
	const StringName cls = get_class_static();
	// The empty name in the setter's place makes a property read-only. That holds for the eight
	// properties from here to principal_inertia_axes, which report what the server worked out for
	// the body.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "step"), StringName(), StringName("get_step"));
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inverse_mass"), StringName(), StringName("get_inverse_mass"));
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_angular_damp"), StringName(), StringName("get_total_angular_damp"));
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_linear_damp"), StringName(), StringName("get_total_linear_damp"));
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "inverse_inertia"), StringName(), StringName("get_inverse_inertia"));
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "total_gravity"), StringName(), StringName("get_total_gravity"));
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "center_of_mass"), StringName(), StringName("get_center_of_mass"));
	ClassDB::add_property(cls, PropertyInfo(Variant::BASIS, "principal_inertia_axes"), StringName(), StringName("get_principal_inertia_axes"));
	// From here on the properties have both accessors, so assigning one in a script calls the body
	// state's setter just as a direct method call would.
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "angular_velocity"), StringName("set_angular_velocity"), StringName("get_angular_velocity"));
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "linear_velocity"), StringName("set_linear_velocity"), StringName("get_linear_velocity"));
	// This property's name differs from both of its accessors: reading it calls is_sleeping and
	// writing it calls set_sleep_state.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), StringName("set_sleep_state"), StringName("is_sleeping"));
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "transform"), StringName("set_transform"), StringName("get_transform"));
}

// ---- Script queries ----

// The reports of the script forms name this file, where their callers look for them.
static const char *const SCRIPT_QUERY_FILE = "servers/physics_server";

// Takes the handle out of the resource once and drops the resource itself. If the resource later
// answers with a different handle, the query keeps the old one until set_shape is called again.
void PhysicsShapeQueryParameters::set_shape(const Ref<Resource> &p_shape) {
	// A null resource is reported and the function returns, leaving the previously set handle in
	// place. To empty the handle on purpose, use set_shape_rid with an empty RID, which has no
	// such check.
	ERR_FAIL_COND_AT(SCRIPT_QUERY_FILE, __LINE__, p_shape.is_null());
	shape_rid = p_shape->get_rid();
}

// Replaces the whole exclusion list instead of adding to it. Passing the handles B, A, B leaves
// two entries, A and B if A orders first; passing an empty list removes the exclusions.
void PhysicsShapeQueryParameters::set_exclude(const Vector<RID> &p_exclude) {
	// Without this, handles from an earlier call would stay excluded when the same query object is
	// reused.
	exclude.clear();
	for (int i = 0; i < p_exclude.size(); i++) {
		exclude.insert(p_exclude[i]);
	}
}

// Builds a new Array on every call, so a script that changes the returned list must pass it back
// through set_exclude for the change to count. The query wrappers read get_exclude_set instead and
// avoid this copy.
Array PhysicsShapeQueryParameters::get_exclude() const {
	Array ret;
	// An empty set has no front element, so the loop body does not run and the result is an empty
	// Array.
	for (const Set<RID>::Element *E = exclude.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

// Makes the record usable from scripts both through methods and as properties. get_exclude_set and
// get_collision_mask_bits are left unbound: they serve the native wrappers below, which want the
// set itself and the unsigned mask.
void PhysicsShapeQueryParameters::register_methods() {
	ClassDB::bind_method("set_shape", &PhysicsShapeQueryParameters::set_shape);
	ClassDB::bind_method("set_shape_rid", &PhysicsShapeQueryParameters::set_shape_rid);
	ClassDB::bind_method("get_shape_rid", &PhysicsShapeQueryParameters::get_shape_rid);
	ClassDB::bind_method("set_transform", &PhysicsShapeQueryParameters::set_transform);
	ClassDB::bind_method("get_transform", &PhysicsShapeQueryParameters::get_transform);
	ClassDB::bind_method("set_margin", &PhysicsShapeQueryParameters::set_margin);
	ClassDB::bind_method("get_margin", &PhysicsShapeQueryParameters::get_margin);
	ClassDB::bind_method("set_collision_mask", &PhysicsShapeQueryParameters::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &PhysicsShapeQueryParameters::get_collision_mask);
	ClassDB::bind_method("set_exclude", &PhysicsShapeQueryParameters::set_exclude);
	ClassDB::bind_method("get_exclude", &PhysicsShapeQueryParameters::get_exclude);
	ClassDB::bind_method("set_collide_with_bodies", &PhysicsShapeQueryParameters::set_collide_with_bodies);
	ClassDB::bind_method("is_collide_with_bodies_enabled", &PhysicsShapeQueryParameters::is_collide_with_bodies_enabled);
	ClassDB::bind_method("set_collide_with_areas", &PhysicsShapeQueryParameters::set_collide_with_areas);
	ClassDB::bind_method("is_collide_with_areas_enabled", &PhysicsShapeQueryParameters::is_collide_with_areas_enabled);
	const StringName cls = get_class_static();
	// The script side sees the mask as a signed integer while the record stores 32 unsigned bits,
	// and the accessors cast between the two. Setting -1 stores 0xFFFFFFFF and reads back as -1;
	// the default 0x7FFFFFFF reads as 2147483647.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS), StringName("set_collision_mask"), StringName("get_collision_mask"));
	// The hint string is the number of the RID variant type followed by a colon, which describes
	// the array's elements. It is computed from the enumerator so that it stays right if the
	// variant types are renumbered.
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "exclude", PROPERTY_HINT_NONE, String::num(double(Variant::_RID)) + ":"), StringName("set_exclude"), StringName("get_exclude"));
	// The hint describes a range from 0 to 100 in steps of 0.01 for an editing interface.
	// set_margin does not enforce it: a script may store a value outside the range, and the query
	// receives that value as it is.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0,100,0.01"), StringName("set_margin"), StringName("get_margin"));
	// The property goes by handle and not by resource. set_shape has no property, so a script that
	// holds a shape resource calls that method, and the result then shows up here.
	ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "shape_rid"), StringName("set_shape_rid"), StringName("get_shape_rid"));
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "transform"), StringName("set_transform"), StringName("get_transform"));
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_bodies"), StringName("set_collide_with_bodies"), StringName("is_collide_with_bodies_enabled"));
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_areas"), StringName("set_collide_with_areas"), StringName("is_collide_with_areas_enabled"));
}

// The script forms that hand out colliders hold the servers' lock until their results are
// made: a collision node freed on another thread takes its body out of the space under
// that lock before its memory goes, so a collider the query found is still alive when
// its result takes it in.
Dictionary PhysicsDirectSpaceState::_intersect_ray(const Vector3 &p_from, const Vector3 &p_to, const Vector<RID> &p_exclude,
		uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	// Declared before the other locals, so it is destroyed after them and covers the search as
	// well as the filling of the dictionary. Narrowing its scope to the query alone would let a
	// collider go before the dictionary takes it in.
	ServerLock lock;
	// The native query filters by a set while scripts hand over a list, so the list is copied
	// here. Handles that appear twice are kept once, and an empty list excludes nothing.
	Set<RID> exclude;
	for (int i = 0; i < p_exclude.size(); i++) {
		exclude.insert(p_exclude[i]);
	}
	RayResult result;
	Dictionary d;
	// A miss gives an empty dictionary, so a script tests for emptiness before reading a key. The
	// final false means that rays from scripts are not marked as pick rays.
	if (!intersect_ray(p_from, p_to, result, exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas, false)) {
		return d;
	}
	// These keys are the contract with scripts, which look them up by text. Renaming one compiles
	// without complaint and breaks its readers at run time.
	d["position"] = result.position;
	d["normal"] = result.normal;
	d["collider_id"] = result.collider_id;
	d["collider"] = result.collider;
	d["shape"] = result.shape;
	d["rid"] = result.rid;
	return d;
}

// Runs the native query into a temporary buffer and turns each filled entry into a dictionary of
// its own. If the query finds 3 shapes with room for 32, the script gets an Array of 3
// dictionaries; if it finds none, an empty Array.
Array PhysicsDirectSpaceState::_intersect_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results) {
	// A missing query object is reported and answered with an empty Array, which by its value
	// looks the same as a query that overlapped nothing.
	ERR_FAIL_COND_V_AT(SCRIPT_QUERY_FILE, __LINE__, !p_shape_query.is_valid(), Array());
	// A script's count sizes a buffer: an absurd one is refused before anything is made.
	ERR_FAIL_COND_V_AT(SCRIPT_QUERY_FILE, __LINE__, p_max_results > MAX_SCRIPT_QUERY_RESULTS, Array());
	// Entries start out with an empty handle, a zero id and a null collider. The query overwrites
	// them from the front, and those past its count are not copied out.
	Vector<ShapeResult> sr;
	sr.resize(p_max_results); // A negative count is reported and leaves it empty.
	// Taken after the checks and the allocation, so a refused request does not wait for the lock
	// and the buffer is not sized while holding it. It lasts until the return, past the point
	// where the colliders are stored.
	ServerLock lock;
	// The limit handed over is the real size of the buffer, not p_max_results. If the resize left
	// the buffer empty, as it does for a count of -5, the query is told there is room for 0
	// entries and not for the number requested.
	const int rc = intersect_shape(p_shape_query->get_shape_rid(), p_shape_query->get_transform(), p_shape_query->get_margin(),
			sr.ptrw(), sr.size(), p_shape_query->get_exclude_set(), p_shape_query->get_collision_mask_bits(),
			p_shape_query->is_collide_with_bodies_enabled(), p_shape_query->is_collide_with_areas_enabled());
	Array ret;
	// The returned count alone is not trusted as an index limit: the native query may run in a
	// count-only way without a buffer, so the second test keeps the reads within what was
	// allocated.
	for (int i = 0; i < rc && i < sr.size(); i++) {
		Dictionary d;
		d["rid"] = sr[i].rid;
		d["collider_id"] = sr[i].collider_id;
		d["collider"] = sr[i].collider;
		d["shape"] = sr[i].shape;
		ret.push_back(d);
	}
	return ret;
}

// Answers with two fractions of p_motion, the safe one first. For a motion of 10 units along an
// axis, 0.4 and 0.45 mean that the shape moves 4 units freely and first touches at 4.5. No
// collider is handed out, so the servers' lock is not taken here.
Array PhysicsDirectSpaceState::_cast_motion(const Ref<PhysicsShapeQueryParameters> &p_shape_query, const Vector3 &p_motion) {
	ERR_FAIL_COND_V_AT(SCRIPT_QUERY_FILE, __LINE__, !p_shape_query.is_valid(), Array());
	// Both fractions start at 1, the whole motion, which is also what the base class answers for a
	// world without a physics space.
	real_t closest_safe = 1.0f;
	real_t closest_unsafe = 1.0f;
	// The null last argument says that no contact details are wanted; a native caller can pass a
	// ShapeRestInfo there to learn what was touched.
	const bool res = cast_motion(p_shape_query->get_shape_rid(), p_shape_query->get_transform(), p_motion,
			p_shape_query->get_margin(), closest_safe, closest_unsafe, p_shape_query->get_exclude_set(),
			p_shape_query->get_collision_mask_bits(), p_shape_query->is_collide_with_bodies_enabled(),
			p_shape_query->is_collide_with_areas_enabled(), nullptr);
	// A false result discards the fractions. With the base implementation a script therefore gets
	// an empty Array and not the pair 1, 1, so it must check the size before indexing.
	if (!res) {
		return Array();
	}
	Array ret;
	// Position is the only thing that tells the two apart in the Array: index 0 is the safe
	// fraction and index 1 the unsafe one.
	ret.push_back(closest_safe);
	ret.push_back(closest_unsafe);
	return ret;
}

// Returns contact points as one flat Array, with p_max_results counting contacts and not points.
// Contact i takes index 2i for the point on the query shape and 2i + 1 for the point on the
// collider, so 3 contacts give 6 vectors. As no collider is handed out, the lock is not needed.
Array PhysicsDirectSpaceState::_collide_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results) {
	ERR_FAIL_COND_V_AT(SCRIPT_QUERY_FILE, __LINE__, !p_shape_query.is_valid(), Array());
	// The limit applies to contacts, and each of them needs two vectors: a request for the full
	// 4096 makes room for 8192 points.
	ERR_FAIL_COND_V_AT(SCRIPT_QUERY_FILE, __LINE__, p_max_results > MAX_SCRIPT_QUERY_RESULTS, Array());
	// Two points a contact, counted in 64 bits; a negative count leaves the buffer empty and
	// the native query returns at once on it.
	const int64_t points = int64_t(p_max_results) * 2;
	Vector<Vector3> ret;
	ret.resize(int(points));
	// An empty buffer counts as a failed allocation only when something was asked for. With a
	// count of 0 it is empty by right, and the query still runs.
	if (ret.empty() && p_max_results > 0) {
		return Array(); // The buffer could not be made.
	}
	// Starts at 0 so that an override which returns true without setting the count yields an empty
	// Array and not a read of an arbitrary number.
	int rc = 0;
	// The limit must match the buffer behind the pointer. With an empty buffer MIN keeps it at
	// zero or below, so 0 stays 0 and -3 stays -3; otherwise the requested number of contacts is
	// passed, which is half the number of vectors.
	const bool res = collide_shape(p_shape_query->get_shape_rid(), p_shape_query->get_transform(), p_shape_query->get_margin(),
			ret.ptrw(), ret.empty() ? MIN(p_max_results, 0) : p_max_results, rc, p_shape_query->get_exclude_set(),
			p_shape_query->get_collision_mask_bits(), p_shape_query->is_collide_with_bodies_enabled(),
			p_shape_query->is_collide_with_areas_enabled());
	if (!res) {
		return Array();
	}
	Array r;
	// The query counts pairs, so the number of points is twice rc. The second test stops at the
	// end of the buffer should an override report more pairs than it was given room for.
	for (int i = 0; i < rc * 2 && i < ret.size(); i++) {
		r.push_back(ret[i]);
	}
	return r;
}

// Describes a single contact, the deepest one, where _collide_shape lists several. It gives the
// collider's id but not the object, so the servers' lock is not held; a script that wants the
// object has to look it up from the id.
Dictionary PhysicsDirectSpaceState::_get_rest_info(const Ref<PhysicsShapeQueryParameters> &p_shape_query) {
	ERR_FAIL_COND_V_AT(SCRIPT_QUERY_FILE, __LINE__, !p_shape_query.is_valid(), Dictionary());
	// Has default values until the query fills it, and is read below only after the query has
	// returned true.
	ShapeRestInfo sri;
	const bool res = rest_info(p_shape_query->get_shape_rid(), p_shape_query->get_transform(), p_shape_query->get_margin(),
			&sri, p_shape_query->get_exclude_set(), p_shape_query->get_collision_mask_bits(),
			p_shape_query->is_collide_with_bodies_enabled(), p_shape_query->is_collide_with_areas_enabled());
	Dictionary r;
	// No contact is reported as an empty dictionary, the same answer as for a missing query
	// object, although that case also leaves an error report.
	if (!res) {
		return r;
	}
	r["point"] = sri.point;
	r["normal"] = sri.normal;
	r["rid"] = sri.rid;
	r["collider_id"] = sri.collider_id;
	r["shape"] = sri.shape;
	// The other script queries do not give this value. It lets a script move along with the
	// surface it rests on without asking for the body's state.
	r["linear_velocity"] = sri.linear_velocity;
	return r;
}

// The wrappers are published without their leading underscore, so the name a script calls differs
// from the C++ function that runs. intersect_point and get_closest_point_to_object_volume are not
// bound and remain for native callers.
void PhysicsDirectSpaceState::register_methods() {
	// The four defaults cover exclusions, mask, bodies and areas. The script mask 0x7FFFFFFF
	// leaves out the top bit, which the native default 0xFFFFFFFF includes, so the same ray can
	// filter differently from the two sides. The cast gives the default the parameter's unsigned
	// type.
	ClassDB::bind_method("intersect_ray", &PhysicsDirectSpaceState::_intersect_ray, Array(), uint32_t(0x7FFFFFFF), true, false);
	// A script that gives no count gets at most 32 shapes, well under the limit of 4096 that the
	// wrapper enforces; further overlaps are left out of the answer.
	ClassDB::bind_method("intersect_shape", &PhysicsDirectSpaceState::_intersect_shape, 32);
	ClassDB::bind_method("cast_motion", &PhysicsDirectSpaceState::_cast_motion);
	// Here the default of 32 means contacts, so the returned Array can hold up to 64 points.
	ClassDB::bind_method("collide_shape", &PhysicsDirectSpaceState::_collide_shape, 32);
	ClassDB::bind_method("get_rest_info", &PhysicsDirectSpaceState::_get_rest_info);
}

// Valid indices run from 0 to get_result_count() - 1. Outside that range the call is reported and
// returns an empty handle instead of reading past the list.
RID PhysicsShapeQueryResult::get_result_rid(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, result.size(), RID());
	return result[p_idx].rid;
}

// 0 stands for a bad index here, and it is also the id of an entry that was not filled in, so the
// value alone does not tell the two cases apart.
ObjectID PhysicsShapeQueryResult::get_result_object_id(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, result.size(), 0);
	return result[p_idx].collider_id;
}

// Returns the pointer as the entry stores it, without looking the object up again by its id. The
// list does not own the object, and a bad index gives null.
Object *PhysicsShapeQueryResult::get_result_object(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, result.size(), nullptr);
	return result[p_idx].collider;
}

// The fallback 0 is also an ordinary shape index, so a caller should compare p_idx with
// get_result_count first instead of judging by the returned value.
int PhysicsShapeQueryResult::get_result_object_shape(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, result.size(), 0);
	return result[p_idx].shape;
}

// Every bound method reads; none adds or changes an entry, so from a script the list cannot be
// altered.
void PhysicsShapeQueryResult::register_methods() {
	ClassDB::bind_method("get_result_count", &PhysicsShapeQueryResult::get_result_count);
	ClassDB::bind_method("get_result_rid", &PhysicsShapeQueryResult::get_result_rid);
	ClassDB::bind_method("get_result_object_id", &PhysicsShapeQueryResult::get_result_object_id);
	ClassDB::bind_method("get_result_object", &PhysicsShapeQueryResult::get_result_object);
	ClassDB::bind_method("get_result_object_shape", &PhysicsShapeQueryResult::get_result_object_shape);
}

// Built on get_contact_collider_id, so a server supplies the id and gets the object form from
// here. The lookup happens at the time of the call, not when the contact was recorded. The contact
// index is not checked here; that is left to the id getter.
Object *PhysicsDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
	const ObjectID id = get_contact_collider_id(p_contact_idx);
	return ObjectDB::get_instance(id);
}

// Advances the velocities by one step using the state's own getters and setters: gravity is added
// first, then damping scales the sum. From rest, with a step of 0.1, gravity of -10 and linear
// damping of 0.5, the speed becomes -1 and then -1 * 0.95 = -0.95. Forces and impulses are not
// read here, and the transform is not moved.
void PhysicsDirectBodyState::integrate_forces() {
	const real_t step = get_step();
	Vector3 lv = get_linear_velocity();
	lv += get_total_gravity() * step;
	// Gravity gives no spin, so the angular velocity is changed by damping alone.
	const Vector3 av = get_angular_velocity();
	// The share of velocity that survives the step. Strong damping or a long step can push it
	// below zero: a step of 0.1 with damping of 20 gives 1 - 2 = -1, which would turn the motion
	// around. The clamp to 0 stops the body instead.
	real_t linear_damp = 1 - step * get_total_linear_damp();
	if (linear_damp < 0) {
		linear_damp = 0;
	}
	// The same limit as for linear motion, with its own damping value, so a body can stop spinning
	// in a step and still keep moving.
	real_t angular_damp = 1 - step * get_total_angular_damp();
	if (angular_damp < 0) {
		angular_damp = 0;
	}
	// Writing waits until the getters have been read, so a setter that affects other state cannot
	// change the inputs of this step.
	set_linear_velocity(lv * linear_damp);
	set_angular_velocity(av * angular_damp);
}

// First of the soft body operations, which in this base do nothing with what they are given. No
// body is made and the empty handle says so; a caller should test it before treating the result as
// a real body.
RID PhysicsServer::soft_body_create(bool p_init_sleeping) {
	(void)p_init_sleeping;
	return RID();
}

// The mesh buffer is not touched, so whatever the caller had in it stays there and a null pointer
// does no harm here.
void PhysicsServer::soft_body_update_visual_server(RID p_body, Object *p_mesh_buffer) {
	(void)p_body;
	(void)p_mesh_buffer;
}

void PhysicsServer::soft_body_set_space(RID p_body, RID p_space) {
	(void)p_body;
	(void)p_space;
}

// Answers with an empty handle even after soft_body_set_space, since that call stores nothing. The
// other getter and setter pairs below behave alike: a value that was set does not come back.
RID PhysicsServer::soft_body_get_space(RID p_body) const {
	(void)p_body;
	return RID();
}

void PhysicsServer::soft_body_set_mesh(RID p_body, const Ref<Reference> &p_mesh) {
	(void)p_body;
	(void)p_mesh;
}

void PhysicsServer::soft_body_set_collision_layer(RID p_body, uint32_t p_layer) {
	(void)p_body;
	(void)p_layer;
}

// No layer bits at all, which reads as a body that sits on no layer.
uint32_t PhysicsServer::soft_body_get_collision_layer(RID p_body) const {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_collision_mask(RID p_body, uint32_t p_mask) {
	(void)p_body;
	(void)p_mask;
}

// An empty mask, whatever was passed to soft_body_set_collision_mask.
uint32_t PhysicsServer::soft_body_get_collision_mask(RID p_body) const {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_add_collision_exception(RID p_body, RID p_body_b) {
	(void)p_body;
	(void)p_body_b;
}

void PhysicsServer::soft_body_remove_collision_exception(RID p_body, RID p_body_b) {
	(void)p_body;
	(void)p_body_b;
}

// The list is neither cleared nor added to. A caller that reuses a list still finds its old
// entries afterwards and should start with an empty one.
void PhysicsServer::soft_body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	(void)p_body;
	(void)p_exceptions;
}

void PhysicsServer::soft_body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	(void)p_body;
	(void)p_state;
	(void)p_variant;
}

// A nil Variant for every state, whichever one is asked for. Callers that expect a transform or a
// velocity have to allow for nil before converting it.
Variant PhysicsServer::soft_body_get_state(RID p_body, BodyState p_state) const {
	(void)p_body;
	(void)p_state;
	return Variant();
}

void PhysicsServer::soft_body_set_transform(RID p_body, const Transform &p_transform) {
	(void)p_body;
	(void)p_transform;
}

// The index is not checked, and every vertex is reported at the default vector.
Vector3 PhysicsServer::soft_body_get_vertex_position(RID p_body, int p_vertex_index) const {
	(void)p_body;
	(void)p_vertex_index;
	return Vector3();
}

void PhysicsServer::soft_body_set_ray_pickable(RID p_body, bool p_enable) {
	(void)p_body;
	(void)p_enable;
}

bool PhysicsServer::soft_body_is_ray_pickable(RID p_body) const {
	(void)p_body;
	return false;
}

void PhysicsServer::soft_body_set_simulation_precision(RID p_body, int p_simulation_precision) {
	(void)p_body;
	(void)p_simulation_precision;
}

// 0 means that nothing is simulated here, not that a precision of 0 was chosen.
int PhysicsServer::soft_body_get_simulation_precision(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_total_mass(RID p_body, real_t p_total_mass) {
	(void)p_body;
	(void)p_total_mass;
}

// Returns 0 whatever mass was set, so code that divides by the result has to handle zero first.
real_t PhysicsServer::soft_body_get_total_mass(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_linear_stiffness(RID p_body, real_t p_stiffness) {
	(void)p_body;
	(void)p_stiffness;
}

real_t PhysicsServer::soft_body_get_linear_stiffness(RID p_body) {
	(void)p_body;
	return 0;
}

// The capital letter inside this name is part of the interface: the declaration, this definition
// and its getter below have to keep the same spelling.
void PhysicsServer::soft_body_set_areaAngular_stiffness(RID p_body, real_t p_stiffness) {
	(void)p_body;
	(void)p_stiffness;
}

real_t PhysicsServer::soft_body_get_areaAngular_stiffness(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_volume_stiffness(RID p_body, real_t p_stiffness) {
	(void)p_body;
	(void)p_stiffness;
}

real_t PhysicsServer::soft_body_get_volume_stiffness(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_pressure_coefficient(RID p_body, real_t p_pressure_coefficient) {
	(void)p_body;
	(void)p_pressure_coefficient;
}

real_t PhysicsServer::soft_body_get_pressure_coefficient(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_pose_matching_coefficient(RID p_body, real_t p_pose_matching_coefficient) {
	(void)p_body;
	(void)p_pose_matching_coefficient;
}

real_t PhysicsServer::soft_body_get_pose_matching_coefficient(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_damping_coefficient(RID p_body, real_t p_damping_coefficient) {
	(void)p_body;
	(void)p_damping_coefficient;
}

real_t PhysicsServer::soft_body_get_damping_coefficient(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_drag_coefficient(RID p_body, real_t p_drag_coefficient) {
	(void)p_body;
	(void)p_drag_coefficient;
}

real_t PhysicsServer::soft_body_get_drag_coefficient(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_move_point(RID p_body, int p_point_index, const Vector3 &p_global_position) {
	(void)p_body;
	(void)p_point_index;
	(void)p_global_position;
}

// Neither the handle nor the index is looked at, so a point moved with soft_body_move_point still
// reads back as the default vector.
Vector3 PhysicsServer::soft_body_get_point_global_position(RID p_body, int p_point_index) {
	(void)p_body;
	(void)p_point_index;
	return Vector3();
}

// Gives the default vector, which cannot be told apart from a true offset of that value.
Vector3 PhysicsServer::soft_body_get_point_offset(RID p_body, int p_point_index) const {
	(void)p_body;
	(void)p_point_index;
	return Vector3();
}

// There is nothing to release, because soft_body_pin_point keeps no record of pins.
void PhysicsServer::soft_body_remove_all_pinned_points(RID p_body) {
	(void)p_body;
}

void PhysicsServer::soft_body_pin_point(RID p_body, int p_point_index, bool p_pin) {
	(void)p_body;
	(void)p_point_index;
	(void)p_pin;
}

// False for every point: after soft_body_pin_point with index 3 and true, asking about index 3
// still gives false.
bool PhysicsServer::soft_body_is_point_pinned(RID p_body, int p_point_index) {
	(void)p_body;
	(void)p_point_index;
	return false;
}

// Makes the first server the current one. A second server built while the slot is taken is
// reported and the body returns early, yet the object itself still exists and its signals are
// already shared; it just does not become the singleton.
PhysicsServer::PhysicsServer() {
	// Resources and nodes made on any thread connect to the server's signals.
	set_signals_shared();
	ERR_FAIL_COND_AT("servers/physics_server", __LINE__, singleton != nullptr);
	// Set from the base constructor, so the pointer is visible while the derived server is still
	// being constructed; virtual calls made through it at that time do not reach the derived
	// class.
	singleton = this;
}

// Runs after the derived server's own destructor, so the slot stays filled while that one tears
// down. To replace a server, destroy the old one before constructing the new one, or the new one
// is refused the slot.
PhysicsServer::~PhysicsServer() {
	// A server refused as second one never took the slot, so it must not clear it.
	if (singleton == this) {
		// From here on a newly constructed server can take the slot.
		singleton = nullptr;
	}
}

namespace {

// The single table behind the manager, which keeps no list of its own. The unnamed namespace hides
// it from other source files, so they reach it through the functions below. It is built with the
// name of the project setting and the file name used for its reports.
ServerClassTable<PhysicsServer> physics_servers(PhysicsServerManager::setting_property_name, __FILE__, "servers/physics_server");

} // namespace

// Takes a callback that makes a server, not a finished one, so registering does not by itself
// construct a server or claim the singleton slot.
void PhysicsServerManager::register_server(const String &p_name, CreatePhysicsServerCallback p_creat_callback) {
	physics_servers.register_server(p_name, p_creat_callback);
}

// The name and priority go to the table unchanged, and the table decides between competing
// defaults; no check is made at this level.
void PhysicsServerManager::set_default_server(const String &p_name, int p_priority) {
	physics_servers.set_default_server(p_name, p_priority);
}

// Translates a name into the table's id, the same kind of number that get_server_name takes in the
// other direction.
int PhysicsServerManager::find_server_id(const String &p_name) {
	return physics_servers.find_server_id(p_name);
}

int PhysicsServerManager::get_servers_count() {
	return physics_servers.get_servers_count();
}

String PhysicsServerManager::get_server_name(int p_id) {
	return physics_servers.get_server_name(p_id);
}

// The new server's base constructor claims the singleton slot, so the previous server has to be
// destroyed before this is called. The result is a plain pointer, and the manager keeps no copy of
// it here.
PhysicsServer *PhysicsServerManager::new_default_server() {
	return physics_servers.new_default_server();
}

// Chooses the server by its registered name and not by the default. The singleton rule is the same
// as for new_default_server: a second live server is reported and left without the slot.
PhysicsServer *PhysicsServerManager::new_server(const String &p_name) {
	return physics_servers.new_server(p_name);
}

// Hands over to the table and does not touch the singleton. A running server is not destroyed by
// this function itself and still has to be ended by its owner.
void PhysicsServerManager::cleanup() {
	physics_servers.cleanup();
}
