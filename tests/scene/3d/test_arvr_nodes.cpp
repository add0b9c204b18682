// The XR nodes: controllers that follow a tracker and signal its buttons, anchors with
// their size and plane, the origin that writes the world origin and passes notifications
// on, the tracked camera, and the configuration warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "main/input_default.h"
#include "scene/3d/arvr_nodes.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/mesh.h"
#include "scene/resources/world.h"
#include "servers/arvr_server.h"
#include "tests/test_utils.h"

namespace {

class NotedInterface : public ARVRInterface {
	ZARVO_CLASS(NotedInterface, ARVRInterface);

public:
	// Cleared by a test to get an interface that is registered with the server but not running;
	// such a one must receive no notifications.
	bool initialized = true;
	std::vector<int> notes;
	Transform head = Transform(Basis(), Vector3(0, 1.6f, 0));

	int get_capabilities() const override { return ARVR_MONO; }
	bool is_initialized() const override { return initialized; }
	bool initialize() override { return true; }
	void uninitialize() override {}
	Size2 get_render_targetsize() override { return Size2(); }
	bool is_stereo() override { return false; }
	Transform get_transform_for_eye(Eyes, const Transform &p_cam) override { return p_cam * head; }
	CameraMatrix get_projection_for_eye(Eyes, real_t, real_t, real_t) override { return CameraMatrix(); }
	void commit_for_eye(Eyes, RID, const Rect2 &) override {}
	void process() override {}
	void interface_notification(int p_what) override { notes.push_back(p_what); }
};

// Answers a 90-degree perspective for every eye, so the camera's own 70 degrees show
// whether a query asked the interface.
class WideInterface : public NotedInterface {
	ZARVO_CLASS(WideInterface, NotedInterface);

public:
	// Passes aspect, near and far through unchanged, so the field of view is the only thing that
	// can differ from the camera's own projection.
	CameraMatrix get_projection_for_eye(Eyes, real_t p_aspect, real_t p_near, real_t p_far) override {
		CameraMatrix cm;
		cm.set_perspective(90, p_aspect, p_near, p_far);
		return cm;
	}
};

// Collects signals from several nodes as strings in one vector, so a single comparison checks
// which signals came, how often and in what order across the nodes.
class XRNodeSignals : public Object {
	ZARVO_CLASS(XRNodeSignals, Object);

public:
	std::vector<std::string> events;
	void on_pressed(int p_button) { events.push_back("pressed " + std::to_string(p_button)); }
	void on_release(int p_button) { events.push_back("release " + std::to_string(p_button)); }
	void on_mesh(Object *p_mesh) { events.push_back(p_mesh ? "mesh" : "mesh null"); }

protected:
	// The tests connect signals to these receivers by name, so a handler has to be bound here
	// under the same string that connect() is given.
	static void register_methods() {
		ClassDB::bind_method("on_pressed", &XRNodeSignals::on_pressed);
		ClassDB::bind_method("on_release", &XRNodeSignals::on_release);
		ClassDB::bind_method("on_mesh", &XRNodeSignals::on_mesh);
	}
};

class XRNodeClasses : public ::testing::Environment {
public:
	// Runs once before the first test. NotedInterface is registered after ARVRInterface and before
	// WideInterface, following the inheritance; ARVROrigin must be here because a test creates it
	// by name.
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<SceneTree>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<World>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<SpatialVelocityTracker>();
		ClassDB::register_class<Camera>();
		ClassDB::register_class<ARVRServer>();
		ClassDB::register_virtual_class<ARVRInterface>();
		ClassDB::register_class<ARVRPositionalTracker>();
		ClassDB::register_class<ARVRCamera>();
		ClassDB::register_class<ARVROrigin>();
		ClassDB::register_class<ARVRController>();
		ClassDB::register_class<ARVRAnchor>();
		ClassDB::register_class<InputDefault>();
		ClassDB::register_virtual_class<Mesh>();
		ClassDB::register_class<ArrayMesh>();
		ClassDB::register_class<NotedInterface>();
		ClassDB::register_class<WideInterface>();
		ClassDB::register_class<XRNodeSignals>();
	}
};

// Initialising this constant registers the environment before main starts the tests. GoogleTest
// takes ownership of the object and deletes it, so nothing here may free it.
const ::testing::Environment *const xr_node_classes = ::testing::AddGlobalTestEnvironment(new XRNodeClasses);

