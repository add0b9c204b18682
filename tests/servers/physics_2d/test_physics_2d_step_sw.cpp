// The step's rules seen from inside the software server: mass properties, islands, area
// lists and joints.

#include "tests/servers/physics_2d/physics_2d_server_fixture.h"

#include <cmath>

#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/joints_2d_sw.h"
#include "tests/core/script_debugger_stub.h"
#include "tests/test_utils.h"

namespace {

class Physics2DStepRules : public Physics2DServerSWFixture {};

class Physics2DJointOperations : public Physics2DServerSWFixture {};

// Profiles when told to, and keeps the frames it gets.
class ProfilingDebugger : public QuietScriptDebugger {
public:
	bool profiling = false;
	std::vector<std::pair<StringName, Array>> frames;
	bool is_profiling() const override { return profiling; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override {
		frames.push_back({ p_name, p_data });
	}
};

} // namespace

TEST_F(Physics2DStepRules, ShapesWithoutAreaGiveNoInertiaRatherThanNaN) {
	RID s = active_space();
	// A shape given no data yet has bounds of no area.
	RID b = body_at(s, Vector2(), ps->concave_polygon_shape_create());
	ps->step(0.016f);
	Body2DSW *body = body_of(b);
	EXPECT_EQ(body->get_inertia(), 0.0f);
	EXPECT_EQ(body->get_inv_inertia(), 0.0f);
	EXPECT_EQ(body->get_inv_mass(), 1.0f);
	ps->body_set_state(b, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, 1.0f);
	ps->step(0.016f);
	EXPECT_TRUE(std::isfinite(body->get_transform().get_rotation()));

	// A box shares its mass by area, with the offset of each entry.
	RID c = body_at(s, Vector2(100, 0), circle(1));
	ps->body_set_param(c, Physics2DServer::BODY_PARAM_MASS, 2.0f);
	ps->step(0.016f);
	EXPECT_GT(body_of(c)->get_inertia(), 0.0f);
	EXPECT_FLOAT_EQ(body_of(c)->get_inv_inertia(), 1.0f / body_of(c)->get_inertia());
}

TEST_F(Physics2DStepRules, IslandsGatherInTheRecursiveOrderWithoutDeepRecursion) {
	RID s = active_space();
	// A chain long enough to overflow a thread's stack one frame per body.
	const int count = 100000;
	std::vector<RID> chain;
	chain.reserve(count);
	for (int i = 0; i < count; i++) {
		RID b = ps->body_create();
		ps->body_set_space(b, s);
		if (!chain.empty()) {
			ps->pin_joint_create(Vector2(), chain.back(), b);
		}
		chain.push_back(b);
	}
	ps->step(0.016f);
	EXPECT_EQ(ps->get_process_info(Physics2DServer::INFO_ISLAND_COUNT), 1);
	EXPECT_EQ(ps->get_process_info(Physics2DServer::INFO_ACTIVE_OBJECTS), count);

	// Depth first from the first body: each body is linked at the front as it is reached,
	// so the island lists the chain backwards.
	Body2DSW *island = nullptr;
	Constraint2DSW *constraints = nullptr;
	body_of(chain[0])->populate_island(123456, &island, &constraints);
	int walked = 0;
	for (Body2DSW *b = island; b; b = b->get_island_next()) {
		ASSERT_EQ(b, body_of(chain[count - 1 - walked])) << walked;
		walked++;
	}
	EXPECT_EQ(walked, count);
	int joints = 0;
	for (Constraint2DSW *c = constraints; c; c = c->get_island_next()) {
		joints++;
	}
	EXPECT_EQ(joints, count - 1);
}

TEST_F(Physics2DStepRules, ABranchIsWalkedInFullBeforeTheNextOne) {
	RID s = active_space();
	RID root = ps->body_create();
	RID left = ps->body_create();
	RID left_child = ps->body_create();
	RID right = ps->body_create();
	for (RID b : { root, left, left_child, right }) {
		ps->body_set_space(b, s);
	}
	ps->pin_joint_create(Vector2(), root, left);
	ps->pin_joint_create(Vector2(), left, left_child);
	ps->pin_joint_create(Vector2(), root, right);
	// The root's constraints come in map order; find which branch comes first.
	const Constraint2DSW *first = body_of(root)->get_constraint_map().front()->key();
	const bool left_first = first->get_body_ptr()[1] == body_of(left);
	Body2DSW *island = nullptr;
	Constraint2DSW *constraints = nullptr;
	body_of(root)->populate_island(99, &island, &constraints);
	std::vector<Body2DSW *> order;
	for (Body2DSW *b = island; b; b = b->get_island_next()) {
		order.insert(order.begin(), b);
	}
	ASSERT_EQ(order.size(), 4u);
	EXPECT_EQ(order[0], body_of(root));
	if (left_first) {
		EXPECT_EQ(order[1], body_of(left));
		EXPECT_EQ(order[2], body_of(left_child));
		EXPECT_EQ(order[3], body_of(right));
	} else {
		EXPECT_EQ(order[1], body_of(right));
		EXPECT_EQ(order[2], body_of(left));
		EXPECT_EQ(order[3], body_of(left_child));
	}
}

// Island gathering walks a body's constraints in its map's order: joints freed (the first
// one included), made again in freed memory, and a map cleared when the body leaves its
// space must each leave the walk in map order.
TEST_F(Physics2DStepRules, IslandsFollowTheConstraintMapAsItChanges) {
	RID s = active_space();
	RID root = ps->body_create();
	ps->body_set_space(root, s);
	std::vector<RID> others;
	std::vector<RID> joints;
	for (int i = 0; i < 4; i++) {
		others.push_back(ps->body_create());
		ps->body_set_space(others.back(), s);
		joints.push_back(ps->pin_joint_create(Vector2(), root, others.back()));
	}
	// A joint to the body alone is walked too.
	joints.push_back(ps->pin_joint_create(Vector2(), root, RID()));
	uint64_t stamp = 1000;
	auto walked_in_map_order = [&]() {
		Body2DSW *island = nullptr;
		Constraint2DSW *constraints = nullptr;
		body_of(root)->populate_island(stamp++, &island, &constraints);
		std::vector<const Constraint2DSW *> walked;
		for (Constraint2DSW *c = constraints; c; c = c->get_island_next()) {
			walked.insert(walked.begin(), c); // Linked at the front as reached.
		}
		std::vector<const Constraint2DSW *> expected;
		for (const ConstraintMap2DSW::Element *E = body_of(root)->get_constraint_map().front(); E; E = E->next()) {
			expected.push_back(E->key());
		}
		return walked == expected && walked.size() == size_t(body_of(root)->get_constraint_map().size());
	};
	ASSERT_TRUE(walked_in_map_order());
	for (int round = 0; round < 3; round++) {
		// Free the joint that comes first in the map, then make one to a new body.
		const Constraint2DSW *first = body_of(root)->get_constraint_map().front()->key();
		for (size_t j = 0; j < joints.size(); j++) {
			if (sw->get_joint_owner().get(joints[j]) == first) {
				ps->free_rid(joints[j]);
				joints.erase(joints.begin() + long(j));
				break;
			}
		}
		EXPECT_TRUE(walked_in_map_order()) << round;
		others.push_back(ps->body_create());
		ps->body_set_space(others.back(), s);
		joints.push_back(ps->pin_joint_create(Vector2(), root, others.back()));
		EXPECT_TRUE(walked_in_map_order()) << round;
	}
	ps->body_set_space(root, RID());
	EXPECT_EQ(body_of(root)->get_constraint_map().size(), 0);
	EXPECT_TRUE(walked_in_map_order());
}

TEST_F(Physics2DStepRules, TheAreaListKeepsPriorityOrderAndCountsEntries) {
	RID s = active_space();
	RID b = body_at(s, Vector2(), circle(1));
	const int priorities[] = { 1, 0, 1 };
	std::vector<Area2DSW *> areas;
	for (int p : priorities) {
		RID a = area_at(s, Vector2(500, 500), circle(1));
		ps->area_set_param(a, Physics2DServer::AREA_PARAM_PRIORITY, p);
		areas.push_back(area_of(a));
		body_of(b)->add_area(areas.back());
	}
	const Vector<Body2DSW::AreaRef> &list = body_of(b)->get_areas();
	ASSERT_EQ(list.size(), 3);
	EXPECT_EQ(list[0].area, areas[1]);
	EXPECT_EQ(list[1].area, areas[0]);
	EXPECT_EQ(list[2].area, areas[2]);
	// Two entries of one area: one record, counted twice; one leaving keeps it.
	body_of(b)->add_area(areas[0]);
	EXPECT_EQ(body_of(b)->get_areas().size(), 3);
	EXPECT_EQ(body_of(b)->get_areas()[1].ref_count, 2);
	body_of(b)->remove_area(areas[0]);
	EXPECT_EQ(body_of(b)->get_areas().size(), 3);
	body_of(b)->remove_area(areas[0]);
	EXPECT_EQ(body_of(b)->get_areas().size(), 2);
	for (Area2DSW *a : { areas[1], areas[2] }) {
		body_of(b)->remove_area(a);
	}
	EXPECT_TRUE(body_of(b)->get_areas().empty());
}

TEST_F(Physics2DStepRules, AnAreaMovedToAnotherSpaceForgetsItsUnreportedOverlaps) {
	RID s = active_space();
	RID other = active_space();
	RID a = area_at(s, Vector2(), circle(5));
	Object receiver;
	ps->area_set_monitor_callback(a, &receiver, "seen");
	body_at(s, Vector2(), circle(1));
	ps->step(0.016f);
	EXPECT_EQ(area_of(a)->get_monitored_bodies().size(), 1);
	ps->area_set_space(a, other);
	EXPECT_TRUE(area_of(a)->get_monitored_bodies().empty());
	EXPECT_FALSE(in(space_of(s)->get_monitor_query_list(), area_of(a)));
	EXPECT_FALSE(in(space_of(other)->get_monitor_query_list(), area_of(a)));
}

TEST_F(Physics2DStepRules, TheStepRecordsItsPhasesAndSkipsWhatIsInactive) {
	RID s = active_space();
	RID b = body_at(s, Vector2(), circle(1));
	ps->set_collision_iterations(0);
	body_at(s, Vector2(1, 0), circle(1));
	ps->step(0.016f);
	// Without iterations the pair is set up but never solved: they still overlap.
	EXPECT_LT((body_of(b)->get_transform().get_origin()).length(), 0.5f);
	ps->set_active(false);
	const Transform2D before = body_of(b)->get_transform();
	ps->step(0.016f);
	EXPECT_EQ(body_of(b)->get_transform(), before);
	ps->set_active(true);
	ps->space_set_active(s, false);
	ps->step(0.016f);
	for (int info = 0; info < 3; info++) {
		EXPECT_EQ(ps->get_process_info(Physics2DServer::ProcessInfo(info)), 0);
	}
}

TEST_F(Physics2DJointOperations, NewJointsHaveTheirDefaultsAndTheirKinds) {
	RID s = active_space();
	RID a = body_at(s, Vector2(), circle(1));
	RID b = body_at(s, Vector2(10, 0), circle(1));
	RID area = area_at(s, Vector2(), circle(1));
	const RID joints[] = {
		ps->pin_joint_create(Vector2(5, 0), a, b),
		ps->groove_joint_create(Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), a, b),
		ps->damped_spring_joint_create(Vector2(0, 0), Vector2(3, 4), a, b),
	};
	const Physics2DServer::JointType kinds[] = { Physics2DServer::JOINT_PIN, Physics2DServer::JOINT_GROOVE,
		Physics2DServer::JOINT_DAMPED_SPRING };
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(joints[i].is_valid());
		EXPECT_EQ(ps->joint_get_type(joints[i]), kinds[i]);
		EXPECT_EQ(ps->joint_get_param(joints[i], Physics2DServer::JOINT_PARAM_BIAS), 0.0f);
		EXPECT_EQ(ps->joint_get_param(joints[i], Physics2DServer::JOINT_PARAM_MAX_FORCE), 3.40282e+38f);
		EXPECT_EQ(ps->joint_get_param(joints[i], Physics2DServer::JOINT_PARAM_MAX_BIAS), 3.40282e+38f);
		EXPECT_LT(ps->joint_get_param(joints[i], Physics2DServer::JOINT_PARAM_MAX_FORCE), FLT_MAX);
		// No exception is added, so the flag says the bodies collide.
		EXPECT_FALSE(ps->joint_is_disabled_collisions_between_bodies(joints[i]));
	}
	EXPECT_FALSE(body_of(a)->has_exception(b));
	EXPECT_EQ(ps->damped_string_joint_get_param(joints[2], Physics2DServer::DAMPED_STRING_REST_LENGTH), 5.0f);
	EXPECT_EQ(ps->damped_string_joint_get_param(joints[2], Physics2DServer::DAMPED_STRING_STIFFNESS), 20.0f);
	EXPECT_EQ(ps->damped_string_joint_get_param(joints[2], Physics2DServer::DAMPED_STRING_DAMPING), 1.5f);
	EXPECT_EQ(ps->pin_joint_get_param(joints[0], Physics2DServer::PIN_JOINT_SOFTNESS), 0.0f);
	const GrooveJoint2DSW *groove = static_cast<const GrooveJoint2DSW *>(sw->get_joint_owner().get(joints[1]));
	EXPECT_EQ(groove->get_groove_normal(), Vector2(0, 1));

	// Anything but a body as B pins A to the world point.
	for (RID not_a_body : { RID(), area }) {
		RID pin = ps->pin_joint_create(Vector2(2, 3), a, not_a_body);
		const PinJoint2DSW *joint = static_cast<const PinJoint2DSW *>(sw->get_joint_owner().get(pin));
		EXPECT_EQ(joint->get_body_B(), nullptr);
		EXPECT_EQ(joint->get_body_count(), 1);
		EXPECT_EQ(joint->get_anchor_B(), Vector2(2, 3));
		ps->joint_disable_collisions_between_bodies(pin, true);
		EXPECT_TRUE(ps->joint_is_disabled_collisions_between_bodies(pin));
		EXPECT_TRUE(body_of(a)->get_exceptions().empty());
	}
}

