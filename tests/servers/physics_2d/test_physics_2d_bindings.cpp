// What scripts see of the 2D physics server and its query classes, through the class
// registry by name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/method_bind.h"
#include "servers/physics_2d_direct_space_state.h"
#include "tests/servers/physics_2d/physics_2d_server_fixture.h"
#include "tests/test_utils.h"

namespace {

// The classes enter the registry once for the run, as at start-up: made here, they count
// against no test.
class Physics2DBindingClasses : public ::testing::Environment {
public:
	// Runs once before the first test. Each class gets either a plain or a virtual registration,
	// and the tests depend on the choice: Physics2DShapeQueryResult must answer false to
	// can_instance.
	void SetUp() override {
		ClassDB::register_virtual_class<Physics2DServer>();
		ClassDB::register_virtual_class<Physics2DDirectBodyState>();
		ClassDB::register_virtual_class<Physics2DDirectSpaceState>();
		ClassDB::register_virtual_class<Physics2DShapeQueryResult>();
		ClassDB::register_class<Physics2DTestMotionResult>();
		ClassDB::register_class<Physics2DShapeQueryParameters>();
		ClassDB::register_virtual_class<Physics2DDirectBodyStateSW>();
		ClassDB::register_virtual_class<Physics2DDirectSpaceStateSW>();
	}
};

// Initialising a namespace-scope constant makes the call run during static initialisation, before
// RUN_ALL_TESTS, which is when googletest needs to know its environments. googletest takes
// ownership of the object and deletes it, so nothing here may free it.
const ::testing::Environment *const physics_2d_binding_classes =
		::testing::AddGlobalTestEnvironment(new Physics2DBindingClasses);

// Methods are compared as sets, so their registration order is free. Properties are compared as
// vectors, so moving one in the registration breaks a test.
class Physics2DBindings : public Physics2DServerSWFixture {
protected:
	// The registry keeps no order of its own: names are compared as sets.
	static std::set<std::string> methods(const char *p_class) {
		List<MethodSignature> list;
		ClassDB::get_method_list(p_class, &list, true);
		std::set<std::string> names;
		for (const List<MethodSignature>::Element *e = list.front(); e; e = e->next()) {
			names.insert(e->get().name.utf8().get_data());
		}
		// The set swallows duplicates, so a size smaller than the list's is what betrays one. This
		// must stay an EXPECT: an ASSERT returns without a value and does not compile in a
		// function that returns something.
		EXPECT_EQ(names.size(), size_t(list.size())) << "a name bound twice";
		return names;
	}

	// Keeps the registry's order and any duplicates, so a comparison with split() checks the
	// sequence as well as the names.
	static std::vector<std::string> properties(const char *p_class) {
		List<PropertyInfo> list;
		ClassDB::get_property_list(p_class, &list, true);
		std::vector<std::string> names;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			names.push_back(e->get().name.utf8().get_data());
		}
		return names;
	}

	// Walks the list to the first entry with that name and returns a copy, since the list dies
	// with the call. An unknown name fails the test but does not stop it: the caller goes on with
	// a default PropertyInfo, so its own expectation may fail as well.
	static PropertyInfo property(const char *p_class, const char *p_name) {
		List<PropertyInfo> list;
		ClassDB::get_property_list(p_class, &list, true);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == p_name) {
				return e->get();
			}
		}
		ADD_FAILURE() << p_name;
		return PropertyInfo();
	}

	// Order and repeats in the text are lost here. A caller that must notice a repeated name has
	// to check the size of the result, as the server's method test does.
	static std::set<std::string> names(const std::string &p_text) {
		const std::vector<std::string> list = split(p_text);
		return std::set<std::string>(list.begin(), list.end());
	}

	// Cuts at single spaces and drops empty pieces. For "a  b" with two spaces, start goes 0, 2,
	// 3, 5: "a" is stored, the empty piece at 2 is skipped, "b" is stored, and 5 is past the size
	// of 4. An empty text gives an empty vector.
	static std::vector<std::string> split(const std::string &p_text) {
		std::vector<std::string> r;
		size_t start = 0;
		while (start < p_text.size()) {
			size_t end = p_text.find(' ', start);
			if (end == std::string::npos) {
				// Without this the last word would loop for good: npos + 1 wraps to 0, and the
				// scan would start again from the beginning.
				end = p_text.size();
			}
			if (end > start) {
				r.push_back(p_text.substr(start, end - start));
			}
			start = end + 1;
		}
		return r;
	}
};