// Builds the servers and the scene tree afresh for each test. The test at the end that needs no
// ARVR server avoids this fixture and relies on its teardown having freed the server.
class ARVRNodesTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	ARVRServer *server = nullptr;
	InputDefault *input = nullptr;
	SceneTree *tree = nullptr;
	Ref<World> world;
	XRNodeSignals *signals = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		server = new_object<ARVRServer>();
		input = new_object<InputDefault>();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		// The tree has to be initialised before its root viewport is asked for and given the
		// world.
		tree->init();
		world.create_new();
		tree->get_root()->set_world(world);
		signals = new_object<XRNodeSignals>();
	}
	// The tree is finished and freed first, while the servers its nodes may still use are alive;
	// the settings, made first, go last. Nodes that a test keeps outside the tree are that test's
	// own to free.
	void TearDown() override {
		tree->finish();
		free_object(tree);
		world.unref();
		free_object(signals);
		free_object(input);
		free_object(server);
		free_object(settings);
		ClassDB::cleanup_defaults();
	}
	// Registers a tracker named "Wand" with the server and returns it, so tests can read its id
	// back. A joystick id of -1 stands for a tracker without a joypad, which is enough for the
	// mesh and anchor tests.
	Ref<ARVRPositionalTracker> tracker(int p_type, int p_joy = -1) {
		Ref<ARVRPositionalTracker> t;
		t.create_new();
		t->set_type(p_type);
		t->set_name("Wand");
		t->set_joy_id(p_joy);
		server->add_tracker(t);
		return t;
	}
	// Sends the per-frame notification straight to the node. Most nodes here are never put in the
	// tree, and the tests decide exactly how many frames have passed.
	static void frame(Node *p_node) { p_node->notification(Node::NOTIFICATION_INTERNAL_PROCESS); }
};

} // namespace

TEST_F(ARVRNodesTest, AControllerWithoutItsTrackerIsInactiveAndAnswersEmpty) {
	ARVRController *controller = new_object<ARVRController>();
	EXPECT_EQ(controller->get_controller_id(), 1);
	// The active flag starts out true and is only corrected by a frame, so a controller without a
	// tracker still calls itself active until the first one.
	EXPECT_TRUE(controller->get_is_active());
	EXPECT_TRUE(controller->get_mesh().is_null());
	frame(controller);
	EXPECT_FALSE(controller->get_is_active());
	EXPECT_EQ(std::string(controller->get_controller_name().utf8().get_data()), "Not connected");
	EXPECT_EQ(controller->get_joystick_id(), -1);
	EXPECT_EQ(controller->is_button_pressed(0), 0);
	EXPECT_EQ(controller->get_joystick_axis(0), 0.0f);
	EXPECT_EQ(controller->get_hand(), 0);
	EXPECT_EQ(controller->get_rumble(), 0.0f);

	// Id 0 is refused by the server at every frame.
	controller->set_controller_id(0);
	// Opened after the id is set, so the count of two stands for the two frames below, one report
	// each.
	ReportCapture reports;
	frame(controller);
	frame(controller);
	EXPECT_EQ(reports.count(), 2u);
	EXPECT_EQ(reports.last().condition, "Condition \"p_tracker_id == 0\" is true. Returned: Ref<ARVRPositionalTracker>()");
	EXPECT_FALSE(controller->get_is_active());
	free_object(controller);
}