TEST_F(Physics2DJointOperations, DisablingCollisionsAddsExceptionsAndFreeingLeavesThem) {
	RID s = active_space();
	RID a = body_at(s, Vector2(), circle(1));
	RID b = body_at(s, Vector2(1, 0), circle(1));
	RID pin = ps->pin_joint_create(Vector2(), a, b);
	ps->joint_disable_collisions_between_bodies(pin, true);
	EXPECT_TRUE(body_of(a)->has_exception(b));
	EXPECT_TRUE(body_of(b)->has_exception(a));
	ps->joint_disable_collisions_between_bodies(pin, false);
	EXPECT_FALSE(body_of(a)->has_exception(b));
	EXPECT_FALSE(body_of(b)->has_exception(a));
	ps->joint_disable_collisions_between_bodies(pin, true);
	ps->free_rid(pin);
	EXPECT_TRUE(body_of(a)->has_exception(b));
	EXPECT_TRUE(body_of(a)->get_constraint_map().size() <= 1); // Only the contact pair, if any.
}

TEST_F(Physics2DJointOperations, FreeingABodyFreesItsJoints) {
	RID s = active_space();
	RID a = body_at(s, Vector2(), circle(1));
	RID b = body_at(s, Vector2(10, 0), circle(1));
	RID pin = ps->pin_joint_create(Vector2(5, 0), a, b);
	RID spring = ps->damped_spring_joint_create(Vector2(), Vector2(10, 0), b, a);
	ps->free_rid(a);
	ReportCapture capture;
	EXPECT_EQ(ps->joint_get_param(pin, Physics2DServer::JOINT_PARAM_BIAS), -1.0f);
	EXPECT_EQ(ps->joint_get_param(spring, Physics2DServer::JOINT_PARAM_BIAS), -1.0f);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_TRUE(body_of(b)->get_constraint_map().empty());
	// The remaining body steps on its own.
	ps->step(0.016f);
}

