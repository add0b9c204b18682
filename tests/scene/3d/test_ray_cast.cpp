// Ray cast nodes: the cast every physics frame while enabled, the results kept between
// casts, the exceptions and the parent body, against a scripted space and the built-in one.

#include <string>
#include <vector>

#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/ray_cast.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

// Answers every ray with the hit a test sets, or a miss, and remembers what it was asked.
class ScriptedRaySpace : public PhysicsDirectSpaceState {
public:
	bool hit = false;
	RayResult result;
	struct Query {
		Vector3 from, to;
		// A copy of the set, so a test can look at it after the cast even if the ray's exceptions
		// have changed since.
		Set<RID> exclude;
		uint32_t mask;
		bool bodies, areas, pick;
	};
	// One entry for each ray in the order asked: the size counts the casts, and back() is the
	// latest.
	std::vector<Query> queries;

	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
			uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas, bool p_pick_ray) override {
		// Recorded before the answer is chosen, so misses are counted like hits.
		queries.push_back({ p_from, p_to, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas, p_pick_ray });
		// On a miss r_result is left as the caller passed it.
		if (hit) {
			r_result = result;
		}
		return hit;
	}
};

// Adds to the physics fixture a space whose answers the test decides. A test that calls
// use_scripted_space() can count and inspect the rays; one that does not gets the built-in server
// and needs real bodies to hit.
class RayCastTest : public PhysicsNodeFixture {
protected:
	ScriptedRaySpace space;
	void use_scripted_space() { physics->scripted_space_state = &space; }

	// Builds a static body with one box shape as its child, so freeing the body frees the shape
	// too. The extents are half sizes: a box at y = -0.5 with 0.5 in y reaches from -1 to 0.
	StaticBody *box_body(const char *p_name, const Vector3 &p_at, const Vector3 &p_extents) {
		StaticBody *b = make<StaticBody>(p_name, root);
		CollisionShape *s = make<CollisionShape>("Shape", b);
		Ref<BoxShape> box;
		box.create_new();
		box->set_extents(p_extents);
		s->set_shape(box);
		b->set_translation(p_at);
		return b;
	}
};

TEST_F(RayCastTest, NewRayIsDisabledAndCastsOnlyWhenEnabledInTheTree) {
	use_scripted_space();
	RayCast *ray = make<RayCast>("Ray", root);
	EXPECT_FALSE(ray->is_enabled());
	EXPECT_EQ(ray->get_cast_to(), Vector3(0, -1, 0));
	EXPECT_EQ(ray->get_collision_mask(), 1u);
	EXPECT_TRUE(ray->get_exclude_parent_body());
	EXPECT_TRUE(ray->is_collide_with_bodies_enabled());
	EXPECT_FALSE(ray->is_collide_with_areas_enabled());
	// The space would answer with a hit, so is_colliding() being false below means that no ray was
	// cast, not that one missed.
	space.hit = true;
	frame();
	EXPECT_TRUE(space.queries.empty());
	EXPECT_FALSE(ray->is_colliding());

	ray->set_translation(Vector3(1, 2, 3));
	ray->set_enabled(true);
	frame();
	frame();
	ASSERT_EQ(space.queries.size(), 2u);
	const ScriptedRaySpace::Query &q = space.queries[0];
	// The end point is the ray's position plus cast_to: (1, 2, 3) + (0, -1, 0) = (1, 1, 3).
	EXPECT_EQ(q.from, Vector3(1, 2, 3));
	EXPECT_EQ(q.to, Vector3(1, 1, 3));
	EXPECT_EQ(q.mask, 1u);
	EXPECT_TRUE(q.bodies);
	EXPECT_FALSE(q.areas);
	EXPECT_FALSE(q.pick);
	EXPECT_TRUE(ray->is_colliding());

	// Leaving the tree stops the casts.
	root->remove_child(ray);
	frame();
	EXPECT_EQ(space.queries.size(), 2u);
	// The ray kept its enabled state while outside, so it casts again without another
	// set_enabled().
	root->add_child(ray);
	frame();
	EXPECT_EQ(space.queries.size(), 3u);
	free_object(ray);
}

TEST_F(RayCastTest, ResultsPersistAcrossMissesAndDisabling) {
	use_scripted_space();
	StaticBody *target = make<StaticBody>("Target", root);
	RayCast *ray = make<RayCast>("Ray", root);
	space.hit = true;
	space.result.position = Vector3(0, -0.5f, 0);
	space.result.normal = Vector3(0, 1, 0);
	space.result.collider_id = target->get_instance_id();
	space.result.shape = 3;
	ray->force_raycast_update(); // also when disabled
	EXPECT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), target);
	EXPECT_EQ(ray->get_collider_shape(), 3);

	// Switching off clears the colliding state alone. The collider and the point of the last hit
	// stay readable, so a caller has to ask is_colliding() before relying on them.
	ray->set_enabled(true);
	ray->set_enabled(false);
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), target);
	EXPECT_EQ(ray->get_collision_point(), Vector3(0, -0.5f, 0));

	space.hit = false;
	ray->force_raycast_update();
	// A miss goes further than switching off: the collider and shape are reset too, while the
	// point and the normal still come from the last hit.
	EXPECT_FALSE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), nullptr);
	EXPECT_EQ(ray->get_collider_shape(), 0);
	EXPECT_EQ(ray->get_collision_point(), Vector3(0, -0.5f, 0));
	EXPECT_EQ(ray->get_collision_normal(), Vector3(0, 1, 0));

	// A zero end point becomes a hundredth of a unit up.
	ray->set_cast_to(Vector3());
	ray->force_raycast_update();
	EXPECT_EQ(space.queries.back().to, Vector3(0, 0.01f, 0));
	free_object(ray);
	free_object(target);
}

