// Area pairs and monitors: who an area reports, with which net status, when, and what
// happens to pending reports when receivers, areas or spaces go away.

#include "core/class_db.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "tests/servers/physics/physics_server_3d_fixture.h"
#include "tests/test_utils.h"

namespace {

class MonitorRecorder : public Object {
	ZARVO_CLASS(MonitorRecorder, Object);

protected:
	static void register_methods() { ClassDB::bind_method("seen", &MonitorRecorder::seen); }

public:
	struct Call {
		int status;
		RID rid;
		int64_t instance_id;
		int object_shape;
		int area_shape;
		bool operator==(const Call &p_other) const {
			return status == p_other.status && rid == p_other.rid && instance_id == p_other.instance_id &&
					object_shape == p_other.object_shape && area_shape == p_other.area_shape;
		}
	};
	std::vector<Call> calls;
	std::string tag;
	std::vector<std::string> *order = nullptr;

	void seen(int p_status, RID p_rid, int64_t p_id, int p_object_shape, int p_area_shape) {
		calls.push_back({ p_status, p_rid, p_id, p_object_shape, p_area_shape });
		if (order) {
			order->push_back(tag);
		}
	}
};

class Physics3DAreaMonitorTest : public PhysicsServer3DTest {
protected:
	static void SetUpTestSuite() { ClassDB::register_class<MonitorRecorder>(); }

	RID space, sphere, cube;
	MonitorRecorder *recorder = nullptr;

	void SetUp() override {
		PhysicsServer3DTest::SetUp();
		space = make_space();
		server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
		sphere = make_sphere(0.5f);
		cube = make_box(Vector3(1, 1, 1));
		recorder = new_object<MonitorRecorder>();
	}
	void TearDown() override {
		if (recorder) {
			free_object(recorder);
		}
		server->free_rid(space);
		server->free_rid(sphere);
		server->free_rid(cube);
		PhysicsServer3DTest::TearDown();
	}
	RID make_area(const Vector3 &p_at, RID p_in_space) {
		RID area = server->area_create();
		server->area_add_shape(area, cube);
		server->area_set_transform(area, Transform(Basis(), p_at));
		server->area_set_space(area, p_in_space);
		return area;
	}
	RID awake_body(const Vector3 &p_at) {
		RID body = make_body(space, sphere);
		server->body_set_state(body, PhysicsServer::BODY_STATE_CAN_SLEEP, false);
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_at));
		server->body_attach_object_instance_id(body, 77);
		return body;
	}
	void move(RID p_body, const Vector3 &p_at) {
		server->body_set_state(p_body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_at));
	}
	// Areas have no direct state; their handles carry the record.
	static AreaSW *record_area(RID p_area) { return static_cast<AreaSW *>(p_area.get_data()); }
	typedef MonitorRecorder::Call Call;
	static constexpr int ADDED = PhysicsServer::AREA_BODY_ADDED;
	static constexpr int REMOVED = PhysicsServer::AREA_BODY_REMOVED;
};

TEST_F(Physics3DAreaMonitorTest, ABodyIsReportedOnceOnEntryAndOnExitWithTheNetStatus) {
	RID area = make_area(Vector3(), space);
	server->area_set_monitor_callback(area, recorder, "seen");
	RID body = awake_body(Vector3(10, 0, 0));
	run(3);
	EXPECT_TRUE(recorder->calls.empty());

	move(body, Vector3(0.2f, 0, 0));
	run(3);
	ASSERT_EQ(recorder->calls.size(), 1u);
	EXPECT_EQ(recorder->calls[0], (Call{ ADDED, body, 77, 0, 0 }));

	move(body, Vector3(10, 0, 0));
	run(3);
	ASSERT_EQ(recorder->calls.size(), 2u);
	EXPECT_EQ(recorder->calls[1], (Call{ REMOVED, body, 77, 0, 0 }));

	// In and out again between two flushes: nothing to report.
	move(body, Vector3(0, 0, 0));
	server->step(STEP);
	move(body, Vector3(10, 0, 0));
	server->step(STEP);
	server->step(STEP);
	run(2);
	EXPECT_EQ(recorder->calls.size(), 2u);
	EXPECT_TRUE(record_area(area)->get_monitored_bodies().empty());

	server->free_rid(body);
	server->free_rid(area);
}