TEST_F(Physics2DJointOperations, RefusalsAndJointsOutsideASpace) {
	RID s = active_space();
	RID a = body_at(s, Vector2(), circle(1));
	RID b = body_at(s, Vector2(10, 0), circle(1));
	RID groove = ps->groove_joint_create(Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), a, b);
	RID spring = ps->damped_spring_joint_create(Vector2(), Vector2(10, 0), a, b);
	RID pin = ps->pin_joint_create(Vector2(), a, b);
	const struct {
		std::function<void()> call;
		const char *condition;
	} rows[] = {
		{ [&] { ps->pin_joint_set_param(groove, Physics2DServer::PIN_JOINT_SOFTNESS, 1); }, "j->get_type() != JOINT_PIN" },
		{ [&] { ps->pin_joint_get_param(spring, Physics2DServer::PIN_JOINT_SOFTNESS); }, "j->get_type() != JOINT_PIN" },
		{ [&] { ps->damped_string_joint_set_param(pin, Physics2DServer::DAMPED_STRING_DAMPING, 1); },
				"j->get_type() != JOINT_DAMPED_SPRING" },
		{ [&] { ps->groove_joint_create(Vector2(), Vector2(1, 0), Vector2(), a, RID()); }, "!B" },
		{ [&] { ps->damped_spring_joint_create(Vector2(), Vector2(1, 0), RID(), b); }, "!A" },
		{ [&] { ps->pin_joint_create(Vector2(), RID(), b); }, "!A" },
		{ [&] { ps->joint_set_param(RID(), Physics2DServer::JOINT_PARAM_BIAS, 1); }, "!joint" },
	};
	for (const auto &row : rows) {
		ReportCapture capture;
		row.call();
		ASSERT_EQ(capture.count(), 1u) << row.condition;
		const std::string expected = std::string("Condition \"") + row.condition + "\" is true.";
		EXPECT_EQ(capture.last().condition.substr(0, expected.size()), expected);
	}
	{
		ReportCapture capture;
		EXPECT_EQ(ps->damped_string_joint_get_param(spring, Physics2DServer::DampedStringParam(7)), 0.0f);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed.");
		EXPECT_EQ(capture.last().function, "get_param");
		EXPECT_EQ(ps->joint_get_param(groove, Physics2DServer::JointParam(7)), 0.0f);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(ps->joint_get_param(RID(), Physics2DServer::JOINT_PARAM_BIAS), -1.0f);
	}

	// Body A left its space: each kind reports and waits instead of reading a space.
	ps->body_set_space(a, RID());
	for (RID j : { groove, spring, pin }) {
		Joint2DSW *joint = sw->get_joint_owner().get(j);
		ReportCapture capture;
		EXPECT_FALSE(joint->setup(0.016f));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!space\" is true. Returned: false");
	}
	ps->step(0.016f); // Body B's island holds all three; none may touch a space of A.
}

