// XR interfaces from native records (libs/zvn_xr_library.c): version gates, binding and
// rebinding, the primary interface, controllers as trackers and joypads, and the
// render-target helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "main/input_default.h"
#include "modules/zvnative/arvr/arvr_interface_zvnative.h"
#include "modules/zvnative/register_types.h"
#include "modules/zvnative/table_functions/records.h"
#include "modules/zvnative/zvnative.h"
#include "servers/arvr/arvr_positional_tracker.h"
#include "servers/arvr_server.h"
#include "tests/modules/zvnative/zvnative_test_project.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<std::string> Lines;

// These cross into the library as plain ints, from 0 for V1_0 to 4 for V11, so their order must
// agree with the records the library selects by them.
enum { V1_0, V1_1, V1_2, V10, V11 };

// Each test gets its own server, joypad input and loaded library. The tests make the library
// register or bind its records, call the resulting interface, and read back the lines its
// callbacks logged.
class ARVRInterfaceZVNativeTest : public ::testing::Test {
protected:
	ZVNativeTestProject project;
	// Owned here. A test may free it early if it also sets it to null, which TearDown checks.
	ARVRServer *server = nullptr;
	InputDefault *input = nullptr;
	Ref<ZVNative> handle;
	// Entry points inside the library, looked up in SetUp and usable only while the handle is
	// initialized.
	void (*xr_register)(int) = nullptr;
	void (*xr_set)(zarvo_object *, int) = nullptr;
	zarvo_int (*xr_add_controller)(const char *, zarvo_int) = nullptr;

	// The class registry's entries for the class and its defaults stay until exit: made
	// before the first test's block count.
	static void SetUpTestSuite() {
		register_zvnative_types();
		ClassDB::get_property_default_value("ARVRInterfaceZVNative", "interface_is_initialized");
		Ref<Reference> made(Object::cast_to<Reference>(ClassDB::instance("ARVRInterfaceZVNative")));
		// Drops the last reference, so the instance is gone before its class is unregistered.
		made = Ref<Reference>();
		unregister_zvnative_types();
	}

	void SetUp() override {
		register_zvnative_types();
		server = new_object<ARVRServer>();
		input = new_object<InputDefault>();
		project.add_library("xr", "xr.so");
		project.write_file("xr.zvnlib", "[entry]\n\"Server\"=\"res://xr.so\"\n");
		handle.create_new();
		handle->set_library(ResourceLoader::load("res://xr.zvnlib"));
		// A fatal failure here skips the test body, but TearDown still runs, which is why it
		// checks the server and the handle before using them.
		ASSERT_TRUE(handle->initialize());
		void *symbol = nullptr;
		ASSERT_EQ(handle->get_symbol("zvn_xr_register", symbol, false), OK);
		// The lookup yields an untyped address, so nothing checks these signatures: each cast must
		// match the function's definition in the library.
		xr_register = reinterpret_cast<void (*)(int)>(symbol);
		ASSERT_EQ(handle->get_symbol("zvn_xr_set", symbol, false), OK);
		xr_set = reinterpret_cast<void (*)(zarvo_object *, int)>(symbol);
		ASSERT_EQ(handle->get_symbol("zvn_xr_add_controller", symbol, false), OK);
		xr_add_controller = reinterpret_cast<zarvo_int (*)(const char *, zarvo_int)>(symbol);
	}
	void TearDown() override {
		if (server) {
			// Removing shifts the list, so index 0 is taken until none is left. The interfaces
			// must go before the library is terminated, because destroying one calls the record's
			// destruct function inside it.
			while (server->get_interface_count() > 0) {
				server->remove_interface(server->get_interface(0));
			}
			free_object(server);
		}
		free_object(input);
		if (handle.is_valid() && handle->is_initialized()) {
			handle->terminate();
		}
		handle = Ref<ZVNative>();
		// Last, mirroring SetUp, once the handle and the interfaces that use these types are
		// released.
		unregister_zvnative_types();
	}

