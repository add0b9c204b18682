// The XR server's registry, world scale and centring, the interface base's primary and
// initialized flags, and the tracker's ids, hand, rumble and world-scaled pose.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "servers/arvr_server.h"
#include "tests/test_utils.h"

namespace {

// Copies the engine string into a std::string, so expectations compare characters and print
// readably when they fail.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// An interface whose head pose is whatever the test puts there.
class PoseInterface : public ARVRInterface {
	ZARVO_CLASS(PoseInterface, ARVRInterface);

public:
	String name = "Pose";
	bool initialized = false;
	int initialize_calls = 0;
	int uninitialize_calls = 0;
	Transform pose;

	// Built from the field at each call, so a test can rename one instance without needing another
	// class.
	StringName get_name() const override { return StringName(name); }
	int get_capabilities() const override { return ARVR_MONO; }
	bool is_initialized() const override { return initialized; }
	bool initialize() override {
		// Counted even when already initialized, which is how TheInterfaceBaseFlags sees whether
		// the base calls this twice.
		initialize_calls++;
		initialized = true;
		return true;
	}
	void uninitialize() override {
		uninitialize_calls++;
		initialized = false;
	}
	Size2 get_render_targetsize() override { return Size2(); }
	bool is_stereo() override { return false; }
	// Ignores the eye and applies the pose after the camera. With an identity camera the result is
	// the pose itself, the value the centring tests expect back as the head's transform.
	Transform get_transform_for_eye(Eyes, const Transform &p_cam) override { return p_cam * pose; }
	CameraMatrix get_projection_for_eye(Eyes, real_t, real_t, real_t) override { return CameraMatrix(); }
	void commit_for_eye(Eyes, RID, const Rect2 &) override {}
	void process() override {}
	void interface_notification(int) override {}
};

// An interface that supplies only what it must: the base's defaults show.
class BareInterface : public ARVRInterface {
	// Leaves get_name out, so the server's listing shows the base's "Unknown". Since
	// is_initialized stays false, no test can make this one primary.
	ZARVO_CLASS(BareInterface, ARVRInterface);

public:
	int get_capabilities() const override { return ARVR_NONE; }
	bool is_initialized() const override { return false; }
	bool initialize() override { return false; }
	void uninitialize() override {}
	Size2 get_render_targetsize() override { return Size2(); }
	bool is_stereo() override { return false; }
	Transform get_transform_for_eye(Eyes, const Transform &p_cam) override { return p_cam; }
	CameraMatrix get_projection_for_eye(Eyes, real_t, real_t, real_t) override { return CameraMatrix(); }
	void commit_for_eye(Eyes, RID, const Rect2 &) override {}
	void process() override {}
	void interface_notification(int) override {}
};

// Turns each received signal into one line of text, so a whole sequence is checked with a single
// vector comparison. Added and removed signals share a handler and give the same text: only the
// position in the sequence tells them apart.
class XRSignalLog : public Object {
	ZARVO_CLASS(XRSignalLog, Object);

public:
	std::vector<std::string> events;
	void on_interface(const String &p_name) { events.push_back("interface " + text(p_name)); }
	void on_tracker(const String &p_name, int p_type, int p_id) {
		events.push_back("tracker " + text(p_name) + " " + std::to_string(p_type) + " " + std::to_string(p_id));
	}

protected:
	// The tests connect signals to these handlers by name, so both must be bound before a connect
	// can reach them.
	static void register_methods() {
		ClassDB::bind_method("on_interface", &XRSignalLog::on_interface);
		ClassDB::bind_method("on_tracker", &XRSignalLog::on_tracker);
	}
};

// Googletest runs this SetUp once before the first test, so the classes are known to ClassDB by
// the time a fixture creates a server or connects a signal.
class XRClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ARVRServer>();
		// Registered as virtual because it has pure virtual methods; TheInterfaceBaseFlags relies
		// on this when it expects can_instance to be false.
		ClassDB::register_virtual_class<ARVRInterface>();
		ClassDB::register_class<ARVRPositionalTracker>();
		ClassDB::register_class<PoseInterface>();
		ClassDB::register_class<BareInterface>();
		ClassDB::register_class<XRSignalLog>();
	}
};

