// The 2D camera: the canvas transform it hands its viewport, the snap after entering,
// drag margins and offsets, limits, smoothing, current cameras and the parallax call.

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/2d/camera_2d.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/test_utils.h"

namespace {

// Records the "_camera_moved" calls a camera group sends.
class CameraListener : public Node {
	ZARVO_CLASS(CameraListener, Node);

protected:
	static void register_methods() { ClassDB::bind_method("_camera_moved", &CameraListener::_camera_moved); }

public:
	int calls = 0;
	Transform2D last_xform;
	Vector2 last_offset;
	void _camera_moved(const Transform2D &p_xform, const Vector2 &p_offset) {
		calls++;
		last_xform = p_xform;
		last_offset = p_offset;
	}
};

class Camera2DTest : public CanvasItemFixture {
protected:
	static void SetUpTestSuite() { ClassDB::register_class<CameraListener>(); }

	void SetUp() override {
		CanvasItemFixture::SetUp();
		root->set_size(Size2(1000, 600));
	}

	Camera2D *camera_at(const Vector2 &p_at) {
		Camera2D *camera = make_node<Camera2D>("Camera");
		camera->set_position(p_at);
		root->add_child(camera);
		return camera;
	}
	Vector2 origin() const { return root->get_canvas_transform().get_origin(); }
};

} // namespace

TEST_F(Camera2DTest, MakingCurrentScrollsTheViewportAndLimitsClampIt) {
	Camera2D *camera = camera_at(Vector2(600, 400));
	EXPECT_EQ(root->get_canvas_transform(), Transform2D()); // Not current: nothing sent.
	camera->make_current();
	EXPECT_EQ(origin(), Vector2(-100, -100));
	EXPECT_EQ(camera->get_camera_screen_center(), Vector2(600, 400));

	camera->set_limit(MARGIN_LEFT, 200); // Stored only until the next update.
	EXPECT_EQ(origin(), Vector2(-100, -100));
	camera->force_update_scroll();
	EXPECT_EQ(origin(), Vector2(-200, -100));

	// Limits narrower than the screen: the rectangle ends at the right limit; lower than
	// the screen: it starts at the top limit.
	camera->set_limit(MARGIN_RIGHT, 800);
	camera->set_limit(MARGIN_TOP, 50);
	camera->set_limit(MARGIN_BOTTOM, 300);
	camera->force_update_scroll();
	EXPECT_EQ(origin(), Vector2(200, -50));
	// The offset shows what lies past the limits and moves the centre with it.
	camera->set_offset(Vector2(7, 3));
	EXPECT_EQ(origin(), Vector2(193, -53));
	EXPECT_EQ(camera->get_camera_screen_center(), Vector2(-200 + 500 + 7, 50 + 300 + 3));

	root->remove_child(camera); // The current camera leaving resets the canvas.
	EXPECT_EQ(root->get_canvas_transform(), Transform2D());
	free_object(camera);
}

TEST_F(Camera2DTest, ZoomScalesTheScreenAndZeroZoomIsRefused) {
	Camera2D *camera = camera_at(Vector2(600, 400));
	camera->make_current();
	camera->set_zoom(Vector2(2, 0.5f));
	const Transform2D expected = Transform2D(2, 0, 0, 0.5f, 600 - 1000, 400 - 150).affine_inverse();
	EXPECT_EQ(root->get_canvas_transform(), expected);
	{
		ReportCapture capture;
		camera->set_zoom(Vector2(0.000001f, 1));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition,
				"Condition \"Math::is_zero_approx(p_zoom.x) || Math::is_zero_approx(p_zoom.y)\" is true.");
	}
	EXPECT_EQ(camera->get_zoom(), Vector2(2, 0.5f));
	camera->set_zoom(Vector2(-1, 1)); // Mirroring is fine.
	EXPECT_EQ(camera->get_zoom(), Vector2(-1, 1));
	free_object(camera);
}

