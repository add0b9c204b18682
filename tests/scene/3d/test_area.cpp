// 3D areas: what construction and the setters send, the overlap records and the order of
// their signals, clearing, the locked guard, and a body falling through an area on the
// built-in server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene/3d/area.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/2d/physics_2d_nodes_test_support.h"
#include "tests/scene/3d/area_joint_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

class AreaTest : public AreaJointFixture {
protected:
	Area *area = nullptr;
	SignalLog log;

	void SetUp() override {
		AreaJointFixture::SetUp();
		area = make<Area>("Area", root);
		log.listen(area, { "body_entered", "body_exited", "body_shape_entered", "body_shape_exited", "area_entered", "area_exited", "area_shape_entered", "area_shape_exited" });
	}
	void TearDown() override {
		free_object(area);
		AreaJointFixture::TearDown();
	}
	void body(int p_status, Object *p_object, int p_other, int p_local) {
		area->_body_inout(p_status, RID(), p_object->get_instance_id(), p_other, p_local);
	}
	void other_area(int p_status, ObjectID p_id, int p_other, int p_local) {
		area->_area_inout(p_status, RID(), p_id, p_other, p_local);
	}
	static Ref<BoxShape> box(float p_half) {
		Ref<BoxShape> b;
		b.create_new();
		b->set_extents(Vector3(p_half, p_half, p_half));
		return b;
	}
};

} // namespace

TEST_F(AreaTest, ConstructionSendsGravityThenTheSwitchesAndEachSetterSendsOnce) {
	physics->take();
	Area *fresh = make<Area>("Fresh");
	EXPECT_EQ(physics->with("area_"), (Lines{ "area_set_param 0 9.8", "area_set_param 1 (0 -1 0)", "area_set_monitor_callback obj _body_inout", "area_set_area_monitor_callback obj _area_inout", "area_set_monitorable true" }));
	EXPECT_EQ(fresh->get_linear_damp(), 0.1f);
	EXPECT_EQ(fresh->get_angular_damp(), 0.1f);
	EXPECT_EQ(fresh->get_priority(), 0.0f);
	EXPECT_EQ(fresh->get_space_override_mode(), Area::SPACE_OVERRIDE_DISABLED);
	EXPECT_TRUE(fresh->is_monitoring() && fresh->is_monitorable());
	EXPECT_EQ(fresh->get_audio_bus(), StringName("Master"));
	EXPECT_EQ(fresh->get_reverb_bus(), StringName("Master"));

	physics->take();
	fresh->set_priority(2.7f);
	fresh->set_gravity(9.8f); // unchanged, still sent
	fresh->set_linear_damp(-5.0f);
	fresh->set_gravity(5000.0f);
	fresh->set_space_override_mode(Area::SPACE_OVERRIDE_REPLACE);
	fresh->set_gravity_is_point(true);
	fresh->set_gravity_distance_scale(0.5f);
	fresh->set_angular_damp(2.0f);
	EXPECT_EQ(physics->take(), (Lines{ "area_set_param 7 2.7", "area_set_param 0 9.8", "area_set_param 5 -5", "area_set_param 0 5000", "area_set_space_override_mode 3", "area_set_param 2 true", "area_set_param 3 0.5", "area_set_param 6 2" }));
	EXPECT_EQ(fresh->get_priority(), 2.0f);
	EXPECT_EQ(fresh->get_linear_damp(), -5.0f);
	free_object(fresh);
}

TEST_F(AreaTest, APriorityBeyondTheIntRangeSaturatesAndIsStillSent) {
	struct Case {
		float value;
		float stored;
	};
	const Case cases[] = {
		{ 2147483647.0f, 2147483647.0f },
		{ -3e38f, -2147483648.0f },
		{ INFINITY, 2147483647.0f },
		{ NAN, 0.0f },
		{ -2.7f, -2.0f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value);
		physics->take();
		area->set_priority(c.value);
		EXPECT_EQ(area->get_priority(), c.stored);
		EXPECT_EQ(physics->take().size(), 1u);
	}
}

