// The phone viewer: its defaults, eye placement, off-axis frusta, render target size,
// commit rectangles and the sensor fusion's thresholds and corrections.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/rid.h"
#include "main/input_default.h"
#include "modules/mobile_vr/mobile_vr_interface.h"
#include "servers/arvr_server.h"
#include "tests/test_utils.h"

namespace {

// Motion sensors that report what the test sets.
class SensorInput : public InputDefault {
	ZARVO_CLASS(SensorInput, InputDefault);

public:
	// These stay zero until a test sets them, so a sensor that a test leaves alone reads as
	// absent.
	Vector3 accelerometer, gyroscope, gravity, magnetometer;
	Vector3 get_accelerometer() const override { return accelerometer; }
	Vector3 get_gyroscope() const override { return gyroscope; }
	Vector3 get_gravity() const override { return gravity; }
	Vector3 get_magnetometer() const override { return magnetometer; }
};

// Registration runs once, before the first test, with InputDefault ahead of the SensorInput
// derived from it.
class MobileVRClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ARVRServer>();
		ClassDB::register_virtual_class<ARVRInterface>();
		ClassDB::register_class<MobileVRInterface>();
		ClassDB::register_class<InputDefault>();
		ClassDB::register_class<SensorInput>();
	}
};

// This initializer runs before main, so googletest knows the environment by the time it starts the
// tests. Googletest also takes ownership of the object, which is why nothing here deletes it.
const ::testing::Environment *const mobile_vr_classes = ::testing::AddGlobalTestEnvironment(new MobileVRClasses);

// An empty payload, enough for RID_Owner to hand out a valid RID without a real render target
// behind it.
struct Handle : public RID_Data {};

// Compares exactly, with no tolerance, and a NaN in either matrix makes the result false, since
// NaN differs from itself.
bool same_matrix(const CameraMatrix &p_a, const CameraMatrix &p_b) {
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++) {
			if (p_a.matrix[c][r] != p_b.matrix[c][r]) {
				return false;
			}
		}
	}
	return true;
}

// The four side bounds are distances on the near plane, so callers multiply each slope by the near
// distance first.
CameraMatrix frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far) {
	CameraMatrix m;
	m.set_frustum(p_left, p_right, p_bottom, p_top, p_near, p_far);
	return m;
}

CameraMatrix perspective(real_t p_aspect, real_t p_near, real_t p_far) {
	CameraMatrix m;
	m.set_perspective(60.0f, p_aspect, p_near, p_far, false);
	return m;
}

// The server and the input must exist before the interface is used: the tests set values on these
// two objects and expect the interface to pick them up through the singletons, which SetUp checks.
class MobileVRInterfaceTest : public ::testing::Test {
protected:
	ARVRServer *server = nullptr;
	SensorInput *input = nullptr;
	Ref<MobileVRInterface> vr;

	void SetUp() override {
		server = new_object<ARVRServer>();
		ASSERT_EQ(ARVRServer::get_singleton(), server);
		input = new_object<SensorInput>();
		ASSERT_EQ(Input::get_singleton(), input);
		vr.create_new();
		server->add_interface(vr);
	}
	void TearDown() override {
		// The fixture's reference goes before the server it was added to. Freeing both singletons
		// here lets the next SetUp make its own, and lets the test without a server find none.
		vr.unref();
		free_object(input);
		free_object(server);
	}
	// With an identity camera, the result holds only what the interface itself adds: head
	// orientation, eye offset and height.
	Transform eye(ARVRInterface::Eyes p_eye) { return vr->get_transform_for_eye(p_eye, Transform()); }
	// The angle between the orientation's up axis and the world's.
	float tilt() const { return std::acos(std::min(1.0f, vr->get_orientation().get_axis(1).dot(Vector3(0, 1, 0)))); }
};

} // namespace

