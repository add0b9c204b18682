// Ray casts on a real space: hits and what stays after a miss, the parent's exclusion,
// the zero-length guard, bodies and areas, and casting outside the tree.
#include <gtest/gtest.h>

#include "scene/2d/area_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/scene/2d/physics_2d_nodes_test_support.h"
#include "tests/test_utils.h"

namespace {

// Holds the collision objects that the tests cast at. After adding them a test calls frame()
// before it relies on a cast.
class RayCast2DTest : public Physics2DNodeFixture {
protected:
	// Extents are half sizes, so the box is 20 by 20 around p_at. T has to offer shape owners, as
	// bodies and areas do.
	template <class T>
	T *boxed(const char *p_name, const Vector2 &p_at) {
		Ref<RectangleShape2D> box;
		box.create_new();
		box->set_extents(Vector2(10, 10));
		T *object = make<T>(p_name);
		object->shape_owner_add_shape(object->create_shape_owner(object), box);
		object->set_position(p_at);
		root->add_child(object);
		return object;
	}
};

} // namespace

TEST_F(RayCast2DTest, HitsTheFirstBodyAndKeepsThePointAfterAMiss) {
	StaticBody2D *wall = boxed<StaticBody2D>("Wall", Vector2(0, 40));
	RayCast2D *ray = make<RayCast2D>("Ray");
	root->add_child(ray);
	frame();
	EXPECT_FALSE(ray->is_colliding()); // Disabled: never updates by itself.
	ray->force_raycast_update();
	ASSERT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), wall);
	// The wall is centred on y 40 with a half size of 10, so its near face lies at 30. The normal
	// points back towards the ray.
	EXPECT_NEAR(ray->get_collision_point().y, 30.0f, 0.01f);
	EXPECT_EQ(ray->get_collision_normal(), Vector2(0, -1));

	ray->set_cast_to(Vector2(0, 0)); // Cast to (0, 0.01): misses the wall.
	ray->force_raycast_update();
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), nullptr);
	// A miss clears the collider but leaves the old point, so is_colliding() has to be asked
	// before the point is used.
	EXPECT_NEAR(ray->get_collision_point().y, 30.0f, 0.01f);

	ray->set_cast_to(Vector2(0, 50));
	ray->set_collide_with_bodies(false);
	ray->force_raycast_update();
	EXPECT_FALSE(ray->is_colliding());
	ray->set_collide_with_bodies(true);
	ray->set_enabled(true);
	// An enabled ray casts by itself during the frame, without a forced update.
	frame();
	EXPECT_TRUE(ray->is_colliding());
	free_object(wall);
	EXPECT_EQ(ray->get_collider(), nullptr); // Freed: null, while colliding until the next cast.
	EXPECT_TRUE(ray->is_colliding());
	ray->set_enabled(false);
	// Disabling drops the old hit at once, with no new cast.
	EXPECT_FALSE(ray->is_colliding());
	free_object(ray);
}

TEST_F(RayCast2DTest, TheParentIsExcludedUntilTheExceptionsAreCleared) {
	StaticBody2D *body = boxed<StaticBody2D>("Body", Vector2(0, 0));
	RayCast2D *ray = make<RayCast2D>("Ray");
	body->add_child(ray);
	frame();
	ray->set_cast_to(Vector2(0, -5)); // From inside the parent's box out of it.
	// Seen from the body, the ray runs from y 15 to y 10, where the box's face lies.
	ray->set_position(Vector2(0, 15));
	ray->force_raycast_update();
	EXPECT_FALSE(ray->is_colliding());
	// This drops the parent's exclusion too, although the exclude flag stays set.
	ray->clear_exceptions();
	ray->force_raycast_update();
	EXPECT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), body);
	// The flag is still true at this point, so it is switched off and on to put the parent back
	// among the exceptions.
	ray->set_exclude_parent_body(false);
	ray->set_exclude_parent_body(true);
	ray->force_raycast_update();
	EXPECT_FALSE(ray->is_colliding());

	Area2D *area = boxed<Area2D>("Area", Vector2(0, 100));
	frame();
	// The ray covers y 70 to 120 and the area starts at 90. It is missed until areas are switched
	// on.
	ray->set_position(Vector2(0, 70));
	ray->set_cast_to(Vector2(0, 50));
	ray->force_raycast_update();
	EXPECT_FALSE(ray->is_colliding());
	ray->set_collide_with_areas(true);
	ray->force_raycast_update();
	EXPECT_EQ(ray->get_collider(), area);

	root->remove_child(body);
	ReportCapture capture;
	ray->force_raycast_update();
	EXPECT_TRUE(capture.has_condition("Condition \"w2d.is_null()\" is true."));
	// A cast without a world stops early and keeps the previous result.
	EXPECT_EQ(ray->get_collider(), area);
	{
		ReportCapture nulls;
		ray->add_exception(nullptr);
		EXPECT_EQ(nulls.last().condition, "Parameter \"p_object\" is null.");
	}
	free_object(area);
	free_object(body);
}
