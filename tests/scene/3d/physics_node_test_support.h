/*
 * Runs physics nodes against the software server while letting a test watch the calls and replace
 * some answers. A node's call enters RecordingPhysicsServer, is logged as one line of text and
 * goes on to PhysicsServerSW; motion, ray separation and space queries can be answered from
 * scripted values instead. ScriptedBodyState and FunctionScriptInstance stand in for the other
 * side, giving a body's step callback its input and catching a script method call. The fixture
 * starts the servers before the tree and stops them after it, and frame() drives them by one fixed
 * step.
 */
#ifndef ZARVO_TESTS_PHYSICS_NODE_TEST_SUPPORT_H
#define ZARVO_TESTS_PHYSICS_NODE_TEST_SUPPORT_H

// What the 3D physics node tests share: the built-in 3D server with the calls the nodes
// make logged as text, a body state whose values and contacts a test writes, a script
// instance that runs a test's function for one method, and a running tree whose root has
// a 3D world in that server.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"

// The logging overrides write their line before they forward, so the log shows calls in the order
// they arrived, even ones the base server goes on to refuse.
class RecordingPhysicsServer : public PhysicsServerSW {
	static std::string str(real_t p_value) {
		std::ostringstream s;
		s << p_value;
		return s.str();
	}
	static std::string str(const Vector3 &p_v) { return "(" + str(p_v.x) + " " + str(p_v.y) + " " + str(p_v.z) + ")"; }
	static std::string str(bool p_value) { return p_value ? "true" : "false"; }
	void log(const std::string &p_call) {
		// Turning recording off silences this log alone; the calls still reach the server.
		if (recording) {
			calls.push_back(p_call);
		}
	}

public:
	std::vector<std::string> calls;
	bool recording = true;