TEST_F(Physics3DAreaMonitorTest, TwoShapesInAnOverridingAreaCountTwiceAndReportApart) {
	RID area = make_area(Vector3(), space);
	server->area_set_space_override_mode(area, PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE);
	server->area_set_monitor_callback(area, recorder, "seen");
	RID body = awake_body(Vector3());
	server->body_add_shape(body, sphere, Transform(Basis(), Vector3(0.3f, 0, 0)));
	run(3);
	ASSERT_EQ(recorder->calls.size(), 2u);
	EXPECT_EQ(recorder->calls[0], (Call{ ADDED, body, 77, 0, 0 }));
	EXPECT_EQ(recorder->calls[1], (Call{ ADDED, body, 77, 1, 0 }));
	ASSERT_EQ(record(body)->get_areas().size(), 1);
	EXPECT_EQ(record(body)->get_areas()[0].ref_count, 2);

	// Switching between two overriding modes keeps the pairs; to disabled rebuilds them,
	// and the body leaves the area list while the monitor still sees it.
	server->area_set_space_override_mode(area, PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE);
	run(2);
	EXPECT_EQ(recorder->calls.size(), 2u);
	EXPECT_EQ(record(body)->get_areas()[0].ref_count, 2);
	server->area_set_space_override_mode(area, PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED);
	run(3);
	EXPECT_EQ(record(body)->get_areas().size(), 0);
	// The old pairs' removals reach the next flush, before the new pairs find the body.
	ASSERT_EQ(recorder->calls.size(), 6u);
	EXPECT_EQ(recorder->calls[2], (Call{ REMOVED, body, 77, 0, 0 }));
	EXPECT_EQ(recorder->calls[3], (Call{ REMOVED, body, 77, 1, 0 }));
	EXPECT_EQ(recorder->calls[5], (Call{ ADDED, body, 77, 1, 0 }));

	move(body, Vector3(10, 0, 0));
	run(3);
	EXPECT_EQ(recorder->calls.size(), 8u);
	server->free_rid(body);
	server->free_rid(area);
}

TEST_F(Physics3DAreaMonitorTest, AnAreaSeesAnotherOnlyWhenThatOneIsMonitorable) {
	MonitorRecorder *other_recorder = new_object<MonitorRecorder>();
	std::vector<std::string> order;
	recorder->tag = "watcher";
	other_recorder->tag = "watched";
	recorder->order = &order;
	other_recorder->order = &order;

	RID watcher = make_area(Vector3(), space);
	server->area_set_area_monitor_callback(watcher, recorder, "seen");
	RID watched = make_area(Vector3(0.5f, 0, 0), space);
	server->area_set_area_monitor_callback(watched, other_recorder, "seen");
	server->area_attach_object_instance_id(watched, 5);
	run(3);
	// Neither may be seen.
	EXPECT_TRUE(recorder->calls.empty());
	EXPECT_TRUE(other_recorder->calls.empty());

	server->area_set_monitorable(watched, true);
	server->area_set_transform(watched, Transform(Basis(), Vector3(10, 0, 0)));
	run(2);
	server->area_set_transform(watched, Transform(Basis(), Vector3(0.5f, 0, 0)));
	// The broad phase makes the pair as the step ends; the next one tests it, though
	// neither area moves again.
	run(3);
	ASSERT_EQ(recorder->calls.size(), 1u);
	EXPECT_EQ(recorder->calls[0], (Call{ ADDED, watched, 5, 0, 0 }));
	EXPECT_TRUE(other_recorder->calls.empty());

	// Freeing the watched area ends the pair; its removal is reported to the watcher.
	server->free_rid(watched);
	run(1);
	ASSERT_EQ(recorder->calls.size(), 2u);
	EXPECT_EQ(recorder->calls[1].status, REMOVED);

	server->free_rid(watcher);
	free_object(other_recorder);
}