TEST_F(AreaTest, ReportsBecomeRecordsAndSignalsInOrder) {
	StaticBody *b = make<StaticBody>("Body", root);
	// Two shapes in one flush: one object entry, one shape entry per report.
	body(0, b, 0, 0);
	body(0, b, 1, 0);
	EXPECT_EQ(log.lines, (Lines{ "body_entered Body", "body_shape_entered rid Body 0 0", "body_shape_entered rid Body 1 0" }));

	// The last removal: the object exit first, and the record is already gone in both.
	log.lines.clear();
	Lines seen;
	log.on_signal = [&](const std::string &) { seen.push_back(area->overlaps_body(b) ? "in" : "out"); };
	body(1, b, 1, 0);
	body(1, b, 0, 0);
	log.on_signal = nullptr;
	EXPECT_EQ(log.lines, (Lines{ "body_shape_exited rid Body 1 0", "body_exited Body", "body_shape_exited rid Body 0 0" }));
	EXPECT_EQ(seen, (Lines{ "in", "out", "out" }));
	body(1, b, 0, 0); // no record: ignored
	EXPECT_EQ(log.lines.size(), 3u);

	// Reported outside the tree: silent; entering sends the pairs in ascending order.
	log.lines.clear();
	StaticBody *later = make<StaticBody>("Later");
	body(0, later, 2, 1);
	body(0, later, 0, 3);
	body(0, later, 0, 1);
	EXPECT_TRUE(log.lines.empty());
	EXPECT_TRUE(area->overlaps_body(later)); // tracked whether in the tree or not
	root->add_child(later);
	EXPECT_EQ(log.lines, (Lines{ "body_entered Later", "body_shape_entered rid Later 0 1", "body_shape_entered rid Later 0 3", "body_shape_entered rid Later 2 1" }));
	log.lines.clear();
	root->remove_child(later);
	EXPECT_EQ(log.lines.front(), "body_exited Later");
	EXPECT_EQ(log.lines.size(), 4u);
	free_object(later); // freed while tracked: the record stays until its removals arrive
	free_object(b);
}

// Records are found by id, listed by ascending id whatever order they came in, and a
// record made in the place an erased one left starts empty.
TEST_F(AreaTest, RecordsListInIdOrderAndAReusedRecordStartsEmpty) {
	StaticBody *a = make<StaticBody>("A", root);
	StaticBody *b = make<StaticBody>("B", root);
	StaticBody *c = make<StaticBody>("C", root);
	ASSERT_LT(a->get_instance_id(), b->get_instance_id());
	ASSERT_LT(b->get_instance_id(), c->get_instance_id());
	for (Object *o : { static_cast<Object *>(c), static_cast<Object *>(a), static_cast<Object *>(b) }) {
		body(0, o, 0, 0);
	}
	const Array listed = area->get_overlapping_bodies();
	ASSERT_EQ(listed.size(), 3);
	EXPECT_EQ(Object::cast_to<Node>(listed[0]), a);
	EXPECT_EQ(Object::cast_to<Node>(listed[1]), b);
	EXPECT_EQ(Object::cast_to<Node>(listed[2]), c);
	for (Object *o : { static_cast<Object *>(a), static_cast<Object *>(b), static_cast<Object *>(c) }) {
		body(1, o, 0, 0);
	}
	EXPECT_TRUE(area->get_overlapping_bodies().empty());

	// A pair stored while its body lived stays when the removal comes after the body was
	// freed, and the record goes with it still holding the pair.
	StaticBody *gone = make<StaticBody>("Gone");
	body(0, gone, 3, 0);
	const ObjectID gone_id = gone->get_instance_id();
	free_object(gone);
	area->_body_inout(1, RID(), gone_id, 3, 0);
	log.lines.clear();
	StaticBody *next = make<StaticBody>("Next");
	body(0, next, 1, 0);
	EXPECT_TRUE(log.lines.empty());
	root->add_child(next);
	EXPECT_EQ(log.lines, (Lines{ "body_entered Next", "body_shape_entered rid Next 1 0" }));
	log.lines.clear();
	body(1, next, 1, 0);
	EXPECT_EQ(log.lines, (Lines{ "body_exited Next", "body_shape_exited rid Next 1 0" }));
	for (Node *n : { static_cast<Node *>(a), static_cast<Node *>(b), static_cast<Node *>(c), static_cast<Node *>(next) }) {
		free_object(n);
	}
}