TEST_F(Physics2DJointOperations, TheGrooveClampsAtItsEndsAndLimitsItsCorrection) {
	RID s = active_space();
	RID a = body_at(s, Vector2(), circle(1));
	RID b = body_at(s, Vector2(15, 5), circle(1));
	ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY, 0.0f);
	RID j = ps->groove_joint_create(Vector2(0, 0), Vector2(10, 0), Vector2(15, 5), a, b);
	ps->joint_set_param(j, Physics2DServer::JOINT_PARAM_MAX_BIAS, 10.0f);
	GrooveJoint2DSW *groove = static_cast<GrooveJoint2DSW *>(sw->get_joint_owner().get(j));
	ASSERT_TRUE(groove->setup(1.0f / 60.0f));
	EXPECT_EQ(groove->get_clamp(), -1.0f);
	EXPECT_EQ(groove->get_rA(), Vector2(10, 0));
	// An error of (5, 5) at bias 0.2 asks for 60·0.2·|e|, far above 10: shortened to 10.
	EXPECT_NEAR(groove->get_bias_velocity().length(), 10.0f, 1e-4f);

	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(5, 5)));
	ASSERT_TRUE(groove->setup(1.0f / 60.0f));
	EXPECT_EQ(groove->get_clamp(), 0.0f);
	EXPECT_NEAR(groove->get_rA().x, 5.0f, 1e-5f);
	EXPECT_NEAR(groove->get_rA().y, 0.0f, 1e-5f);
}