TEST_F(Physics2DBindings, TheServerBindsItsMethodsInOrderWithTheirDefaults) {
	// The adjacent literals join into one string, so each line but the last must end in a space.
	// Without it the last name of one line and the first of the next would fuse into a single
	// unknown name.
	const std::set<std::string> expected = names(
			"line_shape_create ray_shape_create segment_shape_create circle_shape_create rectangle_shape_create "
			"capsule_shape_create convex_polygon_shape_create concave_polygon_shape_create shape_set_data shape_get_type "
			"shape_get_data space_create space_set_active space_is_active space_set_param space_get_param "
			"space_get_direct_state area_create area_set_space area_get_space area_set_space_override_mode "
			"area_get_space_override_mode area_add_shape area_set_shape area_set_shape_transform area_set_shape_disabled "
			"area_get_shape_count area_get_shape area_get_shape_transform area_remove_shape area_clear_shapes "
			"area_set_collision_layer area_set_collision_mask area_set_param area_set_transform area_get_param "
			"area_get_transform area_attach_object_instance_id area_get_object_instance_id "
			"area_attach_canvas_instance_id area_get_canvas_instance_id area_set_monitor_callback "
			"area_set_area_monitor_callback area_set_monitorable body_create body_set_space body_get_space body_set_mode "
			"body_get_mode body_add_shape body_set_shape body_set_shape_transform body_set_shape_metadata "
			"body_get_shape_count body_get_shape body_get_shape_transform body_get_shape_metadata body_remove_shape "
			"body_clear_shapes body_set_shape_disabled body_set_shape_as_one_way_collision body_attach_object_instance_id "
			"body_get_object_instance_id body_attach_canvas_instance_id body_get_canvas_instance_id "
			"body_set_continuous_collision_detection_mode body_get_continuous_collision_detection_mode "
			"body_set_collision_layer body_get_collision_layer body_set_collision_mask body_get_collision_mask "
			"body_set_param body_get_param body_set_state body_get_state body_apply_central_impulse "
			"body_apply_torque_impulse body_apply_impulse body_add_central_force body_add_force body_add_torque "
			"body_set_axis_velocity body_add_collision_exception body_remove_collision_exception "
			"body_set_max_contacts_reported body_get_max_contacts_reported body_set_omit_force_integration "
			"body_is_omitting_force_integration body_set_force_integration_callback body_test_motion "
			"body_get_direct_state joint_set_param joint_get_param pin_joint_create groove_joint_create "
			"damped_spring_joint_create damped_string_joint_set_param damped_string_joint_get_param joint_get_type "
			"free_rid set_active set_collision_iterations get_process_info");
	// Checks the typed list before it is used as the yardstick: a repeated or fused name gives a
	// count below 103 and stops the test here, instead of showing up as a puzzling difference
	// between two long sets.
	ASSERT_EQ(expected.size(), 103u);
	EXPECT_EQ(methods("Physics2DServer"), expected);

	// Names that must stay unbound. An exact match of the sets already leaves them out, but asking
	// for each by name makes a failure say which one slipped in.
	for (const char *hidden : { "shape_collide", "shape_set_custom_solver_bias", "space_get_contacts", "area_set_pickable",
				 "body_set_applied_force", "body_collide_shape", "body_set_pickable", "body_test_ray_separation",
				 "joint_disable_collisions_between_bodies", "pin_joint_set_param", "init", "step", "sync",
				 "flush_queries", "end_sync", "finish", "is_flushing_queries" }) {
		EXPECT_FALSE(ClassDB::has_method("Physics2DServer", hidden, true)) << hidden;
	}

	// The argument count includes the arguments with defaults, and the defaults are listed from
	// left to right for the trailing arguments. The empty list for free_rid asserts that it has
	// none.
	const struct {
		const char *method;
		int arguments;
		std::vector<Variant> defaults;
	} rows[] = {
		{ "area_add_shape", 4, { Transform2D(), false } },
		{ "body_add_shape", 4, { Transform2D(), false } },
		{ "body_set_force_integration_callback", 4, { Variant() } },
		{ "body_test_motion", 6, { real_t(0.08), Variant() } },
		{ "pin_joint_create", 3, { RID() } },
		{ "groove_joint_create", 5, { RID(), RID() } },
		{ "damped_spring_joint_create", 4, { RID() } },
		{ "free_rid", 1, {} },
	};
	for (const auto &row : rows) {
		MethodBind *bind = ClassDB::get_method("Physics2DServer", row.method);
		ASSERT_NE(bind, nullptr) << row.method;
		EXPECT_EQ(bind->get_argument_count(), row.arguments) << row.method;
		// Stops the test on a mismatch, because the loop below asks the bind for as many defaults
		// as the row lists.
		ASSERT_EQ(bind->get_default_argument_count(), int(row.defaults.size())) << row.method;
		// get_default_argument takes the position among all arguments, not among the defaults. For
		// body_test_motion that is 6 - 2 = 4, so 0.08 is read at index 4 and the empty Variant at
		// index 5.
		const int first = row.arguments - int(row.defaults.size());
		for (size_t i = 0; i < row.defaults.size(); i++) {
			const Variant value = bind->get_default_argument(first + int(i));
			// The type is compared on its own, so a default with a matching value but a different
			// type is still caught.
			EXPECT_EQ(value.get_type(), row.defaults[i].get_type()) << row.method << " " << i;
			// 0.08 has no exact binary form, so both sides are narrowed to float and compared
			// within a few units in the last place rather than with ==.
			if (row.defaults[i].get_type() == Variant::REAL) {
				EXPECT_FLOAT_EQ(float(double(value)), float(double(row.defaults[i]))) << row.method;
			} else {
				EXPECT_TRUE(value == row.defaults[i]) << row.method << " " << i;
			}
		}
	}

	List<PropertyInfo> props;
	ClassDB::get_property_list("Physics2DServer", &props, true);
	EXPECT_EQ(props.size(), 0);
	List<MethodSignature> signals;
	ClassDB::get_signal_list("Physics2DServer", &signals, true);
	EXPECT_EQ(signals.size(), 0);
}

