/*
 * Lets tests watch and steer the traffic between 2D physics nodes and the software physics server.
 * Calls on the server are written down as text and forwarded, except that a motion or ray
 * separation test takes its answer from a script while one is queued. In the other direction, a
 * hand-filled body state can stand for what the server reports to a body, and a recorder turns
 * emitted signals into lines. The fixture ties the logging server to a scene tree and advances
 * both in a fixed order, one physics frame at a time.
 */
#ifndef ZARVO_TESTS_PHYSICS_2D_NODES_TEST_SUPPORT_H
#define ZARVO_TESTS_PHYSICS_2D_NODES_TEST_SUPPORT_H

// What the tests of the 2D physics nodes share: the software 2D server with the calls
// the nodes make logged as text (and motion tests that can be scripted), a direct body
// state whose contacts a test sets, a signal recorder, and a fixture with settings, a
// message queue and a scene tree whose world has a real space.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

// Logs "name arg arg ..." per call, RIDs as "#id", then does the real work. Motion tests
// and ray separations answer from the scripted queues while those hold entries.
class Physics2DNodeCallLog : public Physics2DServerSW {
public:
	static std::string str(const RID &p_rid) { return p_rid.is_valid() ? "#" + std::to_string(p_rid.get_id()) : "#-"; }
	static std::string str(bool p_value) { return p_value ? "true" : "false"; }
	static std::string str(int p_value) { return std::to_string(p_value); }
	// The unsigned overloads are needed for layers and masks: with only bool, int and float to
	// choose from, an unsigned argument would be ambiguous and not compile.
	static std::string str(uint32_t p_value) { return std::to_string(p_value); }
	static std::string str(uint64_t p_value) { return std::to_string(p_value); }
	static std::string str(float p_value) {
		std::ostringstream s;
		// Adding positive zero turns -0 into 0 and leaves other values alone, so a rotated or
		// negated vector still prints "(0 1)". Six significant digits are kept: 1/60 prints as
		// "0.0166667".
		s << (p_value + 0.0f); // No "-0".
		return s.str();
	}
	static std::string str(const Vector2 &p_v) { return "(" + str(p_v.x) + " " + str(p_v.y) + ")"; }
	static std::string str(const Transform2D &p_t) {
		// Each column goes through the Vector2 format, so the identity reads "[(1 0) (0 1) (0
		// 0)]": x axis, y axis, origin. The canvas call log writes transforms differently, so
		// expected strings cannot be shared.
		return "[" + str(p_t[0]) + " " + str(p_t[1]) + " " + str(p_t[2]) + "]";
	}
	// Transforms, vectors and reals are sent back through the overloads above, so a value looks
	// the same whether it came in a Variant or directly. Other types use the engine's own String
	// conversion. A real is narrowed to float first, which hides digits beyond float precision.
	static std::string str(const Variant &p_v) {
		if (p_v.get_type() == Variant::TRANSFORM2D) {
			return str(Transform2D(p_v));
		}
		if (p_v.get_type() == Variant::VECTOR2) {
			return str(Vector2(p_v));
		}
		if (p_v.get_type() == Variant::REAL) {
			return str(float(p_v));
		}
		return String(p_v).utf8().get_data();
	}
	static std::string str(const StringName &p_name) { return String(p_name).utf8().get_data(); }
	// Tells only whether there is an object. Without this overload a pointer would convert to bool
	// and be logged as "true" or "false".
	static std::string str(const Object *p_object) { return p_object ? "obj" : "null"; }

	std::vector<std::string> calls;

	struct Motion {
		bool collided = false;
		MotionResult result;
	};
	// Scripted answers, used from the front, one per body_test_motion() call. Once the queue runs
	// out, calls go to the real server again, so a test has to queue as many entries as the node
	// makes calls.
	std::deque<Motion> motions;
	struct Separation {
		Vector2 recover;
		std::vector<SeparationResult> results;
	};
	// The same kind of script for body_test_ray_separation(), used up independently of motions.
	std::deque<Separation> separations;