TEST_F(Physics2DJointOperations, APinToTheWorldPullsBackByTheSpaceBias) {
	RID s = active_space();
	RID a = body_at(s, Vector2(0, 0), circle(1));
	RID pin = ps->pin_joint_create(Vector2(0, 0), a, RID());
	ps->body_set_state(a, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(3, 0)));
	PinJoint2DSW *joint = static_cast<PinJoint2DSW *>(sw->get_joint_owner().get(pin));
	ASSERT_TRUE(joint->setup(0.5f));
	// The velocity of the world point relative to A's anchor that closes the gap.
	EXPECT_NEAR(joint->get_bias_velocity().x, 0.2f * 3.0f / 0.5f, 1e-5f);
	EXPECT_EQ(joint->get_bias_velocity().y, 0.0f);
	// Two static or kinematic bodies: nothing to move, never solved.
	ps->body_set_mode(a, Physics2DServer::BODY_MODE_KINEMATIC);
	EXPECT_FALSE(joint->setup(0.5f));
}

TEST_F(Physics2DStepRules, TheFlushSendsAProfilerFrameOnlyWhileProfiling) {
	ProfilingDebugger debugger;
	ps->flush_queries();
	EXPECT_TRUE(debugger.frames.empty());
	debugger.profiling = true;
	// Also with no active space: every phase is there, at zero.
	ps->flush_queries();
	RID s = active_space();
	body_at(s, Vector2(), circle(1));
	ps->step(0.016f);
	ps->flush_queries();
	ASSERT_EQ(debugger.frames.size(), 2u);
	const char *names[] = { "integrate_forces", "generate_islands", "setup_constraints", "solve_constraints",
		"integrate_velocities", "flush_queries" };
	for (const auto &frame : debugger.frames) {
		EXPECT_EQ(frame.first, StringName("physics_2d"));
		ASSERT_EQ(frame.second.size(), 12);
		for (int i = 0; i < 6; i++) {
			EXPECT_EQ(String(frame.second[i * 2]), String(names[i]));
			EXPECT_EQ(frame.second[i * 2 + 1].get_type(), Variant::REAL);
			EXPECT_GE(double(frame.second[i * 2 + 1]), 0.0);
		}
	}
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(double(debugger.frames[0].second[i * 2 + 1]), 0.0);
	}
}