	Ref<ARVRInterfaceZVNative> interface(int p_index) const {
		Ref<ARVRInterface> found = server->get_interface(p_index);
		// The server hands out the base type; an interface of another class becomes an invalid
		// reference here, so callers check is_valid.
		return Ref<ARVRInterfaceZVNative>(Object::cast_to<ARVRInterfaceZVNative>(found.ptr()));
	}
	Lines log() const { return project.entries(); }
};

// An entry newer than the record's version must not be called and answers 0: texture, camera feed
// and notification start at 1.1, depth at 1.2. Version 10.0 shows that the major number counts
// first, since its minor 0 alone would fail both gates.
TEST_F(ARVRInterfaceZVNativeTest, VersionGatesTheLaterEntries) {
	struct Case {
		int record;
		unsigned texture, feed, depth;
		Lines calls;
	};
	const Case cases[] = {
		{ V1_0, 0, 0, 0, {} },
		{ V1_1, 101, 7, 0, { "external_texture 1.1", "camera_feed_id 1.1", "notification 1.1" } },
		{ V1_2, 101, 7, 201, { "external_texture 1.2", "camera_feed_id 1.2", "external_depth 1.2", "notification 1.2" } },
		{ V10, 101, 7, 201, { "external_texture 10.0", "camera_feed_id 10.0", "external_depth 10.0", "notification 10.0" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.record);
		// Each round starts with an empty log, which also discards the destruct line left by the
		// previous round's interface.
		std::remove(project.log_path.c_str());
		xr_register(c.record);
		ASSERT_EQ(server->get_interface_count(), 1);
		Ref<ARVRInterfaceZVNative> xr = interface(0);
		ASSERT_TRUE(xr.is_valid());
		EXPECT_EQ(xr->get_external_texture_for_eye(ARVRInterface::EYE_LEFT), c.texture);
		EXPECT_EQ(xr->get_camera_feed_id(), int(c.feed));
		EXPECT_EQ(xr->get_external_depth_for_eye(ARVRInterface::EYE_LEFT), c.depth);
		xr->interface_notification(42);
		Lines calls = log();
		calls.erase(calls.begin()); // the construct line
		EXPECT_EQ(calls, c.calls);
		// Keeps the count at 1 for the next round. The local reference still holds the interface,
		// so it is destroyed when this iteration ends.
		server->remove_interface(xr);
	}
}

TEST_F(ARVRInterfaceZVNativeTest, RegisteredRecordAnswersEveryOperation) {
	xr_register(V1_1);
	Ref<ARVRInterfaceZVNative> xr = interface(0);
	ASSERT_TRUE(xr.is_valid());
	EXPECT_EQ(xr->get_class_name(), StringName("ARVRInterfaceZVNative"));
	EXPECT_EQ(ClassDB::get_property_default_value("ARVRInterfaceZVNative", "interface_is_initialized"), Variant(false));
	EXPECT_EQ(ClassDB::get_property_default_value("ARVRInterfaceZVNative", "ar_is_anchor_detection_enabled"), Variant(false));
	Object *made = ClassDB::instance("ARVRInterfaceZVNative");
	EXPECT_NE(Object::cast_to<ARVRInterfaceZVNative>(made), nullptr);
	// Takes ownership of the bare instance, which is then freed at the end of the test.
	Ref<Reference> hold(Object::cast_to<Reference>(made));
	EXPECT_EQ(xr->get_name(), StringName("XR 1.1"));
	EXPECT_EQ(xr->get_capabilities(), 2);
	EXPECT_TRUE(xr->is_stereo());
	EXPECT_EQ(xr->get_render_targetsize(), Size2(1024, 768));
	xr->set_anchor_detection_is_enabled(true);
	EXPECT_TRUE(xr->get_anchor_detection_is_enabled());
	const Transform camera(Basis(), Vector3(1, 2, 3));
	// x goes from 1 to 3 while y and z pass through, so the camera transform reached the library
	// and its changed result came back.
	EXPECT_EQ(xr->get_transform_for_eye(ARVRInterface::EYE_RIGHT, camera).origin, Vector3(3, 2, 3));
	// The library left the matrix it was handed: the identity.
	const CameraMatrix projection = xr->get_projection_for_eye(ARVRInterface::EYE_LEFT, 1.5f, 0.1f, 100.0f);
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			EXPECT_EQ(projection.matrix[i][j], i == j ? 1.0f : 0.0f);
		}
	}
	// Not made primary by registering.
	EXPECT_TRUE(server->get_primary_interface().is_null());
	EXPECT_FALSE(xr->is_initialized());
}