// A body whose last move begins an overlap and which moves no more (asleep from then on)
// is still reported: once when its move also begins the pair in the broad phase, once
// when the pair was there before and only the shapes come to meet.
TEST_F(Physics3DAreaMonitorTest, AnOverlapBegunByABodysLastMoveIsReported) {
	const struct {
		const char *name;
		Vector3 from, velocity;
	} cases[] = {
		// Bounds apart until the move.
		{ "new pair", Vector3(3, 0, 0), Vector3(-60, 0, 0) },
		// Bounds meeting beforehand; the sphere clears the cube's edge until the move.
		{ "kept pair", Vector3(1.4f, 1.4f, 0), Vector3(-6, -6, 0) },
	};
	for (const auto &c : cases) {
		MonitorRecorder *pickup_recorder = new_object<MonitorRecorder>();
		RID pickup = make_area(Vector3(), space);
		server->area_set_monitor_callback(pickup, pickup_recorder, "seen");
		RID body = make_body(space, sphere);
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), c.from));
		run(3);
		EXPECT_TRUE(pickup_recorder->calls.empty()) << c.name;
		server->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, c.velocity);
		// Steps until the sphere meets the cube, then stops it where it is.
		for (int i = 0; i < 10 && transform(body).origin.distance_to(Vector3(1, c.from.y > 0 ? 1 : 0, 0)) > 0.5f; i++) {
			run(1);
		}
		server->body_set_state(body, PhysicsServer::BODY_STATE_SLEEPING, true);
		EXPECT_TRUE(pickup_recorder->calls.empty()) << c.name;
		run(3);
		ASSERT_EQ(pickup_recorder->calls.size(), 1u) << c.name;
		EXPECT_EQ(pickup_recorder->calls[0].status, ADDED) << c.name;
		EXPECT_EQ(pickup_recorder->calls[0].rid, body) << c.name;
		EXPECT_TRUE(sleeping(body)) << c.name;
		server->free_rid(body);
		server->free_rid(pickup);
		free_object(pickup_recorder);
	}
}

// A pair with an area that may not be seen is never reported, neither when they part
// nor when the pair is dropped while they overlap.
TEST_F(Physics3DAreaMonitorTest, AnUnseenAreaIsNotReportedRemovedWhenItsPairIsDropped) {
	RID watcher = make_area(Vector3(), space);
	server->area_set_monitorable(watcher, true); // So the broad phase pairs it with a static one.
	server->area_set_area_monitor_callback(watcher, recorder, "seen");
	RID hidden = make_area(Vector3(0.5f, 0, 0), space);
	run(1);
	server->area_set_transform(watcher, Transform(Basis(), Vector3(0.1f, 0, 0)));
	run(2);
	ASSERT_EQ(record_area(watcher)->get_constraints().size(), 1);
	server->free_rid(hidden);
	run(2);
	EXPECT_TRUE(recorder->calls.empty());
	EXPECT_TRUE(record_area(watcher)->get_monitored_areas().empty());
	server->free_rid(watcher);
}

TEST_F(Physics3DAreaMonitorTest, AMissingReceiverTurnsTheMonitorOffAndLeavingReportsRemovals) {
	RID area = make_area(Vector3(), space);
	server->area_set_monitor_callback(area, recorder, "seen");
	RID body = awake_body(Vector3());
	run(3);
	ASSERT_EQ(recorder->calls.size(), 1u);

	// Leaving the space: what was inside is reported removed at that space's next flush.
	server->area_set_space(area, RID());
	run(1);
	ASSERT_EQ(recorder->calls.size(), 2u);
	EXPECT_EQ(recorder->calls[1], (Call{ REMOVED, body, 77, 0, 0 }));

	server->area_set_space(area, space);
	server->step(STEP);
	free_object(recorder);
	recorder = nullptr;
	run(1);
	EXPECT_FALSE(record_area(area)->has_monitor_callback());
	EXPECT_TRUE(record_area(area)->get_monitored_bodies().empty());
	server->free_rid(body);
	server->free_rid(area);
}

TEST_F(Physics3DAreaMonitorTest, FreeingASpaceWithAMonitoringAreaLeavesNoLinks) {
	RID other_space = make_space();
	RID area = make_area(Vector3(), other_space);
	server->area_set_monitor_callback(area, recorder, "seen");
	RID body = make_body(other_space, sphere);
	run(2);
	ASSERT_EQ(recorder->calls.size(), 1u);
	{
		ReportCapture capture;
		server->free_rid(other_space);
		EXPECT_EQ(capture.count(), 0u) << (capture.count() ? capture.last().condition : "");
		run(1);
		server->free_rid(area);
		server->free_rid(body);
		EXPECT_EQ(capture.count(), 0u) << (capture.count() ? capture.last().condition : "");
	}
	EXPECT_EQ(recorder->calls.size(), 1u);

	// An area that left a space with a removal queued there, and the space freed before
	// its next flush: the report is dropped with the space.
	RID third_space = make_space();
	area = make_area(Vector3(), third_space);
	server->area_set_monitor_callback(area, recorder, "seen");
	body = make_body(third_space, sphere);
	run(2);
	ASSERT_EQ(recorder->calls.size(), 2u);
	server->area_set_space(area, RID());
	{
		ReportCapture capture;
		server->free_rid(third_space);
		server->free_rid(area);
		EXPECT_EQ(capture.count(), 0u) << (capture.count() ? capture.last().condition : "");
	}
	server->free_rid(body);
	EXPECT_EQ(recorder->calls.size(), 2u);
}

} // namespace