// Hundreds of records, made in one order and dropped in another: each stays found while
// the index grows and closes the gaps removals leave.
TEST_F(AreaTest, ManyRecordsStayFoundThroughGrowthAndRemovals) {
	std::vector<Object *> objects;
	for (int i = 0; i < 300; i++) {
		objects.push_back(new_object<Object>());
	}
	for (int i = 299; i >= 0; i--) {
		body(0, objects[size_t((i * 7) % 300)], 0, 0);
	}
	auto listed_ids = [&]() {
		std::vector<ObjectID> ids;
		const Array listed = area->get_overlapping_bodies();
		for (int i = 0; i < listed.size(); i++) {
			ids.push_back(static_cast<Object *>(listed[i])->get_instance_id());
		}
		return ids;
	};
	std::vector<ObjectID> expected;
	for (size_t i = 0; i < objects.size(); i++) {
		if (i % 3 != 0) {
			expected.push_back(objects[i]->get_instance_id());
		}
	}
	for (size_t i = 0; i < objects.size(); i += 3) {
		body(1, objects[i], 0, 0);
	}
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(listed_ids(), expected);
	// A removal for each id left must find its record, or one would stay listed.
	for (size_t i = 0; i < objects.size(); i++) {
		if (i % 3 != 0) {
			body(1, objects[i], 0, 0);
		}
	}
	EXPECT_TRUE(listed_ids().empty());
	EXPECT_TRUE(log.lines.empty()); // plain objects: records without signals
	for (Object *o : objects) {
		free_object(o);
	}
}

// A record keeps its pairs unique and ascending however many come and go, the first ones
// inside the record and more in a block of their own; a record made in the place of one
// with many pairs starts with none, and clearing sends every pair.
TEST_F(AreaTest, ShapePairsStayAscendingAsTheyGrowAndShrink) {
	struct Step {
		bool add;
		int other, local;
	};
	struct Case {
		std::vector<Step> steps;
		Lines entered; // the shape entries on entering the tree, after the body entry
	};
	const std::vector<Case> cases = {
		{ { { true, 1, 0 } }, { "1 0" } },
		{ { { true, 1, 0 }, { true, 0, 2 } }, { "0 2", "1 0" } },
		// A repeated pair is held once; the third pair moves all of them out of the record.
		{ { { true, 2, 0 }, { true, 2, 0 }, { true, 0, 1 }, { true, 1, 1 } }, { "0 1", "1 1", "2 0" } },
		{ { { true, 4, 0 }, { true, 3, 0 }, { true, 2, 0 }, { true, 1, 0 }, { true, 0, 0 }, { false, 2, 0 } },
				{ "0 0", "1 0", "3 0", "4 0" } },
		// Shrunk back to two and grown again: the pairs are the same wherever they lie.
		{ { { true, 0, 0 }, { true, 0, 1 }, { true, 0, 2 }, { false, 0, 0 }, { false, 0, 2 }, { true, 0, 3 }, { false, 0, 9 } },
				{ "0 1", "0 3" } },
	};
	for (size_t c = 0; c < cases.size(); c++) {
		SCOPED_TRACE(c);
		StaticBody *b = make<StaticBody>("Body");
		for (const Step &step : cases[c].steps) {
			body(step.add ? 0 : 1, b, step.other, step.local);
		}
		log.lines.clear();
		root->add_child(b);
		Lines expected{ "body_entered Body" };
		for (const std::string &pair : cases[c].entered) {
			expected.push_back("body_shape_entered rid Body " + pair);
		}
		EXPECT_EQ(log.lines, expected);
		// Clearing hands the records over whole.
		log.lines.clear();
		area->set_monitoring(false);
		expected.clear();
		for (const std::string &pair : cases[c].entered) {
			expected.push_back("body_shape_exited rid Body " + pair);
		}
		expected.push_back("body_exited Body");
		EXPECT_EQ(log.lines, expected);
		area->set_monitoring(true);
		free_object(b);
	}

	// Reused records: five pairs, all removed, then a body with one pair takes the place.
	StaticBody *many = make<StaticBody>("Many");
	for (int i = 0; i < 5; i++) {
		body(0, many, i, 0);
	}
	for (int i = 0; i < 5; i++) {
		body(1, many, i, 0);
	}
	StaticBody *one = make<StaticBody>("One");
	body(0, one, 7, 1);
	log.lines.clear();
	root->add_child(one);
	EXPECT_EQ(log.lines, (Lines{ "body_entered One", "body_shape_entered rid One 7 1" }));
	free_object(one);
	free_object(many);
}