// Majors 1 to 10 are accepted, so 11 is just past the upper end. Both ways in are tried:
// registering with the server, and binding to an existing object.
TEST_F(ARVRInterfaceZVNativeTest, RefusedMajorVersionsAddNothing) {
	ReportCapture reports;
	xr_register(V11);
	EXPECT_EQ(server->get_interface_count(), 0);
	EXPECT_TRUE(reports.has_condition(
			"Condition \"(p_interface->version.major == 0) || (p_interface->version.major > 10)\" is true."));
	// No construct line: the version is checked before any of the record's functions run.
	EXPECT_TRUE(log().empty());

	Ref<ARVRInterfaceZVNative> object;
	object.create_new();
	xr_set(object.ptr(), V11);
	// The refused record is not kept, so the object stays unbound.
	EXPECT_EQ(object->get_record(), nullptr);
	EXPECT_TRUE(reports.has_condition(
			"Condition \"(p_zvn_interface->version.major == 0) || (p_zvn_interface->version.major > 10)\" is true."));
}

// Data made by one record must be destroyed by that same record, so the old destruct has to run
// before the new record replaces it.
TEST_F(ARVRInterfaceZVNativeTest, SecondBindingDestroysTheFirstDataFirst) {
	Ref<ARVRInterfaceZVNative> object;
	object.create_new();
	xr_set(object.ptr(), V1_1);
	xr_set(object.ptr(), V1_2);
	EXPECT_EQ(log(), (Lines{ "construct 1.1", "destruct 1.1", "construct 1.2" }));
	EXPECT_EQ(server->get_interface_count(), 0); // binding does not register
	// Releases the last reference; the destructor then hands the data back to the record bound at
	// that time, 1.2.
	object = Ref<ARVRInterfaceZVNative>();
	EXPECT_EQ(log().back(), "destruct 1.2");

	// Only an interface object of this kind is written into.
	ReportCapture reports;
	Ref<Reference> other;
	other.create_new();
	xr_set(other.ptr(), V1_1);
	EXPECT_TRUE(reports.has_condition("Parameter \"interface\" is null."));
	EXPECT_EQ(log().back(), "destruct 1.2");
}

// An object with no record must answer each call with a neutral value and one report instead of
// following a null pointer.
TEST_F(ARVRInterfaceZVNativeTest, UnboundOperationsReportAndAnswerNeutrally) {
	Ref<ARVRInterfaceZVNative> object;
	object.create_new();
	ReportCapture reports;
	EXPECT_EQ(object->get_name(), StringName());
	EXPECT_EQ(object->get_capabilities(), 0);
	EXPECT_FALSE(object->initialize());
	EXPECT_EQ(object->get_render_targetsize(), Size2());
	// The answer is the identity, not the camera transform passed in.
	EXPECT_EQ(object->get_transform_for_eye(ARVRInterface::EYE_LEFT, Transform(Basis(), Vector3(1, 1, 1))), Transform());
	object->process();
	// Six calls, one report each, in call order: get_name is 0, get_render_targetsize is 3 and
	// process is 5. This is a fatal check because the lines below index into the list.
	ASSERT_EQ(reports.reports.size(), 6u);
	EXPECT_EQ(reports.reports[0].condition, "Condition \"interface == nullptr\" is true. Returned: StringName()");
	EXPECT_EQ(reports.reports[0].function, "get_name");
	EXPECT_EQ(reports.reports[3].condition, "Condition \"interface == nullptr\" is true. Returned: Size2()");
	// process returns nothing, so its report has no "Returned" part.
	EXPECT_EQ(reports.reports[5].condition, "Condition \"interface == nullptr\" is true.");
}