TEST_F(Physics2DBindings, TheServerConstantsAreThePlainEnumerators) {
	List<String> constants;
	ClassDB::get_integer_constant_list("Physics2DServer", &constants, true);
	// The total notices a constant added or dropped; the rows below then spot-check ten values
	// across the different enumerations.
	EXPECT_EQ(constants.size(), 64);
	const struct {
		const char *name;
		int value;
	} rows[] = { { "SHAPE_CUSTOM", 8 }, { "BODY_PARAM_MAX", 7 }, { "INFO_ISLAND_COUNT", 2 },
		{ "SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH", 7 }, { "AREA_SPACE_OVERRIDE_REPLACE_COMBINE", 4 },
		{ "BODY_STATE_CAN_SLEEP", 4 }, { "JOINT_DAMPED_SPRING", 2 }, { "DAMPED_STRING_DAMPING", 2 },
		{ "CCD_MODE_CAST_SHAPE", 2 }, { "AREA_BODY_REMOVED", 1 } };
	for (const auto &row : rows) {
		// Starts false, so the lookup itself has to report success. A value alone would not do,
		// since a failed lookup also returns an integer.
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant("Physics2DServer", row.name, &found), row.value) << row.name;
		EXPECT_TRUE(found) << row.name;
	}
	// The reverse of the loop above: it starts true, so the lookup has to clear it for a name that
	// is not bound.
	bool found = true;
	ClassDB::get_integer_constant("Physics2DServer", "PIN_JOINT_SOFTNESS", &found);
	EXPECT_FALSE(found);
}

