// Path and PathFollow: offsets wrapped or clamped on the baked length, the follower's
// placement, turning that happens once per step and tilts that never add up.

#include <cmath>

#include "core/class_db.h"
#include "scene/3d/path.h"
#include "tests/scene/3d/spatial_test_support.h"

namespace {

class PathTest : public SpatialNodeFixture {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<Path>();
		ClassDB::register_class<PathFollow>();
	}
	Path *path = nullptr;
	PathFollow *follow = nullptr;
	// A straight line of length 10 along x.
	void SetUp() override {
		SpatialNodeFixture::SetUp();
		path = make<Path>("path", root);
		path->get_curve()->set_bake_interval(2);
		path->get_curve()->add_point(Vector3());
		path->get_curve()->add_point(Vector3(10, 0, 0));
		follow = make<PathFollow>("follow", path);
	}
	void TearDown() override {
		root->remove_child(path);
		free_object(path);
		SpatialNodeFixture::TearDown();
	}
};

TEST_F(PathTest, LoopedOffsetsWrapAndUnloopedClamp) {
	// The baked length of the ten-unit line is a little under ten.
	const float L = path->get_curve()->get_baked_length();
	ASSERT_NEAR(L, 10, 0.01);
	const struct {
		float in;
		bool loop;
		float want;
	} cases[] = { { L + 2, true, 2 }, { -1, true, L - 1 }, { L, true, L }, { 2 * L, true, L }, { 0, true, 0 },
		{ -5, false, 0 }, { L + 5, false, L }, { 4, false, 4 } };
	for (const auto &c : cases) {
		follow->set_loop(c.loop);
		follow->set_offset(c.in);
		EXPECT_NEAR(follow->get_offset(), c.want, 1e-4) << c.in << " loop " << c.loop;
	}
	follow->set_loop(true);
	follow->set_unit_offset(0.5f);
	EXPECT_FLOAT_EQ(follow->get_offset(), L / 2);
	EXPECT_FLOAT_EQ(follow->get_unit_offset(), 0.5f);
	EXPECT_NEAR(follow->get_transform().origin.x, L / 2, 0.01);
}

TEST_F(PathTest, NoLengthKeepsTheOffsetAndTheNode) {
	path->set_curve(Ref<Curve3D>());
	follow->set_offset(3);
	EXPECT_EQ(follow->get_offset(), 3);
	Ref<Curve3D> flat;
	flat.create_new();
	path->set_curve(flat);
	follow->set_offset(7); // a looped wrap over length 0 would answer NaN
	EXPECT_EQ(follow->get_offset(), 7);
	EXPECT_EQ(follow->get_unit_offset(), 0);
	EXPECT_EQ(follow->get_transform(), Transform());
}

TEST_F(PathTest, ShiftSettersDoNotTurnAgainAndTiltsDoNotAddUp) {
	// An L-shaped path: along x, then along z.
	Ref<Curve3D> c = path->get_curve();
	c->add_point(Vector3(10, 0, 10));
	c->set_point_tilt(1, 0.5f);
	c->set_point_tilt(2, 0.5f);
	follow->set_cubic_interpolation(false);
	follow->set_offset(9);
	follow->set_offset(11);
	const Basis turned = follow->get_transform().basis;
	follow->set_h_offset(1);
	follow->set_v_offset(1);
	follow->set_rotation_mode(PathFollow::ROTATION_XYZ);
	const Basis again = follow->get_transform().basis;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			EXPECT_NEAR(again[i][j], turned[i][j], 1e-5) << i << j;
		}
	}
	// Two further steps on the straight leg: the tilt is the same, so the frame is too.
	follow->set_offset(13);
	const Basis b13 = follow->get_transform().basis;
	follow->set_offset(15);
	const Basis b15 = follow->get_transform().basis;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			EXPECT_NEAR(b13[i][j], b15[i][j], 1e-4) << i << j;
		}
	}
}

TEST_F(PathTest, NonPathParentsNeverMove) {
	Spatial *plain = make<Spatial>("plain", root);
	PathFollow *orphan = make<PathFollow>("orphan", plain);
	orphan->set_offset(5);
	EXPECT_EQ(orphan->get_transform(), Transform());
	EXPECT_EQ(orphan->get_offset(), 5);
	root->remove_child(plain);
	free_object(plain);
}

} // namespace