TEST_F(Physics2DStepRules, ActiveContactsFillTheDebugListUpToItsSize) {
	RID s = active_space();
	ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY, 0.0f);
	ps->space_set_debug_contacts(s, 3);
	RID a = body_at(s, Vector2(0, 0), circle(1));
	RID b = body_at(s, Vector2(1.5f, 0), circle(1));
	ps->step(0.016f);
	// One active contact gives a point on each body.
	EXPECT_EQ(ps->space_get_contact_count(s), 2);
	const Vector<Vector2> points = ps->space_get_contacts(s);
	ASSERT_EQ(points.size(), 3);
	// Each body's deepest point inside the other, in either order.
	EXPECT_NEAR(MAX(points[0].x, points[1].x), 1.0f, 0.1f);
	EXPECT_NEAR(MIN(points[0].x, points[1].x), 0.5f, 0.1f);
	EXPECT_EQ(points[2], Vector2());
	// More contacts than room: the count stops at the size.
	RID c = body_at(s, Vector2(0, 1.5f), circle(1));
	body_of(c)->set_can_sleep(false);
	(void)a;
	(void)b;
	ps->step(0.016f);
	EXPECT_EQ(ps->space_get_contact_count(s), 3);
	ps->space_set_debug_contacts(s, 0);
	ps->step(0.016f);
	EXPECT_EQ(ps->space_get_contact_count(s), 0);
}

namespace {

// A server on the tree broad phase (true) or the hash grid (false).
class Physics2DStepBothBroadPhases : public Physics2DServerSWFixture, public ::testing::WithParamInterface<bool> {
protected:
	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_setting("physics/2d/use_bvh", GetParam());
		make_server();
	}
};

// Bodies whose step moves them without the plain refresh (kinematic bodies, bodies with
// continuous collision detection) must still be found where they are between steps.
class Physics2DStepBoundsBetweenSteps : public Physics2DStepBothBroadPhases {
protected:
	RID bar() {
		RID shape = ps->rectangle_shape_create();
		ps->shape_set_data(shape, Vector2(10, 1));
		return shape;
	}

	int hits_at(RID p_space, const Vector2 &p_point) {
		Physics2DDirectSpaceState::ShapeResult results[4];
		return ps->space_get_direct_state(p_space)->intersect_point(p_point, results, 4);
	}
};

} // namespace

