// What scripts see of the 3D server: the bound operations and constants, the defaults of
// the bound arguments, and the script query classes with their reports.

#include <functional>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "core/os/semaphore.h"
#include "core/resource.h"
#include "tests/servers/physics/physics_server_3d_fixture.h"
#include "tests/test_utils.h"

namespace {

// Drives the 3D server by name, as scripts do, and checks the answers against the typed interface.
// Names and defaults are read from ClassDB and then used through Object::call(). Queries go into
// the direct space state as a counted parameter object and come back as arrays and dictionaries,
// with refusals read from captured reports. The fixture enters the classes before each test body,
// since the lookups by name depend on it. The threaded test puts a forwarding state between the
// script form and the server, so that it can free a collider midway.
class PhysicsScript3DTest : public PhysicsServer3DTest {
protected:
	void SetUp() override {
		PhysicsServer3DTest::SetUp();
		sw->post_initialize(); // Enters the classes, as the server's creation function does.
	}
};

// The same, for the tests that run a second thread.
class PhysicsScript3DThreads : public PhysicsScript3DTest {};

// Copies the bytes into a std::string before the temporary UTF-8 buffer dies at the end of the
// statement. Returning the bare pointer would leave it dangling; the copy also lets gtest compare
// text by value.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

TEST_F(PhysicsScript3DTest, BindsTheScriptOperationsOnly) {
	const char *bound[] = { "shape_create", "space_get_direct_state", "area_add_shape", "area_is_ray_pickable", "body_create",
		"body_get_direct_state", "joint_create_pin", "pin_joint_get_local_b", "joint_create_hinge", "hinge_joint_get_flag",
		"joint_create_slider", "slider_joint_get_param", "joint_create_cone_twist", "cone_twist_joint_get_param",
		"joint_get_type", "joint_set_solver_priority", "joint_get_solver_priority", "joint_create_generic_6dof",
		"generic_6dof_joint_get_flag", "free_rid", "set_active", "get_process_info" };
	for (const char *name : bound) {
		EXPECT_TRUE(ClassDB::has_method("PhysicsServer", name)) << name;
	}
	// These are members of the C++ interface that scripts must not reach, such as stepping and
	// shutting down the server. Binding one of them fails here by name.
	const char *native_only[] = { "shape_set_margin", "shape_get_custom_solver_bias", "space_set_debug_contacts",
		"body_set_applied_force", "body_set_user_flags", "body_get_collision_exceptions",
		"body_set_contacts_reported_depth_threshold", "body_test_motion", "body_test_ray_separation",
		"joint_create_hinge_simple", "joint_disable_collisions_between_bodies",
		"joint_is_disabled_collisions_between_bodies", "soft_body_create", "init", "step", "flush_queries", "finish",
		"is_flushing_queries" };
	for (const char *name : native_only) {
		EXPECT_FALSE(ClassDB::has_method("PhysicsServer", name)) << name;
	}
	List<MethodSignature> methods;
	ClassDB::get_method_list("PhysicsServer", &methods, true);
	// The two name lists are samples. The exact total also catches a method bound or dropped that
	// neither list names, so it has to change together with the bindings.
	EXPECT_EQ(methods.size(), 113);
	List<String> constants;
	ClassDB::get_integer_constant_list("PhysicsServer", &constants, true);
	EXPECT_EQ(constants.size(), 125);
	// A right count can still hide two constants with swapped values, so some values are pinned as
	// well. An entry inserted early in an implicitly numbered enumeration shifts the later ones,
	// which a MAX entry such as SLIDER_JOINT_MAX shows.
	const struct {
		const char *name;
		int value;
	} values[] = { { "JOINT_6DOF", 4 }, { "SLIDER_JOINT_MAX", 22 }, { "G6DOF_JOINT_ANGULAR_LOWER_LIMIT", 10 },
		{ "G6DOF_JOINT_FLAG_ENABLE_MOTOR", 4 }, { "BODY_AXIS_ANGULAR_Z", 32 }, { "BODY_PARAM_MAX", 6 },
		{ "SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH", 8 }, { "INFO_ISLAND_COUNT", 2 }, { "AREA_BODY_REMOVED", 1 } };
	for (const auto &v : values) {
		EXPECT_EQ(ClassDB::get_integer_constant("PhysicsServer", v.name), v.value) << v.name;
	}
}

TEST_F(PhysicsScript3DTest, BoundDefaultsAreThoseOfTheOperations) {
	MethodBind *create = ClassDB::get_method("PhysicsServer", "body_create");
	ASSERT_NE(create, nullptr);
	EXPECT_EQ(create->get_default_argument_count(), 2);
	EXPECT_EQ(int(create->get_default_argument(0)), PhysicsServer::BODY_MODE_RIGID);
	EXPECT_FALSE(bool(create->get_default_argument(1)));
	// Called with no arguments, so the binding has to fill in both defaults. The typed getters
	// then show that the defaults took effect, not just that they are listed.
	RID body = server->call("body_create");
	EXPECT_EQ(server->body_get_mode(body), PhysicsServer::BODY_MODE_RIGID);
	EXPECT_FALSE(server->body_get_state(body, PhysicsServer::BODY_STATE_SLEEPING));
	RID shape = make_sphere(1);
	// The shape's transform is left out here and must arrive as the identity.
	server->call("body_add_shape", body, shape);
	EXPECT_EQ(server->body_get_shape_transform(body, 0), Transform());
	MethodBind *callback = ClassDB::get_method("PhysicsServer", "body_set_force_integration_callback");
	ASSERT_NE(callback, nullptr);
	EXPECT_EQ(callback->get_default_argument_count(), 1);
	// The index is the argument's position in the call, not its rank among the defaults: this
	// method has one default, and it sits at position 3.
	EXPECT_EQ(callback->get_default_argument(3).get_type(), Variant::NIL);
	MethodBind *ray = ClassDB::get_method("PhysicsDirectSpaceState", "intersect_ray");
	ASSERT_NE(ray, nullptr);
	// 2147483647 is 0x7FFFFFFF, the largest signed 32-bit value: all the mask bits but the top one
	// are set.
	EXPECT_EQ(int64_t(ray->get_default_argument(3)), 2147483647);
	EXPECT_EQ(int(ClassDB::get_method("PhysicsDirectSpaceState", "intersect_shape")->get_default_argument(1)), 32);
	server->free_rid(body);
	server->free_rid(shape);
}

TEST_F(PhysicsScript3DTest, QueryParametersAreCreatedAndRoundTrip) {
	ASSERT_TRUE(ClassDB::can_instance("PhysicsShapeQueryParameters"));
	EXPECT_FALSE(ClassDB::can_instance("PhysicsShapeQueryResult"));
	EXPECT_TRUE(ClassDB::class_exists("PhysicsShapeQueryResult"));
	EXPECT_TRUE(ClassDB::has_method("PhysicsShapeQueryResult", "get_result_object_shape"));
	Object *made = ClassDB::instance("PhysicsShapeQueryParameters");
	ASSERT_NE(made, nullptr);
	// The raw object goes straight into a counted reference, which owns it from here on, so the
	// test has no free of its own for it. A failed cast would give a null reference, which the
	// next line stops on.
	Ref<PhysicsShapeQueryParameters> query(Object::cast_to<PhysicsShapeQueryParameters>(made));
	ASSERT_TRUE(query.is_valid());
	EXPECT_EQ(text(query->get_class()), "PhysicsShapeQueryParameters");
	EXPECT_TRUE(query->is_class("Reference"));
	EXPECT_EQ(int64_t(query->get("collision_mask")), 2147483647);
	EXPECT_FALSE(bool(query->get("collide_with_areas")));

	RID a = make_sphere(1);
	RID b = make_sphere(2);
	Array exclude;
	// Three entries with b twice: the exclusions are kept as a set, so two come back, in ascending
	// RID order whatever order they were given in.
	exclude.push_back(b);
	exclude.push_back(a);
	exclude.push_back(b);
	query->set("exclude", exclude);
	const Array back = query->get("exclude");
	ASSERT_EQ(back.size(), 2);
	EXPECT_TRUE(RID(back[0]) < RID(back[1]));

	List<PropertyInfo> properties;
	ClassDB::get_property_list("PhysicsShapeQueryParameters", &properties, true);
	const char *names[] = { "collision_mask", "exclude", "margin", "shape_rid", "transform", "collide_with_bodies",
		"collide_with_areas" };
	int i = 0;
	for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
		// Category entries are headings, not properties; counting them would shift i against
		// names.
		if (E->get().usage & PROPERTY_USAGE_CATEGORY) {
			continue;
		}
		// An assertion that stops the test, because an eighth property would read past the end of
		// names. Too few properties are caught by the check of i after the loop.
		ASSERT_LT(i, 7);
		EXPECT_EQ(text(E->get().name), names[i]);
		if (i == 1) {
			EXPECT_EQ(text(E->get().hint_string), "16:");
		}
		if (i == 0) {
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_LAYERS_3D_PHYSICS);
		}
		i++;
	}
	EXPECT_EQ(i, 7);

	ReportCapture capture;
	query->set_shape(Ref<Resource>());
	// Reports are matched by the literal text of the condition, so renaming the parameter inside
	// the server changes the string expected here.
	EXPECT_EQ(capture.last().condition, "Condition \"p_shape.is_null()\" is true.");
	EXPECT_EQ(capture.last().file, "servers/physics_server");
	server->free_rid(a);
	server->free_rid(b);
}