TEST_F(Physics2DBindings, ScriptCallsReachTheServerWithTheDefaults) {
	RID space = active_space();
	RID floor = ps->body_create();
	ps->body_set_mode(floor, Physics2DServer::BODY_MODE_STATIC);
	RID shape = ps->rectangle_shape_create();
	ps->shape_set_data(shape, Vector2(50, 1));
	// Two of the four arguments are passed. The transform and the disabled flag must come from the
	// bound defaults, or the shape would not be added.
	Array add;
	add.push_back(floor);
	add.push_back(shape);
	ps->callv("body_add_shape", add);
	EXPECT_EQ(ps->body_get_shape_count(floor), 1);
	ps->body_set_state(floor, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, 10)));
	ps->body_set_space(floor, space);
	RID mover = body_at(space, Vector2(), circle(1));
	ps->body_set_mode(mover, Physics2DServer::BODY_MODE_KINEMATIC);

	// The floor's half height is 1 and its centre is at y = 10, so its top is at y = 9. The
	// circle's lowest point starts at y = 1 and meets it after 8 of the 20 units of motion. The
	// last two arguments are left to their defaults.
	Array motion;
	motion.push_back(mover);
	motion.push_back(Transform2D());
	motion.push_back(Vector2(0, 20));
	motion.push_back(true);
	EXPECT_TRUE(bool(ps->callv("body_test_motion", motion)));

	// The second body is left out, so its default, an empty RID, is what reaches the server.
	Array pin;
	pin.push_back(Vector2());
	pin.push_back(mover);
	RID joint = ps->callv("pin_joint_create", pin);
	EXPECT_EQ(ps->joint_get_type(joint), Physics2DServer::JOINT_PIN);
	Array free_args;
	free_args.push_back(joint);
	ps->callv("free_rid", free_args);
	// Made after the joint is freed, so it counts just the report from the lookup of the stale
	// RID.
	ReportCapture capture;
	ps->joint_get_type(joint);
	EXPECT_EQ(capture.count(), 1u) << "freed";
}

TEST_F(Physics2DBindings, BodyStateAndMotionResultExposeTheirProperties) {
	EXPECT_EQ(properties("Physics2DDirectBodyState"),
			split("step inverse_mass inverse_inertia total_angular_damp total_linear_damp total_gravity angular_velocity "
				  "linear_velocity sleeping transform"));
	RID space = active_space();
	RID b = body_at(space, Vector2(1, 2), circle(1));
	Physics2DDirectBodyState *state = ps->body_get_direct_state(b);
	ASSERT_NE(state, nullptr);
	for (const char *read_only : { "step", "inverse_mass", "inverse_inertia", "total_angular_damp", "total_linear_damp",
				 "total_gravity" }) {
		// Starts true, so a refused write has to clear it. It is declared inside the loop to be
		// fresh for each property.
		bool valid = true;
		state->set(read_only, Variant(), &valid);
		EXPECT_FALSE(valid) << read_only;
	}
	bool valid = false;
	state->set("linear_velocity", Vector2(3, 4), &valid);
	EXPECT_TRUE(valid);
	// Read back through the server, not through the state object, to show that the write reached
	// the body itself.
	EXPECT_EQ(Vector2(ps->body_get_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY)), Vector2(3, 4));
	EXPECT_EQ(Vector2(state->get("transform").operator Transform2D().get_origin()), Vector2(1, 2));
	const std::set<std::string> state_methods = methods("Physics2DDirectBodyState");
	// The count guards the whole list, and the names below are a sample of it.
	EXPECT_EQ(state_methods.size(), 33u);
	for (const char *name : { "get_total_gravity", "get_contact_collider_shape_metadata", "get_contact_collider_object",
				 "integrate_forces", "get_space_state" }) {
		EXPECT_EQ(state_methods.count(name), 1u) << name;
	}

	EXPECT_EQ(methods("Physics2DTestMotionResult"),
			names("get_motion get_motion_remainder get_collision_point get_collision_normal get_collider_velocity "
				  "get_collider_id get_collider_rid get_collider get_collider_shape"));
	EXPECT_EQ(properties("Physics2DTestMotionResult"),
			split("motion motion_remainder collision_point collision_normal collider_velocity collider_id collider_rid "
				  "collider collider_shape"));
	EXPECT_EQ(int(property("Physics2DTestMotionResult", "collider_id").hint), 23);

	// A new result object, and its properties refusing writes.
	Ref<Physics2DTestMotionResult> result;
	result.create_new();
	EXPECT_EQ(Vector2(result->get("motion")), Vector2());
	EXPECT_EQ(int64_t(result->get("collider_id")), 0);
	EXPECT_EQ(RID(result->get("collider_rid")), RID());
	EXPECT_EQ(result->get("collider").operator Object *(), nullptr);
	valid = true;
	result->set("motion", Vector2(1, 1), &valid);
	EXPECT_FALSE(valid);
	// The flag alone would not show that the value was left untouched.
	EXPECT_EQ(result->get_motion(), Vector2());

	// get_collider looks the id up: a gone object gives null.
	Object *owner = new_object<Object>();
	// The id is planted directly in the underlying result. After the object is freed, owner is a
	// dangling pointer and must not be used again; the last check compares the getter's answer
	// with null instead.
	result->get_result_ptr()->collider_id = owner->get_instance_id();
	EXPECT_EQ(result->get_collider(), owner);
	free_object(owner);
	EXPECT_EQ(result->get_collider(), nullptr);
}