TEST_F(MobileVRInterfaceTest, ANewInterfaceHasItsDefaults) {
	EXPECT_EQ(std::string(String(vr->get_name()).utf8().get_data()), "Native mobile");
	EXPECT_EQ(vr->get_capabilities(), ARVRInterface::ARVR_STEREO);
	EXPECT_TRUE(vr->is_stereo());
	EXPECT_FALSE(vr->is_initialized());
	EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_UNKNOWN_TRACKING);
	const struct {
		const char *property;
		float value;
	} rows[] = { { "eye_height", 1.85f }, { "iod", 6.0f }, { "display_width", 14.5f }, { "display_to_lens", 4.0f },
		{ "oversample", 1.5f }, { "k1", 0.215f }, { "k2", 0.215f } };
	for (const auto &row : rows) {
		EXPECT_EQ(float(vr->get(row.property)), row.value) << row.property;
	}
	// Before initialize the camera transform passes through.
	const Transform camera(Basis(), Vector3(1, 2, 3));
	EXPECT_EQ(vr->get_transform_for_eye(ARVRInterface::EYE_LEFT, camera), camera);
}

TEST_F(MobileVRInterfaceTest, InitializeMakesItPrimaryAndUninitializeClearsIt) {
	ASSERT_TRUE(vr->initialize());
	EXPECT_EQ(server->get_primary_interface(), vr);
	EXPECT_TRUE(vr->is_primary());
	vr->uninitialize();
	EXPECT_TRUE(server->get_primary_interface().is_null());
	EXPECT_FALSE(vr->is_initialized());
}

// The distance is given in centimetres and halved per eye: 6.0 * 0.01 * 0.5 = 0.03 to each side.
// World scale multiplies offset and height alike, so scale 2 gives 0.06 and 3.7. The expected
// offsets are worked out in double and narrowed once, because the comparison is exact.
TEST_F(MobileVRInterfaceTest, EyesSitHalfTheIntraocularDistanceAsideAtEyeHeight) {
	ASSERT_TRUE(vr->initialize());
	const struct {
		float scale;
		float half_iod;
		float height;
	} rows[] = { { 1.0f, float(6.0 * 0.01 * 0.5), 1.85f }, { 2.0f, float(6.0 * 0.01 * 0.5 * 2.0), 1.85f * 2.0f } };
	for (const auto &row : rows) {
		server->set_world_scale(row.scale);
		EXPECT_EQ(eye(ARVRInterface::EYE_LEFT).origin, Vector3(-row.half_iod, row.height, 0)) << row.scale;
		EXPECT_EQ(eye(ARVRInterface::EYE_RIGHT).origin, Vector3(row.half_iod, row.height, 0)) << row.scale;
		EXPECT_EQ(eye(ARVRInterface::EYE_MONO).origin, Vector3(0, row.height, 0)) << row.scale;
	}
	// The loop leaves the world scale at 2, hence 0.06 and not 0.03.
	EXPECT_NEAR(double(eye(ARVRInterface::EYE_RIGHT).origin.x), 0.06, 1e-7);
}

