#ifndef ZARVO_PHYSICAL_BONE_H
#define ZARVO_PHYSICAL_BONE_H

// The body that stands for one bone of a skeleton in a ragdoll. Not simulating, it is a
// static body that follows its bone (as a bound child) or stays put; simulating, it is a
// rigid body whose pose is written back to the bone after every step. Its joint settings
// describe a server joint to the physical bone of the nearest ancestor bone.

#include "scene/3d/physics_body.h"
#include "scene/3d/skeleton.h"

class PhysicalBone : public PhysicsBody {
	ZARVO_CLASS(PhysicalBone, PhysicsBody);

public:
	enum JointType : int {
		JOINT_TYPE_NONE,
		JOINT_TYPE_PIN,
		JOINT_TYPE_CONE,
		JOINT_TYPE_HINGE,
		JOINT_TYPE_SLIDER,
		JOINT_TYPE_6DOF,
	};

	// One value of a joint record: how it is shown, stored and sent to the server.
	struct JointValue {
		const char *name;
		bool is_bool;
		bool degrees; // stored in radians, shown in degrees
		const char *hint_string; // nullptr: no hint
		bool is_flag; // sent as a flag, else as a parameter
		int server_id;
		float default_value;
	};

	// The settings of one joint kind, owned by the physical bone. Every kind keeps its
	// values in one table; six degrees of freedom keeps one table a axis.
	class JointData {
	public:
		virtual JointType get_joint_type() const = 0;
		// Stores the value when the name is one of the record's, and sends it to p_joint
		// when that is a live joint.
		virtual bool _set(const StringName &p_name, const Variant &p_value, RID p_joint);
		virtual bool _get(const StringName &p_name, Variant &r_ret) const;
		virtual void _get_property_list(List<PropertyInfo> *p_list) const;
		virtual ~JointData() {}

		// Sends every value once, in table order, axis by axis.
		void send_all(RID p_joint) const;
		float get_value(int p_axis, int p_index) const { return values[p_axis * count + p_index]; }

	protected:
		JointData(const JointValue *p_table, int p_count, int p_axes);

	private:
		const JointValue *table;
		int count;
		int axes;
		float values[3 * 21];

		// The axis and value index a property name selects, or false.
		bool _find(const StringName &p_name, int &r_axis, int &r_index) const;
		void _send(RID p_joint, int p_axis, int p_index) const;
	};
	class PinJointData;
	class ConeJointData;
	class HingeJointData;
	class SliderJointData;
	class SixDOFJointData;

private:
	JointData *joint_data = nullptr;
	Transform joint_offset;
	RID joint;
	Skeleton *parent_skeleton = nullptr;
	Transform body_offset;
	Transform body_offset_inverse;
	bool static_body = false;
	bool bound_as_child = false;
	bool simulate_physics = false;
	bool simulating = false;
	int bone_id = -1;
	String bone_name;
	real_t bounce = 0;
	real_t mass = 1;
	real_t friction = 1;
	real_t gravity_scale = 1;

	Skeleton *find_parent_skeleton() const;
	void _release_bone_binding();
	// The body back to static, out of every layer, without its callback.
	void _stop_simulating(bool p_clear_override);

protected:
	static void register_methods();
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void snap_to_bone();
	void align_joint_origin();
	void rebind_to_bone();
	void apply_simulation_state();
	void apply_static_binding();
	void _direct_state_changed(Object *p_state);

	void set_joint_type(int p_type);
	JointType get_joint_type() const;
	const JointData *get_joint_data() const { return joint_data; }
	RID get_joint() const { return joint; }
	void set_joint_offset(const Transform &p_offset);
	Transform get_joint_offset() const { return joint_offset; }
	void set_body_offset(const Transform &p_offset);
	Transform get_body_offset() const { return body_offset; }

	void set_static_body(bool p_static);
	bool is_static_body() const { return static_body; }
	void set_simulate_physics(bool p_simulate);
	bool get_simulate_physics() const { return simulate_physics; }
	bool is_simulating_physics() const { return simulating && !bound_as_child; }
	int get_bone_id() const { return bone_id; }
	Skeleton *get_parent_skeleton() const { return parent_skeleton; }

	void set_mass(real_t p_mass);
	real_t get_mass() const { return mass; }
	void set_weight(real_t p_weight);
	real_t get_weight() const;
	void set_friction(real_t p_friction);
	real_t get_friction() const { return friction; }
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const { return bounce; }
	void set_gravity_scale(real_t p_gravity_scale);
	real_t get_gravity_scale() const { return gravity_scale; }

	void apply_central_impulse(const Vector3 &p_impulse);
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_impulse);

	// What the skeleton calls as it starts and stops the ragdoll: the flags alone, then
	// one reset that applies them.
	void set_simulate_physics_flag(bool p_simulate) { simulate_physics = p_simulate; }
	void set_static_body_flag(bool p_static) { static_body = p_static; }
	void reset_simulation_state() { apply_simulation_state(); }
	// Rebuilds the joint to the physical bone of the nearest ancestor bone.
	void reload_joint();

	PhysicalBone();
	~PhysicalBone() override;
};

#endif // ZARVO_PHYSICAL_BONE_H