// A body's entry handler that makes so many records that the table grows and its records
// move: the report goes on with the body's own record, found again.
TEST_F(AreaTest, AnEntryHandlerThatMovesTheRecordsLeavesTheReportOnItsOwnRecord) {
	StaticBody *b = make<StaticBody>("Body", root);
	std::vector<Object *> others;
	for (int i = 0; i < 100; i++) {
		others.push_back(new_object<Object>());
	}
	log.on_signal = [&](const std::string &p_line) {
		if (p_line == "body_entered Body") {
			for (Object *o : others) {
				body(0, o, 0, 0);
			}
		}
	};
	body(0, b, 3, 1);
	log.on_signal = nullptr;
	EXPECT_EQ(log.lines, (Lines{ "body_entered Body", "body_shape_entered rid Body 3 1" }));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 101);
	// The pair and the count went to the body's record: one removal ends the overlap.
	log.lines.clear();
	body(1, b, 3, 1);
	EXPECT_EQ(log.lines, (Lines{ "body_exited Body", "body_shape_exited rid Body 3 1" }));
	EXPECT_FALSE(area->overlaps_body(b));
	for (Object *o : others) {
		body(1, o, 0, 0);
		free_object(o);
	}
	free_object(b);
}

TEST_F(AreaTest, AnAreaWithoutANodeStillGetsShapeSignalsABodyDoesNot) {
	Object *plain = new_object<Object>();
	const ObjectID gone = plain->get_instance_id();
	free_object(plain);
	area->_body_inout(0, RID(), gone, 4, 0);
	EXPECT_TRUE(log.lines.empty());
	EXPECT_TRUE(area->get_overlapping_bodies().empty()); // recorded, but no object to list
	area->_body_inout(1, RID(), gone, 4, 0);
	EXPECT_TRUE(log.lines.empty());

	// Through the registered method, as the server calls it: the id is taken whole, so an
	// id that differs from a live body's only above 32 bits does not find that body.
	StaticBody *live = make<StaticBody>("Live", root);
	const int64_t high = int64_t(live->get_instance_id()) ^ (int64_t(1) << 40);
	ASSERT_EQ(ObjectDB::get_instance(ObjectID(high)), nullptr);
	area->call("_body_inout", 0, RID(), high, 0, 0);
	EXPECT_TRUE(log.lines.empty());
	EXPECT_FALSE(area->overlaps_body(live));
	area->call("_body_inout", 0, RID(), int64_t(live->get_instance_id()), 0, 0);
	EXPECT_EQ(log.lines, Lines({ "body_entered Live", "body_shape_entered rid Live 0 0" }));
	free_object(live);
	log.lines.clear();

	other_area(0, gone, 1, 0);
	other_area(0, gone, 2, 0);
	other_area(1, gone, 1, 0);
	other_area(1, gone, 2, 0);
	EXPECT_EQ(log.lines, (Lines{ "area_shape_entered rid null 1 0", "area_shape_entered rid null 2 0", "area_shape_exited rid null 1 0", "area_shape_exited rid null 2 0" }));
	EXPECT_TRUE(area->get_overlapping_areas().empty());
}