TEST_F(ARVRInterfaceZVNativeTest, InitializeBecomesPrimaryOnlyWhenNoneIs) {
	xr_register(V1_1);
	xr_register(V1_2);
	Ref<ARVRInterfaceZVNative> first = interface(0), second = interface(1);
	EXPECT_TRUE(first->initialize());
	EXPECT_EQ(server->get_primary_interface(), Ref<ARVRInterface>(first.ptr()));
	// Initializing succeeds for the second interface too, without taking the primary place from
	// the first.
	EXPECT_TRUE(second->initialize());
	EXPECT_EQ(server->get_primary_interface(), Ref<ARVRInterface>(first.ptr()));
	// An interface that is not primary must leave the primary one alone when it shuts down; only
	// the first one's own shutdown clears it.
	second->uninitialize();
	EXPECT_EQ(server->get_primary_interface(), Ref<ARVRInterface>(first.ptr()));
	first->uninitialize();
	EXPECT_TRUE(server->get_primary_interface().is_null());
}

TEST_F(ARVRInterfaceZVNativeTest, ControllersGetHandIdsAndJoypads) {
	Array connected_signals;
	const zarvo_int first = xr_add_controller("left wand", 1);
	const zarvo_int second = xr_add_controller("left wand", 1);
	const zarvo_int no_hand = xr_add_controller("tracker", 0);
	EXPECT_EQ(first, 1);
	// Ids 1 and 2 belong to the hands. With 1 taken, a second controller for that hand gets the
	// first id above them, 3, and the one without a hand gets 4.
	EXPECT_EQ(second, 3);
	EXPECT_EQ(no_hand, 4);
	Ref<ARVRPositionalTracker> tracker = server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, 1);
	ASSERT_TRUE(tracker.is_valid());
	EXPECT_EQ(tracker->get_name(), StringName("left wand"));
	// Joypad numbers count from 0 on their own: trackers 1, 3 and 4 hold joypads 0, 1 and 2.
	EXPECT_EQ(tracker->get_joy_id(), 0);
	EXPECT_EQ(server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, 3)->get_joy_id(), 1);
	EXPECT_EQ(input->get_connected_joypads().size(), 3);
	EXPECT_EQ(input->get_joy_name(0), "left wand");

	// Added at world scale 1 with position 0; a pose set later is stored raw.
	server->set_world_scale(2.0f);
	const Transform pose(Basis(Vector3(0, 1, 0), 0.5f), Vector3(4, 0, 0));
	// The cast relies on the native transform having the same memory layout as Transform.
	zvn_rows::zarvo_arvr_set_controller_transform(1, reinterpret_cast<const zarvo_transform *>(&pose), 1, 1);
	// At world scale 2 a converted position would read 8 or 2; the unchanged 4 shows that no
	// scaling was applied.
	EXPECT_EQ(tracker->get_rw_position(), Vector3(4, 0, 0));
	EXPECT_TRUE(tracker->get_tracks_orientation());

	zvn_rows::zarvo_arvr_remove_controller(1);
	EXPECT_TRUE(server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, 1).is_null());
	EXPECT_EQ(input->get_connected_joypads().size(), 2);
	// The test still holds the removed tracker. Its joypad number is reset, so it cannot refer to
	// a pad later given to another controller.
	EXPECT_EQ(tracker->get_joy_id(), -1);
	// A free hand id is taken again.
	EXPECT_EQ(xr_add_controller("left again", 1), 1);
}

TEST_F(ARVRInterfaceZVNativeTest, FullJoypadTableLeavesTheControllerWithout) {
	// Takes all 16 joypad slots, so the controller added next finds none free.
	for (int i = 0; i < 16; i++) {
		input->joy_connection_changed(i, true, "pad", "");
	}
	const zarvo_int id = xr_add_controller("late", 2);
	Ref<ARVRPositionalTracker> tracker = server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, id);
	ASSERT_TRUE(tracker.is_valid());
	// -1 means no joypad. The tracker is created all the same, and later calls must not pass -1 to
	// the input as a pad number.
	EXPECT_EQ(tracker->get_joy_id(), -1);
	zvn_rows::zarvo_arvr_set_controller_button(id, 0, 1); // goes nowhere
	zvn_rows::zarvo_arvr_remove_controller(id);
	EXPECT_EQ(input->get_connected_joypads().size(), 16); // no disconnection announced
}