	std::vector<std::string> take() {
		std::vector<std::string> out;
		// The swap empties calls, so two takes in a row split the log without overlap.
		out.swap(calls);
		return out;
	}
	// The calls whose text starts with p_prefix, in order.
	std::vector<std::string> with(const std::string &p_prefix) const {
		std::vector<std::string> out;
		for (const std::string &c : calls) {
			// A prefix may match several calls: "body_set_collision_" picks up both layer and
			// mask. Ending it with a space pins one name. Text shorter than the prefix does not
			// match.
			if (c.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}

	RID body_create(BodyMode p_mode, bool p_init_sleeping) override {
		log("body_create " + std::to_string(int(p_mode)) + " " + str(p_init_sleeping));
		return PhysicsServerSW::body_create(p_mode, p_init_sleeping);
	}
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override {
		log("body_attach_object_instance_id " + std::to_string(p_id));
		PhysicsServerSW::body_attach_object_instance_id(p_body, p_id);
	}
	void body_set_space(RID p_body, RID p_space) override {
		// Tells entering a space from leaving one without putting a RID value in the text.
		log(std::string("body_set_space ") + (p_space.is_valid() ? "space" : "none"));
		PhysicsServerSW::body_set_space(p_body, p_space);
	}
	void body_set_mode(RID p_body, BodyMode p_mode) override {
		log("body_set_mode " + std::to_string(int(p_mode)));
		PhysicsServerSW::body_set_mode(p_body, p_mode);
	}
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform, bool p_disabled) override {
		// Of the transform, just the origin is written; a change of rotation or scale alone gives
		// the same text.
		log("body_add_shape " + str(p_transform.origin) + " " + str(p_disabled));
		PhysicsServerSW::body_add_shape(p_body, p_shape, p_transform, p_disabled);
	}
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) override {
		log("body_set_shape_transform " + std::to_string(p_shape_idx) + " " + str(p_transform.origin));
		PhysicsServerSW::body_set_shape_transform(p_body, p_shape_idx, p_transform);
	}
	void body_remove_shape(RID p_body, int p_shape_idx) override {
		log("body_remove_shape " + std::to_string(p_shape_idx));
		PhysicsServerSW::body_remove_shape(p_body, p_shape_idx);
	}
	void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override {
		log("body_set_shape_disabled " + std::to_string(p_shape_idx) + " " + str(p_disabled));
		PhysicsServerSW::body_set_shape_disabled(p_body, p_shape_idx, p_disabled);
	}
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override {
		log("body_set_collision_layer " + std::to_string(p_layer));
		PhysicsServerSW::body_set_collision_layer(p_body, p_layer);
	}
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override {
		log("body_set_collision_mask " + std::to_string(p_mask));
		PhysicsServerSW::body_set_collision_mask(p_body, p_mask);
	}
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override {
		log("body_set_param " + std::to_string(int(p_param)) + " " + str(p_value));
		PhysicsServerSW::body_set_param(p_body, p_param, p_value);
	}
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override {
		// The Variant holds a different type depending on the state, so it has to be converted by
		// state before it can be printed. A transform shows just its origin, the two velocities
		// show as vectors such as (0 -1 0), and the remaining states are read as bools.
		std::string value;
		if (p_state == BODY_STATE_TRANSFORM) {
			value = str(Transform(p_variant).origin);
		} else if (p_state == BODY_STATE_LINEAR_VELOCITY || p_state == BODY_STATE_ANGULAR_VELOCITY) {
			value = str(Vector3(p_variant));
		} else {
			value = str(bool(p_variant));
		}
		log("body_set_state " + std::to_string(int(p_state)) + " " + value);
		PhysicsServerSW::body_set_state(p_body, p_state, p_variant);
	}
	void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) override {
		log("body_set_axis_velocity " + str(p_axis_velocity));
		PhysicsServerSW::body_set_axis_velocity(p_body, p_axis_velocity);
	}
	void body_set_omit_force_integration(RID p_body, bool p_omit) override {
		log("body_set_omit_force_integration " + str(p_omit));
		PhysicsServerSW::body_set_omit_force_integration(p_body, p_omit);
	}
	void body_set_ray_pickable(RID p_body, bool p_enable) override {
		log("body_set_ray_pickable " + str(p_enable));
		PhysicsServerSW::body_set_ray_pickable(p_body, p_enable);
	}
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
			const Variant &p_udata) override {
		// The receiver and user data are left out. An empty method name leaves the text ending in
		// the space after the call's name.
		log("body_set_force_integration_callback " + std::string(String(p_method).utf8().get_data()));
		PhysicsServerSW::body_set_force_integration_callback(p_body, p_receiver, p_method, p_udata);
	}
	void body_add_collision_exception(RID p_body, RID p_body_b) override {
		log("body_add_collision_exception");
		PhysicsServerSW::body_add_collision_exception(p_body, p_body_b);
	}
	void body_set_kinematic_safe_margin(RID p_body, real_t p_margin) override {
		log("body_set_kinematic_safe_margin " + str(p_margin));
		PhysicsServerSW::body_set_kinematic_safe_margin(p_body, p_margin);
	}
	void body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) override {
		log("body_set_axis_lock " + std::to_string(int(p_axis)) + " " + str(p_lock));
		PhysicsServerSW::body_set_axis_lock(p_body, p_axis, p_lock);
	}

	// With scripted_queries on, the motion tests answer from these queues instead of the
	// space (an empty queue answers "not blocked, nothing moved"), so a test can hand a
	// kinematic body any contact it likes.
	struct ScriptedMotion {
		bool blocked = false;
		MotionTestResult result;
	};
	struct ScriptedSeparation {
		Vector3 recover;
		std::vector<RaySeparationResult> results;
	};
	bool scripted_queries = false;
	std::deque<ScriptedMotion> motions;
	std::deque<ScriptedSeparation> separations;

	bool body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia,
			MotionTestResult *r_result, bool p_exclude_raycast_shapes) override {
		log("body_test_motion " + str(p_from.origin) + " " + str(p_motion) + " " + str(p_infinite_inertia) + " " +
				str(p_exclude_raycast_shapes));
		if (!scripted_queries) {
			return PhysicsServerSW::body_test_motion(p_body, p_from, p_motion, p_infinite_inertia, r_result,
					p_exclude_raycast_shapes);
		}
		// r_result is left untouched here, so the caller sees whatever it put there before the
		// call.
		if (motions.empty()) {
			return false;
		}
		// Copied, not referenced, because pop_front destroys the front element. Each scripted call
		// uses up one entry: with two queued, a body that tests three times gets both and then
		// "not blocked".
		const ScriptedMotion m = motions.front();
		motions.pop_front();
		if (r_result) {
			*r_result = m.result;
		}
		return m.blocked;
	}
	int body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia,
			Vector3 &r_recover_motion, RaySeparationResult *r_results, int p_result_max, real_t p_margin) override {
		log("body_test_ray_separation " + str(p_transform.origin) + " " + std::to_string(p_result_max) + " " +
				str(p_margin));
		if (!scripted_queries) {
			return PhysicsServerSW::body_test_ray_separation(p_body, p_transform, p_infinite_inertia, r_recover_motion,
					r_results, p_result_max, p_margin);
		}
		// As with motions, running dry leaves the output arguments alone; zero tells the caller
		// there is nothing to read.
		if (separations.empty()) {
			return 0;
		}
		const ScriptedSeparation s = separations.front();
		separations.pop_front();
		r_recover_motion = s.recover;
		// r_results has room for p_result_max entries. With six scripted and a limit of four, four
		// are copied and 4 is returned; the other two are dropped with the entry.
		const int n = std::min(int(s.results.size()), p_result_max);
		for (int i = 0; i < n; i++) {
			r_results[i] = s.results[i];
		}
		return n;
	}

	// When set, every space answers its queries through this state instead of its own;
	// with no_direct_state the server has none to give.
	PhysicsDirectSpaceState *scripted_space_state = nullptr;
	bool no_direct_state = false;
	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override {
		// Tested first, so it wins over a scripted state that is also set.
		if (no_direct_state) {
			return nullptr;
		}
		return scripted_space_state ? scripted_space_state : PhysicsServerSW::space_get_direct_state(p_space);
	}

	// Kept apart from the calls: shapes freed by their last reference would interleave.
	std::vector<RID> freed;
	void free_rid(RID p_rid) override {
		// Filled whether or not recording is on, and take() does not clear it, so a RID freed
		// during SetUp would stay in the list. The stored RID is good for comparing, no longer for
		// use.
		freed.push_back(p_rid);
		PhysicsServerSW::free_rid(p_rid);
	}
};

