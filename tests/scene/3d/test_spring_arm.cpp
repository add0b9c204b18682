// Spring arms: the ray or shape cast along +Z, the fraction it gives and where the
// children end up, against a scripted space and the built-in one.

#include <vector>

#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/spring_arm.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

// Replaces the physics space with one that logs what the arm asks and answers from preset fields,
// so the tests can check the arm's arithmetic without real collisions. The fixture puts an arm
// with one child under the root. A test points the server at the scripted space, runs a frame or
// calls spring_update() directly, then reads the hit length and the child's transform. The last
// test leaves the script out and lets the built-in server find a real wall.
class ScriptedArmSpace : public PhysicsDirectSpaceState {
public:
	bool ray_hit = false;
	Vector3 hit_position;
	// Fractions of the motion; 1 leaves the whole way free.
	real_t safe = 1, unsafe = 1;
	// Separate logs for rays and sweeps let a test tell which query the arm chose.
	std::vector<Vector3> ray_ends, motions;
	std::vector<real_t> margins;

	bool intersect_ray(const Vector3 &, const Vector3 &p_to, RayResult &r_result, const Set<RID> &, uint32_t, bool,
			bool, bool) override {
		ray_ends.push_back(p_to);
		// The result is written only on a hit, so the position means nothing when the call returns
		// false.
		if (ray_hit) {
			r_result.position = hit_position;
		}
		return ray_hit;
	}
	bool cast_motion(const RID &, const Transform &, const Vector3 &p_motion, real_t p_margin, real_t &r_safe,
			real_t &r_unsafe, const Set<RID> &, uint32_t, bool, bool, ShapeRestInfo *) override {
		motions.push_back(p_motion);
		margins.push_back(p_margin);
		r_safe = safe;
		r_unsafe = unsafe;
		return true;
	}
};

class SpringArmTest : public PhysicsNodeFixture {
protected:
	ScriptedArmSpace space;
	SpringArm *arm = nullptr;
	Spatial *child = nullptr;
	void SetUp() override {
		PhysicsNodeFixture::SetUp();
		arm = make<SpringArm>("Arm", root);
		child = make<Spatial>("Child", arm);
	}
	void TearDown() override {
		free_object(arm);
		PhysicsNodeFixture::TearDown();
	}
};

TEST_F(SpringArmTest, DefaultsAndFreeArm) {
	EXPECT_EQ(arm->get_length(), 1.0f);
	EXPECT_EQ(arm->get_hit_length(), 0);
	EXPECT_EQ(arm->get_collision_mask(), 1u);
	EXPECT_EQ(arm->get_margin(), 0.01f);
	EXPECT_TRUE(arm->get_shape().is_null());

	physics->scripted_space_state = &space;
	arm->set_length(3);
	child->set_rotation(Vector3(0, 1, 0));
	// Kept to show that the update moves the child's origin and leaves its rotation alone.
	const Basis rotated = child->get_global_transform().basis;
	// A node without a transform sits between the two spatial children, so the update has to pass
	// over it to reach the second one.
	Node *plain = make<Node>("Plain", arm);
	Spatial *other = make<Spatial>("Other", arm);
	frame();
	EXPECT_EQ(arm->get_hit_length(), 3.0f);
	EXPECT_EQ(child->get_global_transform().origin, Vector3(0, 0, 3));
	EXPECT_EQ(other->get_global_transform().origin, Vector3(0, 0, 3));
	EXPECT_EQ(child->get_global_transform().basis, rotated);
	(void)plain;
}

// The expected length is the hit distance less the default margin of 0.01: 0.5 - 0.01 = 0.49.
TEST_F(SpringArmTest, RayFractionSubtractsTheMarginUnclamped) {
	physics->scripted_space_state = &space;
	arm->set_length(2);
	space.ray_hit = true;
	struct Case {
		float length, hit_z, expected;
	} cases[] = {
		{ 2, 0.5f, 0.49f },
		{ 2, 0.005f, -0.005f }, // closer than the margin: behind the origin
		{ 0, 0, 0 }, // no length: no division by zero
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.length);
		arm->set_length(c.length);
		space.hit_position = Vector3(0, 0, c.hit_z);
		arm->spring_update();
		EXPECT_NEAR(arm->get_hit_length(), c.expected, 1e-6);
		EXPECT_NEAR(child->get_global_transform().origin.z, c.expected, 1e-6);
		EXPECT_FALSE(std::isnan(child->get_global_transform().origin.z));
	}
}