TEST_F(PhysicsScript3DTest, ScriptQueriesAnswerWithDictionariesAndRefuseHugeCounts) {
	RID space = make_space();
	RID shape = make_sphere(1);
	RID body = make_body(space, shape, PhysicsServer::BODY_MODE_STATIC);
	// The body enters the broad phase when its pending shape updates are flushed, so the queries
	// below need this first.
	server->flush_queries();
	server->step(STEP);
	Object *state = server->space_get_direct_state(space);
	ASSERT_NE(state, nullptr);
	Dictionary hit = state->call("intersect_ray", Vector3(0, 5, 0), Vector3(0, -5, 0));
	// Stops here on any other size, as the loop below indexes six keys. Their order is checked
	// too, because scripts that walk the dictionary see it.
	ASSERT_EQ(hit.size(), 6);
	const Array keys = hit.keys();
	const char *ray_keys[] = { "position", "normal", "collider_id", "collider", "shape", "rid" };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(text(keys[i]), ray_keys[i]);
	}
	EXPECT_EQ(RID(hit["rid"]), body);

	Ref<PhysicsShapeQueryParameters> query;
	query.create_new();
	query->set_shape_rid(shape);
	const Array found = state->call("intersect_shape", query);
	ASSERT_EQ(found.size(), 1);
	EXPECT_EQ(Dictionary(found[0]).size(), 4);
	// Each contact gives two points, one on either shape, so a limit of 3 contacts allows up to 6
	// points and the number is even.
	const Array points = state->call("collide_shape", query, 3);
	EXPECT_GT(points.size(), 0);
	EXPECT_EQ(points.size() % 2, 0);

	ReportCapture capture;
	// Two guards are told apart by the function named in the report. 4097 is over the limit of
	// 4096 and stops in the script form itself. A count of -1 passes that test, since -1 is not
	// greater than 4096, and is refused when the result buffer is resized.
	struct Case {
		const char *method;
		int count;
		const char *function;
		const char *condition;
	} cases[] = {
		{ "intersect_shape", 4097, "_intersect_shape", "Condition \"p_max_results > MAX_SCRIPT_QUERY_RESULTS\" is true. Returned: Array()" },
		{ "collide_shape", 4097, "_collide_shape", "Condition \"p_max_results > MAX_SCRIPT_QUERY_RESULTS\" is true. Returned: Array()" },
		{ "collide_shape", 2147483647, "_collide_shape", "Condition \"p_max_results > MAX_SCRIPT_QUERY_RESULTS\" is true. Returned: Array()" },
		{ "intersect_shape", -1, "resize", "Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "collide_shape", -3, "resize", "Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
	};
	for (const Case &c : cases) {
		const Array result = state->call(c.method, query, c.count);
		EXPECT_EQ(result.size(), 0) << c.method << " " << c.count;
		EXPECT_EQ(capture.last().function, c.function) << c.method << " " << c.count;
		EXPECT_EQ(capture.last().condition, c.condition) << c.method << " " << c.count;
	}
	// 4096 is still served.
	EXPECT_EQ(Array(state->call("intersect_shape", query, 4096)).size(), 1);

	// A shape freed under the query is reported by the query, never read.
	server->free_rid(shape);
	// The parameters hold the shape's RID, which is now stale. Each of the three calls below must
	// look it up, report once and answer empty; counting from here leaves out the reports of the
	// cases above.
	const size_t before = capture.count();
	EXPECT_EQ(Array(state->call("intersect_shape", query)).size(), 0);
	EXPECT_EQ(Array(state->call("cast_motion", query, Vector3(1, 0, 0))).size(), 0);
	EXPECT_EQ(Dictionary(state->call("get_rest_info", query)).size(), 0);
	EXPECT_EQ(capture.count(), before + 3);
	EXPECT_EQ(capture.last().condition, "Condition \"!shape\" is true. Returned: 0");
	// A null Variant arrives as an invalid reference, which the script form refuses itself, before
	// any shape is looked up.
	const Array null_result = state->call("cast_motion", Variant(), Vector3());
	EXPECT_EQ(null_result.size(), 0);
	EXPECT_EQ(capture.last().function, "_cast_motion");
	EXPECT_EQ(capture.last().condition, "Condition \"!p_shape_query.is_valid()\" is true. Returned: Array()");
	server->free_rid(body);
	server->free_rid(space);
}

