// The clipped camera's pull-in and the interpolated camera's glide.

#include <vector>

#include "core/class_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/interpolated_camera.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

// A space where every sweep stops at a fixed safe fraction, and the calls are counted.
class WallSpace : public PhysicsDirectSpaceState {
public:
	// The share of the motion handed back as free: 0.5 on a 10 unit sweep leaves 5 units, 1 lets
	// the whole sweep through.
	real_t safe = 1;
	int casts = 0;
	// Shape, motion, exclusions and mask are ignored, so a test's result depends on the chosen
	// fraction alone and not on geometry.
	bool cast_motion(const RID &, const Transform &, const Vector3 &, real_t, real_t &r_safe, real_t &r_unsafe,
			const Set<RID> &, uint32_t, bool, bool, ShapeRestInfo *) override {
		casts++;
		r_safe = safe;
		r_unsafe = safe;
		return true;
	}
};

class CameraFollowerTest : public PhysicsNodeFixture {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<Camera>();
		ClassDB::register_class<ClippedCamera>();
		ClassDB::register_class<InterpolatedCamera>();
	}
	void SetUp() override {
		PhysicsNodeFixture::SetUp();
		root->set_size(Size2(200, 100));
	}
};

TEST_F(CameraFollowerTest, ClippedCameraPullsInAndResetsInFrontOfItsParent) {
	// The space lives on the stack while the world holds a bare pointer to it, so the last line of
	// the test must set that pointer back to null.
	WallSpace space;
	root->find_world()->set_direct_space_state(&space);
	Spatial *pivot = make<Spatial>("pivot", root);
	ClippedCamera *cam = make<ClippedCamera>("cam");
	EXPECT_EQ(cam->get_margin(), 0);
	EXPECT_EQ(cam->get_process_mode(), 0);
	EXPECT_EQ(cam->get_collision_mask(), 1u);
	EXPECT_TRUE(cam->is_clip_to_bodies_enabled());
	EXPECT_FALSE(cam->is_clip_to_areas_enabled());
	// The bit number wraps modulo 32: 33 becomes bit 1, and the default mask 1 with 2 added gives
	// 3.
	cam->set_collision_mask_bit(33, true);
	EXPECT_EQ(cam->get_collision_mask(), 3u);
	cam->set_translation(Vector3(0, 0, 10)); // behind the pivot, looking at it
	pivot->add_child(cam);

	// Half of the 10 units between pivot and camera are free, so the pull-in is 10 - 5 = 5 and the
	// view sits at z = 5.
	space.safe = 0.5f;
	frame();
	EXPECT_NEAR(cam->get_clip_offset(), 5, 1e-4);
	EXPECT_NEAR(cam->get_camera_transform().origin.z, 5, 1e-4);
	EXPECT_NEAR(cam->get_global_transform().origin.z, 10, 1e-6); // the node stays

	// In front of the pivot: nothing can come between, the stale pull-in goes.
	const int casts = space.casts;
	cam->set_translation(Vector3(0, 0, -3));
	frame();
	EXPECT_EQ(space.casts, casts);
	EXPECT_EQ(cam->get_clip_offset(), 0);

	{
		ReportCapture capture;
		cam->add_exception(nullptr);
		cam->add_exception(pivot); // not a collision object: silently nothing
		EXPECT_EQ(capture.count(), 1u);
	}
	pivot->remove_child(cam);
	free_object(cam);
	root->find_world()->set_direct_space_state(nullptr);
}

TEST_F(CameraFollowerTest, InterpolatedCameraGlidesWithoutOvershoot) {
	Camera *goal = make<Camera>("goal", root);
	goal->set_translation(Vector3(8, 0, 0));
	goal->set_perspective(90, 0.05f, 100);
	InterpolatedCamera *cam = make<InterpolatedCamera>("cam", root);
	EXPECT_FALSE(cam->is_interpolation_enabled());
	EXPECT_EQ(cam->get_speed(), 1);
	cam->set_target(goal);
	EXPECT_EQ(cam->get_target_path(), NodePath("../goal"));
	{
		ReportCapture capture;
		Node *plain = make<Node>("plain");
		// The plain node gets through the null check in _set_target and is refused in set_target
		// because it is no camera; the null pointer stops one call earlier.
		cam->call("set_target", plain);
		cam->call("set_target", static_cast<Object *>(nullptr));
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].function, "set_target");
		EXPECT_EQ(capture.reports[1].function, "_set_target");
		EXPECT_EQ(capture.reports[1].condition, "Parameter \"p_target\" is null.");
		free_object(plain);
	}
	EXPECT_EQ(cam->get_target_path(), NodePath("../goal"));

	cam->set_speed(2);
	cam->set_interpolation_enabled(true);
	// The weight is speed times frame time, 2 x 0.25 = 0.5. Position goes halfway from 0 to 8, and
	// the field of view halfway from 70 to 90.
	tree->idle(0.25f); // weight 0.5
	EXPECT_NEAR(cam->get_global_transform().origin.x, 4, 1e-4);
	EXPECT_NEAR(cam->get_fov(), 80, 1e-4);
	cam->set_speed(100); // weight 25, held to 1: on the target, not past it
	tree->idle(0.25f);
	EXPECT_NEAR(cam->get_global_transform().origin.x, 8, 1e-4);
	EXPECT_NEAR(cam->get_fov(), 90, 1e-4);
	root->remove_child(cam);
	root->remove_child(goal);
	free_object(cam);
	free_object(goal);
}

} // namespace
