// Areas: what construction sends, the overlap records and the order of their signals,
// clearing on monitoring off and on leaving the tree, the locked guard, the override
// parameters, and a real overlap reported by the server's flush.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/2d/area_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/scene/2d/physics_2d_nodes_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

class Area2DTest : public Physics2DNodeFixture {
protected:
	Area2D *area = nullptr;
	SignalLog log;

	void SetUp() override {
		Physics2DNodeFixture::SetUp();
		area = make<Area2D>("Area");
		root->add_child(area);
		log.listen(area, { "body_entered", "body_exited", "body_shape_entered", "body_shape_exited", "area_entered", "area_shape_entered" });
	}
	void TearDown() override {
		free_object(area);
		Physics2DNodeFixture::TearDown();
	}
	void report(int p_status, Object *p_object, int p_body_shape, int p_area_shape) {
		area->_body_inout(p_status, RID(), p_object->get_instance_id(), p_body_shape, p_area_shape);
	}
};

} // namespace

TEST_F(Area2DTest, ConstructionSendsOnlyGravityAndItsDirection) {
	ps->calls.clear();
	Area2D *fresh = make<Area2D>("Fresh");
	const std::string a = r(fresh);
	EXPECT_EQ(ps->with("area_set_param"),
			(Lines{ "area_set_param " + a + " 0 98", "area_set_param " + a + " 1 (0 1)" }));
	EXPECT_EQ(ps->with("area_set_monitor_callback"), Lines{ "area_set_monitor_callback " + a + " obj _body_inout" });
	EXPECT_EQ(ps->with("area_set_monitorable"), Lines{ "area_set_monitorable " + a + " true" });
	EXPECT_EQ(fresh->get_linear_damp(), 0.1f);
	EXPECT_EQ(fresh->get_audio_bus_name(), StringName("Master"));
	fresh->set_priority(3.7f);
	EXPECT_EQ(fresh->get_priority(), 3.0f);
	EXPECT_EQ(ps->with("area_set_param").back(), "area_set_param " + a + " 7 3.7");
	free_object(fresh);
}

TEST_F(Area2DTest, APriorityBeyondTheIntRangeSaturatesAndIsStillSent) {
	struct Case {
		real_t value;
		real_t stored;
	};
	const Case cases[] = {
		{ 2147483647.0f, 2147483647.0f },
		{ -3e38f, -2147483648.0f },
		{ -INFINITY, -2147483648.0f },
		{ NAN, 0.0f },
		{ 9.9f, 9.0f },
	};
	const std::string a = r(area);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value);
		ps->calls.clear();
		area->set_priority(c.value);
		EXPECT_EQ(area->get_priority(), c.stored);
		EXPECT_EQ(ps->with("area_set_param").size(), 1u);
	}
}

TEST_F(Area2DTest, ReportsBecomeRecordsAndSignalsInOrder) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	// Outside the tree: recorded, silent; entering announces every recorded pair.
	report(0, body, 1, 0);
	report(0, body, 0, 0);
	EXPECT_TRUE(log.lines.empty());
	root->add_child(body);
	EXPECT_EQ(log.lines, (Lines{ "body_entered Body", "body_shape_entered rid Body 0 0", "body_shape_entered rid Body 1 0" }));
	EXPECT_TRUE(area->overlaps_body(body));

	// The same pair twice counts twice: one removal leaves the record.
	log.lines.clear();
	report(0, body, 0, 0);
	report(1, body, 0, 0);
	report(1, body, 1, 0);
	EXPECT_EQ(log.lines, (Lines{ "body_shape_entered rid Body 0 0", "body_shape_exited rid Body 0 0", "body_shape_exited rid Body 1 0" }));
	log.lines.clear();
	report(1, body, 0, 0);
	EXPECT_EQ(log.lines, (Lines{ "body_exited Body", "body_shape_exited rid Body 0 0" }));
	EXPECT_FALSE(area->overlaps_body(body));
	report(1, body, 0, 0); // No record: nothing at all.
	EXPECT_EQ(log.lines.size(), 2u);

	// An object that is not a node gets shape signals only: null on entry, itself on exit.
	log.lines.clear();
	Object *plain = new_object<Object>();
	report(0, plain, 2, 0);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
	report(1, plain, 2, 0);
	EXPECT_EQ(log.lines, (Lines{ "body_shape_entered rid null 2 0", "body_shape_exited rid obj 2 0" }));
	free_object(plain);
	free_object(body);
}