	// The calls whose names start with p_prefix, in order.
	std::vector<std::string> with(const std::string &p_prefix) const {
		std::vector<std::string> out;
		for (const std::string &c : calls) {
			if (c.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}

private:
	template <class... A>
	void add(const char *p_name, const A &...p_args) {
		// The str() overload is chosen by each argument's static type, which is why the callers
		// below cast enums to int and real_t to float.
		std::string line = p_name;
		((line += " " + str(p_args)), ...);
		calls.push_back(line);
	}

public:
	void body_set_space(RID p_body, RID p_space) override {
		add("body_set_space", p_body, p_space);
		Physics2DServerSW::body_set_space(p_body, p_space);
	}
	void area_set_space(RID p_area, RID p_space) override {
		add("area_set_space", p_area, p_space);
		Physics2DServerSW::area_set_space(p_area, p_space);
	}
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_value) override {
		// The state is logged as its enum number, followed by the value in the Variant format
		// above, so a transform state shows its three columns.
		add("body_set_state", p_body, int(p_state), p_value);
		Physics2DServerSW::body_set_state(p_body, p_state, p_value);
	}
	void area_set_transform(RID p_area, const Transform2D &p_transform) override {
		add("area_set_transform", p_area, p_transform);
		Physics2DServerSW::area_set_transform(p_area, p_transform);
	}
	void body_set_mode(RID p_body, BodyMode p_mode) override {
		add("body_set_mode", p_body, int(p_mode));
		Physics2DServerSW::body_set_mode(p_body, p_mode);
	}
	void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform, bool p_disabled) override {
		// The shape's index is not part of the line; later calls such as body_set_shape_transform
		// log an index, so a test has to count the shapes added to match the two.
		add("body_add_shape", p_body, p_shape, p_transform, p_disabled);
		Physics2DServerSW::body_add_shape(p_body, p_shape, p_transform, p_disabled);
	}
	void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform, bool p_disabled) override {
		add("area_add_shape", p_area, p_shape, p_transform, p_disabled);
		Physics2DServerSW::area_add_shape(p_area, p_shape, p_transform, p_disabled);
	}
	void body_remove_shape(RID p_body, int p_index) override {
		add("body_remove_shape", p_body, p_index);
		Physics2DServerSW::body_remove_shape(p_body, p_index);
	}
	void area_remove_shape(RID p_area, int p_index) override {
		add("area_remove_shape", p_area, p_index);
		Physics2DServerSW::area_remove_shape(p_area, p_index);
	}
	void body_set_shape_transform(RID p_body, int p_index, const Transform2D &p_transform) override {
		add("body_set_shape_transform", p_body, p_index, p_transform);
		Physics2DServerSW::body_set_shape_transform(p_body, p_index, p_transform);
	}
	void body_set_shape_disabled(RID p_body, int p_index, bool p_disabled) override {
		add("body_set_shape_disabled", p_body, p_index, p_disabled);
		Physics2DServerSW::body_set_shape_disabled(p_body, p_index, p_disabled);
	}
	void body_set_shape_as_one_way_collision(RID p_body, int p_index, bool p_enable, float p_margin) override {
		add("body_set_shape_as_one_way_collision", p_body, p_index, p_enable, p_margin);
		Physics2DServerSW::body_set_shape_as_one_way_collision(p_body, p_index, p_enable, p_margin);
	}
	void body_set_pickable(RID p_body, bool p_pickable) override {
		add("body_set_pickable", p_body, p_pickable);
		Physics2DServerSW::body_set_pickable(p_body, p_pickable);
	}
	void area_set_pickable(RID p_area, bool p_pickable) override {
		add("area_set_pickable", p_area, p_pickable);
		Physics2DServerSW::area_set_pickable(p_area, p_pickable);
	}
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override {
		add("body_set_collision_layer", p_body, p_layer);
		Physics2DServerSW::body_set_collision_layer(p_body, p_layer);
	}
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override {
		add("body_set_collision_mask", p_body, p_mask);
		Physics2DServerSW::body_set_collision_mask(p_body, p_mask);
	}
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override {
		// The cast to float keeps the call unambiguous if real_t is double, and gives the same
		// digits in both builds.
		add("body_set_param", p_body, int(p_param), float(p_value));
		Physics2DServerSW::body_set_param(p_body, p_param, p_value);
	}
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override {
		add("area_set_param", p_area, int(p_param), p_value);
		Physics2DServerSW::area_set_param(p_area, p_param, p_value);
	}
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		// The receiver shows as "obj" or "null", which is enough to tell setting a callback from
		// clearing it, but not which object receives it.
		add("area_set_monitor_callback", p_area, p_receiver, p_method);
		Physics2DServerSW::area_set_monitor_callback(p_area, p_receiver, p_method);
	}
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override {
		add("area_set_area_monitor_callback", p_area, p_receiver, p_method);
		Physics2DServerSW::area_set_area_monitor_callback(p_area, p_receiver, p_method);
	}
	void area_set_monitorable(RID p_area, bool p_monitorable) override {
		add("area_set_monitorable", p_area, p_monitorable);
		Physics2DServerSW::area_set_monitorable(p_area, p_monitorable);
	}
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
			const Variant &p_udata) override {
		// The user data is passed on but not logged.
		add("body_set_force_integration_callback", p_body, p_receiver, p_method);
		Physics2DServerSW::body_set_force_integration_callback(p_body, p_receiver, p_method, p_udata);
	}
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override {
		add("body_set_max_contacts_reported", p_body, p_contacts);
		Physics2DServerSW::body_set_max_contacts_reported(p_body, p_contacts);
	}
	void joint_set_param(RID p_joint, JointParam p_param, real_t p_value) override {
		// The joint setters log no joint RID, here or in the pin and spring versions below, so a
		// test with several joints has to rely on the order of calls.
		add("joint_set_param", int(p_param), float(p_value));
		Physics2DServerSW::joint_set_param(p_joint, p_param, p_value);
	}
	void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override {
		add("joint_disable_collisions_between_bodies", p_disable);
		Physics2DServerSW::joint_disable_collisions_between_bodies(p_joint, p_disable);
	}
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) override {
		// Logged before the joint exists, so the line holds the anchor and the two bodies but not
		// the new RID. A joint to a single body shows "#-" for the missing one.
		add("pin_joint_create", p_anchor, p_body_a, p_body_b);
		return Physics2DServerSW::pin_joint_create(p_anchor, p_body_a, p_body_b);
	}
	RID groove_joint_create(const Vector2 &p_a1, const Vector2 &p_a2, const Vector2 &p_b, RID p_body_a,
			RID p_body_b) override {
		add("groove_joint_create", p_a1, p_a2, p_b, p_body_a, p_body_b);
		return Physics2DServerSW::groove_joint_create(p_a1, p_a2, p_b, p_body_a, p_body_b);
	}
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a,
			RID p_body_b) override {
		add("damped_spring_joint_create", p_anchor_a, p_anchor_b, p_body_a, p_body_b);
		return Physics2DServerSW::damped_spring_joint_create(p_anchor_a, p_anchor_b, p_body_a, p_body_b);
	}
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override {
		add("pin_joint_set_param", int(p_param), float(p_value));
		Physics2DServerSW::pin_joint_set_param(p_joint, p_param, p_value);
	}
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) override {
		add("damped_string_joint_set_param", int(p_param), float(p_value));
		Physics2DServerSW::damped_string_joint_set_param(p_joint, p_param, p_value);
	}
	bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
			real_t p_margin, MotionResult *r_result, bool p_exclude_raycast_shapes) override {
		// Logged for scripted and real answers alike, so a test can count the attempts a node
		// made. The inertia flag and the margin are left out.
		add("body_test_motion", p_body, p_from, p_motion, p_exclude_raycast_shapes);
		if (motions.empty()) {
			return Physics2DServerSW::body_test_motion(p_body, p_from, p_motion, p_infinite_inertia, p_margin,
					r_result, p_exclude_raycast_shapes);
		}
		// Copied, not referenced, because pop_front() destroys the entry.
		const Motion m = motions.front();
		motions.pop_front();
		// The caller may pass null when it only wants to know whether there is a hit. When a
		// result is wanted it is written even if the scripted motion did not collide.
		if (r_result) {
			*r_result = m.result;
		}
		return m.collided;
	}
	int body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia,
			Vector2 &r_recover_motion, SeparationResult *r_results, int p_result_max, real_t p_margin) override {
		add("body_test_ray_separation", p_body, p_result_max);
		if (separations.empty()) {
			return Physics2DServerSW::body_test_ray_separation(p_body, p_transform, p_infinite_inertia,
					r_recover_motion, r_results, p_result_max, p_margin);
		}
		const Separation s = separations.front();
		separations.pop_front();
		// Set even when the script has no results, so a pure push-out can be scripted by itself.
		r_recover_motion = s.recover;
		int n = 0;
		for (const SeparationResult &r : s.results) {
			// Never writes past the caller's array. With three scripted results and room for two,
			// the first two are copied, the third is dropped and 2 is returned.
			if (n < p_result_max) {
				r_results[n++] = r;
			}
		}
		return n;
	}
};