TEST_P(Physics2DStepBoundsBetweenSteps, MovedBodiesAreFoundWhereTheyAre) {
	RID s = active_space();
	ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY, 0.0f);
	// A kinematic bar turned a quarter and carried off by its target transform.
	RID k = body_at(s, Vector2(0, 0), bar());
	ps->body_set_mode(k, Physics2DServer::BODY_MODE_KINEMATIC);
	ps->body_set_state(k, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, 0)));
	ps->step(1.0f / 60);
	ps->body_set_state(k, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(Math_PI / 2, Vector2(0, 100)));
	ps->step(1.0f / 60);
	ASSERT_EQ(body_of(k)->get_transform().get_origin(), Vector2(0, 100));
	EXPECT_EQ(hits_at(s, Vector2(0, 108)), 1);
	EXPECT_EQ(hits_at(s, Vector2(0, 0)), 0);

	// A spinning bar with ray continuous collision detection.
	RID r = body_at(s, Vector2(500, 0), bar());
	ps->body_set_continuous_collision_detection_mode(r, Physics2DServer::CCD_MODE_CAST_RAY);
	ps->body_set_state(r, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, 60 * float(Math_PI / 2));
	ps->step(1.0f / 60);
	ps->step(1.0f / 60);
	const real_t angle = body_of(r)->get_transform().get_rotation();
	ASSERT_GT(std::fabs(angle), 0.5f);
	const Vector2 tip = Vector2(500, 0) + Vector2(9, 0).rotated(angle);
	EXPECT_EQ(hits_at(s, tip), 1);
}

INSTANTIATE_TEST_SUITE_P(BothBroadPhases, Physics2DStepBoundsBetweenSteps, ::testing::Bool());

namespace {

// The course of a small scene, pinned bit for bit: boxes dropped at different heights and
// angles onto a static ground, some bouncing, sliding, spinning or fast with ray
// continuous collision detection. No two boxes ever meet, so every island holds one body
// and its ground pair, and the course does not hang on the order of contacts in memory:
// work on the broad phase, the islands or the solver meant to keep every result must keep
// this digest.
class Physics2DStepCourse : public Physics2DStepBothBroadPhases {};

uint64_t digest_words(uint64_t p_digest, const void *p_data, size_t p_size) {
	const unsigned char *bytes = static_cast<const unsigned char *>(p_data);
	for (size_t i = 0; i < p_size; i++) {
		p_digest = (p_digest ^ bytes[i]) * 1099511628211ull;
	}
	return p_digest;
}

} // namespace

TEST_P(Physics2DStepCourse, FallingBoxesFollowTheSameCourseBitForBit) {
	RID s = active_space();
	ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY, 196.0f);
	ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	RID ground_shape = ps->rectangle_shape_create();
	ps->shape_set_data(ground_shape, Vector2(30000, 10));
	RID ground = body_at(s, Vector2(0, 510), ground_shape);
	ps->body_set_mode(ground, Physics2DServer::BODY_MODE_STATIC);
	RID box = ps->rectangle_shape_create();
	ps->shape_set_data(box, Vector2(10, 10));

	std::vector<RID> boxes;
	for (int i = 0; i < 24; i++) {
		RID b = body_at(s, Vector2(-24000 + 2000 * i, 300 - 37 * (i % 5)), box);
		ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0.37f * i, body_of(b)->get_transform().get_origin()));
		if (i % 4 == 1 && i % 6 != 5) {
			ps->body_set_param(b, Physics2DServer::BODY_PARAM_BOUNCE, 0.5f);
		}
		if (i % 4 == 2) {
			ps->body_set_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(60, 0));
		}
		if (i % 4 == 3) {
			ps->body_set_state(b, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, 4.0f);
		}
		if (i % 6 == 5) {
			ps->body_set_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(0, 1500));
			ps->body_set_continuous_collision_detection_mode(b, Physics2DServer::CCD_MODE_CAST_RAY);
		}
		boxes.push_back(b);
	}

	uint64_t digest = 14695981039346656037ull;
	for (int step = 0; step < 240; step++) {
		ps->step(1.0f / 60);
		if (step % 60 == 59) {
			for (RID b : boxes) {
				const Body2DSW *body = body_of(b);
				const Transform2D t = body->get_transform();
				const Vector2 v = body->get_linear_velocity();
				const real_t w = body->get_angular_velocity();
				digest = digest_words(digest, &t, sizeof(t));
				digest = digest_words(digest, &v, sizeof(v));
				digest = digest_words(digest, &w, sizeof(w));
			}
		}
	}
	for (size_t i = 0; i < boxes.size(); i++) {
		// Nearer its start than halfway to the next box: none ever met another.
		EXPECT_LT(Math::abs(body_of(boxes[i])->get_transform().get_origin().x - (-24000 + 2000 * int(i))), 900.0f) << i;
	}
	for (RID b : boxes) {
		// On the ground's top face (y 500), none lost through it.
		EXPECT_LT(body_of(b)->get_transform().get_origin().y, 500.0f);
		EXPECT_GT(body_of(b)->get_transform().get_origin().y, 480.0f);
	}
	char text[32];
	snprintf(text, sizeof(text), "%016llx", (unsigned long long)digest);
	EXPECT_STREQ(text, "9c314d8de63db328");
}