// A body state a test fills in; the getters the step callback reads are logged.
class ScriptedBodyState : public PhysicsDirectBodyState {
public:
	// What the collider and shape getters below return for one index; the getters for contact
	// positions, normals, impulse and velocity ignore it and answer zero.
	struct Contact {
		RID collider;
		ObjectID collider_id = 0;
		int local_shape = 0;
		int collider_shape = 0;
	};

	Transform transform;
	Vector3 linear_velocity;
	Vector3 angular_velocity;
	Basis inverse_inertia;
	bool sleeping = false;
	std::vector<Contact> contacts;
	// Points at a list the test owns; null turns the notes off. A script function can add to the
	// same list and so show where its call falls among the reads.
	mutable std::vector<std::string> *reads = nullptr;

	void note(const char *p_what) const {
		if (reads) {
			reads->push_back(p_what);
		}
	}

	// Fixed, neutral answers: no gravity or damping, and a unit inverse mass and inertia.
	Vector3 get_total_gravity() const override { return Vector3(); }
	real_t get_total_angular_damp() const override { return 0; }
	real_t get_total_linear_damp() const override { return 0; }
	Vector3 get_center_of_mass() const override { return Vector3(); }
	Basis get_principal_inertia_axes() const override { return Basis(); }
	real_t get_inverse_mass() const override { return 1; }
	Vector3 get_inverse_inertia() const override { return Vector3(1, 1, 1); }
	Basis get_inverse_inertia_tensor() const override {
		note("inertia");
		return inverse_inertia;
	}
	// Writes the field the getter returns, so a change made during the callback is visible to
	// later reads. The setters add no note.
	void set_linear_velocity(const Vector3 &p_velocity) override { linear_velocity = p_velocity; }
	Vector3 get_linear_velocity() const override {
		note("linear_velocity");
		return linear_velocity;
	}
	void set_angular_velocity(const Vector3 &p_velocity) override { angular_velocity = p_velocity; }
	Vector3 get_angular_velocity() const override {
		note("angular_velocity");
		return angular_velocity;
	}
	void set_transform(const Transform &p_transform) override { transform = p_transform; }
	Transform get_transform() const override {
		note("transform");
		return transform;
	}
	// Forces and impulses are dropped: nothing here integrates them, so the velocities stay as
	// they were set.
	void add_central_force(const Vector3 &) override {}
	void add_force(const Vector3 &, const Vector3 &) override {}
	void add_torque(const Vector3 &) override {}
	void apply_central_impulse(const Vector3 &) override {}
	void apply_impulse(const Vector3 &, const Vector3 &) override {}
	void apply_torque_impulse(const Vector3 &) override {}
	void set_sleep_state(bool p_sleep) override { sleeping = p_sleep; }
	bool is_sleeping() const override {
		note("sleeping");
		return sleeping;
	}
	int get_contact_count() const override {
		note("contacts");
		return int(contacts.size());
	}
	Vector3 get_contact_local_position(int) const override { return Vector3(); }
	Vector3 get_contact_local_normal(int) const override { return Vector3(); }
	real_t get_contact_impulse(int) const override { return 0; }
	// p_idx must lie between 0 and get_contact_count() - 1.
	int get_contact_local_shape(int p_idx) const override { return contacts[p_idx].local_shape; }
	RID get_contact_collider(int p_idx) const override { return contacts[p_idx].collider; }
	Vector3 get_contact_collider_position(int) const override { return Vector3(); }
	ObjectID get_contact_collider_id(int p_idx) const override { return contacts[p_idx].collider_id; }
	int get_contact_collider_shape(int p_idx) const override { return contacts[p_idx].collider_shape; }
	Vector3 get_contact_collider_velocity_at_position(int) const override { return Vector3(); }
	real_t get_step() const override { return 1.0f / 60.0f; }
	PhysicsDirectSpaceState *get_space_state() override { return nullptr; }
};

