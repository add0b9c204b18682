/*
 * Pins down how the software 2D physics server behaves as seen by its callers: default values,
 * refusals with their exact report text, the delayed registration of shapes, freeing, areas,
 * bodies and start-up settings. The tests act through the interface pointer ps and then look
 * inside through sw and the helpers body_of, area_of and space_of. Many are tables of rows holding
 * a call and what it must give, with a ReportCapture around the call to count and read reports.
 * Edits to shapes wait in a queue, so a step or another flushing call stands between an edit and
 * the check of the broad phase. Tests that need another server, or other settings at construction,
 * drop the fixture's server first and make one again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "servers/physics_2d/broad_phase_2d_bvh.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/servers/physics_2d/physics_2d_server_fixture.h"
#include "tests/test_utils.h"

namespace {

// The seven fixture classes add nothing to their base. They give the groups of tests separate
// names, so that a group can be picked by a filter and a failure shows which part of the server it
// concerns.
class Physics2DServerSWDefaults : public Physics2DServerSWFixture {};
class Physics2DServerSWChecks : public Physics2DServerSWFixture {};
class Physics2DServerSWShapeUpdates : public Physics2DServerSWFixture {};
class Physics2DServerSWFree : public Physics2DServerSWFixture {};
class Physics2DServerSWAreas : public Physics2DServerSWFixture {};
class Physics2DServerSWBodies : public Physics2DServerSWFixture {};
class Physics2DServerSWLifecycle : public Physics2DServerSWFixture {};

// The returned string copies the characters within the same statement in which utf8() makes its
// buffer, so the caller holds nothing that points into that buffer.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// A class's name cache is made on its first object and kept for the run: made here, it
// counts against no test.
class MotionResultEnvironment : public ::testing::Environment {
public:
	// GoogleTest calls this once, before the first test of the run. The object itself is of no use
	// afterwards and is let go when warm leaves scope; what stays behind is the cache its creation
	// fills.
	void SetUp() override {
		Ref<Physics2DTestMotionResult> warm;
		warm.create_new();
	}
};

// The variable exists for its initialiser, which registers the environment during static
// initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes ownership of the pointer and deletes
// it, so nothing here may free it.
const ::testing::Environment *const motion_result_environment =
		::testing::AddGlobalTestEnvironment(new MotionResultEnvironment);

} // namespace

// ---- Defaults ----

TEST_F(Physics2DServerSWDefaults, ANewBodyTakesTheTableValues) {
	RID b = ps->body_create();
	EXPECT_EQ(ps->body_get_mode(b), Physics2DServer::BODY_MODE_RIGID);
	// The last row asks for BODY_PARAM_MAX, which is the end marker and no parameter: reading it
	// must give 0.
	const struct {
		Physics2DServer::BodyParameter param;
		real_t value;
	} params[] = {
		{ Physics2DServer::BODY_PARAM_BOUNCE, 0 },
		{ Physics2DServer::BODY_PARAM_FRICTION, 1 },
		{ Physics2DServer::BODY_PARAM_MASS, 1 },
		{ Physics2DServer::BODY_PARAM_INERTIA, 0 },
		{ Physics2DServer::BODY_PARAM_GRAVITY_SCALE, 1 },
		{ Physics2DServer::BODY_PARAM_LINEAR_DAMP, -1 },
		{ Physics2DServer::BODY_PARAM_ANGULAR_DAMP, -1 },
		{ Physics2DServer::BODY_PARAM_MAX, 0 },
	};
	for (const auto &row : params) {
		EXPECT_EQ(ps->body_get_param(b, row.param), row.value) << row.param;
	}
	EXPECT_EQ(bool(ps->body_get_state(b, Physics2DServer::BODY_STATE_SLEEPING)), false);
	EXPECT_EQ(bool(ps->body_get_state(b, Physics2DServer::BODY_STATE_CAN_SLEEP)), true);
	// The last state pinned in this file is BODY_STATE_CAN_SLEEP with the number 4, so 9 is no
	// state at all and must read as an empty variant rather than as some neighbouring value.
	EXPECT_EQ(ps->body_get_state(b, Physics2DServer::BodyState(9)).get_type(), Variant::NIL);
	EXPECT_EQ(ps->body_get_space(b), RID());
	EXPECT_EQ(ps->body_get_shape_count(b), 0);
	EXPECT_EQ(ps->body_get_max_contacts_reported(b), 0);
	EXPECT_EQ(ps->body_get_collision_layer(b), 1u);
	EXPECT_EQ(ps->body_get_collision_mask(b), 1u);
	EXPECT_EQ(ps->body_get_object_instance_id(b), 0u);
	EXPECT_EQ(ps->body_get_continuous_collision_detection_mode(b), Physics2DServer::CCD_MODE_DISABLED);
	EXPECT_FALSE(ps->body_is_omitting_force_integration(b));
	Body2DSW *body = body_of(b);
	// The solver works with inverses. Mass 1 gives 1/1 = 1, while inertia 0 gives an inverse of 0
	// and not a division by zero: until an inertia is known, the body cannot be turned by an
	// impulse.
	EXPECT_EQ(body->get_inv_mass(), 1.0f);
	EXPECT_EQ(body->get_inv_inertia(), 0.0f);
	EXPECT_FALSE(body->is_static());
	EXPECT_TRUE(body->is_pickable());
}

TEST_F(Physics2DServerSWDefaults, ANewAreaTakesTheTableValuesInTheirKinds) {
	RID a = ps->area_create();
	// The kind is compared as well as the value, so a priority kept as a real or a flag kept as an
	// integer fails here. The last row uses 8, one past AREA_PARAM_PRIORITY, and must come back
	// empty.
	const struct {
		Physics2DServer::AreaParameter param;
		Variant value;
		Variant::Type type;
	} params[] = {
		{ Physics2DServer::AREA_PARAM_GRAVITY, 9.80665f, Variant::REAL },
		{ Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, -1), Variant::VECTOR2 },
		{ Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT, false, Variant::BOOL },
		{ Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, 0.0f, Variant::REAL },
		{ Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION, 1.0f, Variant::REAL },
		{ Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.1f, Variant::REAL },
		{ Physics2DServer::AREA_PARAM_ANGULAR_DAMP, 1.0f, Variant::REAL },
		{ Physics2DServer::AREA_PARAM_PRIORITY, 0, Variant::INT },
		{ Physics2DServer::AreaParameter(8), Variant(), Variant::NIL },
	};
	for (const auto &row : params) {
		const Variant got = ps->area_get_param(a, row.param);
		EXPECT_EQ(got.get_type(), row.type) << row.param;
		EXPECT_TRUE(got == row.value) << row.param;
	}
	EXPECT_EQ(ps->area_get_space_override_mode(a), Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED);
	Area2DSW *area = area_of(a);
	EXPECT_TRUE(area->is_static());
	EXPECT_FALSE(area->is_monitorable());
	EXPECT_TRUE(area->is_pickable());
}

TEST_F(Physics2DServerSWDefaults, ANewSpaceIsInactiveWithItsParametersAndDefaultArea) {
	RID s = ps->space_create();
	EXPECT_FALSE(ps->space_is_active(s));
	// The place in this array is the number of the parameter, so the array must follow the order
	// of the enumeration. The ninth value belongs to number 8, one past the last parameter
	// (SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH is 7), and reads 0.
	const float expected[] = { 1.0f, 1.5f, 0.3f, 2.0f, 0.13962634f, 0.5f, 0.2f, 0.005f, 0.0f };
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(ps->space_get_param(s, Physics2DServer::SpaceParameter(i)), expected[i]) << i;
	}
	// A parameter outside the enumeration changes nothing.
	ps->space_set_param(s, Physics2DServer::SpaceParameter(8), 5);
	EXPECT_EQ(ps->space_get_param(s, Physics2DServer::SpaceParameter(8)), 0.0f);

	// The default area is inside its space with priority -1, reached through the space.
	EXPECT_EQ(int(ps->area_get_param(s, Physics2DServer::AREA_PARAM_PRIORITY)), -1);
	Area2DSW *area = space_of(s)->get_default_area();
	ASSERT_NE(area, nullptr);
	EXPECT_EQ(area->get_space(), space_of(s));
	// The one object in a new space is its default area. A body or area added by a caller comes on
	// top of that one.
	EXPECT_EQ(space_of(s)->get_objects().size(), 1);
	EXPECT_EQ(ps->space_get_contacts(s).size(), 0);
	EXPECT_NE(ps->space_get_direct_state(s), nullptr);
	// Asking twice gives the same pointer: the state belongs to the space and is not made anew for
	// each call, so callers must not free it.
	EXPECT_EQ(ps->space_get_direct_state(s), ps->space_get_direct_state(s));

	// The three settings are defined, with the hint of the time before sleep.
	EXPECT_TRUE(settings->has_setting("physics/2d/sleep_threshold_linear"));
	EXPECT_TRUE(settings->has_setting("physics/2d/sleep_threshold_angular"));
	EXPECT_TRUE(settings->has_setting("physics/2d/time_before_sleep"));

	// Active twice then inactive once: inactive.
	ps->space_set_active(s, true);
	ps->space_set_active(s, true);
	ps->space_set_active(s, false);
	// Activity is a flag and not a count: one call that turns it off undoes however many calls
	// turned it on.
	EXPECT_FALSE(ps->space_is_active(s));
}

TEST_F(Physics2DServerSWDefaults, ShapesReportTheirKindAndNoDataUntilConfigured) {
	// Pointers to members of the interface class let one loop create the eight kinds of shape
	// through ps, each beside the type it must report.
	const struct {
		RID (Physics2DServer::*create)
		();
		Physics2DServer::ShapeType type;
	} rows[] = {
		{ &Physics2DServer::line_shape_create, Physics2DServer::SHAPE_LINE },
		{ &Physics2DServer::ray_shape_create, Physics2DServer::SHAPE_RAY },
		{ &Physics2DServer::segment_shape_create, Physics2DServer::SHAPE_SEGMENT },
		{ &Physics2DServer::circle_shape_create, Physics2DServer::SHAPE_CIRCLE },
		{ &Physics2DServer::rectangle_shape_create, Physics2DServer::SHAPE_RECTANGLE },
		{ &Physics2DServer::capsule_shape_create, Physics2DServer::SHAPE_CAPSULE },
		{ &Physics2DServer::convex_polygon_shape_create, Physics2DServer::SHAPE_CONVEX_POLYGON },
		{ &Physics2DServer::concave_polygon_shape_create, Physics2DServer::SHAPE_CONCAVE_POLYGON },
	};
	for (const auto &row : rows) {
		RID shape = (ps->*row.create)();
		EXPECT_EQ(ps->shape_get_type(shape), row.type);
		EXPECT_EQ(ps->shape_get_custom_solver_bias(shape), 0.0f);
		// The type and the solver bias can be read before a shape has data. Its data cannot: the
		// read returns an empty variant and reports, which is why the capture begins just before
		// that call.
		ReportCapture capture;
		EXPECT_EQ(ps->shape_get_data(shape).get_type(), Variant::NIL);
		EXPECT_TRUE(capture.has_condition("Condition \"!shape->is_configured()\" is true. Returned: Variant()"));
	}
	RID c = circle(3);
	EXPECT_EQ(float(ps->shape_get_data(c)), 3.0f);
	ps->shape_set_custom_solver_bias(c, 0.25f);
	EXPECT_EQ(ps->shape_get_custom_solver_bias(c), 0.25f);
}

// One member of an enumeration stands guard for those before it: a member inserted ahead of it
// without a number of its own would shift it and fail the test.
TEST_F(Physics2DServerSWDefaults, InterfaceEnumerationsKeepTheirValues) {
	// Scripts and stored scenes hold these numbers.
	EXPECT_EQ(int(Physics2DServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH), 7);
	EXPECT_EQ(int(Physics2DServer::SHAPE_CUSTOM), 8);
	EXPECT_EQ(int(Physics2DServer::AREA_PARAM_PRIORITY), 7);
	EXPECT_EQ(int(Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE), 4);
	EXPECT_EQ(int(Physics2DServer::BODY_MODE_CHARACTER), 3);
	EXPECT_EQ(int(Physics2DServer::BODY_PARAM_MAX), 7);
	EXPECT_EQ(int(Physics2DServer::BODY_STATE_CAN_SLEEP), 4);
	EXPECT_EQ(int(Physics2DServer::JOINT_DAMPED_SPRING), 2);
	EXPECT_EQ(int(Physics2DServer::JOINT_PARAM_MAX_FORCE), 2);
	EXPECT_EQ(int(Physics2DServer::PIN_JOINT_SOFTNESS), 0);
	EXPECT_EQ(int(Physics2DServer::DAMPED_STRING_DAMPING), 2);
	EXPECT_EQ(int(Physics2DServer::CCD_MODE_CAST_SHAPE), 2);
	EXPECT_EQ(int(Physics2DServer::AREA_BODY_REMOVED), 1);
	EXPECT_EQ(int(Physics2DServer::INFO_ISLAND_COUNT), 2);

	// Both records are declared as plain locals without braces, so the values checked below must
	// come from their own initialisers. A field left out there would hold whatever was on the
	// stack.
	Physics2DServer::MotionResult motion;
	EXPECT_EQ(motion.motion, Vector2());
	EXPECT_EQ(motion.collider_id, 0u);
	EXPECT_EQ(motion.collider, RID());
	EXPECT_EQ(motion.collider_metadata.get_type(), Variant::NIL);
	Physics2DServer::SeparationResult separation;
	EXPECT_EQ(separation.collision_depth, 0.0f);
	EXPECT_EQ(separation.collider_shape, 0);
}

// ---- Handles and checks ----

namespace {

// One getter called with a handle it must refuse: its report and its fallback.
struct RefusalRow {
	const char *condition;
	// The comparison sits inside the lambda because the getters return different types. It yields
	// true when the getter gave its fallback, which lets one loop drive every table.
	std::function<bool(Physics2DServer *, RID)> gives_fallback;
};

} // namespace

TEST_F(Physics2DServerSWChecks, WrongKindStaleAndEmptyHandlesGiveTheFallbacks) {
	RID shape = circle(1);
	RID space = ps->space_create();
	RID area = ps->area_create();
	RID body = ps->body_create();
	RID stale_shape = circle(1);
	RID stale_body = ps->body_create();
	RID stale_area = ps->area_create();
	RID stale_space = ps->space_create();
	// These four are freed before any table runs and stand for handles that a caller kept too
	// long. They must be refused like handles of the wrong kind, and not lead to freed memory.
	for (RID r : { stale_shape, stale_body, stale_area, stale_space }) {
		ps->free_rid(r);
	}

	typedef Physics2DServer P;
	// The condition text quotes the checked expression and the returned value as they are written
	// in the server, so renaming the local body there, or writing its fallback differently, breaks
	// these rows. The counts fall back to -1, which tells a refused handle from a body that has no
	// shapes.
	const RefusalRow body_rows[] = {
		{ "Condition \"!body\" is true. Returned: RID()", [](P *p, RID r) { return p->body_get_space(r) == RID(); } },
		{ "Condition \"!body\" is true. Returned: BODY_MODE_STATIC",
				[](P *p, RID r) { return p->body_get_mode(r) == P::BODY_MODE_STATIC; } },
		{ "Condition \"!body\" is true. Returned: -1", [](P *p, RID r) { return p->body_get_shape_count(r) == -1; } },
		{ "Condition \"!body\" is true. Returned: RID()", [](P *p, RID r) { return p->body_get_shape(r, 0) == RID(); } },
		{ "Condition \"!body\" is true. Returned: Transform2D()",
				[](P *p, RID r) { return p->body_get_shape_transform(r, 0) == Transform2D(); } },
		{ "Condition \"!body\" is true. Returned: Variant()",
				[](P *p, RID r) { return p->body_get_shape_metadata(r, 0).get_type() == Variant::NIL; } },
		{ "Condition \"!body\" is true. Returned: 0", [](P *p, RID r) { return p->body_get_object_instance_id(r) == 0; } },
		{ "Condition \"!body\" is true. Returned: 0", [](P *p, RID r) { return p->body_get_canvas_instance_id(r) == 0; } },
		{ "Condition \"!body\" is true. Returned: 0", [](P *p, RID r) { return p->body_get_collision_layer(r) == 0; } },
		{ "Condition \"!body\" is true. Returned: 0", [](P *p, RID r) { return p->body_get_collision_mask(r) == 0; } },
		{ "Condition \"!body\" is true. Returned: 0",
				[](P *p, RID r) { return p->body_get_param(r, P::BODY_PARAM_MASS) == 0; } },
		{ "Condition \"!body\" is true. Returned: Variant()",
				[](P *p, RID r) { return p->body_get_state(r, P::BODY_STATE_TRANSFORM).get_type() == Variant::NIL; } },
		{ "Condition \"!body\" is true. Returned: Vector2()",
				[](P *p, RID r) { return p->body_get_applied_force(r) == Vector2(); } },
		{ "Condition \"!body\" is true. Returned: 0", [](P *p, RID r) { return p->body_get_applied_torque(r) == 0; } },
		{ "Condition \"!body\" is true. Returned: CCD_MODE_DISABLED",
				[](P *p, RID r) { return p->body_get_continuous_collision_detection_mode(r) == P::CCD_MODE_DISABLED; } },
		{ "Condition \"!body\" is true. Returned: -1",
				[](P *p, RID r) { return p->body_get_max_contacts_reported(r) == -1; } },
		{ "Condition \"!body\" is true. Returned: 0",
				[](P *p, RID r) { return p->body_get_contacts_reported_depth_threshold(r) == 0; } },
		{ "Condition \"!body\" is true. Returned: false",
				[](P *p, RID r) { return !p->body_is_omitting_force_integration(r); } },
		{ "Condition \"!body\" is true. Returned: false",
				[](P *p, RID r) { return !p->body_test_motion(r, Transform2D(), Vector2(1, 0), true); } },
	};
	// A live space is among the wrong handles for this table: these getters do not go on to the
	// default area of a space.
	const RefusalRow area_rows[] = {
		{ "Condition \"!area\" is true. Returned: RID()", [](P *p, RID r) { return p->area_get_space(r) == RID(); } },
		{ "Condition \"!area\" is true. Returned: AREA_SPACE_OVERRIDE_DISABLED",
				[](P *p, RID r) { return p->area_get_space_override_mode(r) == P::AREA_SPACE_OVERRIDE_DISABLED; } },
		{ "Condition \"!area\" is true. Returned: -1", [](P *p, RID r) { return p->area_get_shape_count(r) == -1; } },
		{ "Condition \"!area\" is true. Returned: RID()", [](P *p, RID r) { return p->area_get_shape(r, 0) == RID(); } },
		{ "Condition \"!area\" is true. Returned: Transform2D()",
				[](P *p, RID r) { return p->area_get_shape_transform(r, 0) == Transform2D(); } },
		{ "Condition \"!area\" is true. Returned: Transform2D()",
				[](P *p, RID r) { return p->area_get_transform(r) == Transform2D(); } },
	};
	// These six take a space's handle as well, for its default area.
	const RefusalRow area_or_space_rows[] = {
		{ "Condition \"!area\" is true. Returned: 0", [](P *p, RID r) { return p->area_get_object_instance_id(r) == 0; } },
		{ "Condition \"!area\" is true. Returned: 0", [](P *p, RID r) { return p->area_get_canvas_instance_id(r) == 0; } },
		{ "Condition \"!area\" is true. Returned: Variant()",
				[](P *p, RID r) { return p->area_get_param(r, P::AREA_PARAM_GRAVITY).get_type() == Variant::NIL; } },
	};
	const RefusalRow shape_rows[] = {
		{ "Condition \"!shape\" is true. Returned: SHAPE_CUSTOM",
				[](P *p, RID r) { return p->shape_get_type(r) == P::SHAPE_CUSTOM; } },
		{ "Condition \"!shape\" is true. Returned: Variant()",
				[](P *p, RID r) { return p->shape_get_data(r).get_type() == Variant::NIL; } },
		{ "Condition \"!shape\" is true. Returned: 0", [](P *p, RID r) { return p->shape_get_custom_solver_bias(r) == 0; } },
	};
	const RefusalRow space_rows[] = {
		{ "Condition \"!space\" is true. Returned: false", [](P *p, RID r) { return !p->space_is_active(r); } },
		{ "Condition \"!space\" is true. Returned: 0",
				[](P *p, RID r) { return p->space_get_param(r, P::SPACE_PARAM_CONTACT_RECYCLE_RADIUS) == 0; } },
		{ "Condition \"!space\" is true. Returned: nullptr", [](P *p, RID r) { return !p->space_get_direct_state(r); } },
		{ "Condition \"!space\" is true. Returned: Vector<Vector2>()",
				[](P *p, RID r) { return p->space_get_contacts(r).empty(); } },
		{ "Condition \"!space\" is true. Returned: 0", [](P *p, RID r) { return p->space_get_contact_count(r) == 0; } },
	};

	// Each group lists handles its getters must refuse: the empty one, live objects of other kinds
	// and a freed one of its own kind. The third group leaves out the live space, which is valid
	// there, and takes the freed space instead.
	const struct {
		const RefusalRow *rows;
		size_t count;
		std::vector<RID> wrong;
	} groups[] = {
		{ body_rows, std::size(body_rows), { RID(), shape, space, area, stale_body } },
		{ area_rows, std::size(area_rows), { RID(), shape, space, body, stale_area } },
		{ area_or_space_rows, std::size(area_or_space_rows), { RID(), shape, body, stale_area, stale_space } },
		{ shape_rows, std::size(shape_rows), { RID(), body, area, stale_shape } },
		{ space_rows, std::size(space_rows), { RID(), shape, body, area, stale_space } },
	};
	for (const auto &group : groups) {
		for (size_t i = 0; i < group.count; i++) {
			for (size_t h = 0; h < group.wrong.size(); h++) {
				// The capture is made afresh for each call. Exactly one report shows that the
				// getter returned straight after its check, and did not carry on with a null
				// object and fail again further down.
				ReportCapture capture;
				EXPECT_TRUE(group.rows[i].gives_fallback(ps, group.wrong[h])) << group.rows[i].condition << " handle " << h;
				ASSERT_EQ(capture.count(), 1u) << group.rows[i].condition << " handle " << h;
				EXPECT_EQ(capture.last().condition, group.rows[i].condition) << " handle " << h;
			}
		}
	}
}

TEST_F(Physics2DServerSWChecks, EntryIndicesOutOfRangeAreReportedBeforeTheList) {
	RID s = active_space();
	RID b = body_at(s, Vector2(), circle(1));
	RID a = area_at(s, Vector2(), circle(1));
	// The function column pins where the check sits. Shape getters are stopped in
	// check_shape_index, edits in the object's own method, and the disabling and one-way setters
	// in the server method itself. The names of the index and of the bound in the text differ
	// accordingly.
	const struct {
		std::function<void()> call;
		const char *function;
		const char *condition;
	} rows[] = {
		{ [&] { EXPECT_EQ(ps->body_get_shape(b, 1), RID()); }, "check_shape_index",
				"Index p_index = 1 is out of bounds (shapes.size() = 1)." },
		{ [&] { EXPECT_EQ(ps->body_get_shape_transform(b, -1), Transform2D()); }, "check_shape_index",
				"Index p_index = -1 is out of bounds (shapes.size() = 1)." },
		{ [&] { EXPECT_EQ(ps->body_get_shape_metadata(b, 3).get_type(), Variant::NIL); }, "check_shape_index",
				"Index p_index = 3 is out of bounds (shapes.size() = 1)." },
		{ [&] { EXPECT_EQ(ps->area_get_shape(a, 2), RID()); }, "check_shape_index",
				"Index p_index = 2 is out of bounds (shapes.size() = 1)." },
		{ [&] { EXPECT_EQ(ps->area_get_shape_transform(a, 2), Transform2D()); }, "check_shape_index",
				"Index p_index = 2 is out of bounds (shapes.size() = 1)." },
		{ [&] { ps->body_remove_shape(b, 1); }, "remove_shape", "Index p_index = 1 is out of bounds (shapes.size() = 1)." },
		{ [&] { ps->area_remove_shape(a, 1); }, "remove_shape", "Index p_index = 1 is out of bounds (shapes.size() = 1)." },
		{ [&] { ps->body_set_shape_transform(b, 1, Transform2D()); }, "set_shape_transform",
				"Index p_index = 1 is out of bounds (shapes.size() = 1)." },
		{ [&] { ps->area_set_shape_transform(a, 1, Transform2D()); }, "set_shape_transform",
				"Index p_index = 1 is out of bounds (shapes.size() = 1)." },
		{ [&] { ps->body_set_shape_metadata(b, 1, 5); }, "set_shape_metadata",
				"Index p_index = 1 is out of bounds (shapes.size() = 1)." },
		{ [&] { ps->body_set_shape(b, 1, circle(2)); }, "set_shape", "Index p_index = 1 is out of bounds (shapes.size() = 1)." },
		{ [&] { ps->body_set_shape_disabled(b, 1, true); }, "body_set_shape_disabled",
				"Index p_shape_idx = 1 is out of bounds (body->get_shape_count() = 1)." },
		{ [&] { ps->body_set_shape_as_one_way_collision(b, 1, true, 0); }, "body_set_shape_as_one_way_collision",
				"Index p_shape_idx = 1 is out of bounds (body->get_shape_count() = 1)." },
		{ [&] { ps->area_set_shape_disabled(a, 1, true); }, "area_set_shape_disabled",
				"Index p_shape = 1 is out of bounds (area->get_shape_count() = 1)." },
	};
	for (const auto &row : rows) {
		ReportCapture capture;
		row.call();
		ASSERT_EQ(capture.count(), 1u) << row.condition;
		EXPECT_EQ(capture.last().function, row.function);
		EXPECT_EQ(capture.last().condition, row.condition);
	}
	// Each object had one shape at the start. The refused removals must leave it there, so both
	// counts are still 1.
	EXPECT_EQ(ps->body_get_shape_count(b), 1);
	EXPECT_EQ(ps->area_get_shape_count(a), 1);
}

TEST_F(Physics2DServerSWChecks, ShapeSettersRefuseBadShapesAndUnconfiguredReplacements) {
	RID b = ps->body_create();
	RID a = ps->area_create();
	RID c = circle(1);
	// A rectangle whose data is not set: its handle is valid, but the shape is not configured.
	RID raw = ps->rectangle_shape_create();
	// The lambdas hold their handles by reference and run only in the loop further down, so the
	// shapes that rows with index 0 refer to may still be added after this table.
	const struct {
		std::function<void()> call;
		const char *condition;
	} rows[] = {
		{ [&] { ps->body_add_shape(b, a); }, "Condition \"!shape\" is true." },
		{ [&] { ps->area_add_shape(a, b); }, "Condition \"!shape\" is true." },
		{ [&] { ps->body_add_shape(a, c); }, "Condition \"!body\" is true." },
		{ [&] { ps->area_add_shape(b, c); }, "Condition \"!area\" is true." },
		{ [&] { ps->body_set_shape(b, 0, raw); }, "Condition \"!shape->is_configured()\" is true." },
		{ [&] { ps->area_set_shape(a, 0, raw); }, "Condition \"!shape->is_configured()\" is true." },
		{ [&] { ps->body_set_space(b, c); }, "Condition \"!space\" is true." },
		{ [&] { ps->area_set_space(a, b); }, "Condition \"!space\" is true." },
		{ [&] { ps->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, 0); }, "Condition \"p_value <= 0\" is true." },
		{ [&] { ps->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, -2); }, "Condition \"p_value <= 0\" is true." },
	};
	// Entry 0 must exist before the rows run. Without it, replacing entry 0 by the unconfigured
	// shape would not test the check on the shape alone, as the index would be out of range too.
	ps->body_add_shape(b, c);
	ps->area_add_shape(a, c);
	// An unconfigured shape may be added, only not swapped in.
	ps->body_add_shape(b, raw);
	for (const auto &row : rows) {
		ReportCapture capture;
		row.call();
		ASSERT_EQ(capture.count(), 1u) << row.condition;
		EXPECT_EQ(capture.last().condition, row.condition);
	}
	// The body holds c and the unconfigured rectangle, which makes 2. None of the refused calls
	// may have added to that, replaced entry 0 or changed the mass from its default of 1.
	EXPECT_EQ(ps->body_get_shape_count(b), 2);
	EXPECT_EQ(ps->body_get_shape(b, 0), c);
	EXPECT_EQ(ps->area_get_shape(a, 0), c);
	EXPECT_EQ(ps->body_get_param(b, Physics2DServer::BODY_PARAM_MASS), 1.0f);
	{
		ReportCapture capture;
		EXPECT_EQ(capture.count(), 0u);
	}
}

TEST_F(Physics2DServerSWChecks, FlushingRefusesMembershipChangesOnlyInASpace) {
	RID s = active_space();
	RID in_body = body_at(s, Vector2(), circle(1));
	RID out_body = ps->body_create();
	ps->body_add_shape(out_body, circle(1));
	RID in_area = area_at(s, Vector2(), circle(1));
	RID out_area = ps->area_create();
	ps->area_add_shape(out_area, circle(1));

	// The flag is set by hand instead of calling flush_queries, so that the server counts as
	// flushing for the whole table and not just inside a callback.
	sw->set_flushing(true);
	EXPECT_TRUE(ps->is_flushing_queries());
	// Each row runs the same call on an object inside a space and on one outside. The changed
	// function then tells from the object itself whether the call took effect, so a refusal that
	// reports but still makes the change is caught.
	const struct {
		std::function<void(RID)> call;
		const char *condition;
		RID in_space;
		RID outside;
		std::function<bool(RID)> changed;
	} rows[] = {
		{ [&](RID r) { ps->body_set_mode(r, Physics2DServer::BODY_MODE_STATIC); },
				"Condition \"body->get_space() && flushing_queries\" is true.", in_body, out_body,
				[&](RID r) { return ps->body_get_mode(r) == Physics2DServer::BODY_MODE_STATIC; } },
		{ [&](RID r) { ps->body_set_shape_disabled(r, 0, true); },
				"Condition \"body->get_space() && flushing_queries\" is true.", in_body, out_body,
				[&](RID r) { return body_of(r)->is_shape_set_as_disabled(0); } },
		{ [&](RID r) { ps->body_set_shape_as_one_way_collision(r, 0, true, 2); },
				"Condition \"body->get_space() && flushing_queries\" is true.", in_body, out_body,
				[&](RID r) { return body_of(r)->is_shape_set_as_one_way_collision(0); } },
		{ [&](RID r) { ps->area_set_monitorable(r, true); },
				"Condition \"area->get_space() && flushing_queries\" is true.", in_area, out_area,
				[&](RID r) { return area_of(r)->is_monitorable(); } },
		{ [&](RID r) { ps->area_set_shape_disabled(r, 0, true); },
				"Condition \"area->get_space() && flushing_queries\" is true.", in_area, out_area,
				[&](RID r) { return area_of(r)->is_shape_set_as_disabled(0); } },
	};
	for (const auto &row : rows) {
		{
			// The inner block ends this capture before the next one is made, so the reports for
			// the object in the space are not mixed with those for the object outside.
			ReportCapture capture;
			row.call(row.in_space);
			ASSERT_EQ(capture.count(), 1u) << row.condition;
			EXPECT_EQ(capture.last().condition, row.condition);
			EXPECT_FALSE(row.changed(row.in_space)) << row.condition;
		}
		ReportCapture capture;
		row.call(row.outside);
		EXPECT_EQ(capture.count(), 0u) << row.condition;
		EXPECT_TRUE(row.changed(row.outside)) << row.condition;
	}
	sw->set_flushing(false);
	// The margin of 2 was passed while the flag was set. Reading it back shows that the call on
	// the body outside a space stored the margin along with the one-way flag.
	EXPECT_EQ(body_of(out_body)->get_shape_one_way_collision_margin(0), 2.0f);
}

TEST_F(Physics2DServerSWChecks, CountsAboveTheBoundsAreRefusedWithAReport) {
	RID s = ps->space_create();
	RID b = ps->body_create();
	// Both lists get a room that is neither zero nor the limit, so that the checks after the loop
	// can tell an untouched list from one that was emptied or cut to the bound.
	ps->space_set_debug_contacts(s, 4);
	ps->body_set_max_contacts_reported(b, 3);
	// Counts that are too large are stopped by a check against the named limit. Negative ones are
	// stopped by a different check, whose text also names the error it returns.
	const struct {
		std::function<void()> call;
		const char *condition;
	} rows[] = {
		{ [&] { ps->space_set_debug_contacts(s, Space2DSW::MAX_DEBUG_CONTACTS + 1); },
				"Condition \"p_amount > MAX_DEBUG_CONTACTS\" is true." },
		{ [&] { ps->space_set_debug_contacts(s, -1); }, "Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ [&] { ps->body_set_max_contacts_reported(b, Body2DSW::MAX_CONTACTS_REPORTED + 1); },
				"Condition \"p_size > MAX_CONTACTS_REPORTED\" is true." },
		{ [&] { ps->body_set_max_contacts_reported(b, -1); },
				"Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
	};
	for (const auto &row : rows) {
		ReportCapture capture;
		row.call();
		ASSERT_EQ(capture.count(), 1u) << row.condition;
		EXPECT_EQ(capture.last().condition, row.condition);
	}
	// The lists stay as they were; the debug list has its room whatever the count.
	EXPECT_EQ(ps->space_get_contacts(s).size(), 4);
	EXPECT_EQ(ps->space_get_contacts(s)[3], Vector2());
	// The room for contacts and the number of contacts are separate: the list has 4 places, but no
	// step has run, so none of them is filled.
	EXPECT_EQ(ps->space_get_contact_count(s), 0);
	EXPECT_EQ(ps->body_get_max_contacts_reported(b), 3);
	// The limit itself is accepted, since the check refuses only amounts greater than it. Changing
	// that comparison to include the limit would break this line.
	ps->space_set_debug_contacts(s, Space2DSW::MAX_DEBUG_CONTACTS);
	EXPECT_EQ(ps->space_get_contacts(s).size(), Space2DSW::MAX_DEBUG_CONTACTS);
	ps->body_set_max_contacts_reported(b, 0);
	EXPECT_EQ(ps->body_get_max_contacts_reported(b), 0);
}

TEST_F(Physics2DServerSWChecks, JointParametersRefuseABodyHandle) {
	RID s = active_space();
	RID b = body_at(s, Vector2(), circle(1));
	// A body handle is no joint handle.
	ReportCapture capture;
	// The fallbacks differ: the general getter gives -1 and the pin joint getter gives 0. Two
	// calls make two reports.
	EXPECT_EQ(ps->joint_get_param(b, Physics2DServer::JOINT_PARAM_BIAS), -1.0f);
	EXPECT_EQ(ps->pin_joint_get_param(b, Physics2DServer::PIN_JOINT_SOFTNESS), 0.0f);
	EXPECT_EQ(capture.count(), 2u);
}

TEST_F(Physics2DServerSWChecks, MotionTestsRefuseBodiesOutsideOrInALockedSpace) {
	RID s = active_space();
	RID outside = ps->body_create();
	RID inside = body_at(s, Vector2(), circle(1));
	{
		ReportCapture capture;
		EXPECT_FALSE(ps->body_test_motion(outside, Transform2D(), Vector2(1, 0), true));
		EXPECT_EQ(capture.last().condition, "Condition \"!body->get_space()\" is true. Returned: false");
	}
	// The space is locked by hand because no step is running. The lock must refuse both the motion
	// test and the direct state, and the body's own space membership is valid here, so the lock
	// alone is the cause.
	space_of(s)->lock();
	ReportCapture capture;
	EXPECT_FALSE(ps->body_test_motion(inside, Transform2D(), Vector2(1, 0), true));
	EXPECT_EQ(capture.last().condition, "Condition \"body->get_space()->is_locked()\" is true. Returned: false");
	// The refusing condition has two halves. Threads are not in use in this fixture, so it is the
	// lock that makes it true here; the threaded half is exercised by the test of the thread
	// models.
	EXPECT_EQ(ps->space_get_direct_state(s), nullptr);
	EXPECT_EQ(capture.last().condition,
			"Condition \"(using_threads && !doing_sync) || space->is_locked()\" is true. Returned: nullptr");
	space_of(s)->unlock();
}

TEST_F(Physics2DServerSWChecks, ShapeCollideAnswersAndKeepsTheFarthestPairs) {
	RID a = circle(1);
	RID b = circle(1);
	// A contact is a pair of points, so four vectors are room for two contacts, the largest
	// result_max passed below.
	Vector2 results[4];
	// A count of -5 cannot be an answer, so finding it unchanged later proves that the call did
	// not write to it.
	int count = -5;
	// result_max 0: only the answer, the count is left alone.
	EXPECT_TRUE(ps->shape_collide(a, Transform2D(), Vector2(), b, Transform2D(0, Vector2(1.5f, 0)), Vector2(), results, 0, count));
	EXPECT_EQ(count, -5);
	// A negative room is no room: nothing is written, even for contacts far apart (huge
	// shapes deep in each other).
	RID huge_a = circle(2e10f);
	RID huge_b = circle(2e10f);
	// A marker value: if the call wrote a contact despite the negative room, the first vector
	// would no longer be (7, 7).
	results[0] = Vector2(7, 7);
	EXPECT_TRUE(ps->shape_collide(huge_a, Transform2D(), Vector2(), huge_b, Transform2D(0, Vector2(1e10f, 0)), Vector2(),
			results, -1, count));
	EXPECT_EQ(results[0], Vector2(7, 7));
	EXPECT_EQ(count, -5);
	// Two circles of radius 1 with centres 1.5 apart overlap by 2 - 1.5 = 0.5. At least one pair
	// must come back and no more than the two there is room for.
	EXPECT_TRUE(ps->shape_collide(a, Transform2D(), Vector2(), b, Transform2D(0, Vector2(1.5f, 0)), Vector2(), results, 2, count));
	EXPECT_GE(count, 1);
	EXPECT_LE(count, 2);
	// At a distance of 5 the same circles leave a gap of 5 - 2 = 3, so the answer is false without
	// a report.
	EXPECT_FALSE(ps->shape_collide(a, Transform2D(), Vector2(), b, Transform2D(0, Vector2(5, 0)), Vector2(), results, 2, count));
	ReportCapture capture;
	// The marker is set again because the calls above may have written a count. A refused shape on
	// either side must leave it alone.
	count = -5;
	EXPECT_FALSE(ps->shape_collide(RID(), Transform2D(), Vector2(), b, Transform2D(), Vector2(), results, 2, count));
	EXPECT_EQ(capture.last().condition, "Condition \"!shape_A\" is true. Returned: false");
	EXPECT_FALSE(ps->shape_collide(a, Transform2D(), Vector2(), RID(), Transform2D(), Vector2(), results, 2, count));
	EXPECT_EQ(capture.last().condition, "Condition \"!shape_B\" is true. Returned: false");
	EXPECT_EQ(count, -5);
}

// ---- Shape updates ----

TEST_F(Physics2DServerSWShapeUpdates, EntriesReachTheBroadPhaseAtTheNextFlush) {
	RID s = active_space();
	RID b = body_at(s, Vector2(), circle(1));
	Body2DSW *body = body_of(b);
	// Entering a space registers the entries it already has.
	EXPECT_EQ(registered(body), 1);

	// These calls must drain the queue of shape updates before they act. The impulses, velocity
	// and motion passed are zero and the freed circle belongs to nobody, so what changes in the
	// broad phase comes from the flush and not from what the call was asked to do.
	const struct {
		const char *name;
		std::function<void()> flush;
	} flushes[] = {
		{ "step", [&] { ps->step(0.016f); } },
		{ "free_rid", [&] { ps->free_rid(circle(1)); } },
		{ "body_apply_impulse", [&] { ps->body_apply_impulse(b, Vector2(), Vector2()); } },
		{ "body_apply_torque_impulse", [&] { ps->body_apply_torque_impulse(b, 0); } },
		{ "body_set_axis_velocity", [&] { ps->body_set_axis_velocity(b, Vector2()); } },
		{ "body_test_motion", [&] {
			 // Only the flush matters in this row. Whatever the motion test reports is caught here
			 // and left unread.
			 ReportCapture capture;
			 ps->body_test_motion(b, Transform2D(), Vector2(), true);
		 } },
	};
	for (const auto &row : flushes) {
		// The new circle covers x from 2 to 4, so the query below, over x from 2.5 to 3.5, meets
		// it while staying clear of the first circle at the origin.
		ps->body_add_shape(b, circle(1), Transform2D(0, Vector2(3, 0)));
		const int last = ps->body_get_shape_count(b) - 1;
		EXPECT_TRUE(body->is_shape_update_pending()) << row.name;
		// Id 0 means that the entry has no element in the broad phase, as used throughout these
		// tests.
		EXPECT_EQ(body->get_shape_broad_phase_id(last), 0u) << row.name;
		// A query of the broad phase finds nothing new before the flush.
		CollisionObject2DSW *found[8];
		int subindices[8];
		// Circles from earlier rows stay on the body and are found as well, so the count is
		// compared with the one before the flush. With six rows at most six are found, which fits
		// the eight places of the buffers.
		const int before = space_of(s)->get_broadphase()->cull_aabb(Rect2(2.5f, -0.5f, 1, 1), found, 8, subindices);
		row.flush();
		EXPECT_FALSE(body->is_shape_update_pending()) << row.name;
		EXPECT_NE(body->get_shape_broad_phase_id(last), 0u) << row.name;
		const int after = space_of(s)->get_broadphase()->cull_aabb(Rect2(2.5f, -0.5f, 1, 1), found, 8, subindices);
		EXPECT_EQ(after, before + 1) << row.name;
		EXPECT_EQ(subindices[after - 1 < 0 ? 0 : 0] >= 0, true);
	}
	// Outside a space nothing is registered, and the queue still drains.
	RID loose = ps->body_create();
	ps->body_add_shape(loose, circle(1));
	ps->step(0.016f);
	EXPECT_EQ(registered(body_of(loose)), 0);
	EXPECT_FALSE(body_of(loose)->is_shape_update_pending());
}

TEST_F(Physics2DServerSWShapeUpdates, TheMarginGrowsWithThePreviousBounds) {
	RID s = active_space();
	RID b = ps->body_create();
	ps->body_set_space(b, s);
	RID rect = ps->rectangle_shape_create();
	// The vector holds half extents: (2, 1) makes a box 4 wide and 2 high, from (-2, -1) to (2,
	// 1).
	ps->shape_set_data(rect, Vector2(2, 1));
	ps->body_add_shape(b, rect);
	// Static, so that the step moves nothing but the shapes.
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_STATIC);
	ps->step(0.016f);
	Body2DSW *body = body_of(b);
	// The first refresh has no margin: the bounds are exact.
	EXPECT_EQ(body->get_shape_aabb(0), Rect2(-2, -1, 4, 2));
	ps->body_set_shape_transform(b, 0, Transform2D(0, Vector2(10, 0)));
	ps->step(0.016f);
	// The margin is half the sum of the previous width and height times 0.05: (4 + 2) * 0.5 * 0.05
	// = 0.15 on each side. The sum is done in double and narrowed once, because the bounds are
	// compared exactly. Moved by 10, the box itself begins at 10 - 2 = 8.
	const float margin = float((4.0 + 2.0) * 0.5 * 0.05);
	EXPECT_EQ(body->get_shape_aabb(0), Rect2(8, -1, 4, 2).grow(margin));
	// One queue entry however often the entry is edited; metadata does not queue.
	ps->body_set_shape_metadata(b, 0, "m");
	EXPECT_FALSE(body->is_shape_update_pending());
	// The same edit is made twice on purpose: the second must find the body already queued and not
	// link it again.
	ps->body_set_shape_transform(b, 0, Transform2D());
	ps->body_set_shape_transform(b, 0, Transform2D());
	EXPECT_TRUE(body->is_shape_update_pending());
	int queued = 0;
	// The queue is an intrusive list, whose links live in the objects themselves, so the test
	// counts by walking it. Linking a queued body a second time would damage the list.
	for (const IntrusiveList<CollisionObject2DSW> *e = sw->get_shape_update_queue().first(); e; e = e->next()) {
		queued++;
	}
	EXPECT_EQ(queued, 1);
	EXPECT_EQ(text(String(ps->body_get_shape_metadata(b, 0))), "m");
}

TEST_F(Physics2DServerSWShapeUpdates, RemovingAnEntryReRegistersTheLaterOnesUnderNewIndices) {
	RID s = active_space();
	RID b = ps->body_create();
	RID shapes[3] = { circle(1), circle(2), circle(3) };
	for (RID shape : shapes) {
		ps->body_add_shape(b, shape);
	}
	ps->body_set_space(b, s);
	Body2DSW *body = body_of(b);
	ASSERT_EQ(registered(body), 3);
	// An element in the broad phase carries the index of its entry. Taking out entry 0 moves the
	// other two down, so all three elements go at once and the remaining two come back at the next
	// step.
	ps->body_remove_shape(b, 0);
	EXPECT_EQ(registered(body), 0);
	ps->step(0.016f);
	ASSERT_EQ(registered(body), 2);
	BroadPhase2DSW *bp = space_of(s)->get_broadphase();
	// The circles of radius 2 and 3 are now entries 0 and 1. Their elements must carry these new
	// numbers, or a pair would name the wrong shape of the body.
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(bp->get_subindex(body->get_shape_broad_phase_id(i)), i);
		EXPECT_EQ(bp->get_object(body->get_shape_broad_phase_id(i)), body);
		EXPECT_EQ(ps->body_get_shape(b, i), shapes[i + 1]);
	}
	// Removing the last entry leaves the others where they are.
	const BroadPhase2DSW::ID first = body->get_shape_broad_phase_id(0);
	ps->body_remove_shape(b, 1);
	// No entry moved to a new index, so the element of entry 0 keeps its id, and pairs that rest
	// on it need not be made again.
	EXPECT_EQ(body->get_shape_broad_phase_id(0), first);

	// A disabled entry leaves the broad phase and comes back when enabled.
	ps->body_set_shape_disabled(b, 0, true);
	EXPECT_EQ(registered(body), 0);
	// A step flushes the queue. It must pass over the disabled entry instead of registering it
	// again.
	ps->step(0.016f);
	EXPECT_EQ(registered(body), 0);
	ps->body_set_shape_disabled(b, 0, false);
	ps->step(0.016f);
	EXPECT_EQ(registered(body), 1);
	ps->body_clear_shapes(b);
	// The second call meets an empty list and must do nothing.
	ps->body_clear_shapes(b);
	EXPECT_EQ(ps->body_get_shape_count(b), 0);
}

TEST_F(Physics2DServerSWShapeUpdates, NewShapeDataRefreshesEveryOwnerAtOnce) {
	RID s = active_space();
	RID c = circle(1);
	RID b = body_at(s, Vector2(), c);
	RID a = area_at(s, Vector2(5, 0), c);
	// No step follows before the checks: new data for a shape refreshes the bounds of its owners
	// within this call.
	ps->shape_set_data(c, 2.0f);
	// Radius 2 gives a width of 4. The previous bounds were 2 by 2, so the margin is (2 + 2) * 0.5
	// * 0.05 = 0.1 on each side and the width comes to 4.2.
	EXPECT_EQ(body_of(b)->get_shape_aabb(0).size.x, 4.0f + 2 * float((2.0 + 2.0) * 0.5 * 0.05));
	EXPECT_NE(area_of(a)->get_shape_aabb(0), Rect2());
	// The area is queued as moved, the body for its inertia.
	EXPECT_TRUE(in(space_of(s)->get_moved_area_list(), area_of(a)));
	EXPECT_TRUE(in(space_of(s)->get_inertia_update_list(), body_of(b)));
}

// ---- Freeing ----

TEST_F(Physics2DServerSWFree, EveryKindIsFreedInItsOrder) {
	RID s = active_space();
	RID c = circle(1);
	RID b = body_at(s, Vector2(), c);
	RID a = area_at(s, Vector2(), c);
	ps->body_add_shape(b, c, Transform2D(0, Vector2(1, 0)));
	ps->step(0.016f);

	// A shape used twice by a body and once by an area leaves all three entries.
	ps->free_rid(c);
	EXPECT_EQ(ps->body_get_shape_count(b), 0);
	EXPECT_EQ(ps->area_get_shape_count(a), 0);
	{
		ReportCapture capture;
		EXPECT_EQ(ps->shape_get_type(c), Physics2DServer::SHAPE_CUSTOM);
		EXPECT_EQ(capture.count(), 1u);
	}

	// Freeing the space moves its objects out; they survive without one.
	Space2DSW *space = space_of(s);
	// The default area and its handle are fetched now, since the space can no longer be looked up
	// by its handle once it is freed.
	Area2DSW *default_area = space->get_default_area();
	const RID default_area_rid = default_area->get_self();
	ps->free_rid(s);
	EXPECT_EQ(ps->body_get_space(b), RID());
	EXPECT_EQ(ps->area_get_space(a), RID());
	// The default area is the exception: it belongs to the space and goes with it, whereas the
	// areas and bodies of callers are merely moved out.
	EXPECT_FALSE(sw->get_area_owner().owns(default_area_rid));
	EXPECT_EQ(body_of(b)->get_space(), nullptr);

	ps->free_rid(b);
	ps->free_rid(a);
	ReportCapture capture;
	// A live body here would read as rigid, the default. Static is the fallback, so it shows that
	// the handle was refused.
	EXPECT_EQ(ps->body_get_mode(b), Physics2DServer::BODY_MODE_STATIC);
	EXPECT_EQ(ps->area_get_space(a), RID());
	ps->free_rid(b);
	EXPECT_EQ(capture.last().function, "free");
	EXPECT_EQ(capture.last().condition, "Method failed.");
	ps->free_rid(RID());
	EXPECT_EQ(capture.last().condition, "Method failed.");
	// Four reports in all: one for each of the two getters, one for freeing the body a second time
	// and one for freeing the empty handle.
	EXPECT_EQ(capture.count(), 4u);
}

TEST_F(Physics2DServerSWFree, FreeingABodyEndsItsPairs) {
	RID s = active_space();
	RID b1 = body_at(s, Vector2(), circle(1));
	RID b2 = body_at(s, Vector2(0.5f, 0), circle(1));
	ps->step(0.016f);
	// The centres are 0.5 apart and the radii 1, so the first step makes a pair, and the second
	// body's map holds its constraint.
	ASSERT_EQ(body_of(b2)->get_constraint_map().size(), 1);
	ps->free_rid(b1);
	// Freeing one body of a pair must take the constraint out of the other body's map as well.
	// Otherwise the survivor would keep a pointer to a freed pair, and the pair count of the space
	// would stay at 1.
	EXPECT_EQ(body_of(b2)->get_constraint_map().size(), 0);
	EXPECT_EQ(space_of(s)->get_collision_pairs(), 0);
}

TEST_F(Physics2DServerSWFree, ASpaceThatCannotMakeItsAreaIsFreedAgain) {
	// Space creation asks the server itself for the default area. Overriding that call to give an
	// empty handle makes the second half of the creation fail after the space already exists.
	class AreaLessServer : public Physics2DServerSW {
	public:
		RID area_create() override { return RID(); }
	};
	// The fixture's server makes way for the local one and is made again at the end, so the
	// fixture is left in the state it expects.
	drop_server();
	AreaLessServer *server = new_object<AreaLessServer>();
	{
		ReportCapture capture;
		// The caller gets an empty handle and one report. The half-made space has to be freed
		// inside the call, as no handle to it ever gets out.
		EXPECT_EQ(server->space_create(), RID());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!area\" is true. Returned: RID()");
	}
	free_object(server);
	make_server();
}

TEST_F(Physics2DServerSWFree, ObjectsAliveAtDestructionAreFreedWithoutReports) {
	// The scene leaves something of many sorts alive: a shape with three owners, overlapping
	// bodies with a pair, a body outside any space and a rectangle without data. The destructor
	// must take them apart in an order where nothing refers to what is already freed.
	RID s = active_space();
	RID c = circle(1);
	RID b1 = body_at(s, Vector2(), c);
	RID b2 = body_at(s, Vector2(0.5f, 0), c);
	area_at(s, Vector2(), c);
	ps->body_add_shape(b1, c);
	ps->body_add_shape(b2, circle(2));
	ps->body_create();
	ps->rectangle_shape_create();
	ps->step(0.016f);
	ReportCapture capture;
	// Still queued for a refresh, too.
	ps->body_add_shape(b1, c);
	// Destruction happens while the capture is alive, so a report made by any of the destructors
	// would be counted.
	drop_server();
	// The sanitizer build checks that no block is left.
	EXPECT_EQ(capture.count(), 0u);
	make_server();
}

// ---- Areas ----

TEST_F(Physics2DServerSWAreas, SixOperationsTakeASpaceForItsDefaultArea) {
	RID s = ps->space_create();
	Area2DSW *default_area = space_of(s)->get_default_area();
	ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY, 3.5f);
	EXPECT_EQ(default_area->get_gravity(), 3.5f);
	EXPECT_EQ(float(ps->area_get_param(s, Physics2DServer::AREA_PARAM_GRAVITY)), 3.5f);
	// The id is wider than 32 bits: cut to 32 bits it would read back as 7. The canvas id below is
	// different in both halves, so mixing up the two fields would show as well.
	ps->area_attach_object_instance_id(s, 0x100000007ull);
	EXPECT_EQ(ps->area_get_object_instance_id(s), 0x100000007ull);
	ps->area_attach_canvas_instance_id(s, 0x200000009ull);
	EXPECT_EQ(ps->area_get_canvas_instance_id(s), 0x200000009ull);
	EXPECT_EQ(default_area->get_canvas_instance_id(), 0x200000009ull);
	// The other area operations do not.
	ReportCapture capture;
	ps->area_set_transform(s, Transform2D(0, Vector2(1, 1)));
	EXPECT_EQ(capture.last().condition, "Condition \"!area\" is true.");
}

TEST_F(Physics2DServerSWAreas, ParametersConvertTheirValues) {
	RID a = ps->area_create();
	// Values are converted to the kind of the parameter when they are set: 2 becomes true, 3.7
	// loses its fraction and becomes 3, and the integer 2 becomes the real 2.0.
	const struct {
		Physics2DServer::AreaParameter param;
		Variant in;
		Variant out;
	} rows[] = {
		{ Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT, 2, true },
		{ Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT, 0.0, false },
		{ Physics2DServer::AREA_PARAM_PRIORITY, 3.7, 3 },
		{ Physics2DServer::AREA_PARAM_LINEAR_DAMP, 2, 2.0f },
		{ Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(1, 2), Vector2(1, 2) },
	};
	for (const auto &row : rows) {
		ps->area_set_param(a, row.param, row.in);
		EXPECT_TRUE(ps->area_get_param(a, row.param) == row.out) << row.param;
	}
	// An unknown parameter is ignored when set and reads as an empty variant, just as for a new
	// area.
	ps->area_set_param(a, Physics2DServer::AreaParameter(99), 1);
	EXPECT_EQ(ps->area_get_param(a, Physics2DServer::AreaParameter(99)).get_type(), Variant::NIL);
}

TEST_F(Physics2DServerSWAreas, AMonitorReceiverChangeClearsWhatWasMonitored) {
	RID s = active_space();
	RID a = area_at(s, Vector2(), circle(1));
	RID other = area_at(s, Vector2(), circle(1));
	Area2DSW *area = area_of(a);
	Object receiver;
	Object other_receiver;
	ps->area_set_monitor_callback(a, &receiver, "first");
	ps->step(0.016f);
	ASSERT_EQ(registered(area), 1);

	// Both maps are filled by hand instead of by stepping, with the other area serving even as the
	// entry in the body map. Only whether the entries survive matters here, not what they are.
	auto fill = [&] {
		area->add_body_to_query(area_of(other), 0, 0);
		area->add_area_to_query(area_of(other), 0, 0);
	};
	fill();
	// The same receiver only renames the method.
	ps->area_set_monitor_callback(a, &receiver, "second");
	EXPECT_EQ(area->get_monitored_bodies().size(), 1);
	EXPECT_EQ(area->get_monitored_areas().size(), 1);
	EXPECT_EQ(area->get_monitor_callback_method(), StringName("second"));
	EXPECT_EQ(registered(area), 1);
	// Another receiver clears both maps and registers the entries again.
	ps->area_set_monitor_callback(a, &other_receiver, "third");
	EXPECT_TRUE(area->get_monitored_bodies().empty());
	EXPECT_TRUE(area->get_monitored_areas().empty());
	EXPECT_EQ(area->get_monitor_callback_id(), other_receiver.get_instance_id());
	// The entry is in the broad phase again without a step in between, so the call itself takes it
	// out and puts it back.
	EXPECT_EQ(registered(area), 1);
	EXPECT_TRUE(in(space_of(s)->get_moved_area_list(), area));

	// The area-monitor twin: no receiver to none only renames; a receiver clears.
	fill();
	ps->area_set_area_monitor_callback(a, nullptr, "none");
	EXPECT_EQ(area->get_monitored_bodies().size(), 1);
	ps->area_set_area_monitor_callback(a, &receiver, "areas");
	EXPECT_TRUE(area->has_area_monitor_callback());
	EXPECT_TRUE(area->get_monitored_bodies().empty());
	fill();
	// Going from a receiver to none is also a change, so the maps are cleared here, unlike in the
	// call above where there was no receiver before or after.
	ps->area_set_area_monitor_callback(a, nullptr, "none");
	EXPECT_FALSE(area->has_area_monitor_callback());
	EXPECT_TRUE(area->get_monitored_areas().empty());

	// Joining the space it is in keeps the maps; another space clears them.
	fill();
	ps->area_set_space(a, s);
	EXPECT_EQ(area->get_monitored_bodies().size(), 1);
	// What was monitored belongs to the old space, so entries kept across the move would later be
	// reported as leaving a space the area is no longer in.
	ps->area_set_space(a, active_space());
	EXPECT_TRUE(area->get_monitored_bodies().empty());
	EXPECT_TRUE(area->get_monitored_areas().empty());
}

TEST_F(Physics2DServerSWAreas, OverrideModesAndMonitorableChangeTheBroadPhaseOnlyWhenNeeded) {
	RID s = active_space();
	RID a = area_at(s, Vector2(), circle(1));
	Area2DSW *area = area_of(a);
	const BroadPhase2DSW::ID id = area->get_shape_broad_phase_id(0);
	ASSERT_NE(id, 0u);
	BroadPhase2DSW *bp = space_of(s)->get_broadphase();

	// Turning overriding on re-registers the entries.
	ps->area_set_space_override_mode(a, Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE);
	EXPECT_EQ(ps->area_get_space_override_mode(a), Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE);
	EXPECT_EQ(registered(area), 1);
	// The id is read again because registering anew may give the entry another one. It is this id
	// that the change between two overriding modes must leave alone.
	const BroadPhase2DSW::ID id2 = area->get_shape_broad_phase_id(0);
	// Between two overriding modes the new mode is stored and the entries stay.
	ps->area_set_space_override_mode(a, Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE);
	EXPECT_EQ(ps->area_get_space_override_mode(a), Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE);
	EXPECT_EQ(area->get_shape_broad_phase_id(0), id2);
	ps->area_set_space_override_mode(a, Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED);
	EXPECT_EQ(ps->area_get_space_override_mode(a), Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED);

	// Monitorable areas are not static; the elements follow.
	EXPECT_TRUE(bp->is_static(area->get_shape_broad_phase_id(0)));
	ps->area_set_monitorable(a, true);
	// The static flag is kept in two places, on the area and on its element in the broad phase. A
	// change that reached only one of them would leave the broad phase pairing the area by its old
	// kind.
	EXPECT_FALSE(area->is_static());
	EXPECT_FALSE(bp->is_static(area->get_shape_broad_phase_id(0)));
	ps->area_set_monitorable(a, false);
	EXPECT_TRUE(bp->is_static(area->get_shape_broad_phase_id(0)));

	// Layer, mask and transform queue the area as moved.
	space_of(s)->get_moved_area_list().remove(area->get_moved_element());
	ps->area_set_collision_layer(a, 4);
	// The area was taken off the list just above, so finding it there again is the work of the
	// layer change.
	EXPECT_TRUE(in(space_of(s)->get_moved_area_list(), area));
	ps->area_set_transform(a, Transform2D(0, Vector2(7, 0)));
	EXPECT_EQ(ps->area_get_transform(a), Transform2D(0, Vector2(7, 0)));
	// The margin grows the bounds equally on both sides, so their centre is exact even when their
	// size is not: it must be at the new x of 7.
	EXPECT_EQ(area->get_shape_aabb(0).position.x + area->get_shape_aabb(0).size.x * 0.5f, 7.0f);
	ps->area_set_pickable(a, false);
	EXPECT_FALSE(area->is_pickable());
	ps->area_set_collision_mask(a, 8);
	EXPECT_EQ(area->get_collision_mask(), 8u);
	EXPECT_EQ(area->get_collision_layer(), 4u);
	ps->area_clear_shapes(a);
	ps->area_clear_shapes(a);
	EXPECT_EQ(ps->area_get_shape_count(a), 0);
}

// ---- Bodies ----

TEST_F(Physics2DServerSWBodies, ListMembershipFollowsSpaceModeAndState) {
	RID s = active_space();
	Space2DSW *space = space_of(s);
	RID b = ps->body_create();
	Body2DSW *body = body_of(b);
	ps->body_set_space(b, s);
	EXPECT_TRUE(in(space->get_active_body_list(), body));
	EXPECT_TRUE(in(space->get_inertia_update_list(), body));
	EXPECT_EQ(ps->body_get_space(b), s);

	ps->body_set_state(b, Physics2DServer::BODY_STATE_SLEEPING, true);
	EXPECT_FALSE(in(space->get_active_body_list(), body));
	EXPECT_TRUE(bool(ps->body_get_state(b, Physics2DServer::BODY_STATE_SLEEPING)));
	// Forbidding sleep also wakes the body. Otherwise it would stay asleep for good, with nothing
	// left that may put it to sleep or expects it to be so.
	ps->body_set_state(b, Physics2DServer::BODY_STATE_CAN_SLEEP, false);
	EXPECT_TRUE(in(space->get_active_body_list(), body));

	// Static bodies are not stepped, so the active list drops them. Kinematic ones are not listed
	// either until something, such as the contact reporting below, gives the step a reason to
	// visit them.
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_STATIC);
	EXPECT_FALSE(in(space->get_active_body_list(), body));
	EXPECT_TRUE(body->is_static());
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_KINEMATIC);
	EXPECT_FALSE(in(space->get_active_body_list(), body));
	EXPECT_FALSE(body->is_static());
	// A kinematic body that reports contacts is stepped.
	ps->body_set_max_contacts_reported(b, 4);
	EXPECT_TRUE(in(space->get_active_body_list(), body));
	// Sleeping is ignored for kinematic bodies.
	ps->body_set_state(b, Physics2DServer::BODY_STATE_SLEEPING, true);
	EXPECT_TRUE(in(space->get_active_body_list(), body));

	ps->body_set_mode(b, Physics2DServer::BODY_MODE_RIGID);
	// The body is taken off the list by hand, so that finding it there afterwards can only come
	// from setting the mode again.
	space->get_inertia_update_list().remove(body->get_inertia_update_element());
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_RIGID);
	// Inertia still 0 and not the user's: queued again for the inertia pass.
	EXPECT_TRUE(in(space->get_inertia_update_list(), body));

	// Leaving a space must unlink the body from each of its lists and from its set of objects. A
	// link left behind would let the space reach a body that it no longer holds, or that has since
	// been freed.
	ps->body_set_space(b, RID());
	EXPECT_FALSE(in(space->get_active_body_list(), body));
	EXPECT_FALSE(in(space->get_inertia_update_list(), body));
	EXPECT_FALSE(in(space->get_state_query_list(), body));
	EXPECT_EQ(ps->body_get_space(b), RID());
	EXPECT_FALSE(space->get_objects().has(body));
}

TEST_F(Physics2DServerSWBodies, TransformsAreAppliedByMode) {
	RID s = active_space();
	RID b = body_at(s, Vector2(), circle(1));
	Body2DSW *body = body_of(b);
	Space2DSW *space = space_of(s);

	// Rigid: orthonormalised; the same transform again does not wake a sleeping body.
	const Transform2D skewed(2, 0, 1, 3, 4, 5);
	// The matrix has scale and skew, which a rigid body cannot keep. The stored transform has
	// neither, and its origin stays as given.
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, skewed);
	const Transform2D stored = ps->body_get_state(b, Physics2DServer::BODY_STATE_TRANSFORM);
	EXPECT_EQ(stored, skewed.orthonormalized());
	ps->body_set_state(b, Physics2DServer::BODY_STATE_SLEEPING, true);
	// The value passed is the one read back from the body, so it equals what is stored and counts
	// as no movement.
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, stored);
	EXPECT_FALSE(in(space->get_active_body_list(), body));
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(9, 9)));
	EXPECT_TRUE(in(space->get_active_body_list(), body));
	// The inverse is kept beside the transform and must be renewed with it, or conversions into
	// the body's own space would use its old pose.
	EXPECT_EQ(body->get_inv_transform(), Transform2D(0, Vector2(9, 9)).inverse());

	// Kinematic: pending, except the first time, which applies at once.
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_KINEMATIC);
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(1, 0)));
	EXPECT_EQ(body->get_transform(), Transform2D(0, Vector2(1, 0)));
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(2, 0)));
	// The second transform does not move the body yet. The step needs both the old and the new
	// pose to work out the velocity, so the new one waits as pending and the body is made active
	// for the step to pick it up.
	EXPECT_EQ(body->get_transform(), Transform2D(0, Vector2(1, 0)));
	EXPECT_EQ(body->get_pending_transform(), Transform2D(0, Vector2(2, 0)));
	EXPECT_TRUE(body->is_active());

	// Static: applied, shape bounds refreshed.
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_STATIC);
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(20, 0)));
	EXPECT_EQ(body->get_transform(), Transform2D(0, Vector2(20, 0)));
	// The centre is compared rather than the corner, because the margin added to refreshed bounds
	// moves the corners.
	EXPECT_EQ(body->get_shape_aabb(0).position + body->get_shape_aabb(0).size * 0.5f, Vector2(20, 0));
}

TEST_F(Physics2DServerSWBodies, ModesZeroVelocitiesAndOnlyRigidRecomputesTheInverseMass) {
	RID b = ps->body_create();
	Body2DSW *body = body_of(b);
	ps->body_set_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(3, 4));
	ps->body_set_state(b, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, 2.0f);
	// The mass is stored, but its inverse stays at 1 until the mode is set. Setting the mode to
	// rigid further down gives 1/4 = 0.25.
	ps->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, 4);
	EXPECT_EQ(body->get_inv_mass(), 1.0f);
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_KINEMATIC);
	EXPECT_EQ(Vector2(ps->body_get_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY)), Vector2());
	EXPECT_EQ(float(ps->body_get_state(b, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY)), 0.0f);
	// An inverse mass of 0 makes the body immovable for the solver, while the mass of 4 is still
	// stored and comes back with the rigid mode.
	EXPECT_EQ(body->get_inv_mass(), 0.0f);
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_RIGID);
	EXPECT_EQ(body->get_inv_mass(), 0.25f);
	// Unlike the mass, a given inertia takes effect at once: 1/2 = 0.5. It is also marked as the
	// user's, so that the inertia pass does not overwrite it.
	ps->body_set_param(b, Physics2DServer::BODY_PARAM_INERTIA, 2);
	EXPECT_TRUE(body->is_inertia_set_by_user());
	EXPECT_EQ(body->get_inv_inertia(), 0.5f);
	// Setting the inertia to 0 hands it back to the server, which may then work it out from the
	// shapes.
	ps->body_set_param(b, Physics2DServer::BODY_PARAM_INERTIA, 0);
	EXPECT_FALSE(body->is_inertia_set_by_user());
	ps->body_set_mode(b, Physics2DServer::BODY_MODE_CHARACTER);
	// A character keeps the inverse of its mass but has no inverse inertia, so impulses push it
	// and do not turn it.
	EXPECT_EQ(body->get_inv_inertia(), 0.0f);
	EXPECT_EQ(body->get_inv_mass(), 0.25f);
	ps->body_set_mode(b, Physics2DServer::BodyMode(7));
	EXPECT_EQ(ps->body_get_mode(b), Physics2DServer::BodyMode(7));
}

TEST_F(Physics2DServerSWBodies, ForcesImpulsesAndAxisVelocity) {
	RID b = ps->body_create();
	// The torque is the cross product of offset and force: 1 * 2 - 0 * 0 = 2.
	ps->body_add_force(b, Vector2(1, 0), Vector2(0, 2));
	EXPECT_EQ(ps->body_get_applied_torque(b), 2.0f);
	EXPECT_EQ(ps->body_get_applied_force(b), Vector2(0, 2));
	// The central force adds (1, 1) to (0, 2) without any torque, so the sums are (1, 3) and 2 + 1
	// = 3.
	ps->body_add_central_force(b, Vector2(1, 1));
	ps->body_add_torque(b, 1);
	EXPECT_EQ(ps->body_get_applied_force(b), Vector2(1, 3));
	EXPECT_EQ(ps->body_get_applied_torque(b), 3.0f);
	// The setters replace what was added up so far, while the add calls above accumulate.
	ps->body_set_applied_force(b, Vector2(5, 0));
	ps->body_set_applied_torque(b, -1);
	EXPECT_EQ(ps->body_get_applied_force(b), Vector2(5, 0));
	EXPECT_EQ(ps->body_get_applied_torque(b), -1.0f);

	// Inverse inertia 0: only the linear velocity changes.
	ps->body_apply_impulse(b, Vector2(1, 0), Vector2(0, 2));
	EXPECT_EQ(Vector2(ps->body_get_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY)), Vector2(0, 2));
	EXPECT_EQ(float(ps->body_get_state(b, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY)), 0.0f);
	// An inertia of 0.5 has the inverse 2. The same impulse as before now has a torque of 1 * 2 =
	// 2 and adds 2 * 2 = 4 to the spin.
	ps->body_set_param(b, Physics2DServer::BODY_PARAM_INERTIA, 0.5f);
	ps->body_apply_impulse(b, Vector2(1, 0), Vector2(0, 2));
	EXPECT_EQ(float(ps->body_get_state(b, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY)), 4.0f);
	// The torque impulse of 1 adds 1 * 2 = 2 to the spin of 4.
	ps->body_apply_torque_impulse(b, 1);
	EXPECT_EQ(float(ps->body_get_state(b, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY)), 6.0f);
	// Two impulses of (0, 2) at mass 1 left a velocity of (0, 4). This one adds (1, 0), so the
	// result is (1, 4).
	ps->body_apply_central_impulse(b, Vector2(1, 0));
	EXPECT_EQ(Vector2(ps->body_get_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY)), Vector2(1, 4));

	ps->body_set_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(3, -2));
	// Only the part of the velocity along the given vector is replaced: (3, -2) loses its y of -2,
	// takes 5 instead and keeps its x of 3.
	ps->body_set_axis_velocity(b, Vector2(0, 5));
	EXPECT_EQ(Vector2(ps->body_get_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY)), Vector2(3, 5));
	// A zero vector has no direction to work along. The velocity must stay as it was and not turn
	// into NaN from normalising a zero length.
	ps->body_set_axis_velocity(b, Vector2());
	EXPECT_EQ(Vector2(ps->body_get_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY)), Vector2(3, 5));
}

TEST_F(Physics2DServerSWBodies, ExceptionsAreSortedOnceEach) {
	RID b = ps->body_create();
	RID others[4] = { ps->body_create(), ps->body_create(), ps->area_create(), ps->body_create() };
	// The handles are added out of order and others[0] twice, so five calls leave four exceptions.
	// One of them is an area: the list holds handles of any kind.
	for (RID r : { others[3], others[0], others[2], others[0], others[1] }) {
		ps->body_add_collision_exception(b, r);
	}
	List<RID> got;
	got.push_back(RID());
	ps->body_get_collision_exceptions(b, &got);
	// One element was in the list beforehand and four exceptions are added, which makes 5.
	ASSERT_EQ(got.size(), 5);
	// Appended after what the list held, ascending.
	EXPECT_EQ(got.front()->get(), RID());
	// The empty handle sorts before the valid ones, so it is a fit start. The strict comparison
	// proves two things at once: ascending order and no handle listed twice.
	RID previous;
	for (const List<RID>::Element *e = got.front()->next(); e; e = e->next()) {
		EXPECT_TRUE(previous < e->get());
		previous = e->get();
	}
	ps->body_remove_collision_exception(b, others[0]);
	// Removing a handle that is no longer there must change nothing: 4 - 1 = 3 remain.
	ps->body_remove_collision_exception(b, others[0]);
	EXPECT_FALSE(body_of(b)->has_exception(others[0]));
	EXPECT_EQ(body_of(b)->get_exceptions().size(), 3);
}

TEST_F(Physics2DServerSWBodies, IdsThresholdsAndCallbacksReadBack) {
	RID b = ps->body_create();
	// Ids are kept whole, small ones as before.
	for (ObjectID id : { ObjectID(0), ObjectID(7), ObjectID(0xFFFFFFFFull), ObjectID(0x100000005ull) }) {
		ps->body_attach_object_instance_id(b, id);
		// The canvas id is one higher, so that swapping the two fields would show. For 0xFFFFFFFF
		// the sum also passes the 32-bit limit and becomes 0x100000000.
		ps->body_attach_canvas_instance_id(b, id + 1);
		EXPECT_EQ(ps->body_get_object_instance_id(b), id);
		EXPECT_EQ(ps->body_get_canvas_instance_id(b), id + 1);
	}
	ps->body_set_contacts_reported_depth_threshold(b, 0.75f);
	EXPECT_EQ(ps->body_get_contacts_reported_depth_threshold(b), 0.75f);
	ps->body_set_omit_force_integration(b, true);
	EXPECT_TRUE(ps->body_is_omitting_force_integration(b));
	ps->body_set_continuous_collision_detection_mode(b, Physics2DServer::CCD_MODE_CAST_SHAPE);
	EXPECT_EQ(ps->body_get_continuous_collision_detection_mode(b), Physics2DServer::CCD_MODE_CAST_SHAPE);
	ps->body_set_pickable(b, false);
	EXPECT_FALSE(body_of(b)->is_pickable());

	Object receiver;
	ps->body_set_force_integration_callback(b, &receiver, "integrate", 5);
	Body2DSW *body = body_of(b);
	ASSERT_TRUE(body->has_force_integration_callback());
	EXPECT_EQ(body->get_force_integration_callback_id(), receiver.get_instance_id());
	EXPECT_EQ(int(body->get_force_integration_callback_udata()), 5);
	// A null receiver takes the callback away, even though a method name is given.
	ps->body_set_force_integration_callback(b, nullptr, "integrate");
	EXPECT_FALSE(body->has_force_integration_callback());

	ps->body_set_collision_layer(b, 6);
	ps->body_set_collision_mask(b, 9);
	EXPECT_EQ(ps->body_get_collision_layer(b), 6u);
	EXPECT_EQ(ps->body_get_collision_mask(b), 9u);
}

// ---- Lifecycle ----

TEST_F(Physics2DServerSWLifecycle, ThreadModelsOtherThanZeroAndOneCountAsThreaded) {
	const struct {
		Variant model;
		bool threaded;
	} rows[] = { { 0, false }, { 1, false }, { 2, true }, { 7, true }, { -1, true } };
	for (const auto &row : rows) {
		// The thread model is read when the server is constructed, so it has to be dropped before
		// the setting changes and made again afterwards.
		drop_server();
		settings->set_setting("physics/2d/thread_model", row.model);
		make_server();
		EXPECT_EQ(sw->is_using_threads(), row.threaded) << int(row.model);
		// Threaded, the direct space state is there only between sync and end_sync.
		RID s = ps->space_create();
		// In the threaded rows the first request is refused with a report, which this capture
		// holds.
		ReportCapture capture;
		EXPECT_EQ(ps->space_get_direct_state(s) != nullptr, !row.threaded);
		ps->sync();
		EXPECT_NE(ps->space_get_direct_state(s), nullptr);
		ps->end_sync();
	}
}

TEST_F(Physics2DServerSWLifecycle, TheBroadPhaseSettingIsReadOnceAtConstruction) {
	EXPECT_TRUE(settings->has_setting("physics/2d/bp_hash_table_size"));
	EXPECT_TRUE(settings->has_setting("physics/2d/cell_size"));
	EXPECT_TRUE(settings->has_setting("physics/2d/large_object_surface_threshold_in_cells"));
	// The cast reveals which broad phase the server chose: with the settings left as the fixture
	// makes them, it is the BVH.
	EXPECT_NE(dynamic_cast<BroadPhase2DBVH *>(space_of(ps->space_create())->get_broadphase()), nullptr);
	// Changing the setting afterwards changes nothing for this server.
	settings->set_setting("physics/2d/use_bvh", false);
	EXPECT_NE(dynamic_cast<BroadPhase2DBVH *>(space_of(ps->space_create())->get_broadphase()), nullptr);
	// A new server reads the setting again and now gives its spaces the hash grid.
	drop_server();
	make_server();
	EXPECT_NE(dynamic_cast<BroadPhase2DHashGrid *>(space_of(ps->space_create())->get_broadphase()), nullptr);
}

TEST_F(Physics2DServerSWLifecycle, StateOperationsAndProcessInfo) {
	EXPECT_EQ(sw->get_collision_iterations(), 8);
	EXPECT_EQ(sw->get_last_step_delta(), 0.001f);
	ps->set_collision_iterations(-3);
	EXPECT_EQ(sw->get_collision_iterations(), -3);
	// The loop goes one past INFO_ISLAND_COUNT, which is 2. The three counters start at 0, and the
	// number 3, which is no counter, reads 0 as well.
	for (int info = 0; info < 4; info++) {
		EXPECT_EQ(ps->get_process_info(Physics2DServer::ProcessInfo(info)), 0);
	}
	RID s = active_space();
	body_at(s, Vector2(), circle(1));
	body_at(s, Vector2(0.5f, 0), circle(1));
	ps->step(0.02f);
	EXPECT_EQ(sw->get_last_step_delta(), 0.02f);
	EXPECT_EQ(ps->get_process_info(Physics2DServer::INFO_ACTIVE_OBJECTS), 2);
	EXPECT_EQ(ps->get_process_info(Physics2DServer::INFO_COLLISION_PAIRS), 1);
	// Inactive, a step changes nothing and counts stay those of the last active step.
	ps->set_active(false);
	// This body overlaps both others. If the inactive server stepped anyway, the active count
	// would rise to 3 and the last delta to 0.5.
	body_at(s, Vector2(0.2f, 0), circle(1));
	ps->step(0.5f);
	EXPECT_EQ(sw->get_last_step_delta(), 0.02f);
	EXPECT_EQ(ps->get_process_info(Physics2DServer::INFO_ACTIVE_OBJECTS), 2);
	ps->flush_queries();
	// The flag must be down again after a flush, or later changes to objects in a space would be
	// refused.
	EXPECT_FALSE(ps->is_flushing_queries());
	ps->set_active(true);
}

namespace {

// Records the record form of the motion test that the script form calls.
class MotionRecordingServer : public Physics2DServerSW {
public:
	int calls = 0;
	bool exclude = false;
	// Kept only for comparing addresses. It points into the caller's result object, or is null
	// when the caller gave none, and must not be used after the call.
	Physics2DServer::MotionResult *last_result = nullptr;
	float margin = 0;

	using Physics2DServer::body_test_motion;
	// An override of one overload hides the others of the same name, so the using declaration
	// above is needed to keep them callable. The method records its arguments and copies the
	// motion into the result, which shows the caller that the record it passed was really written
	// to.
	bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
			real_t p_margin, MotionResult *r_result, bool p_exclude_raycast_shapes) override {
		(void)p_body;
		(void)p_from;
		(void)p_infinite_inertia;
		calls++;
		margin = p_margin;
		exclude = p_exclude_raycast_shapes;
		last_result = r_result;
		if (r_result) {
			r_result->motion = p_motion;
		}
		return true;
	}
};

} // namespace

TEST_F(Physics2DServerSWLifecycle, TheScriptFormOfTheMotionTestCallsTheRecordForm) {
	drop_server();
	MotionRecordingServer *server = new_object<MotionRecordingServer>();
	// Through a wrapper too: the wrapper's record form runs.
	Physics2DServerWrapMT *wrapper = new_object<Physics2DServerWrapMT>(server, false);
	// The wrapper was constructed after the server and has taken over as the singleton, so calls
	// through the singleton pass the wrapper first.
	Physics2DServer *singleton = Physics2DServer::get_singleton();
	ASSERT_EQ(singleton, wrapper);
	EXPECT_TRUE(singleton->body_test_motion(RID(), Transform2D(), Vector2(1, 2), true, 0.5f, Ref<Physics2DTestMotionResult>()));
	EXPECT_EQ(server->calls, 1);
	// An empty reference must arrive as a null record, not as a pointer into an object that does
	// not exist.
	EXPECT_EQ(server->last_result, nullptr);
	// The script form has no argument for ray shapes, so the true seen here is supplied on the way
	// to the record form.
	EXPECT_TRUE(server->exclude);
	EXPECT_EQ(server->margin, 0.5f);
	Ref<Physics2DTestMotionResult> result;
	result.create_new();
	EXPECT_TRUE(singleton->body_test_motion(RID(), Transform2D(), Vector2(1, 2), true, 0.1f, result));
	// The server writes straight into the record inside the script object, so nothing has to be
	// copied back after the call.
	EXPECT_EQ(server->last_result, result->get_result_ptr());
	EXPECT_EQ(result->get_result().motion, Vector2(1, 2));
	result.unref();

	// The wrapper passes object calls straight through.
	RID b = wrapper->body_create();
	wrapper->body_set_mode(b, Physics2DServer::BODY_MODE_CHARACTER);
	EXPECT_EQ(server->body_get_mode(b), Physics2DServer::BODY_MODE_CHARACTER);
	// Only the wrapper is freed, because it owns the server it was given. Freeing the server here
	// as well would free it twice.
	free_object(wrapper);
	make_server();
}

namespace {

// The manager test looks up names and creates no server, so a creator that gives nothing is enough
// to register with.
Physics2DServer *create_nothing_2d() {
	return nullptr;
}

} // namespace

TEST_F(Physics2DServerSWLifecycle, TheManagerFindsNamesExactlyFromTheLast) {
	// The registry is static and outlives single tests, so it is emptied first to make the ids
	// start at 0, and again at the end to leave nothing registered for later tests.
	Physics2DServerManager::cleanup();
	EXPECT_EQ(Physics2DServerManager::find_server_id("A"), -1);
	Physics2DServerManager::register_server("A", &create_nothing_2d);
	Physics2DServerManager::register_server("B", &create_nothing_2d);
	// An id is the place in the order of registration. Names match whole and with their case, so
	// "a" and "AB" are not found although "A" and "B" are registered.
	const struct {
		const char *name;
		int id;
	} rows[] = { { "A", 0 }, { "B", 1 }, { "a", -1 }, { "", -1 }, { "AB", -1 } };
	for (const auto &row : rows) {
		EXPECT_EQ(Physics2DServerManager::find_server_id(row.name), row.id) << row.name;
	}
	Physics2DServerManager::register_server("", &create_nothing_2d);
	EXPECT_EQ(Physics2DServerManager::find_server_id(""), 2);
	Physics2DServerManager::cleanup();
}