TEST_F(ARVRNodesTest, ButtonsAreSignalledInOrderAndALostTrackerReleasesNothing) {
	Ref<ARVRPositionalTracker> wand = tracker(ARVRServer::TRACKER_CONTROLLER, 3);
	wand->set_rw_position(Vector3(0.5f, 1, 0));
	ARVRController *controller = new_object<ARVRController>();
	controller->set_controller_id(wand->get_tracker_id());
	controller->connect("button_pressed", signals, "on_pressed");
	controller->connect("button_release", signals, "on_release");
	input->joy_connection_changed(3, true, "Wand");
	// Buttons 0 and 5 give the mask 1 + 32 = 33. Button 16 lies beyond the polled range: had it
	// been read, the mask would be 65569 and a third press would be signalled.
	for (int button : { 0, 5, 16 }) {
		input->joy_button_input(3, button, true);
	}
	frame(controller);
	EXPECT_TRUE(controller->get_is_active());
	EXPECT_EQ(controller->get_transform().origin, Vector3(0.5f, 1, 0));
	EXPECT_EQ(controller->get_button_states(), 33);
	EXPECT_EQ(controller->is_button_pressed(5), 1);
	// Only the changed button is signalled: the mask goes from 33 to 32 and "release 0" is sent,
	// while button 5 stays held in silence.
	input->joy_button_input(3, 0, false);
	{
		// A tracker without a mesh is a quiet frame.
		ReportCapture reports;
		frame(controller);
		EXPECT_EQ(reports.count(), 0u);
	}
	EXPECT_EQ(controller->get_button_states(), 32);

	// Losing the tracker clears the mask and the active flag without a release signal for button
	// 5, and leaves the node where it last was.
	server->remove_tracker(wand);
	frame(controller);
	EXPECT_EQ(controller->get_button_states(), 0);
	EXPECT_FALSE(controller->get_is_active());
	EXPECT_EQ(controller->get_transform().origin, Vector3(0.5f, 1, 0));
	// Button 5 was held down in the input all along. The mask was cleared to 0, so the returning
	// tracker makes it look newly pressed, which explains the second "pressed 5" with no release
	// before it.
	server->add_tracker(wand);
	frame(controller);
	EXPECT_EQ(signals->events, (std::vector<std::string>{ "pressed 0", "pressed 5", "release 0", "pressed 5" }));

	// A negative rumble does not reach the tracker, which stays at 0. The next call goes through
	// the property name instead of the setter and must arrive at the same tracker.
	controller->set_rumble(-1.0f);
	EXPECT_EQ(wand->get_rumble(), 0.0f);
	controller->set("rumble", 0.5);
	EXPECT_EQ(wand->get_rumble(), 0.5f);
	free_object(controller);
}

TEST_F(ARVRNodesTest, AControllerAndAnAnchorSignalEachMeshChangeOnce) {
	Ref<ARVRPositionalTracker> wand = tracker(ARVRServer::TRACKER_CONTROLLER);
	Ref<ARVRPositionalTracker> plane = tracker(ARVRServer::TRACKER_ANCHOR);
	ARVRController *controller = new_object<ARVRController>();
	controller->set_controller_id(wand->get_tracker_id());
	ARVRAnchor *anchor = new_object<ARVRAnchor>();
	controller->connect("mesh_updated", signals, "on_mesh");
	anchor->connect("mesh_updated", signals, "on_mesh");
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	wand->set_mesh(mesh);
	plane->set_mesh(mesh);
	// Two rounds with the same mesh: the second must stay silent, because the nodes signal a
	// change and not the mere presence of a mesh.
	for (int i = 0; i < 2; i++) {
		frame(controller);
		frame(anchor);
	}
	EXPECT_EQ(controller->get_mesh(), mesh);
	wand->set_mesh(Ref<Resource>());
	frame(controller);
	frame(controller);
	EXPECT_TRUE(controller->get_mesh().is_null());
	// Six frames yield three events: one for the controller, one for the anchor, and one null when
	// the controller's mesh is taken away.
	EXPECT_EQ(signals->events, (std::vector<std::string>{ "mesh", "mesh", "mesh null" }));
	free_object(controller);
	free_object(anchor);
}