TEST_F(ARVRInterfaceZVNativeTest, ButtonsAndAxesReachInputOnce) {
	const zarvo_int id = xr_add_controller("wand", 2);
	ASSERT_EQ(id, 2);
	zvn_rows::zarvo_arvr_set_controller_button(id, 3, 1);
	zvn_rows::zarvo_arvr_set_controller_button(id, 3, 1); // the same state: no second event
	// The first controller added holds joypad 0, whatever its tracker id, here 2.
	EXPECT_TRUE(input->is_joy_button_pressed(0, 3));
	zvn_rows::zarvo_arvr_set_controller_axis(id, 1, 0.5f, 1);
	EXPECT_FLOAT_EQ(input->get_joy_axis(0, 1), 0.5f);

	ReportCapture reports;
	// One button number above the valid range and one below it; each adds a report.
	zvn_rows::zarvo_arvr_set_controller_button(id, 35, 1);
	zvn_rows::zarvo_arvr_set_controller_button(id, -1, 1);
	EXPECT_EQ(reports.count(), 2u);
	zvn_rows::zarvo_arvr_set_controller_button(99, 0, 1); // no such controller: nothing
	EXPECT_EQ(reports.count(), 2u);
	// An unknown controller is treated as idle, with neither a report nor an error value.
	EXPECT_EQ(zvn_rows::zarvo_arvr_get_controller_rumble(99), 0.0f);
}

TEST_F(ARVRInterfaceZVNativeTest, EyeRectanglesAndServerlessRows) {
	const Rect2 screen(0, 0, 100, 50);
	// The 100 wide screen splits into halves of 50 at full height, the left eye at x 0 and the
	// right at x 50; mono keeps the whole rectangle.
	EXPECT_EQ(arvr_zvnative_eye_rect(ARVRInterface::EYE_RIGHT, screen), Rect2(50, 0, 50, 50));
	EXPECT_EQ(arvr_zvnative_eye_rect(ARVRInterface::EYE_LEFT, screen), Rect2(0, 0, 50, 50));
	EXPECT_EQ(arvr_zvnative_eye_rect(ARVRInterface::EYE_MONO, screen), screen);
	// A default RID names no render target, so both lookups answer 0.
	const RID target;
	EXPECT_EQ(zvn_rows::zarvo_arvr_get_texid(reinterpret_cast<const zarvo_rid *>(&target)), 0u);
	EXPECT_EQ(zvn_rows::zarvo_arvr_get_depthid(reinterpret_cast<const zarvo_rid *>(&target)), 0u);

	free_object(server);
	// Keeps TearDown from using or freeing the server again.
	server = nullptr;
	ReportCapture reports;
	// Without a server the answers are neutral: scale 1 and an identity frame leave a pose
	// unchanged when applied.
	EXPECT_EQ(zvn_rows::zarvo_arvr_get_worldscale(), 1.0f);
	zarvo_transform frame = zvn_rows::zarvo_arvr_get_reference_frame();
	EXPECT_EQ(zvn_rows::as<Transform>(&frame), Transform());
	// 0 means that no controller was added; real ids start at 1.
	EXPECT_EQ(xr_add_controller("x", 1), 0);
	// Registering with no server is refused.
	xr_register(V1_1);
	// Four calls ran without a server but three reports are expected, so at least one of them
	// answers without reporting.
	EXPECT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.reports[0].condition, "Parameter \"arvr_server\" is null.");
	EXPECT_EQ(reports.reports[2].condition, "Parameter \"arvr_server\" is null.");
	// Registration was refused before the record's construct function could run.
	EXPECT_TRUE(log().empty());
}

} // namespace