// Initializing this constant registers the environment before the tests run. Googletest takes
// ownership of the object, so nothing here deletes it.
const ::testing::Environment *const xr_classes = ::testing::AddGlobalTestEnvironment(new XRClasses);

// Collects printed lines for as long as it lives. The handler list holds the address of entry, and
// entry points back to this object, so a capture must stay where it was built and not be copied.
struct LineCapture {
	PrintHandlerEntry entry;
	std::vector<std::string> lines;
	static void handler(void *p_self, const String &p_string, bool) {
		static_cast<LineCapture *>(p_self)->lines.push_back(text(p_string));
	}
	LineCapture() {
		entry.printfunc = handler;
		entry.userdata = this;
		// Comes last, once the function and user data are filled in, as a line may arrive from
		// here on.
		add_print_handler(&entry);
	}
	// Runs before the members are destroyed, so the handler is unregistered while entry and lines
	// still exist.
	~LineCapture() { remove_print_handler(&entry); }
};

// Gives each test a fresh server that holds the singleton, and checks on both sides that none is
// left over. Trackers and interfaces reach the server through that singleton, so a leftover would
// carry ids and a primary interface into the next test.
class ARVRServerTest : public ::testing::Test {
protected:
	ARVRServer *server = nullptr;
	bool was_verbose = false;

	void SetUp() override {
		ASSERT_EQ(ARVRServer::get_singleton(), nullptr);
		server = new_object<ARVRServer>();
		// The verbose flag belongs to the OS object, which outlives the test, so it is remembered
		// here and put back in TearDown.
		was_verbose = OS::get_singleton()->is_stdout_verbose();
	}
	void TearDown() override {
		OS::get_singleton()->set_stdout_verbose(was_verbose);
		free_object(server);
		EXPECT_EQ(ARVRServer::get_singleton(), nullptr);
	}
	// Returns the interface unlisted; the name is set first, since the server reads it for
	// signals, listings and lookups.
	Ref<PoseInterface> pose_interface(const String &p_name) {
		Ref<PoseInterface> iface;
		iface.create_new();
		iface->name = p_name;
		return iface;
	}
	Ref<ARVRPositionalTracker> tracker(int p_type, bool p_add = true) {
		Ref<ARVRPositionalTracker> t;
		t.create_new();
		// Setting the type is what picks an id, so it comes before listing. add_tracker then keeps
		// that id or replaces it if another tracker holds it.
		t->set_type(p_type);
		if (p_add) {
			server->add_tracker(t);
		}
		return t;
	}
};

} // namespace

TEST_F(ARVRServerTest, WorldScaleIsHeldBetweenAHundredthAndAThousand) {
	const struct {
		float in;
		float out;
	} rows[] = { { 0.001f, 0.01f }, { 0.0f, 0.01f }, { -5.0f, 0.01f }, { 0.01f, 0.01f }, { 2.5f, 2.5f }, { 1000.0f, 1000.0f },
		{ 5000.0f, 1000.0f } };
	// Zero and negative input land on the lower bound, so the scale stays usable as a divisor. The
	// bounds themselves pass through unchanged, and 5000 comes back as 1000.
	for (const auto &row : rows) {
		server->set_world_scale(row.in);
		EXPECT_EQ(server->get_world_scale(), row.out) << row.in;
	}
	// NaN compares false with both bounds, so it passes the limits. It also differs from itself,
	// hence isnan in place of an equality check.
	server->set_world_scale(std::numeric_limits<float>::quiet_NaN());
	EXPECT_TRUE(std::isnan(server->get_world_scale()));
	// The script property obeys the same limits as the setter: 0.0 is stored as 0.01, which also
	// replaces the NaN.
	server->set("world_scale", 0.0);
	EXPECT_EQ(float(server->get("world_scale")), 0.01f);
}

