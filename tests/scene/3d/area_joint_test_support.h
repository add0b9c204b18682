#ifndef ZARVO_TESTS_AREA_JOINT_TEST_SUPPORT_H
#define ZARVO_TESTS_AREA_JOINT_TEST_SUPPORT_H

// The recording server of the 3D physics node tests, logging also what areas and joints
// send, able to refuse joints, and keeping the frames of the last joint it was asked for.

#include <sstream>

#include "tests/scene/3d/physics_node_test_support.h"

class AreaJointRecordingServer : public RecordingPhysicsServer {
public:
	bool refuse_joints = false;
	Transform last_frame_a;
	Transform last_frame_b;
	Vector3 last_point_a;
	Vector3 last_point_b;
	RID last_body_a;
	RID last_body_b;

	static std::string num(double p_value) {
		std::ostringstream s;
		s << p_value;
		return s.str();
	}
	static std::string vec(const Vector3 &p_v) { return "(" + num(p_v.x) + " " + num(p_v.y) + " " + num(p_v.z) + ")"; }
	void note(const std::string &p_call) {
		if (recording) {
			calls.push_back(p_call);
		}
	}
	static std::string value(const Variant &p_value) {
		if (p_value.get_type() == Variant::VECTOR3) {
			return vec(p_value);
		}
		if (p_value.get_type() == Variant::BOOL) {
			return bool(p_value) ? "true" : "false";
		}
		return num(double(p_value));
	}

	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override {
		note("area_set_param " + std::to_string(int(p_param)) + " " + value(p_value));
		PhysicsServerSW::area_set_param(p_area, p_param, p_value);
	}
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override {
		note("area_set_space_override_mode " + std::to_string(int(p_mode)));
		PhysicsServerSW::area_set_space_override_mode(p_area, p_mode);
	}
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		note(std::string("area_set_monitor_callback ") + (p_receiver ? "obj" : "null") + " " +
				String(p_method).utf8().get_data());
		PhysicsServerSW::area_set_monitor_callback(p_area, p_receiver, p_method);
	}
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		note(std::string("area_set_area_monitor_callback ") + (p_receiver ? "obj" : "null") + " " +
				String(p_method).utf8().get_data());
		PhysicsServerSW::area_set_area_monitor_callback(p_area, p_receiver, p_method);
	}
	void area_set_monitorable(RID p_area, bool p_monitorable) override {
		note(std::string("area_set_monitorable ") + (p_monitorable ? "true" : "false"));
		PhysicsServerSW::area_set_monitorable(p_area, p_monitorable);
	}

	RID joint_made(const char *p_kind, RID p_a, RID p_b, RID p_joint) {
		last_body_a = p_a;
		last_body_b = p_b;
		note(std::string("joint_create_") + p_kind + (p_b.is_valid() ? " two" : " one"));
		return refuse_joints ? RID() : p_joint;
	}
	RID joint_create_pin(RID p_a, const Vector3 &p_local_a, RID p_b, const Vector3 &p_local_b) override {
		last_point_a = p_local_a;
		last_point_b = p_local_b;
		return joint_made("pin", p_a, p_b, refuse_joints ? RID() : PhysicsServerSW::joint_create_pin(p_a, p_local_a, p_b, p_local_b));
	}
	RID joint_create_hinge(RID p_a, const Transform &p_fa, RID p_b, const Transform &p_fb) override {
		last_frame_a = p_fa;
		last_frame_b = p_fb;
		return joint_made("hinge", p_a, p_b, refuse_joints ? RID() : PhysicsServerSW::joint_create_hinge(p_a, p_fa, p_b, p_fb));
	}
	RID joint_create_slider(RID p_a, const Transform &p_fa, RID p_b, const Transform &p_fb) override {
		last_frame_a = p_fa;
		last_frame_b = p_fb;
		return joint_made("slider", p_a, p_b, refuse_joints ? RID() : PhysicsServerSW::joint_create_slider(p_a, p_fa, p_b, p_fb));
	}
	RID joint_create_cone_twist(RID p_a, const Transform &p_fa, RID p_b, const Transform &p_fb) override {
		last_frame_a = p_fa;
		last_frame_b = p_fb;
		return joint_made("cone_twist", p_a, p_b,
				refuse_joints ? RID() : PhysicsServerSW::joint_create_cone_twist(p_a, p_fa, p_b, p_fb));
	}
	RID joint_create_generic_6dof(RID p_a, const Transform &p_fa, RID p_b, const Transform &p_fb) override {
		last_frame_a = p_fa;
		last_frame_b = p_fb;
		return joint_made("generic_6dof", p_a, p_b,
				refuse_joints ? RID() : PhysicsServerSW::joint_create_generic_6dof(p_a, p_fa, p_b, p_fb));
	}
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override {
		note("pin_joint_set_param " + std::to_string(int(p_param)) + " " + num(p_value));
		PhysicsServerSW::pin_joint_set_param(p_joint, p_param, p_value);
	}
	void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, real_t p_value) override {
		note("hinge_joint_set_param " + std::to_string(int(p_param)) + " " + num(p_value));
		PhysicsServerSW::hinge_joint_set_param(p_joint, p_param, p_value);
	}
	void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) override {
		note("hinge_joint_set_flag " + std::to_string(int(p_flag)) + " " + (p_value ? "true" : "false"));
		PhysicsServerSW::hinge_joint_set_flag(p_joint, p_flag, p_value);
	}
	void slider_joint_set_param(RID p_joint, SliderJointParam p_param, real_t p_value) override {
		note("slider_joint_set_param " + std::to_string(int(p_param)) + " " + num(p_value));
		PhysicsServerSW::slider_joint_set_param(p_joint, p_param, p_value);
	}
	void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, real_t p_value) override {
		note("cone_twist_joint_set_param " + std::to_string(int(p_param)) + " " + num(p_value));
		PhysicsServerSW::cone_twist_joint_set_param(p_joint, p_param, p_value);
	}
	void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, real_t p_value) override {
		note("generic_6dof_joint_set_param " + std::to_string(int(p_axis)) + " " + std::to_string(int(p_param)) + " " +
				num(p_value));
		PhysicsServerSW::generic_6dof_joint_set_param(p_joint, p_axis, p_param, p_value);
	}
	void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_value) override {
		note("generic_6dof_joint_set_flag " + std::to_string(int(p_axis)) + " " + std::to_string(int(p_flag)) + " " +
				(p_value ? "true" : "false"));
		PhysicsServerSW::generic_6dof_joint_set_flag(p_joint, p_axis, p_flag, p_value);
	}
	void joint_set_solver_priority(RID p_joint, int p_priority) override {
		note("joint_set_solver_priority " + std::to_string(p_priority));
		PhysicsServerSW::joint_set_solver_priority(p_joint, p_priority);
	}
	void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override {
		note(std::string("joint_disable_collisions_between_bodies ") + (p_disable ? "true" : "false"));
		PhysicsServerSW::joint_disable_collisions_between_bodies(p_joint, p_disable);
	}
	void body_remove_collision_exception(RID p_body, RID p_body_b) override {
		note("body_remove_collision_exception");
		PhysicsServerSW::body_remove_collision_exception(p_body, p_body_b);
	}
};

class AreaJointFixture : public PhysicsNodeFixture {
protected:
	AreaJointRecordingServer *server = nullptr;

	RecordingPhysicsServer *make_server() override {
		server = new_object<AreaJointRecordingServer>();
		return server;
	}
};

#endif // ZARVO_TESTS_AREA_JOINT_TEST_SUPPORT_H