// A body state a test fills: contacts, transform, velocities, sleeping.
class ScriptedBodyState2D : public Physics2DDirectBodyState {
	ZARVO_CLASS(ScriptedBodyState2D, Physics2DDirectBodyState);

public:
	struct Contact {
		RID collider;
		ObjectID id = 0;
		int local_shape = 0;
		int collider_shape = 0;
	};
	// Index i in the contact getters is the position in this list. A test can change it between
	// two state callbacks to play contacts appearing and ending.
	std::vector<Contact> contacts;
	Transform2D transform;
	Vector2 linear_velocity;
	real_t angular_velocity = 0;
	bool sleeping = false;

	// Fixed answers for what this state does not simulate: no gravity, no damping, and a unit
	// inverse mass and inertia.
	Vector2 get_total_gravity() const override { return Vector2(); }
	real_t get_total_linear_damp() const override { return 0; }
	real_t get_total_angular_damp() const override { return 0; }
	real_t get_inverse_mass() const override { return 1; }
	real_t get_inverse_inertia() const override { return 1; }
	// The setters store into the public fields, so a test can fill in a value for a node to read,
	// or read back what the node wrote.
	void set_linear_velocity(const Vector2 &p_velocity) override { linear_velocity = p_velocity; }
	Vector2 get_linear_velocity() const override { return linear_velocity; }
	void set_angular_velocity(real_t p_velocity) override { angular_velocity = p_velocity; }
	real_t get_angular_velocity() const override { return angular_velocity; }
	void set_transform(const Transform2D &p_transform) override { transform = p_transform; }
	Transform2D get_transform() const override { return transform; }
	// Forces and impulses are ignored: the velocities change only through their setters or by
	// direct assignment.
	void add_central_force(const Vector2 &) override {}
	void add_force(const Vector2 &, const Vector2 &) override {}
	void add_torque(real_t) override {}
	void apply_central_impulse(const Vector2 &) override {}
	void apply_torque_impulse(real_t) override {}
	void apply_impulse(const Vector2 &, const Vector2 &) override {}
	void set_sleep_state(bool p_sleep) override { sleeping = p_sleep; }
	bool is_sleeping() const override { return sleeping; }
	int get_contact_count() const override { return int(contacts.size()); }
	Vector2 get_contact_local_position(int) const override { return Vector2(); }
	Vector2 get_contact_local_normal(int) const override { return Vector2(); }
	// The index is not checked, here or in the other getters that read contacts, so it has to lie
	// between 0 and get_contact_count() - 1. Contact positions, normals and velocities are zero
	// for any index.
	int get_contact_local_shape(int p_i) const override { return contacts[size_t(p_i)].local_shape; }
	RID get_contact_collider(int p_i) const override { return contacts[size_t(p_i)].collider; }
	Vector2 get_contact_collider_position(int) const override { return Vector2(); }
	ObjectID get_contact_collider_id(int p_i) const override { return contacts[size_t(p_i)].id; }
	int get_contact_collider_shape(int p_i) const override { return contacts[size_t(p_i)].collider_shape; }
	Variant get_contact_collider_shape_metadata(int) const override { return Variant(); }
	Vector2 get_contact_collider_velocity_at_position(int) const override { return Vector2(); }
	// Matches the default step of the fixture's frame().
	real_t get_step() const override { return 1.0f / 60.0f; }
	// There is no space behind this state, so code that asks for one gets null and has to cope
	// with it.
	Physics2DDirectSpaceState *get_space_state() override { return nullptr; }
};