INSTANTIATE_TEST_SUITE_P(BothBroadPhases, Physics2DStepCourse, ::testing::Bool());

namespace {

class Physics2DStepRayCcd : public Physics2DStepCourse {};

} // namespace

TEST_P(Physics2DStepRayCcd, FastTurnedBoxesStopOnThinGround) {
	RID s = active_space();
	ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY, 196.0f);
	ps->area_set_param(s, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	// 20 thick, its top at y 500: a box at 3,000 px/s moves 50 a step.
	RID ground_shape = ps->rectangle_shape_create();
	ps->shape_set_data(ground_shape, Vector2(30000, 10));
	RID ground = body_at(s, Vector2(0, 510), ground_shape);
	ps->body_set_mode(ground, Physics2DServer::BODY_MODE_STATIC);
	RID box = ps->rectangle_shape_create();
	ps->shape_set_data(box, Vector2(10, 10));

	// A turned box must cast its ray from the corner leading the motion: from another
	// corner the ray can end short of the ground, and the box passes through it.
	const int heights[] = { 400, 403, 411, 426, 437, 449 };
	struct Case {
		RID body;
		real_t angle;
		int height;
	};
	std::vector<Case> cases;
	for (int height : heights) {
		for (int k = 0; k < 24; k++) {
			const Vector2 origin(-28000 + 400 * real_t(cases.size()), real_t(height));
			RID b = body_at(s, origin, box);
			ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0.37f * k, origin));
			ps->body_set_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(0, 3000));
			ps->body_set_continuous_collision_detection_mode(b, Physics2DServer::CCD_MODE_CAST_RAY);
			cases.push_back({ b, 0.37f * k, height });
		}
	}
	for (int step = 0; step < 60; step++) {
		ps->step(1.0f / 60);
	}
	for (const Case &c : cases) {
		EXPECT_LT(body_of(c.body)->get_transform().get_origin().y, 500.0f) << "angle " << c.angle << ", height " << c.height;
	}
}

INSTANTIATE_TEST_SUITE_P(BothBroadPhases, Physics2DStepRayCcd, ::testing::Bool());

TEST_F(Physics2DStepRules, ASpaceSteppedWithNothingToMoveStepsABodyPutIntoItLater) {
	// One space is empty, the other holds only a static body: neither has anything to
	// move, so their steps count nothing.
	RID empty = active_space();
	RID held = active_space();
	RID wall = body_at(held, Vector2(), circle(1));
	ps->body_set_mode(wall, Physics2DServer::BODY_MODE_STATIC);
	ps->step(0.016f);
	ps->step(0.016f);
	for (int info = 0; info < 3; info++) {
		EXPECT_EQ(ps->get_process_info(Physics2DServer::ProcessInfo(info)), 0) << info;
	}

	RID ball = body_at(empty, Vector2(), circle(1));
	ps->step(0.016f);
	EXPECT_EQ(ps->get_process_info(Physics2DServer::INFO_ACTIVE_OBJECTS), 1);
	EXPECT_NE(body_of(ball)->get_linear_velocity(), Vector2());
}
