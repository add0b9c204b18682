#ifndef ZARVO_PHYSICS_JOINT_H
#define ZARVO_PHYSICS_JOINT_H

// The nodes that tie two physics bodies together through one joint of the physics server.
// `Joint` finds the bodies, decides whether a server joint may exist, builds it, rebuilds it
// when a body path or the collision switch changes and frees it when the joint or a body
// leaves the tree; each kind keeps its parameters and pushes them into every joint it
// builds. The server is never read back: the node's fields are the truth.

#include "core/object_id.h"
#include "scene/3d/spatial.h"
#include "servers/physics_server.h"

class PhysicsBody;

class Joint : public Spatial {
	ZARVO_CLASS(Joint, Spatial);

	RID ba;
	RID bb;
	RID joint;
	NodePath a;
	NodePath b;
	int solver_priority = 1;
	bool exclude_from_collision = true;
	String warning;
	// The bodies whose "tree_exiting" this joint listens to, kept by id: a path renamed
	// since may lead to another node, and a freed body must not be touched.
	ObjectID connected_a = 0;
	ObjectID connected_b = 0;
	// The server excepts the pair from colliding only when the joint asked it to; a pair
	// the game excepted itself keeps its exception.
	bool made_exceptions = false;

	void _disconnect_body(ObjectID &r_id);

protected:
	static void register_methods();
	void _notification(int p_what);

	void _update_joint(bool p_only_free = false);
	void detach_body_signals();

	// Creates this kind's server joint between A and B (B may be null), pushes every
	// stored value into it and returns it, or an empty handle when the server refused.
	virtual RID configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) = 0;

	// The joint node's frame in the body's local space (the world's without a body).
	Transform body_local_frame(const PhysicsBody *p_body) const;
	// The accessors' index check, reported from p_function with the given texts.
	static bool index_ok(const char *p_function, int p_index, int p_size, const char *p_index_text,
			const char *p_size_text);

	Joint();

public:
	// Limits and spans are shown in degrees and kept in radians, both as the nearest
	// 32-bit float of the double-precision result.
	static float degrees_to_radians(float p_degrees);
	static float radians_to_degrees(float p_radians);

	RID get_joint() const { return joint; }

	String get_configuration_warning() const override;

	void _body_exit_tree();
	void set_node_a(const NodePath &p_node_a);
	NodePath get_node_a() const { return a; }
	void set_node_b(const NodePath &p_node_b);
	NodePath get_node_b() const { return b; }
	void set_solver_priority(int p_priority);
	int get_solver_priority() const { return solver_priority; }
	void set_exclude_nodes_from_collision(bool p_enable);
	bool get_exclude_nodes_from_collision() const { return exclude_from_collision; }
};

class PinJoint : public Joint {
	ZARVO_CLASS(PinJoint, Joint);

public:
	enum Param : int {
		PARAM_BIAS = PhysicsServer::PIN_JOINT_BIAS,
		PARAM_DAMPING = PhysicsServer::PIN_JOINT_DAMPING,
		PARAM_IMPULSE_CLAMP = PhysicsServer::PIN_JOINT_IMPULSE_CLAMP
	};

private:
	float params[3] = { 0.3f, 1.0f, 0.0f };

protected:
	static void register_methods();
	RID configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
};

class HingeJoint : public Joint {
	ZARVO_CLASS(HingeJoint, Joint);

public:
	enum Param : int {
		PARAM_BIAS,
		PARAM_LIMIT_UPPER,
		PARAM_LIMIT_LOWER,
		PARAM_LIMIT_BIAS,
		PARAM_LIMIT_SOFTNESS,
		PARAM_LIMIT_RELAXATION,
		PARAM_MOTOR_TARGET_VELOCITY,
		PARAM_MOTOR_MAX_IMPULSE,
		PARAM_MAX
	};
	enum Flag : int {
		FLAG_USE_LIMIT,
		FLAG_ENABLE_MOTOR,
		FLAG_MAX
	};

private:
	float params[PARAM_MAX];
	bool flags[FLAG_MAX] = {};

protected:
	static void register_methods();
	RID configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
	void set_flag(Flag p_flag, bool p_value);
	bool get_flag(Flag p_flag) const;
	void _set_upper_limit(float p_degrees);
	float _get_upper_limit() const;
	void _set_lower_limit(float p_degrees);
	float _get_lower_limit() const;