// Records every signal it is connected to as "name arg ..." (objects by their name
// when they are nodes), and can run a hook on each.
class SignalLog : public Object {
	ZARVO_CLASS(SignalLog, Object);

public:
	std::vector<std::string> lines;
	// Optional; when set, it is called with the line just recorded.
	std::function<void(const std::string &)> on_signal;

	// Overriding call() catches a signal before any method lookup, so the receiving methods need
	// not be declared or registered. The method name becomes the first word, and a signal with a
	// node named Ball as its argument gives the signal's name followed by "Ball".
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		std::string line = String(p_method).utf8().get_data();
		for (int i = 0; i < p_argcount; i++) {
			const Variant &v = *p_args[i];
			if (v.get_type() == Variant::OBJECT) {
				Object *o = v;
				Node *n = Object::cast_to<Node>(o);
				// Nodes are written by name, other objects as "obj" and a null object as "null".
				line += " " + (n ? std::string(String(n->get_name()).utf8().get_data()) : std::string(o ? "obj" : "null"));
			} else if (v.get_type() == Variant::_RID) {
				// The id is left out, so expected lines do not depend on how many RIDs were handed
				// out before.
				line += " rid";
			} else {
				line += " " + std::string(String(v).utf8().get_data());
			}
		}
		// Stored before the hook runs, so the hook finds its own line in the list, and signals it
		// sets off in turn are recorded after it.
		lines.push_back(line);
		// Reports success for whatever name and arguments came, so the emitter sees no call error.
		r_error.error = Variant::CallError::CALL_OK;
		if (on_signal) {
			on_signal(line);
		}
		return Variant();
	}

	// Connects every listed signal of p_source to a method of the same name here.
	void listen(Object *p_source, const std::vector<const char *> &p_signals) {
		for (const char *s : p_signals) {
			// Signal and method share one name, which is how call() knows which signal arrived.
			// The source is not part of the line, so two sources sending the same signal to one
			// log look alike.
			p_source->connect(StringName(s), this, StringName(s));
		}
	}
};