TEST_F(SpringArmTest, ShapeSweepUsesTheSafeFractionAndNoMargin) {
	physics->scripted_space_state = &space;
	Ref<SphereShape> sphere;
	sphere.create_new();
	arm->set_shape(sphere);
	arm->set_length(4);
	arm->set_margin(0.5f);
	space.safe = 0.25f;
	space.unsafe = 0.3f;
	arm->spring_update();
	// The safe fraction counts: 0.25 * 4 = 1, where the unsafe one would give 1.2. The margin of
	// 0.5 is not passed on.
	EXPECT_EQ(arm->get_hit_length(), 1.0f);
	EXPECT_EQ(space.margins.back(), 0);
	EXPECT_TRUE(space.ray_ends.empty());

	// The direction is not normalised: a Z column of length 2 doubles the reach.
	arm->set_scale(Vector3(1, 1, 2));
	space.safe = 1;
	arm->spring_update();
	EXPECT_EQ(space.motions.back(), Vector3(0, 0, 8));
	// The hit length stays in the arm's own units while the child lands at 4 * 2 = 8.
	EXPECT_EQ(arm->get_hit_length(), 4.0f);
	EXPECT_EQ(child->get_global_transform().origin, Vector3(0, 0, 8));
}

TEST_F(SpringArmTest, ExcludedObjectsAndTheTree) {
	const RID a = physics->body_create(PhysicsServer::BODY_MODE_STATIC, false);
	EXPECT_FALSE(arm->remove_excluded_object(a));
	arm->add_excluded_object(a);
	EXPECT_TRUE(arm->remove_excluded_object(a));
	physics->free_rid(a);

	physics->scripted_space_state = &space;
	// Outside the tree a frame must cast nothing.
	root->remove_child(arm);
	frame();
	EXPECT_TRUE(space.ray_ends.empty());
	root->add_child(arm);
	EXPECT_TRUE(space.ray_ends.empty()); // the first update waits for the next frame
	frame();
	EXPECT_EQ(space.ray_ends.size(), 1u);
}

TEST_F(SpringArmTest, BuiltInServerStopsBeforeABoxFace) {
	StaticBody *wall = make<StaticBody>("Wall", root);
	CollisionShape *shape = make<CollisionShape>("Shape", wall);
	Ref<BoxShape> box;
	box.create_new();
	box->set_extents(Vector3(1, 1, 0.5f));
	shape->set_shape(box);
	// The box reaches 0.5 to each side of z = 1, so its near face is at 0.5 and the ray stops at
	// 0.5 - 0.01 = 0.49.
	wall->set_translation(Vector3(0, 0, 1));
	arm->set_length(2);
	child->set_rotation(Vector3(0.5f, 0, 0));
	const Basis basis = child->get_global_transform().basis;
	frame();
	frame();
	EXPECT_NEAR(arm->get_hit_length(), 0.49f, 1e-3);
	EXPECT_NEAR(child->get_global_transform().origin.z, 0.49f, 1e-3);
	EXPECT_NEAR(child->get_global_transform().origin.x, 0, 1e-6);
	EXPECT_EQ(child->get_global_transform().basis, basis);

	Ref<SphereShape> sphere;
	sphere.create_new();
	sphere->set_radius(0.1f);
	arm->set_shape(sphere);
	frame();
	// The sphere's centre stops one radius before the face, at 0.5 - 0.1 = 0.4.
	EXPECT_NEAR(arm->get_hit_length(), 0.4f, 0.02);
	free_object(wall);
}

} // namespace