	HingeJoint();
};

class SliderJoint : public Joint {
	ZARVO_CLASS(SliderJoint, Joint);

public:
	enum Param : int {
		PARAM_LINEAR_LIMIT_UPPER,
		PARAM_LINEAR_LIMIT_LOWER,
		PARAM_LINEAR_LIMIT_SOFTNESS,
		PARAM_LINEAR_LIMIT_RESTITUTION,
		PARAM_LINEAR_LIMIT_DAMPING,
		PARAM_LINEAR_MOTION_SOFTNESS,
		PARAM_LINEAR_MOTION_RESTITUTION,
		PARAM_LINEAR_MOTION_DAMPING,
		PARAM_LINEAR_ORTHOGONAL_SOFTNESS,
		PARAM_LINEAR_ORTHOGONAL_RESTITUTION,
		PARAM_LINEAR_ORTHOGONAL_DAMPING,
		PARAM_ANGULAR_LIMIT_UPPER,
		PARAM_ANGULAR_LIMIT_LOWER,
		PARAM_ANGULAR_LIMIT_SOFTNESS,
		PARAM_ANGULAR_LIMIT_RESTITUTION,
		PARAM_ANGULAR_LIMIT_DAMPING,
		PARAM_ANGULAR_MOTION_SOFTNESS,
		PARAM_ANGULAR_MOTION_RESTITUTION,
		PARAM_ANGULAR_MOTION_DAMPING,
		PARAM_ANGULAR_ORTHOGONAL_SOFTNESS,
		PARAM_ANGULAR_ORTHOGONAL_RESTITUTION,
		PARAM_ANGULAR_ORTHOGONAL_DAMPING,
		PARAM_MAX
	};

private:
	float params[PARAM_MAX];

protected:
	static void register_methods();
	RID configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
	void _set_upper_limit_angular(float p_degrees);
	float _get_upper_limit_angular() const;
	void _set_lower_limit_angular(float p_degrees);
	float _get_lower_limit_angular() const;

	SliderJoint();
};

class ConeTwistJoint : public Joint {
	ZARVO_CLASS(ConeTwistJoint, Joint);

public:
	enum Param : int {
		PARAM_SWING_SPAN,
		PARAM_TWIST_SPAN,
		PARAM_BIAS,
		PARAM_SOFTNESS,
		PARAM_RELAXATION,
		PARAM_MAX
	};

private:
	float params[PARAM_MAX];

protected:
	static void register_methods();
	RID configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
	void _set_swing_span(float p_degrees);
	float _get_swing_span() const;
	void _set_twist_span(float p_degrees);
	float _get_twist_span() const;

	ConeTwistJoint();
};

class Generic6DOFJoint : public Joint {
	ZARVO_CLASS(Generic6DOFJoint, Joint);

public:
	enum Param : int {
		PARAM_LINEAR_LOWER_LIMIT,
		PARAM_LINEAR_UPPER_LIMIT,
		PARAM_LINEAR_LIMIT_SOFTNESS,
		PARAM_LINEAR_RESTITUTION,
		PARAM_LINEAR_DAMPING,
		PARAM_LINEAR_MOTOR_TARGET_VELOCITY,
		PARAM_LINEAR_MOTOR_FORCE_LIMIT,
		PARAM_LINEAR_SPRING_STIFFNESS,
		PARAM_LINEAR_SPRING_DAMPING,
		PARAM_LINEAR_SPRING_EQUILIBRIUM_POINT,
		PARAM_ANGULAR_LOWER_LIMIT,
		PARAM_ANGULAR_UPPER_LIMIT,
		PARAM_ANGULAR_LIMIT_SOFTNESS,
		PARAM_ANGULAR_DAMPING,
		PARAM_ANGULAR_RESTITUTION,
		PARAM_ANGULAR_FORCE_LIMIT,
		PARAM_ANGULAR_ERP,
		PARAM_ANGULAR_MOTOR_TARGET_VELOCITY,
		PARAM_ANGULAR_MOTOR_FORCE_LIMIT,
		PARAM_ANGULAR_SPRING_STIFFNESS,
		PARAM_ANGULAR_SPRING_DAMPING,
		PARAM_ANGULAR_SPRING_EQUILIBRIUM_POINT,
		PARAM_MAX
	};
	enum Flag : int {
		FLAG_ENABLE_LINEAR_LIMIT,
		FLAG_ENABLE_ANGULAR_LIMIT,
		FLAG_ENABLE_ANGULAR_SPRING,
		FLAG_ENABLE_LINEAR_SPRING,
		FLAG_ENABLE_MOTOR,
		FLAG_ENABLE_LINEAR_MOTOR,
		FLAG_MAX
	};

private:
	struct AxisBlock {
		float params[PARAM_MAX];
		bool flags[FLAG_MAX];
	};
	AxisBlock axes[3];