// Answers the two queries that find colliders through the server's own state, and lets
// another thread go on as soon as an answer is in, while the script form that asked
// still has its results to make.
class AnsweringSpaceState : public PhysicsDirectSpaceState {
	ZARVO_CLASS(AnsweringSpaceState, PhysicsDirectSpaceState);

public:
	// Borrowed from the space, not owned. It is set before the worker starts, and both overrides
	// pass their arguments on to it unchanged.
	PhysicsDirectSpaceState *server_state = nullptr;
	// Posted once by an answered query and once more by the worker at its end, so a post can be
	// left over. Each form gets a new state, which keeps that post from releasing the next round's
	// wait.
	Semaphore answered;

	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
			uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas, bool p_pick_ray) override {
		const bool hit = server_state->intersect_ray(p_from, p_to, r_result, p_exclude, p_collision_mask,
				p_collide_with_bodies, p_collide_with_areas, p_pick_ray);
		// Comes after r_result is filled and before the caller gets it back. The waiting thread
		// can therefore start freeing in the very gap where the script form has an answer but no
		// dictionary yet.
		answered.post();
		return hit;
	}
	int intersect_shape(const RID &p_shape, const Transform &p_xform, real_t p_margin, ShapeResult *r_results,
			int p_result_max, const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
			bool p_collide_with_areas) override {
		const int count = server_state->intersect_shape(p_shape, p_xform, p_margin, r_results, p_result_max, p_exclude,
				p_collision_mask, p_collide_with_bodies, p_collide_with_areas);
		// The same gap as for the ray: the results are written, but the caller has not yet turned
		// them into an array.
		answered.post();
		return count;
	}
};