TEST_F(AreaTest, ClearingSendsShapeExitsFirstBodiesBeforeAreasInIdOrder) {
	StaticBody *first = make<StaticBody>("First", root);
	StaticBody *second = make<StaticBody>("Second", root);
	Area *near = make<Area>("Near", root);
	ASSERT_LT(first->get_instance_id(), second->get_instance_id());
	other_area(0, near->get_instance_id(), 0, 0);
	body(0, second, 0, 0);
	body(0, first, 1, 0);
	body(0, first, 0, 0);
	log.lines.clear();
	// The maps are moved out before anything is emitted.
	Lines seen;
	log.on_signal = [&](const std::string &p_line) {
		const bool tracked = p_line.compare(0, 4, "body") == 0 ? area->overlaps_body(first) || area->overlaps_body(second) : area->overlaps_area(near);
		seen.push_back(tracked ? "tracked" : "gone");
	};
	area->set_monitoring(false);
	log.on_signal = nullptr;
	EXPECT_EQ(log.lines, (Lines{ "body_shape_exited rid First 0 0", "body_shape_exited rid First 1 0", "body_exited First", "body_shape_exited rid Second 0 0", "body_exited Second", "area_shape_exited rid Near 0 0", "area_exited Near" }));
	EXPECT_EQ(seen, Lines(7, "gone"));
	EXPECT_EQ(server->with("area_set_monitor_callback").back(), "area_set_monitor_callback null ");
	{
		ReportCapture capture;
		EXPECT_TRUE(area->get_overlapping_bodies().empty());
		EXPECT_TRUE(area->get_overlapping_areas().empty());
		EXPECT_EQ(capture.last().condition, "Condition \"!monitoring\" is true. Returned: Array()");
		EXPECT_FALSE(area->overlaps_body(nullptr));
		EXPECT_EQ(capture.last().condition, "Parameter \"p_body\" is null.");
	}
	// The connections went with the records: leaving the tree now sends nothing.
	log.lines.clear();
	root->remove_child(first);
	EXPECT_TRUE(log.lines.empty());
	area->set_monitoring(true);
	free_object(first);
	free_object(second);
	free_object(near);
}

TEST_F(AreaTest, AHandlerCannotSwitchTheAreaWhileAReportRuns) {
	StaticBody *b = make<StaticBody>("Body", root);
	ReportCapture capture;
	log.on_signal = [&](const std::string &p_line) {
		if (p_line == "body_entered Body") {
			area->set_monitoring(false);
			area->set_monitoring(true); // unchanged, refused all the same
			area->set_monitorable(true);
		}
	};
	body(0, b, 0, 0);
	log.on_signal = nullptr;
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"locked\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"locked\" is true.");
	EXPECT_EQ(capture.reports[2].condition,
			"Condition \"locked || (is_inside_tree() && PhysicsServer::get_singleton()->is_flushing_queries())\" is true.");
	EXPECT_TRUE(area->is_monitoring());
	EXPECT_TRUE(area->overlaps_body(b));
	free_object(b);
}

TEST_F(AreaTest, ABodyFreedByItsExitHandlerStillGetsItsLastShapeExit) {
	StaticBody *b = make<StaticBody>("Body", root);
	body(0, b, 0, 0);
	log.lines.clear();
	log.on_signal = [&](const std::string &p_line) {
		if (p_line == "body_exited Body") {
			free_object(b);
		}
	};
	area->_body_inout(1, RID(), b->get_instance_id(), 0, 0);
	log.on_signal = nullptr;
	// The value made for the exit knows the body by id, so it reads as gone afterwards.
	EXPECT_EQ(log.lines, (Lines{ "body_exited Body", "body_shape_exited rid null 0 0" }));
	EXPECT_TRUE(area->get_overlapping_bodies().empty());
}