TEST_F(MobileVRInterfaceTest, EachEyeSeesAnOffAxisFrustum) {
	const float n = 0.05f, f = 100.0f;
	// With the default viewer the inner slope is 6 / 2 / 4 = 0.75, the outer (14.5 - 6) / 2 / 4 =
	// 1.0625 and the vertical 14.5 / 4 / 4 = 0.90625. Oversampling by 1.5 adds (0.75 + 1.0625) *
	// 0.5 / 2 = 0.453125 to both horizontal slopes, giving 1.203125 and 1.515625, and multiplies
	// the vertical one to 1.359375. The right eye mirrors the left.
	EXPECT_TRUE(same_matrix(vr->get_projection_for_eye(ARVRInterface::EYE_LEFT, 1.0f, n, f),
			frustum(-1.515625f * n, 1.203125f * n, -1.359375f * n, 1.359375f * n, n, f)));
	EXPECT_TRUE(same_matrix(vr->get_projection_for_eye(ARVRInterface::EYE_RIGHT, 1.0f, n, f),
			frustum(-1.203125f * n, 1.515625f * n, -1.359375f * n, 1.359375f * n, n, f)));
	EXPECT_TRUE(same_matrix(vr->get_projection_for_eye(ARVRInterface::EYE_MONO, 1.7f, n, f), perspective(1.7f, n, f)));
	// An oversample of 1 adds no margin, so the bare slopes remain.
	vr->set_oversample(1.0f);
	EXPECT_TRUE(same_matrix(vr->get_projection_for_eye(ARVRInterface::EYE_LEFT, 1.0f, n, f),
			frustum(-1.0625f * n, 0.75f * n, -0.90625f * n, 0.90625f * n, n, f)));

	// No lens distance or no aspect: the mono view, never a frustum of infinities or NaNs.
	vr->set_display_to_lens(0.0f);
	EXPECT_TRUE(same_matrix(vr->get_projection_for_eye(ARVRInterface::EYE_LEFT, 1.5f, n, f), perspective(1.5f, n, f)));
	// The lens distance is restored so that the zero aspect is tested alone.
	vr->set_display_to_lens(4.0f);
	const CameraMatrix flat = vr->get_projection_for_eye(ARVRInterface::EYE_RIGHT, 0.0f, n, f);
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++) {
			EXPECT_TRUE(std::isfinite(flat.matrix[c][r]));
		}
	}
}

TEST_F(MobileVRInterfaceTest, RenderTargetAndCommitRectangles) {
	const Size2 window = OS::get_singleton()->get_window_size();
	// Each eye gets half the window's width, so the default oversample of 1.5 gives 1.5 / 2 = 0.75
	// across and the full 1.5 down.
	EXPECT_EQ(vr->get_render_targetsize(), Size2(float(double(window.width) * 0.75), window.height * 1.5f));

	RID_Owner<Handle> owner;
	const RID target = owner.make_rid(new_object<Handle>());
	const Rect2 screen(0, 0, 1920, 1080);
	vr->commit_for_eye(ARVRInterface::EYE_LEFT, target, screen);
	EXPECT_EQ(vr->last_dest_rect, Rect2(0, 0, 960, 1080));
	// For the default viewer this equals (14.5 / 2 - 6) / 14.5, and the right eye has the opposite
	// sign.
	EXPECT_NEAR(vr->last_eye_center.x, 0.0862069, 1e-6);
	vr->commit_for_eye(ARVRInterface::EYE_RIGHT, target, screen);
	EXPECT_EQ(vr->last_dest_rect, Rect2(960, 0, 960, 1080));
	EXPECT_NEAR(vr->last_eye_center.x, -0.0862069, 1e-6);

	// Capture starts after the valid commits, and each refused call below must add exactly one
	// report.
	ReportCapture reports;
	vr->commit_for_eye(ARVRInterface::EYE_LEFT, RID(), screen);
	vr->commit_for_eye(ARVRInterface::EYE_LEFT, target, Rect2());
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_EQ(reports.reports[0].condition, "Condition \"!p_render_target.is_valid()\" is true.");
	EXPECT_EQ(reports.reports[1].condition, "Condition \"p_screen_rect == Rect2()\" is true.");
	// The pointer is looked up while the RID is still valid, because freeing the RID ends the
	// lookup but leaves the object to be freed here.
	Handle *handle = owner.getornull(target);
	owner.free(target);
	free_object(handle);
}