TEST_F(ARVRNodesTest, AnAnchorTakesItsSizeFromTheTrackerScale) {
	Ref<ARVRPositionalTracker> plane = tracker(ARVRServer::TRACKER_ANCHOR);
	// A new anchor has id 1 by default and the test never sets it, so the tracker must have got
	// that id for the rest to mean anything.
	ASSERT_EQ(plane->get_tracker_id(), 1);
	server->set_world_scale(1.5f);
	// The basis carries the extent of the plane: (2, 1, 3) times the world scale 1.5 gives the
	// size (3, 1.5, 4.5). The position is scaled too, from (0, 2, 0) to (0, 3, 0).
	plane->set_orientation(Basis().scaled(Vector3(2, 1, 3)));
	plane->set_rw_position(Vector3(0, 2, 0));
	ARVRAnchor *anchor = new_object<ARVRAnchor>();
	EXPECT_EQ(anchor->get_anchor_id(), 1);
	EXPECT_TRUE(anchor->get_is_active());
	EXPECT_EQ(anchor->get_size(), Vector3());
	EXPECT_TRUE(anchor->get_mesh().is_null());
	frame(anchor);
	EXPECT_TRUE(anchor->get_is_active());
	EXPECT_TRUE(anchor->get_size().is_equal_approx(Vector3(3, 1.5f, 4.5f)));
	// The scale moves into the size and must not stay in the node, or children of the anchor would
	// be stretched by it.
	EXPECT_EQ(anchor->get_transform().basis, Basis());
	EXPECT_EQ(anchor->get_transform().origin, Vector3(0, 3, 0));

	server->set_world_scale(1.0f);
	// The plane follows the node's transform: its normal is the local up axis, and its distance is
	// normal times origin, 1 * 2 = 2.
	anchor->set_transform(Transform(Basis(), Vector3(0, 2, 0)));
	EXPECT_EQ(anchor->get_plane(), Plane(Vector3(0, 1, 0), 2));
	EXPECT_EQ(std::string(anchor->get_anchor_name().utf8().get_data()), "Wand");
	// A lost anchor turns inactive but keeps its last size, just as the controller keeps its last
	// position.
	server->remove_tracker(plane);
	frame(anchor);
	EXPECT_FALSE(anchor->get_is_active());
	EXPECT_TRUE(anchor->get_size().is_equal_approx(Vector3(3, 1.5f, 4.5f)));
	free_object(anchor);
}

TEST_F(ARVRNodesTest, TheOriginWritesTheWorldOriginAndPassesEveryNotificationOn) {
	Ref<NotedInterface> on;
	on.create_new();
	Ref<NotedInterface> off;
	off.create_new();
	off->initialized = false;
	server->add_interface(on);
	server->add_interface(off);
	server->set_primary_interface(on);

	// Made as scripts make it, so it gets the post-initialize notification.
	ARVROrigin *origin = Object::cast_to<ARVROrigin>(ClassDB::instance("ARVROrigin"));
	ASSERT_NE(origin, nullptr);
	origin->set_transform(Transform(Basis(), Vector3(5, 0, 0)));
	ARVRCamera *a = new_object<ARVRCamera>();
	ARVRCamera *b = new_object<ARVRCamera>();
	// Both cameras hang under the origin before it enters the tree. The later one, b, ends up
	// tracked, so b alone is moved by the head pose and a stays at zero.
	origin->add_child(a);
	origin->add_child(b);
	tree->get_root()->add_child(origin);
	EXPECT_EQ(origin->get_tracked_camera(), b);
	frame(origin);
	EXPECT_EQ(server->get_world_origin().origin, Vector3(5, 0, 0));
	EXPECT_EQ(b->get_transform().origin, Vector3(0, 1.6f, 0));
	EXPECT_EQ(a->get_transform().origin, Vector3());
	// Creation (0), entering the tree (10 and the ready steps), the frame (25).
	ASSERT_FALSE(on->notes.empty());
	EXPECT_EQ(on->notes.front(), 0);
	EXPECT_EQ(on->notes.back(), Node::NOTIFICATION_INTERNAL_PROCESS);
	EXPECT_TRUE(off->notes.empty());

	// Removing the tracked camera leaves none tracked; the remaining one is not promoted in its
	// place.
	origin->remove_child(b);
	EXPECT_EQ(origin->get_tracked_camera(), nullptr);
	origin->remove_child(a);
	EXPECT_EQ(origin->get_tracked_camera(), nullptr);
	free_object(a);
	free_object(b);

	// A scale of zero is raised to the lower limit of 0.01 and not refused.
	origin->set_world_scale(0.0f);
	EXPECT_EQ(origin->get_world_scale(), 0.01f);
	free_object(origin);
}