TEST_F(ARVRServerTest, InterfacesAreListedOnceAndRemovingKeepsThePrimary) {
	XRSignalLog *log = new_object<XRSignalLog>();
	server->connect("interface_added", log, "on_interface");
	server->connect("interface_removed", log, "on_interface");
	Ref<PoseInterface> a = pose_interface("A");
	Ref<PoseInterface> b = pose_interface("B");
	server->add_interface(a);
	server->add_interface(b);
	{
		ReportCapture reports;
		// A second add is reported and changes nothing: the count stays at 2 and the log at the
		// end holds no extra event.
		server->add_interface(a);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().condition, "Interface was already added");
		server->add_interface(Ref<ARVRInterface>());
		EXPECT_EQ(reports.last().condition, "Condition \"p_interface.is_null()\" is true.");
	}
	EXPECT_EQ(server->get_interface_count(), 2);

	const Array list = server->get_interfaces();
	ASSERT_EQ(list.size(), 2);
	for (int i = 0; i < 2; i++) {
		Dictionary d = list[i];
		EXPECT_EQ(int(d["id"]), i);
		EXPECT_EQ(text(d["name"]), i == 0 ? "A" : "B");
		// The dictionary keeps insertion order and scripts can see it, so the key order is checked
		// as well as the values.
		EXPECT_EQ(text(d.keys()[0]), "id");
	}
	EXPECT_EQ(server->find_interface("B"), b);
	{
		ReportCapture reports;
		// Names match by case, so "b" doesn't find "B"; the miss is reported and gives an empty
		// reference.
		EXPECT_TRUE(server->find_interface("b").is_null());
		EXPECT_EQ(reports.last().condition, "Condition \"idx == -1\" is true. Returned: nullptr");
		// With two interfaces the valid indexes are 0 and 1. Both neighbours of that range are
		// reported, which with the failed lookup makes three.
		EXPECT_TRUE(server->get_interface(2).is_null());
		EXPECT_TRUE(server->get_interface(-1).is_null());
		EXPECT_EQ(reports.count(), 3u);
	}

	// Switched on before the capture starts, so the server's ARVR messages reach it.
	OS::get_singleton()->set_stdout_verbose(true);
	LineCapture lines;
	server->set_primary_interface(a);
	// Removal only takes A out of the list. It stays primary until cleared, and B moves down from
	// index 1 to 0.
	server->remove_interface(a);
	EXPECT_EQ(server->get_primary_interface(), a);
	EXPECT_EQ(server->get_interface(0), b);
	// Clears only when the argument is the current primary, so passing B leaves A in place and
	// prints nothing.
	server->clear_primary_interface_if(b);
	EXPECT_EQ(server->get_primary_interface(), a);
	server->clear_primary_interface_if(a);
	EXPECT_TRUE(server->get_primary_interface().is_null());
	{
		ReportCapture reports;
		server->set_primary_interface(Ref<ARVRInterface>());
		EXPECT_EQ(reports.last().condition, "Condition \"p_primary_interface.is_null()\" is true.");
		server->remove_interface(a);
		EXPECT_EQ(reports.last().condition, "Condition \"idx == -1\" is true.");
	}
	// Three lines for three effective calls; the clear with B and the two refused calls leave no
	// line.
	EXPECT_EQ(lines.lines, (std::vector<std::string>{ "ARVR: Primary interface set to: A", "ARVR: Removed interfaceA",
								   "ARVR: Clearing primary interface" }));
	// The last entry is A's removal. Changing the primary interface and the refused calls add no
	// event.
	EXPECT_EQ(log->events, (std::vector<std::string>{ "interface A", "interface B", "interface A" }));
	free_object(log);
}