// The two readings, 0.05 and 0.2 long, lie on either side of the length at which the gyroscope
// counts as present. The delays make sure that measurable time passes, since the turn is rate
// times elapsed time: 0.2 over 2 ms is only about 0.0004.
TEST_F(MobileVRInterfaceTest, ShortGyroscopeReadingsAreIgnoredUntilALongOneArrives) {
	ASSERT_TRUE(vr->initialize());
	input->gyroscope = Vector3(0, 0.05f, 0);
	OS::get_singleton()->delay_usec(2000);
	server->process_interfaces();
	EXPECT_EQ(vr->get_orientation(), Basis());
	EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_UNKNOWN_TRACKING);

	input->gyroscope = Vector3(0, 0.2f, 0);
	OS::get_singleton()->delay_usec(2000);
	server->process_interfaces();
	EXPECT_NE(vr->get_orientation(), Basis());
	EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_NORMAL_TRACKING);

	// Initializing again restarts from the identity.
	vr->uninitialize();
	ASSERT_TRUE(vr->initialize());
	EXPECT_EQ(vr->get_orientation(), Basis());
}

TEST_F(MobileVRInterfaceTest, WithoutAGyroscopeGravityAndTheFieldTurnTheHeadATenthOfTheWay) {
	ASSERT_TRUE(vr->initialize());
	input->gravity = Vector3(0, -9.8f, 0);
	input->magnetometer = Vector3(1, 0, 0);
	server->process_interfaces();
	// Up (0, 1, 0) and the field along x give the rows (0, 0, 1), (0, 1, 0), (-1, 0, 0).
	Basis target;
	target.elements[0] = Vector3(0, 0, 1);
	target.elements[1] = Vector3(0, 1, 0);
	target.elements[2] = Vector3(-1, 0, 0);
	// The target is a quarter turn about y, so a tenth of the way from the identity is 9 degrees.
	// No delay is needed, as this step does not depend on elapsed time.
	const Basis expected = Basis(Quat().slerp(target.to_quat(), 0.1f)).orthonormalized();
	EXPECT_TRUE(vr->get_orientation().is_equal_approx(expected));
	EXPECT_EQ(vr->get_tracking_status(), ARVRInterface::ARVR_NORMAL_TRACKING);
}

TEST_F(MobileVRInterfaceTest, GravityPullsATiltedHeadBackDown) {
	ASSERT_TRUE(vr->initialize());
	// Level and still: down already points down and nothing turns.
	input->gravity = Vector3(0, -9.8f, 0);
	OS::get_singleton()->delay_usec(2000);
	server->process_interfaces();
	EXPECT_EQ(vr->get_orientation(), Basis());

	// Tilt the head with a gyroscope turn while there is no gravity...
	input->gravity = Vector3();
	input->gyroscope = Vector3(20.0f, 0, 0);
	// A rate of 20 over at least 5 ms turns the head by about 0.1 or more, well above the 0.01
	// asserted below.
	OS::get_singleton()->delay_usec(5000);
	server->process_interfaces();
	const float tilted = tilt();
	ASSERT_GT(tilted, 0.01f);

	// ... then let gravity correct it while the gyroscope is still.
	input->gyroscope = Vector3();
	input->gravity = Vector3(0, -9.8f, 0);
	OS::get_singleton()->delay_usec(20000);
	server->process_interfaces();
	// Only the direction of the correction is checked, because its size depends on how long the
	// delay really took.
	EXPECT_LT(tilt(), tilted);
	EXPECT_GE(tilt(), 0.0f);
}

// A plain TEST without the fixture, so no server is created.
TEST(MobileVRWithoutServerTest, ReportsTheMissingServer) {
	ASSERT_EQ(ARVRServer::get_singleton(), nullptr);
	Ref<MobileVRInterface> vr;
	vr.create_new();
	ReportCapture reports;
	EXPECT_FALSE(vr->initialize());
	// The camera passed in is dropped and the identity returned, unlike an uninitialized interface
	// with a server, which passes the camera through.
	EXPECT_EQ(vr->get_transform_for_eye(ARVRInterface::EYE_LEFT, Transform(Basis(), Vector3(1, 1, 1))), Transform());
	ASSERT_EQ(reports.count(), 2u);
	EXPECT_EQ(reports.last().condition, "Parameter \"arvr_server\" is null.");
}