TEST_F(AreaTest, LeavingTheTreeFromItsOwnReportClearsOnceTheReportReturns) {
	StaticBody *b = make<StaticBody>("Body", root);
	ReportCapture capture;
	log.on_signal = [&](const std::string &p_line) {
		if (p_line == "body_entered Body") {
			root->remove_child(area);
		}
	};
	body(0, b, 0, 0);
	log.on_signal = nullptr;
	EXPECT_EQ(capture.count(), 0u);
	// The report finished its own signal, then the records went with their exits.
	EXPECT_EQ(log.lines, (Lines{ "body_entered Body", "body_shape_entered rid Body 0 0", "body_shape_exited rid Body 0 0", "body_exited Body" }));
	EXPECT_FALSE(area->overlaps_body(b));
	// A body leaving later finds no link to the area.
	log.lines.clear();
	root->remove_child(b);
	EXPECT_TRUE(log.lines.empty());
	root->add_child(area);
	free_object(b);
}

TEST_F(AreaTest, ATwoShapeBodyFallsThroughAnAreaOnTheBuiltInServer) {
	area->shape_owner_add_shape(area->create_shape_owner(area), box(1.0f));
	RigidBody *faller = make<RigidBody>("Faller");
	const uint32_t owner = faller->create_shape_owner(faller);
	faller->shape_owner_add_shape(owner, box(0.25f));
	faller->shape_owner_add_shape(owner, box(0.25f));
	faller->set_translation(Vector3(0, 2, 0));
	faller->set_linear_velocity(Vector3(0, -6, 0)); // keeps moving when the step that ends the overlap ends
	faller->set_gravity_scale(0);
	root->add_child(faller);
	for (int i = 0; i < 120 && log.lines.size() < 6; i++) {
		frame();
	}
	// Which shape leaves first is the server's order; the object's exit precedes the last.
	ASSERT_EQ(log.lines.size(), 6u);
	EXPECT_EQ(log.lines[0], "body_entered Faller");
	EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "body_shape_entered rid Faller 0 0") +
					std::count(log.lines.begin(), log.lines.end(), "body_shape_entered rid Faller 1 0"),
			2);
	EXPECT_EQ(log.lines[3].rfind("body_shape_exited", 0), 0u);
	EXPECT_EQ(log.lines[4], "body_exited Faller");
	EXPECT_EQ(log.lines[5].rfind("body_shape_exited", 0), 0u);
	EXPECT_NE(log.lines[3], log.lines[5]);
	EXPECT_TRUE(area->get_overlapping_bodies().empty());
	free_object(faller);
}

TEST_F(AreaTest, MonitorabilityIsRefusedWhileTheServerFlushesItsReports) {
	area->shape_owner_add_shape(area->create_shape_owner(area), box(1.0f));
	Area *other = make<Area>("Other", root);
	other->shape_owner_add_shape(other->create_shape_owner(other), box(1.0f));
	SignalLog other_log;
	other_log.listen(other, { "body_entered" });
	RigidBody *faller = make<RigidBody>("Faller");
	faller->shape_owner_add_shape(faller->create_shape_owner(faller), box(0.25f));
	faller->set_translation(Vector3(0, 2, 0));
	faller->set_linear_velocity(Vector3(0, -6, 0));
	faller->set_gravity_scale(0);
	root->add_child(faller);
	ReportCapture capture;
	// The other area's report is no report of this one: only the flush stops the switch.
	other_log.on_signal = [&](const std::string &) { area->set_monitorable(false); };
	for (int i = 0; i < 60 && other_log.lines.empty(); i++) {
		frame();
	}
	ASSERT_EQ(other_log.lines.size(), 1u);
	EXPECT_TRUE(capture.has_condition(
			"Condition \"locked || (is_inside_tree() && PhysicsServer::get_singleton()->is_flushing_queries())\" is true."));
	EXPECT_TRUE(area->is_monitorable());
	other_log.on_signal = nullptr;
	area->set_monitorable(false); // outside the flush it goes through
	EXPECT_FALSE(area->is_monitorable());
	free_object(faller);
	free_object(other);
}