// A script instance that answers one method with a test's function.
class FunctionScriptInstance : public ScriptInstance {
public:
	// Set both: has_method answers from the name alone, while call needs the function as well and
	// otherwise reports CALL_INVALID_METHOD.
	StringName method;
	std::function<void(const Variant **, int)> function;

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override { return p_method == method; }
	using ScriptInstance::call;
	// Overriding this overload would hide the base class's other call forms, which is why the
	// using line above brings them in.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		if (p_method == method && function) {
			function(p_args, p_argcount);
			r_error.error = Variant::CallError::CALL_OK;
		} else {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		}
		return Variant();
	}
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }
};

class PhysicsNodeFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *own_engine = nullptr;
	VisualServerRaster *vs = nullptr;
	RecordingPhysicsServer *physics = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	static constexpr float STEP = 1.0f / 60.0f;

	// A fixture that logs more of the server's calls hands its own recording server here.
	virtual RecordingPhysicsServer *make_server() { return new_object<RecordingPhysicsServer>(); }
	// And one that records what reaches the visual server hands its own here.
	virtual VisualServerRaster *make_visual_server() { return new_object<VisualServerRaster>(); }

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		// Reuses an engine that exists already and notes ownership in own_engine, so TearDown
		// frees just what was made here.
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		RasterizerDummy::make_current();
		// Calling the make hooks from SetUp rather than a constructor lets a derived fixture's
		// override take effect.
		vs = make_visual_server();
		vs->init();
		physics = make_server();
		physics->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		// Throws away the calls logged while the tree started, so a test's log begins with its
		// own.
		physics->take();
	}
	void TearDown() override {
		// The tree goes first because nodes leaving it may still call both servers, as when a body
		// frees its RID; the message queue and settings, made first, go last.
		tree->finish();
		free_object(tree);
		physics->finish();
		free_object(physics);
		vs->finish();
		free_object(vs);
		if (own_engine) {
			free_object(own_engine);
		}
		free_object(queue);
		free_object(settings);
	}

	template <class T>
	T *make(const char *p_name, Node *p_parent = nullptr) {
		// The name is set before add_child, so that anything reacting to the node's arrival
		// already sees it. Without a parent the caller has to free the node.
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		if (p_parent) {
			p_parent->add_child(node);
		}
		return node;
	}

	// One physics frame as the main loop runs it: the state reports, the tree, the step.
	void frame() {
		// The order matters: motion worked out by step() is reported to the nodes by the next
		// frame's flush_queries, so a test that wants to see a node moved by the simulation needs
		// a second frame. Time comes from STEP, not from a clock, so one call advances by 1/60 s.
		physics->flush_queries();
		tree->iteration(STEP);
		physics->step(STEP);
	}
};

#endif // ZARVO_TESTS_PHYSICS_NODE_TEST_SUPPORT_H