	void _set_param(int p_axis, const char *p_function, Param p_param, float p_value);
	float _get_param(int p_axis, const char *p_function, Param p_param) const;
	void _set_flag(int p_axis, const char *p_function, Flag p_flag, bool p_value);
	bool _get_flag(int p_axis, const char *p_function, Flag p_flag) const;
	void _set_angle(int p_axis, Param p_param, float p_degrees);

protected:
	static void register_methods();
	RID configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;

public:
	void set_param_x(Param p_param, float p_value) { _set_param(0, "set_param_x", p_param, p_value); }
	float get_param_x(Param p_param) const { return _get_param(0, "get_param_x", p_param); }
	void set_param_y(Param p_param, float p_value) { _set_param(1, "set_param_y", p_param, p_value); }
	float get_param_y(Param p_param) const { return _get_param(1, "get_param_y", p_param); }
	void set_param_z(Param p_param, float p_value) { _set_param(2, "set_param_z", p_param, p_value); }
	float get_param_z(Param p_param) const { return _get_param(2, "get_param_z", p_param); }
	void set_flag_x(Flag p_flag, bool p_value) { _set_flag(0, "set_flag_x", p_flag, p_value); }
	bool get_flag_x(Flag p_flag) const { return _get_flag(0, "get_flag_x", p_flag); }
	void set_flag_y(Flag p_flag, bool p_value) { _set_flag(1, "set_flag_y", p_flag, p_value); }
	bool get_flag_y(Flag p_flag) const { return _get_flag(1, "get_flag_y", p_flag); }
	void set_flag_z(Flag p_flag, bool p_value) { _set_flag(2, "set_flag_z", p_flag, p_value); }
	bool get_flag_z(Flag p_flag) const { return _get_flag(2, "get_flag_z", p_flag); }

	void _set_angular_hi_limit_x(float p_degrees) { _set_angle(0, PARAM_ANGULAR_UPPER_LIMIT, p_degrees); }
	float _get_angular_hi_limit_x() const { return radians_to_degrees(axes[0].params[PARAM_ANGULAR_UPPER_LIMIT]); }
	void _set_angular_lo_limit_x(float p_degrees) { _set_angle(0, PARAM_ANGULAR_LOWER_LIMIT, p_degrees); }
	float _get_angular_lo_limit_x() const { return radians_to_degrees(axes[0].params[PARAM_ANGULAR_LOWER_LIMIT]); }
	void _set_angular_hi_limit_y(float p_degrees) { _set_angle(1, PARAM_ANGULAR_UPPER_LIMIT, p_degrees); }
	float _get_angular_hi_limit_y() const { return radians_to_degrees(axes[1].params[PARAM_ANGULAR_UPPER_LIMIT]); }
	void _set_angular_lo_limit_y(float p_degrees) { _set_angle(1, PARAM_ANGULAR_LOWER_LIMIT, p_degrees); }
	float _get_angular_lo_limit_y() const { return radians_to_degrees(axes[1].params[PARAM_ANGULAR_LOWER_LIMIT]); }
	void _set_angular_hi_limit_z(float p_degrees) { _set_angle(2, PARAM_ANGULAR_UPPER_LIMIT, p_degrees); }
	float _get_angular_hi_limit_z() const { return radians_to_degrees(axes[2].params[PARAM_ANGULAR_UPPER_LIMIT]); }
	void _set_angular_lo_limit_z(float p_degrees) { _set_angle(2, PARAM_ANGULAR_LOWER_LIMIT, p_degrees); }
	float _get_angular_lo_limit_z() const { return radians_to_degrees(axes[2].params[PARAM_ANGULAR_LOWER_LIMIT]); }

	Generic6DOFJoint();
};

#endif // ZARVO_PHYSICS_JOINT_H