class Physics2DNodeFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Physics2DNodeCallLog *ps = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	// The space of the root viewport's world, for tests that put bodies or areas into it directly.
	// It belongs to the world and is not freed here.
	RID space;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		ps = new_object<Physics2DNodeCallLog>();
		// The server has to be running before the tree starts, because the root's world needs it
		// for the space read at the end of SetUp.
		ps->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		space = root->get_world_2d()->get_space();
	}
	void TearDown() override {
		// Nodes leave the tree while the server is still there to take their last calls, and the
		// queue is flushed before it shuts down for the same reason.
		tree->finish();
		free_object(tree);
		queue->flush();
		ps->finish();
		free_object(ps);
		free_object(queue);
		free_object(settings);
		// Comes last, once the tree, the server and the settings are gone.
		ClassDB::cleanup_defaults();
	}

	template <class T>
	static T *make(const char *p_name) {
		// Returns a raw pointer that the fixture does not track; a node never added to the tree
		// has to be freed by the test.
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		return node;
	}

	// One physics frame as the main loop runs it: the server's flush, the tree's
	// physics step, then the server's step.
	void frame(float p_step = 1.0f / 60.0f) {
		// The order sets what a test can see. Results waiting from an earlier step are flushed to
		// the nodes first, then the nodes run, and the server steps last with what they changed.
		// An overlap found by this step therefore reaches the nodes in the flush of the next
		// frame(), so a test of entering or leaving needs more than one call.
		ps->sync();
		ps->flush_queries();
		tree->iteration(p_step);
		ps->end_sync();
		ps->step(p_step);
	}

	// Formats a RID as the log does, so tests can build expected lines without knowing the actual
	// ids.
	static std::string r(const RID &p_rid) { return Physics2DNodeCallLog::str(p_rid); }
	// Takes the RID from the node itself, so the pointer must not be null.
	static std::string r(const CollisionObject2D *p_object) { return Physics2DNodeCallLog::str(p_object->get_rid()); }
};

#endif // ZARVO_TESTS_PHYSICS_2D_NODES_TEST_SUPPORT_H