TEST_F(ARVRServerTest, CenteringOnTheHeadsetInEachRotationMode) {
	Ref<PoseInterface> head = pose_interface("Head");
	// Without a primary interface nothing changes.
	server->center_on_hmd(ARVRServer::RESET_FULL_ROTATION, false);
	EXPECT_EQ(server->get_reference_frame(), Transform());
	EXPECT_EQ(server->get_hmd_transform(), Transform());

	server->set_primary_interface(head);
	// Turned 0.5 radians about the vertical axis and displaced on all three axes, so a missed sign
	// or axis shows up in the frames below.
	head->pose = Transform(Basis(Vector3(0, 1, 0), 0.5f), Vector3(0.5f, 1.7f, -0.2f));
	EXPECT_EQ(server->get_hmd_transform(), head->pose);

	// With rotation left alone, the frame is the negated head position. The true argument keeps
	// the height, so y stays 0; the next call passes false and y becomes -1.7.
	server->center_on_hmd(ARVRServer::DONT_RESET_ROTATION, true);
	EXPECT_EQ(server->get_reference_frame(), Transform(Basis(), Vector3(-0.5f, 0, 0.2f)));
	server->center_on_hmd(ARVRServer::DONT_RESET_ROTATION, false);
	EXPECT_EQ(server->get_reference_frame(), Transform(Basis(), Vector3(-0.5f, -1.7f, 0.2f)));

	// Full reset: the reference frame undoes the pose, whatever the previous frame was.
	for (int mode : { 0, 7 }) {
		// 7 takes the same path as 0, the full reset.
		server->center_on_hmd(ARVRServer::RotationMode(mode), false);
		// Frame times pose must give the identity, which holds only if the frame is the pose's
		// inverse. The comparison is approximate because the rotations round.
		const Transform centred = server->get_reference_frame() * head->pose;
		EXPECT_TRUE(centred.basis.is_equal_approx(Basis())) << mode;
		EXPECT_TRUE(centred.origin.is_equal_approx(Vector3())) << mode;
	}

	// Keeping tilt: a pitched and turned head gives a level frame that undoes the heading.
	head->pose = Transform(Basis(Vector3(0, 1, 0), 0.5f) * Basis(Vector3(1, 0, 0), 0.3f), Vector3());
	// Of the 0.5 turn and the 0.3 pitch only the turn is undone: the frame is a rotation of -0.5
	// about the vertical axis.
	server->center_on_hmd(ARVRServer::RESET_BUT_KEEP_TILT, false);
	EXPECT_TRUE(server->get_reference_frame().basis.is_equal_approx(Basis(Vector3(0, 1, 0), -0.5f)));

	// Looking straight down there is no heading: the identity heading is kept.
	head->pose = Transform(Basis(Vector3(1, 0, 0), float(Math_PI / 2)), Vector3(0, 1.5f, 0));
	// The cosine of a rounded half pi is tiny but not zero. Clearing both horizontal parts of the
	// third column removes that remainder, which could otherwise pass for a heading.
	head->pose.basis.elements[0][2] = 0;
	head->pose.basis.elements[2][2] = 0;
	// Keeping the height drops the 1.5, and x and z are already 0, so the frame is exactly the
	// identity.
	server->center_on_hmd(ARVRServer::RESET_BUT_KEEP_TILT, true);
	EXPECT_EQ(server->get_reference_frame(), Transform());
}