TEST_F(Area2DTest, ClearingSendsShapeExitsBeforeTheBodyAndLeavingClearsBeforeTheSpace) {
	StaticBody2D *first = make<StaticBody2D>("First");
	StaticBody2D *second = make<StaticBody2D>("Second");
	root->add_child(first);
	root->add_child(second);
	report(0, first, 0, 0);
	report(0, first, 1, 0);
	report(0, second, 0, 0);
	log.lines.clear();
	area->set_monitoring(false);
	EXPECT_EQ(log.lines, (Lines{ "body_shape_exited rid First 0 0", "body_shape_exited rid First 1 0", "body_exited First", "body_shape_exited rid Second 0 0", "body_exited Second" }));
	{
		ReportCapture capture;
		EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"!monitoring\" is true. Returned: Array()");
	}
	area->set_monitoring(true);

	// Switching from a handler during a report is refused.
	{
		ReportCapture capture;
		log.on_signal = [&](const std::string &) {
			area->set_monitoring(false);
			area->set_monitorable(false);
		};
		report(0, first, 0, 0);
		log.on_signal = nullptr;
		EXPECT_TRUE(capture.has_condition("Condition \"locked\" is true."));
		EXPECT_TRUE(area->is_monitoring());
		EXPECT_TRUE(area->is_monitorable());
	}

	// Leaving the tree: the exits come before the area leaves its space.
	ps->calls.clear();
	log.on_signal = [&](const std::string &p_line) { ps->calls.push_back("signal " + p_line); };
	root->remove_child(area);
	log.on_signal = nullptr;
	ASSERT_GE(ps->calls.size(), 3u);
	EXPECT_EQ(ps->calls[1], "signal body_exited First");
	EXPECT_EQ(ps->calls.back(), "area_set_space " + r(area) + " #-");
	root->add_child(area);
	free_object(first);
	free_object(second);
}

TEST_F(Area2DTest, TheServerReportsARealBodyEnteringAndLeaving) {
	Ref<RectangleShape2D> box;
	box.create_new();
	box->set_extents(Vector2(20, 20));
	area->shape_owner_add_shape(area->create_shape_owner(area), box);
	StaticBody2D *body = make<StaticBody2D>("Body");
	body->shape_owner_add_shape(body->create_shape_owner(body), box);
	body->set_position(Vector2(10, 0));
	root->add_child(body);
	for (int i = 0; i < 3; i++) {
		frame();
	}
	EXPECT_EQ(log.lines, (Lines{ "body_entered Body", "body_shape_entered rid Body 0 0" }));
	ASSERT_EQ(area->get_overlapping_bodies().size(), 1);
	log.lines.clear();
	body->set_position(Vector2(500, 0));
	for (int i = 0; i < 3; i++) {
		frame();
	}
	EXPECT_EQ(log.lines, (Lines{ "body_exited Body", "body_shape_exited rid Body 0 0" }));
	free_object(body);
}

TEST_F(Area2DTest, ReportedIdsStayWholeThroughTheScriptCall) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	root->add_child(body);
	// The id as the server sends it, through the registered method: a 64-bit id that
	// shares its low 32 bits with the body's must not find the body.
	const uint64_t alias = (uint64_t(1) << 32) + body->get_instance_id();
	area->call(StringName("_body_inout"), 0, RID(), Variant(alias), 0, 0);
	EXPECT_EQ(log.lines, Lines{ "body_shape_entered rid null 0 0" });
	EXPECT_FALSE(area->overlaps_body(body));
	log.lines.clear();
	area->call(StringName("_body_inout"), 0, RID(), Variant(uint64_t(body->get_instance_id())), 0, 0);
	EXPECT_EQ(log.lines, (Lines{ "body_entered Body", "body_shape_entered rid Body 0 0" }));
	free_object(body);
}