TEST_F(RayCastTest, FailedCastsReportAndKeepTheResults) {
	use_scripted_space();
	RayCast *ray = make<RayCast>("Ray", root);
	space.hit = true;
	space.result.position = Vector3(4, 4, 4);
	ray->force_raycast_update();
	root->remove_child(ray);
	// The answer changes from 4 to 5, so a point that still reads 4 after the failed casts shows
	// that they wrote nothing.
	space.result.position = Vector3(5, 5, 5);
	{
		ReportCapture capture;
		ray->force_raycast_update();
		EXPECT_TRUE(capture.has_condition("Condition \"w3d.is_null()\" is true."));
		EXPECT_EQ(capture.last().function, "_update_raycast_state");
	}
	EXPECT_EQ(ray->get_collision_point(), Vector3(4, 4, 4));
	root->add_child(ray);
	// The ray is back in the tree and has its world; now the physics server has no space state to
	// give, which is the second way a cast can fail.
	physics->no_direct_state = true;
	{
		ReportCapture capture;
		ray->force_raycast_update();
		EXPECT_TRUE(capture.has_condition("Condition \"!dss\" is true."));
	}
	physics->no_direct_state = false;
	EXPECT_EQ(ray->get_collision_point(), Vector3(4, 4, 4));
	free_object(ray);
}

TEST_F(RayCastTest, ExceptionsMasksAndTheParentBody) {
	use_scripted_space();
	StaticBody *first = make<StaticBody>("First", root);
	StaticBody *second = make<StaticBody>("Second", root);
	RayCast *ray = make<RayCast>("Ray", first);
	// Entering the tree under a body is enough to put that body on the list, as the exclusion is
	// on by default.
	EXPECT_TRUE(ray->get_exceptions().has(first->get_rid()));

	ray->set_exclude_parent_body(false);
	EXPECT_FALSE(ray->get_exceptions().has(first->get_rid()));
	ray->set_exclude_parent_body(true);
	EXPECT_TRUE(ray->get_exceptions().has(first->get_rid()));

	// Moved to another body, it stops ignoring the first.
	first->remove_child(ray);
	second->add_child(ray);
	EXPECT_FALSE(ray->get_exceptions().has(first->get_rid()));
	EXPECT_TRUE(ray->get_exceptions().has(second->get_rid()));

	Node *plain = make<Node>("Plain");
	{
		ReportCapture capture;
		// A node that is no collision object is passed over without a report, while a null pointer
		// further down is reported.
		ray->add_exception(plain);
		ray->add_exception(first);
		EXPECT_EQ(capture.count(), 0u);
		ray->add_exception(nullptr);
		EXPECT_TRUE(capture.has_condition("Parameter \"p_object\" is null."));
		ray->remove_exception(nullptr);
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().function, "remove_exception");
	}
	// The two are second, the parent, and first, added by hand; the plain node left no entry.
	EXPECT_EQ(ray->get_exceptions().size(), 2);
	ray->remove_exception(first);
	ray->remove_exception_rid(first->get_rid()); // absent: nothing
	ray->force_raycast_update();
	// Only the parent is left, and the cast hands it to the space.
	EXPECT_EQ(space.queries.back().exclude.size(), 1);
	// This clears the parent's entry as well, although the parent exclusion is still switched on.
	ray->clear_exceptions();
	EXPECT_EQ(ray->get_exceptions().size(), 0);

	// Bit numbers wrap at 32. Bit 33 is bit 1, so the mask goes from 1 to 1 + 2 = 3; 32 and 64
	// both mean bit 0. Clearing bit 0 then leaves the 2 that the last cast carries.
	ray->set_collision_mask_bit(33, true);
	EXPECT_EQ(ray->get_collision_mask(), 3u);
	EXPECT_TRUE(ray->get_collision_mask_bit(32));
	ray->set_collision_mask_bit(0, false);
	EXPECT_FALSE(ray->get_collision_mask_bit(64));
	ray->set_collide_with_areas(true);
	ray->set_collide_with_bodies(false);
	ray->force_raycast_update();
	EXPECT_EQ(space.queries.back().mask, 2u);
	EXPECT_TRUE(space.queries.back().areas);
	EXPECT_FALSE(space.queries.back().bodies);
	free_object(plain);
	// The ray is a child of second and is freed along with it.
	free_object(second);
	free_object(first);
}

TEST_F(RayCastTest, BuiltInServerHitsTheFloorUnlessItIsTheParent) {
	StaticBody *floor = box_body("Floor", Vector3(0, -0.5f, 0), Vector3(4, 0.5f, 4));
	RayCast *ray = make<RayCast>("Ray", root);
	// The floor's top face lies at y = 0. The ray runs from 0.5 down to -0.5 and so crosses it,
	// with the normal pointing up.
	ray->set_translation(Vector3(0, 0.5f, 0));
	ray->set_enabled(true);
	frame();
	frame();
	ASSERT_TRUE(ray->is_colliding());
	EXPECT_EQ(ray->get_collider(), floor);
	EXPECT_NEAR(ray->get_collision_normal().y, 1, 1e-5);
	EXPECT_NEAR(ray->get_collision_point().y, 0, 1e-4);

	root->remove_child(ray);
	// Under the floor, which stands at -0.5, the ray's local height of 0.5 becomes a world height
	// of 0, so it starts at the top face and runs down into the box. The hit after the exclusion
	// is switched off shows that the miss before it came from ignoring the parent, not from the
	// new position.
	floor->add_child(ray);
	frame();
	EXPECT_FALSE(ray->is_colliding());
	ray->set_exclude_parent_body(false);
	frame();
	EXPECT_TRUE(ray->is_colliding());
	free_object(floor);
}

} // namespace