TEST_F(Camera2DTest, DragMarginsHoldTheCameraUntilTheNodeReachesThem) {
	Camera2D *camera = camera_at(Vector2(600, 400));
	camera->make_current();
	camera->set_h_drag_enabled(true);
	camera->force_update_scroll(); // The snap after entering.
	EXPECT_EQ(camera->get_camera_position(), Vector2(600, 400));
	camera->set_position(Vector2(699, 400)); // Inside 0.2 * 500.
	camera->force_update_scroll();
	EXPECT_EQ(camera->get_camera_position().x, 600);
	camera->set_position(Vector2(750, 400));
	camera->force_update_scroll();
	EXPECT_EQ(camera->get_camera_position().x, 650); // The node sits on the margin.

	// The offset places once, without the zoom, then dragging resumes.
	camera->set_zoom(Vector2(2, 2));
	camera->set_h_offset(-1);
	EXPECT_EQ(camera->get_camera_position().x, 750 - 100);
	camera->set_position(Vector2(760, 400));
	camera->force_update_scroll();
	EXPECT_EQ(camera->get_camera_position().x, 650);
	free_object(camera);
}

TEST_F(Camera2DTest, SmoothingMovesByTheFrameFactorHeldToOne) {
	Camera2D *camera = camera_at(Vector2(0, 0));
	camera->set_limit(MARGIN_LEFT, -100000);
	camera->make_current();
	camera->set_enable_follow_smoothing(true);
	camera->force_update_scroll(); // The snap after entering.
	camera->set_position(Vector2(100, 0));
	tree->idle(0.1f); // Factor 0.5: halfway.
	EXPECT_FLOAT_EQ(camera->get_camera_screen_center().x, 50);
	tree->idle(0.5f); // Factor 2.5 would overshoot to 175: held to the target.
	EXPECT_FLOAT_EQ(camera->get_camera_screen_center().x, 100);
	free_object(camera);
}

TEST_F(Camera2DTest, OneCurrentCameraPerViewportAndTheParallaxCall) {
	CameraListener *listener = make_node<CameraListener>("Listener");
	root->add_child(listener);
	Camera2D *first = camera_at(Vector2(600, 400));
	Camera2D *second = camera_at(Vector2(700, 400));
	const String group = "__cameras_" + String::from_int64(root->get_viewport_rid().get_id());
	listener->add_to_group(group);
	first->make_current();
	EXPECT_TRUE(first->is_current());
	EXPECT_EQ(listener->calls, 1);
	EXPECT_EQ(listener->last_offset, Vector2(500, 300));
	second->make_current();
	EXPECT_FALSE(first->is_current());
	EXPECT_TRUE(second->is_current());
	EXPECT_EQ(listener->last_xform, root->get_canvas_transform());
	second->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT);
	EXPECT_EQ(listener->last_offset, Vector2());
	EXPECT_EQ(origin(), Vector2(-700, -400));

	second->clear_current(); // Keeps the last transform.
	EXPECT_FALSE(second->is_current());
	EXPECT_EQ(origin(), Vector2(-700, -400));
	free_object(first);
	free_object(second);
	free_object(listener);
}

TEST_F(Camera2DTest, BadSidesAndCustomViewports) {
	Camera2D *camera = camera_at(Vector2());
	{
		ReportCapture capture;
		EXPECT_EQ(camera->get_limit(4), 0);
		EXPECT_EQ(camera->get_drag_margin(-1), 0);
		camera->set_custom_viewport(nullptr);
		ASSERT_EQ(capture.count(), 3u);
		EXPECT_EQ(capture.reports[2].condition, "Parameter \"p_viewport\" is null.");
	}
	Node *plain = make_node<Node>("Plain");
	camera->set_custom_viewport(plain); // Not a viewport: none.
	EXPECT_EQ(camera->get_custom_viewport(), nullptr);

	Viewport *other = make_node<Viewport>("Other");
	other->set_size(Size2(100, 100));
	root->add_child(other);
	camera->set_custom_viewport(other);
	EXPECT_EQ(camera->get_custom_viewport(), other);
	camera->make_current();
	EXPECT_EQ(other->get_canvas_transform().get_origin(), Vector2(50, 50));
	EXPECT_EQ(root->get_canvas_transform(), Transform2D());
	free_object(other); // Held by id: gone is reported, not touched.
	EXPECT_EQ(camera->get_custom_viewport(), nullptr);
	{
		ReportCapture capture;
		camera->force_update_scroll();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition,
				"Condition \"custom_viewport && !ObjectDB::get_instance(custom_viewport_id)\" is true.");
	}
	free_object(camera);
	free_object(plain);
}