// Its class is entered once for the whole run, so that no test counts the entry as a leak.
class AnsweringSpaceStateClass : public ::testing::Environment {
public:
	void SetUp() override { AnsweringSpaceState::register_class_entry(); }
};

// The variable exists so that the call runs during static initialization, before the tests start.
// Googletest takes ownership of the environment, so nothing here deletes it.
const ::testing::Environment *const answering_space_state_class =
		::testing::AddGlobalTestEnvironment(new AnsweringSpaceStateClass);

// A script query on a worker while this thread frees the collider it found, as a game
// frees a node: the body leaves the space, then the object goes. The collider must be
// taken into the result before the body can leave.
TEST_F(PhysicsScript3DThreads, ScriptQueriesTakeTheirCollidersBeforeAnotherThreadCanFreeThem) {
	RID space = make_space();
	RID cube = make_box(Vector3(1, 1, 1));
	Ref<PhysicsShapeQueryParameters> query;
	query.create_new();
	query->set_shape_rid(make_sphere(0.5f));
	// The cube's face is at x = 1 and the sphere of radius 0.5 reaches back to 1.25 - 0.5 = 0.75,
	// so they overlap by 0.25 and the shape query has a collider to find.
	query->set_transform(Transform(Basis(), Vector3(1.25f, 0, 0)));
	// Each form turns its script result into the collider's ID, or 0 when nothing was found, so a
	// miss fails the comparison with the owner's ID.
	const struct {
		const char *name;
		std::function<ObjectID(Object *)> collider_id;
	} forms[] = {
		{ "intersect_ray", [](Object *p_state) {
			 const Dictionary hit = p_state->call("intersect_ray", Vector3(0, 10, 0), Vector3(0, -10, 0));
			 return ObjectID(hit.get("collider_id", 0));
		 } },
		{ "intersect_shape", [&](Object *p_state) {
			 const Array found = p_state->call("intersect_shape", query);
			 return found.empty() ? ObjectID(0) : ObjectID(Dictionary(found[0]).get("collider_id", 0));
		 } },
	};
	for (const auto &f : forms) {
		Object *owner = new_object<Object>();
		// Read now, because the owner is already freed when the IDs are compared.
		const ObjectID owner_id = owner->get_instance_id();
		RID body = make_body(space, cube, PhysicsServer::BODY_MODE_STATIC);
		server->body_attach_object_instance_id(body, owner_id);
		run(1);
		AnsweringSpaceState *state = new_object<AnsweringSpaceState>();
		state->post_initialize();
		state->server_state = server->space_get_direct_state(space);
		// Written by the worker and read here only after join(), which is what orders the two
		// accesses.
		ObjectID found = 0;
		std::thread worker([&]() {
			found = f.collider_id(state);
			state->answered.post(); // Should the query never have been asked.
		});
		state->answered.wait();
		server->body_set_space(body, RID());
		free_object(owner);
		// Joined after the free, not before: a worker that had already finished would leave
		// nothing to overlap with. The state is freed later still, since the worker posts on its
		// semaphore up to the end.
		worker.join();
		EXPECT_EQ(found, owner_id) << f.name;
		server->free_rid(body);
		free_object(state);
	}
	server->free_rid(query->get_shape_rid());
	server->free_rid(cube);
	server->free_rid(space);
}

} // namespace