TEST_F(ARVRServerTest, TrackerIdsArePerTypeAndFreedIdsAreReused) {
	XRSignalLog *log = new_object<XRSignalLog>();
	server->connect("tracker_added", log, "on_tracker");
	server->connect("tracker_removed", log, "on_tracker");
	Ref<ARVRPositionalTracker> c3 = tracker(ARVRServer::TRACKER_CONTROLLER);
	Ref<ARVRPositionalTracker> c4 = tracker(ARVRServer::TRACKER_CONTROLLER);
	// Controllers without a hand start at 3, while anchors below start at 1: the lower controller
	// ids are kept for hands, as TrackerHandsClaimTheirReservedIds shows.
	EXPECT_EQ(c3->get_tracker_id(), 3);
	EXPECT_EQ(c4->get_tracker_id(), 4);
	// Asking for a free id doesn't reserve it; the id counts as taken once a tracker holding it is
	// listed.
	EXPECT_EQ(server->find_free_tracker_id(ARVRServer::TRACKER_CONTROLLER), 5);
	EXPECT_EQ(server->find_free_tracker_id(ARVRServer::TRACKER_ANCHOR), 1);
	server->remove_tracker(c3);
	EXPECT_EQ(server->find_free_tracker_id(ARVRServer::TRACKER_CONTROLLER), 3);
	// The test drops its reference at once, but the server's list keeps the tracker alive; it is
	// one of the three counted below.
	EXPECT_EQ(tracker(ARVRServer::TRACKER_CONTROLLER)->get_tracker_id(), 3);

	// The type is matched as a value: a mask finds nothing.
	EXPECT_EQ(server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, 4), c4);
	EXPECT_TRUE(server->find_by_type_and_id(ARVRServer::TRACKER_ANY, 4).is_null());
	EXPECT_TRUE(server->find_by_type_and_id(ARVRServer::TRACKER_ANCHOR, 4).is_null());
	{
		ReportCapture reports;
		EXPECT_TRUE(server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, 0).is_null());
		EXPECT_EQ(reports.last().condition, "Condition \"p_tracker_id == 0\" is true. Returned: Ref<ARVRPositionalTracker>()");
		// Asking whether id 0 is in use is answered without a report, unlike looking it up, so the
		// count stays at 1.
		EXPECT_FALSE(server->is_tracker_id_in_use(ARVRServer::TRACKER_CONTROLLER, 0));
		EXPECT_EQ(reports.count(), 1u);
	}

	// The same tracker twice is listed twice under its own id.
	server->add_tracker(c4);
	EXPECT_EQ(server->get_tracker_count(), 3);
	EXPECT_EQ(c4->get_tracker_id(), 4);
	// In order: two adds, the removal of id 3, the add that reuses 3, and the second add of c4.
	EXPECT_EQ(log->events, (std::vector<std::string>{ "tracker Unknown 1 3", "tracker Unknown 1 4", "tracker Unknown 1 3",
								   "tracker Unknown 1 3", "tracker Unknown 1 4" }));
	free_object(log);
}

TEST_F(ARVRServerTest, ATrackerListedUnderATakenIdMovesToAFreeOne) {
	// Both typed before either is listed: both pick 3.
	Ref<ARVRPositionalTracker> first = tracker(ARVRServer::TRACKER_CONTROLLER, false);
	Ref<ARVRPositionalTracker> second = tracker(ARVRServer::TRACKER_CONTROLLER, false);
	// Only listed trackers hold an id, so the second choice can't see the first.
	EXPECT_EQ(first->get_tracker_id(), 3);
	EXPECT_EQ(second->get_tracker_id(), 3);
	server->add_tracker(first);
	// 3 now belongs to first, so add_tracker gives second the next free id, 4, and lookups find it
	// there.
	server->add_tracker(second);
	EXPECT_EQ(first->get_tracker_id(), 3);
	EXPECT_EQ(second->get_tracker_id(), 4);
	EXPECT_EQ(server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, 4), second);
}

TEST_F(ARVRServerTest, TheFrameStepProcessesInitializedInterfacesAndTimesTheCommit) {
	EXPECT_EQ(server->get_last_frame_usec(), 0u);
	// The frame time is the commit stamp minus the process stamp, so this must run before
	// record_commit_time.
	server->process_interfaces();
	server->record_commit_time();
	// Both stamps may fall within the same microsecond, so equality is allowed.
	EXPECT_GE(server->get_last_commit_usec(), server->get_last_process_usec());
	EXPECT_EQ(server->get_last_frame_usec(), server->get_last_commit_usec() - server->get_last_process_usec());
}

TEST_F(ARVRServerTest, AScriptMadeServerNeverTakesTheSingleton) {
	Object *made = ClassDB::instance("ARVRServer");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(ARVRServer::get_singleton(), server);
	// Freeing the second server must not clear the singleton, which still belongs to the
	// fixture's.
	free_object(made);
	EXPECT_EQ(ARVRServer::get_singleton(), server);
}