TEST_F(Physics2DBindings, DroppingAMotionResultReleasesItsMetadata) {
	Ref<Reference> held;
	held.create_new();
	// The id is taken while the reference is still held. After unref() it is the only handle left,
	// and looking it up tells whether the object lives without keeping it alive.
	const ObjectID held_id = held->get_instance_id();
	{
		Ref<Physics2DTestMotionResult> result;
		result.create_new();
		result->get_result_ptr()->collider_metadata = held;
		// Drops the test's own reference, leaving the copy in the metadata as the last one. If
		// this were left out, the object would outlive the block and the final check would fail.
		held.unref();
		EXPECT_NE(ObjectDB::get_instance(held_id), nullptr) << "the result keeps its metadata";
	}
	EXPECT_EQ(ObjectDB::get_instance(held_id), nullptr);
}

TEST_F(Physics2DBindings, QueryParametersDefaultsExcludeAndShape) {
	EXPECT_EQ(methods("Physics2DDirectSpaceState"),
			names("intersect_point intersect_point_on_canvas intersect_ray intersect_shape cast_motion collide_shape "
				  "get_rest_info"));
	MethodBind *point = ClassDB::get_method("Physics2DDirectSpaceState", "intersect_point");
	ASSERT_NE(point, nullptr);
	// With the point as argument 0, the five defaults cover arguments 1 to 5; index 1 is the
	// result limit and index 3 the collision mask.
	EXPECT_EQ(point->get_default_argument_count(), 5);
	EXPECT_EQ(int64_t(point->get_default_argument(1)), 32);
	EXPECT_EQ(int64_t(point->get_default_argument(3)), 0x7FFFFFFF);

	EXPECT_EQ(properties("Physics2DShapeQueryParameters"),
			split("collision_layer exclude margin motion shape_rid transform collide_with_bodies collide_with_areas"));
	EXPECT_EQ(property("Physics2DShapeQueryParameters", "collision_layer").hint, PROPERTY_HINT_LAYERS_2D_PHYSICS);
	EXPECT_EQ(property("Physics2DShapeQueryParameters", "exclude").hint_string, String("16:"));
	EXPECT_EQ(property("Physics2DShapeQueryParameters", "margin").hint_string, String("0,100,0.01"));

	Ref<Physics2DShapeQueryParameters> q;
	q.create_new();
	// The same value as 0x7FFFFFFF, the default mask of intersect_point above: the low 31 bits
	// set.
	EXPECT_EQ(q->get_collision_layer(), 2147483647);
	EXPECT_EQ(q->get_margin(), 0.0f);
	EXPECT_TRUE(q->is_collide_with_bodies_enabled());
	EXPECT_FALSE(q->is_collide_with_areas_enabled());
	EXPECT_EQ(q->get_transform(), Transform2D());

	RID a = ps->circle_shape_create();
	RID b = ps->circle_shape_create();
	// One RID is added twice, and two entries must come back. They are checked to differ, not to
	// stand in a given order.
	Vector<RID> exclude;
	exclude.push_back(a);
	exclude.push_back(b);
	exclude.push_back(a);
	q->set_exclude(exclude);
	const Array got = q->get_exclude();
	ASSERT_EQ(got.size(), 2);
	EXPECT_NE(RID(got[0]), RID(got[1]));

	// A known RID is set first, so that the refused null shape can be seen to leave it in place.
	q->set_shape_rid(a);
	ReportCapture capture;
	q->set_shape(Ref<Resource>());
	EXPECT_EQ(capture.last().condition, "Condition \"p_shape.is_null()\" is true.");
	EXPECT_EQ(q->get_shape_rid(), a);
}