namespace {

// The test only looks names up, so a creator that makes nothing will do.
PhysicsServer *create_nothing_3d() {
	return nullptr;
}

// IDs follow the order of registration from 0, so the expected numbers hold only if the list is
// empty at the start. Matching is exact: another case, or two names run together, finds nothing
// and gives -1.
TEST(PhysicsServerManager3DLookup, FindsTheLastEntryOfAnExactName) {
	PhysicsServerManager::register_server("A", &create_nothing_3d);
	PhysicsServerManager::register_server("B", &create_nothing_3d);
	const struct {
		const char *name;
		int id;
	} cases[] = { { "A", 0 }, { "B", 1 }, { "a", -1 }, { "b", -1 }, { "", -1 }, { "AB", -1 }, { "DEFAULT", -1 } };
	for (const auto &c : cases) {
		EXPECT_EQ(PhysicsServerManager::find_server_id(c.name), c.id) << c.name;
	}
	// The empty name is no special case: it was unknown above, and once entered it gets the next
	// ID, 2.
	PhysicsServerManager::register_server("", &create_nothing_3d);
	EXPECT_EQ(PhysicsServerManager::find_server_id(""), 2);
	// Empties the list again; entries left behind would shift the IDs if the test were repeated in
	// the same process.
	PhysicsServerManager::cleanup();
	EXPECT_EQ(PhysicsServerManager::find_server_id("A"), -1);
}

} // namespace

// Axes come from scripts as plain integers: any value reaches the joint as a defined value
// of the axis type (wider integers are cut to 32 bits, as every bound int is), and those
// outside x, y, z are refused with the index report.
TEST_F(PhysicsScript3DTest, SixDofAxesFromScriptsOutsideTheThreeAreRefused) {
	RID space = make_space();
	RID body = make_body(space, make_sphere(1));
	RID dof = server->joint_create_generic_6dof(body, Transform(), RID(), Transform());
	ASSERT_TRUE(dof.is_valid());
	// The first value past z, one further out, one below x, and the largest 32-bit value.
	for (int64_t axis : { int64_t(3), int64_t(7), int64_t(-1), int64_t(INT32_MAX) }) {
		ReportCapture capture;
		server->call("generic_6dof_joint_set_param", dof, axis, PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 5.0f);
		EXPECT_EQ(float(server->call("generic_6dof_joint_get_param", dof, axis, PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT)), 0.0f) << axis;
		server->call("generic_6dof_joint_set_flag", dof, axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT, false);
		EXPECT_FALSE(bool(server->call("generic_6dof_joint_get_flag", dof, axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT))) << axis;
		// Two setters and two getters, each refused with one report. The capture is made anew for
		// each axis, so the count starts from zero.
		EXPECT_EQ(capture.count(), 4u) << axis;
	}
	// The refused writes must not have landed on a real axis: the lower limits are still 0 rather
	// than 5, and the flags are still on although false was sent.
	for (int axis = 0; axis < 3; axis++) {
		EXPECT_EQ(server->generic_6dof_joint_get_param(dof, Vector3::Axis(axis), PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT), 0.0f);
		EXPECT_TRUE(server->generic_6dof_joint_get_flag(dof, Vector3::Axis(axis), PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT));
	}
	server->free_rid(dof);
	server->free_rid(body);
	server->free_rid(space);
}