TEST_F(ARVRServerTest, TheInterfaceBaseFlags) {
	Ref<PoseInterface> a = pose_interface("A");
	Ref<PoseInterface> b = pose_interface("B");
	{
		ReportCapture reports;
		// An interface must be initialized before it can become primary; the refusal leaves the
		// server without one.
		a->set_is_primary(true);
		EXPECT_EQ(reports.last().condition, "Condition \"!is_initialized()\" is true.");
	}
	EXPECT_TRUE(server->get_primary_interface().is_null());

	a->set("interface_is_initialized", true);
	// Already initialized through the property, so this repeat doesn't call initialize again.
	// Likewise, b is already uninitialized and isn't asked to uninitialize.
	a->set_is_initialized(true);
	EXPECT_EQ(a->initialize_calls, 1);
	b->set_is_initialized(false);
	EXPECT_EQ(b->uninitialize_calls, 0);

	a->set_is_primary(true);
	EXPECT_TRUE(a->is_primary());
	EXPECT_FALSE(b->is_primary());
	OS::get_singleton()->set_stdout_verbose(true);
	{
		LineCapture lines;
		// Only the current primary can give up the role, so this does nothing and a stays primary
		// until its own call.
		b->set_is_primary(false);
		EXPECT_TRUE(lines.lines.empty());
		a->set_is_primary(false);
		EXPECT_EQ(lines.lines, (std::vector<std::string>{ "ARVR: Clearing primary interface" }));
	}
	EXPECT_FALSE(a->is_primary());
	EXPECT_EQ(a->get_tracking_status(), ARVRInterface::ARVR_UNKNOWN_TRACKING);

	// The defaults of the base, seen through the server and the script face.
	Ref<BareInterface> bare;
	bare.create_new();
	server->add_interface(bare);
	Dictionary last = server->get_interfaces().back();
	EXPECT_EQ(text(last["name"]), "Unknown");
	EXPECT_EQ(int(bare->call("get_camera_feed_id")), 0);
	EXPECT_EQ(bool(bare->get("ar_is_anchor_detection_enabled")), false);
	EXPECT_FALSE(ClassDB::can_instance("ARVRInterface"));
}

TEST_F(ARVRServerTest, TrackerDefaultsAndScaledPose) {
	Ref<ARVRPositionalTracker> t;
	t.create_new();
	// A new tracker has no id until a type is set, hence the 0 below; -1 stands for no joystick.
	EXPECT_EQ(t->get_type(), 128);
	EXPECT_EQ(text(String(t->get_name())), "Unknown");
	EXPECT_EQ(t->get_tracker_id(), 0);
	EXPECT_EQ(t->get_joy_id(), -1);
	EXPECT_EQ(t->get_hand(), 0);
	EXPECT_FALSE(t->get_tracks_orientation());
	EXPECT_FALSE(t->get_tracks_position());
	EXPECT_TRUE(t->get_mesh().is_null());

	const struct {
		float in;
		float out;
	} rumble[] = { { -0.5f, 0.0f }, { 3.0f, 3.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f } };
	// Negative and NaN rumble become 0, but there is no upper limit: 3 stays 3.
	for (const auto &row : rumble) {
		t->set_rumble(row.in);
		EXPECT_EQ(t->get_rumble(), row.out) << row.in;
	}

	server->set_world_scale(2.0f);
	t->set_rw_position(Vector3(1, 2, 3));
	// Real-world positions are multiplied by the world scale when read, 1 to 2 and 3 to 6;
	// set_position divides, so 4 is read back as 2.
	EXPECT_EQ(t->get_position(), Vector3(2, 4, 6));
	EXPECT_EQ(t->get_transform(false).origin, Vector3(2, 4, 6));
	t->set_position(Vector3(4, 4, 4));
	EXPECT_EQ(t->get_rw_position(), Vector3(2, 2, 2));
	const Basis scaled = Basis().scaled(Vector3(2, 1, 3));
	t->set_orientation(scaled);
	// The scale in the basis survives: the orientation is returned as given, not orthonormalized.
	EXPECT_EQ(t->get_orientation(), scaled);
	EXPECT_TRUE(t->get_tracks_orientation() && t->get_tracks_position());

	Ref<PoseInterface> head = pose_interface("Head");
	head->pose = Transform(Basis(), Vector3(0, 1, 0));
	server->set_primary_interface(head);
	server->center_on_hmd(ARVRServer::RESET_FULL_ROTATION, false);
	// Centring moves the frame down by 1, so (4, 4, 4) becomes (4, 3, 4). That offset isn't
	// multiplied by the world scale of 2.
	EXPECT_EQ(t->get_transform(true).origin, t->get_transform(false).origin - Vector3(0, 1, 0));
}