TEST_F(Physics2DBindings, ScriptQueriesBoundTheirSizesAndKeepTheKeyOrder) {
	RID space = active_space();
	// The centres lie at x = 0, 0.1 and 0.2 with radius 1, so all three circles contain the origin
	// and an unlimited query there finds exactly three.
	for (int i = 0; i < 3; i++) {
		body_at(space, Vector2(0.1f * i, 0), circle(1));
	}
	sw->flush_shape_updates();
	Physics2DDirectSpaceState *state = ps->space_get_direct_state(space);

	EXPECT_TRUE(state->_intersect_point(Vector2(), 0, Vector<RID>(), 0x7FFFFFFF, true, false).empty());
	EXPECT_TRUE(state->_intersect_point(Vector2(), -1, Vector<RID>(), 0x7FFFFFFF, true, false).empty());
	// A size beyond every buffer is clamped, not wrapped or allocated.
	EXPECT_EQ(state->_intersect_point(Vector2(), int64_t(1) << 40, Vector<RID>(), 0x7FFFFFFF, true, false).size(), 3);
	// Cut to 32 bits, this size would become 1 and yield one hit, and 1 << 40 would become 0 and
	// yield none. Three hits show that the limit is clamped while still 64 bits wide.
	EXPECT_EQ(state->_intersect_point(Vector2(), (int64_t(1) << 32) + 1, Vector<RID>(), 0x7FFFFFFF, true, false).size(), 3);
	EXPECT_EQ(state->_intersect_point(Vector2(), 2, Vector<RID>(), 0x7FFFFFFF, true, false).size(), 2);

	const Array hits = state->_intersect_point(Vector2(), 32, Vector<RID>(), 0x7FFFFFFF, true, false);
	// Scripts that walk the dictionary see its keys in insertion order, so the order in which the
	// result is filled is part of what is checked.
	const Array keys = Dictionary(hits[0]).keys();
	ASSERT_EQ(keys.size(), 5);
	const char *order[] = { "rid", "collider_id", "collider", "shape", "metadata" };
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(String(keys[i]), String(order[i]));
	}

	Ref<Physics2DShapeQueryParameters> q;
	q.create_new();
	q->set_shape_rid(circle(1));
	EXPECT_EQ(state->_intersect_shape(q, int64_t(1) << 40).size(), 3);
	EXPECT_TRUE(state->_intersect_shape(q, -4).empty());
	// An upper bound only: the array may hold at most 4096 entries however large the requested
	// size is.
	EXPECT_LE(state->_collide_shape(q, int64_t(1) << 40).size(), 2 * 2048);
	EXPECT_TRUE(state->_collide_shape(q, -4).empty());
	// At y = 30 the query circle is far from the bodies, which reach down to y = 1, so nothing
	// blocks it and the safe fraction is the full 1.
	q->set_transform(Transform2D(0, Vector2(0, 30)));
	const Array fractions = state->_cast_motion(q);
	ASSERT_EQ(fractions.size(), 2);
	EXPECT_EQ(double(fractions[0]), 1.0);
}

TEST_F(Physics2DBindings, ShapeQueryResultReportsABadIndex) {
	EXPECT_EQ(methods("Physics2DShapeQueryResult"),
			names("get_result_count get_result_rid get_result_object_id get_result_object get_result_object_shape"));
	EXPECT_FALSE(ClassDB::can_instance("Physics2DShapeQueryResult"));
	// Scripts cannot create this class by name, but C++ can build it directly. It is held by a raw
	// pointer, so the test has to free it at the end.
	Physics2DShapeQueryResult *result = new_object<Physics2DShapeQueryResult>();
	EXPECT_EQ(result->get_result_count(), 0);
	// The result is empty, so 0 is as much out of range as -1 and 3. Each of the four getters must
	// return its neutral value and make exactly one report, hence the count of 4.
	ReportCapture capture;
	EXPECT_EQ(result->get_result_rid(0), RID());
	EXPECT_EQ(result->get_result_object_id(-1), 0u);
	EXPECT_EQ(result->get_result_object(3), nullptr);
	EXPECT_EQ(result->get_result_object_shape(0), 0);
	ASSERT_EQ(capture.count(), 4u);
	// Condition and message are joined so that the check does not depend on which of the two
	// carries the index text. The first report belongs to the call with index 0.
	const std::string text = capture.reports[0].condition + capture.reports[0].message;
	EXPECT_NE(text.find("Index p_index = 0 is out of bounds (size() = 0)."), std::string::npos) << text;
	free_object(result);
}

} // namespace
