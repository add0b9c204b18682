#ifndef ZARVO_JOINTS_2D_H
#define ZARVO_JOINTS_2D_H

// Nodes that tie two physics bodies together through a joint of the 2D physics server.
// Joint2D finds the bodies through two node paths, creates the server joint at its own
// global position, applies the bias and the collision exclusion, and tears the joint
// down whenever an input changes or a body leaves the tree. The kinds decide which
// server joint to make and where its anchors go.

#include "core/node_path.h"
#include "scene/2d/node_2d.h"

class PhysicsBody2D;

class Joint2D : public Node2D {
	ZARVO_CLASS(Joint2D, Node2D);

	RID joint;
	RID body_a_rid;
	RID body_b_rid;
	// The bodies connected to this joint, by id: a body freed or moved away since is
	// never reached through a stale path or pointer.
	ObjectID body_a_id = 0;
	ObjectID body_b_id = 0;
	NodePath node_a;
	NodePath node_b;
	real_t bias = 0;
	bool disable_collision = true;

	void _disconnect_signals();

protected:
	static void register_methods();
	void _notification(int p_what);
	void _update_joint(bool p_only_free = false);
	virtual RID create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) = 0;

public:
	void _body_exit_tree();

	void set_node_a(const NodePath &p_node_a);
	NodePath get_node_a() const { return node_a; }
	void set_node_b(const NodePath &p_node_b);
	NodePath get_node_b() const { return node_b; }
	void set_bias(real_t p_bias);
	real_t get_bias() const { return bias; }
	void set_exclude_nodes_from_collision(bool p_enable);
	bool get_exclude_nodes_from_collision() const { return disable_collision; }

	RID get_joint() const { return joint; }
};

class PinJoint2D : public Joint2D {
	ZARVO_CLASS(PinJoint2D, Joint2D);

	real_t softness = 0;

protected:
	static void register_methods();
	RID create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) override;

public:
	void set_softness(real_t p_softness);
	real_t get_softness() const { return softness; }
};

class GrooveJoint2D : public Joint2D {
	ZARVO_CLASS(GrooveJoint2D, Joint2D);

	real_t length = 50;
	real_t initial_offset = 25;

protected:
	static void register_methods();
	RID create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) override;

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_initial_offset(real_t p_initial_offset);
	real_t get_initial_offset() const { return initial_offset; }
};

class DampedSpringJoint2D : public Joint2D {
	ZARVO_CLASS(DampedSpringJoint2D, Joint2D);

	real_t stiffness = 20;
	real_t damping = 1;
	real_t rest_length = 0;
	real_t length = 50;
	// The anchors' distance when the joint was made: what a rest length of 0 stands for.
	real_t anchor_distance = 0;

protected:
	static void register_methods();
	RID create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) override;

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_rest_length(real_t p_rest_length);
	real_t get_rest_length() const { return rest_length; }
	void set_damping(real_t p_damping);
	real_t get_damping() const { return damping; }
	void set_stiffness(real_t p_stiffness);
	real_t get_stiffness() const { return stiffness; }
};

#endif // ZARVO_JOINTS_2D_H