TEST_F(ARVRServerTest, TrackerHandsClaimTheirReservedIds) {
	Ref<ARVRPositionalTracker> c = tracker(ARVRServer::TRACKER_CONTROLLER);
	c->set_hand(ARVRPositionalTracker::TRACKER_LEFT_HAND);
	// Claiming the left hand moves the controller from 3 to 1, which frees 3 for the next one.
	EXPECT_EQ(c->get_tracker_id(), 1);
	Ref<ARVRPositionalTracker> other = tracker(ARVRServer::TRACKER_CONTROLLER);
	other->set_hand(ARVRPositionalTracker::TRACKER_LEFT_HAND);
	// Id 1 is held by c, so other keeps 3, yet its hand is still recorded: two trackers may both
	// say left.
	EXPECT_EQ(other->get_tracker_id(), 3);
	EXPECT_EQ(other->get_hand(), ARVRPositionalTracker::TRACKER_LEFT_HAND);
	// Same type again: hand and id stay. Another type: hand resets, new type's first id.
	c->set_type(ARVRServer::TRACKER_CONTROLLER);
	EXPECT_EQ(c->get_hand(), ARVRPositionalTracker::TRACKER_LEFT_HAND);
	// A listed tracker counts as holding its old id under the new type: id 1 is skipped.
	c->set_type(ARVRServer::TRACKER_ANCHOR);
	EXPECT_EQ(c->get_hand(), ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
	EXPECT_EQ(c->get_tracker_id(), 2);
	c->set_type(ARVRServer::TRACKER_BASESTATION);
	// As an anchor it held 2, so 1 is free this time and it isn't blocked by its own id.
	EXPECT_EQ(c->get_tracker_id(), 1);
	// An unlisted tracker takes the first id of its new type.
	Ref<ARVRPositionalTracker> loose = tracker(ARVRServer::TRACKER_ANCHOR, false);
	EXPECT_EQ(loose->get_tracker_id(), 1);

	ReportCapture reports;
	c->set_hand(ARVRPositionalTracker::TRACKER_RIGHT_HAND);
	EXPECT_EQ(reports.last().condition, "Condition \"(type != ARVRServer::TRACKER_CONTROLLER) && (p_hand != "
										"ARVRPositionalTracker::TRACKER_HAND_UNKNOWN)\" is true.");
	EXPECT_EQ(c->get_hand(), ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
	// Only a controller may have a hand, but the unknown hand is accepted for every type, so no
	// second report follows.
	c->set_hand(ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
	EXPECT_EQ(reports.count(), 1u);
}

// Uses no fixture, because it needs the singleton to be empty.
TEST(ARVRTrackerWithoutServerTest, ReportsTheMissingServerAndKeepsItsValues) {
	ASSERT_EQ(ARVRServer::get_singleton(), nullptr);
	Ref<ARVRPositionalTracker> t;
	t.create_new();
	ReportCapture reports;
	t->set_rw_position(Vector3(1, 2, 3));
	// Without a server there is no world scale to apply, so the position is read back unscaled.
	EXPECT_EQ(t->get_position(), Vector3(1, 2, 3));
	t->set_type(ARVRServer::TRACKER_CONTROLLER);
	EXPECT_EQ(t->get_type(), ARVRServer::TRACKER_CONTROLLER);
	// The type is stored, but choosing an id needs the server's list, so the id stays 0.
	EXPECT_EQ(t->get_tracker_id(), 0);
	t->set_position(Vector3(5, 5, 5));
	// A world position can't be converted without the scale, so set_position reports and leaves
	// the earlier value. Reading it back adds no report, as the last one still names set_position.
	EXPECT_EQ(t->get_rw_position(), Vector3(1, 2, 3));
	EXPECT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.last().condition, "Parameter \"arvr_server\" is null.");
	EXPECT_EQ(reports.last().function, "set_position");
}