TEST_F(ARVRNodesTest, ConfigurationWarningsKeepTheSeparatorRule) {
	ARVRCamera *loose = new_object<ARVRCamera>();
	// Without a parent, outside the tree, the camera has nothing to complain about; the warning
	// appears once it sits in the tree under a node that is not an origin.
	EXPECT_TRUE(loose->get_configuration_warning().empty());
	Spatial *plain = new_object<Spatial>();
	plain->add_child(loose);
	ARVRController *controller = new_object<ARVRController>();
	controller->set_controller_id(0);
	plain->add_child(controller);
	ARVROrigin *origin = new_object<ARVROrigin>();
	tree->get_root()->add_child(plain);
	tree->get_root()->add_child(origin);

	EXPECT_FALSE(loose->get_configuration_warning().empty());
	EXPECT_FALSE(origin->get_configuration_warning().empty());
	const String two = controller->get_configuration_warning();
	// The controller has two complaints, the wrong parent and the id 0. They are joined by one
	// blank line, so splitting there must give exactly two parts.
	EXPECT_EQ(two.split("\n\n").size(), 2) << two.utf8().get_data();
	// A hidden camera does not warn, even though its parent is still wrong.
	loose->set_visible(false);
	EXPECT_TRUE(loose->get_configuration_warning().empty());

	ARVRCamera *placed = new_object<ARVRCamera>();
	// One child camera settles both sides: the camera has its origin and the origin has its
	// camera.
	origin->add_child(placed);
	EXPECT_TRUE(placed->get_configuration_warning().empty());
	EXPECT_TRUE(origin->get_configuration_warning().empty());
	tree->get_root()->remove_child(plain);
	tree->get_root()->remove_child(origin);
	free_object(plain);
	free_object(origin);
}

TEST(ARVRNodesWithoutServerTest, TheJoystickIsNoneSoJoypadZeroIsNotRead) {
	// Proves that no earlier test left a server behind; with one alive the null paths below would
	// not be reached.
	ASSERT_EQ(ARVRServer::get_singleton(), nullptr);
	ARVRController *controller = new_object<ARVRController>();
	ReportCapture reports;
	EXPECT_EQ(controller->get_joystick_id(), -1);
	EXPECT_EQ(controller->is_button_pressed(0), 0);
	EXPECT_EQ(controller->get_joystick_axis(0), 0.0f);
	// Each of the three queries reports the absent server once. The joystick id must be -1 and not
	// 0, since 0 would be a real joypad.
	EXPECT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.last().condition, "Parameter \"arvr_server\" is null.");
	free_object(controller);
}

TEST_F(ARVRNodesTest, CameraQueriesComeFromThePrimaryInterface) {
	// A square viewport makes the aspect 1, so 90 degrees holds both across and down and the half
	// extents equal the depth.
	tree->get_root()->set_size(Size2(100, 100));
	ARVRCamera *xr = new_object<ARVRCamera>();
	Camera *plain = new_object<Camera>();
	tree->get_root()->add_child(xr);
	tree->get_root()->add_child(plain);
	const Vector3 corner_point(-1, 1, -1); // on the 90-degree frustum's top-left edge
	// No primary interface: the camera's own answer.
	EXPECT_EQ(xr->unproject_position(corner_point), plain->unproject_position(corner_point));
	EXPECT_EQ(xr->project_local_ray_normal(Vector2(0, 0)), plain->project_local_ray_normal(Vector2(0, 0)));

	Ref<WideInterface> wide;
	wide.create_new();
	server->add_interface(wide);
	server->set_primary_interface(wide);
	// At depth 1 the half extent is tan(45 degrees) = 1, so the point (-1, 1, -1) falls exactly on
	// pixel (0, 0). The camera's own 70 degrees would put it outside the viewport.
	const Vector2 at = xr->unproject_position(corner_point);
	EXPECT_NEAR(at.x, 0, 1e-4);
	EXPECT_NEAR(at.y, 0, 1e-4);
	// The ray through that pixel is (-1, 1, -1) normalised, so its x is -1 / sqrt(3), about
	// -0.577.
	const Vector3 ray = xr->project_local_ray_normal(Vector2(0, 0));
	EXPECT_NEAR(ray.x, -1 / std::sqrt(3.0f), 1e-5);
	const Vector3 back = xr->project_position(Vector2(0, 0), 1);
	// The half extents are the interface's at the near plane, whatever the depth.
	EXPECT_NEAR(back.x, -0.05f, 1e-5);
	EXPECT_NEAR(back.y, 0.05f, 1e-5);
	EXPECT_NEAR(back.z, -1, 1e-5);
	EXPECT_EQ(xr->get_frustum().size(), 6);
	tree->get_root()->remove_child(xr);
	tree->get_root()->remove_child(plain);
	free_object(xr);
	free_object(plain);
}
